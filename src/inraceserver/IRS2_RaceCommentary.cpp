// The commentary cues of a normal race, and the race's gathering of the situation they read.
#include "inraceserver/IRS2_RaceCommentary.h"
#include "inraceserver/CyclistNormalPhysio.h"
#include "inraceserver/IRS2_Event.h"
#include "inraceserver/IRS2_Race_Normal.h"
#include "stagebuilder/Spline.h"
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
// Levels of the gap flags, in tenths of a second.
const f32x s_a5_fGapLevel[IRS2_CRaceCommentary::NUM_GAP_LEVELS] = {60.0f, 120.0f, 300.0f, 420.0f, 540.0f};
} // namespace

// The position of a cue here is also the position of its flag in m_a19_bOnce. A cue missing from
// this list can't go out through m_fn_bEmitOnce, so a new once-only cue needs an entry here and a
// larger NUM_ONCE_CUES.
const i32x IRS2_CRaceCommentary::s_a19_iOnceCue[NUM_ONCE_CUES] = {77, 71, 70, 69, 68, 67, 96, 28, 29, 31,
                                                                  39, 38, 36, 34, 33, 91, 89, 93, 94};

// The last-cue times start at 0, so their waits count from race time 0: cue 44, for one, can't go
// out in the first 180 s. The relay average starts at 50, the value the first full minute is
// compared with.
IRS2_CRaceCommentary::IRS2_CRaceCommentary(IRS2_CNormalRace *_poRace, IRS2_CRaceContext *_poContext)
    : m_poRace(_poRace), m_poContext(_poContext), m_fGapClock(0.0f), m_iLastMainRank(0), m_fLastGap(0.0f),
      m_a5_bGapGrowing{}, m_a5_bGapShrinking{}, m_fRelayClock(0.0f), m_fRelaySum(0.0f), m_fRelayAverage(50.0f),
      m_fLastPressureTime(0.0f), m_a19_bOnce{}, m_fLastAttackCountTime(0.0f), m_poLastLeader(nullptr),
      m_fLastLeaderCueTime(0.0f), m_fLastExhaustionCueTime(0.0f)
{
}

bool IRS2_CRaceCommentary::m_fn_bWasEmitted(i32x _iCue) const
{
    for (i32x i = 0; i < NUM_ONCE_CUES; ++i)
        if (s_a19_iOnceCue[i] == _iCue)
            return m_a19_bOnce[i] != 0;
    // A cue outside the table reads as not emitted, even when m_fn_vEmit has sent it.
    return false;
}

void IRS2_CRaceCommentary::m_fn_vEmit(i32x _iCue, bool _bAlways, i32x _iCyclistId)
{
    fn_vSendSoundEvent(m_poContext, _iCue, _bAlways, _iCyclistId);
}

// False means either that the cue was already used or that it isn't in the table. Callers that
// stop after one cue per step rely on true meaning that a cue was sent just now.
bool IRS2_CRaceCommentary::m_fn_bEmitOnce(i32x _iCue, bool _bAlways)
{
    for (i32x i = 0; i < NUM_ONCE_CUES; ++i)
        if (s_a19_iOnceCue[i] == _iCue)
        {
            if (m_a19_bOnce[i])
                return false;
            m_a19_bOnce[i] = 1;
            m_fn_vEmit(_iCue, _bAlways);
            return true;
        }
    return false;
}

void IRS2_CRaceCommentary::m_fn_vResetGapFlags()
{
    for (i32x i = 0; i < NUM_GAP_LEVELS; ++i)
        m_a5_bGapGrowing[i] = m_a5_bGapShrinking[i] = 0;
}

// m_fLastPressureTime is left alone, so the 180 s between steady-pressure cues also holds across a
// reset.
void IRS2_CRaceCommentary::m_fn_vResetRelay()
{
    m_fRelayAverage = 50.0f;
    m_fRelaySum = 0.0f;
    m_fRelayClock = 0.0f;
}

void IRS2_CRaceCommentary::m_fn_vUpdate(f32x _fDt)
{
    if (!m_poRace)
        return;
    // The gather doesn't write every field: without zones it leaves the zone fields alone, and it
    // adds the eating riders to the count already there. Without this clearing, old zones would
    // linger and the count would grow from step to step.
    m_oSituation = IRS2_SCommentarySituation{};
    if (m_poRace->m_fn_bGatherCommentarySituation(m_oSituation))
        m_fn_vStep(m_oSituation, _fDt);
}

// Reads only the situation and the state kept here, never m_poRace. Without a leader nothing
// moves, the gap and relay clocks included.
void IRS2_CRaceCommentary::m_fn_vStep(const IRS2_SCommentarySituation &_roSituation, f32x _fDt)
{
    const IRS2_SCommentarySituation &S = _roSituation;
    if (!S.m_poLeader)
        return;
    m_fn_vProgressCues(S);
    // A final-kilometre cue takes the place of the gap cues for this step; they are tried again on
    // the next one.
    if (!m_fn_bFinalKilometreCues(S))
        m_fn_vGapCues(S);
    if (S.m_iRuleType == eAIRuleType_Stage_Mountain)
        m_fn_vClimbCues(S);
    // False means the main group is too small and the relay state has just been reset, so nothing
    // may be added to it. The call must come on every step because it also advances the gap clock.
    if (m_fn_bGapEvolution(S, _fDt))
        m_fn_vRelayPressure(S, _fDt);

    if (S.m_iEatingRiders >= 26 && S.m_fRaceTime > m_fLastAttackCountTime + 180.0f)
    {
        m_fn_vEmit(44, true);
        m_fLastAttackCountTime = S.m_fRaceTime;
    }
    if (S.m_bMainLastBeyondEnd)
        m_fn_bEmitOnce(94, true);

    if (S.m_poLeader != m_poLastLeader)
    {
        // The change is noted even when no cue follows. A rider who takes the lead at 90 percent
        // is therefore not announced on passing 94; only a further change of leader can bring cue
        // 79.
        m_poLastLeader = S.m_poLeader;
        if (S.m_iHeadDistanceToMain >= 1 && S.m_fPercentDone > 94.0f && S.m_fLeaderHalfSlope >= 0.05f &&
            S.m_fRaceTime > m_fLastLeaderCueTime + 5.0f)
        {
            m_fn_vEmit(79, false, S.m_iLeaderId);
            m_fLastLeaderCueTime = S.m_fRaceTime;
        }
    }

    // For 4 s after a cue the whole walk is skipped, so the riders' exhaustion times stand still
    // as well. Within one walk, several riders can still be announced.
    if (S.m_fRaceTime > m_fLastExhaustionCueTime + 4.0f)
        for (i32x i = 0, n = std::min(S.m_iNumRiders, i32x(MAX_MANAGED_CYCLISTS)); i < n; ++i)
        {
            // Few riders fail: eight flags are passed over at once when none is set.
            if ((i & 7) == 0 && i + 8 <= n)
            {
                ui64x uiEight;
                // Copying the bytes avoids an aliased or misaligned read; it counts on a bool
                // being one byte. A last group of fewer than eight is checked rider by rider.
                std::memcpy(&uiEight, &S.m_a200_bExhausted[i], sizeof(uiEight));
                if (uiEight == 0)
                {
                    // With the loop's own increment this moves on by eight: from 8 to 15, then to
                    // 16.
                    i += 7;
                    continue;
                }
            }
            IRS2_CAbstractCyclist *poCyclist = S.m_a200_poRiders[i];
            if (!poCyclist || !S.m_a200_bExhausted[i])
                continue;
            poCyclist->m_fExhaustionTime += _fDt;
            // The time adds up over separate spells, as nothing here sets it back. A rider in the
            // head group keeps gathering it but is announced only if still exhausted once out of
            // that group, and then just once.
            if (poCyclist->m_fExhaustionTime >= 4.0f && !poCyclist->m_bExhaustionAnnounced && !S.m_a200_bInHeadGroup[i])
            {
                m_fn_vEmit(61, false, poCyclist->m_iIdCyclist);
                poCyclist->m_bExhaustionAnnounced = 1;
                m_fLastExhaustionCueTime = S.m_fRaceTime;
            }
        }
}

void IRS2_CRaceCommentary::m_fn_vProgressCues(const IRS2_SCommentarySituation &S)
{
    // This cue doesn't end the method, so it can share a step with one of the distance cues below.
    if (S.m_fPercentDone > 8.0f && (S.m_iWeatherCode == 4 || S.m_iWeatherCode == 5))
        m_fn_bEmitOnce(77, true);
    const f32x D = S.m_fDistanceToGo;
    const struct
    {
        i32x m_iCue;
        bool m_bDue;
    } a6_oCue[] = {{71, S.m_fPercentDone > 50.0f}, {70, S.m_fPercentDone > 66.0f}, {69, D < 1500.0f},
                   {68, D < 1000.0f},              {67, D < 500.0f},               {96, S.m_bLeaderSprints && D < 200.0f}};
    // At most one cue goes per step, the earliest due and unused. If the first step already finds
    // 70 percent done and 1200 m to go, cues 71, 70 and 69 follow on three successive steps.
    for (const auto &ro : a6_oCue)
        if (ro.m_bDue && !m_fn_bWasEmitted(ro.m_iCue))
        {
            m_fn_bEmitOnce(ro.m_iCue);
            return;
        }
}

bool IRS2_CRaceCommentary::m_fn_bFinalKilometreCues(const IRS2_SCommentarySituation &S)
{
    if (S.m_iRuleType != eAIRuleType_Stage_Flat)
        return false;
    const f32x D = S.m_fDistanceToGo;
    // With the leader outside the main group the answer is false and the cue stays unused, so it
    // can still go while the leader is between 2050 and 1950 m from the end.
    if (1950.0f < D && D < 2050.0f && !m_fn_bWasEmitted(28))
        return S.m_bLeaderInMainGroup && m_fn_bEmitOnce(28);
    if (750.0f < D && D < 850.0f && !m_fn_bWasEmitted(29))
        return S.m_bLeaderInMainGroup && m_fn_bEmitOnce(29);
    return false;
}

void IRS2_CRaceCommentary::m_fn_vGapCues(const IRS2_SCommentarySituation &S)
{
    // g is in tenths of a second, so the 300 below means 30 s.
    const f32x g = 10.0f * S.m_fMainGap, D = S.m_fDistanceToGo;
    const bool bTwoKm = 1800.0f < D && D < 2200.0f, bAlone = S.m_iHeadGroupSize == 1;
    const bool bFlat = S.m_iRuleType == eAIRuleType_Stage_Flat;
    const struct
    {
        i32x m_iCue;
        bool m_bDue;
    } a6_oCue[] = {{31, g > 900.0f && 5800.0f < D && D < 6200.0f},
                   {39, g > 300.0f && bTwoKm && bAlone},
                   {38, g > 300.0f && bTwoKm},
                   {36, bFlat && g > 120.0f && bTwoKm},
                   {34, g > 60.0f && bTwoKm && bAlone},
                   {33, g > 60.0f && bTwoKm}};
    // Larger gaps stand first, and the lone-rider cue before the general one, because a gap over
    // 300 also meets the lower limits. A used entry doesn't stop the walk, so a lower one that is
    // due can go on a later step.
    for (const auto &ro : a6_oCue)
        if (ro.m_bDue && m_fn_bEmitOnce(ro.m_iCue))
            return;
}

void IRS2_CRaceCommentary::m_fn_vClimbCues(const IRS2_SCommentarySituation &S)
{
    // The counts leave out the zone the leader is in, so on the first climb of the stage
    // m_iClimbsBefore is 0, and on the second it is 1.
    const bool bFirst = S.m_iClimbsBefore == 0 && S.m_iDescentsBefore == 0;
    if (S.m_iZoneType == eZoneType_Descent && bFirst)
        m_fn_bEmitOnce(91);
    if (S.m_iZoneType == eZoneType_Climb && bFirst)
        m_fn_bEmitOnce(89);
    if (S.m_iZoneType == eZoneType_Climb && S.m_iClimbsBefore == 1)
        m_fn_bEmitOnce(93);
}

// Samples the gap once a minute, or at once when the main group reaches the head. True means the
// main group is large enough for the relay work to be followed, whether or not a sample was taken.
bool IRS2_CRaceCommentary::m_fn_bGapEvolution(const IRS2_SCommentarySituation &S, f32x _fDt)
{
    if (S.m_iMainGroupSize < 50)
    {
        m_fn_vResetGapFlags();
        m_fLastGap = 0.0f;
        m_fGapClock = 0.0f;
        // Keeping the rank current stops a change made while the group was small from looking like
        // a catch once it has grown again.
        m_iLastMainRank = S.m_iMainFirstRank;
        m_fn_vResetRelay();
        return false;
    }
    m_fGapClock += _fDt;
    const bool bBreakaway = S.m_iHeadDistanceToMain >= 1;
    // The rank compared is that of the last sample, not of the last step. If the main group began
    // at rank 5 then and leads now with rank 0, the break has been caught. The starting rank of 0
    // can't give a false catch.
    const bool bCaught = !bBreakaway && S.m_iMainFirstRank < m_iLastMainRank;
    if (!bCaught && m_fGapClock < 60.0f)
        return true;
    if (!bBreakaway)
    {
        if (bCaught)
            m_fn_vEmit(42, false);
        m_fn_vResetGapFlags();
        m_fLastGap = 0.0f;
    }
    else
    {
        const f32x g = 10.0f * S.m_fMainGap;
        if (g > m_fLastGap)
        {
            static const i32x s_a5_iGrowingCue[NUM_GAP_LEVELS] = {32, 35, 37, 30, 30};
            // From the top down, so only the highest level passed speaks. With g at 350 and no
            // flags set, level 300 sends cue 37, and its flag then silences 120 and 60. The flags
            // last until the groups join or the main group falls below 50, so a gap that swings
            // back over the same level stays quiet.
            for (i32x iLevel = NUM_GAP_LEVELS - 1; iLevel >= 0; --iLevel)
            {
                if (!(g > s_a5_fGapLevel[iLevel]))
                    continue;
                bool bHigherSet = false;
                for (i32x k = iLevel; k < NUM_GAP_LEVELS; ++k)
                    bHigherSet = bHigherSet || m_a5_bGapGrowing[k] != 0;
                if (bHigherSet)
                    continue;
                m_fn_vEmit(s_a5_iGrowingCue[iLevel], false);
                m_a5_bGapGrowing[iLevel] = 1;
            }
        }
        else if (g < m_fLastGap)
        {
            static const i32x s_a5_iShrinkingCue[NUM_GAP_LEVELS] = {43, 43, 40, 40, 40};
            // The mirror of the growing walk, from the bottom up: a fall from 600 to 350 sends cue
            // 40 for level 420, whose flag then silences 540. A later fall to 100 sends cue 43 for
            // level 120.
            for (i32x iLevel = 0; iLevel < NUM_GAP_LEVELS; ++iLevel)
            {
                if (!(g < s_a5_fGapLevel[iLevel]))
                    continue;
                bool bLowerSet = false;
                for (i32x k = 0; k <= iLevel; ++k)
                    bLowerSet = bLowerSet || m_a5_bGapShrinking[k] != 0;
                if (bLowerSet)
                    continue;
                m_fn_vEmit(s_a5_iShrinkingCue[iLevel], false);
                m_a5_bGapShrinking[iLevel] = 1;
            }
        }
        m_fLastGap = g;
    }
    m_iLastMainRank = S.m_iMainFirstRank;
    m_fGapClock = 0.0f;
    return true;
}

void IRS2_CRaceCommentary::m_fn_vRelayPressure(const IRS2_SCommentarySituation &S, f32x _fDt)
{
    // Weighted by time, so after 60 s the sum is the minute's mean: a steady 80 gives about 80.
    // Steps with no relayer at the front add 0 and pull it down.
    m_fRelaySum += S.m_fRelayValue * _fDt / 60.0f;
    m_fRelayClock += _fDt;
    if (m_fRelayClock < 60.0f)
        return;
    const bool bBreakaway = S.m_iHeadDistanceToMain >= 1;
    const f32x fSum = m_fRelaySum;
    // A rise needs 5 points over the previous minute and at least 75. Going from 50 to 58 is too
    // low for that and falls through to the steady case, where 58 can send cue 47.
    if (fSum >= m_fRelayAverage + 5.0f && fSum >= 75.0f)
        m_fn_vEmit(bBreakaway ? 46 : 45, false);
    else if (fSum <= m_fRelayAverage - 5.0f)
    {
        // In a breakaway a fall that stays above 70 sends nothing, and the steady case is not
        // tried either.
        if (!bBreakaway)
            m_fn_vEmit(49, false);
        else if (fSum <= 70.0f)
            m_fn_vEmit(50, false);
    }
    else if ((fSum <= 60.0f || fSum >= 85.0f) && S.m_fRaceTime > m_fLastPressureTime + 180.0f)
    {
        m_fn_vEmit(fSum <= 60.0f ? 47 : 48, false);
        m_fLastPressureTime = S.m_fRaceTime;
    }
    // Despite its name this holds the last minute's value alone, not a running average.
    m_fRelayAverage = fSum;
    m_fRelaySum = 0.0f;
    m_fRelayClock = 0.0f;
}

// ---------------------------------------------------------------- the race's situation

bool IRS2_CNormalRace::m_fn_bGatherCommentarySituation(IRS2_SCommentarySituation &_roSituation)
{
    IRS2_SCommentarySituation &S = _roSituation;
    IRS2_CAbstractCyclist *L = m_poCyclistManager->m_fn_poGetSortedCyclist(0);
    const i32x iGroups = m_poCyclistManager->m_fn_iGetNumGroups();
    IRS2_CPeloton *H = iGroups > 0 ? m_poCyclistManager->m_fn_poGetGroup(0) : nullptr;
    if (!L || !H)
        return false;
    // A negative distance counts as 0: the head group is then taken as the main group.
    const i32x c = std::max(H->m_iDistanceToMain, 0);
    IRS2_CPeloton *M = c < iGroups ? m_poCyclistManager->m_fn_poGetGroup(c) : nullptr;
    // The failing returns all come before the first write, so a refused situation is left as it
    // was passed in.
    if (!M || M->m_fn_iGetNumCyclists() == 0)
        return false;
    IRS2_CAbstractCyclist *m = M->m_fn_poGetCyclist(0);
    S.m_fRaceTime = m_fRaceTime;
    S.m_iRuleType = m_iProfileKind;
    S.m_iWeatherCode = m_fn_iGetWeatherCode();
    S.m_poLeader = L;
    S.m_iLeaderId = L->m_iIdCyclist;
    S.m_fDistanceToGo = m_fn_fGetRouteEnd() - L->m_fSplinePosition;
    S.m_fPercentDone = m_fn_fGetRoutePercentage(L->m_fSplinePosition);
    S.m_bLeaderSprints = s_fn_bIsSprinting(L);
    S.m_fLeaderHalfSlope = m_fn_fGetActorHalfSlope(L);
    S.m_bLeaderInMainGroup = L->m_poGroup == M;
    S.m_iHeadDistanceToMain = c;
    S.m_iHeadGroupSize = H->m_fn_iGetNumCyclists();
    S.m_iMainGroupSize = M->m_fn_iGetNumCyclists();
    S.m_iMainFirstRank = m->m_iSortedRank;
    // Track 1 holds the race time at which the first rider passed each position, as
    // m_fn_vRecordRaceTimeTrack writes it. If the head passed here at 3600 s and it is now 3635 s,
    // the gap is 35 s.
    S.m_fMainGap = m_poSpline ? m_fRaceTime - m_poSpline->fnGetTrackValue(1, m->m_fSplinePosition) : 0.0f;
    IRS2_CAbstractCyclist *poLast = M->m_fn_poGetCyclist(M->m_fn_iGetNumCyclists() - 1);
    S.m_bMainLastBeyondEnd = poLast && poLast->m_fSplinePosition > m_fn_fGetRouteEnd();
    if (m_poSplineInfo && m_poSplineInfo->m_fn_iGetNumZones() > 0)
    {
        eZoneType eType = eZoneType_Unknown;
        f32x fToEnd = 0.0f;
        i32x a4_iSoFar[eZoneType_Number] = {};
        m_poSplineInfo->m_fn_vGetZoneInfos(L->m_fSplinePosition, &eType, &fToEnd, nullptr, nullptr, a4_iSoFar);
        S.m_iZoneType = eType;
        // The zone count includes the current zone, which is taken off to leave those before it.
        S.m_iClimbsBefore = a4_iSoFar[eZoneType_Climb] - (eType == eZoneType_Climb ? 1 : 0);
        S.m_iDescentsBefore = a4_iSoFar[eZoneType_Descent] - (eType == eZoneType_Descent ? 1 : 0);
    }
    const i32x n = std::min(m_poCyclistManager->m_fn_iGetNumValidCyclist(), i32x(MAX_MANAGED_CYCLISTS));
    S.m_iNumRiders = n;
    // The first n sorted riders are the manager's sorted list itself (n is within its count).
    IRS2_CAbstractCyclist *const *ppoSorted = m_poCyclistManager->m_fn_ppoGetSortedCyclists();
    i32x iEating = S.m_iEatingRiders;
    IRS2_CNormalCyclistManager *poPhysios = m_poCyclists.get();
    // M's relayers at the front are counted in this walk, whose riders' group, role and action
    // share a line: M's riders are the sorted ones whose group is M when as many are found as M
    // holds (the sorted riders are every rider once). Their parameters summed as integers give
    // the float sum of M's own order when no sum of them reaches 2^24 (every partial sum is
    // then exact); otherwise M's riders are walked again in their order.
    i32x iInMain = 0, iRelayers = 0;
    // The magnitudes are summed apart because large positive and negative parameters could cancel
    // in the sum while a partial sum was too big for a float to hold exactly.
    i64x iRelaySum = 0, iRelayMagnitude = 0;
    // The gauge's range check asks the assertions' mode: asked once for the whole field, the
    // unchecked loop where assertions are off (the same answers either way).
    const auto fn_vRiders = [&](auto _bChecked) {
        for (i32x i = 0; i < n; ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = ppoSorted[i];
            CyclistPhysio *poPhysio = poCyclist ? poCyclist->m_fn_poGetPhysio() : nullptr;
            S.m_a200_poRiders[i] = poCyclist;
            S.m_a200_bInHeadGroup[i] = poCyclist && poCyclist->m_poGroup == H;
            if (poCyclist && poCyclist->m_poGroup == M)
            {
                ++iInMain;
                if (poCyclist->m_eRole == eAI_Role_RelayRelayer &&
                    (poCyclist->m_eAction == eAI_Action_RelayAscend || poCyclist->m_eAction == eAI_Action_RelayTake))
                {
                    const i64x iParameter = poCyclist->m_iActionParameter;
                    iRelaySum += iParameter;
                    iRelayMagnitude += iParameter < 0 ? -iParameter : iParameter;
                    ++iRelayers;
                }
            }
            // Every rider every step: the road race's physiology is read without its table.
            if (CyclistNormalPhysio *poNormal = poPhysios->m_fn_poRoadPhysio(poPhysio))
            {
                // The flag is a type, so the choice is made at compile time and the unchecked loop
                // carries no test per rider.
                const f32x fDefaillance = decltype(_bChecked)::value ? CyclistPhysio::s_fn_fCheckPercentage(poNormal->m_fDefaillance)
                                                                     : poNormal->m_fDefaillance;
                S.m_a200_bExhausted[i] = fDefaillance >= 100.0f;
                iEating += poNormal->m_fn_bCheck(IRS2_PHYSIO_CHECK_Eating) ? 1 : 0;
                continue;
            }
            S.m_a200_bExhausted[i] = poPhysio && poPhysio->m_fn_fGetDefaillance() >= 100.0f;
            iEating += poPhysio && poPhysio->m_fn_bCheck(IRS2_PHYSIO_CHECK_Eating) ? 1 : 0;
        }
    };
    if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0)
        fn_vRiders(std::true_type{});
    else
        fn_vRiders(std::false_type{});
    S.m_iEatingRiders = iEating;
    f32x fRelay = f32x(iRelaySum);
    // The counts differ when some of M's riders are not among the first n sorted ones; the quick
    // sum would then lack them.
    if (iInMain != M->m_fn_iGetNumCyclists() || iRelayMagnitude >= (i64x(1) << 24))
    {
        fRelay = 0.0f;
        iRelayers = 0;
        for (i32x i = 0; i < M->m_fn_iGetNumCyclists(); ++i)
        {
            const IRS2_CAbstractCyclist *poCyclist = M->m_fn_poGetCyclist(i);
            if (poCyclist && poCyclist->m_eRole == eAI_Role_RelayRelayer &&
                (poCyclist->m_eAction == eAI_Action_RelayAscend || poCyclist->m_eAction == eAI_Action_RelayTake))
            {
                fRelay += f32x(poCyclist->m_iActionParameter);
                ++iRelayers;
            }
        }
    }
    // With no relayer at the front the value is 0, which also avoids dividing by zero.
    S.m_fRelayValue = iRelayers > 0 ? fRelay / f32x(iRelayers) : 0.0f;
    return true;
}
