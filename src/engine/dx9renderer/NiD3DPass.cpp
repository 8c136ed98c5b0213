// Passes: stages, the render-state group, program set-up, the pass pool and the shared
// renderer references.
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/main/NiGeometry.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/main/NiGeometryData.h"
#include <algorithm>

// The new device is counted before the old one is released, so setting the same renderer again
// cannot drop the device's last reference in between. The renderer and its render-state cache are
// held as plain pointers and must be cleared by passing null before they go away.
void NiD3DPass::SetD3DRenderer(NiDX9Renderer *_pkRenderer)
{
    IDirect3DDevice9 *pkDevice = _pkRenderer ? _pkRenderer->GetD3DDevice() : nullptr;
    if (pkDevice)
        pkDevice->AddRef();
    if (ms_pkDevice)
        ms_pkDevice->Release();
    ms_pkDevice = pkDevice;
    ms_pkRenderer = _pkRenderer;
    ms_pkRenderState = _pkRenderer ? _pkRenderer->GetRenderState() : nullptr;
}

// ---- passes ----

namespace
{
struct PassPool
{
    // Passes ready to be handed out. Each points into one of the blocks, so an entry is not
    // deleted on its own.
    std::vector<NiD3DPass *> m_kFree;
    // The first element of each array made with new[], kept because delete[] needs exactly that
    // pointer.
    std::vector<NiD3DPass *> m_kBlocks;
    // Size of the next block. It doubles with each allocation, so blocks hold 8, 16, 32 passes and
    // so on.
    ui32x m_uiGrow = NiD3DPass::FIRST_BLOCK;
};
PassPool &fn_rkPassPool()
{
    // Never destroyed: the game leaves the engine running at exit, so its objects may still
    // hand entries back after static destruction; the blocks stay reachable.
    static PassPool &s_rkPool = *new PassPool;
    return s_rkPool;
}
} // namespace

// The slots are sized by the stage limit in force at construction. A pooled pass built before the
// limit was raised has fewer, which is why SetStage can grow the array and readers check its size.
NiD3DPass::NiD3DPass() : m_kStages(ms_uiMaxTextureStages, nullptr) {}

NiD3DPass::~NiD3DPass() { Clear(); }

// Shared by the destructor and the return to the pool, so a reused pass starts without stages,
// programs or names from its last use. The slot array keeps its size, and m_bPooled is left alone
// because the pass still belongs to its block.
void NiD3DPass::Clear()
{
    for (NiD3DTextureStage *&rpkStage : m_kStages)
    {
        if (rpkStage)
            rpkStage->DecRefCount();
        rpkStage = nullptr;
    }
    NiD3DRenderStateGroup::ReleaseGroup(m_pkRenderStates);
    m_pkRenderStates = nullptr;
    m_spPixelShader = nullptr;
    m_spVertexShader = nullptr;
    m_spPixelMap = nullptr;
    m_spVertexMap = nullptr;
    for (std::string &rk : m_akPixelProgram)
        rk.clear();
    for (std::string &rk : m_akVertexProgram)
        rk.clear();
    m_uiNextStage = m_uiStageCount = m_uiTexturedCount = 0;
    m_bSoftwareVertexProcessing = false;
}

// The caller receives the pass with one reference and gives it back with DecRefCount. When the
// free list is empty a whole block is allocated and all its passes are listed before one is taken.
NiD3DPass *NiD3DPass::CreateNewPass()
{
    PassPool &rk = fn_rkPassPool();
    if (rk.m_kFree.empty())
    {
        NiD3DPass *pkBlock = new NiD3DPass[rk.m_uiGrow];
        rk.m_kBlocks.push_back(pkBlock);
        for (ui32x ui = 0; ui < rk.m_uiGrow; ui++)
            rk.m_kFree.push_back(pkBlock + ui);
        rk.m_uiGrow *= 2;
    }
    // The first free pass is taken; the last one moves into its place.
    NiD3DPass *pkPass = rk.m_kFree.front();
    // Filling the gap with the last entry avoids shifting the list. With a single entry it is
    // copied onto itself and then popped.
    rk.m_kFree.front() = rk.m_kFree.back();
    rk.m_kFree.pop_back();
    pkPass->m_bPooled = true;
    pkPass->m_iRefCount = 1;
    return pkPass;
}

void NiD3DPass::DecRefCount()
{
    if (--m_iRefCount <= 0)
        DeleteThis();
}

// A pass made with plain new is deleted, while a pooled one is emptied and listed as free again,
// since its memory is part of an array.
void NiD3DPass::DeleteThis()
{
    if (!m_bPooled)
    {
        delete this;
        return;
    }
    Clear();
    m_iRefCount = 0;
    fn_rkPassPool().m_kFree.push_back(this);
}

void NiD3DPass::InitializePools()
{
    PassPool &rk = fn_rkPassPool();
    rk.m_kFree.clear();
    rk.m_uiGrow = FIRST_BLOCK;
}

// Deleting the blocks destroys their passes whether or not they are still referenced, so all
// pooled passes must be back before this call.
void NiD3DPass::ShutdownPools()
{
    PassPool &rk = fn_rkPassPool();
    for (NiD3DPass *pkBlock : rk.m_kBlocks)
        delete[] pkBlock;
    rk.m_kBlocks.clear();
    rk.m_kFree.clear();
    rk.m_uiGrow = FIRST_BLOCK;
}

ui32x NiD3DPass::GetFreeCount() { return ui32x(fn_rkPassPool().m_kFree.size()); }
ui32x NiD3DPass::GetBlockCount() { return ui32x(fn_rkPassPool().m_kBlocks.size()); }

ui32x NiD3DPass::SetStage(ui32x _uiIndex, NiD3DTextureStage *_pkStage)
{
    // An index past the stage limit is still accepted while it is below the array limit. With both
    // at 8, index 7 is taken and index 8 returns 1.
    if (_uiIndex >= ms_uiMaxTextureStages)
    {
        if (_uiIndex >= ms_uiMaxStageArraySize)
            return 1;
    }
    if (_uiIndex >= m_kStages.size())
        m_kStages.resize(_uiIndex + 1, nullptr);
    NiD3DTextureStage *pkOld = m_kStages[_uiIndex];
    if (pkOld)
    {
        m_uiStageCount--;
        if (pkOld->HasTexture())
            m_uiTexturedCount--;
    }
    // The new stage is counted before the old one is let go, so putting a stage back into its own
    // slot does not destroy it.
    if (_pkStage)
        _pkStage->IncRefCount();
    m_kStages[_uiIndex] = _pkStage;
    if (pkOld)
        pkOld->DecRefCount();
    if (_pkStage)
    {
        _pkStage->SetStage(_uiIndex);
        // The hint moves one step, and just when the slot it names is filled. Filling 0, 1, 2 in
        // order gives 3, while filling slot 5 first leaves it at 0.
        if (_uiIndex == m_uiNextStage)
            m_uiNextStage++;
        m_uiStageCount++;
        if (_pkStage->HasTexture())
            m_uiTexturedCount++;
    }
    else if (m_uiNextStage && _uiIndex == m_uiNextStage - 1)
    {
        m_uiNextStage--;
    }
    return 0;
}

bool NiD3DPass::CanAddStages(ui32x _uiStages, ui32x _uiTextures) const
{
    // The last test keeps textures on stages below the texture limit. With limits of 8 stages and
    // 4 textures, next stage 3 and one texture so far, two more textures fit by count (1 + 2 = 3)
    // but not by position (3 + 2 = 5), so the answer is false.
    return m_uiNextStage + _uiStages <= ms_uiMaxTextureStages && m_uiTexturedCount + _uiTextures <= ms_uiMaxTextures &&
           m_uiNextStage + _uiTextures <= ms_uiMaxTextures;
}

void NiD3DPass::SetRenderStateGroup(NiD3DRenderStateGroup *_pkGroup)
{
    // Setting the group the pass already owns must not release it, or the pointer stored next
    // would be dangling.
    if (_pkGroup != m_pkRenderStates)
        NiD3DRenderStateGroup::ReleaseGroup(m_pkRenderStates);
    m_pkRenderStates = _pkGroup;
}

ui32x NiD3DPass::SetupShaderPrograms(NiGeometryData *_pkData, NiSkinPartition::Partition *_pkPartition, NiGeometryBufferData *_pkBuffData)
{
    NiDX9RenderState *pkCache = ms_pkRenderState;
    if (!pkCache)
        return 0;
    if (m_spPixelShader)
        pkCache->SetPixelShader(m_spPixelShader->GetShaderHandle());
    else
        pkCache->SetPixelShader(nullptr);
    if (m_spVertexShader)
    {
        pkCache->SetVertexShader(m_spVertexShader->GetShaderHandle());
        for (ui32x ui = 0; ui < ms_uiMaxTextureStages; ui++)
        {
            // With a vertex program the fixed-function coordinate routing is reset, so that stage
            // n reads set n. Of the transform flags just the projection bit survives, because the
            // divide by the last coordinate is still wanted for projected textures.
            pkCache->SetTextureStageState(ui, D3DTSS_TEXCOORDINDEX, ui);
            ui32x uiFlags = 0;
            bool bSave = false;
            NiD3DTextureStage *pkStage = ui < m_kStages.size() ? m_kStages[ui] : nullptr;
            bool bProjected = pkStage && pkStage->GetGroup()->GetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, uiFlags, bSave) &&
                              (uiFlags & D3DTTFF_PROJECTED);
            pkCache->SetTextureStageState(ui, D3DTSS_TEXTURETRANSFORMFLAGS, bProjected ? ui32x(D3DTTFF_PROJECTED) : 0u);
        }
        return 0;
    }
    pkCache->SetVertexShader(nullptr);
    NiGeometryBufferData *pkBuffData = _pkBuffData;
    if (!pkBuffData && _pkPartition)
        pkBuffData = static_cast<NiGeometryBufferData *>(_pkPartition->m_pkBuffData);
    if (!pkBuffData && _pkData)
        pkBuffData = static_cast<NiGeometryBufferData *>(_pkData->GetRendererData());
    if (pkBuffData)
    {
        if (pkBuffData->GetVertexDeclaration())
            pkCache->SetDeclaration(pkBuffData->GetVertexDeclaration());
        else
            pkCache->SetFVF(pkBuffData->GetFVF());
    }
    return 0;
}

ui32x NiD3DPass::SetupShaderPrograms(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition,
                                     NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState,
                                     const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld, const NiBound &_rkBound,
                                     ui32x _uiPass)
{
    // The cast is needed by the other overload's signature, which does no more than read the
    // partition's buffer record. Programs are set before their maps write the constants.
    ui32x uiResult = SetupShaderPrograms(_pkGeometry ? _pkGeometry->GetModelData() : nullptr,
                                         const_cast<NiSkinPartition::Partition *>(_pkPartition), _pkBuffData);
    if (m_spPixelShader && m_spPixelMap)
        m_spPixelMap->SetShaderConstants(m_spPixelShader, _pkGeometry, _pkPartition, _pkBuffData, _pkState, _pkEffects, _rkWorld, _rkBound,
                                         _uiPass);
    if (m_spVertexShader && m_spVertexMap)
        m_spVertexMap->SetShaderConstants(m_spVertexShader, _pkGeometry, _pkPartition, _pkBuffData, _pkState, _pkEffects, _rkWorld,
                                          _rkBound, _uiPass);
    return uiResult;
}

bool NiD3DPass::SetupRenderingPass(const NiPropertyState *_pkState)
{
    NiDX9RenderState *pkCache = ms_pkRenderState;
    if (!pkCache)
        return false;
    // A vertex program's own setting takes precedence over the flag stored in the pass.
    pkCache->SetSoftwareVertexProcessing(m_spVertexShader ? m_spVertexShader->GetSoftwareVertexProcessing() : m_bSoftwareVertexProcessing);
    if (m_pkRenderStates)
        m_pkRenderStates->SetRenderStates(pkCache);
    bool bResult = true;
    ui32x uiStage = 0;
    for (; uiStage < m_kStages.size() && m_kStages[uiStage]; uiStage++)
        bResult = m_kStages[uiStage]->ConfigureStage(_pkState);
    // When the stages fill the whole array there is no stage left to disable.
    if (uiStage < ms_uiMaxStageArraySize)
        pkCache->DisableTextureStagesFrom(uiStage);
    return bResult;
}

// Counterpart of SetupRenderingPass, to be called after the draw so that the group's states do not
// carry over to the next pass.
void NiD3DPass::PostProcessRenderingPass()
{
    if (m_pkRenderStates)
        m_pkRenderStates->RestoreRenderStates(ms_pkRenderState);
}
