// The quick simulation of a race day: the working entries, the ranking scores by race situation
// and the simulators that turn a ranking into an order, gaps and efforts.
#pragma once
#include "inraceserver/IRS2_Enums.h"

class CRandom;
class IRS2_CAbstractCyclist;
class IRS2_CAbstractRace;

struct SimulationEntry
{
    IRS2_CAbstractCyclist *m_poCyclist = nullptr;
    f32x m_fDayDraw = 0.0f;
    f32x m_fGap = 0.0f;
    f32x m_fScore = 0.0f;
    f32x m_fEffort = 0.0f;
    i32x m_bWithdrawn = 0;
};

enum : i32x
{
    IRS2_SIM_MAX_TEAMS = 32,
    IRS2_SIM_TEAM_RIDERS = 9
};

struct SimulationTeamEntry
{
    SimulationEntry m_a9_oRiders[IRS2_SIM_TEAM_RIDERS];
    f32x m_fGap = 0.0f;
    f32x m_fTeamDraw = 0.0f;
    f32x m_fTeamScore = 0.0f;
    i32x m_iNumRiders = 0;
};

// Race situations of the ranking scores.
enum eSimSituation : i32x
{
    eSimSituation_BunchSprint = 0,
    eSimSituation_BreakawayFlat = 1,
    eSimSituation_StrengthFlat = 2,
    eSimSituation_SprintPoints = 3,
    eSimSituation_ClimbPoints = 4,
    eSimSituation_SprintPointsMountain = 5,
    eSimSituation_ClimbPointsMountain = 6,
    eSimSituation_StrengthMountain = 7,
    eSimSituation_GroupSprintMountain = 8,
    eSimSituation_BreakawayMountain = 9,
    eSimSituation_StrengthHill = 10,
    eSimSituation_BunchSprintHill = 11,
    eSimSituation_BreakawayHill = 12,
    eSimSituation_StrengthCobbleFlat = 13,
    eSimSituation_BunchSprintCobbleFlat = 14,
    eSimSituation_BreakawayCobbleFlat = 15,
    eSimSituation_StrengthCobbleHill = 16,
    eSimSituation_BunchSprintCobbleHill = 17,
    eSimSituation_BreakawayCobbleHill = 18,
    eSimSituation_TimeTrial = 19,
    eSimSituation_MountainTimeTrial = 20,
    eSimSituation_TeamTimeTrial = 21,
    eSimSituation_Climbers = 23,
    eSimSituation_Random = 24
};

// The characteristics a score reads, apart from the rider (tests build them directly).
struct SimulationCarac
{
    f32x m_fFlat = 0.0f, m_fMountain = 0.0f, m_fSprint = 0.0f, m_fAcceleration = 0.0f, m_fCobble = 0.0f,
         m_fTimeTrial = 0.0f, m_fRecup = 0.0f, m_fEndurance = 0.0f, m_fRecovery = 0.0f, m_fRecup0 = 0.0f;
};
SimulationCarac fn_oSimulationCarac(const IRS2_CAbstractCyclist *_poCyclist);

// One rider's score: day draw x, context value a, random term r in [0, 1].
f32x fn_fSimulationScore(const SimulationCarac &_roCarac, f32x _fDayDraw, f32x _fContext, i32x _iSituation, f32x _fRandom);
// Scores every entry (one draw each, in list order) and sorts greatest first.
void fn_vSimulationRank(SimulationEntry *_poEntries, i32x _iCount, f32x _fContext, i32x _iSituation, CRandom *_poRandom);
void fn_vSimulationRankTeams(SimulationTeamEntry *_poTeams, i32x _iCount, f32x _fContext, i32x _iSituation,
                             CRandom *_poRandom);

// Time-trial simulators: source and destination entries, count, speed (km per ms, unused),
// stage length in km.
void fn_vSimulateTimeTrial(const SimulationEntry *_poIn, SimulationEntry *_poOut, i32x &_riCount, f32x _fSpeed,
                           f32x _fLength, CRandom *_poRandom);
void fn_vSimulateMountainTimeTrial(const SimulationEntry *_poIn, SimulationEntry *_poOut, i32x &_riCount,
                                   f32x _fSpeed, f32x _fLength, CRandom *_poRandom);
void fn_vSimulateTeamTimeTrial(const SimulationTeamEntry *_poIn, SimulationTeamEntry *_poOut, i32x &_riCount,
                               f32x _fSpeed, f32x _fLength, CRandom *_poRandom);

// The simulation's integer draw in [a, b]; b = a - 1 is reported and gives a.
i32x fn_iSimRandInt(CRandom *_poRandom, i32x _iMin, i32x _iMax);
