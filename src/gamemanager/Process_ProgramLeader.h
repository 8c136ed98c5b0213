// Which races each rider rides, month by month: a programme chosen by leader type, month and
// remaining race points among the races his team is entered for, with the training ratio it
// implies; helpers completing the teams of three special races.
#pragma once
#include "gamemanager/GameProcess.h"
#include "gamemanager/Roster.h"
#include <vector>

// The special races that get helper riders.
#define GM2_PROGRAM_NUM_SPECIAL_RACES 3
#define CYCLIST_RANKS_MAX_CYCLISTS 3000
#define DEF_CRITERIUM_BUFFER_SIZE 8
#define GM2_PROGRAM_MAX_OPTIONS 32
#define GM2_PROGRAM_MAX_RACES 32

// The options of one programme row, rebuilt for each row.
struct GM2_CProgramOptions
{
    struct SOption
    {
        bool m_bPresent = false;
        f32x m_fLoad = 0.0f;
        std::vector<i32x> m_aiRaces;
        ui32x m_uiMajorMask = 0;
        ui32x m_uiEnteredMask = 0;
    };
    SOption m_a_oOptions[GM2_PROGRAM_MAX_OPTIONS];
};

class GM2_CGameProcess_ProgramLeader : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_ProgramLeader();

    // Slots: 1 day, 2 month, 3 year, 4 init.
    void m_fn_vDayTurn(const Timer_CTime *_poDate);
    void m_fn_vMonthTurn(const Timer_CTime *_poDate);
    void m_fn_vYearTurn(const Timer_CTime *_poDate);
    void m_fn_vInit();

    // Deletes the rows of races finished two days before the date, then builds the month.
    void m_fn_vPurgeAndBuild(i32x _iDate);
    void m_fn_vMakeLeaderProgram(i32x _iDate);
    // The programme of one rider for a month among his team's entries (team-race keys).
    void m_fn_vMakeCyclistProgram(i32x _iCyclist, i32x _iLeaderType, i32x _iMonth, const std::vector<i32x> &_raiEntries);
    void m_fn_vSpecialRaces(i32x _iMonth);
    // Helpers of one team for a special race into an empty roster; _iLimit riders at most.
    void m_fn_vSelectHelpers(GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace, i32x _iLimit, std::vector<GM2_CSortedList> &_raoLists);
    void m_fn_vReset(i32x _iDate);

    // The training ratio of a load (percent) and a delta drawn from the chances.
    static f32x s_fn_fTrainingRatio(f32x _fLoad, i32x _iDelta);
    // Draws the delta of the training ratio.
    static i32x s_fn_iDrawDelta();
    // The four helper scores of the special races.
    static f32x s_fn_fHelperScore(i32x _iCyclist, i32x _iScore);

    GM2_CSlotDate m_oSlotDay;
    GM2_CSlotDate m_oSlotMonth;
    GM2_CSlotDate m_oSlotYear;
    GM2_CSlotVoid m_oSlotInit;
};
