// The game world: its root and cameras, the camera of a viewport index, the frustum's near plane
// under the raised far-to-near ratio, and the cullable-node table.
#include "app/GameWorld.h"
#include "engine/dx9renderer/NiD3DShaderConstantMapEntry.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/main/NiInit.h"
#include "inraceclient/IRC2_Camera.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "stagebuilder/SkyLights.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include <cstring>
#include <gtest/gtest.h>

namespace
{
class GameWorld : public testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        m_poWorld = std::make_unique<CGameWorld>();
        ASSERT_TRUE(m_poWorld->m_fn_bInit(false));
        m_poWorld->m_fn_vInitRendering(nullptr);
    }
    std::unique_ptr<CGameWorld> m_poWorld;
};
} // namespace

TEST_F(GameWorld, RootCamerasAndViewports)
{
    EXPECT_EQ(g_poGameWorld, m_poWorld.get());
    EXPECT_STREQ(m_poWorld->m_fn_spGetRoot()->GetName(), "RuvurozRoot");
    for (i32x iIndex : {0, 1, 2, -1})
        EXPECT_EQ(GameWorldSignal_GetCameraFromViewport()->Fire1(iIndex),
                  iIndex == 1 ? m_poWorld->m_fn_poGetSquareCamera() : m_poWorld->m_fn_poGetCamera())
            << iIndex;
    // Near 0.3 stays: far 5000 over the ratio 50000 is 0.1.
    EXPECT_EQ(NiCamera::GetMaxFarNearRatio(), 50000.0f);
    const NiFrustum &roMain = m_poWorld->m_fn_poGetCamera()->GetViewVolume();
    EXPECT_FLOAT_EQ(roMain.m_fNear, 0.3f);
    EXPECT_FLOAT_EQ(roMain.m_fFar, 5000.0f);
    EXPECT_FLOAT_EQ(roMain.m_fTop, 0.375f);
    EXPECT_FLOAT_EQ(m_poWorld->m_fn_poGetSquareCamera()->GetViewVolume().m_fTop, 0.5f);
    m_poWorld.reset();
    EXPECT_EQ(g_poGameWorld, nullptr);
}

TEST_F(GameWorld, CullableNodes)
{
    NiNodePtr spA = new NiNode(), spB = new NiNode(), spC = new NiNode();
    m_poWorld->m_fn_vSetCullable(0, spA, 'A');
    m_poWorld->m_fn_vSetCullable(4, spB, 'A');
    m_poWorld->m_fn_vSetCullable(10, spC, 'C');
    // Outside 0 to 10 and empty entries change nothing.
    for (i32x iIndex : {11, -1, 1})
        RegFire1(ToggleCullableNode, iIndex);
    EXPECT_FALSE(spA->GetAppCulled() || spB->GetAppCulled() || spC->GetAppCulled());
    RegFire1(ToggleCullableNode, 10);
    EXPECT_TRUE(spC->GetAppCulled());
    // A key held by two entries toggles both.
    RegFire1(KeyUp, 'A');
    EXPECT_TRUE(spA->GetAppCulled());
    EXPECT_TRUE(spB->GetAppCulled());
    RegFire1(KeyUp, 'A');
    EXPECT_FALSE(spA->GetAppCulled());
    // Registration stores nothing; a reset forgets the nodes.
    RegFire4(RegisterCullableNode, 1, spA.GetRaw(), 2, 3);
    EXPECT_EQ(m_poWorld->m_fn_poGetCullable(1), nullptr);
    RegFire0(ResetCullableNodes);
    for (i32x i = 0; i < GAMEWORLD_C_iNumCullable; i++)
        EXPECT_EQ(m_poWorld->m_fn_poGetCullable(i), nullptr);
    RegFire1(KeyUp, 'C');
    EXPECT_TRUE(spC->GetAppCulled());
}

namespace
{
std::vector<f32x> fn_oGlobal(const char *_szName)
{
    const NiD3DGlobalConstant *poGlobal = NiD3DShaderFactory::GetGlobalShaderConstant(_szName);
    if (!poGlobal || !poGlobal->GetData())
        return {};
    std::vector<f32x> oValues(poGlobal->GetDataSize() / sizeof(f32x));
    std::memcpy(oValues.data(), poGlobal->GetData(), oValues.size() * sizeof(f32x));
    return oValues;
}
} // namespace

TEST_F(GameWorld, PreRenderTickSetsTheStageSunIntoTheLightConstants)
{
    const bool bOwnFactory = !NiD3DShaderFactory::GetD3DInstance();
    if (bOwnFactory)
        NiD3DShaderFactory::Create();
    const f32x a4_fZero[4] = {};
    const char *a4_szNames[4] = {"WorldLight", "AmbientColor", "DiffuseColor", "SpecularColor"};
    for (const char *szName : a4_szNames)
        ASSERT_TRUE(NiD3DShaderFactory::RegisterGlobalShaderConstant(szName, NiD3DShaderConstantMapEntry::VT_POINT4, 16, a4_fZero));
    const std::vector<f32x> oUntouched(4, 0.0f);

    // No stage: nothing is set.
    fn_vDeleteStageData();
    RegFire1(PreRenderTick, 0.0f);
    EXPECT_EQ(fn_oGlobal("WorldLight"), oUntouched);

    // A stage without a chosen light keeps them too.
    StageData *poStage = fn_poGetStageData("no_such_stage.xml");
    ASSERT_NE(poStage, nullptr);
    RegFire1(PreRenderTick, 0.0f);
    EXPECT_EQ(fn_oGlobal("DiffuseColor"), oUntouched);

    CSkyLight oLight;
    NiMatrix3 oTurn;
    oTurn.MakeZRotation(0.5f);
    oLight.m_spSun->SetRotate(oTurn);
    oLight.m_spSun->Update(0.0f);
    oLight.m_spSun->SetAmbientColor(NiColor(0.1f, 0.2f, 0.3f));
    oLight.m_spSun->SetDiffuseColor(NiColor(0.9f, 0.8f, 0.7f));
    oLight.m_spSun->SetSpecularColor(NiColor(0.5f, 0.4f, 0.25f));
    poStage->m_poSkyLight = &oLight;
    RegFire1(PreRenderTick, 0.0f);
    const NiPoint3 &roDirection = oLight.m_spSun->GetWorldDirection();
    EXPECT_EQ(fn_oGlobal("WorldLight"), (std::vector<f32x>{roDirection.x, roDirection.y, roDirection.z, 1.0f}));
    EXPECT_GT(roDirection.Length(), 0.9f);
    // The colours are three floats each.
    EXPECT_EQ(fn_oGlobal("AmbientColor"), (std::vector<f32x>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(fn_oGlobal("DiffuseColor"), (std::vector<f32x>{0.9f, 0.8f, 0.7f}));
    EXPECT_EQ(fn_oGlobal("SpecularColor"), (std::vector<f32x>{0.5f, 0.4f, 0.25f}));

    poStage->m_poSkyLight = nullptr;
    fn_vDeleteStageData();
    for (const char *szName : a4_szNames)
        NiD3DShaderFactory::ReleaseGlobalShaderConstant(szName);
    if (bOwnFactory)
        NiD3DShaderFactory::Shutdown();
}

// The client race reaches the world's main camera and gives back its race camera and point of
// interest through hooks the world sets; the newspaper picture goes through the world's slot.
TEST_F(GameWorld, TheRaceClientsHooksReachTheWorld)
{
    ASSERT_TRUE(IRC2_CAbstractRace::s_pfnGetMainCamera && IRC2_CAbstractRace::s_pfnSetRaceCamera &&
                IRC2_CAbstractRace::s_pfnTakeJournalScreenShot);
    EXPECT_EQ(IRC2_CAbstractRace::s_pfnGetMainCamera(m_poWorld.get()), m_poWorld->m_fn_poGetCamera());
    EXPECT_EQ(IRC2_CAbstractRace::s_pfnGetMainCamera(nullptr), nullptr);
    IRC2_CCamera oCamera;
    oCamera.m_poCamera = m_poWorld->m_fn_poGetCamera();
    // No race: nobody answers the framework's reference point (no player to fit shadows round).
    NiPoint3 oPoint(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(GFQueryReferencePoint(oPoint));
    EXPECT_EQ(oPoint, NiPoint3(0.0f, 0.0f, 0.0f));
    IRC2_CAbstractRace::s_pfnSetRaceCamera(m_poWorld.get(), &oCamera, NiPoint3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(m_poWorld->m_poRaceCamera, &oCamera);
    EXPECT_EQ(m_poWorld->m_fn_poGetRaceEngineCamera(), m_poWorld->m_fn_poGetCamera());
    EXPECT_EQ(m_poWorld->m_oPointOfInterest, NiPoint3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(GFQueryReferencePoint(oPoint));
    EXPECT_EQ(oPoint, NiPoint3(1.0f, 2.0f, 3.0f));
    IRC2_CAbstractRace::s_pfnSetRaceCamera(m_poWorld.get(), nullptr, NiPoint3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_poWorld->m_poRaceCamera, nullptr);
    EXPECT_EQ(m_poWorld->m_fn_poGetRaceEngineCamera(), nullptr);
    EXPECT_FALSE(GFQueryReferencePoint(oPoint));
    // Headless there is no renderer: the picture is not saved.
    EXPECT_EQ(IRC2_CAbstractRace::s_pfnTakeJournalScreenShot(m_poWorld->m_fn_poGetCamera(), "paper.tga"), 0);
}
