// Readers of image files in memory: DDS (2D, cube, volume, mip chains, DXT, RGB, luminance and bump
// masks), BMP (1-32 bits, either row order), TGA (types 1-3 and 9-11) and PNG (libpng). Sizes are
// capped so that a header cannot ask for more memory than a real texture would need.
#include "platform/d3d9/D3DX_Image.h"
#include "platform/d3d9/D3D9_Format.h"
#include <png.h>
#include <algorithm>
#include <cstring>

namespace {

// The two limits work together: the edge keeps the size arithmetic small, the byte limit caps the
// allocation. An image of 8192 x 4096 at 32 bits is exactly 128 MB and passes; 16384 x 16384 at 32
// bits would be 1 GB and is refused although both edges are allowed.
constexpr ui32x MAX_EDGE = 16384;
constexpr ui64x MAX_BYTES = 128ull << 20;

// Builds the value byte by byte, so neither alignment nor the byte order of the machine matters:
// 34 12 gives 0x1234. At most 4 bytes fit, and the caller must have checked that they exist.
ui32x s_fn_uiLe(const ui8x *_p, ui32x _uiBytes)
{
    ui32x v = 0;
    for (ui32x i = 0; i < _uiBytes; ++i)
        v |= (ui32x)_p[i] << (8 * i);
    return v;
}

// The first factor is widened, so the whole product is computed in 64 bits and can be compared
// with the limits before anything is allocated.
ui64x s_fn_ullLevelBytes(D3DFORMAT _eFormat, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiDepth)
{
    return (ui64x)D3D9_fn_uiRowPitch(_eFormat, _uiWidth) * D3D9_fn_uiRowCount(_eFormat, _uiHeight) * _uiDepth;
}

// A one-level image of w x h pixels of the given data format, zero-filled; false when too big.
bool s_fn_bStart(D3DX_SImage &_roImage, D3DFORMAT _eFormat, ui32x _uiWidth, ui32x _uiHeight)
{
    // All tests come before the image is touched. A zero edge is refused here too, which the TGA
    // reader relies on before it divides by the width.
    if (!_uiWidth || !_uiHeight || _uiWidth > MAX_EDGE || _uiHeight > MAX_EDGE ||
        s_fn_ullLevelBytes(_eFormat, _uiWidth, _uiHeight, 1) > MAX_BYTES)
        return false;
    _roImage.m_eFormat = _eFormat;
    _roImage.m_uiFaces = _roImage.m_uiLevels = 1;
    _roImage.m_oLevels.assign(1, D3DX_SLevel());
    D3DX_SLevel &roLevel = _roImage.m_oLevels[0];
    roLevel.m_uiWidth = _uiWidth;
    roLevel.m_uiHeight = _uiHeight;
    roLevel.m_oData.assign((size_t)s_fn_ullLevelBytes(_eFormat, _uiWidth, _uiHeight, 1), 0);
    // Format and ImageFileFormat are left to the calling reader, which knows what the file held.
    D3DXIMAGE_INFO &roInfo = _roImage.m_oInfo;
    roInfo.Width = _uiWidth;
    roInfo.Height = _uiHeight;
    roInfo.Depth = 1;
    roInfo.MipLevels = 1;
    roInfo.ResourceType = D3DRTYPE_TEXTURE;
    return true;
}

// ---- DDS ----

enum : ui32x {
    // The ALLFACES value covers six bits, one for each face of a cube.
    DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40, DDPF_LUMINANCE = 0x20000,
    DDPF_BUMPLUMINANCE = 0x40000, DDPF_BUMPDUDV = 0x80000,
    DDSD_MIPMAPCOUNT = 0x20000, DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_ALLFACES = 0xFC00, DDSCAPS2_VOLUME = 0x200000
};

// One uncompressed layout, which must match exactly: same class, same bit count, same four masks.
struct SMaskFormat {
    ui32x m_uiClass; // DDPF_RGB, DDPF_LUMINANCE, DDPF_ALPHA, DDPF_BUMPDUDV or DDPF_BUMPLUMINANCE
    ui32x m_uiBits, m_uiR, m_uiG, m_uiB, m_uiA;
    D3DFORMAT m_eFormat;
};
// Used in both directions: s_fn_eDdsFormat looks up a format by its masks, D3DX_fn_bDdsPixelFormat
// the masks by format. A new row therefore serves reading and writing, and should repeat neither a
// format nor a set of masks, because the first match wins. In the bump rows the R, G, B and A
// columns hold the masks of the channels in the order U, V, then W or L, then Q or A.
const SMaskFormat s_aMaskFormats[] = {
    {DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DFMT_A8R8G8B8},
    {DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
    {DDPF_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, D3DFMT_A8B8G8R8},
    {DDPF_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0, D3DFMT_X8B8G8R8},
    {DDPF_RGB, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, D3DFMT_A2B10G10R10},
    {DDPF_RGB, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, D3DFMT_A2R10G10B10},
    {DDPF_RGB, 32, 0xFFFF, 0xFFFF0000, 0, 0, D3DFMT_G16R16},
    {DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_R8G8B8},
    {DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0, D3DFMT_R5G6B5},
    {DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, D3DFMT_A1R5G5B5},
    {DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0, D3DFMT_X1R5G5B5},
    {DDPF_RGB, 16, 0xF00, 0xF0, 0xF, 0xF000, D3DFMT_A4R4G4B4},
    {DDPF_RGB, 16, 0xF00, 0xF0, 0xF, 0, D3DFMT_X4R4G4B4},
    {DDPF_RGB, 16, 0xE0, 0x1C, 0x3, 0xFF00, D3DFMT_A8R3G3B2},
    {DDPF_RGB, 8, 0xE0, 0x1C, 0x3, 0, D3DFMT_R3G3B2},
    {DDPF_LUMINANCE, 8, 0xFF, 0, 0, 0, D3DFMT_L8},
    {DDPF_LUMINANCE, 16, 0xFFFF, 0, 0, 0, D3DFMT_L16},
    {DDPF_LUMINANCE, 16, 0xFF, 0, 0, 0xFF00, D3DFMT_A8L8},
    {DDPF_LUMINANCE, 8, 0xF, 0, 0, 0xF0, D3DFMT_A4L4},
    {DDPF_ALPHA, 8, 0, 0, 0, 0xFF, D3DFMT_A8},
    {DDPF_BUMPDUDV, 16, 0xFF, 0xFF00, 0, 0, D3DFMT_V8U8},
    {DDPF_BUMPDUDV, 32, 0xFFFF, 0xFFFF0000, 0, 0, D3DFMT_V16U16},
    {DDPF_BUMPDUDV, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, D3DFMT_Q8W8V8U8},
    {DDPF_BUMPDUDV, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, D3DFMT_A2W10V10U10},
    {DDPF_BUMPLUMINANCE, 16, 0x1F, 0x3E0, 0xFC00, 0, D3DFMT_L6V5U5},
    {DDPF_BUMPLUMINANCE, 32, 0xFF, 0xFF00, 0xFF0000, 0, D3DFMT_X8L8V8U8},
};

// Takes the 32-byte pixel-format block and reads up to its last byte, so the caller must have that
// much. A layout without a row in the table gives D3DFMT_UNKNOWN.
D3DFORMAT s_fn_eDdsFormat(const ui8x *_pPf)
{
    ui32x uiFlags = s_fn_uiLe(_pPf + 4, 4), uiFourCc = s_fn_uiLe(_pPf + 8, 4), uiBits = s_fn_uiLe(_pPf + 12, 4);
    ui32x uiR = s_fn_uiLe(_pPf + 16, 4), uiG = s_fn_uiLe(_pPf + 20, 4), uiB = s_fn_uiLe(_pPf + 24, 4);
    // The alpha mask counts when the flags announce it. A 32-bit file with a leftover mask but no
    // alpha flag is thus matched as X8R8G8B8.
    ui32x uiA = (uiFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? s_fn_uiLe(_pPf + 28, 4) : 0;
    if (uiFlags & DDPF_FOURCC) {
        // Direct3D's compressed formats are numbered by their four characters, and files with
        // float or 16-bit channels store the D3DFORMAT number in the same field, so one cast
        // serves both. The list keeps out other numbers that happen to be valid formats.
        D3DFORMAT e = (D3DFORMAT)uiFourCc;
        switch (e) {
        case D3DFMT_DXT1: case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5:
        case D3DFMT_A16B16G16R16: case D3DFMT_Q16W16V16U16: case D3DFMT_R16F: case D3DFMT_G16R16F:
        case D3DFMT_A16B16G16R16F: case D3DFMT_R32F: case D3DFMT_G32R32F: case D3DFMT_A32B32G32R32F:
        case D3DFMT_CxV8U8:
            // A format that the device's table gives no bits is treated as unknown.
            return D3D9_fn_oFormatInfo(e).m_uiBits ? e : D3DFMT_UNKNOWN;
        default: return D3DFMT_UNKNOWN;
        }
    }
    // Several class bits can be set at once, so the order decides: bump before luminance,
    // luminance before RGB, and alpha last. With none of them the class is 0, which no row has.
    ui32x uiClass = (uiFlags & DDPF_BUMPDUDV)        ? DDPF_BUMPDUDV
                    : (uiFlags & DDPF_BUMPLUMINANCE) ? DDPF_BUMPLUMINANCE
                    : (uiFlags & DDPF_LUMINANCE)     ? DDPF_LUMINANCE
                    : (uiFlags & DDPF_RGB)           ? DDPF_RGB
                    : (uiFlags & DDPF_ALPHA)         ? (ui32x)DDPF_ALPHA : 0u;
    for (const SMaskFormat &ro : s_aMaskFormats)
        if (ro.m_uiClass == uiClass && ro.m_uiBits == uiBits && ro.m_uiR == uiR && ro.m_uiG == uiG && ro.m_uiB == uiB &&
            ro.m_uiA == uiA)
            return ro.m_eFormat;
    return D3DFMT_UNKNOWN;
}

} // namespace

// The reverse of s_fn_eDdsFormat. On false the block holds its size and zeros.
bool D3DX_fn_bDdsPixelFormat(D3DFORMAT _eFormat, ui32x _a_uiPf[8])
{
    for (ui32x i = 0; i < 8; ++i)
        _a_uiPf[i] = 0;
    _a_uiPf[0] = 32;
    for (const SMaskFormat &ro : s_aMaskFormats)
        if (ro.m_eFormat == _eFormat) {
            // Layouts with an alpha mask also get the alpha-pixels flag; without it
            // s_fn_eDdsFormat would read the mask as 0 and miss the row. A8 needs no extra flag,
            // as its class already announces the mask.
            _a_uiPf[1] = ro.m_uiClass | (ro.m_uiA && ro.m_uiClass != DDPF_ALPHA ? (ui32x)DDPF_ALPHAPIXELS : 0u);
            _a_uiPf[3] = ro.m_uiBits;
            _a_uiPf[4] = ro.m_uiR, _a_uiPf[5] = ro.m_uiG, _a_uiPf[6] = ro.m_uiB, _a_uiPf[7] = ro.m_uiA;
            return true;
        }
    // For the rest, a block with the format's number as four-cc is built and given to the reader.
    // What the reader would not recognise is refused, so the two directions cannot drift apart.
    ui8x a_ucFourCc[32] = {};
    a_ucFourCc[4] = DDPF_FOURCC;
    for (ui32x i = 0; i < 4; ++i)
        a_ucFourCc[8 + i] = (ui8x)((ui32x)_eFormat >> (8 * i));
    if (s_fn_eDdsFormat(a_ucFourCc) != _eFormat)
        return false;
    _a_uiPf[1] = DDPF_FOURCC;
    _a_uiPf[2] = (ui32x)_eFormat;
    return true;
}

namespace {

HRESULT s_fn_hReadDds(const ui8x *_p, size_t _uiSize, D3DX_SImage &_roImage)
{
    // Four bytes of signature and a 124-byte header make 128; the pixel format inside it starts at
    // 76 and states its own size of 32. After this test the fixed offsets below are within the
    // data.
    if (_uiSize < 128 || s_fn_uiLe(_p + 4, 4) != 124 || s_fn_uiLe(_p + 76, 4) != 32)
        return D3DXERR_INVALIDDATA;
    ui32x uiFlags = s_fn_uiLe(_p + 8, 4), uiHeight = s_fn_uiLe(_p + 12, 4), uiWidth = s_fn_uiLe(_p + 16, 4);
    ui32x uiDepth = s_fn_uiLe(_p + 24, 4), uiMips = s_fn_uiLe(_p + 28, 4), uiCaps2 = s_fn_uiLe(_p + 112, 4);
    D3DFORMAT eFormat = s_fn_eDdsFormat(_p + 76);
    if (eFormat == D3DFMT_UNKNOWN || !uiWidth || !uiHeight || uiWidth > MAX_EDGE || uiHeight > MAX_EDGE)
        return D3DXERR_INVALIDDATA;
    D3DRESOURCETYPE eType = D3DRTYPE_TEXTURE;
    ui32x uiFaces = 1;
    if (uiCaps2 & DDSCAPS2_CUBEMAP) {
        // Partial cube maps leave faces undefined; they are refused.
        if ((uiCaps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES || uiWidth != uiHeight)
            return D3DXERR_INVALIDDATA;
        eType = D3DRTYPE_CUBETEXTURE;
        uiFaces = 6;
        uiDepth = 1;
    } else if (uiCaps2 & DDSCAPS2_VOLUME) {
        // Volumes of compressed blocks are refused, and the depth has its own limit because
        // MAX_EDGE is applied to width and height alone.
        if (!uiDepth || uiDepth > 2048 || D3D9_fn_bIsCompressed(eFormat))
            return D3DXERR_INVALIDDATA;
        eType = D3DRTYPE_VOLUMETEXTURE;
    } else {
        // A plain texture may have anything in the depth field; it is ignored.
        uiDepth = 1;
    }
    // Length of a full mip chain down to 1 x 1: for 256 x 64 the loop halves 256 eight times,
    // which gives 9 levels. The longest edge counts, as the shorter ones stay at 1.
    ui32x uiFull = 1;
    for (ui32x m = std::max({uiWidth, uiHeight, uiDepth}); m > 1; m >>= 1)
        ++uiFull;
    // The count needs its flag and a value above zero; otherwise the file has one level. Holding
    // it to the full chain also keeps the shifts by l below 32.
    ui32x uiLevels = (uiFlags & DDSD_MIPMAPCOUNT) && uiMips ? uiMips : 1;
    if (uiLevels > uiFull)
        return D3DXERR_INVALIDDATA;
    // Sizes first, so that no allocation exceeds what the file holds.
    ui64x ullTotal = 0;
    for (ui32x l = 0; l < uiLevels; ++l)
        ullTotal += s_fn_ullLevelBytes(eFormat, std::max(uiWidth >> l, 1u), std::max(uiHeight >> l, 1u),
                                       std::max(uiDepth >> l, 1u));
    ullTotal *= uiFaces;
    // The subtraction cannot wrap, since at least 128 bytes were required above. Extra bytes after
    // the last level are accepted.
    if (ullTotal > _uiSize - 128 || ullTotal > MAX_BYTES)
        return D3DXERR_INVALIDDATA;
    _roImage.m_eFormat = eFormat;
    _roImage.m_uiFaces = uiFaces;
    _roImage.m_uiLevels = uiLevels;
    _roImage.m_oLevels.clear();
    // The file stores a face with its whole mip chain before the next face. The loops follow that
    // order, so push_back puts each level at face * levels + level.
    const ui8x *p = _p + 128;
    for (ui32x f = 0; f < uiFaces; ++f)
        for (ui32x l = 0; l < uiLevels; ++l) {
            D3DX_SLevel oLevel;
            oLevel.m_uiWidth = std::max(uiWidth >> l, 1u);
            oLevel.m_uiHeight = std::max(uiHeight >> l, 1u);
            oLevel.m_uiDepth = std::max(uiDepth >> l, 1u);
            size_t uiBytes = (size_t)s_fn_ullLevelBytes(eFormat, oLevel.m_uiWidth, oLevel.m_uiHeight, oLevel.m_uiDepth);
            // Needs no bounds test of its own: the same sizes were summed and compared with the
            // file above.
            oLevel.m_oData.assign(p, p + uiBytes);
            p += uiBytes;
            _roImage.m_oLevels.push_back(std::move(oLevel));
        }
    _roImage.m_oInfo = {uiWidth, uiHeight, uiDepth, uiLevels, eFormat, eType, D3DXIFF_DDS};
    return D3D_OK;
}

// ---- BMP ----

// Extracts a channel by mask and widens it to 8 bits.
ui32x s_fn_uiChannel8(ui32x _uiValue, ui32x _uiMask, ui32x _uiDefault)
{
    // A channel that the file lacks takes the default, which also keeps a zero mask out of the
    // loop below, where it would never end.
    if (!_uiMask)
        return _uiDefault;
    ui32x uiShift = 0;
    while (!((_uiMask >> uiShift) & 1))
        ++uiShift;
    ui32x uiMax = _uiMask >> uiShift;
    // Scales with rounding: 16 of 31 in a 5-bit channel gives (16 * 255 + 15) / 31 = 132, and the
    // maximum gives 255. It is done in 64 bits because a wide mask times 255 does not fit in 32.
    return (ui32x)((((ui64x)(_uiValue & _uiMask) >> uiShift) * 255 + uiMax / 2) / uiMax);
}

HRESULT s_fn_hReadBmp(const ui8x *_p, size_t _uiSize, D3DX_SImage &_roImage)
{
    // A 14-byte file header and the smallest info header, 12 bytes, make 26.
    if (_uiSize < 26)
        return D3DXERR_INVALIDDATA;
    ui32x uiOffBits = s_fn_uiLe(_p + 10, 4), uiHeaderSize = s_fn_uiLe(_p + 14, 4);
    if (uiHeaderSize != 12 && (uiHeaderSize < 40 || uiHeaderSize > 124))
        return D3DXERR_INVALIDDATA;
    if ((ui64x)14 + uiHeaderSize > _uiSize)
        return D3DXERR_INVALIDDATA;
    const ui8x *h = _p + 14;
    i32x iWidth, iHeight;
    ui32x uiBits, uiCompression = 0, uiColoursUsed = 0;
    bool bCore = uiHeaderSize == 12;
    if (bCore) {
        // The old 12-byte header has 16-bit sizes that are read as unsigned, so such a file cannot
        // have a negative height and is bottom-up.
        iWidth = (i32x)s_fn_uiLe(h + 4, 2);
        iHeight = (i32x)s_fn_uiLe(h + 6, 2);
        uiBits = s_fn_uiLe(h + 10, 2);
    } else {
        iWidth = (i32x)s_fn_uiLe(h + 4, 4);
        iHeight = (i32x)s_fn_uiLe(h + 8, 4);
        uiBits = s_fn_uiLe(h + 14, 2);
        uiCompression = s_fn_uiLe(h + 16, 4);
        uiColoursUsed = s_fn_uiLe(h + 32, 4);
    }
    // A negative height marks rows stored top-down. INT32_MIN is refused below because it has no
    // positive counterpart to negate to.
    bool bTopDown = iHeight < 0;
    if (iWidth <= 0 || iHeight == 0 || iHeight == INT32_MIN)
        return D3DXERR_INVALIDDATA;
    ui32x uiWidth = (ui32x)iWidth, uiHeight = (ui32x)(bTopDown ? -iHeight : iHeight);
    if (uiBits != 1 && uiBits != 4 && uiBits != 8 && uiBits != 16 && uiBits != 24 && uiBits != 32)
        return D3DXERR_INVALIDDATA;
    // Masks: the defaults per depth, or the header's (BITFIELDS).
    ui32x uiR = 0xFF0000, uiG = 0xFF00, uiB = 0xFF, uiA = 0;
    // 16-bit pixels without masks of their own are 5-5-5, with the top bit unused.
    if (uiBits == 16)
        uiR = 0x7C00, uiG = 0x3E0, uiB = 0x1F;
    size_t uiPaletteAt = 14 + uiHeaderSize;
    if (uiCompression == 3) {
        if (uiBits != 16 && uiBits != 32)
            return D3DXERR_INVALIDDATA;
        // Offset 40 is right for both cases: just behind a 40-byte header, or at the same place
        // within a longer one.
        const ui8x *m = h + 40;
        // The masks follow a 40-byte header, or sit inside a longer one: either way they must
        // be in the file, whatever header size it claims.
        if (14 + 40 + (uiHeaderSize >= 56 ? 16u : 12u) > _uiSize)
            return D3DXERR_INVALIDDATA;
        if (uiHeaderSize == 40)
            uiPaletteAt += 12;
        uiR = s_fn_uiLe(m, 4), uiG = s_fn_uiLe(m + 4, 4), uiB = s_fn_uiLe(m + 8, 4);
        // The fourth mask exists from a header size of 56 on; a shorter header means no alpha.
        uiA = uiHeaderSize >= 56 ? s_fn_uiLe(m + 12, 4) : 0;
    } else if (uiCompression != 0) {
        return D3DXERR_INVALIDDATA;
    }
    // Palette entries are three bytes in the old format and four in the later ones, where the
    // fourth is skipped.
    ui32x uiPalette = 0, uiEntry = bCore ? 3 : 4;
    if (uiBits <= 8) {
        // A count of 0 means the full palette, such as 256 entries at 8 bits. A shorter one is
        // allowed, which is why each index is checked again while decoding.
        uiPalette = uiColoursUsed ? uiColoursUsed : 1u << uiBits;
        if (uiPalette > (1u << uiBits) || uiPaletteAt + (ui64x)uiPalette * uiEntry > _uiSize)
            return D3DXERR_INVALIDDATA;
    }
    // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes.
    ui64x ullStride = (((ui64x)uiWidth * uiBits + 31) / 32) * 4;
    // The pixels may not start inside the headers, and the full padded rows must be there,
    // including the padding of the last one.
    if (uiOffBits < 14 + uiHeaderSize || (ui64x)uiOffBits + ullStride * uiHeight > _uiSize)
        return D3DXERR_INVALIDDATA;
    // Standard layouts keep their format; palettes, 24 bits and other masks become 32-bit colour.
    D3DFORMAT eFile, eData;
    if (uiBits <= 8) {
        eFile = D3DFMT_P8;
        eData = D3DFMT_X8R8G8B8;
    } else if (uiBits == 24) {
        eFile = D3DFMT_R8G8B8;
        eData = D3DFMT_X8R8G8B8;
    } else if (uiBits == 16) {
        // 5-6-5 and 5-5-5 are kept, with or without the alpha bit for the latter. Other 16-bit
        // masks are converted, and the image is then also reported as A8R8G8B8.
        eFile = uiR == 0xF800 && uiG == 0x7E0 && uiB == 0x1F && !uiA ? D3DFMT_R5G6B5
                : uiR == 0x7C00 && uiG == 0x3E0 && uiB == 0x1F   ? (uiA == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5)
                                                                 : D3DFMT_A8R8G8B8;
        eData = eFile == D3DFMT_A8R8G8B8 ? D3DFMT_A8R8G8B8 : eFile;
    } else {
        eFile = uiA ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        eData = eFile;
    }
    if (!s_fn_bStart(_roImage, eData, uiWidth, uiHeight))
        return D3DXERR_INVALIDDATA;
    // Rows whose bits already have the output layout are copied whole. The copy takes uiPitch
    // bytes, which leaves out the padding that the file's stride may add.
    bool bRaw = (uiBits == 16 && eFile != D3DFMT_A8R8G8B8) ||
                (uiBits == 32 && uiR == 0xFF0000 && uiG == 0xFF00 && uiB == 0xFF && (!uiA || uiA == 0xFF000000));
    D3DX_SLevel &roLevel = _roImage.m_oLevels[0];
    ui32x uiPitch = D3D9_fn_uiRowPitch(eData, uiWidth);
    for (ui32x y = 0; y < uiHeight; ++y) {
        // Output row 0 is the top. In a bottom-up file of 10 rows it is read from file row 9.
        const ui8x *pRow = _p + uiOffBits + ullStride * (bTopDown ? y : uiHeight - 1 - y);
        ui8x *pOut = roLevel.m_oData.data() + (size_t)y * uiPitch;
        if (bRaw) {
            std::memcpy(pOut, pRow, uiPitch);
            continue;
        }
        for (ui32x x = 0; x < uiWidth; ++x) {
            ui32x uiColour;
            if (uiBits <= 8) {
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, pixel 0 is
                // shifted down by 4 and pixel 1 by 0, both from byte 0.
                ui32x uiIndex = (pRow[(x * uiBits) / 8] >> (8 - uiBits - (x * uiBits) % 8)) & ((1u << uiBits) - 1);
                if (uiIndex >= uiPalette)
                    return D3DXERR_INVALIDDATA;
                // Entries are stored blue, green, red, so reading them as a little-endian number
                // gives 0xRRGGBB; the alpha is set to opaque.
                uiColour = 0xFF000000u | s_fn_uiLe(_p + uiPaletteAt + (size_t)uiIndex * uiEntry, 3);
            } else if (uiBits == 24) {
                uiColour = 0xFF000000u | s_fn_uiLe(pRow + 3 * x, 3);
            } else {
                // Unusual masks: each channel is widened on its own, with missing alpha becoming
                // 255 and missing colour 0.
                ui32x v = s_fn_uiLe(pRow + x * (uiBits / 8), uiBits / 8);
                uiColour = (s_fn_uiChannel8(v, uiA, 255) << 24) | (s_fn_uiChannel8(v, uiR, 0) << 16) |
                           (s_fn_uiChannel8(v, uiG, 0) << 8) | s_fn_uiChannel8(v, uiB, 0);
            }
            std::memcpy(pOut + 4 * x, &uiColour, 4);
        }
    }
    _roImage.m_oInfo.Format = eFile;
    _roImage.m_oInfo.ImageFileFormat = D3DXIFF_BMP;
    return D3D_OK;
}

// ---- TGA ----

ui32x s_fn_uiTgaColour(const ui8x *_p, ui32x _uiBits, bool _bAlpha)
{
    // Returns 0xAARRGGBB for one pixel or colour-map entry. At 16 bits the top bit is the alpha, 0
    // or 255. Unless _bAlpha is set, pixels come out opaque and a stored fourth byte is ignored.
    switch (_uiBits) {
    case 15: case 16: {
        ui32x v = s_fn_uiLe(_p, 2);
        ui32x a = (_bAlpha && _uiBits == 16) ? ((v & 0x8000) ? 255 : 0) : 255;
        return (a << 24) | (s_fn_uiChannel8(v, 0x7C00, 0) << 16) | (s_fn_uiChannel8(v, 0x3E0, 0) << 8) |
               s_fn_uiChannel8(v, 0x1F, 0);
    }
    case 24: return 0xFF000000u | s_fn_uiLe(_p, 3);
    default: return _bAlpha ? s_fn_uiLe(_p, 4) : 0xFF000000u | s_fn_uiLe(_p, 3);
    }
}

HRESULT s_fn_hReadTga(const ui8x *_p, size_t _uiSize, D3DX_SImage &_roImage)
{
    if (_uiSize < 18)
        return D3DXERR_INVALIDDATA;
    ui32x uiIdLength = _p[0], uiMapType = _p[1], uiType = _p[2];
    ui32x uiMapFirst = s_fn_uiLe(_p + 3, 2), uiMapLength = s_fn_uiLe(_p + 5, 2), uiMapBits = _p[7];
    ui32x uiWidth = s_fn_uiLe(_p + 12, 2), uiHeight = s_fn_uiLe(_p + 14, 2), uiBits = _p[16], uiDescriptor = _p[17];
    // Types 9 to 11 are the run-length forms of 1 to 3, so 10 gives uiBase 2. The base is 1 for
    // indices into a colour map, 2 for true colour and 3 for grey.
    bool bRle = uiType >= 9;
    ui32x uiBase = bRle ? uiType - 8 : uiType;
    if (uiBase < 1 || uiBase > 3 || (uiType > 3 && uiType < 9) || uiType > 11 || uiMapType > 1)
        return D3DXERR_INVALIDDATA;
    // The low four descriptor bits give the number of alpha bits per pixel; zero means that the
    // spare bits of a pixel carry no alpha.
    bool bAlphaBits = (uiDescriptor & 0xF) != 0;
    size_t uiAt = 18 + uiIdLength;
    ui32x uiMapEntry = (uiMapBits + 7) / 8;
    const ui8x *pMap = _p + uiAt;
    if (uiMapType == 1) {
        if (uiMapBits != 15 && uiMapBits != 16 && uiMapBits != 24 && uiMapBits != 32)
            return D3DXERR_INVALIDDATA;
        // The map is skipped for images that do not use it too, as the pixels come after it in
        // either case.
        uiAt += (size_t)uiMapLength * uiMapEntry;
    }
    if (uiAt > _uiSize)
        return D3DXERR_INVALIDDATA;
    D3DFORMAT eFile, eData;
    if (uiBase == 1) {
        if (uiMapType != 1 || uiBits != 8)
            return D3DXERR_INVALIDDATA;
        eFile = D3DFMT_P8;
        // Alpha is kept for 32-bit entries, and for 16-bit ones if the descriptor announces it.
        eData = uiMapBits == 32 || (uiMapBits == 16 && bAlphaBits) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    } else if (uiBase == 2) {
        if (uiBits == 15 || uiBits == 16)
            eFile = bAlphaBits && uiBits == 16 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        else if (uiBits == 24)
            eFile = D3DFMT_R8G8B8;
        else if (uiBits == 32)
            eFile = bAlphaBits ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        else
            return D3DXERR_INVALIDDATA;
        eData = eFile == D3DFMT_R8G8B8 ? D3DFMT_X8R8G8B8 : eFile;
    } else {
        if (uiBits != 8)
            return D3DXERR_INVALIDDATA;
        eFile = eData = D3DFMT_L8;
    }
    // Rounded up, so that a 15-bit pixel takes 2 bytes.
    ui32x uiPixelBytes = (uiBits + 7) / 8;
    ui64x ullPixels = (ui64x)uiWidth * uiHeight;
    // An RLE packet of two bytes or more covers at most 128 pixels.
    if (!bRle ? uiAt + ullPixels * uiPixelBytes > _uiSize : ullPixels > (ui64x)(_uiSize - uiAt) * 128)
        return D3DXERR_INVALIDDATA;
    // Besides the size limits, this refuses a width or height of 0 before fn_bStore divides by the
    // width.
    if (!s_fn_bStart(_roImage, eData, uiWidth, uiHeight))
        return D3DXERR_INVALIDDATA;
    D3DX_SLevel &roLevel = _roImage.m_oLevels[0];
    ui32x uiOutBytes = D3D9_fn_oFormatInfo(eData).m_uiBits / 8, uiPitch = D3D9_fn_uiRowPitch(eData, uiWidth);
    bool bTopDown = (uiDescriptor & 0x20) != 0, bRightToLeft = (uiDescriptor & 0x10) != 0;
    // Puts the pixel with the given number in file order at its place in the output. In a
    // bottom-up image 4 wide and 3 high, pixel 1 is x = 1 of file row 0 and goes to output row 2.
    // Returns false for an index outside the colour map.
    auto fn_bStore = [&](ui64x ullIndex, const ui8x *pPixel) {
        ui32x x = (ui32x)(ullIndex % uiWidth), y = (ui32x)(ullIndex / uiWidth);
        if (!bTopDown)
            y = uiHeight - 1 - y;
        if (bRightToLeft)
            x = uiWidth - 1 - x;
        ui8x *pOut = roLevel.m_oData.data() + (size_t)y * uiPitch + (size_t)x * uiOutBytes;
        if (uiBase == 3) {
            *pOut = *pPixel;
            return true;
        }
        ui32x uiColour;
        if (uiBase == 1) {
            // The map may begin at an index other than 0: with uiMapFirst = 16, index 18 is the
            // third entry. Testing the lower bound first keeps the subtraction from wrapping.
            ui32x uiIndex = *pPixel;
            if (uiIndex < uiMapFirst || uiIndex - uiMapFirst >= uiMapLength)
                return false;
            uiColour = s_fn_uiTgaColour(pMap + (size_t)(uiIndex - uiMapFirst) * uiMapEntry, uiMapBits,
                                        eData == D3DFMT_A8R8G8B8);
        } else if (uiBits <= 16) {
            // 15- and 16-bit pixels already have the output layout and are copied without
            // widening.
            std::memcpy(pOut, pPixel, 2);
            return true;
        } else {
            uiColour = s_fn_uiTgaColour(pPixel, uiBits, eData == D3DFMT_A8R8G8B8);
        }
        std::memcpy(pOut, &uiColour, 4);
        return true;
    };
    const ui8x *p = _p + uiAt, *pEnd = _p + _uiSize;
    // Each round handles one packet, or a single pixel when there is no compression. The counter
    // runs over the whole image, so packets may cross from one row to the next.
    for (ui64x i = 0; i < ullPixels;) {
        ui32x uiCount = 1;
        bool bRepeat = false;
        if (bRle) {
            if (p >= pEnd)
                return D3DXERR_INVALIDDATA;
            ui32x uiHeader = *p++;
            // The low seven bits hold the count less one and the top bit marks a run: 0x83 repeats
            // one pixel 4 times, 0x03 is followed by 4 separate pixels.
            uiCount = (uiHeader & 0x7F) + 1;
            bRepeat = (uiHeader & 0x80) != 0;
        }
        // The second condition cuts off a packet that goes beyond the last pixel, which would
        // otherwise be stored outside the image.
        for (ui32x n = 0; n < uiCount && i < ullPixels; ++n, ++i) {
            // A run has one stored pixel, so its bytes are checked once, at n = 0; separate pixels
            // are checked one by one.
            if ((!bRepeat || n == 0) && (size_t)(pEnd - p) < uiPixelBytes)
                return D3DXERR_INVALIDDATA;
            if (!fn_bStore(i, p))
                return D3DXERR_INVALIDDATA;
            if (!bRepeat)
                p += uiPixelBytes;
        }
        // The pointer stayed on the pixel during the run and steps over it once here.
        if (bRepeat)
            p += uiPixelBytes;
    }
    _roImage.m_oInfo.Format = eFile;
    _roImage.m_oInfo.ImageFileFormat = D3DXIFF_TGA;
    return D3D_OK;
}

// ---- PNG ----

HRESULT s_fn_hReadPng(const ui8x *_p, size_t _uiSize, D3DX_SImage &_roImage)
{
    png_image oPng;
    std::memset(&oPng, 0, sizeof(oPng));
    // libpng's simplified interface wants the structure zeroed and the version set before the
    // first call.
    oPng.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&oPng, _p, _uiSize))
        return D3DXERR_INVALIDDATA;
    // Grey with alpha does not count as grey here, because L8 has no room for the alpha; it
    // becomes A8R8G8B8.
    bool bGray = (oPng.format & PNG_FORMAT_FLAG_COLOR) == 0 && (oPng.format & PNG_FORMAT_FLAG_ALPHA) == 0;
    bool bAlpha = (oPng.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    D3DFORMAT eFormat = bGray ? D3DFMT_L8 : bAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (!s_fn_bStart(_roImage, eFormat, oPng.width, oPng.height)) {
        // The begin call has allocated reading state inside oPng, which must be released when the
        // read is not finished.
        png_image_free(&oPng);
        return D3DXERR_INVALIDDATA;
    }
    // Asks libpng to convert: palettes and 16-bit channels arrive as 8 bits per channel, and
    // pixels without alpha as opaque. BGRA in memory is the byte order of both 32-bit formats.
    oPng.format = bGray ? PNG_FORMAT_GRAY : PNG_FORMAT_BGRA;
    D3DX_SLevel &roLevel = _roImage.m_oLevels[0];
    // A positive row stride means top-down. No background is needed since alpha is not removed,
    // and no colour map since the output is not indexed.
    if (!png_image_finish_read(&oPng, nullptr, roLevel.m_oData.data(), (png_int_32)D3D9_fn_uiRowPitch(eFormat, oPng.width),
                               nullptr)) {
        png_image_free(&oPng);
        return D3DXERR_INVALIDDATA;
    }
    // This is the format of the converted data, so a palette PNG is not reported as P8.
    _roImage.m_oInfo.Format = eFormat;
    _roImage.m_oInfo.ImageFileFormat = D3DXIFF_PNG;
    return D3D_OK;
}

} // namespace

// Picks the reader by the first bytes. A caller gets either a complete image or an empty one,
// because the result is cleared before reading and again after a failure.
HRESULT D3DX_fn_hReadImage(const void *_pData, size_t _uiSize, D3DX_SImage &_roImage)
{
    _roImage = D3DX_SImage();
    const ui8x *p = (const ui8x *)_pData;
    // Four bytes are what the signature tests below read; the readers check for their own headers.
    if (!p || _uiSize < 4)
        return D3DXERR_INVALIDDATA;
    HRESULT hResult;
    if (!std::memcmp(p, "DDS ", 4))
        hResult = s_fn_hReadDds(p, _uiSize, _roImage);
    else if (p[0] == 'B' && p[1] == 'M')
        hResult = s_fn_hReadBmp(p, _uiSize, _roImage);
    else if (!std::memcmp(p, "\x89PNG", 4))
        hResult = s_fn_hReadPng(p, _uiSize, _roImage);
    else // TGA has no signature; its header is checked field by field
        hResult = s_fn_hReadTga(p, _uiSize, _roImage);
    // A reader can fail halfway through the pixels, after it has set sizes and storage; this
    // removes what it left.
    if (FAILED(hResult))
        _roImage = D3DX_SImage();
    return hResult;
}
