// Wedge layout rules and the block allocation helpers of the MSH module.
#include "msh/Msh_Types.h"
#include "memory/Mem_Block.h"
#include <climits>
#include <cstdint>
#include <cstring>

// Works out the byte layout of a wedge from its format bits and hands out zeroed block memory for
// objects, texts and pointer tables. Position takes the first 12 bytes, then normal, colour and uv
// follow in that order when present, so the size and offset rules must change together. Texts and
// tables both go through Msh_fn_pAlloc and must be freed with the block they came from. Growing a
// table only picks the capacity; reserving does the copy and the swap.
i32x Msh_fn_iGetWedgeSize(ui32x _uiFormat)
{
    return 12 + ((_uiFormat & MSH_WEDGE_NORMAL) ? 12 : 0) + ((_uiFormat & MSH_WEDGE_COLOUR) ? 4 : 0) +
           ((_uiFormat & MSH_WEDGE_UV) ? 8 : 0);
}

i32x Msh_fn_iGetWedgeComponentOffset(ui32x _uiFormat, i32x _iComponent)
{
    // With all components the colour is at 24 and the uv at 28; without a normal they move to 12
    // and 16.
    i32x iColour = (_uiFormat & MSH_WEDGE_NORMAL) ? 24 : 12;
    i32x iUV = iColour + ((_uiFormat & MSH_WEDGE_COLOUR) ? 4 : 0);
    switch (_iComponent)
    {
    case MSH_WEDGE_POSITION: return 0;
    case MSH_WEDGE_NORMAL: return 12;
    case MSH_WEDGE_COLOUR: return iColour;
    case MSH_WEDGE_UV: return iUV;
    default: return iUV + ((_uiFormat & MSH_WEDGE_UV) ? 8 : 0);
    }
}

void Msh_fn_vSetIdentity(CMatrix &_roMatrix)
{
    _roMatrix.m_fn_vSetIdentity();
}

void *Msh_fn_pAlloc(Mem_CBlock *_poBlock, size_t _uiBytes)
{
    // The allocator takes a signed 32-bit size, so a larger request would be mangled by the cast
    // below.
    if (_uiBytes > (size_t)INT_MAX)
        return nullptr;
    // A zero-byte request still gives a distinct address, so that "allocated" reads as non-null.
    size_t uiBytes = _uiBytes ? _uiBytes : 1;
    // A pool carves its area in order, whatever others took from it before: objects and
    // tables are placed on an 8-byte boundary inside it (a pool never frees, so the
    // address need not be the one it gave).
    bool bPool = _poBlock && _poBlock->m_fn_eGetBlockMode() == MEM_eBlockMode_WithoutFree;
    if (bPool && uiBytes > (size_t)INT_MAX - 7)
        return nullptr;
    void *p = fn_p_vMemAlloc((i32x)(bPool ? uiBytes + 7 : uiBytes), _poBlock);
    if (!p)
        return nullptr;
    // Rounds up to a multiple of 8, for example 0x1003 to 0x1008; this uses at most the 7 spare
    // bytes requested.
    if (bPool)
        p = (void *)(((uintptr_t)p + 7) & ~(uintptr_t)7);
    memset(p, 0, uiBytes);
    return p;
}

void Msh_fn_vFree(Mem_CBlock *_poBlock, void *_pData)
{
    if (_pData)
        fn_vMemFree(_pData, _poBlock);
}

char *Msh_fn_szCopyBytes(Mem_CBlock *_poBlock, const char *_szText, size_t _uiLength)
{
    if (!_szText)
        return nullptr;
    // The extra byte stays zero from the allocation and terminates the text.
    char *sz = (char *)Msh_fn_pAlloc(_poBlock, _uiLength + 1);
    if (sz)
        memcpy(sz, _szText, _uiLength);
    return sz;
}

char *Msh_fn_szCopy(Mem_CBlock *_poBlock, const char *_szText)
{
    return _szText ? Msh_fn_szCopyBytes(_poBlock, _szText, strlen(_szText)) : nullptr;
}

bool Msh_fn_bEndsWith(const char *_szText, const char *_szTail)
{
    size_t uiText = strlen(_szText), uiTail = strlen(_szTail);
    // The length test comes first, or the subtraction would point before the text.
    return uiText >= uiTail && !strcmp(_szText + uiText - uiTail, _szTail);
}

void Msh_fn_vReplaceText(Mem_CBlock *_poBlock, char *&_rszText, const char *_szNew)
{
    // Copied before the old text is freed, so _szNew may point into it; a refused copy leaves the
    // text null.
    char *szCopy = Msh_fn_szCopy(_poBlock, _szNew);
    Msh_fn_vFree(_poBlock, _rszText);
    _rszText = szCopy;
}

bool Msh_fn_bReserveTable(Mem_CBlock *_poBlock, void **&_rdpTable, i32x &_riCapacity, i32x _iCount, i32x _iCapacity)
{
    if (_iCapacity < _iCount)
        _iCapacity = _iCount;
    if (_iCapacity == _riCapacity && _rdpTable)
        return true;
    void **dpNew = (void **)Msh_fn_pAlloc(_poBlock, (size_t)_iCapacity * sizeof(void *));
    // On refusal the old table and its capacity stay untouched and usable.
    if (!dpNew)
        return false;
    if (_rdpTable && _iCount > 0)
        memcpy(dpNew, _rdpTable, (size_t)_iCount * sizeof(void *));
    Msh_fn_vFree(_poBlock, _rdpTable);
    _rdpTable = dpNew;
    _riCapacity = _iCapacity;
    return true;
}

bool Msh_fn_bGrowTable(Mem_CBlock *_poBlock, void **&_rdpTable, i32x &_riCapacity, i32x _iCount, i32x _iNeeded)
{
    if (_iNeeded <= _riCapacity && _rdpTable)
        return true;
    // Doubled in 64 bits so it cannot overflow: 0 becomes 32, and 40 slots needing 41 become 80.
    i64x llCapacity = (i64x)_riCapacity * 2;
    if (llCapacity < 32)
        llCapacity = 32;
    if (llCapacity < _iNeeded)
        llCapacity = _iNeeded;
    if (llCapacity > INT_MAX / (i64x)sizeof(void *))
        return false;
    return Msh_fn_bReserveTable(_poBlock, _rdpTable, _riCapacity, _iCount, (i32x)llCapacity);
}
