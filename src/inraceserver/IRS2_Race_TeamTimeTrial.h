// The team time trial ridden in real time: teams start one after the other, their riders take
// turns at the front, and the computer plans its teams' efforts and turns.
#pragma once
#include "inraceserver/IRS2_Race_TimeTrial.h"

class IRS2_CTeamTimeTrialRace : public IRS2_CClockRace
{
public:
    explicit IRS2_CTeamTimeTrialRace(const IRS2_SRaceSetup &_roSetup);
    ~IRS2_CTeamTimeTrialRace() override;

    void m_fn_vUpdate(f32x _fDt) override;
    void m_fn_vPlanComputerRelays(f32x _fDt);
    void m_fn_vApplyPlayersOrders(f32x _fDt);
    void m_fn_vApplyRoles(f32x _fDt);
    void m_fn_vApplyActions(f32x _fDt);
    // Team indexes in start order.
    const std::vector<i32x> &m_fn_roGetStartOrder() const { return m_vecStartOrder; }
    void m_fn_vBuildStartOrder();

    // The team's effort from its fresh riders and the head's share of the route; the long and
    // short turns from the wind along the route.
    static f32x s_fn_fGetTeamEffort(i32x _iRiders, i32x _iFresh, f32x _fHeadShare);
    static void s_fn_vGetRelayDurations(f32x _fWindAlongRoute, f32x &_rfLong, f32x &_rfShort);

private:
    std::unique_ptr<IRS2_CTeamTimeTrialCyclistManager> m_poCyclists;
    std::vector<i32x> m_vecStartOrder;
};
