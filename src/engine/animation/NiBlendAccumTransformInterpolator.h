// The blend of looping motion: instead of its entries' absolute transforms it blends their
// changes since the last update and adds them up, bridging each entry's wrap from the end of
// its keys back to the start, so that a walk cycle keeps moving forward.
#pragma once
#include "engine/animation/NiBlendInterpolator.h"
#include "engine/main/NiMatrix3.h"

class NiBlendAccumTransformInterpolator : public NiBlendInterpolator
{
    NiDeclareRTTI;

public:
    struct AccumArrayItem
    {
        f32x m_fLastTime = NI_INVALID_FLOAT;
        NiQuatTransform m_kLastValue;
        NiQuatTransform m_kDeltaValue;
        NiMatrix3 m_kRefFrame = NiMatrix3::IDENTITY;

        void ClearValues();
    };

    NiBlendAccumTransformInterpolator() = default;
    NiBlendAccumTransformInterpolator(bool _bManagerControlled, f32x _fWeightThreshold, ui8x _ucArraySize);
    ~NiBlendAccumTransformInterpolator() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    using NiInterpolator::Update;
    bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiQuatTransform &_rkValue) override;
    bool IsTransformValueSupported() const override { return true; }
    ui8x AddInterpInfo(NiInterpolator *_pkInterpolator, f32x _fWeight, i8x _cPriority = 0,
                       f32x _fEaseFactor = 1.0f) override;
    NiInterpolatorPtr RemoveInterpInfo(ui8x _ucIndex) override;
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const override;
    bool ReallocateArrays() override;

    // False while nothing has been accumulated.
    virtual bool GetAccumulatedValue(NiQuatTransform &_rkValue) const;

    const AccumArrayItem *GetAccumItem(ui8x _ucIndex) const
    {
        return _ucIndex < m_ucArraySize && m_pkAccumArray ? &m_pkAccumArray[_ucIndex] : nullptr;
    }

    static NiObject *CreateObject() { return new NiBlendAccumTransformInterpolator; }

private:
    void EntryStep(ui8x _ucIndex, f32x _fTime, NiObjectNET *_pkTarget);
    bool BlendDeltas(NiQuatTransform &_rkValue);
    bool SingleUpdate(f32x _fTime, NiObjectNET *_pkTarget, NiQuatTransform &_rkValue);
    // Rotation from a frame whose rotation is _rkRotate into the accumulated frame.
    NiMatrix3 RefFrameFor(const NiQuaternion &_rkRotate) const;

    NiQuatTransform m_kAccumulatedValue;
    AccumArrayItem *m_pkAccumArray = nullptr;
    bool m_bReset = false;
};

typedef NiPointer<NiBlendAccumTransformInterpolator> NiBlendAccumTransformInterpolatorPtr;
