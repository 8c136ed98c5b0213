// Allocation from a memory block for the data module; a null block means the C heap. A
// with-free block may refuse (null) an allocation past its size: callers check.
#pragma once
#include "platform/Types.h"
#include <cstddef>

class Mem_CBlock;

void *Dat_fn_pAlloc(Mem_CBlock *_poBlock, size_t _uiSize);
void *Dat_fn_pRealloc(Mem_CBlock *_poBlock, void *_pData, size_t _uiSize);
void Dat_fn_vFree(Mem_CBlock *_poBlock, void *_pData);
