// NiD3DShaderDeclaration: the vertex layout a vertex program expects, as entries per stream
// naming the engine data (position, weights, indices, normal, colour, texture sets, tangent,
// binormal) and the declaration type, usage and index each becomes. It builds the Direct3D
// vertex declaration and packs geometry into a stream, converting every kind of engine data into
// the declared type through one table of converters.
#pragma once
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/main/NiObject.h"
#include "engine/main/NiSkinInstance.h"
#include <vector>

class NiDX9Renderer;
class NiDX9VertexBufferManager;
class NiGeometryData;

class NiD3DShaderDeclaration : public NiObject
{
public:
    // Engine parameters of an entry.
    enum : ui32x
    {
        PARAM_UNUSED = 0xFFFFFFFF,
        PARAM_POSITION = 0,
        PARAM_BLENDWEIGHTS = 1,
        PARAM_BLENDINDICES = 2,
        PARAM_NORMAL = 3,
        PARAM_COLOR = 4,
        PARAM_TEXCOORD0 = 5, // .. 12: sets 0..7
        PARAM_TANGENT = 13,
        PARAM_BINORMAL = 14,
        PARAM_EXTRA_DATA = 0x80000000,
        TYPE_UNUSED = 17,
    };
    // Source kinds: floats 1..4, 32-bit integers 5..12, 16-bit 13..20, bytes 21..28, 29..32
    // further floats; the component count is (kind - 1) % 4 + 1.
    struct PackContext
    {
        ui32x m_uiDestType;
        ui32x m_uiSourceKind;
        ui32x m_uiCount;
        const ui16x *m_pusMap;
        const ui8x *m_pucSource;
        ui32x m_uiSourceElementSize;
        ui32x m_uiSourceStride;
        ui32x m_uiDestElementSize;
        ui32x m_uiDestStride;
        ui8x *m_pucDest;
    };
    typedef ui32x (*Converter)(const PackContext &_rkContext);
    struct Entry
    {
        ui32x m_uiRegister = 0;
        ui32x m_uiOffset = 0;
        ui32x m_uiParameter = PARAM_UNUSED;
        ui32x m_uiType = TYPE_UNUSED;
        ui32x m_uiMethod = 0;
        ui32x m_uiUsage = 0;
        ui32x m_uiUsageIndex = 0;
    };

    // None when the stream count exceeds the device's streams.
    static NiD3DShaderDeclaration *Create(NiDX9Renderer *_pkRenderer, ui32x _uiEntriesPerStream, ui32x _uiStreams);
    ~NiD3DShaderDeclaration() override;

    virtual bool SetEntry(ui32x _uiStream, ui32x _uiEntry, ui32x _uiRegister, ui32x _uiParameter, ui32x _uiType, ui32x _uiUsage,
                          ui32x _uiUsageIndex, ui32x _uiMethod);
    virtual bool SetEntryByParameter(ui32x _uiEntry, ui32x _uiRegister, ui32x _uiParameter, ui32x _uiType, ui32x _uiStream);
    virtual bool ClearEntry(ui32x _uiEntry, ui32x _uiStream);
    virtual bool ClearStream(ui32x _uiStream);
    virtual ui32x GetStreamStride(ui32x _uiStream);
    virtual void SetSoftwareVertexProcessing(bool _b) { m_bSoftwareVertexProcessing = _b; }
    virtual bool GetSoftwareVertexProcessing() const { return m_bSoftwareVertexProcessing; }
    virtual NiDX9BufferChip *PackUntransformedVB(NiGeometryData *_pkData, NiSkinInstance *_pkSkin, NiSkinPartition::Partition *_pkPartition,
                                                 ui32x _uiFlags, NiDX9BufferChip *_pkChip, ui32x _uiStream, void *_pvDest);
    virtual bool GetD3DDeclaration(IDirect3DVertexDeclaration9 *&_rpkDeclaration, ui32x &_ruiStreams);
    virtual IDirect3DVertexDeclaration9 *GenerateVertexDeclaration();

    const Entry *GetEntry(ui32x _uiStream, ui32x _uiEntry) const;
    const std::vector<D3DVERTEXELEMENT9> &GetElements() const { return m_kElements; }
    bool IsDirty() const { return m_bDirty; }

    static ui32x GetTypeSize(ui32x _uiType);
    // The converter table, built by the renderer library's start and freed at its shutdown
    // (it is built on first use when no start made it).
    static void CreateConverters();
    static void DestroyConverters();
    static Converter GetConverter(ui32x _uiDestType, ui32x _uiSourceKind);

private:
    NiD3DShaderDeclaration(NiDX9Renderer *_pkRenderer, ui32x _uiEntriesPerStream, ui32x _uiStreams);
    void MakeDirty();
    void PackEntry(const Entry &_rkEntry, NiGeometryData *_pkData, NiSkinPartition::Partition *_pkPartition, ui32x _uiCount, ui32x _uiStride,
                   ui8x *_pucDest);

    struct Stream
    {
        bool m_bUsed = false;
        std::vector<Entry> m_kEntries;
        ui32x m_uiStride = 0;
    };
    NiDX9Renderer *m_pkRenderer;
    NiDX9VertexBufferManager *m_pkVBManager;
    IDirect3DDevice9 *m_pkDevice;
    ui32x m_uiEntriesPerStream;
    std::vector<Stream> m_kStreams;
    bool m_bDirty = true;
    std::vector<D3DVERTEXELEMENT9> m_kElements;
    IDirect3DVertexDeclaration9 *m_pkDeclaration = nullptr;
    bool m_bSoftwareVertexProcessing = false;
};

typedef NiPointer<NiD3DShaderDeclaration> NiD3DShaderDeclarationPtr;
