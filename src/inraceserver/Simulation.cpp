// The quick simulation: whether a race day can be simulated, the driver that ranks, times and
// records the riders, the ranking scores and the three simulators against the clock.
#include "inraceserver/Simulation.h"
#include "inraceserver/SimulationRoad.h"
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_Race_Abstract.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include <algorithm>
#include <cstring>

namespace
{
// Index of a rider's raw recup characteristic in his raw record.
const i32x s_iRawRecup = 6;

// Multiplier bands of the day draw: A and B strict, C inclusive.
i32x fn_iBandA(f32x x) { return x < 2.0f ? 0 : x < 70.0f ? 1 : x < 90.0f ? 2 : 3; }
// Used by the two individual time trials. Its middle band is wider than that of A: a draw of 75 is
// band 1 here and band 2 there.
i32x fn_iBandB(f32x x) { return x < 2.0f ? 0 : x < 80.0f ? 1 : x < 95.0f ? 2 : 3; }
// A draw of exactly 70 is still band 1 here, while A already puts it in band 2.
i32x fn_iBandC(f32x x) { return x <= 3.0f ? 0 : x <= 70.0f ? 1 : x <= 90.0f ? 2 : 3; }

// Weights of the random r in the scores. As r runs from 0 to 1, they cap what luck can add at
// about 15 and 30 points.
const f32x s_f15 = 15.000001f;
const f32x s_f30 = 30.000002f;

// Best score first. The sort is stable, so riders with equal scores keep the order they came in.
void fn_vSortByScore(SimulationEntry *_poEntries, i32x _iCount)
{
    std::stable_sort(_poEntries, _poEntries + _iCount,
                     [](const SimulationEntry &a, const SimulationEntry &b) { return a.m_fScore > b.m_fScore; });
}

// Raw gaps of the individual time trials: index 1, a fixed band of k from index 2, the rest.
struct SGapClass
{
    // Upper bound of the draw for the rider in second place. All gaps here are to the rider just
    // ahead, since the driver adds them up.
    f32x m_fFirst;
    // Number of places, counted from index 2, that draw up to m_fFixed; those behind them draw up
    // to m_fRest.
    i32x m_iFixed;
    f32x m_fFixed;
    f32x m_fRest;
    f32x m_fLow, m_fHigh; // normalised spread; both 0: kept raw
    // One row per result of fn_iPlaceClass, holding the lower and upper bound of the effort draw.
    f32x m_a3_a2_fEffort[3][2];
};

// Expects the entries already ranked. Index 0 gets no gap of its own and keeps the one it came
// with.
void fn_vTimeTrialGaps(SimulationEntry *_poOut, i32x _iCount, const SGapClass &_roClass, CRandom *_poRandom)
{
    if (_iCount > 1)
        _poOut[1].m_fGap = _poRandom->m_fn_fRandRange(0.0f, _roClass.m_fFirst);
    // The fixed band is drawn whole even in a smaller field; draws beyond the field are lost.
    for (i32x i = 0; i < _roClass.m_iFixed; ++i)
    {
        // Drawn before the size test, so the band uses up the same count of random numbers in a
        // field of any size.
        const f32x fGap = _poRandom->m_fn_fRandRange(0.0f, _roClass.m_fFixed);
        if (2 + i < _iCount)
            _poOut[2 + i].m_fGap = fGap;
    }
    for (i32x i = 2 + _roClass.m_iFixed; i < _iCount; ++i)
        _poOut[i].m_fGap = _poRandom->m_fn_fRandRange(0.0f, _roClass.m_fRest);
    if (_roClass.m_fHigh > 0.0f && _iCount > 1)
    {
        f32x fSum = 0.0f;
        // The raw total has to be complete before the next loop starts to overwrite the gaps.
        for (i32x i = 0; i < _iCount; ++i)
            fSum += _poOut[i].m_fGap;
        for (i32x i = 1; i < _iCount; ++i)
        {
            // Each gap becomes its share of the raw total times a freshly drawn spread: a raw 3
            // out of 300 with a spread of 200 becomes 2. If the winner carries no gap, the last
            // rider therefore ends between m_fLow and m_fHigh behind him. A total of 0 gives gaps
            // of 0 instead of a division by zero.
            const f32x fSpread = _poRandom->m_fn_fRandRange(_roClass.m_fLow, _roClass.m_fHigh);
            _poOut[i].m_fGap = fSum > 0.0f ? fSpread * _poOut[i].m_fGap / fSum : 0.0f;
        }
    }
}

// The first 15 % of places, then those up to 45 %, then the rest. With 50 entries the limits are
// 7.5 and 22.5, so places 0-7 are class 0, 8-22 class 1 and 23-49 class 2.
i32x fn_iPlaceClass(i32x _iPlace, i32x _iCount)
{
    return f32x(_iPlace) < 0.15f * f32x(_iCount) ? 0 : f32x(_iPlace) < 0.45f * f32x(_iCount) ? 1 : 2;
}

// Effort ranges by length of the mountain and team time trials.
const f32x (&fn_rafLongEfforts(f32x _fLength))[3][2]
{
    // Rows are the place classes, columns the bounds of the draw. The tables are static because a
    // reference to one of them is returned.
    static const f32x s_aShort[3][2] = {{2.0f, 3.0f}, {1.5f, 3.0f}, {1.0f, 2.5f}};
    static const f32x s_aMiddle[3][2] = {{3.0f, 4.0f}, {2.5f, 4.0f}, {2.0f, 3.5f}};
    static const f32x s_aLong[3][2] = {{4.0f, 5.0f}, {3.5f, 5.0f}, {3.0f, 4.5f}};
    // The limits belong to the longer class: a length of exactly 10 takes the middle table and
    // exactly 45 the long one.
    return _fLength < 10.0f ? s_aShort : _fLength < 45.0f ? s_aMiddle : s_aLong;
}

// Reads the index as the finishing place, so it must run after the ranking. One number is drawn
// per rider, whatever his class.
void fn_vEfforts(SimulationEntry *_poOut, i32x _iCount, const f32x (&_ra3x2_fRange)[3][2], CRandom *_poRandom)
{
    for (i32x i = 0; i < _iCount; ++i)
    {
        const i32x c = fn_iPlaceClass(i, _iCount);
        _poOut[i].m_fEffort = _poRandom->m_fn_fRandRange(_ra3x2_fRange[c][0], _ra3x2_fRange[c][1]);
    }
}
} // namespace

i32x fn_iSimRandInt(CRandom *_poRandom, i32x _iMin, i32x _iMax)
{
    // This is the empty range that a count of zero produces, as in 0 to -1. The minimum is
    // returned without drawing.
    if (_iMax == _iMin - 1)
    {
        ZV_ASSERT(false, "Invalid random max");
        return _iMin;
    }
    return _poRandom->m_fn_iRandRange(_iMin, _iMax);
}

// Copies the figures the formulas need; a null rider gives a default SimulationCarac.
SimulationCarac fn_oSimulationCarac(const IRS2_CAbstractCyclist *_poCyclist)
{
    SimulationCarac o;
    if (!_poCyclist)
        return o;
    const IRS2_CAbstractCyclist::SCarac &c = _poCyclist->m_fn_roGetCarac();
    o.m_fFlat = c.m_fFlat;
    o.m_fMountain = c.m_fMountain;
    o.m_fSprint = c.m_fSprint;
    o.m_fAcceleration = c.m_fAcceleration;
    o.m_fCobble = c.m_fCobble;
    o.m_fTimeTrial = c.m_fTimeTrial;
    o.m_fRecup = c.m_fRecup;
    o.m_fEndurance = c.m_fEndurance;
    o.m_fRecovery = c.m_fRecovery;
    // Taken from the raw record, unlike the other figures, which come from m_fn_roGetCarac.
    // Situation 2 is the one that uses it.
    o.m_fRecup0 = _poCyclist->m_afRawCarac[s_iRawRecup];
    return o;
}

// A weighted sum in which the higher score ranks first. x is the day draw, where a low band gives
// the larger multiplier; a is the context, which the time trials fill with the length; r is the
// luck of this ranking, from 0 to 1.
f32x fn_fSimulationScore(const SimulationCarac &c, f32x x, f32x a, i32x _iSituation, f32x r)
{
    // Shared by most cases; situation 2 uses band C instead, and 19 and 20 use band B.
    const i32x A = fn_iBandA(x);
    switch (_iSituation)
    {
    case 0:
    case 11:
    case 14:
    case 17:
    {
        static const f32x m[4] = {4.2f, 4.0f, 3.0f, 2.0f};
        // From 190 on, endurance counts four times as much and luck less. With sprint 80,
        // endurance 70, flat 75, x = 50, a = 200 and r = 0.5 the score is 320 + 140 + 7.5 + 75 =
        // 542.5.
        const f32x e = a < 190.0f ? 0.5f : 2.0f, d = a < 190.0f ? 0.25f : 0.15f;
        return m[A] * c.m_fSprint + e * c.m_fEndurance + d * r * 100.0f + c.m_fFlat;
    }
    case 1:
    {
        // Here the day draw scales the luck and not a skill: up to 300 points in band 0, none at
        // all in band 3.
        static const f32x k[4] = {3.0f, 2.0f, 1.0f, 0.0f};
        // The subtracted figures push climbers and sprinters down, so a high mountain value costs
        // twice its size.
        return 2.0f * c.m_fFlat + c.m_fRecovery + c.m_fAcceleration - 2.0f * c.m_fMountain - c.m_fSprint + k[A] * r * 100.0f;
    }
    case 2:
    {
        static const f32x m[4] = {4.2f, 4.0f, 3.7f, 3.5f};
        return m[fn_iBandC(x)] * c.m_fEndurance + 2.0f * c.m_fFlat + c.m_fRecovery + c.m_fRecup0 + s_f15 * r;
    }
    case 3:
    {
        static const f32x m[4] = {2.7f, 2.5f, 2.0f, 1.5f};
        return m[A] * c.m_fSprint + c.m_fFlat + s_f30 * r;
    }
    case 4:
    {
        // Both the mountain weight and the luck depend on the band. In band 3 the mountain figure
        // drops out and luck adds at most 10 points.
        static const f32x m[4] = {1.2f, 1.0f, 0.5f, 0.0f}, k[4] = {0.3f, 0.3f, 0.1f, 0.1f};
        return m[A] * c.m_fMountain + c.m_fSprint + c.m_fFlat - c.m_fRecovery + k[A] * r * 100.0f;
    }
    case 5:
    {
        // The same skills and multipliers as situation 4, but with a fixed luck weight in place of
        // the one by band.
        static const f32x m[4] = {1.2f, 1.0f, 0.5f, 0.0f};
        return m[A] * c.m_fMountain + c.m_fSprint + c.m_fFlat - c.m_fRecovery + s_f30 * r;
    }
    case 6:
    {
        static const f32x m[4] = {3.7f, 3.5f, 3.0f, 2.5f};
        return m[A] * c.m_fMountain + 0.5f * c.m_fSprint + s_f30 * r;
    }
    case 7:
    {
        static const f32x m[4] = {4.7f, 4.5f, 4.2f, 3.9f};
        return m[A] * c.m_fMountain + 2.0f * c.m_fRecovery + c.m_fEndurance + c.m_fRecup + s_f15 * r;
    }
    case 8:
    {
        static const f32x m[4] = {2.7f, 2.5f, 2.0f, 1.5f};
        return m[A] * c.m_fSprint + 2.0f * c.m_fMountain + c.m_fAcceleration + 10.0f * r;
    }
    case 9:
    {
        static const f32x k[4] = {3.0f, 2.0f, 1.0f, 0.0f};
        return c.m_fAcceleration + c.m_fMountain + c.m_fFlat - c.m_fEndurance + k[A] * r * 100.0f;
    }
    case 10:
    {
        static const f32x m[4] = {4.2f, 4.0f, 3.8f, 3.5f};
        // The limit is inclusive: at 210 endurance still counts 1.5 times, beyond it twice.
        return m[A] * c.m_fMountain + (a <= 210.0f ? 1.5f : 2.0f) * c.m_fEndurance + 0.5f * c.m_fFlat + s_f15 * r;
    }
    case 12:
    {
        static const f32x k[4] = {3.0f, 2.0f, 1.0f, 0.0f};
        return 1.5f * c.m_fFlat + c.m_fAcceleration + c.m_fMountain - c.m_fRecovery - c.m_fEndurance + k[A] * r * 100.0f;
    }
    case 13:
    {
        static const f32x m[4] = {4.7f, 4.5f, 4.0f, 3.5f};
        return 2.0f * (c.m_fEndurance + c.m_fFlat) + m[A] * c.m_fCobble + 20.0f * r;
    }
    case 15:
    {
        static const f32x k[4] = {3.0f, 2.0f, 1.0f, 0.0f};
        return 2.0f * c.m_fFlat + c.m_fRecovery + c.m_fCobble + c.m_fAcceleration - 2.0f * c.m_fMountain + k[A] * r * 100.0f;
    }
    case 16:
    {
        static const f32x m[4] = {4.7f, 4.5f, 4.2f, 4.0f};
        // Past 210 endurance rises from 1.5 to 2, while the mountain weight is 2 on both sides.
        const f32x t = a <= 210.0f ? 1.5f * c.m_fEndurance + 2.0f * c.m_fMountain : 2.0f * (c.m_fEndurance + c.m_fMountain);
        return m[A] * c.m_fCobble + t + c.m_fFlat - c.m_fRecup + s_f15 * r;
    }
    case 18:
    {
        static const f32x k[4] = {3.0f, 2.0f, 1.0f, 0.0f};
        return 1.5f * c.m_fCobble + c.m_fAcceleration + c.m_fMountain + c.m_fFlat - c.m_fRecovery - c.m_fEndurance +
               k[A] * r * 100.0f;
    }
    case 19:
    {
        // Time trials of 25 or longer weigh the time trial skill half a point more in every band.
        static const f32x mLong[4] = {4.2f, 4.0f, 3.8f, 3.5f}, mShort[4] = {3.7f, 3.5f, 3.3f, 3.0f};
        const i32x B = fn_iBandB(x);
        const f32x m = a >= 25.0f ? mLong[B] : mShort[B];
        // The supporting skill changes with the length: acceleration below 10, recovery below 25,
        // then endurance, which counts more from 45. At a = 20 and x = 50 the score is 3.5 times
        // the time trial figure plus half the recovery plus luck.
        const f32x t = a < 10.0f ? 0.5f * c.m_fAcceleration : a < 25.0f ? 0.5f * c.m_fRecovery
                     : a < 45.0f ? 0.5f * c.m_fEndurance : 0.75f * c.m_fEndurance;
        return m * c.m_fTimeTrial + t + s_f15 * r;
    }
    case 20:
    {
        static const f32x mLong[4] = {3.7f, 3.5f, 3.3f, 3.0f}, mShort[4] = {3.2f, 3.0f, 2.8f, 2.6f};
        const i32x B = fn_iBandB(x);
        const f32x m = a >= 20.0f ? mLong[B] : mShort[B];
        // Below 20 recovery supports the climbing figure, with half the weight under 15; from 20
        // on endurance and the time trial figure share that part.
        const f32x t = a < 15.0f ? 0.25f * c.m_fRecovery : a < 20.0f ? 0.5f * c.m_fRecovery
                                                         : 0.25f * (c.m_fEndurance + c.m_fTimeTrial);
        return m * c.m_fMountain + t + 5.0f * r;
    }
    // No luck and no day draw: the order follows the mountain figure alone.
    case 23:
        return c.m_fMountain;
    // Pure chance, regardless of the rider's figures.
    case 24:
        return r;
    // Numbers without a case, such as 21 and 22, give everyone 0.
    default:
        return 0.0f;
    }
}

// Scores and sorts the entries in place. An empty list, a situation outside 0-24 or the team time
// trial leaves them as they were.
void fn_vSimulationRank(SimulationEntry *_poEntries, i32x _iCount, f32x _fContext, i32x _iSituation, CRandom *_poRandom)
{
    if (!_poEntries || _iCount <= 0 || _iSituation == eSimSituation_TeamTimeTrial || _iSituation > 24 || _iSituation < 0)
        return;
    for (i32x i = 0; i < _iCount; ++i)
    {
        // Climbers are ranked without a draw, so that call does not advance the random generator;
        // otherwise each entry takes one number.
        const f32x r = _iSituation == eSimSituation_Climbers ? 0.0f : _poRandom->m_fn_fRandRange(0.0f, 1.0f);
        _poEntries[i].m_fScore = fn_fSimulationScore(fn_oSimulationCarac(_poEntries[i].m_poCyclist),
                                                     _poEntries[i].m_fDayDraw, _fContext, _iSituation, r);
    }
    fn_vSortByScore(_poEntries, _iCount);
}

// The team counterpart of fn_vSimulationRank, which accepts no situation but the team time trial.
// The riders inside a team are not reordered.
void fn_vSimulationRankTeams(SimulationTeamEntry *_poTeams, i32x _iCount, f32x, i32x _iSituation, CRandom *_poRandom)
{
    if (!_poTeams || _iCount <= 0 || _iSituation != eSimSituation_TeamTimeTrial)
        return;
    for (i32x t = 0; t < _iCount; ++t)
    {
        SimulationTeamEntry &roTeam = _poTeams[t];
        const f32x y = roTeam.m_fTeamDraw;
        // One multiplier for the whole team, from its own draw: 50 gives 3.5, 97 gives 3.45.
        const f32x m = y < 2.0f ? 3.55f : y < 95.0f ? 3.5f : y < 98.0f ? 3.45f : 3.4f;
        f32x fScore = 0.0f;
        for (i32x j = 0; j < std::min(roTeam.m_iNumRiders, i32x(IRS2_SIM_TEAM_RIDERS)); ++j)
        {
            const f32x r = _poRandom->m_fn_fRandRange(0.0f, 1.0f);
            // A sum and not an average, so every further rider raises the team's score. A time
            // trial figure of 70 with r = 0.4 adds 245 + 2 = 247 at the usual multiplier.
            fScore += m * fn_oSimulationCarac(roTeam.m_a9_oRiders[j].m_poCyclist).m_fTimeTrial + 5.0f * r;
        }
        roTeam.m_fTeamScore = fScore;
    }
    std::stable_sort(_poTeams, _poTeams + _iCount, [](const SimulationTeamEntry &a, const SimulationTeamEntry &b)
                     { return a.m_fTeamScore > b.m_fTeamScore; });
}

// ---------------------------------------------------------------- simulators against the clock

void fn_vSimulateTimeTrial(const SimulationEntry *_poIn, SimulationEntry *_poOut, i32x &_riCount, f32x, f32x _fLength,
                           CRandom *_poRandom)
{
    // The clamp bounds the copy below, so _poOut needs room for that many entries. The caller's
    // count is not changed.
    const i32x n = std::clamp(_riCount, 0, i32x(MAX_MANAGED_CYCLISTS));
    ZV_ASSERT(n > 10, "very few cyclists in race...");
    std::copy(_poIn, _poIn + n, _poOut);
    // Ranking comes before gaps and efforts, which are both given out by finishing place.
    fn_vSimulationRank(_poOut, n, _fLength, eSimSituation_TimeTrial, _poRandom);
    // Classes by length. In the shortest both spread bounds are 0, so its raw gaps stay as drawn;
    // the others are scaled to the given spread.
    static const SGapClass s_a4_oClass[4] = {
        {5.0f, 8, 3.0f, 0.5f, 0.0f, 0.0f, {{1.0f, 2.0f}, {1.0f, 1.5f}, {0.5f, 1.5f}}},
        {20.0f, 8, 15.0f, 10.0f, 180.0f, 240.0f, {{2.5f, 3.5f}, {2.0f, 3.0f}, {1.5f, 3.0f}}},
        {45.0f, 8, 25.0f, 15.0f, 420.0f, 540.0f, {{2.5f, 3.5f}, {2.0f, 3.0f}, {1.5f, 3.0f}}},
        {90.0f, 3, 60.0f, 30.0f, 600.0f, 720.0f, {{4.0f, 5.0f}, {3.5f, 5.0f}, {3.0f, 4.5f}}}};
    // A length of 30 falls in the third class: the second rider draws up to 45, the next eight up
    // to 25 and the rest up to 15, before scaling to 420-540.
    const SGapClass &roClass = s_a4_oClass[_fLength < 10.0f ? 0 : _fLength < 25.0f ? 1 : _fLength < 45.0f ? 2 : 3];
    fn_vTimeTrialGaps(_poOut, n, roClass, _poRandom);
    fn_vEfforts(_poOut, n, roClass.m_a3_a2_fEffort, _poRandom);
}

// Follows the same path as fn_vSimulateTimeTrial, but takes its efforts from the shared table by
// length.
void fn_vSimulateMountainTimeTrial(const SimulationEntry *_poIn, SimulationEntry *_poOut, i32x &_riCount, f32x,
                                   f32x _fLength, CRandom *_poRandom)
{
    const i32x n = std::clamp(_riCount, 0, i32x(MAX_MANAGED_CYCLISTS));
    ZV_ASSERT(n > 10, "very few cyclists in race...");
    std::copy(_poIn, _poIn + n, _poOut);
    fn_vSimulationRank(_poOut, n, _fLength, eSimSituation_MountainTimeTrial, _poRandom);
    // The effort rows are left at zero because this simulator does not read them.
    static const SGapClass s_a3_oClass[3] = {{60.0f, 3, 30.0f, 20.0f, 300.0f, 420.0f, {}},
                                             {75.0f, 3, 45.0f, 30.0f, 420.0f, 540.0f, {}},
                                             {90.0f, 3, 60.0f, 40.0f, 480.0f, 600.0f, {}}};
    fn_vTimeTrialGaps(_poOut, n, s_a3_oClass[_fLength < 15.0f ? 0 : _fLength < 20.0f ? 1 : 2], _poRandom);
    // Gaps and efforts have separate length limits: a length of 12 uses the first gap class but
    // the middle effort table.
    fn_vEfforts(_poOut, n, fn_rafLongEfforts(_fLength), _poRandom);
}

void fn_vSimulateTeamTimeTrial(const SimulationTeamEntry *_poIn, SimulationTeamEntry *_poOut, i32x &_riCount, f32x,
                               f32x _fLength, CRandom *_poRandom)
{
    const i32x T = std::clamp(_riCount, 0, i32x(IRS2_SIM_MAX_TEAMS));
    // With no team the output array is left untouched.
    if (T < 1)
        return;
    std::copy(_poIn, _poIn + T, _poOut);
    fn_vSimulationRankTeams(_poOut, T, _fLength, eSimSituation_TeamTimeTrial, _poRandom);
    // Largest gap for the second team, then for the third to fifth, then for the rest, each
    // growing with the length. These gaps are kept as drawn, without scaling to a spread.
    const f32x g1 = _fLength < 35.0f ? 20.0f : _fLength < 50.0f ? 45.0f : 60.0f;
    const f32x g2 = _fLength < 35.0f ? 15.0f : _fLength < 50.0f ? 30.0f : 45.0f;
    const f32x g3 = _fLength < 35.0f ? 10.0f : _fLength < 50.0f ? 20.0f : 25.0f;
    if (T > 1)
        _poOut[1].m_fGap = _poRandom->m_fn_fRandRange(0.0f, g1);
    // All three draws are made even with fewer teams, so the numbers drawn afterwards do not
    // depend on whether these places are filled.
    for (i32x i = 2; i <= 4; ++i)
    {
        const f32x fGap = _poRandom->m_fn_fRandRange(0.0f, g2);
        if (i < T)
            _poOut[i].m_fGap = fGap;
    }
    for (i32x i = 5; i < T; ++i)
        _poOut[i].m_fGap = _poRandom->m_fn_fRandRange(0.0f, g3);
    const f32x(&ra3x2_fRange)[3][2] = fn_rafLongEfforts(_fLength);
    for (i32x m = 0; m < T; ++m)
    {
        // The class follows the team's place, but each rider then draws his own effort within it.
        const i32x c = fn_iPlaceClass(m, T);
        for (i32x j = 0; j < std::min(_poOut[m].m_iNumRiders, i32x(IRS2_SIM_TEAM_RIDERS)); ++j)
            _poOut[m].m_a9_oRiders[j].m_fEffort = _poRandom->m_fn_fRandRange(ra3x2_fRange[c][0], ra3x2_fRange[c][1]);
    }
}

// ---------------------------------------------------------------- the driver

bool IRS2_CAbstractRace::m_fn_bCanQuickSimulate() const
{
    // Quick simulation knows only classics and tours; this is tested before the race form, so it
    // applies to time trials too.
    if (m_eRuleType_Race != eAIRuleType_Race_Classic && m_eRuleType_Race != eAIRuleType_Race_Tour)
    {
        ZV_ASSERT(false, "uncoded case");
        return false;
    }
    if (m_iProfileKind < 0 || m_iProfileKind > eAIRuleType_Stage_Cobble_Hill)
    {
        ZV_ASSERT(false, "uncoded case");
        return false;
    }
    // A team time trial is accepted on any profile in range, because its simulator does not look
    // at the profile.
    if (m_iRaceForm == IRS2_RACE_FORM_TeamTimeTrial)
        return true;
    if (m_iRaceForm == IRS2_RACE_FORM_TimeTrial)
    {
        // Flat, hill and mountain time trials can be simulated whether or not there is a route.
        if (m_iProfileKind <= eAIRuleType_Stage_Mountain)
            return true;
        // Without a route there is no real-time race to fall back on: the cobbles are ridden
        // as the flat or hilly road they lie on.
        if (!m_poSpline)
            return true;
        ZV_ASSERT(false, "uncoded case");
        return false;
    }
    return true;
}

// Collects the riders, lets the simulator of the race form rank them and set gaps and efforts,
// then turns the gaps into arrival times. The results go to the last sprint of the stage and, when
// there is a database, to the riders' rows. All draws come from one generator, so their order is
// part of the outcome.
void IRS2_CAbstractRace::m_fn_vQuickSimulate()
{
    DBS_CDatabase *poDb = RegFire0(GetGameManagerDB);
    CRandom *poRandom = fn_poGetRandom();
    const i32x n = std::min(m_poCyclistManager->m_fn_iGetNumValidCyclist(), i32x(MAX_MANAGED_CYCLISTS));
    // This speed stands when no simulator sets another. It is drawn in any case, so removing it
    // would shift every later draw.
    f32x fSpeed = poRandom->m_fn_fRandRange(50.0f, 55.0f);

    const i32x iNumCheckpoints = m_poSprintManager->m_fn_iGetNumSprints();
    ZV_ASSERT(iNumCheckpoints > 0, "All stages must have at least 1 sprint (arrival)");
    // The last sprint in the list is taken as the finish, and all times are recorded on it.
    IRS2_CSprint *poArrival = iNumCheckpoints > 0 ? m_poSprintManager->m_fn_poGetSprint(iNumCheckpoints - 1) : nullptr;
    const f32x fLength = poDb ? DBS_CAccessor(poDb, 0x9513).fGet(EROW_Key, m_iStageId) : 0.0f;
    if (n <= 0)
        return;
    if (!poArrival)
    {
        Log::m_fn_poPrint("[server] stage %d: no arrival, nothing recorded\n", m_iStageId);
        return;
    }

    SimulationEntry a200_oIn[MAX_MANAGED_CYCLISTS];
    SimulationEntry a200_oOut[MAX_MANAGED_CYCLISTS];
    i32x iCount = 0;
    for (i32x i = 0; i < n; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        if (!poCyclist)
            continue;
        // Filled without holes: a missing rider is skipped and iCount, not i, gives the place.
        SimulationEntry &roEntry = a200_oIn[iCount++];
        roEntry.m_poCyclist = poCyclist;
        roEntry.m_fDayDraw = poRandom->m_fn_fRandRange(0.0f, 100.0f);
        const i32x iRank = poCyclist->m_fn_roGetClassification(1).m_iSecond;
        // Lower draws fall in better bands, so this favours the leaders of classification 1. In
        // band A a first place reaches band 0 with a draw below 12 instead of below 2; results
        // below zero count as band 0 as well.
        roEntry.m_fDayDraw -= iRank == 1 ? 10.0f : iRank <= 5 ? 5.0f : 0.0f;
    }

    SimulationTeamEntry a32_oTeamsIn[IRS2_SIM_MAX_TEAMS];
    SimulationTeamEntry a32_oTeamsOut[IRS2_SIM_MAX_TEAMS];
    i32x iNumTeams = 0;
    const bool bTeamTrial = m_iRaceForm == IRS2_RACE_FORM_TeamTimeTrial;
    if (bTeamTrial)
    {
        for (i32x t = 0; t < m_poTeamManager->m_fn_iGetNumValidTeam() && iNumTeams < IRS2_SIM_MAX_TEAMS; ++t)
        {
            IRS2_CTeam *poTeam = m_poTeamManager->m_fn_poGetValidTeam(t);
            if (!poTeam)
                continue;
            SimulationTeamEntry &roTeam = a32_oTeamsIn[iNumTeams++];
            // Riders beyond the fixed size of a team entry are left out of the simulation.
            for (i32x j = 0; j < poTeam->m_fn_iGetNumCyclists() && roTeam.m_iNumRiders < IRS2_SIM_TEAM_RIDERS; ++j)
                roTeam.m_a9_oRiders[roTeam.m_iNumRiders++].m_poCyclist = poTeam->m_fn_poGetCyclist(j);
            roTeam.m_fTeamDraw = poRandom->m_fn_fRandRange(0.0f, 100.0f);
        }
    }

    // The simulator of the stage and its average speed.
    bool bSimulated = true;
    i32x iProfile = m_iProfileKind;
    if (m_iRaceForm == IRS2_RACE_FORM_TimeTrial)
    {
        // A cobbled time trial without a route is ridden as its road.
        if (iProfile == eAIRuleType_Stage_Cobble_Flat)
            iProfile = eAIRuleType_Stage_Flat;
        else if (iProfile == eAIRuleType_Stage_Cobble_Hill)
            iProfile = eAIRuleType_Stage_Hill;
        switch (iProfile)
        {
        case eAIRuleType_Stage_Flat: fSpeed = poRandom->m_fn_fRandRange(50.0f, 55.0f); break;
        case eAIRuleType_Stage_Hill: fSpeed = poRandom->m_fn_fRandRange(42.0f, 48.0f); break;
        case eAIRuleType_Stage_Mountain: fSpeed = poRandom->m_fn_fRandRange(25.0f, 30.0f); break;
        // No simulator fits, so the speed drawn at the start remains and the fallback below fills
        // the results.
        default: bSimulated = false; break;
        }
        // Converts km/h into km per millisecond, the unit in which the arrival time is worked out
        // as well.
        const f32x fMs = fSpeed / 3600.0f * 0.001f;
        if (iProfile == eAIRuleType_Stage_Mountain)
            fn_vSimulateMountainTimeTrial(a200_oIn, a200_oOut, iCount, fMs, fLength, poRandom);
        else if (bSimulated)
            fn_vSimulateTimeTrial(a200_oIn, a200_oOut, iCount, fMs, fLength, poRandom);
    }
    else if (bTeamTrial)
    {
        fSpeed = poRandom->m_fn_fRandRange(48.0f, 56.0f);
        fn_vSimulateTeamTimeTrial(a32_oTeamsIn, a32_oTeamsOut, iNumTeams, fSpeed / 3600.0f * 0.001f, fLength, poRandom);
        // Flattened team by team, every rider with his team's score, the first with its gap.
        iCount = 0;
        for (i32x t = 0; t < iNumTeams; ++t)
            for (i32x j = 0; j < a32_oTeamsOut[t].m_iNumRiders && iCount < MAX_MANAGED_CYCLISTS; ++j)
            {
                SimulationEntry &roEntry = a200_oOut[iCount++];
                roEntry = a32_oTeamsOut[t].m_a9_oRiders[j];
                roEntry.m_fScore = a32_oTeamsOut[t].m_fTeamScore;
                // The whole team gets one time: the driver adds up the gaps, so a gap on each
                // rider would count it several times.
                roEntry.m_fGap = j == 0 ? a32_oTeamsOut[t].m_fGap : 0.0f;
            }
    }
    else
        bSimulated = m_fn_bSimulateRoad(a200_oIn, a200_oOut, iCount, fSpeed, fLength);

    // Without a simulated result everyone is recorded in the order of the list, with the same time
    // and no effort.
    if (!bSimulated)
    {
        ZV_ASSERT(false, "uncoded case");
        iCount = 0;
        // Runs over all n slots and counts anew, as the simulators receive iCount by reference;
        // unused slots are passed over by their null rider.
        for (i32x i = 0; i < n; ++i)
            if (a200_oIn[i].m_poCyclist)
            {
                a200_oOut[iCount] = a200_oIn[i];
                a200_oOut[iCount].m_fGap = 0.0f;
                a200_oOut[iCount].m_fEffort = 0.0f;
                ++iCount;
            }
    }

    // The winner's time before gaps, in milliseconds: 50 km at 50 km/h gives 3,600,000. A speed of
    // 0 gives 0 instead of a division by zero.
    f32x fTime = fSpeed > 0.0f ? fLength / (fSpeed / 3600.0f * 0.001f) : 0.0f;
    if (poDb)
    {
        DBS_CAccessor oOrder(poDb, 0x8902);
        oOrder.Sort(-1);
    }

    // Hidden mode: the player's riders take the best places.
    if (poDb)
    {
        DBS_CAccessor oCode(poDb, 0x1E04), oHidden(poDb, 0x3611), oUserTeam(poDb, 0x3A0B);
        const char *szCode = oCode.GetNumRows() > 0 ? oCode.szGet(EROW_Index, 0) : nullptr;
        if (szCode && std::strcmp(szCode, "quokkajumpbyfrogs") == 0 && oHidden.GetNumRows() > 0 &&
            oHidden.iGet(EROW_Index, 0) == 1)
        {
            const i32x iTeam = oUserTeam.GetNumRows() > 0 ? oUserTeam.iGet(EROW_Index, 0) : 0;
            DBS_CAccessor oTeamOf(poDb, 0x1105);
            i32x iFront = 0;
            bool bMoved = false;
            for (i32x k = 0; k < iCount; ++k)
            {
                if (oTeamOf.iGet(EROW_Key, a200_oOut[k].m_poCyclist->m_iIdCyclist) != iTeam)
                    continue;
                // Set only when a rider really changes place, so nothing is logged if the team
                // already fills the front.
                bMoved = bMoved || k != iFront;
                // Only the riders change places; score, gap and effort stay with the position.
                // With own riders U and V, the order A B U C V becomes U B A C V and then U V A C
                // B.
                std::swap(a200_oOut[k].m_poCyclist, a200_oOut[iFront].m_poCyclist);
                ++iFront;
            }
            if (bMoved)
                Log::m_fn_poPrint("[server] warning: hidden mode moved the riders of team %d to the front\n", iTeam);
        }
    }

    DBS_CAccessor oFatigue(poDb, 0x116E), oRecovery(poDb, 0x115D);
    for (i32x k = 0; k < iCount; ++k)
    {
        SimulationEntry &roEntry = a200_oOut[k];
        // Each gap is to the rider ahead, so the sum runs on: gaps of 0, 5 and 3 put the third
        // rider 8 seconds behind the first.
        fTime += roEntry.m_fGap * 1000.0f;
        // 2147483520 is the largest f32 below 2^31. From there on the conversion could overflow,
        // so the time is capped at the largest i32x.
        const i32x iTime = fTime < 2147483520.0f ? i32x(fTime) : 0x7FFFFFFF;
        poArrival->m_fn_iRecordCyclist(roEntry.m_poCyclist, roEntry.m_poCyclist->m_iIdCyclist, iTime);
        if (poDb)
        {
            // An effort of 3 writes 60 here and 63 below. At 5 this value reaches 100, while the
            // other would be 105 and is cut to 100.
            oFatigue.fSet(EROW_Key, roEntry.m_poCyclist->m_iIdCyclist, roEntry.m_fEffort * 20.0f);
            oRecovery.fSet(EROW_Key, roEntry.m_poCyclist->m_iIdCyclist, std::min(roEntry.m_fEffort * 21.0f, 100.0f));
        }
    }
}

// Picks the speed and gathers the day's data for the road simulator. A false result tells the
// driver to use its fallback.
bool IRS2_CAbstractRace::m_fn_bSimulateRoad(const SimulationEntry *_poIn, SimulationEntry *_poOut, i32x &_riCount,
                                            f32x &_rfSpeed, f32x _fLength)
{
    // Refused before the speed is touched, so the caller keeps the one it drew at the start.
    if (m_iProfileKind < 0 || m_iProfileKind > eAIRuleType_Stage_Cobble_Hill ||
        (m_eRuleType_Race != eAIRuleType_Race_Classic && m_eRuleType_Race != eAIRuleType_Race_Tour))
        return false;
    f32x fLow = 0.0f, fHigh = 0.0f;
    fn_vSimRoadSpeedRange(m_eRuleType_Race, m_iProfileKind, fLow, fHigh);
    // Handed back through the reference because the driver needs it for the winner's time.
    _rfSpeed = fn_poGetRandom()->m_fn_fRandRange(fLow, fHigh);
    SimulationRoadDay oDay;
    oDay.m_poSprints = m_poSprintManager;
    oDay.m_poDatabase = m_poDatabase;
    oDay.m_poRandom = fn_poGetRandom();
    oDay.m_iRaceId = m_iRaceId;
    // The same km per millisecond as in the driver, while _rfSpeed itself stays in km/h.
    oDay.m_fSpeed = _rfSpeed / 3600.0f * 0.001f;
    oDay.m_fLength = _fLength;
    // Without a database these two fields keep the defaults of SimulationRoadDay.
    if (m_poDatabase)
    {
        oDay.m_iK24 = i32x(DBS_CAccessor(m_poDatabase, 0x9518).fGet(EROW_Key, m_iStageId));
        oDay.m_iStageNumber = DBS_CAccessor(m_poDatabase, 0x9512).iGet(EROW_Key, m_iStageId);
    }
    // The rider count goes on by reference, so the road simulator can change the number of entries
    // the driver records.
    return fn_bSimulateRoadStage(m_eRuleType_Race, m_iProfileKind, _poIn, _poOut, _riCount, oDay);
}
