// Transform interpolation: sampling the three channels, collapsing constant channels into the
// pose, range copies for sequences and the NIF form.
#include "engine/animation/NiTransformInterpolator.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cfloat>

// Produces a node transform for a given time from a stored pose and optional shared key data.
// Update samples each channel that has keys into the stored transform, and channels without keys
// keep their pose value, so one result can mix both. The stored transform is thus pose and cache
// of the last sample at once, and the last time and three key indices go with it. ChannelData is
// the single way in for the per-channel queries, and Collapse turns channels that do not change
// into pose values. Clones share the key data, while sequence interpolators get a copy of their
// own range.
typedef NiAnimationKey NK;

NiImplementRTTI(NiTransformInterpolator, NiKeyBasedInterpolator);

NiTransformInterpolator::NiTransformInterpolator(NiTransformData *_pkData) : m_spData(_pkData)
{
}

NiTransformInterpolator::NiTransformInterpolator(const NiQuatTransform &_rkPoseValue)
    : m_kTransformValue(_rkPoseValue)
{
}

NiTransformInterpolator::~NiTransformInterpolator()
{
    m_spData = nullptr;
}

// The last-key indices refer to positions in the old arrays, so they start again at 0; an index of
// 40 would lie outside a new array of 10 keys.
void NiTransformInterpolator::SetTransformData(NiTransformData *_pkData)
{
    m_spData = _pkData;
    m_uiLastTransIdx = 0;
    m_uiLastRotIdx = 0;
    m_uiLastScaleIdx = 0;
}

// A second call with the same time skips the sampling and returns the stored transform. The result
// is written even when the method returns false, so callers must go by the return value.
bool NiTransformInterpolator::Update(f32x _fTime, NiObjectNET *, NiQuatTransform &_rkValue)
{
    bool bSampled = false;
    if (_fTime != m_fLastTime)
    {
        bSampled = true;
        if (m_spData)
        {
            ui32x uiCount;
            NK::KeyType eType;
            ui8x ucSize;
            // Sampling overwrites the stored value, so the pose of a keyed channel lasts only
            // until the first sample. The index is kept per channel because each array has its own
            // key times.
            if (NK *pkKeys = m_spData->GetPosAnim(uiCount, eType, ucSize); pkKeys && uiCount)
                m_kTransformValue.m_kTranslate =
                    SamplePosKeys(_fTime, pkKeys, eType, uiCount, m_uiLastTransIdx, ucSize);
            if (NK *pkKeys = m_spData->GetRotAnim(uiCount, eType, ucSize); pkKeys && uiCount)
                m_kTransformValue.m_kRotate = SampleRotKeys(_fTime, pkKeys, eType, uiCount, m_uiLastRotIdx, ucSize);
            if (NK *pkKeys = m_spData->GetScaleAnim(uiCount, eType, ucSize); pkKeys && uiCount)
                m_kTransformValue.m_fScale = SampleFloatKeys(_fTime, pkKeys, eType, uiCount, m_uiLastScaleIdx, ucSize);
        }
    }
    _rkValue = m_kTransformValue;
    if (m_kTransformValue.IsTransformInvalid())
        return false;
    // The time is remembered only after a usable result; after a failed one, a call with the same
    // time samples again.
    if (bSampled)
        m_fLastTime = _fTime;
    return true;
}

// The results are set to empty before anything else, so missing data or an unknown channel gives
// null, 0, NOINTERP and 0. The queries below rely on this and use their result without checking
// the pointer.
NiAnimationKey *NiTransformInterpolator::ChannelData(ui16x _usChannel, ui32x &_ruiNumKeys, NK::KeyType &_reType,
                                                     ui8x &_rucKeySize) const
{
    _ruiNumKeys = 0;
    _reType = NK::NOINTERP;
    _rucKeySize = 0;
    if (!m_spData)
        return nullptr;
    switch (_usChannel)
    {
    case POSITION:
        return m_spData->GetPosAnim(_ruiNumKeys, _reType, _rucKeySize);
    case ROTATION:
        return m_spData->GetRotAnim(_ruiNumKeys, _reType, _rucKeySize);
    case SCALE:
        return m_spData->GetScaleAnim(_ruiNumKeys, _reType, _rucKeySize);
    default:
        return nullptr;
    }
}

ui32x NiTransformInterpolator::GetKeyCount(ui16x _usChannel) const
{
    ui32x uiCount;
    NK::KeyType eType;
    ui8x ucSize;
    ChannelData(_usChannel, uiCount, eType, ucSize);
    return uiCount;
}

NK::KeyType NiTransformInterpolator::GetKeyType(ui16x _usChannel) const
{
    ui32x uiCount;
    NK::KeyType eType;
    ui8x ucSize;
    ChannelData(_usChannel, uiCount, eType, ucSize);
    return eType;
}

// Answers from the channel number alone, so it gives a content even when the channel has no keys;
// NUMKEYCONTENTS stands for an unknown channel.
NK::KeyContent NiTransformInterpolator::GetKeyContent(ui16x _usChannel) const
{
    switch (_usChannel)
    {
    case POSITION:
        return NK::POSKEY;
    case ROTATION:
        return NK::ROTKEY;
    case SCALE:
        return NK::FLOATKEY;
    default:
        return NK::NUMKEYCONTENTS;
    }
}

NiAnimationKey *NiTransformInterpolator::GetKeyArray(ui16x _usChannel) const
{
    ui32x uiCount;
    NK::KeyType eType;
    ui8x ucSize;
    return ChannelData(_usChannel, uiCount, eType, ucSize);
}

ui8x NiTransformInterpolator::GetKeyStride(ui16x _usChannel) const
{
    ui32x uiCount;
    NK::KeyType eType;
    ui8x ucSize;
    ChannelData(_usChannel, uiCount, eType, ucSize);
    return ucSize;
}

// A channel is posed when it has no keys but its stored value is valid. With 12 position keys the
// answer is false even if the translation is valid, since the keys decide the value.
bool NiTransformInterpolator::GetChannelPosed(ui16x _usChannel) const
{
    if (_usChannel > SCALE)
        return false;
    if (GetKeyCount(_usChannel) > 0)
        return false;
    switch (_usChannel)
    {
    case POSITION:
        return m_kTransformValue.IsTranslateValid();
    case ROTATION:
        return m_kTransformValue.IsRotateValid();
    default:
        return m_kTransformValue.IsScaleValid();
    }
}

NiAnimationKey *NiTransformInterpolator::GetPosData(ui32x &_ruiNumKeys, NK::KeyType &_reType, ui8x &_rucKeySize) const
{
    return ChannelData(POSITION, _ruiNumKeys, _reType, _rucKeySize);
}

NiAnimationKey *NiTransformInterpolator::GetScaleData(ui32x &_ruiNumKeys, NK::KeyType &_reType,
                                                      ui8x &_rucKeySize) const
{
    return ChannelData(SCALE, _ruiNumKeys, _reType, _rucKeySize);
}

void NiTransformInterpolator::GetActiveTimeRange(f32x &_rfBeginKeyTime, f32x &_rfEndKeyTime) const
{
    f32x fBegin = FLT_MAX, fEnd = -FLT_MAX;
    for (ui16x us = POSITION; us <= SCALE; us++)
    {
        ui32x uiCount;
        NK::KeyType eType;
        ui8x ucSize;
        NK *pkKeys = ChannelData(us, uiCount, eType, ucSize);
        f32x fFirst, fLast;
        // Rotation needs its own path because the times of Euler keys lie in the axis arrays. On
        // false, first and last are unset, so the channel must be skipped.
        if (us == ROTATION)
        {
            if (!NiGetRotKeyTimeRange(pkKeys, uiCount, eType, ucSize, fFirst, fLast))
                continue;
        }
        else
        {
            if (!pkKeys || !uiCount)
                continue;
            fFirst = pkKeys->m_fTime;
            fLast = NK::GetKeyAt(pkKeys, uiCount - 1, ucSize)->m_fTime;
        }
        if (fFirst < fBegin)
            fBegin = fFirst;
        if (fLast > fEnd)
            fEnd = fLast;
    }
    // Without any key time the start values would form a reversed range, so 0 to 0 is returned.
    if (fBegin == FLT_MAX)
    {
        fBegin = 0.0f;
        fEnd = 0.0f;
    }
    _rfBeginKeyTime = fBegin;
    _rfEndKeyTime = fEnd;
}

namespace
{
// The value a channel collapses to: true when the keys cannot change over time (none, one,
// or linear or step keys all equal to the first); the value is then the first key's, or
// left alone without keys.
template <class V, class GET>
bool CollapsibleChannel(NK *_pkKeys, ui32x _uiCount, NK::KeyType _eType, ui8x _ucSize, GET _fnValue, V &_rkValue,
                        bool &_rbHasValue)
{
    _rbHasValue = false;
    if (!_pkKeys || _uiCount == 0)
        return true;
    // This must come before the value is read and the count is tested: an Euler key has no
    // quaternion to read here, and its count does not tell how many keys the axes hold.
    if (_eType == NK::EULERKEY)
        return false;
    V kFirst = _fnValue(_pkKeys);
    if (_uiCount > 1)
    {
        // Equal keys of other types do not prove a constant channel, as tangents can move the
        // curve between them.
        if (_eType != NK::LINKEY && _eType != NK::STEPKEY)
            return false;
        for (ui32x ui = 1; ui < _uiCount; ui++)
        {
            // No tolerance is applied: scale keys 1.0, 1.0 and 1.0001 keep the channel animated.
            if (!(_fnValue(NK::GetKeyAt(_pkKeys, ui, _ucSize)) == kFirst))
                return false;
        }
    }
    _rkValue = kFirst;
    _rbHasValue = true;
    return true;
}
} // namespace

// Builds the new pose aside, channel by channel. A constant channel gives its value to the pose
// and loses its keys; a changing one keeps its keys and its current stored value. The keys are
// removed from the data object itself, so other interpolators pointing to it see the channels
// empty too.
void NiTransformInterpolator::Collapse()
{
    NiQuatTransform kPose;
    if (!m_spData)
    {
        // Nothing to collapse: the parts that are valid stay.
        if (m_kTransformValue.IsTranslateValid())
            kPose.m_kTranslate = m_kTransformValue.m_kTranslate;
        if (m_kTransformValue.IsRotateValid())
            kPose.m_kRotate = m_kTransformValue.m_kRotate;
        if (m_kTransformValue.IsScaleValid())
            kPose.m_fScale = m_kTransformValue.m_fScale;
        m_kTransformValue = kPose;
        return;
    }
    ui32x uiCount;
    NK::KeyType eType;
    ui8x ucSize;
    bool bHasValue;

    NK *pkKeys = m_spData->GetPosAnim(uiCount, eType, ucSize);
    NiPoint3 kPos;
    if (CollapsibleChannel(pkKeys, uiCount, eType, ucSize,
                           [](const NK *_pk) { return static_cast<const NiPosKey *>(_pk)->m_kPos; }, kPos, bHasValue))
    {
        // The value was copied out beforehand, so freeing the keys does not touch it. Three step
        // keys that all hold (1, 2, 3) become a translation of (1, 2, 3) and no keys.
        m_spData->ReplacePosAnim(nullptr, 0, NK::NOINTERP);
        if (bHasValue)
            kPose.m_kTranslate = kPos;
        else if (m_kTransformValue.IsTranslateValid())
            kPose.m_kTranslate = m_kTransformValue.m_kTranslate;
    }
    else if (m_kTransformValue.IsTranslateValid())
    {
        kPose.m_kTranslate = m_kTransformValue.m_kTranslate;
    }

    pkKeys = m_spData->GetRotAnim(uiCount, eType, ucSize);
    NiQuaternion kRot;
    if (CollapsibleChannel(pkKeys, uiCount, eType, ucSize,
                           [](const NK *_pk) { return static_cast<const NiRotKey *>(_pk)->m_kQuat; }, kRot, bHasValue))
    {
        m_spData->ReplaceRotAnim(nullptr, 0, NK::NOINTERP);
        if (bHasValue)
            kPose.m_kRotate = kRot;
        else if (m_kTransformValue.IsRotateValid())
            kPose.m_kRotate = m_kTransformValue.m_kRotate;
    }
    else if (m_kTransformValue.IsRotateValid())
    {
        kPose.m_kRotate = m_kTransformValue.m_kRotate;
    }

    pkKeys = m_spData->GetScaleAnim(uiCount, eType, ucSize);
    f32x fScale = 0.0f;
    if (CollapsibleChannel(pkKeys, uiCount, eType, ucSize,
                           [](const NK *_pk) { return static_cast<const NiFloatKey *>(_pk)->m_fValue; }, fScale,
                           bHasValue))
    {
        m_spData->ReplaceScaleAnim(nullptr, 0, NK::NOINTERP);
        if (bHasValue)
            kPose.m_fScale = fScale;
        else if (m_kTransformValue.IsScaleValid())
            kPose.m_fScale = m_kTransformValue.m_fScale;
    }
    else if (m_kTransformValue.IsScaleValid())
    {
        kPose.m_fScale = m_kTransformValue.m_fScale;
    }

    // With no keys left, the data is released and Update returns the pose alone. One channel with
    // keys is enough to keep it.
    if (!m_spData->GetNumPosKeys() && !m_spData->GetNumRotKeys() && !m_spData->GetNumScaleKeys())
        SetTransformData(nullptr);
    // Assigned last, because the branches above still read the previous values.
    m_kTransformValue = kPose;
}

void NiTransformInterpolator::GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime)
{
    if (m_spData)
        m_spData->GuaranteeKeysAtStartAndEnd(_fStartTime, _fEndTime);
}

// The clone first shares this object's data and then gets its own copy of the range, so the
// original keeps its keys. For a range of 2 to 5, a key at 3 lies at 1 in the result. Without data
// the clone is just the pose.
NiInterpolator *NiTransformInterpolator::GetSequenceInterpolator(f32x _fStartTime, f32x _fEndTime)
{
    NiTransformInterpolator *pkClone = static_cast<NiTransformInterpolator *>(Clone());
    if (m_spData)
        pkClone->SetTransformData(m_spData->GetSequenceData(_fStartTime, _fEndTime));
    return pkClone;
}

// The key data is shared, not copied, so edits to it show in both objects. The key indices may be
// copied along because they refer to the same arrays.
NiObject *NiTransformInterpolator::CreateClone(NiCloningProcess &_rkCloning)
{
    NiTransformInterpolator *pkClone = new NiTransformInterpolator;
    NiObject::CopyMembers(pkClone, _rkCloning);
    pkClone->m_fLastTime = m_fLastTime;
    pkClone->m_kTransformValue = m_kTransformValue;
    pkClone->m_spData = m_spData;
    pkClone->m_uiLastTransIdx = m_uiLastTransIdx;
    pkClone->m_uiLastRotIdx = m_uiLastRotIdx;
    pkClone->m_uiLastScaleIdx = m_uiLastScaleIdx;
    return pkClone;
}

void NiTransformInterpolator::LoadBinary(NiStream &_rkStream)
{
    NiKeyBasedInterpolator::LoadBinary(_rkStream);
    m_kTransformValue.LoadBinary(_rkStream);
    // The link is only noted here and resolved in LinkObject. It must be read after the pose, in
    // the order SaveBinary writes them.
    _rkStream.ReadLinkID();
}

void NiTransformInterpolator::LinkObject(NiStream &_rkStream)
{
    NiKeyBasedInterpolator::LinkObject(_rkStream);
    SetTransformData(_rkStream.GetObjectFromLinkIDAs<NiTransformData>());
}

bool NiTransformInterpolator::RegisterStreamables(NiStream &_rkStream)
{
    // A false from the base class ends the walk here, and the data is not visited.
    if (!NiKeyBasedInterpolator::RegisterStreamables(_rkStream))
        return false;
    if (m_spData)
        m_spData->RegisterStreamables(_rkStream);
    return true;
}

void NiTransformInterpolator::SaveBinary(NiStream &_rkStream)
{
    NiKeyBasedInterpolator::SaveBinary(_rkStream);
    m_kTransformValue.SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_spData);
}

// Compares the stored transform and the contents of the key data, so separate data objects with
// the same keys count as equal. The last time and key indices take no part, but an earlier Update
// can matter through the sample it stored.
bool NiTransformInterpolator::IsEqual(NiObject *_pkObject)
{
    if (!NiKeyBasedInterpolator::IsEqual(_pkObject))
        return false;
    NiTransformInterpolator *pkOther = static_cast<NiTransformInterpolator *>(_pkObject);
    if (m_kTransformValue != pkOther->m_kTransformValue)
        return false;
    // If either side lacks data, they are equal only when both do; this also keeps the call below
    // off a null pointer.
    if (!m_spData || !pkOther->m_spData)
        return !m_spData && !pkOther->m_spData;
    return m_spData->IsEqual(pkOther->m_spData);
}

void NiTransformInterpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiKeyBasedInterpolator::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTransformInterpolator::ms_RTTI.GetName()));
    m_kTransformValue.GetViewerStrings(_pkStrings);
    if (m_spData)
        m_spData->GetViewerStrings(_pkStrings);
}
