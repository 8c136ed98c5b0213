// Rankings of a selection of riders on several criteria at once, from a caller's scoring
// function; an optional second pass gives each rider to the criterion he ranks best on.
#pragma once
#include "platform/Types.h"
#include <array>
#include <vector>

class DBS_CAccessor;

#define MAX_CRITERIUMS 10

// (rider key, criterion index) -> score; higher is better.
typedef f32x (*GM2_tdCriteriumFunction)(i32x _iCyclist, i32x _iCriterium);

class CCyclistRanks
{
public:
    CCyclistRanks() : m_iNumCyclists(0), m_iNumCriteriums(0) {}

    void m_fn_vClear();
    // Ranks every row of the accessor's base table; ranks at or past the limit only say that
    // the rider is not among the first limit riders.
    i32x m_fn_vCompute(DBS_CAccessor *_poCyclists, GM2_tdCriteriumFunction _pfnScore, i32x _iLimit, i32x _iNumCriteriums);
    void m_fn_vAssign();

    i32x m_fn_iGetNumCyclists() const { return m_iNumCyclists; }
    i32x m_fn_iGetNumCriteriums() const { return m_iNumCriteriums; }
    // 0 and -1 outside the ranked riders and criteria.
    i32x m_fn_iGetCyclist(i32x _iIndex) const;
    i32x m_fn_iGetRank(i32x _iIndex, i32x _iCriterium) const;

    std::vector<i32x> m_aiCyclists;
    std::vector<std::array<i32x, MAX_CRITERIUMS>> m_aaiRanks;
    i32x m_iNumCyclists;
    i32x m_iNumCriteriums;
};
