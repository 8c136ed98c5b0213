// NiNode: the interior scene-graph object that owns its children (an array whose empty slots
// keep the other children's indexes) and lists the dynamic effects attached to it;
// NiBillboardNode: a node that turns its subtree towards the camera that culls it.
#pragma once
#include "engine/main/NiAVObject.h"
#include "engine/main/NiTArray.h"

class NiDynamicEffect;

typedef NiTPointerList<NiDynamicEffect *> NiDynamicEffectList;

class NiNode : public NiAVObject
{
    NiDeclareRTTI;

public:
    explicit NiNode(ui32x _uiInitialChildren = 0);
    ~NiNode() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    void RunControllers(f32x _fTime) override;
    void RecomputeNodeBound() override;
    void ApplyTransform(const NiMatrix3 &_rkRotate, const NiPoint3 &_rkTranslate, bool _bOnRight) override;
    NiAVObject *FindByName(const char *_pcName) override;
    void SetPartialUpdateFlags(bool &_rbSelective, bool _bTransforms, bool &_rbRigid) override;
    void PropagateDown(f32x _fTime, bool _bUpdateControllers) override;
    void PropagateDownFlagged(f32x _fTime) override;
    void PropagateDownRigid(f32x _fTime) override;
    void PropagateProperties(NiPropertyState *_pkState) override;
    void PropagateEffects(NiDynamicEffectState *_pkState) override;
    void ComputeWorldBound() override;
    void AddToVisibleSet(NiCamera *_pkCuller) override;
    void ReleaseRendererData(NiRenderer *_pkRenderer) override;

    // Null is ignored, and so is a child the array cannot store (it does not grow and has no
    // free slot); otherwise the child leaves its old parent first.
    virtual void AttachChild(NiAVObject *_pkChild, bool _bFirstEmpty = false);
    virtual NiAVObjectPtr DetachChild(NiAVObject *_pkChild);
    // Null beyond the high-water size.
    virtual NiAVObjectPtr RemoveChildAt(ui32x _uiIndex);
    // Returns the former occupant; null when the index was at or beyond the high-water size.
    // An index beyond the capacity of an array that does not grow stores nothing.
    virtual NiAVObjectPtr SetAt(ui32x _uiIndex, NiAVObject *_pkChild);
    // The children's current spheres up to the root.
    virtual void PropagateUp();

    ui32x GetSlotCount() const { return m_kChildren.GetSize(); }
    // Moves the children down over the empty slots and drops the empty slots at the end.
    void CompactChildArray() { m_kChildren.Compact(); }
    ui32x GetChildCount() const { return m_kChildren.GetUsedCount(); }
    NiAVObject *GetAt(ui32x _uiIndex) const { return _uiIndex < m_kChildren.GetSize() ? m_kChildren.GetAt(_uiIndex).GetRaw() : nullptr; }
    ui32x GetChildCapacity() const { return m_kChildren.GetCapacity(); }
    // Makes room for at least this many child slots at once (never shrinks), so a caller that
    // knows how many children follow does not regrow the array one slot at a time. An array
    // made not to grow keeps its capacity.
    void SetChildCapacity(ui32x _uiCapacity)
    {
        if (m_kChildren.GetGrowBy() && _uiCapacity > m_kChildren.GetCapacity())
            m_kChildren.SetSize(_uiCapacity);
    }

    void AttachEffect(NiDynamicEffect *_pkEffect);
    void DetachEffect(NiDynamicEffect *_pkEffect);
    void ClearEffects();
    const NiDynamicEffectList &GetEffectList() const { return m_kEffects; }
    // Called by the effect when it adds or removes this node.
    void AddEffectEntry(NiDynamicEffect *_pkEffect);
    void RemoveEffectEntry(NiDynamicEffect *_pkEffect);

    // The node's own change of the states it hands its children (no recursion).
    NiPropertyState *ApplyOwnProperties(NiPropertyState *_pkState, bool _bCopy);
    NiDynamicEffectState *ApplyOwnEffects(NiDynamicEffectState *_pkState);
    bool CanStoreChild(bool _bFirstEmpty) const;
    // Whether the object is this node or lies above it (a child link to it would loop).
    bool IsSelfOrAncestor(const NiAVObject *_pkObject) const;

    const NiBound &GetModelBound() const { return m_kModelBound; }

    static NiObject *CreateObject() { return new NiNode; }

protected:
    void CopyMembers(NiNode *_pkClone, NiCloningProcess &_rkCloning);
    // Merges one child's sphere into the node's world sphere (none yet when the radius is 0).
    void MergeChildBound(const NiAVObject *_pkChild);

    NiTObjectArray<NiAVObject> m_kChildren;
    NiDynamicEffectList m_kEffects;
    NiBound m_kModelBound;
};

typedef NiPointer<NiNode> NiNodePtr;

class NiBillboardNode : public NiNode
{
    NiDeclareRTTI;

public:
    enum FaceMode
    {
        ALWAYS_FACE_CAMERA = 0,
        ROTATE_ABOUT_UP = 1,
        RIGID_FACE_CAMERA = 2,
        ALWAYS_FACE_CENTER = 3,
        RIGID_FACE_CENTER = 4,
    };

    NiBillboardNode();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    void PropagateDown(f32x _fTime, bool _bUpdateControllers) override;
    void PropagateDownFlagged(f32x _fTime) override;
    void PropagateDownRigid(f32x _fTime) override;
    void ComputeWorldBound() override;
    void AddToVisibleSet(NiCamera *_pkCuller) override;

    FaceMode GetMode() const { return FaceMode(m_usBillboardFlags & 0x7); }
    void SetMode(FaceMode _eMode) { m_usBillboardFlags = ui16x((m_usBillboardFlags & ~0x7) | (ui16x(_eMode) & 0x7)); }
    ui16x GetBillboardFlags() const { return m_usBillboardFlags; }

    // Turns the node towards the camera and carries its children with it.
    void RotateToCamera(const NiCamera *_pkCamera);

    static NiObject *CreateObject() { return new NiBillboardNode; }

private:
    ui16x m_usBillboardFlags;
    f32x m_fLastUpdateTime;
    bool m_bUpdateControllers;
};

typedef NiPointer<NiBillboardNode> NiBillboardNodePtr;
