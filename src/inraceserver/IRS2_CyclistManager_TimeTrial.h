// The riders of the races against the clock: their physiologies and their road groups. A time
// trial gives every started rider a group of its own; a team time trial one group per team line,
// split when a rider falls more than 30 m behind. Groups that meet share the road in lanes.
#pragma once
#include "basic/Assert.h"
#include "inraceserver/CyclistTeamTimeTrialPhysio.h"
#include "inraceserver/CyclistTimeTrialPhysio.h"
#include "inraceserver/IRS2_CyclistManager.h"

class IRS2_CClockCyclistManager : public IRS2_CAbstractCyclistManager
{
public:
    explicit IRS2_CClockCyclistManager(IRS2_CCyclistRace *_poRace) : IRS2_CAbstractCyclistManager(_poRace) {}
    i32x m_fn_iGetNumGroups() const override { return m_iNumGroups; }
    IRS2_CPeloton *m_fn_poGetGroup(i32x _iIndex) override;
    // The finishers' group, null until a rider finishes in this step.
    IRS2_CPeloton *m_fn_poGetFinishersGroup() const { return m_poFinishers; }

    // Lanes of the groups that meet (extents from 10 m behind the last rider to 10 m ahead of
    // the first); of two, the one whose first rider ranks lower by the key gets the point.
    template <class TKey> void m_fn_vShareRoad(TKey _fnKey);

protected:
    IRS2_CPeloton *m_fn_poNewGroup();

    IRS2_CPeloton m_a200_oGroups[MAX_MANAGED_CYCLISTS];
    i32x m_iNumGroups = 0;
    IRS2_CPeloton *m_poFinishers = nullptr;
};

template <class TCyclist, class TPhysio> class IRS2_TClockCyclistManager : public IRS2_CClockCyclistManager
{
public:
    explicit IRS2_TClockCyclistManager(IRS2_CCyclistRace *_poRace) : IRS2_CClockCyclistManager(_poRace)
    {
        for (i32x i = 0; i < MAX_MANAGED_CYCLISTS; ++i)
            m_a200_oCyclists[i].m_iIndex = i;
        IRS2_CAbstractCyclist::s_fn_vInitRiderTables();
    }
    void m_fn_vReset() override
    {
        IRS2_CAbstractCyclistManager::m_fn_vReset();
        for (TCyclist &roCyclist : m_a200_oCyclists)
            roCyclist.m_fn_vResetForRace();
        m_iNumGroups = 0;
        m_poFinishers = nullptr;
    }
    IRS2_CAbstractCyclist *m_fn_poGetCyclist(i32x _iIndex) override
    {
        ZV_ASSERT(0 <= _iIndex && _iIndex < MAX_MANAGED_CYCLISTS, "invalid index");
        return _iIndex >= 0 && _iIndex < MAX_MANAGED_CYCLISTS ? &m_a200_oCyclists[_iIndex] : nullptr;
    }
    CyclistPhysio *m_fn_poGetPhysiology(i32x _iIndex) override
    {
        ZV_ASSERT(0 <= _iIndex && _iIndex < MAX_MANAGED_CYCLISTS, "invalid index");
        return _iIndex >= 0 && _iIndex < MAX_MANAGED_CYCLISTS ? &m_a200_oPhysios[_iIndex] : nullptr;
    }

private:
    TCyclist m_a200_oCyclists[MAX_MANAGED_CYCLISTS];
    TPhysio m_a200_oPhysios[MAX_MANAGED_CYCLISTS];
};

class IRS2_CTimeTrialCyclistManager
    : public IRS2_TClockCyclistManager<IRS2_CTimeTrialCyclist, CyclistTimeTrialPhysio>
{
public:
    using IRS2_TClockCyclistManager::IRS2_TClockCyclistManager;
    void m_fn_vBuildGroups(f32x _fDt) override;
};

class IRS2_CTeamTimeTrialCyclistManager
    : public IRS2_TClockCyclistManager<IRS2_CTeamTimeTrialCyclist, CyclistTeamTimeTrialPhysio>
{
public:
    using IRS2_TClockCyclistManager::IRS2_TClockCyclistManager;
    void m_fn_vBuildGroups(f32x _fDt) override;
};
