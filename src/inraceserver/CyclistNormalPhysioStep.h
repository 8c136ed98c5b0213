// The road race's physiology step, inline for the callers that run it for every rider at every
// step (the cyclist managers' update): included by them and by the class's own file only, since
// its checked instance takes the foundation's ratio and interpolation.
#pragma once
#include "inraceserver/CyclistNormalPhysio.h"
#include "basic2/Math_tool.h"
#include "inraceserver/IRS2_RaceMath.h"
#include <algorithm>
#include <bit>
#include <cstddef>
#include <type_traits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
        constexpr const SGaugeBand *B = ms_a4_oRisingBands;
        const auto fn_fBand = [fH](const SGaugeBand &_ro) {
            return s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(fH, _ro.m_fLow, _ro.m_fHigh), _ro.m_fFrom, _ro.m_fTo);
        };
        f32x fRate;
        if (fH > B[3].m_fHigh)
            fRate = B[3].m_fTo;
        else if (fH > B[3].m_fLow)
            fRate = fn_fBand(B[3]);
        else if (fH > B[2].m_fLow)
            fRate = fn_fBand(B[2]);
        else if (fH > B[1].m_fLow)
            fRate = fn_fBand(B[1]);
        else
            fRate = fn_fBand(B[0]);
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
    constexpr const SGaugeBand *B = ms_a3_oCoolingBands;
    const auto fn_fBand = [fH](const SGaugeBand &_ro) {
        return s_fn_fLerpOf<tbChecked>(s_fn_fRatioOf<tbChecked>(fH, _ro.m_fLow, _ro.m_fHigh), _ro.m_fFrom, _ro.m_fTo);
    };
    f32x fRate;
    if (fH < B[2].m_fLow)
        fRate = B[2].m_fFrom;
    else if (fH < B[2].m_fHigh)
        fRate = fn_fBand(B[2]);
    else if (fH < B[1].m_fHigh)
        fRate = fn_fBand(B[1]);
    else
        fRate = fn_fBand(B[0]);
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

template <class tdPlayer>
[[gnu::always_inline]] inline void CyclistNormalPhysio::m_fn_vStepGaugeInline(const SStepTime &_roTime, eAI_Action _eAction,
                                                                           const tdPlayer &_roPlayer, f32x _fMaxPower)
{
    m_fn_vStepGauge<false>(_roTime.m_fDt, _eAction, _roPlayer, _fMaxPower);
}

inline bool CyclistNormalPhysio::s_fn_bHeartsWide()
{
    return IRS2_RaceMath::fn_bHasAvx2();
}

#if defined(__x86_64__)
// One field of eight riders, in their order, read rider by rider (cheaper than the processor's
// gathers).
__attribute__((target("avx2"))) inline __m256 fn_vPhysioField8(CyclistNormalPhysio *const *_ppo, f32x CyclistNormalPhysio::*_pField)
{
    return _mm256_setr_ps(_ppo[0]->*_pField, _ppo[1]->*_pField, _ppo[2]->*_pField, _ppo[3]->*_pField, _ppo[4]->*_pField,
                          _ppo[5]->*_pField, _ppo[6]->*_pField, _ppo[7]->*_pField);
}
__attribute__((target("avx2"))) inline __m256i fn_vPhysioField8(CyclistNormalPhysio *const *_ppo, i32x CyclistNormalPhysio::*_pField)
{
    return _mm256_setr_epi32(_ppo[0]->*_pField, _ppo[1]->*_pField, _ppo[2]->*_pField, _ppo[3]->*_pField, _ppo[4]->*_pField,
                             _ppo[5]->*_pField, _ppo[6]->*_pField, _ppo[7]->*_pField);
}
// Four fields side by side of eight riders, from _iOffset on in each: a row per rider read at
// once and turned into a vector per field (rider k in lane k), instead of each field's eight
// reads and inserts.
__attribute__((target("avx2"))) inline __m256 fn_vPhysioRowPair8(CyclistNormalPhysio *const *_ppo, std::ptrdiff_t _iOffset, i32x _k)
{
    const f32x *pfLow = reinterpret_cast<const f32x *>(reinterpret_cast<const char *>(_ppo[_k]) + _iOffset);
    const f32x *pfHigh = reinterpret_cast<const f32x *>(reinterpret_cast<const char *>(_ppo[_k + 4]) + _iOffset);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(pfLow)), _mm_loadu_ps(pfHigh), 1);
}
__attribute__((target("avx2"))) inline void fn_vLoadPhysioRows8(CyclistNormalPhysio *const *_ppo, std::ptrdiff_t _iOffset, __m256 &_rvA,
                                                                __m256 &_rvB, __m256 &_rvC, __m256 &_rvD)
{
    const __m256 v0 = fn_vPhysioRowPair8(_ppo, _iOffset, 0), v1 = fn_vPhysioRowPair8(_ppo, _iOffset, 1);
    const __m256 v2 = fn_vPhysioRowPair8(_ppo, _iOffset, 2), v3 = fn_vPhysioRowPair8(_ppo, _iOffset, 3);
    const __m256 vLow01 = _mm256_unpacklo_ps(v0, v1), vHigh01 = _mm256_unpackhi_ps(v0, v1);
    const __m256 vLow23 = _mm256_unpacklo_ps(v2, v3), vHigh23 = _mm256_unpackhi_ps(v2, v3);
    _rvA = _mm256_shuffle_ps(vLow01, vLow23, 0x44);
    _rvB = _mm256_shuffle_ps(vLow01, vLow23, 0xee);
    _rvC = _mm256_shuffle_ps(vHigh01, vHigh23, 0x44);
    _rvD = _mm256_shuffle_ps(vHigh01, vHigh23, 0xee);
}
// The reverse: each rider's four fields from _iOffset on written as one row.
__attribute__((target("avx2"))) inline void fn_vStorePhysioRows8(CyclistNormalPhysio *const *_ppo, std::ptrdiff_t _iOffset,
                                                                 __m256 _vA, __m256 _vB, __m256 _vC, __m256 _vD)
{
    const __m256 vLowAB = _mm256_unpacklo_ps(_vA, _vB), vHighAB = _mm256_unpackhi_ps(_vA, _vB);
    const __m256 vLowCD = _mm256_unpacklo_ps(_vC, _vD), vHighCD = _mm256_unpackhi_ps(_vC, _vD);
    const __m256 a4_vRow[4] = {_mm256_shuffle_ps(vLowAB, vLowCD, 0x44), _mm256_shuffle_ps(vLowAB, vLowCD, 0xee),
                               _mm256_shuffle_ps(vHighAB, vHighCD, 0x44), _mm256_shuffle_ps(vHighAB, vHighCD, 0xee)};
    for (i32x k = 0; k < 4; ++k)
    {
        _mm_storeu_ps(reinterpret_cast<f32x *>(reinterpret_cast<char *>(_ppo[k]) + _iOffset), _mm256_castps256_ps128(a4_vRow[k]));
        _mm_storeu_ps(reinterpret_cast<f32x *>(reinterpret_cast<char *>(_ppo[k + 4]) + _iOffset), _mm256_extractf128_ps(a4_vRow[k], 1));
    }
}
// The one-rider ratio and interpolation, lane-wise: the quotient, 1 from the top up, 0 at the
// bottom and below (a NaN keeps the quotient).
__attribute__((target("avx2"))) inline __m256 fn_vRatio8(__m256 _vX, __m256 _vMin, __m256 _vMax)
{
    __m256 vT = _mm256_div_ps(_mm256_sub_ps(_vX, _vMin), _mm256_sub_ps(_vMax, _vMin));
    vT = _mm256_blendv_ps(vT, _mm256_set1_ps(1.0f), _mm256_cmp_ps(_vX, _vMax, _CMP_GE_OQ));
    return _mm256_blendv_ps(vT, _mm256_setzero_ps(), _mm256_cmp_ps(_vX, _vMin, _CMP_LE_OQ));
}
__attribute__((target("avx2"))) inline __m256 fn_vLerp8(__m256 _vT, __m256 _vA, __m256 _vB)
{
    return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), _vT), _vA), _mm256_mul_ps(_vT, _vB));
}
// The band of a gauge rate where _vIn holds (a blend of its two ends, rate and heart rate).
struct SRateBand8
{
    __m256 m_vLow, m_vHigh, m_vFrom, m_vTo;
};
__attribute__((target("avx2"))) inline SRateBand8 fn_oBand8(const CyclistNormalPhysio::SGaugeBand &_ro)
{
    return {_mm256_set1_ps(_ro.m_fLow), _mm256_set1_ps(_ro.m_fHigh), _mm256_set1_ps(_ro.m_fFrom), _mm256_set1_ps(_ro.m_fTo)};
}
__attribute__((target("avx2"))) inline void fn_vTakeBand8(SRateBand8 &_ro, __m256 _vIn, const CyclistNormalPhysio::SGaugeBand &_roBand)
{
    const SRateBand8 oBand = fn_oBand8(_roBand);
    _ro.m_vLow = _mm256_blendv_ps(_ro.m_vLow, oBand.m_vLow, _vIn);
    _ro.m_vHigh = _mm256_blendv_ps(_ro.m_vHigh, oBand.m_vHigh, _vIn);
    _ro.m_vFrom = _mm256_blendv_ps(_ro.m_vFrom, oBand.m_vFrom, _vIn);
    _ro.m_vTo = _mm256_blendv_ps(_ro.m_vTo, oBand.m_vTo, _vIn);
}
// A gauge's rate in its bands, eight heart rates at once: a band is taken where the heart rate is
// past its inner edge in the gauge's direction (up when rising, down when cooling), and past the
// last band's outer edge the rate stays at that band's outer end.
template <bool tbRising, size_t tN>
__attribute__((target("avx2"))) inline __m256 fn_vBandRate8(const CyclistNormalPhysio::SGaugeBand (&_a)[tN], __m256 _vH)
{
    constexpr int iPast = tbRising ? _CMP_GT_OQ : _CMP_LT_OQ;
    SRateBand8 oBand = fn_oBand8(_a[0]);
    for (size_t k = 1; k < tN; ++k)
        fn_vTakeBand8(oBand, _mm256_cmp_ps(_vH, _mm256_set1_ps(tbRising ? _a[k].m_fLow : _a[k].m_fHigh), iPast), _a[k]);
    const CyclistNormalPhysio::SGaugeBand &roLast = _a[tN - 1];
    return _mm256_blendv_ps(fn_vLerp8(fn_vRatio8(_vH, oBand.m_vLow, oBand.m_vHigh), oBand.m_vFrom, oBand.m_vTo),
                            _mm256_set1_ps(tbRising ? roLast.m_fTo : roLast.m_fFrom),
                            _mm256_cmp_ps(_vH, _mm256_set1_ps(tbRising ? roLast.m_fHigh : roLast.m_fLow), iPast));
}

__attribute__((target("avx2"))) inline ui32x CyclistNormalPhysio::s_fn_uiStepHearts8(CyclistNormalPhysio *const *_ppoPhysio,
                                                                                    const eAI_Action *_peAction,
                                                                                    const f32x *_pfMaxPower, const SStepTime &_roTime)
{
    const __m256 vZero = _mm256_setzero_ps(), vOne = _mm256_set1_ps(1.0f), vDt = _mm256_set1_ps(_roTime.m_fDt);
    // The two rows: the heart's rate, averages and target; the supplies left and the gauge's
    // value, floor and time left. Each lies within one cache line of the object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr std::ptrdiff_t iHeartRow = offsetof(CyclistNormalPhysio, m_fHeartRate);
    constexpr std::ptrdiff_t iGaugeRow = offsetof(CyclistNormalPhysio, m_iSuppliesLeft);
    static_assert(offsetof(CyclistNormalPhysio, m_fHeartRateAverage15) == iHeartRow + 4 &&
                      offsetof(CyclistNormalPhysio, m_fHeartRateAverage6) == iHeartRow + 8 &&
                      offsetof(CyclistNormalPhysio, m_fTargetHeartRate) == iHeartRow + 12,
                  "the heart's fields side by side");
    static_assert(offsetof(CyclistNormalPhysio, m_fDefaillance) == iGaugeRow + 4 &&
                      offsetof(CyclistNormalPhysio, m_fDefaillanceFloor) == iGaugeRow + 8 &&
                      offsetof(CyclistNormalPhysio, m_fDefaillanceTimeLeft) == iGaugeRow + 12,
                  "the gauge's fields side by side");
    static_assert(sizeof(i32x) == sizeof(f32x) && iHeartRow / 64 == (iHeartRow + 15) / 64 && iGaugeRow / 64 == (iGaugeRow + 15) / 64,
                  "each row within a cache line");
#pragma GCC diagnostic pop

    // 2. Heart rate.
    // The heart's four fields (rate, its two averages, its target) and the gauge's with the
    // supplies left are read and written as rows; the effort, which the stores' half has just
    // written, is read alone.
    const __m256 vA = fn_vPhysioField8(_ppoPhysio, &CyclistNormalPhysio::m_fCurrentEffort);
    __m256 vOldH, vAverage15, vAverage6, vOldW;
    fn_vLoadPhysioRows8(_ppoPhysio, iHeartRow, vOldH, vAverage15, vAverage6, vOldW);
    const __m256 vW = fn_vLerp8(fn_vRatio8(vA, vZero, _mm256_set1_ps(135.0f)), _mm256_set1_ps(110.0f), _mm256_set1_ps(200.0f));
    const __m256 vWDt = _mm256_mul_ps(vW, vDt);
    const __m256 vT15 = _mm256_div_ps(_mm256_add_ps(vWDt, _mm256_mul_ps(_mm256_set1_ps(_roTime.m_fFifteenLess), vAverage15)),
                                      _mm256_set1_ps(15.0f));
    const __m256 vT6 = _mm256_div_ps(_mm256_add_ps(vWDt, _mm256_mul_ps(_mm256_set1_ps(_roTime.m_fSixLess), vAverage6)),
                                     _mm256_set1_ps(6.0f));
    const __m256 vD15 = _mm256_sub_ps(vT15, vAverage15), vD6 = _mm256_sub_ps(vT6, vAverage6);
    const __m256 vUp = _mm256_set1_ps(2.0f), vDown = _mm256_set1_ps(0.4f);
    vAverage15 = _mm256_add_ps(vAverage15, _mm256_mul_ps(vD15, _mm256_blendv_ps(vDown, vUp, _mm256_cmp_ps(vD15, vZero, _CMP_GT_OQ))));
    vAverage6 = _mm256_add_ps(vAverage6, _mm256_mul_ps(vD6, _mm256_blendv_ps(vDown, vUp, _mm256_cmp_ps(vD6, vZero, _CMP_GT_OQ))));
    const __m256 vH = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.45f), vAverage6),
                                                  _mm256_mul_ps(_mm256_set1_ps(0.5f), vAverage15)),
                                    _mm256_mul_ps(_mm256_set1_ps(0.05f), vW));

    // 7. The gauge: a défaillance counting down, a rising gauge (above 166), one between 164 and
    // 166 or cooling at its floor (left alone), one cooling.
    __m256 vLeftBits, vGauge, vFloor, vTimeLeft;
    fn_vLoadPhysioRows8(_ppoPhysio, iGaugeRow, vLeftBits, vGauge, vFloor, vTimeLeft);
    const __m256i viLeft = _mm256_castps_si256(vLeftBits);
    const __m256i viAtStart = fn_vPhysioField8(_ppoPhysio, &CyclistNormalPhysio::m_iSuppliesAtStart);
    const __m256 vMaxPower = _mm256_loadu_ps(_pfMaxPower);
    const __m256 vFreeEffort = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(_peAction)),
                                                                      _mm256_set1_epi32(eAI_Action_FreeEffort)));
    const __m256 vCounting = _mm256_cmp_ps(vTimeLeft, vZero, _CMP_GT_OQ);
    const __m256 vRising = _mm256_andnot_ps(vCounting, _mm256_cmp_ps(vH, _mm256_set1_ps(166.0f), _CMP_GT_OQ));
    // At the floor, the same bits, and nothing that makes the cooling change a NaN.
    const __m256 vAtFloor = _mm256_and_ps(
        _mm256_and_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_castps_si256(vGauge), _mm256_castps_si256(vFloor))),
                      _mm256_cmp_ps(vFloor, _mm256_set1_ps(100.0f), _CMP_LE_OQ)),
        _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(vH, _mm256_set1_ps(164.0f), _CMP_LT_OQ), _mm256_cmp_ps(vMaxPower, vMaxPower, _CMP_EQ_OQ)),
                      _mm256_castsi256_ps(_mm256_cmpgt_epi32(viLeft, _mm256_set1_epi32(-1)))));
    const __m256 vStill = _mm256_or_ps(_mm256_andnot_ps(_mm256_cmp_ps(vH, _mm256_set1_ps(166.0f), _CMP_GT_OQ),
                                                        _mm256_cmp_ps(vH, _mm256_set1_ps(164.0f), _CMP_GE_OQ)),
                                       _roTime.m_fDt >= 0.0f ? vAtFloor : vZero);
    const __m256 vCooling = _mm256_andnot_ps(_mm256_or_ps(vCounting, _mm256_or_ps(vRising, vStill)), _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
    // A rising free effort may ask for the player's flag: left to the one-rider step.
    const __m256 vAsk = _mm256_and_ps(vRising, vFreeEffort);
    const ui32x uiAsk = ui32x(_mm256_movemask_ps(vAsk));

    // Each change is read only in its own lanes: one that no lane takes (a block riding below 166,
    // or with no gauge cooling off its floor) is not made, nor its divisions.
    const ui32x uiRising = ui32x(_mm256_movemask_ps(vRising)), uiCooling = ui32x(_mm256_movemask_ps(vCooling));
    __m256 vChangeUp = vZero, vChangeDown = vZero;
    if (uiRising | uiCooling)
    {
        const __m256 vRatioPower = fn_vRatio8(vMaxPower, _mm256_set1_ps(50.0f), _mm256_set1_ps(100.0f));
        if (uiRising)
        {
            // Rising: the band's rate by the factors of max power, supplies eaten and boost share.
            const __m256 vT = fn_vLerp8(vRatioPower, vOne, _mm256_set1_ps(0.8f));
            const __m256 vU = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.35f), _mm256_cvtepi32_ps(_mm256_sub_epi32(viAtStart, viLeft))),
                                            _mm256_set1_ps(0.1f));
            const __m256 vBoostShare = _mm256_mul_ps(_mm256_div_ps(fn_vPhysioField8(_ppoPhysio, &CyclistNormalPhysio::m_fBoost), fn_vPhysioField8(_ppoPhysio, &CyclistNormalPhysio::m_fBoostMax)),
                                                     _mm256_set1_ps(100.0f));
            const __m256 vS = fn_vLerp8(fn_vRatio8(vBoostShare, _mm256_set1_ps(50.0f), _mm256_set1_ps(100.0f)), vOne, _mm256_set1_ps(0.5f));
            const __m256 vD = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(vOne, vT), vU), vS);
            vChangeUp = _mm256_mul_ps(_mm256_mul_ps(fn_vBandRate8<true>(ms_a4_oRisingBands, vH), vD), vDt);
        }
        if (uiCooling)
        {
            // Cooling: the band's rate by the factors of max power and supplies left.
            const __m256 vI = _mm256_mul_ps(fn_vLerp8(vRatioPower, _mm256_set1_ps(0.8f), vOne),
                                            _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.35f), _mm256_cvtepi32_ps(viLeft)), _mm256_set1_ps(0.1f)));
            vChangeDown = _mm256_mul_ps(_mm256_mul_ps(fn_vBandRate8<false>(ms_a3_oCoolingBands, vH), vI), vDt);
        }
    }
    // The change applied: above 100 the défaillance starts; else the gauge keeps to its floor,
    // which rises by 25 behind it.
    const __m256 vChanging = _mm256_andnot_ps(vAsk, _mm256_or_ps(vRising, vCooling));
    const __m256 vMoved = _mm256_add_ps(vGauge, _mm256_blendv_ps(vChangeDown, vChangeUp, vRising));
    const __m256 vOver = _mm256_cmp_ps(vMoved, _mm256_set1_ps(100.0f), _CMP_GT_OQ);
    const __m256 vKept = _mm256_blendv_ps(vMoved, vFloor, _mm256_cmp_ps(vMoved, vFloor, _CMP_LT_OQ));
    const __m256 vFloorUp = _mm256_blendv_ps(vFloor, _mm256_add_ps(vFloor, _mm256_set1_ps(25.0f)),
                                             _mm256_cmp_ps(vKept, _mm256_add_ps(vFloor, _mm256_set1_ps(25.0f)), _CMP_GT_OQ));
    const __m256 vHundred = _mm256_set1_ps(100.0f);
    const __m256 vChangedGauge = _mm256_blendv_ps(vKept, vHundred, vOver);
    const __m256 vChangedFloor = _mm256_blendv_ps(vFloorUp, vHundred, vOver);
    const __m256 vChangedTime = _mm256_blendv_ps(vTimeLeft, _mm256_set1_ps(ms_fDefaillanceTime), vOver);
    // Counting down: at 0 or below it ends with the gauge and its floor at 50.
    const __m256 vCounted = _mm256_sub_ps(vTimeLeft, vDt);
    const __m256 vEnded = _mm256_and_ps(vCounting, _mm256_cmp_ps(vCounted, vZero, _CMP_LE_OQ));
    const __m256 vFifty = _mm256_set1_ps(50.0f);
    vGauge = _mm256_blendv_ps(_mm256_blendv_ps(vGauge, vChangedGauge, vChanging), vFifty, vEnded);
    vFloor = _mm256_blendv_ps(_mm256_blendv_ps(vFloor, vChangedFloor, vChanging), vFifty, vEnded);
    vTimeLeft = _mm256_blendv_ps(_mm256_blendv_ps(vTimeLeft, vChangedTime, vChanging),
                                 _mm256_blendv_ps(vCounted, vZero, vEnded), vCounting);

    // The supplies left go back as they were read.
    fn_vStorePhysioRows8(_ppoPhysio, iHeartRow, vH, vAverage15, vAverage6, vW);
    fn_vStorePhysioRows8(_ppoPhysio, iGaugeRow, vLeftBits, vGauge, vFloor, vTimeLeft);
    return uiAsk;
}
#else
inline ui32x CyclistNormalPhysio::s_fn_uiStepHearts8(CyclistNormalPhysio *const *_ppoPhysio, const eAI_Action *, const f32x *,
                                                     const SStepTime &_roTime)
{
    for (i32x k = 0; k < 8; ++k)
        _ppoPhysio[k]->m_fn_vStepHeartRate<false>(_ppoPhysio[k]->m_fCurrentEffort, _roTime);
    return 0xffu;
}
#endif
