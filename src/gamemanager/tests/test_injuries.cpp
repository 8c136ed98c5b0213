// Injuries: levels and labels of the draws, healing with and without a staff member, the
// fading handicap, the in-race injury that withdraws the rider, and an empty injury table.
#include "basic/Random.h"
#include "gamemanager/GameModes.h"
#include "gamemanager/Process_Injuries.h"
#include "gamemanager/tests/GM_Fixture.h"

using J = GM2_CGameProcess_Injuries;

// Each step takes its draw as an argument, so the expected results are exact and the test needs no
// world, manager or seed.
TEST(Injuries, StepsOfTheDraw)
{
    // The upper bound of a level belongs to it: for origin 2 a draw of 40.0 still gives level 1
    // and 40.5 gives level 2, and for origin 3 the same step lies between 72.0 and 72.5. Origin 4
    // stays at level 3 even for a draw of 100.
    struct SLevel
    {
        i32x m_iOrigin;
        f32x m_fDraw;
        i32x m_iLevel;
    } const aLevels[] = {{2, 0.0f, 1},  {2, 40.0f, 1}, {2, 40.5f, 2}, {2, 70.5f, 3}, {2, 95.0f, 4}, {3, 72.0f, 1}, {3, 72.5f, 2},
                         {3, 98.0f, 3}, {3, 99.9f, 4}, {4, 90.0f, 1}, {4, 91.0f, 2}, {4, 99.0f, 3}, {4, 100.0f, 3}};
    for (const SLevel &c : aLevels)
        EXPECT_EQ(J::s_fn_iLevel(c.m_iOrigin, c.m_fDraw), c.m_iLevel) << c.m_iOrigin << " " << c.m_fDraw;

    // The probabilities are summed in order until they reach the draw: 0.45 is past 0.2 but within
    // 0.2 + 0.3, so the second label, 8, is taken. Empty lists give 0.
    struct SLabel
    {
        std::vector<i32x> m_oTexts;
        std::vector<f32x> m_oProbabilities;
        f32x m_fDraw;
        i32x m_iLabel;
    } const aLabels[] = {{{7, 8, 9}, {0.2f, 0.3f, 0.5f}, 0.1f, 7},
                         {{7, 8, 9}, {0.2f, 0.3f, 0.5f}, 0.45f, 8},
                         {{7, 8, 9}, {0.2f, 0.3f, 0.5f}, 0.9f, 9},
                         // Probabilities adding up to less than the draw: the last label.
                         {{7, 8}, {0.1f, 0.1f}, 0.9f, 8},
                         {{}, {}, 0.5f, 0},
                         // Lists of different lengths: only the common part is read.
                         {{7, 8, 9}, {0.1f}, 0.9f, 7}};
    for (const SLabel &c : aLabels)
        EXPECT_EQ(J::s_fn_iLabel(c.m_oTexts, c.m_oProbabilities, c.m_fDraw), c.m_iLabel) << c.m_fDraw;

    // A staff member of rating 100 heals 0.4 days faster per day; of rating 0, 0.15.
    struct SHeal
    {
        f32x m_fRemaining;
        i32x m_iDays;
        bool m_bStaff;
        f32x m_fRating, m_fResult;
    } const aHeals[] = {{5.0f, 1, false, 0.0f, 4.0f}, {5.0f, 1, true, 100.0f, 3.6f}, {5.0f, 2, true, 0.0f, 2.85f}, {0.5f, 0, false, 0.0f, 0.5f}};
    // The two-day row expects 5 - 2 - 0.15 = 2.85, so the staff member's 0.15 comes off once for
    // both days together. The comparison has a tolerance because these fractions are not exact in
    // floating point.
    for (const SHeal &c : aHeals)
        EXPECT_NEAR(J::s_fn_fRemaining(c.m_fRemaining, c.m_iDays, c.m_bStaff, c.m_fRating), c.m_fResult, 1e-5f);
}

namespace
{
// Origin 2 has rows for levels 3 and 4 only, lasting 5 to 10 and 20 to 30 days; origin 3 has level
// 1, lasting 1 to 2. The checks of the in-race test rest on these bounds, so change both together.
void fn_vInjuryTables(TestGM_CWorld &_roWorld)
{
    _roWorld.Row(0x67, 1).i(0x01, 2).i(0x02, 3).f(0x04, 5.0f).f(0x05, 10.0f);
    _roWorld.Row(0x67, 2).i(0x01, 2).i(0x02, 4).f(0x04, 20.0f).f(0x05, 30.0f);
    _roWorld.Row(0x67, 3).i(0x01, 3).i(0x02, 1).f(0x04, 1.0f).f(0x05, 2.0f);
}
} // namespace

TEST(Injuries, InRaceInjuryWithdrawsTheRider)
{
    TestGM_CWorld oWorld(GM2_MODE_Season);
    fn_vInjuryTables(oWorld);
    oWorld.SetI(0x1101, 1, 1);
    ASSERT_EQ(oWorld.m_iFailures, 0);
    std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(GM2_MODE_Season, oWorld.Get());
    ASSERT_NE(poManager, nullptr);
    // The mode's own process answers the registry.
    fn_poGetRandom()->m_fn_vSetSeed(4);
    for (i32x n = 0; n < 10; n++)
    {
        // The rider is made fit again before each pass. With the old key left in 0x110C, the check
        // for a new injury would pass without one.
        oWorld.SetI(0x110C, 1, 0);
        oWorld.SetI(0x1130, 1, 0);
        oWorld.SetI(0x110A, 1, 3);
        RegFire2(CreateInraceInjury, 1, 1);
        const i32x iInjury = oWorld.I(0x110C, 1);
        ASSERT_NE(iInjury, 0);
        // The reset clears only the rider's link, so the injury rows of earlier passes stay and
        // the table grows by one each time.
        EXPECT_EQ(oWorld.Rows(0x1C), n + 1);
        EXPECT_EQ(oWorld.I(0x1130, 1), 1);
        EXPECT_EQ(oWorld.I(0x110A, 1), 2);
        EXPECT_EQ(oWorld.I(0x1C07, iInjury), 1);
        EXPECT_EQ(oWorld.I(0x1C06, iInjury), 0);
        EXPECT_GE(oWorld.I(0x1C02, iInjury), 360);
        EXPECT_LE(oWorld.I(0x1C02, iInjury), 362);
        // Origin 2, level 3 or 4 only.
        EXPECT_TRUE(oWorld.I(0x1C01, iInjury) == 1 || oWorld.I(0x1C01, iInjury) == 2);
        // The drawn level is not fixed here, so the range spans both rows of origin 2: the
        // shortest of level 3 and the longest of level 4.
        EXPECT_GE(oWorld.F(0x1C03, iInjury), 5.0f);
        EXPECT_LE(oWorld.F(0x1C03, iInjury), 30.0f);
        // 0x1C03 keeps the full duration and 0x1C04 what is left of it; they start equal, and
        // healing lowers 0x1C04.
        EXPECT_EQ(oWorld.F(0x1C04, iInjury), oWorld.F(0x1C03, iInjury));
    }
}

TEST(Injuries, HealingAndHandicap)
{
    TestGM_CWorld oWorld(GM2_MODE_Season);
    fn_vInjuryTables(oWorld);
    // This staff member is given to rider 1 below through 0x1133 and supplies the extra 0.4 of
    // healing.
    oWorld.Row(0x2B, 1).f(0x08, 100.0f);
    // Each handicap row names the row below it, down to 0 for row 1, so the day turn takes rider 3
    // from 5 to 4.
    for (i32x h = 1; h <= 15; h++)
        oWorld.Row(0xD0, h).i(0x13, h - 1);
    ASSERT_EQ(oWorld.m_iFailures, 0);
    std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(GM2_MODE_Season, oWorld.Get());
    J oInjuries;
    // No rider's state allows a random injury here: only healing runs.
    ASSERT_NE(oInjuries.m_fn_iInjure(1, 3, 1.3f, 0, 3, false, 0), 0);
    // The sixth argument decides the state: false leaves rider 1 in state 2, true puts rider 2 in
    // state 4.
    ASSERT_NE(oInjuries.m_fn_iInjure(2, 3, 1.3f, 0, 3, true, 0), 0);
    EXPECT_EQ(oWorld.I(0x110A, 1), 2);
    EXPECT_EQ(oWorld.I(0x110A, 2), 4);
    oWorld.SetI(0x1133, 1, 1);
    oWorld.SetI(0x1194, 3, 5);
    const i32x iInjury2 = oWorld.I(0x110C, 2);
    Timer_CTime oDate;
    oDate.m_fn_vSetLocalTime(RegFire0(GetCurrentDate) + 86400);
    oInjuries.m_fn_vDayTurn(&oDate);
    // Rider 1: 1.3 - 1 - 0.4 heals; rider 2: 0.3 left.
    EXPECT_EQ(oWorld.I(0x110C, 1), 0);
    EXPECT_EQ(oWorld.I(0x1133, 1), 0);
    EXPECT_EQ(oWorld.I(0x110A, 1), 3);
    EXPECT_EQ(oWorld.I(0x110C, 2), iInjury2);
    EXPECT_NEAR(oWorld.F(0x1C04, iInjury2), 0.3f, 1e-5f);
    // Two injuries were created; the healed one loses its row along with the rider's link and
    // staff member.
    EXPECT_EQ(oWorld.Rows(0x1C), 1);
    EXPECT_EQ(oWorld.I(0x1194, 3), 4);
}

TEST(Injuries, AnEmptyInjuryTableIsNeverIndexed)
{
    TestGM_CWorld oWorld(GM2_MODE_Season);
    oWorld.SetI(0x1101, 2, 1);
    std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(GM2_MODE_Season, oWorld.Get());
    J oInjuries;
    // The capture has to exist before the event fires, or the message would be missed.
    TestGM_CLogCapture oCapture;
    RegFire2(CreateInraceInjury, 2, 1);
    EXPECT_TRUE(oCapture.Has("no injury found with origin=2")) << oCapture.m_oText;
    // The rider still leaves the race.
    EXPECT_EQ(oWorld.I(0x1130, 2), 1);
    // Nothing is checked on the result: the draws only have to get through an empty table.
    for (i32x n = 0; n < 50; n++)
        oInjuries.m_fn_vDrawInjury(3);
}

TEST(Injuries, ASeriousInjuryAfterTheLastStageLeavesTheRaceAlone)
{
    TestGM_CWorld oWorld(GM2_MODE_Season);
    fn_vInjuryTables(oWorld);
    oWorld.SetI(0x1101, 1, 1);
    std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(GM2_MODE_Season, oWorld.Get());
    J oInjuries;
    // Every stage of race 1 lies before today.
    for (i32x iStage : {11, 12, 13})
        oWorld.SetI(0x9504, iStage, RegFire0(GetCurrentDate) - 86400);
    oInjuries.m_fn_iInjure(1, 1, 5.0f, 0, 2, false, 0);
    EXPECT_EQ(oWorld.I(0x110A, 1), 2);
    EXPECT_EQ(oWorld.I(0x1130, 1), 0);
    // A stage still to come: the rider leaves the race.
    oWorld.SetI(0x9504, 13, RegFire0(GetCurrentDate) + 86400);
    // Only stage 13 was moved to tomorrow, so one stage still to come is enough to withdraw the
    // rider.
    oInjuries.m_fn_iInjure(1, 1, 5.0f, 0, 2, false, 0);
    EXPECT_EQ(oWorld.I(0x1130, 1), 1);
}
