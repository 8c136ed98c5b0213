// The road builder's set-up and its splines: flat profile margins at intersections, the
// profile control points, the corner push, the mitred borders that keep the full width through
// bends, and the carriageway edges every 2 m.
#include "stagebuilder/RoadBuilder.h"
#include "basic/Assert.h"
#include "basic/Random.h"
#include "stagebuilder/BlocDeformer.h"
#include "stagebuilder/RoadSpline.h"
#include <algorithm>
#include <cmath>

// Owned here: it is made by s_fn_vCreateRandom or on demand by s_fn_poRandom, and freed by
// s_fn_vDestroyRandom.
CRandomUnique *RoadBuilder::m_poRandom = nullptr;

namespace
{
// Borrowed: fn_vSetRoadBuildSite swaps the pointer without deleting the previous site, and null
// means that none is installed.
RoadBuildSite *g_poRoadBuildSite = nullptr;

// Both tables are indexed by corner kind 0 to 3. fnSetProfile takes the larger entry of the road's
// two sides and adds 30 to get the upper limit of the flat margin.
const f32x s_a4_fCityExtent[4] = {0.0f, 15.0f, 12.0f, 6.0f};
const f32x s_a4_fVillageExtent[4] = {0.0f, 80.0f, 32.0f, 34.0f};

// A vector of length 1e-6 or less gives the zero vector instead of a division by almost nothing,
// so callers that need a direction have to check for it.
NiPoint3 s_fn_kUnit(const NiPoint3 &_rkV)
{
    const f32x fLength = _rkV.Length();
    return fLength > 1.0e-6f ? _rkV / fLength : NiPoint3(0.0f, 0.0f, 0.0f);
}

// The right normal d x up.
NiPoint3 s_fn_kRight(const NiPoint3 &_rkD)
{
    return NiPoint3(_rkD.y, -_rkD.x, 0.0f);
}

// For unit vectors this is the sine of the turn from A to B: positive when B turns left, negative
// when it turns right, near 0 when they are parallel.
f32x s_fn_fCross(const NiPoint3 &_rkA, const NiPoint3 &_rkB)
{
    return _rkA.x * _rkB.y - _rkA.y * _rkB.x;
}

// Keeps an arbitrary kind inside the four-entry extent tables.
i32x s_fn_iCornerKind(i32x _iKind)
{
    return std::clamp(_iKind, 0, 3);
}

NiPoint3 s_fn_kPointAt(CRoadSpline *_poSpline, f32x _t)
{
    NiPoint3 kPoint(0.0f, 0.0f, 0.0f);
    _poSpline->fnGetPointAt(std::clamp(_t, 0.0f, 1.0f), &kPoint);
    return kPoint;
}

bool s_fn_bFinite(const NiPoint3 &_rkP)
{
    return std::isfinite(_rkP.x) && std::isfinite(_rkP.y) && std::isfinite(_rkP.z);
}

f32x s_fn_fPolylineLength(const std::vector<NiPoint3> &_rvecPoints)
{
    f32x fLength = 0.0f;
    for (size_t i = 1; i < _rvecPoints.size(); ++i)
        fLength += (_rvecPoints[i] - _rvecPoints[i - 1]).Length();
    return fLength;
}
} // namespace

void fn_vSetRoadBuildSite(RoadBuildSite *_poSite)
{
    g_poRoadBuildSite = _poSite;
}

ui64x RoadBuildSite::fnGetBlocPrint(NiAVObject *_pkBloc)
{
    return fn_uiBlocPrint(_pkBloc);
}

RoadBuildSite *fn_poGetRoadBuildSite()
{
    return g_poRoadBuildSite;
}

// The road type starts at the count, which is no valid table index, so width lookups fall back to
// entry 0 until a type is set. The start ratio stays at -1 until fnAddMarker gets kind 0 or 1.
RoadBuilder::RoadBuilder()
    : m_iRoadType(CStageConstant_ERoadType_Count), m_fLength(0.0f), m_poProfileSpline(nullptr),
      m_poCenterSpline(nullptr), m_poLeftSpline(nullptr), m_poRightSpline(nullptr), m_oMarkingName(256),
      m_fStartRatio(-1.0f), m_bOnRoute(false), m_fRouteDistance(0.0f), m_bReversed(false)
{
}

// The builder owns its four splines, and pointers handed to others end with it. Any of them may
// still be null if fnBuildSplines never ran.
RoadBuilder::~RoadBuilder()
{
    delete m_poProfileSpline;
    delete m_poCenterSpline;
    delete m_poLeftSpline;
    delete m_poRightSpline;
}

void RoadBuilder::s_fn_vCreateRandom()
{
    // This also fires when s_fn_poRandom has already made the generator on first use, so the
    // driver has to call this before anything draws. The old generator is deleted either way, and
    // the sequence restarts from seed 1.
    ZV_ASSERT(m_poRandom==NULL, "unique random error");
    delete m_poRandom;
    m_poRandom = new CRandomUnique(1);
}

// Pointers obtained from s_fn_poRandom dangle after this. The next call there makes a new
// generator that repeats the seed 1 sequence.
void RoadBuilder::s_fn_vDestroyRandom()
{
    delete m_poRandom;
    m_poRandom = nullptr;
}

CRandomUnique *RoadBuilder::s_fn_poRandom()
{
    if (!m_poRandom)
        m_poRandom = new CRandomUnique(1);
    return m_poRandom;
}

void RoadBuilder::fnAddMarker(i32x _iKind, f32x _fRatio, bool _bCircuit)
{
    switch (_iKind)
    {
    // On a circuit the start gets no marker of its own, but its ratio is still recorded.
    case 0:
        if (!_bCircuit)
            m_vecMarkers.push_back(RoadBuilderMarker{"start", _fRatio});
        m_fStartRatio = _fRatio;
        break;
    case 1:
        m_vecMarkers.push_back(RoadBuilderMarker{"start_clm", _fRatio});
        m_fStartRatio = _fRatio;
        break;
    case 2:
        m_vecMarkers.push_back(RoadBuilderMarker{"last_km", _fRatio});
        break;
    case 3:
        m_vecMarkers.push_back(RoadBuilderMarker{"mountain_last_km", _fRatio});
        break;
    default:
        ZV_ASSERT(0, "case not implemented");
        break;
    }
}

// The plan is flattened to z = 0, so lengths and directions taken from it are horizontal; altitude
// comes from the profile alone.
void RoadBuilder::fnSetPlan(const std::vector<NiPoint3> &_rvecPoints)
{
    m_vecPlanPoints = _rvecPoints;
    for (NiPoint3 &rkPoint : m_vecPlanPoints)
        rkPoint.z = 0.0f;
}

f32x RoadBuilder::fnGetCorridorWidth() const
{
    if (m_iRoadType < 0 || m_iRoadType >= CStageConstant_ERoadType_Count)
        return CStageConstant::m_a7_fRoadBlocWidth[0];
    return CStageConstant::m_a7_fRoadBlocWidth[m_iRoadType];
}

// Lays flat stretches at the intersection ends by doubling the end point and squeezing the
// original points between the margins. In these points y is the distance along the road and z the
// altitude; the squeeze counts on the first y being 0.
void RoadBuilder::fnSetProfile(const std::vector<NiPoint3> &_vecPoints, bool _bStartAtIntersection,
                               bool _bEndAtIntersection, i32x _iStartLeftKind, i32x _iEndLeftKind,
                               i32x _iStartRightKind, i32x _iEndRightKind, i32x _iSettlementSize)
{
    m_vecProfilePoints.clear();
    ZV_ASSERT(_vecPoints.size()>=2, "road must have at least 2 points");
    if (_vecPoints.size() < 2)
    {
        // Too short for margins; the spline build reports the section as of length 0.
        m_vecProfilePoints = _vecPoints;
        return;
    }
    // The margin is the extent plus 30, but at most a share of the segment next to the end. For
    // settlement size 1 with corner kinds 2 and 0, the extent is 32 and the share 0.7, so a 50
    // long segment gives min(62, 35) = 35.
    auto fnMargin = [_iSettlementSize](i32x _iKindA, i32x _iKindB, const NiPoint3 &_rkEnd, const NiPoint3 &_rkNext) {
        i32x kA = s_fn_iCornerKind(_iKindA), kB = s_fn_iCornerKind(_iKindB);
        f32x fExtent = 20.0f, fFactor = 0.3f;
        if (_iSettlementSize > 2)
            fExtent = std::max(s_a4_fCityExtent[kA], s_a4_fCityExtent[kB]);
        else if (_iSettlementSize >= 1)
        {
            // Villages treat corner kind 1 like kind 0, which adds no extent.
            if (kA == 1)
                kA = 0;
            if (kB == 1)
                kB = 0;
            fExtent = std::max(s_a4_fVillageExtent[kA], s_a4_fVillageExtent[kB]);
            if (kA >= 2 || kB >= 2)
                fFactor = 0.7f;
        }
        return std::min(fExtent + 30.0f, fFactor * (_rkEnd - _rkNext).Length());
    };
    const size_t n = _vecPoints.size();
    const f32x fStart =
        _bStartAtIntersection ? fnMargin(_iStartLeftKind, _iStartRightKind, _vecPoints[0], _vecPoints[1]) : 0.0f;
    const f32x fEnd =
        _bEndAtIntersection ? fnMargin(_iEndLeftKind, _iEndRightKind, _vecPoints[n - 1], _vecPoints[n - 2]) : 0.0f;
    // The doubled point keeps its original y while its copy moves inward below. Both have the same
    // altitude, which makes the stretch between them flat.
    if (_bStartAtIntersection)
        m_vecProfilePoints.push_back(_vecPoints.front());
    // Remembers where the real points begin, because the extra start point shifts them by one and
    // must not be rescaled.
    const size_t uiFirstCopied = m_vecProfilePoints.size();
    m_vecProfilePoints.insert(m_vecProfilePoints.end(), _vecPoints.begin(), _vecPoints.end());
    if (_bEndAtIntersection)
        m_vecProfilePoints.push_back(_vecPoints.back());
    if (!_bStartAtIntersection && !_bEndAtIntersection)
        return;
    const f32x fY = _vecPoints.back().y - _vecPoints.front().y;
    // With y from 0 to 1000 and margins of 30 and 50, the scale is 0.92 and the copied points run
    // from 30 to 950, leaving both margins free.
    const f32x fScale = (fY - fEnd - fStart) / fY;
    ZV_ASSERT(fScale>0.0f, "negative scale");
    // Written as a negation so that a NaN from a zero y span is caught too. The points then keep
    // their y, and the doubled ends coincide, which fnBuildProfileControlPoints skips as segments
    // without length.
    if (!(fScale > 0.0f))
        return;
    for (size_t i = 0; i < n; ++i)
        m_vecProfilePoints[uiFirstCopied + i].y = fScale * m_vecProfilePoints[uiFirstCopied + i].y + fStart;
}

// Each segment gives its start and two inner points, and the last profile point closes the list.
// The inner points lie on the segment itself, near its ends.
void RoadBuilder::fnBuildProfileControlPoints(std::vector<NiPoint3> &_rvecControl) const
{
    _rvecControl.clear();
    const std::vector<NiPoint3> &P = m_vecProfilePoints;
    for (size_t j = 1; j < P.size(); ++j)
    {
        const NiPoint3 kSegment = P[j] - P[j - 1];
        const f32x fSegmentZLength = kSegment.Length();
        ZV_ASSERT(fSegmentZLength>0.0f, "null length profile");
        // Two equal points would put 0/0 into the spline: the segment is left out.
        if (!(fSegmentZLength > 0.0f))
            continue;
        // The inner points sit a third of the way in, but at most 30 from each end: a segment of
        // 60 gets them at 20 and 40, one of 300 at 30 and 270.
        const f32x a = std::min(fSegmentZLength * ms_fThird, 30.0f);
        _rvecControl.push_back(P[j - 1]);
        _rvecControl.push_back(P[j - 1] + kSegment * (a / fSegmentZLength));
        _rvecControl.push_back(P[j - 1] + kSegment * ((fSegmentZLength - a) / fSegmentZLength));
    }
    if (!P.empty())
        _rvecControl.push_back(P.back());
}

// Moves inner corners to the outside of their bend, to where the two adjoining legs meet once each
// is shifted outward by a corridor width. It changes the stored plan, so another call starts from
// the corners already moved. The first two and last two points stay put.
void RoadBuilder::fnPushCorners()
{
    const size_t n = m_vecPlanPoints.size();
    if (n < 5)
        return;
    // Directions are read from the unmoved points, so pushing one corner does not alter the legs
    // seen by the next.
    const std::vector<NiPoint3> vecCopy = m_vecPlanPoints;
    const f32x W = fnGetCorridorWidth();
    for (size_t i = 2; i + 3 <= n; ++i)
    {
        const NiPoint3 d1 = s_fn_kUnit(vecCopy[i] - vecCopy[i - 1]);
        const NiPoint3 d2 = s_fn_kUnit(vecCopy[i + 1] - vecCopy[i]);
        const f32x c = s_fn_fCross(d1, d2);
        // The legs are almost parallel here, with no usable intersection. This ends the whole
        // pass, so later corners stay where they are.
        if (std::fabs(c) < 0.01f)
            break;
        NiPoint3 m1 = s_fn_kRight(d1), m2 = s_fn_kRight(d2);
        // In a left turn the normals are flipped to point left, to the inside of the bend, as they
        // already do in a right turn. Subtracting them then shifts outward either way.
        if (c > 0.0f)
        {
            m1 = -m1;
            m2 = -m2;
        }
        NiPoint3 kPoint;
        // With W = 10 and legs (-100,0) to (0,0) to (0,100), the shifted lines meet at (10,-10),
        // outside the left turn.
        if (fn_bIntersectLines2D(vecCopy[i - 1] - m1 * W, d1, vecCopy[i + 1] - m2 * W, d2, kPoint))
            m_vecPlanPoints[i] = kPoint;
    }
}

// Turns the plan into three equally long point lists, left, centre and right, where one index
// means one cross-section. The steps are corner push, mitred borders, control points for two
// border splines, then dense sampling of both. Fewer than two plan points leave the lists empty.
void RoadBuilder::fnComputeBorders(std::vector<NiPoint3> &_rvecLeft, std::vector<NiPoint3> &_rvecCentre,
                                   std::vector<NiPoint3> &_rvecRight)
{
    _rvecLeft.clear();
    _rvecCentre.clear();
    _rvecRight.clear();
    const f32x W = fnGetCorridorWidth(), H = W * 0.5f;
    fnPushCorners();
    // Without a plan, a straight line along x as long as the profile stands in. It is cleared
    // again once copied, so the member stays empty for later builds.
    const bool bTemporaryPlan = m_vecPlanPoints.empty();
    if (bTemporaryPlan)
        m_vecPlanPoints = {NiPoint3(0.0f, 0.0f, 0.0f),
                           NiPoint3(s_fn_fPolylineLength(m_vecProfilePoints), 0.0f, 0.0f)};
    const std::vector<NiPoint3> P = m_vecPlanPoints;
    const size_t n = P.size();
    if (bTemporaryPlan)
        m_vecPlanPoints.clear();
    if (n < 2)
        return;

    std::vector<NiPoint3> T(n), Lo(n), Ro(n), Lb(n), Rb(n), C(n);
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const NiPoint3 oTangent = s_fn_kUnit(P[i + 1] - P[i]);
        ZV_ASSERT(oTangent.Length()>0.0f, "null vector");
        T[i] = oTangent;
    }
    // The last point starts no leg, so it borrows the direction of the one before it.
    T[n - 1] = T[n - 2];
    for (size_t i = 0; i < n; ++i)
    {
        Lo[i] = P[i] - s_fn_kRight(T[i]) * H;
        Ro[i] = P[i] + s_fn_kRight(T[i]) * H;
    }
    // Each inner border point becomes the intersection of its two offset legs, found as a distance
    // c along the previous leg. For the plan (0,0), (100,0), (100,100) with W = 10, the left
    // border has offsets (0,5) and (95,0); det is 1 and c is 95, giving (95,5).
    auto fnMitre = [&T, n](const std::vector<NiPoint3> &_rvecO, std::vector<NiPoint3> &_rvecB) {
        _rvecB[0] = _rvecO[0];
        for (size_t k = 1; k + 1 < n; ++k)
        {
            const f32x det = s_fn_fCross(T[k - 1], T[k]);
            // Dividing by a tiny determinant would throw the point far away, so on nearly straight
            // legs the plain offset is kept.
            if (std::fabs(det) > 0.01f)
            {
                const f32x c =
                    ((_rvecO[k].x - _rvecO[k - 1].x) * T[k].y - (_rvecO[k].y - _rvecO[k - 1].y) * T[k].x) / det;
                _rvecB[k] = _rvecO[k - 1] + T[k - 1] * c;
            }
            else
                _rvecB[k] = _rvecO[k];
        }
        _rvecB[n - 1] = _rvecO[n - 1];
    };
    fnMitre(Lo, Lb);
    fnMitre(Ro, Rb);
    for (size_t i = 0; i < n; ++i)
        C[i] = (Lb[i] + Rb[i]) * 0.5f;
    // 2 marks the two ends, 0 a left bend whose inner border is the left one, and 1 a right bend
    // or a straight join.
    std::vector<i32x> K(n, 2);
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const f32x X = (C[i - 1].x - C[i].x) * (C[i + 1].y - C[i].y) - (C[i + 1].x - C[i].x) * (C[i - 1].y - C[i].y);
        K[i] = X < 0.0f ? 0 : 1;
    }

    std::vector<NiPoint3> vecA, vecB;
    NiPoint3 kEndLateralA, kEndLateralB;
    for (size_t i = 1; i < n; ++i)
    {
        const NiPoint3 d = s_fn_kUnit(C[i] - C[i - 1]);
        NiPoint3 a2_kLatA[2], a2_kLatB[2], a2_kNorA[2], a2_kNorB[2];
        // At a bend the inner border keeps its mitred point and the outer one is rebuilt W away
        // from it: once across the mitre diagonal, once square to this leg. For inner (95,5) and
        // outer (105,-5) with W = 10, the outer points are about (102.1,-2.1) on the diagonal and
        // (95,-5) for the incoming leg. The raw mitre would be about 14.1 wide.
        for (i32x e = 0; e < 2; ++e)
        {
            const size_t j = e == 0 ? i - 1 : i;
            if (K[j] == 2)
            {
                a2_kLatA[e] = a2_kNorA[e] = Lb[j];
                a2_kLatB[e] = a2_kNorB[e] = Rb[j];
            }
            else if (K[j] == 0)
            {
                const NiPoint3 oLateral = s_fn_kUnit(Rb[j] - Lb[j]);
                ZV_ASSERT(oLateral.Length()>0.0f, "null vector");
                a2_kLatA[e] = a2_kNorA[e] = Lb[j];
                a2_kLatB[e] = Lb[j] + oLateral * W;
                a2_kNorB[e] = Lb[j] + s_fn_kRight(d) * W;
            }
            else
            {
                const NiPoint3 oLateral = s_fn_kUnit(Lb[j] - Rb[j]);
                ZV_ASSERT(oLateral.Length()>0.0f, "null vector");
                a2_kLatB[e] = a2_kNorB[e] = Rb[j];
                a2_kLatA[e] = Rb[j] + oLateral * W;
                a2_kNorA[e] = Rb[j] - s_fn_kRight(d) * W;
            }
        }
        // Adds four points per leg: the lateral point at its start, then three on the straight
        // part. A length of 100 puts those at 20, 50 and 80. The lateral point at the far end is
        // left to the next leg, which computes the same one.
        auto fnSide = [](std::vector<NiPoint3> &_rvecList, const NiPoint3 &_rkLateral, const NiPoint3 &S,
                         const NiPoint3 &E) {
            const f32x l = (E - S).Length();
            const f32x t = std::min(0.2f * l, 30.0f);
            // Coinciding ends leave both inner points on the start.
            const NiPoint3 A1 = l > 0.0f ? S + (E - S) * (t / l) : S;
            const NiPoint3 A2 = l > 0.0f ? S + (E - S) * ((l - t) / l) : S;
            _rvecList.push_back(_rkLateral);
            _rvecList.push_back(A1);
            _rvecList.push_back((A1 + A2) * 0.5f);
            _rvecList.push_back(A2);
        };
        fnSide(vecA, a2_kLatA[0], a2_kNorA[0], a2_kNorA[1]);
        fnSide(vecB, a2_kLatB[0], a2_kNorB[0], a2_kNorB[1]);
        kEndLateralA = a2_kLatA[1];
        kEndLateralB = a2_kLatB[1];
    }
    // No further leg adds the last lateral point, so it is added here. Both lists then hold 4(n -
    // 1) + 1 points, which lets one parameter address matching places on both splines.
    vecA.push_back(kEndLateralA);
    vecB.push_back(kEndLateralB);

    CRoadSpline oSplineA(3, 0.0f, vecA), oSplineB(3, 0.0f, vecB);
    const size_t m = vecA.size();
    for (size_t j = 0; j + 1 < m; ++j)
    {
        const f32x lA = (vecA[j + 1] - vecA[j]).Length(), lB = (vecB[j + 1] - vecB[j]).Length();
        // About one sample per 2 m of mean border length: 20 and 24 give 11. The negated test also
        // sends NaN to the minimum of 2, ahead of the integer conversion.
        const f32x fSamples = std::trunc((lA + lB) / 2.0f / 2.0f);
        // Far-off points would ask for more samples than any road needs.
        i32x s = fSamples < 3.0f || !(fSamples < 100000.0f) ? 2 : i32x(fSamples);
        // k stops short of s because the next interval begins on that very point; the end of the
        // last interval is added after the loops.
        for (i32x k = 0; k < s; ++k)
        {
            const f32x fK = f32x(k) / f32x(s);
            const f32x t = (1.0f - fK) * f32x(j) / f32x(m - 1) + fK * f32x(j + 1) / f32x(m - 1);
            const NiPoint3 a = s_fn_kPointAt(&oSplineA, t), b = s_fn_kPointAt(&oSplineB, t);
            // The border with the higher speed is the outer one of a bend. The slower, inner
            // border is then trusted and the other laid W away along its normal, which holds the
            // width; at nearly equal speeds both are used as they are.
            const f32x g = oSplineA.fnGetSpeed(t) - oSplineB.fnGetSpeed(t);
            if (std::fabs(g) < 0.1f)
            {
                _rvecLeft.push_back(a);
                _rvecRight.push_back(b);
                _rvecCentre.push_back((a + b) * 0.5f);
            }
            else if (g >= 0.1f)
            {
                NiPoint3 kTangent;
                oSplineB.fnGetTangent(t, &kTangent);
                const NiPoint3 kNormal = s_fn_kRight(kTangent);
                _rvecRight.push_back(b);
                _rvecLeft.push_back(b - kNormal * W);
                _rvecCentre.push_back(b - kNormal * (W * 0.5f));
            }
            else
            {
                NiPoint3 kTangent;
                oSplineA.fnGetTangent(t, &kTangent);
                const NiPoint3 kNormal = s_fn_kRight(kTangent);
                _rvecLeft.push_back(a);
                _rvecRight.push_back(a + kNormal * W);
                _rvecCentre.push_back(a + kNormal * (W * 0.5f));
            }
        }
    }
    _rvecLeft.push_back(s_fn_kPointAt(&oSplineA, 1.0f));
    _rvecRight.push_back(s_fn_kPointAt(&oSplineB, 1.0f));
    _rvecCentre.push_back((_rvecLeft.back() + _rvecRight.back()) * 0.5f);
}

// Rebuilds all splines from the stored plan and profile, so fnSetPlan and fnSetProfile come first.
// Earlier splines are deleted, and pointers taken from them become invalid.
void RoadBuilder::fnBuildSplines()
{
    delete m_poProfileSpline;
    delete m_poCenterSpline;
    delete m_poLeftSpline;
    delete m_poRightSpline;
    m_poProfileSpline = m_poCenterSpline = m_poLeftSpline = m_poRightSpline = nullptr;
    m_vecCarriagewayEdges.clear();
    m_fLength = 0.0f;

    // A one-point plan or a profile without length has no direction or no length to share
    // out: the section is given length 0, and the placements leave it bare.
    bool bFinite = true;
    for (const NiPoint3 &rkPoint : m_vecPlanPoints)
        bFinite = bFinite && s_fn_bFinite(rkPoint);
    for (const NiPoint3 &rkPoint : m_vecProfilePoints)
        bFinite = bFinite && s_fn_bFinite(rkPoint);
    const f32x fProfileLength = s_fn_fPolylineLength(m_vecProfilePoints);
    // An empty plan is allowed, since fnComputeBorders substitutes a straight one. The negated
    // comparisons also catch NaN lengths.
    const bool bDegenerate = !bFinite || m_vecPlanPoints.size() == 1 || !(fProfileLength > 0.0f) ||
                             (m_vecPlanPoints.size() >= 2 && !(s_fn_fPolylineLength(m_vecPlanPoints) > 0.0f));
    if (bDegenerate)
    {
        ZV_ASSERT(!bDegenerate, "section of length 0");
        const NiPoint3 kPlan = m_vecPlanPoints.empty() || !bFinite ? NiPoint3(0.0f, 0.0f, 0.0f) : m_vecPlanPoints[0];
        const NiPoint3 kProfile =
            m_vecProfilePoints.empty() || !bFinite ? NiPoint3(0.0f, 0.0f, 0.0f) : m_vecProfilePoints[0];
        // One-point splines keep all four pointers set, so fnHasSplines is true even for a section
        // of length 0. Non-finite input is replaced by the origin to keep it out of the splines.
        m_poCenterSpline = new CRoadSpline(3, 0.0f, {kPlan});
        m_poLeftSpline = new CRoadSpline(3, 0.0f, {kPlan});
        m_poRightSpline = new CRoadSpline(3, 0.0f, {kPlan});
        m_poProfileSpline = new CRoadSpline(3, 0.0f, {kProfile});
        return;
    }

    std::vector<NiPoint3> vecLeft, vecCentre, vecRight, vecControl;
    BlocDeformer::s_fn_vStartTimer(0);
    fnComputeBorders(vecLeft, vecCentre, vecRight);
    BlocDeformer::s_fn_vStopTimer(0);
    m_poCenterSpline = new CRoadSpline(3, 0.0f, vecCentre);
    m_poLeftSpline = new CRoadSpline(3, 0.0f, vecLeft);
    m_poRightSpline = new CRoadSpline(3, 0.0f, vecRight);
    BlocDeformer::s_fn_vStartTimer(0);
    fnBuildProfileControlPoints(vecControl);
    BlocDeformer::s_fn_vStopTimer(0);
    m_poProfileSpline = new CRoadSpline(3, 0.0f, vecControl);
    m_fLength = m_poCenterSpline->fnGetLength(0.0f, 1.0f);
    if (!std::isfinite(m_fLength) || m_fLength < 0.0f)
        m_fLength = 0.0f;

    // Rounds to one edge pair per 2 m: 101 gives 51, and a length below 1 gives none. The cap is
    // applied before the conversion, as a float too large for the integer type would be undefined.
    const i32x iCount = i32x(std::min(std::floor(m_fLength / 2.0f + 0.5f), 1.0e6f));
    std::vector<f32x> vecCentreT, vecProfileT;
    NiPoint3 kIgnored;
    if (iCount == 1)
    {
        vecCentreT.push_back(m_poCenterSpline->fnGetCachedPointAtDistanceRatio(0.0f, &kIgnored));
        vecProfileT.push_back(m_poProfileSpline->fnGetCachedPointAtDistanceRatio(0.0f, &kIgnored));
    }
    else if (iCount > 1)
    {
        // The centre and profile splines have different control points, so each gets its own
        // parameters; equal counts let index i pair them.
        m_poCenterSpline->fnSample(0.0f, 1.0f, iCount, vecCentreT);
        m_poProfileSpline->fnSample(0.0f, 1.0f, iCount, vecProfileT);
    }
    // An invalid road type falls back to entry 0, matching fnGetCorridorWidth, so the ratio fits
    // the corridor the borders were built with.
    const i32x iType = m_iRoadType >= 0 && m_iRoadType < CStageConstant_ERoadType_Count ? m_iRoadType : 0;
    const f32x r = CStageConstant::m_a7_fRoadWidth[iType] / CStageConstant::m_a7_fRoadBlocWidth[iType];
    for (i32x i = 0; i < iCount; ++i)
    {
        // The centre's parameter is valid on the borders because all three splines were built from
        // lists of the same length.
        const NiPoint3 A = s_fn_kPointAt(m_poLeftSpline, vecCentreT[size_t(i)]);
        const NiPoint3 B = s_fn_kPointAt(m_poRightSpline, vecCentreT[size_t(i)]);
        const NiPoint3 M = (A + B) * 0.5f;
        // Pulls both borders towards the middle by the share of the corridor that is carriageway.
        // With borders at 0 and 10 and r = 0.6, the edges land at 2 and 8.
        const NiPoint3 P1 = A * r + M * (1.0f - r), P2 = B * r + M * (1.0f - r);
        const f32x z = s_fn_kPointAt(m_poProfileSpline, vecProfileT[size_t(i)]).z;
        m_vecCarriagewayEdges.push_back(EdgePair{NiPoint3(P1.x, P1.y, z), NiPoint3(P2.x, P2.y, z)});
    }
}

f32x RoadBuilder::fnGetAltitudeAtRatio(f32x _t) const
{
    if (!m_poProfileSpline)
        return 0.0f;
    // The ratio is one of distance, not a spline parameter. NaN fails the self-comparison and
    // counts as 0, where a plain clamp would let it through.
    const f32x t = _t >= 1.0f ? 1.0f : (_t <= 0.0f || !(_t == _t) ? 0.0f : _t);
    NiPoint3 kPoint(0.0f, 0.0f, 0.0f);
    m_poProfileSpline->fnGetCachedPointAtDistanceRatio(t, &kPoint);
    return kPoint.z;
}

bool RoadBuilder::fnIsPaved(f32x _t) const
{
    // Ranges include their start and exclude their end: for 0.2 to 0.5, a ratio of 0.5 is paved
    // only if another range covers it.
    for (const tdRange &rkRange : m_vecPavedRanges)
        if (rkRange.first <= _t && _t < rkRange.second)
            return true;
    return false;
}

// Needs the profile spline, so fnBuildSplines must have run. Where y does not advance or the ratio
// is 0, the division is not finite and the slope is reported as 0.
f32x RoadBuilder::fnGetSlopeAt(f32x _fParameter, f32x _fRatio) const
{
    NiPoint3 kDerivative(0.0f, 0.0f, 0.0f);
    m_poProfileSpline->fnGetDerivative(std::clamp(_fParameter, 0.0f, 1.0f), &kDerivative);
    const f32x fSlope = std::fabs(kDerivative.z / (kDerivative.y * _fRatio));
    return std::isfinite(fSlope) ? fSlope : 0.0f;
}
