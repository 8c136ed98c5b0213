// Squared distances between points, segments, triangles, parallelograms and parallelepipeds,
// with the parameters of the closest points, and the first-root finder of the time-step tests.
#pragma once
#include "engine/main/NiPoint3.h"

// Origin + r direction, r in [0, 1].
class NiSegment
{
public:
    NiPoint3 m_kOrigin;
    NiPoint3 m_kDirection;

    NiSegment() = default;
    NiSegment(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection) : m_kOrigin(_rkOrigin), m_kDirection(_rkDirection) {}

    NiPoint3 GetPoint(f32x _fR) const { return m_kOrigin + m_kDirection * _fR; }
    bool operator==(const NiSegment &_rkS) const
    {
        return m_kOrigin == _rkS.m_kOrigin && m_kDirection == _rkS.m_kDirection;
    }
    bool operator!=(const NiSegment &_rkS) const { return !(*this == _rkS); }
};

// Origin + s edge0 + t edge1, s, t >= 0, s + t <= 1.
class NiTriangle
{
public:
    NiPoint3 m_kOrigin;
    NiPoint3 m_kEdge0;
    NiPoint3 m_kEdge1;

    NiTriangle() = default;
    NiTriangle(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkEdge0, const NiPoint3 &_rkEdge1)
        : m_kOrigin(_rkOrigin), m_kEdge0(_rkEdge0), m_kEdge1(_rkEdge1)
    {
    }
    // Zero for a triangle without area.
    NiPoint3 GetUnitNormal() const
    {
        NiPoint3 kNormal = m_kEdge0.Cross(m_kEdge1);
        kNormal.Unitize();
        return kNormal;
    }
};

// Origin + s edge0 + t edge1, s, t in [0, 1].
class NiParallelogram
{
public:
    NiPoint3 m_kOrigin;
    NiPoint3 m_kEdge0;
    NiPoint3 m_kEdge1;

    NiParallelogram() = default;
    NiParallelogram(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkEdge0, const NiPoint3 &_rkEdge1)
        : m_kOrigin(_rkOrigin), m_kEdge0(_rkEdge0), m_kEdge1(_rkEdge1)
    {
    }
};

// Origin + a edge0 + b edge1 + c edge2, a, b, c in [0, 1].
class NiParallelepiped
{
public:
    NiPoint3 m_kOrigin;
    NiPoint3 m_kEdge0;
    NiPoint3 m_kEdge1;
    NiPoint3 m_kEdge2;

    NiParallelepiped() = default;
    NiParallelepiped(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkEdge0, const NiPoint3 &_rkEdge1,
                     const NiPoint3 &_rkEdge2)
        : m_kOrigin(_rkOrigin), m_kEdge0(_rkEdge0), m_kEdge1(_rkEdge1), m_kEdge2(_rkEdge2)
    {
    }
};

// Every query returns the squared distance (never negative) and writes the parameters of the
// closest points. Among candidates a later one replaces the current one only when strictly
// nearer, so ties go to the first in the documented order.
class NiSqrDistance
{
public:
    static f32x PointSegment(const NiPoint3 &_rkPoint, const NiSegment &_rkSegment, f32x *_pfR);
    static f32x SegmentSegment(const NiSegment &_rkSegment0, const NiSegment &_rkSegment1, f32x *_pfR0, f32x *_pfR1);
    // A triangle without area is measured as its longest edge.
    static f32x PointTriangle(const NiPoint3 &_rkPoint, const NiTriangle &_rkTriangle, f32x *_pfS, f32x *_pfT);
    static f32x PointParallelogram(const NiPoint3 &_rkPoint, const NiParallelogram &_rkParallelogram, f32x *_pfS,
                                   f32x *_pfT);
    static f32x SegmentTriangle(const NiSegment &_rkSegment, const NiTriangle &_rkTriangle, f32x *_pfR, f32x *_pfS,
                                f32x *_pfT);
    static f32x SegmentParallelogram(const NiSegment &_rkSegment, const NiParallelogram &_rkParallelogram, f32x *_pfR,
                                     f32x *_pfS, f32x *_pfT);
    static f32x TriangleParallelogram(const NiTriangle &_rkTriangle, const NiParallelogram &_rkParallelogram,
                                      f32x *_pfS, f32x *_pfT, f32x *_pfU, f32x *_pfV);
    static f32x PointParallelepiped(const NiPoint3 &_rkPoint, const NiParallelepiped &_rkParallelepiped, f32x *_pfA,
                                    f32x *_pfB, f32x *_pfC);
    static f32x SegmentParallelepiped(const NiSegment &_rkSegment, const NiParallelepiped &_rkParallelepiped,
                                      f32x *_pfR, f32x *_pfA, f32x *_pfB, f32x *_pfC);
};

// Finds the first time at which a function passes from at least -0.001 to below 0.001 (the
// first contact of a distance-minus-reach function over a time step).
class NiRootFinder
{
public:
    typedef f32x (*Function)(f32x _fTime, void *_pvData);

    NiRootFinder(Function _pfnF, i32x _iMaxDepth, i32x _iMaxIterations, void *_pvData)
        : m_pfnF(_pfnF), m_iMaxDepth(_iMaxDepth), m_iMaxIterations(_iMaxIterations), m_pvData(_pvData)
    {
    }

    bool FindFirstRoot(f32x _fT0, f32x _fF0, f32x _fT1, f32x _fF1, f32x &_rfRoot);
    // The earliest sub-interval on the halving grid that brackets the first root.
    bool Bracket(i32x _iDepth, f32x _fT0, f32x _fF0, f32x _fT1, f32x _fF1, f32x &_rfT0, f32x &_rfT1, f32x &_rfF0,
                 f32x &_rfF1);

private:
    Function m_pfnF;
    i32x m_iMaxDepth;
    i32x m_iMaxIterations;
    void *m_pvData;
};
