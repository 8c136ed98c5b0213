// The collider chain's hit search, resolution and cached geometry, the manager's update,
// and their stream forms, clones and equality.
#include "engine/particle/NiPSysColliders.h"
#include "engine/main/NiAVObject.h"
#include "engine/main/NiStream.h"
#include "engine/particle/NiPSysData.h"
#include "engine/particle/NiPSysLifeModifiers.h"
#include "engine/particle/NiParticleSystem.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

// Tests moving particles against a linked chain of spheres and bounded planes and reacts to the
// earliest hit. The manager's Update first brings each shape's cached geometry into the particle
// system's space, then asks the chain's head for a hit per particle; each collider narrows a
// shared hit time and passes it on. The winner keeps hit point and time in its own fields, so its
// Resolve must run before the next particle is searched. Loading, cloning and comparing also walk
// the chain link by link, with pointers to other objects filled in by a second pass.
NiImplementRTTI(NiPSysCollider, NiObject);
NiImplementRTTI(NiPSysSphericalCollider, NiPSysCollider);
NiImplementRTTI(NiPSysPlanarCollider, NiPSysCollider);
NiImplementRTTI(NiPSysColliderManager, NiPSysModifier);

namespace
{
// Serves several units: a difference of squared distances for the sphere, and for the plane both a
// distance and a speed along the normal. Changing it shifts all of these tests at once.
const f32x TOLERANCE = 0.001f;
// Pushes a hit point that rounding put beyond the plane back to the particle's side.
const f32x NUDGE = std::ldexp(1.0f, -21);

// Must read the components in the order fn_vWritePoint writes them.
NiPoint3 fn_kReadPoint(NiStream &_rkStream)
{
    NiPoint3 k;
    _rkStream.ReadFloat(k.x);
    _rkStream.ReadFloat(k.y);
    _rkStream.ReadFloat(k.z);
    return k;
}

void fn_vWritePoint(NiStream &_rkStream, const NiPoint3 &_rk)
{
    _rkStream.WriteFloat(_rk.x);
    _rkStream.WriteFloat(_rk.y);
    _rkStream.WriteFloat(_rk.z);
}

// Any non-zero byte counts as true. The byte starts at 0, so a read that leaves it untouched
// yields false.
bool fn_bReadBool(NiStream &_rkStream)
{
    ui8x uc = 0;
    _rkStream.ReadUInt8(uc);
    return uc != 0;
}

// A cache that no real transform equals, so that the first geometry update recomputes.
NiTransform fn_kUnsetTransform()
{
    NiTransform k;
    k.m_Translate = NiPoint3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    k.m_fScale = -FLT_MAX;
    return k;
}

// A null object yields a default-constructed transform, so the sphere can do without a collider
// object.
NiTransform fn_kWorldOf(const NiAVObject *_pkObject)
{
    return _pkObject ? _pkObject->GetWorldTransform() : NiTransform();
}
} // namespace

// ---------------------------------------------------------------------------------------
// NiPSysCollider

NiPSysCollider::NiPSysCollider(f32x _fBounce, bool _bSpawnOnCollide, bool _bDieOnCollide, NiPSysSpawnModifier *_pkSpawnModifier)
    : m_fBounce(_fBounce), m_bSpawnOnCollide(_bSpawnOnCollide), m_bDieOnCollide(_bDieOnCollide), m_pkSpawnModifier(_pkSpawnModifier),
      m_kCollisionPoint(0.0f, 0.0f, 0.0f), m_fCollisionTime(0.0f), m_pkManager(nullptr)
{
}

// Only the next link is a counted pointer, so letting go of a collider also lets go of its hold on
// the rest of the chain. The spawn modifier and the manager are plain pointers and are not
// released here.
NiPSysCollider::~NiPSysCollider() = default;

NiParticleSystem *NiPSysCollider::GetSystem() const
{
    return m_pkManager ? m_pkManager->GetSystemPointer() : nullptr;
}

// The hit time goes on by reference, so the rest of the chain searches only the part of the
// interval before the best hit so far. The end of the chain answers null.
NiPSysCollider *NiPSysCollider::NextFindCollision(f32x _fStartTime, f32x &_rfHitTime, NiPSysData *_pkData, ui16x _usParticle)
{
    return m_spNext ? m_spNext->FindCollision(_fStartTime, _rfHitTime, _pkData, _usParticle) : nullptr;
}

// Moves the particle to the hit point, then spawns, then kills. Removal comes last because the
// index need not mean the same particle afterwards; for the same reason the shapes change the
// velocity before they call this.
void NiPSysCollider::Resolve(f32x _fTime, NiPSysData *_pkData, ui16x _usParticle)
{
    _pkData->GetVertices()[_usParticle] = m_kCollisionPoint;
    if (m_bSpawnOnCollide && m_pkSpawnModifier)
        m_pkSpawnModifier->SpawnParticles(_fTime, m_fCollisionTime, _usParticle, GetSystem());
    if (m_bDieOnCollide)
        _pkData->RemoveParticle(_usParticle);
}

// Cloning the next collider runs its own CopyMembers in turn, so one call on the head copies the
// whole chain. The spawn modifier and manager are left for ProcessClone.
void NiPSysCollider::CopyMembers(NiPSysCollider *_pkClone, NiCloningProcess &_rkCloning)
{
    NiObject::CopyMembers(_pkClone, _rkCloning);
    _pkClone->m_fBounce = m_fBounce;
    _pkClone->m_bSpawnOnCollide = m_bSpawnOnCollide;
    _pkClone->m_bDieOnCollide = m_bDieOnCollide;
    if (m_spNext)
        _pkClone->m_spNext = static_cast<NiPSysCollider *>(m_spNext->CreateClone(_rkCloning));
}

// Second cloning pass: it looks up the clone made for this collider and sets its plain pointers,
// which may refer to objects that were cloned after it. The call on the next collider is virtual,
// so each shape down the chain also fixes its own collider object.
void NiPSysCollider::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiObject::ProcessClone(_rkCloning);
    NiObject *pkCloneObject = nullptr;
    if (_rkCloning.GetClone(this, pkCloneObject) && pkCloneObject != this)
    {
        NiPSysCollider *pkClone = static_cast<NiPSysCollider *>(pkCloneObject);
        pkClone->m_pkSpawnModifier = NiPSysModifier::ClonedOrSame(m_pkSpawnModifier, _rkCloning);
        pkClone->m_pkManager = NiPSysModifier::ClonedOrSame(m_pkManager, _rkCloning);
    }
    if (m_spNext)
        m_spNext->ProcessClone(_rkCloning);
}

void NiPSysCollider::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    _rkStream.ReadFloat(m_fBounce);
    m_bSpawnOnCollide = fn_bReadBool(_rkStream);
    m_bDieOnCollide = fn_bReadBool(_rkStream);
    // Three links in fixed order: spawn modifier, manager, next collider. LinkObject fetches them
    // and SaveBinary writes them in this same order.
    _rkStream.ReadLinkID();
    _rkStream.ReadLinkID();
    _rkStream.ReadLinkID();
}

// All three links are fetched before the loop check can return, so a derived class still finds its
// own link next in line after a damaged chain.
void NiPSysCollider::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    m_pkSpawnModifier = _rkStream.GetObjectFromLinkIDAs<NiPSysSpawnModifier>();
    m_pkManager = _rkStream.GetObjectFromLinkIDAs<NiPSysColliderManager>();
    m_spNext = _rkStream.GetObjectFromLinkIDAs<NiPSysCollider>();
    // The link that closes a loop is the last of its loop to be made, so the walk from here
    // meets the loop; it is cut at once (the chain's references would keep it alive).
    NiPSysCollider *pkSlow = this;
    // The fast pointer takes two links per step and the slow one takes one, so they can only meet
    // again in a loop. With A to B to C and back to A, starting at A, the pairs (slow, fast) are
    // (B, C), (C, B), (A, A), and the third step cuts the link. A collider linked to itself is
    // caught in the first step, and an open chain ends the walk at null.
    NiPSysCollider *pkFast = this;
    while (pkFast && pkFast->m_spNext)
    {
        pkSlow = pkSlow->m_spNext;
        pkFast = pkFast->m_spNext->m_spNext;
        if (pkFast && pkFast == pkSlow)
        {
            m_spNext = nullptr;
            _rkStream.SetDamaged("a particle collider chain that loops");
            return;
        }
    }
}

// When the base answers false the chain is not walked from here. Only the next collider is
// registered; the spawn modifier and manager are merely written as links, so something else has to
// register them.
bool NiPSysCollider::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiObject::RegisterStreamables(_rkStream))
        return false;
    if (m_spNext)
        m_spNext->RegisterStreamables(_rkStream);
    return true;
}

void NiPSysCollider::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    _rkStream.WriteFloat(m_fBounce);
    _rkStream.WriteUInt8(m_bSpawnOnCollide ? 1 : 0);
    _rkStream.WriteUInt8(m_bDieOnCollide ? 1 : 0);
    _rkStream.SaveLinkID(m_pkSpawnModifier);
    _rkStream.SaveLinkID(m_pkManager);
    _rkStream.SaveLinkID(m_spNext);
}

bool NiPSysCollider::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiPSysCollider *pkOther = static_cast<NiPSysCollider *>(_pkObject);
    // Managers are compared only for being present or absent. Comparing their contents would come
    // straight back here, since a manager's IsEqual compares its collider chain.
    if (m_fBounce != pkOther->m_fBounce || m_bSpawnOnCollide != pkOther->m_bSpawnOnCollide ||
        m_bDieOnCollide != pkOther->m_bDieOnCollide || !m_pkManager != !pkOther->m_pkManager)
        return false;
    if (!NiPSysModifier::LinkedObjectsEqual(m_pkSpawnModifier, pkOther->m_pkSpawnModifier, m_bComparing))
        return false;
    if (!m_spNext != !pkOther->m_spNext)
        return false;
    // Recurses through the virtual IsEqual, so chains are equal only if they match shape by shape
    // in the same order and have the same length.
    return !m_spNext || m_spNext->IsEqual(pkOther->m_spNext);
}

// The derived classes call this before adding their own strings, and it already descends into the
// next collider. For a chain A, B the list therefore reads A's common part, all of B, then A's
// shape part.
void NiPSysCollider::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysCollider::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Bounce", m_fBounce));
    _pkStrings->Add(NiGetViewerString("Spawn on Collide", m_bSpawnOnCollide));
    _pkStrings->Add(NiGetViewerString("Die on Collide", m_bDieOnCollide));
    _pkStrings->Add(NiGetViewerString("Spawn Modifier", m_pkSpawnModifier ? m_pkSpawnModifier->GetName() : "None"));
    _pkStrings->Add(NiGetViewerString("Manager", static_cast<const void *>(m_pkManager)));
    if (m_spNext)
        m_spNext->GetViewerStrings(_pkStrings);
}

// ---------------------------------------------------------------------------------------
// NiPSysSphericalCollider

NiPSysSphericalCollider::NiPSysSphericalCollider(f32x _fBounce, bool _bSpawnOnCollide, bool _bDieOnCollide,
                                                 NiPSysSpawnModifier *_pkSpawnModifier, NiAVObject *_pkColliderObj, f32x _fRadius)
    : NiPSysCollider(_fBounce, _bSpawnOnCollide, _bDieOnCollide, _pkSpawnModifier), m_pkColliderObj(_pkColliderObj), m_fRadius(1.0f),
      m_fScaledRadius(1.0f), m_fRadiusSq(1.0f), m_kPosition(0.0f, 0.0f, 0.0f), m_kLastColliderTransform(fn_kUnsetTransform()),
      m_kLastSystemTransform(fn_kUnsetTransform())
{
    // A negative or NaN radius fails this test and leaves the default of 1.
    if (_fRadius >= 0.0f)
        m_fRadius = _fRadius;
}

void NiPSysSphericalCollider::UpdateGeometry()
{
    NiParticleSystem *pkSystem = GetSystem();
    if (pkSystem)
    {
        NiTransform kCollider = fn_kWorldOf(m_pkColliderObj);
        const NiTransform &rkSystem = pkSystem->GetWorldTransform();
        // Either object moving changes their relative placement, so both world transforms are
        // compared. The unset transforms from the constructor make the first comparison fail,
        // which forces the first computation.
        if (!(kCollider == m_kLastColliderTransform) || !(rkSystem == m_kLastSystemTransform))
        {
            // Takes the collider into the system's space, where the particle positions are tested.
            // If the combined scale is 2 and the radius 1.5, the scaled radius is 3 and its square
            // 9.
            NiTransform kT = rkSystem.Invert() * kCollider;
            m_kPosition = kT.m_Translate;
            m_fScaledRadius = kT.m_fScale * m_fRadius;
            m_fRadiusSq = m_fScaledRadius * m_fScaledRadius;
            m_kLastColliderTransform = kCollider;
            m_kLastSystemTransform = rkSystem;
        }
    }
    // The rest of the chain is updated even when this collider has no system or did not move.
    if (m_spNext)
        m_spNext->UpdateGeometry();
}

// Solves for the time at which the particle's straight path meets the sphere: the time of closest
// approach to the centre, plus or minus half the time spent inside. With centre 0, radius 1,
// position (-3,0,0) and velocity (2,0,0), closest approach is at 1.5 and the half time is 0.5, so
// the hit comes after 1.0 at (-1,0,0).
NiPSysCollider *NiPSysSphericalCollider::FindCollision(f32x _fStartTime, f32x &_rfHitTime, NiPSysData *_pkData, ui16x _usParticle)
{
    bool bHit = false;
    const NiPoint3 &rkP = _pkData->GetVertices()[_usParticle];
    const NiPoint3 &rkV = _pkData->GetParticleInfo()[_usParticle].m_kVelocity;
    NiPoint3 kD = rkP - m_kPosition;
    f32x fL = kD.SqrLength() - m_fRadiusSq;
    // Compares squared distances, so no root is needed. A particle within the tolerance of the
    // surface is neither inside nor outside and gets no hit, which keeps one just placed there by
    // Resolve from hitting again at once.
    bool bInside = -fL > TOLERANCE;
    bool bOutside = fL > TOLERANCE;
    f32x fV2 = rkV.SqrLength();
    // The speed test also guards the division by the squared speed below.
    if (GetSystem() && (bInside || bOutside) && fV2 != 0.0f)
    {
        f32x fU = -(kD * rkV);
        // An outside particle can only hit while it approaches the centre; an inside one must meet
        // the surface whichever way it moves.
        if (bInside || fU > 0.0f)
        {
            f32x fW = 1.0f / fV2;
            f32x fT0 = fU * fW;
            f32x fM = (rkP + rkV * fT0 - m_kPosition).SqrLength();
            // From outside, a closest approach beyond the radius is a miss and would put a
            // negative number under the root. From inside, the closest approach is no farther than
            // the present position, so the root exists.
            if (bInside || m_fRadiusSq > fM)
            {
                f32x fE = std::sqrt(fW * (m_fRadiusSq - fM));
                // From inside the hit is where the path leaves the sphere, from outside where it
                // enters.
                f32x fT = bInside ? fT0 + fE : fT0 - fE;
                // The comparison is strict, so on equal times the collider nearer the head of the
                // chain keeps the hit. Both sides are measured from the start time.
                if (fT < _rfHitTime - _fStartTime)
                {
                    _rfHitTime = _fStartTime + fT;
                    m_fCollisionTime = _fStartTime + fT;
                    m_kCollisionPoint = rkP + rkV * fT;
                    bHit = true;
                }
            }
        }
    }
    NiPSysCollider *pkNext = NextFindCollision(_fStartTime, _rfHitTime, _pkData, _usParticle);
    // A hit further down the chain had to beat the time set here, so it takes precedence over this
    // one.
    return pkNext ? pkNext : bHit ? this : nullptr;
}

void NiPSysSphericalCollider::Resolve(f32x _fTime, NiPSysData *_pkData, ui16x _usParticle)
{
    NiPoint3 &rkV = _pkData->GetParticleInfo()[_usParticle].m_kVelocity;
    NiPoint3 kN = (m_kCollisionPoint - m_kPosition) / m_fScaledRadius;
    // Mirrors the velocity at the surface and scales all of it by the bounce, the part along the
    // surface included. Velocity (2,1,0) with normal (-1,0,0) becomes (-2,1,0), and with bounce
    // 0.5 (-1,0.5,0). The normal's sign cancels out, so hits from inside and outside share the
    // formula.
    rkV = (rkV - kN * (2.0f * (rkV * kN))) * m_fBounce;
    NiPSysCollider::Resolve(_fTime, _pkData, _usParticle);
}

// The clone's cached transforms stay unset, so it works out its own geometry on its first update.
NiObject *NiPSysSphericalCollider::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysSphericalCollider *pkClone = new NiPSysSphericalCollider;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_fRadius = m_fRadius;
    return pkClone;
}

void NiPSysSphericalCollider::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiPSysCollider::ProcessClone(_rkCloning);
    NiObject *pkClone = nullptr;
    if (_rkCloning.GetClone(this, pkClone) && pkClone != this)
        static_cast<NiPSysSphericalCollider *>(pkClone)->m_pkColliderObj = NiPSysModifier::ClonedOrSame(m_pkColliderObj, _rkCloning);
}

void NiPSysSphericalCollider::LoadBinary(NiStream &_rkStream)
{
    NiPSysCollider::LoadBinary(_rkStream);
    _rkStream.ReadLinkID();
    if (_rkStream.GetFileVersion() >= NiStream::MakeVersion(10, 0, 1, 19))
        _rkStream.ReadFloat(m_fRadius);
}

void NiPSysSphericalCollider::LinkObject(NiStream &_rkStream)
{
    NiPSysCollider::LinkObject(_rkStream);
    m_pkColliderObj = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
}

void NiPSysSphericalCollider::SaveBinary(NiStream &_rkStream)
{
    NiPSysCollider::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_pkColliderObj);
    _rkStream.WriteFloat(m_fRadius);
}

bool NiPSysSphericalCollider::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysCollider::IsEqual(_pkObject))
        return false;
    NiPSysSphericalCollider *pkOther = static_cast<NiPSysSphericalCollider *>(_pkObject);
    return m_fRadius == pkOther->m_fRadius && NiPSysModifier::LinkedObjectsEqual(m_pkColliderObj, pkOther->m_pkColliderObj, m_bComparing);
}

void NiPSysSphericalCollider::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysCollider::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysSphericalCollider::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Collider Object", m_pkColliderObj ? m_pkColliderObj->GetName() : "None"));
    _pkStrings->Add(NiGetViewerString("Radius", m_fRadius));
}

// ---------------------------------------------------------------------------------------
// NiPSysPlanarCollider

NiPSysPlanarCollider::NiPSysPlanarCollider(f32x _fBounce, bool _bSpawnOnCollide, bool _bDieOnCollide, NiPSysSpawnModifier *_pkSpawnModifier,
                                           NiAVObject *_pkColliderObj, f32x _fWidth, f32x _fHeight, const NiPoint3 &_rkXAxis,
                                           const NiPoint3 &_rkYAxis)
    : NiPSysCollider(_fBounce, _bSpawnOnCollide, _bDieOnCollide, _pkSpawnModifier), m_pkColliderObj(_pkColliderObj), m_fWidth(_fWidth),
      m_fHeight(_fHeight), m_kXAxis(_rkXAxis), m_kYAxis(_rkYAxis), m_fHalfSqScaledWidth(0.5f), m_fHalfSqScaledHeight(0.5f),
      m_kPlane(NiPoint3(0.0f, 0.0f, 0.0f), 0.0f), m_kPosition(0.0f, 0.0f, 0.0f), m_kRotation(1, 0, 0, 0, 1, 0, 0, 0, 1)
{
}

void NiPSysPlanarCollider::UpdateGeometry()
{
    NiParticleSystem *pkSystem = GetSystem();
    // The constructor's all-zero plane marks geometry that was never computed. Without a collider
    // object or a system, this is the only thing that triggers a computation.
    bool bNever = m_kPlane.m_kNormal == NiPoint3(0.0f, 0.0f, 0.0f) && m_kPlane.m_fConstant == 0.0f;
    bool bMoved = pkSystem && m_pkColliderObj &&
                  (!(m_pkColliderObj->GetWorldTransform() == m_kLastColliderTransform) ||
                   !(pkSystem->GetWorldTransform() == m_kLastSystemTransform));
    if (bNever || bMoved)
    {
        m_kPosition = NiPoint3(0.0f, 0.0f, 0.0f);
        m_kRotation = NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
        // The order of the axes decides which side the normal faces: X (1,0,0) and Y (0,1,0) give
        // (0,0,1), and swapping them flips it.
        NiPoint3 kN = m_kXAxis.Cross(m_kYAxis);
        kN.Unitize();
        f32x fW = m_fWidth;
        f32x fH = m_fHeight;
        if (m_pkColliderObj && pkSystem)
        {
            NiTransform kT = NiPSysModifier::ObjectToSystem(pkSystem, m_pkColliderObj);
            m_kPosition = kT.m_Translate;
            m_kRotation = kT.m_Rotate;
            kN = kT.m_Rotate * kN;
            // The normal must have unit length, since FindCollision reads its dot product with a
            // point as a distance.
            kN.Unitize();
            m_kLastColliderTransform = m_pkColliderObj->GetWorldTransform();
            m_kLastSystemTransform = pkSystem->GetWorldTransform();
            fW = kT.m_fScale * m_fWidth;
            fH = kT.m_fScale * m_fHeight;
        }
        // Holds the square of half the extent, to match the squared lengths in IsInside: a scaled
        // width of 4 gives 4, so an offset of 1.5 (2.25) is inside and one of exactly 2 is not.
        m_fHalfSqScaledWidth = (fW * 0.5f) * (fW * 0.5f);
        m_fHalfSqScaledHeight = (fH * 0.5f) * (fH * 0.5f);
        m_kPlane = NiPlane(kN, m_kPosition);
    }
    if (m_spNext)
        m_spNext->UpdateGeometry();
}

// Projects the offset from the centre on each rotated axis and compares squared lengths, which
// measures correctly only for axes of unit length. The distance from the plane is not tested, so
// callers pass points that already lie on it. Scale is not applied here because the stored extents
// include it.
bool NiPSysPlanarCollider::IsInside(const NiPoint3 &_rkPoint) const
{
    NiPoint3 kR = _rkPoint - m_kPosition;
    NiPoint3 kU = m_kRotation * m_kXAxis;
    NiPoint3 kW = m_kRotation * m_kYAxis;
    return (kU * (kR * kU)).SqrLength() < m_fHalfSqScaledWidth && (kW * (kR * kW)).SqrLength() < m_fHalfSqScaledHeight;
}

NiPSysCollider *NiPSysPlanarCollider::FindCollision(f32x _fStartTime, f32x &_rfHitTime, NiPSysData *_pkData, ui16x _usParticle)
{
    // Without a system this shape takes no part, but the rest of the chain is still searched.
    if (!GetSystem())
        return NextFindCollision(_fStartTime, _rfHitTime, _pkData, _usParticle);
    bool bHit = false;
    const NiPoint3 &rkP = _pkData->GetVertices()[_usParticle];
    const NiPoint3 &rkN = m_kPlane.m_kNormal;
    f32x fC = m_kPlane.m_fConstant;
    // Signed distance from the plane, positive on the side the normal faces.
    f32x fD = rkN * rkP - fC;
    if (fD < TOLERANCE && -fD < TOLERANCE)
    {
        // A particle on the plane that leaves it towards the normal's side is not held: the
        // reflection would send it through the plane (resolution treats that side as the
        // particle's, as its resting case does).
        if (IsInside(rkP) && rkN * _pkData->GetParticleInfo()[_usParticle].m_kVelocity < TOLERANCE)
        {
            // A hit at the start of the interval cannot be beaten, so the rest of the chain is not
            // asked.
            _rfHitTime = _fStartTime;
            m_fCollisionTime = _fStartTime;
            m_kCollisionPoint = rkP;
            return this;
        }
    }
    else
    {
        const NiPoint3 &rkV = _pkData->GetParticleInfo()[_usParticle].m_kVelocity;
        // The span ends at the best hit found so far, so any crossing within it is at least as
        // early as that hit.
        f32x fSpan = _rfHitTime - _fStartTime;
        f32x fE = rkN * (rkV * fSpan);
        f32x fG = fD + fE;
        // A path that ends within the tolerance of the plane counts as ending on it. The product
        // below is then zero and no crossing is reported for this interval.
        if (std::fabs(fG) < TOLERANCE)
            fG = 0.0f;
        // Opposite signs mean that the start and the end lie on different sides of the plane.
        if (fD * fG < 0.0f)
        {
            // The share of the span used up when the distance reaches zero. With distance 2, a
            // span of 0.1 and a movement of -5 along the normal, the end distance is -3 and the
            // hit comes after 0.04.
            f32x fT = -fD * (fSpan / fE);
            NiPoint3 kQ = rkP + rkV * fT;
            if (fD * (rkN * kQ - fC) < 0.0f)
            {
                // The step grows with the largest coordinate because the spacing of floats does
                // too: at 1024 it is about 0.0005, while a fixed tiny step could vanish in
                // rounding.
                f32x fK = NUDGE * std::max({std::fabs(kQ.x), std::fabs(kQ.y), std::fabs(kQ.z)});
                kQ = fD < 0.0f ? kQ - rkN * fK : kQ + rkN * fK;
            }
            if (IsInside(kQ))
            {
                _rfHitTime = _fStartTime + fT;
                m_kCollisionPoint = kQ;
                m_fCollisionTime = _fStartTime + fT;
                bHit = true;
            }
        }
    }
    NiPSysCollider *pkNext = NextFindCollision(_fStartTime, _rfHitTime, _pkData, _usParticle);
    return pkNext ? pkNext : bHit ? this : nullptr;
}

void NiPSysPlanarCollider::Resolve(f32x _fTime, NiPSysData *_pkData, ui16x _usParticle)
{
    NiPoint3 &rkV = _pkData->GetParticleInfo()[_usParticle].m_kVelocity;
    const NiPoint3 &rkN = m_kPlane.m_kNormal;
    f32x fVn = rkN * rkV;
    // A hit exactly at the update's time, by a particle not leaving along the normal, is treated
    // as resting: only the part of the velocity along the normal is removed, with no bounce. With
    // normal (0,0,1), velocity (3,0,-2) becomes (3,0,0); in the other branch, with bounce 0.5, it
    // becomes (1.5,0,1).
    if (m_fCollisionTime == _fTime && fVn < TOLERANCE)
        rkV = rkV - rkN * fVn;
    else
        rkV = (rkV - rkN * (2.0f * fVn)) * m_fBounce;
    NiPSysCollider::Resolve(_fTime, _pkData, _usParticle);
}

// The cached plane is not copied. The clone keeps the constructor's zero plane, which makes its
// first UpdateGeometry compute everything.
NiObject *NiPSysPlanarCollider::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysPlanarCollider *pkClone = new NiPSysPlanarCollider;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_fWidth = m_fWidth;
    pkClone->m_fHeight = m_fHeight;
    pkClone->m_kXAxis = m_kXAxis;
    pkClone->m_kYAxis = m_kYAxis;
    return pkClone;
}

void NiPSysPlanarCollider::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiPSysCollider::ProcessClone(_rkCloning);
    NiObject *pkClone = nullptr;
    if (_rkCloning.GetClone(this, pkClone) && pkClone != this)
        static_cast<NiPSysPlanarCollider *>(pkClone)->m_pkColliderObj = NiPSysModifier::ClonedOrSame(m_pkColliderObj, _rkCloning);
}

// The link, the extents and the two axes must stay in the order SaveBinary writes them.
void NiPSysPlanarCollider::LoadBinary(NiStream &_rkStream)
{
    NiPSysCollider::LoadBinary(_rkStream);
    _rkStream.ReadLinkID();
    _rkStream.ReadFloat(m_fWidth);
    _rkStream.ReadFloat(m_fHeight);
    m_kXAxis = fn_kReadPoint(_rkStream);
    m_kYAxis = fn_kReadPoint(_rkStream);
}

void NiPSysPlanarCollider::LinkObject(NiStream &_rkStream)
{
    NiPSysCollider::LinkObject(_rkStream);
    m_pkColliderObj = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
}

void NiPSysPlanarCollider::SaveBinary(NiStream &_rkStream)
{
    NiPSysCollider::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_pkColliderObj);
    _rkStream.WriteFloat(m_fWidth);
    _rkStream.WriteFloat(m_fHeight);
    fn_vWritePoint(_rkStream, m_kXAxis);
    fn_vWritePoint(_rkStream, m_kYAxis);
}

// Compares the defining values exactly, without a tolerance, and ignores the cached geometry,
// which depends on where the objects stand.
bool NiPSysPlanarCollider::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysCollider::IsEqual(_pkObject))
        return false;
    NiPSysPlanarCollider *pkOther = static_cast<NiPSysPlanarCollider *>(_pkObject);
    return m_fWidth == pkOther->m_fWidth && m_fHeight == pkOther->m_fHeight && m_kXAxis == pkOther->m_kXAxis &&
           m_kYAxis == pkOther->m_kYAxis && NiPSysModifier::LinkedObjectsEqual(m_pkColliderObj, pkOther->m_pkColliderObj, m_bComparing);
}

void NiPSysPlanarCollider::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysCollider::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysPlanarCollider::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Collider Object", m_pkColliderObj ? m_pkColliderObj->GetName() : "None"));
    _pkStrings->Add(NiGetViewerString("Width", m_fWidth));
    _pkStrings->Add(NiGetViewerString("Height", m_fHeight));
    _pkStrings->Add(m_kXAxis.GetViewerString("X-Axis"));
    _pkStrings->Add(m_kYAxis.GetViewerString("Y-Axis"));
}

// ---------------------------------------------------------------------------------------
// NiPSysColliderManager

NiPSysColliderManager::NiPSysColliderManager() = default;

NiPSysColliderManager::~NiPSysColliderManager() = default;

// Walks to the tail and links the collider there; null is ignored. The collider must not be in the
// chain already, as linking it again would close a loop that the walks down the chain never leave.
// Only the collider passed in gets this manager, not others already linked behind it.
void NiPSysColliderManager::AddCollider(NiPSysCollider *_pkCollider)
{
    if (!_pkCollider)
        return;
    _pkCollider->SetManager(this);
    if (!m_spColliders)
    {
        m_spColliders = _pkCollider;
        return;
    }
    NiPSysCollider *pkLast = m_spColliders;
    while (pkLast->GetNext())
        pkLast = pkLast->GetNext();
    pkLast->SetNext(_pkCollider);
}

bool NiPSysColliderManager::Update(f32x _fTime, NiPSysData *_pkData)
{
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    if (!pkInfo || !_pkData->GetVertices())
        return true;
    // Done once before the particle loop, so every particle of this update meets the same shapes.
    if (m_spColliders && _pkData->GetActiveVertexCount() != 0)
        m_spColliders->UpdateGeometry();
    for (ui32x ui = 0; ui < _pkData->GetActiveVertexCount(); ui++)
    {
        // The search runs from the system's last time to now. Without a target the interval has no
        // length.
        f32x fL = m_pkTarget ? m_pkTarget->GetLastTime() : _fTime;
        f32x fH = _fTime;
        // The end time goes in as the limit and comes back as the hit time, which is then stored
        // as the particle's last update.
        NiPSysCollider *pkHit = m_spColliders ? m_spColliders->FindCollision(fL, fH, _pkData, ui16x(ui)) : nullptr;
        if (pkHit)
        {
            pkHit->Resolve(_fTime, _pkData, ui16x(ui));
            pkInfo[ui].m_fLastUpdate = fH;
        }
        else
        {
            pkInfo[ui].m_fLastUpdate = fL;
        }
    }
    return true;
}

NiObject *NiPSysColliderManager::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysColliderManager *pkClone = new NiPSysColliderManager;
    CopyMembers(pkClone, _rkCloning);
    // Cloning the head clones the colliders behind it as well, through CopyMembers.
    if (m_spColliders)
        pkClone->m_spColliders = static_cast<NiPSysCollider *>(m_spColliders->CreateClone(_rkCloning));
    return pkClone;
}

void NiPSysColliderManager::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiPSysModifier::ProcessClone(_rkCloning);
    // The head passes the call on down the chain, where the cloned colliders get their manager
    // pointer.
    if (m_spColliders)
        m_spColliders->ProcessClone(_rkCloning);
}

void NiPSysColliderManager::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifier::LoadBinary(_rkStream);
    _rkStream.ReadLinkID();
}

void NiPSysColliderManager::LinkObject(NiStream &_rkStream)
{
    NiPSysModifier::LinkObject(_rkStream);
    // Sets the head directly rather than through AddCollider: each collider reads its manager link
    // from the stream itself.
    m_spColliders = _rkStream.GetObjectFromLinkIDAs<NiPSysCollider>();
}

bool NiPSysColliderManager::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiPSysModifier::RegisterStreamables(_rkStream))
        return false;
    // Starting at the head is enough, since each collider registers the next one.
    if (m_spColliders)
        m_spColliders->RegisterStreamables(_rkStream);
    return true;
}

void NiPSysColliderManager::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifier::SaveBinary(_rkStream);
    // Only the head is written; the other colliders are reached through the next links they save
    // themselves.
    _rkStream.SaveLinkID(m_spColliders);
}

bool NiPSysColliderManager::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysModifier::IsEqual(_pkObject))
        return false;
    NiPSysColliderManager *pkOther = static_cast<NiPSysColliderManager *>(_pkObject);
    if (!m_spColliders != !pkOther->m_spColliders)
        return false;
    return !m_spColliders || m_spColliders->IsEqual(pkOther->m_spColliders);
}

void NiPSysColliderManager::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysColliderManager::ms_RTTI.GetName()));
    if (m_spColliders)
        m_spColliders->GetViewerStrings(_pkStrings);
}
