// Pixel formats: packed formats are described by their channel masks, the rest (luminance, bump,
// floating point, DXT blocks) have their own readers.
#include "platform/d3d9/D3D9_Format.h"
#include <cmath>
#include <cstring>

namespace {

// Describes one linear format as bit masks over the pixel read as a little-endian integer. A zero
// mask means the channel is not stored. Masks have to be contiguous runs of bits, because
// s_fn_fChannel and s_fn_uiPack shift the mask down and use what is left as the channel's maximum.
struct SPacked {
    D3DFORMAT m_eFormat;
    ui32x m_uiBits;
    ui32x m_uiR, m_uiG, m_uiB, m_uiA;
    // When set, decoding copies red into green and blue, and encoding takes luminance from red
    // alone.
    bool m_bLuminance; // the red mask holds luminance
};

// Membership here decides more than decoding: D3D9_fn_oFormatInfo takes the pixel size from this
// table before its own switch, and D3D9_fn_bEncode accepts an entry without further code. m_uiBits
// must be a multiple of 8 no larger than 32, since pixels pass through a ui32x in whole bytes.
const SPacked s_aPacked[] = {
    {D3DFMT_R8G8B8, 24, 0xFF0000, 0xFF00, 0xFF, 0, false},
    {D3DFMT_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false},
    {D3DFMT_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0, false},
    {D3DFMT_R5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0, false},
    {D3DFMT_X1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0, false},
    {D3DFMT_A1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, false},
    {D3DFMT_A4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, false},
    {D3DFMT_R3G3B2, 8, 0xE0, 0x1C, 0x03, 0, false},
    {D3DFMT_A8, 8, 0, 0, 0, 0xFF, false},
    {D3DFMT_A8R3G3B2, 16, 0xE0, 0x1C, 0x03, 0xFF00, false},
    {D3DFMT_X4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0, false},
    {D3DFMT_A2B10G10R10, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, false},
    {D3DFMT_A8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, false},
    {D3DFMT_X8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0, false},
    {D3DFMT_A2R10G10B10, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, false},
    {D3DFMT_L8, 8, 0xFF, 0, 0, 0, true},
    {D3DFMT_A8L8, 16, 0xFF, 0, 0, 0xFF00, true},
    {D3DFMT_A4L4, 8, 0x0F, 0, 0, 0xF0, true},
    {D3DFMT_L16, 16, 0xFFFF, 0, 0, 0, true},
};

const SPacked *s_fn_poPacked(D3DFORMAT _eFormat)
{
    for (const SPacked &roPacked : s_aPacked)
        if (roPacked.m_eFormat == _eFormat)
            return &roPacked;
    // Null tells callers that the format needs its own reader or is not handled.
    return nullptr;
}

// Assembles the value byte by byte, lowest byte first, so the result depends neither on host byte
// order nor on alignment, and 3-byte pixels are read without touching the next one. Bytes 0x34,
// 0x12 give 0x1234. _uiBytes may be at most 4, or the shift would exceed the 32-bit value.
ui32x s_fn_uiLoad(const ui8x *_p, ui32x _uiBytes)
{
    ui32x uiValue = 0;
    for (ui32x i = 0; i < _uiBytes; ++i)
        uiValue |= (ui32x)_p[i] << (8 * i);
    return uiValue;
}

// Mirror of s_fn_uiLoad: the lowest byte goes first and exactly _uiBytes are written, leaving
// neighbouring pixels alone.
void s_fn_vStore(ui8x *_p, ui32x _uiBytes, ui32x _uiValue)
{
    for (ui32x i = 0; i < _uiBytes; ++i)
        _p[i] = (ui8x)(_uiValue >> (8 * i));
}

// Scales a masked field to 0..1 by dividing by the largest value the field can hold. With mask
// 0x07E0 the shift is 5 and the maximum 63, so a full field gives exactly 1.
f32x s_fn_fChannel(ui32x _uiValue, ui32x _uiMask)
{
    // A zero mask has no set bit, so the shift search below would never find its end.
    if (!_uiMask)
        return 0.0f;
    ui32x uiShift = 0;
    while (!((_uiMask >> uiShift) & 1))
        ++uiShift;
    ui32x uiMax = _uiMask >> uiShift;
    return (f32x)((_uiValue & _uiMask) >> uiShift) / (f32x)uiMax;
}

// Inverse of s_fn_fChannel, with the result already in its mask position so that channels can
// simply be ORed together. Input is clamped to 0..1 and rounded to the nearest step: 0.5 with mask
// 0xF800 becomes lround(15.5) = 16, stored as 0x8000.
ui32x s_fn_uiPack(f32x _fValue, ui32x _uiMask)
{
    if (!_uiMask)
        return 0;
    ui32x uiShift = 0;
    while (!((_uiMask >> uiShift) & 1))
        ++uiShift;
    ui32x uiMax = _uiMask >> uiShift;
    f32x fClamped = _fValue < 0.0f ? 0.0f : (_fValue > 1.0f ? 1.0f : _fValue);
    return ((ui32x)std::lround(fClamped * (f32x)uiMax) << uiShift) & _uiMask;
}

// Expands a 16-bit float with 1 sign, 5 exponent and 10 mantissa bits. Exponent 0 covers zero and
// subnormals, which lack the implicit leading bit; otherwise 1024 restores that bit. For 0x3C00
// the exponent is 15, giving 1024 * 2^-10 = 1.
f32x s_fn_fHalf(ui16x _usHalf)
{
    ui32x uiSign = (_usHalf >> 15) & 1, uiExp = (_usHalf >> 10) & 31, uiMant = _usHalf & 1023;
    f32x fValue;
    if (uiExp == 0)
        fValue = std::ldexp((f32x)uiMant, -24);
    else if (uiExp == 31)
        fValue = uiMant ? NAN : INFINITY;
    else
        fValue = std::ldexp((f32x)(uiMant | 1024), (i32x)uiExp - 25);
    return uiSign ? -fValue : fValue;
}

// Narrows a 32-bit float by rebiasing the exponent from 127 to 15 and dropping the low 13 mantissa
// bits, which rounds toward zero: 65535 becomes 65504.
ui16x s_fn_usHalf(f32x _fValue)
{
    ui32x uiBits;
    std::memcpy(&uiBits, &_fValue, 4);
    ui32x uiSign = (uiBits >> 16) & 0x8000;
    i32x iExp = (i32x)((uiBits >> 23) & 0xFF) - 127 + 15;
    ui32x uiMant = uiBits & 0x7FFFFF;
    // Magnitudes below 2^-14 become a zero of the same sign; half subnormals are read by
    // s_fn_fHalf but not produced here.
    if (iExp <= 0)
        return (ui16x)uiSign;
    // Exponent 31 is reserved for infinity, so magnitudes from 65536 upward end there.
    if (iExp >= 31)
        return (ui16x)(uiSign | 0x7C00);
    return (ui16x)(uiSign | ((ui32x)iExp << 10) | (uiMant >> 13));
}

// Two's complement has one more negative value than positive ones, so the lowest is pinned to -1:
// with a maximum of 127, both -128 and -127 give -1.
f32x s_fn_fSigned(i32x _iValue, i32x _iMax) { return _iValue < -_iMax ? -1.0f : (f32x)_iValue / (f32x)_iMax; }

void s_fn_vColour565(ui16x _usColour, f32x *_pRgb)
{
    _pRgb[0] = (f32x)((_usColour >> 11) & 31) / 31.0f;
    _pRgb[1] = (f32x)((_usColour >> 5) & 63) / 63.0f;
    _pRgb[2] = (f32x)(_usColour & 31) / 31.0f;
}

// One DXT colour block (8 bytes) into 16 RGBA texels; DXT1 blocks may carry 1-bit alpha.
void s_fn_vColourBlock(const ui8x *_pBlock, bool _bDxt1, f32x _aOut[16][4])
{
    ui16x usC0 = (ui16x)s_fn_uiLoad(_pBlock, 2), usC1 = (ui16x)s_fn_uiLoad(_pBlock + 2, 2);
    f32x aColours[4][4];
    s_fn_vColour565(usC0, aColours[0]);
    s_fn_vColour565(usC1, aColours[1]);
    aColours[0][3] = aColours[1][3] = aColours[2][3] = aColours[3][3] = 1.0f;
    for (i32x c = 0; c < 3; ++c) {
        // In DXT1 the order of the two raw endpoints selects the palette: first greater than
        // second means two blends at one and two thirds, otherwise one midpoint plus black. The
        // other DXT formats use the thirds whatever the order. The comparison needs the packed
        // 16-bit values, not the expanded colours.
        if (usC0 > usC1 || !_bDxt1) {
            aColours[2][c] = (2.0f * aColours[0][c] + aColours[1][c]) / 3.0f;
            aColours[3][c] = (aColours[0][c] + 2.0f * aColours[1][c]) / 3.0f;
        } else {
            aColours[2][c] = (aColours[0][c] + aColours[1][c]) / 2.0f;
            aColours[3][c] = 0.0f;
        }
    }
    // Palette entry 3 is the transparent texel in the three-colour mode, hence alpha 0 along with
    // black.
    if (_bDxt1 && usC0 <= usC1)
        aColours[3][3] = 0.0f;
    // Two bits per texel, row by row, with texel 0 in the lowest bits.
    ui32x uiIndices = s_fn_uiLoad(_pBlock + 4, 4);
    for (i32x i = 0; i < 16; ++i)
        std::memcpy(_aOut[i], aColours[(uiIndices >> (2 * i)) & 3], sizeof(_aOut[i]));
}

// Walks the image in 4x4 blocks, where _uiPitch is the byte distance between rows of blocks, not
// rows of texels. The output has no row padding: four floats per texel, _uiWidth texels per row.
void s_fn_vDecodeBlocks(D3DFORMAT _eFormat, const ui8x *_pSrc, ui32x _uiPitch, ui32x _uiWidth, ui32x _uiHeight,
                        f32x *_pRgba)
{
    ui32x uiBlockBytes = _eFormat == D3DFMT_DXT1 ? 8 : 16;
    for (ui32x by = 0; by < (_uiHeight + 3) / 4; ++by)
        for (ui32x bx = 0; bx < (_uiWidth + 3) / 4; ++bx) {
            const ui8x *pBlock = _pSrc + by * _uiPitch + bx * uiBlockBytes;
            f32x aTexels[16][4];
            if (_eFormat == D3DFMT_DXT1) {
                s_fn_vColourBlock(pBlock, true, aTexels);
            } else {
                // In 16-byte blocks the first 8 bytes hold alpha and the colour block follows.
                // DXT2 and DXT4 take the same paths as DXT3 and DXT5, so colour comes out as
                // stored, without division by alpha.
                s_fn_vColourBlock(pBlock + 8, false, aTexels);
                if (_eFormat == D3DFMT_DXT2 || _eFormat == D3DFMT_DXT3) {
                    // Explicit alpha: one 4-bit value per texel, low nibble first, scaled so that
                    // 15 gives 1.
                    for (i32x i = 0; i < 16; ++i)
                        aTexels[i][3] = (f32x)((pBlock[i / 2] >> (4 * (i & 1))) & 15) / 15.0f;
                } else {
                    f32x aAlpha[8];
                    aAlpha[0] = pBlock[0] / 255.0f;
                    aAlpha[1] = pBlock[1] / 255.0f;
                    // Endpoint order picks the alpha palette. If the first is greater, six blends
                    // in sevenths fill entries 2 to 7: endpoints 255 and 0 make entry 2 equal 6/7.
                    // Otherwise four blends in fifths fill entries 2 to 5, and the last two are
                    // fixed at 0 and 1.
                    if (pBlock[0] > pBlock[1]) {
                        for (i32x i = 1; i < 7; ++i)
                            aAlpha[i + 1] = ((7 - i) * aAlpha[0] + i * aAlpha[1]) / 7.0f;
                    } else {
                        for (i32x i = 1; i < 5; ++i)
                            aAlpha[i + 1] = ((5 - i) * aAlpha[0] + i * aAlpha[1]) / 5.0f;
                        aAlpha[6] = 0.0f;
                        aAlpha[7] = 1.0f;
                    }
                    // Sixteen 3-bit indices take 48 bits and cross byte boundaries, so they are
                    // gathered in a 64-bit value first.
                    ui64x ullBits = 0;
                    for (i32x i = 0; i < 6; ++i)
                        ullBits |= (ui64x)pBlock[2 + i] << (8 * i);
                    for (i32x i = 0; i < 16; ++i)
                        aTexels[i][3] = aAlpha[(ullBits >> (3 * i)) & 7];
                }
            }
            for (ui32x i = 0; i < 16; ++i) {
                ui32x x = bx * 4 + (i & 3), y = by * 4 + i / 4;
                // Blocks at the right and bottom edges may reach past the image. At width 5 the
                // second block covers x = 4..7, and only x = 4 is kept.
                if (x < _uiWidth && y < _uiHeight)
                    std::memcpy(_pRgba + 4 * (y * _uiWidth + x), aTexels[i], 16);
            }
        }
}

} // namespace

bool D3D9_fn_bIsCompressed(D3DFORMAT _eFormat)
{
    return _eFormat == D3DFMT_DXT1 || _eFormat == D3DFMT_DXT2 || _eFormat == D3DFMT_DXT3 ||
           _eFormat == D3DFMT_DXT4 || _eFormat == D3DFMT_DXT5;
}

// Fields a case does not assign keep what D3D9_SFormatInfo starts with, and so does the whole
// result for an unlisted format. D3D9_fn_uiRowPitch treats a nonzero block size as the sign of a
// block format.
D3D9_SFormatInfo D3D9_fn_oFormatInfo(D3DFORMAT _eFormat)
{
    D3D9_SFormatInfo oInfo;
    if (const SPacked *poPacked = s_fn_poPacked(_eFormat)) {
        oInfo.m_uiBits = poPacked->m_uiBits;
        // m_bFloat does not mean floating-point storage: it is also set for these 10-bit and
        // 16-bit integer formats, and below for the signed ones.
        oInfo.m_bFloat = _eFormat == D3DFMT_A2B10G10R10 || _eFormat == D3DFMT_A2R10G10B10 || _eFormat == D3DFMT_L16;
        return oInfo;
    }
    switch (_eFormat) {
    // Bits are per texel: 8 bytes over 16 texels make 4. Dividing that by 8 gives 0, so byte sizes
    // of block formats have to come from m_uiBlockBytes.
    case D3DFMT_DXT1: oInfo.m_uiBits = 4; oInfo.m_uiBlockBytes = 8; break;
    case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5:
        oInfo.m_uiBits = 8; oInfo.m_uiBlockBytes = 16; break;
    case D3DFMT_V8U8: case D3DFMT_L6V5U5: oInfo.m_uiBits = 16; oInfo.m_bSigned = true; oInfo.m_bFloat = true; break;
    case D3DFMT_X8L8V8U8: case D3DFMT_Q8W8V8U8: case D3DFMT_V16U16:
        oInfo.m_uiBits = 32; oInfo.m_bSigned = true; oInfo.m_bFloat = true; break;
    case D3DFMT_G16R16: oInfo.m_uiBits = 32; oInfo.m_bFloat = true; break;
    case D3DFMT_A16B16G16R16: oInfo.m_uiBits = 64; oInfo.m_bFloat = true; break;
    case D3DFMT_R16F: oInfo.m_uiBits = 16; oInfo.m_bFloat = true; break;
    case D3DFMT_G16R16F: case D3DFMT_R32F: oInfo.m_uiBits = 32; oInfo.m_bFloat = true; break;
    case D3DFMT_A16B16G16R16F: case D3DFMT_G32R32F: oInfo.m_uiBits = 64; oInfo.m_bFloat = true; break;
    case D3DFMT_A32B32G32R32F: oInfo.m_uiBits = 128; oInfo.m_bFloat = true; break;
    case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1: case D3DFMT_D16: oInfo.m_uiBits = 16; oInfo.m_bDepth = true; break;
    case D3DFMT_D32: case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4: case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8: oInfo.m_uiBits = 32; oInfo.m_bDepth = true; break;
    case D3DFMT_P8: oInfo.m_uiBits = 8; break;
    case D3DFMT_A8P8: oInfo.m_uiBits = 16; break;
    default: break;
    }
    return oInfo;
}

// Smallest row size in bytes, with no alignment padding. For block formats it spans one row of
// blocks: DXT1 at width 5 needs 2 blocks, so 16 bytes.
ui32x D3D9_fn_uiRowPitch(D3DFORMAT _eFormat, ui32x _uiWidth)
{
    D3D9_SFormatInfo oInfo = D3D9_fn_oFormatInfo(_eFormat);
    if (oInfo.m_uiBlockBytes)
        return ((_uiWidth + 3) / 4) * oInfo.m_uiBlockBytes;
    return _uiWidth * (oInfo.m_uiBits / 8);
}

// Number of pitch-sized rows to step through, so a compressed height of 5 gives 2. Multiplied by
// the pitch, it gives the size of the surface data.
ui32x D3D9_fn_uiRowCount(D3DFORMAT _eFormat, ui32x _uiHeight)
{
    return D3D9_fn_bIsCompressed(_eFormat) ? (_uiHeight + 3) / 4 : _uiHeight;
}

// Converts a surface to tightly packed RGBA floats. Signed formats yield -1..1, and floating-point
// formats pass through without clamping. Formats without a reader, such as depth or palette ones,
// come out as opaque black.
void D3D9_fn_vDecode(D3DFORMAT _eFormat, const ui8x *_pSrc, ui32x _uiPitch, ui32x _uiWidth, ui32x _uiHeight,
                     f32x *_pRgba)
{
    if (D3D9_fn_bIsCompressed(_eFormat)) {
        s_fn_vDecodeBlocks(_eFormat, _pSrc, _uiPitch, _uiWidth, _uiHeight, _pRgba);
        return;
    }
    const SPacked *poPacked = s_fn_poPacked(_eFormat);
    ui32x uiBytes = D3D9_fn_oFormatInfo(_eFormat).m_uiBits / 8;
    for (ui32x y = 0; y < _uiHeight; ++y)
        for (ui32x x = 0; x < _uiWidth; ++x) {
            const ui8x *p = _pSrc + y * _uiPitch + x * uiBytes;
            f32x *pOut = _pRgba + 4 * (y * _uiWidth + x);
            // Starting values for whatever the format does not supply.
            f32x r = 0, g = 0, b = 0, a = 1;
            if (poPacked) {
                ui32x v = s_fn_uiLoad(p, uiBytes);
                r = s_fn_fChannel(v, poPacked->m_uiR);
                if (poPacked->m_bLuminance) {
                    g = b = r;
                } else {
                    g = s_fn_fChannel(v, poPacked->m_uiG);
                    b = s_fn_fChannel(v, poPacked->m_uiB);
                }
                // Without an alpha mask s_fn_fChannel would return 0 and make the pixel
                // transparent, so the default of 1 is kept.
                if (poPacked->m_uiA)
                    a = s_fn_fChannel(v, poPacked->m_uiA);
            } else {
                switch (_eFormat) {
                case D3DFMT_V8U8:
                    r = s_fn_fSigned((i8x)p[0], 127); g = s_fn_fSigned((i8x)p[1], 127); b = 1; break;
                case D3DFMT_L6V5U5: {
                    ui32x v = s_fn_uiLoad(p, 2);
                    // U and V are 5-bit two's complement fields, so values from 16 up have 32
                    // subtracted: 31 becomes -1 and 16 becomes -16, which s_fn_fSigned pins to -1.
                    // The upper 6 bits are unsigned and go to blue.
                    i32x iU = (i32x)(v & 31), iV = (i32x)((v >> 5) & 31);
                    r = s_fn_fSigned(iU >= 16 ? iU - 32 : iU, 15);
                    g = s_fn_fSigned(iV >= 16 ? iV - 32 : iV, 15);
                    b = (f32x)((v >> 10) & 63) / 63.0f;
                    break;
                }
                // The third byte is unsigned, unlike the first two, and the fourth is ignored,
                // leaving alpha at 1.
                case D3DFMT_X8L8V8U8:
                    r = s_fn_fSigned((i8x)p[0], 127); g = s_fn_fSigned((i8x)p[1], 127); b = p[2] / 255.0f; break;
                case D3DFMT_Q8W8V8U8:
                    r = s_fn_fSigned((i8x)p[0], 127); g = s_fn_fSigned((i8x)p[1], 127);
                    b = s_fn_fSigned((i8x)p[2], 127); a = s_fn_fSigned((i8x)p[3], 127); break;
                case D3DFMT_V16U16:
                    // The cast to 16 bits restores the sign, since s_fn_uiLoad returns an unsigned
                    // value.
                    r = s_fn_fSigned((i16x)s_fn_uiLoad(p, 2), 32767);
                    g = s_fn_fSigned((i16x)s_fn_uiLoad(p + 2, 2), 32767); b = 1; break;
                case D3DFMT_G16R16:
                    r = s_fn_uiLoad(p, 2) / 65535.0f; g = s_fn_uiLoad(p + 2, 2) / 65535.0f; b = 1; break;
                case D3DFMT_A16B16G16R16:
                    r = s_fn_uiLoad(p, 2) / 65535.0f; g = s_fn_uiLoad(p + 2, 2) / 65535.0f;
                    b = s_fn_uiLoad(p + 4, 2) / 65535.0f; a = s_fn_uiLoad(p + 6, 2) / 65535.0f; break;
                // Colour channels that the one- and two-channel formats lack read as 1, not 0.
                case D3DFMT_R16F: r = s_fn_fHalf((ui16x)s_fn_uiLoad(p, 2)); g = b = 1; break;
                case D3DFMT_G16R16F:
                    r = s_fn_fHalf((ui16x)s_fn_uiLoad(p, 2)); g = s_fn_fHalf((ui16x)s_fn_uiLoad(p + 2, 2)); b = 1;
                    break;
                case D3DFMT_A16B16G16R16F:
                    r = s_fn_fHalf((ui16x)s_fn_uiLoad(p, 2)); g = s_fn_fHalf((ui16x)s_fn_uiLoad(p + 2, 2));
                    b = s_fn_fHalf((ui16x)s_fn_uiLoad(p + 4, 2)); a = s_fn_fHalf((ui16x)s_fn_uiLoad(p + 6, 2));
                    break;
                // Copying with memcpy avoids any alignment demand on the source row.
                case D3DFMT_R32F: std::memcpy(&r, p, 4); g = b = 1; break;
                case D3DFMT_G32R32F: std::memcpy(&r, p, 4); std::memcpy(&g, p + 4, 4); b = 1; break;
                case D3DFMT_A32B32G32R32F:
                    std::memcpy(&r, p, 4); std::memcpy(&g, p + 4, 4); std::memcpy(&b, p + 8, 4);
                    std::memcpy(&a, p + 12, 4); break;
                default: break;
                }
            }
            pOut[0] = r; pOut[1] = g; pOut[2] = b; pOut[3] = a;
        }
}

// Writes packed and floating-point formats from tightly packed RGBA floats. It covers less than
// D3D9_fn_vDecode: block, signed, G16R16 and A16B16G16R16 surfaces can be read but not written.
bool D3D9_fn_bEncode(D3DFORMAT _eFormat, const f32x *_pRgba, ui32x _uiWidth, ui32x _uiHeight, ui8x *_pDst,
                     ui32x _uiPitch)
{
    const SPacked *poPacked = s_fn_poPacked(_eFormat);
    ui32x uiBytes = D3D9_fn_oFormatInfo(_eFormat).m_uiBits / 8;
    bool bFloat = _eFormat == D3DFMT_R16F || _eFormat == D3DFMT_G16R16F || _eFormat == D3DFMT_A16B16G16R16F ||
                  _eFormat == D3DFMT_R32F || _eFormat == D3DFMT_G32R32F || _eFormat == D3DFMT_A32B32G32R32F;
    // Refusal comes before the first write, so the destination is untouched when false is
    // returned.
    if (!poPacked && !bFloat)
        return false;
    for (ui32x y = 0; y < _uiHeight; ++y)
        for (ui32x x = 0; x < _uiWidth; ++x) {
            const f32x *pIn = _pRgba + 4 * (y * _uiWidth + x);
            ui8x *p = _pDst + y * _uiPitch + x * uiBytes;
            if (poPacked) {
                // Absent channels have a zero mask and pack to 0, so unused bits, as in X8R8G8B8,
                // are written as zero.
                ui32x v = s_fn_uiPack(pIn[0], poPacked->m_uiR) | s_fn_uiPack(pIn[3], poPacked->m_uiA);
                // In luminance formats green and blue of the input are dropped, with no weighting
                // into red.
                if (!poPacked->m_bLuminance)
                    v |= s_fn_uiPack(pIn[1], poPacked->m_uiG) | s_fn_uiPack(pIn[2], poPacked->m_uiB);
                s_fn_vStore(p, uiBytes, v);
                continue;
            }
            // Channels are stored in R, G, B, A order, and their count times 2 or 4 bytes matches
            // the pixel size from D3D9_fn_oFormatInfo.
            ui32x uiChannels = _eFormat == D3DFMT_R16F || _eFormat == D3DFMT_R32F ? 1
                               : _eFormat == D3DFMT_G16R16F || _eFormat == D3DFMT_G32R32F ? 2 : 4;
            bool bHalf = _eFormat == D3DFMT_R16F || _eFormat == D3DFMT_G16R16F || _eFormat == D3DFMT_A16B16G16R16F;
            for (ui32x c = 0; c < uiChannels; ++c) {
                if (bHalf)
                    s_fn_vStore(p + 2 * c, 2, s_fn_usHalf(pIn[c]));
                else
                    std::memcpy(p + 4 * c, pIn + c, 4);
            }
        }
    return true;
}
