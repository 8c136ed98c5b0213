// A strategic group: one leader of a team and the team-mates working for him at this moment of
// the race, with the lock that keeps it through re-formations; and the program-wide tables
// that say when a rider of a leader type works for another leader instead of leading.
#pragma once
#include "inraceserver/IRS2_Enums.h"

class IRS2_CAbstractCyclist;

enum : i32x
{
    IRS2_MAX_TEAMMATES = 9,
    IRS2_NUM_LEADER_TYPES = 17
};

class IRS2_CStrategicGroup
{
public:
    IRS2_CStrategicGroup();
    virtual ~IRS2_CStrategicGroup() = default;
    IRS2_CStrategicGroup(const IRS2_CStrategicGroup &) = delete;
    IRS2_CStrategicGroup &operator=(const IRS2_CStrategicGroup &) = delete;

    void m_fn_vSetLeader(IRS2_CAbstractCyclist *_poCyclist);
    // False when there is no leader yet, the rider is the leader or the group is full.
    bool m_fn_bAddTeammate(IRS2_CAbstractCyclist *_poCyclist);
    // Inline: the riders' update counts a leader's relayers among them every step.
    IRS2_CAbstractCyclist *m_fn_poGetTeammate(i32x _iIndex) const
    {
        return _iIndex >= 0 && _iIndex < m_iNumCyclists ? m_a9_poTeammates[_iIndex] : nullptr;
    }
    IRS2_CAbstractCyclist *m_fn_poGetLeader() const { return m_poLeader; }
    i32x m_fn_iGetNumTeammates() const { return m_iNumCyclists; }

    void m_fn_vSetLock(i32x _iCount, i32x _bForce);
    // Inline: the race counts down every group of every team each step.
    void m_fn_vDecreaseLock(i32x _iCount)
    {
        const i32x bOld = m_bLocked;
        m_iLockCounter -= _iCount;
        m_bLocked = m_iLockCounter > 0;
        if (m_bLocked != bOld)
            m_fn_vCopyLock();
    }
    void m_fn_vClearLock();
    bool m_fn_bIsLocked() const { return m_bLocked != 0; }
    i32x m_fn_iGetLockCounter() const { return m_iLockCounter; }
    // Empties an unlocked group for the next formation; a locked one is kept as it is.
    void m_fn_vResetIfUnlocked();

    // Program-wide leader-type tables.
    static void s_fn_vInitLeaderTypes();
    static void s_fn_vSetAttackRange(i32x _iType, f32x _fStart, f32x _fEnd);
    static void s_fn_vGetAttackRange(i32x _iType, f32x &_rfStart, f32x &_rfEnd);
    static void s_fn_vSetSupporterWindow(i32x _iType, i32x _iMask, f32x _fLow, f32x _fHigh);
    static void s_fn_vSetValueThreshold(i32x _iType, i32x _iMask, f32x _fThreshold, i32x _iKey);
    // Whether a rider of leader-type bits B may work for the leader types G present with him:
    // by the share of the route done, and by the distance to the next sprint of kind k.
    static bool s_fn_bWindowTest(i32x _iBits, i32x _iPresent, i32x _iNumTypes, f32x _fFraction);
    static bool s_fn_bThresholdTest(i32x _iBits, i32x _iPresent, i32x _iNumTypes, f32x _fDistance, i32x _iKind);

    f32x m_fRatio;
    eAI_Tactic m_eTactic;
    i32x m_iParameter;

private:
    void m_fn_vCopyLock();

    i32x m_bLocked;
    i32x m_iLockCounter;
    i32x m_iNumCyclists;
    IRS2_CAbstractCyclist *m_a9_poTeammates[IRS2_MAX_TEAMMATES];
    IRS2_CAbstractCyclist *m_poLeader;

    static f32x s_a17_fAttackStart[IRS2_NUM_LEADER_TYPES];
    static f32x s_a17_fAttackEnd[IRS2_NUM_LEADER_TYPES];
    static f32x s_a17_fWindowLow[IRS2_NUM_LEADER_TYPES];
    static f32x s_a17_fWindowHigh[IRS2_NUM_LEADER_TYPES];
    static i32x s_a17_iWindowMask[IRS2_NUM_LEADER_TYPES];
    static f32x s_a17_fThreshold[IRS2_NUM_LEADER_TYPES];
    static i32x s_a17_iThresholdKey[IRS2_NUM_LEADER_TYPES];
    static i32x s_a17_iThresholdMask[IRS2_NUM_LEADER_TYPES];
    static i32x s_a17_iSpareCounter[IRS2_NUM_LEADER_TYPES];
};

// A rider's link to his strategic group; the word mirrors the group's lock.
struct IRS2_SStrategicMembership
{
    i32x m_bLocked = 0;
    IRS2_CStrategicGroup *m_poGroup = nullptr;
};
