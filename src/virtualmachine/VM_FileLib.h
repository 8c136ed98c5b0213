// The scripts' file library (VM_CStdio): files on disk and in memory, byte buffers, MD5
// digests, folder listings and last-write dates. Scripts hold each object as a handle.
#pragma once
#include "basic/Handle.h"
#include "platform/Types.h"
#include <string>
#include <unordered_set>

class Mem_CBlock;
class VM_CParser;

// A fixed-size byte buffer for binary reads and writes; record and data come from the
// library's block.
struct VM_SFileBuffer
{
    i32x m_iSize;
    ui8x *m_p_ui8Data;
};

class VM_CStdio
{
public:
    // Binds every native of the library by name; everything handed to scripts comes from
    // the block, which the caller owns ("StdioLib block").
    VM_CStdio(VM_CParser *_poParser, Mem_CBlock *_poBlock);
    // Closes and frees whatever the scripts left open.
    ~VM_CStdio();
    VM_CStdio(const VM_CStdio &) = delete;
    VM_CStdio &operator=(const VM_CStdio &) = delete;

    Mem_CBlock *m_fn_poGetBlock() const { return m_poBlock; }
    // Files, buffers and iterators the scripts hold now.
    ui32x m_fn_uiGetLiveObjectCount() const { return (ui32x)m_oHandles.size(); }

    // The object of a handle this library handed out, of that kind; null for 0, a stale
    // handle, another kind or another library's object.
    void *m_fn_pGet(ui32x _uiHandle, Handle_eKind _eKind) const;
    // Registers an object handed to scripts; 0 when the handle table is full.
    ui32x m_fn_uiAdopt(void *_pObject, Handle_eKind _eKind);
    // Ends a handle (the caller destroys the object).
    void m_fn_vForget(ui32x _uiHandle);

    // Destruction of each kind of object, into the block.
    void m_fn_vDestroyFile(void *_pFile);
    void m_fn_vDestroyBuffer(void *_pBuffer);
    void m_fn_vDestroyIterator(void *_pIterator);

private:
    Mem_CBlock *m_poBlock;
    std::unordered_set<ui32x> m_oHandles;
};

// Text of a live buffer up to its first zero byte (or its whole size); "" for a handle
// that names no buffer.
std::string VM_fn_oGetBufferText(ui32x _uiHandle);
