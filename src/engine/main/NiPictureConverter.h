// NiPictureConverter: the process-wide image converter's base (reads NIF images only and
// converts only between identical formats), the platform sub-directory rule for file names,
// and the texture format preferences the converters map to pixel formats.
#pragma once
#include "engine/main/NiPixelData.h"
#include "engine/main/NiRefObject.h"
#include "engine/main/NifPictureReader.h"

// A texture's format preferences: pixel layout, mipmap mode, alpha format.
struct NiTextureFormatPrefs
{
    enum PixelLayout
    {
        PALETTIZED_8 = 0,
        HIGH_COLOR_16 = 1,
        TRUE_COLOR_32 = 2,
        COMPRESSED = 3,
        BUMPMAP = 4,
        PALETTIZED_4 = 5,
        PIX_DEFAULT = 6,
    };
    enum MipMapFlag
    {
        NO = 0,
        YES = 1,
        MIP_DEFAULT = 2,
    };
    enum AlphaFormat
    {
        NONE = 0,
        BINARY = 1,
        SMOOTH = 2,
        ALPHA_DEFAULT = 3,
    };
    ui32x m_ePixelLayout = PIX_DEFAULT;
    ui32x m_eMipMapped = MIP_DEFAULT;
    ui32x m_eAlphaFmt = ALPHA_DEFAULT;
};

class NiPictureConverter : public NiRefObject
{
public:
    NiPictureConverter() = default;
    // Frees the platform sub-directory.
    ~NiPictureConverter() override;

    virtual bool ReadPictureInfo(const char *_pcFileName, NiPixelLayout &_rkFormat, bool &_rbMipmap, ui32x &_ruiWidth, ui32x &_ruiHeight);
    virtual NiPixelDataPtr ReadPicture(const char *_pcFileName, NiPixelData *_pkOptDest);
    // Identical formats only.
    virtual bool CanConvertPixels(const NiPixelLayout &_rkSource, const NiPixelLayout &_rkDest) const;
    virtual NiPixelDataPtr ConvertPixels(NiPixelData *_pkSource, const NiPixelLayout &_rkDestFormat, NiPixelData *_pkOptDest, bool _bMipmap);

    static NiPictureConverter *GetPictureConverter();
    static void SetPictureConverter(NiPictureConverter *_pkConverter);

    // A new string (delete[]): the path with the platform sub-directory inserted after its
    // directory when one is set, else a copy.
    static char *ToPlatformFileName(const char *_pcPath);
    static void SetPlatformSubDir(const char *_pcSubDir);
    static const char *GetPlatformSubDir();

    // The extension of a file name with its dot ("" when none).
    static void GetExtension(const char *_pcFileName, char *_pcExt, ui32x _uiSize);

protected:
    NifPictureReader m_kNifReader;
};

typedef NiPointer<NiPictureConverter> NiPictureConverterPtr;
