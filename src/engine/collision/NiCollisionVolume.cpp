// The bounding volumes' records, world update, copies, equality and viewer lines.
#include "engine/collision/NiCollisionVolume.h"
#include "engine/collision/NiCollision.h"
#include "engine/main/NiStream.h"
#include <cmath>

namespace
{
// Plain float comparison, so 0.0 equals -0.0 and a NaN makes the result false, even when an array
// is compared with itself.
bool FourFloatsEqual(const f32x _af0[4], const f32x _af1[4])
{
    for (i32x i = 0; i < 4; i++)
    {
        if (!(_af0[i] == _af1[i]))
            return false;
    }
    return true;
}

// The three read results are not looked at here. CreateFromStream asks HasFailed once after the
// whole record instead. The order x, y, z must stay the same as in WritePoint.
void ReadPoint(NiStream &_rkStream, NiPoint3 &_rkPoint)
{
    _rkStream.ReadFloat(_rkPoint.x);
    _rkStream.ReadFloat(_rkPoint.y);
    _rkStream.ReadFloat(_rkPoint.z);
}

void WritePoint(NiStream &_rkStream, const NiPoint3 &_rkPoint)
{
    _rkStream.WriteFloat(_rkPoint.x);
    _rkStream.WriteFloat(_rkPoint.y);
    _rkStream.WriteFloat(_rkPoint.z);
}

void AddLine(NiViewerStringsArray *_pkStrings, char *_pcLine)
{
    _pkStrings->Add(_pcLine);
}

// Union records nest; a file may not nest them without bound.
thread_local ui32x t_uiReadDepth;
} // namespace

void NiCollisionVolume::SaveBinary(NiStream &_rkStream)
{
    _rkStream.WriteInt32(GetType());
}

// The type code picks a reader from the table, and the reader builds the volume and fills it from
// the rest of the record. The caller owns the result.
NiCollisionVolume *NiCollisionVolume::CreateFromStream(NiStream &_rkStream)
{
    i32x iType;
    if (!_rkStream.ReadInt32(iType))
        return nullptr;
    // The code indexes the reader table below, so it is bounded first. It is signed, which is why
    // the lower bound is tested too.
    if (iType < 0 || iType >= TYPE_COUNT)
    {
        _rkStream.SetDamaged("a collision volume of unknown type");
        return nullptr;
    }
    NiCollisionVolumeReader pfnReader = NiCollisionVolumeTable::ms_apfnReaders[iType];
    if (!pfnReader)
    {
        _rkStream.SetDamaged("a collision volume read before the collision library started");
        return nullptr;
    }
    // Each record being read counts as one level, not just unions. The outermost call sees 0 and
    // the 32nd nested one sees 31, so a sphere inside 31 unions loads and one inside 32 is
    // refused. The counter is per thread, so loads on different threads don't add up.
    if (t_uiReadDepth >= MAX_UNION_DEPTH)
    {
        _rkStream.SetDamaged("collision volumes nested too deep");
        return nullptr;
    }
    // A union's LoadBinary calls CreateFromStream again for its children, so the count has to
    // cover exactly the time the reader runs. A return added between the two steps would leave the
    // count raised for all later loads on this thread.
    t_uiReadDepth++;
    NiCollisionVolume *pkVolume = pfnReader(_rkStream);
    t_uiReadDepth--;
    // A reader can hand back a volume whose fields were only partly read. It is dropped here so
    // that callers see either a full volume or null; deleting a union also deletes the children it
    // had read so far.
    if (pkVolume && _rkStream.HasFailed())
    {
        delete pkVolume;
        pkVolume = nullptr;
    }
    return pkVolume;
}

NiCollisionVolume *NiCollisionVolume::CreateBoxFromPoints(ui16x _usCount, const NiPoint3 *_pkPoints)
{
    // FitToPoints reads the first point unconditionally, so an empty set has to be turned away
    // here.
    if (!_usCount || !_pkPoints)
        return nullptr;
    NiBoxVolume *pkBox = new NiBoxVolume;
    NiBoxVolume::FitToPoints(*pkBox, _usCount, _pkPoints);
    return pkBox;
}

// Sphere.

void NiSphereVolume::LoadBinary(NiStream &_rkStream)
{
    ReadPoint(_rkStream, m_kCenter);
    _rkStream.ReadFloat(m_fRadius);
}

void NiSphereVolume::SaveBinary(NiStream &_rkStream)
{
    NiCollisionVolume::SaveBinary(_rkStream);
    WritePoint(_rkStream, m_kCenter);
    _rkStream.WriteFloat(m_fRadius);
}

// The result is computed from the model volume each time, not from the previous world values, so
// repeated updates do not pile up rounding error. The model must be a sphere: the cast is
// unchecked. A model radius of 2 under scale 3 gives 6.
void NiSphereVolume::UpdateWorldData(const NiCollisionVolume &_rkModel, const NiTransform &_rkWorld)
{
    const NiSphereVolume &rkModel = static_cast<const NiSphereVolume &>(_rkModel);
    m_kCenter = _rkWorld * rkModel.m_kCenter;
    m_fRadius = rkModel.m_fRadius * _rkWorld.m_fScale;
}

void NiSphereVolume::CopyFrom(const NiCollisionVolume &_rkOther)
{
    const NiSphereVolume &rkOther = static_cast<const NiSphereVolume &>(_rkOther);
    m_kCenter = rkOther.m_kCenter;
    m_fRadius = rkOther.m_fRadius;
}

bool NiSphereVolume::IsEqual(const NiCollisionVolume &_rkOther) const
{
    // The type is compared before the cast, so volumes of different kinds are simply unequal.
    if (_rkOther.GetType() != SPHERE_BV)
        return false;
    const NiSphereVolume &rkOther = static_cast<const NiSphereVolume &>(_rkOther);
    f32x af0[4] = {m_kCenter.x, m_kCenter.y, m_kCenter.z, m_fRadius};
    f32x af1[4] = {rkOther.m_kCenter.x, rkOther.m_kCenter.y, rkOther.m_kCenter.z, rkOther.m_fRadius};
    return FourFloatsEqual(af0, af1);
}

void NiSphereVolume::AddViewerStrings(const char *_pcPrefix, NiViewerStringsArray *_pkStrings) const
{
    AddLine(_pkStrings, NiViewerStringFormat("%s = SPHERE_BV", _pcPrefix));
    AddLine(_pkStrings, m_kCenter.GetViewerString("     center"));
    // Hundredths, cut toward zero.
    f32x fShown = std::trunc(m_fRadius * 100.0f) * 0.01f;
    // For example, a radius of 1.239 becomes 123.9, is cut to 123 and shows as 1.23.
    AddLine(_pkStrings, NiViewerStringFormat("     radius = %g", double(fShown)));
}

// Box.

NiBoxVolume::NiBoxVolume(const f32x _afExtent[3], const NiPoint3 &_rkCenter, const NiPoint3 &_rkAxis0,
                         const NiPoint3 &_rkAxis1, const NiPoint3 &_rkAxis2)
    : m_kCenter(_rkCenter), m_akAxis{_rkAxis0, _rkAxis1, _rkAxis2},
      m_afExtent{_afExtent[0], _afExtent[1], _afExtent[2]}
{
}

void NiBoxVolume::LoadBinary(NiStream &_rkStream)
{
    LoadValues(*this, _rkStream);
}

void NiBoxVolume::SaveBinary(NiStream &_rkStream)
{
    NiCollisionVolume::SaveBinary(_rkStream);
    SaveValues(*this, _rkStream);
}

// The axes are only rotated and keep their length; the scale goes into the extents alone. Extents
// 1, 2, 3 under scale 2 become 2, 4, 6. Scaling the axes as well would count the scale twice,
// since GetParallelepiped multiplies axis by extent.
void NiBoxVolume::UpdateWorldData(const NiCollisionVolume &_rkModel, const NiTransform &_rkWorld)
{
    const NiBoxVolume &rkModel = static_cast<const NiBoxVolume &>(_rkModel);
    m_kCenter = _rkWorld * rkModel.m_kCenter;
    for (i32x i = 0; i < 3; i++)
    {
        m_akAxis[i] = _rkWorld.m_Rotate * rkModel.m_akAxis[i];
        m_afExtent[i] = rkModel.m_afExtent[i] * _rkWorld.m_fScale;
    }
}

// Carries over all fifteen values, whereas CreateLike returns a box with the default ones.
NiCollisionVolume *NiBoxVolume::Clone() const
{
    return new NiBoxVolume(m_afExtent, m_kCenter, m_akAxis[0], m_akAxis[1], m_akAxis[2]);
}

void NiBoxVolume::CopyFrom(const NiCollisionVolume &_rkOther)
{
    const NiBoxVolume &rkOther = static_cast<const NiBoxVolume &>(_rkOther);
    m_kCenter = rkOther.m_kCenter;
    for (i32x i = 0; i < 3; i++)
    {
        m_akAxis[i] = rkOther.m_akAxis[i];
        m_afExtent[i] = rkOther.m_afExtent[i];
    }
}

bool NiBoxVolume::IsEqual(const NiCollisionVolume &_rkOther) const
{
    return _rkOther.GetType() == BOX_BV && ValuesEqual(*this, static_cast<const NiBoxVolume &>(_rkOther));
}

void NiBoxVolume::AddViewerStrings(const char *_pcPrefix, NiViewerStringsArray *_pkStrings) const
{
    AddLine(_pkStrings, NiViewerStringFormat("%s = BOX_BV", _pcPrefix));
}

// Extents are half lengths, so the corner lies one extent back along each axis and the edges are
// twice the extents. With the centre at the origin, the default axes and extents 1, 2, 3, the
// corner is (-1, -2, -3) and the edges are 2, 4 and 6 long.
NiParallelepiped NiBoxVolume::GetParallelepiped() const
{
    NiPoint3 kCorner = m_kCenter - m_akAxis[0] * m_afExtent[0] - m_akAxis[1] * m_afExtent[1] -
                       m_akAxis[2] * m_afExtent[2];
    return NiParallelepiped(kCorner, m_akAxis[0] * (2.0f * m_afExtent[0]), m_akAxis[1] * (2.0f * m_afExtent[1]),
                            m_akAxis[2] * (2.0f * m_afExtent[2]));
}

// One pass gathers the sum and the axis-aligned bounds. A flat set takes its box straight from
// those bounds; any other set gets its axes from the covariance matrix, and a last pass projects
// the points on them to find centre and extents.
void NiBoxVolume::FitToPoints(NiBoxVolume &_rkBox, ui16x _usCount, const NiPoint3 *_pkPoints)
{
    // Starting from the first point rather than from zero keeps the bounds right for sets that lie
    // wholly on one side of the origin.
    NiPoint3 kSum = _pkPoints[0];
    NiPoint3 kMin = _pkPoints[0];
    NiPoint3 kMax = _pkPoints[0];
    for (ui32x i = 1; i < _usCount; i++)
    {
        kSum += _pkPoints[i];
        for (i32x k = 0; k < 3; k++)
        {
            kMin[k] = std::fmin(kMin[k], _pkPoints[i][k]);
            kMax[k] = std::fmax(kMax[k], _pkPoints[i][k]);
        }
    }
    NiPoint3 kMean = kSum * (1.0f / f32x(_usCount));

    // The test is exact: it catches a single point and sets that share one coordinate, but not a
    // flat set that is tilted against the axes, which goes on to the covariance path.
    if (kMin.x == kMax.x || kMin.y == kMax.y || kMin.z == kMax.z)
    {
        _rkBox.m_akAxis[0] = NiPoint3::UNIT_X;
        _rkBox.m_akAxis[1] = NiPoint3::UNIT_Y;
        _rkBox.m_akAxis[2] = NiPoint3::UNIT_Z;
        for (i32x k = 0; k < 3; k++)
        {
            f32x fExtent = (kMax[k] - kMin[k]) * 0.5f;
            // A flat direction gets a half width of 0.1 so that the box keeps some thickness.
            // Points (0, 0, 0) and (4, 2, 0) give extents 2, 1, 0.1 and centre (2, 1, 0).
            _rkBox.m_afExtent[k] = fExtent > 0.0f ? fExtent : 0.1f;
            _rkBox.m_kCenter[k] = (kMin[k] + kMax[k]) * 0.5f;
        }
        return;
    }

    // The axes are the eigenvectors of the covariance matrix of the points about their mean,
    // (1/n) sum of (p - m)(p - m)^T: they follow the spread of the cloud, which keeps the box
    // tight for elongated sets.
    f32x afCov[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // The matrix is symmetric, so only six sums are kept, in the order xx, xy, xz, yy, yz, zz.
    for (ui32x i = 0; i < _usCount; i++)
    {
        NiPoint3 kD = _pkPoints[i] - kMean;
        afCov[0] += kD.x * kD.x;
        afCov[1] += kD.x * kD.y;
        afCov[2] += kD.x * kD.z;
        afCov[3] += kD.y * kD.y;
        afCov[4] += kD.y * kD.z;
        afCov[5] += kD.z * kD.z;
    }
    // Dividing by the count changes the eigenvalues but not the eigenvectors, and only the
    // eigenvectors are used below.
    f32x fInv = 1.0f / f32x(_usCount);
    for (f32x &rf : afCov)
        rf *= fInv;
    // Spreads the six sums over nine entries; xy, xz and yz each appear twice, mirrored across the
    // diagonal.
    NiMatrix3 kCov(afCov[0], afCov[1], afCov[2], afCov[1], afCov[3], afCov[4], afCov[2], afCov[4], afCov[5]);
    f32x afValues[3];
    NiPoint3 akVectors[3];
    if (!kCov.EigenSolveSymmetric(afValues, akVectors))
    {
        // Any orthonormal axes enclose the points.
        akVectors[0] = NiPoint3::UNIT_X;
        akVectors[1] = NiPoint3::UNIT_Y;
        akVectors[2] = NiPoint3::UNIT_Z;
    }

    f32x afMin[3], afMax[3];
    for (i32x k = 0; k < 3; k++)
    {
        _rkBox.m_akAxis[k] = akVectors[k];
        // The product of two points is their dot product, here the distance from the mean along
        // the axis. Both bounds start at the first point, so the loop below can begin at 1.
        afMin[k] = afMax[k] = (_pkPoints[0] - kMean) * akVectors[k];
    }
    for (ui32x i = 1; i < _usCount; i++)
    {
        NiPoint3 kD = _pkPoints[i] - kMean;
        for (i32x k = 0; k < 3; k++)
        {
            f32x fProj = kD * akVectors[k];
            afMin[k] = std::fmin(afMin[k], fProj);
            afMax[k] = std::fmax(afMax[k], fProj);
        }
    }
    // The mean is seldom the middle of the range, so the centre is moved along each axis to the
    // midpoint. Projections from -1 to 3 move it by 1 and give an extent of 2. This relies on the
    // axes having unit length and being at right angles.
    _rkBox.m_kCenter = kMean;
    for (i32x k = 0; k < 3; k++)
    {
        _rkBox.m_kCenter += akVectors[k] * ((afMin[k] + afMax[k]) * 0.5f);
        _rkBox.m_afExtent[k] = (afMax[k] - afMin[k]) * 0.5f;
    }
}

// Compares the stored values, not the shape: the same box described with two axes swapped, or with
// one axis reversed, counts as different.
bool NiBoxVolume::ValuesEqual(const NiBoxVolume &_rkBox, const NiBoxVolume &_rkOther)
{
    if (!(_rkBox.m_kCenter == _rkOther.m_kCenter))
        return false;
    for (i32x i = 0; i < 3; i++)
    {
        if (!(_rkBox.m_akAxis[i] == _rkOther.m_akAxis[i]) || !(_rkBox.m_afExtent[i] == _rkOther.m_afExtent[i]))
            return false;
    }
    return true;
}

// The order here is the record layout and must change together with SaveValues. A short read shows
// up in CreateFromStream through HasFailed.
void NiBoxVolume::LoadValues(NiBoxVolume &_rkBox, NiStream &_rkStream)
{
    ReadPoint(_rkStream, _rkBox.m_kCenter);
    for (NiPoint3 &rkAxis : _rkBox.m_akAxis)
        ReadPoint(_rkStream, rkAxis);
    for (f32x &rfExtent : _rkBox.m_afExtent)
        _rkStream.ReadFloat(rfExtent);
}

void NiBoxVolume::SaveValues(const NiBoxVolume &_rkBox, NiStream &_rkStream)
{
    WritePoint(_rkStream, _rkBox.m_kCenter);
    for (const NiPoint3 &rkAxis : _rkBox.m_akAxis)
        WritePoint(_rkStream, rkAxis);
    for (f32x fExtent : _rkBox.m_afExtent)
        _rkStream.WriteFloat(fExtent);
}

// Capsule.

NiCapsuleVolume::NiCapsuleVolume(f32x _fRadius, f32x _fExtent, const NiPoint3 &_rkCenter, const NiPoint3 &_rkAxis)
    : m_kCenter(_rkCenter), m_kAxis(_rkAxis), m_fExtent(_fExtent), m_fRadius(_fRadius)
{
    DeriveSegment();
}

// The extent runs from the centre to the tip of the round cap, so the radius is taken off to get
// half the inner segment. Extent 3 and radius 1 on the x axis around the origin give a segment
// from (-2, 0, 0) with direction (4, 0, 0). Equal extent and radius, as in a default capsule, give
// a zero-length segment, which is a sphere. Call this after any change to centre, axis, extent or
// radius.
void NiCapsuleVolume::DeriveSegment()
{
    f32x fHalf = m_fExtent - m_fRadius;
    m_kSegmentOrigin = m_kCenter - m_kAxis * fHalf;
    m_kSegmentDirection = m_kAxis * (2.0f * fHalf);
}

void NiCapsuleVolume::LoadBinary(NiStream &_rkStream)
{
    ReadPoint(_rkStream, m_kCenter);
    ReadPoint(_rkStream, m_kAxis);
    _rkStream.ReadFloat(m_fExtent);
    _rkStream.ReadFloat(m_fRadius);
    // The segment is not part of the record and has to be rebuilt once all four fields are in.
    DeriveSegment();
}

void NiCapsuleVolume::SaveBinary(NiStream &_rkStream)
{
    NiCollisionVolume::SaveBinary(_rkStream);
    WritePoint(_rkStream, m_kCenter);
    WritePoint(_rkStream, m_kAxis);
    _rkStream.WriteFloat(m_fExtent);
    _rkStream.WriteFloat(m_fRadius);
}

void NiCapsuleVolume::UpdateWorldData(const NiCollisionVolume &_rkModel, const NiTransform &_rkWorld)
{
    const NiCapsuleVolume &rkModel = static_cast<const NiCapsuleVolume &>(_rkModel);
    m_kCenter = _rkWorld * rkModel.m_kCenter;
    m_kAxis = _rkWorld.m_Rotate * rkModel.m_kAxis;
    // Extent and radius take the same scale, so the caps stay round and the derived segment scales
    // with them.
    m_fExtent = rkModel.m_fExtent * _rkWorld.m_fScale;
    m_fRadius = rkModel.m_fRadius * _rkWorld.m_fScale;
    DeriveSegment();
}

NiCollisionVolume *NiCapsuleVolume::Clone() const
{
    return new NiCapsuleVolume(m_fRadius, m_fExtent, m_kCenter, m_kAxis);
}

void NiCapsuleVolume::CopyFrom(const NiCollisionVolume &_rkOther)
{
    const NiCapsuleVolume &rkOther = static_cast<const NiCapsuleVolume &>(_rkOther);
    m_kCenter = rkOther.m_kCenter;
    m_kAxis = rkOther.m_kAxis;
    m_fExtent = rkOther.m_fExtent;
    m_fRadius = rkOther.m_fRadius;
    DeriveSegment();
}

// Compares what the segment and radius describe, not the fields behind them. When extent equals
// radius the segment has no length, so the axis makes no difference to the result.
bool NiCapsuleVolume::ValuesEqual(const NiCapsuleVolume &_rkCapsule, const NiCapsuleVolume &_rkOther)
{
    return _rkCapsule.GetSegment() == _rkOther.GetSegment() && _rkCapsule.m_fRadius == _rkOther.m_fRadius;
}

bool NiCapsuleVolume::IsEqual(const NiCollisionVolume &_rkOther) const
{
    return _rkOther.GetType() == CAPSULE_BV && ValuesEqual(*this, static_cast<const NiCapsuleVolume &>(_rkOther));
}

void NiCapsuleVolume::AddViewerStrings(const char *_pcPrefix, NiViewerStringsArray *_pkStrings) const
{
    AddLine(_pkStrings, NiViewerStringFormat("%s = CAPSULE_BV", _pcPrefix));
}

// Half-space.

NiPlane NiHalfSpaceVolume::NormalizedPlane(const NiPlane &_rkPlane, const NiPoint3 &_rkPoint)
{
    f32x fLength = _rkPlane.m_kNormal.Length();
    // A zero (or unmeasurable) normal has no direction to keep: the default one, through the point.
    if (!(fLength > 0.0f) || !std::isfinite(fLength))
        return NiPlane(NiPoint3::UNIT_Y, _rkPoint.y);
    // Reached only with a finite length above zero. The negated test before it also turns away a
    // NaN length, which a plain "less than or equal" test would let through.
    return NiPlane(_rkPlane.m_kNormal / fLength, _rkPlane.m_fConstant / fLength);
}

NiHalfSpaceVolume::NiHalfSpaceVolume(const NiPoint3 &_rkPoint, const NiPoint3 &_rkNormal) : m_kCenter(_rkPoint)
{
    // The constant is taken with the normal as given, and NormalizedPlane then scales both. Point
    // (0, 3, 0) with normal (0, 2, 0) gives constant 6, which ends as 3.
    m_kPlane = NormalizedPlane(NiPlane(_rkNormal, _rkNormal * _rkPoint), _rkPoint);
}

void NiHalfSpaceVolume::LoadBinary(NiStream &_rkStream)
{
    ReadPoint(_rkStream, m_kPlane.m_kNormal);
    _rkStream.ReadFloat(m_kPlane.m_fConstant);
    ReadPoint(_rkStream, m_kCenter);
}

void NiHalfSpaceVolume::SaveBinary(NiStream &_rkStream)
{
    NiCollisionVolume::SaveBinary(_rkStream);
    WritePoint(_rkStream, m_kPlane.m_kNormal);
    _rkStream.WriteFloat(m_kPlane.m_fConstant);
    WritePoint(_rkStream, m_kCenter);
}

void NiHalfSpaceVolume::UpdateWorldData(const NiCollisionVolume &_rkModel, const NiTransform &_rkWorld)
{
    const NiHalfSpaceVolume &rkModel = static_cast<const NiHalfSpaceVolume &>(_rkModel);
    m_kPlane.m_kNormal = _rkWorld.m_Rotate * rkModel.m_kPlane.m_kNormal;
    // Uses the normal already rotated by the line before, so the two must stay in this order. The
    // scale stretches the distance from the origin and the translation adds its part along the
    // normal: plane y = 3 under scale 2 and a move of 5 in y, without rotation, gives 2 * 3 + 5 =
    // 11.
    m_kPlane.m_fConstant = _rkWorld.m_fScale * rkModel.m_kPlane.m_fConstant + m_kPlane.m_kNormal * _rkWorld.m_Translate;
}

NiCollisionVolume *NiHalfSpaceVolume::Clone() const
{
    NiHalfSpaceVolume *pkClone = new NiHalfSpaceVolume;
    pkClone->m_kCenter = m_kCenter;
    // LoadBinary keeps the plane as it was read, so the copy is normalised here. The centre serves
    // only if the normal has no usable length.
    pkClone->m_kPlane = NormalizedPlane(m_kPlane, m_kCenter);
    return pkClone;
}

void NiHalfSpaceVolume::CopyFrom(const NiCollisionVolume &_rkOther)
{
    const NiHalfSpaceVolume &rkOther = static_cast<const NiHalfSpaceVolume &>(_rkOther);
    m_kPlane = NormalizedPlane(rkOther.m_kPlane, rkOther.m_kCenter);
}

// Only the planes are compared, not m_kCenter, so half-spaces set up from different points of one
// plane can be equal.
bool NiHalfSpaceVolume::IsEqual(const NiCollisionVolume &_rkOther) const
{
    if (_rkOther.GetType() != HALFSPACE_BV)
        return false;
    const NiPlane &rkOther = static_cast<const NiHalfSpaceVolume &>(_rkOther).m_kPlane;
    f32x af0[4] = {m_kPlane.m_kNormal.x, m_kPlane.m_kNormal.y, m_kPlane.m_kNormal.z, m_kPlane.m_fConstant};
    f32x af1[4] = {rkOther.m_kNormal.x, rkOther.m_kNormal.y, rkOther.m_kNormal.z, rkOther.m_fConstant};
    return FourFloatsEqual(af0, af1);
}

void NiHalfSpaceVolume::AddViewerStrings(const char *_pcPrefix, NiViewerStringsArray *_pkStrings) const
{
    AddLine(_pkStrings, NiViewerStringFormat("%s = HALFSPACE_BV", _pcPrefix));
}

// Union.

NiUnionVolume::~NiUnionVolume()
{
    DeleteChildren();
}

// Whatever the slot held before is overwritten without being deleted. The callers here fill a new
// union, or one that DeleteChildren has just emptied.
void NiUnionVolume::StoreChild(ui32x _uiIndex, NiCollisionVolume *_pkChild)
{
    if (_uiIndex >= m_kChildren.GetCapacity())
        m_kChildren.SetSize(_uiIndex + 1);
    m_kChildren.SetAt(_uiIndex, _pkChild);
}

// Empty slots hold null, which delete ignores. The array is cleared afterwards so that no deleted
// pointer stays behind to be used or deleted again.
void NiUnionVolume::DeleteChildren()
{
    for (ui32x i = 0; i < m_kChildren.GetSize(); i++)
        delete m_kChildren.GetAt(i);
    m_kChildren.RemoveAll();
}

void NiUnionVolume::LoadBinary(NiStream &_rkStream)
{
    ui32x uiCount;
    if (!_rkStream.ReadUInt32(uiCount))
        return;
    // The smallest record is an empty union's type code and count.
    if (!_rkStream.CheckCount(uiCount, 8))
        return;
    // Stops at the first failure, since what follows a damaged record can't be located. Children
    // already added stay in the array, and CreateFromStream deletes them together with this union.
    for (ui32x i = 0; i < uiCount && !_rkStream.HasFailed(); i++)
    {
        NiCollisionVolume *pkChild = CreateFromStream(_rkStream);
        if (!pkChild)
            continue;
        // A pointer held twice would be deleted twice by DeleteChildren, so it is added only if no
        // slot has it yet.
        bool bHeld = false;
        for (ui32x j = 0; j < m_kChildren.GetSize() && !bHeld; j++)
            bHeld = m_kChildren.GetAt(j) == pkChild;
        if (!bHeld)
            m_kChildren.AddFirstEmpty(pkChild);
    }
}

void NiUnionVolume::SaveBinary(NiStream &_rkStream)
{
    NiCollisionVolume::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(m_kChildren.GetSize());
    for (ui32x i = 0; i < m_kChildren.GetSize(); i++)
    {
        if (NiCollisionVolume *pkChild = m_kChildren.GetAt(i))
            pkChild->SaveBinary(_rkStream);
    }
}

// Children are paired with the model's by index, which is why CreateLike and Clone keep every
// child at its index. Nested unions recurse through the same call.
void NiUnionVolume::UpdateWorldData(const NiCollisionVolume &_rkModel, const NiTransform &_rkWorld)
{
    const NiUnionVolume &rkModel = static_cast<const NiUnionVolume &>(_rkModel);
    for (ui32x i = 0; i < m_kChildren.GetSize(); i++)
    {
        NiCollisionVolume *pkChild = m_kChildren.GetAt(i);
        NiCollisionVolume *pkModelChild = rkModel.m_kChildren.GetAt(i);
        // Shapes made by CreateLike match; anything else is left as it is rather than read
        // through the wrong kind.
        if (pkChild && pkModelChild && pkChild->GetType() == pkModelChild->GetType())
            pkChild->UpdateWorldData(*pkModelChild, _rkWorld);
    }
}

// Builds the same tree of kinds with default field values, ready for UpdateWorldData to fill from
// this union. Empty slots are skipped but still take up their index, so later children do not
// shift.
NiCollisionVolume *NiUnionVolume::CreateLike() const
{
    NiUnionVolume *pkUnion = new NiUnionVolume;
    for (ui32x i = 0; i < m_kChildren.GetSize(); i++)
    {
        if (NiCollisionVolume *pkChild = m_kChildren.GetAt(i))
            pkUnion->StoreChild(i, pkChild->CreateLike());
    }
    return pkUnion;
}

// Deep copy: each child is cloned, and nothing is shared with the source. The hit child is not
// carried over and starts at 0.
NiCollisionVolume *NiUnionVolume::Clone() const
{
    NiUnionVolume *pkUnion = new NiUnionVolume;
    for (ui32x i = 0; i < m_kChildren.GetSize(); i++)
    {
        if (NiCollisionVolume *pkChild = m_kChildren.GetAt(i))
            pkUnion->StoreChild(i, pkChild->Clone());
    }
    return pkUnion;
}

void NiUnionVolume::CopyFrom(const NiCollisionVolume &_rkOther)
{
    // Copying from itself must stop here, because DeleteChildren would destroy the source before
    // it is read.
    if (_rkOther.GetType() != UNION_BV || &_rkOther == this)
        return;
    const NiUnionVolume &rkOther = static_cast<const NiUnionVolume &>(_rkOther);
    DeleteChildren();
    for (ui32x i = 0; i < rkOther.m_kChildren.GetSize(); i++)
    {
        if (NiCollisionVolume *pkChild = rkOther.m_kChildren.GetAt(i))
        {
            // CreateLike supplies a volume of the same kind, as the unchecked casts in the
            // children's CopyFrom need.
            NiCollisionVolume *pkCopy = pkChild->CreateLike();
            pkCopy->CopyFrom(*pkChild);
            StoreChild(i, pkCopy);
        }
    }
}

// Children are compared slot by slot, so the same children in another order are unequal. An empty
// slot matches only another empty slot.
bool NiUnionVolume::IsEqual(const NiCollisionVolume &_rkOther) const
{
    if (_rkOther.GetType() != UNION_BV)
        return false;
    const NiUnionVolume &rkOther = static_cast<const NiUnionVolume &>(_rkOther);
    if (m_kChildren.GetSize() != rkOther.m_kChildren.GetSize())
        return false;
    for (ui32x i = 0; i < m_kChildren.GetSize(); i++)
    {
        NiCollisionVolume *pkChild = m_kChildren.GetAt(i);
        NiCollisionVolume *pkOtherChild = rkOther.m_kChildren.GetAt(i);
        if (!pkChild || !pkOtherChild)
        {
            if (pkChild != pkOtherChild)
                return false;
            continue;
        }
        if (pkChild->IsNotEqual(*pkOtherChild))
            return false;
    }
    return true;
}

void NiUnionVolume::AddViewerStrings(const char *_pcPrefix, NiViewerStringsArray *_pkStrings) const
{
    AddLine(_pkStrings, NiViewerStringFormat("%s = UNION_BV", _pcPrefix));
    for (ui32x i = 0; i < m_kChildren.GetSize(); i++)
    {
        if (NiCollisionVolume *pkChild = m_kChildren.GetAt(i))
        {
            // The child formats the prefix into its own line, giving for instance "   child 0 =
            // SPHERE_BV", so the string is needed only during the call and is released right after
            // it.
            char *pcPrefix = NiViewerStringFormat("   child %i", i32x(i));
            pkChild->AddViewerStrings(pcPrefix, _pkStrings);
            delete[] pcPrefix;
        }
    }
}

char *NiGetViewerStringCollisionMode(const char *_pcLabel, i32x _iMode)
{
    static const char *const s_apcNames[] = {"USE_OBB", "USE_TRI", "USE_ABV", "NOTEST", "USE_NIBOUND"};
    // The mode is checked at both ends before it indexes the table. The 5 must follow the number
    // of names: mode 1 shows USE_TRI, while -1 or 5 shows UNKNOWN!!!.
    const char *pcName = _iMode >= 0 && _iMode < 5 ? s_apcNames[_iMode] : "UNKNOWN!!!";
    return NiViewerStringFormat("%s = %s", _pcLabel, pcName);
}

char *NiGetViewerStringPropagationMode(const char *_pcLabel, i32x _iMode)
{
    static const char *const s_apcNames[] = {"PROPAGATE_ON_SUCCESS", "PROPAGATE_ON_FAILURE", "PROPAGATE_ALWAYS",
                                             "PROPAGATE_NEVER"};
    // Same scheme with four names: mode 3 shows PROPAGATE_NEVER, and 4 is already unknown.
    const char *pcName = _iMode >= 0 && _iMode < 4 ? s_apcNames[_iMode] : "UNKNOWN!!!";
    return NiViewerStringFormat("%s = %s", _pcLabel, pcName);
}
