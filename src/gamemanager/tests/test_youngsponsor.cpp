// Young-rider sponsors: the spring window, the computer teams' rules, the player's offer score
// and the refusal of a rider already sponsored.
#include "gamemanager/Process_YoungSponsor.h"
#include "gamemanager/tests/Career_Fixture.h"

using YS = GM2_CGameProcess_YoungSponsor;

TEST(YoungSponsor, RulesOfTheComputerTeamsAndTheOfferScore)
{
    struct STries
    {
        i32x m_iDivision, n;
        f32x w;
        bool m_bTries;
    } const aTries[] = {{10, 0, 6.0f, true},   {10, 0, 6.01f, false}, {10, 1, 4.0f, true}, {10, 3, 2.0f, true}, {10, 4, 1.0f, true},
                        {10, 5, 0.0f, false},  {11, 0, 4.0f, true},   {11, 1, 2.1f, false}, {11, 4, 0.5f, true}, {11, 4, 0.6f, false},
                        {12, 0, 0.0f, false}};
    // A third argument equal to the limit still passes, as 6.0 does and 6.01 does not. The limit
    // shrinks as the second argument grows, and at 5 in division 10, or in division 12 at once,
    // even 0.0 fails.
    for (const STries &c : aTries)
        EXPECT_EQ(YS::s_fn_bTries(c.m_iDivision, c.n, c.w), c.m_bTries) << c.m_iDivision << " " << c.n << " " << c.w;
    EXPECT_EQ(YS::s_fn_iPackLevel(10, 60.0f), 3);
    EXPECT_EQ(YS::s_fn_iPackLevel(10, 90.0f), 2);
    EXPECT_EQ(YS::s_fn_iPackLevel(11, 10.5f), 2);
    EXPECT_EQ(YS::s_fn_iPackLevel(11, 61.0f), 1);
    EXPECT_TRUE(YS::s_fn_bAccepts(8, 100.0f));
    EXPECT_TRUE(YS::s_fn_bAccepts(6, 85.0f));
    EXPECT_FALSE(YS::s_fn_bAccepts(6, 85.5f));
    EXPECT_FALSE(YS::s_fn_bAccepts(1, 5.5f));
    // The lowest draw of 0 is still refused, so 9 has no chance at all, although 8 accepts at 100.
    EXPECT_FALSE(YS::s_fn_bAccepts(9, 0.0f));

    struct SScore
    {
        i32x m_iNegotiation, m_iLevel, E, F, m_iScore;
    } const aScores[] = {{0, 1, 1, 2, -40}, {10, 3, 1, 1, 90}, {4, 2, 4, 5, 40}, {4, 2, 4, 3, 20}, {4, 2, 20, 20, 5},
                         {4, 2, 10, 7, 20}, {4, 2, 8, 8, 15},  {11, 2, 29, 1, 40}, {-1, 2, 6, 7, 5}};
    // With negotiation 4 and level 2 held fixed, the last two values alone move the score: 4 and 5
    // give 40, 4 and 3 give 20. Equal values earn no fixed bonus, since 8 and 8 give 15 but 20 and
    // 20 only 5.
    for (const SScore &c : aScores)
        EXPECT_EQ(YS::s_fn_iOfferScore(c.m_iNegotiation, c.m_iLevel, c.E, c.F), c.m_iScore) << c.E << " " << c.F;
}

TEST(YoungSponsor, NoSearchOnTwentyEighthFebruaryASearchOnFirstMarch)
{
    TestCareer_CWorld oWorld;
    YS oProcess;
    // Young free riders of potential 8 in area 1, where every team is present.
    for (i32x r = 20; r < 40; r++)
        oWorld.Row(0x11, r).i(0x05, 62).i(0x53, 8).i(0x70, 1);
    for (i32x t = 1; t <= 6; t++)
        oWorld.Row(0x2D, t).li(0x6A, {1});
    // The comma keeps both calls inside the loop without braces. The list needs its size before
    // slot 0 can be written.
    for (i32x t = 1; t <= 6; t++)
        DBS_CAccessor(oWorld.Get(), 0x2D6A).SetListSize(EROW_Key, t, 1), DBS_CAccessor(oWorld.Get(), 0x2D6A).iListSet(EROW_Key, t, 0, 1);
    auto Sponsored = [&]() {
        i32x n = 0;
        for (i32x r = 20; r < 40; r++)
            n += oWorld.I(0x1178, r) != 0;
        return n;
    };
    // These are the days just outside the window. They must run before the days inside it, because
    // the world is shared and the count is still expected to be 0.
    for (const auto &[iDay, iMonth] : {std::pair{28, 2}, std::pair{1, 6}})
    {
        const Timer_CTime oDay = TestCareer_fn_oDay(iDay, iMonth, 2005);
        for (i32x n = 0; n < 100; n++)
            oProcess.m_fn_vDayTurn(&oDay);
        EXPECT_EQ(Sponsored(), 0) << iDay << "/" << iMonth;
    }
    i32x iBefore = 0;
    for (const auto &[iDay, iMonth] : {std::pair{1, 3}, std::pair{31, 5}})
    {
        const Timer_CTime oDay = TestCareer_fn_oDay(iDay, iMonth, 2005);
        for (i32x n = 0; n < 60; n++)
            oProcess.m_fn_vDayTurn(&oDay);
        // The second day must add to the first, so some of the twenty riders have to be left over
        // after the first 60 turns.
        EXPECT_GT(Sponsored(), iBefore) << iDay << "/" << iMonth;
        iBefore = Sponsored();
    }
    // Only computer teams, only levels 1 to 3.
    for (i32x r = 20; r < 40; r++)
    {
        EXPECT_NE(oWorld.I(0x1178, r), 1);
        if (oWorld.I(0x1178, r) != 0)
        {
            EXPECT_GE(oWorld.I(0x1179, r), 1);
            EXPECT_LE(oWorld.I(0x1179, r), 3);
        }
    }
}

TEST(YoungSponsor, AnAlreadySponsoredRiderRefuses)
{
    TestCareer_CWorld oWorld;
    TestGM_CLogCapture oLog;
    YS oProcess;
    oWorld.Row(0x11, 20).i(0x05, 62).i(0x08, 2).i(0x53, 8).i(0x1178 & 0xFF, 3);
    oWorld.Row(0x11, 21).i(0x05, 62).i(0x08, 1).i(0x53, 8);
    // The player's manager at his best: 30 + 10 + 50 = 90.
    oWorld.SetI(0x1E13, 1, 10);
    oWorld.SetI(0x2D0A, 1, 2);
    for (i32x n = 0; n < 20; n++)
        EXPECT_EQ(RegFire3(OfferYoungSponsor, 20, 1, 3), 0);
    EXPECT_EQ(oWorld.I(0x1178, 20), 3);
    // A refusal picks one of three messages, so only their sum is fixed: one for each of the 20
    // offers.
    EXPECT_EQ(oWorld.News(553).size() + oWorld.News(554).size() + oWorld.News(555).size(), 20u);
    // At -40 nobody accepts.
    oWorld.SetI(0x1E13, 1, 0);
    // Negotiation 0, a pack of level 1, rider 21 with 1 in 0x08 and the team with 2 in 0x0A match
    // the score case 0, 1, 1, 2, which gives -40.
    oWorld.SetI(0x2D0A, 1, 2);
    oWorld.SetI(0x1108, 21, 1);
    for (i32x n = 0; n < 20; n++)
        EXPECT_EQ(RegFire3(OfferYoungSponsor, 21, 1, 1), 0);
    // A pack of an unknown level, an unknown rider or team: reported, nothing read.
    EXPECT_EQ(RegFire3(OfferYoungSponsor, 21, 1, 4), 0);
    EXPECT_EQ(RegFire3(OfferYoungSponsor, 999, 1, 2), 0);
    // 62 is a team number that free riders carry, yet it cannot act as a sponsor.
    EXPECT_EQ(RegFire3(OfferYoungSponsor, 21, 62, 2), 0);
    EXPECT_TRUE(oLog.Has("with a pack of level 4 refused"));
    EXPECT_TRUE(oLog.Has("to rider 999"));
    EXPECT_EQ(oWorld.I(0x1178, 21), 0);
}
