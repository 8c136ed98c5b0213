// The camera step and the debug display: attachment to a tick, the camera signal and the active
// camera query, the signals that queue lines while the display is on, lines drawn in the director
// camera's frame, flight and mouse look from injected key states, and the texture grid.
#include "gameframework/tests/GFTestSupport.h"
#include "basic/Assert.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "engine/main/tests/RecordingRenderer.h"
#include "gameframework/GFApplication.h"
#include "gameframework/GFDebug.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace
{
// Answers "KeyState" for the keys a test holds down.
struct KeyBoard
{
    // Takes the place of the window's KeyState slot in tests that create no GFWindow. The slot
    // holds this object's address, so the object must stay in place while connected.
    KeyBoard()
    {
        m_oSlot.Bind1(this, &KeyBoard::KeyState, "KeyState");
        RegSignal_KeyState()->Connect(&m_oSlot, true);
    }
    i32x KeyState(i32x _iKey) { return m_kHeld.count(_iKey) ? 1 : 0; }
    std::set<i32x> m_kHeld;
    RegSlot(KeyState) m_oSlot;
};

// What the line drawer saw at each draw.
struct DrawnLines
{
    ui16x m_usCount;
    NiPoint3 m_kFirst;
    NiCamera *m_pkCamera;
};
// The line drawer is a plain function without an object to store in, so its records go into this
// shared list; GFDebugTest::SetUp empties it before each test.
std::vector<DrawnLines> &s_rkDrawn()
{
    static std::vector<DrawnLines> s_kDrawn;
    return s_kDrawn;
}
void s_fn_vRecordLines(const GFDebugLineQueue &_rkQueue, NiCamera *_pkCamera)
{
    s_rkDrawn().push_back({_rkQueue.GetCount(), _rkQueue.GetPositions()[0], _pkCamera});
}

struct CameraRecorder
{
    i32x Seen(NiCamera *_pkCamera)
    {
        m_kSeen.push_back(_pkCamera);
        // A value unlike the 0 of an unanswered signal, so a test can tell that it came back
        // through the tick.
        return 7;
    }
    std::vector<NiCamera *> m_kSeen;
    GFCameraSlot m_oSlot;
};

void ExpectNear(const NiPoint3 &_rkActual, const NiPoint3 &_rkExpected, f32x _fTolerance = 1e-4f)
{
    EXPECT_NEAR(_rkActual.x, _rkExpected.x, _fTolerance);
    EXPECT_NEAR(_rkActual.y, _rkExpected.y, _fTolerance);
    EXPECT_NEAR(_rkActual.z, _rkExpected.z, _fTolerance);
}

const NiColorA s_kGreen(0.0f, 1.0f, 0.0f, 1.0f);
} // namespace

TEST(GFCameraStep, UpdatesOnItsTickAndAnswersTheActiveCamera)
{
    GFTickSignal kTick;
    GFCamera kStep;
    NiCameraPtr spCamera = new NiCamera;
    // Counts are compared with this starting value, so the test depends only on what SetCamera
    // adds and gives back.
    ui32x uiRefs = spCamera->GetRefCount();
    kStep.SetCamera(spCamera);
    EXPECT_EQ(spCamera->GetRefCount(), uiRefs + 1);

    CameraRecorder kRecorder;
    kRecorder.m_oSlot.Bind1(&kRecorder, &CameraRecorder::Seen, "NoName-Slot");
    kStep.GetCameraSignal().Connect(&kRecorder.m_oSlot, true);

    EXPECT_EQ(GFSignal_GetActiveCamera()->Fire0(), nullptr);
    kStep.AttachToSignal(&kTick, true);
    EXPECT_STREQ(kStep.GetStepSlot().m_fn_szGetName(), "NoName-Slot");
    EXPECT_EQ(GFSignal_GetActiveCamera()->Fire0(), spCamera);
    // The camera signal's answer comes back through the tick.
    EXPECT_EQ(kTick.Fire1(0.5f), 7);
    ASSERT_EQ(kRecorder.m_kSeen.size(), 1u);
    EXPECT_EQ(kRecorder.m_kSeen[0], spCamera);

    kStep.DetachFromSignals();
    EXPECT_EQ(GFSignal_GetActiveCamera()->Fire0(), nullptr);
    // With the slot gone the tick answers 0 instead of 7, and the recorder still holds the single
    // call from before.
    EXPECT_EQ(kTick.Fire1(0.5f), 0);
    EXPECT_EQ(kRecorder.m_kSeen.size(), 1u);

    kStep.SetCamera(nullptr);
    EXPECT_EQ(spCamera->GetRefCount(), uiRefs);
}

TEST(GFCameraStep, UpdateWithoutCameraAssertsAndFiresNothing)
{
    GFCamera kStep;
    CameraRecorder kRecorder;
    kRecorder.m_oSlot.Bind1(&kRecorder, &CameraRecorder::Seen, "NoName-Slot");
    kStep.GetCameraSignal().Connect(&kRecorder.m_oSlot, true);
    // Taken after the set-up, so the difference of 1 belongs to the Update call alone. The missing
    // camera is reported and the method returns 0 without firing its camera signal.
    ui32x uiReports = fn_uiAssertGetReportCount();
    EXPECT_EQ(kStep.Update(0.1f), 0);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
    EXPECT_TRUE(kRecorder.m_kSeen.empty());
}

TEST(GFCameraStep, EndRenderFinishesTheSorterHoldingItsCamera)
{
    struct Sorter : NiAccumulator
    {
        bool CollectObject(NiGeometry *) override { return false; }
    };
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    NiPointer<Sorter> spSorter = new Sorter;
    spRenderer->SetSorter(spSorter);
    NiCameraPtr spCamera = new NiCamera, spOther = new NiCamera;
    spCamera->SetRenderer(spRenderer);
    GFCamera kStep;
    kStep.SetCamera(spCamera);
    kStep.Attach();

    // The same signal is fired in two states: with the sorter working for spOther and, after that
    // work is ended by hand, with it holding the step's own camera.
    spSorter->BeginAccumulation(spOther);
    RegFire0(EndRender);
    EXPECT_EQ(spSorter->GetCamera(), spOther); // another camera's work is left alone
    spSorter->EndAccumulation();
    spSorter->BeginAccumulation(spCamera);
    RegFire0(EndRender);
    EXPECT_EQ(spSorter->GetCamera(), nullptr);
    kStep.Detach();
    spRenderer->SetSorter(nullptr);
}

namespace
{
struct GFDebugTest : GFDesktopTest
{
    void SetUp() override
    {
        GFDesktopTest::SetUp();
        // The flight distances and clock readings in the tests below are worked out for a step of
        // 0.1 s; TearDown sets 0.02 again so the change does not reach other tests.
        GFApplication::s_fFixedStep = 0.1f;
        s_rkDrawn().clear();
        GFDebug::SetLineDrawer(&s_fn_vRecordLines);
    }
    void TearDown() override
    {
        GFDebug::SetLineDrawer(nullptr);
        GFApplication::s_fFixedStep = 0.02f;
        GFDesktopTest::TearDown();
    }
};
} // namespace

TEST_F(GFDebugTest, DirectorCameraStartsAboveTheOriginLookingAtIt)
{
    GFDebug kDebug;
    NiCamera *pkCamera = kDebug.GetDirectorCamera().GetCamera();
    ASSERT_NE(pkCamera, nullptr);
    ExpectNear(pkCamera->GetWorldTranslate(), NiPoint3(0.0f, -10.0f, 10.0f));
    // From (0, -10, 10) to the origin is (0, 10, -10), of length 10 * sqrt(2), so the unit
    // direction has 1 / sqrt(2), about 0.707, in y and the negative of it in z.
    f32x fInvRoot2 = 1.0f / std::sqrt(2.0f);
    ExpectNear(pkCamera->GetWorldDirection(), NiPoint3(0.0f, fInvRoot2, -fInvRoot2));
    EXPECT_GT(pkCamera->GetWorldUpVector().z, 0.0f);
    const NiFrustum &rkFrustum = pkCamera->GetViewVolume();
    EXPECT_EQ(rkFrustum.m_fLeft, -0.4f);
    EXPECT_EQ(rkFrustum.m_fTop, 0.3f);
    EXPECT_EQ(rkFrustum.m_fFar, 2000.0f);
    EXPECT_FALSE(rkFrustum.m_bOrtho);
    EXPECT_FALSE(kDebug.IsOn());
}

TEST_F(GFDebugTest, SignalsQueueOnlyWhileTheDisplayIsOn)
{
    GFDebug kDebug;
    NiPoint3 kA(0, 0, 0), kB(1, 0, 0), kC(0, 1, 0), kCentre(5, 5, 5);
    const f32x fNaN = std::numeric_limits<f32x>::quiet_NaN();
    // One set of calls is fired in three states of the display: before it is turned on, on, and
    // off again, so a different count can only come from the state.
    auto fn_vFireAll = [&] {
        GFSignal_DrawLine3D()->Fire3(&kA, &kB, &s_kGreen);
        GFSignal_DrawArrow()->Fire3(&kA, &kB, &s_kGreen);
        GFSignal_DrawTriangle()->Fire4(&kA, &kB, &kC, &s_kGreen);
        GFSignal_DrawCircleZ()->Fire3(&kCentre, 2.0f, &s_kGreen);
        GFSignal_DrawSphere()->Fire3(&kCentre, 2.0f, &s_kGreen);
        // Dropped: null addresses, a radius that is not a number, a circle larger than the queue.
        GFSignal_DrawLine3D()->Fire3(nullptr, &kB, &s_kGreen);
        GFSignal_DrawTriangle()->Fire4(&kA, &kB, nullptr, &s_kGreen);
        GFSignal_DrawCircleZ()->Fire3(&kCentre, fNaN, &s_kGreen);
        GFSignal_DrawSphere()->Fire3(&kCentre, 1e9f, &s_kGreen);
    };
    fn_vFireAll();
    EXPECT_EQ(kDebug.GetLineQueue().GetCount(), 0u);

    GFSignal_DirectorCamera()->Fire1(1);
    EXPECT_TRUE(kDebug.IsOn());
    fn_vFireAll();
    // Segment 2, arrow 2 + 4 + 4, triangle 4, circle 8 + 1, sphere 3 x 9.
    EXPECT_EQ(kDebug.GetLineQueue().GetCount(), 2u + 10u + 4u + 9u + 27u);

    // PrePhysicTick opens a step and clears what the previous one queued.
    RegFire1(PrePhysicTick, 0.1f);
    EXPECT_EQ(kDebug.GetLineQueue().GetCount(), 0u);

    GFSignal_DirectorCamera()->Fire1(0);
    EXPECT_FALSE(kDebug.IsOn());
    fn_vFireAll();
    EXPECT_EQ(kDebug.GetLineQueue().GetCount(), 0u);
    // Turning the display off also withdraws the director camera as the answer to the active
    // camera query.
    EXPECT_EQ(GFSignal_GetActiveCamera()->Fire0(), nullptr);
}

TEST_F(GFDebugTest, QueueHoldsExactly4048SegmentsPerStep)
{
    GFDebug kDebug;
    GFSignal_DirectorCamera()->Fire1(1);
    NiPoint3 kA(0, 0, 0), kB(0, 0, 1);
    // A segment takes two points, so 4048 of them fill 8096; the next one must be refused without
    // changing the count.
    for (i32x i = 0; i < 4048; ++i)
        GFSignal_DrawLine3D()->Fire3(&kA, &kB, &s_kGreen);
    EXPECT_EQ(kDebug.GetLineQueue().GetCount(), 8096u);
    GFSignal_DrawLine3D()->Fire3(&kA, &kB, &s_kGreen);
    EXPECT_EQ(kDebug.GetLineQueue().GetCount(), 8096u);
    RegFire1(PrePhysicTick, 0.1f);
    EXPECT_EQ(kDebug.GetLineQueue().GetCount(), 0u);
    // Clearing must reset the connection bytes as well as the count, or stale ones would remain
    // for the points queued next.
    const std::vector<ui8x> &rkConnections = kDebug.GetLineQueue().GetConnections();
    EXPECT_TRUE(std::all_of(rkConnections.begin(), rkConnections.end(), [](ui8x _uc) { return _uc == 0; }));
    GFSignal_DrawLine3D()->Fire3(&kA, &kB, &s_kGreen);
    EXPECT_EQ(kDebug.GetLineQueue().GetCount(), 2u);
}

TEST_F(GFDebugTest, LinesQueuedDuringAStepAreDrawnInTheDirectorCameraFrame)
{
    GFDebug kDebug;
    GFSignal_DirectorCamera()->Fire1(1);
    // A simulation slot that asks for one segment per step.
    struct Simulation
    {
        i32x Step(f32x)
        {
            NiPoint3 kFrom(m_fX, 0, 0), kTo(m_fX, 0, 1);
            // Each step moves on by 1, so the x of a recorded line tells which step queued it: 3
            // for the first, 4 for the second.
            m_fX += 1.0f;
            return GFSignal_DrawLine3D()->Fire3(&kFrom, &kTo, &s_kGreen);
        }
        f32x m_fX = 3.0f;
        RegSlot(PhysicTick) m_oSlot;
    } kSimulation;
    kSimulation.m_oSlot.Bind1(&kSimulation, &Simulation::Step, "PhysicTick");
    RegSignal_PhysicTick()->Connect(&kSimulation.m_oSlot, true);

    GFApplication kApplication;
    // From 1.0 to 1.1 a full step of 0.1 s passes; from 1.1 to 1.13 only 0.03 s, so the third
    // frame runs no step and draws what is already queued.
    GFTest_vScriptSeconds({1.0, 1.1, 1.13});
    kApplication.Loop(); // one step: the segment at x = 3
    kApplication.Loop(); // one step: the previous step's segment cleared, x = 4 drawn
    kApplication.Loop(); // no step: the queue of the last step is drawn again
    ASSERT_EQ(s_rkDrawn().size(), 3u);
    for (const DrawnLines &rk : s_rkDrawn())
    {
        EXPECT_EQ(rk.m_usCount, 2u);
        EXPECT_EQ(rk.m_pkCamera, kDebug.GetDirectorCamera().GetCamera());
    }
    EXPECT_EQ(s_rkDrawn()[0].m_kFirst.x, 3.0f);
    EXPECT_EQ(s_rkDrawn()[1].m_kFirst.x, 4.0f);
    EXPECT_EQ(s_rkDrawn()[2].m_kFirst.x, 4.0f);

    // Off: neither the flight nor the drawing runs any more.
    GFSignal_DirectorCamera()->Fire1(0);
    GFTest_vScriptSeconds({1.3});
    kApplication.Loop();
    EXPECT_EQ(s_rkDrawn().size(), 3u);
    Plat_fn_vEndPerformanceCounterScript();
}

TEST_F(GFDebugTest, FlightFollowsTheHeldKeys)
{
    GFDebug kDebug;
    KeyBoard kKeys;
    NiCamera *pkCamera = kDebug.GetDirectorCamera().GetCamera();
    // Level the camera so its axes are plain: looking along +y, right +x, up +z.
    pkCamera->SetTranslate(NiPoint3(0, 0, 0));
    pkCamera->Update(0.0f);
    ASSERT_TRUE(pkCamera->AimAtWorldPoint(NiPoint3(0, 10, 0), NiPoint3(0, 0, 1)));
    ExpectNear(pkCamera->GetWorldRightVector(), NiPoint3(1, 0, 0));
    GFSignal_DirectorCamera()->Fire1(1);

    // One step of 0.1 s at speed 5 moves 5 x 5 x 0.1 = 2.5 units (0.5 with right Control).
    const struct
    {
        std::set<i32x> m_kKeys;
        // Keys held together add up per axis and are not normalised: three keys give (2.5, 2.5,
        // 2.5), opposite ones cancel, and right Control divides the speed by five.
        NiPoint3 m_kMove;
    } a_oCases[] = {
        {{}, NiPoint3(0, 0, 0)},
        {{VK_UP}, NiPoint3(0, 2.5f, 0)},
        {{VK_DOWN}, NiPoint3(0, -2.5f, 0)},
        {{VK_LEFT}, NiPoint3(-2.5f, 0, 0)},
        {{VK_RIGHT}, NiPoint3(2.5f, 0, 0)},
        {{VK_PRIOR}, NiPoint3(0, 0, 2.5f)},
        {{VK_NEXT}, NiPoint3(0, 0, -2.5f)},
        {{VK_NUMPAD8}, NiPoint3(0, 2.5f, 0)},
        {{VK_NUMPAD2}, NiPoint3(0, -2.5f, 0)},
        {{VK_NUMPAD6}, NiPoint3(2.5f, 0, 0)},
        {{VK_NUMPAD4}, NiPoint3(-2.5f, 0, 0)},
        {{VK_UP, VK_DOWN}, NiPoint3(0, 0, 0)},
        {{VK_UP, VK_PRIOR, VK_NUMPAD6}, NiPoint3(2.5f, 2.5f, 2.5f)},
        {{VK_UP, VK_RCONTROL}, NiPoint3(0, 0.5f, 0)},
    };
    for (const auto &ro : a_oCases)
    {
        kKeys.m_kHeld = ro.m_kKeys;
        // Moves are measured from where the previous case ended; the keys do not turn the camera,
        // so the axes stay the same throughout.
        NiPoint3 kBefore = pkCamera->GetWorldTranslate();
        // The expected move does not follow from this argument: with 0.016 s it would be 5 x 5 x
        // 0.016 = 0.4, while 2.5 belongs to the fixed step of 0.1 s.
        RegFire1(PostRenderTick, 0.016f);
        SCOPED_TRACE(testing::Message() << "keys held: " << ro.m_kKeys.size());
        ExpectNear(pkCamera->GetWorldTranslate() - kBefore, ro.m_kMove);
    }
}

TEST_F(GFDebugTest, MouseLookTurnsAboutWorldZAndTheRightVectorWhileRightShiftIsHeld)
{
    GFDebug kDebug;
    KeyBoard kKeys;
    NiCamera *pkCamera = kDebug.GetDirectorCamera().GetCamera();
    pkCamera->SetTranslate(NiPoint3(0, 0, 0));
    pkCamera->Update(0.0f);
    ASSERT_TRUE(pkCamera->AimAtWorldPoint(NiPoint3(0, 10, 0), NiPoint3(0, 0, 1)));
    GFSignal_DirectorCamera()->Fire1(1);
    // One unit of mouse movement turns the camera 0.01 radians, so a quarter turn takes 1.5708 /
    // 0.01, about 157 units.
    const f32x fQuarterTurn = f32x(M_PI / 2.0) / 0.01f;

    RegFire2(RelMouseMove, fQuarterTurn, 0.0f); // right Shift not held: nothing
    pkCamera->Update(0.0f);
    ExpectNear(pkCamera->GetWorldDirection(), NiPoint3(0, 1, 0));

    kKeys.m_kHeld = {VK_RSHIFT};
    RegFire2(RelMouseMove, fQuarterTurn, 0.0f);
    pkCamera->Update(0.0f);
    // A quarter turn about the vertical: still level, looking along the x axis.
    EXPECT_NEAR(std::fabs(pkCamera->GetWorldDirection().x), 1.0f, 1e-4f);
    EXPECT_NEAR(pkCamera->GetWorldDirection().z, 0.0f, 1e-4f);
    ExpectNear(pkCamera->GetWorldUpVector(), NiPoint3(0, 0, 1));

    // The right vector is the axis of the next turn, so it must come out unchanged, while the
    // level direction tilts by 157.08 / 3 * 0.01 = 0.5236 radians, whose sine is 0.5.
    NiPoint3 kRight = pkCamera->GetWorldRightVector();
    RegFire2(RelMouseMove, 0.0f, fQuarterTurn / 3.0f); // 30 degrees about the right vector
    pkCamera->Update(0.0f);
    ExpectNear(pkCamera->GetWorldRightVector(), kRight);
    EXPECT_NEAR(std::fabs(pkCamera->GetWorldDirection().z), 0.5f, 1e-4f);
}

TEST_F(GFDebugTest, DirectorCameraInitCopiesTheGivenCamera)
{
    GFDebug kDebug;
    NiNodePtr spParent = new NiNode;
    // The parent's offset tells world from local position: the copy must land at (101, 2, 3),
    // where a copy of the local translation would give (1, 2, 3).
    spParent->SetTranslate(NiPoint3(100, 0, 0));
    NiCameraPtr spGame = new NiCamera;
    spGame->SetTranslate(NiPoint3(1, 2, 3));
    spParent->AttachChild(spGame);
    spParent->Update(0.0f);
    ASSERT_TRUE(spGame->AimAtWorldPoint(NiPoint3(0, 0, 0), NiPoint3(0, 0, 1)));
    spGame->SetViewPort({0.25f, 0.75f, 1.0f, 0.0f});

    GFSignal_DirectorCameraInit()->Fire1(spGame);
    // A null camera is ignored: the checks below still find the values copied by the call before.
    GFSignal_DirectorCameraInit()->Fire1(nullptr);
    NiCamera *pkDirector = kDebug.GetDirectorCamera().GetCamera();
    ExpectNear(pkDirector->GetWorldTranslate(), NiPoint3(101, 2, 3));
    ExpectNear(pkDirector->GetWorldDirection(), spGame->GetWorldDirection());
    EXPECT_EQ(pkDirector->GetPortRect().m_fLeft, 0.25f);
    EXPECT_EQ(pkDirector->GetPortRect().m_fRight, 0.75f);
}

TEST_F(GFDebugTest, TextureGridShowsOnlyCellsWithDrawableTextures)
{
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    spRenderer->SetBackBufferSize(800, 600);
    GFDebug kDebug;
    GFSignal_DirectorCamera()->Fire1(1);

    NiPointer<NiSourceTexture> spReady = NiSourceTexture::Create("nothing.tga");
    // Renderer data is what makes a texture drawable for the grid; spReady has it and spNoData is
    // stripped of it, so its absence is what keeps cell 0 hidden.
    spReady->SetRendererData(new NiTexture::RendererData(spReady, 4, 4));
    NiPointer<NiSourceTexture> spNoData = NiSourceTexture::Create("nothing.tga");
    spNoData->SetRendererData(nullptr);
    ASSERT_EQ(spNoData->GetRendererData(), nullptr);

    // Outside rows and columns 0-4 nothing changes (row 0, column 7 is not cell 7).
    const struct
    {
        // With cell = row * 5 + column, (0, 7) would land on 7 and (1, -3) on 2, so row and column
        // have to be checked separately; INT32_MAX as a row would overflow the product if that
        // came first.
        i32x m_iRow, m_iColumn;
    } a_oOutside[] = {{-1, 0}, {0, -1}, {5, 0}, {0, 5}, {0, 7}, {1, -3}, {INT32_MAX, 0}, {0, INT32_MIN}};
    for (const auto &ro : a_oOutside)
        GFSignal_AddDebugTexture()->Fire3(ro.m_iRow, ro.m_iColumn, spReady);
    // Cells 1 * 5 + 2 = 7 and 4 * 5 + 4 = 24 get a drawable texture.
    GFSignal_AddDebugTexture()->Fire3(1, 2, spReady);
    GFSignal_AddDebugTexture()->Fire3(4, 4, spReady);
    GFSignal_AddDebugTexture()->Fire3(0, 0, spNoData);

    ASSERT_NE(kDebug.GetScreenSpaceCamera(), nullptr);
    EXPECT_STREQ(kDebug.GetScreenSpaceCamera()->GetName(), "GFDebug::m_spRTScreenSpaceCamera");
    spRenderer->m_kCalls.clear();
    GFSignal_DrawDebugTextures()->Fire1(nullptr);

    std::vector<const void *> kDrawn;
    for (const RecordingRenderer::Call &rkCall : spRenderer->m_kCalls)
    {
        if (rkCall.m_kName == "RenderShape")
            kDrawn.push_back(rkCall.m_pvObject);
    }
    // Both lists are sorted by address because the test does not fix the drawing order of the
    // quads.
    std::sort(kDrawn.begin(), kDrawn.end());
    std::vector<const void *> kExpected = {kDebug.GetGridQuad(7), kDebug.GetGridQuad(24)};
    std::sort(kExpected.begin(), kExpected.end());
    EXPECT_EQ(kDrawn, kExpected);
    for (i32x iCell = 0; iCell < 25; ++iCell)
        EXPECT_EQ(kDebug.GetGridQuad(iCell)->GetAppCulled(), iCell != 7 && iCell != 24) << iCell;

    // The grid is seen in pixels: the screen-space camera spans the back buffer, rows downwards.
    const NiFrustum &rkFrustum = kDebug.GetScreenSpaceCamera()->GetViewVolume();
    EXPECT_TRUE(rkFrustum.m_bOrtho);
    // The width is 800.5 - 0.5 = 800 and the height 599.5 + 0.5 = 600: one unit per pixel, shifted
    // by half a pixel.
    EXPECT_EQ(rkFrustum.m_fLeft, 0.5f);
    EXPECT_EQ(rkFrustum.m_fRight, 800.5f);
    EXPECT_EQ(rkFrustum.m_fTop, 599.5f);
    EXPECT_EQ(rkFrustum.m_fBottom, -0.5f);

    // Cell (1, 2) of an 800 x 600 screen covers x 320-480 and y 120-240, textured (0, 0)-(1, 1).
    NiTriShape *pkQuad = kDebug.GetGridQuad(7);
    EXPECT_STREQ(pkQuad->GetName(), "ScreenAlignedQuad");
    EXPECT_EQ(pkQuad->GetParent(), kDebug.GetScreenSpaceCamera()->GetSceneRoot());
    ASSERT_NE(pkQuad->GetShader(), nullptr);
    EXPECT_STREQ(pkQuad->GetShader()->GetName(), "HLSL_FullScreenQuad");
    NiGeometryData *pkData = pkQuad->GetModelData();
    ASSERT_EQ(pkData->GetActiveVertexCount(), 4u);
    // The starting values lie far beyond the screen, so the first vertex replaces all four. A
    // fifth of 800 is 160 and of 600 is 120, hence column 2 begins at 320 and row 1 at 120.
    f32x fMinX = 1e9f, fMaxX = -1e9f, fMinY = 1e9f, fMaxY = -1e9f;
    for (ui32x ui = 0; ui < pkData->GetActiveVertexCount(); ++ui)
    {
        NiPoint3 kP = pkData->GetVertices()[ui];
        EXPECT_EQ(kP.z, 0.0f);
        fMinX = std::min(fMinX, kP.x), fMaxX = std::max(fMaxX, kP.x);
        fMinY = std::min(fMinY, kP.y), fMaxY = std::max(fMaxY, kP.y);
        NiPoint2 kUV = pkData->GetTextures()[ui];
        // Exact comparison works because a float holds 320 and 120 exactly; u is 0 on the left
        // edge and v is 0 at the smallest y.
        EXPECT_EQ(kUV.x, kP.x == 320.0f ? 0.0f : 1.0f);
        EXPECT_EQ(kUV.y, kP.y == 120.0f ? 0.0f : 1.0f);
    }
    EXPECT_EQ(fMinX, 320.0f);
    EXPECT_EQ(fMaxX, 480.0f);
    EXPECT_EQ(fMinY, 120.0f);
    EXPECT_EQ(fMaxY, 240.0f);
}
