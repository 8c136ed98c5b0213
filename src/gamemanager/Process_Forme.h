// Form, race points and recuperation: "Init forme" (fixed and random variants), the daily
// "Forme" along the form-peak programme, and "Compute recuperation" after race days.
#pragma once
#include "gamemanager/GameProcess.h"

class GM2_CGameProcess_InitFormeFixed : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_InitFormeFixed();
    ~GM2_CGameProcess_InitFormeFixed() override;
    i32x m_fn_vInit();
    GM2_CSlotVoid m_oSlotInit;
};

class GM2_CGameProcess_InitFormeRandom : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_InitFormeRandom();
    ~GM2_CGameProcess_InitFormeRandom() override;
    i32x m_fn_vInit();
    GM2_CSlotVoid m_oSlotInit;
};

class GM2_CGameProcess_Forme : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_Forme();
    ~GM2_CGameProcess_Forme() override;
    i32x m_fn_vDayTurn(const Timer_CTime *_poDate);
    // Form change per day in the current week of a window (1 or 2) of the rider's programme.
    f32x m_fn_fGetWeekFormChange(i32x _iCyclist, i32x _iWindow);
    // The Season's recovery over some days.
    static f32x s_fn_fSeasonForm(f32x _fForm, f32x _fRacePoints, i32x _iDays);
    // The programme's step: capped at 89.9 unless near the peak or falling.
    static f32x s_fn_fProgrammeForm(f32x _fForm, f32x _fDelta, bool _bNearPeak);
    GM2_CSlotDate m_oSlotDay;
};

class GM2_CGameProcess_ComputeRecuperation : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_ComputeRecuperation();
    ~GM2_CGameProcess_ComputeRecuperation() override;
    i32x m_fn_vCompute(i32x);
    i32x m_fn_vComputeDay(const Timer_CTime *) { return m_fn_vCompute(0); }
    static i32x m_fn_iGetRecupState(f32x _fRecup, f32x _fForm, i32x _iStageNumber, f32x _fDay, f32x _fPrevious, f32x _fAccumulated);
    GM2_CSlotDate m_oSlotDay;
    GM2_CSlotId m_oSlotAfterEndStage;
};
