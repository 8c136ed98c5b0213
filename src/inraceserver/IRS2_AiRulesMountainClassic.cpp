// Rules of the climbs: team-mates sent on the attack for a leader, a marlou against a player's
// attack, the stage races' finales on hills and mountains, the chase for a stage win and the
// riders of the mountain classification.
#include "inraceserver/IRS2_AiRulesSupport.h"

using namespace IRS2_AiRules;

namespace
{
// Answer of a rule that does not apply. The shared tests return the same value for a refusal, so
// their result can be compared with it or handed straight on.
const eAI_Tactic NO = eAI_Tactic_NotInitialized;
const f32x NONE = IRS2_AI_NO_BOUND;

// Strict gate for a team-mate: the slope must exceed the bound, and only the OnFire sensation
// passes. It does not look at the group's attack counters, so a loop using it may send several
// mates in one call.
bool fn_bMaySendMate(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poMate, f32x _fMinHalfSlope)
{
    return IRS2_fn_fAiHalfSlope(_poRace, _poMate) > _fMinHalfSlope && _poMate->m_fn_bCanAttack() &&
           _poMate->m_eSensation == eSensationType_OnFire;
}

// Flat road over the next 1500 m.
f32x fn_fFlatAhead(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist)
{
    // Near the finish the window shrinks: with 600 m to go at most 600 m of flat can come back,
    // which is under the 800 m limit of the hill finale.
    return fn_fRemainingOver(_poRace, _poCyclist->m_fSplinePosition, 1500.0f, 1 << eZoneType_Flat);
}

void fn_vMarkMountainEscape(IRS2_CAbstractCyclist *_poCyclist)
{
    // The mark is written only while the property still holds its "none" value, so a later attack
    // does not overwrite the first one. The stored number is an offset in groups to the main
    // group, not a distance in metres.
    if (_poCyclist->m_fn_iGetIntProperty(ePropertyType_MountainClassif) == IRS2_NO_MOUNTAIN_CLASSIF && _poCyclist->m_poGroup)
        _poCyclist->m_fn_vSetIntProperty(ePropertyType_MountainClassif, _poCyclist->m_poGroup->m_iDistanceToMain);
}

// Mountain points a rider can reach: those of his next climb prize with what he has.
f32x fn_fMountainValue(const IRS2_CAbstractCyclist *_poCyclist)
{
    // A rider with no sprint left is valued on his classification alone. With a prize of 10, 5
    // gained and a standing of 20 the value is 35.
    const IRS2_CSprint *poSprint = _poCyclist->m_fn_poGetNextSprint();
    const IRS2_SRaceClassification &roMountain = _poCyclist->m_fn_roGetClassification(2);
    return (poSprint ? poSprint->m_fn_fGetBonusTotal(eSprintBonusKind_Mountain) : 0.0f) + roMountain.m_fGained + roMountain.m_fStanding;
}
} // namespace

// ---------------------------------------------------------------- team-mates on the climbs

IRS2_AI_RULE(AiRule_RuleForTeammates_A)
{
    // Both outputs are reset before any exit, so a refusal leaves intensity 1 and no target
    // instead of what the caller had in them.
    fn_vBegin(_rfIntensity, _rpoTarget);
    IRS2_CStrategicGroup *poStrategic = _poCyclist->m_oStrategic.m_poGroup;
    for (i32x i = 0; poStrategic && i < poStrategic->m_fn_iGetNumTeammates(); ++i)
    {
        IRS2_CAbstractCyclist *poMate = poStrategic->m_fn_poGetTeammate(i);
        if (fn_bMaySendMate(_poRace, poMate, 0.05f) && poMate->m_oCarac.m_fMountain > 67.0f)
            IRS2_fn_vAiSendOnAttack(poMate);
    }
    // The rule acts on the mates as a side effect; the rider himself gets no tactic from it.
    return NO;
}

// Sends mates from the head group in mid-race, on gentler slopes than the rule above and without
// its mountain rating. Progress of exactly 30 or 70 still qualifies.
IRS2_AI_RULE(AiRule_RuleForTeammates_B)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const f32x P = IRS2_fn_fAiPercentDone(_poRace, _poCyclist);
    IRS2_CTeam *poTeam = _poCyclist->m_poTeam;
    if (!fn_bHeadGroup(_poCyclist) || P < 30.0f || P > 70.0f || !poTeam)
        return NO;
    for (i32x i = 0; i < poTeam->m_fn_iGetNumCyclists(); ++i)
    {
        const i32x iBits = poTeam->m_fn_poGetCyclist(i)->m_iLeaderTypeBits;
        // One rider without any type, or one with the Leader bit, switches the rule off for the
        // whole team, wherever that rider is on the road.
        if (iBits == 0 || (iBits & (1 << eLeaderType_Leader)))
            return NO;
    }
    IRS2_CStrategicGroup *poStrategic = _poCyclist->m_oStrategic.m_poGroup;
    for (i32x i = 0; poStrategic && i < poStrategic->m_fn_iGetNumTeammates(); ++i)
    {
        IRS2_CAbstractCyclist *poMate = poStrategic->m_fn_poGetTeammate(i);
        if (fn_bMaySendMate(_poRace, poMate, 0.01f))
            IRS2_fn_vAiSendOnAttack(poMate);
    }
    return NO;
}

// Probes whether the rider himself could answer a player's attack, then sends one mate in his
// place.
IRS2_AI_RULE(AiRule_CounterHumanWithMarlou)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    IRS2_CStrategicGroup *poStrategic = _poCyclist->m_oStrategic.m_poGroup;
    IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    // At least four mates are needed. With two marlous counted one more may go; at three the rule
    // stops.
    if (!poStrategic || !poGroup || poStrategic->m_fn_iGetNumTeammates() <= 3 || poGroup->m_iMarlousSent > 2)
        return NO;
    // The counter-attack below takes only an attacker of the player's (the computer's are masked
    // out), and it only reads. The race's riders answer that by their handlers, and while every
    // interface of the process rides with its computer's, nobody is the player's: it would answer
    // nothing.
    if (_poCyclist->m_poInRace == _poRace && IRS2_CCyclistInterface::s_fn_iNumOtherHandlers() == 0)
        return NO;
    // The probes write into these locals, so the rule's own intensity and target stay as fn_vBegin
    // left them.
    f32x fScratch = 1.0f;
    IRS2_CAbstractCyclist *poScratch = nullptr;
    // Mask -1 accepts a player's attacker of every leader type, mask 0 refuses the computer's, and
    // FLT_MAX lifts the distance limit. Registration is off because the rider does not attack
    // himself.
    if (AiTest_CounterAttack(_poRace, _poCyclist, 0.0f, 100.0f, -1, -0.01f, NONE, -1, 0, FLT_MAX, false, fScratch, poScratch) == NO)
        return NO;
    // Goes from the last mate to the first and stops at the first who passes, so one call sends at
    // most one.
    for (i32x i = poStrategic->m_fn_iGetNumTeammates() - 1; i >= 0; --i)
    {
        IRS2_CAbstractCyclist *poMate = poStrategic->m_fn_poGetTeammate(i);
        if (AiTest_Attack(_poRace, poMate, 0.0f, 100.0f, 3, -0.01f, NONE, true, fScratch, poScratch) != NO)
        {
            IRS2_fn_vAiSendOnAttack(poMate);
            ++poGroup->m_iMarlousSent;
            break;
        }
    }
    return NO;
}

// ---------------------------------------------------------------- stage races' finales

IRS2_AI_RULE(AiRule_CounterAttackAtThEnd_TourFlat)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // A 13000 m route counts as short and opens at 70 per cent; one of 13500 m opens at 80. Mask
    // 31 admits attackers of leader types 0 to 4.
    return AiTest_CounterAttack(_poRace, _poCyclist, fn_bL13(_poRace) ? 70.0f : 80.0f, 100.0f, 3, 0.025f, NONE, 31, 31, 12.8f, true,
                                _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_CounterAttackAtThEnd_TourHill)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // A rider without a strategic group counts zero mates and goes on.
    if (fn_iStrategicMates(_poCyclist) > 3)
        return NO;
    return AiTest_CounterAttack(_poRace, _poCyclist, fn_bL13(_poRace) ? 60.0f : 70.0f, 100.0f, 3, 0.025f, NONE, -1, -1, 12.8f, true,
                                _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_SeLaDonneAtThEnd_TourHill)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // Needs fewer than three attackers in the group and at most 800 m of flat in the next 1500 m.
    // Sensation mask 2 below accepts value 1 alone, where 3 accepts 0 and 1.
    if (fn_iAttacks(_poCyclist) >= 3 || fn_fFlatAhead(_poRace, _poCyclist) > 800.0f)
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, fn_bL13(_poRace) ? 60.0f : 70.0f, 100.0f, 2, 0.025f, NONE, true, _rfIntensity,
                         _rpoTarget);
}

IRS2_AI_RULE(AiRule_CounterAttackAtThEnd_TourMountain)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // Bit 14 or bit 15 is enough here; the attack rule below asks for bit 14.
    if (!(_poCyclist->m_iLeaderTypeBits & 0xC000))
        return NO;
    return AiTest_CounterAttack(_poRace, _poCyclist, fn_bL13(_poRace) ? 60.0f : 70.0f, 100.0f, 3, 0.05f, NONE, -1, -1, 12.8f, true,
                                _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_SeLaDonneAtThEnd_TourMountain)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (fn_iAttacks(_poCyclist) >= 3 || !(_poCyclist->m_iLeaderTypeBits & 0x4000) || fn_fFlatAhead(_poRace, _poCyclist) > 500.0f)
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, fn_bL13(_poRace) ? 60.0f : 70.0f, 100.0f, 2, 0.05f, NONE, true, _rfIntensity,
                         _rpoTarget);
}

IRS2_AI_RULE(AiRule_AttackAtTheEnd_Mountain)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // Out when three have already attacked, when the group's first rider is over 24 m ahead, or in
    // the last 50 m.
    if (fn_iAttacks(_poCyclist) > 2 || fn_bFarFromHead(_poCyclist) ||
        _poRace->m_fn_fGetRouteEnd() - _poCyclist->m_fSplinePosition < 50.0f)
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, fn_bL13(_poRace) ? 85.0f : 93.0f, 100.0f, 3, 0.05f, NONE, true, _rfIntensity,
                         _rpoTarget);
}

IRS2_AI_RULE(AiRule_PrepareSprint_TourFlat)
{
    fn_vBegin(_rfIntensity, _rpoTarget, 1.1f);
    const f32x d = _poRace->m_fn_fGetRouteEnd() - _poCyclist->m_fSplinePosition;
    if (d > 3500.0f)
        return NO;
    // At 3500 m the pace hardens, and from exactly 500 m it becomes a free effort, both at
    // intensity 1.1.
    return d > 500.0f ? eAI_Tactic_Harden : eAI_Tactic_FreeEffort;
}

IRS2_AI_RULE(AiRule_StageVictoryTrainReturn)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const f32x fStart = _poRace->m_fn_fGetFloatProperty(ePropertyType_StartTrainReturn);
    const f32x fEnd = _poRace->m_fn_fGetFloatProperty(ePropertyType_EndTrainReturn);
    if (_poRace->m_fn_iGetIntProperty(ePropertyType_NoTrainReturn) == 1)
    {
        const IRS2_CAbstractCyclist *poFirst = _poRace->m_fn_poGetCyclistManager()->m_fn_poGetSortedCyclist(0);
        // With the flag at 1 the chase waits until the road left is within the start distance and
        // the catch ratio is at least 0.8. A rider level with the first gets an infinite ratio and
        // passes.
        if (fn_fRemaining(_poRace, _poCyclist->m_fSplinePosition, 3) > fStart ||
            (poFirst && IRS2_fn_fAiCatchRatio(_poRace, _poCyclist, poFirst) < 0.8f))
            return NO;
    }
    // The tolerated gap grows with the road left. For a start distance of 10000 m it reaches 40
    // there, so intensity climbs from 0.7 at a gap of 28 to full effort at 44. AiTest_Chase may
    // raise the start distance property that the next call reads.
    return AiTest_Chase(_poRace, _poCyclist, 50.0f, 3, fEnd, fStart, 0.0f, 0.004f * fStart, 0.7f, 1.1f, 0.7f,
                        IRS2_fn_fAiFullEffort(_poCyclist), _rfIntensity, _rpoTarget);
}

// ---------------------------------------------------------------- mountain classification

IRS2_AI_RULE(AiRule_AttackForMountainClassif)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    IRS2_CAbstractCyclist &R = *_poCyclist;
    const IRS2_CSprint *poSprint = R.m_fn_poGetNextSprint();
    if (!poSprint || !poSprint->m_fn_bIsMountainSprint())
        return NO;
    // Before the end of the tour the strongest climbers hold back on flatter stages: above 75 on
    // flat ones, above 78 on hilly ones.
    if (!_poRace->m_fn_bIsEndOfTour())
    {
        const i32x iStage = _poRace->m_fn_iGetProfileKind();
        if (iStage == eAIRuleType_Stage_Flat && R.m_oCarac.m_fMountain > 75.0f)
            return NO;
        if ((iStage == eAIRuleType_Stage_Hill || iStage == eAIRuleType_Stage_Cobble_Hill) && R.m_oCarac.m_fMountain > 78.0f)
            return NO;
    }
    const f32x D = R.m_fn_fGetDistanceToNextSprint();
    if (D > 400.0f)
        return NO;
    // Between 400 m and 200 m the rider moves into position; the attack itself is for the last 200
    // m.
    if (D > 200.0f)
        return eAI_Tactic_AttackPositionAlone;
    const i32x i = poSprint->m_fn_iGetNumBonusValues(eSprintBonusKind_Mountain);
    // Compares the rider with the last one in a scoring place. With 3 prizes and rank 5 that is
    // sorted index 2, and a gap more than 5 larger than his ends the try. Rank 3 or better skips
    // this.
    if (i > 0 && i < R.m_iSortedRank)
    {
        const IRS2_CAbstractCyclist *Q = _poRace->m_fn_poGetCyclistManager()->m_fn_poGetSortedCyclist(i - 1);
        if (Q && IRS2_fn_fAiGap(_poRace, _poCyclist) - IRS2_fn_fAiGap(_poRace, Q) > 5.0f)
            return NO;
    }
    if (AiTest_Attack(_poRace, _poCyclist, 0.0f, 100.0f, 3, -0.01f, NONE, true, _rfIntensity, _rpoTarget) == NO)
        return NO;
    fn_vMarkMountainEscape(_poCyclist);
    return eAI_Tactic_Attack;
}

IRS2_AI_RULE(AiRule_CounterAttackForMountainClassif)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    IRS2_CAbstractCyclist &R = *_poCyclist;
    // Registration stays off because the checks below may still refuse; a counted attack would
    // then never be ridden.
    if (AiTest_Attack(_poRace, _poCyclist, 0.0f, 100.0f, 3, -0.01f, NONE, false, _rfIntensity, _rpoTarget) == NO)
        return NO;
    const IRS2_CSprint *poSprint = R.m_fn_poGetNextSprint();
    if (!poSprint)
        return NO;
    // Riders whose type is in the leaders' field wait for a climb prize within 200 m. Others may
    // answer at any distance.
    if (IRS2_fn_bAiHasType(_poRace, ePropertyType_LeadersBitField, _poCyclist) &&
        (!poSprint->m_fn_bIsMountainSprint() || R.m_fn_fGetDistanceToNextSprint() > 200.0f))
        return NO;
    const f32x V = fn_fMountainValue(_poCyclist);
    IRS2_CAbstractCyclist *a10_poAttackers[IRS2_AI_SELECT_LIMIT];
    const i32x n = IRS2_fn_iAiCollectAttackersAhead(_poCyclist, false, a10_poAttackers);
    bool bThreat = false;
    // An attacker is a threat from less than 10 points below. Against a value of 40, one with 31
    // counts and one with 30 does not.
    for (i32x k = 0; k < n && !bThreat; ++k)
        bThreat = fn_fMountainValue(a10_poAttackers[k]) + 10.0f > V;
    if (!bThreat)
        return NO;
    // A threat implies n is at least 1, so the index is valid. The target is the last attacker
    // collected, who need not be the one that raised the threat.
    _rpoTarget = a10_poAttackers[n - 1];
    if (!R.m_fn_bIsAttacking())
        IRS2_fn_vAiRegisterAttack(_poCyclist);
    fn_vMarkMountainEscape(_poCyclist);
    return eAI_Tactic_AttackCounter;
}
