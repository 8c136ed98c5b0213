// The string table of a script memory: appending texts, reading them back by index, and
// replacing the whole table with what an image holds.
#include "virtualmachine/VM_StringTable.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "memory/Mem_Block.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

// The table's texts and offsets come from the script machine's block (the C heap without one).
static void *s_fn_pResize(Mem_CBlock *_poBlock, void *_pData, size_t _uiSize)
{
    // The block takes its size as a signed 32-bit number, so larger requests are refused before
    // the cast; the old data then stays valid.
    if (_uiSize > 0x7FFFFFFF)
        return nullptr;
    return _poBlock ? _poBlock->m_fn_p_vRealloc(_pData, (i32x)_uiSize) : realloc(_pData, _uiSize);
}

static void *s_fn_pAllocZeroed(Mem_CBlock *_poBlock, size_t _uiSize)
{
    void *pData = s_fn_pResize(_poBlock, nullptr, _uiSize);
    if (pData)
        memset(pData, 0, _uiSize);
    return pData;
}

static void s_fn_vRelease(Mem_CBlock *_poBlock, void *_pData)
{
    if (_pData)
        fn_vMemFree(_pData, _poBlock);
}

// Allocates nothing; the first m_fn_iAdd creates both arrays.
VM_CStringTable::VM_CStringTable(Mem_CBlock *_poBlock)
    : m_poBlock(_poBlock), m_iOffsetCapacity(0), m_iNumStrings(0), m_piOffsets(nullptr), m_pcStore(nullptr),
      m_uiStoreCapacity(0), m_uiBytesUsed(0)
{
}

VM_CStringTable::~VM_CStringTable()
{
    m_fn_vClear();
}

// Resetting the pointers and counts leaves a usable empty table, and lets the destructor run after
// an earlier clear without freeing twice.
void VM_CStringTable::m_fn_vClear()
{
    s_fn_vRelease(m_poBlock, m_piOffsets);
    s_fn_vRelease(m_poBlock, m_pcStore);
    m_piOffsets = nullptr;
    m_pcStore = nullptr;
    m_iOffsetCapacity = 0;
    m_iNumStrings = 0;
    m_uiStoreCapacity = 0;
    m_uiBytesUsed = 0;
}

i32x VM_CStringTable::m_fn_iAdd(const char *_szText)
{
    if (!_szText)
        _szText = "";
    ui32x uiLength = (ui32x)strlen(_szText) + 1;
    // The comparison with >= grows the store even on an exact fit, so a zero byte remains after
    // the last text.
    if (m_uiBytesUsed + uiLength >= m_uiStoreCapacity)
    {
        if (uiLength > m_uiBytesUsed && uiLength > 512)
        {
            Log::m_fn_poBanner(fn_szFormat("%s string is too long (%d)", "VM_CStringTable", (i32x)uiLength));
            ZV_ASSERT(false, "BUG BUG BUG !!!");
        }
        // Doubling keeps repeated additions cheap. With 500 of 512 bytes used, a text of 20 bytes
        // asks for the largest of 532, 1024 and 512, so 1024.
        ui32x uiNew = std::max({m_uiStoreCapacity + uiLength, m_uiStoreCapacity * 2, 512u});
        char *pcNew = (char *)s_fn_pResize(m_poBlock, m_pcStore, uiNew);
        if (!pcNew)
            return 0;
        // The members change only after the new memory is there, so a failed resize leaves the old
        // table whole. Just the added tail is zeroed.
        memset(pcNew + m_uiStoreCapacity, 0, uiNew - m_uiStoreCapacity);
        m_pcStore = pcNew;
        m_uiStoreCapacity = uiNew;
    }
    if (m_iNumStrings >= m_iOffsetCapacity)
    {
        i32x iNew = std::max(m_iOffsetCapacity * 2, 256);
        i32x *piNew = (i32x *)s_fn_pResize(m_poBlock, m_piOffsets, sizeof(i32x) * iNew);
        if (!piNew)
            return 0;
        memset(piNew + m_iOffsetCapacity, 0, sizeof(i32x) * (iNew - m_iOffsetCapacity));
        m_piOffsets = piNew;
        m_iOffsetCapacity = iNew;
    }
    memcpy(m_pcStore + m_uiBytesUsed, _szText, uiLength);
    // An offset is kept rather than a pointer because growing the store may move it.
    m_piOffsets[m_iNumStrings] = (i32x)m_uiBytesUsed;
    m_uiBytesUsed += uiLength;
    return m_iNumStrings++;
}

const char *VM_CStringTable::m_fn_szGet(i32x _iIndex) const
{
    if (_iIndex < 0 || _iIndex >= m_iNumStrings)
    {
        ZV_ASSERT(_iIndex<m_iNumStrings, fn_szFormat("string %d out of range %d", _iIndex, m_iNumStrings));
        return "";
    }
    ui32x uiOffset = (ui32x)m_piOffsets[_iIndex];
    // Offsets come from images too: one outside the store names no text.
    if (uiOffset >= m_uiBytesUsed)
        return "";
    const char *szString = m_pcStore + uiOffset;
    ZV_ASSERT(strlen(szString)<1024, "string too long ?");
    return szString;
}

void VM_CStringTable::m_fn_vSetContents(const char *_pcStore, ui32x _uiBytes, const i32x *_piOffsets, i32x _iNumStrings)
{
    // Clearing comes first, so the arguments must not point into this table's own memory.
    m_fn_vClear();
    if (_iNumStrings < 0)
        _iNumStrings = 0;
    // One NUL more than the store holds, so that the last text always ends inside it.
    m_uiStoreCapacity = _uiBytes + 1;
    m_pcStore = (char *)s_fn_pAllocZeroed(m_poBlock, m_uiStoreCapacity);
    // At least one entry is requested, since a request for zero bytes may return null and would
    // look like a failure.
    m_piOffsets = (i32x *)s_fn_pAllocZeroed(m_poBlock, sizeof(i32x) * (size_t)std::max(_iNumStrings, 1));
    if (!m_pcStore || !m_piOffsets)
    {
        // The block refused the table: it stays empty rather than half made.
        Log::m_fn_poPrintLine("VM_CStringTable: no memory for %d strings", _iNumStrings);
        m_fn_vClear();
        return;
    }
    if (_uiBytes && _pcStore)
        memcpy(m_pcStore, _pcStore, _uiBytes);
    m_uiBytesUsed = _uiBytes;
    // When the last text came without its NUL, the spare zero byte is counted as used, so the next
    // text is appended after it instead of running on: 5 bytes ending in a letter count as 6.
    if (m_uiBytesUsed > 0 && m_pcStore[m_uiBytesUsed - 1] != 0)
        m_uiBytesUsed++;
    // Capacity equals the count, so the next m_fn_iAdd enlarges the offsets first.
    m_iOffsetCapacity = _iNumStrings;
    if (_iNumStrings && _piOffsets)
        memcpy(m_piOffsets, _piOffsets, sizeof(i32x) * _iNumStrings);
    m_iNumStrings = _iNumStrings;
}
