// The modifier base (a named, ordered step of a particle system's update) and the bound
// update modifier, which measures the particles' bound one subset per update.
#pragma once
#include "engine/main/NiBound.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiObject.h"
#include "engine/main/NiTransform.h"

class NiAVObject;
class NiParticleSystem;
class NiPSysData;

class NiPSysModifier : public NiObject
{
    NiDeclareRTTI;

public:
    NiPSysModifier();
    NiPSysModifier(const char *_pcName, ui32x _uiOrder);
    ~NiPSysModifier() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    // The result is not used by the system.
    virtual bool Update(f32x _fTime, NiPSysData *_pkData) = 0;
    virtual void InitializeNewParticle(NiPSysData *_pkData, ui16x _usNewParticle);
    virtual void ResetModifier();
    virtual void SetActive(bool _bActive);

    const char *GetName() const { return m_pcName; }
    void SetName(const char *_pcName);
    ui32x GetOrder() const { return m_uiOrder; }
    // Only before the modifier joins a system: the system sorts on insertion.
    void SetOrder(ui32x _uiOrder) { m_uiOrder = _uiOrder; }
    NiParticleSystem *GetSystemPointer() const { return m_pkTarget; }
    void SetSystemPointer(NiParticleSystem *_pkTarget) { m_pkTarget = _pkTarget; }
    bool GetActive() const { return m_bActive; }

    // Objects a modifier or collider names by pointer are compared by IsEqual; a scene that
    // holds the system under such an object would bring the comparison back here, where it
    // counts as equal instead of recursing. _rbBusy belongs to the object that compares.
    static bool LinkedObjectsEqual(NiObject *_pkMine, NiObject *_pkTheirs, bool &_rbBusy);
    // inverse(the target system's world transform) x (the object's world transform); without
    // a target the object's world transform.
    static NiTransform ObjectToSystem(const NiParticleSystem *_pkSystem, const NiAVObject *_pkObject);
    // The object's clone when this cloning pass made one, else the object itself.
    template <class T>
    static T *ClonedOrSame(T *_pkObject, NiCloningProcess &_rkCloning);

protected:
    void CopyMembers(NiPSysModifier *_pkClone, NiCloningProcess &_rkCloning);

    char *m_pcName;
    ui32x m_uiOrder;
    NiParticleSystem *m_pkTarget;
    bool m_bActive;
};

typedef NiPointer<NiPSysModifier> NiPSysModifierPtr;

template <class T>
T *NiPSysModifier::ClonedOrSame(T *_pkObject, NiCloningProcess &_rkCloning)
{
    NiObject *pkClone = nullptr;
    if (_pkObject && _rkCloning.GetClone(_pkObject, pkClone))
        return static_cast<T *>(pkClone);
    return _pkObject;
}

class NiPSysBoundUpdateModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    static constexpr ui32x ORDER = 7000;

    // One empty bound, as SetUpdateSkip(0) gives, so that an update never lacks its array.
    NiPSysBoundUpdateModifier();
    NiPSysBoundUpdateModifier(const char *_pcName, i16x _sUpdateSkip);
    ~NiPSysBoundUpdateModifier() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysBoundUpdateModifier; }

    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    // -1 asks for a value from the data's capacity at the next update.
    void SetUpdateSkip(i16x _sUpdateSkip);
    i16x GetUpdateSkip() const { return m_sUpdateSkip; }
    ui16x GetUpdateIndex() const { return m_usUpdateIndex; }
    const NiBound &GetSubsetBound(ui32x _uiIndex) const { return m_pkBounds[_uiIndex]; }
    ui32x GetSubsetBoundCount() const { return m_sUpdateSkip > 1 ? ui32x(m_sUpdateSkip) : 1u; }

protected:
    i16x m_sUpdateSkip;
    ui16x m_usUpdateIndex;
    NiBound *m_pkBounds;
};

typedef NiPointer<NiPSysBoundUpdateModifier> NiPSysBoundUpdateModifierPtr;
