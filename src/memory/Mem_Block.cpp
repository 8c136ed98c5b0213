// Pool and pass-through memory blocks and the allocation entry points every subsystem uses.
#include "memory/Mem_Block.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <climits>
#include <cstdlib>
#include <cstring>

Mem_CBlock::Mem_CBlock(MEM_eBlockMode _eMode, i32x _iSize, const char *_szName)
    : m_eBlockMode(MEM_eBlockMode_NoBlock), m_p_vDataBlockAddress(nullptr), m_isize(0), m_p_oFirstFreeBlock(nullptr)
{
    m_a256_cName[0] = 0;
    ZV_ASSERT(_iSize > 0, "Memory Error: Trying to allocate a block with a null size.");
    ZV_ASSERT(_szName != 0, "Memory Error: Trying to allocate a block with a null name.");
    ZV_ASSERT(_szName == 0 || strlen(_szName) < 256, "Memory Error: Memory block name is too long.");
    if (_eMode != MEM_eBlockMode_WithoutFree)
        return; // under the global mode every other block is a pass-through
    m_eBlockMode = MEM_eBlockMode_WithoutFree;
    if (_szName)
    {
        strncpy(m_a256_cName, _szName, sizeof(m_a256_cName) - 1);
        m_a256_cName[sizeof(m_a256_cName) - 1] = 0;
    }
    // A refused or empty area leaves a pool in which nothing fits.
    void *p_vAllocatedData = _iSize > 0 ? malloc((size_t)_iSize) : nullptr;
    ZV_ASSERT(_iSize <= 0 || p_vAllocatedData != 0, "Memory Error: Block memory allocation failed");
    m_p_vDataBlockAddress = p_vAllocatedData;
    m_isize = p_vAllocatedData ? _iSize : 0;
    m_p_oFirstFreeBlock = p_vAllocatedData;
}

Mem_CBlock::~Mem_CBlock()
{
    if (m_eBlockMode == MEM_eBlockMode_WithoutFree)
        free(m_p_vDataBlockAddress);
}

void *Mem_CBlock::m_fn_p_vAlloc(i32x _iSize)
{
    return m_fn_p_vAllocAligned(_iSize, 0, 1);
}

void *Mem_CBlock::m_fn_p_vAllocAligned(i32x _iSize, i32x _iAlignment, i32x _iKind)
{
    ZV_ASSERT(_iSize >= 0, "Memory Error: Trying to allocate in a block with a negative size.");
    ZV_ASSERT(_iAlignment >= 0, "Memory Error: Trying to align a block on negative value.");
    ZV_ASSERT(_iAlignment <= 4096, fn_szFormat("Memory Error: Trying to align a block on more than %d bytes.", 4096));
    ZV_ASSERT(_iAlignment == 0, "Memory Error: MemAlign is no longer available.");
    if (_iSize < 0)
        return nullptr;
    if (m_eBlockMode != MEM_eBlockMode_WithoutFree)
        return malloc((size_t)_iSize);
    // Offsets rather than pointer sums: nothing past the area is ever formed or touched.
    i64x llUsed = (ui8x *)m_p_oFirstFreeBlock - (ui8x *)m_p_vDataBlockAddress;
    bool bFits = llUsed + _iSize <= m_isize;
    ZV_ASSERT(bFits, "Cannot allocate more");
    if (!bFits || !m_p_vDataBlockAddress)
        return nullptr;
    void *p_vResult = m_p_oFirstFreeBlock;
    m_p_oFirstFreeBlock = (ui8x *)m_p_oFirstFreeBlock + _iSize;
    return p_vResult;
}

void Mem_CBlock::m_fn_vFree(void *_p_vAddress)
{
    if (!_p_vAddress || m_eBlockMode == MEM_eBlockMode_WithoutFree)
        return;
    free(_p_vAddress);
}

void *Mem_CBlock::m_fn_p_vRealloc(void *_p_vAddress, i32x _iSize)
{
    ZV_ASSERT(m_eBlockMode != MEM_eBlockMode_WithoutFree, "No realloc with blocks without free.");
    if (m_eBlockMode == MEM_eBlockMode_WithoutFree)
        return nullptr;
    if (!_p_vAddress)
        return m_fn_p_vAllocAligned(_iSize, 0, 1);
    ZV_ASSERT(_iSize >= 0, "Memory Error: Trying to allocate in a block with a negative size.");
    if (_iSize < 0)
        return nullptr;
    return realloc(_p_vAddress, (size_t)_iSize);
}

void *fn_p_vMemAlloc(i32x _iSize, Mem_CBlock *_poBlock)
{
    if (!_poBlock)
        return _iSize < 0 ? nullptr : malloc((size_t)_iSize);
    return _poBlock->m_fn_p_vAllocAligned(_iSize, 0, 1);
}

void fn_vMemFree(void *_p_vAddress, Mem_CBlock *_poBlock)
{
    if (!_poBlock)
    {
        free(_p_vAddress);
        return;
    }
    _poBlock->m_fn_vFree(_p_vAddress);
}

void *operator new(size_t _uiSize, Mem_CBlock *_poBlock) noexcept
{
    return _uiSize > (size_t)INT_MAX ? nullptr : fn_p_vMemAlloc((i32x)_uiSize, _poBlock);
}

void *operator new[](size_t _uiSize, Mem_CBlock *_poBlock) noexcept
{
    return _uiSize > (size_t)INT_MAX ? nullptr : fn_p_vMemAlloc((i32x)_uiSize, _poBlock);
}

void operator delete(void *_p_vAddress, Mem_CBlock *_poBlock) noexcept
{
    fn_vMemFree(_p_vAddress, _poBlock);
}

void operator delete[](void *_p_vAddress, Mem_CBlock *_poBlock) noexcept
{
    fn_vMemFree(_p_vAddress, _poBlock);
}
