// The bounded rider list shared by teams and road groups.
#include "inraceserver/IRS2_CyclistList.h"
#include "basic/Log.h"

// Keeps riders in an array lent by the owner; attaching it comes first and empties the list, and
// the count alone marks the live slots.
bool IRS2_CCyclistList::m_fn_bAddCyclist(IRS2_CAbstractCyclist *_poCyclist)
{
    if (m_iNumCyclists >= m_iCapacity || !m_ppoBuffer)
    {
        LOG_LINE("[server] rider list full (%d places)", m_iCapacity);
        return false;
    }
    m_ppoBuffer[m_iNumCyclists++] = _poCyclist;
    return true;
}

void IRS2_CCyclistList::m_fn_vRemoveCyclist(IRS2_CAbstractCyclist *_poCyclist)
{
    // Compacts in place, as iKept never passes i: removing A from A, B, A, C leaves B, C.
    i32x iKept = 0;
    for (i32x i = 0; i < m_iNumCyclists; ++i)
        if (m_ppoBuffer[i] != _poCyclist)
            m_ppoBuffer[iKept++] = m_ppoBuffer[i];
    m_iNumCyclists = iKept;
}

void IRS2_CCyclistList::m_fn_vAttachBuffer(IRS2_CAbstractCyclist **_ppoBuffer, i32x _iCapacity)
{
    m_ppoBuffer = _ppoBuffer;
    // A null buffer or negative size becomes zero places, so every add is refused.
    m_iCapacity = _ppoBuffer && _iCapacity > 0 ? _iCapacity : 0;
    m_iNumCyclists = 0;
}
