// Texture stages: texture selection from the texturing property, coordinate transforms with
// their generation modes, configuration through the render-state cache, and the stage pool.
#include "engine/dx9renderer/NiD3DTextureStage.h"
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiTexturingProperty.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Sets up Direct3D texture stages and recycles the objects that describe them. CreateNewStage
// hands out a stage from the free list, setters fill in its group and fields, and the last
// DecRefCount resets it and puts it back. At draw time ConfigureStage applies the group's states
// first, then ApplyTexture picks the texture, binds it and sets the coordinate transform,
// overriding some group states on the way. The free list, the block list and the growth size are
// shared by all pooled stages and are used without a lock.
struct StagePool
{
    std::vector<NiD3DTextureStage *> m_kFree;
    // Start of each array made by new[]. The free list points into the middle of these arrays, so
    // only these pointers may go to delete[].
    std::vector<NiD3DTextureStage *> m_kBlocks;
    ui32x m_uiGrow = NiD3DTextureStage::FIRST_BLOCK;
};
// The pool is built on the first call, so it is ready even for code that runs during static
// initialisation.
StagePool &fn_rkPool()
{
    // Never destroyed: the game leaves the engine running at exit, so its objects may still
    // hand entries back after static destruction; the blocks stay reachable.
    static StagePool &s_rkPool = *new StagePool;
    return s_rkPool;
}
// Compact sampler numbers (Direct3D sampler state n + 1).
constexpr ui32x SAMP_ADDRESSU = D3DSAMP_ADDRESSU - 1;
constexpr ui32x SAMP_ADDRESSV = D3DSAMP_ADDRESSV - 1;
constexpr ui32x SAMP_MAGFILTER = D3DSAMP_MAGFILTER - 1;
constexpr ui32x SAMP_MINFILTER = D3DSAMP_MINFILTER - 1;
// D3DSAMP_MIPFILTER is 7, so this is 6. Both the group and the render-state cache are given these
// lowered numbers.
constexpr ui32x SAMP_MIPFILTER = D3DSAMP_MIPFILTER - 1;
} // namespace

// Each stage takes a group when it is constructed, so a new block of 8 stages takes 8 groups at
// once.
NiD3DTextureStage::NiD3DTextureStage() : m_pkGroup(NiD3DTextureStageGroup::GetFreeGroup()) {}

NiD3DTextureStage::~NiD3DTextureStage()
{
    NiD3DShaderFactory::ReleaseGlobalShaderConstant(m_pkGlobal);
    m_pkGlobal = nullptr;
    NiD3DTextureStageGroup::ReleaseGroup(m_pkGroup);
    m_pkGroup = nullptr;
}

void NiD3DTextureStage::DecRefCount()
{
    // An unpooled stage starts at count 0 and a pooled one is handed out at 1. The test also
    // catches a count that drops below zero, so DeleteThis can run again on a stage already
    // returned.
    if (--m_iRefCount <= 0)
        DeleteThis();
}

void NiD3DTextureStage::DeleteThis()
{
    if (!m_bPooled)
    {
        delete this;
        return;
    }
    // Drops the texture reference now, so an idle stage in the pool does not keep a texture alive.
    m_spTexture = nullptr;
    NiD3DShaderFactory::ReleaseGlobalShaderConstant(m_pkGlobal);
    m_pkGlobal = nullptr;
    // The group stays with the stage for its next use, so its states must be emptied here or they
    // would show up in the next owner's pass.
    m_pkGroup->ClearStageStates();
    m_pkGroup->ClearSamplerStates();
    m_uiStage = 0;
    m_uiSelector = SELECT_OWN;
    m_uiTexCoordIndex = 0;
    m_bSaveTexCoord = false;
    m_uiTransformFlags = 0;
    m_bUseTransform = false;
    m_kTransform = D3DMATRIX{};
    m_iRefCount = 0;
    StagePool &rk = fn_rkPool();
    // A stage listed twice would later be handed to two owners. The search is linear in the number
    // of free stages.
    if (std::find(rk.m_kFree.begin(), rk.m_kFree.end(), this) == rk.m_kFree.end())
        rk.m_kFree.push_back(this);
}

NiD3DTextureStage *NiD3DTextureStage::CreateNewStage()
{
    StagePool &rk = fn_rkPool();
    // Blocks grow 8, 16, 32, so three of them hold 56 stages. Existing stages never move, which
    // keeps pointers to them valid.
    if (rk.m_kFree.empty())
    {
        NiD3DTextureStage *pkBlock = new NiD3DTextureStage[rk.m_uiGrow];
        rk.m_kBlocks.push_back(pkBlock);
        // Pushes the block backwards, so that pop_back hands out its first element first.
        for (ui32x ui = rk.m_uiGrow; ui-- > 0;)
            rk.m_kFree.push_back(pkBlock + ui);
        rk.m_uiGrow *= 2;
    }
    NiD3DTextureStage *pkStage = rk.m_kFree.back();
    rk.m_kFree.pop_back();
    pkStage->m_bPooled = true;
    // The caller owns this first reference and must give it up with DecRefCount.
    pkStage->m_iRefCount = 1;
    return pkStage;
}

// Deletes whole blocks whatever their reference counts, so no pooled stage may still be in use.
// The growth size returns to its start, and a later CreateNewStage builds the pool anew.
void NiD3DTextureStage::DestroyPool()
{
    StagePool &rk = fn_rkPool();
    for (NiD3DTextureStage *pkBlock : rk.m_kBlocks)
        delete[] pkBlock;
    rk.m_kBlocks.clear();
    rk.m_kFree.clear();
    rk.m_uiGrow = FIRST_BLOCK;
}

ui32x NiD3DTextureStage::GetFreeCount() { return ui32x(fn_rkPool().m_kFree.size()); }
ui32x NiD3DTextureStage::GetBlockCount() { return ui32x(fn_rkPool().m_kBlocks.size()); }

void NiD3DTextureStage::SetTextureTransformFlags(ui32x _uiFlags, const char *_pcGlobalName)
{
    m_uiTransformFlags = _uiFlags;
    m_bUseTransform = _uiFlags != 0;
    NiD3DGlobalConstant *pkGlobal = nullptr;
    // A name given with another kind is ignored, and the stage then holds no global.
    if (_pcGlobalName && (_uiFlags & TRANSFORM_KIND_MASK) == TRANSFORM_GLOBAL)
    {
        pkGlobal = NiD3DShaderFactory::GetGlobalShaderConstant(_pcGlobalName);
        if (pkGlobal)
            pkGlobal->AddReference();
    }
    // Released only after the new reference is taken. If the same constant is set again, the other
    // order could drop its last reference before it is picked up.
    NiD3DShaderFactory::ReleaseGlobalShaderConstant(m_pkGlobal);
    m_pkGlobal = pkGlobal;
}

// Only records the addressing in the group; it reaches Direct3D when ConfigureStage applies the
// group.
void NiD3DTextureStage::SetClampMode(ui32x _uiClampMode)
{
    D3DTEXTUREADDRESS eU, eV;
    NiDX9Renderer::GetClampModeAddressing(_uiClampMode, eU, eV);
    m_pkGroup->SetSamplerState(SAMP_ADDRESSU, eU, false);
    m_pkGroup->SetSamplerState(SAMP_ADDRESSV, eV, false);
}

void NiD3DTextureStage::SetFilterMode(ui32x _uiFilterMode)
{
    D3DTEXTUREFILTERTYPE eMag, eMin, eMip;
    NiDX9Renderer::GetFilterModeStates(_uiFilterMode, eMag, eMin, eMip);
    m_pkGroup->SetSamplerState(SAMP_MAGFILTER, eMag, false);
    m_pkGroup->SetSamplerState(SAMP_MINFILTER, eMin, false);
    m_pkGroup->SetSamplerState(SAMP_MIPFILTER, eMip, false);
}

NiTexture *NiD3DTextureStage::SelectTexture(const NiPropertyState *_pkState, ui32x &_ruiTexCoordIndex, bool &_rbSetIndex) const
{
    _rbSetIndex = false;
    if (m_uiSelector == SELECT_OWN)
    {
        _ruiTexCoordIndex = m_uiTexCoordIndex;
        _rbSetIndex = true;
        return m_spTexture;
    }
    const NiTexturingProperty *pkTexturing =
        _pkState ? static_cast<const NiTexturingProperty *>(_pkState->GetProperty(NiProperty::TEXTURING)) : nullptr;
    if (!pkTexturing)
        return nullptr;
    const NiTexturingProperty::Map *pkMap = nullptr;
    ui32x uiKind = m_uiSelector & SELECT_KIND_MASK;
    ui32x uiIndex = m_uiSelector & SELECT_INDEX_MASK;
    if (uiKind == SELECT_SHADER_MAP)
        pkMap = pkTexturing->FindShaderMap(uiIndex);
    else if (uiKind == 0)
    {
        // Selector 0x00300000 gives 3 here and so reads entry 1 of the map list. Values 0, 1 and
        // above 7 find no map.
        ui32x uiMap = (m_uiSelector & SELECT_MAP_MASK) >> 20;
        // 2: the base map, 3..7: the property's maps 1..5.
        if (uiMap >= 2 && uiMap <= 7)
            pkMap = pkTexturing->GetMaps().GetAt(uiMap - 2);
    }
    // The property keeps no list of extra textures: that kind finds none.
    if (!pkMap)
        return nullptr;
    if ((m_uiSelector & 0xF0000000u) == SELECT_TEXCOORD_FLAG)
    {
        // Keeps the upper half, where Direct3D has its coordinate generation flags, and takes the
        // set number from the map. A stage index of 0x00020000 with map index 1 gives 0x00020001.
        _ruiTexCoordIndex = (m_uiTexCoordIndex & 0xFFFF0000u) | pkMap->GetTextureIndex();
        _rbSetIndex = true;
    }
    return pkMap->GetTexture();
}

bool NiD3DTextureStage::ComputeGenerationMatrix(ui32x _uiMode, const D3DMATRIX &_rkCameraToWorld, const D3DMATRIX &_rkStage, D3DMATRIX &_rkResult)
{
    // Cleared before the inputs are read, so the result must not be the same object as either
    // input. The fourth column stays zero.
    _rkResult = D3DMATRIX{};
    // Mode 4 uses neither input matrix. Its scale and offset of 0.5 bring a component from -1..1
    // into 0..1: -1 gives 0 and 1 gives 1.
    if (_uiMode == 4)
    {
        _rkResult.m[1][1] = 0.5f;
        _rkResult.m[2][0] = 0.5f;
        _rkResult.m[3][0] = 0.5f;
        _rkResult.m[3][1] = 0.5f;
        return true;
    }
    if (_uiMode < 1 || _uiMode > 6)
        return false;
    // Rows R, U, D of the camera's rotation against the stage matrix's columns.
    for (ui32x uiRow = 0; uiRow < 3; uiRow++)
    {
        for (ui32x uiCol = 0; uiCol < 3; uiCol++)
        {
            f32x f = 0.0f;
            for (ui32x ui = 0; ui < 3; ui++)
                f += _rkCameraToWorld.m[uiRow][ui] * _rkStage.m[ui][uiCol];
            _rkResult.m[uiRow][uiCol] = f;
        }
    }
    for (ui32x uiCol = 0; uiCol < 3; uiCol++)
    {
        // Modes 1 and 2 also carry the camera's location through the stage matrix; 3, 5 and 6 keep
        // just the stage's own translation. With an unrotated, unscaled stage matrix moved by 1 in
        // x and the camera at x = 10, the result is 11 in the first case and 1 in the second.
        if (_uiMode == 1 || _uiMode == 2)
        {
            f32x f = _rkStage.m[3][uiCol];
            for (ui32x ui = 0; ui < 3; ui++)
                f += _rkCameraToWorld.m[3][ui] * _rkStage.m[ui][uiCol];
            _rkResult.m[3][uiCol] = f;
        }
        else
        {
            _rkResult.m[3][uiCol] = _rkStage.m[3][uiCol];
        }
    }
    return true;
}

bool NiD3DTextureStage::ConfigureStage(const NiPropertyState *_pkState)
{
    if (!m_pkGroup || !NiD3DTextureStageGroup::GetRenderState())
        return false;
    // Apply reports success as 0. It must come before ApplyTexture, whose mip filter, coordinate
    // index and transform flags have to win over the group's.
    if (m_pkGroup->Apply(m_uiStage) != 0)
        return false;
    ApplyTexture(_pkState);
    return true;
}

void NiD3DTextureStage::ApplyTexture(const NiPropertyState *_pkState)
{
    NiDX9RenderState *pkCache = NiD3DTextureStageGroup::GetRenderState();
    NiDX9Renderer *pkRenderer = NiD3DPass::GetD3DRenderer();
    ui32x uiIndex = 0;
    bool bSetIndex = false;
    NiTexture *pkTexture = SelectTexture(_pkState, uiIndex, bSetIndex);
    if (bSetIndex)
        pkCache->SetTextureStageState(m_uiStage, D3DTSS_TEXCOORDINDEX, uiIndex, m_bSaveTexCoord);
    IDirect3DBaseTexture9 *pkD3D = nullptr;
    bool bChanged = false, bMipmapped = false;
    if (pkTexture && pkRenderer && pkRenderer->GetTextureManager())
        pkD3D = pkRenderer->GetTextureManager()->PrepareTextureForRendering(pkTexture, bChanged, bMipmapped);
    // Done for a null texture too, so the stage does not go on sampling what an earlier draw
    // bound.
    pkCache->SetTexture(m_uiStage, pkD3D);
    if (!pkD3D)
        return;
    // Without mip levels the group's mip filter does not apply, so it is overridden for this
    // texture.
    if (!bMipmapped)
        pkCache->SetSamplerState(m_uiStage, SAMP_MIPFILTER, D3DTEXF_NONE);
    if (!m_bUseTransform)
    {
        pkCache->SetTextureStageState(m_uiStage, D3DTSS_TEXTURETRANSFORMFLAGS, 0, false);
        return;
    }
    // Flags 0x10000001 mean a global matrix with mode 1. Kind 0 uses the stage's own matrix as it
    // is and ignores the mode.
    ui32x uiKind = m_uiTransformFlags & TRANSFORM_KIND_MASK;
    ui32x uiMode = m_uiTransformFlags & TRANSFORM_MODE_MASK;
    D3DMATRIX kMatrix = m_kTransform;
    if (uiKind == TRANSFORM_GLOBAL)
    {
        // A global shorter than a matrix is not read past its value.
        if (!m_pkGlobal || m_pkGlobal->GetDataSize() < sizeof(D3DMATRIX) || !m_pkGlobal->GetData())
            return;
        D3DMATRIX kValue;
        std::memcpy(&kValue, m_pkGlobal->GetData(), sizeof(kValue));
        kMatrix = kValue;
        // The global's value is the stage matrix here, read from the copy because kMatrix is
        // overwritten. In mode 0 that value is used directly.
        if (uiMode && (!pkRenderer || !ComputeGenerationMatrix(uiMode, pkRenderer->GetInverseViewMatrix(), kValue, kMatrix)))
            return;
    }
    else if (uiKind == TRANSFORM_OWN && uiMode)
    {
        if (!pkRenderer || !ComputeGenerationMatrix(uiMode, pkRenderer->GetInverseViewMatrix(), m_kTransform, kMatrix))
            return;
    }
    else if (uiKind != 0 && uiKind != TRANSFORM_OWN)
    {
        return;
    }
    // D3DTS_TEXTURE0 is 16, so stage 2 sets transform 18. This goes straight to the device, not
    // through the render-state cache.
    if (IDirect3DDevice9 *pkDevice = NiD3DPass::GetD3DDevice())
        pkDevice->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + m_uiStage), &kMatrix);
}
