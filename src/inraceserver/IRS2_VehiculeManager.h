// The vehicle managers: five motorbikes or two cars per race, placed at the start and told
// whom to follow every step. In a normal race they escort the groups; in the races against the
// clock they stay where they were built.
#pragma once
#include "inraceserver/IRS2_Vehicule.h"

class IRS2_CAbstractCyclistManager;

class IRS2_CVehiculeManager
{
public:
    explicit IRS2_CVehiculeManager(IRS2_CAbstractCyclistManager *_poCyclists) : m_poCyclists(_poCyclists) {}
    virtual ~IRS2_CVehiculeManager() = default;
    IRS2_CVehiculeManager(const IRS2_CVehiculeManager &) = delete;
    IRS2_CVehiculeManager &operator=(const IRS2_CVehiculeManager &) = delete;

    virtual void m_fn_vInit() = 0;
    virtual void m_fn_vUpdate(f32x _fDt) = 0;

    i32x m_fn_iGetNumVehicules() const { return m_iNumVehicules; }
    // Null outside the list.
    IRS2_CVehicule *m_fn_poGetVehicule(i32x _iIndex) const
    {
        return _iIndex >= 0 && _iIndex < m_iNumVehicules ? m_a5_poVehicules[_iIndex] : nullptr;
    }

protected:
    void m_fn_vAdd(IRS2_CVehicule *_poVehicule);
    // Every vehicle moved one step, its camera on within 200 m of the route's end.
    void m_fn_vMoveAll(f32x _fDt);
    f32x m_fn_fGetRouteEnd() const;

    IRS2_CAbstractCyclistManager *m_poCyclists;
    IRS2_CVehicule *m_a5_poVehicules[5] = {};
    i32x m_iNumVehicules = 0;
};

// The managers of the races against the clock: every camera on, nothing moves.
template <class TVehicule, i32x tNum> class IRS2_TStillVehiculeManager : public IRS2_CVehiculeManager
{
public:
    explicit IRS2_TStillVehiculeManager(IRS2_CAbstractCyclistManager *_poCyclists) : IRS2_CVehiculeManager(_poCyclists)
    {
        for (TVehicule &roVehicule : m_aoVehicules)
            m_fn_vAdd(&roVehicule);
    }
    void m_fn_vInit() override
    {
        for (TVehicule &roVehicule : m_aoVehicules)
            roVehicule.m_iCameraState = 1;
    }
    void m_fn_vUpdate(f32x) override {}

private:
    TVehicule m_aoVehicules[tNum];
};
class IRS2_CTimeTrialBikeManager : public IRS2_TStillVehiculeManager<IRS2_CVehiculeBike, 5>
{
    using IRS2_TStillVehiculeManager::IRS2_TStillVehiculeManager;
};
class IRS2_CTimeTrialCarManager : public IRS2_TStillVehiculeManager<IRS2_CVehiculeCar, 2>
{
    using IRS2_TStillVehiculeManager::IRS2_TStillVehiculeManager;
};
class IRS2_CTeamTimeTrialBikeManager : public IRS2_TStillVehiculeManager<IRS2_CVehiculeBike, 5>
{
    using IRS2_TStillVehiculeManager::IRS2_TStillVehiculeManager;
};
class IRS2_CTeamTimeTrialCarManager : public IRS2_TStillVehiculeManager<IRS2_CVehiculeCar, 2>
{
    using IRS2_TStillVehiculeManager::IRS2_TStillVehiculeManager;
};

// The normal race's motorbikes: the breakaways, the head and the tail of the main group.
class IRS2_CNormalBikeManager : public IRS2_CVehiculeManager
{
public:
    explicit IRS2_CNormalBikeManager(IRS2_CAbstractCyclistManager *_poCyclists);
    void m_fn_vInit() override;
    void m_fn_vUpdate(f32x _fDt) override;
    // The escort's offset behind a breakaway's last rider: a third of the gap behind him.
    static f32x s_fn_fGapOffset(f32x _fGap);

private:
    IRS2_CVehiculeBike m_a5_oBikes[5];
};

// The normal race's cars: one ahead of the leader, one behind the last rider.
class IRS2_CNormalCarManager : public IRS2_CVehiculeManager
{
public:
    explicit IRS2_CNormalCarManager(IRS2_CAbstractCyclistManager *_poCyclists);
    void m_fn_vInit() override;
    void m_fn_vUpdate(f32x _fDt) override;

private:
    IRS2_CVehiculeCar m_a2_oCars[2];
};
