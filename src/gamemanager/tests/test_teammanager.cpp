// Team manager: the firing table and its exception for a top win, the manager market up to 30
// September, the applications the players' screens write, promotion and relegation, next
// season's money, transport charges and the top rider.
#include "basic/Assert.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/Process_TeamManager.h"
#include "gamemanager/tests/Career_Fixture.h"
#include <cmath>

using TM = GM2_CGameProcess_TeamManager;

TEST(TeamManager, FiringThresholdByBudgetClassAndRank)
{
    // The thresholds are percentages, with the infinities as their certain ends: fAll fires
    // whatever the chance, fNone never does.
    const f32x fAll = INFINITY, fNone = -INFINITY;
    struct SCase
    {
        // The further a team ranks below what its budget class allows, the higher the threshold.
        // Class 1 has 2 at rank 2, 35 at rank 5, 70 at rank 10 and certainty from 11, while class
        // 6 starts at rank 11 and is still at 70 at rank 40.
        i32x m_iBudget, m_iRank;
        f32x m_fThreshold;
    } const aCases[] = {{1, 1, fNone}, {1, 0, fNone},   {1, 2, 2.0f},   {1, 3, 10.0f}, {1, 5, 35.0f},  {1, 10, 70.0f}, {1, 11, fAll},
                        {2, 3, fNone}, {2, 4, 2.0f},    {2, 12, 50.0f}, {2, 15, fAll}, {3, 8, fNone},  {3, 9, 2.0f},   {3, 19, fAll},
                        {4, 2, fNone}, {4, 12, 70.0f},  {4, 13, fAll},  {5, 5, fNone}, {5, 18, 70.0f}, {5, 19, fAll},  {6, 10, fNone},
                        {6, 11, 2.0f}, {6, 19, 35.0f},  {6, 40, 70.0f}};
    for (const SCase &c : aCases)
        EXPECT_EQ(TM::s_fn_fFiringThreshold(c.m_iBudget, c.m_iRank), c.m_fThreshold) << c.m_iBudget << " " << c.m_iRank;
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // An unknown budget class is reported and fires nobody, even at rank 30.
    EXPECT_EQ(TM::s_fn_fFiringThreshold(7, 30), fNone);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);

    struct SChance
    {
        // The days sit on both sides of the changes: 15 August still has 2 and 16 August has 10,
        // 15 September has 25 and the 16th has 50. On 30 September it is 100, so the search
        // succeeds without luck.
        i32x m_iDay, m_iMonth;
        f32x m_fChance;
    } const aChances[] = {{1, 8, 2.0f}, {15, 8, 2.0f}, {16, 8, 10.0f}, {15, 9, 25.0f}, {16, 9, 50.0f}, {29, 9, 50.0f}, {30, 9, 100.0f}};
    for (const SChance &c : aChances)
        EXPECT_EQ(TM::s_fn_fManagerChance(c.m_iDay, c.m_iMonth), c.m_fChance) << c.m_iDay << "/" << c.m_iMonth;
    // A higher budget gives a lower class number. The limit itself belongs to the poorer class:
    // 550000 is class 2, and one more is class 1.
    EXPECT_EQ(TM::s_fn_iBudgetClass(550000.0f), 2);
    EXPECT_EQ(TM::s_fn_iBudgetClass(550001.0f), 1);
    EXPECT_EQ(TM::s_fn_iBudgetClass(0.0f), 6);
}

TEST(TeamManager, AClassOneTeamRankedEleventhFiresItsManagerUnlessItWonATopRace)
{
    TestCareer_CWorld oWorld;
    // Race 5, of class 21, is a race whose win protects the manager; race 6, of class 19, is not.
    oWorld.Row(0x85, 5).i(0x03, 21);
    oWorld.Row(0x85, 6).i(0x03, 19);
    TM oProcess;
    const i32x iFirstAugust = TestGM_fn_iDate(1, 8, 2005);
    oWorld.SetI(0x2D22, 2, 11);
    oWorld.SetI(0x2D22, 3, 1);
    // The date of the search varies from one decision to the next, so the bounds are tested over
    // 30 rounds. The same rounds show that rank 1 is never fired.
    for (i32x n = 0; n < 30; n++)
    {
        // Both dates are cleared in each round, otherwise a date left by the round before could
        // satisfy the checks.
        oWorld.SetI(0x2D8E, 2, 0);
        oWorld.SetI(0x2D8E, 3, 0);
        oProcess.m_fn_vFiringDecision(2, iFirstAugust);
        oProcess.m_fn_vFiringDecision(3, iFirstAugust);
        const i32x iSearch = oWorld.I(0x2D8E, 2);
        EXPECT_GE(iSearch, TestGM_fn_iDate(3, 8, 2005));
        EXPECT_LE(iSearch, TestGM_fn_iDate(30, 9, 2005));
        // A computer team gets a date for its search, from 3 August to 30 September, while its
        // looking flag stays 0.
        EXPECT_EQ(oWorld.I(0x2D75, 2), 0);
        EXPECT_EQ(oWorld.I(0x2D8E, 3), 0) << "the first never fires";
    }
    // Wins that do not count: another year, a second place, a race of class 19.
    oWorld.Row(0x21, 1).i(0x02, 2).i(0x03, 5).i(0x08, 2004).i(0x09, 1);
    oWorld.Row(0x21, 2).i(0x02, 2).i(0x03, 5).i(0x08, 2005).i(0x09, 2);
    oWorld.Row(0x21, 3).i(0x02, 2).i(0x03, 6).i(0x08, 2005).i(0x09, 1);
    oWorld.SetI(0x2D8E, 2, 0);
    oProcess.m_fn_vFiringDecision(2, iFirstAugust);
    EXPECT_NE(oWorld.I(0x2D8E, 2), 0);
    // The same row with nothing wrong: team 2 won race 5 in 2005, and from here on the firing no
    // longer happens.
    oWorld.Row(0x21, 4).i(0x02, 2).i(0x03, 5).i(0x08, 2005).i(0x09, 1);
    for (i32x n = 0; n < 10; n++)
    {
        oWorld.SetI(0x2D8E, 2, 0);
        // The flag is set beforehand to show that a protected team has both its search date and
        // its looking flag cleared.
        oWorld.SetI(0x2D75, 2, 1);
        oProcess.m_fn_vFiringDecision(2, iFirstAugust);
        EXPECT_EQ(oWorld.I(0x2D8E, 2), 0);
        EXPECT_EQ(oWorld.I(0x2D75, 2), 0);
    }

    // The player's team: its news, the fired contract and the search for a manager.
    oWorld.SetI(0x2D22, 1, 11);
    // Unlike a computer team, the player's team starts looking at once: the flag becomes 1, the
    // contract row is marked as fired, and the news is addressed to team 1.
    oProcess.m_fn_vFiringDecision(1, iFirstAugust);
    ASSERT_EQ(oWorld.News(636).size(), 1u);
    EXPECT_EQ(oWorld.I(0x1005, 1), 1);
    EXPECT_EQ(oWorld.I(0x2D75, 1), 1);
    EXPECT_EQ(oWorld.I(0x1F16, oWorld.News(636)[0]), 1);
}

TEST(TeamManager, OnThirtySeptemberEveryTeamStillLookingFindsOne)
{
    TestCareer_CWorld oWorld;
    TM oProcess;
    for (i32x t = 2; t <= 6; t++)
        oWorld.SetI(0x2D75, t, 1);
    oWorld.SetI(0x2D75, 70, 1);
    const Timer_CTime oDay = TestCareer_fn_oDay(30, 9, 2005);
    // One day turn is enough, because the chance on 30 September is 100. The five news items match
    // teams 2 to 6.
    oProcess.m_fn_vDayTurn(&oDay);
    for (i32x t = 2; t <= 6; t++)
        EXPECT_EQ(oWorld.I(0x2D75, t), 0) << t;
    EXPECT_EQ(oWorld.I(0x2D75, 70), 1) << "national teams are not walked";
    EXPECT_EQ(oWorld.News(686).size(), 5u);
}

TEST(TeamManager, ApplicationsAreAnsweredAfterAWeekAndBadRowsAreDropped)
{
    TestCareer_CWorld oWorld;
    TestGM_CLogCapture oLog;
    TM oProcess;
    // Manager 2 under contract with team 3 this season; team 5 of class 5 always accepts.
    oWorld.Row(0x1E, 2).i(0x11, 2).i(0x12, 1);
    // The contract row holds the manager, the team, the season and the class of the contract. The
    // season must be 2005 for it to count on the August day used below.
    oWorld.Row(0x10, 2).i(0x01, 2).i(0x02, 3).i(0x03, 2005).i(0x04, 3);
    oWorld.SetI(0x2D6E, 5, 5);
    const i32x iApplications = GM2_fn_iTableJoin(oWorld.Get(), "DYN_manager_application");
    DBS_CAccessor oApplications(oWorld.Get(), iApplications);
    // Adds an application by column names and lets the table choose the key, so the rows do not
    // depend on fixed ids.
    auto Add = [&](i32x _iManager, i32x _iTeam, i32x _iDate) {
        const i32x iKey = oApplications.AddRow(EROW_Key, 0);
        DBS_CAccessor(oWorld.Get(), "DYN_manager_application.fkIDmanager").iSet(EROW_Key, iKey, _iManager);
        DBS_CAccessor(oWorld.Get(), "DYN_manager_application.fkIDteam").iSet(EROW_Key, iKey, _iTeam);
        DBS_CAccessor(oWorld.Get(), "DYN_manager_application.gene_i_date").iSet(EROW_Key, iKey, _iDate);
    };
    // One good application and two bad ones: manager 99 has no row, and 61 is a pseudo team. All
    // are dated 1 August, exactly seven days before the day turn.
    Add(2, 5, TestGM_fn_iDate(1, 8, 2005));
    Add(99, 5, TestGM_fn_iDate(1, 8, 2005));
    Add(2, 61, TestGM_fn_iDate(1, 8, 2005));
    const Timer_CTime oDay = TestCareer_fn_oDay(8, 8, 2005);
    oProcess.m_fn_vDayTurn(&oDay);
    // The answered application and the two rejected ones all leave the table. The difference shows
    // in the single news item and in the log lines for the bad rows.
    EXPECT_EQ(oApplications.GetNumRows(), 0);
    ASSERT_EQ(oWorld.News(617).size(), 1u);
    EXPECT_EQ(oWorld.I(0x1F16, oWorld.News(617)[0]), 3) << "private to the manager's current team";
    EXPECT_TRUE(oLog.Has("manager 99 to team 5"));
    EXPECT_TRUE(oLog.Has("manager 2 to team 61"));
}

TEST(TeamManager, ManagerAcceptanceByBudgetClassAndHistory)
{
    TestCareer_CWorld oWorld;
    TM oProcess;
    oWorld.Row(0x1E, 2).i(0x12, 30);
    oWorld.Row(0x10, 2).i(0x01, 2).i(0x02, 3).i(0x03, 2005).i(0x04, 3);
    const i32x iAugust = TestGM_fn_iDate(10, 8, 2005);
    // Counts the acceptances of 20 tries for team 4 under a given budget class. The figures are
    // chosen so that the chance is above 100 or absent, which makes the count 20 or 0 and keeps
    // luck out of the test.
    auto Accepted = [&](i32x _iBudget, i32x _iDate) {
        oWorld.SetI(0x2D6E, 4, _iBudget);
        i32x iAccepted = 0;
        for (i32x n = 0; n < 20; n++)
            iAccepted += oProcess.m_fn_iManagerAccepts(4, 2, _iDate);
        return iAccepted;
    };
    EXPECT_EQ(Accepted(5, iAugust), 20);
    EXPECT_EQ(Accepted(4, iAugust), 20) << "10 x 30 + 50";
    EXPECT_EQ(Accepted(1, iAugust), 0) << "never under a class 1 or 2 budget";
    // 3 x 30 + 15 = 105, so the offer is certain to be accepted. With a lower manager value the
    // count would vary from run to run.
    EXPECT_EQ(Accepted(2, iAugust), 20) << "a class 3 contract is enough for class 2: 3 x 30 + 15";
    oWorld.SetI(0x1005, 2, 1);
    EXPECT_EQ(Accepted(2, iAugust), 0) << "fired this season";
    // Before 19 January the season is the previous year's: no contract of 2004.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // 18 January 2005 still belongs to season 2004. Without a contract of that season even class
    // 5, which accepted above, gives 0 and a report.
    EXPECT_EQ(Accepted(5, TestGM_fn_iDate(18, 1, 2005)), 0);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
    // From 19 January the contract of 2005 counts again. It is still marked as fired, which does
    // not stop an offer of class 6.
    EXPECT_EQ(Accepted(6, TestGM_fn_iDate(19, 1, 2005)), 20);
}

TEST(TeamManager, ADivisionOfTwoTeamsSwapsBothTeams)
{
    TestCareer_CWorld oWorld;
    TM oProcess;
    // First division: teams 1 and 2; second: 4 and 5; the others elsewhere.
    for (i32x t : {3, 6, 61, 62})
        oWorld.SetI(0x2D08, t, 12);
    // Indexed by team id, with index 0 unused. Team 1 has 50 and team 2 has 80, so 1 is named
    // first among those going down; team 5 with 90 comes before team 4 with 30 among those going
    // up.
    const i32x a4_iScores[7] = {0, 50, 80, 0, 30, 90, 0};
    for (i32x t = 1; t <= 6; t++)
        oWorld.SetI(0x2D21, t, a4_iScores[t]);
    // This step writes the next division to 0x2D74 and leaves the current one in 0x2D08. The move
    // itself waits for the inter-season below.
    oProcess.MakeTeamPreInterSeasonProcess();
    EXPECT_EQ(oWorld.I(0x2D74, 1), 11);
    EXPECT_EQ(oWorld.I(0x2D74, 2), 11);
    EXPECT_EQ(oWorld.I(0x2D74, 4), 10);
    EXPECT_EQ(oWorld.I(0x2D74, 5), 10);
    ASSERT_EQ(oWorld.News(256).size(), 1u);
    ASSERT_EQ(oWorld.News(257).size(), 1u);
    const i32x iDown = oWorld.News(256)[0], iUp = oWorld.News(257)[0];
    EXPECT_EQ(oWorld.I(0x1F05, iDown), 1) << "the worst ranked first";
    EXPECT_EQ(oWorld.I(0x1F06, iDown), 2);
    EXPECT_EQ(oWorld.I(0x1F05, iUp), 5) << "the best ranked first";
    EXPECT_EQ(oWorld.I(0x1F06, iUp), 4);

    // Next season's money lies in its band and sets the budget class.
    for (i32x t : {1, 2, 4, 5})
    {
        i32x iLow, iHigh, iRoster;
        // The bounds come from the division still in force and the rank, so they must be read
        // before the inter-season changes 0x2D08.
        TM::s_fn_vSponsorBounds(oWorld.I(0x2D08, t), oWorld.I(0x2D22, t), iLow, iHigh, iRoster);
        EXPECT_GE(oWorld.F(0x2DA6, t), f32x(iLow));
        EXPECT_LE(oWorld.F(0x2DA6, t), f32x(iHigh));
        EXPECT_GE(oWorld.I(0x2D70, t), iRoster);
        EXPECT_LE(oWorld.I(0x2D70, t), 28);
        EXPECT_EQ(oWorld.I(0x2D6E, t), TM::s_fn_iBudgetClass(oWorld.F(0x2DA7, t)));
    }

    // The inter-season moves them and records the division.
    oWorld.Row(WG_T_PROMESSE_COURSE, 1).i(0x01, 1).i(0x02, 1);
    // Must follow the pre-inter-season step, because it moves teams according to 0x2D74 and then
    // sets that column back to 0. The race promises are cleared as well, which is why a row was
    // added above.
    oProcess.m_fn_vInterSeason();
    EXPECT_EQ(oWorld.I(0x2D08, 1), 11);
    EXPECT_EQ(oWorld.I(0x2D08, 5), 10);
    EXPECT_EQ(oWorld.I(0x2D74, 5), 0);
    EXPECT_EQ(oWorld.Rows(0x21), 4) << "one division record per team given a next division";
    EXPECT_EQ(oWorld.Rows(WG_T_PROMESSE_COURSE), 0);
}

TEST(TeamManager, TransportChargesAndTopRider)
{
    TestCareer_CWorld oWorld;
    TM oProcess;
    oWorld.SetI(0x8533, 1, 3);
    oWorld.SetI(0x2D0B, 2, 1);
    oWorld.SetI(0x2D0B, 4, 1);
    // Team 2 is of country 1, team 4 of country 1... only a row for country 1 to the race's.
    oWorld.SetI(0x2D0A, 4, 2);
    // The cost row gives 700 per day. Team 2 matches it, while team 4 was moved to country 2 and
    // finds no row.
    oWorld.Row(WG_T_TRANSPORT_CHARGES, 1).i(0x01, 1).i(0x02, 1).i(0x03, 1).i(0x04, 700);
    EXPECT_EQ(RegFire2(GetTransportChargesPerDay, 2, 1), 700);
    EXPECT_EQ(RegFire2(GetTransportChargesPerDay, 4, 1), 0) << "no cost row: nothing";
    oProcess.m_fn_vRaceStart(1);
    // The race lasts 3 days: 3 x 700 = 2100, entered as a negative amount in both money columns.
    // Team 4 is charged nothing.
    EXPECT_EQ(oWorld.F(0x2D9B, 2), -2100.0f);
    EXPECT_EQ(oWorld.F(0x2D9C, 2), -2100.0f);
    EXPECT_EQ(oWorld.F(0x2D9B, 4), 0.0f);
    EXPECT_EQ(oWorld.F(0x2D9B, 3), 0.0f);

    oWorld.SetF(0x1154, 1, 300.0f);
    oWorld.SetF(0x1154, 2, 320.0f);
    RegFire0(UpdateTopCyclists);
    // Rider 2 with 320 beats rider 1 with 300, so he becomes the top rider of team 1.
    EXPECT_EQ(oWorld.I(0x2D87, 1), 2);
    EXPECT_EQ(oWorld.I(0x2D87, 3), 0) << "a team without riders keeps none";
}
