// NiDX9Renderer: triangle shapes and strips through their shader's passes, and the packing of
// a geometry's buffer record before it is drawn.
#include "engine/dx9renderer/NiD3DShaderInterface.h"
#include "engine/dx9renderer/NiDX9IndexBufferManager.h"
#include "engine/dx9renderer/NiDX9PackingContext.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9VertexBufferManager.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiGeometry.h"
#include <algorithm>
#include "engine/main/NiTriStrips.h"

namespace
{
constexpr ui32x ALL_FLAGS = NiGeometryData::DIRTY_MASK;
constexpr ui32x INDEX_FLAGS = 0x10 | 0x20;
} // namespace

bool NiDX9Renderer::PackGeometryBuffer(NiGeometryBufferData *_pkBuffData, NiGeometryData *_pkData, NiSkinInstance *_pkSkin, bool _bForce)
{
    if (!_pkBuffData || !_pkData || !m_pkVBManager || !m_pkIBManager)
        return false;
    NiDX9BufferChip *pkChip = _pkBuffData->GetChip(0);
    if (_pkData->GetConsistency() == NiGeometryData::STATIC && pkChip && pkChip->m_pkVB && !_bForce)
        return true;

    ui32x uiDescription = _pkBuffData->GetDescription() & ~(NiGeometryBufferData::TEXTURE_SET_MASK | (1u << 23));
    if (_pkData->GetNormals())
        uiDescription |= 1u << 23;
    uiDescription |= (ui32x(_pkData->GetTextureSets()) << NiGeometryBufferData::TEXTURE_SET_SHIFT) & NiGeometryBufferData::TEXTURE_SET_MASK;
    _pkBuffData->SetDescription(uiDescription);

    const ui16x *pusIndices = nullptr;
    const ui16x *pusLengths = nullptr;
    ui32x uiTriangles = 0, uiIndices = 0;
    ui16x usGroups = 0;
    if (NiTriShapeData *pkShape = NiDynamicCast<NiTriShapeData>(_pkData))
    {
        uiTriangles = pkShape->GetActiveTriangleCount();
        pusIndices = pkShape->GetTriList();
        // Never more indices than the list holds.
        uiIndices = std::min<ui32x>(3 * uiTriangles, pkShape->GetTriListLength());
        uiTriangles = uiIndices / 3;
        usGroups = 1;
    }
    else if (NiTriStripsData *pkStrips = NiDynamicCast<NiTriStripsData>(_pkData))
    {
        uiTriangles = pkStrips->GetTriangleCount();
        pusIndices = pkStrips->GetStripLists();
        pusLengths = pkStrips->GetStripLengths();
        usGroups = pkStrips->GetStripCount();
        uiIndices = pkStrips->GetStripListLength();
    }

    ui32x uiFlags = _pkData->GetDirtyFlags() & ALL_FLAGS;
    if (_pkData->GetConsistency() == NiGeometryData::VOLATILE || _bForce)
        uiFlags = ALL_FLAGS;
    if (!pkChip || !pkChip->m_pkVB || _pkBuffData->GetStreamCount() != 1)
    {
        if (_pkBuffData->GetStreamCount() != 1)
            _pkBuffData->SetStreamCount(1);
        uiFlags = ALL_FLAGS;
    }

    _pkBuffData->SetVertCount(_pkData->GetActiveVertexCount());
    _pkBuffData->SetIndices(uiTriangles, usGroups, pusLengths, pusIndices);
    _pkBuffData->SetIndexCount(uiIndices);
    _pkBuffData->SetType(pusLengths ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST);

    if (uiFlags & ~0x10u)
    {
        NiDX9BufferChip *pkNew = m_pkVBManager->PackUntransformedVB(_pkData, _pkSkin, uiFlags, _pkBuffData->GetChip(0), nullptr);
        if (!pkNew)
            return false;
        _pkBuffData->SetChip(0, pkNew);
    }
    if ((uiFlags & INDEX_FLAGS) && pusIndices && uiIndices)
    {
        ui32x uiSize = _pkBuffData->GetIBSize();
        DWORD dwUsage = D3DUSAGE_WRITEONLY | (_pkBuffData->GetSoftwareVP() ? D3DUSAGE_SOFTWAREPROCESSING : 0);
        // The manager takes the record's reference over and hands back the buffer to keep.
        IDirect3DIndexBuffer9 *pkIB = m_pkIBManager->PackBuffer(pusIndices, uiIndices, _pkBuffData->GetIB(), uiSize, D3DPOOL_MANAGED, dwUsage);
        _pkBuffData->SetIB(pkIB);
        if (!pkIB)
            return false;
        _pkBuffData->SetIBSize(uiSize);
    }
    _pkData->SetDirtyFlags(_pkData->GetConsistency());
    return true;
}

void NiDX9Renderer::DrawBuffer(const NiGeometryBufferData *_pkBuffData)
{
    if (!_pkBuffData || !m_pkDevice)
        return;
    if (!_pkBuffData->GetIB())
    {
        m_pkDevice->DrawPrimitive(_pkBuffData->GetType(), _pkBuffData->GetBaseVertexIndex(), _pkBuffData->GetTriCount());
        return;
    }
    const ui16x *pusLengths = _pkBuffData->GetArrayLengths();
    ui32x uiStart = 0;
    for (ui32x ui = 0; ui < _pkBuffData->GetNumArrays(); ui++)
    {
        ui32x uiPrimitives = pusLengths ? (pusLengths[ui] >= 3 ? pusLengths[ui] - 2u : 0u) : _pkBuffData->GetTriCount();
        if (uiPrimitives)
            m_pkDevice->DrawIndexedPrimitive(_pkBuffData->GetType(), INT(_pkBuffData->GetBaseVertexIndex()), 0, _pkBuffData->GetVertCount(),
                                             uiStart, uiPrimitives);
        uiStart += uiPrimitives + 2;
    }
}

ui32x NiDX9Renderer::RenderPasses(NiGeometry *_pkGeometry, NiGeometryBufferData *_pkBuffData, const NiTransform &_rkWorld,
                                  const NiBound &_rkBound)
{
    NiD3DShaderInterface *pkShader = _pkGeometry ? dynamic_cast<NiD3DShaderInterface *>(_pkGeometry->GetShader()) : nullptr;
    if (!pkShader)
        pkShader = m_spDefaultShader;
    if (!pkShader)
        return 0;
    NiPropertyState *pkState = GetCurrentPropertyState();
    NiDynamicEffectState *pkEffects = GetCurrentEffectState();
    NiSkinInstance *pkSkin = _pkGeometry ? _pkGeometry->GetSkinInstance() : nullptr;
    ui32x uiResult = pkShader->PreProcessPipeline(_pkGeometry, pkSkin, _pkBuffData, pkState, pkEffects, _rkWorld, _rkBound);
    if (uiResult)
        return uiResult;
    pkShader->UpdatePipeline(_pkGeometry, pkSkin, _pkBuffData, pkState, pkEffects, _rkWorld, _rkBound);
    ui32x uiPasses = pkShader->FirstPass();
    while (uiPasses)
    {
        pkShader->SetupRenderingPass(_pkGeometry, pkSkin, _pkBuffData, pkState, pkEffects, _rkWorld, _rkBound);
        pkShader->SetupTransformations(_pkGeometry, nullptr, _pkBuffData, pkState, pkEffects, _rkWorld, _rkBound);
        NiGeometryBufferData *pkDrawn = pkShader->PrepareGeometryForRendering(_pkGeometry, nullptr, _pkBuffData, pkState);
        pkShader->SetupShaderPrograms(_pkGeometry, nullptr, pkDrawn, pkState, pkEffects, _rkWorld, _rkBound);
        if (m_spRenderState)
            m_spRenderState->CommitShaderConstants();
        DrawBuffer(pkDrawn);
        pkShader->PostRender(_pkGeometry, nullptr, pkDrawn, pkState, pkEffects, _rkWorld, _rkBound);
        if (!pkShader->NextPass())
            break;
    }
    pkShader->PostProcessPipeline(_pkGeometry, pkSkin, _pkBuffData, pkState, pkEffects, _rkWorld, _rkBound);
    if (m_spRenderState)
        m_spRenderState->SetInternalNormalizeNormals(false);
    return 0;
}

void NiDX9Renderer::RenderTriangles(NiGeometry *_pkGeometry)
{
    NiGeometryData *pkData = _pkGeometry ? _pkGeometry->GetModelData() : nullptr;
    if (!m_bInFrame || !pkData || pkData->GetActiveVertexCount() == 0 || !m_pkPacker)
        return;
    // Skinned shapes are blended on the CPU through the dynamic context; hardware blending
    // by partitions is not drawn by this path.
    NiSkinInstance *pkSkin = _pkGeometry->GetSkinInstance();
    bool bDynamic = pkSkin || pkData->GetConsistency() == NiGeometryData::VOLATILE;
    m_pkPacker->PrepareGeometry(bDynamic ? m_pkDynamicContext : m_pkUnsharedContext, pkData, pkSkin, 0, false);
    NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(pkData->GetRendererData());
    if (!pkBuffData)
        return;
    RenderPasses(_pkGeometry, pkBuffData, _pkGeometry->GetWorldTransform(), _pkGeometry->GetWorldBound());
}

void NiDX9Renderer::RenderShape(NiTriShape *_pkShape)
{
    RenderTriangles(_pkShape);
}

void NiDX9Renderer::RenderTristrips(NiTriStrips *_pkStrips)
{
    RenderTriangles(_pkStrips);
}
