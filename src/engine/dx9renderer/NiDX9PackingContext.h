// Geometry packing contexts: where the vertex streams of a buffer record live. The static
// context sub-allocates chips from shared 64 KB managed buffers, the unshared context gives
// every chip a buffer of its own, and the dynamic context writes into dynamic buffers that
// are reused frame after frame with DISCARD and NOOVERWRITE locks.
#pragma once
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/main/NiSkinInstance.h"
#include <deque>
#include <map>

class NiGeometryData;
class NiScreenPolygon;
class NiScreenTexture;

class NiDX9PackingContext
{
public:
    enum Kind : ui32x
    {
        KIND_STATIC = 0,
        KIND_UNSHARED = 1,
        KIND_DYNAMIC = 2,
    };

    virtual void ReleaseAll() = 0;
    // Each creation registers the new record with the context (one reference) and stores it
    // in the object; false when the object has a record already.
    virtual bool CreateListData(NiScreenTexture *_pkTexture, ui32x _uiDescription);
    virtual bool CreateFanData(NiScreenPolygon *_pkPolygon, ui32x _uiDescription);
    virtual bool CreateGeometryData(NiGeometryData *_pkData, NiSkinInstance *_pkSkin, NiSkinPartition::Partition *_pkPartition,
                                    ui32x _uiDescription);
    virtual void ReleaseListData(NiScreenTexture *_pkTexture);
    virtual void ReleaseFanData(NiScreenPolygon *_pkPolygon);
    virtual void ReleasePartitionData(NiSkinPartition::Partition *_pkPartition);
    virtual void ReleaseGeometryData(NiGeometryData *_pkData);
    virtual NiDX9BufferChip *CreateChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream) = 0;
    virtual void ReleaseChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream) = 0;
    virtual bool IsDynamic() const { return false; }
    virtual ~NiDX9PackingContext();

    ui32x GetRefCount() const { return m_uiRefCount; }
    ui32x GetKindBits() const { return m_uiKindBits; }
    ui32x GetDescriptionBits() const { return m_uiDescriptionBits; }
    IDirect3DDevice9 *GetDevice() const { return m_pkDevice; }
    // Holds one reference on the device; the previous one is released.
    void SetDevice(IDirect3DDevice9 *_pkDevice);

    // The key of a stream's buffers: its vertex format, or (stride | 0x80000000) without one,
    // | 0x40000000 for software vertex processing.
    static ui32x GetStreamKey(const NiGeometryBufferData *_pkBuffData, ui32x _uiStream);
    // The vertex format a key stands for when a buffer is created (0 for stride keys).
    static ui32x GetKeyFVF(ui32x _uiKey);

protected:
    NiDX9PackingContext(ui32x _uiKindBits, ui32x _uiDescriptionBits) : m_uiKindBits(_uiKindBits), m_uiDescriptionBits(_uiDescriptionBits) {}
    void Register(NiGeometryBufferData *_pkBuffData);
    // Releases chips and index buffer, drops the reference and deletes the record.
    void Unregister(NiGeometryBufferData *_pkBuffData);
    NiGeometryBufferData *NewRecord(ui32x _uiDescription, ui32x _uiTextureSets, bool _bNormals);

    ui32x m_uiRefCount = 0;
    ui32x m_uiKindBits;
    ui32x m_uiDescriptionBits;
    IDirect3DDevice9 *m_pkDevice = nullptr;
};

class NiDX9StaticPackingContext : public NiDX9PackingContext
{
public:
    explicit NiDX9StaticPackingContext(ui32x _uiDescriptionBits) : NiDX9PackingContext(KIND_STATIC, _uiDescriptionBits) {}
    ~NiDX9StaticPackingContext() override;

    void ReleaseAll() override;
    NiDX9BufferChip *CreateChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream) override;
    void ReleaseChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream) override;

    // Frees the process-wide free lists of buffer entries and chips (packer shutdown).
    static void FreePools();
    // Vertex buffers the context holds (for tests and statistics).
    ui32x GetBufferCount() const;

    struct BufferEntry;
    class Allocator;

private:
    std::map<ui32x, Allocator *> m_kAllocators;
};

class NiDX9UnsharedPackingContext : public NiDX9PackingContext
{
public:
    ~NiDX9UnsharedPackingContext() override;
    void ReleaseAll() override {}
    NiDX9BufferChip *CreateChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream) override;
    void ReleaseChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream) override;

    // The process-wide one: made on the first request, forgotten when deleted.
    static NiDX9UnsharedPackingContext *Get(ui32x _uiDescriptionBits);
    static NiDX9UnsharedPackingContext *Peek() { return ms_pkInstance; }

private:
    explicit NiDX9UnsharedPackingContext(ui32x _uiDescriptionBits) : NiDX9PackingContext(KIND_UNSHARED, _uiDescriptionBits) {}
    static NiDX9UnsharedPackingContext *ms_pkInstance;
};

class NiDX9DynamicPackingContext : public NiDX9PackingContext
{
public:
    enum : ui32x
    {
        MIN_BUFFER_SIZE = 2048,
    };
    ~NiDX9DynamicPackingContext() override;

    bool CreateListData(NiScreenTexture *_pkTexture, ui32x _uiDescription) override;
    bool CreateFanData(NiScreenPolygon *_pkPolygon, ui32x _uiDescription) override;
    bool CreateGeometryData(NiGeometryData *_pkData, NiSkinInstance *_pkSkin, NiSkinPartition::Partition *_pkPartition,
                            ui32x _uiDescription) override;
    void ReleaseListData(NiScreenTexture *_pkTexture) override;
    void ReleaseFanData(NiScreenPolygon *_pkPolygon) override;
    void ReleasePartitionData(NiSkinPartition::Partition *_pkPartition) override;
    void ReleaseGeometryData(NiGeometryData *_pkData) override;
    void ReleaseAll() override;
    NiDX9BufferChip *CreateChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream) override;
    void ReleaseChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream) override;
    bool IsDynamic() const override { return true; }

    static NiDX9DynamicPackingContext *Get(ui32x _uiDescriptionBits);
    static NiDX9DynamicPackingContext *Peek() { return ms_pkInstance; }
    // Sizes that are not a multiple of 16 become the next multiple plus 16.
    static ui32x RoundSize(ui32x _uiSize);

    struct DynamicBuffer
    {
        ui32x m_uiSize = MIN_BUFFER_SIZE;
        ui32x m_uiKey = 0;
        IDirect3DVertexBuffer9 *m_pkVB = nullptr;
        ui32x m_uiPosition = 0;
    };
    const DynamicBuffer *GetBuffer(ui32x _uiKey) const;

private:
    explicit NiDX9DynamicPackingContext(ui32x _uiDescriptionBits) : NiDX9PackingContext(KIND_DYNAMIC, _uiDescriptionBits) {}
    // Room for _uiSize bytes, written into the chip; false when no buffer can be made.
    bool Reserve(DynamicBuffer &_rkBuffer, ui32x _uiSize, bool _bSoftware, bool _bRestart, NiDX9BufferChip &_rkChip);

    std::map<ui32x, DynamicBuffer> m_kBuffers;
    std::map<ui32x, NiDX9BufferChip> m_kChips;
    // Deques: chips handed out keep their address while the ring grows.
    std::deque<DynamicBuffer> m_kRing;
    std::deque<NiDX9BufferChip> m_kRingChips;
    ui32x m_uiRingIndex = 0;
    static NiDX9DynamicPackingContext *ms_pkInstance;
};
