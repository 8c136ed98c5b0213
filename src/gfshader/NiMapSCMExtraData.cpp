// The framework's map of shader-constant-map extra data, and its NIF block.
#include "gfshader/NiMapSCMExtraData.h"
#include "engine/main/NiStream.h"

NiImplementRTTI(NiMapSCMExtraData, NiExtraData);

NiMapSCMExtraData::~NiMapSCMExtraData()
{
    m_kLoadKeys.clear();
    RemoveAll();
}

NiObject *NiMapSCMExtraData::CreateObject()
{
    return new NiMapSCMExtraData;
}

// Keys that leave the same remainder share a bucket: 3 and 40 both land in bucket 3. Replacing a
// value keeps the entry's place, so iteration and saving order do not change.
void NiMapSCMExtraData::SetAt(ui32x _uiKey, NiObject *_pkValue)
{
    std::vector<Entry> &rkBucket = m_akBuckets[_uiKey % BUCKETS];
    for (Entry &rkEntry : rkBucket)
        if (rkEntry.m_uiKey == _uiKey)
        {
            rkEntry.m_spValue = _pkValue;
            return;
        }
    rkBucket.insert(rkBucket.begin(), Entry{_uiKey, _pkValue});
}

// A missing key leaves the out value untouched, while a key stored with a null value still answers
// true. The pointer handed out carries no reference of its own.
bool NiMapSCMExtraData::GetAtRef(ui32x _uiKey, NiObject *&_rpkValue) const
{
    for (const Entry &rkEntry : m_akBuckets[_uiKey % BUCKETS])
        if (rkEntry.m_uiKey == _uiKey)
        {
            _rpkValue = rkEntry.m_spValue;
            return true;
        }
    return false;
}

ui32x NiMapSCMExtraData::GetCount() const
{
    ui32x uiCount = 0;
    for (const auto &rkBucket : m_akBuckets)
        uiCount += ui32x(rkBucket.size());
    return uiCount;
}

// The position counts entries across all buckets. With bucket sizes 2, 0 and 3, position 3 skips
// two, passes the empty bucket and lands on entry 1 of the third. Adding or removing entries
// during a walk shifts the positions.
bool NiMapSCMExtraData::GetNext(ui32x &_ruiPosition, ui32x &_ruiKey, NiObject *&_rpkValue) const
{
    ui32x uiSkip = _ruiPosition;
    for (const auto &rkBucket : m_akBuckets)
    {
        if (uiSkip >= rkBucket.size())
        {
            uiSkip -= ui32x(rkBucket.size());
            continue;
        }
        _ruiKey = rkBucket[uiSkip].m_uiKey;
        _rpkValue = rkBucket[uiSkip].m_spValue;
        _ruiPosition++;
        return true;
    }
    return false;
}

void NiMapSCMExtraData::RemoveAll()
{
    for (auto &rkBucket : m_akBuckets)
        rkBucket.clear();
}

NiObject *NiMapSCMExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiMapSCMExtraData *pkClone = new NiMapSCMExtraData;
    CopyMembers(pkClone, _rkCloning);
    // Copying the buckets keeps their order and shares the value objects with the source; the
    // values themselves are not cloned.
    for (ui32x ui = 0; ui < BUCKETS; ui++)
        pkClone->m_akBuckets[ui] = m_akBuckets[ui];
    return pkClone;
}

void NiMapSCMExtraData::LoadBinary(NiStream &_rkStream)
{
    NiExtraData::LoadBinary(_rkStream);
    ui32x uiCount = 0;
    // A key and a link id per entry: a count beyond the bytes left fails the load before
    // anything is made for it.
    if (!_rkStream.ReadUInt32(uiCount) || !uiCount || !_rkStream.CheckCount(uiCount, 8))
        return;
    // Only the keys are kept here, and the buckets stay unfilled until LinkObject can turn link
    // ids into objects. All keys precede all link ids, as SaveBinary writes them.
    m_kLoadKeys.resize(uiCount);
    for (ui32x ui = 0; ui < uiCount; ui++)
        _rkStream.ReadUInt32(m_kLoadKeys[ui]);
    for (ui32x ui = 0; ui < uiCount; ui++)
        _rkStream.ReadLinkID();
}

void NiMapSCMExtraData::LinkObject(NiStream &_rkStream)
{
    NiExtraData::LinkObject(_rkStream);
    // Objects are fetched in the order their ids were read, then inserted backwards. For saved
    // keys 40 and 3, inserting 3 first and 40 second puts 40 back at the head of bucket 3.
    std::vector<NiObject *> kValues(m_kLoadKeys.size());
    for (NiObject *&rpkValue : kValues)
        rpkValue = _rkStream.GetObjectFromLinkID();
    // Saved heads first: inserting from the last entry rebuilds each bucket in the saved order,
    // so a file saves back to the same bytes.
    for (size_t ui = m_kLoadKeys.size(); ui-- > 0;)
        SetAt(m_kLoadKeys[ui], kValues[ui]);
    m_kLoadKeys.clear();
    m_kLoadKeys.shrink_to_fit();
}

bool NiMapSCMExtraData::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiExtraData::RegisterStreamables(_rkStream))
        return false;
    for (const auto &rkBucket : m_akBuckets)
        for (const Entry &rkEntry : rkBucket)
            if (rkEntry.m_spValue)
                rkEntry.m_spValue->RegisterStreamables(_rkStream);
    return true;
}

void NiMapSCMExtraData::SaveBinary(NiStream &_rkStream)
{
    NiExtraData::SaveBinary(_rkStream);
    // Both loops below must walk the entries in the same order, since the loader pairs the first
    // key with the first link id, and so on.
    _rkStream.WriteUInt32(GetCount());
    for (const auto &rkBucket : m_akBuckets)
        for (const Entry &rkEntry : rkBucket)
            _rkStream.WriteUInt32(rkEntry.m_uiKey);
    for (const auto &rkBucket : m_akBuckets)
        for (const Entry &rkEntry : rkBucket)
            _rkStream.SaveLinkID(rkEntry.m_spValue);
}

// Keys are unique within a map, so equal counts plus every key found on the other side mean equal
// key sets. The order inside a bucket does not matter.
bool NiMapSCMExtraData::IsEqual(NiObject *_pkObject)
{
    if (!NiExtraData::IsEqual(_pkObject))
        return false;
    NiMapSCMExtraData *pkOther = static_cast<NiMapSCMExtraData *>(_pkObject);
    if (GetCount() != pkOther->GetCount())
        return false;
    for (const auto &rkBucket : m_akBuckets)
        for (const Entry &rkEntry : rkBucket)
        {
            NiObject *pkValue = nullptr;
            if (!pkOther->GetAtRef(rkEntry.m_uiKey, pkValue))
                return false;
            // A null value equals only another null, and this branch keeps IsEqual from being
            // called through a null pointer.
            if (!rkEntry.m_spValue || !pkValue)
            {
                if (static_cast<NiObject *>(rkEntry.m_spValue) != pkValue)
                    return false;
                continue;
            }
            if (!rkEntry.m_spValue->IsEqual(pkValue))
                return false;
        }
    return true;
}
