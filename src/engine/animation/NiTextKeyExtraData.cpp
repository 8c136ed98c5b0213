// Text keys: owned texts, their stream form and the extra data that holds them.
#include "engine/animation/NiTextKeyExtraData.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cstring>

// Holds an array of timed texts and copies, loads, saves and compares it. Ownership is strict:
// each key owns its text and the extra data owns the key array, both allocated with new[], so
// destroying the extra data frees the whole set. Keys cannot be copied by assignment, so cloning
// goes through the setters. The count is 0 whenever SetKeys is given no array, which lets the
// loops run without a null test.
NiImplementRTTI(NiTextKeyExtraData, NiExtraData);

NiTextKey::~NiTextKey()
{
    delete[] m_pcText;
}

void NiTextKey::SetText(const char *_pcText)
{
    delete[] m_pcText;
    m_pcText = nullptr;
    if (!_pcText)
        return;
    size_t uiLength = std::strlen(_pcText);
    // One more byte for the terminator, which memcpy copies along: "walk" has length 4 and takes 5
    // bytes.
    m_pcText = new char[uiLength + 1];
    std::memcpy(m_pcText, _pcText, uiLength + 1);
}

void NiTextKey::LoadBinary(NiStream &_rkStream)
{
    _rkStream.ReadFloat(m_fTime);
    delete[] m_pcText;
    // The key takes over the string that LoadCString returns and frees it later with delete[]. The
    // old text is freed first, so loading into a used key does not leak it.
    m_pcText = _rkStream.LoadCString();
}

void NiTextKey::SaveBinary(NiStream &_rkStream) const
{
    _rkStream.WriteFloat(m_fTime);
    _rkStream.SaveCString(m_pcText);
}

bool NiTextKey::IsEqual(const NiTextKey &_rkOther) const
{
    if (m_fTime != _rkOther.m_fTime)
        return false;
    // strcmp must not see a null pointer. Two absent texts are equal; an absent text differs from
    // an empty one.
    if (!m_pcText || !_rkOther.m_pcText)
        return !m_pcText && !_rkOther.m_pcText;
    return std::strcmp(m_pcText, _rkOther.m_pcText) == 0;
}

NiTextKeyExtraData::~NiTextKeyExtraData()
{
    delete[] m_pkKeys;
}

void NiTextKeyExtraData::SetKeys(NiTextKey *_pkKeys, ui32x _uiNumKeys)
{
    // Passing the array already held keeps it and changes only the count, which must not exceed
    // the array's length. A null array always sets the count to 0.
    if (_pkKeys != m_pkKeys)
        delete[] m_pkKeys;
    m_pkKeys = _pkKeys;
    m_uiNumKeys = _pkKeys ? _uiNumKeys : 0;
}

NiObject *NiTextKeyExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiTextKeyExtraData *pkClone = new NiTextKeyExtraData;
    CopyMembers(pkClone, _rkCloning);
    if (m_uiNumKeys && m_pkKeys)
    {
        pkClone->m_pkKeys = new NiTextKey[m_uiNumKeys];
        pkClone->m_uiNumKeys = m_uiNumKeys;
        for (ui32x ui = 0; ui < m_uiNumKeys; ui++)
        {
            pkClone->m_pkKeys[ui].SetTime(m_pkKeys[ui].GetTime());
            // SetText makes a new copy, so the original and the clone never share a text and each
            // can be destroyed on its own.
            pkClone->m_pkKeys[ui].SetText(m_pkKeys[ui].GetText());
        }
    }
    return pkClone;
}

void NiTextKeyExtraData::LoadBinary(NiStream &_rkStream)
{
    NiExtraData::LoadBinary(_rkStream);
    ui32x uiCount = 0;
    // Each key holds at least its time and its text length.
    if (!_rkStream.ReadUInt32(uiCount) || uiCount == 0 || !_rkStream.CheckCount(uiCount, 8))
        return;
    NiTextKey *pkKeys = new NiTextKey[uiCount];
    // Reading stops at the first failure. The array is still handed over with its full count; keys
    // not reached have time 0 and no text.
    for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
        pkKeys[ui].LoadBinary(_rkStream);
    SetKeys(pkKeys, uiCount);
}

void NiTextKeyExtraData::SaveBinary(NiStream &_rkStream)
{
    NiExtraData::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(m_uiNumKeys);
    for (ui32x ui = 0; ui < m_uiNumKeys; ui++)
        m_pkKeys[ui].SaveBinary(_rkStream);
}

bool NiTextKeyExtraData::IsEqual(NiObject *_pkObject)
{
    if (!NiExtraData::IsEqual(_pkObject))
        return false;
    NiTextKeyExtraData *pkOther = static_cast<NiTextKeyExtraData *>(_pkObject);
    if (m_uiNumKeys != pkOther->m_uiNumKeys)
        return false;
    // Keys are compared by position, so the same keys in another order are not equal.
    for (ui32x ui = 0; ui < m_uiNumKeys; ui++)
    {
        if (!m_pkKeys[ui].IsEqual(pkOther->m_pkKeys[ui]))
            return false;
    }
    return true;
}

void NiTextKeyExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTextKeyExtraData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_uiNumKeys", m_uiNumKeys));
    for (ui32x ui = 0; ui < m_uiNumKeys; ui++)
    {
        char *pcTime = NiGetViewerString("Time", m_pkKeys[ui].GetTime());
        char *pcText = NiGetViewerString("Text", m_pkKeys[ui].GetText());
        char *pcJoined = NiViewerStringFormat("%s : %s", pcTime, pcText);
        // The array receives the string built here. The three strings used to make it belong to
        // this method and are freed below.
        _pkStrings->Add(NiGetViewerString("TextKey", pcJoined));
        delete[] pcJoined;
        delete[] pcTime;
        delete[] pcText;
    }
}
