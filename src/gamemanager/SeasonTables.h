// Reads of the game database that several season processes share: the database they work
// on, a race's team-race rows, and the rows of a table that pass a few conditions.
#pragma once
#include "databaseserver/DBS_Accessor.h"
#include <vector>

class DBS_CDatabase;

DBS_CDatabase *GM2_fn_poGetDatabase();
// Team-race keys of a race in row order; with _bDoRaceOnly, only those whose state takes part.
std::vector<i32x> GM2_fn_aiGetTeamRaces(DBS_CDatabase *_poDatabase, i32x _iRace, bool _bDoRaceOnly);
bool GM2_fn_bTeamRaceDoesRace(DBS_CDatabase *_poDatabase, i32x _iTeamRace);
// Keys of the riders of a team, in row order.
std::vector<i32x> GM2_fn_aiGetTeamCyclists(DBS_CDatabase *_poDatabase, i32x _iTeam);
// Whether the rider's state lets him race.
bool GM2_fn_bCanRace(DBS_CDatabase *_poDatabase, i32x _iCyclist);
// Keys of every row of a table, in row order.
std::vector<i32x> GM2_fn_aiGetKeys(DBS_CDatabase *_poDatabase, i32x _iTableId);

#include "gamemanager/CyclistRanks.h"
#include <unordered_map>

// A rider ranking looked up by rider key.
class GM2_CRankTable
{
public:
    // Ranks every row of the accessor's base table.
    i32x m_fn_iCompute(DBS_CAccessor *_poCyclists, GM2_tdCriteriumFunction _pfnScore, i32x _iLimit, i32x _iNumCriteriums);
    // Ranks only the given riders, among themselves.
    i32x m_fn_iComputeFor(DBS_CDatabase *_poDatabase, const std::vector<i32x> &_raiCyclists, GM2_tdCriteriumFunction _pfnScore,
                          i32x _iLimit, i32x _iNumCriteriums);
    void m_fn_vClear();
    bool m_fn_bIsRanked(i32x _iCyclist) const { return m_oIndex.count(_iCyclist) != 0; }
    // The rider's rank on a criterion; 32767 for a rider or a criterion not ranked.
    i32x m_fn_iGetRank(i32x _iCyclist, i32x _iCriterium) const;
    const CCyclistRanks &m_fn_roGetRanks() const { return m_oRanks; }

private:
    void m_fn_vIndex();
    CCyclistRanks m_oRanks;
    std::unordered_map<i32x, i32x> m_oIndex;
};
