// The renderer helpers: DXT conversion through the DirectDraw stand-in checked with the
// engine's decompression, the cursors on the device and the window's signals, the extra-data
// loaders and the frustum on the debug display's line signal.
#include "basic/Assert.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/main/NiDXTDecompressor.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStream.h"
#include "gameframework/GFDebug.h"
#include "gameframework/GFRenderer.h"
#include "gfshader/NiMapSCMExtraData.h"
#include "basic/tests/TempFolder.h"
#include "platform/ddraw/DDraw.h"
#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// Runs each test on a converter made by GFImageConverter::Create, on an engine started by NiInit
// with planned DirectDraw failures cleared. Image builds the source, RoundTrip compresses it and
// decodes it with the engine, and Channel reads single bytes from either side. TearDown counts
// live DirectDraw objects, so a test that leaves a surface behind fails even when its own checks
// pass.
class ConverterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        DDraw_fn_vResetFailures();
        m_spConverter = GFImageConverter::Create();
        ASSERT_NE(m_spConverter, nullptr);
    }
    void TearDown() override
    {
        // The reference has to go before the count: while the fixture holds the converter, the
        // objects it owns are still alive and the expected 0 could not be reached. The two module
        // flags are global, so they are put back for whichever test runs next.
        m_spConverter = nullptr;
        EXPECT_EQ(DDraw_fn_iLiveObjects(), 0);
        D3D9_fn_vSetModuleMissing("DDRAW.DLL", false);
        D3D9_fn_vSetModuleMissing("DirectDrawCreateEx", false);
        NiShutdown();
    }
    // RGBA32 pixels from a function of (x, y).
    template <class F>
    static NiPixelDataPtr Image(ui32x _uiWidth, ui32x _uiHeight, F _fnTexel, ui32x _uiLevels = 1)
    {
        NiPixelDataPtr sp = new NiPixelData(_uiWidth, _uiHeight, NiPixelLayout::RGBA32, _uiLevels);
        for (ui32x uiLevel = 0; uiLevel < _uiLevels; uiLevel++)
            for (ui32x y = 0; y < sp->GetHeight(uiLevel); y++)
                for (ui32x x = 0; x < sp->GetWidth(uiLevel); x++)
                {
                    // The callback gets coordinates of the current level, not of level 0, and
                    // returns the texel packed with red in the top byte: 0xF8FC00FF is stored as
                    // the bytes F8, FC, 00, FF.
                    ui32x uiRGBA = _fnTexel(x, y);
                    ui8x *puc = sp->GetPixels(uiLevel) + (size_t(y) * sp->GetWidth(uiLevel) + x) * 4;
                    puc[0] = ui8x(uiRGBA >> 24), puc[1] = ui8x(uiRGBA >> 16), puc[2] = ui8x(uiRGBA >> 8), puc[3] = ui8x(uiRGBA);
                }
        return sp;
    }
    // Encodes with the converter under test but decodes with the engine's own decompressor, so the
    // two have to agree on the block format. The checks are EXPECT, since gtest's fatal assertions
    // need a function that returns void. A failed conversion gives null, which callers must test
    // before reading pixels.
    NiPixelDataPtr RoundTrip(NiPixelData *_pkSource, const NiPixelLayout &_rkFormat)
    {
        NiPixelDataPtr spCompressed = m_spConverter->ConvertPixels(_pkSource, _rkFormat, nullptr, false);
        EXPECT_NE(spCompressed, nullptr);
        if (!spCompressed)
            return nullptr;
        EXPECT_EQ(spCompressed->GetPixelFormat(), _rkFormat);
        return NiDXTDecompressor().Decompress(spCompressed);
    }
    static ui8x Channel(const NiPixelData *_pk, ui32x _uiX, ui32x _uiY, ui32x _uiChannel)
    {
        // The index assumes four bytes per pixel at level 0, so it fits RGBA32 images and
        // decompressed results, not a compressed image.
        return _pk->GetPixels(0)[(size_t(_uiY) * _pk->GetWidth(0) + _uiX) * 4 + _uiChannel];
    }
    NiPointer<GFImageConverter> m_spConverter;
};

const NiPixelLayout *const s_apkCompressed[] = {&NiPixelLayout::DXT1, &NiPixelLayout::DXT3, &NiPixelLayout::DXT5};
} // namespace

TEST_F(ConverterTest, TwoExactColoursPerBlockDecodeExactly)
{
    // Colours whose low bits the 5:6:5 form drops are zero.
    const ui32x auiColours[][2] = {{0xF8FC00FF, 0x0804F8FF}, {0x10200830, 0x10200830}, {0x00000000, 0xF8FCF8FF}, {0x88446888, 0x4024C8EE}};
    for (const NiPixelLayout *pkFormat : s_apkCompressed)
        for (const auto &rkPair : auiColours)
        {
            // Each 4 x 4 block mixes both colours of the pair, or holds one colour when the two
            // are equal. OR-ing in 0xFF makes every texel opaque, which keeps the DXT1 blocks out
            // of their transparent mode. Exact equality works because the dropped bits are zero
            // both ways: red 0xF8 is kept as 31 in five bits and must come back as 31 << 3 = 0xF8.
            NiPixelDataPtr spSource = Image(8, 8, [&](ui32x x, ui32x y) { return (x + y) % 3 ? rkPair[0] | 0xFF : rkPair[1] | 0xFF; });
            NiPixelDataPtr spBack = RoundTrip(spSource, *pkFormat);
            ASSERT_NE(spBack, nullptr);
            for (ui32x y = 0; y < 8; y++)
                for (ui32x x = 0; x < 8; x++)
                    for (ui32x c = 0; c < 3; c++)
                        ASSERT_EQ(Channel(spBack, x, y, c), Channel(spSource, x, y, c)) << pkFormat->GetFormat() << " " << x << "," << y;
        }
}

TEST_F(ConverterTest, GradientsStayWithinFourLevelsRms)
{
    // Every channel a linear function of x + y, so each block's colours lie on a line.
    auto Gradient = [](ui32x x, ui32x y) {
        // With x and y up to 31, t runs from 0 to 62, so r stays in 0..186, g in 76..200, b in
        // 20..206 and a in 131..255. Nothing wraps into a neighbouring byte, and alpha never falls
        // below 128, the cut the DXT1 test uses for transparent texels.
        ui32x t = x + y, r = t * 3, g = 200 - t * 2, b = 20 + t * 3, a = 255 - t * 2;
        return r << 24 | g << 16 | b << 8 | a;
    };
    NiPixelDataPtr spSource = Image(32, 32, Gradient);
    for (const NiPixelLayout *pkFormat : s_apkCompressed)
    {
        NiPixelDataPtr spBack = RoundTrip(spSource, *pkFormat);
        ASSERT_NE(spBack, nullptr);
        // DXT3 stores alpha in four bits: its own rounding, not the encoder's, bounds that error.
        const ui32x uiChannels = pkFormat == &NiPixelLayout::DXT5 ? 4 : 3;
        for (ui32x c = 0; c < uiChannels; c++)
        {
            f64x dSum = 0.0;
            for (ui32x y = 0; y < 32; y++)
                for (ui32x x = 0; x < 32; x++)
                {
                    f64x d = f64x(Channel(spBack, x, y, c)) - f64x(Channel(spSource, x, y, c));
                    dSum += d * d;
                }
            // The divisor 1024 is the 32 x 32 texel count. The error is taken per channel over the
            // whole image, so a single texel may be off by more than four levels.
            EXPECT_LE(std::sqrt(dSum / 1024.0), 4.0) << "format " << pkFormat->GetFormat() << " channel " << c;
        }
    }
}

TEST_F(ConverterTest, TransparentTexelsStayTransparentInDXT1)
{
    // A side of 30 is not a multiple of four: seven whole blocks cover 28 texels and the last
    // block only two, so partly filled blocks are tested as well. The OR binds tighter than the
    // conditional and touches only the opaque colour, which becomes 0xC08040FF; the other keeps
    // alpha 0.
    NiPixelDataPtr spSource = Image(30, 30, [](ui32x x, ui32x y) { return ((x / 3 + y) % 4 == 0) ? 0x20406000u : 0xC0804020u | 0xFF; });
    NiPixelDataPtr spBack = RoundTrip(spSource, NiPixelLayout::DXT1);
    ASSERT_NE(spBack, nullptr);
    ASSERT_EQ(spBack->GetWidth(0), 30u);
    for (ui32x y = 0; y < 30; y++)
        for (ui32x x = 0; x < 30; x++)
        {
            const bool bTransparent = Channel(spSource, x, y, 3) < 128;
            EXPECT_EQ(Channel(spBack, x, y, 3), bTransparent ? 0 : 255) << x << "," << y;
            if (!bTransparent)
            {
                EXPECT_NEAR(Channel(spBack, x, y, 0), 0xC0, 4);
            }
        }
}

TEST_F(ConverterTest, LevelRulesAndFormatChoices)
{
    auto Flat = [](ui32x, ui32x) { return 0x808080FFu; };
    // Without a target the converter makes the result itself and keeps the level count of the
    // source, so these two hold three and five levels for the checks below.
    NiPixelDataPtr spThree = m_spConverter->ConvertPixels(Image(16, 16, Flat, 3), NiStandardPictureConverter::ARGB8888, nullptr, false);
    NiPixelDataPtr spFive = m_spConverter->ConvertPixels(Image(16, 16, Flat, 5), NiStandardPictureConverter::ARGB8888, nullptr, false);
    ASSERT_NE(spThree, nullptr);
    ASSERT_NE(spFive, nullptr);
    NiPixelDataPtr spDestFive = new NiPixelData(16, 16, NiPixelLayout::DXT1, 5);
    NiPixelDataPtr spDestThree = new NiPixelData(16, 16, NiPixelLayout::DXT1, 3);
    // With -1 all levels of the destination are filled, so a source with three levels cannot serve
    // five, while five can serve three. With a level number both sides need that level: 2 is the
    // last of spDestThree, and 3 is refused although the source has it.
    EXPECT_FALSE(m_spConverter->ConvertLevels(spDestFive, spThree, -1));
    EXPECT_TRUE(m_spConverter->ConvertLevels(spDestThree, spFive, -1));
    EXPECT_TRUE(m_spConverter->ConvertLevels(spDestThree, spFive, 2));
    EXPECT_FALSE(m_spConverter->ConvertLevels(spDestThree, spFive, 3));
    // A different width at the level is refused; the conversion does not scale.
    NiPixelDataPtr spWide = new NiPixelData(32, 16, NiPixelLayout::DXT1, 1);
    EXPECT_FALSE(m_spConverter->ConvertLevels(spWide, spFive, 0));
    // A DirectDraw failure fails the conversion and leaves nothing behind.
    DDraw_fn_vFailNthCall("Blt", 1);
    EXPECT_EQ(m_spConverter->ConvertPixels(Image(8, 8, Flat), NiPixelLayout::DXT5, nullptr, false), nullptr);
    // Failing the second CreateSurface stops the conversion when one surface already exists. The
    // live-object count in TearDown checks that this first surface is released.
    DDraw_fn_vFailNthCall("CreateSurface", 2);
    EXPECT_EQ(m_spConverter->ConvertPixels(Image(8, 8, Flat), NiPixelLayout::DXT3, nullptr, false), nullptr);
    // Same format: the engine's conversion, which copies.
    NiPixelDataPtr spDXT3 = new NiPixelData(8, 8, NiPixelLayout::DXT3, 1);
    NiPixelDataPtr spSame = m_spConverter->ConvertPixels(spDXT3, NiPixelLayout::DXT3, nullptr, false);
    ASSERT_NE(spSame, nullptr);
    EXPECT_EQ(spSame->GetPixelFormat(), NiPixelLayout::DXT3);
    EXPECT_TRUE(m_spConverter->CanConvertPixels(NiPixelLayout::RGBA32, NiPixelLayout::DXT5));
    EXPECT_TRUE(m_spConverter->CanConvertPixels(NiPixelLayout::RGB24, NiPixelLayout::DXT1));

    struct Case
    {
        const NiPixelLayout *m_pkSource;
        ui32x m_uiAlpha;
        const NiPixelLayout *m_pkResult;
    };
    // Sources without alpha give DXT1 whatever the preference says. Sources with alpha give DXT3
    // for SMOOTH, and for RGBA32 also with ALPHA_DEFAULT, while BINARY and NONE bring RGBA32 down
    // to DXT1. None of these choices is DXT5, although the converter can produce it on request.
    const Case akCases[] = {
        {&NiPixelLayout::RGB24, NiTextureFormatPrefs::SMOOTH, &NiPixelLayout::DXT1}, {&NiPixelLayout::RGB24, NiTextureFormatPrefs::NONE, &NiPixelLayout::DXT1},
        {&NiPixelLayout::PAL8, NiTextureFormatPrefs::SMOOTH, &NiPixelLayout::DXT1},  {&NiPixelLayout::PALA8, NiTextureFormatPrefs::SMOOTH, &NiPixelLayout::DXT3},
        {&NiPixelLayout::RGBA32, NiTextureFormatPrefs::SMOOTH, &NiPixelLayout::DXT3}, {&NiPixelLayout::RGBA32, NiTextureFormatPrefs::ALPHA_DEFAULT, &NiPixelLayout::DXT3},
        {&NiPixelLayout::RGBA32, NiTextureFormatPrefs::BINARY, &NiPixelLayout::DXT1}, {&NiPixelLayout::RGBA32, NiTextureFormatPrefs::NONE, &NiPixelLayout::DXT1},
    };
    for (const Case &rk : akCases)
    {
        NiTextureFormatPrefs kPrefs;
        kPrefs.m_ePixelLayout = NiTextureFormatPrefs::COMPRESSED;
        kPrefs.m_eAlphaFmt = rk.m_uiAlpha;
        NiPixelLayout kResult;
        ASSERT_TRUE(m_spConverter->ClosestPixelLayout(0, kPrefs, *rk.m_pkSource, kResult));
        EXPECT_EQ(kResult, *rk.m_pkResult) << rk.m_pkSource->GetFormat() << " " << rk.m_uiAlpha;
    }
}

TEST(ConverterCreateTest, WithoutDirectDrawTheEngineConverterStays)
{
    NiInit();
    // A known converter is installed first, so that the pointer comparison at the end can show
    // that the failed Create calls left it in place.
    NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
    NiPictureConverter *pkEngine = NiPictureConverter::GetPictureConverter();
    for (const char *pcMissing : {"DDRAW.DLL", "DirectDrawCreateEx"})
    {
        D3D9_fn_vSetModuleMissing(pcMissing, true);
        GFImageConverter *pkConverter = GFImageConverter::Create();
        EXPECT_EQ(pkConverter, nullptr) << pcMissing;
        // An unexpected converter is installed here, which makes the later comparison with
        // pkEngine fail too.
        if (pkConverter)
            NiPictureConverter::SetPictureConverter(pkConverter);
        // Cleared inside the loop so that the second pass fails on the missing entry point alone,
        // with the library present again.
        D3D9_fn_vSetModuleMissing(pcMissing, false);
    }
    // By this call the DirectDraw object already exists, so this case, unlike the two above, also
    // checks through the live-object count that Create releases what it had made.
    DDraw_fn_vFailNthCall("SetCooperativeLevel", 1);
    EXPECT_EQ(GFImageConverter::Create(), nullptr);
    EXPECT_EQ(NiPictureConverter::GetPictureConverter(), pkEngine);
    EXPECT_EQ(DDraw_fn_iLiveObjects(), 0);
    NiShutdown();
}

TEST(ExtraDataLoaderTest, MapBlocksLoadAndOldCacheBlocksLoadAsPlainExtraData)
{
    NiInit();
    // The loaders have to be registered before Load, which finds the code for a block by the type
    // name written in the stream.
    GFRegisterExtraDataLoaders();
    auto U32 = [](std::string &_ro, ui32x _ui) { _ro.append(reinterpret_cast<const char *>(&_ui), 4); };
    auto Str = [&](std::string &_ro, const char *_pc) {
        // Strings are stored as a 32-bit length followed by the characters, with no terminating
        // zero.
        U32(_ro, ui32x(std::strlen(_pc)));
        _ro += _pc;
    };
    std::string o = "Tolvanek File Format, Version 10.2.0.0\n";
    U32(o, 0x0A020000), U32(o, 0), U32(o, 2);
    o.push_back(2), o.push_back(0);
    Str(o, "NiSCMExtraData"), Str(o, "NiMapSCMExtraData");
    // One 16-bit type index per block, 0 and then 1. The explicit length is needed because the
    // literal begins with a zero byte, where an append without a length would stop.
    o.append("\0\0\x01\0", 4);
    U32(o, 0);                     // groups
    Str(o, "cache");               // the plain extra data: its name only
    // The map holds one pair, key 9 with a link to block 0, so after loading GetAtRef(9) must give
    // the very object that is also the first root.
    Str(o, "map"), U32(o, 1), U32(o, 9), U32(o, 0);
    U32(o, 2), U32(o, 0), U32(o, 1); // roots
    NiStream kStream;
    ASSERT_TRUE(kStream.Load(o.data(), ui32x(o.size()))) << kStream.GetLastErrorMessage();
    NiExtraData *pkPlain = NiDynamicCast<NiExtraData>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkPlain, nullptr);
    // The exact RTTI is compared because the dynamic cast above would accept a derived class too.
    EXPECT_EQ(pkPlain->GetRTTI(), NiGetRTTI(NiExtraData));
    EXPECT_STREQ(pkPlain->GetName(), "cache");
    auto *pkMap = NiDynamicCast<NiMapSCMExtraData>(kStream.GetRootObjectAt(1));
    ASSERT_NE(pkMap, nullptr);
    NiObject *pkValue = nullptr;
    ASSERT_TRUE(pkMap->GetAtRef(9, pkValue));
    EXPECT_EQ(pkValue, pkPlain);
    // The stream still refers to the loaded objects, so they are let go before the engine shuts
    // down.
    kStream.RemoveAllObjects();
    NiShutdown();
}

TEST(DebugFrustumTest, TheFrustumFiresTwelveDrawLine3D)
{
    struct Counter
    {
        i32x Line(const NiPoint3 *, const NiPoint3 *, const NiColorA *_pkColour)
        {
            m_uiCount++;
            m_fRed = _pkColour->r;
            return 1;
        }
        ui32x m_uiCount = 0;
        f32x m_fRed = 0.0f;
    } kCounter;
    Slot<i32x, const NiPoint3 *, const NiPoint3 *, const NiColorA *> kSlot;
    kSlot.Bind3(&kCounter, &Counter::Line, "DrawLine3D");
    GFSignal_DrawLine3D()->Connect(&kSlot, true);
    GFRenderer_fn_vConnectDebugLines();
    NiPoint3 akCorners[8];
    // Only the number of lines and the colour are checked, so the corner positions do not matter.
    // Twelve is four edges of the near face, four of the far face and four joining them.
    GFD3D::DrawFrustum(akCorners, NiColorA(0.5f, 0, 0, 1));
    // The debug-line signal and the slot connection are global state that would outlive this test,
    // while kSlot and kCounter are locals. Both links are cut before the locals go out of scope.
    GFD3D::SetDebugLineSignal(nullptr);
    kSlot.DisconnectAll();
    EXPECT_EQ(kCounter.m_uiCount, 12u);
    EXPECT_EQ(kCounter.m_fRed, 0.5f);
}

namespace
{
// A 32 x 32 uncompressed 32-bit TGA, top row first, in one colour with a marked corner.
std::string WriteCursorImage(Test_CTempFolder &_roFolder)
{
    // The TGA header is 18 bytes. Type 2 is uncompressed true colour, bytes 12 and 14 are the low
    // bytes of width and height, 16 is the pixel depth, and 0x28 combines the top-left origin bit
    // 0x20 with 8 alpha bits.
    std::string o(18, '\0');
    o[2] = 2;
    o[12] = 32, o[14] = 32, o[16] = 32, o[17] = 0x28;
    for (ui32x ui = 0; ui < 32 * 32; ui++)
    {
        const bool bCorner = ui % 32 < 4 && ui / 32 < 4;
        o += bCorner ? std::string("\x00\x00\xFF\xFF", 4) : std::string("\xFF\x00\x00\xFF", 4); // B G R A
    }
    std::string oPath = _roFolder.m_fn_oPath("cursor.tga");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anyone opens the path.
    std::ofstream(oPath, std::ios::binary) << o;
    return oPath;
}

class CursorTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip raised in the base SetUp only leaves that function, so it is tested again here
        // before a device is used.
        if (IsSkipped())
            return;
        ASSERT_NE(Create(Params(64, 48)), nullptr);
        m_oImage = WriteCursorImage(m_oFolder);
        // Taken last, so that the tests compare against the reports counted after the setup.
        m_uiReports = fn_uiAssertGetReportCount();
    }
    Test_CTempFolder m_oFolder;
    std::string m_oImage;
    ui32x m_uiReports = 0;
};
} // namespace

TEST_F(CursorTest, TheHardwareCursorGoesToTheDevice)
{
    GFContext kContext;
    std::unique_ptr<GFCursor> poCursor(GFRenderer_fn_poNewCursor(kContext));
    ASSERT_NE(dynamic_cast<GFHardwareCursor *>(poCursor.get()), nullptr);
    ASSERT_TRUE(poCursor->Create(m_spRenderer, m_oImage.c_str(), 32, 32, 3, 5));
    D3D9_SCursorState kState = D3D9_fn_oCursorState(m_spRenderer->GetD3DDevice());
    EXPECT_EQ(kState.m_uiPropertiesSet, 2u);
    EXPECT_EQ(kState.m_uiHotSpotX, 3u);
    EXPECT_EQ(kState.m_uiHotSpotY, 5u);
    EXPECT_TRUE(kState.m_bShown);
    ASSERT_EQ(kState.m_uiWidth, 32u);
    // The mask removes alpha. Pixel 0 lies in the marked red corner and pixel 31 * 32 + 31 = 1023
    // is the blue last one, which shows that the rows were neither flipped nor the channels
    // swapped.
    EXPECT_EQ(kState.m_oPixels[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(kState.m_oPixels[31 * 32 + 31] & 0xFFFFFF, 0x0000FFu);
    poCursor->Show(false);
    EXPECT_FALSE(D3D9_fn_oCursorState(m_spRenderer->GetD3DDevice()).m_bShown);
    EXPECT_EQ(fn_uiAssertGetReportCount(), m_uiReports);
    // A missing image stops at the first check.
    GFHardwareCursor kMissing;
    EXPECT_FALSE(kMissing.Create(m_spRenderer, m_oFolder.m_fn_oPath("none.tga").c_str(), 32, 32, 0, 0));
    EXPECT_EQ(fn_uiAssertGetReportCount(), m_uiReports + 1);
    // Still two, so the failed Create never reached the device and the earlier cursor stays set.
    EXPECT_EQ(D3D9_fn_oCursorState(m_spRenderer->GetD3DDevice()).m_uiPropertiesSet, 2u);
}

TEST_F(CursorTest, TheSoftwareCursorFollowsTheWindowSignals)
{
    GFContext kContext;
    // This flag makes the factory choose the software cursor; a context left at its defaults gives
    // the hardware one, as the test above shows.
    kContext.m_bHardwareMouse = 0;
    std::unique_ptr<GFCursor> poCursor(GFRenderer_fn_poNewCursor(kContext));
    auto *poSoftware = dynamic_cast<GFSoftwareCursor *>(poCursor.get());
    ASSERT_NE(poSoftware, nullptr);
    ASSERT_TRUE(poCursor->Create(m_spRenderer, m_oImage.c_str(), 64, 48, 0, 0));
    NiCursor *pkCursor = poSoftware->GetCursor();
    EXPECT_EQ(pkCursor->GetShowCount(), 1);
    // Ties the cursor to the window signals fired below. It is declared after poCursor and
    // therefore destroyed first, so the link never outlives the cursor it points to.
    GFCursorLink kLink(poCursor.get());
    // Positions arrive as floats and are cut, not rounded: 20.9 becomes 20.
    RegSignal_MouseMove()->Fire2(20.9f, 10.2f);
    EXPECT_EQ(pkCursor->GetX(), 20);
    EXPECT_EQ(pkCursor->GetY(), 10);
    // Hidden directly on the cursor, so that the first ShowMouse has something to change and the
    // second can show that the show count does not climb to 2.
    pkCursor->Show(false);
    RegSignal_ShowMouse()->Fire1(1);
    EXPECT_EQ(pkCursor->GetShowCount(), 1);
    RegSignal_ShowMouse()->Fire1(1); // already shown: nothing more
    EXPECT_EQ(pkCursor->GetShowCount(), 1);
    // Drawn after the frame's rendering: the cursor's screen camera clicks through the renderer.
    const ui32x uiScenes = Calls("BeginScene");
    RegSignal_PostRenderTick()->Fire1(0.0f);
    EXPECT_GT(Calls("BeginScene"), uiScenes);
}
