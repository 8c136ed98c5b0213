// NiDX9Renderer: triangle shapes and strips through their shader's passes, and the packing of
// a geometry's buffer record before it is drawn.
#include "engine/dx9renderer/NiD3DShaderDeclaration.h"
#include "engine/dx9renderer/NiD3DShaderInterface.h"
#include "engine/dx9renderer/NiDX9IndexBufferManager.h"
#include "engine/dx9renderer/NiDX9PackingContext.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9VertexBufferManager.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiParticles.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiScreenTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include <algorithm>
#include "engine/main/NiTriStrips.h"

namespace
{
// Takes a geometry from its model data to draw calls: a buffer record is described and packed
// where its data has changed, then run through each pass of its shader. PrepareForDrawing asks the
// packer for the record, PackGeometryBuffer fills its vertex and index buffers, and RenderPasses
// has the shader set up the device before DrawBuffer issues the calls. Screen textures build their
// own quads and borrow the current property and effect state for the draw. Dirty flags are cleared
// only once packing has succeeded, so a failed pack leaves the data marked.
constexpr ui32x ALL_FLAGS = NiGeometryData::DIRTY_MASK;
// Either bit makes PackGeometryBuffer pack the indices. 0x10 alone leaves the vertices untouched,
// while 0x20 has them packed as well.
constexpr ui32x INDEX_FLAGS = 0x10 | 0x20;
} // namespace

// Writes the triangle count, index count, strip lengths and primitive type into the record and
// packs nothing itself. A partition takes precedence over the geometry's own lists, and data of no
// known kind leaves zero counts. PackIndices reads the array and count set here, so this has to
// run before it.
void NiDX9Renderer::DescribeIndices(NiGeometryBufferData *_pkBuffData, NiGeometryData *_pkData, const NiSkinPartition::Partition *_pkPartition)
{
    const ui16x *pusIndices = nullptr;
    const ui16x *pusLengths = nullptr;
    ui32x uiTriangles = 0, uiIndices = 0;
    ui16x usGroups = 0;
    if (_pkPartition)
    {
        // A partition counts as strips only when it has both a strip count and their lengths;
        // otherwise its list is one group of plain triangles.
        const bool bStrips = _pkPartition->m_usStrips && _pkPartition->m_pusStripLengths;
        pusIndices = _pkPartition->m_pusTriList;
        pusLengths = bStrips ? _pkPartition->m_pusStripLengths : nullptr;
        uiTriangles = _pkPartition->m_usTriangles;
        uiIndices = pusIndices ? _pkPartition->GetIndexCount() : 0;
        usGroups = bStrips ? _pkPartition->m_usStrips : 1;
    }
    else if (NiTriShapeData *pkShape = NiDynamicCast<NiTriShapeData>(_pkData))
    {
        uiTriangles = pkShape->GetActiveTriangleCount();
        pusIndices = pkShape->GetTriList();
        // Never more indices than the list holds.
        uiIndices = std::min<ui32x>(3 * uiTriangles, pkShape->GetTriListLength());
        // The triangle count is worked out again from the limited index count: 10 active triangles
        // with a list of 24 indices give 24 indices and 8 triangles.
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
    _pkBuffData->SetIndices(uiTriangles, usGroups, pusLengths, pusIndices);
    _pkBuffData->SetIndexCount(uiIndices);
    // The presence of strip lengths alone selects the primitive type, and DrawBuffer tells strips
    // from lists by the same pointer.
    _pkBuffData->SetType(pusLengths ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST);
}

bool NiDX9Renderer::PackIndices(NiGeometryBufferData *_pkBuffData)
{
    // Geometry without indices is no failure: the record stays as it is and the caller goes on.
    if (!_pkBuffData->GetIndexArray() || !_pkBuffData->GetIndexCount())
        return true;
    ui32x uiSize = _pkBuffData->GetIBSize();
    DWORD dwUsage = D3DUSAGE_WRITEONLY | (_pkBuffData->GetSoftwareVP() ? D3DUSAGE_SOFTWAREPROCESSING : 0);
    // The manager takes the record's reference over and hands back the buffer to keep.
    IDirect3DIndexBuffer9 *pkIB = m_pkIBManager->PackBuffer(_pkBuffData->GetIndexArray(), _pkBuffData->GetIndexCount(), _pkBuffData->GetIB(),
                                                           uiSize, D3DPOOL_MANAGED, dwUsage);
    // The result is stored even when it is null, because the old reference has already been given
    // away and the record must not keep that pointer. The size is updated only on success.
    _pkBuffData->SetIB(pkIB);
    if (!pkIB)
        return false;
    _pkBuffData->SetIBSize(uiSize);
    return true;
}

// Without a shader declaration the answer is a null declaration and one stream, which stands for
// the fixed-function layout. A declaration that yields no device object or no streams is a
// failure.
bool NiDX9Renderer::GetDeclarationStreams(NiD3DShaderDeclaration *_pkDecl, IDirect3DVertexDeclaration9 *&_rpkDeclaration, ui32x &_ruiStreams)
{
    _rpkDeclaration = nullptr;
    _ruiStreams = 1;
    if (!_pkDecl)
        return true;
    if (!_pkDecl->GetD3DDeclaration(_rpkDeclaration, _ruiStreams) || !_rpkDeclaration || !_ruiStreams)
        return false;
    return true;
}

// Packs each stream of the declaration into its own chip. The declaration must not be null here,
// as the loop calls it directly. If a stream fails, the ones before it keep their new chips and
// the caller leaves the data dirty.
bool NiDX9Renderer::PackDeclaredStreams(NiGeometryBufferData *_pkBuffData, NiGeometryData *_pkData, NiSkinInstance *_pkSkin,
                                        NiSkinPartition::Partition *_pkPartition, NiD3DShaderDeclaration *_pkDecl, ui32x _uiFlags)
{
    IDirect3DVertexDeclaration9 *pkDeclaration = nullptr;
    ui32x uiStreams = 0;
    if (!GetDeclarationStreams(_pkDecl, pkDeclaration, uiStreams))
        return false;
    // A chip cut for another layout (the fixed-function one the record was made with) has the
    // wrong stride for this one: the first pack by the declaration takes new chips.
    const bool bSameLayout = _pkBuffData->GetVertexDeclaration() == pkDeclaration && !_pkBuffData->GetFVF();
    for (ui32x ui = 0; ui < uiStreams; ui++)
    {
        NiDX9BufferChip *pkChip = _pkDecl->PackUntransformedVB(_pkData, _pkSkin, _pkPartition, _uiFlags,
                                                              bSameLayout ? _pkBuffData->GetChip(ui) : nullptr, ui, nullptr);
        if (!pkChip)
            return false;
        _pkBuffData->SetChip(ui, pkChip);
    }
    return true;
}

bool NiDX9Renderer::PackGeometryBuffer(NiGeometryBufferData *_pkBuffData, NiGeometryData *_pkData, NiSkinInstance *_pkSkin,
                                       NiD3DShaderDeclaration *_pkDecl, bool _bForce)
{
    if (!_pkBuffData || !_pkData || !m_pkVBManager || !m_pkIBManager)
        return false;
    // RenderPoints and RenderLines write these vertices themselves, so this reports success
    // without touching the record.
    if (NiIsKindOf<NiParticlesData>(_pkData) || NiIsKindOf<NiLinesData>(_pkData))
        return true;
    IDirect3DVertexDeclaration9 *pkDeclaration = nullptr;
    ui32x uiStreams = 1;
    if (!GetDeclarationStreams(_pkDecl, pkDeclaration, uiStreams))
        return false;
    NiDX9BufferChip *pkChip = _pkBuffData->GetChip(0);
    const bool bLayoutKept = _pkBuffData->GetVertexDeclaration() == pkDeclaration;
    // Static data that has a buffer in the right layout is not packed again, even if its dirty
    // bits are set; only the force flag gets past this.
    if (_pkData->GetConsistency() == NiGeometryData::STATIC && pkChip && pkChip->m_pkVB && bLayoutKept && !_bForce)
        return true;

    // The normal bit and the texture set count are cleared before they are set again, or values
    // from earlier data would survive when the normals or texture sets have gone.
    ui32x uiDescription = _pkBuffData->GetDescription() & ~(NiGeometryBufferData::TEXTURE_SET_MASK | (1u << 23));
    if (_pkData->GetNormals())
        uiDescription |= 1u << 23;
    uiDescription |= (ui32x(_pkData->GetTextureSets()) << NiGeometryBufferData::TEXTURE_SET_SHIFT) & NiGeometryBufferData::TEXTURE_SET_MASK;
    _pkBuffData->SetDescription(uiDescription);

    ui32x uiFlags = _pkData->GetDirtyFlags() & ALL_FLAGS;
    // Volatile data, a forced pack or a changed layout cannot rely on the old contents, so every
    // part is packed whatever the dirty bits say.
    if (_pkData->GetConsistency() == NiGeometryData::VOLATILE || _bForce || !bLayoutKept)
        uiFlags = ALL_FLAGS;
    if (!pkChip || !pkChip->m_pkVB || _pkBuffData->GetStreamCount() != uiStreams)
    {
        if (_pkBuffData->GetStreamCount() != uiStreams)
            _pkBuffData->SetStreamCount(uiStreams);
        uiFlags = ALL_FLAGS;
    }

    _pkBuffData->SetVertCount(_pkData->GetActiveVertexCount());
    DescribeIndices(_pkBuffData, _pkData, nullptr);

    if (uiFlags & ~0x10u)
    {
        if (_pkDecl)
        {
            if (!PackDeclaredStreams(_pkBuffData, _pkData, _pkSkin, nullptr, _pkDecl, uiFlags))
                return false;
        }
        else
        {
            // The chip is fetched from the record again, since setting the stream count above may
            // have changed what it holds.
            NiDX9BufferChip *pkNew = m_pkVBManager->PackUntransformedVB(_pkData, _pkSkin, uiFlags, _pkBuffData->GetChip(0), nullptr);
            if (!pkNew)
                return false;
            _pkBuffData->SetChip(0, pkNew);
        }
    }
    if ((uiFlags & INDEX_FLAGS) && !PackIndices(_pkBuffData))
        return false;
    // This is reached only when both vertices and indices are done. It keeps the consistency value
    // and drops the dirty bits.
    _pkData->SetDirtyFlags(_pkData->GetConsistency());
    return true;
}

void NiDX9Renderer::DrawBuffer(const NiGeometryBufferData *_pkBuffData)
{
    if (!_pkBuffData || !m_pkDevice)
        return;
    if (!_pkBuffData->GetIB())
    {
        // Without an index buffer the vertices are drawn in order from the base vertex. Screen
        // polygons rely on this for their fans.
        m_pkDevice->DrawPrimitive(_pkBuffData->GetType(), _pkBuffData->GetBaseVertexIndex(), _pkBuffData->GetTriCount());
        return;
    }
    const ui16x *pusLengths = _pkBuffData->GetArrayLengths();
    ui32x uiStart = 0;
    for (ui32x ui = 0; ui < _pkBuffData->GetNumArrays(); ui++)
    {
        // A strip of n indices holds n - 2 triangles, and a list takes the record's own count. The
        // start then moves on by the primitives plus 2, so strips of 5 and 4 indices draw 3
        // triangles from index 0 and 2 from index 5.
        ui32x uiPrimitives = pusLengths ? (pusLengths[ui] >= 3 ? pusLengths[ui] - 2u : 0u) : _pkBuffData->GetTriCount();
        // The device adds the base vertex to each index, so the vertex count covers just the range
        // after that base. This lets the batched draws reuse one set of indices.
        if (uiPrimitives)
            m_pkDevice->DrawIndexedPrimitive(_pkBuffData->GetType(), INT(_pkBuffData->GetBaseVertexIndex()), 0, _pkBuffData->GetVertCount(),
                                             uiStart, uiPrimitives);
        uiStart += uiPrimitives + 2;
    }
}

// Runs the record through the passes of the geometry's own shader, or of the default shader when
// the geometry is null or has none. It returns 0 after drawing and also when there is no shader at
// all.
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
    // A result other than zero from the first step ends the draw at once: no pass runs, the
    // closing step is skipped and the value goes back to the caller.
    if (uiResult)
        return uiResult;
    pkShader->UpdatePipeline(_pkGeometry, pkSkin, _pkBuffData, pkState, pkEffects, _rkWorld, _rkBound);
    ui32x uiPasses = pkShader->FirstPass();
    // The value from FirstPass only decides whether the loop is entered; NextPass ends it. With no
    // passes nothing is drawn, but PostProcessPipeline still runs.
    while (uiPasses)
    {
        pkShader->SetupRenderingPass(_pkGeometry, pkSkin, _pkBuffData, pkState, pkEffects, _rkWorld, _rkBound);
        pkShader->SetupTransformations(_pkGeometry, nullptr, _pkBuffData, pkState, pkEffects, _rkWorld, _rkBound);
        // The shader may hand back another record than the one passed in, so the program setup,
        // the draw and the step after it all use the returned one.
        NiGeometryBufferData *pkDrawn = pkShader->PrepareGeometryForRendering(_pkGeometry, nullptr, _pkBuffData, pkState);
        pkShader->SetupShaderPrograms(_pkGeometry, nullptr, pkDrawn, pkState, pkEffects, _rkWorld, _rkBound);
        // Constants are committed after the programs are set up and before the draw, so that the
        // draw sees the values of this pass.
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

// Returns true when the geometry has its buffer record, or with hardware skinning when each
// partition has one. The output flag is cleared before the checks, so the caller gets a defined
// value even on failure.
bool NiDX9Renderer::PrepareForDrawing(NiGeometry *_pkGeometry, bool &_rbHardware)
{
    NiGeometryData *pkData = _pkGeometry ? _pkGeometry->GetModelData() : nullptr;
    _rbHardware = false;
    if (!m_bInFrame || !pkData || pkData->GetActiveVertexCount() == 0 || !m_pkPacker)
        return false;
    NiSkinInstance *pkSkin = _pkGeometry->GetSkinInstance();
    _rbHardware = UseHardwareSkinning(_pkGeometry);
    // Skinned data deformed on the CPU changes every frame: the dynamic context.
    bool bDynamic = (pkSkin && !_rbHardware) || pkData->GetConsistency() == NiGeometryData::VOLATILE;
    m_pkPacker->PrepareGeometry(bDynamic ? m_pkDynamicContext : m_pkUnsharedContext, pkData, pkSkin, 0, _rbHardware);
    if (_rbHardware)
    {
        const NiSkinPartition::Partition *pkParts = pkSkin->GetSkinPartition()->GetPartitions();
        for (ui32x ui = 0; ui < pkSkin->GetSkinPartition()->GetPartitionCount(); ui++)
        {
            // One partition without a record stops the whole geometry, so a skinned mesh is not
            // drawn with pieces missing.
            if (!pkParts[ui].m_pkBuffData)
                return false;
        }
        return true;
    }
    return pkData->GetRendererData() != nullptr;
}

void NiDX9Renderer::RenderTriangles(NiGeometry *_pkGeometry)
{
    bool bHardware = false;
    if (!PrepareForDrawing(_pkGeometry, bHardware))
        return;
    if (bHardware)
    {
        RenderPartitions(_pkGeometry);
        return;
    }
    // The record belongs to the model data and is known to exist here, because PrepareForDrawing
    // returned true on the path without hardware skinning.
    NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(_pkGeometry->GetModelData()->GetRendererData());
    RenderPasses(_pkGeometry, pkBuffData, _pkGeometry->GetWorldTransform(), _pkGeometry->GetWorldBound());
}

void NiDX9Renderer::RenderShape(NiTriShape *_pkShape)
{
    RenderTriangles(_pkShape);
}

// Shapes and strips share one path; DescribeIndices tells them apart later by the type of their
// data.
void NiDX9Renderer::RenderTristrips(NiTriStrips *_pkStrips)
{
    RenderTriangles(_pkStrips);
}

void NiDX9Renderer::RenderScreenTexture(NiScreenTexture *_pkScreenTexture)
{
    if (!m_bInFrame || !_pkScreenTexture || !_pkScreenTexture->GetNumScreenRects() || !m_pkPacker || !m_pkDevice)
        return;
    // The state is built on first use and kept for later calls: colour from the vertices as
    // emissive, blending by source alpha, and neither depth test nor depth write, so the
    // rectangles cover what was drawn before them.
    if (!m_spScreenTextureState)
    {
        m_spScreenTextureState = new NiPropertyState;
        NiVertexColorProperty *pkColors = new NiVertexColorProperty;
        pkColors->SetSourceMode(NiVertexColorProperty::SOURCE_EMISSIVE);
        pkColors->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
        m_spScreenTextureState->SetProperty(pkColors);
        NiAlphaProperty *pkAlpha = new NiAlphaProperty;
        pkAlpha->SetAlphaBlending(true);
        pkAlpha->SetSrcBlendMode(NiAlphaProperty::ALPHA_SRCALPHA);
        pkAlpha->SetDestBlendMode(NiAlphaProperty::ALPHA_INVSRCALPHA);
        m_spScreenTextureState->SetProperty(pkAlpha);
        NiZBufferProperty *pkDepth = new NiZBufferProperty;
        pkDepth->SetZBufferTest(false);
        pkDepth->SetZBufferWrite(false);
        m_spScreenTextureState->SetProperty(pkDepth);
    }
    NiTexturingProperty *pkTexturing = _pkScreenTexture->GetTexturingProperty();
    if (pkTexturing)
        m_spScreenTextureState->SetProperty(pkTexturing);

    if (!_pkScreenTexture->GetRendererData())
        m_pkPacker->AddScreenTexture(m_pkUnsharedContext, _pkScreenTexture, 0);
    NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(_pkScreenTexture->GetRendererData());
    if (!pkBuffData)
        return;

    const ui32x uiRects = _pkScreenTexture->GetNumScreenRects();
    const ui32x uiVertices = 4 * uiRects;
    NiDX9BufferChip *pkChip = pkBuffData->GetChip(0);
    ui32x uiFlags = _pkScreenTexture->GetChangeFlags() & 15u;
    // A missing or too small buffer needs all four parts. A larger one is kept, so fewer
    // rectangles than before do not by themselves cause a new pack.
    if (!pkChip || !pkChip->m_pkVB || pkBuffData->GetVertCount() < uiVertices)
        uiFlags = 15;
    if (uiFlags)
    {
        // The scratch arrays only grow here, and one test serves all three because they are
        // resized together. Positions and texture coordinates take two floats per vertex, colours
        // one entry.
        if (m_kScreenPositions.size() < 2 * size_t(uiVertices))
        {
            m_kScreenPositions.resize(2 * size_t(uiVertices));
            m_kScreenColors.resize(uiVertices);
            m_kScreenTextures.resize(2 * size_t(uiVertices));
        }
        NiTexture *pkTexture = pkTexturing ? pkTexturing->GetBaseTexture() : nullptr;
        // A missing texture or a zero size counts as 1, which avoids a division by zero below.
        const f32x fTexWidth = pkTexture && pkTexture->GetWidth() ? f32x(pkTexture->GetWidth()) : 1.0f;
        const f32x fTexHeight = pkTexture && pkTexture->GetHeight() ? f32x(pkTexture->GetHeight()) : 1.0f;
        const i32x iTargetWidth = i32x(GetCurrentRenderTargetWidth()), iTargetHeight = i32x(GetCurrentRenderTargetHeight());
        for (ui32x ui = 0; ui < uiRects; ui++)
        {
            const NiScreenTexture::ScreenRect &rk = _pkScreenTexture->GetScreenRect(ui);
            i32x iLeft = rk.m_sPixLeft, iTop = rk.m_sPixTop;
            // A position off the target wraps round by one target width: on a width of 800, -10
            // becomes 790 and 810 becomes 10. The top edge does the same with the height.
            if (iTargetWidth > 0)
                iLeft = iLeft < 0 ? iLeft + iTargetWidth : (iLeft >= iTargetWidth ? iLeft - iTargetWidth : iLeft);
            if (iTargetHeight > 0)
                iTop = iTop < 0 ? iTop + iTargetHeight : (iTop >= iTargetHeight ? iTop - iTargetHeight : iTop);
            // Direct3D 9 puts pixel centres on whole coordinates, so the edges move back by half a
            // pixel to line texels up with pixels. A left of 10 and a width of 4 give edges at 9.5
            // and 13.5, covering pixels 10 to 13.
            const f32x fL = f32x(iLeft) - 0.5f, fT = f32x(iTop) - 0.5f;
            const f32x fR = fL + rk.m_usPixWidth, fB = fT + rk.m_usPixHeight;
            // Texel positions become fractions of the texture: a left of 32 and a width of 64 on a
            // texture 256 wide run from 0.125 to 0.375. The rectangle's pixel size is also its
            // texel size, so the image is not stretched.
            const f32x fU0 = rk.m_usTexLeft / fTexWidth, fU1 = (rk.m_usTexLeft + rk.m_usPixWidth) / fTexWidth;
            const f32x fV0 = rk.m_usTexTop / fTexHeight, fV1 = (rk.m_usTexTop + rk.m_usPixHeight) / fTexHeight;
            // The corners run top left, bottom left, top right, bottom right. The index pattern
            // below depends on this order.
            const f32x afPositions[8] = {fL, fT, fL, fB, fR, fT, fR, fB};
            const f32x afTextures[8] = {fU0, fV0, fU0, fV1, fU1, fV0, fU1, fV1};
            std::copy(afPositions, afPositions + 8, m_kScreenPositions.begin() + 8 * size_t(ui));
            std::copy(afTextures, afTextures + 8, m_kScreenTextures.begin() + 8 * size_t(ui));
            std::fill(m_kScreenColors.begin() + 4 * size_t(ui), m_kScreenColors.begin() + 4 * size_t(ui) + 4, rk.m_kColor);
        }
        NiDX9BufferChip *pkNew = m_pkVBManager->PackScreenTextureVB(pkBuffData, uiVertices, m_kScreenPositions.data(), m_kScreenColors.data(),
                                                                    m_kScreenTextures.data(), uiFlags, pkChip, nullptr);
        if (!pkNew)
            return;
        pkBuffData->SetChip(0, pkNew);
        _pkScreenTexture->SetChangeFlags(0);
    }

    // 16-bit indices reach 16,384 quads: larger sets are drawn in batches that share one index
    // buffer and move the base vertex on.
    const ui32x uiBatchRects = std::min<ui32x>(uiRects, NiDX9IndexBufferManager::MAX_POINT_QUADS);
    if (m_kScreenIndices.size() < 6 * size_t(uiBatchRects) || !pkBuffData->GetIB())
    {
        const size_t uiOld = m_kScreenIndices.size() / 6;
        if (uiOld < uiBatchRects)
            m_kScreenIndices.resize(6 * size_t(uiBatchRects));
        // Quads already in the array keep their indices and only the new ones are written, since a
        // quad's pattern depends on nothing but its number.
        for (size_t u = uiOld; u < uiBatchRects; u++)
        {
            const ui16x us = ui16x(4 * u);
            // The two triangles share the edge between corners 1 and 2: quad 1 gets 4, 5, 6 and 6,
            // 5, 7. The last of 16,384 quads ends at index 65,535, the highest that 16 bits can
            // hold.
            const ui16x aus[6] = {us, ui16x(us + 1), ui16x(us + 2), ui16x(us + 2), ui16x(us + 1), ui16x(us + 3)};
            std::copy(aus, aus + 6, m_kScreenIndices.begin() + 6 * u);
        }
        ui32x uiSize = pkBuffData->GetIBSize();
        IDirect3DIndexBuffer9 *pkIB = m_pkIBManager->PackBuffer(m_kScreenIndices.data(), ui32x(m_kScreenIndices.size()), pkBuffData->GetIB(),
                                                               uiSize, D3DPOOL_MANAGED, D3DUSAGE_WRITEONLY);
        pkBuffData->SetIB(pkIB);
        if (!pkIB)
            return;
        pkBuffData->SetIBSize(uiSize);
    }
    pkBuffData->SetType(D3DPT_TRIANGLELIST);
    pkBuffData->SetIndices(2 * uiRects, 1, nullptr, nullptr);

    NiPropertyState *pkOldState = GetCurrentPropertyState();
    NiDynamicEffectState *pkOldEffects = GetCurrentEffectState();
    // RenderPasses takes its properties and effects from the current state, so both are swapped
    // for the draw and put back after it. No return lies between the swap and the restore.
    SetCurrentPropertyState(m_spScreenTextureState);
    SetCurrentEffectState(nullptr);
    const ui32x uiBase = pkBuffData->GetBaseVertexIndex();
    for (ui32x uiFirst = 0; uiFirst < uiRects; uiFirst += uiBatchRects)
    {
        const ui32x uiCount = std::min(uiBatchRects, uiRects - uiFirst);
        pkBuffData->SetBaseVertexIndex(uiBase + 4 * uiFirst);
        pkBuffData->SetVertCount(4 * uiCount);
        pkBuffData->SetTriCount(2 * uiCount);
        RenderPasses(nullptr, pkBuffData, NiTransform(), NiBound());
    }
    pkBuffData->SetBaseVertexIndex(uiBase);
    // The full vertex count must come back after the batches, because the next call compares it
    // with the size it needs and would otherwise pack everything again.
    pkBuffData->SetVertCount(uiVertices);
    pkBuffData->SetTriCount(2 * uiRects);
    SetCurrentPropertyState(pkOldState);
    SetCurrentEffectState(pkOldEffects);
}
