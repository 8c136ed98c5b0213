// The common rules: UCI ranks, potential tests, humans, nationals and managers, dates, sprint
// types, characteristics, careers, and the rider criterion functions.
#include "gamemanager/tests/GM_Fixture.h"

namespace
{
// Each test gets a fresh fixture, so rows and scores written by one test cannot leak into the
// next. The helper sets known characteristics, which lets the tests below state their expected
// results as formulas.
struct CommonTest : public ::testing::Test
{
    // Must stay declared before m_poManager: members are destroyed in reverse order, so the
    // manager built on this world goes first.
    TestGM_CWorld m_oWorld{GM2_MODE_Career};
    std::unique_ptr<TestGM_CManager> m_poManager;
    void SetUp() override { m_poManager = std::make_unique<TestGM_CManager>(m_oWorld.Get()); }
    // Characteristics 0..13 of a rider: 10 + 5 x index, form 90 (so that form changes nothing).
    void SetCaracs(i32x _iCyclist)
    {
        // For example index 3 gets 25 and index 13 gets 75; index 12 breaks the progression with
        // its fixed 90.
        for (i32x k = 0; k < 14; k++)
            RegFire3(SetCyclistCarac, k, _iCyclist, k == 12 ? 90.0f : 10.0f + 5.0f * f32x(k));
    }
};
// Expected value of a characteristic after SetCaracs. Both hold the same formula and must change
// together, or every criterion test fails. c(0) is 10, c(6) is 40, c(9) is 55.
f32x c(i32x _iCarac)
{
    return _iCarac == 12 ? 90.0f : 10.0f + 5.0f * f32x(_iCarac);
}
} // namespace

// Column ids put the table in the high byte and the column in the low one: 0x2D21 holds the score
// and 0x2D22 the rank of table 0x2D.
TEST_F(CommonTest, TeamRanksPerDivisionGiveEqualScoresConsecutiveRanks)
{
    // First division: teams 1..3, 61, 62; second: 4..6. Team 2 is retired.
    const i32x a_iScores[][2] = {{1, 50}, {2, 90}, {3, 50}, {61, 70}, {62, 10}, {4, 5}, {5, 30}, {6, 20}};
    for (const auto &ra2_iScore : a_iScores)
    {
        m_oWorld.SetI(0x2D21, ra2_iScore[0], ra2_iScore[1]);
        // The seed of 99 tells a rank that was written from one left alone: retired team 2 must
        // still show 99 afterwards. Team 70 is not seeded, hence its expected 0.
        m_oWorld.SetI(0x2D22, ra2_iScore[0], 99);
    }
    m_oWorld.SetI(0x2D01, 2, 2);
    RegFire2(UpdateTeamRank, "score_i_UCI", "rank_i_UCI");
    struct SCase
    {
        i32x m_iTeam, m_iRank;
    } a_oCases[] = {{61, 1}, {1, 2}, {3, 3}, {62, 4}, {2, 99}, {5, 1}, {6, 2}, {4, 3}, {70, 0}};
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(m_oWorld.I(0x2D22, roCase.m_iTeam), roCase.m_iRank) << roCase.m_iTeam;

    RegFire2(UpdateTeamRankNoDivision, "score_i_UCI", "local_temp_sort");
    // Teams by falling score across both divisions: 70, 50, 50, 30, 20, 10, 5. The ranks run 1 to
    // 7 in this order, so team 5, first of its own division, is only fourth here.
    const i32x a_iOrder[] = {61, 1, 3, 5, 6, 62, 4};
    std::vector<i32x> oRanks;
    for (i32x iTeam : a_iOrder)
        oRanks.push_back(m_oWorld.I(0x2D80, iTeam));
    EXPECT_EQ(oRanks[0], 1);
    // Teams 1 and 3 both score 50, yet they take separate ranks, with the lower id first.
    EXPECT_EQ(oRanks[1] + 1, oRanks[2]);
    EXPECT_EQ(oRanks[3], 4);
    EXPECT_EQ(oRanks[6], 7);
    EXPECT_EQ(m_oWorld.I(0x2D80, 70), 8); // active too, whatever its division
    // Retired team 2 is skipped although its 90 is the best score, so its column keeps the initial
    // 0.
    EXPECT_EQ(m_oWorld.I(0x2D80, 2), 0);

    // Unknown column names are reported and rank nothing.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // One bad name in either position is enough for a report, which gives one report per call.
    RegFire2(UpdateTeamRank, "score_i_UCI", "no_such_column");
    RegFire2(UpdateTeamRank, nullptr, "rank_i_UCI");
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 2);
}

TEST_F(CommonTest, RiderRanksPerDivisionOfTheirTeamSkipRetiredRiders)
{
    // Riders 1, 2 in team 1 (first division), 3, 4 in team 2 (first division); a rider 5 in team 4.
    m_oWorld.Row(0x11, 5).i(0x05, 4).i(0x0A, 3);
    const f32x a_fScores[] = {10, 40, 40, 70, 5};
    for (i32x r = 1; r <= 5; r++)
    {
        DBS_CAccessor(m_oWorld.Get(), 0x11A3).fSet(EROW_Key, r, a_fScores[r - 1]);
        m_oWorld.SetI(0x11A4, r, 77);
    }
    // State 5 marks rider 4 as retired. He has the best score, 70, so ranking him by mistake would
    // shift everyone else in his division.
    m_oWorld.SetI(0x110A, 4, 5);
    RegFire2(UpdateCyclistRank, "score_f_UCI", "rank_i_UCI");
    EXPECT_EQ(m_oWorld.I(0x11A4, 4), 77);
    EXPECT_EQ(m_oWorld.I(0x11A4, 2), 1);
    // Riders 2 and 3 tie on 40 in different teams of the same division: ranks are shared by the
    // division, not restarted per team. Rider 5 ranks first with only 5 points because he is alone
    // in the second division.
    EXPECT_EQ(m_oWorld.I(0x11A4, 3), 2);
    EXPECT_EQ(m_oWorld.I(0x11A4, 1), 3);
    EXPECT_EQ(m_oWorld.I(0x11A4, 5), 1);
}

TEST_F(CommonTest, PotentialExactlyAtTheThresholdIsReachedButNotOverpassed)
{
    // Characteristics 0..8 of rider 3: five best 80 + 70 + 70 + 70 + 65 = 355, class 4 (355).
    const f32x a_fCaracs[9] = {80, 70, 10, 70, 20, 70, 65, 30, 5};
    for (i32x k = 0; k < 9; k++)
        RegFire3(SetCyclistCarac, k, 3, a_fCaracs[k]);
    struct SCase
    {
        i32x m_iClass, m_iReached, m_iOverpassed;
    } a_oCases[] = {{4, 1, 0}, {3, 1, 1}, {5, 0, 0}, {8, 0, 0}, {1, 1, 1}};
    for (const SCase &roCase : a_oCases)
    {
        m_oWorld.SetI(0x1153, 3, roCase.m_iClass);
        // Reached accepts equality, overpassed needs strictly more. With a sum of 355, class 4 is
        // reached but not overpassed, while the lower class 3 is both.
        EXPECT_EQ(RegFire1(IsPotentialReached, 3), roCase.m_iReached) << roCase.m_iClass;
        EXPECT_EQ(RegFire1(IsPotentialOverpassed, 3), roCase.m_iOverpassed) << roCase.m_iClass;
        // The test also leaves the sum of the five best characteristics in the rider's row,
        // whatever the class.
        EXPECT_FLOAT_EQ(m_oWorld.F(0x1154, 3), 355.0f);
    }
    // Without a potential class the threshold is 350, with a warning.
    m_oWorld.SetI(0x1153, 3, 0);
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // 355 is above the default 350, so the rider counts as overpassed.
    EXPECT_EQ(RegFire1(IsPotentialOverpassed, 3), 1);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
}

TEST_F(CommonTest, HumansNationalsAndManagers)
{
    EXPECT_EQ(RegFire1(IsHumanTeam, 1), 1);
    EXPECT_EQ(RegFire1(IsHumanTeam, 2), 0);
    // A rider is human through his team: rider 2 belongs to team 1, rider 3 to team 2.
    EXPECT_EQ(RegFire1(IsHumanCyclist, 2), 1);
    EXPECT_EQ(RegFire1(IsHumanCyclist, 3), 0);
    EXPECT_EQ(RegFire1(IsNationalTeam, 70), 1);
    EXPECT_EQ(RegFire1(IsNationalTeam, 1), 0);
    EXPECT_EQ(RegFire1(GetManagerIdFromTeam, 1), 501);
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // A team without a manager gives 0 and one report. The count is taken after the successful
    // lookup, so only this call can raise it.
    EXPECT_EQ(RegFire1(GetManagerIdFromTeam, 2), 0);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
}

TEST_F(CommonTest, DatesAreNoonOfTheirDay)
{
    struct SCase
    {
        // Expected values are seconds since 1970 in UTC: 1 January 1970 gives 43200, which is 12 x
        // 3600.
        i32x m_iDay, m_iMonth, m_iYear, m_iExpected;
    } a_oCases[] = {
        {1, 1, 2005, 1104580800}, {1, 1, 1970, 43200}, {29, 2, 2008, 1204286400}, {31, 12, 2005, 1136030400},
        {32, 12, 2005, 1136116800}, // normalised into January
    };
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(RegFire3(GetDateFromDayAndMonthAndYear, roCase.m_iDay, roCase.m_iMonth, roCase.m_iYear), roCase.m_iExpected);
    // Without a year argument the result falls in 2005, the same value as the first case above.
    EXPECT_EQ(RegFire2(GetDateFromDayAndMonth, 1, 1), 1104580800);
    // A year too large to be converted gives -1 instead of a wrapped date.
    EXPECT_EQ(fn_iMakeDate(1, 1, 0x7FFFFFFF), -1);
}

TEST_F(CommonTest, SprintTypesAreFoundByTheirExactName)
{
    m_oWorld.Row(0xC7, 1).s(0x01, "mountain_hc");
    m_oWorld.Row(0xC7, 8).s(0x01, "flat");
    m_oWorld.Row(0xC7, 19).s(0x01, "finish_ttt");
    struct SCase
    {
        const char *m_szName;
        i32x m_iExpected;
    } a_oCases[] = {{"mountain_hc", 1}, {"finish_ttt", 19}, {"flat", 8}, {"unknown", 8}, {"", 8}, {"Mountain_HC", 8}};
    // Row 8 is also the fallback, so unknown, empty and differently cased names all give the same
    // result as "flat".
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(RegFire1(ConvertSprintType, roCase.m_szName), roCase.m_iExpected) << roCase.m_szName;
    EXPECT_EQ(RegFire1(ConvertSprintType, nullptr), 8);
}

TEST_F(CommonTest, CharacteristicsByIndexAndTheSeasonsAsAProfessional)
{
    SetCaracs(2);
    for (i32x k = 0; k < 14; k++)
        EXPECT_FLOAT_EQ(RegFire2(GetCyclistCarac, k, 2), c(k)) << k;
    m_oWorld.SetI(0x1128, 2, 1980);
    // Index 14 is computed, not stored: from 1980 to 2005 with both years counted, 2005 - 1980 + 1
    // = 26.
    EXPECT_FLOAT_EQ(RegFire2(GetCyclistCarac, 14, 2), 26.0f);
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // Indices just outside 0..14 on either side give 0, with one report each.
    EXPECT_FLOAT_EQ(RegFire2(GetCyclistCarac, 15, 2), 0.0f);
    EXPECT_FLOAT_EQ(RegFire2(GetCyclistCarac, -1, 2), 0.0f);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 2);
}

TEST_F(CommonTest, ACareerRowNamesTheRiderHisTeamAndTheYear)
{
    // Only the rider is passed; his team and the year are looked up. Rows are appended in call
    // order, so rider 3 comes before rider 1.
    RegFire1(AddTeamToCyclistCareer, 3);
    RegFire1(AddTeamToCyclistCareer, 1);
    ASSERT_EQ(m_oWorld.Rows(0x12), 2);
    DBS_CAccessor oRider(m_oWorld.Get(), 0x1201), oTeam(m_oWorld.Get(), 0x1202), oYear(m_oWorld.Get(), 0x1203);
    EXPECT_EQ(oRider.iGet(EROW_Index, 0), 3);
    EXPECT_EQ(oTeam.iGet(EROW_Index, 0), 2);
    EXPECT_EQ(oYear.iGet(EROW_Index, 0), 2005);
    EXPECT_EQ(oRider.iGet(EROW_Index, 1), 1);
    EXPECT_EQ(oTeam.iGet(EROW_Index, 1), 1);
}

TEST_F(CommonTest, EachCriterionFamilyGivesItsFormula)
{
    SetCaracs(1);
    using Criterium = f32x (*)(i32x, i32x);
    struct SCase
    {
        // All families share this signature, rider then index, which lets one table drive them.
        // Race roster 4 and classic roster 6 are left out because they draw random numbers.
        Criterium m_pfnCriterium;
        i32x m_iIndex;
        f32x m_fExpected;
    } a_oCases[] = {
        {GM2_fn_fCriteriumLeaderKind, 0, 0.55f * c(0) + 0.25f * c(2) + 0.1f * c(4) + 0.1f * c(7)},
        {GM2_fn_fCriteriumLeaderKind, 1, 0.45f * c(1) + 0.3f * c(3) + 0.1f * c(5) + 0.1f * c(10) + 0.05f * c(0)},
        {GM2_fn_fCriteriumLeaderKind, 2, 0.55f * c(8) + 0.25f * c(5) + 0.1f * c(1) + 0.1f * c(3)},
        {GM2_fn_fCriteriumLeaderKind, 3, 0.7f * c(6) + 0.1f * c(2) + 0.1f * c(3) + 0.1f * c(5)},
        {GM2_fn_fCriteriumLeaderKind, 4, 0.0f},
        {GM2_fn_fCriteriumSprinter, 0, 0.7f * c(6) + 0.2f * c(3) + 0.1f * c(5)},
        {GM2_fn_fCriteriumSprinter, 1, 0.0f},
        {GM2_fn_fCriteriumClimber, 0, 0.55f * c(0) + 0.25f * c(2) + 0.1f * c(4) + 0.1f * c(7)},
        {GM2_fn_fCriteriumClimber, 1, 0.0f},
        {GM2_fn_fCriteriumRaceRoster, 0, 0.45f * c(0) + 0.25f * c(2) + 0.2f * c(7) + 0.1f * c(3)},
        {GM2_fn_fCriteriumRaceRoster, 1, 0.75f * c(6) + 0.15f * c(3) + 0.1f * c(5)},
        {GM2_fn_fCriteriumRaceRoster, 2, 0.7f * c(0) + 0.15f * c(2) + 0.1f * c(4) + 0.05f * c(3)},
        {GM2_fn_fCriteriumRaceRoster, 3, 0.9f * c(5) + 0.15f * c(3) + 0.15f * c(4) - 0.1f * c(0) - 0.1f * c(6)},
        {GM2_fn_fCriteriumRaceRoster, 5, 0.0f},
        {GM2_fn_fCriteriumClassicRoster, 0, 0.7f * c(1) + 0.2f * c(3) + 0.1f * c(5)},
        {GM2_fn_fCriteriumClassicRoster, 2, 0.7f * c(0) + 0.15f * c(2) + 0.1f * c(4) + 0.05f * c(3)},
        {GM2_fn_fCriteriumClassicRoster, 4, 0.85f * c(7) + 0.1f * c(4) + 0.05f * c(3)},
        {GM2_fn_fCriteriumClassicRoster, 5, 0.45f * c(8) + 0.2f * c(1) + 0.2f * c(5) + 0.15f * c(3)},
        {GM2_fn_fCriteriumClassicRoster, 7, 0.0f},
        {GM2_fn_fCriteriumSeasonRosterA, 0, 0.3f * c(3) + 0.3f * c(5) + 0.3f * c(6) + 0.1f * c(4)},
        {GM2_fn_fCriteriumSeasonRosterB, 0, 0.6f * c(1) + 0.2f * c(3) + 0.1f * c(4) + 0.1f * c(5)},
        {GM2_fn_fCriteriumSeasonRosterC, 0, 0.7f * c(0) + 0.2f * c(3) + 0.1f * c(4)},
        {GM2_fn_fCriteriumNationalA, 0, 0.4f * c(6) + 0.3f * c(3) + 0.2f * c(5) + 0.1f * c(4)},
        {GM2_fn_fCriteriumNationalB, 0, 0.4f * c(1) + 0.35f * c(3) + 0.15f * c(4) + 0.1f * c(5)},
        {GM2_fn_fCriteriumNationalC, 0, 0.6f * c(0) + 0.25f * c(3) + 0.15f * c(4)},
        {GM2_fn_fCriteriumNationalD, 0, 0.85f * c(7) + 0.1f * c(4) + 0.05f * c(3)},
    };
    // The tolerance absorbs float rounding from a different order of additions. First case: 5.5 +
    // 5 + 3 + 4.5 = 18.
    for (size_t i = 0; i < sizeof(a_oCases) / sizeof(a_oCases[0]); i++)
        EXPECT_NEAR(a_oCases[i].m_pfnCriterium(1, a_oCases[i].m_iIndex), a_oCases[i].m_fExpected, 1e-3f) << i;

    // The random terms stay within their ranges.
    const f32x fRosterBase = 0.25f * c(3) + 0.25f * c(5) + 0.15f * c(4) + 0.1f * c(0) + 0.05f * c(2);
    // Repeated draws make a term outside its range likely to show. The roster base is 21.5, so
    // each result must lie between 21.5 and 21.7.
    for (i32x i = 0; i < 50; i++)
    {
        const f32x fRoster = GM2_fn_fCriteriumRaceRoster(1, 4);
        EXPECT_GE(fRoster, fRosterBase - 1e-3f);
        EXPECT_LE(fRoster, fRosterBase + 0.2f + 1e-3f);
        // This criterion has no base from the characteristics, so only its range can be checked.
        const f32x fRandom = GM2_fn_fCriteriumClassicRoster(1, 6);
        EXPECT_GE(fRandom, 0.0f);
        EXPECT_LE(fRandom, 100.0f);
    }
    // A one-criterion family with another index is reported and scores as index 0.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // Index 2 still gives 38.25 + 3 + 1.25 = 42.5.
    EXPECT_NEAR(GM2_fn_fCriteriumNationalD(1, 2), 0.85f * c(7) + 0.1f * c(4) + 0.05f * c(3), 1e-3f);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
}

TEST_F(CommonTest, TheRiderTypeCriterionWeighsTheCharacteristicsOfItsRow)
{
    SetCaracs(1);
    // Rider type 3 (criterion 2): weights on sprint (0xAA03), mountain (0xAA05) and c9 (0xAA24).
    m_oWorld.Row(0xAA, 3).f(0x03, 0.5f).f(0x05, 0.25f).f(0x24, 2.0f);
    // Criterion n reads row n + 1. The weights are not normalised: 110 + 2.5 + 20 = 132.5, above
    // any single characteristic.
    EXPECT_NEAR(GM2_fn_fCriteriumRiderType(1, 2), 2.0f * c(9) + 0.25f * c(0) + 0.5f * c(6), 1e-3f);
    EXPECT_FLOAT_EQ(GM2_fn_fCriteriumRiderType(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(GM2_fn_fCriteriumRiderType(1, -5), 0.0f);
    // The largest index has no row after it, as adding one would overflow; it must score 0 like
    // the negative index.
    EXPECT_FLOAT_EQ(GM2_fn_fCriteriumRiderType(1, 0x7FFFFFFF), 0.0f);
}
