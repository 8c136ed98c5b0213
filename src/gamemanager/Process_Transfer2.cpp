// The negotiations between teams and riders. The rows come from the scripts and from other
// players: a row is used only when its rider and asking team exist and its state, wages,
// lengths and dates are within their ranges; any other row is reported and dropped.
#include "gamemanager/Process_Transfer.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include <cmath>

namespace
{
// Largest monthly wage and break-up price a row may carry.
const f32x s_fMaxWage = 1.0e7f;
const i32x s_iMaxBreakup = 100000000;

// Packs a day of the year into one number that sorts in calendar order: 16 January is 116 and 24
// July is 724. The season windows below compare these numbers, without regard to the year.
i32x fn_iMonthDay(i32x _iDay, i32x _iMonth)
{
    return _iMonth * 100 + _iDay;
}

i32x fn_iTodayMonthDay(i32x _iToday)
{
    i32x d = 0, m = 0, y = 0;
    GM2_fn_vSplitDate(_iToday, d, m, y);
    return fn_iMonthDay(d, m);
}

bool fn_bIsTeam(DBS_CDatabase *_poDatabase, i32x _iTeam)
{
    return _iTeam > 0 && DBS_CAccessor(_poDatabase, 0x2D00).IsKey(_iTeam);
}

// Keeps a manager characteristic within 0 to 10, the range that the eleven-entry table of
// s_fn_bRefusesWillingness can be indexed with.
i32x fn_iClampManager(i32x c)
{
    return c < 0 ? 0 : c > 10 ? 10 : c;
}
} // namespace

GM2_CGameProcess_Transfer::GM2_CGameProcess_Transfer()
{
    m_fn_vSetName("Transfer");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_Transfer::m_fn_vTransferDayTurn);
    m_oSlotGetCyclistSignNow.Bind1(this, &GM2_CGameProcess_Transfer::GetCyclistSignNow, "GetCyclistSignNow");
    m_oSlotIsCyclistGotAContractForNextYear.Bind1(this, &GM2_CGameProcess_Transfer::IsCyclistGotAContractForNextYear,
                                                  "IsCyclistGotAContractForNextYear");
    m_oSlotGetTeamCyclistGotANewContractForNextYear.Bind1(this, &GM2_CGameProcess_Transfer::GetTeamCyclistGotANewContractForNextYear,
                                                          "GetTeamCyclistGotANewContractForNextYear");
    m_oSlotGetCyclistContractBreakUpValue.Bind1(this, &GM2_CGameProcess_Transfer::GetCyclistContractBreakUpValue,
                                                "GetCyclistContractBreakUpValue");
    m_oSlotIsTeamOkForContractBreakup.Bind2(this, &GM2_CGameProcess_Transfer::IsTeamOkForContractBreakup, "IsTeamOkForContractBreakup");
    // The five functions are reached through the registry, also from inside this class:
    // m_fn_vAnswerBreakupRequest and m_fn_vCyclistDecides fire these signals instead of calling
    // the methods.
    RegSignal_GetCyclistSignNow()->Connect(&m_oSlotGetCyclistSignNow);
    RegSignal_IsCyclistGotAContractForNextYear()->Connect(&m_oSlotIsCyclistGotAContractForNextYear);
    RegSignal_GetTeamCyclistGotANewContractForNextYear()->Connect(&m_oSlotGetTeamCyclistGotANewContractForNextYear);
    RegSignal_GetCyclistContractBreakUpValue()->Connect(&m_oSlotGetCyclistContractBreakUpValue);
    RegSignal_IsTeamOkForContractBreakup()->Connect(&m_oSlotIsTeamOkForContractBreakup);
}

GM2_CGameProcess_Transfer::~GM2_CGameProcess_Transfer()
{
    // The slots are members bound to this object, so they are disconnected before it goes; a
    // signal fired later would otherwise call into a destroyed process.
    m_oSlotDay.DisconnectAll();
    m_oSlotGetCyclistSignNow.DisconnectAll();
    m_oSlotIsCyclistGotAContractForNextYear.DisconnectAll();
    m_oSlotGetTeamCyclistGotANewContractForNextYear.DisconnectAll();
    m_oSlotGetCyclistContractBreakUpValue.DisconnectAll();
    m_oSlotIsTeamOkForContractBreakup.DisconnectAll();
}

i32x GM2_CGameProcess_Transfer::m_fn_iNews(i32x _iText, i32x _iObject, i32x _iType, i32x _iSenderType, i32x _iSender, i32x _iPrivate,
                                          i32x _iTeamPrivate, i32x _iTeam, i32x _iCyclist)
{
    const i32x iNews = RegFire4(CreateNews, 9, _iText, _iObject, _iType);
    RegFire3(SetNewsSender, iNews, _iSenderType, _iSender);
    RegFire3(SetNewsPrivate, iNews, _iPrivate, _iTeamPrivate);
    // A team of 0 means that the news names no team besides its sender and recipient.
    if (_iTeam != 0)
        RegFire2(SetNewsTeam, iNews, _iTeam);
    RegFire2(SetNewsCyclist, iNews, _iCyclist);
    return iNews;
}

// ------------------------------------------------------------------------------------------
// Pure rules

i32x GM2_CGameProcess_Transfer::s_fn_iBreakUpValue(i32x a, i32x P, f32x x)
{
    // The price blends a level value H with a potential value F, and g is the weight of the
    // potential: one half below 20, falling evenly to 0.1 at 25 and staying there. A rider of 22
    // with potential 6 and level 375 has g = 0.34, F = 200000 and H = 300000, which makes 198000 +
    // 68000 = 266000.
    f32x g = 0.1f;
    if (a < 20)
        g = 0.5f;
    else if (a <= 25)
    {
        const f32x t = f32x(a - 20) / 5.0f;
        g = (1.0f - t) * 0.5f + t * 0.1f;
    }
    static const f32x s_a8_fPotential[8] = {0.0f, 10000.0f, 25000.0f, 50000.0f, 100000.0f, 200000.0f, 350000.0f, 500000.0f};
    const f32x F = P >= 1 && P <= 8 ? s_a8_fPotential[P - 1] : 0.0f;
    static const f32x s_a9x2_fLevel[9][2] = {{310, 10000},  {350, 50000},  {365, 150000}, {370, 250000}, {385, 400000},
                                             {390, 500000}, {400, 750000}, {410, 900000}, {420, 1000000}};
    // Serves levels above the last table entry, for which the search below finds nothing.
    f32x H = 1000000.0f;
    // Written as a negated comparison so that a level that is not a number also gets the lowest
    // price.
    if (!(x >= 310.0f))
        H = 10000.0f;
    else
        for (i32x k = 1; k < 9; k++)
            if (s_a9x2_fLevel[k][0] >= x)
            {
                // Interpolates between the two entries around the level. Level 375 lies a third of
                // the way from 370 to 385, so H is a third of the way from 250000 to 400000.
                const f32x t = (x - s_a9x2_fLevel[k - 1][0]) / (s_a9x2_fLevel[k][0] - s_a9x2_fLevel[k - 1][0]);
                H = s_a9x2_fLevel[k - 1][1] + t * (s_a9x2_fLevel[k][1] - s_a9x2_fLevel[k - 1][1]);
                break;
            }
    return GM2_fn_iToInt(H * (1.0f - g) + g * F);
}

bool GM2_CGameProcess_Transfer::s_fn_bRefusesStanding(f32x x, i32x c, i32x D, i32x K, i32x _iCountingDivision, i32x _iDay, i32x _iMonth)
{
    // The manager shifts all the level limits: a characteristic of 4 leaves them as written, 10
    // raises them by 6 and 0 lowers them by 4. A better manager therefore gets away with a worse
    // rank.
    const f32x s = f32x(fn_iClampManager(c) - 4);
    // The higher the level, the better the rank a rider insists on. With no shift, level 395
    // refuses a team ranked 12th, through the 390 limit, but not one ranked 8th.
    if (D == 10)
        return (x > 405 + s && K > 5) || (x > 390 + s && K > 10) || (x > 382 + s && K > 15) || (x > 375 + s && K > 18);
    if (D != 11)
        return false;
    if ((x > 367 + s && K > 5) || (x > 360 + s && K > 10) || (x > 355 + s && K > 15))
        return true;
    const i32x md = fn_iMonthDay(_iDay, _iMonth);
    // The last rule concerns levels above 372 and up to 384, before the shift, in teams ranked
    // below 2nd. It is lifted from 16 January to 24 July, and whenever the division that counts is
    // 10.
    const bool bCountingNot10 = md >= fn_iMonthDay(16, 1) && md <= fn_iMonthDay(24, 7) ? false : _iCountingDivision != 10;
    return x > 372 + s && x <= 384 + s && K > 2 && bCountingNot10;
}

// Willingness grows over the season: refusal is certain from 16 January to 24 July and excluded
// from 16 September to 15 January. In between, the adjusted draw is compared with a limit that
// rises from 20 to 80.
bool GM2_CGameProcess_Transfer::s_fn_bRefusesWillingness(i32x _iDay, i32x _iMonth, i32x c, f32x r)
{
    static const f32x s_a11_fAdjust[11] = {-20, -15, -10, -5, 0, 5, 10, 15, 20, 25, 30};
    const i32x md = fn_iMonthDay(_iDay, _iMonth);
    if (md >= fn_iMonthDay(16, 1) && md <= fn_iMonthDay(24, 7))
        return true;
    if (md <= fn_iMonthDay(15, 1) || md >= fn_iMonthDay(16, 9))
        return false;
    // A good manager lowers the draw and a weak one raises it. In late July, with a draw of 45, a
    // characteristic of 10 gives 45 - 30 = 15 and the rider listens, while a 4 leaves 45 and he
    // refuses.
    const f32x q = r - s_a11_fAdjust[fn_iClampManager(c)];
    if (md <= fn_iMonthDay(31, 7))
        return q >= 20.0f;
    if (md <= fn_iMonthDay(15, 8))
        return q >= 40.0f;
    if (md <= fn_iMonthDay(31, 8))
        return q >= 60.0f;
    return q >= 80.0f;
}

// Picks a column of steps by age and returns the factor of the first bound above the draw. At 27 a
// draw of 72 passes the bounds up to 70 and stops at 85, giving 1.10. Older groups are shifted
// towards higher factors.
f32x GM2_CGameProcess_Transfer::s_fn_fWageFactor(i32x a, f32x r)
{
    struct SStep
    {
        f32x m_fBound, m_fFactor;
    };
    static const std::vector<SStep> s_a4_oSteps[4] = {
        {{5, 0.80f}, {15, 0.85f}, {55, 0.90f}, {85, 0.95f}, {1000, 1.0f}},
        {{5, 0.85f}, {15, 0.90f}, {45, 0.95f}, {85, 1.0f}, {95, 1.05f}, {1000, 1.10f}},
        {{5, 0.90f}, {15, 0.95f}, {40, 1.0f}, {70, 1.05f}, {85, 1.10f}, {95, 1.15f}, {1000, 1.20f}},
        {{5, 0.95f}, {20, 1.0f}, {40, 1.05f}, {70, 1.10f}, {85, 1.15f}, {95, 1.20f}, {1000, 1.25f}}};
    const std::vector<SStep> &roSteps = s_a4_oSteps[a <= 22 ? 0 : a <= 25 ? 1 : a <= 30 ? 2 : 3];
    for (const SStep &roStep : roSteps)
        if (r < roStep.m_fBound)
            return roStep.m_fFactor;
    // Reached only if no bound exceeds the draw; percent draws stop at the closing bound of 1000.
    return roSteps.back().m_fFactor;
}

// Results stay within 1 to 3 years, the range m_fn_bRowUsable accepts. Riders up to 25 ask for at
// least 2, and above 34 for no more than 2. At 28 a draw of 50 gives 2.
i32x GM2_CGameProcess_Transfer::s_fn_iDemandedYears(i32x a, f32x r)
{
    if (a <= 22)
        return r < 60 ? 2 : 3;
    if (a <= 25)
        return r < 80 ? 2 : 3;
    if (a <= 30)
        return r < 20 ? 1 : r < 90 ? 2 : 3;
    if (a <= 34)
        return r < 45 ? 1 : r < 95 ? 2 : 3;
    return r < 75 ? 1 : 2;
}

// A characteristic of 5 is neutral at 50. An 8 gives 50 + 16 = 66 and a 3 gives 50 - 6 = 44.
i32x GM2_CGameProcess_Transfer::s_fn_iMood(i32x m)
{
    return m > 5 ? 50 + 2 * m : m < 5 ? 50 - 2 * m : 50;
}

// Draws a demand code from a list of cumulative bounds. The leader type decides first; the other
// types fall back on the rider's age, split at 23, and on his country group.
i32x GM2_CGameProcess_Transfer::s_fn_iDemandB(i32x L, i32x N, i32x a, f32x r3)
{
    struct SStep
    {
        f32x m_fBound;
        i32x m_iCode;
    };
    // Takes the code of the first bound above the draw; the last bound of each list is 1000, so
    // the draw cannot run past it. For leader type 15 a draw of 80 passes 70, stops at 85 and
    // gives 4. Code 7, found only in the lists for riders up to 23, is returned as 0.
    auto fnPick = [r3](std::initializer_list<SStep> _oSteps) {
        i32x iCode = 0;
        for (const SStep &roStep : _oSteps)
        {
            iCode = roStep.m_iCode;
            if (r3 < roStep.m_fBound)
                break;
        }
        return iCode == 7 ? 0 : iCode;
    };
    const f32x E = 1000.0f;
    switch (L)
    {
    case 15: return fnPick({{70, 1}, {85, 4}, {E, 5}});
    case 16: return fnPick({{85, 2}, {90, 4}, {E, 6}});
    case 17: return fnPick({{70, 3}, {90, 6}, {E, 5}});
    case 21: return fnPick({{15, 1}, {90, 2}, {E, 3}});
    case 22: return fnPick({{5, 1}, {85, 2}, {E, 3}});
    default: break;
    }
    const bool bGroupA = N == 2 || N == 17 || N == 30 || N == 38, bGroupB = N == 1 || N == 29;
    if (a <= 23)
    {
        if (bGroupA)
            return fnPick({{50, 1}, {70, 2}, {75, 3}, {E, 7}});
        if (bGroupB)
            return fnPick({{5, 1}, {25, 2}, {75, 3}, {E, 7}});
        return fnPick({{15, 1}, {55, 2}, {70, 3}, {E, 7}});
    }
    if (bGroupA)
        return fnPick({{40, 1}, {55, 2}, {60, 3}, {75, 5}, {E, 4}});
    if (bGroupB)
        return fnPick({{5, 1}, {25, 2}, {65, 3}, {75, 5}, {E, 6}});
    return fnPick({{5, 1}, {60, 2}, {65, 3}, {75, 4}, {80, 5}, {E, 6}});
}

// From 18 January to 24 July the answer is yes whatever the draw. In the rest of the year the
// score picks one of five bands, and the draw is held against the band's limit, which rises from
// summer to September to winter.
i32x GM2_CGameProcess_Transfer::s_fn_iSignNow(i32x _iDay, i32x _iMonth, i32x p, f32x r)
{
    const i32x md = fn_iMonthDay(_iDay, _iMonth);
    if (md >= fn_iMonthDay(18, 1) && md <= fn_iMonthDay(24, 7))
        return 1;
    const i32x iBand = p <= 25 ? 0 : p <= 50 ? 1 : p <= 75 ? 2 : p <= 90 ? 3 : 4;
    if (md >= fn_iMonthDay(25, 7) && md <= fn_iMonthDay(31, 8))
    {
        static const f32x s_a5_f[5] = {5, 15, 30, 40, 55};
        // Band 2 leaves its own limit out and the others include theirs. On 10 August a score of
        // 60 is in band 2, so a draw of 29 signs and a draw of 30 does not.
        return iBand == 2 ? r < s_a5_f[iBand] : r <= s_a5_f[iBand];
    }
    if (md >= fn_iMonthDay(1, 9) && md <= fn_iMonthDay(30, 9))
    {
        static const f32x s_a5_f[5] = {15, 35, 50, 65, 75};
        return iBand == 4 ? r < s_a5_f[iBand] : r <= s_a5_f[iBand];
    }
    static const f32x s_a4_f[4] = {50, 75, 85, 95};
    // The table has no entry for band 4, so that band must be answered before the lookup. Scores
    // above 90 sign whatever the draw from October to 17 January.
    return iBand == 4 || r <= s_a4_f[iBand];
}

// ------------------------------------------------------------------------------------------
// Registry functions

i32x GM2_CGameProcess_Transfer::GetCyclistSignNow(i32x _iScore)
{
    // Each call makes a new draw, so the same score can give different answers on the same day.
    i32x d = 0, m = 0, y = 0;
    GM2_fn_vSplitDate(RegFire0(GetCurrentDate), d, m, y);
    return s_fn_iSignNow(d, m, _iScore, GM2_fn_fPercent());
}

i32x GM2_CGameProcess_Transfer::IsCyclistGotAContractForNextYear(i32x _iCyclist)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    const i32x iToday = RegFire0(GetCurrentDate), iYear = RegFire0(GetCurrentYear);
    // After 18 January a contract counts if it ends later than 1 January of the following year: in
    // year Y, one ending on 31 October Y does not count, and one ending on 31 October Y + 1 does.
    // All the rider's contract rows are searched, not just his current one.
    const i32x B = iToday > RegFire2(GetDateFromDayAndMonth, 18, 1) ? RegFire3(GetDateFromDayAndMonthAndYear, 1, 1, iYear + 1)
                                                                     : RegFire2(GetDateFromDayAndMonth, 1, 1);
    DBS_CAccessor oCyclist(poDatabase, 0x0F01), oEnd(poDatabase, 0x0F05);
    for (i32x i = 0; i < oCyclist.GetNumRows(); i++)
        if (oCyclist.iGet(EROW_Index, i) == _iCyclist && oEnd.iGet(EROW_Index, i) > B)
            return 1;
    return 0;
}

// Returns the team of the first contract row of the rider whose 0x0F0B date lies past the
// boundary. The value -1 stands for none, and m_fn_vCyclistDecides tests for exactly that.
i32x GM2_CGameProcess_Transfer::GetTeamCyclistGotANewContractForNextYear(i32x _iCyclist)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return -1;
    const i32x iToday = RegFire0(GetCurrentDate), iYear = RegFire0(GetCurrentYear);
    const i32x B = iToday < RegFire2(GetDateFromDayAndMonth, 1, 11) ? RegFire2(GetDateFromDayAndMonth, 31, 10)
                                                                    : RegFire3(GetDateFromDayAndMonthAndYear, 31, 10, iYear + 1);
    DBS_CAccessor oCyclist(poDatabase, 0x0F01), oDate(poDatabase, 0x0F0B), oTeam(poDatabase, 0x0F02);
    for (i32x i = 0; i < oCyclist.GetNumRows(); i++)
        if (oCyclist.iGet(EROW_Index, i) == _iCyclist && oDate.iGet(EROW_Index, i) > B)
            return oTeam.iGet(EROW_Index, i);
    return -1;
}

// Feeds the rider's age, potential and level into s_fn_iBreakUpValue. The result has no random
// part; m_fn_vAnswerBreakupRequest adds its own. An unknown rider is worth 0.
i32x GM2_CGameProcess_Transfer::GetCyclistContractBreakUpValue(i32x _iCyclist)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase || !DBS_CAccessor(poDatabase, 0x1100).IsKey(_iCyclist))
        return 0;
    return s_fn_iBreakUpValue(DBS_CAccessor(poDatabase, 0x1126).iGet(EROW_Key, _iCyclist), DBS_CAccessor(poDatabase, 0x1153).iGet(EROW_Key, _iCyclist),
                              DBS_CAccessor(poDatabase, 0x1154).fGet(EROW_Key, _iCyclist));
}

// Decides whether the rider's team lets him go to asking team A. A rider without a contract for
// next year is let go outside the closed period; otherwise a draw, lowered by the manager of A,
// must not exceed a bound set by the rider's level and his team's division.
i32x GM2_CGameProcess_Transfer::IsTeamOkForContractBreakup(i32x A, i32x R)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase || !DBS_CAccessor(poDatabase, 0x1100).IsKey(R))
        return 0;
    const i32x iToday = RegFire0(GetCurrentDate);
    const i32x md = fn_iTodayMonthDay(iToday);
    if (md >= fn_iMonthDay(18, 1) && md <= fn_iMonthDay(31, 7))
        return 0;
    if (IsCyclistGotAContractForNextYear(R) == 0)
        return 1;
    const i32x c = RegFire2(GetManagerCarac, 1, A);
    const f32x r = GM2_fn_fPercent();
    const f32x x = DBS_CAccessor(poDatabase, 0x1154).fGet(EROW_Key, R);
    const i32x T = DBS_CAccessor(poDatabase, 0x1105).iGet(EROW_Key, R);
    // The division looked at is that of the rider's team T, not of the asking team. Until 31
    // October column 0x2D74 is used instead of 0x2D08, as m_fn_vCyclistDecides does for its
    // counting division.
    const i32x D = md >= fn_iMonthDay(18, 1) && md <= fn_iMonthDay(31, 10) ? DBS_CAccessor(poDatabase, 0x2D74).iGet(EROW_Key, T)
                                                                           : DBS_CAccessor(poDatabase, 0x2D08).iGet(EROW_Key, T);
    static const f32x s_a8_fLevels[8] = {400, 390, 385, 380, 375, 370, 365, 360};
    f32x E = 0.0f, B = 0.0f;
    if (D == 10)
    {
        static const f32x s_a9_fBounds[9] = {-15, -12, -9, -6, -3, 0, 3, 6, 9};
        E = r - 3.0f * f32x(c);
        // Finds the first level the rider reaches. Below 360 k stops at 8, which is why there are
        // nine bounds for eight levels.
        i32x k = 0;
        while (k < 8 && !(x >= s_a8_fLevels[k]))
            k++;
        B = s_a9_fBounds[k];
    }
    else if (D == 11)
    {
        static const f32x s_a9_fBounds[9] = {70, 60, 50, 40, 30, 20, 10, 5, 0};
        // Level 372 takes the bound 20. With a manager characteristic of 5, a draw of 30 gives 30
        // - 15 = 15 and the team agrees, while a draw of 40 gives 25 and it refuses. Below 360 the
        // manager counts for less.
        E = x >= 360.0f ? r - 3.0f * f32x(c) : r - 2.0f * f32x(c);
        i32x k = 0;
        while (k < 8 && !(x >= s_a8_fLevels[k]))
            k++;
        B = s_a9_fBounds[k];
    }
    else
        return 0;
    return E <= B ? 1 : 0;
}

// ------------------------------------------------------------------------------------------
// Day turn

bool GM2_CGameProcess_Transfer::m_fn_bRowUsable(i32x n)
{
    // Collects what the checks need, then keeps the first reason that applies. Every handler of
    // the day turn relies on this having passed: the rider and the asking team exist, and the
    // break-up value is in range.
    DBS_CAccessor oNego(m_poDatabase, 0xB800);
    const i32x iState = DBS_CAccessor(m_poDatabase, 0xB803).iGet(EROW_Key, n);
    const i32x R = DBS_CAccessor(m_poDatabase, 0xB801).iGet(EROW_Key, n), A = DBS_CAccessor(m_poDatabase, 0xB802).iGet(EROW_Key, n);
    const f32x fWage = DBS_CAccessor(m_poDatabase, 0xB806).fGet(EROW_Key, n);
    const i32x iYears = DBS_CAccessor(m_poDatabase, 0xB807).iGet(EROW_Key, n);
    const i32x V = DBS_CAccessor(m_poDatabase, 0xB80F).iGet(EROW_Key, n);
    const i32x iYear = RegFire0(GetCurrentYear);
    const char *szWhy = nullptr;
    // Wage and length are checked only in the two states whose handlers write them into a
    // contract. The wage test is a negated range, so a value that is not a number is rejected too.
    if (iState < 1 || iState > 11)
        szWhy = "unknown state";
    else if (!DBS_CAccessor(m_poDatabase, 0x1100).IsKey(R))
        szWhy = "unknown rider";
    else if (!fn_bIsTeam(m_poDatabase, A))
        szWhy = "unknown asking team";
    else if (V < 0 || V > s_iMaxBreakup)
        szWhy = "break-up value out of range";
    else if ((iState == NEGO_ExtensionScheduled || iState == NEGO_Concluded) && (!(fWage >= 0.0f && fWage <= s_fMaxWage) || iYears < 1 || iYears > 3))
        szWhy = "wage or length out of range";
    else if (iState == NEGO_ExtensionScheduled)
    {
        // The accepted dates run from 1 January of last year to 31 December of next year, so an
        // extension whose day has already passed can still be carried out.
        const i32x iEffect = DBS_CAccessor(m_poDatabase, 0xB80A).iGet(EROW_Key, n);
        if (iEffect < GM2_fn_iDateOf(1, 1, iYear - 1) || iEffect > GM2_fn_iDateOf(31, 12, iYear + 1))
            szWhy = "effective date out of range";
    }
    if (!szWhy)
        return true;
    GM2_fn_vReportRow("Transfer", fn_szFormat("negotiation %d (state %d, rider %d, team %d) dropped: %s", n, iState, R, A, szWhy));
    return false;
}

// Moves each usable negotiation on by at most one step per day. The state is read once per row, so
// a row that a handler has just changed waits for the next turn. States without a case are left as
// they are.
i32x GM2_CGameProcess_Transfer::m_fn_vTransferDayTurn(const Timer_CTime *)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    m_fn_vLogStart();
    DBS_CAccessor oTable(m_poDatabase, 0xB8FF), oKey(m_poDatabase, 0xB800), oState(m_poDatabase, 0xB803);
    const i32x iToday = RegFire0(GetCurrentDate);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x n = oKey.iGet(EROW_Index, i);
        // Handlers delete negotiation rows while this loop runs, m_fn_vConclude even those of
        // other teams for the same rider, so each key is tested again before use.
        if (!oKey.IsKey(n))
            continue;
        if (!m_fn_bRowUsable(n))
        {
            oTable.DeleteRow(n, EROW_Key);
            continue;
        }
        switch (oState.iGet(EROW_Key, n))
        {
        case NEGO_BreakupAsked: m_fn_vAnswerBreakupRequest(n); break;
        case NEGO_OfferToCyclist: m_fn_vOfferMade(n); break;
        case NEGO_CyclistDeciding: m_fn_vCyclistDecides(n); break;
        case NEGO_AnswerPending:
            // The answer comes from one day before the stored date: if it is due on the 10th, the
            // turn of the 9th already handles it. The demands are then computed in the same turn
            // as the news.
            if (iToday < DBS_CAccessor(m_poDatabase, 0xB804).iGet(EROW_Key, n) - GM2_SECONDS_PER_DAY)
                break;
            oState.iSet(EROW_Key, n, NEGO_DemandsStated);
            m_fn_iNews(551, 552, 13, 6, 1, 1, DBS_CAccessor(m_poDatabase, 0xB802).iGet(EROW_Key, n), 0,
                       DBS_CAccessor(m_poDatabase, 0xB801).iGet(EROW_Key, n));
            m_fn_vComputeCyclistDemands(n);
            break;
        case NEGO_ExtensionScheduled: m_fn_vScheduledExtension(n); break;
        case NEGO_Closed: oTable.DeleteRow(n, EROW_Key); break;
        case NEGO_Concluded: m_fn_vConclude(n); break;
        default: break;
        }
    }
    // Deletions made during the loop are completed only now, when no row index is in use any more,
    // and before the result is synchronized.
    oTable.DeleteNow();
    fn_vSendSynchronization(m_poDatabase);
    m_fn_vLogEnd();
    return 0;
}

void GM2_CGameProcess_Transfer::m_fn_vAnswerBreakupRequest(i32x n)
{
    DBS_CAccessor oValue(m_poDatabase, 0xB80F), oState(m_poDatabase, 0xB803);
    const i32x R = DBS_CAccessor(m_poDatabase, 0xB801).iGet(EROW_Key, n), A = DBS_CAccessor(m_poDatabase, 0xB802).iGet(EROW_Key, n);
    const i32x T = DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, R);
    // Zero means that no price has been set. The rider's value is then varied by up to a tenth
    // either way, so 266000 becomes something between 239400 and 292600. A price already in the
    // row is kept.
    if (oValue.iGet(EROW_Key, n) == 0)
        oValue.iSet(EROW_Key, n, GM2_fn_iToInt(fn_poGetRandom()->m_fn_fRandRange(0.9f, 1.1f) * f32x(RegFire1(GetCyclistContractBreakUpValue, R))));
    if (RegFire2(IsTeamOkForContractBreakup, A, R) != 0)
    {
        oState.iSet(EROW_Key, n, NEGO_BreakupAgreed);
        const i32x iNews = m_fn_iNews(m_fn_iRnd(562, 566), 567, 6, 1, T, 1, A, T, R);
        RegFire2(SetNewsDataMoney1, iNews, oValue.iGet(EROW_Key, n));
    }
    else
    {
        // The closed row stays until the next day turn, which deletes it.
        oState.iSet(EROW_Key, n, NEGO_Closed);
        m_fn_iNews(m_fn_iRnd(556, 560), 561, 1, 1, T, 1, A, T, R);
    }
}

// Splits on the rider's present team. Under a computer team the rider decides for himself at the
// next turn; under a human team the deal is concluded at once, and the row must then pass the wage
// and length checks of m_fn_bRowUsable.
void GM2_CGameProcess_Transfer::m_fn_vOfferMade(i32x n)
{
    const i32x R = DBS_CAccessor(m_poDatabase, 0xB801).iGet(EROW_Key, n), A = DBS_CAccessor(m_poDatabase, 0xB802).iGet(EROW_Key, n);
    const i32x T = DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, R);
    DBS_CAccessor oState(m_poDatabase, 0xB803);
    if (RegFire1(IsHumanTeam, T) == 0)
    {
        oState.iSet(EROW_Key, n, NEGO_CyclistDeciding);
        return;
    }
    oState.iSet(EROW_Key, n, NEGO_Concluded);
    // Only transfers of riders from level 370 up are announced; the news is not private and
    // carries the break-up value.
    if (DBS_CAccessor(m_poDatabase, 0x1154).fGet(EROW_Key, R) >= 370.0f)
    {
        const i32x iNews = m_fn_iNews(m_fn_iRnd(690, 691), 235, 1, 6, 1, 0, 1, A, R);
        RegFire2(SetNewsDataMoney1, iNews, DBS_CAccessor(m_poDatabase, 0xB80F).iGet(EROW_Key, n));
    }
}

// Tries the reasons to refuse in order, and the first that applies closes the negotiation with its
// own news. If none applies, the rider accepts to talk and his answer falls due some days later.
void GM2_CGameProcess_Transfer::m_fn_vCyclistDecides(i32x n)
{
    DBS_CAccessor oKey(m_poDatabase, 0xB800), oCyclist(m_poDatabase, 0xB801), oAsking(m_poDatabase, 0xB802), oState(m_poDatabase, 0xB803);
    const i32x R = oCyclist.iGet(EROW_Key, n), A = oAsking.iGet(EROW_Key, n);
    const i32x T = DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, R);
    const i32x iToday = RegFire0(GetCurrentDate);
    // Closes the negotiation and sends the asking team a private news item from the rider. The
    // team passed in is the one the text mentions, so it differs from case to case.
    auto fnClose = [&](i32x _iText, i32x _iObject, i32x _iTeam) {
        oState.iSet(EROW_Key, n, NEGO_Closed);
        m_fn_iNews(_iText, _iObject, 1, 2, R, 1, A, _iTeam, R);
    };
    i32x iConcludedWith = 0;
    bool bExtending = false;
    // Looks at the rider's other negotiations, leaving out this one. The first concluded one
    // supplies the team that the refusal names; a scheduled extension is only noted, because it is
    // tested later.
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        if (oCyclist.iGet(EROW_Index, i) != R || oKey.iGet(EROW_Index, i) == n || oKey.iGet(EROW_Index, i) < 1)
            continue;
        const i32x iState = oState.iGet(EROW_Index, i);
        if (iState == NEGO_Concluded && iConcludedWith == 0)
            iConcludedWith = oAsking.iGet(EROW_Index, i);
        bExtending = bExtending || iState == NEGO_ExtensionScheduled;
    }
    // 4.1 to 4.3.
    if (iConcludedWith != 0)
        return fnClose(m_fn_iRnd(539, 543), m_fn_iRnd(522, 527), iConcludedWith);
    if (DBS_CAccessor(m_poDatabase, 0x1182).iGet(EROW_Key, R) == 1)
    {
        oState.iSet(EROW_Key, n, NEGO_Closed);
        m_fn_iNews(688, 522, 1, 2, R, 1, A, 0, R);
        return;
    }
    if (bExtending)
        return fnClose(m_fn_iRnd(605, 607), m_fn_iRnd(522, 527), T);
    auto fnAccept = [&]() {
        // The date stored here is what the day turn compares for NEGO_AnswerPending. The same date
        // goes into the news, so the team can see when to expect the answer.
        const i32x iDue = iToday + m_fn_iRnd(3, 7) * GM2_SECONDS_PER_DAY;
        oState.iSet(EROW_Key, n, NEGO_AnswerPending);
        DBS_CAccessor(m_poDatabase, 0xB804).iSet(EROW_Key, n, iDue);
        const i32x iNews = m_fn_iNews(m_fn_iRnd(547, 549), 550, 1, 2, R, 1, A, 0, R);
        RegFire2(SetNewsDate2, iNews, iDue);
    };
    // 4.4: a free rider always listens.
    if (T == DYN_team_LOOSER_TEAM || T == DYN_team_YOUNG_FREE_RIDERS)
        return fnAccept();
    i32x d = 0, m = 0, y = 0;
    GM2_fn_vSplitDate(iToday, d, m, y);
    const i32x md = fn_iMonthDay(d, m);
    const i32x c = RegFire2(GetManagerCarac, 1, A);
    const f32x x = DBS_CAccessor(m_poDatabase, 0x1154).fGet(EROW_Key, R);
    const i32x D = DBS_CAccessor(m_poDatabase, 0x2D08).iGet(EROW_Key, A), K = DBS_CAccessor(m_poDatabase, 0x2D22).iGet(EROW_Key, A);
    const i32x iNext = DBS_CAccessor(m_poDatabase, 0x2D74).iGet(EROW_Key, A);
    // From 25 July to 31 October next season's division counts for the standing rule instead of
    // the current one.
    const i32x iCounting = md >= fn_iMonthDay(25, 7) && md <= fn_iMonthDay(31, 10) ? iNext : D;
    if (s_fn_bRefusesStanding(x, c, D, K, iCounting, d, m))
        return fnClose(m_fn_iRnd(534, 538), m_fn_iRnd(522, 527), T);
    const i32x N = RegFire1(GetTeamCyclistGotANewContractForNextYear, R);
    if (N != -1)
        return fnClose(m_fn_iRnd(539, 543), m_fn_iRnd(522, 527), N);
    // Besides the draw, a rider of level 370 or more refuses a team that will be in division 11.
    // When no next division is set, the current one is used.
    const bool bRefuses = s_fn_bRefusesWillingness(d, m, c, GM2_fn_fPercent()) || (x >= 370.0f && (iNext > 0 ? iNext : D) == 11);
    if (!bRefuses)
        return fnAccept();
    // Covers 25 July to 15 September, the same days on which s_fn_bRefusesWillingness goes by the
    // draw.
    const bool bSummer = md > fn_iMonthDay(24, 7) && md < fn_iMonthDay(16, 9);
    // A human team refused by its own rider gets texts of its own, so this must be tested before
    // the general refusal.
    if (A == T && RegFire1(IsHumanTeam, T) != 0)
        return fnClose(bSummer ? 687 : m_fn_iRnd(674, 676), 677, T);
    const i32x iText = bSummer ? 688 : m_fn_iRnd(528, 533);
    fnClose(iText, m_fn_iRnd(522, 527), T);
}

// Walks down a cascade of level limits, so each test counts on the earlier ones having failed. The
// top tests look at trait p and the later ones at trait q. Divisions other than 10 and 11, and
// traits outside 1 to 3, give 9.
i32x GM2_CGameProcess_Transfer::m_fn_iDemandA(i32x R, i32x D)
{
    if (D != 10 && D != 11)
        return 9;
    const f32x x = DBS_CAccessor(m_poDatabase, 0x1154).fGet(EROW_Key, R);
    const f32x c6 = RegFire2(GetCyclistCarac, 6, R);
    const i32x c14 = GM2_fn_iToInt(RegFire2(GetCyclistCarac, 14, R));
    const i32x p = DBS_CAccessor(m_poDatabase, 0x1111).iGet(EROW_Key, R), q = DBS_CAccessor(m_poDatabase, 0x1112).iGet(EROW_Key, R);
    const i32x P = DBS_CAccessor(m_poDatabase, 0x1153).iGet(EROW_Key, R), a = DBS_CAccessor(m_poDatabase, 0x1126).iGet(EROW_Key, R);
    // One draw serves the whole cascade, since only the branch finally taken uses it.
    const f32x r2 = GM2_fn_fPercent();
    const bool b10 = D == 10;
    // Chooses the limit for division 10 or for 11; the lower one belongs to 11, except where both
    // share a rule without limits.
    auto v = [b10](f32x _f10, f32x _f11) { return b10 ? _f10 : _f11; };
    const bool bC6 = c6 <= v(77, 74);
    auto fnTrait = [](i32x _iTrait, i32x _i1, i32x _i2, i32x _i3) { return _iTrait == 1 ? _i1 : _iTrait == 2 ? _i2 : _iTrait == 3 ? _i3 : 9; };
    if (x > v(405, 375) && bC6)
        return fnTrait(p, 1, 1, r2 < 30 ? 1 : 2);
    if (x > v(395, 370) && bC6)
        return fnTrait(p, r2 < 80 ? 1 : 2, r2 < 50 ? 1 : 2, 2);
    // In division 10, a rider of level 390 with c6 of 70 and p = 1 fails the 405 and 395 tests and
    // lands here; a draw of 20 gives 1, a draw of 50 gives 2.
    if (x > v(385, 365) && bC6)
        return fnTrait(p, r2 < 30 ? 1 : 2, r2 < 10 ? 1 : 2, 2);
    if (x > v(380, 360) && bC6)
        return 2;
    if (x > v(375, 355) && bC6)
        return fnTrait(p, 2, r2 < 80 ? 2 : 4, r2 < 50 ? 4 : 5);
    if (x > v(370, 350) && bC6 && c14 <= 8)
        return fnTrait(q, r2 < 30 ? 4 : 5, r2 < 20 ? 2 : 4, r2 < 50 ? 2 : 4);
    if (x > v(365, 345) && bC6 && c14 <= 8 && a > 25)
        return fnTrait(q, 5, r2 < 60 ? 4 : 5, r2 < 80 ? 4 : 5);
    if (x > v(355, 340) && c14 <= 8 && a > 25)
        return fnTrait(q, 5, r2 < 20 ? 4 : 5, r2 < 50 ? 4 : 5);
    if (x > v(345, 330) && c14 <= 8 && a > 25)
        return r2 < 60 ? 5 : 8;
    if (x <= v(345, 330) && a > 25)
        return 8;
    if (x > v(365, 350) && !bC6)
        return 3;
    // For riders up to 25 the potential decides. Potential 4 gives 6 below a draw of 70 and 8 from
    // there on; above 5 no draw is needed.
    if (x <= v(370, 360) && a <= 25)
        return P > 5 ? 6 : P >= 3 ? (r2 < 70 ? 6 : 8) : (r2 < 30 ? 6 : 8);
    if (x > v(360, 345) && x <= v(375, 355) && bC6 && c14 > 8)
        return fnTrait(q, 7, r2 < 50 ? 5 : 7, r2 < 80 ? 4 : 5);
    if (x > v(345, 335) && x <= v(360, 345) && bC6 && c14 > 8)
        return q == 3 ? 5 : 7;
    return 8;
}

void GM2_CGameProcess_Transfer::m_fn_vComputeCyclistDemands(i32x n)
{
    const i32x R = DBS_CAccessor(m_poDatabase, 0xB801).iGet(EROW_Key, n), A = DBS_CAccessor(m_poDatabase, 0xB802).iGet(EROW_Key, n);
    const i32x T = DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, R);
    const bool bFree = T == DYN_team_LOOSER_TEAM || T == DYN_team_YOUNG_FREE_RIDERS;
    // A free rider is priced on the grid of the asking team, any other on that of his present
    // team. The factor then varies the amount: a grid wage of 10000 at age 27 with a draw of 72
    // becomes 11000.
    const f32x G = RegFire2(GetCyclistGrilleSalaire, R, bFree ? A : T);
    ZV_ASSERT(G > 1000.0f, fn_szFormat("Warning, cyclist get a really low salary on the grid : %f", double(G)));
    const i32x a = DBS_CAccessor(m_poDatabase, 0x1126).iGet(EROW_Key, R);
    const f32x fWage = G * s_fn_fWageFactor(a, GM2_fn_fPercent());
    const i32x iDemandA = m_fn_iDemandA(R, DBS_CAccessor(m_poDatabase, 0x2D08).iGet(EROW_Key, A));
    const i32x iDemandB = s_fn_iDemandB(DBS_CAccessor(m_poDatabase, 0x110B).iGet(EROW_Key, R), DBS_CAccessor(m_poDatabase, 0x1108).iGet(EROW_Key, R),
                                        a, GM2_fn_fPercent());
    const i32x iYears = s_fn_iDemandedYears(a, GM2_fn_fPercent());
    // The demands are stored in the negotiation row itself. The wage and the length are the
    // columns that m_fn_vScheduledExtension and m_fn_vConclude later read.
    DBS_CAccessor(m_poDatabase, 0xB806).fSet(EROW_Key, n, fWage);
    DBS_CAccessor(m_poDatabase, 0xB807).iSet(EROW_Key, n, iYears);
    DBS_CAccessor(m_poDatabase, 0xB808).iSet(EROW_Key, n, iDemandA);
    DBS_CAccessor(m_poDatabase, 0xB809).iSet(EROW_Key, n, iDemandB);
    DBS_CAccessor(m_poDatabase, 0xB805).iSet(EROW_Key, n, s_fn_iMood(RegFire2(GetManagerCarac, 2, A)));
}

// Does nothing until the effective date, then sets the new wage and moves the end of the rider's
// current contract forward by the agreed years. The row is deleted afterwards, so the extension is
// applied once.
void GM2_CGameProcess_Transfer::m_fn_vScheduledExtension(i32x n)
{
    const i32x iToday = RegFire0(GetCurrentDate), iYear = RegFire0(GetCurrentYear);
    if (iToday < DBS_CAccessor(m_poDatabase, 0xB80A).iGet(EROW_Key, n))
        return;
    const i32x R = DBS_CAccessor(m_poDatabase, 0xB801).iGet(EROW_Key, n);
    DBS_CAccessor oCurrent(m_poDatabase, 0x1114), oContractKey(m_poDatabase, 0x0F00), oEnd(m_poDatabase, 0x0F05);
    i32x C = oCurrent.iGet(EROW_Key, R);
    if (C == 0 || !oContractKey.IsKey(C))
    {
        // The new contract becomes the rider's current one, or nothing would ever read it.
        const i32x T = DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, R);
        // The contract created here ends on 31 October of this year, because the extension below
        // adds its years to an existing end date. A 2-year extension in year Y thus ends on 31
        // October Y + 2.
        C = oContractKey.AddRow(EROW_Key, 0);
        DBS_CAccessor(m_poDatabase, 0x0F01).iSet(EROW_Key, C, R);
        DBS_CAccessor(m_poDatabase, 0x0F02).iSet(EROW_Key, C, T);
        DBS_CAccessor(m_poDatabase, 0x0F0A).iSet(EROW_Key, C, 1);
        DBS_CAccessor(m_poDatabase, 0x0F07).iSet(EROW_Key, C, iToday);
        DBS_CAccessor(m_poDatabase, 0x0F0B).iSet(EROW_Key, C, iToday);
        oEnd.iSet(EROW_Key, C, GM2_fn_iDateOf(31, 10, iYear));
        oCurrent.iSet(EROW_Key, R, C);
    }
    DBS_CAccessor(m_poDatabase, 0x0F04).fSet(EROW_Key, C, DBS_CAccessor(m_poDatabase, 0xB806).fGet(EROW_Key, n));
    i32x d = 0, m = 0, y = 0;
    GM2_fn_vSplitDate(oEnd.iGet(EROW_Key, C), d, m, y);
    // Only the year changes. The day and month of the old end date are kept.
    oEnd.iSet(EROW_Key, C, GM2_fn_iDateOf(d, m, y + DBS_CAccessor(m_poDatabase, 0xB807).iGet(EROW_Key, n)));
    DBS_CAccessor(m_poDatabase, 0xB8FF).DeleteRow(n, EROW_Key);
}

// Carries out a concluded deal, either by renewing the current contract in place or by signing a
// new one and moving the rider. In both cases the rider's remaining negotiations and plans are
// removed at the end.
void GM2_CGameProcess_Transfer::m_fn_vConclude(i32x n)
{
    const i32x iToday = RegFire0(GetCurrentDate), iYear = RegFire0(GetCurrentYear);
    const i32x R = DBS_CAccessor(m_poDatabase, 0xB801).iGet(EROW_Key, n), A = DBS_CAccessor(m_poDatabase, 0xB802).iGet(EROW_Key, n);
    DBS_CAccessor oTeamOf(m_poDatabase, 0x1105), oCurrent(m_poDatabase, 0x1114), oContractKey(m_poDatabase, 0x0F00);
    const i32x T = oTeamOf.iGet(EROW_Key, R);
    // From 18 January to 29 October the deal waits and is tried again each day. Riders of
    // DYN_team_LOOSER_TEAM are exempt and sign at once.
    if (T != DYN_team_LOOSER_TEAM && iToday < RegFire2(GetDateFromDayAndMonth, 30, 10) && iToday >= RegFire2(GetDateFromDayAndMonth, 18, 1))
        return;
    const f32x fWage = DBS_CAccessor(m_poDatabase, 0xB806).fGet(EROW_Key, n);
    const i32x iYears = DBS_CAccessor(m_poDatabase, 0xB807).iGet(EROW_Key, n), iTerm = DBS_CAccessor(m_poDatabase, 0xB80D).iGet(EROW_Key, n);
    const i32x C = oCurrent.iGet(EROW_Key, R);
    // The rider's contract id may point to a row that does not exist, so the key is checked as
    // well as the id.
    const bool bContract = C > 0 && oContractKey.IsKey(C);
    if (A == T && bContract)
    {
        DBS_CAccessor(m_poDatabase, 0x0F04).fSet(EROW_Key, C, fWage);
        DBS_CAccessor(m_poDatabase, 0x116C).iSet(EROW_Key, R, 0);
        DBS_CAccessor(m_poDatabase, 0x0F05).iSet(EROW_Key, C, GM2_fn_iDateOf(1, 11, iYear + iYears));
        DBS_CAccessor oTerm(m_poDatabase, 0x110D);
        // The previous term is copied to 0x110F first; after the next line it would be gone.
        DBS_CAccessor(m_poDatabase, 0x110F).iSet(EROW_Key, R, oTerm.iGet(EROW_Key, R));
        oTerm.iSet(EROW_Key, R, iTerm);
        DBS_CAccessor(m_poDatabase, 0x1110).iSet(EROW_Key, R, iTerm);
    }
    else
    {
        // A renewal without a contract to renew signs a new one with the same team.
        ZV_ASSERT(A != T, "On m'explique comment il fait pour renouveler un contrat qui n'existe pas ?");
        ZV_ASSERT(RegFire1(IsHumanTeam, A) != 0 || RegFire1(GetNumCyclistsInTeam, A) + 1 <= DBS_CAccessor(m_poDatabase, 0x2D70).iGet(EROW_Key, A),
                  "Y'a du monde en trop là... On a depasser l'effectif maximum");
        // Clears 0x0F0A on the old contract, while the new one gets 1 further down, so the flag
        // moves along with the rider's current contract.
        if (bContract)
            DBS_CAccessor(m_poDatabase, 0x0F0A).iSet(EROW_Key, C, 0);
        const i32x N = oContractKey.AddRow(EROW_Key, 0);
        DBS_CAccessor(m_poDatabase, 0x0F04).fSet(EROW_Key, N, fWage);
        DBS_CAccessor(m_poDatabase, 0x0F01).iSet(EROW_Key, N, R);
        DBS_CAccessor(m_poDatabase, 0x0F02).iSet(EROW_Key, N, A);
        DBS_CAccessor(m_poDatabase, 0x0F07).iSet(EROW_Key, N, iToday);
        DBS_CAccessor(m_poDatabase, 0x0F0B).iSet(EROW_Key, N, iToday);
        DBS_CAccessor(m_poDatabase, 0x116C).iSet(EROW_Key, R, 0);
        DBS_CAccessor(m_poDatabase, 0x1178).iSet(EROW_Key, R, 0);
        DBS_CAccessor(m_poDatabase, 0x1170).iSet(EROW_Key, R, 0);
        DBS_CAccessor(m_poDatabase, 0x0F05).iSet(EROW_Key, N, GM2_fn_iDateOf(31, 10, iYear + iYears));
        DBS_CAccessor(m_poDatabase, 0x0F0A).iSet(EROW_Key, N, 1);
        // The former team was read into T at the top. From here on the column names the new team,
        // so the payment and the news below must use T.
        oTeamOf.iSet(EROW_Key, R, A);
        oCurrent.iSet(EROW_Key, R, N);
        DBS_CAccessor(m_poDatabase, 0x110D).iSet(EROW_Key, R, iTerm);
        DBS_CAccessor(m_poDatabase, 0x1110).iSet(EROW_Key, R, iTerm);
        DBS_CAccessor(m_poDatabase, 0x110F).iSet(EROW_Key, R, 9);
        const i32x V = DBS_CAccessor(m_poDatabase, 0xB80F).iGet(EROW_Key, n);
        // Money moves only between two teams that exist.
        if (V >= 1 && fn_bIsTeam(m_poDatabase, T))
        {
            // The same amount leaves two columns of the asking team and enters two columns of the
            // former team. If the former team does not exist, neither side is touched: the asking
            // team pays nothing and the case is reported.
            DBS_CAccessor(m_poDatabase, 0x2D33).fAdd(EROW_Key, A, -f32x(V));
            DBS_CAccessor(m_poDatabase, 0x2D35).fAdd(EROW_Key, A, -f32x(V));
            DBS_CAccessor(m_poDatabase, 0x2D32).fAdd(EROW_Key, T, f32x(V));
            DBS_CAccessor(m_poDatabase, 0x2D34).fAdd(EROW_Key, T, f32x(V));
        }
        else if (V >= 1)
            GM2_fn_vReportRow("Transfer", fn_szFormat("negotiation %d: rider %d has no team to pay %d to", n, R, V));
        // The text depends on whether a break-up value was agreed. Renewals in place send no news.
        const i32x iNews = m_fn_iNews(V >= 1 ? 152 : 678, 344, 1, 1, A, 1, A, T, R);
        RegFire2(SetNewsDataMoney1, iNews, V);
    }
    // Nothing is kept, so the concluded negotiation itself is deleted along with the rest.
    m_fn_vDeleteOtherNegociations(R, 0);
}

// Removes the rider's negotiations, except the one to keep, and every plan made for him, so that
// no team goes on pursuing a rider who has just signed.
void GM2_CGameProcess_Transfer::m_fn_vDeleteOtherNegociations(i32x R, i32x _iKept)
{
    DBS_CAccessor oKey(m_poDatabase, 0xB800), oCyclist(m_poDatabase, 0xB801), oTable(m_poDatabase, 0xB8FF);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
        if (oCyclist.iGet(EROW_Index, i) == R && oKey.iGet(EROW_Index, i) != _iKept)
            oTable.DeleteRow(i, EROW_Index);
    DBS_CAccessor oPlanCyclist(m_poDatabase, 0xC201), oPlans(m_poDatabase, 0xC2FF);
    for (i32x i = 0; i < oPlanCyclist.GetNumRows(); i++)
        if (oPlanCyclist.iGet(EROW_Index, i) == R)
            oPlans.DeleteRow(i, EROW_Index);
    // Only the plans are flushed here. The negotiation rows are left to the DeleteNow of the day
    // turn, which is still looping over that table when this runs.
    oPlans.DeleteNow();
}
