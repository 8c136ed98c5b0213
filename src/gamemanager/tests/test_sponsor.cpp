// Secondary sponsors: contract terms and end dates, signing, who is paid, the answer to a team
// that already has three, lapsed agreements, the financial walk, the computer teams' choice and
// the rows of the scripts that cannot be used.
#include "basic/Assert.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/Process_Sponsor.h"
#include "gamemanager/tests/Career_Fixture.h"

using SP = GM2_CGameProcess_Sponsor;

namespace
{
// Sponsor columns by index.
i32x fn_iJoin(TestCareer_CWorld &_roWorld, i32x _iColumn)
{
    // The low byte of a join is the column, so it is cleared and replaced while the table number
    // stays, in the way that 0x2D8B is column 0x8B of table 0x2D. The column must fit in that
    // byte.
    return (GM2_fn_iTableJoin(_roWorld.Get(), "DYN_secondary_sponsor") & ~0xFF) | _iColumn;
}

void fn_vSponsors(TestCareer_CWorld &_roWorld, i32x _iCount)
{
    // The budgets fall as the case number rises: case 1 is 500000 and case 5 is 100000.
    for (i32x b = 1; b <= 5; b++)
        _roWorld.Row(WG_T_BUDGET, b).f(0x01, f32x(6 - b) * 100000.0f);
    // The remainders spread the sponsors over two countries and three budget cases, while the
    // branch equals the id. Sponsor 5, for example, gets country 2, case 3 and branch 5.
    for (i32x s = 1; s <= _iCount; s++)
        _roWorld.Row(WG_T_SECONDARY_SPONSOR, s)
            .s(0x01, "Sponsor " + std::to_string(s))
            .i(0x03, 1 + s % 2)
            .i(0x06, 1 + s % 3)
            .i(0x08, 3)
            .i(0x09, s)
            .i(0x0E, GM2_SPONSOR_STATE_Free);
}
} // namespace

TEST(Sponsor, ContractTermsAndEndDates)
{
    // A limit belongs to the longer contract: 24.9 still gives 6 months and 25 gives 12; 49.9
    // gives 12 and 50 gives 24.
    const std::pair<f32x, i32x> aLengths[] = {{0.0f, 6}, {24.9f, 6}, {25.0f, 12}, {49.9f, 12}, {50.0f, 24}, {100.0f, 24}};
    for (const auto &[fDraw, iMonths] : aLengths)
        EXPECT_EQ(SP::s_fn_iLength(fDraw), iMonths) << fDraw;
    // In situation 3 the draw moves the amount from 95 to 105 percent of the budget. The result is
    // then cut down to a multiple of 250: 1001 at 95 percent is 950.95 and becomes 750, and 64999
    // becomes 64750 instead of 65000.
    struct SAmount
    {
        f32x m_fBudget;
        i32x m_iSituation;
        f32x m_fDraw;
        i32x m_iAmount;
    } const aAmounts[] = {{1000000.0f, 3, 0.0f, 950000}, {1000000.0f, 3, 1.0f, 1050000}, {1000000.0f, 1, 0.5f, 1225000},
                          {1001.0f, 3, 0.0f, 750},       // The float product 64999.996 is truncated before the rounding.
                          {100000.0f, 7, 1.0f, 64750}};
    for (const SAmount &c : aAmounts)
        EXPECT_EQ(SP::s_fn_iAmount(c.m_fBudget, c.m_iSituation, c.m_fDraw), c.m_iAmount) << c.m_fBudget << " " << c.m_iSituation;
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // Situations run from 1 to 7. Beyond them the amount is 0 and the case is reported.
    EXPECT_EQ(SP::s_fn_iAmount(1000000.0f, 8, 0.5f), 0);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);

    struct SEnd
    {
        i32x m_iMonth, m_iYear, m_iMonths, m_iEndMonth, m_iEndYear;
    } const aEnds[] = {{11, 2005, 24, 11, 2007}, {8, 2005, 6, 2, 2006}, {1, 2005, 12, 1, 2006}, {6, 2005, 6, 12, 2005}, {7, 2005, 6, 1, 2006}};
    // December is the edge: 6 + 6 = 12 stays in 2005, while 7 + 6 = 13 becomes month 1 of 2006.
    // There is no month 0.
    for (const SEnd &c : aEnds)
    {
        i32x iMonth = 0, iYear = 0;
        SP::s_fn_vEnd(c.m_iMonth, c.m_iYear, c.m_iMonths, iMonth, iYear);
        EXPECT_EQ(iMonth, c.m_iEndMonth) << c.m_iMonth << " + " << c.m_iMonths;
        EXPECT_EQ(iYear, c.m_iEndYear) << c.m_iMonth << " + " << c.m_iMonths;
    }
    EXPECT_EQ(SP::s_fn_iBudgetPenalty(1, 10, 3), -10);
    EXPECT_EQ(SP::s_fn_iBudgetPenalty(1, 11, 1), -100);
    EXPECT_EQ(SP::s_fn_iBudgetPenalty(2, 11, 5), -80);
    EXPECT_EQ(SP::s_fn_iBudgetPenalty(3, 10, 16), -15);
    EXPECT_EQ(SP::s_fn_iBudgetPenalty(4, 11, 11), -40);
    EXPECT_EQ(SP::s_fn_iBudgetPenalty(5, 10, 40), 0);
    EXPECT_EQ(SP::s_fn_iBudgetPenalty(5, 12, 40), 0);
}

TEST(Sponsor, TwentyFourMonthsFromNovemberAndOnlyPlayersTeamsArePaid)
{
    TestCareer_CWorld oWorld;
    fn_vSponsors(oWorld, 4);
    oWorld.m_oManager.SelectStartDate(15, 11, 2005);
    SP oProcess;
    ASSERT_EQ(RegFire4(SignASponsorWithTeam, 1, 1, 24, 20000), 1);
    ASSERT_EQ(RegFire4(SignASponsorWithTeam, 2, 2, 24, 30000), 1);
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x0A), 1), 11);
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x0B), 1), 2007);
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x0E), 1), GM2_SPONSOR_STATE_Contract);
    EXPECT_EQ(oWorld.I(0x2D8B, 1), 1);
    EXPECT_EQ(oWorld.I(0x2D8B, 2), 2);
    // The counter numbers the months from January 2005 as 1, so 12 is December 2005, 13 is January
    // 2006 and 35 is November 2007, the contract's end month. That last turn has to free the
    // sponsor.
    for (i32x iMonth = 12; iMonth <= 12 + 23; iMonth++)
    {
        const Timer_CTime oTurn = TestCareer_fn_oDay(1, 1 + (iMonth - 1) % 12, 2005 + (iMonth - 1) / 12);
        oProcess.m_fn_vMonthTurn(&oTurn);
        EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x0E), 1), iMonth < 12 + 23 ? GM2_SPONSOR_STATE_Contract : GM2_SPONSOR_STATE_Free) << iMonth;
        // Sponsor 3 is never signed here; he shows that the monthly walk of the financial
        // situation stays within 1 to 7 over all 24 turns.
        const i32x iSituation = oWorld.I(fn_iJoin(oWorld, 0x08), 3);
        EXPECT_GE(iSituation, 1);
        EXPECT_LE(iSituation, 7);
    }
    // The contract spans 24 turns but only 23 pay: the signing month has no turn, and the turn of
    // November 2007 ends the contract without paying. 23 times 20000 is exact in a float, so plain
    // equality works.
    EXPECT_EQ(oWorld.F(0x2D91, 1), 23.0f * 20000.0f) << "paid from December to the October before the end";
    EXPECT_EQ(oWorld.F(0x2D91, 2), 0.0f) << "computer teams' sponsors pay nothing";
    // The end is written on both sides: the team's place for the sponsor and the sponsor's team
    // both go back to 0.
    EXPECT_EQ(oWorld.I(0x2D8B, 1), 0);
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x02), 1), 0);
}

TEST(Sponsor, ATeamWithThreeSponsorsIsAlwaysRefused)
{
    TestCareer_CWorld oWorld;
    fn_vSponsors(oWorld, 5);
    SP oProcess;
    for (i32x s = 1; s <= 3; s++)
        ASSERT_EQ(RegFire4(SignASponsorWithTeam, 1, s, 12, 1000), 1);
    // Asked ten times, because a single refusal would not show that the answer does not vary.
    for (i32x n = 0; n < 10; n++)
        EXPECT_EQ(RegFire2(AskingForSecondarySponsor, 1, 4), 0);
    EXPECT_EQ(DBS_CAccessor(oWorld.Get(), fn_iJoin(oWorld, 0x0D)).iListGet(EROW_Key, 4, 0), 1);
    // Each refusal adds the team to the sponsor's list, even if it is there already, so ten
    // requests leave ten entries.
    EXPECT_EQ(DBS_CAccessor(oWorld.Get(), fn_iJoin(oWorld, 0x0D)).GetListSize(EROW_Key, 4), 10);
    // A fourth signing: the news and the sponsor stays free.
    EXPECT_EQ(RegFire4(SignASponsorWithTeam, 1, 4, 12, 1000), 0);
    EXPECT_EQ(oWorld.News(92).size(), 1u);
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x0E), 4), GM2_SPONSOR_STATE_Free);
    // A sponsor bound to another team is never signed.
    EXPECT_EQ(RegFire4(SignASponsorWithTeam, 2, 1, 12, 1000), 0);
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x02), 1), 1);
}

TEST(Sponsor, AnAgreementAwaitingSignatureLapses)
{
    TestCareer_CWorld oWorld;
    fn_vSponsors(oWorld, 2);
    SP oProcess;
    // State, team and deadline are set by hand to form an agreement whose last day, 28 February,
    // has passed by the turn of 1 March.
    oWorld.SetI(fn_iJoin(oWorld, 0x0E), 1, GM2_SPONSOR_STATE_Agreed);
    oWorld.SetI(fn_iJoin(oWorld, 0x02), 1, 1);
    oWorld.SetI(fn_iJoin(oWorld, 0x0C), 1, TestGM_fn_iDate(28, 2, 2005));
    const Timer_CTime oMonth = TestCareer_fn_oDay(1, 3, 2005);
    // The lapse takes two steps, in this order: the month turn clears the team and the deadline
    // but leaves the state at Agreed, and the day turn then finds an agreement without a team,
    // refuses it and sends the news.
    oProcess.m_fn_vMonthTurn(&oMonth);
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x02), 1), 0);
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x0C), 1), 0);
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x0E), 1), GM2_SPONSOR_STATE_Agreed);
    oProcess.m_fn_vSponsorDayTurn(&oMonth);
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x0E), 1), GM2_SPONSOR_STATE_Refused);
    ASSERT_EQ(oWorld.News(29).size(), 1u);
    EXPECT_EQ(oWorld.I(0x1F16, oWorld.News(29)[0]), 1);
    // The year turn frees it and forgets the refusals.
    oProcess.m_fn_vYearTurn(&oMonth);
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x0E), 1), GM2_SPONSOR_STATE_Free);
    EXPECT_EQ(DBS_CAccessor(oWorld.Get(), fn_iJoin(oWorld, 0x0D)).GetListSize(EROW_Key, 1), 0);
}

TEST(Sponsor, ComputerTeamsChooseByTheirRidersCountriesThenBranch)
{
    TestCareer_CWorld oWorld;
    fn_vSponsors(oWorld, 6);
    SP oProcess;
    // Team 2 (division 10): riders 3 and 4 of countries 2 and 1; more of country 2.
    oWorld.Row(0x11, 5).i(0x05, 2).i(0x08, 2);
    // Sponsors of country 1: 2, 4, 6; of country 2: 1, 3, 5. Budgets 1 + s % 3: 2, 3, 1, 2, 3, 1.
    EXPECT_EQ(oProcess.m_fn_iChooseSponsor(2), 1);
    oWorld.SetI(fn_iJoin(oWorld, 0x0E), 1, GM2_SPONSOR_STATE_Contract);
    // With sponsor 1 gone, 3 and 5 are left in country 2. Branch 0 puts 5 ahead of 3, whose branch
    // is 3, so the choice cannot come from the lowest id.
    oWorld.SetI(fn_iJoin(oWorld, 0x09), 5, 0);
    EXPECT_EQ(oProcess.m_fn_iChooseSponsor(2), 5) << "the lowest branch first";
    // Division 11 takes budget cases 3 to 5 only: sponsors 2 and 5.
    oWorld.SetI(0x2D08, 2, 11);
    EXPECT_EQ(oProcess.m_fn_iChooseSponsor(2), 5);
    // Sponsor 5 still has the state Free, but a team in column 0x02 is enough to rule him out.
    // Sponsor 3 has budget case 1, too low for division 11, so country 2 has nobody left and
    // country 1 gives sponsor 2.
    oWorld.SetI(fn_iJoin(oWorld, 0x02), 5, 4);
    EXPECT_EQ(oProcess.m_fn_iChooseSponsor(2), 2) << "then the next country";
}

TEST(Sponsor, RowsOfTheScriptsThatCannotBeUsedAreReported)
{
    TestCareer_CWorld oWorld;
    TestGM_CLogCapture oLog;
    fn_vSponsors(oWorld, 3);
    SP oProcess;
    struct SCase
    {
        // Each row breaks one thing: an unknown or zero sponsor, an unknown or reserved team, a
        // length of 0 or 600 months, a negative amount.
        i32x m_iTeam, m_iSponsor, m_iMonths, m_iAmount;
    } const aBad[] = {{1, 99, 12, 1000}, {1, 0, 12, 1000}, {99, 1, 12, 1000}, {61, 1, 12, 1000}, {1, 1, 0, 1000}, {1, 1, 600, 1000}, {1, 1, 12, -250}};
    for (const SCase &c : aBad)
        EXPECT_EQ(RegFire4(SignASponsorWithTeam, c.m_iTeam, c.m_iSponsor, c.m_iMonths, c.m_iAmount), 0) << c.m_iTeam << " " << c.m_iSponsor;
    // Checked once after all the bad rows: none of them may have left a half-made contract on
    // sponsor 1 or team 1.
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x0E), 1), GM2_SPONSOR_STATE_Free);
    EXPECT_EQ(oWorld.I(0x2D8B, 1), 0);
    EXPECT_TRUE(oLog.Has("no sponsor 99"));
    EXPECT_TRUE(oLog.Has("for 600 months"));

    // Requests: an unknown sponsor, a sponsor under contract with another team.
    ASSERT_EQ(RegFire4(SignASponsorWithTeam, 2, 2, 12, 1000), 1);
    const i32x iRequests = GM2_fn_iTableJoin(oWorld.Get(), "DYN_secondary_sponsor_negociation");
    // Column 0x01 of a request is the sponsor and 0x02 the team, so the second row asks for
    // sponsor 2 on behalf of team 1 while he is bound to team 2.
    oWorld.Row(iRequests >> 8, 1).i(0x01, 77).i(0x02, 1);
    oWorld.Row(iRequests >> 8, 2).i(0x01, 2).i(0x02, 1);
    const Timer_CTime oDay = TestCareer_fn_oDay(2, 3, 2005);
    oProcess.m_fn_vSponsorDayTurn(&oDay);
    // Requests that cannot be met are used up as well, otherwise they would come back on the next
    // day turn.
    EXPECT_EQ(oWorld.Rows(iRequests >> 8), 0);
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x02), 2), 2);
    EXPECT_EQ(oWorld.I(fn_iJoin(oWorld, 0x0E), 2), GM2_SPONSOR_STATE_Contract);
    EXPECT_TRUE(oLog.Has("no sponsor 77"));
    EXPECT_TRUE(oLog.Has("bound to team 2"));
}
