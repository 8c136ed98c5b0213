// Nodes that change how their children are drawn: NiBSPNode draws its two half-space
// children in the order the camera's side of its plane gives; NiSortAdjustNode switches the
// renderer's sorting off, or to a sorter of its own, for its subtree only.
#pragma once
#include "engine/main/NiNode.h"
#include "engine/main/NiPlane.h"
#include "engine/main/NiRenderer.h"

class NiBSPNode : public NiNode
{
    NiDeclareRTTI;

public:
    // Two child slots that never grow: child 0 is the positive side, child 1 the negative.
    NiBSPNode();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ApplyTransform(const NiMatrix3 &_rkRotate, const NiPoint3 &_rkTranslate, bool _bOnRight) override;
    void ComputeWorldTransform() override;
    void AddToVisibleSet(NiCamera *_pkCuller) override;
    static NiObject *CreateObject() { return new NiBSPNode; }

    const NiPlane &GetModelPlane() const { return m_kModelPlane; }
    void SetModelPlane(const NiPlane &_rkPlane) { m_kModelPlane = _rkPlane; }
    const NiPlane &GetWorldPlane() const { return m_kWorldPlane; }

private:
    NiPlane m_kModelPlane;
    NiPlane m_kWorldPlane;
};

typedef NiPointer<NiBSPNode> NiBSPNodePtr;

class NiSortAdjustNode : public NiNode
{
    NiDeclareRTTI;

public:
    enum SortingMode : i32x
    {
        SORTING_INHERIT = 0,
        SORTING_OFF = 1,
        SORTING_SUBSORT = 2,
    };

    NiSortAdjustNode();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    // Changes the renderer's sorter for the subtree and puts the previous one back after it.
    void AddToVisibleSet(NiCamera *_pkCuller) override;
    static NiObject *CreateObject() { return new NiSortAdjustNode; }

    i32x GetSortingMode() const { return m_eSortingMode; }
    void SetSortingMode(i32x _eMode) { m_eSortingMode = _eMode; }
    NiAccumulator *GetAccumulator() const { return m_spAccumulator; }
    void SetAccumulator(NiAccumulator *_pkAccumulator) { m_spAccumulator = _pkAccumulator; }

private:
    i32x m_eSortingMode;
    NiAccumulatorPtr m_spAccumulator;
};

typedef NiPointer<NiSortAdjustNode> NiSortAdjustNodePtr;
