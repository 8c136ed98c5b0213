// The race side of the game manager: stage dates, the current stage, the race structure,
// preparation, prestage and end of stage, withdrawals and the national teams.
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/GameModes.h"
#include "gamemanager/Process_FindLeaderTypes.h"
#include "gamemanager/Process_ProgramLeader.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Query.h"
#include "databaseserver/DBS_Transfer.h"

namespace
{
// Keeps date arithmetic on values read from the database inside the calendar's range.
i32x s_fn_iClampMove(i64x _llMove)
{
    // The limit is 64-bit, so the comparison happens before the narrowing cast and a huge value
    // cannot wrap. A move of 35 passes unchanged, while 3000000 becomes 1000000.
    const i64x llLimit = 1000000;
    return i32x(_llMove < -llLimit ? -llLimit : _llMove > llLimit ? llLimit : _llMove);
}
} // namespace

// Builds the date by moving from local time 0, taken as day 1, month 1 of 1970, which is why month
// and day are reduced by one. Day 3, month 7, 2005 becomes 35 years, 6 months and 2 days. Day and
// month are not checked: a zero in either moves the date back by one unit.
i32x GM2_CAbstractGameManager::s_fn_iGetStageDate(i32x _iDay, i32x _iMonth, i32x _iYear)
{
    Timer_CTime oDate;
    oDate.m_fn_vSetLocalTime(0);
    // Each stage date carries the same twelve hours. SelectStartDate sets the calendar through
    // this function too, so a stage on the start day compares as equal and not as earlier or
    // later.
    oDate.m_fn_vAddHours(12);
    // Widening to 64 bits before the subtraction keeps an extreme year from overflowing before the
    // clamp sees it.
    oDate.m_fn_vAddYears(s_fn_iClampMove(i64x(_iYear) - 1970));
    oDate.m_fn_vAddMonths(s_fn_iClampMove(i64x(_iMonth) - 1));
    oDate.m_fn_vAddDays(s_fn_iClampMove(i64x(_iDay) - 1));
    return oDate.m_fn_iGetTime();
}

// The database holds a day and a month per stage, so the caller supplies the year. Without a
// database the result is 0, which callers cannot tell from a real time of 0.
i32x GM2_CAbstractGameManager::m_fn_iGetStageDateForYear(i32x _iStage, i32x _iYear)
{
    if (!m_poDatabase)
        return 0;
    return s_fn_iGetStageDate(DBS_CAccessor(m_poDatabase, 0x9502).iGet(EROW_Key, _iStage),
                              DBS_CAccessor(m_poDatabase, 0x9503).iGet(EROW_Key, _iStage), _iYear);
}

// Dates all rows of the stage table in one and the same year, playable or not. Day, month and date
// are matched by row index, which works because the three columns belong to one table. The year
// comes from the calendar, so that must be set first.
void GM2_CAbstractGameManager::InitRaceDate(i32x _iYearOffset)
{
    LOG_LINE("[game manager] precomputing race date");
    if (!m_poDatabase)
        return;
    DBS_CAccessor oDay(m_poDatabase, 0x9502), oMonth(m_poDatabase, 0x9503), oDate(m_poDatabase, 0x9504);
    const i32x iYear = s_fn_iClampMove(i64x(m_oCalendar.m_fn_iGetYear()) + _iYearOffset);
    const i32x iNumRows = oDate.GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
        oDate.iSet(EROW_Index, i, s_fn_iGetStageDate(oDay.iGet(EROW_Index, i), oMonth.iGet(EROW_Index, i), iYear));
}

// Redates up to _iNumStages stages in sorted order, starting from the next one to race. Passing
// the end of the list moves into the next year: with 10 stages, a next index of 8 and a count of
// 4, indices 8 and 9 get this year, 0 and 1 the following one.
void GM2_CAbstractGameManager::UpdateRaceDate(i32x _iNumStages)
{
    LOG_LINE("[game manager] precomputing race date");
    const i32x iNumStages = m_fn_iGetNumStages();
    if (iNumStages == 0 || !m_poDatabase)
        return;
    i32x iIndex = m_iNextStageSortedIndex < 0 || m_iNextStageSortedIndex >= iNumStages ? 0 : m_iNextStageSortedIndex;
    i32x iYear = m_oCalendar.m_fn_iGetYear();
    DBS_CAccessor oDate(m_poDatabase, 0x9504);
    // Capping the count at one full cycle keeps a stage from being dated twice, the second time a
    // year later. A zero or negative count changes nothing.
    const i32x iCount = _iNumStages < iNumStages ? _iNumStages : iNumStages;
    for (i32x i = 0; i < iCount; i++)
    {
        const i32x iStage = m_fn_iGetStageAt(iIndex);
        oDate.iSet(EROW_Key, iStage, m_fn_iGetStageDateForYear(iStage, iYear));
        if (++iIndex >= iNumStages)
        {
            iIndex = 0;
            iYear++;
        }
    }
}

// A date already behind the calendar is taken as next year's, so the answer normally turns true
// when the calendar stands exactly on the stage date. The jump in m_fn_vEndStage puts it there.
bool GM2_CAbstractGameManager::m_fn_bIsRaceDateReached()
{
    const i32x iStage = GetCurrentStageID();
    if (iStage <= 0)
        return false;
    const i32x iYear = m_oCalendar.m_fn_iGetYear();
    i32x iDate = m_fn_iGetStageDateForYear(iStage, iYear);
    if (iDate < m_oCalendar.m_fn_iGetTime())
        iDate = m_fn_iGetStageDateForYear(iStage, iYear + 1);
    return m_oCalendar.m_fn_iGetTime() >= iDate;
}

// Searches forward from the index after _iFrom, wraps round, and tries _iFrom itself last: with 5
// stages and _iFrom 3 the order is 4, 0, 1, 2, 3. A sole playable stage is therefore found again.
// Returns -1 when nothing is playable; with no stages the loop never runs, so there is no division
// by zero. _iFrom must not be below -1.
i32x GM2_CAbstractGameManager::m_fn_iFindPlayable(i32x _iFrom)
{
    const i32x iNumStages = m_fn_iGetNumStages();
    for (i32x iStep = 1; iStep <= iNumStages; iStep++)
    {
        const i32x iIndex = i32x((i64x(_iFrom) + iStep) % iNumStages);
        if (m_fn_bIsStagePlayable(m_fn_iGetStageAt(iIndex)))
            return iIndex;
    }
    return -1;
}

// The order matters: InitRaceDate reads the year from the calendar, the sort needs the new dates,
// and the index chosen afterwards is a position in the sorted list.
void GM2_CAbstractGameManager::SelectStartDate(i32x _iDay, i32x _iMonth, i32x _iYear)
{
    LOG_LINE("[game manager] selecting start date %i/%i/%i...", _iDay, _iMonth, _iYear);
    m_oCalendar.m_fn_vSetLocalTime(s_fn_iGetStageDate(_iDay, _iMonth, _iYear));
    RegFire1(InitRaceDate, 0);
    m_fn_vReselectStages();
    m_oStageDate.Sort(1);

    const i32x iNumStages = m_fn_iGetNumStages();
    const i32x iCurrentStage = m_fn_iGetGameState(0x3604);
    const i32x iCurrentIndex = m_fn_iGetStageSortedIndex(iCurrentStage);
    // A current stage already stored in state 0x3604 wins over the start date.
    // m_fn_vBuildRaceStructure relies on this by storing its first stage before it fires this
    // method.
    if (iCurrentStage > 0 && iCurrentIndex >= 0)
        m_iNextStageSortedIndex = iCurrentIndex;
    else
    {
        ZV_ASSERT(iCurrentStage <= 0, fn_szFormat("current stage %d is no stage", iCurrentStage));
        LOG_LINE("[game manager] current stage was set: %i", iCurrentStage);
        i32x iFound = -1;
        // Takes the earliest playable stage dated at or after the calendar, so a stage on the
        // start day itself still counts.
        for (i32x i = 0; i < iNumStages && iFound < 0; i++)
            if (m_fn_bIsStagePlayable(m_fn_iGetStageAt(i)) && m_oStageDate.iGet(EROW_Sort, i) >= m_oCalendar.m_fn_iGetTime())
                iFound = i;
        if (iFound < 0)
        {
            // Nothing playable left in this year: the first playable stage counts for the next
            // one. With none at all the index stays on a real stage rather than past the last.
            iFound = m_fn_iFindPlayable(iNumStages - 1);
            ZV_ASSERT(iFound >= 0 || iNumStages == 0, "no playable stage");
            ZV_ASSERT(iNumStages > 0, "no stage at all");
            if (iFound < 0)
                iFound = 0;
        }
        m_iNextStageSortedIndex = iFound;
        if (iNumStages > 0)
            m_fn_vSetGameState(0x3604, GetCurrentStageID());
    }
    LOG_LINE("[game manager] \t===> stage index is %i", m_iNextStageSortedIndex);
    LOG_LINE("[game manager] \t\tstage id : %i", GetCurrentStageID());
    LOG_LINE("[game manager] \t\trace id : %i", GetCurrentRaceID());
    // The stored time must follow the calendar before the synchronization goes out.
    m_fn_vSetGameState(0x361A, m_oCalendar.m_fn_iGetTime());
    m_fn_vSendSynchronization();
    LOG_LINE("start day is %i/%i/%i", _iDay, _iMonth, _iYear);
    LOG_LINE("m_iNextStageSortedIndex is %i", m_iNextStageSortedIndex);
}

// Derives each race's first stage, last stage and stage count from the playable stages, then
// selects the start date and prepares the first stage. For a race with stages 11, 12 and 13 where
// 12 is not playable, it stores first 11, last 13 and count 2; 11 and 13 are numbered 1 and 2, and
// 12 keeps -1.
void GM2_CAbstractGameManager::m_fn_vBuildRaceStructure()
{
    if (!m_poDatabase)
        return;
    const bool bSeason = GetGameMode() == GM2_MODE_Season;
    // The columns are cleared first because the loop below adds to the count and reads a first
    // stage of 0 as not yet set.
    DBS_CAccessor(m_poDatabase, 0x8512).iSetAllRows(0);
    DBS_CAccessor(m_poDatabase, 0x850B).iSetAllRows(0);
    DBS_CAccessor(m_poDatabase, 0x850C).iSetAllRows(0);
    if (bSeason)
        DBS_CAccessor(m_poDatabase, 0x951B).iSetAllRows(0);
    DBS_CAccessor(m_poDatabase, 0x9512).iSetAllRows(-1);

    DBS_CAccessor oStageRace(m_poDatabase, 0x9501), oStageNumber(m_poDatabase, 0x9512), oSelected(m_poDatabase, 0x951B);
    DBS_CAccessor oFirst(m_poDatabase, 0x850B), oLast(m_poDatabase, 0x850C), oCount(m_poDatabase, 0x8512);
    DBS_CAccessor oRaces(m_poDatabase, 0x85FF);
    const i32x iNumStages = m_fn_iGetNumStages();
    i32x iFirstStage = 0;
    for (i32x i = 0; i < iNumStages; i++)
    {
        const i32x iStage = m_fn_iGetStageAt(i);
        if (!m_fn_bIsStagePlayable(iStage))
            continue;
        if (iFirstStage == 0)
            iFirstStage = iStage;
        const i32x iRace = oStageRace.iGet(EROW_Key, iStage);
        ZV_ASSERT(oRaces.IsKey(iRace), fn_szFormat("stage %d of unknown race %d", iStage, iRace));
        // Stages come in sorted order, so the first one met stays as the first, while the last is
        // overwritten until the loop ends.
        if (oFirst.iGet(EROW_Key, iRace) == 0)
            oFirst.iSet(EROW_Key, iRace, iStage);
        oLast.iSet(EROW_Key, iRace, iStage);
        oCount.iAdd(EROW_Key, iRace, 1);
        // Read after the increment, the running count serves as the stage's number within its
        // race, starting at 1.
        oStageNumber.iSet(EROW_Key, iStage, oCount.iGet(EROW_Key, iRace));
        // These marks drive the team subscriptions below and tell m_fn_bIsGameOver which stage is
        // the final one. Outside season mode this method leaves them as they are.
        if (bSeason)
            oSelected.iSet(EROW_Key, iStage, 1);
    }

    // Must be stored before SelectStartDate fires, since that method reads it to place the
    // next-stage index. The value -1 stands for no stage.
    m_fn_vSetGameState(0x3604, iFirstStage > 0 ? iFirstStage : -1);
    if (iFirstStage > 0)
        RegFire3(SelectStartDate, DBS_CAccessor(m_poDatabase, 0x9502).iGet(EROW_Key, iFirstStage),
                 DBS_CAccessor(m_poDatabase, 0x9503).iGet(EROW_Key, iFirstStage), 2005);
    else
        ZV_ASSERT(false, "no raced stage: the start date stays");
    // No valid index equals -1, so the preparation at the end runs even if the next stage has the
    // same index as the one prepared before the rebuild.
    m_iLastPreparedIndex = -1;

    if (bSeason)
    {
        // The leader types before the line-ups, the leaders' programmes after them: the stage
        // prepared below chooses its rosters from both.
        const GM2_CModeGameManager *poModes = dynamic_cast<const GM2_CModeGameManager *>(this);
        // A manager of another class, or one without this process, gives a null pointer and the
        // step is skipped.
        if (auto *poTypes = dynamic_cast<GM2_CGameProcess_FindLeaderTypes *>(poModes ? poModes->m_fn_poGetProcess("Find leader types") : nullptr))
            poTypes->m_fn_vFindLeaderTypes();
        i32x iPreviousRace = 0;
        for (i32x i = 0; i < iNumStages; i++)
        {
            const i32x iStage = m_fn_iGetStageAt(i);
            if (oSelected.iGet(EROW_Key, iStage) == 0)
                continue;
            const i32x iRace = oStageRace.iGet(EROW_Key, iStage);
            // Subscribes once per run of neighbouring stages of one race. Races 5, 5, 7 give two
            // calls; if stages of two races alternate, as in 5, 7, 5, race 5 is subscribed again.
            if (iRace != iPreviousRace)
                SubscribeTeams(iRace, 1, 10);
            iPreviousRace = iRace;
        }
        if (auto *poProgram = dynamic_cast<GM2_CGameProcess_ProgramLeader *>(poModes ? poModes->m_fn_poGetProcess("ProgramLeader") : nullptr))
            poProgram->m_fn_vInit();
    }
    m_fn_vSafePrepareStage();
}

void GM2_CAbstractGameManager::m_fn_vInit()
{
    LOG_LINE("start init...");
    InitSignal.Fire0();
    RegFire0(UpdateCyclistState);
    fn_vFillNationalTeams();
    LOG_LINE("init ok!");
}

// Writes each national team's id into column 0x1135 of the cyclists who share its country, leaving
// out those in state 5. If two national teams have the same country, the later one in the
// selection overwrites the earlier.
void fn_vFillNationalTeams()
{
    DBS_CDatabase *poDatabase = RegFire0(GetGameManagerDB);
    if (!poDatabase)
        return;
    DBS_CDatabaseSubset oTeams(poDatabase->GetMemoryBlock(), poDatabase, 0x2DFF);
    DBS_CQuery oTeamQuery(&oTeams);
    oTeamQuery.SelectTable("DYN_team");
    oTeamQuery.SelectWhereIntDifferent("DYN_team.gene_b_national", 0);
    oTeamQuery.Execute(false);
    DBS_CAccessor oCountry(&oTeams, 0x2D0A);
    DBS_CDatabaseSubset oCyclists(poDatabase->GetMemoryBlock(), poDatabase, 0x11FF);
    const i32x iNumTeams = oCountry.GetNumRows();
    // The query's subset is never sorted, so its sorted order is its selection order: walk that
    // by index rather than ask the missing sort maps.
    for (i32x i = 0; i < iNumTeams; i++)
    {
        const i32x iTeam = oCountry.GetRow(i, EROW_Index, EROW_Key);
        // The subset is reused for each team. Cyclists left over from the previous country would
        // otherwise receive this team's id as well, because iSetAllRows writes to all rows it
        // holds.
        oCyclists.Clear();
        DBS_CQuery oQuery(&oCyclists);
        oQuery.SelectTable("DYN_cyclist");
        oQuery.SelectWhereIntEqual("DYN_cyclist.fkIDcountry", oCountry.iGet(EROW_Index, i));
        oQuery.SelectWhereIntDifferent("DYN_cyclist.fkIDcyclist_state", 5);
        oQuery.Execute(false);
        DBS_CAccessor(&oCyclists, 0x1135).iSetAllRows(iTeam);
    }
    // The type test has to come first, as the cast to DBS_CDatabaseData is unchecked.
    if (poDatabase->GetDatabaseType() == EDATABASETYPE_Data && static_cast<DBS_CDatabaseData *>(poDatabase)->IsSynchronized())
        DBS_CDatabaseTransfer::SendSynchronization(*static_cast<DBS_CDatabaseData *>(poDatabase), nullptr);
}

void GM2_CAbstractGameManager::m_fn_vSafePrepareStage()
{
    m_fn_vPrepareStage(this);
}

void GM2_CAbstractGameManager::m_fn_vPrepareStage(GM2_CAbstractGameManager *_poManager)
{
    // Makes repeated calls for one stage harmless: the signals fire again only after the index has
    // changed or been reset to -1.
    if (_poManager == nullptr || _poManager->m_iNextStageSortedIndex == _poManager->m_iLastPreparedIndex)
        return;
    // Recorded before the signals fire, so a handler that calls back into the preparation returns
    // at once. An attempt that finds no stage is recorded too.
    _poManager->m_iLastPreparedIndex = _poManager->m_iNextStageSortedIndex;
    const i32x iStage = _poManager->GetCurrentStageID();
    if (iStage <= 0 || !_poManager->m_poDatabase)
    {
        ZV_ASSERT(false, "no stage to prepare");
        return;
    }
    const i32x iRace = DBS_CAccessor(_poManager->m_poDatabase, 0x9501).iGet(EROW_Key, iStage);
    // Race preparation runs for the race's first stage, or for a later one when m_bRaceStart is
    // set, and it comes before the stage's own preparation.
    if (DBS_CAccessor(_poManager->m_poDatabase, 0x850B).iGet(EROW_Key, iRace) == iStage || _poManager->m_bRaceStart)
    {
        LOG_LINE("start prepare race %i...", iRace);
        _poManager->PrepareRaceSignal.Fire2(iRace, iStage);
        RegFire0(UpdateCyclistState);
        LOG_LINE("prepare race ok!");
    }
    LOG_LINE("start prepare stage %i...", iStage);
    _poManager->PrepareStageSignal.Fire1(iStage);
    // The cyclist states are recomputed after the handlers have run, so that they reflect the race
    // values those handlers left behind.
    RegFire0(UpdateCyclistState);
    LOG_LINE("prepare stage ok!");
    _poManager->m_fn_vSendSynchronization();
}

void GM2_CAbstractGameManager::m_fn_vPrestage()
{
    const i32x iStage = GetCurrentStageID();
    m_fn_vSetGameState(0x3606, iStage);
    LOG_LINE("start prestage (%i)...", iStage);
    if (m_poDatabase && iStage > 0)
    {
        const i32x iRace = DBS_CAccessor(m_poDatabase, 0x9501).iGet(EROW_Key, iStage);
        if (DBS_CAccessor(m_poDatabase, 0x850B).iGet(EROW_Key, iRace) == iStage || m_bRaceStart)
            PreStageRaceSignal.Fire1(iRace);
    }
    // Fires even without a database or a valid stage, so handlers must cope with a stage id of 0
    // or less.
    PreStageSignal.Fire1(iStage);
    // Cleared here and not in m_fn_vPrepareStage, because both methods test it: one flag covers
    // the race's preparation and its prestage, then lapses.
    m_bRaceStart = false;
    RegFire0(UpdateCyclistState);
    LOG_LINE("prestage ok!");
    m_fn_vSendSynchronization();
}

// Reports the finished stage to the handlers, then either marks the game as over or moves on to
// the next playable stage. The signals and state 0x3606 use the current stage id, so they must
// come before the index advances.
void GM2_CAbstractGameManager::m_fn_vEndStage(void *_pRaceResult, i32x _iRaceValue, void *_pGameObject)
{
    LOG_LINE("start end stage %i...", GetCurrentStageID());
    EndStageSignal.Fire4(RegFire0(GetCurrentStageID), _pRaceResult, _iRaceValue, _pGameObject);
    AfterEndStageSignal.Fire1(RegFire0(GetCurrentStageID));
    RegFire0(UpdateCyclistState);
    LOG_LINE("end stage ok!");
    m_fn_vSetGameState(0x3606, GetCurrentStageID());

    // Tested while the index still points at the finished stage, which m_fn_bIsGameOver compares
    // with the last selected one. When the game is over, the index and calendar stay where they
    // are.
    if (m_fn_bIsGameOver())
        m_fn_vSetGameState(0x360B, 1);
    else
    {
        const i32x iNext = m_fn_iFindPlayable(m_iNextStageSortedIndex);
        if (iNext < 0)
        {
            // The advance found nothing to race after one whole cycle: the index stays, and a
            // game that ends with its stages is over.
            ZV_ASSERT(false, "no playable stage to advance to");
            const i32x iMode = GetGameMode();
            if (iMode == GM2_MODE_Race || iMode == GM2_MODE_Season)
                m_fn_vSetGameState(0x360B, 1);
        }
        else
        {
            m_iNextStageSortedIndex = iNext;
            m_fn_vSetGameState(0x3604, GetCurrentStageID());
            if (m_bJumpToRaceDate)
            {
                Timer_CTime oDate;
                oDate.m_fn_vSetLocalTime(m_fn_iGetStageDateForYear(GetCurrentStageID(), m_oCalendar.m_fn_iGetYear()));
                // The turns are fired while m_oCalendar still holds the old time; after the
                // assignment below, the span being crossed would be lost.
                if (GetGameMode() == GM2_MODE_Season)
                    m_fn_vFireCalendarTurns(oDate);
                m_oCalendar = oDate;
            }
            m_fn_vSetGameState(0x361A, m_oCalendar.m_fn_iGetTime());
            // If the calendar has not reached the new stage's date, the stage is left unprepared
            // here.
            if (m_fn_bIsRaceDateReached())
                m_fn_vSafePrepareStage();
        }
    }
    m_fn_vSendSynchronization();
}

bool GM2_CAbstractGameManager::m_fn_bIsGameOver()
{
    const i32x iMode = GetGameMode();
    switch (iMode)
    {
    case GM2_MODE_Career:
        return false;
    case GM2_MODE_Race:
    case GM2_MODE_Season:
    {
        if (!m_poDatabase)
            return false;
        DBS_CAccessor oSelected(m_poDatabase, 0x951B);
        // Scans backwards, so the first marked stage found is the last one to race. With indices
        // 1, 3 and 4 marked out of 6, the game is over at index 4. With none marked it is not
        // over.
        for (i32x i = m_fn_iGetNumStages() - 1; i >= 0; i--)
            if (oSelected.iGet(EROW_Key, m_fn_iGetStageAt(i)) != 0)
                return i == m_iNextStageSortedIndex;
        return false;
    }
    case GM2_MODE_Classic:
    case GM2_MODE_Classic2:
        return true;
    default:
        ZV_ASSERT(false, fn_szFormat("Game mode uncoded case :%d", iMode));
        return false;
    }
}

void GM2_CAbstractGameManager::m_fn_vSubscribeTeamsToCurrentRace(i32x _iKind, i32x _iDivision)
{
    SubscribeTeams(GetCurrentRaceID(), _iKind, _iDivision);
}

// Takes the cyclist out of the team's roster for the race, then writes 2 into his classification
// rows. The result is always 0.
i32x GM2_CAbstractGameManager::CyclistWithdrawal(i32x _iCyclist, i32x _iRace, i32x _iStage)
{
    if (!m_poDatabase)
        return 0;
    const i32x iTeam = DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, _iCyclist);
    // Works from a copy and fills a new roster that skips the cyclist and keeps the others in
    // order: a roster of 9 becomes 8. If he is not in it, the same riders are written back.
    const GM2_CRoster oOld = *GetRoster(_iRace, iTeam);
    GM2_CRoster oNew;
    for (i32x i = 0; i < oOld.m_fn_iGetNumCyclists(); i++)
        if (oOld.m_fn_iGetCyclist(i) != _iCyclist)
            oNew.m_fn_vAddCyclist(oOld.m_fn_iGetCyclist(i), 0);
    SetRoster(_iRace, iTeam, &oNew);

    // One subset collects rows from both classification tables. The filters on cyclist, stage and
    // race limit the writes below to his own rows, so his rows for other stages stay untouched.
    DBS_CDatabaseSubset oSubset(m_poDatabase->GetMemoryBlock(), m_poDatabase, 0xC5FF);
    oSubset.SelectTableId(0xC4FF);
    oSubset.SelectAllColumns(0xC4FF);
    {
        DBS_CQuery oQuery(&oSubset);
        oQuery.SelectTable("DYN_classification_stage_zvm5");
        oQuery.SelectWhereIntEqual("DYN_classification_stage_zvm5.fkIDstage", _iStage);
        oQuery.SelectWhereIntEqual("DYN_classification_stage_zvm5.fkIDcyclist", _iCyclist);
        oQuery.Execute(false);
    }
    {
        DBS_CQuery oQuery(&oSubset);
        oQuery.SelectTable("DYN_classification_race_zvm5");
        oQuery.SelectWhereIntEqual("DYN_classification_race_zvm5.fkIDrace", _iRace);
        oQuery.SelectWhereIntEqual("DYN_classification_race_zvm5.fkIDcyclist", _iCyclist);
        oQuery.Execute(false);
    }
    DBS_CAccessor(&oSubset, 0xC507).iSetAllRows(2);
    DBS_CAccessor(&oSubset, 0xC407).iSetAllRows(2);
    return 0;
}

// Sets state 1 for a cyclist whose 0x1101 value is above 0 and state 3 otherwise, so 12 gives 1
// and 0 gives 3. State 5 is never overwritten. The columns are read by the same row index, as they
// share one table.
i32x GM2_CAbstractGameManager::UpdateCyclistState()
{
    if (!m_poDatabase)
        return 0;
    DBS_CAccessor oState(m_poDatabase, 0x110A), oRace(m_poDatabase, 0x1101);
    const i32x iNumRows = DBS_CAccessor(m_poDatabase, 0x11FF).GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
        if (oState.iGet(EROW_Index, i) != 5)
            oState.iSet(EROW_Index, i, oRace.iGet(EROW_Index, i) > 0 ? 1 : 3);
    return 0;
}
