// The client race's frame on sample stages: the eighteen steps of the update, nodes only for
// riders in view, markers, the podium freeze, the waiting camera target, the race camera's
// orbit, zoom and look-at, the selection bit field, the newspaper screenshot and the cobbles.
#include "IRC_RaceModels.h"
#include "IRC_RiderFixture.h"
#include "IRC_ShapeSupport.h"
#include "IRC_TestSupport.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include "engine/main/NiInit.h"
#include "inraceclient/IRC2_Vehicule.h"
#include "inraceclient/RainController.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/Spline.h"
#include <cmath>
#include <set>
#include <gtest/gtest.h>

using namespace IRC_Test;

namespace
{
// Drives the client race frame by frame and compares what a frame leaves behind: positions, nodes,
// camera, marker pools, buffers and database cells. The fixture points the game's static function
// hooks at lambdas that use the globals below, so a test clears the trace, runs a frame and reads
// the trace back. Some tests keep a live server and tick it before the client's frame; others
// place riders by hand and often run a frame of zero length, so that nothing moves while the
// result is inspected. The two RaceCamera tests need no race and drive a bare camera through input
// signals or direct calls. In race tests the client must go before the server, hooks and engine it
// uses.
constexpr f32x C_fPi = 3.14159265f;

// Shared through globals because the hooks are plain function pointers: a lambda with captures,
// such as the fixture's this, could not be assigned to them.
NiCameraPtr g_spMain;
NiCameraPtr g_spShot;
std::vector<i32x> g_vecTrace;
NiCamera *g_poJournalCamera = nullptr;
std::string g_oJournalFile;
// Value the fake screenshot hook returns; a test sets it to 0 to play a failed capture.
i32x g_iJournalResult = 1;

NiCamera *fn_poMakeCamera()
{
    NiCamera *poCamera = new NiCamera;
    poCamera->SetViewVolume(NiFrustum(-1.0f, 1.0f, 0.75f, -0.75f, 1.0f, 1000.0f));
    poCamera->Update(0.0f);
    return poCamera;
}

// Builds the expected trace 1, 2, ... up to the last step. Comparing it with the recorded trace
// checks the order of the steps as well as their number.
std::vector<i32x> fn_vecSteps(i32x _iLast)
{
    std::vector<i32x> vecSteps;
    for (i32x i = 1; i <= _iLast; ++i)
        vecSteps.push_back(i);
    return vecSteps;
}

// Answers "KeyState" for the keys a test holds, and "GetGameManagerDB".
class CInput
{
public:
    // Binds both slots to this object and connects them, so that code firing the two signals gets
    // its answers from here. The slots hold this object's address, so it has to stay in place
    // while connected.
    explicit CInput(DBS_CDatabase *_poDatabase) : m_poDatabase(_poDatabase)
    {
        m_oSlotKeyState.Bind1(this, &CInput::KeyState, "KeyState");
        RegSignal_KeyState()->Connect(&m_oSlotKeyState, true);
        m_oSlotDatabase.Bind0(this, &CInput::GameManagerDB, "GetGameManagerDB");
        RegSignal_GetGameManagerDB()->Connect(&m_oSlotDatabase, true);
    }
    // Key and mouse button codes currently down. A test replaces the whole set between events.
    std::set<i32x> m_setHeld;
    // Read again at each query, so a test can swap the database, or take it away with null, while
    // the race is alive.
    DBS_CDatabase *m_poDatabase;

private:
    i32x KeyState(i32x _iKey) { return m_setHeld.count(_iKey) ? 1 : 0; }
    DBS_CDatabase *GameManagerDB() { return m_poDatabase; }
    RegSlot(KeyState) m_oSlotKeyState;
    RegSlot(GetGameManagerDB) m_oSlotDatabase;
};

class RaceFrame : public IRC_Test::CTest
{
protected:
    // The engine is started before the cameras are created, and the globals are reset because they
    // keep their values from one test to the next.
    void SetUp() override
    {
        IRC_Test::CTest::SetUp();
        NiInit();
        g_spMain = fn_poMakeCamera();
        g_spShot = fn_poMakeCamera();
        g_vecTrace.clear();
        g_iJournalResult = 1;
        g_poJournalCamera = nullptr;
        IRC2_CAbstractRace::s_pfnGetMainCamera = [](CGameWorld *) -> NiCamera * { return g_spMain; };
        IRC2_CAbstractRace::s_pfnFrameTrace = [](i32x _iStep) { g_vecTrace.push_back(_iStep); };
        IRC2_CAbstractRace::s_pfnTakeJournalScreenShot = [](NiCamera *_poCamera, const char *_szFile) {
            g_poJournalCamera = _poCamera;
            g_oJournalFile = _szFile;
            return g_iJournalResult;
        };
        // Viewport 1 is given a camera of its own, which lets the screenshot test tell the two
        // cameras apart.
        IRC2_CWorld::s_pfnGetCamera = [](i32x _iViewport) -> NiCamera * { return _iViewport == 1 ? g_spShot : g_spMain; };
        m_oClient.m_mapOptions[16] = 1.0f; // vehicles
    }
    // Undoes SetUp in an order that matters: the client goes first, while hooks and engine still
    // work, and the cameras are released before NiShutdown, since their smart pointers would
    // otherwise free engine objects after the engine is gone.
    void TearDown() override
    {
        m_poClient.reset();
        IRC2_CAbstractRace::s_pfnGetMainCamera = nullptr;
        IRC2_CAbstractRace::s_pfnFrameTrace = nullptr;
        IRC2_CAbstractRace::s_pfnTakeJournalScreenShot = nullptr;
        IRC2_CWorld::s_pfnGetCamera = nullptr;
        g_spMain = g_spShot = nullptr;
        NiShutdown();
        IRC_Test::CTest::TearDown();
    }
    // Enters the teams, builds the stage day and creates a client with no server attached, so
    // riders stay where a test puts them unless the client's own frame moves them. The day is kept
    // in a member because the client is built on it.
    IRC2_CAbstractRace &Race(i32x _iTeams, i32x _iPerTeam, f32x _fLength = 1000.0f)
    {
        const WG_SStage &roStage = fn_roStageOfType(1);
        fn_aiEnterRace(Db(), roStage.m_iRace, _iTeams, _iPerTeam);
        m_poDay = Day(roStage, _fLength);
        // The server numbers the riders of the race, as the game's does before the view.
        IRS2_fn_poCreateRace(1, m_poDay->m_oSetup).reset();
        m_poClient = Client(*m_poDay, 1, nullptr);
        return *m_poClient;
    }
    // Puts a rider where it is shown at once (position, line, speed).
    static void Place(IRC2_CCyclist *_poCyclist, f32x _fPosition, f32x _fSpeed = 0.0f)
    {
        _poCyclist->m_fReceivedPosition = _fPosition;
        _poCyclist->m_fReceivedSpeed = _fSpeed;
        _poCyclist->m_fReceivedLine = 0.5f;
        _poCyclist->m_fn_vSnapToTarget();
    }
    // Works out independently whether a rider should have a node, from the world position and
    // rotation the last frame left. It must therefore be called after the frame. Actions 19 and 20
    // rule a rider out wherever it stands.
    static bool Visible(IRC2_CCyclist *_poCyclist)
    {
        const f32x *a9 = _poCyclist->m_a9_fWorldRotation;
        const NiMatrix3 oRotation(a9[0], a9[1], a9[2], a9[3], a9[4], a9[5], a9[6], a9[7], a9[8]);
        const NiPoint3 oPosition(_poCyclist->m_a3_fWorldPosition[0], _poCyclist->m_a3_fWorldPosition[1], _poCyclist->m_a3_fWorldPosition[2]);
        return _poCyclist->m_iAction != 19 && _poCyclist->m_iAction != 20 &&
               IRC2_CWorld::s_fn_bIsCyclistVisible(g_spMain, oRotation, oPosition, 0.0f, 1.5f, 1.0f, 1.5f);
    }
    // Counts children that are present and not culled. Slots can be empty, hence the null test.
    // Hidden clones are left out here, while GetChildCount, used beside it in the marker test,
    // includes them.
    static i32x Shown(NiNode *_poKind)
    {
        i32x iShown = 0;
        for (ui32x ui = 0; ui < _poKind->GetSlotCount(); ++ui)
            if (_poKind->GetAt(ui) && !_poKind->GetAt(ui)->GetAppCulled())
                ++iShown;
        return iShown;
    }

    // Initialised when the fixture is constructed, before SetUp runs. Being declared first among
    // these members, it is also destroyed after the day and the client.
    CInput m_oInput{Db()};
    std::unique_ptr<SRaceDay> m_poDay;
    std::unique_ptr<IRC2_CAbstractRace> m_poClient;
};
} // namespace

// Runs a real server and its client side by side for 150 frames of 0.02 s, which is 3 s of racing,
// and checks the node rule for every rider in every frame.
TEST_F(RaceFrame, FramesOfALocalRaceRunTheirStepsAndShowOnlyTheRidersInView)
{
    const WG_SStage &roStage = fn_roStageOfType(1);
    fn_aiEnterRace(Db(), roStage.m_iRace, 4, 4);
    m_poDay = Day(roStage);
    auto poServer = IRS2_fn_poCreateRace(1, m_poDay->m_oSetup);
    m_poClient = Client(*m_poDay, 1, poServer.get());
    IRC2_CAbstractRace &roRace = *m_poClient;
    poServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    // A narrow view, so that the bunch is partly outside it.
    g_spMain->SetViewVolume(NiFrustum(-0.05f, 0.05f, 0.04f, -0.04f, 1.0f, 1000.0f));
    // Taken before the loop so that the comparison afterwards proves the frames raised no new
    // report, whatever was counted earlier.
    const ui32x uiReports = fn_uiReports();
    i32x iShownFrames = 0, iHiddenFrames = 0;
    for (i32x iFrame = 0; iFrame < 150; ++iFrame)
    {
        // The server advances first, so the client's frame can pick up what this tick sent.
        poServer->m_fn_iPhysicTick(0.02f);
        g_vecTrace.clear();
        // Fired as a signal instead of calling the method, which also proves that the race is
        // connected to the tick.
        RegFire1(PreRenderTick, 0.02f);
        ASSERT_EQ(g_vecTrace, fn_vecSteps(18)) << iFrame;
        for (i32x i = 0; i < roRace.m_fn_iGetNumCyclists(); ++i)
        {
            IRC2_CCyclist *poCyclist = roRace.m_fn_poGetCyclist(i);
            // Works both ways: a visible rider must have a node and one out of view must have
            // none.
            ASSERT_EQ(poCyclist->m_poNode != nullptr, Visible(poCyclist)) << "frame " << iFrame << " rider " << i;
            if (poCyclist->m_poNode)
            {
                ++iShownFrames;
                EXPECT_FALSE(poCyclist->m_poNode->GetAppCulled());
            }
            else
                ++iHiddenFrames;
        }
    }
    EXPECT_EQ(fn_uiReports(), uiReports);
    // Both counts must be positive, or the node rule would have been tested in one direction only.
    EXPECT_GT(iShownFrames, 0);
    EXPECT_GT(iHiddenFrames, 0);
    // Requires all three low bits to be set; any higher bits are ignored.
    EXPECT_EQ(roRace.m_fn_uiGetReceivedPackets() & 7u, 7u);
    EXPECT_GT(roRace.m_fn_fGetClientClock(), 0.0f);
    // Ordering ran: the first in road order leads.
    IRC2_CCyclist *poFirst = roRace.m_fn_roGetCyclistManager().m_poFirstInRoadOrder;
    ASSERT_NE(poFirst, nullptr);
    for (i32x i = 0; i < roRace.m_fn_iGetNumCyclists(); ++i)
        EXPECT_LE(roRace.m_fn_poGetCyclist(i)->m_fPosition, poFirst->m_fPosition);
    // The wind sock stands 2 m above the followed rider's place on the road.
    IRC2_CCyclist *poActive = roRace.m_oCamera.m_poTarget;
    ASSERT_NE(poActive, nullptr);
    NiPoint3 oPoint;
    NiMatrix3 oRotation;
    // Recomputes the road point from the rider's position and line after the last frame; the half
    // metre tolerance below applies per axis.
    IRC2_CWorld::s_fn_vGetSplineTransform(1.0f, oPoint, oRotation, poActive->m_fPosition, poActive->m_fLine, 0.0f, 0.0f);
    const NiPoint3 oSock = roRace.m_fn_roGetWorld().m_fn_spGetWindSock()->GetTranslate();
    EXPECT_NEAR(oSock.x, oPoint.x, 0.5f);
    EXPECT_NEAR(oSock.y, oPoint.y, 0.5f);
    EXPECT_NEAR(oSock.z, oPoint.z + 2.0f, 0.5f);
    // The vehicles follow the server's track.
    ASSERT_GT(roRace.m_fn_iGetNumVehicles(), 0);
    for (i32x j = 0; j < roRace.m_fn_iGetNumVehicles(); ++j)
    {
        IRC2_CVehicule *poVehicle = roRace.m_fn_roGetWorld().m_fn_poGetVehicle(j);
        EXPECT_NEAR(poVehicle->m_fPosition, poVehicle->m_fReceivedPosition, 20.0f) << j;
    }
    // The camera sits behind its target's place, looking at it.
    EXPECT_EQ(roRace.m_oCamera.m_iMode, 0);
    EXPECT_NEAR((g_spMain->GetWorldTranslate() - roRace.m_oCamera.m_oEye).SqrLength(), 0.0f, 1e-4f);
    // The client was given a raw pointer to the local server, which dies at the end of this body,
    // before TearDown would release the client.
    m_poClient.reset();
}

TEST_F(RaceFrame, RainIsDrivenByTheRaceIntensity)
{
    const WG_SStage &roStage = fn_roStageOfType(1);
    fn_aiEnterRace(Db(), roStage.m_iRace, 1, 2);
    m_poDay = Day(roStage);
    IRS2_fn_poCreateRace(1, m_poDay->m_oSetup).reset();
    // Written before the client is built, so the value is already in the stage's row when the
    // client starts.
    DBS_CAccessor(Db(), 0x951E).iSet(EROW_Key, m_poDay->m_oSetup.m_iStageId, 3);
    m_poClient = Client(*m_poDay, 1, nullptr);
    RainController *poRain = m_poClient->m_fn_roGetWorld().m_fn_poGetRainController();
    ASSERT_NE(poRain, nullptr);
    m_poClient->m_fn_vSetTimeFactor(1.0f);
    m_poClient->m_fn_vSetRainIntensity(0.0f);
    m_poClient->m_fn_iPreRenderTick(0.02f);
    // The dry count is taken after a full frame at intensity 0 and serves as the baseline, so the
    // test does not depend on any exact number of drops.
    const i32x iDry = poRain->m_fn_iGetNumDrops();
    m_poClient->m_fn_vSetRainIntensity(1.0f);
    m_poClient->m_fn_iPreRenderTick(0.02f);
    EXPECT_GT(poRain->m_fn_iGetNumDrops(), iDry);
}

// Runs the same half second frame with the podium shown and then without it, at time factor 2. The
// podium row comes first, so the second row also proves that the race resumes afterwards.
TEST_F(RaceFrame, WithThePodiumShownNoRiderMovesAndTheClockRunsUnscaled)
{
    IRC2_CAbstractRace &roRace = Race(2, 2);
    for (i32x i = 0; i < roRace.m_fn_iGetNumCyclists(); ++i)
        Place(roRace.m_fn_poGetCyclist(i), 100.0f + 5.0f * f32x(i), 10.0f);
    roRace.m_fn_vSetTimeFactor(2.0f);
    // With a 0.5 s frame at factor 2 the client clock gains 0.5 * 2 = 1.0 normally but 0.5 under
    // the podium, where the trace also stops after 4 steps instead of 18.
    const struct
    {
        i32x m_bPodium;
        f32x m_fClockGain;
        size_t m_uiSteps;
        bool m_bMoved;
    } a_oCases[] = {{1, 0.5f, 4, false}, {0, 1.0f, 18, true}};
    for (const auto &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_bPodium);
        roRace.m_fn_vSetPodiumShown(roCase.m_bPodium);
        std::vector<f32x> vecBefore;
        for (i32x i = 0; i < roRace.m_fn_iGetNumCyclists(); ++i)
            vecBefore.push_back(roRace.m_fn_poGetCyclist(i)->m_fPosition);
        const f32x fClock = roRace.m_fn_fGetClientClock(), fRaceTime = roRace.m_fn_fGetRaceTime();
        g_vecTrace.clear();
        roRace.m_fn_iPreRenderTick(0.5f);
        EXPECT_EQ(g_vecTrace.size(), roCase.m_uiSteps);
        EXPECT_FLOAT_EQ(roRace.m_fn_fGetClientClock() - fClock, roCase.m_fClockGain);
        // Race time gains the plain frame length in both rows, so the time factor does not touch
        // it.
        EXPECT_FLOAT_EQ(roRace.m_fn_fGetRaceTime() - fRaceTime, 0.5f);
        // Positions are compared exactly: under the podium not even a tiny drift is accepted, and
        // otherwise one moving rider is enough.
        bool bMoved = false;
        for (i32x i = 0; i < roRace.m_fn_iGetNumCyclists(); ++i)
            bMoved |= roRace.m_fn_poGetCyclist(i)->m_fPosition != vecBefore[size_t(i)];
        EXPECT_EQ(bMoved, roCase.m_bMoved);
        if (roCase.m_bPodium)
        {
            EXPECT_TRUE(roRace.m_fn_roGetWorld().m_fn_spGetWindSock()->GetAppCulled());
        }
    }
}

// Actions 19 and 20 mark a rider as waiting. The search walks forward in road order from a waiting
// target to the first rider who is not waiting, and ends at the leader whatever the leader is
// doing.
TEST_F(RaceFrame, AWaitingTargetGivesWayToTheNearestRiderAheadButTheLeaderStays)
{
    IRC2_CAbstractRace &roRace = Race(1, 3);
    ASSERT_GE(roRace.m_fn_iGetNumCyclists(), 3);
    // The race may hold more riders than the three under test; these are parked at 10 m, well
    // behind the last of them at 100 m, so they cannot be chosen as someone ahead.
    for (i32x i = 3; i < roRace.m_fn_iGetNumCyclists(); ++i)
        Place(roRace.m_fn_poGetCyclist(i), 10.0f);
    IRC2_CCyclist *a3_poRider[3] = {roRace.m_fn_poGetCyclist(0), roRace.m_fn_poGetCyclist(1), roRace.m_fn_poGetCyclist(2)};
    // Rider 0 leads, then 1, then 2.
    for (i32x i = 0; i < 3; ++i)
        Place(a3_poRider[i], 300.0f - 100.0f * f32x(i));
    // The search relies on road order, which has to be rebuilt after riders were moved by hand.
    roRace.m_fn_vSortCyclists();
    // Row by row: rider 2 waits and gives way to 1; rider 1 waits too, so 0 is taken; everybody
    // waits and the leader is still taken; a waiting leader keeps the camera; a target that is not
    // waiting is kept; action 12 on a rider behind changes nothing.
    const struct
    {
        i32x m_a3_iAction[3];
        i32x m_iTarget;
        i32x m_iExpected;
    } a_oCases[] = {
        {{0, 0, 19}, 2, 1}, {{0, 20, 19}, 2, 0}, {{19, 19, 20}, 2, 0}, {{19, 0, 0}, 0, 0}, {{0, 0, 0}, 2, 2}, {{0, 19, 12}, 1, 0},
    };
    for (const auto &roCase : a_oCases)
    {
        for (i32x i = 0; i < 3; ++i)
            a3_poRider[i]->m_iAction = roCase.m_a3_iAction[i];
        roRace.m_oCamera.m_poTarget = a3_poRider[roCase.m_iTarget];
        // A frame of zero length keeps the riders at 300, 200 and 100 m, so one placement serves
        // all the rows.
        roRace.m_fn_iPreRenderTick(0.0f);
        EXPECT_EQ(roRace.m_oCamera.m_poTarget, a3_poRider[roCase.m_iExpected]) << "target " << roCase.m_iTarget;
    }
}

TEST_F(RaceFrame, TheCameraFollowsARiderAtHalfAMetreAsAtOneMetre)
{
    IRC2_CAbstractRace &roRace = Race(1, 1);
    IRC2_CCyclist *poRider = roRace.m_fn_poGetCyclist(0);
    // Places the rider, updates the camera alone without a race frame, and returns the eye it
    // computed.
    auto fn_oEye = [&](f32x _fPosition) {
        Place(poRider, _fPosition);
        roRace.m_oCamera.m_fn_vUpdate(0.0f);
        return roRace.m_oCamera.m_oEye;
    };
    const NiPoint3 oAtHalf = fn_oEye(0.5f), oAtOne = fn_oEye(1.0f), oAtFive = fn_oEye(5.0f);
    // Exact equality, because a target short of 1 m is treated as standing at 1 m. The 5 m case
    // then shows that the eye does follow beyond that point.
    EXPECT_EQ(oAtHalf, oAtOne);
    EXPECT_GT((oAtFive - oAtOne).SqrLength(), 1.0f);
    // The eye is the distance away from a point 1 m above the road, at the pitch's height.
    const NiPoint3 oOffset = roRace.m_oCamera.m_oEye - roRace.m_oCamera.m_oTarget;
    // The horizontal distance stays at the full 10 and is not shortened by the pitch, which adds a
    // height of 10 * sin(0.9424778), about 8.09. The length is therefore about 12.86, not 10. The
    // camera still holds the values of the last call, at 5 m.
    EXPECT_NEAR(std::sqrt(oOffset.SqrLength()), std::sqrt(100.0f + 100.0f * std::pow(std::sin(0.9424778f), 2.0f)), 0.05f);
    EXPECT_EQ(roRace.m_oCamera.m_iMode, 0);
}

// Key code 18 is Alt and code 1 the left mouse button. Orbiting needs both held, zooming needs
// Alt. The camera is reached through its signals, so it has to be connected first.
TEST(RaceCamera, OrbitAndZoomNeedAltAndStayInTheirRanges)
{
    CInput oInput(nullptr);
    IRC2_CCamera oCamera;
    oCamera.m_fn_vConnect();
    // One unit of mouse travel is 0.01 rad: 10 units lower the heading by 0.1 and raise the pitch
    // by 0.1. Travel of 1000 would mean 10 rad, so the pitch stops at a quarter turn, and at 0 in
    // the other direction.
    const struct
    {
        std::set<i32x> m_setHeld;
        f32x m_fDx, m_fDy;
        f32x m_fHeading, m_fPitch;
    } a_oCases[] = {
        {{}, 10, 10, 1.5707964f, 0.9424778f},
        {{18}, 10, 10, 1.5707964f, 0.9424778f},
        {{1}, 10, 10, 1.5707964f, 0.9424778f},
        {{1, 18}, 10, 10, 1.5707964f - 0.1f, 0.9424778f + 0.1f},
        {{1, 18}, 0, 1000, 1.5707964f, C_fPi / 2.0f},
        {{1, 18}, 0, -1000, 1.5707964f, 0.0f},
    };
    for (const auto &roCase : a_oCases)
    {
        oInput.m_setHeld = roCase.m_setHeld;
        // The handler adds to the current angles, so both are put back before each event to keep
        // the rows independent.
        oCamera.m_fHeading = 1.5707964f;
        oCamera.m_fPitch = 0.9424778f;
        RegFire2(RelMouseMove, roCase.m_fDx, roCase.m_fDy);
        EXPECT_NEAR(oCamera.m_fHeading, roCase.m_fHeading, 1e-5f) << roCase.m_setHeld.size();
        EXPECT_NEAR(oCamera.m_fPitch, roCase.m_fPitch, 1e-5f) << roCase.m_setHeld.size();
    }
    // A wheel value of 240 brings the camera 1 closer. From 10, a roll of 4800 gives 10 - 20 =
    // -10, which is held at 2, and -9600 gives 10 + 40 = 50, held at 25. With look-at on, the same
    // rolls are not limited and yield -10 and 50.
    const struct
    {
        std::set<i32x> m_setHeld;
        i32x m_bLookAt;
        f32x m_fWheel;
        f32x m_fDistance;
    } a_oZoom[] = {
        {{}, 0, 240, 10.0f},  {{1}, 0, 240, 10.0f},  {{18}, 0, 240, 9.0f},  {{18}, 0, 4800, 2.0f},
        {{18}, 0, -9600, 25.0f}, {{18}, 1, 4800, -10.0f}, {{18}, 1, -9600, 50.0f},
    };
    for (const auto &roCase : a_oZoom)
    {
        oInput.m_setHeld = roCase.m_setHeld;
        oCamera.m_fDistance = 10.0f;
        oCamera.m_bLookAt = roCase.m_bLookAt;
        RegFire1(MouseRoll, roCase.m_fWheel);
        EXPECT_NEAR(oCamera.m_fDistance, roCase.m_fDistance, 1e-3f) << roCase.m_fWheel << " " << roCase.m_bLookAt;
    }
    // The keys are set so that this movement would orbit a connected camera. The last orbit row
    // had no sideways travel, so the heading is still at its starting value.
    oCamera.m_fn_vDisconnect();
    oInput.m_setHeld = {1, 18};
    RegFire2(RelMouseMove, 10.0f, 10.0f);
    EXPECT_NEAR(oCamera.m_fHeading, 1.5707964f, 1e-6f);
}

// Distance is the horizontal length h from target to eye, heading is the angle of that horizontal
// part, and pitch is the arcsine of dz / h. The update then rebuilds the eye from those three
// values, so it need not return to the eye that was passed in.
TEST(RaceCamera, LookAtTakesDistanceHeadingAndPitchFromTheEye)
{
    // The ratio is held to the range -1 to 1 before the arcsine: an eye at (1, 0, 5) has ratio 5
    // and gets a pitch of a quarter turn. When h is under 0.0001, heading and pitch are both 0,
    // which avoids dividing by almost nothing. The eye (-2, 0, 1) has h = 2 and pitch asin(0.5).
    const struct
    {
        NiPoint3 m_oEye;
        f32x m_fDistance, m_fHeading, m_fPitch;
    } a_oCases[] = {
        {{3, 4, 0}, 5.0f, std::atan2(4.0f, 3.0f), 0.0f},
        {{1, 0, 1}, 1.0f, 0.0f, C_fPi / 2.0f},   // dz / h = 1
        {{0, 1, -1}, 1.0f, C_fPi / 2.0f, -C_fPi / 2.0f}, // dz / h = -1
        {{1, 0, 5}, 1.0f, 0.0f, C_fPi / 2.0f},   // above 1
        {{0, 0, 7}, 0.0f, 0.0f, 0.0f},             // straight above: h = 0
        {{0.00005f, 0, 3}, 0.00005f, 0.0f, 0.0f},   // h below 0.0001
        {{-2, 0, 1}, 2.0f, C_fPi, std::asin(0.5f)},
    };
    NiCameraPtr spCamera = fn_poMakeCamera();
    for (const auto &roCase : a_oCases)
    {
        // A fresh camera per row, so no angle or mode carries over; the engine camera it drives is
        // shared.
        IRC2_CCamera oCamera;
        oCamera.m_poCamera = spCamera;
        oCamera.m_fn_vSetLookAt(NiPoint3(0, 0, 0), roCase.m_oEye);
        EXPECT_EQ(oCamera.m_bLookAt, 1);
        EXPECT_NEAR(oCamera.m_fDistance, roCase.m_fDistance, 1e-5f);
        EXPECT_NEAR(oCamera.m_fHeading, roCase.m_fHeading, 1e-5f);
        EXPECT_NEAR(oCamera.m_fPitch, roCase.m_fPitch, 1e-5f);
        oCamera.m_fn_vUpdate(0.1f);
        EXPECT_EQ(oCamera.m_iMode, 1);
        // The height is distance * sin(pitch), so the eye given as (1, 0, 5) ends up at height 1.
        const NiPoint3 oExpected(oCamera.m_fDistance * std::cos(oCamera.m_fHeading), oCamera.m_fDistance * std::sin(oCamera.m_fHeading),
                                 oCamera.m_fDistance * std::sin(oCamera.m_fPitch));
        EXPECT_NEAR((spCamera->GetWorldTranslate() - oExpected).SqrLength(), 0.0f, 1e-8f);
        // Turned to the target: the view direction points at the origin.
        if (oExpected.SqrLength() > 1e-6f)
        {
            NiPoint3 oToTarget = NiPoint3(0, 0, 0) - oExpected;
            oToTarget.Unitize();
            EXPECT_NEAR((spCamera->GetWorldDirection() - oToTarget).SqrLength(), 0.0f, 1e-6f);
        }
    }
}

// The followed rider belongs to another team than the user's, so the three marker kinds can be
// counted apart: kind 0 for the followed rider, kind 1 for user riders not selected, kind 2 for
// the selected ones.
TEST_F(RaceFrame, MarkersShowTheSelectionAndTheirPoolGrowsOnlyWhenShort)
{
    IRC2_CAbstractRace &roRace = Race(3, 3);
    ASSERT_EQ(roRace.m_fn_roGetTeams().size(), 3u);
    IRC2_CTeam *poUser = roRace.m_fn_roGetTeams()[0];
    IRC2_CCyclist *poActive = roRace.m_fn_roGetTeams()[2]->m_fn_poGetCyclist(0);
    // Everyone a little behind the followed rider, in the camera's view.
    for (i32x i = 0; i < roRace.m_fn_iGetNumCyclists(); ++i)
        Place(roRace.m_fn_poGetCyclist(i), 110.0f + f32x(i));
    Place(poActive, 121.0f);
    roRace.m_oCamera.m_poTarget = poActive;
    roRace.m_fn_vSetTimeFactor(1.0f);
    IRC2_CWorld &roWorld = roRace.m_fn_roGetWorld();
    // Gives each kind one child to begin with, which is the pool size of 1 that the first frame
    // starts from.
    for (i32x k = 0; k < 3; ++k)
        roWorld.m_fn_poGetMarker(k)->AttachChild(new NiNode);
    roRace.m_fn_vSetUserTeam(poUser);
    roRace.m_fn_vSetSelectionBitField(3); // two of the three user riders
    // With bits 3, user riders 0 and 1 are selected and rider 2 is not, so kind 2 needs a second
    // node. With bits 1 the need turns round: kind 1 grows to 2, while kind 2 shows one and keeps
    // its spare. Pools do not shrink, even when everything is hidden.
    const struct
    {
        i32x m_iBits;
        i32x m_bSwitch;
        i32x m_a3_iShown[3];
        ui32x m_a3_uiPool[3];
    } a_oFrames[] = {
        {3, 0, {1, 1, 2}, {1, 1, 2}}, // one clone of the selected marker
        {3, 0, {1, 1, 2}, {1, 1, 2}}, // the next frame reuses it
        {1, 0, {1, 2, 1}, {1, 2, 2}},
        {1, 1, {0, 0, 0}, {1, 2, 2}}, // the markers switch hides them all
    };
    for (const auto &roFrame : a_oFrames)
    {
        roRace.m_fn_vSetSelectionBitField(roFrame.m_iBits);
        // Releasing key 222 toggles the switch, so it is fired only where the wanted state
        // differs; firing it on every row would flip it back.
        if (roWorld.m_bMarkersSwitch != roFrame.m_bSwitch)
            RegFire1(KeyUp, 222);
        roRace.m_fn_iPreRenderTick(0.0f);
        for (i32x i = 0; i < roRace.m_fn_iGetNumCyclists(); ++i)
            ASSERT_NE(roRace.m_fn_poGetCyclist(i)->m_poNode, nullptr) << i;
        for (i32x k = 0; k < 3; ++k)
        {
            EXPECT_EQ(Shown(roWorld.m_fn_poGetMarker(k)), roFrame.m_a3_iShown[k]) << "kind " << k << " bits " << roFrame.m_iBits;
            EXPECT_EQ(roWorld.m_fn_poGetMarker(k)->GetChildCount(), roFrame.m_a3_uiPool[k]) << "kind " << k;
        }
    }
    // With the markers switched off the highlight is cleared as well. After the key is released
    // again it returns as 1 for the followed rider, 4 for a selected user rider and 2 for an
    // unselected one.
    EXPECT_EQ(poActive->m_iHighlight, 0);
    RegFire1(KeyUp, 222);
    roRace.m_fn_iPreRenderTick(0.0f);
    EXPECT_EQ(poActive->m_iHighlight, 1);
    EXPECT_EQ(poUser->m_fn_poGetCyclist(0)->m_iHighlight, 4);
    EXPECT_EQ(poUser->m_fn_poGetCyclist(1)->m_iHighlight, 2);
    // Tab toggles the names switch, which hides the wind sock.
    RegFire1(KeyUp, 9);
    roRace.m_fn_iPreRenderTick(0.0f);
    EXPECT_EQ(roWorld.m_bNamesSwitch, 1);
    EXPECT_TRUE(roWorld.m_fn_spGetWindSock()->GetAppCulled());
}

// Bit i stands for the user's rider with index i in the team. Writing the field selects riders,
// and reading it back rebuilds the number from the selection, so bits without a rider are lost on
// the way.
TEST_F(RaceFrame, TheSelectionBitFieldCountsNineRidersAndSkipsRidersOutsideTheTeam)
{
    IRC2_CAbstractRace &roRace = Race(2, 3);
    IRC2_CTeam *poUser = roRace.m_fn_roGetTeams()[0];
    roRace.m_fn_vSetSelectionBitField(5);
    EXPECT_TRUE(roRace.m_fn_roGetSelection().empty()); // no user team
    roRace.m_fn_vSetUserTeam(poUser);
    // The team has three riders: 5 selects 0 and 2 and reads back unchanged, -1 sets all the bits
    // but reads back as 7, and bit 8 is within the nine yet finds no rider. Bits 9 and 12 lie
    // beyond the nine, leaving just the 2.
    const struct
    {
        i32x m_iBits;
        i32x m_iRead;
    } a_oCases[] = {{5, 5}, {(1 << 9) | (1 << 12) | 2, 2}, {-1, 7}, {0, 0}, {1 << 8, 0}};
    for (const auto &roCase : a_oCases)
    {
        roRace.m_fn_vSetSelectionBitField(roCase.m_iBits);
        EXPECT_EQ(roRace.m_fn_iGetSelectionBitField(), roCase.m_iRead) << roCase.m_iBits;
    }
    // A rider whose index in team is -1 adds no bit.
    roRace.m_fn_vSetSelectionBitField(5);
    IRC2_CCyclist *poStray = roRace.m_fn_roGetTeams()[1]->m_fn_poGetCyclist(0);
    poStray->m_iIndexInTeam = -1;
    // Selected twice on purpose: the selection holds riders 0 and 2 plus this one, so the second
    // call added nothing. The index of -1 must not be used as a shift when the field is read.
    roRace.m_fn_vSelect(poStray);
    roRace.m_fn_vSelect(poStray);
    EXPECT_EQ(roRace.m_fn_roGetSelection().size(), 3u);
    EXPECT_EQ(roRace.m_fn_iGetSelectionBitField(), 5);
}

// The signal only records a request; the next frame takes the picture and stores the hook's result
// in one of two cells, chosen by the file name.
TEST_F(RaceFrame, TheScreenshotMarksTheStartOrTheOtherColumn)
{
    IRC2_CAbstractRace &roRace = Race(1, 2);
    // The game manager's database: the game row with both screenshot cells.
    DBS_CDatabaseData oGame(nullptr);
    oGame.AllocateTables(1);
    oGame.SetNumOriginalTables(0x40);
    // The accessor codes used below combine the table id and the column id: 0x36 with 0x18 gives
    // 0x3618, and with 0x17 gives 0x3617.
    DBS_CTableData *poRows = oGame.DefineTable(0, "GAM_game", 0x36, {{"IDgame", EDATATYPE_Int, 0},
                                                                     {"gene_i_screenshot_other", EDATATYPE_Int, 0x17},
                                                                     {"gene_i_screenshot", EDATATYPE_Int, 0x18}});
    poRows->AddRow(EROW_Index, 1);
    DBS_CDatabase *poGame = &oGame;
    m_oInput.m_poDatabase = poGame;
    Place(roRace.m_fn_poGetCyclist(0), 200.0f);
    Place(roRace.m_fn_poGetCyclist(1), 150.0f);
    roRace.m_fn_vSortCyclists();
    // A name containing "start" anywhere selects the first cell, so "restart.bmp" counts too;
    // other names go to the second. The stored value is the hook's result, 1 or 0.
    const struct
    {
        const char *m_szFile;
        i32x m_iResult;
        i32x m_iStart, m_iOther;
    } a_oCases[] = {{"start_0042.bmp", 1, 1, 9}, {"journal.bmp", 1, 9, 1}, {"restart.bmp", 0, 0, 9}, {"finish.bmp", 0, 9, 0}};
    for (const auto &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szFile);
        // Both cells begin at 9, a value the hook does not return here, so an untouched cell can
        // be told from one that received 0.
        DBS_CAccessor(poGame, 0x3618).iSet(EROW_Index, 0, 9);
        DBS_CAccessor(poGame, 0x3617).iSet(EROW_Index, 0, 9);
        g_iJournalResult = roCase.m_iResult;
        RegFire4(TakeFirstCyclistScreenShot, 3.0f, 4.0f, 5.0f, roCase.m_szFile);
        EXPECT_TRUE(roRace.m_fn_bIsScreenShotPending());
        roRace.m_fn_iPreRenderTick(0.0f);
        EXPECT_FALSE(roRace.m_fn_bIsScreenShotPending());
        // The picture comes from viewport 1's camera, so the main view is not the one handed over.
        EXPECT_EQ(g_poJournalCamera, g_spShot.GetRaw());
        EXPECT_EQ(g_oJournalFile, roCase.m_szFile);
        EXPECT_EQ(DBS_CAccessor(poGame, 0x3618).iGet(EROW_Index, 0), roCase.m_iStart);
        EXPECT_EQ(DBS_CAccessor(poGame, 0x3617).iGet(EROW_Index, 0), roCase.m_iOther);
    }
    // The camera stands at the road's middle under the leader, moved by (a, b, c).
    CSpline *poSpline = m_poDay->m_oRoute.get();
    // Rebuilds the expected eye at the leader's 200 m: the midpoint of the two road edges, then 3
    // along the averaged and normalised edge direction, 4 along the horizontal vector derived from
    // it, and 5 straight up.
    NiPoint3 oRight, oLeft, oRightTangent, oLeftTangent;
    poSpline->fnGetPositions(200.0f, &oRight, &oLeft);
    poSpline->fnGetDirections(200.0f, &oRightTangent, &oLeftTangent);
    NiPoint3 oD = (oRightTangent + oLeftTangent) * 0.5f;
    oD.Unitize();
    NiPoint3 oS(oD.y, oD.x, 0.0f);
    oS.Unitize();
    const NiPoint3 oEye = (oRight + oLeft) * 0.5f + oD * 3.0f + oS * 4.0f + NiPoint3(0, 0, 5.0f);
    EXPECT_NEAR((g_spShot->GetWorldTranslate() - oEye).SqrLength(), 0.0f, 1e-3f);
    // Without the game manager's database: the assertion, and nothing written.
    m_oInput.m_poDatabase = nullptr;
    DBS_CAccessor(poGame, 0x3618).iSet(EROW_Index, 0, 9);
    const ui32x uiReports = fn_uiReports();
    RegFire4(TakeFirstCyclistScreenShot, 3.0f, 4.0f, 5.0f, "start.bmp");
    roRace.m_fn_iPreRenderTick(0.0f);
    EXPECT_EQ(fn_uiReports(), uiReports + 1);
    EXPECT_EQ(DBS_CAccessor(poGame, 0x3618).iGet(EROW_Index, 0), 9);
}

// Shaking needs both cobbles under the rider and enough speed, and draws on the seeded random
// generator, so equal seeds must give equal heights.
TEST_F(RaceFrame, TheCobbleShakeIsSeededAndOnlyOnPavedRoad)
{
    const WG_SStage &roStage = fn_roStageOfType(1);
    fn_aiEnterRace(Db(), roStage.m_iRace, 2, 3);
    m_poDay = Day(roStage);
    StageData *poStage = m_poDay->m_oRoute.m_spStage;
    // The cobbled section covers the first 400 m. It is set on the stage before the spline is
    // built from it.
    poStage->m_vecPavementSection = {{0.0f, 400.0f}};
    poStage->fnSetPavementSection3D({{0.0f, 400.0f}});
    m_poDay->m_oRoute.m_poSpline = std::make_unique<CSpline>(poStage, 0);
    // Replacing the spline destroyed the old one, so the setup has to be pointed at the new one
    // before server and client use it.
    m_poDay->m_oSetup.m_poSpline = m_poDay->m_oRoute.get();
    IRS2_fn_poCreateRace(1, m_poDay->m_oSetup).reset();
    m_poClient = Client(*m_poDay, 1, nullptr);
    IRC2_CAbstractRace &roRace = *m_poClient;
    roRace.m_fn_vSetTimeFactor(1.0f);
    const i32x n = roRace.m_fn_iGetNumCyclists();
    // Heights above the road of a frame from these positions and this seed.
    auto fn_vecHeights = [&](ui32x _uiSeed, f32x _fFirst, f32x _fSpeed) {
        for (i32x i = 0; i < n; ++i)
            Place(roRace.m_fn_poGetCyclist(i), _fFirst + 2.0f * f32x(i), _fSpeed);
        Plat_fn_vSrand(_uiSeed);
        roRace.m_fn_iPreRenderTick(0.0f);
        std::vector<f32x> vecHeights;
        for (i32x i = 0; i < n; ++i)
        {
            IRC2_CCyclist *poCyclist = roRace.m_fn_poGetCyclist(i);
            NiPoint3 oRoad;
            NiMatrix3 oRotation;
            IRC2_CWorld::s_fn_vGetSplineTransform(1.0f, oRoad, oRotation, poCyclist->m_fPosition, poCyclist->m_fLine, 0.0f, 0.0f);
            // Subtracting the road's height at the rider's own position removes the slope, leaving
            // the fixed 0.11 plus any shake.
            vecHeights.push_back(poCyclist->m_a3_fWorldPosition[2] - oRoad.z);
        }
        return vecHeights;
    };
    const std::vector<f32x> vecA = fn_vecHeights(42, 100.0f, 12.0f), vecB = fn_vecHeights(42, 100.0f, 12.0f);
    EXPECT_EQ(vecA, vecB);
    EXPECT_NE(fn_vecHeights(43, 100.0f, 12.0f), vecA);
    // The range alone would also hold for riders resting at 0.11, so at least one has to be
    // clearly above it. The shake adds up to about 0.03.
    bool bShaken = false;
    for (f32x fHeight : vecA)
    {
        EXPECT_GE(fHeight, 0.11f - 1e-4f);
        EXPECT_LT(fHeight, 0.14f + 1e-4f);
        bShaken |= fHeight > 0.1105f;
    }
    EXPECT_TRUE(bShaken);
    for (f32x fHeight : fn_vecHeights(42, 100.0f, 2.0f)) // too slow to shake
        EXPECT_NEAR(fHeight, 0.11f, 1e-4f);
    for (f32x fHeight : fn_vecHeights(42, 600.0f, 12.0f)) // past the cobbles
        EXPECT_NEAR(fHeight, 0.11f, 1e-4f);
}

// Covers the empty race: steps that look for a leader, a camera target or a selected rider find
// none and must get through without a report.
TEST_F(RaceFrame, ARaceWithoutRidersRunsItsFrames)
{
    auto poDay = Day(fn_roStageOfType(1));
    // Clears both columns in all rows after the day is made and before the client reads the
    // database; the assertion below confirms that no rider is left.
    DBS_CAccessor(Db(), 0x112F).iSetAllRows(-1);
    DBS_CAccessor(Db(), 0x2D3C).iSetAllRows(-1);
    m_poClient = Client(*poDay, 1, nullptr);
    ASSERT_EQ(m_poClient->m_fn_iGetNumCyclists(), 0);
    m_poClient->m_fn_vSetTimeFactor(1.0f);
    const ui32x uiReports = fn_uiReports();
    for (i32x i = 0; i < 5; ++i)
    {
        g_vecTrace.clear();
        m_poClient->m_fn_iPreRenderTick(0.02f);
        EXPECT_EQ(g_vecTrace, fn_vecSteps(18));
    }
    // There is no leader to place the camera under, yet the request and the frame that handles it
    // must pass without a report.
    RegFire4(TakeFirstCyclistScreenShot, 1.0f, 1.0f, 1.0f, "start.bmp");
    m_poClient->m_fn_iPreRenderTick(0.02f);
    EXPECT_EQ(m_poClient->m_fn_iPickCyclist(10, 10), -1);
    // 511 has the nine low bits set, so every position is tried although no user team exists.
    m_poClient->m_fn_vSetSelectionBitField(511);
    EXPECT_EQ(fn_uiReports(), uiReports);
    // The client is built on the local day, so it is released first.
    m_poClient.reset();
    poDay.reset();
}

// Shadows and wheels are drawn as copies in shared buffers, so the copy counts after a frame must
// match the riders who have a node in that frame.
TEST_F(RaceFrame, ShownRidersPutTheirShadowsAndWheelsIntoTheBatchedBuffers)
{
    // The race's models in a folder of their own, read from there.
    const std::string oDir = fn_oTestDir("frame");
    SRiderOptions oOptions;
    oOptions.m_vecSequences.clear();
    // The sequences cover codes 0 to 63, so a rider does not end up with a code the written models
    // lack.
    for (i32x iCode = 0; iCode < 64; ++iCode) // every code a rider may ride
        oOptions.m_vecSequences.push_back({iCode, 1.0f});
    fn_vWriteRaceModels(oDir, oOptions);

    const WG_SStage &roStage = fn_roStageOfType(1);
    fn_aiEnterRace(Db(), roStage.m_iRace, 3, 3);
    m_poDay = Day(roStage);
    auto poServer = IRS2_fn_poCreateRace(1, m_poDay->m_oSetup);
    const std::filesystem::path oSaved = std::filesystem::current_path();
    // The models are looked up relative to the working directory, which is switched just for
    // building the client and put back at once, so later file access in the process is unaffected.
    std::filesystem::current_path(oDir);
    m_poClient = Client(*m_poDay, 1, poServer.get());
    std::filesystem::current_path(oSaved);
    IRC2_CAbstractRace &roRace = *m_poClient;
    IRC2_CWorld &roWorld = roRace.m_fn_roGetWorld();
    ASSERT_NE(roWorld.m_poShadowBuffer, nullptr);
    ASSERT_FALSE(roWorld.m_mapWheelBuffers.empty());
    poServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    g_spMain->SetViewVolume(NiFrustum(-0.3f, 0.3f, 0.225f, -0.225f, 1.0f, 1000.0f));
    i32x iMostShown = 0;
    for (i32x iFrame = 0; iFrame < 60; ++iFrame)
    {
        poServer->m_fn_iPhysicTick(0.02f);
        roRace.m_fn_iPreRenderTick(0.02f);
        // One shadow per shown rider, and two wheels for those in detail class 0 or 1. With five
        // shown and three of them in these classes, the buffers must hold 5 shadows and 6 wheels.
        i32x iShown = 0, iWheeled = 0;
        for (i32x i = 0; i < roRace.m_fn_iGetNumCyclists(); ++i)
        {
            IRC2_CCyclist *poCyclist = roRace.m_fn_poGetCyclist(i);
            if (!poCyclist->m_poNode)
                continue;
            ++iShown;
            iWheeled += poCyclist->m_iDetailClass == 0 || poCyclist->m_iDetailClass == 1 ? 1 : 0;
            // The node stands where the rider is.
            EXPECT_NEAR(poCyclist->m_poNode->GetTranslate().x, poCyclist->m_a3_fWorldPosition[0], 1e-4f);
        }
        // Wheels are spread over several buffers, so the copies are added up before comparing.
        i32x iWheels = 0;
        for (const auto &roBuffer : roWorld.m_mapWheelBuffers)
            iWheels += roBuffer.second->m_fn_iGetNumCopies();
        ASSERT_EQ(roWorld.m_poShadowBuffer->m_fn_iGetNumCopies(), iShown) << iFrame;
        ASSERT_EQ(iWheels, 2 * iWheeled) << iFrame;
        iMostShown = std::max(iMostShown, iShown);
    }
    // Keeps the test from passing on frames where nobody was shown and all counts were zero.
    EXPECT_GT(iMostShown, 0);
    m_poClient.reset();
}
