// A zeroed array of bits in a memory block; its users write the bit operations they need.
#pragma once
#include "platform/Types.h"

class Mem_CBlock;

class CBitArray
{
public:
    CBitArray(Mem_CBlock *_poMemblock, i32x _iNumIndex);
    ~CBitArray();
    CBitArray(const CBitArray &) = delete;
    CBitArray &operator=(const CBitArray &) = delete;

    i32x m_fn_iGetNumIndex() const { return m_iNumIndex; }
    // (bits div 32) + 1 words, or 0 when nothing could be allocated.
    i32x m_fn_iGetWordCount() const { return m_iWordCount; }
    ui32x *m_fn_p_uiGetWords() { return m_p_uiWords; }

private:
    Mem_CBlock *m_poMemblock;
    i32x m_iNumIndex;
    i32x m_iWordCount;
    ui32x *m_p_uiWords;
};
