// The three packing contexts: buffer records of geometry, partitions and screen objects, and
// the chips of their streams in shared, own or dynamic vertex buffers.
#include "engine/dx9renderer/NiDX9PackingContext.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenTexture.h"
#include <algorithm>

namespace
{

// Gives geometry, skin partitions and screen objects a buffer record, then finds vertex buffer
// space for each stream of that record. A Create...Data call builds the record and stores it in
// the object. Once strides and vertex count are set, CreateChip picks buffers by stream key, sets
// the chip and, for stream 0 or a dynamic record, the base vertex index. Release...Data detaches
// the record and deletes it, which returns its chips through ReleaseChip. A context needs
// SetDevice before it can make a buffer. The static context's entries and chips come from shared
// pools that must outlive its allocators.
constexpr ui32x KEY_STRIDE = 0x80000000u;
constexpr ui32x KEY_SOFTWARE = 0x40000000u;
constexpr ui32x STATIC_MIN_BUFFER = 65536;
// A buffer goes back on the free list only with more than 128 bytes left. A 65408-byte chip in a
// 65536-byte buffer leaves exactly 128, so that buffer is not offered again until a release lowers
// its mark.
constexpr ui32x STATIC_KEEP_THRESHOLD = 128;
constexpr ui32x POOL_REFILL = 32;

// Records and chips are recycled through process-wide free lists refilled 32 at a time.
template <class T>
class FreeList
{
public:
    // Hands out a recycled element reset to a default-constructed T, so nothing from its previous
    // use (chip lists, buffer pointers) shows through.
    T *Get()
    {
        if (m_kFree.empty())
        {
            T *pkBlock = new T[POOL_REFILL];
            m_kBlocks.push_back(pkBlock);
            // Pushed from last to first, because Get takes from the back: a fresh block is handed
            // out in address order, starting with element 0.
            for (ui32x ui = POOL_REFILL; ui-- > 0;)
                m_kFree.push_back(pkBlock + ui);
        }
        T *pk = m_kFree.back();
        m_kFree.pop_back();
        *pk = T();
        return pk;
    }
    // Takes only elements that came from Get and that nobody uses any more; the contents stay as
    // they are until the next Get resets them.
    void Put(T *_pk) { m_kFree.push_back(_pk); }
    // Deletes whole blocks, including elements still handed out, so every user of the pool must be
    // done before this runs.
    void FreeAll()
    {
        for (T *pkBlock : m_kBlocks)
            delete[] pkBlock;
        m_kBlocks.clear();
        m_kFree.clear();
    }

private:
    // Kept apart from the free list because elements point into the middle of arrays; only the
    // block starts can be passed to delete[].
    std::vector<T *> m_kBlocks;
    std::vector<T *> m_kFree;
};

} // namespace

// ---- base ----

NiDX9PackingContext::~NiDX9PackingContext()
{
    if (m_pkDevice)
        m_pkDevice->Release();
}

// The new device is referenced before the old one is released, so passing the device already held
// cannot drop its last reference in between. Null just lets go of the current device.
void NiDX9PackingContext::SetDevice(IDirect3DDevice9 *_pkDevice)
{
    if (_pkDevice)
        _pkDevice->AddRef();
    if (m_pkDevice)
        m_pkDevice->Release();
    m_pkDevice = _pkDevice;
}

// Streams with equal keys can share a buffer. A record with a vertex declaration is keyed by
// stride even if it has a vertex format too. A stride of 32 gives 0x80000020, and 0xC0000020 with
// software vertex processing.
ui32x NiDX9PackingContext::GetStreamKey(const NiGeometryBufferData *_pkBuffData, ui32x _uiStream)
{
    ui32x uiKey = _pkBuffData->GetFVF();
    if (!uiKey || _pkBuffData->GetVertexDeclaration())
        uiKey = _pkBuffData->GetStride(_uiStream) | KEY_STRIDE;
    if (_pkBuffData->GetSoftwareVP())
        uiKey |= KEY_SOFTWARE;
    return uiKey;
}

// Strips the software flag from a format key, so 0x40000112 gives 0x112. A stride key gives 0,
// which Direct3D takes as a buffer without a fixed vertex format.
ui32x NiDX9PackingContext::GetKeyFVF(ui32x _uiKey)
{
    return (_uiKey & KEY_STRIDE) ? 0 : (_uiKey & ~KEY_SOFTWARE);
}

// Every Register is matched by one Unregister, so the count equals the number of live records that
// belong to this context.
void NiDX9PackingContext::Register(NiGeometryBufferData *_pkBuffData)
{
    _pkBuffData->SetContext(this);
    m_uiRefCount++;
}

// Callers clear the object's pointer to the record first, since the record is gone on return. Null
// is ignored and leaves the count alone.
void NiDX9PackingContext::Unregister(NiGeometryBufferData *_pkBuffData)
{
    if (!_pkBuffData)
        return;
    // The record's destructor hands every chip back to this context and drops its index buffer.
    delete _pkBuffData;
    if (m_uiRefCount)
        m_uiRefCount--;
}

// Builds the description word from the context's kind bits, the low six bits of the texture set
// count and the caller's own bits. The record starts with one stream; the caller still has to set
// the primitive type and any indices.
NiGeometryBufferData *NiDX9PackingContext::NewRecord(ui32x _uiDescription, ui32x _uiTextureSets, bool _bNormals)
{
    NiGeometryBufferData *pkBuffData = new NiGeometryBufferData;
    ui32x uiDescription = m_uiKindBits | ((_uiTextureSets & 0x3F) << NiGeometryBufferData::TEXTURE_SET_SHIFT) | _uiDescription;
    if (_bNormals)
        uiDescription |= NiGeometryBufferData::HAS_NORMALS;
    pkBuffData->SetDescription(uiDescription);
    pkBuffData->SetStreamCount(1);
    Register(pkBuffData);
    return pkBuffData;
}

// Returns false for null too, not only when a record exists. The record always counts one texture
// set and no normals.
bool NiDX9PackingContext::CreateListData(NiScreenTexture *_pkTexture, ui32x _uiDescription)
{
    if (!_pkTexture || _pkTexture->GetRendererData())
        return false;
    NiGeometryBufferData *pkBuffData = NewRecord(_uiDescription, 1, false);
    pkBuffData->SetType(D3DPT_TRIANGLELIST);
    _pkTexture->SetRendererData(pkBuffData);
    return true;
}

// Unlike a screen texture, a polygon may have no texture coordinates, and its record then counts
// zero texture sets.
bool NiDX9PackingContext::CreateFanData(NiScreenPolygon *_pkPolygon, ui32x _uiDescription)
{
    if (!_pkPolygon || _pkPolygon->GetRendererData())
        return false;
    NiGeometryBufferData *pkBuffData = NewRecord(_uiDescription, _pkPolygon->GetTextures() ? 1 : 0, false);
    pkBuffData->SetType(D3DPT_TRIANGLEFAN);
    _pkPolygon->SetRendererData(pkBuffData);
    return true;
}

// With a partition, the record is stored in the partition and the geometry's own renderer data is
// neither checked nor set, so each partition of one geometry can have its own record. Texture sets
// and normals are read from the geometry in both cases.
bool NiDX9PackingContext::CreateGeometryData(NiGeometryData *_pkData, NiSkinInstance *, NiSkinPartition::Partition *_pkPartition,
                                             ui32x _uiDescription)
{
    if (!_pkData)
        return false;
    if (_pkPartition)
    {
        if (_pkPartition->m_pkBuffData)
            return false;
        NiGeometryBufferData *pkBuffData = NewRecord(_uiDescription, _pkData->GetTextureSets(), _pkData->GetNormals() != nullptr);
        // Strips need both a count and a length array. Otherwise the partition is drawn as a
        // triangle list, passed on as one run with null lengths.
        if (_pkPartition->m_usStrips && _pkPartition->m_pusStripLengths)
        {
            pkBuffData->SetType(D3DPT_TRIANGLESTRIP);
            pkBuffData->SetIndices(_pkPartition->m_usTriangles, _pkPartition->m_usStrips, _pkPartition->m_pusStripLengths,
                                   _pkPartition->m_pusTriList);
        }
        else
        {
            pkBuffData->SetType(D3DPT_TRIANGLELIST);
            pkBuffData->SetIndices(_pkPartition->m_usTriangles, 1, nullptr, _pkPartition->m_pusTriList);
        }
        pkBuffData->SetIndexCount(_pkPartition->GetIndexCount());
        _pkPartition->m_pkBuffData = pkBuffData;
        return true;
    }
    if (_pkData->GetRendererData())
        return false;
    NiGeometryBufferData *pkBuffData = NewRecord(_uiDescription, _pkData->GetTextureSets(), _pkData->GetNormals() != nullptr);
    // Geometry that is not triangle based gets a record without a primitive type or indices from
    // here.
    if (NiIsKindOf<NiTriBasedGeomData>(_pkData))
    {
        const NiTriBasedGeomData *pkTriData = static_cast<const NiTriBasedGeomData *>(_pkData);
        ui16x usStrips = 0;
        const ui16x *pusLengths = nullptr;
        const ui16x *pusList = nullptr;
        ui32x uiListLength = 0;
        pkTriData->GetStripData(usStrips, pusLengths, pusList, uiListLength);
        // The lengths pointer alone decides between strips and a list: it stays null unless
        // GetStripData fills it in.
        if (pusLengths)
        {
            pkBuffData->SetType(D3DPT_TRIANGLESTRIP);
            pkBuffData->SetIndices(pkTriData->GetActiveTriangleCount(), usStrips, pusLengths, pusList);
        }
        else
        {
            pkBuffData->SetType(D3DPT_TRIANGLELIST);
            pkBuffData->SetIndices(pkTriData->GetActiveTriangleCount(), 1, nullptr, pusList);
        }
        pkBuffData->SetIndexCount(uiListLength);
    }
    _pkData->SetRendererData(pkBuffData);
    return true;
}

// Does nothing when there is no record, so it can be called repeatedly. The object's pointer is
// cleared before the record is deleted, so the object never points at a dead record.
void NiDX9PackingContext::ReleaseListData(NiScreenTexture *_pkTexture)
{
    NiGeometryBufferData *pkBuffData = _pkTexture ? static_cast<NiGeometryBufferData *>(_pkTexture->GetRendererData()) : nullptr;
    if (!pkBuffData)
        return;
    _pkTexture->SetRendererData(nullptr);
    Unregister(pkBuffData);
}

void NiDX9PackingContext::ReleaseFanData(NiScreenPolygon *_pkPolygon)
{
    NiGeometryBufferData *pkBuffData = _pkPolygon ? static_cast<NiGeometryBufferData *>(_pkPolygon->GetRendererData()) : nullptr;
    if (!pkBuffData)
        return;
    _pkPolygon->SetRendererData(nullptr);
    Unregister(pkBuffData);
}

// Frees only this partition's record; the geometry's own record goes through ReleaseGeometryData.
void NiDX9PackingContext::ReleasePartitionData(NiSkinPartition::Partition *_pkPartition)
{
    NiGeometryBufferData *pkBuffData = _pkPartition ? static_cast<NiGeometryBufferData *>(_pkPartition->m_pkBuffData) : nullptr;
    if (!pkBuffData)
        return;
    _pkPartition->m_pkBuffData = nullptr;
    Unregister(pkBuffData);
}

void NiDX9PackingContext::ReleaseGeometryData(NiGeometryData *_pkData)
{
    NiGeometryBufferData *pkBuffData = _pkData ? static_cast<NiGeometryBufferData *>(_pkData->GetRendererData()) : nullptr;
    if (!pkBuffData)
        return;
    _pkData->SetRendererData(nullptr);
    Unregister(pkBuffData);
}

// ---- static context ----

struct NiDX9StaticPackingContext::BufferEntry
{
    IDirect3DVertexBuffer9 *m_pkVB = nullptr;
    ui32x m_uiSize = 0;
    // End of the highest chip, where the next chip starts.
    ui32x m_uiMark = 0;
    ui32x m_uiUsed = 0;
    // Always size minus mark. Gaps left by released chips lower down are not counted.
    ui32x m_uiFree = 0;
    std::vector<NiDX9BufferChip *> m_kChips;
    // Leads a chip back to the allocator that cut it, without needing the stream key.
    NiDX9StaticPackingContext::Allocator *m_pkAllocator = nullptr;
};

namespace
{
// Placed below BufferEntry because refilling the pool creates an array of entries, which needs the
// complete type.
FreeList<NiDX9StaticPackingContext::BufferEntry> &fn_rkEntryPool()
{
    static FreeList<NiDX9StaticPackingContext::BufferEntry> s_kPool;
    return s_kPool;
}
FreeList<NiDX9BufferChip> &fn_rkChipPool()
{
    static FreeList<NiDX9BufferChip> s_kPool;
    return s_kPool;
}
} // namespace

// Sub-allocates the managed vertex buffers of one stream key. Chips are stacked upwards from
// offset 0 in each buffer. m_kBuffers lists every buffer, while m_kFreeList holds only those with
// enough room left to be worth searching.
class NiDX9StaticPackingContext::Allocator
{
public:
    Allocator(IDirect3DDevice9 *_pkDevice, ui32x _uiKey)
        : m_pkDevice(_pkDevice), m_uiKey(_uiKey), m_uiUsage((_uiKey & KEY_SOFTWARE) ? 24u : 8u)
    {
        // Holds its own device reference, so an allocator keeps working with the device it was
        // made for even after the context is given another.
        if (m_pkDevice)
            m_pkDevice->AddRef();
    }
    ~Allocator()
    {
        ReleaseAll();
        if (m_pkDevice)
            m_pkDevice->Release();
    }

    // Returns a chip of exactly the requested size, or null if a new buffer is needed and cannot
    // be made. A forced new buffer puts the chip at offset 0; its remaining space is still offered
    // to later requests.
    NiDX9BufferChip *Allocate(ui32x _uiSize, bool _bForceNew)
    {
        BufferEntry *pkEntry = nullptr;
        if (!_bForceNew)
        {
            // The list is sorted by free space, so the first buffer that fits is also the tightest
            // fit. It is taken off the list because its free space is about to change, which would
            // break the order.
            for (auto it = m_kFreeList.begin(); it != m_kFreeList.end(); ++it)
            {
                if ((*it)->m_uiFree >= _uiSize)
                {
                    pkEntry = *it;
                    m_kFreeList.erase(it);
                    break;
                }
            }
        }
        if (!pkEntry)
        {
            if (!m_pkDevice)
                return nullptr;
            // A request for 1000 bytes gets a 65536-byte buffer, and one for 100000 bytes gets a
            // buffer of exactly that size, which is full at once.
            ui32x uiBufferSize = std::max(_uiSize, STATIC_MIN_BUFFER);
            IDirect3DVertexBuffer9 *pkVB = nullptr;
            if (FAILED(m_pkDevice->CreateVertexBuffer(uiBufferSize, m_uiUsage, GetKeyFVF(m_uiKey), D3DPOOL_MANAGED, &pkVB, nullptr)) || !pkVB)
                return nullptr;
            pkEntry = fn_rkEntryPool().Get();
            pkEntry->m_pkVB = pkVB;
            pkEntry->m_uiSize = uiBufferSize;
            pkEntry->m_uiFree = uiBufferSize;
            pkEntry->m_pkAllocator = this;
            m_kBuffers.push_back(pkEntry);
        }
        NiDX9BufferChip *pkChip = fn_rkChipPool().Get();
        pkChip->m_pkVB = pkEntry->m_pkVB;
        pkChip->m_uiOffset = pkEntry->m_uiMark;
        pkChip->m_uiSize = _uiSize;
        pkChip->m_uiLockFlags = 0;
        pkChip->m_pvOwner = pkEntry;
        pkEntry->m_uiMark += _uiSize;
        pkEntry->m_uiUsed += _uiSize;
        // Must be up to date before InsertFree, which sorts by it.
        pkEntry->m_uiFree = pkEntry->m_uiSize - pkEntry->m_uiMark;
        pkEntry->m_kChips.push_back(pkChip);
        if (pkEntry->m_uiFree > STATIC_KEEP_THRESHOLD)
            InsertFree(pkEntry);
        return pkChip;
    }

    // Takes the chip out of its buffer and recycles it. A chip its buffer does not list is
    // ignored.
    void Release(NiDX9BufferChip *_pkChip)
    {
        BufferEntry *pkEntry = static_cast<BufferEntry *>(_pkChip->m_pvOwner);
        auto itChip = std::find(pkEntry->m_kChips.begin(), pkEntry->m_kChips.end(), _pkChip);
        if (itChip == pkEntry->m_kChips.end())
            return;
        pkEntry->m_kChips.erase(itChip);
        pkEntry->m_uiUsed -= std::min(pkEntry->m_uiUsed, _pkChip->m_uiSize);
        fn_rkChipPool().Put(_pkChip);
        // Has to happen before the free space changes or the entry is recycled; otherwise the list
        // would be out of order or keep a pointer to a recycled entry.
        RemoveFree(pkEntry);
        // An empty buffer goes back to the device at once; none is kept in reserve.
        if (pkEntry->m_kChips.empty())
        {
            m_kBuffers.erase(std::find(m_kBuffers.begin(), m_kBuffers.end(), pkEntry));
            pkEntry->m_pkVB->Release();
            fn_rkEntryPool().Put(pkEntry);
            return;
        }
        // Space below the highest chip is not reused; the mark only drops from the top.
        ui32x uiMark = 0;
        // With chips at 0-1000, 1000-3000 and 3000-4000, releasing the middle one leaves the mark
        // at 4000. Releasing the last one then drops it to 1000, and the middle gap becomes usable
        // too.
        for (NiDX9BufferChip *pkChip : pkEntry->m_kChips)
            uiMark = std::max(uiMark, pkChip->m_uiOffset + pkChip->m_uiSize);
        pkEntry->m_uiMark = uiMark;
        pkEntry->m_uiFree = pkEntry->m_uiSize - uiMark;
        if (pkEntry->m_uiFree > STATIC_KEEP_THRESHOLD)
            InsertFree(pkEntry);
    }

    // Returns every chip and entry to the pools and drops the buffers, whether or not records
    // still use them. The allocator itself can go on allocating afterwards.
    void ReleaseAll()
    {
        for (BufferEntry *pkEntry : m_kBuffers)
        {
            for (NiDX9BufferChip *pkChip : pkEntry->m_kChips)
                fn_rkChipPool().Put(pkChip);
            pkEntry->m_kChips.clear();
            if (pkEntry->m_pkVB)
                pkEntry->m_pkVB->Release();
            fn_rkEntryPool().Put(pkEntry);
        }
        m_kBuffers.clear();
        m_kFreeList.clear();
    }

    ui32x GetBufferCount() const { return ui32x(m_kBuffers.size()); }

private:
    // The entry must not be on the list already, and its free space must be final.
    void InsertFree(BufferEntry *_pkEntry)
    {
        auto it = std::upper_bound(m_kFreeList.begin(), m_kFreeList.end(), _pkEntry,
                                   [](const BufferEntry *_pkA, const BufferEntry *_pkB) { return _pkA->m_uiFree < _pkB->m_uiFree; });
        m_kFreeList.insert(it, _pkEntry);
    }
    // Searches by pointer, not by free space, and accepts an entry that is absent, as nearly full
    // buffers are not listed.
    void RemoveFree(BufferEntry *_pkEntry)
    {
        auto it = std::find(m_kFreeList.begin(), m_kFreeList.end(), _pkEntry);
        if (it != m_kFreeList.end())
            m_kFreeList.erase(it);
    }

    IDirect3DDevice9 *m_pkDevice;
    ui32x m_uiKey;
    ui32x m_uiUsage;
    std::vector<BufferEntry *> m_kBuffers;
    std::vector<BufferEntry *> m_kFreeList; // by free space, ascending
};

// The allocators drop their buffers and device references here, before the base destructor
// releases the context's own device reference.
NiDX9StaticPackingContext::~NiDX9StaticPackingContext()
{
    for (auto &rkPair : m_kAllocators)
        delete rkPair.second;
    m_kAllocators.clear();
}

// Deletes the allocators as well as their buffers; the next CreateChip makes a new allocator for
// its key with the device then set.
void NiDX9StaticPackingContext::ReleaseAll()
{
    for (auto &rkPair : m_kAllocators)
        delete rkPair.second;
    m_kAllocators.clear();
}

// Returns null for a missing record, a stream out of range, an empty stream or a failed buffer
// creation, and then leaves the record's chip untouched.
NiDX9BufferChip *NiDX9StaticPackingContext::CreateChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream)
{
    if (!_pkBuffData || _uiStream >= _pkBuffData->GetStreamCount())
        return nullptr;
    ui32x uiStride = _pkBuffData->GetStride(_uiStream);
    ui32x uiSize = uiStride * _pkBuffData->GetVertCount();
    if (!uiSize)
        return nullptr;
    ui32x uiKey = GetStreamKey(_pkBuffData, _uiStream);
    Allocator *&rpkAllocator = m_kAllocators[uiKey];
    if (!rpkAllocator)
        rpkAllocator = new Allocator(m_pkDevice, uiKey);
    // A record has a single base vertex index for all its streams. With several streams each chip
    // therefore starts a new buffer at offset 0, so that index 0 is right for every one of them.
    NiDX9BufferChip *pkChip = rpkAllocator->Allocate(uiSize, _pkBuffData->GetStreamCount() > 1);
    if (!pkChip)
        return nullptr;
    _pkBuffData->SetChip(_uiStream, pkChip);
    // The chip's offset counted in vertices: offset 3200 with stride 32 gives base vertex 100.
    // This divides evenly because chips under one key are whole multiples of the same stride,
    // packed without padding.
    if (_uiStream == 0)
        _pkBuffData->SetBaseVertexIndex(pkChip->m_uiOffset / uiStride);
    return pkChip;
}

void NiDX9StaticPackingContext::ReleaseChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream)
{
    NiDX9BufferChip *pkChip = _pkBuffData ? _pkBuffData->GetChip(_uiStream) : nullptr;
    if (!pkChip)
        return;
    _pkBuffData->SetChip(_uiStream, nullptr);
    // Through the chip's buffer entry: the record's format may have changed since the chip was cut.
    BufferEntry *pkEntry = static_cast<BufferEntry *>(pkChip->m_pvOwner);
    if (pkEntry && pkEntry->m_pkAllocator)
        pkEntry->m_pkAllocator->Release(pkChip);
}

// Call only after every static context has released its allocators, since this deletes the memory
// behind entries and chips still in use.
void NiDX9StaticPackingContext::FreePools()
{
    fn_rkEntryPool().FreeAll();
    fn_rkChipPool().FreeAll();
}

ui32x NiDX9StaticPackingContext::GetBufferCount() const
{
    ui32x uiCount = 0;
    for (const auto &rkPair : m_kAllocators)
        uiCount += rkPair.second->GetBufferCount();
    return uiCount;
}

// ---- unshared context ----

NiDX9UnsharedPackingContext *NiDX9UnsharedPackingContext::ms_pkInstance = nullptr;

// The description bits count only on the call that creates the instance; later calls get the
// existing one whatever they pass. A new instance has no device until SetDevice.
NiDX9UnsharedPackingContext *NiDX9UnsharedPackingContext::Get(ui32x _uiDescriptionBits)
{
    if (!ms_pkInstance)
        ms_pkInstance = new NiDX9UnsharedPackingContext(_uiDescriptionBits);
    return ms_pkInstance;
}

// Clears the instance pointer so that the next Get makes a new context instead of returning this
// one.
NiDX9UnsharedPackingContext::~NiDX9UnsharedPackingContext()
{
    if (ms_pkInstance == this)
        ms_pkInstance = nullptr;
}

// The buffer is exactly as large as the stream and the chip starts at offset 0, so base vertex 0
// suits every stream. Without a device, or for an empty stream, the result is null.
NiDX9BufferChip *NiDX9UnsharedPackingContext::CreateChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream)
{
    if (!_pkBuffData || _uiStream >= _pkBuffData->GetStreamCount() || !m_pkDevice)
        return nullptr;
    ui32x uiSize = _pkBuffData->GetStride(_uiStream) * _pkBuffData->GetVertCount();
    if (!uiSize)
        return nullptr;
    ui32x uiKey = GetStreamKey(_pkBuffData, _uiStream);
    IDirect3DVertexBuffer9 *pkVB = nullptr;
    if (FAILED(m_pkDevice->CreateVertexBuffer(uiSize, _pkBuffData->GetSoftwareVP() ? 24u : 8u, GetKeyFVF(uiKey), D3DPOOL_MANAGED, &pkVB,
                                              nullptr)) ||
        !pkVB)
        return nullptr;
    NiDX9BufferChip *pkChip = new NiDX9BufferChip;
    pkChip->m_pkVB = pkVB;
    pkChip->m_uiSize = uiSize;
    pkChip->m_pvOwner = this;
    _pkBuffData->SetChip(_uiStream, pkChip);
    if (_uiStream == 0)
        _pkBuffData->SetBaseVertexIndex(0);
    return pkChip;
}

// The chip was made with new rather than taken from the pool, so it is deleted here along with its
// buffer reference.
void NiDX9UnsharedPackingContext::ReleaseChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream)
{
    NiDX9BufferChip *pkChip = _pkBuffData ? _pkBuffData->GetChip(_uiStream) : nullptr;
    if (!pkChip)
        return;
    _pkBuffData->SetChip(_uiStream, nullptr);
    if (pkChip->m_pkVB)
        pkChip->m_pkVB->Release();
    delete pkChip;
}

// ---- dynamic context ----

NiDX9DynamicPackingContext *NiDX9DynamicPackingContext::ms_pkInstance = nullptr;

// As with the unshared context, only the first call's description bits take effect, and the device
// has to be set separately.
NiDX9DynamicPackingContext *NiDX9DynamicPackingContext::Get(ui32x _uiDescriptionBits)
{
    if (!ms_pkInstance)
        ms_pkInstance = new NiDX9DynamicPackingContext(_uiDescriptionBits);
    return ms_pkInstance;
}

// Buffers are released here because the base destructor only lets go of the device.
NiDX9DynamicPackingContext::~NiDX9DynamicPackingContext()
{
    ReleaseAll();
    if (ms_pkInstance == this)
        ms_pkInstance = nullptr;
}

// A size of 2100 becomes 2128 (2100 - 4 + 32), while 2048 stays 2048. The result is never below
// the request, which Reserve relies on.
ui32x NiDX9DynamicPackingContext::RoundSize(ui32x _uiSize)
{
    ui32x uiRest = _uiSize % 16;
    return uiRest ? _uiSize - uiRest + 32 : _uiSize;
}

// Finds only the buffers of single-stream records; ring buffers are not looked up by key. The
// pointer is valid until ReleaseAll clears the map.
const NiDX9DynamicPackingContext::DynamicBuffer *NiDX9DynamicPackingContext::GetBuffer(ui32x _uiKey) const
{
    auto it = m_kBuffers.find(_uiKey);
    return it == m_kBuffers.end() ? nullptr : &it->second;
}

bool NiDX9DynamicPackingContext::CreateListData(NiScreenTexture *_pkTexture, ui32x _uiDescription)
{
    if (!NiDX9PackingContext::CreateListData(_pkTexture, _uiDescription))
        return false;
    // The largest revision value differs from any smaller one it is compared with.
    static_cast<NiGeometryBufferData *>(_pkTexture->GetRendererData())->SetRevision(~0u);
    return true;
}

bool NiDX9DynamicPackingContext::CreateFanData(NiScreenPolygon *_pkPolygon, ui32x _uiDescription)
{
    if (!NiDX9PackingContext::CreateFanData(_pkPolygon, _uiDescription))
        return false;
    static_cast<NiGeometryBufferData *>(_pkPolygon->GetRendererData())->SetRevision(~0u);
    return true;
}

// Dynamic space is overwritten by later records, so the geometry is set to volatile and all of its
// data marked as changed, even when the record belongs to one partition.
bool NiDX9DynamicPackingContext::CreateGeometryData(NiGeometryData *_pkData, NiSkinInstance *_pkSkin,
                                                    NiSkinPartition::Partition *_pkPartition, ui32x _uiDescription)
{
    if (!NiDX9PackingContext::CreateGeometryData(_pkData, _pkSkin, _pkPartition, _uiDescription))
        return false;
    _pkData->SetConsistency(NiGeometryData::VOLATILE);
    _pkData->MarkAsChanged(NiGeometryData::DIRTY_MASK);
    return true;
}

// Chips here are owned by the context and shared between records, not by the record. ZeroChips has
// to come before the base call, which deletes the record.
void NiDX9DynamicPackingContext::ReleaseListData(NiScreenTexture *_pkTexture)
{
    if (_pkTexture && _pkTexture->GetRendererData())
        static_cast<NiGeometryBufferData *>(_pkTexture->GetRendererData())->ZeroChips();
    NiDX9PackingContext::ReleaseListData(_pkTexture);
}

void NiDX9DynamicPackingContext::ReleaseFanData(NiScreenPolygon *_pkPolygon)
{
    if (_pkPolygon && _pkPolygon->GetRendererData())
        static_cast<NiGeometryBufferData *>(_pkPolygon->GetRendererData())->ZeroChips();
    NiDX9PackingContext::ReleaseFanData(_pkPolygon);
}

void NiDX9DynamicPackingContext::ReleasePartitionData(NiSkinPartition::Partition *_pkPartition)
{
    if (_pkPartition && _pkPartition->m_pkBuffData)
        static_cast<NiGeometryBufferData *>(_pkPartition->m_pkBuffData)->ZeroChips();
    NiDX9PackingContext::ReleasePartitionData(_pkPartition);
}

void NiDX9DynamicPackingContext::ReleaseGeometryData(NiGeometryData *_pkData)
{
    if (_pkData && _pkData->GetRendererData())
        static_cast<NiGeometryBufferData *>(_pkData->GetRendererData())->ZeroChips();
    NiDX9PackingContext::ReleaseGeometryData(_pkData);
}

// These buffers live in D3DPOOL_DEFAULT, which Direct3D requires to be released before a device
// reset. The chips are reset in place instead of erased, so pointers held by records stay valid
// addresses.
void NiDX9DynamicPackingContext::ReleaseAll()
{
    for (auto &rkPair : m_kBuffers)
    {
        if (rkPair.second.m_pkVB)
            rkPair.second.m_pkVB->Release();
    }
    m_kBuffers.clear();
    // Records still pointing at these chips are repacked (and get new chips) before drawing.
    for (auto &rkPair : m_kChips)
        rkPair.second = NiDX9BufferChip();
    // Ring slots keep their size and key, so a buffer that had grown is made again at its grown
    // size when next used.
    for (DynamicBuffer &rkBuffer : m_kRing)
    {
        if (rkBuffer.m_pkVB)
            rkBuffer.m_pkVB->Release();
        rkBuffer.m_pkVB = nullptr;
        rkBuffer.m_uiPosition = 0;
    }
    for (NiDX9BufferChip &rkChip : m_kRingChips)
        rkChip = NiDX9BufferChip();
    m_uiRingIndex = 0;
}

// Places the chip at the current position and advances it. The chip is written only on success. A
// failed creation leaves the buffer pointer null, so the next call tries again.
bool NiDX9DynamicPackingContext::Reserve(DynamicBuffer &_rkBuffer, ui32x _uiSize, bool _bSoftware, bool _bRestart, NiDX9BufferChip &_rkChip)
{
    // Growing drops the old buffer and replaces it with a larger one; dynamic buffers never
    // shrink.
    if (_rkBuffer.m_uiSize < _uiSize)
    {
        if (_rkBuffer.m_pkVB)
            _rkBuffer.m_pkVB->Release();
        _rkBuffer.m_pkVB = nullptr;
        _rkBuffer.m_uiSize = RoundSize(_uiSize);
    }
    if (!_rkBuffer.m_pkVB)
    {
        if (!m_pkDevice)
            return false;
        DWORD dwUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | (_bSoftware ? D3DUSAGE_SOFTWAREPROCESSING : 0);
        if (FAILED(m_pkDevice->CreateVertexBuffer(_rkBuffer.m_uiSize, dwUsage, GetKeyFVF(_rkBuffer.m_uiKey), D3DPOOL_DEFAULT, &_rkBuffer.m_pkVB,
                                                  nullptr)))
        {
            _rkBuffer.m_pkVB = nullptr;
            return false;
        }
        _rkBuffer.m_uiPosition = 0;
    }
    // In a 2048-byte buffer at position 1600, 400 bytes fit and go to offset 1600. At position
    // 1800 they would end at 2200, so writing starts again at 0.
    if (_bRestart || _rkBuffer.m_uiPosition + _uiSize > _rkBuffer.m_uiSize)
        _rkBuffer.m_uiPosition = 0;
    _rkChip.m_pkVB = _rkBuffer.m_pkVB;
    _rkChip.m_uiOffset = _rkBuffer.m_uiPosition;
    _rkChip.m_uiSize = _uiSize;
    // DISCARD at offset 0 gives fresh memory while the device may still read the old contents.
    // NOOVERWRITE promises that ranges already handed out since then are left alone, which holds
    // because the position only moves forward.
    _rkChip.m_uiLockFlags = _rkBuffer.m_uiPosition == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    _rkChip.m_pvOwner = this;
    _rkBuffer.m_uiPosition += _uiSize;
    return true;
}

// A chip describes its space only until the same key, or the same ring slot, is used again. A
// record therefore has to be filled and drawn before its chip is handed to another one.
NiDX9BufferChip *NiDX9DynamicPackingContext::CreateChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream)
{
    if (!_pkBuffData || _uiStream >= _pkBuffData->GetStreamCount())
        return nullptr;
    ui32x uiStride = _pkBuffData->GetStride(_uiStream);
    ui32x uiSize = uiStride * _pkBuffData->GetVertCount();
    if (!uiSize)
        return nullptr;
    ui32x uiKey = GetStreamKey(_pkBuffData, _uiStream);
    bool bSoftware = _pkBuffData->GetSoftwareVP();
    NiDX9BufferChip *pkChip;
    // Single-stream records with the same key are appended one after another to one shared buffer,
    // so many small ones can be written between two discards.
    if (_pkBuffData->GetStreamCount() == 1)
    {
        auto itBuffer = m_kBuffers.find(uiKey);
        if (itBuffer == m_kBuffers.end())
        {
            itBuffer = m_kBuffers.emplace(uiKey, DynamicBuffer()).first;
            itBuffer->second.m_uiKey = uiKey;
        }
        // One chip object per key, rewritten each time. Map elements do not move, so the address
        // given to records stays valid as other keys are added.
        pkChip = &m_kChips[uiKey];
        if (!Reserve(itBuffer->second, uiSize, bSoftware, false, *pkChip))
            return nullptr;
        _pkBuffData->SetBaseVertexIndex(pkChip->m_uiOffset / uiStride);
    }
    else
    {
        // The ring has at least as many slots as the record has streams, so successive CreateChip
        // calls for its streams take different buffers and none overwrites another.
        while (m_kRing.size() < _pkBuffData->GetStreamCount())
        {
            m_kRing.emplace_back();
            m_kRingChips.emplace_back();
        }
        if (m_uiRingIndex >= m_kRing.size())
            m_uiRingIndex = 0;
        DynamicBuffer &rkBuffer = m_kRing[m_uiRingIndex];
        pkChip = &m_kRingChips[m_uiRingIndex];
        m_uiRingIndex = (m_uiRingIndex + 1) % ui32x(m_kRing.size());
        // A ring buffer's key follows the stream that last used it: a different format
        // needs a buffer made for it.
        if (rkBuffer.m_pkVB && rkBuffer.m_uiKey != uiKey)
        {
            rkBuffer.m_pkVB->Release();
            rkBuffer.m_pkVB = nullptr;
        }
        rkBuffer.m_uiKey = uiKey;
        // Always restarts at offset 0, so base vertex 0 applies to all streams of the record.
        if (!Reserve(rkBuffer, uiSize, bSoftware, true, *pkChip))
            return nullptr;
        _pkBuffData->SetBaseVertexIndex(0);
    }
    _pkBuffData->SetChip(_uiStream, pkChip);
    return pkChip;
}

// Only detaches the chip. Its space is not given back; it is reused when the buffer wraps or the
// ring comes round.
void NiDX9DynamicPackingContext::ReleaseChip(NiGeometryBufferData *_pkBuffData, ui32x _uiStream)
{
    if (_pkBuffData)
        _pkBuffData->SetChip(_uiStream, nullptr);
}
