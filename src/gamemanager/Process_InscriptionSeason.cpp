// The season inscription: each day the human requests are answered, the wildcard rounds and
// the world championships move on, and the races within a month get their listed teams.
#include "gamemanager/Process_InscriptionSeason.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Database.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include "platform/Plat_Random.h"
#include <algorithm>

namespace
{
// A team counts as human when its 0x2D40 column is not zero. The final inscription rewrites that
// column for national teams, so the answer for one of those can change when a championship race is
// prepared.
bool fn_bIsHuman(DBS_CDatabase *_poDatabase, i32x _iTeam)
{
    return DBS_CAccessor(_poDatabase, 0x2D40).iGet(EROW_Key, _iTeam) != 0;
}

// Linear search through the race's list, looked up by race key; an empty list gives false.
bool fn_bIsInList(DBS_CDatabase *_poDatabase, i32x _iRace, i32x _iTeam)
{
    DBS_CAccessor oList(_poDatabase, 0x851B);
    const i32x iSize = oList.GetListSize(EROW_Key, _iRace);
    for (i32x i = 0; i < iSize; i++)
        if (oList.iListGet(EROW_Key, _iRace, i) == _iTeam)
            return true;
    return false;
}

// The request draw of a second-division team outside the race's list and country.
f32x fn_fRequestChance(i32x _iClass, i32x _iRegistered, i32x _iRank)
{
    // The position of the class in this array is the column used in both tables below.
    static const i32x sa_iClasses[4] = {25, 28, 26, 29};
    // Base chance in percent, one row per band of registered teams.
    static const i32x sa3_iBase[3][4] = {{10, 20, 30, 50}, {60, 75, 90, 95}, {40, 50, 75, 80}};
    // Bonus in percent, one row per band of UCI rank. The last row is zero, so a team ranked below
    // tenth keeps the bare base chance.
    static const i32x sa4_iBonus[4][4] = {{60, 75, 90, 100}, {40, 50, 75, 80}, {20, 30, 40, 50}, {0, 0, 0, 0}};
    i32x iColumn = -1;
    for (i32x i = 0; i < 4; i++)
        if (sa_iClasses[i] == _iClass)
            iColumn = i;
    // A class outside the four columns gives 0, which the caller takes as a refusal without
    // drawing.
    if (iColumn < 0)
        return 0.0f;
    // Exactly 20 registered teams select row 0, 15 or fewer row 1, and any other number row 2.
    // With 18 teams, class 28 has a base of 50.
    const i32x iBase = _iRegistered == 20 ? 0 : (_iRegistered <= 15 ? 1 : 2);
    const i32x iBonus = _iRank <= 3 ? 0 : (_iRank <= 6 ? 1 : (_iRank <= 10 ? 2 : 3));
    // The sum is not capped. Class 28 with 14 registered teams and rank 5 gives 75 + 50 = 125,
    // which any draw up to 100 stays below, so that request is certain to pass.
    return f32x(sa3_iBase[iBase][iColumn] + sa4_iBonus[iBonus][iColumn]);
}
} // namespace

// Connects the three slots to their handlers. The year handler ignores its date and runs the same
// code as the init handler, so a change to m_fn_vInit affects both.
GM2_CGameProcess_InscriptionSeason::GM2_CGameProcess_InscriptionSeason()
{
    m_fn_vSetName("Season inscription");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_InscriptionSeason::m_fn_vDayTurn);
    m_oSlotYear.Bind1(this, &GM2_CGameProcess_InscriptionSeason::m_fn_vYearTurn);
    m_oSlotInit.Bind0(this, &GM2_CGameProcess_InscriptionSeason::m_fn_vInit);
}

// Runs the whole daily sequence for one date. The date goes into m_oDate before the steps start,
// because the wildcard calendar and the lookups of last year's results read that member instead of
// taking a parameter. A null date or a missing database leaves everything untouched.
void GM2_CGameProcess_InscriptionSeason::m_fn_vDayTurn(const Timer_CTime *_poDate)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase || !_poDate)
        return;
    m_fn_vLogStart();
    RegFire2(UpdateTeamRank, "score_i_UCI", "rank_i_UCI");
    RegFire2(UpdateTeamRankNoDivision, "score_i_UCI", "local_temp_sort");
    m_oDate = *_poDate;
    m_fn_vHumanListRequests();
    m_fn_vAnswerHumanRequests();
    m_fn_vWildcardsAndWorlds();

    const i32x iFrom = m_oDate.m_fn_iGetTime();
    // Dates are compared as seconds, so 30 days are 30 * 86400 = 2592000.
    const i32x iTo = iFrom + 30 * 86400;
    DBS_CAccessor oRaceKey(poDatabase, 0x8500), oDone(poDatabase, 0x850D);
    DBS_CAccessor oDate(poDatabase, "STA_race.fkIDfirst_stage.STA_stage.gene_i_computed_date");
    DBS_CAccessor oInvitation(poDatabase, "STA_race.fkIDnewUCI_class.STA_UCI_class.fkIDtype_invitation");
    const i32x iNumRaces = oRaceKey.GetNumRows();
    for (i32x i = 0; i < iNumRaces; i++)
    {
        const i32x iDate = oDate.iGet(EROW_Index, i);
        // Both bounds are strict: a race that starts at this very time or exactly 30 days later is
        // left out. Since this is a window and not a single day, a race missed on one day is
        // picked up on a later one, and the 0x850D flag keeps it from being inscribed twice.
        // Invitation type 4 is handled by the wildcard rounds instead.
        if (iDate > iFrom && iDate < iTo && oInvitation.iGet(EROW_Index, i) == 3 && oDone.iGet(EROW_Index, i) == 0)
            m_fn_vDirectInscription(oRaceKey.iGet(EROW_Index, i));
    }
    m_fn_vLogEnd();
}

// Prepares a new season and then plays one day turn at once, so that races already inside the 30
// day window get their teams without waiting for the next day signal.
void GM2_CGameProcess_InscriptionSeason::m_fn_vInit()
{
    if (!GM2_fn_poGetDatabase())
        return;
    m_fn_vLogStart();
    m_fn_vHumanListRequests();
    m_fn_vFirstDivisionInvitations();
    Timer_CTime oDate;
    // The date comes from GetCurrentDate because neither caller hands one over: init has none and
    // the year turn drops its own.
    oDate.m_fn_vSetLocalTime(RegFire0(GetCurrentDate));
    m_fn_vDayTurn(&oDate);
    m_fn_vLogEnd();
}

// Marks human teams that stand in the list of a race still open. It runs again every day turn, so
// it writes just where the invitation state is negative; a request, an answer or a wildcard state
// set meanwhile survives.
void GM2_CGameProcess_InscriptionSeason::m_fn_vHumanListRequests()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    DBS_CAccessor oRaceKey(poDatabase, 0x8500), oDone(poDatabase, 0x850D), oList(poDatabase, 0x851B);
    const i32x iNumRaces = oRaceKey.GetNumRows();
    for (i32x i = 0; i < iNumRaces; i++)
    {
        // The flag is set by the direct inscription and by the wildcard decision; from then on the
        // race's states are left alone here.
        if (oDone.iGet(EROW_Index, i) != 0)
            continue;
        const i32x iRace = oRaceKey.iGet(EROW_Index, i);
        const i32x iSize = oList.GetListSize(EROW_Index, i);
        for (i32x j = 0; j < iSize; j++)
        {
            const i32x iTeam = oList.iListGet(EROW_Index, i, j);
            // The key test comes first, so that a list entry without a team row is dropped before
            // its columns are read.
            if (DBS_CAccessor(poDatabase, 0x2DFF).IsKey(iTeam) && fn_bIsHuman(poDatabase, iTeam) &&
                RegFire2(GetInvitationState, iTeam, iRace) < 0)
                RegFire3(SetInvitationState, iTeam, iRace, GM2_INVITATION_HumanListed);
        }
    }
}

// Gives state FirstDivision to each team of division 10 whose 0x2D01 value is 1, for each race
// whose class carries the 0x410A flag. It overwrites whatever state the team had for that race.
// The wildcard opening later leaves these teams out by testing for this state.
void GM2_CGameProcess_InscriptionSeason::m_fn_vFirstDivisionInvitations()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    // The teams are gathered once, so the team table is not scanned again for each race.
    std::vector<i32x> aiTeams;
    DBS_CAccessor oTeamKey(poDatabase, 0x2D00), oDivision(poDatabase, 0x2D08), oState(poDatabase, 0x2D01);
    for (i32x i = 0; i < oTeamKey.GetNumRows(); i++)
        if (oDivision.iGet(EROW_Index, i) == 10 && oState.iGet(EROW_Index, i) == 1)
            aiTeams.push_back(oTeamKey.iGet(EROW_Index, i));
    // The two column accessor goes from the race to its class and reads the flag there.
    DBS_CAccessor oRaceKey(poDatabase, 0x8500), oFlag(poDatabase, 0x8503, 0x410A);
    for (i32x i = 0; i < oRaceKey.GetNumRows(); i++)
        if (oFlag.iGet(EROW_Index, i) != 0)
            for (i32x iTeam : aiTeams)
                RegFire3(SetInvitationState, iTeam, oRaceKey.iGet(EROW_Index, i), GM2_INVITATION_FirstDivision);
    // One synchronization after the whole batch, not one per state written.
    fn_vSendSynchronization(poDatabase);
}

// Fills a race straight from its list, without requests or draws, and closes it. The order of the
// two passes matters: human teams are first set to HumanNotInvited, then the listed teams are set
// to Subscribed. The other way round, a listed human team would end up as not invited.
void GM2_CGameProcess_InscriptionSeason::m_fn_vDirectInscription(i32x _iRace)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    DBS_CAccessor oTeamKey(poDatabase, 0x2D00), oNational(poDatabase, 0x2D42);
    DBS_CAccessor oUser(poDatabase, "DYN_team.fkIDuser_duplicate");
    for (i32x i = 0; i < oTeamKey.GetNumRows(); i++)
        if (oUser.iGet(EROW_Index, i) != 0 && oNational.iGet(EROW_Index, i) == 0)
            RegFire3(SetInvitationState, oTeamKey.iGet(EROW_Index, i), _iRace, GM2_INVITATION_HumanNotInvited);
    DBS_CAccessor oList(poDatabase, 0x851B);
    const i32x iSize = oList.GetListSize(EROW_Key, _iRace);
    ZV_ASSERT(iSize > 7, "not enough teams in race!!!");
    for (i32x i = 0; i < iSize; i++)
        RegFire3(SetInvitationState, oList.iListGet(EROW_Key, _iRace, i), _iRace, GM2_INVITATION_Subscribed);
    // Closes the race, so the day turn does not inscribe it again and m_fn_vHumanListRequests
    // skips it.
    DBS_CAccessor(poDatabase, 0x850D).iSet(EROW_Key, _iRace, 1);
}

// Answers the rows in state HumanRequest one by one in table order. Registrations are counted anew
// for each answer, so an earlier answer can change the outcome of a later one for the same race.
void GM2_CGameProcess_InscriptionSeason::m_fn_vAnswerHumanRequests()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    RegFire2(UpdateTeamRank, "score_i_UCI", "rank_i_UCI");
    // The answers write states: the requests are collected first.
    std::vector<std::pair<i32x, i32x>> aoRequests;
    DBS_CAccessor oTeam(poDatabase, 0x2E01), oRace(poDatabase, 0x2E02), oState(poDatabase, 0x2E03);
    for (i32x i = 0; i < oTeam.GetNumRows(); i++)
        if (oState.iGet(EROW_Index, i) == GM2_INVITATION_HumanRequest)
            aoRequests.emplace_back(oTeam.iGet(EROW_Index, i), oRace.iGet(EROW_Index, i));
    for (const auto &roRequest : aoRequests)
        m_fn_vAnswerRequest(roRequest.first, roRequest.second);
}

// Decides in two steps: first whether the team may come, then whether there is room. Division 10
// is accepted, division 11 by list, country or draw. An accepted team that finds the race full
// takes the place of a computer team.
void GM2_CGameProcess_InscriptionSeason::m_fn_vAnswerRequest(i32x _iTeam, i32x _iRace)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    const i32x iDivision = DBS_CAccessor(poDatabase, 0x2D08).iGet(EROW_Key, _iTeam);
    const i32x iRank = DBS_CAccessor(poDatabase, 0x2D22).iGet(EROW_Key, _iTeam);
    const i32x iMax = RegFire1(GetMaxTeamForRace, _iRace);
    const bool bListed = iDivision == 10 || fn_bIsInList(poDatabase, _iRace, _iTeam);
    const i32x iRegistered = i32x(GM2_fn_aiGetTeamRaces(poDatabase, _iRace, true).size());

    // Starting from false means that a team of neither division is refused, even when it is in the
    // race's list.
    bool bAccepted = false;
    if (iDivision == 10)
        bAccepted = true;
    else if (iDivision == 11)
    {
        if (bListed || DBS_CAccessor(poDatabase, 0x8501).iGet(EROW_Key, _iRace) == DBS_CAccessor(poDatabase, 0x2D0A).iGet(EROW_Key, _iTeam))
            bAccepted = true;
        else
        {
            // Races of other classes have no chance in the table: such a request is refused.
            const f32x fChance = fn_fRequestChance(DBS_CAccessor(poDatabase, 0x8503).iGet(EROW_Key, _iRace), iRegistered, iRank);
            // Class 28 with 18 registered teams and rank 8 has a chance of 50 + 30 = 80, so a draw
            // below 80 accepts the request. Testing for zero first saves the draw when there is no
            // chance.
            bAccepted = fChance > 0.0f && fn_poGetRandom()->m_fn_fRandRange(0.0f, 100.0f) < fChance;
        }
    }

    // Someone is pushed out just for a request that has passed the first step; a refused one costs
    // no other team its place.
    if (bAccepted && iRegistered >= iMax)
    {
        // Make room: one of the five computer teams with the lowest UCI score leaves.
        std::vector<i32x> aiComputer;
        DBS_CAccessor oUser(poDatabase, "DYN_team.fkIDuser_duplicate"), oScore(poDatabase, 0x2D21), oTeam(poDatabase, 0x2E01);
        for (i32x iTeamRace : GM2_fn_aiGetTeamRaces(poDatabase, _iRace, true))
        {
            const i32x iTeam = oTeam.iGet(EROW_Key, iTeamRace);
            // The asking team is left out so that it cannot be chosen to make room for itself.
            if (iTeam != _iTeam && oUser.iGet(EROW_Key, iTeam) == 0)
                aiComputer.push_back(iTeam);
        }
        std::stable_sort(aiComputer.begin(), aiComputer.end(),
                         [&](i32x _iA, i32x _iB) { return oScore.iGet(EROW_Key, _iA) < oScore.iGet(EROW_Key, _iB); });
        if (aiComputer.empty())
            // A full field of human teams has nobody to push out: the request cannot be met.
            bAccepted = false;
        else
        {
            // With fewer than five computer teams the draw covers those there are. The count is at
            // least 1 here because the empty case went the other way, so the modulo below is
            // valid.
            const i32x iCount = std::min(i32x(aiComputer.size()), 5);
            // One team leaves and one enters, so the size of the field stays the same.
            RegFire3(SetInvitationState, aiComputer[size_t(Plat_fn_iRand() % iCount)], _iRace, GM2_INVITATION_Refused);
        }
    }
    // The request always leaves state HumanRequest here, so the next day turn does not answer it
    // again.
    RegFire3(SetInvitationState, _iTeam, _iRace, bAccepted ? GM2_INVITATION_Subscribed : GM2_INVITATION_Refused);
}

// Creates one news item and addresses it privately to a single team, with the race as its sender.
// The caller must make sure that the team is human, as the assertion demands.
void GM2_CGameProcess_InscriptionSeason::m_fn_vSendNewsToTeam(i32x _iRace, i32x _iTeam, i32x _iType, i32x _iValue2, i32x _iValue3)
{
    ZV_ASSERT(fn_bIsHuman(GM2_fn_poGetDatabase(), _iTeam), "sending news to CPU team!");
    const i32x iNews = RegFire4(CreateNews, 1, _iType, _iValue2, _iValue3);
    RegFire2(SetNewsTeam, iNews, _iTeam);
    RegFire2(SetNewsRace, iNews, _iRace);
    RegFire3(SetNewsPrivate, iNews, 1, _iTeam);
    RegFire3(SetNewsSender, iNews, 4, _iRace);
}

// Sends one shared news item to the teams whose state for the race is in the mask. Bit n stands
// for state n, so the states must be written before this call. Computer teams are not filtered
// out, and the item is created even when no team matches.
void GM2_CGameProcess_InscriptionSeason::m_fn_vSendNewsToStates(i32x _iRace, i32x _iStateMask, i32x _iType, i32x _iValue2)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    std::vector<i32x> aiTeams;
    DBS_CAccessor oTeam(poDatabase, 0x2E01), oState(poDatabase, 0x2E03);
    for (i32x iTeamRace : GM2_fn_aiGetTeamRaces(poDatabase, _iRace, false))
    {
        const i32x iState = oState.iGet(EROW_Key, iTeamRace);
        // The range test keeps the shift defined for negative or large states. A mask of (1 << 3)
        // | (1 << 10) = 1032 picks Subscribed and FirstDivision.
        if (iState >= 0 && iState < 32 && (_iStateMask & (1 << iState)) != 0)
            aiTeams.push_back(oTeam.iGet(EROW_Key, iTeamRace));
    }
    const i32x iNews = RegFire4(CreateNews, 1, _iType, _iValue2, 1);
    RegFire3(SetNewsTeamList, iNews, aiTeams.data(), i32x(aiTeams.size()));
    RegFire2(SetNewsRace, iNews, _iRace);
    RegFire3(SetNewsSender, iNews, 4, _iRace);
}

// ------------------------------------------------------------------------------------------
// Final inscription

GM2_CGameProcess_FinalInscription::GM2_CGameProcess_FinalInscription()
{
    m_fn_vSetName("Final Inscription");
    m_oSlotPrepareRace.Bind2(this, &GM2_CGameProcess_FinalInscription::m_fn_vFinalInscription);
}

// Makes sure that a race about to start has teams. A race that already has some keeps them; an
// empty one gets a field chosen by the kind of race. For kind 2 the national teams are then linked
// to the users, whether or not the race was empty. The stage argument is not used.
void GM2_CGameProcess_FinalInscription::m_fn_vFinalInscription(i32x _iRace, i32x)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase || !DBS_CAccessor(poDatabase, 0x85FF).IsKey(_iRace))
        return;
    m_fn_vLogStart();
    const i32x iMode = RegFire0(GetGameMode);
    const i32x iClass = DBS_CAccessor(poDatabase, 0x8503).iGet(EROW_Key, _iRace);
    // Kind 0 takes any eligible team, kind 1 (class 14) teams with riders from the race's country,
    // kind 2 (classes 12 and 13) selects nobody, and kind 3 takes a partly random field from
    // divisions 10 and 11. Game modes other than career and season stay at 0.
    i32x iKind = 0;
    if (iMode == GM2_MODE_Career || iMode == GM2_MODE_Season)
        iKind = (iClass == 12 || iClass == 13) ? 2 : (iClass == 14 ? 1 : 3);

    if (GM2_fn_aiGetTeamRaces(poDatabase, _iRace, true).empty())
    {
        struct SCandidate
        {
            i32x m_iTeam;
            i32x m_iScore;
        };
        std::vector<SCandidate> aoCandidates;
        DBS_CAccessor oTeamKey(poDatabase, 0x2D00), oState(poDatabase, 0x2D01), oNational(poDatabase, 0x2D42),
            oDivision(poDatabase, 0x2D08);
        std::vector<i32x> aiTeams;
        for (i32x i = 0; i < oTeamKey.GetNumRows(); i++)
        {
            const i32x iTeam = oTeamKey.iGet(EROW_Index, i);
            // National teams, teams whose 0x2D01 value is not 1 and the two special teams cannot
            // fill up a race.
            if (oState.iGet(EROW_Index, i) == 1 && oNational.iGet(EROW_Index, i) == 0 && iTeam != DYN_team_LOOSER_TEAM &&
                iTeam != DYN_team_YOUNG_FREE_RIDERS)
                aiTeams.push_back(iTeam);
        }
        if (iKind == 0)
            for (i32x iTeam : aiTeams)
                aoCandidates.push_back({iTeam, 0});
        else if (iKind == 1)
        {
            const i32x iCountry = DBS_CAccessor(poDatabase, 0x8501).iGet(EROW_Key, _iRace);
            DBS_CAccessor oCountry(poDatabase, 0x1108);
            for (i32x iTeam : aiTeams)
            {
                i32x iCount = 0;
                for (i32x iCyclist : GM2_fn_aiGetTeamCyclists(poDatabase, iTeam))
                    if (oCountry.iGet(EROW_Key, iCyclist) == iCountry && GM2_fn_bCanRace(poDatabase, iCyclist))
                        iCount++;
                // The number of riders from the country who can race becomes the score, so a team
                // with six of them is preferred to one with two. A team with none is no candidate.
                if (iCount > 0)
                    aoCandidates.push_back({iTeam, iCount});
            }
        }
        else if (iKind == 3)
        {
            // The direction decides who survives the cut further down: ascending puts division 10
            // at the front, descending puts division 11 before it.
            const bool bAscending = DBS_CAccessor(poDatabase, "STA_race.fkIDdivision").iGet(EROW_Key, _iRace) == 1;
            std::stable_sort(aiTeams.begin(), aiTeams.end(), [&](i32x _iA, i32x _iB) {
                const i32x iA = oDivision.iGet(EROW_Key, _iA), iB = oDivision.iGet(EROW_Key, _iB);
                return bAscending ? iA < iB : iA > iB;
            });
            for (i32x iTeam : aiTeams)
            {
                const i32x iDivision = oDivision.iGet(EROW_Key, iTeam);
                if (iDivision == 10 || iDivision == 11)
                    aoCandidates.push_back({iTeam, 0});
            }
            CRandom *poRandom = fn_poGetRandom();
            const i32x iCount = i32x(aoCandidates.size());
            if (iCount > 0)
            {
                // A few swaps loosen the order without shuffling it fully. Fourteen swaps touch at
                // most 28 positions, so in a long list most teams stay where the division sort put
                // them.
                const i32x iSwaps = poRandom->m_fn_iRandRange(5, 14);
                for (i32x i = 0; i < iSwaps; i++)
                {
                    const i32x iA = poRandom->m_fn_iRandRange(0, iCount - 1), iB = poRandom->m_fn_iRandRange(0, iCount - 1);
                    if (iA >= 0 && iA < iCount && iB >= 0 && iB < iCount)
                        std::swap(aoCandidates[size_t(iA)], aoCandidates[size_t(iB)]);
                }
            }
            const i32x iLimit = poRandom->m_fn_iRandRange(17, 20);
            // The cut drops the end of the list; a list shorter than the limit is kept whole.
            if (i32x(aoCandidates.size()) > iLimit)
                aoCandidates.resize(size_t(iLimit));
        }
        const i32x iNumSelected = i32x(aoCandidates.size());
        if (iKind != 2)
            ZV_ASSERT(iNumSelected > 5 && iNumSelected < 25, "not a valid number of teams in race");

        // A strict order: a higher score first; on equal scores the higher division (first,
        // then second, then the others), then the earlier candidate.
        auto fn_iDivisionPoints = [&](i32x _iTeam) {
            const i32x iDivision = oDivision.iGet(EROW_Key, _iTeam);
            return iDivision == 10 ? 2 : (iDivision == 11 ? 1 : 0);
        };
        // The ranking works on a copy, so the states are later written in candidate order and not
        // in ranking order.
        std::vector<SCandidate> aoRanked = aoCandidates;
        std::stable_sort(aoRanked.begin(), aoRanked.end(), [&](const SCandidate &_roA, const SCandidate &_roB) {
            if (_roA.m_iScore != _roB.m_iScore)
                return _roA.m_iScore > _roB.m_iScore;
            return fn_iDivisionPoints(_roA.m_iTeam) > fn_iDivisionPoints(_roB.m_iTeam);
        });
        const i32x iMax = RegFire1(GetMaxTeamForRace, _iRace);
        std::vector<i32x> aiChosen;
        // With 22 candidates and room for 20, the two ranked last are not chosen and get no state
        // here.
        for (i32x i = 0; i < i32x(aoRanked.size()) && i < iMax; i++)
            aiChosen.push_back(aoRanked[size_t(i)].m_iTeam);
        for (const SCandidate &roCandidate : aoCandidates)
            if (std::find(aiChosen.begin(), aiChosen.end(), roCandidate.m_iTeam) != aiChosen.end())
                RegFire3(SetInvitationState, roCandidate.m_iTeam, _iRace, GM2_INVITATION_Subscribed);
    }

    if (iKind == 2)
    {
        DBS_CAccessor oTeam(poDatabase, 0x2E01), oCountry(poDatabase, 0x2D0A), oLink(poDatabase, 0x2D40);
        DBS_CAccessor oUserKey(poDatabase, 0x3A00), oUserTeam(poDatabase, 0x3A0B), oUserNational(poDatabase, 0x3A0D);
        DBS_CAccessor oActive(poDatabase, "GAM_user.game_i_active");
        for (i32x iTeamRace : GM2_fn_aiGetTeamRaces(poDatabase, _iRace, true))
        {
            const i32x iNational = oTeam.iGet(EROW_Key, iTeamRace);
            const i32x iCountry = oCountry.iGet(EROW_Key, iNational);
            i32x iUser = 0;
            // The search stops at the first active user whose own team has the same country, so a
            // national team gets one user at most. That user's row receives the national team in
            // return.
            for (i32x i = 0; i < oUserKey.GetNumRows() && iUser == 0; i++)
                if (oActive.iGet(EROW_Index, i) == 1 && oCountry.iGet(EROW_Key, oUserTeam.iGet(EROW_Index, i)) == iCountry)
                {
                    iUser = oUserKey.iGet(EROW_Index, i);
                    oUserNational.iSet(EROW_Index, i, iNational);
                }
            // Written even when no user was found: the 0 then clears an earlier link and the team
            // counts as a computer team.
            oLink.iSet(EROW_Key, iNational, iUser);
        }
    }
    m_fn_vLogEnd();
}
