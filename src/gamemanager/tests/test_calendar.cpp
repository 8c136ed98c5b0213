// The game manager's calendar: the exact order of the calendar signals over the days that turn
// a year, a month, a week, the season's fixed dates; the day turn's guards and birthdays; the
// registry names that live and die with the manager.
#include "gamemanager/tests/GM_Fixture.h"

namespace
{
// A Race game whose only stage is raced on 25 September, so that no other day is a race date.
struct CalendarTest : public ::testing::Test
{
    // The order of declaration matters: members are destroyed in reverse, so the trace goes before
    // the manager it listens to, and the manager before the world whose database it uses.
    TestGM_CWorld m_oWorld{GM2_MODE_Race};
    std::unique_ptr<TestGM_CManager> m_poManager;
    std::unique_ptr<TestGM_CTrace> m_poTrace;

    void SetUp() override
    {
        // Stage 31 is the one that the trace later names in PrepareStage(31). It is marked before
        // the manager is built, so the manager starts from a world that already has it.
        m_oWorld.SetI(0x951B, 31, 1);
        m_poManager = std::make_unique<TestGM_CManager>(m_oWorld.Get());
        m_poTrace = std::make_unique<TestGM_CTrace>(*m_poManager);
    }
    void Start(i32x _iDay, i32x _iMonth, i32x _iYear)
    {
        // Empties the trace after the date is set, so that the next Run returns only what its own
        // day step fired.
        m_poManager->SelectStartDate(_iDay, _iMonth, _iYear);
        m_poTrace->Take();
    }
    std::string Run()
    {
        // One call is one day step: the clock goes from the chosen date to the next day, unless a
        // race date holds it. Take then hands over the signals of that step as a single text, in
        // the order they were fired.
        m_poManager->m_fn_vSafeRun(0);
        return m_poTrace->Take();
    }
};
} // namespace

TEST_F(CalendarTest, EachDayStepFiresTheTurnsInTheirOrder)
{
    // The date is the day being left, while the dates inside the trace are those of the day being
    // entered. Year, month, week and day turns come in that order, and the fixed dates of the
    // season follow the day turn. A week turns on entering a Monday, such as 27 June 2005 or 2
    // January 2006.
    struct SCase
    {
        i32x m_iDay, m_iMonth, m_iYear;
        const char *m_szTrace;
    } a_oCases[] = {
        // 1 January 2006 is a Sunday: it still belongs to the week of 31 December.
        {31, 12, 2005, "Year(1/1) UCS Month(1/1) UCS Day(1/1) UCS"},
        {1, 1, 2006, "Week(2/1) Day(2/1) UCS"},
        {19, 10, 2005, "Day(20/10) UCS EndOfSeason UCS"},
        {31, 10, 2005, "Month(1/11) UCS Day(1/11) UCS InterSeason UCS"},
        {26, 6, 2005, "Week(27/6) Day(27/6) UCS Pipo"},
        {14, 6, 2005, "Day(15/6) UCS"},
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(std::to_string(roCase.m_iDay) + "/" + std::to_string(roCase.m_iMonth));
        Start(roCase.m_iDay, roCase.m_iMonth, roCase.m_iYear);
        // Dates are counted in seconds, so a step adds 86400. The row is free to start in any
        // year, because Start sets the date anew for each case, even backwards from 2006 to 2005.
        // State 0x361A is the database's copy of the date and must move along with the clock.
        const i32x iBefore = m_poManager->GetCurrentDate();
        EXPECT_EQ(Run(), roCase.m_szTrace);
        EXPECT_EQ(m_poManager->GetCurrentDate(), iBefore + 86400);
        EXPECT_EQ(m_oWorld.State(0x361A), m_poManager->GetCurrentDate());
    }
}

TEST_F(CalendarTest, TheYearTurnCleansTheYearAndDatesTheStagesOfTheNewYear)
{
    Start(31, 12, 2005);
    // Shows that there is something to clean: without this row the zero after the turn would prove
    // nothing.
    EXPECT_EQ(m_oWorld.Rows(0x2E), 1);
    EXPECT_EQ(m_oWorld.I(0x9504, 11), TestGM_fn_iDate(5, 3, 2005));
    Run();
    EXPECT_EQ(m_oWorld.Rows(0x2E), 0);
    EXPECT_EQ(m_oWorld.Rows(0x1D), 0);
    for (i32x iRace : {1, 2, 3})
        EXPECT_EQ(m_oWorld.I(0x850D, iRace), 0);
    // The stages keep their day and month and move to the new year, so stage 11 goes from 5 March
    // 2005 to 5 March 2006.
    for (const TestGM_SStage &roStage : TestGM_fn_roStages())
    {
        EXPECT_EQ(m_oWorld.I(0x9537, roStage.m_iKey), 0);
        EXPECT_EQ(m_oWorld.I(0x9504, roStage.m_iKey), TestGM_fn_iDate(roStage.m_iDay, roStage.m_iMonth, 2006));
    }
    EXPECT_EQ(m_poManager->GetCurrentYear(), 2006);
    // The registry names must agree with the manager's own getters. Months count from 1 and days
    // from 0, so 1 January reads as month 1 and day 0.
    EXPECT_EQ(RegFire0(GetCurrentYear), 2006);
    EXPECT_EQ(RegFire0(GetCurrentMonth), 1);
    EXPECT_EQ(RegFire0(GetCurrentDay), 0);
}

TEST_F(CalendarTest, AWeekTurnsOnceAWeek)
{
    // 1 August 2005 is a Monday. The 28 steps enter 2 to 29 August, and the Mondays among them are
    // 8, 15, 22 and 29. The starting Monday is never entered and so does not count.
    Start(1, 8, 2005);
    i32x iWeeks = 0;
    for (i32x i = 0; i < 28; i++)
        if (Run().find("Week(") != std::string::npos)
            iWeeks++;
    EXPECT_EQ(iWeeks, 4);
}

TEST_F(CalendarTest, ADayOnARaceDateChangesNothing)
{
    Start(25, 9, 2005);
    // Confirms the precondition: the clock stands still because the race date has been reached,
    // not for some other reason.
    EXPECT_TRUE(m_poManager->m_fn_bIsRaceDateReached());
    const i32x iDate = m_poManager->GetCurrentDate();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(m_poManager->GetCurrentDate(), iDate);
    EXPECT_EQ(m_oWorld.State(0x361A), iDate);
}

TEST_F(CalendarTest, TheDayBeforeARaceDatePreparesTheStageOnce)
{
    Start(24, 9, 2005);
    // The step into 25 September fires the day turn first and then the preparation of the stage.
    // The second step finds the race date reached and fires nothing, so the stage cannot be
    // prepared twice.
    EXPECT_EQ(Run(), "Day(25/9) UCS PrepareStage(31) UCS");
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(m_poManager->m_fn_iGetLastPreparedIndex(), m_poManager->m_fn_iGetNextStageSortedIndex());
}

TEST_F(CalendarTest, ABirthdayAgesARiderOnceWhenItsDayIsLeft)
{
    // Rider 2 is 24 years old with a birthday on 10 April. Leaving 9 April keeps him at 24,
    // leaving 10 April makes him 25, and the two steps after it must not age him again.
    m_oWorld.SetI(0x1123, 2, 10);
    m_oWorld.SetI(0x1124, 2, 4);
    m_oWorld.SetI(0x1126, 2, 24);
    Start(9, 4, 2005);
    const i32x a_iExpected[] = {24, 25, 25, 25};
    for (i32x iAge : a_iExpected)
    {
        Run();
        EXPECT_EQ(m_oWorld.I(0x1126, 2), iAge);
    }
    EXPECT_EQ(m_oWorld.I(0x1126, 1), 0);
}

TEST_F(CalendarTest, ANestedDayTurnIsRefusedAndLogged)
{
    TestGM_CLogCapture oLog;
    Start(14, 6, 2005);
    struct SNested
    {
        TestGM_CManager *m_poManager;
        i32x m_iLockSeen = 0;
        // Runs inside the day signal, while the outer step still holds the lock. It notes the lock
        // and then asks for another day step, which is the call that has to be refused.
        i32x On(const Timer_CTime *)
        {
            m_iLockSeen = m_poManager->m_fn_bGetLock() ? 1 : 0;
            m_poManager->m_fn_vSafeRun(0);
            return 0;
        }
    } oNested{m_poManager.get()};
    GM2_CSlotDate oSlot;
    oSlot.Bind1(&oNested, &SNested::On);
    m_poManager->DaySignal.Connect(&oSlot);
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // One Day entry and a date of 15 June show that the inner call moved nothing. The outer step
    // finishes normally and gives the lock back, so a later step is not blocked.
    EXPECT_EQ(Run(), "Day(15/6) UCS");
    EXPECT_EQ(oNested.m_iLockSeen, 1);
    EXPECT_FALSE(m_poManager->m_fn_bGetLock());
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
    EXPECT_TRUE(oLog.Has("ARRETE DE CLIQUER COMME UNE BRUTE\n"));
    EXPECT_TRUE(oLog.Has("cliquage de bourrin detected (falsex)"));
    EXPECT_EQ(m_poManager->GetCurrentDate(), TestGM_fn_iDate(15, 6, 2005));
}

TEST_F(CalendarTest, TheCalendarStartsOnTheFirstOfJanuary2005)
{
    TestGM_CWorld oWorld(GM2_MODE_Race);
    TestGM_CManager oManager(oWorld.Get());
    EXPECT_EQ(oManager.GetCurrentYear(), 2005);
    EXPECT_EQ(oManager.GetCurrentMonth(), 1);
    EXPECT_EQ(oManager.m_fn_roGetCalendar().m_fn_iGetMDay(), 1);
    // Day 0 here and a month day of 1 above describe the same date, since GetCurrentDay counts
    // from 0. The -1 below means that no stage has been prepared yet.
    EXPECT_EQ(oManager.GetCurrentDay(), 0);
    EXPECT_EQ(oManager.m_fn_iGetLastPreparedIndex(), -1);
    EXPECT_FALSE(oManager.m_fn_bGetLock());
}

TEST(GameProcessTest, ANameKeepsItsFirst255Characters)
{
    GM2_CGameProcess oProcess;
    // A name of 300 characters is cut to 255. The shorter name set afterwards must replace it
    // completely, with no remainder of the long one behind it.
    oProcess.m_fn_vSetName(std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(oProcess.m_fn_szGetName()), std::string(255, 'x'));
    oProcess.m_fn_vSetName("Random weather");
    EXPECT_STREQ(oProcess.m_fn_szGetName(), "Random weather");
    TestGM_CLogCapture oLog;
    oProcess.m_fn_vLogStart();
    oProcess.m_fn_vLogEnd();
    EXPECT_TRUE(oLog.Has("starting process 'Random weather'...\n"));
    EXPECT_TRUE(oLog.Has("process 'Random weather' has ended\n"));
}

// Every registry name of the manager and of its common rules, fired with plausible arguments;
// non-zero while the manager lives (where the world gives a value), zero once it is deleted.
TEST(RegistryTest, TheNamesAnswerWhileTheManagerLivesAndZeroOnceItIsDeleted)
{
    TestGM_CWorld oWorld(GM2_MODE_Race);
    oWorld.SetI(0x951B, 11, 1);
    oWorld.SetState(0x3604, 11);
    GM2_CRoster oRoster;
    // Fires the whole list and collects the answers by position. The order has a meaning: setters
    // come before the getters that read the same roster, invitation or date. One is added where 0
    // is a proper answer or where there is no result, and pointers are turned into 0 or 1. The
    // database pointer comes from the world, so the arguments stay valid after the manager is
    // gone.
    auto fn_oFireAll = [&]() {
        std::vector<double> oResults;
        DBS_CDatabase *poDb = oWorld.Get();
        oResults.push_back(RegFire0(GetGameManagerDB) != nullptr);
        oResults.push_back(RegFire1(SetGameManagerDB, poDb) + 1.0); // no result: 0 either way
        oResults.push_back(RegFire5(GetRendement, poDb, 1, 11, 75.0f, 1));
        oResults.push_back(RegFire4(GetRendementEndurance, poDb, 1, 11, 1));
        oResults.push_back(RegFire2(GetCharacWithRendement, 80.0f, 110.0f));
        oResults.push_back(RegFire2(GetCharacWithMoral, 80.0f, 100.0f));
        oResults.push_back(RegFire2(GetCyclistCaracWithForme, 12, 1));
        oResults.push_back(RegFire3(SetCyclistCarac, 5, 1, 60.0f));
        oResults.push_back(RegFire2(GetManagerCarac, 0, 2));
        oResults.push_back(RegFire2(GetCyclistGrilleSalaire, 1, 1));
        oResults.push_back(RegFire0(UpdateTeamRaceParticipation) + 1.0);
        oResults.push_back(RegFire0(UpdateCyclistState) + 1.0);
        oResults.push_back(RegFire1(GetMaxTeamForRace, 1));
        oResults.push_back(RegFire1(UpdateRaceDate, 0) + 1.0);
        oResults.push_back(RegFire1(InitRaceDate, 0) + 1.0);
        oResults.push_back(RegFire3(CyclistWithdrawal, 1, 1, 11) + 1.0);
        oResults.push_back(RegFire2(IsInNoParticipationList, 1, 1) + 1.0);
        oResults.push_back(RegFire1(GetLocalizedKey, 1) != nullptr);
        oResults.push_back(RegFire3(SetRoster, 1, 2, &oRoster) + 1.0);
        oResults.push_back(RegFire2(GetRoster, 1, 2) != nullptr);
        oResults.push_back(RegFire2(SetRoster2, 1, &oRoster) + 1.0);
        oResults.push_back(RegFire1(GetRoster2, 1) != nullptr);
        oResults.push_back(RegFire3(SetInvitationState, 2, 2, 3) + 1.0);
        oResults.push_back(RegFire2(GetInvitationState, 2, 2));
        oResults.push_back(RegFire3(SubscribeTeams, 2, 0, 0) + 1.0);
        oResults.push_back(RegFire3(SelectStartDate, 1, 3, 2005) + 1.0);
        oResults.push_back(RegFire0(GetCurrentYear));
        oResults.push_back(RegFire0(GetCurrentMonth));
        oResults.push_back(RegFire0(GetCurrentDay) + 1.0);
        oResults.push_back(RegFire0(GetCurrentDate));
        oResults.push_back(RegFire0(GetGameMode));
        oResults.push_back(RegFire0(GetCurrentRaceID));
        oResults.push_back(RegFire0(GetCurrentStageID));
        oResults.push_back(RegFire1(GetCyclistCurrentStageID, 0) + 1.0);
        oResults.push_back(RegFire1(GetNumCyclistsInTeam, 1));
        oResults.push_back(RegFire0(GetClientDB) != nullptr);
        // The common rules.
        oResults.push_back(RegFire1(IsHumanCyclist, 1));
        oResults.push_back(RegFire1(IsHumanTeam, 1));
        oResults.push_back(RegFire1(IsNationalTeam, 70));
        oResults.push_back(RegFire1(GetManagerIdFromTeam, 1));
        oResults.push_back(RegFire2(GetDateFromDayAndMonth, 1, 1));
        oResults.push_back(RegFire3(GetDateFromDayAndMonthAndYear, 1, 1, 2005));
        oResults.push_back(RegFire1(ConvertSprintType, "nothing"));
        oResults.push_back(RegFire2(GetCyclistCarac, 12, 1));
        return oResults;
    };
    {
        // The flag is static and shared by all managers, so it is set just for the construction
        // and cleared before anything else runs.
        GM2_CAbstractGameManager::s_bLaunchDebugRace = true;
        TestGM_CManager oManager(oWorld.Get());
        GM2_CAbstractGameManager::s_bLaunchDebugRace = false;
        for (double dResult : fn_oFireAll())
            EXPECT_NE(dResult, 0.0);
    }
    // The manager was destroyed at the end of the block above, so nothing should answer the names
    // any more.
    std::vector<double> oAfter = fn_oFireAll();
    // The entries that added 1 to a result-less fire answer 1; every other answers 0.
    const std::vector<i32x> a_iPlusOne = {1, 10, 11, 13, 14, 15, 16, 18, 20, 22, 24, 25, 28, 33};
    for (size_t i = 0; i < oAfter.size(); i++)
    {
        SCOPED_TRACE(i);
        const bool bPlusOne = std::find(a_iPlusOne.begin(), a_iPlusOne.end(), i32x(i)) != a_iPlusOne.end();
        EXPECT_EQ(oAfter[i], bPlusOne ? 1.0 : 0.0);
    }
}
