// Pixel formats, pixel data levels and storage, palettes and blt sources, and their stream
// forms (with the older pixel-format forms).
#include "RecordingRenderer.h"
#include "TestNif.h"
#include "engine/main/NiBltSource.h"
#include "engine/main/NiPixelData.h"
#include <gtest/gtest.h>

TEST(PixelLayout, PackedWordsDecideEquality)
{
    const NiPixelLayout &rkRgba = NiPixelLayout::RGBA32;
    EXPECT_EQ(rkRgba.GetFormat(), 1u);
    EXPECT_EQ(rkRgba.GetSizeClass(), 4u);
    EXPECT_EQ(rkRgba.GetBits(NiPixelLayout::CHANNEL_ALPHA), 8u);
    // Channels are packed from the lowest bit up, so blue starts after 8 bits of red and 8 of
    // green.
    EXPECT_EQ(rkRgba.GetShift(NiPixelLayout::CHANNEL_BLUE), 16u);
    // Channels 0 and 1 are neighbours here: the first takes 5 bits, so the second starts at bit 5.
    EXPECT_EQ(NiPixelLayout::RGBA5551.GetBits(0), 5u);
    EXPECT_EQ(NiPixelLayout::RGBA5551.GetShift(1), 5u);
    EXPECT_EQ(NiPixelLayout::PAL4.GetSizeClass(), 5u);
    EXPECT_NE(NiPixelLayout::PAL4, NiPixelLayout::PAL8);
    EXPECT_NE(NiPixelLayout::PAL8, NiPixelLayout::PALA8);
    EXPECT_NE(NiPixelLayout::RGBA5551, NiPixelLayout::BGRA5551);
    // Tiling is not part of the comparison.
    NiPixelLayout kTiled = rkRgba;
    // Equal formats can therefore differ in tiling, and code that cares about tiling has to
    // compare it separately.
    kTiled.SetTiling(1);
    EXPECT_EQ(kTiled, rkRgba);

    // Pairs a layout built by one of the factory functions with the constant it must equal. Bit
    // counts need not be exact for palettes: asking for 7 bits gives the 8-bit layout.
    struct Case
    {
        NiPixelLayout m_kMade, m_kExpected;
    } akCases[] = {
        {NiPixelLayout::CreateFromRGBAMasks(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), NiPixelLayout::RGBA32},
        {NiPixelLayout::CreateFromRGBAMasks(24, 0xFF, 0xFF00, 0xFF0000, 0), NiPixelLayout::RGB24},
        {NiPixelLayout::CreateFromBumpMasks(16, 0xFF, 0xFF00, 0), NiPixelLayout::BUMP16},
        {NiPixelLayout::CreateFromBumpMasks(32, 0xFF, 0xFF00, 0xFF0000), NiPixelLayout::BUMPLUMA32},
        {NiPixelLayout::CreatePalettized(4, true), NiPixelLayout::PALA4},
        {NiPixelLayout::CreatePalettized(7, false), NiPixelLayout::PAL8},
        {NiPixelLayout::CreateFromFormat(0), NiPixelLayout::RGB24},
        {NiPixelLayout::CreateFromFormat(3), NiPixelLayout::PALA8},
        {NiPixelLayout::CreateFromFormat(5), NiPixelLayout::DXT3},
        {NiPixelLayout::CreateFromFormat(9), NiPixelLayout::BUMPLUMA32},
    };
    for (const Case &rkCase : akCases)
        EXPECT_EQ(rkCase.m_kMade, rkCase.m_kExpected);
    // Formats 7 and 10 are checked by their properties rather than against a constant. For format
    // 10 the second argument, 64, leads to size class 6.
    EXPECT_EQ(NiPixelLayout::CreateFromFormat(7).GetBitsPerPixel(), 24u);
    EXPECT_EQ(NiPixelLayout::CreateFromFormat(10, 64).GetSizeClass(), 6u);
}

TEST(PixelData, LevelChainsAndSizes)
{
    struct Case
    {
        // Asking for 0 levels means the full chain, but only when both sides are powers of two:
        // 256 x 64 gets nine levels, from 256 down to 1, while 100 x 64 gets just one. A zero side
        // gives no levels and no bytes.
        ui32x m_uiWidth, m_uiHeight, m_uiLevelsAsked;
        NiPixelLayout m_kFormat;
        // Compressed sizes count whole 4 x 4 blocks: 6 x 2 in DXT5 needs two blocks of 16 bytes,
        // 32 in all, and each of the three DXT3 levels from 4 x 4 down still takes a full 16,
        // making 48. For PAL4 the bits of the whole level are rounded up together: 9 pixels x 4
        // bits = 36 bits, so 5 bytes, where rounding each row would give 6.
        ui32x m_uiLevels, m_uiTotal;
    } akCases[] = {
        {256, 64, 0, NiPixelLayout::RGBA32, 9, 4 * (256 * 64 + 128 * 32 + 64 * 16 + 32 * 8 + 16 * 4 + 8 * 2 + 4 + 2 + 1)},
        {100, 64, 0, NiPixelLayout::RGBA32, 1, 100 * 64 * 4},
        {0, 64, 0, NiPixelLayout::RGBA32, 0, 0},
        {1, 1, 1, NiPixelLayout::DXT1, 1, 8},
        {6, 2, 1, NiPixelLayout::DXT5, 1, 32},
        {4, 4, 3, NiPixelLayout::DXT3, 3, 48},
        {3, 3, 1, NiPixelLayout::PAL4, 1, 5},
        {2, 2, 1, NiPixelLayout::RGB24, 1, 12},
    };
    for (const Case &rkCase : akCases)
    {
        NiPixelDataPtr spData = new NiPixelData(rkCase.m_uiWidth, rkCase.m_uiHeight, rkCase.m_kFormat, rkCase.m_uiLevelsAsked);
        EXPECT_EQ(spData->GetNumMipmapLevels(), rkCase.m_uiLevels) << rkCase.m_uiWidth << "x" << rkCase.m_uiHeight;
        EXPECT_EQ(spData->GetTotalSizeInBytes(), rkCase.m_uiTotal) << rkCase.m_uiWidth << "x" << rkCase.m_uiHeight;
    }
    NiPixelDataPtr spChain = new NiPixelData(256, 64, NiPixelLayout::RGBA32, 0);
    EXPECT_EQ(spChain->GetWidth(8), 1u);
    EXPECT_EQ(spChain->GetHeight(8), 1u);
    // Level 7 halves 256 seven times to 2. The height would reach zero by then and is held at 1.
    EXPECT_EQ(spChain->GetWidth(7), 2u);
    EXPECT_EQ(spChain->GetHeight(7), 1u);
    // In a 2 x 1 level x may be 0 or 1, and pixel 1 lies 4 bytes in. At x = 2 the answer is null,
    // not the address of the following level.
    EXPECT_EQ(spChain->GetPixel(1, 0, 7), spChain->GetPixels(7) + 4);
    EXPECT_EQ(spChain->GetPixel(2, 0, 7), nullptr);
    NiPixelDataPtr spDxt = new NiPixelData(8, 8, NiPixelLayout::DXT1);
    // Block-compressed pixels have no address of their own, so even a position inside the image
    // gives null.
    EXPECT_EQ(spDxt->GetPixel(0, 0), nullptr);
    EXPECT_EQ(NiPixelData::ComputeStorageBytes(3, 10), 52u);
    // An image over the cap is left empty instead of allocated.
    NiPixelDataPtr spHuge = new NiPixelData(65536, 65536, NiPixelLayout::RGBA32);
    EXPECT_EQ(spHuge->GetNumMipmapLevels(), 0u);
    EXPECT_EQ(spHuge->GetPixels(), nullptr);
}

TEST(PixelData, CopyAndEquality)
{
    NiPixelDataPtr spData = new NiPixelData(4, 2, NiPixelLayout::PAL8);
    NiPalette::PaletteEntry akEntries[2] = {{1, 2, 3, 255}, {4, 5, 6, 255}};
    spData->SetPalette(new NiPalette(false, 2, akEntries));
    spData->GetPixels()[3] = 1;
    NiPixelDataPtr spCopy = new NiPixelData(*spData);
    EXPECT_TRUE(spCopy->IsEqual(spData));
    // The copy owns a palette of its own. That is why changing an entry through the copy below
    // makes the two differ instead of changing both.
    EXPECT_NE(spCopy->GetPalette(), spData->GetPalette());
    spCopy->GetPixels()[0] = 7;
    EXPECT_FALSE(spCopy->IsEqual(spData));
    // Takes the 7 back out, so that the next comparison turns on the palette entry and not on this
    // pixel.
    spCopy->GetPixels()[0] = 0;
    spCopy->GetPalette()->GetEntries()[1].m_ucRed = 9;
    EXPECT_FALSE(spData->IsEqual(spCopy));
}

// Adds nothing to NifTest. The separate name is needed because googletest does not allow TEST and
// TEST_F under one suite name, and PixelData is already used with TEST.
class ImageStreamTest : public NifTest
{
};

TEST_F(ImageStreamTest, PixelDataAndPalettesRoundTrip)
{
    NiPixelDataPtr spData = new NiPixelData(4, 4, NiPixelLayout::PALA4, 0);
    NiPalette::PaletteEntry akEntries[16] = {};
    // Four different channel values in a single entry show up any swap of channels on the way
    // through the file.
    akEntries[3] = {10, 20, 30, 40};
    spData->SetPalette(new NiPalette(true, 16, akEntries));
    // Runs over the total size, so the smaller levels get a pattern too and not just the first
    // one.
    for (ui32x i = 0; i < spData->GetTotalSizeInBytes(); i++)
        spData->GetPixels()[i] = ui8x(i * 7);
    // Covers the opposite case: odd sides, a single level and no palette.
    NiPixelDataPtr spRgb = new NiPixelData(3, 5, NiPixelLayout::RGB24);
    std::string kBytes = SaveBytes({spData, spRgb});
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kBytes));
    ASSERT_EQ(kStream.GetRootObjectCount(), 2u);
    NiPixelData *pkLoaded = NiDynamicCast<NiPixelData>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkLoaded, nullptr);
    EXPECT_TRUE(pkLoaded->IsEqual(spData));
    ASSERT_NE(pkLoaded->GetPalette(), nullptr);
    EXPECT_EQ(pkLoaded->GetPalette()->GetEntries()[3], akEntries[3]);
    EXPECT_TRUE(kStream.GetRootObjectAt(1)->IsEqual(spRgb));
    // Both roots are saved again in their loaded order, since the bytes depend on the order of the
    // objects.
    EXPECT_EQ(SaveBytes({kStream.GetRootObjectAt(0), kStream.GetRootObjectAt(1)}), kBytes);
}

namespace
{
// An NiPixelData block of one RGBA32 2 x 1 level, with the pixel format as the given version wrote it.
std::string OldPixelData(ui32x _uiVersion, ui32x _uiCode, ui32x _uiPacked2, bool _bTilingField, ui32x _uiOffset1 = 8)
{
    NifBytes k(_uiVersion);
    k.Header(1).Tables({"NiPixelData"}, {0}).Object("NiPixelData");
    k.U32(_uiCode).U32(0xFF).U32(0xFF00).U32(0xFF0000).U32(0xFF000000).U32(32).U32(NiPixelLayout::RGBA32.GetPacked1()).U32(_uiPacked2);
    // Versions with a separate tiling field have one more word here. It must match the version
    // passed in, or everything after it is read from the wrong place.
    if (_bTilingField)
        k.U32(0);
    // The pixel bytes count from 1 to 8, so reading the last one as 8 shows that no earlier field
    // was skipped or read twice.
    k.U32(NiStream::NULL_LINK).U32(1).U32(4).U32(2).U32(1).U32(0).U32(_uiOffset1).U8(1).U8(2).U8(3).U8(4).U8(5).U8(6).U8(7).U8(8);
    return k.Roots({0}).Bytes();
}
} // namespace

TEST_F(ImageStreamTest, OlderPixelFormatForms)
{
    // Shifts 0, 8, 16, 24 in four 5-bit fields.
    ui32x uiFiveBit = 0 | 8 << 5 | 16 << 10 | 24 << 15;
    struct Case
    {
        const char *m_pcWhat;
        std::string m_kBytes;
        // The expected tiling. In the first case it comes from bit 16 of the format code 0x10001,
        // as that version has no field for it, and the reader must strip the bit so that the
        // format still reads as 1.
        ui32x m_uiTiling;
    } akCases[] = {
        {"10.0.1.0 tiling bit", OldPixelData(NifVersion(10, 0, 1, 0), 0x10001, uiFiveBit, false), 1},
        {"10.0.1.0 without the bit", OldPixelData(NifVersion(10, 0, 1, 0), 1, uiFiveBit, false), 0},
        {"10.1.0.0 five-bit shifts", OldPixelData(NifVersion(10, 1, 0, 0), 1, uiFiveBit, true), 0},
        {"10.2.0.0 current", OldPixelData(NifVersion(10, 2, 0, 0), 1, NiPixelLayout::RGBA32.GetPacked2(), true), 0},
    };
    for (const Case &rkCase : akCases)
    {
        NiStream kStream;
        ASSERT_TRUE(LoadBytes(kStream, rkCase.m_kBytes)) << rkCase.m_pcWhat << ": " << kStream.GetLastErrorMessage();
        NiPixelData *pkData = NiDynamicCast<NiPixelData>(kStream.GetRootObjectAt(0));
        ASSERT_NE(pkData, nullptr);
        EXPECT_EQ(pkData->GetPixelFormat().GetFormat(), 1u) << rkCase.m_pcWhat;
        // Checked on its own because the layout comparison that follows ignores tiling.
        EXPECT_EQ(pkData->GetPixelFormat().GetTiling(), rkCase.m_uiTiling) << rkCase.m_pcWhat;
        // Holds for the old files only if the five-bit shifts were repacked into the current
        // arrangement, as equality compares the packed words.
        EXPECT_EQ(pkData->GetPixelFormat(), NiPixelLayout::RGBA32) << rkCase.m_pcWhat;
        EXPECT_EQ(pkData->GetPixels()[7], 8) << rkCase.m_pcWhat;
    }
}

TEST_F(ImageStreamTest, PixelDataThatDisagreesWithItsFormatFailsTheLoad)
{
    ui32x uiPacked2 = NiPixelLayout::RGBA32.GetPacked2();
    ui32x uiVersion = NifVersion(10, 2, 0, 0);
    // Level sizes that do not fit the format, or a level count beyond the bytes.
    for (ui32x uiOffset : {4u, 9u, 0xFFFFFFF0u})
    {
        // The right end is 8: 4 is too short, 9 is too long and 0xFFFFFFF0 lies far beyond the
        // bytes in the file. A new stream for each value keeps one failed load from affecting the
        // next.
        NiStream kStream;
        EXPECT_FALSE(LoadBytes(kStream, OldPixelData(uiVersion, 1, uiPacked2, true, uiOffset))) << uiOffset;
    }
    // Here the level size is right, so the refused format code 11 is the only reason for the load
    // to fail.
    std::string kBad = OldPixelData(uiVersion, 11, uiPacked2, true);
    NiStream kStream;
    EXPECT_FALSE(LoadBytes(kStream, kBad));
}

TEST_F(ImageStreamTest, PaletteLoadReusesEntriesOfTheSameCount)
{
    NiPalette::PaletteEntry akTwo[2] = {{1, 1, 1, 1}, {2, 2, 2, 2}};
    NiPalette::PaletteEntry akThree[3] = {{3, 3, 3, 3}, {4, 4, 4, 4}, {5, 5, 5, 5}};
    NiPalettePtr spTwo = new NiPalette(false, 2, akTwo);
    NiPalettePtr spThree = new NiPalette(true, 3, akThree);
    std::string kTwo = SaveBytes({spTwo}), kThree = SaveBytes({spThree});
    EXPECT_TRUE(NiPalettePtr(new NiPalette(*spThree))->IsEqual(spThree));

    // Loading straight into an existing palette: same count keeps the array, another count replaces it.
    NiPalettePtr spTarget = new NiPalette(false, 2, akThree);
    // Kept to compare addresses. The target starts with entries other than spTwo's, so being equal
    // later means that the values were really copied.
    NiPalette::PaletteEntry *pkBefore = spTarget->GetEntries();
    NiStream kStream;
    // The entries reach the target by assignment from the loaded palette. Both have two entries,
    // so they are written into the existing array and pointers to it stay good.
    ASSERT_TRUE(LoadBytes(kStream, kTwo));
    *spTarget = *static_cast<NiPalette *>(kStream.GetRootObjectAt(0));
    EXPECT_EQ(spTarget->GetEntries(), pkBefore);
    EXPECT_TRUE(spTarget->IsEqual(spTwo));
    // Three entries do not fit an array of two, so pkBefore must not be used from here on. The
    // alpha flag comes across together with the entries.
    ASSERT_TRUE(LoadBytes(kStream, kThree));
    *spTarget = *static_cast<NiPalette *>(kStream.GetRootObjectAt(0));
    EXPECT_EQ(spTarget->GetNumEntries(), 3u);
    EXPECT_TRUE(spTarget->GetHasAlpha());
    EXPECT_TRUE(spTarget->IsEqual(spThree));
    // Palettes are shared by cloning.
    EXPECT_EQ(NiObjectPtr(spTarget->Clone()).GetRaw(), spTarget.GetRaw());
}

TEST_F(ImageStreamTest, PaletteListTracksLivePalettes)
{
    NiPalettePtr spA = new NiPalette, spB = new NiPalette;
    // Compares addresses without looking into _pk, so it may be asked about a palette that no
    // longer exists.
    auto fn_bListed = [](NiPalette *_pk) {
        for (NiPalette *p = NiPalette::GetListHead(); p; p = p->GetListNext())
            if (p == _pk)
                return true;
        return false;
    };
    EXPECT_TRUE(fn_bListed(spA));
    // A plain pointer that does not keep the palette alive. After the next line it serves only as
    // an address to search for and must not be followed.
    NiPalette *pkA = spA;
    spA = nullptr;
    EXPECT_FALSE(fn_bListed(pkA));
    // Removing one palette has to leave its neighbours linked, or the rest of the list would be
    // lost with it.
    EXPECT_TRUE(fn_bListed(spB));
}

TEST_F(ImageStreamTest, BltSources)
{
    NiPixelDataPtr spPixels = new NiPixelData(8, 4, NiPixelLayout::RGB24);
    // With both a file name and pixel data only the file name is saved.
    NiBltSourcePtr spBoth = new NiBltSource("images/missing_blt.tga");
    // Gives the source both kinds of content. The loaded copy must then have the file name and no
    // pixels, so pixel data set beside a name does not survive a save.
    spBoth->SetPixelData(spPixels);
    std::string kBoth = SaveBytes({spBoth});
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kBoth));
    NiBltSource *pkLoaded = NiDynamicCast<NiBltSource>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkLoaded, nullptr);
    EXPECT_STREQ(pkLoaded->GetFilename(), "images/missing_blt.tga");
    EXPECT_EQ(pkLoaded->GetPixelData(), nullptr);
    // Found on no search path: the platform name stays the one derived from the file name.
    EXPECT_STREQ(pkLoaded->GetPlatformFilename(), "images/missing_blt.tga");
    // With neither pixel data nor renderer data there is nothing to take a size from, and the
    // width is 0.
    EXPECT_EQ(pkLoaded->GetWidth(), 0u);

    // Without a file name the pixels themselves are saved, and they also supply the size.
    NiBltSourcePtr spInline = new NiBltSource(spPixels);
    EXPECT_EQ(spInline->GetWidth(), 8u);
    EXPECT_EQ(spInline->GetHeight(), 4u);
    std::string kInline = SaveBytes({spInline});
    {
        // The renderer is never passed to the stream, yet the load calls it, so being alive is
        // enough to take part. The braces end its life before the checks that follow.
        NiRendererPtr spRenderer = new RecordingRenderer;
        RecordingRenderer &rkRenderer = static_cast<RecordingRenderer &>(*spRenderer);
        // A renderer that cannot create its data must not spoil the load: the source arrives with
        // its pixels intact and with null renderer data.
        rkRenderer.FailCreation("CreateBltSourceRendererData");
        ASSERT_TRUE(LoadBytes(kStream, kInline));
        NiBltSource *pkInline = NiDynamicCast<NiBltSource>(kStream.GetRootObjectAt(0));
        ASSERT_NE(pkInline, nullptr);
        ASSERT_NE(pkInline->GetPixelData(), nullptr);
        EXPECT_TRUE(pkInline->GetPixelData()->IsEqual(spPixels));
        EXPECT_EQ(pkInline->GetRendererData(), nullptr);
        ASSERT_FALSE(rkRenderer.m_kCalls.empty());
        EXPECT_EQ(rkRenderer.m_kCalls.back(), (RecordingRenderer::Call{"CreateBltSourceRendererData", pkInline}));
    }
    // Renderer data, when present, gives the size.
    spInline->SetRendererData(new NiBltSource::RendererData(3, 2));
    // The renderer data's 3 wins over the 8 of the pixel data, which is still attached.
    EXPECT_EQ(spInline->GetWidth(), 3u);
    // Cloning gives back the same object, so a change made through a clone is seen by every
    // holder.
    EXPECT_EQ(NiObjectPtr(spInline->Clone()).GetRaw(), spInline.GetRaw());
}
