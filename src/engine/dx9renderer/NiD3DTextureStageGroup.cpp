// Stage-state groups: two-slot state storage, application through the render-state cache, and
// the block pool.
#include "engine/dx9renderer/NiD3DTextureStageGroup.h"
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiDX9RenderState.h"
#include <algorithm>

// Holds texture-stage and sampler states for a stage and replays them through the shared
// render-state cache. Setters file a state under one of two slots and keep a count per slot; Apply
// later walks both tables and sends what is set to ms_pkRenderState, which has to be assigned
// beforehand. Groups come from a process-wide pool: GetFreeGroup takes one and grows the pool in
// blocks when it runs dry, and ReleaseGroup empties the group and puts it back.
NiDX9RenderState *NiD3DTextureStageGroup::ms_pkRenderState = nullptr;

namespace
{
struct GroupPool
{
    std::vector<NiD3DTextureStageGroup *> m_kFree;
    std::vector<NiD3DTextureStageGroup *> m_kBlocks;
    ui32x m_uiGrow = NiD3DTextureStageGroup::FIRST_BLOCK;
};
GroupPool &fn_rkPool()
{
    // Never destroyed: the game leaves the engine running at exit, so its objects may still
    // hand entries back after static destruction; the blocks stay reachable.
    static GroupPool &s_rkPool = *new GroupPool;
    return s_rkPool;
}
} // namespace

void NiD3DTextureStageGroup::Set(Slot (*_pakSlots)[2], ui32x *_puiCounts, ui32x _uiState, ui32x _uiValue, bool _bSave)
{
    ui32x uiSlot = _bSave ? 0 : 1;
    Slot *pkPair = _pakSlots[_uiState];
    // A state that changes its save flag moves between slots, and both counts follow. If state 5
    // is set with the flag and then without it, slot 0 is unmarked and its count drops from 1 to
    // 0, while slot 1 goes from 0 to 1. Setting it again in the same slot just overwrites the
    // value, so it is not counted twice.
    if (!pkPair[uiSlot].m_bSet)
    {
        if (pkPair[1 - uiSlot].m_bSet)
        {
            pkPair[1 - uiSlot].m_bSet = false;
            _puiCounts[1 - uiSlot]--;
        }
        pkPair[uiSlot].m_bSet = true;
        _puiCounts[uiSlot]++;
    }
    pkPair[uiSlot].m_uiValue = _uiValue;
}

bool NiD3DTextureStageGroup::Get(const Slot (*_pakSlots)[2], ui32x _uiState, ui32x &_ruiValue, bool &_rbSave)
{
    const Slot *pkPair = _pakSlots[_uiState];
    // When neither slot is set, both output arguments keep what the caller had in them.
    for (ui32x uiSlot : {1u, 0u})
    {
        if (pkPair[uiSlot].m_bSet)
        {
            _ruiValue = pkPair[uiSlot].m_uiValue;
            _rbSave = uiSlot == 0;
            return true;
        }
    }
    return false;
}

void NiD3DTextureStageGroup::SetStageState(ui32x _uiState, ui32x _uiValue, bool _bSave)
{
    // Set indexes the table without a check, so the range is tested here; a state number of 33 or
    // more is ignored.
    if (_uiState < STAGE_STATES)
        Set(m_aakStage, m_auiStageCounts, _uiState, _uiValue, _bSave);
}

bool NiD3DTextureStageGroup::GetStageState(ui32x _uiState, ui32x &_ruiValue, bool &_rbSave) const
{
    return _uiState < STAGE_STATES && Get(m_aakStage, _uiState, _ruiValue, _rbSave);
}

void NiD3DTextureStageGroup::SetSamplerState(ui32x _uiState, ui32x _uiValue, bool _bSave)
{
    if (_uiState < SAMPLER_STATES)
        Set(m_aakSampler, m_auiSamplerCounts, _uiState, _uiValue, _bSave);
}

bool NiD3DTextureStageGroup::GetSamplerState(ui32x _uiState, ui32x &_ruiValue, bool &_rbSave) const
{
    return _uiState < SAMPLER_STATES && Get(m_aakSampler, _uiState, _ruiValue, _rbSave);
}

ui32x NiD3DTextureStageGroup::Apply(ui32x _uiStage) const
{
    if (!ms_pkRenderState)
        return 0;
    ui32x uiValue;
    bool bSave;
    if (_uiStage < NiD3DPass::GetMaxTextureStages())
    {
        for (ui32x uiState = 0; uiState < STAGE_STATES; uiState++)
        {
            // Values from either slot are applied alike; the save flag read here has no effect on
            // what is sent.
            if (Get(m_aakStage, uiState, uiValue, bSave))
                ms_pkRenderState->SetTextureStageState(_uiStage, D3DTEXTURESTAGESTATETYPE(uiState), uiValue, false);
        }
    }
    for (ui32x uiState = 0; uiState < SAMPLER_STATES; uiState++)
    {
        // The compact sampler number is handed over as it is, without the + 1 of the Direct3D
        // enumeration, so the cache has to accept that numbering.
        if (Get(m_aakSampler, uiState, uiValue, bSave))
            ms_pkRenderState->SetSamplerState(_uiStage, uiState, uiValue, false);
    }
    return 0;
}

void NiD3DTextureStageGroup::ClearStageStates()
{
    for (auto &rakPair : m_aakStage)
        rakPair[0] = rakPair[1] = Slot();
    // The counts must be zeroed along with the slots, or a later Set would count on from stale
    // totals.
    m_auiStageCounts[0] = m_auiStageCounts[1] = 0;
}

void NiD3DTextureStageGroup::ClearSamplerStates()
{
    for (auto &rakPair : m_aakSampler)
        rakPair[0] = rakPair[1] = Slot();
    m_auiSamplerCounts[0] = m_auiSamplerCounts[1] = 0;
}

void NiD3DTextureStageGroup::CreatePool()
{
    GroupPool &rk = fn_rkPool();
    rk.m_kFree.clear();
    rk.m_uiGrow = FIRST_BLOCK;
}

NiD3DTextureStageGroup *NiD3DTextureStageGroup::GetFreeGroup()
{
    GroupPool &rk = fn_rkPool();
    if (rk.m_kFree.empty())
    {
        // Blocks hold 8, 16, 32 groups and so on. Groups are handed out as pointers into these
        // arrays, so a block never moves and must be freed as a whole through m_kBlocks.
        NiD3DTextureStageGroup *pkBlock = new NiD3DTextureStageGroup[rk.m_uiGrow];
        rk.m_kBlocks.push_back(pkBlock);
        for (ui32x ui = 0; ui < rk.m_uiGrow; ui++)
            rk.m_kFree.push_back(pkBlock + ui);
        rk.m_uiGrow *= 2;
    }
    // Last in, first out: the group released most recently is the next one handed out.
    NiD3DTextureStageGroup *pkGroup = rk.m_kFree.back();
    rk.m_kFree.pop_back();
    pkGroup->m_bInUse = true;
    return pkGroup;
}

void NiD3DTextureStageGroup::ReleaseGroup(NiD3DTextureStageGroup *_pkGroup)
{
    // The in-use flag makes a second release of the same group do nothing.
    if (!_pkGroup || !_pkGroup->m_bInUse)
        return;
    // Emptied before going back, so GetFreeGroup can hand it out without clearing it.
    _pkGroup->ClearStageStates();
    _pkGroup->ClearSamplerStates();
    _pkGroup->m_bInUse = false;
    GroupPool &rk = fn_rkPool();
    if (std::find(rk.m_kFree.begin(), rk.m_kFree.end(), _pkGroup) == rk.m_kFree.end())
        rk.m_kFree.push_back(_pkGroup);
}

void NiD3DTextureStageGroup::DestroyPool()
{
    // Deletes the blocks whether or not their groups are in use, so no group pointer may be used
    // after this call.
    GroupPool &rk = fn_rkPool();
    for (NiD3DTextureStageGroup *pkBlock : rk.m_kBlocks)
        delete[] pkBlock;
    rk.m_kBlocks.clear();
    rk.m_kFree.clear();
    rk.m_kFree.shrink_to_fit();
    rk.m_uiGrow = FIRST_BLOCK;
}

ui32x NiD3DTextureStageGroup::GetFreeCount() { return ui32x(fn_rkPool().m_kFree.size()); }
ui32x NiD3DTextureStageGroup::GetGrowCount() { return fn_rkPool().m_uiGrow; }
ui32x NiD3DTextureStageGroup::GetBlockCount() { return ui32x(fn_rkPool().m_kBlocks.size()); }
