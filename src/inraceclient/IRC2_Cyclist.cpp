// The client rider: construction with its animation slots, the per-frame motion and lean, the
// choice of the animation and the script library's questions.
#include "inraceclient/IRC2_Race_Abstract.h"
#include "basic/Assert.h"
#include "basic/Random.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/Spline.h"
#include <cmath>
#include <vector>

// Gives each rider a table of 18 animation codes at construction, then turns its status, action,
// effort and style into a slot of that table and so into a code. Choosing and playing are
// separate: a new code is chosen only once the last one was reported through
// m_fn_vSetCurrentAnimation. The code lists are shared by the riders, but each keeps the codes it
// drew. Motion, lean and the sprint and time questions work beside this and read the race through
// a pointer that may be null. A debug code other than -1 replaces the normal choice.
i32x g_iDebugCyclistAnimation = -1;

namespace
{
// The ten code lists every rider picks from, rebuilt when option 3 or the race kind changes.
struct SCodeLists
{
    std::vector<i32x> m_a10_vecList[10];
    i32x m_iOption = -1;
    // The constructor passes 0 or 1, so -1 makes the first rider build the lists.
    i32x m_bTimeTrial = -1;
};
SCodeLists s_oLists;

void fn_vRebuildLists(i32x _iOption, i32x _bTimeTrial)
{
    s_oLists.m_iOption = _iOption;
    s_oLists.m_bTimeTrial = _bTimeTrial;
    for (std::vector<i32x> &rvecList : s_oLists.m_a10_vecList)
        rvecList.clear();
    std::vector<i32x> *a = s_oLists.m_a10_vecList;
    if (_bTimeTrial)
    {
        static const i32x s_a10_iCode[10] = {46, 47, 48, 48, 45, 45, 45, 45, 45, 45};
        for (i32x i = 0; i < 10; ++i)
            a[i] = {s_a10_iCode[i]};
    }
    else if (_iOption == 2)
    {
        a[0] = {31, 34};
        // A repeated code is drawn more often: here 34 comes up about two times in three.
        a[1] = {31, 34, 34};
        a[2] = {34, 34};
        a[3] = {38, 38};
        a[4] = {28, 29, 0};
        a[5] = {0, 0};
        a[6] = {0, 2, 0};
        a[7] = {0, 3, 0};
        a[8] = {38, 38};
        a[9] = {15, 16, 54, 55, 19, 20, 22, 15, 16, 54, 55};
    }
    else
    {
        a[0] = {34};
        a[1] = {34};
        a[2] = {34};
        a[3] = {38};
        a[4] = {0};
        a[5] = {0};
        a[6] = {0};
        a[7] = {0};
        a[8] = {38};
        a[9] = {15, 16, 54, 55};
    }
}

i32x fn_iPick(i32x _iList)
{
    const std::vector<i32x> &rvecList = s_oLists.m_a10_vecList[_iList];
    if (rvecList.empty())
        return -1;
    return rvecList[size_t(Plat_fn_iRand()) % rvecList.size()];
}

// The ends are tested first, so the division is reached only with _fB above _fA.
f32x fn_fRamp(f32x _fX, f32x _fA, f32x _fB)
{
    if (_fX <= _fA)
        return 0.0f;
    if (_fX >= _fB)
        return 1.0f;
    return (_fX - _fA) / (_fB - _fA);
}
} // namespace

IRC2_CCyclist::IRC2_CCyclist(i32x _bTimeTrial, i32x _iKey, i32x _iRaceIndex) : m_iKey(_iKey), m_iRaceIndex(_iRaceIndex)
{
    const i32x iStart = _bTimeTrial ? 45 : 23;
    // All three start equal, because m_fn_vChooseAnimation does nothing while the chosen and
    // current codes differ.
    m_iChosenAnimation = m_iCurrentAnimation = m_iNextAnimation = iStart;
    // A random value from 0 to 32767 gives 0.9 to 1.1, which keeps riders on the same clip from
    // pedalling in step.
    m_fSpeedFactor = 0.9f + 0.2f * (f32x(Plat_fn_iRand()) / 32767.0f);
    CRandom *poRandom = fn_poGetRandom();
    m_fUpperEffortThreshold = poRandom->m_fn_fRandRange(0.04f, 0.08f);
    m_fLowerEffortThreshold = poRandom->m_fn_fRandRange(-0.02f, -0.01f);
    const i32x iOption = i32x(RegFire1(ReadOption, 3));
    const i32x bTimeTrial = _bTimeTrial ? 1 : 0;
    if (iOption != s_oLists.m_iOption || bTimeTrial != s_oLists.m_bTimeTrial)
        fn_vRebuildLists(iOption, bTimeTrial);
    // Maps each slot to a list, or with -1 to the fixed code below it. Slot 3 draws from list 2,
    // slot 12 is fixed at code 5. Slots sharing a list draw separately and may get different
    // codes.
    static const i32x s_a18_iList[IRC2_NUM_ANIM_SLOTS] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 2, -1, -1, -1, 9, -1, -1};
    static const i32x s_a18_iFixed[IRC2_NUM_ANIM_SLOTS] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 0, 58, 25};
    for (i32x i = 0; i < IRC2_NUM_ANIM_SLOTS; ++i)
    {
        m_aiAnimCode[i] = s_a18_iList[i] >= 0 ? fn_iPick(s_a18_iList[i]) : s_a18_iFixed[i];
        ZV_ASSERT(m_aiAnimCode[i] != -1, "bordel de sa race en short");
    }
}

// The status is stored before the choice because the choice reads it. Setting the same status
// again chooses nothing.
void IRC2_CCyclist::m_fn_vSetStatus(i32x _iStatus)
{
    const bool bChanged = _iStatus != m_iStatus;
    m_iStatus = _iStatus;
    if (bChanged)
        m_fn_vChooseAnimation();
}

void IRC2_CCyclist::m_fn_vUpdate(f32x _fDt, f32x _fPacketTime, f32x _fCurrentTime, f32x _fBlend)
{
    // Turns the wheel by about 2.98 radians per unit travelled, as a radius of 0.336 would. It
    // uses the received speed, not the shown one.
    m_fWheelAngle -= f32x(M_PI) * 0.94786733f * m_fReceivedSpeed * _fDt;
    m_fn_vUpdateSplineActor(_fDt, _fPacketTime, _fCurrentTime, _fBlend);
}

f32x IRC2_CCyclist::s_fn_fSmoothLean(const CSpline *_poSpline, f32x _fPosition, f32x _fLine, f32x _fPrevious, f32x _fDt)
{
    f32x fRight = 0.0f, fLeft = 0.0f, fTurn = 0.0f;
    if (_poSpline)
    {
        _poSpline->fnGetCurvature(_fPosition + 12.0f, &fRight, &fLeft);
        fTurn = _poSpline->fnGetDirectionChangeAhead(_fPosition);
    }
    const f32x fCurvature = (1.0f - _fLine) * fRight + _fLine * fLeft;
    const f32x fTarget = fCurvature > 0.0f ? -fTurn : fTurn;
    // Moves towards the target by _fDt / (_fDt + 1.3), about 7 percent for a step of 0.1. It
    // cannot overshoot on a long step, and without a spline the lean fades to zero.
    return (_fDt * fTarget + 1.3f * _fPrevious) / (_fDt + 1.3f);
}

// No lean up to speed 8, full lean from 15, at most 27 degrees either way. Speed 11.5 with input
// 0.3 gives half of that, 13.5 degrees.
f32x IRC2_CCyclist::s_fn_fGetLeanAngle(f32x _fSpeed, f32x _fLeanInput)
{
    const f32x fS = fn_fRamp(_fSpeed, 8.0f, 15.0f);
    const f32x fU = fn_fRamp(_fLeanInput, -0.3f, 0.3f);
    return fS * ((1.0f - fU) * (-0.15f * f32x(M_PI)) + fU * (0.15f * f32x(M_PI)));
}

i32x IRC2_CCyclist::m_fn_iRidingSlot() const
{
    if (m_iRole == 2 && m_iEffort == 2)
        return 5;
    // Rows are styles, columns efforts. Values out of range fall back to style 0 and effort 1,
    // which is slot 1.
    static const i32x s_a3_a3_iSlot[3][3] = {{10, 1, 6}, {10, 2, 7}, {11, 3, 8}};
    const i32x iStyle = m_iStyle >= 0 && m_iStyle <= 2 ? m_iStyle : 0;
    const i32x iEffort = m_iEffort >= 0 && m_iEffort <= 2 ? m_iEffort : 1;
    return s_a3_a3_iSlot[iStyle][iEffort];
}

i32x IRC2_CCyclist::m_fn_iAttackSlot() const
{
    static const i32x s_a3_iSlot[3] = {11, 4, 9};
    return s_a3_iSlot[m_iEffort >= 0 && m_iEffort <= 2 ? m_iEffort : 1];
}

void IRC2_CCyclist::m_fn_vChooseAnimation()
{
    // A pending choice is kept until it becomes current, so changes arriving meanwhile wait for a
    // later call.
    if (m_iChosenAnimation != m_iCurrentAnimation)
        return;
    if (g_iDebugCyclistAnimation != -1)
    {
        m_iChosenAnimation = g_iDebugCyclistAnimation;
        return;
    }
    // Comes before status and action, so the winner celebrates whatever it is doing. Once the
    // race's flag is set, the normal choice applies again.
    if (m_poRace && m_iRaceIndex == m_poRace->m_fn_iGetWinningCyclist() && !m_poRace->m_bCelebrationStarted)
    {
        m_iChosenAnimation = m_aiAnimCode[IRC2_ANIM_SLOT_CELEBRATION];
        return;
    }
    // The timer spaces out this animation: while it is above zero, status 5 falls through to the
    // choice by action.
    if (m_iStatus == 5 && m_fStatusTimer <= 0.0f)
    {
        m_fStatusTimer = 15.0f;
        m_iChosenAnimation = m_aiAnimCode[13];
        return;
    }
    i32x iSlot = 0;
    switch (m_iAction)
    {
    case eAIAction_DontCare:
    case eAIAction_WFB:
    case eAIAction_Stopping:
    case eAIAction_EndingRace:
        iSlot = m_fn_iRidingSlot();
        break;
    case eAIAction_WaitingForStartRace:
        // Each choice made while waiting moves the start time forward, so m_fn_fGetElapsedTime
        // counts from the last one.
        m_fStartTime = m_poRace ? m_poRace->m_fn_fGetRaceTime() : 0.0f;
        iSlot = m_fn_iRidingSlot();
        break;
    case eAIAction_FallRBad:
    case eAIAction_FallLBad:
    case eAIAction_FallRGood:
    case eAIAction_FallLGood:
        iSlot = IRC2_ANIM_SLOT_FALL;
        break;
    case eAIAction_FlatTire:
        iSlot = IRC2_ANIM_SLOT_FLAT_TIRE;
        break;
    case eAIAction_Attack:
    case eAIAction_AttackCounter:
        iSlot = m_fn_iAttackSlot();
        break;
    case eAIAction_Sprint:
    case eAIAction_SprintAndFollow:
        iSlot = m_fn_bIsBeforeFinalSprint() ? m_fn_iAttackSlot() : 12;
        break;
    default:
        iSlot = 0;
        break;
    }
    m_iChosenAnimation = m_aiAnimCode[iSlot];
}

void IRC2_CCyclist::m_fn_vSetCurrentAnimation(i32x _iCode)
{
    m_iCurrentAnimation = _iCode;
    // Closes the winner's branch in m_fn_vChooseAnimation, which would otherwise pick the
    // celebration again.
    if (m_poRace && _iCode == m_aiAnimCode[IRC2_ANIM_SLOT_CELEBRATION])
        m_poRace->m_bCelebrationStarted = 1;
}

i32x IRC2_CCyclist::m_fn_iGetAnimCode(i32x _iSlot) const
{
    return _iSlot >= 0 && _iSlot < IRC2_NUM_ANIM_SLOTS ? m_aiAnimCode[_iSlot] : -1;
}

void IRC2_CCyclist::m_fn_vAdvanceAnimationTime(f32x _fDt)
{
    const i32x iFreewheel = m_aiAnimCode[10];
    // Holds the pose on a descent. Codes are compared, not slots, so another slot with the same
    // code is held too.
    if (m_fSlopeInput < -0.05f && iFreewheel == m_iCurrentAnimation && iFreewheel == m_iChosenAnimation)
        return;
    // The clock stands still at speed 0 and reaches its full rate at 1.388889; half that speed
    // runs it at half rate.
    m_fAnimationClock += m_fSpeedFactor * fn_fRamp(m_fSpeed, 0.0f, 1.388889f) * _fDt;
}

f32x IRC2_CCyclist::m_fn_fGetElapsedTime() const
{
    return (m_poRace ? m_poRace->m_fn_fGetRaceTime() : 0.0f) - m_fStartTime;
}

// The race time less the value of spline track 0 at the rider's position; without a spline it is
// the race time itself.
f32x IRC2_CCyclist::m_fn_fGetTimeAdvance() const
{
    if (!m_poRace)
        return 0.0f;
    const CSpline *poSpline = m_poRace->m_fn_poGetSpline();
    return m_poRace->m_fn_fGetRaceTime() - (poSpline ? poSpline->fnGetTrackValue(0, m_fPosition) : 0.0f);
}

bool IRC2_CCyclist::m_fn_bIsNearNextSprint(f32x _fFactor) const
{
    if (!m_poRace)
        return false;
    const IRC2_CSprintManager &roSprints = m_poRace->m_fn_roGetSprints();
    const i32x i = m_iNextSprint;
    if (i >= roSprints.m_fn_iGetNumSprints())
        return false;
    // These values stand for a negative index: 5000 against a zone of 0 is not near.
    f32x fDistance = 5000.0f, fZone = 0.0f;
    if (i >= 0)
    {
        const IRC2_CSprint *poSprint = roSprints.m_fn_poGetSprint(i);
        fDistance = poSprint->m_fPosition - m_fPosition;
        fZone = poSprint->m_fZoneLength;
    }
    // With a zone of 500 and 1500 to go, factor 1 says no and factor 4 yes. A sprint already
    // passed has a negative distance and counts as near.
    return !(fDistance > _fFactor * fZone);
}

bool IRC2_CCyclist::m_fn_bIsBeforeFinalSprint() const
{
    // Passes from the last sprint on: with three sprints, index 2 or higher. With none, index 0
    // passes too.
    if (!m_poRace || m_iNextSprint < m_poRace->m_fn_roGetSprints().m_fn_iGetNumSprints() - 1)
        return false;
    const i32x iRule = m_poRace->m_fn_iGetStageRuleType();
    if (iRule != 1 && iRule != 2 && iRule != 4)
        return false;
    return IRC2_fn_fGetClientFloat(m_poRace->m_fn_poGetClientDatabase(), m_poRace->m_fn_iGetStageKey(), 0x9518) < 11.0f;
}
