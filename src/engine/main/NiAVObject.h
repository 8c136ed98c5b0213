// NiAVObject: a scene-graph object with a local and a world transform, a world bounding
// sphere, a property list and a collision object; the update, culling and state passes that
// nodes (NiNode.h) and leaves override.
#pragma once
#include "engine/main/NiBound.h"
#include "engine/main/NiCollisionObject.h"
#include "engine/main/NiObjectNET.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiTPointerList.h"
#include "engine/main/NiTransform.h"

class NiCamera;
class NiDynamicEffectState;
class NiNode;
class NiRenderer;

typedef NiTPointerList<NiPropertyPtr> NiPropertyList;

class NiAVObject : public NiObjectNET
{
    NiDeclareRTTI;

public:
    // Flag bits.
    static constexpr ui16x APP_CULLED_MASK = 0x0001;
    static constexpr ui16x SELECTIVE_UPDATE_MASK = 0x0002;
    static constexpr ui16x SELECTIVE_XFORMS_MASK = 0x0004;
    static constexpr ui16x SELECTIVE_PROP_CONTROLLER_MASK = 0x0008;
    static constexpr ui16x SELECTIVE_RIGID_MASK = 0x0010;

    NiAVObject();
    ~NiAVObject() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    // Its own controllers and its properties'.
    virtual void RunControllers(f32x _fTime);
    virtual void RecomputeNodeBound();
    virtual void ApplyTransform(const NiMatrix3 &_rkRotate, const NiPoint3 &_rkTranslate, bool _bOnRight);
    virtual NiAVObject *FindByName(const char *_pcName);
    virtual void SetPartialUpdateFlags(bool &_rbSelective, bool _bTransforms, bool &_rbRigid);
    virtual void PropagateDown(f32x _fTime, bool _bUpdateControllers);
    virtual void PropagateDownFlagged(f32x _fTime);
    virtual void PropagateDownRigid(f32x _fTime);
    virtual void PropagateProperties(NiPropertyState *_pkState);
    virtual void PropagateEffects(NiDynamicEffectState *_pkState);
    virtual void ComputeWorldTransform();
    virtual void ComputeWorldBound();
    virtual void AddToVisibleSet(NiCamera *_pkCuller);
    virtual void ReleaseRendererData(NiRenderer *_pkRenderer);

    void Update(f32x _fTime, bool _bUpdateControllers = true);
    void UpdateFlaggedOnly(f32x _fTime);
    void RefreshProperties();
    void RefreshEffects();
    void Cull(NiCamera *_pkCuller);

    // The flags of every object below, before UpdateFlaggedOnly is used.
    void SetSelectiveUpdateFlags()
    {
        bool bSelective = false, bRigid = true;
        SetPartialUpdateFlags(bSelective, false, bRigid);
    }

    void AttachProperty(NiProperty *_pkProperty);
    void DetachProperty(NiProperty *_pkProperty);
    NiPropertyPtr RemoveProperty(i32x _iType);
    NiProperty *GetProperty(i32x _iType) const;
    void DetachAllProperties() { m_kProperties.RemoveAll(); }
    NiPropertyList &GetPropertyList() { return m_kProperties; }
    // Whether any property carries controllers.
    bool HasPropertyControllers() const;

    void SetCollisionObject(NiCollisionObject *_pkObject);
    NiCollisionObject *GetCollisionObject() const;

    NiNode *GetParent() const { return m_pkParent; }
    // Detaches the object from its old parent first.
    void SetParentNode(NiNode *_pkParent);
    // Only the node that takes the child out of its array sets this.
    void ClearParent() { m_pkParent = nullptr; }

    ui16x GetFlags() const { return m_usFlags; }
    void SetFlags(ui16x _usFlags) { m_usFlags = _usFlags; }
    bool GetAppCulled() const { return (m_usFlags & APP_CULLED_MASK) != 0; }
    void SetAppCulled(bool _b) { SetBit(APP_CULLED_MASK, _b); }
    bool GetSelectiveUpdate() const { return (m_usFlags & SELECTIVE_UPDATE_MASK) != 0; }
    bool GetSelectiveUpdateTransforms() const { return (m_usFlags & SELECTIVE_XFORMS_MASK) != 0; }
    bool GetSelectiveUpdatePropertyControllers() const { return (m_usFlags & SELECTIVE_PROP_CONTROLLER_MASK) != 0; }
    bool GetSelectiveUpdateRigid() const { return (m_usFlags & SELECTIVE_RIGID_MASK) != 0; }
    void SetSelectiveUpdate(bool _b) { SetBit(SELECTIVE_UPDATE_MASK, _b); }
    void SetSelectiveUpdateTransforms(bool _b) { SetBit(SELECTIVE_XFORMS_MASK, _b); }
    void SetSelectiveUpdatePropertyControllers(bool _b) { SetBit(SELECTIVE_PROP_CONTROLLER_MASK, _b); }
    void SetSelectiveUpdateRigid(bool _b) { SetBit(SELECTIVE_RIGID_MASK, _b); }

    const NiMatrix3 &GetRotate() const { return m_kLocal.m_Rotate; }
    const NiPoint3 &GetTranslate() const { return m_kLocal.m_Translate; }
    f32x GetScale() const { return m_kLocal.m_fScale; }
    void SetRotate(const NiMatrix3 &_rkRotate) { m_kLocal.m_Rotate = _rkRotate; }
    void SetTranslate(const NiPoint3 &_rkTranslate) { m_kLocal.m_Translate = _rkTranslate; }
    void SetScale(f32x _fScale) { m_kLocal.m_fScale = _fScale; }
    const NiTransform &GetLocalTransform() const { return m_kLocal; }
    void SetLocalTransform(const NiTransform &_rkLocal) { m_kLocal = _rkLocal; }

    const NiMatrix3 &GetWorldRotate() const { return m_kWorld.m_Rotate; }
    const NiPoint3 &GetWorldTranslate() const { return m_kWorld.m_Translate; }
    f32x GetWorldScale() const { return m_kWorld.m_fScale; }
    const NiTransform &GetWorldTransform() const { return m_kWorld; }
    const NiBound &GetWorldBound() const { return m_kWorldBound; }
    // For leaves and tests that place the sphere themselves.
    void SetWorldBound(const NiBound &_rkBound) { m_kWorldBound = _rkBound; }

    // World = parent's world x local (the local transform alone at the root).
    void ComputeWorldFromParent();
    // Scenes of old files (4.1.0.11 and before): selective update of everything below, rigid off.
    void SetOldSelectiveUpdateFlags();

protected:
    void CopyMembers(NiAVObject *_pkClone, NiCloningProcess &_rkCloning);
    void SetBit(ui16x _usMask, bool _bOn) { m_usFlags = ui16x(_bOn ? (m_usFlags | _usMask) : (m_usFlags & ~_usMask)); }
    bool HasTransformController() const;
    // Properties' controllers first when asked, then the object's own in list order.
    void RunOwnControllers(f32x _fTime, bool _bProperties);

    ui16x m_usFlags;
    NiNode *m_pkParent;
    NiBound m_kWorldBound;
    NiTransform m_kLocal;
    NiTransform m_kWorld;
    NiPropertyList m_kProperties;
    NiPointer<NiCollisionObject> m_spCollisionObject;
    // Files before 10.0.1.2: the whole converted flags word, for the billboard and camera readers.
    ui32x m_uiStreamedFlags;
    // The same word as the file stored it, for the switch node's reader.
    ui16x m_usStreamedRawFlags = 0;
};

typedef NiPointer<NiAVObject> NiAVObjectPtr;
