// NiTgaPictureReader: uncompressed and run-length TGA files (colour-mapped, true colour and
// grey) into RGB24, RGBA32 or palettised pixel data. Indices outside the colour map become 0.
#include "engine/main/NiImageReaders.h"
#include <cstring>

namespace
{
// Upper limit for first index plus length of a colour map, and the size of the local entry array
// in ReadPictureFile.
constexpr ui32x TGA_MAX_COLORMAP = 16382;

// Spreads a little-endian 5-5-5 pixel over three bytes, red first. The five bits land at the top
// of each byte and the low three stay 0, so 0x7FFF gives 248, 248, 248. The top bit of the word is
// ignored.
void fn_v1555(const ui8x *_pucSrc, ui8x *_pucDst)
{
    ui8x ucLow = _pucSrc[0], ucHigh = _pucSrc[1];
    _pucDst[0] = ui8x((ucHigh & 0x7C) << 1);
    _pucDst[1] = ui8x(((ucLow >> 2) & 0x38) | (ucHigh << 6));
    _pucDst[2] = ui8x(ucLow << 3);
}

// Pulls source units (one pixel, or one byte of two 4-bit indices) through raw or
// run-length packets; a packet carries over from one row to the next.
class TgaUnits
{
public:
    TgaUnits(NiImageInput &_rkInput, ui32x _uiUnitBytes, bool _bRle) : m_rkInput(_rkInput), m_uiUnitBytes(_uiUnitBytes), m_bRle(_bRle) {}
    bool Next(ui8x *_pucUnit)
    {
        if (!m_bRle)
            return m_rkInput.Read(_pucUnit, m_uiUnitBytes);
        if (!m_uiPending)
        {
            ui8x ucHeader;
            if (!m_rkInput.ReadU8(ucHeader))
                return false;
            m_bRun = (ucHeader & 0x80) != 0;
            // Both packet kinds hold 1 to 128 units: run header 0x83 is 131 - 127 = 4 repeats, raw
            // header 0x03 is 3 + 1 = 4 separate units.
            m_uiPending = m_bRun ? ucHeader - 127u : ucHeader + 1u;
            // A run stores its unit once, right after the header; it is kept so later calls can
            // repeat it without reading.
            if (m_bRun && !m_rkInput.Read(m_aucRun, m_uiUnitBytes))
                return false;
        }
        m_uiPending--;
        if (m_bRun)
        {
            std::memcpy(_pucUnit, m_aucRun, m_uiUnitBytes);
            return true;
        }
        return m_rkInput.Read(_pucUnit, m_uiUnitBytes);
    }

private:
    NiImageInput &m_rkInput;
    ui32x m_uiUnitBytes;
    bool m_bRle;
    ui32x m_uiPending = 0;
    bool m_bRun = false;
    ui8x m_aucRun[4] = {};
};
} // namespace

bool NiTgaPictureReader::AcceptsFile(const char *_pcExtension)
{
    return ExtensionIs(_pcExtension, ".tga") || ExtensionIs(_pcExtension, ".targa");
}

// Fills the member fields and picks the output format, leaving the stream just past the id text,
// where the colour map or the pixels begin.
bool NiTgaPictureReader::ReadHeader(NiImageInput &_rkInput)
{
    ui8x auc[18];
    if (!_rkInput.Read(auc, sizeof(auc)))
        return false;
    m_ucIDLength = auc[0];
    m_ucColorMapType = auc[1];
    m_ucImageType = auc[2];
    m_usColorMapFirst = ui16x(auc[3] | auc[4] << 8);
    m_usColorMapLength = ui16x(auc[5] | auc[6] << 8);
    m_ucColorMapBits = auc[7];
    m_usWidth = ui16x(auc[12] | auc[13] << 8);
    m_usHeight = ui16x(auc[14] | auc[15] << 8);
    m_ucPixelDepth = auc[16];
    m_ucDescriptor = auc[17];
    ui8x ucKind = m_ucImageType & 7;
    // Clearing only the run-length bit leaves kinds 1 to 3, so types 1 to 3 and 9 to 11 pass.
    // Testing the low three bits alone would also let 17 through.
    if ((m_ucImageType & ~8) < 1 || (m_ucImageType & ~8) > 3)
        return false;
    bool bMapped = ucKind == 1;
    switch (m_ucPixelDepth)
    {
    case 4:
        if (!bMapped)
            return false;
        break;
    case 8:
    case 15:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false;
    }
    // A mapped picture takes its alpha from the colour map entries, so their width counts there,
    // not that of the indices.
    m_bAlpha = (bMapped ? m_ucColorMapBits : m_ucPixelDepth) == 32;
    // Mapped pictures with indices of 15 bits or more are expanded to direct colour. Smaller
    // indices stay palettised, with four bits per pixel only if the map has exactly 16 entries.
    if (!bMapped || m_ucPixelDepth >= 15)
        m_kFormat = m_bAlpha ? NiPixelLayout::RGBA32 : NiPixelLayout::RGB24;
    else if (m_usColorMapLength == 16)
        m_kFormat = m_bAlpha ? NiPixelLayout::PALA4 : NiPixelLayout::PAL4;
    else
        m_kFormat = m_bAlpha ? NiPixelLayout::PALA8 : NiPixelLayout::PAL8;
    return _rkInput.Skip(m_ucIDLength);
}

bool NiTgaPictureReader::ReadPictureHeader(NiBinaryStream &_rkStream, ui32x &_ruiWidth, ui32x &_ruiHeight, NiPixelLayout &_rkFormat,
                                           bool &_rbMipmap, ui32x &_ruiFaces)
{
    // The header fields are members shared by both read methods, so the lock must cover their use
    // as well as the parsing.
    NiCriticalSectionLock kLock(m_kReadLock);
    NiImageInput kInput(_rkStream);
    if (!ReadHeader(kInput))
        return false;
    _ruiWidth = m_usWidth;
    _ruiHeight = m_usHeight;
    _rkFormat = m_kFormat;
    _rbMipmap = false;
    _ruiFaces = 1;
    return true;
}

// Works in file order: header, colour map, a size check, then pixel units row by row. Null is
// returned on failure, and a reused destination may by then hold some new rows.
NiPixelDataPtr NiTgaPictureReader::ReadPictureFile(NiBinaryStream &_rkStream, NiPixelData *_pkOptDest)
{
    NiCriticalSectionLock kLock(m_kReadLock);
    NiImageInput kInput(_rkStream);
    if (!ReadHeader(kInput))
        return nullptr;
    bool bMapped = (m_ucImageType & 7) == 1;
    bool bRle = (m_ucImageType & 8) != 0;
    ui32x uiWidth = m_usWidth, uiHeight = m_usHeight;

    // The colour map, read whenever the file has one.
    NiPalettePtr spPalette;
    // Even a true-colour file may carry a map; reading it moves the stream on to the pixels.
    if (m_ucColorMapType)
    {
        if (ui32x(m_usColorMapLength) + m_usColorMapFirst > TGA_MAX_COLORMAP)
            return nullptr;
        ui32x uiEntryBytes;
        switch (m_ucColorMapBits)
        {
        case 8:
            uiEntryBytes = 1;
            break;
        case 15:
        case 16:
            uiEntryBytes = 2;
            break;
        case 24:
            uiEntryBytes = 3;
            break;
        case 32:
            uiEntryBytes = 4;
            break;
        default:
            return nullptr;
        }
        // Checking the whole map up front is why the reads in the loop go untested.
        if (kInput.BytesLeft() < ui64x(uiEntryBytes) * m_usColorMapLength)
            return nullptr;
        NiPalette::PaletteEntry akEntries[TGA_MAX_COLORMAP];
        for (ui32x i = 0; i < m_usColorMapLength; i++)
        {
            ui8x auc[4];
            kInput.Read(auc, uiEntryBytes);
            NiPalette::PaletteEntry &rkEntry = akEntries[i];
            rkEntry.m_ucAlpha = 255;
            // The two-byte case writes through the red field and needs green and blue to follow it
            // directly.
            if (uiEntryBytes == 1)
                rkEntry.m_ucRed = rkEntry.m_ucGreen = rkEntry.m_ucBlue = auc[0];
            else if (uiEntryBytes == 2)
                fn_v1555(auc, &rkEntry.m_ucRed);
            else
            {
                rkEntry.m_ucRed = auc[2];
                rkEntry.m_ucGreen = auc[1];
                rkEntry.m_ucBlue = auc[0];
                if (uiEntryBytes == 4)
                    rkEntry.m_ucAlpha = auc[3];
            }
        }
        spPalette = new NiPalette(m_bAlpha, m_usColorMapLength, akEntries);
    }
    // An index outside the map falls back to entry 0, so at least one entry must exist.
    if (bMapped && (!spPalette || !spPalette->GetNumEntries()))
        return nullptr;

    // Depths round up to whole bytes, so 15 bits take 2. At four bits a unit is a byte with two
    // pixels, and a row of 5 pixels takes 3 units.
    ui32x uiUnitBytes = m_ucPixelDepth == 4 ? 1 : (m_ucPixelDepth + 7) / 8;
    ui32x uiUnitsPerRow = m_ucPixelDepth == 4 ? (uiWidth + 1) / 2 : uiWidth;
    ui64x ulUnits = ui64x(uiUnitsPerRow) * uiHeight;
    // For run-length data this is the least possible size, one packet per 128 units: 256 x 256 at
    // 24 bits needs at least 512 * 4 = 2048 bytes. It rejects impossible dimensions before pixels
    // are allocated; later shortages show up in Next.
    ui64x ulNeeded = bRle ? (ulUnits + 127) / 128 * (1 + uiUnitBytes) : ulUnits * uiUnitBytes;
    if (!uiWidth || !uiHeight || kInput.BytesLeft() < ulNeeded)
        return nullptr;
    NiPixelDataPtr spData = ReuseOrCreate(_pkOptDest, uiWidth, uiHeight, m_kFormat);
    if (!spData)
        return nullptr;

    ui8x *pucPixels = spData->GetPixels(0);
    ui32x uiStride = spData->GetPixelStride();
    bool bNibbles = m_kFormat.GetBitsPerPixel() == 4;
    // Four-bit indices are OR-ed in, so old bits in the buffer must be cleared first.
    if (bNibbles)
        std::memset(pucPixels, 0, spData->GetSizeInBytes(0));
    const NiPalette::PaletteEntry *pkMap = spPalette ? spPalette->GetEntries() : nullptr;
    ui32x uiMapLength = spPalette ? spPalette->GetNumEntries() : 0;
    // Makes file indices relative to the map: with first index 16 and 16 entries, 20 becomes 4,
    // while 3 and 40 become 0.
    auto fn_uiIndex = [&](ui32x _uiValue) -> ui32x {
        return _uiValue >= m_usColorMapFirst && _uiValue - m_usColorMapFirst < uiMapLength ? _uiValue - m_usColorMapFirst : 0;
    };
    auto fn_vPutIndex = [&](ui32x _uiPixel, ui32x _uiIndex) {
        // Even pixels use the high half: indices 9 and 3 at pixels 4 and 5 make byte 2 0x93.
        if (bNibbles)
            pucPixels[_uiPixel / 2] |= ui8x((_uiIndex & 0xF) << (_uiPixel & 1 ? 0 : 4));
        else
            pucPixels[_uiPixel] = ui8x(_uiIndex);
    };

    // Created outside the row loop because a packet may continue into the next row.
    TgaUnits kUnits(kInput, uiUnitBytes, bRle);
    bool bTopDown = (m_ucDescriptor & 0x20) != 0;
    for (ui32x uiRow = 0; uiRow < uiHeight; uiRow++)
    {
        ui32x uiY = bTopDown ? uiRow : uiHeight - 1 - uiRow;
        ui32x uiPixel = uiY * uiWidth;
        for (ui32x uiUnit = 0; uiUnit < uiUnitsPerRow; uiUnit++)
        {
            ui8x auc[4];
            if (!kUnits.Next(auc))
                return nullptr;
            if (m_ucPixelDepth == 4)
            {
                fn_vPutIndex(uiPixel++, fn_uiIndex(auc[0] >> 4));
                // In an odd-width row the last low half is padding; at width 5, unit 2 yields only
                // pixel 4.
                if (2 * uiUnit + 1 < uiWidth)
                    fn_vPutIndex(uiPixel++, fn_uiIndex(auc[0] & 0xF));
                continue;
            }
            if (bMapped && m_ucPixelDepth == 8)
            {
                fn_vPutIndex(uiPixel++, fn_uiIndex(auc[0]));
                continue;
            }
            ui8x *pucDst = pucPixels + size_t(uiPixel++) * uiStride;
            if (bMapped)
            {
                const NiPalette::PaletteEntry &rkEntry = pkMap[fn_uiIndex(ui32x(auc[0] | auc[1] << 8))];
                pucDst[0] = rkEntry.m_ucRed;
                pucDst[1] = rkEntry.m_ucGreen;
                pucDst[2] = rkEntry.m_ucBlue;
                if (uiStride == 4)
                    pucDst[3] = rkEntry.m_ucAlpha;
                continue;
            }
            switch (m_ucPixelDepth)
            {
            case 8:
                pucDst[0] = pucDst[1] = pucDst[2] = auc[0];
                break;
            case 15:
            case 16:
                fn_v1555(auc, pucDst);
                break;
            default:
                // The file stores blue, green, red, so the order is reversed.
                pucDst[0] = auc[2];
                pucDst[1] = auc[1];
                pucDst[2] = auc[0];
                if (m_ucPixelDepth == 32)
                    pucDst[3] = auc[3];
                break;
            }
        }
    }
    // Only index pixels need the palette; wider mapped pixels were already resolved to colours.
    if (bMapped && m_ucPixelDepth < 15)
        spData->SetPalette(spPalette);
    spData->MarkAsChanged();
    return spData;
}
