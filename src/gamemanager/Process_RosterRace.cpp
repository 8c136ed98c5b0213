// The race roster process.
#include "gamemanager/Process_RosterRace.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Database.h"
#include "gamemanager/Common.h"

GM2_CGameProcess_RosterRace::GM2_CGameProcess_RosterRace()
{
    m_fn_vSetName("Race roster");
    m_oSlotPrepareRace.Bind2(this, &GM2_CGameProcess_RosterRace::m_fn_vPrepareRace);
}

// The order of the tests matters. Heads 10 and 5 give the leader plan although the second test
// would hold too; 20 and 5 give the second, 20 and 12 the middle, 30 and 8 the weak one. Two empty
// lists, with 32767 for both, also end in the weak plan. The plans are static, so the returned
// reference stays valid after the call.
const std::vector<GM2_SPlanStep> &GM2_CGameProcess_RosterRace::s_fn_roChoosePlan(i32x _iBest0, i32x _iBest1)
{
    const i32x N = GM2_PLAN_NO_LIMIT;
    static const std::vector<GM2_SPlanStep> s_oLeader = {{0, N, 15}, {2, 4, 100}, {1, 1, 15}, {3, 2, 50}, {4, N, N}};
    static const std::vector<GM2_SPlanStep> s_oSecond = {{1, 2, 40}, {3, 5, 100}, {2, 2, 150}, {4, N, N}};
    static const std::vector<GM2_SPlanStep> s_oWeak = {{0, 1, N}, {1, 1, N}, {2, 2, 150}, {3, 2, 150}, {4, N, N}};
    static const std::vector<GM2_SPlanStep> s_oMiddle = {{0, N, 30}, {2, 3, 100}, {1, 1, 20}, {3, 3, 50}, {4, N, N}};
    // Ranks count from 0, so 14 is the fifteenth place.
    if (_iBest0 <= 14)
        return s_oLeader;
    if (_iBest1 < 8)
        return s_oSecond;
    if (_iBest0 >= 30)
        return s_oWeak;
    return s_oMiddle;
}

void GM2_CGameProcess_RosterRace::m_fn_vSelectRoster(GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace, std::vector<GM2_CSortedList> &_raoLists)
{
    GM2_fn_vCheckSelection(_roRoster, _iTeam, _iRace);
    // Fewer than five lists leave the roster as it came, because the plans name lists 0 to 4.
    if (_raoLists.size() < 5)
        return;
    // Only the best rider of lists 0 and 1 decides the plan, so both must be filled before this
    // call.
    const std::vector<GM2_SPlanStep> &roPlan = s_fn_roChoosePlan(_raoLists[0].m_fn_iGetKey(0), _raoLists[1].m_fn_iGetKey(0));
    GM2_fn_vRunPlan(_roRoster, _raoLists, roPlan, DBS_CAccessor(GM2_fn_poGetDatabase(), 0x8518).iGet(EROW_Key, _iRace));
}

void GM2_CGameProcess_RosterRace::m_fn_vPrepareRace(i32x _iRace, i32x)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return;
    m_fn_vLogStart();
    std::vector<i32x> aiTeams;
    DBS_CAccessor oTeam(poDatabase, 0x2E01), oState(poDatabase, 0x2E03);
    // Only entries in state 3 get a roster; the other teams of the race are left untouched and no
    // signal is sent for them.
    for (i32x iTeamRace : GM2_fn_aiGetTeamRaces(poDatabase, _iRace, false))
        if (oState.iGet(EROW_Key, iTeamRace) == 3)
            aiTeams.push_back(oTeam.iGet(EROW_Key, iTeamRace));
    if (!aiTeams.empty())
    {
        DBS_CAccessor oCyclists(poDatabase, 0x11FF), oCyclistTeam(poDatabase, 0x1105);
        CCyclistRanks oRanks;
        // One ranking serves all teams, which is what lets the fixed thresholds of the plan choice
        // compare a team with the whole field.
        oRanks.m_fn_vCompute(&oCyclists, GM2_fn_fCriteriumRaceRoster, 2000, 5);
        std::vector<GM2_CSortedList> aoLists(5);
        for (i32x iTeam : aiTeams)
        {
            GM2_CRoster oRoster;
            // Emptied for each team, or the heads that choose the plan could belong to riders of
            // an earlier team.
            for (GM2_CSortedList &roList : aoLists)
                roList.m_fn_vClear();
            for (i32x i = 0; i < oRanks.m_fn_iGetNumCyclists(); i++)
            {
                const i32x iCyclist = oRanks.m_fn_iGetCyclist(i);
                if (oCyclistTeam.iGet(EROW_Key, iCyclist) != iTeam || RegFire2(IsInNoParticipationList, iCyclist, _iRace) != 0)
                    continue;
                for (i32x k = 0; k < 5; k++)
                    aoLists[size_t(k)].m_fn_vInsert(iCyclist, oRanks.m_fn_iGetRank(i, k));
            }
            m_fn_vSelectRoster(oRoster, iTeam, _iRace, aoLists);
            // The address is good only during the signal, as the roster is rebuilt for the next
            // team.
            RegFire3(SetRoster, _iRace, iTeam, &oRoster);
        }
    }
    m_fn_vLogEnd();
}
