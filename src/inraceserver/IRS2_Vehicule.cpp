// Vehicles: their forces, the follow window towards a rider, and the packet answers.
#include "inraceserver/IRS2_Vehicule.h"
#include "basic/Assert.h"
#include "inraceserver/IRS2_CurrentSpline.h"
#include "stagebuilder/Spline.h"
#include <algorithm>
#include <utility>

namespace
{
// The bounds are exclusive, and a NaN fails too because both comparisons are then false.
void fn_vCheckForce(f32x _fValue)
{
    ZV_ASSERT(_fValue > -10000.0f && _fValue < 10000.0f, "invalid force...");
}

// The kind is tested before the static_cast, which checks nothing itself. Null stands both for no
// actor and for an actor that is not a rider, so callers test one pointer.
IRS2_CAbstractCyclist *fn_poRider(IRS2_CSplineActor *_poActor)
{
    return _poActor && _poActor->m_fn_eGetKind() == eSplineActorKind_Cyclist ? static_cast<IRS2_CAbstractCyclist *>(_poActor)
                                                                               : nullptr;
}

// The tolerance is subtracted rather than just tested, so the result grows from zero at the edge
// instead of jumping. With a tolerance of 3, an input of 5 gives 2, -5 gives -2 and 2 gives 0.
f32x fn_fDeadZone(f32x _fValue, f32x _fTolerance)
{
    if (_fValue > _fTolerance)
        return _fValue - _fTolerance;
    if (_fValue < -_fTolerance)
        return _fValue + _fTolerance;
    return 0.0f;
}
} // namespace

IRS2_CVehicule::IRS2_CVehicule(eSplineActorKind _eKind, f32x _fExtent0, f32x _fExtent1, f32x _fExtent2, f32x _fExtent3)
    : IRS2_CSplineActor(_eKind, _fExtent0, _fExtent1, _fExtent2, _fExtent3)
{
    m_fn_vReset();
}

void IRS2_CVehicule::m_fn_vReset()
{
    // The wish offsets and tolerances are not cleared here; without a target the follow force
    // returns before reading them.
    m_eWishMode = -1;
    m_poWishTarget = nullptr;
    m_iCameraState = 0;
    for (i32x i = 0; i < 4; ++i)
    {
        m_apoNeighbour[i] = nullptr;
        m_afNeighbourDistance[i] = 200.0f;
        // The square of the 200 above; the two defaults have to change together.
        m_afNeighbourSquaredDistance[i] = 40000.0f;
    }
    m_fSmoothedRepulsionX = m_fSmoothedRepulsionY = 0.0f;
    m_bShelterDone = 0;
    m_fShelter = 0.0f;
}

f32x IRS2_CVehicule::m_fn_fGetRoadWidth() const
{
    const CSpline *poSpline = IRS2_fn_poGetCurrentSpline();
    return poSpline ? poSpline->fnGetRoadWidth(m_fSplinePosition) : 0.0f;
}

// Leaves both outputs untouched when the wish target is not a rider, so the caller must zero them
// first.
void IRS2_CVehicule::m_fn_vGetFollowForce(f32x &_rfLongitudinal, f32x &_rfLateral)
{
    IRS2_CAbstractCyclist *poTarget = fn_poRider(m_poWishTarget);
    if (!poTarget)
        return;
    f32x fTargetX = 0.0f, fTargetY = 0.0f, fSpeed = 0.0f, fCopy = 0.0f;
    poTarget->m_fn_vGetWishForce(fTargetX, fTargetY, fSpeed, fCopy, 0);
    f32x fAlong = 0.0f, fAcross = 0.0f;
    m_fn_vGetRelativePosition(poTarget, fAlong, fAcross);
    fAlong = fn_fDeadZone(fAlong - m_fWishLongitudinalOffset, m_fWishLongitudinalTolerance);
    fAcross = fn_fDeadZone(fAcross - m_fWishLateralOffset, m_fWishLateralTolerance);
    // Far from its place the vehicle keeps to its nearer road side to pass or let pass.
    if (fAlong < -8.0f || fAlong > 8.0f)
        fAcross = m_fLine < 0.5f ? -10.0f : 10.0f;
    // The far test has to come before this clamp, after which the value never exceeds 8. At 12
    // along, the pull is 0.8 * 8 = 6.4 on top of the rider's own force, and the side value of 10
    // is cut to 2, giving 0.6 lateral.
    fAlong = std::clamp(fAlong, -8.0f, 8.0f);
    fAcross = std::clamp(fAcross, -2.0f, 2.0f);
    _rfLongitudinal = 0.8f * fAlong + fTargetX;
    _rfLateral = 0.3f * fAcross;
    fn_vCheckForce(_rfLongitudinal);
}

[[gnu::always_inline]] inline void IRS2_CVehicule::m_fn_vForceOfType(eForceType _eType, f32x &_rfLongitudinal, f32x &_rfLateral,
                                                                     f32x _fDt)
{
    // Zeroed first because some paths below write nothing: no follow window, a target that is no
    // rider, or a type without a case.
    _rfLongitudinal = 0.0f;
    _rfLateral = 0.0f;
    switch (_eType)
    {
    case eForceType_Repulsion:
        m_fn_vGetRepulsionForce(_rfLongitudinal, _rfLateral, _fDt);
        _rfLateral *= 2.0f;
        break;
    case eForceType_Roll:
        if (m_eWishMode == IRS2_WISH_FollowWindow)
            m_fn_vGetFollowForce(_rfLongitudinal, _rfLateral);
        break;
    case eForceType_OverTake:
        m_fn_vGetOvertakeForce(_rfLongitudinal, _rfLateral);
        _rfLongitudinal *= 0.5f;
        break;
    case eForceType_Resistance: _rfLongitudinal = -m_fSpeed; break;
    case eForceType_TrajIdeale: {
        const CSpline *poSpline = IRS2_fn_poGetCurrentSpline();
        // Without a spline the middle value 0.5 serves as the ideal line.
        const f32x fIdeal = poSpline ? poSpline->fnGetCurveFactorAhead(m_fSplinePosition) : 0.5f;
        f32x fDelta = 0.0f;
        if (m_fLine < fIdeal - 0.2f)
        {
            // The pull aims at the near edge of the band, not its centre, and is zero inside it.
            // With an ideal of 0.5 and a line of 0.9, the delta is 0.7 - 0.9 = -0.2 and the
            // lateral force -0.04.
            fDelta = (fIdeal - 0.2f) - m_fLine;
            ZV_ASSERT(fDelta >= 0.0f, "signe qui pue");
        }
        else if (m_fLine > fIdeal + 0.2f)
        {
            fDelta = (fIdeal + 0.2f) - m_fLine;
            ZV_ASSERT(fDelta <= 0.0f, "signe qui pue");
        }
        _rfLateral = 0.2f * fDelta;
        break;
    }
    default: break;
    }
}

void IRS2_CVehicule::m_fn_vGetForceOfType(eForceType _eType, f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt)
{
    m_fn_vForceOfType(_eType, _rfLongitudinal, _rfLateral, _fDt);
}

void IRS2_CVehicule::m_fn_vGetForce(f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt)
{
    f32x fX = 0.0f, fY = 0.0f;
    // The types in their order, each a constant: every vehicle takes this every step.
    [&]<std::size_t... t_uiType>(std::index_sequence<t_uiType...>) {
        (
            [&] {
                f32x fFx = 0.0f, fFy = 0.0f;
                // The index is cast straight to a type, so the enum's values must run from 0 to
                // eForceType_Number without gaps.
                m_fn_vForceOfType(eForceType(t_uiType), fFx, fFy, _fDt);
                fX += fFx;
                fY += fFy;
            }(),
            ...);
    }(std::make_index_sequence<eForceType_Number>{});
    fn_vCheckForce(fX);
    _rfLongitudinal = fX;
    _rfLateral = fY;
}

// The switch from A to B depends on B's remaining route, not the vehicle's. With a distance of
// 500, A is followed while B has 1000 left, and B from exactly 500 on. If either rider is null,
// the current wish stays.
void IRS2_CVehicule::m_fn_vFollowUntilFinish(IRS2_CAbstractCyclist *_poA, f32x _fOffsetA, IRS2_CAbstractCyclist *_poB,
                                            f32x _fOffsetB, f32x _fDistance)
{
    if (!_poA || !_poB)
        return;
    const f32x fRouteEnd = m_poRace ? m_poRace->m_fn_fGetRouteEnd() : 0.0f;
    if (fRouteEnd - _poB->m_fSplinePosition > _fDistance)
        m_fn_vSetWishFollowWindow(0.0f, _poA, _fOffsetA, 0.0f, 1.0f, 3.0f);
    else
        m_fn_vSetWishFollowWindow(0.0f, _poB, _fOffsetB, 0.0f, 1.0f, 3.0f);
}

// The four setters ignore their argument and change no state.
void IRS2_CVehicule::m_fn_vSetPosition(f32x) { ZV_ASSERT(false, "not useful on server"); }
void IRS2_CVehicule::m_fn_vSetSpeed(f32x) { ZV_ASSERT(false, "not useful on server"); }
void IRS2_CVehicule::m_fn_vSetAcceleration(f32x) { ZV_ASSERT(false, "not useful on server"); }
void IRS2_CVehicule::m_fn_vSetLine(f32x) { ZV_ASSERT(false, "not useful on server"); }

// Both the mode and the target's kind must fit; otherwise the answer is the no-cyclist value.
i32x IRS2_CVehicule::m_fn_iGetFollowedCyclist()
{
    const IRS2_CAbstractCyclist *poTarget = fn_poRider(m_poWishTarget);
    return m_eWishMode == IRS2_WISH_FollowWindow && poTarget ? poTarget->m_iIndex : RACEPACKET_NO_CYCLIST;
}
