// Strategic groups: membership, locks and the leader-type tables.
#include "inraceserver/IRS2_StrategicGroup.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "inraceserver/IRS2_Cyclist.h"
#include <algorithm>

// Keeps a leader and his teammates together under one shared lock, and holds per-leader-type
// tables that decide whether a set of types passes a test. The leader is set first, then teammates
// join; each rider gets a pointer to the group and a copy of its lock, which later lock changes
// refresh. The tables are static, so all groups share them: they are filled with defaults at
// start-up, changed by the setters and read by the two tests. In the masks, bit i stands for
// leader type i.
f32x IRS2_CStrategicGroup::s_a17_fAttackStart[IRS2_NUM_LEADER_TYPES];
f32x IRS2_CStrategicGroup::s_a17_fAttackEnd[IRS2_NUM_LEADER_TYPES];
f32x IRS2_CStrategicGroup::s_a17_fWindowLow[IRS2_NUM_LEADER_TYPES];
f32x IRS2_CStrategicGroup::s_a17_fWindowHigh[IRS2_NUM_LEADER_TYPES];
i32x IRS2_CStrategicGroup::s_a17_iWindowMask[IRS2_NUM_LEADER_TYPES];
f32x IRS2_CStrategicGroup::s_a17_fThreshold[IRS2_NUM_LEADER_TYPES];
i32x IRS2_CStrategicGroup::s_a17_iThresholdKey[IRS2_NUM_LEADER_TYPES];
i32x IRS2_CStrategicGroup::s_a17_iThresholdMask[IRS2_NUM_LEADER_TYPES];
i32x IRS2_CStrategicGroup::s_a17_iSpareCounter[IRS2_NUM_LEADER_TYPES];

namespace
{
struct SLeaderTypeTables
{
    SLeaderTypeTables() { IRS2_CStrategicGroup::s_fn_vInitLeaderTypes(); }
};
// Its constructor fills the tables during static initialisation. A table setter called from
// another file's static initialisation could run earlier and have its values overwritten by the
// defaults.
const SLeaderTypeTables s_oLeaderTypeTables;

bool fn_bValidType(i32x _iType)
{
    // The assert reports a bad type; the returned result is what lets callers leave before
    // indexing the tables.
    ZV_ASSERT(_iType >= 0 && _iType < IRS2_NUM_LEADER_TYPES, "bad leader type");
    return _iType >= 0 && _iType < IRS2_NUM_LEADER_TYPES;
}
} // namespace

// Tactic and parameter start with the same values that m_fn_vResetIfUnlocked restores.
IRS2_CStrategicGroup::IRS2_CStrategicGroup()
    : m_fRatio(0.0f), m_eTactic(eAI_Tactic_NotInitialized), m_iParameter(10), m_bLocked(0), m_iLockCounter(0),
      m_iNumCyclists(0), m_a9_poTeammates{}, m_poLeader(nullptr)
{
}

void IRS2_CStrategicGroup::m_fn_vSetLeader(IRS2_CAbstractCyclist *_poCyclist)
{
    ZV_ASSERT(m_iNumCyclists == 0, "should set leader before adding teammates");
    m_poLeader = _poCyclist;
    if (_poCyclist)
    {
        _poCyclist->m_oStrategic.m_poGroup = this;
        // The lock is copied on joining because m_fn_vSetLock passes it on only when it changes or
        // is forced.
        _poCyclist->m_oStrategic.m_bLocked = m_bLocked;
    }
}

bool IRS2_CStrategicGroup::m_fn_bAddTeammate(IRS2_CAbstractCyclist *_poCyclist)
{
    // Fails for a missing leader, a null rider or the leader himself, who must not appear among
    // his own teammates.
    const bool bValid = m_poLeader != nullptr && _poCyclist != m_poLeader && _poCyclist;
    ZV_ASSERT(bValid, "should set leader before adding teammates");
    if (!bValid)
        return false;
    // The leader is not counted here, so a full group has IRS2_MAX_TEAMMATES riders besides him.
    if (m_iNumCyclists >= IRS2_MAX_TEAMMATES)
    {
        LOG_LINE("[server] strategic group full, rider %d left out", _poCyclist->m_fn_iGetIdCyclist());
        return false;
    }
    m_a9_poTeammates[m_iNumCyclists++] = _poCyclist;
    _poCyclist->m_oStrategic.m_poGroup = this;
    _poCyclist->m_oStrategic.m_bLocked = m_bLocked;
    return true;
}

void IRS2_CStrategicGroup::m_fn_vCopyLock()
{
    if (m_poLeader)
        m_poLeader->m_oStrategic.m_bLocked = m_bLocked;
    for (i32x i = 0; i < m_iNumCyclists; ++i)
        m_a9_poTeammates[i]->m_oStrategic.m_bLocked = m_bLocked;
}

// A count of 0 or less unlocks. Going from 3 to 2 changes the counter but not the lock, so the
// riders' copies are left alone unless _bForce is set.
void IRS2_CStrategicGroup::m_fn_vSetLock(i32x _iCount, i32x _bForce)
{
    const i32x bOld = m_bLocked;
    m_iLockCounter = _iCount;
    m_bLocked = _iCount > 0;
    if (m_bLocked != bOld || _bForce)
        m_fn_vCopyLock();
}

void IRS2_CStrategicGroup::m_fn_vClearLock()
{
    m_iLockCounter = 0;
    m_bLocked = 0;
    m_fn_vCopyLock();
}

void IRS2_CStrategicGroup::m_fn_vResetIfUnlocked()
{
    // A locked group keeps its members and tactic; clear the lock first if it has to be emptied.
    if (m_bLocked)
        return;
    m_iNumCyclists = 0;
    m_poLeader = nullptr;
    m_iParameter = 10;
    m_eTactic = eAI_Tactic_NotInitialized;
}

void IRS2_CStrategicGroup::s_fn_vInitLeaderTypes()
{
    for (i32x i = 0; i < IRS2_NUM_LEADER_TYPES; ++i)
    {
        s_a17_fAttackStart[i] = 0.0f;
        s_a17_fAttackEnd[i] = 0.0f;
        s_a17_fWindowLow[i] = 0.0f;
        s_a17_fWindowHigh[i] = 1.0f;
        // An empty mask matches no present type, so a type left at its defaults fails both tests
        // whenever its bit is asked for.
        s_a17_iWindowMask[i] = 0;
        s_a17_fThreshold[i] = 2147483648.0f;
        s_a17_iThresholdKey[i] = 1;
        s_a17_iThresholdMask[i] = 0;
        s_a17_iSpareCounter[i] = 0;
    }
}

void IRS2_CStrategicGroup::s_fn_vSetAttackRange(i32x _iType, f32x _fStart, f32x _fEnd)
{
    if (!fn_bValidType(_iType))
        return;
    s_a17_fAttackStart[_iType] = _fStart;
    s_a17_fAttackEnd[_iType] = _fEnd;
}

void IRS2_CStrategicGroup::s_fn_vGetAttackRange(i32x _iType, f32x &_rfStart, f32x &_rfEnd)
{
    // Zeroed first, so a bad type gives the range 0 to 0 instead of leaving the caller's variables
    // unset.
    _rfStart = _rfEnd = 0.0f;
    if (!fn_bValidType(_iType))
        return;
    _rfStart = s_a17_fAttackStart[_iType];
    _rfEnd = s_a17_fAttackEnd[_iType];
}

void IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(i32x _iType, i32x _iMask, f32x _fLow, f32x _fHigh)
{
    if (!fn_bValidType(_iType))
        return;
    // A type's own bit is removed so that it cannot count as its own supporter: type 2 with mask 7
    // keeps 3, that is types 0 and 1.
    s_a17_iWindowMask[_iType] = _iMask & ~(1 << _iType);
    s_a17_fWindowLow[_iType] = _fLow;
    s_a17_fWindowHigh[_iType] = _fHigh;
}

void IRS2_CStrategicGroup::s_fn_vSetValueThreshold(i32x _iType, i32x _iMask, f32x _fThreshold, i32x _iKey)
{
    if (!fn_bValidType(_iType))
        return;
    s_a17_iThresholdMask[_iType] = _iMask & ~(1 << _iType);
    s_a17_fThreshold[_iType] = _fThreshold;
    s_a17_iThresholdKey[_iType] = _iKey;
}

// Every type asked for in _iBits must pass: the fraction lies within its window, both ends
// included, and at least one type of its mask is present. With no bits set the result is true.
bool IRS2_CStrategicGroup::s_fn_bWindowTest(i32x _iBits, i32x _iPresent, i32x _iNumTypes, f32x _fFraction)
{
    // Keeps the shift and the table index in range; bits at or above this limit are ignored.
    const i32x iTypes = std::clamp(_iNumTypes, 0, i32x(IRS2_NUM_LEADER_TYPES));
    for (i32x i = 0; i < iTypes; ++i)
        if (_iBits & (1 << i))
            if (_fFraction < s_a17_fWindowLow[i] || _fFraction > s_a17_fWindowHigh[i] || !(_iPresent & s_a17_iWindowMask[i]))
                return false;
    return true;
}

bool IRS2_CStrategicGroup::s_fn_bThresholdTest(i32x _iBits, i32x _iPresent, i32x _iNumTypes, f32x _fDistance, i32x _iKind)
{
    const i32x iTypes = std::clamp(_iNumTypes, 0, i32x(IRS2_NUM_LEADER_TYPES));
    // The distance counts only when _iKind equals the type's key. With threshold 500 and key 1, a
    // distance of 400 fails for kind 1 but not for kind 2, and exactly 500 is enough. A present
    // type from the mask is needed in either case.
    for (i32x i = 0; i < iTypes; ++i)
        if (_iBits & (1 << i))
            if ((_fDistance < s_a17_fThreshold[i] && _iKind == s_a17_iThresholdKey[i]) || !(_iPresent & s_a17_iThresholdMask[i]))
                return false;
    return true;
}
