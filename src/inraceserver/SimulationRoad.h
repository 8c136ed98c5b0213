// The quick simulation of road stages: withdrawals before the start, the one-day simulators and
// the stage-race simulators, and the small working steps they share (ranges cut at the end of
// their list, gap indexes past it ignored).
#pragma once
#include "inraceserver/Simulation.h"

class DBS_CDatabase;
class IRS2_CSprintManager;

// What a road simulator reads of its race day.
struct SimulationRoadDay
{
    IRS2_CSprintManager *m_poSprints = nullptr;
    DBS_CDatabase *m_poDatabase = nullptr;
    CRandom *m_poRandom = nullptr;
    i32x m_iRaceId = 0;
    f32x m_fSpeed = 0.0f;   // km per millisecond
    f32x m_fLength = 0.0f;  // km
    i32x m_iK24 = 0;        // STA_stage 0x9518
    i32x m_iStageNumber = 0; // STA_stage 0x9512
};

// Withdrawal tests: the remaining riders first, the count lowered.
enum eSimWithdrawalRow : i32x
{
    eSimWithdrawalRow_Hill = 0,
    eSimWithdrawalRow_Mountain = 1,
    eSimWithdrawalRow_CobbleFlat = 2,
    eSimWithdrawalRow_CobbleHill = 3
};
void fn_vSimOneDayFormTest(SimulationEntry *_poEntries, i32x &_riCount, i32x _iRow, const SimulationRoadDay &_roDay);
void fn_vSimStageRaceWithdrawals(SimulationEntry *_poEntries, i32x &_riCount, i32x _iProfile,
                                 const SimulationRoadDay &_roDay);
// The form's withdrawal chance (percent) of a one-day row; forms outside 0..100 are clamped.
f32x fn_fSimFormWithdrawalChance(i32x _iRow, f32x _fForm);

// The road simulators by race kind (0 one-day, 1 stage race) and profile kind 0..4; false for
// a combination that has none.
bool fn_bSimulateRoadStage(i32x _iRaceKind, i32x _iProfile, const SimulationEntry *_poIn, SimulationEntry *_poOut,
                           i32x &_riCount, const SimulationRoadDay &_roDay);
// The average speed range (km/h) of a road simulator.
void fn_vSimRoadSpeedRange(i32x _iRaceKind, i32x _iProfile, f32x &_rfLow, f32x &_rfHigh);

// Working steps, public for the tests: a ranking of the part [from, from + count) of a list of
// size entries, cut at its end, and a gap set only inside the list.
void fn_vSimRankRange(SimulationEntry *_poList, i32x _iSize, i32x _iFrom, i32x _iCount, f32x _fContext,
                      i32x _iSituation, CRandom *_poRandom);
void fn_vSimSetGap(SimulationEntry *_poList, i32x _iSize, i32x _iIndex, f32x _fGap);
// Entries of [from, from + count) at most _iLimit in the time classification (and, with
// _bClimbers, those whose Mountain reaches the threshold) scored -500 and sorted behind the
// others of the range; the climbers' threshold of a list (0 below 20 riders).
void fn_vSimKeepOut(SimulationEntry *_poList, i32x _iSize, i32x _iFrom, i32x _iCount, i32x _iLimit, bool _bClimbers,
                    f32x _fThreshold);
f32x fn_fSimClimbersThreshold(SimulationEntry *_poList, i32x _iCount, f32x _fContext, CRandom *_poRandom);
