// Emitters: the emission parameters and the birth of new particles (NiPSysEmitter), a
// random point of a volume in an emitter object's frame (NiPSysVolumeEmitter) and the box,
// sphere and cylinder volumes. Every draw comes from the program's one rand generator.
#pragma once
#include "engine/main/NiColor.h"
#include "engine/main/NiTransform.h"
#include "engine/particle/NiPSysModifier.h"

// Defines how particles are born at emitters. A caller passes EmitParticles a time and a list of
// ages; each particle's start comes from the pure virtual ComputeInitialPositionAndVelocity.
// NiPSysVolumeEmitter implements that step and hands the choice of point to a second pure virtual,
// which the box, sphere and cylinder classes override with their own dimensions. The dimensions
// and the chosen point belong to the emitter object's frame, while the results belong to the
// particle system's frame. The emitter object is held by a plain pointer, so its lifetime is
// managed elsewhere.
class NiAVObject;

class NiPSysEmitter : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    NiPSysEmitter();
    // Six floats stand side by side before the colour and three after it, so arguments passed in
    // the wrong order still compile.
    NiPSysEmitter(const char *_pcName, ui32x _uiOrder, f32x _fSpeed, f32x _fSpeedVar, f32x _fDeclination, f32x _fDeclinationVar,
                  f32x _fPlanarAngle, f32x _fPlanarAngleVar, NiColorA _kInitialColor, f32x _fInitialRadius, f32x _fLifeSpan,
                  f32x _fLifeSpanVar);

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    // Emitters act only when asked to emit.
    bool Update(f32x _fTime, NiPSysData *_pkData) override;
    // One particle per age, each of that age at this time; a full system ends the call.
    virtual void EmitParticles(f32x _fTime, ui16x _usNumParticles, const f32x *_pfAges);

    f32x GetSpeed() const { return m_fSpeed; }
    // Like the setters below, this only stores the value: there is no range check, and particles
    // already alive are not touched.
    void SetSpeed(f32x _f) { m_fSpeed = _f; }
    f32x GetSpeedVar() const { return m_fSpeedVar; }
    void SetSpeedVar(f32x _f) { m_fSpeedVar = _f; }
    f32x GetDeclination() const { return m_fDeclination; }
    void SetDeclination(f32x _f) { m_fDeclination = _f; }
    f32x GetDeclinationVar() const { return m_fDeclinationVar; }
    void SetDeclinationVar(f32x _f) { m_fDeclinationVar = _f; }
    f32x GetPlanarAngle() const { return m_fPlanarAngle; }
    void SetPlanarAngle(f32x _f) { m_fPlanarAngle = _f; }
    f32x GetPlanarAngleVar() const { return m_fPlanarAngleVar; }
    void SetPlanarAngleVar(f32x _f) { m_fPlanarAngleVar = _f; }
    // The reference points into the emitter, so it shows later SetInitialColor calls and must not
    // outlive the emitter.
    const NiColorA &GetInitialColor() const { return m_kInitialColor; }
    void SetInitialColor(const NiColorA &_rk) { m_kInitialColor = _rk; }
    f32x GetInitialRadius() const { return m_fInitialRadius; }
    void SetInitialRadius(f32x _f) { m_fInitialRadius = _f; }
    f32x GetLifeSpan() const { return m_fLifeSpan; }
    void SetLifeSpan(f32x _f) { m_fLifeSpan = _f; }
    f32x GetLifeSpanVar() const { return m_fLifeSpanVar; }
    void SetLifeSpanVar(f32x _f) { m_fLifeSpanVar = _f; }

protected:
    // Writes the start position and turns the velocity into the system's frame.
    virtual void ComputeInitialPositionAndVelocity(NiPoint3 &_rkPosition, NiPoint3 &_rkVelocity) = 0;
    // Works on the NiPSysEmitter part only. The volume classes below declare no CopyMembers of
    // their own, so the emitter object and the dimensions have to be copied by the CreateClone of
    // each concrete class.
    void CopyMembers(NiPSysEmitter *_pkClone, NiCloningProcess &_rkCloning);

    // A field added to this group has to be handled in CopyMembers, LoadBinary, SaveBinary and
    // IsEqual alike, or clones, files and comparisons lose it.
    f32x m_fSpeed;
    f32x m_fSpeedVar;
    f32x m_fDeclination;
    f32x m_fDeclinationVar;
    f32x m_fPlanarAngle;
    f32x m_fPlanarAngleVar;
    NiColorA m_kInitialColor;
    f32x m_fInitialRadius;
    f32x m_fLifeSpan;
    f32x m_fLifeSpanVar;
};

// A counted handle: holding an emitter through it keeps the emitter alive, unlike the plain
// pointer that SetEmitterObj stores.
typedef NiPointer<NiPSysEmitter> NiPSysEmitterPtr;

// Still abstract: it settles which frame the volume lives in, and a concrete class supplies the
// point. A new shape overrides ComputeVolumeInitialPositionAndVelocity and leaves
// ComputeInitialPositionAndVelocity alone.
class NiPSysVolumeEmitter : public NiPSysEmitter
{
    NiDeclareRTTI;

public:
    static constexpr ui32x ORDER = 1000;

    NiPSysVolumeEmitter();
    // Unlike the NiPSysEmitter constructor, this one takes no order argument; the emitter object
    // comes second, before the floats.
    NiPSysVolumeEmitter(const char *_pcName, NiAVObject *_pkEmitterObj, f32x _fSpeed, f32x _fSpeedVar, f32x _fDeclination,
                        f32x _fDeclinationVar, f32x _fPlanarAngle, f32x _fPlanarAngleVar, NiColorA _kInitialColor, f32x _fInitialRadius,
                        f32x _fLifeSpan, f32x _fLifeSpanVar);

    void LoadBinary(NiStream &_rkStream) override;
    // Needed at this level because the emitter object is a link to another streamed object. The
    // shapes below add plain numbers and so do not override it.
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    // Not counted: the scene graph keeps the emitter object alive. Null: the system's frame.
    NiAVObject *GetEmitterObj() const { return m_pkEmitterObj; }
    // The caller must replace or clear the pointer before the object is destroyed, since nothing
    // here learns of its end.
    void SetEmitterObj(NiAVObject *_pkEmitterObj) { m_pkEmitterObj = _pkEmitterObj; }

protected:
    void ComputeInitialPositionAndVelocity(NiPoint3 &_rkPosition, NiPoint3 &_rkVelocity) override;
    // A point of the volume in the emitter's frame, carried into the system's by the transform.
    virtual void ComputeVolumeInitialPositionAndVelocity(const NiTransform &_rkEmitterToPSys, NiPoint3 &_rkPosition,
                                                         NiPoint3 &_rkVelocity) = 0;
    // Static, so it depends on nothing but the transform and the point. Both output references are
    // written through it, which lets the shapes share one way of leaving the emitter's frame.
    static void PlaceInSystem(const NiTransform &_rkEmitterToPSys, const NiPoint3 &_rkPoint, NiPoint3 &_rkPosition, NiPoint3 &_rkVelocity);

    NiAVObject *m_pkEmitterObj;
};

// Has no constructor taking dimensions: build it with the default one, then call the setters.
class NiPSysBoxEmitter : public NiPSysVolumeEmitter
{
    NiDeclareRTTI;

public:
    NiPSysBoxEmitter();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    // A factory that needs no instance, so an empty object can be made first and filled by
    // LoadBinary afterwards.
    static NiObject *CreateObject() { return new NiPSysBoxEmitter; }

    f32x GetEmitterWidth() const { return m_fEmitterWidth; }
    void SetEmitterWidth(f32x _f) { m_fEmitterWidth = _f; }
    f32x GetEmitterHeight() const { return m_fEmitterHeight; }
    void SetEmitterHeight(f32x _f) { m_fEmitterHeight = _f; }
    f32x GetEmitterDepth() const { return m_fEmitterDepth; }
    void SetEmitterDepth(f32x _f) { m_fEmitterDepth = _f; }

protected:
    void ComputeVolumeInitialPositionAndVelocity(const NiTransform &_rkEmitterToPSys, NiPoint3 &_rkPosition, NiPoint3 &_rkVelocity) override;

    // Lengths along the emitter's own axes, so they are measured before the transform to the
    // system is applied.
    f32x m_fEmitterWidth;
    f32x m_fEmitterHeight;
    f32x m_fEmitterDepth;
};

// The one shape here that can be fully set up in a single constructor call; its radius comes right
// after the emitter object, ahead of the speed.
class NiPSysSphereEmitter : public NiPSysVolumeEmitter
{
    NiDeclareRTTI;

public:
    NiPSysSphereEmitter();
    NiPSysSphereEmitter(const char *_pcName, NiAVObject *_pkEmitterObj, f32x _fEmitterRadius, f32x _fSpeed, f32x _fSpeedVar,
                        f32x _fDeclination, f32x _fDeclinationVar, f32x _fPlanarAngle, f32x _fPlanarAngleVar, NiColorA _kInitialColor,
                        f32x _fInitialRadius, f32x _fLifeSpan, f32x _fLifeSpanVar);

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysSphereEmitter; }

    f32x GetEmitterRadius() const { return m_fEmitterRadius; }
    void SetEmitterRadius(f32x _f) { m_fEmitterRadius = _f; }

protected:
    void ComputeVolumeInitialPositionAndVelocity(const NiTransform &_rkEmitterToPSys, NiPoint3 &_rkPosition, NiPoint3 &_rkVelocity) override;

    f32x m_fEmitterRadius;
};

// Set up through the default constructor and setters, as the box is. The radius and height are
// independent of each other.
class NiPSysCylinderEmitter : public NiPSysVolumeEmitter
{
    NiDeclareRTTI;

public:
    NiPSysCylinderEmitter();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysCylinderEmitter; }

    f32x GetEmitterRadius() const { return m_fEmitterRadius; }
    void SetEmitterRadius(f32x _f) { m_fEmitterRadius = _f; }
    f32x GetEmitterHeight() const { return m_fEmitterHeight; }
    void SetEmitterHeight(f32x _f) { m_fEmitterHeight = _f; }

protected:
    void ComputeVolumeInitialPositionAndVelocity(const NiTransform &_rkEmitterToPSys, NiPoint3 &_rkPosition, NiPoint3 &_rkVelocity) override;

    f32x m_fEmitterRadius;
    f32x m_fEmitterHeight;
};
