// A binary stream over memory: read-only over a caller's buffer, or growable for writing
// (the scene stream loads from and saves into these).
#pragma once
#include "engine/system/NiBinaryStream.h"
#include "platform/Types.h"
#include <cstring>

class NiMemStream : public NiBinaryStream
{
public:
    // Read-only over the caller's bytes, which the stream never frees.
    NiMemStream(const void *_pvBuffer, ui32x _uiSize);
    // Growable, starting with 1024 bytes of its own.
    NiMemStream();
    ~NiMemStream() override;
    NiMemStream(const NiMemStream &) = delete;
    NiMemStream &operator=(const NiMemStream &) = delete;

    bool IsGood() const override { return true; }
    // At most the bytes left.
    ui32x Read(void *_pvBuffer, ui32x _uiBytes) override;
    // Nothing (0) over a caller's buffer; otherwise appends, growing as needed.
    ui32x Write(const void *_pvBuffer, ui32x _uiBytes) override;

    // Room for at least this many bytes in all (a growable stream only), so that a writer
    // who knows about how much comes does not grow the buffer step by step.
    void Reserve(ui32x _uiCapacity);

    // All the bytes or none: false, reading nothing, when fewer are left. Inline for the
    // scene loader's many small values.
    bool ReadExactly(void *_pvBuffer, ui32x _uiBytes)
    {
        if (_uiBytes > m_uiSize - m_uiPos)
            return false;
        std::memcpy(_pvBuffer, m_pcBuffer + m_uiPos, _uiBytes);
        m_uiPos += _uiBytes;
        return true;
    }

    // The caller owns the buffer from now on (its length is GetSize()).
    char *DetachBuffer();

    const char *GetBuffer() const { return m_pcBuffer; }
    ui32x GetSize() const { return m_uiSize; }
    ui32x GetPosition() const { return m_uiPos; }
    ui32x GetCapacity() const { return m_uiCapacity; }
    ui32x GetBytesLeft() const { return m_uiSize - m_uiPos; }

private:
    char *m_pcBuffer;
    ui32x m_uiPos;
    ui32x m_uiSize;
    ui32x m_uiCapacity;
    bool m_bDetached;
};
