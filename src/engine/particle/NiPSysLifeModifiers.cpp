// The life modifiers' updates, with the spawn modifier's fixed order of draws, and their
// stream forms, clones and equality.
#include "engine/particle/NiPSysLifeModifiers.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiQuaternion.h"
#include "engine/main/NiStream.h"
#include "engine/particle/NiParticleSystem.h"
#include "platform/Plat_Random.h"
#include <cmath>

// Carries particles through their life: ageing and removal, children spawned at death, size, spin
// and motion. Ageing, spin and motion take their elapsed time from each particle's m_fLastUpdate,
// and of these updates only the position modifier's sets it, so that one has to run after the
// others. The age modifier calls the spawn modifier for a dying particle, whose child is placed in
// the spawn modifier's target system. The number and order of random draws are part of the result,
// so an added, dropped or moved draw changes the later ones.
NiImplementRTTI(NiPSysSpawnModifier, NiPSysModifier);
NiImplementRTTI(NiPSysAgeDeathModifier, NiPSysModifier);
NiImplementRTTI(NiPSysGrowFadeModifier, NiPSysModifier);
NiImplementRTTI(NiPSysRotationModifier, NiPSysModifier);
NiImplementRTTI(NiPSysPositionModifier, NiPSysModifier);

namespace
{
// The factor is about 1/32767, so a raw draw of 32767 gives 1 and 0 gives 0.
f32x fn_fUnitDraw()
{
    return f32x(Plat_fn_iRand()) * 3.0518509e-5f;
}

const NiMatrix3 IDENTITY(1, 0, 0, 0, 1, 0, 0, 0, 1);
// The angle beyond which a spin starts again from 0, fixed once.
const f32x TEN_PI = 10.0f * NI_PI;
} // namespace

// ---------------------------------------------------------------------------------------
// NiPSysSpawnModifier

NiPSysSpawnModifier::NiPSysSpawnModifier()
    : m_usNumSpawnGenerations(1), m_fPercentageSpawned(1.0f), m_usMinNumToSpawn(1), m_usMaxNumToSpawn(1), m_fSpawnSpeedChaos(0.0f),
      m_fSpawnDirChaos(0.0f), m_fChildLifeSpan(0.0f), m_fChildLifeSpanVar(0.0f)
{
}

// Nothing happens per frame; the work starts when SpawnParticles is called.
bool NiPSysSpawnModifier::Update(f32x, NiPSysData *)
{
    return true;
}

// Decides whether a particle has children and how many, then makes them one by one. The chance is
// drawn once for the whole group, not per child.
void NiPSysSpawnModifier::SpawnParticles(f32x _fTime, f32x _fStartTime, ui16x _usParticle, NiParticleSystem *_pkSystem)
{
    NiPSysData *pkSource = _pkSystem ? _pkSystem->GetPSysData() : nullptr;
    if (!m_pkTarget || !pkSource || !pkSource->GetParticleInfo() || _usParticle >= pkSource->GetActiveVertexCount())
        return;
    // With a limit of 1, a particle of generation 0 spawns but its children, generation 1, do not.
    // This is what ends a chain of spawning.
    if (pkSource->GetParticleInfo()[_usParticle].m_usGeneration >= m_usNumSpawnGenerations)
        return;
    // A percentage of 0.25 lets through about a quarter of the calls, and 1 stops none as long as
    // the draw does not exceed 1.
    if (fn_fUnitDraw() > m_fPercentageSpawned)
        return;
    // Picks a point between the minimum and maximum and rounds it. With 2 and 5 and a draw of 0.6,
    // fX is 1.8, iN becomes 1 and then 2, and the count is 4. A fraction of exactly 0.5 rounds
    // down.
    f32x fX = f32x(Plat_fn_iRand()) * (f32x(m_usMaxNumToSpawn) - f32x(m_usMinNumToSpawn)) * 3.0518509e-5f;
    i32x iN = i32x(fX);
    if (std::fmod(fX, 1.0f) > 0.5f)
        iN++;
    ui16x usCount = ui16x(i32x(m_usMinNumToSpawn) + iN);
    // Once the chance has passed there is at least one child, even with a minimum and maximum of
    // 0.
    if (usCount == 0)
        usCount = 1;
    for (ui16x us = 0; us < usCount; us++)
        SpawnParticle(_fTime, _fStartTime, _usParticle, _pkSystem);
}

// Builds one child from a parent particle: place and velocity in the target's space, then a varied
// speed, direction and life span. The parent is only read.
void NiPSysSpawnModifier::SpawnParticle(f32x _fTime, f32x _fStartTime, ui16x _usParticle, NiParticleSystem *_pkSystem)
{
    NiParticleSystem *pkTarget = m_pkTarget;
    NiPSysData *pkSource = _pkSystem ? _pkSystem->GetPSysData() : nullptr;
    NiPSysData *pkData = pkTarget ? pkTarget->GetPSysData() : nullptr;
    if (!pkSource || !pkData || !pkSource->GetVertices() || !pkSource->GetParticleInfo() || _usParticle >= pkSource->GetVertexCount())
        return;
    // Copied by value before AddParticle, so when both systems are the same, later writes to the
    // shared data cannot alter what the child is built from.
    const NiParticleInfo kParent = pkSource->GetParticleInfo()[_usParticle];
    NiPoint3 kP = pkSource->GetVertices()[_usParticle];
    NiPoint3 kV = kParent.m_kVelocity;
    // With two different systems the parent's place goes through world space into the target's
    // space. The velocity takes the rotations only, since a shift of origin must not bend a
    // direction.
    if (_pkSystem != pkTarget)
    {
        NiTransform kInverse = pkTarget->GetWorldTransform().Invert();
        kP = kInverse.MultiplyPoint(_pkSystem->GetWorldTransform().MultiplyPoint(kP));
        kV = kInverse.m_Rotate * (_pkSystem->GetWorldTransform().m_Rotate * kV);
    }
    // When no slot is free the child is dropped before its speed, direction and life draws are
    // made.
    ui16x usSlot = pkData->AddParticle();
    if (usSlot == NiPSysData::INVALID_PARTICLE)
        return;
    // The child counts from _fStartTime, which may lie before this update, so it can start with an
    // age above zero.
    f32x fAge = _fTime - _fStartTime;
    f32x fS = kV.Length();
    // A chaos of 0.5 with a draw of 1 gives 1.5 times the parent's speed. A positive chaos never
    // slows the child; a negative one does.
    f32x fNewSpeed = fS * (1.0f + m_fSpawnSpeedChaos * fn_fUnitDraw());
    // The largest angle away from the parent's direction: a chaos of 0.5 allows up to 90 degrees
    // and 1 up to 180.
    f32x fDecl = fn_fUnitDraw() * m_fSpawnDirChaos * NI_PI;
    f32x fPlanar = fn_fUnitDraw() * NI_TWO_PI;
    // A unit vector around +Z, where fDecl is the tilt from Z and fPlanar the turn about it. With
    // fDecl 0 it is exactly (0, 0, 1).
    NiPoint3 kE(std::sin(fDecl) * std::cos(fPlanar), std::sin(fDecl) * std::sin(fPlanar), std::cos(fDecl));

    // The rotation that carries +Z onto the parent's direction.
    NiMatrix3 kM;
    NiMatrix3 kK(NiPoint3(0, 0, kV.x), NiPoint3(0, 0, kV.y), NiPoint3(-kV.x, -kV.y, 0));
    // This value is zero when the parent has no x or y velocity. Both branches that divide by the
    // squared x and y speed therefore run only when that divisor is above zero.
    f32x fO = kE.Cross(kV) * NiPoint3(kV.y, -kV.x, 0.0f);
    if (fO > 0.0001f)
    {
        f32x fF = (fS - kV.z) / (kV.x * kV.x + kV.y * kV.y);
        kM = IDENTITY + (kK * (IDENTITY + kK * fF)) * (1.0f / fS);
    }
    else if (-fO > 0.0001f)
    {
        f32x fF = (fS - kV.z) / (kV.x * kV.x + kV.y * kV.y);
        kM = IDENTITY - (kK * (IDENTITY - kK * fF)) * (1.0f / fS);
    }
    else
    {
        // Reached without any division, so a parent at rest or moving straight along z is handled
        // here. For a negative z the matrix negates the vector, so (0, 0, 1) becomes (0, 0, -1).
        kM = kV.z >= 0.0f ? IDENTITY : IDENTITY * -1.0f;
    }
    NiPoint3 kVelocity = (kM * fNewSpeed) * kE;
    // The variation is centred on the life span: a span of 3 with variation 1 gives 2.5 to 3.5.
    f32x fLifeSpan = m_fChildLifeSpan + (fn_fUnitDraw() - 0.5f) * m_fChildLifeSpanVar;

    NiParticleInfo &rkChild = pkData->GetParticleInfo()[usSlot];
    rkChild.m_kVelocity = kVelocity;
    rkChild.m_fAge = fAge;
    rkChild.m_fLifeSpan = fLifeSpan;
    // One step further than the parent, which SpawnParticles checks against the generation limit.
    rkChild.m_usGeneration = ui16x(kParent.m_usGeneration + 1);
    rkChild.m_kRotationAxis = kParent.m_kRotationAxis;
    // Set back to the child's birth, so the next position update also covers the time it has
    // already lived. Born at 9.9 and made at 10, it moves for that missing 0.1 too.
    rkChild.m_fLastUpdate = _fTime - fAge;
    pkData->GetVertices()[usSlot] = kP;
    // Colours, radii and sizes are optional arrays, so each is copied only when both systems have
    // it.
    if (pkSource->GetColors() && pkData->GetColors())
        pkData->GetColors()[usSlot] = pkSource->GetColors()[_usParticle];
    if (pkSource->GetRadii() && pkData->GetRadii())
        pkData->GetRadii()[usSlot] = pkSource->GetRadii()[_usParticle];
    if (pkSource->GetSizes() && pkData->GetSizes())
        pkData->GetSizes()[usSlot] = pkSource->GetSizes()[_usParticle];
    // Called last, with the child's values in place, so whatever it writes replaces what was set
    // above.
    pkTarget->InitializeNewParticle(usSlot);
}

NiObject *NiPSysSpawnModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysSpawnModifier *pkClone = new NiPSysSpawnModifier;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_usNumSpawnGenerations = m_usNumSpawnGenerations;
    pkClone->m_fPercentageSpawned = m_fPercentageSpawned;
    pkClone->m_usMinNumToSpawn = m_usMinNumToSpawn;
    pkClone->m_usMaxNumToSpawn = m_usMaxNumToSpawn;
    pkClone->m_fSpawnSpeedChaos = m_fSpawnSpeedChaos;
    pkClone->m_fSpawnDirChaos = m_fSpawnDirChaos;
    pkClone->m_fChildLifeSpan = m_fChildLifeSpan;
    pkClone->m_fChildLifeSpanVar = m_fChildLifeSpanVar;
    return pkClone;
}

void NiPSysSpawnModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifier::LoadBinary(_rkStream);
    // The counts are 16 bits wide and the rest floats, in the same order as SaveBinary. Changing a
    // width or the order in one of them would misread existing files.
    _rkStream.ReadUInt16(m_usNumSpawnGenerations);
    _rkStream.ReadFloat(m_fPercentageSpawned);
    _rkStream.ReadUInt16(m_usMinNumToSpawn);
    _rkStream.ReadUInt16(m_usMaxNumToSpawn);
    _rkStream.ReadFloat(m_fSpawnSpeedChaos);
    _rkStream.ReadFloat(m_fSpawnDirChaos);
    _rkStream.ReadFloat(m_fChildLifeSpan);
    _rkStream.ReadFloat(m_fChildLifeSpanVar);
}

void NiPSysSpawnModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifier::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usNumSpawnGenerations);
    _rkStream.WriteFloat(m_fPercentageSpawned);
    _rkStream.WriteUInt16(m_usMinNumToSpawn);
    _rkStream.WriteUInt16(m_usMaxNumToSpawn);
    _rkStream.WriteFloat(m_fSpawnSpeedChaos);
    _rkStream.WriteFloat(m_fSpawnDirChaos);
    _rkStream.WriteFloat(m_fChildLifeSpan);
    _rkStream.WriteFloat(m_fChildLifeSpanVar);
}

bool NiPSysSpawnModifier::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysModifier::IsEqual(_pkObject))
        return false;
    NiPSysSpawnModifier *pkOther = static_cast<NiPSysSpawnModifier *>(_pkObject);
    return m_usNumSpawnGenerations == pkOther->m_usNumSpawnGenerations && m_fPercentageSpawned == pkOther->m_fPercentageSpawned &&
           m_usMinNumToSpawn == pkOther->m_usMinNumToSpawn && m_usMaxNumToSpawn == pkOther->m_usMaxNumToSpawn &&
           m_fSpawnSpeedChaos == pkOther->m_fSpawnSpeedChaos && m_fSpawnDirChaos == pkOther->m_fSpawnDirChaos &&
           m_fChildLifeSpan == pkOther->m_fChildLifeSpan && m_fChildLifeSpanVar == pkOther->m_fChildLifeSpanVar;
}

void NiPSysSpawnModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysSpawnModifier::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Num Spawn Generations", m_usNumSpawnGenerations));
    _pkStrings->Add(NiGetViewerString("Percentage Spawned", m_fPercentageSpawned));
    _pkStrings->Add(NiGetViewerString("Min Num to Spawn", m_usMinNumToSpawn));
    _pkStrings->Add(NiGetViewerString("Max Num to Spawn", m_usMaxNumToSpawn));
    _pkStrings->Add(NiGetViewerString("Spawn Speed Chaos", m_fSpawnSpeedChaos));
    _pkStrings->Add(NiGetViewerString("Spawn Dir Chaos", m_fSpawnDirChaos));
    _pkStrings->Add(NiGetViewerString("Life Span", m_fChildLifeSpan));
    _pkStrings->Add(NiGetViewerString("Life Span Variation", m_fChildLifeSpanVar));
}

// ---------------------------------------------------------------------------------------
// NiPSysAgeDeathModifier

NiPSysAgeDeathModifier::NiPSysAgeDeathModifier() : m_bSpawnOnDeath(false), m_pkSpawnModifier(nullptr)
{
}

// Ages each active particle and removes those past their life span, letting the spawn modifier act
// first if that is switched on.
bool NiPSysAgeDeathModifier::Update(f32x _fTime, NiPSysData *_pkData)
{
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    if (!pkInfo)
        return true;
    // The count is asked for again on each pass, so a change made by a removal takes effect inside
    // the loop.
    for (ui32x ui = 0; ui < _pkData->GetActiveVertexCount(); ui++)
    {
        NiParticleInfo &rkInfo = pkInfo[ui];
        // Adds the time since the stamp but does not move the stamp, because the position modifier
        // still needs the same span.
        rkInfo.m_fAge += _fTime - rkInfo.m_fLastUpdate;
        // A particle whose age equals its life span lives on until a later update.
        if (rkInfo.m_fAge > rkInfo.m_fLifeSpan)
        {
            // Spawning has to come before removal, as the child is built from the parent's slot.
            // The start time is the moment of death, not of this update: at time 10, with life
            // span 2 and age 2.1, it is 9.9, and the child begins with age 0.1.
            if (m_bSpawnOnDeath && m_pkSpawnModifier)
                m_pkSpawnModifier->SpawnParticles(_fTime, _fTime + rkInfo.m_fLifeSpan - rkInfo.m_fAge, ui16x(ui), m_pkTarget);
            _pkData->RemoveParticle(ui16x(ui));
        }
    }
    return true;
}

NiObject *NiPSysAgeDeathModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysAgeDeathModifier *pkClone = new NiPSysAgeDeathModifier;
    CopyMembers(pkClone, _rkCloning);
    // The spawn modifier is not copied here; ProcessClone picks the right one once the clones
    // exist.
    pkClone->m_bSpawnOnDeath = m_bSpawnOnDeath;
    return pkClone;
}

void NiPSysAgeDeathModifier::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiPSysModifier::ProcessClone(_rkCloning);
    NiObject *pkCloneObject = nullptr;
    if (!_rkCloning.GetClone(this, pkCloneObject) || pkCloneObject == this)
        return;
    NiObject *pkSpawnClone = nullptr;
    NiPSysAgeDeathModifier *pkClone = static_cast<NiPSysAgeDeathModifier *>(pkCloneObject);
    // If the spawn modifier was cloned too, the clone uses that copy. Otherwise both share the
    // original.
    if (m_pkSpawnModifier && _rkCloning.GetClone(m_pkSpawnModifier, pkSpawnClone))
        pkClone->m_pkSpawnModifier = static_cast<NiPSysSpawnModifier *>(pkSpawnClone);
    else
        pkClone->m_pkSpawnModifier = m_pkSpawnModifier;
}

void NiPSysAgeDeathModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifier::LoadBinary(_rkStream);
    ui8x ucSpawn = 0;
    _rkStream.ReadUInt8(ucSpawn);
    // Any nonzero byte counts as true, while SaveBinary writes only 0 or 1.
    m_bSpawnOnDeath = ucSpawn != 0;
    _rkStream.ReadLinkID();
}

void NiPSysAgeDeathModifier::LinkObject(NiStream &_rkStream)
{
    NiPSysModifier::LinkObject(_rkStream);
    m_pkSpawnModifier = _rkStream.GetObjectFromLinkIDAs<NiPSysSpawnModifier>();
}

void NiPSysAgeDeathModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifier::SaveBinary(_rkStream);
    _rkStream.WriteUInt8(m_bSpawnOnDeath ? 1 : 0);
    _rkStream.SaveLinkID(m_pkSpawnModifier);
}

bool NiPSysAgeDeathModifier::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysModifier::IsEqual(_pkObject))
        return false;
    NiPSysAgeDeathModifier *pkOther = static_cast<NiPSysAgeDeathModifier *>(_pkObject);
    // The double negation compares presence only: one with a spawn modifier and one without are
    // unequal.
    if (m_bSpawnOnDeath != pkOther->m_bSpawnOnDeath || !m_pkSpawnModifier != !pkOther->m_pkSpawnModifier)
        return false;
    // Compares the spawn modifiers by content, so two separate but matching ones count as equal.
    // With neither set, nothing is left to compare.
    return !m_pkSpawnModifier || m_pkSpawnModifier->IsEqual(pkOther->m_pkSpawnModifier);
}

void NiPSysAgeDeathModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysAgeDeathModifier::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Spawn on Death", m_bSpawnOnDeath));
    _pkStrings->Add(NiGetViewerString("Spawn Modifier", m_pkSpawnModifier && m_pkSpawnModifier->GetName() ? m_pkSpawnModifier->GetName() : "None"));
}

// ---------------------------------------------------------------------------------------
// NiPSysGrowFadeModifier

NiPSysGrowFadeModifier::NiPSysGrowFadeModifier() : m_fGrowTime(0.0f), m_usGrowGeneration(0), m_fFadeTime(0.0f), m_usFadeGeneration(0)
{
}

// Works out the size afresh from age and life span on each update, so an earlier size, such as one
// copied from a parent, is overwritten and errors do not build up.
bool NiPSysGrowFadeModifier::Update(f32x, NiPSysData *_pkData)
{
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    f32x *pfSizes = _pkData->GetSizes();
    if (!pkInfo || !pfSizes)
        return true;
    for (ui32x ui = 0; ui < _pkData->GetActiveVertexCount(); ui++)
    {
        const NiParticleInfo &rkInfo = pkInfo[ui];
        f32x fGrow = 1.0f;
        // Grows from 0 to full size, only in the chosen generation: age 0.5 with grow time 2 gives
        // 0.25. A grow time of 0 never reaches the division for ages of 0 and up.
        if (rkInfo.m_usGeneration == m_usGrowGeneration && rkInfo.m_fAge < m_fGrowTime)
            fGrow = rkInfo.m_fAge / m_fGrowTime;
        f32x fFade = 1.0f;
        if (rkInfo.m_usGeneration == m_usFadeGeneration)
        {
            // The time left drives the fade: life span 5, age 4 and fade time 2 give 0.5.
            f32x fLeft = rkInfo.m_fLifeSpan - rkInfo.m_fAge;
            if (fLeft < m_fFadeTime)
                fFade = fLeft / m_fFadeTime;
        }
        // When a short life makes growing and fading overlap, the smaller value wins, so the size
        // has no jump between them.
        f32x fSize = fFade < fGrow ? fFade : fGrow;
        // Keeps the size above zero, also for a particle already past its life span, whose fade
        // value is negative.
        if (fSize < 0.0001f)
            fSize = 0.0001f;
        pfSizes[ui] = fSize;
    }
    return true;
}

NiObject *NiPSysGrowFadeModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysGrowFadeModifier *pkClone = new NiPSysGrowFadeModifier;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_fGrowTime = m_fGrowTime;
    pkClone->m_usGrowGeneration = m_usGrowGeneration;
    pkClone->m_fFadeTime = m_fFadeTime;
    pkClone->m_usFadeGeneration = m_usFadeGeneration;
    return pkClone;
}

void NiPSysGrowFadeModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifier::LoadBinary(_rkStream);
    _rkStream.ReadFloat(m_fGrowTime);
    _rkStream.ReadUInt16(m_usGrowGeneration);
    _rkStream.ReadFloat(m_fFadeTime);
    _rkStream.ReadUInt16(m_usFadeGeneration);
}

void NiPSysGrowFadeModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifier::SaveBinary(_rkStream);
    _rkStream.WriteFloat(m_fGrowTime);
    _rkStream.WriteUInt16(m_usGrowGeneration);
    _rkStream.WriteFloat(m_fFadeTime);
    _rkStream.WriteUInt16(m_usFadeGeneration);
}

bool NiPSysGrowFadeModifier::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysModifier::IsEqual(_pkObject))
        return false;
    NiPSysGrowFadeModifier *pkOther = static_cast<NiPSysGrowFadeModifier *>(_pkObject);
    return m_fGrowTime == pkOther->m_fGrowTime && m_usGrowGeneration == pkOther->m_usGrowGeneration &&
           m_fFadeTime == pkOther->m_fFadeTime && m_usFadeGeneration == pkOther->m_usFadeGeneration;
}

void NiPSysGrowFadeModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysGrowFadeModifier::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Grow Time", m_fGrowTime));
    _pkStrings->Add(NiGetViewerString("Grow Generation", m_usGrowGeneration));
    _pkStrings->Add(NiGetViewerString("Fade Time", m_fFadeTime));
    _pkStrings->Add(NiGetViewerString("Fade Generation", m_usFadeGeneration));
}

// ---------------------------------------------------------------------------------------
// NiPSysRotationModifier

NiPSysRotationModifier::NiPSysRotationModifier() : m_fRotationSpeed(0.0f), m_bRandomInitialAxis(true), m_kInitialAxis(1.0f, 0.0f, 0.0f)
{
}

// Reads each particle's angle back from its quaternion, adds the turn since its stamp and rebuilds
// the quaternion.
bool NiPSysRotationModifier::Update(f32x _fTime, NiPSysData *_pkData)
{
    NiQuaternion *pkRotations = _pkData->GetRotations();
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    if (!pkRotations || !pkInfo)
        return true;
    for (ui32x ui = 0; ui < _pkData->GetActiveVertexCount(); ui++)
    {
        f32x fAngle;
        NiPoint3 kAxis;
        // The axis returned here is not used: at angle 0 a quaternion no longer tells its axis, so
        // the one in m_kRotationAxis is used instead.
        pkRotations[ui].ToAngleAxis(fAngle, kAxis);
        fAngle += (_fTime - pkInfo[ui].m_fLastUpdate) * m_fRotationSpeed;
        // Caps the work of the loop below. An angle of 5 pi is brought to pi in two steps, while
        // one above 10 pi, as after a long pause, starts again from 0.
        if (fAngle > TEN_PI)
            fAngle = 0.0f;
        else
        {
            while (fAngle > NI_TWO_PI)
                fAngle -= NI_TWO_PI;
        }
        pkRotations[ui].FromAngleAxis(fAngle, pkInfo[ui].m_kRotationAxis);
    }
    return true;
}

// Gives a new particle its spin axis and an angle of 0. The random choice uses two draws and the
// fixed axis none.
void NiPSysRotationModifier::InitializeNewParticle(NiPSysData *_pkData, ui16x _usNewParticle)
{
    NiQuaternion *pkRotations = _pkData->GetRotations();
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    if (!pkRotations || !pkInfo)
        return;
    NiPoint3 kAxis;
    if (m_bRandomInitialAxis)
    {
        f32x fU1 = fn_fUnitDraw();
        f32x fU2 = fn_fUnitDraw();
        f32x fZ = std::cos(fU1 * NI_PI);
        // Sets the x and y part so that the axis has length 1. Draws of 0.5 and 0.25 give fZ 0, fR
        // 1 and the axis (0, 1, 0).
        f32x fR = std::sqrt(1.0f - fZ * fZ);
        f32x fA = fU2 * NI_TWO_PI;
        kAxis = NiPoint3(std::cos(fA) * fR, fR * std::sin(fA), fZ);
    }
    else
    {
        // The quaternion needs a unit axis; a zero one turns about x.
        kAxis = m_kInitialAxis;
        if (kAxis.SqrLength() > 0.0f)
            kAxis = kAxis * (1.0f / kAxis.Length());
        else
            kAxis = NiPoint3(1.0f, 0.0f, 0.0f);
    }
    // Stored beside the quaternion because each later update rebuilds the rotation from this axis.
    pkInfo[_usNewParticle].m_kRotationAxis = kAxis;
    pkRotations[_usNewParticle].FromAngleAxis(0.0f, kAxis);
}

NiObject *NiPSysRotationModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysRotationModifier *pkClone = new NiPSysRotationModifier;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_fRotationSpeed = m_fRotationSpeed;
    pkClone->m_bRandomInitialAxis = m_bRandomInitialAxis;
    pkClone->m_kInitialAxis = m_kInitialAxis;
    return pkClone;
}

void NiPSysRotationModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifier::LoadBinary(_rkStream);
    _rkStream.ReadFloat(m_fRotationSpeed);
    // Starts at 1 to agree with the constructor's default of a random axis.
    ui8x ucRandom = 1;
    _rkStream.ReadUInt8(ucRandom);
    m_bRandomInitialAxis = ucRandom != 0;
    // The fixed axis is read even when the random choice is on, because SaveBinary always writes
    // it.
    _rkStream.ReadFloat(m_kInitialAxis.x);
    _rkStream.ReadFloat(m_kInitialAxis.y);
    _rkStream.ReadFloat(m_kInitialAxis.z);
}

void NiPSysRotationModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifier::SaveBinary(_rkStream);
    _rkStream.WriteFloat(m_fRotationSpeed);
    _rkStream.WriteUInt8(m_bRandomInitialAxis ? 1 : 0);
    _rkStream.WriteFloat(m_kInitialAxis.x);
    _rkStream.WriteFloat(m_kInitialAxis.y);
    _rkStream.WriteFloat(m_kInitialAxis.z);
}

bool NiPSysRotationModifier::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysModifier::IsEqual(_pkObject))
        return false;
    NiPSysRotationModifier *pkOther = static_cast<NiPSysRotationModifier *>(_pkObject);
    return m_fRotationSpeed == pkOther->m_fRotationSpeed && m_bRandomInitialAxis == pkOther->m_bRandomInitialAxis &&
           m_kInitialAxis == pkOther->m_kInitialAxis;
}

void NiPSysRotationModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysRotationModifier::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Rotation Speed", m_fRotationSpeed));
    _pkStrings->Add(NiGetViewerString("Random Initial Axis", m_bRandomInitialAxis));
    _pkStrings->Add(m_kInitialAxis.GetViewerString("Initial Axis"));
}

// ---------------------------------------------------------------------------------------
// NiPSysPositionModifier

bool NiPSysPositionModifier::Update(f32x _fTime, NiPSysData *_pkData)
{
    // Has to come before the arrays and the count are read, so that they reflect the particles it
    // brings in.
    _pkData->ResolveAddedParticles();
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    NiPoint3 *pkPositions = _pkData->GetVertices();
    if (!pkInfo || !pkPositions)
        return true;
    for (ui32x ui = 0; ui < _pkData->GetActiveVertexCount(); ui++)
    {
        // Uses the velocity as the other modifiers left it: a speed of 10 over an elapsed time of
        // 0.1 moves the particle by 1.
        pkPositions[ui] += pkInfo[ui].m_kVelocity * (_fTime - pkInfo[ui].m_fLastUpdate);
        // Must follow the move, which needs the old stamp. A modifier that ran later at the same
        // time would find no elapsed time and do nothing.
        pkInfo[ui].m_fLastUpdate = _fTime;
    }
    return true;
}

NiObject *NiPSysPositionModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysPositionModifier *pkClone = new NiPSysPositionModifier;
    // There is nothing further to copy, as Update works from the particle data and the time alone.
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiPSysPositionModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysPositionModifier::ms_RTTI.GetName()));
}
