// Small image files built in code for the reader tests: TGA, BMP, DDS, SGI byte writers and
// PNG through libpng's writer.
#pragma once
#include "engine/main/NiMemStream.h"
#include "engine/main/NiPictureReader.h"
#include <png.h>
#include <string>
#include <vector>

// Builds an image file in memory, one field at a time. Each writer returns the object itself, so a
// header can be chained in file order. The U writers put the low byte first and the B writers the
// high byte first, so one class serves both byte orders. The header functions below return a
// started buffer to which palette and pixel bytes can still be added, and ReadImage takes the
// finished string.
class ImageBytes
{
public:
    ImageBytes &U8(ui32x _uiValue)
    {
        // The cast keeps only the low eight bits, so a larger value is cut without an error.
        m_kBytes.push_back(char(_uiValue));
        return *this;
    }
    // 0x1234 is stored as 34 12; bits above the sixteenth are dropped.
    ImageBytes &U16(ui32x _uiValue) { return U8(_uiValue & 0xFF).U8(_uiValue >> 8 & 0xFF); }
    ImageBytes &U32(ui32x _uiValue) { return U16(_uiValue & 0xFFFF).U16(_uiValue >> 16); }
    ImageBytes &B16(ui32x _uiValue) { return U8(_uiValue >> 8 & 0xFF).U8(_uiValue & 0xFF); }
    // Both halves go through B16, so 0x01020304 is stored as 01 02 03 04.
    ImageBytes &B32(ui32x _uiValue) { return B16(_uiValue >> 16).B16(_uiValue & 0xFFFF); }
    ImageBytes &Raw(const std::vector<ui8x> &_kBytes)
    {
        m_kBytes.append(_kBytes.begin(), _kBytes.end());
        return *this;
    }
    ImageBytes &Zeros(ui32x _uiCount)
    {
        m_kBytes.append(_uiCount, '\0');
        return *this;
    }
    const std::string &Bytes() const { return m_kBytes; }

private:
    std::string m_kBytes;
};

// The TGA header: image type, pixel depth, size, descriptor, colour map.
inline ImageBytes TgaHeader(ui32x _uiType, ui32x _uiDepth, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiDescriptor = 0, ui32x _uiMapType = 0,
                            ui32x _uiMapFirst = 0, ui32x _uiMapLength = 0, ui32x _uiMapBits = 0)
{
    ImageBytes k;
    // The fields add up to 18 bytes. The leading 0 is the length of the image ID, so the colour
    // map or the pixels follow the header directly.
    k.U8(0).U8(_uiMapType).U8(_uiType).U16(_uiMapFirst).U16(_uiMapLength).U8(_uiMapBits).U16(0).U16(0).U16(_uiWidth).U16(_uiHeight).U8(_uiDepth).U8(
        _uiDescriptor);
    return k;
}

// The 54-byte BMP headers; rows follow.
inline ImageBytes BmpHeader(i32x _iWidth, i32x _iHeight, ui32x _uiBits, ui32x _uiColors = 0, ui32x _uiCompression = 0)
{
    ImageBytes k;
    // Only depths up to 8 bits have a palette. A colour count of 0 means the full table, so 4 bits
    // give 16 entries.
    ui32x uiPalette = _uiBits <= 8 ? (_uiColors ? _uiColors : 1u << _uiBits) : 0;
    // The last field is the offset of the pixels: a full 8-bit palette gives 54 + 256 * 4 = 1078.
    // The palette entries must be appended before the rows to make it true.
    k.U8('B').U8('M').U32(0).U16(0).U16(0).U32(54 + uiPalette * 4);
    // A negative height keeps its two's complement bits, so -2 is stored as 0xFFFFFFFE.
    k.U32(40).U32(ui32x(_iWidth)).U32(ui32x(_iHeight)).U16(1).U16(_uiBits).U32(_uiCompression).U32(0).U32(0).U32(0).U32(_uiColors).U32(0);
    return k;
}

// Field values for DdsHeader. The defaults describe a 4 by 4 image without mip levels or colour
// masks, so a caller sets only what differs.
struct DdsHeaderSpec
{
    ui32x m_uiWidth = 4, m_uiHeight = 4;
    ui32x m_uiFlags = 0x1007;
    ui32x m_uiDepth = 0;
    ui32x m_uiMipCount = 0;
    ui32x m_uiPfFlags = 4;
    ui32x m_uiFourCC = 0x31545844;
    ui32x m_uiBits = 0, m_auiMasks[4] = {};
    ui32x m_uiCaps1 = 0x1000, m_uiCaps2 = 0;
};

inline ImageBytes DdsHeader(const DdsHeaderSpec &_rk)
{
    ImageBytes k;
    // Height goes before width here, unlike the order in the struct. The size field of 124 leaves
    // out the first four bytes, so the whole header takes 128.
    k.U32(0x20534444).U32(124).U32(_rk.m_uiFlags).U32(_rk.m_uiHeight).U32(_rk.m_uiWidth).U32(0).U32(_rk.m_uiDepth).U32(_rk.m_uiMipCount).Zeros(44);
    k.U32(32).U32(_rk.m_uiPfFlags).U32(_rk.m_uiFourCC).U32(_rk.m_uiBits);
    for (ui32x uiMask : _rk.m_auiMasks)
        k.U32(uiMask);
    k.U32(_rk.m_uiCaps1).U32(_rk.m_uiCaps2).Zeros(12);
    return k;
}

inline ImageBytes SgiHeader(ui32x _uiStorage, ui32x _uiBpc, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiChannels)
{
    ImageBytes k;
    // The named fields take 12 bytes and the zeros fill the header up to its fixed 512.
    k.U8(0x01).U8(0xDA).U8(_uiStorage).U8(_uiBpc).B16(3).B16(_uiWidth).B16(_uiHeight).B16(_uiChannels).Zeros(512 - 12);
    return k;
}

// A PNG written by libpng: colour type, bit depth, rows (already packed), palette, tRNS.
inline std::string PngBytes(ui32x _uiWidth, ui32x _uiHeight, int _iColorType, int _iDepth, const std::vector<std::vector<ui8x>> &_kRows,
                            const std::vector<png_color> &_kPalette = {}, const std::vector<ui8x> &_kTrans = {})
{
    std::string kOut;
    png_structp pkPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pkInfo = png_create_info_struct(pkPng);
    // The lambda captures nothing, as libpng needs a plain function pointer; it reaches kOut
    // through the I/O pointer set here.
    png_set_write_fn(
        pkPng, &kOut, [](png_structp _pk, png_bytep _puc, png_size_t _ui) { static_cast<std::string *>(png_get_io_ptr(_pk))->append((const char *)_puc, _ui); },
        nullptr);
    png_set_IHDR(pkPng, pkInfo, _uiWidth, _uiHeight, _iDepth, _iColorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!_kPalette.empty())
        png_set_PLTE(pkPng, pkInfo, _kPalette.data(), int(_kPalette.size()));
    if (!_kTrans.empty())
        png_set_tRNS(pkPng, pkInfo, _kTrans.data(), int(_kTrans.size()), nullptr);
    png_write_info(pkPng, pkInfo);
    // libpng gets no row length, so each row must hold all the packed bytes for the width, and
    // there must be as many rows as the height.
    for (const std::vector<ui8x> &rkRow : _kRows)
        png_write_row(pkPng, rkRow.data());
    png_write_end(pkPng, nullptr);
    png_destroy_write_struct(&pkPng, &pkInfo);
    return kOut;
}

// Reads the bytes with the reader through a memory stream.
inline NiPixelDataPtr ReadImage(NiPictureReader &_rkReader, const std::string &_kBytes, NiPixelData *_pkOptDest = nullptr)
{
    NiMemStream kStream(_kBytes.data(), ui32x(_kBytes.size()));
    return _rkReader.ReadPictureFile(kStream, _pkOptDest);
}

inline std::vector<ui8x> LevelBytes(const NiPixelData *_pkData, ui32x _uiLevel = 0)
{
    const ui8x *puc = _pkData->GetPixels(_uiLevel);
    return std::vector<ui8x>(puc, puc + _pkData->GetSizeInBytes(_uiLevel));
}
