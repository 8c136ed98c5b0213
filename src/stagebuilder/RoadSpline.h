// The smooth curve the stage builder runs through a list of points: road centre lines and
// edges, profile curves, transitions and border paths. A uniform cubic B-spline with its end
// points tripled so that it starts at the first point and ends at the last; points at a fraction
// of the arc length come from a table of cumulative segment lengths and a last-answer cache.
// Not the race route spline (CSpline).
#pragma once
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"
#include <vector>

class CRoadSpline
{
public:
    // The weights' constants, kept as the builder has always had them: K6 is a little above
    // 1/6, so the weights sum to 1.0000007 and the end points are off by that much.
    static constexpr f32x ms_fK6 = 0.166667f;
    static constexpr f32x ms_fK23 = 2.0f / 3.0f;
    static constexpr f32x ms_fK5 = 0.500001f;
    // Subdivision depth of one arc-length query; far or degenerate points stop there.
    static const i32x ms_iMaxArcDepth = 32;
    // Refinement rounds of one distance-ratio query.
    static const i32x ms_iMaxRefineRounds = 64;

    // An empty point list gives a spline reduced to the origin.
    CRoadSpline(i32x _iOrder, f32x _fParameter, const std::vector<NiPoint3> &_rvecPoints);
    ~CRoadSpline();
    CRoadSpline(const CRoadSpline &) = delete;
    CRoadSpline &operator=(const CRoadSpline &) = delete;

    // At a segment parameter, relative to the origin.
    void fnGetPoint(f32x _fU, NiPoint3 *_pkPoint) const;
    // At a curve parameter (0..1), world point.
    void fnGetPointAt(f32x _t, NiPoint3 *_pkPoint) const;
    // Derivative with respect to the segment parameter.
    void fnGetDerivative(f32x _t, NiPoint3 *_pkVector) const;
    void fnGetTangent(f32x _t, NiPoint3 *_pkVector) const;
    f32x fnGetSpeed(f32x _t) const;
    // Length between two segment parameters; the points are relative, a chord of 0 is computed.
    f32x fnGetArcLength(f32x _fU0, const NiPoint3 &_rkA, f32x _fU1, const NiPoint3 &_rkB, f32x _fChord) const;
    f32x fnGetLength(f32x _fT0, f32x _fT1);
    void fnBuildArcLengthTable();
    // Curve parameter of the point at the fraction _fRatio of the whole length; the point is relative.
    f32x fnGetPointAtDistanceRatio(f32x _fRatio, NiPoint3 *_pkPoint);
    // The same with the world point, answering a repeated ratio from the cache.
    f32x fnGetCachedPointAtDistanceRatio(f32x _fRatio, NiPoint3 *_pkPoint);
    // Appends _iCount curve parameters evenly spread in arc length from fraction _fT0 to _fT1.
    void fnSample(f32x _fT0, f32x _fT1, i32x _iCount, std::vector<f32x> &_rvecList);

    struct SArcEntry
    {
        f32x m_fLength;
        NiPoint3 m_kPoint;
    };

    NiPoint3 m_kOrigin;
    i16x m_sOrder;
    i16x m_sNbControlPoints;
    i32x m_iNbSegments;
    f32x m_fNbSegments;
    f32x m_fParameter;
    std::vector<NiPoint3> m_a_kControlPoints;
    std::vector<SArcEntry> m_a_oArcTable; // empty until first needed
    f32x m_fWholeLength;
    f32x m_fCachedRatio;
    NiPoint3 m_kCachedPoint;
    f32x m_fCachedResult;
    // Table searches made so far (tests: a cached answer makes none).
    ui32x m_uiTableSearches;

private:
    f32x m_fn_fArcLength(f32x _fU0, const NiPoint3 &_rkA, f32x _fU1, const NiPoint3 &_rkB, f32x _fChord,
                         i32x _iDepth) const;
    void m_fn_vSegment(f32x _fU, i32x &_riA, f32x &_rfB) const;
};
