// Physiology of the individual time trial.
#include "inraceserver/CyclistTimeTrialPhysio.h"
#include "basic2/Math_tool.h"
#include <cfloat>

namespace
{
// Turns effort into fatigue with one store that starts full and is then only drained. Each step
// smooths the effort, weights the part above 100 and charges the result to the store, from which
// the gauge and the fatigue values are read. These two rates live outside the objects, so
// m_fn_iInitPhysio leaves them alone and s_fn_vSetRates affects every rider from the next drain or
// query on.
f32x s_fDrainRate = 0.006f;
f32x s_fFatigueFactor = 1.0f;
} // namespace

void CyclistTimeTrialPhysio::s_fn_vSetRates(f32x _fDrainRate, f32x _fFatigueFactor)
{
    s_fDrainRate = _fDrainRate;
    s_fFatigueFactor = _fFatigueFactor;
}

f32x CyclistTimeTrialPhysio::s_fn_fGetDrainRate()
{
    return s_fDrainRate;
}

f32x CyclistTimeTrialPhysio::s_fn_fGetFatigueFactor()
{
    return s_fFatigueFactor;
}

CyclistTimeTrialPhysio::CyclistTimeTrialPhysio()
    : m_fLastInitValue(0.0f), m_fCurrentEffort(0.0f), m_fAverageEffort5(0.0f), m_fHeartRate(110.0f),
      m_fEnergyUsed(0.0f), m_fTime(0.0f), m_fStore(1.0f), m_fStoreMax(1.0f), m_iTrailing(0)
{
}

i32x CyclistTimeTrialPhysio::m_fn_iInitPhysio(f32x _fEndurance, f32x, f32x, f32x, f32x, f32x _fLast)
{
    m_fLastInitValue = _fLast;
    m_fStoreMax = m_fStore = 0.5f * _fEndurance + 500.0f;
    m_fHeartRate = 110.0f;
    return 0;
}

void CyclistTimeTrialPhysio::m_fn_vUpdatePhysio(f32x _fEffort, f32x _fDt, eAI_Action, i32x, eSensationType, f32x,
                                                f32x, f32x, f32x, f32x)
{
    m_fCurrentEffort = _fEffort;
    // The weighted mean stays between the old average and the new effort for any positive step:
    // from 0, one second at 60 gives 60 / 6 = 10.
    m_fAverageEffort5 = (_fEffort * _fDt + 5.0f * m_fAverageEffort5) / (_fDt + 5.0f);
    m_fEnergyUsed += _fDt * m_fAverageEffort5;
    m_fTime += _fDt;
    // Efforts above 100 % cost five times as much.
    f32x fX = m_fAverageEffort5 > 100.0f ? 100.0f + 5.0f * (m_fAverageEffort5 - 100.0f) : m_fAverageEffort5;
    // Threshold 0 charges the whole weighted effort and recovery 0 rules out a refill. At the
    // initial rate an average of 110 counts as 150 and costs 4 * 0.006 * 150 = 3.6 per second.
    s_fn_vExchangeStore(_fDt, fX, 0.0f, m_fStore, 0.0f, m_fStoreMax, s_fDrainRate, 0.0f, 1.0f, 1.0f);
    const f32x fTarget = fn_fLerp(fn_fGetRatio(_fEffort, 0.0f, 100.0f), 110.0f, 185.0f) +
                         fn_fLerp(fn_fGetRatio(_fEffort, 100.0f, 120.0f), 0.0f, 15.0f);
    // Dividing by _fDt + 1 prevents overshoot on long steps; a step of 1 covers half the distance
    // to the target.
    m_fHeartRate = (fTarget * _fDt + m_fHeartRate) / (_fDt + 1.0f);
}

i32x CyclistTimeTrialPhysio::m_fn_bCheck(i32x _iKind)
{
    switch (_iKind)
    {
    case IRS2_PHYSIO_CHECK_BoostNotEmpty: return 1;
    // The exchange stops the store at exactly 0, so no tolerance is needed.
    case IRS2_PHYSIO_CHECK_EnergyNotEmpty: return m_fStore > 0.0f;
    default: return 0;
    }
}

f32x CyclistTimeTrialPhysio::m_fn_fGetValue(i32x _iKind)
{
    switch (_iKind)
    {
    case IRS2_PHYSIO_VALUE_EffortLimit: return FLT_MAX;
    case IRS2_PHYSIO_VALUE_HeartRate: return m_fHeartRate;
    case IRS2_PHYSIO_VALUE_Hunger: return 100.0f - m_fStore / m_fStoreMax * 100.0f;
    // The factor can lift this above 100, so it is not a percentage like the hunger value.
    case IRS2_PHYSIO_VALUE_Deficit: return (100.0f - m_fStore / m_fStoreMax * 100.0f) * s_fFatigueFactor;
    case IRS2_PHYSIO_VALUE_ExcessShare: return 0.4f;
    default: return 0.0f;
    }
}

i32x CyclistTimeTrialPhysio::m_fn_iGetValue(i32x)
{
    return 0;
}

f32x CyclistTimeTrialPhysio::m_fn_fGetEnergy()
{
    return s_fn_fCheckPercentage(m_fStore / m_fStoreMax * 100.0f);
}

f32x CyclistTimeTrialPhysio::m_fn_fGetBoost()
{
    return 0.0f;
}

f32x CyclistTimeTrialPhysio::m_fn_fGetDefaillance()
{
    return 0.0f;
}

f32x CyclistTimeTrialPhysio::m_fn_fGetSprint()
{
    return 0.0f;
}

f32x CyclistTimeTrialPhysio::m_fn_fGetHeartRateValue(i32x)
{
    return m_fHeartRate;
}
