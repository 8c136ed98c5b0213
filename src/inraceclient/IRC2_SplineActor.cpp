// The client spline actor: snapping and the per-frame dead reckoning.
#include "inraceclient/IRC2_SplineActor.h"
#include <algorithm>
#include <cmath>

void fn_vInterpolateSplinePosition(f32x _fPacketTime, f32x _fReceivedPosition, f32x _fReceivedSpeed, f32x _fCurrentTime,
                                   f32x &_rfPosition, f32x &_rfSpeed, f32x _fDt, f32x _fBlend, f32x _fRouteLength)
{
    if (_fDt == 0.0f)
        return;
    if (_fDt >= 10.0f)
    {
        _rfSpeed = _fReceivedSpeed;
        _rfPosition = _fReceivedPosition + _fReceivedSpeed * (_fCurrentTime - _fPacketTime);
    }
    else
    {
        // The blend factor slows the correction and counts for at most 1. The target lies 2 s
        // ahead, so a shown speed that already matches leaves only the position error. With a
        // received speed of 10, dt 0.1, blend 1 and the shown position one step (1 m) behind, the
        // sum is 0.9 + 0.1 + 50 = 51. Divided by 5.1 that keeps the speed at 10, and the step
        // closes the metre.
        const f32x fG = _fDt * std::min(_fBlend, 1.0f);
        const f32x fTarget = _fReceivedPosition + _fReceivedSpeed * (_fCurrentTime - _fPacketTime + 2.0f);
        const f32x fSpeed =
            (0.9f * (fTarget - _rfPosition - 2.0f * _rfSpeed) + 0.1f * fG * _fReceivedSpeed + 5.0f * _rfSpeed) / (fG + 5.0f);
        _rfSpeed = fSpeed;
        _rfPosition = _rfPosition + fG * fSpeed;
    }
    // NaN from a bad packet time would otherwise stick for the rest of the race.
    if (!std::isfinite(_rfSpeed))
        _rfSpeed = 0.0f;
    if (!std::isfinite(_rfPosition))
        _rfPosition = 0.0f;
    // Must follow the finite tests, because std::clamp hands a NaN back unchanged.
    _rfSpeed = std::clamp(_rfSpeed, -2.777778f, 27.777779f);
    if (_rfPosition < 0.0f)
        _rfPosition = 0.0f;
    if (_fRouteLength > 0.0f && _rfPosition > _fRouteLength)
        _rfPosition = _fRouteLength;
}

void IRC2_CSplineActor::m_fn_vSnapToTarget()
{
    m_fPosition = m_fReceivedPosition;
    m_fSpeed = m_fReceivedSpeed;
    m_fAcceleration = m_fReceivedAcceleration;
    m_fLine = m_fReceivedLine;
}

void IRC2_CSplineActor::m_fn_vUpdateSplineActor(f32x _fDt, f32x _fPacketTime, f32x _fCurrentTime, f32x _fBlend)
{
    fn_vInterpolateSplinePosition(_fPacketTime, m_fReceivedPosition, m_fReceivedSpeed, _fCurrentTime, m_fPosition, m_fSpeed,
                                  _fDt, _fBlend, m_fRouteLength);
    // A weighted mean without the blend factor: at dt 0.1 the received line counts for a tenth, at
    // dt 0.9 for half.
    if (_fDt + 0.9f != 0.0f)
        m_fLine = (_fDt * m_fReceivedLine + 0.9f * m_fLine) / (_fDt + 0.9f);
}
