// NiStandardPictureConverter: reader list, format conversion by row converters chosen per
// pair of formats, mipmaps, bump maps and the closest-format tables. Palette lookups never
// read past the palette; 4-bit indices are read high nibble first.
#include "engine/main/NiStandardPictureConverter.h"
#include "engine/main/NiImageReaders.h"
#include "engine/system/NiFile.h"
#include "engine/system/NiFilename.h"
#include <cstring>

// Turns image files into pixel data, and pixel data from one layout into another. File work goes
// through TryReaders, which offers the file to the readers that take its extension until one
// succeeds. ConvertPixels is the main conversion path: it decompresses, builds mipmaps and derives
// bump maps as needed, then hands the data to ConvertLevels, which picks one mode for the pair of
// layouts and applies it level by level. ConvertToPreferredFormat asks a closest-format table for
// a layout first and then takes the same path. Failure comes back as null or false, so results
// must be tested before use.
constinit const NiPixelLayout NiStandardPictureConverter::RGB565(NiPixelLayout::FORMAT_RGB, 16, 0xF800, 0x7E0, 0x1F, 0);
constinit const NiPixelLayout NiStandardPictureConverter::ARGB1555(NiPixelLayout::FORMAT_RGBA, 16, 0x7C00, 0x3E0, 0x1F, 0x8000);
constinit const NiPixelLayout NiStandardPictureConverter::ARGB4444(NiPixelLayout::FORMAT_RGBA, 16, 0xF00, 0xF0, 0xF, 0xF000);
// The alpha mask covers three bits and bit 15 belongs to no channel, so fn_uiPack leaves it 0:
// alpha 255 becomes 7 and is stored as 0x7000.
constinit const NiPixelLayout NiStandardPictureConverter::ARGB3444(NiPixelLayout::FORMAT_RGBA, 16, 0xF00, 0xF0, 0xF, 0x7000);
constinit const NiPixelLayout NiStandardPictureConverter::ARGB8888(NiPixelLayout::FORMAT_RGBA, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);

namespace
{
constexpr ui32x FILE_BUFFER = 32768;

bool fn_bIsPal4(const NiPixelLayout &_rk)
{
    return _rk == NiPixelLayout::PAL4 || _rk == NiPixelLayout::PALA4;
}
bool fn_bIsPal8(const NiPixelLayout &_rk)
{
    return _rk == NiPixelLayout::PAL8 || _rk == NiPixelLayout::PALA8;
}
bool fn_bColorCode(const NiPixelLayout &_rk)
{
    return _rk.GetFormat() == NiPixelLayout::FORMAT_RGB || _rk.GetFormat() == NiPixelLayout::FORMAT_RGBA;
}
// A third size of 0 means there is no third size, which lets a caller switch one off with a
// conditional argument.
bool fn_bBits(const NiPixelLayout &_rk, ui32x _uiA, ui32x _uiB, ui32x _uiC = 0)
{
    ui32x uiBits = _rk.GetBitsPerPixel();
    return uiBits == _uiA || uiBits == _uiB || (_uiC && uiBits == _uiC);
}
// A 24-bit destination must be RGB or BGR of whole bytes.
bool fn_b24Fits(const NiPixelLayout &_rk)
{
    if (_rk.GetBitsPerPixel() != 24)
        return true;
    // With green fixed in the middle byte, red may be the low or the high byte. Other depths have
    // already passed the check above.
    ui32x uiRed = _rk.GetMask(NiPixelLayout::CHANNEL_RED);
    return _rk.GetMask(NiPixelLayout::CHANNEL_GREEN) == 0xFF00 && (uiRed == 0xFF || uiRed == 0xFF0000);
}
// Matches by masks, with red in either the low or the high five bits, so both channel orders of a
// 5-5-5-1 layout count.
bool fn_bIs5551Pair(const NiPixelLayout &_rk)
{
    ui32x uiRed = _rk.GetMask(0), uiBlue = _rk.GetMask(2);
    return _rk.GetBitsPerPixel() == 16 && _rk.GetMask(3) == 0x8000 && _rk.GetMask(1) == 0x3E0 &&
           ((uiRed == 0x1F && uiBlue == 0x7C00) || (uiRed == 0x7C00 && uiBlue == 0x1F));
}
bool fn_bAlphaSource(const NiPixelLayout &_rk)
{
    // Colour layouts count by their alpha mask, palettes by their format code. Compressed layouts
    // are not covered here, so the closest-format tables test IsCompressed separately.
    return _rk.GetFormat() == NiPixelLayout::FORMAT_PALALPHA || (fn_bColorCode(_rk) && _rk.GetMask(NiPixelLayout::CHANNEL_ALPHA));
}

// Puts the bytes together lowest first whatever the byte order of the machine: 0x34, 0x12 reads as
// 0x1234. This is the order the layout masks are applied in, and fn_vWritePixel must stay its
// exact inverse.
ui32x fn_uiReadPixel(const ui8x *_puc, ui32x _uiBytes)
{
    ui32x uiValue = 0;
    for (ui32x i = 0; i < _uiBytes && i < 4; i++)
        uiValue |= ui32x(_puc[i]) << (8 * i);
    return uiValue;
}
void fn_vWritePixel(ui8x *_puc, ui32x _uiBytes, ui32x _uiValue)
{
    for (ui32x i = 0; i < _uiBytes && i < 4; i++)
        _puc[i] = ui8x(_uiValue >> (8 * i));
}

// Channel c of a pixel widened to 8 bits by shifting (no bit replication); a missing alpha
// (channel 3) reads as all ones.
ui32x fn_uiExtract(const NiPixelLayout &_rk, ui32x _uiPixel, ui32x _uiChannel)
{
    ui32x uiMask = _rk.GetMask(_uiChannel);
    if (!uiMask)
        return _uiChannel == 3 ? 255 : 0;
    ui32x uiBits = _rk.GetBits(_uiChannel);
    ui32x uiValue = (_uiPixel & uiMask) >> _rk.GetShift(_uiChannel);
    // A five-bit 31 becomes 31 << 3 = 248, not 255. A channel wider than eight bits loses its low
    // bits instead: a ten-bit 1023 becomes 255.
    return uiBits <= 8 ? (uiValue << (8 - uiBits)) & 0xFF : uiValue >> (uiBits - 8);
}
// The inverse of fn_uiExtract: takes four 8-bit channels, cuts each to the width the layout gives
// it and moves it into place. Pure red in RGB565 is 255 >> 3 = 31, shifted up 11 bits to 0xF800.
// Channels the layout lacks are dropped.
ui32x fn_uiPack(const NiPixelLayout &_rk, const ui32x _auiChannels[4])
{
    ui32x uiPixel = 0;
    for (ui32x c = 0; c < 4; c++)
    {
        ui32x uiMask = _rk.GetMask(c);
        if (!uiMask)
            continue;
        ui32x uiBits = _rk.GetBits(c);
        ui32x uiValue = uiBits <= 8 ? _auiChannels[c] >> (8 - uiBits) : _auiChannels[c] << (uiBits - 8);
        uiPixel |= (uiValue << _rk.GetShift(c)) & uiMask;
    }
    return uiPixel;
}

// How ConvertLevels treats the pixels of a pair. The copy and the two index modes move bytes
// unchanged and differ in what happens to the palette; lookup and repack rebuild each pixel from
// four 8-bit channels.
enum RowMode
{
    MODE_NONE,
    MODE_COPY,
    MODE_INDEX_TO_ALPHA,
    MODE_INDEX_TO_OPAQUE,
    MODE_LOOKUP,
    MODE_REPACK,
};

// The tests run from special to general and the first match decides, so their order matters. This
// is narrower than CanConvertPixels: RGB24 to a bump layout gives MODE_NONE here, because
// ConvertPixels turns the heights into a bump map before it gets to ConvertLevels.
RowMode fn_eSelectMode(const NiPixelLayout &_rkDest, const NiPixelLayout &_rkSource)
{
    // Must come before the compressed test, so that compressed data can still be copied to its own
    // layout.
    if (_rkDest == _rkSource)
        return MODE_COPY;
    if (_rkDest.IsCompressed() || !fn_b24Fits(_rkDest))
        return MODE_NONE;
    bool bDestColor = fn_bColorCode(_rkDest);
    if (_rkSource == NiPixelLayout::PAL4 || _rkSource == NiPixelLayout::PAL8)
    {
        bool bFour = _rkSource == NiPixelLayout::PAL4;
        if (_rkDest == (bFour ? NiPixelLayout::PALA4 : NiPixelLayout::PALA8))
            return MODE_INDEX_TO_ALPHA;
        if (!bDestColor)
            return MODE_NONE;
        // Four-bit sources expand to 24 or 32 bits but not to 16; the 0 switches the third size
        // off. CanConvertPixels keeps the same rule.
        return fn_bBits(_rkDest, 24, 32, bFour ? 0 : 16) ? MODE_LOOKUP : MODE_NONE;
    }
    if (_rkSource == NiPixelLayout::PALA4 || _rkSource == NiPixelLayout::PALA8)
    {
        bool bFour = _rkSource == NiPixelLayout::PALA4;
        if (_rkDest == (bFour ? NiPixelLayout::PAL4 : NiPixelLayout::PAL8))
            return MODE_INDEX_TO_OPAQUE;
        if (!bDestColor)
            return MODE_NONE;
        return fn_bBits(_rkDest, 24, 32, bFour ? 0 : 16) ? MODE_LOOKUP : MODE_NONE;
    }
    if (_rkSource == NiPixelLayout::RGB24 || _rkSource == NiPixelLayout::RGBA32)
        return bDestColor && fn_bBits(_rkDest, 16, 24, 32) ? MODE_REPACK : MODE_NONE;
    if (_rkSource == NiPixelLayout::BUMP16 || _rkSource == NiPixelLayout::BUMPLUMA32)
        return _rkDest.IsBump() && fn_bBits(_rkDest, 16, 32) ? MODE_REPACK : MODE_NONE;
    if ((_rkSource == NiPixelLayout::RGBA5551 && _rkDest == NiPixelLayout::BGRA5551) ||
        (_rkSource == NiPixelLayout::BGRA5551 && _rkDest == NiPixelLayout::RGBA5551))
        return MODE_REPACK;
    // Other colour layouts convert to the two standard ones and not to each other: RGB565 to
    // RGBA32 repacks, RGB565 to ARGB4444 is refused.
    if (fn_bColorCode(_rkSource) && fn_bBits(_rkSource, 16, 24, 32))
        return _rkDest == NiPixelLayout::RGBA32 || _rkDest == NiPixelLayout::RGB24 ? MODE_REPACK : MODE_NONE;
    return MODE_NONE;
}

// Index i of a level: a byte, or a nibble (high first); what lies past the level reads as 0.
ui32x fn_uiIndex(const ui8x *_pucLevel, ui32x _uiLevelBytes, ui32x _uiIndex, bool _bFour)
{
    if (!_bFour)
        return _uiIndex < _uiLevelBytes ? _pucLevel[_uiIndex] : 0;
    ui32x uiByte = _uiIndex / 2;
    if (uiByte >= _uiLevelBytes)
        return 0;
    // Indices 4 and 5 both live in byte 2. If that byte is 0xA7, index 4 reads 0xA and index 5
    // reads 7.
    return _uiIndex & 1 ? _pucLevel[uiByte] & 0xF : _pucLevel[uiByte] >> 4;
}
} // namespace

// AddReader inserts at the front, so the readers are asked in the reverse of this order:
// NifPictureReader first, NiBMPReader last.
NiStandardPictureConverter::NiStandardPictureConverter()
{
    AddReader(new NiBMPReader);
    AddReader(new NiDDSReader);
    AddReader(new NiSGIReader);
    AddReader(new NiTgaPictureReader);
    AddReader(new NifPictureReader);
}

// The list holds plain pointers and owns them, so a reader given to AddReader must come from new
// and must not be deleted elsewhere.
NiStandardPictureConverter::~NiStandardPictureConverter()
{
    for (NiPictureReader *pkReader : m_kReaders)
        delete pkReader;
}

// Takes ownership. A reader added later is asked before the earlier ones, so it can take over an
// extension they also accept. Null is ignored.
void NiStandardPictureConverter::AddReader(NiPictureReader *_pkReader)
{
    if (_pkReader)
        m_kReaders.insert(m_kReaders.begin(), _pkReader);
}

// Asks each reader that accepts the extension, through the callback, until one returns true. The
// file object lives for a single callback, so the callback must finish its reading before it
// returns.
template <class F>
bool NiStandardPictureConverter::TryReaders(const char *_pcFileName, F _fnAsk)
{
    char acExt[NiFilename::PART_SIZE];
    GetExtension(_pcFileName, acExt, sizeof(acExt));
    for (NiPictureReader *pkReader : m_kReaders)
    {
        if (!pkReader->AcceptsFile(acExt))
            continue;
        // Opened anew for each reader, so one that gave up halfway does not leave the next in the
        // middle of the file.
        NiFile *pkFile = NiFile::GetFile(_pcFileName, NiFile::READ_ONLY, FILE_BUFFER);
        if (!pkFile || !pkFile->IsGood())
        {
            delete pkFile;
            // A file that cannot be opened ends the search at once, since the remaining readers
            // would be given the same file.
            return false;
        }
        bool bDone = _fnAsk(*pkReader, *pkFile);
        delete pkFile;
        if (bDone)
            return true;
    }
    return false;
}

// The output arguments go straight to each reader asked, so their values count only when this
// returns true. The face count is read but not passed on.
bool NiStandardPictureConverter::ReadPictureInfo(const char *_pcFileName, NiPixelLayout &_rkFormat, bool &_rbMipmap, ui32x &_ruiWidth,
                                                 ui32x &_ruiHeight)
{
    return TryReaders(_pcFileName, [&](NiPictureReader &_rkReader, NiFile &_rkFile) {
        ui32x uiFaces = 1;
        return _rkReader.ReadPictureHeader(_rkFile, _ruiWidth, _ruiHeight, _rkFormat, _rbMipmap, uiFaces);
    });
}

// The optional destination is handed to the reader, and the caller should go on with the returned
// pointer. It is null when no reader accepts the extension, the file does not open or each
// accepting reader fails.
NiPixelDataPtr NiStandardPictureConverter::ReadPicture(const char *_pcFileName, NiPixelData *_pkOptDest)
{
    NiPixelDataPtr spResult;
    TryReaders(_pcFileName, [&](NiPictureReader &_rkReader, NiFile &_rkFile) {
        spResult = _rkReader.ReadPictureFile(_rkFile, _pkOptDest);
        return spResult != nullptr;
    });
    return spResult;
}

// Judges by extension and by whether the file can be accessed for reading; the contents are not
// examined, so ReadPicture can still fail after a true.
bool NiStandardPictureConverter::IsAnImageFile(const char *_pcFileName)
{
    char acExt[NiFilename::PART_SIZE];
    GetExtension(_pcFileName, acExt, sizeof(acExt));
    for (NiPictureReader *pkReader : m_kReaders)
    {
        if (pkReader->AcceptsFile(acExt))
            return NiFile::Access(_pcFileName, NiFile::READ_ONLY);
    }
    return false;
}

bool NiStandardPictureConverter::CanUseFormat(const NiPixelLayout &_rkFormat) const
{
    return HasAlpha(_rkFormat) || IsOpaque(_rkFormat);
}

// Compares whole layouts rather than alpha masks, so ARGB1555 gives false although it has an alpha
// bit. Together with IsOpaque this defines which sources BuildMipmapLevels accepts and which
// layout it averages in.
bool NiStandardPictureConverter::HasAlpha(const NiPixelLayout &_rkFormat) const
{
    return _rkFormat == NiPixelLayout::PALA4 || _rkFormat == NiPixelLayout::PALA8 || _rkFormat == NiPixelLayout::RGBA32;
}

bool NiStandardPictureConverter::IsOpaque(const NiPixelLayout &_rkFormat) const
{
    return _rkFormat == NiPixelLayout::PAL4 || _rkFormat == NiPixelLayout::PAL8 || _rkFormat == NiPixelLayout::RGB24;
}

// Answers for the whole of ConvertPixels and not just for the row modes, so it accepts compressed
// sources and colour to bump. It sees layouts alone: a conversion it allows can still fail on the
// data, for example when a palettized source has no palette.
bool NiStandardPictureConverter::CanConvertPixels(const NiPixelLayout &_rkSource, const NiPixelLayout &_rkDest) const
{
    if (_rkSource == _rkDest)
        return true;
    if (_rkDest.IsCompressed() || !fn_b24Fits(_rkDest))
        return false;
    bool bDestColor = fn_bColorCode(_rkDest);
    // Four-bit and eight-bit palettes never convert into each other; a palettized destination must
    // have the same index width as the source.
    if (fn_bIsPal4(_rkSource))
        return bDestColor ? fn_bBits(_rkDest, 24, 32) : fn_bIsPal4(_rkDest);
    if (fn_bIsPal8(_rkSource))
        return bDestColor ? fn_bBits(_rkDest, 16, 24, 32) : fn_bIsPal8(_rkDest);
    if (_rkSource == NiPixelLayout::RGB24 || _rkSource == NiPixelLayout::RGBA32 || _rkSource.IsCompressed())
        return (bDestColor || _rkDest.IsBump()) && fn_bBits(_rkDest, 16, 24, 32);
    if (_rkSource == NiPixelLayout::BUMP16 || _rkSource == NiPixelLayout::BUMPLUMA32)
        return _rkDest.IsBump() && fn_bBits(_rkDest, 16, 24, 32);
    if (_rkSource == NiPixelLayout::RGBA5551 || _rkSource == NiPixelLayout::BGRA5551)
        return fn_bIs5551Pair(_rkDest);
    return false;
}

// Converts one level, or all source levels when _iLevel is negative, into existing storage of the
// same size. It allocates no pixel memory. The palette is set before the pixels and levels are
// written in turn, so after a false the destination may already be partly changed.
bool NiStandardPictureConverter::ConvertLevels(NiPixelData *_pkDest, const NiPixelData *_pkSource, i32x _iLevel)
{
    if (!_pkDest || !_pkSource || _pkDest->GetWidth(0) != _pkSource->GetWidth(0) || _pkDest->GetHeight(0) != _pkSource->GetHeight(0))
        return false;
    ui32x uiFirst, uiEnd;
    if (_iLevel < 0)
    {
        uiFirst = 0;
        uiEnd = _pkSource->GetNumMipmapLevels();
        // The destination may have more levels than the source; the extra ones are left alone.
        if (_pkDest->GetNumMipmapLevels() < uiEnd)
            return false;
    }
    else
    {
        uiFirst = ui32x(_iLevel);
        uiEnd = uiFirst + 1;
        if (uiFirst >= _pkSource->GetNumMipmapLevels() || uiFirst >= _pkDest->GetNumMipmapLevels())
            return false;
    }
    const NiPixelLayout &rkSrc = _pkSource->GetPixelFormat();
    const NiPixelLayout &rkDst = _pkDest->GetPixelFormat();
    RowMode eMode = fn_eSelectMode(rkDst, rkSrc);
    if (eMode == MODE_NONE)
        return false;
    NiPalette *pkSrcPalette = _pkSource->GetPalette();
    // These modes read the source palette. A plain copy does not, so it goes ahead without one.
    if ((eMode == MODE_INDEX_TO_ALPHA || eMode == MODE_INDEX_TO_OPAQUE || eMode == MODE_LOOKUP) && !pkSrcPalette)
        return false;

    // Palettes first: the destination's palette follows the source's by the pair's rule.
    if (eMode == MODE_COPY && pkSrcPalette)
    {
        // An existing palette object is overwritten in place, so whoever else holds it sees the
        // new colours. When both sides already share one palette there is nothing to copy. A
        // destination without a palette gets its own copy below, so later edits do not reach the
        // source.
        if (_pkDest->GetPalette() && _pkDest->GetPalette() != pkSrcPalette)
            *_pkDest->GetPalette() = *pkSrcPalette;
        else if (!_pkDest->GetPalette())
            _pkDest->SetPalette(new NiPalette(*pkSrcPalette));
    }
    else if (eMode == MODE_INDEX_TO_ALPHA)
    {
        // Works on a copy, because marking the palette as having alpha must not change the
        // source's palette.
        NiPalettePtr spPalette = new NiPalette(*pkSrcPalette);
        spPalette->SetHasAlpha(true);
        if (spPalette->GetNumEntries())
            spPalette->GetEntries()[0].m_ucAlpha = 255;
        _pkDest->SetPalette(spPalette);
    }
    else if (eMode == MODE_INDEX_TO_OPAQUE)
    {
        // The new palette has the full size for the index width. A 10-entry palette for PAL4 gets
        // entries 10 to 15 filled with zeros, and a longer one is cut at 16, so the memcpy stays
        // inside both arrays.
        ui32x uiEntries = rkDst.GetBitsPerPixel() == 4 ? 16 : 256;
        NiPalette::PaletteEntry akEntries[256] = {};
        ui32x uiCopy = pkSrcPalette->GetNumEntries() < uiEntries ? pkSrcPalette->GetNumEntries() : uiEntries;
        std::memcpy(akEntries, pkSrcPalette->GetEntries(), uiCopy * sizeof(NiPalette::PaletteEntry));
        _pkDest->SetPalette(new NiPalette(false, uiEntries, akEntries));
    }

    for (ui32x uiLevel = uiFirst; uiLevel < uiEnd; uiLevel++)
    {
        const ui8x *pucSrc = _pkSource->GetPixels(uiLevel);
        ui8x *pucDst = _pkDest->GetPixels(uiLevel);
        ui32x uiSrcBytes = _pkSource->GetSizeInBytes(uiLevel), uiDstBytes = _pkDest->GetSizeInBytes(uiLevel);
        ui32x uiPixels = _pkSource->GetWidth(uiLevel) * _pkSource->GetHeight(uiLevel);
        if (_pkDest->GetWidth(uiLevel) != _pkSource->GetWidth(uiLevel) || _pkDest->GetHeight(uiLevel) != _pkSource->GetHeight(uiLevel))
            return false;
        // The indices mean the same on both sides, so the bytes move as they are. Taking the
        // smaller of the two sizes keeps the copy inside both levels.
        if (eMode == MODE_COPY || eMode == MODE_INDEX_TO_ALPHA || eMode == MODE_INDEX_TO_OPAQUE)
        {
            std::memcpy(pucDst, pucSrc, uiSrcBytes < uiDstBytes ? uiSrcBytes : uiDstBytes);
            continue;
        }
        ui32x uiDstStride = _pkDest->GetPixelStride();
        // fn_vWritePixel does no bounds check, so the whole level must fit beforehand. The product
        // is taken in 64 bits so that it cannot wrap to a small number and pass.
        if (ui64x(uiPixels) * uiDstStride > uiDstBytes)
            return false;
        if (eMode == MODE_LOOKUP)
        {
            bool bFour = rkSrc.GetBitsPerPixel() == 4;
            bool bAlpha = rkSrc.GetFormat() == NiPixelLayout::FORMAT_PALALPHA;
            const NiPalette::PaletteEntry *pkEntries = pkSrcPalette->GetEntries();
            ui32x uiEntries = pkSrcPalette->GetNumEntries();
            for (ui32x i = 0; i < uiPixels; i++)
            {
                ui32x uiIndex = fn_uiIndex(pucSrc, uiSrcBytes, i, bFour);
                // An index past the palette gives zeros. The line below then makes it opaque black
                // for a palette without alpha and fully transparent black for one with alpha.
                NiPalette::PaletteEntry kEntry = uiIndex < uiEntries ? pkEntries[uiIndex] : NiPalette::PaletteEntry{0, 0, 0, 0};
                ui32x auiChannels[4] = {kEntry.m_ucRed, kEntry.m_ucGreen, kEntry.m_ucBlue, bAlpha ? kEntry.m_ucAlpha : 255u};
                fn_vWritePixel(pucDst + size_t(i) * uiDstStride, uiDstStride, fn_uiPack(rkDst, auiChannels));
            }
            continue;
        }
        ui32x uiSrcStride = _pkSource->GetPixelStride();
        // The same check on the source side, since fn_uiReadPixel trusts its pointer.
        if (ui64x(uiPixels) * uiSrcStride > uiSrcBytes)
            return false;
        for (ui32x i = 0; i < uiPixels; i++)
        {
            // Each pixel passes through four 8-bit channels. From RGB24 to RGB565, (200, 100, 50)
            // is cut to 25, 25 and 6, which pack to 0xC800 | 0x320 | 6 = 0xCB26.
            ui32x uiPixel = fn_uiReadPixel(pucSrc + size_t(i) * uiSrcStride, uiSrcStride);
            ui32x auiChannels[4];
            for (ui32x c = 0; c < 4; c++)
                auiChannels[c] = fn_uiExtract(rkSrc, uiPixel, c);
            fn_vWritePixel(pucDst + size_t(i) * uiDstStride, uiDstStride, fn_uiPack(rkDst, auiChannels));
        }
    }
    _pkDest->MarkAsChanged();
    return true;
}

// Fills a mipmap chain by averaging each level from the one above. The result is RGB24 or RGBA32
// even for a palettized source, because averaged indices would point at unrelated colours. Returns
// null for layouts that are neither IsOpaque nor HasAlpha.
NiPixelDataPtr NiStandardPictureConverter::BuildMipmapLevels(NiPixelData *_pkSource, NiPixelData *_pkOptDest)
{
    if (!_pkSource || !_pkSource->GetNumMipmapLevels())
        return nullptr;
    const NiPixelLayout &rkSrc = _pkSource->GetPixelFormat();
    NiPixelLayout kFormat;
    if (IsOpaque(rkSrc))
        kFormat = NiPixelLayout::RGB24;
    else if (HasAlpha(rkSrc))
        kFormat = NiPixelLayout::RGBA32;
    else
        return nullptr;
    ui32x uiWidth = _pkSource->GetWidth(0), uiHeight = _pkSource->GetHeight(0);
    NiPixelDataPtr spDest = _pkOptDest;
    // The offered destination is used only if its layout and size match and it has room for at
    // least one smaller level. Otherwise a new full chain is made and the offered one stays
    // untouched.
    if (!spDest || spDest->GetPixelFormat() != kFormat || spDest->GetNumMipmapLevels() < 2 || spDest->GetWidth(0) != uiWidth ||
        spDest->GetHeight(0) != uiHeight)
    {
        ui32x uiLevels = NiPixelData::ComputeFullChain(uiWidth, uiHeight);
        if (!NiPixelData::FitsCap(kFormat, uiWidth, uiHeight, uiLevels))
            return nullptr;
        spDest = new NiPixelData(uiWidth, uiHeight, kFormat, uiLevels);
        // Fewer levels than asked for is how a failed construction shows, so the count is checked
        // before any level is used.
        if (spDest->GetNumMipmapLevels() != uiLevels)
            return nullptr;
    }
    // When source and destination are the same object, level 0 is already in place and only the
    // smaller levels need filling.
    if (spDest != _pkSource && !ConvertLevels(spDest, _pkSource, 0))
        return nullptr;
    ui32x uiStride = spDest->GetPixelStride();
    for (ui32x uiLevel = 1; uiLevel < spDest->GetNumMipmapLevels(); uiLevel++)
    {
        const ui8x *pucPrev = spDest->GetPixels(uiLevel - 1);
        ui8x *pucDst = spDest->GetPixels(uiLevel);
        ui32x uiPrevW = spDest->GetWidth(uiLevel - 1), uiPrevH = spDest->GetHeight(uiLevel - 1);
        ui32x uiW = spDest->GetWidth(uiLevel), uiH = spDest->GetHeight(uiLevel);
        for (ui32x y = 0; y < uiH; y++)
        {
            for (ui32x x = 0; x < uiW; x++)
            {
                // Each target pixel covers a 2 by 2 block: x = 1 reads columns 2 and 3. A side
                // that has shrunk to 1 is no longer doubled, and the clamps below keep the block
                // inside the previous level.
                ui32x x0 = uiPrevW > 1 ? 2 * x : x, y0 = uiPrevH > 1 ? 2 * y : y;
                x0 = x0 < uiPrevW ? x0 : uiPrevW - 1;
                y0 = y0 < uiPrevH ? y0 : uiPrevH - 1;
                ui32x x1 = uiPrevW > 1 && x0 + 1 < uiPrevW ? x0 + 1 : x0;
                ui32x y1 = uiPrevH > 1 && y0 + 1 < uiPrevH ? y0 + 1 : y0;
                for (ui32x c = 0; c < uiStride; c++)
                {
                    auto fn_uiAt = [&](ui32x _uiX, ui32x _uiY) { return ui32x(pucPrev[(size_t(_uiY) * uiPrevW + _uiX) * uiStride + c]); };
                    ui32x uiValue;
                    // Each byte is a whole channel in these two layouts, so bytes can be averaged
                    // on their own. The shift drops the fraction: 10, 11, 11, 11 sum to 43 and
                    // give 10. With one side at 1, two pixels are averaged instead of four.
                    if (uiPrevW > 1 && uiPrevH > 1)
                        uiValue = (fn_uiAt(x0, y0) + fn_uiAt(x1, y0) + fn_uiAt(x0, y1) + fn_uiAt(x1, y1)) >> 2;
                    else if (uiPrevW > 1)
                        uiValue = (fn_uiAt(x0, y0) + fn_uiAt(x1, y0)) >> 1;
                    else if (uiPrevH > 1)
                        uiValue = (fn_uiAt(x0, y0) + fn_uiAt(x0, y1)) >> 1;
                    else
                        uiValue = fn_uiAt(x0, y0);
                    pucDst[(size_t(y) * uiW + x) * uiStride + c] = ui8x(uiValue);
                }
            }
        }
    }
    spDest->MarkAsChanged();
    return spDest;
}

// Builds one chain from a file per level. The header of the first file fixes the layout and size.
// The name array must hold _uiLevels entries or end earlier with a null or empty name. Null is
// returned as soon as one named file fails.
NiPixelDataPtr NiStandardPictureConverter::ReadMipmapChain(const char *const *_ppcFileNames, ui32x _uiLevels, NiPixelData *_pkFirstLevel)
{
    if (!_ppcFileNames || !_ppcFileNames[0] || !*_ppcFileNames[0])
        return nullptr;
    NiPixelLayout kFormat;
    bool bMipmap;
    ui32x uiWidth, uiHeight;
    if (!ReadPictureInfo(_ppcFileNames[0], kFormat, bMipmap, uiWidth, uiHeight) || !NiPixelData::FitsCap(kFormat, uiWidth, uiHeight, _uiLevels))
        return nullptr;
    NiPixelDataPtr spChain = new NiPixelData(uiWidth, uiHeight, kFormat, _uiLevels);
    if (!spChain->GetNumMipmapLevels())
        return nullptr;
    for (ui32x i = 0; i < spChain->GetNumMipmapLevels() && _ppcFileNames[i] && *_ppcFileNames[i]; i++)
    {
        // A first level the caller has already loaded saves reading that picture again, but its
        // header was still read from the file above.
        NiPixelDataPtr spLevel = i == 0 && _pkFirstLevel ? NiPixelDataPtr(_pkFirstLevel) : ReadPicture(_ppcFileNames[i], nullptr);
        // The file's top level must have the chain's layout and exactly the byte size of slot i,
        // or the memcpy below would not fit.
        if (!spLevel || spLevel->GetPixelFormat() != kFormat || spLevel->GetSizeInBytes(0) != spChain->GetSizeInBytes(i))
            return nullptr;
        std::memcpy(spChain->GetPixels(i), spLevel->GetPixels(0), spChain->GetSizeInBytes(i));
        // The chain has one palette for its levels, and it comes from the first file; palettes in
        // later files are not used.
        if (i == 0 && spLevel->GetPalette())
            spChain->SetPalette(spLevel->GetPalette());
    }
    return spChain;
}

// Reads the first byte of each pixel as a height and stores the slopes in x and y. RGBA32 gives
// BUMPLUMA32 whatever bump layout was asked for, so the caller must check the layout of the
// result; ConvertPixels does so and converts again if needed.
NiPixelDataPtr NiStandardPictureConverter::HeightMapToBumpMap(const NiPixelData *_pkSource, const NiPixelLayout &_rkDestFormat)
{
    if (!_pkSource)
        return nullptr;
    const NiPixelLayout &rkSrc = _pkSource->GetPixelFormat();
    NiPixelLayout kFormat;
    if (rkSrc == NiPixelLayout::RGBA32 || (rkSrc == NiPixelLayout::RGB24 && _rkDestFormat == NiPixelLayout::BUMPLUMA32))
        kFormat = NiPixelLayout::BUMPLUMA32;
    else if (rkSrc == NiPixelLayout::RGB24)
        kFormat = NiPixelLayout::BUMP16;
    else
        return nullptr;
    ui32x uiLevels = _pkSource->GetNumMipmapLevels();
    NiPixelDataPtr spDest = new NiPixelData(_pkSource->GetWidth(), _pkSource->GetHeight(), kFormat, uiLevels);
    if (spDest->GetNumMipmapLevels() != uiLevels)
        return nullptr;
    ui32x uiSrcStride = _pkSource->GetPixelStride(), uiDstStride = spDest->GetPixelStride();
    for (ui32x uiLevel = 0; uiLevel < uiLevels; uiLevel++)
    {
        ui32x uiW = _pkSource->GetWidth(uiLevel), uiH = _pkSource->GetHeight(uiLevel);
        const ui8x *pucSrc = _pkSource->GetPixels(uiLevel);
        ui8x *pucDst = spDest->GetPixels(uiLevel);
        auto fn_iH = [&](ui32x _uiX, ui32x _uiY) { return i32x(pucSrc[(size_t(_uiY) * uiW + _uiX) * uiSrcStride]); };
        for (ui32x y = 0; y < uiH; y++)
        {
            for (ui32x x = 0; x < uiW; x++)
            {
                // The slope is the next height minus this one; the last column, having no next,
                // looks back instead. Heights 10, 14, 20 give 4, 6, 6. A side of length 1 has no
                // neighbour and gives 0.
                i32x iDu = uiW == 1 ? 0 : x + 1 < uiW ? fn_iH(x + 1, y) - fn_iH(x, y) : fn_iH(x, y) - fn_iH(x - 1, y);
                i32x iDv = uiH == 1 ? 0 : y + 1 < uiH ? fn_iH(x, y + 1) - fn_iH(x, y) : fn_iH(x, y) - fn_iH(x, y - 1);
                ui8x *pucOut = pucDst + (size_t(y) * uiW + x) * uiDstStride;
                // Slopes are stored as signed bytes in two's complement, so -4 is written as 252.
                pucOut[0] = ui8x(iDu);
                pucOut[1] = ui8x(iDv);
                if (uiDstStride == 4)
                {
                    // The four-byte layout also carries the source alpha, or 255 when the source
                    // has none, and the height itself.
                    pucOut[2] = uiSrcStride == 4 ? pucSrc[(size_t(y) * uiW + x) * 4 + 3] : 255;
                    pucOut[3] = ui8x(fn_iH(x, y));
                }
            }
        }
    }
    return spDest;
}

// Runs the conversion in stages, each replacing spSource with its result. The optional destination
// is used only if it already has the wanted layout and, when mipmaps are asked for, more than one
// level; otherwise new data is returned, so callers must use the return value.
NiPixelDataPtr NiStandardPictureConverter::ConvertPixels(NiPixelData *_pkSource, const NiPixelLayout &_rkDestFormat, NiPixelData *_pkOptDest,
                                                         bool _bMipmap)
{
    if (!_pkSource)
        return nullptr;
    NiPixelDataPtr spSource = _pkSource;
    // Compressed data bound for its own format code skips this, so its blocks can be copied
    // without a loss of quality.
    if (spSource->GetPixelFormat().IsCompressed() && spSource->GetPixelFormat().GetFormat() != _rkDestFormat.GetFormat())
    {
        spSource = m_kDecompressor.Decompress(spSource);
        if (!spSource)
            return nullptr;
    }
    ui32x uiDestCode = _rkDestFormat.GetFormat();
    // Compares format codes by number, so it depends on the order of the enum: the codes up to
    // FORMAT_RGBA must stay the uncompressed ones.
    bool bDestUncompressed = uiDestCode <= NiPixelLayout::FORMAT_RGBA || _rkDestFormat.IsBump();
    if (_bMipmap && spSource->GetNumMipmapLevels() == 1 && bDestUncompressed)
    {
        NiPixelData *pkInto = _pkOptDest && _pkOptDest->GetPixelFormat() == _rkDestFormat ? _pkOptDest : nullptr;
        NiPixelDataPtr spChain = BuildMipmapLevels(spSource, pkInto);
        // Failing to build a chain is not an error: the conversion goes on with the single level.
        if (spChain)
            spSource = spChain;
    }
    if (_pkOptDest && _pkOptDest->GetPixelFormat() == _rkDestFormat && (!_bMipmap || _pkOptDest->GetNumMipmapLevels() > 1))
    {
        // The chain may have been built directly in the destination, which is then finished.
        if (_pkOptDest == spSource)
            return _pkOptDest;
        return ConvertLevels(_pkOptDest, spSource, -1) ? NiPixelDataPtr(_pkOptDest) : nullptr;
    }
    if (_rkDestFormat.IsBump() && !spSource->GetPixelFormat().IsBump())
    {
        spSource = HeightMapToBumpMap(spSource, _rkDestFormat);
        if (!spSource)
            return nullptr;
    }
    // An intermediate result that already has the right layout is returned without another copy.
    // The caller's own object fails the second test and is copied below, so a call without a
    // destination yields separate data.
    if (spSource->GetPixelFormat() == _rkDestFormat && spSource != _pkSource)
        return spSource;
    ui32x uiLevels = spSource->GetNumMipmapLevels();
    if (!NiPixelData::FitsCap(_rkDestFormat, spSource->GetWidth(), spSource->GetHeight(), uiLevels))
        return nullptr;
    NiPixelDataPtr spDest = new NiPixelData(spSource->GetWidth(), spSource->GetHeight(), _rkDestFormat, uiLevels);
    if (spDest->GetNumMipmapLevels() != uiLevels || !ConvertLevels(spDest, spSource, -1))
        return nullptr;
    return spDest;
}

NiPixelLayout NiStandardPictureConverter::ClosestFromTableOne(const NiTextureFormatPrefs &_rkPrefs, const NiPixelLayout &_rkSource) const
{
    // Compressed sources count as having alpha, because their layout alone does not rule it out.
    bool bAlpha = fn_bAlphaSource(_rkSource) || _rkSource.IsCompressed();
    switch (_rkPrefs.m_ePixelLayout)
    {
    case NiTextureFormatPrefs::PALETTIZED_8:
        return NiPixelLayout::PALA8;
    case NiTextureFormatPrefs::HIGH_COLOR_16:
        // This table has a single 16-bit answer, with or without alpha in the source.
        return NiPixelLayout::RGBA5551;
    case NiTextureFormatPrefs::PALETTIZED_4:
        return NiPixelLayout::PALA4;
    case NiTextureFormatPrefs::PIX_DEFAULT:
        if (_rkSource.GetBitsPerPixel() == 4)
            return NiPixelLayout::PALA4;
        if (_rkSource.GetBitsPerPixel() == 8)
            return NiPixelLayout::PALA8;
        // The default preference keeps the depth of the source at 4, 8 and 16 bits; other depths
        // fall through to RGBA32 or RGB24.
        if (_rkSource.GetBitsPerPixel() == 16)
            return NiPixelLayout::RGBA5551;
        break;
    default:
        break;
    }
    return bAlpha ? NiPixelLayout::RGBA32 : NiPixelLayout::RGB24;
}

NiPixelLayout NiStandardPictureConverter::ClosestFromTableTwo(const NiTextureFormatPrefs &_rkPrefs, const NiPixelLayout &_rkSource) const
{
    bool bAlpha = fn_bAlphaSource(_rkSource);
    bool bCompressed = _rkSource.IsCompressed();
    auto fn_kPalette = [&]() { return bAlpha || bCompressed ? NiPixelLayout::PALA8 : NiPixelLayout::PAL8; };
    switch (_rkPrefs.m_ePixelLayout)
    {
    case NiTextureFormatPrefs::PALETTIZED_8:
    case NiTextureFormatPrefs::PALETTIZED_4:
        return fn_kPalette();
    case NiTextureFormatPrefs::HIGH_COLOR_16:
        if (!bAlpha && !bCompressed)
            return RGB565;
        // One alpha bit is enough for on-or-off alpha; any other alpha preference gets four bits.
        return _rkPrefs.m_eAlphaFmt == NiTextureFormatPrefs::BINARY ? ARGB1555 : ARGB4444;
    case NiTextureFormatPrefs::COMPRESSED:
        // DXT5 is chosen when smooth alpha is wanted and the source may have alpha; otherwise
        // DXT1.
        return (bAlpha || bCompressed) && _rkPrefs.m_eAlphaFmt == NiTextureFormatPrefs::SMOOTH ? NiPixelLayout::DXT5 : NiPixelLayout::DXT1;
    case NiTextureFormatPrefs::BUMPMAP:
        return NiPixelLayout::RGBA32;
    case NiTextureFormatPrefs::PIX_DEFAULT:
        if (_rkSource.IsPalettized())
            return fn_kPalette();
        // Compressed data stays as it is, so ConvertToPreferredFormat hands it back without
        // decompressing it.
        if (bCompressed)
            return _rkSource;
        if (_rkSource.GetBitsPerPixel() == 16)
            return bAlpha ? ARGB4444 : RGB565;
        break;
    default:
        break;
    }
    // Opaque sources get 32 bits here too, unlike in table one.
    return ARGB8888;
}

NiPixelLayout NiStandardPictureConverter::ClosestFromTableThree(const NiTextureFormatPrefs &_rkPrefs, const NiPixelLayout &_rkSource) const
{
    bool bAlpha = fn_bAlphaSource(_rkSource);
    bool bCompressed = _rkSource.IsCompressed();
    auto fn_kPalette = [&]() { return bAlpha || bCompressed ? NiPixelLayout::PALA8 : NiPixelLayout::PAL8; };
    // Looks at bAlpha alone, so a compressed source asked to become 16-bit gets RGB565, where
    // table two would give it a layout with alpha.
    auto fn_kSixteen = [&]() { return bAlpha ? ARGB3444 : RGB565; };
    switch (_rkPrefs.m_ePixelLayout)
    {
    case NiTextureFormatPrefs::PALETTIZED_8:
    case NiTextureFormatPrefs::PALETTIZED_4:
        return fn_kPalette();
    case NiTextureFormatPrefs::COMPRESSED:
        return NiPixelLayout::DXT1;
    case NiTextureFormatPrefs::PIX_DEFAULT:
        if (_rkSource.IsPalettized())
            return fn_kPalette();
        if (_rkSource.GetBitsPerPixel() == 16)
            return fn_kSixteen();
        return bCompressed ? NiPixelLayout::DXT1 : NiPixelLayout::RGBA32;
    case NiTextureFormatPrefs::HIGH_COLOR_16:
        return fn_kSixteen();
    default:
        return NiPixelLayout::RGBA32;
    }
}

// Sends the question to the table that _uiKind names. An unknown kind returns false and leaves
// _rkResult unchanged.
bool NiStandardPictureConverter::ClosestPixelLayout(ui32x _uiKind, const NiTextureFormatPrefs &_rkPrefs, const NiPixelLayout &_rkSource,
                                                    NiPixelLayout &_rkResult) const
{
    switch (_uiKind)
    {
    case TABLE_SOURCE:
        _rkResult = _rkSource;
        // The source layout is kept, except that bump maps need a layout HeightMapToBumpMap can
        // read. It takes RGB24 and RGBA32, so palettized and 16-bit sources are sent to RGBA32.
        if (_rkPrefs.m_ePixelLayout == NiTextureFormatPrefs::BUMPMAP && (_rkSource.IsPalettized() || _rkSource.GetBitsPerPixel() == 16))
            _rkResult = NiPixelLayout::RGBA32;
        return true;
    case TABLE_ONE:
        _rkResult = ClosestFromTableOne(_rkPrefs, _rkSource);
        return true;
    case TABLE_TWO:
        _rkResult = ClosestFromTableTwo(_rkPrefs, _rkSource);
        return true;
    case TABLE_THREE:
        _rkResult = ClosestFromTableThree(_rkPrefs, _rkSource);
        return true;
    default:
        return false;
    }
}

// May return the very object passed in when its layout already fits, so changing the result can
// change the input. Null means an unknown kind or a failed conversion. No mipmaps are added.
NiPixelDataPtr NiStandardPictureConverter::ConvertToPreferredFormat(ui32x _uiKind, const NiTextureFormatPrefs &_rkPrefs, NiPixelData *_pkData)
{
    if (!_pkData)
        return nullptr;
    NiPixelLayout kFormat;
    if (!ClosestPixelLayout(_uiKind, _rkPrefs, _pkData->GetPixelFormat(), kFormat))
        return nullptr;
    if (kFormat == _pkData->GetPixelFormat())
        return _pkData;
    if (!CanConvertPixels(_pkData->GetPixelFormat(), kFormat))
        return nullptr;
    return ConvertPixels(_pkData, kFormat, nullptr, false);
}

// Multiplies alpha by _uiValue / 255 in place. The layout is tested first, so one without usable
// alpha gives false even for 255, while a supported one returns true at 255 or more with nothing
// changed.
bool NiStandardPictureConverter::ScaleAlpha(NiPixelData *_pkData, ui32x _uiValue)
{
    if (!_pkData)
        return false;
    const NiPixelLayout &rkFormat = _pkData->GetPixelFormat();
    bool bPixels = rkFormat == NiPixelLayout::RGBA32;
    bool bPalette = rkFormat == NiPixelLayout::PALA4 || rkFormat == NiPixelLayout::PALA8;
    if (!bPixels && !bPalette)
        return false;
    if (_uiValue >= 255)
        return true;
    if (bPixels)
    {
        ui8x *pucPixels = _pkData->GetPixels(0);
        ui32x uiBytes = _pkData->GetTotalSizeInBytes();
        // Starts at the alpha byte of the first pixel and steps over the total size, so the
        // smaller levels are scaled along with level 0. Alpha 200 with a value of 128 becomes
        // 25600 / 255 = 100.
        for (ui32x i = 3; i < uiBytes; i += 4)
            pucPixels[i] = ui8x(pucPixels[i] * _uiValue / 255);
        _pkData->MarkAsChanged();
        return true;
    }
    NiPalette *pkPalette = _pkData->GetPalette();
    if (!pkPalette)
        return false;
    // For palettized data the alpha sits in the palette, so other pixel data holding the same
    // palette object changes as well.
    for (ui32x i = 0; i < pkPalette->GetNumEntries(); i++)
        pkPalette->GetEntries()[i].m_ucAlpha = ui8x(pkPalette->GetEntries()[i].m_ucAlpha * _uiValue / 255);
    pkPalette->MarkAsChanged();
    return true;
}

// Splits the pixels into three separate planes per level, scaling each byte by _uiValue / 255; a
// value of 255 keeps the bytes as they are. Other layouts go through RGB24 first, which drops
// their alpha, and the source itself is not modified.
NiPixelDataPtr NiStandardPictureConverter::ConvertToPlanar(NiPixelData *_pkData, ui32x _uiValue)
{
    if (!_pkData)
        return nullptr;
    NiPixelDataPtr spRgb = _pkData;
    if (_pkData->GetPixelFormat() != NiPixelLayout::RGB24)
    {
        spRgb = ConvertPixels(_pkData, NiPixelLayout::RGB24, nullptr, false);
        if (!spRgb)
            return nullptr;
    }
    ui32x uiLevels = spRgb->GetNumMipmapLevels();
    NiPixelDataPtr spPlanar = new NiPixelData(spRgb->GetWidth(), spRgb->GetHeight(), NiPixelLayout::CreateFromFormat(NiPixelLayout::FORMAT_RGB24NONINTERLEAVED), uiLevels);
    if (spPlanar->GetNumMipmapLevels() != uiLevels)
        return nullptr;
    for (ui32x uiLevel = 0; uiLevel < uiLevels; uiLevel++)
    {
        ui32x uiPixels = spRgb->GetWidth(uiLevel) * spRgb->GetHeight(uiLevel);
        const ui8x *pucSrc = spRgb->GetPixels(uiLevel);
        ui8x *pucDst = spPlanar->GetPixels(uiLevel);
        for (ui32x c = 0; c < 3; c++)
        {
            for (ui32x i = 0; i < uiPixels; i++)
                pucDst[size_t(c) * uiPixels + i] = ui8x(pucSrc[size_t(i) * 3 + c] * _uiValue / 255);
        }
    }
    return spPlanar;
}
