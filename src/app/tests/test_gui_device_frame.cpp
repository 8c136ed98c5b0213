// The engine draw device drawing a frame on the headless renderer: a panel, a line of glyphs and
// a quad the depth test hides, compared with a reference picture checked by eye; the screenshot
// command; the renderer's own screen text after the pass; and lists of every stride.
#include "GuiDeviceFixture.h"
#include "engine/main/NiFont.h"
#include "engine/main/NiSourceTexture.h"
#include <cstring>

namespace
{

// Whether pixel (x, y) of glyph _iGlyph is inked: a fixed pattern per glyph, one-pixel border free.
bool GlyphInk(i32x _iGlyph, i32x _iX, i32x _iY, i32x _iWidth, i32x _iHeight)
{
    if (_iX == 0 || _iY == 0 || _iX >= _iWidth - 1 || _iY >= _iHeight - 1)
        return false;
    return ((_iGlyph * 7 + _iX * 3 + _iY * 5) % 4) != 0 || _iX == 1 || _iY == _iHeight - 2;
}

// An NFF font of 96 glyphs, 6 x 8 pixels each, 16 to a row of a 128 x 64 texture.
void WriteFont(const std::string &_roPath)
{
    std::vector<ui8x> o;
    auto fnF32 = [&](f32x _f) {
        ui32x ui;
        std::memcpy(&ui, &_f, 4);
        GuiTest_fn_vPut32(o, ui);
    };
    GuiTest_fn_vPut32(o, NiFont::NFF_MAGIC);
    GuiTest_fn_vPut32(o, 1);
    GuiTest_fn_vPut32(o, 8);
    GuiTest_fn_vPut32(o, 8);
    GuiTest_fn_vPut32(o, 0);
    GuiTest_fn_vPut32(o, 96);
    for (i32x i = 0; i < 96; i++)
        o.push_back(ui8x(32 + i));
    GuiTest_fn_vPut32(o, 128);
    GuiTest_fn_vPut32(o, 64);
    fnF32(1.0f);
    for (i32x i = 0; i < 96; i++)
    {
        fnF32(f32x((i % 16) * 8) / 128.0f);
        fnF32(f32x((i / 16) * 8) / 64.0f);
        fnF32(f32x((i % 16) * 8 + 6) / 128.0f);
        fnF32(f32x((i / 16) * 8 + 8) / 64.0f);
    }
    for (i32x i = 0; i < 4; i++)
        GuiTest_fn_vPut32(o, 0);
    GuiTest_fn_vPut32(o, 128);
    GuiTest_fn_vPut32(o, 64);
    GuiTest_fn_vPut32(o, 32);
    for (i32x iY = 0; iY < 64; iY++)
    {
        for (i32x iX = 0; iX < 128; iX++)
        {
            i32x iGlyph = (iY / 8) * 16 + iX / 8;
            bool bInk = iX % 8 < 6 && GlyphInk(iGlyph, iX % 8, iY % 8, 6, 8);
            o.insert(o.end(), {0xFF, 0xFF, 0xFF, ui8x(bInk ? 0xFF : 0)});
        }
    }
    GuiTest_fn_vWriteBytes(_roPath, o);
}

// A screen quad: corners (x0, y0) to (x1, y1) at depth z, texture rectangle (u0, v0) to (u1, v1).
void Quad(std::vector<DLC_SScreenVertex> &_roVertices, std::vector<ui16x> &_roIndices, f32x _fX0, f32x _fY0, f32x _fX1, f32x _fY1, f32x _fZ,
          ui32x _uiColour, f32x _fU0 = 0, f32x _fV0 = 0, f32x _fU1 = 1, f32x _fV1 = 1)
{
    const ui16x usBase = ui16x(_roVertices.size());
    _roVertices.push_back({_fX0 - 0.5f, _fY0 - 0.5f, _fZ, 1.0f, _uiColour, _fU0, _fV0});
    _roVertices.push_back({_fX1 - 0.5f, _fY0 - 0.5f, _fZ, 1.0f, _uiColour, _fU1, _fV0});
    _roVertices.push_back({_fX0 - 0.5f, _fY1 - 0.5f, _fZ, 1.0f, _uiColour, _fU0, _fV1});
    _roVertices.push_back({_fX1 - 0.5f, _fY1 - 0.5f, _fZ, 1.0f, _uiColour, _fU1, _fV1});
    for (ui16x us : {0, 2, 1, 2, 3, 1})
        _roIndices.push_back(ui16x(usBase + us));
}

// A triangle list over vectors the test keeps alive.
struct ScreenList
{
    std::vector<DLC_SScreenVertex> m_oVertices;
    std::vector<ui16x> m_oIndices;
    DLC_CIndexedTriangleList m_oList;
    void Finish(DLC_SVertexList *_poFormat)
    {
        m_oList.m_poVertexList = _poFormat;
        m_oList.m_lpvVertices = m_oVertices.data();
        m_oList.m_uiNumVertices = ui32x(m_oVertices.size());
        m_oList.m_uiStride = sizeof(DLC_SScreenVertex);
        m_oList.m_lpi16Indices = m_oIndices.data();
        m_oList.m_fn_vSetNumTriangles(ui32x(m_oIndices.size() / 3));
        m_oList.m_uiNumIndicesToDraw = ui32x(m_oIndices.size());
    }
};

// Runs a function as command 103.
template <class F> class FunctionCallback : public DLC_CCallback
{
public:
    explicit FunctionCallback(F _oFunction) : m_oFunction(_oFunction) {}
    void m_fn_vCall() override { m_oFunction(); }

private:
    F m_oFunction;
};

class GuiFrameTest : public GuiDeviceTest
{
protected:
    GuiFrameTest() { m_uiWidth = 96, m_uiHeight = 64, m_bLockable = true; }
    void BeginFrame()
    {
        m_spRenderer->SetBackgroundColor(NiColor(0.1f, 0.1f, 0.2f));
        ASSERT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        m_spRenderer->BeginFrame();
    }
};

} // namespace

TEST_F(GuiFrameTest, MenuPassMakesThePictureAndHandsTheStatesBack)
{
    // The panel as ".dds" (four quadrants) beside a magenta ".tga" of the same name.
    std::vector<ui32x> oPanel(16 * 16);
    for (ui32x u = 0; u < oPanel.size(); u++)
    {
        const ui32x uiX = u % 16, uiY = u / 16;
        static const ui32x s_a4_uiQuadrants[4] = {0xFFC03020u, 0xFF20A040u, 0xFF3040C0u, 0xFFC0B030u};
        oPanel[u] = s_a4_uiQuadrants[(uiY / 8) * 2 + uiX / 8];
    }
    GuiTest_fn_vWriteArgbDds("panel.dds", 16, 16, oPanel);
    GuiTest_fn_vWriteTga("panel.tga", 16, 16, std::vector<ui32x>(256, 0xFFFF00FFu));
    // Four glyphs of 8 x 8 in a row, white with their ink in alpha.
    std::vector<ui32x> oGlyphs(32 * 8);
    for (i32x i = 0; i < 32 * 8; i++)
        oGlyphs[size_t(i)] = GlyphInk((i % 32) / 8, i % 8, i / 32, 8, 8) ? 0xFFFFFFFFu : 0x00FFFFFFu;
    GuiTest_fn_vWriteTga("glyphs.tga", 32, 8, oGlyphs);
    WriteFont("screen.nff");
    NiFontPtr spFont = NiFont::Create(m_spRenderer, "screen.nff");
    ASSERT_TRUE(spFont);

    // The renderer's own screen text, alone, as it draws without the menus.
    NiScreenFontString oText(spFont, NiFontString::COLORED, 16, "AB1", NiColorA(1.0f, 0.9f, 0.2f, 1.0f), 66, 4);
    BeginFrame();
    oText.Draw(m_spRenderer);
    m_spRenderer->EndFrame();
    const D3D9_SImage oTextAlone = ReadBack();

    // The display list: the panel, a line of glyphs, a quad behind the panel, then the screenshot.
    GuiTest_STexture oPanelTexture("panel.tga"), oGlyphTexture("glyphs.tga");
    DLC_SVertexList oFormat;
    DLC_SMaterialStates oPanelStates, oGlyphStates, oHiddenStates;
    oPanelStates.m_a4_oStages[0].m_piTexture = &oPanelTexture.m_oDesc.m_iIndex;
    oPanelStates.m_oDepth = {3, 1, 2};
    oPanelStates.m_iCullMode = DLC_CULL_NONE;
    oGlyphStates = oPanelStates;
    oGlyphStates.m_a4_oStages[0].m_piTexture = &oGlyphTexture.m_oDesc.m_iIndex;
    oGlyphStates.m_iBlendMode = DLC_BLEND_ALPHA;
    oGlyphStates.m_a4_oStages[0].m_uiColorOp = 0x80;
    oGlyphStates.m_a4_oStages[0].m_uiAlphaOp = 0x11;
    oHiddenStates = oPanelStates;
    oHiddenStates.m_a4_oStages[0].m_uiColorOp = 0x10; // the diffuse colour only
    oHiddenStates.m_a4_oStages[0].m_uiAlphaOp = 0x10;
    ScreenList oPanelQuad, oGlyphQuads, oHiddenQuad;
    Quad(oPanelQuad.m_oVertices, oPanelQuad.m_oIndices, 8, 8, 56, 40, 0.5f, 0xFFFFFFFFu);
    for (i32x i = 0; i < 6; i++)
        Quad(oGlyphQuads.m_oVertices, oGlyphQuads.m_oIndices, f32x(6 + 13 * i), 32, f32x(18 + 13 * i), 44, 0.2f, 0xFF40FFFFu,
             f32x(i % 4) / 4.0f, 0.0f, f32x(i % 4 + 1) / 4.0f, 1.0f);
    Quad(oHiddenQuad.m_oVertices, oHiddenQuad.m_oIndices, 40, 20, 84, 58, 0.9f, 0xFFE020E0u);
    for (ScreenList *po : {&oPanelQuad, &oGlyphQuads, &oHiddenQuad})
        po->Finish(&oFormat);
    D3D9_SImage oShot;
    FunctionCallback oReadBack([&] { oShot = ReadBack(); });
    DLC_SDisplayCommand aList[] = {
        {DLC_Cmd_LoadTexture, &oPanelTexture.m_oDesc, nullptr, 0},
        {DLC_Cmd_LoadTexture, &oGlyphTexture.m_oDesc, nullptr, 0},
        {DLC_Cmd_SetScreenVertexFormat, &oFormat, nullptr, 0},
        {DLC_Cmd_SetMaterialStates, &oPanelStates, nullptr, 0},
        {DLC_Cmd_DrawIndexedTriangleList, &oPanelQuad.m_oList, nullptr, 0},
        {DLC_Cmd_SetMaterialStates, &oGlyphStates, nullptr, 0},
        {DLC_Cmd_DrawIndexedTriangleList, &oGlyphQuads.m_oList, nullptr, 0},
        {DLC_Cmd_SetMaterialStates, &oHiddenStates, nullptr, 0},
        {DLC_Cmd_DrawIndexedTriangleList, &oHiddenQuad.m_oList, nullptr, 0},
        {DLC_Cmd_SaveScreenshot, nullptr, nullptr, 0},
        {DLC_Cmd_Callback, &oReadBack, nullptr, 0},
    };
    for (size_t u = 0; u + 1 < std::size(aList); u++)
        aList[u].m_poNext = &aList[u + 1];

    GuiTest_CLogCapture oLog;
    BeginFrame();
    m_spDevice->m_fn_vBeginRender();
    ui32x uiDraws = Calls("DrawIndexedPrimitiveUP");
    m_spDevice->m_fn_vExecuteDisplayList(aList);
    EXPECT_EQ(Calls("DrawIndexedPrimitiveUP"), uiDraws + 3);
    m_spDevice->m_fn_vEndRender();
    oText.Draw(m_spRenderer);
    m_spRenderer->EndFrame();
    const D3D9_SImage oFrame = ReadBack();
    EXPECT_EQ(oPanelTexture.m_oDesc.m_iWidth, 16);
    EXPECT_FALSE(oLog.m_fn_bHas("ASSERT")) << oLog.m_fn_roText();

    std::string oReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(oFrame, GuiTest_fn_oPictureDir(m_oOldDirectory) + "/gui_device_frame.png", 3, 0.01f, oReport)) << oReport;
    // The ".dds" panel was chosen: no magenta inside it (the hidden quad's magenta is another hue).
    EXPECT_EQ(oFrame.m_fn_uiAt(12, 12) & 0xFFFFFFu, oShot.m_fn_uiAt(12, 12) & 0xFFFFFFu);
    EXPECT_NE(oFrame.m_fn_uiAt(12, 12) & 0xFFFFFFu, 0xFF00FFu);
    // The screen text comes out as it does alone: the states were handed back.
    ui32x uiDifferent = 0, uiInked = 0;
    for (ui32x uiY = 0; uiY < 16; uiY++)
        for (ui32x uiX = 60; uiX < m_uiWidth; uiX++)
        {
            uiDifferent += (oFrame.m_fn_uiAt(uiX, uiY) & 0xFFFFFFu) != (oTextAlone.m_fn_uiAt(uiX, uiY) & 0xFFFFFFu);
            uiInked += (oTextAlone.m_fn_uiAt(uiX, uiY) & 0xFFFFFFu) != (oTextAlone.m_fn_uiAt(95, 63) & 0xFFFFFFu);
        }
    EXPECT_EQ(uiDifferent, 0u);
    EXPECT_GT(uiInked, 20u);

    // "test.tga" holds the back buffer as it was at the command, top row first once read.
    ASSERT_TRUE(NiGuiDevice::m_fn_bFileExists("test.tga"));
    Pic_CTga oTga;
    Pic_SLoadOptions oOptions = {};
    oOptions.m_fHue = -1.0f;
    std::vector<ui32x> oTgaPixels(size_t(m_uiWidth) * m_uiHeight);
    ASSERT_TRUE(oTga.m_fn_bLoad("test.tga", 0, oTgaPixels.data(), m_uiWidth, m_uiHeight, false, 0, &oOptions, nullptr, nullptr));
    ASSERT_EQ(oOptions.m_uiWidth, m_uiWidth);
    ASSERT_EQ(oOptions.m_uiHeight, m_uiHeight);
    ASSERT_EQ(oShot.m_uiWidth, m_uiWidth);
    ui32x uiWrong = 0;
    for (ui32x uiY = 0; uiY < m_uiHeight; uiY++)
        for (ui32x uiX = 0; uiX < m_uiWidth; uiX++)
        {
            // The reader gives the bottom row first.
            ui32x uiFile = oTgaPixels[size_t(m_uiHeight - 1 - uiY) * m_uiWidth + uiX];
            uiWrong += (uiFile & 0xFFFFFFu) != (oShot.m_fn_uiAt(uiX, uiY) & 0xFFFFFFu) || (uiFile >> 24) != 0xFFu;
        }
    EXPECT_EQ(uiWrong, 0u);
}

TEST_F(GuiFrameTest, ListsDrawWithTheirOwnStrideAndRefuseAStrideBelowTheirFormat)
{
    const struct
    {
        ui32x m_uiFormat, m_uiStride;
        bool m_bDrawn;
    } aCases[] = {
        {0x142, 24, true},  {0x144, 28, true},  {0x152, 36, true},  {0x144, 36, true},
        {0x142, 28, true},  {0x144, 24, false}, {0x152, 28, false}, {0x152, 24, false},
        {0x000, 28, false}, // no format at all
    };
    GuiTest_CLogCapture oLog;
    BeginFrame();
    m_spDevice->m_fn_vBeginRender();
    for (const auto &ro : aCases)
    {
        SCOPED_TRACE(::testing::Message() << std::hex << ro.m_uiFormat << std::dec << " stride " << ro.m_uiStride);
        oLog.m_fn_vClear();
        // Exactly four vertices of the stride: a read past the last one is caught by the sanitizer.
        std::vector<ui8x> oBytes(4 * size_t(ro.m_uiStride), 0);
        for (ui32x ui = 0; ui < 4; ui++)
        {
            const f32x afPosition[4] = {f32x(10 + 20 * (ui & 1)), f32x(10 + 20 * (ui >> 1)), 0.5f, 1.0f};
            std::memcpy(oBytes.data() + ui * ro.m_uiStride, afPosition, 12);
        }
        std::vector<ui16x> oIndices = {0, 2, 1, 2, 3, 1};
        DLC_SVertexList oFormat;
        oFormat.m_uiVertexFormat = ro.m_uiFormat;
        DLC_CIndexedTriangleList oList;
        oList.m_poVertexList = &oFormat;
        oList.m_lpvVertices = oBytes.data();
        oList.m_uiNumVertices = 4;
        oList.m_uiStride = ro.m_uiStride;
        oList.m_lpi16Indices = oIndices.data();
        oList.m_fn_vSetNumTriangles(2);
        ui32x uiDraws = Calls("DrawIndexedPrimitiveUP");
        Execute(DLC_Cmd_DrawIndexedTriangleList, &oList);
        EXPECT_EQ(Calls("DrawIndexedPrimitiveUP") - uiDraws, ro.m_bDrawn ? 1u : 0u);
        EXPECT_EQ(oLog.m_fn_bHas("ASSERT ! error"), !ro.m_bDrawn);
        if (ro.m_bDrawn)
        {
            EXPECT_EQ(Cache()->GetFVF(), ro.m_uiFormat);
            EXPECT_EQ(Cache()->GetRenderState(D3DRS_ALPHABLENDENABLE), 1u);
        }
        // Command 71 gives a 3D list the screen format: then only a stride that fits it draws.
        Execute(DLC_Cmd_SetScreenVertexFormat, &oFormat);
        uiDraws = Calls("DrawIndexedPrimitiveUP");
        Execute(DLC_Cmd_DrawIndexedTriangleList, &oList);
        EXPECT_EQ(Calls("DrawIndexedPrimitiveUP") - uiDraws, ro.m_uiStride >= 28 ? 1u : 0u);
    }
    // A draw the device refuses (an index past the vertices) is reported.
    oLog.m_fn_vClear();
    std::vector<DLC_SScreenVertex> oVertices(3, DLC_SScreenVertex{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0});
    std::vector<ui16x> oIndices = {0, 1, 7};
    DLC_SVertexList oFormat;
    oFormat.m_uiVertexFormat = NiGuiDevice::SCREEN_VERTEX_FORMAT;
    DLC_CIndexedTriangleList oList;
    oList.m_poVertexList = &oFormat;
    oList.m_lpvVertices = oVertices.data();
    oList.m_uiNumVertices = 3;
    oList.m_uiStride = 28;
    oList.m_lpi16Indices = oIndices.data();
    oList.m_fn_vSetNumTriangles(1);
    Execute(DLC_Cmd_DrawIndexedTriangleList, &oList);
    EXPECT_TRUE(oLog.m_fn_bHas("ASSERT ! error (SUCCEEDED(hr))"));
    m_spDevice->m_fn_vEndRender();
    m_spRenderer->EndFrame();
}
