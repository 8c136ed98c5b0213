// The normal race's own rules: sprints and lead-out trains, team control, help for a leader,
// chases back to the head of the race, and riders escaped in a small group.
#include "basic/Random.h"
#include "inraceserver/IRS2_AiRulesSupport.h"

using namespace IRS2_AiRules;

namespace
{
// The answer of a rule that does not apply. It differs from eAI_Tactic_Nothing, which is a real
// decision to do nothing.
const eAI_Tactic NO = eAI_Tactic_NotInitialized;

// False also when there is no next sprint. Its negation therefore does not prove that an
// intermediate sprint lies ahead, which is why several rules test m_fn_poGetNextSprint separately.
bool fn_bNextIsFinish(const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poCyclist->m_fn_poGetNextSprint() && _poCyclist->m_fn_bIsNextSprintFinish();
}
bool fn_bNextIsClimbPrize(const IRS2_CAbstractCyclist *_poCyclist)
{
    const IRS2_CSprint *poSprint = _poCyclist->m_fn_poGetNextSprint();
    return poSprint && poSprint->m_fn_bIsMountainSprint();
}
// Raw unsigned draw; callers reduce it with an unsigned modulus, so the result cannot be negative.
ui32x fn_uiRand()
{
    return fn_poGetRandom()->m_fn_uiRandRaw();
}
// The last scoring place of the next sprint is close enough: nobody to beat when R scores
// already, else the rider of the last scoring place is heading for the same sprint within
// the margin.
bool fn_bScoringPlaceWithin(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist, f32x _fMargin)
{
    const IRS2_CSprint *poSprint = _poCyclist->m_fn_poGetNextSprint();
    const i32x i = poSprint ? poSprint->m_fn_iGetNumPrimaryBonusValues() : 0;
    // With 3 scoring places a rider ranked 3 or better passes at once. No next sprint, or one that
    // pays nothing, gives 0 places and also passes, so a caller that needs a real sprint must
    // check for it first.
    if (i >= _poCyclist->m_iSortedRank || i < 1)
        return true;
    // Places count from 1 and the sorted list from 0, so for 3 scoring places this is entry 2. If
    // that rider is heading for a different sprint, the comparison would mean nothing and the
    // answer is false. Otherwise gaps of 14 and 12 differ by 2, which passes a margin of 3.
    const IRS2_CAbstractCyclist *Q = _poRace->m_fn_poGetCyclistManager()->m_fn_poGetSortedCyclist(i - 1);
    if (!Q || Q->m_iNextSprint != _poCyclist->m_iNextSprint)
        return false;
    return IRS2_fn_fAiGap(_poRace, _poCyclist) - IRS2_fn_fAiGap(_poRace, Q) <= _fMargin;
}
// The intensity of a lead-out: harder the nearer the group's head.
f32x fn_fLeadOutIntensity(const IRS2_CAbstractCyclist *_poCyclist)
{
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    // Without a group, or with an empty one, the distance counts as 0, the same as for the rider
    // at the group's head.
    const f32x fBehind = poGroup && poGroup->m_fn_iGetNumCyclists() > 0
                             ? poGroup->m_fn_poGetCyclist(0)->m_fSplinePosition - _poCyclist->m_fSplinePosition
                             : 0.0f;
    return fn_fLerp(fn_fRatio(fBehind, 0.0f, 10.0f), 0.9f, 1.05f);
}
// The escaped riders' sprint test: R's sprint is at least that of the group's k-th sprinter.
bool fn_bSprintOrderTest(const IRS2_CAbstractCyclist *_poCyclist, f32x &_rfThreshold)
{
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    const i32x n = fn_iGroupSize(_poCyclist);
    // From 12 riders on, one more place is allowed for each 4 extra riders, up to 25. A group of
    // 30 gives 18 / 4 = 4 in whole numbers, so k = 16; the limit of 25 is reached at 64 riders.
    const i32x k = n < 12 ? n : std::min(25, (n - 12) / 4 + 12);
    // k counts from 1: with fewer than 12 riders the group's last sprinter sets the bar.
    const IRS2_CAbstractCyclist *poKth = poGroup ? poGroup->m_fn_poGetCyclistBySprint(k - 1) : nullptr;
    // On this path the threshold is left unwritten, so callers set it to a value beforehand.
    if (!poKth)
        return false;
    _rfThreshold = poKth->m_oCarac.m_fSprint;
    return _poCyclist->m_oCarac.m_fSprint >= _rfThreshold;
}
// Finds a pilot to follow for a fast enough sprinter in a group of at most 50, near a finish that
// is not a climb. It tries the assigned pilot first, then looks for a teammate with the pilot
// type, and appoints one when the group has none. _iPiloteBit is a mask, not a type number,
// because classics and tours number their leader types differently.
eAI_Tactic fn_eFollowPiloteWhenEscaped(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, i32x _iPiloteBit,
                                       f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    IRS2_CAbstractCyclist &R = *_poCyclist;
    f32x fThreshold = 0.0f;
    if (!fn_bNextIsFinish(_poCyclist) || _poRace->m_fn_bIsClimbFinish() || !IRS2_fn_bAiNear(_poCyclist, 2.0f) ||
        fn_iGroupSize(_poCyclist) > 50 || !fn_bSprintOrderTest(_poCyclist, fThreshold))
        return NO;
    IRS2_CAbstractCyclist *poPilote = fn_poPilote(_poCyclist);
    // An assigned pilot from another team, fallen or with a flat tire is no use, so he is dropped
    // and a replacement is sought in the group.
    if (!poPilote || poPilote->m_poTeam != R.m_poTeam || IRS2_CNormalRace::s_fn_bIsFallen(poPilote) ||
        poPilote->m_eAction == eAI_Action_FlatTire)
    {
        poPilote = nullptr;
        bool bAnyWithBit = false;
        const IRS2_CPeloton *poGroup = R.m_poGroup;
        for (i32x i = 0; poGroup && i < poGroup->m_fn_iGetNumCyclists(); ++i)
        {
            IRS2_CAbstractCyclist *poOther = poGroup->m_fn_poGetCyclist(i);
            if (poOther == _poCyclist || poOther->m_poTeam != R.m_poTeam || !(poOther->m_iLeaderTypeBits & _iPiloteBit))
                continue;
            // A teammate with the pilot type counts as present even when he rides behind, which
            // prevents a second appointment. Only one ahead of the rider can be followed, and the
            // last such rider in the group's order is taken.
            bAnyWithBit = true;
            if (poOther->m_fSplinePosition > R.m_fSplinePosition)
                poPilote = poOther;
        }
        // The appointment does not help this call: poPilote is still null, so the answer is NO. A
        // later call can find the new pilot once he is in the same group and ahead.
        if (!bAnyWithBit && R.m_oStrategic.m_poGroup && R.m_oStrategic.m_poGroup->m_fn_iGetNumTeammates() > 0)
            R.m_oStrategic.m_poGroup->m_fn_poGetTeammate(0)->m_fn_vSetLeaderTypeWithTactic(_iPiloteBit, eAI_Tactic_Pilote, 100.0f);
    }
    if (!poPilote || poPilote == _poCyclist || poPilote->m_iRankInGroup > 15)
        return NO;
    _rpoTarget = poPilote;
    return eAI_Tactic_FollowPilote;
}
} // namespace

// ---------------------------------------------------------------- sprints

IRS2_AI_RULE(AiRule_LastSprint)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    IRS2_CAbstractCyclist &R = *_poCyclist;
    if (!IRS2_fn_bAiNear(_poCyclist, 1.0f) || !fn_bNextIsFinish(_poCyclist) || fn_iGroupSize(_poCyclist) <= 1)
        return NO;
    const f32x fSprint = R.m_oCarac.m_fSprint;
    // Launch distance for riders who follow someone: a base of 100, up to 29 at random, and 10 for
    // each point by which sprint exceeds acceleration. Sprint 78, acceleration 74 and a draw of 12
    // give 12 + 40 + 100 = 152.
    f32x g = f32x(fn_uiRand() % 30u) + 10.0f * (fSprint - R.m_oCarac.m_fAcceleration) + 100.0f;
    // Slower sprinters start earlier. Sprint 70, acceleration 72 and a draw of 10 give 90, and 50
    // more make 140. The clamp then keeps extreme ratings between 70 and 250.
    if (fSprint < 75.0f)
        g += 50.0f;
    g = std::clamp(g, 70.0f, 250.0f);
    const f32x D = R.m_fn_fGetDistanceToNextSprint();
    bool bLaunch;
    // Only riders sitting behind another wait for the drawn distance. One already in the sprinter
    // role goes on regardless, so that a new draw on a later call cannot interrupt his sprint.
    if (R.m_eRole == eAI_Role_FollowPilote || R.m_eRole == eAI_Role_SprintAndFollow)
        bLaunch = D <= g;
    else if (R.m_eRole == eAI_Role_Sprinter)
        bLaunch = true;
    else if (R.m_poGroup->m_iNumSprinters == 0 && (fn_uiRand() % 60u > 1u || R.m_iRankInGroup > 30))
        bLaunch = D <= 250.0f;
    else
        bLaunch = true;
    if (!bLaunch)
        return NO;
    const i32x r = R.m_iSortedRank;
    // The nearer the line, the better placed a rider must be to sprint. Rank 65 may still sprint
    // at 250, where the limit is 80, but is refused at 180, where it is 60.
    if ((D < 300.0f && r >= 81) || (D < 200.0f && r >= 61) || (D < 100.0f && r >= 41) || (D < 50.0f && r > 20))
        return NO;
    _rfIntensity = 1.1f;
    return eAI_Tactic_Sprint;
}

IRS2_AI_RULE(AiRule_SprintAndFollow)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!IRS2_fn_bAiNear(_poCyclist, 1.0f) || !fn_bNextIsFinish(_poCyclist) || fn_iGroupSize(_poCyclist) <= 1)
        return NO;
    IRS2_CAbstractCyclist *poPilote = fn_poPilote(_poCyclist);
    // The wheel is followed only while the group has sprinters. Without one, or without a pilot, a
    // rider already in this role falls through to the last line and sprints for himself, while
    // others get no answer.
    if (poPilote && poPilote != _poCyclist && _poCyclist->m_poGroup->m_iNumSprinters > 0)
    {
        _rpoTarget = poPilote;
        return eAI_Tactic_SprintAndFollow;
    }
    return _poCyclist->m_eRole == eAI_Role_SprintAndFollow ? eAI_Tactic_Sprint : NO;
}

IRS2_AI_RULE(AiRule_StopSprinting)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // Returning Nothing, not NO, is what makes the rule stop a rider: it is a decision for the
    // last 100 before the finish.
    if (IRS2_fn_bAiNear(_poCyclist, 1.0f) && fn_bNextIsFinish(_poCyclist) && _poCyclist->m_fn_fGetDistanceToNextSprint() < 100.0f)
        return eAI_Tactic_Nothing;
    return NO;
}

IRS2_AI_RULE(AiRule_SprintIntermediaire)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // The explicit check for a next sprint is needed because both helper tests are false without
    // one, which would otherwise look like an intermediate sprint.
    if (!_poCyclist->m_fn_poGetNextSprint() || fn_bNextIsFinish(_poCyclist) || fn_bNextIsClimbPrize(_poCyclist) ||
        !AiTest_SprintBonusWorthIt(_poRace, _poCyclist) || !IRS2_fn_bAiNear(_poCyclist, 1.0f) || fn_iGroupSize(_poCyclist) <= 1)
        return NO;
    return fn_bScoringPlaceWithin(_poRace, _poCyclist, 3.0f) ? eAI_Tactic_Sprint : NO;
}

IRS2_AI_RULE(AiRule_PrepareSprintIntermediaire)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (_poCyclist->m_fn_poGetNextSprint() && !fn_bNextIsFinish(_poCyclist) && AiTest_SprintBonusWorthIt(_poRace, _poCyclist) &&
        !fn_bNextIsClimbPrize(_poCyclist) && _poCyclist->m_fn_fGetDistanceToNextSprint() <= 700.0f)
        return eAI_Tactic_AttackPositionAlone;
    return NO;
}

IRS2_AI_RULE(AiRule_PrepareSprint_Tour10)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!_poCyclist->m_fn_poGetNextSprint() || fn_bNextIsFinish(_poCyclist) || fn_bNextIsClimbPrize(_poCyclist))
        return NO;
    const f32x D = _poCyclist->m_fn_fGetDistanceToNextSprint();
    if (D > 700.0f)
        return NO;
    // Between 700 and 400 the rider only moves up, before it is tested whether the bonus is worth
    // it. At 550 he takes position; at 350 he leads out if the remaining tests pass, and otherwise
    // gets no answer.
    if (D > 400.0f)
        return eAI_Tactic_AttackPositionAlone;
    if (!AiTest_SprintBonusWorthIt(_poRace, _poCyclist) || !IRS2_fn_bAiNear(_poCyclist, 1.0f) || fn_iGroupSize(_poCyclist) <= 1)
        return NO;
    // The lead-out of the team's sprinter; the tactic targets know it as the pilot's tactic.
    return fn_bScoringPlaceWithin(_poRace, _poCyclist, 5.0f) ? eAI_Tactic_Pilote : NO;
}

IRS2_AI_RULE(AiRule_NoEscapedSprinter)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    // A positive distance to the main group means ahead of it, as AiRule_CatchUpPeloton chases on
    // a negative one. Only groups of up to 20 in front are meant, and the low 0.25 lets them be
    // brought back.
    if (!poGroup || poGroup->m_fn_iGetNumCyclists() > 20 || poGroup->m_iDistanceToMain <= 0)
        return NO;
    _rfIntensity = 0.25f;
    return eAI_Tactic_AttackPosition;
}

IRS2_AI_RULE(AiRule_FollowPiloteForSprintBonif)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!_poCyclist->m_fn_poGetNextSprint() || fn_bNextIsFinish(_poCyclist) || !AiTest_SprintBonusWorthIt(_poRace, _poCyclist))
        return NO;
    // The called rule resets only the target, so the intensity it works with is the one fn_vBegin
    // set above.
    return AiRule_FollowPilote_Tour(_poRace, _poCyclist, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_FollowPiloteForLastSprint)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!fn_bNextIsFinish(_poCyclist))
        return NO;
    // Set before the call, because AiRule_FollowPilote_Tour passes on whatever intensity it finds.
    _rfIntensity = IRS2_fn_fAiFullEffort(_poCyclist);
    return AiRule_FollowPilote_Tour(_poRace, _poCyclist, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_FollowSprinterForSprintBonif)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!_poCyclist->m_fn_poGetNextSprint() || fn_bNextIsFinish(_poCyclist) || !AiTest_SprintBonusWorthIt(_poRace, _poCyclist))
        return NO;
    // The 7 is a leader type number, matching the tour set that holds this rule, and not a bit
    // mask.
    return AiTest_FindSprinterToFollow(_poRace, _poCyclist, 7, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_FollowSprinterForLastSprint)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!fn_bNextIsFinish(_poCyclist))
        return NO;
    const f32x F = IRS2_fn_fAiFullEffort(_poCyclist);
    // Riders of types 8 and 9 are preferred and type 7 is the last resort. The intensity goes by
    // reference into each search, so it is set again before the next one in case a failed search
    // changed it.
    for (i32x iBit : {8, 9})
    {
        _rfIntensity = F;
        if (AiTest_FindSprinterToFollow(_poRace, _poCyclist, iBit, _rfIntensity, _rpoTarget) == eAI_Tactic_FollowSprinter)
            return eAI_Tactic_FollowSprinter;
    }
    _rfIntensity = F;
    return AiTest_FindSprinterToFollow(_poRace, _poCyclist, 7, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_FollowPilote_Classic)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!fn_bNextIsFinish(_poCyclist) || !IRS2_fn_bAiNearNoClimb(_poCyclist, 4.0f))
        return NO;
    _rfIntensity = IRS2_fn_fAiFullEffort(_poCyclist);
    return AiTest_FindPilote(_poRace, _poCyclist, eAiPiloteFilter_Classic, _rfIntensity, _rpoTarget);
}

// Writes no intensity: it keeps what the rule before it left (see the rule tables).
IRS2_AI_RULE(AiRule_FollowPilote_Tour)
{
    // Only the target is cleared. The wrappers for bonus and last sprints choose the intensity
    // first, and a call to fn_vBegin here would overwrite their choice.
    _rpoTarget = nullptr;
    if (!IRS2_fn_bAiNearNoClimb(_poCyclist, 4.0f))
        return NO;
    return AiTest_FindPilote(_poRace, _poCyclist, eAiPiloteFilter_Tour, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_FollowSprinter)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!fn_bNextIsFinish(_poCyclist) || !IRS2_fn_bAiNearNoClimb(_poCyclist, 4.0f))
        return NO;
    _rfIntensity = IRS2_fn_fAiFullEffort(_poCyclist);
    return fn_eFindSprinter(
        _poRace, _poCyclist,
        [](const IRS2_CAbstractCyclist *, const IRS2_CAbstractCyclist *_poOther, i32x _iPass) {
            // The pass number doubles as the leader type number, so each pass looks for riders of
            // one type.
            return (_poOther->m_iLeaderTypeBits & (1 << _iPass)) != 0;
        },
        eLeaderType_Sprinter, 2, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_LeadSprinter_Classic)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!fn_bNextIsFinish(_poCyclist) || !IRS2_fn_bAiNearNoClimb(_poCyclist, 4.0f))
        return NO;
    // The first check let the rider in at 4.0; between that and 3.0 he only moves up by himself,
    // and the lead-out starts inside 3.0.
    if (!IRS2_fn_bAiNearNoClimb(_poCyclist, 3.0f))
        return eAI_Tactic_AttackPositionAlone;
    // In a group of more than 50 the team must have one of the race's sprinter types to lead out.
    // In one of 40 the first half of the test does not matter.
    if (!(_poRace->m_fn_iGetBitField(ePropertyType_SprintersBitField) & fn_iTeamTypes(_poCyclist)) && fn_iGroupSize(_poCyclist) > 50)
        return NO;
    _rfIntensity = fn_fLeadOutIntensity(_poCyclist);
    return eAI_Tactic_Pilote;
}

IRS2_AI_RULE(AiRule_LeadSprinter_Tour)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!IRS2_fn_bAiNearNoClimb(_poCyclist, 4.0f))
        return NO;
    if (!IRS2_fn_bAiNearNoClimb(_poCyclist, 3.0f))
        return eAI_Tactic_AttackPositionAlone;
    // The finish is always worth a lead-out. Any other sprint must not be a mountain prize, and
    // the last scoring place has to be within 5.
    if (!fn_bNextIsFinish(_poCyclist) && (fn_bNextIsClimbPrize(_poCyclist) || !fn_bScoringPlaceWithin(_poRace, _poCyclist, 5.0f)))
        return NO;
    // Unlike the classic version, a group of more than 50 is refused here whatever types the team
    // has.
    if (fn_iGroupSize(_poCyclist) > 50)
        return NO;
    _rfIntensity = fn_fLeadOutIntensity(_poCyclist);
    return eAI_Tactic_Pilote;
}

// ---------------------------------------------------------------- team rules

IRS2_AI_RULE(AiRule_NeedTeammateHelp)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    IRS2_CAbstractCyclist &R = *_poCyclist;
    IRS2_CStrategicGroup *poStrategic = R.m_oStrategic.m_poGroup;
    switch (R.m_eRole)
    {
    case eAI_Role_FlatTire:
    case eAI_Role_FallRGood:
    case eAI_Role_FallLGood:
    case eAI_Role_FallRGoodUp:
    case eAI_Role_FallLGoodUp:
        // The lock is taken only if a strategic group exists, but help is asked for either way.
        // The value is 12 here and 6 when the rider is merely behind his teammates.
        if (poStrategic)
            poStrategic->m_fn_vSetLock(12, 0);
        return eAI_Tactic_LeaderNeedHelp;
    case eAI_Role_TBB:
    case eAI_Role_FRWFB:
    case eAI_Role_FLWFB:
    case eAI_Role_FallRBad:
    case eAI_Role_FallLBad: return NO;
    default: break;
    }
    if (!R.m_poGroup || !poStrategic)
        return NO;
    // A lower group index is nearer the front. One teammate in a group ahead is enough, since he
    // can be called back to help.
    for (i32x i = 0; i < poStrategic->m_fn_iGetNumTeammates(); ++i)
    {
        const IRS2_CAbstractCyclist *poMate = poStrategic->m_fn_poGetTeammate(i);
        if (poMate->m_poGroup && poMate->m_poGroup->m_iGroupIndex < R.m_poGroup->m_iGroupIndex)
        {
            poStrategic->m_fn_vSetLock(6, 0);
            return eAI_Tactic_LeaderNeedHelp;
        }
    }
    return NO;
}

IRS2_AI_RULE(AiRule_CatchUpPeloton)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const IRS2_CAbstractCyclist &R = *_poCyclist;
    // Riders attacking or sprinting keep doing so, and a distance of 0 or more means the rider's
    // group is not behind the main one.
    if (R.m_fn_bIsAttacking() || R.m_fSprintTacticTimeLeft > 0.0f || R.m_eAction == eAI_Action_Sprint ||
        R.m_eAction == eAI_Action_SprintAndFollow || !R.m_poGroup || R.m_poGroup->m_iDistanceToMain >= 0)
        return NO;
    IRS2_fn_vAiLock(_poCyclist, 4);
    return eAI_Tactic_Harden;
}

IRS2_AI_RULE(AiRule_HardenAgainstFreeEffort)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    IRS2_CAbstractCyclist &R = *_poCyclist;
    const IRS2_CPeloton *poGroup = R.m_poGroup;
    if (!poGroup || poGroup->m_iNumAttackers > 0)
        return NO;
    // Only a free effort from the rider's position forward matters; one made behind him needs no
    // reaction, nor does a rider who is already relaying.
    const IRS2_CAbstractCyclist *E = poGroup->m_a35_poFirstOfAction[eAI_Action_FreeEffort];
    if (!E || E->m_fSplinePosition < R.m_fSplinePosition || E->m_eRole == eAI_Role_RelayRelayer)
        return NO;
    _rfIntensity = IRS2_fn_bAiHasType(_poRace, ePropertyType_DangerousLeadersBitField, E) ? 1.0f
                   : IRS2_fn_bAiHasType(_poRace, ePropertyType_LeadersBitField, E)    ? 0.9f
                                                                                       : 0.8f;
    IRS2_fn_vAiLock(_poCyclist, 4);
    // The tactic is held for 4 unless another timed one is running, which must not be replaced.
    // The rider's own type bits are passed back, so his leader type stays as it was.
    if (!R.m_bTacticTimed)
        R.m_fn_vSetLeaderTypeWithTactic(R.m_iLeaderTypeBits, eAI_Tactic_Harden, 4.0f);
    return eAI_Tactic_Harden;
}

IRS2_AI_RULE(AiRule_TrappedTeamControl)
{
    fn_vBegin(_rfIntensity, _rpoTarget, 0.89f);
    const IRS2_CAbstractCyclist &R = *_poCyclist;
    const IRS2_CPeloton *poGroup = R.m_poGroup;
    // Group 0 is the front of the race, where a team cannot have missed the move.
    if (!poGroup || poGroup->m_iGroupIndex == 0)
        return NO;
    const i32x iRelayers = poGroup->m_a32_iRoleCount[eAI_Role_RelayRelayer];
    // From 6 relayers on, new riders are turned away but those already in Control stay. With 8
    // relayers a controlling rider goes on and his neighbour does not join, which keeps riders
    // from switching in and out; above 30 everyone is refused.
    if (iRelayers > 30 || (iRelayers >= 6 && R.m_eTactic != eAI_Tactic_Control))
        return NO;
    const i32x iTeam = fn_iTeamSlot(_poCyclist);
    IRS2_CAbstractCyclistManager *poManager = _poRace->m_fn_poGetCyclistManager();
    // One teammate in a group further ahead is enough to refuse, since the team is then
    // represented in front. A rider without a team slot skips the search and may control.
    for (i32x g = 0; iTeam >= 0 && g < poGroup->m_iGroupIndex; ++g)
        if (poManager->m_fn_poGetGroup(g)->m_a25_iTeamCyclists[iTeam] > 0)
            return NO;
    IRS2_fn_vAiLock(_poCyclist, 6);
    return eAI_Tactic_Control;
}

IRS2_AI_RULE(AiRule_ProtectLeader)
{
    fn_vBegin(_rfIntensity, _rpoTarget, 0.9f);
    // Does not test anything and so never declines; its priority in the tables alone sets it apart
    // from the rules around it.
    return eAI_Tactic_ProtectCyclist;
}

IRS2_AI_RULE(AiRule_Nothing)
{
    fn_vBegin(_rfIntensity, _rpoTarget, 0.7f);
    return eAI_Tactic_Nothing;
}

// Shared with the cobbles' variant, which locks on the answers about a player's attacker.
eAI_Tactic IRS2_fn_eAiHumanPressure(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x &_rfIntensity,
                                    IRS2_CAbstractCyclist *&_rpoTarget, bool _bLock)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // A dangerous type among those recorded for other teams settles the answer first, before
    // attackers are looked at. That path takes no lock, whatever _bLock says.
    const i32x M = _poRace->m_fn_iGetBitField(ePropertyType_DangerousLeadersBitField);
    const i32x iTeam = fn_iTeamSlot(_poCyclist);
    if (iTeam >= 0 && (M & _poRace->m_fn_roGetTeamSituation(iTeam).m_iOthersLeaderTypes))
        return eAI_Tactic_Harden;
    // Only an attacker of the player's counts. The race's riders answer that by their handlers,
    // and while every interface of the process rides with its computer's, nobody is the player's:
    // the group is not searched.
    if (_poCyclist->m_poInRace == _poRace && IRS2_CCyclistInterface::s_fn_iNumOtherHandlers() == 0)
        return NO;
    IRS2_CAbstractCyclist *a10_poAttackers[IRS2_AI_SELECT_LIMIT];
    const i32x n = IRS2_fn_iAiCollectAttackersAhead(_poCyclist, false, a10_poAttackers);
    const i32x iLeaders = _poRace->m_fn_iGetBitField(ePropertyType_LeadersBitField);
    for (i32x i = 0; i < n; ++i)
    {
        const IRS2_CAbstractCyclist *H = a10_poAttackers[i];
        if (!H->m_fn_bIsHuman())
            continue;
        // The first matching attacker decides. If a plain leader comes before a dangerous one in
        // the list, the answer is 0.8 and the second is not looked at.
        const bool bDangerous = IRS2_fn_bAiTypeInMask(M, H);
        if (bDangerous || IRS2_fn_bAiTypeInMask(iLeaders, H))
        {
            _rfIntensity = bDangerous ? 0.9f : 0.8f;
            if (_bLock)
                IRS2_fn_vAiLock(_poCyclist, 4);
            return eAI_Tactic_Harden;
        }
    }
    return NO;
}

IRS2_AI_RULE(AiRule_HumanPressure)
{
    return IRS2_fn_eAiHumanPressure(_poRace, _poCyclist, _rfIntensity, _rpoTarget, false);
}

IRS2_AI_RULE(AiRule_Control_Flat3)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    return AiTest_Control(_poRace, _poCyclist, eRatingType_Sprinter, 1, 0.9f, 1.0f, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_Control_Set0)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    return AiTest_Control(_poRace, _poCyclist, eRatingType_Leader, 1, 0.9f, 1.0f, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_Control_Tour4)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // Answers and locks at each call, without a condition, so the set that holds it has a
    // controlling team whenever this rule is reached.
    IRS2_fn_vAiLock(_poCyclist, 6);
    return eAI_Tactic_Control;
}

IRS2_AI_RULE(AiRule_Control_Tour1)
{
    fn_vBegin(_rfIntensity, _rpoTarget, 0.95f);
    IRS2_fn_vAiLock(_poCyclist, 6);
    return eAI_Tactic_Control;
}

IRS2_AI_RULE(AiRule_NoEscapedAfterMountainClassif)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    IRS2_CAbstractCyclist &R = *_poCyclist;
    const i32x iClassif = R.m_fn_iGetIntProperty(ePropertyType_MountainClassif);
    // The special value means that no prize is waiting to be followed up. A rider attacking within
    // 300 of the next sprint is left alone and keeps his stored value for later.
    if (iClassif == IRS2_NO_MOUNTAIN_CLASSIF ||
        (R.m_fn_bIsAttacking() && R.m_fn_poGetNextSprint() && R.m_fn_fGetDistanceToNextSprint() < 300.0f))
        return NO;
    const IRS2_CPeloton *poGroup = R.m_poGroup;
    // While a group of up to 10 is further ahead than the stored value, the rider eases off at
    // 0.25 and the value stays. With 15 stored, he eases at a distance of 40; at 15 the test
    // fails, the value is cleared, and the next call gives no answer.
    if (poGroup && poGroup->m_fn_iGetNumCyclists() <= 10 && poGroup->m_iDistanceToMain > 0 && iClassif < poGroup->m_iDistanceToMain)
    {
        _rfIntensity = 0.25f;
        return eAI_Tactic_AttackPosition;
    }
    R.m_fn_vSetIntProperty(ePropertyType_MountainClassif, IRS2_NO_MOUNTAIN_CLASSIF);
    return eAI_Tactic_AttackPosition;
}

IRS2_AI_RULE(AiRule_TrainReturn_Tour)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const eAI_Tactic e = AiTest_TrainReturn(_poRace, _poCyclist, _rfIntensity, _rpoTarget);
    // Bit 0x10 is leader type 4, the set that normally controls a tour. Riders without it pull a
    // tenth less hard, so 0.9 becomes 0.81.
    if (e != NO && !(_poCyclist->m_iLeaderTypeBits & 0x10))
        _rfIntensity *= 0.9f;
    return e;
}

IRS2_AI_RULE(AiRule_EndTourTrainReturn)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const i32x iRank = IRS2_fn_iAiGeneralRank(_poRace, _poCyclist);
    // Rank 0 means no overall place, and such a rider goes straight to the common train test.
    if (iRank > 0)
    {
        if (iRank > 5)
            return NO;
        // The rank counts from 1 and the table from 0, so a rider in third reads entries 2 and 1.
        // If he is 95 behind second place he declines; at 150 he goes on. The leader has nobody
        // above him and skips this.
        if (iRank >= 2 && _poRace->m_fn_fGetClassificationValue(1, iRank - 1) - _poRace->m_fn_fGetClassificationValue(1, iRank - 2) < 120.0f)
            return NO;
    }
    return AiTest_TrainReturn(_poRace, _poCyclist, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_DontLetGoLeaderTeammate)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    IRS2_CAbstractCyclist &R = *_poCyclist;
    const IRS2_CPeloton *poGroup = R.m_poGroup;
    if (!poGroup || poGroup->m_fn_iGetNumCyclists() == 0 || poGroup->m_iGroupIndex == 0 ||
        (fn_iTeamTypes(_poCyclist) & (1 << eRaceLeaderType_LTEM)))
        return NO;
    const i32x iRank = IRS2_fn_iAiGeneralRank(_poRace, _poCyclist);
    const i32x iAhead = poGroup->m_fn_iGetNumCyclistsAhead();
    if (iRank == 0 || iRank > 10 || iAhead == 0)
        return NO;
    IRS2_CAbstractCyclistManager *poManager = _poRace->m_fn_poGetCyclistManager();
    f32x fBest = FLT_MAX;
    bool bFound = false;
    for (i32x r = 0; r < iAhead; ++r)
    {
        const IRS2_CAbstractCyclist *H = poManager->m_fn_poGetSortedCyclist(r);
        if (!H || !H->m_fn_bIsHuman() || !(fn_iTeamTypes(H) & (1 << eRaceLeaderType_LTEM)))
            continue;
        // One such rider ahead without an overall rank ends the whole rule, because his time could
        // not be compared.
        if (IRS2_fn_iAiGeneralRank(_poRace, H) == 0)
            return NO;
        const IRS2_SRaceClassification &roTime = H->m_fn_roGetClassification(1);
        // Each total joins the current gap on the road, weighted by 10, with the classification
        // time held and gained so far. The lowest total is the rider who would be best placed, and
        // the one to chase.
        fBest = std::min(fBest, 10.0f * IRS2_fn_fAiGap(_poRace, H) + roTime.m_fStanding + roTime.m_fGained);
        bFound = true;
    }
    if (!bFound)
        return NO;
    const IRS2_SRaceClassification &roOwn = R.m_fn_roGetClassification(1);
    const f32x e = 10.0f * IRS2_fn_fAiGap(_poRace, _poCyclist) + roOwn.m_fStanding + roOwn.m_fGained - fBest;
    // A positive e means this rider would be behind the best one. Below -240 he still has enough
    // in hand, and the chase also waits until the remaining distance is within the come-back
    // distance.
    if (e < -240.0f || _poRace->m_fn_fGetFloatProperty(ePropertyType_DistanceToComeBack) < fn_fRemaining(_poRace, R.m_fSplinePosition, 3))
        return NO;
    // The effort grows as the advantage goes. An e of -60 lies midway between -240 and 120, so the
    // intensity is midway between 0.7 and full effort.
    _rfIntensity = fn_fLerp(fn_fRatio(e, -240.0f, 120.0f), 0.7f, IRS2_fn_fAiFullEffort(_poCyclist));
    IRS2_fn_vAiLock(_poCyclist, 10);
    return eAI_Tactic_TrainReturn;
}

// ---------------------------------------------------------------- escaped riders

IRS2_AI_RULE(AiRule_FreeEffort)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // Only for the last 300 of a race that ends on a climb; the tables also leave the rule out on
    // flat stages.
    if (_poRace->m_fn_fGetRouteEnd() - _poCyclist->m_fSplinePosition <= 300.0f && _poRace->m_fn_bIsClimbFinish())
        return eAI_Tactic_FreeEffort;
    return NO;
}

IRS2_AI_RULE(AiRule_FollowSprinterWhenEscaped)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // Only a climb at the finish rules this out; an intermediate sprint is allowed, unlike in the
    // pilot rule for escaped riders.
    if ((fn_bNextIsFinish(_poCyclist) && _poRace->m_fn_bIsClimbFinish()) || !IRS2_fn_bAiNear(_poCyclist, 2.0f))
        return NO;
    f32x fThreshold = 0.0f;
    if (!fn_bSprintOrderTest(_poCyclist, fThreshold))
        return NO;
    return fn_eFindSprinter(
        _poRace, _poCyclist,
        [](const IRS2_CAbstractCyclist *_poRider, const IRS2_CAbstractCyclist *_poOther, i32x) {
            // The lambda captures nothing, so it works out the bar again from the rider. He has
            // already passed the test above, and a rider to follow must reach the same bar.
            f32x fBar = 0.0f;
            fn_bSprintOrderTest(_poRider, fBar);
            return _poOther->m_oCarac.m_fSprint >= fBar;
        },
        0, 1, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_FollowPiloteWhenEscaped_Classic)
{
    return fn_eFollowPiloteWhenEscaped(_poRace, _poCyclist, 1 << eLeaderType_SprinterPilote, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_FollowPiloteWhenEscaped_Tour)
{
    return fn_eFollowPiloteWhenEscaped(_poRace, _poCyclist, 1 << eRaceLeaderType_ETPI, _rfIntensity, _rpoTarget);
}
