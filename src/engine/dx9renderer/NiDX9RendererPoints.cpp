// NiDX9Renderer: particles as camera-facing quads, lines as line lists and screen polygons as
// fans in unit screen space. Particles and lines write their own vertex formats; the shaders'
// plain packing leaves their records alone.
#include "engine/dx9renderer/NiD3DShaderInterface.h"
#include "engine/dx9renderer/NiDX9PackingContext.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiParticles.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiTriStrips.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Draws particles, lines and screen polygons by filling a buffer record's vertices, choosing its
// primitive type and counts, and passing it to RenderPasses. Particles are expanded into four
// vertices each on every call, while lines and polygons keep their vertices until a flag, a count
// or a format calls for new ones. Particles and lines borrow a shared index buffer from the index
// manager, on which the record takes its own reference. A record must exist and its vertex buffer
// must be unlocked before the draw.
constexpr ui32x POINT_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// The stride is the sum of the format's parts: 12 bytes of position, 12 of normal, 4 of colour and
// 8 of texture coordinates. The writes in RenderPoints at offsets 0, 12, 24 and 28 depend on it.
constexpr ui32x POINT_STRIDE = 36;

// The record keeps its own reference on a temporary index buffer of the manager.
void fn_vShareIndexBuffer(NiGeometryBufferData *_pkBuffData, IDirect3DIndexBuffer9 *_pkIB)
{
    // With the same buffer already held there is nothing to count, and releasing it first could
    // free it. Past this test the two pointers differ, so the old one can be let go before the new
    // one is referenced.
    if (_pkBuffData->GetIB() == _pkIB)
        return;
    _pkBuffData->ReleaseIndexBuffer();
    _pkIB->AddRef();
    _pkBuffData->SetIB(_pkIB);
}
} // namespace

// Sets up the record as a single stream of the given format and returns its locked memory, or null
// on failure. The format, stride and count go into the record first because the vertex buffer is
// created from it. The caller writes exactly count times stride bytes and then unlocks the buffer
// of chip 0.
ui8x *NiDX9Renderer::LockOwnVertices(NiGeometryBufferData *_pkBuffData, ui32x _uiFVF, ui32x _uiStride, ui32x _uiVertices)
{
    if (_pkBuffData->GetStreamCount() != 1)
        _pkBuffData->SetStreamCount(1);
    _pkBuffData->SetFVF(_uiFVF);
    _pkBuffData->SetVertexDeclaration(nullptr);
    _pkBuffData->SetStride(0, _uiStride);
    _pkBuffData->SetVertCount(_uiVertices);
    if (!m_pkVBManager->CreateVertexBuffer(_pkBuffData, 0))
        return nullptr;
    NiDX9BufferChip *pkChip = _pkBuffData->GetChip(0);
    return static_cast<ui8x *>(m_pkVBManager->LockVB(pkChip->m_pkVB, pkChip->m_uiOffset, _uiVertices * _uiStride, pkChip->m_uiLockFlags));
}

void NiDX9Renderer::RenderPoints(NiParticles *_pkParticles)
{
    NiParticlesData *pkData = _pkParticles ? NiDynamicCast<NiParticlesData>(_pkParticles->GetModelData()) : nullptr;
    if (!m_bInFrame || !pkData || !m_pkPacker || !m_pkDevice)
        return;
    const ui32x uiCount = pkData->GetActiveVertexCount();
    const NiPoint3 *pkCentres = pkData->GetVertices();
    if (!uiCount || !pkCentres)
        return;
    // This gives the data its buffer record but packs no vertices, since PackGeometryBuffer
    // returns early for particles. The record is therefore fetched only after the call.
    m_pkPacker->PrepareGeometry(m_pkDynamicContext, pkData, nullptr, 0, false);
    NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(pkData->GetRendererData());
    if (!pkBuffData)
        return;

    if (m_spRenderState)
        m_spRenderState->SetBoneCount(0);
    const NiTransform &rkWorld = _pkParticles->GetWorldTransform();
    SetModelTransform(rkWorld, true);
    // A zero scale would divide by zero, so it counts as 1. With a scale of 2 both axes are
    // multiplied by 0.5, and the normal, being the product of the two axes, by 0.25.
    const f32x fInverseScale = rkWorld.m_fScale != 0.0f ? 1.0f / rkWorld.m_fScale : 1.0f;
    const NiPoint3 kRight = m_kModelRight * fInverseScale, kUp = m_kModelUp * fInverseScale;
    const NiPoint3 kNormal = m_kModelRight.Cross(m_kModelUp) * (fInverseScale * fInverseScale);
    // The corners go round the quad: lower left, lower right, upper right, upper left. The texture
    // table follows the same order with v growing downwards, so the two must be changed together.
    const NiPoint3 akCorner[4] = {-(kRight + kUp), kRight - kUp, kRight + kUp, kUp - kRight};
    static const f32x s_aafTexture[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

    ui8x *pucVertex = LockOwnVertices(pkBuffData, POINT_FVF, POINT_STRIDE, 4 * uiCount);
    if (!pucVertex)
        return;
    const f32x *pfRadii = pkData->GetRadii();
    const f32x *pfSizes = pkData->GetSizes();
    const NiColorA *pkColors = pkData->GetColors();
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        // Radius times size is the distance from the centre to an edge in units of the axes: a
        // radius of 2 and a size of 1.5 put the corners at 3 times each axis. A missing array
        // counts as 1.
        const f32x fHalf = (pfRadii ? pfRadii[ui] : 1.0f) * (pfSizes ? pfSizes[ui] : 1.0f);
        const ui32x uiColor = pkColors ? NiDX9VertexBufferManager::PackColor(pkColors[ui]) : 0xFFFFFFFFu;
        for (ui32x uiCorner = 0; uiCorner < 4; uiCorner++, pucVertex += POINT_STRIDE)
        {
            const NiPoint3 kAt = pkCentres[ui] + akCorner[uiCorner] * fHalf;
            std::memcpy(pucVertex, &kAt, 12);
            std::memcpy(pucVertex + 12, &kNormal, 12);
            std::memcpy(pucVertex + 24, &uiColor, 4);
            std::memcpy(pucVertex + 28, s_aafTexture[uiCorner], 8);
        }
    }
    if (!m_pkVBManager->UnlockVB(pkBuffData->GetChip(0)->m_pkVB))
        return;

    // 16-bit indices reach 16,384 quads: larger sets are drawn in batches that share the
    // quad indices and move the base vertex on.
    const ui32x uiBatch = std::min<ui32x>(uiCount, NiDX9IndexBufferManager::MAX_POINT_QUADS);
    IDirect3DIndexBuffer9 *pkIB = m_pkIBManager->ResizeTempPointConnectivity(uiBatch, false, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    if (!pkIB)
        return;
    fn_vShareIndexBuffer(pkBuffData, pkIB);
    pkBuffData->SetType(D3DPT_TRIANGLELIST);
    const ui32x uiBase = pkBuffData->GetBaseVertexIndex();
    for (ui32x uiFirst = 0; uiFirst < uiCount; uiFirst += uiBatch)
    {
        // With a limit of 16,384 quads, 20,000 particles make one batch of 16,384 and one of
        // 3,616. The second starts 65,536 vertices further on and uses the same indices from 0.
        const ui32x uiQuads = std::min(uiBatch, uiCount - uiFirst);
        pkBuffData->SetBaseVertexIndex(uiBase + 4 * uiFirst);
        pkBuffData->SetVertCount(4 * uiQuads);
        pkBuffData->SetIndices(2 * uiQuads, 1, nullptr, nullptr);
        pkBuffData->SetIndexCount(6 * uiQuads);
        RenderPasses(_pkParticles, pkBuffData, rkWorld, _pkParticles->GetWorldBound());
    }
    // The loop leaves the record describing its last batch, so the base and the counts are put
    // back to cover the whole set.
    pkBuffData->SetBaseVertexIndex(uiBase);
    pkBuffData->SetVertCount(4 * uiCount);
    pkBuffData->SetIndices(2 * uiCount, 1, nullptr, nullptr);
    // Writing back the consistency value alone drops the dirty bits. The early returns above skip
    // this and leave them set.
    pkData->SetDirtyFlags(pkData->GetConsistency());
}

void NiDX9Renderer::RenderLines(NiLines *_pkLines)
{
    NiLinesData *pkData = _pkLines ? NiDynamicCast<NiLinesData>(_pkLines->GetModelData()) : nullptr;
    if (!m_bInFrame || !pkData || !m_pkPacker || !m_pkDevice)
        return;
    const ui32x uiCount = pkData->GetActiveVertexCount();
    const NiPoint3 *pkVerts = pkData->GetVertices();
    if (!uiCount || !pkVerts)
        return;
    const bool bVolatile = pkData->GetConsistency() == NiGeometryData::VOLATILE;
    if (!pkData->GetRendererData())
        m_pkPacker->PrepareGeometry(bVolatile ? m_pkDynamicContext : m_pkUnsharedContext, pkData, nullptr, 0, false);
    NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(pkData->GetRendererData());
    if (!pkBuffData)
        return;

    const NiColorA *pkColors = pkData->GetColors();
    const NiPoint2 *pkTextures = pkData->GetTextureSets() ? pkData->GetTextureSet(0) : nullptr;
    const ui32x uiFVF = D3DFVF_XYZ | (pkColors ? D3DFVF_DIFFUSE : 0u) | (pkTextures ? D3DFVF_TEX1 : 0u);
    // Position alone takes 12 bytes, colour adds 4 and texture coordinates add 8, so a full vertex
    // has 24. The order is fixed by the vertex format: without colours the texture coordinates
    // move up from offset 16 to 12.
    const ui32x uiStride = 12 + (pkColors ? 4 : 0) + (pkTextures ? 8 : 0);
    NiDX9BufferChip *pkChip = pkBuffData->GetChip(0);
    // The vertices are written again when there is no buffer yet, the context is dynamic, the data
    // is dirty, or the format or vertex count has changed. Otherwise the old buffer is drawn as it
    // is.
    const bool bPack = !pkChip || !pkChip->m_pkVB || (pkBuffData->GetContext() && pkBuffData->GetContext()->IsDynamic()) ||
                       (pkData->GetDirtyFlags() & NiGeometryData::DIRTY_MASK) || pkBuffData->GetFVF() != uiFVF ||
                       pkBuffData->GetVertCount() != uiCount;
    if (bPack)
    {
        ui8x *pucVertex = LockOwnVertices(pkBuffData, uiFVF, uiStride, uiCount);
        if (!pucVertex)
            return;
        for (ui32x ui = 0; ui < uiCount; ui++, pucVertex += uiStride)
        {
            std::memcpy(pucVertex, &pkVerts[ui], 12);
            ui32x uiOffset = 12;
            if (pkColors)
            {
                const ui32x uiColor = NiDX9VertexBufferManager::PackColor(pkColors[ui]);
                std::memcpy(pucVertex + uiOffset, &uiColor, 4);
                uiOffset += 4;
            }
            if (pkTextures)
                std::memcpy(pucVertex + uiOffset, &pkTextures[ui], 8);
        }
        // The chip is read again because creating the buffer may have replaced the one fetched
        // earlier.
        if (!m_pkVBManager->UnlockVB(pkBuffData->GetChip(0)->m_pkVB))
            return;
    }

    // Lines without flags pair their vertices into separate segments.
    const ui8x *pucFlags = pkData->GetFlags();
    // The vector is declared outside the branch because the flags pointer may refer to its memory
    // until the index call is done. Four vertices get the flags 1, 0, 1, 0, which join 0 to 1 and
    // 2 to 3.
    std::vector<ui8x> kPairs;
    if (!pucFlags)
    {
        kPairs.resize(uiCount);
        for (ui32x ui = 0; ui < uiCount; ui++)
            kPairs[ui] = ui8x((ui & 1) == 0);
        pucFlags = kPairs.data();
    }
    ui32x uiIndices = 0;
    IDirect3DIndexBuffer9 *pkIB = m_pkIBManager->ResizeTempLineConnectivity(uiCount, pucFlags, uiIndices, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    // Fewer than two indices make no segment, so nothing is drawn. Each segment uses two, hence
    // the halved count below.
    if (!pkIB || uiIndices < 2)
        return;
    fn_vShareIndexBuffer(pkBuffData, pkIB);
    pkBuffData->SetType(D3DPT_LINELIST);
    pkBuffData->SetIndices(uiIndices / 2, 1, nullptr, nullptr);
    pkBuffData->SetIndexCount(uiIndices);
    RenderPasses(_pkLines, pkBuffData, _pkLines->GetWorldTransform(), _pkLines->GetWorldBound());
    pkData->SetDirtyFlags(pkData->GetConsistency());
}

void NiDX9Renderer::RenderScreenPolygon(NiScreenPolygon *_pkPolygon)
{
    // At least three vertices are required, which also keeps the count minus 2 used for the fan
    // from wrapping below zero.
    if (!m_bInFrame || !_pkPolygon || _pkPolygon->GetVertexCount() < 3 || !_pkPolygon->GetVertices() || !m_pkPacker || !m_pkDevice)
        return;
    if (!_pkPolygon->GetRendererData())
        m_pkPacker->AddScreenPolygon(m_pkUnsharedContext, _pkPolygon, 0);
    NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(_pkPolygon->GetRendererData());
    if (!pkBuffData)
        return;
    const ui32x uiCount = _pkPolygon->GetVertexCount();
    NiDX9BufferChip *pkChip = pkBuffData->GetChip(0);
    // Only the parts marked as changed are packed, but without a buffer, or with another vertex
    // count, there is nothing to keep and all three bits are set. The flags are cleared only after
    // a successful pack, so a failure is tried again on the next call.
    ui32x uiFlags = _pkPolygon->GetChangeFlags() & 7u;
    if (!pkChip || !pkChip->m_pkVB || pkBuffData->GetVertCount() != uiCount)
        uiFlags = 7;
    if (uiFlags)
    {
        NiDX9BufferChip *pkNew = m_pkVBManager->PackScreenPolygonVB(_pkPolygon, m_fNearPlane, m_fDepthRange, uiFlags, pkChip, nullptr);
        if (!pkNew)
            return;
        pkBuffData->SetChip(0, pkNew);
        _pkPolygon->SetChangeFlags(0);
    }
    pkBuffData->SetType(D3DPT_TRIANGLEFAN);
    // A fan of n vertices has n - 2 triangles, so five vertices give three.
    pkBuffData->SetIndices(uiCount - 2, 1, nullptr, nullptr);

    // The vertices are already in unit screen space, so the camera's matrices must not act on
    // them. They are put back straight after the draw for the geometry that follows.
    m_pkDevice->SetTransform(D3DTS_VIEW, &m_kIdentity);
    m_pkDevice->SetTransform(D3DTS_PROJECTION, &m_kUnitToClip);
    RenderPasses(nullptr, pkBuffData, NiTransform(), NiBound());
    m_pkDevice->SetTransform(D3DTS_VIEW, &m_kView);
    m_pkDevice->SetTransform(D3DTS_PROJECTION, &m_kProjection);
}
