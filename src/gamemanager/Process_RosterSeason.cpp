// The season roster process: the squads of the world and national championships, and the
// leaders who planned a race completed by the team's helpers in the best form.
#include "gamemanager/Process_RosterSeason.h"
#include "basic/Assert.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Database.h"
#include "gamemanager/Common.h"
#include "gamemanager/GameManager_Abstract.h"
#include <algorithm>

GM2_CGameProcess_RosterSeason::GM2_CGameProcess_RosterSeason()
{
    m_fn_vSetName("Season roster");
    m_oSlotPrepareRace.Bind2(this, &GM2_CGameProcess_RosterSeason::m_fn_vPrepareRace);
}

// Splits races by UCI class: world championships trim a stored preselection, class 14 ranks the
// riders of the race's country, and any other race combines planned leaders with helpers. Each
// path builds a new roster for each team and sends it through SetRoster, even when it stayed
// empty. The stage argument is ignored.
void GM2_CGameProcess_RosterSeason::m_fn_vPrepareRace(i32x _iRace, i32x)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return;
    m_fn_vLogStart();
    std::vector<i32x> aiTeams;
    DBS_CAccessor oTeam(poDatabase, 0x2E01);
    for (i32x iTeamRace : GM2_fn_aiGetTeamRaces(poDatabase, _iRace, true))
        aiTeams.push_back(oTeam.iGet(EROW_Key, iTeamRace));
    const i32x iClass = DBS_CAccessor(poDatabase, 0x8503).iGet(EROW_Key, _iRace);
    if (iClass == STA_UCI_class_WorldChampionship || iClass == STA_UCI_class_WorldChampionshipITT)
        for (i32x iTeam : aiTeams)
        {
            GM2_CRoster oRoster;
            m_fn_vSelectWorldChampionship(oRoster, iTeam, _iRace);
            RegFire3(SetRoster, _iRace, iTeam, &oRoster);
        }
    else if (iClass == 14)
    {
        GM2_tdCriteriumFunction pfnCriterium = nullptr;
        // The relief of the race's first stage picks the criterion. With a relief other than 1, 2
        // or 4 the pointer stays null and no ranking is computed.
        switch (DBS_CAccessor(poDatabase, "STA_race.fkIDfirst_stage.STA_stage.fkIDrelief").iGet(EROW_Key, _iRace))
        {
        case 1: pfnCriterium = GM2_fn_fCriteriumSeasonRosterA; break;
        case 2: pfnCriterium = GM2_fn_fCriteriumSeasonRosterB; break;
        case 4: pfnCriterium = GM2_fn_fCriteriumSeasonRosterC; break;
        default: break;
        }
        // Declared outside the block because the ranks reference taken below points into it and is
        // used by the whole team loop.
        GM2_CRankTable oRanks;
        if (pfnCriterium)
        {
            const i32x iCountry = DBS_CAccessor(poDatabase, 0x8501).iGet(EROW_Key, _iRace);
            DBS_CAccessor oKey(poDatabase, 0x1100), oCountry(poDatabase, 0x1108);
            DBS_CAccessor oCanRace(poDatabase, "DYN_cyclist.fkIDcyclist_state.STA_cyclist_state.gene_b_canrace");
            std::vector<i32x> aiField;
            // The field is limited to riders of the race's country who are able to race. Rows are
            // walked by index, so the key is read from its own column before it is stored.
            for (i32x i = 0; i < oKey.GetNumRows(); i++)
                if (oCountry.iGet(EROW_Index, i) == iCountry && oCanRace.iGet(EROW_Index, i) != 0)
                    aiField.push_back(oKey.iGet(EROW_Index, i));
            oRanks.m_fn_iComputeFor(poDatabase, aiField, pfnCriterium, 2000, 1);
        }
        DBS_CAccessor oCyclistTeam(poDatabase, 0x1105);
        const CCyclistRanks &roRanks = oRanks.m_fn_roGetRanks();
        for (i32x iTeam : aiTeams)
        {
            GM2_CRoster oRoster;
            GM2_CSortedList oList;
            // The country was ranked once; each team now picks out its own riders, keyed by their
            // rank in that shared field.
            for (i32x i = 0; i < roRanks.m_fn_iGetNumCyclists(); i++)
                if (oCyclistTeam.iGet(EROW_Key, roRanks.m_fn_iGetCyclist(i)) == iTeam)
                    oList.m_fn_vInsert(roRanks.m_fn_iGetCyclist(i), roRanks.m_fn_iGetRank(i, 0));
            m_fn_vSelectNationalChampionship(oRoster, iTeam, _iRace, oList);
            RegFire3(SetRoster, _iRace, iTeam, &oRoster);
        }
    }
    else
        for (i32x iTeam : aiTeams)
        {
            GM2_CRoster oRoster;
            m_fn_vSelectLeadersAndHelpers(oRoster, iTeam, _iRace);
            RegFire3(SetRoster, _iRace, iTeam, &oRoster);
        }
    m_fn_vLogEnd();
}

// Squad size from the race class (first row road race, second row time trial) and the country
// class 1 to 4. A time trial with country class 2 gives 3. Another race class or country class
// gives 0, which makes the selection loop add nobody.
i32x GM2_CGameProcess_RosterSeason::m_fn_iGetWorldChampionshipSize(i32x _iTeam, i32x _iRace)
{
    static const i32x sa2_iSizes[2][4] = {{9, 7, 5, 3}, {4, 3, 2, 1}};
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    const i32x iClass = DBS_CAccessor(poDatabase, 0x8503).iGet(EROW_Key, _iRace);
    if (iClass != STA_UCI_class_WorldChampionship && iClass != STA_UCI_class_WorldChampionshipITT)
    {
        ZV_ASSERT(false, "not a valid UCI class for a world championship");
        return 0;
    }
    const i32x iCountryClass = DBS_CAccessor(poDatabase, 0x2D0A, 0x4E04).iGet(EROW_Key, _iTeam);
    if (iCountryClass < 1 || iCountryClass > 4)
        return 0;
    return sa2_iSizes[iClass == STA_UCI_class_WorldChampionship ? 0 : 1][iCountryClass - 1];
}

// Cuts the stored preselection down to the allowed squad size, keeping its order, so the riders
// named first have priority.
void GM2_CGameProcess_RosterSeason::m_fn_vSelectWorldChampionship(GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace)
{
    GM2_fn_vCheckSelection(_roRoster, _iTeam, _iRace);
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    const i32x iSize = m_fn_iGetWorldChampionshipSize(_iTeam, _iRace);
    // Copied: the roster that GetRoster answers is refilled by its next call.
    const GM2_CRoster *poStored = static_cast<const GM2_CRoster *>(RegFire2(GetRoster, _iRace, _iTeam));
    // Without a stored roster the squad stays empty.
    if (!poStored)
        return;
    const GM2_CRoster oPreselection = *poStored;
    DBS_CAccessor oCyclists(poDatabase, 0x11FF);
    DBS_CAccessor oRosterable(poDatabase, "DYN_cyclist.fkIDcyclist_state.STA_cyclist_state.gene_b_rosterable");
    // The limit counts riders added, not riders looked at, so an unavailable one does not use up a
    // place. With size 3 and a preselection A, B, C, D where B is not rosterable, the squad is A,
    // C, D.
    for (i32x i = 0; i < oPreselection.m_fn_iGetNumCyclists() && _roRoster.m_fn_iGetNumCyclists() < iSize; i++)
    {
        const i32x iCyclist = oPreselection.m_fn_iGetCyclist(i);
        // The key is checked first because a stored roster may name a rider who is no longer in
        // the table; his state is read only when the row exists.
        if (oCyclists.IsKey(iCyclist) && oRosterable.iGet(EROW_Key, iCyclist) != 0)
            _roRoster.m_fn_vAddCyclist(iCyclist, 0);
    }
}

void GM2_CGameProcess_RosterSeason::m_fn_vSelectNationalChampionship(GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace, GM2_CSortedList &_roList)
{
    GM2_fn_vCheckSelection(_roRoster, _iTeam, _iRace);
    // At most nine riders, taken from the head of the list; a shorter list is taken whole.
    const i32x iCount = std::min(9, _roList.m_fn_iGetNum());
    for (i32x i = 0; i < iCount; i++)
        _roRoster.m_fn_vAddCyclist(_roList.m_fn_iGetId(i), 0);
}

// Planned leaders enter first, up to the race maximum. Helpers are considered only when the
// leaders are fewer than the race minimum, and are chosen by points summed from two orderings of
// the candidates.
void GM2_CGameProcess_RosterSeason::m_fn_vSelectLeadersAndHelpers(GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace)
{
    GM2_fn_vCheckSelection(_roRoster, _iTeam, _iRace);
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    // The race's own maximum is also capped by the roster constant, so a larger database value
    // cannot push the selection past it.
    const i32x iMax = std::min(DBS_CAccessor(poDatabase, 0x8518).iGet(EROW_Key, _iRace), i32x(DEF_ROSTER_MAX_CYCLIST));
    const i32x iMin = DBS_CAccessor(poDatabase, 0x8517).iGet(EROW_Key, _iRace);
    DBS_CAccessor oCyclists(poDatabase, 0x11FF), oTeam(poDatabase, 0x1105), oType(poDatabase, 0x110B);
    DBS_CAccessor oCanRace(poDatabase, "DYN_cyclist.fkIDcyclist_state.STA_cyclist_state.gene_b_canrace");

    // 1. The leaders who planned the race, by leader type.
    std::vector<i32x> aiLeaders;
    DBS_CAccessor oProgramCyclist(poDatabase, 0x1D01), oProgramRace(poDatabase, 0x1D02);
    // Rider and race are read at the same row index of the programme table. A row counts only if
    // the rider still exists, belongs to this team and can race.
    for (i32x i = 0; i < oProgramCyclist.GetNumRows(); i++)
    {
        const i32x iCyclist = oProgramCyclist.iGet(EROW_Index, i);
        if (oProgramRace.iGet(EROW_Index, i) == _iRace && oCyclists.IsKey(iCyclist) && oTeam.iGet(EROW_Key, iCyclist) == _iTeam &&
            oCanRace.iGet(EROW_Key, iCyclist) != 0)
            aiLeaders.push_back(iCyclist);
    }
    // Lower leader types come first, which decides who stays out when there are more leaders than
    // places. The stable sort keeps programme order within a type.
    std::stable_sort(aiLeaders.begin(), aiLeaders.end(),
                     [&](i32x _iA, i32x _iB) { return oType.iGet(EROW_Key, _iA) < oType.iGet(EROW_Key, _iB); });
    // The membership test keeps a rider with two programme rows for this race from entering twice.
    for (i32x iCyclist : aiLeaders)
        if (_roRoster.m_fn_iGetNumCyclists() < iMax && !_roRoster.m_fn_bHasCyclist(iCyclist))
            _roRoster.m_fn_vAddCyclist(iCyclist, 0);

    // 2-3. Helpers, when the leaders do not reach the minimum.
    i32x iNeed = iMin - i32x(aiLeaders.size());
    // Four leaders for a minimum of six leave a need of 2; with the minimum reached, the roster
    // holds leaders only.
    if (iNeed <= 0)
        return;
    std::vector<i32x> aiCandidates;
    for (i32x iCyclist : GM2_fn_aiGetTeamCyclists(poDatabase, _iTeam))
    {
        const i32x iLeaderType = oType.iGet(EROW_Key, iCyclist);
        // Helpers come from these three leader types only. A leader already chosen may be among
        // them; the final walk deals with that case.
        if (oCanRace.iGet(EROW_Key, iCyclist) != 0 && (iLeaderType == 26 || iLeaderType == 25 || iLeaderType == 33))
            aiCandidates.push_back(iCyclist);
    }
    const i32x iNum = i32x(aiCandidates.size());

    // 4. Points from the places in race points and in form.
    std::vector<i32x> aiPoints(static_cast<size_t>(iNum), 0);
    // Sorts the candidates by one column, highest first, and adds 10 points for the first place
    // down to 1 for the tenth, then 0. Equal values keep candidate order.
    auto fn_vAddPlaces = [&](i32x _iColumn) {
        DBS_CAccessor oValue(poDatabase, _iColumn);
        // Indices are sorted instead of riders, so the points stay aligned with aiCandidates.
        std::vector<i32x> aiOrder(static_cast<size_t>(iNum));
        for (i32x i = 0; i < iNum; i++)
            aiOrder[size_t(i)] = i;
        std::stable_sort(aiOrder.begin(), aiOrder.end(), [&](i32x _iA, i32x _iB) {
            return oValue.fGet(EROW_Key, aiCandidates[size_t(_iA)]) > oValue.fGet(EROW_Key, aiCandidates[size_t(_iB)]);
        });
        for (i32x p = 0; p < iNum; p++)
            aiPoints[size_t(aiOrder[size_t(p)])] += std::max(10 - p, 0);
    };
    // The two calls add into the same points, so a candidate first in both columns reaches 20.
    fn_vAddPlaces(0x1158);
    fn_vAddPlaces(0x1155);

    // 5-6. Places in points order (among equal points the later row first), walked in row order.
    for (i32x i = 0; i < iNum; i++)
    {
        // Counts the candidates ahead of this one, which gives each a distinct position. Points
        // 12, 15, 12 give positions 2, 0, 1, so with a need of 2 the second and third are taken
        // and the first is passed over.
        i32x iPosition = 0;
        for (i32x j = 0; j < iNum; j++)
            if (aiPoints[size_t(j)] > aiPoints[size_t(i)] || (aiPoints[size_t(j)] == aiPoints[size_t(i)] && j > i))
                iPosition++;
        if (iPosition >= iNeed)
            continue;
        // A candidate already in the roster fills no new place, so the need grows by one and the
        // position limit moves down for the rows still to be walked.
        if (_roRoster.m_fn_bHasCyclist(aiCandidates[size_t(i)]))
            iNeed++;
        else if (_roRoster.m_fn_iGetNumCyclists() < iMax)
            _roRoster.m_fn_vAddCyclist(aiCandidates[size_t(i)], 0);
    }
}
