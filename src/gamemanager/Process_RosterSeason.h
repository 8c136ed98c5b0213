// The season roster of the Season and Career modes.
#pragma once
#include "gamemanager/GameProcess.h"
#include "gamemanager/Roster.h"
#include "gamemanager/SeasonTables.h"

// Season and Career modes: world championships from the national preselection, national
// championships from a ranking of the race country's riders, the other races from the
// leaders' programmes plus helpers.
class GM2_CGameProcess_RosterSeason : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_RosterSeason();
    void m_fn_vPrepareRace(i32x _iRace, i32x _iStage);
    void m_fn_vSelectWorldChampionship(GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace);
    i32x m_fn_iGetWorldChampionshipSize(i32x _iTeam, i32x _iRace);
    void m_fn_vSelectNationalChampionship(GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace, GM2_CSortedList &_roList);
    void m_fn_vSelectLeadersAndHelpers(GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace);

    GM2_CSlotRaceStage m_oSlotPrepareRace;
};
