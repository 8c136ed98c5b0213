// The road race with a mass start ridden in real time: start grid and moments of good form, the
// start countdown, the riders, groups and vehicles, the computer teams' AI in round-robin team
// slices (rule evaluation, tactic targets, roles, orders), the rider supervision, the end of the
// race and its stop countdown.
#pragma once
#include "inraceserver/IRS2_Incident.h"
#include "inraceserver/IRS2_RaceCommentary.h"
#include "inraceserver/IRS2_RaceKind.h"
#include "inraceserver/IRS2_RulesContainer.h"
#include "inraceserver/IRS2_VehiculeManager.h"
#include "inraceserver/SplineInfo.h"
#include <algorithm>
#include <cmath>
#include <memory>

class DBS_CAccessor;

class IRS2_CNormalRace : public IRS2_CRaceKind
{
public:
    enum : i32x
    {
        NUM_SLICE_FAMILIES = 5,
        NUM_CLASSIC_RULE_SETS = 11,
        NUM_TOUR_RULE_SETS = 17
    };
    // One entry of the leader finder: the rating column and two shares.
    struct SLeaderFinderInfo
    {
        i32x m_iRating = eRatingType_None;
        f32x m_fLow = 0.0f;
        f32x m_fHigh = 0.0f;
    };
    // What a team's leader sees ahead of his group: his team's riders and the others.
    struct STeamSituation
    {
        i32x m_iKey = -1;
        i32x m_a5_iTeamMin[5], m_a5_iTeamMax[5], m_a5_iOthersMin[5], m_a5_iOthersMax[5];
        f32x m_fBestLiveTime;
        i32x m_iTeamLeaderTypes, m_iOthersLeaderTypes;
        void m_fn_vReset();
    };

    // Flag A hides the riders' sensations.
    IRS2_CNormalRace(const IRS2_SRaceSetup &_roSetup, i32x _bFlagA);
    ~IRS2_CNormalRace() override;
    bool m_fn_bGetFlagA() const override { return m_bFlagA != 0; }

    f32x m_fn_fGetTimeFactor() override;
    void m_fn_vUpdate(f32x _fDt) override;
    f32x m_fn_fGetRacePercentageDone() override;
    i32x m_fn_iGetWinningCyclist() override { return m_iWinner; }
    bool m_fn_bIsClimbFinish() const override;
    // The race context the events read: the rider in front and the head group.
    const IRS2_CEventRider *m_fn_poGetLeadingRider() const override;
    bool m_fn_bIsLeaderBeyondRouteEnd() const override;
    f32x m_fn_fGetHeadGroupDistanceToMain() const override;

    // The start grid: seven abreast, 1.6 m between rows, never before 10 m.
    void m_fn_vInitCyclistPositions();
    // Every rider's moments of good form from weather, temperature, home country, form and
    // his breakaway ability.
    void m_fn_vPlanFormMoments();
    static f32x s_fn_fGetFinishDelay(i32x _iRaceKind, i32x _iProfileKind, f32x _fRouteLength);

    // The team slices, each over a window of teams from a first one.
    void m_fn_vUpdateTeamsTactics(i32x _iFirstTeam, i32x _iNumTeams);
    void m_fn_vUpdateTeamsTargets(i32x _iFirstTeam, i32x _iNumTeams);
    void m_fn_vUpdateTeamsRoles(i32x _iFirstTeam, i32x _iNumTeams);
    void m_fn_vEvaluateTeamRules(i32x _iTeam);
    void m_fn_vPrepareTeamsAI(i32x _iFirstTeam, i32x _iNumTeams, f32x _fDt);
    void m_fn_vApplyOrders(i32x _iFirstTeam, i32x _iNumTeams);
    void m_fn_vCleanPilotes(i32x _iTeam);
    void m_fn_vAdjustInaction(i32x _iTeam);
    void m_fn_vRefreshTeamSituation(i32x _iTeam, IRS2_CAbstractCyclist *_poLeader);
    const STeamSituation &m_fn_roGetTeamSituation(i32x _iTeam) const { return m_a25_oSituation[_iTeam >= 0 && _iTeam < IRS2_MAX_TEAMS ? _iTeam : 0]; }

    // Tactic targets of one team (roles from the strategic groups' tactics) and roles to actions.
    void m_fn_vApplyTactics(i32x _iTeam);
    void m_fn_vApplyRoles(i32x _iTeam);

    // The commentary cues: the object (null in a race that never ticks) and what it reads.
    IRS2_CRaceCommentary *m_fn_poGetCommentary() const { return m_poCommentary.get(); }
    bool m_fn_bGatherCommentarySituation(IRS2_SCommentarySituation &_roSituation);

    // Whole-race AI steps.
    void m_fn_vUpdateCyclistInterfaces(f32x _fDt);
    void m_fn_vSuperviseCyclists(f32x _fDt);
    void m_fn_vSuperviseCyclist(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt);
    // Whether the supervision's quick pass leaves the rider as he is (it then only reads).
    bool m_fn_bSupervisionLeavesAlone(IRS2_CAbstractCyclist *_poCyclist);
    // The position below which the classic race's supply test, its road left from a rider less
    // the finish's (flat and climb) under 1000 m, answers no for every rider (-inf: none).
    static f32x s_fn_fFindSupplyFrom(const CSplineInfo &_roInfo, f32x _fFinishRemaining);
    void m_fn_vOrganizeGroupRelays(f32x _fDt);
    i32x m_fn_vArrangeGroupFollowers(f32x _fDt);
    void m_fn_vSetLeaderFinderInfo(i32x _iLeaderType, i32x _iCriterium, f32x _fLow, f32x _fHigh);
    const SLeaderFinderInfo &m_fn_roGetLeaderFinderInfo(i32x _iLeaderType) const;
    void m_fn_vRequestInjury(i32x _iCyclistId, i32x _iRaceId);

    // Where a finished rider stops: nearer the end of the spline the more riders still race.
    static f32x s_fn_fGetStoppingLine(f32x _fSplineLength, f32x _fRouteEnd, i32x _iRacing);
    static bool s_fn_bIsFallen(const IRS2_CAbstractCyclist *_poCyclist);
    static bool s_fn_bIsSprinting(const IRS2_CAbstractCyclist *_poCyclist);
    static void s_fn_vDecreaseProtectionTime(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt);

    // Team strategy (run once at the start): the stage strategy of a race of one stage, the
    // race strategy of a race of several stages; each does nothing in the other kind.
    typedef f32x (*tdRating)(IRS2_CAbstractCyclist *_poCyclist);
    typedef f32x (*tdRaceScore)(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist);
    enum : i32x
    {
        MAX_NEXT_STAGES = 30
    };
    void m_fn_vComputeStageStrategy();
    void m_fn_vComputeRaceStrategy();
    void m_fn_vComputeRatings(tdRating _pfnRating, i32x _iCriterium, i32x _iColumn);
    i32x m_fn_iGetLeaderType(const IRS2_CAbstractCyclist *_poCyclist) const;
    i32x m_fn_vRemoveLeaderType(i32x _iTeam, i32x _iLeaderType, i32x _iCount);
    void m_fn_vRemoveLeaders(i32x _iTeam, i32x _iCount);
    void m_fn_vRankAllCyclists(tdRaceScore _pfnScore, f32x *_a200_fScores, i32x *_a200_iRanks) const;
    void m_fn_vRankCyclistsInTeams(tdRaceScore _pfnScore, f32x *_a200_fScores, i32x *_a200_iRanks) const;
    static i32x s_fn_iCompareRatingDesc(const void *_pvA, const void *_pvB);
    static f32x s_fn_fRatingFlatLeader(IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fRatingFlatSprinter(IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fRatingHill(IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fRatingMountain(IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fRatingCobbleFlat(IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fRatingCobbleHill(IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fRatingRandom(IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fScoreTourSprinter(IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fScoreTourRouleur(IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fScoreTourHill(IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fScoreTourMountain(IRS2_CAbstractCyclist *_poCyclist);
    // The race ratings of the criteria rows (classifications and the stages to come).
    static f32x s_fn_fScoreStageMix(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fScoreGeneral(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fScoreGeneralReversed(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fScoreTimeGap(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fScoreMountainClassification(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fScorePointsClassification(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fScoreClimberStages(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist);
    static f32x s_fn_fScoreDeclaredLeader(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist);
    // The criteria rows of the race strategy: a type, a race-wide window [low, high) of ranks by
    // one score and a window of ranks inside the team by another (no score: every rider passes);
    // per type its cap per team (0: none), the bits a rider may hold already and the types his
    // team must not hold.
    struct SCriterionRow
    {
        i32x m_iType;
        tdRaceScore m_pfnRace;
        i32x m_iRaceLow, m_iRaceHigh;
        tdRaceScore m_pfnTeam;
        i32x m_iTeamLow, m_iTeamHigh;
    };
    struct SRaceTypeRule
    {
        i32x m_iCap;
        i32x m_iAllowed;
        i32x m_iExcluded;
    };
    enum : i32x
    {
        MAX_CRITERIA = 32
    };
    static i32x s_fn_iGetCriteria(i32x _iRuleType, bool _bFirstStage, SCriterionRow *_a32_oRows);
    static const SRaceTypeRule &s_fn_roGetRaceTypeRule(i32x _iType);

    // The stages from the current one on (races of several stages).
    void m_fn_vReadNextStages();
    void m_fn_vSetNextStages(i32x _iCount, const i32x *_piKinds, const i32x *_piReliefs);
    i32x m_fn_iGetNumNextStages() const { return m_iNumNextStages; }
    i32x m_fn_iGetNextStageKind(i32x _i) const { return m_a30_iNextStageKind[std::clamp(_i, 0, MAX_NEXT_STAGES - 1)]; }
    i32x m_fn_iGetNextStageRelief(i32x _i) const { return m_a30_iNextStageRelief[std::clamp(_i, 0, MAX_NEXT_STAGES - 1)]; }
    // The current stage's number in the race over the race's number of stages (0 without them).
    f32x m_fn_fGetStageShare() const;
    f32x m_fn_fGetLeaderTypeWeight(i32x _iType) const { return m_a17_fLeaderTypeWeight[std::clamp(_iType, 0, NUM_TOUR_RULE_SETS - 1)]; }

    IRS2_CRulesContainer *m_fn_poGetClassicRules(i32x _i) { return _i >= 0 && _i < NUM_CLASSIC_RULE_SETS ? &m_a11_oClassicRules[_i] : nullptr; }
    IRS2_CRulesContainer *m_fn_poGetTourRules(i32x _i) { return _i >= 0 && _i < NUM_TOUR_RULE_SETS ? &m_a17_oTourRules[_i] : nullptr; }
    void m_fn_vSetRuleTypeRace(i32x _iType) { m_eRuleType_Race = _iType; }
    // The rule tables: each builder fills its family once, and only for its kind of race.
    void m_fn_vInitClassicRules();
    void m_fn_vInitTourRules();
    static void s_fn_vFillClassicRules(IRS2_CRulesContainer *_a11_oSets, i32x _iStageRuleType);
    static void s_fn_vFillTourRules(IRS2_CRulesContainer *_a17_oSets, i32x _iStageRuleType, bool _bFirstStage,
                                    bool _bEndOfTour);

    // State read by tests and by the AI.
    f32x m_fn_fGetTailPosition() const { return m_fTailPosition; }
    void m_fn_vSetTailPosition(f32x _fPosition) { m_fTailPosition = _fPosition; }
    f32x m_fn_fGetFinishDelay() const { return m_fFinishDelay; }
    f32x m_fn_fGetFinishDelayCountdown() const { return m_fFinishDelayCountdown; }
    i32x m_fn_iGetUpdateCounter() const { return m_iUpdateCounter; }
    i32x m_fn_iGetSliceCursor(i32x _iFamily) const { return m_a5_iSliceCursor[_iFamily]; }
    i32x m_fn_iGetSliceSize(i32x _iFamily) const;
    f32x m_fn_fGetElapsed(i32x _iFamily, i32x _iTeam) const { return m_a5_a25_fElapsed[_iFamily][_iTeam]; }
    bool m_fn_bIsSlowMotion() const { return m_bSlowMotion; }
    f32x m_fn_fGetRandomDraw() const { return m_fRandomDraw; }
    CSplineInfo *m_fn_poGetSplineInfo() const { return m_poSplineInfo.get(); }
    static f32x s_fn_fGetStartCountdown() { return s_fStartCountdown; }
    // Hooks the tests use to watch the slices.
    void (*m_pfnOnSlice)(IRS2_CNormalRace *, i32x _iFamily, i32x _iFirstTeam, i32x _iNumTeams) = nullptr;

private:
    void m_fn_vMainUpdate(f32x _fStep, f32x _fDt);
    void m_fn_vGroupCues();
    void m_fn_vMoveTail(f32x _fDt);
    void m_fn_vTeamSlices(f32x _fDt);
    void m_fn_vResetElapsed(i32x _iFamily, i32x _iFirstTeam, i32x _iNumTeams);
    bool m_fn_bCheckWindow(i32x _iFirstTeam, i32x _iNumTeams) const;
    IRS2_CTeam *m_fn_poGetValidTeam(i32x _iTeam) const { return m_poTeamManager->m_fn_poGetValidTeam(_iTeam); }
    void m_fn_vTakeSupply(IRS2_CAbstractCyclist *_poCyclist);
    // What the supervision of every rider reads from the race, the same for all of them in a step.
    struct SSupervisionFrame
    {
        f32x m_fEnd;
        f32x m_fStoppingLine;
        bool m_bFinishing; // the leader is beyond the finish and the finish delay runs
        IRS2_CSprintManager *m_poSprints;
        i32x m_iNumSprints;
        // The finish: the last sprint's index and the sprint (null without sprints), what a rider
        // whose next sprint is that index reads. Without sprints the index is INT_MIN, which no
        // rider's next sprint is (it starts at 0 and only goes up).
        i32x m_iFinishSprint;
        IRS2_CSprint *m_poFinishSprint;
        f32x m_fFinishRemaining; // m_fn_fGetFinishRemainingLength (classic race with spline info)
        f32x m_fSupplyFrom;      // m_fSupplyFrom with it (-inf otherwise)
        // For the quick pass: each incident generator none (0), the race's own (1) or another (2);
        // whether the classic race's supply test applies (classic race with spline info).
        i32x m_iFalls;
        i32x m_iFinalFallPeriod; // the falls' period of the final approach in this race's rain
        i32x m_iFlats;
        bool m_bClassicSupplies;
        // Nobody of the field is down (see m_fn_bNoneDownInGroups): no neighbour ahead is read.
        bool m_bNoneDown = false;
        // With it, both generators the race's own and every slot's countdowns running: the quiet
        // tests of a rider whose next sprint is not the finish answer by his slot's range alone.
        bool m_bSlotsQuiet = false;
    };
    SSupervisionFrame m_fn_oGetSupervisionFrame();
    bool m_fn_bNoneDownInGroups() const;
    bool m_fn_bCountdownsRun() const;
    void m_fn_vSuperviseCyclist(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt, const SSupervisionFrame &_roFrame);
    // The supervision's one body. The quick pass (true) only reads: it answers false at the first
    // thing that would act or call out, and true when the rider is left as he is; the full pass
    // (false) does it all.
    template <bool tbQuick>
    bool m_fn_bSupervise(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt, const SSupervisionFrame &_roFrame);
    void m_fn_vApplyTacticOfGroup(i32x _iTeam, IRS2_CStrategicGroup &_roGroup);
    void m_fn_vSetTrainReturn(f32x _fLow1, f32x _fSpan1, f32x _fLow2, f32x _fSpan2);
    void m_fn_vAssignRaceLeaderTypes();
    void m_fn_vSetTacticRules();

    std::unique_ptr<IRS2_CNormalCyclistManager> m_poCyclists;
    std::unique_ptr<IRS2_CTeamManager> m_poTeams;
    IRS2_CFallGenerator m_oFalls;
    IRS2_CFlatTireGenerator m_oFlats;
    std::unique_ptr<IRS2_CNormalBikeManager> m_poBikes;
    std::unique_ptr<IRS2_CNormalCarManager> m_poCars;
    IRS2_CRulesContainer m_a11_oClassicRules[NUM_CLASSIC_RULE_SETS];
    IRS2_CRulesContainer m_a17_oTourRules[NUM_TOUR_RULE_SETS];
    SLeaderFinderInfo m_a11_oLeaderFinder[NUM_CLASSIC_RULE_SETS];
    std::unique_ptr<CSplineInfo> m_poSplineInfo;
    std::unique_ptr<IRS2_CRaceCommentary> m_poCommentary;
    STeamSituation m_a25_oSituation[IRS2_MAX_TEAMS];
    std::unique_ptr<IRS2_CCyclistEventRider> m_poLeadingRider;
    f32x m_a17_fLeaderTypeWeight[NUM_TOUR_RULE_SETS] = {};
    i32x m_iNumNextStages = 0;
    i32x m_a30_iNextStageKind[MAX_NEXT_STAGES] = {};
    i32x m_a30_iNextStageRelief[MAX_NEXT_STAGES] = {};

    i32x m_iWinner = RACEPACKET_NO_CYCLIST;
    f32x m_fFinishDelay = 0.0f;
    f32x m_fFinishDelayCountdown = 0.0f;
    f32x m_fTailTarget = 10.0f;
    f32x m_fTailPosition = 10.0f;
    f32x m_fLastCommentaryTime = 0.0f;
    i32x m_iLastMainTailRank = 0;
    i32x m_bScreenshotTaken = 0;
    i32x m_bFlagA;
    i32x m_iUpdateCounter = 0;
    // The route's road ahead of the finish, read once: key (finish, zones, last zone end).
    f32x m_fFinishRemainingKey = -1.0f;
    i32x m_iFinishRemainingZones = -1;
    f32x m_fFinishRemainingLastEnd = -1.0f;
    f32x m_fFinishRemaining = 0.0f;
    // Kept with it: below this position the classic supply test's road left is never short enough.
    f32x m_fSupplyFrom = -INFINITY;
    // The race-time track read at a sorted rank's position, kept for one step (the track is
    // written at each step's start, and every leader's situation reads the riders ahead).
    struct STrackGap
    {
        ui32x m_uiPosition = 0;
        i32x m_iStep = -1;
        f32x m_fGap = 0.0f;
    };
    STrackGap m_a200_oTrackGap[MAX_MANAGED_CYCLISTS];
    i32x m_iStepStamp = 0;
    f32x m_fn_fGetFinishRemainingLength();
    // The stage's column 0x9518, read each step by the climb-finish and slow-motion tests
    // (scripts and tests may write it during the race, between ticks), through an accessor kept
    // for the race (s_fn_roKeptAccessor); the database needs to be set. Within a tick it is read
    // once (kept under the tick's serial; read every time outside a tick).
    f32x m_fn_fGetStageFinishValue() const;
    mutable std::unique_ptr<DBS_CAccessor> m_poStageFinishAccessor;
    mutable ui32x m_uiStageFinishSerial = 0;
    mutable f32x m_fStageFinishValue = 0.0f;
    // The other columns read every step: the stage's relief, the screenshot request and the
    // hidden-game flag.
    std::unique_ptr<DBS_CAccessor> m_poReliefAccessor, m_poScreenshotAccessor, m_poHiddenAccessor;
    i32x m_a5_iSliceSize[NUM_SLICE_FAMILIES] = {1, 1, 3, 6, 10};
    i32x m_a5_iSliceCursor[NUM_SLICE_FAMILIES] = {};
    f32x m_a5_a25_fElapsed[NUM_SLICE_FAMILIES][IRS2_MAX_TEAMS] = {};
    bool m_bSlowMotion = false;

    static f32x s_fStartCountdown;
    static f32x s_fStopCountdown;
};
