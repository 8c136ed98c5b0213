// The border builders' base: route data, the route factor and the rigid placements.
#include "stagebuilder/RoadBorderBuilderBase.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiNode.h"
#include "gameframework/GFScene.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/RoadBorderObject.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageSceneWalks.h"
#include <algorithm>
#include <cmath>

namespace
{
const f32x s_fPi = 3.14159265f;

// Rounding can leave a component of a unit vector just past 1, where asin returns NaN; the clamp
// makes 1.0000001 a plain quarter turn instead.
f32x fn_fClampedAsin(f32x _f)
{
    return std::asin(std::clamp(_f, -1.0f, 1.0f));
}
} // namespace

// The first offset is negative: on a half road width of 4 the intersection builder's fnSetTemplate
// puts row 0 at 3.8 and row 4 at 6.5.
const f32x RoadBorderBuilderBase::ms_a5_fRowOffset[5] = {-0.2f, 0.25f, 1.0f, 2.0f, 2.5f};

RoadBorderBuilderBase::RoadBorderBuilderBase()
    : m_poBorderData(nullptr), m_bOnRoute(0), m_bBackwards(0), m_fRouteDistance(0.0f), m_fRouteLength(0.0f),
      m_iEnvironmentKind(RoadBorderBuilderBase_C_iNoEnvironment), m_bStreet(0)
{
}

RoadBorderBuilderBase::~RoadBorderBuilderBase() = default;

void RoadBorderBuilderBase::fnSetRouteInfo(f32x _fRouteDistance, f32x _fRouteLength, i32x _bBackwards)
{
    m_fRouteDistance = _fRouteDistance;
    m_fRouteLength = _fRouteLength;
    m_bBackwards = _bBackwards ? 1 : 0;
}

// Kinds above 2 are raised even without the street flag, and a lateral of exactly 0 counts as
// pavement. The point changes in place, so a second call would raise it again.
void RoadBorderBuilderBase::fnRaiseOnSidewalk(NiPoint3 &_rkPoint, f32x _fLateral) const
{
    if ((m_bStreet || m_iEnvironmentKind > 2) && _fLateral >= 0.0f)
        _rkPoint.z += ms_fSidewalkRaise;
}

f32x RoadBorderBuilderBase::fnGetRouteFactor(f32x _fDensity, f32x _fDistance) const
{
    RoadBorderRouteStage oStage;
    oStage.m_fRouteLength = m_fRouteLength;
    if (m_bOnRoute && m_poBorderData)
    {
        oStage.m_fLeadIn = m_poBorderData->fnGetLeadIn();
        oStage.m_fEndDistance = m_poBorderData->fnGetEndDistance();
        oStage.m_bCircuit = m_poBorderData->m_iCircuit != 0;
        oStage.m_bFinishMonument = m_poBorderData->fnHasFinishKind();
    }
    return s_fn_fRouteFactor(_fDensity, _fDistance + m_fRouteDistance, m_bOnRoute != 0, oStage);
}

// With a route of 3000 and a density of 2, position 300 gives e = 0.5 and 8 * 0.75 + 0.25 * 2 =
// 6.5, position 1000 keeps 2, and position 2500 gives w = 0.75 and 10 * 0.75 + 0.25 * 2 = 8.
f32x RoadBorderBuilderBase::s_fn_fRouteFactor(f32x _fDensity, f32x x, bool _bOnRoute, const RoadBorderRouteStage &_roStage)
{
    f32x d = _fDensity;
    if (_bOnRoute)
    {
        const f32x T = _roStage.m_fRouteLength;
        const f32x E = _roStage.m_fEndDistance;
        const bool bCutStart = !_roStage.m_bCircuit && x < _roStage.m_fLeadIn - 100.0f;
        // Below a length of 1600 the 600 of the start and the 1000 of the finish would overlap, so
        // the whole route gets 10 apart from the cut ends. From 1600 on, a position meets at most
        // one of the two ramps.
        if (T - 1000.0f < 600.0f)
        {
            if (bCutStart)
                return 0.0001f;
            if (_roStage.m_bCircuit || _roStage.m_bFinishMonument)
                return 10.0f;
            return E + 80.0f < x ? 0.0001f : 10.0f;
        }
        if (x < 600.0f)
        {
            if (bCutStart)
                return 0.0001f;
            const f32x e = std::clamp(x / 600.0f, 0.0f, 1.0f);
            d = 8.0f * (1.0f - e * e) + e * e * d;
        }
        if (x > T - 1000.0f)
        {
            if (!_roStage.m_bCircuit && !_roStage.m_bFinishMonument && E + 80.0f < x)
                return 0.0001f;
            const f32x e = std::clamp((x - (T - 1000.0f)) / 1000.0f, 0.0f, 1.0f);
            const f32x w = 1.0f - (1.0f - e) * (1.0f - e);
            d = 10.0f * w + (1.0f - w) * d;
        }
    }
    // NaN (from a density or a route that is not a number) becomes no crowd at all.
    if (!(d >= 0.0f))
        return 0.0f;
    return std::min(d, 10.0f);
}

// A null node and a failed clone end in the same report and a null result, so callers must test
// what they get.
NiAVObjectPtr RoadBorderBuilderBase::s_fn_spClone(NiAVObject *_pkNode)
{
    NiAVObjectPtr spClonedNode = _pkNode ? GFScene::Clone(_pkNode) : NiAVObjectPtr();
    ZV_ASSERT(spClonedNode, "Border objects error: Cloning failed.");
    return spClonedNode;
}

f32x RoadBorderBuilderBase::s_fn_fReach(const RoadBorderObject *_poTemplate)
{
    return _poTemplate->m_iPivotPosition == RoadBorderObject_EPivot_Extremity ? _poTemplate->m_fLength
                                                                               : _poTemplate->m_fLength / 2.0f;
}

// The negated comparison also refuses a NaN step. A span of 25000 with a step of 2 asks for 12500
// copies and is refused before the caller's loop starts.
bool RoadBorderBuilderBase::s_fn_bCanStep(f32x _fSpan, f32x _fStep, const RoadBorderObject *_poTemplate)
{
    const char *szName = _poTemplate ? _poTemplate->m_szName.c_str() : "";
    if (!(_fStep > 0.0f) || !std::isfinite(_fStep))
    {
        ZV_ASSERT(false, fn_szFormat("Border objects error: step %g of object %s cannot advance.", f64x(_fStep), szName));
        return false;
    }
    if (!std::isfinite(_fSpan))
    {
        ZV_ASSERT(false, fn_szFormat("Border objects error: stretch of object %s is not a number.", szName));
        return false;
    }
    if (_fSpan / _fStep > f32x(ms_uiMaxSteps))
    {
        ZV_ASSERT(false, fn_szFormat("Border objects error: object %s would be placed more than %u times.", szName,
                                     ms_uiMaxSteps));
        return false;
    }
    return true;
}

// Returns true even when nothing is placed: a missing argument, a short spline or a refused step
// is not a failure to the caller.
bool RoadBorderBuilderBase::fnPlaceAlongSpline(CRoadSpline *_poSpline, const RoadBorderObjectSkin *_poSkin,
                                               NiNode *_pkParent) const
{
    if (!_poSpline || !_poSkin || !_pkParent)
        return true;
    const f32x L = _poSkin->m_fLength;
    const f32x S = _poSkin->m_fSpace;
    const f32x Z = _poSpline->fnGetLength(0.0f, 1.0f);
    f32x fStep = S + L;
    f32x u = _poSkin->fnGetFirstOffset(Z);
    // Here the gap comes from the spline's length instead of the skin's fixed space, and half of
    // it goes before the first object. A gap of 1 and a length of 4 step by 5.
    if (_poSkin->m_iSpacePolicy == RoadBorderObject_ESpace_Extend)
    {
        const f32x fGap = _poSkin->fnGetGap(Z);
        fStep = fGap + L;
        u = _poSkin->fnGetPivotHalfLength() + fGap / 2.0f;
    }
    const f32x fReach = s_fn_fReach(_poSkin);
    // A stretch too short for one object leaves here first, so it never causes a step report.
    if (!(Z > u + fReach) || !s_fn_bCanStep(Z - u, fStep, _poSkin))
        return true;
    // With Z = 20, a reach of 2, a step of 5 and a first offset of 2, objects stand at 2, 7, 12
    // and 17; 22 would overrun. A failed clone leaves a hole, as the loop still advances.
    for (; Z > u + fReach; u += fStep)
    {
        NiAVObjectPtr spClone = s_fn_spClone(_poSkin->m_spNode);
        if (!spClone)
            continue;
        NiPoint3 kP1, kP2;
        _poSpline->fnGetCachedPointAtDistanceRatio((u - L / 2.0f) / Z, &kP1);
        _poSpline->fnGetCachedPointAtDistanceRatio((u + L / 2.0f) / Z, &kP2);
        spClone->SetTranslate((kP1 + kP2) * 0.5f);
        NiPoint3 d = kP2 - kP1;
        if (d.Unitize() <= 1e-6f)
            d = NiPoint3::ZERO;
        // The result is the angle whose sine is d.x and cosine d.y. asin alone covers only d.y >=
        // 0, so (0.6, -0.8) goes from 0.6435 to -3.785, the same heading as 2.498.
        f32x h = std::fabs(d.x) > 0.001f ? fn_fClampedAsin(d.x) : 0.0f;
        if (d.y < 0.0f)
            h = -(s_fPi + h);
        NiMatrix3 kRotation;
        kRotation.MakeZRotation(h);
        spClone->SetRotate(kRotation);
        fn_vReparentChildren(_pkParent, spClone);
    }
    return true;
}

// The heading uses the negated direction, half a turn from what fnPlaceAlongSpline gives for the
// same course. Swapping start and end therefore turns the objects round.
bool RoadBorderBuilderBase::fnPlaceAlongSegment(const NiPoint3 &_rkStart, const NiPoint3 &_rkEnd,
                                                const RoadBorderObjectSkin *_poSkin, NiNode *_pkParent) const
{
    if (!_poSkin || !_pkParent)
        return true;
    NiPoint3 d = _rkEnd - _rkStart;
    // Unitize returns the old length and leaves d a unit vector, so d * u below is a distance
    // along the segment.
    const f32x D = d.Unitize();
    f32x h = std::fabs(d.x) > 0.001f ? fn_fClampedAsin(-d.x) : 0.0f;
    if (d.y > 0.0f)
        h = -(s_fPi + h);
    NiMatrix3 kRotation;
    kRotation.MakeZRotation(h);
    const f32x fReach = s_fn_fReach(_poSkin);
    const f32x fStep = _poSkin->m_fSpace + _poSkin->m_fLength;
    f32x u = _poSkin->fnGetFirstOffset(D);
    if (!(D > u + fReach) || !s_fn_bCanStep(D - u, fStep, _poSkin))
        return true;
    for (; D > u + fReach; u += fStep)
    {
        NiAVObjectPtr spClone = s_fn_spClone(_poSkin->m_spNode);
        if (!spClone)
            continue;
        spClone->SetTranslate(_rkStart + d * u);
        spClone->SetRotate(kRotation);
        fn_vReparentChildren(_pkParent, spClone);
    }
    return true;
}
