// Random injuries day by day, their healing, the fading handicap, and the injury of a rider
// during a race.
#pragma once
#include "gamemanager/GameProcess.h"
#include "basic/RegSignal.h"
#include <vector>

class DBS_CDatabase;

class GM2_CGameProcess_Injuries : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_Injuries();
    ~GM2_CGameProcess_Injuries() override;

    i32x m_fn_vDayTurn(const Timer_CTime *_poDate);
    i32x CreateInraceInjury(i32x _iCyclist, i32x _iRace);
    // Injures the rider with a DYN_injury row; returns that row (0 when it could not be added).
    i32x m_fn_iInjure(i32x _iCyclist, i32x _iKind, f32x _fDuration, i32x _iLabel, i32x _iOrigin, bool _bLight, i32x _iRace);
    // The random draw of one rider for the day: an injury or none.
    void m_fn_vDrawInjury(i32x _iCyclist);

    // The steps of the draws.
    static i32x s_fn_iLevel(i32x _iOrigin, f32x _fDraw);
    // Remaining days after a number of days, faster with an assigned staff member.
    static f32x s_fn_fRemaining(f32x _fRemaining, i32x _iDays, bool _bStaff, f32x _fRating);
    // The label drawn from a list for r in [0, 1]: the last one when none is taken; 0 for an empty list.
    static i32x s_fn_iLabel(const std::vector<i32x> &_roTexts, const std::vector<f32x> &_roProbabilities, f32x _fDraw);

    GM2_CSlotDate m_oSlotDay;
    RegSlot(CreateInraceInjury) m_oSlotCreateInraceInjury;

private:
    // A random STA_injury row of an origin and level; any row when none matches; 0 for an empty table.
    i32x m_fn_iKind(i32x _iOrigin, i32x _iLevel);
    f32x m_fn_fDuration(i32x _iKind);
    i32x m_fn_iDrawLabel(i32x _iOrigin, i32x _iLevel);
    void m_fn_vHeal(i32x _iCyclist);
    // The race has a stage today or later (today: the new date of the day turn, else the current date).
    bool m_fn_bRaceGoesOn(i32x _iRace);

    DBS_CDatabase *m_poDatabase = nullptr;
    i32x m_iToday = 0;
};
