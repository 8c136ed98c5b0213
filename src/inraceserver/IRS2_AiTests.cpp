// The quantities every AI rule reads and the tests many rules share (attacks, counter-attacks,
// chases, control, train returns, sprint bonuses, pilots and sprinters to follow), and the list
// of all rules by name.
#include "inraceserver/IRS2_AiRules.h"
#include "inraceserver/IRS2_AiRulesSupport.h"
#include <cmath>
#include <cstring>
#include <limits>

using namespace IRS2_AiRules;

// ---------------------------------------------------------------- vocabulary

f32x IRS2_fn_fAiPercentDone(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poRace->m_fn_fGetActorProgress(_poCyclist);
}

f32x IRS2_fn_fAiGap(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist)
{
    const CSpline *poSpline = _poRace->m_fn_poGetSpline();
    if (!poSpline || !_poCyclist)
        return 0.0f;
    // The gap is the race time now minus the time track 1 holds for the rider's position, so it
    // grows the later he gets there. Missing spline or rider gives 0, which reads as no gap.
    return _poRace->m_fn_fGetRaceTime() - poSpline->fnGetTrackValue(1, _poCyclist->m_fSplinePosition);
}

f32x IRS2_fn_fAiHalfSlope(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poRace->m_fn_fGetActorHalfSlope(_poCyclist);
}

// Intensity that would bring the rider's power share to 100, scaled from his share at effort 1. A
// share of 80 gives 1.25.
f32x IRS2_fn_fAiFullEffort(IRS2_CAbstractCyclist *_poCyclist)
{
    const f32x fShare = IRS2_CAbstractRace::s_fn_fPowerShare(_poCyclist, 1.0f);
    // Without a physiology there is no share to scale: a plain effort.
    return fShare > 0.0f ? 100.0f / fShare : 1.0f;
}

// Kilometres the rider in front still has to ride, divided by a sixth of the gap between the two.
// With 10 km left and a gap of 60 the ratio is 1; with a gap of 120 it is 0.5. A low ratio means
// little road for the time to recover.
f32x IRS2_fn_fAiCatchRatio(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poR, const IRS2_CAbstractCyclist *_poQ)
{
    const f32x fDifference = IRS2_fn_fAiGap(_poRace, _poR) - IRS2_fn_fAiGap(_poRace, _poQ);
    // Nothing to catch up counts as infinitely easy, so callers testing for a low ratio let such a
    // rider through. It also keeps zero out of the division below.
    if (!(fDifference > 0.0f))
        return std::numeric_limits<f32x>::infinity();
    return ((_poRace->m_fn_fGetRouteEnd() - _poQ->m_fSplinePosition) * 0.001f) / (fDifference / 6.0f);
}

i32x IRS2_fn_iAiMaxAttacks(f32x _fPercentDone, f32x _fAttackFactor)
{
    // The limit moves from 1 + 9 times the factor at 20 per cent to 4 at 60 per cent. With a
    // factor of 0.5 it starts at 5.5, is 4.75 at 40 per cent, and the cast cuts that to 4. Callers
    // refuse only above the limit, so a group with 4 attackers can still get a fifth.
    return i32x(fn_fLerp(fn_fRatio(_fPercentDone, 20.0f, 60.0f), 1.0f + 9.0f * _fAttackFactor, 4.0f));
}

bool IRS2_fn_bAiHasType(IRS2_CNormalRace *_poRace, ePropertyType _eField, const IRS2_CAbstractCyclist *_poCyclist)
{
    return IRS2_fn_bAiTypeInMask(_poRace->m_fn_iGetBitField(_eField), _poCyclist);
}

bool IRS2_fn_bAiTypeInMask(i32x _iMask, const IRS2_CAbstractCyclist *_poCyclist)
{
    // The mask is indexed by the rider's single leader type, not compared with his
    // m_iLeaderTypeBits. Mask -1 thus accepts every type, 0 none, and a null rider never matches.
    return _poCyclist && (_iMask & (1 << _poCyclist->m_fn_eGetLeaderType())) != 0;
}

void IRS2_fn_vAiLock(IRS2_CAbstractCyclist *_poCyclist, i32x _iCount)
{
    // A rider already locked is left alone, so repeated calls do not restart a running lock.
    // Without a strategic group there is nothing to lock.
    if (_poCyclist->m_oStrategic.m_bLocked == 0 && _poCyclist->m_oStrategic.m_poGroup)
        _poCyclist->m_oStrategic.m_poGroup->m_fn_vSetLock(_iCount, 0);
}

// Starts the rider's attack time and counts him in his group, both in total and for his team. It
// does not check for an attack already running: callers in the shared tests ask m_fn_bIsAttacking
// first, or one attack would be counted again at each call.
void IRS2_fn_vAiRegisterAttack(IRS2_CAbstractCyclist *_poCyclist)
{
    IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    _poCyclist->m_fAttackTimeLeft = 5.0f;
    if (!poGroup)
        return;
    // The slot is -1 for a rider with no team or a team index outside the array. He then enters
    // the group's total but no team counter.
    const i32x iTeam = fn_iTeamSlot(_poCyclist);
    if (iTeam >= 0)
        ++poGroup->m_a25_iTeamAttackers[iTeam];
    ++poGroup->m_iNumAttackers;
}

void IRS2_fn_vAiSendOnAttack(IRS2_CAbstractCyclist *_poMate)
{
    // With a group, the group's own method takes the mate over. Without one, registering merely
    // sets his attack time, as there are no counters to raise.
    if (_poMate->m_poGroup)
        _poMate->m_poGroup->m_fn_vSendMarlou(_poMate);
    else
        IRS2_fn_vAiRegisterAttack(_poMate);
    _poMate->m_fn_vSetLeaderTypeWithTactic(1 << eLeaderType_Marlou, eAI_Tactic_Attack, 60.0f);
}

// Fills the output with attacking riders listed before the caller's rider in his group, in group
// order, and returns how many. The array must have room for IRS2_AI_SELECT_LIMIT entries. Since
// callers take entry n - 1 as target, they must make sure that n is not zero.
i32x IRS2_fn_iAiCollectAttackersAhead(const IRS2_CAbstractCyclist *_poCyclist, bool _bAllTeams,
                                      IRS2_CAbstractCyclist **_a10_poOut)
{
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    i32x n = 0;
    for (i32x i = 0; poGroup && i < poGroup->m_fn_iGetNumCyclists() && n < IRS2_AI_SELECT_LIMIT; ++i)
    {
        IRS2_CAbstractCyclist *poOther = poGroup->m_fn_poGetCyclist(i);
        // The scan ends at the rider himself, so nobody listed behind him is considered.
        if (poOther == _poCyclist)
            break;
        // Being earlier in the list is not enough: a rider level with him, or behind by position,
        // is skipped.
        if (!(poOther->m_fSplinePosition > _poCyclist->m_fSplinePosition))
            continue;
        if (!_bAllTeams && poOther->m_poTeam == _poCyclist->m_poTeam)
            continue;
        if (poOther->m_eAction == eAI_Action_Attack || poOther->m_eAction == eAI_Action_AttackCounter)
            _a10_poOut[n++] = poOther;
    }
    return n;
}

// Picks riders by overall rank from the first up to, but not including, the end rank, filtered by
// current action, team and who controls them. The rider himself is not excluded. Once the limit is
// reached, those of later ranks are left out.
i32x IRS2_fn_iAiSelectRiders(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist, i32x _iFirstRank,
                             i32x _iEndRank, ui64x _uiActionMask, i32x _iTeamMask, i32x _iControlMask,
                             IRS2_CAbstractCyclist **_a10_poOut)
{
    IRS2_CAbstractCyclistManager *poManager = _poRace->m_fn_poGetCyclistManager();
    i32x n = 0;
    for (i32x r = std::max(_iFirstRank, 0); r < _iEndRank && n < IRS2_AI_SELECT_LIMIT; ++r)
    {
        IRS2_CAbstractCyclist *poOther = poManager->m_fn_poGetSortedCyclist(r);
        // A missing rider is taken as the end of the sorted list, so an end rank beyond the field
        // is harmless.
        if (!poOther)
            break;
        const i32x iAction = poOther->m_eAction;
        // The range check comes first because shifting a 64-bit value by a negative count or by 64
        // and more is undefined.
        if (iAction < 0 || iAction >= 64 || !(_uiActionMask & (ui64x(1) << iAction)))
            continue;
        // Bit 1 of the team mask admits the rider's own team and bit 0 the others, so 3 takes
        // both.
        if (!(_iTeamMask & (poOther->m_poTeam == _poCyclist->m_poTeam ? 2 : 1)))
            continue;
        // Here bit 0 stands for riders of the player and bit 1 for the computer's.
        if (!(_iControlMask & (poOther->m_fn_bIsHuman() ? 1 : 2)))
            continue;
        _a10_poOut[n++] = poOther;
    }
    return n;
}

i32x IRS2_fn_iAiGeneralRank(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist)
{
    const i32x iCount = _poRace->m_fn_iGetClassificationCount(1);
    for (i32x i = 0; i < iCount; ++i)
        if (_poRace->m_fn_iGetClassificationId(1, i) == _poCyclist->m_iIdCyclist)
            return i + 1;
    // Ranks start at 1, so 0 is free to mean that the rider is not in the classification. Callers
    // must test for it before comparing ranks.
    return 0;
}

IRS2_CPeloton *IRS2_fn_poAiMainGroup(IRS2_CNormalRace *_poRace, const IRS2_CPeloton *_poGroup)
{
    if (!_poGroup)
        return nullptr;
    IRS2_CAbstractCyclistManager *poManager = _poRace->m_fn_poGetCyclistManager();
    // The distance is a signed step in group indices. Group 1 with a distance of 2 has the main
    // group at index 3. A sum outside the existing groups gives null, not a neighbouring group.
    const i32x iMain = _poGroup->m_iGroupIndex + _poGroup->m_iDistanceToMain;
    return iMain >= 0 && iMain < poManager->m_fn_iGetNumGroups() ? poManager->m_fn_poGetGroup(iMain) : nullptr;
}

bool IRS2_fn_bAiNear(const IRS2_CAbstractCyclist *_poCyclist, f32x _fLengths)
{
    return _poCyclist->m_fn_bIsNearNextSprint(_fLengths);
}

bool IRS2_fn_bAiNearNoClimb(const IRS2_CAbstractCyclist *_poCyclist, f32x _fLengths)
{
    return _poCyclist->m_fn_bIsNearNextSprint(_fLengths) && !_poCyclist->m_fn_bIsClimbFinish();
}

// ---------------------------------------------------------------- shared tests

namespace
{
// A leader of another strategic group of R's team riding in R's group, or one of his
// team-mates, pulls the group.
bool fn_bTeammatePulls(const IRS2_CAbstractCyclist *_poCyclist)
{
    IRS2_CTeam *poTeam = _poCyclist->m_poTeam;
    if (!poTeam)
        return false;
    // Every strategic slot is visited, and empty ones are passed over. The rider's own strategic
    // group is left out, so work by his own mates does not count here.
    for (i32x g = 0; g < IRS2_MAX_STRATEGIC_GROUPS; ++g)
    {
        const IRS2_CStrategicGroup *poGroup = poTeam->m_fn_poGetStrategicGroup(g);
        const IRS2_CAbstractCyclist *poLeader = poGroup ? poGroup->m_fn_poGetLeader() : nullptr;
        if (!poLeader || poGroup == _poCyclist->m_oStrategic.m_poGroup || poLeader->m_poGroup != _poCyclist->m_poGroup)
            continue;
        if (fn_bPulls(poLeader))
            return true;
        for (i32x i = 0; i < poGroup->m_fn_iGetNumTeammates(); ++i)
            if (fn_bPulls(poGroup->m_fn_poGetTeammate(i)))
                return true;
    }
    return false;
}
} // namespace

// Decides whether the rider may attack now by a chain of refusals: progress, ability, slope,
// sensation, then the group's and the team's situation. State changes only at the very end and
// only if registration is asked for, so with it off the test can serve as a probe. The intensity
// parameter is unnamed and keeps the caller's value.
eAI_Tactic AiTest_Attack(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x _fPmin, f32x _fPmax,
                         i32x _iSensationMask, f32x _fSmin, f32x _fSmax, bool _bRegister, f32x &,
                         IRS2_CAbstractCyclist *&_rpoTarget)
{
    _rpoTarget = nullptr;
    IRS2_CAbstractCyclist &R = *_poCyclist;
    IRS2_CPeloton *poGroup = R.m_poGroup;
    const f32x P = IRS2_fn_fAiPercentDone(_poRace, _poCyclist);
    // Both bounds are inclusive. Written as a negated range, the test also refuses a progress that
    // is not a number.
    if (!(_fPmin <= P && P <= _fPmax) || !R.m_fn_bCanAttack())
        return eAI_Tactic_NotInitialized;
    const f32x S = IRS2_fn_fAiHalfSlope(_poRace, _poCyclist);
    // Each bit of the mask admits one sensation value: 3 admits 0 and 1, 2 admits 1 alone, and -1
    // admits all.
    if (!(_fSmin <= S && S <= _fSmax) || !(_iSensationMask & (1 << R.m_eSensation)))
        return eAI_Tactic_NotInitialized;
    // One attacker per team in a group at a time; a rider outside any group cannot attack.
    if (!poGroup || poGroup->m_fn_iGetTeamAttackers(_poCyclist) > 0)
        return eAI_Tactic_NotInitialized;
    // The race's random draw serves as the attack factor, so the number of attackers tolerated
    // early in the race varies with it.
    if (poGroup->m_iNumAttackers > IRS2_fn_iAiMaxAttacks(P, _poRace->m_fn_fGetRandomDraw()))
        return eAI_Tactic_NotInitialized;
    const IRS2_CSprint *poSprint = R.m_fn_poGetNextSprint();
    // A rider with bit 6 less than 400 m from a climb prize may go even while his team works at
    // the front.
    const bool bClimbPrizeException = (R.m_iLeaderTypeBits & 0x40) && poSprint && poSprint->m_fn_bIsMountainSprint() &&
                                      R.m_fn_fGetDistanceToNextSprint() < 400.0f;
    // Strictly between 30 and 90 per cent, an attack is refused while another strategic group of
    // the team does the pulling.
    if (!bClimbPrizeException && 30.0f < P && P < 90.0f && fn_bTeammatePulls(_poCyclist))
        return eAI_Tactic_NotInitialized;
    // A rider already attacking keeps his attack time and is not counted a second time.
    if (_bRegister && !R.m_fn_bIsAttacking())
        IRS2_fn_vAiRegisterAttack(_poCyclist);
    return eAI_Tactic_Attack;
}

// Answers an attack by another team. The rider must first pass the same gates as for an attack of
// his own, then an attacker ahead must match the mask for his kind and be close enough. Only when
// both hold are the target set and the attack registered.
eAI_Tactic AiTest_CounterAttack(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x _fPmin, f32x _fPmax,
                                i32x _iSensationMask, f32x _fSmin, f32x _fSmax, i32x _iHumanMask, i32x _iComputerMask,
                                f32x _fWindow, bool _bRegister, f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget)
{
    _rpoTarget = nullptr;
    IRS2_CAbstractCyclist &R = *_poCyclist;
    const IRS2_CPeloton *poGroup = R.m_poGroup;
    if (!poGroup)
        return eAI_Tactic_NotInitialized;
    const f32x P = IRS2_fn_fAiPercentDone(_poRace, _poCyclist);
    const i32x iMax = poGroup->m_iDistanceToMain == 0 ? IRS2_fn_iAiMaxAttacks(P, _poRace->m_fn_fGetRandomDraw()) : 20;
    if (poGroup->m_iNumAttackers > iMax)
        return eAI_Tactic_NotInitialized;
    IRS2_CAbstractCyclist *poUnused = nullptr;
    // Registration is off in this call because no attacker has been found yet; it is done at the
    // end if the answer stands.
    if (AiTest_Attack(_poRace, _poCyclist, _fPmin, _fPmax, _iSensationMask, _fSmin, _fSmax, false, _rfIntensity, poUnused) ==
        eAI_Tactic_NotInitialized)
        return eAI_Tactic_NotInitialized;
    IRS2_CAbstractCyclist *a10_poAttackers[IRS2_AI_SELECT_LIMIT];
    const i32x n = IRS2_fn_iAiCollectAttackersAhead(_poCyclist, false, a10_poAttackers);
    const IRS2_CAbstractCyclist *poChosen = nullptr;
    for (i32x i = 0; i < n && !poChosen; ++i)
    {
        // Player's and computer's attackers have separate masks, so a rule can answer one kind and
        // ignore the other with a mask of 0.
        const i32x iMask = a10_poAttackers[i]->m_fn_bIsHuman() ? _iHumanMask : _iComputerMask;
        if (IRS2_fn_bAiTypeInMask(iMask, a10_poAttackers[i]))
            poChosen = a10_poAttackers[i];
    }
    // Only the first match in group order is measured. With a window of 12.8 an attacker 10 m
    // ahead passes and one 15 m ahead does not.
    if (!poChosen || !(R.m_fSplinePosition < poChosen->m_fSplinePosition &&
                       poChosen->m_fSplinePosition < R.m_fSplinePosition + _fWindow))
        return eAI_Tactic_NotInitialized;
    // The rider follows the last attacker collected, the one listed closest before him. The index
    // is valid because a chosen attacker means n is at least 1.
    _rpoTarget = a10_poAttackers[n - 1];
    if (_bRegister && !R.m_fn_bIsAttacking())
        IRS2_fn_vAiRegisterAttack(_poCyclist);
    return eAI_Tactic_AttackCounter;
}

// Makes a group behind the head chase, harder as its gap outgrows what the remaining road allows.
// The first four bounds turn road left into a tolerated gap, the last four turn the real gap into
// an intensity.
eAI_Tactic AiTest_Chase(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x _fLock, i32x _iZoneMask,
                        f32x _fC, f32x _fD, f32x _fE, f32x _fF, f32x _fG, f32x _fH, f32x _fL, f32x _fM,
                        f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget)
{
    _rpoTarget = nullptr;
    IRS2_CAbstractCyclist &R = *_poCyclist;
    const IRS2_CPeloton *poGroup = R.m_poGroup;
    if (!poGroup || poGroup->m_iGroupIndex == 0 || poGroup->m_fn_iGetNumCyclists() == 0)
        return eAI_Tactic_NotInitialized;
    // The lock is a fifth of the parameter with the fraction cut, so 50 gives 10. It is set before
    // the distance check and therefore stays even when the test then refuses.
    IRS2_fn_vAiLock(_poCyclist, i32x(0.2f * _fLock));
    const CSplineInfo *poInfo = _poRace->m_fn_poGetSplineInfo();
    // Subtracting the length left at the finish removes zones that lie beyond the line.
    const f32x x = poInfo ? poInfo->m_fn_fGetRemainingLength(R.m_fSplinePosition, _iZoneMask) -
                                poInfo->m_fn_fGetRemainingLength(_poRace->m_fn_fGetRouteEnd(), _iZoneMask)
                          : 0.0f;
    if (x > _fD)
    {
        const IRS2_CAbstractCyclist *poFirst = _poRace->m_fn_poGetCyclistManager()->m_fn_poGetSortedCyclist(0);
        // Beyond the start distance the group still waits while the ratio is above 0.9. At or
        // below that it must begin early.
        if (poFirst && IRS2_fn_fAiCatchRatio(_poRace, _poCyclist, poFirst) > 0.9f)
            return eAI_Tactic_NotInitialized;
        // Stores the distance at which an early chase began. A rule that passes this property back
        // as _fD then finds the next, shorter distance inside the bound and carries on without the
        // ratio check.
        _poRace->m_fn_vSetFloatProperty(ePropertyType_StartTrainReturn, x);
    }
    // With bounds 5000 and 15000 and tolerances 0 and 60, a road of 10000 m gives 30.
    const f32x k = fn_fLerp(fn_fRatio(x, _fC, _fD), _fE, _fF);
    const f32x fGap = IRS2_fn_fAiGap(_poRace, poGroup->m_fn_poGetCyclist(0));
    // For a tolerance of 30 with factors 0.7 and 1.1, the intensity rises between gaps of 21 and
    // 33; at 27 it is halfway. A tolerance of 0 is no division by zero, because fn_fRatio answers
    // 0 or 1 before dividing.
    _rfIntensity = fn_fLerp(fn_fRatio(fGap, k * _fG, k * _fH), _fL, _fM);
    return eAI_Tactic_TrainReturn;
}

eAI_Tactic AiTest_Control(IRS2_CNormalRace *, IRS2_CAbstractCyclist *_poCyclist, i32x _iRating, i32x _iLead, f32x _fLow,
                          f32x _fHigh, f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget)
{
    _rpoTarget = nullptr;
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    // The rating indexes two arrays below, so it is forced into their range.
    const i32x iRating = std::clamp(_iRating, 0, i32x(eRatingType_Number) - 1);
    if (!poGroup)
        return eAI_Tactic_NotInitialized;
    const i32x r = _poCyclist->m_a6_iRatingRank[iRating];
    const i32x m = poGroup->m_a6_iBestRank[iRating];
    // A lower rank is better. The rider may control the group if he is at most _iLead places
    // behind its best in this rating.
    if (r > m + _iLead)
        return eAI_Tactic_NotInitialized;
    IRS2_fn_vAiLock(_poCyclist, 6);
    // The closer to the best, the harder he works. With a lead of 10, the best gets _fHigh, one 10
    // places back _fLow, and one 5 places back the middle. A lead of 0 yields _fHigh without
    // dividing.
    _rfIntensity = fn_fLerp(1.0f - fn_fRatio(f32x(r - m), 0.0f, f32x(_iLead)), _fLow, _fHigh);
    return eAI_Tactic_Control;
}

eAI_Tactic AiTest_TrainReturn(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x &_rfIntensity,
                              IRS2_CAbstractCyclist *&_rpoTarget)
{
    _rpoTarget = nullptr;
    IRS2_CAbstractCyclist &R = *_poCyclist;
    const i32x iTeam = fn_iTeamSlot(_poCyclist);
    if (iTeam < 0)
        return eAI_Tactic_NotInitialized;
    const IRS2_CNormalRace::STeamSituation &roSituation = _poRace->m_fn_roGetTeamSituation(iTeam);
    // Live standing of the rider against his team's best live time, with the gap weighted by ten.
    // A gap of 30, a standing of 140 and a best time of 500 give -60.
    const f32x e = 10.0f * IRS2_fn_fAiGap(_poRace, _poCyclist) + R.m_fn_roGetClassification(1).m_fStanding -
                   roSituation.m_fBestLiveTime;
    if (e < -240.0f)
        return eAI_Tactic_NotInitialized;
    // Too early: more road is left than the distance set for coming back.
    if (_poRace->m_fn_fGetFloatProperty(ePropertyType_DistanceToComeBack) < fn_fRemaining(_poRace, R.m_fSplinePosition, 3))
        return eAI_Tactic_NotInitialized;
    // The intensity runs from 0.7 at -240 to full effort at 120, so the -60 above lands halfway.
    _rfIntensity = fn_fLerp(fn_fRatio(e, -240.0f, 120.0f), 0.7f, IRS2_fn_fAiFullEffort(_poCyclist));
    // Locked only after all refusals, unlike in AiTest_Chase.
    IRS2_fn_vAiLock(_poCyclist, 10);
    return eAI_Tactic_TrainReturn;
}

bool AiTest_SprintBonusWorthIt(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist)
{
    const IRS2_CAbstractCyclist &R = *_poCyclist;
    const IRS2_CSprint *poSprint = R.m_fn_poGetNextSprint();
    const IRS2_CPeloton *poGroup = R.m_poGroup;
    // Some prize must be left for this group: with 3 bonus values and 3 riders ahead of it there
    // is none.
    if (!poSprint || !poGroup || poGroup->m_fn_iGetNumCyclists() == 0 ||
        !(poSprint->m_fn_iGetNumPrimaryBonusValues() > poGroup->m_fn_iGetNumCyclistsAhead()))
        return false;
    // A rider with bit 7 goes for any prize still open; the conditions below are for the others.
    if (R.m_iLeaderTypeBits & (1 << 7))
        return true;
    // Others need their group to be in front of the main one.
    if (poGroup->m_iDistanceToMain <= 0)
        return false;
    const IRS2_SRaceClassification &roPoints = R.m_fn_roGetClassification(3);
    // One reason is enough: less than 180 behind the first of classification 1, something already
    // scored in classification 3 while it has fewer than 30 entries, or sprinters in the group.
    return R.m_fn_roGetClassification(1).m_fStanding - _poRace->m_fn_fGetClassificationValue(1, 0) < 180.0f ||
           (_poRace->m_fn_iGetClassificationCount(3) < 30 && (roPoints.m_fStanding != 0.0f || roPoints.m_fGained != 0.0f)) ||
           poGroup->m_iNumSprinters > 0;
}

bool AiTest_LeadingGroupAway(IRS2_CAbstractCyclist *_poCyclist, IRS2_CNormalRace *_poRace)
{
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    if (!poGroup || poGroup->m_iGroupIndex != 0 || poGroup->m_iDistanceToMain <= 0)
        return false;
    const IRS2_CPeloton *poMain = IRS2_fn_poAiMainGroup(_poRace, poGroup);
    // The gap is taken at the main group's first rider and must exceed 7; an empty or absent main
    // group means no.
    return poMain && poMain->m_fn_iGetNumCyclists() > 0 && IRS2_fn_fAiGap(_poRace, poMain->m_fn_poGetCyclist(0)) > 7.0f;
}

bool AiTest_GroupControlledByOthers(IRS2_CAbstractCyclist *_poCyclist)
{
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    const i32x iTeam = fn_iTeamSlot(_poCyclist);
    if (!poGroup || iTeam < 0)
        return false;
    const i32x n = poGroup->m_fn_iGetNumCyclists();
    const i32x iMost = poGroup->m_iMostTeamCyclists;
    // With 12 riders, a largest team of 5 is over a third, and it outweighs 3 of the rider's own
    // (5 against 4.5) but not 4 (5 against 6). Groups under six skip this test.
    if (n >= 6 && f32x(iMost) > f32x(n) / 3.0f && f32x(iMost) > 1.5f * f32x(poGroup->m_a25_iTeamCyclists[iTeam]))
        return true;
    const i32x iOwn = poGroup->m_a25_iTeamLeaderTypes[iTeam];
    const i32x iOthers = poGroup->m_a25_iOtherTeamsLeaderTypes[iTeam];
    const i32x iTeamTypes = _poCyclist->m_poTeam->m_iLeaderTypes;
    // The mask covers type bits 0 to 3 and 5, and needs them both in the team's share of this
    // group and in the team as a whole.
    if ((iOwn & 0x2F) && (iTeamTypes & 0x2F) && !(iOthers & 0x2F))
        return true;
    // For bits 1, 4 and 8 the team's types are enough, wherever those riders are.
    return (iTeamTypes & 0x112) && !(iOthers & 0x112);
}

eAI_Tactic AiTest_FindPilote(IRS2_CNormalRace *, IRS2_CAbstractCyclist *_poCyclist, eAiPiloteFilter _eFilter, f32x &,
                             IRS2_CAbstractCyclist *&_rpoTarget)
{
    _rpoTarget = nullptr;
    IRS2_CAbstractCyclist &R = *_poCyclist;
    IRS2_CAbstractCyclist *poPilote = fn_poPilote(_poCyclist);
    if (!poPilote || poPilote->m_poTeam != R.m_poTeam || poPilote->m_eAction == eAI_Action_FlatTire ||
        IRS2_CNormalRace::s_fn_bIsFallen(poPilote))
    {
        poPilote = nullptr;
        const IRS2_CPeloton *poGroup = R.m_poGroup;
        for (i32x i = 0; poGroup && i < poGroup->m_fn_iGetNumCyclists(); ++i)
        {
            IRS2_CAbstractCyclist *poOther = poGroup->m_fn_poGetCyclist(i);
            if (poOther == _poCyclist)
                break;
            const bool bType = _eFilter == eAiPiloteFilter_Classic ? poOther->m_fn_eGetLeaderType() == eLeaderType_SprinterPilote
                                                                    : (poOther->m_iLeaderTypeBits & (1 << eRaceLeaderType_ETPI)) != 0;
            if (bType && poOther->m_poTeam == R.m_poTeam && poOther->m_fSplinePosition > R.m_fSplinePosition)
                poPilote = poOther;
        }
    }
    if (!poPilote || poPilote == _poCyclist || poPilote->m_iRankInGroup > 15)
        return eAI_Tactic_NotInitialized;
    _rpoTarget = poPilote;
    return eAI_Tactic_FollowPilote;
}

eAI_Tactic IRS2_AiRules::fn_eFindSprinter(IRS2_CNormalRace *, IRS2_CAbstractCyclist *_poCyclist,
                                          bool (*_pfnCandidate)(const IRS2_CAbstractCyclist *, const IRS2_CAbstractCyclist *, i32x),
                                          i32x _iPass, i32x _iNumPasses, f32x &_rfIntensity,
                                          IRS2_CAbstractCyclist *&_rpoTarget)
{
    _rpoTarget = nullptr;
    IRS2_CAbstractCyclist &R = *_poCyclist;
    IRS2_CAbstractCyclist *poPilote = fn_poPilote(_poCyclist);
    // The assigned pilot is good enough if he has a pilot of his own or is among the first ranks
    // up to 12. His team is not compared here.
    if (poPilote && poPilote != _poCyclist && !IRS2_CNormalRace::s_fn_bIsFallen(poPilote) &&
        poPilote->m_eAction != eAI_Action_FlatTire && (fn_poPilote(poPilote) || poPilote->m_iRankInGroup <= 12))
    {
        _rpoTarget = poPilote;
        return eAI_Tactic_FollowSprinter;
    }
    const IRS2_CPeloton *poGroup = R.m_poGroup;
    // With nobody in front to follow, the rider takes position himself at intensity 1.2. When a
    // wheel is found, the intensity stays as the caller set it.
    if (!poGroup || poGroup->m_fn_iGetNumCyclists() == 0 || poGroup->m_fn_poGetCyclist(0) == _poCyclist)
    {
        _rfIntensity = 1.2f;
        return eAI_Tactic_AttackPosition;
    }
    // Pass by pass (leader type 3 then 4 for the final sprint), a rider nobody follows yet first.
    for (i32x iPass = _iPass; iPass < _iPass + _iNumPasses; ++iPass)
    {
        // Reset for each pass, so any candidate of an earlier pass is preferred to a free one of a
        // later pass.
        IRS2_CAbstractCyclist *poFree = nullptr, *poAny = nullptr;
        for (i32x i = 0; i < poGroup->m_fn_iGetNumCyclists(); ++i)
        {
            IRS2_CAbstractCyclist *poOther = poGroup->m_fn_poGetCyclist(i);
            if (poOther == _poCyclist)
                break;
            if (!(poOther->m_fSplinePosition > R.m_fSplinePosition) || !_pfnCandidate(_poCyclist, poOther, iPass))
                continue;
            poAny = poOther;
            // Being unfollowed is read from the candidate's own property. Later matches overwrite
            // earlier ones, which favours those listed nearest the rider.
            if (!poOther->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter))
                poFree = poOther;
        }
        if (poFree || poAny)
        {
            _rpoTarget = poFree ? poFree : poAny;
            return eAI_Tactic_FollowSprinter;
        }
    }
    _rfIntensity = 1.2f;
    return eAI_Tactic_AttackPosition;
}

eAI_Tactic AiTest_FindSprinterToFollow(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, i32x _iLeaderBit,
                                       f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget)
{
    _rpoTarget = nullptr;
    // Following starts only near the next sprint, and not when it is a climb finish.
    if (!IRS2_fn_bAiNearNoClimb(_poCyclist, 4.0f))
        return eAI_Tactic_NotInitialized;
    return fn_eFindSprinter(
        _poRace, _poCyclist,
        [](const IRS2_CAbstractCyclist *, const IRS2_CAbstractCyclist *_poOther, i32x _iBit) {
            // The pass number is used as the bit to look for, and a single pass is run. Bits
            // outside 0 to 30 match nobody, which keeps the shift valid. The lambda captures
            // nothing, as it must to convert to a plain function pointer.
            return _iBit >= 0 && _iBit < 31 && (_poOther->m_iLeaderTypeBits & (1 << _iBit)) != 0;
        },
        _iLeaderBit, 1, _rfIntensity, _rpoTarget);
}

// ---------------------------------------------------------------- the list of rules

#define IRS2_AI_ENTRY(name) {#name, &name}
// Name and function come from one token, so they cannot drift apart, but renaming a rule also
// changes the string it is found by. The order has no effect on the lookup as long as names are
// unique. A rule missing here cannot be found by name.
const IRS2_SAiRuleEntry g_a_oAiRules[] = {
    IRS2_AI_ENTRY(AiRule_LastSprint),
    IRS2_AI_ENTRY(AiRule_SprintAndFollow),
    IRS2_AI_ENTRY(AiRule_StopSprinting),
    IRS2_AI_ENTRY(AiRule_SprintIntermediaire),
    IRS2_AI_ENTRY(AiRule_PrepareSprintIntermediaire),
    IRS2_AI_ENTRY(AiRule_PrepareSprint_Tour10),
    IRS2_AI_ENTRY(AiRule_NoEscapedSprinter),
    IRS2_AI_ENTRY(AiRule_FollowPiloteForSprintBonif),
    IRS2_AI_ENTRY(AiRule_FollowPiloteForLastSprint),
    IRS2_AI_ENTRY(AiRule_FollowSprinterForSprintBonif),
    IRS2_AI_ENTRY(AiRule_FollowSprinterForLastSprint),
    IRS2_AI_ENTRY(AiRule_FollowPilote_Classic),
    IRS2_AI_ENTRY(AiRule_FollowPilote_Tour),
    IRS2_AI_ENTRY(AiRule_FollowSprinter),
    IRS2_AI_ENTRY(AiRule_LeadSprinter_Classic),
    IRS2_AI_ENTRY(AiRule_LeadSprinter_Tour),
    IRS2_AI_ENTRY(AiRule_NeedTeammateHelp),
    IRS2_AI_ENTRY(AiRule_CatchUpPeloton),
    IRS2_AI_ENTRY(AiRule_HardenAgainstFreeEffort),
    IRS2_AI_ENTRY(AiRule_TrappedTeamControl),
    IRS2_AI_ENTRY(AiRule_ProtectLeader),
    IRS2_AI_ENTRY(AiRule_Nothing),
    IRS2_AI_ENTRY(AiRule_HumanPressure),
    IRS2_AI_ENTRY(AiRule_Control_Flat3),
    IRS2_AI_ENTRY(AiRule_Control_Set0),
    IRS2_AI_ENTRY(AiRule_Control_Tour4),
    IRS2_AI_ENTRY(AiRule_Control_Tour1),
    IRS2_AI_ENTRY(AiRule_NoEscapedAfterMountainClassif),
    IRS2_AI_ENTRY(AiRule_TrainReturn_Tour),
    IRS2_AI_ENTRY(AiRule_EndTourTrainReturn),
    IRS2_AI_ENTRY(AiRule_DontLetGoLeaderTeammate),
    IRS2_AI_ENTRY(AiRule_FreeEffort),
    IRS2_AI_ENTRY(AiRule_FollowSprinterWhenEscaped),
    IRS2_AI_ENTRY(AiRule_FollowPiloteWhenEscaped_Classic),
    IRS2_AI_ENTRY(AiRule_FollowPiloteWhenEscaped_Tour),
    IRS2_AI_ENTRY(AiRule_ContinueAttack),
    IRS2_AI_ENTRY(AiRule_AttackUntilEscaped),
    IRS2_AI_ENTRY(AiRule_ContinueAttackAtTheEnd),
    IRS2_AI_ENTRY(AiRule_Escape_Set9),
    IRS2_AI_ENTRY(AiRule_Escape_B),
    IRS2_AI_ENTRY(AiRule_Escape_A),
    IRS2_AI_ENTRY(AiRule_ShouldntRunInEscape),
    IRS2_AI_ENTRY(AiRule_AttackPosition_Classic),
    IRS2_AI_ENTRY(AiRule_DontLetGoBigGroup),
    IRS2_AI_ENTRY(AiRule_CounterAttackHumanWhenEscaped),
    IRS2_AI_ENTRY(AiRule_CounterAttackAtTheEndWhenEscaped),
    IRS2_AI_ENTRY(AiRule_AttackAtTheEndWhenEscaped),
    IRS2_AI_ENTRY(AiRule_CounterAttack_Flat8),
    IRS2_AI_ENTRY(AiRule_Attack_Flat8),
    IRS2_AI_ENTRY(AiRule_CounterAttack_Flat7),
    IRS2_AI_ENTRY(AiRule_Attack_Flat7),
    IRS2_AI_ENTRY(AiRule_CounterAttack_Flat6),
    IRS2_AI_ENTRY(AiRule_Attack_Flat6),
    IRS2_AI_ENTRY(AiRule_HillCounterAttack),
    IRS2_AI_ENTRY(AiRule_HillAttack),
    IRS2_AI_ENTRY(AiRule_DemenageTout),
    IRS2_AI_ENTRY(AiRule_Attack_Hill2),
    IRS2_AI_ENTRY(AiRule_SeLaDonneAtTheEnd_Hill),
    IRS2_AI_ENTRY(AiRule_AttackAtTheEnd_Hill),
    IRS2_AI_ENTRY(AiRule_Attack_Mountain2),
    IRS2_AI_ENTRY(AiRule_SeLaDonneAtTheEnd_Mountain),
    IRS2_AI_ENTRY(AiRule_MetsLeFeu_Hill),
    IRS2_AI_ENTRY(AiRule_MetsLeFeu_Mountain),
    IRS2_AI_ENTRY(AiRule_EcremeTaRace),
    IRS2_AI_ENTRY(AiRule_CatchUpLeader),
    IRS2_AI_ENTRY(AiRule_TrainReturn_Flat6),
    IRS2_AI_ENTRY(AiRule_TrainReturn_Flat3),
    IRS2_AI_ENTRY(AiRule_TrainReturn_Set0),
    IRS2_AI_ENTRY(AiRule_RuleForTeammates_A),
    IRS2_AI_ENTRY(AiRule_RuleForTeammates_B),
    IRS2_AI_ENTRY(AiRule_CounterHumanWithMarlou),
    IRS2_AI_ENTRY(AiRule_CounterAttackAtThEnd_TourFlat),
    IRS2_AI_ENTRY(AiRule_CounterAttackAtThEnd_TourHill),
    IRS2_AI_ENTRY(AiRule_SeLaDonneAtThEnd_TourHill),
    IRS2_AI_ENTRY(AiRule_CounterAttackAtThEnd_TourMountain),
    IRS2_AI_ENTRY(AiRule_SeLaDonneAtThEnd_TourMountain),
    IRS2_AI_ENTRY(AiRule_AttackAtTheEnd_Mountain),
    IRS2_AI_ENTRY(AiRule_PrepareSprint_TourFlat),
    IRS2_AI_ENTRY(AiRule_StageVictoryTrainReturn),
    IRS2_AI_ENTRY(AiRule_AttackForMountainClassif),
    IRS2_AI_ENTRY(AiRule_CounterAttackForMountainClassif),
    IRS2_AI_ENTRY(AiRule_EcremageSurLesPaves),
    IRS2_AI_ENTRY(AiRule_HumanPressure_Cobbles),
    IRS2_AI_ENTRY(AiRule_AttackAtTheEnd_Cobbles0),
    IRS2_AI_ENTRY(AiRule_AttackAtTheEnd_Cobbles1),
    IRS2_AI_ENTRY(AiRule_CounterAttack_Cobbles),
    IRS2_AI_ENTRY(AiRule_Attack_Cobbles2),
    IRS2_AI_ENTRY(AiRule_MaintainPressure),
    IRS2_AI_ENTRY(AiRule_Attack_Set9),
    IRS2_AI_ENTRY(AiRule_CounterAttack_Set9),
    IRS2_AI_ENTRY(AiRule_CounterAttack_Set2),
    IRS2_AI_ENTRY(AiRule_CounterAttack_Set0),
    IRS2_AI_ENTRY(AiRule_CounterAttack_Set1),
    IRS2_AI_ENTRY(AiRule_Harden),
    IRS2_AI_ENTRY(AiRule_HardenAtTheEnd),
    IRS2_AI_ENTRY(AiRule_DontRunForHumansAtRaceStart),
    IRS2_AI_ENTRY(AiRule_DontRunForHumans_Set9),
    IRS2_AI_ENTRY(AiRule_DontRunForHumans_Tour),
    IRS2_AI_ENTRY(AiRule_DontRunAfterAGoodTeammate_Classic),
    IRS2_AI_ENTRY(AiRule_DontRunAfterAGoodTeammate_Tour),
    IRS2_AI_ENTRY(AiRule_Attack_Tour13),
    IRS2_AI_ENTRY(AiRule_CounterAttack_Tour13),
    IRS2_AI_ENTRY(AiRule_AttackPosition_Tour13),
    IRS2_AI_ENTRY(AiRule_Attack_Tour12),
    IRS2_AI_ENTRY(AiRule_CounterAttack_Tour12),
    IRS2_AI_ENTRY(AiRule_AttackPosition_Tour12),
    IRS2_AI_ENTRY(AiRule_EscapeDontRunForLeaders_Tour13),
    IRS2_AI_ENTRY(AiRule_EscapeDontRunForLeaders_Tour12),
};
#undef IRS2_AI_ENTRY
// Taken from the array itself, so adding an entry needs no change here.
const i32x g_iNumAiRules = i32x(sizeof(g_a_oAiRules) / sizeof(g_a_oAiRules[0]));

IRS2_tdRule IRS2_fn_pfnFindAiRule(const char *_szName)
{
    // The comparison is exact, including case. A null name skips the loop and, like an unknown
    // one, ends in a null pointer, so the result must be tested before it is called.
    for (i32x i = 0; _szName && i < g_iNumAiRules; ++i)
        if (std::strcmp(g_a_oAiRules[i].m_szName, _szName) == 0)
            return g_a_oAiRules[i].m_pfnRule;
    return nullptr;
}
