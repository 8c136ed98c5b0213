// Shared reads of the season processes, by row order so that every process sees the rows
// the way the table holds them.
#include "gamemanager/SeasonTables.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_DatabaseSubset.h"

// Gives the season processes their common reads of the game database and a rider ranking that can
// be queried by key. The list functions walk a table by row index and return keys in that order,
// or an empty list without a database. GM2_CRankTable computes ranks by position in m_oRanks and
// then maps each rider key to its position in m_oIndex, so the two must change together.
DBS_CDatabase *GM2_fn_poGetDatabase()
{
    return RegFire0(GetGameManagerDB);
}

bool GM2_fn_bTeamRaceDoesRace(DBS_CDatabase *_poDatabase, i32x _iTeamRace)
{
    // The path follows the team race's link to its invitation state and reads the flag there.
    return DBS_CAccessor(_poDatabase, "DYN_team_race.fkIDinvitation_state.STA_invitation_state.gene_b_dorace").iGet(EROW_Key, _iTeamRace) == 1;
}

std::vector<i32x> GM2_fn_aiGetTeamRaces(DBS_CDatabase *_poDatabase, i32x _iRace, bool _bDoRaceOnly)
{
    std::vector<i32x> aiRows;
    if (!_poDatabase)
        return aiRows;
    DBS_CAccessor oRace(_poDatabase, 0x2E02), oKey(_poDatabase, 0x2E00);
    DBS_CAccessor oDoRace(_poDatabase, "DYN_team_race.fkIDinvitation_state.STA_invitation_state.gene_b_dorace");
    const i32x iNumRows = oRace.GetNumRows();
    // One index serves the three accessors, as they all start from the same team-race table.
    for (i32x i = 0; i < iNumRows; i++)
        if (oRace.iGet(EROW_Index, i) == _iRace && (!_bDoRaceOnly || oDoRace.iGet(EROW_Index, i) == 1))
            aiRows.push_back(oKey.iGet(EROW_Index, i));
    return aiRows;
}

std::vector<i32x> GM2_fn_aiGetTeamCyclists(DBS_CDatabase *_poDatabase, i32x _iTeam)
{
    std::vector<i32x> aiCyclists;
    if (!_poDatabase)
        return aiCyclists;
    DBS_CAccessor oTeam(_poDatabase, 0x1105), oKey(_poDatabase, 0x1100);
    const i32x iNumRows = oTeam.GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
        if (oTeam.iGet(EROW_Index, i) == _iTeam)
            aiCyclists.push_back(oKey.iGet(EROW_Index, i));
    return aiCyclists;
}

bool GM2_fn_bCanRace(DBS_CDatabase *_poDatabase, i32x _iCyclist)
{
    return DBS_CAccessor(_poDatabase, "DYN_cyclist.fkIDcyclist_state.STA_cyclist_state.gene_b_canrace").iGet(EROW_Key, _iCyclist) != 0;
}

std::vector<i32x> GM2_fn_aiGetKeys(DBS_CDatabase *_poDatabase, i32x _iTableId)
{
    std::vector<i32x> aiKeys;
    if (!_poDatabase)
        return aiKeys;
    // The table id fills the high byte and column 0 holds the key: table 0x11 gives 0x1100.
    DBS_CAccessor oKey(_poDatabase, (_iTableId << 8) | 0x00);
    const i32x iNumRows = oKey.GetNumRows();
    // A negative count cast to size_t would ask for a huge reservation.
    aiKeys.reserve(size_t(iNumRows > 0 ? iNumRows : 0));
    for (i32x i = 0; i < iNumRows; i++)
        aiKeys.push_back(oKey.iGet(EROW_Index, i));
    return aiKeys;
}

// ------------------------------------------------------------------------------------------
// Rankings by rider key

void GM2_CRankTable::m_fn_vClear()
{
    m_oRanks.m_fn_vClear();
    m_oIndex.clear();
}

void GM2_CRankTable::m_fn_vIndex()
{
    m_oIndex.clear();
    // emplace keeps the first position should a key occur twice.
    for (i32x i = 0; i < m_oRanks.m_fn_iGetNumCyclists(); i++)
        m_oIndex.emplace(m_oRanks.m_fn_iGetCyclist(i), i);
}

i32x GM2_CRankTable::m_fn_iCompute(DBS_CAccessor *_poCyclists, GM2_tdCriteriumFunction _pfnScore, i32x _iLimit, i32x _iNumCriteriums)
{
    const i32x iNum = m_oRanks.m_fn_vCompute(_poCyclists, _pfnScore, _iLimit, _iNumCriteriums);
    m_fn_vIndex();
    return iNum;
}

i32x GM2_CRankTable::m_fn_iComputeFor(DBS_CDatabase *_poDatabase, const std::vector<i32x> &_raiCyclists,
                                      GM2_tdCriteriumFunction _pfnScore, i32x _iLimit, i32x _iNumCriteriums)
{
    // Cleared before the checks, so a call that fails leaves no old ranks behind and m_fn_iGetRank
    // answers 32767.
    m_fn_vClear();
    if (!_poDatabase)
        return 0;
    DBS_CDatabaseSubset oSubset(_poDatabase->GetMemoryBlock(), _poDatabase, 0x11FF);
    DBS_CTableSubset *poTable = oSubset.GetTableSubsetById(0x11);
    if (!poTable)
        return 0;
    DBS_CAccessor oSource(_poDatabase, 0x11FF);
    for (i32x iCyclist : _raiCyclists)
        if (oSource.IsKey(iCyclist))
            poTable->SelectRow(oSource.GetRow(iCyclist, EROW_Key, EROW_Index));
    // Opened on the subset, so the computation sees only the selected rows.
    DBS_CAccessor oCyclists(&oSubset, 0x11FF);
    return m_fn_iCompute(&oCyclists, _pfnScore, _iLimit, _iNumCriteriums);
}

i32x GM2_CRankTable::m_fn_iGetRank(i32x _iCyclist, i32x _iCriterium) const
{
    const auto it = m_oIndex.find(_iCyclist);
    if (it == m_oIndex.end() || _iCriterium < 0 || _iCriterium >= m_oRanks.m_fn_iGetNumCriteriums())
        return 32767;
    return m_oRanks.m_fn_iGetRank(it->second, _iCriterium);
}
