// The race line-up: who holds the leaders' jerseys, the teams and riders in the server's order
// with their jerseys, and the riders' equipment (wheels, glasses).
#include "inraceclient/IRC2_Race_Abstract.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "gfshader/GFShaderContext.h"
#include "platform/Plat_Random.h"
#include <algorithm>
#include "engine/main/NiPictureConverter.h"
#include <cstdio>
#include <map>
#include <utility>

namespace
{
// Stands in only while no external switch is installed, and starts at 1, so riders share their
// team's texture unless something sets it otherwise.
i32x s_bOwnSharedTeamTextures = 1;
} // namespace

// Returns a reference because callers write through it as well as read it:
// m_fn_vInitTeamsAndCyclists stores the player's option here. The target is looked up at each
// call, so once a pointer is installed the fallback's value is no longer consulted.
i32x &fn_riSharedTeamTextures()
{
    // A null pointer means nobody shares the switch with this code.
    i32x *pbSwitch = IRC2_CAbstractRace::s_oSwitches.m_pbSharedTeamTextures;
    return pbSwitch ? *pbSwitch : s_bOwnSharedTeamTextures;
}

namespace
{
bool fn_bHasColumn(DBS_CDatabase *_poDatabase, i32x _iId)
{
    // One id addresses both levels: the whole id finds the table, its low byte the column. A null
    // database or table gives false, so callers can test before they build an accessor.
    DBS_CTable *poTable = _poDatabase ? _poDatabase->GetTable(_iId) : nullptr;
    return poTable && poTable->HasColumnId(_iId & 0xFF);
}

// (key, line-up position) of the rows whose position column holds 0 or more, by position.
std::vector<std::pair<i32x, i32x>> fn_aoLineUp(DBS_CDatabase *_poDatabase, i32x _iPositionId)
{
    // Stays empty when the database or the position column is absent, which callers see as a
    // line-up with nobody in it.
    std::vector<std::pair<i32x, i32x>> aoRows;
    if (!fn_bHasColumn(_poDatabase, _iPositionId))
        return aoRows;
    // Clearing the low byte leads to the key column of the same table: 0x112F gives 0x1100 and
    // 0x2D3C gives 0x2D00. Both accessors therefore walk the same rows with the same index.
    DBS_CAccessor oPosition(_poDatabase, _iPositionId), oKey(_poDatabase, _iPositionId & ~0xFF);
    for (i32x i = 0; i < oPosition.GetNumRows(); ++i)
    {
        const i32x iPosition = oPosition.iGet(EROW_Index, i);
        if (iPosition >= 0)
            aoRows.push_back({oKey.iGet(EROW_Index, i), iPosition});
    }
    // The stable sort keeps rows with equal positions in table order, so the result does not vary
    // from run to run.
    std::stable_sort(aoRows.begin(), aoRows.end(), [](const auto &_roA, const auto &_roB) { return _roA.second < _roB.second; });
    return aoRows;
}

// Indexed by jersey holder, so the order must follow the IRC2_JERSEY_ values, as must the table
// below. Each line takes one %s, the holder's last name. A \x escape swallows any hex digits that
// follow it, so a letter from a to f directly after \xe9 would need the string split.
const char *const s_a6_szHolderLine[IRC2_NUM_JERSEY_HOLDERS] = {
    "%s doit porter le maillot g\xe9n\xe9ral au temps\n",    "%s doit porter le maillot g\xe9n\xe9ral au points\n",
    "%s doit porter le maillot g\xe9n\xe9ral de la montagne\n", "%s doit porter le maillot g\xe9n\xe9ral des jeunes\n",
    "%s doit porter le maillot de leader au pro tour \n",      "%s doit porter le maillot de leader continental\n"};
const char *const s_a6_szNoHolderLine[IRC2_NUM_JERSEY_HOLDERS] = {
    "pas de maillot g\xe9n\xe9ral au temps\n",    "pas de maillot g\xe9n\xe9ral au points\n",
    "pas de maillot g\xe9n\xe9ral de la montagne\n", "pas de maillot g\xe9n\xe9ral  des jeunes\n",
    "pas de maillot de leader au pro tour\n",      "pas de maillot de leader continental\n"};
} // namespace

// ---------------------------------------------------------------- jersey kinds

IRC2_SChampionMarks IRC2_fn_oFilterMarks(const IRC2_SChampionMarks &_roMarks, i32x _iCategory, i32x _bTimeTrial)
{
    // The caller's marks stay untouched; the filter clears flags in a copy and never raises one.
    IRC2_SChampionMarks oMarks = _roMarks;
    const bool bNationalTeams = _iCategory == 12 || _iCategory == 13;
    if (bNationalTeams)
        oMarks.m_bWorld = oMarks.m_bFormerWorld = oMarks.m_bFormerWorldTimeTrial = 0;
    // The world time trial mark counts only in a time trial outside categories 12 and 13. The
    // former-champion variant is not tied to the stage type, so it survives a road stage.
    if (!_bTimeTrial || bNationalTeams)
        oMarks.m_bWorldTimeTrial = 0;
    // Category 14 loses the national marks too but keeps the world ones: a rider with both flags
    // set comes out with m_bWorld alone.
    if (_iCategory >= 12 && _iCategory <= 14)
        oMarks.m_bNational = oMarks.m_bFormerNational = 0;
    return oMarks;
}

// Hands out jerseys by key so that every kind turns up in a test race. A later rider overwrites an
// earlier holder, yet both wear the jersey, because m_fn_vInitTeamsAndCyclists chooses each
// rider's kind right after this call.
void IRC2_fn_vTestJersey(i32x _iKey, i32x *_a6_iHolders, IRC2_SChampionMarks &_roMarks)
{
    // The multiple of 13 is tested before the last digit: key 91 ends in 1 but is 7 * 13, so it
    // takes the general jersey and not the points one.
    if (_iKey % 13 == 0)
    {
        _a6_iHolders[IRC2_JERSEY_GENERAL] = _iKey;
        return;
    }
    switch (_iKey % 10)
    {
    case 1: _a6_iHolders[IRC2_JERSEY_POINTS] = _iKey; break;
    case 2: _a6_iHolders[IRC2_JERSEY_MOUNTAINS] = _iKey; break;
    case 3: _a6_iHolders[IRC2_JERSEY_YOUNG] = _iKey; break;
    case 4: _a6_iHolders[IRC2_JERSEY_PROTOUR] = _iKey; break;
    case 5: _a6_iHolders[IRC2_JERSEY_CONTINENTAL] = _iKey; break;
    // From here on the marks are raised on top of those read from the database, and the filter
    // that runs afterwards can still clear them.
    case 6: _roMarks.m_bFormerWorld = 1; break;
    case 7: _roMarks.m_bFormerWorldTimeTrial = 1; break;
    case 8: _roMarks.m_bFormerNational = 1; break;
    case 9: _roMarks.m_bWorld = 1; break;
    default: break;
    }
}

// Returns 0 for no special jersey, 1 to 6 for a leader's jersey (holder index plus one) and 7 to
// 11 for a champion's. A leader's jersey goes before any champion's mark.
i32x IRC2_fn_iChooseJerseyKind(i32x _iKey, const i32x *_a6_iHolders, const IRC2_SChampionMarks &_roMarks, i32x _iCategory,
                               const char *_szLastName, const char *_szCountry)
{
    const char *szName = _szLastName ? _szLastName : "";
    i32x iKind = 0;
    // The lowest index wins when a rider holds several jerseys: holder of 0 and 2 gives kind 1.
    // Key 0 is refused, since 0 in the holders means nobody and would match every vacant jersey.
    for (i32x j = 0; j < IRC2_NUM_JERSEY_HOLDERS && iKind == 0; ++j)
        if (_iKey != 0 && _a6_iHolders[j] == _iKey)
            iKind = j + 1;
    if (iKind == 0)
    {
        // The order of the tests is the order of precedence. A former world champion (11) comes
        // before a former national one (10), although his number is higher.
        if (_roMarks.m_bWorld)
            iKind = 7;
        else if (_roMarks.m_bWorldTimeTrial)
            iKind = 8;
        else if (_roMarks.m_bNational)
            iKind = 9;
        else if (_roMarks.m_bFormerWorld || _roMarks.m_bFormerWorldTimeTrial)
            iKind = 11;
        else if (_roMarks.m_bFormerNational)
            iKind = 10;
    }
    switch (iKind)
    {
    case 1: Log::m_fn_poPrint("%s porte le maillot g\xe9n\xe9ral au temps\n", szName); break;
    case 2: Log::m_fn_poPrint("%s porte le maillot g\xe9n\xe9ral aux points\n", szName); break;
    case 3: Log::m_fn_poPrint("%s porte le maillot g\xe9n\xe9ral de la montagne\n", szName); break;
    case 4: Log::m_fn_poPrint("%s porte le maillot g\xe9n\xe9ral de jeunes\n", szName); break;
    case 5: Log::m_fn_poPrint("%s porte le maillot du pro tour\n", szName); break;
    case 6: Log::m_fn_poPrint("%s porte le maillot du classement continental\n", szName); break;
    case 7: Log::m_fn_poPrint("%s porte le maillot de champion du monde\n", szName); break;
    case 8: Log::m_fn_poPrint("%s porte le maillot de champion du monde ITT\n", szName); break;
    case 9:
        Log::m_fn_poPrint("%s porte le maillot de champion national de son pays (%s)\n", szName, _szCountry ? _szCountry : "");
        break;
    case 10: Log::m_fn_poPrint("%s porte le lisere d ancien champion national de son pays\n", szName); break;
    case 11:
        // Kind 11 covers two marks, so the log looks at the marks again; with both set, the road
        // title is named.
        if (_roMarks.m_bFormerWorld)
            Log::m_fn_poPrint("%s porte le lisere d ancien champion du monde\n", szName);
        else
            Log::m_fn_poPrint("%s porte le lisere d ancien champion du monde ITT\n", szName);
        break;
    default: break;
    }
    // National team categories show no special jersey at all. The reset comes after the log, so a
    // line can name a leader's jersey that the rider is not given.
    if (_iCategory == 12 || _iCategory == 13)
        iKind = 0;
    return iKind;
}

// ---------------------------------------------------------------- jersey holders

void IRC2_CAbstractRace::m_fn_vInitJerseyHolders()
{
    // Fired before any reading, as the two columns it names are the ones the UCI part below relies
    // on.
    RegFire2(UpdateCyclistRank, "score_f_UCI", "rank_i_UCI");
    DBS_CDatabase *poDb = m_poClientDatabase;
    // The stage leads to its race, and the race to its category; both drive the filters at the
    // end.
    const i32x iRace = IRC2_fn_iGetClientInt(poDb, m_iStageKey, 0x9501);
    const i32x iCategory = IRC2_fn_iGetClientInt(poDb, iRace, 0x8503);
    // The game mode is read from the first row, and is 0 when the column or the row does not
    // exist. The accessors are built only after the column is known to be there.
    const i32x iGameMode =
        fn_bHasColumn(poDb, 0x3601) && DBS_CAccessor(poDb, 0x3601).GetNumRows() > 0 ? DBS_CAccessor(poDb, 0x3601).iGet(EROW_Index, 0) : 0;

    // Classifications 1, 3, 2 and 4: general, points, mountains, young riders.
    static const i32x s_a4_iType[4] = {1, 3, 2, 4};
    // All six columns are needed together; if one is absent, the first four holders keep the
    // values they had.
    if (fn_bHasColumn(poDb, 0xC401) && fn_bHasColumn(poDb, 0xC402) && fn_bHasColumn(poDb, 0xC404) &&
        fn_bHasColumn(poDb, 0xC405) && fn_bHasColumn(poDb, 0xC406) && fn_bHasColumn(poDb, 0xC407))
    {
        DBS_CAccessor oRace(poDb, 0xC401), oRider(poDb, 0xC402), oType(poDb, 0xC404), oValue(poDb, 0xC405),
            oRank(poDb, 0xC406), oState(poDb, 0xC407);
        for (i32x j = 0; j < 4; ++j)
        {
            std::vector<std::pair<i32x, i32x>> aoRows; // (rank, rider)
            for (i32x i = 0; i < oRace.GetNumRows(); ++i)
                if (oRace.iGet(EROW_Index, i) == iRace && oType.iGet(EROW_Index, i) == s_a4_iType[j] &&
                    oState.iGet(EROW_Index, i) == 1 && oValue.iGet(EROW_Index, i) > 0)
                    aoRows.push_back({oRank.iGet(EROW_Index, i), oRider.iGet(EROW_Index, i)});
            // Best rank first, with ties left in table order.
            std::stable_sort(aoRows.begin(), aoRows.end(), [](const auto &_roA, const auto &_roB) { return _roA.first < _roB.first; });
            // Classification j looks at no more than j + 1 riders. The j classifications before it
            // can have taken at most j different riders, so among j + 1 different ones at least
            // one is free.
            const i32x iTried = std::min(i32x(aoRows.size()), j + 1);
            for (i32x r = 0; r < iTried; ++r)
            {
                const i32x iRider = aoRows[size_t(r)].second;
                // Searches only the holders already settled in this loop. If rider 5 leads both
                // general and points, the points jersey passes over him and goes to the second in
                // that classification.
                const bool bHolds = std::find(m_a6_iJerseyHolders, m_a6_iJerseyHolders + j, iRider) != m_a6_iJerseyHolders + j;
                // The last candidate is taken even if he already holds a jersey. That happens when
                // the classification has too few rows: with rider 5 alone in points, he holds
                // both, and IRC2_fn_iChooseJerseyKind then dresses him in the general one.
                if (!bHolds || r == iTried - 1)
                {
                    m_a6_iJerseyHolders[j] = iRider;
                    break;
                }
            }
        }
    }

    // The UCI leaders.
    DBS_CTable *poCyclists = poDb ? poDb->GetTable(0x11FF) : nullptr;
    // These columns are looked up by name and may not exist in the database; without both, no UCI
    // leader is searched.
    if (poCyclists && poCyclists->GetColumnIndex("rank_i_UCI", true) >= 0 && poCyclists->GetColumnIndex("score_f_UCI", true) >= 0)
    {
        DBS_CAccessor oRank(poDb, "DYN_cyclist.rank_i_UCI"), oScore(poDb, "DYN_cyclist.score_f_UCI"), oKey(poDb, 0x1100);
        std::vector<i32x> aiLeaders;
        // Rank 1 alone is not enough: a rider with no points yet may carry it, so the score must
        // be above 0.
        for (i32x i = 0; i < oRank.GetNumRows(); ++i)
            if (oRank.iGet(EROW_Index, i) == 1 && oScore.fGet(EROW_Index, i) > 0.0f)
                aiLeaders.push_back(oKey.iGet(EROW_Index, i));
        ZV_ASSERT(aiLeaders.size() <= 2,
                  fn_szFormat("Invalid number of leader for UCI classifications (%d leader(s))", i32x(aiLeaders.size())));
        // With more than two leaders, only the first two in table order are used.
        if (aiLeaders.size() >= 2)
        {
            // A read in two steps: the rider's 0x1105 gives his team's key, and 0x2D08 is then
            // read for that team.
            const i32x iLevel = IRC2_fn_iGetClientInt(poDb, aiLeaders[0], 0x1105, 0x2D08);
            // Only the first leader's level is examined and the other rider gets the other jersey.
            // If the first has level 11 he is the continental leader and the second takes the pro
            // tour.
            const bool bFirstContinental = iLevel == 11;
            m_a6_iJerseyHolders[IRC2_JERSEY_CONTINENTAL] = bFirstContinental ? aiLeaders[0] : aiLeaders[1];
            m_a6_iJerseyHolders[IRC2_JERSEY_PROTOUR] = bFirstContinental ? aiLeaders[1] : aiLeaders[0];
        }
        else if (aiLeaders.size() == 1 && iGameMode == 4)
            m_a6_iJerseyHolders[IRC2_JERSEY_PROTOUR] = aiLeaders[0];
    }
    // Applied last, so it also clears holders found above. The two category ranges, 20 to 24 and
    // 25 to 30, do not overlap: at most one of these two jerseys remains in a race.
    if (!(iCategory >= 20 && iCategory <= 24 && (iGameMode == 1 || iGameMode == 4)))
        m_a6_iJerseyHolders[IRC2_JERSEY_PROTOUR] = 0;
    if (!(iCategory >= 25 && iCategory <= 30 && iGameMode == 1))
        m_a6_iJerseyHolders[IRC2_JERSEY_CONTINENTAL] = 0;

    // Logged after the filters, so the lines describe the final holders.
    for (i32x j = 0; j < IRC2_NUM_JERSEY_HOLDERS; ++j)
    {
        if (m_a6_iJerseyHolders[j] != 0)
            Log::m_fn_poPrint(s_a6_szHolderLine[j], IRC2_fn_szGetClientString(poDb, m_a6_iJerseyHolders[j], 0x111D));
        else
            Log::m_fn_poPrint("%s", s_a6_szNoHolderLine[j]);
    }
}

// ---------------------------------------------------------------- teams and riders

void IRC2_CAbstractRace::m_fn_vInitTeamsAndCyclists()
{
    // The holders must be settled by m_fn_vInitJerseyHolders beforehand, since each rider's jersey
    // kind is chosen from them in the loop below.
    DBS_CDatabase *poDb = m_poClientDatabase;
    const i32x iRace = IRC2_fn_iGetClientInt(poDb, m_iStageKey, 0x9501);
    const i32x iCategory = IRC2_fn_iGetClientInt(poDb, iRace, 0x8503);
    const i32x iStageType = IRC2_fn_iGetClientInt(poDb, m_iStageKey, 0x9505);
    // Any stage type other than 1 counts as a time trial here, including 2 and 3, for which
    // m_fn_vCreatePackets makes its two time trial packets.
    const i32x bTimeTrial = iStageType != 1 ? 1 : 0;
    // The option is inverted: a value of 0 turns shared team textures on, any other value turns
    // them off.
    fn_riSharedTeamTextures() = RegFire1(ReadOption, 32) == 0.0f ? 1 : 0;
    const bool bTeamTextures = fn_riSharedTeamTextures() != 0;

    const std::vector<std::pair<i32x, i32x>> aoTeams = fn_aoLineUp(poDb, 0x2D3C);
    // Every composition of the line-up starts from this one blank jersey.
    NiPictureConverter *poConverter = NiPictureConverter::GetPictureConverter();
    // Stays null if there is no converter, and is passed on as it is to the jersey calls.
    NiPixelDataPtr spBlank = poConverter ? poConverter->ReadPicture("ZV_Textures/cycliste/cycliste_ref_d.tga", nullptr) : nullptr;
    char a64_cText[64];
    for (size_t i = 0; i < aoTeams.size(); ++i)
    {
        // A team's index in m_vecTeams is its rank in the sorted list. The riders below look their
        // team up by the position column itself, so the two agree when positions run 0, 1, 2
        // without gaps.
        m_vecTeams.push_back(new IRC2_CTeam(aoTeams[i].first));
        if (bTeamTextures)
        {
            snprintf(a64_cText, sizeof(a64_cText), "team texture %i/%i", i32x(i) + 1, i32x(aoTeams.size()));
            RegFire5(TaskProgress, i32x(i), i32x(aoTeams.size()), 0, 1.0f, a64_cText);
            m_vecTeams.back()->m_poJerseyTexture = m_oInRaceWorld.m_fn_spGetTeamJersey(spBlank, m_vecTeams.back(), i32x(i));
        }
    }

    std::vector<std::pair<i32x, i32x>> aoCyclists = fn_aoLineUp(poDb, 0x112F);
    const i32x iNumPreRaceCyclist = i32x(aoCyclists.size());
    ZV_ASSERT(iNumPreRaceCyclist < 200, "too many cyclists");
    // The server races at most MAX_MANAGED_CYCLISTS riders: no index, pick or buffer goes beyond.
    if (iNumPreRaceCyclist > MAX_MANAGED_CYCLISTS)
    {
        for (size_t k = MAX_MANAGED_CYCLISTS; k < aoCyclists.size(); ++k)
            Log::m_fn_poPrint("[client] cyclist %d left out: the race holds %d riders\n", aoCyclists[k].first, MAX_MANAGED_CYCLISTS);
        // The list is sorted by position, so the riders dropped are those at the end of the
        // line-up.
        aoCyclists.resize(MAX_MANAGED_CYCLISTS);
    }
    // Counted after the cut; the progress display and rider indexes both use this reduced number.
    const i32x n = i32x(aoCyclists.size());
    for (i32x k = 0; k < n; ++k)
    {
        const i32x iKey = aoCyclists[size_t(k)].first;
        snprintf(a64_cText, sizeof(a64_cText), "cyclist texture %i/%i", k + 1, n);
        RegFire5(TaskProgress, k, n, 0, 1.0f, a64_cText);

        const bool bNationalTeams = iCategory == 12 || iCategory == 13;
        // In national team categories the rider's team comes from another column than his usual
        // one.
        const i32x iTeamKey = IRC2_fn_iGetClientInt(poDb, iKey, bNationalTeams ? 0x1135 : 0x1105);
        // A rider without a team key gets -1, which the range test below turns into no team.
        const i32x iTeamIndex = iTeamKey > 0 ? IRC2_fn_iGetClientInt(poDb, iTeamKey, 0x2D3C) : -1;
        // With shared textures the number is the team's index; otherwise it is the rider's own
        // value.
        const i32x iTextureNumber = bTeamTextures ? iTeamIndex : IRC2_fn_iGetClientInt(poDb, iKey, 0x1189);

        // The index k runs from 0 without gaps, and m_fn_vInitPackets later registers riders under
        // the manager's indexes.
        IRC2_CCyclist *poCyclist = m_oCyclistManager.m_fn_vAddCyclist(bTimeTrial, iKey, k);
        IRC2_CTeam *poTeam = iTeamIndex >= 0 && iTeamIndex < i32x(m_vecTeams.size()) ? m_vecTeams[size_t(iTeamIndex)] : nullptr;
        // The key is compared as well as the index, so a rider never joins a team that merely
        // stands at that place. If it fails, he still races and gets his jersey, but belongs to no
        // team.
        if (poTeam && poTeam->m_iKey == iTeamKey)
            poTeam->m_fn_vAddCyclist(poCyclist);
        else
            Log::m_fn_poPrint("[client] cyclist %d: his team %d is not in the race\n", iKey, iTeamKey);
        poCyclist->m_oLastName = IRC2_fn_szGetClientString(poDb, iKey, 0x111D);
        poCyclist->m_oFirstName = IRC2_fn_szGetClientString(poDb, iKey, 0x111E);
        poCyclist->m_fn_vSetRace(this);

        IRC2_SChampionMarks oMarks;
        // No column is read for m_bFormerWorldTimeTrial; in this function only the test jersey
        // raises it.
        oMarks.m_bWorld = IRC2_fn_iGetClientInt(poDb, iKey, 0x118E);
        oMarks.m_bWorldTimeTrial = IRC2_fn_iGetClientInt(poDb, iKey, 0x118F);
        oMarks.m_bNational = IRC2_fn_iGetClientInt(poDb, iKey, 0x118D);
        oMarks.m_bFormerWorld = IRC2_fn_iGetClientInt(poDb, iKey, 0x118B);
        oMarks.m_bFormerNational = IRC2_fn_iGetClientInt(poDb, iKey, 0x118C);
        // Must come before the filter and the choice of kind, which work on what it changes.
        if (s_oSwitches.m_bTestJersey)
            IRC2_fn_vTestJersey(iKey, m_a6_iJerseyHolders, oMarks);
        oMarks = IRC2_fn_oFilterMarks(oMarks, iCategory, bTimeTrial);
        poCyclist->m_iJerseyKind = IRC2_fn_iChooseJerseyKind(iKey, m_a6_iJerseyHolders, oMarks, iCategory, poCyclist->m_oLastName.c_str(),
                                                             IRC2_fn_szGetClientString(poDb, iKey, 0x1108, 0x4E03));
        // Asked for last, when the rider already has his names, race and jersey kind, since the
        // call receives the rider himself.
        poCyclist->m_poJerseyTexture = m_oInRaceWorld.m_fn_spGetCyclistJersey(spBlank, poCyclist, iTextureNumber, iRace);
    }
    // The client database is not a distributed one here, so nothing is synchronised.
    m_oInRaceWorld.m_fn_vClearTextureCache();
}

// ---------------------------------------------------------------- equipment

void IRC2_CAbstractRace::m_fn_vInitCyclistEquipment()
{
    DBS_CDatabase *poDb = m_poClientDatabase;
    std::map<i32x, i32x> mapWheelUse;
    // Emptied first so that a second call does not append; entry i then belongs to rider i.
    m_vecGlassesDraws.clear();
    for (i32x i = 0; i < m_oCyclistManager.m_fn_iGetNumCyclists(); ++i)
    {
        IRC2_CCyclist *poCyclist = m_oCyclistManager.m_fn_poGetCyclist(i);
        // Stage type 1 and the other types use different bicycles, hence two columns.
        const i32x iBicycle = IRC2_fn_iGetClientInt(poDb, poCyclist->m_iKey, m_iStageType == 1 ? 0x1131 : 0x1132);
        poCyclist->m_iFrontWheelKey = IRC2_fn_iGetClientInt(poDb, iBicycle, 0x1802, 0x5918);
        poCyclist->m_iRearWheelKey = IRC2_fn_iGetClientInt(poDb, iBicycle, 0x1804, 0x5918);
        poCyclist->m_iGlassesKey = Plat_fn_iRand() % 3;
        m_vecGlassesDraws.push_back(poCyclist->m_iGlassesKey);
        // Front and rear are counted separately, so a rider with the same key on both adds 2: ten
        // such riders need 20 places in that wheel's buffer.
        ++mapWheelUse[poCyclist->m_iFrontWheelKey];
        ++mapWheelUse[poCyclist->m_iRearWheelKey];
    }
    // 2. One wheel buffer per wheel type, sized by its users.
    NiAVObjectPtr spWheelScene = IRC2_CWorld::s_pfnLoadScene ? IRC2_CWorld::s_pfnLoadScene("./ZV_Meshes/Cycliste/roue2.nif") : nullptr;
    // A raw pointer into the loaded scene, valid as long as spWheelScene holds that scene.
    NiTriShape *poWheel = spWheelScene ? NiDynamicCast<NiTriShape>(spWheelScene->FindByName("Roue_av_LOD3")) : nullptr;
    // The model must also have a texturing property; a shape without one is treated like an absent
    // model.
    if (poWheel && NiDynamicCast<NiTexturingProperty>(poWheel->GetProperty(NiProperty::TEXTURING)))
        for (const auto &roUse : mapWheelUse)
        {
            const char *szTexture = fn_szGetTexturePath(roUse.first);
            Log::m_fn_poPrint("key %i (%s) has %i occurences\n", roUse.first, szTexture, roUse.second);
            m_oInRaceWorld.m_fn_vCreateWheelBuffer(roUse.first, roUse.second, poWheel, szTexture);
            NiTriShape *poShape = m_oInRaceWorld.m_mapWheelBuffers[roUse.first]->m_fn_poGetShape();
            poShape->AttachProperty(m_oInRaceWorld.m_fn_spGetAlphaProperty());
            poShape->RefreshProperties();
        }
    else
        Log::m_fn_poPrint("[client] no wheel model: wheels are not drawn\n");
    // 3. One shadow buffer for every rider and 15 vehicles.
    NiAVObjectPtr spShadowScene = IRC2_CWorld::s_pfnLoadScene ? IRC2_CWorld::s_pfnLoadScene("./ZV_Meshes/Cycliste/shadow.nif") : nullptr;
    NiTriShape *poShadow = spShadowScene ? NiDynamicCast<NiTriShape>(spShadowScene->FindByName("Editable Mesh")) : nullptr;
    if (poShadow)
    {
        m_oInRaceWorld.m_fn_vCreateShadowBuffer(m_oCyclistManager.m_fn_iGetNumCyclists() + 15, poShadow, "zv_textures/cycliste/shadow.tga");
        NiTriShape *poShape = m_oInRaceWorld.m_poShadowBuffer->m_fn_poGetShape();
        poShape->SetName("FakyShadow");
        // The framework keeps this flag when it prepares the shape's shaders: shadows are drawn
        // in buffer order, never sorted among the translucent objects.
        GFGeomContextExtraData *poContext = new GFGeomContextExtraData;
        poContext->m_kContext.SetNoSorting(true);
        poShape->AddExtraDataByKey("GFGeometryContext", poContext);
        NiAlphaProperty *poAlpha = new NiAlphaProperty;
        poAlpha->SetAlphaBlending(true);
        poShape->AttachProperty(poAlpha);
        NiZBufferProperty *poDepth = new NiZBufferProperty;
        poDepth->SetZBufferTest(true);
        // Nearer geometry still hides a shadow through the depth test, but a shadow leaves no
        // depth behind, so overlapping shadows do not cut each other out.
        poDepth->SetZBufferWrite(false);
        poShape->AttachProperty(poDepth);
        poShape->RefreshProperties();
    }
    else
        Log::m_fn_poPrint("[client] no shadow model: shadows are not drawn\n");
}

// Needs the riders to have been added already. A rider for whom no node comes back is passed over.
void IRC2_CAbstractRace::m_fn_vPrepareCyclistNodes()
{
    // The node is made once here and hidden again: the frame shows it while the rider is seen.
    for (i32x i = 0; i < m_oCyclistManager.m_fn_iGetNumCyclists(); ++i)
        if (NiAVObject *poNode = m_oInRaceWorld.m_fn_spGetCyclistNode(m_oCyclistManager.m_fn_poGetCyclist(i)))
            poNode->SetAppCulled(true);
}
