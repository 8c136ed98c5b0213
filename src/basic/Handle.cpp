// The handle table: slots with a generation count, reused oldest-freed first so that a
// stale handle stays stale as long as possible.
//
// Handle layout: bit 30 set (handles are large positive integers, never 0 and never a
// small index), bits 20-29 the slot's generation, bits 0-19 the slot index + 1.
#include "basic/Handle.h"
#include <deque>
#include <mutex>
#include <map>
#include <utility>
#include <vector>

namespace
{
const ui32x HANDLE_C_uiTag = 0x40000000u;
const ui32x HANDLE_C_uiIndexBits = 20;
const ui32x HANDLE_C_uiIndexMask = (1u << HANDLE_C_uiIndexBits) - 1;
const ui32x HANDLE_C_uiGenerationMask = 0x3FFu;
// With 20 index bits the mask is 0xFFFFF, so at most 1048575 slots exist and the last one, index
// 1048574, still encodes as 0xFFFFF without spilling into the generation bits.
const ui32x HANDLE_C_uiMaxSlots = HANDLE_C_uiIndexMask; // index + 1 must fit

struct Handle_SSlot
{
    // Not owned: a release only clears this pointer and never deletes the object. Null marks a
    // free slot.
    void *m_pObject;
    // Survives the release and reuse of the slot, which is how a new handle differs from older
    // ones to the same index.
    ui32x m_uiGeneration;
    Handle_eKind m_eKind;
};

struct Handle_STable
{
    std::recursive_mutex m_oLock;
    std::vector<Handle_SSlot> m_oSlots;
    std::deque<ui32x> m_oFree;
    // Holds one handle per pair, the latest created; registering the same object and kind again
    // replaces the entry while the earlier handle still resolves through its slot.
    std::map<std::pair<const void *, ui8x>, ui32x> m_oByObject; // (object, kind) -> handle
    ui32x m_uiLive = 0;
};

Handle_STable &s_fn_roTable()
{
    static Handle_STable *s_poTable = new Handle_STable(); // never destroyed: used at exit
    return *s_poTable;
}

ui32x s_fn_uiMake(ui32x _uiIndex, ui32x _uiGeneration)
{
    // Index 0 at generation 0 gives 0x40000001; after one release the same slot gives 0x40100001.
    return HANDLE_C_uiTag | ((_uiGeneration & HANDLE_C_uiGenerationMask) << HANDLE_C_uiIndexBits) | (_uiIndex + 1);
}

// The slot a handle names when it is live, else null.
Handle_SSlot *s_fn_poSlot(Handle_STable &_roTable, ui32x _uiHandle)
{
    // Bit 31 must be clear and bit 30 set, which turns away 0, negative values and small integers
    // before any slot is read.
    if ((_uiHandle & 0xC0000000u) != HANDLE_C_uiTag)
        return nullptr;
    ui32x uiIndex = (_uiHandle & HANDLE_C_uiIndexMask);
    if (uiIndex == 0 || uiIndex > _roTable.m_oSlots.size())
        return nullptr;
    Handle_SSlot &roSlot = _roTable.m_oSlots[uiIndex - 1];
    ui32x uiGeneration = (_uiHandle >> HANDLE_C_uiIndexBits) & HANDLE_C_uiGenerationMask;
    if (!roSlot.m_pObject || roSlot.m_uiGeneration != uiGeneration)
        return nullptr;
    // Points into the vector, which may move when a slot is added, so callers use it only while
    // they hold the lock.
    return &roSlot;
}
} // namespace

ui32x Handle_fn_uiCreate(void *_pObject, Handle_eKind _eKind)
{
    // Any is a wildcard for lookups and None is the answer for a dead handle, so neither can be a
    // stored kind.
    if (!_pObject || _eKind == Handle_eKind_None || _eKind == Handle_eKind_Any)
        return 0;
    Handle_STable &roTable = s_fn_roTable();
    std::lock_guard<std::recursive_mutex> oGuard(roTable.m_oLock);
    ui32x uiIndex;
    if (!roTable.m_oFree.empty())
    {
        uiIndex = roTable.m_oFree.front();
        roTable.m_oFree.pop_front();
    }
    else
    {
        if (roTable.m_oSlots.size() >= HANDLE_C_uiMaxSlots)
            return 0;
        uiIndex = (ui32x)roTable.m_oSlots.size();
        roTable.m_oSlots.push_back(Handle_SSlot{nullptr, 0, Handle_eKind_None});
    }
    Handle_SSlot &roSlot = roTable.m_oSlots[uiIndex];
    roSlot.m_pObject = _pObject;
    roSlot.m_eKind = _eKind;
    ui32x uiHandle = s_fn_uiMake(uiIndex, roSlot.m_uiGeneration);
    roTable.m_oByObject[{_pObject, (ui8x)_eKind}] = uiHandle;
    ++roTable.m_uiLive;
    return uiHandle;
}

void *Handle_fn_pGet(ui32x _uiHandle, Handle_eKind _eKind)
{
    Handle_STable &roTable = s_fn_roTable();
    std::lock_guard<std::recursive_mutex> oGuard(roTable.m_oLock);
    Handle_SSlot *poSlot = s_fn_poSlot(roTable, _uiHandle);
    if (!poSlot || (_eKind != Handle_eKind_Any && poSlot->m_eKind != _eKind))
        return nullptr;
    return poSlot->m_pObject;
}

Handle_eKind Handle_fn_eGetKind(ui32x _uiHandle)
{
    Handle_STable &roTable = s_fn_roTable();
    std::lock_guard<std::recursive_mutex> oGuard(roTable.m_oLock);
    Handle_SSlot *poSlot = s_fn_poSlot(roTable, _uiHandle);
    return poSlot ? poSlot->m_eKind : Handle_eKind_None;
}

ui32x Handle_fn_uiFind(const void *_pObject, Handle_eKind _eKind)
{
    if (!_pObject)
        return 0;
    Handle_STable &roTable = s_fn_roTable();
    std::lock_guard<std::recursive_mutex> oGuard(roTable.m_oLock);
    if (_eKind == Handle_eKind_Any)
    {
        // Scans the whole map. Keys sort by object, then kind, so an object registered under
        // several kinds yields the handle of the lowest kind value.
        for (auto &roEntry : roTable.m_oByObject)
            if (roEntry.first.first == _pObject)
                return roEntry.second;
        return 0;
    }
    auto oIt = roTable.m_oByObject.find({_pObject, (ui8x)_eKind});
    return oIt == roTable.m_oByObject.end() ? 0 : oIt->second;
}

bool Handle_fn_bRelease(ui32x _uiHandle)
{
    Handle_STable &roTable = s_fn_roTable();
    std::lock_guard<std::recursive_mutex> oGuard(roTable.m_oLock);
    Handle_SSlot *poSlot = s_fn_poSlot(roTable, _uiHandle);
    if (!poSlot)
        return false;
    // The key comes from the slot, so this must run before the slot is cleared below.
    auto oIt = roTable.m_oByObject.find({poSlot->m_pObject, (ui8x)poSlot->m_eKind});
    // The entry may already belong to a newer handle for the same object and kind; that one must
    // stay findable.
    if (oIt != roTable.m_oByObject.end() && oIt->second == _uiHandle)
        roTable.m_oByObject.erase(oIt);
    poSlot->m_pObject = nullptr;
    poSlot->m_eKind = Handle_eKind_None;
    // Makes the released handle stale at once. The mask wraps 1023 to 0, keeping the value
    // comparable with the 10 bits a handle carries.
    poSlot->m_uiGeneration = (poSlot->m_uiGeneration + 1) & HANDLE_C_uiGenerationMask;
    // Queued at the back while creation takes from the front, so the slot rests until those freed
    // earlier are reused.
    roTable.m_oFree.push_back((ui32x)(poSlot - roTable.m_oSlots.data()));
    --roTable.m_uiLive;
    return true;
}

ui32x Handle_fn_uiGetLiveCount()
{
    Handle_STable &roTable = s_fn_roTable();
    std::lock_guard<std::recursive_mutex> oGuard(roTable.m_oLock);
    return roTable.m_uiLive;
}
