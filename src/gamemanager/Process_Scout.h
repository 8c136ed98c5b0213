// Scouting: a staff member watches another team or looks for young riders in an area for a
// number of days, then reports on every rider seen with an estimate of his potential class.
#pragma once
#include "gamemanager/GameProcess.h"
#include "basic/RegSignal.h"

class DBS_CDatabase;

class GM2_CGameProcess_Scout : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_Scout();
    ~GM2_CGameProcess_Scout() override;

    i32x m_fn_vDayTurn(const Timer_CTime *_poDate);
    i32x GetScoutAreaLength(i32x _iArea);
    i32x SendScoutToTeam(i32x _iTeam, i32x _iScout);
    i32x SendScoutToArea(i32x _iArea, i32x _iScout);

    static i32x s_fn_iAreaLength(i32x _iMinRiders);
    static i32x s_fn_iTeamLength(i32x _iNumRiders);
    // The estimate of a true potential class s by a scout of a fame with the draw x, in 1..7.
    static i32x s_fn_iEstimate(i32x _iFame, i32x _iPotential, f32x _fDraw);
    static i32x s_fn_iEvaluation(i32x _iEstimate, f32x _fDraw);
    // The comment on a rider type with the draw y; 0 for an unknown type.
    static i32x s_fn_iComment(i32x _iType, f32x _fDraw);
    void m_fn_vReport(i32x _iMission, i32x _iToday);

    GM2_CSlotDate m_oSlotDay;
    RegSlot(GetScoutAreaLength) m_oSlotGetScoutAreaLength;
    RegSlot(SendScoutToTeam) m_oSlotSendScoutToTeam;
    RegSlot(SendScoutToArea) m_oSlotSendScoutToArea;

private:
    i32x m_fn_iAddMission(i32x _iScout, i32x _iArea, i32x _iTeam, i32x _iDays);

    DBS_CDatabase *m_poDatabase = nullptr;
};
