// Road stages told as rankings: who abandons, the breakaway window and the checkpoints, and the
// finish of each profile, for one-day races and for the stages of a stage race. Every range is
// cut at the end of its list and every gap index past it sets nothing, so small fields stay in
// their lists.
#include "inraceserver/SimulationRoad.h"
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_Sprint.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
// Sprint types tested by fn_eCheckpoint: 6 becomes eCheckpoint_Sprint and 7 eCheckpoint_Split.
// Types 1 to 5 are climbs and are tested as a range there.
const i32x s_iSprintIntermediate = 6;
const i32x s_iSprintSplit = 7;

// ---- small steps ----

f32x RNDF(CRandom *_poRandom, f32x _fMin, f32x _fMax) { return _poRandom->m_fn_fRandRange(_fMin, _fMax); }
i32x RNDI(CRandom *_poRandom, i32x _iMin, i32x _iMax) { return fn_iSimRandInt(_poRandom, _iMin, _iMax); }

// An entry without a cyclist gives 0, which passes the "at most _iLimit" test of fn_vKeepOut, so
// such an entry is put behind the others of its range.
i32x fn_iGcRank(const SimulationEntry &_roEntry)
{
    return _roEntry.m_poCyclist ? _roEntry.m_poCyclist->m_fn_roGetClassification(1).m_iSecond : 0;
}

f32x fn_fMountain(const SimulationEntry &_roEntry)
{
    return _roEntry.m_poCyclist ? _roEntry.m_poCyclist->m_fn_roGetCarac().m_fMountain : 0.0f;
}

// Shared by the one-day form test and the stage-race withdrawals. It flags the entry, fires the
// withdrawal event, writes 1 for the rider in the database if there is one, then draws for an
// injury. The entry stays where it is: the caller has to move it past the new count.
void fn_vWithdraw(SimulationEntry &_roEntry, const SimulationRoadDay &_roDay, f32x _fInjuryChance, bool _bInclusive)
{
    IRS2_CAbstractCyclist *poCyclist = _roEntry.m_poCyclist;
    _roEntry.m_bWithdrawn = 1;
    const i32x iId = poCyclist ? poCyclist->m_iIdCyclist : 0;
    RegFire3(CyclistWithdrawal, iId, RegFire0(GetCurrentRaceID), RegFire0(GetCurrentStageID));
    if (_roDay.m_poDatabase)
        DBS_CAccessor(_roDay.m_poDatabase, 0x1130).iSet(EROW_Key, iId, 1);
    const f32x fDraw = RNDF(_roDay.m_poRandom, 0.0f, 100.0f);
    // The one-day test passes true and the stage races false, which matters when the draw equals
    // the chance. With a chance of 0 an inclusive test could still hit on a draw of exactly 0, a
    // strict one cannot.
    if (_bInclusive ? fDraw <= _fInjuryChance : fDraw < _fInjuryChance)
        RegFire2(CreateInraceInjury, iId, _roDay.m_iRaceId);
}

// Checkpoint kinds.
enum eCheckpoint
{
    eCheckpoint_Sprint,
    eCheckpoint_Climb,
    eCheckpoint_Split,
    eCheckpoint_Unknown
};

// Splits and unknown types get their own kinds because the hooks passed to Checkpoints rank for
// sprints and climbs alone; at the other kinds the order stands and just the times are recorded.
eCheckpoint fn_eCheckpoint(i32x _iType)
{
    if (_iType == s_iSprintIntermediate)
        return eCheckpoint_Sprint;
    if (_iType >= 1 && _iType <= 5)
        return eCheckpoint_Climb;
    if (_iType == s_iSprintSplit)
        return eCheckpoint_Split;
    return eCheckpoint_Unknown;
}

// The working state of one road simulation.
struct SRoad
{
    // The caller must set b, W, s and e before Checkpoints. b is the number of escapees, who hold
    // places 0 to b - 1 once selected. W is a draw from 0 to 100 that picks the scenario, first
    // for the window and again at the finish, so it must not be redrawn in between. s and e bound
    // the breakaway window in the unit of L.
    const SimulationRoadDay &m_roDay;
    CRandom *m_poRandom;
    SimulationEntry *m_poDest;
    i32x n;
    i32x b = 0;
    f32x W = 0.0f;
    f32x s = 0.0f, e = 0.0f;
    // Set by the first checkpoint inside the window. It stays false when no checkpoint falls
    // there, or when there is no sprint manager, and most breakaway finishes then make the
    // selection themselves.
    bool m_bChosen = false;
    f32x L;

    SRoad(const SimulationRoadDay &_roDay, SimulationEntry *_poDest, i32x _iCount)
        : m_roDay(_roDay), m_poRandom(_roDay.m_poRandom), m_poDest(_poDest), n(_iCount), L(_roDay.m_fLength)
    {
    }
    f32x F(f32x a, f32x c) { return RNDF(m_poRandom, a, c); }
    i32x I(i32x a, i32x c) { return RNDI(m_poRandom, a, c); }
    // _iSituation is an eSimSituation value, written as a plain number throughout: 0 is the bunch
    // sprint, 2 the flat strength, 24 random. Ranking sorts whole entries, so a gap or an effort
    // travels with its rider. A gap meant for a place therefore has to be set after the last
    // ranking that covers that place.
    void Rank(SimulationEntry *_poList, i32x _iSize, i32x _iFrom, i32x _iCount, f32x _fContext, i32x _iSituation)
    {
        fn_vSimRankRange(_poList, _iSize, _iFrom, _iCount, _fContext, _iSituation, m_poRandom);
    }
    void Rank(i32x _iFrom, i32x _iCount, f32x _fContext, i32x _iSituation) { Rank(m_poDest, n, _iFrom, _iCount, _fContext, _iSituation); }
    void Gap(SimulationEntry *_poList, i32x _iSize, i32x _iIndex, f32x _fGap) { fn_vSimSetGap(_poList, _iSize, _iIndex, _fGap); }

    // Checkpoints 0 .. count - 2 in index order: ranked by the member's hooks, then recorded.
    // _rfnInside(D, kind, situation) and _rfnOutside(D, kind, situation) rank; the selection
    // is made by _rfnSelect(D) at the first checkpoint inside the window.
    void Checkpoints(i32x _iSprintSituation, i32x _iClimbSituation, const std::function<void(f32x)> &_rfnSelect,
                     const std::function<void(f32x, eCheckpoint, i32x, i32x)> &_rfnInside,
                     const std::function<void(f32x, eCheckpoint, i32x)> &_rfnOutside)
    {
        IRS2_CSprintManager *poSprints = m_roDay.m_poSprints;
        const i32x iNum = poSprints ? poSprints->m_fn_iGetNumSprints() : 0;
        for (i32x i = 0; i + 1 < iNum; ++i)
        {
            IRS2_CSprint *poSprint = poSprints->m_fn_poGetSprint(i);
            // The position is scaled by 0.01 so that D can be compared with s, e and L and used as
            // the ranking context.
            const f32x D = poSprint->m_fn_fGetPosition() * 0.01f;
            const eCheckpoint eKind = fn_eCheckpoint(poSprint->m_fn_iGetType());
            ZV_ASSERT(eKind != eCheckpoint_Unknown, "Je comprends plus rien là....");
            const i32x iSituation = eKind == eCheckpoint_Climb ? _iClimbSituation : _iSprintSituation;
            // nb is the number of places that pay at this checkpoint. The hooks compare it with b
            // to see whether riders behind the breakaway still have something to contest.
            const i32x nb = poSprint->m_fn_iGetNumBonusValues(eKind == eCheckpoint_Climb ? 2 : 3);
            // Both ends count as inside. When e equals L, the checkpoints from s to the finish are
            // all inside, so the hooks keep ranking escapees and field apart and the first b
            // places hold the same riders up to the finish. With a shorter window, a later sprint
            // or climb ranks the whole list again and the breakaway dissolves.
            if (s <= D && D <= e)
            {
                if (!m_bChosen)
                {
                    _rfnSelect(D);
                    m_bChosen = true;
                }
                _rfnInside(D, eKind, iSituation, nb);
            }
            else
                _rfnOutside(D, eKind, iSituation);
            // Time of the first rider in ms, as the speed is in km per ms. At 40 km/h, about
            // 0.0000111 km per ms, a checkpoint at 100 km starts from 9,000,000 ms. A speed of 0
            // or less starts from 0 and avoids the division.
            f32x t = m_roDay.m_fSpeed > 0.0f ? D / m_roDay.m_fSpeed : 0.0f;
            for (i32x k = 0; k < n; ++k)
            {
                // Gaps are in seconds and relative to the entry before, so they add up down the
                // list: gaps of 0, 0, 30, 0 put the third and fourth riders both 30,000 ms behind
                // the first.
                t += m_poDest[k].m_fGap * 1000.0f;
                // 2147483520 is the largest float below 2^31. Converting a float outside the range
                // of a 32-bit integer is undefined in C++, so greater times are recorded as
                // 0x7FFFFFFF.
                poSprint->m_fn_iRecordCyclist(m_poDest[k].m_poCyclist,
                                              m_poDest[k].m_poCyclist ? m_poDest[k].m_poCyclist->m_iIdCyclist : 0,
                                              t < 2147483520.0f ? i32x(t) : 0x7FFFFFFF);
            }
        }
    }

    // Chase groups from p: size and gap drawn by the head's position.
    void Chase(SimulationEntry *A, i32x p, const std::function<i32x(i32x)> &_rfnSize,
               const std::function<f32x(i32x)> &_rfnGap, i32x _iSituation)
    {
        i32x r = n - p;
        while (p < n && r > 0)
        {
            // The last group is cut to what is left: at p = 110 of 120 entries a drawn size of 30
            // becomes 10.
            const i32x iSize = std::min(r, _rfnSize(p));
            Rank(A, n, p, iSize, L, _iSituation);
            Gap(A, n, p, _rfnGap(p));
            // A step of at least 1 ends the loop even if a size callback returned 0.
            p += std::max(iSize, 1);
            r -= std::max(iSize, 1);
        }
    }

    // Blocks from the head of a group at _iFrom of a list of _iSize entries: each ranked where it
    // stands, then a gap on the entry that follows it.
    void Blocks(SimulationEntry *_poList, i32x _iSize, i32x _iFrom, i32x _iBlocks, i32x _iMax, i32x _iSituation)
    {
        i32x iPos = _iFrom;
        for (i32x k = 0; k < _iBlocks; ++k)
        {
            const i32x iBlock = std::min(n, I(1, _iMax));
            Rank(_poList, _iSize, iPos, iBlock, L, _iSituation);
            iPos += iBlock;
            Gap(_poList, _iSize, iPos, F(21.0f, 60.0f));
        }
    }

    // Overwrites the efforts of places _iFrom to _iTo - 1. The upper end is cut at n and not at
    // the size of the list given, so _poList must be a full list of n entries, not the part behind
    // the breakaway. Call it when the places are settled, since the effort then follows the rider.
    void Efforts(i32x _iFrom, i32x _iTo, f32x _fLow, f32x _fHigh, SimulationEntry *_poList = nullptr)
    {
        SimulationEntry *poList = _poList ? _poList : m_poDest;
        for (i32x i = std::max(_iFrom, 0); i < std::min(_iTo, n); ++i)
            poList[i].m_fEffort = F(_fLow, _fHigh);
    }
    // An effort of exactly 0 means "not set yet". Values given earlier, such as those of the
    // escapees, are kept, so this belongs after the specific efforts.
    void DefaultEfforts(f32x _fLow, f32x _fHigh, SimulationEntry *_poList = nullptr)
    {
        SimulationEntry *poList = _poList ? _poList : m_poDest;
        for (i32x i = 0; i < n; ++i)
            if (poList[i].m_fEffort == 0.0f)
                poList[i].m_fEffort = F(_fLow, _fHigh);
    }
};

// ---- one-day races ----

struct SOneDayMember
{
    i32x m_iWithdrawalRow; // -1: none
    i32x m_iSelection;
    i32x m_iSprint, m_iClimb;
    // Past half distance the field is first ranked by this situation, and then the best m_iLimit
    // of it are ranked for the points.
    i32x m_iPreRank; // -1: no second-half rule
    i32x m_iLimit;
    f32x m_a2_fEscapeeEffort[2];
    f32x m_a2_fDefaultEffort[2];
};

// Indexed directly by the profile, so the rows must stay in the order flat, hill, mountain, cobble
// flat, cobble hill.
const SOneDayMember s_a5_oOneDay[5] = {
    {-1, 1, 3, 4, -1, 0, {2.0f, 2.5f}, {1.5f, 2.0f}},
    {eSimWithdrawalRow_Hill, 12, 3, 4, -1, 0, {3.0f, 3.5f}, {2.5f, 3.0f}},
    {eSimWithdrawalRow_Mountain, 9, 5, 6, 7, 40, {3.4f, 4.2f}, {2.5f, 3.4f}},
    {eSimWithdrawalRow_CobbleFlat, 15, 3, 4, 13, 60, {2.5f, 3.5f}, {1.5f, 2.5f}},
    {eSimWithdrawalRow_CobbleHill, 18, 3, 4, 16, 60, {4.0f, 4.5f}, {3.0f, 4.0f}},
};

enum eSmallGroupColumn
{
    eSmallGroup_Flat,
    eSmallGroup_Hill,
    eSmallGroup_CobbleHill
};

// Small-group finish of the g entries at the head of a list of _iSize.
void fn_vOneDaySmallGroup(SRoad &R, SimulationEntry *F, i32x _iSize, i32x g, eSmallGroupColumn _eColumn, i32x _iSprint)
{
    if (g <= 1)
        return;
    const f32x L = R.L;
    const f32x x = R.F(0.0f, 100.0f);
    auto fn_vSprint = [&]() { R.Rank(F, _iSize, 0, g, L, _iSprint); };
    // The gap goes on entry k, the first rider behind the split. The flat column shuffles the
    // whole group first, so that anyone can be in front; the others shuffle just the first k,
    // whose members are then the first k of the ranking made before.
    auto fn_vSplit = [&](i32x k)
    {
        R.Rank(F, _iSize, 0, _eColumn == eSmallGroup_Flat ? g : k, L, 24);
        R.Gap(F, _iSize, k, R.F(21.0f, 60.0f));
    };
    if (_eColumn == eSmallGroup_Flat)
    {
        if (g <= 5)
            x < 75.0f ? fn_vSprint() : fn_vSplit(R.I(1, g - 1));
        else if (g <= 10)
            x < 40.0f ? fn_vSprint() : fn_vSplit(R.I(0, g - 1));
        else if (x < 25.0f)
            fn_vSprint();
        else if (R.I(2, 3) == 2)
        {
            const i32x k = R.I(1, g - 1);
            fn_vSplit(k);
            R.Rank(F, _iSize, 0, k, L, 0);
            R.Rank(F, _iSize, k, g - k, L, 0);
        }
        else
        {
            R.Rank(F, _iSize, 0, g, L, 24);
            const i32x m = std::min(R.n, R.I(1, 8));
            R.Gap(F, _iSize, m, R.F(21.0f, 60.0f));
            R.Rank(F, _iSize, 0, m, L, 0);
            R.Rank(F, _iSize, m, g - m, L, 0);
            // This branch needs g above 10, and m is at most 8, so the upper bound g - m - 1 is at
            // least 2 and the range is valid. It also leaves at least one rider for the third
            // part: with g = 11 and m = 8, q is 1 or 2.
            const i32x q = R.I(1, g - m - 1);
            R.Gap(F, _iSize, m + q, R.F(21.0f, 60.0f));
            R.Rank(F, _iSize, m + q, g - m - q, L, 0);
        }
        return;
    }
    const bool bHill = _eColumn == eSmallGroup_Hill;
    // Chances of a sprint for groups of up to 5 and of 6 to 10 riders; larger groups are treated
    // below.
    const f32x fSmall = bHill ? 60.0f : 50.0f, fMiddle = bHill ? 25.0f : 20.0f;
    if (g <= 5 || g <= 10)
    {
        const f32x fLimit = g <= 5 ? fSmall : fMiddle;
        (bHill ? x <= fLimit : x < fLimit) ? fn_vSprint() : fn_vSplit(R.I(1, g - 1));
        return;
    }
    // Two blocks of at most 6 riders cover at most 12 places and three of at most 5 cover 15, so
    // the blocks and the gap after the last one stay inside a group of 16 or more.
    if (bHill && g > 15)
    {
        if (x <= 5.0f)
            fn_vSprint();
        else if (R.I(3, 4) == 3)
            R.Blocks(F, _iSize, 0, 2, 6, 24);
        else
            R.Blocks(F, _iSize, 0, 3, 5, 24);
        return;
    }
    if (x <= (bHill ? 15.0f : 2.0f))
        fn_vSprint();
    else if (R.I(2, 3) == 2)
        fn_vSplit(R.I(1, g - 1));
    else
        R.Blocks(F, _iSize, 0, 2, 8, 24);
}

// Front-group size ladders by a draw y: (upper bound of y, size range).
struct SLadder
{
    f32x m_fY;
    i32x m_iMin, m_iMax;
};

// Draws a row, then a size inside it. With the hill table of the one-day races, y = 42 passes 15
// and 35, stops at 60 and gives 9 to 12 riders. The last row is taken without a test, so a size
// always comes out. The caller has to limit it to the field.
i32x fn_iLadder(SRoad &R, const SLadder *_poLadder, i32x _iCount)
{
    const f32x y = R.F(0.0f, 100.0f);
    for (i32x i = 0; i < _iCount - 1; ++i)
        if (y <= _poLadder[i].m_fY)
            return R.I(_poLadder[i].m_iMin, _poLadder[i].m_iMax);
    return R.I(_poLadder[_iCount - 1].m_iMin, _poLadder[_iCount - 1].m_iMax);
}

// Builds the final order and gaps on the copy A, from the order the checkpoints left. W picks the
// scenario. The usual pattern is a strength ranking to decide who is in which group, then a sprint
// ranking inside each group, then the gap on its head.
void fn_vOneDayFinish(SRoad &R, i32x _iProfile, SimulationEntry *A)
{
    const i32x n = R.n, b = R.b;
    const f32x L = R.L, W = R.W;
    const i32x K24 = R.m_roDay.m_iK24;
    switch (_iProfile)
    {
    case eAIRuleType_Stage_Flat:
        if (W < 72.0f)
        {
            R.Rank(A, n, 0, n, L, 2);
            // Number of breaks drawn in the second half of the bunch. Two draws can hit the same
            // place, where the later gap replaces the earlier one, so there may be fewer breaks
            // than S. With 0 the bunch sprints as a whole.
            const i32x S = R.I(0, 8);
            if (S == 0)
            {
                R.Rank(A, n, 0, n, L, 0);
                return;
            }
            const i32x h = n / 2;
            for (i32x k = 0; k < S; ++k)
            {
                const i32x iIndex = h + R.I(0, h - 1);
                ZV_ASSERT(iIndex >= n / 2 && iIndex < n, "iCassureIndex>=iNumCyclists/2 && iCassureIndex<iNumCyclists");
                R.Gap(A, n, iIndex, R.F(21.0f, 300.0f));
            }
            // Groups: an entry with a gap heads its group and keeps its place; the list's last
            // entry is never re-ranked.
            i32x i = 0;
            // With n = 10 and a gap on place 6, places 0 to 5 are ranked, 6 is stepped over as
            // head, 7 and 8 are ranked and 9 stays. Leaving the heads out of the ranking is what
            // keeps the gaps at their places.
            while (i < n)
            {
                i32x iSize = 0;
                if (A[i].m_fGap == 0.0f)
                {
                    i32x j = i + 1;
                    while (j < n - 1 && A[j].m_fGap == 0.0f)
                        ++j;
                    iSize = std::min(j, n - 1) - i;
                    ZV_ASSERT(i + iSize < n || iSize == 0, "Probleme nb cyclistes");
                    R.Rank(A, n, i, iSize, L, 0);
                }
                i += iSize + 1;
            }
        }
        else
        {
            const i32x P = n - b;
            // If a checkpoint made the selection, the escapees already hold the first b places and
            // a new ranking here would replace them. Without one the selection is made now, over
            // the full length.
            if (!R.m_bChosen)
                R.Rank(A, n, 0, n, L, 1);
            SimulationEntry *G = A + b;
            R.Rank(G, P, 0, P, L, 0);
            if (b != 1)
                fn_vOneDaySmallGroup(R, A, b, b, eSmallGroup_Flat, 0);
            R.Rank(G, P, 0, P, L, 2);
            const i32x S = R.I(0, 8);
            for (i32x k = 0; k < S; ++k)
            {
                const i32x iIndex = R.I(P / 2, P - 1);
                R.Rank(G, P, 0, P - iIndex, L, 0);
                R.Gap(G, P, iIndex, R.F(21.0f, 300.0f));
            }
            // The bunch's delay on the breakaway. It comes after the rankings of G, because a
            // ranking would carry the gap away with the rider who was first at that time.
            R.Gap(G, P, 0, R.F(21.0f, 120.0f));
        }
        return;
    case eAIRuleType_Stage_Hill:
    {
        // W is shared out among three finishes. With K24 above 10 these are 85 per cent a small
        // front group, 10 per cent a front group of 20 to 35, and 5 per cent the breakaway. With
        // K24 up to 10 the first takes 95, and the middle branch is not reached.
        const f32x T = K24 <= 10 ? 95.0f : 85.0f;
        if (W <= T)
        {
            static const SLadder s_a7[7] = {{15, 1, 4}, {35, 5, 8}, {60, 9, 12}, {80, 13, 16}, {90, 17, 20}, {95, 21, 25}, {100, 26, 30}};
            const i32x g = std::min(n, fn_iLadder(R, s_a7, 7));
            // The first chasing group is limited to the riders left after g, so g + c never
            // exceeds n and Chase can start there.
            const i32x c = std::min(n - g, R.I(20, 50));
            R.Rank(A, n, 0, n, L, 10);
            fn_vOneDaySmallGroup(R, A, n, g, eSmallGroup_Hill, 11);
            R.Rank(A, n, g, c, L, 11);
            R.Gap(A, n, g, R.F(21.0f, 120.0f));
            R.Chase(A, g + c, [&](i32x p) { return p < 50 ? R.I(1, 20) : R.I(5, 30); }, [&](i32x) { return R.F(21.0f, 180.0f); }, 11);
        }
        else if (W <= 95.0f)
        {
            R.Rank(A, n, 0, n, L, 10);
            const i32x g = std::min(n, R.I(20, 35));
            R.Rank(A, n, 0, g, L, 11);
            R.Chase(A, g, [&](i32x p) { return p < 50 ? R.I(1, 10) : R.I(5, 30); }, [&](i32x) { return R.F(21.0f, 300.0f); }, 11);
        }
        else
        {
            if (!R.m_bChosen)
                R.Rank(A, n, 0, n, L, 12);
            R.Rank(A, n, 0, b, L, 11);
            R.Chase(A, b, [&](i32x p) { return p < 50 ? R.I(1, 20) : R.I(5, 30); }, [&](i32x) { return R.F(21.0f, 300.0f); }, 11);
        }
        return;
    }
    case eAIRuleType_Stage_Mountain:
        // K24 below 10 gives smaller groups at the front, 1 to 5 riders instead of 1 to 15. In
        // each mountain case sizes and gaps depend on the place of the group's head, which makes
        // the field come in ever larger groups.
        if (K24 < 10 && W <= 90.0f)
        {
            R.Rank(A, n, 0, n, L, 7);
            R.Chase(A, 0, [&](i32x p) { return p < 50 ? R.I(1, 5) : p < 100 ? R.I(8, 40) : R.I(15, 60); },
                    [&](i32x p) { return p < 10 ? R.F(8, 60) : p < 50 ? R.F(8, 120) : p < 100 ? R.F(180, 900) : R.F(300, 600); }, 8);
        }
        else if (K24 < 10)
        {
            if (!R.m_bChosen)
                R.Rank(A, n, 0, n, L, 7);
            R.Rank(A, n, 0, b, L, 8);
            R.Chase(A, b, [&](i32x p) { return p < 50 ? R.I(1, 15) : p < 100 ? R.I(8, 40) : R.I(15, 60); },
                    [&](i32x p) { return p < 50 ? R.F(21, 60) : R.F(120, 900); }, 8);
        }
        else if (W <= 90.0f)
        {
            R.Rank(A, n, 0, n, L, 7);
            R.Chase(A, 0, [&](i32x p) { return p < 50 ? R.I(1, 15) : R.I(5, 30); },
                    [&](i32x p) { return p < 50 ? R.F(21, 60) : R.F(120, 900); }, 8);
        }
        else
        {
            if (!R.m_bChosen)
                R.Rank(A, n, 0, n, L, 7);
            R.Rank(A, n, 0, b, L, 8);
            R.Chase(A, b, [&](i32x p) { return p < 50 ? R.I(1, 15) : R.I(5, 30); },
                    [&](i32x p) { return p < 50 ? R.F(8, 120) : R.F(60, 600); }, 8);
        }
        return;
    case eAIRuleType_Stage_Cobble_Flat:
    {
        // No breakaway wins on this profile: whatever W is, the field is ranked by strength and
        // cut into groups, each with its own ladder draw, so large and small groups can follow in
        // any order.
        static const SLadder s_a4[4] = {{45, 1, 4}, {75, 5, 8}, {90, 9, 15}, {100, 16, 30}};
        R.Rank(A, n, 0, n, L, 13);
        R.Chase(A, 0, [&](i32x) { return fn_iLadder(R, s_a4, 4); }, [&](i32x) { return R.F(21, 180); }, 14);
        return;
    }
    case eAIRuleType_Stage_Cobble_Hill:
        if (W <= 90.0f)
        {
            static const SLadder s_a6[6] = {{10, 1, 4}, {35, 5, 8}, {60, 9, 12}, {85, 13, 16}, {95, 17, 20}, {100, 21, 25}};
            const i32x g = std::min(n, fn_iLadder(R, s_a6, 6));
            const i32x c = std::min(n - g, R.I(20, 40));
            R.Rank(A, n, 0, n, L, 16);
            fn_vOneDaySmallGroup(R, A, n, g, eSmallGroup_CobbleHill, 17);
            R.Rank(A, n, g, c, L, 17);
            R.Gap(A, n, g, R.F(21.0f, 120.0f));
            R.Chase(A, g + c, [&](i32x) { return R.I(1, 10); }, [&](i32x) { return R.F(21, 180); }, 17);
        }
        else if (W <= 95.0f)
        {
            R.Rank(A, n, 0, n, L, 16);
            const i32x g = std::min(n, R.I(20, 35));
            R.Rank(A, n, 0, g, L, 17);
            R.Chase(A, g, [&](i32x) { return R.I(1, 10); }, [&](i32x) { return R.F(21, 180); }, 17);
        }
        else
        {
            if (!R.m_bChosen)
                R.Rank(A, n, 0, n, L, 16);
            // The swap reaches k + b - 1: k is kept within the field.
            const i32x k = std::min(R.I(10, 25), n - b);
            // Trades the first b places with b places further down. With k = 12 and b = 4, places
            // 12 to 15 change with 0 to 3. k is drawn from 10 and b is at most 8 in this case, so
            // in a field of 18 or more the two blocks do not overlap.
            for (i32x j = 0; j < b && k + j < n; ++j)
                std::swap(A[j], A[k + j]);
            R.Rank(A, n, 0, b, L, 11);
            R.Chase(A, b, [&](i32x) { return R.I(1, 20); }, [&](i32x) { return R.F(21, 180); }, 11);
        }
        return;
    default:
        return;
    }
}

// Runs a one-day race: withdrawals, then the draws for breakaway and window, the checkpoints on
// the output list, and the finish on a copy. _iProfile must be 0 to 4, which fn_bSimulateRoadStage
// checks. The input is copied before the output is written, so both may be the same array.
// _riCount comes back reduced by the withdrawals.
void fn_vOneDay(i32x _iProfile, const SimulationEntry *_poIn, SimulationEntry *_poOut, i32x &_riCount,
                const SimulationRoadDay &_roDay)
{
    const SOneDayMember &M = s_a5_oOneDay[_iProfile];
    SimulationEntry a200_oSource[MAX_MANAGED_CYCLISTS];
    i32x n = std::clamp(_riCount, 0, i32x(MAX_MANAGED_CYCLISTS));
    std::copy(_poIn, _poIn + n, a200_oSource);
    if (M.m_iWithdrawalRow >= 0)
        fn_vSimOneDayFormTest(a200_oSource, n, M.m_iWithdrawalRow, _roDay);
    ZV_ASSERT(n > 10, "very few cyclists in race...");
    std::copy(a200_oSource, a200_oSource + n, _poOut);
    _riCount = n;
    if (n <= 0)
        return;
    SRoad R(_roDay, _poOut, n);
    const f32x L = R.L;
    // The number of escapees can be redrawn below with a smaller range when the breakaway is to
    // last. min keeps it within the field, and as n is at least 1 here, b is at least 1 too.
    R.b = std::min(n, R.I(1, 19));
    ZV_ASSERT(1 <= R.b && R.b <= 19, "1<=iNumEscapped && iNumEscapped<=19");
    R.W = R.F(0.0f, 100.0f);
    switch (_iProfile)
    {
    case eAIRuleType_Stage_Flat:
        R.s = R.F(0.0f, 0.5f) * L;
        // A breakaway that is caught gets a window that ends before the finish: s is at most 0.5 L
        // and the length at most 0.49 L, so on 200 km it closes by 198. The other profiles use
        // other pairs with the same sum of 0.99. A breakaway that lasts gets e = L.
        R.e = R.W < 72.0f ? R.s + R.F(0.25f, 0.49f) * L : L;
        break;
    case eAIRuleType_Stage_Hill:
        if (R.W < 95.0f)
        {
            R.s = R.F(0.0f, 0.35f) * L;
            R.e = R.s + R.F(0.3f, 0.64f) * L;
        }
        else
        {
            R.s = R.F(0.0f, 0.5f) * L;
            R.e = L;
            R.b = std::min(n, R.I(1, 8));
        }
        break;
    case eAIRuleType_Stage_Mountain:
        R.s = R.F(0.0f, 0.2f) * L;
        if (R.W < 95.0f)
            R.e = R.s + R.F(0.4f, 0.79f) * L;
        else
        {
            R.e = L;
            R.b = std::min(n, _roDay.m_iK24 < 10 ? R.I(1, 4) : R.I(1, 8));
        }
        break;
    case eAIRuleType_Stage_Cobble_Flat:
        R.s = R.F(0.0f, 0.5f) * L;
        R.e = R.s + R.F(0.25f, 0.49f) * L;
        break;
    default:
        R.s = R.F(0.0f, 0.5f) * L;
        if (R.W < 95.0f)
            R.e = R.s + R.F(0.25f, 0.49f) * L;
        else
        {
            R.e = L;
            R.b = std::min(n, R.I(1, 8));
        }
        break;
    }
    // On mountain stages a breakaway that is to last is chosen by mountain strength (7) instead of
    // the breakaway score (9).
    const i32x iSelection = _iProfile == eAIRuleType_Stage_Mountain && R.W >= 95.0f ? 7 : M.m_iSelection;
    // Ranks the places from _iFrom for the points. For a mountain stage past half distance with
    // 150 riders, all 150 are ranked by strength, then the first 40 by the points score, so a
    // rider who is weak on this terrain can no longer take points late in the race.
    auto fn_vContest = [&](i32x _iFrom, f32x D, i32x _iSituation)
    {
        const i32x iRest = n - _iFrom;
        if (M.m_iPreRank >= 0 && D > L * 0.5f)
        {
            R.Rank(_iFrom, iRest, D, M.m_iPreRank);
            R.Rank(_iFrom, std::min(iRest, M.m_iLimit), D, _iSituation);
        }
        else
            R.Rank(_iFrom, iRest, D, _iSituation);
    };
    R.Checkpoints(
        M.m_iSprint, M.m_iClimb, [&](f32x D) { R.Rank(0, n, D, iSelection); },
        [&](f32x D, eCheckpoint eKind, i32x iSituation, i32x nb)
        {
            if (eKind == eCheckpoint_Sprint || eKind == eCheckpoint_Climb)
            {
                R.Rank(0, R.b, D, iSituation);
                // The field contests points just when the breakaway leaves some: 3 escapees at a
                // climb paying 10 places leave 7. It is ranked from b on, so nobody from the field
                // gets in among the escapees.
                if (R.b < nb)
                    fn_vContest(R.b, D, iSituation);
            }
            R.Efforts(0, R.b, M.m_a2_fEscapeeEffort[0], M.m_a2_fEscapeeEffort[1]);
        },
        [&](f32x D, eCheckpoint eKind, i32x iSituation)
        {
            if (eKind == eCheckpoint_Sprint || eKind == eCheckpoint_Climb)
                fn_vContest(0, D, iSituation);
        });
    SimulationEntry a200_oA[MAX_MANAGED_CYCLISTS];
    std::copy(_poOut, _poOut + n, a200_oA);
    fn_vOneDayFinish(R, _iProfile, a200_oA);
    std::copy(a200_oA, a200_oA + n, _poOut);
    // Last, so that the escapees' efforts from the checkpoints are kept and the entries still at 0
    // get the ordinary range.
    R.DefaultEfforts(M.m_a2_fDefaultEffort[0], M.m_a2_fDefaultEffort[1]);
}

// ---- stage races ----

bool fn_bMiddleStage(i32x S) { return S > 10 && S != 21; }

// Entries of [from, from + count) ranked at most _iLimit in the time classification (and, with
// a threshold, the climbers) go behind the others of the range.
void fn_vKeepOut(SimulationEntry *_poList, i32x _iSize, i32x _iFrom, i32x _iCount, i32x _iLimit, bool _bClimbers,
                 f32x _fThreshold)
{
    const i32x iFrom = std::clamp(_iFrom, 0, _iSize);
    const i32x iTo = std::clamp(iFrom + std::max(_iCount, 0), iFrom, _iSize);
    for (i32x i = iFrom; i < iTo; ++i)
        if (fn_iGcRank(_poList[i]) <= _iLimit || (_bClimbers && fn_fMountain(_poList[i]) >= _fThreshold))
            _poList[i].m_fScore = -500.0f;
    std::stable_sort(_poList + iFrom, _poList + iTo,
                     [](const SimulationEntry &a, const SimulationEntry &b) { return a.m_fScore > b.m_fScore; });
}

// Reorders _poList by the climbers score, so the caller has to take the threshold first and make
// its own ranking afterwards.
f32x fn_fClimbersThreshold(SRoad &R, SimulationEntry *_poList, f32x a)
{
    return fn_fSimClimbersThreshold(_poList, R.n, a, R.m_poRandom);
}

// Regrouping: every group (from index 0 and at each entry with a gap) ranked with its head's gap
// moved to whoever then leads it.
void fn_vRegroup(SRoad &R, SimulationEntry *_poList, i32x m, i32x _iSituation)
{
    i32x i = 0;
    while (i < m)
    {
        i32x j = i + 1;
        while (j < m && _poList[j].m_fGap == 0.0f)
            ++j;
        const f32x fGap = _poList[i].m_fGap;
        // Cleared before the ranking; otherwise the old head would take the gap along to his new
        // place and there would be a second break inside the group.
        _poList[i].m_fGap = 0.0f;
        R.Rank(_poList, m, i, j - i, R.L, _iSituation);
        _poList[i].m_fGap = fGap;
        i = j;
    }
}

// Small group of escapees E (b entries) in a middle hill stage and in the flat breakaway.
void fn_vEscapeeSplit(SRoad &R, SimulationEntry *E, i32x b, i32x _iSprint, bool _bFirstKOnly)
{
    const i32x k = R.I(1, b - 1);
    R.Rank(E, b, 0, _bFirstKOnly ? k : b, R.L, 24);
    R.Gap(E, b, k, R.F(21.0f, 60.0f));
    (void)_iSprint;
}

// Flat stage of a stage race. Middle stages have a 60 per cent share of W for a breakaway with a
// short window and otherwise one of 5 to 19 riders with a window up to the finish; the other
// stages use 85 per cent and 1 to 7 riders.
void fn_vStageFlat(SRoad &R)
{
    const i32x n = R.n;
    const f32x L = R.L;
    SimulationEntry *D0 = R.m_poDest;
    const i32x S = R.m_roDay.m_iStageNumber;
    const bool bMiddle = fn_bMiddleStage(S);
    R.W = R.F(0.0f, 100.0f);
    if (bMiddle)
    {
        if (R.W < 60.0f)
        {
            R.b = std::min(n, R.I(1, 7));
            R.s = R.F(0.0f, 0.5f) * L;
            R.e = R.s + R.F(0.25f, 0.49f) * L;
        }
        else
        {
            R.b = std::min(n, R.I(5, 19));
            R.s = R.F(0.0f, 0.2f) * L;
            R.e = L;
        }
    }
    else
    {
        R.b = std::min(n, R.I(1, 7));
        R.s = R.F(0.0f, R.W < 85.0f ? 0.5f : 0.2f) * L;
        R.e = R.W < 85.0f ? R.s + R.F(0.25f, 0.49f) * L : L;
    }
    // Puts the breakaway in front while keeping out riders who matter for the overall
    // classification: the first 50 in middle stages, otherwise the first 40 and the strong
    // climbers. The finish calls it again without efforts if no checkpoint made the selection.
    auto fn_vSelect = [&](f32x D, SimulationEntry *_poList, bool _bEfforts)
    {
        if (bMiddle)
        {
            R.Rank(_poList, n, 0, n, D, 1);
            fn_vKeepOut(_poList, n, 0, n, 50, false, 0.0f);
            if (_bEfforts)
                R.Efforts(0, R.b, 2.0f, 2.5f, _poList);
        }
        else
        {
            const f32x fThreshold = fn_fClimbersThreshold(R, _poList, D);
            R.Rank(_poList, n, 0, n, D, 1);
            fn_vKeepOut(_poList, n, 0, n, 40, true, fThreshold);
            if (_bEfforts)
                R.Efforts(0, R.b, 1.5f, 2.0f, _poList);
        }
    };
    R.Checkpoints(
        3, 4, [&](f32x D) { fn_vSelect(D, D0, true); },
        [&](f32x D, eCheckpoint eKind, i32x iSituation, i32x nb)
        {
            if (eKind != eCheckpoint_Sprint && eKind != eCheckpoint_Climb)
                return;
            R.Rank(0, R.b, D, iSituation);
            if (R.b < nb)
            {
                R.Rank(R.b, n - R.b, D, iSituation);
                // The whole list is marked, but the sort below starts at b: escapees keep the
                // order they won at this checkpoint, while in the field the first 50 of the
                // classification leave the remaining points to others.
                for (i32x i = 0; i < n; ++i)
                    if (fn_iGcRank(D0[i]) <= 50)
                        D0[i].m_fScore = -500.0f;
                std::stable_sort(D0 + R.b, D0 + n,
                                 [](const SimulationEntry &a, const SimulationEntry &c) { return a.m_fScore > c.m_fScore; });
            }
        },
        [&](f32x D, eCheckpoint eKind, i32x iSituation)
        {
            if (eKind == eCheckpoint_Sprint || eKind == eCheckpoint_Climb)
                R.Rank(0, n, D, iSituation);
        });
    const bool bBunch = bMiddle ? (R.W < 60.0f && S <= 20) : R.W < 85.0f;
    SimulationEntry T[MAX_MANAGED_CYCLISTS];
    std::copy(D0, D0 + n, T);
    if (bBunch)
    {
        // In a bunch finish the efforts of all riders are redrawn, also those the escapees got at
        // their selection. The breakaway finish below starts at b and keeps them.
        for (i32x i = 0; i < n; ++i)
            T[i].m_fEffort = R.F(0.0f, 1.5f);
        R.Rank(T, n, 0, n, L, 2);
        const i32x s = R.I(0, 5);
        if (s == 0)
            R.Rank(T, n, 0, n, L, 0);
        else
        {
            for (i32x k = 0; k < s; ++k)
            {
                // With 150 riders the breaks fall on place 135 or 136, so up to five draws leave
                // at most two gaps, later ones replacing earlier ones. Below 10 riders the range
                // is 0 to 0 and the index stays inside the field.
                const i32x iIndex = 9 * n / 10 + R.I(0, std::min(n / 10, 1));
                R.Gap(T, n, iIndex, R.F(21.0f, 300.0f));
            }
            fn_vRegroup(R, T, n, 0);
        }
        std::copy(T, T + n, D0);
        return;
    }
    const i32x b = R.b, P = n - b;
    for (i32x i = b; i < n; ++i)
        T[i].m_fEffort = R.F(0.0f, 1.5f);
    if (!R.m_bChosen)
        fn_vSelect(L, T, false);
    SimulationEntry *E = T, *G = T + b;
    if (bMiddle)
    {
        if (b > 1)
        {
            const f32x x = R.F(0.0f, 100.0f);
            if (b <= 14)
            {
                if (x < (b <= 9 ? 60.0f : 30.0f))
                    R.Rank(E, b, 0, b, L, 0);
                else
                    fn_vEscapeeSplit(R, E, b, 0, false);
            }
            else if (x < 10.0f)
                R.Rank(E, b, 0, b, L, 0);
            else if (R.I(2, 3) == 2)
            {
                const i32x k = R.I(1, b - 1);
                R.Rank(E, b, 0, b, L, 24);
                R.Gap(E, b, k, R.F(21.0f, 60.0f));
                R.Rank(E, b, 0, k, L, 0);
                R.Rank(E, b, k, b - k, L, 0);
            }
            else
            {
                R.Rank(E, b, 0, b, L, 24);
                const i32x m = std::min(n, R.I(1, 8));
                R.Gap(E, b, m, R.F(21.0f, 60.0f));
                R.Rank(E, b, 0, m, L, 0);
                R.Rank(E, b, m, b - m, L, 0);
                const i32x q = R.I(1, b - m - 1);
                R.Gap(E, b, m + q, R.F(21.0f, 60.0f));
                R.Rank(E, b, m + q, b - m - q, L, 0);
            }
        }
        R.Rank(G, P, 0, P, L, 2);
        const i32x s = R.I(0, 5);
        if (s == 0)
            R.Rank(G, P, 0, P, L, 0);
        else
        {
            // With P = 150 the index runs from 101 to 150. 150 is one past the end, where Gap does
            // nothing, so a draw can leave no break.
            for (i32x k = 0; k < s; ++k)
                R.Gap(G, P, 2 * P / 3 + R.I(1, P / 3), R.F(21.0f, 300.0f));
            fn_vRegroup(R, G, P, 0);
        }
        // Set after the regrouping. An escape in a middle stage can win by 3 to 15 minutes, in the
        // other stages by up to 2.
        R.Gap(G, P, 0, R.F(180.0f, 900.0f));
    }
    else
    {
        if (b != 1)
        {
            const f32x x = R.F(0.0f, 100.0f);
            if (x < 75.0f)
                R.Rank(E, b, 0, b, L, 0);
            else
                fn_vEscapeeSplit(R, E, b, 0, false);
        }
        R.Rank(G, P, 0, P, L, 2);
        const i32x s = R.I(0, 5);
        if (s == 0)
            R.Rank(G, P, 0, P, L, 0);
        else
        {
            for (i32x k = 0; k < s; ++k)
                R.Gap(G, P, 2 * P / 3 + R.I(0, std::min(P / 3, 1)), R.F(21.0f, 300.0f));
            fn_vRegroup(R, G, P, 0);
        }
        R.Gap(G, P, 0, R.F(21.0f, 120.0f));
    }
    std::copy(T, T + n, D0);
}

// Efforts by place from i0 for the entries still at 0: three ranges by 0.15 n and 0.45 n.
void fn_vEffortsByPlace(SRoad &R, SimulationEntry *A, i32x i0, const f32x (&_ra3x2)[3][2])
{
    for (i32x i = std::max(i0, 0); i < R.n; ++i)
    {
        if (A[i].m_fEffort != 0.0f)
            continue;
        const i32x c = f32x(i) < 0.15f * f32x(R.n) ? 0 : f32x(i) < 0.45f * f32x(R.n) ? 1 : 2;
        A[i].m_fEffort = R.F(_ra3x2[c][0], _ra3x2[c][1]);
    }
}

// Checkpoint ranking with a pre-rank over the rest of the field past half distance.
void fn_vStageContest(SRoad &R, i32x _iFrom, f32x D, i32x _iSituation, i32x _iPreRank, i32x _iLimit, i32x _iKeepOut)
{
    const i32x iRest = R.n - _iFrom;
    if (D > R.L * 0.5f)
    {
        R.Rank(_iFrom, iRest, D, _iPreRank);
        R.Rank(_iFrom, std::min(iRest, _iLimit), D, _iSituation);
        if (_iKeepOut > 0)
            fn_vKeepOut(R.m_poDest, R.n, _iFrom, std::min(iRest, _iLimit), _iKeepOut, false, 0.0f);
    }
    else
        R.Rank(_iFrom, iRest, D, _iSituation);
}

void fn_vStageHill(SRoad &R)
{
    const i32x n = R.n;
    const f32x L = R.L;
    SimulationEntry *D0 = R.m_poDest;
    const bool bMiddle = fn_bMiddleStage(R.m_roDay.m_iStageNumber);
    const bool bHigh = R.m_roDay.m_iK24 > 10;
    // Shares of W for the four finishes, tested in the order A, B, D, C: small front group, larger
    // front group, many small groups, breakaway. In each of the four cases they add up to 100, for
    // example 15 + 30 + 0 + 55 for K24 above 10 in a middle stage. Any change must keep that sum,
    // because 100 - pC also decides the window.
    const f32x pA = bHigh ? (bMiddle ? 15.0f : 30.0f) : 0.0f;
    const f32x pB = bHigh ? (bMiddle ? 30.0f : 60.0f) : 0.0f;
    const f32x pD = bHigh ? 0.0f : (bMiddle ? 70.0f : 90.0f);
    const f32x pC = bHigh ? (bMiddle ? 55.0f : 10.0f) : (bMiddle ? 30.0f : 10.0f);
    R.W = R.F(0.0f, 100.0f);
    R.b = std::min(n, R.I(1, 7));
    const bool bShort = R.W < 100.0f - pC;
    if (bShort)
    {
        R.s = R.F(0.0f, 0.5f) * L;
        R.e = R.s + R.F(0.25f, 0.49f) * L;
    }
    else
    {
        R.s = R.F(0.0f, 0.2f) * L;
        R.e = L;
        R.b = std::min(n, bMiddle ? R.I(5, 19) : R.I(1, 8));
    }
    R.Checkpoints(
        3, 4,
        [&](f32x D)
        {
            if (bShort)
                R.Rank(0, n, D, 1);
            else if (bMiddle)
            {
                R.Rank(0, n, D, 10);
                fn_vKeepOut(D0, n, 0, n, 50, false, 0.0f);
                R.Efforts(0, R.b, 3.0f, 3.5f);
            }
            else
            {
                // The threshold comes first because finding it reorders the list; the ranking on
                // the next line then sets the order that the keep-out relies on.
                const f32x fThreshold = fn_fClimbersThreshold(R, D0, D);
                R.Rank(0, n, D, 12);
                fn_vKeepOut(D0, n, 0, n, 40, true, fThreshold);
                R.Efforts(0, R.b, 3.0f, 3.5f);
            }
        },
        [&](f32x D, eCheckpoint eKind, i32x iSituation, i32x nb)
        {
            if (eKind != eCheckpoint_Sprint && eKind != eCheckpoint_Climb)
                return;
            R.Rank(0, R.b, D, iSituation);
            if (R.b < nb)
                fn_vStageContest(R, R.b, D, iSituation, 10, 60, 40);
        },
        [&](f32x D, eCheckpoint eKind, i32x iSituation)
        {
            if (eKind == eCheckpoint_Sprint || eKind == eCheckpoint_Climb)
                fn_vStageContest(R, 0, D, iSituation, 10, 60, 0);
        });
    SimulationEntry Q[MAX_MANAGED_CYCLISTS];
    std::copy(D0, D0 + n, Q);
    const f32x W = R.W;
    if (W < pA)
    {
        static const SLadder s_a7[7] = {{5, 1, 4}, {15, 5, 8}, {30, 9, 12}, {55, 13, 16}, {80, 17, 20}, {95, 21, 25}, {100, 26, 30}};
        const i32x g = std::min(n, fn_iLadder(R, s_a7, 7));
        const i32x c = std::min(n - g, R.I(20, 50));
        R.Rank(Q, n, 0, n, L, 10);
        R.Efforts(0, g, 2.5f, 3.5f, Q);
        R.Efforts(g, g + c, 2.5f, 3.5f, Q);
        R.Efforts(g + c, n, 1.5f, 2.5f, Q);
        if (g > 1)
        {
            const f32x x = R.F(0.0f, 100.0f);
            // The shuffle decides who gets into the first k, the second ranking decides their
            // order by sprint, and the gap falls on the first rider left behind.
            auto fn_vSplit = [&]()
            {
                const i32x k = R.I(1, g - 1);
                R.Rank(Q, n, 0, g, L, 24);
                R.Rank(Q, n, 0, k, L, 11);
                R.Gap(Q, n, k, R.F(21.0f, 60.0f));
            };
            if (g <= 10)
                x <= (g <= 5 ? 60.0f : 25.0f) ? R.Rank(Q, n, 0, g, L, 11) : fn_vSplit();
            else if (g <= 15)
            {
                if (x <= 15.0f)
                    R.Rank(Q, n, 0, g, L, 11);
                else if (R.I(2, 3) == 2)
                    fn_vSplit();
                else
                {
                    R.Rank(Q, n, 0, g, L, 24);
                    R.Blocks(Q, n, 0, 2, 8, 11);
                }
            }
            else if (x <= 5.0f)
                R.Rank(Q, n, 0, g, L, 11);
            else
            {
                const i32x j = R.I(3, 4);
                R.Rank(Q, n, 0, g, L, 24);
                R.Blocks(Q, n, 0, j == 3 ? 2 : 3, j == 3 ? 6 : 5, 11);
            }
        }
        R.Rank(Q, n, g, c, L, 11);
        R.Gap(Q, n, g, R.F(21.0f, 180.0f));
        R.Chase(Q, g + c, [&](i32x) { return R.I(5, 30); }, [&](i32x) { return R.F(21.0f, 180.0f); }, 11);
    }
    else if (W < pA + pB)
    {
        R.Rank(Q, n, 0, n, L, 10);
        const i32x g = std::min(n, R.I(20, 50));
        R.Rank(Q, n, 0, g, L, 11);
        R.Efforts(0, g, 2.5f, 3.5f, Q);
        R.Efforts(g, n, 2.0f, 2.5f, Q);
        R.Chase(Q, g, [&](i32x) { return R.I(5, 30); }, [&](i32x) { return R.F(21.0f, 180.0f); }, 11);
    }
    else if (W <= pA + pB + pD)
    {
        R.Rank(Q, n, 0, n, L, 10);
        // The first f places are cut into groups of 1 to 4 with short gaps, the rest into groups
        // of 5 to 20. There is no sprint ranking inside the groups, so the strength order is the
        // result.
        const i32x f = R.I(30, 60);
        i32x p = 0, r = n;
        while (p < n && r > 0)
        {
            const bool bFront = p < f;
            const i32x iSize = std::max(1, std::min(r, bFront ? R.I(1, 4) : R.I(5, 20)));
            R.Gap(Q, n, p, bFront ? R.F(11.0f, 20.0f) : R.F(10.0f, 120.0f));
            // The effort goes by the rider's own place, not by the group: with f = 30, a group on
            // places 28 to 31 has two riders from each range.
            for (i32x j = 0; j < iSize && p + j < n; ++j)
                Q[p + j].m_fEffort = p + j < f ? R.F(3.0f, 4.0f) : R.F(2.5f, 4.0f);
            p += iSize;
            r -= iSize;
        }
    }
    else
    {
        const i32x b = R.b, P = n - b;
        if (!R.m_bChosen)
        {
            const f32x fThreshold = fn_fClimbersThreshold(R, Q, L);
            R.Rank(Q, n, 0, n, L, 12);
            fn_vKeepOut(Q, n, 0, n, 40, true, fThreshold);
            R.Efforts(0, b, 3.5f, 4.0f, Q);
        }
        // E is given with size b, so its rankings and gaps cannot reach the field behind the
        // breakaway.
        SimulationEntry *E = Q;
        if (bMiddle)
        {
            if (b > 1)
            {
                const f32x x = R.F(0.0f, 100.0f);
                auto fn_vSplit = [&]()
                {
                    const i32x k = R.I(1, b - 1);
                    R.Rank(E, b, 0, k, L, 24);
                    R.Gap(E, b, k, R.F(21.0f, 60.0f));
                };
                const f32x fSprint = b <= 9 ? 60.0f : b <= 15 ? 30.0f : 10.0f;
                if (x <= fSprint)
                    R.Rank(E, b, 0, b, L, 11);
                else if (b <= 9 || R.I(2, 3) == 2)
                    fn_vSplit();
                else
                {
                    const i32x m1 = std::min(n, R.I(1, 8));
                    R.Rank(E, b, 0, m1, L, 24);
                    R.Gap(E, b, m1, R.F(21.0f, 60.0f));
                    // The second block may run past the breakaway and is cut there: with b = 10,
                    // m1 = 8 and m2 = 5, places 8 and 9 are ranked, and the gap for place 13 sets
                    // nothing.
                    const i32x m2 = std::min(n, R.I(1, 8));
                    R.Rank(E, b, m1, m2, L, 24);
                    R.Gap(E, b, m1 + m2, R.F(21.0f, 60.0f));
                }
            }
            // The field is ranked by strength first, so that the c strongest form the chasing
            // group, which is then ranked by sprint. Its gap follows, and Chase deals with the
            // rest.
            R.Rank(Q, n, b, P, L, 10);
            const i32x c = std::min(P, R.I(20, 30));
            R.Efforts(b, b + c, 2.5f, 4.0f, Q);
            R.Efforts(b + c, n, 2.0f, 3.5f, Q);
            R.Rank(Q, n, b, c, L, 11);
            R.Gap(Q, n, b, R.F(180.0f, 900.0f));
            R.Chase(Q, b + c, [&](i32x) { return R.I(5, 30); }, [&](i32x) { return R.F(21.0f, 300.0f); }, 11);
        }
        else
        {
            R.Rank(E, b, 0, b, L, 11);
            R.Rank(Q, n, b, P, L, 10);
            const i32x c = std::min(P, R.I(4, 15));
            R.Efforts(b, b + c, 2.5f, 4.0f, Q);
            R.Efforts(b + c, n, 2.0f, 3.5f, Q);
            R.Rank(Q, n, b, c, L, 11);
            R.Gap(Q, n, b, R.F(21.0f, 120.0f));
            R.Chase(Q, b + c, [&](i32x) { return R.I(5, 40); }, [&](i32x) { return R.F(21.0f, 180.0f); }, 11);
        }
    }
    std::copy(Q, Q + n, D0);
}

// Mountain stage of a stage race. K24 decides how often the breakaway wins, about 5 per cent of
// the draws below 10 and 15 per cent from 10 on. It also sets the size of the groups and the
// ranges of the efforts.
void fn_vStageMountain(SRoad &R)
{
    const i32x n = R.n;
    const f32x L = R.L;
    SimulationEntry *D0 = R.m_poDest;
    const i32x K24 = R.m_roDay.m_iK24;
    R.b = std::min(n, R.I(5, 19));
    R.W = R.F(0.0f, 100.0f);
    const bool bShort = (K24 < 10 && R.W < 95.0f) || (K24 >= 10 && R.W < 85.0f);
    R.s = R.F(0.0f, 0.2f) * L;
    if (bShort)
        R.e = R.s + R.F(0.4f, 0.79f) * L;
    else
    {
        R.e = L;
        R.b = std::min(n, K24 < 10 ? R.I(1, 5) : R.I(1, 8));
    }
    R.Checkpoints(
        5, 6,
        [&](f32x D)
        {
            if (bShort)
            {
                R.Rank(0, n, D, 9);
                R.Efforts(0, R.b, 3.0f, K24 < 10 ? 4.0f : 3.5f);
            }
            else
            {
                // A breakaway that lasts is made of the strongest climbers outside the first 30 of
                // the classification, so the favourites stay in the field.
                R.Rank(0, n, D, 7);
                fn_vKeepOut(D0, n, 0, n, 30, false, 0.0f);
            }
        },
        [&](f32x D, eCheckpoint eKind, i32x iSituation, i32x nb)
        {
            if (eKind != eCheckpoint_Sprint && eKind != eCheckpoint_Climb)
                return;
            R.Rank(0, R.b, D, iSituation);
            if (R.b < nb)
                fn_vStageContest(R, R.b, D, iSituation, 7, 40, 30);
        },
        [&](f32x D, eCheckpoint eKind, i32x iSituation)
        {
            if (eKind == eCheckpoint_Sprint || eKind == eCheckpoint_Climb)
                fn_vStageContest(R, 0, D, iSituation, 7, 40, 0);
        });
    SimulationEntry A[MAX_MANAGED_CYCLISTS];
    std::copy(D0, D0 + n, A);
    const bool bBreakaway = (K24 < 10 && R.W > 95.0f) || (K24 >= 10 && R.W > 85.0f);
    auto fn_iSize = [&](i32x p) { return p < 50 ? R.I(1, 5) : p < 100 ? R.I(8, 40) : R.I(15, 60); };
    if (!bBreakaway)
    {
        R.Rank(A, n, 0, n, L, 7);
        if (K24 < 10)
        {
            static const f32x s_aE[3][2] = {{3.0f, 4.0f}, {3.0f, 4.5f}, {2.5f, 4.0f}};
            // Between the strength ranking and Chase: the places must stand for strength here,
            // while the groups below reorder riders by sprint.
            fn_vEffortsByPlace(R, A, 0, s_aE);
            R.Chase(A, 0, fn_iSize,
                    [&](i32x p) { return p < 10 ? R.F(8, 60) : p < 50 ? R.F(8, 120) : p < 100 ? R.F(120, 720) : R.F(180, 480); }, 8);
        }
        else
        {
            static const f32x s_aE[3][2] = {{3.0f, 4.0f}, {3.0f, 4.0f}, {2.5f, 3.5f}};
            fn_vEffortsByPlace(R, A, 0, s_aE);
            R.Chase(A, 0, [&](i32x p) { return p < 50 ? R.I(1, 15) : p < 100 ? R.I(8, 40) : R.I(15, 60); },
                    [&](i32x p) { return p < 50 ? R.F(21, 60) : R.F(120, 900); }, 8);
        }
    }
    else
    {
        const i32x b = R.b;
        if (!R.m_bChosen)
        {
            R.Rank(A, n, 0, n, L, 7);
            fn_vKeepOut(A, n, 0, n, 30, false, 0.0f);
            R.Efforts(0, b, 3.0f, 4.0f, A);
        }
        R.Rank(A, n, 0, b, L, 8);
        R.Rank(A, n, b, n - b, L, 7);
        // The gap callback remembers whether it has been called. The first group behind the
        // breakaway gets 21 to 180 s whatever its place, the later ones a gap by place. This
        // relies on Chase asking for gaps once per group, from front to back.
        bool bFirst = true;
        R.Chase(A, b, fn_iSize,
                [&](i32x p)
                {
                    if (bFirst)
                    {
                        bFirst = false;
                        return R.F(21, 180);
                    }
                    return p < 10 ? R.F(8, 60) : p < 50 ? R.F(8, 120) : p < 100 ? R.F(180, 900) : R.F(300, 600);
                },
                8);
        static const f32x s_aLow[3][2] = {{3.0f, 4.0f}, {3.0f, 4.5f}, {2.5f, 4.0f}};
        static const f32x s_aHigh[3][2] = {{3.0f, 4.0f}, {2.5f, 3.5f}, {2.0f, 3.0f}};
        fn_vEffortsByPlace(R, A, b, K24 < 10 ? s_aLow : s_aHigh);
    }
    std::copy(A, A + n, D0);
}

// Both cobble profiles share the checkpoints and differ in the situations ranked, the window and
// the finish. On the flat one the breakaway is always caught; on the hilly one it lasts when W is
// 90 or more, and has at most 8 riders then.
void fn_vStageCobble(SRoad &R, bool _bHill)
{
    const i32x n = R.n;
    const f32x L = R.L;
    SimulationEntry *D0 = R.m_poDest;
    const i32x iPreRank = _bHill ? 16 : 13;
    if (_bHill)
    {
        R.b = std::min(n, R.I(1, 19));
        R.W = R.F(0.0f, 100.0f);
        if (R.W >= 90.0f)
            R.b = std::min(n, R.I(1, 8));
        R.s = R.F(0.0f, 0.5f) * L;
        R.e = R.W < 90.0f ? R.s + R.F(0.25f, 0.49f) * L : L;
    }
    else
    {
        R.W = R.F(0.0f, 100.0f);
        R.b = std::min(n, R.I(5, 19));
        R.s = R.F(0.0f, 0.15f) * L;
        R.e = R.s + R.F(0.4f, 0.84f) * L;
    }
    R.Checkpoints(
        3, 4,
        [&](f32x D)
        {
            R.Rank(0, n, D, _bHill ? 18 : 15);
            if (!_bHill)
                R.Efforts(0, R.b, R.W < 60.0f ? 3.0f : 2.5f, R.W < 60.0f ? 3.5f : 3.0f);
            else if (R.W >= 90.0f)
                R.Efforts(0, R.b, 4.0f, 4.5f);
        },
        [&](f32x D, eCheckpoint eKind, i32x iSituation, i32x nb)
        {
            if (eKind != eCheckpoint_Sprint && eKind != eCheckpoint_Climb)
                return;
            R.Rank(0, R.b, D, iSituation);
            if (R.b < nb)
                fn_vStageContest(R, R.b, D, iSituation, iPreRank, 60, 0);
        },
        [&](f32x D, eCheckpoint eKind, i32x iSituation)
        {
            if (eKind == eCheckpoint_Sprint || eKind == eCheckpoint_Climb)
                fn_vStageContest(R, 0, D, iSituation, iPreRank, 60, 0);
        });
    SimulationEntry A[MAX_MANAGED_CYCLISTS];
    std::copy(D0, D0 + n, A);
    const f32x W = R.W;
    if (!_bHill)
    {
        R.Rank(A, n, 0, n, L, 13);
        if (W < 60.0f)
        {
            R.DefaultEfforts(1.0f, 2.5f, A);
            static const SLadder s_a5[5] = {{20, 1, 4}, {45, 5, 8}, {75, 9, 15}, {95, 16, 30}, {100, 31, 50}};
            R.Chase(A, 0, [&](i32x) { return fn_iLadder(R, s_a5, 5); }, [&](i32x) { return R.F(21, 180); }, 14);
        }
        else
        {
            R.DefaultEfforts(0.5f, 2.0f, A);
            const i32x s = R.I(0, 15);
            if (s == 0)
                R.Rank(A, n, 0, n, L, 14);
            else
            {
                // Up to 15 breaks in about the last third of the field. The regrouping then
                // sprints each part by itself and leaves the gaps on the new heads.
                for (i32x k = 0; k < s; ++k)
                    R.Gap(A, n, 2 * n / 3 + R.I(1, n / 3), R.F(21.0f, 300.0f));
                fn_vRegroup(R, A, n, 14);
            }
        }
        std::copy(A, A + n, D0);
        return;
    }
    if (W <= 60.0f)
    {
        static const SLadder s_a6[6] = {{10, 1, 4}, {35, 5, 8}, {60, 9, 12}, {85, 13, 16}, {95, 17, 20}, {100, 21, 25}};
        const i32x g = std::min(n, fn_iLadder(R, s_a6, 6));
        const i32x c = std::min(n - g, R.I(20, 50));
        R.Rank(A, n, 0, n, L, 16);
        R.Efforts(0, g, 3.5f, 4.5f, A);
        R.Efforts(g, g + c, 3.0f, 4.5f, A);
        R.Efforts(g + c, n, 2.5f, 4.0f, A);
        if (g > 1)
        {
            const f32x x = R.F(0.0f, 100.0f);
            auto fn_vSplit = [&]()
            {
                const i32x k = R.I(1, g - 1);
                R.Rank(A, n, 0, k, L, 24);
                R.Gap(A, n, k, R.F(21.0f, 60.0f));
            };
            if (g <= 10)
                x < (g <= 5 ? 75.0f : 40.0f) ? R.Rank(A, n, 0, g, L, 17) : fn_vSplit();
            else if (x <= 25.0f)
                R.Rank(A, n, 0, g, L, 17);
            else if (R.I(2, 3) == 2)
                fn_vSplit();
            else
                R.Blocks(A, n, 0, 2, 8, 24);
        }
        R.Rank(A, n, g, c, L, 17);
        R.Gap(A, n, g, R.F(21.0f, 120.0f));
        R.Chase(A, g + c, [&](i32x) { return R.I(1, 20); }, [&](i32x) { return R.F(21, 180); }, 17);
    }
    else if (W < 90.0f)
    {
        R.Rank(A, n, 0, n, L, 16);
        const i32x g = std::min(n, R.I(20, 50));
        R.Rank(A, n, 0, g, L, 17);
        R.Efforts(0, g, 3.0f, 4.0f, A);
        R.Efforts(g, n, 2.5f, 3.5f, A);
        R.Chase(A, g, [&](i32x) { return R.I(1, 20); }, [&](i32x) { return R.F(21, 180); }, 17);
    }
    else
    {
        R.Rank(A, n, 0, R.b, L, 11);
        R.Chase(A, R.b, [&](i32x) { return R.I(1, 20); }, [&](i32x) { return R.F(21, 180); }, 11);
    }
    // The two finishes above give every place an effort. This call matters for the breakaway
    // finish, where it fills in the riders whose effort is still 0.
    R.DefaultEfforts(3.0f, 4.5f, A);
    std::copy(A, A + n, D0);
}

// Same frame as the one-day race, with the withdrawals taken from the strength ranking and the
// finish left to one function per profile. Each of these functions draws its own breakaway and
// window, and copies its result back to _poOut.
void fn_vStageRace(i32x _iProfile, const SimulationEntry *_poIn, SimulationEntry *_poOut, i32x &_riCount,
                   const SimulationRoadDay &_roDay)
{
    SimulationEntry a200_oSource[MAX_MANAGED_CYCLISTS];
    i32x n = std::clamp(_riCount, 0, i32x(MAX_MANAGED_CYCLISTS));
    std::copy(_poIn, _poIn + n, a200_oSource);
    fn_vSimStageRaceWithdrawals(a200_oSource, n, _iProfile, _roDay);
    ZV_ASSERT(n > 10, "iNumCyclists>10");
    std::copy(a200_oSource, a200_oSource + n, _poOut);
    _riCount = n;
    if (n <= 0)
        return;
    SRoad R(_roDay, _poOut, n);
    switch (_iProfile)
    {
    case eAIRuleType_Stage_Flat: fn_vStageFlat(R); break;
    case eAIRuleType_Stage_Hill: fn_vStageHill(R); break;
    case eAIRuleType_Stage_Mountain: fn_vStageMountain(R); break;
    case eAIRuleType_Stage_Cobble_Flat: fn_vStageCobble(R, false); break;
    default: fn_vStageCobble(R, true); break;
    }
}
} // namespace

// ---------------------------------------------------------------- shared steps

void fn_vSimKeepOut(SimulationEntry *_poList, i32x _iSize, i32x _iFrom, i32x _iCount, i32x _iLimit, bool _bClimbers,
                    f32x _fThreshold)
{
    fn_vKeepOut(_poList, _iSize, _iFrom, _iCount, _iLimit, _bClimbers, _fThreshold);
}

f32x fn_fSimClimbersThreshold(SimulationEntry *_poList, i32x _iCount, f32x _fContext, CRandom *_poRandom)
{
    fn_vSimulationRank(_poList, _iCount, _fContext, eSimSituation_Climbers, _poRandom);
    // The mountain value of the 20th rider by climbers score. A field of fewer than 20 gives 0,
    // and a climbers keep-out with it marks every rider whose value is 0 or more; these then keep
    // their order among themselves.
    return _iCount >= 20 ? fn_fMountain(_poList[19]) : 0.0f;
}

void fn_vSimRankRange(SimulationEntry *_poList, i32x _iSize, i32x _iFrom, i32x _iCount, f32x _fContext,
                      i32x _iSituation, CRandom *_poRandom)
{
    // An empty range or a start outside the list changes nothing and takes no draws. This lets
    // callers pass groups that have shrunk to nothing in a small field.
    if (!_poList || _iFrom < 0 || _iFrom >= _iSize || _iCount <= 0)
        return;
    fn_vSimulationRank(_poList + _iFrom, std::min(_iCount, _iSize - _iFrom), _fContext, _iSituation, _poRandom);
}

void fn_vSimSetGap(SimulationEntry *_poList, i32x _iSize, i32x _iIndex, f32x _fGap)
{
    if (_poList && _iIndex >= 0 && _iIndex < _iSize)
        _poList[_iIndex].m_fGap = _fGap;
}

// ---------------------------------------------------------------- withdrawals

f32x fn_fSimFormWithdrawalChance(i32x _iRow, f32x _fForm)
{
    static const f32x s_a7_fX[7] = {0.0f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 5.0f / 6.0f, 1.0f};
    static const f32x s_a4_a7_fY[4][7] = {{85, 70, 50, 30, 20, 15, 10},
                                          {100, 90, 70, 50, 30, 20, 15},
                                          {95, 85, 60, 40, 30, 20, 15},
                                          {85, 70, 50, 30, 20, 15, 10}};
    const f32x(&afY)[7] = s_a4_a7_fY[std::clamp(_iRow, 0, 3)];
    // A form outside 0..100 comes from the database: clamped before the interval search.
    const f32x f = std::isfinite(_fForm) ? std::clamp(_fForm * 0.01f, 0.0f, 1.0f) : 0.0f;
    // Finds the interval and interpolates in it. Form 75 in row 0 gives f = 0.75, between 2/3 and
    // 5/6, so t is 0.5 and the chance lies halfway between 20 and 15, at 17.5. The search stops at
    // k = 6, so f = 1 falls in the last interval and j + 1 stays in the table.
    i32x k = 1;
    while (k < 6 && s_a7_fX[k] < f)
        ++k;
    const i32x j = k - 1;
    ZV_ASSERT(s_a7_fX[j] <= f && f <= s_a7_fX[j + 1], "afX[j]<=fForme && fForme<=afX[j+1]");
    const f32x t = std::clamp((f - s_a7_fX[j]) / (s_a7_fX[j + 1] - s_a7_fX[j]), 0.0f, 1.0f);
    return (1.0f - t) * afY[j] + t * afY[j + 1];
}

// Tests each rider once in place. Before each step, places 0 to c - 1 have passed, c to b are
// untested and those after b have withdrawn. The swaps change the order of the list, and the
// withdrawn riders remain behind the new count.
void fn_vSimOneDayFormTest(SimulationEntry *_poEntries, i32x &_riCount, i32x _iRow, const SimulationRoadDay &_roDay)
{
    static const f32x s_a4_fInjury[4] = {5.0f, 5.0f, 30.0f, 5.0f};
    const i32x n = std::clamp(_riCount, 0, i32x(MAX_MANAGED_CYCLISTS));
    DBS_CAccessor oForm(_roDay.m_poDatabase, 0x1155);
    i32x c = 0, b = n - 1, iWithdrawals = 0;
    for (i32x iStep = 0; iStep < n; ++iStep)
    {
        SimulationEntry &roEntry = _poEntries[c];
        const i32x iId = roEntry.m_poCyclist ? roEntry.m_poCyclist->m_iIdCyclist : 0;
        // Without a database the form is 0, so each rider is tested at the highest chance of the
        // row.
        const f32x fForm = _roDay.m_poDatabase ? oForm.fGet(EROW_Key, iId) : 0.0f;
        const f32x p = fn_fSimFormWithdrawalChance(_iRow, fForm);
        if (RNDF(_roDay.m_poRandom, 0.0f, 100.0f) < p)
        {
            fn_vWithdraw(roEntry, _roDay, s_a4_fInjury[std::clamp(_iRow, 0, 3)], true);
            // The swap brings an untested rider to place c, so c does not advance. With five
            // riders, a withdrawal at place 0 brings in the one from place 4, who is tested next.
            std::swap(_poEntries[c], _poEntries[b]);
            --b;
            ++iWithdrawals;
        }
        else
            ++c;
    }
    _riCount = n - iWithdrawals;
}

// Puts just the weakest riders of the day at risk. The field is ranked by the strength situation
// of the profile, and the last 40, or all in a smaller field, get a draw. An unknown profile
// leaves list and count as they were.
void fn_vSimStageRaceWithdrawals(SimulationEntry *_poEntries, i32x &_riCount, i32x _iProfile,
                                 const SimulationRoadDay &_roDay)
{
    struct SRow
    {
        i32x m_iSituation;
        f32x m_fFront, m_fBack, m_fInjury;
    };
    static const SRow s_a5_oRows[5] = {{2, 0.0f, 0.2f, 0.15f},
                                       {10, 0.0f, 1.0f, 0.15f},
                                       {7, 2.5f, 5.0f, 0.15f},
                                       {13, 5.0f, 10.0f, 2.0f},
                                       {16, 5.0f, 10.0f, 1.0f}};
    if (_iProfile < 0 || _iProfile > 4)
    {
        ZV_ASSERT(false, "uncoded case");
        return;
    }
    const SRow &roRow = s_a5_oRows[_iProfile];
    const i32x n = std::clamp(_riCount, 0, i32x(MAX_MANAGED_CYCLISTS));
    fn_vSimulationRank(_poEntries, n, _roDay.m_fLength, roRow.m_iSituation, _roDay.m_poRandom);
    // Flags from an earlier run must go, since the partition at the end sorts by the flag while
    // the count comes from this run's withdrawals.
    for (i32x i = 0; i < n; ++i)
        _poEntries[i].m_bWithdrawn = 0;
    const i32x m = std::min(n, 40), h = m / 2;
    i32x iWithdrawals = 0;
    for (i32x i = n - m; i < n; ++i)
    {
        const f32x fDraw = RNDF(_roDay.m_poRandom, 0.0f, 100.0f);
        // With 150 riders, places 110 to 130 use the front chance and 131 to 149 the back one,
        // twice as high or more. The test is strict, so a chance of 0 means no withdrawal even for
        // a draw of 0.
        if (!(fDraw < (i > n - h ? roRow.m_fBack : roRow.m_fFront)))
            continue;
        fn_vWithdraw(_poEntries[i], _roDay, roRow.m_fInjury, false);
        ++iWithdrawals;
        IRS2_CAbstractCyclist *poCyclist = _poEntries[i].m_poCyclist;
        Log::m_fn_poPrint("\tCyclist %s (ID %d) has withdrawn \n", poCyclist ? poCyclist->m_oLastName.c_str() : "",
                          poCyclist ? poCyclist->m_iIdCyclist : 0);
    }
    // Moves the withdrawn riders behind the new count. The stable form keeps the strength order of
    // those who stay.
    std::stable_partition(_poEntries, _poEntries + n, [](const SimulationEntry &ro) { return ro.m_bWithdrawn == 0; });
    _riCount = n - iWithdrawals;
}

// ---------------------------------------------------------------- dispatch

void fn_vSimRoadSpeedRange(i32x _iRaceKind, i32x _iProfile, f32x &_rfLow, f32x &_rfHigh)
{
    static const f32x s_a2_a5_a2_f[2][5][2] = {
        {{40, 50}, {38, 44}, {32, 36}, {37, 43}, {38, 44}},
        {{38, 44}, {40, 50}, {32, 36}, {37, 43}, {38, 44}}};
    // Out-of-range values are clamped to the nearest row here, whereas fn_bSimulateRoadStage
    // refuses them, so a range comes back for any input.
    const f32x(&ra2)[2] = s_a2_a5_a2_f[std::clamp(_iRaceKind, 0, 1)][std::clamp(_iProfile, 0, 4)];
    _rfLow = ra2[0];
    _rfHigh = ra2[1];
}

// Race kind 0 is a one-day race and 1 a stage of a stage race. False means that nothing was
// simulated: _poOut and _riCount are untouched. The check also protects the one-day table, which
// is indexed by the profile without a clamp.
bool fn_bSimulateRoadStage(i32x _iRaceKind, i32x _iProfile, const SimulationEntry *_poIn, SimulationEntry *_poOut,
                           i32x &_riCount, const SimulationRoadDay &_roDay)
{
    if (_iProfile < 0 || _iProfile > 4 || (_iRaceKind != 0 && _iRaceKind != 1))
        return false;
    if (_iRaceKind == 0)
        fn_vOneDay(_iProfile, _poIn, _poOut, _riCount, _roDay);
    else
        fn_vStageRace(_iProfile, _poIn, _poOut, _riCount, _roDay);
    return true;
}
