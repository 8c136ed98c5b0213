// The field modifiers' updates (each picks its variant once per update), stream forms,
// clones and equality.
#include "engine/particle/NiPSysFieldModifiers.h"
#include "engine/main/NiAVObject.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiStream.h"
#include "engine/particle/NiPSysData.h"
#include "engine/particle/NiParticleSystem.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

// Bends particle velocities by the field of a scene object: a steady pull, a swirl, random kicks,
// a radial push, drag or wind. An update takes the field object's transform from the shared base,
// leaves the particles alone if the base refuses, and then walks the active particles. Positions
// and time stamps are only read, and the result goes into m_kVelocity. Apart from turbulence,
// which kicks at intervals, the effects scale with the time since each particle's own last update.
// Turbulence and air also keep state from one update to the next. Loading, saving, cloning and
// comparing run the parent class's part first, then add the class's own members.
NiImplementRTTI(NiPSysFieldModifier, NiPSysModifier);
NiImplementRTTI(NiPSysGravityFieldModifier, NiPSysFieldModifier);
NiImplementRTTI(NiPSysVortexFieldModifier, NiPSysFieldModifier);
NiImplementRTTI(NiPSysTurbulenceFieldModifier, NiPSysFieldModifier);
NiImplementRTTI(NiPSysRadialFieldModifier, NiPSysFieldModifier);
NiImplementRTTI(NiPSysDragFieldModifier, NiPSysFieldModifier);
NiImplementRTTI(NiPSysAirFieldModifier, NiPSysFieldModifier);

namespace
{
// Serves both as a start value and as the mark of a vector without direction. The tests against it
// are exact, so a tiny but nonzero vector still counts as a direction.
const NiPoint3 ZERO(0.0f, 0.0f, 0.0f);

// Reads x, y, z in the order fn_vWritePoint writes them; the two must change together or stored
// directions come back with their axes swapped.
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

// Booleans take one byte in the stream, and any nonzero byte reads as true. The savers write
// exactly 1 or 0.
bool fn_bReadBool(NiStream &_rkStream)
{
    ui8x uc = 0;
    _rkStream.ReadUInt8(uc);
    return uc != 0;
}

// Takes its argument by value because Unitize works in place; the caller's vector keeps its
// length.
NiPoint3 fn_kUnit(NiPoint3 _k)
{
    _k.Unitize();
    return _k;
}

// Limits a setting to 0..1: -0.5 becomes 0, 1.5 becomes 1 and 0.3 stays. A NaN fails both
// comparisons and comes back unchanged.
f32x fn_fClampUnit(f32x _f)
{
    return _f < 0.0f ? 0.0f : _f > 1.0f ? 1.0f : _f;
}
} // namespace

// ---------------------------------------------------------------------------------------
// NiPSysFieldModifier

NiPSysFieldModifier::NiPSysFieldModifier()
    : m_pkFieldObj(nullptr), m_fMagnitude(0.0f), m_fAttenuation(0.0f), m_bUseMaxDistance(false), m_fMaxDistance(0.0f),
      m_fMaxDistanceSqr(0.0f)
{
}

// The common gate of the field updates. It returns false, with the transform left as it was, when
// there are no active particles, no field object, or no particle info or positions to work on.
// Callers must not use the transform or the arrays before it has returned true.
bool NiPSysFieldModifier::PrepareUpdate(NiPSysData *_pkData, NiTransform &_rkToSystem) const
{
    if (_pkData->GetActiveVertexCount() == 0 || !m_pkFieldObj || !_pkData->GetParticleInfo() || !_pkData->GetVertices())
        return false;
    // The translation is the field's origin in the space the updates compare particle positions
    // with, and the rotation turns field directions into that space. It is worked out anew on each
    // update, so a moving field object is followed.
    _rkToSystem = ObjectToSystem(m_pkTarget, m_pkFieldObj);
    return true;
}

// Shared by the CreateClone methods of the derived classes, which add only their own members
// afterwards. The field object copied here is still the source's; ProcessClone exchanges it later.
void NiPSysFieldModifier::CopyMembers(NiPSysFieldModifier *_pkClone, NiCloningProcess &_rkCloning)
{
    NiPSysModifier::CopyMembers(_pkClone, _rkCloning);
    _pkClone->m_pkFieldObj = m_pkFieldObj;
    _pkClone->m_fMagnitude = m_fMagnitude;
    _pkClone->m_fAttenuation = m_fAttenuation;
    _pkClone->m_bUseMaxDistance = m_bUseMaxDistance;
    _pkClone->m_fMaxDistance = m_fMaxDistance;
    _pkClone->m_fMaxDistanceSqr = m_fMaxDistanceSqr;
}

// Finds this object's clone in the cloning process and points it at the clone of the field object,
// or leaves it on the same object if that was not cloned. Without this step a copied effect would
// go on following the field object of the original.
void NiPSysFieldModifier::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiPSysModifier::ProcessClone(_rkCloning);
    NiObject *pkClone = nullptr;
    if (_rkCloning.GetClone(this, pkClone) && pkClone != this)
        static_cast<NiPSysFieldModifier *>(pkClone)->m_pkFieldObj = ClonedOrSame(m_pkFieldObj, _rkCloning);
}

void NiPSysFieldModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifier::LoadBinary(_rkStream);
    // Only the link is read here. The object itself may not be loaded yet, so LinkObject fetches
    // it afterwards.
    _rkStream.ReadLinkID();
    _rkStream.ReadFloat(m_fMagnitude);
    _rkStream.ReadFloat(m_fAttenuation);
    m_bUseMaxDistance = fn_bReadBool(_rkStream);
    f32x fMaxDistance = 0.0f;
    _rkStream.ReadFloat(fMaxDistance);
    // The squared distance is not in the stream, so the value goes through the setter instead of
    // straight into the member.
    SetMaxDistance(fMaxDistance);
}

// Links are taken up in the order LoadBinary read them, hence the parent's first. A link added to
// one method needs its counterpart at the same place in the other.
void NiPSysFieldModifier::LinkObject(NiStream &_rkStream)
{
    NiPSysModifier::LinkObject(_rkStream);
    m_pkFieldObj = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
}

void NiPSysFieldModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifier::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_pkFieldObj);
    _rkStream.WriteFloat(m_fMagnitude);
    _rkStream.WriteFloat(m_fAttenuation);
    _rkStream.WriteUInt8(m_bUseMaxDistance ? 1 : 0);
    _rkStream.WriteFloat(m_fMaxDistance);
}

// The cast relies on the parent's comparison having turned down objects of another type. Floats
// are compared exactly, and the squared distance is left out because it follows from the distance.
bool NiPSysFieldModifier::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysModifier::IsEqual(_pkObject))
        return false;
    NiPSysFieldModifier *pkOther = static_cast<NiPSysFieldModifier *>(_pkObject);
    return m_fMagnitude == pkOther->m_fMagnitude && m_fAttenuation == pkOther->m_fAttenuation &&
           m_bUseMaxDistance == pkOther->m_bUseMaxDistance && m_fMaxDistance == pkOther->m_fMaxDistance &&
           LinkedObjectsEqual(m_pkFieldObj, pkOther->m_pkFieldObj, m_bComparing);
}

// Each level appends its own class name as a header and then its values, so the list reads from
// base to derived class. A missing field object shows as "None".
void NiPSysFieldModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysFieldModifier::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Field Object", m_pkFieldObj ? m_pkFieldObj->GetName() : "None"));
    _pkStrings->Add(NiGetViewerString("Magnitude", m_fMagnitude));
    _pkStrings->Add(NiGetViewerString("Attenuation", m_fAttenuation));
    _pkStrings->Add(NiGetViewerString("Use Max Distance", m_bUseMaxDistance));
    _pkStrings->Add(NiGetViewerString("Max Distance", m_fMaxDistance));
}

// ---------------------------------------------------------------------------------------
// NiPSysGravityFieldModifier

NiPSysGravityFieldModifier::NiPSysGravityFieldModifier() : m_kDirection(0.0f, -1.0f, 0.0f), m_kUnitDirection(0.0f, -1.0f, 0.0f)
{
}

// Keeps the direction as given for saving and comparing, beside a unit copy for the update. The
// two must change together, so loading and cloning come through here too.
void NiPSysGravityFieldModifier::SetDirection(const NiPoint3 &_rk)
{
    m_kDirection = _rk;
    m_kUnitDirection = fn_kUnit(_rk);
}

// Adds an acceleration along the field's direction to each particle. It returns true on every
// path, also when there was nothing to do.
bool NiPSysGravityFieldModifier::Update(f32x _fTime, NiPSysData *_pkData)
{
    NiTransform kT;
    if (m_fMagnitude == 0.0f || !PrepareUpdate(_pkData, kT))
        return true;
    ui32x uiActive = _pkData->GetActiveVertexCount();
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    const NiPoint3 *pkPositions = _pkData->GetVertices();
    // With neither a distance limit nor attenuation the push per unit of time is the same for all
    // particles, so it is computed once and positions are not looked at.
    if (!m_bUseMaxDistance && m_fAttenuation == 0.0f)
    {
        NiPoint3 kF = fn_kUnit(kT.m_Rotate * m_kDirection) * m_fMagnitude;
        for (ui32x ui = 0; ui < uiActive; ui++)
        {
            // The step is measured per particle, since a newly born one may have a different last
            // update from the rest. None of the updates here writes m_fLastUpdate, so several
            // fields acting in one pass see the same step.
            f32x fDt = _fTime - pkInfo[ui].m_fLastUpdate;
            if (fDt != 0.0f)
                pkInfo[ui].m_kVelocity += kF * fDt;
        }
        return true;
    }
    NiPoint3 kA = kT.m_Rotate * m_kUnitDirection;
    // Half the exponent goes with the squared distance, which gives distance to the power of the
    // attenuation without a square root.
    f32x fH = m_fAttenuation * 0.5f;
    for (ui32x ui = 0; ui < uiActive; ui++)
    {
        f32x fDt = _fTime - pkInfo[ui].m_fLastUpdate;
        if (fDt == 0.0f)
            continue;
        f32x fD2 = (pkPositions[ui] - kT.m_Translate).SqrLength();
        if (m_bUseMaxDistance && fD2 > m_fMaxDistanceSqr)
            continue;
        f32x fK = fDt;
        // The divisor never falls below 1, so the pull fades with distance but does not grow near
        // the origin. With attenuation 2, a particle at distance 3 has fD2 = 9 and fH = 1 and gets
        // 1/9 of the pull; at distance 0.5 the power is 0.25, the divisor becomes 1 and the pull
        // is full.
        if (m_fAttenuation != 0.0f && fD2 != 0.0f)
            fK = fK / std::max(std::pow(fD2, fH), 1.0f);
        pkInfo[ui].m_kVelocity += kA * (fK * m_fMagnitude);
    }
    return true;
}

NiObject *NiPSysGravityFieldModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysGravityFieldModifier *pkClone = new NiPSysGravityFieldModifier;
    CopyMembers(pkClone, _rkCloning);
    // CopyMembers knows nothing of this class's direction; the setter fills both the given and the
    // unit vector.
    pkClone->SetDirection(m_kDirection);
    return pkClone;
}

void NiPSysGravityFieldModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysFieldModifier::LoadBinary(_rkStream);
    SetDirection(fn_kReadPoint(_rkStream));
}

void NiPSysGravityFieldModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysFieldModifier::SaveBinary(_rkStream);
    fn_vWritePoint(_rkStream, m_kDirection);
}

bool NiPSysGravityFieldModifier::IsEqual(NiObject *_pkObject)
{
    return NiPSysFieldModifier::IsEqual(_pkObject) && m_kDirection == static_cast<NiPSysGravityFieldModifier *>(_pkObject)->m_kDirection;
}

void NiPSysGravityFieldModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysFieldModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysGravityFieldModifier::ms_RTTI.GetName()));
    _pkStrings->Add(m_kDirection.GetViewerString("Direction"));
}

// ---------------------------------------------------------------------------------------
// NiPSysVortexFieldModifier

NiPSysVortexFieldModifier::NiPSysVortexFieldModifier() : m_kDirection(0.0f, 0.0f, 0.0f)
{
}

// Pushes particles around an axis through the field's origin. Without a direction there is no
// axis, so a zero vector, the constructor's default, switches the field off.
bool NiPSysVortexFieldModifier::Update(f32x _fTime, NiPSysData *_pkData)
{
    NiTransform kT;
    if (m_fMagnitude == 0.0f || m_kDirection == ZERO || !PrepareUpdate(_pkData, kT))
        return true;
    ui32x uiActive = _pkData->GetActiveVertexCount();
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    const NiPoint3 *pkPositions = _pkData->GetVertices();
    NiPoint3 kA = fn_kUnit(kT.m_Rotate * m_kDirection);
    // Removes the part of the offset that lies along the axis and takes the unit cross product of
    // the axis with the rest. For axis (0,0,1) and offset (2,0,5) the rest is (2,0,0) and the push
    // points along (0,1,0). A particle on the axis has no rest and gets no push, as no sideways
    // direction can be chosen.
    auto fnSwirl = [&kA](const NiPoint3 &_rkD) {
        NiPoint3 kQ = _rkD - kA * (_rkD * kA);
        return kQ == ZERO ? ZERO : kA.UnitCross(kQ);
    };
    bool bAttenuate = m_fAttenuation != 0.0f;
    for (ui32x ui = 0; ui < uiActive; ui++)
    {
        f32x fDt = _fTime - pkInfo[ui].m_fLastUpdate;
        if (fDt == 0.0f)
            continue;
        NiPoint3 kD = pkPositions[ui] - kT.m_Translate;
        f32x fK = fDt;
        // The distance is needed only for these two settings; otherwise the swirl has the same
        // strength everywhere off the axis.
        if (bAttenuate || m_bUseMaxDistance)
        {
            f32x fR = kD.Length();
            // A particle at the origin is skipped before the power below could turn into a
            // division by zero.
            if (fR == 0.0f || (m_bUseMaxDistance && fR > m_fMaxDistance))
                continue;
            if (bAttenuate)
                fK = fDt / std::pow(fR, m_fAttenuation);
        }
        pkInfo[ui].m_kVelocity += fnSwirl(kD) * (fK * m_fMagnitude);
    }
    return true;
}

NiObject *NiPSysVortexFieldModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysVortexFieldModifier *pkClone = new NiPSysVortexFieldModifier;
    CopyMembers(pkClone, _rkCloning);
    // A plain copy is enough here, because this class keeps no unit vector and normalizes the
    // direction in Update.
    pkClone->m_kDirection = m_kDirection;
    return pkClone;
}

void NiPSysVortexFieldModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysFieldModifier::LoadBinary(_rkStream);
    m_kDirection = fn_kReadPoint(_rkStream);
}

void NiPSysVortexFieldModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysFieldModifier::SaveBinary(_rkStream);
    fn_vWritePoint(_rkStream, m_kDirection);
}

bool NiPSysVortexFieldModifier::IsEqual(NiObject *_pkObject)
{
    return NiPSysFieldModifier::IsEqual(_pkObject) && m_kDirection == static_cast<NiPSysVortexFieldModifier *>(_pkObject)->m_kDirection;
}

void NiPSysVortexFieldModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysFieldModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysVortexFieldModifier::ms_RTTI.GetName()));
    _pkStrings->Add(m_kDirection.GetViewerString("Direction"));
}

// ---------------------------------------------------------------------------------------
// NiPSysTurbulenceFieldModifier

NiPSysTurbulenceFieldModifier::NiPSysTurbulenceFieldModifier() : m_fFrequency(0.0f), m_fFrequencyUpdate(10000.0f), m_fLastPushTime(-FLT_MAX)
{
}

// Derives the interval between kicks: frequency 4 gives 0.25. Values under 0.0001, including zero
// and negative ones, get the fixed interval 10000, which is also what 0.0001 itself yields, so the
// division never sees zero.
void NiPSysTurbulenceFieldModifier::SetFrequency(f32x _f)
{
    m_fFrequency = _f;
    m_fFrequencyUpdate = _f < 0.0001f ? 10000.0f : 1.0f / _f;
}

// Gives each particle in reach a random kick, at most once per interval as long as time runs
// forward. The kick is a whole change of velocity, not scaled by elapsed time; strength over time
// therefore depends on the frequency as well as the magnitude.
bool NiPSysTurbulenceFieldModifier::Update(f32x _fTime, NiPSysData *_pkData)
{
    // After a kick at 2.0 with interval 0.25, time 2.1 returns here and 2.25 kicks again. A time
    // before the last kick also passes, so an effect that is rewound or looped does not wait for
    // the old time to come round. The constructor's -FLT_MAX lets the first update through.
    if (_fTime >= m_fLastPushTime && _fTime < m_fLastPushTime + m_fFrequencyUpdate)
        return true;
    // Recorded before the checks below, so an update that finds no particles still uses up the
    // interval.
    m_fLastPushTime = _fTime;
    NiTransform kT;
    if (m_fMagnitude == 0.0f || !PrepareUpdate(_pkData, kT))
        return true;
    ui32x uiActive = _pkData->GetActiveVertexCount();
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    const NiPoint3 *pkPositions = _pkData->GetVertices();
    for (ui32x ui = 0; ui < uiActive; ui++)
    {
        NiPoint3 kN;
        // Drawn before the distance test, so a particle out of reach takes three numbers from the
        // random sequence as well.
        kN.x = NiSymmetricRandom();
        kN.y = NiSymmetricRandom();
        kN.z = NiSymmetricRandom();
        if (m_fAttenuation != 0.0f)
        {
            f32x fR = (pkPositions[ui] - kT.m_Translate).Length();
            if (m_bUseMaxDistance && fR > m_fMaxDistance)
                continue;
            // The added 1 keeps the divisor from being zero at the origin and gives full strength
            // there. With magnitude 6, attenuation 0.5 and distance 4 the factor is 6 / (2 + 1) =
            // 2.
            pkInfo[ui].m_kVelocity += kN * m_fMagnitude / (fR * m_fAttenuation + 1.0f);
        }
        else
        {
            if (m_bUseMaxDistance && (pkPositions[ui] - kT.m_Translate).SqrLength() > m_fMaxDistanceSqr)
                continue;
            pkInfo[ui].m_kVelocity += kN * m_fMagnitude;
        }
    }
    return true;
}

NiObject *NiPSysTurbulenceFieldModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysTurbulenceFieldModifier *pkClone = new NiPSysTurbulenceFieldModifier;
    CopyMembers(pkClone, _rkCloning);
    // Sets the interval along with the frequency. The last kick time is not carried over, so the
    // clone can kick on its first update.
    pkClone->SetFrequency(m_fFrequency);
    return pkClone;
}

void NiPSysTurbulenceFieldModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysFieldModifier::LoadBinary(_rkStream);
    f32x fFrequency = 0.0f;
    _rkStream.ReadFloat(fFrequency);
    SetFrequency(fFrequency);
}

void NiPSysTurbulenceFieldModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysFieldModifier::SaveBinary(_rkStream);
    _rkStream.WriteFloat(m_fFrequency);
}

bool NiPSysTurbulenceFieldModifier::IsEqual(NiObject *_pkObject)
{
    return NiPSysFieldModifier::IsEqual(_pkObject) && m_fFrequency == static_cast<NiPSysTurbulenceFieldModifier *>(_pkObject)->m_fFrequency;
}

void NiPSysTurbulenceFieldModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysFieldModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysTurbulenceFieldModifier::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Frequency", m_fFrequency));
}

// ---------------------------------------------------------------------------------------
// NiPSysRadialFieldModifier

NiPSysRadialFieldModifier::NiPSysRadialFieldModifier() : m_fRadialType(0.0f)
{
}

// Pushes particles away from the field's origin for a positive magnitude and towards it for a
// negative one. The offset is not normalized, so without attenuation the push grows with distance:
// offset (2,0,0), step 0.1 and magnitude 3 add (0.6,0,0).
bool NiPSysRadialFieldModifier::Update(f32x _fTime, NiPSysData *_pkData)
{
    NiTransform kT;
    if (m_fMagnitude == 0.0f || !PrepareUpdate(_pkData, kT))
        return true;
    ui32x uiActive = _pkData->GetActiveVertexCount();
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    const NiPoint3 *pkPositions = _pkData->GetVertices();
    // A radial type of 0 makes the divisor in the general loop 1, just as no attenuation does, so
    // both cases can take this shorter loop when there is no distance limit.
    if (!m_bUseMaxDistance && (m_fAttenuation == 0.0f || m_fRadialType == 0.0f))
    {
        for (ui32x ui = 0; ui < uiActive; ui++)
        {
            f32x fDt = _fTime - pkInfo[ui].m_fLastUpdate;
            if (fDt != 0.0f)
                pkInfo[ui].m_kVelocity += (pkPositions[ui] - kT.m_Translate) * fDt * m_fMagnitude;
        }
        return true;
    }
    f32x fH = m_fAttenuation * 0.5f;
    for (ui32x ui = 0; ui < uiActive; ui++)
    {
        f32x fDt = _fTime - pkInfo[ui].m_fLastUpdate;
        if (fDt == 0.0f)
            continue;
        NiPoint3 kD = pkPositions[ui] - kT.m_Translate;
        f32x fD2 = kD.SqrLength();
        if (m_bUseMaxDistance && fD2 > m_fMaxDistanceSqr)
            continue;
        f32x fK = fDt * m_fMagnitude;
        // The radial type scales the falloff, and the divisor stays at 1 or more. With attenuation
        // 1, type 2 and distance 5 the divisor is 5 * 2 = 10. A particle at the origin needs no
        // falloff, since its offset is zero anyway.
        if (m_fAttenuation != 0.0f && fD2 != 0.0f)
            fK = fK / std::max(1.0f, std::pow(fD2, fH) * m_fRadialType);
        pkInfo[ui].m_kVelocity += kD * fK;
    }
    return true;
}

NiObject *NiPSysRadialFieldModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysRadialFieldModifier *pkClone = new NiPSysRadialFieldModifier;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_fRadialType = m_fRadialType;
    return pkClone;
}

void NiPSysRadialFieldModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysFieldModifier::LoadBinary(_rkStream);
    _rkStream.ReadFloat(m_fRadialType);
}

void NiPSysRadialFieldModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysFieldModifier::SaveBinary(_rkStream);
    _rkStream.WriteFloat(m_fRadialType);
}

bool NiPSysRadialFieldModifier::IsEqual(NiObject *_pkObject)
{
    // The radial type takes no part in the comparison.
    return NiPSysFieldModifier::IsEqual(_pkObject);
}

void NiPSysRadialFieldModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysFieldModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysRadialFieldModifier::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("RadialType", m_fRadialType));
}

// ---------------------------------------------------------------------------------------
// NiPSysDragFieldModifier

NiPSysDragFieldModifier::NiPSysDragFieldModifier() : m_bUseDirection(false), m_kDirection(0.0f, 0.0f, 0.0f)
{
}

// Slows particles by scaling their velocity, in one loop for direction or attenuation and in a
// cheaper one for uniform drag.
bool NiPSysDragFieldModifier::Update(f32x _fTime, NiPSysData *_pkData)
{
    NiTransform kT;
    if (m_fMagnitude == 0.0f || !PrepareUpdate(_pkData, kT))
        return true;
    ui32x uiActive = _pkData->GetActiveVertexCount();
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    const NiPoint3 *pkPositions = _pkData->GetVertices();
    // The second argument is the share of velocity to take away: 0.25 leaves three quarters. From
    // 1 upwards the particle stops dead, so a long step or a large magnitude cannot turn it round.
    auto fnDamp = [](NiPoint3 &_rkV, f32x _fO) { _rkV = _fO < 1.0f ? _rkV * (1.0f - _fO) : ZERO; };
    if (m_bUseDirection || m_fAttenuation != 0.0f)
    {
        // Stays zero when a direction is asked for but none is set. The factor fM is then 0 and
        // the velocity is not changed.
        NiPoint3 kA = ZERO;
        if (m_bUseDirection && m_kDirection != ZERO)
            kA = fn_kUnit(kT.m_Rotate * m_kDirection);
        for (ui32x ui = 0; ui < uiActive; ui++)
        {
            f32x fDt = _fTime - pkInfo[ui].m_fLastUpdate;
            if (fDt == 0.0f)
                continue;
            f32x fR = (pkPositions[ui] - kT.m_Translate).Length();
            if (m_bUseMaxDistance && fR > m_fMaxDistance)
                continue;
            NiPoint3 &rkV = pkInfo[ui].m_kVelocity;
            // The dot product of two unit vectors, the cosine of the angle between motion and
            // axis: motion along the axis takes the full drag, motion across it none.
            f32x fM = m_bUseDirection ? kA * fn_kUnit(rkV) : 1.0f;
            // With magnitude 2, step 0.1, distance 3 and attenuation 1 the share is 0.2 / 4 =
            // 0.05, so 95 percent of the velocity remains.
            fnDamp(rkV, fM * fDt * m_fMagnitude / (fR * m_fAttenuation + 1.0f));
        }
        return true;
    }
    for (ui32x ui = 0; ui < uiActive; ui++)
    {
        f32x fX = (_fTime - pkInfo[ui].m_fLastUpdate) * m_fMagnitude;
        // A zero share is tested only to spare the distance computation; without a limit it goes
        // on to fnDamp, which then multiplies by 1.
        if (m_bUseMaxDistance && (fX == 0.0f || (pkPositions[ui] - kT.m_Translate).SqrLength() > m_fMaxDistanceSqr))
            continue;
        fnDamp(pkInfo[ui].m_kVelocity, fX);
    }
    return true;
}

NiObject *NiPSysDragFieldModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysDragFieldModifier *pkClone = new NiPSysDragFieldModifier;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_bUseDirection = m_bUseDirection;
    pkClone->m_kDirection = m_kDirection;
    return pkClone;
}

void NiPSysDragFieldModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysFieldModifier::LoadBinary(_rkStream);
    m_bUseDirection = fn_bReadBool(_rkStream);
    m_kDirection = fn_kReadPoint(_rkStream);
}

void NiPSysDragFieldModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysFieldModifier::SaveBinary(_rkStream);
    _rkStream.WriteUInt8(m_bUseDirection ? 1 : 0);
    fn_vWritePoint(_rkStream, m_kDirection);
}

bool NiPSysDragFieldModifier::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysFieldModifier::IsEqual(_pkObject))
        return false;
    NiPSysDragFieldModifier *pkOther = static_cast<NiPSysDragFieldModifier *>(_pkObject);
    return m_bUseDirection == pkOther->m_bUseDirection && m_kDirection == pkOther->m_kDirection;
}

void NiPSysDragFieldModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysFieldModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysDragFieldModifier::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Use Direction", m_bUseDirection));
    _pkStrings->Add(m_kDirection.GetViewerString("Direction"));
}

// ---------------------------------------------------------------------------------------
// NiPSysAirFieldModifier

NiPSysAirFieldModifier::NiPSysAirFieldModifier()
    : m_kLastFieldPosition(FLT_MAX, FLT_MAX, FLT_MAX), m_fLastUpdateTime(FLT_MAX), m_kDirection(-1.0f, 0.0f, 0.0f),
      m_kUnitDirection(-1.0f, 0.0f, 0.0f), m_fAirFriction(0.0f), m_fInheritVelocity(0.0f), m_bInheritRotation(false),
      m_bComponentOnly(false), m_bEnableSpread(false), m_fSpread(0.0f)
{
}

// Keeps the given vector for saving and comparing, but the unit vector used by Update falls back
// to the x axis if the given one has no length. The wind thus has a direction at any time.
void NiPSysAirFieldModifier::SetDirection(const NiPoint3 &_rk)
{
    m_kDirection = _rk;
    m_kUnitDirection = fn_kUnit(_rk);
    if (m_kUnitDirection == ZERO)
        m_kUnitDirection = NiPoint3(1.0f, 0.0f, 0.0f);
}

void NiPSysAirFieldModifier::SetAirFriction(f32x _f)
{
    m_fAirFriction = fn_fClampUnit(_f);
}

void NiPSysAirFieldModifier::SetInheritVelocity(f32x _f)
{
    m_fInheritVelocity = fn_fClampUnit(_f);
}

void NiPSysAirFieldModifier::SetSpread(f32x _f)
{
    m_fSpread = fn_fClampUnit(_f);
}

// Carries particles along with a wind, which may include the field object's own motion and may be
// confined to a cone. Particles already moving at wind speed or faster in its direction are left
// alone.
bool NiPSysAirFieldModifier::Update(f32x _fTime, NiPSysData *_pkData)
{
    NiTransform kT;
    if (!PrepareUpdate(_pkData, kT))
        return true;
    ui32x uiActive = _pkData->GetActiveVertexCount();
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    const NiPoint3 *pkPositions = _pkData->GetVertices();
    const NiPoint3 &rkP = kT.m_Translate;
    // Without inherited rotation the direction is used as it stands, however the field object is
    // turned.
    NiPoint3 kDir = m_bInheritRotation ? kT.m_Rotate * m_kUnitDirection : m_kUnitDirection;

    // The plain case: one constant wind for all particles, needing neither the field's motion nor
    // a direction per particle.
    if (m_fAttenuation == 0.0f && m_fInheritVelocity == 0.0f && !m_bEnableSpread)
    {
        if (m_fMagnitude == 0.0f)
            return true;
        // This loop makes no use of position and time, but they are recorded so that a later
        // update with inherited velocity measures from here.
        m_kLastFieldPosition = rkP;
        m_fLastUpdateTime = _fTime;
        NiPoint3 kF = kDir * m_fMagnitude;
        for (ui32x ui = 0; ui < uiActive; ui++)
        {
            f32x fDt = _fTime - pkInfo[ui].m_fLastUpdate;
            if (fDt == 0.0f)
                continue;
            if (m_bUseMaxDistance && (pkPositions[ui] - rkP).SqrLength() > m_fMaxDistanceSqr)
                continue;
            NiPoint3 &rkV = pkInfo[ui].m_kVelocity;
            // Negative while the velocity's part along the wind is below wind speed. For wind
            // (2,0,0), velocity (1,5,0) gives -2 and is pushed, while (3,0,0) gives 2 and is not.
            // With friction 0.5 and step 0.1 the push adds (0.1,0,0).
            if ((rkV - kF) * kF < 0.0f)
                rkV += kF * m_fAirFriction * fDt;
        }
        return true;
    }

    NiPoint3 kW = ZERO;
    // The field's velocity since the last recorded update, scaled by the inherited share. A move
    // of (1,0,0) in 0.5 with share 0.5 adds a wind of (1,0,0). FLT_MAX marks that nothing is
    // recorded yet, so the first update inherits nothing, and an equal time is excluded because it
    // would divide by zero.
    if (m_kLastFieldPosition != NiPoint3(FLT_MAX, FLT_MAX, FLT_MAX) && m_fLastUpdateTime != FLT_MAX && _fTime != m_fLastUpdateTime)
        kW = (rkP - m_kLastFieldPosition) * m_fInheritVelocity / (_fTime - m_fLastUpdateTime);
    // Must follow the computation above, which needs the old values, and precede the return below,
    // so that a still field also keeps its record up to date.
    m_fLastUpdateTime = _fTime;
    m_kLastFieldPosition = rkP;
    NiPoint3 kT3 = kDir * m_fMagnitude + kW;
    if (kT3 == ZERO)
        return true;
    NiPoint3 kU = kT3;
    // Unitize returns the former length, so this one call yields both the wind's direction and its
    // speed.
    f32x fLength = kU.Unitize();
    // Cosine of the cone's half angle, which runs from 0 to 90 degrees as the spread goes from 0
    // to 1. At spread 0.5 it is 45 degrees and the limit about 0.707; at 1 the whole half space in
    // front of the field is reached.
    f32x fC = m_bEnableSpread ? std::cos(NI_HALF_PI * m_fSpread) : 0.0f;
    // The falloff is measured as a share of the maximum distance, so attenuation has no effect in
    // this loop when that limit is off.
    bool bAttenuate = m_bUseMaxDistance && m_fAttenuation != 0.0f;
    for (ui32x ui = 0; ui < uiActive; ui++)
    {
        f32x fDt = _fTime - pkInfo[ui].m_fLastUpdate;
        if (fDt == 0.0f)
            continue;
        NiPoint3 kD = pkPositions[ui] - rkP;
        if (m_bUseMaxDistance && kD.SqrLength() > m_fMaxDistanceSqr)
            continue;
        NiPoint3 kF = kT3;
        if (m_bEnableSpread)
        {
            NiPoint3 kDUnit = fn_kUnit(kD);
            if (kDUnit * kU < fC)
                continue;
            // Inside the cone the wind fans out: each particle is blown straight away from the
            // origin, at the speed of the undivided wind.
            kF = kDUnit * fLength;
        }
        NiPoint3 &rkV = pkInfo[ui].m_kVelocity;
        if ((rkV - kF) * kF < 0.0f)
        {
            // Fades from full strength at the origin to none at the limit: at distance 5 of 10
            // with attenuation 2 the factor is 0.5 squared, 0.25. It counts on the range test
            // above to keep the base of the power from going negative.
            f32x fK = bAttenuate ? std::pow(1.0f - kD.Length() / m_fMaxDistance, m_fAttenuation) * fDt : fDt;
            rkV += kF * m_fAirFriction * fK;
        }
    }
    return true;
}

NiObject *NiPSysAirFieldModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysAirFieldModifier *pkClone = new NiPSysAirFieldModifier;
    CopyMembers(pkClone, _rkCloning);
    // Sets the unit vector along with the direction. The last position and time stay at the
    // constructor's FLT_MAX, so the clone does not inherit a wind from the path of the original's
    // field object.
    pkClone->SetDirection(m_kDirection);
    pkClone->m_fAirFriction = m_fAirFriction;
    pkClone->m_fInheritVelocity = m_fInheritVelocity;
    pkClone->m_bInheritRotation = m_bInheritRotation;
    pkClone->m_bComponentOnly = m_bComponentOnly;
    pkClone->m_bEnableSpread = m_bEnableSpread;
    pkClone->m_fSpread = m_fSpread;
    return pkClone;
}

// The order must match SaveBinary field by field. Only the given direction is stored; the setter
// rebuilds the unit vector from it.
void NiPSysAirFieldModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysFieldModifier::LoadBinary(_rkStream);
    SetDirection(fn_kReadPoint(_rkStream));
    _rkStream.ReadFloat(m_fAirFriction);
    _rkStream.ReadFloat(m_fInheritVelocity);
    m_bInheritRotation = fn_bReadBool(_rkStream);
    m_bComponentOnly = fn_bReadBool(_rkStream);
    m_bEnableSpread = fn_bReadBool(_rkStream);
    _rkStream.ReadFloat(m_fSpread);
}

void NiPSysAirFieldModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysFieldModifier::SaveBinary(_rkStream);
    fn_vWritePoint(_rkStream, m_kDirection);
    _rkStream.WriteFloat(m_fAirFriction);
    _rkStream.WriteFloat(m_fInheritVelocity);
    _rkStream.WriteUInt8(m_bInheritRotation ? 1 : 0);
    _rkStream.WriteUInt8(m_bComponentOnly ? 1 : 0);
    _rkStream.WriteUInt8(m_bEnableSpread ? 1 : 0);
    _rkStream.WriteFloat(m_fSpread);
}

bool NiPSysAirFieldModifier::IsEqual(NiObject *_pkObject)
{
    return NiPSysFieldModifier::IsEqual(_pkObject) && m_kDirection == static_cast<NiPSysAirFieldModifier *>(_pkObject)->m_kDirection;
}

// Shows both directions, which makes the fallback visible: a given (0,0,0) appears beside the unit
// vector (1,0,0).
void NiPSysAirFieldModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysFieldModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysAirFieldModifier::ms_RTTI.GetName()));
    _pkStrings->Add(m_kDirection.GetViewerString("Direction"));
    _pkStrings->Add(m_kUnitDirection.GetViewerString("Unit Direction"));
    _pkStrings->Add(NiGetViewerString("AirFriction", m_fAirFriction));
    _pkStrings->Add(NiGetViewerString("Inherit Velocity", m_fInheritVelocity));
    _pkStrings->Add(NiGetViewerString("Inherit Rotation", m_bInheritRotation));
    _pkStrings->Add(NiGetViewerString("Component Only", m_bComponentOnly));
    _pkStrings->Add(NiGetViewerString("Enable Spread", m_bEnableSpread));
    _pkStrings->Add(NiGetViewerString("Spread", m_fSpread));
}
