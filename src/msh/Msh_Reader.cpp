// Checked reads of MSH files over the chunk reader.
#include "msh/Msh_Reader.h"
#include "data/ChunkFile.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <cstring>

// Wraps the chunk loader so that a damaged file ends in zeros and stopped loops instead of reads
// beyond a chunk. Failure is sticky: it comes from m_bDamaged or from the loader's error count,
// and nothing here resets it. Callers loop on m_fn_bMoreChunks, open a chunk, look at its id, read
// and close, and need not test each read.
bool Msh_CReader::m_fn_bFailed() const
{
    return m_bDamaged || m_roLoad.iGetErrorCount() > 0;
}

void Msh_CReader::m_fn_vDamage(const char *_szWhy)
{
    // Only the first reason is logged; later ones would mostly be its consequences.
    if (!m_bDamaged)
    {
        Log::m_fn_poSetLocation(__LINE__, __FILE__);
        Log::m_fn_poPrint("[msh] damaged file: %s (chunk %u)\n", _szWhy, m_roLoad.uiGetCurrentChunkID());
    }
    m_bDamaged = true;
}

bool Msh_CReader::m_fn_bMoreChunks()
{
    return !m_fn_bFailed() && !m_roLoad.bNoMoreChunk();
}

void Msh_CReader::m_fn_vOpenChunk(ui32x _uiId)
{
    // Does not test for failure itself, so m_fn_bMoreChunks must have answered true just before.
    m_roLoad.vOpenChunk(_uiId);
}

void Msh_CReader::m_fn_vCloseChunk(ui32x _uiId)
{
    // After damage nothing more is read: closing the file drops the chunks still open.
    if (m_fn_bFailed())
        return;
    m_roLoad.vCloseChunk(_uiId);
}

ui32x Msh_CReader::m_fn_uiGetId() const
{
    return m_roLoad.uiGetCurrentChunkID();
}

const char *Msh_CReader::m_fn_szGetName() const
{
    return m_roLoad.szGetCurrentChunkDesc();
}

ui32x Msh_CReader::m_fn_uiGetRemaining() const
{
    return m_roLoad.uiGetChunkRemaining();
}

// Reads all the bytes or none. On failure the destination is zeroed, so callers that ignore the
// result still get defined values.
bool Msh_CReader::m_fn_bRead(void *_pDestination, ui32x _uiBytes)
{
    if (m_fn_bFailed() || _uiBytes > m_roLoad.uiGetChunkRemaining())
    {
        if (!m_fn_bFailed())
            m_fn_vDamage("record shorter than its content");
        if (_pDestination && _uiBytes)
            memset(_pDestination, 0, _uiBytes);
        return false;
    }
    m_roLoad.vRead(_pDestination, _uiBytes);
    return true;
}

i32x Msh_CReader::m_fn_iRead()
{
    ui8x a_ui8Word[4];
    m_fn_bRead(a_ui8Word, 4);
    // Puts the word together with the lowest byte first, whatever the machine's order: bytes 1, 2,
    // 0, 0 give 513. A failed read gives 0.
    return (i32x)((ui32x)a_ui8Word[0] | ((ui32x)a_ui8Word[1] << 8) | ((ui32x)a_ui8Word[2] << 16) |
                  ((ui32x)a_ui8Word[3] << 24));
}

f32x Msh_CReader::m_fn_fRead()
{
    i32x iBits = m_fn_iRead();
    f32x f;
    // Copies the bits rather than converting the number: 0x3F800000 becomes 1.0.
    memcpy(&f, &iBits, 4);
    return f;
}

// Opens an array only if its elements fit in the chunk, so callers may allocate from the count. On
// failure the count is 0 and the array must not be closed.
bool Msh_CReader::m_fn_bOpenArray(i32x &_riCount, ui32x _uiElementBytes)
{
    _riCount = 0;
    if (m_fn_bFailed())
        return false;
    if (m_roLoad.uiGetChunkRemaining() < 12)
    {
        m_fn_vDamage("array header beyond its chunk");
        return false;
    }
    ui32x uiCount = 0;
    m_roLoad.vOpenArray(&uiCount);
    if (m_fn_bFailed())
        return false;
    // Computed in 64 bits so that a huge count cannot wrap. Four bytes must remain after the
    // elements: 10 elements of 6 bytes need 64.
    ui64x ullNeeded = (ui64x)uiCount * _uiElementBytes + 4;
    if (uiCount > 0x7FFFFFFFu || ullNeeded > m_roLoad.uiGetChunkRemaining())
    {
        m_fn_vDamage("array count beyond its chunk");
        return false;
    }
    _riCount = (i32x)uiCount;
    return true;
}

void Msh_CReader::m_fn_vCloseArray()
{
    if (m_fn_bFailed())
        return;
    m_roLoad.vCloseArray();
}

void Msh_CReader::m_fn_vSkip(ui32x _uiBytes)
{
    // The null destination goes through the same length check, so skipping too far is damage as
    // well.
    m_fn_bRead(nullptr, _uiBytes);
}

bool Msh_CReader::m_fn_bOpenElement(ui32x _uiId)
{
    if (m_fn_bFailed())
        return false;
    // Running out of chunks is damage here, unlike in m_fn_bMoreChunks, because the array's count
    // promised another one.
    if (m_roLoad.bNoMoreChunk())
    {
        m_fn_vDamage("array of chunks shorter than its count");
        return false;
    }
    m_roLoad.vOpenChunk(_uiId);
    if (m_roLoad.iGetErrorCount() > 0)
        return false;
    return true;
}
