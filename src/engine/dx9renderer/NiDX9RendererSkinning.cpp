// NiDX9Renderer: hardware skinning. The choice between blending on the device by partitions and
// deforming on the CPU, the packing of one partition, the bone matrices computed once a frame,
// and the pass loop over a skinned geometry's partitions.
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiD3DShaderDeclaration.h"
#include "engine/dx9renderer/NiD3DShaderInterface.h"
#include "engine/dx9renderer/NiDX9PackingContext.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include <cstring>

namespace
{
// Serves two ends: it strips other bits from the data's flags word, and assigned whole it forces
// vertices and indices to be packed again.
constexpr ui32x ALL_FLAGS = NiGeometryData::DIRTY_MASK;

// One percent of slack absorbs rounding: 1.005 counts as unscaled, 1.02 as scaled.
bool fn_bOutsideUnit(f32x _fScale) { return _fScale < 0.99f || _fScale > 1.01f; }

// Four rows in Direct3D's row-vector layout (fourth column 0, 0, 0, 1), or their transpose.
void fn_vWriteMatrix(f32x *_pfOut, const NiTransform &_rk, bool _bTranspose, ui32x _uiRows)
{
    D3DMATRIX k = NiD3DMatrixFromTransform(_rk);
    // With three rows the transpose flag is not consulted. Plain rows 0 to 2 would lose the
    // translation, which Direct3D keeps in row 3.
    if (_uiRows == 4 && !_bTranspose)
    {
        std::memcpy(_pfOut, &k, 64);
        return;
    }
    // Transposed: row i holds column i, so three rows already carry the translation.
    for (ui32x uiRow = 0; uiRow < _uiRows; uiRow++)
    {
        // For row 0 the fourth float is k.m[3][0], the x translation.
        for (ui32x uiCol = 0; uiCol < 4; uiCol++)
            _pfOut[uiRow * 4 + uiCol] = k.m[uiCol][uiRow];
    }
}
} // namespace

// Decides between device blending and CPU deforming. The tests run in order: the partitions must
// exist, whole-packed data rules blending out, and after that any one of the remaining grounds is
// enough.
bool NiDX9Renderer::UseHardwareSkinning(NiGeometry *_pkGeometry) const
{
    NiSkinInstance *pkSkin = _pkGeometry ? _pkGeometry->GetSkinInstance() : nullptr;
    NiSkinPartition *pkPartition = pkSkin ? pkSkin->GetSkinPartition() : nullptr;
    NiGeometryData *pkData = _pkGeometry ? _pkGeometry->GetModelData() : nullptr;
    if (!pkPartition || !pkPartition->GetPartitions() || !pkPartition->GetPartitionCount() || !pkData)
        return false;
    // Data packed whole is deformed on the CPU from then on.
    if (pkData->GetRendererData())
        return false;
    // Once the first partition has a buffer the answer stays yes, whatever the shader, as long as
    // the data itself is not packed whole.
    if (pkPartition->GetPartitions()[0].m_pkBuffData || (m_uiRendererFlags & FLAGS_HARDWARE_SKINNING))
        return true;
    NiD3DShaderInterface *pkShader = dynamic_cast<NiD3DShaderInterface *>(_pkGeometry->GetShader());
    // 0xFFFE0000 is D3DVS_VERSION(0, 0), so a greater value means the device has some vertex
    // shader support.
    if (m_uiVertexShaderVersion > 0xFFFE0000u && pkShader && pkShader->AnyPassHasVertexShader())
        return true;
    NiD3DShaderDeclaration *pkDecl = pkShader ? pkShader->GetShaderDecl() : nullptr;
    return m_bMixedVertexProcessing && pkDecl && pkDecl->GetSoftwareVertexProcessing();
}

// Brings one partition's buffer record up to date. It settles the layout first, then which parts
// are stale, then packs vertices and indices as needed. False means that an input was missing or a
// packing step failed.
bool NiDX9Renderer::PackSkinPartitionBuffer(NiGeometryBufferData *_pkBuffData, NiGeometryData *_pkData, NiSkinInstance *_pkSkin,
                                            NiSkinPartition::Partition *_pkPartition, NiD3DShaderDeclaration *_pkDecl, bool _bForce)
{
    if (!_pkBuffData || !_pkData || !_pkPartition || !m_pkVBManager || !m_pkIBManager)
        return false;
    IDirect3DVertexDeclaration9 *pkDeclaration = nullptr;
    ui32x uiStreams = 1;
    if (!GetDeclarationStreams(_pkDecl, pkDeclaration, uiStreams))
        return false;
    NiDX9BufferChip *pkChip = _pkBuffData->GetChip(0);
    // A record written in another layout (precached by the fixed-function one) is rewritten.
    const bool bLayoutKept = _pkBuffData->GetVertexDeclaration() == pkDeclaration;
    // Static data is packed once; only a missing buffer, a changed layout or _bForce gets it past
    // this point.
    if (_pkData->GetConsistency() == NiGeometryData::STATIC && pkChip && pkChip->m_pkVB && bLayoutKept && !_bForce)
        return true;

    ui32x uiDescription = _pkBuffData->GetDescription() & ~(NiGeometryBufferData::TEXTURE_SET_MASK | NiGeometryBufferData::HAS_NORMALS);
    if (_pkData->GetNormals())
        uiDescription |= NiGeometryBufferData::HAS_NORMALS;
    // Masked after the shift, so a count too large for its field is cut off rather than spilling
    // into neighbouring bits.
    uiDescription |= (ui32x(_pkData->GetTextureSets()) << NiGeometryBufferData::TEXTURE_SET_SHIFT) & NiGeometryBufferData::TEXTURE_SET_MASK;
    _pkBuffData->SetDescription(uiDescription);

    ui32x uiFlags = _pkData->GetDirtyFlags() & ALL_FLAGS;
    // A skin not yet stamped by CalculateBoneMatrices this frame gets the two lowest dirty bits,
    // even if the data reports no change. Calling that method before or after this one therefore
    // alters what is packed.
    if (_pkSkin && _pkSkin->GetFrameID() != m_pkVBManager->GetFrame())
        uiFlags |= 3;
    if (_pkData->GetConsistency() == NiGeometryData::VOLATILE || _bForce || !bLayoutKept)
        uiFlags = ALL_FLAGS;
    // A new buffer or a new number of streams has no old contents to build on, so everything is
    // packed.
    if (!pkChip || !pkChip->m_pkVB || _pkBuffData->GetStreamCount() != uiStreams)
    {
        if (_pkBuffData->GetStreamCount() != uiStreams)
            _pkBuffData->SetStreamCount(uiStreams);
        uiFlags = ALL_FLAGS;
    }

    _pkBuffData->SetVertCount(_pkPartition->m_usVertices);
    DescribeIndices(_pkBuffData, _pkData, _pkPartition);

    // Bit 0x10 alone leaves the vertices untouched. Flags of 0x10 pack just the indices, 0x20
    // packs both, and 3 packs just the vertices.
    if (uiFlags & ~0x10u)
    {
        if (_pkDecl)
        {
            if (!PackDeclaredStreams(_pkBuffData, _pkData, _pkSkin, _pkPartition, _pkDecl, uiFlags))
                return false;
        }
        else
        {
            // Chip 0 is fetched again because SetStreamCount may have run since pkChip was read.
            NiDX9BufferChip *pkNew =
                m_pkVBManager->PackSkinnedVB(_pkData, _pkSkin, _pkPartition, uiFlags, _pkBuffData->GetChip(0), nullptr);
            // On failure the record keeps the chip it had.
            if (!pkNew)
                return false;
            _pkBuffData->SetChip(0, pkNew);
        }
    }
    if ((uiFlags & (0x10 | 0x20)) && !PackIndices(_pkBuffData))
        return false;
    return true;
}

// Fills the skin's matrix array at most once a frame. The first call in a frame fixes rows,
// transpose and root handling; later calls in that frame return at once, even if they ask for
// another layout.
void NiDX9Renderer::CalculateBoneMatrices(NiSkinInstance *_pkSkin, const NiTransform &_rkWorld, bool _bTranspose, ui32x _uiRows,
                                          bool _bRootSeparate)
{
    NiSkinData *pkSkinData = _pkSkin ? _pkSkin->GetSkinData() : nullptr;
    if (!pkSkinData || !m_pkVBManager || _pkSkin->GetFrameID() == m_pkVBManager->GetFrame())
        return;
    _pkSkin->SetFrameID(m_pkVBManager->GetFrame());
    // Any request other than three rows is treated as four.
    const ui32x uiRows = _uiRows == 3 ? 3u : 4u;
    // The smaller count keeps the loop inside both the instance's bones and the skin data's.
    const ui32x uiBones = std::min(_pkSkin->GetBoneCount(), pkSkinData->GetBoneCount());
    _pkSkin->SetBoneMatrixShape(uiBones, uiRows);
    _pkSkin->SetBoneMatrixLayout(_bTranspose, _bRootSeparate);

    NiTransform kRootWorld;
    if (_pkSkin->GetRootParent())
        kRootWorld = _pkSkin->GetRootParent()->GetWorldTransform();
    // Kept apart from _rkWorld so that the scale test below leaves out the geometry's own scale.
    const NiTransform kCarry = pkSkinData->GetRootParentToSkin() * kRootWorld.Invert();
    const NiTransform kP = _rkWorld * kCarry;
    // With a separate root the bone matrices omit kP, so whoever uses them must apply this root
    // matrix as well.
    if (_bRootSeparate)
        fn_vWriteMatrix(_pkSkin->GetRootBoneMatrix(true), kP, _bTranspose, 4);

    bool bScaled = fn_bOutsideUnit(kCarry.m_fScale);
    // Fetched after SetBoneMatrixShape, which is told the number of bones and rows the loop will
    // write.
    f32x *pfOut = _pkSkin->GetBoneMatrices();
    const NiSkinData::BoneData *pkBoneData = pkSkinData->GetBoneData();
    for (ui32x ui = 0; pfOut && ui < uiBones; ui++)
    {
        const NiAVObject *pkBone = _pkSkin->GetBones()[ui];
        // A missing bone still gets a matrix, so the bones after it keep their places.
        NiTransform kBoneWorld = pkBone ? pkBone->GetWorldTransform() : NiTransform();
        // Each scale is tested by itself: a carry of 0.5 and a bone of 2 count as scaled although
        // their product is 1.
        bScaled = bScaled || fn_bOutsideUnit(kBoneWorld.m_fScale);
        NiTransform kB = kBoneWorld * pkBoneData[ui].m_kSkinToBone;
        if (!_bRootSeparate)
            kB = kP * kB;
        // The stride follows the row count: bone 2 starts at float 24 with three rows and at float
        // 32 with four.
        fn_vWriteMatrix(pfOut + size_t(ui) * uiRows * 4, kB, _bTranspose, uiRows);
    }
    if (m_spRenderState)
        m_spRenderState->SetInternalNormalizeNormals(bScaled);
}

// Assumes a geometry with a skin and partitions, as UseHardwareSkinning checks; neither is tested
// for null here. For each pass it draws every partition that is not skipped.
void NiDX9Renderer::RenderPartitions(NiGeometry *_pkGeometry)
{
    NiSkinInstance *pkSkin = _pkGeometry->GetSkinInstance();
    NiSkinPartition *pkSkinPartition = pkSkin->GetSkinPartition();
    NiSkinPartition::Partition *pkParts = pkSkinPartition->GetPartitions();
    const ui32x uiParts = pkSkinPartition->GetPartitionCount();
    NiD3DShaderInterface *pkShader = dynamic_cast<NiD3DShaderInterface *>(_pkGeometry->GetShader());
    if (!pkShader)
        pkShader = m_spDefaultShader;
    if (!pkShader || !uiParts)
        return;
    const bool bDefault = pkShader == m_spDefaultShader;
    NiPropertyState *pkState = GetCurrentPropertyState();
    NiDynamicEffectState *pkEffects = GetCurrentEffectState();
    const NiTransform &rkWorld = _pkGeometry->GetWorldTransform();
    const NiBound &rkBound = _pkGeometry->GetWorldBound();
    NiGeometryBufferData *pkFirst = static_cast<NiGeometryBufferData *>(pkParts[0].m_pkBuffData);
    // A nonzero result ends the draw before any pass; the dirty flags stay as they were.
    if (pkShader->PreProcessPipeline(_pkGeometry, pkSkin, pkFirst, pkState, pkEffects, rkWorld, rkBound))
        return;
    pkShader->UpdatePipeline(_pkGeometry, pkSkin, pkFirst, pkState, pkEffects, rkWorld, rkBound);
    // The count is only tested for zero. NextPass decides when the loop ends.
    for (ui32x uiPasses = pkShader->FirstPass(); uiPasses;)
    {
        pkShader->SetupRenderingPass(_pkGeometry, pkSkin, pkFirst, pkState, pkEffects, rkWorld, rkBound);
        for (ui32x ui = 0; ui < uiParts; ui++)
        {
            NiSkinPartition::Partition *pkPart = &pkParts[ui];
            // The limit applies to the default shader alone: if m_uiMaxBlendMatrices is 2, it
            // skips a partition with 3 bones per vertex, while another shader draws it.
            if (bDefault && pkPart->m_usBonesPerVertex > m_uiMaxBlendMatrices)
                continue;
            NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(pkPart->m_pkBuffData);
            pkShader->SetupTransformations(_pkGeometry, pkPart, pkBuffData, pkState, pkEffects, rkWorld, rkBound);
            NiGeometryBufferData *pkDrawn = pkShader->PrepareGeometryForRendering(_pkGeometry, pkPart, pkBuffData, pkState);
            if (!pkDrawn)
                return;
            pkShader->SetupShaderPrograms(_pkGeometry, pkPart, pkDrawn, pkState, pkEffects, rkWorld, rkBound);
            // After the partition's programs and constants are set and before its draw, so that
            // one partition is not drawn with the constants of another.
            if (m_spRenderState)
                m_spRenderState->CommitShaderConstants();
            DrawBuffer(pkDrawn);
            pkShader->PostRender(_pkGeometry, pkPart, pkDrawn, pkState, pkEffects, rkWorld, rkBound);
        }
        if (!pkShader->NextPass())
            break;
    }
    NiGeometryData *pkData = _pkGeometry->GetModelData();
    // Cleared only after the last partition, since all of them are packed from the same flags;
    // clearing sooner would leave later ones stale. The consistency setting is written back.
    pkData->SetDirtyFlags(pkData->GetConsistency());
    pkShader->PostProcessPipeline(_pkGeometry, pkSkin, pkFirst, pkState, pkEffects, rkWorld, rkBound);
    // Undoes what CalculateBoneMatrices may have switched on, so the next geometry does not
    // inherit it.
    if (m_spRenderState)
        m_spRenderState->SetInternalNormalizeNormals(false);
}

void NiDX9Renderer::PurgeSkinInstance(NiSkinInstance *_pkSkin)
{
    if (_pkSkin)
        _pkSkin->FreeBoneMatrices();
}
