// The physiology of a road race: energy, boost and burst stores drained above 50, 80 and 100 %
// and refilled below, heart rate, four supplies, the sprint reserve and the défaillance gauge
// whose overflow puts the rider into a 25-second failure.
#pragma once
#include "inraceserver/CyclistPhysio.h"

class CyclistNormalPhysio : public CyclistPhysio
{
public:
    static constexpr f32x ms_fSupplyEnergy = 400000.0f;
    static constexpr f32x ms_fEatingTime = 12.0f;
    static constexpr f32x ms_fEatingRate = 33333.332f; // a supply over its 12 s
    static constexpr f32x ms_fDefaillanceTime = 25.0f;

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

    // Spends the sprint reserve at the rate of the action; _bFlag: close behind its pilot;
    // _fValue: the rider's wind value.
    void m_fn_vSpendSprintReserve(eAI_Action _eAction, i32x _bFlag, f32x _fValue, f32x _fDt);

    // One step of the gauge at the current heart rate (outside a défaillance).
    void m_fn_vUpdateDefaillance(f32x _fDt, f32x _fMaxPower, eAI_Action _eAction, i32x _bPlayer);

    f32x m_fLastInitValue;
    f32x m_fCurrentEffort;
    f32x m_fSprintCoefficient; // kept for the rider; not used here
    f32x m_fHeartRate;
    f32x m_fHeartRateAverage15;
    f32x m_fHeartRateAverage6;
    f32x m_fTargetHeartRate;
    f32x m_afUnused[2];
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
    f32x m_fSprintReserve;
    f32x m_fSprintDrainRate;
    f32x m_afUnusedEnd[3];
    f32x m_fLastEnergyDrain;
    f32x m_fLastBoostDrain;
    f32x m_fLastBoostRecovery;

private:
    void m_fn_vApplyDefaillanceChange(f32x _fChange);
};
