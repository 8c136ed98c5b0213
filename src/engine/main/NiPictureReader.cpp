// NiImageInput and the shared helpers of the image readers.
#include "engine/main/NiPictureReader.h"
#include "engine/main/NiMemStream.h"
#include <cstring>
#include <strings.h>

// Gives image readers one checked, rewindable view of a byte stream, along with helpers to match
// extensions and obtain destination pixel data. A memory stream is viewed in place, while any
// other is collected in a growing buffer. Reads and skips first go through Pull, which makes the
// bytes available or reports that they are missing, and only then move the position. The integer
// readers build on Read and so fail without consuming anything.
NiImageInput::NiImageInput(NiBinaryStream &_rkStream)
    : m_rkStream(_rkStream), m_pucMem(nullptr), m_ulMemSize(0), m_bEnded(false), m_ulPos(0)
{
    if (NiMemStream *pkMem = dynamic_cast<NiMemStream *>(&_rkStream))
    {
        // Position 0 of the input is the stream's current position. The bytes are borrowed and the
        // stream's own position does not move, so its buffer must stay unchanged while this object
        // is in use.
        m_pucMem = reinterpret_cast<const ui8x *>(pkMem->GetBuffer()) + pkMem->GetPosition();
        m_ulMemSize = pkMem->GetBytesLeft();
        m_bEnded = true;
    }
}

bool NiImageInput::Pull(ui64x _ulBytes)
{
    if (m_pucMem)
        return m_ulPos + _ulBytes <= m_ulMemSize;
    // Pulled bytes are never dropped, which is what lets Rewind work on streams that cannot seek.
    // With the position at 10, a request for 20000 bytes needs 20010 in the buffer, so two full
    // chunks are read and 32768 bytes are held. Short reads just take more rounds; only a read of
    // 0 bytes marks the end.
    while (m_kPulled.size() < m_ulPos + _ulBytes && !m_bEnded)
    {
        ui8x aucChunk[16384];
        ui32x uiRead = m_rkStream.Read(aucChunk, sizeof(aucChunk));
        if (!uiRead)
            m_bEnded = true;
        m_kPulled.insert(m_kPulled.end(), aucChunk, aucChunk + uiRead);
    }
    return m_ulPos + _ulBytes <= m_kPulled.size();
}

bool NiImageInput::Read(void *_pvBuffer, ui64x _ulBytes)
{
    if (!Pull(_ulBytes))
        return false;
    // The buffer address is taken after Pull because growing the vector can move its storage.
    if (_ulBytes)
        std::memcpy(_pvBuffer, (m_pucMem ? m_pucMem : m_kPulled.data()) + m_ulPos, _ulBytes);
    m_ulPos += _ulBytes;
    return true;
}

bool NiImageInput::Skip(ui64x _ulBytes)
{
    if (!Pull(_ulBytes))
        return false;
    m_ulPos += _ulBytes;
    return true;
}

ui64x NiImageInput::ReadSome(void *_pvBuffer, ui64x _ulBytes)
{
    ui64x ulLeft = BytesLeft();
    if (_ulBytes > ulLeft)
        _ulBytes = ulLeft;
    Read(_pvBuffer, _ulBytes);
    return _ulBytes;
}

ui64x NiImageInput::BytesLeft()
{
    if (m_pucMem)
        return m_ulMemSize - m_ulPos;
    // Asks for more than any stream holds, so everything up to its end is pulled into memory. Half
    // of the 64-bit range is used so that adding the position does not wrap around.
    Pull(~0ull >> 1);
    return m_kPulled.size() - m_ulPos;
}

bool NiImageInput::ReadU16LE(ui16x &_rusValue)
{
    ui8x auc[2];
    if (!Read(auc, 2))
        return false;
    // The first byte is the low one: 0x34 0x12 gives 0x1234.
    _rusValue = ui16x(auc[0] | auc[1] << 8);
    return true;
}

bool NiImageInput::ReadU32LE(ui32x &_ruiValue)
{
    ui8x auc[4];
    if (!Read(auc, 4))
        return false;
    // Each byte is widened to unsigned before shifting; as a signed int, a top byte of 0x80 or
    // more would not fit after a shift by 24.
    _ruiValue = ui32x(auc[0]) | ui32x(auc[1]) << 8 | ui32x(auc[2]) << 16 | ui32x(auc[3]) << 24;
    return true;
}

bool NiImageInput::ReadU16BE(ui16x &_rusValue)
{
    ui8x auc[2];
    if (!Read(auc, 2))
        return false;
    _rusValue = ui16x(auc[0] << 8 | auc[1]);
    return true;
}

bool NiImageInput::ReadU32BE(ui32x &_ruiValue)
{
    ui8x auc[4];
    if (!Read(auc, 4))
        return false;
    _ruiValue = ui32x(auc[0]) << 24 | ui32x(auc[1]) << 16 | ui32x(auc[2]) << 8 | ui32x(auc[3]);
    return true;
}

bool NiPictureReader::ExtensionIs(const char *_pcExtension, const char *_pcWanted)
{
    return _pcExtension && strcasecmp(_pcExtension, _pcWanted) == 0;
}

// Reused data keeps its old pixels, so the caller has to overwrite every level. Reuse needs an
// exact level count, unlike the looser match in NiPictureConverter::ConvertPixels.
NiPixelDataPtr NiPictureReader::ReuseOrCreate(NiPixelData *_pkOptDest, ui32x _uiWidth, ui32x _uiHeight, const NiPixelLayout &_rkFormat, ui32x _uiLevels)
{
    if (_pkOptDest && _pkOptDest->GetWidth() == _uiWidth && _pkOptDest->GetHeight() == _uiHeight && _pkOptDest->GetPixelFormat() == _rkFormat &&
        _pkOptDest->GetNumMipmapLevels() == _uiLevels)
        return _pkOptDest;
    if (!NiPixelData::FitsCap(_rkFormat, _uiWidth, _uiHeight, _uiLevels))
        return nullptr;
    NiPixelDataPtr spData = new NiPixelData(_uiWidth, _uiHeight, _rkFormat, _uiLevels);
    // The NiPixelData constructor reports a refused size by staying empty, so the level count
    // shows whether storage was really set up.
    if (spData->GetNumMipmapLevels() != _uiLevels)
        return nullptr;
    return spData;
}
