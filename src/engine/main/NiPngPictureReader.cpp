// NiPngPictureReader: the header by hand, the body through libpng. The setjmp lives in small
// functions whose locals are plain data, so a libpng error jumps over nothing to destroy.
#include "engine/main/NiPngPictureReader.h"
#include <png.h>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace
{
// Deflate cannot expand data more than about 1032 times.
constexpr ui64x PNG_MAX_RATIO = 1100;

// State shared between ReadPictureFile and the two setjmp functions. It lives in the caller's
// frame, so a jump out of libpng leaves it intact. The palette and transparency pointers refer to
// memory libpng owns and last only until the read struct is destroyed.
struct PngDecode
{
    NiImageInput *m_pkInput;
    png_structp m_pkPng;
    png_infop m_pkInfo;
    png_uint_32 m_uiWidth;
    png_uint_32 m_uiHeight;
    int m_iBitDepth;
    int m_iColorType;
    png_colorp m_pkPalette;
    int m_iPaletteEntries;
    png_bytep m_pucTrans;
    int m_iTrans;
    png_size_t m_uiRowBytes;
    png_bytepp m_ppucRows;
};

void fn_vPngRead(png_structp _pkPng, png_bytep _pucData, png_size_t _uiLength)
{
    NiImageInput *pkInput = static_cast<NiImageInput *>(png_get_io_ptr(_pkPng));
    // A short read must not return to libpng as if the buffer were filled; png_error leaves
    // through fn_vPngError.
    if (!pkInput->Read(_pucData, _uiLength))
        png_error(_pkPng, "short");
}

void fn_vPngError(png_structp _pkPng, png_const_charp)
{
    // libpng requires that an error handler never returns. The jump lands in whichever of the two
    // functions below is running.
    png_longjmp(_pkPng, 1);
}

void fn_vPngWarning(png_structp, png_const_charp)
{
}

bool fn_bPngReadInfo(PngDecode *_pkDecode)
{
    // Each function sets its own jump point, since a jump buffer is dead once the function that
    // called setjmp has returned.
    if (setjmp(png_jmpbuf(_pkDecode->m_pkPng)))
        return false;
    png_set_read_fn(_pkDecode->m_pkPng, _pkDecode->m_pkInput, &fn_vPngRead);
    png_read_info(_pkDecode->m_pkPng, _pkDecode->m_pkInfo);
    png_get_IHDR(_pkDecode->m_pkPng, _pkDecode->m_pkInfo, &_pkDecode->m_uiWidth, &_pkDecode->m_uiHeight, &_pkDecode->m_iBitDepth,
                 &_pkDecode->m_iColorType, nullptr, nullptr, nullptr);
    // The counts stay 0 when a chunk is absent; the palette loop and the alpha flag depend on
    // that.
    _pkDecode->m_iPaletteEntries = 0;
    _pkDecode->m_iTrans = 0;
    if (png_get_valid(_pkDecode->m_pkPng, _pkDecode->m_pkInfo, PNG_INFO_PLTE))
        png_get_PLTE(_pkDecode->m_pkPng, _pkDecode->m_pkInfo, &_pkDecode->m_pkPalette, &_pkDecode->m_iPaletteEntries);
    if (png_get_valid(_pkDecode->m_pkPng, _pkDecode->m_pkInfo, PNG_INFO_tRNS))
        png_get_tRNS(_pkDecode->m_pkPng, _pkDecode->m_pkInfo, &_pkDecode->m_pucTrans, &_pkDecode->m_iTrans, nullptr);
    // png_read_image turns the interlace handling on itself when the file needs it.
    _pkDecode->m_uiRowBytes = png_get_rowbytes(_pkDecode->m_pkPng, _pkDecode->m_pkInfo);
    return true;
}

bool fn_bPngReadRows(PngDecode *_pkDecode)
{
    if (setjmp(png_jmpbuf(_pkDecode->m_pkPng)))
        return false;
    png_read_image(_pkDecode->m_pkPng, _pkDecode->m_ppucRows);
    return true;
}
} // namespace

bool NiPngPictureReader::AcceptsFile(const char *_pcExtension)
{
    return ExtensionIs(_pcExtension, ".png");
}

// Walks the first 33 bytes: signature 8, length 4, type 4, size 8, fields 5, checksum 4. It
// overwrites the reader's members, so both callers hold the lock.
bool NiPngPictureReader::ReadHeader(NiImageInput &_rkInput)
{
    ui8x aucSignature[8];
    ui32x uiLength, uiWidth, uiHeight;
    char acType[4];
    if (!_rkInput.Read(aucSignature, 8) || !_rkInput.ReadU32BE(uiLength) || !_rkInput.Read(acType, 4))
        return false;
    if (std::memcmp(acType, "IHDR", 4) != 0)
        return false;
    ui8x aucFields[5];
    if (!_rkInput.ReadU32BE(uiWidth) || !_rkInput.ReadU32BE(uiHeight) || !_rkInput.Read(aucFields, 5) || !_rkInput.Skip(4))
        return false;
    // The reader keeps sizes in 16 bits.
    if (!uiWidth || !uiHeight || uiWidth > 0xFFFF || uiHeight > 0xFFFF)
        return false;
    m_usWidth = ui16x(uiWidth);
    m_usHeight = ui16x(uiHeight);
    m_ucBitDepth = aucFields[0];
    m_ucColorType = aucFields[1];
    m_bPalettized = false;
    switch (m_ucColorType)
    {
    case 0:
    case 2:
        // Grey types are counted as if expanded to colour, but the check below refuses them
        // anyway.
        m_ucBitsPerPixel = ui8x(3 * m_ucBitDepth);
        break;
    case 3:
        m_ucBitsPerPixel = m_ucBitDepth;
        m_bPalettized = true;
        break;
    case 4:
    case 6:
        m_ucBitsPerPixel = ui8x(4 * m_ucBitDepth);
        break;
    default:
        return false;
    }
    // Only the kinds whose rows the conversions fit: RGB and RGBA of 8 bits a channel,
    // 4- and 8-bit palettes.
    bool bFits = (m_ucColorType == 2 && m_ucBitDepth == 8) || (m_ucColorType == 6 && m_ucBitDepth == 8) ||
                 (m_ucColorType == 3 && (m_ucBitDepth == 4 || m_ucBitDepth == 8));
    if (!bFits)
        return false;
    // Only 4, 8, 24 and 32 bits get this far, so the default means 32.
    switch (m_ucBitsPerPixel)
    {
    case 4:
        m_ucRowKind = ROW_PAL4;
        break;
    case 8:
        m_ucRowKind = ROW_PAL8;
        break;
    case 24:
        m_ucRowKind = ROW_24;
        break;
    default:
        m_ucRowKind = ROW_32;
        break;
    }
    // RGB files also become RGBA32; ConvertRow adds the fourth byte.
    if (!m_bPalettized)
        m_kFormat = NiPixelLayout::RGBA32;
    else
        m_kFormat = m_ucBitDepth == 4 ? NiPixelLayout::PAL4 : NiPixelLayout::PAL8;
    return true;
}

bool NiPngPictureReader::ReadPictureHeader(NiBinaryStream &_rkStream, ui32x &_ruiWidth, ui32x &_ruiHeight, NiPixelLayout &_rkFormat,
                                           bool &_rbMipmap, ui32x &_ruiFaces)
{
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

void NiPngPictureReader::ConvertRow(const ui8x *_pucRow, ui8x *_pucPixels, ui32x _uiRow) const
{
    ui32x uiWidth = m_usWidth;
    switch (m_ucRowKind)
    {
    case ROW_PAL4:
    {
        // Nibbles run on from row to row, so odd widths keep every pixel.
        ui32x uiPixel = _uiRow * uiWidth;
        for (ui32x x = 0; x < uiWidth; x++, uiPixel++)
        {
            // PNG keeps the left pixel in the high nibble, while the destination keeps the even
            // pixel in the low one.
            ui8x ucIndex = x & 1 ? _pucRow[x / 2] & 0xF : _pucRow[x / 2] >> 4;
            ui8x &rucByte = _pucPixels[uiPixel / 2];
            // Replaces one nibble and keeps its neighbour, which may belong to the previous row.
            // At width 3, row 1 starts at pixel 3, the high half of byte 1, whose low half is row
            // 0's last pixel.
            rucByte = uiPixel & 1 ? ui8x((rucByte & 0xF0) | ucIndex) : ui8x((rucByte & 0x0F) | ucIndex << 4);
        }
        break;
    }
    case ROW_PAL8:
        std::memcpy(_pucPixels + size_t(_uiRow) * uiWidth, _pucRow, uiWidth);
        break;
    case ROW_24:
    {
        ui8x *pucDst = _pucPixels + size_t(_uiRow) * uiWidth * 4;
        for (ui32x x = 0; x < uiWidth; x++)
        {
            pucDst[x * 4] = _pucRow[x * 3];
            pucDst[x * 4 + 1] = _pucRow[x * 3 + 1];
            pucDst[x * 4 + 2] = _pucRow[x * 3 + 2];
            pucDst[x * 4 + 3] = 255;
        }
        break;
    }
    default:
        std::memcpy(_pucPixels + size_t(_uiRow) * uiWidth * 4, _pucRow, size_t(uiWidth) * 4);
        break;
    }
}

NiPixelDataPtr NiPngPictureReader::ReadPictureFile(NiBinaryStream &_rkStream, NiPixelData *_pkOptDest)
{
    // The header fields and the palette buffer are the reader's: reads through one reader
    // take turns.
    NiCriticalSectionLock kLock(m_kReadLock);
    NiImageInput kInput(_rkStream);
    if (!ReadHeader(kInput))
        return nullptr;
    // libpng parses the file again from its signature, and the byte count taken next then covers
    // the whole file.
    kInput.Rewind();
    ui64x ulLeft = kInput.BytesLeft();

    PngDecode kDecode = {};
    kDecode.m_pkInput = &kInput;
    kDecode.m_pkPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &fn_vPngError, &fn_vPngWarning);
    if (!kDecode.m_pkPng)
        return nullptr;
    kDecode.m_pkInfo = png_create_info_struct(kDecode.m_pkPng);
    NiPixelDataPtr spResult;
    std::vector<ui8x> kImage;
    std::vector<png_bytep> kRows;
    bool bGood = kDecode.m_pkInfo && fn_bPngReadInfo(&kDecode);
    // The buffers and conversions below are sized from the members, so libpng's own reading of the
    // header must agree with them.
    bGood = bGood && kDecode.m_uiWidth == m_usWidth && kDecode.m_uiHeight == m_usHeight && kDecode.m_iBitDepth == m_ucBitDepth &&
            kDecode.m_iColorType == m_ucColorType;
    ui64x ulRaw = ui64x(kDecode.m_uiRowBytes) * m_usHeight;
    // Checked before anything is allocated: 1,000 bytes of file allow at most 1,100,000 raw bytes.
    // FitsCap tests the converted size too, which can be larger: 9000 x 9000 RGB is 243,000,000
    // bytes raw but 324,000,000 as RGBA32, and is refused.
    bGood = bGood && kDecode.m_uiRowBytes && ulRaw <= NiPixelData::MAX_PIXEL_BYTES && ulRaw <= ulLeft * PNG_MAX_RATIO &&
            NiPixelData::FitsCap(m_kFormat, m_usWidth, m_usHeight, 1);
    if (bGood)
    {
        kImage.resize(ulRaw);
        kRows.resize(m_usHeight);
        // The rows point into one block, so kImage must not be resized from here on.
        for (ui32x y = 0; y < m_usHeight; y++)
            kRows[y] = kImage.data() + size_t(y) * kDecode.m_uiRowBytes;
        kDecode.m_ppucRows = kRows.data();
        bGood = fn_bPngReadRows(&kDecode);
    }
    if (bGood && m_bPalettized)
    {
        m_uiPaletteEntries = ui32x(kDecode.m_iPaletteEntries);
        // The buffer only grows and is kept between reads; m_uiPaletteEntries, not its size, says
        // how many entries belong to this image.
        if (m_kPalette.size() < m_uiPaletteEntries)
            m_kPalette.resize(m_uiPaletteEntries);
        for (ui32x i = 0; i < m_uiPaletteEntries; i++)
        {
            const png_color &rkColor = kDecode.m_pkPalette[i];
            m_kPalette[i] = {rkColor.red, rkColor.green, rkColor.blue, 255};
            // The transparency list may be shorter than the palette: with 10 alphas for 256
            // colours, entries 10 to 255 stay at 255.
            if (i < ui32x(kDecode.m_iTrans))
                m_kPalette[i].m_ucAlpha = kDecode.m_pucTrans[i];
        }
    }
    bool bAlpha = kDecode.m_iTrans > 0;
    // Frees the palette and transparency arrays, so they are copied above. Failed decodes pass
    // here too, and the info struct may be null if its creation failed.
    png_destroy_read_struct(&kDecode.m_pkPng, kDecode.m_pkInfo ? &kDecode.m_pkInfo : nullptr, nullptr);
    if (!bGood)
        return nullptr;

    // The caller's pixel data is first touched here, after the whole file has decoded, so a broken
    // file leaves it as it was.
    NiPixelDataPtr spData = ReuseOrCreate(_pkOptDest, m_usWidth, m_usHeight, m_kFormat);
    if (!spData)
        return nullptr;
    if (m_bPalettized)
        spData->SetPalette(new NiPalette(bAlpha, m_uiPaletteEntries, m_kPalette.data()));
    for (ui32x y = 0; y < m_usHeight; y++)
        ConvertRow(kRows[y], spData->GetPixels(0), y);
    // Raises the revision number, which tells a reused image's new content from its old.
    spData->MarkAsChanged();
    return spData;
}
