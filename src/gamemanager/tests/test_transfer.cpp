// Transfer market and contracts: the registry answers, the rider's answers and demands, the
// signing and its money, scheduled extensions, and rows that scripts wrote wrong.
#include "gamemanager/Process_Transfer.h"
#include "gamemanager/tests/Career_Fixture.h"

using TR = GM2_CGameProcess_Transfer;

namespace
{
// Moves the row out so that the caller can chain further columns in the same statement, such as
// the wage 0x06, the years 0x07 or the break-up value 0x0F.
WG_CRow fn_oNego(TestCareer_CWorld &_roWorld, i32x _iKey, i32x _iCyclist, i32x _iTeam, i32x _iState)
{
    return std::move(_roWorld.Row(0xB8, _iKey).i(0x01, _iCyclist).i(0x02, _iTeam).i(0x03, _iState));
}

// Links both sides: the contract row names the rider, and the rider's 0x1114 names the contract as
// his current one. The rider's row is created before this is called. 0x0A = 1 marks the contract
// as active.
i32x fn_iContract(TestCareer_CWorld &_roWorld, i32x _iKey, i32x _iCyclist, i32x _iTeam, i32x _iEnd)
{
    _roWorld.Row(0x0F, _iKey).i(0x01, _iCyclist).i(0x02, _iTeam).f(0x04, 2000.0f).i(0x05, _iEnd).i(0x0A, 1);
    _roWorld.SetI(0x1114, _iCyclist, _iKey);
    return _iKey;
}

// The date goes in twice because the turn takes its day as an argument while the registry answers
// read the manager's date. The two must agree, or one turn would work with two different days.
void fn_vTurn(TestCareer_CWorld &_roWorld, TR &_roProcess, i32x _iDay, i32x _iMonth, i32x _iYear)
{
    _roWorld.m_oManager.SelectStartDate(_iDay, _iMonth, _iYear);
    const Timer_CTime oDay = TestCareer_fn_oDay(_iDay, _iMonth, _iYear);
    _roProcess.m_fn_vTransferDayTurn(&oDay);
}
} // namespace

TEST(Transfer, PureRules)
{
    struct SBreakUp
    {
        i32x a, P;
        f32x x;
        i32x v;
    } const aBreakUps[] = {{19, 8, 420.0f, 750000}, {30, 1, 300.0f, 9000}, {30, 9, 310.0f, 9000}, {26, 1, 430.0f, 900000},
                           {30, 1, 350.0f, 45000}};
    for (const SBreakUp &c : aBreakUps)
        EXPECT_EQ(TR::s_fn_iBreakUpValue(c.a, c.P, c.x), c.v) << c.a << " " << c.P << " " << c.x;

    // The steps are uneven, 8 from 4 to 5 and 12 from 5 to 6, so no single factor would give all
    // three results.
    EXPECT_EQ(TR::s_fn_iMood(4), 42);
    EXPECT_EQ(TR::s_fn_iMood(5), 50);
    EXPECT_EQ(TR::s_fn_iMood(6), 62);

    // From 16 January to 24 July every contracted rider refuses; never up to 15 January or
    // from 16 September; in between by the draw less the manager's adjustment.
    struct SWill
    {
        i32x d, m, c;
        f32x r;
        bool b;
    } const aWills[] = {{16, 1, 10, 0.0f, true},  {24, 7, 10, 0.0f, true},  {15, 1, 0, 100.0f, false}, {16, 9, 0, 100.0f, false},
                        {31, 7, 4, 19.9f, false}, {31, 7, 4, 20.0f, true},  {1, 8, 10, 69.0f, false},  {31, 8, 0, 40.0f, true},
                        {15, 9, 4, 79.9f, false}, {15, 9, 4, 80.0f, true},  {25, 7, 20, 49.0f, false}};
    // The pairs 19.9 / 20.0 and 79.9 / 80.0 pin the edge: a draw equal to the limit already
    // refuses. With the same adjustment of 4 that limit climbs from 20 on 31 July to 80 on 15
    // September, so refusals grow rarer as the window goes on.
    for (const SWill &c : aWills)
        EXPECT_EQ(TR::s_fn_bRefusesWillingness(c.d, c.m, c.c, c.r), c.b) << c.d << "/" << c.m << " " << c.r;

    // The standing table and its line that depends on the division that counts.
    EXPECT_TRUE(TR::s_fn_bRefusesStanding(410.0f, 4, 10, 6, 10, 1, 3));
    EXPECT_FALSE(TR::s_fn_bRefusesStanding(410.0f, 4, 10, 5, 10, 1, 3));
    EXPECT_FALSE(TR::s_fn_bRefusesStanding(500.0f, 8, 12, 20, 12, 1, 3));
    // This call and the next differ only in the last argument, 11 against 3, and that alone turns
    // the refusal around.
    EXPECT_TRUE(TR::s_fn_bRefusesStanding(378.0f, 6, 11, 3, 11, 1, 11));
    EXPECT_FALSE(TR::s_fn_bRefusesStanding(378.0f, 6, 11, 3, 11, 1, 3));
    EXPECT_FALSE(TR::s_fn_bRefusesStanding(378.0f, 6, 11, 3, 10, 1, 8));

    // GetCyclistSignNow(95) answers 1 on every day from 1 October to 17 January.
    for (const auto &[d, m] : {std::pair{1, 10}, std::pair{31, 12}, std::pair{17, 1}})
        for (f32x r : {0.0f, 50.0f, 100.0f})
            EXPECT_EQ(TR::s_fn_iSignNow(d, m, 95, r), 1);
    EXPECT_EQ(TR::s_fn_iSignNow(1, 9, 95, 75.0f), 0);
    // The draw has to stay below the limit to give 1: at 60 on 25 July 29.9 passes and 30.0 does
    // not.
    EXPECT_EQ(TR::s_fn_iSignNow(25, 7, 60, 29.9f), 1);
    EXPECT_EQ(TR::s_fn_iSignNow(25, 7, 60, 30.0f), 0);

    EXPECT_EQ(TR::s_fn_iDemandB(16, 1, 30, 84.9f), 2);
    EXPECT_EQ(TR::s_fn_iDemandB(18, 2, 20, 80.0f), 0);
    EXPECT_EQ(TR::s_fn_fWageFactor(22, 4.9f), 0.80f);
    EXPECT_EQ(TR::s_fn_fWageFactor(31, 99.0f), 1.25f);
    EXPECT_EQ(TR::s_fn_iDemandedYears(35, 80.0f), 2);
}

TEST(Transfer, FreeRidersAnswerWithinThreeToSevenDaysContractedRidersRefuseInSpring)
{
    TestCareer_CWorld oWorld;
    TR oProcess;
    // Riders 10 to 19 are free, split between the two teams 61 and 62 that hold free riders, so
    // both are covered. Riders 20 to 29 belong to team 2 and get contracts below.
    for (i32x r = 10; r < 30; r++)
        oWorld.Row(0x11, r).i(0x05, r < 20 ? (r % 2 ? 61 : 62) : 2).i(0x26, 25).f(0x54, 300.0f);
    for (i32x r = 20; r < 30; r++)
        fn_iContract(oWorld, r, r, 2, TestGM_fn_iDate(31, 10, 2007));
    for (i32x r = 10; r < 30; r++)
        fn_oNego(oWorld, r, r, 3, NEGO_CyclistDeciding);
    // 1 March lies between 16 January and 24 July, when a contracted rider refuses whatever the
    // draw, so the outcome for riders 20 to 29 does not hang on the random seed.
    fn_vTurn(oWorld, oProcess, 1, 3, 2005);
    const i32x iToday = TestGM_fn_iDate(1, 3, 2005);
    for (i32x r = 10; r < 20; r++)
    {
        ASSERT_EQ(oWorld.I(0xB803, r), NEGO_AnswerPending) << r;
        // Dates count seconds, so 86400 makes days. The integer division drops a part day: an
        // answer due after 3.9 days counts as 3.
        const i32x iDays = (oWorld.I(0xB804, r) - iToday) / 86400;
        EXPECT_GE(iDays, 3);
        EXPECT_LE(iDays, 7);
    }
    for (i32x r = 20; r < 30; r++)
        EXPECT_EQ(oWorld.I(0xB803, r), NEGO_Closed) << r;
    // Closed rows go at the next turn.
    fn_vTurn(oWorld, oProcess, 2, 3, 2005);
    for (i32x r = 20; r < 30; r++)
        EXPECT_FALSE(DBS_CAccessor(oWorld.Get(), 0xB800).IsKey(r));
}

TEST(Transfer, BreakupValueMovesMoneyFromBuyerToSeller)
{
    // A value of 0 is a move without a fee and has its own message, 678. The value 1 is the
    // smallest fee and must already bring message 152.
    struct SCase
    {
        i32x V;
        i32x m_iText;
    } const aCases[] = {{0, 678}, {1, 152}, {250000, 152}};
    for (const SCase &c : aCases)
    {
        TestCareer_CWorld oWorld;
        TR oProcess;
        oWorld.Row(0x11, 10).i(0x05, 2).i(0x0D, 4);
        fn_iContract(oWorld, 5, 10, 2, TestGM_fn_iDate(31, 10, 2005));
        fn_oNego(oWorld, 1, 10, 3, NEGO_Concluded)
            .f(0x06, 3000.0f).i(0x07, 2).i(0x0D, 7).i(0x0F, c.V);
        // Team 4 still has a plan and an open negotiation for the same rider. Both must disappear
        // once he signs for team 3, or a second signing could follow.
        oWorld.Row(0xC2, 1).i(0x01, 10).i(0x05, 4);
        fn_oNego(oWorld, 2, 10, 4, NEGO_CyclistDeciding);
        // Before 30 October the signing waits.
        fn_vTurn(oWorld, oProcess, 29, 10, 2005);
        EXPECT_EQ(oWorld.I(0x1105, 10), 2);
        fn_vTurn(oWorld, oProcess, 30, 10, 2005);
        EXPECT_EQ(oWorld.I(0x1105, 10), 3);
        // The key of the new contract is not known beforehand, so it is read from the rider. The
        // old contract 5 stays in the table and only loses its active mark.
        const i32x N = oWorld.I(0x1114, 10);
        EXPECT_NE(N, 5);
        EXPECT_EQ(oWorld.I(0x0F0A, 5), 0);
        EXPECT_EQ(oWorld.I(0x0F0A, N), 1);
        EXPECT_EQ(oWorld.I(0x0F02, N), 3);
        EXPECT_EQ(oWorld.F(0x0F04, N), 3000.0f);
        // Two years agreed in October 2005 count from the end of that season, which gives 31
        // October 2007.
        EXPECT_EQ(oWorld.I(0x0F05, N), TestGM_fn_iDate(31, 10, 2007));
        EXPECT_EQ(oWorld.I(0x110D, 10), 7);
        EXPECT_EQ(oWorld.I(0x110F, 10), 9);
        // The fee is booked in two columns on each side, negative for the buyer and positive for
        // the seller. With a fee of 0 the expected value is -0.0f, which still compares equal to
        // 0.0f.
        EXPECT_EQ(oWorld.F(0x2D33, 3), -f32x(c.V));
        EXPECT_EQ(oWorld.F(0x2D35, 3), -f32x(c.V));
        EXPECT_EQ(oWorld.F(0x2D32, 2), f32x(c.V));
        EXPECT_EQ(oWorld.F(0x2D34, 2), f32x(c.V));
        EXPECT_EQ(oWorld.News(c.m_iText).size(), 1u);
        // All his negotiations and plans are gone.
        EXPECT_EQ(oWorld.Rows(0xB8), 0);
        EXPECT_EQ(oWorld.Rows(0xC2), 0);
    }
}

TEST(Transfer, ScheduledExtensionOfARiderWithoutContractMakesItHisCurrentOne)
{
    TestCareer_CWorld oWorld;
    TR oProcess;
    oWorld.Row(0x11, 10).i(0x05, 2);
    oWorld.Row(0x11, 11).i(0x05, 2);
    fn_iContract(oWorld, 5, 11, 2, TestGM_fn_iDate(31, 10, 2005));
    for (i32x r : {10, 11})
    {
        fn_oNego(oWorld, r, r, 2, NEGO_ExtensionScheduled)
            .i(0x0A, TestGM_fn_iDate(10, 8, 2005)).i(0x07, 2).f(0x06, 4000.0f);
    }
    fn_vTurn(oWorld, oProcess, 9, 8, 2005);
    EXPECT_EQ(oWorld.Rows(0xB8), 2);
    fn_vTurn(oWorld, oProcess, 10, 8, 2005);
    EXPECT_EQ(oWorld.Rows(0xB8), 0);
    // Rider 11 already has contract 5, so it is changed in place: its end moves from 2005 to 2007
    // and its wage from 2000 to 4000. Rider 10 has none, so a new row must be made and linked to
    // him.
    EXPECT_EQ(oWorld.I(0x0F05, 5), TestGM_fn_iDate(31, 10, 2007));
    EXPECT_EQ(oWorld.F(0x0F04, 5), 4000.0f);
    const i32x C = oWorld.I(0x1114, 10);
    ASSERT_GT(C, 0);
    EXPECT_EQ(oWorld.I(0x0F01, C), 10);
    EXPECT_EQ(oWorld.I(0x0F02, C), 2);
    EXPECT_EQ(oWorld.I(0x0F0A, C), 1);
    EXPECT_EQ(oWorld.I(0x0F05, C), TestGM_fn_iDate(31, 10, 2007));
}

TEST(Transfer, RowsWrittenWrongAreReportedAndDropped)
{
    TestCareer_CWorld oWorld;
    TR oProcess;
    oWorld.Row(0x11, 10).i(0x05, 2);
    fn_iContract(oWorld, 5, 10, 2, TestGM_fn_iDate(31, 10, 2005));
    fn_oNego(oWorld, 1, 10, 3, 42);                      // unknown state
    fn_oNego(oWorld, 2, 999, 3, NEGO_OfferToCyclist);    // unknown rider
    fn_oNego(oWorld, 3, 10, 555, NEGO_OfferToCyclist);   // unknown team
    // From here on state, rider and team are valid and a single value is bad: 40 years, a wage of
    // -1000, a break-up value of -5 and an effective date of -100.
    fn_oNego(oWorld, 4, 10, 3, NEGO_Concluded)
        .i(0x07, 40).f(0x06, 1000.0f).i(0x0F, 5000);
    fn_oNego(oWorld, 5, 10, 3, NEGO_Concluded)
        .i(0x07, 1).f(0x06, -1000.0f).i(0x0F, 5000);
    fn_oNego(oWorld, 6, 10, 3, NEGO_BreakupAsked)
        .i(0x0F, -5);
    fn_oNego(oWorld, 7, 10, 2, NEGO_ExtensionScheduled)
        .i(0x07, 1).i(0x0A, -100);
    // On 1 November the concluded signings would be due, since they wait only until 30 October.
    // Rows 4 and 5 are therefore dropped for their bad values and not merely held back.
    fn_vTurn(oWorld, oProcess, 1, 11, 2005);
    EXPECT_EQ(oWorld.Rows(0xB8), 0);
    EXPECT_EQ(oWorld.I(0x1105, 10), 2);
    EXPECT_EQ(oWorld.I(0x1114, 10), 5);
    EXPECT_EQ(oWorld.I(0x0F05, 5), TestGM_fn_iDate(31, 10, 2005));
    EXPECT_EQ(oWorld.F(0x2D33, 3), 0.0f);
    EXPECT_EQ(oWorld.F(0x2D32, 2), 0.0f);
}

TEST(Transfer, ContractQuestions)
{
    TestCareer_CWorld oWorld;
    TR oProcess;
    oWorld.Row(0x11, 10).i(0x05, 2).f(0x54, 300.0f);
    oWorld.Row(0x11, 11).i(0x05, 2).f(0x54, 300.0f);
    fn_iContract(oWorld, 5, 10, 2, TestGM_fn_iDate(31, 10, 2005));
    fn_iContract(oWorld, 6, 11, 2, TestGM_fn_iDate(31, 10, 2007));
    // Contract 6 is turned into one signed with team 4 while rider 11 still rides for team 2. The
    // question about a new team must therefore answer from the contract, and it gives -1 when
    // there is none for next year.
    oWorld.SetI(0x0F0B, 6, TestGM_fn_iDate(2, 11, 2005));
    oWorld.SetI(0x0F02, 6, 4);
    oWorld.m_oManager.SelectStartDate(1, 3, 2005);
    EXPECT_EQ(RegFire1(IsCyclistGotAContractForNextYear, 10), 0);
    EXPECT_EQ(RegFire1(IsCyclistGotAContractForNextYear, 11), 1);
    EXPECT_EQ(RegFire1(GetTeamCyclistGotANewContractForNextYear, 10), -1);
    EXPECT_EQ(RegFire1(GetTeamCyclistGotANewContractForNextYear, 11), 4);
    EXPECT_EQ(RegFire1(GetCyclistContractBreakUpValue, 10), TR::s_fn_iBreakUpValue(0, 1, 300.0f));
    // Between 18 January and 31 July no team releases a rider; a rider whose contracts all end
    // before next season is always released after that.
    for (const auto &[d, m] : {std::pair{18, 1}, std::pair{1, 5}, std::pair{31, 7}})
    {
        oWorld.m_oManager.SelectStartDate(d, m, 2005);
        EXPECT_EQ(RegFire2(IsTeamOkForContractBreakup, 3, 10), 0);
        EXPECT_EQ(RegFire2(IsTeamOkForContractBreakup, 3, 11), 0);
    }
    // The first day after the closed period. Only rider 10 is asked, because his last contract
    // ends on 31 October 2005 and his release is certain; rider 11 is bound until 2007.
    oWorld.m_oManager.SelectStartDate(1, 8, 2005);
    EXPECT_EQ(RegFire2(IsTeamOkForContractBreakup, 3, 10), 1);
}
