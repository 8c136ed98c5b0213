// The force modifiers' updates (one loop per case, chosen once per update), stream forms,
// clones and equality.
#include "engine/particle/NiPSysForceModifiers.h"
#include "engine/main/NiAVObject.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiStream.h"
#include "engine/particle/NiPSysData.h"
#include "engine/particle/NiParticleSystem.h"
#include <cfloat>
#include <cmath>

// Changes particle velocities by gravity, by drag along an axis and by a push away from a point.
// Each Update brings its scene object's placement into the target system's space, then scales the
// change for each active particle by the time since that particle's m_fLastUpdate. None of them
// writes that stamp, so several can act over the same time span, and the step that moves particles
// and sets the stamp has to come after them. The object pointer is filled in late: LoadBinary
// records an id that LinkObject resolves, and CreateClone leaves it null for ProcessClone.
NiImplementRTTI(NiPSysGravityModifier, NiPSysModifier);
NiImplementRTTI(NiPSysDragModifier, NiPSysModifier);
NiImplementRTTI(NiPSysBombModifier, NiPSysModifier);

namespace
{
// Three draws, x then y then z.
NiPoint3 fn_kSymmetricDraws()
{
    // Separate statements fix the order of the draws. As constructor arguments they could be
    // evaluated in a different order, and one random sequence could then give different vectors.
    NiPoint3 kN;
    kN.x = NiSymmetricRandom();
    kN.y = NiSymmetricRandom();
    kN.z = NiSymmetricRandom();
    return kN;
}

// Lets the viewer strings name an unset object without following a null pointer.
const char *fn_pcObjectName(const NiAVObject *_pkObject)
{
    return _pkObject ? _pkObject->GetName() : "None";
}

// The order has to match fn_vWritePoint; changing one of them alone would swap the axis components
// of saved files.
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
} // namespace

// ---------------------------------------------------------------------------------------
// NiPSysGravityModifier

NiPSysGravityModifier::NiPSysGravityModifier()
    : m_pkGravityObj(nullptr), m_kGravityAxis(1.0f, 0.0f, 0.0f), m_fDecay(0.0f), m_fStrength(1.0f), m_eForceType(FORCE_PLANAR),
      m_fTurbulence(0.0f), m_fTurbulenceScale(1.0f)
{
}

// Treats the force as an acceleration. The return is true on each path, even when nothing was
// changed, and a force type other than the two named ones leaves the velocities as they are.
bool NiPSysGravityModifier::Update(f32x _fTime, NiPSysData *_pkData)
{
    ui32x uiActive = _pkData->GetActiveVertexCount();
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    const NiPoint3 *pkPositions = _pkData->GetVertices();
    if (uiActive == 0 || !m_pkGravityObj || !pkInfo || !pkPositions)
        return true;
    // Positions and velocities are held in the target system's space, so the object's origin and
    // axis are converted once here instead of converting each particle.
    NiTransform kToSystem = ObjectToSystem(m_pkTarget, m_pkGravityObj);
    NiPoint3 kG = kToSystem.m_Translate;
    NiPoint3 kA = kToSystem.m_Rotate * m_kGravityAxis;
    // The stored axis may have a different length. At unit length the strength alone sets the size
    // of the push, and the dot products below are true distances.
    kA.Unitize();
    // A strength of 1 gives an acceleration of 1.6, so an elapsed time of 0.5 changes the speed by
    // 0.8.
    f32x fS = m_fStrength * 1.6f;
    // Turbulence 0.1 with scale 1 multiplies each draw by 50. Strength plays no part in it.
    f32x fAmp = m_fTurbulenceScale * m_fTurbulence * 500.0f;
    bool bDecay = m_fDecay != 0.0f;
    // With a turbulence of exactly 0 no random numbers are drawn, so the sequence seen by other
    // users of the generator is not moved on.
    bool bTurbulence = m_fTurbulence != 0.0f;

    if (m_eForceType == FORCE_PLANAR)
    {
        NiPoint3 kF = kA * fS;
        if (!bDecay && !bTurbulence)
        {
            for (ui32x ui = 0; ui < uiActive; ui++)
                pkInfo[ui].m_kVelocity += kF * (_fTime - pkInfo[ui].m_fLastUpdate);
        }
        else if (!bDecay)
        {
            // Each particle gets its own three draws on each update, so neighbours are shaken
            // differently.
            for (ui32x ui = 0; ui < uiActive; ui++)
                pkInfo[ui].m_kVelocity += (kF + fn_kSymmetricDraws() * fAmp) * (_fTime - pkInfo[ui].m_fLastUpdate);
        }
        else if (bTurbulence)
        {
            for (ui32x ui = 0; ui < uiActive; ui++)
            {
                // Distance is measured along the axis only, from the plane through the object, and
                // fabs makes both sides alike. With decay 0.1, a particle 10 units along the axis
                // feels exp(-1), about 0.37 of the force; moving it sideways changes nothing.
                f32x fE = std::exp(-m_fDecay * std::fabs((kG - pkPositions[ui]) * kA));
                // Only the steady force is weakened by distance; the random part keeps its full
                // size.
                pkInfo[ui].m_kVelocity += (kF * fE + fn_kSymmetricDraws() * fAmp) * (_fTime - pkInfo[ui].m_fLastUpdate);
            }
        }
        else
        {
            for (ui32x ui = 0; ui < uiActive; ui++)
            {
                f32x fE = std::exp(-m_fDecay * std::fabs((kG - pkPositions[ui]) * kA));
                pkInfo[ui].m_kVelocity += kF * fE * (_fTime - pkInfo[ui].m_fLastUpdate);
            }
        }
    }
    else if (m_eForceType == FORCE_SPHERICAL)
    {
        for (ui32x ui = 0; ui < uiActive; ui++)
        {
            // Points from the particle to the object, so a positive strength attracts and a
            // negative one repels.
            NiPoint3 kU = kG - pkPositions[ui];
            // Unitize returns the length from before the vector was scaled, which the decay below
            // needs. Here it is the straight distance, not the distance along the axis.
            f32x fL = kU.Unitize();
            NiPoint3 kF = kU * fS;
            if (bDecay)
                kF = kF * std::exp(-m_fDecay * fL);
            // Added after the decay, so distance does not weaken it, as in the planar case.
            if (bTurbulence)
                kF += fn_kSymmetricDraws() * fAmp;
            pkInfo[ui].m_kVelocity += kF * (_fTime - pkInfo[ui].m_fLastUpdate);
        }
    }
    return true;
}

NiObject *NiPSysGravityModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    // The gravity object is left null here, because its own clone may not exist yet; ProcessClone
    // sets it.
    NiPSysGravityModifier *pkClone = new NiPSysGravityModifier;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_kGravityAxis = m_kGravityAxis;
    pkClone->m_fDecay = m_fDecay;
    pkClone->m_fStrength = m_fStrength;
    pkClone->m_eForceType = m_eForceType;
    pkClone->m_fTurbulence = m_fTurbulence;
    pkClone->m_fTurbulenceScale = m_fTurbulenceScale;
    return pkClone;
}

void NiPSysGravityModifier::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiPSysModifier::ProcessClone(_rkCloning);
    NiObject *pkClone = nullptr;
    // Does nothing when no clone is registered. The test against this keeps the original from
    // having its own link redirected.
    if (_rkCloning.GetClone(this, pkClone) && pkClone != this)
        static_cast<NiPSysGravityModifier *>(pkClone)->m_pkGravityObj = ClonedOrSame(m_pkGravityObj, _rkCloning);
}

void NiPSysGravityModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifier::LoadBinary(_rkStream);
    // Only notes the id. It comes before the axis because SaveBinary writes it there.
    _rkStream.ReadLinkID();
    m_kGravityAxis = fn_kReadPoint(_rkStream);
    _rkStream.ReadFloat(m_fDecay);
    _rkStream.ReadFloat(m_fStrength);
    _rkStream.ReadUInt32(m_eForceType);
    // Older files end this block after the force type. Reading on would consume the data that
    // follows, so the constructor's values stay: turbulence 0 and scale 1.
    if (_rkStream.GetFileVersion() >= NiStream::MakeVersion(10, 0, 1, 14))
    {
        _rkStream.ReadFloat(m_fTurbulence);
        _rkStream.ReadFloat(m_fTurbulenceScale);
    }
}

void NiPSysGravityModifier::LinkObject(NiStream &_rkStream)
{
    // The base goes first because links are taken in the order in which LoadBinary recorded them.
    NiPSysModifier::LinkObject(_rkStream);
    m_pkGravityObj = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
}

void NiPSysGravityModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifier::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_pkGravityObj);
    fn_vWritePoint(_rkStream, m_kGravityAxis);
    _rkStream.WriteFloat(m_fDecay);
    _rkStream.WriteFloat(m_fStrength);
    _rkStream.WriteUInt32(m_eForceType);
    // Written without a version test, so a saved block holds both values even if it was loaded
    // from a file without them.
    _rkStream.WriteFloat(m_fTurbulence);
    _rkStream.WriteFloat(m_fTurbulenceScale);
}

bool NiPSysGravityModifier::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysModifier::IsEqual(_pkObject))
        return false;
    // This cast is valid only because the base comparison has to turn away objects of another type
    // first.
    NiPSysGravityModifier *pkOther = static_cast<NiPSysGravityModifier *>(_pkObject);
    // Floats are compared exactly. The linked objects come last, so they are compared only when
    // the modifier's own values agree.
    return m_kGravityAxis == pkOther->m_kGravityAxis && m_fDecay == pkOther->m_fDecay && m_fStrength == pkOther->m_fStrength &&
           m_eForceType == pkOther->m_eForceType && m_fTurbulence == pkOther->m_fTurbulence &&
           m_fTurbulenceScale == pkOther->m_fTurbulenceScale && LinkedObjectsEqual(m_pkGravityObj, pkOther->m_pkGravityObj, m_bComparing);
}

void NiPSysGravityModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysGravityModifier::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Gravity Object", fn_pcObjectName(m_pkGravityObj)));
    _pkStrings->Add(m_kGravityAxis.GetViewerString("Gravity Axis"));
    _pkStrings->Add(NiGetViewerString("Decay", m_fDecay));
    _pkStrings->Add(NiGetViewerString("Strength", m_fStrength));
    _pkStrings->Add(NiGetViewerString("Turbulence", m_fTurbulence));
    _pkStrings->Add(NiGetViewerString("TurbulenceScale", m_fTurbulenceScale));
    // The type is loaded as a plain number, so a value outside the enum can get here.
    const char *pcType = m_eForceType == FORCE_PLANAR ? "FORCE_PLANAR" : m_eForceType == FORCE_SPHERICAL ? "FORCE_SPHERICAL" : "Unknown";
    _pkStrings->Add(NiGetViewerString("Force Type", pcType));
}

// ---------------------------------------------------------------------------------------
// NiPSysDragModifier

NiPSysDragModifier::NiPSysDragModifier()
    : m_pkDragObj(nullptr), m_kDragAxis(1.0f, 0.0f, 0.0f), m_fPercentage(0.05f), m_fRange(FLT_MAX), m_fRangeFalloff(FLT_MAX)
{
}

// Takes away part of each velocity's component along the axis and leaves motion across the axis
// alone.
bool NiPSysDragModifier::Update(f32x _fTime, NiPSysData *_pkData)
{
    ui32x uiActive = _pkData->GetActiveVertexCount();
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    const NiPoint3 *pkPositions = _pkData->GetVertices();
    // Written as a negated comparison so that a NaN percentage also ends the update here.
    if (!(m_fPercentage > 0.0f) || uiActive == 0 || !m_pkDragObj || !pkInfo || !pkPositions)
        return true;
    NiTransform kToSystem = ObjectToSystem(m_pkTarget, m_pkDragObj);
    NiPoint3 kG = kToSystem.m_Translate;
    NiPoint3 kA = kToSystem.m_Rotate * m_kDragAxis;
    kA.Unitize();
    // The squared length is 1 after Unitize, or 0 for an axis that had no length.
    f32x fAA = kA * kA;
    // An axis without length has no component to damp.
    if (fAA == 0.0f)
        return true;
    for (ui32x ui = 0; ui < uiActive; ui++)
    {
        f32x fP = m_fPercentage;
        f32x fR = (pkPositions[ui] - kG).Length();
        // An elapsed time of 1/30 gives about 1, so the percentage is the share removed per
        // thirtieth of a time unit.
        f32x fT = (_fTime - pkInfo[ui].m_fLastUpdate) * 30.000029f;
        if (fR > m_fRange)
        {
            // Fades the drag out between the two distances. With range 10 and falloff 20, a
            // particle at 15 gets half the percentage, and one at 20 or more gets none. The
            // divisor cannot be zero, as this line needs a distance above the range and below the
            // falloff.
            if (fR < m_fRangeFalloff)
                fP = fP * (1.0f - (fR - m_fRange) / (m_fRangeFalloff - m_fRange));
            else
                continue;
        }
        NiPoint3 &rkV = pkInfo[ui].m_kVelocity;
        // The signed speed along the axis; taking away kA times this value stops that motion
        // completely.
        f32x fC = (kA * rkV) / fAA;
        // Limits the loss to the whole component. With percentage 0.05 and an elapsed time of 1,
        // the product is about 1.5, which without the limit would turn the particle round.
        if (fT * fP <= 1.0f)
            rkV += kA * (-fC * fT * fP);
        else
            rkV += kA * (-fC);
    }
    return true;
}

NiObject *NiPSysDragModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysDragModifier *pkClone = new NiPSysDragModifier;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_kDragAxis = m_kDragAxis;
    pkClone->m_fPercentage = m_fPercentage;
    pkClone->m_fRange = m_fRange;
    pkClone->m_fRangeFalloff = m_fRangeFalloff;
    return pkClone;
}

void NiPSysDragModifier::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiPSysModifier::ProcessClone(_rkCloning);
    NiObject *pkClone = nullptr;
    if (_rkCloning.GetClone(this, pkClone) && pkClone != this)
        static_cast<NiPSysDragModifier *>(pkClone)->m_pkDragObj = ClonedOrSame(m_pkDragObj, _rkCloning);
}

void NiPSysDragModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifier::LoadBinary(_rkStream);
    _rkStream.ReadLinkID();
    m_kDragAxis = fn_kReadPoint(_rkStream);
    _rkStream.ReadFloat(m_fPercentage);
    _rkStream.ReadFloat(m_fRange);
    _rkStream.ReadFloat(m_fRangeFalloff);
}

void NiPSysDragModifier::LinkObject(NiStream &_rkStream)
{
    NiPSysModifier::LinkObject(_rkStream);
    m_pkDragObj = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
}

void NiPSysDragModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifier::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_pkDragObj);
    fn_vWritePoint(_rkStream, m_kDragAxis);
    _rkStream.WriteFloat(m_fPercentage);
    _rkStream.WriteFloat(m_fRange);
    _rkStream.WriteFloat(m_fRangeFalloff);
}

bool NiPSysDragModifier::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysModifier::IsEqual(_pkObject))
        return false;
    NiPSysDragModifier *pkOther = static_cast<NiPSysDragModifier *>(_pkObject);
    return m_kDragAxis == pkOther->m_kDragAxis && m_fPercentage == pkOther->m_fPercentage && m_fRange == pkOther->m_fRange &&
           m_fRangeFalloff == pkOther->m_fRangeFalloff && LinkedObjectsEqual(m_pkDragObj, pkOther->m_pkDragObj, m_bComparing);
}

void NiPSysDragModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysDragModifier::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Drag Object", fn_pcObjectName(m_pkDragObj)));
    _pkStrings->Add(m_kDragAxis.GetViewerString("Drag Axis"));
    _pkStrings->Add(NiGetViewerString("Percentage", m_fPercentage));
    _pkStrings->Add(NiGetViewerString("Range", m_fRange));
    _pkStrings->Add(NiGetViewerString("RangeFalloff", m_fRangeFalloff));
}

// ---------------------------------------------------------------------------------------
// NiPSysBombModifier

NiPSysBombModifier::NiPSysBombModifier()
    : m_pkBombObj(nullptr), m_kBombAxis(1.0f, 0.0f, 0.0f), m_fDecay(0.0f), m_fDeltaV(0.0f), m_eDecayType(NONE), m_eSymmType(SPHERICAL)
{
}

// Pushes particles away from a point, a line or a plane, as the symmetry type says. Unlike gravity
// and drag, it still acts when its object is null.
bool NiPSysBombModifier::Update(f32x _fTime, NiPSysData *_pkData)
{
    ui32x uiActive = _pkData->GetActiveVertexCount();
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    const NiPoint3 *pkPositions = _pkData->GetVertices();
    if (!pkInfo || !pkPositions)
        return true;
    // Without its object the bomb sits at the system's origin along its stored axis.
    NiPoint3 kB(0.0f, 0.0f, 0.0f);
    NiPoint3 kX = m_kBombAxis;
    if (uiActive != 0 && m_pkBombObj)
    {
        NiTransform kToSystem = ObjectToSystem(m_pkTarget, m_pkBombObj);
        kB = kToSystem.m_Translate;
        kX = kToSystem.m_Rotate * m_kBombAxis;
        // The cylinder and plane cases treat the dot product with this axis as a distance, which
        // holds at unit length.
        kX.Unitize();
    }
    for (ui32x ui = 0; ui < uiActive; ui++)
    {
        NiParticleInfo &rkInfo = pkInfo[ui];
        // A stamp equal to _fTime leaves no time to act over, and a later one would turn the push
        // into a pull.
        if (!(rkInfo.m_fLastUpdate < _fTime))
            continue;
        NiPoint3 kD = pkPositions[ui] - kB;
        f32x fR = kD.Length();
        // The limit uses the straight distance for each symmetry type, before the cases below
        // replace fR. With decay 10, a particle 12 units away gets nothing; with NONE there is no
        // limit.
        if (m_eDecayType != NONE && !(fR <= m_fDecay))
            continue;
        NiPoint3 kDir;
        if (m_eSymmType == SPHERICAL)
        {
            // No direction away from the bomb at its own position.
            if (fR == 0.0f)
                continue;
            kDir = kD / fR;
        }
        else if (m_eSymmType == CYLINDRICAL)
        {
            // Removes the part of the offset along the axis. With axis z, an offset of (3, 4, 7)
            // becomes (3, 4, 0), giving distance 5 and direction (0.6, 0.8, 0).
            NiPoint3 kP = kD - kX * (kD * kX);
            fR = kP.Length();
            // A particle on the axis has no outward direction; the zero vector gives it no push
            // and avoids a division by zero.
            kDir = fR != 0.0f ? kP / fR : kP;
        }
        else if (m_eSymmType == PLANAR)
        {
            // The sign tells the side of the plane. With axis z, a height of -7 becomes distance 7
            // and direction -z, so both sides are driven away; a particle in the plane goes along
            // the axis.
            fR = kD * kX;
            kDir = kX;
            if (fR < 0.0f)
            {
                fR = -fR;
                kDir = -kX;
            }
        }
        else
        {
            // A loaded value outside the enum has no direction to push in.
            continue;
        }
        // Distance 4 with decay 10 gives 0.6 for LINEAR and exp(-0.4), about 0.67, for
        // EXPONENTIAL. An unknown decay type keeps 1 but is still cut off at the decay distance.
        f32x fK = 1.0f;
        if (m_eDecayType == LINEAR)
            fK = (m_fDecay - fR) / m_fDecay;
        else if (m_eDecayType == EXPONENTIAL)
            fK = std::exp(-fR / m_fDecay);
        // The push is spread over time and repeats on each update: m_fDeltaV 10 over an elapsed
        // time of 0.1 adds a speed of 1 before decay.
        rkInfo.m_kVelocity += kDir * (fK * m_fDeltaV * (_fTime - rkInfo.m_fLastUpdate));
    }
    return true;
}

NiObject *NiPSysBombModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    // The bomb object waits for ProcessClone. Until then the clone would act from the system's
    // origin.
    NiPSysBombModifier *pkClone = new NiPSysBombModifier;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_kBombAxis = m_kBombAxis;
    pkClone->m_fDecay = m_fDecay;
    pkClone->m_fDeltaV = m_fDeltaV;
    pkClone->m_eDecayType = m_eDecayType;
    pkClone->m_eSymmType = m_eSymmType;
    return pkClone;
}

void NiPSysBombModifier::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiPSysModifier::ProcessClone(_rkCloning);
    NiObject *pkClone = nullptr;
    if (_rkCloning.GetClone(this, pkClone) && pkClone != this)
        static_cast<NiPSysBombModifier *>(pkClone)->m_pkBombObj = ClonedOrSame(m_pkBombObj, _rkCloning);
}

void NiPSysBombModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifier::LoadBinary(_rkStream);
    _rkStream.ReadLinkID();
    m_kBombAxis = fn_kReadPoint(_rkStream);
    _rkStream.ReadFloat(m_fDecay);
    _rkStream.ReadFloat(m_fDeltaV);
    // Both types are taken unchecked from the file; Update and the viewer strings deal with values
    // outside the enums.
    _rkStream.ReadUInt32(m_eDecayType);
    _rkStream.ReadUInt32(m_eSymmType);
}

void NiPSysBombModifier::LinkObject(NiStream &_rkStream)
{
    NiPSysModifier::LinkObject(_rkStream);
    m_pkBombObj = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
}

void NiPSysBombModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifier::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_pkBombObj);
    fn_vWritePoint(_rkStream, m_kBombAxis);
    _rkStream.WriteFloat(m_fDecay);
    _rkStream.WriteFloat(m_fDeltaV);
    _rkStream.WriteUInt32(m_eDecayType);
    _rkStream.WriteUInt32(m_eSymmType);
}

bool NiPSysBombModifier::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysModifier::IsEqual(_pkObject))
        return false;
    NiPSysBombModifier *pkOther = static_cast<NiPSysBombModifier *>(_pkObject);
    return m_kBombAxis == pkOther->m_kBombAxis && m_fDecay == pkOther->m_fDecay && m_fDeltaV == pkOther->m_fDeltaV &&
           m_eDecayType == pkOther->m_eDecayType && m_eSymmType == pkOther->m_eSymmType &&
           LinkedObjectsEqual(m_pkBombObj, pkOther->m_pkBombObj, m_bComparing);
}

void NiPSysBombModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysBombModifier::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Bomb Object", fn_pcObjectName(m_pkBombObj)));
    _pkStrings->Add(m_kBombAxis.GetViewerString("Bomb Axis"));
    _pkStrings->Add(NiGetViewerString("Decay", m_fDecay));
    _pkStrings->Add(NiGetViewerString("DeltaV", m_fDeltaV));
    // The names are indexed by enum value, so both tables must follow the order of DecayType and
    // SymmType.
    static const char *const s_apcDecay[] = {"NONE", "LINEAR", "EXPONENTIAL"};
    static const char *const s_apcSymm[] = {"SPHERICAL", "CYLINDRICAL", "PLANAR"};
    _pkStrings->Add(NiGetViewerString("Decay Type", m_eDecayType < 3 ? s_apcDecay[m_eDecayType] : "Unknown"));
    _pkStrings->Add(NiGetViewerString("Symmetry Type", m_eSymmType < 3 ? s_apcSymm[m_eSymmType] : "Unknown"));
}
