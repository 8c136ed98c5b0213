// Primitive reads and writes of the binary shader files, and the library's debug output.
#include "engine/binaryshader/NSBStream.h"
#include "engine/main/NiMemStream.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace
{
NSBDebugHook s_pfnDebugHook = nullptr;
}

NSBReader::NSBReader(NiBinaryStream &_rkStream, ui32x _uiVersion) : m_rkStream(_rkStream), m_uiVersion(_uiVersion) {}

// Only a memory stream can tell its remaining bytes; for other streams this accepts every length,
// and the read itself has to fail.
bool NSBReader::Fits(ui64x _ullBytes) const
{
    const NiMemStream *pkMem = dynamic_cast<const NiMemStream *>(&m_rkStream);
    return !pkMem || _ullBytes <= pkMem->GetBytesLeft();
}

bool NSBReader::Bool32(bool &_rb)
{
    ui32x ui = 0;
    if (!U32(ui))
        return false;
    _rb = ui != 0;
    return true;
}

bool NSBReader::ReadBytes(std::vector<ui8x> &_rk, ui32x _uiLength)
{
    _rk.clear();
    if (!Fits(_uiLength))
        return false;
    // Pieces, so that a false length on a stream of unknown size fails at its end.
    constexpr ui32x uiPiece = 65536;
    // Memory grows only as data arrives: 70000 bytes are read as 65536 and then 4464. After a
    // short read the vector still holds the partial buffer, so callers must heed the result.
    while (_rk.size() < _uiLength)
    {
        ui32x uiWant = std::min<ui32x>(uiPiece, _uiLength - ui32x(_rk.size()));
        size_t uAt = _rk.size();
        _rk.resize(uAt + uiWant);
        if (m_rkStream.Read(_rk.data() + uAt, uiWant) != uiWant)
            return false;
    }
    return true;
}

bool NSBReader::String(std::string &_rk)
{
    ui32x uiLength = 0;
    if (!U32(uiLength))
        return false;
    std::vector<ui8x> kBytes;
    if (!ReadBytes(kBytes, uiLength))
        return false;
    _rk.assign(kBytes.begin(), kBytes.end());
    return true;
}

bool NSBReader::Blob(std::vector<ui8x> &_rk)
{
    ui32x uiLength = 0;
    return U32(uiLength) && ReadBytes(_rk, uiLength);
}

bool NSBReader::Count(ui32x &_rui, ui32x _uiMinItemBytes)
{
    // Widened to 64 bits before multiplying: 0x10000000 items of 16 bytes would wrap to 0 in 32
    // bits and seem to fit.
    return U32(_rui) && Fits(ui64x(_rui) * _uiMinItemBytes);
}

bool NSBWrite::U32(NiBinaryStream &_rkStream, ui32x _ui)
{
    return _rkStream.WriteUInt32(_ui);
}

bool NSBWrite::Float(NiBinaryStream &_rkStream, f32x _f)
{
    return _rkStream.WriteFloat(_f);
}

bool NSBWrite::String(NiBinaryStream &_rkStream, const std::string &_rk)
{
    return Blob(_rkStream, _rk.data(), ui32x(_rk.size()));
}

bool NSBWrite::Blob(NiBinaryStream &_rkStream, const void *_pv, ui32x _uiSize)
{
    // An empty blob is complete after its length word, so the pointer may be null when the size is
    // 0.
    return _rkStream.WriteUInt32(_uiSize) && (_uiSize == 0 || _rkStream.Write(_pv, _uiSize) == _uiSize);
}

void NSBSetDebugHook(NSBDebugHook _pfnHook)
{
    s_pfnDebugHook = _pfnHook;
}

void NSBDebugOutput(const char *_pcFormat, ...)
{
    // Without a hook the text is not even formatted.
    if (!s_pfnDebugHook)
        return;
    char acText[1024];
    va_list kArgs;
    va_start(kArgs, _pcFormat);
    // vsnprintf cuts longer texts to 1023 characters and always terminates them.
    std::vsnprintf(acText, sizeof(acText), _pcFormat, kArgs);
    va_end(kArgs);
    s_pfnDebugHook(acText);
}
