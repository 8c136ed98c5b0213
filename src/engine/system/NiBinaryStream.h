// The engine's byte-stream interface (files, memory) with line and text helpers and the
// little-endian value readers the value types stream through.
#pragma once
#include "platform/Types.h"

class NiBinaryStream
{
public:
    virtual ~NiBinaryStream() = default;
    virtual bool IsGood() const = 0;
    // Bytes actually read (written).
    virtual ui32x Read(void *_pvBuffer, ui32x _uiBytes) = 0;
    virtual ui32x Write(const void *_pvBuffer, ui32x _uiBytes) = 0;

    explicit operator bool() const { return IsGood(); }

    // One line, a byte at a time: stops at a line feed (not stored), the end of the data or
    // size - 1 stored characters; carriage returns are dropped; the text is zero-terminated.
    // Returns the bytes consumed. A size below 2 stores an empty text (when it can) and
    // returns 0.
    ui32x GetLine(char *_pcBuffer, ui32x _uiSize);
    // The characters up to the terminating zero (not written), one at a time; stops at the
    // first failed write. Returns how many were written.
    ui32x WriteString(const char *_pcText);

    // Little-endian values; false when fewer bytes came or went.
    bool ReadUInt8(ui8x &_rucValue);
    bool ReadUInt16(ui16x &_rusValue);
    bool ReadUInt32(ui32x &_ruiValue);
    bool ReadFloat(f32x &_rfValue);
    bool WriteUInt8(ui8x _ucValue);
    bool WriteUInt16(ui16x _usValue);
    bool WriteUInt32(ui32x _uiValue);
    bool WriteFloat(f32x _fValue);
};
