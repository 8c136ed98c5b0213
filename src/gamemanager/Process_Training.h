// Daily training: each rider's training type and ratio turned into characteristic progress,
// form change, race-point cost and rest; and "XP Young", the experience young riders gain at
// the end of some races.
#pragma once
#include "gamemanager/GameProcess.h"
#include "basic/RegSignal.h"

class DBS_CDatabase;

#define GM2_TRAINING_SLOTS 12

class GM2_CGameProcess_Training : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_Training();
    ~GM2_CGameProcess_Training() override;

    i32x m_fn_vDayTurn(const Timer_CTime *_poDate);
    i32x SetCyclistTrainingRatio(i32x _iCyclist);
    f32x GetNumTrainingPointsForLevel(f32x _fValue);
    // The ratio pass and the training pass on a date.
    void m_fn_vComputeTraining(i32x _iToday);

    // The form change of a training ratio in whole percent at a form; the form itself when the
    // ratio is impossible. At most 89.9, 0 when not above 0.
    static f32x s_fn_fForm(f32x _fForm, i32x _iPercent);
    static f32x s_fn_fPointsForLevel(f32x _fValue);
    // Value and training-point columns of the twelve trained characteristics.
    static const i32x s_a12_iValueColumns[GM2_TRAINING_SLOTS];
    static const i32x s_a12_iPointColumns[GM2_TRAINING_SLOTS];

    GM2_CSlotDate m_oSlotDay;
    RegSlot(SetCyclistTrainingRatio) m_oSlotSetCyclistTrainingRatio;
    RegSlot(GetNumTrainingPointsForLevel) m_oSlotGetNumTrainingPointsForLevel;

private:
    void m_fn_vTrain(i32x _iCyclist, i32x _iToday);
    void m_fn_vLevelCheck(i32x _iCyclist, i32x _iSlot);

    DBS_CDatabase *m_poDatabase = nullptr;
};

class GM2_CGameProcess_XPYoung : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_XPYoung();
    ~GM2_CGameProcess_XPYoung() override;

    i32x m_fn_vEndStage(i32x _iStage, void *, i32x, void *);
    // A characteristic raised by the experience of a race: x below 80 goes to
    // min(80, x + (bonus + m c) (80 - x) / (A D)).
    static f32x s_fn_fRaise(f32x _fValue, i32x _iBonus, i32x _iFactor, i32x _iManager, i32x _iYears, i32x _iDivisor);

    GM2_CSlotEndStage m_oSlotEndStage;
};
