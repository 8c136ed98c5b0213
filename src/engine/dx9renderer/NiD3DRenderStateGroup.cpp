// Render-state groups: the two entry lists, application and restoration through the cache,
// and the group and entry pools.
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiDX9RenderState.h"

namespace
{
// Hands out objects of one type from heap blocks and takes them back through a free list. Blocks
// are released only together, by FreeAll, so a pointer from Take keeps its address until then.
// Objects are reused as they were given back; callers do any resetting.
template <class T>
struct BlockPool
{
    explicit BlockPool(ui32x _uiFirst) : m_uiFirst(_uiFirst), m_uiGrow(_uiFirst) {}
    T *Take()
    {
        if (m_kFree.empty())
        {
            T *pkBlock = new T[m_uiGrow];
            m_kBlocks.push_back(pkBlock);
            // Pushing from the end puts the block's first element at the back of the free list, so
            // Take hands elements out in address order.
            for (ui32x ui = m_uiGrow; ui-- > 0;)
                m_kFree.push_back(pkBlock + ui);
            // Each new block doubles the last: with a first size of 4, the blocks hold 4, 8, then
            // 16 elements.
            m_uiGrow *= 2;
        }
        T *pk = m_kFree.back();
        m_kFree.pop_back();
        return pk;
    }
    void Give(T *_pk) { m_kFree.push_back(_pk); }
    // Deletes the blocks whether or not their elements were given back, so none may be used
    // afterwards. Resetting the growth size lets the pool start afresh.
    void FreeAll()
    {
        for (T *pkBlock : m_kBlocks)
            delete[] pkBlock;
        m_kBlocks.clear();
        m_kFree.clear();
        m_uiGrow = m_uiFirst;
    }
    ui32x m_uiFirst;
    ui32x m_uiGrow;
    std::vector<T *> m_kBlocks;
    std::vector<T *> m_kFree;
};

BlockPool<NiD3DRenderStateGroup> &fn_rkGroups()
{
    // Never destroyed: the game leaves the engine running at exit, so its objects may still
    // hand entries back after static destruction; the blocks stay reachable.
    static BlockPool<NiD3DRenderStateGroup> &s_rkPool = *new BlockPool<NiD3DRenderStateGroup>(NiD3DRenderStateGroup::FIRST_GROUP_BLOCK);
    return s_rkPool;
}
BlockPool<NiD3DRenderStateGroup::Entry> &fn_rkEntries()
{
    static BlockPool<NiD3DRenderStateGroup::Entry> &s_rkPool = *new BlockPool<NiD3DRenderStateGroup::Entry>(NiD3DRenderStateGroup::FIRST_ENTRY_BLOCK);
    return s_rkPool;
}
} // namespace

NiD3DRenderStateGroup::~NiD3DRenderStateGroup()
{
    // A pooled group hands its entries back in ReleaseGroup instead.
    if (!m_bPooled)
        ReturnEntries();
}

void NiD3DRenderStateGroup::ReturnEntries()
{
    for (ui32x uiList = 0; uiList < 2; uiList++)
    {
        for (Entry *pkEntry = m_apkHead[uiList]; pkEntry;)
        {
            // The next link must be read first, because resetting the entry wipes it.
            Entry *pkNext = pkEntry->m_pkNext;
            *pkEntry = Entry();
            fn_rkEntries().Give(pkEntry);
            pkEntry = pkNext;
        }
        m_apkHead[uiList] = m_apkTail[uiList] = nullptr;
        m_auiCounts[uiList] = 0;
    }
}

// A missing neighbour means the head or tail pointer is patched instead. Taking B out of A-B-C
// joins A and C; taking out a sole entry leaves both head and tail null.
void NiD3DRenderStateGroup::Unlink(ui32x _uiList, Entry *_pkEntry)
{
    (_pkEntry->m_pkPrev ? _pkEntry->m_pkPrev->m_pkNext : m_apkHead[_uiList]) = _pkEntry->m_pkNext;
    (_pkEntry->m_pkNext ? _pkEntry->m_pkNext->m_pkPrev : m_apkTail[_uiList]) = _pkEntry->m_pkPrev;
    _pkEntry->m_pkNext = _pkEntry->m_pkPrev = nullptr;
    m_auiCounts[_uiList]--;
}

void NiD3DRenderStateGroup::Append(ui32x _uiList, Entry *_pkEntry)
{
    _pkEntry->m_pkPrev = m_apkTail[_uiList];
    _pkEntry->m_pkNext = nullptr;
    (m_apkTail[_uiList] ? m_apkTail[_uiList]->m_pkNext : m_apkHead[_uiList]) = _pkEntry;
    m_apkTail[_uiList] = _pkEntry;
    m_auiCounts[_uiList]++;
}

// Searches list 0, then list 1. On a miss _ruiList is left unset, so callers must test the pointer
// first.
NiD3DRenderStateGroup::Entry *NiD3DRenderStateGroup::Find(ui32x _uiState, ui32x &_ruiList) const
{
    for (ui32x uiList = 0; uiList < 2; uiList++)
    {
        for (Entry *pkEntry = m_apkHead[uiList]; pkEntry; pkEntry = pkEntry->m_pkNext)
        {
            if (pkEntry->m_uiState == _uiState)
            {
                _ruiList = uiList;
                return pkEntry;
            }
        }
    }
    return nullptr;
}

bool NiD3DRenderStateGroup::GetRenderState(ui32x _uiState, ui32x &_ruiValue, bool &_rbSave) const
{
    ui32x uiList;
    Entry *pkEntry = Find(_uiState, uiList);
    if (!pkEntry)
        return false;
    _ruiValue = pkEntry->m_uiValue;
    _rbSave = uiList == 1;
    return true;
}

// Keeps a state in at most one list: list 1 if it is to be saved, list 0 if not. A new value in
// the same list keeps its position, while a changed save flag moves the entry to the other list's
// tail.
void NiD3DRenderStateGroup::SetRenderState(ui32x _uiState, ui32x _uiValue, bool _bSave)
{
    ui32x uiWanted = _bSave ? 1 : 0;
    ui32x uiList;
    Entry *pkEntry = Find(_uiState, uiList);
    if (pkEntry)
    {
        pkEntry->m_uiValue = _uiValue;
        if (uiList != uiWanted)
        {
            Unlink(uiList, pkEntry);
            Append(uiWanted, pkEntry);
        }
        return;
    }
    // A miss in both lists is the one case that takes an entry from the pool.
    pkEntry = fn_rkEntries().Take();
    *pkEntry = Entry();
    pkEntry->m_uiState = _uiState;
    pkEntry->m_uiValue = _uiValue;
    Append(uiWanted, pkEntry);
}

// A null argument falls back to the shared cache; with neither, nothing happens. Unsaved states go
// first, then the saved ones with the save flag set.
void NiD3DRenderStateGroup::SetRenderStates(NiDX9RenderState *_pkRenderState) const
{
    NiDX9RenderState *pkCache = _pkRenderState ? _pkRenderState : NiD3DPass::GetD3DRenderState();
    if (!pkCache)
        return;
    for (ui32x uiList = 0; uiList < 2; uiList++)
    {
        for (Entry *pkEntry = m_apkHead[uiList]; pkEntry; pkEntry = pkEntry->m_pkNext)
            pkCache->SetRenderState(D3DRENDERSTATETYPE(pkEntry->m_uiState), pkEntry->m_uiValue, uiList == 1);
    }
}

void NiD3DRenderStateGroup::RestoreRenderStates(NiDX9RenderState *_pkRenderState) const
{
    NiDX9RenderState *pkCache = _pkRenderState ? _pkRenderState : NiD3DPass::GetD3DRenderState();
    if (!pkCache)
        return;
    // Only list 1 was applied with saving, so list 0 states keep the values the group set.
    for (Entry *pkEntry = m_apkHead[1]; pkEntry; pkEntry = pkEntry->m_pkNext)
        pkCache->RestoreRenderState(D3DRENDERSTATETYPE(pkEntry->m_uiState));
}

NiD3DRenderStateGroup *NiD3DRenderStateGroup::CreateNewGroup()
{
    NiD3DRenderStateGroup *pkGroup = fn_rkGroups().Take();
    // Tells ReleaseGroup to recycle this group rather than delete it.
    pkGroup->m_bPooled = true;
    return pkGroup;
}

void NiD3DRenderStateGroup::ReleaseGroup(NiD3DRenderStateGroup *_pkGroup)
{
    if (!_pkGroup)
        return;
    if (!_pkGroup->m_bPooled)
    {
        delete _pkGroup;
        return;
    }
    // Emptying the lists before giving the group back means its next user starts without old
    // entries.
    _pkGroup->ReturnEntries();
    fn_rkGroups().Give(_pkGroup);
}

void NiD3DRenderStateGroup::ShutdownPools()
{
    // Deleting group blocks runs group destructors, which can hand entries back, so the entry
    // blocks must go last.
    fn_rkGroups().FreeAll();
    fn_rkEntries().FreeAll();
}

ui32x NiD3DRenderStateGroup::GetFreeGroupCount() { return ui32x(fn_rkGroups().m_kFree.size()); }
ui32x NiD3DRenderStateGroup::GetFreeEntryCount() { return ui32x(fn_rkEntries().m_kFree.size()); }
