// The value interpolators' update, collapse, range operations, streaming and cloning, once
// for the six classes.
#include "engine/animation/NiValueInterpolators.h"
#include "engine/animation/NiKeyEditing.h"
#include "engine/animation/NiTransformData.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cfloat>
#include <type_traits>

// Gives the single-value interpolators their shared behaviour through one template, with the
// differences per value type left to NiValueTraits. Update samples the keys into m_kPoseValue and
// ReportPose passes that value on, so the pose doubles as the cache of the last sample. Clones
// share the key data, while GetSequenceInterpolator gives its clone data of its own. Loading takes
// two steps: LoadBinary reads the pose and a link, and LinkObject turns the link into the data
// pointer. The timeline variant replaces the sampling step to catch switches that fall between two
// updates.
NiImplementRTTI(NiFloatInterpolator, NiKeyBasedInterpolator);
NiImplementRTTI(NiPoint3Interpolator, NiKeyBasedInterpolator);
NiImplementRTTI(NiQuaternionInterpolator, NiKeyBasedInterpolator);
NiImplementRTTI(NiColorInterpolator, NiKeyBasedInterpolator);
NiImplementRTTI(NiBoolInterpolator, NiKeyBasedInterpolator);
// Names NiBoolInterpolator as the parent, as in the class declaration; the template between the
// classes has no RTTI of its own.
NiImplementRTTI(NiBoolTimelineInterpolator, NiBoolInterpolator);

// ---------------------------------------------------------------------------------------
// Stream forms of the pose values

void NiValueTraits<f32x>::Load(NiStream &_rkStream, f32x &_rfValue)
{
    _rkStream.ReadFloat(_rfValue);
}
void NiValueTraits<f32x>::Save(NiStream &_rkStream, f32x &_rfValue)
{
    _rkStream.WriteFloat(_rfValue);
}
void NiValueTraits<NiPoint3>::Load(NiStream &_rkStream, NiPoint3 &_rkValue)
{
    for (i32x i = 0; i < 3; i++)
        _rkStream.ReadFloat(_rkValue[i]);
}
void NiValueTraits<NiPoint3>::Save(NiStream &_rkStream, NiPoint3 &_rkValue)
{
    for (i32x i = 0; i < 3; i++)
        _rkStream.WriteFloat(_rkValue[i]);
}
void NiValueTraits<NiQuaternion>::Load(NiStream &_rkStream, NiQuaternion &_rkValue)
{
    // The stream order is w, x, y, z; Save must write the same order.
    _rkStream.ReadFloat(_rkValue.m_fW);
    _rkStream.ReadFloat(_rkValue.m_fX);
    _rkStream.ReadFloat(_rkValue.m_fY);
    _rkStream.ReadFloat(_rkValue.m_fZ);
}
void NiValueTraits<NiQuaternion>::Save(NiStream &_rkStream, NiQuaternion &_rkValue)
{
    // Changes the caller's value before writing, which is why Save takes a non-const reference for
    // all value types.
    _rkValue.Snap();
    _rkStream.WriteFloat(_rkValue.m_fW);
    _rkStream.WriteFloat(_rkValue.m_fX);
    _rkStream.WriteFloat(_rkValue.m_fY);
    _rkStream.WriteFloat(_rkValue.m_fZ);
}
void NiValueTraits<NiColorA>::Load(NiStream &_rkStream, NiColorA &_rkValue)
{
    _rkStream.ReadFloat(_rkValue.r);
    _rkStream.ReadFloat(_rkValue.g);
    _rkStream.ReadFloat(_rkValue.b);
    _rkStream.ReadFloat(_rkValue.a);
}
void NiValueTraits<NiColorA>::Save(NiStream &_rkStream, NiColorA &_rkValue)
{
    _rkStream.WriteFloat(_rkValue.r);
    _rkStream.WriteFloat(_rkValue.g);
    _rkStream.WriteFloat(_rkValue.b);
    _rkStream.WriteFloat(_rkValue.a);
}
void NiValueTraits<ui8x>::Load(NiStream &_rkStream, ui8x &_rucValue)
{
    _rkStream.ReadUInt8(_rucValue);
}
void NiValueTraits<ui8x>::Save(NiStream &_rkStream, ui8x &_rucValue)
{
    // Writes the raw byte, so an invalid pose (2) is still invalid after loading.
    _rkStream.WriteUInt8(_rucValue);
}

namespace
{
// The member names of the viewer lines.
template <class V>
struct NiValueNames;
// The labels are fixed text for the viewer; in the template the members behind them are
// m_kPoseValue and m_spData.
template <>
struct NiValueNames<f32x>
{
    static constexpr const char *VALUE = "m_fFloatValue";
    static constexpr const char *DATA = "m_spFloatData";
};
template <>
struct NiValueNames<NiPoint3>
{
    static constexpr const char *VALUE = "m_kPoint3Value";
    static constexpr const char *DATA = "m_spPoint3Data";
};
template <>
struct NiValueNames<NiQuaternion>
{
    static constexpr const char *VALUE = "m_kQuaternionValue";
    static constexpr const char *DATA = "m_spQuaternionData";
};
template <>
struct NiValueNames<NiColorA>
{
    static constexpr const char *VALUE = "m_kColorValue";
    static constexpr const char *DATA = "m_spColorData";
};
template <>
struct NiValueNames<ui8x>
{
    static constexpr const char *VALUE = "m_bBoolValue";
    static constexpr const char *DATA = "m_spBoolData";
};
} // namespace

// ---------------------------------------------------------------------------------------
// The common pattern

template <class DERIVED, class V, class DATA>
bool NiTValueInterpolator<DERIVED, V, DATA>::ReportPose(f32x _fTime, Output &_rkValue)
{
    // An invalid pose leaves m_fLastTime alone, and for types other than bool it leaves the
    // caller's value alone too, so callers must check the result before using it.
    if (!Traits::IsValid(m_kPoseValue))
    {
        // Decided at compile time, because assigning false has to compile for the bool output
        // alone.
        if constexpr (std::is_same_v<Output, bool>)
            _rkValue = false;
        return false;
    }
    Traits::Write(m_kPoseValue, _rkValue);
    m_fLastTime = _fTime;
    return true;
}

template <class DERIVED, class V, class DATA>
bool NiTValueInterpolator<DERIVED, V, DATA>::Update(f32x _fTime, NiObjectNET *, Output &_rkValue)
{
    // A repeated time is answered from m_kPoseValue, which holds the last reported value. The
    // comparison is exact, so any other time, however close, samples again.
    if (_fTime == m_fLastTime)
    {
        Traits::Write(m_kPoseValue, _rkValue);
        return Traits::IsValid(m_kPoseValue);
    }
    // The sample overwrites the pose value. When there are no keys the pose stays as it was and is
    // what gets reported. m_uiLastIdx goes in by reference, so the next search can start where
    // this one ended.
    if (m_spData && m_spData->GetNumKeys() && m_spData->GetKeys())
        m_kPoseValue = Traits::Sample(_fTime, m_spData->GetKeys(), m_spData->GetKeyType(), m_spData->GetNumKeys(),
                                      m_uiLastIdx, m_spData->GetKeySize());
    return ReportPose(_fTime, _rkValue);
}

template <class DERIVED, class V, class DATA>
void NiTValueInterpolator<DERIVED, V, DATA>::CopyValueMembers(DERIVED *_pkClone, NiCloningProcess &_rkCloning)
{
    // Calls NiObject's version directly, so the interpolator state has to be copied by hand below;
    // a new member of the template needs a line here.
    NiObject::CopyMembers(_pkClone, _rkCloning);
    _pkClone->m_fLastTime = m_fLastTime;
    // Time and pose belong together: the clone's shortcut for a repeated time would otherwise
    // return a value not sampled at that time.
    _pkClone->m_kPoseValue = m_kPoseValue;
    // Copies the pointer, not the keys.
    _pkClone->m_spData = m_spData;
    _pkClone->m_uiLastIdx = m_uiLastIdx;
}

template <class DERIVED, class V, class DATA>
NiObject *NiTValueInterpolator<DERIVED, V, DATA>::CreateClone(NiCloningProcess &_rkCloning)
{
    // DERIVED is the class named in the template argument, so a class derived further must
    // override this to be cloned as itself.
    DERIVED *pkClone = new DERIVED;
    CopyValueMembers(pkClone, _rkCloning);
    return pkClone;
}

template <class DERIVED, class V, class DATA>
void NiTValueInterpolator<DERIVED, V, DATA>::LoadBinary(NiStream &_rkStream)
{
    NiKeyBasedInterpolator::LoadBinary(_rkStream);
    Traits::Load(_rkStream, m_kPoseValue);
    // The link is resolved later by LinkObject. Base, pose, link is also the order in which
    // SaveBinary writes.
    _rkStream.ReadLinkID();
}

template <class DERIVED, class V, class DATA>
void NiTValueInterpolator<DERIVED, V, DATA>::LinkObject(NiStream &_rkStream)
{
    NiKeyBasedInterpolator::LinkObject(_rkStream);
    m_spData = _rkStream.GetObjectFromLinkIDAs<DATA>();
    // An index kept from earlier data could lie beyond the new keys.
    m_uiLastIdx = 0;
}

template <class DERIVED, class V, class DATA>
bool NiTValueInterpolator<DERIVED, V, DATA>::RegisterStreamables(NiStream &_rkStream)
{
    // A false result from the base ends the walk before the data is reached. The data's own result
    // is not passed on.
    if (!NiKeyBasedInterpolator::RegisterStreamables(_rkStream))
        return false;
    if (m_spData)
        m_spData->RegisterStreamables(_rkStream);
    return true;
}

template <class DERIVED, class V, class DATA>
void NiTValueInterpolator<DERIVED, V, DATA>::SaveBinary(NiStream &_rkStream)
{
    NiKeyBasedInterpolator::SaveBinary(_rkStream);
    Traits::Save(_rkStream, m_kPoseValue);
    _rkStream.SaveLinkID(m_spData);
}

template <class DERIVED, class V, class DATA>
bool NiTValueInterpolator<DERIVED, V, DATA>::IsEqual(NiObject *_pkObject)
{
    if (!NiKeyBasedInterpolator::IsEqual(_pkObject))
        return false;
    NiTValueInterpolator *pkOther = static_cast<NiTValueInterpolator *>(_pkObject);
    // Compares the current pose, which may be the last sample, so two interpolators on the same
    // keys can differ once they have been updated to different times. The key index and last time
    // are not compared.
    if (!(m_kPoseValue == pkOther->m_kPoseValue))
        return false;
    if (!m_spData || !pkOther->m_spData)
        return !m_spData && !pkOther->m_spData;
    return m_spData->IsEqual(pkOther->m_spData);
}

template <class DERIVED, class V, class DATA>
void NiTValueInterpolator<DERIVED, V, DATA>::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiKeyBasedInterpolator::GetViewerStrings(_pkStrings);
    // Uses DERIVED's name, so a timeline interpolator lists the bool header here and adds its own
    // afterwards.
    _pkStrings->Add(NiGetViewerStringHeader(DERIVED::ms_RTTI.GetName()));
    _pkStrings->Add(Traits::ViewerString(NiValueNames<V>::VALUE, m_kPoseValue));
    _pkStrings->Add(NiGetViewerString(NiValueNames<V>::DATA, static_cast<const void *>(m_spData)));
}

template <class DERIVED, class V, class DATA>
void NiTValueInterpolator<DERIVED, V, DATA>::Collapse()
{
    // Collapse replaces keys that cannot change the value with a plain pose. Without data there is
    // nothing to replace.
    if (!m_spData)
        return;
    ui32x uiCount = m_spData->GetNumKeys();
    NiAnimationKey *pkKeys = m_spData->GetKeys();
    NiAnimationKey::KeyType eType = m_spData->GetKeyType();
    if (uiCount == 0 || !pkKeys)
    {
        m_spData = nullptr;
        // Empty data drops the pose as well, so Update reports false from here on.
        m_kPoseValue = Traits::Invalid();
        return;
    }
    // Must come before KeyValue, which reads a key as V's plain key type; Euler keys keep their
    // values in separate keys per axis.
    if (eType == NiAnimationKey::EULERKEY)
        return;
    // Taken by value, since the key it comes from may be freed when m_spData is released below.
    V kFirst = Traits::KeyValue(pkKeys);
    if (uiCount > 1)
    {
        // Equal key values prove a constant curve just for linear and step keys. Linear keys 2, 2,
        // 2 collapse to the pose 2; 2, 2, 3 keep their data. A single key of any type but Euler
        // collapses without this test.
        if (eType != NiAnimationKey::LINKEY && eType != NiAnimationKey::STEPKEY)
            return;
        ui8x ucSize = m_spData->GetKeySize();
        for (ui32x ui = 1; ui < uiCount; ui++)
        {
            if (!(Traits::KeyValue(NiAnimationKey::GetKeyAt(pkKeys, ui, ucSize)) == kFirst))
                return;
        }
    }
    m_spData = nullptr;
    m_kPoseValue = kFirst;
}

template <class DERIVED, class V, class DATA>
void NiTValueInterpolator<DERIVED, V, DATA>::GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime)
{
    // Works on the data object itself, not on a copy, so interpolators sharing it are affected as
    // well.
    if (m_spData)
        m_spData->GuaranteeKeysAtStartAndEnd(_fStartTime, _fEndTime);
}

template <class DERIVED, class V, class DATA>
NiInterpolator *NiTValueInterpolator<DERIVED, V, DATA>::GetSequenceInterpolator(f32x _fStartTime, f32x _fEndTime)
{
    DERIVED *pkClone = static_cast<DERIVED *>(Clone());
    if (m_spData)
    {
        // The local pointer holds the returned object until the clone has taken its own reference.
        // The cast to DATA is unchecked and needs GetSequenceData to return the same data class.
        NiPointer<NiObject> spCopy = m_spData->GetSequenceData(_fStartTime, _fEndTime);
        pkClone->m_spData = static_cast<DATA *>(static_cast<NiObject *>(spCopy));
        // The copied index counts in the source's full key array, not in the keys made for this
        // range.
        pkClone->m_uiLastIdx = 0;
    }
    return pkClone;
}

// The method bodies exist only in this source file, so each combination must be instantiated here;
// a new value type without such a line fails to link. The timeline class needs none, as it
// inherits the bool one.
template class NiTValueInterpolator<NiFloatInterpolator, f32x, NiFloatData>;
template class NiTValueInterpolator<NiPoint3Interpolator, NiPoint3, NiPosData>;
template class NiTValueInterpolator<NiQuaternionInterpolator, NiQuaternion, NiRotData>;
template class NiTValueInterpolator<NiColorInterpolator, NiColorA, NiColorData>;
template class NiTValueInterpolator<NiBoolInterpolator, ui8x, NiBoolData>;

// ---------------------------------------------------------------------------------------
// Class-specific parts

void NiFloatInterpolator::ReplaceKeys(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType)
{
    if (_uiNumKeys)
    {
        // Existing data is changed in place, so clones sharing it get the new keys too, while only
        // this interpolator's index is reset.
        if (!m_spData)
            m_spData = new NiFloatData;
        m_spData->ReplaceAnim(_pkKeys, _uiNumKeys, _eType);
        m_uiLastIdx = 0;
    }
    else if (m_spData)
    {
        // The data object stays, without keys, and both _pkKeys and _eType are ignored. Update
        // then falls back to the pose value, yet GetChannelPosed stays false because m_spData is
        // still set.
        m_spData->ReplaceAnim(nullptr, 0, NiAnimationKey::NOINTERP);
    }
}

void NiQuaternionInterpolator::GetActiveTimeRange(f32x &_rfBeginKeyTime, f32x &_rfEndKeyTime) const
{
    // Set first, so an interpolator without data reports the range 0 to 0.
    _rfBeginKeyTime = 0.0f;
    _rfEndKeyTime = 0.0f;
    if (m_spData)
        NiGetRotKeyTimeRange(m_spData->GetKeys(), m_spData->GetNumKeys(), m_spData->GetKeyType(),
                             m_spData->GetKeySize(), _rfBeginKeyTime, _rfEndKeyTime);
}

bool NiBoolTimelineInterpolator::Update(f32x _fTime, NiObjectNET *_pkInterpTarget, bool &_rbValue)
{
    // A repeated time must take the base path: it returns the stored result, so a reported switch
    // reads the same when asked twice. Without keys the base reports the pose.
    if (_fTime == m_fLastTime || !m_spData || !m_spData->GetNumKeys() || !m_spData->GetKeys())
        return NiBoolInterpolator::Update(_fTime, _pkInterpTarget, _rbValue);
    NiAnimationKey *pkKeys = m_spData->GetKeys();
    ui32x uiCount = m_spData->GetNumKeys();
    ui8x ucSize = m_spData->GetKeySize();
    // Saved before Sample moves m_uiLastIdx; the two indices bound the keys passed since the last
    // update.
    ui32x uiP = m_uiLastIdx;
    ui8x ucV = Traits::Sample(_fTime, pkKeys, m_spData->GetKeyType(), uiCount, m_uiLastIdx, ucSize);
    ui32x uiN = m_uiLastIdx;
    ui8x ucResult = ucV;
    // When the value differs from the previous sample, the switch already shows in the result and
    // no search is needed.
    if (ucV == m_ucPreviousValue)
    {
        // A key of the opposite value passed since the last update: the switch is reported.
        auto kOpposite = [&](ui32x _uiFrom, ui32x _uiTo) {
            for (ui32x ui = _uiFrom; ui < _uiTo && ui < uiCount; ui++)
            {
                if ((static_cast<const NiBoolKey *>(NiAnimationKey::GetKeyAt(pkKeys, ui, ucSize))->m_ucValue != 0) !=
                    (ucV != 0))
                    return true;
            }
            return false;
        };
        bool bSwitched = false;
        // Forward case: with key values 0, 1, 0 and the index going from 0 to 2, key 1 is tested
        // and found opposite, so 1 is reported although the sample is 0. The end key uiN is left
        // out.
        if (uiP < uiN)
            bSwitched = kOpposite(uiP + 1, uiN);
        else if (uiP > uiN)
            bSwitched = kOpposite(uiP + 1, uiCount) || kOpposite(0, uiN);
        if (bSwitched)
            ucResult = ucV ? 0 : 1;
    }
    m_uiPreviousIdx = uiP;
    // The pose gets the reported value, while the next line keeps the sampled one. A switch is
    // therefore reported for one time only, and the next update compares with what the keys really
    // said.
    m_kPoseValue = ucResult;
    m_ucPreviousValue = ucV;
    return ReportPose(_fTime, _rbValue);
}

NiObject *NiBoolTimelineInterpolator::CreateClone(NiCloningProcess &_rkCloning)
{
    // The inherited version would create a NiBoolInterpolator and lose the timeline behaviour.
    NiBoolTimelineInterpolator *pkClone = new NiBoolTimelineInterpolator;
    CopyValueMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiBoolTimelineInterpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiBoolInterpolator::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBoolTimelineInterpolator::ms_RTTI.GetName()));
}
