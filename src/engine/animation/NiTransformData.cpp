// Transform key data: three owned channels, their NIF form and range edits.
#include "engine/animation/NiTransformData.h"
#include "engine/animation/NiKeyData.h"
#include "engine/animation/NiKeyEditing.h"
#include "engine/main/NiStream.h"
#include <cfloat>

// Holds the keys of a node animation as three channels, visited by index in the fixed order
// rotation, position, scale. Set and Replace record an array's pointer, count, type and key size
// together, and Replace also frees the array it displaces. Loading, range extraction and the
// destructor go through Replace, while GuaranteeKeysAtStartAndEnd hands a channel to
// CoverKeyTimeRange and then calls Set to bring its fields back in step. The stream holds the
// channels in the same order, so loading and saving must loop alike.
typedef NiAnimationKey NK;
typedef NiKeyFunctionTables NT;

NiImplementRTTI(NiTransformData, NiObject);

// The keys must be in time order, as only the first and last are looked at. On false the two
// results stay unwritten, so a caller must test the return value before using them.
bool NiGetRotKeyTimeRange(const NK *_pkKeys, ui32x _uiNumKeys, NK::KeyType _eType, ui8x _ucKeySize, f32x &_rfBegin,
                          f32x &_rfEnd)
{
    if (!_pkKeys || _uiNumKeys == 0)
        return false;
    if (_eType != NK::EULERKEY)
    {
        _rfBegin = _pkKeys->m_fTime;
        _rfEnd = NK::GetKeyAt(_pkKeys, _uiNumKeys - 1, _ucKeySize)->m_fTime;
        return true;
    }
    // An Euler channel points to one key object with three separate key arrays, so the count and
    // key size passed in say nothing about the axes.
    const NiEulerRotKey &rkKey = *static_cast<const NiEulerRotKey *>(_pkKeys);
    f32x fBegin = FLT_MAX, fEnd = -FLT_MAX;
    // Takes the union of the axes: keys from 0.5 to 2 on one axis, none on the next and 0 to 1.5
    // on the last give 0 to 2.
    for (ui32x uc = 0; uc < 3; uc++)
    {
        if (rkKey.m_auiNumKeys[uc] == 0 || !rkKey.m_apkKeys[uc])
            continue;
        f32x fFirst = rkKey.m_apkKeys[uc]->m_fTime;
        f32x fLast =
            NK::GetKeyAt(rkKey.m_apkKeys[uc], rkKey.m_auiNumKeys[uc] - 1, rkKey.m_aucKeySize[uc])->m_fTime;
        if (fFirst < fBegin)
            fBegin = fFirst;
        if (fLast > fEnd)
            fEnd = fLast;
    }
    if (fBegin == FLT_MAX)
        return false;
    _rfBegin = fBegin;
    _rfEnd = fEnd;
    return true;
}

// Frees nothing: the pointer held before is overwritten. The key size is looked up from content
// and type, so callers cannot pass one that disagrees with them.
void NiTransformData::Channel::Set(NK *_pkKeys, ui32x _uiNumKeys, NK::KeyType _eType)
{
    if (_pkKeys && _uiNumKeys)
    {
        m_pkKeys = _pkKeys;
        m_uiNumKeys = _uiNumKeys;
        m_eType = _eType;
        m_ucKeySize = NT::KeySize(m_eContent, _eType);
    }
    else
    {
        m_pkKeys = nullptr;
        m_uiNumKeys = 0;
        m_eType = NK::NOINTERP;
        m_ucKeySize = 0;
    }
}

// The old array must go before Set runs, because DeleteKeys needs the type that array was stored
// with. Passing the current array again skips the freeing, so its type can be set anew without
// losing the keys.
void NiTransformData::Channel::Replace(NK *_pkKeys, ui32x _uiNumKeys, NK::KeyType _eType)
{
    // The Euler key's destructor frees its three axis arrays with it.
    if (m_pkKeys != _pkKeys)
        NT::DeleteKeys(m_eContent, m_eType, m_pkKeys);
    m_pkKeys = nullptr;
    Set(_pkKeys, _uiNumKeys, _eType);
}

// Frees whatever each channel holds now, including arrays that came in through SetPosAnim or
// SetScaleAnim.
NiTransformData::~NiTransformData()
{
    m_kRot.Replace(nullptr, 0, NK::NOINTERP);
    m_kPos.Replace(nullptr, 0, NK::NOINTERP);
    m_kScale.Replace(nullptr, 0, NK::NOINTERP);
}

void NiTransformData::ReplaceRotAnim(NK *_pkKeys, ui32x _uiNumKeys, NK::KeyType _eType)
{
    m_kRot.Replace(_pkKeys, _uiNumKeys, _eType);
}
void NiTransformData::ReplacePosAnim(NK *_pkKeys, ui32x _uiNumKeys, NK::KeyType _eType)
{
    m_kPos.Replace(_pkKeys, _uiNumKeys, _eType);
}
void NiTransformData::ReplaceScaleAnim(NK *_pkKeys, ui32x _uiNumKeys, NK::KeyType _eType)
{
    m_kScale.Replace(_pkKeys, _uiNumKeys, _eType);
}
void NiTransformData::SetPosAnim(NK *_pkKeys, ui32x _uiNumKeys, NK::KeyType _eType)
{
    m_kPos.Set(_pkKeys, _uiNumKeys, _eType);
}
void NiTransformData::SetScaleAnim(NK *_pkKeys, ui32x _uiNumKeys, NK::KeyType _eType)
{
    m_kScale.Set(_pkKeys, _uiNumKeys, _eType);
}

void NiTransformData::GuaranteeKeysAtStartAndEnd(f32x _fStartTime, f32x _fEndTime)
{
    for (ui32x ui = 0; ui < 3; ui++)
    {
        Channel &rkChannel = ChannelAt(ui);
        if (!rkChannel.m_uiNumKeys || !rkChannel.m_pkKeys)
            continue;
        CoverKeyTimeRange(rkChannel.m_eContent, rkChannel.m_eType, rkChannel.m_pkKeys, rkChannel.m_uiNumKeys,
                          _fStartTime, _fEndTime);
        // Set looks up the key size again and resets the channel if no keys are left.
        rkChannel.Set(rkChannel.m_pkKeys, rkChannel.m_uiNumKeys, rkChannel.m_eType);
    }
}

NiPointer<NiTransformData> NiTransformData::GetSequenceData(f32x _fStartTime, f32x _fEndTime)
{
    NiPointer<NiObject> spObject = CreateDeepCopy();
    NiPointer<NiTransformData> spCopy = NiDynamicCast<NiTransformData>(spObject);
    if (!spCopy)
        return nullptr;
    for (ui32x ui = 0; ui < 3; ui++)
    {
        Channel &rkChannel = ChannelAt(ui);
        if (!rkChannel.m_uiNumKeys || !rkChannel.m_pkKeys)
            continue;
        NK *pkKeys = nullptr;
        ui32x uiCount = 0;
        ExtractKeyRange(rkChannel.m_eContent, rkChannel.m_eType, rkChannel.m_pkKeys, rkChannel.m_uiNumKeys,
                        _fStartTime, _fEndTime, pkKeys, uiCount);
        // The keys come from this object, which keeps its full range; Replace frees the array the
        // deep copy had made. A range that yields no keys empties the copy's channel.
        spCopy->ChannelAt(ui).Replace(pkKeys, uiCount, rkChannel.m_eType);
    }
    return spCopy;
}

void NiTransformData::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    for (ui32x ui = 0; ui < 3 && !_rkStream.HasFailed(); ui++)
    {
        Channel &rkChannel = ChannelAt(ui);
        ui32x uiCount = 0;
        // A zero count is the whole record of an empty channel: no key type or keys are read after
        // it.
        if (!_rkStream.ReadUInt32(uiCount) || uiCount == 0)
            continue;
        NK::KeyType eType;
        NK *pkKeys = NiLoadKeyChannel(_rkStream, rkChannel.m_eContent, uiCount, eType);
        if (!_rkStream.HasFailed())
            rkChannel.Replace(pkKeys, uiCount, eType);
    }
}

void NiTransformData::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    for (ui32x ui = 0; ui < 3; ui++)
    {
        Channel &rkChannel = ChannelAt(ui);
        NiSaveKeyChannel(_rkStream, rkChannel.m_eContent, rkChannel.m_pkKeys, rkChannel.m_uiNumKeys,
                         rkChannel.m_eType);
    }
}

bool NiTransformData::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiTransformData *pkOther = static_cast<NiTransformData *>(_pkObject);
    for (ui32x ui = 0; ui < 3; ui++)
    {
        const Channel &rkA = ChannelAt(ui);
        const Channel &rkB = pkOther->ChannelAt(ui);
        if (!NiKeyChannelsEqual(rkA.m_eContent, rkA.m_pkKeys, rkA.m_uiNumKeys, rkA.m_eType, rkA.m_ucKeySize,
                                rkB.m_pkKeys, rkB.m_uiNumKeys, rkB.m_eType, rkB.m_ucKeySize))
            return false;
    }
    return true;
}

void NiTransformData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTransformData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_uiNumRotKeys", m_kRot.m_uiNumKeys));
    _pkStrings->Add(NiGetViewerString("m_uiNumPosKeys", m_kPos.m_uiNumKeys));
    _pkStrings->Add(NiGetViewerString("m_uiNumScaleKeys", m_kScale.m_uiNumKeys));
}
