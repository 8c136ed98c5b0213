// Buffered reads, writes and seeks over stdio files opened through the platform layer.
#include "engine/system/NiFile.h"
#include "platform/Plat_Path.h"
#include <atomic>
#include <cstring>

namespace
{
// Both hooks start at the defaults, and the setters turn null back into them, so GetFile and
// Access can call the loaded pointer without a check.
std::atomic<NiFile::CreateFunction> s_pfnCreate{&NiFile::DefaultCreate};
std::atomic<NiFile::AccessFunction> s_pfnAccess{&NiFile::DefaultAccess};
} // namespace

NiFile::NiFile(const char *_pcPath, OpenMode _eMode, ui32x _uiBufferSize)
    : m_uiBufferAllocSize(0), m_uiBufferReadSize(0), m_uiPos(0), m_pucBuffer(nullptr), m_pkFile(nullptr),
      m_eMode(_eMode), m_bGood(false)
{
    static const char *const s_apcModes[] = {"rb", "wb", "ab"};
    // The mode indexes the table, so it is checked first. A rejected mode leaves an object with no
    // file and a false good flag, on which Read and Write return 0.
    if (_eMode < READ_ONLY || _eMode > APPEND_ONLY)
        return;
    m_pkFile = Plat_fn_pfOpen(_pcPath, s_apcModes[_eMode]);
    m_bGood = m_pkFile != nullptr;
    // Without a buffer the allocated size stays 0, which sends Read and Write straight to the
    // file.
    if (m_bGood && _uiBufferSize)
    {
        m_pucBuffer = new ui8x[_uiBufferSize];
        m_uiBufferAllocSize = _uiBufferSize;
    }
}

NiFile::~NiFile()
{
    if (m_pkFile)
    {
        // Pending bytes must go out before fclose. After a failed write the flag is false and they
        // are not tried again.
        if (m_bGood)
            Flush();
        std::fclose(m_pkFile);
    }
    delete[] m_pucBuffer;
}

NiFile *NiFile::GetFile(const char *_pcPath, OpenMode _eMode, ui32x _uiBufferSize)
{
    return s_pfnCreate.load()(_pcPath, _eMode, _uiBufferSize);
}

bool NiFile::Access(const char *_pcPath, OpenMode _eMode)
{
    return s_pfnAccess.load()(_pcPath, _eMode);
}

void NiFile::SetCreateFunction(CreateFunction _pfnCreate)
{
    s_pfnCreate.store(_pfnCreate ? _pfnCreate : &DefaultCreate);
}

void NiFile::SetAccessFunction(AccessFunction _pfnAccess)
{
    s_pfnAccess.store(_pfnAccess ? _pfnAccess : &DefaultAccess);
}

NiFile *NiFile::DefaultCreate(const char *_pcPath, OpenMode _eMode, ui32x _uiBufferSize)
{
    return new NiFile(_pcPath, _eMode, _uiBufferSize);
}

bool NiFile::DefaultAccess(const char *_pcPath, OpenMode _eMode)
{
    // The test really opens the file, and the destructor closes it on return. No data is moved, so
    // no buffer is requested.
    NiFile kFile(_pcPath, _eMode, 0);
    return kFile.IsGood();
}

ui32x NiFile::Read(void *_pvBuffer, ui32x _uiBytes)
{
    if (!m_bGood || !_pvBuffer || !_uiBytes)
        return 0;
    ui8x *pucOut = static_cast<ui8x *>(_pvBuffer);
    // Bytes between m_uiPos and m_uiBufferReadSize are read from the file but not yet handed out.
    // With a full 100-byte buffer at position 90, a request for 30 takes these 10, refills the
    // buffer, takes 20 more and leaves the position at 20.
    ui32x uiAvailable = m_uiBufferReadSize - m_uiPos;
    if (_uiBytes <= uiAvailable)
    {
        std::memcpy(pucOut, m_pucBuffer + m_uiPos, _uiBytes);
        m_uiPos += _uiBytes;
        return _uiBytes;
    }
    if (uiAvailable)
        std::memcpy(pucOut, m_pucBuffer + m_uiPos, uiAvailable);
    ui32x uiRest = _uiBytes - uiAvailable;
    // The buffer is now used up. It must be marked empty even when the direct read below bypasses
    // it, or old bytes would be served again and relative seeks would be miscounted.
    m_uiPos = 0;
    m_uiBufferReadSize = 0;
    // A remainder larger than the whole buffer goes directly to the caller. This also covers size
    // 0, so the null buffer is never filled.
    if (uiRest > m_uiBufferAllocSize)
        return uiAvailable + ui32x(std::fread(pucOut + uiAvailable, 1, uiRest, m_pkFile));
    m_uiBufferReadSize = ui32x(std::fread(m_pucBuffer, 1, m_uiBufferAllocSize, m_pkFile));
    ui32x uiCopied = uiRest < m_uiBufferReadSize ? uiRest : m_uiBufferReadSize;
    std::memcpy(pucOut + uiAvailable, m_pucBuffer, uiCopied);
    m_uiPos = uiCopied;
    return uiAvailable + uiCopied;
}

ui32x NiFile::Write(const void *_pvBuffer, ui32x _uiBytes)
{
    if (!m_bGood || !_pvBuffer || !_uiBytes || m_eMode == READ_ONLY)
        return 0;
    const ui8x *pucIn = static_cast<const ui8x *>(_pvBuffer);
    // The sum is taken in 64 bits so that a huge count cannot wrap round and appear to fit. An
    // exact fit stays buffered until the next write or flush.
    if (ui64x(m_uiPos) + _uiBytes <= m_uiBufferAllocSize)
    {
        std::memcpy(m_pucBuffer + m_uiPos, pucIn, _uiBytes);
        m_uiPos += _uiBytes;
        return _uiBytes;
    }
    // Fill the buffer and write it out, then the rest directly or into the empty buffer.
    ui32x uiFill = m_uiBufferAllocSize - m_uiPos;
    if (uiFill)
        std::memcpy(m_pucBuffer + m_uiPos, pucIn, uiFill);
    if (m_uiBufferAllocSize && std::fwrite(m_pucBuffer, 1, m_uiBufferAllocSize, m_pkFile) != m_uiBufferAllocSize)
    {
        m_bGood = false;
        return 0;
    }
    m_uiPos = 0;
    ui32x uiRest = _uiBytes - uiFill;
    // With a 100-byte buffer at position 90, writing 30 fills 10, writes out 100 and keeps 20;
    // writing 250 leaves 240, which go directly to the file. Using >= also catches size 0, where
    // there is no buffer to copy into.
    if (uiRest >= m_uiBufferAllocSize)
        return uiFill + ui32x(std::fwrite(pucIn + uiFill, 1, uiRest, m_pkFile));
    std::memcpy(m_pucBuffer, pucIn + uiFill, uiRest);
    m_uiPos = uiRest;
    return _uiBytes;
}

bool NiFile::Flush()
{
    if (!m_pkFile)
        return false;
    if (m_eMode == READ_ONLY)
    {
        m_uiBufferReadSize = 0;
    }
    else if (m_uiPos)
    {
        if (std::fwrite(m_pucBuffer, 1, m_uiPos, m_pkFile) != m_uiPos)
        {
            m_bGood = false;
            // The unwritten bytes are given up, so a later Flush does not send them again.
            m_uiPos = 0;
            return false;
        }
    }
    m_uiPos = 0;
    return true;
}

bool NiFile::Seek(i64x _llOffset, i32x _iOrigin)
{
    if (!m_bGood)
        return false;
    if (_iOrigin == SEEK_CUR && m_eMode == READ_ONLY)
    {
        i64x llNewPos = i64x(m_uiPos) + _llOffset;
        // The end of the buffered data is allowed too; the next Read then finds nothing available
        // and refills.
        if (llNewPos >= 0 && llNewPos <= i64x(m_uiBufferReadSize))
        {
            m_uiPos = ui32x(llNewPos);
            return true;
        }
        // The file stands past the buffered data that was not consumed.
        _llOffset -= i64x(m_uiBufferReadSize) - i64x(m_uiPos);
    }
    // Buffered writes must reach the file at their old position before it moves, and buffered
    // reads no longer match the new one.
    Flush();
    m_bGood = fseeko(m_pkFile, off_t(_llOffset), _iOrigin) == 0;
    return m_bGood;
}

ui32x NiFile::GetFileSize()
{
    if (!m_pkFile)
        return 0;
    off_t llHere = ftello(m_pkFile);
    if (llHere < 0 || fseeko(m_pkFile, 0, SEEK_END) != 0)
        return 0;
    off_t llEnd = ftello(m_pkFile);
    // Restoring the file position keeps it in step with the buffer, so reading can continue where
    // it was.
    fseeko(m_pkFile, llHere, SEEK_SET);
    return llEnd < 0 ? 0 : ui32x(llEnd);
}
