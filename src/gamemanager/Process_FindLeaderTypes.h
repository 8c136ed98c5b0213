// Leader types of the riders of the active teams and, for each typed rider, his form-peak
// programme: two peak dates with a 35-day window on each side and a form curve grade.
#pragma once
#include "basic/RegSignal.h"
#include "gamemanager/GameProcess.h"

class GM2_CGameProcess_FindLeaderTypes : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_FindLeaderTypes();

    // Slot 2: the whole assignment.
    void m_fn_vFindLeaderTypes();
    // Slot 1, the registry's "AdjustDayOfFormPeak": the date moved by -7 to +7 days.
    i32x AdjustDayOfFormPeak(i32x _iDate);
    void m_fn_vMakeFitnessProgram(i32x _iCyclist);

    // Type of a climber from his rank on the climbing score, countries and a draw in [0, 100].
    static i32x s_fn_iStageRaceLeaderType(i32x _iRank, i32x _iCountry, i32x _iTeamCountry, f32x _fDraw);
    // The national step's type for a best-five sum and a mountain value; 0 when none.
    static i32x s_fn_iNationalType(i32x _iCountry, i32x _iTeamCountry, f32x _fBest, f32x _fMountain);
    // Peak days and months of a leader type for a draw in [0, 100]; false (and 1 May, 15 July)
    // for a type without a table.
    static bool s_fn_bGetPeaks(i32x _iLeaderType, f32x _fDraw, i32x *_piDay1, i32x *_piMonth1, i32x *_piDay2, i32x *_piMonth2);

    RegSlot(AdjustDayOfFormPeak) m_oSlotAdjustDayOfFormPeak;
    GM2_CSlotVoid m_oSlotFindLeaderTypes;

private:
    void m_fn_vSetType(i32x _iCyclist, i32x _iLeaderType);
};
