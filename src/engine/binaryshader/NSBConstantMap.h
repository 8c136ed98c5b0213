// Constant maps of the binary shader files: named entries saying which program registers get
// which value, converted into the renderer's constant maps when a shader is built; and the
// user-defined data blocks and sets (named maps of plain values) a shader, an implementation
// and a pass can carry. Maps and sets can be written back in the newest form.
#pragma once
#include "engine/binaryshader/NSBStream.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include <string>
#include <vector>

class NiD3DShaderConstantMap;
class NiDX9Renderer;
class NiShaderDesc;

class NSBConstantMapEntry : public NiRefObject
{
public:
    enum : ui32x
    {
        KIND_MASK = 0xF0000000,
        KIND_ATTRIBUTE = 0x30000000,
        KIND_GLOBAL = 0x40000000,
    };

    NSBConstantMapEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, ui32x _uiRegister, ui32x _uiRegisterCount,
                        const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData, bool _bCopyData);
    ~NSBConstantMapEntry() override;

    const char *GetKey() const { return NSBText(m_kKey); }
    ui32x GetFlags() const { return m_uiFlags; }
    ui32x GetExtra() const { return m_uiExtra; }
    ui32x GetShaderRegister() const { return m_uiRegister; }
    ui32x GetRegisterCount() const { return m_uiRegisterCount; }
    const char *GetVariableName() const { return NSBText(m_kVariableName); }
    ui32x GetDataSize() const { return m_uiDataSize; }
    ui32x GetDataStride() const { return m_uiDataStride; }
    const void *GetData() const { return m_pvData; }
    bool IsAttribute() const { return (m_uiFlags & KIND_MASK) == KIND_ATTRIBUTE; }
    bool IsGlobal() const { return (m_uiFlags & KIND_MASK) == KIND_GLOBAL; }

    bool SaveBinary(NiBinaryStream &_rkStream) const;

private:
    std::string m_kKey;
    ui32x m_uiFlags;
    ui32x m_uiExtra;
    ui32x m_uiRegister;
    ui32x m_uiRegisterCount;
    std::string m_kVariableName;
    ui32x m_uiDataSize;
    ui32x m_uiDataStride;
    const void *m_pvData = nullptr;
    bool m_bOwnData = false;
};

typedef NiPointer<NSBConstantMapEntry> NSBConstantMapEntryPtr;

class NSBConstantMap : public NiRefObject
{
public:
    enum : ui32x
    {
        PROGRAM_PIXEL = 1,
        PROGRAM_VERTEX = 2,
        // The platform lists: 1, 2 (also answering for 8), 4. The Direct3D 9 renderer is 2.
        PLATFORM_1 = 1,
        PLATFORM_2 = 2,
        PLATFORM_4 = 4,
        PLATFORM_8 = 8,
        LIST_MAIN = 0,
        LIST_COUNT = 4,
    };

    NSBConstantMap() = default;

    ui32x GetProgramType() const { return m_uiProgramType; }
    void SetProgramType(ui32x _uiType) { m_uiProgramType = _uiType; }

    // Refused with a report when the main list holds the key (case-sensitive).
    virtual bool AddEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, ui32x _uiRegister, ui32x _uiRegisterCount,
                          const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData, bool _bCopyData);
    // Into the list of each platform bit; a list holding the key refuses it silently.
    virtual bool AddPlatformSpecificEntry(ui32x _uiPlatforms, const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, ui32x _uiRegister,
                                          ui32x _uiRegisterCount, const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride,
                                          const void *_pvData, bool _bCopyData);
    // A new renderer map of the main and platform-2 entries, or null (no renderer, another
    // program type, no entries at all). Entries that fail are reported and skipped.
    virtual NiD3DShaderConstantMap *GetD3DSCM_Pixel(NiDX9Renderer *_pkRenderer, NiShaderDesc *_pkDesc);
    virtual NiD3DShaderConstantMap *GetD3DSCM_Vertex(NiDX9Renderer *_pkRenderer, NiShaderDesc *_pkDesc);
    virtual bool SaveBinary(NiBinaryStream &_rkStream) const;
    // The version of the file the map stands in decides its form.
    virtual bool LoadBinary(NiBinaryStream &_rkStream, ui32x _uiVersion = NSB_VERSION);
    virtual bool SaveEntries(NiBinaryStream &_rkStream) const;
    virtual bool LoadEntries(NSBReader &_rkReader);

    bool LoadBinary(NSBReader &_rkReader);
    ui32x GetEntryCount(ui32x _uiList = LIST_MAIN) const { return _uiList < LIST_COUNT ? ui32x(m_akLists[_uiList].size()) : 0; }
    NSBConstantMapEntry *GetEntryAt(ui32x _uiList, ui32x _uiIndex) const;
    NSBConstantMapEntry *GetEntry(const char *_pcKey, ui32x _uiList = LIST_MAIN) const;

    // The optional form inside a file: a presence word, then the map.
    static bool LoadOptional(NSBReader &_rkReader, NiPointer<NSBConstantMap> &_rspMap);
    static bool SaveOptional(NiBinaryStream &_rkStream, const NSBConstantMap *_pkMap);

protected:
    NiD3DShaderConstantMap *Convert(NiDX9Renderer *_pkRenderer, NiShaderDesc *_pkDesc, ui32x _uiProgramType, const char *_pcWho);
    bool ConvertEntry(NiD3DShaderConstantMap *_pkMap, const NSBConstantMapEntry *_pkEntry, NiShaderDesc *_pkDesc);

    ui32x m_uiProgramType = 0;
    // Main, platform 1, platform 2 (and 8), platform 4.
    std::vector<NSBConstantMapEntryPtr> m_akLists[LIST_COUNT];
};

typedef NiPointer<NSBConstantMap> NSBConstantMapPtr;

class NSBUserDefinedDataBlock : public NSBConstantMap
{
public:
    explicit NSBUserDefinedDataBlock(const char *_pcName = nullptr) : m_kName(_pcName ? _pcName : "") {}

    const char *GetName() const { return NSBText(m_kName); }
    NiD3DShaderConstantMap *GetD3DSCM_Pixel(NiDX9Renderer *, NiShaderDesc *) override { return nullptr; }
    NiD3DShaderConstantMap *GetD3DSCM_Vertex(NiDX9Renderer *, NiShaderDesc *) override { return nullptr; }
    bool SaveBinary(NiBinaryStream &_rkStream) const override;
    bool LoadBinary(NiBinaryStream &_rkStream, ui32x _uiVersion = NSB_VERSION) override;
    bool LoadBlock(NSBReader &_rkReader);
    // A plain named value: no register, no variable.
    virtual bool AddEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData, bool _bCopyData);
    using NSBConstantMap::AddEntry;

private:
    std::string m_kName;
};

typedef NiPointer<NSBUserDefinedDataBlock> NSBUserDefinedDataBlockPtr;

class NSBUserDefinedDataSet : public NiRefObject
{
public:
    void AddBlock(NSBUserDefinedDataBlock *_pkBlock);
    ui32x GetBlockCount() const { return ui32x(m_kBlocks.size()); }
    NSBUserDefinedDataBlock *GetBlockAt(ui32x _uiIndex) const { return _uiIndex < m_kBlocks.size() ? m_kBlocks[_uiIndex] : nullptr; }
    NSBUserDefinedDataBlock *GetBlock(const char *_pcName) const;

    virtual bool SaveBinary(NiBinaryStream &_rkStream) const;
    virtual bool LoadBinary(NiBinaryStream &_rkStream, ui32x _uiVersion = NSB_VERSION);
    bool LoadBinary(NSBReader &_rkReader);

private:
    std::vector<NSBUserDefinedDataBlockPtr> m_kBlocks;
};

typedef NiPointer<NSBUserDefinedDataSet> NSBUserDefinedDataSetPtr;
