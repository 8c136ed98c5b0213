// Emitters: the fixed order of random draws of a birth, the volume's point carried from the
// emitter object's frame into the system's, and the stream forms of the emitter family.
#include "engine/particle/NiPSysEmitter.h"
#include "engine/main/NiAVObject.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiStream.h"
#include "engine/particle/NiParticleSystem.h"
#include "platform/Plat_Random.h"
#include <cmath>

// Gives birth to particles and places them inside a box, sphere or cylinder. EmitParticles
// reserves a slot for each birth, draws its life span, speed and direction, and then lets the
// derived class set the position. The volume emitter works out the transform from the emitter
// object to the particle system, the concrete shape picks a random point, and PlaceInSystem
// carries point and velocity across. All draws come from one random source, so their number and
// order decide what each later draw yields. The stream form is layered, with each class writing
// its base's fields before its own.
NiImplementRTTI(NiPSysEmitter, NiPSysModifier);
NiImplementRTTI(NiPSysVolumeEmitter, NiPSysEmitter);
NiImplementRTTI(NiPSysBoxEmitter, NiPSysVolumeEmitter);
NiImplementRTTI(NiPSysSphereEmitter, NiPSysVolumeEmitter);
NiImplementRTTI(NiPSysCylinderEmitter, NiPSysVolumeEmitter);

namespace
{
// rand() x (1/32767) and rand() x (2/32767) - 1, with the single-precision factors.
f32x fn_fUnitDraw()
{
    // A draw of 0 gives 0 and one of 32767 gives about 1.
    return f32x(Plat_fn_iRand()) * 3.0518509e-5f;
}

f32x fn_fSymmetricDraw()
{
    // A draw of 0 gives -1 and one of 32767 gives about 1.
    return f32x(Plat_fn_iRand()) * 6.1037019e-5f - 1.0f;
}

void fn_vReadFloats(NiStream &_rkStream, std::initializer_list<f32x *> _kValues)
{
    // The order of the list is the order in the stream, so each list must match the one given to
    // fn_vWriteFloats by the same class.
    for (f32x *pf : _kValues)
        _rkStream.ReadFloat(*pf);
}

void fn_vWriteFloats(NiStream &_rkStream, std::initializer_list<f32x> _kValues)
{
    for (f32x f : _kValues)
        _rkStream.WriteFloat(f);
}
} // namespace

// ---------------------------------------------------------------------------------------
// NiPSysEmitter

NiPSysEmitter::NiPSysEmitter()
    : m_fSpeed(0.0f), m_fSpeedVar(0.0f), m_fDeclination(0.0f), m_fDeclinationVar(0.0f), m_fPlanarAngle(0.0f), m_fPlanarAngleVar(0.0f),
      m_kInitialColor(1.0f, 1.0f, 1.0f, 1.0f), m_fInitialRadius(1.0f), m_fLifeSpan(0.0f), m_fLifeSpanVar(0.0f)
{
}

NiPSysEmitter::NiPSysEmitter(const char *_pcName, ui32x _uiOrder, f32x _fSpeed, f32x _fSpeedVar, f32x _fDeclination, f32x _fDeclinationVar,
                             f32x _fPlanarAngle, f32x _fPlanarAngleVar, NiColorA _kInitialColor, f32x _fInitialRadius, f32x _fLifeSpan,
                             f32x _fLifeSpanVar)
    : NiPSysModifier(_pcName, _uiOrder), m_fSpeed(_fSpeed), m_fSpeedVar(_fSpeedVar), m_fDeclination(_fDeclination),
      m_fDeclinationVar(_fDeclinationVar), m_fPlanarAngle(_fPlanarAngle), m_fPlanarAngleVar(_fPlanarAngleVar), m_kInitialColor(_kInitialColor),
      m_fInitialRadius(_fInitialRadius), m_fLifeSpan(_fLifeSpan), m_fLifeSpanVar(_fLifeSpanVar)
{
}

bool NiPSysEmitter::Update(f32x, NiPSysData *)
{
    // An emitter does nothing to particles that already live; births come through EmitParticles.
    return true;
}

// Tries one birth for each entry of _pfAges, the age the particle has already reached at _fTime.
// The array must hold at least _usNumParticles values. New particles sit in the added run of the
// data and become live at its next resolve.
void NiPSysEmitter::EmitParticles(f32x _fTime, ui16x _usNumParticles, const f32x *_pfAges)
{
    NiPSysData *pkData = m_pkTarget ? m_pkTarget->GetPSysData() : nullptr;
    if (!pkData || !_pfAges)
        return;
    for (ui16x us = 0; us < _usNumParticles; us++)
    {
        f32x fAge = _pfAges[us];
        // The variation is the full width of the spread: a life span of 2 with a variation of 1
        // gives 1.5 to 2.5.
        f32x fLifeSpan = m_fLifeSpan + (fn_fUnitDraw() - 0.5f) * m_fLifeSpanVar;
        // This particle would have died before now. It takes no slot and uses up just the life
        // span draw, and the next age is still tried.
        if (fAge > fLifeSpan)
            continue;
        ui16x usSlot = pkData->AddParticle();
        // A full system refuses all further births too, so the remaining ages are dropped without
        // any more draws.
        if (usSlot == NiPSysData::INVALID_PARTICLE)
            return;
        // Speed varies like the life span, by half the variation each way: 10 with a variation of
        // 4 gives 8 to 12.
        f32x fSpeed = m_fSpeed + (fn_fUnitDraw() - 0.5f) * m_fSpeedVar;
        // The angles vary by the whole variation each way, so 0.5 with 0.2 gives 0.3 to 0.7. Each
        // draw has its own statement, which keeps the order of the draws fixed.
        f32x fDeclination = m_fDeclination + fn_fSymmetricDraw() * m_fDeclinationVar;
        f32x fPlanarAngle = m_fPlanarAngle + fn_fSymmetricDraw() * m_fPlanarAngleVar;

        // The info, radius and size arrays need no null test here, since AddParticle refuses a
        // slot when one of them is absent.
        NiParticleInfo &rkInfo = pkData->GetParticleInfo()[usSlot];
        rkInfo.m_usGeneration = 0;
        f32x fSinDecl = std::sin(fDeclination);
        // Turns the two angles into a unit direction scaled by the speed. Declination is measured
        // from the z axis: 0 gives (0, 0, speed), and a quarter turn with planar angle 0 gives
        // (speed, 0, 0).
        rkInfo.m_kVelocity = NiPoint3(fSinDecl * std::cos(fPlanarAngle), fSinDecl * std::sin(fPlanarAngle), std::cos(fDeclination)) * fSpeed;
        rkInfo.m_fAge = fAge;
        rkInfo.m_fLifeSpan = fLifeSpan;
        rkInfo.m_kRotationAxis = NiPoint3(1.0f, 0.0f, 0.0f);

        // The velocity has to be set before this call, because the volume emitters rotate it in
        // place.
        ComputeInitialPositionAndVelocity(pkData->GetVertices()[usSlot], rkInfo.m_kVelocity);

        // Colours are optional, and AddParticle does not ask for them.
        if (NiColorA *pkColors = pkData->GetColors())
            pkColors[usSlot] = m_kInitialColor;
        pkData->GetRadii()[usSlot] = m_fInitialRadius;
        pkData->GetSizes()[usSlot] = 1.0f;
        // The moment of birth: at time 5 with age 0.2 the particle counts as last updated at 4.8.
        rkInfo.m_fLastUpdate = _fTime - fAge;
        // Comes last, so the system sees the slot with the values above already filled in.
        m_pkTarget->InitializeNewParticle(usSlot);
    }
}

// A new emitter parameter has to be added here and also to the load, save and comparison methods
// below.
void NiPSysEmitter::CopyMembers(NiPSysEmitter *_pkClone, NiCloningProcess &_rkCloning)
{
    NiPSysModifier::CopyMembers(_pkClone, _rkCloning);
    _pkClone->m_fSpeed = m_fSpeed;
    _pkClone->m_fSpeedVar = m_fSpeedVar;
    _pkClone->m_fDeclination = m_fDeclination;
    _pkClone->m_fDeclinationVar = m_fDeclinationVar;
    _pkClone->m_fPlanarAngle = m_fPlanarAngle;
    _pkClone->m_fPlanarAngleVar = m_fPlanarAngleVar;
    _pkClone->m_kInitialColor = m_kInitialColor;
    _pkClone->m_fInitialRadius = m_fInitialRadius;
    _pkClone->m_fLifeSpan = m_fLifeSpan;
    _pkClone->m_fLifeSpanVar = m_fLifeSpanVar;
}

void NiPSysEmitter::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifier::LoadBinary(_rkStream);
    // Thirteen floats, with the colour as r, g, b, a in the middle.
    fn_vReadFloats(_rkStream, {&m_fSpeed, &m_fSpeedVar, &m_fDeclination, &m_fDeclinationVar, &m_fPlanarAngle, &m_fPlanarAngleVar,
                               &m_kInitialColor.r, &m_kInitialColor.g, &m_kInitialColor.b, &m_kInitialColor.a, &m_fInitialRadius,
                               &m_fLifeSpan, &m_fLifeSpanVar});
}

void NiPSysEmitter::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifier::SaveBinary(_rkStream);
    fn_vWriteFloats(_rkStream, {m_fSpeed, m_fSpeedVar, m_fDeclination, m_fDeclinationVar, m_fPlanarAngle, m_fPlanarAngleVar, m_kInitialColor.r,
                                m_kInitialColor.g, m_kInitialColor.b, m_kInitialColor.a, m_fInitialRadius, m_fLifeSpan, m_fLifeSpanVar});
}

bool NiPSysEmitter::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysModifier::IsEqual(_pkObject))
        return false;
    NiPSysEmitter *pkOther = static_cast<NiPSysEmitter *>(_pkObject);
    // Floats are compared exactly, so two emitters that differ by rounding are unequal.
    return m_fSpeed == pkOther->m_fSpeed && m_fSpeedVar == pkOther->m_fSpeedVar && m_fDeclination == pkOther->m_fDeclination &&
           m_fDeclinationVar == pkOther->m_fDeclinationVar && m_fPlanarAngle == pkOther->m_fPlanarAngle &&
           m_fPlanarAngleVar == pkOther->m_fPlanarAngleVar && m_kInitialColor == pkOther->m_kInitialColor &&
           m_fInitialRadius == pkOther->m_fInitialRadius && m_fLifeSpan == pkOther->m_fLifeSpan && m_fLifeSpanVar == pkOther->m_fLifeSpanVar;
}

void NiPSysEmitter::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysEmitter::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Speed", m_fSpeed));
    _pkStrings->Add(NiGetViewerString("Speed Variation", m_fSpeedVar));
    _pkStrings->Add(NiGetViewerString("Declination", m_fDeclination));
    _pkStrings->Add(NiGetViewerString("Declination Variation", m_fDeclinationVar));
    _pkStrings->Add(NiGetViewerString("Planar Angle", m_fPlanarAngle));
    _pkStrings->Add(NiGetViewerString("Planar Angle Variation", m_fPlanarAngleVar));
    _pkStrings->Add(m_kInitialColor.GetViewerString("Initial Color"));
    _pkStrings->Add(NiGetViewerString("Initial Radius", m_fInitialRadius));
    _pkStrings->Add(NiGetViewerString("Life Span", m_fLifeSpan));
    _pkStrings->Add(NiGetViewerString("Life Span Variation", m_fLifeSpanVar));
}

// ---------------------------------------------------------------------------------------
// NiPSysVolumeEmitter

NiPSysVolumeEmitter::NiPSysVolumeEmitter() : m_pkEmitterObj(nullptr)
{
}

// The update order is not a parameter here; volume emitters pass the class constant ORDER.
NiPSysVolumeEmitter::NiPSysVolumeEmitter(const char *_pcName, NiAVObject *_pkEmitterObj, f32x _fSpeed, f32x _fSpeedVar, f32x _fDeclination,
                                         f32x _fDeclinationVar, f32x _fPlanarAngle, f32x _fPlanarAngleVar, NiColorA _kInitialColor,
                                         f32x _fInitialRadius, f32x _fLifeSpan, f32x _fLifeSpanVar)
    : NiPSysEmitter(_pcName, ORDER, _fSpeed, _fSpeedVar, _fDeclination, _fDeclinationVar, _fPlanarAngle, _fPlanarAngleVar, _kInitialColor,
                    _fInitialRadius, _fLifeSpan, _fLifeSpanVar),
      m_pkEmitterObj(_pkEmitterObj)
{
}

void NiPSysVolumeEmitter::ComputeInitialPositionAndVelocity(NiPoint3 &_rkPosition, NiPoint3 &_rkVelocity)
{
    // Stays as default-constructed when there is no emitter object or no target system.
    NiTransform kEmitterToPSys;
    // Read from right to left: emitter frame to world, then world to system frame. With the system
    // at x = 10 and the emitter object at x = 12, both unrotated and unscaled, the emitter's
    // origin lands at x = 2.
    if (m_pkEmitterObj && m_pkTarget)
        kEmitterToPSys = m_pkTarget->GetWorldTransform().Invert() * m_pkEmitterObj->GetWorldTransform();
    ComputeVolumeInitialPositionAndVelocity(kEmitterToPSys, _rkPosition, _rkVelocity);
}

// The shared last step of the three shapes. The point takes the whole transform, while the
// velocity takes the rotation alone, as moving the origin must not change a direction.
void NiPSysVolumeEmitter::PlaceInSystem(const NiTransform &_rkEmitterToPSys, const NiPoint3 &_rkPoint, NiPoint3 &_rkPosition,
                                        NiPoint3 &_rkVelocity)
{
    _rkPosition = _rkEmitterToPSys.MultiplyPoint(_rkPoint);
    // The direction turns with the emitter object but keeps its speed.
    _rkVelocity = _rkEmitterToPSys.m_Rotate * _rkVelocity;
}

// Sets the clone's emitter object in this later step, when the cloning process can be asked
// whether that object was cloned too.
void NiPSysVolumeEmitter::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiPSysEmitter::ProcessClone(_rkCloning);
    NiObject *pkCloneObject = nullptr;
    // Nothing to fix when no clone is recorded, or when the recorded one is this emitter itself.
    if (!_rkCloning.GetClone(this, pkCloneObject) || pkCloneObject == this)
        return;
    NiPSysVolumeEmitter *pkClone = static_cast<NiPSysVolumeEmitter *>(pkCloneObject);
    NiObject *pkObjectClone = nullptr;
    // If the emitter object was cloned along, the clone follows that copy; otherwise both emitters
    // share the original object.
    if (m_pkEmitterObj && _rkCloning.GetClone(m_pkEmitterObj, pkObjectClone))
        pkClone->m_pkEmitterObj = static_cast<NiAVObject *>(pkObjectClone);
    else
        pkClone->m_pkEmitterObj = m_pkEmitterObj;
}

void NiPSysVolumeEmitter::LoadBinary(NiStream &_rkStream)
{
    NiPSysEmitter::LoadBinary(_rkStream);
    // Only the ID is read now; LinkObject fetches the object by it. The ID stands between the
    // emitter's floats and the shape's dimensions, and SaveBinary keeps the same place.
    _rkStream.ReadLinkID();
}

void NiPSysVolumeEmitter::LinkObject(NiStream &_rkStream)
{
    NiPSysEmitter::LinkObject(_rkStream);
    m_pkEmitterObj = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
}

void NiPSysVolumeEmitter::SaveBinary(NiStream &_rkStream)
{
    NiPSysEmitter::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_pkEmitterObj);
}

bool NiPSysVolumeEmitter::IsEqual(NiObject *_pkObject)
{
    // Compares whether both have an emitter object, not whether it is the same or an equal one.
    return NiPSysEmitter::IsEqual(_pkObject) && !m_pkEmitterObj == !static_cast<NiPSysVolumeEmitter *>(_pkObject)->m_pkEmitterObj;
}

void NiPSysVolumeEmitter::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysEmitter::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysVolumeEmitter::ms_RTTI.GetName()));
    if (m_pkEmitterObj)
        _pkStrings->Add(NiGetViewerString("Emitter Object", m_pkEmitterObj->GetName()));
}

// ---------------------------------------------------------------------------------------
// The three volumes

NiPSysBoxEmitter::NiPSysBoxEmitter() : m_fEmitterWidth(0.0f), m_fEmitterHeight(0.0f), m_fEmitterDepth(0.0f)
{
}

// Picks a point spread evenly over a box centred on the emitter's origin. The first draw sets the
// height, the second the width and the third the depth, so swapping them would change the points
// from a given random sequence.
void NiPSysBoxEmitter::ComputeVolumeInitialPositionAndVelocity(const NiTransform &_rkEmitterToPSys, NiPoint3 &_rkPosition, NiPoint3 &_rkVelocity)
{
    f32x fA = fn_fUnitDraw();
    f32x fB = fn_fUnitDraw();
    f32x fC = fn_fUnitDraw();
    // Subtracting a half centres the range: with width 4, a draw of 0.75 gives x = 1. The draws
    // are made beforehand because C++ does not fix the order in which function arguments are
    // evaluated.
    NiPoint3 kPoint((fB - 0.5f) * m_fEmitterWidth, (fA - 0.5f) * m_fEmitterHeight, (fC - 0.5f) * m_fEmitterDepth);
    PlaceInSystem(_rkEmitterToPSys, kPoint, _rkPosition, _rkVelocity);
}

NiObject *NiPSysBoxEmitter::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysBoxEmitter *pkClone = new NiPSysBoxEmitter;
    CopyMembers(pkClone, _rkCloning);
    // The dimensions belong to this class and are copied here, after CopyMembers has done the
    // emitter's values.
    pkClone->m_fEmitterWidth = m_fEmitterWidth;
    pkClone->m_fEmitterHeight = m_fEmitterHeight;
    pkClone->m_fEmitterDepth = m_fEmitterDepth;
    return pkClone;
}

void NiPSysBoxEmitter::LoadBinary(NiStream &_rkStream)
{
    NiPSysVolumeEmitter::LoadBinary(_rkStream);
    // Width, height, depth is the stream order, unlike the order of the draws.
    fn_vReadFloats(_rkStream, {&m_fEmitterWidth, &m_fEmitterHeight, &m_fEmitterDepth});
}

void NiPSysBoxEmitter::SaveBinary(NiStream &_rkStream)
{
    NiPSysVolumeEmitter::SaveBinary(_rkStream);
    fn_vWriteFloats(_rkStream, {m_fEmitterWidth, m_fEmitterHeight, m_fEmitterDepth});
}

bool NiPSysBoxEmitter::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysVolumeEmitter::IsEqual(_pkObject))
        return false;
    NiPSysBoxEmitter *pkOther = static_cast<NiPSysBoxEmitter *>(_pkObject);
    return m_fEmitterWidth == pkOther->m_fEmitterWidth && m_fEmitterHeight == pkOther->m_fEmitterHeight &&
           m_fEmitterDepth == pkOther->m_fEmitterDepth;
}

void NiPSysBoxEmitter::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysVolumeEmitter::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysBoxEmitter::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Width", m_fEmitterWidth));
    _pkStrings->Add(NiGetViewerString("Height", m_fEmitterHeight));
    _pkStrings->Add(NiGetViewerString("Depth", m_fEmitterDepth));
}

// With radius 0 each particle starts at the emitter's origin.
NiPSysSphereEmitter::NiPSysSphereEmitter() : m_fEmitterRadius(0.0f)
{
}

NiPSysSphereEmitter::NiPSysSphereEmitter(const char *_pcName, NiAVObject *_pkEmitterObj, f32x _fEmitterRadius, f32x _fSpeed, f32x _fSpeedVar,
                                         f32x _fDeclination, f32x _fDeclinationVar, f32x _fPlanarAngle, f32x _fPlanarAngleVar,
                                         NiColorA _kInitialColor, f32x _fInitialRadius, f32x _fLifeSpan, f32x _fLifeSpanVar)
    : NiPSysVolumeEmitter(_pcName, _pkEmitterObj, _fSpeed, _fSpeedVar, _fDeclination, _fDeclinationVar, _fPlanarAngle, _fPlanarAngleVar,
                          _kInitialColor, _fInitialRadius, _fLifeSpan, _fLifeSpanVar),
      m_fEmitterRadius(_fEmitterRadius)
{
}

void NiPSysSphereEmitter::ComputeVolumeInitialPositionAndVelocity(const NiTransform &_rkEmitterToPSys, NiPoint3 &_rkPosition,
                                                                  NiPoint3 &_rkVelocity)
{
    // Uniform along the radius, not by volume; the polar angle covers the full circle.
    f32x fRadius = fn_fUnitDraw() * m_fEmitterRadius;
    // The draws run radius, azimuth, polar angle, one statement each, so their order is fixed.
    f32x fAzimuth = fn_fUnitDraw() * NI_TWO_PI;
    f32x fPolar = fn_fUnitDraw() * NI_TWO_PI;
    f32x fSinPolar = std::sin(fPolar);
    // A unit vector, scaled by the radius below: polar angle 0 gives (0, 0, 1), so with radius 2
    // the point is (0, 0, 2). Past half a turn the sine is negative, which puts the point on the
    // side opposite the azimuth.
    NiPoint3 kPoint(fSinPolar * std::cos(fAzimuth), fSinPolar * std::sin(fAzimuth), std::cos(fPolar));
    PlaceInSystem(_rkEmitterToPSys, kPoint * fRadius, _rkPosition, _rkVelocity);
}

NiObject *NiPSysSphereEmitter::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysSphereEmitter *pkClone = new NiPSysSphereEmitter;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_fEmitterRadius = m_fEmitterRadius;
    return pkClone;
}

void NiPSysSphereEmitter::LoadBinary(NiStream &_rkStream)
{
    // The base part comes first here and in SaveBinary; the radius is the last value in the stream
    // form.
    NiPSysVolumeEmitter::LoadBinary(_rkStream);
    _rkStream.ReadFloat(m_fEmitterRadius);
}

void NiPSysSphereEmitter::SaveBinary(NiStream &_rkStream)
{
    NiPSysVolumeEmitter::SaveBinary(_rkStream);
    _rkStream.WriteFloat(m_fEmitterRadius);
}

bool NiPSysSphereEmitter::IsEqual(NiObject *_pkObject)
{
    // The base comparison runs first, and the cast is reached only if it succeeds.
    return NiPSysVolumeEmitter::IsEqual(_pkObject) && m_fEmitterRadius == static_cast<NiPSysSphereEmitter *>(_pkObject)->m_fEmitterRadius;
}

void NiPSysSphereEmitter::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysVolumeEmitter::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysSphereEmitter::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Radius", m_fEmitterRadius));
}

NiPSysCylinderEmitter::NiPSysCylinderEmitter() : m_fEmitterRadius(0.0f), m_fEmitterHeight(0.0f)
{
}

// Picks a point in a cylinder whose axis is the emitter's z axis and whose middle is its origin.
// The draws run radius, angle, height.
void NiPSysCylinderEmitter::ComputeVolumeInitialPositionAndVelocity(const NiTransform &_rkEmitterToPSys, NiPoint3 &_rkPosition,
                                                                    NiPoint3 &_rkVelocity)
{
    // Uniform along the radius, not by area, so points lie denser near the axis: half of them fall
    // within half the radius, which covers a quarter of the disc.
    f32x fRadius = fn_fUnitDraw() * m_fEmitterRadius;
    f32x fAngle = fn_fUnitDraw() * NI_TWO_PI;
    // Height 6 gives z from -3 to 3.
    f32x fZ = (fn_fUnitDraw() - 0.5f) * m_fEmitterHeight;
    NiPoint3 kPoint(fRadius * std::cos(fAngle), fRadius * std::sin(fAngle), fZ);
    PlaceInSystem(_rkEmitterToPSys, kPoint, _rkPosition, _rkVelocity);
}

NiObject *NiPSysCylinderEmitter::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysCylinderEmitter *pkClone = new NiPSysCylinderEmitter;
    CopyMembers(pkClone, _rkCloning);
    // As with the box, the shape's own dimensions are copied separately from the emitter's values.
    pkClone->m_fEmitterRadius = m_fEmitterRadius;
    pkClone->m_fEmitterHeight = m_fEmitterHeight;
    return pkClone;
}

void NiPSysCylinderEmitter::LoadBinary(NiStream &_rkStream)
{
    NiPSysVolumeEmitter::LoadBinary(_rkStream);
    // Radius before height, the same order as in SaveBinary.
    fn_vReadFloats(_rkStream, {&m_fEmitterRadius, &m_fEmitterHeight});
}

void NiPSysCylinderEmitter::SaveBinary(NiStream &_rkStream)
{
    NiPSysVolumeEmitter::SaveBinary(_rkStream);
    fn_vWriteFloats(_rkStream, {m_fEmitterRadius, m_fEmitterHeight});
}

bool NiPSysCylinderEmitter::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysVolumeEmitter::IsEqual(_pkObject))
        return false;
    NiPSysCylinderEmitter *pkOther = static_cast<NiPSysCylinderEmitter *>(_pkObject);
    return m_fEmitterRadius == pkOther->m_fEmitterRadius && m_fEmitterHeight == pkOther->m_fEmitterHeight;
}

void NiPSysCylinderEmitter::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysVolumeEmitter::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysCylinderEmitter::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Radius", m_fEmitterRadius));
    _pkStrings->Add(NiGetViewerString("Height", m_fEmitterHeight));
}
