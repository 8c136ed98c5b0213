// The normal race's AI over the whole field (order interfaces, rider supervision, relays,
// followers) and per team (tactic targets: roles from the strategic groups' tactics; roles to
// actions).
#include "inraceserver/IRS2_Race_Normal.h"
#include "inraceserver/IRS2_RaceMath.h"
#include "basic/Assert.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Accessor.h"
#include "inraceserver/CyclistNormalPhysio.h"
#include "inraceserver/IRS2_Sprint.h"
#include "stagebuilder/Spline.h"
#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>

namespace
{
// Duration handed to the role setters where no time limit is wanted. The timed requests in the
// tactics pass short finite values instead, such as 7, 10 or 15.
const f32x s_fUnlimited = FLT_MAX;

using IRS2_RaceMath::fn_fRatio;
using IRS2_RaceMath::fn_fLerp;
// Takes one draw from the shared generator and keeps its lowest bit. The supervision uses it to
// choose the side of a fall, so one more or one fewer call shifts the draws that follow.
bool fn_bOdd()
{
    return (fn_poGetRandom()->m_fn_uiRandRaw() & 1u) != 0;
}
// The actions during which the supervision lets a rider take an ordinary supply. Attacks, sprints
// and the other unlisted actions answer no. The supply given for exhaustion does not ask this
// test, so it can come during those too.
bool fn_bFeeding(eAI_Action _eAction)
{
    switch (_eAction)
    {
    case eAI_Action_FollowCyclist:
    case eAI_Action_SlowDown:
    case eAI_Action_FreeEffort:
    case eAI_Action_ProtectCyclist:
    case eAI_Action_RelayDescend:
    case eAI_Action_RelayFollow:
    case eAI_Action_AttackPosition: return true;
    default: return false;
    }
}
// The power shorthands of the tactic targets.
f32x fn_fNormal(IRS2_CAbstractCyclist *_poCyclist, f32x _fLevel)
{
    return IRS2_CAbstractRace::s_fn_fPowerShare(_poCyclist, _fLevel);
}
// Same idea as fn_fNormal, but the level is placed within the power range of the rider's group. A
// rider without a group has no range to scale by and falls back to his plain share, so callers
// need not test the group first.
f32x fn_fScaled(IRS2_CAbstractCyclist *_poCyclist, f32x _fLevel)
{
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    if (!poGroup)
        return fn_fNormal(_poCyclist, _fLevel) * 1.0f;
    return IRS2_CAbstractRace::s_fn_fGroupScaledPowerShare(_poCyclist, poGroup->m_a2_fPowerRange[0], poGroup->m_a2_fPowerRange[1], _fLevel);
}
} // namespace

// ---------------------------------------------------------------- small operations

bool IRS2_CNormalRace::s_fn_bIsFallen(const IRS2_CAbstractCyclist *_poCyclist)
{
    // These are the same four actions that m_fn_bNoneDownInGroups looks up, and the two lists have
    // to agree: the quick fall test relies on that answer. The Up variants and FRWFB or FLWFB do
    // not count as fallen.
    const eAI_Action e = _poCyclist->m_eAction;
    return e == eAI_Action_FallRGood || e == eAI_Action_FallRBad || e == eAI_Action_FallLGood || e == eAI_Action_FallLBad;
}

bool IRS2_CNormalRace::s_fn_bIsSprinting(const IRS2_CAbstractCyclist *_poCyclist)
{
    // A running sprint tactic timer counts as sprinting even while the action is something else,
    // so a change of action alone does not end the state.
    return _poCyclist->m_fSprintTacticTimeLeft > 0.0f || _poCyclist->m_eAction == eAI_Action_Sprint ||
           _poCyclist->m_eAction == eAI_Action_SprintAndFollow;
}

void IRS2_CNormalRace::s_fn_vDecreaseProtectionTime(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt)
{
    // Held at zero, which is the value at which the ProtectCyclist tactic draws a new number of
    // protectors.
    _poCyclist->m_fProtectionTimer = std::max(_poCyclist->m_fProtectionTimer - _fDt, 0.0f);
}

void IRS2_CNormalRace::m_fn_vSetLeaderFinderInfo(i32x _iLeaderType, i32x _iCriterium, f32x _fLow, f32x _fHigh)
{
    // Outside the classic race, or with a type out of range, the call leaves the table as it was.
    // The getter below treats a bad type differently: it clamps it, so -1 reads row 0 and a type
    // too high reads the last row.
    if (m_eRuleType_Race != eAIRuleType_Race_Classic || _iLeaderType < 0 || _iLeaderType >= NUM_CLASSIC_RULE_SETS)
        return;
    m_a11_oLeaderFinder[_iLeaderType] = SLeaderFinderInfo{_iCriterium, _fLow, _fHigh};
}

const IRS2_CNormalRace::SLeaderFinderInfo &IRS2_CNormalRace::m_fn_roGetLeaderFinderInfo(i32x _iLeaderType) const
{
    return m_a11_oLeaderFinder[std::clamp(_iLeaderType, 0, i32x(NUM_CLASSIC_RULE_SETS) - 1)];
}

void IRS2_CNormalRace::m_fn_vRequestInjury(i32x _iCyclistId, i32x _iRaceId)
{
    RegFire2(CreateInraceInjury, _iCyclistId, _iRaceId);
}

// ---------------------------------------------------------------- whole-race steps

void IRS2_CNormalRace::m_fn_vUpdateCyclistInterfaces(f32x _fDt)
{
    // Every rider ridden by his computer's handler, whose update does nothing: nothing to visit.
    if (IRS2_CCyclistInterface::s_fn_iNumOtherHandlers() == 0)
        return;
    // Within the count, the active riders are the manager's active list itself.
    IRS2_CAbstractCyclist *const *ppoActive = m_poCyclistManager->m_fn_ppoGetActiveCyclists();
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = ppoActive[i];
        poCyclist->m_fn_roGetOrderInterface().m_fn_vUpdate(poCyclist, _fDt);
    }
}

void IRS2_CNormalRace::m_fn_vSuperviseCyclists(f32x _fDt)
{
    // Supervising a rider changes neither the route, the order of the field nor its count.
    SSupervisionFrame oFrame = m_fn_oGetSupervisionFrame();
    // List and count are read once for the whole loop, which holds because supervision alters
    // neither. A step added to the supervision that removes or reorders riders would break this.
    IRS2_CAbstractCyclist *const *ppoActive = m_poCyclistManager->m_fn_ppoGetActiveCyclists();
    const i32x n = m_poCyclistManager->m_fn_iGetNumValidCyclist();
    // Has to be set before the quiet mark below, which is built on it. Both marks serve the quick
    // pass; the full pass does not read them.
    oFrame.m_bNoneDown = m_fn_bNoneDownInGroups();
    // A rider's full pass redraws at most his own countdowns, and a draw is never below zero.
    oFrame.m_bSlotsQuiet = oFrame.m_bNoneDown && oFrame.m_iFalls == 1 && oFrame.m_iFlats == 1 && m_fn_bCountdownsRun();
    // The loop exists for the assertion alone, so the field is not walked a second time when
    // assertions are switched off.
    if (oFrame.m_bNoneDown && g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0)
        for (i32x i = 0; i < n; ++i)
            ZV_ASSERT(!IRS2_CFallGenerator::s_fn_bAheadHasFallen(ppoActive[i]), "a rider ahead is down with nobody down in the groups");
    for (i32x i = 0; i < n; ++i)
    {
        // Most riders are left as they are: the quick pass finds it here without a call. The
        // others go through the full pass from the start (the quick one changed nothing).
        IRS2_CAbstractCyclist *poCyclist = ppoActive[i];
        // False means that the full pass may have something to do, not that it will. The cost of a
        // wrong guess is one repeated set of tests, because the quick pass has not touched the
        // rider or drawn a number.
        if (!m_fn_bSupervise<true>(poCyclist, _fDt, oFrame))
            m_fn_vSuperviseCyclist(poCyclist, _fDt, oFrame);
    }
}

// Whether no active rider is down, as the groups of this step read the riders' actions: every
// active rider is in one of them (else the answer is no), and a fall is set only with the team
// roles, after the supervision. The neighbours are found within the groups, so nobody's rider
// ahead is down either, and the falls' quiet test need not read him.
bool IRS2_CNormalRace::m_fn_bNoneDownInGroups() const
{
    const i32x iGroups = m_poCyclistManager->m_fn_iGetNumGroups();
    i32x iGrouped = 0;
    for (i32x g = 0; g < iGroups; ++g)
    {
        const IRS2_CPeloton *poGroup = m_poCyclistManager->m_fn_poGetGroup(g);
        if (!poGroup)
            return false;
        // Each group already holds its first rider by action, so four lookups per group replace a
        // visit to all its riders.
        for (const eAI_Action eFall : {eAI_Action_FallRGood, eAI_Action_FallRBad, eAI_Action_FallLGood, eAI_Action_FallLBad})
            if (poGroup->m_a35_poFirstOfAction[eFall])
                return false;
        iGrouped += poGroup->m_fn_iGetNumCyclists();
    }
    // A smaller sum means that some active rider is in no group, so nothing is known of his
    // action. The answer is then no, and the fall test reads the rider ahead as usual.
    return iGrouped == m_poCyclistManager->m_fn_iGetNumValidCyclist();
}

// No slot's fall or flat countdown is below zero: one pass over both columns, the count of the
// slots below made without a branch.
bool IRS2_CNormalRace::m_fn_bCountdownsRun() const
{
    // Slots without a rider are counted too. A negative value there can turn the answer to no,
    // which merely sends the riders through the longer quiet tests.
    i32x iBelow = 0;
    for (i32x s = 0; s < MAX_MANAGED_CYCLISTS; ++s)
        iBelow += i32x(m_oFalls.m_a200_fCountdown[s] < 0.0f) | i32x(m_oFlats.m_a200_fCountdown[s] < 0.0f);
    return iBelow == 0;
}

// Gathers what is the same for all riders during one supervision step, so that the loop over the
// field does not ask the spline, the sprints and the generators again for each rider.
IRS2_CNormalRace::SSupervisionFrame IRS2_CNormalRace::m_fn_oGetSupervisionFrame()
{
    const f32x E = m_fn_fGetRouteEnd();
    // Without a spline the route end stands in for its length. The stopping line then comes out 20
    // before the route end, since no room is left beyond it.
    const f32x fLength = m_poSpline ? m_poSpline->fnGetLength() : E;
    const IRS2_CAbstractCyclist *poLeader = m_poCyclistManager->m_fn_poGetSortedCyclist(0);
    const i32x r = m_poCyclistManager->m_fn_iGetNumRacingCyclists();
    IRS2_CSprintManager *poSprints = m_fn_poGetSprints();
    const i32x iSprints = poSprints ? poSprints->m_fn_iGetNumSprints() : 0;
    // Read by the classic race's supply test; its inputs stay as they are through the step.
    const f32x fFinishRemaining =
        m_eRuleType_Race == eAIRuleType_Race_Classic && m_poSplineInfo
            ? m_fn_fGetFinishRemainingLength()
            : 0.0f;
    // Codes who answers for an incident: 0 for no generator, 1 for the race's own and 2 for
    // another one. The quick pass can ask the race's own without a draw; on 2 it gives up and
    // leaves the rider to the full pass.
    const auto fn_iGenerator = [](const IRS2_CIncidentGenerator *_poGenerator, const IRS2_CIncidentGenerator *_poOwn) {
        return !_poGenerator ? 0 : _poGenerator == _poOwn ? 1 : 2;
    };
    // m_fSupplyFrom is read here after m_fn_fGetFinishRemainingLength has run above, as that call
    // is what refreshes it; swapping the two would give a stale limit. The finishing mark also
    // requires a countdown other than zero, because the supervision divides by it. Without a
    // sprint manager the finish index is INT_MIN, so that an ordinary next sprint index, -1
    // included, does not match it.
    return SSupervisionFrame{E,
                             s_fn_fGetStoppingLine(fLength, E, r),
                             poLeader && poLeader->m_fSplinePosition > E && m_fFinishDelayCountdown != 0.0f,
                             poSprints,
                             iSprints,
                             poSprints ? iSprints - 1 : INT_MIN,
                             poSprints && iSprints >= 1 ? poSprints->m_fn_poGetSprint(iSprints - 1) : nullptr,
                             fFinishRemaining,
                             m_eRuleType_Race == eAIRuleType_Race_Classic && m_poSplineInfo ? m_fSupplyFrom : -INFINITY,
                             fn_iGenerator(m_poFallGenerator, &m_oFalls),
                             IRS2_CFallGenerator::s_fn_iFinalPeriod(this),
                             fn_iGenerator(m_poFlatTireGenerator, &m_oFlats),
                             m_eRuleType_Race == eAIRuleType_Race_Classic && m_poSplineInfo};
}

void IRS2_CNormalRace::m_fn_vTakeSupply(IRS2_CAbstractCyclist *_poCyclist)
{
    // The check is called for its effect on the physiology and its answer is dropped. A rider
    // without physiology is left as he is.
    if (CyclistPhysio *poPhysio = _poCyclist->m_fn_poGetPhysio())
        poPhysio->m_fn_bCheck(IRS2_PHYSIO_CHECK_TakeSupply);
}

void IRS2_CNormalRace::m_fn_vSuperviseCyclist(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt)
{
    // Builds a frame for this one rider, so a loop over many riders should build one frame and
    // share it, as m_fn_vSuperviseCyclists does.
    m_fn_vSuperviseCyclist(_poCyclist, _fDt, m_fn_oGetSupervisionFrame());
}

bool IRS2_CNormalRace::m_fn_bSupervisionLeavesAlone(IRS2_CAbstractCyclist *_poCyclist)
{
    // A dry run: the quick pass does not use the elapsed time, which is why zero will do.
    return m_fn_bSupervise<true>(_poCyclist, 0.0f, m_fn_oGetSupervisionFrame());
}

// Kept out of line so that the loop over the field carries the short quick pass alone. The result
// is dropped because the full pass returns true on all its paths.
__attribute__((noinline)) void IRS2_CNormalRace::m_fn_vSuperviseCyclist(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt,
                                                                        const SSupervisionFrame &_roFrame)
{
    m_fn_bSupervise<false>(_poCyclist, _fDt, _roFrame);
}

// Tests run in falling priority, and for the position, fall and flat tests the first that applies
// ends the pass: behind the tail, out of time, past the stopping line, past the route end, fall,
// flat tyre. Supplies and exhaustion come last. With tbQuick set, the function acts on nothing and
// returns false as soon as the full pass might act, and true means that there is nothing to do. A
// new action must therefore sit behind its own tbQuick exit.
template <bool tbQuick>
[[gnu::always_inline]] inline bool IRS2_CNormalRace::m_fn_bSupervise(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt,
                                                                     const SSupervisionFrame &_roFrame)
{
    // Every place below that acts or calls out of the race first leaves the quick pass.
    IRS2_CAbstractCyclist &R = *_poCyclist;
    CyclistPhysio *P = R.m_fn_poGetPhysio();
    const f32x x = R.m_fSplinePosition;
    const f32x E = _roFrame.m_fEnd;
    // Road left set against the finish countdown, worked out once the leader is past the end. With
    // 1000 to go and a countdown of 300, m is 33.3, above the limit below, and the rider gets WFB;
    // with a countdown of 400 it is 25 and he rides on.
    const f32x m = _roFrame.m_bFinishing ? 10.0f * (E - x) / m_fFinishDelayCountdown : 0.0f;
    if (x < m_fTailPosition)
    {
        if constexpr (tbQuick)
            return false;
        R.m_fn_vSetRoleWithSlider(eAI_Role_TBB, nullptr, 0.0f, s_fUnlimited, 1.0f, _fDt);
        return true;
    }
    // A rider already asked for WFB is asked again on each pass. As this comes before the tests on
    // the finish, he is not moved on to EndingRace or EndOfRace.
    if (m > 27.777779f || R.m_eRequestedRole == eAI_Role_WFB)
    {
        if constexpr (tbQuick)
            return false;
        R.m_fn_vSetRoleWithSlider(eAI_Role_WFB, nullptr, 0.0f, s_fUnlimited, 1.0f, _fDt);
        return true;
    }
    // Has to come before the test on the route end. The line normally lies beyond that end, so a
    // rider past it passes both tests, and in the other order he would stay in EndingRace.
    if (_roFrame.m_fStoppingLine < x)
    {
        if constexpr (tbQuick)
            return false;
        R.m_fn_vSetRoleWithSlider(eAI_Role_EndOfRace, nullptr, 0.0f, s_fUnlimited, 1.0f, _fDt);
        return true;
    }
    if (x > E)
    {
        if constexpr (tbQuick)
            return false;
        R.m_fn_vSetRoleWithSlider(eAI_Role_EndingRace, nullptr, 0.0f, s_fUnlimited, 1.0f, _fDt);
        return true;
    }
    // The rider's next sprint from the race's own sprints (what the rider's accessors answer).
    IRS2_CSprint *poNextSprint;
    bool bNextIsFinish;
    if (R.m_poInRace == static_cast<IRS2_CCyclistRace *>(this))
    {
        // The sprint itself is read below only when it is the finish: the frame's finish then.
        bNextIsFinish = R.m_iNextSprint == _roFrame.m_iFinishSprint;
        // Null here means that the next sprint is not the finish, not that there is none. That is
        // enough, as the pointer is used below only together with bNextIsFinish.
        poNextSprint = bNextIsFinish ? _roFrame.m_poFinishSprint : nullptr;
    }
    else
    {
        if constexpr (tbQuick)
            return false;
        poNextSprint = R.m_fn_poGetNextSprint();
        bNextIsFinish = R.m_fn_bIsNextSprintFinish();
    }
    // The race's own generators answer 0 without their draw for most riders; any other draw is
    // left to the full pass.
    if constexpr (tbQuick)
    {
        // With nobody down and no countdown below zero, neither a fall nor a flat can be due for a
        // rider whose next sprint is not the finish. What remains to be checked is that his slot
        // exists.
        if (_roFrame.m_bSlotsQuiet && !bNextIsFinish)
        {
            // The unsigned comparison catches both ends at once: an index of -1 becomes 4294967295
            // and fails the test too.
            if (ui32x(R.m_iIndex) >= ui32x(MAX_MANAGED_CYCLISTS))
                return false;
        }
        else if (_roFrame.m_iFalls == 1
                ? !m_oFalls.m_fn_bQuietAtPeriod(_poCyclist, bNextIsFinish, _roFrame.m_iFinalFallPeriod, _roFrame.m_bNoneDown)
                : _roFrame.m_iFalls != 0)
            return false;
        // Past the race's own falls' quiet test the rider's slot is within the 200: the flats'
        // test is its countdown alone.
        else if (_roFrame.m_iFlats == 1 ? !(_roFrame.m_iFalls == 1 ? m_oFlats.m_fn_bQuietInSlot(R.m_iIndex) : m_oFlats.m_fn_bQuiet(_poCyclist))
                                        : _roFrame.m_iFlats != 0)
            return false;
    }
    else
    {
        // The answer grades the incident: 0 is nothing, 1 a fall, 2 a fall that may leave a
        // handicap, and 3 or more a fall that gives FRWFB or FLWFB and requests an injury.
        const i32x s = m_poFallGenerator == &m_oFalls ? m_oFalls.m_fn_iTestQuick(_poCyclist, bNextIsFinish)
                       : m_poFallGenerator             ? m_poFallGenerator->m_fn_iTest(_poCyclist)
                                                       : 0;
        if (s >= 1)
        {
            if (s <= 2)
            {
                R.m_fn_vSetRoleWithSlider(fn_bOdd() ? eAI_Role_FallRGood : eAI_Role_FallLGood, nullptr, 0.0f, 13.0f, 1.0f, _fDt);
                // A rider already on row 1, 3 or 8 keeps it, so a second fall of this grade does
                // not draw another.
                if (s == 2 && R.m_iHandicapRow != 1 && R.m_iHandicapRow != 3 && R.m_iHandicapRow != 8)
                {
                    // One draw splits into 42 percent for row 1, 33 percent for row 3 and 25
                    // percent for row 8. A draw of 0.50, for instance, is not under 0.42 but is
                    // under 0.75, and gives row 3.
                    const f32x u = fn_poGetRandom()->m_fn_fRand01();
                    const i32x iRow = u < 0.42f ? 1 : u < 0.75f ? 3 : 8;
                    if (m_poDatabase)
                        DBS_CAccessor(m_poDatabase, 0x1194).iSet(EROW_Key, R.m_iIdCyclist, iRow);
                    R.m_fn_vApplyHandicap(m_poDatabase, iRow);
                }
            }
            else
            {
                // The requested role also matters to the tactics: m_fn_vApplyTacticOfGroup takes a
                // leader with either of these two as down.
                R.m_fn_vSetRoleWithSlider(fn_bOdd() ? eAI_Role_FRWFB : eAI_Role_FLWFB, nullptr, 0.0f, 13.0f, 1.0f, _fDt);
                m_fn_vRequestInjury(R.m_iIdCyclist, m_iRaceId);
            }
            return true;
        }
        // Reached only when no fall came up, so a rider has at most one incident in a pass and no
        // flat is drawn for one who has just fallen.
        const i32x iFlat = m_poFlatTireGenerator == &m_oFlats ? m_oFlats.m_fn_iTestQuick(_poCyclist)
                           : m_poFlatTireGenerator       ? m_poFlatTireGenerator->m_fn_iTest(_poCyclist)
                                                         : 0;
        if (iFlat > 0)
        {
            R.m_fn_vSetRoleWithSlider(eAI_Role_FlatTire, nullptr, 0.0f, 7.0f, 1.0f, _fDt);
            return true;
        }
    }
    if (!P)
        return true;
    // The road race's physiology is answered inline, without a call per question (the same
    // questions in the same order either way).
    const auto fn_bSupplies = [&](auto *_poPhysio) {
        // Supplies. Only a supply changes what the physiology answers below: without one, the
        // second exhaustion test answers as the first.
        const bool bExhausted = _poPhysio->m_fn_bCheck(IRS2_PHYSIO_CHECK_Exhausted) != 0;
        // Remembers whether the exhaustion answer above is out of date. It saves asking again for
        // riders who took nothing.
        bool bSupplied = false;
        const auto fn_vSupply = [&] {
            m_fn_vTakeSupply(_poCyclist);
            bSupplied = true;
        };
        // Comes before the question of who drives the rider, so a human's exhausted rider is
        // supplied as well. The supplies further down are for riders that no human drives.
        if (bExhausted)
        {
            if constexpr (tbQuick)
                return false;
            fn_vSupply();
        }
        // While every interface of the process rides with its computer's, nobody is the player's:
        // one load answers for the rider's handler.
        else if (IRS2_CCyclistInterface::s_fn_iNumOtherHandlers() == 0 || !m_fn_bIsHumanCyclist(_poCyclist))
        {
            const f32x d = E - x;
            if (poNextSprint && bNextIsFinish)
            {
                const f32x K = poNextSprint->m_fn_fGetLaunchDistance();
                // A last supply before the final sprint, in a window 700 wide that opens ahead of
                // the launch. With a launch distance of 200 the rider must have between 900 and
                // 1600 to go, energy under 15 and an action that allows feeding.
                if (K + 700.0f < d && d < K + 1400.0f && _poPhysio->m_fn_fGetEnergy() < 15.0f && fn_bFeeding(R.m_eAction))
                {
                    if constexpr (tbQuick)
                        return false;
                    fn_vSupply();
                }
            }
            // Ordinary supplies stop for the last 300 before the route end. Exhaustion, handled
            // above, has no such limit.
            if (d > 300.0f)
            {
                // A rider who can eat but whose action forbids it stops here: the classic supply
                // is the other branch of this test and is not tried for him.
                if (_poPhysio->m_fn_bCheck(IRS2_PHYSIO_CHECK_CanEat))
                {
                    if (fn_bFeeding(R.m_eAction))
                    {
                        if constexpr (tbQuick)
                            return false;
                        fn_vSupply();
                    }
                }
                else if ((tbQuick ? _roFrame.m_bClassicSupplies : m_eRuleType_Race == eAIRuleType_Race_Classic && m_poSplineInfo) &&
                         !(x < _roFrame.m_fSupplyFrom) && fn_bFeeding(R.m_eAction) &&
                         _poPhysio->m_fn_fGetValue(IRS2_PHYSIO_VALUE_BoostAfterSupply) < 100.0f)
                {
                    // The road left, the costliest test, last (the three tests are pure).
                    const f32x a = m_poSplineInfo->m_fn_fGetRemainingLength(x, 3);
                    const f32x b = _roFrame.m_fFinishRemaining;
                    // Both lengths are measured with the same mode, so their difference is the
                    // road between the rider and the finish. With 3900 left from the rider and
                    // 3000 from the finish it is 900, under the bar, and he is supplied.
                    if (a - b < 1000.0f)
                    {
                        if constexpr (tbQuick)
                            return false;
                        fn_vSupply();
                    }
                }
            }
        }
        // Eating and exhaustion.
        if (_poPhysio->m_fn_bCheck(IRS2_PHYSIO_CHECK_Eating))
        {
            // Eating is tested before exhaustion, so a rider who is eating is not given
            // CantFollow. If he is attacking or sprinting at that moment, he is put back to
            // following at his normal share.
            if (R.m_fn_bIsAttacking() || s_fn_bIsSprinting(_poCyclist))
            {
                if constexpr (tbQuick)
                    return false;
                R.m_fn_vSetRole(eAI_Role_Follower, nullptr, s_fn_fPowerShare(_poCyclist, 1.0f), s_fUnlimited, 1.0f, _fDt);
            }
        }
        else if (bSupplied ? _poPhysio->m_fn_bCheck(IRS2_PHYSIO_CHECK_Exhausted) != 0 : bExhausted)
        {
            if constexpr (tbQuick)
                return false;
            // Reached only if he is still exhausted after the supply, because the question was
            // asked again once one was taken. He is held to a 0.7 share with no time limit.
            R.m_fn_vSetRole(eAI_Role_CantFollow, nullptr, s_fn_fPowerShare(_poCyclist, 0.7f), s_fUnlimited, 1.0f, _fDt);
        }
        return true;
    };
    // The same lambda is compiled twice, for the concrete road physiology and for the base class,
    // so a change to the tests covers both. Riders with another kind of physiology are left to the
    // full pass.
    if (CyclistNormalPhysio *poNormal = m_poCyclists->m_fn_poRoadPhysio(P))
        return fn_bSupplies(poNormal);
    if constexpr (tbQuick)
        return false;
    return fn_bSupplies(P);
}

f32x IRS2_CNormalRace::m_fn_fGetFinishRemainingLength()
{
    // Needs m_poSplineInfo to be set, which the callers check. Besides its answer it refreshes
    // m_fSupplyFrom.
    const f32x E = m_fn_fGetRouteEnd();
    const i32x iZones = m_poSplineInfo->m_fn_iGetNumZones();
    const f32x fLastEnd = iZones > 0 ? m_poSplineInfo->m_fn_fGetZoneEnd(iZones - 1) : 0.0f;
    // Route end, number of zones and end of the last zone form the key of the cached values. They
    // are compared by their bits, so that a NaN matches itself and does not force a new search on
    // each call.
    if (std::bit_cast<ui32x>(E) != std::bit_cast<ui32x>(m_fFinishRemainingKey) || iZones != m_iFinishRemainingZones ||
        std::bit_cast<ui32x>(fLastEnd) != std::bit_cast<ui32x>(m_fFinishRemainingLastEnd))
    {
        m_fFinishRemaining = m_poSplineInfo->m_fn_fGetRemainingLength(E, 3);
        // Must follow the line above, as the search measures against the finish length just
        // stored.
        m_fSupplyFrom = s_fn_fFindSupplyFrom(*m_poSplineInfo, m_fFinishRemaining);
        m_fFinishRemainingKey = E;
        m_iFinishRemainingZones = iZones;
        m_fFinishRemainingLastEnd = fLastEnd;
    }
    return m_fFinishRemaining;
}

// The classic supply test asks whether the road left from a rider (flat and climb, what
// m_fn_fGetRemainingLength answers) less the finish's is under 1000 m. For any one zone that road
// never grows as the position goes further, and so neither does the difference. In an ordered
// table a zone other than the first holds no position below the end of the zone before it (the
// zone kept, a neighbour and the search all answer so). Below the lowest position at which some
// zone may hold the rider and answer under the bar, the answer is no, whichever zone holds him.
// Each zone's lowest such position is found by halving over the floats in order; -inf (nothing
// below) where that is not sure.
f32x IRS2_CNormalRace::s_fn_fFindSupplyFrom(const CSplineInfo &_roInfo, f32x _fFinishRemaining)
{
    // The search relies on zones in order and on a finite finish length. Without them it answers
    // -infinity, which filters out nobody: each rider is then measured in full.
    if (!std::isfinite(_fFinishRemaining) || !_roInfo.m_fn_bIsOrdered())
        return -INFINITY;
    // Maps a float to an unsigned key that keeps the order, so that halving keys walks through the
    // floats. Negative values have all bits flipped and the others gain the top bit: 1.0
    // (0x3f800000) becomes 0xbf800000 and -1.0 (0xbf800000) becomes 0x407fffff, the smaller of the
    // two. fn_fFromKey undoes it.
    const auto fn_uiKey = [](f32x _f) {
        const ui32x u = std::bit_cast<ui32x>(_f);
        return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
    };
    const auto fn_fFromKey = [](ui32x _uiKey) {
        return std::bit_cast<f32x>((_uiKey & 0x80000000u) ? (_uiKey & 0x7fffffffu) : ~_uiKey);
    };
    // Within these bounds and finite zones no difference overflows into a NaN.
    const f32x fLow = -1.0e30f, fHigh = 1.0e30f;
    // Stays at the upper bound if no zone can answer under the bar. Any rider at a lower position
    // is then turned away without being measured.
    f32x fFrom = fHigh;
    for (i32x z = 0, n = std::max(_roInfo.m_fn_iGetNumZones(), 1); z < n; ++z)
    {
        const auto fn_bUnder = [&](f32x _fPosition) {
            return _roInfo.m_fn_fGetRemainingLengthInZone(z, _fPosition, 3) - _fFinishRemaining < 1000.0f;
        };
        if (!std::isfinite(_roInfo.m_fn_fGetZoneEnd(z)) || !std::isfinite(_roInfo.m_fn_fGetRemainingLengthInZone(z, 0.0f, 3)))
            return -INFINITY;
        // The lowest position the zone may hold, where it is within the bounds.
        const f32x fEndBefore = z == 0 ? -INFINITY : _roInfo.m_fn_fGetZoneEnd(z - 1);
        // The first zone has no zone before it, so its positions have no known lower end and the
        // search starts at fLow without a guarantee for what lies below. The flag keeps the two
        // cases apart.
        const bool bHeldFrom = fEndBefore >= fLow;
        const f32x fHeld = bHeldFrom ? fEndBefore : fLow;
        if (!(fHeld < fHigh))
            continue;
        // Already under the bar at its lowest position, so there is nothing to search. If that
        // position was merely the search bound, lower ones might be under the bar as well and no
        // limit can be given.
        if (fn_bUnder(fHeld))
        {
            if (!bHeldFrom)
                return -INFINITY;
            fFrom = std::min(fFrom, fHeld);
            continue;
        }
        // The difference does not grow with the position, so a zone still at or over the bar at
        // the top is so throughout and adds no limit.
        if (!fn_bUnder(fHigh))
            continue;
        ui32x uiLow = fn_uiKey(fHeld), uiHigh = fn_uiKey(fHigh);
        // Throughout the loop uiLow stays a position not under the bar and uiHigh one that is. It
        // ends when the two are neighbouring floats, so uiHigh is the lowest position that passes.
        // Keys of 32 bits need at most 32 halvings.
        while (uiHigh - uiLow > 1u)
        {
            const ui32x uiMiddle = uiLow + (uiHigh - uiLow) / 2u;
            (fn_bUnder(fn_fFromKey(uiMiddle)) ? uiHigh : uiLow) = uiMiddle;
        }
        fFrom = std::min(fFrom, fn_fFromKey(uiHigh));
    }
    return fFrom;
}

f32x IRS2_CNormalRace::s_fn_fGetStoppingLine(f32x _fSplineLength, f32x _fRouteEnd, i32x _iRacing)
{
    // A spline that ends before the finish leaves no room beyond it: the line then stays 20 m
    // before the spline's end instead of moving ahead of the riders it has stopped, who would
    // otherwise block the rest of the field short of it.
    const f32x R0 = std::clamp(_fSplineLength - _fRouteEnd - 20.0f, 0.0f, 50.0f);
    // With a spline of 10100 and the finish at 10000, R0 is capped at 50. With 100 riders racing
    // the line is 10080 - 0.5 * 50 = 10055, with none it is 10030, and at 200 it reaches 10080. It
    // moves back towards the finish as the number racing falls.
    return (_fSplineLength - 20.0f) - (1.0f - 0.005f * f32x(_iRacing)) * R0;
}

void IRS2_CNormalRace::m_fn_vOrganizeGroupRelays(f32x _fDt)
{
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumGroups(); ++i)
        m_poCyclistManager->m_fn_poGetGroup(i)->m_fn_vOrganizeRelay(eAI_Role_RelayRelayer, _fDt);
}

i32x IRS2_CNormalRace::m_fn_vArrangeGroupFollowers(f32x _fDt)
{
    const i32x iGroups = m_poCyclistManager->m_fn_iGetNumGroups();
    for (i32x i = 0; i < iGroups; ++i)
    {
        m_poCyclistManager->m_fn_poGetGroup(i)->m_fn_vArrangeAllFollowers(_fDt);
    }
    return iGroups;
}

// ---------------------------------------------------------------- tactic targets

void IRS2_CNormalRace::m_fn_vApplyTactics(i32x _iTeam)
{
    // An invalid team gives null, and the loop condition then ends the loop before its first
    // round.
    IRS2_CTeam *poTeam = m_fn_poGetValidTeam(_iTeam);
    for (i32x g = 0; poTeam && g < IRS2_MAX_STRATEGIC_GROUPS; ++g)
        m_fn_vApplyTacticOfGroup(_iTeam, *poTeam->m_fn_poGetStrategicGroup(g));
}

// Turns one group's tactic into role requests for its leader L and his teammates, with T as their
// common target in most cases. m_fn_vApplyRoles later turns roles into actions. A group with no
// leader, or led by a human's rider, gets no requests at all, its teammates included.
void IRS2_CNormalRace::m_fn_vApplyTacticOfGroup(i32x _iTeam, IRS2_CStrategicGroup &_roGroup)
{
    IRS2_CAbstractCyclist *L = _roGroup.m_fn_poGetLeader();
    if (!L || L->m_fn_bIsHuman())
        return;
    const eAI_Tactic eTactic = _roGroup.m_eTactic;
    // A leader who is down keeps the role his fall gave him. LeaderNeedHelp is the one tactic that
    // still runs, and the two leader lambdas then skip him, so the requests reach his teammates
    // alone.
    const bool bLeaderDown = L->m_eRequestedRole == eAI_Role_FRWFB || L->m_eRequestedRole == eAI_Role_FLWFB;
    if (bLeaderDown && eTactic != eAI_Tactic_LeaderNeedHelp)
        return;
    const i32x n = _roGroup.m_fn_iGetNumTeammates();
    IRS2_CAbstractCyclist *T = L->m_poTacticTarget;
    const f32x fRatio = _roGroup.m_fRatio;
    // Read by a few tactics only (the reads are pure).
    const auto pct = [L] { return L->m_fn_fGetSplineActorRacePercentageDone(); };
    // Elapsed time is kept by step and team: row 2 serves the tactic targets and row 3 the roles
    // in m_fn_vApplyRoles. The clamp keeps the read within the table for any team number.
    const f32x fDt = m_a5_a25_fElapsed[2][std::clamp(_iTeam, 0, IRS2_MAX_TEAMS - 1)];
    const auto fn_vLeader = [&](eAI_Role _eRole, IRS2_CAbstractCyclist *_poTarget, f32x _fPower, f32x _fDuration, f32x _fFactor) {
        if (!bLeaderDown)
            L->m_fn_vSetRole(_eRole, _poTarget, _fPower, _fDuration, _fFactor, fDt);
    };
    const auto fn_vLeaderSlider = [&](eAI_Role _eRole, IRS2_CAbstractCyclist *_poTarget) {
        if (!bLeaderDown)
            L->m_fn_vSetRoleWithSlider(_eRole, _poTarget, 100.0f, s_fUnlimited, fRatio, fDt);
    };
    const auto fn_poMate = [&](i32x _i) { return _roGroup.m_fn_poGetTeammate(_i); };
    const auto fn_vMates = [&](eAI_Role _eRole, f32x _fLevel, bool _bOwnNormal, f32x _fDuration) {
        // _fLevel < 0: full power.
        for (i32x i = 0; i < n; ++i)
        {
            IRS2_CAbstractCyclist *M = fn_poMate(i);
            // A negative level asks for the full 100. Otherwise the share is worked out from the
            // teammate himself or, without _bOwnNormal, from the leader, so that followers are set
            // by his strength and not by their own.
            const f32x fPower = _fLevel < 0.0f ? 100.0f : fn_fNormal(_bOwnNormal ? M : L, _fLevel);
            M->m_fn_vSetRole(_eRole, T, fPower, _fDuration, fRatio, fDt);
        }
    };
    const auto fn_vMatesScaled = [&](eAI_Role _eRole, f32x _fLevel) {
        for (i32x i = 0; i < n; ++i)
            fn_poMate(i)->m_fn_vSetRole(_eRole, T, fn_fScaled(fn_poMate(i), _fLevel), s_fUnlimited, fRatio, fDt);
    };
    const auto bLastSprint = [L] { return L->m_fn_poGetNextSprint() && L->m_fn_bIsNextSprintFinish(); };
    const auto iSprinters = [this] { return m_fn_iGetBitField(ePropertyType_SprintersBitField); };
    switch (eTactic)
    {
    case eAI_Tactic_Sprint:
        fn_vLeaderSlider(eAI_Role_Sprinter, T);
        // Teammates sprint too when the next sprint is the finish. At an earlier one they relay at
        // full power.
        fn_vMates(bLastSprint() ? eAI_Role_Sprinter : eAI_Role_RelayRelayer, -1.0f, true, s_fUnlimited);
        break;
    case eAI_Tactic_TrainReturn: {
        const bool bSteep = pct() >= 75.0f && m_fn_fGetActorHalfSlope(L) >= 0.07f && !(L->m_iLeaderTypeBits & iSprinters());
        // In effect this is a leader who is alone or on a steep stretch late in the race. Since
        // steep already requires 75 percent, the 70 percent test inside decides for lone leaders:
        // one at 60 percent holds an attack position at 0.4, and at 72 percent he relays at his
        // full share.
        if ((n > 0 && bSteep) || n == 0)
        {
            if (pct() >= 70.0f)
                fn_vLeader(eAI_Role_RelayRelayer, T, fn_fNormal(L, 1.0f), 10.0f, fRatio);
            else
                fn_vLeader(eAI_Role_AttackPosition, T, fn_fNormal(L, 0.4f), s_fUnlimited, fRatio);
        }
        else if (L->m_iSortedRank > L->m_iRidersAheadOfGroup + 3)
            fn_vLeader(eAI_Role_AttackPosition, T, fn_fNormal(L, 0.4f), s_fUnlimited, fRatio);
        else
            fn_vLeader(eAI_Role_FreeEffort, T, fn_fNormal(L, 0.4f), s_fUnlimited, fRatio);
        fn_vMates(eAI_Role_RelayRelayer, 1.0f, true, 15.0f);
        break;
    }
    case eAI_Tactic_WaitForCooperation:
        fn_vLeader(eAI_Role_FreeEffort, T, fn_fNormal(L, 0.4f), 10.0f, fRatio);
        fn_vMates(eAI_Role_FreeEffort, 0.4f, true, 10.0f);
        break;
    case eAI_Tactic_Follow:
        fn_vLeader(eAI_Role_Follower, T, fn_fScaled(L, 0.6f), s_fUnlimited, fRatio);
        fn_vMatesScaled(eAI_Role_Follower, 0.6f);
        break;
    case eAI_Tactic_Nothing:
        fn_vLeader(eAI_Role_Follower, T, fn_fNormal(L, 1.0f), s_fUnlimited, fRatio);
        fn_vMates(eAI_Role_Follower, 1.0f, false, s_fUnlimited);
        break;
    case eAI_Tactic_Control: {
        fn_vLeader(eAI_Role_AttackPosition, T, fn_fNormal(L, 0.4f), 7.0f, 1.0f);
        // The first k teammates protect the leader and the rest relay. With seven teammates a
        // ratio above 0.95 gives min(7 / 3, 2) = 2 protectors, and a lower one min(7 / 2, 3) = 3.
        // With two teammates it is 0 or 1.
        const i32x k = fRatio > 0.95f ? std::min(n / 3, 2) : std::min(n / 2, 3);
        for (i32x i = 0; i < n; ++i)
        {
            IRS2_CAbstractCyclist *M = fn_poMate(i);
            if (i < k)
            {
                M->m_fn_vSetRole(eAI_Role_ProtectCyclist, L, 100.0f, s_fUnlimited, fRatio, fDt);
                // Lets m_fn_vApplyRoles find the protected rider through the property when the
                // requested target is missing or is the rider himself.
                M->m_fn_vSetCyclistProperty(ePropertyType_ProtectedCyclist, L);
            }
            else
                M->m_fn_vSetRole(eAI_Role_RelayRelayer, T, fn_fNormal(M, 0.8f), 15.0f, fRatio, fDt);
        }
        break;
    }
    case eAI_Tactic_Harden: {
        const bool bSecondWind = L->m_fn_poGetPhysio() && L->m_fn_poGetPhysio()->m_fn_fGetSprint() * 0.01f > 0.8f;
        const bool bMainOrAhead = L->m_poGroup && L->m_poGroup->m_iDistanceToMain >= 0;
        // The leader saves himself while others can do the work: with two or more teammates if it
        // is before 70 percent, his sprint value is above 80 or he is a sprinter, or before 70
        // percent in or ahead of the main group. Otherwise he relays, with power rising from his
        // normal share at 70 percent to 100 at 85.
        if ((n > 1 && (pct() < 70.0f || bSecondWind || (L->m_iLeaderTypeBits & iSprinters()))) || (pct() < 70.0f && bMainOrAhead))
            fn_vLeader(eAI_Role_AttackPosition, T, fn_fNormal(L, 1.0f), 7.0f, fRatio);
        else
            fn_vLeader(eAI_Role_RelayRelayer, T, fn_fLerp(fn_fRatio(pct(), 70.0f, 85.0f), fn_fNormal(L, 1.0f), 100.0f), 7.0f, fRatio);
        fn_vMates(eAI_Role_RelayRelayer, -1.0f, true, 15.0f);
        break;
    }
    case eAI_Tactic_Attack:
        fn_vLeaderSlider(eAI_Role_Attacker, T);
        fn_vMates(eAI_Role_RelayRelayer, 0.4f, true, 15.0f);
        break;
    case eAI_Tactic_AttackCounter:
        ZV_ASSERT(T != nullptr, "no target for tactic...");
        fn_vLeaderSlider(eAI_Role_AttackCounter, T);
        fn_vMates(eAI_Role_RelayRelayer, 0.4f, true, 15.0f);
        break;
    case eAI_Tactic_LeaderNeedHelp:
        fn_vLeader(eAI_Role_RelayRelayer, T, 100.0f, 10.0f, fRatio);
        for (i32x i = 0; i < n; ++i)
        {
            IRS2_CAbstractCyclist *M = fn_poMate(i);
            const f32x fGap = M->m_fSplinePosition - L->m_fSplinePosition;
            // A teammate more than 10 ahead of the leader eases off so that the leader can come
            // back to him. At a gap of 27.5 the ratio is 0.5 and the factor 0.75, which gives -300
            // + 0.75 * 400 = 0; at 40 the power is -100. The others relay at full power.
            if (fGap > 10.0f)
                M->m_fn_vSetRole(eAI_Role_FreeEffort, T, fn_fLerp(1.0f - 0.5f * fn_fRatio(fGap, 15.0f, 40.0f), -300.0f, 100.0f), 10.0f,
                                 fRatio, fDt);
            else
                M->m_fn_vSetRole(eAI_Role_RelayRelayer, T, 100.0f, 10.0f, fRatio, fDt);
        }
        break;
    case eAI_Tactic_AttackPosition:
        fn_vLeader(eAI_Role_AttackPosition, T, fn_fNormal(L, 1.0f), s_fUnlimited, fRatio);
        fn_vMates(eAI_Role_RelayRelayer, 1.0f, true, 15.0f);
        break;
    case eAI_Tactic_AttackPositionAlone:
        fn_vLeader(eAI_Role_AttackPosition, T, 100.0f, s_fUnlimited, fRatio);
        fn_vMatesScaled(eAI_Role_Follower, 0.6f);
        break;
    case eAI_Tactic_FollowPilote:
    case eAI_Tactic_FollowSprinter: {
        ZV_ASSERT(T != nullptr, "no target for tactic...");
        // The pairing is redone only if the wanted rider has changed or no pilot is set, so an
        // existing pair is not rebuilt at each step.
        if (T && (L->m_fn_poGetCyclistProperty(ePropertyType_WantedPilote) != T || !L->m_fn_poGetCyclistProperty(ePropertyType_Pilote)))
        {
            auto *poOld = static_cast<IRS2_CAbstractCyclist *>(L->m_fn_poGetCyclistProperty(ePropertyType_Pilote));
            // The link runs both ways. The old pilot's side is cleared before a new one is chosen,
            // but only while it still points to this leader, as he may be serving another rider by
            // now.
            if (poOld && poOld->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter) == L)
                poOld->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, nullptr);
            L->m_fn_vSetCyclistProperty(ePropertyType_WantedPilote, T);
            L->m_fn_vSetPilote(T, 0);
        }
        auto *poPilote = static_cast<IRS2_CAbstractCyclist *>(L->m_fn_poGetCyclistProperty(ePropertyType_Pilote));
        ZV_ASSERT(poPilote != nullptr, "Property not initialized!");
        // Reads the pilot back from the property rather than using T. With none, or with himself
        // as pilot, the leader gets no request here.
        if (poPilote && poPilote != L)
            fn_vLeader(eAI_Role_FollowPilote, poPilote, 100.0f, s_fUnlimited, fRatio);
        if (bLastSprint())
            fn_vMates(eAI_Role_RelayRelayer, -1.0f, true, 15.0f);
        else
            fn_vMates(eAI_Role_Follower, 1.0f, false, s_fUnlimited);
        break;
    }
    case eAI_Tactic_SprintAndFollow:
        if (T)
            fn_vLeaderSlider(eAI_Role_SprintAndFollow, T);
        else
            ZV_ASSERT(false, "target is null");
        fn_vMates(bLastSprint() ? eAI_Role_Sprinter : eAI_Role_RelayRelayer, -1.0f, true, s_fUnlimited);
        break;
    case eAI_Tactic_FreeEffort:
        fn_vLeader(eAI_Role_FreeEffort, T, 100.0f, s_fUnlimited, fRatio);
        fn_vMates(eAI_Role_RelayRelayer, 1.0f, true, 15.0f);
        break;
    case eAI_Tactic_Pilote:
        fn_vLeader(eAI_Role_Pilote, T, 100.0f, s_fUnlimited, fRatio);
        fn_vMates(eAI_Role_RelayRelayer, -1.0f, true, 15.0f);
        break;
    case eAI_Tactic_Escape:
        // Alone, the leader has nobody to share the work with and gives full power. With teammates
        // he relays at his normal share while they give the full 100.
        if (n == 0)
            fn_vLeader(eAI_Role_RelayRelayer, T, 100.0f, 10.0f, fRatio);
        else
            fn_vLeader(eAI_Role_RelayRelayer, T, fn_fNormal(L, 1.0f), 7.0f, fRatio);
        fn_vMates(eAI_Role_RelayRelayer, -1.0f, true, 15.0f);
        break;
    case eAI_Tactic_MetsLeFeuAuBitume:
        fn_vLeader(eAI_Role_AttackPosition, T, fn_fNormal(L, 1.0f), 7.0f, fRatio);
        for (i32x i = 0; i < n; ++i)
        {
            IRS2_CAbstractCyclist *M = fn_poMate(i);
            // The tactic's target is the teammate sent to attack. He gets no target of his own, as
            // it would be himself. If the target is not among the teammates, all of them relay.
            if (M == T)
                M->m_fn_vSetRoleWithSlider(eAI_Role_Attacker, nullptr, 100.0f, s_fUnlimited, fRatio, fDt);
            else
                M->m_fn_vSetRole(eAI_Role_RelayRelayer, T, fn_fNormal(M, 0.8f), 15.0f, fRatio, fDt);
        }
        break;
    case eAI_Tactic_ProtectCyclist: {
        fn_vLeader(eAI_Role_Follower, T, fn_fNormal(L, 1.0f), s_fUnlimited, fRatio);
        s_fn_vDecreaseProtectionTime(L, fDt);
        // With fewer than three teammates all of them protect. The timer is cleared so that a
        // number is drawn at once when the group grows to three.
        if (n < 3)
        {
            L->m_iProtectorCount = n;
            L->m_fProtectionTimer = 0.0f;
        }
        else if (L->m_fProtectionTimer <= 0.0f)
        {
            L->m_fProtectionTimer = 20.0f;
            // Two protectors plus a draw, kept for 20. With three teammates the draw is modulo 2
            // and gives 2 or 3; with four or more it is modulo 3 and gives 2 to 4, so a fresh draw
            // does not exceed the teammates there are.
            L->m_iProtectorCount = 2 + i32x(fn_poGetRandom()->m_fn_uiRandRaw() % ui32x(std::min(n - 1, 3)));
        }
        const i32x p = L->m_iProtectorCount;
        ZV_ASSERT(p <= 5, "bad number of teammates for protection");
        // The number may have been drawn some time ago, and the group may have shrunk since.
        // Limiting it to n keeps the index test below from going under zero.
        const i32x iProtectors = std::min(std::min(p, n), 5);
        for (i32x i = 0; i < n; ++i)
        {
            IRS2_CAbstractCyclist *M = fn_poMate(i);
            // Protectors are taken from the end of the list, unlike in Control, where they are the
            // first ones. With five teammates and two protectors these are numbers 3 and 4, and
            // the other three follow at the leader's share.
            if (i >= n - iProtectors)
            {
                M->m_fn_vSetRole(eAI_Role_ProtectCyclist, L, fn_fNormal(M, 1.0f), s_fUnlimited, fRatio, fDt);
                M->m_fn_vSetCyclistProperty(ePropertyType_ProtectedCyclist, L);
            }
            else
                M->m_fn_vSetRole(eAI_Role_Follower, T, fn_fNormal(L, 1.0f), s_fUnlimited, fRatio, fDt);
        }
        break;
    }
    default: ZV_ASSERT(false, "uncoded tactic case"); break;
    }
}

// Second half of the decision: each rider's current role picks the action, while target, effort
// and duration come from what was last requested of him.
void IRS2_CNormalRace::m_fn_vApplyRoles(i32x _iTeam)
{
    IRS2_CTeam *poTeam = m_fn_poGetValidTeam(_iTeam);
    const f32x fDt = m_a5_a25_fElapsed[3][std::clamp(_iTeam, 0, IRS2_MAX_TEAMS - 1)];
    for (i32x i = 0; poTeam && i < poTeam->m_fn_iGetNumCyclists(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = poTeam->m_fn_poGetCyclist(i);
        IRS2_CAbstractCyclist *poTarget = poCyclist->m_poRequestedTarget;
        // The effort is cut to a whole number towards zero, so 82.9 is passed on as 82.
        const i32x iPower = i32x(poCyclist->m_fRequestedEffort);
        const f32x fDuration = poCyclist->m_fRequestedDuration;
        // A rider set as his own target counts as having none, which keeps him from following or
        // countering himself.
        const bool bTarget = poTarget && poTarget != poCyclist;
        const auto fn_vAction = [&](eAI_Action _eAction, IRS2_CAbstractCyclist *_poTarget, f32x _fLateral, f32x _fP3 = 0.0f,
                                    f32x _fP4 = 0.0f) {
            poCyclist->m_fn_vSetAction(_eAction, _poTarget, iPower, 0.0f, _fLateral, _fP3, _fP4, fDuration, fDt);
        };
        const eAI_Role eRole = poCyclist->m_eRole;
        switch (eRole)
        {
        case eAI_Role_Attacker: fn_vAction(eAI_Action_Attack, poTarget, 0.0f); break;
        case eAI_Role_AttackCounter:
            ZV_ASSERT(bTarget, "target sucks!");
            // A counter needs a target who is attacking at this moment. Once the target has
            // stopped, or there is none, the rider makes a plain attack without a target.
            if (bTarget && poTarget->m_fn_bIsAttacking())
                fn_vAction(eAI_Action_AttackCounter, poTarget, 1.6f);
            else
                fn_vAction(eAI_Action_Attack, nullptr, 0.0f);
            break;
        case eAI_Role_Sprinter: fn_vAction(eAI_Action_Sprint, poTarget, 0.0f); break;
        // No action is set here. This is the role that m_fn_vOrganizeGroupRelays passes to each
        // group's m_fn_vOrganizeRelay.
        case eAI_Role_RelayRelayer: break;
        case eAI_Role_AttackPosition: fn_vAction(eAI_Action_AttackPosition, poTarget, 0.0f); break;
        case eAI_Role_SlowDown: fn_vAction(eAI_Action_SlowDown, poTarget, 0.0f); break;
        case eAI_Role_Follower: fn_vAction(eAI_Action_FollowCyclist, poTarget, 0.0f); break;
        case eAI_Role_FreeEffort: fn_vAction(eAI_Action_FreeEffort, poTarget, 0.0f); break;
        case eAI_Role_Pilote: fn_vAction(eAI_Action_Pilote, poTarget, 0.0f); break;
        case eAI_Role_FollowPilote:
            ZV_ASSERT(bTarget, "target sucks!");
            // Without a usable target the rider takes up an attack position instead.
            // SprintAndFollow below does likewise and falls back to a plain sprint.
            if (bTarget)
                fn_vAction(eAI_Action_FollowPilote, poTarget, 1.6f);
            else
                fn_vAction(eAI_Action_AttackPosition, nullptr, 0.0f);
            break;
        case eAI_Role_SprintAndFollow:
            ZV_ASSERT(bTarget, "target sucks!");
            if (bTarget)
                fn_vAction(eAI_Action_SprintAndFollow, poTarget, 1.6f);
            else
                fn_vAction(eAI_Action_Sprint, nullptr, 0.0f);
            break;
        case eAI_Role_ProtectCyclist: {
            auto *poProtected = bTarget ? poTarget
                                        : static_cast<IRS2_CAbstractCyclist *>(poCyclist->m_fn_poGetCyclistProperty(ePropertyType_ProtectedCyclist));
            ZV_ASSERT(poProtected != nullptr, "Protection Property not initialized!");
            // Nobody to protect: no action is requested in this step.
            if (!poProtected || poProtected == poCyclist)
                break;
            fn_vAction(eAI_Action_ProtectCyclist, poProtected, -1.8f, 0.5f, 0.5f);
            ++poProtected->m_iProtectorCount;
            break;
        }
        default: {
            // Roles that map straight onto the action of the same name, with no fallback or side
            // offset. A new role needs either a row here or a case above; otherwise the assertion
            // fires and no action is set.
            static const std::pair<eAI_Role, eAI_Action> s_a17_oSame[] = {
                {eAI_Role_EndOfRace, eAI_Action_EndOfRace},   {eAI_Role_EndingRace, eAI_Action_EndingRace},
                {eAI_Role_RaceNotStarted, eAI_Action_RaceNotStarted},
                {eAI_Role_WaitingForStartRace, eAI_Action_WaitingForStartRace},
                {eAI_Role_Stopping, eAI_Action_Stopping},     {eAI_Role_CantFollow, eAI_Action_CantFollow},
                {eAI_Role_WFB, eAI_Action_WFB},               {eAI_Role_TBB, eAI_Action_TBB},
                {eAI_Role_FRWFB, eAI_Action_FRWFB},           {eAI_Role_FLWFB, eAI_Action_FLWFB},
                {eAI_Role_FlatTire, eAI_Action_FlatTire},     {eAI_Role_FallRGood, eAI_Action_FallRGood},
                {eAI_Role_FallLGood, eAI_Action_FallLGood},   {eAI_Role_FallRBad, eAI_Action_FallRBad},
                {eAI_Role_FallLBad, eAI_Action_FallLBad},     {eAI_Role_FallRGoodUp, eAI_Action_FallRGoodUp},
                {eAI_Role_FallLGoodUp, eAI_Action_FallLGoodUp}};
            bool bCoded = false;
            for (const auto &ro : s_a17_oSame)
                if (ro.first == eRole)
                {
                    fn_vAction(ro.second, poTarget, 0.0f);
                    bCoded = true;
                    break;
                }
            ZV_ASSERT(bCoded, "uncoded role case");
            break;
        }
        }
    }
}
