// The compositing step of the jerseys: opaque, transparent and half-transparent pixels, the
// checks in their order with their texts, rectangles outside either image, and pixel sizes
// other than 32 bits.
#include "inraceserver/tests/RaceFrameSupport.h"
#include "inraceclient/TextureCompositionInfos.h"
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Fills the image with one value, taking only the low stride bytes of _uiFill for each pixel. In
// RGB24 the fill 0x00102030 lands as the bytes 30 20 10 and its top byte is dropped. A layout
// wider than four bytes per pixel must not be used here, as the copy would read past the fill
// value.
NiPixelDataPtr fn_spImage(ui32x _uiWidth, ui32x _uiHeight, ui32x _uiFill, const NiPixelLayout &_roFormat = NiPixelLayout::RGBA32)
{
    NiPixelDataPtr spImage = new NiPixelData(_uiWidth, _uiHeight, _roFormat);
    const ui32x uiStride = spImage->GetPixelStride();
    for (ui32x i = 0; i < _uiWidth * _uiHeight; ++i)
        memcpy(spImage->GetPixels() + i * uiStride, &_uiFill, uiStride);
    return spImage;
}

// Reads four bytes whatever the layout, so it suits 32-bit images only. In RGB24 it would take in
// a byte of the next pixel, which is why the 24-bit test compares raw bytes instead.
ui32x fn_uiAt(const NiPixelData *_poImage, ui32x _uiX, ui32x _uiY)
{
    ui32x ui = 0;
    memcpy(&ui, _poImage->GetPixel(_uiX, _uiY), 4);
    return ui;
}

// Returns a copy, not a view, so that the bytes from before a call can be compared with those
// after it.
std::vector<ui8x> fn_aucBytes(const NiPixelData *_poImage)
{
    return std::vector<ui8x>(_poImage->GetPixels(), _poImage->GetPixels() + _poImage->GetSizeInBytes());
}
} // namespace

TEST(TextureComposition, OpaquePixelsReplaceTransparentOnesKeepAndHalfAlphaBlends)
{
    // RGBA32: red in the low byte, alpha in the high one.
    const struct
    {
        const char *m_szCase;
        ui32x m_uiSource, m_uiDestination, m_uiBlended;
    } a_oCases[] = {
        {"opaque replaces", 0xFF336699u, 0x80102030u, 0xFF336699u},
        {"transparent keeps", 0x00FFFFFFu, 0x80102030u, 0x80102030u},
        // 128 x 255 / 256 = 127 in every colour channel; the destination's alpha stays.
        {"white at 128 over black", 0x80FFFFFFu, 0xFF000000u, 0xFF7F7F7Fu},
        {"white at 128 over transparent black", 0x80FFFFFFu, 0x00000000u, 0x007F7F7Fu},
    };
    CTextureCompositionInfos oInfos;
    for (const auto &roCase : a_oCases)
    {
        // The 2 x 2 source laid at (1, 1) covers (1, 1) to (2, 2) of the 4 x 4 destination, which
        // leaves a border one pixel wide where a stray write would show.
        NiPixelDataPtr spSource = fn_spImage(2, 2, roCase.m_uiSource), spDestination = fn_spImage(4, 4, roCase.m_uiDestination);
        const ui32x uiRevision = spDestination->GetRevisionID();
        ASSERT_EQ(oInfos.m_fn_iCompose(spSource, spDestination, 1, 1, 2, 2, 1, 0, 0), 0) << roCase.m_szCase;
        // Two opposite corners of the rectangle must be blended, while (0, 0) and (3, 1), just
        // outside it, must keep the fill.
        EXPECT_EQ(fn_uiAt(spDestination, 1, 1), roCase.m_uiBlended) << roCase.m_szCase;
        EXPECT_EQ(fn_uiAt(spDestination, 2, 2), roCase.m_uiBlended) << roCase.m_szCase;
        EXPECT_EQ(fn_uiAt(spDestination, 0, 0), roCase.m_uiDestination) << roCase.m_szCase;
        EXPECT_EQ(fn_uiAt(spDestination, 3, 1), roCase.m_uiDestination) << roCase.m_szCase;
        // A composition counts as one revision however many pixels it covers, even when a
        // transparent source leaves them all as they were.
        EXPECT_EQ(spDestination->GetRevisionID(), uiRevision + 1) << roCase.m_szCase;
        // Without the blend flag the pixels are copied as they are.
        NiPixelDataPtr spCopy = fn_spImage(4, 4, roCase.m_uiDestination);
        // At (2, 0) the rectangle covers columns 2 to 3 and rows 0 to 1, so (3, 1) is its last
        // pixel. The transparent source tells the two modes apart: copied it gives 0x00FFFFFF,
        // blended it would leave 0x80102030.
        ASSERT_EQ(oInfos.m_fn_iCompose(spSource, spCopy, 2, 0, 2, 2, 0, 0, 0), 0);
        EXPECT_EQ(fn_uiAt(spCopy, 3, 1), roCase.m_uiSource) << roCase.m_szCase;
    }
}

TEST(TextureComposition, ChecksRunInTheirOrderWithTheirTextsAndWriteNothing)
{
    // Also 32 bits per pixel, but with red and blue in each other's place, so the pixel size alone
    // cannot reveal the mismatch.
    const NiPixelLayout oOther = NiPixelLayout::CreateFromRGBAMasks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    const struct
    {
        const char *m_szText;
        // The source size decides which check is reached against the 8 x 8 destination. Width 5
        // fails against a 4 x 4 source, while width 9 passes a 16 x 16 source and fails only at
        // the destination.
        ui32x m_uiSourceW, m_uiSourceH;
        bool m_bOtherFormat;
        // In the position cases each size fits by itself and only the sum is too large: 5 + 4 = 9
        // in a destination 8 wide, or 1 + 4 = 5 in a source 4 wide.
        i32x m_iX, m_iY, m_iW, m_iH, m_iSourceX, m_iSourceY;
    } a_oCases[] = {
        {"sub image and image have different pixel formats", 4, 4, true, 0, 0, 1, 1, 0, 0},
        {"invalid source image size: 0x0", 0, 0, false, 0, 0, 1, 1, 0, 0},
        {"sub texture width (5) greater than sub image width (4)", 4, 4, false, 0, 0, 5, 1, 0, 0},
        {"sub texture width (9) greater than image width (8)", 16, 16, false, 0, 0, 9, 1, 0, 0},
        {"sub texture height (5) greater than sub image height (4)", 4, 4, false, 0, 0, 1, 5, 0, 0},
        {"sub texture height (9) greater than sub image height (8)", 16, 16, false, 0, 0, 1, 9, 0, 0},
        // The positions are checked too: one pixel past either image fails.
        {"sub texture (5, 0, 4, 1) from (0, 0) outside the images", 4, 4, false, 5, 0, 4, 1, 0, 0},
        {"sub texture (0, 0, 4, 1) from (1, 0) outside the images", 4, 4, false, 0, 0, 4, 1, 1, 0},
        {"sub texture (0, 5, 1, 4) from (0, 0) outside the images", 4, 4, false, 0, 5, 1, 4, 0, 0},
        {"sub texture (0, 0, 1, 4) from (0, 1) outside the images", 4, 4, false, 0, 0, 1, 4, 0, 1},
        {"sub texture (-1, 0, 1, 1) from (0, 0) outside the images", 4, 4, false, -1, 0, 1, 1, 0, 0},
        {"sub texture (0, 0, -2, 1) from (0, 0) outside the images", 4, 4, false, 0, 0, -2, 1, 0, 0},
    };
    CTextureCompositionInfos oInfos;
    for (const auto &roCase : a_oCases)
    {
        NiPixelDataPtr spSource = roCase.m_uiSourceW ? fn_spImage(roCase.m_uiSourceW, roCase.m_uiSourceH, 0xFFFFFFFFu,
                                                                  roCase.m_bOtherFormat ? oOther : NiPixelLayout::RGBA32)
                                                     : NiPixelDataPtr(new NiPixelData(0, 0, NiPixelLayout::RGBA32));
        NiPixelDataPtr spDestination = fn_spImage(8, 8, 0x11223344u);
        // The source pixels are opaque white and the destination is 0x11223344, so even one
        // composed pixel would change these bytes.
        const std::vector<ui8x> aucBefore = fn_aucBytes(spDestination);
        const ui32x uiRevision = spDestination->GetRevisionID();
        // Starts with a text that no case expects, so a match proves that the call filled the
        // buffer.
        char a256_cError[256] = "untouched";
        // Made anew for each case, so the message of the format case cannot be found again in a
        // later one. It spans both calls of the case.
        IRS_Test::CLogCapture oLog;
        EXPECT_EQ(oInfos.m_fn_iCompose(spSource, spDestination, roCase.m_iX, roCase.m_iY, roCase.m_iW, roCase.m_iH, 1,
                                       roCase.m_iSourceX, roCase.m_iSourceY, a256_cError, sizeof(a256_cError)),
                  -1)
            << roCase.m_szText;
        EXPECT_STREQ(a256_cError, roCase.m_szText);
        EXPECT_EQ(fn_aucBytes(spDestination), aucBefore) << roCase.m_szText;
        EXPECT_EQ(spDestination->GetRevisionID(), uiRevision) << roCase.m_szText;
        // Without a buffer the failure is the same.
        EXPECT_EQ(oInfos.m_fn_iCompose(spSource, spDestination, roCase.m_iX, roCase.m_iY, roCase.m_iW, roCase.m_iH, 1,
                                       roCase.m_iSourceX, roCase.m_iSourceY),
                  -1);
        EXPECT_EQ(oLog.Has("source and destination have different formats!!"), roCase.m_bOtherFormat) << roCase.m_szText;
    }
    // An empty destination is refused after the source's size.
    NiPixelDataPtr spEmpty = new NiPixelData(0, 0, NiPixelLayout::RGBA32);
    char a64_cError[64] = "";
    // The 2 x 2 source is valid and the 1 x 1 rectangle fits inside it, so the destination's size
    // is all that is left to refuse.
    EXPECT_EQ(oInfos.m_fn_iCompose(fn_spImage(2, 2, 0), spEmpty, 0, 0, 1, 1, 0, 0, 0, a64_cError, sizeof(a64_cError)), -1);
    EXPECT_STREQ(a64_cError, "invalid destination image size: 0x0");
}

TEST(TextureComposition, OtherPixelSizesAreCopiedNeverBlendedAndTheLayoutFitsTheJersey)
{
    NiPixelDataPtr spSource = fn_spImage(2, 1, 0x00808080u, NiPixelLayout::RGB24);
    NiPixelDataPtr spDestination = fn_spImage(3, 1, 0x00102030u, NiPixelLayout::RGB24);
    CTextureCompositionInfos oInfos;
    // The blend flag is set, yet the two grey pixels must arrive unchanged in bytes 3 to 8, and
    // the first pixel must stay.
    ASSERT_EQ(oInfos.m_fn_iCompose(spSource, spDestination, 1, 0, 2, 1, 1, 0, 0), 0);
    const ui8x a9_ucWanted[9] = {0x30, 0x20, 0x10, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    EXPECT_EQ(memcmp(spDestination->GetPixels(), a9_ucWanted, 9), 0);
    // Every layer but 13 lies inside a 512 x 512 jersey.
    for (i32x i = 0; i < IRC2_NUM_JERSEY_LAYERS; ++i)
    {
        // A rectangle is x, y, width, height, so the sums are its right and bottom edges.
        // Comparing with i != 13 also fails the test if layer 13 ever comes to fit.
        const i32x *a4_i = oInfos.m_a22_a4_iRect[i];
        EXPECT_EQ(a4_i[0] + a4_i[2] <= 512 && a4_i[1] + a4_i[3] <= 512, i != 13) << i;
    }
    EXPECT_EQ(oInfos.m_a22_bBlend[0], 1);
    EXPECT_EQ(oInfos.m_a22_bBlend[1], 0);
    EXPECT_EQ(oInfos.m_a22_bBlend[21], 1);
}
