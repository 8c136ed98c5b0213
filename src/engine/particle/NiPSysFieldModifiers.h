// Force fields placed by a scene object: gravity, vortex, turbulence, radial, drag and air.
// They share the field object, magnitude, attenuation and maximum distance, and change
// only velocities.
#pragma once
#include "engine/main/NiPoint3.h"
#include "engine/particle/NiPSysModifier.h"

// Declares six force fields over one abstract base of shared state. The base holds the link to the
// scene object and the common settings, and each field class adds its own settings and overrides
// Update. Linking and clone fixing are overridden in the base alone, as the field object is the
// only pointer here, while loading, saving, comparing and viewer text are extended at each level.
// Some settings are kept with a value derived from them, so change them through their setters.
class NiPSysFieldModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    NiPSysFieldModifier();

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    // Not counted: the scene graph keeps the object alive.
    NiAVObject *GetFieldObj() const { return m_pkFieldObj; }
    // Stores the bare pointer, so it must be replaced or set to null before the object is
    // destroyed.
    void SetFieldObj(NiAVObject *_pk) { m_pkFieldObj = _pk; }
    f32x GetMagnitude() const { return m_fMagnitude; }
    void SetMagnitude(f32x _f) { m_fMagnitude = _f; }
    f32x GetAttenuation() const { return m_fAttenuation; }
    void SetAttenuation(f32x _f) { m_fAttenuation = _f; }
    bool GetUseMaxDistance() const { return m_bUseMaxDistance; }
    void SetUseMaxDistance(bool _b) { m_bUseMaxDistance = _b; }
    f32x GetMaxDistance() const { return m_fMaxDistance; }
    f32x GetMaxDistanceSqr() const { return m_fMaxDistanceSqr; }
    // Sets both forms together, so a range test can compare squared lengths without a square root.
    // A distance of 5 stores 25, and -5 stores 25 as well.
    void SetMaxDistance(f32x _f)
    {
        m_fMaxDistance = _f;
        m_fMaxDistanceSqr = _f * _f;
    }

protected:
    // Hides the NiPSysModifier function of the same name, so a plain call from a field class lands
    // here; the base version needs its class name in front.
    void CopyMembers(NiPSysFieldModifier *_pkClone, NiCloningProcess &_rkCloning);
    // False when this update does nothing: no live particles or no field object.
    bool PrepareUpdate(NiPSysData *_pkData, NiTransform &_rkToSystem) const;

    NiAVObject *m_pkFieldObj;
    f32x m_fMagnitude;
    f32x m_fAttenuation;
    // The limit and its switch are separate: SetMaxDistance does not turn this on.
    bool m_bUseMaxDistance;
    f32x m_fMaxDistance;
    // Must stay the square of m_fMaxDistance. Code that writes that field without SetMaxDistance
    // has to write this one too.
    f32x m_fMaxDistanceSqr;
    // Set here unless a constructor's list overrides it. The fields above have no such default and
    // rely on the constructor.
    bool m_bComparing = false;
};

class NiPSysGravityFieldModifier : public NiPSysFieldModifier
{
    NiDeclareRTTI;

public:
    NiPSysGravityFieldModifier();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    // Static and without arguments, so it can serve as a plain function pointer that makes a
    // default object for LoadBinary to fill.
    static NiObject *CreateObject() { return new NiPSysGravityFieldModifier; }

    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    const NiPoint3 &GetDirection() const { return m_kDirection; }
    void SetDirection(const NiPoint3 &_rk);
    const NiPoint3 &GetUnitDirection() const { return m_kUnitDirection; }

protected:
    NiPoint3 m_kDirection;
    // A second form of the direction, so writing m_kDirection without SetDirection leaves the two
    // apart.
    NiPoint3 m_kUnitDirection;
};

class NiPSysVortexFieldModifier : public NiPSysFieldModifier
{
    NiDeclareRTTI;

public:
    NiPSysVortexFieldModifier();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysVortexFieldModifier; }

    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    const NiPoint3 &GetDirection() const { return m_kDirection; }
    // Keeps the vector at the length it was given; this class has no unit copy beside it.
    void SetDirection(const NiPoint3 &_rk) { m_kDirection = _rk; }

protected:
    NiPoint3 m_kDirection;
};

class NiPSysTurbulenceFieldModifier : public NiPSysFieldModifier
{
    NiDeclareRTTI;

public:
    NiPSysTurbulenceFieldModifier();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysTurbulenceFieldModifier; }

    // Pushes once per push interval, whatever the frame time; a time before the last push pushes.
    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    f32x GetFrequency() const { return m_fFrequency; }
    // Also derives the push interval, as loading does.
    void SetFrequency(f32x _f);
    f32x GetFrequencyUpdate() const { return m_fFrequencyUpdate; }
    f32x GetLastPushTime() const { return m_fLastPushTime; }

protected:
    f32x m_fFrequency;
    // Derived from m_fFrequency, and read-only from outside so that the two cannot drift apart.
    f32x m_fFrequencyUpdate;
    // State carried between updates. If an effect last pushed at time 8 and restarts at 0, it
    // pushes at once instead of waiting for time 8 to pass.
    f32x m_fLastPushTime;
};

class NiPSysRadialFieldModifier : public NiPSysFieldModifier
{
    NiDeclareRTTI;

public:
    NiPSysRadialFieldModifier();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysRadialFieldModifier; }

    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    f32x GetRadialType() const { return m_fRadialType; }
    void SetRadialType(f32x _f) { m_fRadialType = _f; }

protected:
    // A float despite its name, so fractional values are kept rather than rounded to a kind.
    f32x m_fRadialType;
};

class NiPSysDragFieldModifier : public NiPSysFieldModifier
{
    NiDeclareRTTI;

public:
    NiPSysDragFieldModifier();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysDragFieldModifier; }

    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    bool GetUseDirection() const { return m_bUseDirection; }
    void SetUseDirection(bool _b) { m_bUseDirection = _b; }
    const NiPoint3 &GetDirection() const { return m_kDirection; }
    void SetDirection(const NiPoint3 &_rk) { m_kDirection = _rk; }

protected:
    // Independent of m_kDirection: setting a direction does not switch this on.
    bool m_bUseDirection;
    NiPoint3 m_kDirection;
};

class NiPSysAirFieldModifier : public NiPSysFieldModifier
{
    NiDeclareRTTI;

public:
    NiPSysAirFieldModifier();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysAirFieldModifier; }

    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    const NiPoint3 &GetDirection() const { return m_kDirection; }
    const NiPoint3 &GetUnitDirection() const { return m_kUnitDirection; }
    // A direction without length gives the unit direction (1, 0, 0).
    void SetDirection(const NiPoint3 &_rk);
    // The three setters clamp to [0, 1]; loading keeps the file's values.
    f32x GetAirFriction() const { return m_fAirFriction; }
    // A friction of 1.5 is stored as 1 and -0.2 as 0. A loaded 1.5 stays 1.5, so Update cannot
    // count on the range.
    void SetAirFriction(f32x _f);
    f32x GetInheritVelocity() const { return m_fInheritVelocity; }
    void SetInheritVelocity(f32x _f);
    f32x GetSpread() const { return m_fSpread; }
    void SetSpread(f32x _f);
    bool GetInheritRotation() const { return m_bInheritRotation; }
    void SetInheritRotation(bool _b) { m_bInheritRotation = _b; }
    bool GetComponentOnly() const { return m_bComponentOnly; }
    void SetComponentOnly(bool _b) { m_bComponentOnly = _b; }
    bool GetEnableSpread() const { return m_bEnableSpread; }
    void SetEnableSpread(bool _b) { m_bEnableSpread = _b; }
    const NiPoint3 &GetLastFieldPosition() const { return m_kLastFieldPosition; }
    f32x GetLastUpdateTime() const { return m_fLastUpdateTime; }

protected:
    // Kept from one update to the next together with m_fLastUpdateTime. Both can be read but not
    // set from outside.
    NiPoint3 m_kLastFieldPosition;
    f32x m_fLastUpdateTime;
    NiPoint3 m_kDirection;
    // A direction of (0, 3, 0) gives (0, 1, 0) here, while m_kDirection keeps the length of 3.
    NiPoint3 m_kUnitDirection;
    f32x m_fAirFriction;
    f32x m_fInheritVelocity;
    bool m_bInheritRotation;
    bool m_bComponentOnly;
    bool m_bEnableSpread;
    f32x m_fSpread;
};
