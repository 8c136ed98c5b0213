// Pixel conversion: which pairs convert, exact bytes per family, mipmaps, bump maps, alpha
// scaling, planar images, the closest-format tables and DXT blocks.
#include "TestImages.h"
#include "engine/main/NiStandardPictureConverter.h"
#include <gtest/gtest.h>

using Bytes = std::vector<ui8x>;

namespace
{
// Builds an image and fills it from the start with the given bytes, which may be fewer than the
// image needs. Tests that pass a short or empty list count on the remaining bytes being zero: the
// 4444 to RGBA32 case gives one pixel of two and expects the second to come out as four zeros.
NiPixelDataPtr MakeData(ui32x _uiWidth, ui32x _uiHeight, const NiPixelLayout &_rkFormat, const Bytes &_kPixels, ui32x _uiLevels = 1)
{
    NiPixelDataPtr spData = new NiPixelData(_uiWidth, _uiHeight, _rkFormat, _uiLevels);
    EXPECT_LE(_kPixels.size(), spData->GetTotalSizeInBytes());
    std::copy(_kPixels.begin(), _kPixels.end(), spData->GetPixels());
    return spData;
}

// Entry i holds red 10i + 1, green 10i + 2, blue 10i + 3 and alpha 100 + i, so entry 1 is 11, 12,
// 13, 101. Every channel differs, which exposes swapped channels. The alpha is filled in even when
// the palette is flagged as having none, so a conversion that wrongly used it would show.
NiPalettePtr MakePalette(bool _bAlpha, ui32x _uiEntries)
{
    std::vector<NiPalette::PaletteEntry> kEntries(_uiEntries);
    for (ui32x i = 0; i < _uiEntries; i++)
        kEntries[i] = {ui8x(10 * i + 1), ui8x(10 * i + 2), ui8x(10 * i + 3), ui8x(100 + i)};
    return new NiPalette(_bAlpha, _uiEntries, kEntries.data());
}
} // namespace

// GoogleTest builds a new fixture object for each test, so each one starts with a converter of its
// own.
class ConversionTest : public ::testing::Test
{
protected:
    NiPointer<NiStandardPictureConverter> m_spConverter = new NiStandardPictureConverter;
};

TEST_F(ConversionTest, WhichPairsConvert)
{
    // The masks are given in the order red, green, blue, alpha. Red in the highest byte means that
    // blue comes first in memory.
    const NiPixelLayout kBgr24(NiPixelLayout::FORMAT_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    // Here green sits in the lowest byte and not in the middle one; the table expects this 24-bit
    // layout to be refused.
    const NiPixelLayout kOdd24(NiPixelLayout::FORMAT_RGB, 24, 0xFF00, 0xFF, 0xFF0000, 0);
    const NiPixelLayout &k565 = NiStandardPictureConverter::RGB565;
    const NiPixelLayout &k4444 = NiStandardPictureConverter::ARGB4444;
    struct Case
    {
        const char *m_pcWhat;
        NiPixelLayout m_kSource, m_kDest;
        // A compressed destination is accepted here only when the source already has that same
        // format. Index copies need equal index widths: PAL4 to PALA4 passes, PAL4 to PAL8 does
        // not. Four-bit indices expand to 24 or 32 bits but not to 16, while eight-bit ones also
        // reach 16. Support is not symmetric either: RGB24 converts to BUMP16, but BUMP16 does not
        // convert to RGB24.
        bool m_bCan;
    } akCases[] = {
        {"same", NiPixelLayout::DXT5, NiPixelLayout::DXT5, true},
        {"to compressed", NiPixelLayout::RGBA32, NiPixelLayout::DXT1, false},
        {"PAL8 to DXT1", NiPixelLayout::PAL8, NiPixelLayout::DXT1, false},
        {"24-bit with green elsewhere", NiPixelLayout::RGBA32, kOdd24, false},
        {"PAL4 to PALA4", NiPixelLayout::PAL4, NiPixelLayout::PALA4, true},
        {"PAL4 to PAL8", NiPixelLayout::PAL4, NiPixelLayout::PAL8, false},
        {"PAL4 to RGB24", NiPixelLayout::PAL4, NiPixelLayout::RGB24, true},
        {"PAL4 to 16 bits", NiPixelLayout::PALA4, k565, false},
        {"PALA8 to PAL8", NiPixelLayout::PALA8, NiPixelLayout::PAL8, true},
        {"PAL8 to 16 bits", NiPixelLayout::PAL8, k4444, true},
        {"PAL8 to BGR24", NiPixelLayout::PAL8, kBgr24, true},
        {"PAL8 to bump", NiPixelLayout::PAL8, NiPixelLayout::BUMP16, false},
        {"RGB24 to BUMP16", NiPixelLayout::RGB24, NiPixelLayout::BUMP16, true},
        {"RGBA32 to 16 bits", NiPixelLayout::RGBA32, k565, true},
        {"RGBA32 to PAL8", NiPixelLayout::RGBA32, NiPixelLayout::PAL8, false},
        {"DXT1 to RGBA32", NiPixelLayout::DXT1, NiPixelLayout::RGBA32, true},
        {"BUMP16 to BUMPLUMA32", NiPixelLayout::BUMP16, NiPixelLayout::BUMPLUMA32, true},
        {"BUMP16 to RGB24", NiPixelLayout::BUMP16, NiPixelLayout::RGB24, false},
        {"RGBA5551 to BGRA5551", NiPixelLayout::RGBA5551, NiPixelLayout::BGRA5551, true},
        {"RGBA5551 to RGBA32", NiPixelLayout::RGBA5551, NiPixelLayout::RGBA32, false},
        {"565 to RGBA32", k565, NiPixelLayout::RGBA32, false},
    };
    // The text streamed after the check names the failing row, since all rows share this one line.
    for (const Case &rkCase : akCases)
        EXPECT_EQ(m_spConverter->CanConvertPixels(rkCase.m_kSource, rkCase.m_kDest), rkCase.m_bCan) << rkCase.m_pcWhat;
}

TEST_F(ConversionTest, ExactBytesPerFamily)
{
    const NiPixelLayout kBgr24(NiPixelLayout::FORMAT_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    const NiPixelLayout &k565 = NiStandardPictureConverter::RGB565;
    const NiPixelLayout &k4444 = NiStandardPictureConverter::ARGB4444;
    const NiPixelLayout &k8888 = NiStandardPictureConverter::ARGB8888;
    // Each row describes an image of 2 x 1 pixels. The palette is null for formats that store
    // colours directly. Four-bit formats pack both pixels into one byte with the left pixel in the
    // high nibble, so 0x10 means index 1 and then index 0.
    struct Case
    {
        const char *m_pcWhat;
        NiPixelLayout m_kSource;
        Bytes m_kSourceBytes;
        NiPalettePtr m_spPalette;
        NiPixelLayout m_kDest;
        // Sixteen-bit pixels are stored low byte first. Narrowing drops low bits: FF, 80, 08
        // becomes 31, 32, 1 in 565, which is 0xFC01, stored as 01 FC. Palette entry 1 (11, 12, 13)
        // gives 1, 3, 1, or 0x0861. Widening only shifts back, so full red in 565 returns as F8
        // and not FF. In 4444 the bytes 21 43 are 0x4321: alpha 4, red 3, green 2, blue 1. In 1555
        // the alpha keeps just its top bit, so 0x80 counts as set. An index beyond the palette
        // yields black.
        Bytes m_kExpected;
    } akCases[] = {
        {"RGBA32 to RGB24 drops alpha", NiPixelLayout::RGBA32, {1, 2, 3, 4, 5, 6, 7, 8}, nullptr, NiPixelLayout::RGB24, {1, 2, 3, 5, 6, 7}},
        {"RGB24 to RGBA32 sets alpha", NiPixelLayout::RGB24, {1, 2, 3, 5, 6, 7}, nullptr, NiPixelLayout::RGBA32, {1, 2, 3, 255, 5, 6, 7, 255}},
        {"RGB24 to BGR24", NiPixelLayout::RGB24, {1, 2, 3, 5, 6, 7}, nullptr, kBgr24, {3, 2, 1, 7, 6, 5}},
        {"RGB24 to 565 narrows", NiPixelLayout::RGB24, {0xFF, 0x80, 0x08, 0, 0, 0}, nullptr, k565, {0x01, 0xFC, 0, 0}},
        {"RGBA32 to 4444", NiPixelLayout::RGBA32, {0x10, 0x20, 0x30, 0x40, 0xFF, 0xFF, 0xFF, 0xFF}, nullptr, k4444, {0x23, 0x41, 0xFF, 0xFF}},
        {"RGBA32 to A8R8G8B8", NiPixelLayout::RGBA32, {1, 2, 3, 4, 5, 6, 7, 8}, nullptr, k8888, {3, 2, 1, 4, 7, 6, 5, 8}},
        {"565 to RGB24 widens by shifting", k565, {0xFF, 0xFF, 0x1F, 0x00}, nullptr, NiPixelLayout::RGB24, {0xF8, 0xFC, 0xF8, 0x00, 0x00, 0xF8}},
        {"4444 to RGBA32", k4444, {0x21, 0x43}, nullptr, NiPixelLayout::RGBA32, {0x30, 0x20, 0x10, 0x40, 0, 0, 0, 0}},
        {"RGBA5551 to BGRA5551", NiPixelLayout::RGBA5551, {0x1F, 0x80}, nullptr, NiPixelLayout::BGRA5551, {0x00, 0xFC, 0, 0}},
        {"BUMP16 to BUMPLUMA32", NiPixelLayout::BUMP16, {5, 250}, nullptr, NiPixelLayout::BUMPLUMA32, {5, 250, 255, 0, 0, 0, 255, 0}},
        {"BUMPLUMA32 to BUMP16", NiPixelLayout::BUMPLUMA32, {5, 250, 9, 0}, nullptr, NiPixelLayout::BUMP16, {5, 250, 0, 0}},
        {"PAL8 to RGBA32: opaque alpha", NiPixelLayout::PAL8, {1, 0}, MakePalette(false, 2), NiPixelLayout::RGBA32, {11, 12, 13, 255, 1, 2, 3, 255}},
        {"PALA8 to RGBA32: entry alpha", NiPixelLayout::PALA8, {1, 0}, MakePalette(true, 2), NiPixelLayout::RGBA32, {11, 12, 13, 101, 1, 2, 3, 100}},
        {"PAL8 index past the palette", NiPixelLayout::PAL8, {7, 1}, MakePalette(false, 2), NiPixelLayout::RGB24, {0, 0, 0, 11, 12, 13}},
        {"PAL4 high nibble first", NiPixelLayout::PAL4, {0x10}, MakePalette(false, 2), NiPixelLayout::RGB24, {11, 12, 13, 1, 2, 3}},
        {"PALA4 to BGR24", NiPixelLayout::PALA4, {0x01}, MakePalette(true, 2), kBgr24, {3, 2, 1, 13, 12, 11}},
        {"PAL8 to 565", NiPixelLayout::PAL8, {1, 1}, MakePalette(false, 2), k565, {0x61, 0x08, 0x61, 0x08}},
        {"PAL4 to RGBA32", NiPixelLayout::PAL4, {0x10}, MakePalette(false, 2), NiPixelLayout::RGBA32, {11, 12, 13, 255, 1, 2, 3, 255}},
        {"PALA8 to 4444", NiPixelLayout::PALA8, {1, 0}, MakePalette(true, 2), k4444, {0x00, 0x60, 0x00, 0x60}},
        {"RGBA32 to 1555", NiPixelLayout::RGBA32, {0xFF, 0, 0, 0x80, 0, 0, 0xFF, 0}, nullptr, NiStandardPictureConverter::ARGB1555, {0x00, 0xFC, 0x1F, 0x00}},
        {"RGB24 to RGB24 copies", NiPixelLayout::RGB24, {1, 2, 3, 4, 5, 6}, nullptr, NiPixelLayout::RGB24, {1, 2, 3, 4, 5, 6}},
        {"PAL8 to PALA8 copies indices", NiPixelLayout::PAL8, {1, 0}, MakePalette(false, 2), NiPixelLayout::PALA8, {1, 0}},
        {"PALA4 to PAL4 copies indices", NiPixelLayout::PALA4, {0x10}, MakePalette(true, 2), NiPixelLayout::PAL4, {0x10}},
    };
    for (const Case &rkCase : akCases)
    {
        ui32x uiWidth = 2;
        NiPixelDataPtr spSource = MakeData(uiWidth, 1, rkCase.m_kSource, rkCase.m_kSourceBytes);
        spSource->SetPalette(rkCase.m_spPalette);
        // A null destination makes the converter create the image, and the last argument turns
        // mipmap building off. The returned format is compared as well as the bytes, since PAL8
        // and PALA8 results hold identical indices.
        NiPixelDataPtr spResult = m_spConverter->ConvertPixels(spSource, rkCase.m_kDest, nullptr, false);
        ASSERT_NE(spResult, nullptr) << rkCase.m_pcWhat;
        EXPECT_EQ(spResult->GetPixelFormat(), rkCase.m_kDest) << rkCase.m_pcWhat;
        EXPECT_EQ(LevelBytes(spResult), rkCase.m_kExpected) << rkCase.m_pcWhat;
    }
}

TEST_F(ConversionTest, PaletteRulesOfIndexCopies)
{
    NiPixelDataPtr spOpaque = MakeData(2, 1, NiPixelLayout::PAL8, {1, 0});
    spOpaque->SetPalette(MakePalette(false, 2));
    NiPixelDataPtr spAlpha = m_spConverter->ConvertPixels(spOpaque, NiPixelLayout::PALA8, nullptr, false);
    ASSERT_NE(spAlpha, nullptr);
    ASSERT_NE(spAlpha->GetPalette(), nullptr);
    // Going from an opaque to an alpha palette needs changed entries, so the result gets a palette
    // object of its own and the source keeps its palette.
    EXPECT_NE(spAlpha->GetPalette(), spOpaque->GetPalette());
    EXPECT_EQ(spAlpha->GetPalette()->GetEntries()[0].m_ucAlpha, 255);
    EXPECT_EQ(spAlpha->GetPalette()->GetEntries()[1].m_ucAlpha, 101);

    NiPixelDataPtr spTranslucent = MakeData(2, 1, NiPixelLayout::PALA4, {0x10});
    // Three entries only, so that the growth to 16, the number of values a four-bit index can
    // take, becomes visible below.
    spTranslucent->SetPalette(MakePalette(true, 3));
    NiPixelDataPtr spBack = m_spConverter->ConvertPixels(spTranslucent, NiPixelLayout::PAL4, nullptr, false);
    ASSERT_NE(spBack, nullptr);
    ASSERT_NE(spBack->GetPalette(), nullptr);
    EXPECT_FALSE(spBack->GetPalette()->GetHasAlpha());
    EXPECT_EQ(spBack->GetPalette()->GetNumEntries(), 16u);
    // Entries are copied whole: entry 2 keeps its alpha of 102 although the new palette is flagged
    // as having none. Entries 3 to 15, which the source lacks, are zero.
    EXPECT_EQ(spBack->GetPalette()->GetEntries()[2], spTranslucent->GetPalette()->GetEntries()[2]);
    EXPECT_EQ(spBack->GetPalette()->GetEntries()[3], (NiPalette::PaletteEntry{0, 0, 0, 0}));

    // Pairs that no row converter takes give nothing.
    NiPixelDataPtr spRgba = MakeData(2, 1, NiPixelLayout::RGBA32, {});
    EXPECT_EQ(m_spConverter->ConvertPixels(spRgba, NiPixelLayout::PAL8, nullptr, false), nullptr);
    EXPECT_EQ(m_spConverter->ConvertPixels(spRgba, NiPixelLayout::DXT1, nullptr, false), nullptr);
    EXPECT_EQ(m_spConverter->ConvertPixels(MakeData(2, 1, NiPixelLayout::BUMP16, {}), NiPixelLayout::RGB24, nullptr, false), nullptr);
    // Palettised data without a palette converts to nothing.
    NiPixelDataPtr spBare = MakeData(2, 1, NiPixelLayout::PAL8, {0, 0});
    EXPECT_EQ(m_spConverter->ConvertPixels(spBare, NiPixelLayout::RGB24, nullptr, false), nullptr);
}

TEST_F(ConversionTest, ConvertLevelsChecksSizesAndLevels)
{
    // A level count of 0 asks for the full chain, which for 4 x 4 is three levels: 4 x 4, 2 x 2
    // and 1 x 1.
    NiPixelDataPtr spSource = new NiPixelData(4, 4, NiPixelLayout::RGB24, 0);
    NiPixelDataPtr spOneLevel = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    NiPixelDataPtr spOtherSize = new NiPixelData(4, 2, NiPixelLayout::RGBA32, 0);
    // A level of -1 means all levels, so a destination with one level cannot take the source's
    // three. Asking for level 0 alone works, while level 1 does not exist in the destination.
    EXPECT_FALSE(m_spConverter->ConvertLevels(spOneLevel, spSource, -1));
    EXPECT_TRUE(m_spConverter->ConvertLevels(spOneLevel, spSource, 0));
    EXPECT_FALSE(m_spConverter->ConvertLevels(spOneLevel, spSource, 1));
    // The format would convert, but 4 x 2 against 4 x 4 is refused: sizes must match, as nothing
    // is rescaled here.
    EXPECT_FALSE(m_spConverter->ConvertLevels(spOtherSize, spSource, 0));
    // An existing destination of the format receives the levels.
    NiPixelDataPtr spDest = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 0);
    // Taken before the conversion, since the call must return this very object and raise its
    // revision to record the new contents.
    ui32x uiRevision = spDest->GetRevisionID();
    EXPECT_EQ(m_spConverter->ConvertPixels(spSource, NiPixelLayout::RGBA32, spDest, false), spDest);
    EXPECT_GT(spDest->GetRevisionID(), uiRevision);
}

TEST_F(ConversionTest, MipmapsAverageBoxesAndPairs)
{
    // 4 x 2 RGB24: level 1 is 2 x 1 (2 x 2 boxes), level 2 is 1 x 1 (a pair along x).
    Bytes kPixels = {0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, 1, 1, 1, 3, 3, 3, 100, 100, 100, 200, 200, 200};
    // Only the top level is supplied; BuildMipmapLevels copies it unchanged into level 0 of the
    // new chain and derives the rest.
    NiPixelDataPtr spSource = MakeData(4, 2, NiPixelLayout::RGB24, kPixels);
    NiPixelDataPtr spChain = m_spConverter->BuildMipmapLevels(spSource, nullptr);
    ASSERT_NE(spChain, nullptr);
    ASSERT_EQ(spChain->GetNumMipmapLevels(), 3u);
    EXPECT_EQ(LevelBytes(spChain, 0), kPixels);
    // The left box is (0 + 4 + 1 + 3) / 4 = 2 and the right one (8 + 12 + 100 + 200) / 4 = 80.
    EXPECT_EQ(LevelBytes(spChain, 1), (Bytes{2, 2, 2, 80, 80, 80}));
    // Each level is made from the one above it: (2 + 80) / 2 = 41.
    EXPECT_EQ(LevelBytes(spChain, 2), (Bytes{41, 41, 41}));

    // One pixel wide: pairs along y.
    NiPixelDataPtr spTall = MakeData(1, 2, NiPixelLayout::RGBA32, {10, 20, 30, 40, 11, 21, 31, 41});
    NiPixelDataPtr spTallChain = m_spConverter->BuildMipmapLevels(spTall, nullptr);
    ASSERT_NE(spTallChain, nullptr);
    // The division truncates: (10 + 11) / 2 gives 10. Alpha is averaged in the same way as the
    // colours.
    EXPECT_EQ(LevelBytes(spTallChain, 1), (Bytes{10, 20, 30, 40}));

    // Palettised sources give RGB24 chains; others give nothing.
    NiPixelDataPtr spPal = MakeData(2, 2, NiPixelLayout::PAL8, {0, 0, 0, 0});
    spPal->SetPalette(MakePalette(false, 1));
    NiPixelDataPtr spPalChain = m_spConverter->BuildMipmapLevels(spPal, nullptr);
    ASSERT_NE(spPalChain, nullptr);
    // An average of palette colours need not be in the palette, so the chain holds colours in
    // place of indices.
    EXPECT_EQ(spPalChain->GetPixelFormat(), NiPixelLayout::RGB24);
    EXPECT_EQ(LevelBytes(spPalChain, 1), (Bytes{1, 2, 3}));
    EXPECT_EQ(m_spConverter->BuildMipmapLevels(MakeData(2, 2, NiPixelLayout::BUMP16, {}), nullptr), nullptr);

    // ConvertPixels with mipmaps builds the chain first.
    NiPixelDataPtr spWithMips = m_spConverter->ConvertPixels(spSource, NiPixelLayout::RGBA32, nullptr, true);
    ASSERT_NE(spWithMips, nullptr);
    EXPECT_EQ(spWithMips->GetNumMipmapLevels(), 3u);
    // The final 255 is the alpha added when the finished RGB24 chain is converted to RGBA32, at
    // every level and not just the top one.
    EXPECT_EQ(LevelBytes(spWithMips, 2), (Bytes{41, 41, 41, 255}));
}

TEST_F(ConversionTest, HeightMapsBecomeBumpMaps)
{
    // 3 x 2 heights (red byte): rows 10 20 40 / 15 15 15.
    NiPixelDataPtr spRgb = MakeData(3, 2, NiPixelLayout::RGB24, {10, 0, 0, 20, 0, 0, 40, 0, 0, 15, 0, 0, 15, 0, 0, 15, 0, 0});
    NiPixelDataPtr spBump = m_spConverter->HeightMapToBumpMap(spRgb, NiPixelLayout::BUMP16);
    ASSERT_NE(spBump, nullptr);
    EXPECT_EQ(spBump->GetPixelFormat(), NiPixelLayout::BUMP16);
    // du: next minus this, the last column this minus previous; dv likewise down the rows (mod 256).
    EXPECT_EQ(LevelBytes(spBump), (Bytes{10, 5, 20, ui8x(-5), 20, ui8x(-25), 0, 5, 0, ui8x(-5), 0, ui8x(-25)}));
    NiPixelDataPtr spLuma = m_spConverter->HeightMapToBumpMap(spRgb, NiPixelLayout::BUMPLUMA32);
    ASSERT_NE(spLuma, nullptr);
    EXPECT_EQ(spLuma->GetPixelFormat(), NiPixelLayout::BUMPLUMA32);
    Bytes kLuma = LevelBytes(spLuma);
    // After the two slopes come the luminance, 255 because RGB24 has no alpha to supply it, and
    // then the height itself, 10.
    EXPECT_EQ(Bytes(kLuma.begin(), kLuma.begin() + 4), (Bytes{10, 5, 255, 10}));
    // RGBA32 heights take the alpha as luminance; one pixel wide and high gives zero slopes.
    NiPixelDataPtr spOne = MakeData(1, 1, NiPixelLayout::RGBA32, {50, 0, 0, 77});
    NiPixelDataPtr spOneBump = m_spConverter->HeightMapToBumpMap(spOne, NiPixelLayout::BUMP16);
    ASSERT_NE(spOneBump, nullptr);
    // Four bytes come back for the single pixel although BUMP16 was asked for: an RGBA32 source
    // also delivers its alpha, 77, and its height, 50. With no neighbour in either direction, both
    // slopes are zero.
    EXPECT_EQ(LevelBytes(spOneBump), (Bytes{0, 0, 77, 50}));
    // Palettised heights are not accepted, so the result is null.
    EXPECT_EQ(m_spConverter->HeightMapToBumpMap(MakeData(1, 1, NiPixelLayout::PAL8, {0}), NiPixelLayout::BUMP16), nullptr);
    // Through ConvertPixels.
    NiPixelDataPtr spConverted = m_spConverter->ConvertPixels(spRgb, NiPixelLayout::BUMP16, nullptr, false);
    ASSERT_NE(spConverted, nullptr);
    EXPECT_EQ(LevelBytes(spConverted), LevelBytes(spBump));
}

TEST_F(ConversionTest, ScaleAlphaAndPlanar)
{
    NiPixelDataPtr spRgba = MakeData(2, 1, NiPixelLayout::RGBA32, {1, 2, 3, 200, 4, 5, 6, 255});
    ui32x uiRevision = spRgba->GetRevisionID();
    // A scale of 255 is the identity: the call succeeds without touching the data, so the revision
    // stays the same.
    EXPECT_TRUE(m_spConverter->ScaleAlpha(spRgba, 255));
    EXPECT_EQ(spRgba->GetRevisionID(), uiRevision);
    EXPECT_TRUE(m_spConverter->ScaleAlpha(spRgba, 128));
    // The scale is a fraction of 255 and truncates: 200 x 128 / 255 = 100, and 255 x 128 / 255 =
    // 128. Colour bytes are left alone. The image is changed in place, and the planar conversion
    // below reads this same image.
    EXPECT_EQ(LevelBytes(spRgba), (Bytes{1, 2, 3, 100, 4, 5, 6, 128}));
    NiPixelDataPtr spPal = MakeData(2, 1, NiPixelLayout::PALA8, {0, 1});
    spPal->SetPalette(MakePalette(true, 2));
    // For palettised data the alpha lives in the palette entries, so those are scaled and not the
    // pixels, which are only indices.
    EXPECT_TRUE(m_spConverter->ScaleAlpha(spPal, 0));
    EXPECT_EQ(spPal->GetPalette()->GetEntries()[1].m_ucAlpha, 0);
    // RGB24 has no alpha to scale, which is reported as failure.
    EXPECT_FALSE(m_spConverter->ScaleAlpha(MakeData(1, 1, NiPixelLayout::RGB24, {}), 10));

    NiPixelDataPtr spPlanar = m_spConverter->ConvertToPlanar(spRgba, 255);
    ASSERT_NE(spPlanar, nullptr);
    EXPECT_EQ(spPlanar->GetPixelFormat().GetFormat(), ui32x(NiPixelLayout::FORMAT_RGB24NONINTERLEAVED));
    // The channels lie one after another: both reds, both greens, both blues. The alpha is
    // dropped.
    EXPECT_EQ(LevelBytes(spPlanar), (Bytes{1, 4, 2, 5, 3, 6}));
    NiPixelDataPtr spHalf = m_spConverter->ConvertToPlanar(MakeData(1, 1, NiPixelLayout::RGB24, {200, 100, 51}), 128);
    ASSERT_NE(spHalf, nullptr);
    // Here the second argument scales the colours, again over 255 with truncation: 200, 100 and 51
    // at 128 become 100, 50 and 25.
    EXPECT_EQ(LevelBytes(spHalf), (Bytes{100, 50, 25}));
}

TEST_F(ConversionTest, ClosestPixelLayoutTables)
{
    using P = NiTextureFormatPrefs;
    const NiPixelLayout &k565 = NiStandardPictureConverter::RGB565, &k1555 = NiStandardPictureConverter::ARGB1555,
                        &k4444 = NiStandardPictureConverter::ARGB4444, &k3444 = NiStandardPictureConverter::ARGB3444,
                        &k8888 = NiStandardPictureConverter::ARGB8888;
    // Each row pairs a texture kind, a requested layout and alpha preference, and a source format
    // with the layout that must be chosen. The same request can end differently per kind:
    // HIGH_COLOR_16 for RGB24 gives RGBA5551 for kind 1 but RGB565 for kinds 2 and 3.
    struct Case
    {
        ui32x m_uiKind, m_uiLayout, m_uiAlpha;
        // The alpha preference matters only where the source has alpha. For kind 2 and COMPRESSED,
        // RGBA32 gives DXT5 with SMOOTH and DXT1 with BINARY, but RGB24 gives DXT1 even with
        // SMOOTH. A request can also be overridden: kind 0 keeps PAL8 when TRUE_COLOR_32 is asked
        // for, and kind 3 answers COMPRESSED with DXT1 even for SMOOTH. With PIX_DEFAULT the
        // source format decides, so for kind 2 RGB565 stays RGB565 while RGBA5551 becomes
        // ARGB4444.
        NiPixelLayout m_kSource, m_kExpected;
    } akCases[] = {
        {0, P::TRUE_COLOR_32, P::ALPHA_DEFAULT, NiPixelLayout::PAL8, NiPixelLayout::PAL8},
        {0, P::BUMPMAP, P::ALPHA_DEFAULT, NiPixelLayout::PAL8, NiPixelLayout::RGBA32},
        {0, P::BUMPMAP, P::ALPHA_DEFAULT, k565, NiPixelLayout::RGBA32},
        {0, P::BUMPMAP, P::ALPHA_DEFAULT, NiPixelLayout::RGB24, NiPixelLayout::RGB24},
        {1, P::PALETTIZED_8, P::NONE, NiPixelLayout::RGB24, NiPixelLayout::PALA8},
        {1, P::HIGH_COLOR_16, P::NONE, NiPixelLayout::RGB24, NiPixelLayout::RGBA5551},
        {1, P::PALETTIZED_4, P::NONE, NiPixelLayout::RGB24, NiPixelLayout::PALA4},
        {1, P::PIX_DEFAULT, P::NONE, NiPixelLayout::PAL4, NiPixelLayout::PALA4},
        {1, P::PIX_DEFAULT, P::NONE, NiPixelLayout::PAL8, NiPixelLayout::PALA8},
        {1, P::PIX_DEFAULT, P::NONE, k565, NiPixelLayout::RGBA5551},
        {1, P::TRUE_COLOR_32, P::NONE, NiPixelLayout::DXT1, NiPixelLayout::RGBA32},
        {1, P::TRUE_COLOR_32, P::NONE, NiPixelLayout::RGB24, NiPixelLayout::RGB24},
        {2, P::PALETTIZED_8, P::NONE, NiPixelLayout::RGB24, NiPixelLayout::PAL8},
        {2, P::PALETTIZED_4, P::NONE, NiPixelLayout::RGBA32, NiPixelLayout::PALA8},
        {2, P::PALETTIZED_8, P::NONE, NiPixelLayout::DXT3, NiPixelLayout::PALA8},
        {2, P::HIGH_COLOR_16, P::NONE, NiPixelLayout::RGB24, k565},
        {2, P::HIGH_COLOR_16, P::BINARY, NiPixelLayout::RGBA32, k1555},
        {2, P::HIGH_COLOR_16, P::SMOOTH, NiPixelLayout::RGBA32, k4444},
        {2, P::COMPRESSED, P::SMOOTH, NiPixelLayout::RGBA32, NiPixelLayout::DXT5},
        {2, P::COMPRESSED, P::BINARY, NiPixelLayout::RGBA32, NiPixelLayout::DXT1},
        {2, P::COMPRESSED, P::SMOOTH, NiPixelLayout::RGB24, NiPixelLayout::DXT1},
        {2, P::BUMPMAP, P::NONE, NiPixelLayout::RGB24, NiPixelLayout::RGBA32},
        {2, P::PIX_DEFAULT, P::NONE, NiPixelLayout::PALA4, NiPixelLayout::PALA8},
        {2, P::PIX_DEFAULT, P::NONE, NiPixelLayout::DXT3, NiPixelLayout::DXT3},
        {2, P::PIX_DEFAULT, P::NONE, k565, k565},
        {2, P::PIX_DEFAULT, P::NONE, NiPixelLayout::RGBA5551, k4444},
        {2, P::PIX_DEFAULT, P::NONE, NiPixelLayout::RGB24, k8888},
        {2, P::TRUE_COLOR_32, P::NONE, NiPixelLayout::PAL8, k8888},
        {3, P::PALETTIZED_4, P::NONE, NiPixelLayout::RGB24, NiPixelLayout::PAL8},
        {3, P::COMPRESSED, P::SMOOTH, NiPixelLayout::RGBA32, NiPixelLayout::DXT1},
        {3, P::PIX_DEFAULT, P::NONE, NiPixelLayout::PALA8, NiPixelLayout::PALA8},
        {3, P::PIX_DEFAULT, P::NONE, NiPixelLayout::RGBA5551, k3444},
        {3, P::PIX_DEFAULT, P::NONE, NiPixelLayout::DXT5, NiPixelLayout::DXT1},
        {3, P::PIX_DEFAULT, P::NONE, NiPixelLayout::RGB24, NiPixelLayout::RGBA32},
        {3, P::HIGH_COLOR_16, P::NONE, NiPixelLayout::RGB24, k565},
        {3, P::HIGH_COLOR_16, P::NONE, NiPixelLayout::PALA8, k3444},
        {3, P::TRUE_COLOR_32, P::NONE, NiPixelLayout::RGB24, NiPixelLayout::RGBA32},
    };
    for (const Case &rkCase : akCases)
    {
        NiTextureFormatPrefs kPrefs;
        kPrefs.m_ePixelLayout = rkCase.m_uiLayout;
        kPrefs.m_eAlphaFmt = rkCase.m_uiAlpha;
        NiPixelLayout kResult;
        // The result is written through the last argument, so the comparison below makes sense
        // only after a true return.
        ASSERT_TRUE(m_spConverter->ClosestPixelLayout(rkCase.m_uiKind, kPrefs, rkCase.m_kSource, kResult));
        EXPECT_EQ(kResult, rkCase.m_kExpected) << "kind " << rkCase.m_uiKind << " layout " << rkCase.m_uiLayout << " alpha " << rkCase.m_uiAlpha;
    }
    NiPixelLayout kResult;
    // The table covers kinds 0 to 3; kind 4 is refused.
    EXPECT_FALSE(m_spConverter->ClosestPixelLayout(4, NiTextureFormatPrefs(), NiPixelLayout::RGB24, kResult));

    // Preferred formats: converted when they differ, the data itself when they match.
    NiPixelDataPtr spRgb = MakeData(1, 1, NiPixelLayout::RGB24, {1, 2, 3});
    NiTextureFormatPrefs kPrefs;
    kPrefs.m_ePixelLayout = P::TRUE_COLOR_32;
    // For kind 1 the choice is RGB24, which the data already has, so the same object comes back
    // and no copy is made. A caller that changes the result then changes its source too.
    EXPECT_EQ(m_spConverter->ConvertToPreferredFormat(1, kPrefs, spRgb), spRgb);
    NiPixelDataPtr spArgb = m_spConverter->ConvertToPreferredFormat(2, kPrefs, spRgb);
    ASSERT_NE(spArgb, nullptr);
    // For kind 2 the choice is ARGB8888, stored blue first, with the missing alpha set to 255.
    EXPECT_EQ(LevelBytes(spArgb), (Bytes{3, 2, 1, 255}));
    kPrefs.m_ePixelLayout = P::PALETTIZED_8;
    // The chosen layout is PAL8, but colours cannot be converted to indices, so a valid choice of
    // format can still end in null.
    EXPECT_EQ(m_spConverter->ConvertToPreferredFormat(2, kPrefs, spRgb), nullptr);
}

TEST_F(ConversionTest, DxtBlocks)
{
    NiDXTDecompressor kDecompressor;
    struct Case
    {
        const char *m_pcWhat;
        NiPixelLayout m_kFormat;
        Bytes m_kBlock;
        // Each two-bit colour index is read from the low bits up, so 0xE4 holds 0, 1, 2, 3. With
        // c0 above c1 the third colour is two thirds of c0 plus one third of c1: 2 x 248 / 3 = 165
        // and 248 / 3 = 82. DXT3 widens a nibble by 17, so 1 becomes 17. DXT5 uses three-bit
        // indices: the bytes 88 0E form 0x0E88, read as 0, 1, 2, 7, and index 2 gives 6 x 255 / 7
        // = 218. In the six-alpha case index 3 gives 2 x 255 / 5 = 102.
        Bytes m_kFirstFour; // pixels 0-3 as RGBA
    } akCases[] = {
        // c0 = red, c1 = blue, indices 0, 1, 2, 3 along the first row.
        {"DXT1 four colours", NiPixelLayout::DXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
         {248, 0, 0, 255, 0, 0, 248, 255, 165, 0, 82, 255, 82, 0, 165, 255}},
        // c0 = c1: the third colour is their average, the fourth transparent.
        {"DXT1 c0 = c1", NiPixelLayout::DXT1, {0x00, 0xF8, 0x00, 0xF8, 0xE4, 0, 0, 0},
         {248, 0, 0, 255, 248, 0, 0, 255, 248, 0, 0, 255, 248, 0, 0, 0}},
        {"DXT3 nibbles low first", NiPixelLayout::DXT3, {0x21, 0x43, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0},
         {248, 0, 0, 17, 248, 0, 0, 34, 248, 0, 0, 51, 248, 0, 0, 68}},
        // a0 = 255 > a1 = 0: indices 0, 1, 2, 7 give 255, 0, 218, 36.
        {"DXT5 eight alphas", NiPixelLayout::DXT5, {255, 0, 0x88, 0x0E, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0},
         {248, 0, 0, 255, 248, 0, 0, 0, 248, 0, 0, 218, 248, 0, 0, 36}},
        // a0 = 0 <= a1 = 255: indices 6 and 7 give 0 and 255.
        {"DXT5 six alphas", NiPixelLayout::DXT5, {0, 255, 0xFE, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0},
         {248, 0, 0, 0, 248, 0, 0, 255, 248, 0, 0, 102, 248, 0, 0, 0}},
    };
    for (const Case &rkCase : akCases)
    {
        // At 4 x 4 pixels an image is exactly one block, of 8 bytes for DXT1 and 16 for DXT3 and
        // DXT5, where the alpha half comes before the colours.
        NiPixelDataPtr spSource = MakeData(4, 4, rkCase.m_kFormat, rkCase.m_kBlock);
        NiPixelDataPtr spResult = kDecompressor.Decompress(spSource);
        ASSERT_NE(spResult, nullptr) << rkCase.m_pcWhat;
        Bytes kPixels = LevelBytes(spResult);
        // Sixteen bytes are the first four RGBA pixels, the top row of the block.
        EXPECT_EQ(Bytes(kPixels.begin(), kPixels.begin() + 16), rkCase.m_kFirstFour) << rkCase.m_pcWhat;
    }
    // A partial block at the edge copies only the pixels inside: 2 x 1 from one block.
    NiPixelDataPtr spSmall = MakeData(2, 1, NiPixelLayout::DXT1, {0x00, 0xF8, 0x1F, 0x00, 0x04, 0, 0, 0});
    NiPixelDataPtr spDecoded = kDecompressor.Decompress(spSmall);
    ASSERT_NE(spDecoded, nullptr);
    EXPECT_EQ(LevelBytes(spDecoded), (Bytes{248, 0, 0, 255, 0, 0, 248, 255}));
    // Formats other than the DXT ones are not decoded and give null.
    EXPECT_EQ(kDecompressor.Decompress(MakeData(1, 1, NiPixelLayout::RGB24, {})), nullptr);
    // Through the converter, DXT sources are decoded first.
    NiPixelDataPtr spRgb = m_spConverter->ConvertPixels(spSmall, NiPixelLayout::RGB24, nullptr, false);
    ASSERT_NE(spRgb, nullptr);
    // The block is decoded to RGBA32 first and the ordinary step to RGB24 then drops the alpha, so
    // the colours equal those decoded directly above.
    EXPECT_EQ(LevelBytes(spRgb), (Bytes{248, 0, 0, 0, 0, 248}));
}
