// A list of riders over a buffer its owner provides: the team's ten places and the road
// group's two hundred share it. Appending past the capacity is refused, never written.
#pragma once
#include "platform/Types.h"

class IRS2_CAbstractCyclist;

class IRS2_CCyclistList
{
public:
    IRS2_CCyclistList() = default;
    virtual ~IRS2_CCyclistList() = default;
    IRS2_CCyclistList(const IRS2_CCyclistList &) = delete;
    IRS2_CCyclistList &operator=(const IRS2_CCyclistList &) = delete;

    // False (logged) when the list is full.
    virtual bool m_fn_bAddCyclist(IRS2_CAbstractCyclist *_poCyclist);
    // Removes every occurrence, keeping the order of the others.
    virtual void m_fn_vRemoveCyclist(IRS2_CAbstractCyclist *_poCyclist);
    virtual void m_fn_vReset() { m_iNumCyclists = 0; }
    virtual i32x m_fn_iGetNumCyclists() const { return m_iNumCyclists; }
    // Null outside the list.
    virtual IRS2_CAbstractCyclist *m_fn_poGetCyclist(i32x _iIndex) const
    {
        return _iIndex >= 0 && _iIndex < m_iNumCyclists ? m_ppoBuffer[_iIndex] : nullptr;
    }
    virtual void m_fn_vAttachBuffer(IRS2_CAbstractCyclist **_ppoBuffer, i32x _iCapacity);
    i32x m_fn_iGetCapacity() const { return m_iCapacity; }

protected:
    i32x m_iNumCyclists = 0;
    i32x m_iCapacity = 0;
    IRS2_CAbstractCyclist **m_ppoBuffer = nullptr;
};
