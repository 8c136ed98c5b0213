// Sphere, half-space and union pair tests, and their triangle variants.
#include "engine/collision/NiCollisionPairs.h"
#include <cmath>

namespace
{
// Decides whether and when moving spheres, half-spaces, unions and triangles meet, mostly in
// closed form on the relative velocity of the two bodies. Volumes arrive as base references and
// are cast without a check, so the caller must pass the types in the order of the function's name.
// The Find functions here handle bodies that already touch first, with contact time 0, then reject
// motion that cannot close the gap in time, and only then compute a later contact. Sphere against
// triangle is the exception to the closed form: it searches numerically for the root of a distance
// function. Unions do no geometry themselves but pass their children back through
// NiCollisionVolume's dispatch and record which child was hit.
const NiSphereVolume &Sphere(const NiCollisionVolume &_rkV)
{
    return static_cast<const NiSphereVolume &>(_rkV);
}
// The half-space is the side its plane normal points to: the points whose signed distance from the
// plane is zero or more.
const NiHalfSpaceVolume &HalfSpace(const NiCollisionVolume &_rkV)
{
    return static_cast<const NiHalfSpaceVolume &>(_rkV);
}

// Works on a copy, because Unitize changes the vector it is called on.
NiPoint3 Unit(const NiPoint3 &_rkV)
{
    NiPoint3 kUnit = _rkV;
    kUnit.Unitize();
    return kUnit;
}

// The half-space-sphere find on plain values (the capsule find reduces to it).
bool FindHalfSpaceSphereValues(f32x _fTime, const NiPlane &_rkPlane, const NiPoint3 &_rkVelocityH,
                               const NiPoint3 &_rkCenter, f32x _fRadius, const NiPoint3 &_rkVelocityS,
                               f32x &_rfContactTime, NiPoint3 &_rkContactPoint, bool _bComputeNormals,
                               NiPoint3 &_rkNormalH, NiPoint3 &_rkNormalS)
{
    const NiPoint3 &rkN = _rkPlane.m_kNormal;
    // Signed distance of the centre from the plane, negative while the centre is outside the
    // half-space.
    f32x fD = rkN * _rkCenter - _rkPlane.m_fConstant;
    // At -radius the sphere just touches the plane, and anything above that overlaps, however deep
    // the sphere lies. The contact point is then the centre projected onto the plane.
    if (fD >= -_fRadius)
    {
        _rfContactTime = 0.0f;
        _rkContactPoint = _rkCenter - rkN * fD;
    }
    else
    {
        // Speed at which the sphere closes on the half-space along the normal. Zero or less means
        // the gap does not shrink, and leaving here also keeps the division below away from zero.
        f32x fV = rkN * (_rkVelocityS - _rkVelocityH);
        if (fV <= 0.0f || fD + fV * _fTime < -_fRadius)
            return false;
        // The time at which the distance has risen to -radius. With distance -5, radius 1 and
        // closing speed 2 this is -(-5 + 1) / 2 = 2, when the distance is -1.
        _rfContactTime = -(fD + _fRadius) / fV;
        // The point of the sphere that leads along the normal, at the sphere's position at contact
        // time.
        _rkContactPoint = _rkCenter + _rkVelocityS * _rfContactTime + rkN * _fRadius;
    }
    if (_bComputeNormals)
    {
        // Each normal points out of its own volume, so the half-space gets the reverse of its
        // plane normal.
        _rkNormalH = -rkN;
        _rkNormalS = rkN;
    }
    return true;
}

// State shared between the sphere-triangle find and the root finder, which calls back with a plain
// function and an untyped pointer. The velocity is that of the sphere relative to the triangle, so
// the triangle can stay where it is at time 0.
struct SphereTriangleSearch
{
    NiPoint3 m_kCenter;
    NiPoint3 m_kVelocity;
    NiTriangle m_kTriangle;
    f32x m_fSqrRadius;
    // Edge parameters of the triangle point nearest the centre. They are overwritten by each
    // Evaluate call, so they belong to the time evaluated last.
    f32x m_fS;
    f32x m_fT;

    // Squared distance from centre to triangle minus squared radius: positive while apart, zero at
    // touch, negative in overlap. The first root over time is therefore the first contact.
    static f32x Evaluate(f32x _fTime, void *_pvData)
    {
        SphereTriangleSearch *pkSearch = static_cast<SphereTriangleSearch *>(_pvData);
        return NiSqrDistance::PointTriangle(pkSearch->m_kCenter + pkSearch->m_kVelocity * _fTime,
                                            pkSearch->m_kTriangle, &pkSearch->m_fS, &pkSearch->m_fT) -
               pkSearch->m_fSqrRadius;
    }
};
} // namespace

// Sphere with sphere.

bool NiTestSphereSphere(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                        const NiPoint3 &_rkVelocityB)
{
    const NiSphereVolume &rkA = Sphere(_rkA);
    const NiSphereVolume &rkB = Sphere(_rkB);
    NiPoint3 kDc = rkB.m_kCenter - rkA.m_kCenter;
    NiPoint3 kDv = _rkVelocityB - _rkVelocityA;
    // The squared distance between the centres at time t is fA * t * t + 2 * fB * t + fC. The
    // three cases below find its smallest value between 0 and _fTime and compare it with the
    // squared sum of the radii.
    f32x fA = kDv * kDv;
    f32x fB = kDc * kDv;
    f32x fC = kDc * kDc;
    f32x fSum = rkA.m_fRadius + rkB.m_fRadius;
    f32x fR = fSum * fSum;
    // With no relative motion, or with the centres moving apart, the distance is smallest at time
    // 0.
    if (fA <= 0.0f || fB > 0.0f)
        return fC <= fR;
    // The closest approach, at -fB / fA, falls within the time span. Its squared distance is fC -
    // fB * fB / fA, and both sides are multiplied by fA to avoid the division. Centres 10 apart
    // closing at 4 give fA 16, fB -40 and fC 100; for a time of 3, -48 <= -40 holds and 1600 -
    // 1600 = 0 is compared with fR * 16.
    if (-fA * _fTime <= fB)
        return fC * fA - fB * fB <= fR * fA;
    // The closest approach lies after _fTime, so the end of the span decides. In the same example
    // with a time of 1 this gives (-80 + 16) * 1 + 100 = 36, the square of the remaining distance
    // 6.
    return (2.0f * fB + fA * _fTime) * _fTime + fC <= fR;
}

// Uses the same quadratic as NiTestSphereSphere, but solves it for the moment when the distance
// equals the sum of the radii.
bool NiFindSphereSphere(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                        const NiPoint3 &_rkVelocityB, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                        bool _bComputeNormals, NiPoint3 &_rkNormalA, NiPoint3 &_rkNormalB)
{
    const NiSphereVolume &rkA = Sphere(_rkA);
    const NiSphereVolume &rkB = Sphere(_rkB);
    const NiPoint3 &rkC1 = rkA.m_kCenter;
    const NiPoint3 &rkC2 = rkB.m_kCenter;
    f32x fR1 = rkA.m_fRadius;
    f32x fR2 = rkB.m_fRadius;
    NiPoint3 kDc = rkC2 - rkC1;
    NiPoint3 kDv = _rkVelocityB - _rkVelocityA;
    f32x fA = kDv * kDv;
    f32x fB = kDc * kDv;
    f32x fC = kDc * kDc;
    f32x fSum = fR1 + fR2;
    f32x fR = fSum * fSum;

    if (fA <= 0.0f || fB > 0.0f)
    {
        // Bodies that do not approach can only be in contact if they overlap already.
        if (!(fC <= fR))
            return false;
        _rfContactTime = 0.0f;
        // Not approaching: a contact guessed from the faster sphere's heading.
        f32x fSpeedA = _rkVelocityA.SqrLength();
        f32x fSpeedB = _rkVelocityB.SqrLength();
        if (fSpeedA >= fSpeedB)
        {
            NiPoint3 kU = Unit(_rkVelocityA);
            // Steps back from A's centre against its heading by twice B's radius and takes the
            // direction from B's centre to that point. The contact then lies on B's surface,
            // towards the side A came from.
            NiPoint3 kNormalB = Unit(rkC1 - kU * (2.0f * fR2) - rkC2);
            _rkContactPoint = rkC2 + kNormalB * fR2;
            if (_bComputeNormals)
            {
                _rkNormalB = kNormalB;
                _rkNormalA = -kNormalB;
            }
        }
        else
        {
            NiPoint3 kU = Unit(_rkVelocityB);
            // The same guess with the roles swapped when B is the faster one; the contact lies on
            // A's surface.
            NiPoint3 kNormalA = Unit(rkC2 - kU * (2.0f * fR1) - rkC1);
            _rkContactPoint = rkC1 + kNormalA * fR1;
            if (_bComputeNormals)
            {
                _rkNormalA = kNormalA;
                _rkNormalB = -kNormalA;
            }
        }
        return true;
    }

    bool bWithin = -fA * _fTime <= fB;
    // The small slack accepts spheres that just touch at the end of the span in spite of rounding.
    if (!bWithin && !((2.0f * fB + fA * _fTime) * _fTime + fC <= fR + 0.00001f))
        return false;
    f32x fE = fC - fR;
    f32x fDiscr = fB * fB - fE * fA;
    // No real root: even at closest approach the centres stay further apart than the sum of the
    // radii.
    if (fDiscr < 0.0f)
        return false;
    // Approaching, but overlapping at the start. The root formula would give a time before 0, so
    // the contact is set to time 0, halfway between the centres.
    if (fE <= 0.0f)
    {
        _rfContactTime = 0.0f;
        _rkContactPoint = (rkC1 + rkC2) * 0.5f;
        if (_bComputeNormals)
        {
            // Centres that practically coincide give no direction to normalise, so a fixed axis
            // stands in.
            _rkNormalA = fC <= 1.1920929e-7f ? NiPoint3::UNIT_X : Unit(kDc);
            _rkNormalB = -_rkNormalA;
        }
        return true;
    }
    // The smaller of the two roots, where the spheres first touch. With fA 16, fB -40, fC 100 and
    // radii of 1 each, fE is 96, fDiscr is 64 and the time is -(8 - 40) / 16 = 2, when the centres
    // are 2 apart.
    f32x fT = -(std::sqrt(fDiscr) + fB) / fA;
    // The slack above can let through a root just past _fTime, so the result is held within the
    // span.
    fT = fT < 0.0f ? 0.0f : (fT > _fTime ? _fTime : fT);
    _rfContactTime = fT;
    NiPoint3 kD = kDc + kDv * fT;
    // Starts at A's centre at contact time and goes along the line to B's centre by A's share of
    // the radii. Radii 1 and 3 put the point a quarter of the way.
    _rkContactPoint = rkC1 + _rkVelocityA * fT + kD * (fR1 / (fR1 + fR2));
    if (_bComputeNormals)
    {
        _rkNormalA = Unit(kD);
        _rkNormalB = -_rkNormalA;
    }
    return true;
}

// Sphere with triangle.

bool NiTestSphereTriangle(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                          const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                          const NiPoint3 &_rkTriangleVelocity)
{
    const NiSphereVolume &rkS = Sphere(_rkVolume);
    NiTriangle kTriangle(_rkP0, _rkP1 - _rkP0, _rkP2 - _rkP0);
    // Only the relative motion matters, so the triangle is held still and the sphere's centre
    // sweeps along a segment.
    NiPoint3 kW = _rkVelocity - _rkTriangleVelocity;
    f32x fDist;
    // A sphere at rest relative to the triangle sweeps no segment, so the distance is measured
    // from the centre alone.
    if (kW == NiPoint3::ZERO)
        fDist = NiSqrDistance::PointTriangle(rkS.m_kCenter, kTriangle, nullptr, nullptr);
    else
        fDist = NiSqrDistance::SegmentTriangle(NiSegment(rkS.m_kCenter, kW * _fTime), kTriangle, nullptr, nullptr,
                                               nullptr);
    // The distance is squared, hence the squared radius; touching exactly counts as a hit.
    return fDist <= rkS.m_fRadius * rkS.m_fRadius;
}

bool NiFindSphereTriangle(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                          const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                          const NiPoint3 &_rkTriangleVelocity, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                          bool _bComputeNormals, NiPoint3 &_rkVolumeNormal, NiPoint3 &_rkTriangleNormal)
{
    const NiSphereVolume &rkS = Sphere(_rkVolume);
    SphereTriangleSearch kSearch;
    kSearch.m_kCenter = rkS.m_kCenter;
    kSearch.m_kVelocity = _rkVelocity - _rkTriangleVelocity;
    kSearch.m_kTriangle = NiTriangle(_rkP0, _rkP1 - _rkP0, _rkP2 - _rkP0);
    kSearch.m_fSqrRadius = rkS.m_fRadius * rkS.m_fRadius;
    const NiPoint3 &rkE0 = kSearch.m_kTriangle.m_kEdge0;
    const NiPoint3 &rkE1 = kSearch.m_kTriangle.m_kEdge1;
    const NiPoint3 &rkW = kSearch.m_kVelocity;
    f32x fR = rkS.m_fRadius;
    const NiPoint3 &rkC = rkS.m_kCenter;

    // Besides the starting value, this call leaves the nearest triangle point in m_fS and m_fT,
    // which the overlap branch reads. It must stay ahead of any other Evaluate call.
    f32x fF0 = SphereTriangleSearch::Evaluate(0.0f, &kSearch);
    if (fF0 <= 0.0f)
    {
        _rfContactTime = 0.0f;
        _rkContactPoint = _rkP0 + rkE0 * kSearch.m_fS + rkE1 * kSearch.m_fT;
        if (_bComputeNormals)
        {
            _rkTriangleNormal = kSearch.m_kTriangle.GetUnitNormal();
            _rkVolumeNormal = -_rkTriangleNormal;
        }
        return true;
    }
    // Too little relative motion to search for a later contact. The measure is squared speed times
    // time: speed 0.003 over a time of 1 gives 0.000009 and ends here.
    if (rkW.SqrLength() * _fTime <= 0.00001f)
        return false;

    // A quick rejection against the triangle's plane, to spare the numeric search. The normal is
    // not yet of unit length, and its sign is free because both sides are handled.
    NiPoint3 kN = rkE1.Cross(rkE0);
    f32x fPlane = kN * _rkP0;
    f32x fHeight = kN * rkC - fPlane;
    // Asks whether the centre is further from the plane than the radius. Both sides carry the
    // squared length of the normal, so no square root is needed yet. If the cross product is
    // exactly zero, this is 0 < 0 and the search decides.
    if (kN.SqrLength() * fR * fR < fHeight * fHeight)
    {
        kN.Unitize();
        fPlane = kN * _rkP0;
        if (kN * rkC > fPlane)
        {
            // On the normal's side the sphere must move against the normal to reach the plane.
            if (!(rkW * kN < 0.0f))
                return false;
            // The sphere's point nearest the plane. The motion is linear, so if this point is
            // clear of the plane at both the start and the end it never reaches it in between. The
            // 0.001 margin leaves close cases to the search.
            NiPoint3 kQ = rkC - kN * fR;
            if (kQ * kN > fPlane + 0.001f && (kQ + rkW * _fTime) * kN > fPlane + 0.001f)
                return false;
        }
        else
        {
            // The mirror case: from behind the plane the sphere must move along the normal, and
            // its nearest point lies at plus one radius.
            if (!(rkW * kN > 0.0f))
                return false;
            NiPoint3 kQ = rkC + kN * fR;
            if (kQ * kN < fPlane - 0.001f && (kQ + rkW * _fTime) * kN < fPlane - 0.001f)
                return false;
        }
    }

    f32x fSpeed = rkW.Length();
    // The search goes deeper for fast relative motion, starting from a base depth of 2.
    NiRootFinder kFinder(&SphereTriangleSearch::Evaluate, NiCollisionSearchDepth(fSpeed, 2), 4, &kSearch);
    f32x fF1 = SphereTriangleSearch::Evaluate(_fTime, &kSearch);
    f32x fRoot;
    if (!kFinder.FindFirstRoot(0.0f, fF0, _fTime, fF1, fRoot))
        return false;
    _rfContactTime = fRoot;
    // The search ran with the triangle held still, so the triangle's own movement up to the
    // contact time is added back to get a world position.
    _rkContactPoint = _rkP0 + _rkTriangleVelocity * fRoot + rkE0 * kSearch.m_fS + rkE1 * kSearch.m_fT;
    if (_bComputeNormals)
    {
        // The normal is built from the triangle's edges, so its direction follows the order of the
        // corners, not the side the sphere comes from.
        _rkTriangleNormal = kSearch.m_kTriangle.GetUnitNormal();
        _rkVolumeNormal = -_rkTriangleNormal;
    }
    return true;
}

// Half-space with sphere, box, capsule and half-space.

bool NiTestHalfSpaceSphere(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA,
                           NiCollisionVolume &_rkB, const NiPoint3 &_rkVelocityB)
{
    const NiPlane &rkPlane = HalfSpace(_rkA).m_kPlane;
    const NiSphereVolume &rkS = Sphere(_rkB);
    f32x fD = rkPlane.m_kNormal * rkS.m_kCenter - rkPlane.m_fConstant;
    // The same three steps as FindHalfSpaceSphereValues without the outputs: contact now, no
    // approach, or distance at the end of the span. The two should be kept in agreement.
    if (fD >= -rkS.m_fRadius)
        return true;
    f32x fV = rkPlane.m_kNormal * (_rkVelocityB - _rkVelocityA);
    if (fV <= 0.0f)
        return false;
    return fD + fV * _fTime >= -rkS.m_fRadius;
}

bool NiFindHalfSpaceSphere(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA,
                           NiCollisionVolume &_rkB, const NiPoint3 &_rkVelocityB, f32x &_rfContactTime,
                           NiPoint3 &_rkContactPoint, bool _bComputeNormals, NiPoint3 &_rkNormalA,
                           NiPoint3 &_rkNormalB)
{
    const NiSphereVolume &rkS = Sphere(_rkB);
    // Unpacks the volumes only; NiFindHalfSpaceCapsule calls the same helper with a sphere taken
    // from the capsule.
    return FindHalfSpaceSphereValues(_fTime, HalfSpace(_rkA).m_kPlane, _rkVelocityA, rkS.m_kCenter, rkS.m_fRadius,
                                     _rkVelocityB, _rfContactTime, _rkContactPoint, _bComputeNormals, _rkNormalA,
                                     _rkNormalB);
}

namespace
{
// Returns how far the box extends from its centre along the normal, and keeps each axis's signed
// share in _afA. With the normal (0.6, 0.8, 0), world-aligned axes and extents 2, 3 and 4, the
// shares are 1.2, 2.4 and 0, so the reach is 3.6. The signs later tell which corner leads.
f32x BoxReach(const NiPoint3 &_rkN, const NiBoxVolume &_rkBox, f32x _afA[3])
{
    f32x fReach = 0.0f;
    for (i32x i = 0; i < 3; i++)
    {
        _afA[i] = (_rkN * _rkBox.m_akAxis[i]) * _rkBox.m_afExtent[i];
        fReach += std::fabs(_afA[i]);
    }
    return fReach;
}
} // namespace

bool NiTestHalfSpaceBox(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                        const NiPoint3 &_rkVelocityB)
{
    const NiPlane &rkPlane = HalfSpace(_rkA).m_kPlane;
    const NiBoxVolume &rkBox = static_cast<const NiBoxVolume &>(_rkB);
    f32x afA[3];
    f32x fReach = BoxReach(rkPlane.m_kNormal, rkBox, afA);
    f32x fD = rkPlane.m_kNormal * rkBox.m_kCenter - rkPlane.m_fConstant;
    // The box is treated like a sphere whose radius is its reach along the normal. Neither body
    // rotates during the span, so the reach stays constant.
    if (fD >= -fReach)
        return true;
    f32x fV = rkPlane.m_kNormal * (_rkVelocityB - _rkVelocityA);
    if (fV <= 0.0f)
        return false;
    return fD + fV * _fTime >= -fReach;
}

bool NiFindHalfSpaceBox(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                        const NiPoint3 &_rkVelocityB, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                        bool _bComputeNormals, NiPoint3 &_rkNormalA, NiPoint3 &_rkNormalB)
{
    const NiPlane &rkPlane = HalfSpace(_rkA).m_kPlane;
    const NiPoint3 &rkN = rkPlane.m_kNormal;
    const NiBoxVolume &rkBox = static_cast<const NiBoxVolume &>(_rkB);
    f32x afA[3];
    f32x fReach = BoxReach(rkN, rkBox, afA);
    f32x fD = rkN * rkBox.m_kCenter - rkPlane.m_fConstant;
    if (fD >= -fReach)
    {
        _rfContactTime = 0.0f;
        // For a box already in contact, the point is its centre projected onto the plane, not one
        // of its corners.
        _rkContactPoint = rkBox.m_kCenter - rkN * fD;
        if (_bComputeNormals)
        {
            _rkNormalA = -rkN;
            _rkNormalB = rkN;
        }
        return true;
    }
    f32x fV = rkN * (_rkVelocityB - _rkVelocityA);
    if (fV <= 0.0f || fD + fV * _fTime < -fReach)
        return false;
    // The time for the leading part of the box to arrive at the plane: the remaining gap divided
    // by the closing speed.
    _rfContactTime = -(fD + fReach) / fV;
    _rkContactPoint = rkBox.m_kCenter + _rkVelocityB * _rfContactTime;
    // The corner or edge that leads along the normal.
    for (i32x i = 0; i < 3; i++)
    {
        // An axis nearly parallel to the plane has no leading end and adds nothing. The point then
        // falls in the middle of an edge, when one axis is left out, or of a face, when two are.
        if (std::fabs(afA[i]) > 0.001f)
        {
            NiPoint3 kOffset = rkBox.m_akAxis[i] * rkBox.m_afExtent[i];
            // A negative share means the axis points away from the normal, so its opposite end
            // leads.
            _rkContactPoint += afA[i] > 0.0f ? kOffset : -kOffset;
        }
    }
    if (_bComputeNormals)
    {
        _rkNormalA = -rkN;
        _rkNormalB = _rkContactPoint - rkBox.m_kCenter;
    }
    return true;
}

bool NiTestHalfSpaceCapsule(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA,
                            NiCollisionVolume &_rkB, const NiPoint3 &_rkVelocityB)
{
    const NiPlane &rkPlane = HalfSpace(_rkA).m_kPlane;
    const NiCapsuleVolume &rkCap = static_cast<const NiCapsuleVolume &>(_rkB);
    f32x fR = rkCap.m_fRadius;
    // Distance from the plane is linear along the capsule's segment, so its largest value is at
    // one of the two ends and testing those is enough.
    f32x fD0 = rkPlane.Distance(rkCap.m_kSegmentOrigin);
    f32x fD1 = rkPlane.Distance(rkCap.m_kSegmentOrigin + rkCap.m_kSegmentDirection);
    if (fD0 >= -fR || fD1 >= -fR)
        return true;
    f32x fV = rkPlane.m_kNormal * (_rkVelocityB - _rkVelocityA);
    if (fV <= 0.0f)
        return false;
    // An end that starts below this distance cannot rise to -radius in time. With closing speed 2,
    // time 3 and radius 1 the limit is -7, and an end at -7 arrives exactly at -1.
    f32x fLimit = -(fV * _fTime + fR);
    return !(fD0 < fLimit && fD1 < fLimit);
}

bool NiFindHalfSpaceCapsule(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA,
                            NiCollisionVolume &_rkB, const NiPoint3 &_rkVelocityB, f32x &_rfContactTime,
                            NiPoint3 &_rkContactPoint, bool _bComputeNormals, NiPoint3 &_rkNormalA,
                            NiPoint3 &_rkNormalB)
{
    const NiPlane &rkPlane = HalfSpace(_rkA).m_kPlane;
    const NiPoint3 &rkN = rkPlane.m_kNormal;
    const NiCapsuleVolume &rkCap = static_cast<const NiCapsuleVolume &>(_rkB);
    const NiPoint3 &rkO = rkCap.m_kSegmentOrigin;
    const NiPoint3 &rkD = rkCap.m_kSegmentDirection;
    f32x fR = rkCap.m_fRadius;
    f32x fD0 = rkPlane.Distance(rkO);
    f32x fD1 = rkPlane.Distance(rkO + rkD);

    // The segment itself crosses the plane, which gives an exact point for the contact.
    if ((fD0 < 0.0f && 0.0f < fD1) || (fD0 > 0.0f && 0.0f > fD1))
    {
        _rfContactTime = 0.0f;
        // Interpolates to distance zero: ends at -1 and 3 give 0.25, a quarter of the way from the
        // origin.
        _rkContactPoint = rkO + rkD * (fD0 / (fD0 - fD1));
        if (_bComputeNormals)
        {
            _rkNormalA = -rkN;
            _rkNormalB = rkN;
        }
        return true;
    }
    // One or both ends touch or lie inside. The contact is reduced to a single sphere: around the
    // capsule's centre if both ends qualify, otherwise around the end that does. An end chosen
    // here passes the helper's first check, so it reports time 0.
    if (fD0 >= -fR || fD1 >= -fR)
    {
        NiPoint3 kCenter;
        if (fD0 >= -fR)
            kCenter = fD1 >= -fR ? rkCap.m_kCenter : rkO;
        else
            kCenter = rkO + rkD;
        return FindHalfSpaceSphereValues(_fTime, rkPlane, _rkVelocityA, kCenter, fR, _rkVelocityB, _rfContactTime,
                                         _rkContactPoint, _bComputeNormals, _rkNormalA, _rkNormalB);
    }
    f32x fV = rkN * (_rkVelocityB - _rkVelocityA);
    f32x fLimit = -(fV * _fTime + fR);
    if (fV <= 0.0f || (fD0 < fLimit && fD1 < fLimit))
        return false;
    // The end with the greater distance arrives first. When the two differ by no more than the
    // tolerance, the capsule lies parallel to the plane and the middle of its segment serves as
    // the contact.
    if (fD1 + 0.000001f < fD0)
    {
        _rfContactTime = -(fD0 + fR) / fV;
        _rkContactPoint = rkO + _rkVelocityB * _rfContactTime + rkN * fR;
    }
    else if (fD0 + 0.000001f < fD1)
    {
        _rfContactTime = -(fD1 + fR) / fV;
        _rkContactPoint = rkO + rkD + _rkVelocityB * _rfContactTime + rkN * fR;
    }
    else
    {
        _rfContactTime = -(fD1 + fR) / fV;
        _rkContactPoint = rkO + rkD * 0.5f + _rkVelocityB * _rfContactTime + rkN * fR;
    }
    if (_bComputeNormals)
    {
        _rkNormalA = -rkN;
        _rkNormalB = rkN;
    }
    return true;
}

namespace
{
// The float nearest -0.999999.
constexpr f32x ANTI_PARALLEL = -0.999999f;
} // namespace

bool NiTestHalfSpaceHalfSpace(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA,
                              NiCollisionVolume &_rkB, const NiPoint3 &_rkVelocityB)
{
    const NiPlane &rkA = HalfSpace(_rkA).m_kPlane;
    const NiPlane &rkB = HalfSpace(_rkB).m_kPlane;
    f32x fDot = rkA.m_kNormal * rkB.m_kNormal;
    // Two half-spaces are unbounded, so they can be apart only if their normals point in opposite
    // directions; otherwise they always share points.
    if (fDot > ANTI_PARALLEL)
        return true;
    // With opposite normals, A starts at its constant along its own normal and B ends at minus its
    // constant. Constants 2 and -5 overlap between 2 and 5, while 5 and -2 leave a gap of 3.
    if (rkA.m_fConstant <= -rkB.m_fConstant)
        return true;
    f32x fV = rkA.m_kNormal * (_rkVelocityB - _rkVelocityA);
    if (fV <= 0.0f)
        return false;
    // B's boundary advances by fV * _fTime along A's normal. In the example with a gap of 3, a
    // closing speed of 1 needs a time of at least 3.
    return rkA.m_fConstant <= fV * _fTime - rkB.m_fConstant;
}

bool NiFindHalfSpaceHalfSpace(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA,
                              NiCollisionVolume &_rkB, const NiPoint3 &_rkVelocityB, f32x &_rfContactTime,
                              NiPoint3 &_rkContactPoint, bool _bComputeNormals, NiPoint3 &_rkNormalA,
                              NiPoint3 &_rkNormalB)
{
    const NiPlane &rkA = HalfSpace(_rkA).m_kPlane;
    const NiPlane &rkB = HalfSpace(_rkB).m_kPlane;
    f32x fKA = rkA.m_fConstant;
    f32x fKB = rkB.m_fConstant;
    f32x fDot = rkA.m_kNormal * rkB.m_kNormal;
    if (fDot > ANTI_PARALLEL)
    {
        f32x fDenominator = 1.0f - fDot * fDot;
        // Solves for the point that lies on both planes and is a combination of the two normals.
        // For perpendicular normals fDot is 0, and the factors are simply the two constants.
        f32x fAlpha = (fKA - fDot * fKB) / fDenominator;
        f32x fBeta = (fKB - fDot * fKA) / fDenominator;
        _rfContactTime = 0.0f;
        _rkContactPoint = rkA.m_kNormal * fAlpha + rkB.m_kNormal * fBeta;
        if (_bComputeNormals)
        {
            _rkNormalA = -rkA.m_kNormal;
            _rkNormalB = -rkB.m_kNormal;
        }
        return true;
    }
    if (fKA <= -fKB)
    {
        _rfContactTime = 0.0f;
        _rkContactPoint = rkA.m_kNormal * (fKA - fKB);
    }
    else
    {
        f32x fV = rkA.m_kNormal * (_rkVelocityB - _rkVelocityA);
        if (!(fV > 0.0f && fKA <= fV * _fTime - fKB))
            return false;
        // The gap between the planes divided by the closing speed: constants 5 and -2 at speed 1
        // give time 3.
        _rfContactTime = (fKA + fKB) / fV;
        // A's plane point nearest the origin, carried along with A. The planes meet over their
        // whole extent, so this is one choice among many.
        _rkContactPoint = rkA.m_kNormal * fKA + _rkVelocityA * _rfContactTime;
    }
    if (_bComputeNormals)
    {
        // The normals are opposite here, so B's plane normal points out of A, and A's out of B.
        _rkNormalA = rkB.m_kNormal;
        _rkNormalB = rkA.m_kNormal;
    }
    return true;
}

// Half-space with triangle.

bool NiTestHalfSpaceTriangle(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                             const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                             const NiPoint3 &_rkTriangleVelocity)
{
    const NiPlane &rkPlane = HalfSpace(_rkVolume).m_kPlane;
    // A triangle's greatest distance along the normal is at a corner, so the three corners settle
    // the test.
    f32x afD[3] = {rkPlane.Distance(_rkP0), rkPlane.Distance(_rkP1), rkPlane.Distance(_rkP2)};
    if (afD[0] >= 0.0f || afD[1] >= 0.0f || afD[2] >= 0.0f)
        return true;
    f32x fV = rkPlane.m_kNormal * (_rkTriangleVelocity - _rkVelocity);
    if (fV <= 0.0f)
        return false;
    // The capsule's limit with a radius of zero: a corner below it cannot reach the plane within
    // the span.
    f32x fLimit = -(fV * _fTime);
    return !(afD[0] < fLimit && afD[1] < fLimit && afD[2] < fLimit);
}

bool NiFindHalfSpaceTriangle(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                             const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                             const NiPoint3 &_rkTriangleVelocity, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                             bool _bComputeNormals, NiPoint3 &_rkVolumeNormal, NiPoint3 &_rkTriangleNormal)
{
    const NiPlane &rkPlane = HalfSpace(_rkVolume).m_kPlane;
    const NiPoint3 *apkP[3] = {&_rkP0, &_rkP1, &_rkP2};
    f32x afD[3] = {rkPlane.Distance(_rkP0), rkPlane.Distance(_rkP1), rkPlane.Distance(_rkP2)};
    i32x iVertex = -1;
    // Picks the first corner, in argument order, that is already inside, not the deepest one.
    for (i32x i = 0; i < 3 && iVertex < 0; i++)
    {
        if (afD[i] >= 0.0f)
            iVertex = i;
    }
    if (iVertex >= 0)
    {
        _rfContactTime = 0.0f;
        _rkContactPoint = *apkP[iVertex];
    }
    else
    {
        f32x fV = rkPlane.m_kNormal * (_rkTriangleVelocity - _rkVelocity);
        f32x fLimit = -(fV * _fTime);
        if (fV <= 0.0f || (afD[0] < fLimit && afD[1] < fLimit && afD[2] < fLimit))
            return false;
        // Selects the corner nearest the plane, which arrives first. Distances -4, -2 and -6
        // select the second corner, and at closing speed 1 the contact time is 2. Equal distances
        // keep the earlier corner.
        iVertex = 0;
        if (afD[0] < afD[1])
            iVertex = 1;
        if (afD[2] > afD[iVertex])
            iVertex = 2;
        _rfContactTime = -afD[iVertex] / fV;
        // The corner is moved with the triangle's own velocity, since the point is wanted in world
        // space.
        _rkContactPoint = *apkP[iVertex] + _rkTriangleVelocity * _rfContactTime;
    }
    if (_bComputeNormals)
    {
        _rkVolumeNormal = -rkPlane.m_kNormal;
        _rkTriangleNormal = rkPlane.m_kNormal;
    }
    return true;
}

// Unions: the first child in order that meets wins.

bool NiTestUnionAny(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                    const NiPoint3 &_rkVelocityB)
{
    NiUnionVolume &rkUnion = static_cast<NiUnionVolume &>(_rkA);
    for (ui32x i = 0; i < rkUnion.m_kChildren.GetSize(); i++)
    {
        NiCollisionVolume *pkChild = rkUnion.m_kChildren.GetAt(i);
        // Children move with the union's velocity and may be of any type the dispatch handles.
        // Null entries are skipped.
        if (pkChild && NiCollisionVolume::TestIntersect(_fTime, *pkChild, _rkVelocityA, _rkB, _rkVelocityB))
        {
            // Written only on a hit, so after a miss the index still holds its earlier value. This
            // write is why the volumes are passed as non-const.
            rkUnion.m_uiHitChild = i;
            return true;
        }
    }
    return false;
}

// Contact time, point and normals are those of the first child that meets, in list order. A later
// child could have an earlier contact, so the order of the children affects the result.
bool NiFindUnionAny(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                    const NiPoint3 &_rkVelocityB, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                    bool _bComputeNormals, NiPoint3 &_rkNormalA, NiPoint3 &_rkNormalB)
{
    NiUnionVolume &rkUnion = static_cast<NiUnionVolume &>(_rkA);
    for (ui32x i = 0; i < rkUnion.m_kChildren.GetSize(); i++)
    {
        NiCollisionVolume *pkChild = rkUnion.m_kChildren.GetAt(i);
        if (pkChild && NiCollisionVolume::FindIntersect(_fTime, *pkChild, _rkVelocityA, _rkB, _rkVelocityB,
                                                        _rfContactTime, _rkContactPoint, _bComputeNormals,
                                                        _rkNormalA, _rkNormalB))
        {
            rkUnion.m_uiHitChild = i;
            return true;
        }
    }
    return false;
}

bool NiTestUnionUnion(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                      const NiPoint3 &_rkVelocityB)
{
    NiUnionVolume &rkA = static_cast<NiUnionVolume &>(_rkA);
    NiUnionVolume &rkB = static_cast<NiUnionVolume &>(_rkB);
    for (ui32x i = 0; i < rkA.m_kChildren.GetSize(); i++)
    {
        NiCollisionVolume *pkChildA = rkA.m_kChildren.GetAt(i);
        // A null child of A ends this inner loop at once, which skips that child without touching
        // B's list.
        for (ui32x j = 0; pkChildA && j < rkB.m_kChildren.GetSize(); j++)
        {
            NiCollisionVolume *pkChildB = rkB.m_kChildren.GetAt(j);
            if (pkChildB && NiCollisionVolume::TestIntersect(_fTime, *pkChildA, _rkVelocityA, *pkChildB, _rkVelocityB))
            {
                // Both unions record their half of the pair that met, so the two indices belong
                // together.
                rkA.m_uiHitChild = i;
                rkB.m_uiHitChild = j;
                return true;
            }
        }
    }
    return false;
}

// Visits the pairs in the same order as NiTestUnionUnion: all of B's children for one child of A
// before the next.
bool NiFindUnionUnion(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                      const NiPoint3 &_rkVelocityB, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                      bool _bComputeNormals, NiPoint3 &_rkNormalA, NiPoint3 &_rkNormalB)
{
    NiUnionVolume &rkA = static_cast<NiUnionVolume &>(_rkA);
    NiUnionVolume &rkB = static_cast<NiUnionVolume &>(_rkB);
    for (ui32x i = 0; i < rkA.m_kChildren.GetSize(); i++)
    {
        NiCollisionVolume *pkChildA = rkA.m_kChildren.GetAt(i);
        for (ui32x j = 0; pkChildA && j < rkB.m_kChildren.GetSize(); j++)
        {
            NiCollisionVolume *pkChildB = rkB.m_kChildren.GetAt(j);
            if (pkChildB && NiCollisionVolume::FindIntersect(_fTime, *pkChildA, _rkVelocityA, *pkChildB,
                                                             _rkVelocityB, _rfContactTime, _rkContactPoint,
                                                             _bComputeNormals, _rkNormalA, _rkNormalB))
            {
                rkA.m_uiHitChild = i;
                rkB.m_uiHitChild = j;
                return true;
            }
        }
    }
    return false;
}

bool NiTestUnionTriangle(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                         const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                         const NiPoint3 &_rkTriangleVelocity)
{
    NiUnionVolume &rkUnion = static_cast<NiUnionVolume &>(_rkVolume);
    for (ui32x i = 0; i < rkUnion.m_kChildren.GetSize(); i++)
    {
        NiCollisionVolume *pkChild = rkUnion.m_kChildren.GetAt(i);
        // The triangle goes unchanged to each child, through the dispatch's own triangle entry
        // point.
        if (pkChild && NiCollisionVolume::TestTriangleIntersect(_fTime, *pkChild, _rkVelocity, _rkP0, _rkP1, _rkP2,
                                                                _rkTriangleVelocity))
        {
            rkUnion.m_uiHitChild = i;
            return true;
        }
    }
    return false;
}

bool NiFindUnionTriangle(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity,
                         const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2,
                         const NiPoint3 &_rkTriangleVelocity, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                         bool _bComputeNormals, NiPoint3 &_rkVolumeNormal, NiPoint3 &_rkTriangleNormal)
{
    NiUnionVolume &rkUnion = static_cast<NiUnionVolume &>(_rkVolume);
    for (ui32x i = 0; i < rkUnion.m_kChildren.GetSize(); i++)
    {
        NiCollisionVolume *pkChild = rkUnion.m_kChildren.GetAt(i);
        if (pkChild && NiCollisionVolume::FindTriangleIntersect(_fTime, *pkChild, _rkVelocity, _rkP0, _rkP1, _rkP2,
                                                                _rkTriangleVelocity, _rfContactTime, _rkContactPoint,
                                                                _bComputeNormals, _rkVolumeNormal, _rkTriangleNormal))
        {
            // The index is set after the child's find has filled the outputs, so it names the
            // child they describe.
            rkUnion.m_uiHitChild = i;
            return true;
        }
    }
    return false;
}
