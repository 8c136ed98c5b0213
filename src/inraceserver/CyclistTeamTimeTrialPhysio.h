// The physiology of a team time trial: a recovering store paid above 65 % and an endurance
// store paid by every effort, drained five times faster once the first is empty.
#pragma once
#include "inraceserver/CyclistPhysio.h"

class CyclistTeamTimeTrialPhysio : public CyclistPhysio
{
public:
    CyclistTeamTimeTrialPhysio();

    i32x m_fn_iInitPhysio(f32x _fEndurance, f32x _fRecovery, f32x _fSprint, f32x _fAcceleration, f32x _fSeventy,
                          f32x _fLast) override;
    // The drain factor of the endurance store is the effort factor of the cyclist managers.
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

    f32x m_fLastInitValue;
    f32x m_fCurrentEffort;
    i32x m_bStore2Empty;
    i32x m_bStore1Empty;
    f32x m_fHeartRate;
    f32x m_fEnergyUsed;
    f32x m_fTime;
    f32x m_fStore1;
    f32x m_fStore2;
    i32x m_iWord1;
    f32x m_fStore1Max;
    f32x m_fStore2Max;
    i32x m_iWord2;
    f32x m_fThreshold;
    i32x m_iWord3;
    f32x m_fPowerLimit;
    i32x m_iTrailing;
};
