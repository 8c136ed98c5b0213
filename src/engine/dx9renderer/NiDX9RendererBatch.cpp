// NiDX9Renderer: batches (many geometries through one shader set-up), precaching (geometry laid
// into shared vertex buffers before a frame, each buffer written under one lock), the purges that
// drop pending precache records, and Direct3D textures wrapped as engine textures.
#include "engine/dx9renderer/NiD3DShaderInterface.h"
#include "engine/dx9renderer/NiDX9PackingContext.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiTriStrips.h"
#include <algorithm>

// ---- batches ----

void NiDX9Renderer::BeginBatch(NiPropertyState *_pkProperties, NiDynamicEffectState *_pkEffects)
{
    // Opens the batch. Shapes are accepted from here until EndBatch clears the flag, and one
    // property state and one effect state serve them all. If the properties are null, EndBatch
    // uses the current property state instead; null effects are passed on as null.
    m_bBatchRendering = true;
    m_spBatchProperties = _pkProperties;
    m_spBatchEffects = _pkEffects;
}

void NiDX9Renderer::BatchRenderShape(NiTriShape *_pkShape)
{
    BatchRenderGeometry(_pkShape);
}

void NiDX9Renderer::BatchRenderStrips(NiTriStrips *_pkStrips)
{
    BatchRenderGeometry(_pkStrips);
}

// Queues a shape and draws nothing itself. EndBatch later walks m_kBatch and issues the draws, so
// the geometry and its buffer data must stay valid until then. Shapes given outside a batch, or
// refused by PrepareForDrawing, are dropped without a report.
void NiDX9Renderer::BatchRenderGeometry(NiGeometry *_pkShape)
{
    if (!m_bBatchRendering)
        return;
    bool bHardware = false;
    if (!PrepareForDrawing(_pkShape, bHardware))
        return;
    // The first accepted shape picks the shader for the whole batch. Shaders of later shapes are
    // not looked at, so callers must group shapes that share one. A shape whose shader is missing
    // or does not offer this interface selects the default shader.
    if (!m_spBatchShader)
    {
        m_spBatchShader = dynamic_cast<NiD3DShaderInterface *>(_pkShape->GetShader());
        if (!m_spBatchShader)
            m_spBatchShader = m_spDefaultShader;
    }
    if (bHardware)
    {
        // Hardware skinning draws one partition at a time, each with its own buffer data, so a
        // shape with three partitions adds three entries. The skin instance and its partition are
        // used unchecked: bHardware must only come back true when both exist.
        NiSkinPartition *pkPartition = _pkShape->GetSkinInstance()->GetSkinPartition();
        for (ui32x ui = 0; ui < pkPartition->GetPartitionCount(); ui++)
        {
            NiSkinPartition::Partition *pkPart = &pkPartition->GetPartitions()[ui];
            m_kBatch.push_back({_pkShape, pkPart, static_cast<NiGeometryBufferData *>(pkPart->m_pkBuffData)});
        }
        return;
    }
    m_kBatch.push_back({_pkShape, nullptr, static_cast<NiGeometryBufferData *>(_pkShape->GetModelData()->GetRendererData())});
}

// Draws everything queued since BeginBatch, then resets the batch state. Set-up that is common to
// the batch runs once per pass with the first entry standing in for all, while transforms,
// programs and the draw itself run per entry. Ten entries in two passes cost two pass set-ups and
// up to twenty draws.
void NiDX9Renderer::EndBatch()
{
    m_bBatchRendering = false;
    NiPointer<NiD3DShaderInterface> spShader = m_spBatchShader;
    if (spShader && !m_kBatch.empty())
    {
        NiPropertyState *pkState = m_spBatchProperties ? static_cast<NiPropertyState *>(m_spBatchProperties) : GetCurrentPropertyState();
        NiDynamicEffectState *pkEffects = m_spBatchEffects;
        const bool bDefault = spShader == m_spDefaultShader;
        const BatchEntry &rkFirst = m_kBatch.front();
        NiSkinInstance *pkFirstSkin = rkFirst.m_pkGeometry->GetSkinInstance();
        const NiTransform &rkFirstWorld = rkFirst.m_pkGeometry->GetWorldTransform();
        const NiBound &rkFirstBound = rkFirst.m_pkGeometry->GetWorldBound();
        // A true result skips the whole drawing block, including PostProcessPipeline and the dirty
        // flag update; the clean-up at the end still runs.
        if (!spShader->PreProcessPipeline(rkFirst.m_pkGeometry, pkFirstSkin, rkFirst.m_pkBuffData, pkState, pkEffects, rkFirstWorld, rkFirstBound))
        {
            spShader->UpdatePipeline(rkFirst.m_pkGeometry, pkFirstSkin, rkFirst.m_pkBuffData, pkState, pkEffects, rkFirstWorld, rkFirstBound);
            // uiPasses only decides whether the loop starts: zero from FirstPass draws nothing.
            // After that, NextPass returning zero ends it.
            for (ui32x uiPasses = spShader->FirstPass(); uiPasses;)
            {
                spShader->SetupRenderingPass(rkFirst.m_pkGeometry, pkFirstSkin, rkFirst.m_pkBuffData, pkState, pkEffects, rkFirstWorld,
                                             rkFirstBound);
                for (const BatchEntry &rk : m_kBatch)
                {
                    // This limit binds the default shader alone. With m_uiMaxBlendMatrices at 3, a
                    // partition with 4 bones per vertex is left out here, while any other shader
                    // still receives it.
                    if (bDefault && rk.m_pkPartition && rk.m_pkPartition->m_usBonesPerVertex > m_uiMaxBlendMatrices)
                        continue;
                    const NiTransform &rkWorld = rk.m_pkGeometry->GetWorldTransform();
                    const NiBound &rkBound = rk.m_pkGeometry->GetWorldBound();
                    spShader->SetupTransformations(rk.m_pkGeometry, rk.m_pkPartition, rk.m_pkBuffData, pkState, pkEffects, rkWorld, rkBound);
                    // The shader may hand back different buffer data from what was queued, so
                    // every later call for this entry uses pkDrawn. Null means that this entry is
                    // not drawn in this pass.
                    NiGeometryBufferData *pkDrawn = spShader->PrepareGeometryForRendering(rk.m_pkGeometry, rk.m_pkPartition, rk.m_pkBuffData, pkState);
                    if (!pkDrawn)
                        continue;
                    spShader->SetupShaderPrograms(rk.m_pkGeometry, rk.m_pkPartition, pkDrawn, pkState, pkEffects, rkWorld, rkBound);
                    // Constants are committed after the transforms and programs of this entry are
                    // set and before its draw, otherwise the draw would run with values left by
                    // the previous entry.
                    if (m_spRenderState)
                        m_spRenderState->CommitShaderConstants();
                    DrawBuffer(pkDrawn);
                    spShader->PostRender(rk.m_pkGeometry, rk.m_pkPartition, pkDrawn, pkState, pkEffects, rkWorld, rkBound);
                }
                if (!spShader->NextPass())
                    break;
            }
            // Done once all passes are over, so this function leaves the dirty flags alone while
            // entries are still being prepared. A geometry with several partitions appears several
            // times and simply gets the same value again.
            for (const BatchEntry &rk : m_kBatch)
            {
                NiGeometryData *pkData = rk.m_pkGeometry->GetModelData();
                pkData->SetDirtyFlags(pkData->GetConsistency());
            }
            spShader->PostProcessPipeline(rkFirst.m_pkGeometry, pkFirstSkin, rkFirst.m_pkBuffData, pkState, pkEffects, rkFirstWorld,
                                          rkFirstBound);
        }
    }
    // Runs even when nothing was drawn. The shader must go back to null because
    // BatchRenderGeometry chooses one only when none is set; a leftover would be used for the next
    // batch.
    m_spBatchShader = nullptr;
    m_spBatchProperties = nullptr;
    m_spBatchEffects = nullptr;
    m_kBatch.clear();
    if (m_spRenderState)
        m_spRenderState->SetInternalNormalizeNormals(false);
}

// ---- precaching ----

bool NiDX9Renderer::PrecacheGeometry(NiGeometry *_pkGeometry, ui32x, ui32x)
{
    NiTriBasedGeom *pkGeometry = NiDynamicCast<NiTriBasedGeom>(_pkGeometry);
    NiGeometryData *pkData = pkGeometry ? pkGeometry->GetModelData() : nullptr;
    if (!pkData || !m_pkPacker || !m_pkVBManager)
        return false;
    const bool bHardware = UseHardwareSkinning(pkGeometry);
    NiSkinInstance *pkSkin = pkGeometry->GetSkinInstance();
    // Skinning without hardware support marks the data VOLATILE, which leads straight to the
    // return below. That return is true although nothing is recorded: volatile data has no place
    // in the static buffers, and this is not a failure.
    if (pkSkin && !bHardware)
        pkData->SetConsistency(NiGeometryData::VOLATILE);
    if (pkData->GetConsistency() == NiGeometryData::VOLATILE)
        return true;
    if (!pkData->GetActiveVertexCount() || !pkData->GetVertices())
        return false;

    NiCriticalSectionLock kLock(GetPrecacheLock());
    // Precached geometry is laid side by side in shared buffers, so that one lock writes a
    // whole buffer.
    if (!m_pkPrecacheContext)
        m_pkPrecacheContext = m_pkPacker->CreateContext(NiDX9PackingContext::KIND_STATIC, 0);
    if (!m_pkPrecacheContext)
        return false;

    // Reserves space in a shared vertex buffer and queues a record; the vertices are written later
    // by PerformPrecache. True means recorded or already placed in a buffer, false that this piece
    // cannot be precached.
    auto fnRecord = [&](NiGeometryBufferData *_pkBuffData, NiSkinPartition::Partition *_pkPartition) {
        if (!_pkBuffData)
            return false;
        if (_pkPartition && _pkPartition->m_usBonesPerVertex > NiDX9VertexBufferManager::MAX_BONES_PER_VERTEX)
            return false;
        // Already written: nothing to do before its first draw.
        NiDX9BufferChip *pkChip = _pkBuffData->GetChip(0);
        if (pkChip && pkChip->m_pkVB)
            return true;
        NiDX9VertexBufferManager::Layout kLayout = NiDX9VertexBufferManager::GetVertexLayout(pkData, _pkPartition);
        const ui32x uiVertices = _pkPartition ? _pkPartition->m_usVertices : pkData->GetActiveVertexCount();
        if (!uiVertices)
            return false;
        if (_pkBuffData->GetStreamCount() != 1)
            _pkBuffData->SetStreamCount(1);
        // Format, stride and vertex count have to be set before CreateVertexBuffer, which is
        // handed only the buffer data and a stream number and so has nowhere else to get them
        // from.
        _pkBuffData->SetFVF(kLayout.m_uiFVF);
        _pkBuffData->SetStride(0, kLayout.m_uiStride);
        _pkBuffData->SetVertCount(uiVertices);
        if (!m_pkVBManager->CreateVertexBuffer(_pkBuffData, 0))
            return false;
        // Records are grouped by the vertex buffer they landed in, which lets PerformPrecache lock
        // each buffer once for all its records.
        m_kPrecache[_pkBuffData->GetChip(0)->m_pkVB].push_back({pkData, pkSkin, _pkPartition, _pkBuffData, 0});
        return true;
    };

    if (bHardware)
    {
        if (!(m_uiRendererFlags & FLAGS_HARDWARE_SKINNING) && !m_bMixedVertexProcessing)
            return false;
        // A false result from the packer is tolerated when the first partition already has buffer
        // data.
        if (!m_pkPacker->PrepareGeometry(m_pkPrecacheContext, pkData, pkSkin, 0, true) &&
            !pkSkin->GetSkinPartition()->GetPartitions()[0].m_pkBuffData)
            return false;
        NiSkinPartition *pkPartition = pkSkin->GetSkinPartition();
        bool bAll = true;
        for (ui32x ui = 0; ui < pkPartition->GetPartitionCount(); ui++)
        {
            NiSkinPartition::Partition *pkPart = &pkPartition->GetPartitions()[ui];
            // fnRecord stands to the left of && on purpose: one failed partition makes the result
            // false but does not stop the remaining ones from being recorded.
            bAll = fnRecord(static_cast<NiGeometryBufferData *>(pkPart->m_pkBuffData), pkPart) && bAll;
        }
        return bAll;
    }
    if (pkSkin)
        return false;
    // The packer's result is not tested here; if no renderer data was attached, fnRecord receives
    // null and returns false.
    m_pkPacker->PrepareGeometry(m_pkPrecacheContext, pkData, nullptr, 0, false);
    return fnRecord(static_cast<NiGeometryBufferData *>(pkData->GetRendererData()), nullptr);
}

// Counts records, not geometries: a hardware-skinned geometry with three newly recorded partitions
// adds three.
ui32x NiDX9Renderer::GetPendingPrecacheCount() const
{
    ui32x uiCount = 0;
    for (const auto &rkEntry : m_kPrecache)
        uiCount += ui32x(rkEntry.second.size());
    return uiCount;
}

// Writes all pending records in two sweeps per vertex buffer: the first finds the byte range to
// lock, the second packs into it. Without both buffer managers it returns early and the records
// stay pending.
void NiDX9Renderer::PerformPrecache()
{
    NiCriticalSectionLock kLock(GetPrecacheLock());
    if (!m_pkVBManager || !m_pkIBManager)
        return;
    for (auto &rkEntry : m_kPrecache)
    {
        std::vector<PrecacheRecord> &rkRecords = rkEntry.second;
        IDirect3DVertexBuffer9 *pkVB = rkEntry.first;
        // Records whose chip moved since they were recorded are packed on their first draw.
        ui32x uiStart = 0xFFFFFFFFu, uiEnd = 0;
        for (const PrecacheRecord &rk : rkRecords)
        {
            NiDX9BufferChip *pkChip = rk.m_pkBuffData->GetChip(rk.m_uiStream);
            if (!pkChip || pkChip->m_pkVB != pkVB)
                continue;
            // Grows one range over all chips still in this buffer. Chips at offset 256 with size
            // 128 and at offset 1024 with size 512 give 256 to 1536, so 1280 bytes are locked.
            uiStart = std::min(uiStart, pkChip->m_uiOffset);
            uiEnd = std::max(uiEnd, pkChip->m_uiOffset + pkChip->m_uiSize);
        }
        // With no usable record, uiStart keeps its huge initial value and the buffer is skipped.
        // This also covers lists that a purge has emptied.
        if (uiStart >= uiEnd)
            continue;
        ui8x *pucLocked = static_cast<ui8x *>(m_pkVBManager->LockVB(pkVB, uiStart, uiEnd - uiStart, 0));
        if (!pucLocked)
            continue;
        for (const PrecacheRecord &rk : rkRecords)
        {
            NiDX9BufferChip *pkChip = rk.m_pkBuffData->GetChip(rk.m_uiStream);
            if (!pkChip || pkChip->m_pkVB != pkVB)
                continue;
            // The locked pointer corresponds to uiStart, not to the start of the buffer. In a
            // range starting at 256, the chip at offset 1024 is written 768 bytes in.
            void *pvDest = pucLocked + (pkChip->m_uiOffset - uiStart);
            constexpr ui32x ALL = NiDX9VertexBufferManager::PACK_POSITIONS | NiDX9VertexBufferManager::PACK_NORMALS |
                                  NiDX9VertexBufferManager::PACK_COLORS | NiDX9VertexBufferManager::PACK_TEXTURES;
            if (rk.m_pkPartition)
                m_pkVBManager->PackSkinnedVB(rk.m_pkData, rk.m_pkSkin, rk.m_pkPartition, ALL, pkChip, pvDest);
            else
                m_pkVBManager->PackUntransformedVB(rk.m_pkData, nullptr, ALL, pkChip, pvDest);
        }
        m_pkVBManager->UnlockVB(pkVB);
        // Indices after the vertices, and the records are complete: the first draw packs nothing.
        for (const PrecacheRecord &rk : rkRecords)
        {
            // Indices belong to the buffer data as a whole, so they are packed once, for stream 0.
            if (rk.m_uiStream != 0)
                continue;
            DescribeIndices(rk.m_pkBuffData, rk.m_pkData, rk.m_pkPartition);
            PackIndices(rk.m_pkBuffData);
            if (rk.m_pkData->GetConsistency() == NiGeometryData::STATIC)
                rk.m_pkData->SetDirtyFlags(rk.m_pkData->GetConsistency());
        }
    }
    // Records of buffers skipped above, for instance after a failed lock, are dropped too and not
    // retried by a later call.
    m_kPrecache.clear();
}

// ---- purges that may meet pending precache records ----

void NiDX9Renderer::PurgeGeometryData(NiGeometryData *_pkData)
{
    if (!_pkData)
        return;
    {
        // The inner block releases the precache lock before the packer is called. Only records
        // without a partition are matched here; PurgeSkinPartitionRendererData handles the others.
        NiCriticalSectionLock kLock(GetPrecacheLock());
        for (auto &rkEntry : m_kPrecache)
        {
            std::vector<PrecacheRecord> &rk = rkEntry.second;
            rk.erase(std::remove_if(rk.begin(), rk.end(), [&](const PrecacheRecord &r) { return r.m_pkData == _pkData && !r.m_pkPartition; }),
                     rk.end());
        }
    }
    if (m_pkPacker)
        m_pkPacker->RemoveGeometry(_pkData, nullptr);
}

void NiDX9Renderer::PurgeSkinPartitionRendererData(NiSkinPartition *_pkPartition)
{
    NiSkinPartition::Partition *pkArray = _pkPartition ? _pkPartition->GetPartitions() : nullptr;
    if (!pkArray)
        return;
    {
        NiCriticalSectionLock kLock(GetPrecacheLock());
        // Records are matched by whether their partition pointer lies inside this array, end
        // excluded. The purge must therefore run while the array still exists, before its memory
        // can be reused.
        const NiSkinPartition::Partition *pkEnd = pkArray + _pkPartition->GetPartitionCount();
        for (auto &rkEntry : m_kPrecache)
        {
            std::vector<PrecacheRecord> &rk = rkEntry.second;
            rk.erase(std::remove_if(rk.begin(), rk.end(),
                                    [&](const PrecacheRecord &r) { return r.m_pkPartition >= pkArray && r.m_pkPartition < pkEnd; }),
                     rk.end());
        }
    }
    for (ui32x ui = 0; ui < _pkPartition->GetPartitionCount(); ui++)
    {
        NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(pkArray[ui].m_pkBuffData);
        if (pkBuffData && pkBuffData->GetContext())
            pkBuffData->GetContext()->ReleasePartitionData(&pkArray[ui]);
    }
}

// ---- Direct3D textures ----

NiTexturePtr NiDX9Renderer::CreateTextureFromD3D(IDirect3DBaseTexture9 *_pkD3DTexture)
{
    if (!_pkD3DTexture)
        return nullptr;
    NiTexturePtr spTexture = NiDX9Direct3DTexture::Create(this);
    // If the data cannot be created, the smart pointer lets go of the new wrapper on return, so
    // the caller never sees a texture without Direct3D data.
    if (!spTexture || !NiDX9Direct3DTextureData::Create(static_cast<NiDX9Direct3DTexture *>(spTexture.GetRaw()), this, _pkD3DTexture))
        return nullptr;
    return spTexture;
}
