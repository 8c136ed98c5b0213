// Leader types: national specialists, stage-race and one-day specialists of the first division,
// sprinters and national types of the other teams, then each team's leftovers; and the form
// peaks every typed rider's season is built around.
#include "gamemanager/Process_FindLeaderTypes.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Database.h"
#include "gamemanager/Common.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include <cstdio>

namespace
{
// One band of a leader type's draw, with the season's two form peaks as day and month. A band
// starts where the one before it ends, so it stores only its upper limit.
struct SPeaks
{
    f32x m_fBelow; // the band ends before this draw
    i32x m_iDay1, m_iMonth1, m_iDay2, m_iMonth2;
};
// The bands must stand in rising order, because the search takes the first one whose limit lies
// above the draw.
struct SPeakTable
{
    i32x m_iLeaderType;
    std::vector<SPeaks> m_aoBands;
};

// Draws go up to 100, so a last band with this limit catches whatever the earlier ones leave, a
// draw of exactly 100 included.
const f32x INF = 1000.0f;

// Built once, on the first call, and then shared by reference. Each type this process assigns has
// an entry; a new type without one would fall back to the default peaks. For type 15, a draw of 60
// passes the limits 25 and 50 and takes the third band: 23 May and 15 August.
const std::vector<SPeakTable> &fn_roPeakTables()
{
    static const std::vector<SPeakTable> s_oTables = {
        {15, {{25, 14, 3, 23, 5}, {50, 16, 5, 25, 7}, {75, 23, 5, 15, 8}, {INF, 20, 5, 19, 9}}},
        {16, {{25, 21, 4, 21, 7}, {50, 16, 7, 24, 9}, {75, 16, 5, 25, 7}, {INF, 21, 3, 21, 7}}},
        {17, {{20, 4, 7, 15, 9}, {40, 14, 6, 17, 9}, {60, 4, 4, 12, 9}, {80, 21, 4, 11, 9}, {INF, 26, 5, 14, 9}}},
        {18,
         {{16.666666f, 27, 3, 15, 6},
          {33.333332f, 13, 3, 15, 5},
          {50, 1, 5, 17, 7},
          {66.666664f, 1, 5, 21, 8},
          {83.333336f, 29, 4, 2, 10},
          {INF, 15, 6, 2, 10}}},
        {19, {{25, 6, 4, 11, 9}, {50, 10, 3, 22, 5}, {75, 6, 4, 20, 7}, {INF, 15, 5, 24, 7}}},
        {20, {{25, 13, 3, 10, 6}, {50, 12, 3, 3, 7}, {75, 15, 3, 10, 7}, {INF, 7, 3, 20, 6}}},
        {21, {{20, 18, 4, 15, 8}, {40, 20, 4, 10, 8}, {60, 20, 4, 22, 8}, {80, 20, 4, 13, 10}, {INF, 20, 3, 15, 8}}},
        {22,
         {{16.7f, 11, 4, 27, 6}, {33.3f, 11, 4, 1, 8}, {50, 9, 4, 12, 8}, {66.7f, 4, 4, 10, 8}, {83.3f, 4, 4, 12, 9}, {INF, 24, 3, 10, 8}}},
        {23,
         {{14.285714f, 16, 5, 11, 7},
          {28.571428f, 14, 3, 23, 5},
          {42.857143f, 14, 3, 11, 7},
          {57.142857f, 16, 5, 12, 9},
          {71.42857f, 11, 7, 10, 10},
          {85.71429f, 28, 3, 12, 9},
          {INF, 6, 7, 15, 9}}},
        {24, {{25, 7, 3, 16, 5}, {50, 1, 5, 10, 7}, {75, 8, 5, 28, 8}, {INF, 15, 5, 20, 9}}},
        {25,
         {{12.5f, 14, 3, 18, 7},
          {25, 25, 4, 20, 7},
          {37.5f, 14, 7, 24, 9},
          {50, 23, 5, 18, 8},
          {62.5f, 14, 3, 23, 5},
          {75, 11, 4, 19, 9},
          {87.5f, 23, 5, 19, 9},
          {INF, 20, 6, 19, 9}}},
        {26,
         {{12.5f, 15, 2, 26, 4},
          {25, 22, 2, 20, 8},
          {37.5f, 21, 3, 22, 8},
          {50, 28, 3, 19, 9},
          {62.5f, 11, 4, 3, 10},
          {75, 11, 4, 8, 8},
          {87.5f, 11, 4, 27, 6},
          {INF, 18, 4, 29, 8}}},
        {28,
         {{16.666666f, 22, 2, 16, 5},
          {33.333332f, 28, 3, 29, 8},
          {50, 28, 2, 27, 6},
          {66.666664f, 25, 4, 12, 9},
          {83.333336f, 23, 5, 8, 8},
          {INF, 15, 2, 12, 9}}},
        {29, {{25, 15, 2, 12, 6}, {50, 27, 3, 20, 8}, {75, 30, 3, 15, 6}, {INF, 20, 2, 3, 7}}},
        {30, {{25, 25, 3, 15, 8}, {50, 25, 4, 20, 8}, {75, 10, 3, 22, 5}, {INF, 27, 2, 15, 5}}},
        {31, {{20, 17, 2, 30, 4}, {40, 23, 3, 10, 8}, {60, 20, 3, 4, 6}, {80, 25, 2, 10, 5}, {INF, 12, 5, 13, 8}}},
        {32, {{25, 27, 2, 20, 5}, {50, 30, 3, 30, 7}, {75, 6, 4, 7, 8}, {INF, 1, 4, 1, 8}}},
        {33,
         {{7.142857f, 15, 2, 26, 4},
          {14.285714f, 15, 2, 16, 5},
          {21.428572f, 15, 2, 12, 7},
          {28.571428f, 14, 3, 30, 5},
          {35.714287f, 21, 3, 13, 6},
          {42.857143f, 28, 3, 15, 8},
          {50, 28, 3, 30, 9},
          {57.142857f, 18, 4, 18, 7},
          {64.28571f, 18, 4, 15, 8},
          {71.42857f, 18, 4, 19, 9},
          {78.57143f, 16, 5, 25, 7},
          {85.71429f, 13, 6, 22, 8},
          {92.85714f, 11, 7, 23, 9},
          {INF, 14, 7, 10, 10}}},
    };
    return s_oTables;
}

f32x fn_fDraw100()
{
    return fn_poGetRandom()->m_fn_fRandRange(0.0f, 100.0f);
}

// An entry a/b of the stage-race table: 15 below a, 16 below b, else 17.
i32x fn_iSplit(f32x _fDraw, f32x _fA, f32x _fB)
{
    return _fDraw < _fA ? 15 : (_fDraw < _fB ? 16 : 17);
}
} // namespace

GM2_CGameProcess_FindLeaderTypes::GM2_CGameProcess_FindLeaderTypes()
{
    m_fn_vSetName("Find leader types");
    m_oSlotAdjustDayOfFormPeak.Bind1(this, &GM2_CGameProcess_FindLeaderTypes::AdjustDayOfFormPeak, "AdjustDayOfFormPeak");
    RegSignal_AdjustDayOfFormPeak()->Connect(&m_oSlotAdjustDayOfFormPeak, true);
    m_oSlotFindLeaderTypes.Bind0(this, &GM2_CGameProcess_FindLeaderTypes::m_fn_vFindLeaderTypes);
}

// Moves a date by -7 to +7 days, with small shifts the likeliest. The bounds are running
// percentages: the first one above the draw gives the shift as its index less 7. A draw of 50
// stops at 59, index 7, and moves nothing; a draw of 1 gives -7.
i32x GM2_CGameProcess_FindLeaderTypes::AdjustDayOfFormPeak(i32x _iDate)
{
    static const i32x sa_iBounds[14] = {2, 5, 9, 14, 21, 29, 41, 59, 71, 79, 86, 91, 95, 98};
    const f32x fDraw = fn_fDraw100();
    // Draws of 98 and more pass every bound and keep this value, which makes +7 as likely as -7,
    // at 2 percent each.
    i32x iShift = 7;
    for (i32x i = 0; i < 14; i++)
        if (fDraw < f32x(sa_iBounds[i]))
        {
            iShift = i - 7;
            break;
        }
    Timer_CTime oDate;
    oDate.m_fn_vSetLocalTime(_iDate);
    oDate.m_fn_vAddDays(iShift);
    return oDate.m_fn_iGetTime();
}

// Returns 0 when no national type fits, which leaves the rider to the later passes. Lower limits
// are exclusive and upper ones inclusive: for country 1, a best value of 360 with a mountain value
// of 75 gives 19, while a mountain value of 80 gives 0.
i32x GM2_CGameProcess_FindLeaderTypes::s_fn_iNationalType(i32x _iCountry, i32x _iTeamCountry, f32x _fBest, f32x _fMountain)
{
    if (_iCountry == 1)
        return _fBest > 345.0f && _fBest <= 380.0f && _fMountain > 70.0f && _fMountain <= 79.0f ? 19 : 0;
    if (_iCountry == 3)
        return _fBest > 345.0f && _fBest <= 375.0f && _fMountain > 67.0f ? 20 : 0;
    // Here the team's country is enough. Riders of countries 1 and 3 never get this far, even in
    // such a team, because their own rules have already returned.
    if (_iCountry == 17 || _iTeamCountry == 17)
        return _fBest > 345.0f && _fBest <= 378.0f && _fMountain > 69.0f ? 18 : 0;
    return 0;
}

// Ranks count from 0 and fall into the tiers 0 to 4, 5 to 9, 10 to 19 and 20 to 39; outside them
// there is no type. The better tiers look at the rider's country alone, the last one also at the
// team's. At rank 7, country 1 with a draw of 70 gives 17, as the draw is not below 60.
i32x GM2_CGameProcess_FindLeaderTypes::s_fn_iStageRaceLeaderType(i32x _iRank, i32x _iCountry, i32x _iTeamCountry, f32x _fDraw)
{
    const f32x r = _fDraw;
    if (_iRank < 0 || _iRank >= 40)
        return 0;
    if (_iRank <= 4)
        return _iCountry == 2 ? (r < 60 ? 16 : 15) : (_iCountry == 1 ? (r < 90 ? 16 : 17) : 16);
    if (_iRank <= 9)
    {
        if (_iCountry == 2)
            return r < 25 ? 16 : 15;
        if (_iCountry == 1)
            return r < 60 ? 16 : 17;
        if (_iCountry == 38)
            return r < 20 ? 16 : 15;
        return 16;
    }
    if (_iRank <= 19)
        return (_iCountry == 2 || _iCountry == 38) ? 15 : (_iCountry == 1 ? (r < 30 ? 16 : 17) : 16);
    // From rank 20 on, countries 1 and 29 are treated alike, for teams here and for riders below;
    // in the better tiers only country 1 has its own rule.
    const bool bTeam1 = _iTeamCountry == 1 || _iTeamCountry == 29;
    if (_iCountry == 3)
        return fn_iSplit(r, 10, 90);
    if (_iCountry == 2)
    {
        if (_iTeamCountry == 3)
            return r < 80 ? 15 : 16;
        if (_iTeamCountry == 2)
            return r < 80 ? 15 : 17;
        // At rank 25, a rider of country 2 in a team of country 1 with a draw of 65 is past 60 but
        // below 70, and so gets 16.
        return bTeam1 ? fn_iSplit(r, 60, 70) : fn_iSplit(r, 70, 80);
    }
    if (_iCountry == 1 || _iCountry == 29)
    {
        if (_iTeamCountry == 3)
            return r < 30 ? 16 : 17;
        if (_iTeamCountry == 2)
            return r < 40 ? 15 : 17;
        return bTeam1 ? (r < 20 ? 15 : 17) : fn_iSplit(r, 20, 30);
    }
    // Riders of all remaining countries are split by the team's country alone.
    if (_iTeamCountry == 3)
        return fn_iSplit(r, 40, 60);
    return bTeam1 ? fn_iSplit(r, 30, 60) : fn_iSplit(r, 35, 65);
}

// All four outputs are filled in either case: the defaults, 1 May and 15 July, are written first
// and replaced only when a band matches. False means that the type has no table, and the caller
// can still use the dates.
bool GM2_CGameProcess_FindLeaderTypes::s_fn_bGetPeaks(i32x _iLeaderType, f32x _fDraw, i32x *_piDay1, i32x *_piMonth1, i32x *_piDay2,
                                                      i32x *_piMonth2)
{
    *_piDay1 = 1, *_piMonth1 = 5, *_piDay2 = 15, *_piMonth2 = 7;
    for (const SPeakTable &roTable : fn_roPeakTables())
        if (roTable.m_iLeaderType == _iLeaderType)
        {
            for (const SPeaks &roBand : roTable.m_aoBands)
                if (_fDraw < roBand.m_fBelow)
                {
                    *_piDay1 = roBand.m_iDay1, *_piMonth1 = roBand.m_iMonth1, *_piDay2 = roBand.m_iDay2, *_piMonth2 = roBand.m_iMonth2;
                    break;
                }
            return true;
        }
    return false;
}

// The type must be stored before the programme is built, because m_fn_vMakeFitnessProgram reads it
// back from the database. Type 0 is only written, so an untyped rider gets no programme here.
void GM2_CGameProcess_FindLeaderTypes::m_fn_vSetType(i32x _iCyclist, i32x _iLeaderType)
{
    DBS_CAccessor(GM2_fn_poGetDatabase(), 0x110B).iSet(EROW_Key, _iCyclist, _iLeaderType);
    if (_iLeaderType > 0)
        m_fn_vMakeFitnessProgram(_iCyclist);
}

// Types the riders in four passes, from the most specific rule to the most general. A type of 0
// marks a rider as still open, and the passes over first-division riders hand on only those.
// Riders of inactive teams end with type 0.
void GM2_CGameProcess_FindLeaderTypes::m_fn_vFindLeaderTypes()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return;
    m_fn_vLogStart();
    DBS_CAccessor oKey(poDatabase, 0x1100), oType(poDatabase, 0x110B), oCountry(poDatabase, 0x1108), oBest(poDatabase, 0x1154);
    DBS_CAccessor oTeam(poDatabase, 0x1105), oTeamState(poDatabase, "DYN_team.fkIDteam_state"), oDivision(poDatabase, 0x2D08),
        oTeamCountry(poDatabase, 0x2D0A);
    auto c = [](i32x _iCarac, i32x _iCyclist) { return RegFire2(GetCyclistCarac, _iCarac, _iCyclist); };
    // The key test comes first, so a rider whose team number names no team counts as inactive and
    // its state is never read.
    auto fn_bActive = [&](i32x _iTeam) { return oTeamState.IsKey(_iTeam) && oTeamState.iGet(EROW_Key, _iTeam) == 1; };

    // Clears last season's types; any left standing would make the later passes take those riders
    // for already settled.
    oType.iSetAllRows(0);
    std::vector<i32x> aiFirst, aiOther;
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iTeam = oTeam.iGet(EROW_Index, i);
        if (!fn_bActive(iTeam))
            continue;
        (oDivision.iGet(EROW_Key, iTeam) == 10 ? aiFirst : aiOther).push_back(oKey.iGet(EROW_Index, i));
    }

    // 1. National specialists of the first division.
    for (i32x iCyclist : aiFirst)
    {
        // The value passed as mountain is characteristic 0, the same one the third pass uses for
        // its climbing limit.
        const i32x iType = s_fn_iNationalType(oCountry.iGet(EROW_Key, iCyclist), oTeamCountry.iGet(EROW_Key, oTeam.iGet(EROW_Key, iCyclist)),
                                              oBest.fGet(EROW_Key, iCyclist), c(0, iCyclist));
        if (iType > 0)
            m_fn_vSetType(iCyclist, iType);
    }

    // 2. Specialists: each rider's best criterion among the four leader kinds.
    std::vector<i32x> aiUntyped;
    // Collected after the first pass, so national specialists take up no places in the rankings
    // that follow.
    for (i32x iCyclist : aiFirst)
        if (oType.iGet(EROW_Key, iCyclist) == 0)
            aiUntyped.push_back(iCyclist);
    GM2_CRankTable oRanks;
    oRanks.m_fn_iComputeFor(poDatabase, aiUntyped, GM2_fn_fCriteriumLeaderKind, 50, 4);
    for (size_t n = 0; n < aiUntyped.size(); n++)
    {
        const i32x iCyclist = aiUntyped[n];
        RegFire5(TaskProgress, i32x(n), i32x(aiUntyped.size()), 0.0f, 0.4f, "leader type");
        i32x iBest = 0;
        // The lowest rank number is the best, and on a tie the earlier kind stays. Ranks 12, 30, 8
        // and 60 choose kind 2 at rank 8, which gives type 22.
        for (i32x k = 1; k < 4; k++)
            if (oRanks.m_fn_iGetRank(iCyclist, k) < oRanks.m_fn_iGetRank(iCyclist, iBest))
                iBest = k;
        const i32x iRank = oRanks.m_fn_iGetRank(iCyclist, iBest);
        i32x iType = 0;
        // Each kind has its own rank limit: 40 for stage races, set inside
        // s_fn_iStageRaceLeaderType, then 45, 40 and 35. A rider beyond the limit of his best kind
        // is not tried in another; he keeps 0 and is left for the fourth pass.
        switch (iBest)
        {
        case 0:
            iType = s_fn_iStageRaceLeaderType(iRank, oCountry.iGet(EROW_Key, iCyclist), oTeamCountry.iGet(EROW_Key, oTeam.iGet(EROW_Key, iCyclist)),
                                              fn_fDraw100());
            break;
        case 1: iType = iRank < 45 ? 21 : 0; break;
        case 2: iType = iRank < 40 ? 22 : 0; break;
        default: iType = iRank < 35 ? (oCountry.iGet(EROW_Key, iCyclist) == 2 ? 24 : 23) : 0; break;
        }
        m_fn_vSetType(iCyclist, iType);
    }

    // 3. The other active teams: sprinters, then national types by the team's country.
    oRanks.m_fn_iComputeFor(poDatabase, aiOther, GM2_fn_fCriteriumSprinter, 20, 1);
    for (size_t n = 0; n < aiOther.size(); n++)
    {
        const i32x iCyclist = aiOther[n];
        RegFire5(TaskProgress, i32x(n), i32x(aiOther.size()), 0.4f, 0.8f, "leader type");
        i32x iType = 0;
        // The twenty best sprinters of all these teams together are taken, not twenty per team,
        // and being a sprinter goes before any national type.
        if (oRanks.m_fn_iGetRank(iCyclist, 0) < 20)
            iType = 28;
        else
        {
            // Unlike in the first pass, the team's country decides here and the rider's own is not
            // looked at. Countries 4 and 5 are judged by characteristic 8 in place of the mountain
            // value.
            const f32x fBest = oBest.fGet(EROW_Key, iCyclist), fMountain = c(0, iCyclist);
            switch (oTeamCountry.iGet(EROW_Key, oTeam.iGet(EROW_Key, iCyclist)))
            {
            case 1:
            case 29: iType = fBest > 340.0f && fMountain > 68.0f ? 31 : 0; break;
            case 2: iType = fBest > 340.0f && fMountain > 68.0f ? 30 : 0; break;
            case 3: iType = fBest > 335.0f && fMountain > 68.0f ? 29 : 0; break;
            case 4:
            case 5: iType = fBest > 340.0f && c(8, iCyclist) > 64.0f ? 32 : 0; break;
            default: break;
            }
        }
        m_fn_vSetType(iCyclist, iType);
    }

    // 4. Each team's leftovers: the better climbing half of a first-division team leads.
    const std::vector<i32x> aiTeams = GM2_fn_aiGetKeys(poDatabase, 0x2D);
    for (size_t t = 0; t < aiTeams.size(); t++)
    {
        const i32x iTeam = aiTeams[t];
        RegFire5(TaskProgress, i32x(t), i32x(aiTeams.size()), 0.8f, 1.0f, "leader type");
        if (!fn_bActive(iTeam))
            continue;
        std::vector<i32x> aiLeft;
        for (i32x iCyclist : GM2_fn_aiGetTeamCyclists(poDatabase, iTeam))
            if (oType.iGet(EROW_Key, iCyclist) == 0)
                aiLeft.push_back(iCyclist);
        // Outside the first division, and in the special team, every leftover gets the same type
        // and no ranking is needed.
        if (iTeam == DYN_team_LOOSER_TEAM || oDivision.iGet(EROW_Key, iTeam) != 10)
        {
            for (i32x iCyclist : aiLeft)
                m_fn_vSetType(iCyclist, 33);
            continue;
        }
        GM2_CRankTable oTeamRanks;
        oTeamRanks.m_fn_iComputeFor(poDatabase, aiLeft, GM2_fn_fCriteriumClimber, 50, 1);
        // Integer division rounds down: of five leftovers two get type 25 and three get 26, and a
        // single one gets 26.
        const i32x iHalf = i32x(aiLeft.size()) * 50 / 100;
        for (i32x iCyclist : aiLeft)
            if (oTeamRanks.m_fn_iGetRank(iCyclist, 0) < iHalf)
                m_fn_vSetType(iCyclist, 25);
        // Whoever still has 0 after the loop above belongs to the lower half, so with this loop no
        // rider of an active team is left untyped.
        for (i32x iCyclist : aiLeft)
            if (oType.iGet(EROW_Key, iCyclist) == 0)
                m_fn_vSetType(iCyclist, 26);
    }
    RegFire0(TaskEnd);
    m_fn_vLogEnd();
}

// Finds or creates the rider's programme row, then fills it with two peaks, their shifted dates, a
// window around each and a curve. An existing row is overwritten, so a new type never leaves a
// second row behind.
void GM2_CGameProcess_FindLeaderTypes::m_fn_vMakeFitnessProgram(i32x _iCyclist)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase || !DBS_CAccessor(poDatabase, 0x11FF).IsKey(_iCyclist))
        return;
    DBS_CAccessor oLink(poDatabase, 0x116F), oPrograms(poDatabase, 0x1AFF), oOwner(poDatabase, 0x1A01);
    i32x iRow = oLink.iGet(EROW_Key, _iCyclist);
    // A link that names no row is rebuilt like a missing one.
    if (iRow < 1 || !oPrograms.IsKey(iRow))
    {
        // Before adding a row, the table is searched for one that already names this rider as
        // owner; only the link was lost then, and it is repaired below.
        iRow = oOwner.iFind(EROW_Key, _iCyclist);
        if (iRow < 1)
        {
            iRow = oPrograms.AddRow(EROW_Key, 0);
            // Without a row there is nowhere to write, so the rider is left without a programme
            // and his link stays as it was.
            if (iRow < 1)
            {
                ZV_ASSERT(false, "no fitness programme row added");
                return;
            }
            oOwner.iSet(EROW_Key, iRow, _iCyclist);
        }
        oLink.iSet(EROW_Key, _iCyclist, iRow);
    }

    const i32x iType = DBS_CAccessor(poDatabase, 0x110B).iGet(EROW_Key, _iCyclist);
    i32x iDay1, iMonth1, iDay2, iMonth2;
    // A failed lookup is reported but does not stop the work: the default dates are already in the
    // four variables and go through the same steps as any others.
    if (!s_fn_bGetPeaks(iType, fn_fDraw100(), &iDay1, &iMonth1, &iDay2, &iMonth2))
    {
        if (iType == 0)
        {
            const i32x iTeam = DBS_CAccessor(poDatabase, 0x1105).iGet(EROW_Key, _iCyclist);
            const char *szTeam = DBS_CAccessor(poDatabase, 0x2D1D).szGet(EROW_Key, iTeam);
            ZV_ASSERT(false, fn_szFormat("Cyclist %s %s (team %s) has no leader type, assigning default values (1st May and 15th July)",
                                         DBS_CAccessor(poDatabase, 0x111E).szGet(EROW_Key, _iCyclist),
                                         DBS_CAccessor(poDatabase, 0x111D).szGet(EROW_Key, _iCyclist), szTeam ? szTeam : ""));
        }
        else
        {
            // The types' names are data of a table the game database may lack: the key names it.
            char a16_cName[16];
            std::snprintf(a16_cName, sizeof(a16_cName), "%d", iType);
            ZV_ASSERT(false, fn_szFormat("Invalid leader type %s while looking for fitness peak program, assigning default values (1st May and 15th July)",
                                         a16_cName));
        }
    }
    const i32x iPeak1 = RegFire2(GetDateFromDayAndMonth, iDay1, iMonth1);
    const i32x iPeak2 = RegFire2(GetDateFromDayAndMonth, iDay2, iMonth2);
    // Each peak draws its own shift, so the distance between the two can change by up to 14 days
    // either way. The unshifted dates are stored as well, in columns 2 and 3.
    const i32x iDay1Adjusted = AdjustDayOfFormPeak(iPeak1);
    const i32x iDay2Adjusted = AdjustDayOfFormPeak(iPeak2);
    // The column's number is set into the low byte of the table's identifier, so column 10 becomes
    // 0x1A0A.
    auto fn_vSet = [&](i32x _iColumn, i32x _iValue) { DBS_CAccessor(poDatabase, 0x1A00 | _iColumn).iSet(EROW_Key, iRow, _iValue); };
    fn_vSet(2, iPeak1);
    fn_vSet(3, iPeak2);
    fn_vSet(4, iDay1Adjusted);
    fn_vSet(5, iDay2Adjusted);
    // Dates are in seconds, so each window reaches 35 days to both sides of the shifted peak, not
    // of the planned one. Windows may meet or overlap: 14 March and 23 May lie 70 days apart, so
    // the first ends just where the second begins if the shifts are equal.
    fn_vSet(6, iDay1Adjusted - 35 * 86400);
    fn_vSet(7, iDay1Adjusted + 35 * 86400);
    fn_vSet(8, iDay2Adjusted - 35 * 86400);
    fn_vSet(9, iDay2Adjusted + 35 * 86400);
    // The owner is written again because a row reached through a valid link has not had its owner
    // checked; later searches by owner depend on it.
    fn_vSet(1, _iCyclist);
    const f32x fCurve = fn_fDraw100();
    // Curve 1 comes up in half of the draws, curve 2 in 35 percent and curve 3 in the remaining
    // 15, whatever the leader type.
    fn_vSet(10, fCurve < 50.0f ? 1 : (fCurve < 85.0f ? 2 : 3));
}
