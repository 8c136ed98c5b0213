// The riders one team sends to one race, in the order they were chosen.
#pragma once
#include "platform/Types.h"

#define DEF_ROSTER_MAX_CYCLIST 30

class GM2_CRoster
{
public:
    GM2_CRoster() { m_fn_vClear(); }

    void m_fn_vClear() { m_iNumCyclists = 0; }
    i32x m_fn_iGetNumCyclists() const { return m_iNumCyclists; }
    // -1 outside the used entries.
    i32x m_fn_iGetCyclist(i32x _iIndex) const;
    bool m_fn_bHasCyclist(i32x _iCyclist) const;
    // Ignores an id below 1, and any id once the roster is full; the flag is not read.
    void m_fn_vAddCyclist(i32x _iCyclist, i32x _iFlag = 0);

private:
    i32x m_a_iCyclists[DEF_ROSTER_MAX_CYCLIST];
    i32x m_iNumCyclists;
};
