// The memory binary stream.
#include "engine/main/NiMemStream.h"
#include <cstring>

// Serves bytes from a caller's buffer or collects them in one it grows itself. A capacity of 0
// marks the caller's buffer, which is then neither written nor freed. Reads advance m_uiPos while
// writes append at m_uiSize, so the two do not disturb each other. After DetachBuffer the stream
// refuses writes and no longer frees the memory.
NiMemStream::NiMemStream(const void *_pvBuffer, ui32x _uiSize)
    : m_pcBuffer(static_cast<char *>(const_cast<void *>(_pvBuffer))), m_uiPos(0), m_uiSize(_pvBuffer ? _uiSize : 0),
      m_uiCapacity(0), m_bDetached(false)
{
}

NiMemStream::NiMemStream() : m_pcBuffer(new char[1024]), m_uiPos(0), m_uiSize(0), m_uiCapacity(1024), m_bDetached(false)
{
}

NiMemStream::~NiMemStream()
{
    if (m_uiCapacity && !m_bDetached)
        delete[] m_pcBuffer;
}

ui32x NiMemStream::Read(void *_pvBuffer, ui32x _uiBytes)
{
    ui32x uiCount = _uiBytes < m_uiSize - m_uiPos ? _uiBytes : m_uiSize - m_uiPos;
    if (uiCount)
        std::memcpy(_pvBuffer, m_pcBuffer + m_uiPos, uiCount);
    m_uiPos += uiCount;
    return uiCount;
}

ui32x NiMemStream::Write(const void *_pvBuffer, ui32x _uiBytes)
{
    if (!m_uiCapacity || m_bDetached)
        return 0;
    if (m_uiCapacity - m_uiSize < _uiBytes)
    {
        // A stream never holds 4 GB: a size that would wrap is refused.
        if (_uiBytes > 0xFFFFFFFFu - m_uiSize)
            return 0;
        // Doubling keeps repeated appends cheap; a larger request sets the size itself. With 1000
        // bytes held, adding 2000 gives 3000, not 2048.
        ui64x ullCapacity = ui64x(m_uiCapacity) * 2;
        if (ullCapacity < ui64x(m_uiSize) + _uiBytes)
            ullCapacity = ui64x(m_uiSize) + _uiBytes;
        if (ullCapacity > 0xFFFFFFFFu)
            ullCapacity = 0xFFFFFFFFu;
        // Allocated before the old buffer is freed, so a throwing new leaves the stream as it was.
        char *pcNew = new char[ullCapacity];
        std::memcpy(pcNew, m_pcBuffer, m_uiSize);
        delete[] m_pcBuffer;
        m_pcBuffer = pcNew;
        m_uiCapacity = ui32x(ullCapacity);
    }
    std::memcpy(m_pcBuffer + m_uiSize, _pvBuffer, _uiBytes);
    m_uiSize += _uiBytes;
    return _uiBytes;
}

void NiMemStream::Reserve(ui32x _uiCapacity)
{
    if (!m_uiCapacity || m_bDetached || _uiCapacity <= m_uiCapacity)
        return;
    char *pcNew = new char[_uiCapacity];
    std::memcpy(pcNew, m_pcBuffer, m_uiSize);
    delete[] m_pcBuffer;
    m_pcBuffer = pcNew;
    m_uiCapacity = _uiCapacity;
}

char *NiMemStream::DetachBuffer()
{
    m_bDetached = true;
    return m_pcBuffer;
}
