// The teams' accounts in the career: monthly wages and loan repayments, the monthly budget and
// budget class, the yearly close at the bank, and the balance news of the human teams.
#pragma once
#include "gamemanager/GameProcess.h"
#include "basic/RegSignal.h"
#include <string>
#include <vector>

class DBS_CDatabase;

// The twelve season columns of the accounts and their month twins, in the same order.
extern const i32x g_a12_iFinanceSeasonColumns[12];
extern const i32x g_a12_iFinanceMonthColumns[12];

class GM2_CGameProcess_Finance : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_Finance();
    ~GM2_CGameProcess_Finance() override;

    i32x m_fn_vDayTurn(const Timer_CTime *) { return 0; }
    i32x m_fn_vWeekTurn(const Timer_CTime *_poDate);
    i32x m_fn_vMonthTurn(const Timer_CTime *_poDate);
    i32x m_fn_vYearTurn(const Timer_CTime *_poDate);
    i32x m_fn_vInit();
    f32x GetTeamSumWages(i32x _iTeam);

    // Bank account + the twelve season columns + 0.5.
    static f32x s_fn_fGetBalance(DBS_CDatabase *_poDatabase, i32x _iTeam);
    static void s_fn_vChargeStaffWage(DBS_CDatabase *_poDatabase, i32x _iTeam, f32x _fAmount);
    static void s_fn_vChargeRiderWage(DBS_CDatabase *_poDatabase, i32x _iTeam, f32x _fAmount);
    static void s_fn_vChargeLoan(DBS_CDatabase *_poDatabase, i32x _iTeam, f32x _fAmount);

    // The month's charges on a date: rider wages, staff wages, loan repayments.
    void m_fn_vChargeRiderWages(i32x _iToday);
    void m_fn_vChargeStaffWages();
    void m_fn_vChargeLoans();
    void m_fn_vBalanceNews(i32x _iTeam, i32x _iDate);

    GM2_CSlotDate m_oSlotDay;
    GM2_CSlotDate m_oSlotWeek;
    GM2_CSlotDate m_oSlotMonth;
    GM2_CSlotDate m_oSlotYear;
    GM2_CSlotVoid m_oSlotInit;
    RegSlot(GetTeamSumWages) m_oSlotGetTeamSumWages;

private:
    DBS_CDatabase *m_poDatabase = nullptr;
};

// The accounts of every career team checked against the balance identity: the balance less
// the balance recorded at the month turn is what the month columns hold. One line per team
// that breaks it; empty when all hold.
std::vector<std::string> GM2_fn_aoCheckFinance(DBS_CDatabase *_poDatabase);
