// TGA reading (plain, run-length encoded, or inside a ".ctz" chunk file), writing, halving,
// 16-bit conversion and recolouring.
#include "data/Pic_Tga.h"
#include "data/ChunkFile.h"
#include "data/File.h"
#include "data/String_tool.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "memory/Mem_Block.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Nothing legitimate comes near this: 18 + 255 + 768 header bytes and at most 1024 x 1024
// pixels of 4 bytes, or 5 bytes per pixel in the worst run-length packing.
static const ui32x s_uiSourceMax = 8u << 20;

// ---------------------------------------------------------------------------------------
// Pixel helpers

bool Pic_fn_bIsPowerOf2(ui32x _uiValue)
{
    // 0 and 1 pass as powers of two, and anything above 2^30 is refused. For the rest, a power of
    // two shares no bit with its predecessor: 64 & 63 is 0, while 96 & 95 leaves 64.
    if (_uiValue <= 1)
        return true;
    if (_uiValue > (1u << 30))
        return false;
    return (_uiValue & (_uiValue - 1)) == 0;
}

// Layout 4 packs to 4-4-4-4, layout 8 to 1-5-5-5, and any other value to 5-6-5 without alpha. Low
// bits are cut, not rounded: 0xFF8040C0 becomes 0xF84C, 0xC118 or 0x8218. Only the first half of
// the buffer holds results afterwards.
void Pic_fn_vConvertTo16Bits(ui32x *_p_ui32Buffer, ui32x _uiCount, i32x _iLayout)
{
    if (!_p_ui32Buffer)
        return;
    ui8x *p_ui8Bytes = (ui8x *)_p_ui32Buffer;
    // Forward in place: value i is written at byte 2i, never past the 4i it was read from.
    for (ui32x i = 0; i < _uiCount; ++i)
    {
        ui32x uiPixel;
        // The same memory is read as 32-bit and written as 16-bit values, so both go through
        // memcpy rather than through pointers of two types.
        memcpy(&uiPixel, p_ui8Bytes + 4 * (size_t)i, 4);
        ui32x a = uiPixel >> 24, r = (uiPixel >> 16) & 0xFF, g = (uiPixel >> 8) & 0xFF, b = uiPixel & 0xFF;
        ui16x uiOut;
        if (_iLayout == 4)
            uiOut = (ui16x)(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
        else if (_iLayout == 8)
            uiOut = (ui16x)(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        else
            uiOut = (ui16x)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        memcpy(p_ui8Bytes + 2 * (size_t)i, &uiOut, 2);
    }
}

// Red and green move down one bit and the mask drops the lowest green bit, which would otherwise
// fall into blue; blue stays in place. 0x07E0 (full green) becomes 0x03E0. A second pass over the
// same pixels would shift them again.
void Pic_fn_v565To555(ui16x *_p_ui16Buffer, ui32x _uiCount)
{
    if (!_p_ui16Buffer)
        return;
    for (ui32x i = 0; i < _uiCount; ++i)
        _p_ui16Buffer[i] = (ui16x)(((_p_ui16Buffer[i] >> 1) & 0x7FE0) | (_p_ui16Buffer[i] & 0x1F));
}

// Multiplies the four bytes separately, alpha included, with 255 acting as one: 255 leaves the
// other colour's byte unchanged, and 128 with 128 gives 16384 / 255 = 64, rounded down.
ui32x Pic_fn_uiModulateColor(ui32x _uiColor1, ui32x _uiColor2)
{
    ui32x uiResult = 0;
    for (i32x iShift = 0; iShift < 32; iShift += 8)
    {
        ui32x a = (_uiColor1 >> iShift) & 0xFF, b = (_uiColor2 >> iShift) & 0xFF;
        uiResult |= ((a * b) / 255) << iShift;
    }
    return uiResult;
}

static ui32x s_fn_uiChannel(f32x _fValue)
{
    // The interpolated channels can leave 0..1 when hue or saturation is out of range, so they are
    // clamped before scaling; otherwise a channel could spill into its neighbour's bits.
    if (_fValue < 0.0f)
        _fValue = 0.0f;
    if (_fValue > 1.0f)
        _fValue = 1.0f;
    return (ui32x)lroundf(_fValue * 255.0f);
}

// Lightness comes before saturation here, unlike in Pic_fn_vRecolor. Hue is in degrees. For hue
// 90, lightness 0.5 and saturation 1, fM2 is 1 and fM1 is 0; the sector is 1 with fraction 0.5, so
// red falls to 128, green is 255 and blue 0: 0xFF80FF00.
ui32x Pic_fn_uiHSLToColor(f32x _fHue, f32x _fLightness, f32x _fSaturation)
{
    if (_fLightness > 1.0f)
        _fLightness = 1.0f;
    // fM2 is the strongest channel and fM1 the weakest, with the lightness midway between them.
    // The two formulas meet at lightness 0.5.
    f32x fM2 = _fLightness <= 0.5f ? _fLightness * (1.0f + _fSaturation)
                                   : _fLightness + _fSaturation - _fLightness * _fSaturation;
    if (fM2 <= 0.0f)
        return 0xFF000000u;
    f32x fM1 = 2.0f * _fLightness - fM2;
    f32x fSector = _fHue / 360.0f * 6.0f;
    // Converting a float outside the integer range is undefined, so it is stopped here. The test
    // is negated so that a NaN hue, which fails both comparisons, also ends as black.
    if (!(fSector > -2147483648.0f && fSector < 2147483647.0f))
        return 0xFF000000u;
    i32x iSector = (i32x)fSector;
    f32x fFraction = fSector - (f32x)iSector;
    f32x fRising = fM1 + (fM2 - fM1) * fFraction;
    f32x fFalling = fM2 - (fM2 - fM1) * fFraction;
    ui32x m1 = s_fn_uiChannel(fM1), m2 = s_fn_uiChannel(fM2), up = s_fn_uiChannel(fRising),
          down = s_fn_uiChannel(fFalling);
    ui32x r, g, b;
    // In each 60 degree sector one channel stays at the maximum, one at the minimum and the third
    // rises or falls between them. Hue is not wrapped: 360 gives sector 6 and therefore black.
    switch (iSector)
    {
    case 0: r = m2, g = up, b = m1; break;
    case 1: r = down, g = m2, b = m1; break;
    case 2: r = m1, g = m2, b = up; break;
    case 3: r = m1, g = down, b = m2; break;
    case 4: r = up, g = m1, b = m2; break;
    case 5: r = m2, g = m1, b = down; break;
    default: return 0xFF000000u;
    }
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

static inline ui32x s_fn_uiAverage(ui32x _uiA, ui32x _uiB)
{
    // Shifting the whole word pushes each byte's low bit into the byte below; the mask removes it.
    // It also clears bit 0 of each half, so the sum cannot carry into the next byte, but two bytes
    // of 255 average to 252, alpha included.
    return ((_uiA >> 1) & 0x7E7E7E7Eu) + ((_uiB >> 1) & 0x7E7E7E7Eu);
}

// Works in place and returns the new size through the two pointers; an odd size rounds down, so 5
// columns become 2. Below 2 in either direction, pixels and size stay as they were.
void Pic_fn_vHalve(ui32x *_p_ui32Buffer, ui32x *_puiWidth, ui32x *_puiHeight, bool _bBorder)
{
    if (!_p_ui32Buffer || !_puiWidth || !_puiHeight)
        return;
    ui32x uiWidth = *_puiWidth, uiHeight = *_puiHeight;
    if (uiWidth < 2 || uiHeight < 2)
    {
        ZV_ASSERT(uiWidth > 1, "Bad parameter");
        ZV_ASSERT(uiHeight > 1, "Bad parameter");
        return;
    }
    ui32x *p = _p_ui32Buffer;
    // Copies the outer rows and columns over their inner neighbours, so that averaging pairs an
    // edge pixel with its own copy and the border colour does not mix with the interior. This must
    // come before the averaging.
    if (_bBorder)
    {
        memcpy(p + uiWidth, p, uiWidth * sizeof(ui32x));
        memcpy(p + (size_t)(uiHeight - 2) * uiWidth, p + (size_t)(uiHeight - 1) * uiWidth, uiWidth * sizeof(ui32x));
        for (ui32x y = 1; y < uiHeight; ++y)
        {
            ui32x *pRow = p + (size_t)y * uiWidth;
            pRow[1] = pRow[0];
            pRow[uiWidth - 2] = pRow[uiWidth - 1];
        }
    }
    // Horizontal pairs, then vertical pairs; each write lands at or before what it reads.
    ui32x uiHalfWidth = uiWidth / 2, uiHalfHeight = uiHeight / 2;
    for (ui32x y = 0; y < uiHeight; ++y)
        for (ui32x x = 0; x < uiHalfWidth; ++x)
            p[(size_t)y * uiHalfWidth + x] =
                s_fn_uiAverage(p[(size_t)y * uiWidth + 2 * x], p[(size_t)y * uiWidth + 2 * x + 1]);
    // The first pass left the rows packed at half width, so this one steps by uiHalfWidth, not
    // uiWidth. For a 4 x 4 picture, the first pixel of output row 1 goes to index 2 and is read
    // from indices 4 and 6.
    for (ui32x y = 0; y < uiHalfHeight; ++y)
        for (ui32x x = 0; x < uiHalfWidth; ++x)
            p[(size_t)y * uiHalfWidth + x] =
                s_fn_uiAverage(p[(size_t)(2 * y) * uiHalfWidth + x], p[(size_t)(2 * y + 1) * uiHalfWidth + x]);
    *_puiWidth = uiHalfWidth;
    *_puiHeight = uiHalfHeight;
}

// Takes the lowest byte (blue) as the grey level of the pixel and replaces red, green and blue
// with the given hue and saturation; alpha is kept.
void Pic_fn_vRecolor(ui32x *_p_ui32Buffer, ui32x _uiCount, f32x _fHue, f32x _fSaturation, f32x _fLightness)
{
    if (!_p_ui32Buffer)
        return;
    for (ui32x i = 0; i < _uiCount; ++i)
    {
        ui32x uiPixel = _p_ui32Buffer[i];
        // The grey level is centred on zero, so _fLightness 0.5 keeps the brightness and other
        // values shift it. Results above 1 are cut by Pic_fn_uiHSLToColor.
        f32x fLightness = (f32x)(uiPixel & 0xFF) / 255.0f - 0.5f + _fLightness;
        ui32x uiColor = Pic_fn_uiHSLToColor(_fHue, fLightness, _fSaturation);
        _p_ui32Buffer[i] = (uiPixel & 0xFF000000u) | (uiColor & 0x00FFFFFFu);
    }
}

// Rounds down, and gives 0 for both 0 and 1: 256 and 300 both yield 8.
static ui32x s_fn_uiLog2(ui32x _uiValue)
{
    ui32x uiLog = 0;
    while (_uiValue > 1)
    {
        _uiValue >>= 1;
        ++uiLog;
    }
    return uiLog;
}

// ---------------------------------------------------------------------------------------
// Reading

// The bytes of a picture: the ".ctz" chunk file of the name first, then the ".tga" file.
static bool s_fn_bReadSource(Mem_CBlock *_poBlock, const char *_szFileName, i32x _iLocation, std::vector<ui8x> &_roOut)
{
    _roOut.clear();
    if (!_szFileName || !_szFileName[0])
        return false;
    // The extra 8 bytes leave room for a dot, a three letter extension and the terminator when the
    // name has no extension to replace.
    size_t uiBuffer = strlen(_szFileName) + 8;
    std::vector<char> oName(uiBuffer);
    fn_vChangeExtension(oName.data(), _szFileName, "ctz", uiBuffer);
    if (oName[0])
    {
        Chk_CLoad oLoad(_poBlock);
        const char *szFolder = _iLocation == C_File_eLocation_ROOT ? fn_szGetRootDirectory() : nullptr;
        if (oLoad.vOpenFile(oName.data(), szFolder) == C_File_eError_OK)
        {
            // Once the chunk file opens, the ".tga" file is no longer tried. Without a chunk the
            // result is true with no bytes, which callers catch when s_fn_bReadHeader finds fewer
            // than 18.
            if (!oLoad.bNoMoreChunk())
            {
                oLoad.vOpenChunk(1);
                ui32x uiSize = oLoad.uiGetChunkRemaining();
                if (uiSize > s_uiSourceMax)
                    uiSize = s_uiSourceMax;
                _roOut.resize(uiSize);
                oLoad.vRead(_roOut.data(), uiSize);
                oLoad.vCloseChunk(1);
            }
            oLoad.vCloseFile();
            return true;
        }
    }
    fn_vChangeExtension(oName.data(), _szFileName, "tga", uiBuffer);
    if (!oName[0])
        return false;
    C_File oFile(_poBlock);
    if (oFile.m_fn_iOpen(oName.data(), C_File_eMode_READ_BINARY, _iLocation) != C_File_eError_OK)
        return false;
    i32x iSize = oFile.m_fn_iGetSize();
    ui32x uiSize = iSize < 0 ? 0 : (ui32x)iSize;
    if (uiSize > s_uiSourceMax)
        uiSize = s_uiSourceMax;
    _roOut.resize(uiSize);
    i32x iRead = uiSize ? oFile.m_fn_iRead(_roOut.data(), 1, (i32x)uiSize) : 0;
    // Shrinks the vector to the bytes that really arrived, since the later length checks rely on
    // its size. A failed read leaves it empty but still returns true.
    _roOut.resize(iRead > 0 ? (size_t)iRead : 0);
    oFile.m_fn_iClose();
    return true;
}

// The header fields used here, widened from their bytes in the file. They are raw values: size,
// depth and type are checked by the code that uses them.
struct Pic_SHeader
{
    ui32x m_uiIdLength;
    ui32x m_uiType;
    ui32x m_uiWidth;
    ui32x m_uiHeight;
    ui32x m_uiBitsPerPixel;
    ui32x m_uiDescriptor;
};

static bool s_fn_bReadHeader(const std::vector<ui8x> &_roSource, Pic_SHeader &_roHeader)
{
    if (_roSource.size() < 18)
        return false;
    const ui8x *h = _roSource.data();
    _roHeader.m_uiIdLength = h[0];
    _roHeader.m_uiType = h[2];
    // Width and height are stored low byte first: bytes 0x00, 0x01 mean 256.
    _roHeader.m_uiWidth = (ui32x)h[12] | ((ui32x)h[13] << 8);
    _roHeader.m_uiHeight = (ui32x)h[14] | ((ui32x)h[15] << 8);
    _roHeader.m_uiBitsPerPixel = h[16];
    _roHeader.m_uiDescriptor = h[17];
    return true;
}

// Turns one file pixel of 1 to 4 bytes into 0xAARRGGBB. It checks no bounds, so the caller must
// have made sure that _uiBytes bytes are there, and a palette when _uiBytes is 1. Only 4-byte
// pixels bring their own alpha; the others become opaque.
static inline ui32x s_fn_uiPixel(const ui8x *_p, ui32x _uiBytes, const ui8x *_pPalette)
{
    switch (_uiBytes)
    {
    case 1:
    {
        // Palette entries are three bytes in blue, green, red order. Index 255 ends at byte 767,
        // the last one of the 768 that s_fn_bDecodePixels demands.
        const ui8x *c = _pPalette + 3 * (ui32x)_p[0];
        return 0xFF000000u | ((ui32x)c[2] << 16) | ((ui32x)c[1] << 8) | c[0];
    }
    case 2:
    {
        // Five bits per channel, with the top bit ignored. The low three bits of each channel stay
        // zero, so full white decodes to 0xFFF8F8F8.
        ui32x v = (ui32x)_p[0] | ((ui32x)_p[1] << 8);
        return 0xFF000000u | ((((v >> 10) & 31) << 3) << 16) | ((((v >> 5) & 31) << 3) << 8) | ((v & 31) << 3);
    }
    case 3: return 0xFF000000u | ((ui32x)_p[2] << 16) | ((ui32x)_p[1] << 8) | _p[0];
    default: return ((ui32x)_p[3] << 24) | ((ui32x)_p[2] << 16) | ((ui32x)_p[1] << 8) | _p[0];
    }
}

// Decodes the pixels into the buffer, which holds at least width x height pixels. False
// for data that is cut short or whose runs would go past the image.
static bool s_fn_bDecodePixels(const std::vector<ui8x> &_roSource, const Pic_SHeader &_roHeader, ui32x *_p_ui32Out,
                               const char *_szName)
{
    ui32x uiBytes = _roHeader.m_uiBitsPerPixel / 8;
    if (uiBytes < 1 || uiBytes > 4 || _roHeader.m_uiBitsPerPixel % 8)
    {
        ZV_ASSERT(false, "Unknown TGA format.");
        return false;
    }
    // Pixel data, or the palette, begins after the 18 header bytes and the identification text,
    // whose length is one of the header fields.
    size_t uiAt = 18 + (size_t)_roHeader.m_uiIdLength;
    size_t uiEnd = _roSource.size();
    const ui8x *pData = _roSource.data();
    const ui8x *pPalette = nullptr;
    if (uiBytes == 1)
    {
        // 8-bit pictures must carry a palette of 256 three-byte entries here; the header's own
        // palette fields are not consulted.
        if (uiAt + 768 > uiEnd)
            return false;
        pPalette = pData + uiAt;
        uiAt += 768;
    }
    size_t uiPixels = (size_t)_roHeader.m_uiWidth * _roHeader.m_uiHeight;
    bool bRunLength = _roHeader.m_uiType == 9 || _roHeader.m_uiType == 10 || _roHeader.m_uiType == 11;
    if (!bRunLength)
    {
        // The position is compared first because the unsigned subtraction would wrap if the
        // identification text ran past the end. Extra bytes after the pixels are accepted.
        if (uiAt > uiEnd || (uiEnd - uiAt) / uiBytes < uiPixels)
        {
            ZV_WARNING(false, fn_szFormat("TGA data is cut short: %s.", _szName));
            return false;
        }
        for (size_t i = 0; i < uiPixels; ++i, uiAt += uiBytes)
            _p_ui32Out[i] = s_fn_uiPixel(pData + uiAt, uiBytes, pPalette);
        return true;
    }
    size_t uiDone = 0;
    while (uiDone < uiPixels)
    {
        if (uiAt >= uiEnd)
        {
            ZV_WARNING(false, fn_szFormat("TGA data is cut short: %s.", _szName));
            return false;
        }
        // The low seven bits hold the count minus one and the top bit marks a run. In a 24-bit
        // picture, 0x83 means four copies of the one 3-byte pixel that follows, while 0x03 means
        // four separate pixels in 12 bytes.
        ui8x uiPacket = pData[uiAt++];
        size_t uiCount = (size_t)(uiPacket & 0x7F) + 1;
        // Has to come before any write, since it keeps a packet inside the output buffer. The loop
        // condition ensures uiDone is below uiPixels, so the subtraction cannot wrap.
        if (uiCount > uiPixels - uiDone)
        {
            ZV_WARNING(false, fn_szFormat("TGA run goes past the image: %s.", _szName));
            return false;
        }
        size_t uiNeeded = (uiPacket & 0x80) ? uiBytes : uiCount * uiBytes;
        if (uiNeeded > uiEnd - uiAt)
        {
            ZV_WARNING(false, fn_szFormat("TGA data is cut short: %s.", _szName));
            return false;
        }
        if (uiPacket & 0x80)
        {
            ui32x uiPixel = s_fn_uiPixel(pData + uiAt, uiBytes, pPalette);
            for (size_t i = 0; i < uiCount; ++i)
                _p_ui32Out[uiDone++] = uiPixel;
        }
        else
            for (size_t i = 0; i < uiCount; ++i)
                _p_ui32Out[uiDone++] = s_fn_uiPixel(pData + uiAt + i * uiBytes, uiBytes, pPalette);
        uiAt += uiNeeded;
    }
    return true;
}

// The object owns this block and lends it to the chunk loader and file objects, which are locals
// of the functions here and so are gone before the destructor deletes it.
Pic_CTga::Pic_CTga() : m_poMemoryBlock(new Mem_CBlock(MEM_eBlockMode_WithFree, 1 << 20, "Picture block"))
{
}

Pic_CTga::~Pic_CTga()
{
    delete m_poMemoryBlock;
}

// Reads the whole source but decodes no pixels. When the picture is missing, the options describe
// "null.tga" instead; when the data is shorter than a header, they are left untouched.
void Pic_CTga::m_fn_vReadInfo(const char *_szFileName, i32x _iLocation, Pic_SLoadOptions *_poOptions)
{
    std::vector<ui8x> oSource;
    if (!s_fn_bReadSource(m_poMemoryBlock, _szFileName, _iLocation, oSource) &&
        !s_fn_bReadSource(m_poMemoryBlock, "null.tga", C_File_eLocation_ROOT, oSource))
    {
        ZV_ASSERT(false, "null.tga not found.");
        return;
    }
    Pic_SHeader oHeader;
    if (!_poOptions || !s_fn_bReadHeader(oSource, oHeader))
        return;
    _poOptions->m_uiBitsPerPixel = oHeader.m_uiBitsPerPixel;
    // Nothing is halved here, so the picture size and the file size are the same; after m_fn_bLoad
    // they can differ.
    _poOptions->m_uiWidth = _poOptions->m_uiFileWidth = oHeader.m_uiWidth;
    _poOptions->m_uiHeight = _poOptions->m_uiFileHeight = oHeader.m_uiHeight;
    _poOptions->m_uiLogWidth = s_fn_uiLog2(oHeader.m_uiWidth);
    _poOptions->m_uiLogHeight = s_fn_uiLog2(oHeader.m_uiHeight);
    _poOptions->m_uiReserved = 0;
}

// Finds the source, checks its size against the buffer, decodes, then applies the options in a
// fixed order: halving, recolouring, 16-bit conversion. True may also mean that "null.tga" was
// loaded in place of a missing picture. After a failed decode the buffer may be partly filled.
bool Pic_CTga::m_fn_bLoad(const char *_szFileName, i32x _iLocation, ui32x *_p_ui32ColorBuf, ui32x _uiMaxWidth,
                          ui32x _uiMaxHeight, bool _bCheckPowerOf2, i32x _iUnused, Pic_SLoadOptions *_poOptions,
                          i32x *_piMipLevel, C_File *_poMissingList)
{
    ZV_ASSERT(_szFileName != NULL, "Null file passed as argument");
    ZV_ASSERT(_p_ui32ColorBuf != NULL, "Null buffer passed as argument.");
    if (!_szFileName || !_p_ui32ColorBuf)
        return false;

    std::vector<ui8x> oSource;
    bool bFound = false;
    std::string oName = _szFileName;
    // Level 2 of "wall.tga" is looked up as "wall_mip_2.tga". If that exists, the level is set to
    // 0 for the caller; if not, it keeps its value and the full picture is loaded.
    if (_piMipLevel && *_piMipLevel != 0)
    {
        // The last four characters are taken as the extension without a look at them; shorter
        // names are kept whole.
        std::string oMip = oName.size() >= 4 ? oName.substr(0, oName.size() - 4) : oName;
        oMip += "_mip_" + std::to_string(*_piMipLevel) + ".tga";
        if (s_fn_bReadSource(m_poMemoryBlock, oMip.c_str(), _iLocation, oSource))
        {
            *_piMipLevel = 0;
            oName = oMip;
            bFound = true;
        }
    }
    if (!bFound)
        bFound = s_fn_bReadSource(m_poMemoryBlock, _szFileName, _iLocation, oSource);
    if (!bFound)
    {
        if (_poMissingList)
            _poMissingList->m_fn_vPrintf("%s\n", _szFileName);
        ZV_WARNING(false, fn_szFormat("WARNING: TGA file missing:%s.", _szFileName));
        oName = "null.tga";
        if (!s_fn_bReadSource(m_poMemoryBlock, "null.tga", C_File_eLocation_ROOT, oSource))
        {
            ZV_ASSERT(false, "null.tga not found.");
            return false;
        }
    }

    Pic_SHeader oHeader;
    if (!s_fn_bReadHeader(oSource, oHeader))
    {
        ZV_WARNING(false, fn_szFormat("TGA data is cut short: %s.", oName.c_str()));
        return false;
    }
    // The checks guard the caller's buffer: a picture that does not fit is refused.
    size_t uiPixels = (size_t)oHeader.m_uiWidth * oHeader.m_uiHeight;
    // If either limit is 0, the buffer has to hold D_PIC_TgaLoadPixelsMax pixels, because that is
    // then the only bound on the total.
    size_t uiCapacity = (_uiMaxWidth && _uiMaxHeight) ? (size_t)_uiMaxWidth * _uiMaxHeight : D_PIC_TgaLoadPixelsMax;
    bool bFits = true;
    if (uiPixels > D_PIC_TgaLoadPixelsMax)
    {
        ZV_ASSERT(false, "Bad size.");
        bFits = false;
    }
    if (_uiMaxWidth && oHeader.m_uiWidth > _uiMaxWidth)
    {
        ZV_ASSERT(false, "Width of the texture is too big for loading.");
        bFits = false;
    }
    if (_uiMaxHeight && oHeader.m_uiHeight > _uiMaxHeight)
    {
        ZV_ASSERT(false, "Height of the texture is too big for loading.");
        bFits = false;
    }
    if (!bFits || uiPixels > uiCapacity)
        return false;
    // These two descriptor bits give the corner where the pixels start, zero being lower left. The
    // decoder stores rows in file order and does not turn them.
    ZV_ASSERT((oHeader.m_uiDescriptor & 0x30) == 0,
              fn_szFormat("Cannot load TGA with starting coordinates different from lower left : %s.", oName.c_str()));
    if (_bCheckPowerOf2)
    {
        ZV_ASSERT(Pic_fn_bIsPowerOf2(oHeader.m_uiWidth), "Width of the texture is not a power of 2.");
        ZV_ASSERT(Pic_fn_bIsPowerOf2(oHeader.m_uiHeight), "Height of the texture is not a power of 2.");
    }
    if (!s_fn_bDecodePixels(oSource, oHeader, _p_ui32ColorBuf, oName.c_str()))
        return false;

    if (_poOptions)
    {
        ui32x uiWidth = oHeader.m_uiWidth, uiHeight = oHeader.m_uiHeight;
        // Both sides must exceed 4 before each step. A 64 x 16 picture with three halvings
        // requested goes to 32 x 8 and 16 x 4, then stops. A hue of -1 switches off the
        // recolouring that follows.
        for (i32x i = 0; i < _poOptions->m_iHalvings && uiWidth > 4 && uiHeight > 4; ++i)
            Pic_fn_vHalve(_p_ui32ColorBuf, &uiWidth, &uiHeight, !_poOptions->m_bNoBorder);
        // Recoloured while the pixels are still 32-bit, before any 16-bit conversion.
        if (_poOptions->m_fHue != -1.0f)
            Pic_fn_vRecolor(_p_ui32ColorBuf, uiWidth * uiHeight, _poOptions->m_fHue, _poOptions->m_fSaturation,
                            _poOptions->m_fLightness);
        if (_poOptions->m_iTargetLayout == 4 || _poOptions->m_iTargetLayout == 8 || _poOptions->m_iTargetLayout == 16)
            Pic_fn_vConvertTo16Bits(_p_ui32ColorBuf, uiWidth * uiHeight, _poOptions->m_iTargetLayout);
        // Reports the depth of the file, even if the pixels in the buffer have just been converted
        // to 16 bits.
        _poOptions->m_uiBitsPerPixel = oHeader.m_uiBitsPerPixel;
        _poOptions->m_uiFileWidth = oHeader.m_uiWidth;
        _poOptions->m_uiFileHeight = oHeader.m_uiHeight;
        _poOptions->m_uiWidth = uiWidth;
        _poOptions->m_uiHeight = uiHeight;
        _poOptions->m_uiLogWidth = s_fn_uiLog2(uiWidth);
        _poOptions->m_uiLogHeight = s_fn_uiLog2(uiHeight);
        _poOptions->m_uiReserved = 0;
    }
    return true;
}

// Returns 0, 1, 2 or 3 for 32, 24, 16 or 8 bits, and 4 both for an unknown depth and for a file
// that cannot be read. Here "null.tga" does not stand in for a missing picture.
i32x Pic_CTga::m_fn_iGetFormat(const char *_szFileName, i32x _iLocation)
{
    std::vector<ui8x> oSource;
    Pic_SHeader oHeader;
    if (!s_fn_bReadSource(m_poMemoryBlock, _szFileName, _iLocation, oSource) || !s_fn_bReadHeader(oSource, oHeader))
    {
        ZV_ASSERT(false, "File not found.");
        return 4;
    }
    switch (oHeader.m_uiBitsPerPixel)
    {
    case 32: return 0;
    case 24: return 1;
    case 16: return 2;
    case 8: return 3;
    default: ZV_ASSERT(false, "Unknown TGA format."); return 4;
    }
}

// Returns 1 when each alpha is 0 or 255, and 0 at the first value in between. Pictures without 32
// bits give 0, while a missing, oversized or undecodable one gives 1.
i32x Pic_CTga::m_fn_iIsBinaryAlpha(const char *_szFileName, i32x _iLocation)
{
    std::vector<ui8x> oSource;
    Pic_SHeader oHeader;
    if (!s_fn_bReadSource(m_poMemoryBlock, _szFileName, _iLocation, oSource) || !s_fn_bReadHeader(oSource, oHeader))
        return 1;
    if (oHeader.m_uiBitsPerPixel != 32)
        return 0;
    // A picture that could never be loaded is not looked into either.
    if ((size_t)oHeader.m_uiWidth * oHeader.m_uiHeight > D_PIC_TgaLoadPixelsMax)
        return 1;
    std::vector<ui32x> oPixels((size_t)oHeader.m_uiWidth * oHeader.m_uiHeight);
    if (!s_fn_bDecodePixels(oSource, oHeader, oPixels.data(), _szFileName))
        return 1;
    for (ui32x uiPixel : oPixels)
    {
        ui32x uiAlpha = uiPixel >> 24;
        if (uiAlpha != 0 && uiAlpha != 255)
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Writing

void Pic_CTga::m_fn_vSaveRows(const char *_szFileName, i32x _iLocation, ui32x *_p_ui32ColorBuf, i32x _iWidth,
                              i32x _iHeight, i32x _iLayout, bool _bFlipped)
{
    ZV_ASSERT(_szFileName != NULL, "Null file passed as argument");
    ZV_ASSERT(_p_ui32ColorBuf != NULL, "Null buffer passed as argument.");
    ZV_ASSERT(_iWidth > 0, "Non positive width passed as argument");
    ZV_ASSERT(_iHeight > 0, "Non positive height passed as argument");
    ZV_ASSERT(_iWidth <= D_PIC_TgaWidthMax, "Cannot save TGA width is too big");
    ZV_ASSERT(_iHeight <= D_PIC_TgaHeightMax, "Cannot save TGA height is too big");
    // Sizes the 16-bit header fields cannot hold would write a file that lies about its pixels.
    if (!_szFileName || !_p_ui32ColorBuf || _iWidth <= 0 || _iHeight <= 0 || _iWidth > D_PIC_TgaWidthMax ||
        _iHeight > D_PIC_TgaHeightMax)
        return;
    C_File oFile(m_poMemoryBlock);
    if (oFile.m_fn_iOpen(_szFileName, C_File_eMode_WRITE_TRUNC_BINARY, _iLocation) != C_File_eError_OK)
    {
        // The flipped save only logs a file that cannot be opened, while the plain one raises an
        // assertion; neither writes anything.
        if (_bFlipped)
            Log::m_fn_poPrint("could not open %s\n", _szFileName);
        else
            ZV_ASSERT(false, fn_szFormat("could not open file %s", _szFileName));
        return;
    }
    // Bytes not set below stay zero: no identification text, no palette, origin at the lower left.
    // Type 2 is uncompressed true colour, so the pixels follow directly after these 18 bytes.
    ui8x a_ui8Header[18] = {};
    a_ui8Header[2] = 2;
    // Low byte first, as s_fn_bReadHeader expects: a width of 640 is written as 0x80, 0x02.
    a_ui8Header[12] = (ui8x)_iWidth;
    a_ui8Header[13] = (ui8x)(_iWidth >> 8);
    a_ui8Header[14] = (ui8x)_iHeight;
    a_ui8Header[15] = (ui8x)(_iHeight >> 8);
    a_ui8Header[16] = _iLayout == 2 ? 16 : 32;
    oFile.m_fn_iWrite(a_ui8Header, 1, 18);

    size_t uiWidth = (size_t)_iWidth, uiHeight = (size_t)_iHeight;
    if (_iLayout == 0)
    {
        std::vector<ui8x> oRow(uiWidth * 4);
        for (size_t r = 0; r < uiHeight; ++r)
        {
            // When flipped, the last row goes out first: for height 3 the order is 2, 1, 0. The
            // buffer itself is not reordered.
            const ui32x *pRow = _p_ui32ColorBuf + (_bFlipped ? uiHeight - 1 - r : r) * uiWidth;
            for (size_t x = 0; x < uiWidth; ++x)
            {
                // Splitting each pixel by shifts gives blue, green, red, alpha in the file
                // whatever the byte order of the machine.
                oRow[4 * x] = (ui8x)pRow[x];
                oRow[4 * x + 1] = (ui8x)(pRow[x] >> 8);
                oRow[4 * x + 2] = (ui8x)(pRow[x] >> 16);
                oRow[4 * x + 3] = (ui8x)(pRow[x] >> 24);
            }
            oFile.m_fn_iWrite(oRow.data(), 1, (i32x)oRow.size());
        }
    }
    else if (_iLayout == 2)
    {
        // For layout 2 the buffer holds packed 5-6-5 pixels, two to each ui32x. They are converted
        // in place, so the caller's buffer contains 5-5-5 pixels after the save.
        ui16x *p_ui16Pixels = (ui16x *)_p_ui32ColorBuf;
        Pic_fn_v565To555(p_ui16Pixels, (ui32x)(uiWidth * uiHeight));
        std::vector<ui8x> oRow(uiWidth * 2);
        for (size_t r = 0; r < uiHeight; ++r)
        {
            const ui16x *pRow = p_ui16Pixels + (_bFlipped ? uiHeight - 1 - r : r) * uiWidth;
            for (size_t x = 0; x < uiWidth; ++x)
            {
                oRow[2 * x] = (ui8x)pRow[x];
                oRow[2 * x + 1] = (ui8x)(pRow[x] >> 8);
            }
            oFile.m_fn_iWrite(oRow.data(), 1, (i32x)oRow.size());
        }
    }
    else
        ZV_ASSERT(false, "Unknown TGA format for saving.");
    oFile.m_fn_iClose();
}

void Pic_CTga::m_fn_vSave(const char *_szFileName, i32x _iLocation, ui32x *_p_ui32ColorBuf, i32x _iWidth,
                          i32x _iHeight, i32x _iLayout)
{
    m_fn_vSaveRows(_szFileName, _iLocation, _p_ui32ColorBuf, _iWidth, _iHeight, _iLayout, false);
}

// Same as m_fn_vSave but with the rows written bottom to top, for buffers whose first row is the
// top one, since the header declares a lower left origin.
void Pic_CTga::m_fn_vSaveFlipped(const char *_szFileName, i32x _iLocation, ui32x *_p_ui32ColorBuf, i32x _iWidth,
                                 i32x _iHeight, i32x _iLayout)
{
    m_fn_vSaveRows(_szFileName, _iLocation, _p_ui32ColorBuf, _iWidth, _iHeight, _iLayout, true);
}
