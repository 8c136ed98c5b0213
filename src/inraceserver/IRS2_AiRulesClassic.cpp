// Rules of the one-day races and the stage races' attacking types: cobbles, marlous and team
// work, hardening at the end, riders who will not work for the players' leaders, and the
// attackers of the stage races.
#include "inraceserver/IRS2_AiRulesSupport.h"

using namespace IRS2_AiRules;

namespace
{
const eAI_Tactic NO = eAI_Tactic_NotInitialized;
// Serves as the upper limit where a rule wants none, and is passed negated where the lower limit
// should fall away as well.
const f32x NONE = IRS2_AI_NO_BOUND;

bool fn_bPaved(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poRace->m_fn_bIsPaved(_poCyclist->m_fSplinePosition);
}

// A rider without a team reads 0, the same as a team whose property is 0: the Set9 attack and
// counter-attack then decline, while AiRule_MaintainPressure is stopped by the value 1 alone.
i32x fn_iSendMarlou(const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poCyclist->m_poTeam ? _poCyclist->m_poTeam->m_fn_iGetIntProperty(ePropertyType_SendMarlou) : 0;
}

// Common body of AiRule_Harden, which adds the rank test and locks for 6, and
// AiRule_HardenAtTheEnd, which skips the test and locks for 4. The rider is locked after the last
// decline, so a refusal leaves him free for other rules.
eAI_Tactic fn_eHarden(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, bool _bRankTest, i32x _iLock,
                      f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    // A rider passes when his leader rank is at most five places behind the best in his group:
    // with a best rank of 12, 17 passes and 18 is refused. Without the rank test a missing group
    // is no obstacle, as nothing further down reads it.
    if (_bRankTest && (!poGroup || _poCyclist->m_a6_iRatingRank[eRatingType_Leader] > poGroup->m_a6_iBestRank[eRatingType_Leader] + 5))
        return NO;
    const f32x P = IRS2_fn_fAiPercentDone(_poRace, _poCyclist);
    if (P < 75.0f)
        return NO;
    IRS2_fn_vAiLock(_poCyclist, _iLock);
    // The ramp starts at 70 although the gate opens at 75, so the first intensity given is already
    // a third of the way up, about 0.87, and 1.0 is reached at 85 percent.
    _rfIntensity = fn_fLerp(fn_fRatio(P, 70.0f, 85.0f), 0.8f, 1.0f);
    return eAI_Tactic_Harden;
}

// The first ten player's riders of the rider's group in road order.
i32x fn_iHumansOfGroup(const IRS2_CAbstractCyclist *_poCyclist, IRS2_CAbstractCyclist **_a10_poOut)
{
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    i32x n = 0;
    // A missing group fails the loop condition and gives 0. The limit is also the size callers
    // must give their array; entries past the returned count are left unset.
    for (i32x i = 0; poGroup && i < poGroup->m_fn_iGetNumCyclists() && n < IRS2_AI_SELECT_LIMIT; ++i)
        if (poGroup->m_fn_poGetCyclist(i)->m_fn_bIsHuman())
            _a10_poOut[n++] = poGroup->m_fn_poGetCyclist(i);
    return n;
}

// Decides how hard to work in a small group with players' riders, by what those riders do
// themselves. Players' riders with a good reason to sit on are left out; if none remain the rule
// declines. Otherwise the rider shares the work slightly above their mean effort, or just follows
// when they do little or nothing.
eAI_Tactic fn_eDontRunForHumans(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, bool _bTour, f32x &_rfIntensity,
                                IRS2_CAbstractCyclist *&_rpoTarget)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    if (!poGroup || poGroup->m_iDistanceToMain <= 0 || poGroup->m_fn_iGetNumCyclists() >= 16)
        return NO;
    IRS2_CAbstractCyclist *a10_poHumans[IRS2_AI_SELECT_LIMIT];
    const i32x iHumans = fn_iHumansOfGroup(_poCyclist, a10_poHumans);
    i32x iCounted = 0, iWorking = 0;
    f32x fRelaySum = 0.0f;
    for (i32x i = 0; i < iHumans; ++i)
    {
        IRS2_CAbstractCyclist *H = a10_poHumans[i];
        const eAI_Action a = H->m_eAction;
        // The rules below are run on behalf of the player's rider, so their outputs go to scratch
        // variables and the caller's intensity and target stay untouched. Their writes to
        // ePropertyType_RatonCounterAttack still land on that rider.
        f32x fScratch = 1.0f;
        IRS2_CAbstractCyclist *poScratch = nullptr;
        if (AiRule_ShouldntRunInEscape(_poRace, H, fScratch, poScratch) != NO || a == eAI_Action_CantFollow)
            continue;
        bool bSecond;
        if (_bTour)
            bSecond = AiTest_GroupControlledByOthers(H);
        else
        {
            // The classic teammate rule reads the stored team situation, so it is refreshed for
            // this rider first. With no team slot there is nothing to refresh, and the rule
            // declines by itself.
            const i32x iTeam = fn_iTeamSlot(H);
            if (iTeam >= 0)
                _poRace->m_fn_vRefreshTeamSituation(iTeam, H);
            const eAI_Tactic e = AiRule_DontRunAfterAGoodTeammate_Classic(_poRace, H, fScratch, poScratch);
            // The teammate rule can also answer with a counter-attack; that is no excuse for
            // sitting on, so such a rider is still counted.
            bSecond = e == eAI_Tactic_ProtectCyclist || e == eAI_Tactic_AttackPositionAlone;
        }
        if (bSecond)
            continue;
        ++iCounted;
        // The range test relies on the relay actions lying next to each other in the enum; an
        // action inserted between the two ends would count as work too.
        if (a >= eAI_Action_RelayAscend && a <= eAI_Action_RelayFollow)
        {
            fRelaySum += f32x(H->m_iActionParameter);
            ++iWorking;
        }
    }
    if (iCounted == 0)
        return NO;
    // The mean is taken over the riders who relay, not over all those counted, so idle ones do not
    // lower it. Two relaying at 60 and 80 and a third doing nothing give 70, hence an intensity of
    // 0.735.
    const f32x fMean = iWorking > 0 ? fRelaySum / f32x(iWorking) : 0.0f;
    if (iWorking > 0 && fMean > 50.0f)
    {
        _rfIntensity = 1.05f * fMean / 100.0f;
        return eAI_Tactic_Escape;
    }
    // Reached both when no counted rider relays and when those who do average 50 or less.
    _rfIntensity = 0.5f;
    return eAI_Tactic_Follow;
}

// Keeps a rider from working against a well-placed teammate. Once the situation applies he
// counters a leader's attack, looks for an attack of his own late in the race, or else protects.
// The stage race form judges by time, the one-day form by leader rank.
eAI_Tactic fn_eDontRunAfterAGoodTeammate(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, bool _bTour,
                                         f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    IRS2_CAbstractCyclist &R = *_poCyclist;
    const IRS2_CPeloton *poGroup = R.m_poGroup;
    const i32x iTeam = fn_iTeamSlot(_poCyclist);
    bool bApplies = poGroup && iTeam >= 0 && poGroup->m_iGroupIndex != 0 && poGroup->m_iDistanceToMain >= 0;
    if (bApplies)
    {
        const IRS2_CNormalRace::STeamSituation &roSituation = _poRace->m_fn_roGetTeamSituation(iTeam);
        const bool bTeamAhead = roSituation.m_a5_iTeamMin[0] <= roSituation.m_a5_iTeamMax[0];
        if (_bTour)
        {
            // Riders with none of the 0x17 type bits need no time test. For the others a gap of 2,
            // a standing of 100 and a best live time of 160 give 20 + 100 - 160 = -40, which
            // applies; a best time of 145 gives -25, which does not.
            const f32x e = 10.0f * IRS2_fn_fAiGap(_poRace, _poCyclist) + R.m_fn_roGetClassification(1).m_fStanding -
                           roSituation.m_fBestLiveTime;
            bApplies = bTeamAhead && (!(R.m_iLeaderTypeBits & 0x17) || e <= -30.0f);
        }
        else
        {
            // Lower ranks are better here. A teammate at most three places worse than the rider is
            // enough; otherwise he is measured against the best rival. With r = 4 and o = 24 the
            // wide limit holds, max(39, 36) = 39, so m = 30 applies; with o = 20 the limit is 25
            // and m = 30 fails.
            const f32x r = f32x(R.m_a6_iRatingRank[eRatingType_Leader]);
            const f32x m = f32x(roSituation.m_a5_iTeamMin[1 + eRatingType_Leader]);
            const f32x o = f32x(roSituation.m_a5_iOthersMin[1 + eRatingType_Leader]);
            bApplies = bTeamAhead &&
                       (r + 3.0f >= m || (o >= r + 20.0f ? m <= std::max(o + 15.0f, 1.5f * o) : m <= o + 5.0f));
        }
        // The team may fill at most half of the group, rounded down: three riders in a group of
        // seven pass, four do not.
        bApplies = bApplies && poGroup->m_a25_iTeamCyclists[iTeam] <= poGroup->m_fn_iGetNumCyclists() / 2;
    }
    if (!bApplies)
    {
        // The continuing attacks refuse a rider while this property is 1, so a value left from an
        // earlier counter-attack must be cleared once the situation no longer applies.
        R.m_fn_vSetIntProperty(ePropertyType_RatonCounterAttack, 0);
        return NO;
    }
    const i32x iLeaders = _poRace->m_fn_iGetBitField(ePropertyType_LeadersBitField);
    const eAI_Tactic e = AiTest_CounterAttack(_poRace, _poCyclist, 70.0f, 100.0f, 3, -NONE, NONE, -1, -1, 12.8f, true,
                                              _rfIntensity, _rpoTarget);
    // The test is run without limits on its last range, and its target is then filtered here: by
    // the fixed bits 0x17 in stage races, by the race's leader types in one-day races. A target
    // that fails is dropped before the quieter answers below.
    if (e != NO && (_rpoTarget->m_iLeaderTypeBits & (_bTour ? 0x17 : iLeaders)))
    {
        R.m_fn_vSetIntProperty(ePropertyType_RatonCounterAttack, 1);
        return e;
    }
    _rpoTarget = nullptr;
    const i32x iMask = _bTour ? iLeaders | 0x10 : iLeaders;
    if (IRS2_fn_fAiPercentDone(_poRace, _poCyclist) > 70.0f && (R.m_iLeaderTypeBits & iMask))
        return eAI_Tactic_AttackPositionAlone;
    return eAI_Tactic_ProtectCyclist;
}

// Runs the given escape rule and turns its Escape into a decline when others control the group.
// The outputs are begun afresh in that case, so the escape's intensity does not leak out with the
// refusal.
eAI_Tactic fn_eEscapeUnlessControlled(IRS2_tdRule _pfnEscape, IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist,
                                      f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget)
{
    const eAI_Tactic e = _pfnEscape(_poRace, _poCyclist, _rfIntensity, _rpoTarget);
    if (e == eAI_Tactic_Escape && AiTest_GroupControlledByOthers(_poCyclist))
    {
        fn_vBegin(_rfIntensity, _rpoTarget);
        return NO;
    }
    return e;
}

// The stage races' attackers' common declines.
bool fn_bTourAttackerHeld(const IRS2_CAbstractCyclist *_poCyclist)
{
    // A rider with two attacks behind him may still make a third; from a count of three on he is
    // held.
    return (fn_iTeamTypes(_poCyclist) & 0x10) || fn_iAttacks(_poCyclist) > 2 || fn_bFarFromHead(_poCyclist);
}
} // namespace

// ---------------------------------------------------------------- cobbled classics

IRS2_AI_RULE(AiRule_EcremageSurLesPaves)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const f32x P = IRS2_fn_fAiPercentDone(_poRace, _poCyclist);
    // Both ends of the window are included, and the rider's own position decides whether he is on
    // the cobbles, not that of his group.
    if (P < 30.0f || P > 60.0f || !fn_bPaved(_poRace, _poCyclist))
        return NO;
    IRS2_fn_vAiLock(_poCyclist, 4);
    return eAI_Tactic_Harden;
}

IRS2_AI_RULE(AiRule_HumanPressure_Cobbles)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const f32x P = IRS2_fn_fAiPercentDone(_poRace, _poCyclist);
    if (P < 50.0f || P > 75.0f)
        return NO;
    return IRS2_fn_eAiHumanPressure(_poRace, _poCyclist, _rfIntensity, _rpoTarget, true);
}

// Differs from AiRule_AttackAtTheEnd_Cobbles1 in opening at 85 instead of 80 percent and in
// passing 3 instead of 2 to the attack test.
IRS2_AI_RULE(AiRule_AttackAtTheEnd_Cobbles0)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!fn_bPaved(_poRace, _poCyclist))
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, 85.0f, 100.0f, 3, -0.01f, NONE, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_AttackAtTheEnd_Cobbles1)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!fn_bPaved(_poRace, _poCyclist))
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, 80.0f, 100.0f, 2, -0.01f, NONE, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_CounterAttack_Cobbles)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (!fn_bPaved(_poRace, _poCyclist))
        return NO;
    return AiTest_CounterAttack(_poRace, _poCyclist, 80.0f, 100.0f, 3, -0.01f, NONE,
                                _poRace->m_fn_iGetBitField(ePropertyType_LeadersBitField),
                                _poRace->m_fn_iGetBitField(ePropertyType_DangerousLeadersBitField), 12.8f, true, _rfIntensity,
                                _rpoTarget);
}

IRS2_AI_RULE(AiRule_Attack_Cobbles2)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // Unlike the other cobbles attacks, this one does not ask for paving under the rider. It
    // relies on his cobble rating of at least 67, and asks the attack test for a lower bound of
    // 0.05 instead of -0.01.
    if (fn_iAttacks(_poCyclist) > 2 || _poCyclist->m_oCarac.m_fCobble < 67.0f || IRS2_fn_fAiGap(_poRace, _poCyclist) > 36.0f)
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, 30.0f, 60.0f, 2, 0.05f, NONE, true, _rfIntensity, _rpoTarget);
}

// ---------------------------------------------------------------- marlous and team work

IRS2_AI_RULE(AiRule_MaintainPressure)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // In the head group a rider must have attacked at least once to keep the pressure on; in other
    // groups that is not asked.
    if ((fn_iAttacks(_poCyclist) == 0 && fn_bHeadGroup(_poCyclist)) || fn_iSendMarlou(_poCyclist) == 1)
        return NO;
    // The property is a fraction of the race: 0.4 keeps the team hardening up to and including 40
    // percent.
    if (IRS2_fn_fAiPercentDone(_poRace, _poCyclist) <= 100.0f * _poRace->m_fn_fGetFloatProperty(ePropertyType_MaintainPressure))
        return eAI_Tactic_Harden;
    return NO;
}

IRS2_AI_RULE(AiRule_Attack_Set9)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (fn_iAttacks(_poCyclist) > 2 || fn_iSendMarlou(_poCyclist) == 0 || fn_bFarFromHead(_poCyclist))
        return NO;
    // The gap limit of 15 does not concern riders already in the head group.
    if (!fn_bHeadGroup(_poCyclist) && IRS2_fn_fAiGap(_poRace, _poCyclist) > 15.0f)
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, 0.0f, 30.0f, 2, -0.01f, NONE, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_CounterAttack_Set9)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (fn_iSendMarlou(_poCyclist) == 0)
        return NO;
    return AiTest_CounterAttack(_poRace, _poCyclist, 0.0f, 30.0f, 3, -0.01f, NONE, -1, -1, 12.8f, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_CounterAttack_Set2)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    return AiTest_CounterAttack(_poRace, _poCyclist, 40.0f, fn_bL13(_poRace) ? 60.0f : 70.0f, 3, -0.01f, NONE,
                                _poRace->m_fn_iGetBitField(ePropertyType_TachesBitField), -1, 12.8f, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_CounterAttack_Set0)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (fn_iStrategicMates(_poCyclist) > 2)
        return NO;
    return AiTest_CounterAttack(_poRace, _poCyclist, fn_bL13(_poRace) ? 65.0f : 75.0f, 100.0f, 3, -0.01f, NONE, -1, -1, 12.8f, true,
                                _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_CounterAttack_Set1)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const bool bL13 = fn_bL13(_poRace);
    const i32x iLeaders = _poRace->m_fn_iGetBitField(ePropertyType_LeadersBitField);
    // The race's leader types stand in both places where most counter-attack rules pass -1, which
    // has all bits set. fn_bL13 moves the whole window ten points earlier, from 60-80 to 50-70.
    return AiTest_CounterAttack(_poRace, _poCyclist, bL13 ? 50.0f : 60.0f, bL13 ? 70.0f : 80.0f, 3, -0.01f, NONE, iLeaders, iLeaders,
                                12.8f, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_Harden)
{
    return fn_eHarden(_poRace, _poCyclist, true, 6, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_HardenAtTheEnd)
{
    return fn_eHarden(_poRace, _poCyclist, false, 4, _rfIntensity, _rpoTarget);
}

// ---------------------------------------------------------------- not working for the players

IRS2_AI_RULE(AiRule_DontRunForHumansAtRaceStart)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    if (!poGroup || poGroup->m_iDistanceToMain <= 0 || IRS2_fn_fAiPercentDone(_poRace, _poCyclist) > 40.0f)
        return NO;
    IRS2_CAbstractCyclist *a10_poHumans[IRS2_AI_SELECT_LIMIT];
    const i32x n = fn_iHumansOfGroup(_poCyclist, a10_poHumans);
    // One player's rider of a leader type is enough to stop the work. Neither the group's size nor
    // how hard that rider pulls matters here, unlike in fn_eDontRunForHumans.
    for (i32x i = 0; i < n; ++i)
        if (IRS2_fn_bAiHasType(_poRace, ePropertyType_LeadersBitField, a10_poHumans[i]))
            return eAI_Tactic_Follow;
    return NO;
}

IRS2_AI_RULE(AiRule_DontRunForHumans_Set9)
{
    return fn_eDontRunForHumans(_poRace, _poCyclist, false, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_DontRunForHumans_Tour)
{
    return fn_eDontRunForHumans(_poRace, _poCyclist, true, _rfIntensity, _rpoTarget);
}

// Also called by fn_eDontRunForHumans on the players' riders to see whether they are excused, so a
// change here alters that count as well.
IRS2_AI_RULE(AiRule_DontRunAfterAGoodTeammate_Classic)
{
    return fn_eDontRunAfterAGoodTeammate(_poRace, _poCyclist, false, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_DontRunAfterAGoodTeammate_Tour)
{
    return fn_eDontRunAfterAGoodTeammate(_poRace, _poCyclist, true, _rfIntensity, _rpoTarget);
}

// ---------------------------------------------------------------- stage races' attackers

IRS2_AI_RULE(AiRule_Attack_Tour13)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (fn_bTourAttackerHeld(_poCyclist) || (!fn_bHeadGroup(_poCyclist) && IRS2_fn_fAiGap(_poRace, _poCyclist) > 15.0f))
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, 0.0f, 30.0f, 2, -0.01f, NONE, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_CounterAttack_Tour13)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    if (AiTest_LeadingGroupAway(_poCyclist, _poRace))
        return NO;
    return AiTest_CounterAttack(_poRace, _poCyclist, 0.0f, 30.0f, 3, -0.01f, NONE, -1, -1, 12.8f, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_AttackPosition_Tour13)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    // The limit matches the 0 to 30 percent window of the Tour13 attack and counter-attack, so
    // riders stop moving up when those close.
    return IRS2_fn_fAiPercentDone(_poRace, _poCyclist) > 30.0f ? NO : eAI_Tactic_AttackPosition;
}

IRS2_AI_RULE(AiRule_Attack_Tour12)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const i32x iStage = _poRace->m_fn_iGetProfileKind();
    const f32x G = IRS2_fn_fAiGap(_poRace, _poCyclist);
    // The gap limit follows the profile: 18 on flat stages, 36 on hilly and cobbled ones, none on
    // the rest. Mountain stages instead raise the attack test's lower bound to 0.03.
    if (fn_bTourAttackerHeld(_poCyclist) || (iStage == eAIRuleType_Stage_Flat && G > 18.0f) ||
        ((iStage == eAIRuleType_Stage_Hill || iStage == eAIRuleType_Stage_Cobble_Flat || iStage == eAIRuleType_Stage_Cobble_Hill) &&
         G > 36.0f))
        return NO;
    return AiTest_Attack(_poRace, _poCyclist, 40.0f, fn_bL13(_poRace) ? 60.0f : 70.0f, 2,
                         iStage == eAIRuleType_Stage_Mountain ? 0.03f : -0.01f, NONE, true, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_CounterAttack_Tour12)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    return AiTest_CounterAttack(_poRace, _poCyclist, 40.0f, fn_bL13(_poRace) ? 60.0f : 70.0f, 3, -0.01f, NONE, -1, -1, 12.8f, true,
                                _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_AttackPosition_Tour12)
{
    fn_vBegin(_rfIntensity, _rpoTarget);
    const f32x P = IRS2_fn_fAiPercentDone(_poRace, _poCyclist);
    if (P < 40.0f || P > (fn_bL13(_poRace) ? 60.0f : 70.0f))
        return NO;
    return eAI_Tactic_AttackPosition;
}

// Uses AiRule_Escape_B, which eases the head group to 0.8 before the finale; the Tour12 form uses
// AiRule_Escape_A, which does not ease it.
IRS2_AI_RULE(AiRule_EscapeDontRunForLeaders_Tour13)
{
    return fn_eEscapeUnlessControlled(&AiRule_Escape_B, _poRace, _poCyclist, _rfIntensity, _rpoTarget);
}

IRS2_AI_RULE(AiRule_EscapeDontRunForLeaders_Tour12)
{
    return fn_eEscapeUnlessControlled(&AiRule_Escape_A, _poRace, _poCyclist, _rfIntensity, _rpoTarget);
}
