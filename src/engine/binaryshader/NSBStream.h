// The binary shader files' primitive reading and writing: 32-bit words, counted strings and
// blobs, with every count and length held against the bytes the stream still has, and the
// version of the file being read handed down to every nested record.
#pragma once
#include "engine/system/NiBinaryStream.h"
#include "platform/Types.h"
#include <string>
#include <vector>

class NSBReader
{
public:
    // The bytes left are known for a memory stream; other streams are read piece by piece.
    NSBReader(NiBinaryStream &_rkStream, ui32x _uiVersion);

    NiBinaryStream &GetStream() { return m_rkStream; }
    ui32x GetVersion() const { return m_uiVersion; }

    bool U32(ui32x &_rui) { return m_rkStream.ReadUInt32(_rui); }
    bool Bool32(bool &_rb);
    bool Float(f32x &_rf) { return m_rkStream.ReadFloat(_rf); }
    // A length of 0 gives an empty (absent) string.
    bool String(std::string &_rk);
    bool Blob(std::vector<ui8x> &_rk);
    // A count of items that take at least this many bytes each; false when they cannot fit.
    bool Count(ui32x &_rui, ui32x _uiMinItemBytes);

private:
    bool Fits(ui64x _ullBytes) const;
    bool ReadBytes(std::vector<ui8x> &_rk, ui32x _uiLength);

    NiBinaryStream &m_rkStream;
    ui32x m_uiVersion;
};

namespace NSBWrite
{
bool U32(NiBinaryStream &_rkStream, ui32x _ui);
bool Float(NiBinaryStream &_rkStream, f32x _f);
// Empty writes length 0 (absent).
bool String(NiBinaryStream &_rkStream, const std::string &_rk);
bool Blob(NiBinaryStream &_rkStream, const void *_pv, ui32x _uiSize);
} // namespace NSBWrite

// The newest file version the reader knows, and the file magic ("nsb\0").
constexpr ui32x NSB_MAGIC = 0x0062736E;
constexpr ui32x NSB_VERSION = 0x00010007;

// Debug texts of the binary shader library: formatted and discarded, unless a hook (tests,
// diagnostics) takes them.
typedef void (*NSBDebugHook)(const char *_pcText);
void NSBSetDebugHook(NSBDebugHook _pfnHook);
void NSBDebugOutput(const char *_pcFormat, ...);

// Null for an empty text.
inline const char *NSBText(const std::string &_rk)
{
    return _rk.empty() ? nullptr : _rk.c_str();
}
