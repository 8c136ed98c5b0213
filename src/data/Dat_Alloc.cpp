// Allocation from a memory block for the data module (see Dat_Alloc.h).
#include "data/Dat_Alloc.h"
#include "memory/Mem_Block.h"
#include <cstdint>
#include <cstdlib>

// Requests go to the given block, or to the C heap when it is null, so memory must be resized and
// freed with the same block that supplied it.
void *Dat_fn_pAlloc(Mem_CBlock *_poBlock, size_t _uiSize)
{
    if (_uiSize > INT32_MAX)
        return nullptr;
    if (_uiSize == 0)
        _uiSize = 1;
    return _poBlock ? _poBlock->m_fn_p_vAlloc((i32x)_uiSize) : malloc(_uiSize);
}

void *Dat_fn_pRealloc(Mem_CBlock *_poBlock, void *_pData, size_t _uiSize)
{
    if (_uiSize > INT32_MAX)
        return nullptr;
    // realloc with size 0 may free the data, so a zero request becomes one byte.
    if (_uiSize == 0)
        _uiSize = 1;
    return _poBlock ? _poBlock->m_fn_p_vRealloc(_pData, (i32x)_uiSize) : realloc(_pData, _uiSize);
}

void Dat_fn_vFree(Mem_CBlock *_poBlock, void *_pData)
{
    if (!_pData)
        return;
    if (_poBlock)
        _poBlock->m_fn_vFree(_pData);
    else
        free(_pData);
}
