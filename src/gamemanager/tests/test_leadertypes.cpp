// Leader types and form peaks: the national and stage-race tables, the peak table with its
// default dates, the adjusted peaks and their windows, and a whole run on a small world.
#include "basic/Random.h"
#include "gamemanager/Process_FindLeaderTypes.h"
#include "gamemanager/tests/Season_Fixture.h"

// A zero means that no national type applies, and the cases sit just inside and just outside the
// limits. With rider and team both of country 1 and mountain 79, a best of 380 gives 19 while 345
// and 381 give 0. Type 18 is reached with country 17 on either side, rider or team, yet a rider of
// country 1 in a team of country 17 still gets 0.
TEST(LeaderTypeTest, NationalTypeBands)
{
    struct SCase
    {
        i32x m_iCountry, m_iTeamCountry;
        f32x m_fBest, m_fMountain;
        i32x m_iExpected;
    } a_oCases[] = {
        {1, 1, 380, 79, 19}, {1, 1, 345, 79, 0},  {1, 1, 381, 79, 0},  {1, 1, 346, 70, 0},  {1, 17, 360, 80, 0},
        {3, 3, 375, 68, 20}, {3, 3, 376, 90, 0},  {3, 3, 360, 67, 0},  {17, 2, 378, 70, 18}, {2, 17, 350, 70, 18},
        {2, 17, 379, 70, 0}, {2, 2, 360, 90, 0},
    };
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(GM2_CGameProcess_FindLeaderTypes::s_fn_iNationalType(roCase.m_iCountry, roCase.m_iTeamCountry, roCase.m_fBest, roCase.m_fMountain),
                  roCase.m_iExpected)
            << roCase.m_iCountry << " " << roCase.m_fBest << " " << roCase.m_fMountain;
}

// Ranks start at 0 and the cases fall on both sides of 4/5, 9/10, 19/20 and 39/40; rank 40 has no
// type. At rank 0 a rider of country 1 turns from 16 to 17 between draws 89 and 90. At rank 20 the
// team's country counts as well: country 2 with draw 80 gives 16 in a team of country 3 but 17 in
// one of country 2.
TEST(LeaderTypeTest, StageRaceTableByRankCountriesAndDraw)
{
    struct SCase
    {
        i32x m_iRank, m_iCountry, m_iTeamCountry;
        f32x m_fDraw;
        i32x m_iExpected;
    } a_oCases[] = {
        {0, 2, 5, 59, 16},  {4, 2, 5, 60, 15},  {0, 1, 5, 89, 16},  {0, 1, 5, 90, 17},  {3, 9, 9, 0, 16},   {5, 38, 1, 19, 16},
        {9, 38, 1, 20, 15}, {10, 2, 1, 0, 15},  {19, 1, 1, 30, 17}, {15, 9, 9, 0, 16},  {20, 3, 1, 9, 15},  {20, 3, 1, 50, 16},
        {39, 3, 1, 90, 17}, {20, 2, 3, 80, 16}, {20, 2, 2, 80, 17}, {20, 2, 29, 65, 16}, {20, 2, 9, 79, 16}, {20, 29, 3, 29, 16},
        {20, 1, 2, 40, 17}, {20, 1, 1, 19, 15}, {20, 1, 9, 25, 16}, {20, 9, 3, 59, 16}, {20, 9, 1, 60, 17}, {20, 9, 9, 34, 15},
        {40, 2, 2, 0, 0},
    };
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(GM2_CGameProcess_FindLeaderTypes::s_fn_iStageRaceLeaderType(roCase.m_iRank, roCase.m_iCountry, roCase.m_iTeamCountry, roCase.m_fDraw),
                  roCase.m_iExpected)
            << roCase.m_iRank << " " << roCase.m_iCountry << " " << roCase.m_iTeamCountry << " " << roCase.m_fDraw;
}

// A draw equal to a limit belongs to the next band: type 15 peaks on 14 March and 23 May at 24.9,
// but on 16 May and 25 July at 25. A draw of 100 still finds a row.
TEST(LeaderTypeTest, PeakTableBandsAndDefaults)
{
    struct SCase
    {
        i32x m_iType;
        f32x m_fDraw;
        bool m_bKnown;
        i32x m_iDay1, m_iMonth1, m_iDay2, m_iMonth2;
    } a_oCases[] = {
        {15, 24.9f, true, 14, 3, 23, 5}, {15, 25, true, 16, 5, 25, 7},   {15, 100, true, 20, 5, 19, 9}, {21, 70, true, 20, 4, 13, 10},
        {18, 50, true, 1, 5, 21, 8},     {33, 0, true, 15, 2, 26, 4},    {33, 99, true, 14, 7, 10, 10}, {26, 12.5f, true, 22, 2, 20, 8},
        {27, 10, false, 1, 5, 15, 7},    {0, 10, false, 1, 5, 15, 7},    {99, 10, false, 1, 5, 15, 7},
    };
    for (const SCase &roCase : a_oCases)
    {
        // These start uninitialised, so the call has to write all four even when it returns false;
        // the unknown types 27, 0 and 99 then read 1 May and 15 July.
        i32x iDay1, iMonth1, iDay2, iMonth2;
        EXPECT_EQ(GM2_CGameProcess_FindLeaderTypes::s_fn_bGetPeaks(roCase.m_iType, roCase.m_fDraw, &iDay1, &iMonth1, &iDay2, &iMonth2), roCase.m_bKnown);
        EXPECT_EQ((std::vector<i32x>{iDay1, iMonth1, iDay2, iMonth2}),
                  (std::vector<i32x>{roCase.m_iDay1, roCase.m_iMonth1, roCase.m_iDay2, roCase.m_iMonth2}))
            << roCase.m_iType << " " << roCase.m_fDraw;
    }
}

namespace
{
struct LeaderTypeWorldTest : public ::testing::Test
{
    // Members are destroyed in reverse order, so the process goes first, then the manager, and the
    // world it was built on goes last.
    TestSeason_CWorld m_oWorld;
    std::unique_ptr<TestGM_CManager> m_poManager;
    std::unique_ptr<GM2_CGameProcess_FindLeaderTypes> m_poProcess;
    // Called from the test body, not from SetUp, so that each test can add its own riders first.
    // The start date puts the expected peaks in 2026.
    void Start()
    {
        ASSERT_EQ(m_oWorld.m_iFailures, 0);
        m_poManager = std::make_unique<TestGM_CManager>(m_oWorld.Get());
        m_poManager->SelectStartDate(1, 1, 2026);
        m_poProcess = std::make_unique<GM2_CGameProcess_FindLeaderTypes>();
    }
};
} // namespace

TEST_F(LeaderTypeWorldTest, ProgrammeOfAnyTypeHasPeaksWindowsAndACurve)
{
    // Type 21 rider; type 27 rider; a rider whose link names no programme row.
    m_oWorld.Cyclist(10, 1).i(0x0B, 21);
    m_oWorld.Cyclist(11, 1).i(0x0B, 27);
    m_oWorld.Cyclist(12, 1).i(0x0B, 15).i(0x6F, 999);
    Start();
    fn_vRandSeed(7);
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // Type 27 is not in the peak table, so this costs exactly one report, and the row still gets
    // the default dates.
    m_poProcess->m_fn_vMakeFitnessProgram(11);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
    const i32x iRow11 = m_oWorld.I(0x116F, 11);
    ASSERT_GT(iRow11, 0);
    EXPECT_EQ(m_oWorld.I(0x1A02, iRow11), TestGM_fn_iDate(1, 5, 2026));
    EXPECT_EQ(m_oWorld.I(0x1A03, iRow11), TestGM_fn_iDate(15, 7, 2026));
    m_poProcess->m_fn_vMakeFitnessProgram(12);
    // The dead link 999 must be replaced by a real row, whose column 0x1A01 points back to the
    // rider.
    EXPECT_NE(m_oWorld.I(0x116F, 12), 999);
    EXPECT_EQ(m_oWorld.I(0x1A01, m_oWorld.I(0x116F, 12)), 12);

    // Rebuilt many times: one row, adjusted peaks within a week, windows of 35 days.
    bool bSawOctober = false;
    // Each round draws again, so the limits are checked over many outcomes, and the October peak
    // has to turn up at least once.
    for (i32x n = 0; n < 200; n++)
    {
        m_poProcess->m_fn_vMakeFitnessProgram(10);
        const i32x iRow = m_oWorld.I(0x116F, 10);
        // Dates are in seconds, hence the factor 86400. The windows are measured from the adjusted
        // day, not from the table's peak.
        const i32x iPeak = m_oWorld.I(0x1A03, iRow), iDay = m_oWorld.I(0x1A05, iRow);
        EXPECT_LE(std::abs(iDay - iPeak), 7 * 86400);
        EXPECT_EQ(m_oWorld.I(0x1A08, iRow), iDay - 35 * 86400);
        EXPECT_EQ(m_oWorld.I(0x1A09, iRow), iDay + 35 * 86400);
        const i32x iCurve = m_oWorld.I(0x1A0A, iRow);
        EXPECT_TRUE(iCurve >= 1 && iCurve <= 3);
        // 13 October moved by up to a week is 6 to 20 October, and 35 days later is 10 to 24
        // November, so the month is 11 whatever the draw.
        if (iPeak == TestGM_fn_iDate(13, 10, 2026))
        {
            bSawOctober = true;
            Timer_CTime oEnd;
            oEnd.m_fn_vSetLocalTime(m_oWorld.I(0x1A09, iRow));
            EXPECT_EQ(oEnd.m_fn_iGetMonth(), 11);
        }
    }
    EXPECT_TRUE(bSawOctober);
    EXPECT_EQ(m_oWorld.Rows(0x1A), 3);
}

TEST_F(LeaderTypeWorldTest, AWholeRunTypesEveryRiderOfTheActiveTeams)
{
    // First division team 1: a country-1 climber with mountain 79 and best five 380, another
    // at 345. Second division team 4: a sprinter. Team 61: a rider.
    m_oWorld.Cyclist(10, 1, 1).f(0x3C, 79).f(0x54, 380);
    m_oWorld.Cyclist(11, 1, 1).f(0x3C, 79).f(0x54, 345);
    m_oWorld.Cyclist(12, 4, 9).f(0x44, 90);
    m_oWorld.Cyclist(13, 61, 9);
    Start();
    fn_vRandSeed(3);
    // The slot runs the whole process. Rider 10 meets the national case of 380 and 79; rider 11
    // misses it at 345 and must get his type from another rule.
    m_poProcess->m_oSlotFindLeaderTypes.Call0();
    EXPECT_EQ(m_oWorld.I(0x110B, 10), 19);
    EXPECT_NE(m_oWorld.I(0x110B, 11), 19);
    EXPECT_EQ(m_oWorld.I(0x110B, 12), 28);
    // Every rider of an active team has a type and a programme.
    DBS_CAccessor oKey(m_oWorld.Get(), 0x1100);
    // The loop has no team filter, so it demands a type and a programme of every row in the rider
    // table.
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iCyclist = oKey.iGet(EROW_Index, i);
        EXPECT_GT(m_oWorld.I(0x110B, iCyclist), 0) << iCyclist;
        EXPECT_GT(m_oWorld.I(0x116F, iCyclist), 0) << iCyclist;
    }
    // The registry's adjustment moves a date by a week at most.
    const i32x iDate = TestGM_fn_iDate(1, 6, 2026);
    for (i32x n = 0; n < 50; n++)
        EXPECT_LE(std::abs(RegFire1(AdjustDayOfFormPeak, iDate) - iDate), 7 * 86400);
}
