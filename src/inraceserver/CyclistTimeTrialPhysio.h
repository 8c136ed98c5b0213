// The physiology of an individual time trial: one store drained by the five-second average
// effort at a rate the race sets for its kind of time trial.
#pragma once
#include "inraceserver/CyclistPhysio.h"

class CyclistTimeTrialPhysio : public CyclistPhysio
{
public:
    CyclistTimeTrialPhysio();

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

    // Program-wide drain rate and fatigue factor, set by the time-trial race at its start.
    static void s_fn_vSetRates(f32x _fDrainRate, f32x _fFatigueFactor);
    static f32x s_fn_fGetDrainRate();
    static f32x s_fn_fGetFatigueFactor();

    f32x m_fLastInitValue;
    f32x m_fCurrentEffort;
    f32x m_fAverageEffort5;
    f32x m_fHeartRate;
    f32x m_fEnergyUsed;
    f32x m_fTime;
    f32x m_fStore;
    f32x m_fStoreMax;
    i32x m_iTrailing;
};
