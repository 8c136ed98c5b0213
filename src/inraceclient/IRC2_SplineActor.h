// The race client's side of a rider or vehicle on the route: what the position packets last
// brought (received values) and what is shown (current values), with the dead reckoning that
// takes the shown values toward the received track.
#pragma once
#include "inraceserver/InRacePacket.h"

// Dead reckoning along the route: the shown position and speed follow the received track
// extrapolated 2 s ahead; dt 0 changes nothing, dt of 10 s or more resynchronises. The speed
// stays within [-10, 100] km/h and the position within [0, route length] (no upper bound when
// the length is not positive).
void fn_vInterpolateSplinePosition(f32x _fPacketTime, f32x _fReceivedPosition, f32x _fReceivedSpeed, f32x _fCurrentTime,
                                   f32x &_rfPosition, f32x &_rfSpeed, f32x _fDt, f32x _fBlend, f32x _fRouteLength);

class IRC2_CSplineActor : public CPositionInterface
{
public:
    f32x m_fn_fGetPosition() override { return m_fReceivedPosition; }
    f32x m_fn_fGetSpeed() override { return m_fReceivedSpeed; }
    f32x m_fn_fGetAcceleration() override { return m_fReceivedAcceleration; }
    f32x m_fn_fGetLine() override { return m_fReceivedLine; }
    void m_fn_vSetPosition(f32x _fPosition) override { m_fReceivedPosition = _fPosition; }
    void m_fn_vSetSpeed(f32x _fSpeed) override { m_fReceivedSpeed = _fSpeed; }
    void m_fn_vSetAcceleration(f32x _fAcceleration) override { m_fReceivedAcceleration = _fAcceleration; }
    void m_fn_vSetLine(f32x _fLine) override { m_fReceivedLine = _fLine; }

    void m_fn_vSnapToTarget();
    void m_fn_vUpdateSplineActor(f32x _fDt, f32x _fPacketTime, f32x _fCurrentTime, f32x _fBlend);

    f32x m_fReceivedPosition = 0.0f, m_fReceivedSpeed = 0.0f, m_fReceivedAcceleration = 0.0f, m_fReceivedLine = 0.0f;
    f32x m_fPosition = 0.0f, m_fSpeed = 0.0f, m_fAcceleration = 0.0f, m_fLine = 0.0f;
    // The route's length, which bounds the shown position (set by the race that owns the actor).
    f32x m_fRouteLength = 0.0f;
};
