// Named memory blocks: pool blocks that carve one area in order, and pass-through blocks
// that hand every allocation to the C heap (what every block of the program is).
#pragma once
#include "platform/Types.h"
#include <cstddef>

enum MEM_eBlockMode : ui32x
{
    MEM_eBlockMode_WithFree = 0x7AAAAAAA,
    MEM_eBlockMode_WithoutFree = 0x7BBBBBBB,
    MEM_eBlockMode_NoBlock = 0x7EEEEEEE,
};

// The program's global block mode: every block that is not a pool becomes a pass-through.
constexpr MEM_eBlockMode MEM_C_eGlobalBlockMode = MEM_eBlockMode_NoBlock;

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

private:
    MEM_eBlockMode m_eBlockMode;
    void *m_p_vDataBlockAddress;
    i32x m_isize;
    void *m_p_oFirstFreeBlock;
    char m_a256_cName[256];
};

// A null block stands for the C heap.
void *fn_p_vMemAlloc(i32x _iSize, Mem_CBlock *_poBlock);
void fn_vMemFree(void *_p_vAddress, Mem_CBlock *_poBlock);

// Creating an object in a block: new (poBlock) T(...). The caller keeps the block to free
// the object through fn_vMemFree; a refused allocation yields null, not an exception.
void *operator new(size_t _uiSize, Mem_CBlock *_poBlock) noexcept;
void *operator new[](size_t _uiSize, Mem_CBlock *_poBlock) noexcept;
void operator delete(void *_p_vAddress, Mem_CBlock *_poBlock) noexcept;
void operator delete[](void *_p_vAddress, Mem_CBlock *_poBlock) noexcept;
