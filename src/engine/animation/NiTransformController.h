// Controllers of node transforms: one transform interpolator on one node, or one blend
// interpolator per node for the many nodes of a character that sequences animate together.
#pragma once
#include "engine/animation/NiInterpController.h"
#include "engine/animation/NiTransformInterpolator.h"
#include "engine/main/NiAVObject.h"

// Writes the valid parts of an animated transform into a node; a negative scale is taken as
// its size, as nodes have no mirroring.
void NiApplyTransformValue(NiAVObject *_pkTarget, const NiQuatTransform &_rkValue);

class NiTransformController : public NiSingleInterpController
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    bool AffectsTransform() const override { return true; }

    NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) override;
    void SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) override;
    NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate,
                                                 f32x _fWeightThreshold, ui8x _ucArraySize) override;
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const override;
    bool InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const override;

    static NiObject *CreateObject() { return new NiTransformController; }
};

typedef NiPointer<NiTransformController> NiTransformControllerPtr;

class NiMultiTargetTransformController : public NiInterpController
{
    NiDeclareRTTI;

public:
    NiMultiTargetTransformController() = default;
    ~NiMultiTargetTransformController() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    void Update(f32x _fTime) override;
    bool AffectsTransform() const override { return true; }
    bool AcceptsTarget(NiObjectNET *_pkTarget) override { return NiIsKindOf<NiAVObject>(_pkTarget); }

    ui16x GetInterpolatorCount() const override { return m_usNumInterps; }
    const char *GetInterpolatorID(ui16x _usIndex) override;
    // Exact comparison: another letter case is another name.
    ui16x GetInterpolatorIndex(const char *_pcID) const override;
    NiInterpolator *GetInterpolator(ui16x _usIndex) const override;
    void SetInterpolator(NiInterpolator *, ui16x) override {}
    void ResetTimeExtrema() override;
    NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) override;
    void SynchronizePoseInterpolator(NiInterpolator *, ui16x) override {}
    NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate,
                                                 f32x _fWeightThreshold, ui8x _ucArraySize) override;
    void GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime) override;
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const override;

    // Makes that many default blend interpolators and empty target entries.
    void SetNumInterpolators(ui16x _usNumInterps);
    NiAVObject *GetInterpolatorTarget(ui16x _usIndex) const
    {
        return _usIndex < m_usNumInterps ? m_ppkTargets[_usIndex] : nullptr;
    }
    void SetInterpolatorTarget(ui16x _usIndex, NiAVObject *_pkTarget)
    {
        if (_usIndex < m_usNumInterps)
            m_ppkTargets[_usIndex] = _pkTarget;
    }
    NiBlendTransformInterpolator *GetBlendInterpolator(ui16x _usIndex) const
    {
        return _usIndex < m_usNumInterps ? static_cast<NiBlendTransformInterpolator *>(m_pspBlendInterps[_usIndex])
                                         : nullptr;
    }

    static NiObject *CreateObject() { return new NiMultiTargetTransformController; }

private:
    void FreeArrays();

    // One blend per target, owned here for the controller's lifetime.
    NiPointer<NiBlendTransformInterpolator> *m_pspBlendInterps = nullptr;
    // The scene's nodes, not counted: the scene owns this controller.
    NiAVObject **m_ppkTargets = nullptr;
    ui16x m_usNumInterps = 0;
};

typedef NiPointer<NiMultiTargetTransformController> NiMultiTargetTransformControllerPtr;
