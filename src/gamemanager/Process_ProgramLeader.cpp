// The leaders' race programme: monthly programmes from the programme tables, the training
// ratio each one implies, and the helpers of the special races 25, 135 and 18.
#include "gamemanager/Process_ProgramLeader.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Database.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include "platform/Plat_Random.h"
#include <algorithm>
#include <cmath>

namespace
{
// Keeps a programme of races for the riders and derives a training ratio from it. The day turn
// drops finished races and builds the month's programme for riders who have none yet, the month
// turn picks helpers for the special races listed here, and the year turn and the start of the
// game rebuild everything. State lives in the database: the leader programme rows and, for each
// rider, the last month handled, which stops a second build in the same month. Special races must
// come after the build, because helpers are chosen among riders without a programme row.
const i32x sa_iSpecialRaces[GM2_PROGRAM_NUM_SPECIAL_RACES] = {25, 135, 18};

// Month of a race: the month of its first stage's day.
i32x fn_iRaceMonth(DBS_CDatabase *_poDatabase, i32x _iRace)
{
    return DBS_CAccessor(_poDatabase, 0x850B, 0x9528, 0x1601).iGet(EROW_Key, _iRace);
}

// Adds one rider and race pair and returns its key, or -1 when no row could be added. The row is
// created first because both fields are then written through its key.
i32x fn_iAddLeaderProgram(DBS_CDatabase *_poDatabase, i32x _iCyclist, i32x _iRace)
{
    const i32x iKey = DBS_CAccessor(_poDatabase, 0x1DFF).AddRow(EROW_Key, 0);
    if (iKey < 1)
    {
        ZV_ASSERT(false, "no leader programme row added");
        return -1;
    }
    DBS_CAccessor(_poDatabase, 0x1D01).iSet(EROW_Key, iKey, _iCyclist);
    DBS_CAccessor(_poDatabase, 0x1D02).iSet(EROW_Key, iKey, _iRace);
    return iKey;
}

// A list cell read from the database holds at most _iMax used elements.
i32x fn_iBoundedListSize(DBS_CAccessor &_roList, i32x _iKey, i32x _iMax)
{
    i32x iSize = _roList.GetListSize(EROW_Key, _iKey);
    ZV_ASSERT(iSize <= _iMax, "list too long");
    // The size is cut to the limit even after the assertion, so a list of 12 with a limit of 10
    // yields 10 and the caller's loops stay inside their fixed slots.
    if (iSize > _iMax)
        iSize = _iMax;
    return iSize < 0 ? 0 : iSize;
}
} // namespace

GM2_CGameProcess_ProgramLeader::GM2_CGameProcess_ProgramLeader()
{
    m_fn_vSetName("ProgramLeader");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_ProgramLeader::m_fn_vDayTurn);
    m_oSlotMonth.Bind1(this, &GM2_CGameProcess_ProgramLeader::m_fn_vMonthTurn);
    m_oSlotYear.Bind1(this, &GM2_CGameProcess_ProgramLeader::m_fn_vYearTurn);
    m_oSlotInit.Bind0(this, &GM2_CGameProcess_ProgramLeader::m_fn_vInit);
}

// Runs the purge and the build with the day's date. Riders already handled this month are skipped
// inside, so on most days little beyond the purge has an effect.
void GM2_CGameProcess_ProgramLeader::m_fn_vDayTurn(const Timer_CTime *_poDate)
{
    if (!_poDate || !GM2_fn_poGetDatabase())
        return;
    m_fn_vLogStart();
    m_fn_vPurgeAndBuild(_poDate->m_fn_iGetTime());
    m_fn_vLogEnd();
}

void GM2_CGameProcess_ProgramLeader::m_fn_vMonthTurn(const Timer_CTime *_poDate)
{
    if (!_poDate || !GM2_fn_poGetDatabase())
        return;
    m_fn_vLogStart();
    // Uses the month of the date passed in, so just the special races of that month are staffed.
    m_fn_vSpecialRaces(_poDate->m_fn_iGetMonth());
    fn_vSendSynchronization(GM2_fn_poGetDatabase());
    m_fn_vLogEnd();
}

void GM2_CGameProcess_ProgramLeader::m_fn_vYearTurn(const Timer_CTime *_poDate)
{
    if (!_poDate || !GM2_fn_poGetDatabase())
        return;
    m_fn_vLogStart();
    m_fn_vReset(_poDate->m_fn_iGetTime());
    m_fn_vLogEnd();
}

void GM2_CGameProcess_ProgramLeader::m_fn_vInit()
{
    if (!GM2_fn_poGetDatabase())
        return;
    m_fn_vLogStart();
    // The start of the game goes through the same full reset as the year turn, with the current
    // date.
    m_fn_vReset(RegFire0(GetCurrentDate));
    m_fn_vLogEnd();
}

// Starts the programmes afresh: forget the handled months, empty the table, build the month, then
// staff the special races. The build must precede the special races, which count leaders from its
// rows.
void GM2_CGameProcess_ProgramLeader::m_fn_vReset(i32x _iDate)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    // -1 lies below every month, so each rider is open for a build again. Without it, a rider
    // handled in month 12 would be skipped in month 1, since 12 >= 1.
    DBS_CAccessor(poDatabase, 0x1121).iSetAllRows(-1);
    DBS_CAccessor oPrograms(poDatabase, 0x1DFF);
    oPrograms.DeleteAllRows();
    oPrograms.DeleteNow();
    m_fn_vPurgeAndBuild(_iDate);
    Timer_CTime oDate;
    oDate.m_fn_vSetLocalTime(_iDate);
    m_fn_vSpecialRaces(oDate.m_fn_iGetMonth());
    fn_vSendSynchronization(poDatabase);
}

// Removes the programme rows of races that are over, then builds what is missing for the month of
// the date.
void GM2_CGameProcess_ProgramLeader::m_fn_vPurgeAndBuild(i32x _iDate)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    DBS_CAccessor oPrograms(poDatabase, 0x1DFF), oKey(poDatabase, 0x1D00);
    DBS_CAccessor oEnd(poDatabase, "DYN_leader_program.fkIDrace.STA_race.fkIDlast_stage.STA_stage.gene_i_computed_date");
    std::vector<i32x> aiFinished;
    // Dates are in seconds, so a row goes once its race's last stage lies at least 172800 seconds,
    // two days, before the date. Keys are collected first because deleting rows inside a loop by
    // index could shift the rows still to be read.
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
        if (oEnd.iGet(EROW_Index, i) <= _iDate - 2 * 86400)
            aiFinished.push_back(oKey.iGet(EROW_Index, i));
    for (i32x iKey : aiFinished)
        oPrograms.DeleteRow(iKey, EROW_Key);
    oPrograms.DeleteNow();
    m_fn_vMakeLeaderProgram(_iDate);
}

// Gives each rider of the ordinary teams his programme for the month of the date. The month comes
// from the argument, but which entries still lie ahead is judged by the game's current date.
void GM2_CGameProcess_ProgramLeader::m_fn_vMakeLeaderProgram(i32x _iDate)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    Timer_CTime oDate;
    oDate.m_fn_vSetLocalTime(_iDate);
    const i32x iMonth = oDate.m_fn_iGetMonth();
    const i32x iNow = RegFire0(GetCurrentDate);

    DBS_CAccessor oTeamRaceKey(poDatabase, 0x2E00), oTeamRaceTeam(poDatabase, 0x2E01);
    DBS_CAccessor oEntryMonth(poDatabase, "DYN_team_race.fkIDrace.STA_race.fkIDfirst_stage.STA_stage.gene_i_month");
    DBS_CAccessor oEntryDate(poDatabase, "DYN_team_race.fkIDrace.STA_race.fkIDfirst_stage.STA_stage.gene_i_computed_date");
    DBS_CAccessor oLastMonth(poDatabase, 0x1121), oType(poDatabase, 0x110B), oTeamState(poDatabase, 0x2D01);
    for (i32x iTeam : GM2_fn_aiGetKeys(poDatabase, 0x2D))
    {
        if (iTeam == DYN_team_LOOSER_TEAM || iTeam == DYN_team_YOUNG_FREE_RIDERS)
            continue;
        std::vector<i32x> aiEntries;
        // Entries of this team whose race starts this month and not before now; with whole
        // seconds, > iNow - 1 means >= iNow. They are gathered once per team and shared by its
        // riders.
        for (i32x i = 0; i < oTeamRaceKey.GetNumRows(); i++)
            if (oTeamRaceTeam.iGet(EROW_Index, i) == iTeam && oEntryMonth.iGet(EROW_Index, i) == iMonth &&
                oEntryDate.iGet(EROW_Index, i) > iNow - 1)
                aiEntries.push_back(oTeamRaceKey.iGet(EROW_Index, i));
        for (i32x iCyclist : GM2_fn_aiGetTeamCyclists(poDatabase, iTeam))
        {
            // One build per rider and month: with 3 stored, month 3 is skipped and month 4 goes
            // ahead. This relies on the year turn setting the value back to -1.
            if (oLastMonth.iGet(EROW_Key, iCyclist) >= iMonth)
                continue;
            const i32x iLeaderType = oType.iGet(EROW_Key, iCyclist);
            // Leader type 0 is accepted only for riders whose team has state 1.
            ZV_ASSERT(oTeamState.iGet(EROW_Key, iTeam) != 1 || iLeaderType != 0,
                      "poDatabase->Join(DYN_cyclist_fkIDteam)->iGet(EROW_Key,iIdCyclist)==DYN_team_LOOSER_TEAM || "
                      "poDatabase->Join(DYN_cyclist_fkIDteam)->iGet(EROW_Key,iIdCyclist)==DYN_team_YOUNG_FREE_RIDERS || "
                      "poDatabase->Join(DYN_cyclist_fkIDteam, DYN_team_fkIDteam_state)->iGet(EROW_Key,iIdCyclist)==STA_team_state_RETIRED || "
                      "iIdTypeLeader!=0");
            m_fn_vMakeCyclistProgram(iCyclist, iLeaderType, iMonth, aiEntries);
            // The month is stored even when no programme matched, so the rider is not tried again
            // on later days of the month.
            oLastMonth.iSet(EROW_Key, iCyclist, iMonth);
        }
    }
}

// Finds the programme row for the rider's leader type, month and points, picks one of its options
// at random among the suitable ones, then stores the training ratio and a programme row for each
// race of the option that the team has entered.
void GM2_CGameProcess_ProgramLeader::m_fn_vMakeCyclistProgram(i32x _iCyclist, i32x _iLeaderType, i32x _iMonth,
                                                              const std::vector<i32x> &_raiEntries)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    const f32x fPoints = DBS_CAccessor(poDatabase, 0x1158).fGet(EROW_Key, _iCyclist);
    DBS_CAccessor oProgramKey(poDatabase, 0xCE00), oType(poDatabase, "STA_program_zvm5.fkIDtype_leader"),
        oMonth(poDatabase, "STA_program_zvm5.gene_i_month"), oMin(poDatabase, 0xCE03), oMax(poDatabase, 0xCE04),
        oOptions(poDatabase, 0xCE05);
    DBS_CAccessor oOptionRow(poDatabase, 0xCFFF), oOptionRaces(poDatabase, 0xCF01), oLoad(poDatabase, 0xCF02);
    DBS_CAccessor oCategory(poDatabase, 0x8503, 0x4101), oEntryRace(poDatabase, 0x2E02), oRaceRow(poDatabase, 0x85FF);

    i32x iNumFound = 0;
    for (i32x iRow = 0; iRow < oProgramKey.GetNumRows(); iRow++)
    {
        if (oType.iGet(EROW_Index, iRow) != _iLeaderType || oMonth.iGet(EROW_Index, iRow) != _iMonth)
            continue;
        // Both limits are inclusive, so two rows whose ranges share a limit would both match a
        // rider exactly on it; the assertion below reports that.
        if (!(oMin.fGet(EROW_Index, iRow) <= fPoints && fPoints <= oMax.fGet(EROW_Index, iRow)))
            continue;
        iNumFound++;
        ZV_ASSERT(iNumFound < 2, fn_szFormat("more than one list for leadertype %i month %i!", _iLeaderType, _iMonth));

        GM2_CProgramOptions oProgram;
        const i32x iRowKey = oProgramKey.iGet(EROW_Index, iRow);
        const i32x iNumOptions = fn_iBoundedListSize(oOptions, iRowKey, GM2_PROGRAM_MAX_OPTIONS);
        for (i32x j = 0; j < iNumOptions; j++)
        {
            const i32x iOption = oOptions.iListGet(EROW_Key, iRowKey, j);
            // An option key without a row leaves slot j without its present flag, and the later
            // passes skip it; the other options keep their list positions.
            if (!oOptionRow.IsKey(iOption))
                continue;
            GM2_CProgramOptions::SOption &roOption = oProgram.m_a_oOptions[j];
            roOption.m_bPresent = true;
            roOption.m_fLoad = oLoad.fGet(EROW_Key, iOption);
            const i32x iNumRaces = fn_iBoundedListSize(oOptionRaces, iOption, GM2_PROGRAM_MAX_RACES);
            for (i32x k = 0; k < iNumRaces; k++)
            {
                // A key that names no race is no race of the option.
                const i32x iRace = oOptionRaces.iListGet(EROW_Key, iOption, k);
                if (!oRaceRow.IsKey(iRace))
                    continue;
                // The bit is the position the race is about to take, so it must be set before
                // push_back. Races of categories 3, 1 and 3 give mask 2, because only the one at
                // position 1 is major.
                if (oCategory.iGet(EROW_Key, iRace) != 3)
                    roOption.m_uiMajorMask |= 1u << roOption.m_aiRaces.size();
                roOption.m_aiRaces.push_back(iRace);
            }
        }
        // Sets bit k for each option race the team has entered, using the same positions as the
        // major mask so that the two can be combined.
        for (i32x iEntry : _raiEntries)
        {
            const i32x iRace = oEntryRace.iGet(EROW_Key, iEntry);
            for (GM2_CProgramOptions::SOption &roOption : oProgram.m_a_oOptions)
                for (size_t k = 0; k < roOption.m_aiRaces.size(); k++)
                    if (roOption.m_aiRaces[k] == iRace)
                        roOption.m_uiEnteredMask |= 1u << k;
        }

        std::vector<i32x> aiCandidates, aiPresent;
        for (i32x j = 0; j < GM2_PROGRAM_MAX_OPTIONS; j++)
        {
            const GM2_CProgramOptions::SOption &roOption = oProgram.m_a_oOptions[j];
            if (!roOption.m_bPresent)
                continue;
            aiPresent.push_back(j);
            const size_t uiCount = roOption.m_aiRaces.size();
            // Shifting a 32-bit value by 32 is undefined, hence the separate case for full masks;
            // three races give (1 << 3) - 1 = 7.
            const ui32x uiAll = uiCount >= 32 ? 0xFFFFFFFFu : (1u << uiCount) - 1u;
            // An option suits when the team has entered all its races or at least one major race.
            // With major mask 2, entered mask 2 qualifies and entered mask 1 does not, unless that
            // is the whole option. An option without races compares 0 with 0 and qualifies.
            if (roOption.m_uiEnteredMask == uiAll || (roOption.m_uiEnteredMask & roOption.m_uiMajorMask) != 0)
                aiCandidates.push_back(j);
        }
        // When no option suits, the draw is made among all present ones, so the rider still gets a
        // load and a training ratio.
        if (aiCandidates.empty())
            aiCandidates = aiPresent;
        if (aiCandidates.empty())
            continue;
        const GM2_CProgramOptions::SOption &roChosen =
            oProgram.m_a_oOptions[aiCandidates[size_t(Plat_fn_iRand() % i32x(aiCandidates.size()))]];

        const f32x fRatio = s_fn_fTrainingRatio(roChosen.m_fLoad, s_fn_iDrawDelta());
        // The ratio is stored before the signal is fired, because the signal carries only the
        // rider's key.
        DBS_CAccessor(poDatabase, 0x111A).fSet(EROW_Key, _iCyclist, fRatio);
        RegFire1(SetCyclistTrainingRatio, _iCyclist);
        // Races of the option that the team has not entered get no row, so a rider may end with a
        // ratio but no races.
        for (size_t k = 0; k < roChosen.m_aiRaces.size(); k++)
            if ((roChosen.m_uiEnteredMask & (1u << k)) != 0)
                fn_iAddLeaderProgram(poDatabase, _iCyclist, roChosen.m_aiRaces[k]);
    }
}

// Draws the deviation from the planned load by walking down the chances, which add up to 100. A
// draw of 30 loses 2, 5, 8 and 10, and the remaining 5 fits within 15, giving -10. Half of the
// range, from above 40 up to 90, gives 0.
i32x GM2_CGameProcess_ProgramLeader::s_fn_iDrawDelta()
{
    static const i32x sa_iChances[7] = {2, 5, 8, 10, 15, 50, 10};
    static const i32x sa_iDeltas[7] = {-50, -40, -30, -20, -10, 0, 10};
    f32x fDraw = f32x(Plat_fn_iRand()) / 32767.0f * 100.0f;
    i32x iIndex = 0;
    while (iIndex < 7 && fDraw > f32x(sa_iChances[iIndex]))
        fDraw -= f32x(sa_iChances[iIndex++]);
    ZV_ASSERT(iIndex < 7, "out of bounds");
    // The index is capped, so a remainder beyond the last chance falls on the last deviation
    // instead of reading past the table.
    return sa_iDeltas[iIndex < 7 ? iIndex : 6];
}

// Turns a load percentage and a deviation into a training ratio in steps of 0.1 between 0 and 1.
// Load 65 with deviation 10 leaves 25, which is cut to 2 tenths, so 0.2; load 20 with -50 gives
// 130 and is held at 1. A negative deviation thus means more training.
f32x GM2_CGameProcess_ProgramLeader::s_fn_fTrainingRatio(f32x _fLoad, i32x _iDelta)
{
    // (1 - load% - delta%) in tenths, computed on the percentages so that 70% gives 0.7 exactly.
    const f64x dTenths = std::trunc((100.0 - f64x(_fLoad) - f64x(_iDelta)) / 10.0);
    f32x fRatio = f32x(dTenths) * 0.1f;
    // Written as a negated comparison so that a value that is not a number also becomes 0.
    if (!(fRatio > 0.0f))
        fRatio = 0.0f;
    if (!(fRatio < 1.0f))
        fRatio = 1.0f;
    return fRatio;
}

// Rates a rider for one of four helper roles; the number is also the index of the sorted list and
// the one used by the steps of m_fn_vSelectHelpers, so the three must change together.
f32x GM2_CGameProcess_ProgramLeader::s_fn_fHelperScore(i32x _iCyclist, i32x _iScore)
{
    auto c = [_iCyclist](i32x _iCarac) { return RegFire2(GetCyclistCarac, _iCarac, _iCyclist); };
    switch (_iScore)
    {
    case 0: return c(12);
    case 1: return 0.75f * c(6) + 0.1f * c(5) + 0.15f * c(3);
    case 2: return 0.7f * c(0) + 0.15f * c(2) + 0.1f * c(4) + 0.05f * c(3);
    // This role marks down riders strong in characteristics 0 and 6. The weights still add up to
    // 1: a rider with 70 in each gets 21 + 63 - 14 = 70.
    case 3: return 0.15f * c(3) + 0.15f * c(4) + 0.9f * c(5) - 0.1f * (c(0) + c(6));
    default: return 0.0f;
    }
}

// Staffs the special races that start in the given month. For each one it ranks the candidates of
// all teams, then fills every entered team up to nine riders, counting the leaders who already
// have the race in their programme.
void GM2_CGameProcess_ProgramLeader::m_fn_vSpecialRaces(i32x _iMonth)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    DBS_CAccessor oCyclistKey(poDatabase, 0x1100), oState(poDatabase, 0x110A), oTeam(poDatabase, 0x1105), oType(poDatabase, 0x110B);
    DBS_CAccessor oSearch(poDatabase, "DYN_cyclist.fkIDcyclist_state.STA_cyclist_state.gene_b_searchfilter");
    DBS_CAccessor oProgramCyclist(poDatabase, 0x1D01), oProgramRace(poDatabase, 0x1D02), oProgramKey(poDatabase, 0x1D00);
    DBS_CAccessor oTeamRaceTeam(poDatabase, 0x2E01), oTeamRaceState(poDatabase, 0x2E03);

    for (i32x iRace : sa_iSpecialRaces)
    {
        if (!DBS_CAccessor(poDatabase, 0x85FF).IsKey(iRace) || fn_iRaceMonth(poDatabase, iRace) != _iMonth)
            continue;
        std::vector<i32x> aiTeams;
        // Only team entries in state 3 take part in the choice of helpers.
        for (i32x iTeamRace : GM2_fn_aiGetTeamRaces(poDatabase, iRace, false))
            if (oTeamRaceState.iGet(EROW_Key, iTeamRace) == 3)
                aiTeams.push_back(oTeamRaceTeam.iGet(EROW_Key, iTeamRace));
        if (aiTeams.empty())
            continue;

        // Candidates are drawn from all teams, not just the entered ones, so the ranks compare a
        // rider with the whole field.
        std::vector<i32x> aiCandidates;
        for (i32x i = 0; i < oCyclistKey.GetNumRows(); i++)
        {
            const i32x iTeam = oTeam.iGet(EROW_Index, i);
            if (oSearch.iGet(EROW_Index, i) != 0 && oState.iGet(EROW_Index, i) != 5 && iTeam != DYN_team_YOUNG_FREE_RIDERS &&
                iTeam != DYN_team_LOOSER_TEAM)
                aiCandidates.push_back(oCyclistKey.iGet(EROW_Index, i));
        }
        ZV_ASSERT(i32x(aiCandidates.size()) <= CYCLIST_RANKS_MAX_CYCLISTS, "too many cyclists");
        GM2_CRankTable oRanks;
        // Ranks are computed once per race for the four scores; the rank limits in
        // m_fn_vSelectHelpers therefore refer to this common ranking and not to a place within the
        // team.
        oRanks.m_fn_iComputeFor(poDatabase, aiCandidates, &GM2_CGameProcess_ProgramLeader::s_fn_fHelperScore, 2000, 4);

        // Riders with any programme row, once for all the teams of the race.
        std::vector<i32x> aiProgrammed;
        for (i32x i = 0; i < oProgramKey.GetNumRows(); i++)
            aiProgrammed.push_back(oProgramCyclist.iGet(EROW_Index, i));
        // Sorted for the binary_search below; riders may appear several times, once for each of
        // their rows.
        std::sort(aiProgrammed.begin(), aiProgrammed.end());

        // One list per helper score, reused and cleared for each team.
        std::vector<GM2_CSortedList> aoLists(4);
        for (i32x iTeam : aiTeams)
        {
            // Leaders are the riders now in this team who have a programme row for this race.
            i32x iLeaders = 0;
            for (i32x i = 0; i < oProgramKey.GetNumRows(); i++)
                if (oProgramRace.iGet(EROW_Index, i) == iRace && oTeam.iGet(EROW_Key, oProgramCyclist.iGet(EROW_Index, i)) == iTeam)
                    iLeaders++;
            for (GM2_CSortedList &roList : aoLists)
                roList.m_fn_vClear();
            for (i32x iCyclist : aiCandidates)
            {
                // Helpers must be of leader type 25, 26 or 33, belong to the team and have no
                // programme row for any race.
                const i32x iLeaderType = oType.iGet(EROW_Key, iCyclist);
                if (oTeam.iGet(EROW_Key, iCyclist) != iTeam || (iLeaderType != 25 && iLeaderType != 26 && iLeaderType != 33) ||
                    std::binary_search(aiProgrammed.begin(), aiProgrammed.end(), iCyclist))
                    continue;
                // Each rider goes into all four lists, keyed by his rank for that score, so every
                // role can consider him.
                for (i32x k = 0; k < 4; k++)
                    aoLists[size_t(k)].m_fn_vInsert(iCyclist, oRanks.m_fn_iGetRank(iCyclist, k));
            }
            GM2_CRoster oRoster;
            // Three leaders leave room for six helpers; with nine or more the limit is 0 or less
            // and nobody is added.
            m_fn_vSelectHelpers(oRoster, iTeam, iRace, 9 - iLeaders, aoLists);

            // The helpers ride the special race instead of what they had that month.
            const i32x iRaceMonth = fn_iRaceMonth(poDatabase, iRace);
            for (i32x h = 0; h < oRoster.m_fn_iGetNumCyclists(); h++)
            {
                const i32x iCyclist = oRoster.m_fn_iGetCyclist(h);
                std::vector<i32x> aiDelete;
                for (i32x i = 0; i < oProgramKey.GetNumRows(); i++)
                    if (oProgramCyclist.iGet(EROW_Index, i) == iCyclist && fn_iRaceMonth(poDatabase, oProgramRace.iGet(EROW_Index, i)) == iRaceMonth)
                        aiDelete.push_back(oProgramKey.iGet(EROW_Index, i));
                DBS_CAccessor oPrograms(poDatabase, 0x1DFF);
                for (i32x iKey : aiDelete)
                    oPrograms.DeleteRow(iKey, EROW_Key);
                oPrograms.DeleteNow();
                fn_iAddLeaderProgram(poDatabase, iCyclist, iRace);
                // Inserted at the sorted place, so later searches in this race stay valid and a
                // helper just chosen counts as taken. The next special race rebuilds the list from
                // the table.
                aiProgrammed.insert(std::upper_bound(aiProgrammed.begin(), aiProgrammed.end(), iCyclist), iCyclist);
            }
        }
    }
}

// Fills the roster from the four ranked lists, one role after another, until the limit is reached
// or nobody is left. The caller must put the same riders in each list, as a chosen rider is
// removed from all of them.
void GM2_CGameProcess_ProgramLeader::m_fn_vSelectHelpers(GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace, i32x _iLimit,
                                                         std::vector<GM2_CSortedList> &_raoLists)
{
    GM2_fn_vCheckSelection(_roRoster, _iTeam, _iRace);
    struct SStep
    {
        i32x m_iList, m_iQuota, m_iRankBelow;
        f32x m_fPointsAbove;
    };
    // Each step gives list, quota, rank limit and points limit. First come up to four riders from
    // list 2 ranked below 120 with more than 15 points, then two each from lists 3 and 1; the last
    // step fills the remaining places from list 0, where 32767 acts as no limit.
    static const SStep sa_oSteps[4] = {{2, 4, 120, 15.0f}, {3, 2, 30, 10.0f}, {1, 2, 50, 15.0f}, {0, 32767, 32767, 10.0f}};
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    DBS_CAccessor oPoints(poDatabase, 0x1158);
    // The steps index lists 0 to 3 directly, so a shorter vector selects nobody.
    if (_raoLists.size() < 4)
        return;
    for (const SStep &roStep : sa_oSteps)
    {
        GM2_CSortedList &roList = _raoLists[size_t(roStep.m_iList)];
        // The position restarts at 0 for each step, so a rider passed over in one role can still
        // be taken in a later one with lower limits.
        i32x iTaken = 0, i = 0;
        while (iTaken < roStep.m_iQuota)
        {
            // An empty list ends the whole selection, not just the step, because the lists hold
            // the same riders and the others are then empty too.
            if (roList.m_fn_iGetNum() == 0 || _roRoster.m_fn_iGetNumCyclists() >= _iLimit)
                return;
            // Stopping at the first rank over the limit relies on the lists being in rising rank
            // order.
            if (i >= roList.m_fn_iGetNum() || roList.m_fn_iGetKey(i) >= roStep.m_iRankBelow)
                break;
            const i32x iCyclist = roList.m_fn_iGetId(i);
            // Both limits are strict: exactly 75 in characteristic 12, or exactly the points
            // limit, is not enough.
            if (oPoints.fGet(EROW_Key, iCyclist) > roStep.m_fPointsAbove && RegFire2(GetCyclistCarac, 12, iCyclist) > 75.0f)
            {
                _roRoster.m_fn_vAddCyclist(iCyclist, 0);
                for (GM2_CSortedList &roOther : _raoLists)
                    roOther.m_fn_vRemove(iCyclist);
                // After a pick the position stays, because the removal moves the next rider into
                // it; advancing as well would skip him.
                iTaken++;
            }
            else
                i++;
        }
    }
}
