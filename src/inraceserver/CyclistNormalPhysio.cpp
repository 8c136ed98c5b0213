// Physiology of the normal race.
#include "inraceserver/CyclistNormalPhysio.h"
#include "inraceserver/CyclistNormalPhysioStep.h"
#include "basic/Assert.h"
#include "basic2/Math_tool.h"
#include <algorithm>

// Sets up a rider's stores, heart rate and gauge, and gives the out-of-line entry points to the
// step templates. Init scales the stores to the rider, then each update runs heart rate, stores
// and défaillance gauge in that order, all on this object's fields. The sprint reserve stands
// apart: the update never touches it, and only its own spending method here lowers it.
CyclistNormalPhysio::CyclistNormalPhysio()
    : m_fLastInitValue(0.0f), m_fCurrentEffort(0.0f), m_fHeartRate(110.0f), m_fHeartRateAverage15(110.0f),
      m_fHeartRateAverage6(110.0f), m_fTargetHeartRate(110.0f), m_fEnergyUsed(0.0f), m_fTime(0.0f), m_bBoostEmpty(0),
      m_bEnergyEmpty(0), m_fEnergy(0.0f), m_fBoost(0.0f), m_fBurst(0.0f), m_fEnergyMax(1.0f), m_fBoostMax(1.0f),
      m_fBurstMax(1.0f), m_afThreshold{50.0f, 80.0f, 100.0f, 200.0f}, m_fEatingTimeLeft(0.0f), m_iSuppliesAtStart(4),
      m_iSuppliesLeft(4), m_fDefaillance(0.0f), m_fDefaillanceFloor(0.0f), m_fDefaillanceTimeLeft(0.0f),
      m_fLastEnergyDrain(0.0f), m_fLastBoostDrain(0.0f), m_fLastBoostRecovery(0.0f), m_fSprintReserve(150.0f),
      m_fSprintDrainRate(0.0f), m_fSprintCoefficient(0.0f), m_afUnused{0.0f, 0.0f}, m_afUnusedEnd{0.0f, 0.0f, 0.0f}
{
    m_bRoadRace = true;
}

i32x CyclistNormalPhysio::m_fn_iInitPhysio(f32x _fEndurance, f32x _fRecovery, f32x _fSprint, f32x, f32x, f32x _fLast)
{
    m_fLastInitValue = _fLast;
    // Falls as the sprint rating rises: 15 up to 30, 7.925 at 50, 0.85 from 70 on.
    m_fSprintCoefficient = fn_fLerp(fn_fGetRatio(_fSprint, 30.0f, 70.0f), 15.0f, 0.85f);
    // Full at the start; an endurance of 70 gives 1500 * 70 + 450000 = 555000.
    m_fEnergyMax = m_fEnergy = 1500.0f * _fEndurance + 450000.0f;
    m_fBoostMax = m_fBoost = 40.0f * _fRecovery + 4500.0f;
    m_fBurstMax = m_fBurst = 50.0f * _fSprint + 3000.0f;
    // 110 is also the target heart rate of zero effort, so a resting rider starts in balance.
    m_fHeartRate = m_fHeartRateAverage15 = m_fHeartRateAverage6 = 110.0f;
    m_afThreshold[0] = 50.0f;
    m_afThreshold[1] = 80.0f;
    m_afThreshold[2] = 100.0f;
    m_afThreshold[3] = 200.0f;
    // The floor goes back with the gauge, since cooling can't take the gauge below its floor.
    m_fDefaillance = m_fDefaillanceFloor = m_fDefaillanceTimeLeft = 0.0f;
    m_fSprintReserve = 150.0f;
    m_fEatingTimeLeft = 0.0f;
    m_fEnergyUsed = m_fTime = 0.0f;
    return 0;
}

void CyclistNormalPhysio::m_fn_vUpdatePhysio(f32x _fEffort, f32x _fDt, eAI_Action _eAction, i32x _bPlayer,
                                             eSensationType _eSensation, f32x _fBoostDrain, f32x _fBurstDrain,
                                             f32x _fEnergyDrain, f32x _fBoostRecovery, f32x _fMaxPower)
{
    m_fn_vStepInline(_fEffort, _fDt, _eAction, _bPlayer, _eSensation, _fBoostDrain, _fBurstDrain, _fEnergyDrain,
                     _fBoostRecovery, _fMaxPower);
}

void CyclistNormalPhysio::m_fn_vStepChecked(f32x _fEffort, f32x _fDt, eAI_Action _eAction, i32x _bPlayer,
                                            eSensationType _eSensation, f32x _fBoostDrain, f32x _fBurstDrain,
                                            f32x _fEnergyDrain, f32x _fBoostRecovery, f32x _fMaxPower)
{
    m_fn_vStepPhysio<true>(_fEffort, SStepTime(_fDt), _eAction, _bPlayer, _eSensation, _fBoostDrain, _fBurstDrain, _fEnergyDrain,
                           _fBoostRecovery, _fMaxPower);
}

void CyclistNormalPhysio::m_fn_vUpdateDefaillance(f32x _fDt, f32x _fMaxPower, eAI_Action _eAction, i32x _bPlayer)
{
    // Goes past the countdown test of m_fn_vStepGauge, so call it only while no défaillance is
    // running.
    m_fn_vStepDefaillance<true>(_fDt, _fMaxPower, _eAction, _bPlayer);
}

void CyclistNormalPhysio::m_fn_vSpendSprintReserve(eAI_Action _eAction, i32x _bFlag, f32x _fValue, f32x _fDt)
{
    f32x fRate;
    switch (_eAction)
    {
    case eAI_Action_FollowPilote: fRate = _bFlag ? 2.0f : 5.0f; break;
    case eAI_Action_SprintAndFollow: fRate = _bFlag ? 5.0f : 10.0f; break;
    // Only a negative wind value adds to the rate: -20 gives 18 + 4 = 22 a second, and a full
    // reserve of 150 then lasts about 6.8 s.
    case eAI_Action_Sprint: fRate = 18.0f + (_fValue <= 0.0f ? 0.2f * -_fValue : 0.0f); break;
    default: fRate = 10.0f + (_fValue <= 0.0f ? 0.1f * -_fValue : 0.0f); break;
    }
    // Stopping at 0 keeps the percentage of m_fn_fGetSprint from going negative.
    m_fSprintReserve = std::max(m_fSprintReserve - fRate * _fDt, 0.0f);
    m_fSprintDrainRate = fRate;
}

i32x CyclistNormalPhysio::m_fn_iGetValue(i32x _iKind)
{
    return _iKind == IRS2_PHYSIO_VALUE_SuppliesLeft ? m_iSuppliesLeft : 0;
}

f32x CyclistNormalPhysio::m_fn_fGetHeartRateValue(i32x _iKind)
{
    switch (_iKind)
    {
    case 0: return m_fTargetHeartRate;
    case 2: return m_afUnused[0];
    case 3: return m_afUnused[1];
    // Kind 1 and unknown kinds get the smoothed rate, which lags behind the target of kind 0.
    default: return m_fHeartRate;
    }
}
