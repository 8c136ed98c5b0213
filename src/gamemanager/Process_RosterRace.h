// The race roster: in the Race mode, five ranked lists and a plan chosen from the team's best
// ranks choose every taking-part team's riders when the race is about to start.
#pragma once
#include "gamemanager/GameProcess.h"
#include "gamemanager/Roster.h"
#include "gamemanager/SeasonTables.h"

// Race mode: five ranked lists and a plan chosen from the team's best ranks.
class GM2_CGameProcess_RosterRace : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_RosterRace();
    void m_fn_vPrepareRace(i32x _iRace, i32x _iStage);
    void m_fn_vSelectRoster(GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace, std::vector<GM2_CSortedList> &_raoLists);
    // The plan for the head keys of lists 0 and 1 (32767 for an empty list).
    static const std::vector<GM2_SPlanStep> &s_fn_roChoosePlan(i32x _iBest0, i32x _iBest1);

    GM2_CSlotRaceStage m_oSlotPrepareRace;
};
