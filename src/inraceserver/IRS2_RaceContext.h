// What the weather and the race events ask of the race they belong to: a narrow view that the
// race frame implements, so that both work (and are tested) before the whole race exists.
#pragma once
#include "platform/Types.h"

// The rider an event is recorded for, as the recorders and the attack commentary see him.
class IRS2_CEventRider
{
public:
    virtual ~IRS2_CEventRider() = default;
    virtual i32x m_fn_iGetCyclistId() const = 0;
    // Distance along the route spline (metres).
    virtual f32x m_fn_fGetRoutePosition() const = 0;
    // Progress along the route in percent.
    virtual f32x m_fn_fGetProgress() const = 0;
    virtual i32x m_fn_iGetAIAction() const = 0;
    // The rider's group: its index (0 the head group) and its distance to the main group.
    virtual i32x m_fn_iGetGroupIndex() const = 0;
    virtual f32x m_fn_fGetGroupDistanceToMain() const = 0;
    // The rider's leader-type bit in the race's leaders and marlous bit fields.
    virtual bool m_fn_bIsTeamLeader() const = 0;
    virtual bool m_fn_bIsMarlou() const = 0;
    // Whether a rider of his group is a team leader.
    virtual bool m_fn_bGroupHasTeamLeader() const = 0;
};

class IRS2_CRaceContext
{
public:
    virtual ~IRS2_CRaceContext() = default;
    // Race time in seconds.
    virtual f32x m_fn_fGetRaceTime() const = 0;
    // The stage's weather code (1 "verygood" .. 5 "snow").
    virtual i32x m_fn_iGetWeatherCode() const = 0;
    // Distance of the route's start along the route spline (metres).
    virtual f32x m_fn_fGetRouteStart() const = 0;
    // A normal race, as opposed to the time-trial kinds.
    virtual bool m_fn_bIsNormalRace() const = 0;
    virtual bool m_fn_bReturnToNormalSpeedOnEvents() const = 0;
    virtual void m_fn_vSetRaceSpeed(f32x _fSpeed) = 0;
    // The rider in front, null before the start.
    virtual const IRS2_CEventRider *m_fn_poGetLeadingRider() const = 0;
    virtual bool m_fn_bIsLeaderBeyondRouteEnd() const = 0;
    // The head group's distance to the main group (0 or less: the head group is the main group).
    virtual f32x m_fn_fGetHeadGroupDistanceToMain() const = 0;
};
