// The computer teams' recruitment planning: each team's yearly table of wanted rider profiles
// (type and stars), covered by a kept rider or planned among the market's riders, and the plans'
// action dates; then the team's action on a due plan and the offers a rider weighs.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/Process_Transfer.h"
#include "gamemanager/SeasonTables.h"
#include <algorithm>
#include <map>

namespace
{
// One table per class and profile. Each inner list is one step: either accepted profiles coded as
// type * 10 + stars, or a single negative marker that changes the pool of candidates.
struct STable
{
    i32x m_iClass, m_iProfile;
    std::vector<std::vector<i32x>> m_aaiSteps;
};

const std::vector<STable> &fn_roTables()
{
    // Built once, on the first call. s_fn_poTable hands out pointers into this vector, so it must
    // stay static and unchanged.
    static const std::vector<STable> s_aoTables = {
#include "gamemanager/Process_Transfer_IA_Tables.inc"
    };
    return s_aoTables;
}

// Splits each code by ten, so 34 accepts type 3 with 4 stars. A star value must therefore be a
// single digit to match.
bool fn_bFits(const std::vector<i32x> &_raiPairs, i32x _iType, i32x _iStar)
{
    for (i32x iPair : _raiPairs)
    {
        // The first value below 10 ends the list; codes placed after it are not read.
        if (iPair / 10 <= 0)
            break;
        if (iPair / 10 == _iType && iPair % 10 == _iStar)
            return true;
    }
    return false;
}
} // namespace

// Returns the steps of the first table that matches, or null when the class has none, which the
// caller must test.
const std::vector<std::vector<i32x>> *GM2_CGameProcess_Transfer_IA::s_fn_poTable(i32x _iClass, i32x _iProfile)
{
    // Class 1 has a single table, filed under profile 0. Other classes keep profile 1 or 2, and
    // any other value falls back to 3.
    const i32x iProfile = _iClass == 1 ? 0 : _iProfile == 1 || _iProfile == 2 ? _iProfile : 3;
    for (const STable &roTable : fn_roTables())
        if (roTable.m_iClass == _iClass && roTable.m_iProfile == iProfile)
            return &roTable.m_aaiSteps;
    return nullptr;
}

// Sorts the riders into those the team keeps and those it may hire, then walks the table's steps
// in order. The order matters: a marker step changes the candidates for the steps after it, and
// each criterion depends on how many riders the earlier ones covered.
void GM2_CGameProcess_Transfer_IA::m_fn_vPlanRecruitment(i32x T)
{
    const i32x iClass = DBS_CAccessor(m_poDatabase, 0x2D6E).iGet(EROW_Key, T);
    const std::vector<std::vector<i32x>> *paaiSteps = s_fn_poTable(iClass, DBS_CAccessor(m_poDatabase, 0x2D73).iGet(EROW_Key, T));
    if (!paaiSteps)
    {
        ZV_ASSERT(false, "Unknown budget");
        return;
    }
    const i32x iYear = RegFire0(GetCurrentYear), iKeptAfter = GM2_fn_iDateOf(15, 11, iYear);
    DBS_CAccessor oKey(m_poDatabase, 0x1100), oTeam(m_poDatabase, 0x1105), oFree(m_poDatabase, 0x1185), oRetire(m_poDatabase, 0x1182),
        oCurrent(m_poDatabase, 0x1114), oArea(m_poDatabase, 0x1170), oEnd(m_poDatabase, 0x0F05), oContractKey(m_poDatabase, 0x0F00),
        oAreas(m_poDatabase, 0x2D6A);
    std::vector<i32x> aiKept, aiCandidates;
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iTeam = oTeam.iGet(EROW_Index, i), C = oCurrent.iGet(EROW_Index, i);
        const bool bRetires = oRetire.iGet(EROW_Index, i) != 0, bFree = oFree.iGet(EROW_Index, i) != 0;
        // A rider counts as kept only if the contract runs past 15 November of this year. The key
        // test comes before the end date is read, so a rider without a valid contract is never
        // looked up.
        if (iTeam == T && !bFree && !bRetires && C > 0 && oContractKey.IsKey(C) && oEnd.iGet(EROW_Key, C) > iKeptAfter)
            aiKept.push_back(oKey.iGet(EROW_Index, i));
        // The starting pool leaves out the young free riders; they can enter it only through a
        // marker step.
        if (iTeam != T && iTeam != DYN_team_YOUNG_FREE_RIDERS && bFree && !bRetires)
            aiCandidates.push_back(oKey.iGet(EROW_Index, i));
    }
    std::vector<i32x> aiAreas;
    for (i32x k = 0; k < oAreas.GetListSize(EROW_Key, T); k++)
        aiAreas.push_back(oAreas.iListGet(EROW_Key, T, k));
    i32x iCriterion = 0;
    for (const std::vector<i32x> &raiStep : *paaiSteps)
    {
        // A marker step replaces the pool instead of asking for a rider. With -2 only the young
        // free riders remain; another negative value takes free riders of every other team, the
        // young included. The new pool stays in force until the next marker.
        if (raiStep.size() == 1 && raiStep[0] < 0)
        {
            aiCandidates.clear();
            for (i32x i = 0; i < oKey.GetNumRows(); i++)
            {
                const i32x iTeam = oTeam.iGet(EROW_Index, i);
                if (iTeam == T || oFree.iGet(EROW_Index, i) == 0 || oRetire.iGet(EROW_Index, i) != 0 ||
                    (raiStep[0] == -2 && iTeam != DYN_team_YOUNG_FREE_RIDERS))
                    continue;
                // The area filter applies only when the team has areas listed; with an empty list
                // riders from everywhere pass.
                if (!aiAreas.empty() && std::find(aiAreas.begin(), aiAreas.end(), oArea.iGet(EROW_Index, i)) == aiAreas.end())
                    continue;
                aiCandidates.push_back(oKey.iGet(EROW_Index, i));
            }
            continue;
        }
        // Markers skip this line, so they use up no number: the steps {34}, {-2}, {21} give
        // criteria 1 and 2. The number later picks the date window.
        m_fn_vCheckCriterion(aiKept, aiCandidates, T, ++iCriterion, raiStep);
    }
}

// Tries to cover criterion k with a kept rider first. Failing that, it plans every fitting
// candidate rather than the best one, and m_fn_vActOnPlan gathers the rival plans once one
// succeeds.
void GM2_CGameProcess_Transfer_IA::m_fn_vCheckCriterion(const std::vector<i32x> &_raiKept, const std::vector<i32x> &_raiCandidates, i32x T,
                                                        i32x k, const std::vector<i32x> &_raiPairs)
{
    DBS_CAccessor oKey(m_poDatabase, 0x1100), oTeam(m_poDatabase, 0x1105), oFree(m_poDatabase, 0x1185), oVerifying(m_poDatabase, 0x1186),
        oType(m_poDatabase, 0x1171), oStar(m_poDatabase, 0x1184);
    i32x W = 0;
    // W counts the team's riders who are not free and have not yet covered a criterion.
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
        W += oTeam.iGet(EROW_Index, i) == T && oFree.iGet(EROW_Index, i) == 0 && oVerifying.iGet(EROW_Index, i) == 0;
    // The criteria already handled plus the unmatched riders must fit the team's limit. With a
    // limit of 20 and W at 20, criterion 1 passes (20). If a kept rider covers it, W falls to 19
    // and criterion 2 still passes (20); if it went to the market, the sum is 21 and planning
    // stops.
    if (DBS_CAccessor(m_poDatabase, 0x2D70).iGet(EROW_Key, T) < W + k - 1)
        return;
    // Only a step that names a profile can be covered by a kept rider. An empty step goes straight
    // to the market, where it accepts any type and stars.
    if (!_raiPairs.empty() && _raiPairs[0] / 10 >= 1)
        for (i32x R : _raiKept)
            if (oVerifying.iGet(EROW_Key, R) == 0 && fn_bFits(_raiPairs, oType.iGet(EROW_Key, R), oStar.iGet(EROW_Key, R)))
            {
                // Claims the rider, so that he cannot cover a second criterion and drops out of W
                // on the next call. A rider whose flag is already set on entry covers nothing.
                oVerifying.iSet(EROW_Key, R, 1);
                return;
            }
    for (i32x R : _raiCandidates)
    {
        if (R < 1)
            continue;
        if (!_raiPairs.empty() && !fn_bFits(_raiPairs, oType.iGet(EROW_Key, R), oStar.iGet(EROW_Key, R)))
            continue;
        if (m_fn_bIsCandidate(R, T))
            m_fn_iAddPlan(R, T, k, m_fn_iPlanDateForCriterion(R, T, k));
    }
}

// Partly random, and drawn afresh on each call, so the same rider can be refused for one criterion
// and accepted for another.
bool GM2_CGameProcess_Transfer_IA::m_fn_bIsCandidate(i32x R, i32x T)
{
    const i32x C = DBS_CAccessor(m_poDatabase, 0x1114).iGet(EROW_Key, R);
    // The draw comes last in the condition, so it is made only for a rider whose contract names
    // this team and has the flag set. A draw below 90 refuses him.
    if (C > 0 && DBS_CAccessor(m_poDatabase, 0x0F00).IsKey(C) && DBS_CAccessor(m_poDatabase, 0x0F0A).iGet(EROW_Key, C) != 0 &&
        DBS_CAccessor(m_poDatabase, 0x0F02).iGet(EROW_Key, C) == T && GM2_fn_fPercent() < 90.0f)
        return false;
    if (DBS_CAccessor(m_poDatabase, 0x117F).iGet(EROW_Key, R) == 1 && T == 27)
    {
        const f32x r = GM2_fn_fPercent();
        // A draw below the threshold refuses the rider, so 25 lets far more through than 90.
        if (r < (DBS_CAccessor(m_poDatabase, 0x2D0A).iGet(EROW_Key, T) == 1 ? 25.0f : 90.0f))
            return false;
    }
    return true;
}

// Adds one plan row and returns its key. Nothing here checks for an existing plan, so a rider can
// have several, even for one team.
i32x GM2_CGameProcess_Transfer_IA::m_fn_iAddPlan(i32x R, i32x T, i32x k, i32x _iDate)
{
    const i32x Q = DBS_CAccessor(m_poDatabase, 0xC200).AddRow(EROW_Key, 0);
    DBS_CAccessor(m_poDatabase, 0xC201).iSet(EROW_Key, Q, R);
    DBS_CAccessor(m_poDatabase, 0xC205).iSet(EROW_Key, Q, T);
    DBS_CAccessor(m_poDatabase, 0xC203).iSet(EROW_Key, Q, k);
    DBS_CAccessor(m_poDatabase, 0xC204).iSet(EROW_Key, Q, _iDate);
    // Zero means the break-up request has not been sent yet; m_fn_vActOnPlan sets it to 1.
    DBS_CAccessor(m_poDatabase, 0xC206).iSet(EROW_Key, Q, 0);
    return Q;
}

// Returns a number of days to add to a plan's window: negative acts earlier, positive later. The
// parts add up: a first draw of 2 days earlier and a K of 4 drawing 3 give -5.
i32x GM2_CGameProcess_Transfer_IA::m_fn_iShift(i32x R, i32x T, bool _bYoung)
{
    i32x L = 0;
    if (DBS_CAccessor(m_poDatabase, 0x1108).iGet(EROW_Key, R) == DBS_CAccessor(m_poDatabase, 0x2D0A).iGet(EROW_Key, T))
        L = -m_poRandom->m_fn_iRandRange(1, 3);
    if (DBS_CAccessor(m_poDatabase, 0x117F).iGet(EROW_Key, R) == 1 && T == 27)
        L -= m_poRandom->m_fn_iRandRange(2, 5);
    // The lower K is, the earlier the team moves: from 2 to 4 days sooner at 3 or less, to 4 to 8
    // days later above 15.
    if (DBS_CAccessor(m_poDatabase, 0x2D08).iGet(EROW_Key, T) == 10)
    {
        const i32x K = DBS_CAccessor(m_poDatabase, 0x2D22).iGet(EROW_Key, T);
        if (K <= 3)
            L -= m_poRandom->m_fn_iRandRange(2, 4);
        else if (K <= 5)
            L -= m_poRandom->m_fn_iRandRange(1, 3);
        else if (K <= 8)
            L += m_poRandom->m_fn_iRandRange(-1, 2);
        else if (K <= 12)
            L += m_poRandom->m_fn_iRandRange(0, 4);
        else if (K <= 15)
            L += m_poRandom->m_fn_iRandRange(2, 6);
        else
            L += m_poRandom->m_fn_iRandRange(4, 8);
    }
    if (_bYoung && DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, R) == DYN_team_YOUNG_FREE_RIDERS)
    {
        const i32x iSponsor = DBS_CAccessor(m_poDatabase, 0x1178).iGet(EROW_Key, R);
        // The rider's own sponsor team comes 20 to 30 days early, while a team facing another
        // sponsor may wait up to 15 days. Without a sponsor, the team's areas decide.
        if (iSponsor == T)
            L -= m_poRandom->m_fn_iRandRange(20, 30);
        else if (iSponsor < 1)
        {
            DBS_CAccessor oAreas(m_poDatabase, 0x2D6A);
            const i32x iArea = DBS_CAccessor(m_poDatabase, 0x1170).iGet(EROW_Key, R), P = DBS_CAccessor(m_poDatabase, 0x1153).iGet(EROW_Key, R);
            for (i32x k = 0; k < oAreas.GetListSize(EROW_Key, T); k++)
            {
                // An unsponsored rider from outside the team's areas gets no shift here. The loop
                // does not stop at a match, so an area listed twice would shift him twice.
                if (oAreas.iListGet(EROW_Key, T, k) != iArea)
                    continue;
                // From 5 to 8 the value brings the date forward, more strongly as it rises; 2 to 4
                // delay it, and values outside 2 to 8 delay it most.
                switch (P)
                {
                case 2: L += m_poRandom->m_fn_iRandRange(3, 10); break;
                case 3: L += m_poRandom->m_fn_iRandRange(2, 6); break;
                case 4: L += m_poRandom->m_fn_iRandRange(0, 4); break;
                case 5: L -= m_poRandom->m_fn_iRandRange(1, 3); break;
                case 6: L -= m_poRandom->m_fn_iRandRange(4, 5); break;
                case 7: L -= m_poRandom->m_fn_iRandRange(6, 9); break;
                case 8: L -= m_poRandom->m_fn_iRandRange(10, 15); break;
                default: L += m_poRandom->m_fn_iRandRange(5, 20); break;
                }
            }
        }
        else
            L += m_poRandom->m_fn_iRandRange(0, 15);
    }
    return L;
}

// Draws a date in the window of criterion k, so that low numbers, the first steps of the table,
// are generally acted on sooner.
i32x GM2_CGameProcess_Transfer_IA::m_fn_iPlanDateForCriterion(i32x R, i32x T, i32x k)
{
    struct SWindow
    {
        i32x m_iUpTo, m_iStartDay, m_iStartMonth, m_iEndDay, m_iEndMonth;
    };
    // Rows hold the highest k they serve, then start day and month, end day and month. They must
    // stay in ascending order because the first match wins: k = 6 gets 22 August to 20 September.
    // The last row catches all the rest.
    static const SWindow s_a6_oWindows[6] = {{2, 8, 8, 22, 8},   {5, 15, 8, 29, 8},   {8, 22, 8, 20, 9},
                                             {12, 29, 8, 27, 9}, {15, 13, 9, 13, 10}, {0x7FFFFFFF, 21, 9, 27, 10}};
    const SWindow *poWindow = &s_a6_oWindows[5];
    for (const SWindow &roWindow : s_a6_oWindows)
        if (k <= roWindow.m_iUpTo)
        {
            poWindow = &roWindow;
            break;
        }
    const i32x iYear = RegFire0(GetCurrentYear);
    const i32x L = m_fn_iShift(R, T, true);
    const i32x S = m_fn_iDatePlus(GM2_fn_iDateOf(poWindow->m_iStartDay, poWindow->m_iStartMonth, iYear), L);
    const i32x E = m_fn_iDatePlus(GM2_fn_iDateOf(poWindow->m_iEndDay, poWindow->m_iEndMonth, iYear), L);
    // Both ends move by the same shift, so the window keeps its length. The floor matters for
    // large shifts: criterion 1 moved by -30 spans 9 to 23 July, and the plan lands on 25 July.
    return std::max(m_poRandom->m_fn_iRandRange(S, E), GM2_fn_iDateOf(25, 7, iYear));
}

i32x GM2_CGameProcess_Transfer_IA::m_fn_iPlanDateForKind(i32x R, i32x T, i32x _iKind)
{
    static const i32x s_a4x4_iWindows[4][4] = {{8, 8, 22, 8}, {15, 8, 29, 9}, {22, 8, 27, 9}, {8, 8, 27, 9}};
    // Kinds 1 to 3 take their own row; any other value takes the fourth, the widest window.
    const i32x *piWindow = s_a4x4_iWindows[_iKind >= 1 && _iKind <= 3 ? _iKind - 1 : 3];
    const i32x iYear = RegFire0(GetCurrentYear);
    // Passes false, so the sponsor and area adjustments for young free riders do not apply.
    const i32x L = m_fn_iShift(R, T, false);
    const i32x S = m_fn_iDatePlus(GM2_fn_iDateOf(piWindow[0], piWindow[1], iYear), L);
    const i32x E = m_fn_iDatePlus(GM2_fn_iDateOf(piWindow[2], piWindow[3], iYear), L);
    return std::max(m_poRandom->m_fn_iRandRange(S, E), GM2_fn_iDateOf(25, 7, iYear));
}

// Offers a rider who reaches the market to the teams already looking for his profile, which are
// found through their existing plans for riders of the same type and stars. If there are none, no
// plan is added.
void GM2_CGameProcess_Transfer_IA::m_fn_vPutOnMarket(i32x R, i32x _iKind)
{
    ZV_ASSERT(R > 0, fn_szFormat("Bad cyclist ID : %d", R));
    if (R < 1)
        return;
    const i32x iType = DBS_CAccessor(m_poDatabase, 0x1171).iGet(EROW_Key, R), iStar = DBS_CAccessor(m_poDatabase, 0x1184).iGet(EROW_Key, R);
    DBS_CAccessor oPKey(m_poDatabase, 0xC200), oPCyclist(m_poDatabase, 0xC201), oPTeam(m_poDatabase, 0xC205), oPCrit(m_poDatabase, 0xC203);
    DBS_CAccessor oType(m_poDatabase, 0x1171), oStar(m_poDatabase, 0x1184);
    std::map<i32x, i32x> oTeams;
    for (i32x i = 0; i < oPKey.GetNumRows(); i++)
    {
        if (oPKey.iGet(EROW_Index, i) < 1)
            continue;
        const i32x iPlanned = oPCyclist.iGet(EROW_Index, i);
        // emplace ignores a team already in the map, so each team gets one new plan, under the
        // criterion of its first matching row.
        if (oType.iGet(EROW_Key, iPlanned) == iType && oStar.iGet(EROW_Key, iPlanned) == iStar)
            oTeams.emplace(oPTeam.iGet(EROW_Index, i), oPCrit.iGet(EROW_Index, i));
    }
    // Plans are added only after the scan, because the new rows carry this rider's own profile and
    // would match the test above.
    for (const auto &[T, k] : oTeams)
        m_fn_iAddPlan(R, T, k, m_fn_iPlanDateForKind(R, T, _iKind));
}

// Handles one due plan in one of two ways: it asks a human team to release a rider still under
// contract, which keeps the plan, or it signs him at once and clears the plans and offers that
// this makes pointless.
void GM2_CGameProcess_Transfer_IA::m_fn_vActOnPlan(i32x Q, std::set<i32x> &_roPlans)
{
    DBS_CAccessor oAsked(m_poDatabase, 0xC206);
    const i32x R = DBS_CAccessor(m_poDatabase, 0xC201).iGet(EROW_Key, Q), T = DBS_CAccessor(m_poDatabase, 0xC205).iGet(EROW_Key, Q);
    const i32x k = DBS_CAccessor(m_poDatabase, 0xC203).iGet(EROW_Key, Q);
    const i32x iTeamOf = DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, R), iYear = RegFire0(GetCurrentYear);
    const i32x C = DBS_CAccessor(m_poDatabase, 0x1114).iGet(EROW_Key, R);
    // Stays 0 without a valid contract, which sends such a rider straight to the signing below.
    i32x iEndYear = 0;
    if (C > 0 && DBS_CAccessor(m_poDatabase, 0x0F00).IsKey(C))
    {
        i32x d = 0, m = 0;
        GM2_fn_vSplitDate(DBS_CAccessor(m_poDatabase, 0x0F05).iGet(EROW_Key, C), d, m, iEndYear);
    }
    auto fnNewNegociation = [&](i32x _iState) {
        const i32x n = DBS_CAccessor(m_poDatabase, 0xB800).AddRow(EROW_Key, 0);
        DBS_CAccessor(m_poDatabase, 0xB803).iSet(EROW_Key, n, _iState);
        DBS_CAccessor(m_poDatabase, 0xB801).iSet(EROW_Key, n, R);
        DBS_CAccessor(m_poDatabase, 0xB802).iSet(EROW_Key, n, T);
        return n;
    };
    if (RegFire1(IsHumanTeam, iTeamOf) != 0 && iEndYear > iYear)
    {
        // The request goes out once per plan. The flag is tested only in this branch, so if the
        // contract or team no longer meets the condition, the same plan goes on to a signing.
        if (oAsked.iGet(EROW_Key, Q) == 1)
            return;
        // The sum offered lies within 10 % of the break-up value: for 100000, between 90000 and
        // 110000.
        const i32x V = GM2_fn_iToInt(m_poRandom->m_fn_fRandRange(0.9f, 1.1f) * f32x(RegFire1(GetCyclistContractBreakUpValue, R)));
        const i32x n = fnNewNegociation(NEGO_BreakupAgreed);
        DBS_CAccessor(m_poDatabase, 0xB80F).iSet(EROW_Key, n, V);
        const i32x iNews = RegFire4(CreateNews, 9, 609, 608, 6);
        RegFire3(SetNewsSender, iNews, 1, T);
        RegFire3(SetNewsPrivate, iNews, 1, iTeamOf);
        RegFire2(SetNewsTeam, iNews, T);
        RegFire2(SetNewsCyclist, iNews, R);
        RegFire2(SetNewsDataMoney1, iNews, V);
        oAsked.iSet(EROW_Key, Q, 1);
        return;
    }
    const i32x iYears = m_fn_iYearsDraw(DBS_CAccessor(m_poDatabase, 0x1126).iGet(EROW_Key, R));
    const f32x G = RegFire2(GetCyclistGrilleSalaire, R, T);
    // The wage lies within 15 % of the scale for this rider and team: 2000 gives 1700 to 2300.
    // Wage and length are each written to two fields with the same value.
    const f32x fWage = m_poRandom->m_fn_fRandRange(0.85f * G, 1.15f * G);
    const i32x n = fnNewNegociation(NEGO_Concluded);
    DBS_CAccessor(m_poDatabase, 0xB80B).fSet(EROW_Key, n, fWage);
    DBS_CAccessor(m_poDatabase, 0xB806).fSet(EROW_Key, n, fWage);
    DBS_CAccessor(m_poDatabase, 0xB80C).iSet(EROW_Key, n, iYears);
    DBS_CAccessor(m_poDatabase, 0xB807).iSet(EROW_Key, n, iYears);
    // Must run before the rider's plans are deleted, or this plan would be missing from the set.
    // The caller therefore receives keys whose rows may already be gone, Q included.
    m_fn_vCollectTeamPlans(k, T, _roPlans);
    m_fn_vDeleteTeamReflexions(k, T);
    m_fn_vDeleteCyclistPlans(R);
    if (DBS_CAccessor(m_poDatabase, 0x1154).fGet(EROW_Key, R) >= 370.0f)
        m_fn_iNews(m_poRandom->m_fn_iRandRange(690, 691), 235, 6, 1, 0, 1, T, 0);
}

// Records a team's offer to a rider. All his offers share one decision date, set by the first, so
// a later offer does not postpone his choice. Zero for w or n asks for a drawn wage or length.
void GM2_CGameProcess_Transfer_IA::m_fn_vAddReflexion(i32x R, i32x T, i32x c, f32x w, i32x n, i32x m)
{
    DBS_CAccessor oKey(m_poDatabase, 0xC300), oCyclist(m_poDatabase, 0xC301), oTeam(m_poDatabase, 0xC302), oDate(m_poDatabase, 0xC305);
    i32x iDay = 0;
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        if (oKey.iGet(EROW_Index, i) < 1 || oCyclist.iGet(EROW_Index, i) != R)
            continue;
        // One offer per team: a team's plan that falls due again does not offer twice.
        if (oTeam.iGet(EROW_Index, i) == T)
            return;
        iDay = oDate.iGet(EROW_Index, i);
    }
    if (iDay == 0)
    {
        const f32x x = DBS_CAccessor(m_poDatabase, 0x1154).fGet(EROW_Key, R);
        // The higher the value, the longer the rider thinks: 350 gives 6 days, and the draw of -2
        // to 2 makes that 4 to 8 days from today.
        const i32x iDelay = x <= 320 ? 4 : x <= 340 ? 5 : x <= 355 ? 6 : x <= 375 ? 7 : x <= 390 ? 8 : 9;
        iDay = m_fn_iDatePlus(RegFire0(GetCurrentDate), m_poRandom->m_fn_iRandRange(-2, 2) + iDelay);
    }
    if (n == 0)
        n = m_fn_iYearsDraw(DBS_CAccessor(m_poDatabase, 0x1126).iGet(EROW_Key, R));
    if (w == 0.0f)
    {
        const f32x G = RegFire2(GetCyclistGrilleSalaire, R, T);
        w = m_poRandom->m_fn_fRandRange(0.85f * G, 1.15f * G);
    }
    const i32x iRow = oKey.AddRow(EROW_Key, 0);
    oCyclist.iSet(EROW_Key, iRow, R);
    oTeam.iSet(EROW_Key, iRow, T);
    DBS_CAccessor(m_poDatabase, 0xC306).iSet(EROW_Key, iRow, c);
    DBS_CAccessor(m_poDatabase, 0xC304).iSet(EROW_Key, iRow, GM2_fn_iToInt(w));
    DBS_CAccessor(m_poDatabase, 0xC303).iSet(EROW_Key, iRow, n);
    DBS_CAccessor(m_poDatabase, 0xC307).iSet(EROW_Key, iRow, m);
    oDate.iSet(EROW_Key, iRow, iDay);
}

// Adds the keys of the team's plans for one criterion to the caller's set and deletes nothing.
// Keys are used because they do not depend on a row's position.
void GM2_CGameProcess_Transfer_IA::m_fn_vCollectTeamPlans(i32x c, i32x T, std::set<i32x> &_roPlans)
{
    DBS_CAccessor oKey(m_poDatabase, 0xC200), oCrit(m_poDatabase, 0xC203), oTeam(m_poDatabase, 0xC205);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
        if (oKey.iGet(EROW_Index, i) > 0 && oCrit.iGet(EROW_Index, i) == c && oTeam.iGet(EROW_Index, i) == T)
            _roPlans.insert(oKey.iGet(EROW_Index, i));
}

void GM2_CGameProcess_Transfer_IA::m_fn_vDeleteTeamReflexions(i32x c, i32x T)
{
    DBS_CAccessor oKey(m_poDatabase, 0xC300), oCrit(m_poDatabase, 0xC306), oTeam(m_poDatabase, 0xC302), oTable(m_poDatabase, 0xC3FF);
    // The loop moves on to i + 1 after DeleteRow, so it relies on rows keeping their index until
    // DeleteNow is called after the scan.
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
        if (oKey.iGet(EROW_Index, i) > 0 && oCrit.iGet(EROW_Index, i) == c && oTeam.iGet(EROW_Index, i) == T)
            oTable.DeleteRow(i, EROW_Index);
    oTable.DeleteNow();
}

// Removes the rider's plans for all teams and criteria, so that no other team acts on a rider who
// has just signed. The same rule holds here: DeleteNow only after the loop.
void GM2_CGameProcess_Transfer_IA::m_fn_vDeleteCyclistPlans(i32x R)
{
    DBS_CAccessor oKey(m_poDatabase, 0xC200), oCyclist(m_poDatabase, 0xC201), oTable(m_poDatabase, 0xC2FF);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
        if (oKey.iGet(EROW_Index, i) > 0 && oCyclist.iGet(EROW_Index, i) == R)
            oTable.DeleteRow(i, EROW_Index);
    oTable.DeleteNow();
}
