// The image readers of the file-reading converter: TGA, BMP, DDS and SGI, each keeping the
// last header it read for its file read, under its own lock.
#pragma once
#include "engine/main/NiPictureReader.h"

// Turns TGA, BMP, DDS and SGI streams into NiPixelData behind the common NiPictureReader
// interface. A caller can match a file by extension, ask for its header values alone or read the
// whole picture. In the BMP, DDS and SGI readers both reads take the lock, run the private
// ReadHeader on the stream they are given and work from the members it fills, so neither call
// depends on the other having come first. Those members mean something only after ReadHeader has
// returned true.
class NiTgaPictureReader : public NiPictureReader
{
public:
    bool AcceptsFile(const char *_pcExtension) override;
    NiPixelDataPtr ReadPictureFile(NiBinaryStream &_rkStream, NiPixelData *_pkOptDest) override;
    bool ReadPictureHeader(NiBinaryStream &_rkStream, ui32x &_ruiWidth, ui32x &_ruiHeight, NiPixelLayout &_rkFormat, bool &_rbMipmap,
                           ui32x &_ruiFaces) override;

private:
    bool ReadHeader(NiImageInput &_rkInput);

    ui8x m_ucIDLength = 0;
    ui8x m_ucColorMapType = 0;
    ui8x m_ucImageType = 0;
    ui16x m_usColorMapFirst = 0;
    ui16x m_usColorMapLength = 0;
    ui8x m_ucColorMapBits = 0;
    ui16x m_usWidth = 0;
    ui16x m_usHeight = 0;
    ui8x m_ucPixelDepth = 0;
    ui8x m_ucDescriptor = 0;
    bool m_bAlpha = false;
    NiPixelLayout m_kFormat;
};

class NiBMPReader : public NiPictureReader
{
public:
    bool AcceptsFile(const char *_pcExtension) override;
    NiPixelDataPtr ReadPictureFile(NiBinaryStream &_rkStream, NiPixelData *_pkOptDest) override;
    bool ReadPictureHeader(NiBinaryStream &_rkStream, ui32x &_ruiWidth, ui32x &_ruiHeight, NiPixelLayout &_rkFormat, bool &_rbMipmap,
                           ui32x &_ruiFaces) override;

private:
    bool ReadHeader(NiImageInput &_rkInput);

    // Counted from the start of the file, not from the end of the headers.
    ui32x m_uiDataOffset = 0;
    ui32x m_uiWidth = 0;
    ui32x m_uiHeight = 0;
    bool m_bTopDown = false;
    ui16x m_usBitCount = 0;
    // Never zero for an accepted 4-bit or 8-bit picture, but it may exceed 256.
    ui32x m_uiColorsUsed = 0;
    NiPixelLayout m_kFormat;
};

class NiDDSReader : public NiPictureReader
{
public:
    bool AcceptsFile(const char *_pcExtension) override;
    NiPixelDataPtr ReadPictureFile(NiBinaryStream &_rkStream, NiPixelData *_pkOptDest) override;
    bool ReadPictureHeader(NiBinaryStream &_rkStream, ui32x &_ruiWidth, ui32x &_ruiHeight, NiPixelLayout &_rkFormat, bool &_rbMipmap,
                           ui32x &_ruiFaces) override;

private:
    bool ReadHeader(NiImageInput &_rkInput);

    ui32x m_uiWidth = 0;
    ui32x m_uiHeight = 0;
    ui32x m_uiLevels = 1;
    bool m_bMipmap = false;
    // Zero for block-compressed pictures, which have no use for the masks.
    ui32x m_uiBitCount = 0;
    // Red, green, blue, alpha. A block-compressed file leaves the previous values in place.
    ui32x m_auiMasks[4] = {};
    NiPixelLayout m_kFileFormat;
    NiPixelLayout m_kFormat;
};

class NiSGIReader : public NiPictureReader
{
public:
    bool AcceptsFile(const char *_pcExtension) override;
    NiPixelDataPtr ReadPictureFile(NiBinaryStream &_rkStream, NiPixelData *_pkOptDest) override;
    bool ReadPictureHeader(NiBinaryStream &_rkStream, ui32x &_ruiWidth, ui32x &_ruiHeight, NiPixelLayout &_rkFormat, bool &_rbMipmap,
                           ui32x &_ruiFaces) override;

private:
    bool ReadHeader(NiImageInput &_rkInput);

    // 0 for plain rows, 1 for run-length rows found through the offset tables.
    ui8x m_ucStorage = 0;
    ui8x m_ucBytesPerChannel = 1;
    ui16x m_usWidth = 0;
    ui16x m_usHeight = 0;
    ui16x m_usChannels = 0;
    NiPixelLayout m_kFormat;
};
