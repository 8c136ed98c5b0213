// The interpolator of node animation: a node's local translation, rotation and scale at a
// time, from the three channels of shared transform data; a channel without keys reports the
// pose's part.
#pragma once
#include "engine/animation/NiInterpolator.h"
#include "engine/animation/NiTransformData.h"

// Evaluates a node's translation, rotation and scale together: one Update call fills one
// NiQuatTransform. The state is a pose transform, a pointer to key data that other interpolators
// can hold as well, and one key index per channel. The key queries take a channel number from
// Channel, and the private ChannelData is declared as the lookup behind such a number. GetPosData
// and GetScaleData give the same kind of answer for their channel without a number.
class NiTransformInterpolator : public NiKeyBasedInterpolator
{
    NiDeclareRTTI;

public:
    // These are the channel numbers the key queries take, so each value must stay below
    // GetKeyChannelCount.
    enum Channel : ui16x
    {
        POSITION = 0,
        ROTATION = 1,
        SCALE = 2,
    };

    explicit NiTransformInterpolator(NiTransformData *_pkData = nullptr);
    explicit NiTransformInterpolator(const NiQuatTransform &_rkPoseValue);
    ~NiTransformInterpolator() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    using NiInterpolator::Update;
    bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiQuatTransform &_rkValue) override;
    bool IsTransformValueSupported() const override { return true; }
    void Collapse() override;
    void GetActiveTimeRange(f32x &_rfBeginKeyTime, f32x &_rfEndKeyTime) const override;
    void GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime) override;
    NiInterpolator *GetSequenceInterpolator(f32x _fStartTime, f32x _fEndTime) override;

    // Must match the number of Channel values; callers can then loop from 0 to 2 over the key
    // queries.
    ui16x GetKeyChannelCount() const override { return 3; }
    ui32x GetKeyCount(ui16x _usChannel) const override;
    NiAnimationKey::KeyType GetKeyType(ui16x _usChannel) const override;
    NiAnimationKey::KeyContent GetKeyContent(ui16x _usChannel) const override;
    NiAnimationKey *GetKeyArray(ui16x _usChannel) const override;
    ui8x GetKeyStride(ui16x _usChannel) const override;
    bool GetChannelPosed(ui16x _usChannel) const override;

    // All zero without data.
    NiAnimationKey *GetPosData(ui32x &_ruiNumKeys, NiAnimationKey::KeyType &_reType, ui8x &_rucKeySize) const;
    NiAnimationKey *GetScaleData(ui32x &_ruiNumKeys, NiAnimationKey::KeyType &_reType, ui8x &_rucKeySize) const;

    // Hands out a raw pointer; a caller that keeps it past this interpolator's life should hold it
    // in a NiTransformDataPtr.
    NiTransformData *GetTransformData() const { return m_spData; }
    void SetTransformData(NiTransformData *_pkData);
    const NiQuatTransform &GetPoseValue() const { return m_kTransformValue; }
    void SetPoseTranslate(const NiPoint3 &_rkTranslate) { m_kTransformValue.m_kTranslate = _rkTranslate; }
    void SetPoseRotate(const NiQuaternion &_rkRotate) { m_kTransformValue.m_kRotate = _rkRotate; }
    void SetPoseScale(f32x _fScale) { m_kTransformValue.m_fScale = _fScale; }
    // Unlike SetPoseValue of the single-value interpolators, this and the three setters above
    // leave the key data attached.
    void SetPoseValue(const NiQuatTransform &_rkValue) { m_kTransformValue = _rkValue; }

    static NiObject *CreateObject() { return new NiTransformInterpolator; }

private:
    // The data channel behind an interpolator channel (0 translation, 1 rotation, 2 scale).
    NiAnimationKey *ChannelData(ui16x _usChannel, ui32x &_ruiNumKeys, NiAnimationKey::KeyType &_reType,
                                ui8x &_rucKeySize) const;

    NiQuatTransform m_kTransformValue;
    NiTransformDataPtr m_spData;
    // The channels have separate key arrays, so one shared index would not do: translation may
    // stand at key 7 while scale has just 2 keys.
    ui32x m_uiLastTransIdx = 0;
    ui32x m_uiLastRotIdx = 0;
    ui32x m_uiLastScaleIdx = 0;
};

typedef NiPointer<NiTransformInterpolator> NiTransformInterpolatorPtr;
