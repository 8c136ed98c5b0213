// Allocation from a memory block for the data module. Every block of this system is a
// pass-through to the C heap, so a null block simply means the C heap.
#pragma once
#include "platform/Types.h"
#include <cstddef>

class Mem_CBlock;

void *Dat_fn_pAlloc(Mem_CBlock *_poBlock, size_t _uiSize);
void *Dat_fn_pRealloc(Mem_CBlock *_poBlock, void *_pData, size_t _uiSize);
void Dat_fn_vFree(Mem_CBlock *_poBlock, void *_pData);
