// Single-channel key data (float, position, rotation, colour) and the four-channel UV data:
// taking over key arrays, range copies, and their NIF form.
#include "engine/animation/NiKeyData.h"
#include "engine/animation/NiKeyEditing.h"
#include "engine/main/NiStream.h"

// Moves key arrays between a stream, the data object that owns them and callers, picking each
// operation from function tables by content and key kind. Loading reads a count, then kind and
// records, and hands the array to ReplaceAnim or the UV SetAnim, which keep pointer, count, kind
// and record size in step. Those four must always agree, because freeing, saving and comparing all
// rely on the stored kind. UV data repeats the scheme for four channels with float content.
typedef NiAnimationKey NK;
typedef NiKeyFunctionTables NT;

// The parent named here is NiObject, since NiKeyChannelData declares no type record of its own.
// That is why the methods below reach it with static_cast.
NiImplementRTTI(NiFloatData, NiObject);
NiImplementRTTI(NiPosData, NiObject);
NiImplementRTTI(NiRotData, NiObject);
NiImplementRTTI(NiColorData, NiObject);
NiImplementRTTI(NiUVData, NiObject);

// Reads one channel's kind and records after its count: the keys with their derived values,
// or null. A kind without operations, or records the file does not hold, fail the load.
NiAnimationKey *NiLoadKeyChannel(NiStream &_rkStream, ui32x _eContent, ui32x _uiCount, NK::KeyType &_reType)
{
    // Set before any return, because callers pass in an uninitialised variable.
    _reType = NK::NOINTERP;
    ui32x uiType = 0;
    if (!_rkStream.ReadUInt32(uiType))
        return nullptr;
    // Size 0 marks a content and kind without operations. This test must come before the load
    // entry is fetched, as that entry is called without a null check.
    if (NT::KeySize(_eContent, uiType) == 0)
    {
        _rkStream.SetDamaged("a key kind without operations");
        return nullptr;
    }
    _reType = NK::KeyType(uiType);
    NK *pkKeys = NT::Entry(NT::ms_apfnLoadKeys, _eContent, uiType)(_rkStream, _uiCount);
    // The loader may hand back an array although the stream failed partway; it is freed here with
    // the kind it was made for, so the caller gets null and owns nothing.
    if (_rkStream.HasFailed())
    {
        NT::DeleteKeys(_eContent, uiType, pkKeys);
        return nullptr;
    }
    // Derived values are optional per kind. They are computed only once all records are in, since
    // the function works on the whole array, stepping by the record size.
    NT::FillDerivedFunction pfnDerived = NT::Entry(NT::ms_apfnComputeDerived, _eContent, uiType);
    if (pkKeys && pfnDerived)
        pfnDerived(pkKeys, _uiCount, NT::KeySize(_eContent, uiType));
    return pkKeys;
}

// Writes count, then kind and records when there are keys.
void NiSaveKeyChannel(NiStream &_rkStream, ui32x _eContent, NK *_pkKeys, ui32x _uiCount, ui32x _eType)
{
    // A null array is written as count 0 whatever the stored count says, so the reader expects
    // neither kind nor records.
    ui32x uiCount = _pkKeys ? _uiCount : 0;
    _rkStream.WriteUInt32(uiCount);
    if (uiCount == 0)
        return;
    _rkStream.WriteUInt32(_eType);
    NT::SaveFunction pfnSave = NT::Entry(NT::ms_apfnSaveKeys, _eContent, _eType);
    if (pfnSave)
        pfnSave(_rkStream, _pkKeys, uiCount);
}

// Equal counts, kinds and sizes, then every pair of records.
bool NiKeyChannelsEqual(ui32x _eContent, const NK *_pkA, ui32x _uiNumA, ui32x _eTypeA, ui8x _ucSizeA, const NK *_pkB,
                        ui32x _uiNumB, ui32x _eTypeB, ui8x _ucSizeB)
{
    if (_uiNumA != _uiNumB || _eTypeA != _eTypeB || _ucSizeA != _ucSizeB)
        return false;
    // Two null arrays match, one null array does not. Two empty channels, with count 0 and kind
    // NOINTERP on both sides, are therefore equal.
    if (!_pkA || !_pkB)
        return _pkA == _pkB;
    NT::EqualFunction pfnEqual = NT::Entry(NT::ms_apfnKeysEqual, _eContent, _eTypeA);
    if (!pfnEqual)
        return false;
    for (ui32x ui = 0; ui < _uiNumA; ui++)
    {
        // Records are reached through their byte size, because it differs by kind; plain indexing
        // would step by the size of the base type.
        if (!pfnEqual(*NK::GetKeyAt(_pkA, ui, _ucSizeA), *NK::GetKeyAt(_pkB, ui, _ucSizeB)))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Single-channel data

NiKeyChannelData::~NiKeyChannelData()
{
    NT::DeleteKeys(m_eContent, m_eType, m_pkKeys);
}

// The record size is looked up from content and kind instead of being passed in, so it cannot
// disagree with them. If the array is null or the count 0, all four fields are cleared and the
// given array is not kept.
void NiKeyChannelData::SetAnim(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType)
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

// Turning the array into null sends the base method to its clearing branch. ReplaceAnim calls
// SetAnim virtually, so loaded float keys pass through here too.
void NiFloatData::SetAnim(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType)
{
    NiKeyChannelData::SetAnim(_eType != NK::NOINTERP ? _pkKeys : nullptr, _uiNumKeys, _eType);
}

void NiKeyChannelData::ReplaceAnim(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType)
{
    // Freeing uses the old m_eType, so it must happen before SetAnim overwrites it. Passing the
    // array already held skips the free, which lets a caller change just its count.
    if (m_pkKeys != _pkKeys)
        NT::DeleteKeys(m_eContent, m_eType, m_pkKeys);
    m_pkKeys = nullptr;
    SetAnim(_pkKeys, _uiNumKeys, _eType);
}

NiPointer<NiObject> NiKeyChannelData::GetSequenceData(f32x _fStartTime, f32x _fEndTime)
{
    // A deep copy is needed because a clone is the shared object itself, and replacing its keys
    // would alter every user of it.
    NiPointer<NiObject> spCopy = CreateDeepCopy();
    NiKeyChannelData *pkCopy = static_cast<NiKeyChannelData *>(static_cast<NiObject *>(spCopy));
    if (pkCopy && m_uiNumKeys && m_pkKeys)
    {
        // These stay null and 0 if the extraction delivers nothing, and ReplaceAnim then empties
        // the copy instead of leaving it the full set of keys.
        NK *pkKeys = nullptr;
        ui32x uiCount = 0;
        ExtractKeyRange(m_eContent, m_eType, m_pkKeys, m_uiNumKeys, _fStartTime, _fEndTime, pkKeys, uiCount);
        pkCopy->ReplaceAnim(pkKeys, uiCount, m_eType);
    }
    return spCopy;
}

void NiKeyChannelData::GuaranteeKeysAtStartAndEnd(f32x _fStartTime, f32x _fEndTime)
{
    CoverKeyTimeRange(m_eContent, m_eType, m_pkKeys, m_uiNumKeys, _fStartTime, _fEndTime);
    // Keeps the count from outliving the array. The record size is not looked up again, so the
    // array must still hold records of the same kind.
    if (!m_pkKeys)
        m_uiNumKeys = 0;
}

void NiKeyChannelData::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    ui32x uiCount = 0;
    // Count 0 has no kind or records after it, so nothing more may be read; the object keeps the
    // keys it had.
    if (!_rkStream.ReadUInt32(uiCount) || uiCount == 0)
        return;
    NK::KeyType eType;
    NK *pkKeys = NiLoadKeyChannel(_rkStream, m_eContent, uiCount, eType);
    // After a failed read the present keys are left alone; NiLoadKeyChannel has already freed what
    // it read.
    if (!_rkStream.HasFailed())
        ReplaceAnim(pkKeys, uiCount, eType);
}

void NiKeyChannelData::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    NiSaveKeyChannel(_rkStream, m_eContent, m_pkKeys, m_uiNumKeys, m_eType);
}

bool NiKeyChannelData::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    // The cast relies on the base comparison having turned down objects of another class. The same
    // class also means the same content, so content is passed just once.
    NiKeyChannelData *pkOther = static_cast<NiKeyChannelData *>(_pkObject);
    return NiKeyChannelsEqual(m_eContent, m_pkKeys, m_uiNumKeys, m_eType, m_ucKeySize, pkOther->m_pkKeys,
                              pkOther->m_uiNumKeys, pkOther->m_eType, pkOther->m_ucKeySize);
}

void NiKeyChannelData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(GetRTTI()->GetName()));
    _pkStrings->Add(NiGetViewerString("m_uiNumKeys", m_uiNumKeys));
}

// ---------------------------------------------------------------------------------------
// UV data

NiUVData::NiUVData()
    : m_afLastValue{0.0f, 0.0f, 1.0f, 1.0f}, m_auiNumKeys{0, 0, 0, 0}, m_apkKeys{nullptr, nullptr, nullptr, nullptr},
      m_aeType{NK::NOINTERP, NK::NOINTERP, NK::NOINTERP, NK::NOINTERP}, m_aucKeySize{0, 0, 0, 0}
{
}

NiUVData::~NiUVData()
{
    for (ui32x uc = 0; uc < CHANNELS; uc++)
        NT::DeleteKeys(NK::FLOATKEY, m_aeType[uc], m_apkKeys[uc]);
}

void NiUVData::SetAnim(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType, ui32x _uiChannel)
{
    if (_uiChannel >= CHANNELS)
        return;
    // The old array is freed with the channel's old kind, hence before the fields below change.
    // For a channel out of range the method has already returned, and the array stays with the
    // caller.
    if (m_apkKeys[_uiChannel] != _pkKeys)
        NT::DeleteKeys(NK::FLOATKEY, m_aeType[_uiChannel], m_apkKeys[_uiChannel]);
    bool bKeys = _pkKeys && _uiNumKeys;
    m_apkKeys[_uiChannel] = bKeys ? _pkKeys : nullptr;
    m_auiNumKeys[_uiChannel] = bKeys ? _uiNumKeys : 0;
    m_aeType[_uiChannel] = bKeys ? _eType : NK::NOINTERP;
    m_aucKeySize[_uiChannel] = bKeys ? NT::KeySize(NK::FLOATKEY, _eType) : 0;
}

NiAnimationKey *NiUVData::GetAnim(ui32x &_ruiNumKeys, NiAnimationKey::KeyType &_reType, ui8x &_rucKeySize,
                                  ui32x _uiChannel) const
{
    if (_uiChannel >= CHANNELS)
    {
        // The outputs are filled even for a bad channel, so it reads like an empty one.
        _ruiNumKeys = 0;
        _reType = NK::NOINTERP;
        _rucKeySize = 0;
        return nullptr;
    }
    _ruiNumKeys = m_auiNumKeys[_uiChannel];
    _reType = m_aeType[_uiChannel];
    _rucKeySize = m_aucKeySize[_uiChannel];
    return m_apkKeys[_uiChannel];
}

void NiUVData::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    for (ui32x uc = 0; uc < CHANNELS && !_rkStream.HasFailed(); uc++)
    {
        ui32x uiCount = 0;
        // An empty channel takes up only its count. With counts 2, 0, 0, 3 the loop loads channel
        // 0, passes two zeros and loads channel 3. A failed read also lands here, and the loop
        // condition then ends the loop.
        if (!_rkStream.ReadUInt32(uiCount) || uiCount == 0)
            continue;
        NK::KeyType eType;
        NK *pkKeys = NiLoadKeyChannel(_rkStream, NK::FLOATKEY, uiCount, eType);
        if (!_rkStream.HasFailed())
            SetAnim(pkKeys, uiCount, eType, uc);
    }
}

void NiUVData::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    // Each channel is written in index order, empty ones as a zero count, because loading tells
    // channels apart by position alone. The last applied values are not saved.
    for (ui32x uc = 0; uc < CHANNELS; uc++)
        NiSaveKeyChannel(_rkStream, NK::FLOATKEY, m_apkKeys[uc], m_auiNumKeys[uc], m_aeType[uc]);
}

bool NiUVData::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiUVData *pkOther = static_cast<NiUVData *>(_pkObject);
    // Only the keys count: m_afLastValue is left out, so two objects that last applied different
    // values can still be equal.
    for (ui32x uc = 0; uc < CHANNELS; uc++)
    {
        if (!NiKeyChannelsEqual(NK::FLOATKEY, m_apkKeys[uc], m_auiNumKeys[uc], m_aeType[uc], m_aucKeySize[uc],
                                pkOther->m_apkKeys[uc], pkOther->m_auiNumKeys[uc], pkOther->m_aeType[uc],
                                pkOther->m_aucKeySize[uc]))
            return false;
    }
    return true;
}

void NiUVData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiUVData::ms_RTTI.GetName()));
    // Tiling of U is listed before the offset of V, unlike the storage order.
    _pkStrings->Add(NiGetViewerString("m_uiNumUOffsetKeys", m_auiNumKeys[U_OFFSET]));
    _pkStrings->Add(NiGetViewerString("m_uiNumUTilingKeys", m_auiNumKeys[U_TILING]));
    _pkStrings->Add(NiGetViewerString("m_uiNumVOffsetKeys", m_auiNumKeys[V_OFFSET]));
    _pkStrings->Add(NiGetViewerString("m_uiNumVTilingKeys", m_auiNumKeys[V_TILING]));
}
