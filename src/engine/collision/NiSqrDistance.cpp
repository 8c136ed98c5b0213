// The distance queries: each takes the unconstrained minimiser of its quadratic when it lies in
// the domain, and otherwise the least of the lower-dimensional queries on the domain's boundary
// pieces (the minimum of a convex quadratic outside its domain lies on the boundary).
#include "engine/collision/NiSqrDistance.h"
#include <cfloat>
#include <cmath>

namespace
{
// Keeps a candidate only when strictly nearer, so that ties go to the first one.
struct NiBest
{
    // Starts at FLT_MAX so that the first finite distance below it is accepted. If every offer is
    // refused, the result stays FLT_MAX with all four parameters at zero.
    f32x m_fSqrDist = FLT_MAX;
    f32x m_afParam[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    bool Offer(f32x _fSqrDist, f32x _f0, f32x _f1 = 0.0f, f32x _f2 = 0.0f, f32x _f3 = 0.0f)
    {
        // The negated comparison also refuses a NaN distance, which a plain >= test would let
        // through to overwrite a good candidate.
        if (!(_fSqrDist < m_fSqrDist))
            return false;
        m_fSqrDist = _fSqrDist;
        m_afParam[0] = _f0;
        m_afParam[1] = _f1;
        m_afParam[2] = _f2;
        m_afParam[3] = _f3;
        return true;
    }
};

// Declared ahead because SegmentSegment calls it, while its body, further down, calls back into
// PointSegment.
void ParallelCandidate(const NiSegment &_rkSegment0, const NiSegment &_rkSegment1, f32x &_rfR0, f32x &_rfR1);

// Output parameters are optional throughout: a caller that wants just the distance passes null,
// and the write is skipped.
void Put(f32x *_pf, f32x _fValue)
{
    if (_pf)
        *_pf = _fValue;
}

// The squared area spanned by two edges, as a c - b^2. Rounding can push the difference slightly
// below zero for nearly parallel edges, hence the absolute value. PointParallelepiped uses it to
// decide which face of a flat box goes first.
f32x GramDeterminant(const NiPoint3 &_rkE0, const NiPoint3 &_rkE1)
{
    f32x fA = _rkE0 * _rkE0;
    f32x fB = _rkE0 * _rkE1;
    f32x fC = _rkE1 * _rkE1;
    return std::fabs(fA * fC - fB * fB);
}

// Coordinates (s, t) of the in-plane part of Q = s E0 + t E1 + h N, through cross products,
// which keep their precision for thin shapes where the Gram determinant cancels.
bool PlaneCoordinates(const NiPoint3 &_rkQ, const NiPoint3 &_rkE0, const NiPoint3 &_rkE1, const NiPoint3 &_rkNormal,
                      f32x &_rfS, f32x &_rfT)
{
    // A zero, NaN or overflowed normal gives no usable divisor. The outputs are then left
    // unwritten, so a caller must not read them after a false return.
    f32x fNormal2 = _rkNormal.SqrLength();
    if (!(fNormal2 > 0.0f) || !std::isfinite(fNormal2))
        return false;
    // Crossing Q with E1 removes the t term, and the dot with N removes the height term, leaving s
    // |N|^2. This needs N to be E0 x E1 in that order. With E0 = (2,0,0), E1 = (0,3,0), N =
    // (0,0,6) and Q = (1,1,5), s = 18/36 = 0.5 and t = 12/36 = 1/3; the height 5 has no effect.
    _rfS = (_rkQ.Cross(_rkE1) * _rkNormal) / fNormal2;
    _rfT = (_rkE0.Cross(_rkQ) * _rkNormal) / fNormal2;
    return true;
}

// Where the segment's line pierces the plane of (O; E0, E1), when it is not parallel to it.
bool LinePlaneHit(const NiSegment &_rkSegment, const NiPoint3 &_rkOrigin, const NiPoint3 &_rkE0,
                  const NiPoint3 &_rkE1, f32x &_rfR, f32x &_rfS, f32x &_rfT)
{
    const NiPoint3 &rkD = _rkSegment.m_kDirection;
    NiPoint3 kNormal = _rkE0.Cross(_rkE1);
    f32x fNormalDotD = kNormal * rkD;
    f32x fNormalLength = kNormal.Length();
    f32x fDirLength = rkD.Length();
    // The first test is relative, bounding the sine of the angle between line and plane; the
    // second is absolute and also turns away very small products. A false return means that no
    // crossing was placed, not that the shapes are apart: callers go on to measure the boundary.
    if (std::fabs(fNormalDotD) <= 1e-5f * fNormalLength * fDirLength || std::fabs(fNormalDotD) < 1e-5f)
        return false;
    // A sliver's plane is too uncertain in float to place a crossing; its boundary, which
    // the callers measure next, is within the sliver's width of it.
    if (!(kNormal.SqrLength() > 1e-6f * _rkE0.SqrLength() * _rkE1.SqrLength()))
        return false;
    NiPoint3 kDiff = _rkOrigin - _rkSegment.m_kOrigin;
    // Solves N * (S + r D - O) = 0 for r. A segment starting at height 4 with direction (0,0,-8)
    // over a plane with N = (0,0,1) gives r = -4 / -8 = 0.5. The value may lie outside 0..1, since
    // this works on the whole line; the callers check the range of r as well as of s and t.
    _rfR = (kNormal * kDiff) / fNormalDotD;
    // In-plane coordinates of the hit.
    NiPoint3 kQ = _rkSegment.m_kOrigin + rkD * _rfR - _rkOrigin;
    return PlaneCoordinates(kQ, _rkE0, _rkE1, kNormal, _rfS, _rfT);
}
} // namespace

// The direction is the full vector from one end to the other, not a unit vector, so r runs from 0
// at the origin to 1 at the far end. The other queries reach this one for every edge and end they
// measure.
f32x NiSqrDistance::PointSegment(const NiPoint3 &_rkPoint, const NiSegment &_rkSegment, f32x *_pfR)
{
    NiPoint3 kDiff = _rkPoint - _rkSegment.m_kOrigin;
    // Left undivided until both ends are ruled out. A zero-length segment gives 0 here and takes
    // the first branch, so the division below never sees a zero length. For direction (4,0,0) and
    // offset (1,2,0) the dot is 4 against a squared length of 16, so r = 0.25 and the squared
    // distance is 4.
    f32x fR = kDiff * _rkSegment.m_kDirection;
    if (fR <= 0.0f)
    {
        Put(_pfR, 0.0f);
        return std::fabs(kDiff.SqrLength());
    }
    f32x fLength = _rkSegment.m_kDirection.SqrLength();
    if (fR >= fLength)
    {
        Put(_pfR, 1.0f);
        return std::fabs((kDiff - _rkSegment.m_kDirection).SqrLength());
    }
    fR /= fLength;
    Put(_pfR, fR);
    return std::fabs((kDiff - _rkSegment.m_kDirection * fR).SqrLength());
}

f32x NiSqrDistance::SegmentSegment(const NiSegment &_rkSegment0, const NiSegment &_rkSegment1, f32x *_pfR0,
                                   f32x *_pfR1)
{
    const NiPoint3 &rkD0 = _rkSegment0.m_kDirection;
    const NiPoint3 &rkD1 = _rkSegment1.m_kDirection;
    // With this sign, kDiff + r0 D0 - r1 D1 is the vector between the two points at parameters r0
    // and r1; each distance computed directly in this method is its squared length.
    NiPoint3 kDiff = _rkSegment0.m_kOrigin - _rkSegment1.m_kOrigin;
    f32x fA = rkD0 * rkD0;
    f32x fR0, fR1;

    NiPoint3 kCross = rkD0.Cross(rkD1);
    f32x fDet = kCross.SqrLength();
    NiPoint3 kBetween = _rkSegment1.m_kOrigin - _rkSegment0.m_kOrigin;
    // An absolute bound on the squared cross product, so it depends on the lengths as well as the
    // angle. Written negated so that a NaN also counts as parallel.
    bool bParallel = !(fDet > 1e-6f);
    NiBest kBest;
    if (bParallel)
    {
        // Parallel segments can have a whole range of equally near pairs. Offering this one first
        // fixes which pair is reported, because later ties are refused.
        ParallelCandidate(_rkSegment0, _rkSegment1, fR0, fR1);
        kBest.Offer(std::fabs((kDiff + rkD0 * fR0 - rkD1 * fR1).SqrLength()), fR0, fR1);
    }
    // The unconstrained minimiser through cross products (the Gram form a c - b^2 cancels
    // for nearly parallel directions). Short segments that are not parallel at all fall
    // under the absolute parallel bound too; they are measured exactly here, after the
    // parallel candidate, which keeps every tie.
    if (fDet > 1e-10f * fA * (rkD1 * rkD1) && fDet > 0.0f)
    {
        // Crossing the vector between the origins with D1 isolates r0, and with D0 isolates r1.
        // For D0 = (2,0,0), D1 = (0,2,0) and origins apart by (1,-1,3), the cross product is
        // (0,0,4), both numerators are 8 and the divisor is 16, so r0 = r1 = 0.5 and the squared
        // distance is 9.
        fR0 = (kBetween.Cross(rkD1) * kCross) / fDet;
        fR1 = (kBetween.Cross(rkD0) * kCross) / fDet;
        if (fR0 >= 0.0f && fR0 <= 1.0f && fR1 >= 0.0f && fR1 <= 1.0f)
        {
            f32x fDist = std::fabs((kDiff + rkD0 * fR0 - rkD1 * fR1).SqrLength());
            // Inside the parameter square this is the global minimum, so the edges need no look.
            // Under the parallel bound it must still beat the candidate already held.
            if (!bParallel)
            {
                Put(_pfR0, fR0);
                Put(_pfR1, fR1);
                return fDist;
            }
            kBest.Offer(fDist, fR0, fR1);
        }
    }
    // A parallel candidate at distance zero cannot be improved on, so the four edge queries are
    // skipped.
    if (!bParallel || kBest.m_fSqrDist > 0.0f)
    {
        // The edges of the parameter square, each a point against the other segment.
        f32x fQ;
        // Each query fixes one parameter at 0 or 1 and lets PointSegment clamp the other, so the
        // four corners of the square are covered as well.
        f32x fDist = PointSegment(_rkSegment0.m_kOrigin, _rkSegment1, &fQ);
        kBest.Offer(fDist, 0.0f, fQ);
        fDist = PointSegment(_rkSegment0.m_kOrigin + rkD0, _rkSegment1, &fQ);
        kBest.Offer(fDist, 1.0f, fQ);
        fDist = PointSegment(_rkSegment1.m_kOrigin, _rkSegment0, &fQ);
        kBest.Offer(fDist, fQ, 0.0f);
        fDist = PointSegment(_rkSegment1.m_kOrigin + rkD1, _rkSegment0, &fQ);
        kBest.Offer(fDist, fQ, 1.0f);
    }
    Put(_pfR0, kBest.m_afParam[0]);
    Put(_pfR1, kBest.m_afParam[1]);
    return kBest.m_fSqrDist;
}

namespace
{
// The parallel rule: O2's projection on segment 1 when it falls inside, otherwise the end of
// segment 1 beyond which segment 2 starts, against segment 2.
void ParallelCandidate(const NiSegment &_rkSegment0, const NiSegment &_rkSegment1, f32x &_rfR0, f32x &_rfR1)
{
    const NiPoint3 &rkD0 = _rkSegment0.m_kDirection;
    const NiPoint3 &rkD1 = _rkSegment1.m_kDirection;
    f32x fA = rkD0 * rkD0;
    f32x fB = rkD0 * rkD1;
    // The first segment is a single point: its parameter is fixed at 0, and the division by fA
    // below is avoided.
    if (fA <= 0.0f)
    {
        _rfR0 = 0.0f;
        NiSqrDistance::PointSegment(_rkSegment0.m_kOrigin, _rkSegment1, &_rfR1);
        return;
    }
    // Where the second segment's origin falls along the first, in units of the first's length.
    // Inside 0..1 that origin already faces a point of the first segment, and for parallel lines
    // no pair is nearer.
    f32x fP = ((_rkSegment1.m_kOrigin - _rkSegment0.m_kOrigin) * rkD0) / fA;
    if (fP >= 0.0f && fP <= 1.0f)
    {
        _rfR0 = fP;
        _rfR1 = 0.0f;
    }
    else if (fP < 0.0f)
    {
        _rfR0 = 0.0f;
        // The second segment starts before the first. Pointing further away, its origin is its
        // nearest point; otherwise it may reach back, and PointSegment finds how far. With D0 =
        // (4,0,0), D1 = (2,0,0) and the second origin at (-3,1,0) from the first, fP = -0.75 and
        // fB = 8, so the query gives r1 = 1.
        if (fB < 0.0f)
            _rfR1 = 0.0f;
        else
            NiSqrDistance::PointSegment(_rkSegment0.m_kOrigin, _rkSegment1, &_rfR1);
    }
    else
    {
        // The mirror case past the far end: here a positive fB means that the second segment runs
        // away.
        _rfR0 = 1.0f;
        if (fB > 0.0f)
            _rfR1 = 0.0f;
        else
            NiSqrDistance::PointSegment(_rkSegment0.m_kOrigin + rkD0, _rkSegment1, &_rfR1);
    }
}
} // namespace

f32x NiSqrDistance::PointTriangle(const NiPoint3 &_rkPoint, const NiTriangle &_rkTriangle, f32x *_pfS, f32x *_pfT)
{
    const NiPoint3 &rkE0 = _rkTriangle.m_kEdge0;
    const NiPoint3 &rkE1 = _rkTriangle.m_kEdge1;
    f32x fA = rkE0 * rkE0;
    f32x fC = rkE1 * rkE1;
    NiBest kBest;
    f32x fQ, fDist;

    NiPoint3 kNormal = rkE0.Cross(rkE1);
    f32x fNormal2 = kNormal.SqrLength();
    // Without area (to float precision) the triangle is its longest edge: no region
    // computation divides by a vanishing determinant.
    if (!(fNormal2 > 1e-10f * fA * fC) || !(fNormal2 > 0.0f))
    {
        NiPoint3 kE2 = rkE1 - rkE0;
        f32x fLength2 = kE2.SqrLength();
        // With no area the three corners lie on one line, so the longest edge contains the other
        // two and one query is enough.
        if (fA >= fC && fA >= fLength2)
        {
            fDist = PointSegment(_rkPoint, NiSegment(_rkTriangle.m_kOrigin, rkE0), &fQ);
            kBest.Offer(fDist, fQ, 0.0f);
        }
        else if (fC >= fLength2)
        {
            fDist = PointSegment(_rkPoint, NiSegment(_rkTriangle.m_kOrigin, rkE1), &fQ);
            kBest.Offer(fDist, 0.0f, fQ);
        }
        else
        {
            fDist = PointSegment(_rkPoint, NiSegment(_rkTriangle.m_kOrigin + rkE0, kE2), &fQ);
            // A point q along the third edge is O + (1 - q) E0 + q E1, so q = 0.25 becomes s =
            // 0.75, t = 0.25. The same conversion appears wherever this edge is measured.
            kBest.Offer(fDist, 1.0f - fQ, fQ);
        }
    }
    else
    {
        f32x fS, fT;
        PlaneCoordinates(_rkPoint - _rkTriangle.m_kOrigin, rkE0, rkE1, kNormal, fS, fT);
        if (fS >= 0.0f && fT >= 0.0f && fS + fT <= 1.0f)
        {
            Put(_pfS, fS);
            Put(_pfT, fT);
            // The normal is not unit length, so this is the height times |N|; squaring and
            // dividing by |N|^2 removes the factor without a square root. At height 5 with |N| =
            // 6: 30^2 / 36 = 25.
            f32x fHeight = (_rkPoint - _rkTriangle.m_kOrigin) * kNormal;
            return std::fabs(fHeight * fHeight / fNormal2);
        }
        fDist = PointSegment(_rkPoint, NiSegment(_rkTriangle.m_kOrigin, rkE0), &fQ);
        kBest.Offer(fDist, fQ, 0.0f);
        fDist = PointSegment(_rkPoint, NiSegment(_rkTriangle.m_kOrigin, rkE1), &fQ);
        kBest.Offer(fDist, 0.0f, fQ);
        fDist = PointSegment(_rkPoint, NiSegment(_rkTriangle.m_kOrigin + rkE0, rkE1 - rkE0), &fQ);
        kBest.Offer(fDist, 1.0f - fQ, fQ);
    }
    Put(_pfS, kBest.m_afParam[0]);
    Put(_pfT, kBest.m_afParam[1]);
    return kBest.m_fSqrDist;
}

f32x NiSqrDistance::PointParallelogram(const NiPoint3 &_rkPoint, const NiParallelogram &_rkParallelogram, f32x *_pfS,
                                       f32x *_pfT)
{
    const NiPoint3 &rkO = _rkParallelogram.m_kOrigin;
    const NiPoint3 &rkE0 = _rkParallelogram.m_kEdge0;
    const NiPoint3 &rkE1 = _rkParallelogram.m_kEdge1;
    f32x fA = rkE0 * rkE0;
    f32x fC = rkE1 * rkE1;
    f32x fQ, fDist;

    // The Gram determinant is the squared cross product, which holds its precision.
    NiBest kBest;
    if (rkE0.Cross(rkE1).SqrLength() < 1e-5f)
    {
        // Degenerate: the longer edge first; the other edges after it, since parallel edges
        // pointing apart span more than either.
        if (fC <= fA)
        {
            fDist = PointSegment(_rkPoint, NiSegment(rkO, rkE0), &fQ);
            kBest.Offer(fDist, fQ, 0.0f);
        }
        else
        {
            fDist = PointSegment(_rkPoint, NiSegment(rkO, rkE1), &fQ);
            kBest.Offer(fDist, 0.0f, fQ);
        }
    }
    else
    {
        NiPoint3 kNormal = rkE0.Cross(rkE1);
        f32x fS, fT;
        // A failed PlaneCoordinates short-circuits the test before fS and fT are read, and the
        // edges below then supply the answer.
        if (PlaneCoordinates(_rkPoint - rkO, rkE0, rkE1, kNormal, fS, fT) && fS >= 0.0f && fS <= 1.0f && fT >= 0.0f &&
            fT <= 1.0f)
        {
            Put(_pfS, fS);
            Put(_pfT, fT);
            f32x fHeight = (_rkPoint - rkO) * kNormal;
            return std::fabs(fHeight * fHeight / kNormal.SqrLength());
        }
    }
    fDist = PointSegment(_rkPoint, NiSegment(rkO, rkE0), &fQ);
    kBest.Offer(fDist, fQ, 0.0f);
    fDist = PointSegment(_rkPoint, NiSegment(rkO, rkE1), &fQ);
    kBest.Offer(fDist, 0.0f, fQ);
    // The two sides opposite the origin start at O + E1 and O + E0, which is why their fixed
    // parameter is 1.
    fDist = PointSegment(_rkPoint, NiSegment(rkO + rkE1, rkE0), &fQ);
    kBest.Offer(fDist, fQ, 1.0f);
    fDist = PointSegment(_rkPoint, NiSegment(rkO + rkE0, rkE1), &fQ);
    kBest.Offer(fDist, 1.0f, fQ);
    Put(_pfS, kBest.m_afParam[0]);
    Put(_pfT, kBest.m_afParam[1]);
    return kBest.m_fSqrDist;
}

f32x NiSqrDistance::SegmentTriangle(const NiSegment &_rkSegment, const NiTriangle &_rkTriangle, f32x *_pfR,
                                    f32x *_pfS, f32x *_pfT)
{
    const NiPoint3 &rkO = _rkTriangle.m_kOrigin;
    const NiPoint3 &rkE0 = _rkTriangle.m_kEdge0;
    const NiPoint3 &rkE1 = _rkTriangle.m_kEdge1;
    f32x fR, fS, fT;
    // LinePlaneHit comes first because fR, fS and fT hold nothing until it succeeds. A crossing
    // within both the segment and the triangle is contact, so the distance is zero.
    if (LinePlaneHit(_rkSegment, rkO, rkE0, rkE1, fR, fS, fT) && fR >= 0.0f && fR <= 1.0f && fS >= 0.0f &&
        fT >= 0.0f && fS + fT <= 1.0f)
    {
        Put(_pfR, fR);
        Put(_pfS, fS);
        Put(_pfT, fT);
        return 0.0f;
    }

    NiBest kBest;
    f32x fQ, fDist;
    // Without a crossing, the nearest pair involves a triangle edge or an end of the segment. fQ
    // is the position along the edge and is put into s, t or both, depending on the edge.
    fDist = SegmentSegment(_rkSegment, NiSegment(rkO, rkE0), &fR, &fQ);
    kBest.Offer(fDist, fR, fQ, 0.0f);
    fDist = SegmentSegment(_rkSegment, NiSegment(rkO, rkE1), &fR, &fQ);
    kBest.Offer(fDist, fR, 0.0f, fQ);
    fDist = SegmentSegment(_rkSegment, NiSegment(rkO + rkE0, rkE1 - rkE0), &fR, &fQ);
    kBest.Offer(fDist, fR, 1.0f - fQ, fQ);
    // The ends are needed when the segment hovers over the interior: a short one above the middle
    // of a large triangle is far from every edge, yet its ends project inside.
    fDist = PointTriangle(_rkSegment.m_kOrigin, _rkTriangle, &fS, &fT);
    kBest.Offer(fDist, 0.0f, fS, fT);
    fDist = PointTriangle(_rkSegment.m_kOrigin + _rkSegment.m_kDirection, _rkTriangle, &fS, &fT);
    kBest.Offer(fDist, 1.0f, fS, fT);
    Put(_pfR, kBest.m_afParam[0]);
    Put(_pfS, kBest.m_afParam[1]);
    Put(_pfT, kBest.m_afParam[2]);
    return kBest.m_fSqrDist;
}

f32x NiSqrDistance::SegmentParallelogram(const NiSegment &_rkSegment, const NiParallelogram &_rkParallelogram,
                                         f32x *_pfR, f32x *_pfS, f32x *_pfT)
{
    const NiPoint3 &rkO = _rkParallelogram.m_kOrigin;
    const NiPoint3 &rkE0 = _rkParallelogram.m_kEdge0;
    const NiPoint3 &rkE1 = _rkParallelogram.m_kEdge1;
    f32x fR, fS, fT;
    // Unlike the triangle's s + t <= 1, s and t are each limited to 1 on their own here.
    if (LinePlaneHit(_rkSegment, rkO, rkE0, rkE1, fR, fS, fT) && fR >= 0.0f && fR <= 1.0f && fS >= 0.0f &&
        fS <= 1.0f && fT >= 0.0f && fT <= 1.0f)
    {
        Put(_pfR, fR);
        Put(_pfS, fS);
        Put(_pfT, fT);
        return 0.0f;
    }

    NiBest kBest;
    f32x fQ, fDist;
    fDist = SegmentSegment(_rkSegment, NiSegment(rkO, rkE0), &fR, &fQ);
    kBest.Offer(fDist, fR, fQ, 0.0f);
    fDist = SegmentSegment(_rkSegment, NiSegment(rkO, rkE1), &fR, &fQ);
    kBest.Offer(fDist, fR, 0.0f, fQ);
    fDist = SegmentSegment(_rkSegment, NiSegment(rkO + rkE1, rkE0), &fR, &fQ);
    kBest.Offer(fDist, fR, fQ, 1.0f);
    fDist = SegmentSegment(_rkSegment, NiSegment(rkO + rkE0, rkE1), &fR, &fQ);
    kBest.Offer(fDist, fR, 1.0f, fQ);
    // As with the triangle, the two ends cover a segment lying over the interior, and they come
    // after the edges, so an edge keeps a tie.
    fDist = PointParallelogram(_rkSegment.m_kOrigin, _rkParallelogram, &fS, &fT);
    kBest.Offer(fDist, 0.0f, fS, fT);
    fDist = PointParallelogram(_rkSegment.m_kOrigin + _rkSegment.m_kDirection, _rkParallelogram, &fS, &fT);
    kBest.Offer(fDist, 1.0f, fS, fT);
    Put(_pfR, kBest.m_afParam[0]);
    Put(_pfS, kBest.m_afParam[1]);
    Put(_pfT, kBest.m_afParam[2]);
    return kBest.m_fSqrDist;
}

f32x NiSqrDistance::TriangleParallelogram(const NiTriangle &_rkTriangle, const NiParallelogram &_rkParallelogram,
                                          f32x *_pfS, f32x *_pfT, f32x *_pfU, f32x *_pfV)
{
    const NiPoint3 &rkO = _rkTriangle.m_kOrigin;
    const NiPoint3 &rkE0 = _rkTriangle.m_kEdge0;
    const NiPoint3 &rkE1 = _rkTriangle.m_kEdge1;
    const NiPoint3 &rkP = _rkParallelogram.m_kOrigin;
    const NiPoint3 &rkF0 = _rkParallelogram.m_kEdge0;
    const NiPoint3 &rkF1 = _rkParallelogram.m_kEdge1;
    NiBest kBest;
    f32x fQ, fA, fB, fDist;

    // Three triangle edges against the parallelogram, then its four edges against the triangle.
    // Flat shapes that cross do so along an edge of one of them, and shapes that are apart have a
    // nearest pair with a point on some edge, so no face-to-face case is needed.
    fDist = SegmentParallelogram(NiSegment(rkO, rkE0), _rkParallelogram, &fQ, &fA, &fB);
    kBest.Offer(fDist, fQ, 0.0f, fA, fB);
    fDist = SegmentParallelogram(NiSegment(rkO, rkE1), _rkParallelogram, &fQ, &fA, &fB);
    kBest.Offer(fDist, 0.0f, fQ, fA, fB);
    fDist = SegmentParallelogram(NiSegment(rkO + rkE0, rkE1 - rkE0), _rkParallelogram, &fQ, &fA, &fB);
    kBest.Offer(fDist, 1.0f - fQ, fQ, fA, fB);
    // The roles swap here: fA and fB are now the triangle's s and t, and fQ runs along the
    // parallelogram's edge. The stored order stays s, t, u, v.
    fDist = SegmentTriangle(NiSegment(rkP, rkF0), _rkTriangle, &fQ, &fA, &fB);
    kBest.Offer(fDist, fA, fB, fQ, 0.0f);
    fDist = SegmentTriangle(NiSegment(rkP, rkF1), _rkTriangle, &fQ, &fA, &fB);
    kBest.Offer(fDist, fA, fB, 0.0f, fQ);
    fDist = SegmentTriangle(NiSegment(rkP + rkF1, rkF0), _rkTriangle, &fQ, &fA, &fB);
    kBest.Offer(fDist, fA, fB, fQ, 1.0f);
    fDist = SegmentTriangle(NiSegment(rkP + rkF0, rkF1), _rkTriangle, &fQ, &fA, &fB);
    kBest.Offer(fDist, fA, fB, 1.0f, fQ);
    Put(_pfS, kBest.m_afParam[0]);
    Put(_pfT, kBest.m_afParam[1]);
    Put(_pfU, kBest.m_afParam[2]);
    Put(_pfV, kBest.m_afParam[3]);
    return kBest.m_fSqrDist;
}

namespace
{
// Cramer's rule for P - O = a E0 + b E1 + c E2, unscaled: the parameters times D, the
// determinant of the edges' Gram matrix (the squared triple product V). Written with triple
// products, which keep their precision where the Gram entries cancel.
f32x Cramer(const NiPoint3 &_rkDiff, const NiParallelepiped &_rkBox, f32x _afParam[3])
{
    const NiPoint3 &rkE0 = _rkBox.m_kEdge0;
    const NiPoint3 &rkE1 = _rkBox.m_kEdge1;
    const NiPoint3 &rkE2 = _rkBox.m_kEdge2;
    NiPoint3 kC12 = rkE1.Cross(rkE2);
    // The signed volume, negative when the edges form a left-handed set. Multiplying each
    // numerator by it cancels that sign, so callers can compare against 0 and V^2 for either
    // handedness. For edges (2,0,0), (0,3,0), (0,0,1) and a point 1 along x, V = 6, the numerator
    // is 3 * 6 = 18, and 18 / 36 gives a = 0.5.
    f32x fV = rkE0 * kC12;
    _afParam[0] = (_rkDiff * kC12) * fV;
    _afParam[1] = (rkE0 * _rkDiff.Cross(rkE2)) * fV;
    _afParam[2] = (rkE0 * rkE1.Cross(_rkDiff)) * fV;
    return fV * fV;
}

// One face of a parallelepiped: the fixed parameter's index and value, and the face's origin
// and edges; the face's (s, t) fill the other two parameters in order.
void OfferFace(NiBest &_rkBest, const NiPoint3 &_rkPoint, const NiParallelepiped &_rkBox, i32x _iFixed, f32x _fValue)
{
    const NiPoint3 *apkE[3] = {&_rkBox.m_kEdge0, &_rkBox.m_kEdge1, &_rkBox.m_kEdge2};
    // The two free indices in rising order: fixing 0 leaves 1 and 2, fixing 1 leaves 0 and 2,
    // fixing 2 leaves 0 and 1.
    i32x i0 = _iFixed == 0 ? 1 : 0;
    i32x i1 = _iFixed == 2 ? 1 : 2;
    NiPoint3 kOrigin = _rkBox.m_kOrigin;
    // Exact comparison is sound because callers pass the literals 0.0f and 1.0f.
    if (_fValue == 1.0f)
        kOrigin += *apkE[_iFixed];
    f32x fS, fT;
    f32x fDist = NiSqrDistance::PointParallelogram(_rkPoint, NiParallelogram(kOrigin, *apkE[i0], *apkE[i1]), &fS, &fT);
    f32x afParam[3];
    afParam[_iFixed] = _fValue;
    afParam[i0] = fS;
    afParam[i1] = fT;
    _rkBest.Offer(fDist, afParam[0], afParam[1], afParam[2]);
}
} // namespace

f32x NiSqrDistance::PointParallelepiped(const NiPoint3 &_rkPoint, const NiParallelepiped &_rkBox, f32x *_pfA,
                                        f32x *_pfB, f32x *_pfC)
{
    f32x afParam[3];
    f32x fDet = Cramer(_rkPoint - _rkBox.m_kOrigin, _rkBox, afParam);
    NiBest kBest;
    if (fDet >= 1e-5f)
    {
        i32x aiClass[3];
        // Class 0 is below the slab, 1 within it and 2 above it. The bounds are 0 and fDet because
        // the parameters are still scaled by fDet; the division waits for the case that needs it.
        for (i32x i = 0; i < 3; i++)
            aiClass[i] = afParam[i] < 0.0f ? 0 : (afParam[i] > fDet ? 2 : 1);
        if (aiClass[0] == 1 && aiClass[1] == 1 && aiClass[2] == 1)
        {
            Put(_pfA, afParam[0] / fDet);
            Put(_pfB, afParam[1] / fDet);
            Put(_pfC, afParam[2] / fDet);
            return 0.0f;
        }
        // The nearest point lies on a face whose side the point is beyond.
        for (i32x i = 0; i < 3; i++)
        {
            // The point is outside at least one slab here, so between one and three faces are
            // offered. Classes 0, 1, 2 measure the face a = 0 and the face c = 1.
            if (aiClass[i] != 1)
                OfferFace(kBest, _rkPoint, _rkBox, i, aiClass[i] == 0 ? 0.0f : 1.0f);
        }
    }
    else
    {
        // Flat: the solid is covered by its six faces; the one that spans it best comes
        // first so that it wins ties.
        if (GramDeterminant(_rkBox.m_kEdge1, _rkBox.m_kEdge2) > 1e-5f)
            OfferFace(kBest, _rkPoint, _rkBox, 0, 0.0f);
        OfferFace(kBest, _rkPoint, _rkBox, 2, 0.0f);
        OfferFace(kBest, _rkPoint, _rkBox, 1, 0.0f);
        OfferFace(kBest, _rkPoint, _rkBox, 0, 0.0f);
        OfferFace(kBest, _rkPoint, _rkBox, 2, 1.0f);
        OfferFace(kBest, _rkPoint, _rkBox, 1, 1.0f);
        OfferFace(kBest, _rkPoint, _rkBox, 0, 1.0f);
    }
    Put(_pfA, kBest.m_afParam[0]);
    Put(_pfB, kBest.m_afParam[1]);
    Put(_pfC, kBest.m_afParam[2]);
    return kBest.m_fSqrDist;
}

f32x NiSqrDistance::SegmentParallelepiped(const NiSegment &_rkSegment, const NiParallelepiped &_rkBox, f32x *_pfR,
                                          f32x *_pfA, f32x *_pfB, f32x *_pfC)
{
    const NiPoint3 &rkO = _rkBox.m_kOrigin;
    const NiPoint3 &rkE0 = _rkBox.m_kEdge0;
    const NiPoint3 &rkE1 = _rkBox.m_kEdge1;
    const NiPoint3 &rkE2 = _rkBox.m_kEdge2;
    // The corner opposite the origin. The last three faces are measured from it along negated
    // edges, so their parameters count backwards.
    NiPoint3 kFar = rkO + rkE0 + rkE1 + rkE2;
    NiBest kBest;
    f32x fR, fS, fT;

    // Measures one face, converts its s and t to box parameters and offers them behind r. On a
    // face from the far corner s = 0.25 becomes 0.75. Returns true on exact contact.
    auto Face = [&](const NiPoint3 &_rkOrigin, const NiPoint3 &_rkF0, const NiPoint3 &_rkF1, i32x _iFace) {
        f32x fDist = SegmentParallelogram(_rkSegment, NiParallelogram(_rkOrigin, _rkF0, _rkF1), &fR, &fS, &fT);
        f32x afParam[3];
        switch (_iFace)
        {
        case 0: afParam[0] = fS; afParam[1] = fT; afParam[2] = 0.0f; break;
        case 1: afParam[0] = fS; afParam[1] = 0.0f; afParam[2] = fT; break;
        case 2: afParam[0] = 0.0f; afParam[1] = fS; afParam[2] = fT; break;
        case 3: afParam[0] = 1.0f - fS; afParam[1] = 1.0f - fT; afParam[2] = 1.0f; break;
        case 4: afParam[0] = 1.0f - fS; afParam[1] = 1.0f; afParam[2] = 1.0f - fT; break;
        default: afParam[0] = 1.0f; afParam[1] = 1.0f - fS; afParam[2] = 1.0f - fT; break;
        }
        kBest.Offer(fDist, fR, afParam[0], afParam[1], afParam[2]);
        return fDist == 0.0f;
    };

    // The || chain stops at the first face touched, since zero cannot be improved on.
    bool bTouch = Face(rkO, rkE0, rkE1, 0) || Face(rkO, rkE0, rkE2, 1) || Face(rkO, rkE1, rkE2, 2) ||
                  Face(kFar, -rkE0, -rkE1, 3) || Face(kFar, -rkE0, -rkE2, 4) || Face(kFar, -rkE1, -rkE2, 5);
    f32x fResult = kBest.m_fSqrDist;
    // A segment that touches no face is either wholly inside or wholly outside, so testing one of
    // its points settles which.
    if (!bTouch)
    {
        f32x afParam[3];
        f32x fDet = Cramer(_rkSegment.GetPoint(kBest.m_afParam[0]) - rkO, _rkBox, afParam);
        bool bInside = true;
        for (i32x i = 0; i < 3; i++)
            bInside = bInside && afParam[i] >= 0.0f && afParam[i] <= fDet;
        // A flat box has fDet = 0 and every scaled parameter 0, which would pass the range test
        // above; requiring a positive fDet keeps such a box from counting as containing the point.
        if (bInside && fDet > 0.0f)
            fResult = 0.0f;
    }
    // For a segment wholly inside, the distance is zero while the parameters remain those of the
    // nearest face pair.
    Put(_pfR, kBest.m_afParam[0]);
    Put(_pfA, kBest.m_afParam[1]);
    Put(_pfB, kBest.m_afParam[2]);
    Put(_pfC, kBest.m_afParam[3]);
    return fResult;
}

// Looks for a piece of the interval where the function falls from not below -0.001 to under 0.001.
// The earlier half is searched completely before the later one, so the first such piece found is
// the earliest at that resolution. Depth 3 costs at most 7 evaluations and goes down to eighths; a
// dip that lies between samples is not seen. On failure the outputs are untouched.
bool NiRootFinder::Bracket(i32x _iDepth, f32x _fT0, f32x _fF0, f32x _fT1, f32x _fF1, f32x &_rfT0, f32x &_rfT1,
                           f32x &_rfF0, f32x &_rfF1)
{
    if (_fF0 >= -0.001f && _fF1 < 0.001f)
    {
        _rfT0 = _fT0;
        _rfT1 = _fT1;
        _rfF0 = _fF0;
        _rfF1 = _fF1;
        return true;
    }
    if (_iDepth <= 0)
        return false;
    f32x fTm = (_fT0 + _fT1) * 0.5f;
    f32x fFm = m_pfnF(fTm, m_pvData);
    if (Bracket(_iDepth - 1, _fT0, _fF0, fTm, fFm, _rfT0, _rfT1, _rfF0, _rfF1))
        return true;
    return Bracket(_iDepth - 1, fTm, fFm, _fT1, _fF1, _rfT0, _rfT1, _rfF0, _rfF1);
}

bool NiRootFinder::FindFirstRoot(f32x _fT0, f32x _fF0, f32x _fT1, f32x _fF1, f32x &_rfRoot)
{
    if (_fF1 >= -0.001f)
    {
        // The same variables serve as inputs and outputs. That works because Bracket takes its
        // inputs by value, so its writes cannot disturb them.
        if (!Bracket(m_iMaxDepth, _fT0, _fF0, _fT1, _fF1, _fT0, _fT1, _fF0, _fF1))
            return false;
    }
    // The start is tested before the end, so when both are within tolerance the earlier time is
    // returned.
    if (std::fabs(_fF0) <= 0.001f)
    {
        _rfRoot = _fT0;
        return true;
    }
    if (std::fabs(_fF1) <= 0.001f)
    {
        _rfRoot = _fT1;
        return true;
    }
    if (_fF0 >= -0.001f && _fF1 < 0.001f)
    {
        // The latest midpoint whose value was not below -0.001. It begins at the start of the
        // interval, so there is an answer even if every midpoint falls below that.
        f32x fRemembered = _fT0;
        f32x fTm = _fT0;
        f32x fFm = 0.0f;
        for (i32x i = 0; i < m_iMaxIterations; i++)
        {
            fTm = (_fT0 + _fT1) * 0.5f;
            fFm = m_pfnF(fTm, m_pvData);
            // Testing the earlier half first keeps the search on the first crossing. For 3 - 8t on
            // 0..1 the midpoints are 0.5 (value -1, end moves), 0.25 (value 1, start moves) and
            // 0.375 (value 0, end moves), each halving the interval.
            if (_fF0 >= -0.001f && fFm < 0.001f)
            {
                _fT1 = fTm;
                _fF1 = fFm;
            }
            else if (fFm >= -0.001f && _fF1 < 0.001f)
            {
                _fT0 = fTm;
                _fF0 = fFm;
            }
            else
            {
                break;
            }
            if (fFm >= -0.001f)
                fRemembered = fTm;
        }
        // When the last midpoint is under 0.001 it may already be past the crossing, so the
        // remembered time is returned instead. With no iterations allowed that is the start of the
        // interval.
        _rfRoot = m_iMaxIterations <= 0 || fFm < 0.001f ? fRemembered : fTm;
        return true;
    }
    // In contact over the whole interval.
    _rfRoot = 0.0f;
    return true;
}
