// The computer teams' side of the transfer market: retirements and contract flags at the end
// of July, extensions, departures, the daily market until the year's end and the roster filling
// of 10 December. Proposal rows come from the players: one is turned into an offer only when
// its rider and team exist and its wage and length are within their ranges.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/Process_Transfer.h"
#include "gamemanager/SeasonTables.h"
#include <algorithm>

namespace
{
// Inclusive upper bound on a proposal's wage in the daily market. Offer wages are later read back
// as i32x, a type this value fits.
const f32x s_fMaxWage = 1.0e7f;
}

// The random generator is fetched, not created, here, and the destructor doesn't release it.
GM2_CGameProcess_Transfer_IA::GM2_CGameProcess_Transfer_IA() : m_poRandom(fn_poGetRandom())
{
    m_fn_vSetName("Transfer_IA");
    // The slot keeps a raw pointer to this object, so the destructor has to disconnect it before
    // the object goes away.
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_Transfer_IA::m_fn_vTransferIADayTurn);
}

GM2_CGameProcess_Transfer_IA::~GM2_CGameProcess_Transfer_IA()
{
    m_oSlotDay.DisconnectAll();
}

// Builds one news item and returns its id so the caller can attach more data, as m_fn_vChooseOffer
// does with an amount of money. A zero team or rider means the item isn't linked to one.
i32x GM2_CGameProcess_Transfer_IA::m_fn_iNews(i32x _iText, i32x _iObject, i32x _iSenderType, i32x _iSender, i32x _iPrivate,
                                             i32x _iTeamPrivate, i32x _iTeam, i32x _iCyclist)
{
    const i32x iNews = RegFire4(CreateNews, 9, _iText, _iObject, 1);
    RegFire3(SetNewsSender, iNews, _iSenderType, _iSender);
    RegFire3(SetNewsPrivate, iNews, _iPrivate, _iTeamPrivate);
    if (_iTeam != 0)
        RegFire2(SetNewsTeam, iNews, _iTeam);
    if (_iCyclist != 0)
        RegFire2(SetNewsCyclist, iNews, _iCyclist);
    return iNews;
}

// The age limits come first: over 39 retires even under contract, and under 28 or under contract
// otherwise stays. They also keep the table index a - 28 between 0 and 11. For example, a free
// rider of 33 with P = 4 uses row 1, column 5, bound 30: a draw of 29.9 retires him, 30 does not.
bool GM2_CGameProcess_Transfer_IA::s_fn_bRetires(i32x a, i32x P, bool _bFree, f32x r)
{
    if (a > 39)
        return true;
    if (a < 28 || !_bFree)
        return false;
    // Bounds for ages 28 to 39; 101 = always, 0 = never.
    static const f32x s_a3x12_fBounds[3][12] = {{0, 0, 1, 2, 5, 10, 20, 35, 50, 60, 70, 80},
                                                {0, 1, 5, 10, 20, 30, 40, 50, 70, 80, 101, 101},
                                                {5, 10, 20, 30, 40, 50, 60, 80, 101, 101, 101, 101}};
    const i32x iRow = P >= 6 ? 0 : P >= 3 ? 1 : 2;
    return r < s_a3x12_fBounds[iRow][a - 28];
}

// Lower scores are better. i is the offer's place in descending wage order, and the wage term adds
// one point per 2 % below the best wage W0, with fractions cut off. Second place at 800 against
// 1000 gives 1 + 10 = 11. A W0 of zero skips the division.
i32x GM2_CGameProcess_Transfer_IA::s_fn_iOfferScore(i32x i, f32x W, f32x W0, i32x _iMood, i32x c)
{
    // The wage term as 50 (W0 - W) / W0, which keeps round ratios exact (80 % of the best is 10).
    i32x s = i + (W0 > 0.0f ? i32x(50.0 * (f64x(W0) - f64x(W)) / f64x(W0)) : 0);
    // A negative mood marks an offer from a computer team, which gets neither of the two
    // adjustments below.
    if (_iMood < 0)
        return s;
    // Both adjustments fall as their input rises, so a high mood and a high c help the offer.
    // Together they range from +7 to -4 points.
    s += _iMood < 25 ? 6 : _iMood < 50 ? 4 : _iMood < 75 ? 2 : _iMood < 90 ? 0 : -2;
    s += c <= 2 ? 1 : c <= 5 ? 0 : c <= 8 ? -1 : -2;
    return s;
}

// Dates are counted in seconds, so adding days is plain arithmetic and keeps the time of day.
i32x GM2_CGameProcess_Transfer_IA::m_fn_iDatePlus(i32x _iDate, i32x _iDays) const
{
    return _iDate + _iDays * GM2_SECONDS_PER_DAY;
}

// From 35 on the answer is one year and no random number is used. Below that the split is 15 % one
// year, 70 % two and 15 % three. Callers that test the age themselves pass 0 to get the draw.
i32x GM2_CGameProcess_Transfer_IA::m_fn_iYearsDraw(i32x _iAge)
{
    if (_iAge >= 35)
        return 1;
    const f32x r = GM2_fn_fPercent();
    return r < 15 ? 1 : r < 85 ? 2 : 3;
}

// Walks the whole negotiation table on each call and stops at the first match. Rows with a key
// below 1 don't count.
bool GM2_CGameProcess_Transfer_IA::m_fn_bHasNegociation(i32x R, i32x _iState)
{
    DBS_CAccessor oKey(m_poDatabase, 0xB800), oCyclist(m_poDatabase, 0xB801), oState(m_poDatabase, 0xB803);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
        if (oKey.iGet(EROW_Index, i) > 0 && oCyclist.iGet(EROW_Index, i) == R && oState.iGet(EROW_Index, i) == _iState)
            return true;
    return false;
}

// ------------------------------------------------------------------------------------------

void GM2_CGameProcess_Transfer_IA::m_fn_vDecideRetirement(i32x R)
{
    // The flag is an input as well as the result: between 28 and 39 a rider already marked 1 stays
    // marked without a draw. Below 28 it is cleared and above 39 it is set, whatever it held. The
    // free flag 0x1185 must be up to date, because the draw depends on it.
    DBS_CAccessor oRetire(m_poDatabase, 0x1182);
    const i32x a = DBS_CAccessor(m_poDatabase, 0x1126).iGet(EROW_Key, R);
    bool bRetires;
    if (a > 39 || a < 28)
        bRetires = a > 39;
    else if (oRetire.iGet(EROW_Key, R) == 1)
        bRetires = true;
    else
        bRetires = s_fn_bRetires(a, DBS_CAccessor(m_poDatabase, 0x1153).iGet(EROW_Key, R), DBS_CAccessor(m_poDatabase, 0x1185).iGet(EROW_Key, R) == 1,
                                 GM2_fn_fPercent());
    oRetire.iSet(EROW_Key, R, bRetires ? 1 : 0);
}

void GM2_CGameProcess_Transfer_IA::m_fn_vUpdateContractFlags()
{
    const i32x iYear = RegFire0(GetCurrentYear);
    DBS_CAccessor oKey(m_poDatabase, 0x1100), oCurrent(m_poDatabase, 0x1114), oFree(m_poDatabase, 0x1185), oEnd(m_poDatabase, 0x0F05),
        oContractKey(m_poDatabase, 0x0F00);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x C = oCurrent.iGet(EROW_Index, i);
        // A contract reference below 1, or one with no matching contract row, counts as having no
        // contract, so the end date is read only from a row that exists.
        bool bFree = C < 1 || !oContractKey.IsKey(C);
        if (!bFree)
        {
            i32x d = 0, m = 0, y = 0;
            GM2_fn_vSplitDate(oEnd.iGet(EROW_Key, C), d, m, y);
            // Only the year counts: a contract ending on 1 November of the current year already
            // makes the rider free in July.
            bFree = iYear >= y;
        }
        oFree.iSet(EROW_Index, i, bFree ? 1 : 0);
        // Must follow the write of the free flag, which the retirement decision reads back for
        // this same rider.
        m_fn_vDecideRetirement(oKey.iGet(EROW_Index, i));
    }
}

// Runs the day before the plans are made, because extensions and departures select riders by the
// free and retirement flags settled here.
void GM2_CGameProcess_Transfer_IA::m_fn_vPrepareSeasonEnd()
{
    RegFire2(UpdateCyclistRank, "score_f_UCI", "rank_i_UCI");
    m_fn_vUpdateContractFlags();
    DBS_CAccessor(m_poDatabase, 0x1186).iSetAllRows(0);
}

// Records a future extension as a negotiation row in state NEGO_ExtensionScheduled; the contract
// itself isn't touched here.
void GM2_CGameProcess_Transfer_IA::m_fn_vPlanExtension(i32x R, i32x T)
{
    const f32x G = RegFire2(GetCyclistGrilleSalaire, R, T);
    // Between 95 % and 110 % of the reference wage for this rider and team: 2000 gives 1900 to
    // 2200.
    const f32x fWage = m_poRandom->m_fn_fRandRange(0.95f * G, 1.1f * G);
    const i32x iYears = DBS_CAccessor(m_poDatabase, 0x1126).iGet(EROW_Key, R) > 34 ? 1 : m_fn_iYearsDraw(0);
    const f32x r2 = GM2_fn_fPercent();
    // The extension takes effect in August in half of the cases, in September in 35 % and in
    // October in 15 %.
    const i32x iMonth = r2 < 50 ? 8 : r2 < 85 ? 9 : 10, iYear = RegFire0(GetCurrentYear);
    // The last-day test holds only for months 8 to 10, where September alone has 30 days. Another
    // month in the draw above would need its own case.
    const i32x iFirst = GM2_fn_iDateOf(1, iMonth, iYear), iLast = GM2_fn_iDateOf(iMonth == 9 ? 30 : 31, iMonth, iYear);
    const i32x iEffect = m_poRandom->m_fn_iRandRange(iFirst, iLast);
    DBS_CAccessor(m_poDatabase, 0x1187).iSet(EROW_Key, R, 1);
    // AddRow gives the key of the new row, and the writes below all address the row through it.
    const i32x n = DBS_CAccessor(m_poDatabase, 0xB800).AddRow(EROW_Key, 0);
    DBS_CAccessor(m_poDatabase, 0xB80A).iSet(EROW_Key, n, iEffect);
    DBS_CAccessor(m_poDatabase, 0xB803).iSet(EROW_Key, n, NEGO_ExtensionScheduled);
    DBS_CAccessor(m_poDatabase, 0xB807).iSet(EROW_Key, n, iYears);
    DBS_CAccessor(m_poDatabase, 0xB806).fSet(EROW_Key, n, fWage);
    DBS_CAccessor(m_poDatabase, 0xB801).iSet(EROW_Key, n, R);
    DBS_CAccessor(m_poDatabase, 0xB802).iSet(EROW_Key, n, T);
    // The rider no longer counts as free. The departure pass later the same day takes riders with
    // this flag at 0, so he can be examined there too.
    DBS_CAccessor(m_poDatabase, 0x1185).iSet(EROW_Key, R, 0);
}

// Handles the free, non-retiring riders of one team. They are gathered before anything is changed,
// because planning an extension rewrites the free flag that the scan filters on.
void GM2_CGameProcess_Transfer_IA::m_fn_vPlanExtensions(i32x T)
{
    DBS_CAccessor oKey(m_poDatabase, 0x1100), oTeam(m_poDatabase, 0x1105), oFree(m_poDatabase, 0x1185), oRetire(m_poDatabase, 0x1182);
    std::vector<i32x> aiRiders;
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
        if (oTeam.iGet(EROW_Index, i) == T && oFree.iGet(EROW_Index, i) == 1 && oRetire.iGet(EROW_Index, i) == 0)
            aiRiders.push_back(oKey.iGet(EROW_Index, i));
    for (i32x R : aiRiders)
    {
        // Each rider has a 60 % chance of an extension. The others get 0x1187 reset to 0 and keep
        // their free flag.
        if (GM2_fn_fPercent() < 60.0f)
            m_fn_vPlanExtension(R, T);
        else
            DBS_CAccessor(m_poDatabase, 0x1187).iSet(EROW_Key, R, 0);
    }
}

void GM2_CGameProcess_Transfer_IA::m_fn_vPlanTeams()
{
    DBS_CAccessor oKey(m_poDatabase, 0x2D00);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x T = oKey.iGet(EROW_Index, i);
        // Leaves out unused rows, the two special rider pools, teams run by players and national
        // teams, so only ordinary computer teams make plans.
        if (T < 1 || T == DYN_team_LOOSER_TEAM || T == DYN_team_YOUNG_FREE_RIDERS || RegFire1(IsHumanTeam, T) != 0 || RegFire1(IsNationalTeam, T) != 0)
            continue;
        m_fn_vPlanExtensions(T);
        // At this point the extensions of this team and of those before it in the table are
        // written, while those of later teams are not.
        m_fn_vPlanRecruitment(T);
    }
}

// Riders of players' teams and of computer teams follow separate rules. The second argument of
// m_fn_vPutOnMarket tells which rule applied: 4 for players' teams, 1 to 3 for the computer's.
void GM2_CGameProcess_Transfer_IA::m_fn_vEvaluateDeparture(i32x R)
{
    const f32x x = DBS_CAccessor(m_poDatabase, 0x1154).fGet(EROW_Key, R);
    const i32x n = GM2_fn_iToInt(x), T = DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, R);
    const i32x P = DBS_CAccessor(m_poDatabase, 0x1153).iGet(EROW_Key, R), a = DBS_CAccessor(m_poDatabase, 0x1126).iGet(EROW_Key, R);
    const i32x iDivision = DBS_CAccessor(m_poDatabase, 0x2D08).iGet(EROW_Key, T), iNext = DBS_CAccessor(m_poDatabase, 0x2D74).iGet(EROW_Key, T);
    // Tests only riders under 23 with P from 6 to 8; the caller supplies the draw so that it can
    // shift it first.
    auto fnYoung = [&](f32x r2) { return a < 23 && ((P == 8 && r2 < 25) || (P == 7 && r2 < 15) || (P == 6 && r2 < 10)); };
    if (RegFire1(IsHumanTeam, T) != 0)
    {
        if (iNext == 11 && iDivision == 10)
        {
            const f32x r = GM2_fn_fPercent();
            // The chances shrink as the thresholds drop, so the highest threshold passed decides.
            // With x = 382 the rider leaves on a draw below 90, and above 390 no draw matters.
            if (x > 390 || (x > 385 && r < 95) || (x > 380 && r < 90) || (x > 375 && r < 75) || (x > 370 && r < 50) || (x > 365 && r < 35) ||
                (x > 360 && r < 25))
                m_fn_vPutOnMarket(R, 4);
            if (a < 23 && fnYoung(GM2_fn_fPercent()))
                m_fn_vPutOnMarket(R, 4);
        }
        else if (iNext == 10)
        {
            // A value under 50 in 0x1159 lowers the draws by 25, which adds 25 points to each
            // chance that applies. At x = 392 the chance goes from 10 % to 35 %.
            const f32x fLow = DBS_CAccessor(m_poDatabase, 0x1159).fGet(EROW_Key, R) < 50.0f ? 25.0f : 0.0f;
            const f32x r = GM2_fn_fPercent() - fLow;
            if ((x > 405 && r < 15) || (x > 390 && r < 10) || (x > 385 && r < 5) || (x > 380 && r < 2))
                m_fn_vPutOnMarket(R, 4);
            if (a < 23 && fnYoung(GM2_fn_fPercent() - fLow))
                m_fn_vPutOnMarket(R, 4);
        }
        // The rules below are for computer teams only.
        return;
    }
    if (n > 380)
    {
        const i32x K = DBS_CAccessor(m_poDatabase, 0x112C).iGet(EROW_Key, R);
        const f32x r = GM2_fn_fPercent();
        // Each pair is a limit that K must exceed and the percentage that then applies. The row
        // depends on n, and higher n has lower limits. With n = 400 and K = 40, row 1 is used: 40
        // passes 35 but not 50, so the chance is 30 %. K above 100 needs no draw.
        static const i32x s_a4x4x2_iPairs[4][4][2] = {{{50, 50}, {30, 30}, {20, 10}, {10, 5}},
                                                      {{50, 50}, {35, 30}, {25, 10}, {15, 5}},
                                                      {{50, 50}, {40, 30}, {35, 10}, {25, 5}},
                                                      {{75, 50}, {50, 30}, {40, 10}, {35, 5}}};
        const i32x iRow = n > 410 ? 0 : n > 395 ? 1 : n > 385 ? 2 : 3;
        bool bMarket = K > 100;
        for (const auto &ra2_iPair : s_a4x4x2_iPairs[iRow])
            bMarket = bMarket || (K > ra2_iPair[0] && r < f32x(ra2_iPair[1]));
        // Returning here and in the next rule means a computer team's rider is put on the market
        // at most once, under the first rule that applies.
        if (bMarket)
            return m_fn_vPutOnMarket(R, 1);
    }
    // For a team going from division 10 to 11. Again the highest threshold passed decides: n = 378
    // gives 65 %.
    if (iDivision == 10 && iNext == 11)
    {
        const f32x r = GM2_fn_fPercent();
        if (n > 390 || (n > 385 && r < 90) || (n > 380 && r < 75) || (n > 375 && r < 65) || (n > 370 && r < 40) || (n > 365 && r < 20) ||
            (n > 360 && r < 10))
            return m_fn_vPutOnMarket(R, 2);
    }
    // Looks only at next season's division, so it also covers teams already in 11. Under 25, P = 8
    // always leaves and P = 4 in 3 % of cases.
    if (iNext == 11 && n > 330 && a < 25 && P >= 4)
    {
        const f32x r = GM2_fn_fPercent();
        if (P == 8 || (P == 7 && r < 75) || (P == 6 && r < 50) || (P == 5 && r < 15) || (P == 4 && r < 3))
            m_fn_vPutOnMarket(R, 3);
    }
}

// Runs three steps in a fixed order: new proposals become offers, due plans are acted on or turned
// into offers, then riders whose thinking time is over choose. Plan keys placed in oSet are
// deleted after each loop rather than inside it.
void GM2_CGameProcess_Transfer_IA::m_fn_vDailyMarket()
{
    const i32x iToday = RegFire0(GetCurrentDate);
    std::set<i32x> oSet;
    DBS_CAccessor oNKey(m_poDatabase, 0xB800), oNCyclist(m_poDatabase, 0xB801), oNAsking(m_poDatabase, 0xB802), oNState(m_poDatabase, 0xB803);
    DBS_CAccessor oNProcessed(m_poDatabase, 0xB810), oNWageOffer(m_poDatabase, 0xB80B), oNYearsOffer(m_poDatabase, 0xB80C), oNMood(m_poDatabase, 0xB805);
    // 1. Proposals become offers the rider weighs.
    for (i32x i = 0; i < oNKey.GetNumRows(); i++)
    {
        const i32x n = oNKey.iGet(EROW_Index, i);
        if (n < 1 || oNState.iGet(EROW_Index, i) != NEGO_ContractProposed || oNProcessed.iGet(EROW_Index, i) != 0)
            continue;
        const i32x R = oNCyclist.iGet(EROW_Index, i), A = oNAsking.iGet(EROW_Index, i), iYears = oNYearsOffer.iGet(EROW_Index, i);
        const f32x fWage = oNWageOffer.fGet(EROW_Index, i);
        // Set before the checks, so a refused proposal is reported once and not again every day.
        oNProcessed.iSet(EROW_Index, i, 1);
        // The wage test is written as a negated range so that a NaN, for which both comparisons
        // are false, is refused too.
        if (!DBS_CAccessor(m_poDatabase, 0x1100).IsKey(R) || !DBS_CAccessor(m_poDatabase, 0x2D00).IsKey(A) || !(fWage >= 0.0f && fWage <= s_fMaxWage) ||
            iYears < 0 || iYears > 3)
        {
            GM2_fn_vReportRow("Transfer_IA", fn_szFormat("proposal %d (rider %d, team %d) ignored: unknown rider or team, or wage or length out of range", n, R, A));
            continue;
        }
        m_fn_vAddReflexion(R, A, 0, fWage, iYears, oNMood.iGet(EROW_Index, i));
    }
    // 2. Due plans, by date.
    DBS_CAccessor oPKey(m_poDatabase, 0xC200), oPCyclist(m_poDatabase, 0xC201), oPCrit(m_poDatabase, 0xC203), oPDate(m_poDatabase, 0xC204),
        oPTeam(m_poDatabase, 0xC205), oPlans(m_poDatabase, 0xC2FF);
    // Dates and keys are copied out because the loop below deletes plans, and row positions
    // couldn't be relied on meanwhile.
    std::vector<std::pair<i32x, i32x>> aoDue;
    for (i32x i = 0; i < oPKey.GetNumRows(); i++)
        if (oPKey.iGet(EROW_Index, i) > 0 && oPDate.iGet(EROW_Index, i) < m_fn_iDatePlus(iToday, 1))
            aoDue.emplace_back(oPDate.iGet(EROW_Index, i), oPKey.iGet(EROW_Index, i));
    // Plans with the same date keep their table order.
    std::stable_sort(aoDue.begin(), aoDue.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    i32x d = 0, m = 0, y = 0;
    GM2_fn_vSplitDate(iToday, d, m, y);
    // Month and day as one number, so periods compare simply: 16 September is 916.
    const i32x md = m * 100 + d;
    for (const auto &[iDate, Q] : aoDue)
    {
        // An earlier plan in this loop may have led to this one being removed.
        if (!oPKey.IsKey(Q))
            continue;
        const i32x R = oPCyclist.iGet(EROW_Key, Q), T = oPTeam.iGet(EROW_Key, Q), C = oPCrit.iGet(EROW_Key, Q);
        if (!DBS_CAccessor(m_poDatabase, 0x1100).IsKey(R) || !DBS_CAccessor(m_poDatabase, 0x2D00).IsKey(T))
        {
            GM2_fn_vReportRow("Transfer_IA", fn_szFormat("plan %d (rider %d, team %d) dropped: unknown rider or team", Q, R, T));
            oPlans.DeleteRow(Q, EROW_Key);
            continue;
        }
        // The rider has already agreed to a deal, so other plans for him are pointless.
        if (m_fn_bHasNegociation(R, NEGO_Concluded))
        {
            oPlans.DeleteRow(Q, EROW_Key);
            continue;
        }
        if (oSet.count(Q))
            continue;
        const i32x iTeamOf = DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, R);
        if (RegFire1(IsHumanTeam, iTeamOf) != 0)
        {
            i32x iProposal = 0;
            for (i32x i = 0; i < oNKey.GetNumRows() && iProposal == 0; i++)
                if (oNKey.iGet(EROW_Index, i) > 0 && oNCyclist.iGet(EROW_Index, i) == R && oNState.iGet(EROW_Index, i) == NEGO_ContractProposed)
                    iProposal = oNKey.iGet(EROW_Index, i);
            if (iProposal != 0)
            {
                m_fn_vAddReflexion(R, T, C, oNWageOffer.fGet(EROW_Key, iProposal), std::clamp(oNYearsOffer.iGet(EROW_Key, iProposal), 0, 3),
                                   oNMood.iGet(EROW_Key, iProposal));
                // The plan stays in the table, because m_fn_vChooseOffer looks for it if the rider
                // picks this team.
                continue;
            }
            const bool bFlag2 = DBS_CAccessor(m_poDatabase, 0x1177).iGet(EROW_Key, R) == 2;
            bool bReflect;
            // From 1 November there is no more time to think and the plan is acted on at once.
            // From 16 September only riders without the flag still weigh offers; before that a
            // draw decides.
            if (md >= 1101)
                bReflect = false;
            else if (md >= 916)
                bReflect = !bFlag2;
            else
            {
                // The chance of thinking it over falls as the season goes on. On 10 August (810)
                // it is 75 % with the flag and 40 % without.
                const f32x O = md <= 731 ? (bFlag2 ? 90 : 50) : md <= 815 ? (bFlag2 ? 75 : 40) : md <= 831 ? (bFlag2 ? 60 : 20) : (bFlag2 ? 30 : 10);
                bReflect = GM2_fn_fPercent() < O;
            }
            if (bReflect)
                m_fn_vAddReflexion(R, T, C, 0.0f, 0, 0);
            else
                m_fn_vActOnPlan(Q, oSet);
        }
        else if (RegFire2(IsTeamOkForContractBreakup, T, R) != 0)
            m_fn_vActOnPlan(Q, oSet);
        else
            oPlans.DeleteRow(Q, EROW_Key);
    }
    // A key may already have been deleted on its own, hence the check.
    for (i32x Q : oSet)
        if (oPKey.IsKey(Q))
            oPlans.DeleteRow(Q, EROW_Key);
    oPlans.DeleteNow();
    fn_vSendSynchronization(m_poDatabase);
    // 3. Riders whose time to think is over choose.
    DBS_CAccessor oRKey(m_poDatabase, 0xC300), oRCyclist(m_poDatabase, 0xC301), oRDate(m_poDatabase, 0xC305);
    // Takes the lowest rider id with a due offer, lets him choose, and searches again until none
    // is left. One due offer is enough for all of his offers to be weighed, even those with a
    // later date.
    for (;;)
    {
        i32x iRider = 0;
        for (i32x i = 0; i < oRKey.GetNumRows(); i++)
            if (oRKey.iGet(EROW_Index, i) > 0 && oRDate.iGet(EROW_Index, i) <= iToday && (iRider == 0 || oRCyclist.iGet(EROW_Index, i) < iRider))
                iRider = oRCyclist.iGet(EROW_Index, i);
        if (iRider == 0)
            break;
        m_fn_vChooseOffer(iRider, oSet);
        // The rows must really be gone before the next search, or the same rider would be found
        // again without end.
        DBS_CAccessor(m_poDatabase, 0xC3FF).DeleteNow();
    }
    // Repeated because choices made in step 3 can also use up plans.
    for (i32x Q : oSet)
        if (oPKey.IsKey(Q))
            oPlans.DeleteRow(Q, EROW_Key);
    oPlans.DeleteNow();
    fn_vSendSynchronization(m_poDatabase);
}

// Weighs all of a rider's offers and settles on one. His offer rows are deleted even when he has
// already concluded a deal, since the caller's loop ends only once they are gone.
void GM2_CGameProcess_Transfer_IA::m_fn_vChooseOffer(i32x R, std::set<i32x> &_roPlans)
{
    const bool bConcluded = m_fn_bHasNegociation(R, NEGO_Concluded);
    DBS_CAccessor oRKey(m_poDatabase, 0xC300), oRCyclist(m_poDatabase, 0xC301), oRTeam(m_poDatabase, 0xC302), oRWage(m_poDatabase, 0xC304),
        oRMood(m_poDatabase, 0xC307), oRTable(m_poDatabase, 0xC3FF);
    struct SOffer
    {
        i32x m_iTeam, m_iWage, m_iMood;
    };
    std::vector<SOffer> aoOffers;
    for (i32x i = 0; i < oRKey.GetNumRows(); i++)
        if (oRKey.iGet(EROW_Index, i) > 0 && oRCyclist.iGet(EROW_Index, i) == R)
        {
            aoOffers.push_back({oRTeam.iGet(EROW_Index, i), oRWage.iGet(EROW_Index, i), oRMood.iGet(EROW_Index, i)});
            // Deleting by position while i moves forward relies on rows staying in place until the
            // caller's DeleteNow.
            oRTable.DeleteRow(i, EROW_Index);
        }
    // Highest wage first: the position feeds the score, and the first entry supplies the reference
    // wage. Equal wages keep their table order.
    std::stable_sort(aoOffers.begin(), aoOffers.end(), [](const SOffer &a, const SOffer &b) { return a.m_iWage > b.m_iWage; });
    DBS_CAccessor oNKey(m_poDatabase, 0xB800), oNCyclist(m_poDatabase, 0xB801), oNAsking(m_poDatabase, 0xB802), oNState(m_poDatabase, 0xB803);
    // Closes the rider's negotiations and informs the players' teams concerned. It works in two
    // ways: sparing those already concluded, or sparing the one with the team he chose.
    auto fnCloseOthers = [&](i32x _iKeptTeam, bool _bKeepConcluded) {
        for (i32x i = 0; i < oNKey.GetNumRows(); i++)
        {
            if (oNKey.iGet(EROW_Index, i) < 1 || oNCyclist.iGet(EROW_Index, i) != R)
                continue;
            const i32x A = oNAsking.iGet(EROW_Index, i);
            if ((_bKeepConcluded && oNState.iGet(EROW_Index, i) == NEGO_Concluded) || (!_bKeepConcluded && A == _iKeptTeam))
                continue;
            oNState.iSet(EROW_Index, i, NEGO_Closed);
            if (RegFire1(IsHumanTeam, A) != 0)
                m_fn_iNews(359, 180, 6, 1, 1, A, 0, R);
        }
    };
    if (bConcluded)
        return fnCloseOthers(0, true);
    // The score below needs a first offer as its reference.
    if (aoOffers.empty())
        return;
    i32x iBest = 0, iBestScore = 0;
    for (i32x i = 0; i < i32x(aoOffers.size()); i++)
    {
        const SOffer &o = aoOffers[size_t(i)];
        const bool bHuman = RegFire1(IsHumanTeam, o.m_iTeam) != 0;
        const i32x s = s_fn_iOfferScore(i, f32x(o.m_iWage), f32x(aoOffers[0].m_iWage), bHuman ? o.m_iMood : -1,
                                        bHuman ? RegFire2(GetManagerCarac, 1, o.m_iTeam) : 0);
        // The lowest score wins, and a tie goes to the better paid offer. A player's offer of 960
        // in second place, with mood 95 and c = 9, scores 1 + 2 - 2 - 2 = -1 and beats a computer
        // team's 1000 at 0.
        if (i == 0 || s < iBestScore)
            iBest = i, iBestScore = s;
    }
    const i32x T = aoOffers[size_t(iBest)].m_iTeam;
    if (RegFire1(IsHumanTeam, T) != 0)
    {
        for (i32x i = 0; i < oNKey.GetNumRows(); i++)
            if (oNKey.iGet(EROW_Index, i) > 0 && oNCyclist.iGet(EROW_Index, i) == R && oNAsking.iGet(EROW_Index, i) == T)
            {
                // Once this state is set, the daily market drops plans for this rider when they
                // fall due.
                oNState.iSet(EROW_Index, i, NEGO_Concluded);
                // Only riders valued at 370 or more make the news.
                if (DBS_CAccessor(m_poDatabase, 0x1154).fGet(EROW_Key, R) >= 370.0f)
                {
                    const i32x iNews = m_fn_iNews(GM2_fn_iDraw(690, 691), 235, 6, 1, 0, 1, T, R);
                    RegFire2(SetNewsDataMoney1, iNews, DBS_CAccessor(m_poDatabase, 0xB80F).iGet(EROW_Index, i));
                }
                return;
            }
        // The chosen player's team has no negotiation to conclude: the rider waits for another.
        GM2_fn_vReportRow("Transfer_IA", fn_szFormat("rider %d chose team %d, which has no negotiation with him", R, T));
        return;
    }
    DBS_CAccessor oPKey(m_poDatabase, 0xC200), oPCyclist(m_poDatabase, 0xC201), oPTeam(m_poDatabase, 0xC205);
    for (i32x i = 0; i < oPKey.GetNumRows(); i++)
        if (oPKey.iGet(EROW_Index, i) > 0 && oPCyclist.iGet(EROW_Index, i) == R && oPTeam.iGet(EROW_Index, i) == T)
        {
            // Only the first matching plan is carried out. Its key can reach the caller through
            // _roPlans, which is emptied from the table after the loop.
            m_fn_vActOnPlan(oPKey.iGet(EROW_Index, i), _roPlans);
            break;
        }
    fnCloseOthers(T, false);
}

// Creates a contract that starts today and links both ways: the contract names the rider and the
// rider row points to the contract.
void GM2_CGameProcess_Transfer_IA::m_fn_vSignFreeRider(i32x T, i32x R)
{
    const i32x iToday = RegFire0(GetCurrentDate), iYear = RegFire0(GetCurrentYear);
    const i32x iYears = DBS_CAccessor(m_poDatabase, 0x1126).iGet(EROW_Key, R) > 34 ? 1 : m_fn_iYearsDraw(0);
    const f32x G = RegFire2(GetCyclistGrilleSalaire, R, T);
    const f32x fWage = m_poRandom->m_fn_fRandRange(0.85f * G, 1.15f * G);
    const i32x C = DBS_CAccessor(m_poDatabase, 0x0F00).AddRow(EROW_Key, 0);
    DBS_CAccessor(m_poDatabase, 0x0F01).iSet(EROW_Key, C, R);
    DBS_CAccessor(m_poDatabase, 0x0F07).iSet(EROW_Key, C, iToday);
    DBS_CAccessor(m_poDatabase, 0x0F0B).iSet(EROW_Key, C, iToday);
    DBS_CAccessor(m_poDatabase, 0x0F02).iSet(EROW_Key, C, T);
    // Ends on 1 November, so a one-year contract signed in December of year Y ends in Y + 1 and
    // marks the rider free in July of that year.
    DBS_CAccessor(m_poDatabase, 0x0F05).iSet(EROW_Key, C, GM2_fn_iDateOf(1, 11, iYear + iYears));
    DBS_CAccessor(m_poDatabase, 0x0F04).fSet(EROW_Key, C, fWage);
    DBS_CAccessor(m_poDatabase, 0x0F0A).iSet(EROW_Key, C, 1);
    DBS_CAccessor(m_poDatabase, 0x1114).iSet(EROW_Key, R, C);
    DBS_CAccessor(m_poDatabase, 0x1178).iSet(EROW_Key, R, 0);
    // Moves the rider out of the free pool. The caller recounts the team after each signing, so it
    // relies on this write.
    DBS_CAccessor(m_poDatabase, 0x1105).iSet(EROW_Key, R, T);
    DBS_CAccessor(m_poDatabase, 0x110D).iSet(EROW_Key, R, 9);
    // Exactly 50 is just high enough to avoid the extra departure chance in
    // m_fn_vEvaluateDeparture, which applies below 50.
    DBS_CAccessor(m_poDatabase, 0x1159).fSet(EROW_Key, R, 50.0f);
    DBS_CAccessor(m_poDatabase, 0x115A).fSet(EROW_Key, R, 99.0f);
    DBS_CAccessor(m_poDatabase, 0x1106).iSet(EROW_Key, R, 0);
}

void GM2_CGameProcess_Transfer_IA::m_fn_vSignFreeRiders()
{
    DBS_CAccessor oTKey(m_poDatabase, 0x2D00), oDivision(m_poDatabase, 0x2D08), oOrder(m_poDatabase, 0x2D23);
    DBS_CAccessor oKey(m_poDatabase, 0x1100), oTeam(m_poDatabase, 0x1105), oState(m_poDatabase, 0x110A), oValue(m_poDatabase, 0x1154);
    std::vector<i32x> aiRiders;
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
        if (oTeam.iGet(EROW_Index, i) == DYN_team_LOOSER_TEAM && oState.iGet(EROW_Index, i) != 5)
            aiRiders.push_back(oKey.iGet(EROW_Index, i));
    std::stable_sort(aiRiders.begin(), aiRiders.end(),
                     [&](i32x a, i32x b) { return oValue.fGet(EROW_Key, a) > oValue.fGet(EROW_Key, b); });
    // One cursor serves both divisions, so no rider is signed twice and division 10 takes the
    // highest values before division 11 gets the rest.
    size_t uiCursor = 0;
    for (i32x iDivision : {10, 11})
    {
        std::vector<i32x> aiTeams;
        for (i32x i = 0; i < oTKey.GetNumRows(); i++)
        {
            const i32x T = oTKey.iGet(EROW_Index, i);
            if (T > 0 && oDivision.iGet(EROW_Index, i) == iDivision && T != DYN_team_LOOSER_TEAM && T != DYN_team_YOUNG_FREE_RIDERS)
                aiTeams.push_back(T);
        }
        std::stable_sort(aiTeams.begin(), aiTeams.end(), [&](i32x a, i32x b) { return oOrder.iGet(EROW_Key, a) < oOrder.iGet(EROW_Key, b); });
        for (i32x T : aiTeams)
        {
            if (RegFire1(IsHumanTeam, T) != 0 || RegFire1(IsNationalTeam, T) != 0)
                continue;
            // Drawn anew for each team in division 10, fixed in division 11. A team already at its
            // target signs nobody, and signing stops when the riders run out.
            const i32x iTarget = iDivision == 10 ? m_poRandom->m_fn_iRandRange(25, 28) : 14;
            while (uiCursor < aiRiders.size() && RegFire1(GetNumCyclistsInTeam, T) < iTarget)
                m_fn_vSignFreeRider(T, aiRiders[uiCursor++]);
        }
    }
}

// Called with the date of the day. Does nothing before 25 July; the 25th settles flags, the 26th
// makes plans, and from the 27th to the end of the year the daily market runs.
i32x GM2_CGameProcess_Transfer_IA::m_fn_vTransferIADayTurn(const Timer_CTime *_poDate)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    // The methods called from here use the database without checking it, so a missing one must
    // stop the turn now.
    if (!m_poDatabase || !_poDate)
        return 0;
    const i32x d = _poDate->m_fn_iGetMDay(), m = _poDate->m_fn_iGetMonth(), md = m * 100 + d;
    if (md < 725)
        return 0;
    m_fn_vLogStart();
    if (md == 725)
    {
        RegFire0(MakeTeamPreInterSeasonProcess);
        m_fn_vPrepareSeasonEnd();
    }
    else if (md == 726)
    {
        // Must come before the scan below, since planning extensions changes the free flags it
        // reads.
        m_fn_vPlanTeams();
        DBS_CAccessor oKey(m_poDatabase, 0x1100), oTeam(m_poDatabase, 0x1105), oFree(m_poDatabase, 0x1185), oRetire(m_poDatabase, 0x1182);
        std::vector<i32x> aiRiders;
        for (i32x i = 0; i < oKey.GetNumRows(); i++)
        {
            const i32x T = oTeam.iGet(EROW_Index, i);
            if (T != DYN_team_LOOSER_TEAM && T != DYN_team_YOUNG_FREE_RIDERS && oFree.iGet(EROW_Index, i) == 0 && oRetire.iGet(EROW_Index, i) == 0)
                aiRiders.push_back(oKey.iGet(EROW_Index, i));
        }
        for (i32x R : aiRiders)
            m_fn_vEvaluateDeparture(R);
    }
    else
        m_fn_vDailyMarket();
    // Comes after that day's market, so the riders signed there are already counted when rosters
    // are filled.
    if (md == 1210)
        m_fn_vSignFreeRiders();
    m_fn_vLogEnd();
    return 0;
}
