// Forces tied to a scene object: gravity (planar or spherical, with decay and turbulence),
// drag along an axis within a range, and a bomb's impulse with decay and symmetry types.
// They change velocities only; the position modifier turns them into motion.
#pragma once
#include "engine/main/NiPoint3.h"
#include "engine/particle/NiPSysModifier.h"

// Declares three modifiers that each act through one scene object and an axis given in that
// object's own space. They derive straight from NiPSysModifier, so each repeats the object link,
// its clone handling and its comparing flag. The setters store what they are given without checks,
// and Update decides what an unusual value does. Defaults come from the constructors and remain
// until a setter, LoadBinary or a clone replaces them.
class NiPSysGravityModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    // The numbers are written to streams, so existing values must not be renumbered.
    enum ForceType : ui32x
    {
        FORCE_PLANAR = 0,
        FORCE_SPHERICAL = 1
    };

    NiPSysGravityModifier();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    static NiObject *CreateObject() { return new NiPSysGravityModifier; }

    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    // Not counted: the scene graph keeps the object alive.
    NiAVObject *GetGravityObj() const { return m_pkGravityObj; }
    // Null is accepted and switches the force off, since Update then leaves the velocities alone.
    void SetGravityObj(NiAVObject *_pk) { m_pkGravityObj = _pk; }
    const NiPoint3 &GetGravityAxis() const { return m_kGravityAxis; }
    // The length does not matter, because Update scales the rotated axis to unit length.
    void SetGravityAxis(const NiPoint3 &_rk) { m_kGravityAxis = _rk; }
    f32x GetDecay() const { return m_fDecay; }
    // A rate per unit of distance: 0 means no weakening, and a negative value makes the force grow
    // with distance.
    void SetDecay(f32x _f) { m_fDecay = _f; }
    f32x GetStrength() const { return m_fStrength; }
    void SetStrength(f32x _f) { m_fStrength = _f; }
    ui32x GetForceType() const { return m_eForceType; }
    // Takes a plain number, as loading does. A value outside ForceType stops the force.
    void SetForceType(ui32x _e) { m_eForceType = _e; }
    f32x GetTurbulence() const { return m_fTurbulence; }
    void SetTurbulence(f32x _f) { m_fTurbulence = _f; }
    f32x GetTurbulenceScale() const { return m_fTurbulenceScale; }
    // Has no effect while the turbulence is 0.
    void SetTurbulenceScale(f32x _f) { m_fTurbulenceScale = _f; }

protected:
    NiAVObject *m_pkGravityObj;
    NiPoint3 m_kGravityAxis;
    f32x m_fDecay;
    f32x m_fStrength;
    ui32x m_eForceType;
    f32x m_fTurbulence;
    f32x m_fTurbulenceScale;
    bool m_bComparing = false;
};

class NiPSysDragModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    NiPSysDragModifier();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    static NiObject *CreateObject() { return new NiPSysDragModifier; }

    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    NiAVObject *GetDragObj() const { return m_pkDragObj; }
    void SetDragObj(NiAVObject *_pk) { m_pkDragObj = _pk; }
    const NiPoint3 &GetDragAxis() const { return m_kDragAxis; }
    void SetDragAxis(const NiPoint3 &_rk) { m_kDragAxis = _rk; }
    f32x GetPercentage() const { return m_fPercentage; }
    // Zero or less switches the drag off.
    void SetPercentage(f32x _f) { m_fPercentage = _f; }
    f32x GetRange() const { return m_fRange; }
    void SetRange(f32x _f) { m_fRange = _f; }
    f32x GetRangeFalloff() const { return m_fRangeFalloff; }
    void SetRangeFalloff(f32x _f) { m_fRangeFalloff = _f; }

protected:
    NiAVObject *m_pkDragObj;
    NiPoint3 m_kDragAxis;
    f32x m_fPercentage;
    // Up to this distance the full percentage applies.
    f32x m_fRange;
    // From here on there is no drag. If it is not above m_fRange, the drag ends abruptly at the
    // range. With both at the default FLT_MAX, distance plays no part.
    f32x m_fRangeFalloff;
    bool m_bComparing = false;
};

class NiPSysBombModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    // These values are stored in streams and also index the viewer's name table, so the order
    // matters twice.
    enum DecayType : ui32x
    {
        NONE = 0,
        LINEAR = 1,
        EXPONENTIAL = 2
    };
    enum SymmType : ui32x
    {
        SPHERICAL = 0,
        CYLINDRICAL = 1,
        PLANAR = 2
    };

    NiPSysBombModifier();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    static NiObject *CreateObject() { return new NiPSysBombModifier; }

    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    NiAVObject *GetBombObj() const { return m_pkBombObj; }
    // Null does not switch the bomb off: it then acts from the system's origin.
    void SetBombObj(NiAVObject *_pk) { m_pkBombObj = _pk; }
    const NiPoint3 &GetBombAxis() const { return m_kBombAxis; }
    void SetBombAxis(const NiPoint3 &_rk) { m_kBombAxis = _rk; }
    f32x GetDecay() const { return m_fDecay; }
    // For the bomb this is a distance, the reach of the push, and not a rate as in the gravity
    // modifier. With NONE it is not used.
    void SetDecay(f32x _f) { m_fDecay = _f; }
    f32x GetDeltaV() const { return m_fDeltaV; }
    // Starts at 0, so a new bomb moves nothing until this is set or loaded.
    void SetDeltaV(f32x _f) { m_fDeltaV = _f; }
    ui32x GetDecayType() const { return m_eDecayType; }
    void SetDecayType(ui32x _e) { m_eDecayType = _e; }
    ui32x GetSymmType() const { return m_eSymmType; }
    void SetSymmType(ui32x _e) { m_eSymmType = _e; }

protected:
    NiAVObject *m_pkBombObj;
    NiPoint3 m_kBombAxis;
    f32x m_fDecay;
    f32x m_fDeltaV;
    ui32x m_eDecayType;
    ui32x m_eSymmType;
    bool m_bComparing = false;
};
