// The riders of the races against the clock: the lane force, the gradient blend of their
// ceiling, and the team time trial's effort curve.
#include "basic/Assert.h"
#include "inraceserver/IRS2_CurrentSpline.h"
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_Peloton.h"
#include "stagebuilder/Spline.h"

namespace
{
// Supplies steering forces, a gradient blend and an effort curve for riders racing the clock. Both
// force overrides send the eForceType_TrajIdeale request to one shared lane routine, which reads
// the current spline and the rider's group, and they leave other types to the abstract cyclist.
// The blend and the effort curve only return numbers and change no state.
void fn_vCheckForces(f32x _fLongitudinal, f32x _fLateral)
{
    ZV_ASSERT(_fLateral > -10000.0f && _fLateral < 10000.0f, "invalid force...");
    ZV_ASSERT(_fLongitudinal > -10000.0f && _fLongitudinal < 10000.0f, "invalid force...");
}
} // namespace

f32x IRS2_CTimeTrialCyclist::s_fn_fBlendByGradient(f32x _fPosition, f32x _fUphill, f32x _fFlat, f32x _fDownhill)
{
    const CSpline *poSpline = IRS2_fn_poGetCurrentSpline();
    // The thresholds below compare half the spline's slope; with no spline it is 0, so the flat
    // value is returned.
    const f32x g = poSpline ? 0.5f * poSpline->fnGetSlope(_fPosition) : 0.0f;
    if (g > 0.05f)
        return _fUphill;
    if (g < -0.06f)
        return _fDownhill;
    if (g > 0.025f)
    {
        // The weight runs from flat at 0.025 to uphill at 0.05 so the result does not jump: 0.0375
        // gives t = 0.5, an even mix.
        const f32x t = (g - 0.025f) / 0.025f;
        return (1.0f - t) * _fFlat + t * _fUphill;
    }
    if (g < -0.025f)
    {
        // Here t grows towards flat, the reverse of the climb: -0.06 gives 0, -0.0425 gives 0.5
        // and -0.025 gives 1.
        const f32x t = (g + 0.06f) / 0.035f;
        return (1.0f - t) * _fDownhill + t * _fFlat;
    }
    return _fFlat;
}

void IRS2_CTimeTrialCyclist::s_fn_vGetLaneForce(IRS2_CAbstractCyclist *_poCyclist, f32x &_rfLongitudinal, f32x &_rfLateral)
{
    const CSpline *poSpline = IRS2_fn_poGetCurrentSpline();
    f32x fLine = poSpline ? poSpline->fnGetCurveFactorAhead(_poCyclist->m_fSplinePosition) : 0.5f;
    // In a group the factor becomes a place inside its lateral band: a band of 0.2 to 0.6 and a
    // factor of 0.5 give 0.4.
    if (const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup)
        fLine = poGroup->m_a2_fLateralBand[0] + fLine * (poGroup->m_a2_fLateralBand[1] - poGroup->m_a2_fLateralBand[0]);
    _rfLongitudinal = 0.0f;
    _rfLateral = (fLine - _poCyclist->m_fLine) * 2.5f;
    fn_vCheckForces(_rfLongitudinal, _rfLateral);
}

void IRS2_CTimeTrialCyclist::m_fn_vGetForceOfType(eForceType _eType, f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt)
{
    if (_eType == eForceType_TrajIdeale)
        s_fn_vGetLaneForce(this, _rfLongitudinal, _rfLateral);
    else
        IRS2_CAbstractCyclist::m_fn_vGetForceOfType(_eType, _rfLongitudinal, _rfLateral, _fDt);
}

void IRS2_CTeamTimeTrialCyclist::m_fn_vGetForceOfType(eForceType _eType, f32x &_rfLongitudinal, f32x &_rfLateral,
                                                      f32x _fDt)
{
    if (_eType == eForceType_TrajIdeale)
        IRS2_CTimeTrialCyclist::s_fn_vGetLaneForce(this, _rfLongitudinal, _rfLateral);
    else
        IRS2_CAbstractCyclist::m_fn_vGetForceOfType(_eType, _rfLongitudinal, _rfLateral, _fDt);
}

f32x IRS2_CTeamTimeTrialCyclist::m_fn_fGetPowerFromSlider(f32x _fEffort)
{
    // The negated test sends NaN to the stop power along with negative efforts.
    if (!(_fEffort >= 0.0f))
        return IRS2_CAbstractCyclist_STOP_POWER;
    if (_fEffort < 30.0f)
        return IRS2_CAbstractCyclist_STOP_POWER + 300.0f * _fEffort / 30.0f;
    // Effort 30 gives 0, 65 gives 50, and 100 or more stays at 100.
    return _fEffort >= 100.0f ? 100.0f : 100.0f * (_fEffort - 30.0f) / 70.0f;
}
