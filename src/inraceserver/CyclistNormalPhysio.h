// The physiology of a road race: energy, boost and burst stores drained above 50, 80 and 100 %
// and refilled below, heart rate, four supplies, the sprint reserve and the défaillance gauge
// whose overflow puts the rider into a 25-second failure.
#pragma once
#include "inraceserver/CyclistPhysio.h"
#include "basic2/Ratio.h"

class alignas(64) CyclistNormalPhysio final : public CyclistPhysio
{
public:
    static constexpr f32x ms_fSupplyEnergy = 400000.0f;
    static constexpr f32x ms_fEatingTime = 12.0f;
    static constexpr f32x ms_fEatingRate = 33333.332f; // a supply over its 12 s
    static constexpr f32x ms_fDefaillanceTime = 25.0f;
    // The défaillance gauge's rate by heart rate: bands from the gauge's edge outwards, each a
    // lerp of the rate from m_fFrom to m_fTo over the heart rate from m_fLow to m_fHigh; beyond
    // the last band the rate stays at its end. Rising above 166, cooling below 164.
    struct SGaugeBand
    {
        f32x m_fLow, m_fHigh, m_fFrom, m_fTo;
    };
    static constexpr SGaugeBand ms_a4_oRisingBands[4] = {
        {166.0f, 170.0f, 0.0f, 0.2f}, {170.0f, 180.0f, 0.2f, 1.4f}, {180.0f, 190.0f, 1.4f, 2.0f}, {190.0f, 195.0f, 2.0f, 2.2f}};
    static constexpr SGaugeBand ms_a3_oCoolingBands[3] = {
        {160.0f, 164.0f, -0.4f, 0.0f}, {155.0f, 160.0f, -1.2f, -0.4f}, {150.0f, 155.0f, -2.4f, -1.2f}};

    CyclistNormalPhysio();

    i32x m_fn_iInitPhysio(f32x _fEndurance, f32x _fRecovery, f32x _fSprint, f32x _fAcceleration, f32x _fSeventy,
                          f32x _fLast) override;
    void m_fn_vUpdatePhysio(f32x _fEffort, f32x _fDt, eAI_Action _eAction, i32x _bPlayer, eSensationType _eSensation,
                            f32x _fBoostDrain, f32x _fBurstDrain, f32x _fEnergyDrain, f32x _fBoostRecovery,
                            f32x _fMaxPower) override;
    i32x m_fn_bCheck(i32x _iKind) override;
    f32x m_fn_fGetValue(i32x _iKind) override;
    i32x m_fn_iGetValue(i32x _iKind) override;
    f32x m_fn_fGetEnergy() override;
    f32x m_fn_fGetBoost() override;
    f32x m_fn_fGetDefaillance() override;
    f32x m_fn_fGetSprint() override;
    f32x m_fn_fGetHeartRateValue(i32x _iKind) override;

    // The road race's physiology behind a physiology pointer, null for another kind: its inline
    // answers are called directly.
    static CyclistNormalPhysio *s_fn_poOf(CyclistPhysio *_poPhysio)
    {
        return _poPhysio && _poPhysio->m_bRoadRace ? static_cast<CyclistNormalPhysio *>(_poPhysio) : nullptr;
    }

    // The hunger (IRS2_PHYSIO_VALUE_Hunger) and the boost's share (m_fn_fGetBoost); tbChecked
    // false: without their checks, for a caller that reads them only with the assertions off.
    template <bool tbChecked = true>
    f32x m_fn_fHunger() const
    {
        return (1.0f - fn_fGetRatio<tbChecked>(ms_fSupplyEnergy * f32x(m_iSuppliesLeft) + m_fEnergy +
                                                   ms_fEatingRate * m_fEatingTimeLeft,
                                               0.0f, ms_fSupplyEnergy * f32x(m_iSuppliesAtStart) + m_fEnergyMax)) *
               100.0f;
    }
    template <bool tbChecked = true>
    f32x m_fn_fBoostShare() const
    {
        const f32x fShare = m_fBoost / m_fBoostMax * 100.0f;
        return tbChecked ? s_fn_fCheckPercentage(fShare) : fShare;
    }

    // Spends the sprint reserve at the rate of the action; _bFlag: close behind its pilot;
    // _fValue: the rider's wind value.
    void m_fn_vSpendSprintReserve(eAI_Action _eAction, i32x _bFlag, f32x _fValue, f32x _fDt);

    // One step of the gauge at the current heart rate (outside a défaillance).
    void m_fn_vUpdateDefaillance(f32x _fDt, f32x _fMaxPower, eAI_Action _eAction, i32x _bPlayer);

    // The update, inline where CyclistNormalPhysioStep.h is included (the update loop of every
    // rider at every step): the instance without the checks inline, the checked one called.
    // _roPlayer: the player's flag, or a call that answers it (asked only where the step reads
    // it, a free effort raising the gauge), for a caller whose answer costs.
    template <class tdPlayer>
    inline void m_fn_vStepInline(f32x _fEffort, f32x _fDt, eAI_Action _eAction, const tdPlayer &_roPlayer,
                                 eSensationType _eSensation, f32x _fBoostDrain, f32x _fBurstDrain, f32x _fEnergyDrain,
                                 f32x _fBoostRecovery, f32x _fMaxPower);
    // The step's terms that hang on its length alone: a loop over the riders makes them once.
    struct SStepTime
    {
        explicit SStepTime(f32x _fDt) : m_fDt(_fDt), m_fFifteenLess(15.0f - _fDt), m_fSixLess(6.0f - _fDt) {}
        f32x m_fDt, m_fFifteenLess, m_fSixLess;
    };
    template <class tdPlayer>
    inline void m_fn_vStepInline(f32x _fEffort, const SStepTime &_roTime, eAI_Action _eAction, const tdPlayer &_roPlayer,
                                 eSensationType _eSensation, f32x _fBoostDrain, f32x _fBurstDrain, f32x _fEnergyDrain,
                                 f32x _fBoostRecovery, f32x _fMaxPower);

    // The same step in two halves, with the checks off only (the caller reads the mode): the
    // stores' half (effort and time, stores, feeding, empty flags), then, at any later time before
    // the physiology is read or stepped again, the heart's half (heart rate and défaillance gauge,
    // from the effort the stores' half kept). Neither half reads what the other writes: a loop
    // over the riders may run every rider's stores' half and then every heart's half.
    inline void m_fn_vStepStoresInline(f32x _fEffort, const SStepTime &_roTime, eSensationType _eSensation, f32x _fBoostDrain,
                                       f32x _fBurstDrain, f32x _fEnergyDrain, f32x _fBoostRecovery);
    template <class tdPlayer>
    inline void m_fn_vStepHeartInline(const SStepTime &_roTime, eAI_Action _eAction, const tdPlayer &_roPlayer,
                                      f32x _fMaxPower);
    // The heart's half of eight riders at once where the processor has AVX2, each lane the
    // one-rider operations in their order: their actions and max powers in _peAction and
    // _pfMaxPower. A free effort's gauge may ask whether he is the player's: those riders' gauges
    // are left as they were, their lanes' bits in the answer, for m_fn_vStepGaugeInline.
    static bool s_fn_bHeartsWide();
    static ui32x s_fn_uiStepHearts8(CyclistNormalPhysio *const *_ppoPhysio, const eAI_Action *_peAction, const f32x *_pfMaxPower,
                                    const SStepTime &_roTime);
    template <class tdPlayer>
    inline void m_fn_vStepGaugeInline(const SStepTime &_roTime, eAI_Action _eAction, const tdPlayer &_roPlayer, f32x _fMaxPower);

    // The fields a step reads or writes fill the object's first two cache lines (it starts on
    // one): a rider's step touches two lines, not three. The rest come after them.
    f32x m_fLastInitValue;
    f32x m_fCurrentEffort;
    f32x m_fHeartRate;
    f32x m_fHeartRateAverage15;
    f32x m_fHeartRateAverage6;
    f32x m_fTargetHeartRate;
    f32x m_fEnergyUsed;
    f32x m_fTime;
    i32x m_bBoostEmpty;
    i32x m_bEnergyEmpty;
    f32x m_fEnergy;
    f32x m_fBoost;
    f32x m_fBurst;
    f32x m_fEnergyMax;
    f32x m_fBoostMax;
    f32x m_fBurstMax;
    f32x m_afThreshold[4];
    f32x m_fEatingTimeLeft;
    i32x m_iSuppliesAtStart;
    i32x m_iSuppliesLeft;
    f32x m_fDefaillance;
    f32x m_fDefaillanceFloor;
    f32x m_fDefaillanceTimeLeft;
    f32x m_fLastEnergyDrain;
    f32x m_fLastBoostDrain;
    f32x m_fLastBoostRecovery;
    // Read at a sprint and by the infos packets only, or not at all.
    f32x m_fSprintReserve;
    f32x m_fSprintDrainRate;
    f32x m_fSprintCoefficient; // kept for the rider; not used here
    f32x m_afUnused[2];
    f32x m_afUnusedEnd[3];

private:
    template <bool tbChecked>
    static f32x s_fn_fRatioOf(f32x _fValue, f32x _fmin, f32x _fmax);
    template <bool tbChecked>
    static f32x s_fn_fLerpOf(f32x _fBetween, f32x _fA, f32x _fB);
    // The player's flag given as a value or as a call that answers it.
    template <class tdPlayer>
    static i32x s_fn_bPlayerOf(const tdPlayer &_roPlayer);
    // The update and the gauge step with the programmer's checks (true) or without them.
    template <bool tbChecked, class tdPlayer>
    void m_fn_vStepPhysio(f32x _fEffort, const SStepTime &_roTime, eAI_Action _eAction, const tdPlayer &_roPlayer,
                          eSensationType _eSensation, f32x _fBoostDrain, f32x _fBurstDrain, f32x _fEnergyDrain,
                          f32x _fBoostRecovery, f32x _fMaxPower);
    template <bool tbChecked>
    void m_fn_vStepHeartRate(f32x _fA, const SStepTime &_roTime);
    template <bool tbChecked>
    void m_fn_vStepStores(f32x _fEffort, const SStepTime &_roTime, eSensationType _eSensation, f32x _fBoostDrain,
                          f32x _fBurstDrain, f32x _fEnergyDrain, f32x _fBoostRecovery);
    template <bool tbChecked, class tdPlayer>
    void m_fn_vStepGauge(f32x _fDt, eAI_Action _eAction, const tdPlayer &_roPlayer, f32x _fMaxPower);
    template <bool tbChecked, class tdPlayer>
    void m_fn_vStepDefaillance(f32x _fDt, f32x _fMaxPower, eAI_Action _eAction, const tdPlayer &_roPlayer);
    void m_fn_vStepChecked(f32x _fEffort, f32x _fDt, eAI_Action _eAction, i32x _bPlayer, eSensationType _eSensation,
                           f32x _fBoostDrain, f32x _fBurstDrain, f32x _fEnergyDrain, f32x _fBoostRecovery, f32x _fMaxPower);
    inline void m_fn_vApplyDefaillanceChange(f32x _fChange);
};

// Read several times a step for every rider: inline.
inline i32x CyclistNormalPhysio::m_fn_bCheck(i32x _iKind)
{
    const bool bEating = m_fEatingTimeLeft > 0.0f;
    switch (_iKind)
    {
    case IRS2_PHYSIO_CHECK_Exhausted: return !bEating && m_fEnergy < 0.05f * m_fEnergyMax;
    case IRS2_PHYSIO_CHECK_CanEat: return !bEating && m_fEnergy + ms_fSupplyEnergy < m_fEnergyMax;
    case IRS2_PHYSIO_CHECK_TakeSupply:
        if (bEating || m_iSuppliesLeft <= 0)
            return 0;
        --m_iSuppliesLeft;
        m_fEatingTimeLeft = ms_fEatingTime;
        return 1;
    case IRS2_PHYSIO_CHECK_BoostNotEmpty: return !m_bBoostEmpty;
    case IRS2_PHYSIO_CHECK_EnergyNotEmpty: return !m_bEnergyEmpty;
    case IRS2_PHYSIO_CHECK_Eating: return bEating;
    default: return 0;
    }
}

inline f32x CyclistNormalPhysio::m_fn_fGetValue(i32x _iKind)
{
    switch (_iKind)
    {
    case IRS2_PHYSIO_VALUE_EffortLimit:
        if (m_fEnergy <= 0.0f)
            return m_afThreshold[0];
        if (m_fBoost <= 0.0f)
            return m_afThreshold[1];
        if (m_fBurst <= 0.0f)
            return m_afThreshold[2];
        return m_afThreshold[3];
    case IRS2_PHYSIO_VALUE_SliderLow: return m_afThreshold[0];
    case IRS2_PHYSIO_VALUE_SliderHigh: return m_afThreshold[1];
    case IRS2_PHYSIO_VALUE_HeartRate: return m_fHeartRate;
    case IRS2_PHYSIO_VALUE_BoostAfterSupply:
    {
        const f32x fExcess = m_fEnergy + ms_fSupplyEnergy - m_fEnergyMax;
        return fExcess < 0.0f ? 0.0f : (0.02f * fExcess + m_fBoost) / m_fBoostMax * 100.0f;
    }
    case IRS2_PHYSIO_VALUE_Hunger: return m_fn_fHunger();
    case IRS2_PHYSIO_VALUE_Deficit:
        return (1.0f - fn_fGetRatio(ms_fSupplyEnergy * f32x(m_iSuppliesLeft) + m_fEnergy +
                                        ms_fSupplyEnergy * f32x(4 - m_iSuppliesAtStart) +
                                        ms_fEatingRate * m_fEatingTimeLeft,
                                    0.0f, m_fEnergyMax + 4.0f * ms_fSupplyEnergy)) *
               100.0f;
    case IRS2_PHYSIO_VALUE_ExcessShare: return 0.4f;
    default: return 0.0f;
    }
}

// The four gauges are read for every rider of every infos packet: inline.
inline f32x CyclistNormalPhysio::m_fn_fGetEnergy()
{
    return s_fn_fCheckPercentage(m_fEnergy / m_fEnergyMax * 100.0f);
}

inline f32x CyclistNormalPhysio::m_fn_fGetBoost()
{
    return m_fn_fBoostShare();
}

inline f32x CyclistNormalPhysio::m_fn_fGetDefaillance()
{
    return s_fn_fCheckPercentage(m_fDefaillance);
}

inline f32x CyclistNormalPhysio::m_fn_fGetSprint()
{
    return s_fn_fCheckPercentage(m_fSprintReserve / 150.0f * 100.0f);
}
