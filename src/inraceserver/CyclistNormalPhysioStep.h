// The road race's physiology step, inline for the callers that run it for every rider at every
// step (the cyclist managers' update): included by them and by the class's own file only, since
// its checked instance takes the foundation's ratio and interpolation.
#pragma once
#include "inraceserver/CyclistNormalPhysio.h"
#include "basic2/Math_tool.h"
#include <algorithm>
#include <bit>
#include <type_traits>

// The shared ratio and interpolation, checked as everywhere (true) or with the same arithmetic
// and no check (false) for the step's instance that runs with the checks off.
template <bool tbChecked>
inline f32x CyclistNormalPhysio::s_fn_fRatioOf(f32x _fValue, f32x _fmin, f32x _fmax)
{
    if constexpr (tbChecked)
        return fn_fGetRatio(_fValue, _fmin, _fmax);
    if (_fValue <= _fmin)
        return 0.0f;
    if (_fValue >= _fmax)
        return 1.0f;
    return (_fValue - _fmin) / (_fmax - _fmin);
}

template <bool tbChecked>
inline f32x CyclistNormalPhysio::s_fn_fLerpOf(f32x _fBetween, f32x _fA, f32x _fB)
{
    if constexpr (tbChecked)
        return fn_fLerp(_fBetween, _fA, _fB);
    return (1.0f - _fBetween) * _fA + _fBetween * _fB;
}

template <class tdPlayer>
inline i32x CyclistNormalPhysio::s_fn_bPlayerOf(const tdPlayer &_roPlayer)
{
    if constexpr (std::is_invocable_v<const tdPlayer &>)
        return _roPlayer();
    else
        return _roPlayer;
}

// Every step of every rider outside a défaillance: inline in the update.
template <bool tbChecked, class tdPlayer>
[[gnu::always_inline]] inline void CyclistNormalPhysio::m_fn_vStepDefaillance(f32x _fDt, f32x _fMaxPower, eAI_Action _eAction,
                                                                           const tdPlayer &_roPlayer)
{
    const f32x fH = m_fHeartRate;
    // The max power's share and the player's flag are read by a rising gauge and a cooling one
    // above its floor only: not for the riders between the two or cooling at it (most of them).
    if (fH > 166.0f)
    {
        const f32x fW = _eAction == eAI_Action_FreeEffort && s_fn_bPlayerOf(_roPlayer) ? 2.5f : 1.0f;
        const f32x fT = s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(_fMaxPower, 50.0f, 100.0f), 1.0f, 0.8f);
        const f32x fU = 0.35f * f32x(m_iSuppliesAtStart - m_iSuppliesLeft) + 0.1f;
        const f32x fS = s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(m_fBoost / m_fBoostMax * 100.0f, 50.0f, 100.0f), 1.0f, 0.5f);
        const f32x fD = fW * fT * fU * fS;
        f32x fRate;
        if (fH > 195.0f)
            fRate = 2.2f;
        else if (fH > 190.0f)
            fRate = s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(fH, 190.0f, 195.0f), 2.0f, 2.2f);
        else if (fH > 180.0f)
            fRate = s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(fH, 180.0f, 190.0f), 1.4f, 2.0f);
        else if (fH > 170.0f)
            fRate = s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(fH, 170.0f, 180.0f), 0.2f, 1.4f);
        else
            fRate = s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(fH, 166.0f, 170.0f), 0.0f, 0.2f);
        m_fn_vApplyDefaillanceChange(fRate * fD * _fDt);
        return;
    }
    if (fH >= 164.0f)
        return;
    // A gauge at its floor (the same bits) does not move on cooling: below 164 the rate is
    // negative and the factor positive (a max power that is a number, supplies not below 0),
    // so with a step not below 0 the change is -inf to -0, never a NaN, and the sum falls back
    // to a floor of at most 100. Most riders most of the time.
    if (!tbChecked && std::bit_cast<ui32x>(m_fDefaillance) == std::bit_cast<ui32x>(m_fDefaillanceFloor) &&
        m_fDefaillanceFloor <= 100.0f && fH < 164.0f && _fMaxPower == _fMaxPower && m_iSuppliesLeft >= 0 && _fDt >= 0.0f)
        return;
    const f32x fI = s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(_fMaxPower, 50.0f, 100.0f), 0.8f, 1.0f) *
                    (0.35f * f32x(m_iSuppliesLeft) + 0.1f);
    f32x fRate;
    if (fH < 150.0f)
        fRate = -2.4f;
    else if (fH < 155.0f)
        fRate = s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(fH, 150.0f, 155.0f), -2.4f, -1.2f);
    else if (fH < 160.0f)
        fRate = s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(fH, 155.0f, 160.0f), -1.2f, -0.4f);
    else
        fRate = s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(fH, 160.0f, 164.0f), -0.4f, 0.0f);
    m_fn_vApplyDefaillanceChange(fRate * fI * _fDt);
}

// 2. Heart rate: the averages climb fast and fall slowly. Reads the step's effort alone and
// writes only the heart's fields, which the stores' half neither reads nor writes.
template <bool tbChecked>
[[gnu::always_inline]] inline void CyclistNormalPhysio::m_fn_vStepHeartRate(f32x _fA, const SStepTime &_roTime)
{
    const f32x fDt = _roTime.m_fDt;
    const f32x fW = s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(_fA, 0.0f, 135.0f), 110.0f, 200.0f);
    m_fTargetHeartRate = fW;
    const f32x fT15 = (fW * fDt + _roTime.m_fFifteenLess * m_fHeartRateAverage15) / 15.0f;
    const f32x fT6 = (fW * fDt + _roTime.m_fSixLess * m_fHeartRateAverage6) / 6.0f;
    const f32x fD15 = fT15 - m_fHeartRateAverage15, fD6 = fT6 - m_fHeartRateAverage6;
    m_fHeartRateAverage15 += fD15 * (fD15 > 0.0f ? 2.0f : 0.4f);
    m_fHeartRateAverage6 += fD6 * (fD6 > 0.0f ? 2.0f : 0.4f);
    m_fHeartRate = 0.45f * m_fHeartRateAverage6 + 0.5f * m_fHeartRateAverage15 + 0.05f * fW;
}

// 1 and 3 to 6, and 8: the effort and time, the stores, feeding, the empty flags and the drains
// kept. Reads and writes none of the heart's fields (heart rate, its averages, the gauge).
template <bool tbChecked>
[[gnu::always_inline]] inline void CyclistNormalPhysio::m_fn_vStepStores(f32x _fEffort, const SStepTime &_roTime,
                                                                      eSensationType _eSensation, f32x _fBoostDrain,
                                                                      f32x _fBurstDrain, f32x _fEnergyDrain,
                                                                      f32x _fBoostRecovery)
{
    const f32x fDt = _roTime.m_fDt;
    if (_eSensation == eSensationType_OnFire)
    {
        _fBoostRecovery *= 3.0f;
        _fBoostDrain /= 3.0f;
    }
    // 1. Effort and time.
    const f32x fA = std::max(_fEffort, 0.0f);
    m_fCurrentEffort = fA;
    m_fEnergyUsed += fA * fDt;
    m_fTime += fDt;

    // 3. An almost empty rider pays every effort like 100 %.
    const f32x fE = m_fEnergy / m_fEnergyMax;
    f32x fL;
    if (!tbChecked && fE >= 0.1f)
        // Almost every rider: from a tenth of the store up the two lower ratios are 1, whose
        // interpolations give 0.7 and 0.2 exactly; the third's ratio t is +0 or positive, so its
        // (1 - t) 0 is +0 and the interpolation is t 0.1, bit for bit.
        fL = (0.7f + 0.2f) + s_fn_fRatioOf<tbChecked>(fE, 0.1f, 1.0f) * 0.1f;
    else
        fL = s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(fE, 0.0f, 0.05f), 0.0f, 0.7f) +
             s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(fE, 0.05f, 0.1f), 0.0f, 0.2f) +
             s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(fE, 0.1f, 1.0f), 0.0f, 0.1f);
    f32x fX = std::max(fA, s_fn_fLerpOf<tbChecked>(std::min(fL, 1.0f), 100.0f, fA));

    // 4. The stores, burst first.
    s_fn_vExchangeStore<tbChecked>(fDt, fX, m_afThreshold[2], m_fBurst, 0.0f, m_fBurstMax, 6.0f * _fBurstDrain, 0.15f, 1.0f,
                        1.0f);
    s_fn_vExchangeStore<tbChecked>(fDt, fX, m_afThreshold[1], m_fBoost, 0.0f, m_fBoostMax, 1.5f * _fBoostDrain,
                        0.2f * _fBoostRecovery, 0.3f, 1.0f);
    s_fn_vExchangeStore<tbChecked>(fDt, fX, m_afThreshold[0], m_fEnergy, 0.0f, m_fEnergyMax, 15.0f * _fEnergyDrain, 0.0f, 1.0f,
                        1.0f);

    // 5. Feeding; what the energy store cannot hold goes to the boost at 2 %.
    if (m_fEatingTimeLeft > 0.0f)
    {
        const f32x fT = std::min(fDt, m_fEatingTimeLeft);
        m_fEatingTimeLeft -= fT;
        m_fEnergy += ms_fEatingRate * fT;
        if (m_fEnergy > m_fEnergyMax)
        {
            m_fBoost = std::min(m_fBoost + 0.02f * (m_fEnergy - m_fEnergyMax), m_fBoostMax);
            m_fEnergy = m_fEnergyMax;
        }
    }

    // 6. Empty flags with hysteresis.
    s_fn_vUpdateEmptyFlag(m_bBoostEmpty, m_fBoost, m_fBoostMax);
    s_fn_vUpdateEmptyFlag(m_bEnergyEmpty, m_fEnergy, m_fEnergyMax);

    // 8.
    m_fLastEnergyDrain = _fEnergyDrain;
    m_fLastBoostDrain = _fBoostDrain;
    m_fLastBoostRecovery = _fBoostRecovery;
}

// 7. Défaillance, at the heart rate of the step and the boost after its stores.
template <bool tbChecked, class tdPlayer>
[[gnu::always_inline]] inline void CyclistNormalPhysio::m_fn_vStepGauge(f32x _fDt, eAI_Action _eAction, const tdPlayer &_roPlayer,
                                                                     f32x _fMaxPower)
{
    if (m_fDefaillanceTimeLeft > 0.0f)
    {
        m_fDefaillanceTimeLeft -= _fDt;
        if (m_fDefaillanceTimeLeft <= 0.0f)
        {
            m_fDefaillanceTimeLeft = 0.0f;
            m_fDefaillance = m_fDefaillanceFloor = 50.0f;
        }
    }
    else
        m_fn_vStepDefaillance<tbChecked>(_fDt, _fMaxPower, _eAction, _roPlayer);
}

template <bool tbChecked, class tdPlayer>
[[gnu::always_inline]] inline void CyclistNormalPhysio::m_fn_vStepPhysio(f32x _fEffort, const SStepTime &_roTime,
                                                                      eAI_Action _eAction, const tdPlayer &_roPlayer,
                                                                      eSensationType _eSensation, f32x _fBoostDrain,
                                                                      f32x _fBurstDrain, f32x _fEnergyDrain,
                                                                      f32x _fBoostRecovery, f32x _fMaxPower)
{
    // In the order of its parts: 1 to 8 (the heart rate's 2 before the stores', which neither
    // half reads of the other).
    m_fn_vStepHeartRate<tbChecked>(std::max(_fEffort, 0.0f), _roTime);
    m_fn_vStepStores<tbChecked>(_fEffort, _roTime, _eSensation, _fBoostDrain, _fBurstDrain, _fEnergyDrain, _fBoostRecovery);
    m_fn_vStepGauge<tbChecked>(_roTime.m_fDt, _eAction, _roPlayer, _fMaxPower);
}

inline void CyclistNormalPhysio::m_fn_vApplyDefaillanceChange(f32x _fChange)
{
    m_fDefaillance += _fChange;
    if (m_fDefaillance > 100.0f)
    {
        m_fDefaillance = 100.0f;
        m_fDefaillanceFloor = 100.0f;
        m_fDefaillanceTimeLeft = ms_fDefaillanceTime;
        return;
    }
    if (m_fDefaillance < m_fDefaillanceFloor)
        m_fDefaillance = m_fDefaillanceFloor;
    if (m_fDefaillance > m_fDefaillanceFloor + 25.0f)
        m_fDefaillanceFloor += 25.0f;
}

template <class tdPlayer>
[[gnu::always_inline]] inline void CyclistNormalPhysio::m_fn_vStepInline(f32x _fEffort, const SStepTime &_roTime,
                                                                      eAI_Action _eAction, const tdPlayer &_roPlayer,
                                                                      eSensationType _eSensation, f32x _fBoostDrain,
                                                                      f32x _fBurstDrain, f32x _fEnergyDrain,
                                                                      f32x _fBoostRecovery, f32x _fMaxPower)
{
    // With the checks off (as delivered) nothing in a step can report or turn them on: the
    // instance without them reads the mode word once instead of at every check.
    if (g_a2_iAssertMode[ASSERT_C_iKindAssert] == 0)
        m_fn_vStepPhysio<false>(_fEffort, _roTime, _eAction, _roPlayer, _eSensation, _fBoostDrain, _fBurstDrain,
                                _fEnergyDrain, _fBoostRecovery, _fMaxPower);
    else
        m_fn_vStepChecked(_fEffort, _roTime.m_fDt, _eAction, s_fn_bPlayerOf(_roPlayer), _eSensation, _fBoostDrain,
                          _fBurstDrain, _fEnergyDrain, _fBoostRecovery, _fMaxPower);
}

template <class tdPlayer>
[[gnu::always_inline]] inline void CyclistNormalPhysio::m_fn_vStepInline(f32x _fEffort, f32x _fDt, eAI_Action _eAction,
                                                                      const tdPlayer &_roPlayer, eSensationType _eSensation,
                                                                      f32x _fBoostDrain, f32x _fBurstDrain,
                                                                      f32x _fEnergyDrain, f32x _fBoostRecovery,
                                                                      f32x _fMaxPower)
{
    m_fn_vStepInline(_fEffort, SStepTime(_fDt), _eAction, _roPlayer, _eSensation, _fBoostDrain, _fBurstDrain, _fEnergyDrain,
                     _fBoostRecovery, _fMaxPower);
}

[[gnu::always_inline]] inline void CyclistNormalPhysio::m_fn_vStepStoresInline(f32x _fEffort, const SStepTime &_roTime,
                                                                            eSensationType _eSensation, f32x _fBoostDrain,
                                                                            f32x _fBurstDrain, f32x _fEnergyDrain,
                                                                            f32x _fBoostRecovery)
{
    m_fn_vStepStores<false>(_fEffort, _roTime, _eSensation, _fBoostDrain, _fBurstDrain, _fEnergyDrain, _fBoostRecovery);
}

template <class tdPlayer>
[[gnu::always_inline]] inline void CyclistNormalPhysio::m_fn_vStepHeartInline(const SStepTime &_roTime, eAI_Action _eAction,
                                                                           const tdPlayer &_roPlayer, f32x _fMaxPower)
{
    m_fn_vStepHeartRate<false>(m_fCurrentEffort, _roTime);
    m_fn_vStepGauge<false>(_roTime.m_fDt, _eAction, _roPlayer, _fMaxPower);
}

