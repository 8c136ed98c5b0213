// Scouting: mission lengths, the estimate of a rider's potential by the scout's fame, the
// evaluation and comment texts, missions ending on their day, and missions that cannot run.
#include "gamemanager/CareerTools.h"
#include "gamemanager/Process_Scout.h"
#include "gamemanager/tests/Career_Fixture.h"

using SC = GM2_CGameProcess_Scout;

TEST(Scout, LengthsEstimatesAndTexts)
{
    // The pairs stand on both sides of each step: 14 and 15, 17 and 18, 21 and 22 riders. Above 22
    // the length stays at 30 days.
    const std::pair<i32x, i32x> aTeams[] = {{0, 15}, {14, 15}, {15, 20}, {17, 20}, {18, 25}, {21, 25}, {22, 30}, {40, 30}};
    for (const auto &[n, iDays] : aTeams)
        EXPECT_EQ(SC::s_fn_iTeamLength(n), iDays) << n;
    // Only listed sizes have a length; 3 is not one of them and gives 0, the value on which a
    // mission is refused further down.
    const std::pair<i32x, i32x> aAreas[] = {{1, 15}, {2, 20}, {6, 35}, {8, 40}, {10, 45}, {12, 50}, {15, 55}, {3, 0}};
    for (const auto &[iMin, iDays] : aAreas)
        EXPECT_EQ(SC::s_fn_iAreaLength(iMin), iDays) << iMin;

    // With 4 as the second argument, fame 1 spreads the results from 1 to 7, fame 2 from 2 to 6,
    // and fames 3 and 4 from 3 to 5. The upper edge of a band belongs to it: 2.5 still gives 1,
    // 2.6 gives 2. The result does not fall below 1, as the case of fame 4 with class 1 shows.
    struct SEstimate
    {
        i32x m_iFame, s;
        f32x x;
        i32x m_iEstimate;
    } const aEstimates[] = {{1, 4, 2.5f, 1}, {1, 4, 2.6f, 2},  {1, 4, 62.5f, 4}, {1, 4, 98.0f, 7}, {2, 4, 5.0f, 2},   {2, 4, 91.0f, 6},
                            {3, 4, 15.0f, 3}, {3, 4, 85.1f, 5}, {4, 4, 7.5f, 3},  {4, 4, 50.0f, 4}, {4, 4, 92.6f, 5},  {4, 1, 0.0f, 1},
                            // Class 8 is reported as 7 at most.
                            {4, 8, 50.0f, 7}, {3, 8, 0.0f, 6},  {1, 8, 100.0f, 7}, {2, 8, 30.0f, 7}};
    for (const SEstimate &c : aEstimates)
        EXPECT_EQ(SC::s_fn_iEstimate(c.m_iFame, c.s, c.x), c.m_iEstimate) << c.m_iFame << " " << c.s << " " << c.x;
    // Steps of 0.5 are exact in floating point, so the sweep really reaches 100.0, the draw most
    // likely to push the estimate over the cap.
    for (i32x iFame = 1; iFame <= 4; iFame++)
        for (f32x x = 0.0f; x <= 100.0f; x += 0.5f)
            EXPECT_LE(SC::s_fn_iEstimate(iFame, 8, x), 7);

    EXPECT_EQ(SC::s_fn_iEvaluation(1, 14.285714f), 1103);
    EXPECT_EQ(SC::s_fn_iEvaluation(2, 14.3f), 1104);
    EXPECT_EQ(SC::s_fn_iEvaluation(4, 100.0f), 1116);
    EXPECT_EQ(SC::s_fn_iEvaluation(7, 0.0f), 1124);
    // 16.666666 is a sixth of 100 and still gives the first text, 1131; a draw of 100 gives 1136,
    // the sixth, and does not run over into a seventh.
    EXPECT_EQ(SC::s_fn_iComment(1, 16.666666f), 1131);
    EXPECT_EQ(SC::s_fn_iComment(1, 100.0f), 1136);
    EXPECT_EQ(SC::s_fn_iComment(4, 100.0f), 1155);
    EXPECT_EQ(SC::s_fn_iComment(5, 70.0f), 1160);
    EXPECT_EQ(SC::s_fn_iComment(7, 50.0f), 1170);
}

TEST(Scout, ATeamOfTwentyTwoRidersIsWatchedForThirtyDays)
{
    TestCareer_CWorld oWorld;
    SC oProcess;
    oWorld.Row(0x2B, 1).i(0x04, 4);
    // These 20 riders join the two that the fixture already has in team 2, which makes 22 and so a
    // mission of 30 days.
    for (i32x r = 20; r < 40; r++)
        oWorld.Row(0x11, r).i(0x05, 2).i(0x53, 8);
    ASSERT_EQ(oWorld.I(0x2D00, 2), 2);
    RegFire2(SendScoutToTeam, 2, 1);
    // A join holds the table number above the low byte and the column in it, so shifting by 8
    // leaves the table number that Rows and Row expect.
    const i32x iMissions = GM2_fn_iTableJoin(oWorld.Get(), "DYN_scout_mission") >> 8;
    ASSERT_EQ(oWorld.Rows(iMissions), 1);
    const i32x iEnd = DBS_CAccessor(oWorld.Get(), "DYN_scout_mission.gene_i_date_end").iGet(EROW_Index, 0);
    EXPECT_EQ(iEnd, TestGM_fn_iDate(31, 1, 2005));
    const Timer_CTime oBefore = TestCareer_fn_oDay(30, 1, 2005), oEnd = TestCareer_fn_oDay(31, 1, 2005);
    // On the day before its end the mission must stay and leave no trace; it is closed only by the
    // turn of the end date itself.
    oProcess.m_fn_vDayTurn(&oBefore);
    EXPECT_EQ(oWorld.Rows(iMissions), 1);
    oProcess.m_fn_vDayTurn(&oEnd);
    EXPECT_EQ(oWorld.Rows(iMissions), 0);
    const i32x iReports = GM2_fn_iTableJoin(oWorld.Get(), "DYN_scout_report") >> 8;
    EXPECT_EQ(oWorld.Rows(iReports), 22);
    ASSERT_EQ(oWorld.News(341).size(), 1u);
    EXPECT_EQ(oWorld.I(0x1F05, oWorld.News(341)[0]), 2);
    EXPECT_EQ(oWorld.I(0x1F22, oWorld.News(341)[0]), 17);
    DBS_CAccessor oEstimate(oWorld.Get(), "DYN_scout_report.gene_i_potential_estimate"), oComment(oWorld.Get(), "DYN_scout_report.gene_i_comment");
    for (i32x i = 0; i < 22; i++)
    {
        EXPECT_GE(oEstimate.iGet(EROW_Index, i), 1);
        // The added riders have 8 in column 0x53, yet no estimate in a report may exceed 7.
        EXPECT_LE(oEstimate.iGet(EROW_Index, i), 7);
        // Reports from a team mission carry no comment text, unlike those of an area mission,
        // which are checked in the next test.
        EXPECT_EQ(oComment.iGet(EROW_Index, i), 0);
    }
}

TEST(Scout, AreaMissionsAndMissionsThatCannotRun)
{
    TestCareer_CWorld oWorld;
    TestGM_CLogCapture oLog;
    SC oProcess;
    oWorld.Row(0x2B, 1).i(0x04, 2);
    oWorld.Row(0x76, 1).i(0x03, 1);
    oWorld.Row(0x76, 2).i(0x03, 2);
    oWorld.Row(0x76, 3).i(0x03, 7);
    oWorld.Row(0x11, 20).i(0x05, 62).i(0x70, 1).i(0x53, 3).i(0x71, 5);
    oWorld.Row(0x11, 21).i(0x05, 62).i(0x70, 1).i(0x53, 3).i(0x71, 2);
    // Rider 22 matches the other two in area and class but belongs to team 7, so he must not be
    // reported.
    oWorld.Row(0x11, 22).i(0x05, 7).i(0x70, 1).i(0x53, 3);
    EXPECT_EQ(RegFire1(GetScoutAreaLength, 1), 15);
    EXPECT_EQ(RegFire1(GetScoutAreaLength, 9), 0);
    RegFire2(SendScoutToArea, 1, 1);
    RegFire2(SendScoutToArea, 2, 1);
    // Refused: an area of unknown size, an unknown area, scout or team, a reserved team.
    RegFire2(SendScoutToArea, 3, 1);
    RegFire2(SendScoutToArea, 9, 1);
    RegFire2(SendScoutToArea, 1, 9);
    RegFire2(SendScoutToTeam, 61, 1);
    RegFire2(SendScoutToTeam, 99, 1);
    const i32x iMissions = GM2_fn_iTableJoin(oWorld.Get(), "DYN_scout_mission") >> 8;
    ASSERT_EQ(oWorld.Rows(iMissions), 2);
    EXPECT_TRUE(oLog.Has("mission of staff 1 to team 61 refused"));
    // A row written wrong: its scout left the staff.
    oWorld.Row(iMissions, 9).i(0x01, 55).i(0x02, 1).i(0x04, TestGM_fn_iDate(2, 1, 2005));

    const Timer_CTime oDay = TestCareer_fn_oDay(16, 1, 2005);
    // On 16 January the 15 days of area 1 are over. The row of staff 55, due on the 2nd, is logged
    // and removed without a report or news, so only area 2's mission is left.
    oProcess.m_fn_vDayTurn(&oDay);
    EXPECT_EQ(oWorld.Rows(iMissions), 1) << "the 20-day mission goes on";
    const i32x iReports = GM2_fn_iTableJoin(oWorld.Get(), "DYN_scout_report") >> 8;
    EXPECT_EQ(oWorld.Rows(iReports), 2) << "only the free young riders of the area";
    EXPECT_EQ(oWorld.News(159).size(), 1u);
    EXPECT_TRUE(oLog.Has("of staff 55"));
    DBS_CAccessor oComment(oWorld.Get(), "DYN_scout_report.gene_i_comment");
    EXPECT_GE(oComment.iGet(EROW_Index, 0), 1156);
    EXPECT_LE(oComment.iGet(EROW_Index, 0), 1160);

    // An area without free young riders: only the news.
    oWorld.SetI(0x1105, 20, 3);
    oWorld.SetI(0x1105, 21, 3);
    RegFire2(SendScoutToArea, 1, 1);
    const Timer_CTime oLater = TestCareer_fn_oDay(10, 3, 2005);
    oProcess.m_fn_vDayTurn(&oLater);
    EXPECT_EQ(oWorld.Rows(iReports), 2);
    // By 10 March both the 20-day mission and the new one are past their end, and a late turn
    // still closes them: two more news items after the first, but no new report.
    EXPECT_EQ(oWorld.News(159).size(), 3u);
}
