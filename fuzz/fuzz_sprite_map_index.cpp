// Fuzz target for sprite-map index files: the input is read as a ".def" file and as a raw
// index file into a map of as many areas as its first byte says, and each time a text of
// every character, then a row of every area number, is laid out, fitted, clipped and drawn.
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/Menu_Sprite.h"
#include "Draw_Menu/Menu_SpriteMap.h"
#include "basic/Assert.h"
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Runs lists as the device contract says and reads every vertex and index a draw names.
class FuzzDevice : public DLC_CMultiAPIDevice
{
public:
    i32x m_fn_iGetVertexFormat(i32x _bT, i32x, i32x, i32x, i32x) override { return _bT ? 0x144 : 0x142; }
    // Bit 4 of the format decides the size, in step with m_fn_iGetVertexFormat: 0x144 has it and
    // gives 28 bytes, 0x142 lacks it and gives 24.
    i32x m_fn_iGetVertexSize(i32x _i) override { return (_i & 4) ? 28 : 24; }
    i32x m_fn_iCheckDisplayMode(i32x, i32x, i32x) override { return 1; }
    i32x m_fn_iGetNumAdapters() override { return 1; }
    i32x m_fn_iGetNumDisplayModes(i32x) override { return 1; }
    void m_fn_vSelectAdapter(i32x) override {}
    void m_fn_vGetDeviceCaps(DLC_SDeviceCaps *, i32x, i32x, i32x, i32x) override {}
    void m_fn_vSetGammaLevel(i32x) override {}
    CMatrix *m_fn_poGetWorldMatrix(CMatrix *) override { return nullptr; }
    i32x m_fn_iGetClosingFlag(i32x) override { return 0; }
    i32x m_fn_iGetImposterSetting(i32x) override { return 1; }
    i32x m_fn_bInit(void *, i32x, i32x, i32x, i32x, i32x, i32x, i32x, i32x, i32x, void *) override { return 1; }
    void m_fn_vFlip() override {}
    void m_fn_vExecuteDisplayList(DLC_SDisplayCommand *_poHead) override { m_fn_vRun(_poHead, 0); }
    // Takes in the values read from vertices and the measured text sizes, so that the compiler
    // cannot drop those reads as unused.
    f32x m_fSum = 0.0f;

private:
    // Follows the linked commands in order and recurses into called lists. A list at depth 8 no
    // longer enters the lists it calls, so a list that calls itself ends after nine levels instead
    // of exhausting the stack.
    void m_fn_vRun(DLC_SDisplayCommand *_poHead, i32x _iDepth)
    {
        for (DLC_SDisplayCommand *p = _poHead; p; p = p->m_poNext)
        {
            if (p->m_iType == DLC_Cmd_Callback && p->m_p_vData)
                ((DLC_CCallback *)p->m_p_vData)->m_fn_vCall();
            else if (p->m_iType == DLC_Cmd_CallList && _iDepth < 8)
                m_fn_vRun((DLC_SDisplayCommand *)p->m_p_vData, _iDepth + 1);
            else if (p->m_iType == DLC_Cmd_DrawIndexedTriangleList && p->m_p_vData)
            {
                DLC_CIndexedTriangleList *po = (DLC_CIndexedTriangleList *)p->m_p_vData;
                const ui8x *pVertices = (const ui8x *)po->m_lpvVertices;
                for (ui32x i = 0; i < po->m_uiNumVertices; ++i)
                {
                    f32x f;
                    // Copying the bytes avoids an unaligned float read, since the stride and the
                    // vertex pointer come from the draw command. Touching each vertex shows
                    // whether the buffer really holds as many as the command claims.
                    memcpy(&f, pVertices + (size_t)i * po->m_uiStride, 4);
                    m_fSum += f;
                }
                // Indices count from the start of the vertex array, so with 8 vertices the highest
                // one allowed is 7.
                for (ui32x i = 0; i < po->m_uiNumIndices; ++i)
                    if (po->m_lpi16Indices[po->m_uiFirstIndex + i] >= po->m_uiNumVertices)
                        __builtin_trap();
            }
        }
    }
};

// A container of fixed geometry, with a fractional position and a clip rectangle smaller than its
// own size, so that clipping has work to do. Only m_iMode changes, and it serves as both the
// horizontal and the vertical alignment.
class FuzzContainer : public Menu_CContainerView
{
public:
    f32x m_fn_fGetPosX() const override { return 3.25f; }
    f32x m_fn_fGetPosY() const override { return 7.5f; }
    f32x m_fn_fGetSizeX() const override { return 300.0f; }
    f32x m_fn_fGetSizeY() const override { return 60.0f; }
    f32x m_fn_fGetHotspotX() const override { return 0.0f; }
    f32x m_fn_fGetHotspotY() const override { return 0.0f; }
    i32x m_fn_iGetHAlign() const override { return m_iMode; }
    i32x m_fn_iGetVAlign() const override { return m_iMode; }
    f32x m_fn_fGetScale() const override { return 1.0f; }
    f32x m_fn_fGetOffsetX() const override { return 1.0f; }
    f32x m_fn_fGetOffsetY() const override { return 2.0f; }
    ui32x m_fn_uiGetColor() const override { return 0xFF808080u; }
    ui32x m_fn_uiGetEffectiveColor() const override { return 0xFFFFFFFFu; }
    bool m_fn_bGetClip() const override { return true; }
    const Menu_SRect *m_fn_poGetClipRect() const override { return &m_oClip; }
    i32x m_iMode = 0;
    Menu_SRect m_oClip{20, 10, 200, 40};
};

// The members are built in the order they are declared, so the device and the engine both exist
// when the constructor joins them.
struct Fixture
{
    FuzzDevice m_oDevice;
    Menu_CEngine m_oEngine;
    FuzzContainer m_oContainer;
    Fixture() { Menu_fn_bInitForProgram(&m_oEngine, &m_oDevice, 1024, 768); }
};

// Runs the same steps on both kinds of sprite, first 2D and then 2DUT: a text is set, drawn and
// measured, then a row of raw bytes is drawn. Each sprite is released before the next is made, so
// none is left holding the caller's map, which lives only for one run.
void s_fn_vDrawEverything(Fixture &_ro, Menu_CSpriteMap &_roMap, i32x _iMode)
{
    _ro.m_oContainer.m_iMode = _iMode;
    char a256_c[256];
    // Codes 1 to 255 fill the text, because a zero would end it early. Where char is signed, the
    // codes from 128 up are negative, so a lookup that forgets to convert them would index before
    // its table.
    for (i32x i = 0; i < 255; ++i)
        a256_c[i] = (char)(i + 1);
    a256_c[255] = 0;
    // This row is passed with its length and can therefore hold 0 as well. The map gets at most
    // 255 areas, numbered 0 to 254, so at least number 255 lies past the count it was given.
    ui8x a256_uc[256];
    for (i32x i = 0; i < 256; ++i)
        a256_uc[i] = (ui8x)i;
    for (bool bUntransformed : {false, true})
    {
        Menu_CSprite2DAbstract *po = bUntransformed ? (Menu_CSprite2DAbstract *)_ro.m_oEngine.m_fn_poNewSprite2DUT()
                                                    : (Menu_CSprite2DAbstract *)_ro.m_oEngine.m_fn_poNewSprite2D();
        if (!po)
            return;
        po->m_fn_vSetContainer(&_ro.m_oContainer);
        po->m_fn_vSetSpriteMap(&_roMap);
        po->m_fn_vSetText(a256_c);
        _ro.m_oDevice.m_fn_vExecuteDisplayList(po->m_fn_poGetDisplayList());
        _ro.m_oDevice.m_fSum += po->m_fn_fPrecalcTextWidth(a256_c) + po->m_fn_fPrecalcMaxTextWidth(a256_c) +
                                po->m_fn_fPrecalcTextHeight(a256_c);
        // The sprite still holds the text here; its area is reset and its text mode cleared before
        // the bytes go in, so that they are taken as area numbers.
        po->m_fn_vSetArea(0);
        po->m_bTextMode = 0;
        po->m_fn_vSetBytes(a256_uc, 256);
        _ro.m_oDevice.m_fn_vExecuteDisplayList(po->m_fn_poGetDisplayList());
        _ro.m_oEngine.m_fn_vReleaseSprite(po);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pucData, size_t _uiSize)
{
    // The comma expression runs once, on the first call, and turns both kinds of report off before
    // the fixture is built.
    static bool s_bQuiet = (fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff), fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff), true);
    (void)s_bQuiet;
    // Kept for the life of the process, since setting up the engine on each run would be slow;
    // what a run changes in it is seen by the next.
    static Fixture *s_poFixture = new Fixture;
    // Two bytes are enough: the index file is then empty, which is a case of its own.
    if (_uiSize < 2)
        return 0;
    // Byte 0: the number of areas; byte 1: the fitting mode; the rest is the index file.
    i32x iAreas = _pucData[0];
    i32x iMode = _pucData[1] % 7;
    Menu_CSpriteMap oMap(&s_poFixture->m_oEngine, nullptr, nullptr);
    std::vector<f32x> oRects;
    for (i32x i = 0; i < iAreas; ++i)
    {
        // Area 10 runs from 10/256 to 11/256 across and from 5/256 to 17/256 down, as 10 % 7 is 3
        // and 3/64 is 12/256. Every seventh area, starting with area 0, has no height at all.
        f32x f = (f32x)i / 256.0f;
        oRects.insert(oRects.end(), {f, f * 0.5f, f + 1.0f / 256.0f, f * 0.5f + (f32x)(i % 7) / 64.0f});
    }
    oMap.m_fn_vSetAreas(oRects.data(), iAreas);
    oMap.m_fn_vSetMapSize(256.0f, 128.0f);
    // The file gets a heap copy of its exact size, so that a read beyond it shows.
    std::vector<ui8x> oFile(_pucData + 2, _pucData + _uiSize);
    // Both reads go into the same map, so the second one also meets whatever the first has left
    // there.
    oMap.m_fn_vReadIndexFromMemory(oFile.data(), oFile.size(), true);
    s_fn_vDrawEverything(*s_poFixture, oMap, iMode);
    oMap.m_fn_vReadIndexFromMemory(oFile.data(), oFile.size(), false);
    s_fn_vDrawEverything(*s_poFixture, oMap, iMode);
    return 0;
}
