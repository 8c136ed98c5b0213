// The per-particle modifiers of a system's life: spawning children from a parent, ageing
// and death, growing and fading, spinning and moving along the velocity.
#pragma once
#include "engine/main/NiPoint3.h"
#include "engine/particle/NiPSysModifier.h"

// Declares five particle modifiers that plug into a system through the virtual Update of
// NiPSysModifier. The spawn modifier differs in that its Update makes no particles; it waits for
// SpawnParticles, and the age-death modifier holds the pointer through which such a request can be
// made when a particle dies. The rotation modifier also hooks the birth of a particle, while the
// others declare no such hook. Settings are plain values behind unchecked setters, and those of
// the classes that have them take part in cloning, streaming and comparison through the overrides.
class NiPSysSpawnModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    NiPSysSpawnModifier();

    // A field added to this class has to be handled in CreateClone, LoadBinary, SaveBinary and
    // IsEqual together; if one is missed, clones, saved streams or comparisons silently drop the
    // setting.
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysSpawnModifier; }

    // Spawning happens on request only.
    bool Update(f32x _fTime, NiPSysData *_pkData) override;
    // One request for children of a live particle of that system, which died or hit
    // something at the start time. Ignored while this modifier belongs to no system.
    virtual void SpawnParticles(f32x _fTime, f32x _fStartTime, ui16x _usParticle, NiParticleSystem *_pkSystem);
    // Has the same parameter list as SpawnParticles, so calling one in place of the other compiles
    // without complaint. The two times share a type as well, which makes swapping them just as
    // easy to overlook.
    virtual void SpawnParticle(f32x _fTime, f32x _fStartTime, ui16x _usParticle, NiParticleSystem *_pkSystem);

    ui16x GetNumSpawnGenerations() const { return m_usNumSpawnGenerations; }
    void SetNumSpawnGenerations(ui16x _us) { m_usNumSpawnGenerations = _us; }
    f32x GetPercentageSpawned() const { return m_fPercentageSpawned; }
    void SetPercentageSpawned(f32x _f) { m_fPercentageSpawned = _f; }
    ui16x GetMinNumToSpawn() const { return m_usMinNumToSpawn; }
    void SetMinNumToSpawn(ui16x _us) { m_usMinNumToSpawn = _us; }
    ui16x GetMaxNumToSpawn() const { return m_usMaxNumToSpawn; }
    void SetMaxNumToSpawn(ui16x _us) { m_usMaxNumToSpawn = _us; }
    f32x GetSpawnSpeedChaos() const { return m_fSpawnSpeedChaos; }
    void SetSpawnSpeedChaos(f32x _f) { m_fSpawnSpeedChaos = _f; }
    f32x GetSpawnDirChaos() const { return m_fSpawnDirChaos; }
    void SetSpawnDirChaos(f32x _f) { m_fSpawnDirChaos = _f; }
    f32x GetLifeSpan() const { return m_fChildLifeSpan; }
    void SetLifeSpan(f32x _f) { m_fChildLifeSpan = _f; }
    f32x GetLifeSpanVar() const { return m_fChildLifeSpanVar; }
    void SetLifeSpanVar(f32x _f) { m_fChildLifeSpanVar = _f; }

protected:
    ui16x m_usNumSpawnGenerations;
    f32x m_fPercentageSpawned;
    // The setters of the two bounds do not compare their values, so no order between minimum and
    // maximum is enforced here.
    ui16x m_usMinNumToSpawn;
    ui16x m_usMaxNumToSpawn;
    f32x m_fSpawnSpeedChaos;
    f32x m_fSpawnDirChaos;
    // Reached through GetLifeSpan and SetLifeSpan, whose names drop the word Child: the value
    // concerns spawned children, not the parent that triggered the request.
    f32x m_fChildLifeSpan;
    f32x m_fChildLifeSpanVar;
};

class NiPSysAgeDeathModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    NiPSysAgeDeathModifier();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    // LinkObject and ProcessClone are overridden here because this class points at another object,
    // which has to be resolved after loading and after cloning. A pointer added to one of the
    // sibling classes would need the same pair.
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    static NiObject *CreateObject() { return new NiPSysAgeDeathModifier; }

    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    bool GetSpawnOnDeath() const { return m_bSpawnOnDeath; }
    void SetSpawnOnDeath(bool _b) { m_bSpawnOnDeath = _b; }
    // Not counted: the system that lists the spawn modifier keeps it alive.
    NiPSysSpawnModifier *GetSpawnModifier() const { return m_pkSpawnModifier; }
    void SetSpawnModifier(NiPSysSpawnModifier *_pk) { m_pkSpawnModifier = _pk; }

protected:
    // Set separately from the pointer below, so the flag can be true while no spawn modifier is
    // assigned, and the other way round.
    bool m_bSpawnOnDeath;
    // A raw pointer does not reset itself when its object is destroyed. Whoever removes the spawn
    // modifier from the system must call SetSpawnModifier(nullptr) or assign another one first.
    NiPSysSpawnModifier *m_pkSpawnModifier;
};

class NiPSysGrowFadeModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    NiPSysGrowFadeModifier();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysGrowFadeModifier; }

    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    f32x GetGrowTime() const { return m_fGrowTime; }
    void SetGrowTime(f32x _f) { m_fGrowTime = _f; }
    ui16x GetGrowGeneration() const { return m_usGrowGeneration; }
    void SetGrowGeneration(ui16x _us) { m_usGrowGeneration = _us; }
    f32x GetFadeTime() const { return m_fFadeTime; }
    void SetFadeTime(f32x _f) { m_fFadeTime = _f; }
    ui16x GetFadeGeneration() const { return m_usFadeGeneration; }
    void SetFadeGeneration(ui16x _us) { m_usFadeGeneration = _us; }

protected:
    // Grow and fade each pair a time with a generation number, and all four are set independently;
    // changing one time leaves the other and both generations as they were.
    f32x m_fGrowTime;
    ui16x m_usGrowGeneration;
    f32x m_fFadeTime;
    ui16x m_usFadeGeneration;
};

class NiPSysRotationModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    NiPSysRotationModifier();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysRotationModifier; }

    bool Update(f32x _fTime, NiPSysData *_pkData) override;
    // Runs for a single new particle, given by its index, whereas Update gets the whole particle
    // data. Starting values belong here and changes over time in Update.
    void InitializeNewParticle(NiPSysData *_pkData, ui16x _usNewParticle) override;

    f32x GetRotationSpeed() const { return m_fRotationSpeed; }
    void SetRotationSpeed(f32x _f) { m_fRotationSpeed = _f; }
    bool GetRandomInitialAxis() const { return m_bRandomInitialAxis; }
    void SetRandomInitialAxis(bool _b) { m_bRandomInitialAxis = _b; }
    // Returns a reference into the modifier, so it shows later calls of SetInitialAxis and must
    // not outlive the object. Copy the point to keep it.
    const NiPoint3 &GetInitialAxis() const { return m_kInitialAxis; }
    void SetInitialAxis(const NiPoint3 &_rk) { m_kInitialAxis = _rk; }

protected:
    f32x m_fRotationSpeed;
    bool m_bRandomInitialAxis;
    // Stored exactly as passed in; the setter does not bring it to unit length.
    NiPoint3 m_kInitialAxis;
};

// Has no fields of its own, so the inherited LoadBinary, SaveBinary and IsEqual suffice.
// CreateClone is still overridden, since a clone must be of this very type. A first field would
// call for the missing overrides.
class NiPSysPositionModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysPositionModifier; }

    // Particles added earlier in this update become live first and move too.
    bool Update(f32x _fTime, NiPSysData *_pkData) override;
};
