// The normal race ridden in real time: a one-day race and stage-race stages of the sample world
// from construction through the start countdown to Stopped; the team slices, the start grid,
// the moments of good form, slow motion, the rider supervision and the tactic targets.
#include "ClockRaceSupport.h"
#include "inraceserver/IRS2_Sprint.h"
#include "inraceserver/IRS2_Team.h"
#include <functional>
#include <map>
#include <set>

using namespace IRS_Test;

namespace
{
// A generator that answers what the test sets.
class CFixedIncidents : public IRS2_CIncidentGenerator
{
public:
    i32x m_fn_iTest(IRS2_CAbstractCyclist *) override { return m_iAnswer; }
    void m_fn_vSetRanges(IRS2_CCyclistRace *) override {}
    i32x m_iAnswer = 0;
};

class NormalRace : public CTest
{
protected:
    SRaceDatabase m_oDb;
    CSignalRecorder m_oSignals{m_oDb.get()};
    DBS_CDatabase *Db() const { return m_oDb.get(); }

    static const WG_SStage &Stage(i32x _iRaceKind, i32x _iRelief = 0)
    {
        const WG_SStage *poStage = fn_poFindStage([&](const WG_SStage &s) {
            if (s.m_iType != 1 || (_iRelief && s.m_iRelief != _iRelief))
                return false;
            const bool bOneDay = std::count_if(fn_roWorld().m_oPlan.m_oStages.begin(), fn_roWorld().m_oPlan.m_oStages.end(),
                                               [&](const WG_SStage &o) { return o.m_iRace == s.m_iRace; }) == 1;
            return bOneDay == (_iRaceKind == eAIRuleType_Race_Classic);
        });
        EXPECT_NE(poStage, nullptr);
        return *poStage;
    }
    std::unique_ptr<SRaceDay> Day(const WG_SStage &_roStage, f32x _fLength, f32x _fLeadIn = 100.0f)
    {
        auto poDay = std::make_unique<SRaceDay>(_roStage, false);
        fn_vCutRoute(*poDay, _fLength, _fLeadIn);
        return poDay;
    }
    static IRS2_CNormalRace &Normal(IRS2_CAbstractRace &_roRace) { return dynamic_cast<IRS2_CNormalRace &>(_roRace); }
    // Ticks until the start countdown is over and the first main update is done.
    static void PastTheStart(IRS2_CAbstractRace &_roRace)
    {
        _roRace.m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
        for (i32x i = 0; i < 2000 && Normal(_roRace).m_fn_iGetUpdateCounter() == 0; ++i)
            _roRace.m_fn_iPhysicTick(0.02f);
    }
};
} // namespace

TEST_F(NormalRace, AOneDayRaceRunsThroughItsCountdownToStopped)
{
    const WG_SStage &roStage = Stage(eAIRuleType_Race_Classic);
    fn_aiEnterRace(Db(), roStage.m_iRace, 3, 3);
    auto poDay = Day(roStage, 800.0f);
    CLogCapture oLog;
    CLocalViewer oViewer(IRS2_RACE_FORM_Normal, 9, 7);
    auto poRace = IRS2_fn_poCreateRace(1, poDay->m_oSetup);
    ASSERT_TRUE(oLog.Has("[server] server created!"));
    IRS2_CNormalRace &roRace = Normal(*poRace);
    EXPECT_EQ(poRace->m_fn_eGetRunningMode(), InRaceServer_C_eRunningMode_Waiting);
    EXPECT_EQ(roRace.m_fn_fGetFinishDelay(), IRS2_CNormalRace::s_fn_fGetFinishDelay(eAIRuleType_Race_Classic, poRace->m_fn_iGetProfileKind(), 800.0f));
    IRS2_CAbstractCyclistManager *poManager = poRace->m_fn_poGetCyclistManager();
    const i32x iRiders = poManager->m_fn_iGetNumValidCyclist();
    ASSERT_EQ(iRiders, 9);
    poRace->m_fn_vSetClientRace(&oViewer);

    // The start countdown: 20 s in which nobody moves and everyone's clock restarts.
    poRace->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    const f32x fStart = poManager->m_fn_poGetCyclist(0)->m_fSplinePosition;
    for (i32x i = 0; i < 990; ++i)
        poRace->m_fn_iPhysicTick(0.02f);
    EXPECT_EQ(roRace.m_fn_iGetUpdateCounter(), 0);
    EXPECT_EQ(poManager->m_fn_poGetCyclist(0)->m_fSplinePosition, fStart);
    EXPECT_TRUE(m_oSignals.Calls("TakeFirstCyclistScreenShot").empty());
    for (i32x i = 0; i < 20; ++i)
        poRace->m_fn_iPhysicTick(0.02f);
    EXPECT_EQ(m_oSignals.Calls("TakeFirstCyclistScreenShot").size(), 1u);
    EXPECT_GT(roRace.m_fn_iGetUpdateCounter(), 0);

    // One rider falls back behind the tail: he is taken out of the race.
    IRS2_CAbstractCyclist *poDropped = poManager->m_fn_poGetCyclist(4);
    f32x fStopping = -1.0f;
    const i32x iTicks = fn_iRunToStop(*poRace, 40000, [&](i32x i) {
        if (i < 50)
            poDropped->m_fSplinePosition = 0.0f;
        if (fStopping < 0.0f && poRace->m_fn_eGetRunningMode() == InRaceServer_C_eRunningMode_Stopping)
            fStopping = poRace->m_fn_fGetRaceTime();
    });
    ASSERT_GT(iTicks, 0);
    EXPECT_NEAR(poRace->m_fn_fGetRaceTime() - fStopping, 20.0f, 0.05f) << "Stopped 20 s after the last rider";
    EXPECT_EQ(poRace->m_fn_fGetRacePercentageDone(), 100.0f);

    IRS2_CSprintManager *poSprints = poRace->m_fn_poGetSprintManager();
    for (i32x k = 0; k < poSprints->m_fn_iGetNumSprints(); ++k)
        EXPECT_EQ(poSprints->m_fn_poGetSprintRecord(k)->m_fn_iGetNumCyclistRecorded(), iRiders - 1) << k;
    const IRS2_CSprintRecord *poFinish = poSprints->m_fn_poGetSprintRecord(poSprints->m_fn_iGetNumSprints() - 1);
    EXPECT_EQ(poRace->m_fn_iGetWinningCyclist(), poRace->m_fn_iGetCyclistIndex(poFinish->m_fn_iGetRecordedCyclistId(0)));
    EXPECT_EQ(oViewer.m_oWeather.m_iWinner, poRace->m_fn_iGetWinningCyclist());
    // The dropped rider is reported withdrawn, the others not; everyone's recovery is written.
    const auto vecWithdrawals = m_oSignals.Calls("CyclistWithdrawal");
    ASSERT_EQ(vecWithdrawals.size(), 1u);
    EXPECT_EQ(vecWithdrawals[0].find("CyclistWithdrawal(" + std::to_string(poDropped->m_iIdCyclist) + ","), 0u);
    for (i32x i = 0; i < iRiders; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = poManager->m_fn_poGetActiveCyclist(i);
        EXPECT_EQ(DBS_CAccessor(Db(), 0x1130).iGet(EROW_Key, poCyclist->m_iIdCyclist), poCyclist == poDropped ? 1 : 0);
        EXPECT_EQ(DBS_CAccessor(Db(), 0x115D).fGet(EROW_Key, poCyclist->m_fn_poGetPhysio() ? poCyclist->m_iIdCyclist : 0),
                  poCyclist->m_fn_poGetPhysio()->m_fn_fGetValue(6));
    }
    EXPECT_GT(poRace->m_fn_iGetPacketsSent(), 100);
    for (const CCamera &roCamera : oViewer.m_vecCameras)
        EXPECT_NE(roCamera.m_iReceivedState, -1);
    EXPECT_FALSE(m_oSignals.Calls("SendEvent(14,").empty() && m_oSignals.Calls("SendEvent(8,").empty() &&
                 m_oSignals.Calls("SendEvent(").empty());
    poRace.reset();
}

TEST_F(NormalRace, PacketsAreCodedOnlyForAViewer)
{
    const WG_SStage &roStage = Stage(eAIRuleType_Race_Classic);
    fn_aiEnterRace(Db(), roStage.m_iRace, 2, 3);
    auto poDay = Day(roStage, 800.0f);
    auto poRace = IRS2_fn_poCreateRace(1, poDay->m_oSetup);
    PastTheStart(*poRace);
    const auto fn_iCoded = [&] {
        i32x iCoded = 0;
        for (CInRacePacket *poPacket : poRace->m_a4_poPackets)
            iCoded += poPacket && poPacket->m_oHeader.m_fDeltaTimeFromStartRaceInS > 0.0f;
        return iCoded;
    };
    // Batches fall due without a viewer, but nothing is written.
    const i32x iBatches = poRace->m_fn_iGetPacketsSent();
    EXPECT_GT(iBatches, 50);
    EXPECT_EQ(fn_iCoded(), 0);

    CLocalViewer oViewer(IRS2_RACE_FORM_Normal, 6, 7);
    poRace->m_fn_vSetClientRace(&oViewer);
    for (i32x i = 0; i < 10; ++i)
        poRace->m_fn_iPhysicTick(0.02f);
    EXPECT_GT(poRace->m_fn_iGetPacketsSent(), iBatches);
    EXPECT_EQ(fn_iCoded(), 4);
    for (const CCamera &roCamera : oViewer.m_vecCameras)
        EXPECT_NE(roCamera.m_iReceivedState, -1);
    poRace->m_fn_vSetClientRace(nullptr);
    poRace.reset();
}

TEST_F(NormalRace, StageRaceStagesOfEachProfileFinish)
{
    for (i32x iRelief = 1; iRelief <= 4; ++iRelief)
    {
        const WG_SStage *poStage = fn_poFindStage([&](const WG_SStage &s) {
            return s.m_iType == 1 && s.m_iRelief == iRelief && s.m_iNumber > 1;
        });
        if (!poStage)
            continue;
        fn_aiEnterRace(Db(), poStage->m_iRace, 2, 2);
        auto poDay = Day(*poStage, 500.0f);
        auto poRace = IRS2_fn_poCreateRace(1, poDay->m_oSetup);
        EXPECT_EQ(poRace->m_fn_iGetRuleTypeRace(), eAIRuleType_Race_Tour) << iRelief;
        EXPECT_EQ(Normal(*poRace).m_fn_fGetFinishDelay(),
                  IRS2_CNormalRace::s_fn_fGetFinishDelay(eAIRuleType_Race_Tour, poRace->m_fn_iGetProfileKind(), 500.0f));
        EXPECT_GT(fn_iRunToStop(*poRace, 30000), 0) << iRelief;
        EXPECT_NE(poRace->m_fn_iGetWinningCyclist(), RACEPACKET_NO_CYCLIST) << iRelief;
    }
}

TEST_F(NormalRace, FinishDelays)
{
    struct SCase
    {
        i32x m_iKind, m_iProfile;
        f32x m_fLength, m_fDelay;
    };
    for (const SCase &ro : {SCase{0, 0, 30000.0f, 600.0f}, SCase{0, 1, 5000.0f, 750.0f}, SCase{0, 3, 5000.0f, 900.0f},
                            SCase{1, 0, 14000.0f, 450.0f}, SCase{1, 0, 14001.0f, 600.0f}, SCase{1, 1, 20000.0f, 900.0f},
                            SCase{1, 1, 20001.0f, 1200.0f}, SCase{1, 2, 17000.0f, 900.0f}, SCase{1, 4, 25000.0f, 1500.0f}})
        EXPECT_EQ(IRS2_CNormalRace::s_fn_fGetFinishDelay(ro.m_iKind, ro.m_iProfile, ro.m_fLength), ro.m_fDelay)
            << ro.m_iKind << " " << ro.m_iProfile << " " << ro.m_fLength;
}

namespace
{
std::vector<std::tuple<i32x, i32x, i32x, i32x>> g_vecSlices; // update, family, first, count
void fn_vRecordSlice(IRS2_CNormalRace *_poRace, i32x _iFamily, i32x _iFirst, i32x _iCount)
{
    g_vecSlices.emplace_back(_poRace->m_fn_iGetUpdateCounter(), _iFamily, _iFirst, _iCount);
}
} // namespace

TEST_F(NormalRace, TeamSlicesWalkTheTeamsInWindowsClampedToTheTeamCount)
{
    const WG_SStage &roStage = Stage(eAIRuleType_Race_Classic);
    for (const i32x iTeams : {20, 6})
    {
        fn_aiEnterRace(Db(), roStage.m_iRace, iTeams, 1);
        auto poDay = Day(roStage, 3000.0f);
        auto poRace = IRS2_fn_poCreateRace(1, poDay->m_oSetup);
        const i32x n = poRace->m_fn_poGetTeamManager()->m_fn_iGetNumValidTeam();
        if (n != iTeams)
        {
            ADD_FAILURE() << "the sample world has " << n << " teams for " << iTeams;
            continue;
        }
        // Emptied rule tables: no rule answers, so each leader's tactic is Follow (checked below).
        for (i32x i = 0; i < IRS2_CNormalRace::NUM_CLASSIC_RULE_SETS; ++i)
            Normal(*poRace).m_fn_poGetClassicRules(i)->m_fn_vClear();
        g_vecSlices.clear();
        Normal(*poRace).m_pfnOnSlice = fn_vRecordSlice;
        const i32x iReports = i32x(fn_uiReports());
        PastTheStart(*poRace);
        for (i32x i = 0; i < 21; ++i)
            poRace->m_fn_iPhysicTick(0.02f);
        EXPECT_EQ(i32x(fn_uiReports()), iReports) << "no window outside the teams";
        std::map<i32x, std::vector<std::pair<i32x, i32x>>> mapFamily;
        for (const auto &[iUpdate, iFamily, iFirst, iCount] : g_vecSlices)
            mapFamily[iFamily].push_back({iFirst, iCount});
        // The first update handles every team in each family.
        for (i32x f = 0; f < 5; ++f)
            EXPECT_EQ(mapFamily[f].front(), std::make_pair(0, n)) << f;
        if (n == 20)
        {
            // Orders: 10 to 19, then 0 to 9, alternately.
            for (size_t u = 1; u < mapFamily[4].size(); ++u)
                EXPECT_EQ(mapFamily[4][u], std::make_pair(u % 2 == 1 ? 10 : 0, 10)) << u;
            // Tactics: every team once in 20 updates, from team 1.
            std::vector<i32x> vecTactics;
            for (size_t u = 1; u < mapFamily[0].size() && u <= 20; ++u)
                vecTactics.push_back(mapFamily[0][u].first);
            std::vector<i32x> vecExpected;
            for (i32x t = 1; t <= 20; ++t)
                vecExpected.push_back(t % 20);
            EXPECT_EQ(vecTactics, vecExpected);
        }
        else
        {
            for (i32x f = 0; f < 5; ++f)
                for (const auto &ro : mapFamily[f])
                {
                    EXPECT_LE(ro.second, n) << f;
                }
        }
        // The leaders' tactic without a rule to answer is Follow.
        for (i32x t = 0; t < n; ++t)
        {
            IRS2_CTeam *poTeam = poRace->m_fn_poGetTeamManager()->m_fn_poGetValidTeam(t);
            for (i32x g = 0; g < IRS2_MAX_STRATEGIC_GROUPS; ++g)
                if (poTeam->m_fn_poGetStrategicGroup(g)->m_fn_poGetLeader())
                {
                    EXPECT_EQ(poTeam->m_fn_poGetStrategicGroup(g)->m_eTactic, eAI_Tactic_Follow);
                }
        }
    }
}

TEST_F(NormalRace, ARidersKeptRoadWidthAndPavingAreTheRoutesWhereverHeStands)
{
    // The mover keeps the width and paving where it leaves a rider; his group and the next
    // step's mover read them back. Whatever moved him since, the answers are the route's own.
    const WG_SStage *poPaved = fn_poFindStage([](const WG_SStage &s) { return s.m_bPaved && s.m_iType == 1; });
    ASSERT_NE(poPaved, nullptr);
    fn_aiEnterRace(Db(), poPaved->m_iRace, 4, 3);
    SRaceDay oDay(*poPaved, false);
    auto poRace = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
    const CSpline *poSpline = poRace->m_fn_poGetSpline();
    ASSERT_NE(poSpline, nullptr);
    PastTheStart(*poRace);
    IRS2_CAbstractCyclistManager *poManager = poRace->m_fn_poGetCyclistManager();
    // Everyone a little before the first cobbles.
    f32x fCobbles = poRace->m_fn_fGetRouteStart();
    while (fCobbles < poRace->m_fn_fGetRouteEnd() && !poSpline->fnIsPaved(fCobbles))
        fCobbles += 1.0f;
    ASSERT_LT(fCobbles, poRace->m_fn_fGetRouteEnd());
    for (i32x i = 0; i < poManager->m_fn_iGetNumValidCyclist(); ++i)
        poManager->m_fn_poGetActiveCyclist(i)->m_fSplinePosition = fCobbles - 40.0f + 2.5f * f32x(i);
    const auto fn_vCheck = [&](const char *_szWhen) {
        for (i32x i = 0; i < poManager->m_fn_iGetNumValidCyclist(); ++i)
        {
            const IRS2_CAbstractCyclist *poRider = poManager->m_fn_poGetActiveCyclist(i);
            const f32x fPosition = poRider->m_fSplinePosition;
            EXPECT_EQ(poRider->m_fn_fGetRoadWidthAt(fPosition), poSpline->fnGetRoadWidth(fPosition)) << _szWhen << " " << i;
            EXPECT_EQ(poRider->m_fn_bIsPavedAt(fPosition), poSpline->fnIsPaved(fPosition) != 0) << _szWhen << " " << i;
            EXPECT_EQ(poRider->m_fn_fGetSlopeAt(fPosition), 0.5f * poSpline->fnGetSlope(fPosition)) << _szWhen << " " << i;
        }
    };
    bool bSawPaved = false;
    for (i32x iTick = 0; iTick < 3000; ++iTick)
    {
        poRace->m_fn_iPhysicTick(0.02f);
        if (iTick % 250 == 0)
            fn_vCheck("after a step");
        for (i32x i = 0; i < poManager->m_fn_iGetNumValidCyclist(); ++i)
            bSawPaved = bSawPaved || poSpline->fnIsPaved(poManager->m_fn_poGetActiveCyclist(i)->m_fSplinePosition) != 0;
    }
    // Moved by someone else than the mover (a fall, the tail, a test): nothing kept answers.
    for (i32x i = 0; i < poManager->m_fn_iGetNumValidCyclist(); ++i)
        poManager->m_fn_poGetActiveCyclist(i)->m_fSplinePosition += 37.5f;
    fn_vCheck("moved");
    EXPECT_TRUE(bSawPaved) << "no rider rode a paved section: the case shows nothing";
}

TEST_F(NormalRace, EveryRidersCeilingIsTheOneWorkedOutWithEveryAnswerAsked)
{
    // The ceiling made without calls where it can be is, bit for bit, the one that asks every
    // answer: along the whole route (its sprints, mountain prizes and finish, past 15 km), on
    // climbs and descents, in and out of a défaillance, on a cobbled stage, for the computer's
    // riders, a player's rider and a rider under a handler of the caller's, and after a change
    // of the characteristics; on a hilly stage that ends uphill and on one that does not.
    const WG_SStage *poPaved = fn_poFindStage([](const WG_SStage &s) { return s.m_bPaved && s.m_iType == 1; });
    ASSERT_NE(poPaved, nullptr);
    const WG_SStage *poHilly = fn_poFindStage([](const WG_SStage &s) { return !s.m_bPaved && s.m_iType == 1 && s.m_iRelief > 1; });
    ASSERT_NE(poHilly, nullptr);
    struct SCase
    {
        const WG_SStage *m_poStage;
        // The stage finish's value (under 11 it ends uphill), left as it is when negative.
        f32x m_fFinish;
    };
    for (const SCase &roCase : {SCase{&Stage(eAIRuleType_Race_Classic), -1.0f}, SCase{poPaved, -1.0f}, SCase{poHilly, 5.0f},
                                SCase{poHilly, 20.0f}})
    {
        const WG_SStage *poStage = roCase.m_poStage;
        if (roCase.m_fFinish >= 0.0f)
            DBS_CAccessor(Db(), 0x9518).fSet(EROW_Key, poStage->m_iKey, roCase.m_fFinish);
        fn_aiEnterRace(Db(), poStage->m_iRace, 4, 3);
        SRaceDay oDay(*poStage, false);
        auto poRace = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
        if (roCase.m_fFinish >= 0.0f)
            ASSERT_EQ(Normal(*poRace).m_fn_bIsClimbFinish(), roCase.m_fFinish < 11.0f) << "the stage finish is not the case's";
        PastTheStart(*poRace);
        IRS2_CAbstractCyclistManager *poManager = poRace->m_fn_poGetCyclistManager();
        ASSERT_GE(poManager->m_fn_iGetNumValidCyclist(), 3);
        IRS2_CAbstractCyclist &roPlayer = *poManager->m_fn_poGetActiveCyclist(0);
        roPlayer.m_fn_roGetOrderInterface().m_fn_vSetHandler(&roPlayer.m_fn_roGetOrderInterface().m_fn_roGetIndividualHandler());
        IRS2_CComputerOrderHandler oOwnHandler;
        poManager->m_fn_poGetActiveCyclist(1)->m_fn_roGetOrderInterface().m_fn_vSetHandler(&oOwnHandler);
        IRS2_CSprintManager *poSprints = poRace->m_fn_poGetSprints();
        ASSERT_NE(poSprints, nullptr);
        ASSERT_GT(poSprints->m_fn_iGetNumSprints(), 0);
        // Positions spread over the route and close before each sprint line.
        std::vector<f32x> vecPositions;
        for (f32x f = poRace->m_fn_fGetRouteStart() - 50.0f; f < poRace->m_fn_fGetRouteEnd() + 50.0f; f += 431.0f)
            vecPositions.push_back(f);
        for (i32x k = 0; k < poSprints->m_fn_iGetNumSprints(); ++k)
        {
            const IRS2_CSprint *poSprint = poSprints->m_fn_poGetSprint(k);
            for (f32x f = -2.0f * poSprint->m_fn_fGetLaunchDistance() - 20.0f; f < 10.0f; f += 13.0f)
                vecPositions.push_back(poSprint->m_fn_fGetPosition() + f);
        }
        i32x iCompared = 0;
        for (i32x i = 0; i < std::min(poManager->m_fn_iGetNumValidCyclist(), 4); ++i)
        {
            IRS2_CAbstractCyclist &roRider = *poManager->m_fn_poGetActiveCyclist(i);
            for (i32x iChange = 0; iChange < 2; ++iChange)
            {
                if (iChange == 1)
                    roRider.m_oCarac.m_fSprint += 7.0f;
                for (i32x iNext = -1; iNext <= poSprints->m_fn_iGetNumSprints(); ++iNext)
                    for (const f32x fDefaillance : {0.0f, 4.0f, 40.0f})
                        for (const f32x fSlope : {-0.08f, -0.03f, 0.0f, 0.02f, 0.07f})
                            for (const f32x fPosition : vecPositions)
                            {
                                roRider.m_iNextSprint = iNext;
                                roRider.m_fDefaillanceTimeLeft = fDefaillance;
                                const f32x fCeiling = roRider.m_fn_fComputeMaxPower(fPosition, fSlope);
                                const f32x fAsked = roRider.m_fn_fComputeMaxPowerAsked(fPosition, fSlope);
                                ASSERT_EQ(std::bit_cast<ui32x>(fCeiling), std::bit_cast<ui32x>(fAsked))
                                    << "rider " << i << " at " << fPosition << " on " << fSlope << ", next sprint " << iNext
                                    << ", défaillance " << fDefaillance << ": " << fCeiling << " for " << fAsked;
                                ++iCompared;
                            }
            }
        }
        EXPECT_GT(iCompared, 1000);
        roPlayer.m_fn_roGetOrderInterface().m_fn_vSetHandler(nullptr);
        poManager->m_fn_poGetActiveCyclist(1)->m_fn_roGetOrderInterface().m_fn_vSetHandler(nullptr);
    }
}

TEST_F(NormalRace, AKeptCeilingIsWorkedOutAgainWhenWhatItWasMadeFromChanges)
{
    // A ceiling made where the position does not count answers the steps after it; every
    // change of what it was made from (the slope, a characteristic, a défaillance, the player
    // taking the rider, the sprint line or its launch distance moved, the rider riding into the
    // line's reach or past the first 15 km) gives, bit for bit, the ceiling that asks every
    // answer, and a different one.
    const WG_SStage &roStage = Stage(eAIRuleType_Race_Classic);
    fn_aiEnterRace(Db(), roStage.m_iRace, 2, 2);
    SRaceDay oDay(roStage, false);
    oDay.m_oSetup.m_fFloatSetting = 0.9f;
    auto poRace = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
    PastTheStart(*poRace);
    IRS2_CAbstractRace &roRace = *poRace;
    IRS2_CSprintManager *poSprints = roRace.m_fn_poGetSprints();
    ASSERT_NE(poSprints, nullptr);
    i32x iSprint = -1;
    for (i32x k = 0; k < poSprints->m_fn_iGetNumSprints() && iSprint < 0; ++k)
        if (!poSprints->m_fn_poGetSprint(k)->m_fn_bIsMountainSprint() && poSprints->m_fn_poGetSprint(k)->m_fn_fGetLaunchDistance() > 0.0f)
            iSprint = k;
    ASSERT_GE(iSprint, 0) << "no sprint line with a launch distance";
    // The line 5 km into the route, so that the steps before it are within the first 15 km.
    IRS2_CSprint &roSprint = *poSprints->m_fn_poGetSprint(iSprint);
    const f32x fStart = roRace.m_fn_fGetRouteStart();
    const f32x fLineBefore = roSprint.m_fn_fGetPosition();
    const f32x fLine = fStart + 5000.0f, fL = roSprint.m_fn_fGetLaunchDistance();
    ASSERT_LT(2.0f * fL + 100.0f, 5000.0f);
    IRS2_CAbstractCyclist &roRider = *roRace.m_fn_poGetCyclistManager()->m_fn_poGetActiveCyclist(1);
    const IRS2_CAbstractCyclist::SCarac oCarac = roRider.m_oCarac;
    IRS2_CCyclistInterface &roOrders = roRider.m_fn_roGetOrderInterface();
    struct SCase
    {
        const char *m_szName;
        // Short of the line (true, the sprint next) or short of 15 km with no sprint ahead.
        bool m_bSprintAhead;
        // The distance ridden after the kept ceiling was made, and the change made meanwhile.
        f32x m_fRidden;
        std::function<void()> m_fnChange;
        // The slope where the ceiling was kept, and the one after the change.
        f32x m_fSlope = 0.02f, m_fSlopeAfter = 0.02f;
    };
    const SCase a_oCases[] = {
        {"the slope", true, 0.5f, [] {}, 0.02f, -0.03f},
        {"the descent", true, 0.5f, [&] { roRider.m_oCarac.m_fDescent += 9.0f; }, -0.03f, -0.03f},
        {"the flat", true, 0.5f, [&] { roRider.m_oCarac.m_fFlat -= 9.0f; }},
        {"a défaillance", true, 0.5f, [&] { roRider.m_fDefaillanceTimeLeft = 4.0f; }},
        {"the player's", true, 0.5f, [&] { roOrders.m_fn_vSetHandler(&roOrders.m_fn_roGetIndividualHandler()); }},
        {"the line moved back", true, 0.5f, [&] { roSprint.m_fPosition = roRider.m_fSplinePosition + fL; }},
        {"a longer launch", true, 0.5f, [&] { roSprint.m_fLaunchDistance = 10.0f * fL + 100.0f; }},
        {"into the line's reach", true, 1.5f * fL + 100.0f, [] {}},
        {"past 15 km", false, 2000.0f, [] {}}};
    for (const SCase &roCase : a_oCases)
    {
        const f32x fFrom = roCase.m_bSprintAhead ? fLine - 2.0f * fL - 100.0f : fStart + 14500.0f;
        roRider.m_iNextSprint = roCase.m_bSprintAhead ? iSprint : -1;
        roRider.m_fDefaillanceTimeLeft = 0.0f;
        roSprint.m_fPosition = fLine;
        const auto fn_vExpectAsked = [&](f32x _fPosition, f32x _fSlope, const char *_szWhen) {
            roRider.m_fSplinePosition = _fPosition;
            const f32x fCeiling = roRider.m_fn_fComputeMaxPower(_fPosition, _fSlope);
            EXPECT_EQ(std::bit_cast<ui32x>(fCeiling), std::bit_cast<ui32x>(roRider.m_fn_fComputeMaxPowerAsked(_fPosition, _fSlope)))
                << roCase.m_szName << " " << _szWhen;
            return fCeiling;
        };
        // The first after the last case's changes were undone asks every answer.
        fn_vExpectAsked(fFrom - 0.25f, roCase.m_fSlope, "undone");
        const f32x fKept = fn_vExpectAsked(fFrom, roCase.m_fSlope, "made");
        ASSERT_NE(roRider.m_oKeptCeiling.m_uiFactsGeneration, 0u) << roCase.m_szName << ": no ceiling kept, the case shows nothing";
        EXPECT_EQ(fn_vExpectAsked(fFrom + 0.25f, roCase.m_fSlope, "kept"), fKept) << roCase.m_szName;
        roCase.m_fnChange();
        EXPECT_NE(fn_vExpectAsked(fFrom + roCase.m_fRidden, roCase.m_fSlopeAfter, "changed"), fKept) << roCase.m_szName;
        roRider.m_oCarac = oCarac;
        roSprint.m_fLaunchDistance = fL;
        roOrders.m_fn_vSetHandler(nullptr);
    }
    roSprint.m_fPosition = fLineBefore;
}
