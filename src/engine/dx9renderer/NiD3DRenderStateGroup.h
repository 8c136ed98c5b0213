// NiD3DRenderStateGroup: the (render state, value) pairs a pass or a shader sets before it
// draws, in a list set without saving and a list set with saving and restored afterwards.
// Groups and their entries come from process-wide pools.
#pragma once
#include "platform/Types.h"
#include <vector>

class NiDX9RenderState;

class NiD3DRenderStateGroup
{
public:
    enum
    {
        FIRST_GROUP_BLOCK = 8,
        FIRST_ENTRY_BLOCK = 16,
    };
    struct Entry
    {
        ui32x m_uiState = 0;
        ui32x m_uiValue = 0;
        Entry *m_pkNext = nullptr;
        Entry *m_pkPrev = nullptr;
    };

    NiD3DRenderStateGroup() = default;
    ~NiD3DRenderStateGroup();
    NiD3DRenderStateGroup(const NiD3DRenderStateGroup &) = delete;
    NiD3DRenderStateGroup &operator=(const NiD3DRenderStateGroup &) = delete;

    // Not-saved list first, then the saved one.
    bool GetRenderState(ui32x _uiState, ui32x &_ruiValue, bool &_rbSave) const;
    // An existing entry takes the value and moves to the other list when its save flag changes.
    void SetRenderState(ui32x _uiState, ui32x _uiValue, bool _bSave);
    // Through the passes' render-state cache, or the one given.
    void SetRenderStates(NiDX9RenderState *_pkRenderState = nullptr) const;
    void RestoreRenderStates(NiDX9RenderState *_pkRenderState = nullptr) const;
    ui32x GetStateCount(bool _bSave) const { return m_auiCounts[_bSave ? 1 : 0]; }
    bool IsPooled() const { return m_bPooled; }

    static NiD3DRenderStateGroup *CreateNewGroup();
    // A pooled group returns its entries and itself to the pools; another one is deleted.
    static void ReleaseGroup(NiD3DRenderStateGroup *_pkGroup);
    // Frees every block of both pools (renderer library shutdown).
    static void ShutdownPools();
    static ui32x GetFreeGroupCount();
    static ui32x GetFreeEntryCount();

private:
    void Unlink(ui32x _uiList, Entry *_pkEntry);
    void Append(ui32x _uiList, Entry *_pkEntry);
    Entry *Find(ui32x _uiState, ui32x &_ruiList) const;
    void ReturnEntries();

    bool m_bPooled = false;
    // 0: not saved, 1: saved.
    Entry *m_apkHead[2] = {};
    Entry *m_apkTail[2] = {};
    ui32x m_auiCounts[2] = {};
};
