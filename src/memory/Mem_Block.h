// Named memory blocks: pool blocks that carve one area in order; with-free blocks whose
// allocations come from the C heap one by one but are counted against the block's declared
// size (an allocation past it is refused) and shown in the memory summary; and pass-through
// blocks that hand every allocation to the C heap unseen.
#pragma once
#include "platform/Types.h"
#include <atomic>
#include <cstddef>
#include <new>

enum MEM_eBlockMode : ui32x
{
    MEM_eBlockMode_WithFree = 0x7AAAAAAA,
    MEM_eBlockMode_WithoutFree = 0x7BBBBBBB,
    MEM_eBlockMode_NoBlock = 0x7EEEEEEE,
};

// The program's global block mode: blocks keep the mode they are made with. A with-free
// block holds the memory it names (counted, bounded, registered for the summary); any mode
// that is neither with-free nor a pool becomes a pass-through.
constexpr MEM_eBlockMode MEM_C_eGlobalBlockMode = MEM_eBlockMode_WithFree;

class Mem_CBlock
{
public:
    Mem_CBlock(MEM_eBlockMode _eMode, i32x _iSize, const char *_szName);
    ~Mem_CBlock();
    Mem_CBlock(const Mem_CBlock &) = delete;
    Mem_CBlock &operator=(const Mem_CBlock &) = delete;

    void *m_fn_p_vAlloc(i32x _iSize);
    // _iAlignment must be 0; _iKind is accepted and ignored.
    void *m_fn_p_vAllocAligned(i32x _iSize, i32x _iAlignment, i32x _iKind);
    void m_fn_vFree(void *_p_vAddress);
    // Pass-through blocks only; a pool block answers null and leaves the address alone.
    void *m_fn_p_vRealloc(void *_p_vAddress, i32x _iSize);

    MEM_eBlockMode m_fn_eGetBlockMode() const { return m_eBlockMode; }
    i32x m_fn_iGetSize() const { return m_isize; }
    const char *m_fn_szGetName() const { return m_a256_cName; }
    void *m_fn_p_vGetFirstFreeBlock() const { return m_p_oFirstFreeBlock; }
    void *m_fn_p_vGetDataBlockAddress() const { return m_p_vDataBlockAddress; }
    // Bytes and number of the live allocations of a with-free block (0 for the other modes:
    // a pool reports its free area instead).
    i64x m_fn_llGetUsed() const;
    i32x m_fn_iGetAllocationCount() const;

private:
    void *m_fn_p_vAllocCounted(i32x _iSize);
    void *m_fn_p_vReallocCounted(void *_p_vAddress, i32x _iSize);
    void m_fn_vFreeCounted(void *_p_vAddress);

    MEM_eBlockMode m_eBlockMode;
    void *m_p_vDataBlockAddress;
    i32x m_isize;
    void *m_p_oFirstFreeBlock;
    char m_a256_cName[256];
    std::atomic<i64x> m_llUsed;
    std::atomic<i32x> m_iAllocations;
};

// A null block stands for the C heap.
void *fn_p_vMemAlloc(i32x _iSize, Mem_CBlock *_poBlock);
void fn_vMemFree(void *_p_vAddress, Mem_CBlock *_poBlock);

// Allocations that remember where they came from, for objects deleted through a base class
// without naming their block: from a with-free block when one is given (null when it
// refuses), from the C heap otherwise; Mem_fn_vFreeOwned gives each back where it belongs.
void *Mem_fn_pAllocOwned(size_t _uiSize, Mem_CBlock *_poBlock);
void Mem_fn_vFreeOwned(void *_p_vAddress);

// Creating an object in a block: new (poBlock) T(...). The caller keeps the block to free
// the object through fn_vMemFree; a refused allocation yields null, not an exception.
void *operator new(size_t _uiSize, Mem_CBlock *_poBlock) noexcept;
void *operator new[](size_t _uiSize, Mem_CBlock *_poBlock) noexcept;
void operator delete(void *_p_vAddress, Mem_CBlock *_poBlock) noexcept;
void operator delete[](void *_p_vAddress, Mem_CBlock *_poBlock) noexcept;

// Arrays of objects in a block: value-initialised, null when the block refuses the memory.
// The array remembers its block and count, so Mem_fn_vDeleteArray needs neither.
namespace Mem_NArray
{
struct SPrefix
{
    Mem_CBlock *m_poBlock;
    size_t m_uiCount;
};
constexpr size_t C_uiPrefix = (sizeof(SPrefix) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                              alignof(std::max_align_t);
} // namespace Mem_NArray

template <class T> T *Mem_fn_poNewArray(Mem_CBlock *_poBlock, size_t _uiCount)
{
    static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned types are not placed in blocks");
    if (_uiCount > (size_t(0x7FFFFFFF) - Mem_NArray::C_uiPrefix) / sizeof(T))
        return nullptr;
    ui8x *p_ui8Area = (ui8x *)fn_p_vMemAlloc(i32x(Mem_NArray::C_uiPrefix + sizeof(T) * _uiCount), _poBlock);
    if (!p_ui8Area)
        return nullptr;
    new (p_ui8Area) Mem_NArray::SPrefix{_poBlock, _uiCount};
    T *poArray = (T *)(p_ui8Area + Mem_NArray::C_uiPrefix);
    for (size_t i = 0; i < _uiCount; ++i)
        new (poArray + i) T();
    return poArray;
}

template <class T> void Mem_fn_vDeleteArray(T *_poArray)
{
    if (!_poArray)
        return;
    ui8x *p_ui8Area = (ui8x *)_poArray - Mem_NArray::C_uiPrefix;
    Mem_NArray::SPrefix *poPrefix = (Mem_NArray::SPrefix *)p_ui8Area;
    for (size_t i = poPrefix->m_uiCount; i > 0; --i)
        _poArray[i - 1].~T();
    fn_vMemFree(p_ui8Area, poPrefix->m_poBlock);
}

// A standard-library allocator over a block (a null block is the C heap): containers whose
// memory a block names. A refusal throws std::bad_alloc, as containers expect.
template <class T> struct Mem_TAllocator
{
    using value_type = T;
    Mem_CBlock *m_poBlock = nullptr;
    Mem_TAllocator() = default;
    explicit Mem_TAllocator(Mem_CBlock *_poBlock) : m_poBlock(_poBlock) {}
    template <class U> Mem_TAllocator(const Mem_TAllocator<U> &_roOther) : m_poBlock(_roOther.m_poBlock) {}
    T *allocate(size_t _uiCount)
    {
        void *p_vArea = _uiCount <= size_t(0x7FFFFFFF) / sizeof(T) ? fn_p_vMemAlloc(i32x(_uiCount * sizeof(T)), m_poBlock)
                                                                   : nullptr;
        if (!p_vArea)
            throw std::bad_alloc();
        return (T *)p_vArea;
    }
    void deallocate(T *_p, size_t) { fn_vMemFree(_p, m_poBlock); }
    template <class U> bool operator==(const Mem_TAllocator<U> &_roOther) const { return m_poBlock == _roOther.m_poBlock; }
};
