// Material kit: texture descriptors and their lists, material states chosen within the
// device's capabilities, and the light scene.
#include "Draw_3DGeom/3DMaterialKit.h"
#include "Draw_3DGeom/tests/DrawTestTools.h"
#include "Draw_MultiAPI/tests/support/RecordingDevice.h"
#include "memory/Mem_Block.h"
#include "msh/Msh_Material.h"
#include "msh/Msh_Mesh.h"
#include "msh/Msh_Scene.h"
#include <gtest/gtest.h>
#include <memory>

namespace
{
// Counts the callbacks a kit makes, so a test can tell how often it was called and how many steps
// were announced. Without a companion the object answers itself, and both roles are then counted
// in the same fields.
struct Progress : Draw3D_CProgress
{
    i32x m_iCalls = 0, m_iSteps = 0, m_iFinished = 0;
    f32x m_fEnd = 1.0f;
    Progress *m_poCompanion = nullptr;
    void m_fn_vCall() override { ++m_iCalls; }
    void m_fn_vSetEnd(f32x _f) override { m_fEnd = _f; }
    void m_fn_vFinish() override { ++m_iFinished; }
    void m_fn_vAddSteps(i32x _i) override { m_iSteps += _i; }
    Draw3D_CProgress *m_fn_poGetCompanion() override { return m_poCompanion ? m_poCompanion : this; }
};

// The block is declared before the scene because the scene takes its address. Members are
// destroyed in reverse order, so the scene goes first while its memory still exists.
struct KitFixture : ::testing::Test
{
    Mem_CBlock m_oBlock{MEM_eBlockMode_WithFree, 1 << 20, "kit"};
    Msh_Scene m_oScene{&m_oBlock};
    std::unique_ptr<DLC_CRecordingDevice> m_poFull = std::make_unique<DLC_CRecordingDevice>(DLC_CRecordingDevice::s_fn_oFullCaps());
    std::unique_ptr<DLC_CRecordingDevice> m_poPoor = std::make_unique<DLC_CRecordingDevice>(DLC_CRecordingDevice::s_fn_oPoorCaps());

    // Resets all stage slots of the new material, not just the _iStages in use, to the same plain
    // values. A test then changes the one field it is about.
    Msh_Material *AddMaterial(i32x _iBlending, i32x _iStages)
    {
        i32x i = m_oScene.AddMaterial("m");
        Msh_Material *po = m_oScene.GetMaterial(i);
        po->SetBlendingMode(_iBlending);
        po->SetNumStages(_iStages);
        for (i32x j = 0; j < MSH_NUM_MATERIAL_STAGES; ++j)
            *po->GetStage(j) = Msh_SMaterialStage{0, 0, 0, 4, {0, 0, 0}, 0};
        return po;
    }
    // The user word is expected back unchanged in the descriptor's m_iMshFlags, and m_bSpecial is
    // what marks a cube texture for the kit.
    void AddTexture(const char *_szFile, ui32x _uiUserWord, bool _bCube)
    {
        i32x i = m_oScene.AddTexture(_szFile, _uiUserWord);
        m_oScene.GetTexture(i)->SetFile(_szFile, 0);
        m_oScene.GetTexture(i)->m_bSpecial = _bCube;
    }
    // Builds a kit from the scene as it stands, so materials and textures must be added before
    // this call. The defaults give a multi-stage kit without progress, extra flags or texture
    // flag, with request kind 1 and load mode 1.
    std::unique_ptr<Draw3D_CMaterialKit> Kit(DLC_CMultiAPIDevice *_poDevice, i32x _iRequestKind = 1, i32x _iTextureKind = 0,
                                             Draw3D_CProgress *_poProgress = nullptr, i32x _bMultiStage = 1, i32x _bTextureFlag = 0,
                                             ui32x _uiStageFlags = 0, i32x _iLoadMode = 1)
    {
        return std::make_unique<Draw3D_CMaterialKit>(&m_oBlock, _poDevice, &m_oScene, _iRequestKind, _iTextureKind, _poProgress,
                                                     _bMultiStage, _bTextureFlag, _uiStageFlags, _iLoadMode);
    }
};
} // namespace

TEST_F(KitFixture, BlendingModesOnFullAndPoorDevices)
{
    // One row per mesh blending mode, with the device states expected on the full device. Several
    // mesh modes share one result: 0, 1, 2 and 11 all give blend 4.
    struct Case
    {
        i32x msh, blend, flags, alphaRef, depthMode, cull;
    } a_oCases[] = {
        {0, 4, 0, 0, 1, 1},       {1, 4, 0, 0, 1, 1},       {2, 4, 0x20, 80, 1, 4},  {3, 8, 0x20, 1, 2, 4},
        {4, 16, 0x20, 1, 1, 4},   {5, 1, 0, 0, 1, 1},       {6, 2, 0, 0, 1, 1},      {7, 32, 0, 0, 1, 1},
        {8, 64, 0, 0, 1, 1},      {9, 128, 0, 0, 1, 1},     {10, 256, 0x20, 1, 1, 4}, {11, 4, 0, 0, 1, 1},
    };
    // Rows are in order from 0 to 11, so the mode number is also the index of its material. A new
    // row must keep that order, or the lookups by c.msh read the wrong material.
    for (const Case &c : a_oCases)
        AddMaterial(c.msh, 1);
    auto poKit = Kit(m_poFull.get());
    ASSERT_EQ(poKit->m_fn_iGetNumMaterial(), 12);
    for (const Case &c : a_oCases)
    {
        const DLC_SMaterialStates &s = *poKit->m_fn_poGetMaterial(c.msh);
        EXPECT_EQ(s.m_iBlendMode, c.blend) << c.msh;
        EXPECT_EQ(s.m_uiFlags, (ui32x)c.flags) << c.msh;
        EXPECT_EQ(s.m_ucAlphaRef, c.alphaRef) << c.msh;
        EXPECT_EQ(s.m_oDepth.m_uiApply, 3u);
        EXPECT_EQ(s.m_oDepth.m_iMode, c.depthMode) << c.msh;
        EXPECT_EQ(s.m_oDepth.m_iCompare, 2);
        EXPECT_EQ(s.m_iCullMode, c.cull) << c.msh;
    }

    // Only opaque blending: every other mode falls back to alpha, with its bit reported.
    AssertCatcher oCatcher;
    auto poPoorKit = Kit(m_poPoor.get());
    for (const Case &c : a_oCases)
    {
        const DLC_SMaterialStates &s = *poPoorKit->m_fn_poGetMaterial(c.msh);
        // Modes 0, 1, 2 and 11 stay at 4, the rest end at 8 with depth mode 2. Mode 6, for
        // example, gives blend 2 and depth mode 1 on the full device, but 8 and 2 here.
        EXPECT_EQ(s.m_iBlendMode, c.blend == 4 ? 4 : 8) << c.msh;
        EXPECT_EQ(s.m_oDepth.m_iMode, c.blend == 4 ? 1 : 2) << c.msh;
        // The message carries the device's blend bit, not the mesh mode: mesh mode 4 is reported
        // as 16. Mode 3 is reported too, although its own bit 8 equals the fallback.
        if (c.blend != 4)
        {
            EXPECT_TRUE(oCatcher.m_fn_bSaw(fn_szFormat("Blending mode n° %i non supporté", c.blend))) << c.msh;
        }
    }
}

TEST_F(KitFixture, ShadingModesOnFullAndPoorDevices)
{
    // Colour is the operation without its argument bits, which the checks add; alpha is compared
    // as a whole value.
    struct Case
    {
        i32x shading;
        ui32x colour, alpha;
    } a_oCases[] = {
        {0, 0x2000, 0x2005}, {1, 0x10, 0x15},  {2, 0x20, 0x15},  {3, 0x40, 0x15},        {4, 0x80, 0x15},  {5, 0x100, 0x15},
        {6, 0x200, 0x15},    {7, 0x400, 0x85}, {8, 0x800, 0x15}, {9, 0x20000, 0x40000018}, {10, 0x80, 0x85}, {11, 0x4000, 0x10},
    };
    // The row number is the material index again, so the rows must stay sorted by shading mode.
    for (const Case &c : a_oCases)
    {
        Msh_Material *po = AddMaterial(0, 1);
        po->GetStage(0)->m_iShadingMode = c.shading;
        po->GetStage(0)->m_iAddressMode1 = 1; // first argument the texture
        po->GetStage(0)->m_iAddressMode2 = 4;
    }
    auto poKit = Kit(m_poFull.get());
    for (const Case &c : a_oCases)
    {
        const DLC_STextureStage &s = poKit->m_fn_poGetMaterial(c.shading)->m_a4_oStages[0];
        // The two argument selectors set above contribute 1 and 8 together. Shading mode 2
        // therefore gives 0x20 | 9 = 0x29.
        EXPECT_EQ(s.m_uiColorOp, c.colour | 1 | 8) << c.shading;
        EXPECT_EQ(s.m_uiAlphaOp, c.alpha) << c.shading;
        EXPECT_EQ(s.m_fLODBias, -0.5f);
    }
    AssertCatcher oCatcher;
    auto poPoorKit = Kit(m_poPoor.get());
    for (const Case &c : a_oCases)
    {
        const DLC_STextureStage &s = poPoorKit->m_fn_poGetMaterial(c.shading)->m_a4_oStages[0];
        // Rows 1, 4 and 10 use a supported colour operation and keep their own alpha, so row 10
        // still expects 0x85. The others fall back to colour 0x80 | 9 = 0x89 and alpha 0x11, so
        // both operations change together.
        bool bSupported = c.colour == 0x10 || c.colour == 0x80;
        EXPECT_EQ(s.m_uiColorOp, (bSupported ? c.colour : 0x80) | 9) << c.shading;
        EXPECT_EQ(s.m_uiAlphaOp, bSupported ? c.alpha : 0x11u) << c.shading;
        if (!bSupported)
        {
            EXPECT_TRUE(oCatcher.m_fn_bSaw(fn_szFormat("Gouraud mode n° %i non supporté", (i32x)c.colour))) << c.shading;
        }
    }
}

// Three stages with different selectors, flags and coordinate generation go through one kit, then
// the same material goes through a device that lacks most of it.
TEST_F(KitFixture, StagesArgumentsFlagsAndCoordinateGeneration)
{
    AddTexture("a.tga", 5, false);
    AddTexture("b.tga", 0, false);
    Msh_Material *po = AddMaterial(0, 3);
    *po->GetStage(0) = Msh_SMaterialStage{1, 3, 7, 4, {1, 0, 1}, 0};
    *po->GetStage(1) = Msh_SMaterialStage{0, 0, 2, 9, {0, 1, 0}, 3};
    *po->GetStage(2) = Msh_SMaterialStage{9, 5, 6, 4, {0, 0, 0}, 1}; // names no texture
    // The last argument, 0x40, is the kit's stage flags and reappears in the flags of all three
    // stages below.
    auto poKit = Kit(m_poFull.get(), 16, 0, nullptr, 1, 0, 0x40);
    const DLC_SMaterialStates &s = *poKit->m_fn_poGetMaterial(0);
    ASSERT_EQ(s.m_iNumStages, 3);
    EXPECT_EQ(s.m_a4_oStages[0].m_uiColorOp, 0x80u | 4) << "mode 3 adds 4, mode 7 adds nothing";
    EXPECT_EQ(s.m_a4_oStages[0].m_uiFlags, 0x10u | 0x40 | 8 | 0x400);
    EXPECT_EQ(s.m_a4_oStages[0].m_fLODBias, -2.0f);
    // The stage points at the descriptor's m_iIndex field instead of copying its value. An index
    // written later by the load list is thus seen by the stage without rebuilding the kit.
    EXPECT_EQ(s.m_a4_oStages[0].m_piTexture, &poKit->m_fn_poGetTexture(1)->m_iIndex);
    EXPECT_EQ(s.m_a4_oStages[0].m_uiAlphaOp, 0x40000011u) << "modulate-alpha-add-colour on stage 1 rewrites stage 0's alpha";
    // The selectors are added, not combined with OR: 0x20000 + 2 + 2 is 0x20004, while OR would
    // give 0x20002.
    EXPECT_EQ(s.m_a4_oStages[1].m_uiColorOp, 0x20000u + 2 + 2) << "two selectors of mode 0 and 2 add 2 each";
    EXPECT_EQ(s.m_a4_oStages[1].m_uiFlags, 0x40u | 8 | 0x800 | 0x4000);
    EXPECT_EQ(s.m_a4_oStages[1].m_iTexCoordSet, 1);
    EXPECT_EQ(s.m_a4_oStages[1].m_piTexture, &poKit->m_fn_poGetTexture(0)->m_iIndex);
    EXPECT_EQ(s.m_a4_oStages[2].m_uiColorOp, 0x80u | 2) << "mode 5 adds 2, mode 6 is beyond the selectors";
    EXPECT_EQ(s.m_a4_oStages[2].m_uiFlags, 0x40u | 8 | 0x2000);
    // The index 9 is kept as the scene gave it, though there are just two textures. The null
    // pointer is what tells that nothing is bound.
    EXPECT_EQ(s.m_a4_oStages[2].m_iTextureIndex, 9);
    EXPECT_EQ(s.m_a4_oStages[2].m_piTexture, nullptr) << "an index past the descriptors gives no texture";
    // Texture 1 belongs to stage 0 and receives the request kind passed to the kit. Texture 0 is
    // used by stage 1 and gets 4 instead.
    EXPECT_EQ(poKit->m_fn_poGetTexture(1)->m_iRequestKind, 16) << "stage 0 of a multi-stage material";
    EXPECT_EQ(poKit->m_fn_poGetTexture(0)->m_iRequestKind, 4);

    // A poor device: no border addressing, no cube maps, no reflection generation, one stage.
    AssertCatcher oCatcher;
    auto poPoorKit = Kit(m_poPoor.get(), 1, 0, nullptr, 1, 0, 0x400000);
    const DLC_SMaterialStates &p = *poPoorKit->m_fn_poGetMaterial(0);
    // The material still asks for three stages; the device's limit cuts it to one.
    EXPECT_EQ(p.m_iNumStages, 1);
    EXPECT_EQ(p.m_a4_oStages[0].m_uiFlags, 0x10u | 0x400000 | 0xC00);

    // The scene is changed after the earlier kits were built, so a new kit is needed to translate
    // the changed stage.
    po->GetStage(0)->m_iTexCoordGen = 2;
    auto poEnvKit = Kit(m_poPoor.get());
    EXPECT_TRUE(oCatcher.m_fn_bSaw("Environment should not be in stage 0."));
    EXPECT_TRUE(oCatcher.m_fn_bSaw("Cette carte n'as pas le texgen???"));
    // The mask covers the bits 0x2000 and 0x4000 that generation modes 1 and 3 set on the full
    // device above, so none of them may remain.
    EXPECT_EQ(poEnvKit->m_fn_poGetMaterial(0)->m_a4_oStages[0].m_uiFlags & 0x7000, 0u);
}

// With multi-stage off, both a request for three stages and one for none become exactly one. With
// it on, the numbers 3 and 0 pass through unchanged.
TEST_F(KitFixture, MultiStageOffGivesOneStage)
{
    AddMaterial(0, 3);
    AddMaterial(3, 0);
    auto poKit = Kit(m_poFull.get(), 1, 0, nullptr, 0);
    EXPECT_EQ(poKit->m_fn_poGetMaterial(0)->m_iNumStages, 1);
    EXPECT_EQ(poKit->m_fn_poGetMaterial(1)->m_iNumStages, 1);
    auto poMulti = Kit(m_poFull.get());
    EXPECT_EQ(poMulti->m_fn_poGetMaterial(0)->m_iNumStages, 3);
    EXPECT_EQ(poMulti->m_fn_poGetMaterial(1)->m_iNumStages, 0);
}

TEST_F(KitFixture, TextureFlagsPerKindAndCubeTextures)
{
    AddTexture("plain.tga", 0x1234, false);
    AddTexture("cube.dds", 0, true);
    // The kind picks the base value, the texture flag adds 1 and a cube texture adds 0x200. Row
    // two gives 0x2020000 + 1 = 0x2020001, and 0x2020201 for the cube. The last row shows the poor
    // device leaving out 0x200.
    struct Case
    {
        i32x kind, textureFlag;
        DLC_CRecordingDevice *device;
        ui32x plain, cube;
    } a_oCases[] = {
        {0, 0, m_poFull.get(), 0x2030000, 0x2030200},
        {1, 1, m_poFull.get(), 0x2020001, 0x2020201},
        {2, 0, m_poFull.get(), 0x2010000, 0x2010200},
        {2, 0, m_poPoor.get(), 0x2010000, 0x2010000},
    };
    for (const Case &c : a_oCases)
    {
        auto poKit = Kit(c.device, 1, c.kind, nullptr, 1, c.textureFlag);
        EXPECT_EQ(poKit->m_fn_poGetTexture(0)->m_uiFlags, c.plain) << c.kind;
        EXPECT_EQ(poKit->m_fn_poGetTexture(1)->m_uiFlags, c.cube) << c.kind;
    }
    auto poKit = Kit(m_poFull.get());
    const DLC_STextureDesc *po = poKit->m_fn_poGetTexture(0);
    EXPECT_EQ(po->m_iMshFlags, 0x1234);
    EXPECT_EQ(po->m_iRequestKind, 1);
    // The index stays -1 until the load list has run.
    EXPECT_EQ(po->m_iIndex, -1);
    ASSERT_NE(po->m_p_szName, nullptr);
    EXPECT_STREQ(*po->m_p_szName, "plain.tga");
    AssertCatcher oCatcher;
    EXPECT_EQ(poKit->m_fn_poGetTexture(2), nullptr);
    EXPECT_EQ(poKit->m_fn_poGetTexture(-1), nullptr);
    // Index 2 is one past the last texture. It and -1 each give null and one report.
    EXPECT_EQ(oCatcher.m_fn_uiCount("Bad parameter."), 2u);
}

// Runs the load list, then the release list, and compares the recorded command types. The release
// has to come second, because it is checked by the index going back to -1.
TEST_F(KitFixture, LoadAndReleaseListsWithProgress)
{
    AddTexture("a.tga", 0, false);
    AddTexture("b.tga", 0, false);
    Progress oCompanion;
    Progress oProgress;
    oProgress.m_poCompanion = &oCompanion;
    auto poKit = Kit(m_poFull.get(), 1, 0, &oProgress, 1, 0, 0, 3);
    // Steps are announced while the kit is built, one per texture, to the progress object and to
    // its companion alike.
    EXPECT_EQ(oProgress.m_iSteps, 2);
    EXPECT_EQ(oCompanion.m_iSteps, 2);
    m_poFull->m_fn_vExecuteDisplayList(poKit->m_fn_poGetLoadList());
    // Two textures give one opening record 1, the group 103, 3, 7 twice, and one closing record 2.
    EXPECT_EQ(m_poFull->m_fn_oTypes(), (std::vector<i32x>{1, 103, 3, 7, 103, 3, 7, 2}));
    EXPECT_EQ(oProgress.m_iCalls, 2);
    // Position 2 holds the first record of type 3, after 1 and 103; its data is the descriptor
    // itself.
    EXPECT_EQ(m_poFull->m_oCommands[2].m_p_vData, poKit->m_fn_poGetTexture(0));
    EXPECT_NE(poKit->m_fn_poGetTexture(1)->m_iIndex, -1);
    // Without clearing, the release commands would be compared together with those of the load.
    m_poFull->m_fn_vClear();
    m_poFull->m_fn_vExecuteDisplayList(poKit->m_fn_poGetReleaseList());
    EXPECT_EQ(m_poFull->m_fn_oTypes(), (std::vector<i32x>{103, 6, 8, 103, 6, 8}));
    // The release list reports to the companion, the load list to the progress object, hence two
    // separate counts.
    EXPECT_EQ(oCompanion.m_iCalls, 2);
    EXPECT_EQ(poKit->m_fn_poGetTexture(1)->m_iIndex, -1);

    // Load mode 0 and no progress: only the bracket records act.
    m_poFull->m_fn_vClear();
    auto poQuiet = Kit(m_poFull.get(), 1, 0, nullptr, 1, 0, 0, 0);
    m_poFull->m_fn_vExecuteDisplayList(poQuiet->m_fn_poGetLoadList());
    m_poFull->m_fn_vExecuteDisplayList(poQuiet->m_fn_poGetReleaseList());
    EXPECT_EQ(m_poFull->m_fn_oTypes(), (std::vector<i32x>{1, 2}));
    DLC_SDisplayCommand *p = poQuiet->m_fn_poGetLoadList();
    // The list keeps its full length, 1 + 2 * 3 + 1 = 8 records. Load mode 0 changes what the
    // records do, not how many there are.
    i32x iRecords = 0;
    for (; p; p = p->m_poNext)
        ++iRecords;
    EXPECT_EQ(iRecords, 8);
}

// Stage 0 names texture 0, which does not exist in this scene, so its pointer is null as for an
// index past the end.
TEST_F(KitFixture, KitWithoutTexturesHasNoLists)
{
    AddMaterial(0, 1);
    auto poKit = Kit(m_poFull.get());
    EXPECT_EQ(poKit->m_fn_poGetLoadList(), nullptr);
    EXPECT_EQ(poKit->m_fn_poGetReleaseList(), nullptr);
    EXPECT_EQ(poKit->m_fn_poGetMaterial(0)->m_a4_oStages[0].m_piTexture, nullptr);
}

TEST_F(KitFixture, LightSceneTakesAtMostThreeLights)
{
    // Mesh light types map to device types, with 3 becoming 4. The fourth row exists to exceed the
    // limit of three.
    struct Light
    {
        i32x type, deviceType;
    } a_oLights[] = {{1, 1}, {2, 2}, {3, 4}, {1, 1}};
    for (i32x i = 0; i < 4; ++i)
    {
        Msh_CLight *po = m_oScene.GetLight(m_oScene.AddLight("l"));
        po->SetType(a_oLights[i].type);
        // The last diffuse component is the light's number, which lets the checks below prove that
        // the order is kept.
        po->SetDiffuse(0.5f, 0.25f, (f32x)i);
        po->SetAmbient(0.1f, 0.2f, 0.3f);
        po->SetDirection(0, -1, 0);
        po->GetPosition()[0] = 7.0f + i;
    }
    {
        AssertCatcher oCatcher;
        // The fixture's address serves just as a recognisable owner pointer.
        Draw3D_CLightScene oLights(&m_oScene, this);
        EXPECT_TRUE(oCatcher.m_fn_bSaw("MaterialKit : Bad parameter ! !"));
        const DLC_SLightSet &s = oLights.m_oLightScene.m_a2_oSets[0];
        EXPECT_EQ(s.m_iNumLights, 3);
        EXPECT_EQ(oLights.m_oLightScene.m_poOwner, this);
        for (i32x i = 0; i < 3; ++i)
        {
            const DLC_SLight &l = s.m_a4_oLights[i];
            EXPECT_EQ(l.m_iType, a_oLights[i].deviceType);
            EXPECT_EQ(l.m_a3_fDiffuse[2], (f32x)i);
            EXPECT_EQ(l.m_a3_fAmbient[1], 0.2f);
            EXPECT_EQ(l.m_fRange, 100.0f);
            EXPECT_EQ(l.m_a4_fAttenuation[0], 1.0f);
            EXPECT_EQ(l.m_a4_fAttenuation[1], 1.0f);
            EXPECT_EQ(l.m_a4_fAttenuation[2], 0.0f);
            // Position and direction are filled by type: type 1 has a position alone, type 3 a
            // direction alone, type 2 both. Light 1 is of type 2 and expects x = 8 and a direction
            // of -1.
            EXPECT_EQ(l.m_a3_fPosition[0], a_oLights[i].type == 3 ? 0.0f : 7.0f + i);
            EXPECT_EQ(l.m_a3_fDirection[1], a_oLights[i].type == 1 ? 0.0f : -1.0f);
        }
        EXPECT_EQ(s.m_a4_oLights[3].m_iType, 0) << "the fourth slot stays empty";
        EXPECT_EQ(oLights.m_oLightScene.m_a2_oSets[1].m_iNumLights, 0);
    }
}
