// The stage flow: stage dates, the choice of the current stage, the race structure,
// preparation and prestage of a race start, the end of stage and the end of a game, and the
// worlds without a playable stage or without any stage.
#include "gamemanager/tests/GM_Fixture.h"

namespace
{
// Holds one game per case: a world with the database, a manager running on that database and a
// trace that records the manager's signals as text. The tests call Make themselves, since mode,
// selected stages and even the presence of stages differ from case to case.
struct StageFlowTest : public ::testing::Test
{
    std::unique_ptr<TestGM_CWorld> m_poWorld;
    std::unique_ptr<TestGM_CManager> m_poManager;
    std::unique_ptr<TestGM_CTrace> m_poTrace;

    void Make(i32x _iMode, std::initializer_list<i32x> _aiSelected, bool _bWithStages = true)
    {
        // A second Make in the same test must take the old objects down in this order. The trace
        // was built on the manager and the manager on the world's database, so replacing the world
        // first would leave the manager with a database that is gone.
        m_poTrace.reset();
        m_poManager.reset();
        m_poWorld = std::make_unique<TestGM_CWorld>(_iMode, _bWithStages);
        // Stages are flagged as selected before the manager is constructed, so it sees them from
        // its first read of the database.
        for (i32x iStage : _aiSelected)
            m_poWorld->SetI(0x951B, iStage, 1);
        m_poManager = std::make_unique<TestGM_CManager>(m_poWorld->Get());
        m_poTrace = std::make_unique<TestGM_CTrace>(*m_poManager);
    }
    // Returns the signals recorded since the last call. Several tests call it without using the
    // result, to drop what the set-up fired.
    std::string Take() { return m_poTrace->Take(); }
    i32x Current() { return m_poManager->GetCurrentStageID(); }
};
} // namespace

TEST_F(StageFlowTest, StagesAreIndexedInDateOrderWithTheirDatesAtNoon)
{
    Make(GM2_MODE_Race, {});
    ASSERT_EQ(m_poManager->m_fn_iGetNumStages(), 5);
    const i32x a_iOrder[] = {11, 12, 13, 21, 31};
    for (i32x i = 0; i < 5; i++)
        EXPECT_EQ(m_poManager->m_fn_iGetStageAt(i), a_iOrder[i]);
    // An index past either end answers 0, which callers can tell from a stage since no stage here
    // has the key 0.
    EXPECT_EQ(m_poManager->m_fn_iGetStageAt(5), 0);
    EXPECT_EQ(m_poManager->m_fn_iGetStageAt(-1), 0);
    EXPECT_EQ(m_poWorld->I(0x9504, 21), TestGM_fn_iDate(20, 6, 2005));
    // Anchors the helper itself: 1104537600 is midnight UTC on 1 January 2005, and 12 x 3600 more
    // gives noon.
    EXPECT_EQ(TestGM_fn_iDate(1, 1, 2005), 1104580800);
}

TEST_F(StageFlowTest, UpdateRaceDateWritesEachStageOnceAndWrapsIntoTheNextYear)
{
    Make(GM2_MODE_Race, {21});
    m_poManager->SelectStartDate(1, 6, 2005);
    ASSERT_EQ(Current(), 21);
    // Clearing the dates makes sure that the values read below were written by UpdateRaceDate and
    // are not left from the set-up.
    for (const TestGM_SStage &roStage : TestGM_fn_roStages())
        m_poWorld->SetI(0x9504, roStage.m_iKey, 0);
    // The count of 50 is ten times the number of stages. The walk starts at the current stage 21,
    // dates 21 and 31 in 2005, then wraps to 11, 12 and 13 in 2006. If it went on for further
    // laps, stage 21 would end up with a later year.
    m_poManager->UpdateRaceDate(50);
    EXPECT_EQ(m_poWorld->I(0x9504, 21), TestGM_fn_iDate(20, 6, 2005));
    EXPECT_EQ(m_poWorld->I(0x9504, 31), TestGM_fn_iDate(25, 9, 2005));
    EXPECT_EQ(m_poWorld->I(0x9504, 11), TestGM_fn_iDate(5, 3, 2006));
    EXPECT_EQ(m_poWorld->I(0x9504, 13), TestGM_fn_iDate(7, 3, 2006));
}

TEST_F(StageFlowTest, TheRaceDateIsReachedOnlyOnTheStageDayAndAnEarlierStageCountsForNextYear)
{
    Make(GM2_MODE_Race, {21});
    struct SCase
    {
        i32x m_iDay, m_iMonth, m_iCurrent;
        bool m_bReached;
    } a_oCases[] = {
        {20, 6, 21, true},   // on the day
        {19, 6, 21, false},  // the day before
        {21, 6, 21, false},  // a day late: the date counts for next year
        {1, 4, 11, false},   // 5 March is earlier in the year than 1 April
        {5, 3, 11, true},
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_iDay * 100 + roCase.m_iMonth);
        // The stored stage decides which stage is current: 11 stays current in the last two cases
        // although 21 is the one selected. What varies is whether the date falls on that stage's
        // day.
        m_poWorld->SetState(0x3604, roCase.m_iCurrent);
        m_poManager->SelectStartDate(roCase.m_iDay, roCase.m_iMonth, 2005);
        EXPECT_EQ(Current(), roCase.m_iCurrent);
        EXPECT_EQ(m_poManager->m_fn_bIsRaceDateReached(), roCase.m_bReached);
    }
}

TEST_F(StageFlowTest, SelectStartDateTakesTheFirstPlayableStageFromTheDate)
{
    struct SCase
    {
        i32x m_iDay, m_iMonth;
        std::initializer_list<i32x> m_aiSelected;
        i32x m_iExpected;
    } a_oCases[] = {
        {1, 1, {12, 13, 31}, 12},
        {6, 3, {12, 13, 31}, 12},  // on the stage's day
        {7, 3, {12, 31}, 31},
        {1, 10, {12, 31}, 12},     // nothing left this year: the first of next year
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_iExpected);
        // A new world for each case also drops the stage number stored by the case before, which
        // would otherwise be taken up again instead of a search by date.
        Make(GM2_MODE_Race, roCase.m_aiSelected);
        m_poManager->SelectStartDate(roCase.m_iDay, roCase.m_iMonth, 2005);
        EXPECT_EQ(Current(), roCase.m_iExpected);
        EXPECT_EQ(m_poWorld->State(0x3604), roCase.m_iExpected);
        EXPECT_EQ(m_poWorld->State(0x361A), TestGM_fn_iDate(roCase.m_iDay, roCase.m_iMonth, 2005));
    }
}

TEST_F(StageFlowTest, TheRaceStructureNumbersTheRacedStagesAndPreparesTheFirst)
{
    Make(GM2_MODE_Race, {12, 13, 31});
    m_poManager->m_fn_vBuildRaceStructure();
    // Race 1 has stages 11, 12 and 13, of which the last two are selected. Its row therefore gets
    // 12 as first stage, 13 as last and a count of 2, while race 2, with nothing selected, gets 0.
    EXPECT_EQ(m_poWorld->I(0x850B, 1), 12);
    EXPECT_EQ(m_poWorld->I(0x850C, 1), 13);
    EXPECT_EQ(m_poWorld->I(0x8512, 1), 2);
    EXPECT_EQ(m_poWorld->I(0x850B, 2), 0);
    // Numbering counts raced stages and starts again with each race: 12 and 13 become 1 and 2, 31
    // becomes 1, and the unselected 11 is marked -1.
    EXPECT_EQ(m_poWorld->I(0x9512, 11), -1);
    EXPECT_EQ(m_poWorld->I(0x9512, 12), 1);
    EXPECT_EQ(m_poWorld->I(0x9512, 13), 2);
    EXPECT_EQ(m_poWorld->I(0x9512, 31), 1);
    EXPECT_EQ(m_poWorld->State(0x3604), 12);
    EXPECT_EQ(Current(), 12);
    EXPECT_EQ(m_poManager->GetCurrentDate(), TestGM_fn_iDate(6, 3, 2005));
    EXPECT_EQ(Take(), "PrepareRace(1,12) UCS PrepareStage(12) UCS");
    // The structure has already prepared stage 12, so a second call must fire nothing; otherwise
    // whatever listens to these signals would do its work twice.
    m_poManager->m_fn_vSafePrepareStage();
    EXPECT_EQ(Take(), "");
}

TEST_F(StageFlowTest, ASeasonSelectsTheStagesOfPlayableClassesAndSubscribesTheirRaces)
{
    // Race 2's class has its flag clear: its stage is never raced.
    Make(GM2_MODE_Season, {});
    m_poManager->m_fn_vBuildRaceStructure();
    // Nothing was selected by Make, so these flags come from the build itself, which must set them
    // before it counts the stages of race 1 as 3.
    EXPECT_EQ(m_poWorld->I(0x951B, 11), 1);
    EXPECT_EQ(m_poWorld->I(0x951B, 21), 0);
    EXPECT_EQ(m_poWorld->I(0x951B, 31), 1);
    EXPECT_EQ(m_poWorld->I(0x8512, 1), 3);
    // Race 1's list holds teams 3 and 1; race 3 is a world championship for national teams.
    EXPECT_EQ(m_poManager->GetInvitationState(3, 1), 3);
    EXPECT_EQ(m_poManager->GetInvitationState(1, 1), 3);
    // A team without an invitation reads -1. Team 70 is a national team, yet building the season
    // does not subscribe it to race 3.
    EXPECT_EQ(m_poManager->GetInvitationState(70, 3), -1);
    EXPECT_EQ(m_poWorld->I(0x2D08, 3), 10);
}

TEST_F(StageFlowTest, AClassicStartOnAMiddleStageFiresTheRaceStartSignals)
{
    struct SCase
    {
        bool m_bRaceStart;
        const char *m_szPrepare, *m_szPrestage;
    } a_oCases[] = {
        {true, "PrepareRace(1,12) UCS PrepareStage(12) UCS", "PreStageRace(1) PreStage(12) UCS"},
        {false, "PrepareStage(12) UCS", "PreStage(12) UCS"},
    };
    for (const SCase &roCase : a_oCases)
    {
        Make(GM2_MODE_Classic, {12});
        // With 11 as the race's first stage, 12 lies in the middle. The race signals can then come
        // from the race start flag alone, which is what the two cases compare.
        m_poWorld->SetI(0x850B, 1, 11);
        m_poManager->SelectStartDate(6, 3, 2005);
        m_poManager->m_fn_vSetRaceStart(roCase.m_bRaceStart);
        Take();
        m_poManager->m_fn_vSafePrepareStage();
        EXPECT_EQ(Take(), roCase.m_szPrepare);
        m_poManager->m_fn_vPrestage();
        EXPECT_EQ(Take(), roCase.m_szPrestage);
        // Prestage uses the flag up, so the race start is announced once. In the first case it was
        // true until this call.
        EXPECT_FALSE(m_poManager->m_fn_bGetRaceStart());
        EXPECT_EQ(m_poWorld->State(0x3606), 12);
        // A Classic game ends with its stage.
        m_poManager->m_fn_vEndStage(nullptr, 7, nullptr);
        // The second argument of m_fn_vEndStage is passed on in the signal, hence the 7.
        EXPECT_EQ(Take(), "EndStage(12,7) AfterEndStage(12) UCS");
        EXPECT_EQ(m_poWorld->State(0x360B), 1);
        EXPECT_EQ(Current(), 12);
    }
}

TEST_F(StageFlowTest, RaceAndSeasonGamesEndAfterTheLastSelectedStageAndACareerWraps)
{
    struct SCase
    {
        i32x m_iMode;
        std::initializer_list<i32x> m_aiSelected;
        // One entry longer than the game where it ends, to show that the current stage then stays
        // put: a race over 11, 12 and 13 still reports 13 after its third end.
        std::vector<i32x> m_aiStages; // current stage before each end of stage
        i32x m_iOverAfter;            // number of ends after which the game is over, 0 never
    } a_oCases[] = {
        {GM2_MODE_Race, {11, 12, 13}, {11, 12, 13, 13}, 3},
        {GM2_MODE_Season, {}, {11, 12, 13, 31, 31}, 4},
        {GM2_MODE_Career, {}, {11, 12, 13, 21, 31, 11, 12}, 0},
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_iMode);
        Make(roCase.m_iMode, roCase.m_aiSelected);
        m_poManager->m_fn_vSetJumpToRaceDate(roCase.m_iMode != GM2_MODE_Career);
        m_poManager->m_fn_vBuildRaceStructure();
        for (size_t i = 0; i < roCase.m_aiStages.size(); i++)
        {
            EXPECT_EQ(Current(), roCase.m_aiStages[i]) << i;
            // At the top of the loop i ends of stage have been done, so the over state must change
            // from 0 to 1 exactly when i reaches m_iOverAfter.
            EXPECT_EQ(m_poWorld->State(0x360B), roCase.m_iOverAfter > 0 && i32x(i) >= roCase.m_iOverAfter ? 1 : 0) << i;
            m_poManager->m_fn_vPrestage();
            m_poManager->m_fn_vEndStage(nullptr, 0, nullptr);
        }
    }
}

TEST_F(StageFlowTest, TheJumpFlagMovesTheCalendarToTheNextStageAndPreparesIt)
{
    Make(GM2_MODE_Race, {11, 13});
    m_poManager->m_fn_vSetJumpToRaceDate(true);
    m_poManager->m_fn_vBuildRaceStructure();
    m_poManager->m_fn_vPrestage();
    Take();
    m_poManager->m_fn_vEndStage(nullptr, 0, nullptr);
    // Stage 13 belongs to the same race as 11, so it is prepared without a PrepareRace signal, and
    // the unselected 12 is passed over.
    EXPECT_EQ(Take(), "EndStage(11,0) AfterEndStage(11) UCS PrepareStage(13) UCS");
    EXPECT_EQ(m_poManager->GetCurrentDate(), TestGM_fn_iDate(7, 3, 2005));
    EXPECT_EQ(m_poWorld->State(0x361A), TestGM_fn_iDate(7, 3, 2005));
    EXPECT_EQ(m_poWorld->State(0x3604), 13);

    // A Season game's jump fires the calendar turns of the date it reaches.
    Make(GM2_MODE_Season, {});
    m_poManager->m_fn_vSetJumpToRaceDate(true);
    m_poManager->m_fn_vBuildRaceStructure();
    // Two ends bring the season from 11 to 13, the last stage of race 1. Their signals are
    // dropped, so the third end shows the change of race by itself.
    m_poManager->m_fn_vEndStage(nullptr, 0, nullptr);
    m_poManager->m_fn_vEndStage(nullptr, 0, nullptr);
    Take();
    m_poManager->m_fn_vEndStage(nullptr, 0, nullptr);
    // The jump from March to September fires one month, one week and one day turn, all for 25
    // September, and none for the dates between. They come before the preparation of the race, so
    // it starts from a calendar that is up to date.
    EXPECT_EQ(Take(), "EndStage(13,0) AfterEndStage(13) UCS Month(25/9) UCS Week(25/9) Day(25/9) UCS PrepareRace(3,31) UCS PrepareStage(31) UCS");
}

// A database whose stages are all unplayable, or that has no stage: the advance and the scan
// stop after one cycle, report it, and keep the index on a real stage.
TEST_F(StageFlowTest, WithoutAPlayableStageTheIndexStaysAndRaceAndSeasonGamesAreOver)
{
    struct SCase
    {
        i32x m_iMode;
        bool m_bWithStages;
        i32x m_iOver;
    } a_oCases[] = {
        {GM2_MODE_Race, true, 1},
        {GM2_MODE_Race, false, 1},
        {GM2_MODE_Career, false, 0},
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_iMode * 10 + roCase.m_bWithStages);
        Make(roCase.m_iMode, {}, roCase.m_bWithStages);
        const ui32x uiReports = fn_uiAssertGetReportCount();
        m_poManager->SelectStartDate(1, 5, 2005);
        // Finding no playable stage has to leave a report, and the search must also return.
        // Without a stop after one cycle this call would loop for ever.
        EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
        EXPECT_EQ(m_poManager->m_fn_iGetNextStageSortedIndex(), 0);
        // Index 0 is a real stage, 11, when stages exist, even though it cannot be played. Without
        // any stage the answer is 0.
        EXPECT_EQ(Current(), roCase.m_bWithStages ? 11 : 0);
        EXPECT_FALSE(m_poManager->m_fn_bIsRaceDateReached());
        m_poManager->m_fn_vEndStage(nullptr, 0, nullptr);
        EXPECT_EQ(m_poManager->m_fn_iGetNextStageSortedIndex(), 0);
        EXPECT_EQ(m_poWorld->State(0x360B), roCase.m_bWithStages || roCase.m_iMode != GM2_MODE_Career ? roCase.m_iOver : 0);
        // With the game in this state the remaining steps of the flow must still run through
        // without a stage to work on.
        m_poManager->m_fn_vBuildRaceStructure();
        m_poManager->m_fn_vSafeRun(0);
        m_poManager->m_fn_vPrestage();
        // The calendar has moved one day from the start, 1 May, and has not jumped to the date of
        // an unplayable stage.
        EXPECT_EQ(m_poManager->GetCurrentDate(), TestGM_fn_iDate(2, 5, 2005));
    }
}

TEST_F(StageFlowTest, AnUnknownGameModeIsReportedAndNotOver)
{
    Make(9, {11});
    // Counted after Make, so that a report made while constructing the manager would not be mixed
    // up with the single one expected from m_fn_bIsGameOver.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    EXPECT_FALSE(m_poManager->m_fn_bIsGameOver());
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
}

TEST_F(StageFlowTest, InitFiresItsSignalAndFillsTheNationalTeams)
{
    Make(GM2_MODE_Race, {11});
    // Rider 4 is given the retired state and rider 2 is put in race 1. Together with the untouched
    // rider 1 they cover the three outcomes of the state rule below.
    m_poWorld->SetI(0x110A, 4, 5);
    m_poWorld->SetI(0x1101, 2, 1);
    m_poManager->m_fn_vInit();
    EXPECT_EQ(Take(), "Init UCS");
    // Team 70 is the national team of country 1: riders 2 and 4 are of country 1, 4 retired.
    EXPECT_EQ(m_poWorld->I(0x1135, 2), 70);
    EXPECT_EQ(m_poWorld->I(0x1135, 4), 0);
    EXPECT_EQ(m_poWorld->I(0x1135, 1), 0);
    // The base state rule: in a race 1, else 3; a retired rider keeps 5.
    EXPECT_EQ(m_poWorld->I(0x110A, 2), 1);
    EXPECT_EQ(m_poWorld->I(0x110A, 1), 3);
    EXPECT_EQ(m_poWorld->I(0x110A, 4), 5);
}

TEST_F(StageFlowTest, AWithdrawnRiderLeavesHisRosterAndHisClassificationRows)
{
    Make(GM2_MODE_Race, {11});
    m_poManager->SetInvitationState(1, 1, 3);
    GM2_CRoster oRoster;
    for (i32x r : {1, 2, 3})
        oRoster.m_fn_vAddCyclist(r, 0);
    m_poManager->SetRoster(1, 1, &oRoster);
    // Each table gets one row that matches the withdrawal and one that must stay as it is. In 0xC5
    // the second row differs by rider, in 0xC4 by race, so a match on a single column would show.
    m_poWorld->Row(0xC5, 1).i(0x01, 11).i(0x02, 2).i(0x07, 1);
    m_poWorld->Row(0xC5, 2).i(0x01, 11).i(0x02, 1).i(0x07, 1);
    m_poWorld->Row(0xC4, 1).i(0x01, 1).i(0x02, 2).i(0x07, 1);
    m_poWorld->Row(0xC4, 2).i(0x01, 2).i(0x02, 2).i(0x07, 1);
    // Fired through the registry to prove that the manager is connected to the signal. The
    // arguments are rider 2, race 1 and stage 11.
    RegFire3(CyclistWithdrawal, 2, 1, 11);
    const GM2_CRoster *poRoster = m_poManager->GetRoster(1, 1);
    ASSERT_EQ(poRoster->m_fn_iGetNumCyclists(), 2);
    // The gap is closed and the order kept: 1, 2, 3 becomes 1, 3.
    EXPECT_EQ(poRoster->m_fn_iGetCyclist(0), 1);
    EXPECT_EQ(poRoster->m_fn_iGetCyclist(1), 3);
    EXPECT_EQ(m_poWorld->I(0xC507, 1), 2);
    EXPECT_EQ(m_poWorld->I(0xC507, 2), 1);
    EXPECT_EQ(m_poWorld->I(0xC407, 1), 2);
    EXPECT_EQ(m_poWorld->I(0xC407, 2), 1);
    // A rider who is not in the roster leaves it as it was.
    m_poManager->CyclistWithdrawal(4, 1, 11);
    EXPECT_EQ(m_poManager->GetRoster(1, 1)->m_fn_iGetNumCyclists(), 2);
}

TEST_F(StageFlowTest, TheCurrentRaceAndTheRidersCurrentStage)
{
    Make(GM2_MODE_Race, {11, 12, 13});
    m_poManager->SelectStartDate(6, 3, 2005);
    EXPECT_EQ(RegFire0(GetCurrentStageID), 12);
    EXPECT_EQ(RegFire0(GetCurrentRaceID), 1);
    m_poWorld->SetI(0x1101, 3, 1);
    // A rider has a current stage while he is entered in the current race. Rider 3 was just put in
    // race 1 and gets 12, while rider 1, in no race, and the null key 0 both get 0.
    EXPECT_EQ(m_poManager->GetCyclistCurrentStageID(3), 12);
    EXPECT_EQ(m_poManager->GetCyclistCurrentStageID(1), 0);
    EXPECT_EQ(m_poManager->GetCyclistCurrentStageID(0), 0);
    EXPECT_EQ(m_poManager->GetNumCyclistsInTeam(2), 2);
    EXPECT_EQ(m_poManager->GetNumCyclistsInTeam(5), 0);
}

TEST_F(StageFlowTest, AnUnknownCurrentStageIsReportedAndTheStageIsChosenByDate)
{
    Make(GM2_MODE_Race, {12, 31});
    m_poWorld->SetState(0x3604, 999);
    const ui32x uiReports = fn_uiAssertGetReportCount();
    m_poManager->SelectStartDate(1, 5, 2005);
    // Exactly one report is expected. The choice then falls back to the date, 1 May, from which 31
    // is the next selected stage, and the stored 999 is replaced by it.
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
    EXPECT_EQ(Current(), 31);
    EXPECT_EQ(m_poWorld->State(0x3604), 31);
}

TEST(NoDatabaseTest, AManagerWithoutADatabaseIsReportedAndAnswersNeutrally)
{
    const ui32x uiReports = fn_uiAssertGetReportCount();
    TestGM_CManager oManager(nullptr);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
    // These calls cover the whole flow without a database. They must return without touching one,
    // and the answers below are the neutral values a caller can go on with.
    oManager.SelectStartDate(1, 3, 2005);
    oManager.m_fn_vSafeRun(0);
    oManager.m_fn_vBuildRaceStructure();
    oManager.m_fn_vInit();
    oManager.m_fn_vPrestage();
    oManager.m_fn_vEndStage(nullptr, 0, nullptr);
    oManager.SubscribeTeams(1, 1, 10);
    EXPECT_EQ(oManager.GetCurrentStageID(), 0);
    EXPECT_EQ(oManager.GetInvitationState(1, 1), -1);
    // The result is dereferenced at once, so even here GetRoster has to return an empty roster and
    // not a null pointer.
    EXPECT_EQ(oManager.GetRoster(1, 1)->m_fn_iGetNumCyclists(), 0);
    EXPECT_EQ(oManager.GetGameMode(), 0);
    EXPECT_FLOAT_EQ(oManager.GetCyclistGrilleSalaire(1, 1), 0.0f);
    EXPECT_EQ(oManager.GetCurrentDate(), TestGM_fn_iDate(2, 3, 2005));
}
