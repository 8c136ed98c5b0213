// Invariants every classification of a stage or race must hold after an end of stage, checked
// over the whole of both tables; the failures come back as text, for the tests and the game
// runner that checks every stage it plays.
#pragma once
#include "databaseserver/DBS_Accessor.h"
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

struct GM2_SClassifRow
{
    i32x m_iKey, m_iOwner, m_iCyclist, m_iTeam, m_iType, m_iValue, m_iRank, m_iState, m_iRaceRow;
};

inline std::vector<GM2_SClassifRow> GM2_fn_aoClassifRows(DBS_CDatabase *_poDatabase, i32x _iTable)
{
    std::vector<GM2_SClassifRow> aoRows;
    const i32x iLastColumn = _iTable == 0xC5 ? 8 : 7;
    std::vector<std::unique_ptr<DBS_CAccessor>> a;
    for (i32x c = 0; c < 9; c++)
        a.push_back(std::make_unique<DBS_CAccessor>(_poDatabase, (_iTable << 8) | std::min(c, iLastColumn)));
    for (i32x i = 0; i < a[0]->GetNumRows(); i++)
    {
        GM2_SClassifRow oRow;
        i32x *p = &oRow.m_iKey;
        for (i32x c = 0; c < 9; c++)
            p[c] = a[size_t(c)]->iGet(EROW_Index, i);
        if (_iTable != 0xC5)
            oRow.m_iRaceRow = 0;
        aoRows.push_back(oRow);
    }
    return aoRows;
}

// _aiRacesWithoutRaceTimeBonus: races whose race TIME values must be the sum of the stage ones.
inline std::vector<std::string> GM2_fn_aoCheckClassifications(DBS_CDatabase *_poDatabase, const std::set<i32x> &_roRacesWithoutRaceTimeBonus = {})
{
    std::vector<std::string> aoFailures;
    const auto aoStage = GM2_fn_aoClassifRows(_poDatabase, 0xC5), aoRace = GM2_fn_aoClassifRows(_poDatabase, 0xC4);
    DBS_CAccessor oStageRace(_poDatabase, 0x9501), oWithdrawn(_poDatabase, 0x1130);
    auto fnRanks = [&](const std::vector<GM2_SClassifRow> &_raoRows, const char *_szTable) {
        const bool bRace = _raoRows.data() == aoRace.data();
        std::map<std::pair<i32x, i32x>, std::vector<GM2_SClassifRow>> oGroups;
        for (const GM2_SClassifRow &roRow : _raoRows)
        {
            // A rider withdrawn between two stages (an injury) has state 2 but keeps the rank
            // of the last ranking until the race's next stage ranks him out: his place still
            // counts among the ranks of that ranking.
            const bool bWithdrawnSinceRanked = bRace && roRow.m_iState == 2 && roRow.m_iRank != 250 && roRow.m_iCyclist != 0 &&
                                               oWithdrawn.iGet(EROW_Key, roRow.m_iCyclist) == 1;
            if ((roRow.m_iState == 2 || roRow.m_iState == 3) && roRow.m_iRank != 250 && !bWithdrawnSinceRanked)
                aoFailures.push_back(std::string(_szTable) + " row " + std::to_string(roRow.m_iKey) + " out but rank " + std::to_string(roRow.m_iRank));
            if (roRow.m_iValue != 0 && (roRow.m_iState == 1 || bWithdrawnSinceRanked))
                oGroups[{roRow.m_iOwner, roRow.m_iType}].push_back(roRow);
        }
        for (auto &[roId, raoRows] : oGroups)
        {
            const bool bAscending = roId.second == 1 || roId.second == 4 || roId.second == 5;
            std::sort(raoRows.begin(), raoRows.end(), [](auto &a, auto &b) { return a.m_iRank < b.m_iRank; });
            const std::string oWhere = std::string(_szTable) + " " + std::to_string(roId.first) + " type " + std::to_string(roId.second);
            for (size_t i = 0; i < raoRows.size(); i++)
            {
                if (raoRows[i].m_iRank != i32x(i + 1))
                    aoFailures.push_back(oWhere + ": rank " + std::to_string(raoRows[i].m_iRank) + " at place " + std::to_string(i + 1));
                if (i > 0 && (bAscending ? raoRows[i].m_iValue < raoRows[i - 1].m_iValue : raoRows[i].m_iValue > raoRows[i - 1].m_iValue))
                    aoFailures.push_back(oWhere + ": value order broken at rank " + std::to_string(i + 1));
            }
        }
    };
    fnRanks(aoStage, "stage");
    fnRanks(aoRace, "race");
    std::map<i32x, GM2_SClassifRow> oRaceByKey;
    for (const GM2_SClassifRow &roRow : aoRace)
        oRaceByKey[roRow.m_iKey] = roRow;
    std::map<i32x, i64x> oSums;
    for (const GM2_SClassifRow &roRow : aoStage)
    {
        auto oIt = oRaceByKey.find(roRow.m_iRaceRow);
        if (oIt == oRaceByKey.end() || oIt->second.m_iOwner != oStageRace.iGet(EROW_Key, roRow.m_iOwner) ||
            oIt->second.m_iType != roRow.m_iType || oIt->second.m_iCyclist != roRow.m_iCyclist || oIt->second.m_iTeam != roRow.m_iTeam)
            aoFailures.push_back("stage row " + std::to_string(roRow.m_iKey) + " does not point at its race row");
        else if (roRow.m_iType == 1)
            oSums[roRow.m_iRaceRow] += roRow.m_iValue;
    }
    for (const GM2_SClassifRow &roRow : aoRace)
        if (roRow.m_iType == 1 && _roRacesWithoutRaceTimeBonus.count(roRow.m_iOwner) && oSums[roRow.m_iKey] != roRow.m_iValue)
            aoFailures.push_back("race row " + std::to_string(roRow.m_iKey) + " time is not the sum of its stages");
    return aoFailures;
}
