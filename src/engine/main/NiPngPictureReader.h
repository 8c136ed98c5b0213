// NiPngPictureReader: PNG files through libpng into RGBA32 (RGB and RGBA, 8 bits a channel)
// or PAL4/PAL8 (4- and 8-bit palette images); every other kind is refused.
#pragma once
#include "engine/main/NiPictureReader.h"
#include <vector>

class NiPngPictureReader : public NiPictureReader
{
public:
    enum RowKind
    {
        ROW_PAL4 = 0,
        ROW_PAL8 = 1,
        ROW_16 = 2,
        ROW_24 = 3,
        ROW_32 = 4,
    };

    bool AcceptsFile(const char *_pcExtension) override;
    NiPixelDataPtr ReadPictureFile(NiBinaryStream &_rkStream, NiPixelData *_pkOptDest) override;
    bool ReadPictureHeader(NiBinaryStream &_rkStream, ui32x &_ruiWidth, ui32x &_ruiHeight, NiPixelLayout &_rkFormat, bool &_rbMipmap,
                           ui32x &_ruiFaces) override;

private:
    bool ReadHeader(NiImageInput &_rkInput);
    void ConvertRow(const ui8x *_pucRow, ui8x *_pucPixels, ui32x _uiRow) const;

    ui8x m_ucColorType = 0;
    ui16x m_usWidth = 0;
    ui16x m_usHeight = 0;
    ui8x m_ucBitDepth = 0;
    ui8x m_ucBitsPerPixel = 0;
    ui8x m_ucRowKind = 0;
    bool m_bPalettized = false;
    NiPixelLayout m_kFormat;
    std::vector<NiPalette::PaletteEntry> m_kPalette;
    ui32x m_uiPaletteEntries = 0;
};
