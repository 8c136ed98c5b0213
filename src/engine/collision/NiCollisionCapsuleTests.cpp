// Capsule tests against a sphere, a capsule and a triangle, through the capsule's inner segment.
#include "engine/collision/NiCollisionPairs.h"
#include <cmath>

namespace
{
// Decides whether, and when, a moving capsule meets a sphere, another capsule or a triangle,
// treating a capsule as a line segment thickened by its radius. The test functions compare a
// squared distance to the swept shape with the squared radius or radius sum. The find functions
// also give a contact time, point and normals: a moving capsule pair is reduced to capsule against
// sphere, and that to sphere against sphere, while the triangle case searches for the root of a
// distance function. Velocities are subtracted first, so one shape can be held still. The volume
// casts are unchecked, so callers must pass the volume kind each function expects.
const NiCapsuleVolume &Capsule(const NiCollisionVolume &_rkV)
{
    return static_cast<const NiCapsuleVolume &>(_rkV);
}

NiPoint3 Unit(const NiPoint3 &_rkV)
{
    NiPoint3 kUnit = _rkV;
    kUnit.Unitize();
    return kUnit;
}

bool FindSpheres(f32x _fTime, f32x _fRadiusA, const NiPoint3 &_rkCenterA, const NiPoint3 &_rkVelocityA,
                 NiCollisionVolume &_rkB, const NiPoint3 &_rkVelocityB, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                 bool _bComputeNormals, NiPoint3 &_rkNormalA, NiPoint3 &_rkNormalB)
{
    NiSphereVolume kSphere(_fRadiusA, _rkCenterA);
    return NiFindSphereSphere(_fTime, kSphere, _rkVelocityA, _rkB, _rkVelocityB, _rfContactTime, _rkContactPoint,
                              _bComputeNormals, _rkNormalA, _rkNormalB);
}
} // namespace

// Capsule with sphere.

bool NiTestCapsuleSphere(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                         const NiPoint3 &_rkVelocityB)
{
    const NiCapsuleVolume &rkCap = Capsule(_rkA);
    const NiSphereVolume &rkS = static_cast<const NiSphereVolume &>(_rkB);
    NiPoint3 kW = _rkVelocityB - _rkVelocityA;
    f32x fSum = rkCap.m_fRadius + rkS.m_fRadius;
    f32x fDist;
    // Without relative motion the swept segment would shrink to a point, so a plain point query is
    // used instead.
    if (kW == NiPoint3::ZERO)
        fDist = NiSqrDistance::PointSegment(rkS.m_kCenter, rkCap.GetSegment(), nullptr);
    else
        fDist = NiSqrDistance::SegmentSegment(NiSegment(rkS.m_kCenter, kW * _fTime), rkCap.GetSegment(), nullptr,
                                              nullptr);
    // Comparing squares avoids a root, and touching counts: radii 1 and 2 at distance 3 give 9 <=
    // 9.
    return fDist <= fSum * fSum;
}

bool NiFindCapsuleSphere(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                         const NiPoint3 &_rkVelocityB, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                         bool _bComputeNormals, NiPoint3 &_rkNormalA, NiPoint3 &_rkNormalB)
{
    const NiCapsuleVolume &rkCap = Capsule(_rkA);
    const NiSphereVolume &rkS = static_cast<const NiSphereVolume &>(_rkB);
    NiSegment kSegment = rkCap.GetSegment();
    f32x fR = rkCap.m_fRadius;
    NiPoint3 kW = _rkVelocityB - _rkVelocityA;
    f32x fSum = fR + rkS.m_fRadius;
    f32x fSqrSum = fSum * fSum;

    f32x fQ;
    f32x fDist = NiSqrDistance::PointSegment(rkS.m_kCenter, kSegment, &fQ);
    // Already overlapping at the start: a sphere at the segment point nearest the centre stands
    // for the capsule. An exact touch falls through to the motion checks below.
    if (fDist < fSqrSum)
        return FindSpheres(_fTime, fR, kSegment.GetPoint(fQ), _rkVelocityA, _rkB, _rkVelocityB, _rfContactTime,
                           _rkContactPoint, _bComputeNormals, _rkNormalA, _rkNormalB);
    if (kW == NiPoint3::ZERO)
        return false;
    f32x fSwept;
    // This overwrites fQ, which from here on is the capsule point nearest the whole path, not
    // nearest the starting centre.
    fDist = NiSqrDistance::SegmentSegment(NiSegment(rkS.m_kCenter, kW * _fTime), kSegment, &fSwept, &fQ);
    if (fDist > fSqrSum)
        return false;

    // Spheres of the capsule's radius stand for it: both ends, then its point nearest the path.
    if (!FindSpheres(_fTime, fR, kSegment.m_kOrigin, _rkVelocityA, _rkB, _rkVelocityB, _rfContactTime, _rkContactPoint,
                     _bComputeNormals, _rkNormalA, _rkNormalB))
        _rfContactTime = 2.0f * _fTime;
    // The segment's direction carries its full length, so origin plus direction is the far end.
    NiPoint3 akCenters[2] = {kSegment.m_kOrigin + kSegment.m_kDirection, kSegment.GetPoint(fQ)};
    // An fQ of 0 or 1 means the nearest point is itself an end, so only the far end is left to
    // try. An fQ of 0.4 adds the inner point as a second candidate.
    i32x iCandidates = fQ == 0.0f || fQ == 1.0f ? 1 : 2;
    for (i32x i = 0; i < iCandidates; i++)
    {
        // Each candidate writes to locals, so a later or missed contact can't overwrite the best
        // one found so far.
        f32x fTime;
        NiPoint3 kPoint, kNormalA, kNormalB;
        // Keeps the earliest hit. If the first end missed, _rfContactTime holds twice the step,
        // such as 2 for a step of 1, so a hit within the step replaces it.
        if (FindSpheres(_fTime, fR, akCenters[i], _rkVelocityA, _rkB, _rkVelocityB, fTime, kPoint, _bComputeNormals,
                        kNormalA, kNormalB) &&
            fTime < _rfContactTime)
        {
            _rfContactTime = fTime;
            _rkContactPoint = kPoint;
            if (_bComputeNormals)
            {
                _rkNormalA = kNormalA;
                _rkNormalB = kNormalB;
            }
        }
    }
    return true;
}

// Capsule with capsule.

bool NiTestCapsuleCapsule(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                          const NiPoint3 &_rkVelocityB)
{
    const NiCapsuleVolume &rkA = Capsule(_rkA);
    const NiCapsuleVolume &rkB = Capsule(_rkB);
    NiPoint3 kW = _rkVelocityB - _rkVelocityA;
    f32x fSum = rkA.m_fRadius + rkB.m_fRadius;
    f32x fDist;
    // B's segment swept along the relative motion covers a parallelogram. At rest that would be
    // flat, so the two segments are compared directly.
    if (kW == NiPoint3::ZERO)
        fDist = NiSqrDistance::SegmentSegment(rkA.GetSegment(), rkB.GetSegment(), nullptr, nullptr);
    else
        fDist = NiSqrDistance::SegmentParallelogram(
            rkA.GetSegment(), NiParallelogram(rkB.m_kSegmentOrigin, rkB.m_kSegmentDirection, kW * _fTime), nullptr,
            nullptr, nullptr);
    return fDist <= fSum * fSum;
}

// With relative motion, A is replaced by one sphere at its point nearest B's sweep and the work
// passes to NiFindCapsuleSphere. At rest the contact is built here from the two nearest segment
// points.
bool NiFindCapsuleCapsule(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                          const NiPoint3 &_rkVelocityB, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                          bool _bComputeNormals, NiPoint3 &_rkNormalA, NiPoint3 &_rkNormalB)
{
    const NiCapsuleVolume &rkA = Capsule(_rkA);
    const NiCapsuleVolume &rkB = Capsule(_rkB);
    NiPoint3 kW = _rkVelocityB - _rkVelocityA;
    f32x fSum = rkA.m_fRadius + rkB.m_fRadius;
    NiSegment kSegmentA = rkA.GetSegment();
    if (!(kW == NiPoint3::ZERO))
    {
        f32x fR;
        f32x fDist = NiSqrDistance::SegmentParallelogram(
            kSegmentA, NiParallelogram(rkB.m_kSegmentOrigin, rkB.m_kSegmentDirection, kW * _fTime), &fR, nullptr,
            nullptr);
        if (fDist > fSum * fSum)
            return false;
        NiSphereVolume kSphere(rkA.m_fRadius, kSegmentA.GetPoint(fR));
        // B is the capsule in this call, so the volumes, velocities and normals are all passed in
        // swapped order. Swapping only some of them would give the caller reversed normals.
        return NiFindCapsuleSphere(_fTime, _rkB, _rkVelocityB, kSphere, _rkVelocityA, _rfContactTime, _rkContactPoint,
                                   _bComputeNormals, _rkNormalB, _rkNormalA);
    }
    f32x fR0, fR1;
    f32x fDist = NiSqrDistance::SegmentSegment(kSegmentA, rkB.GetSegment(), &fR0, &fR1);
    if (fDist > fSum * fSum)
        return false;
    NiPoint3 kP1 = kSegmentA.GetPoint(fR0);
    NiPoint3 kP2 = rkB.GetSegment().GetPoint(fR1);
    _rfContactTime = 0.0f;
    // The contact is the midpoint of the nearest axis points, whatever the radii: (0,0,0) and
    // (0,0,4) give (0,0,2).
    _rkContactPoint = (kP1 + kP2) * 0.5f;
    if (_bComputeNormals)
    {
        // A's normal points towards B. Crossing segments give a zero difference with no direction,
        // so a fixed axis is used.
        _rkNormalA = kP1 == kP2 ? NiPoint3::UNIT_Z : Unit(kP2 - kP1);
        _rkNormalB = -_rkNormalA;
    }
    return true;
}

// Capsule with triangle.

namespace
{
// Carries the search state through the root finder's void pointer. The segment and triangle stay
// at their starting places, and m_kVelocity is the capsule's motion relative to the triangle.
struct CapsuleTriangleSearch
{
    NiSegment m_kSegment;
    NiPoint3 m_kVelocity;
    NiTriangle m_kTriangle;
    f32x m_fSqrRadius;
    // Triangle coordinates of the nearest point, rewritten by every Evaluate call, so they belong
    // to the last time evaluated.
    f32x m_fS;
    f32x m_fT;

    // Gives squared distance minus squared radius: positive when apart, zero at touch, negative in
    // overlap. With radius 2, distance 3 gives 5 and distance 1 gives -3.
    static f32x Evaluate(f32x _fTime, void *_pvData)
    {
        CapsuleTriangleSearch *pk = static_cast<CapsuleTriangleSearch *>(_pvData);
        NiSegment kMoved(pk->m_kSegment.m_kOrigin + pk->m_kVelocity * _fTime, pk->m_kSegment.m_kDirection);
        return NiSqrDistance::SegmentTriangle(kMoved, pk->m_kTriangle, nullptr, &pk->m_fS, &pk->m_fT) -
               pk->m_fSqrRadius;
    }
};

// False when the capsule's reach stays clear of the triangle's plane for the whole step.
bool PlanePreCheck(f32x _fTime, const NiCapsuleVolume &_rkCap, const NiTriangle &_rkTriangle, const NiPoint3 &_rkW)
{
    f32x fReach = _rkCap.m_fExtent > _rkCap.m_fRadius ? _rkCap.m_fExtent : _rkCap.m_fRadius;
    NiPoint3 kN = _rkTriangle.m_kEdge1.Cross(_rkTriangle.m_kEdge0);
    const NiPoint3 &rkC = _rkCap.m_kCenter;
    const NiPoint3 &rkP0 = _rkTriangle.m_kOrigin;
    f32x fHeight = kN * rkC - kN * rkP0;
    // Both sides carry the squared normal length, so no root is needed yet: normal length 2, reach
    // 3 and height 4 give 36 < 64, out of reach. A triangle without area has a zero normal and
    // returns here, before Unitize.
    if (!(kN.SqrLength() * fReach * fReach < fHeight * fHeight))
        return true;
    kN.Unitize();
    f32x fPlane = kN * rkP0;
    if (kN * rkC > fPlane)
    {
        // Out of reach on the normal's side, only motion against the normal can bring contact.
        if (!(_rkW * kN < 0.0f))
            return false;
        // kQ is the reach's closest point to the plane. Motion is straight, so being clear at both
        // ends of the step means clear throughout. With the plane at 0 and kQ at 3, moving by -1
        // is rejected, while moving by -4 crosses and passes.
        NiPoint3 kQ = rkC - kN * fReach;
        return !(kQ * kN > fPlane + 0.001f && (kQ + _rkW * _fTime) * kN > fPlane + 0.001f);
    }
    if (!(_rkW * kN > 0.0f))
        return false;
    NiPoint3 kQ = rkC + kN * fReach;
    return !(kQ * kN < fPlane - 0.001f && (kQ + _rkW * _fTime) * kN < fPlane - 0.001f);
}
} // namespace

bool NiTestCapsuleTriangle(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                           const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                           const NiPoint3 &_rkTriangleVelocity)
{
    const NiCapsuleVolume &rkCap = Capsule(_rkVolume);
    NiTriangle kTriangle(_rkP0, _rkP1 - _rkP0, _rkP2 - _rkP0);
    NiPoint3 kW = _rkVelocity - _rkTriangleVelocity;
    // The plane check spares the costlier distance query when the capsule can't get near the
    // plane.
    if (!PlanePreCheck(_fTime, rkCap, kTriangle, kW))
        return false;
    f32x fDist;
    if (kW == NiPoint3::ZERO)
        fDist = NiSqrDistance::SegmentTriangle(rkCap.GetSegment(), kTriangle, nullptr, nullptr, nullptr);
    else
        fDist = NiSqrDistance::TriangleParallelogram(
            kTriangle, NiParallelogram(rkCap.m_kSegmentOrigin, rkCap.m_kSegmentDirection, kW * _fTime), nullptr,
            nullptr, nullptr, nullptr);
    return fDist <= rkCap.m_fRadius * rkCap.m_fRadius;
}

bool NiFindCapsuleTriangle(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                           const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                           const NiPoint3 &_rkTriangleVelocity, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                           bool _bComputeNormals, NiPoint3 &_rkVolumeNormal, NiPoint3 &_rkTriangleNormal)
{
    const NiCapsuleVolume &rkCap = Capsule(_rkVolume);
    CapsuleTriangleSearch kSearch;
    kSearch.m_kSegment = rkCap.GetSegment();
    kSearch.m_kVelocity = _rkVelocity - _rkTriangleVelocity;
    kSearch.m_kTriangle = NiTriangle(_rkP0, _rkP1 - _rkP0, _rkP2 - _rkP0);
    kSearch.m_fSqrRadius = rkCap.m_fRadius * rkCap.m_fRadius;
    const NiPoint3 &rkE0 = kSearch.m_kTriangle.m_kEdge0;
    const NiPoint3 &rkE1 = kSearch.m_kTriangle.m_kEdge1;

    // Also sets m_fS and m_fT for time 0, which the contact point uses when the shapes already
    // touch and no search runs.
    f32x fF0 = CapsuleTriangleSearch::Evaluate(0.0f, &kSearch);
    f32x fTime = 0.0f;
    if (fF0 > 0.0f)
    {
        const NiPoint3 &rkW = kSearch.m_kVelocity;
        // Shapes that start apart and barely move are taken as missing: a speed of 0.001 over a
        // step of 1 gives 0.000001, below the limit.
        if (rkW.SqrLength() * _fTime <= 0.00001f)
            return false;
        if (!PlanePreCheck(_fTime, rkCap, kSearch.m_kTriangle, rkW))
            return false;
        NiRootFinder kFinder(&CapsuleTriangleSearch::Evaluate, NiCollisionSearchDepth(rkW.Length(), 2), 4, &kSearch);
        f32x fF1 = CapsuleTriangleSearch::Evaluate(_fTime, &kSearch);
        if (!kFinder.FindFirstRoot(0.0f, fF0, _fTime, fF1, fTime))
            return false;
    }
    _rfContactTime = fTime;
    // The search ran relative to the triangle, so its own motion up to the contact is added back.
    // Coordinates 0.25 and 0.5 on edges (4,0,0) and (0,4,0) give an offset of (1,2,0). Another
    // Evaluate call before this line would change the point.
    _rkContactPoint = _rkP0 + _rkTriangleVelocity * fTime + rkE0 * kSearch.m_fS + rkE1 * kSearch.m_fT;
    if (_bComputeNormals)
    {
        // The normals follow the triangle's winding, not the side the capsule comes from.
        _rkTriangleNormal = kSearch.m_kTriangle.GetUnitNormal();
        _rkVolumeNormal = -_rkTriangleNormal;
    }
    return true;
}
