// Stage preparation. The working sets grow with the data: a race of more than 200 riders or 32
// teams, or a database of more than 256 teams, loses nobody.
#include "gamemanager/Process_PrepareTeamsForStage.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "data/File.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "gamemanager/CustomTour.h"
#include "gamemanager/Roster.h"
#include "gamemanager/SeasonTables.h"
#include "stagebuilder/StageHolder.h"
#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
// Prepares the data a stage needs before it is ridden: which race each team and rider is in, which
// ladder teams stay selected, and the favourites of the stage. The first class answers its slots
// by reading accessors on the game database and writing the results back into it, so the database
// is what the steps share. Favourites are either teams ranked by average characteristics or riders
// ranked by a weighted score that depends on the stage. The second class rebuilds the race column
// of the riders for a date, and its three slots all end in m_fn_vUpdateForTime.
void s_fn_vReport(const char *_szMessage)
{
    // A null message becomes an empty text, because building a std::string from a null pointer is
    // undefined.
    const std::string oMessage = _szMessage ? _szMessage : "";
    ZV_ASSERT(false, oMessage.c_str());
    LOG_LINE("[Process_PrepareTeamsForStage] %s", oMessage.c_str());
}

// Position k names the characteristic stored as a[k] for the score formulas: a[0] is
// characteristic 5, a[6] is 8 and a[7] is 9. The last three places hold 2, 3 and 4, which
// m_fn_vSetFavorisForStage adjusts with another signal, so reordering this table changes both the
// formulas and that split.
const i32x s_a12_iCaracOrder[GM2_FAVORITE_CARACS] = {5, 0, 11, 6, 10, 1, 8, 9, 7, 2, 3, 4};

bool s_fn_bStageHasCobbles(DBS_CDatabase *_poDatabase, i32x _iStage)
{
    // Ladder mode takes the stage's file name from another column than the normal game.
    const bool bLadder = RegFire0(GetLadderMode) != 0;
    const char *szFile = DBS_CAccessor(_poDatabase, bLadder ? 0x9535 : 0x9529).szGet(EROW_Key, _iStage);
    // The name is checked before it is joined to the path; a missing or refused name makes the
    // stage count as having no cobbles.
    if (!szFile || !GM2_fn_bIsSafeFileName(szFile))
        return false;
    std::string oPath = fn_szGetRootDirectory();
    // The separator is added only to a non-empty root without one, so an empty root yields the
    // relative path "ZV_Stages/" plus the file name.
    if (!oPath.empty() && oPath.back() != '/')
        oPath += '/';
    return fn_bStageHasPavedSections((oPath + "ZV_Stages/" + szFile).c_str());
}
} // namespace

GM2_CGameProcess_PrepareTeamsForStage::GM2_CGameProcess_PrepareTeamsForStage()
{
    m_fn_vSetName("Prepare team for stage");
    // This slot is only bound here, while the two below are also connected to their signals.
    m_oSlotSetTeamsRace.Bind1(this, &GM2_CGameProcess_PrepareTeamsForStage::m_fn_vSetTeamsRace);
    m_oSlotSetFavoris.Bind1(this, &GM2_CGameProcess_PrepareTeamsForStage::m_fn_vSetFavorisForStage, "SetFavorisForStage");
    RegSignal_SetFavorisForStage()->Connect(&m_oSlotSetFavoris, true);
    m_oSlotSelectLadderTeams.Bind0(this, &GM2_CGameProcess_PrepareTeamsForStage::m_fn_vSelectLadderTeams, "SelectLadderTeams");
    RegSignal_SelectLadderTeams()->Connect(&m_oSlotSelectLadderTeams, true);
}

GM2_CGameProcess_PrepareTeamsForStage::~GM2_CGameProcess_PrepareTeamsForStage()
{
    // The slots point back to this object, so they are cut before it goes and no signal can call
    // into a destroyed process.
    m_oSlotSetTeamsRace.DisconnectAll();
    m_oSlotSetFavoris.DisconnectAll();
    m_oSlotSelectLadderTeams.DisconnectAll();
}

i32x GM2_CGameProcess_PrepareTeamsForStage::m_fn_vSetTeamsRace(i32x _iStage)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    m_fn_vLogStart();
    const i32x iRace = DBS_CAccessor(poDatabase, 0x9501).iGet(EROW_Key, _iStage);
    DBS_CAccessor oTeamRace(poDatabase, 0x2D0B);
    // Clearing first leaves 0 for each team without an entry in this race; the loop below then
    // fills in the teams that have one.
    oTeamRace.iSetAllRows(0);
    DBS_CAccessor oTeam(poDatabase, 0x2E01);
    for (i32x iRow : GM2_fn_aiGetTeamRaces(poDatabase, iRace, true))
        oTeamRace.iSet(EROW_Key, oTeam.iGet(EROW_Key, iRow), iRace);
    m_fn_vLogEnd();
    return 0;
}

// Thins out the teams in ladder mode and does nothing otherwise. Only riders with a non-zero
// 0x1117 value count: with 14 of them a team is deselected and those riders lose their team, with
// 15 it stays as it is.
i32x GM2_CGameProcess_PrepareTeamsForStage::m_fn_vSelectLadderTeams()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase || RegFire0(GetLadderMode) == 0)
        return 0;
    DBS_CAccessor oTeamKey(poDatabase, 0x2D00), oSelected(poDatabase, 0x2D2B), oCyclistTeam(poDatabase, 0x1105),
        oLadder(poDatabase, 0x1117);
    // Dropped teams are gathered over the whole pass, so the team lists of 0x851B need rewriting
    // just once afterwards.
    std::set<i32x> oDropped;
    for (i32x i = 0; i < oTeamKey.GetNumRows(); i++)
    {
        const i32x iTeam = oTeamKey.iGet(EROW_Index, i);
        std::vector<i32x> aiRows;
        for (i32x c = 0; c < oCyclistTeam.GetNumRows(); c++)
            if (oCyclistTeam.iGet(EROW_Index, c) == iTeam && oLadder.iGet(EROW_Index, c) != 0)
                aiRows.push_back(c);
        // Teams 61 and 62 are never deselected here whatever their size, but their counted riders
        // are released even when there are 15 or more.
        const bool bSpecial = iTeam == 61 || iTeam == 62;
        if (aiRows.size() < 15 && !bSpecial)
        {
            oSelected.iSet(EROW_Index, i, 0);
            oDropped.insert(iTeam);
        }
        if (aiRows.size() < 15 || bSpecial)
            for (i32x c : aiRows)
                oCyclistTeam.iSet(EROW_Index, c, 0);
    }
    DBS_CAccessor oTeams(poDatabase, 0x851B);
    for (i32x i = 0; i < oTeams.GetNumRows(); i++)
    {
        // The remaining entries are copied out in their order before the list is resized, since
        // the cells are then overwritten from the front.
        std::vector<i32x> aiKept;
        const i32x iSize = oTeams.GetListSize(EROW_Index, i);
        for (i32x e = 0; e < iSize; e++)
            if (!oDropped.count(oTeams.iListGet(EROW_Index, i, e)))
                aiKept.push_back(oTeams.iListGet(EROW_Index, i, e));
        // Equal sizes mean that no dropped team was in this list, so the row is left untouched.
        if (i32x(aiKept.size()) == iSize)
            continue;
        oTeams.SetListSize(EROW_Index, i, i32x(aiKept.size()));
        for (size_t e = 0; e < aiKept.size(); e++)
            oTeams.iListSet(EROW_Index, i, i32x(e), aiKept[e]);
    }
    return 0;
}

// Ranks the favourites and writes their keys to row 0 of the favourites table, best first. Stages
// whose 0x9505 value is 3 get teams; the others get riders scored by m_fn_fGetFavoriteScore.
i32x GM2_CGameProcess_PrepareTeamsForStage::m_fn_vSetFavorisForStage(i32x _iStage)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    // The flag is inverted: a setting of 1 gives 0, and any other value gives 1.
    const i32x iNoBonus = DBS_CAccessor(poDatabase, 0x3611).iGet(EROW_Index, 0) == 1 ? 0 : 1;
    const i32x iRace = DBS_CAccessor(poDatabase, 0x9501).iGet(EROW_Key, _iStage);
    const i32x iMaxTeams = RegFire1(GetMaxTeamForRace, iRace);
    DBS_CAccessor oFavorites(poDatabase, 0x2CFF);
    // The results are written by index to row 0, so that row must exist first.
    if (oFavorites.GetNumRows() == 0)
        oFavorites.AddRow(EROW_Index, 0);

    if (DBS_CAccessor(poDatabase, 0x9505).iGet(EROW_Key, _iStage) == 3)
    {
        DBS_CAccessor oTeamKey(poDatabase, 0x2D00), oTeamRace(poDatabase, 0x2D0B), oCyclistKey(poDatabase, 0x1100),
            oCyclistRace(poDatabase, 0x1101), oCyclistTeam(poDatabase, 0x1105);
        std::vector<std::pair<f32x, i32x>> aoTeams;
        for (i32x i = 0; i < oTeamKey.GetNumRows(); i++)
        {
            // The team and rider race columns must already be filled for this race, by
            // m_fn_vSetTeamsRace and the rider update; teams and riders not marked there are
            // ignored.
            if (oTeamRace.iGet(EROW_Index, i) != iRace)
                continue;
            const i32x iTeam = oTeamKey.iGet(EROW_Index, i);
            f32x fSum7 = 0.0f, fSum4 = 0.0f;
            i32x n = 0;
            for (i32x c = 0; c < oCyclistKey.GetNumRows(); c++)
            {
                if (oCyclistRace.iGet(EROW_Index, c) != iRace || oCyclistTeam.iGet(EROW_Index, c) != iTeam)
                    continue;
                const i32x iCyclist = oCyclistKey.iGet(EROW_Index, c);
                fSum7 += RegFire2(GetCyclistCarac, 7, iCyclist);
                fSum4 += RegFire2(GetCyclistCarac, 4, iCyclist);
                n++;
            }
            // A team without riders in the race scores 0 and ranks last.
            f32x fScore = n > 0 ? 0.8f * (fSum7 / f32x(n)) + 0.2f * (fSum4 / f32x(n)) : 0.0f;
            // Small teams lose points: 5 with seven riders, 10 with six, 20 with five or fewer.
            // Six riders averaging 70 and 65 get 0.8 * 70 + 0.2 * 65 = 69, less 10, so 59; a team
            // without riders ends at -20.
            fScore -= n == 7 ? 5.0f : n == 6 ? 10.0f : n <= 5 ? 20.0f : 0.0f;
            aoTeams.push_back({fScore, iTeam});
        }
        ZV_ASSERT(i32x(aoTeams.size()) <= iMaxTeams, "More than 20 teams ???");
        ZV_ASSERT(!aoTeams.empty(), "No team participating to this race");
        // The stable sort keeps teams of equal score in table order, so the same data gives the
        // same favourites.
        std::stable_sort(aoTeams.begin(), aoTeams.end(), [](auto &a, auto &b) { return a.first > b.first; });
        // Team favourites fill columns 0x2C11 to 0x2C15; places beyond the number of teams are set
        // to 0, which clears what an earlier stage left.
        for (i32x k = 0; k < GM2_FAVORITE_TEAMS; k++)
            DBS_CAccessor(poDatabase, 0x2C11 + k).iSet(EROW_Index, 0, size_t(k) < aoTeams.size() ? aoTeams[size_t(k)].second : 0);
        return 0;
    }

    // Riders come from the roster lists of the race's rows, not from the riders' race column, and
    // those with a non-zero 0x1130 value are left out.
    DBS_CAccessor oWithdrawal(poDatabase, 0x1130), oRoster(poDatabase, 0x2E04), oRowRace(poDatabase, 0x2E02);
    std::vector<i32x> aiRiders;
    for (i32x i = 0; i < oRowRace.GetNumRows(); i++)
    {
        if (oRowRace.iGet(EROW_Index, i) != iRace)
            continue;
        for (i32x e = 0; e < oRoster.GetListSize(EROW_Index, i); e++)
        {
            const i32x iCyclist = oRoster.iListGet(EROW_Index, i, e);
            if (oWithdrawal.iGet(EROW_Key, iCyclist) == 0)
                aiRiders.push_back(iCyclist);
        }
    }
    std::vector<std::pair<f32x, i32x>> aoRiders;
    for (i32x iCyclist : aiRiders)
    {
        f32x a12_fCaracs[GM2_FAVORITE_CARACS];
        // The first nine characteristics use GetRendement, which also takes the raw value; the
        // last three use GetRendementEndurance, which does not.
        for (i32x k = 0; k < 9; k++)
        {
            const f32x fCarac = RegFire2(GetCyclistCarac, s_a12_iCaracOrder[k], iCyclist);
            a12_fCaracs[k] = RegFire2(GetCharacWithRendement, fCarac, RegFire5(GetRendement, poDatabase, iCyclist, _iStage, fCarac, iNoBonus));
        }
        for (i32x k = 9; k < GM2_FAVORITE_CARACS; k++)
        {
            const f32x fCarac = RegFire2(GetCyclistCarac, s_a12_iCaracOrder[k], iCyclist);
            a12_fCaracs[k] = RegFire2(GetCharacWithRendement, fCarac, RegFire4(GetRendementEndurance, poDatabase, iCyclist, _iStage, iNoBonus));
        }
        aoRiders.push_back({m_fn_fGetFavoriteScore(_iStage, a12_fCaracs), iCyclist});
    }
    std::stable_sort(aoRiders.begin(), aoRiders.end(), [](auto &a, auto &b) { return a.first > b.first; });
    // The sixteen riders fill columns 0x2C01 to 0x2C10, directly below the team columns. Raising
    // GM2_FAVORITE_CYCLISTS would overwrite the first team favourite.
    for (i32x k = 0; k < GM2_FAVORITE_CYCLISTS; k++)
        DBS_CAccessor(poDatabase, 0x2C01 + k).iSet(EROW_Index, 0, size_t(k) < aoRiders.size() ? aoRiders[size_t(k)].second : 0);
    return 0;
}

// Chooses one weighted sum by stage kind, relief R, the value w, the 0x9512 flag and cobbles. The
// weights of each formula add up to 1, so scores stay on the scale of the characteristics: kind 2
// with R 1 and a[7] = 80, a[3] = 70, a[4] = 60 gives 64 + 7 + 6 = 77. The array must be in the
// order of s_a12_iCaracOrder.
f32x GM2_CGameProcess_PrepareTeamsForStage::m_fn_fGetFavoriteScore(i32x _iStage, const f32x *a)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase || !a)
        return 0.0f;
    const i32x iKind = DBS_CAccessor(poDatabase, 0x9505).iGet(EROW_Key, _iStage);
    const i32x R = DBS_CAccessor(poDatabase, 0x9506).iGet(EROW_Key, _iStage);
    const f32x w = DBS_CAccessor(poDatabase, 0x9518).fGet(EROW_Key, _iStage);
    const bool bFirst = DBS_CAccessor(poDatabase, 0x9512).iGet(EROW_Key, _iStage) == 1;
    if (R < 1 || R > 4)
    {
        s_fn_vReport("Unknown relief");
        return 0.0f;
    }
    if (iKind == 2)
    {
        if (R == 1)
            return 0.8f * a[7] + 0.1f * a[3] + 0.1f * a[4];
        if (R == 2)
            return 0.7f * a[7] + 0.15f * a[1] + 0.05f * a[3] + 0.1f * a[4];
        // Reliefs 3 and 4 share this formula; other values were rejected above.
        return 0.75f * a[0] + 0.1f * a[3] + 0.15f * a[4];
    }
    // Looked up after the kind 2 formulas, which do not depend on cobbles, so those stages skip
    // the file check.
    const bool bCobbles = s_fn_bStageHasCobbles(poDatabase, _iStage);
    if (R >= 3)
    {
        // Mountain stages have no cobbled formula, so this combination is reported and each rider
        // scores 0.
        if (bCobbles)
        {
            s_fn_vReport("can't have cobble in mountain");
            return 0.0f;
        }
        return w >= 10.0f ? 0.6f * a[0] + 0.1f * a[3] + 0.1f * a[4] + 0.2f * a[6] : 0.7f * a[0] + 0.15f * a[3] + 0.15f * a[4];
    }
    // A value of exactly 10 is not wide here, whereas the mountain formula above switches at 10
    // itself.
    const bool bWide = w > 10.0f;
    if (bFirst && bCobbles)
        return R == 1 ? 0.55f * a[8] + 0.3f * a[5] + 0.15f * a[3] : 0.1f * a[5] + 0.15f * a[6] + 0.4f * a[8] + 0.2f * a[1] + 0.15f * a[3];
    if (bFirst)
    {
        if (R == 1)
            return bWide ? 0.4f * a[5] + 0.4f * a[6] + 0.2f * a[3] : 0.2f * a[3] + 0.5f * a[5] + 0.15f * a[1] + 0.15f * a[6];
        return bWide ? 0.6f * a[1] + 0.25f * a[3] + 0.15f * a[6] : 0.7f * a[1] + 0.2f * a[3] + 0.1f * a[0];
    }
    if (bCobbles)
        return R == 1 ? 0.1f * a[5] + 0.25f * a[8] + 0.5f * a[6] + 0.15f * a[3] : 0.15f * a[3] + 0.35f * a[8] + 0.35f * a[1] + 0.15f * a[6];
    // What is left is relief 1 or 2, without cobbles and without the 0x9512 flag.
    if (R == 1)
        return bWide ? 0.1f * a[5] + 0.75f * a[6] + 0.15f * a[3] : 0.1f * a[5] + 0.35f * a[6] + 0.4f * a[1] + 0.15f * a[3];
    return bWide ? 0.15f * a[3] + 0.15f * a[0] + 0.55f * a[1] + 0.15f * a[6] : 0.65f * a[1] + 0.2f * a[0] + 0.15f * a[3];
}

// ------------------------------------------------------------------------------------------
// The race of each rider

GM2_CGameProcess_UpdateCyclistRace::GM2_CGameProcess_UpdateCyclistRace()
{
    m_fn_vSetName("Update cyclist race");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_UpdateCyclistRace::m_fn_vUpdateForDate);
    m_oSlotStage.Bind1(this, &GM2_CGameProcess_UpdateCyclistRace::m_fn_vUpdateForStage);
    m_oSlotCurrentStage.Bind1(this, &GM2_CGameProcess_UpdateCyclistRace::m_fn_vUpdateForCurrentStage);
}

GM2_CGameProcess_UpdateCyclistRace::~GM2_CGameProcess_UpdateCyclistRace()
{
    m_oSlotDay.DisconnectAll();
    m_oSlotStage.DisconnectAll();
    m_oSlotCurrentStage.DisconnectAll();
}

// Rebuilds the riders' race column for one date. The entries that race on that date are collected
// first, then the column is cleared and refilled from their rosters, so a rider in none of them
// ends with 0.
void GM2_CGameProcess_UpdateCyclistRace::m_fn_vUpdateForTime(i32x _iDate)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return;
    m_fn_vLogStart();
    // Participation is refreshed before GM2_fn_bTeamRaceDoesRace is asked about each entry below.
    RegFire0(UpdateTeamRaceParticipation);
    DBS_CAccessor oKey(poDatabase, 0x2E00), oRace(poDatabase, 0x2E02), oTeam(poDatabase, 0x2E01), oFirst(poDatabase, 0x850B),
        oLast(poDatabase, 0x850C), oDate(poDatabase, 0x9504);
    DBS_CAccessor oCyclistRace(poDatabase, 0x1101), oNational(poDatabase, 0x1135), oCyclistTeam(poDatabase, 0x1105);
    std::vector<i32x> aiRows;
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iRace = oRace.iGet(EROW_Index, i), iRow = oKey.iGet(EROW_Index, i);
        // Both ends count: a race is taken on the date of its first stage, on that of its last
        // stage and in between.
        if (oDate.iGet(EROW_Key, oFirst.iGet(EROW_Key, iRace)) <= _iDate && oDate.iGet(EROW_Key, oLast.iGet(EROW_Key, iRace)) >= _iDate &&
            GM2_fn_bTeamRaceDoesRace(poDatabase, iRow))
            aiRows.push_back(iRow);
    }
    oCyclistRace.iSetAllRows(0);
    for (i32x iRow : aiRows)
    {
        const i32x iRace = oRace.iGet(EROW_Key, iRow), iTeam = oTeam.iGet(EROW_Key, iRow);
        const GM2_CRoster *poRoster = static_cast<const GM2_CRoster *>(RegFire1(GetRoster2, iRow));
        if (!poRoster)
            continue;
        // A copy: the roster object is refilled by the next request.
        const GM2_CRoster oRoster = *poRoster;
        for (i32x c = 0; c < oRoster.m_fn_iGetNumCyclists(); c++)
        {
            const i32x iCyclist = oRoster.m_fn_iGetCyclist(c);
            // A rider can hold one race at a time. The clearing above makes 0 mean not yet placed,
            // so another value here shows him in two rosters on the same date.
            ZV_ASSERT(oCyclistRace.iGet(EROW_Key, iCyclist) == 0, "cyclist already register in another race");
            // Exactly one of the two team columns must name the entry's team; a rider matching
            // both fails just like one matching neither.
            ZV_ASSERT((oNational.iGet(EROW_Key, iCyclist) == iTeam) ^ (oCyclistTeam.iGet(EROW_Key, iCyclist) == iTeam), "not a valid team");
            oCyclistRace.iSet(EROW_Key, iCyclist, iRace);
        }
    }
    m_fn_vLogEnd();
}

i32x GM2_CGameProcess_UpdateCyclistRace::m_fn_vUpdateForDate(const Timer_CTime *_poDate)
{
    // A null date leaves the riders' races as they are.
    if (_poDate)
        m_fn_vUpdateForTime(_poDate->m_fn_iGetTime());
    return 0;
}

i32x GM2_CGameProcess_UpdateCyclistRace::m_fn_vUpdateForStage(i32x _iStage)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    m_fn_vLogStart();
    // The stage matters only through its date, so riders of other races running that day are
    // updated too.
    m_fn_vUpdateForTime(DBS_CAccessor(poDatabase, 0x9504).iGet(EROW_Key, _iStage));
    m_fn_vLogEnd();
    return 0;
}

i32x GM2_CGameProcess_UpdateCyclistRace::m_fn_vUpdateForCurrentStage(i32x)
{
    m_fn_vLogStart();
    // The argument of the slot is ignored; the stage comes from GetCurrentStageID.
    m_fn_vUpdateForStage(RegFire0(GetCurrentStageID));
    m_fn_vLogEnd();
    return 0;
}
