// The commentary cues of a normal race: watches distance to go, the gap between the head of the
// race and the main group, the relay work in the main group and the riders' state, and fires the
// numbered cues the race view turns into speech. The race gathers one situation per step; the
// decisions work on that situation alone, so they can be driven without a whole race.
#pragma once
#include "inraceserver/IRS2_Enums.h"

class IRS2_CAbstractCyclist;
class IRS2_CRaceContext;
class IRS2_CNormalRace;

// What the cues look at in one step. L is the first rider in position order, H the head group,
// M the main group and m its first rider.
struct IRS2_SCommentarySituation
{
    f32x m_fRaceTime = 0.0f;
    i32x m_iRuleType = eAIRuleType_Stage_Flat; // the stage's eAIRuleType
    i32x m_iWeatherCode = 0;
    IRS2_CAbstractCyclist *m_poLeader = nullptr; // L; null: no rider, no cue
    i32x m_iLeaderId = 0;
    f32x m_fDistanceToGo = 0.0f;  // D, metres from L to the end of the route
    f32x m_fPercentDone = 0.0f;   // L's share of the route, percent
    bool m_bLeaderSprints = false;
    f32x m_fLeaderHalfSlope = 0.0f;
    bool m_bLeaderInMainGroup = false;
    i32x m_iHeadDistanceToMain = 0; // c, groups between H and M (0: H is M)
    i32x m_iHeadGroupSize = 0;
    i32x m_iMainGroupSize = 0;
    i32x m_iMainFirstRank = 0; // m's sorted rank
    f32x m_fMainGap = 0.0f;    // gap(m), seconds behind the head of the race
    bool m_bMainLastBeyondEnd = false;
    // The spline zone at L and the climb and descent zones before it (type -1: no zones).
    i32x m_iZoneType = -1;
    i32x m_iClimbsBefore = 0;
    i32x m_iDescentsBefore = 0;
    f32x m_fRelayValue = 0.0f; // mean action value of M's riders at the front of its relays
    i32x m_iEatingRiders = 0;
    // Every rider in position order, with what the exhaustion cue needs of him.
    i32x m_iNumRiders = 0;
    IRS2_CAbstractCyclist *m_a200_poRiders[MAX_MANAGED_CYCLISTS] = {};
    bool m_a200_bExhausted[MAX_MANAGED_CYCLISTS] = {};
    bool m_a200_bInHeadGroup[MAX_MANAGED_CYCLISTS] = {};
};

class IRS2_CRaceCommentary
{
public:
    enum : i32x
    {
        NUM_GAP_LEVELS = 5,
        NUM_ONCE_CUES = 19
    };
    // The race the cues come from (may be null when the caller steps situations of its own)
    // and the context that fires them.
    IRS2_CRaceCommentary(IRS2_CNormalRace *_poRace, IRS2_CRaceContext *_poContext);

    // One step of the race: gathers its situation and steps the cues.
    void m_fn_vUpdate(f32x _fDt);
    void m_fn_vStep(const IRS2_SCommentarySituation &_roSituation, f32x _fDt);

    // State read by tests.
    bool m_fn_bWasEmitted(i32x _iCue) const;
    f32x m_fn_fGetRelayAverage() const { return m_fRelayAverage; }
    f32x m_fn_fGetLastGap() const { return m_fLastGap; }
    // The once-only cues, in the order of their flags.
    static const i32x s_a19_iOnceCue[NUM_ONCE_CUES];

private:
    void m_fn_vEmit(i32x _iCue, bool _bAlways, i32x _iCyclistId = 0);
    // Emits a once-only cue that was not emitted yet; false when it was.
    bool m_fn_bEmitOnce(i32x _iCue, bool _bAlways = false);
    void m_fn_vProgressCues(const IRS2_SCommentarySituation &_roSituation);
    bool m_fn_bFinalKilometreCues(const IRS2_SCommentarySituation &_roSituation);
    void m_fn_vGapCues(const IRS2_SCommentarySituation &_roSituation);
    void m_fn_vClimbCues(const IRS2_SCommentarySituation &_roSituation);
    bool m_fn_bGapEvolution(const IRS2_SCommentarySituation &_roSituation, f32x _fDt);
    void m_fn_vRelayPressure(const IRS2_SCommentarySituation &_roSituation, f32x _fDt);
    void m_fn_vResetGapFlags();
    void m_fn_vResetRelay();

    IRS2_CNormalRace *m_poRace;
    IRS2_CRaceContext *m_poContext;
    f32x m_fGapClock;
    i32x m_iLastMainRank;
    f32x m_fLastGap;
    i32x m_a5_bGapGrowing[NUM_GAP_LEVELS];
    i32x m_a5_bGapShrinking[NUM_GAP_LEVELS];
    f32x m_fRelayClock;
    f32x m_fRelaySum;
    f32x m_fRelayAverage;
    f32x m_fLastPressureTime;
    i32x m_a19_bOnce[NUM_ONCE_CUES];
    f32x m_fLastAttackCountTime;
    const IRS2_CAbstractCyclist *m_poLastLeader;
    f32x m_fLastLeaderCueTime;
    f32x m_fLastExhaustionCueTime;
    // The situation gathered each step (it holds a pointer per rider).
    IRS2_SCommentarySituation m_oSituation;
};
