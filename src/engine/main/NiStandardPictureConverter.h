// NiStandardPictureConverter: the file-reading converter: a list of image readers (BMP, DDS,
// SGI, TGA, NIF), conversions between the uncompressed formats, mipmap chains, bump maps
// from height maps, alpha scaling and the format tables for texture preferences.
#pragma once
#include "engine/main/NiDXTDecompressor.h"
#include "engine/main/NiPictureConverter.h"
#include <vector>

class NiStandardPictureConverter : public NiPictureConverter
{
public:
    // The closest-format tables.
    enum TableKind
    {
        TABLE_SOURCE = 0,
        TABLE_ONE = 1,
        TABLE_TWO = 2,
        TABLE_THREE = 3,
    };

    NiStandardPictureConverter();
    ~NiStandardPictureConverter() override;

    bool ReadPictureInfo(const char *_pcFileName, NiPixelLayout &_rkFormat, bool &_rbMipmap, ui32x &_ruiWidth, ui32x &_ruiHeight) override;
    NiPixelDataPtr ReadPicture(const char *_pcFileName, NiPixelData *_pkOptDest) override;
    bool CanConvertPixels(const NiPixelLayout &_rkSource, const NiPixelLayout &_rkDest) const override;
    NiPixelDataPtr ConvertPixels(NiPixelData *_pkSource, const NiPixelLayout &_rkDestFormat, NiPixelData *_pkOptDest, bool _bMipmap) override;

    virtual bool IsAnImageFile(const char *_pcFileName);
    virtual bool CanUseFormat(const NiPixelLayout &_rkFormat) const;
    virtual bool HasAlpha(const NiPixelLayout &_rkFormat) const;
    virtual bool IsOpaque(const NiPixelLayout &_rkFormat) const;
    // RGB24 (opaque sources) or RGBA32 (alpha sources) with every level; null for others.
    virtual NiPixelDataPtr BuildMipmapLevels(NiPixelData *_pkSource, NiPixelData *_pkOptDest);
    // File names ended by an empty (or null) entry; level 0 may be given already read.
    virtual NiPixelDataPtr ReadMipmapChain(const char *const *_ppcFileNames, ui32x _uiLevels, NiPixelData *_pkFirstLevel);
    // One level, or every source level with -1, into existing pixel data.
    virtual bool ConvertLevels(NiPixelData *_pkDest, const NiPixelData *_pkSource, i32x _iLevel);
    virtual NiPixelDataPtr HeightMapToBumpMap(const NiPixelData *_pkSource, const NiPixelLayout &_rkDestFormat);
    // The converter owns the reader from now on; it is tried before those added earlier.
    virtual void AddReader(NiPictureReader *_pkReader);
    virtual bool ClosestPixelLayout(ui32x _uiKind, const NiTextureFormatPrefs &_rkPrefs, const NiPixelLayout &_rkSource, NiPixelLayout &_rkResult) const;
    virtual NiPixelDataPtr ConvertToPreferredFormat(ui32x _uiKind, const NiTextureFormatPrefs &_rkPrefs, NiPixelData *_pkData);
    // Alpha bytes (RGBA32 pixels, PALA4/PALA8 palette entries) times value / 255.
    virtual bool ScaleAlpha(NiPixelData *_pkData, ui32x _uiValue);
    virtual NiPixelDataPtr ConvertToPlanar(NiPixelData *_pkData, ui32x _uiValue);

    const std::vector<NiPictureReader *> &GetReaders() const { return m_kReaders; }

    NiPixelLayout ClosestFromTableOne(const NiTextureFormatPrefs &_rkPrefs, const NiPixelLayout &_rkSource) const;
    NiPixelLayout ClosestFromTableTwo(const NiTextureFormatPrefs &_rkPrefs, const NiPixelLayout &_rkSource) const;
    NiPixelLayout ClosestFromTableThree(const NiTextureFormatPrefs &_rkPrefs, const NiPixelLayout &_rkSource) const;

    // The 16-bit and 32-bit masked formats the tables name.
    static const NiPixelLayout RGB565;
    static const NiPixelLayout ARGB1555;
    static const NiPixelLayout ARGB4444;
    static const NiPixelLayout ARGB3444;
    static const NiPixelLayout ARGB8888;

protected:
    // Opens the file and asks each accepting reader in turn.
    template <class F>
    bool TryReaders(const char *_pcFileName, F _fnAsk);

    std::vector<NiPictureReader *> m_kReaders;
    NiDXTDecompressor m_kDecompressor;
};
