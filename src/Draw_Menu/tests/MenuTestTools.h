// Fixtures of the menu tests: a recording device that also answers the texture, pixel and
// video commands, a container with plain fields, MSH kits written by the MSH writer, and an
// engine on a 1024 x 768 viewport.
#pragma once
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/Menu_Kit.h"
#include "Draw_Menu/Menu_Sprite.h"
#include "Draw_Menu/Menu_SpriteMap.h"
#include "Draw_3DGeom/tests/DrawTestTools.h"
#include "Draw_MultiAPI/tests/support/RecordingDevice.h"
#include "msh/tests/MshTestTools.h"
#include <gtest/gtest.h>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace menu_test
{
// Every command is recorded by the base class first and only then answered, by writing into the
// data block its node points to. The engine and the maps read those blocks back after sending a
// command, so tests set the fields below to choose what they will see.
class TestDevice : public DLC_CRecordingDevice
{
public:
    TestDevice() : DLC_CRecordingDevice(DLC_CRecordingDevice::s_fn_oFullCaps()) {}

    void m_fn_vExecuteDisplayList(DLC_SDisplayCommand *_poHead) override
    {
        for (DLC_SDisplayCommand *p = _poHead; p; p = p->m_poNext)
        {
            // The copy's null next pointer keeps the base class call to this one node, and the
            // caller's list stays unchanged. Each command is thus answered before the following
            // one is recorded.
            DLC_SDisplayCommand o = *p;
            o.m_poNext = nullptr;
            DLC_CRecordingDevice::m_fn_vExecuteDisplayList(&o);
            m_fn_vAnswer(o.m_iType, o.m_p_vData);
        }
    }

    // Pixel answers encode where they were read: command in the top byte, then x and y.
    static ui32x s_fn_uiPixel(i32x _iCommand, i32x _iX, i32x _iY)
    {
        // Command 2 at x 5, y 7 gives 0x02005007. Coordinates keep their low 12 bits, so 4096
        // reads back as 0 and -1 as 0xFFF.
        return ((ui32x)_iCommand << 24) | ((ui32x)(_iX & 0xFFF) << 12) | (ui32x)(_iY & 0xFFF);
    }

    // Copied into the video record whenever the ended query arrives; any other command leaves that
    // flag alone.
    i32x m_iEnded = 0;
    // While the width is 0, a texture load leaves the descriptor's size as the caller set it. A
    // positive width makes both values be written, so set the two together.
    i32x m_iPictureWidth = 0, m_iPictureHeight = 0;
    // Successive image loads get 100, 101, 102 and so on; deleting an image does not give its
    // number back.
    i32x m_iNextImage = 100;

private:
    // The type of the block follows from the command alone, so a new case must cast to exactly
    // what the sender of that command passes.
    void m_fn_vAnswer(i32x _iType, void *_p)
    {
        // A node may carry no data, as the last one of the engine's setup list does.
        if (!_p)
            return;
        switch (_iType)
        {
        case DLC_Cmd_LoadTexture:
        case DLC_Cmd_LoadTextureTemp:
            if (m_iPictureWidth > 0)
            {
                ((DLC_STextureDesc *)_p)->m_iWidth = m_iPictureWidth;
                ((DLC_STextureDesc *)_p)->m_iHeight = m_iPictureHeight;
            }
            break;
        case DLC_Cmd_LoadImage:
            ((DLC_STextureDesc *)_p)->m_iImageIndex = m_iNextImage++;
            break;
        case DLC_Cmd_DeleteImage:
            ((DLC_STextureDesc *)_p)->m_iImageIndex = -1;
            break;
        case DLC_Cmd_GetTexturePixel:
        case DLC_Cmd_GetImagePixel:
        {
            DLC_STexelQuery *po = (DLC_STexelQuery *)_p;
            // The command is part of the answer, so a texture read and an image read at the same x
            // and y give different values.
            po->m_uiColour = s_fn_uiPixel(_iType, po->m_iX, po->m_iY);
            break;
        }
        case DLC_Cmd_IsVideoEnded:
            ((Menu_SVideo *)_p)->m_bEnded = m_iEnded;
            break;
        default:
            break;
        }
    }
};

// The getters read the fields at the time of the call, so a test can move or resize the container
// after handing it to a sprite and see the change at the next draw.
class TestContainer : public Menu_CContainerView
{
public:
    f32x m_fPosX = 0, m_fPosY = 0, m_fSizeX = 100, m_fSizeY = 100, m_fHotspotX = 0, m_fHotspotY = 0;
    i32x m_iHAlign = 0, m_iVAlign = 0;
    f32x m_fScale = 1.0f, m_fOffsetX = 0, m_fOffsetY = 0;
    // The two colours are separate fields, so a test can give them different values and tell which
    // one a sprite read.
    ui32x m_uiColor = 0xFFFFFFFFu, m_uiEffective = 0xFFFFFFFFu;
    bool m_bClip = false;
    // The rectangle is returned even while m_bClip is false; only the flag says whether clipping
    // is wanted.
    Menu_SRect m_oClip{0, 0, 1024, 768};

    f32x m_fn_fGetPosX() const override { return m_fPosX; }
    f32x m_fn_fGetPosY() const override { return m_fPosY; }
    f32x m_fn_fGetSizeX() const override { return m_fSizeX; }
    f32x m_fn_fGetSizeY() const override { return m_fSizeY; }
    f32x m_fn_fGetHotspotX() const override { return m_fHotspotX; }
    f32x m_fn_fGetHotspotY() const override { return m_fHotspotY; }
    i32x m_fn_iGetHAlign() const override { return m_iHAlign; }
    i32x m_fn_iGetVAlign() const override { return m_iVAlign; }
    f32x m_fn_fGetScale() const override { return m_fScale; }
    f32x m_fn_fGetOffsetX() const override { return m_fOffsetX; }
    f32x m_fn_fGetOffsetY() const override { return m_fOffsetY; }
    ui32x m_fn_uiGetColor() const override { return m_uiColor; }
    ui32x m_fn_uiGetEffectiveColor() const override { return m_uiEffective; }
    bool m_fn_bGetClip() const override { return m_bClip; }
    const Menu_SRect *m_fn_poGetClipRect() const override { return &m_oClip; }
};

// One map of a kit: its animation's name, its size in reference units and its areas as
// texture rectangles (left, top, right, bottom).
struct MapSpec
{
    std::string m_oName;
    f32x m_fWidth, m_fHeight;
    std::vector<std::array<f32x, 4>> m_oAreas;
};

// An MSH file whose every animation is one map: vertex pairs (0, 0) and (width, height)
// carrying the area's two corners in their texture coordinates.
inline std::string WriteKit(const Test_CTempFolder &_roFolder, const std::vector<MapSpec> &_roMaps, const char *_szName,
                            bool _bInstances = false)
{
    // All the maps share the one texture and the one single-stage material set up here; only the
    // animations differ.
    Msh_Scene oScene(nullptr);
    i32x t = oScene.AddTexture("font", 0);
    oScene.GetTexture(t)->SetFile("font.tga", 0);
    Msh_Material *poMaterial = oScene.GetMaterial(oScene.AddMaterial("mat"));
    poMaterial->SetBlendingMode(0);
    poMaterial->SetNumStages(1);
    *poMaterial->GetStage(0) = Msh_SMaterialStage{0, 0, 0, 4, {0, 0, 0}, 0};
    for (const MapSpec &roMap : _roMaps)
    {
        i32x iAnim = oScene.AddAnimation(roMap.m_oName.c_str());
        Msh_CAnimation *poAnimation = oScene.GetAnimation(iAnim);
        poAnimation->SetDuration(1.0f);
        Msh_CAnimationLod *poLod = poAnimation->GetLod(poAnimation->AddLod(0));
        poLod->SetNumFrames(1);
        poLod->SetFrameRate(24.0f);
        // The box spans (0, 0) to (width, height), so it carries the map's size in the file along
        // with the vertex pairs.
        poLod->SetBoundingBox(0, 0, 0, roMap.m_fWidth, roMap.m_fHeight, 0);
        Msh_CModule *poModule = poLod->GetModule(poLod->AddModule("m"));
        // A map of one area gets a third wedge, which no area reads: a face needs three.
        i32x iWedges = 2 * (i32x)roMap.m_oAreas.size();
        // Two areas ask for four wedges and one area for three, always with a single face.
        msh_test::BuildFormatsModule(poModule, {MSH_WEDGE_UV}, std::max(iWedges, 3), 1);
        ui8x *p = poModule->m_doWedges;
        for (size_t i = 0; i < roMap.m_oAreas.size(); ++i)
        {
            const std::array<f32x, 4> &a = roMap.m_oAreas[i];
            // One area is two wedges of five floats each (x, y, z, u, v), 40 bytes together, so
            // area i starts at byte 40 * i. A 32 x 32 map with the area (0, 0, 0.5, 0.5) writes 0,
            // 0, 0, 0, 0 and then 32, 32, 0, 0.5, 0.5.
            f32x a10_f[10] = {0, 0, 0, a[0], a[1], roMap.m_fWidth, roMap.m_fHeight, 0, a[2], a[3]};
            memcpy(p + 40 * i, a10_f, 40);
        }
        // Must follow the loop above, since the box is taken from the positions written there.
        poModule->ComputeBoundingBox();
        if (_bInstances)
            oScene.GetAnimationInstance(oScene.AddAnimationInstance())->SetAnimationIndex(iAnim);
    }
    std::string oPath = _roFolder.m_fn_oPath(_szName);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a string.
    EXPECT_EQ(Msh_CWriter::m_fn_iSave(&oScene, oPath.c_str(), false), 0);
    return oPath;
}

// Binary mode keeps line ends and zero bytes exactly as given. A failed open leaves this function
// only; the calling test runs on with the failure noted.
inline void WriteFile(const std::string &_roPath, const std::string &_roBytes)
{
    FILE *pf = Plat_fn_pfOpen(_roPath.c_str(), "wb");
    ASSERT_TRUE(pf);
    fwrite(_roBytes.data(), 1, _roBytes.size(), pf);
    fclose(pf);
}

// The order of the members matters: they are destroyed from the last to the first, so the engine
// goes while the device it was given still exists.
struct EngineFixture : ::testing::Test
{
    AssertCatcher m_oAsserts;
    TestDevice m_oDevice;
    Menu_CEngine m_oEngine;

    // Room for 8 kits and 16 sprites, small enough for a test to fill the sprite pool. A fatal
    // failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(Init(1024, 768, 8, 16)); }
    bool Init(i32x _iWidth, i32x _iHeight, i32x _iKits, i32x _iSprites)
    {
        DLC_SViewport o;
        o.m_iWidth = _iWidth;
        o.m_iHeight = _iHeight;
        return m_oEngine.m_fn_bInit(&m_oDevice, &o, _iKits, _iSprites, 32, 1.0f, 3000.0f, 1);
    }
    std::vector<i32x> Types() const { return m_oDevice.m_fn_oTypes(); }
    size_t Count(i32x _iType) const
    {
        size_t n = 0;
        for (const DLC_SRecordedCommand &c : m_oDevice.m_oCommands)
            n += c.m_iType == _iType;
        return n;
    }
    // The newest command of the type, or null. The result points into the recording, so use it
    // before the device is cleared or records more.
    const DLC_SRecordedCommand *Last(i32x _iType) const
    {
        // Testing before decrementing lets the unsigned index reach 0 without wrapping round.
        for (size_t i = m_oDevice.m_oCommands.size(); i-- > 0;)
            if (m_oDevice.m_oCommands[i].m_iType == _iType)
                return &m_oDevice.m_oCommands[i];
        return nullptr;
    }
};
} // namespace menu_test
