// The key-based interpolators of single values: float, point, rotation, colour, bool and
// bool timeline. Each reports its keys' value at a time, or its pose value when it has no
// keys; the key data is shared with clones, the search index is the interpolator's own.
#pragma once
#include "engine/animation/NiBoolData.h"
#include "engine/animation/NiInterpolator.h"
#include "engine/animation/NiKeyData.h"

// What differs per value type: the invalid marker, the value of a key, sampling, the stream
// form and the viewer line.
template <class V>
struct NiValueTraits;

// Validity is an exact comparison with the marker, so NI_INVALID_FLOAT cannot serve as a real
// float value.
template <>
struct NiValueTraits<f32x>
{
    typedef f32x Output;
    // The content type that GetKeyContent reports, with or without data.
    static constexpr NiAnimationKey::KeyContent CONTENT = NiAnimationKey::FLOATKEY;
    static f32x Invalid() { return NI_INVALID_FLOAT; }
    static bool IsValid(f32x _fValue) { return _fValue != NI_INVALID_FLOAT; }
    static f32x KeyValue(const NiAnimationKey *_pkKey) { return static_cast<const NiFloatKey *>(_pkKey)->m_fValue; }
    // _ruiLast is read and updated by the search, so each caller passes an index of its own that
    // belongs to these keys.
    static f32x Sample(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui32x &_ruiLast,
                       ui8x _ucSize)
    {
        return SampleFloatKeys(_fTime, _pkKeys, _eType, _uiCount, _ruiLast, _ucSize);
    }
    static void Write(f32x _fValue, f32x &_rfOut) { _rfOut = _fValue; }
    static void Load(NiStream &_rkStream, f32x &_rfValue);
    // Takes a non-const reference to share one signature with the quaternion form, which changes
    // the value; the float form leaves it alone.
    static void Save(NiStream &_rkStream, f32x &_rfValue);
    static char *ViewerString(const char *_pcLabel, f32x _fValue) { return NiGetViewerString(_pcLabel, _fValue); }
};

template <>
struct NiValueTraits<NiPoint3>
{
    typedef NiPoint3 Output;
    static constexpr NiAnimationKey::KeyContent CONTENT = NiAnimationKey::POSKEY;
    // The marker is the whole point, with all three components set to NI_INVALID_FLOAT.
    static NiPoint3 Invalid() { return NiPoint3(NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT); }
    static bool IsValid(const NiPoint3 &_rkValue) { return _rkValue != Invalid(); }
    // The cast is unchecked, here and in the other specialisations: the key must really be of this
    // content type. The value is returned as a copy, so it outlives the key array.
    static NiPoint3 KeyValue(const NiAnimationKey *_pkKey) { return static_cast<const NiPosKey *>(_pkKey)->m_kPos; }
    static NiPoint3 Sample(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui32x &_ruiLast,
                           ui8x _ucSize)
    {
        return SamplePosKeys(_fTime, _pkKeys, _eType, _uiCount, _ruiLast, _ucSize);
    }
    static void Write(const NiPoint3 &_rkValue, NiPoint3 &_rkOut) { _rkOut = _rkValue; }
    static void Load(NiStream &_rkStream, NiPoint3 &_rkValue);
    static void Save(NiStream &_rkStream, NiPoint3 &_rkValue);
    static char *ViewerString(const char *_pcLabel, const NiPoint3 &_rkValue)
    {
        return _rkValue.GetViewerString(_pcLabel);
    }
};

template <>
struct NiValueTraits<NiQuaternion>
{
    typedef NiQuaternion Output;
    static constexpr NiAnimationKey::KeyContent CONTENT = NiAnimationKey::ROTKEY;
    static NiQuaternion Invalid() { return NI_INVALID_QUATERNION; }
    static bool IsValid(const NiQuaternion &_rkValue) { return _rkValue != Invalid(); }
    // Not for Euler keys, which do not hold a quaternion; Collapse turns them away before calling
    // this.
    static NiQuaternion KeyValue(const NiAnimationKey *_pkKey)
    {
        return static_cast<const NiRotKey *>(_pkKey)->m_kQuat;
    }
    // Returns a quaternion for Euler data as well, as the key type is passed on to the sampler.
    static NiQuaternion Sample(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount,
                               ui32x &_ruiLast, ui8x _ucSize)
    {
        return SampleRotKeys(_fTime, _pkKeys, _eType, _uiCount, _ruiLast, _ucSize);
    }
    static void Write(const NiQuaternion &_rkValue, NiQuaternion &_rkOut) { _rkOut = _rkValue; }
    static void Load(NiStream &_rkStream, NiQuaternion &_rkValue);
    // Snaps tiny components to 0 first, in the interpolator too.
    static void Save(NiStream &_rkStream, NiQuaternion &_rkValue);
    static char *ViewerString(const char *_pcLabel, const NiQuaternion &_rkValue)
    {
        return _rkValue.GetViewerString(_pcLabel);
    }
};

template <>
struct NiValueTraits<NiColorA>
{
    typedef NiColorA Output;
    static constexpr NiAnimationKey::KeyContent CONTENT = NiAnimationKey::COLORKEY;
    // All four channels carry the marker, alpha included.
    static NiColorA Invalid() { return NiColorA(NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT); }
    static bool IsValid(const NiColorA &_rkValue) { return _rkValue != Invalid(); }
    static NiColorA KeyValue(const NiAnimationKey *_pkKey) { return static_cast<const NiColorKey *>(_pkKey)->m_kColor; }
    static NiColorA Sample(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui32x &_ruiLast,
                           ui8x _ucSize)
    {
        return SampleColorKeys(_fTime, _pkKeys, _eType, _uiCount, _ruiLast, _ucSize);
    }
    static void Write(const NiColorA &_rkValue, NiColorA &_rkOut) { _rkOut = _rkValue; }
    static void Load(NiStream &_rkStream, NiColorA &_rkValue);
    static void Save(NiStream &_rkStream, NiColorA &_rkValue);
    static char *ViewerString(const char *_pcLabel, const NiColorA &_rkValue)
    {
        return _rkValue.GetViewerString(_pcLabel);
    }
};

// Bool values are bytes: 0 false, 1 true, 2 invalid.
template <>
struct NiValueTraits<ui8x>
{
    // Callers get a bool, while the pose is stored as a byte to leave room for the invalid state.
    typedef bool Output;
    static constexpr NiAnimationKey::KeyContent CONTENT = NiAnimationKey::BOOLKEY;
    static ui8x Invalid() { return NiInterpolator::INVALID_BOOL; }
    static bool IsValid(ui8x _ucValue) { return _ucValue != NiInterpolator::INVALID_BOOL; }
    static ui8x KeyValue(const NiAnimationKey *_pkKey) { return static_cast<const NiBoolKey *>(_pkKey)->m_ucValue; }
    static ui8x Sample(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui32x &_ruiLast,
                       ui8x _ucSize)
    {
        // Maps the sample to 0 or 1, so sampling cannot produce the invalid marker.
        return SampleBoolKeys(_fTime, _pkKeys, _eType, _uiCount, _ruiLast, _ucSize) ? 1 : 0;
    }
    // Only 1 gives true; an invalid 2 is written as false, which matches what ReportPose does for
    // bool.
    static void Write(ui8x _ucValue, bool &_rbOut) { _rbOut = _ucValue == 1; }
    static void Load(NiStream &_rkStream, ui8x &_rucValue);
    static void Save(NiStream &_rkStream, ui8x &_rucValue);
    static char *ViewerString(const char *_pcLabel, ui8x _ucValue) { return NiGetViewerStringBool(_pcLabel, _ucValue); }
};

// The one pattern of the six classes: pose value, shared key data, last key index.
// DERIVED is the concrete class (for clones), V the pose value's type.
template <class DERIVED, class V, class DATA>
class NiTValueInterpolator : public NiKeyBasedInterpolator
{
public:
    // Public, so derived classes and the method bodies reach the value type's rules under one
    // name.
    typedef NiValueTraits<V> Traits;
    typedef typename Traits::Output Output;

    using NiInterpolator::Update;
    // Overrides just the overload whose value parameter is Output; the using line above keeps the
    // other overloads visible, which this declaration would hide.
    bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, Output &_rkValue) override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    // Turns data that holds one constant value into a pose, so later updates need no key search.
    void Collapse() override;
    void GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime) override;
    // Returns a new clone that nothing here holds on to; the caller has to take it into a smart
    // pointer.
    NiInterpolator *GetSequenceInterpolator(f32x _fStartTime, f32x _fEndTime) override;

    // There is one channel, so the queries below ignore their channel argument and give the same
    // answer for any number.
    ui16x GetKeyChannelCount() const override { return 1; }
    ui32x GetKeyCount(ui16x) const override { return m_spData ? m_spData->GetNumKeys() : 0; }
    // Without data the answers are 0 keys, NOINTERP, a null array and stride 0, so a caller
    // looping over the key count touches no key.
    NiAnimationKey::KeyType GetKeyType(ui16x) const override
    {
        return m_spData ? m_spData->GetKeyType() : NiAnimationKey::NOINTERP;
    }
    NiAnimationKey::KeyContent GetKeyContent(ui16x) const override { return Traits::CONTENT; }
    NiAnimationKey *GetKeyArray(ui16x) const override { return m_spData ? m_spData->GetKeys() : nullptr; }
    ui8x GetKeyStride(ui16x) const override { return m_spData ? m_spData->GetKeySize() : 0; }
    // Posed means no data object at all and a valid value. Data with 0 keys is not posed, even
    // though Update then reports the pose.
    bool GetChannelPosed(ui16x) const override { return !m_spData && Traits::IsValid(m_kPoseValue); }

    // Releases the key data and keeps the value.
    void SetPoseValue(const V &_rkValue)
    {
        // The data has to go, or the next Update at a new time would overwrite the pose with a
        // sample. m_fLastTime can stay, since a repeated time reads the pose directly.
        m_spData = nullptr;
        m_kPoseValue = _rkValue;
    }
    const V &GetPoseValue() const { return m_kPoseValue; }
    // May be null. The object is shared, so changing its keys through this pointer affects other
    // holders.
    DATA *GetData() const { return m_spData; }
    void SetData(DATA *_pkData)
    {
        // The pose value is kept and serves as the fallback when the new data is null or has no
        // keys.
        m_spData = _pkData;
        m_uiLastIdx = 0;
    }
    ui32x GetLastIndex() const { return m_uiLastIdx; }

protected:
    // Starts without a value: Update returns false until a pose or keys arrive.
    NiTValueInterpolator() : m_kPoseValue(Traits::Invalid()) {}
    explicit NiTValueInterpolator(const V &_rkPoseValue) : m_kPoseValue(_rkPoseValue) {}
    // The pose is invalid until the first Update samples the keys into it.
    explicit NiTValueInterpolator(DATA *_pkData) : m_kPoseValue(Traits::Invalid()), m_spData(_pkData) {}

    // Steps 3 and 4 of every update: report the pose value when it is valid.
    bool ReportPose(f32x _fTime, Output &_rkValue);
    // Protected rather than private so that the timeline class can fill its own clone type with
    // it.
    void CopyValueMembers(DERIVED *_pkClone, NiCloningProcess &_rkCloning);

    // Holds both the fixed pose and the last reported value. SaveBinary writes whatever is here,
    // so an interpolator with keys saves the value of its latest update.
    V m_kPoseValue;
    // Null means a pure pose interpolator.
    NiPointer<DATA> m_spData;
    // Kept here and not in the shared data, so two clones playing at different times do not
    // disturb each other's search. It must return to 0 whenever the keys change.
    ui32x m_uiLastIdx = 0;
};

// Passes itself as DERIVED, which lets the template create clones and name the right class in the
// viewer.
class NiFloatInterpolator : public NiTValueInterpolator<NiFloatInterpolator, f32x, NiFloatData>
{
    NiDeclareRTTI;

public:
    NiFloatInterpolator() = default;
    // Explicit, so a bare float does not turn into an interpolator by accident. A literal 0 fits
    // both this and the pointer constructor and will not compile; write 0.0f or nullptr.
    explicit NiFloatInterpolator(f32x _fPoseValue) : NiTValueInterpolator(_fPoseValue) {}
    explicit NiFloatInterpolator(NiFloatData *_pkData) : NiTValueInterpolator(_pkData) {}
    // Goes with the Update overload the class overrides; the two must agree for callers that ask
    // first.
    bool IsFloatValueSupported() const override { return true; }
    // A non-zero count hands the keys to the data (made when there is none); 0 clears them.
    void ReplaceKeys(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType);
    // Makes an empty interpolator with an invalid pose, ready for LoadBinary and LinkObject to
    // fill.
    static NiObject *CreateObject() { return new NiFloatInterpolator; }
};

class NiPoint3Interpolator : public NiTValueInterpolator<NiPoint3Interpolator, NiPoint3, NiPosData>
{
    NiDeclareRTTI;

public:
    NiPoint3Interpolator() = default;
    explicit NiPoint3Interpolator(const NiPoint3 &_rkPoseValue) : NiTValueInterpolator(_rkPoseValue) {}
    explicit NiPoint3Interpolator(NiPosData *_pkData) : NiTValueInterpolator(_pkData) {}
    bool IsPoint3ValueSupported() const override { return true; }
    static NiObject *CreateObject() { return new NiPoint3Interpolator; }
};

// Accepts data with quaternion keys or Euler keys; the latter need the separate time range below
// and are left alone by Collapse.
class NiQuaternionInterpolator : public NiTValueInterpolator<NiQuaternionInterpolator, NiQuaternion, NiRotData>
{
    NiDeclareRTTI;

public:
    NiQuaternionInterpolator() = default;
    explicit NiQuaternionInterpolator(const NiQuaternion &_rkPoseValue) : NiTValueInterpolator(_rkPoseValue) {}
    explicit NiQuaternionInterpolator(NiRotData *_pkData) : NiTValueInterpolator(_pkData) {}
    bool IsQuaternionValueSupported() const override { return true; }
    // Euler keys: over the three axes' own keys.
    void GetActiveTimeRange(f32x &_rfBeginKeyTime, f32x &_rfEndKeyTime) const override;
    static NiObject *CreateObject() { return new NiQuaternionInterpolator; }
};

class NiColorInterpolator : public NiTValueInterpolator<NiColorInterpolator, NiColorA, NiColorData>
{
    NiDeclareRTTI;

public:
    NiColorInterpolator() = default;
    explicit NiColorInterpolator(const NiColorA &_rkPoseValue) : NiTValueInterpolator(_rkPoseValue) {}
    explicit NiColorInterpolator(NiColorData *_pkData) : NiTValueInterpolator(_pkData) {}
    bool IsColorAValueSupported() const override { return true; }
    static NiObject *CreateObject() { return new NiColorInterpolator; }
};

// V is the byte and not bool, so the pose can say that no value is set.
class NiBoolInterpolator : public NiTValueInterpolator<NiBoolInterpolator, ui8x, NiBoolData>
{
    NiDeclareRTTI;

public:
    NiBoolInterpolator() = default;
    // Stores 0 or 1, so an interpolator made from a bool has a valid pose from the start, unlike
    // the default one with 2.
    explicit NiBoolInterpolator(bool _bPoseValue) : NiTValueInterpolator(ui8x(_bPoseValue ? 1 : 0)) {}
    // Picked for NiBoolData pointers. A pointer to an unrelated type converts to bool and selects
    // the pose constructor above, so check the argument's type.
    explicit NiBoolInterpolator(NiBoolData *_pkData) : NiTValueInterpolator(_pkData) {}
    bool IsBoolValueSupported() const override { return true; }
    static NiObject *CreateObject() { return new NiBoolInterpolator; }
};

// Reports a switch between two updates even when both evaluate to the same value.
class NiBoolTimelineInterpolator : public NiBoolInterpolator
{
    NiDeclareRTTI;

public:
    NiBoolTimelineInterpolator() = default;
    explicit NiBoolTimelineInterpolator(bool _bPoseValue) : NiBoolInterpolator(_bPoseValue) {}
    explicit NiBoolTimelineInterpolator(NiBoolData *_pkData) : NiBoolInterpolator(_pkData) {}

    using NiInterpolator::Update;
    // Uses the inherited pose, data and index, and adds the previous sample to its state. Its
    // result depends on the updates before it, so the same time can give different values after
    // different histories.
    bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, bool &_rbValue) override;
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    // Hides the inherited function of the same name, which would create a NiBoolInterpolator.
    static NiObject *CreateObject() { return new NiBoolTimelineInterpolator; }

private:
    ui32x m_uiPreviousIdx = 0;
    // The value the keys gave at the last sampling, not the reported one: after a switch reported
    // as 1 over a sample of 0, this holds 0. It starts at 0, so the first sample is compared with
    // false.
    ui8x m_ucPreviousValue = 0;
};

typedef NiPointer<NiFloatInterpolator> NiFloatInterpolatorPtr;
typedef NiPointer<NiBoolInterpolator> NiBoolInterpolatorPtr;
