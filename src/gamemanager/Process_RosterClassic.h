// The classic roster: in the Classic mode, seven ranked lists and a plan chosen from the
// profile of the stage choose every taking-part team's riders.
#pragma once
#include "gamemanager/GameProcess.h"
#include "gamemanager/Roster.h"
#include "gamemanager/SeasonTables.h"

// Classic mode: seven ranked lists and a plan chosen from the profile of the stage.
class GM2_CGameProcess_RosterClassic : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_RosterClassic();
    void m_fn_vPrepareRace(i32x _iRace, i32x _iStage);
    void m_fn_vSelectRoster(GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace, i32x _iStage, std::vector<GM2_CSortedList> &_raoLists);
    // The plan for a stage: cobbles, kind (1 road stage) and relief (4 mountain).
    static std::vector<GM2_SPlanStep> s_fn_oChoosePlan(bool _bCobbles, i32x _iKind, i32x _iRelief);

    GM2_CSlotRaceStage m_oSlotPrepareRace;
};
