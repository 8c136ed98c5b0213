// The team time trial ridden in real time: a sample stage from construction to Stopped with its
// team splits; team start orders, placement, team groups, the computer's relay planning and the
// team effort curve.
#include "ClockRaceSupport.h"
#include "inraceserver/IRS2_Sprint.h"
#include <set>

using namespace IRS_Test;

namespace
{
// Each test gets its own sample database. m_oSignals takes m_oDb.get() while it is built, and
// members are built in order of declaration, so m_oDb has to stay above it.
class TeamTimeTrialRace : public CTest
{
protected:
    SRaceDatabase m_oDb;
    CSignalRecorder m_oSignals{m_oDb.get()};
    DBS_CDatabase *Db() const { return m_oDb.get(); }

    const WG_SStage &Stage() const
    {
        const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 3; });
        EXPECT_NE(poStage, nullptr);
        return *poStage;
    }
    std::unique_ptr<SRaceDay> Day(f32x _fLength)
    {
        auto poDay = std::make_unique<SRaceDay>(Stage(), false);
        fn_vCutRoute(*poDay, _fLength);
        return poDay;
    }
    // Adds one classification row for the stage's race. Its key is one above the highest key
    // found, or 1 in an empty table: keys 1, 2, 3 give 4. AddRow returns the row through which the
    // other columns are filled. A failed ASSERT_GE leaves this helper only, not the test that
    // called it.
    void AddTeamClassification(i32x _iTeam, i32x _iRank)
    {
        DBS_CAccessor oKey(Db(), 0xC400);
        i32x iKey = 1;
        for (i32x i = 0; i < oKey.GetNumRows(); ++i)
            iKey = std::max(iKey, oKey.iGet(EROW_Index, i) + 1);
        const i32x iRow = oKey.AddRow(EROW_Index, iKey);
        ASSERT_GE(iRow, 0);
        DBS_CAccessor(Db(), 0xC401).iSet(EROW_Index, iRow, Stage().m_iRace);
        DBS_CAccessor(Db(), 0xC402).iSet(EROW_Index, iRow, 0);
        DBS_CAccessor(Db(), 0xC403).iSet(EROW_Index, iRow, _iTeam);
        DBS_CAccessor(Db(), 0xC404).iSet(EROW_Index, iRow, 5);
        DBS_CAccessor(Db(), 0xC405).iSet(EROW_Index, iRow, 1000 * _iRank);
        DBS_CAccessor(Db(), 0xC406).iSet(EROW_Index, iRow, _iRank);
        DBS_CAccessor(Db(), 0xC407).iSet(EROW_Index, iRow, 1);
    }
    // Reads the start order straight after the race is created, without a tick. The vector is
    // returned by value because the race is destroyed on return.
    std::vector<i32x> Order(f32x _fLength = 1000.0f)
    {
        auto poDay = Day(_fLength);
        auto poRace = IRS2_fn_poCreateRace(3, poDay->m_oSetup);
        auto *poTeamRace = dynamic_cast<IRS2_CTeamTimeTrialRace *>(poRace.get());
        EXPECT_NE(poTeamRace, nullptr);
        return poTeamRace ? poTeamRace->m_fn_roGetStartOrder() : std::vector<i32x>{};
    }
};
} // namespace

TEST_F(TeamTimeTrialRace, RidesFromWaitingToStoppedWithTeamSplits)
{
    fn_aiEnterRace(Db(), Stage().m_iRace, 2, 5);
    auto poDay = Day(1000.0f);
    // The capture has to exist before the race, since the line checked below is logged during
    // creation.
    CLogCapture oLog;
    CLocalViewer oViewer(IRS2_RACE_FORM_TeamTimeTrial, 10, 7);
    auto poRace = IRS2_fn_poCreateRace(3, poDay->m_oSetup);
    ASSERT_TRUE(oLog.Has("[server] team TT server created!"));
    IRS2_CAbstractCyclistManager *poManager = poRace->m_fn_poGetCyclistManager();
    const i32x iRiders = poManager->m_fn_iGetNumValidCyclist();
    ASSERT_EQ(iRiders, 10);
    // Each team in single file behind the line, 2.5 m apart.
    const f32x fStart = poRace->m_fn_fGetRouteStart();
    // Only the first team is checked: its five riders stand 2.5, 5, 7.5, 10 and 12.5 m behind the
    // route start.
    for (i32x k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(poManager->m_fn_poGetCyclist(k)->m_fSplinePosition, fStart - 2.5f - 2.5f * f32x(k)) << k;
    EXPECT_EQ(poManager->m_fn_poGetCyclist(0)->m_fn_iGetIntProperty(ePropertyType_TeamTTRelayer), 1);
    poRace->m_fn_vSetClientRace(&oViewer);

    i32x iMostGroups = 0;
    // The group count is sampled during the run, because reading it after the stop would show only
    // the final state. A result above 0 is the number of ticks needed, within the limit of 40000.
    const i32x iTicks = fn_iRunToStop(*poRace, 40000, [&](i32x) { iMostGroups = std::max(iMostGroups, poManager->m_fn_iGetNumGroups()); });
    ASSERT_GT(iTicks, 0);
    EXPECT_GE(iMostGroups, 2);
    IRS2_CSprintManager *poSprints = poRace->m_fn_poGetSprintManager();
    const i32x iSprints = poSprints->m_fn_iGetNumSprints();
    for (i32x k = 0; k < iSprints; ++k)
        EXPECT_EQ(poSprints->m_fn_poGetSprintRecord(k)->m_fn_iGetNumCyclistRecorded(), iRiders) << k;
    // One team split row per team and split, closed by its fifth rider.
    DBS_CAccessor oTeam(Db(), 0x0801), oSplit(Db(), 0x0802), oTime(Db(), 0x0803), oCount(Db(), 0x0804);
    ASSERT_EQ(oTeam.GetNumRows(), 2 * iSprints);
    std::set<std::pair<i32x, i32x>> setSeen;
    for (i32x i = 0; i < oTeam.GetNumRows(); ++i)
    {
        // insert gives false for a pair already seen. With exactly 2 x iSprints rows this rules
        // out a split written twice for one team.
        EXPECT_TRUE(setSeen.insert({oTeam.iGet(EROW_Index, i), oSplit.iGet(EROW_Index, i)}).second);
        // For a team of five the stored count is 6, one above its number of riders.
        EXPECT_EQ(oCount.iGet(EROW_Index, i), 6) << i;
        EXPECT_GT(oTime.fGet(EROW_Index, i), 0.0f) << i;
    }
    EXPECT_EQ(DBS_CAccessor(Db(), 0x09FF).GetNumRows(), 0);
    EXPECT_TRUE(m_oSignals.Calls("CyclistWithdrawal").empty());
    for (i32x i = 0; i < iRiders; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = poManager->m_fn_poGetActiveCyclist(i);
        // Looked up by rider id, not by row number, and compared exactly: the database has to hold
        // the very value the rider's physio reports at the end.
        EXPECT_EQ(DBS_CAccessor(Db(), 0x115D).fGet(EROW_Key, poCyclist->m_iIdCyclist),
                  poCyclist->m_fn_poGetPhysio()->m_fn_fGetValue(6));
    }
    // The comma closes the number, so that an event such as 120 is not counted as 12.
    EXPECT_EQ(m_oSignals.Calls("SendEvent(12,").size(), 2u);
    // The race is complete, yet no single rider is named as winner.
    EXPECT_EQ(poRace->m_fn_iGetWinningCyclist(), RACEPACKET_NO_CYCLIST);
    EXPECT_EQ(poRace->m_fn_fGetRacePercentageDone(), 100.0f);
    for (i32x i = 0; i < iRiders; ++i)
        EXPECT_GT(oViewer.m_vecCyclists[size_t(i)].m_iSets, 0);
    for (const CCamera &roCamera : oViewer.m_vecCameras)
        EXPECT_EQ(roCamera.m_iReceivedState, 1);
    // The second team started 10 s after the first on this short route.
    auto &roTeamRace = dynamic_cast<IRS2_CTeamTimeTrialRace &>(*poRace);
    // The start order holds team indices. Five riders were entered per team, so team t begins at
    // rider 5 x t: team 1 at rider 5.
    const i32x iFirst = roTeamRace.m_fn_roGetStartOrder()[0], iSecond = roTeamRace.m_fn_roGetStartOrder()[1];
    EXPECT_NEAR(poManager->m_fn_poGetCyclist(5 * iSecond)->m_fStartTime - poManager->m_fn_poGetCyclist(5 * iFirst)->m_fStartTime,
                10.0f, 0.03f);
    // The race goes first, while the viewer still lives, so that its detaching can be observed.
    poRace.reset();
    EXPECT_TRUE(oViewer.m_bDetached);
}

TEST_F(TeamTimeTrialRace, StartOrderFromTheTeamClassificationThenTheTeamsItMisses)
{
    fn_aiEnterRace(Db(), Stage().m_iRace, 20, 1);
    const std::vector<i32x> vecTeams = fn_aiRowsWhere(Db(), 0x2D0B, Stage().m_iRace);
    if (vecTeams.size() < 20u)
        GTEST_SKIP() << "the sample world has fewer than 20 teams";
    std::vector<i32x> vecInOrder(20);
    for (i32x t = 0; t < 20; ++t)
        vecInOrder[size_t(t)] = t;
    EXPECT_EQ(Order(), vecInOrder) << "no classification";

    // Teams 2 to 19 ranked 1 to 18, with a team that does not ride and a repeated entry between.
    i32x iRank = 1;
    for (i32x t = 2; t < 20; ++t)
    {
        // Team 2 gets rank 1 and team 10 rank 9; the two extra entries take ranks 10 and 11, so
        // team 11 goes on at 12 and team 19 ends at 20.
        AddTeamClassification(vecTeams[size_t(t)], iRank++);
        if (t == 10)
        {
            AddTeamClassification(40, iRank++);
            AddTeamClassification(vecTeams[5], iRank++);
        }
    }
    std::vector<i32x> vecExpected;
    // The worst ranked starts first. Team 5 keeps the place of its first entry, rank 4, between 6
    // and 4; its repeated entry at rank 11 would have put it between 11 and 10. The unranked teams
    // 0 and 1 follow the best ranked one.
    for (i32x t = 19; t >= 2; --t)
        vecExpected.push_back(t);
    vecExpected.push_back(0);
    vecExpected.push_back(1);
    EXPECT_EQ(Order(), vecExpected);
}

TEST_F(TeamTimeTrialRace, TeamEffortRelayTurnsAndEffortCurve)
{
    // 72.5 is halfway between the 50 and the 95 reached at 1.0. The second argument 7 lies halfway
    // between the 5 that gives 50 and the 9 that gives 95, so it stays at 72.5.
    EXPECT_FLOAT_EQ(IRS2_CTeamTimeTrialRace::s_fn_fGetTeamEffort(9, 7, 0.8f), 72.5f);
    EXPECT_FLOAT_EQ(IRS2_CTeamTimeTrialRace::s_fn_fGetTeamEffort(9, 9, 0.0f), 72.5f) << "every team starts at 72.5";
    EXPECT_FLOAT_EQ(IRS2_CTeamTimeTrialRace::s_fn_fGetTeamEffort(9, 9, 1.0f), 95.0f);
    EXPECT_FLOAT_EQ(IRS2_CTeamTimeTrialRace::s_fn_fGetTeamEffort(9, 5, 1.0f), 50.0f);
    EXPECT_FLOAT_EQ(IRS2_CTeamTimeTrialRace::s_fn_fGetTeamEffort(5, 5, 1.0f), 50.0f);
    struct SWind
    {
        f32x m_fWind, m_fLong, m_fShort;
    };
    // The durations stop changing beyond 6 and -6, and no wind gives the middle: 10.5 between 6
    // and 15, 7 between 4 and 10. The long turn is 1.5 times the short one in each case.
    for (const SWind &ro : {SWind{6.0f, 15.0f, 10.0f}, SWind{9.0f, 15.0f, 10.0f}, SWind{-6.0f, 6.0f, 4.0f},
                            SWind{-8.0f, 6.0f, 4.0f}, SWind{0.0f, 10.5f, 7.0f}})
    {
        f32x fLong = 0.0f, fShort = 0.0f;
        IRS2_CTeamTimeTrialRace::s_fn_vGetRelayDurations(ro.m_fWind, fLong, fShort);
        EXPECT_FLOAT_EQ(fLong, ro.m_fLong) << ro.m_fWind;
        EXPECT_FLOAT_EQ(fShort, ro.m_fShort) << ro.m_fWind;
    }
    IRS2_CTeamTimeTrialCyclist oRider;
    // Two straight lines meet at 30: below it 10 per unit, so 15 gives -300 + 150 = -150; above it
    // 100 over 70 units, so 65 gives 50. Sliders outside 0 to 100 are held at the ends.
    const std::pair<f32x, f32x> a_oCurve[] = {{15.0f, -150.0f}, {65.0f, 50.0f}, {0.0f, -300.0f}, {30.0f, 0.0f},
                                              {100.0f, 100.0f}, {120.0f, 100.0f}, {-5.0f, -300.0f}};
    for (const auto &ro : a_oCurve)
        EXPECT_FLOAT_EQ(oRider.m_fn_fGetPowerFromSlider(ro.first), ro.second) << ro.first;
}

TEST_F(TeamTimeTrialRace, ARiderMoreThan30MetresBehindHisTeamMateStartsANewGroup)
{
    fn_aiEnterRace(Db(), Stage().m_iRace, 2, 3);
    auto poDay = Day(3000.0f);
    auto poRace = IRS2_fn_poCreateRace(3, poDay->m_oSetup);
    IRS2_CAbstractCyclistManager *poManager = poRace->m_fn_poGetCyclistManager();
    // Team A at 1000, 970 and 939 m; team B at 990 and 985, and its third rider waiting.
    const f32x a6_fPosition[6] = {1000.0f, 970.0f, 939.0f, 990.0f, 985.0f, 100.0f};
    for (i32x i = 0; i < 6; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = poManager->m_fn_poGetCyclist(i);
        poCyclist->m_fSplinePosition = a6_fPosition[i];
        poCyclist->m_eRole = i == 5 ? eAI_Role_RaceNotStarted : eAI_Role_TeamTimeTrial;
        poCyclist->m_eAction = i == 5 ? eAI_Action_RaceNotStarted : eAI_Action_RelayFollow;
    }
    // The positions were written by hand, so the riders are sorted again before the groups are
    // built.
    poManager->m_fn_vSortCyclists(eSortCriterium_Position, 0);
    poManager->m_fn_vBuildGroups(0.02f);
    auto fn_poGroup = [&](i32x _i) { return poManager->m_fn_poGetCyclist(_i)->m_poGroup; };
    // Team A's first two, team A's third, and team B's pair. Team B rides between team A's riders
    // on the road without joining or splitting their groups.
    EXPECT_EQ(poManager->m_fn_iGetNumGroups(), 3);
    // The waiting rider is counted here although he has no group.
    EXPECT_EQ(poManager->m_fn_iGetNumRacingCyclists(), 6);
    EXPECT_EQ(fn_poGroup(0), fn_poGroup(1)) << "30 m keeps the rider with his team";
    EXPECT_NE(fn_poGroup(1), fn_poGroup(2)) << "31 m starts a group";
    EXPECT_EQ(fn_poGroup(3), fn_poGroup(4));
    EXPECT_NE(fn_poGroup(0), fn_poGroup(3));
    EXPECT_EQ(fn_poGroup(5), nullptr);
    // The two teams' lines overlap: the lower team index rides the upper lane.
    EXPECT_FLOAT_EQ(fn_poGroup(0)->m_a2_fLateralBand[0], 0.5f);
    // The two bands meet at 0.5: it is the lower bound of team A's and the upper bound of team
    // B's.
    EXPECT_FLOAT_EQ(fn_poGroup(3)->m_a2_fLateralBand[1], 0.5f);
}
