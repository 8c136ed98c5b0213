/*
 * Creates, counts down and ends riders' injuries. The day turn makes a few random injury attempts,
 * shortens the running injuries and heals those that reach zero, then lets handicaps fade by one
 * step. Injuries during a race arrive by signal instead, and both routes end in m_fn_iInjure,
 * which writes the injury row, the rider's state and the news. The helpers read m_poDatabase, so
 * the entry points set it first; m_iToday holds the new date during a day turn and is 0 outside
 * it.
 */
#include "gamemanager/Process_Injuries.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/Common.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include <algorithm>
#include <utility>

namespace
{
constexpr i32x s_iSecondsPerDay = 86400;
// The values written to rider column 0x110A by m_fn_iInjure and m_fn_vHeal.
constexpr i32x s_iStateInjured = 2;
constexpr i32x s_iStateFit = 3;
constexpr i32x s_iStateLightlyInjured = 4;

f32x fn_fUnit()
{
    return fn_poGetRandom()->m_fn_fRandRange(0.0f, 1.0f);
}
f32x fn_fPercent()
{
    return fn_poGetRandom()->m_fn_fRandRange(0.0f, 100.0f);
}
} // namespace

GM2_CGameProcess_Injuries::GM2_CGameProcess_Injuries()
{
    m_fn_vSetName("Injuries");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_Injuries::m_fn_vDayTurn);
    m_oSlotCreateInraceInjury.Bind2(this, &GM2_CGameProcess_Injuries::CreateInraceInjury, "CreateInraceInjury");
    // The in-race slot is connected to its signal right here, while m_oSlotDay is only bound.
    RegSignal_CreateInraceInjury()->Connect(&m_oSlotCreateInraceInjury);
}

GM2_CGameProcess_Injuries::~GM2_CGameProcess_Injuries()
{
    m_oSlotDay.DisconnectAll();
    m_oSlotCreateInraceInjury.DisconnectAll();
}

// Each threshold passed by a draw in 0 to 100 adds one level. Origin 2 gives levels 1 to 4 with
// chances of 40, 30, 20 and 10 percent, origin 3 with 72, 25, 2.8 and 0.2, and other origins stop
// at level 3. A draw of 75 is thus level 3, 2 or 1.
i32x GM2_CGameProcess_Injuries::s_fn_iLevel(i32x _iOrigin, f32x _fDraw)
{
    const f32x a = _fDraw;
    switch (_iOrigin)
    {
    case 2: return 1 + (a > 40.0f) + (a > 70.0f) + (a > 90.0f);
    case 3: return 1 + (a > 72.0f) + (a > 97.0f) + (a > 99.8f);
    default: return 1 + (a > 90.0f) + (a > 98.0f);
    }
}

// Staff shortens the time a little more, by an amount taken once per call: a rating of 60 gives
// (15 + 15) * 0.01 = 0.3, so 5 days left become 3.7 after one day. The result may be negative,
// which the caller treats as healed.
f32x GM2_CGameProcess_Injuries::s_fn_fRemaining(f32x _fRemaining, i32x _iDays, bool _bStaff, f32x _fRating)
{
    f32x f = _fRemaining - f32x(_iDays);
    if (_bStaff)
        f -= (_fRating * 0.25f + 15.0f) * 0.01f;
    return f;
}

// Walks the list, taking each probability off the draw until one exceeds the rest. With 0.2, 0.5,
// 0.3 and a draw of 0.6, the first leaves 0.4 and the second text is chosen. If the probabilities
// do not reach the draw, the last text is used, and empty lists give 0.
i32x GM2_CGameProcess_Injuries::s_fn_iLabel(const std::vector<i32x> &_roTexts, const std::vector<f32x> &_roProbabilities, f32x _fDraw)
{
    const size_t uiNum = std::min(_roTexts.size(), _roProbabilities.size());
    f32x r = _fDraw;
    for (size_t i = 0; i < uiNum; i++)
    {
        if (_roProbabilities[i] > r)
            return _roTexts[i];
        r -= _roProbabilities[i];
    }
    ZV_ASSERT(false, "invalid formated");
    return uiNum > 0 ? _roTexts[uiNum - 1] : 0;
}

// Picks evenly among the kinds that match both origin and level. Without a match it takes any row
// of the table, so the kind returned may belong to another origin or level; 0 comes back only for
// an empty table or a row whose key is 0.
i32x GM2_CGameProcess_Injuries::m_fn_iKind(i32x _iOrigin, i32x _iLevel)
{
    DBS_CAccessor oKey(m_poDatabase, 0x6700), oOrigin(m_poDatabase, 0x6701), oLevel(m_poDatabase, 0x6702);
    const i32x iNumRows = oKey.GetNumRows();
    std::vector<i32x> oMatches;
    for (i32x i = 0; i < iNumRows; i++)
        if (oOrigin.iGet(EROW_Index, i) == _iOrigin && oLevel.iGet(EROW_Index, i) == _iLevel)
            oMatches.push_back(oKey.iGet(EROW_Index, i));
    CRandom *poRandom = fn_poGetRandom();
    if (!oMatches.empty())
        return oMatches[size_t(poRandom->m_fn_iRandRange(0, i32x(oMatches.size()) - 1))];
    ZV_ASSERT(false, fn_szFormat("no injury found with origin=%i and level=%i", _iOrigin, _iLevel));
    if (iNumRows <= 0)
        return 0;
    return oKey.iGet(EROW_Index, poRandom->m_fn_iRandRange(0, iNumRows - 1));
}

// A point drawn evenly between the kind's minimum and maximum, with fractions of a day kept.
f32x GM2_CGameProcess_Injuries::m_fn_fDuration(i32x _iKind)
{
    const f32x fMin = DBS_CAccessor(m_poDatabase, 0x6704).fGet(EROW_Key, _iKind);
    const f32x fMax = DBS_CAccessor(m_poDatabase, 0x6705).fGet(EROW_Key, _iKind);
    return fMin + fn_fUnit() * (fMax - fMin);
}

i32x GM2_CGameProcess_Injuries::m_fn_iDrawLabel(i32x _iOrigin, i32x _iLevel)
{
    DBS_CAccessor oOrigin(m_poDatabase, 0x6801), oLevel(m_poDatabase, 0x6802), oTexts(m_poDatabase, 0x6803), oProbabilities(m_poDatabase, 0x6804);
    const i32x iNumRows = DBS_CAccessor(m_poDatabase, 0x68FF).GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        if (oOrigin.iGet(EROW_Index, i) != _iOrigin || oLevel.iGet(EROW_Index, i) != _iLevel)
            continue;
        const i32x iNumStrings = oTexts.GetListSize(EROW_Index, i);
        const i32x iNumProbabilities = oProbabilities.GetListSize(EROW_Index, i);
        ZV_ASSERT(iNumStrings == iNumProbabilities, "iNumStrings==oJoinProbabilityList.GetListSize(EROW_Index,0)");
        // Lists of different lengths: only the elements both hold are read.
        const i32x iNum = std::min(iNumStrings, iNumProbabilities);
        std::vector<i32x> oTextIds;
        std::vector<f32x> oProbs;
        for (i32x k = 0; k < iNum; k++)
        {
            oTextIds.push_back(oTexts.iListGet(EROW_Index, i, k));
            oProbs.push_back(oProbabilities.fListGet(EROW_Index, i, k));
        }
        // The first row matching origin and level settles the label; later matching rows are not
        // looked at.
        return s_fn_iLabel(oTextIds, oProbs, fn_fUnit());
    }
    ZV_ASSERT(false, fn_szFormat("couldn't find string for type=%i level=%i", _iOrigin, _iLevel));
    return 0;
}

// One attempt, which often ends without an injury. Origins 2, 3 and 4 are drawn at 45, 45 and 10
// percent, then a second draw decides whether anything happens: 40 percent for origin 2 and 50 for
// origin 3, so about 18 and 22.5 percent of all attempts.
void GM2_CGameProcess_Injuries::m_fn_vDrawInjury(i32x _iCyclist)
{
    const f32x x = fn_fPercent();
    const i32x iOrigin = x < 45.0f ? 2 : x < 90.0f ? 3 : 4;
    const f32x u = fn_fUnit();
    bool bLight = false;
    i32x iLevel;
    switch (iOrigin)
    {
    case 2:
        if (u < 0.6f)
            return;
        iLevel = s_fn_iLevel(2, fn_fPercent());
        break;
    case 3:
        if (u < 0.5f)
            return;
        iLevel = s_fn_iLevel(3, fn_fPercent());
        // Levels 1 and 2 of origin 3 are light, which m_fn_iInjure records without withdrawing the
        // rider from his race.
        bLight = iLevel <= 2;
        break;
    default:
        if (u < RegFire2(GetCyclistCarac, 13, _iCyclist))
            return;
        iLevel = s_fn_iLevel(4, fn_fPercent());
        break;
    }
    const i32x iKind = m_fn_iKind(iOrigin, iLevel);
    if (iKind == 0)
        return;
    const f32x fDuration = m_fn_fDuration(iKind);
    const i32x iLabel = m_fn_iDrawLabel(iOrigin, iLevel);
    m_fn_iInjure(_iCyclist, iKind, fDuration, iLabel, iOrigin, bLight, 0);
}

// A race goes on while one of its rows has a date of today or later, or no date at all (0). During
// a day turn today is the new date, since GetCurrentDate still gives the old one.
bool GM2_CGameProcess_Injuries::m_fn_bRaceGoesOn(i32x _iRace)
{
    const i32x iToday = m_iToday != 0 ? m_iToday : RegFire0(GetCurrentDate);
    DBS_CAccessor oRace(m_poDatabase, 0x9501), oDate(m_poDatabase, 0x9504);
    const i32x iNumRows = oRace.GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
        if (oRace.iGet(EROW_Index, i) == _iRace && (oDate.iGet(EROW_Index, i) == 0 || oDate.iGet(EROW_Index, i) >= iToday))
            return true;
    return false;
}

// Shared end of both routes. It returns the news id so that the caller can attach more to it, or 0
// when there is no database or the rider is unknown.
i32x GM2_CGameProcess_Injuries::m_fn_iInjure(i32x _iCyclist, i32x _iKind, f32x _fDuration, i32x _iLabel, i32x _iOrigin, bool _bLight, i32x _iRace)
{
    if (!m_poDatabase)
        m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase || !DBS_CAccessor(m_poDatabase, 0x1100).IsKey(_iCyclist))
        return 0;
    const i32x iInjury = DBS_CAccessor(m_poDatabase, 0x1CFF).AddRow(EROW_Key, 0);
    if (iInjury > 0)
    {
        DBS_CAccessor(m_poDatabase, 0x1C01).iSet(EROW_Key, iInjury, _iKind);
        DBS_CAccessor(m_poDatabase, 0x1C02).iSet(EROW_Key, iInjury, _iLabel);
        // The duration goes into two columns: 0x1C04 is what the day turn counts down, while
        // 0x1C03 keeps the full length.
        DBS_CAccessor(m_poDatabase, 0x1C03).fSet(EROW_Key, iInjury, _fDuration);
        DBS_CAccessor(m_poDatabase, 0x1C04).fSet(EROW_Key, iInjury, _fDuration);
        DBS_CAccessor(m_poDatabase, 0x1C06).iSet(EROW_Key, iInjury, _bLight ? 1 : 0);
        DBS_CAccessor(m_poDatabase, 0x1C07).iSet(EROW_Key, iInjury, _iRace);
        // Links the rider to his row; healing and the countdown find the injury through this
        // column.
        DBS_CAccessor(m_poDatabase, 0x110C).iSet(EROW_Key, _iCyclist, iInjury);
    }
    const i32x iIDInjury = DBS_CAccessor(m_poDatabase, 0x110C).iGet(EROW_Key, _iCyclist);
    ZV_ASSERT(iIDInjury != 0, "error in DYN_injury!");
    if (_bLight)
        DBS_CAccessor(m_poDatabase, 0x110A).iSet(EROW_Key, _iCyclist, s_iStateLightlyInjured);
    else
    {
        DBS_CAccessor(m_poDatabase, 0x110A).iSet(EROW_Key, _iCyclist, s_iStateInjured);
        const i32x iRace = DBS_CAccessor(m_poDatabase, 0x1101).iGet(EROW_Key, _iCyclist);
        // A rider still attached to a race that has ended keeps his place in its final classification.
        if (iRace != 0 && m_fn_bRaceGoesOn(iRace))
        {
            RegFire3(CyclistWithdrawal, _iCyclist, iRace, -1);
            DBS_CAccessor(m_poDatabase, 0x1130).iSet(EROW_Key, _iCyclist, 1);
        }
    }
    // Texts 61 and 183 serve an origin 2 injury outside a race. With a race the text is one of 332
    // to 334 and the title stays 183; origins 3 and 4 have their own pairs, whatever the race.
    i32x iText = 61, iTitle = 183;
    if (_iOrigin == 3)
        iText = 240, iTitle = 236;
    else if (_iOrigin == 4)
        iText = 241, iTitle = 237;
    else if (_iRace != 0)
        iText = 332 + fn_poGetRandom()->m_fn_iRandRange(0, 2);
    const i32x iTeam = DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, _iCyclist);
    const i32x iNews = RegFire4(CreateNews, 6, iText, iTitle, 10);
    RegFire3(SetNewsSender, iNews, 1, iTeam);
    RegFire2(SetNewsCyclist, iNews, _iCyclist);
    RegFire3(SetNewsPrivate, iNews, 1, iTeam);
    RegFire2(SetNewsInjury, iNews, _iKind);
    return iNews;
}

i32x GM2_CGameProcess_Injuries::CreateInraceInjury(i32x _iCyclist, i32x _iRace)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    // In-race injuries use origin 2 and the two upper levels only, and take one of the labels 360
    // to 362 instead of drawing from the label table.
    const i32x iKind = m_fn_iKind(2, fn_poGetRandom()->m_fn_iRandRange(3, 4));
    const f32x fDuration = m_fn_fDuration(iKind);
    const i32x iLabel = 360 + fn_poGetRandom()->m_fn_iRandRange(0, 2);
    const i32x iNews = m_fn_iInjure(_iCyclist, iKind, fDuration, iLabel, 2, false, _iRace);
    RegFire2(SetNewsRace, iNews, _iRace);
    return 0;
}

void GM2_CGameProcess_Injuries::m_fn_vHeal(i32x _iCyclist)
{
    const i32x iInjury = DBS_CAccessor(m_poDatabase, 0x110C).iGet(EROW_Key, _iCyclist);
    // Read before the row is deleted, because the kind stored there leads to the origin that
    // chooses the news title below.
    const i32x iOrigin = DBS_CAccessor(m_poDatabase, 0x1C01, 0x6701).iGet(EROW_Key, iInjury);
    DBS_CAccessor oInjuries(m_poDatabase, 0x1CFF);
    if (oInjuries.IsKey(iInjury))
        oInjuries.DeleteRow(iInjury, EROW_Key);
    // The injury link and the staff link are both cleared, so the next day turn neither counts
    // this rider down nor carries the staff over to a later injury.
    DBS_CAccessor(m_poDatabase, 0x110C).iSet(EROW_Key, _iCyclist, 0);
    DBS_CAccessor(m_poDatabase, 0x1133).iSet(EROW_Key, _iCyclist, 0);
    DBS_CAccessor(m_poDatabase, 0x110A).iSet(EROW_Key, _iCyclist, s_iStateFit);
    const i32x iTeam = DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, _iCyclist);
    const i32x iNews = RegFire4(CreateNews, 6, 65, iOrigin == 2 ? 184 : 238, 1);
    RegFire3(SetNewsSender, iNews, 1, iTeam);
    RegFire2(SetNewsCyclist, iNews, _iCyclist);
    RegFire3(SetNewsPrivate, iNews, 1, iTeam);
}

i32x GM2_CGameProcess_Injuries::m_fn_vDayTurn(const Timer_CTime *_poDate)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase || !_poDate)
        return 0;
    m_fn_vLogStart();
    DBS_CDatabase *poDatabase = m_poDatabase;
    DBS_CAccessor oKey(poDatabase, 0x1100), oEligible(poDatabase, 0x110A, 0x5304), oInjury(poDatabase, 0x110C);
    const i32x iNumRows = oKey.GetNumRows();

    // Set before the draws, so that m_fn_bRaceGoesOn compares races with the day being entered.
    m_iToday = _poDate->m_fn_iGetTime();
    // Random injuries: the first n eligible riders in the order of the eligibility column.
    std::vector<std::pair<i32x, i32x>> oOrder;
    for (i32x i = 0; i < iNumRows; i++)
        oOrder.push_back({oEligible.iGet(EROW_Index, i), oKey.iGet(EROW_Index, i)});
    std::stable_sort(oOrder.begin(), oOrder.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Between 0 and 4 attempts, not injuries: n also drops when m_fn_vDrawInjury returns without
    // doing anything. Riders with eligibility 0 do not use one up.
    i32x n = fn_poGetRandom()->m_fn_iRandRange(0, 4);
    for (const auto &[iEligible, iCyclist] : oOrder)
    {
        if (n <= 0)
            break;
        if (iEligible == 0)
            continue;
        m_fn_vDrawInjury(iCyclist);
        n--;
    }

    // Healing, the riders by injury row, highest first.
    const i32x iDays = i32x((i64x(_poDate->m_fn_iGetTime()) - i64x(RegFire0(GetCurrentDate))) / s_iSecondsPerDay);
    oOrder.clear();
    // Collected after the draws, so an injury made this turn is counted down at once; one of 0.8
    // days is healed in the same turn when a day passes. The copied pairs also keep the loop below
    // independent of rows that m_fn_vHeal deletes.
    for (i32x i = 0; i < iNumRows; i++)
        if (oInjury.iGet(EROW_Index, i) != 0)
            oOrder.push_back({oInjury.iGet(EROW_Index, i), oKey.iGet(EROW_Index, i)});
    std::stable_sort(oOrder.begin(), oOrder.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    DBS_CAccessor oRemaining(poDatabase, 0x1C04), oStaff(poDatabase, 0x1133), oRating(poDatabase, 0x1133, 0x2B08);
    for (const auto &[iInjury, iCyclist] : oOrder)
    {
        const bool bStaff = oStaff.iGet(EROW_Key, iCyclist) != 0;
        const f32x fRemaining = s_fn_fRemaining(oRemaining.fGet(EROW_Key, iInjury), iDays, bStaff, bStaff ? oRating.fGet(EROW_Key, iCyclist) : 0.0f);
        if (fRemaining <= 0.0f)
            m_fn_vHeal(iCyclist);
        else
            oRemaining.fSet(EROW_Key, iInjury, fRemaining);
    }
    // Left until the loop has ended, when no remaining time has to be looked up by injury key any
    // more.
    DBS_CAccessor(poDatabase, 0x1CFF).DeleteNow();

    // The handicap fades.
    DBS_CAccessor oHandicap(poDatabase, 0x1194), oNext(poDatabase, 0xD013);
    for (i32x i = 0; i < iNumRows; i++)
    {
        const i32x iPreviousHandicap = oHandicap.iGet(EROW_Index, i);
        if (iPreviousHandicap == 0)
            continue;
        ZV_ASSERT(0 <= iPreviousHandicap && iPreviousHandicap <= 15, "Unknown handicap!!");
        // The table gives the value that follows the present one, so a handicap moves one step per
        // day turn, and 0 means none is left.
        oHandicap.iSet(EROW_Index, i, oNext.iGet(EROW_Key, iPreviousHandicap));
    }
    // Back to 0 so that an in-race injury after this turn falls back on GetCurrentDate and not on
    // a stale day.
    m_iToday = 0;
    fn_vSendSynchronization(poDatabase);
    m_fn_vLogEnd();
    return 0;
}
