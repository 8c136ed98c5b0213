// NiPixelLayout: packed words, built-in formats and the stream form with its older variants.
#include "engine/main/NiPixelLayout.h"
#include "engine/main/NiStream.h"

namespace
{
// LoadBinary gates on these three file versions. Only files of exactly the first keep tiling in
// bit 16 of the format word, files from the second on have a field for it, and files before the
// third pack channel shifts in 5 bits instead of 8.
constexpr ui32x VERSION_TILING_BIT = 0x0A000100;   // 10.0.1.0
constexpr ui32x VERSION_TILING_FIELD = 0x0A00010B; // 10.0.1.11
constexpr ui32x VERSION_WIDE_SHIFTS = 0x0A010067;  // 10.1.0.103
} // namespace

// Arguments run format, bits, red, green, blue, alpha. The constructor derives both comparison
// words from them: here size class 3 and three 8-bit channels give 0x820860, and shifts 0, 8 and
// 16 give 0x100800.
constinit const NiPixelLayout NiPixelLayout::RGB24(FORMAT_RGB, 24, 0xFF, 0xFF00, 0xFF0000, 0);
constinit const NiPixelLayout NiPixelLayout::RGBA32(FORMAT_RGBA, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
constinit const NiPixelLayout NiPixelLayout::RGBA5551(FORMAT_RGBA, 16, 0x1F, 0x3E0, 0x7C00, 0x8000);
// Has the same channel widths as RGBA5551, so the first packed word is equal and only the shifts
// tell them apart: 0x0F00050A here against 0x0F0A0500.
constinit const NiPixelLayout NiPixelLayout::BGRA5551(FORMAT_RGBA, 16, 0x7C00, 0x3E0, 0x1F, 0x8000);
constinit const NiPixelLayout NiPixelLayout::PAL8(FORMAT_PAL, 8, 0, 0, 0, 0);
constinit const NiPixelLayout NiPixelLayout::PAL4(FORMAT_PAL, 4, 0, 0, 0, 0);
constinit const NiPixelLayout NiPixelLayout::PALA8(FORMAT_PALALPHA, 8, 0, 0, 0, 0);
constinit const NiPixelLayout NiPixelLayout::PALA4(FORMAT_PALALPHA, 4, 0, 0, 0, 0);
// Compressed formats have no masks and 0 bits per pixel, so equality between them rests on the
// format code alone.
constinit const NiPixelLayout NiPixelLayout::DXT1(FORMAT_DXT1, 0, 0, 0, 0, 0);
constinit const NiPixelLayout NiPixelLayout::DXT3(FORMAT_DXT3, 0, 0, 0, 0, 0);
constinit const NiPixelLayout NiPixelLayout::DXT5(FORMAT_DXT5, 0, 0, 0, 0, 0);
constinit const NiPixelLayout NiPixelLayout::BUMP16(FORMAT_BUMP, 16, 0xFF, 0xFF00, 0, 0);
constinit const NiPixelLayout NiPixelLayout::BUMPLUMA32(FORMAT_BUMPLUMA, 32, 0xFF, 0xFF00, 0, 0xFF0000);

NiPixelLayout NiPixelLayout::CreateFromRGBAMasks(ui32x _uiBitsPerPixel, ui32x _uiRed, ui32x _uiGreen, ui32x _uiBlue, ui32x _uiAlpha)
{
    return NiPixelLayout(_uiAlpha ? FORMAT_RGBA : FORMAT_RGB, _uiBitsPerPixel, _uiRed, _uiGreen, _uiBlue, _uiAlpha);
}

NiPixelLayout NiPixelLayout::CreateFromBumpMasks(ui32x _uiBitsPerPixel, ui32x _uiBumpU, ui32x _uiBumpV, ui32x _uiLuma)
{
    return NiPixelLayout(_uiLuma ? FORMAT_BUMPLUMA : FORMAT_BUMP, _uiBitsPerPixel, _uiBumpU, _uiBumpV, 0, _uiLuma);
}

NiPixelLayout NiPixelLayout::CreatePalettized(ui32x _uiBitsPerPixel, bool _bAlpha)
{
    return NiPixelLayout(_bAlpha ? FORMAT_PALALPHA : FORMAT_PAL, _uiBitsPerPixel == 4 ? 4 : 8, 0, 0, 0, 0);
}

NiPixelLayout NiPixelLayout::CreateFromFormat(ui32x _uiFormat, ui32x _uiBitsPerPixel)
{
    // Only the default case reads the depth argument; an unknown code such as 99 becomes
    // FORMAT_RENDERERSPECIFIC with that depth.
    switch (_uiFormat)
    {
    case FORMAT_RGB:
        return RGB24;
    case FORMAT_RGBA:
        return RGBA32;
    case FORMAT_PAL:
        return PAL8;
    case FORMAT_PALALPHA:
        return PALA8;
    case FORMAT_DXT1:
    case FORMAT_DXT3:
    case FORMAT_DXT5:
        return NiPixelLayout(_uiFormat, 0, 0, 0, 0, 0);
    case FORMAT_RGB24NONINTERLEAVED:
        return NiPixelLayout(_uiFormat, 24, 0, 0, 0, 0);
    case FORMAT_BUMP:
        return BUMP16;
    case FORMAT_BUMPLUMA:
        return BUMPLUMA32;
    default:
        return NiPixelLayout(FORMAT_RENDERERSPECIFIC, _uiBitsPerPixel, 0, 0, 0, 0);
    }
}

void NiPixelLayout::LoadBinary(NiStream &_rkStream)
{
    // Held in a local first, because the word may carry the tiling bit besides the code.
    ui32x uiFormat = 0;
    _rkStream.ReadUInt32(uiFormat);
    for (ui32x &ruiMask : m_auiMasks)
        _rkStream.ReadUInt32(ruiMask);
    _rkStream.ReadUInt32(m_uiBitsPerPixel);
    // The packed words are taken as stored, not recomputed from the masks just read.
    _rkStream.ReadUInt32(m_uiPacked1);
    _rkStream.ReadUInt32(m_uiPacked2);
    m_uiTiling = 0;
    ui32x uiVersion = _rkStream.GetFileVersion();
    if (uiVersion >= VERSION_TILING_FIELD)
        _rkStream.ReadUInt32(m_uiTiling);
    else if (uiVersion == VERSION_TILING_BIT && (uiFormat & 0x10000))
    {
        // The bit must go before the code is stored: 0x10001 becomes format 1 with tiling 1.
        uiFormat &= ~0x10000u;
        m_uiTiling = 1;
    }
    m_uiFormat = uiFormat;
    if (uiVersion < VERSION_WIDE_SHIFTS)
    {
        // Spreads four 5-bit shifts into four bytes, the layout GetShift reads. Shifts 0, 5, 10,
        // 15 arrive as 0x7A8A0 and become 0x0F0A0500.
        ui32x uiOld = m_uiPacked2;
        m_uiPacked2 = 0;
        for (ui32x i = 0; i < 4; i++)
            m_uiPacked2 |= ((uiOld >> (5 * i)) & 0x1F) << (8 * i);
    }
}

// The field order must stay in step with LoadBinary.
void NiPixelLayout::SaveBinary(NiStream &_rkStream) const
{
    _rkStream.WriteUInt32(m_uiFormat);
    for (ui32x uiMask : m_auiMasks)
        _rkStream.WriteUInt32(uiMask);
    _rkStream.WriteUInt32(m_uiBitsPerPixel);
    _rkStream.WriteUInt32(m_uiPacked1);
    _rkStream.WriteUInt32(m_uiPacked2);
    _rkStream.WriteUInt32(m_uiTiling);
}
