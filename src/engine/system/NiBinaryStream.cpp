// Lines, texts and little-endian values over any byte stream.
#include "engine/system/NiBinaryStream.h"
#include <cstring>

ui32x NiBinaryStream::GetLine(char *_pcBuffer, ui32x _uiSize)
{
    if (!_pcBuffer || _uiSize < 2)
    {
        if (_pcBuffer && _uiSize == 1)
            _pcBuffer[0] = 0;
        return 0;
    }
    ui32x uiConsumed = 0, uiStored = 0;
    // The limit leaves room for the terminator. With size 8, "ab\r\n" stores "ab" and returns 4.
    // With size 3 the loop ends after "ab", and the rest of the line stays in the stream for the
    // next call.
    while (uiStored < _uiSize - 1)
    {
        char c;
        if (Read(&c, 1) != 1)
            break;
        uiConsumed++;
        if (c == '\n')
            break;
        if (c == '\r')
            continue;
        _pcBuffer[uiStored++] = c;
    }
    _pcBuffer[uiStored] = 0;
    // An empty line still returns at least 1 for its line feed, so with a size of 2 or more, 0
    // means that no data was left.
    return uiConsumed;
}

ui32x NiBinaryStream::WriteString(const char *_pcText)
{
    ui32x uiWritten = 0;
    if (!_pcText)
        return 0;
    for (const char *pc = _pcText; *pc; pc++)
    {
        if (Write(pc, 1) != 1)
            break;
        uiWritten++;
    }
    return uiWritten;
}

bool NiBinaryStream::ReadUInt8(ui8x &_rucValue)
{
    return Read(&_rucValue, 1) == 1;
}

bool NiBinaryStream::ReadUInt16(ui16x &_rusValue)
{
    ui8x aucBytes[2];
    // A short read leaves the caller's value unchanged, though the bytes that did arrive are
    // consumed.
    if (Read(aucBytes, 2) != 2)
        return false;
    _rusValue = ui16x(aucBytes[0] | aucBytes[1] << 8);
    return true;
}

bool NiBinaryStream::ReadUInt32(ui32x &_ruiValue)
{
    ui8x aucBytes[4];
    if (Read(aucBytes, 4) != 4)
        return false;
    // Each byte is widened to unsigned first, as shifting a promoted int by 24 would overflow for
    // bytes from 0x80 up.
    _ruiValue = ui32x(aucBytes[0]) | ui32x(aucBytes[1]) << 8 | ui32x(aucBytes[2]) << 16 | ui32x(aucBytes[3]) << 24;
    return true;
}

bool NiBinaryStream::ReadFloat(f32x &_rfValue)
{
    ui32x uiBits;
    if (!ReadUInt32(uiBits))
        return false;
    // Copies the bit pattern without a numeric conversion: bytes 00 00 80 3F become 0x3F800000,
    // which is 1.0.
    std::memcpy(&_rfValue, &uiBits, 4);
    return true;
}

bool NiBinaryStream::WriteUInt8(ui8x _ucValue)
{
    return Write(&_ucValue, 1) == 1;
}

bool NiBinaryStream::WriteUInt16(ui16x _usValue)
{
    ui8x aucBytes[2] = {ui8x(_usValue), ui8x(_usValue >> 8)};
    return Write(aucBytes, 2) == 2;
}

bool NiBinaryStream::WriteUInt32(ui32x _uiValue)
{
    ui8x aucBytes[4] = {ui8x(_uiValue), ui8x(_uiValue >> 8), ui8x(_uiValue >> 16), ui8x(_uiValue >> 24)};
    return Write(aucBytes, 4) == 4;
}

bool NiBinaryStream::WriteFloat(f32x _fValue)
{
    ui32x uiBits;
    std::memcpy(&uiBits, &_fValue, 4);
    return WriteUInt32(uiBits);
}
