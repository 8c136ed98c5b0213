// Computer teams' transfers and their recruitment planning: retirements, extensions, the
// rider's choice, the roster filling of 10 December, the plans' dates and what concluding
// removes, and the rider types the plans look for.
#include "gamemanager/Process_RiderType.h"
#include "gamemanager/Process_Transfer.h"
#include "gamemanager/tests/Career_Fixture.h"

using IA = GM2_CGameProcess_Transfer_IA;
using RT = GM2_CGameProcess_RiderType;

namespace
{
void fn_vAt(TestCareer_CWorld &_roWorld, i32x _iDay, i32x _iMonth)
{
    _roWorld.m_oManager.SelectStartDate(_iDay, _iMonth, 2005);
}
} // namespace

TEST(TransferIA, RetirementAndOfferScores)
{
    struct SRetire
    {
        i32x a, P;
        bool m_bFree;
        f32x r;
        bool b;
    } const aRetires[] = {{40, 8, false, 100.0f, true}, {45, 1, false, 100.0f, true}, {27, 1, true, 0.0f, false},
                          {36, 2, true, 100.0f, true},  {36, 2, false, 0.0f, false},  {28, 6, true, 0.0f, false},
                          {39, 7, true, 79.9f, true},   {39, 7, true, 80.0f, false},  {30, 4, true, 4.9f, true}};
    for (const SRetire &c : aRetires)
        EXPECT_EQ(IA::s_fn_bRetires(c.a, c.P, c.m_bFree, c.r), c.b) << c.a << " " << c.P;

    // Offers of 100000 and 80000: the higher scores 0, the lower 1 + 10.
    EXPECT_EQ(IA::s_fn_iOfferScore(0, 100000.0f, 100000.0f, -1, 0), 0);
    EXPECT_EQ(IA::s_fn_iOfferScore(1, 80000.0f, 100000.0f, -1, 0), 11);
    EXPECT_EQ(IA::s_fn_iOfferScore(1, 50000.0f, 100000.0f, -1, 0), 26);
    // A human team with mood 20 adds 6, and its manager's characteristic counts.
    EXPECT_EQ(IA::s_fn_iOfferScore(0, 100000.0f, 100000.0f, 20, 4), 6);
    EXPECT_EQ(IA::s_fn_iOfferScore(0, 100000.0f, 100000.0f, 95, 9), -4);
    EXPECT_EQ(IA::s_fn_iOfferScore(0, 100000.0f, 100000.0f, 80, 1), 1);

    ASSERT_NE(IA::s_fn_poTable(1, 7), nullptr);
    EXPECT_EQ(IA::s_fn_poTable(1, 7), IA::s_fn_poTable(1, 1));
    EXPECT_EQ(IA::s_fn_poTable(4, 9), IA::s_fn_poTable(4, 3));
    EXPECT_EQ(IA::s_fn_poTable(7, 1), nullptr);
    EXPECT_EQ(IA::s_fn_poTable(0, 1), nullptr);
    EXPECT_EQ(IA::s_fn_poTable(1, 0)->front(), std::vector<i32x>{16});
}

TEST(TransferIA, SixtyPercentExtendedNinetyPercentOfOwnRidersSkipped)
{
    TestCareer_CWorld oWorld;
    IA oProcess;
    const i32x n = 4000;
    for (i32x r = 100; r < 100 + n; r++)
        oWorld.Row(0x11, r).i(0x05, 3).i(0x85, 1).i(0x26, 25);
    fn_vAt(oWorld, 24, 7);
    // A day turn before 25 July does nothing but take the database; the planning is then
    // driven directly, the fixed seed keeping the draws repeatable.
    const Timer_CTime oDay = TestCareer_fn_oDay(24, 7, 2005);
    oProcess.m_fn_vTransferIADayTurn(&oDay);
    oProcess.m_fn_vPlanExtensions(3);
    i32x iExtended = 0, iAugust = 0;
    for (i32x r = 100; r < 100 + n; r++)
        iExtended += oWorld.I(0x1187, r);
    DBS_CAccessor oKey(oWorld.Get(), 0xB800), oEffect(oWorld.Get(), 0xB80A), oState(oWorld.Get(), 0xB803);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        EXPECT_EQ(oState.iGet(EROW_Index, i), NEGO_ExtensionScheduled);
        const i32x e = oEffect.iGet(EROW_Index, i);
        EXPECT_GE(e, TestGM_fn_iDate(1, 8, 2005) - 43200);
        EXPECT_LE(e, TestGM_fn_iDate(31, 10, 2005) + 43200);
        iAugust += e <= TestGM_fn_iDate(31, 8, 2005) + 43200;
    }
    EXPECT_EQ(oKey.GetNumRows(), iExtended);
    EXPECT_NEAR(double(iExtended) / n, 0.60, 0.03);
    EXPECT_NEAR(double(iAugust) / iExtended, 0.50, 0.04);
    for (i32x r = 100; r < 100 + n; r++)
        if (oWorld.I(0x1187, r) == 1)
            EXPECT_EQ(oWorld.I(0x1185, r), 0);

    // A rider under an active contract with the planning team is skipped nine times in ten.
    oWorld.Row(0x0F, 1).i(0x01, 100).i(0x02, 3).i(0x0A, 1);
    oWorld.SetI(0x1114, 100, 1);
    i32x iSkipped = 0;
    for (i32x k = 0; k < n; k++)
        iSkipped += !oProcess.m_fn_bIsCandidate(100, 3);
    EXPECT_NEAR(double(iSkipped) / n, 0.90, 0.02);
    for (i32x k = 0; k < 100; k++)
        EXPECT_TRUE(oProcess.m_fn_bIsCandidate(100, 4));
}

TEST(TransferIA, OnTenthDecemberADivisionElevenTeamOfTenReceivesFour)
{
    TestCareer_CWorld oWorld;
    IA oProcess;
    // Teams 2 and 3 are full; team 4 (division 11) has 10 riders; 30 free riders wait.
    for (i32x t : {2, 3})
        for (i32x r = 0; r < 30; r++)
            oWorld.Row(0x11, 1000 + t * 100 + r).i(0x05, t);
    for (i32x r = 0; r < 10; r++)
        oWorld.Row(0x11, 1400 + r).i(0x05, 4);
    for (i32x r = 0; r < 30; r++)
        oWorld.Row(0x11, 2000 + r).i(0x05, 61).i(0x0A, r == 0 ? 5 : 3).f(0x54, 300.0f + f32x(r)).i(0x26, 30);
    oWorld.SetI(0x2D23, 5, 1);
    oWorld.SetI(0x2D23, 4, 2);
    oWorld.SetI(0x2D23, 6, 3);
    fn_vAt(oWorld, 10, 12);
    const Timer_CTime oDay = TestCareer_fn_oDay(10, 12, 2005);
    oProcess.m_fn_vTransferIADayTurn(&oDay);
    auto fnCount = [&](i32x _iTeam) { return RegFire1(GetNumCyclistsInTeam, _iTeam); };
    // Team 5 comes first in the order and takes the best free riders.
    EXPECT_EQ(fnCount(5), 14);
    EXPECT_EQ(oWorld.I(0x1105, 2029), 5);
    EXPECT_EQ(fnCount(4), 14);
    // The retired rider stays where he is.
    EXPECT_EQ(oWorld.I(0x1105, 2000), 61);
    const i32x C = oWorld.I(0x1114, 2029);
    EXPECT_EQ(oWorld.I(0x0F02, C), 5);
    EXPECT_EQ(oWorld.I(0x0F0A, C), 1);
    EXPECT_EQ(oWorld.I(0x0F0B, C), TestGM_fn_iDate(10, 12, 2005));
    EXPECT_EQ(oWorld.F(0x1159, 2029), 50.0f);
    // Team 6 got the rest.
    EXPECT_EQ(fnCount(6), 29 - 14 - 4);
}

TEST(TransferIA, NoPlanBeforeTwentyFifthJulyAndConcludingRemovesTheMatchingPlans)
{
    TestCareer_CWorld oWorld;
    GM2_CGameProcess_Transfer oTransfer;
    IA oProcess;
    fn_vAt(oWorld, 27, 7);
    // A young rider sponsored by team 2, in the same country: the biggest negative shift.
    oWorld.Row(0x11, 50).i(0x05, 62).i(0x78, 2).i(0x08, 1);
    oWorld.SetI(0x2D0A, 2, 1);
    oWorld.SetI(0x2D22, 2, 1);
    // Drive through the public operations with the process's database set by a day turn.
    const Timer_CTime oDay = TestCareer_fn_oDay(27, 7, 2005);
    oProcess.m_fn_vTransferIADayTurn(&oDay);
    for (i32x k = 1; k <= 20; k++)
        for (i32x n = 0; n < 20; n++)
        {
            const i32x d = oProcess.m_fn_iPlanDateForCriterion(50, 2, k);
            EXPECT_GE(d, TestGM_fn_iDate(25, 7, 2005)) << k;
        }
    // A division-10 team ranked 2nd, another country: a criterion-1 plan from 4 to 20 August.
    oWorld.Row(0x11, 51).i(0x05, 4).i(0x08, 2);
    for (i32x n = 0; n < 200; n++)
    {
        const i32x d = oProcess.m_fn_iPlanDateForCriterion(51, 2, 1);
        EXPECT_GE(d, TestGM_fn_iDate(4, 8, 2005));
        EXPECT_LE(d, TestGM_fn_iDate(20, 8, 2005));
    }

    // Team 3 concludes for rider 51 on its criterion-4 plan: its other criterion-4 plans go at
    // the end of the plan step, every plan for rider 51 at once.
    oWorld.Row(0x11, 52).i(0x05, 4);
    oWorld.Row(0xC2, 1).i(0x01, 51).i(0x05, 3).i(0x03, 4).i(0x04, TestGM_fn_iDate(27, 7, 2005));
    oWorld.Row(0xC2, 2).i(0x01, 52).i(0x05, 3).i(0x03, 4).i(0x04, TestGM_fn_iDate(20, 9, 2005));
    oWorld.Row(0xC2, 3).i(0x01, 51).i(0x05, 2).i(0x03, 1).i(0x04, TestGM_fn_iDate(20, 9, 2005));
    oWorld.Row(0xC2, 4).i(0x01, 52).i(0x05, 3).i(0x03, 5).i(0x04, TestGM_fn_iDate(20, 9, 2005));
    oWorld.Row(0xC3, 1).i(0x01, 52).i(0x02, 3).i(0x06, 4).i(0x04, 1000).i(0x05, TestGM_fn_iDate(20, 9, 2005));
    fn_vAt(oWorld, 1, 8);
    const Timer_CTime oAugust = TestCareer_fn_oDay(1, 8, 2005);
    oProcess.m_fn_vTransferIADayTurn(&oAugust);
    DBS_CAccessor oPlan(oWorld.Get(), 0xC200);
    EXPECT_FALSE(oPlan.IsKey(1));
    EXPECT_FALSE(oPlan.IsKey(2));
    EXPECT_FALSE(oPlan.IsKey(3));
    EXPECT_TRUE(oPlan.IsKey(4));
    EXPECT_EQ(oWorld.Rows(0xC3), 0);
    ASSERT_EQ(oWorld.Rows(0xB8), 1);
    EXPECT_EQ(oWorld.State(0xB803), NEGO_Concluded);
    EXPECT_EQ(oWorld.State(0xB802), 3);
    EXPECT_EQ(oWorld.State(0xB801), 51);
    const i32x iYears = oWorld.State(0xB807);
    EXPECT_GE(iYears, 1);
    EXPECT_LE(iYears, 3);
}

TEST(TransferIA, RiderChoiceAndBadRows)
{
    TestCareer_CWorld oWorld;
    IA oProcess;
    fn_vAt(oWorld, 1, 9);
    // Rider 60 weighs a computer offer and a human one with no negotiation behind it: the
    // human offer is best, has nothing to conclude, and the rider is skipped with a report.
    oWorld.Row(0x11, 60).i(0x05, 4);
    oWorld.Row(0xC3, 1).i(0x01, 60).i(0x02, 1).i(0x04, 100000).i(0x07, 80).i(0x05, TestGM_fn_iDate(1, 9, 2005));
    oWorld.Row(0xC3, 2).i(0x01, 60).i(0x02, 3).i(0x04, 50000).i(0x05, TestGM_fn_iDate(1, 9, 2005));
    // A rider who concluded elsewhere sees his other negotiations closed and his offers go.
    oWorld.Row(0x11, 61).i(0x05, 4);
    oWorld.Row(0xB8, 1).i(0x01, 61).i(0x02, 2).i(0x03, NEGO_Concluded).i(0x07, 1);
    oWorld.Row(0xB8, 2).i(0x01, 61).i(0x02, 1).i(0x03, NEGO_DemandsStated);
    oWorld.Row(0xC3, 3).i(0x01, 61).i(0x02, 3).i(0x04, 50000).i(0x05, TestGM_fn_iDate(1, 9, 2005));
    // Proposals that players wrote wrong are ignored.
    oWorld.Row(0xB8, 3).i(0x01, 9999).i(0x02, 1).i(0x03, NEGO_ContractProposed).i(0x0C, 2);
    oWorld.Row(0x11, 62).i(0x05, 4);
    oWorld.Row(0xB8, 4).i(0x01, 62).i(0x02, 1).i(0x03, NEGO_ContractProposed).i(0x0C, 12);
    oWorld.Row(0xB8, 5).i(0x01, 62).i(0x02, 1).i(0x03, NEGO_ContractProposed).i(0x0C, 1).f(0x0B, -5.0f);
    oWorld.Row(0xC2, 1).i(0x01, 9999).i(0x05, 3).i(0x03, 4).i(0x04, TestGM_fn_iDate(27, 7, 2005));
    const i32x iNewsBefore = oWorld.NumNews();
    const Timer_CTime oDay = TestCareer_fn_oDay(1, 9, 2005);
    oProcess.m_fn_vTransferIADayTurn(&oDay);
    EXPECT_EQ(oWorld.Rows(0xC3), 0);
    EXPECT_EQ(oWorld.I(0xB803, 1), NEGO_Concluded);
    EXPECT_EQ(oWorld.I(0xB803, 2), NEGO_Closed);
    EXPECT_EQ(oWorld.News(359).size(), 1u);
    EXPECT_EQ(oWorld.NumNews(), iNewsBefore + 1);
    for (i32x n : {3, 4, 5})
        EXPECT_EQ(oWorld.I(0xB810, n), 1) << n;
    EXPECT_EQ(oWorld.Rows(0xC2), 0);
}

TEST(RiderType, LevelsAndTypes)
{
    struct SLevel
    {
        i32x m_iType, m_iPlace, m_iStars;
    } const aLevels[] = {{1, 3, 6}, {1, 4, 5}, {1, 80, 1}, {1, 81, 0}, {2, 20, 4}, {2, 21, 3}, {3, 20, 4}, {3, 21, 3},
                         {5, 20, 4}, {5, 21, 3}, {7, 20, 4}, {7, 21, 3}, {7, 60, 1}, {7, 61, 0}, {8, 1, 0}, {0, 1, 0}};
    for (const SLevel &c : aLevels)
        EXPECT_EQ(RT::s_fn_iLevel(c.m_iType, c.m_iPlace), c.m_iStars) << c.m_iType << " " << c.m_iPlace;

    // Type t weighs one characteristic; rider 10 is best on types 1 and 2 at once (a shared
    // smallest rank) and takes type 1; rider 11 is best on type 3 only.
    TestCareer_CWorld oWorld;
    static const i32x s_a7_iWeight[7] = {0xAA05, 0xAA05, 0xAA04, 0xAA06, 0xAA07, 0xAA08, 0xAA09};
    for (i32x t = 1; t <= 7; t++)
        oWorld.Row(0xAA, t);
    for (i32x t = 1; t <= 7; t++)
        oWorld.SetF(s_a7_iWeight[t - 1], t, 1.0f);
    oWorld.Row(0x11, 10).f(0x3C, 90.0f);
    oWorld.Row(0x11, 11).f(0x4E, 90.0f);
    RT oProcess;
    oProcess.m_fn_vCompute();
    EXPECT_EQ(oWorld.I(0x1171, 10), 1);
    EXPECT_EQ(oWorld.I(0x1181, 10), 1);
    EXPECT_EQ(oWorld.I(0x1184, 10), 6);
    EXPECT_EQ(oWorld.I(0x1171, 11), 3);
    // Every rider, retired or free, is typed and placed.
    for (i32x r : {1, 2, 3, 4})
    {
        EXPECT_GE(oWorld.I(0x1171, r), 1);
        EXPECT_GE(oWorld.I(0x1181, r), 1);
        EXPECT_GE(oWorld.I(0x1184, r), 1);
    }
}
