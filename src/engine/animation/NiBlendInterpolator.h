// Blend interpolators: the entries that sequences add (interpolator, weight, priority, ease)
// and their normalised weights, and the six classes that mix the entries' values. With one
// entry the blend asks that entry directly.
#pragma once
#include "engine/animation/NiInterpolator.h"

// Mixes the values of several interpolators into one: the base class keeps the slots, the
// priorities and the cached weight sums, while each derived class adds the Update for one value
// type and decides which interpolators it accepts. Slots are addressed by a ui8x index, which the
// inline accessors test against the array size. Changing the weight threshold or the
// highest-weight flag goes through InvalidateWeights. Under manager control the blend is evaluated
// at times stored in its own fields, not at the time passed to Update.
class NiBlendInterpolator : public NiInterpolator
{
    NiDeclareRTTI;

public:
    // A slot as first built has no interpolator, zero weights and no valid time. Its smart pointer
    // keeps the interpolator alive, which the raw m_pkSingleInterpolator does not.
    struct InterpArrayItem
    {
        NiInterpolatorPtr m_spInterpolator;
        f32x m_fWeight = 0.0f;
        f32x m_fNormalizedWeight = 0.0f;
        i8x m_cPriority = 0;
        f32x m_fEaseFactor = 0.0f;
        // Read through EntryTime when the blend is manager controlled; it stays NI_INVALID_FLOAT
        // until a time is stored.
        f32x m_fUpdateTime = NI_INVALID_FLOAT;

        void Clear();
    };

    // Each mask is one bit of m_ucFlags, so they combine freely: 0x05 has the first and third set
    // and the second clear.
    static constexpr ui8x MANAGER_CONTROLLED_MASK = 0x01;
    static constexpr ui8x ONLY_USE_HIGHEST_WEIGHT_MASK = 0x02;
    static constexpr ui8x COMPUTE_NORMALIZED_WEIGHTS_MASK = 0x04;
    // Never a usable index: the array size is a ui8x too, so it is at most 255 and the last slot
    // at most 254. The accessors' range test therefore turns 255 away at every size.
    static constexpr ui8x INVALID_INDEX = 255;
    // The smallest i8x, so no priority lies below it. An entry may really have this priority, so
    // the value alone does not tell "no entry" from "lowest entry".
    static constexpr i8x LOWEST_PRIORITY = -128;

    ~NiBlendInterpolator() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    void Collapse() override;
    void GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime) override;
    bool AlwaysUpdate() const override;

    // The entry's index, 255 when the array cannot take another entry.
    virtual ui8x AddInterpInfo(NiInterpolator *_pkInterpolator, f32x _fWeight, i8x _cPriority = 0,
                               f32x _fEaseFactor = 1.0f);
    // The result is a smart pointer, so an interpolator handed back lives on with the caller even
    // if the slot was its last holder.
    virtual NiInterpolatorPtr RemoveInterpInfo(ui8x _ucIndex);
    virtual bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const = 0;
    // Grows the array by ms_ucArrayGrowBy free entries; false when it cannot.
    virtual bool ReallocateArrays();

    // The value comes first and the index last. Both are arithmetic types that convert silently,
    // so swapped arguments still compile: SetWeight(2, 0.5f) would mean weight 2.0 for index 0.
    void SetWeight(f32x _fWeight, ui8x _ucIndex);
    void SetEaseFactor(f32x _fEaseFactor, ui8x _ucIndex);
    void SetTime(f32x _fTime, ui8x _ucIndex);
    f32x GetTime(ui8x _ucIndex) const;
    ui8x GetHighestWeightedIndex() const;
    void ComputeNormalizedWeights();

    bool GetManagerControlled() const { return (m_ucFlags & MANAGER_CONTROLLED_MASK) != 0; }
    // Leaves the weights as they are, unlike the two setters below: this flag only switches where
    // EntryTime and SingleTime take their time from.
    void SetManagerControlled(bool _bOn) { SetFlag(MANAGER_CONTROLLED_MASK, _bOn); }
    bool GetOnlyUseHighestWeight() const { return (m_ucFlags & ONLY_USE_HIGHEST_WEIGHT_MASK) != 0; }
    void SetOnlyUseHighestWeight(bool _bOn)
    {
        SetFlag(ONLY_USE_HIGHEST_WEIGHT_MASK, _bOn);
        // The flag decides how the entries count, so weights worked out under the old setting must
        // not be used again.
        InvalidateWeights();
    }
    f32x GetWeightThreshold() const { return m_fWeightThreshold; }
    void SetWeightThreshold(f32x _fThreshold)
    {
        m_fWeightThreshold = _fThreshold;
        // Runs even when the threshold is set to the value it already had.
        InvalidateWeights();
    }
    // This is the bound for indices, free slots included; GetInterpCount is a separate number and
    // no limit for a loop over slots.
    ui8x GetArraySize() const { return m_ucArraySize; }
    ui8x GetInterpCount() const { return m_ucInterpCount; }
    ui8x GetSingleIndex() const { return m_ucSingleIdx; }
    NiInterpolator *GetSingleInterpolator() const { return m_pkSingleInterpolator; }
    i8x GetHighPriority() const { return m_cHighPriority; }
    i8x GetNextHighPriority() const { return m_cNextHighPriority; }
    // The pointer leads into the array itself, so do not keep it across a call that can grow the
    // array, such as AddInterpInfo.
    const InterpArrayItem *GetItem(ui8x _ucIndex) const
    {
        return _ucIndex < m_ucArraySize ? &m_pkInterpArray[_ucIndex] : nullptr;
    }
    NiInterpolator *GetInterpolator(ui8x _ucIndex) const
    {
        // The cast gives both branches the same raw pointer type. A null result means either an
        // index out of range or a slot without an interpolator.
        return _ucIndex < m_ucArraySize ? static_cast<NiInterpolator *>(m_pkInterpArray[_ucIndex].m_spInterpolator)
                                        : nullptr;
    }
    // Returns the stored value without recomputing it, so it is only as fresh as the last
    // normalisation. An index out of range gives 0, just like an entry without weight.
    f32x GetNormalizedWeight(ui8x _ucIndex) const
    {
        return _ucIndex < m_ucArraySize ? m_pkInterpArray[_ucIndex].m_fNormalizedWeight : 0.0f;
    }

    static ui8x ms_ucArrayGrowBy;

protected:
    NiBlendInterpolator() = default;
    NiBlendInterpolator(bool _bManagerControlled, f32x _fWeightThreshold, ui8x _ucArraySize);

    void CopyMembers(NiBlendInterpolator *_pkClone, NiCloningProcess &_rkCloning);
    // Clearing keeps the other bits: flags 0x07 with mask 0x02 switched off give 0x07 & ~0x02 =
    // 0x05. The operators work on int, hence the cast back to ui8x.
    void SetFlag(ui8x _ucMask, bool _bOn) { m_ucFlags = ui8x(_bOn ? (m_ucFlags | _ucMask) : (m_ucFlags & ~_ucMask)); }
    void InvalidateWeights();
    void InsertPriority(i8x _cPriority);
    // The time an entry (or the single entry) is evaluated at for an update at _fTime.
    f32x EntryTime(const InterpArrayItem &_rkItem, f32x _fTime) const
    {
        // With manager control on, an entry whose stored time is 1.5 is evaluated at 1.5 even if
        // the update runs at 4.0.
        return GetManagerControlled() ? _rkItem.m_fUpdateTime : _fTime;
    }
    // Does not look at the slot, so a new time for the single entry has to reach m_fSingleTime as
    // well.
    f32x SingleTime(f32x _fTime) const { return GetManagerControlled() ? m_fSingleTime : _fTime; }
    // True when this blend can be reached through the entries of the interpolator.
    bool IsReachedFrom(NiInterpolator *_pkInterpolator, ui32x _uiDepth) const;

    ui8x m_ucFlags = 0;
    ui8x m_ucArraySize = 0;
    ui8x m_ucInterpCount = 0;
    ui8x m_ucSingleIdx = INVALID_INDEX;
    i8x m_cHighPriority = LOWEST_PRIORITY;
    i8x m_cNextHighPriority = LOWEST_PRIORITY;
    InterpArrayItem *m_pkInterpArray = nullptr;
    // A borrowed pointer: it must be reset when the slot that holds the interpolator lets go of
    // it.
    NiInterpolator *m_pkSingleInterpolator = nullptr;
    f32x m_fWeightThreshold = 0.0f;
    f32x m_fSingleTime = NI_INVALID_FLOAT;
    // NI_INVALID_FLOAT marks a sum that has not been worked out, which a plain 0 could not, as 0
    // is also the sum of weightless entries.
    f32x m_fHighSumOfWeights = NI_INVALID_FLOAT;
    f32x m_fNextHighSumOfWeights = NI_INVALID_FLOAT;
    f32x m_fHighEaseFactor = NI_INVALID_FLOAT;
};

typedef NiPointer<NiBlendInterpolator> NiBlendInterpolatorPtr;

// Adds no field of its own, so it needs no SaveBinary or IsEqual beyond the base class, unlike the
// five classes below.
class NiBlendTransformInterpolator : public NiBlendInterpolator
{
    NiDeclareRTTI;

public:
    NiBlendTransformInterpolator() = default;
    NiBlendTransformInterpolator(bool _bManagerControlled, f32x _fWeightThreshold, ui8x _ucArraySize)
        : NiBlendInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize)
    {
    }
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    using NiInterpolator::Update;
    // Declaring one Update hides the inherited overloads of that name; the using line above keeps
    // them callable on this type. The other blends do the same.
    bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiQuatTransform &_rkValue) override;
    bool IsTransformValueSupported() const override { return true; }
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const override;
    // The blend starts with no slots and no flags set, ready to be filled by LoadBinary or
    // AddInterpInfo.
    static NiObject *CreateObject() { return new NiBlendTransformInterpolator; }
};

class NiBlendQuaternionInterpolator : public NiBlendInterpolator
{
    NiDeclareRTTI;

public:
    NiBlendQuaternionInterpolator() = default;
    NiBlendQuaternionInterpolator(bool _bManagerControlled, f32x _fWeightThreshold, ui8x _ucArraySize)
        : NiBlendInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize)
    {
    }
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    using NiInterpolator::Update;
    bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiQuaternion &_rkValue) override;
    bool IsQuaternionValueSupported() const override { return true; }
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const override;
    static NiObject *CreateObject() { return new NiBlendQuaternionInterpolator; }

    // The invalid constant itself says that there is no value yet, so no flag is kept beside it. A
    // field added here must also be handled in loading, saving, comparing and cloning.
    NiQuaternion m_kQuaternionValue = NI_INVALID_QUATERNION;
};

class NiBlendPoint3Interpolator : public NiBlendInterpolator
{
    NiDeclareRTTI;

public:
    NiBlendPoint3Interpolator() = default;
    NiBlendPoint3Interpolator(bool _bManagerControlled, f32x _fWeightThreshold, ui8x _ucArraySize)
        : NiBlendInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize)
    {
    }
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    using NiInterpolator::Update;
    bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiPoint3 &_rkValue) override;
    bool IsPoint3ValueSupported() const override { return true; }
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const override;
    static NiObject *CreateObject() { return new NiBlendPoint3Interpolator; }

    NiPoint3 m_kPoint3Value = NiPoint3(NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT);
    // Kept beside the value, so validity need not be read from the three components.
    bool m_bValidValue = false;
};

class NiBlendFloatInterpolator : public NiBlendInterpolator
{
    NiDeclareRTTI;

public:
    NiBlendFloatInterpolator() = default;
    NiBlendFloatInterpolator(bool _bManagerControlled, f32x _fWeightThreshold, ui8x _ucArraySize)
        : NiBlendInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize)
    {
    }
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    using NiInterpolator::Update;
    bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, f32x &_rfValue) override;
    bool IsFloatValueSupported() const override { return true; }
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const override;
    static NiObject *CreateObject() { return new NiBlendFloatInterpolator; }

    // Like the quaternion blend, this one marks a missing value with the invalid constant alone.
    f32x m_fFloatValue = NI_INVALID_FLOAT;
};

class NiBlendColorInterpolator : public NiBlendInterpolator
{
    NiDeclareRTTI;

public:
    NiBlendColorInterpolator() = default;
    NiBlendColorInterpolator(bool _bManagerControlled, f32x _fWeightThreshold, ui8x _ucArraySize)
        : NiBlendInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize)
    {
    }
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    using NiInterpolator::Update;
    bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiColorA &_rkValue) override;
    bool IsColorAValueSupported() const override { return true; }
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const override;
    static NiObject *CreateObject() { return new NiBlendColorInterpolator; }

    NiColorA m_kColorValue = NiColorA(NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT);
    // Starts false, in step with the four invalid components above.
    bool m_bValidValue = false;
};

class NiBlendBoolInterpolator : public NiBlendInterpolator
{
    NiDeclareRTTI;

public:
    NiBlendBoolInterpolator() = default;
    NiBlendBoolInterpolator(bool _bManagerControlled, f32x _fWeightThreshold, ui8x _ucArraySize)
        : NiBlendInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize)
    {
    }
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    using NiInterpolator::Update;
    bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, bool &_rbValue) override;
    bool IsBoolValueSupported() const override { return true; }
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const override;
    static NiObject *CreateObject() { return new NiBlendBoolInterpolator; }

    // A ui8x and not a bool because it has three states: false, true and INVALID_BOOL. Test for
    // the last before converting, since a bool cannot carry it.
    ui8x m_bBoolValue = INVALID_BOOL;
};
