// The MSH loaders' door to the chunk reader: every length read from a file is held against
// what its chunk still holds before anything is read or allocated for it, and the first
// inconsistency marks the whole read as damaged so that every loop over chunks ends.
#pragma once
#include "platform/Types.h"

class Chk_CLoad;

class Msh_CReader
{
public:
    // Smallest possible chunk: begin, size, id, reserved, no description, separator, end.
    static const ui32x s_uiMinChunkBytes = 28;

    explicit Msh_CReader(Chk_CLoad &_roLoad) : m_roLoad(_roLoad), m_bDamaged(false) {}

    bool m_fn_bFailed() const;
    void m_fn_vDamage(const char *_szWhy);
    // True while no damage was seen and another chunk begins inside the current one.
    bool m_fn_bMoreChunks();
    void m_fn_vOpenChunk(ui32x _uiId);
    void m_fn_vCloseChunk(ui32x _uiId);
    ui32x m_fn_uiGetId() const;
    const char *m_fn_szGetName() const;
    ui32x m_fn_uiGetRemaining() const;

    // False (and the destination zeroed) when the chunk does not hold the bytes.
    bool m_fn_bRead(void *_pDestination, ui32x _uiBytes);
    i32x m_fn_iRead();
    f32x m_fn_fRead();
    // Opens an array whose count must fit the chunk at the given bytes per element (plus
    // the end marker); otherwise the read is damaged and the count is 0.
    bool m_fn_bOpenArray(i32x &_riCount, ui32x _uiElementBytes);
    void m_fn_vCloseArray();
    // Reads past bytes of the current chunk.
    void m_fn_vSkip(ui32x _uiBytes);
    // Opens the next chunk of an array of chunks; false (damage) when none begins there.
    bool m_fn_bOpenElement(ui32x _uiId);

    Chk_CLoad &m_fn_roGetLoad() { return m_roLoad; }

private:
    Chk_CLoad &m_roLoad;
    bool m_bDamaged;
};
