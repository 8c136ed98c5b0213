/*
 * Carries a cycling game's database from one season to the next. m_fn_vInterSeason drives the
 * steps in order: riders age, decline or retire, seasonal columns and tables are reset, the pool
 * of young riders is renewed, and contracts are ended or started. The static helpers hold the
 * draws and rules without touching the database, while the other methods read and write numbered
 * columns through DBS_CAccessor. They share m_poDatabase, which m_fn_bUseDatabase sets, and the
 * sorted name lists, which m_fn_vGenerateYoungRiders must fill before a generated rider can get a
 * name.
 */
#include "gamemanager/Process_InterSeason.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "basic2/Math_tool.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include "platform/Plat_Random.h"
#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
constexpr i32x s_iSecondsPerDay = 86400;
// Team given to riders who retire or are left without a valid contract.
constexpr i32x s_iTeamLooser = 61;
// Pool team of generated riders. m_fn_vContractTurnover does not release its riders for a missing
// or ended contract, and m_fn_vGenerateYoungRiders deletes those aged 22 or more.
constexpr i32x s_iTeamYoungFreeRiders = 62;
constexpr i32x s_iStateFit = 3;
constexpr i32x s_iStateRetired = 5;

// Characteristics 0..8 of the potential tests.
constexpr i32x s_aiMainCaracs[9] = {0x113C, 0x1150, 0x114E, 0x114A, 0x114C, 0x113A, 0x1144, 0x1142, 0x1140};
// The twelve trained characteristics, in the training's slot order.
constexpr i32x s_aiTrainedCaracs[12] = {0x113A, 0x113C, 0x113E, 0x1140, 0x1142, 0x1144, 0x1146, 0x1151, 0x114A, 0x114C, 0x114E, 0x1150};
// Generated characteristics: the rider column and the rider-type table's lower bound column
// (the upper bound follows it).
struct SGenerated
{
    i32x m_iColumn, m_iLower;
};
constexpr SGenerated s_aGenerated[12] = {{0x113A, 0xAA0C}, {0x113C, 0xAA0E}, {0x1150, 0xAA10}, {0x113E, 0xAA12},
                                         {0x1142, 0xAA14}, {0x114A, 0xAA16}, {0x114C, 0xAA18}, {0x114E, 0xAA1A},
                                         {0x1140, 0xAA1C}, {0x1144, 0xAA20}, {0x1146, 0xAA22}, {0x1151, 0xAA25}};
// Lowered one at a time, in this order, while a new rider is above his potential.
constexpr i32x s_aiLowered[9] = {0x114A, 0x114C, 0x114E, 0x113C, 0x1150, 0x1142, 0x1144, 0x113A, 0x1140};

f32x fn_fPercent()
{
    return fn_poGetRandom()->m_fn_fRandRange(0.0f, 100.0f);
}

// Whether the equipment's type is the expected one; the mismatch is reported.
void fn_vCheckEquipment(DBS_CDatabase *_poDatabase, i32x _iEquipment, const char *_szType, const char *_szWhat)
{
    const char *szName = DBS_CAccessor(_poDatabase, 0x5901, 0xE601).szGet(EROW_Key, _iEquipment);
    ZV_ASSERT(szName && std::strcmp(szName, _szType) == 0, fn_szFormat("Error : Equipement ID%d is not a %s.", _iEquipment, _szWhat));
}
} // namespace

GM2_CGameProcess_InterSeason::GM2_CGameProcess_InterSeason()
{
    m_fn_vSetName("Inter season");
    m_oSlotInterSeason.Bind0(this, &GM2_CGameProcess_InterSeason::m_fn_vInterSeason);
}

GM2_CGameProcess_InterSeason::~GM2_CGameProcess_InterSeason()
{
    // Disconnects the slot so that no signal can call into a destroyed object.
    m_oSlotInterSeason.DisconnectAll();
}

// ------------------------------------------------------------------------------------------
// The draws and rules.

GM2_CGameProcess_InterSeason::tdNameRanges GM2_CGameProcess_InterSeason::s_fn_oNameRanges(const std::vector<i32x> &_raiSortedCountries)
{
    tdNameRanges oRanges;
    for (size_t p = 0; p < _raiSortedCountries.size(); p++)
    {
        auto [oIt, bNew] = oRanges.insert({_raiSortedCountries[p], {i32x(p), i32x(p)}});
        if (!bNew)
            oIt->second.second = i32x(p);
    }
    return oRanges;
}

// Walks the chances and subtracts each one from the draw until one exceeds what is left. The
// result counts from 1, and a draw beyond the sum of the chances gives size + 1, so the last
// choice needs no column of its own. With {20, 30}, a draw of 35 leaves 15 after the first and
// returns 2, while a draw of 60 returns 3. The comparison is strict, so a chance of 0 is not
// picked by a draw of 0.
i32x GM2_CGameProcess_InterSeason::s_fn_iPick(const std::vector<f32x> &_rafChances, f32x _fDraw)
{
    f32x r = _fDraw;
    for (size_t i = 0; i < _rafChances.size(); i++)
    {
        if (_rafChances[i] > r)
            return i32x(i + 1);
        r -= _rafChances[i];
    }
    return i32x(_rafChances.size() + 1);
}

// On a draw from 0 to 100 this gives 18 in about 70% of cases, 19 in 15%, 20 in 10% and 21 in 5%.
// The bounds are inclusive, so exactly 70 is still 18.
i32x GM2_CGameProcess_InterSeason::s_fn_iDrawnAge(f32x _fDraw)
{
    if (_fDraw <= 70.0f)
        return 18;
    if (_fDraw <= 85.0f)
        return 19;
    if (_fDraw <= 95.0f)
        return 20;
    return 21;
}

// Derives the birth year and stored age from the drawn age. In 2006 a drawn 18 gives birth year
// 1987 and age 18 for 15 June. For 1 January it gives 1988 and 17, and for 1 November it gives
// 1987 and 19, because that last adjustment touches only the age and not the year.
void GM2_CGameProcess_InterSeason::s_fn_vBirth(i32x _iDrawnAge, i32x _iDay, i32x _iMonth, i32x _iCurrentYear, i32x &_riBirthYear, i32x &_riAge)
{
    i32x iAge = _iDrawnAge;
    if (_iDay == 1 && _iMonth == 1)
        iAge--;
    _riBirthYear = _iCurrentYear - iAge - 1;
    _riAge = iAge + (_iDay == 1 && _iMonth == 11 ? 1 : 0);
}

// February has 28 days whatever the year, because the day is drawn before the birth year is known.
// The day is therefore valid in any year.
i32x GM2_CGameProcess_InterSeason::s_fn_iDaysInMonth(i32x _iMonth)
{
    switch (_iMonth)
    {
    case 2: return 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return 31;
    }
}

// Compares the sum of a rider's five best characteristics with the limit for his potential, 1 to
// 8. A sum equal to the limit is not above it: with potential 3, 342 passes and 343 is too high. A
// potential outside 1 to 8 is reported and judged against 350.
bool GM2_CGameProcess_InterSeason::s_fn_bAboveStartPotential(f32x _fBestSum, i32x _iPotential, i32x _iCyclist)
{
    static const i32x s_aiThresholds[8] = {305, 325, 342, 355, 370, 385, 410, 420};
    i32x iThreshold = 350;
    if (_iPotential >= 1 && _iPotential <= 8)
        iThreshold = s_aiThresholds[_iPotential - 1];
    else
        ZV_ASSERT(false, fn_szFormat("Cyclist %d hasn't a potential yet, using a potential of 350 points", _iCyclist));
    return _fBestSum > f32x(iThreshold);
}

// Blends between the untouched value and value * keep, with g as the weight, so that low values
// lose less than high ones. With a keep of 0.96, a value of 60 becomes 57.6 when g is 1, and stays
// 60 when g is 0.
f32x GM2_CGameProcess_InterSeason::s_fn_fDecline(f32x _fValue, f32x _fKeep)
{
    const f32x g = fn_fGetRatio(_fValue, 50.0f, 55.0f);
    return (1.0f - g) * _fValue + g * _fValue * _fKeep;
}

// ------------------------------------------------------------------------------------------
// Single riders.

bool GM2_CGameProcess_InterSeason::m_fn_bUseDatabase()
{
    m_poDatabase = GM2_fn_poGetDatabase();
    return m_poDatabase != nullptr;
}

// Stores the sum of the five best characteristics in 0x1154 besides returning the verdict.
// m_fn_vRetire later reads that column to decide whether a retirement makes the news, so the write
// matters even when the result is ignored.
bool GM2_CGameProcess_InterSeason::m_fn_bCheckStartPotential(i32x _iCyclist)
{
    if (!m_fn_bUseDatabase())
        return false;
    f32x afValues[10] = {};
    // Nine values are read into ten slots. The last slot stays 0, so it sorts behind every
    // positive value and does not reach the five that are summed.
    for (i32x k = 0; k < 9; k++)
        afValues[k] = DBS_CAccessor(m_poDatabase, s_aiMainCaracs[k]).fGet(EROW_Key, _iCyclist);
    std::sort(afValues, afValues + 10, [](f32x a, f32x b) { return a > b; });
    const f32x fSum = afValues[0] + afValues[1] + afValues[2] + afValues[3] + afValues[4];
    DBS_CAccessor(m_poDatabase, 0x1154).fSet(EROW_Key, _iCyclist, fSum);
    return s_fn_bAboveStartPotential(fSum, DBS_CAccessor(m_poDatabase, 0x1153).iGet(EROW_Key, _iCyclist), _iCyclist);
}

// Creates two equipment selections for the rider, one referenced from 0x1131 and one from 0x1132,
// with the same fixed equipment in both. They are separate rows, so changing one leaves the other
// as it was.
void GM2_CGameProcess_InterSeason::m_fn_vDefaultEquipment(i32x _iCyclist)
{
    if (!m_fn_bUseDatabase())
        return;
    DBS_CAccessor oSelections(m_poDatabase, 0x18FF);
    for (i32x iColumn : {0x1131, 0x1132})
    {
        const i32x iSelection = oSelections.AddRow(EROW_Key, 0);
        // Without a new row there is no key to write to, so the rider's column keeps its current
        // value and the other selection is still tried.
        if (iSelection <= 0)
            continue;
        fn_vCheckEquipment(m_poDatabase, 91, "frame", "frame");
        DBS_CAccessor(m_poDatabase, 0x1801).iSet(EROW_Key, iSelection, 91);
        fn_vCheckEquipment(m_poDatabase, 119, "helmet", "helmet");
        DBS_CAccessor(m_poDatabase, 0x1803).iSet(EROW_Key, iSelection, 119);
        fn_vCheckEquipment(m_poDatabase, 96, "wheel", "front wheel");
        DBS_CAccessor(m_poDatabase, 0x1802).iSet(EROW_Key, iSelection, 96);
        fn_vCheckEquipment(m_poDatabase, 96, "wheel", "rear wheel");
        DBS_CAccessor(m_poDatabase, 0x1804).iSet(EROW_Key, iSelection, 96);
        DBS_CAccessor(m_poDatabase, iColumn).iSet(EROW_Key, _iCyclist, iSelection);
    }
}

// The contract reference in 0x1114 must be set before the call, because the begin date is read
// through it from the contract table. The team is always written, but the further columns are
// reset only when the contract begins in the current year with a month above 1.
void GM2_CGameProcess_InterSeason::m_fn_vJoinTeam(i32x _iCyclist, i32x _iTeam)
{
    if (!m_fn_bUseDatabase())
        return;
    DBS_CAccessor(m_poDatabase, 0x1105).iSet(EROW_Key, _iCyclist, _iTeam);
    Timer_CTime oBegin;
    oBegin.m_fn_vSetLocalTime(DBS_CAccessor(m_poDatabase, 0x1114, 0x0F07).iGet(EROW_Key, _iCyclist));
    if (oBegin.m_fn_iGetYear() == RegFire0(GetCurrentYear) && oBegin.m_fn_iGetMonth() > 1)
    {
        DBS_CAccessor(m_poDatabase, 0x110D).iSet(EROW_Key, _iCyclist, 9);
        DBS_CAccessor(m_poDatabase, 0x1159).fSet(EROW_Key, _iCyclist, 50.0f);
        DBS_CAccessor(m_poDatabase, 0x115A).fSet(EROW_Key, _iCyclist, 99.0f);
        DBS_CAccessor(m_poDatabase, 0x1106).iSet(EROW_Key, _iCyclist, 0);
        DBS_CAccessor(m_poDatabase, 0x1170).iSet(EROW_Key, _iCyclist, 0);
    }
}

// Deletes the rider's rows from the negotiation, recruitment reflection and recruitment planning
// tables. The contract table itself and the rider's contract reference are not touched.
void GM2_CGameProcess_InterSeason::m_fn_vResetContracts(i32x _iCyclist)
{
    if (!m_fn_bUseDatabase())
        return;
    for (const char *szColumn : {"DYN_negociation.fkIDcyclist", "DYN_recrutement_reflexion.fkIDcyclist", "DYN_planning_recruitment.fkIDcyclist"})
    {
        DBS_CAccessor oCyclist(m_poDatabase, szColumn);
        if (oCyclist.GetLength() == 0)
            continue;
        // Replaces the low byte of the column id with 0xFF to get the id that addresses the whole
        // table, in the way that 0x1105 would become 0x11FF.
        DBS_CAccessor oTable(m_poDatabase, (oCyclist.GetJoinId(0) & ~0xFF) | 0xFF);
        // The index moves on after each DeleteRow, so the loop relies on rows keeping their
        // positions until DeleteNow is called after it.
        for (i32x i = 0; i < oCyclist.GetNumRows(); i++)
            if (oCyclist.iGet(EROW_Index, i) == _iCyclist)
                oTable.DeleteRow(i, EROW_Index);
        oTable.DeleteNow();
    }
}

// Ends the career of one rider: log line, possible news, pending recruitment removed, then state
// and team changed. The contract reference in 0x1114 and the flag in 0x1182 stay set, and
// m_fn_vContractTurnover uses them later in the same run to close the contract.
void GM2_CGameProcess_InterSeason::m_fn_vRetire(i32x _iCyclist)
{
    const char *szFirst = DBS_CAccessor(m_poDatabase, 0x111E).szGet(EROW_Key, _iCyclist);
    const char *szLast = DBS_CAccessor(m_poDatabase, 0x111D).szGet(EROW_Key, _iCyclist);
    LOG_LINE("%s %s **** Has retired **** ", szFirst ? szFirst : "", szLast ? szLast : "");
    // Only riders whose stored best-five sum is above 370 get a news item. The text is one of 229
    // to 231 and the title 232 or 233, and the rider's age is attached as data.
    if (DBS_CAccessor(m_poDatabase, 0x1154).fGet(EROW_Key, _iCyclist) > 370.0f)
    {
        const i32x iText = 229 + Plat_fn_iRand() % 3;
        const i32x iTitle = Plat_fn_iRand() % 2 != 0 ? 233 : 232;
        const i32x iNews = RegFire4(CreateNews, 6, iText, iTitle, 1);
        RegFire3(SetNewsSender, iNews, 6, 1);
        RegFire3(SetNewsPrivate, iNews, 0, 1);
        RegFire2(SetNewsCyclist, iNews, _iCyclist);
        RegFire2(SetNewsDataInt1, iNews, DBS_CAccessor(m_poDatabase, 0x1126).iGet(EROW_Key, _iCyclist));
    }
    m_fn_vResetContracts(_iCyclist);
    DBS_CAccessor(m_poDatabase, 0x110A).iSet(EROW_Key, _iCyclist, s_iStateRetired);
    DBS_CAccessor(m_poDatabase, 0x1105).iSet(EROW_Key, _iCyclist, s_iTeamLooser);
}

// ------------------------------------------------------------------------------------------
// The handler's steps.

void GM2_CGameProcess_InterSeason::m_fn_vAgeRiders(i32x _iMode)
{
    const std::vector<i32x> aiCyclists = GM2_fn_aiGetKeys(m_poDatabase, 0x11);
    const i32x iNumCyclists = i32x(aiCyclists.size());
    if (_iMode != GM2_MODE_Career)
    {
        DBS_CAccessor(m_poDatabase, 0x1155).fSetAllRows(75.0f);
        DBS_CAccessor(m_poDatabase, 0x1158).fSetAllRows(70.0f);
        return;
    }
    const bool bGameStart = RegFire0(GetCurrentYear) <= 2005 && RegFire0(GetCurrentMonth) <= 9;
    DBS_CAccessor oAge(m_poDatabase, 0x1126), oProgressionAge(m_poDatabase, 0x1127), oWillRetire(m_poDatabase, 0x1182);
    DBS_CAccessor oState(m_poDatabase, 0x110A);
    for (i32x n = 0; n < iNumCyclists; n++)
    {
        const i32x iCyclist = aiCyclists[size_t(n)];
        RegFire5(TaskProgress, n, iNumCyclists, 0.0f, 1.0f, "init career");
        // At the start of the game no rider ages or retires. The pass only fills the best-five
        // sums and reports riders above their potential.
        if (bGameStart)
        {
            const bool bIsPotOverpased = m_fn_bCheckStartPotential(iCyclist);
            ZV_ASSERT(!bIsPotOverpased, fn_szFormat("Cyclist ID %d (%s %s) has overpassed is potential", iCyclist,
                                                    DBS_CAccessor(m_poDatabase, 0x111E).szGet(EROW_Key, iCyclist),
                                                    DBS_CAccessor(m_poDatabase, 0x111D).szGet(EROW_Key, iCyclist)));
            continue;
        }
        const bool bWillRetire = oWillRetire.iGet(EROW_Key, iCyclist) != 0;
        // A rider keeps his level up to and including his progression age: with 30 in 0x1127 he is
        // untouched at 30 and declines from 31. The retirement flag overrides this at any age.
        if (oAge.iGet(EROW_Key, iCyclist) <= oProgressionAge.iGet(EROW_Key, iCyclist) && !bWillRetire)
            continue;
        // Decline applies to ageing riders without the retirement flag and to flagged riders
        // already in the retired state. A flagged rider not yet in that state is retired instead,
        // which keeps his retirement from being announced again in later seasons.
        if (!bWillRetire || oState.iGet(EROW_Key, iCyclist) == s_iStateRetired)
        {
            for (i32x iColumn : s_aiTrainedCaracs)
            {
                DBS_CAccessor oCarac(m_poDatabase, iColumn);
                // The factor is drawn anew for each characteristic, so one rider's values do not
                // all shrink by the same share.
                const f32x fKeep = fn_poGetRandom()->m_fn_fRandRange(0.95f, 0.98f);
                oCarac.fSet(EROW_Key, iCyclist, s_fn_fDecline(oCarac.fGet(EROW_Key, iCyclist), fKeep));
            }
        }
        else
            m_fn_vRetire(iCyclist);
    }
}

// Picks a random name of the country from table 0x78 or 0x79, using the lists built by
// m_fn_vGenerateYoungRiders. If the list is empty the name is empty. A country without names is
// reported and the draw then covers the whole list.
std::string GM2_CGameProcess_InterSeason::m_fn_oDrawName(i32x _iTable, i32x _iCountry)
{
    const size_t t = _iTable == 0x78 ? 0 : 1;
    const std::vector<i32x> &raiSorted = m_aaiSortedNames[t];
    if (raiSorted.empty())
        return std::string();
    i32x iFirst = 0, iLast = i32x(raiSorted.size()) - 1;
    auto oIt = m_aoNameRanges[t].find(_iCountry);
    if (oIt != m_aoNameRanges[t].end())
        iFirst = oIt->second.first, iLast = oIt->second.second;
    else
        ZV_ASSERT(false, fn_szFormat("no name for country %d: drawn from every country", _iCountry));
    const i32x iKey = raiSorted[size_t(m_oRandom.m_fn_iRandRange(iFirst, iLast))];
    const char *szName = DBS_CAccessor(m_poDatabase, (_iTable << 8) | 0x01).szGet(EROW_Key, iKey);
    return szName ? szName : "";
}

// Creates one rider in the young pool from the chances of his area and returns his key, or 0
// without a database or a new row. Names come out empty if m_fn_vGenerateYoungRiders has not yet
// sorted the name tables.
i32x GM2_CGameProcess_InterSeason::m_fn_iGenerateRider(i32x _iArea, i32x _iCountry)
{
    if (!m_fn_bUseDatabase())
        return 0;
    CRandom *poRandom = fn_poGetRandom();
    std::vector<f32x> afTypes, afPotentials;
    // Six type columns and seven potential columns are read, and s_fn_iPick adds one final choice
    // to each. Types therefore run from 1 to 7 and potentials from 1 to 8, which matches the eight
    // limits in s_fn_bAboveStartPotential.
    for (i32x c = 0x0E; c <= 0x13; c++)
        afTypes.push_back(DBS_CAccessor(m_poDatabase, 0x7600 | c).fGet(EROW_Key, _iArea));
    for (i32x c = 0x06; c <= 0x0C; c++)
        afPotentials.push_back(DBS_CAccessor(m_poDatabase, 0x7600 | c).fGet(EROW_Key, _iArea));
    const i32x iType = s_fn_iPick(afTypes, fn_fPercent());
    const i32x iPotential = s_fn_iPick(afPotentials, fn_fPercent());
    const i32x iMonth = m_oRandom.m_fn_iRandRange(1, 12);
    const i32x iDay = m_oRandom.m_fn_iRandRange(1, s_fn_iDaysInMonth(iMonth));
    i32x iBirthYear = 0, iAge = 0;
    s_fn_vBirth(s_fn_iDrawnAge(fn_fPercent()), iDay, iMonth, RegFire0(GetCurrentYear), iBirthYear, iAge);

    const i32x iCyclist = DBS_CAccessor(m_poDatabase, 0x11FF).AddRow(EROW_Key, 0);
    if (iCyclist <= 0)
        return 0;
    auto fnSetI = [&](i32x _iColumn, i32x _iValue) { DBS_CAccessor(m_poDatabase, _iColumn).iSet(EROW_Key, iCyclist, _iValue); };
    auto fnSetF = [&](i32x _iColumn, f32x _fValue) { DBS_CAccessor(m_poDatabase, _iColumn).fSet(EROW_Key, iCyclist, _fValue); };
    fnSetI(0x1108, _iCountry);
    fnSetI(0x1171, iType);
    fnSetI(0x1105, s_iTeamYoungFreeRiders);
    fnSetI(0x1153, iPotential);
    fnSetI(0x1123, iDay);
    fnSetI(0x1124, iMonth);
    fnSetI(0x1125, iBirthYear);
    fnSetI(0x1126, iAge);
    // The area is kept on the rider so that m_fn_vGenerateYoungRiders can count how many pool
    // riders each area already has.
    fnSetI(0x1170, _iArea);
    if (_iArea == 21)
        fnSetI(0x117F, 1);
    fnSetF(0x112A, 0.0f);
    for (i32x iColumn : {0x112C, 0x1102, 0x1103, 0x1104})
        fnSetI(iColumn, 0);
    m_fn_vDefaultEquipment(iCyclist);

    f32x r = fn_fPercent();
    // The shares on a percent draw are 70 for value 2, 15 for 3 and 15 for 1. The next column gets
    // 60 for 2, 20 for 1 and 20 for 3, and the one after it 40 for 1, 10 for 2 and 50 for 3.
    fnSetI(0x1111, r < 70.0f ? 2 : r < 85.0f ? 3 : 1);
    r = fn_fPercent();
    fnSetI(0x1112, r < 60.0f ? 2 : r < 80.0f ? 1 : 3);
    r = fn_fPercent();
    fnSetI(0x1113, r < 40.0f ? 1 : r < 50.0f ? 2 : 3);

    for (const SGenerated &roCarac : s_aGenerated)
    {
        const f32x fLower = DBS_CAccessor(m_poDatabase, roCarac.m_iLower).fGet(EROW_Key, iType);
        const f32x fUpper = DBS_CAccessor(m_poDatabase, roCarac.m_iLower + 1).fGet(EROW_Key, iType);
        fnSetF(roCarac.m_iColumn, fn_fLerp(poRandom->m_fn_fRand01(), fLower, fUpper));
    }
    // Every step lowers a value above 50; once none is left the rider is below every threshold.
    while (RegFire1(IsPotentialOverpassed, iCyclist) != 0)
    {
        bool bLowered = false;
        // The search restarts from the first column on every pass, so one characteristic is
        // brought to 50 or below before the next is touched. A value of 51.5 goes to 50.5 and then
        // 49.5, and only then does the following column start to drop.
        for (i32x iColumn : s_aiLowered)
        {
            DBS_CAccessor oCarac(m_poDatabase, iColumn);
            if (oCarac.fGet(EROW_Key, iCyclist) > 50.0f)
            {
                oCarac.fAdd(EROW_Key, iCyclist, -1.0f);
                bLowered = true;
                break;
            }
        }
        // Stops the outer loop when nothing is left to lower, whatever IsPotentialOverpassed still
        // answers.
        if (!bLowered)
            break;
    }

    fnSetI(0x1101, 0);
    fnSetI(0x110A, s_iStateFit);
    fnSetI(0x110C, 0);
    fnSetI(0x1114, 0);
    fnSetI(0x1116, 0);
    fnSetI(0x111B, 74);
    const std::string oFirst = m_fn_oDrawName(0x78, _iCountry);
    const std::string oLast = m_fn_oDrawName(0x79, _iCountry);
    DBS_CAccessor(m_poDatabase, 0x111E).szSet(EROW_Key, iCyclist, oFirst.c_str());
    DBS_CAccessor(m_poDatabase, 0x111D).szSet(EROW_Key, iCyclist, oLast.c_str());
    // The cast is needed because toupper is undefined for negative char values, which accented
    // letters can have. An empty first name gives '?' as the initial.
    const char cInitial = oFirst.empty() ? '?' : char(std::toupper(static_cast<unsigned char>(oFirst[0])));
    DBS_CAccessor(m_poDatabase, 0x111F).szSet(EROW_Key, iCyclist, fn_szFormat("%c.%s", cInitial, oLast.c_str()));

    // This is the progression age, after which m_fn_vAgeRiders starts to lower the rider's
    // characteristics.
    fnSetI(0x1127, m_oRandom.m_fn_iRandRange(28, 35));
    fnSetI(0x112F, -1);
    for (i32x iColumn : {0x1130, 0x1133, 0x1134, 0x1135, 0x115E})
        fnSetI(iColumn, 0);
    fnSetI(0x1169, 1);
    fnSetI(0x116A, RegFire0(GetCurrentDate));
    return iCyclist;
}

// Works in three stages: index the names by country, delete pool riders who are too old, then fill
// each area up to a drawn size. The deletion must come before the count, or the departing riders
// would take the places of new ones.
void GM2_CGameProcess_InterSeason::m_fn_vGenerateYoungRiders()
{
    if (!m_fn_bUseDatabase())
        return;
    // Name positions in each name table sorted by country.
    const i32x aiNameTables[2] = {0x78, 0x79};
    for (size_t t = 0; t < 2; t++)
    {
        DBS_CAccessor oCountry(m_poDatabase, (aiNameTables[t] << 8) | 0x02);
        oCountry.Sort(1);
        std::vector<i32x> aiCountries;
        m_aaiSortedNames[t].clear();
        for (i32x p = 0; p < oCountry.GetNumRows(); p++)
        {
            // Name keys and countries are collected in the same sorted order, so a position in the
            // range map is also a valid index into the key list.
            m_aaiSortedNames[t].push_back(oCountry.GetRow(p, EROW_Sort, EROW_Key));
            aiCountries.push_back(oCountry.iGet(EROW_Sort, p));
        }
        m_aoNameRanges[t] = s_fn_oNameRanges(aiCountries);
    }

    // Riders too old for the pool leave the game.
    DBS_CAccessor oKey(m_poDatabase, 0x1100), oTeam(m_poDatabase, 0x1105), oAge(m_poDatabase, 0x1126), oArea(m_poDatabase, 0x1170);
    DBS_CAccessor oYoung(m_poDatabase, 0x2501), oYoungTable(m_poDatabase, 0x25FF), oCyclistTable(m_poDatabase, 0x11FF);
    bool bDeleted = false;
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        if (oTeam.iGet(EROW_Index, i) != s_iTeamYoungFreeRiders || oAge.iGet(EROW_Index, i) < 22)
            continue;
        const i32x iCyclist = oKey.iGet(EROW_Index, i);
        // Rows of table 0x25 that refer to the rider are deleted with him, so none is left
        // pointing to a rider who no longer exists.
        for (i32x k = 0; k < oYoung.GetNumRows(); k++)
            if (oYoung.iGet(EROW_Index, k) == iCyclist)
                oYoungTable.DeleteRow(k, EROW_Index);
        oCyclistTable.DeleteRow(i, EROW_Index);
        bDeleted = true;
    }
    if (bDeleted)
    {
        oYoungTable.DeleteNow();
        oCyclistTable.DeleteNow();
    }

    CRandom *poRandom = fn_poGetRandom();
    DBS_CAccessor oAreaKey(m_poDatabase, 0x7600), oCountries(m_poDatabase, 0x7602), oLow(m_poDatabase, 0x7604), oHigh(m_poDatabase, 0x7605);
    for (i32x iRow = 0; iRow < oAreaKey.GetNumRows(); iRow++)
    {
        const i32x iArea = oAreaKey.iGet(EROW_Index, iRow);
        const i32x a = oLow.iGet(EROW_Index, iRow), b = oHigh.iGet(EROW_Index, iRow);
        i32x iInPool = 0;
        for (i32x i = 0; i < oKey.GetNumRows(); i++)
            iInPool += oTeam.iGet(EROW_Index, i) == s_iTeamYoungFreeRiders && oArea.iGet(EROW_Index, i) == iArea;
        // The drawn pool size minus the riders already there gives the number to create. With a
        // lower bound of 10, a draw of 3 and 8 riders in the pool, 5 are added. A result of zero
        // or less adds none, and surplus riders are not removed.
        const i32x n = poRandom->m_fn_iRandRange(0, std::max(0, b - a + 1)) + a - iInPool;
        const i32x iNumCountries = oCountries.GetListSize(EROW_Index, iRow);
        // The country is drawn by index from the area's list, so an empty list would leave nothing
        // to draw from. The area is reported and skipped.
        if (n > 0 && iNumCountries <= 0)
        {
            ZV_ASSERT(false, fn_szFormat("young rider area %d has no country", iArea));
            continue;
        }
        for (i32x k = 0; k < n; k++)
        {
            const i32x iCountry = oCountries.iListGet(EROW_Index, iRow, poRandom->m_fn_iRandRange(0, iNumCountries - 1));
            m_fn_iGenerateRider(iArea, iCountry);
        }
    }
    fn_vSendSynchronization(m_poDatabase);
    fn_vFillNationalTeams();
}

// Runs two passes: the first releases riders who retire or whose contract is missing or ending,
// and the second attaches riders to their running contracts. In this order a rider released by the
// first pass can still join the team of another active contract.
void GM2_CGameProcess_InterSeason::m_fn_vContractTurnover()
{
    if (!m_fn_bUseDatabase())
        return;
    LOG_LINE("\n################# Ouverture de l'ANPE #################");
    const i32x iNow = RegFire0(GetCurrentDate);
    DBS_CAccessor oKey(m_poDatabase, 0x1100), oTeam(m_poDatabase, 0x1105), oContract(m_poDatabase, 0x1114), oState(m_poDatabase, 0x110A);
    DBS_CAccessor oWillRetire(m_poDatabase, 0x1182), oFirst(m_poDatabase, 0x111E), oLast(m_poDatabase, 0x111D);
    DBS_CAccessor oContractKey(m_poDatabase, 0x0F00), oContractEnd(m_poDatabase, 0x0F05), oActive(m_poDatabase, 0x0F0A);
    DBS_CAccessor oContractCyclist(m_poDatabase, 0x0F01), oContractTeam(m_poDatabase, 0x0F02);
    DBS_CAccessor oTeamName(m_poDatabase, "DYN_team.gene_sz_name");
    auto fnName = [](const char *_sz) { return _sz ? _sz : ""; };
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iContract = oContract.iGet(EROW_Index, i);
        const i32x iTeam = oTeam.iGet(EROW_Index, i);
        if (oWillRetire.iGet(EROW_Index, i) != 0)
        {
            LOG_LINE("[Transfer Info] %s %s is retiring", fnName(oFirst.szGet(EROW_Index, i)), fnName(oLast.szGet(EROW_Index, i)));
            // Clearing the active flag keeps the second pass from putting the retired rider back
            // in his team when his contract still had time to run.
            if (oContractKey.IsKey(iContract))
                oActive.iSet(EROW_Key, iContract, 0);
            oTeam.iSet(EROW_Index, i, s_iTeamLooser);
            oContract.iSet(EROW_Index, i, 0);
            oState.iSet(EROW_Index, i, s_iStateRetired);
        }
        else if (iContract == 0 || !oContractKey.IsKey(iContract))
        {
            if (iTeam != s_iTeamYoungFreeRiders)
                oTeam.iSet(EROW_Index, i, s_iTeamLooser);
        }
        else if (iTeam != s_iTeamYoungFreeRiders && oContractEnd.iGet(EROW_Key, iContract) < iNow + s_iSecondsPerDay)
        {
            LOG_LINE("[Transfer Info] %s %s is finishing his contract with %s", fnName(oFirst.szGet(EROW_Index, i)),
                     fnName(oLast.szGet(EROW_Index, i)), fnName(oTeamName.szGet(EROW_Key, iTeam)));
            oActive.iSet(EROW_Key, iContract, 0);
            oTeam.iSet(EROW_Index, i, s_iTeamLooser);
            oContract.iSet(EROW_Index, i, 0);
        }
    }
    LOG_LINE("################# Fermeture de l'ANPE #################");
    for (i32x c = 0; c < oContractKey.GetNumRows(); c++)
    {
        // Only active contracts with more than five days left are applied. One that ends in two
        // days is neither closed by the first pass nor applied here, so the rider keeps his
        // present team. If a rider has several matching contracts, the last row wins.
        if (oActive.iGet(EROW_Index, c) == 0 || oContractEnd.iGet(EROW_Index, c) <= iNow + 5 * s_iSecondsPerDay)
            continue;
        const i32x iCyclist = oContractCyclist.iGet(EROW_Index, c);
        if (!oKey.IsKey(iCyclist))
            continue;
        // Must come before m_fn_vJoinTeam, which finds the contract's begin date through this
        // reference.
        oContract.iSet(EROW_Key, iCyclist, oContractKey.iGet(EROW_Index, c));
        m_fn_vJoinTeam(iCyclist, oContractTeam.iGet(EROW_Index, c));
    }
}

// Handler for the change of season, which returns 0 in every case. Ageing comes before the young
// riders are generated, so new riders are not part of it, and the contract turnover comes last
// because it needs the retirement flags and the renewed pool.
i32x GM2_CGameProcess_InterSeason::m_fn_vInterSeason()
{
    if (!m_fn_bUseDatabase())
        return 0;
    m_fn_vLogStart();
    const i32x iMode = RegFire0(GetGameMode);
    // Young riders and contract turnover run in career and season modes, while decline and
    // retirement news belong to career mode alone. In season mode, flagged riders are therefore
    // retired by m_fn_vContractTurnover without news.
    const bool bNewRiders = iMode == GM2_MODE_Career || iMode == GM2_MODE_Season;
    m_fn_vAgeRiders(iMode);

    DBS_CAccessor(m_poDatabase, 0x112A).fSetAllRows(0.0f);
    DBS_CAccessor(m_poDatabase, 0x112C).iSetAllRows(0);
    DBS_CAccessor(m_poDatabase, 0x2D21).iSetAllRows(0);
    DBS_CAccessor(m_poDatabase, 0x2D22).iSetAllRows(0);
    for (i32x iTable : {0xC4FF, 0xC5FF})
    {
        DBS_CAccessor oTable(m_poDatabase, iTable);
        oTable.DeleteAllRows();
        oTable.DeleteNow();
    }

    if (bNewRiders)
        m_fn_vGenerateYoungRiders();
    RegFire1(UpdateRaceDate, 366);
    DBS_CAccessor(m_poDatabase, 0x1178).iSetAllRows(0);
    DBS_CAccessor(m_poDatabase, 0x1179).iSetAllRows(0);
    if (bNewRiders)
        m_fn_vContractTurnover();
    m_fn_vLogEnd();
    return 0;
}
