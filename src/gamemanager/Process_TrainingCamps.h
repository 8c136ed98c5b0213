// Training camps booked by the teams: the riders taken in on the first day, their training
// suspended, the camp's effect (form, race points, a temporary characteristic bonus, or the
// daily programme of a pre-season stage), the news, and the bonuses withdrawn when they expire.
#pragma once
#include "gamemanager/GameProcess.h"

class DBS_CDatabase;

class GM2_CGameProcess_TrainingCamps : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_TrainingCamps();
    ~GM2_CGameProcess_TrainingCamps() override;

    i32x m_fn_vDayTurn(const Timer_CTime *_poDate);

    // The bonus of a camp of some days on a characteristic value; never negative.
    static f32x s_fn_fBonusSize(f32x _fValue, i32x _iLength);
    // The form gain of a pre-season programme at a form (the form itself from 90 on).
    static f32x s_fn_fPreSeasonForm(i32x _iProgramme, f32x _fForm);
    // The training ratio a rider trains at in a camp, by his form (0 to keep his own).
    static f32x s_fn_fCampRatio(f32x _fForm);
    void m_fn_vCampEffect(i32x _iCamp, i32x _iCyclist, i32x _iToday);
    void m_fn_vPreSeasonDay(i32x _iCamp, i32x _iCyclist, i32x _iNews);
    void m_fn_vRemoveBonus(i32x _iBonus);

    GM2_CSlotDate m_oSlotDay;

private:
    void m_fn_vFirstDay(i32x _iCamp);
    void m_fn_vStageNews(i32x _iCamp, i32x _iTeam);

    DBS_CDatabase *m_poDatabase = nullptr;
};
