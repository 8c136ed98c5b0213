// The life of the teams' managers and of the teams as institutions: the yearly firing, the
// manager market of August and September, promotion and relegation, next season's sponsor
// money, transport charges, the top rider and the teams' presentations.
#pragma once
#include "gamemanager/GameProcess.h"
#include "basic/RegSignal.h"

class DBS_CDatabase;

class GM2_CGameProcess_TeamManager : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_TeamManager();
    ~GM2_CGameProcess_TeamManager() override;

    i32x m_fn_vDayTurn(const Timer_CTime *_poDate);
    i32x m_fn_vMonthTurn(const Timer_CTime *_poDate);
    i32x m_fn_vInterSeason();
    i32x m_fn_vInit();
    i32x m_fn_vRaceStart(i32x _iRace);
    i32x UpdateTopCyclists();
    i32x MakeTeamPreInterSeasonProcess();
    i32x GetTransportChargesPerDay(i32x _iTeam, i32x _iRace);

    // The firing rule: the manager of a team of budget class B and rank R is fired when the
    // draw h is below this threshold (+inf: always, -inf: never).
    static f32x s_fn_fFiringThreshold(i32x _iBudgetClass, i32x _iRank);
    // The chance in percent that a team looking for a manager finds one on that day.
    static f32x s_fn_fManagerChance(i32x _iDay, i32x _iMonth);
    // Next season's sponsor money bounds and the lowest roster size, by division and rank.
    static void s_fn_vSponsorBounds(i32x _iDivision, i32x _iRank, i32x &_riLow, i32x &_riHigh, i32x &_riMinRoster);
    static i32x s_fn_iBudgetClass(f32x _fMonthBudget);

    // The firing decision of a team on the date (step of 1 August).
    void m_fn_vFiringDecision(i32x _iTeam, i32x _iToday);
    // Whether a manager accepts a team's offer on the date; 1 or 0.
    i32x m_fn_iManagerAccepts(i32x _iTeam, i32x _iManager, i32x _iToday);
    void m_fn_vPresentation(i32x _iTeam);

    GM2_CSlotDate m_oSlotDay;
    GM2_CSlotDate m_oSlotMonth;
    GM2_CSlotVoid m_oSlotInterSeason;
    GM2_CSlotVoid m_oSlotInit;
    GM2_CSlotId m_oSlotRaceStart;
    RegSlot(UpdateTopCyclists) m_oSlotUpdateTopCyclists;
    RegSlot(MakeTeamPreInterSeasonProcess) m_oSlotMakeTeamPreInterSeasonProcess;
    RegSlot(GetTransportChargesPerDay) m_oSlotGetTransportChargesPerDay;

private:
    void m_fn_vManagerMarket(i32x _iToday, i32x _iDay, i32x _iMonth);
    bool m_fn_bWonTopRace(i32x _iTeam, i32x _iYear);

    DBS_CDatabase *m_poDatabase = nullptr;
};
