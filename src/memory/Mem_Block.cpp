// Pool, with-free and pass-through memory blocks and the allocation entry points every
// subsystem uses.
#include "memory/Mem_Block.h"
#include "memory/Mem_Manager.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <climits>
#include <cstdlib>
#include <cstring>

// Each allocation of a with-free block carries its block and size in front of it, so that a
// free or a reallocation knows what it gives back; 16 bytes keep the C heap's alignment.
namespace
{
// Serves memory in three ways chosen by the block's mode: a pool advances a pointer through one
// area and gives it back only as a whole, a with-free block takes each allocation from the C heap
// behind a header and counts it against a bound, and a pass-through block calls the C heap
// directly. The free functions and the placement operators lead to a block's methods, or to the C
// heap for a null block. Owned allocations carry the same header whichever source they have, so
// freeing them needs only the address. An address must go back by the route it came from, because
// one behind a header is not what malloc returned.
struct Mem_SHeader
{
    Mem_CBlock *m_poBlock;
    ui32x m_uiSize;
    ui32x m_uiMagic;
};
constexpr size_t Mem_C_uiHeader = 16;
constexpr ui32x Mem_C_uiMagic = 0x4D454D42u; // "MEMB"
// With eight-byte pointers the header takes 8 + 4 + 4 = 16 bytes and fills its space exactly, so a
// further field would fail here instead of running into the caller's data.
static_assert(sizeof(Mem_SHeader) <= Mem_C_uiHeader, "header");
} // namespace

Mem_CBlock::Mem_CBlock(MEM_eBlockMode _eMode, i32x _iSize, const char *_szName)
    : m_eBlockMode(MEM_eBlockMode_NoBlock), m_p_vDataBlockAddress(nullptr), m_isize(0), m_p_oFirstFreeBlock(nullptr),
      m_llUsed(0), m_iAllocations(0)
{
    m_a256_cName[0] = 0;
    ZV_ASSERT(_iSize > 0, "Memory Error: Trying to allocate a block with a null size.");
    ZV_ASSERT(_szName != 0, "Memory Error: Trying to allocate a block with a null name.");
    ZV_ASSERT(_szName == 0 || strlen(_szName) < 256, "Memory Error: Memory block name is too long.");
    // The block keeps its initial state: pass-through, size 0, an empty name, and no entry in the
    // memory manager.
    if (_eMode != MEM_eBlockMode_WithoutFree && _eMode != MEM_eBlockMode_WithFree)
        return; // every other mode is a pass-through
    if (_szName)
    {
        strncpy(m_a256_cName, _szName, sizeof(m_a256_cName) - 1);
        // strncpy writes no terminator when the name fills the space, so a longer name is cut to
        // 255 characters and closed here.
        m_a256_cName[sizeof(m_a256_cName) - 1] = 0;
    }
    if (_eMode == MEM_eBlockMode_WithFree)
    {
        // Nothing is reserved: the size is the bound the live allocations stay within.
        m_eBlockMode = MEM_eBlockMode_WithFree;
        m_isize = _iSize > 0 ? _iSize : 0;
        // Registration comes last, when name and size are already in place; the destructor takes
        // the block out again.
        Mem_fn_roGetMemoryManager().m_fn_vAddBlock(this);
        return;
    }
    m_eBlockMode = MEM_eBlockMode_WithoutFree;
    // A refused or empty area leaves a pool in which nothing fits.
    void *p_vAllocatedData = _iSize > 0 ? malloc((size_t)_iSize) : nullptr;
    ZV_ASSERT(_iSize <= 0 || p_vAllocatedData != 0, "Memory Error: Block memory allocation failed");
    m_p_vDataBlockAddress = p_vAllocatedData;
    // The size follows the result of malloc, so a failed area has size 0 and the fit test refuses
    // every request above zero bytes.
    m_isize = p_vAllocatedData ? _iSize : 0;
    m_p_oFirstFreeBlock = p_vAllocatedData;
}

Mem_CBlock::~Mem_CBlock()
{
    // The whole area goes at once, and with it every address the pool has handed out.
    if (m_eBlockMode == MEM_eBlockMode_WithoutFree)
        free(m_p_vDataBlockAddress);
    if (m_eBlockMode == MEM_eBlockMode_WithFree)
    {
        // What is still allocated stays valid C heap memory, but must not be freed through
        // this block any more.
        ZV_ASSERT(m_iAllocations.load() == 0,
                  fn_szFormat("Memory error: block %s destroyed with %d allocations (%lld bytes) not freed.",
                              m_a256_cName, m_iAllocations.load(), (long long)m_llUsed.load()));
        Mem_fn_roGetMemoryManager().m_fn_vRemoveBlock(this);
    }
}

i64x Mem_CBlock::m_fn_llGetUsed() const
{
    return m_eBlockMode == MEM_eBlockMode_WithFree ? m_llUsed.load() : 0;
}

i32x Mem_CBlock::m_fn_iGetAllocationCount() const
{
    return m_eBlockMode == MEM_eBlockMode_WithFree ? m_iAllocations.load() : 0;
}

void *Mem_CBlock::m_fn_p_vAllocCounted(i32x _iSize)
{
    // Reserve first, so that two threads cannot both pass the bound.
    i64x llBefore = m_llUsed.fetch_add(_iSize);
    // With a bound of 100 and 80 in use, a request for 30 gives 110 and is undone, while 20 fits
    // exactly. The sum is made in 64 bits and cannot overflow.
    if (llBefore + _iSize > m_isize)
    {
        m_llUsed.fetch_sub(_iSize);
        ZV_ASSERT(false, fn_szFormat("Memory block %s: cannot allocate %d bytes more (%lld of %d used)", m_a256_cName,
                                     _iSize, (long long)llBefore, m_isize));
        return nullptr;
    }
    // The header comes on top of the request and is not counted, so the bound applies to the bytes
    // callers asked for.
    ui8x *p_ui8Area = (ui8x *)malloc(Mem_C_uiHeader + (size_t)_iSize);
    if (!p_ui8Area)
    {
        // The reservation is returned when the C heap refuses, otherwise the total would stay too
        // high for good.
        m_llUsed.fetch_sub(_iSize);
        return nullptr;
    }
    *(Mem_SHeader *)p_ui8Area = Mem_SHeader{this, (ui32x)_iSize, Mem_C_uiMagic};
    m_iAllocations.fetch_add(1);
    return p_ui8Area + Mem_C_uiHeader;
}

void Mem_CBlock::m_fn_vFreeCounted(void *_p_vAddress)
{
    ui8x *p_ui8Area = (ui8x *)_p_vAddress - Mem_C_uiHeader;
    Mem_SHeader *poHeader = (Mem_SHeader *)p_ui8Area;
    // Both the mark and the owner must match, so an allocation of another with-free block is
    // turned away as well. The bytes in front of the address are read for this, so it must be one
    // that was handed out with a header.
    bool bOurs = poHeader->m_uiMagic == Mem_C_uiMagic && poHeader->m_poBlock == this;
    ZV_ASSERT(bOurs, fn_szFormat("Memory error: address freed through block %s that did not allocate it", m_a256_cName));
    if (!bOurs)
        return; // leaking is the only safe answer to an address of unknown origin
    // Clearing the mark keeps leftover bytes from passing as a live header. The size must be read
    // before the area is freed.
    poHeader->m_uiMagic = 0;
    m_llUsed.fetch_sub(poHeader->m_uiSize);
    m_iAllocations.fetch_sub(1);
    free(p_ui8Area);
}

void *Mem_CBlock::m_fn_p_vReallocCounted(void *_p_vAddress, i32x _iSize)
{
    ui8x *p_ui8Area = (ui8x *)_p_vAddress - Mem_C_uiHeader;
    Mem_SHeader *poHeader = (Mem_SHeader *)p_ui8Area;
    bool bOurs = poHeader->m_uiMagic == Mem_C_uiMagic && poHeader->m_poBlock == this;
    ZV_ASSERT(bOurs, fn_szFormat("Memory error: address reallocated through block %s that did not allocate it",
                                 m_a256_cName));
    if (!bOurs)
        return nullptr;
    // The cast keeps the difference signed: from 100 to 60 bytes it is -40 and lowers the total,
    // where 32-bit arithmetic with the unsigned size would wrap round.
    i64x llGrowth = (i64x)_iSize - poHeader->m_uiSize;
    i64x llBefore = m_llUsed.fetch_add(llGrowth);
    // Only growth is held to the bound. Shrinking passes this test whatever the total is.
    if (llGrowth > 0 && llBefore + llGrowth > m_isize)
    {
        m_llUsed.fetch_sub(llGrowth);
        ZV_ASSERT(false, fn_szFormat("Memory block %s: cannot allocate %d bytes more (%lld of %d used)", m_a256_cName,
                                     (i32x)llGrowth, (long long)llBefore, m_isize));
        return nullptr; // the old allocation stays, as with realloc
    }
    // realloc carries the header along with the data, so only its size needs a new value, and the
    // number of allocations stays the same.
    ui8x *p_ui8New = (ui8x *)realloc(p_ui8Area, Mem_C_uiHeader + (size_t)_iSize);
    if (!p_ui8New)
    {
        m_llUsed.fetch_sub(llGrowth);
        return nullptr;
    }
    ((Mem_SHeader *)p_ui8New)->m_uiSize = (ui32x)_iSize;
    return p_ui8New + Mem_C_uiHeader;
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
    if (m_eBlockMode == MEM_eBlockMode_WithFree)
        return m_fn_p_vAllocCounted(_iSize);
    if (m_eBlockMode != MEM_eBlockMode_WithoutFree)
        return malloc((size_t)_iSize);
    // Offsets rather than pointer sums: nothing past the area is ever formed or touched.
    i64x llUsed = (ui8x *)m_p_oFirstFreeBlock - (ui8x *)m_p_vDataBlockAddress;
    bool bFits = llUsed + _iSize <= m_isize;
    ZV_ASSERT(bFits, "Cannot allocate more");
    // The second test catches a request for zero bytes from a pool without an area, which would
    // pass as fitting.
    if (!bFits || !m_p_vDataBlockAddress)
        return nullptr;
    void *p_vResult = m_p_oFirstFreeBlock;
    // The pointer advances by exactly the requested size, without padding: after a request for 5
    // bytes the next one starts at offset 5.
    m_p_oFirstFreeBlock = (ui8x *)m_p_oFirstFreeBlock + _iSize;
    return p_vResult;
}

void Mem_CBlock::m_fn_vFree(void *_p_vAddress)
{
    // A pool keeps no record of single allocations, so there is nothing to give back before its
    // destructor runs.
    if (!_p_vAddress || m_eBlockMode == MEM_eBlockMode_WithoutFree)
        return;
    if (m_eBlockMode == MEM_eBlockMode_WithFree)
        m_fn_vFreeCounted(_p_vAddress);
    else
        free(_p_vAddress);
}

void *Mem_CBlock::m_fn_p_vRealloc(void *_p_vAddress, i32x _iSize)
{
    ZV_ASSERT(m_eBlockMode != MEM_eBlockMode_WithoutFree, "No realloc with blocks without free.");
    if (m_eBlockMode == MEM_eBlockMode_WithoutFree)
        return nullptr;
    // A null address makes this a plain allocation, as with realloc.
    if (!_p_vAddress)
        return m_fn_p_vAllocAligned(_iSize, 0, 1);
    ZV_ASSERT(_iSize >= 0, "Memory Error: Trying to allocate in a block with a negative size.");
    // The old allocation remains valid after this refusal.
    if (_iSize < 0)
        return nullptr;
    if (m_eBlockMode == MEM_eBlockMode_WithFree)
        return m_fn_p_vReallocCounted(_p_vAddress, _iSize);
    return realloc(_p_vAddress, (size_t)_iSize);
}

void *fn_p_vMemAlloc(i32x _iSize, Mem_CBlock *_poBlock)
{
    // A negative size is stopped before the cast, which would turn it into a huge unsigned number.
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

void *Mem_fn_pAllocOwned(size_t _uiSize, Mem_CBlock *_poBlock)
{
    // The limit leaves room for the header, so size and header together still fit an i32x.
    if (_uiSize > (size_t)INT_MAX - Mem_C_uiHeader)
        return nullptr;
    // Only a with-free block writes the header itself. For a pool or pass-through block the memory
    // comes from the C heap, under a header whose null owner tells the free function so.
    if (_poBlock && _poBlock->m_fn_eGetBlockMode() == MEM_eBlockMode_WithFree)
        return _poBlock->m_fn_p_vAlloc((i32x)_uiSize);
    ui8x *p_ui8Area = (ui8x *)malloc(Mem_C_uiHeader + _uiSize);
    if (!p_ui8Area)
        return nullptr;
    *(Mem_SHeader *)p_ui8Area = Mem_SHeader{nullptr, (ui32x)_uiSize, Mem_C_uiMagic};
    return p_ui8Area + Mem_C_uiHeader;
}

void Mem_fn_vFreeOwned(void *_p_vAddress)
{
    if (!_p_vAddress)
        return;
    Mem_SHeader *poHeader = (Mem_SHeader *)((ui8x *)_p_vAddress - Mem_C_uiHeader);
    ZV_ASSERT(poHeader->m_uiMagic == Mem_C_uiMagic, "Memory error: freeing an address that was not allocated here");
    if (poHeader->m_uiMagic != Mem_C_uiMagic)
        return;
    // The owning block checks the header again and lowers its counters. Without an owner the
    // header is the start of the malloc area and can be freed directly.
    if (poHeader->m_poBlock)
        poHeader->m_poBlock->m_fn_vFree(_p_vAddress);
    else
    {
        poHeader->m_uiMagic = 0;
        free(poHeader);
    }
}

void *operator new(size_t _uiSize, Mem_CBlock *_poBlock) noexcept
{
    // The size is checked before it is narrowed. As the operator is noexcept, a null result makes
    // the new expression skip the constructor.
    return _uiSize > (size_t)INT_MAX ? nullptr : fn_p_vMemAlloc((i32x)_uiSize, _poBlock);
}

void *operator new[](size_t _uiSize, Mem_CBlock *_poBlock) noexcept
{
    return _uiSize > (size_t)INT_MAX ? nullptr : fn_p_vMemAlloc((i32x)_uiSize, _poBlock);
}

void operator delete(void *_p_vAddress, Mem_CBlock *_poBlock) noexcept
{
    // The language calls this form by itself only when a constructor throws during placement new;
    // a plain delete expression does not reach it.
    fn_vMemFree(_p_vAddress, _poBlock);
}

void operator delete[](void *_p_vAddress, Mem_CBlock *_poBlock) noexcept
{
    fn_vMemFree(_p_vAddress, _poBlock);
}
