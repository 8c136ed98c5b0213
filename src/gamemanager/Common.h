// The common game rules: small judgements every season process shares, offered as registry
// functions by one component that the game manager embeds, and the rider criterion functions
// that the processes hand to the rider rankings.
#pragma once
#include "basic/RegSignal.h"

// Time value of a date at 12:00 local time; the registry's "GetDateFromDayAndMonthAndYear".
i32x fn_iMakeDate(i32x _iDay, i32x _iMonth, i32x _iYear);

// Number of characteristics that "GetCyclistCarac" knows (index 14 is computed).
#define GM2_NUM_CARACS 15

class GM2_CCommon
{
public:
    GM2_CCommon();
    ~GM2_CCommon();
    GM2_CCommon(const GM2_CCommon &) = delete;
    GM2_CCommon &operator=(const GM2_CCommon &) = delete;

    void UpdateTeamRank(const char *_szScoreColumn, const char *_szRankColumn);
    void UpdateTeamRankNoDivision(const char *_szScoreColumn, const char *_szRankColumn);
    void UpdateCyclistRank(const char *_szScoreColumn, const char *_szRankColumn);
    void DeleteRace(i32x, i32x) {}
    void DeleteStage(i32x, i32x) {}
    void DeleteSprint(i32x) {}
    void DeleteOrphans() {}
    i32x IsHumanCyclist(i32x _iCyclist);
    i32x IsHumanTeam(i32x _iTeam);
    i32x IsNationalTeam(i32x _iTeam);
    i32x GetManagerIdFromTeam(i32x _iTeam);
    i32x GetDateFromDayAndMonth(i32x _iDay, i32x _iMonth);
    i32x GetDateFromDayAndMonthAndYear(i32x _iDay, i32x _iMonth, i32x _iYear);
    i32x IsPotentialOverpassed(i32x _iCyclist);
    i32x IsPotentialReached(i32x _iCyclist);
    i32x ConvertSprintType(const char *_szName);
    f32x GetCyclistCarac(i32x _iCarac, i32x _iCyclist);
    void AddTeamToCyclistCareer(i32x _iCyclist);

private:
    // Ranks the selected rows of one table by a score column, best first, from 1.
    void m_fn_vRank(const char *_szTable, const char *_szScoreColumn, const char *_szRankColumn, i32x _iMode);
    // Sum of the five best main characteristics, written to the rider; the threshold of his
    // potential class from the given table.
    i32x m_fn_iPotentialTest(i32x _iCyclist, const i32x *_aiThresholds, bool _bStrict);

    RegSlot(UpdateTeamRank) m_oSlotUpdateTeamRank;
    RegSlot(UpdateTeamRankNoDivision) m_oSlotUpdateTeamRankNoDivision;
    RegSlot(UpdateCyclistRank) m_oSlotUpdateCyclistRank;
    RegSlot(DeleteRace) m_oSlotDeleteRace;
    RegSlot(DeleteStage) m_oSlotDeleteStage;
    RegSlot(DeleteSprint) m_oSlotDeleteSprint;
    RegSlot(DeleteOrphans) m_oSlotDeleteOrphans;
    RegSlot(IsHumanCyclist) m_oSlotIsHumanCyclist;
    RegSlot(IsHumanTeam) m_oSlotIsHumanTeam;
    RegSlot(IsNationalTeam) m_oSlotIsNationalTeam;
    RegSlot(GetManagerIdFromTeam) m_oSlotGetManagerIdFromTeam;
    RegSlot(GetDateFromDayAndMonth) m_oSlotGetDateFromDayAndMonth;
    RegSlot(GetDateFromDayAndMonthAndYear) m_oSlotGetDateFromDayAndMonthAndYear;
    RegSlot(IsPotentialOverpassed) m_oSlotIsPotentialOverpassed;
    RegSlot(IsPotentialReached) m_oSlotIsPotentialReached;
    RegSlot(ConvertSprintType) m_oSlotConvertSprintType;
    RegSlot(GetCyclistCarac) m_oSlotGetCyclistCarac;
    RegSlot(AddTeamToCyclistCareer) m_oSlotAddTeamToCyclistCareer;
};

// Criterion functions for the rider rankings: (rider, criterion index) -> score.
f32x GM2_fn_fCriteriumLeaderKind(i32x _iCyclist, i32x _iCriterium);     // 4 criteria
f32x GM2_fn_fCriteriumSprinter(i32x _iCyclist, i32x _iCriterium);       // 1
f32x GM2_fn_fCriteriumClimber(i32x _iCyclist, i32x _iCriterium);        // 1
f32x GM2_fn_fCriteriumRaceRoster(i32x _iCyclist, i32x _iCriterium);     // 5
f32x GM2_fn_fCriteriumClassicRoster(i32x _iCyclist, i32x _iCriterium);  // 7
f32x GM2_fn_fCriteriumSeasonRosterA(i32x _iCyclist, i32x _iCriterium);  // 1
f32x GM2_fn_fCriteriumSeasonRosterB(i32x _iCyclist, i32x _iCriterium);  // 1
f32x GM2_fn_fCriteriumSeasonRosterC(i32x _iCyclist, i32x _iCriterium);  // 1
f32x GM2_fn_fCriteriumNationalA(i32x _iCyclist, i32x _iCriterium);      // 1
f32x GM2_fn_fCriteriumNationalB(i32x _iCyclist, i32x _iCriterium);      // 1
f32x GM2_fn_fCriteriumNationalC(i32x _iCyclist, i32x _iCriterium);      // 1
f32x GM2_fn_fCriteriumNationalD(i32x _iCyclist, i32x _iCriterium);      // 1
f32x GM2_fn_fCriteriumRiderType(i32x _iCyclist, i32x _iCriterium);      // 7
