// Switch and LOD nodes: NiSwitchNode shows only its active child and can update only that
// one, bringing the others up to date lazily through per-child update stamps; NiLODNode
// picks the active child itself from level-of-detail data, by distance (NiRangeLODData) or
// by projected screen size (NiScreenLODData).
#pragma once
#include "engine/main/NiNode.h"

class NiLODNode;

class NiSwitchNode : public NiNode
{
    NiDeclareRTTI;

public:
    NiSwitchNode();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    void RunControllers(f32x _fTime) override;
    void RecomputeNodeBound() override;
    void PropagateDown(f32x _fTime, bool _bUpdateControllers) override;
    void PropagateDownFlagged(f32x _fTime) override;
    void PropagateDownRigid(f32x _fTime) override;
    void ComputeWorldBound() override;
    // Only the active child is ever culled and drawn.
    void AddToVisibleSet(NiCamera *_pkCuller) override;
    void AttachChild(NiAVObject *_pkChild, bool _bFirstEmpty = false) override;
    // The active index becomes -1 when its child goes.
    NiAVObjectPtr DetachChild(NiAVObject *_pkChild) override;
    NiAVObjectPtr RemoveChildAt(ui32x _uiIndex) override;
    NiAVObjectPtr SetAt(ui32x _uiIndex, NiAVObject *_pkChild) override;

    // -1 for none. An index beyond the children counts as none.
    void SetIndex(i32x _iIndex) { m_iIndex = _iIndex; }
    i32x GetIndex() const { return m_iIndex; }
    NiAVObject *GetActiveChild() const;
    bool GetUpdateOnlyActiveChild() const { return (m_usSwitchFlags & UPDATE_ONLY_ACTIVE) != 0; }
    void SetUpdateOnlyActiveChild(bool _b)
    {
        m_usSwitchFlags = ui16x(_b ? (m_usSwitchFlags | UPDATE_ONLY_ACTIVE) : (m_usSwitchFlags & ~UPDATE_ONLY_ACTIVE));
    }
    ui16x GetSwitchFlags() const { return m_usSwitchFlags; }
    ui32x GetUpdateStamp() const { return m_uiUpdateStamp; }
    ui32x GetChildStamp(ui32x _uiIndex) const { return m_kChildStamps.GetAt(_uiIndex); }
    // Every child that missed updates gets the last update's time and flag.
    void UpdateOutOfDateChildren();

    static NiObject *CreateObject() { return new NiSwitchNode; }

protected:
    static constexpr ui16x UPDATE_ONLY_ACTIVE = 0x0001;

    void CopyMembers(NiSwitchNode *_pkClone, NiCloningProcess &_rkCloning);
    void SetChildStamp(ui32x _uiIndex, ui32x _uiStamp);
    void ClearChildStamp(ui32x _uiIndex);
    // After a detach: no active child unless one is still at the index.
    void CheckIndex();
    // The active child after a pass: its stamp and its sphere.
    void TakeActiveChild(NiAVObject *_pkChild);

    ui16x m_usSwitchFlags;
    i32x m_iIndex;
    f32x m_fLastTime;
    ui8x m_bLastUpdateControllers;
    ui32x m_uiUpdateStamp;
    NiTArray<ui32x> m_kChildStamps;
};

typedef NiPointer<NiSwitchNode> NiSwitchNodePtr;

class NiLODData : public NiObject
{
    NiDeclareRTTI;

public:
    // The level for the camera, -1 for none.
    virtual i32x GetLODLevel(const NiCamera *_pkCamera, NiLODNode *_pkNode) = 0;
    virtual void UpdateWorldData(NiLODNode *_pkNode) = 0;
    // A new, unshared copy.
    virtual NiLODData *Duplicate() = 0;
    virtual i32x GetLODIndex(i32x _iLevel) const = 0;

protected:
    NiLODData() = default;
};

typedef NiPointer<NiLODData> NiLODDataPtr;

class NiLODNode : public NiSwitchNode
{
    NiDeclareRTTI;

public:
    NiLODNode();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ComputeWorldTransform() override;
    // Chooses the level, stepping down to the nearest existing child, then draws it.
    void AddToVisibleSet(NiCamera *_pkCuller) override;

    NiLODData *GetLODData() const { return m_spLODData; }
    void SetLODData(NiLODData *_pkData) { m_spLODData = _pkData; }
    bool GetSelectionEnabled() const { return m_bSelectionEnabled != 0; }
    void SetSelectionEnabled(bool _b) { m_bSelectionEnabled = _b ? 1 : 0; }

    static NiObject *CreateObject() { return new NiLODNode; }

protected:
    NiLODDataPtr m_spLODData;
    ui8x m_bSelectionEnabled;
};

typedef NiPointer<NiLODNode> NiLODNodePtr;

class NiRangeLODData : public NiLODData
{
    NiDeclareRTTI;

public:
    struct Range
    {
        f32x m_fNear;
        f32x m_fFar;
        f32x m_fWorldNear;
        f32x m_fWorldFar;
    };

    NiRangeLODData();
    ~NiRangeLODData() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    i32x GetLODLevel(const NiCamera *_pkCamera, NiLODNode *_pkNode) override;
    void UpdateWorldData(NiLODNode *_pkNode) override;
    NiLODData *Duplicate() override;
    i32x GetLODIndex(i32x _iLevel) const override;
    static NiObject *CreateObject() { return new NiRangeLODData; }

    // Near and far per range; world values follow at the next world update.
    void SetRanges(ui32x _uiCount, const f32x *_pfNear, const f32x *_pfFar);
    ui32x GetRangeCount() const { return m_uiNumRanges; }
    const Range &GetRange(ui32x _uiIndex) const { return m_pkRanges[_uiIndex]; }
    const NiPoint3 &GetCenter() const { return m_kCenter; }
    void SetCenter(const NiPoint3 &_rkCenter) { m_kCenter = _rkCenter; }
    const NiPoint3 &GetWorldCenter() const { return m_kWorldCenter; }

    // The old LOD node's own fields: centre, count and near/far pairs (the count checked
    // against the bytes left). Null after a failed read.
    static NiRangeLODData *LoadOldForm(NiStream &_rkStream);

private:
    bool ReadRanges(NiStream &_rkStream);

    NiPoint3 m_kCenter;
    NiPoint3 m_kWorldCenter;
    ui32x m_uiNumRanges;
    Range *m_pkRanges;
};

typedef NiPointer<NiRangeLODData> NiRangeLODDataPtr;

class NiScreenLODData : public NiLODData
{
    NiDeclareRTTI;

public:
    NiScreenLODData();
    ~NiScreenLODData() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    i32x GetLODLevel(const NiCamera *_pkCamera, NiLODNode *_pkNode) override;
    void UpdateWorldData(NiLODNode *_pkNode) override;
    NiLODData *Duplicate() override;
    i32x GetLODIndex(i32x _iLevel) const override;
    static NiObject *CreateObject() { return new NiScreenLODData; }

    void SetProportions(ui32x _uiCount, const f32x *_pfProportions);
    ui32x GetProportionCount() const { return m_uiNumProportions; }
    f32x GetProportion(ui32x _uiIndex) const { return m_pfProportions[_uiIndex]; }
    const NiBound &GetBound() const { return m_kBound; }
    void SetBound(const NiBound &_rkBound) { m_kBound = _rkBound; }
    const NiBound &GetWorldBound() const { return m_kWorldBound; }

private:
    NiBound m_kBound;
    NiBound m_kWorldBound;
    ui32x m_uiNumProportions;
    f32x *m_pfProportions;
};

typedef NiPointer<NiScreenLODData> NiScreenLODDataPtr;
