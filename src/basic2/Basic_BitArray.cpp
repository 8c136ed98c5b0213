// Bit array storage allocated from a memory block.
#include "basic2/Basic_BitArray.h"
#include "basic/Assert.h"
#include "memory/Mem_Block.h"
#include <cstring>

// Allocates and clears the words; the counts are set last, so a refused size or allocation leaves
// both at 0 and the pointer null.
CBitArray::CBitArray(Mem_CBlock *_poMemblock, i32x _iNumIndex)
    : m_poMemblock(_poMemblock), m_iNumIndex(0), m_iWordCount(0), m_p_uiWords(nullptr)
{
    ZV_ASSERT(_poMemblock && _iNumIndex > 0, "Bad parameters");
    if (_iNumIndex <= 0)
        return;
    // Exact multiples of 32 get a spare word: 31 bits take 1, 32 take 2.
    i32x iWords = _iNumIndex / 32 + 1;
    m_p_uiWords = (ui32x *)fn_p_vMemAlloc(iWords * (i32x)sizeof(ui32x), m_poMemblock);
    if (!m_p_uiWords)
        return;
    memset(m_p_uiWords, 0, (size_t)iWords * sizeof(ui32x));
    m_iNumIndex = _iNumIndex;
    m_iWordCount = iWords;
}

CBitArray::~CBitArray()
{
    fn_vMemFree(m_p_uiWords, m_poMemblock);
}
