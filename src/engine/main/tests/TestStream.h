// A byte stream over a growable buffer, for the value types' stream forms.
#pragma once
#include "engine/system/NiBinaryStream.h"
#include <cstring>
#include <string>

// Writes append at the end while reads advance their own position from the start, so a value can
// be written and read back without a rewind.
class TestByteStream : public NiBinaryStream
{
public:
    bool IsGood() const override { return true; }
    ui32x Read(void *_pvBuffer, ui32x _uiBytes) override
    {
        size_t uiLeft = m_kBytes.size() - m_uiReadPos;
        // A read is cut to what is left: asking for 4 bytes with 3 remaining returns 3.
        ui32x uiCount = ui32x(_uiBytes < uiLeft ? _uiBytes : uiLeft);
        std::memcpy(_pvBuffer, m_kBytes.data() + m_uiReadPos, uiCount);
        m_uiReadPos += uiCount;
        return uiCount;
    }
    ui32x Write(const void *_pvBuffer, ui32x _uiBytes) override
    {
        m_kBytes.append(static_cast<const char *>(_pvBuffer), _uiBytes);
        return _uiBytes;
    }

    std::string m_kBytes;
    size_t m_uiReadPos = 0;
};
