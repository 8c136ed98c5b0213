// The individual time trial ridden in real time, and what it shares with the team time trial:
// the null incident generator, the still vehicles, the end-of-race roles and the percentage done.
#pragma once
#include "inraceserver/IRS2_CyclistManager_TimeTrial.h"
#include "inraceserver/IRS2_Incident.h"
#include "inraceserver/IRS2_RaceKind.h"
#include "inraceserver/IRS2_VehiculeManager.h"
#include <memory>
#include <vector>

// A rider's role turned into its action as both races against the clock code them (the team
// time trial skips its relay role, whose action the relay gives); false for a role not coded.
bool fn_bClockRoleToAction(IRS2_CAbstractCyclist *_poCyclist, bool _bTeam, f32x _fDt);
// A rider put at a place of the start with its route data.
void fn_vPlaceClockRider(IRS2_CAbstractCyclist *_poCyclist, f32x _fPosition);

class IRS2_CClockRace : public IRS2_CRaceKind
{
public:
    f32x m_fn_fGetRacePercentageDone() override;
    // End of race and incidents of every rider, in slot order.
    void m_fn_vApplyEndAndIncidents(f32x _fDt);
    i32x m_fn_iGetStartIndex() const { return m_iStartIndex; }
    f32x m_fn_fGetStartCountdown() const { return m_fStartCountdown; }
    f32x m_fn_fGetStopCountdown() const { return m_fStopCountdown; }
    // The gap between two starts: the long one on a route longer than 2000 m.
    f32x m_fn_fGetStartInterval(f32x _fShort, f32x _fLong) const;
    static f32x s_fn_fGetStartInterval(f32x _fRouteLength, f32x _fShort, f32x _fLong)
    {
        return _fRouteLength > 2000.0f ? _fLong : _fShort;
    }
    // Finished riders and the leader's share of the route, out of 99 until the race stops.
    static f32x s_fn_fPercentageDone(i32x _iManaged, i32x _iRacing, f32x _fLeaderRoutePercentage);

protected:
    IRS2_CClockRace(const IRS2_SRaceSetup &_roSetup, i32x _iRaceForm) : IRS2_CRaceKind(_roSetup, _iRaceForm, nullptr, nullptr) {}
    // dt scaled and added to the race time; the modes other than Running. False when the step is over.
    bool m_fn_bBeginUpdate(f32x &_rfDt);
    // The steps from the cache clearing to the processing of the groups.
    void m_fn_vPrepareStep(f32x _fDt);
    // The riders and vehicles moved, the stop once no rider races, the weather.
    void m_fn_vFinishStep(f32x _fDt);
    void m_fn_vSetUpVehicules(std::unique_ptr<IRS2_CVehiculeManager> _poBikes, std::unique_ptr<IRS2_CVehiculeManager> _poCars);

    IRS2_CNullIncidentGenerator m_oNullGenerator;
    std::unique_ptr<IRS2_CVehiculeManager> m_poBikes;
    std::unique_ptr<IRS2_CVehiculeManager> m_poCars;
    std::unique_ptr<IRS2_CTeamManager> m_poTeams;
    i32x m_iStartIndex = 0;
    f32x m_fStartCountdown = 0.0f;
    f32x m_fStopCountdown = 0.0f;
};

class IRS2_CTimeTrialRace : public IRS2_CClockRace
{
public:
    explicit IRS2_CTimeTrialRace(const IRS2_SRaceSetup &_roSetup);
    ~IRS2_CTimeTrialRace() override;

    void m_fn_vUpdate(f32x _fDt) override;
    void m_fn_vApplyComputerEfforts(f32x _fDt);
    void m_fn_vApplyRoles(f32x _fDt);
    void m_fn_vApplyActions(f32x _fDt);
    // Race indexes in start order.
    const std::vector<i32x> &m_fn_roGetStartOrder() const { return m_vecStartOrder; }

    // The start order from the team passes or from the individual classification read
    // backwards; riders the classification misses start first, in team order.
    void m_fn_vBuildStartOrder();
    // Drain rate and fatigue factor of the time-trial physiology for a stage's relief and length.
    static void s_fn_vGetPhysioCoefficients(i32x _iRelief, f32x _fLengthKm, f32x &_rfDrain, f32x &_rfFatigue);

private:
    std::unique_ptr<IRS2_CTimeTrialCyclistManager> m_poCyclists;
    std::vector<i32x> m_vecStartOrder;
};
