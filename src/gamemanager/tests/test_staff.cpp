// Staff: prices by role and rating, the set-up that gives each active team one trainer, doctor
// and supervisor (country first, lowest rating, a report when the pool runs out), the riders'
// trainers, and contracts ending the day after their end date.
#include "gamemanager/Process_Staff.h"
#include "gamemanager/tests/Career_Fixture.h"

using ST = GM2_CGameProcess_Staff;

// Each case pins one point of the price curve, and the wage is half the fee in each of them. The
// same rating costs differently by role: at 32 role 5 costs 8000 and role 4 costs 5000. Role 3 has
// no price, so both amounts must come out as 0.
TEST(Staff, PricesAndFameByRoleAndRating)
{
    struct SCase
    {
        i32x m_iRole;
        f32x m_fRating, m_fFee, m_fWage;
    } const aCases[] = {{5, 0.0f, 4000.0f, 2000.0f},     {5, 32.0f, 8000.0f, 4000.0f},   {5, 40.0f, 11000.0f, 5500.0f},
                        {5, 98.0f, 75000.0f, 37500.0f},  {5, 100.0f, 100000.0f, 50000.0f}, {4, 16.0f, 4000.0f, 2000.0f},
                        {4, 32.0f, 5000.0f, 2500.0f},    {4, 100.0f, 15500.0f, 7750.0f}, {14, 32.0f, 8000.0f, 4000.0f},
                        {14, 64.0f, 20000.0f, 10000.0f}, {3, 50.0f, 0.0f, 0.0f}};
    for (const SCase &c : aCases)
    {
        // Both outputs start at -1, a value no case expects, so a role for which the function
        // wrote nothing would fail, even where 0 is expected.
        f32x fFee = -1.0f, fWage = -1.0f;
        ST::s_fn_vPrice(c.m_iRole, c.m_fRating, fFee, fWage);
        EXPECT_EQ(fFee, c.m_fFee) << c.m_iRole << " " << c.m_fRating;
        EXPECT_EQ(fWage, c.m_fWage) << c.m_iRole << " " << c.m_fRating;
    }
    // Pairs on either side of a threshold show that 32, 64 and 96 belong to the higher fame: 31.9
    // gives 1 and 32 gives 2.
    const std::pair<f32x, i32x> aFames[] = {{0.0f, 1}, {31.9f, 1}, {32.0f, 2}, {63.99f, 2}, {64.0f, 3}, {96.0f, 4}, {100.0f, 4}};
    for (const auto &[fRating, iFame] : aFames)
        EXPECT_EQ(ST::s_fn_iFame(fRating), iFame) << fRating;
}

TEST(Staff, EachActiveTeamGetsOneOfEachRoleFromItsCountryFirst)
{
    TestCareer_CWorld oWorld;
    TestGM_CLogCapture oLog;
    // Teams 2, 4, 6 are of country 1, teams 1, 3, 5 of country 2; all active.
    const std::pair<i32x, f32x> aTrainers[] = {{1, 40.0f}, {1, 50.0f}, {1, 60.0f}, {2, 10.0f}, {1, 90.0f}, {1, 70.0f}, {1, 95.0f}, {1, 99.0f}};
    // One key counter runs through the three loops, so role 5 takes rows 1 to 8, role 4 rows 9 to
    // 14 and role 14 rows 15 to 19. The expectations below name rows by these keys, so adding a
    // row shifts those after it.
    i32x iKey = 1;
    for (const auto &[iCountry, fRating] : aTrainers)
        oWorld.Row(0x2B, iKey++).i(0x01, 3).i(0x03, 5).i(0x05, iCountry).f(0x08, fRating);
    for (i32x d = 0; d < 6; d++)
        oWorld.Row(0x2B, iKey++).i(0x01, 0).i(0x03, 4).i(0x05, 1).f(0x08, 20.0f + f32x(d));
    for (i32x s = 0; s < 5; s++)
        oWorld.Row(0x2B, iKey++).i(0x01, 61).i(0x03, 14).i(0x05, 2).f(0x08, 30.0f + f32x(s));
    ST oProcess;
    oProcess.m_fn_vInit();

    // Indexed by team, with slot 0 unused. The values fit teams served in the order 2, 4, 6, 1, 3,
    // 5. Teams 2, 4 and 6 take the ratings 40, 50 and 60 of their country, and team 1 takes row 4,
    // the one trainer of country 2. Teams 3 and 5 then find none of their own and take the lowest
    // left, 70 and 90.
    const i32x a7_iTrainerOf[7] = {0, 4, 1, 6, 2, 5, 3};
    for (i32x t = 1; t <= 6; t++)
    {
        EXPECT_EQ(oWorld.I(0x2B01, a7_iTrainerOf[t]), t) << t;
        EXPECT_EQ(oWorld.I(0x2B09, a7_iTrainerOf[t]), TestGM_fn_iDate(31, 12, 2006));
        i32x a3_iRoles[3] = {0, 0, 0};
        for (i32x s = 1; s < iKey; s++)
            if (oWorld.I(0x2B01, s) == t)
                a3_iRoles[oWorld.I(0x2B03, s) == 5 ? 0 : oWorld.I(0x2B03, s) == 4 ? 1 : 2]++;
        EXPECT_EQ(a3_iRoles[0], 1) << t;
        EXPECT_EQ(a3_iRoles[1], 1) << t;
        // Five rows of role 14 serve six teams, so the team served last, 5, goes without although
        // the rows are of its own country.
        EXPECT_EQ(a3_iRoles[2], t == 5 ? 0 : 1) << t;
    }
    EXPECT_TRUE(oLog.Has("not enough staff (role 14) in DB: team 5 gets none"));
    // Fewer free than the market keeps: none leaves it.
    EXPECT_EQ(oWorld.I(0x2B01, 7), 61);
    EXPECT_EQ(oWorld.I(0x2B01, 8), 61);
    // Prices and fame follow the ratings; the drawn one got a role and a rating.
    EXPECT_EQ(oWorld.F(0x2B06, 4), 5250.0f);
    EXPECT_EQ(oWorld.I(0x2B04, 8), 4);
    // Riders follow their team's trainer.
    EXPECT_EQ(oWorld.I(0x1134, 1), 4);
    EXPECT_EQ(oWorld.I(0x1134, 3), 1);
}

TEST(Staff, ARandomStaffMemberDrawsItsRoleAndRatingAndTheMarketKeepsItsShare)
{
    TestCareer_CWorld oWorld;
    // Role 0 with column 0x0A set leaves role and rating to be drawn, so the checks below use
    // ranges and relations instead of fixed values.
    for (i32x s = 1; s <= 100; s++)
        oWorld.Row(0x2B, s).i(0x01, 0).i(0x03, 0).i(0x0A, 1);
    ST oProcess;
    oProcess.m_fn_vInit();
    i32x iFree = 0, iEmployed = 0;
    for (i32x s = 1; s <= 100; s++)
    {
        const i32x iRole = oWorld.I(0x2B03, s);
        EXPECT_TRUE(iRole == 4 || iRole == 5 || iRole == 14) << iRole;
        EXPECT_GE(oWorld.F(0x2B08, s), 0.0f);
        EXPECT_LE(oWorld.F(0x2B08, s), 100.0f);
        EXPECT_EQ(oWorld.I(0x2B04, s), ST::s_fn_iFame(oWorld.F(0x2B08, s)));
        iFree += oWorld.I(0x2B01, s) == 61;
        iEmployed += oWorld.I(0x2B01, s) >= 1 && oWorld.I(0x2B01, s) <= 6;
    }
    // Six teams with three roles each make 18. That leaves 82 rows, so the upper bound of 70 also
    // demands that at least 12 of them end up neither employed nor on the market.
    EXPECT_EQ(iEmployed, 18);
    EXPECT_GE(iFree, 30);
    EXPECT_LE(iFree, 70);
}

TEST(Staff, AContractEndingTodayLastsUntilTheNextTurn)
{
    TestCareer_CWorld oWorld;
    oWorld.Row(0x2B, 1).i(0x01, 1).i(0x03, 5).i(0x09, TestGM_fn_iDate(10, 3, 2005));
    oWorld.Row(0x2B, 2).i(0x01, 2).i(0x03, 4).i(0x09, TestGM_fn_iDate(10, 3, 2005));
    // Riders 1 and 2 point to staff row 1 through one column and rider 3 to row 2 through another,
    // so the end of a contract has to clear both kinds of link.
    oWorld.SetI(0x1134, 1, 1);
    oWorld.SetI(0x1134, 2, 1);
    oWorld.SetI(0x11AA, 3, 2);
    ST oProcess;
    const Timer_CTime oToday = TestCareer_fn_oDay(10, 3, 2005), oTomorrow = TestCareer_fn_oDay(11, 3, 2005);
    oProcess.m_fn_vDayTurn(&oToday);
    EXPECT_EQ(oWorld.I(0x2B01, 1), 1);
    EXPECT_EQ(oWorld.I(0x1134, 1), 1);
    // The first turn falls on the end date itself and must change nothing. This one, a day later,
    // frees both staff members, clears the end date and resets the riders' links to 0.
    oProcess.m_fn_vDayTurn(&oTomorrow);
    EXPECT_EQ(oWorld.I(0x2B01, 1), 61);
    EXPECT_EQ(oWorld.I(0x2B09, 1), 0);
    EXPECT_EQ(oWorld.I(0x1134, 1), 0);
    EXPECT_EQ(oWorld.I(0x1134, 2), 0);
    EXPECT_EQ(oWorld.I(0x2B01, 2), 61);
    EXPECT_EQ(oWorld.I(0x11AA, 3), 0);
}
