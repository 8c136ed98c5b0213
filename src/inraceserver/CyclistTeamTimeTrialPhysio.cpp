// Physiology of the team time trial.
#include "inraceserver/CyclistTeamTimeTrialPhysio.h"
#include "basic2/Math_tool.h"
#include <cfloat>

// Each step passes the effort through two stores in turn: m_fStore2 pays the part above
// m_fThreshold, and what remains is charged to m_fStore1, which gets no refill. The empty flags
// set at the end of a step steer the next step's drain and the answers of m_fn_bCheck and
// m_fn_fGetValue. m_fn_iInitPhysio has to run before the first step: the constructor's stores of 1
// out of 1 give valid percentages but almost no reserve.
CyclistTeamTimeTrialPhysio::CyclistTeamTimeTrialPhysio()
    : m_fLastInitValue(0.0f), m_fCurrentEffort(0.0f), m_bStore2Empty(0), m_bStore1Empty(0), m_fHeartRate(110.0f),
      m_fEnergyUsed(0.0f), m_fTime(0.0f), m_fStore1(1.0f), m_fStore2(1.0f), m_iWord1(0), m_fStore1Max(1.0f),
      m_fStore2Max(1.0f), m_iWord2(0), m_fThreshold(65.0f), m_iWord3(0), m_fPowerLimit(FLT_MAX), m_iTrailing(0)
{
}

i32x CyclistTeamTimeTrialPhysio::m_fn_iInitPhysio(f32x _fEndurance, f32x _fRecovery, f32x, f32x, f32x, f32x _fLast)
{
    m_fLastInitValue = _fLast;
    // Both stores start full, so their gauges open at 100; an endurance of 70 gives 15 * 70 + 1500
    // = 2550.
    m_fStore1Max = m_fStore1 = 15.0f * _fEndurance + 1500.0f;
    m_fStore2Max = m_fStore2 = 25.0f * _fRecovery + 4500.0f;
    m_fHeartRate = 110.0f;
    return 0;
}

void CyclistTeamTimeTrialPhysio::m_fn_vUpdatePhysio(f32x _fEffort, f32x _fDt, eAI_Action, i32x, eSensationType, f32x,
                                                    f32x, f32x _fEnergyDrain, f32x, f32x)
{
    m_fEnergyUsed += _fEffort * _fDt;
    m_fCurrentEffort = _fEffort;
    m_fTime += _fDt;
    m_fHeartRate = (1.0f - _fDt) * m_fHeartRate + _fDt * fn_fLerp(fn_fGetRatio(_fEffort, 0.0f, 150.0f), 110.0f, 200.0f);
    f32x fX = _fEffort;
    // With both blends at 1, fX comes back as the unpaid effort: 85 costs 4 * 20 = 80 per second
    // and leaves 65, while a store at 0 leaves 85.
    s_fn_vExchangeStore(_fDt, fX, m_fThreshold, m_fStore2, 0.0f, m_fStore2Max, 1.0f, 0.3f, 1.0f, 1.0f);
    // The flag still holds the previous step's state, as it is updated below.
    const f32x fDrain = 0.02f * _fEnergyDrain * (m_bStore2Empty ? 5.0f : 1.0f);
    s_fn_vExchangeStore(_fDt, fX, 0.0f, m_fStore1, 0.0f, m_fStore1Max, fDrain, 0.0f, 1.0f, 1.0f);
    s_fn_vUpdateEmptyFlag(m_bStore2Empty, m_fStore2, m_fStore2Max);
    s_fn_vUpdateEmptyFlag(m_bStore1Empty, m_fStore1, m_fStore1Max);
}

i32x CyclistTeamTimeTrialPhysio::m_fn_bCheck(i32x _iKind)
{
    switch (_iKind)
    {
    case IRS2_PHYSIO_CHECK_BoostNotEmpty: return !m_bStore2Empty;
    case IRS2_PHYSIO_CHECK_EnergyNotEmpty: return !m_bStore1Empty;
    default: return 0;
    }
}

f32x CyclistTeamTimeTrialPhysio::m_fn_fGetValue(i32x _iKind)
{
    switch (_iKind)
    {
    // The limit drops to 0 once the store is under 0.5 % and lifts only above 4 %, so it does not
    // flicker around one value.
    case IRS2_PHYSIO_VALUE_EffortLimit: return m_bStore2Empty ? 0.0f : m_fPowerLimit;
    case IRS2_PHYSIO_VALUE_HeartRate: return m_fHeartRate;
    case IRS2_PHYSIO_VALUE_Deficit: return 100.0f - m_fStore1 / m_fStore1Max * 100.0f;
    case IRS2_PHYSIO_VALUE_ExcessShare: return m_bStore1Empty ? 0.2f : 1.0f;
    default: return 0.0f;
    }
}

i32x CyclistTeamTimeTrialPhysio::m_fn_iGetValue(i32x)
{
    return 0;
}

f32x CyclistTeamTimeTrialPhysio::m_fn_fGetEnergy()
{
    return s_fn_fCheckPercentage(m_fStore1 / m_fStore1Max * 100.0f);
}

f32x CyclistTeamTimeTrialPhysio::m_fn_fGetBoost()
{
    return s_fn_fCheckPercentage(m_fStore2 / m_fStore2Max * 100.0f);
}

f32x CyclistTeamTimeTrialPhysio::m_fn_fGetDefaillance()
{
    return 0.0f;
}

f32x CyclistTeamTimeTrialPhysio::m_fn_fGetSprint()
{
    return 0.0f;
}

f32x CyclistTeamTimeTrialPhysio::m_fn_fGetHeartRateValue(i32x)
{
    return m_fHeartRate;
}
