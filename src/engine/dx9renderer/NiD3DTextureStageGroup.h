// NiD3DTextureStageGroup: the texture-stage and sampler states a texture stage sets when it is
// configured, each kept in one of two slots chosen by a save flag, and the process-wide pool
// groups come from so that rebuilding passes allocates nothing once the pool is warm.
#pragma once
#include "platform/Types.h"
#include <vector>

class NiDX9RenderState;

class NiD3DTextureStageGroup
{
public:
    enum
    {
        STAGE_STATES = 33,   // Direct3D texture-stage states 0..32
        SAMPLER_STATES = 14, // compact sampler numbers 0..13 (Direct3D sampler state n + 1)
        FIRST_BLOCK = 8,
    };

    // With the flag the first slot, without it the second; a state is in one slot at most.
    void SetStageState(ui32x _uiState, ui32x _uiValue, bool _bSave);
    // The second slot is reported first; false when the state is in neither.
    bool GetStageState(ui32x _uiState, ui32x &_ruiValue, bool &_rbSave) const;
    void SetSamplerState(ui32x _uiState, ui32x _uiValue, bool _bSave);
    bool GetSamplerState(ui32x _uiState, ui32x &_ruiValue, bool &_rbSave) const;
    // Stage states only below the passes' maximum texture stages; sampler states always.
    ui32x Apply(ui32x _uiStage) const;
    void ClearStageStates();
    void ClearSamplerStates();

    ui32x GetStageStateCount(bool _bSave) const { return m_auiStageCounts[_bSave ? 0 : 1]; }
    ui32x GetSamplerStateCount(bool _bSave) const { return m_auiSamplerCounts[_bSave ? 0 : 1]; }
    bool IsInUse() const { return m_bInUse; }

    // The cache groups are applied through (set when a renderer is linked).
    static void SetRenderState(NiDX9RenderState *_pkRenderState) { ms_pkRenderState = _pkRenderState; }
    static NiDX9RenderState *GetRenderState() { return ms_pkRenderState; }

    static void CreatePool();
    static NiD3DTextureStageGroup *GetFreeGroup();
    // Nothing for a group not in use; a group is never twice in the free array.
    static void ReleaseGroup(NiD3DTextureStageGroup *_pkGroup);
    static void DestroyPool();
    static ui32x GetFreeCount();
    static ui32x GetGrowCount();
    static ui32x GetBlockCount();

private:
    struct Slot
    {
        ui32x m_uiValue = 0;
        bool m_bSet = false;
    };
    // Slot 0 is the saved (first) one, slot 1 the other.
    static void Set(Slot (*_pakSlots)[2], ui32x *_puiCounts, ui32x _uiState, ui32x _uiValue, bool _bSave);
    static bool Get(const Slot (*_pakSlots)[2], ui32x _uiState, ui32x &_ruiValue, bool &_rbSave);

    bool m_bInUse = false;
    Slot m_aakStage[STAGE_STATES][2];
    Slot m_aakSampler[SAMPLER_STATES][2];
    ui32x m_auiStageCounts[2] = {};
    ui32x m_auiSamplerCounts[2] = {};

    static NiDX9RenderState *ms_pkRenderState;
};
