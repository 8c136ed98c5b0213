// Leaders' race programme: the training ratio, the monthly build against the programme tables
// and the team's entries, the purge, and the helpers of the special races.
#include "basic/Random.h"
#include "gamemanager/Process_ProgramLeader.h"
#include "gamemanager/tests/Season_Fixture.h"
#include <cmath>

TEST(ProgramLeaderTest, TrainingRatioFromLoadAndDelta)
{
    struct SCase
    {
        f32x m_fLoad;
        i32x m_iDelta;
        f32x m_fExpected;
    } a_oCases[] = {{30, 0, 0.7f}, {0, 10, 0.9f}, {0, -50, 1.0f}, {100, 0, 0.0f}, {95, 10, 0.0f}, {45, -10, 0.6f}, {10, 0, 0.9f}};
    for (const SCase &roCase : a_oCases)
        EXPECT_NEAR(GM2_CGameProcess_ProgramLeader::s_fn_fTrainingRatio(roCase.m_fLoad, roCase.m_iDelta), roCase.m_fExpected, 1e-6f)
            << roCase.m_fLoad << " " << roCase.m_iDelta;
    for (i32x n = 0; n < 200; n++)
    {
        const i32x iDelta = GM2_CGameProcess_ProgramLeader::s_fn_iDrawDelta();
        EXPECT_TRUE(iDelta >= -50 && iDelta <= 10 && iDelta % 10 == 0) << iDelta;
    }
}

namespace
{
struct TestProgram_CWorld
{
    TestSeason_CWorld m_oWorld;
    std::unique_ptr<TestGM_CManager> m_poManager;
    GM2_CGameProcess_ProgramLeader m_oProcess;

    // A race whose only stage is on a day of the month, in 2026.
    void Race(i32x _iRace, i32x _iDay, i32x _iMonth, i32x _iClass = 1)
    {
        m_oWorld.Row(0x16, _iRace).i(0x01, _iMonth);
        m_oWorld.Row(0x95, 100 + _iRace).i(0x01, _iRace).i(0x02, _iDay).i(0x03, _iMonth).i(0x04, TestGM_fn_iDate(_iDay, _iMonth, 2026)).i(0x28, _iRace);
        m_oWorld.Row(0x85, _iRace).i(0x03, _iClass).i(0x0B, 100 + _iRace).i(0x0C, 100 + _iRace).i(0x17, 1).i(0x18, 9);
    }
    void Start()
    {
        ASSERT_EQ(m_oWorld.m_iFailures, 0);
        m_poManager = std::make_unique<TestGM_CManager>(m_oWorld.Get());
        m_poManager->SelectStartDate(1, 1, 2026);
        m_poManager->UpdateTeamRaceParticipation();
    }
    std::vector<i32x> Programme(i32x _iCyclist)
    {
        std::vector<i32x> aiRaces;
        DBS_CAccessor oCyclist(m_oWorld.Get(), 0x1D01), oRace(m_oWorld.Get(), 0x1D02);
        for (i32x i = 0; i < oCyclist.GetNumRows(); i++)
            if (oCyclist.iGet(EROW_Index, i) == _iCyclist)
                aiRaces.push_back(oRace.iGet(EROW_Index, i));
        return aiRaces;
    }
};
struct ProgramWorldTest : public ::testing::Test, public TestProgram_CWorld
{
};
} // namespace

TEST_F(ProgramWorldTest, MonthlyBuildChoosesAnOptionOfEnteredRacesAndRecordsTheMonth)
{
    Race(20, 20, 4);
    Race(21, 25, 4);
    m_oWorld.Row(0x41, 3).i(0x01, 3);
    m_oWorld.SetI(0x8503, 21, 3);
    // Team 3 is entered for race 20 only. Option 1 rides 20 (and a race that does not exist),
    // option 2 the minor race 21; option 77 does not exist.
    m_oWorld.TeamRace(10, 3, 20, 3);
    m_oWorld.Row(0xCF, 1).li(0x01, {20, 999}).f(0x02, 30);
    m_oWorld.Row(0xCF, 2).li(0x01, {21}).f(0x02, 0);
    m_oWorld.Row(0xCF, 3).li(0x01, {21}).f(0x02, 0);
    m_oWorld.Row(0xCE, 1).i(0x01, 25).i(0x02, 4).f(0x03, 0).f(0x04, 100).li(0x05, {1, 2, 77});
    m_oWorld.Row(0xCE, 2).i(0x01, 26).i(0x02, 4).f(0x03, 0).f(0x04, 100).li(0x05, {3});
    // Rider 10 in the band; rider 11 above it; rider 12 whose options are all outside the entries.
    m_oWorld.Cyclist(10, 3).i(0x0B, 25).f(0x58, 50).f(0x1A, 0.55f).i(0x21, 0);
    m_oWorld.Cyclist(11, 3).i(0x0B, 25).f(0x58, 500).f(0x1A, 0.55f).i(0x21, 0);
    m_oWorld.Cyclist(12, 3).i(0x0B, 26).f(0x58, 50).f(0x1A, 0.55f).i(0x21, 0);
    Start();
    fn_vRandSeed(5);
    m_oProcess.m_fn_vMakeLeaderProgram(TestGM_fn_iDate(2, 4, 2026));

    EXPECT_EQ(Programme(10), (std::vector<i32x>{20}));
    const f32x fRatio = m_oWorld.F(0x111A, 10);
    EXPECT_TRUE(fRatio >= 0.0f && fRatio <= 1.0f);
    EXPECT_NEAR(fRatio * 10.0f, std::round(fRatio * 10.0f), 1e-4f);
    EXPECT_EQ(m_oWorld.I(0x1121, 10), 4);

    EXPECT_TRUE(Programme(11).empty());
    EXPECT_FLOAT_EQ(m_oWorld.F(0x111A, 11), 0.55f);
    EXPECT_EQ(m_oWorld.I(0x1121, 11), 4);

    // No option of its row is entered: one is chosen anyway, giving a ratio but no race.
    EXPECT_TRUE(Programme(12).empty());
    EXPECT_NE(m_oWorld.F(0x111A, 12), 0.55f);

    // The month is built once per rider.
    m_oProcess.m_fn_vMakeLeaderProgram(TestGM_fn_iDate(3, 4, 2026));
    EXPECT_EQ(Programme(10), (std::vector<i32x>{20}));

    // Two days after the race's last stage its rows are purged.
    m_oProcess.m_fn_vPurgeAndBuild(TestGM_fn_iDate(21, 4, 2026));
    EXPECT_EQ(Programme(10), (std::vector<i32x>{20}));
    m_oProcess.m_fn_vPurgeAndBuild(TestGM_fn_iDate(22, 4, 2026));
    EXPECT_TRUE(Programme(10).empty());
}

TEST_F(ProgramWorldTest, SpecialRaceHelpersUpToNineRidersPerTeam)
{
    struct SCase
    {
        i32x m_iLeaders;
        i32x m_iHelpers;
    } a_oCases[] = {{9, 0}, {7, 2}, {0, 4}};
    for (const SCase &roCase : a_oCases)
    {
        TestProgram_CWorld oWorld;
        oWorld.Race(25, 15, 5);
        oWorld.Race(30, 10, 5);
        oWorld.m_oWorld.TeamRace(10, 3, 25, 3);
        // Leaders 10.. with a row for race 25; helpers 40..43 in form with a row for race 30.
        for (i32x i = 0; i < roCase.m_iLeaders; i++)
        {
            oWorld.m_oWorld.Cyclist(10 + i, 3).i(0x0B, 15);
            oWorld.m_oWorld.Row(0x1D, 10 + i).i(0x01, 10 + i).i(0x02, 25);
        }
        for (i32x i = 0; i < 4; i++)
            oWorld.m_oWorld.Cyclist(40 + i, 3).i(0x0B, 25).f(0x58, 50).f(0x55, 90).f(0x3C, 80);
        // Helpers out of form or of another type stay home.
        oWorld.m_oWorld.Cyclist(50, 3).i(0x0B, 25).f(0x58, 50).f(0x55, 60);
        oWorld.m_oWorld.Cyclist(51, 3).i(0x0B, 15).f(0x58, 50).f(0x55, 90);
        oWorld.Start();
        oWorld.m_oProcess.m_fn_vSpecialRaces(5);
        i32x iHelpers = 0;
        for (i32x i = 0; i < 4; i++)
            iHelpers += oWorld.Programme(40 + i) == std::vector<i32x>{25} ? 1 : 0;
        EXPECT_EQ(iHelpers, roCase.m_iHelpers) << roCase.m_iLeaders;
        EXPECT_TRUE(oWorld.Programme(50).empty());
        EXPECT_TRUE(oWorld.Programme(51).empty());
    }
}
