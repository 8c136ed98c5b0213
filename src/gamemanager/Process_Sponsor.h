// The secondary sponsors of the career: a sponsor's answer to a team that asks, the contracts
// (6, 12 or 24 months, up to three per team), monthly payments, lapsed agreements, the
// computer teams' own search and the sponsors' changing financial situation.
#pragma once
#include "gamemanager/GameProcess.h"
#include "basic/RegSignal.h"

class DBS_CDatabase;

#define GM2_SPONSOR_STATE_Agreed 2
#define GM2_SPONSOR_STATE_Refused 3
#define GM2_SPONSOR_STATE_Free 4
#define GM2_SPONSOR_STATE_Contract 5

class GM2_CGameProcess_Sponsor : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_Sponsor();
    ~GM2_CGameProcess_Sponsor() override;

    i32x m_fn_vSponsorDayTurn(const Timer_CTime *_poDate);
    i32x m_fn_vMonthTurn(const Timer_CTime *_poDate);
    i32x m_fn_vYearTurn(const Timer_CTime *_poDate);
    i32x m_fn_vOpeningSigning();
    i32x AskingForSecondarySponsor(i32x _iTeam, i32x _iSponsor);
    i32x SignASponsorWithTeam(i32x _iTeam, i32x _iSponsor, i32x _iMonths, i32x _iAmount);

    // Signing: false when nothing was signed.
    bool m_fn_bSign(i32x _iTeam, i32x _iSponsor, i32x _iMonths, i32x _iAmount, bool _bAnnounce);
    // The contract length drawn from r in [0, 100], and the monthly amount of a budget amount,
    // a financial situation and t in [0, 1] (0 for an unknown situation).
    static i32x s_fn_iLength(f32x _fDraw);
    static i32x s_fn_iAmount(f32x _fBudget, i32x _iSituation, f32x _fDraw);
    // End month and year of a contract of some months signed in a month of a year.
    static void s_fn_vEnd(i32x _iMonth, i32x _iYear, i32x _iMonths, i32x &_riEndMonth, i32x &_riEndYear);
    static i32x s_fn_iSituationScore(i32x _iSituation);
    // The penalty of a sponsor's budget case against a team's rank in its division.
    static i32x s_fn_iBudgetPenalty(i32x _iBudget, i32x _iDivision, i32x _iRank);
    // A sponsor for a computer team, 0 when none fits.
    i32x m_fn_iChooseSponsor(i32x _iTeam);

    GM2_CSlotDate m_oSlotDay;
    GM2_CSlotDate m_oSlotMonth;
    GM2_CSlotDate m_oSlotYear;
    GM2_CSlotVoid m_oSlotOpeningSigning;
    RegSlot(AskingForSecondarySponsor) m_oSlotAskingForSecondarySponsor;
    RegSlot(SignASponsorWithTeam) m_oSlotSignASponsorWithTeam;

private:
    i32x m_fn_iToday();
    bool m_fn_bCheckSponsor(i32x _iSponsor, const char *_szWhere);
    void m_fn_vTerms(i32x _iSponsor, i32x &_riMonths, i32x &_riAmount);
    void m_fn_vSignComputerTeam(i32x _iTeam, bool _bAnnounce);

    DBS_CDatabase *m_poDatabase = nullptr;
    i32x m_iTable = 0;
    // The day being turned while a calendar handler runs, 0 otherwise.
    i32x m_iToday = 0;
};
