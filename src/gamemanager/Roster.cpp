// The roster container.
#include "gamemanager/Roster.h"

i32x GM2_CRoster::m_fn_iGetCyclist(i32x _iIndex) const
{
    if (_iIndex < 0 || _iIndex >= m_iNumCyclists)
        return -1;
    return m_a_iCyclists[_iIndex];
}

bool GM2_CRoster::m_fn_bHasCyclist(i32x _iCyclist) const
{
    for (i32x i = 0; i < m_iNumCyclists; i++)
        if (m_a_iCyclists[i] == _iCyclist)
            return true;
    return false;
}

void GM2_CRoster::m_fn_vAddCyclist(i32x _iCyclist, i32x)
{
    if (_iCyclist < 1 || m_iNumCyclists >= DEF_ROSTER_MAX_CYCLIST)
        return;
    m_a_iCyclists[m_iNumCyclists++] = _iCyclist;
}
