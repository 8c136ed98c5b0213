// The transfer market of the career: the negotiations between teams and riders (Transfer), and
// the computer teams' side of it, with their yearly recruitment planning (Transfer_IA).
#pragma once
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "gamemanager/GameProcess.h"
#include <set>
#include <vector>

class DBS_CDatabase;

// States of DYN_negociation.fkIDstate_negociation.
enum
{
    NEGO_BreakupAsked = 1,
    NEGO_BreakupAgreed = 2,
    NEGO_OfferToCyclist = 3,
    NEGO_CyclistDeciding = 4,
    NEGO_Closed = 5,
    NEGO_AnswerPending = 6,
    NEGO_DemandsStated = 7,
    NEGO_ContractProposed = 8,
    NEGO_ExtensionScheduled = 9,
    NEGO_Concluded = 11,
};

class GM2_CGameProcess_Transfer : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_Transfer();
    ~GM2_CGameProcess_Transfer() override;

    i32x m_fn_vTransferDayTurn(const Timer_CTime *_poDate);

    i32x GetCyclistSignNow(i32x _iScore);
    i32x IsCyclistGotAContractForNextYear(i32x _iCyclist);
    i32x GetTeamCyclistGotANewContractForNextYear(i32x _iCyclist);
    i32x GetCyclistContractBreakUpValue(i32x _iCyclist);
    i32x IsTeamOkForContractBreakup(i32x _iAskingTeam, i32x _iCyclist);

    // Pure rules, with the draws given.
    static i32x s_fn_iBreakUpValue(i32x _iAge, i32x _iPotential, f32x _fLevel);
    // Whether a rider of level x refuses team A (division, UCI rank, division that counts
    // between 25 July and 31 October, or its own division outside it) by the standing table.
    static bool s_fn_bRefusesStanding(f32x x, i32x _iManager, i32x _iDivision, i32x _iRank, i32x _iCountingDivision, i32x _iDay,
                                      i32x _iMonth);
    // The willingness rule on a day of the year with the draw r; the level rule apart.
    static bool s_fn_bRefusesWillingness(i32x _iDay, i32x _iMonth, i32x _iManager, f32x r);
    static f32x s_fn_fWageFactor(i32x _iAge, f32x r);
    static i32x s_fn_iDemandedYears(i32x _iAge, f32x r);
    static i32x s_fn_iMood(i32x _iManager2);
    static i32x s_fn_iDemandB(i32x _iLeaderType, i32x _iCountry, i32x _iAge, f32x r3);
    static i32x s_fn_iSignNow(i32x _iDay, i32x _iMonth, i32x _iScore, f32x r);

    GM2_CSlotDate m_oSlotDay;
    RegSlot(GetCyclistSignNow) m_oSlotGetCyclistSignNow;
    RegSlot(IsCyclistGotAContractForNextYear) m_oSlotIsCyclistGotAContractForNextYear;
    RegSlot(GetTeamCyclistGotANewContractForNextYear) m_oSlotGetTeamCyclistGotANewContractForNextYear;
    RegSlot(GetCyclistContractBreakUpValue) m_oSlotGetCyclistContractBreakUpValue;
    RegSlot(IsTeamOkForContractBreakup) m_oSlotIsTeamOkForContractBreakup;

private:
    i32x m_fn_iRnd(i32x _iMin, i32x _iMax) { return m_oRandom.m_fn_iRandRange(_iMin, _iMax); }
    bool m_fn_bRowUsable(i32x _iRow);
    void m_fn_vAnswerBreakupRequest(i32x _iNegociation);
    void m_fn_vOfferMade(i32x _iNegociation);
    void m_fn_vCyclistDecides(i32x _iNegociation);
    void m_fn_vComputeCyclistDemands(i32x _iNegociation);
    i32x m_fn_iDemandA(i32x _iCyclist, i32x _iDivision);
    void m_fn_vScheduledExtension(i32x _iNegociation);
    void m_fn_vConclude(i32x _iNegociation);
    void m_fn_vDeleteOtherNegociations(i32x _iCyclist, i32x _iKept);
    i32x m_fn_iNews(i32x _iText, i32x _iObject, i32x _iType, i32x _iSenderType, i32x _iSender, i32x _iPrivate, i32x _iTeamPrivate,
                    i32x _iTeam, i32x _iCyclist);

    CRandom m_oRandom{0};
    DBS_CDatabase *m_poDatabase = nullptr;
};

class GM2_CGameProcess_Transfer_IA : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_Transfer_IA();
    ~GM2_CGameProcess_Transfer_IA() override;

    i32x m_fn_vTransferIADayTurn(const Timer_CTime *_poDate);

    void m_fn_vDecideRetirement(i32x _iCyclist);
    void m_fn_vUpdateContractFlags();
    void m_fn_vPrepareSeasonEnd();
    void m_fn_vPlanTeams();
    void m_fn_vPlanExtensions(i32x _iTeam);
    void m_fn_vPlanExtension(i32x _iCyclist, i32x _iTeam);
    void m_fn_vEvaluateDeparture(i32x _iCyclist);
    void m_fn_vChooseOffer(i32x _iCyclist, std::set<i32x> &_roPlans);
    void m_fn_vSignFreeRiders();
    void m_fn_vSignFreeRider(i32x _iTeam, i32x _iCyclist);
    void m_fn_vDailyMarket();

    // Recruitment planning.
    void m_fn_vPlanRecruitment(i32x _iTeam);
    i32x m_fn_iPlanDateForCriterion(i32x _iCyclist, i32x _iTeam, i32x _iCriterion);
    i32x m_fn_iPlanDateForKind(i32x _iCyclist, i32x _iTeam, i32x _iKind);
    void m_fn_vPutOnMarket(i32x _iCyclist, i32x _iKind);
    bool m_fn_bIsCandidate(i32x _iCyclist, i32x _iTeam);
    void m_fn_vActOnPlan(i32x _iPlan, std::set<i32x> &_roPlans);
    void m_fn_vAddReflexion(i32x _iCyclist, i32x _iTeam, i32x _iCriterion, f32x _fWage, i32x _iYears, i32x _iMood);
    void m_fn_vCollectTeamPlans(i32x _iCriterion, i32x _iTeam, std::set<i32x> &_roPlans);
    void m_fn_vDeleteTeamReflexions(i32x _iCriterion, i32x _iTeam);
    void m_fn_vDeleteCyclistPlans(i32x _iCyclist);

    // Pure rules, with the draws given.
    static bool s_fn_bRetires(i32x _iAge, i32x _iPotential, bool _bFree, f32x r);
    // Scores of offers of the given wages (teams all computer teams unless the mood and manager
    // characteristic of a human team are given, -1 otherwise).
    static i32x s_fn_iOfferScore(i32x _iIndex, f32x _fWage, f32x _fBestWage, i32x _iMood, i32x _iManager);
    // The yearly table of a budget class and profile: its steps, each a criterion's pairs
    // (type * 10 + star; empty = any), or -1 for [areas] and -2 for [areas, team 62].
    static const std::vector<std::vector<i32x>> *s_fn_poTable(i32x _iBudgetClass, i32x _iProfile);

    GM2_CSlotDate m_oSlotDay;

private:
    i32x m_fn_iDatePlus(i32x _iDate, i32x _iDays) const;
    i32x m_fn_iShift(i32x _iCyclist, i32x _iTeam, bool _bYoung);
    void m_fn_vCheckCriterion(const std::vector<i32x> &_raiKept, const std::vector<i32x> &_raiCandidates, i32x _iTeam, i32x _iCriterion,
                              const std::vector<i32x> &_raiPairs);
    i32x m_fn_iAddPlan(i32x _iCyclist, i32x _iTeam, i32x _iCriterion, i32x _iDate);
    i32x m_fn_iNews(i32x _iText, i32x _iObject, i32x _iSenderType, i32x _iSender, i32x _iPrivate, i32x _iTeamPrivate, i32x _iTeam,
                    i32x _iCyclist);
    bool m_fn_bHasNegociation(i32x _iCyclist, i32x _iState);
    i32x m_fn_iYearsDraw(i32x _iAge);

    CRandom *m_poRandom = nullptr;
    DBS_CDatabase *m_poDatabase = nullptr;
};
