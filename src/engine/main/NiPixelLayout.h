// NiPixelLayout: a pixel format (code, tiling, four channel masks, bits per pixel) with the
// two packed comparison words that decide equality, the built-in formats, and its stream form.
#pragma once
#include "platform/Types.h"

class NiStream;

class NiPixelLayout
{
public:
    enum Format
    {
        FORMAT_RGB = 0,
        FORMAT_RGBA = 1,
        FORMAT_PAL = 2,
        FORMAT_PALALPHA = 3,
        FORMAT_DXT1 = 4,
        FORMAT_DXT3 = 5,
        FORMAT_DXT5 = 6,
        FORMAT_RGB24NONINTERLEAVED = 7,
        FORMAT_BUMP = 8,
        FORMAT_BUMPLUMA = 9,
        FORMAT_RENDERERSPECIFIC = 10,
        FORMAT_COUNT = 11,
    };
    // Channel slots: red, green, blue, alpha for colour; du, dv, (zero), luminance for bump.
    enum Channel
    {
        CHANNEL_RED = 0,
        CHANNEL_GREEN = 1,
        CHANNEL_BLUE = 2,
        CHANNEL_ALPHA = 3,
        CHANNEL_BUMPU = 0,
        CHANNEL_BUMPV = 1,
        CHANNEL_BUMPLUMA = 3,
    };

    constexpr NiPixelLayout() : NiPixelLayout(FORMAT_RGB, 0, 0, 0, 0, 0) {}
    // Constant-initialised, so the built-in formats are ready before any static constructor runs.
    constexpr NiPixelLayout(ui32x _uiFormat, ui32x _uiBitsPerPixel, ui32x _uiRed, ui32x _uiGreen, ui32x _uiBlue, ui32x _uiAlpha, ui32x _uiTiling = 0)
        : m_uiFormat(_uiFormat), m_uiTiling(_uiTiling), m_auiMasks{_uiRed, _uiGreen, _uiBlue, _uiAlpha}, m_uiBitsPerPixel(_uiBitsPerPixel), m_uiPacked1(0), m_uiPacked2(0)
    {
        ComputePacked();
    }

    // Code 1 with an alpha mask, else 0.
    static NiPixelLayout CreateFromRGBAMasks(ui32x _uiBitsPerPixel, ui32x _uiRed, ui32x _uiGreen, ui32x _uiBlue, ui32x _uiAlpha);
    // Code 9 with a luminance mask, else 8.
    static NiPixelLayout CreateFromBumpMasks(ui32x _uiBitsPerPixel, ui32x _uiBumpU, ui32x _uiBumpV, ui32x _uiLuma);
    // 4 or 8 bits (any other depth counts as 8); code 3 with alpha.
    static NiPixelLayout CreatePalettized(ui32x _uiBitsPerPixel, bool _bAlpha);
    // Codes 0, 1, 2, 3, 8, 9 give the built-in format; 4-6 compressed; 7 sets 24 bits; 10 the given depth.
    static NiPixelLayout CreateFromFormat(ui32x _uiFormat, ui32x _uiBitsPerPixel = 0);

    bool operator==(const NiPixelLayout &_rkOther) const
    {
        return m_uiPacked1 == _rkOther.m_uiPacked1 && m_uiPacked2 == _rkOther.m_uiPacked2;
    }
    bool operator!=(const NiPixelLayout &_rkOther) const { return !(*this == _rkOther); }

    ui32x GetFormat() const { return m_uiFormat; }
    ui32x GetTiling() const { return m_uiTiling; }
    ui32x GetMask(ui32x _uiChannel) const { return m_auiMasks[_uiChannel & 3]; }
    ui32x GetBitsPerPixel() const { return m_uiBitsPerPixel; }
    // Width of a channel (consecutive set bits from the lowest one) and position of its lowest bit.
    ui32x GetBits(ui32x _uiChannel) const { return (m_uiPacked1 >> (8 + 6 * (_uiChannel & 3))) & 0x3F; }
    ui32x GetShift(ui32x _uiChannel) const { return (m_uiPacked2 >> (8 * (_uiChannel & 3))) & 0xFF; }
    ui32x GetSizeClass() const { return (m_uiPacked1 >> 5) & 7; }
    ui32x GetPacked1() const { return m_uiPacked1; }
    ui32x GetPacked2() const { return m_uiPacked2; }
    bool IsPalettized() const { return m_uiFormat == FORMAT_PAL || m_uiFormat == FORMAT_PALALPHA; }
    bool IsCompressed() const { return m_uiFormat >= FORMAT_DXT1 && m_uiFormat <= FORMAT_DXT5; }
    bool IsBump() const { return m_uiFormat == FORMAT_BUMP || m_uiFormat == FORMAT_BUMPLUMA; }
    bool HasAlphaChannel() const { return m_auiMasks[CHANNEL_ALPHA] != 0 && !IsBump(); }

    void SetTiling(ui32x _uiTiling) { m_uiTiling = _uiTiling; }

    // Inside pixel data's block; the writer always writes the current layout.
    void LoadBinary(NiStream &_rkStream);
    void SaveBinary(NiStream &_rkStream) const;

    static const NiPixelLayout RGB24;
    static const NiPixelLayout RGBA32;
    static const NiPixelLayout RGBA5551;
    static const NiPixelLayout BGRA5551;
    static const NiPixelLayout PAL8;
    static const NiPixelLayout PAL4;
    static const NiPixelLayout PALA8;
    static const NiPixelLayout PALA4;
    static const NiPixelLayout DXT1;
    static const NiPixelLayout DXT3;
    static const NiPixelLayout DXT5;
    static const NiPixelLayout BUMP16;
    static const NiPixelLayout BUMPLUMA32;

private:
    static constexpr ui32x SizeClass(ui32x _uiBits)
    {
        switch (_uiBits)
        {
        case 8:
            return 1;
        case 16:
            return 2;
        case 24:
            return 3;
        case 32:
            return 4;
        case 4:
            return 5;
        case 64:
            return 6;
        case 128:
            return 7;
        default:
            return 0;
        }
    }
    constexpr void ComputePacked()
    {
        m_uiPacked1 = (m_uiFormat & 0x1F) | SizeClass(m_uiBitsPerPixel) << 5;
        m_uiPacked2 = 0;
        for (ui32x i = 0; i < 4; i++)
        {
            ui32x uiMask = m_auiMasks[i], uiShift = 0, uiBits = 0;
            if (uiMask)
            {
                while (!(uiMask & 1))
                {
                    uiMask >>= 1;
                    uiShift++;
                }
                while (uiMask & 1)
                {
                    uiMask >>= 1;
                    uiBits++;
                }
            }
            m_uiPacked1 |= (uiBits & 0x3F) << (8 + 6 * i);
            m_uiPacked2 |= (uiShift & 0xFF) << (8 * i);
        }
    }

    ui32x m_uiFormat;
    ui32x m_uiTiling;
    ui32x m_auiMasks[4];
    ui32x m_uiBitsPerPixel;
    ui32x m_uiPacked1;
    ui32x m_uiPacked2;
};
