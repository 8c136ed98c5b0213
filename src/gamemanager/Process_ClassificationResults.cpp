// What follows a classified stage: UCI points, palmares and win counters, champions' titles, the
// race leader and the newspaper title; and the season bookkeeping of the classification tables.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "gamemanager/BonusSprint.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/Process_Classification.h"
#include "gamemanager/SeasonTables.h"
#include "platform/Plat_Random.h"
#include <algorithm>
#include <map>
#include <string>

namespace
{
// Fails an assertion with the message as its text and then writes the same text to the log. A null
// pointer becomes an empty string first, because a std::string cannot be built from null.
void s_fn_vReport(const char *_szMessage)
{
    const std::string oMessage = _szMessage ? _szMessage : "";
    ZV_ASSERT(false, oMessage.c_str());
    LOG_LINE("[Process_Classification] %s", oMessage.c_str());
}

// A copy of the cells of one classification row, so a list of these stays usable while the tables
// are being written.
struct SRanked
{
    i32x m_iKey, m_iCyclist, m_iTeam, m_iValue, m_iRank;
};

// Rows of one classification of a stage or race, in table order.
std::vector<SRanked> s_fn_aoRows(DBS_CDatabase *_poDatabase, i32x _iTable, i32x _iOwner, i32x _iType)
{
    std::vector<SRanked> aoRows;
    // A column id is the table number shifted left by eight bits plus the column's number, so the
    // rank column of table 0x12 would be 0x1206. Both classification tables must therefore share
    // this column order: key, owner, cyclist, team, type, value, rank.
    DBS_CAccessor oKey(_poDatabase, _iTable << 8), oOwner(_poDatabase, (_iTable << 8) | 1), oCyclist(_poDatabase, (_iTable << 8) | 2),
        oTeam(_poDatabase, (_iTable << 8) | 3), oType(_poDatabase, (_iTable << 8) | 4), oValue(_poDatabase, (_iTable << 8) | 5),
        oRank(_poDatabase, (_iTable << 8) | 6);
    // The owner is a stage key or a race key depending on the table, so a caller has to pair the
    // right id with the right table.
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
        if (oOwner.iGet(EROW_Index, i) == _iOwner && oType.iGet(EROW_Index, i) == _iType)
            aoRows.push_back({oKey.iGet(EROW_Index, i), oCyclist.iGet(EROW_Index, i), oTeam.iGet(EROW_Index, i), oValue.iGet(EROW_Index, i),
                              oRank.iGet(EROW_Index, i)});
    return aoRows;
}

// The first row of a rank, or null.
const SRanked *s_fn_poAtRank(const std::vector<SRanked> &_raoRows, i32x _iRank)
{
    // With tied riders the row stored first wins. For ranks 1, 1, 3, asking for 1 gives the first
    // of the pair and asking for 2 gives null.
    for (const SRanked &roRow : _raoRows)
        if (roRow.m_iRank == _iRank)
            return &roRow;
    return nullptr;
}

// The rider of the only row of rank 1; 0 when none or several.
i32x s_fn_iSoleFirst(const std::vector<SRanked> &_raoRows)
{
    // The count is kept beside the rider because a shared first place must yield 0, not whichever
    // of the tied riders was read last.
    i32x iFound = 0, iCount = 0;
    for (const SRanked &roRow : _raoRows)
        if (roRow.m_iRank == 1)
        {
            iFound = roRow.m_iCyclist;
            iCount++;
        }
    return iCount == 1 ? iFound : 0;
}

// Prestige that m_fn_vCountPlace adds when the player's team wins a race overall. The cases are
// race keys, so they must follow the race table; a race not listed adds 0.
i32x s_fn_iPrestigeOfRace(i32x _iRace)
{
    switch (_iRace)
    {
    case 4: case 5: case 11: case 12: case 19: case 74: case 77: case 87: case 91: case 133: case 139: case 172: return 2;
    case 15: case 26: case 49: case 53: case 92: case 173: return 1;
    case 18: case 135: return 3;
    case 25: return 5;
    default: return 0;
    }
}

// Reads the team from the rider's own record, not from the classification row, so callers credit
// the team the rider belongs to at the time of the call.
i32x s_fn_iTeamOf(DBS_CDatabase *_poDatabase, i32x _iCyclist)
{
    return DBS_CAccessor(_poDatabase, 0x1105).iGet(EROW_Key, _iCyclist);
}

// A float of the database cut to an integer, saturated.
i32x s_fn_iTruncate(f32x _fValue)
{
    // NaN is the one value that differs from itself; it gives 0 because converting it to an
    // integer is undefined.
    if (!(_fValue == _fValue))
        return 0;
    // 2147483520 is the largest float below 2^31. That value and anything above it become
    // INT32_MAX, so the cast is reached only by values that fit an i32x.
    return _fValue >= 2147483520.0f ? INT32_MAX : _fValue <= -2147483648.0f ? INT32_MIN : i32x(_fValue);
}

void s_fn_vAddInt(DBS_CDatabase *_poDatabase, const char *_szColumn, i32x _iKey, i32x _iDelta)
{
    DBS_CAccessor(_poDatabase, _szColumn).iAdd(EROW_Key, _iKey, _iDelta);
}
} // namespace

// Runs the steps after a stage in a fixed order: points and palmares, then the leader and the
// newspaper title, then the optional ladder log, and the synchronization last so that it follows
// the database writes made here.
void GM2_CGameProcess_Classification::m_fn_vAfterStage()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return;
    m_fn_vComputeUCIPoints();
    m_fn_vRecordPalmares();
    // When several riders share first place this is 0, and that 0 is stored as the race leader
    // below.
    const i32x iLeader = s_fn_iSoleFirst(s_fn_aoRows(poDatabase, GM2_CLASSIF_TABLE_Race, m_iRace, STA_classification_type_zvm5_TIME));
    const i32x iWinner = s_fn_iSoleFirst(s_fn_aoRows(poDatabase, GM2_CLASSIF_TABLE_Stage, m_iStage, STA_classification_type_zvm5_TIME));
    DBS_CAccessor oLeader(poDatabase, "STA_race.fkIDleader");
    // The old leader has to be read before the new one is stored. The title choice compares the
    // two to tell a defended lead from a lead just taken.
    m_iPreviousLeader = oLeader.iGet(EROW_Key, m_iRace);
    m_iJournalTitle = m_fn_iGetJournalTitle(iWinner, iLeader);
    oLeader.iSet(EROW_Key, m_iRace, iLeader);
    if (RegFire0(GetPlayDock) != nullptr)
    {
        m_fn_vWriteLadderLog();
        RegFire1(SendPlayDockMsg, 1);
    }
    fn_vSendSynchronization(poDatabase);
}

// Shares out UCI points by the bonus rows of the race's class. Each row names a classification and
// holds a list of points, where entry 0 belongs to rank 1. Riders and their teams are credited,
// then the ranks are refreshed from the new scores.
void GM2_CGameProcess_Classification::m_fn_vComputeUCIPoints()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    const i32x iClass = DBS_CAccessor(poDatabase, 0x8503).iGet(EROW_Key, m_iRace);
    DBS_CAccessor oClass(poDatabase, "STA_UCI_bonus.fkIDnewUCI_class"), oType(poDatabase, "STA_UCI_bonus.fkIDclassification"),
        oSource(poDatabase, "STA_UCI_bonus.fkIDclassification_source"), oPoints(poDatabase, "STA_UCI_bonus.gene_li_points");
    // Row positions, not keys, are gathered here, so the loop below reads the bonus columns with
    // EROW_Index.
    std::vector<i32x> aiBonusRows;
    for (i32x i = 0; i < oClass.GetNumRows(); i++)
        if (oClass.iGet(EROW_Index, i) == iClass)
            aiBonusRows.push_back(i);
    // A class without bonus rows is reported and ends the method, so the two rank updates at the
    // end are skipped as well.
    if (aiBonusRows.empty())
    {
        s_fn_vReport(fn_szFormat("No UCI bonus for a race with UCI_class = %d", iClass));
        return;
    }
    const bool bTopDivision = DBS_CAccessor(poDatabase, "STA_UCI_class.gene_b_top_division").iGet(EROW_Key, iClass) != 0;
    const bool bLastStage = DBS_CAccessor(poDatabase, 0x850C).iGet(EROW_Key, m_iRace) == m_iStage;
    DBS_CAccessor oDivision(poDatabase, 0x2D08), oScore(poDatabase, 0x11A3), oTeamScore(poDatabase, 0x2D21);
    for (i32x iRow : aiBonusRows)
    {
        const i32x iSource = oSource.iGet(EROW_Index, iRow);
        // Source 2 pays on the stage result, source 3 on the race standings after each stage, and
        // source 4 on the race standings once the last stage is done. Rows with another source are
        // passed over.
        if (iSource != 2 && iSource != 3 && !(iSource == 4 && bLastStage))
            continue;
        const std::vector<SRanked> aoRows =
            iSource == 2 ? s_fn_aoRows(poDatabase, GM2_CLASSIF_TABLE_Stage, m_iStage, oType.iGet(EROW_Index, iRow))
                         : s_fn_aoRows(poDatabase, GM2_CLASSIF_TABLE_Race, m_iRace, oType.iGet(EROW_Index, iRow));
        // Counts the scoring riders of each team. It is created anew for each bonus row, so the
        // limit of three applies to one classification at a time.
        std::map<i32x, i32x> oScoredPerTeam;
        const i32x iNumPoints = oPoints.GetListSize(EROW_Index, iRow);
        for (i32x j = 1; j <= iNumPoints; j++)
        {
            const i32x iPoints = oPoints.iListGet(EROW_Index, iRow, j - 1);
            // A value above 999 is reported but still awarded.
            if (iPoints > 999)
                s_fn_vReport(fn_szFormat("On va lui donner BEAUCOUP de points UCI à celui-ci (%d points)", iPoints));
            // Points follow the rank number, not the position in the list. With points 50, 30, 20
            // and ranks 1, 1, 3, the first row of rank 1 gets 50, nobody gets 30, and rank 3 gets
            // 20.
            const SRanked *poRow = s_fn_poAtRank(aoRows, j);
            if (!poRow || poRow->m_iCyclist == 0)
                continue;
            const i32x iTeam = s_fn_iTeamOf(poDatabase, poRow->m_iCyclist);
            // Division 10 must go with a top division class and other divisions with the other
            // classes. A rider on the wrong side gets nothing, and his points do not pass to the
            // next rank.
            if ((oDivision.iGet(EROW_Key, iTeam) == 10) != bTopDivision)
                continue;
            oScore.fAdd(EROW_Key, poRow->m_iCyclist, f32x(iPoints));
            // The counter is compared before it is raised, so 0, 1 and 2 pass. A fourth rider of
            // the same team still adds to his own score but not to the team's.
            if (oScoredPerTeam[iTeam]++ < 3)
                oTeamScore.iAdd(EROW_Key, iTeam, iPoints);
        }
    }
    // Must follow the loop, since the ranks depend on scores that are complete only when each
    // bonus row has been handled.
    RegFire2(UpdateCyclistRank, "score_f_UCI", "rank_i_UCI");
    RegFire2(UpdateTeamRank, "score_i_UCI", "rank_i_UCI");
}

// Appends one row to the palmares and stamps it with the current year. Callers pass 0 for what
// does not apply: race 0 for a stage place, stage 0 for a race place, both 0 for a season ranking,
// and cyclist 0 for a team.
void GM2_CGameProcess_Classification::m_fn_vAddPalmares(i32x _iCyclist, i32x _iTeam, i32x _iRace, i32x _iStage, i32x _iType, i32x _iDivision,
                                                        i32x _iRank, i32x _iValue)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    DBS_CAccessor oKey(poDatabase, 0x2100);
    // The new row is addressed by the key that AddRow returns, so the cells below land in it
    // wherever the table puts it.
    const i32x iKey = oKey.AddRow(EROW_Key, 0);
    // Pairs of column id and value. Columns 0x2106, 0x210A and 0x210B are not written here.
    const std::pair<i32x, i32x> aoCells[] = {{0x2101, _iCyclist}, {0x2102, _iTeam}, {0x2103, _iRace}, {0x2104, _iStage},
                                             {0x2105, _iType}, {0x2107, _iDivision}, {0x2108, RegFire0(GetCurrentYear)},
                                             {0x2109, _iRank}, {0x210C, _iValue}};
    for (const auto &[iColumn, iValue] : aoCells)
        DBS_CAccessor(poDatabase, iColumn).iSet(EROW_Key, iKey, iValue);
}

// Adds one win to the player's record, and one point of prestige at certain totals. The record key
// comes from row 0 of column 0x1E02.
void GM2_CGameProcess_Classification::m_fn_vWinCounterStep()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    const i32x iRecord = DBS_CAccessor(poDatabase, 0x1E02).iGet(EROW_Index, 0);
    DBS_CAccessor oWins(poDatabase, 0x1008);
    const i32x iWins = oWins.iGet(EROW_Key, iRecord);
    // The test uses the total before this win: a stored 10 gives the prestige point and then
    // becomes 11.
    if (iWins == 10 || iWins == 25 || iWins == 50 || iWins == 75 || iWins == 100 || iWins == 150)
        DBS_CAccessor(poDatabase, "DYN_manager.gene_i_prestige").iAdd(EROW_Index, 0, 1);
    oWins.iSet(EROW_Key, iRecord, iWins + 1);
}

// Keeps the player's counters of first, second and third places; other teams are ignored, and
// ranks below third change nothing. The caller says whether the place is in a stage or in the
// final race standings.
void GM2_CGameProcess_Classification::m_fn_vCountPlace(i32x _iTeam, i32x _iRank, bool _bTopDivision, bool _bStage)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (RegFire1(IsHumanTeam, _iTeam) == 0)
        return;
    const i32x iRecord = DBS_CAccessor(poDatabase, 0x1E02).iGet(EROW_Index, 0);
    // Second and third places have a counter each, 0x1009 and 0x100A, and bring no prestige.
    if (_iRank == 2 || _iRank == 3)
        DBS_CAccessor(poDatabase, _iRank == 2 ? 0x1009 : 0x100A).iAdd(EROW_Key, iRecord, 1);
    else if (_iRank == 1 && (_bStage || _bTopDivision))
    {
        // The race's own prestige is for an overall win in a top division race. A stage win goes
        // straight to the win counter, and an overall win in a lower class raises that counter
        // without any prestige.
        if (!_bStage)
            DBS_CAccessor(poDatabase, "DYN_manager.gene_i_prestige").iAdd(EROW_Index, 0, s_fn_iPrestigeOfRace(m_iRace));
        m_fn_vWinCounterStep();
    }
    else if (_iRank == 1)
        DBS_CAccessor(poDatabase, 0x1008).iAdd(EROW_Key, iRecord, 1);
}

// Writes the top ten of a stage and, after the last stage, the top 25 of the race plus the winners
// of the other classifications. The same pass checks objectives, sets champions' titles and raises
// the win counters.
void GM2_CGameProcess_Classification::m_fn_vRecordPalmares()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    const i32x iFirst = DBS_CAccessor(poDatabase, 0x850B).iGet(EROW_Key, m_iRace);
    const i32x iLast = DBS_CAccessor(poDatabase, 0x850C).iGet(EROW_Key, m_iRace);
    const i32x iClass = DBS_CAccessor(poDatabase, 0x8503).iGet(EROW_Key, m_iRace);
    const bool bTopDivision = DBS_CAccessor(poDatabase, "STA_UCI_class.gene_b_top_division").iGet(EROW_Key, iClass) != 0;
    // Season and all-time wins of both rider and team are raised together, so the four counters
    // stay in step.
    auto fnCountWin = [&](i32x _iCyclist, i32x _iTeam) {
        s_fn_vAddInt(poDatabase, "DYN_cyclist.gene_i_season_wins", _iCyclist, 1);
        s_fn_vAddInt(poDatabase, "DYN_cyclist.gene_i_wins", _iCyclist, 1);
        s_fn_vAddInt(poDatabase, "DYN_team.gene_i_season_wins", _iTeam, 1);
        s_fn_vAddInt(poDatabase, "DYN_team.gene_i_wins", _iTeam, 1);
    };
    // A race whose first and last stage are the same has no separate stage result. Its single day
    // is recorded below as a race, so its winner is not counted twice.
    if (iFirst != iLast)
    {
        const std::vector<SRanked> aoStage = s_fn_aoRows(poDatabase, GM2_CLASSIF_TABLE_Stage, m_iStage, STA_classification_type_zvm5_TIME);
        for (i32x i = 1; i <= 10; i++)
        {
            const SRanked *poRow = s_fn_poAtRank(aoStage, i);
            // The first rank without a row ends the loop, so a stage with four finishers ranked 1
            // to 4 adds four rows.
            if (!poRow)
                break;
            const i32x iTeam = s_fn_iTeamOf(poDatabase, poRow->m_iCyclist);
            m_fn_vAddPalmares(poRow->m_iCyclist, iTeam, 0, m_iStage, STA_classification_type_zvm5_TIME, 0, i, poRow->m_iValue);
            RegFire3(CheckObjectifStage, m_iStage, i, poRow->m_iCyclist);
            m_fn_vCountPlace(iTeam, i, bTopDivision, true);
            if (i == 1)
                fnCountWin(poRow->m_iCyclist, iTeam);
        }
    }
    // The final standings exist only after the last stage. A one-day race also gets past this
    // point, as its only stage is the last one.
    if (m_iStage != iLast)
        return;
    const std::vector<SRanked> aoRace = s_fn_aoRows(poDatabase, GM2_CLASSIF_TABLE_Race, m_iRace, STA_classification_type_zvm5_TIME);
    for (i32x j = 1; j <= 25; j++)
    {
        const SRanked *poRow = s_fn_poAtRank(aoRace, j);
        if (!poRow)
            break;
        const i32x iTeam = s_fn_iTeamOf(poDatabase, poRow->m_iCyclist);
        m_fn_vAddPalmares(poRow->m_iCyclist, iTeam, m_iRace, 0, STA_classification_type_zvm5_TIME, 0, j, poRow->m_iValue);
        RegFire3(CheckObjectifRace, m_iRace, j, poRow->m_iCyclist);
        // Classes 12, 13 and 14 are the championships that m_fn_vSetTitle knows; the title goes to
        // the first row of rank 1.
        if (j == 1 && (iClass == 12 || iClass == 13 || iClass == 14))
            m_fn_vSetTitle(poRow->m_iCyclist, iClass);
        m_fn_vCountPlace(iTeam, j, bTopDivision, false);
        if (j == 1)
            fnCountWin(poRow->m_iCyclist, iTeam);
    }
    // In these three classifications just the leader is recorded. No win counter moves and no
    // objective is checked.
    for (i32x iType : {STA_classification_type_zvm5_POINTS, STA_classification_type_zvm5_MOUNTAIN, STA_classification_type_zvm5_YOUNG})
    {
        const std::vector<SRanked> aoRows = s_fn_aoRows(poDatabase, GM2_CLASSIF_TABLE_Race, m_iRace, iType);
        if (const SRanked *poRow = s_fn_poAtRank(aoRows, 1))
            m_fn_vAddPalmares(poRow->m_iCyclist, s_fn_iTeamOf(poDatabase, poRow->m_iCyclist), m_iRace, 0, iType, 0, 1, poRow->m_iValue);
    }
    // A team row stands for no rider, so cyclist 0 is stored and the team comes from the row
    // itself instead of from s_fn_iTeamOf.
    const std::vector<SRanked> aoTeams = s_fn_aoRows(poDatabase, GM2_CLASSIF_TABLE_Race, m_iRace, STA_classification_type_zvm5_TEAM);
    if (const SRanked *poRow = s_fn_poAtRank(aoTeams, 1))
    {
        m_fn_vAddPalmares(0, poRow->m_iTeam, m_iRace, 0, STA_classification_type_zvm5_TEAM, 0, 1, poRow->m_iValue);
        // The player's win counter is raised directly here, without the prestige check of
        // m_fn_vWinCounterStep.
        if (RegFire1(IsHumanTeam, poRow->m_iTeam) != 0)
            DBS_CAccessor(poDatabase, 0x1008).iAdd(EROW_Key, DBS_CAccessor(poDatabase, 0x1E02).iGet(EROW_Index, 0), 1);
        s_fn_vAddInt(poDatabase, "DYN_team.gene_i_season_wins", poRow->m_iTeam, 1);
        s_fn_vAddInt(poDatabase, "DYN_team.gene_i_wins", poRow->m_iTeam, 1);
    }
}

// Moves a champion's title to a new rider: the old holders lose the flag, then the winner gets it.
// Called after a championship race and by the generated national championships.
void GM2_CGameProcess_Classification::m_fn_vSetTitle(i32x _iCyclist, i32x _iClass)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return;
    DBS_CAccessor oKey(poDatabase, 0x1100);
    const char *szFlag = _iClass == 14 ? "DYN_cyclist.gene_b_national_champion"
                         : _iClass == 12 ? "DYN_cyclist.gene_b_world_champion"
                         : _iClass == 13 ? "DYN_cyclist.gene_b_world_itt_champion"
                                         : nullptr;
    // Any class other than 12, 13 or 14 carries no title, and nothing is changed.
    if (!szFlag)
        return;
    DBS_CAccessor oFlag(poDatabase, szFlag), oCountry(poDatabase, 0x1108), oState(poDatabase, 0x110A);
    const i32x iCountry = oCountry.iGet(EROW_Key, _iCyclist);
    // A world title is cleared for each rider in the table. A national title is cleared only
    // within the winner's country, so other countries keep their champions, and riders in state 5
    // are left as they are.
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
        if (_iClass != 14 || (oCountry.iGet(EROW_Index, i) == iCountry && oState.iGet(EROW_Index, i) != 5))
            oFlag.iSet(EROW_Index, i, 0);
    // Has to come after the clearing loop, which also covers the winner's own row.
    oFlag.iSet(EROW_Key, _iCyclist, 1);
    // These flags record a past title and are not cleared here when someone else wins. The class
    // 13 title has no such flag.
    if (_iClass == 14)
        DBS_CAccessor(poDatabase, "DYN_cyclist.gene_b_was_national_champion").iSet(EROW_Key, _iCyclist, 1);
    else if (_iClass == 12)
        DBS_CAccessor(poDatabase, "DYN_cyclist.gene_b_was_world_champion").iSet(EROW_Key, _iCyclist, 1);
}

// Sorts the stage into a category from its result, then draws one of that category's titles at
// random. Returns -1 without a database or when no title can be found.
i32x GM2_CGameProcess_Classification::m_fn_iGetJournalTitle(i32x _iStageWinner, i32x _iRaceLeader)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return -1;
    std::vector<SRanked> aoStage;
    for (const SRanked &roRow : s_fn_aoRows(poDatabase, GM2_CLASSIF_TABLE_Stage, m_iStage, STA_classification_type_zvm5_TIME))
        if (roRow.m_iRank != GM2_CLASSIF_RANK_Out)
            aoStage.push_back(roRow);
    // Sorting by rank makes index 0 the winner and index k the rider in place k + 1; tied riders
    // keep their table order.
    std::stable_sort(aoStage.begin(), aoStage.end(), [](const SRanked &a, const SRanked &b) { return a.m_iRank < b.m_iRank; });
    // A place beyond the field gives -1, so small fields can be tested without a bounds check at
    // each use.
    auto fnTeam = [&](size_t k) { return k < aoStage.size() ? s_fn_iTeamOf(poDatabase, aoStage[k].m_iCyclist) : -1; };
    // A place beyond the field has no time, so it is never within two seconds of the winner.
    auto fnWithin2s = [&](size_t k) { return k < aoStage.size() && aoStage[k].m_iValue < aoStage[0].m_iValue + 2000; };
    // A gap of exactly 2000 counts neither as within nor as beyond. With a winner at 10000, 11999
    // is within, 12001 is beyond, and 12000 is neither.
    auto fnBeyond2s = [&](size_t k) { return k < aoStage.size() && aoStage[k].m_iValue > aoStage[0].m_iValue + 2000; };

    // Category 11 is the general one: it stands when fewer than two riders are classified or no
    // rule below applies.
    i32x iCategory = 11;
    if (aoStage.size() > 1)
    {
        const i32x iTeam0 = fnTeam(0);
        i32x iMates = 0;
        // Indices 2 to 5 are places three to six.
        for (size_t k = 2; k <= 5; k++)
            iMates += fnTeam(k) == iTeam0;
        const i32x iClass = DBS_CAccessor(poDatabase, 0x8503).iGet(EROW_Key, m_iRace);
        const i32x iRelief = DBS_CAccessor(poDatabase, 0x9506).iGet(EROW_Key, m_iStage);
        bool bRaceRows = false;
        for (const SRanked &roRow : s_fn_aoRows(poDatabase, GM2_CLASSIF_TABLE_Race, m_iRace, STA_classification_type_zvm5_TIME))
            bRaceRows = bRaceRows || roRow.m_iRank != GM2_CLASSIF_RANK_Out;
        // One team in the first three places gives 13. With the first two places, 14 needs a field
        // of five or fewer or two more teammates down to sixth; as third place was ruled out just
        // before, these must be among places four to six. Otherwise the double gives 12.
        if (fnTeam(1) == iTeam0 && fnTeam(2) == iTeam0)
            iCategory = 13;
        else if (fnTeam(1) == iTeam0 && (aoStage.size() <= 5 || iMates >= 2))
            iCategory = 14;
        else if (fnTeam(1) == iTeam0)
            iCategory = 12;
        else if (m_iRace == 25)
        {
            // The order of tests matters: these three conditions are checked before the rule for a
            // leader who wins the stage.
            const bool bBastille = DBS_CAccessor(poDatabase, 0x9502).iGet(EROW_Key, m_iStage) == 14 &&
                                   DBS_CAccessor(poDatabase, 0x9503).iGet(EROW_Key, m_iStage) == 7 &&
                                   DBS_CAccessor(poDatabase, 0x1108).iGet(EROW_Key, _iStageWinner) == 3;
            // Category 4 needs the leader unchanged by this stage and the stage won by him, which
            // is why the previous leader is saved before the update.
            iCategory = bBastille ? 2 : (_iRaceLeader == m_iPreviousLeader && _iStageWinner == _iRaceLeader) ? 4 : 11;
        }
        else if (m_iRace == 77)
            iCategory = fnWithin2s(29) ? 6 : fnBeyond2s(4) ? 7 : 11;
        else if (m_iRace == 87)
            iCategory = 9;
        else if (m_iRace == 4)
            iCategory = 10;
        else if (iClass == 21 || iClass == 23 || iClass == 25 || iClass == 26 || iClass == 27)
        {
            // On relief 1 the seventieth rider must be within two seconds, so a field of under
            // seventy gives 11. On relief 4, category 8 is for a stage winner who has just taken
            // the lead, and 3 covers the rest. Other reliefs stay at 11.
            if (iRelief == 1)
                iCategory = fnWithin2s(69) ? 1 : 11;
            else if (iRelief == 4)
                iCategory = bRaceRows && _iStageWinner == _iRaceLeader && _iStageWinner != m_iPreviousLeader ? 8 : 3;
        }
        else if (iClass == 22 || iClass == 24 || iClass == 28 || iClass == 29 || iClass == 30)
            iCategory = iRelief == 1 ? 5 : 11;
    }
    DBS_CAccessor oTitles(poDatabase, "STA_journal_title.gene_li_titles");
    // An empty list gives no title rather than a division by zero.
    auto fnPick = [&](i32x _iCategory) {
        const i32x iSize = oTitles.GetListSize(EROW_Key, _iCategory);
        return iSize > 0 ? oTitles.iListGet(EROW_Key, _iCategory, Plat_fn_iRand() % iSize) : -1;
    };
    i32x iTitle = fnPick(iCategory);
    // A category without titles falls back to the general one. If that is empty too, the result
    // remains -1.
    if (iTitle == -1)
        iTitle = fnPick(11);
    return iTitle;
}

// ------------------------------------------------------------------------------------------
// The season

i32x GM2_CGameProcess_Classification::m_fn_vCleanUpClassifications(const Timer_CTime *_poDate)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase || !_poDate)
        return 0;
    // 21 days of 86400 seconds make 1814400, so the stage dates must be in seconds on the same
    // clock as the date passed in.
    const i32x iLimit = _poDate->m_fn_iGetTime() - 21 * 86400;
    DBS_CAccessor oDate(poDatabase, 0x9504), oLast(poDatabase, 0x850C);
    DBS_CAccessor oStageOwner(poDatabase, 0xC501);
    // Goes from the last row to the first, so removing a row cannot shift one that is still to be
    // visited.
    for (i32x i = oStageOwner.GetNumRows() - 1; i >= 0; i--)
    {
        const i32x iStage = oStageOwner.iGet(EROW_Index, i);
        // An owner below 1 cannot be looked up as a stage, so the row is reported and kept.
        if (iStage < 1)
            s_fn_vReport("BAD STAGE ID IN CLASSIFICATION CLEANUP");
        else if (oDate.iGet(EROW_Key, iStage) < iLimit)
            oStageOwner.DeleteRow(i, EROW_Index);
    }
    oStageOwner.DeleteNow();
    DBS_CAccessor oRaceOwner(poDatabase, 0xC401);
    // A race row is aged by the date of the race's last stage, so the standings of a long race are
    // kept until 21 days after its end.
    for (i32x i = oRaceOwner.GetNumRows() - 1; i >= 0; i--)
        if (oDate.iGet(EROW_Key, oLast.iGet(EROW_Key, oRaceOwner.iGet(EROW_Index, i))) < iLimit)
            oRaceOwner.DeleteRow(i, EROW_Index);
    oRaceOwner.DeleteNow();
    return 0;
}

i32x GM2_CGameProcess_Classification::m_fn_vClearClassifications(const Timer_CTime *)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    // Empties both classification tables whatever the date, so the parameter is left unnamed.
    for (i32x iTable : {0xC4FF, 0xC5FF})
    {
        DBS_CAccessor oTable(poDatabase, iTable);
        oTable.DeleteAllRows();
        oTable.DeleteNow();
    }
    return 0;
}

// Closes the season: stores the UCI ranking and the ranking by wins for riders and then teams, and
// resets the season win counters once they have been read.
i32x GM2_CGameProcess_Classification::m_fn_vRecordSeasonRankings()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    m_fn_vLogStart();
    // The ranks are copied into the palmares below, so they have to be brought up to date first.
    RegFire2(UpdateCyclistRank, "score_f_UCI", "rank_i_UCI");
    DBS_CAccessor oKey(poDatabase, 0x1100), oTeam(poDatabase, 0x1105), oState(poDatabase, 0x110A), oRank(poDatabase, 0x11A4),
        oScore(poDatabase, 0x11A3), oWins(poDatabase, 0x11A1), oDivision(poDatabase, 0x2D08);
    struct SCount
    {
        // Serves riders and teams alike; for a team, the key and the team field hold the same id.
        i32x m_iKey, m_iTeam, m_iWins;
    };
    std::vector<SCount> aoRiders;
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iCyclist = oKey.iGet(EROW_Index, i), iTeam = oTeam.iGet(EROW_Index, i);
        // Teams 61 and 62 and riders in state 5 get no UCI entry, but they still join the list for
        // the ranking by wins. Type 7 marks the UCI ranking and type 10 the ranking by wins.
        if (iTeam != 61 && iTeam != 62 && oState.iGet(EROW_Index, i) != 5)
            m_fn_vAddPalmares(iCyclist, iTeam, 0, 0, 7, oDivision.iGet(EROW_Key, iTeam), oRank.iGet(EROW_Index, i),
                              s_fn_iTruncate(oScore.fGet(EROW_Index, i)));
        aoRiders.push_back({iCyclist, iTeam, oWins.iGet(EROW_Index, i)});
    }
    auto fnByWins = [](const SCount &a, const SCount &b) { return a.m_iWins > b.m_iWins; };
    std::stable_sort(aoRiders.begin(), aoRiders.end(), fnByWins);
    // The list is in falling order, so the first rider without a win ends the loop. Equal totals
    // get different ranks in table order: wins of 5, 3, 3, 0 give ranks 1, 2 and 3.
    for (size_t p = 0; p < aoRiders.size() && aoRiders[p].m_iWins >= 1; p++)
        m_fn_vAddPalmares(aoRiders[p].m_iKey, aoRiders[p].m_iTeam, 0, 0, 10, 0, i32x(p + 1), aoRiders[p].m_iWins);
    // Must come after the list is built, since it wipes the totals that the ranking was made from.
    oWins.iSetAllRows(0);

    RegFire2(UpdateTeamRank, "score_i_UCI", "rank_i_UCI");
    DBS_CAccessor oTeamKey(poDatabase, 0x2D00), oTeamState(poDatabase, 0x2D01), oNational(poDatabase, 0x2D42), oTeamRank(poDatabase, 0x2D22),
        oTeamScore(poDatabase, 0x2D21), oPrevious(poDatabase, "DYN_team.rank_i_UCI_previous"), oTeamWins(poDatabase, "DYN_team.gene_i_season_wins");
    std::vector<SCount> aoTeams;
    for (i32x i = 0; i < oTeamKey.GetNumRows(); i++)
    {
        const i32x iTeam = oTeamKey.iGet(EROW_Index, i);
        // A skipped team gets no palmares entry, and its previous rank and its season wins are
        // left as they are.
        if (oTeamState.iGet(EROW_Index, i) != 1 || iTeam == 61 || iTeam == 62 || oNational.iGet(EROW_Index, i) != 0)
            continue;
        m_fn_vAddPalmares(0, iTeam, 0, 0, 7, oDivision.iGet(EROW_Index, i), oTeamRank.iGet(EROW_Index, i), oTeamScore.iGet(EROW_Index, i));
        // Keeps this season's final rank before later updates overwrite it.
        oPrevious.iSet(EROW_Index, i, oTeamRank.iGet(EROW_Index, i));
        aoTeams.push_back({iTeam, iTeam, oTeamWins.iGet(EROW_Index, i)});
    }
    std::stable_sort(aoTeams.begin(), aoTeams.end(), fnByWins);
    // Unlike the riders' loop, this one runs to the end of the list, because teams without a win
    // must have their counter reset too.
    for (size_t p = 0; p < aoTeams.size(); p++)
    {
        if (aoTeams[p].m_iWins >= 1)
            m_fn_vAddPalmares(0, aoTeams[p].m_iTeam, 0, 0, 10, 0, i32x(p + 1), aoTeams[p].m_iWins);
        oTeamWins.iSet(EROW_Key, aoTeams[p].m_iTeam, 0);
    }
    m_fn_vLogEnd();
    return 0;
}

// Names a national champion for each listed country without a race: it scores the country's
// riders, draws one with a bias towards the best, gives him the title and creates a news item.
i32x GM2_CGameProcess_Classification::m_fn_vGeneratePipoNationalChampions()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    DBS_CAccessor oKey(poDatabase, 0x1100), oCountry(poDatabase, 0x1108), oState(poDatabase, 0x110A), oTeam(poDatabase, 0x1105);
    for (i32x iCountry : {6, 15, 29, 37, 20, 38, 30, 35, 12, 13, 14, 19, 28, 32, 18, 31})
    {
        std::vector<std::pair<f32x, i32x>> aoCandidates;
        // The limit of 200 takes the first eligible riders in table order, before any sorting by
        // score.
        for (i32x i = 0; i < oKey.GetNumRows() && aoCandidates.size() < 200; i++)
        {
            if (oCountry.iGet(EROW_Index, i) != iCountry || oState.iGet(EROW_Index, i) != 3 || oTeam.iGet(EROW_Index, i) == 62)
                continue;
            const i32x iCyclist = oKey.iGet(EROW_Index, i);
            // The weights add up to 1, so the score stays on the scale of the ratings. Ratings of
            // 70, 80, 60 and 75, in the order written, give 7 + 32 + 12 + 22.5 = 73.5.
            const f32x fScore = 0.1f * RegFire2(GetCyclistCarac, 5, iCyclist) + 0.4f * RegFire2(GetCyclistCarac, 3, iCyclist) +
                                0.2f * RegFire2(GetCyclistCarac, 6, iCyclist) + 0.3f * RegFire2(GetCyclistCarac, 1, iCyclist);
            aoCandidates.push_back({fScore, iCyclist});
        }
        if (aoCandidates.empty())
        {
            s_fn_vReport("No cyclist participating to this race");
            continue;
        }
        std::stable_sort(aoCandidates.begin(), aoCandidates.end(), [](auto &a, auto &b) { return a.first > b.first; });
        const size_t uiLast = aoCandidates.size() - 1;
        const i32x iDraw = Plat_fn_iRand() % 101;
        // Of the 101 draws, 0 to 29 take the best rider, 30 to 49 the second and 50 to 59 the
        // third. The rest pick anyone, the first three included. The limit to the last index lets
        // a country with one or two candidates work.
        const size_t uiPick = iDraw < 30 ? 0 : iDraw < 50 ? std::min<size_t>(1, uiLast) : iDraw < 60 ? std::min<size_t>(2, uiLast)
                                                                                                  : size_t(Plat_fn_iRand()) % aoCandidates.size();
        const i32x iWinner = aoCandidates[uiPick].second;
        if (!oKey.IsKey(iWinner))
        {
            s_fn_vReport("Wrong pipo national championship winner");
            continue;
        }
        // Class 14 clears the flag within the winner's country first, so the champions already
        // named for other countries in this loop keep theirs.
        m_fn_vSetTitle(iWinner, 14);
        // The id returned here ties the four calls below to the new item; one of two texts is
        // chosen at random.
        const i32x iNews = RegFire4(CreateNews, 8, Plat_fn_iRand() % 2 == 0 ? 496 : 497, 498, 1);
        RegFire3(SetNewsSender, iNews, 6, 1);
        RegFire3(SetNewsPrivate, iNews, 0, 1);
        RegFire2(SetNewsCyclist, iNews, iWinner);
        RegFire2(SetNewsCountry, iNews, iCountry);
    }
    return 0;
}
