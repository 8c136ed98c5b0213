// Stage preparation: the race each team and each rider rides, the ladder teams, and the
// favourites of a stage shown by the race view.
#pragma once
#include "basic/RegSignal.h"
#include "gamemanager/GameProcess.h"

#define GM2_FAVORITE_CYCLISTS 16
#define GM2_FAVORITE_TEAMS 5
#define GM2_FAVORITE_CARACS 12

class GM2_CGameProcess_PrepareTeamsForStage : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_PrepareTeamsForStage();
    ~GM2_CGameProcess_PrepareTeamsForStage() override;

    i32x m_fn_vSetTeamsRace(i32x _iStage);
    i32x m_fn_vSetFavorisForStage(i32x _iStage);
    i32x m_fn_vSelectLadderTeams();
    // The adjusted characteristics in the order 5, 0, 11, 6, 10, 1, 8, 9, 7, 2, 3, 4 are read as
    // a0..a11 of the formulas.
    f32x m_fn_fGetFavoriteScore(i32x _iStage, const f32x *_a12_fCaracs);

    GM2_CSlotId m_oSlotSetTeamsRace;
    RegSlot(SetFavorisForStage) m_oSlotSetFavoris;
    RegSlot(SelectLadderTeams) m_oSlotSelectLadderTeams;
};

class GM2_CGameProcess_UpdateCyclistRace : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_UpdateCyclistRace();
    ~GM2_CGameProcess_UpdateCyclistRace() override;

    i32x m_fn_vUpdateForDate(const Timer_CTime *_poDate);
    i32x m_fn_vUpdateForStage(i32x _iStage);
    i32x m_fn_vUpdateForCurrentStage(i32x _iRace);
    // The work of the day slot, for a date as a time value.
    void m_fn_vUpdateForTime(i32x _iDate);

    GM2_CSlotDate m_oSlotDay;
    GM2_CSlotId m_oSlotStage;
    GM2_CSlotId m_oSlotCurrentStage;
};
