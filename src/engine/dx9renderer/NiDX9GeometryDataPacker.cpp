// The geometry-data packer: context ownership and record hand-out.
#include "engine/dx9renderer/NiDX9GeometryDataPacker.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenTexture.h"
#include <algorithm>

// Keeps a list of packing contexts and passes buffer-record work on to them. CreateContext
// registers a context, the Add methods ask a given context to build the record for an object that
// has none yet, and the Remove methods find the context again through the record itself. A context
// whose reference count has fallen to zero gives up its resources but stays listed until
// DestroyContext or the destructor deletes it. The packer holds a reference to the device for its
// whole life.
NiDX9GeometryDataPacker::NiDX9GeometryDataPacker(IDirect3DDevice9 *_pkDevice, NiDX9VertexBufferManager *_pkVBManager)
    : m_pkDevice(_pkDevice), m_pkVBManager(_pkVBManager)
{
    if (m_pkDevice)
        m_pkDevice->AddRef();
}

NiDX9GeometryDataPacker::~NiDX9GeometryDataPacker()
{
    for (NiDX9PackingContext *pkContext : m_kContexts)
        delete pkContext;
    m_kContexts.clear();
    // The pools go after the contexts have been deleted, and the device reference goes last
    // because the contexts were given that device.
    NiDX9StaticPackingContext::FreePools();
    if (m_pkDevice)
        m_pkDevice->Release();
}

NiDX9PackingContext *NiDX9GeometryDataPacker::CreateContext(ui32x _uiKind, ui32x _uiDescription)
{
    NiDX9PackingContext *pkContext = nullptr;
    switch (_uiKind)
    {
    case NiDX9PackingContext::KIND_STATIC:
        pkContext = new NiDX9StaticPackingContext(_uiDescription);
        break;
    case NiDX9PackingContext::KIND_UNSHARED:
        pkContext = NiDX9UnsharedPackingContext::Get(_uiDescription);
        break;
    case NiDX9PackingContext::KIND_DYNAMIC:
        pkContext = NiDX9DynamicPackingContext::Get(_uiDescription);
        break;
    default:
        return nullptr;
    }
    // The unshared and dynamic kinds can return a context that is already listed. Listing it twice
    // would make the destructor delete it twice, so it is returned as it stands, without another
    // SetDevice call.
    if (std::find(m_kContexts.begin(), m_kContexts.end(), pkContext) != m_kContexts.end())
        return pkContext;
    // Capacity grows 1, 2, 4, 8 and so on, independent of the library's own growth policy.
    if (m_kContexts.size() == m_kContexts.capacity())
        m_kContexts.reserve(m_kContexts.empty() ? 1 : 2 * m_kContexts.size());
    m_kContexts.push_back(pkContext);
    pkContext->SetDevice(m_pkDevice);
    return pkContext;
}

bool NiDX9GeometryDataPacker::DestroyContext(NiDX9PackingContext *_pkContext)
{
    // The null test has to be separate, because IsContextEmpty reports a null context as empty.
    if (!_pkContext || !IsContextEmpty(_pkContext))
        return false;
    auto it = std::find(m_kContexts.begin(), m_kContexts.end(), _pkContext);
    // A context this packer does not hold is not its to delete.
    if (it == m_kContexts.end())
        return false;
    *it = m_kContexts.back();
    // The last entry has filled the gap, so the order is not kept: removing A from A, B, C leaves
    // C, B. Indices passed to GetContextAt may therefore mean another context afterwards.
    m_kContexts.pop_back();
    delete _pkContext;
    return true;
}

bool NiDX9GeometryDataPacker::IsContextEmpty(NiDX9PackingContext *_pkContext)
{
    return !_pkContext || _pkContext->GetRefCount() == 0;
}

bool NiDX9GeometryDataPacker::AddScreenTexture(NiDX9PackingContext *_pkContext, NiScreenTexture *_pkTexture, ui32x _uiDescription)
{
    // A texture that already has a record is refused, so the existing record is not replaced; it
    // has to go through RemoveScreenTexture first.
    if (!_pkContext || !_pkTexture || _pkTexture->GetRendererData())
        return false;
    return _pkContext->CreateListData(_pkTexture, _uiDescription);
}

bool NiDX9GeometryDataPacker::AddScreenPolygon(NiDX9PackingContext *_pkContext, NiScreenPolygon *_pkPolygon, ui32x _uiDescription)
{
    // Same rule as for screen textures, but the record is built as a fan instead of a list.
    if (!_pkContext || !_pkPolygon || _pkPolygon->GetRendererData())
        return false;
    return _pkContext->CreateFanData(_pkPolygon, _uiDescription);
}

bool NiDX9GeometryDataPacker::AddGeometry(NiDX9PackingContext *_pkContext, NiGeometryData *_pkData, NiSkinInstance *_pkSkin,
                                          ui32x _uiDescription)
{
    return PrepareGeometry(_pkContext, _pkData, _pkSkin, _uiDescription, m_bHardwareSkinning);
}

bool NiDX9GeometryDataPacker::PrepareGeometry(NiDX9PackingContext *_pkContext, NiGeometryData *_pkData, NiSkinInstance *_pkSkin,
                                              ui32x _uiDescription, bool _bUsePartitions)
{
    if (!_pkContext || !_pkData)
        return false;
    // Partitions are used when the caller asks for them and the skin has them; otherwise the
    // geometry is packed as one piece with a null partition.
    NiSkinPartition *pkPartitions = (_bUsePartitions && _pkSkin) ? _pkSkin->GetSkinPartition() : nullptr;
    if (pkPartitions)
    {
        NiSkinPartition::Partition *pkArray = pkPartitions->GetPartitions();
        ui32x uiCount = pkArray ? pkPartitions->GetPartitionCount() : 0;
        // The first partition stands for the whole set, since the loop below goes through them
        // together. If it already has a record, nothing is created.
        if (uiCount && pkArray[0].m_pkBuffData)
            return false;
        for (ui32x ui = 0; ui < uiCount; ui++)
            _pkContext->CreateGeometryData(_pkData, _pkSkin, &pkArray[ui], _uiDescription);
        return true;
    }
    if (_pkData->GetRendererData())
        return false;
    return _pkContext->CreateGeometryData(_pkData, _pkSkin, nullptr, _uiDescription);
}

namespace
{
// Called after each removal, so a context frees its resources once the last record using it is
// gone. The context object survives and can take new records.
void fn_ReleaseAllWhenEmpty(NiDX9PackingContext *_pkContext)
{
    if (_pkContext && _pkContext->GetRefCount() == 0)
        _pkContext->ReleaseAll();
}
} // namespace

bool NiDX9GeometryDataPacker::RemoveScreenTexture(NiScreenTexture *_pkTexture)
{
    NiGeometryBufferData *pkBuffData = _pkTexture ? static_cast<NiGeometryBufferData *>(_pkTexture->GetRendererData()) : nullptr;
    if (!pkBuffData || !pkBuffData->GetContext())
        return false;
    // Fetched before the release, so that nothing below has to read the record after it has been
    // given up.
    NiDX9PackingContext *pkContext = pkBuffData->GetContext();
    pkContext->ReleaseListData(_pkTexture);
    fn_ReleaseAllWhenEmpty(pkContext);
    return true;
}

bool NiDX9GeometryDataPacker::RemoveScreenPolygon(NiScreenPolygon *_pkPolygon)
{
    NiGeometryBufferData *pkBuffData = _pkPolygon ? static_cast<NiGeometryBufferData *>(_pkPolygon->GetRendererData()) : nullptr;
    if (!pkBuffData || !pkBuffData->GetContext())
        return false;
    NiDX9PackingContext *pkContext = pkBuffData->GetContext();
    pkContext->ReleaseFanData(_pkPolygon);
    fn_ReleaseAllWhenEmpty(pkContext);
    return true;
}

bool NiDX9GeometryDataPacker::RemoveGeometry(NiGeometryData *_pkData, NiSkinInstance *_pkSkin)
{
    NiSkinPartition *pkPartitions = _pkSkin ? _pkSkin->GetSkinPartition() : nullptr;
    if (pkPartitions)
    {
        NiSkinPartition::Partition *pkArray = pkPartitions->GetPartitions();
        ui32x uiCount = pkArray ? pkPartitions->GetPartitionCount() : 0;
        NiDX9PackingContext *pkReleased = nullptr;
        for (ui32x ui = 0; ui < uiCount; ui++)
        {
            NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(pkArray[ui].m_pkBuffData);
            // Partitions without a record are passed over, so a partly packed skin can still be
            // removed.
            if (!pkBuffData || !pkBuffData->GetContext())
                continue;
            pkReleased = pkBuffData->GetContext();
            pkReleased->ReleasePartitionData(&pkArray[ui]);
        }
        // Runs once after the loop, so the context is not emptied while partitions are still being
        // released. PrepareGeometry packs a skin's partitions through one context, so the last one
        // seen is the one to test. The result is true when at least one partition had a record.
        fn_ReleaseAllWhenEmpty(pkReleased);
        return pkReleased != nullptr;
    }
    // Without partitions, the record hangs on the geometry data itself.
    NiGeometryBufferData *pkBuffData = _pkData ? static_cast<NiGeometryBufferData *>(_pkData->GetRendererData()) : nullptr;
    if (!pkBuffData || !pkBuffData->GetContext())
        return false;
    NiDX9PackingContext *pkContext = pkBuffData->GetContext();
    pkContext->ReleaseGeometryData(_pkData);
    fn_ReleaseAllWhenEmpty(pkContext);
    return true;
}
