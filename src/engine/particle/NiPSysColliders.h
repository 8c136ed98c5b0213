// Colliders: a chain of shapes (a rectangle in a plane, a sphere) hanging from the collider
// manager, a modifier that tests each particle's motion since the system's last update
// against the whole chain and lets the earliest hit bounce, spawn or kill the particle.
#pragma once
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiPlane.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiTransform.h"
#include "engine/particle/NiPSysModifier.h"

class NiPSysColliderManager;
class NiPSysSpawnModifier;

class NiPSysCollider : public NiObject
{
    NiDeclareRTTI;

public:
    NiPSysCollider(f32x _fBounce, bool _bSpawnOnCollide, bool _bDieOnCollide, NiPSysSpawnModifier *_pkSpawnModifier);
    ~NiPSysCollider() override;

    void LoadBinary(NiStream &_rkStream) override;
    // A chain whose next links come back to this collider fails the load.
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    // The collider of the chain from here whose hit comes first, or null. _rfHitTime enters
    // as the interval's end and leaves as the earliest hit time. A collider without a
    // manager (or whose manager has no system) finds no hit.
    virtual NiPSysCollider *FindCollision(f32x _fStartTime, f32x &_rfHitTime, NiPSysData *_pkData, ui16x _usParticle) = 0;
    NiPSysCollider *NextFindCollision(f32x _fStartTime, f32x &_rfHitTime, NiPSysData *_pkData, ui16x _usParticle);
    virtual void Resolve(f32x _fTime, NiPSysData *_pkData, ui16x _usParticle);
    // Recomputes the shape in the system's space when something moved, then the next one's.
    virtual void UpdateGeometry() = 0;

    f32x GetBounce() const { return m_fBounce; }
    void SetBounce(f32x _f) { m_fBounce = _f; }
    bool GetSpawnOnCollide() const { return m_bSpawnOnCollide; }
    void SetSpawnOnCollide(bool _b) { m_bSpawnOnCollide = _b; }
    bool GetDieOnCollide() const { return m_bDieOnCollide; }
    void SetDieOnCollide(bool _b) { m_bDieOnCollide = _b; }
    // Not counted: the system lists the spawn modifier.
    NiPSysSpawnModifier *GetSpawnModifier() const { return m_pkSpawnModifier; }
    void SetSpawnModifier(NiPSysSpawnModifier *_pk) { m_pkSpawnModifier = _pk; }
    NiPSysColliderManager *GetManager() const { return m_pkManager; }
    void SetManager(NiPSysColliderManager *_pk) { m_pkManager = _pk; }
    NiPSysCollider *GetNext() const { return m_spNext; }
    void SetNext(NiPSysCollider *_pk) { m_spNext = _pk; }
    const NiPoint3 &GetCollisionPoint() const { return m_kCollisionPoint; }
    f32x GetCollisionTime() const { return m_fCollisionTime; }

protected:
    void CopyMembers(NiPSysCollider *_pkClone, NiCloningProcess &_rkCloning);
    // The manager's system, or null.
    NiParticleSystem *GetSystem() const;

    f32x m_fBounce;
    bool m_bSpawnOnCollide;
    bool m_bDieOnCollide;
    NiPSysSpawnModifier *m_pkSpawnModifier;
    NiPoint3 m_kCollisionPoint;
    f32x m_fCollisionTime;
    NiPSysColliderManager *m_pkManager;
    NiPointer<NiPSysCollider> m_spNext;
    bool m_bComparing = false;
};

typedef NiPointer<NiPSysCollider> NiPSysColliderPtr;

class NiPSysSphericalCollider : public NiPSysCollider
{
    NiDeclareRTTI;

public:
    NiPSysSphericalCollider(f32x _fBounce = 1.0f, bool _bSpawnOnCollide = false, bool _bDieOnCollide = false,
                            NiPSysSpawnModifier *_pkSpawnModifier = nullptr, NiAVObject *_pkColliderObj = nullptr, f32x _fRadius = 1.0f);

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    static NiObject *CreateObject() { return new NiPSysSphericalCollider; }

    NiPSysCollider *FindCollision(f32x _fStartTime, f32x &_rfHitTime, NiPSysData *_pkData, ui16x _usParticle) override;
    void Resolve(f32x _fTime, NiPSysData *_pkData, ui16x _usParticle) override;
    void UpdateGeometry() override;

    NiAVObject *GetColliderObj() const { return m_pkColliderObj; }
    void SetColliderObj(NiAVObject *_pk) { m_pkColliderObj = _pk; }
    f32x GetRadius() const { return m_fRadius; }
    void SetRadius(f32x _f) { m_fRadius = _f; }

protected:
    NiAVObject *m_pkColliderObj;
    f32x m_fRadius;
    f32x m_fScaledRadius;
    f32x m_fRadiusSq;
    NiPoint3 m_kPosition;
    NiTransform m_kLastColliderTransform;
    NiTransform m_kLastSystemTransform;
};

class NiPSysPlanarCollider : public NiPSysCollider
{
    NiDeclareRTTI;

public:
    NiPSysPlanarCollider(f32x _fBounce = 1.0f, bool _bSpawnOnCollide = false, bool _bDieOnCollide = false,
                         NiPSysSpawnModifier *_pkSpawnModifier = nullptr, NiAVObject *_pkColliderObj = nullptr, f32x _fWidth = 1.0f,
                         f32x _fHeight = 1.0f, const NiPoint3 &_rkXAxis = NiPoint3(1.0f, 0.0f, 0.0f),
                         const NiPoint3 &_rkYAxis = NiPoint3(0.0f, 1.0f, 0.0f));

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    static NiObject *CreateObject() { return new NiPSysPlanarCollider; }

    NiPSysCollider *FindCollision(f32x _fStartTime, f32x &_rfHitTime, NiPSysData *_pkData, ui16x _usParticle) override;
    void Resolve(f32x _fTime, NiPSysData *_pkData, ui16x _usParticle) override;
    void UpdateGeometry() override;

    NiAVObject *GetColliderObj() const { return m_pkColliderObj; }
    void SetColliderObj(NiAVObject *_pk) { m_pkColliderObj = _pk; }
    f32x GetWidth() const { return m_fWidth; }
    void SetWidth(f32x _f) { m_fWidth = _f; }
    f32x GetHeight() const { return m_fHeight; }
    void SetHeight(f32x _f) { m_fHeight = _f; }
    const NiPoint3 &GetXAxis() const { return m_kXAxis; }
    void SetXAxis(const NiPoint3 &_rk) { m_kXAxis = _rk; }
    const NiPoint3 &GetYAxis() const { return m_kYAxis; }
    void SetYAxis(const NiPoint3 &_rk) { m_kYAxis = _rk; }
    const NiPlane &GetPlane() const { return m_kPlane; }

protected:
    bool IsInside(const NiPoint3 &_rkPoint) const;

    NiAVObject *m_pkColliderObj;
    f32x m_fWidth;
    f32x m_fHeight;
    NiPoint3 m_kXAxis;
    NiPoint3 m_kYAxis;
    f32x m_fHalfSqScaledWidth;
    f32x m_fHalfSqScaledHeight;
    NiPlane m_kPlane;
    NiPoint3 m_kPosition;
    NiMatrix3 m_kRotation;
    NiTransform m_kLastColliderTransform;
    NiTransform m_kLastSystemTransform;
};

class NiPSysColliderManager : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    NiPSysColliderManager();
    ~NiPSysColliderManager() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    static NiObject *CreateObject() { return new NiPSysColliderManager; }

    // Sets every live particle's last update time: the hit time, or the system's last time.
    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    NiPSysCollider *GetColliders() const { return m_spColliders; }
    void SetColliders(NiPSysCollider *_pk) { m_spColliders = _pk; }
    // Appends to the chain and makes this the collider's manager.
    void AddCollider(NiPSysCollider *_pkCollider);

protected:
    NiPSysColliderPtr m_spColliders;
};
