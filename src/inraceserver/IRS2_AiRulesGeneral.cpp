// Rules that send riders on the attack and keep attacks going, let escaped riders work or sit
// on, and make teams chase or harden the pace.
#include "basic/Assert.h"
#include "inraceserver/IRS2_AiRulesSupport.h"
#include <cmath>

using namespace IRS2_AiRules;

namespace
{
const eAI_Tactic NO = eAI_Tactic_NotInitialized;
const f32x NONE = IRS2_AI_NO_BOUND;

// Asserts that a rider who is to continue an attack is either past half distance or not of a
// leader type. It goes by the rider's own percentage, not by IRS2_fn_fAiPercentDone as the rules
// do.
void fn_vCheckNotMarlou(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poLeader)
{
    ZV_ASSERT(_poLeader->m_fn_fGetSplineActorRacePercentageDone() > 50.0f ||
                  !IRS2_fn_bAiHasType(_poRace, ePropertyType_LeadersBitField, _poLeader),
              "must not send a leader as a marlou!!!");
}

// The three continuing attacks after their own declines: counter the nearest attacker ahead,
// or attack alone when there is none or too many to tell.
eAI_Tactic fn_eContinueAttack(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, IRS2_CAbstractCyclist *&_rpoTarget)
{
    fn_vCheckNotMarlou(_poRace, _poCyclist);
    IRS2_CAbstractCyclist *a10_poAttackers[IRS2_AI_SELECT_LIMIT];
    const i32x n = IRS2_fn_iAiCollectAttackersAhead(_poCyclist, true, a10_poAttackers);
    // A count of ten means the array is full and attackers may have been cut off, so its last
    // entry need not be the nearest and no target is picked. The 9 therefore has to follow
    // IRS2_AI_SELECT_LIMIT if that changes.
    if (n >= 1 && n <= 9)
    {
        _rpoTarget = a10_poAttackers[n - 1];
        return eAI_Tactic_AttackCounter;
    }
    return eAI_Tactic_Attack;
}

// The continuing attacks' common declines.
bool fn_bMayContinue(IRS2_CAbstractCyclist *_poCyclist)
{
    // The property is set to 1 by AiRule_ShouldntRunInEscape and the good-teammate rules when they
    // order a counter-attack of their own. Such a rider is refused here, so his attack is not
    // carried on as an ordinary one.
    return _poCyclist->m_fn_iGetIntProperty(ePropertyType_RatonCounterAttack) != 1 && _poCyclist->m_fn_bCanAttack() &&
           _poCyclist->m_fn_bIsAttacking();
}

// One type bit shared between the rider's team and the race's dangerous sprinters is enough.
bool fn_bSprinterTeam(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist)
{
    return (_poRace->m_fn_iGetBitField(ePropertyType_DangerousSprintersBitField) & fn_iTeamTypes(_poCyclist)) != 0;
}

// Common body of the three escape rules, which differ in how far the head group is eased. It
// declines for a leader type before 60 percent, for a group not ahead of the main one, and for a
// group with attackers while no leading group is away.
eAI_Tactic fn_eEscape(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x _fHeadLow, f32x &_rfIntensity,
                      IRS2_CAbstractCyclist *&_rpoTarget)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    const f32x P = IRS2_fn_fAiPercentDone(_poRace, _poCyclist);
    if (!poGroup || (!AiTest_LeadingGroupAway(_poCyclist, _poRace) && poGroup->m_iNumAttackers > 0) ||
        (IRS2_fn_bAiHasType(_poRace, ePropertyType_LeadersBitField, _poCyclist) && P < 60.0f) || poGroup->m_iDistanceToMain <= 0)
        return NO;
    // With a low value of 0.7 the head group rides at 0.7 at 60 percent, 0.85 at 70 and 1.0 at 80.
    // A low value of 1.0 switches the ramp off, and groups further back keep the starting
    // intensity.
    if (poGroup->m_iGroupIndex == 0 && _fHeadLow < 1.0f)
        _rfIntensity = fn_fLerp(fn_fRatio(P, 60.0f, 80.0f), _fHeadLow, 1.0f);
    return eAI_Tactic_Escape;
}

// The escaped riders' sprinter test and reserve: the group's weak sprinter at place
// n - trunc(sqrt(n)) of its sprint order sets the bar for riders who are no breakaway men.
bool fn_bEscapedMayGo(const IRS2_CAbstractCyclist *_poCyclist, i32x _iMinSize, f32x _fReserve)
{
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    const i32x n = fn_iGroupSize(_poCyclist);
    // The size check also keeps the index below in range: with the callers' minimum of 2 or 3 and
    // the maximum of 30 it runs from 1 to 25, below the group size each time.
    if (!poGroup || n < _iMinSize || n > 30)
        return false;
    // In a group of 16 this is index 16 - 4 = 12. A rider who sprints better than the man found
    // there is refused unless his baroudeur rating is at least 80; an equal sprint passes.
    const IRS2_CAbstractCyclist *K = poGroup->m_fn_poGetCyclistBySprint(n - i32x(std::sqrt(f32x(n))));
    if (!K || (_poCyclist->m_oCarac.m_fSprint > K->m_oCarac.m_fSprint && _poCyclist->m_oCarac.m_fBaroudeur < 80.0f))
        return false;
    // Without physiology the rider is refused, as his remaining boost cannot be compared with the
    // reserve asked for.
    const CyclistPhysio *poPhysio = _poCyclist->m_fn_poGetPhysio();
    return poPhysio && const_cast<CyclistPhysio *>(poPhysio)->m_fn_fGetBoost() >= _fReserve;
}

// Near the finish an escaped rider at the end goes from the back of his group only.
bool fn_bLastWhenNear(const IRS2_CAbstractCyclist *_poCyclist)
{
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    return !IRS2_fn_bAiNearNoClimb(_poCyclist, 4.0f) ||
           (poGroup && poGroup->m_fn_poGetCyclist(poGroup->m_fn_iGetNumCyclists() - 1) == _poCyclist);
}

// Lets the best-ranked rider of a small group set the pace for a teammate's attack and returns
// that teammate as the target. Both MetsLeFeu rules end here; the mountain one tests the slope
// first.
eAI_Tactic fn_eMetsLeFeu(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x &_rfIntensity,
                         IRS2_CAbstractCyclist *&_rpoTarget)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    const IRS2_CStrategicGroup *poStrategic = _poCyclist->m_oStrategic.m_poGroup;
    const f32x P = IRS2_fn_fAiPercentDone(_poRace, _poCyclist);
    // The rider must hold the best leader rank of his group himself: one better-placed rider, even
    // from another team, makes the rule decline.
    if (!poGroup || poGroup->m_a6_iBestRank[eRatingType_Leader] < _poCyclist->m_a6_iRatingRank[eRatingType_Leader] ||
        !((fn_bL13(_poRace) ? 60.0f : 70.0f) <= P && P <= 95.0f) || poGroup->m_fn_iGetNumCyclists() >= 16 || !poStrategic ||
        poStrategic->m_fn_iGetNumTeammates() == 0)
        return NO;
    i32x iMayAttack = 0;
    IRS2_CAbstractCyclist *poFallback = nullptr, *poPreferred = nullptr;
    // One pass counts the mates who can attack and gathers two candidates: the first one with an
    // attacking role, and the last one able to attack, used when nobody has such a role.
    for (i32x i = 0; i < poStrategic->m_fn_iGetNumTeammates(); ++i)
    {
        IRS2_CAbstractCyclist *poMate = poStrategic->m_fn_poGetTeammate(i);
        if (poMate->m_fn_bCanAttack())
        {
            ++iMayAttack;
            poFallback = poMate;
        }
        if (!poPreferred && (poMate->m_eRole == eAI_Role_Attacker || poMate->m_eRole == eAI_Role_AttackCounter))
            poPreferred = poMate;
    }
    // One able mate is enough in a group of up to seven; in a group of 8 to 15 there must be two.
    if (iMayAttack == 0 || !(iMayAttack > 1 || poGroup->m_fn_iGetNumCyclists() <= 7))
        return NO;
    _rpoTarget = poPreferred ? poPreferred : poFallback;
    return eAI_Tactic_MetsLeFeuAuBitume;
}

// The one-day chases: a team with enough riders behind a group it should not let go.
eAI_Tactic fn_eTrainReturn(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, i32x _iRating, f32x _fT1, f32x _fT2,
                           f32x _fH, bool _bRankFactor, f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    const i32x iTeam = fn_iTeamSlot(_poCyclist);
    if (!poGroup || iTeam < 0)
        return NO;
    // Ranks are compared on the rating the caller names, leader or sprinter. A rider more than
    // eight places behind the group's best leaves the chase to others, and at least two strategic
    // mates are needed.
    const i32x r = _poCyclist->m_a6_iRatingRank[_iRating];
    const i32x r0 = poGroup->m_a6_iBestRank[_iRating];
    if (r > r0 + 8 || fn_iStrategicMates(_poCyclist) < 2)
        return NO;
    // The leader rank is read here even when the caller chases for a sprinter. The better the best
    // rival is placed, the nearer the threshold lies to its first value: between 15 and 30, a
    // rival ranked 20th gives 21.
    const i32x b = _poRace->m_fn_roGetTeamSituation(iTeam).m_a5_iOthersMin[1 + eRatingType_Leader];
    const f32x t = fn_fLerp(fn_fRatio(f32x(b), 0.0f, 50.0f), _fT1, _fT2);
    const f32x fStart = _poRace->m_fn_fGetFloatProperty(ePropertyType_StartTrainReturn);
    const f32x fEnd = _poRace->m_fn_fGetFloatProperty(ePropertyType_EndTrainReturn);
    if (AiTest_Chase(_poRace, _poCyclist, 35.0f, 3, fEnd, fStart, 0.0f, std::min(t, 0.004f * fStart), 0.7f, _fH, 0.7f,
                     IRS2_fn_fAiFullEffort(_poCyclist), _rfIntensity, _rpoTarget) == NO)
        return NO;
    // Small groups are pulled towards full intensity and large ones keep what the chase test gave.
    // With 0.8 from the test, ten riders get about 0.94 and thirty get 0.8.
    _rfIntensity = fn_fLerp(fn_fRatio(f32x(poGroup->m_fn_iGetNumCyclists()), 1.0f, 30.0f), 1.0f, _rfIntensity);
    // The group's best rider keeps the full intensity, the next rank gets 0.95 of it and the one
    // after 0.9.
    if (_bRankFactor)
        _rfIntensity *= fn_fLerp(1.0f - fn_fRatio(f32x(r - r0), 0.0f, 2.0f), 0.9f, 1.0f);
    return eAI_Tactic_TrainReturn;
}
} // namespace

// ---------------------------------------------------------------- continuing attacks

IRS2_AI_RULE(AiRule_ContinueAttack)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // Besides the common declines, a slope steeper downhill than -0.02 ends the attack; the other
    // two continuing rules share this limit.
    if (!fn_bMayContinue(_poCyclist) || IRS2_fn_fAiHalfSlope(_poRace, _poCyclist) < -0.02f)
        return NO;
    return fn_eContinueAttack(_poRace, _poCyclist, _rpoTarget);
}

IRS2_AI_RULE(AiRule_AttackUntilEscaped)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // The third test makes this rule stop once a leading group is away, where
    // AiRule_ContinueAttack would go on.
    if (!fn_bMayContinue(_poCyclist) || IRS2_fn_fAiHalfSlope(_poRace, _poCyclist) < -0.02f ||
        AiTest_LeadingGroupAway(_poCyclist, _poRace))
        return NO;
    return fn_eContinueAttack(_poRace, _poCyclist, _rpoTarget);
}

IRS2_AI_RULE(AiRule_ContinueAttackAtTheEnd)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const i32x iStage = _poRace->m_fn_iGetProfileKind();
    // On flat and cobbled flat stages a rider whose mountain classification property is set does
    // not carry on to the finish; on other profiles the property is not looked at.
    if (!fn_bMayContinue(_poCyclist) ||
        ((iStage == eAIRuleType_Stage_Flat || iStage == eAIRuleType_Stage_Cobble_Flat) &&
         _poCyclist->m_fn_iGetIntProperty(ePropertyType_MountainClassif) != IRS2_NO_MOUNTAIN_CLASSIF) ||
        IRS2_fn_fAiPercentDone(_poRace, _poCyclist) < 80.0f || IRS2_fn_fAiHalfSlope(_poRace, _poCyclist) < -0.02f)
        return NO;
    return fn_eContinueAttack(_poRace, _poCyclist, _rpoTarget);
}

// ---------------------------------------------------------------- escapes

IRS2_AI_RULE(AiRule_Escape_Set9)
{
    return fn_eEscape(_poRace, _poCyclist, 0.7f, _rfIntensity, _rpoTarget);
}

// Passed by pointer from the stage race rules in the classic rules, as AiRule_Escape_A is, so its
// signature has to stay that of IRS2_tdRule.
IRS2_AI_RULE(AiRule_Escape_B)
{
    return fn_eEscape(_poRace, _poCyclist, 0.8f, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_Escape_A)
{
    return fn_eEscape(_poRace, _poCyclist, 1.0f, _rfIntensity, _rpoTarget);
}

// Stops an escaped rider from working when a strategic group of his own team is pulling further
// back. The first such group settles the answer: he counters an attacking leader or waits for a
// chance to go alone. It writes ePropertyType_RatonCounterAttack on the rider it is given, and
// fn_eDontRunForHumans calls it for the players' riders.
IRS2_AI_RULE(AiRule_ShouldntRunInEscape)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    IRS2_CAbstractCyclist &R = *_poCyclist;
    const IRS2_CPeloton *poGroup = R.m_poGroup;
    if (poGroup && poGroup->m_iDistanceToMain > 0 && poGroup->m_fn_iGetNumCyclists() > 1 && R.m_poTeam)
    {
        for (i32x g = 0; g < IRS2_MAX_STRATEGIC_GROUPS; ++g)
        {
            const IRS2_CStrategicGroup *poStrategic = R.m_poTeam->m_fn_poGetStrategicGroup(g);
            const IRS2_CAbstractCyclist *poLeader = poStrategic->m_fn_poGetLeader();
            // Skips strategic groups without a leader, the rider's own one, and those whose leader
            // has no group, rides level with or ahead of him, or has fallen behind the main group.
            if (!poLeader || poStrategic == R.m_oStrategic.m_poGroup || !poLeader->m_poGroup ||
                poLeader->m_poGroup->m_iGroupIndex <= poGroup->m_iGroupIndex || poLeader->m_poGroup->m_iDistanceToMain < 0)
                continue;
            // The leader's group stands for the whole strategic group; one man pulling, leader or
            // mate, is enough.
            bool bWorking = fn_bPulls(poLeader);
            for (i32x i = 0; i < poStrategic->m_fn_iGetNumTeammates() && !bWorking; ++i)
                bWorking = fn_bPulls(poStrategic->m_fn_poGetTeammate(i));
            if (!bWorking)
                continue;
            if (AiTest_CounterAttack(_poRace, _poCyclist, 70.0f, 100.0f, 3, -NONE, NONE, -1, -1, 12.8f, true, _rfIntensity,
                                     _rpoTarget) == NO)
                return eAI_Tactic_AttackPositionAlone;
            if (IRS2_fn_bAiHasType(_poRace, ePropertyType_LeadersBitField, _rpoTarget))
            {
                // Marks the counter-attack as one made for the team's sake, which keeps the
                // continuing attack rules from taking it over.
                R.m_fn_vSetIntProperty(ePropertyType_RatonCounterAttack, 1);
                return eAI_Tactic_AttackCounter;
            }
            _rpoTarget = nullptr;
            return eAI_Tactic_AttackPositionAlone;
        }
    }
    // Reached when no teammate pulls behind, or when the rider is not in an escape with company.
    // Clearing the mark lets the continuing attacks accept him again.
    R.m_fn_vSetIntProperty(ePropertyType_RatonCounterAttack, 0);
    return NO;
}

IRS2_AI_RULE(AiRule_AttackPosition_Classic)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    f32x a = 0.0f, b = 0.0f;
    // The range comes back as fractions of the race, so it is scaled to percent before the
    // comparison: 0.4 to 0.7 means 40 to 70, both ends included.
    IRS2_CStrategicGroup::s_fn_vGetAttackRange(_poCyclist->m_fn_eGetLeaderType(), a, b);
    const f32x P = IRS2_fn_fAiPercentDone(_poRace, _poCyclist);
    return 100.0f * a <= P && P <= 100.0f * b ? eAI_Tactic_AttackPosition : NO;
}

IRS2_AI_RULE(AiRule_DontLetGoBigGroup)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    const f32x P = IRS2_fn_fAiPercentDone(_poRace, _poCyclist);
    if (!poGroup || poGroup->m_fn_iGetNumCyclists() == 0 || poGroup->m_iGroupIndex == 0 || P > 30.0f)
        return NO;
    const f32x A = f32x(poGroup->m_fn_iGetNumCyclistsAhead());
    // The number of riders tolerated ahead grows from 5 at the start to 15 at 20 percent. At 10
    // percent it is 10: ten ahead give an intensity of 0.9, fifteen 1.1 and twenty 1.3.
    const f32x m = fn_fLerp(fn_fRatio(P, 0.0f, 20.0f), 5.0f, 15.0f);
    if (A < std::trunc(m))
        return NO;
    _rfIntensity = fn_fLerp(fn_fRatio(A, m, 2.0f * m), 0.9f, 1.3f);
    return eAI_Tactic_Harden;
}

// ---------------------------------------------------------------- escaped riders at the end

IRS2_AI_RULE(AiRule_CounterAttackHumanWhenEscaped)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!fn_bEscapedMayGo(_poCyclist, 2, 20.0f))
        return NO;
    // Registered only once the target proves to be a player's rider: a decline changes nothing.
    if (AiTest_CounterAttack(_poRace, _poCyclist, 80.0f, 100.0f, 3, -0.05f, NONE, -1, -1, 12.8f, false, _rfIntensity,
                             _rpoTarget) == NO ||
        !_rpoTarget->m_fn_bIsHuman())
    {
        // The test may have picked a rider who is not a player's, so the target is withdrawn
        // together with the tactic.
        _rpoTarget = nullptr;
        return NO;
    }
    // The test was told not to register the attack, so it is done here, and skipped for a rider
    // already attacking so that he is not registered twice.
    if (!_poCyclist->m_fn_bIsAttacking())
        IRS2_fn_vAiRegisterAttack(_poCyclist);
    return eAI_Tactic_AttackCounter;
}

IRS2_AI_RULE(AiRule_CounterAttackAtTheEndWhenEscaped)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const i32x n = fn_iGroupSize(_poCyclist);
    // The rider must be in the head group and hold a reserve of 30, ten more than for countering a
    // player's rider.
    if (n < 2 || n > 30 || !fn_bHeadGroup(_poCyclist) || !fn_bLastWhenNear(_poCyclist) || !fn_bEscapedMayGo(_poCyclist, 2, 30.0f))
        return NO;
    return AiTest_CounterAttack(_poRace, _poCyclist, 90.0f, 100.0f, 3, -0.01f, NONE, -1, -1, 12.8f, true, _rfIntensity,
                                _rpoTarget);
}

IRS2_AI_RULE(AiRule_AttackAtTheEndWhenEscaped)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    IRS2_CAbstractCyclist &R = *_poCyclist;
    const i32x n = fn_iGroupSize(_poCyclist);
    if (n < 3 || n > 30 || !fn_bHeadGroup(_poCyclist) || !fn_bLastWhenNear(_poCyclist) || !fn_bEscapedMayGo(_poCyclist, 3, 35.0f))
        return NO;
    const f32x x = fn_fRemainingOver(_poRace, R.m_fSplinePosition, 1000.0f, 1 << eZoneType_Climb);
    // With more than 300 of climb in the next 1000 the rider waits until he is on the climb. The
    // zone type starts as unknown, so without spline information he counts as not climbing and
    // declines.
    if (x > 300.0f)
    {
        eZoneType eType = eZoneType_Unknown;
        if (const CSplineInfo *poInfo = _poRace->m_fn_poGetSplineInfo())
            poInfo->m_fn_vGetZoneInfos(R.m_fSplinePosition, &eType, nullptr, nullptr, nullptr, nullptr);
        if (eType != eZoneType_Climb)
            return NO;
    }
    IRS2_CAbstractCyclistManager *poManager = _poRace->m_fn_poGetCyclistManager();
    // Checks the groups behind, up to the main one, before letting the rider go. His group is
    // known to exist here because fn_bEscapedMayGo has refused riders without one.
    if (poManager->m_fn_iGetNumGroups() > 1)
        for (i32x i = 1; i <= R.m_poGroup->m_iDistanceToMain && i < poManager->m_fn_iGetNumGroups(); ++i)
        {
            const IRS2_CPeloton *poChasers = poManager->m_fn_poGetGroup(i);
            // An empty group has no first rider to measure the catch ratio from.
            if (poChasers->m_fn_iGetNumCyclists() == 0)
                continue;
            // The larger the chasing group is against the rider's own, the lower the catch ratio
            // he accepts. From a group of 8, chasers numbering 7 allow 10.0, 20 allow 1.35 and 24
            // or more allow 0.9.
            const i32x v = poChasers->m_fn_iGetNumCyclists() / n;
            const f32x w = v == 0 ? 10.0f : v == 1 ? 1.8f : v == 2 ? 1.35f : 0.9f;
            if (IRS2_fn_fAiCatchRatio(_poRace, poChasers->m_fn_poGetCyclist(0), _poCyclist) > w)
                return NO;
        }
    return AiTest_Attack(_poRace, _poCyclist, 90.0f, 100.0f, 3, -0.01f, NONE, true, _rfIntensity, _rpoTarget);
}

// ---------------------------------------------------------------- classic flat-stage attacks

IRS2_AI_RULE(AiRule_CounterAttack_Flat8)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (fn_bSprinterTeam(_poRace, _poCyclist))
        return NO;
    return AiTest_CounterAttack(_poRace, _poCyclist, 30.0f, 60.0f, 3, -0.01f, NONE, -1, -1, 12.8f, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_Attack_Flat8)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // The gap limit of 18 holds for this early window alone; AiRule_Attack_Flat7 drops it for 60
    // to 90 percent.
    if (fn_bSprinterTeam(_poRace, _poCyclist) || IRS2_fn_fAiGap(_poRace, _poCyclist) > 18.0f)
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, 30.0f, 60.0f, 2, -0.01f, NONE, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_CounterAttack_Flat7)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (fn_bSprinterTeam(_poRace, _poCyclist))
        return NO;
    return AiTest_CounterAttack(_poRace, _poCyclist, 60.0f, 90.0f, 3, -0.01f, NONE, -1, -1, 12.8f, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_Attack_Flat7)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (fn_bSprinterTeam(_poRace, _poCyclist))
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, 60.0f, 90.0f, 2, -0.01f, NONE, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_CounterAttack_Flat6)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // Better climbers are left to AiRule_HillCounterAttack, which has the same window. A hill
    // rating of exactly 75 passes in both.
    if (_poCyclist->m_oCarac.m_fHill > 75.0f)
        return NO;
    return AiTest_CounterAttack(_poRace, _poCyclist, 80.0f, 100.0f, 3, -0.01f, NONE, -1, -1, 12.8f, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_Attack_Flat6)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (_poCyclist->m_oCarac.m_fHill > 75.0f || fn_bSprinterTeam(_poRace, _poCyclist))
        return NO;
    // The upper bound of 0.04 is the lower bound of AiRule_HillAttack, so the two share out the
    // finale by that value as well as by hill rating.
    return AiTest_Attack(_poRace, _poCyclist, 90.0f, 100.0f, 2, -0.01f, 0.04f, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_HillCounterAttack)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (_poCyclist->m_oCarac.m_fHill < 75.0f)
        return NO;
    return AiTest_CounterAttack(_poRace, _poCyclist, 80.0f, 100.0f, 3, -0.01f, NONE, -1, -1, 12.8f, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_HillAttack)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (_poCyclist->m_oCarac.m_fHill < 75.0f || fn_bSprinterTeam(_poRace, _poCyclist))
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, 90.0f, 100.0f, 2, 0.04f, NONE, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_DemenageTout)
{
    // Starts from an intensity of 1.1, which is returned unchanged. The last 200 before the
    // route's end are left out, so the hardening stops ahead of the line.
    fn_vBegin(_rfIntensity, _rpoTarget, 1.1f);
    if (IRS2_fn_fAiPercentDone(_poRace, _poCyclist) < 85.0f || _poRace->m_fn_fGetRouteEnd() - _poCyclist->m_fSplinePosition < 200.0f)
        return NO;
    return eAI_Tactic_Harden;
}

// ---------------------------------------------------------------- classic hill and mountain attacks

IRS2_AI_RULE(AiRule_Attack_Hill2)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (fn_iAttacks(_poCyclist) > 2 || IRS2_fn_fAiGap(_poRace, _poCyclist) > 36.0f)
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, 40.0f, fn_bL13(_poRace) ? 60.0f : 70.0f, 2, -0.01f, NONE, true, _rfIntensity,
                         _rpoTarget);
}

IRS2_AI_RULE(AiRule_SeLaDonneAtTheEnd_Hill)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (fn_bFarFromHead(_poCyclist))
        return NO;
    // Opens ten points earlier than AiRule_AttackAtTheEnd_Hill in both cases, 65 against 75 and 75
    // against 85, and has no limit close to the line.
    return AiTest_Attack(_poRace, _poCyclist, fn_bL13(_poRace) ? 65.0f : 75.0f, 100.0f, 2, -0.01f, NONE, true, _rfIntensity,
                         _rpoTarget);
}

IRS2_AI_RULE(AiRule_AttackAtTheEnd_Hill)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (fn_bFarFromHead(_poCyclist) || _poRace->m_fn_fGetRouteEnd() - _poCyclist->m_fSplinePosition < 50.0f)
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, fn_bL13(_poRace) ? 75.0f : 85.0f, 100.0f, 3, -0.01f, NONE, true, _rfIntensity,
                         _rpoTarget);
}

IRS2_AI_RULE(AiRule_Attack_Mountain2)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // A mountain rating below 67 rules the rider out, as the cobble rating does in
    // AiRule_Attack_Cobbles2; both then use the same window and lower bound.
    if (fn_iAttacks(_poCyclist) > 2 || _poCyclist->m_oCarac.m_fMountain < 67.0f)
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, 30.0f, 60.0f, 2, 0.05f, NONE, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_SeLaDonneAtTheEnd_Mountain)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // More than 500 of flat in the next 1500 makes the rider hold back, even if he is on a climb
    // now.
    if (fn_fRemainingOver(_poRace, _poCyclist->m_fSplinePosition, 1500.0f, 1 << eZoneType_Flat) > 500.0f ||
        fn_bFarFromHead(_poCyclist))
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, fn_bL13(_poRace) ? 60.0f : 70.0f, 100.0f, 2, 0.05f, NONE, true, _rfIntensity,
                         _rpoTarget);
}

IRS2_AI_RULE(AiRule_MetsLeFeu_Hill)
{
    return fn_eMetsLeFeu(_poRace, _poCyclist, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_MetsLeFeu_Mountain)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (IRS2_fn_fAiHalfSlope(_poRace, _poCyclist) < 0.05f)
        return NO;
    return fn_eMetsLeFeu(_poRace, _poCyclist, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_EcremeTaRace)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (IRS2_fn_fAiPercentDone(_poRace, _poCyclist) < 20.0f || IRS2_fn_fAiHalfSlope(_poRace, _poCyclist) < 0.05f ||
        !_poCyclist->m_poTeam || _poCyclist->m_poTeam->m_fn_iGetIntProperty(ePropertyType_StrongTeam) == 0)
        return NO;
    const i32x iClimb = 1 << eZoneType_Climb;
    // The climbing still to come is set against that of the whole route: with all of it ahead the
    // intensity is 0.7, with half left 0.85, and it nears 1.0 on the last climb.
    const f32x h = fn_fRemaining(_poRace, _poCyclist->m_fSplinePosition, iClimb);
    const f32x H = fn_fRemaining(_poRace, _poRace->m_fn_fGetRouteStart(), iClimb);
    _rfIntensity = fn_fLerp(fn_fRatio(h, 0.0f, H), 1.0f, 0.7f);
    IRS2_fn_vAiLock(_poCyclist, 4);
    return eAI_Tactic_Harden;
}

IRS2_AI_RULE(AiRule_CatchUpLeader)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const IRS2_CAbstractCyclist &R = *_poCyclist;
    const i32x iTeam = fn_iTeamSlot(_poCyclist);
    // Riders who are attacking or sprinting, by tactic or by current action, are not pulled back
    // into a chase, and past 85 percent the rule no longer applies.
    if (R.m_fn_bIsAttacking() || R.m_fSprintTacticTimeLeft > 0.0f || R.m_eAction == eAI_Action_Sprint ||
        R.m_eAction == eAI_Action_SprintAndFollow || IRS2_fn_fAiPercentDone(_poRace, _poCyclist) > 85.0f || iTeam < 0)
        return NO;
    const IRS2_CNormalRace::STeamSituation &roSituation = _poRace->m_fn_roGetTeamSituation(iTeam);
    const i32x iLeaders = _poRace->m_fn_iGetBitField(ePropertyType_LeadersBitField);
    const i32x iDangerous = _poRace->m_fn_iGetBitField(ePropertyType_DangerousLeadersBitField);
    // There must be a leader type among the others. If none of them is a dangerous one, the team
    // also declines when it has a leader type there itself.
    if (!(roSituation.m_iOthersLeaderTypes & iLeaders) ||
        (!(roSituation.m_iOthersLeaderTypes & iDangerous) && (roSituation.m_iTeamLeaderTypes & iLeaders)))
        return NO;
    // The dangerous leaders are tested first, so a rider who is in both sets gets 1.0 and not 0.9.
    _rfIntensity = IRS2_fn_bAiHasType(_poRace, ePropertyType_DangerousLeadersBitField, _poCyclist) ? 1.0f
                   : IRS2_fn_bAiHasType(_poRace, ePropertyType_LeadersBitField, _poCyclist)    ? 0.9f
                                                                                                : 0.8f;
    IRS2_fn_vAiLock(_poCyclist, 4);
    return eAI_Tactic_Harden;
}

// ---------------------------------------------------------------- one-day chases

IRS2_AI_RULE(AiRule_TrainReturn_Flat6)
{
    return fn_eTrainReturn(_poRace, _poCyclist, eRatingType_Leader, 15.0f, 30.0f, 1.1f, true, _rfIntensity, _rpoTarget);
}

// Ranks riders by sprint instead of leader rating; the thresholds and the rank factor are those of
// AiRule_TrainReturn_Flat6.
IRS2_AI_RULE(AiRule_TrainReturn_Flat3)
{
    return fn_eTrainReturn(_poRace, _poCyclist, eRatingType_Sprinter, 15.0f, 30.0f, 1.1f, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_TrainReturn_Set0)
{
    // The threshold spreads wider, 5 to 60, so the best rival's rank weighs more than in the flat
    // rules, and no intensity is taken off for the rider's own rank.
    return fn_eTrainReturn(_poRace, _poCyclist, eRatingType_Leader, 5.0f, 60.0f, 1.0f, false, _rfIntensity, _rpoTarget);
}
