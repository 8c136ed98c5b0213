// The classic roster process.
#include "gamemanager/Process_RosterClassic.h"
#include "basic/Assert.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Database.h"
#include "gamemanager/Common.h"
#include "stagebuilder/StageHolder.h"
#include <cstdio>

#define STA_relief_MOUNTAIN 4

GM2_CGameProcess_RosterClassic::GM2_CGameProcess_RosterClassic()
{
    m_fn_vSetName("Classic roster");
    m_oSlotPrepareRace.Bind2(this, &GM2_CGameProcess_RosterClassic::m_fn_vPrepareRace);
}

// Paved sections are tested first and outweigh kind and relief; a time trial then ignores relief.
// Every plan closes with {6, N, N}, a step without limits, to fill the places the earlier steps
// left open. On a flat cobbled road stage (relief 1) the result is {5, 5, N}, {1, 1, N}, {6, N,
// N}.
std::vector<GM2_SPlanStep> GM2_CGameProcess_RosterClassic::s_fn_oChoosePlan(bool _bCobbles, i32x _iKind, i32x _iRelief)
{
    const i32x N = GM2_PLAN_NO_LIMIT;
    const bool bTimeTrial = _iKind != 1;
    if (_bCobbles)
    {
        ZV_ASSERT(!bTimeTrial, "no time trial on cobbles!!!!");
        ZV_ASSERT(_iRelief != STA_relief_MOUNTAIN, "cobble in mountain stage");
        return {{5, 5, N}, {_iRelief == 1 ? 1 : 0, 1, N}, {6, N, N}};
    }
    if (bTimeTrial)
        return {{4, N, N}, {6, N, N}};
    if (_iRelief == 1)
        return {{1, 2, N}, {3, 4, N}, {6, N, N}};
    if (_iRelief == 2)
        return {{0, 3, N}, {2, 2, N}, {3, 2, N}, {6, N, N}};
    // Any relief other than 1 or 2 ends here: a value that is not 4 is reported, yet still gets
    // the mountain plan.
    ZV_ASSERT(_iRelief == STA_relief_MOUNTAIN, "should be a mountain stage");
    return {{2, 5, N}, {3, 2, N}, {6, N, N}};
}

void GM2_CGameProcess_RosterClassic::m_fn_vSelectRoster(GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace, i32x _iStage,
                                                        std::vector<GM2_CSortedList> &_raoLists)
{
    GM2_fn_vCheckSelection(_roRoster, _iTeam, _iRace);
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    DBS_CAccessor oStageRace(poDatabase, 0x9501);
    i32x iStage = _iStage;
    // A caller without a stage passes 0 or less; a stage whose race column holds this race is then
    // looked up, so the profile can still be read.
    if (iStage < 1)
        iStage = oStageRace.iFind(EROW_Key, _iRace);
    ZV_ASSERT(oStageRace.iGet(EROW_Key, iStage) == _iRace, "stage of another race");

    // Ladder mode takes the stage file name from its own column, so the cobbles are judged on the
    // file for that mode.
    const bool bLadder = RegFire0(GetLadderMode) != 0;
    const char *szFile = DBS_CAccessor(poDatabase, bLadder ? 0x9535 : 0x9529).szGet(EROW_Key, iStage);
    bool bCobbles = false;
    // A stage without a file name counts as having no cobbles, and the plan rests on kind and
    // relief alone.
    if (szFile && szFile[0])
    {
        char a512_cPath[512];
        std::snprintf(a512_cPath, sizeof(a512_cPath), "./ZV_Stages/%s", szFile);
        bCobbles = fn_bStageHasPavedSections(a512_cPath);
    }
    const std::vector<GM2_SPlanStep> oPlan = s_fn_oChoosePlan(bCobbles, DBS_CAccessor(poDatabase, 0x9505).iGet(EROW_Key, iStage),
                                                              DBS_CAccessor(poDatabase, 0x9506).iGet(EROW_Key, iStage));
    // 0x8518 is the race's maximum number of riders, the same column the season roster uses as its
    // ceiling.
    GM2_fn_vRunPlan(_roRoster, _raoLists, oPlan, DBS_CAccessor(poDatabase, 0x8518).iGet(EROW_Key, _iRace));
}

void GM2_CGameProcess_RosterClassic::m_fn_vPrepareRace(i32x _iRace, i32x _iStage)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return;
    m_fn_vLogStart();
    std::vector<i32x> aiTeams;
    DBS_CAccessor oTeam(poDatabase, 0x2E01);
    // The helper answers keys of team-race rows, so each is turned into the key of its team before
    // riders are compared with it.
    for (i32x iTeamRace : GM2_fn_aiGetTeamRaces(poDatabase, _iRace, true))
        aiTeams.push_back(oTeam.iGet(EROW_Key, iTeamRace));
    if (!aiTeams.empty())
    {
        DBS_CAccessor oCyclists(poDatabase, 0x11FF), oCyclistTeam(poDatabase, 0x1105), oLadder(poDatabase, 0x1117);
        CCyclistRanks oRanks;
        // Ranked once over the whole field, before the team loop: a list key is a rider's standing
        // among all ranked riders, not within his team.
        oRanks.m_fn_vCompute(&oCyclists, GM2_fn_fCriteriumClassicRoster, 2000, 7);
        const bool bLadder = RegFire0(GetLadderMode) != 0;
        std::vector<GM2_CSortedList> aoLists(7);
        for (i32x iTeam : aiTeams)
        {
            GM2_CRoster oRoster;
            // The lists are shared by all teams of the loop; without this, riders of the previous
            // team would be offered to the next one.
            for (GM2_CSortedList &roList : aoLists)
                roList.m_fn_vClear();
            for (i32x i = 0; i < oRanks.m_fn_iGetNumCyclists(); i++)
            {
                const i32x iCyclist = oRanks.m_fn_iGetCyclist(i);
                // Ladder mode additionally requires a positive value in 0x1117.
                if (oCyclistTeam.iGet(EROW_Key, iCyclist) != iTeam || RegFire2(IsInNoParticipationList, iCyclist, _iRace) != 0 ||
                    (bLadder && oLadder.iGet(EROW_Key, iCyclist) <= 0))
                    continue;
                // List k is keyed by the rank under criterion k, so a rider stands in all seven
                // lists and may be reached by several steps of the plan.
                for (i32x k = 0; k < 7; k++)
                    aoLists[size_t(k)].m_fn_vInsert(iCyclist, oRanks.m_fn_iGetRank(i, k));
            }
            m_fn_vSelectRoster(oRoster, iTeam, _iRace, _iStage, aoLists);
            // The roster is a local of this iteration, so the receiver of the signal must copy
            // whatever it keeps.
            RegFire3(SetRoster, _iRace, iTeam, &oRoster);
        }
    }
    m_fn_vLogEnd();
}
