// Finance: which contracts are charged on a month turn, who pays nothing, loans, the yearly
// close before the month turn on 1 January, the budget set-up and the balance news.
#include "basic/Assert.h"
#include "gamemanager/Process_Finance.h"
#include "gamemanager/tests/Career_Fixture.h"

using FI = GM2_CGameProcess_Finance;

namespace
{
// Writes contract _iKey in place if the row exists and creates it otherwise, so a test can pass
// the same key again with new dates. The start date goes into both 0x0F0B and 0x0F07, which
// therefore never differ here.
void fn_vContract(TestCareer_CWorld &_roWorld, i32x _iKey, i32x _iCyclist, f32x _fWage, i32x _iStart, i32x _iEnd)
{
    if (!DBS_CAccessor(_roWorld.Get(), 0x0F00).IsKey(_iKey))
        _roWorld.Row(0x0F, _iKey);
    _roWorld.SetI(0x0F01, _iKey, _iCyclist);
    _roWorld.SetF(0x0F04, _iKey, _fWage);
    _roWorld.SetI(0x0F0B, _iKey, _iStart);
    _roWorld.SetI(0x0F07, _iKey, _iStart);
    _roWorld.SetI(0x0F05, _iKey, _iEnd);
    _roWorld.SetI(0x0F0A, _iKey, 1);
}
} // namespace

// A contract is charged when start <= the first of the month < end. The four cases stand one on
// each side of both bounds: ending on 1 March is out and on 2 March in, starting on 1 March is in
// and on 2 March out.
TEST(Finance, AContractEndingOnTheFirstIsNotChargedOneStartingThenIs)
{
    TestCareer_CWorld oWorld;
    FI oProcess;
    const i32x iMarch = TestGM_fn_iDate(1, 3, 2005);
    struct SCase
    {
        i32x m_iStart, m_iEnd;
        bool m_bCharged;
    } const aCases[] = {{TestGM_fn_iDate(1, 1, 2005), iMarch, false},
                        {iMarch, TestGM_fn_iDate(1, 1, 2006), true},
                        {TestGM_fn_iDate(2, 3, 2005), TestGM_fn_iDate(1, 1, 2006), false},
                        {TestGM_fn_iDate(1, 1, 2005), TestGM_fn_iDate(2, 3, 2005), true}};
    for (const SCase &c : aCases)
    {
        fn_vContract(oWorld, 1, 1, 1000.0f, c.m_iStart, c.m_iEnd);
        // Only the season column is reset between cases. The month column 0x2D98 is left alone, so
        // the third case reads 0 there only if the month turn itself clears the -1000 of the
        // second case.
        oWorld.SetF(0x2D97, 1, 0.0f);
        const Timer_CTime oDay = TestCareer_fn_oDay(1, 3, 2005);
        oProcess.m_fn_vMonthTurn(&oDay);
        EXPECT_EQ(oWorld.F(0x2D97, 1), c.m_bCharged ? -1000.0f : 0.0f) << c.m_iStart << " " << c.m_iEnd;
        EXPECT_EQ(oWorld.F(0x2D98, 1), c.m_bCharged ? -1000.0f : 0.0f);
    }
    // Whatever the dates, the sum of a team's active wages.
    fn_vContract(oWorld, 2, 2, 500.0f, 0, 0);
    fn_vContract(oWorld, 3, 3, 700.0f, 0, 0);
    // Contract 1 is still there from the last case, so team 1 sums 1000 + 500 = 1500. Contracts 2
    // and 3 have both dates at 0 and count all the same: the sum does not look at dates, unlike
    // the monthly charge.
    EXPECT_EQ(RegFire1(GetTeamSumWages, 1), 1500.0f);
    EXPECT_EQ(RegFire1(GetTeamSumWages, 2), 700.0f);
}

// Five teams get the same contract, staff member and loan, so a different outcome can only come
// from the team itself. Wages and loans follow one rule and staff another: teams 62 and 7 still
// pay their staff.
TEST(Finance, ReservedNationalAndRetiredTeamsPayNoWagesNorLoans)
{
    TestCareer_CWorld oWorld;
    FI oProcess;
    oWorld.Row(0x2D, 7).i(0x01, 2).i(0x08, 11);
    const i32x aiTeams[] = {1, 61, 62, 70, 7};
    // Key 10 + k is shared by the rider, the contract and the staff row of one team, which keeps
    // the three together without a lookup.
    for (i32x k = 0; k < 5; k++)
    {
        oWorld.Row(0x11, 10 + k).i(0x05, aiTeams[k]);
        fn_vContract(oWorld, 10 + k, 10 + k, 1000.0f, 0, TestGM_fn_iDate(1, 1, 2010));
        oWorld.Row(0x2B, 10 + k).i(0x01, aiTeams[k]).f(0x07, 300.0f);
        oWorld.SetI(0x2DA8, aiTeams[k], 3);
        oWorld.SetF(0x2DAA, aiTeams[k], 100.0f);
    }
    // The report counter runs on across tests, so only the difference is compared. Three reports
    // are due, for 61, 62 and 7; the national team 70 is skipped without one.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    const Timer_CTime oDay = TestCareer_fn_oDay(1, 4, 2005);
    oProcess.m_fn_vMonthTurn(&oDay);
    EXPECT_EQ(fn_uiAssertGetReportCount() - uiReports, 3u) << "61, 62 and the retired team hold contracts";
    EXPECT_EQ(oWorld.F(0x2D97, 1), -1000.0f);
    EXPECT_EQ(oWorld.F(0x2D99, 1), -100.0f);
    EXPECT_EQ(oWorld.I(0x2DA8, 1), 2);
    EXPECT_EQ(oWorld.F(0x2D95, 1), -300.0f);
    // The count of repayments left must stay at 3 as well: a team that is not charged must not
    // have its loan run down.
    for (i32x iTeam : {61, 62, 70, 7})
    {
        EXPECT_EQ(oWorld.F(0x2D97, iTeam), 0.0f) << iTeam;
        EXPECT_EQ(oWorld.F(0x2D99, iTeam), 0.0f) << iTeam;
        EXPECT_EQ(oWorld.I(0x2DA8, iTeam), 3) << iTeam;
    }
    // Staff of team 62 and of the retired team are charged; of 61 and national teams not.
    EXPECT_EQ(oWorld.F(0x2D95, 62), -300.0f);
    EXPECT_EQ(oWorld.F(0x2D95, 7), -300.0f);
    EXPECT_EQ(oWorld.F(0x2D95, 61), 0.0f);
    EXPECT_EQ(oWorld.F(0x2D95, 70), 0.0f);

    // The last repayment clears the loan.
    oWorld.SetI(0x2DA8, 1, 1);
    oWorld.SetI(0x2DA9, 1, 12);
    oWorld.SetF(0x2DAB, 1, 1200.0f);
    oWorld.SetF(0x2DAC, 1, 0.05f);
    const Timer_CTime oMay = TestCareer_fn_oDay(1, 5, 2005);
    oProcess.m_fn_vMonthTurn(&oMay);
    // Paying the last of the repayments zeroes the whole loan record, from the repayments left to
    // the rate of 0.05, not just the counter.
    EXPECT_EQ(oWorld.I(0x2DA8, 1), 0);
    EXPECT_EQ(oWorld.I(0x2DA9, 1), 0);
    EXPECT_EQ(oWorld.F(0x2DAA, 1), 0.0f);
    EXPECT_EQ(oWorld.F(0x2DAB, 1), 0.0f);
    EXPECT_EQ(oWorld.F(0x2DAC, 1), 0.0f);
    // This is the second month turn of the test, which tells the two columns apart: the season
    // column has added April and May to -200, the month column holds May's -100 only.
    EXPECT_EQ(oWorld.F(0x2D99, 1), -200.0f);
    EXPECT_EQ(oWorld.F(0x2D9A, 1), -100.0f);
}

// If the month turn ran first, January's wages would be folded into the old season's account and
// 0x2D97 of team 1 would end at 0 instead of -1000.
TEST(Finance, OnFirstJanuaryTheCloseRunsBeforeTheMonthTurn)
{
    TestCareer_CWorld oWorld;
    FI oProcess;
    oWorld.m_oManager.YearTurn.Connect(&oProcess.m_oSlotYear);
    oWorld.m_oManager.MonthTurn.Connect(&oProcess.m_oSlotMonth);
    // Starting on 31 December makes the next day both a year turn and a month turn, so one call
    // fires both signals.
    oWorld.m_oManager.SelectStartDate(31, 12, 2005);
    fn_vContract(oWorld, 1, 1, 1000.0f, 0, TestGM_fn_iDate(1, 1, 2010));
    oWorld.SetF(0x2D88, 2, 5000.0f);
    oWorld.SetF(0x2D97, 2, -3000.0f);
    oWorld.SetF(0x2D98, 2, -250.0f);
    oWorld.SetF(0x2DA6, 2, 1200000.0f);
    oWorld.SetF(0x2DA7, 2, 80000.0f);
    // The recorded balance is the one from before the month's -250: 2000.5 + 250 = 2250.5. Team 1
    // has no movement this month, so its record is simply 1000 + 0.5.
    oWorld.SetF(0x2DA5, 2, FI::s_fn_fGetBalance(oWorld.Get(), 2) + 250.0f);
    oWorld.SetF(0x2D88, 1, 1000.0f);
    oWorld.SetF(0x2DA5, 1, 1000.5f);
    const f32x fBefore = FI::s_fn_fGetBalance(oWorld.Get(), 2);
    // The account of 5000 less the season's 3000 gives 2000; the extra half belongs to the balance
    // formula and is stored in no column.
    EXPECT_EQ(fBefore, 2000.5f);

    oWorld.m_oManager.m_fn_vFireCalendarTurns(TestCareer_fn_oDay(1, 1, 2006));
    // The close booked the season's sponsor money and folded the season into the account
    // without the balance's half; the month turn then recorded it and cleared the month.
    EXPECT_EQ(oWorld.F(0x2D89, 2), 1200000.0f);
    EXPECT_EQ(oWorld.F(0x2D8A, 2), 80000.0f);
    // 5000 - 3000 + 1200000 = 1202000. The 80000 goes to 0x2D8A alone and is not added to the
    // account.
    EXPECT_EQ(oWorld.F(0x2D88, 2), 1202000.0f);
    EXPECT_EQ(FI::s_fn_fGetBalance(oWorld.Get(), 2), 1202000.5f);
    EXPECT_EQ(oWorld.F(0x2DA5, 2), 1202000.5f);
    EXPECT_EQ(oWorld.F(0x2D91, 2), 0.0f);
    EXPECT_EQ(oWorld.F(0x2D92, 2), 0.0f) << "the booked money left the month column";
    EXPECT_EQ(oWorld.F(0x2D97, 2), 0.0f);
    // January's wages follow the close.
    EXPECT_EQ(oWorld.F(0x2D97, 1), -1000.0f);
    // The record was taken before January's wages were charged, so it still shows 1000.5 although
    // the season column already holds -1000.
    EXPECT_EQ(oWorld.F(0x2DA5, 1), 1000.5f);
    EXPECT_TRUE(GM2_fn_aoCheckFinance(oWorld.Get()).empty());
    oWorld.SetF(0x2D9D, 3, 10.0f);
    EXPECT_EQ(GM2_fn_aoCheckFinance(oWorld.Get()).size(), 1u) << "a season charge without its month twin";
}

TEST(Finance, BudgetSetUpAndBalanceNews)
{
    TestCareer_CWorld oWorld;
    FI oProcess;
    oWorld.SetF(0x2D89, 2, 12000000.0f);
    oWorld.SetF(0x2D89, 3, 0.0f);
    oWorld.SetI(0x2D6E, 3, 1);
    oProcess.m_fn_vInit();
    // The result is checked as a band, 750000 to 850000 widened by one percent on each side, so
    // any value from 742500 to 858500 passes.
    EXPECT_GE(oWorld.F(0x2D8A, 2), 750000.0f * 0.99f);
    EXPECT_LE(oWorld.F(0x2D8A, 2), 850000.0f * 1.01f);
    EXPECT_EQ(oWorld.I(0x2D6E, 2), 1);
    EXPECT_EQ(oWorld.F(0x2D8A, 3), 0.0f);
    EXPECT_EQ(oWorld.I(0x2D6E, 3), 6);

    // The human team 1 in debt: news on every week turn and on the month turn.
    oWorld.SetF(0x2D88, 1, -5000.0f);
    const Timer_CTime oWeek = TestCareer_fn_oDay(7, 2, 2005), oMonth = TestCareer_fn_oDay(1, 1, 2005);
    oProcess.m_fn_vWeekTurn(&oWeek);
    oProcess.m_fn_vWeekTurn(&oWeek);
    oProcess.m_fn_vMonthTurn(&oMonth);
    ASSERT_EQ(oWorld.News(137).size(), 3u);
    // The two week turns wrote the first two items, so index 2 is the one from the month turn.
    const i32x iNews = oWorld.News(137)[2];
    EXPECT_EQ(oWorld.I(0x1F03, iNews), 12) << "the month before January";
    // The balance is -5000 + 0.5 = -4999.5, and the conversion to an integer cuts towards zero,
    // giving -4999.
    EXPECT_EQ(oWorld.I(0x1F19, iNews), -4999);
    EXPECT_EQ(oWorld.I(0x1F16, iNews), 1);
    oWorld.SetF(0x2D88, 1, 5000.0f);
    // With money in the account a week turn stays silent; only the month turn writes the good
    // news, under 139 instead of 137.
    oProcess.m_fn_vWeekTurn(&oWeek);
    EXPECT_EQ(oWorld.News(137).size(), 3u);
    EXPECT_TRUE(oWorld.News(139).empty());
    oProcess.m_fn_vMonthTurn(&oMonth);
    EXPECT_EQ(oWorld.News(139).size(), 1u);
}

// Faulty rows are reported and skipped without stopping the turn: the negative loan is neither
// charged nor counted down, and the staff of team 3 are still paid although the row before names
// the unknown team 44.
TEST(Finance, LoansAndStaffContractsWrittenWrongAreReported)
{
    TestCareer_CWorld oWorld;
    TestGM_CLogCapture oLog;
    FI oProcess;
    oWorld.SetI(0x2DA8, 2, -4);
    oWorld.SetF(0x2DAA, 2, 100.0f);
    oWorld.Row(0x2B, 1).i(0x01, 44).f(0x07, 300.0f);
    oWorld.Row(0x2B, 2).i(0x01, 3).f(0x07, 300.0f);
    const Timer_CTime oDay = TestCareer_fn_oDay(1, 6, 2005);
    oProcess.m_fn_vMonthTurn(&oDay);
    EXPECT_EQ(oWorld.F(0x2D99, 2), 0.0f);
    EXPECT_EQ(oWorld.I(0x2DA8, 2), -4);
    EXPECT_EQ(oWorld.F(0x2D95, 3), -300.0f);
    EXPECT_TRUE(oLog.Has("team 2 has -4 loan repayments left"));
    EXPECT_TRUE(oLog.Has("names no team (44)"));
    EXPECT_TRUE(GM2_fn_aoCheckFinance(oWorld.Get()).empty());
}
