// A watched race of the sample world with its server in the same process, on a clock the test
// gives: one seed gives the same rider states every 100 frames, run after run, to the finish.
#include "IRC_ContentFolder.h"
#include "IRC_Pictures.h"
#include "IRC_TestSupport.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9SystemDesc.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "platform/Plat_Random.h"
#include "platform/d3d9/D3D9_Test.h"
#include <filesystem>
#include <gtest/gtest.h>

using namespace IRC_Test;

namespace
{
// Keeps the engine running between the base fixture's set-up and tear-down. The picture tests
// below derive from it and rely on the same order.
class WatchedReplay : public IRC_Test::CTest
{
protected:
    void SetUp() override
    {
        IRC_Test::CTest::SetUp();
        NiInit();
    }
    void TearDown() override
    {
        NiShutdown();
        IRC_Test::CTest::TearDown();
    }
};

// What a rider shows: where and how fast, what it does and which clip plays.
struct SState
{
    // Frame and rider are part of the state, so two runs that sample at different moments or in
    // another order do not compare equal.
    i32x m_iFrame, m_iRider;
    f32x m_fPosition, m_fSpeed, m_fLine;
    i32x m_iAction, m_iStatus, m_iAnimation;
    f32x m_a3_fWorld[3];
    // Exact equality without a tolerance, as the replay must repeat to the last bit of drift. A
    // NaN in any of the floats makes a state unequal even to itself, so it would fail the test as
    // well.
    bool operator==(const SState &_ro) const
    {
        return m_iFrame == _ro.m_iFrame && m_iRider == _ro.m_iRider && m_fPosition == _ro.m_fPosition && m_fSpeed == _ro.m_fSpeed &&
               m_fLine == _ro.m_fLine && m_iAction == _ro.m_iAction && m_iStatus == _ro.m_iStatus && m_iAnimation == _ro.m_iAnimation &&
               m_a3_fWorld[0] == _ro.m_a3_fWorld[0] && m_a3_fWorld[1] == _ro.m_a3_fWorld[1] && m_a3_fWorld[2] == _ro.m_a3_fWorld[2];
    }
};
} // namespace

TEST_F(WatchedReplay, OneSeedGivesTheSameRiderStatesEveryHundredFrames)
{
    const WG_SStage &roStage = fn_roStageOfType(1);
    fn_aiEnterRace(Db(), roStage.m_iRace, 4, 3);
    // Builds a whole race from nothing on each call, so the second run inherits no race objects
    // from the first. It returns the states and gives the number of frames through its argument.
    auto fn_vecRun = [&](i32x &_riFrames) {
        // Both generators are seeded before the day, server and client are built, so that numbers
        // drawn during building repeat too.
        Plat_fn_vSrand(1);
        fn_vSeedGenerator(7);
        auto poDay = Day(roStage, 800.0f);
        auto poServer = IRS2_fn_poCreateRace(1, poDay->m_oSetup);
        auto poClient = Client(*poDay, 1, poServer.get());
        poServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
        std::vector<SState> vecStates;
        // The frame's clock is the test's: 0.1 s of physics and of drawing time per frame.
        for (_riFrames = 0; _riFrames < 4000 && poServer->m_fn_eGetRunningMode() != InRaceServer_C_eRunningMode_Stopped; ++_riFrames)
        {
            for (i32x t = 0; t < 5; ++t)
                poServer->m_fn_iPhysicTick(0.02f);
            poClient->m_fn_iPreRenderTick(0.1f);
            // Samples fall on frames 0, 100, 200 and so on, at most 40 per rider below the limit
            // of 4000.
            if (_riFrames % 100 != 0)
                continue;
            for (i32x i = 0; i < poClient->m_fn_iGetNumCyclists(); ++i)
            {
                const IRC2_CCyclist *po = poClient->m_fn_poGetCyclist(i);
                // The braces fill SState by position, so a field moved there has to move here too.
                // The values are those after the client's tick of this frame.
                vecStates.push_back({_riFrames, i, po->m_fPosition, po->m_fSpeed, po->m_fLine, po->m_iAction, po->m_iStatus, po->m_iCurrentAnimation,
                                     {po->m_a3_fWorldPosition[0], po->m_a3_fWorldPosition[1], po->m_a3_fWorldPosition[2]}});
            }
        }
        // The client was made with a pointer to the server, so it goes first.
        poClient.reset();
        poServer.reset();
        return vecStates;
    };
    i32x iFirst = 0, iSecond = 0;
    const std::vector<SState> vecFirst = fn_vecRun(iFirst);
    const std::vector<SState> vecSecond = fn_vecRun(iSecond);
    EXPECT_LT(iFirst, 4000) << "the race reached its finish";
    EXPECT_EQ(iFirst, iSecond);
    // Asks for more than 36 states, so two empty or nearly empty runs cannot pass as equal.
    ASSERT_GT(vecFirst.size(), 12u * 3u);
    EXPECT_TRUE(vecFirst == vecSecond);
    // The riders moved between the samples.
    EXPECT_GT(vecFirst.back().m_fPosition, vecFirst.front().m_fPosition);
}

namespace
{
constexpr ui32x s_uiWidth = 1024, s_uiHeight = 768;
// The race reaches these through plain function pointers that can carry no state, so they are
// globals. They hold references, which TearDown has to drop before the engine shuts down.
NiNodePtr g_spRoot;
NiCameraPtr g_spCamera;


class WatchedPicture : public WatchedReplay
{
protected:
    void SetUp() override
    {
        // Tested before the base set-up, so a skipped test never starts the engine.
        if (!Test_fn_bHaveDevice())
            GTEST_SKIP() << "no GL context for a Direct3D device on this machine";
        WatchedReplay::SetUp();
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
        D3D9_fn_vResetHooks();
        NiDX9Renderer::ReleaseDirect3D();
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_R5G6B5);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X1R5G5B5);
        // Evaluated at each call, so the root and camera may be created later, in the test body,
        // as long as that happens before the client needs them.
        IRC2_CAbstractRace::s_pfnGetGameRoot = [](CGameWorld *) -> NiNode * { return g_spRoot; };
        IRC2_CAbstractRace::s_pfnGetMainCamera = [](CGameWorld *) -> NiCamera * { return g_spCamera; };
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a skipped SetUp too. The same test here avoids shutting
        // down an engine that was not started.
        if (!Test_fn_bHaveDevice())
            return;
        IRC2_CAbstractRace::s_pfnGetGameRoot = nullptr;
        IRC2_CAbstractRace::s_pfnGetMainCamera = nullptr;
        g_spRoot = nullptr;
        g_spCamera = nullptr;
        // The renderer's reference is dropped before Direct3D is released, and the engine is shut
        // down last.
        m_spRenderer = nullptr;
        NiDX9Renderer::ReleaseDirect3D();
        WatchedReplay::TearDown();
    }
    NiDX9RendererPtr m_spRenderer;
};
} // namespace

// The race drawn headless on the GL stand-in for its first frames, in the race camera that
// follows the race head; then it runs to the finish with drawing off.
TEST_F(WatchedPicture, TheRaceHeadInTheRaceCameraThenTheFinishUndrawn)
{
    NiDX9Renderer::CreateParams oParams;
    oParams.m_uiWidth = s_uiWidth;
    oParams.m_uiHeight = s_uiHeight;
    // Kept in the fixture and not in a local, so TearDown still releases it when an ASSERT leaves
    // the test early.
    m_spRenderer = NiDX9Renderer::Create(oParams);
    ASSERT_NE(m_spRenderer, nullptr) << NiDX9Renderer::GetLastErrorString();
    g_spRoot = new NiNode;
    g_spRoot->SetName("RuvurozRoot");
    NiDirectionalLight *poSun = new NiDirectionalLight;
    poSun->SetName("Sun");
    poSun->SetDiffuseColor(NiColor(0.9f, 0.9f, 0.85f));
    poSun->SetAmbientColor(NiColor(0, 0, 0));
    NiPoint3 oShine(0.4f, 0.6f, -0.7f);
    oShine.Unitize();
    NiPoint3 oUp(0, 0, 1);
    // The Z axis is not at right angles to the slanted light, so the side is taken from it first
    // and the up vector is then computed anew. The three columns form a proper rotation with the
    // light's direction first. A direction along Z would make the first cross product zero and
    // break this.
    const NiPoint3 oSide = oShine.UnitCross(oUp);
    oUp = oSide.UnitCross(oShine);
    NiMatrix3 oSunTurn;
    oSunTurn.SetCol(0, oShine);
    oSunTurn.SetCol(1, oUp);
    oSunTurn.SetCol(2, oSide);
    poSun->SetRotate(oSunTurn);
    g_spRoot->AttachChild(poSun);
    // Being a child puts the light in the tree; being attached as an effect is what makes it act
    // on the nodes below the root. Both are needed.
    g_spRoot->AttachEffect(poSun);
    NiAmbientLight *poAmbient = new NiAmbientLight;
    // The sun has no ambient part and this light no diffuse part, so each can be changed without
    // altering the other's share.
    poAmbient->SetAmbientColor(NiColor(0.45f, 0.45f, 0.45f));
    poAmbient->SetDiffuseColor(NiColor(0, 0, 0));
    g_spRoot->AttachChild(poAmbient);
    g_spRoot->AttachEffect(poAmbient);
    g_spCamera = new NiCamera;
    // The view is 1.0 wide and 0.75 high, the same 4:3 as 1024 x 768, so the picture is not
    // stretched.
    g_spCamera->SetViewVolume(NiFrustum(-0.5f, 0.5f, 0.375f, -0.375f, 0.3f, 5000.0f, false));

    const WG_SStage &roStage = fn_roStageOfType(1);
    fn_aiEnterRace(Db(), roStage.m_iRace, 4, 3);
    // Seeded before the day is built, as in the replay test, because the drawn frame is compared
    // with a stored picture.
    Plat_fn_vSrand(1);
    fn_vSeedGenerator(7);
    m_oClient.m_mapOptions[3] = 1.0f;
    auto poDay = Day(roStage, 800.0f);
    auto poServer = IRS2_fn_poCreateRace(1, poDay->m_oSetup);
    // Declared outside the block so that the client outlives oIn, which exists only while the
    // client is being built.
    std::unique_ptr<IRC2_CAbstractRace> poClient;
    {
        CInContent oIn;
        poClient = Client(*poDay, 1, poServer.get());
    }
    poServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    // As the game's client start does: the riders joined the root after its lights, so the root's
    // lights and properties are handed down again (else the riders are drawn unlit, black).
    g_spRoot->RefreshEffects();
    g_spRoot->RefreshProperties();
    g_spCamera->SetScene(g_spRoot);
    g_spCamera->SetRenderer(m_spRenderer);
    m_spRenderer->SetBackgroundColor(NiColor(0.55f, 0.75f, 0.95f));
    // Past the start countdown, then twelve drawn frames.
    constexpr i32x s_iDrawn = 12;
    D3D9_SImage oImage;
    // Shared by both loops, so the second carries on where the drawing ended.
    i32x iFrame = 0;
    for (; iFrame < 400 + s_iDrawn && poServer->m_fn_eGetRunningMode() != InRaceServer_C_eRunningMode_Stopped; ++iFrame)
    {
        for (i32x t = 0; t < 5; ++t)
            poServer->m_fn_iPhysicTick(0.02f);
        poClient->m_fn_iPreRenderTick(0.1f);
        // The first 400 frames, 40 s of race time, run both sides without drawing.
        if (iFrame < 400)
            continue;
        // Comes after the client's tick, so that the world transforms drawn are those of this
        // frame.
        g_spRoot->Update(poClient->m_fn_fGetClientClock());
        EXPECT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        g_spCamera->Click();
    }
    ASSERT_EQ(iFrame, 400 + s_iDrawn);
    IDirect3DSurface9 *poBack = nullptr;
    ASSERT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &poBack), D3D_OK);
    EXPECT_TRUE(D3D9_fn_bReadSurface(poBack, oImage));
    // GetBackBuffer adds a reference, which has to be given back before the device can go away.
    poBack->Release();
    // The rider the camera follows stands in the picture: not sky where its torso projects.
    IRC2_CCyclist *poHead = poClient->m_oCamera.m_poTarget;
    ASSERT_NE(poHead, nullptr);
    // A pixel near the top left corner stands for the sky. Colours are compared without the top
    // byte, so a difference in that byte alone does not count.
    const ui32x uiSky = oImage.m_fn_uiAt(2, 2);
    f32x fX = 0.0f, fY = 0.0f;
    const NiPoint3 oTorso(poHead->m_a3_fWorldPosition[0], poHead->m_a3_fWorldPosition[1], poHead->m_a3_fWorldPosition[2] + 1.1f);
    ASSERT_TRUE(g_spCamera->WorldToScreenPoint(oTorso, fX, fY));
    // Screen coordinates run from 0 to 1 with y upwards, while picture rows run downwards, hence
    // the flip: y = 0.75 gives row 192 of 768.
    const i32x iX = i32x(fX * f32x(s_uiWidth)), iY = i32x((1.0f - fY) * f32x(s_uiHeight));
    bool bRider = false;
    // Searches the 9 x 9 pixels around the projected point, where one pixel unlike the sky is
    // enough. The bounds test is needed because a point near the edge puts part of the window
    // outside the picture.
    for (i32x y = iY - 4; y <= iY + 4; ++y)
        for (i32x x = iX - 4; x <= iX + 4; ++x)
            if (x >= 0 && y >= 0 && x < i32x(s_uiWidth) && y < i32x(s_uiHeight))
                bRider = bRider || (oImage.m_fn_uiAt(ui32x(x), ui32x(y)) & 0xFFFFFF) != (uiSky & 0xFFFFFF);
    EXPECT_TRUE(bRider);
    std::string oReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(oImage, IRC_Test::fn_oPictureDir() + "/watched_race_head.png", 3, 0.01f, oReport)) << oReport;

    // Then to the finish with drawing off.
    g_spCamera->SetScene(nullptr);
    // The limit of 6000 includes the 412 frames already run. Reaching it leaves the server
    // unstopped, which the check after the loop reports.
    for (; iFrame < 6000 && poServer->m_fn_eGetRunningMode() != InRaceServer_C_eRunningMode_Stopped; ++iFrame)
    {
        for (i32x t = 0; t < 5; ++t)
            poServer->m_fn_iPhysicTick(0.02f);
        poClient->m_fn_iPreRenderTick(0.1f);
    }
    EXPECT_EQ(poServer->m_fn_eGetRunningMode(), InRaceServer_C_eRunningMode_Stopped);
    // Both go before TearDown clears the hooks and the root and shuts the engine down.
    poClient.reset();
    poServer.reset();
}
