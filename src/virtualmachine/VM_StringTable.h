// The string table of a script memory: every text the compiled program needs at run time
// (string constants, source paths, debug names), stored back to back with their NULs.
#pragma once
#include "platform/Types.h"

class Mem_CBlock;

class VM_CStringTable
{
public:
    explicit VM_CStringTable(Mem_CBlock *_poBlock = nullptr);
    ~VM_CStringTable();
    VM_CStringTable(const VM_CStringTable &) = delete;
    VM_CStringTable &operator=(const VM_CStringTable &) = delete;

    // Appends a copy of the text (null counts as "") and returns its index; no duplicate search.
    i32x m_fn_iAdd(const char *_szText);
    // The text at the index; an index out of range is reported and gives "".
    const char *m_fn_szGet(i32x _iIndex) const;

    i32x m_fn_iGetNumStrings() const { return m_iNumStrings; }
    ui32x m_fn_uiGetBytesUsed() const { return m_uiBytesUsed; }
    const char *m_fn_pcGetStore() const { return m_pcStore; }
    const i32x *m_fn_piGetOffsets() const { return m_piOffsets; }

    // Replaces the whole table by a character store and offsets read from an image. Offsets
    // that point outside the store read as ""; the store is made to end with a NUL.
    void m_fn_vSetContents(const char *_pcStore, ui32x _uiBytes, const i32x *_piOffsets, i32x _iNumStrings);

private:
    void m_fn_vClear();

    Mem_CBlock *m_poBlock;
    i32x m_iOffsetCapacity;
    i32x m_iNumStrings;
    i32x *m_piOffsets;
    char *m_pcStore;
    ui32x m_uiStoreCapacity;
    ui32x m_uiBytesUsed;
};
