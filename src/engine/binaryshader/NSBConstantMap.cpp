// Binary shader constant maps, user-defined data, their file forms and their conversion into
// the renderer's constant maps.
#include "engine/binaryshader/NSBConstantMap.h"
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/main/NiShaderDesc.h"
#include <cstring>

// ---- entries ----

NSBConstantMapEntry::NSBConstantMapEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, ui32x _uiRegister, ui32x _uiRegisterCount,
                                         const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData,
                                         bool _bCopyData)
    : m_kKey(_pcKey ? _pcKey : ""), m_uiFlags(_uiFlags), m_uiExtra(_uiExtra), m_uiRegister(_uiRegister), m_uiRegisterCount(_uiRegisterCount),
      m_kVariableName(_pcVariableName ? _pcVariableName : ""), m_uiDataSize(_pvData ? _uiDataSize : 0), m_uiDataStride(_uiDataStride)
{
    // Data without a size, or a size without data, makes an entry with no data; the size was
    // already set to 0 for a null pointer.
    if (!_pvData || !_uiDataSize)
        return;
    // A copy belongs to the entry. Otherwise only the pointer is kept, and the caller's memory
    // must outlive the entry.
    if (_bCopyData)
    {
        ui8x *puc = new ui8x[_uiDataSize];
        std::memcpy(puc, _pvData, _uiDataSize);
        m_pvData = puc;
        m_bOwnData = true;
    }
    else
        m_pvData = _pvData;
}

NSBConstantMapEntry::~NSBConstantMapEntry()
{
    // The array form matches the allocation in the constructor; borrowed data is left to its
    // owner.
    if (m_bOwnData)
        delete[] static_cast<const ui8x *>(m_pvData);
}

bool NSBConstantMapEntry::SaveBinary(NiBinaryStream &_rkStream) const
{
    // The order is the file format and must match LoadEntries. The chain stops at the first failed
    // write, so a failure can leave part of an entry in the stream.
    return NSBWrite::String(_rkStream, m_kKey) && NSBWrite::U32(_rkStream, m_uiFlags) && NSBWrite::U32(_rkStream, m_uiExtra) &&
           NSBWrite::U32(_rkStream, m_uiRegister) && NSBWrite::U32(_rkStream, m_uiRegisterCount) &&
           NSBWrite::String(_rkStream, m_kVariableName) && NSBWrite::U32(_rkStream, m_uiDataSize) && NSBWrite::U32(_rkStream, m_uiDataStride) &&
           NSBWrite::Blob(_rkStream, m_pvData, m_uiDataSize);
}

// ---- maps ----

NSBConstantMapEntry *NSBConstantMap::GetEntryAt(ui32x _uiList, ui32x _uiIndex) const
{
    // Both indexes are checked, the list first, because it selects the vector whose size the
    // second test reads.
    return _uiList < LIST_COUNT && _uiIndex < m_akLists[_uiList].size() ? m_akLists[_uiList][_uiIndex] : nullptr;
}

NSBConstantMapEntry *NSBConstantMap::GetEntry(const char *_pcKey, ui32x _uiList) const
{
    // A null key finds nothing, so the duplicate checks in the Add methods never stop an entry
    // without a key.
    if (!_pcKey || _uiList >= LIST_COUNT)
        return nullptr;
    for (const NSBConstantMapEntryPtr &sp : m_akLists[_uiList])
    {
        // Entries may have no key text and are passed over. With duplicate keys, which loading
        // does not refuse, the first one wins.
        if (sp->GetKey() && std::strcmp(sp->GetKey(), _pcKey) == 0)
            return sp;
    }
    return nullptr;
}

bool NSBConstantMap::AddEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, ui32x _uiRegister, ui32x _uiRegisterCount,
                              const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData, bool _bCopyData)
{
    if (GetEntry(_pcKey))
    {
        NiShaderFactory::ReportError(1, true, "* ERROR: NSBConstantMap::AddEntry\n    Failed to add entry %s\n    It already exists!\n",
                                     _pcKey);
        return false;
    }
    // The list holds a smart pointer to the new entry and so keeps it alive.
    m_akLists[LIST_MAIN].push_back(new NSBConstantMapEntry(_pcKey, _uiFlags, _uiExtra, _uiRegister, _uiRegisterCount, _pcVariableName,
                                                           _uiDataSize, _uiDataStride, _pvData, _bCopyData));
    return true;
}

bool NSBConstantMap::AddPlatformSpecificEntry(ui32x _uiPlatforms, const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, ui32x _uiRegister,
                                              ui32x _uiRegisterCount, const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride,
                                              const void *_pvData, bool _bCopyData)
{
    // The position in this table ties a platform bit to its list: bit ui fills list ui + 1, as
    // list 0 is the main one. PLATFORM_1 with PLATFORM_4 adds to lists 1 and 3.
    static const ui32x s_auiBits[3] = {PLATFORM_1, PLATFORM_2, PLATFORM_4};
    bool bResult = true;
    for (ui32x ui = 0; ui < 3; ui++)
    {
        if (!(_uiPlatforms & s_auiBits[ui]))
            continue;
        // A duplicate on one platform does not stop the others, so a result of false can still
        // mean that entries were added.
        if (GetEntry(_pcKey, ui + 1))
        {
            bResult = false;
            continue;
        }
        // Each platform gets its own entry object, but without copying they all point at the same
        // caller memory.
        m_akLists[ui + 1].push_back(new NSBConstantMapEntry(_pcKey, _uiFlags, _uiExtra, _uiRegister, _uiRegisterCount, _pcVariableName,
                                                            _uiDataSize, _uiDataStride, _pvData, _bCopyData));
    }
    return bResult;
}

NiD3DShaderConstantMap *NSBConstantMap::GetD3DSCM_Pixel(NiDX9Renderer *_pkRenderer, NiShaderDesc *_pkDesc)
{
    // A map of another program type gives null here; the name is passed along for error messages
    // only.
    return Convert(_pkRenderer, _pkDesc, PROGRAM_PIXEL, "NSBConstantMap::GetD3DSCM_Pixel");
}

NiD3DShaderConstantMap *NSBConstantMap::GetD3DSCM_Vertex(NiDX9Renderer *_pkRenderer, NiShaderDesc *_pkDesc)
{
    return Convert(_pkRenderer, _pkDesc, PROGRAM_VERTEX, "NSBConstantMap::GetD3DSCM_Vertex");
}

NiD3DShaderConstantMap *NSBConstantMap::Convert(NiDX9Renderer *_pkRenderer, NiShaderDesc *_pkDesc, ui32x _uiProgramType, const char *_pcWho)
{
    // The renderer is only tested for presence; the conversion itself does not use it.
    if (!_pkRenderer || m_uiProgramType != _uiProgramType)
        return nullptr;
    bool bAny = false;
    // All lists count here, also those not converted below, so a map with entries in list 1 alone
    // yields an empty renderer map and not null.
    for (const auto &rkList : m_akLists)
        bAny = bAny || !rkList.empty();
    if (!bAny)
        return nullptr;
    // The casts give both branches one type, which the conditional operator needs.
    NiD3DShaderConstantMap *pkMap = _uiProgramType == PROGRAM_PIXEL ? static_cast<NiD3DShaderConstantMap *>(new NiD3DSCM_Pixel)
                                                                     : static_cast<NiD3DShaderConstantMap *>(new NiD3DSCM_Vertex);
    // List 2 is the one AddPlatformSpecificEntry fills for PLATFORM_2. It follows the main list,
    // and lists 1 and 3 take no part.
    for (ui32x uiList : {ui32x(LIST_MAIN), ui32x(2)})
    {
        for (const NSBConstantMapEntryPtr &spEntry : m_akLists[uiList])
        {
            // A failed entry is reported and left out while the rest go on, so the caller can
            // receive a map that lacks some entries.
            if (!ConvertEntry(pkMap, spEntry, _pkDesc))
                NiShaderFactory::ReportError(1, true, "* ERROR: %s\n    Failed processing of entry %s\n", _pcWho,
                                             spEntry->GetKey() ? spEntry->GetKey() : "");
        }
    }
    return pkMap;
}

bool NSBConstantMap::ConvertEntry(NiD3DShaderConstantMap *_pkMap, const NSBConstantMapEntry *_pkEntry, NiShaderDesc *_pkDesc)
{
    const char *pcKey = _pkEntry->GetKey();
    // The register 0xFFFFFFFF that user-defined data stores becomes -1 here.
    const i32x iRegister = i32x(_pkEntry->GetShaderRegister());
    if (_pkEntry->IsGlobal())
    {
        // Attribute types past the known ones have no value layout: refused.
        ui32x uiType = _pkEntry->GetFlags() & 0xFF;
        // The order of the tests matters: registration runs last, only for a known type and a
        // present key, so a refusal leaves nothing to release.
        if (uiType >= NiShaderFactory::ATTRIBUTE_TYPE_COUNT || !pcKey ||
            !NiD3DShaderFactory::RegisterGlobalShaderConstant(pcKey, uiType, _pkEntry->GetDataSize(), _pkEntry->GetData()))
            return false;
        NiD3DGlobalConstant *pkGlobal = NiD3DShaderFactory::GetGlobalShaderConstant(pcKey);
        // The entry is given the global's own storage without a copy, its size serving as the
        // stride too. The entry's extra value is not passed on.
        ui32x uiResult = _pkMap->AddEntry(pcKey, _pkEntry->GetFlags(), 0, iRegister, _pkEntry->GetRegisterCount(),
                                          _pkEntry->GetVariableName(), pkGlobal ? pkGlobal->GetDataSize() : 0,
                                          pkGlobal ? pkGlobal->GetDataSize() : 0, pkGlobal ? pkGlobal->GetData() : nullptr, false);
        // The renderer's entry holds the global on its own; this registration only checked it.
        NiD3DShaderFactory::ReleaseGlobalShaderConstant(pcKey);
        // AddEntry reports success as 0. The registration is released before this return, so
        // success and failure both give it back.
        return uiResult == 0;
    }
    if (_pkEntry->IsAttribute())
    {
        // The value comes from the shader description, not from the entry's own data, so an
        // attribute entry fails without a description or a matching attribute.
        NiShaderAttributeDesc *pkAttribute = _pkDesc ? _pkDesc->GetAttribute(pcKey) : nullptr;
        if (!pkAttribute)
            return false;
        // Sixteen words hold the largest value, a 4x4 matrix of 64 bytes.
        ui32x auiWords[16] = {};
        const void *pvData = auiWords;
        ui32x uiSize = 0, uiStride = 4;
        switch (pkAttribute->GetType())
        {
        case NiShaderAttributeDesc::ATTRIB_TYPE_BOOL:
        {
            bool b = false;
            pkAttribute->GetValue_Bool(b);
            // A size of 1 passes on only the first byte of this word, which is where a
            // little-endian machine keeps the 1.
            auiWords[0] = b ? 1 : 0;
            uiSize = uiStride = 1;
            break;
        }
        case NiShaderAttributeDesc::ATTRIB_TYPE_UNSIGNEDINT:
        // Both types are one word, and copying bytes keeps the bit pattern without a numeric
        // conversion.
        case NiShaderAttributeDesc::ATTRIB_TYPE_FLOAT: uiSize = 4, std::memcpy(auiWords, pkAttribute->GetValueWords(), 4); break;
        case NiShaderAttributeDesc::ATTRIB_TYPE_POINT2: uiSize = 8, std::memcpy(auiWords, pkAttribute->GetValueWords(), 8); break;
        case NiShaderAttributeDesc::ATTRIB_TYPE_POINT3: uiSize = 12, std::memcpy(auiWords, pkAttribute->GetValueWords(), 12); break;
        case NiShaderAttributeDesc::ATTRIB_TYPE_POINT4:
        case NiShaderAttributeDesc::ATTRIB_TYPE_COLOR: uiSize = 16, std::memcpy(auiWords, pkAttribute->GetValueWords(), 16); break;
        case NiShaderAttributeDesc::ATTRIB_TYPE_MATRIX3:
            uiSize = 36;
            // The attribute stores rows four words apart, while the constant wants them packed.
            // Row 1 moves from words 4 to 6 into words 3 to 5, and three rows of 12 bytes make the
            // 36.
            for (ui32x uiRow = 0; uiRow < 3; uiRow++)
                std::memcpy(&auiWords[uiRow * 3], pkAttribute->GetValueWords() + uiRow * 4, 12);
            break;
        case NiShaderAttributeDesc::ATTRIB_TYPE_MATRIX4: uiSize = 64, std::memcpy(auiWords, pkAttribute->GetValueWords(), 64); break;
        case NiShaderAttributeDesc::ATTRIB_TYPE_STRING:
        {
            const char *pcText = nullptr;
            pkAttribute->GetValue_String(pcText);
            pvData = pcText;
            // The length leaves out the terminating zero. A null text gives size 0, and then no
            // data pointer is passed below.
            uiSize = pcText ? ui32x(std::strlen(pcText)) : 0;
            uiStride = 1;
            break;
        }
        // A texture has no bytes to pass, so its entry is added with size 0; unknown types go the
        // same way with stride 0.
        case NiShaderAttributeDesc::ATTRIB_TYPE_TEXTURE: uiStride = 1; break;
        default: uiStride = 0; break;
        }
        // The copy is required here, because the data may lie in auiWords, which ends with this
        // call.
        return _pkMap->AddEntry(pcKey, _pkEntry->GetFlags(), _pkEntry->GetExtra(), iRegister, _pkEntry->GetRegisterCount(),
                                _pkEntry->GetVariableName(), uiSize, uiStride, uiSize ? pvData : nullptr, true) == 0;
    }
    // The renderer's map keeps its own copy: the file's map goes with its library while
    // geometry may still hold the built shader.
    return _pkMap->AddEntry(pcKey, _pkEntry->GetFlags(), _pkEntry->GetExtra(), iRegister, _pkEntry->GetRegisterCount(),
                            _pkEntry->GetVariableName(), _pkEntry->GetDataSize(), _pkEntry->GetDataStride(), _pkEntry->GetData(), true) == 0;
}

bool NSBConstantMap::SaveEntries(NiBinaryStream &_rkStream) const
{
    for (const auto &rkList : m_akLists)
    {
        // Each list is preceded by its count, and empty lists write a 0, so the reader can rely on
        // a fixed number of lists.
        if (!NSBWrite::U32(_rkStream, ui32x(rkList.size())))
            return false;
        for (const NSBConstantMapEntryPtr &sp : rkList)
        {
            if (!sp->SaveBinary(_rkStream))
                return false;
        }
    }
    return true;
}

bool NSBConstantMap::LoadEntries(NSBReader &_rkReader)
{
    // Streams before version 0x00010004 hold the main list only, so the platform lists stay empty.
    const ui32x uiLists = _rkReader.GetVersion() >= 0x00010004 ? ui32x(LIST_COUNT) : 1u;
    // Entries of version 0x00010001 have no variable name field; reading one would shift
    // everything after it.
    const bool bVariable = _rkReader.GetVersion() != 0x00010001;
    for (ui32x uiList = 0; uiList < uiLists; uiList++)
    {
        ui32x uiCount = 0;
        // The second argument is the smallest size of one entry: nine words of 4 bytes with empty
        // strings and an empty blob make 36, and without the variable name 32.
        if (!_rkReader.Count(uiCount, bVariable ? 36 : 32))
            return false;
        for (ui32x ui = 0; ui < uiCount; ui++)
        {
            std::string kKey, kVariable;
            ui32x uiFlags = 0, uiExtra = 0, uiRegister = 0, uiCountRegs = 0, uiSize = 0, uiStride = 0;
            std::vector<ui8x> kData;
            // The fields come in the order SaveBinary writes them. On a failure the entries
            // already read stay in the map.
            if (!_rkReader.String(kKey) || !_rkReader.U32(uiFlags) || !_rkReader.U32(uiExtra) || !_rkReader.U32(uiRegister) ||
                !_rkReader.U32(uiCountRegs) || (bVariable && !_rkReader.String(kVariable)) || !_rkReader.U32(uiSize) ||
                !_rkReader.U32(uiStride) || !_rkReader.Blob(kData))
                return false;
            // The blob is the data: a size word that promises more than it holds is not trusted.
            uiSize = ui32x(kData.size());
            // The entry must copy, since kData ends with this pass of the loop. An empty blob
            // becomes a null pointer.
            m_akLists[uiList].push_back(new NSBConstantMapEntry(NSBText(kKey), uiFlags, uiExtra, uiRegister, uiCountRegs, NSBText(kVariable),
                                                                uiSize, uiStride, kData.empty() ? nullptr : kData.data(), true));
        }
    }
    return true;
}

bool NSBConstantMap::SaveBinary(NiBinaryStream &_rkStream) const
{
    return NSBWrite::U32(_rkStream, m_uiProgramType) && SaveEntries(_rkStream);
}

bool NSBConstantMap::LoadBinary(NiBinaryStream &_rkStream, ui32x _uiVersion)
{
    NSBReader kReader(_rkStream, _uiVersion);
    return LoadBinary(kReader);
}

bool NSBConstantMap::LoadBinary(NSBReader &_rkReader)
{
    // The program type is taken as read. Convert compares it later, so an unknown value gives no
    // renderer map.
    return _rkReader.U32(m_uiProgramType) && LoadEntries(_rkReader);
}

bool NSBConstantMap::LoadOptional(NSBReader &_rkReader, NiPointer<NSBConstantMap> &_rspMap)
{
    // Clearing first makes the pointer null both for a failed read and for an absent map; the
    // return value tells the two apart.
    _rspMap = nullptr;
    bool bPresent = false;
    if (!_rkReader.Bool32(bPresent))
        return false;
    if (!bPresent)
        return true;
    // The map is built aside and handed over only when complete, so the caller never gets one with
    // half its entries.
    NiPointer<NSBConstantMap> spMap = new NSBConstantMap;
    if (!spMap->LoadBinary(_rkReader))
        return false;
    _rspMap = spMap;
    return true;
}

bool NSBConstantMap::SaveOptional(NiBinaryStream &_rkStream, const NSBConstantMap *_pkMap)
{
    // The flag word is written in either case, and LoadOptional reads it back before deciding
    // whether a map follows.
    return NSBWrite::U32(_rkStream, _pkMap ? 1 : 0) && (!_pkMap || _pkMap->SaveBinary(_rkStream));
}

// ---- user-defined data ----

bool NSBUserDefinedDataBlock::AddEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData,
                                       bool _bCopyData)
{
    if (GetEntry(_pcKey))
    {
        NiShaderFactory::ReportError(1, true,
                                     "* ERROR: NSBUserDefinedDataBlock::AddEntry\n    Failed to add entry %s\n    It already exists!\n",
                                     _pcKey ? _pcKey : "");
        return false;
    }
    // User-defined data belongs to no register, which the value 0xFFFFFFFF marks. The extra value
    // is 0, the register count 1 and the variable name empty, so the block shares the entry format
    // of the constant maps.
    m_akLists[LIST_MAIN].push_back(
        new NSBConstantMapEntry(_pcKey, _uiFlags, 0, 0xFFFFFFFF, 1, nullptr, _uiDataSize, _uiDataStride, _pvData, _bCopyData));
    return true;
}

bool NSBUserDefinedDataBlock::SaveBinary(NiBinaryStream &_rkStream) const
{
    // The name goes before the map. The call names the base class because an unqualified one would
    // call this method again without end.
    return NSBWrite::String(_rkStream, m_kName) && NSBConstantMap::SaveBinary(_rkStream);
}

bool NSBUserDefinedDataBlock::LoadBinary(NiBinaryStream &_rkStream, ui32x _uiVersion)
{
    NSBReader kReader(_rkStream, _uiVersion);
    return LoadBlock(kReader);
}

bool NSBUserDefinedDataBlock::LoadBlock(NSBReader &_rkReader)
{
    // Name first, then program type and lists, the same order as SaveBinary.
    return _rkReader.String(m_kName) && NSBConstantMap::LoadBinary(_rkReader);
}

void NSBUserDefinedDataSet::AddBlock(NSBUserDefinedDataBlock *_pkBlock)
{
    // Null blocks are dropped here, so the loops over the list can use each pointer unchecked.
    // Names are not compared, and GetBlock returns the first of two equal ones.
    if (_pkBlock)
        m_kBlocks.push_back(_pkBlock);
}

NSBUserDefinedDataBlock *NSBUserDefinedDataSet::GetBlock(const char *_pcName) const
{
    for (const NSBUserDefinedDataBlockPtr &sp : m_kBlocks)
    {
        if (_pcName && sp->GetName() && std::strcmp(sp->GetName(), _pcName) == 0)
            return sp;
    }
    return nullptr;
}

bool NSBUserDefinedDataSet::SaveBinary(NiBinaryStream &_rkStream) const
{
    if (!NSBWrite::U32(_rkStream, ui32x(m_kBlocks.size())))
    {
        NiShaderFactory::ReportError(1, true, "* ERROR: NSBUserDefinedDataSet::SaveBinary\n    Failed to write count!\n");
        return false;
    }
    for (const NSBUserDefinedDataBlockPtr &sp : m_kBlocks)
    {
        // The count is already in the stream, so a failure here leaves it promising more blocks
        // than follow.
        if (!sp->SaveBinary(_rkStream))
        {
            NiShaderFactory::ReportError(1, true, "* ERROR: NSBUserDefinedDataSet::SaveBinary\n    Failed to write block %s!\n",
                                         sp->GetName() ? sp->GetName() : "");
            return false;
        }
    }
    return true;
}

bool NSBUserDefinedDataSet::LoadBinary(NiBinaryStream &_rkStream, ui32x _uiVersion)
{
    NSBReader kReader(_rkStream, _uiVersion);
    return LoadBinary(kReader);
}

bool NSBUserDefinedDataSet::LoadBinary(NSBReader &_rkReader)
{
    ui32x uiCount = 0;
    // Eight bytes is a lower bound for a block: the length word of its name and the program type.
    if (!_rkReader.Count(uiCount, 8))
    {
        NiShaderFactory::ReportError(1, false, "* ERROR: NSBUserDefinedDataSet::LoadBinary\n    Failed to read count!\n");
        return false;
    }
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        NSBUserDefinedDataBlockPtr spBlock = new NSBUserDefinedDataBlock;
        if (!spBlock->LoadBlock(_rkReader))
        {
            NiShaderFactory::ReportError(1, false, "* ERROR: NSBUserDefinedDataSet::LoadBinary\n    Failed to read block %2d of %2d\n", ui,
                                         uiCount);
            return false;
        }
        // A block joins the set only after it has loaded whole. Blocks read before a failure
        // remain, and a second load adds to the first.
        m_kBlocks.push_back(spBlock);
    }
    return true;
}
