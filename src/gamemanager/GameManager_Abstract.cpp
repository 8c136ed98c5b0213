// The game manager's life and its calendar: construction of the signals, the subsets and the
// registry functions, the guarded day turn and the calendar turns it fires.
#include "gamemanager/GameManager_Abstract.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Transfer.h"

// Builds the manager and moves its calendar on by one day at a time. The constructor binds the
// operations to the registry, then puts the stages in date order, on which the stage lookups
// depend. A day turn stops if a race is due; otherwise it fires the year, month, week and day
// signals with the new date while the calendar still holds the old one, and the calendar moves
// last. Row 0 of the game state keeps a copy of the date.
bool GM2_CAbstractGameManager::s_bLaunchDebugRace = false;

namespace
{
// A report that always fires, under the name its log line shows.
const bool falsex = false;
} // namespace

// Arity has to match the operation's parameter count, because it selects the Bind function. The
// do/while makes the two calls a single statement, so the macro can follow an if without braces.
#define GM2_BIND(Arity, Name, Operation)                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        m_oSlot##Name.Bind##Arity(this, &GM2_CAbstractGameManager::Operation, #Name);                                  \
        RegSignal_##Name()->Connect(&m_oSlot##Name);                                                                   \
    } while (0)

GM2_CAbstractGameManager::GM2_CAbstractGameManager(DBS_CDatabase *_poDatabase)
    : m_poClassification(nullptr), m_poFindLeaderTypes(nullptr), m_poProgramLeader(nullptr), m_poDatabase(_poDatabase),
      m_bRaceStart(false), m_bJumpToRaceDate(false), m_iLock(0), m_iLastPreparedIndex(-1), m_iNextStageSortedIndex(0),
      m_oStageDate(nullptr), m_oTeamRaceTeam(nullptr), m_oTeamRaceRace(nullptr), m_oTeamRaceState(nullptr),
      m_oTeamRaceRoster(nullptr)
{
    // 1 January 2005 where the local time zone is at or east of UTC.
    m_oCalendar.m_fn_vSetLocalTime(0);
    m_oCalendar.m_fn_vAddYears(35);

    ZV_ASSERT(m_poDatabase != nullptr, "game manager without a database");
    if (m_poDatabase != nullptr)
    {
        // Both subsets are created before their accessors are attached to them. Without a database
        // the accessors keep their null one, and the stage methods test the subset pointer before
        // using them.
        m_poStageSubset = std::make_unique<DBS_CDatabaseSubset>(m_poDatabase->GetMemoryBlock(), m_poDatabase, 0x95FF);
        m_oStageDate.SetDatabase(m_poStageSubset.get());
        m_oStageDate.SetJoins(0x9504);
        m_poTeamRaceSubset = std::make_unique<DBS_CDatabaseSubset>(m_poDatabase->GetMemoryBlock(), m_poDatabase, 0x2EFF);
        m_oTeamRaceTeam.SetDatabase(m_poTeamRaceSubset.get());
        m_oTeamRaceTeam.SetJoins(0x2E01);
        m_oTeamRaceRace.SetDatabase(m_poTeamRaceSubset.get());
        m_oTeamRaceRace.SetJoins(0x2E02);
        m_oTeamRaceState.SetDatabase(m_poTeamRaceSubset.get());
        m_oTeamRaceState.SetJoins(0x2E03);
        m_oTeamRaceRoster.SetDatabase(m_poTeamRaceSubset.get());
        m_oTeamRaceRoster.SetJoins(0x2E04);
    }

    GM2_BIND(0, GetGameManagerDB, GetGameManagerDB);
    GM2_BIND(1, SetGameManagerDB, SetGameManagerDB);
    GM2_BIND(5, GetRendement, GetRendement);
    GM2_BIND(4, GetRendementEndurance, GetRendementEndurance);
    GM2_BIND(2, GetCharacWithRendement, GetCharacWithRendement);
    GM2_BIND(2, GetCharacWithMoral, GetCharacWithMoral);
    GM2_BIND(2, GetCyclistCaracWithForme, GetCyclistCaracWithForme);
    GM2_BIND(3, SetCyclistCarac, SetCyclistCarac);
    GM2_BIND(2, GetManagerCarac, GetManagerCarac);
    GM2_BIND(2, GetCyclistGrilleSalaire, GetCyclistGrilleSalaire);
    GM2_BIND(0, UpdateTeamRaceParticipation, UpdateTeamRaceParticipation);
    // The Fire wrappers call the virtual operations, so a registry call reaches the game mode's
    // override. During this constructor the derived part does not exist yet, so GetMaxTeamForRace,
    // pure at this level, must not be fired from here.
    GM2_BIND(0, UpdateCyclistState, FireUpdateCyclistState);
    GM2_BIND(1, GetMaxTeamForRace, FireGetMaxTeamForRace);
    GM2_BIND(1, UpdateRaceDate, UpdateRaceDate);
    GM2_BIND(1, InitRaceDate, InitRaceDate);
    GM2_BIND(3, CyclistWithdrawal, FireCyclistWithdrawal);
    GM2_BIND(2, IsInNoParticipationList, IsInNoParticipationList);
    GM2_BIND(1, GetLocalizedKey, GetLocalizedKey);
    GM2_BIND(3, SetRoster, SetRoster);
    GM2_BIND(2, GetRoster, GetRoster);
    GM2_BIND(2, SetRoster2, SetRoster2);
    GM2_BIND(1, GetRoster2, GetRoster2);
    GM2_BIND(3, SetInvitationState, SetInvitationState);
    GM2_BIND(2, GetInvitationState, GetInvitationState);
    GM2_BIND(3, SubscribeTeams, SubscribeTeams);
    GM2_BIND(3, SelectStartDate, SelectStartDate);
    GM2_BIND(0, GetCurrentYear, GetCurrentYear);
    GM2_BIND(0, GetCurrentMonth, GetCurrentMonth);
    GM2_BIND(0, GetCurrentDay, GetCurrentDay);
    GM2_BIND(0, GetCurrentDate, GetCurrentDate);
    GM2_BIND(0, GetGameMode, GetGameMode);
    GM2_BIND(0, GetCurrentRaceID, GetCurrentRaceID);
    GM2_BIND(0, GetCurrentStageID, GetCurrentStageID);
    GM2_BIND(1, GetCyclistCurrentStageID, GetCyclistCurrentStageID);
    GM2_BIND(1, GetNumCyclistsInTeam, GetNumCyclistsInTeam);
    // The flag is read only here, so it has to be set before the manager is constructed.
    if (s_bLaunchDebugRace)
        GM2_BIND(0, GetClientDB, GetClientDB);

    m_poCyclistMoral = std::make_unique<GM2_CCyclistMoral>();
    m_poCyclistDiscussion = std::make_unique<GM2_CCyclistDiscussion>();

    // Order matters: the rows are selected, the dates initialised through the slot bound above,
    // and only then sorted, so that positions follow the initialised dates.
    m_fn_vReselectStages();
    RegFire1(InitRaceDate, 0);
    m_oStageDate.Sort(1);
    UpdateTeamRaceParticipation();
}

GM2_CAbstractGameManager::~GM2_CAbstractGameManager()
{
    // This raw pointer is owned here, unlike the two other process pointers, which are not deleted
    // by this destructor.
    delete m_poClassification;
    m_poClassification = nullptr;
    m_poCyclistDiscussion.reset();
    m_poCyclistMoral.reset();
}

// ------------------------------------------------------------------------------------------
// Day turn

void GM2_CAbstractGameManager::m_fn_vRun(GM2_CAbstractGameManager *_poManager, i32x)
{
    if (_poManager == nullptr)
        return;
    _poManager->UpdateTeamRaceParticipation();
    // A race already due holds the calendar where it is, so repeated turns cannot step over its
    // day.
    if (_poManager->m_fn_bIsRaceDateReached())
        return;
    Timer_CTime oNewDate = _poManager->m_oCalendar;
    oNewDate.m_fn_vAddDays(1);
    // From here until the turns end, handlers find the new day in the game state but the old one
    // through GetCurrentDate.
    _poManager->m_fn_vSetGameState(0x361A, oNewDate.m_fn_iGetTime());
    _poManager->m_fn_vFireCalendarTurns(oNewDate);
    _poManager->m_fn_vSendSynchronization();
    // The second test looks at the day just reached, so a stage falling on it is prepared in the
    // same turn.
    if (_poManager->m_fn_bIsRaceDateReached())
        _poManager->m_fn_vSafePrepareStage();
}

void GM2_CAbstractGameManager::m_fn_vSafeRun(i32x _iValue)
{
    // The counter stops a turn from being started inside another, for instance by a signal
    // handler. Calling m_fn_vRun directly bypasses it.
    if (m_iLock >= 1)
    {
        ZV_ASSERT(falsex, "cliquage de bourrin detected");
        LOG_LINE("ARRETE DE CLIQUER COMME UNE BRUTE");
        return;
    }
    m_iLock++;
    m_fn_vRun(this, _iValue);
    m_iLock--;
}

void GM2_CAbstractGameManager::m_fn_vFireCalendarTurns(const Timer_CTime &_roNewDate)
{
    if (_roNewDate.m_fn_iGetYear() != m_oCalendar.m_fn_iGetYear())
    {
        LOG_LINE("start year turn...");
        // The old season's rows go before YearTurn fires, so its handlers start from emptied
        // tables. The year offset passed below is 1, against 0 in the constructor, as m_oCalendar
        // still holds the year being left.
        m_fn_vYearlyCleanUp();
        if (m_poDatabase)
            DBS_CAccessor(m_poDatabase, 0x9537).iSetAllRows(0);
        RegFire1(InitRaceDate, 1);
        YearTurn.Fire1(&_roNewDate);
        RegFire0(UpdateCyclistState);
        LOG_LINE("year turn ok!");
    }
    if (_roNewDate.m_fn_iGetMonth() != m_oCalendar.m_fn_iGetMonth())
    {
        LOG_LINE("start month turn...");
        MonthTurn.Fire1(&_roNewDate);
        RegFire0(UpdateCyclistState);
        LOG_LINE("month turn ok!");
    }
    if (_roNewDate.m_fn_iGetWeek() != m_oCalendar.m_fn_iGetWeek())
    {
        LOG_LINE("start week turn...");
        // No rider state update follows this signal; on a one-day step the day turn just below
        // makes it.
        WeekTurn.Fire1(&_roNewDate);
        LOG_LINE("week turn ok!");
    }
    if (_roNewDate.m_fn_iGetYDay() != m_oCalendar.m_fn_iGetYDay())
    {
        LOG_LINE("start day turn...");
        DaySignal.Fire1(&_roNewDate);
        RegFire0(UpdateCyclistState);
        LOG_LINE("day turn ok!");
    }
    const i32x iDay = _roNewDate.m_fn_iGetMDay(), iMonth = _roNewDate.m_fn_iGetMonth();
    // The fixed dates are tested for equality, so they fire only when the new date is exactly that
    // day; a longer jump would pass over them.
    if (iDay == 20 && iMonth == 10)
    {
        LOG_LINE("start end of seson (for clasification)...");
        EndOfSeasonSignal.Fire0();
        RegFire0(UpdateCyclistState);
        LOG_LINE("end of season (for classification ok!");
    }
    if (iDay == 1 && iMonth == 11)
    {
        LOG_LINE("start intersaison...");
        InterSeasonSignal.Fire0();
        RegFire0(UpdateCyclistState);
        LOG_LINE("intersaison ok!");
    }
    if (iDay == 27 && iMonth == 6)
        RegFire0(GeneratePipoNationalChampions);

    // Birthdays of the day being left.
    if (m_poDatabase)
    {
        Timer_CTime oToday;
        // GetCurrentDate still gives the old day because m_oCalendar is assigned further down.
        // Turning from the 3rd to the 4th ages those born on the 3rd; moving that assignment up
        // would shift every birthday by a day.
        oToday.m_fn_vSetLocalTime(RegFire0(GetCurrentDate));
        DBS_CAccessor oBirthDay(m_poDatabase, 0x1123), oBirthMonth(m_poDatabase, 0x1124), oAge(m_poDatabase, 0x1126);
        const i32x iNumRows = DBS_CAccessor(m_poDatabase, 0x1147).GetNumRows();
        for (i32x i = 0; i < iNumRows; i++)
            if (oBirthDay.iGet(EROW_Index, i) == oToday.m_fn_iGetMDay() &&
                oBirthMonth.iGet(EROW_Index, i) == oToday.m_fn_iGetMonth())
                oAge.iAdd(EROW_Index, i, 1);
    }

    m_oCalendar = _roNewDate;
    // m_fn_vRun has already written this value; writing it again also covers a direct call to this
    // method.
    m_fn_vSetGameState(0x361A, m_oCalendar.m_fn_iGetTime());
}

void GM2_CAbstractGameManager::m_fn_vYearlyCleanUp()
{
    if (!m_poDatabase)
        return;
    DBS_CAccessor(m_poDatabase, 0x850D).iSetAllRows(0);
    DBS_CAccessor(m_poDatabase, 0x2EFF).DeleteAllRows();
    DBS_CAccessor(m_poDatabase, 0x1DFF).DeleteAllRows();
    // The deletions are carried through before participation is updated, so that update works on
    // the emptied team-race table.
    m_poDatabase->DeleteNow();
    UpdateTeamRaceParticipation();
    m_fn_vSendSynchronization();
}

void GM2_CAbstractGameManager::m_fn_vSendSynchronization()
{
    fn_vSendSynchronization(m_poDatabase);
}

void fn_vSendSynchronization(DBS_CDatabase *_poDatabase)
{
    // A local game has no clients: only a distributed database sends its changes.
    if (_poDatabase == nullptr || _poDatabase->GetDatabaseType() != EDATABASETYPE_Data)
        return;
    // The cast relies on the type test above, which has ruled out every other kind of database.
    DBS_CDatabaseData *poData = static_cast<DBS_CDatabaseData *>(_poDatabase);
    if (poData->IsSynchronized())
        DBS_CDatabaseTransfer::SendSynchronization(*poData, nullptr);
}

// ------------------------------------------------------------------------------------------
// Game state and stages

i32x GM2_CAbstractGameManager::m_fn_iGetGameState(i32x _iColumn)
{
    return m_poDatabase ? DBS_CAccessor(m_poDatabase, _iColumn).iGet(EROW_Index, 0) : 0;
}

void GM2_CAbstractGameManager::m_fn_vSetGameState(i32x _iColumn, i32x _iValue)
{
    if (m_poDatabase)
        DBS_CAccessor(m_poDatabase, _iColumn).iSet(EROW_Index, 0, _iValue);
}

i32x GM2_CAbstractGameManager::GetGameMode()
{
    // Without a database this gives 0, which is none of the game modes, as they start at 1.
    return m_fn_iGetGameState(0x3601);
}

void GM2_CAbstractGameManager::m_fn_vReselectStages()
{
    if (m_poStageSubset)
        m_poStageSubset->SelectAllRows(0x95FF);
}

i32x GM2_CAbstractGameManager::m_fn_iGetNumStages() const
{
    return m_poStageSubset ? m_oStageDate.GetNumRows() : 0;
}

i32x GM2_CAbstractGameManager::m_fn_iGetStageAt(i32x _iSortedIndex) const
{
    if (_iSortedIndex < 0 || _iSortedIndex >= m_fn_iGetNumStages())
        return 0;
    const i32x iKey = m_oStageDate.GetRow(_iSortedIndex, EROW_Sort, EROW_Key);
    return iKey > 0 ? iKey : 0;
}

i32x GM2_CAbstractGameManager::m_fn_iGetStageSortedIndex(i32x _iStage) const
{
    if (_iStage <= 0 || m_fn_iGetNumStages() == 0 || !m_oStageDate.IsKey(_iStage))
        return -1;
    const i32x iSorted = m_oStageDate.GetRow(_iStage, EROW_Key, EROW_Sort);
    // The position is looked up in reverse as a check: unless it leads back to the same stage key,
    // the answer is -1.
    return iSorted >= 0 && iSorted < m_fn_iGetNumStages() && m_fn_iGetStageAt(iSorted) == _iStage ? iSorted : -1;
}

i32x GM2_CAbstractGameManager::GetCurrentStageID()
{
    // Gives 0 when the index lies outside the stages: with 200 stages, 199 is the last valid
    // position.
    return m_fn_iGetStageAt(m_iNextStageSortedIndex);
}

i32x GM2_CAbstractGameManager::GetCurrentRaceID()
{
    const i32x iStage = GetCurrentStageID();
    // The race is read by stage key from the whole database, not through the sorted subset.
    return iStage > 0 && m_poDatabase ? DBS_CAccessor(m_poDatabase, 0x9501).iGet(EROW_Key, iStage) : 0;
}
