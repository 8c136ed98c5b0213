// Oriented box tests: against a sphere and a capsule through distances and the first-contact
// search, against a box and a triangle through separating axes.
#include "engine/collision/NiCollisionPairs.h"
#include <cmath>

namespace
{
// Contact between an oriented box and a sphere, capsule, second box or triangle is decided here
// for volumes moving at constant velocity over one time step. Sphere and capsule pairs follow the
// squared distance to the box over time, and the find routines look for the first time it falls to
// the squared radius. Box and triangle pairs are projected on candidate axes: one axis that keeps
// them apart through the step means no hit, and otherwise the latest time at which an axis begins
// to overlap is the contact time. Motion is taken as relative for the search, and contact points
// are then placed with each volume's own velocity.
const NiBoxVolume &Box(const NiCollisionVolume &_rkV)
{
    return static_cast<const NiBoxVolume &>(_rkV);
}

// Normalises a copy, so the volume's own vectors are not altered. A zero vector has no direction;
// the box-sphere find checks for a zero result and substitutes another.
NiPoint3 Unit(const NiPoint3 &_rkV)
{
    NiPoint3 kUnit = _rkV;
    kUnit.Unitize();
    return kUnit;
}

// Zero stays zero on purpose: when a support point is built, an axis at right angles to the search
// direction then contributes nothing, giving the middle of an edge or face instead of an arbitrary
// corner.
f32x Sign(f32x _f)
{
    return _f > 0.0f ? 1.0f : (_f < 0.0f ? -1.0f : 0.0f);
}

// Projects the offset from the centre on each box axis and compares it with that half-extent,
// which relies on unit-length axes. The surface counts as inside, and the negated comparison makes
// a NaN count as outside.
bool ContainsPoint(const NiBoxVolume &_rkBox, const NiPoint3 &_rkPoint)
{
    NiPoint3 kD = _rkPoint - _rkBox.m_kCenter;
    for (i32x i = 0; i < 3; i++)
    {
        if (!(std::fabs(kD * _rkBox.m_akAxis[i]) <= _rkBox.m_afExtent[i]))
            return false;
    }
    return true;
}

// State for the root finder, which knows only a time and a void pointer. The box stands still and
// the sphere's centre carries the relative velocity; the function is positive while they are
// apart, zero at touch and negative in overlap.
struct BoxPointSearch
{
    NiParallelepiped m_kBox;
    NiPoint3 m_kCenter;
    NiPoint3 m_kVelocity;
    f32x m_fSqrRadius;
    // Position of the nearest box point along the three edges, overwritten by every evaluation, so
    // it belongs to whichever time was evaluated last.
    f32x m_afParam[3];

    static f32x Evaluate(f32x _fTime, void *_pvData)
    {
        BoxPointSearch *pk = static_cast<BoxPointSearch *>(_pvData);
        return NiSqrDistance::PointParallelepiped(pk->m_kCenter + pk->m_kVelocity * _fTime, pk->m_kBox,
                                                  &pk->m_afParam[0], &pk->m_afParam[1], &pk->m_afParam[2]) -
               pk->m_fSqrRadius;
    }
};

// Same scheme for a capsule, with its core segment in place of the centre. The capsule is the set
// of points within the radius of that segment, so comparing squared distance with squared radius
// is enough.
struct BoxSegmentSearch
{
    NiParallelepiped m_kBox;
    NiSegment m_kSegment;
    NiPoint3 m_kVelocity;
    f32x m_fSqrRadius;
    f32x m_fR;
    f32x m_afParam[3];

    static f32x Evaluate(f32x _fTime, void *_pvData)
    {
        BoxSegmentSearch *pk = static_cast<BoxSegmentSearch *>(_pvData);
        // Only the origin moves; the direction is kept because the volumes do not turn during the
        // step.
        NiSegment kMoved(pk->m_kSegment.m_kOrigin + pk->m_kVelocity * _fTime, pk->m_kSegment.m_kDirection);
        return NiSqrDistance::SegmentParallelepiped(kMoved, pk->m_kBox, &pk->m_fR, &pk->m_afParam[0],
                                                    &pk->m_afParam[1], &pk->m_afParam[2]) -
               pk->m_fSqrRadius;
    }
};

// Turns edge parameters back into a point, starting at the box's origin corner. Parameters of 0.5,
// 0.5, 0.5 give the centre, and a 0 or 1 puts the point on one of the two faces across that edge.
NiPoint3 BoxPoint(const NiParallelepiped &_rkBox, const f32x _afParam[3])
{
    return _rkBox.m_kOrigin + _rkBox.m_kEdge0 * _afParam[0] + _rkBox.m_kEdge1 * _afParam[1] +
           _rkBox.m_kEdge2 * _afParam[2];
}
} // namespace

// Box with sphere.

bool NiTestBoxSphere(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                     const NiPoint3 &_rkVelocityB)
{
    const NiBoxVolume &rkBox = Box(_rkA);
    const NiSphereVolume &rkS = static_cast<const NiSphereVolume &>(_rkB);
    if (ContainsPoint(rkBox, rkS.m_kCenter))
        return true;
    // Velocity of the sphere as seen from the box, which lets the box be treated as fixed.
    NiPoint3 kW = _rkVelocityB - _rkVelocityA;
    NiParallelepiped kBox = rkBox.GetParallelepiped();
    f32x fDist;
    // With no relative motion the swept path shrinks to a point, so the point distance is used in
    // place of a segment without direction. Otherwise the whole path of the centre is measured at
    // once: the sphere hits if any point on it comes within the radius.
    if (kW == NiPoint3::ZERO)
        fDist = NiSqrDistance::PointParallelepiped(rkS.m_kCenter, kBox, nullptr, nullptr, nullptr);
    else
        fDist = NiSqrDistance::SegmentParallelepiped(NiSegment(rkS.m_kCenter, kW * _fTime), kBox, nullptr, nullptr,
                                                     nullptr, nullptr);
    // Both sides are squared, which avoids a root. Touching counts: radius 2 with a squared
    // distance of 4 is a hit.
    return fDist <= rkS.m_fRadius * rkS.m_fRadius;
}

bool NiFindBoxSphere(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                     const NiPoint3 &_rkVelocityB, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                     bool _bComputeNormals, NiPoint3 &_rkNormalA, NiPoint3 &_rkNormalB)
{
    const NiBoxVolume &rkBox = Box(_rkA);
    const NiSphereVolume &rkS = static_cast<const NiSphereVolume &>(_rkB);
    const NiPoint3 &rkCs = rkS.m_kCenter;
    f32x fR = rkS.m_fRadius;
    BoxPointSearch kSearch;
    kSearch.m_kBox = rkBox.GetParallelepiped();
    kSearch.m_kCenter = rkCs;
    kSearch.m_kVelocity = _rkVelocityB - _rkVelocityA;
    kSearch.m_fSqrRadius = fR * fR;

    f32x fF0 = BoxPointSearch::Evaluate(0.0f, &kSearch);
    // Already touching or overlapping at the start, so the contact time is 0 and there is nothing
    // to search. The contact point then depends on which of the two moves faster.
    if (fF0 <= 0.0f)
    {
        _rfContactTime = 0.0f;
        // Compares squared speeds. Negative means the box is the faster one, and differences
        // within 0.00001 count as equal.
        f32x fDiff = _rkVelocityB.SqrLength() - _rkVelocityA.SqrLength();
        NiPoint3 kSphereNormal;
        if (fDiff < -0.00001f)
        {
            NiPoint3 kU = Unit(_rkVelocityA);
            // Aims from the sphere at the box's centre pulled back by one sphere diameter against
            // the box's motion. Box centre 0, sphere centre 3 on x, radius 1 and the box moving
            // along +x give a target of -2, the normal -x and a contact point at x = 2.
            kSphereNormal = Unit(rkBox.m_kCenter - kU * (2.0f * fR) - rkCs);
            _rkContactPoint = rkCs + kSphereNormal * fR;
        }
        else
        {
            // Equal speeds take the midpoint of the centres. A faster sphere takes the nearest box
            // point, whose parameters are still those of the evaluation at time 0.
            if (fDiff <= 0.00001f)
                _rkContactPoint = (rkBox.m_kCenter + rkCs) * 0.5f;
            else
                _rkContactPoint = BoxPoint(kSearch.m_kBox, kSearch.m_afParam);
            kSphereNormal = Unit(_rkContactPoint - rkCs);
        }
        // A centre inside the box is its own nearest point, which gives no direction: face
        // the box's centre instead, as two overlapping boxes do, and x when even that is
        // degenerate, so a contact never carries a zero normal.
        if (kSphereNormal.SqrLength() == 0.0f)
            kSphereNormal = Unit(rkBox.m_kCenter - rkCs);
        if (kSphereNormal.SqrLength() == 0.0f)
            kSphereNormal = NiPoint3::UNIT_X;
        if (_bComputeNormals)
        {
            // The sphere's normal points out of the sphere towards the contact, and the box's
            // normal is its exact opposite.
            _rkNormalB = kSphereNormal;
            _rkNormalA = -kSphereNormal;
        }
        return true;
    }
    const NiPoint3 &rkW = kSearch.m_kVelocity;
    // Apart at the start and hardly moving relative to each other, so no contact is sought. Over a
    // step of 1, a relative speed of 0.001 gives 0.000001 and stops here, while 0.01 gives 0.0001
    // and goes on.
    if (rkW.SqrLength() * _fTime <= 0.00001f)
        return false;
    NiRootFinder kFinder(&BoxPointSearch::Evaluate, NiCollisionSearchDepth(rkW.Length(), 2), 4, &kSearch);
    f32x fF1 = BoxPointSearch::Evaluate(_fTime, &kSearch);
    f32x fRoot;
    if (!kFinder.FindFirstRoot(0.0f, fF0, _fTime, fF1, fRoot))
        return false;
    _rfContactTime = fRoot;
    // The search ran with the box fixed, so both volumes are now moved by their own velocities to
    // get the contact in world space.
    NiPoint3 kMovedCenter = rkCs + _rkVelocityB * fRoot;
    NiParallelepiped kMovedBox = kSearch.m_kBox;
    kMovedBox.m_kOrigin += _rkVelocityA * fRoot;
    f32x afParam[3];
    // The parameters are computed afresh for the contact time, since those in the search state may
    // come from another time the finder tried.
    NiSqrDistance::PointParallelepiped(kMovedCenter, kMovedBox, &afParam[0], &afParam[1], &afParam[2]);
    _rkContactPoint = BoxPoint(kMovedBox, afParam);
    if (_bComputeNormals)
    {
        _rkNormalB = Unit(_rkContactPoint - kMovedCenter);
        _rkNormalA = -_rkNormalB;
    }
    return true;
}

// Box with capsule.

namespace
{
// Serves both the test and the find. With _bFind false it returns before any output is written, so
// the test can pass throwaway variables.
bool BoxCapsule(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                const NiPoint3 &_rkVelocityB, bool _bFind, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                bool _bComputeNormals, NiPoint3 &_rkNormalA, NiPoint3 &_rkNormalB)
{
    const NiBoxVolume &rkBox = Box(_rkA);
    const NiCapsuleVolume &rkCap = static_cast<const NiCapsuleVolume &>(_rkB);
    // A shortcut for the test alone. The find has to go on even here, because it needs the edge
    // parameters that the distance evaluation fills in.
    if (!_bFind && ContainsPoint(rkBox, rkCap.m_kCenter))
        return true;
    BoxSegmentSearch kSearch;
    kSearch.m_kBox = rkBox.GetParallelepiped();
    kSearch.m_kSegment = rkCap.GetSegment();
    kSearch.m_kVelocity = _rkVelocityB - _rkVelocityA;
    kSearch.m_fSqrRadius = rkCap.m_fRadius * rkCap.m_fRadius;
    // Besides the starting distance, this call sets the edge parameters that the contact point
    // uses when the volumes overlap from the start.
    f32x fD = BoxSegmentSearch::Evaluate(0.0f, &kSearch);
    f32x fTime = 0.0f;
    if (fD > 0.0f)
    {
        const NiPoint3 &rkW = kSearch.m_kVelocity;
        if (rkW.SqrLength() * _fTime <= 0.00001f)
            return false;
        // The find passes 4 where the test passes 1, as the test uses only whether a root exists
        // and drops its time.
        NiRootFinder kFinder(&BoxSegmentSearch::Evaluate, NiCollisionSearchDepth(rkW.Length(), 1), _bFind ? 4 : 1,
                             &kSearch);
        f32x fF1 = BoxSegmentSearch::Evaluate(_fTime, &kSearch);
        if (!kFinder.FindFirstRoot(0.0f, fD, _fTime, fF1, fTime))
            return false;
    }
    else if (!_bFind)
    {
        return true;
    }
    if (!_bFind)
        return true;

    _rfContactTime = fTime;
    // The parameters were taken with the box in its starting place, so the box's own travel up to
    // the contact time is added.
    _rkContactPoint = kSearch.m_kBox.m_kOrigin + _rkVelocityA * fTime + kSearch.m_kBox.m_kEdge0 * kSearch.m_afParam[0] +
                      kSearch.m_kBox.m_kEdge1 * kSearch.m_afParam[1] + kSearch.m_kBox.m_kEdge2 * kSearch.m_afParam[2];
    if (_bComputeNormals)
    {
        NiPoint3 kNormal;
        NiPoint3 kToCenter = rkBox.m_kCenter - rkCap.m_kCenter;
        // Builds the box's normal from the faces the contact lies on: parameter 0 adds the
        // negative axis, 1 the positive one, and a value between adds nothing. Parameters 1, 0.5,
        // 0 give axis 0 minus axis 2, an edge normal with components of about 0.707 once
        // normalised.
        for (i32x i = 0; i < 3; i++)
        {
            // Skips an axis along which the two centres practically coincide, since neither of its
            // faces then looks more towards the capsule than the other.
            if (!(std::fabs(kToCenter * rkBox.m_akAxis[i]) > 1.1920929e-7f))
                continue;
            if (kSearch.m_afParam[i] == 0.0f)
                kNormal -= rkBox.m_akAxis[i];
            else if (kSearch.m_afParam[i] == 1.0f)
                kNormal += rkBox.m_akAxis[i];
        }
        kNormal.Unitize();
        _rkNormalA = kNormal;
        _rkNormalB = -kNormal;
    }
    return true;
}
} // namespace

bool NiTestBoxCapsule(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                      const NiPoint3 &_rkVelocityB)
{
    f32x fTime;
    NiPoint3 kPoint, kNormalA, kNormalB;
    return BoxCapsule(_fTime, _rkA, _rkVelocityA, _rkB, _rkVelocityB, false, fTime, kPoint, false, kNormalA, kNormalB);
}

bool NiFindBoxCapsule(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                      const NiPoint3 &_rkVelocityB, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                      bool _bComputeNormals, NiPoint3 &_rkNormalA, NiPoint3 &_rkNormalB)
{
    return BoxCapsule(_fTime, _rkA, _rkVelocityA, _rkB, _rkVelocityB, true, _rfContactTime, _rkContactPoint,
                      _bComputeNormals, _rkNormalA, _rkNormalB);
}

// Box with box.

namespace
{
// Precomputed data for the separating-axis loop: the dot products of all axis pairs, and the
// vector from A's centre to B's at the start and the end of the step. It keeps pointers to both
// boxes, so they must outlive it.
struct BoxPair
{
    const NiBoxVolume *m_pkA;
    const NiBoxVolume *m_pkB;
    f32x m_aafC[3][3];
    NiPoint3 m_kD;
    NiPoint3 m_kDt;

    BoxPair(const NiBoxVolume &_rkA, const NiBoxVolume &_rkB, const NiPoint3 &_rkW, f32x _fTime)
        : m_pkA(&_rkA), m_pkB(&_rkB)
    {
        for (i32x i = 0; i < 3; i++)
            for (i32x j = 0; j < 3; j++)
                m_aafC[i][j] = _rkA.m_akAxis[i] * _rkB.m_akAxis[j];
        m_kD = _rkB.m_kCenter - _rkA.m_kCenter;
        m_kDt = m_kD + _rkW * _fTime;
    }

    // Axis k of the fifteen (0-2 A_i, 3-5 B_j, 6-14 A_i x B_j): its radius and the projections
    // of the centre difference at the start and the end.
    void Project(i32x _iAxis, f32x &_rfR, f32x &_rfP, f32x &_rfPt) const
    {
        const NiBoxVolume &rkA = *m_pkA;
        const NiBoxVolume &rkB = *m_pkB;
        if (_iAxis < 3)
        {
            i32x i = _iAxis;
            // The radius is the sum of both boxes' half-widths on the axis. For aligned boxes with
            // half-extents 1 and 2 it is 3, and they are apart when the centre difference exceeds
            // that.
            _rfR = rkA.m_afExtent[i];
            for (i32x j = 0; j < 3; j++)
                _rfR += rkB.m_afExtent[j] * std::fabs(m_aafC[i][j]);
            _rfP = rkA.m_akAxis[i] * m_kD;
            _rfPt = rkA.m_akAxis[i] * m_kDt;
            return;
        }
        if (_iAxis < 6)
        {
            i32x j = _iAxis - 3;
            _rfR = rkB.m_afExtent[j];
            for (i32x i = 0; i < 3; i++)
                _rfR += rkA.m_afExtent[i] * std::fabs(m_aafC[i][j]);
            _rfP = rkB.m_akAxis[j] * m_kD;
            _rfPt = rkB.m_akAxis[j] * m_kDt;
            return;
        }
        // Axis 10 gives i = 1 and j = 1, the cross product of A's and B's second axes. The
        // remaining indices follow cyclically, which is what the signs below depend on.
        i32x i = (_iAxis - 6) / 3;
        i32x j = (_iAxis - 6) % 3;
        i32x i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        _rfR = rkA.m_afExtent[i1] * std::fabs(m_aafC[i2][j]) + rkA.m_afExtent[i2] * std::fabs(m_aafC[i1][j]) +
               rkB.m_afExtent[j1] * std::fabs(m_aafC[i][j2]) + rkB.m_afExtent[j2] * std::fabs(m_aafC[i][j1]);
        // Expands the cross product in A's axes, so no vector has to be built. The axis is not
        // unit length, but radius and projections scale alike, so comparisons and time ratios
        // hold; for parallel edges all three are zero and the axis separates nothing.
        _rfP = m_aafC[i1][j] * (rkA.m_akAxis[i2] * m_kD) - m_aafC[i2][j] * (rkA.m_akAxis[i1] * m_kD);
        _rfPt = m_aafC[i1][j] * (rkA.m_akAxis[i2] * m_kDt) - m_aafC[i2][j] * (rkA.m_akAxis[i1] * m_kDt);
    }
};

// Half-width of the box on any direction, scaled by that direction's length. It may be compared
// only with projections on the same unnormalised vector.
f32x Radius(const NiBoxVolume &_rkBox, const NiPoint3 &_rkL)
{
    return _rkBox.m_afExtent[0] * std::fabs(_rkBox.m_akAxis[0] * _rkL) +
           _rkBox.m_afExtent[1] * std::fabs(_rkBox.m_akAxis[1] * _rkL) +
           _rkBox.m_afExtent[2] * std::fabs(_rkBox.m_akAxis[2] * _rkL);
}
} // namespace

bool NiTestBoxBox(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                  const NiPoint3 &_rkVelocityB)
{
    const NiBoxVolume &rkA = Box(_rkA);
    const NiBoxVolume &rkB = Box(_rkB);
    NiPoint3 kW = _rkVelocityB - _rkVelocityA;
    BoxPair kPair(rkA, rkB, kW, _fTime);
    for (i32x k = 0; k < 15; k++)
    {
        f32x fR, fP, fPt;
        kPair.Project(k, fR, fP, fPt);
        // Projections change linearly with time, so being on the same side at both ends means
        // being apart throughout. Ending on the opposite side is not a miss, because the boxes
        // passed through each other on this axis.
        if ((fP > fR && fPt > fR) || (fP < -fR && fPt < -fR))
            return false;
    }
    // Axes across the relative motion see no motion at all.
    for (i32x k = 0; k < 6; k++)
    {
        NiPoint3 kL = kW.Cross(k < 3 ? rkA.m_akAxis[k] : rkB.m_akAxis[k - 3]);
        // The start position is enough here, since such a projection does not change with time.
        // Without relative motion the axis is the zero vector, both sides are 0 and the strict
        // comparison rejects nothing.
        if (std::fabs(kL * kPair.m_kD) > Radius(rkA, kL) + Radius(rkB, kL))
            return false;
    }
    return true;
}

namespace
{
// Snaps the point onto the box's faces (at the contact time) when a tiny sphere there misses
// the box over the step.
void Refine(const NiBoxVolume &_rkBox, const NiPoint3 &_rkVelocity, f32x _fStep, f32x _fTime, const NiPoint3 &_rkBuilt,
            NiPoint3 &_rkPoint)
{
    // The probe sits at the point as first built, not as already adjusted, so both calls for a
    // contact ask about the same place. The box moves through the full step, and a hit at any time
    // in it leaves the point alone.
    NiSphereVolume kProbe(0.01f, _rkBuilt);
    if (NiTestBoxSphere(_fStep, const_cast<NiBoxVolume &>(_rkBox), _rkVelocity, kProbe, NiPoint3::ZERO))
        return;
    NiPoint3 kCenter = _rkBox.m_kCenter + _rkVelocity * _fTime;
    NiPoint3 kD = _rkPoint - kCenter;
    NiPoint3 kRebuilt = kCenter;
    for (i32x i = 0; i < 3; i++)
    {
        f32x fCoord = kD * _rkBox.m_akAxis[i];
        f32x fE = _rkBox.m_afExtent[i];
        // Coordinates past 99 percent of the half-extent go to the face, which also pulls in
        // points outside the box. With a half-extent of 2, both 1.99 and 5 become 2, while 1.5 is
        // kept.
        if (fCoord > 0.99f * fE)
            fCoord = fE;
        else if (fCoord < -0.99f * fE)
            fCoord = -fE;
        kRebuilt += _rkBox.m_akAxis[i] * fCoord;
    }
    _rkPoint = kRebuilt;
}
} // namespace

// The boxes meet once they overlap on every axis, so the contact time is the latest entry time,
// and the axis that gave it decides how the contact point and normal are built.
bool NiFindBoxBox(f32x _fTime, NiCollisionVolume &_rkA, const NiPoint3 &_rkVelocityA, NiCollisionVolume &_rkB,
                  const NiPoint3 &_rkVelocityB, f32x &_rfContactTime, NiPoint3 &_rkContactPoint,
                  bool _bComputeNormals, NiPoint3 &_rkNormalA, NiPoint3 &_rkNormalB)
{
    const NiBoxVolume &rkA = Box(_rkA);
    const NiBoxVolume &rkB = Box(_rkB);
    NiPoint3 kW = _rkVelocityB - _rkVelocityA;
    BoxPair kPair(rkA, rkB, kW, _fTime);
    f32x fContact = 0.0f;
    i32x iAxis = -1;
    f32x fSide = 0.0f;
    for (i32x k = 0; k < 15; k++)
    {
        f32x fR, fP, fPt;
        kPair.Project(k, fR, fP, fPt);
        if ((fP > fR && fPt > fR) || (fP < -fR && fPt < -fR))
            return false;
        f32x fEntry;
        f32x fAxisSide;
        if (fP > fR)
        {
            // Solves for the time at which the projection reaches the radius. Projection 5 at the
            // start and 1 at the end with radius 3 gives (3 - 5) / (1 - 5), half the step. The
            // divisor cannot be zero, because an axis still apart at the end has already returned.
            fEntry = (fR - fP) * _fTime / (fPt - fP);
            fAxisSide = 1.0f;
        }
        else if (fP < -fR)
        {
            fEntry = -(fR + fP) * _fTime / (fPt - fP);
            fAxisSide = -1.0f;
        }
        else
        {
            continue;
        }
        // The strict comparison lets the earlier axis win a tie, so face axes are preferred to
        // edge pairs.
        if (fEntry > fContact)
        {
            fContact = fEntry;
            iAxis = k;
            fSide = fAxisSide;
        }
    }

    _rfContactTime = fContact;
    // No axis was apart at the start, so the boxes overlap already. The midpoint of the centres
    // stands in for a contact point, and coinciding centres take x as the normal.
    if (iAxis < 0)
    {
        _rfContactTime = 0.0f;
        _rkContactPoint = (rkA.m_kCenter + rkB.m_kCenter) * 0.5f;
        if (_bComputeNormals)
        {
            NiPoint3 kD = rkB.m_kCenter - rkA.m_kCenter;
            _rkNormalA = kD == NiPoint3::ZERO ? NiPoint3::UNIT_X : Unit(kD);
            _rkNormalB = -_rkNormalA;
        }
        return true;
    }

    const f32x (&aafC)[3][3] = kPair.m_aafC;
    NiPoint3 kPoint;
    NiPoint3 kNormalA;
    bool bBuiltOnB;
    if (iAxis < 3)
    {
        i32x i = iAxis;
        // A face of A is touched, so the contact is the point of B reaching furthest back towards
        // A. The side is 1 when B lies on the positive side of the axis, hence the minus sign.
        kPoint = rkB.m_kCenter + _rkVelocityB * fContact;
        for (i32x j = 0; j < 3; j++)
            kPoint += rkB.m_akAxis[j] * (-fSide * Sign(aafC[i][j]) * rkB.m_afExtent[j]);
        kNormalA = rkA.m_akAxis[i] * fSide;
        bBuiltOnB = true;
    }
    else if (iAxis < 6)
    {
        i32x j = iAxis - 3;
        // The reverse case: a face of B is touched by the point of A reaching furthest towards B.
        // The normal still points from A to B.
        kPoint = rkA.m_kCenter + _rkVelocityA * fContact;
        for (i32x i = 0; i < 3; i++)
            kPoint += rkA.m_akAxis[i] * (fSide * Sign(aafC[i][j]) * rkA.m_afExtent[i]);
        kNormalA = rkB.m_akAxis[j] * fSide;
        bBuiltOnB = false;
    }
    else
    {
        i32x i = (iAxis - 6) / 3;
        i32x j = (iAxis - 6) % 3;
        i32x i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        f32x fS = fSide;
        f32x afY[3], afX[3];
        // Two edges meet. These four values place A's edge and B's edge on the sides facing each
        // other; what remains is the position along A's edge. afX[j] is left unset and must not be
        // read.
        afY[i1] = -fS * Sign(aafC[i2][j]) * rkA.m_afExtent[i1];
        afY[i2] = fS * Sign(aafC[i1][j]) * rkA.m_afExtent[i2];
        afX[j1] = -fS * Sign(aafC[i][j2]) * rkB.m_afExtent[j1];
        afX[j2] = fS * Sign(aafC[i][j1]) * rkB.m_afExtent[j2];
        NiPoint3 kDt = kPair.m_kD + kW * fContact;
        // One minus the squared cosine between the edges, which goes to zero as they become
        // parallel. The position along the edge is then undetermined, so it stays 0, the middle of
        // A's edge.
        f32x fK = 1.0f - aafC[i][j] * aafC[i][j];
        afY[i] = 0.0f;
        if (std::fabs(fK) > 0.000001f)
        {
            afY[i] = (rkA.m_akAxis[i] * kDt + afX[j1] * aafC[i][j1] + afX[j2] * aafC[i][j2] -
                      aafC[i][j] * (rkB.m_akAxis[j] * kDt - afY[i1] * aafC[i1][j] - afY[i2] * aafC[i2][j])) /
                     fK;
        }
        kPoint = rkA.m_kCenter + _rkVelocityA * fContact + rkA.m_akAxis[i] * afY[i] + rkA.m_akAxis[i1] * afY[i1] +
                 rkA.m_akAxis[i2] * afY[i2];
        kNormalA = rkA.m_akAxis[i].Cross(rkB.m_akAxis[j]) * fS;
        f32x fLength2 = kNormalA.SqrLength();
        // The cross product is as long as the sine of the angle between the edges. Too short a
        // vector is replaced by x instead of being scaled up from rounding noise, and one already
        // of unit length is left as it is.
        if (fLength2 <= 1.1920929e-7f)
            kNormalA = NiPoint3::UNIT_X;
        else if (std::fabs(fLength2 - 1.0f) > 1.1920929e-7f)
            kNormalA.Unitize();
        bBuiltOnB = false;
    }

    // Keeps the unadjusted point for the probes. The box that supplied the point is handled first
    // and the other one works on that result, so the order affects where the point ends up.
    NiPoint3 kBuilt = kPoint;
    if (bBuiltOnB)
    {
        Refine(rkB, _rkVelocityB, _fTime, fContact, kBuilt, kPoint);
        Refine(rkA, _rkVelocityA, _fTime, fContact, kBuilt, kPoint);
    }
    else
    {
        Refine(rkA, _rkVelocityA, _fTime, fContact, kBuilt, kPoint);
        Refine(rkB, _rkVelocityB, _fTime, fContact, kBuilt, kPoint);
    }
    _rkContactPoint = kPoint;
    if (_bComputeNormals)
    {
        _rkNormalA = kNormalA;
        _rkNormalB = -kNormalA;
    }
    return true;
}

// Box with triangle.

namespace
{
// The candidate axes for a box and a triangle: 0 is the triangle's normal, 1 to 3 the box axes,
// and 4 + 3 * i + k is box axis i crossed with edge k. Axis 9 is therefore box axis 1 with edge 2.
// None but the box axes need have unit length.
struct BoxTriangleAxes
{
    NiPoint3 m_akL[13];
    NiPoint3 m_akE[3];

    BoxTriangleAxes(const NiBoxVolume &_rkBox, const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2)
    {
        m_akE[0] = _rkP1 - _rkP0;
        m_akE[1] = _rkP2 - _rkP0;
        m_akE[2] = _rkP2 - _rkP1;
        m_akL[0] = m_akE[0].Cross(m_akE[1]);
        for (i32x i = 0; i < 3; i++)
        {
            m_akL[1 + i] = _rkBox.m_akAxis[i];
            for (i32x k = 0; k < 3; k++)
                m_akL[4 + 3 * i + k] = _rkBox.m_akAxis[i].Cross(m_akE[k]);
        }
    }
};

// The triangle's interval on L measured from the box centre.
void TriangleInterval(const NiPoint3 &_rkL, const NiPoint3 &_rkC, const NiPoint3 *_apkP[3], f32x &_rfMin, f32x &_rfMax,
                      f32x _afQ[3])
{
    for (i32x v = 0; v < 3; v++)
        _afQ[v] = _rkL * (*_apkP[v] - _rkC);
    _rfMin = std::fmin(_afQ[0], std::fmin(_afQ[1], _afQ[2]));
    _rfMax = std::fmax(_afQ[0], std::fmax(_afQ[1], _afQ[2]));
}
} // namespace

// The box is held still and the triangle's interval shifts by its relative motion. The pair misses
// only if an axis has the interval beyond the same side of the box at both the start and the end;
// touching counts as a hit.
bool NiTestBoxTriangle(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity, const NiPoint3 &_rkP0,
                       const NiPoint3 &_rkP1, const NiPoint3 &_rkP2, const NiPoint3 &_rkTriangleVelocity)
{
    const NiBoxVolume &rkBox = Box(_rkVolume);
    BoxTriangleAxes kAxes(rkBox, _rkP0, _rkP1, _rkP2);
    const NiPoint3 *apkP[3] = {&_rkP0, &_rkP1, &_rkP2};
    NiPoint3 kW = _rkTriangleVelocity - _rkVelocity;
    for (const NiPoint3 &rkL : kAxes.m_akL)
    {
        f32x fR = Radius(rkBox, rkL);
        f32x fMin, fMax, afQ[3];
        TriangleInterval(rkL, rkBox.m_kCenter, apkP, fMin, fMax, afQ);
        f32x fMove = _fTime * (kW * rkL);
        if ((fMin > fR && fMin + fMove > fR) || (fMax < -fR && fMax + fMove < -fR))
            return false;
    }
    return true;
}

bool NiFindBoxTriangle(f32x _fTime, NiCollisionVolume &_rkVolume, const NiPoint3 &_rkVelocity, const NiPoint3 &_rkP0,
                       const NiPoint3 &_rkP1, const NiPoint3 &_rkP2, const NiPoint3 &_rkTriangleVelocity,
                       f32x &_rfContactTime, NiPoint3 &_rkContactPoint, bool _bComputeNormals,
                       NiPoint3 &_rkVolumeNormal, NiPoint3 &_rkTriangleNormal)
{
    const NiBoxVolume &rkBox = Box(_rkVolume);
    const NiPoint3 &rkC = rkBox.m_kCenter;
    BoxTriangleAxes kAxes(rkBox, _rkP0, _rkP1, _rkP2);
    const NiPoint3 *apkP[3] = {&_rkP0, &_rkP1, &_rkP2};
    NiPoint3 kW = _rkTriangleVelocity - _rkVelocity;
    f32x fContact = 0.0f;
    i32x iAxis = -1;
    f32x fSide = 0.0f;
    i32x iVertex = 0;

    for (i32x k = 0; k < 13; k++)
    {
        const NiPoint3 &rkL = kAxes.m_akL[k];
        f32x fR = Radius(rkBox, rkL);
        f32x fMin, fMax, afQ[3];
        TriangleInterval(rkL, rkC, apkP, fMin, fMax, afQ);
        f32x fV = kW * rkL;
        f32x fMove = _fTime * fV;
        if ((fMin > fR && fMin + fMove > fR) || (fMax < -fR && fMax + fMove < -fR))
            return false;
        f32x fEntry;
        f32x fAxisSide;
        bool bTowardsLarger;
        if (fMin > fR)
        {
            // Time for the interval's near end to reach the box's radius: minimum 5, radius 3 and
            // speed -4 give 0.5. The speed is not zero here, since an interval that stayed outside
            // has already returned.
            fEntry = (fR - fMin) / fV;
            fAxisSide = 1.0f;
            bTowardsLarger = false;
        }
        else if (fMax < -fR)
        {
            fEntry = -(fMax + fR) / fV;
            fAxisSide = -1.0f;
            bTowardsLarger = true;
        }
        else
        {
            continue;
        }
        if (fEntry > fContact)
        {
            fContact = fEntry;
            iAxis = k;
            fSide = fAxisSide;
            // On a box axis the contact is a triangle vertex, so the leading one is noted: the
            // lowest projection when the triangle is on the positive side, else the highest.
            // Projections are relative to the first vertex, which counts as 0; values -1 and -3 on
            // the positive side pick vertex 2.
            if (k >= 1 && k <= 3)
            {
                f32x fQ1 = rkL * kAxes.m_akE[0];
                f32x fQ2 = rkL * kAxes.m_akE[1];
                if (bTowardsLarger)
                    iVertex = fQ1 > 0.0f ? (fQ1 <= fQ2 ? 2 : 1) : (fQ2 < 0.0f ? 0 : 2);
                else
                    iVertex = fQ1 <= 0.0f ? (fQ2 >= fQ1 ? 1 : 2) : (fQ2 >= 0.0f ? 0 : 2);
            }
        }
    }

    _rfContactTime = fContact;
    // Overlapping from the start: the time is 0 and the point lies halfway between the box's
    // centre and the triangle's centroid.
    if (iAxis < 0)
    {
        _rfContactTime = 0.0f;
        _rkContactPoint = (rkC + (_rkP0 + _rkP1 + _rkP2) * 0.33333334f) * 0.5f;
    }
    else if (iAxis == 0)
    {
        const NiPoint3 &rkN = kAxes.m_akL[0];
        // The triangle's face is touched, so the contact is the box's corner furthest towards it,
        // moved with the box. An axis parallel to the triangle's plane adds nothing.
        _rkContactPoint = rkC + _rkVelocity * fContact;
        for (i32x i = 0; i < 3; i++)
            _rkContactPoint += rkBox.m_akAxis[i] * (fSide * Sign(rkN * rkBox.m_akAxis[i]) * rkBox.m_afExtent[i]);
    }
    else if (iAxis <= 3)
    {
        _rkContactPoint = *apkP[iVertex] + _rkTriangleVelocity * fContact;
    }
    else
    {
        i32x i = (iAxis - 4) / 3;
        i32x k = (iAxis - 4) % 3;
        i32x i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        const NiPoint3 &rkL = kAxes.m_akL[iAxis];
        const NiPoint3 &rkE = kAxes.m_akE[k];
        // Picks which of the four box edges along axis i faces the triangle. The signs come from
        // expanding the cross product of the axis and the triangle edge.
        f32x fY1 = -fSide * Sign(rkBox.m_akAxis[i2] * rkE) * rkBox.m_afExtent[i1];
        f32x fY2 = fSide * Sign(rkBox.m_akAxis[i1] * rkE) * rkBox.m_afExtent[i2];
        // The triangle's leading line on this axis.
        f32x afQ[3];
        for (i32x v = 0; v < 3; v++)
            afQ[v] = rkL * (*apkP[v] - rkC);
        // Both ends of edge k project equally on this axis, so one comparison with the first
        // vertex finds the leading line. If another vertex leads, it is the one off edge k for
        // edges 0 and 1, and either end will do for edge 2.
        bool bNearer = fSide > 0.0f ? (afQ[1] < afQ[0] || afQ[2] < afQ[0]) : (afQ[1] > afQ[0] || afQ[2] > afQ[0]);
        const NiPoint3 &rkQ = !bNearer ? _rkP0 : (k == 0 ? _rkP2 : _rkP1);
        NiPoint3 kQP = (rkQ - rkC) + kW * fContact - rkBox.m_akAxis[i1] * fY1 - rkBox.m_akAxis[i2] * fY2;
        f32x fLL = rkL * rkL;
        // Position along the box edge where it comes closest to the triangle's line. Relative
        // motion is used up to here, and the box's own travel is added to the point afterwards.
        f32x fParam = fLL > 0.0f ? (kQP.Cross(rkE) * rkL) / fLL : 0.0f;
        _rkContactPoint = rkC + _rkVelocity * fContact + rkBox.m_akAxis[i] * fParam + rkBox.m_akAxis[i1] * fY1 +
                          rkBox.m_akAxis[i2] * fY2;
    }
    if (_bComputeNormals)
    {
        // Whichever axis decided the contact, the normal is that of the triangle's plane. Its
        // direction follows the order of the vertices, and the volume's normal is the opposite.
        _rkTriangleNormal = Unit(kAxes.m_akE[0].Cross(kAxes.m_akE[1]));
        _rkVolumeNormal = -_rkTriangleNormal;
    }
    return true;
}
