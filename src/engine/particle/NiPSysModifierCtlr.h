// Controllers of a particle system that drive one of its modifiers, found by name in the
// system's modifier map: the base, the bool and float bases, the active-flag controller and
// the float controllers of emitter, field, air-field and gravity parameters.
#pragma once
#include "engine/animation/NiInterpController.h"
#include "engine/particle/NiPSysEmitter.h"
#include "engine/particle/NiPSysFieldModifiers.h"
#include "engine/particle/NiPSysForceModifiers.h"
#include "engine/particle/NiPSysModifier.h"

// Lets an animation controller drive one modifier of a particle system. The base holds the
// modifier's name and the pointer found under it in the target's map. The bool and float layers
// below it take over the update and the interpolator factories, and leave the reading and writing
// of the value to two pure hooks. The leaf classes fill in those hooks and state which modifier
// class they accept. The name has to be set before the target or the load triggers the lookup,
// because the hooks work through the pointer alone.
class NiPSysModifierCtlr : public NiSingleInterpController
{
    // NiDynamicCast depends on this: NiParticleSystem::ResetParticleSystem picks these controllers
    // out of the system's controller list by casting to this class.
    NiDeclareRTTI;

public:
    NiPSysModifierCtlr();
    ~NiPSysModifierCtlr() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    // A cloned system has its modifier list after CopyMembers, but its name map is filled only in
    // NiParticleSystem::ProcessClone. A lookup by name on the clone therefore finds nothing while
    // the clones are still being created.
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    // NiParticleSystem::LinkObject is what puts loaded modifiers into the name map, so on a load
    // the lookup has to wait until linking is over.
    void PostLinkObject(NiStream &_rkStream) override;
    // Finds the modifier again under the name in the new target's map.
    void SetTarget(NiObjectNET *_pkTarget) override;
    // Gives the modifier's name as the ID, so two controllers of the same class on one system are
    // told apart by the modifier they drive. The pointer is to the controller's own string and
    // should not be kept across SetModifierName.
    const char *GetCtlrID() override { return m_pcModifierName; }
    bool InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const override;
    // The system calls it when it resets; nothing to do for the library's controllers.
    virtual void OnSystemReset();

    const char *GetModifierName() const { return m_pcModifierName; }
    // Takes a copy; the modifier is looked up again only when the target is set or loaded.
    void SetModifierName(const char *_pcName);
    NiPSysModifier *GetModifier() const { return m_pkModifier; }

protected:
    // Takes a clone that is already built, because only the leaf's CreateClone knows which class
    // to construct. A new leaf class therefore needs a CreateClone of its own.
    void CopyMembers(NiPSysModifierCtlr *_pkClone, NiCloningProcess &_rkCloning);
    // A lookup by name can yield nothing: NiParticleSystem::GetModifierByName returns null for a
    // null name and for a name that is not in the map. Code that uses m_pkModifier has to allow
    // for null.
    void FindModifier();
    // The class the named modifier must have.
    virtual bool ModifierIsCorrectType(NiPSysModifier *_pkModifier) const = 0;

    // The controller's own copy of the key into the system's name map. AddModifier leaves nameless
    // modifiers out of that map, so a modifier must have a name before a controller can reach it.
    char *m_pcModifierName;
    // Not counted: the system holds its modifiers.
    NiPSysModifier *m_pkModifier;
};

// Holds a reference on the controller but none on the modifier it drives, so keeping one of these
// does not keep the modifier alive.
typedef NiPointer<NiPSysModifierCtlr> NiPSysModifierCtlrPtr;

// Layer for on/off parameters. A class below it supplies the two hooks, the type test and its own
// cloning, and leaves the interpolator handling to this layer.
class NiPSysModifierBoolCtlr : public NiPSysModifierCtlr
{
    NiDeclareRTTI;

public:
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) override;
    void SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) override;
    NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate, f32x _fWeightThreshold,
                                                 ui8x _ucArraySize) override;
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const override;

    // The return value says whether a flag could be read, while the flag itself comes back through
    // the reference. The two are both bool and easily mixed up.
    virtual bool GetTargetBoolValue(bool &_rbValue) = 0;
    virtual void SetModifierValue(bool _bValue) = 0;
};

// Float counterpart of the bool layer, with the same split of work. The classes made by
// NI_PSYS_FLOAT_CTLR derive from it, so a parameter with a plain getter and setter costs one macro
// line.
class NiPSysModifierFloatCtlr : public NiPSysModifierCtlr
{
    NiDeclareRTTI;

public:
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) override;
    void SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) override;
    NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate, f32x _fWeightThreshold,
                                                 ui8x _ucArraySize) override;
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const override;

    // The generated classes return false and leave _rfValue untouched when the modifier is missing
    // or of another class, so read the value only after a true result.
    virtual bool GetTargetFloatValue(f32x &_rfValue) = 0;
    // The generated classes do nothing when the modifier is missing or of another class, so a
    // controller whose name finds nothing runs without effect and without an error. A value read
    // back can differ from the one written, since the modifier's setter may clamp it.
    virtual void SetModifierValue(f32x _fValue) = 0;
};

// Drives the flag that NiParticleSystem::UpdateSystem tests before it runs a modifier. A modifier
// that is switched off misses its Update calls, but still gets InitializeNewParticle and
// ResetModifier, which the system calls without looking at the flag.
class NiPSysModifierActiveCtlr : public NiPSysModifierBoolCtlr
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    // Has the signature of NiStream::CreateFunction, so the library's table can register it as the
    // factory for this class name.
    static NiObject *CreateObject() { return new NiPSysModifierActiveCtlr; }

    bool GetTargetBoolValue(bool &_rbValue) override;
    // SetActive only when the flag changes.
    void SetModifierValue(bool _bValue) override;

protected:
    // The active flag belongs to the modifier base class, so any modifier will do and only null is
    // refused. The float controllers test for their own modifier class instead.
    bool ModifierIsCorrectType(NiPSysModifier *_pkModifier) const override { return _pkModifier != nullptr; }
};

// One float controller per driven parameter of a modifier class, through its getter and setter
// (which clamp or square where the modifier's own setters do).
#define NI_PSYS_FLOAT_CTLR(CLASS, MODIFIER, GETTER, SETTER)                                                                       \
    class CLASS : public NiPSysModifierFloatCtlr                                                                                   \
    {                                                                                                                              \
        NiDeclareRTTI;                                                                                                             \
                                                                                                                                   \
    public:                                                                                                                        \
        NiObject *CreateClone(NiCloningProcess &_rkCloning) override                                                               \
        {                                                                                                                          \
            CLASS *pkClone = new CLASS;                                                                                            \
            CopyMembers(pkClone, _rkCloning);                                                                                      \
            return pkClone;                                                                                                        \
        }                                                                                                                          \
        void GetViewerStrings(NiViewerStringsArray *_pkStrings) override                                                           \
        {                                                                                                                          \
            NiPSysModifierFloatCtlr::GetViewerStrings(_pkStrings);                                                                 \
            _pkStrings->Add(NiGetViewerStringHeader(CLASS::ms_RTTI.GetName()));                                                    \
        }                                                                                                                          \
        static NiObject *CreateObject() { return new CLASS; }                                                                      \
        bool GetTargetFloatValue(f32x &_rfValue) override                                                                          \
        {                                                                                                                          \
            MODIFIER *pkModifier = NiDynamicCast<MODIFIER>(m_pkModifier);                                                          \
            if (!pkModifier)                                                                                                       \
                return false;                                                                                                      \
            _rfValue = pkModifier->GETTER();                                                                                       \
            return true;                                                                                                           \
        }                                                                                                                          \
        void SetModifierValue(f32x _fValue) override                                                                               \
        {                                                                                                                          \
            if (MODIFIER *pkModifier = NiDynamicCast<MODIFIER>(m_pkModifier))                                                      \
                pkModifier->SETTER(_fValue);                                                                                       \
        }                                                                                                                          \
                                                                                                                                   \
    protected:                                                                                                                     \
        bool ModifierIsCorrectType(NiPSysModifier *_pkModifier) const override { return NiIsKindOf<MODIFIER>(_pkModifier); }     \
    };

// This line makes a controller that reads with GetSpeed and writes with SetSpeed on a
// NiPSysEmitter. The type test also accepts classes derived from the named one, so a line for a
// base class serves its subclasses too. The macro only declares the RTTI: a new line here also
// needs an NiImplementRTTI in a source file, and a row in the loader table of
// NiParticleLibrary.cpp before a stream can create the class by name.
NI_PSYS_FLOAT_CTLR(NiPSysEmitterSpeedCtlr, NiPSysEmitter, GetSpeed, SetSpeed)
NI_PSYS_FLOAT_CTLR(NiPSysEmitterDeclinationCtlr, NiPSysEmitter, GetDeclination, SetDeclination)
NI_PSYS_FLOAT_CTLR(NiPSysEmitterPlanarAngleCtlr, NiPSysEmitter, GetPlanarAngle, SetPlanarAngle)
NI_PSYS_FLOAT_CTLR(NiPSysEmitterInitialRadiusCtlr, NiPSysEmitter, GetInitialRadius, SetInitialRadius)
NI_PSYS_FLOAT_CTLR(NiPSysEmitterLifeSpanCtlr, NiPSysEmitter, GetLifeSpan, SetLifeSpan)
NI_PSYS_FLOAT_CTLR(NiPSysGravityStrengthCtlr, NiPSysGravityModifier, GetStrength, SetStrength)
NI_PSYS_FLOAT_CTLR(NiPSysFieldMagnitudeCtlr, NiPSysFieldModifier, GetMagnitude, SetMagnitude)
NI_PSYS_FLOAT_CTLR(NiPSysFieldAttenuationCtlr, NiPSysFieldModifier, GetAttenuation, SetAttenuation)
NI_PSYS_FLOAT_CTLR(NiPSysFieldMaxDistanceCtlr, NiPSysFieldModifier, GetMaxDistance, SetMaxDistance)
NI_PSYS_FLOAT_CTLR(NiPSysAirFieldAirFrictionCtlr, NiPSysAirFieldModifier, GetAirFriction, SetAirFriction)
NI_PSYS_FLOAT_CTLR(NiPSysAirFieldInheritVelocityCtlr, NiPSysAirFieldModifier, GetInheritVelocity, SetInheritVelocity)
NI_PSYS_FLOAT_CTLR(NiPSysAirFieldSpreadCtlr, NiPSysAirFieldModifier, GetSpread, SetSpread)

#undef NI_PSYS_FLOAT_CTLR
