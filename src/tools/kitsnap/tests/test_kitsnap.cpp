// The jersey batch: the list, the scaler, the colour key, the bust's properties, and whole runs
// on a bust and jerseys written here through the engine's writers.
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiImageReaders.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiTexturingProperty.h"
#include "engine/system/NiFile.h"
#include "platform/Plat_Debug.h"
#include "platform/d3d9/D3DX9.h"
#include "platform/dinput8/DInput8_Test.h"
#include "platform/win/Win_Test.h"
#include "tools/kitsnap/KitSnap.h"
#include "platform/d3d9/D3D9_Test.h"
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

// Checks the batch's parts directly first, then runs AppFrame_fn_iMain and judges it by its exit
// code, its message boxes and the files it leaves. The whole runs share the KitSnapRun fixture,
// which moves the working directory to a temporary folder, so the relative paths of list, bust and
// images all resolve there. In those runs the bust is written and the results are read back
// between NiInit and NiShutdown, and that pair is closed before the entry point is called. Pixels
// are handled as 32-bit words with red in the lowest byte.
TEST(JerseyList, TokensPiecesAndLimits)
{
    // Whitespace, line ends included, separates tokens, and colons separate the pieces within one.
    // Runs of colons count as one, so "::a.tga:::b.tga:" gives a.tga and b.tga. A token with fewer
    // than two pieces adds no pair, and a third piece is ignored.
    struct Case
    {
        const char *m_pcText;
        std::vector<std::pair<std::string, std::string>> m_akPairs;
    } akCases[] = {
        {"a.tga:out/a.tga b.tga:out/b.tga\n", {{"a.tga", "out/a.tga"}, {"b.tga", "out/b.tga"}}},
        {"nocolon\n\ta.tga:\n", {}},
        {"a.tga:b.tga:c.tga", {{"a.tga", "b.tga"}}},
        {"::a.tga:::b.tga:", {{"a.tga", "b.tga"}}},
        {"x:y\r\n\r\nz:w", {{"x", "y"}, {"z", "w"}}},
        {"", {}},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcText);
        JerseyPairList kList;
        kList.Parse(rk.m_pcText, std::strlen(rk.m_pcText));
        ASSERT_EQ(kList.m_iCount, i32x(rk.m_akPairs.size()));
        for (size_t ui = 0; ui < rk.m_akPairs.size(); ui++)
        {
            EXPECT_EQ(kList.m_aszSource[ui], rk.m_akPairs[ui].first);
            EXPECT_EQ(kList.m_aszDestination[ui], rk.m_akPairs[ui].second);
        }
    }

    std::vector<std::string> aszLog;
    // The hook holds aszLog by reference, so it has to be cleared before this test returns. The
    // log is never emptied in between, which makes the sizes checked below running totals.
    Plat_fn_vSetDebugOutputHook([&](const char *_pc) { aszLog.push_back(_pc); });
    std::string szText;
    // Pairs s0 to s102 are three more than the list holds. The first hundred stay, s99 being the
    // last, and the three left over cause one message together, not one each.
    for (i32x i = 0; i < 103; i++)
    {
        char acPair[32];
        std::snprintf(acPair, sizeof(acPair), "s%d:d%d ", i, i);
        szText += acPair;
    }
    JerseyPairList kFull;
    kFull.Parse(szText.data(), szText.size());
    EXPECT_EQ(kFull.m_iCount, 100);
    EXPECT_EQ(kFull.m_aszSource[99], "s99");
    EXPECT_EQ(aszLog.size(), 1u);

    // 2047 characters are a token; 2048 are refused.
    std::string szLong = std::string(2045, 'a') + ":b";
    std::string szTooLong = std::string(2046, 'c') + ":d";
    // The order matters: the refused token comes first, to show that parsing goes on after it. The
    // zero byte then has to end the long token, since the length passed to Parse reaches beyond it
    // and "e:f" must still arrive as a pair of its own.
    std::string szBoth = szTooLong + " " + szLong + std::string(1, '\0') + "e:f";
    JerseyPairList kLong;
    kLong.Parse(szBoth.data(), szBoth.size());
    ASSERT_EQ(kLong.m_iCount, 2);
    EXPECT_EQ(kLong.m_aszSource[0].size(), 2045u);
    EXPECT_EQ(kLong.m_aszSource[1], "e");
    // One message came from the overfull list and one from the 2048-character token.
    EXPECT_EQ(aszLog.size(), 2u);
    Plat_fn_vSetDebugOutputHook(nullptr);
}

namespace
{
// Fills the image with a different value in every pixel: the multiplier is odd, so no two indices
// give the same product modulo 2^32. A scaler that picks the wrong pixel therefore shows up in a
// plain comparison. The layout must have four bytes a pixel, because the loop writes whole 32-bit
// words.
NiPixelDataPtr s_fn_spImage(ui32x _uiWidth, ui32x _uiHeight, const NiPixelLayout &_rkFormat = NiPixelLayout::RGBA32)
{
    NiPixelDataPtr sp = new NiPixelData(_uiWidth, _uiHeight, _rkFormat, 1);
    ui32x *pui = reinterpret_cast<ui32x *>(sp->GetPixels());
    for (ui32x ui = 0; ui < _uiWidth * _uiHeight; ui++)
        pui[ui] = ui * 2654435761u;
    return sp;
}
// Reads a pixel of the top level, taking rows as packed and pixels as four bytes. Coordinates
// aren't checked against the size.
ui32x s_fn_uiAt(const NiPixelData *_pk, ui32x _uiX, ui32x _uiY)
{
    return reinterpret_cast<const ui32x *>(_pk->GetPixels())[_uiY * _pk->GetWidth() + _uiX];
}
} // namespace

TEST(JerseyImages, NearestScalerAndColourKey)
{
    NiPixelDataPtr spDest = new NiPixelData(1024, 512, NiPixelLayout::RGBA32, 1);
    // A successful scale has to raise the revision by exactly one; the number is how a change to
    // the pixels can be noticed.
    ui32x uiRevision = spDest->GetRevisionID();
    NiPixelDataPtr spSame = s_fn_spImage(1024, 512);
    ASSERT_TRUE(ScaleImageNearest(spSame, spDest));
    EXPECT_EQ(std::memcmp(spSame->GetPixels(), spDest->GetPixels(), 1024 * 512 * 4), 0);
    EXPECT_EQ(spDest->GetRevisionID(), uiRevision + 1);

    NiPixelDataPtr spTiny = s_fn_spImage(2, 2);
    ASSERT_TRUE(ScaleImageNearest(spTiny, spDest));
    // Rows and columns are stepped differently. Source row 1 is reached only at the last
    // destination row, 511, while row 510 still reads row 0. Columns stay at source column 0 right
    // up to 1023, because the step for two columns rounds down to nothing.
    for (ui32x uiY : {0u, 1u, 510u, 511u})
        for (ui32x uiX : {0u, 1u, 1023u})
            EXPECT_EQ(s_fn_uiAt(spDest, uiX, uiY), s_fn_uiAt(spTiny, 0, uiY == 511 ? 1 : 0)) << uiX << "," << uiY;

    // The column step keeps 8 fractional bits: 4 columns give 0, 5 give 1/256.
    NiPixelDataPtr spFour = s_fn_spImage(4, 3);
    ASSERT_TRUE(ScaleImageNearest(spFour, spDest));
    EXPECT_EQ(s_fn_uiAt(spDest, 1023, 0), s_fn_uiAt(spFour, 0, 0));
    NiPixelDataPtr spFive = s_fn_spImage(5, 3);
    ASSERT_TRUE(ScaleImageNearest(spFive, spDest));
    // 1023 steps of 1/256 make 3.996, cut to 3, so the fifth source column is never reached. At
    // column 256 the sum is exactly 1. A more precise step would change which pixels are picked
    // and fail here.
    EXPECT_EQ(s_fn_uiAt(spDest, 1023, 0), s_fn_uiAt(spFive, 3, 0));
    EXPECT_EQ(s_fn_uiAt(spDest, 256, 0), s_fn_uiAt(spFive, 1, 0));

    NiPixelDataPtr spOneRow = new NiPixelData(1, 1, NiPixelLayout::RGBA32, 1);
    EXPECT_FALSE(ScaleImageNearest(spTiny, spOneRow));
    // Three bytes a pixel in the source against four in the destination: the scaler has to report
    // failure, not convert.
    NiPixelDataPtr sp24 = new NiPixelData(4, 4, NiPixelLayout::RGB24, 1);
    EXPECT_FALSE(ScaleImageNearest(sp24, spDest));

    NiPixelDataPtr spKeyed = new NiPixelData(3, 2, NiPixelLayout::RGBA32, 1);
    ui32x *pui = reinterpret_cast<ui32x *>(spKeyed->GetPixels());
    // Three pixels equal the key. The other three differ in all channels, in alpha alone, or in
    // the lowest bit alone, and must survive, so the match is on the full 32 bits with no
    // tolerance.
    const ui32x auiBefore[6] = {0xFFFF00FF, 0x12345678, 0xFFFF00FF, 0x7FFF00FF, 0xFFFF00FE, 0xFFFF00FF};
    std::memcpy(pui, auiBefore, sizeof(auiBefore));
    // The result is the number of pixels in the image, 3 by 2, not the three that were replaced.
    EXPECT_EQ(ReplaceColorKey(spKeyed, 0xFFFF00FF, 0), 6u);
    const ui32x auiAfter[6] = {0, 0x12345678, 0, 0x7FFF00FF, 0xFFFF00FE, 0};
    EXPECT_EQ(std::memcmp(pui, auiAfter, sizeof(auiAfter)), 0);
}

TEST(JerseyImages, OneScaledImagePerPixelFormat)
{
    // Red and blue swapped: four bytes a pixel like RGBA32, yet another format.
    const NiPixelLayout kBGRA32(NiPixelLayout::FORMAT_RGBA, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // Each step says whether PrepareScaledImage must hand back a new image. The fifth step returns
    // to RGBA32 and still expects a new one: only the latest image is kept, not one for each
    // format seen.
    struct Step
    {
        const NiPixelLayout *m_pkFormat;
        bool m_bNew;
    } akSteps[] = {
        {&NiPixelLayout::RGBA32, true}, {&NiPixelLayout::RGBA32, false}, {&kBGRA32, true},
        {&kBGRA32, false},              {&NiPixelLayout::RGBA32, true},  {&NiPixelLayout::RGBA32, false},
    };
    NiPixelDataPtr spScaled;
    for (const Step &rk : akSteps)
    {
        SCOPED_TRACE(rk.m_pkFormat == &kBGRA32 ? "BGRA32" : "RGBA32");
        NiPixelDataPtr spJersey = s_fn_spImage(8, 4, *rk.m_pkFormat);
        NiPixelData *pkBefore = spScaled;
        PrepareScaledImage(spJersey, spScaled);
        ASSERT_NE(spScaled, nullptr);
        EXPECT_EQ(spScaled != pkBefore, rk.m_bNew);
        EXPECT_TRUE(spScaled->GetPixelFormat() == *rk.m_pkFormat);
        EXPECT_EQ(spScaled->GetWidth(), 1024u);
        EXPECT_EQ(spScaled->GetHeight(), 512u);
        ASSERT_TRUE(ScaleImageNearest(spJersey, spScaled));
        // The last destination row maps to the last source row, 511 to 3, which shows the prepared
        // image is usable by the scaler in either format.
        EXPECT_EQ(s_fn_uiAt(spScaled, 0, 511), s_fn_uiAt(spJersey, 0, 3));
    }
}

TEST(JerseyBust, StripAndApplyTexture)
{
    NiInit();
    {
        // This inner block makes the smart pointers and the application let go of their engine
        // objects before NiShutdown is called.
        NiNodePtr spRoot = new NiNode(0);
        NiNode *pkChild = new NiNode(0);
        NiNode *pkFirst = new NiNode(0);
        spRoot->AttachChild(pkFirst);
        spRoot->AttachChild(pkChild);
        // Detaching leaves an empty slot in the child array, so the strip has to step over a null
        // child and still reach pkChild and, below it, pkLeaf.
        spRoot->DetachChild(pkFirst); // a hole before the child
        NiNode *pkLeaf = new NiNode(0);
        pkChild->AttachChild(pkLeaf);
        for (NiAVObject *pk : {static_cast<NiAVObject *>(spRoot), static_cast<NiAVObject *>(pkChild), static_cast<NiAVObject *>(pkLeaf)})
            pk->AttachProperty(new NiTexturingProperty);
        pkLeaf->AttachProperty(new NiMaterialProperty);
        StripTexturingProperties(spRoot);
        // A null root must be accepted and do nothing.
        StripTexturingProperties(nullptr);
        EXPECT_EQ(spRoot->GetProperty(NiProperty::TEXTURING), nullptr);
        EXPECT_EQ(pkChild->GetProperty(NiProperty::TEXTURING), nullptr);
        EXPECT_EQ(pkLeaf->GetProperty(NiProperty::TEXTURING), nullptr);
        EXPECT_NE(pkLeaf->GetProperty(NiProperty::MATERIAL), nullptr);

        KitSnapApplication kApp;
        kApp.m_spBustRoot = new NiNode(0);
        NiPointer<NiSourceTexture> spA = NiSourceTexture::Create(s_fn_spImage(4, 4));
        NiPointer<NiSourceTexture> spB = NiSourceTexture::Create(s_fn_spImage(4, 4));
        // The first call finds a bare node, so it has to create both properties. The jersey goes
        // in as base texture and as glow map, and the material's emittance is full, which lets the
        // bust show the jersey without depending on lights.
        kApp.ApplyJerseyTexture(spA);
        auto *pkTexturing = static_cast<NiTexturingProperty *>(kApp.m_spBustRoot->GetProperty(NiProperty::TEXTURING));
        ASSERT_NE(pkTexturing, nullptr);
        EXPECT_TRUE(pkTexturing->IsMultiTexture());
        EXPECT_EQ(pkTexturing->GetBaseTexture(), spA);
        ASSERT_NE(pkTexturing->GetGlowMap(), nullptr);
        EXPECT_EQ(pkTexturing->GetGlowMap()->GetTexture(), spA);
        auto *pkMaterial = static_cast<NiMaterialProperty *>(kApp.m_spBustRoot->GetProperty(NiProperty::MATERIAL));
        ASSERT_NE(pkMaterial, nullptr);
        EXPECT_EQ(pkMaterial->GetEmittance().r, 1.0f);
        // A second jersey must swap the textures inside the existing properties. The same pointers
        // are expected back, so properties don't pile up on the bust from one pair to the next.
        kApp.ApplyJerseyTexture(spB);
        EXPECT_EQ(kApp.m_spBustRoot->GetProperty(NiProperty::TEXTURING), pkTexturing);
        EXPECT_EQ(kApp.m_spBustRoot->GetProperty(NiProperty::MATERIAL), pkMaterial);
        EXPECT_EQ(pkTexturing->GetBaseTexture(), spB);
        EXPECT_EQ(pkTexturing->GetGlowMap()->GetTexture(), spB);
        kApp.m_spBustRoot = nullptr;
    }
    NiShutdown();
}

namespace
{
// Only its address is used, as a non-null instance handle for the entry point.
int s_iInstance;
// The three colour channels all differ, so a swap of red and blue on the way to the file can be
// detected.
const ui32x s_uiJersey = 0xFF20C040; // RGBA32: red 0x40, green 0xC0, blue 0x20

// KitSnap that writes its jerseys through its own renderer once it has one.
class FixtureKitSnap : public KitSnapApplication
{
public:
    // Writes jersey.tga to the working directory, so the list can name a file that doesn't exist
    // until the renderer does. Any step that fails makes it return false.
    bool RendererReady() override
    {
        NiPixelDataPtr spPixels = new NiPixelData(16, 8, NiPixelLayout::RGBA32, 1);
        ui32x *pui = reinterpret_cast<ui32x *>(spPixels->GetPixels());
        for (ui32x ui = 0; ui < 16 * 8; ui++)
            pui[ui] = s_uiJersey;
        NiPointer<NiSourceTexture> spTexture = NiSourceTexture::Create(spPixels);
        // Precaching creates the renderer data, and with it the Direct3D texture that the save
        // below needs.
        if (!m_spRenderer->PrecacheTexture(spTexture))
            return false;
        auto *pkData = static_cast<NiDX9TextureData *>(spTexture->GetRendererData());
        return pkData && SUCCEEDED(D3DXSaveTextureToFileA("jersey.tga", D3DXIFF_TGA, pkData->GetD3DTexture(), nullptr));
    }
};
AppFrame *s_fn_pkFixture() { return new FixtureKitSnap; }

// A flat square of 0.3 facing the camera, both faces, with texture coordinates.
void s_fn_vWriteBust()
{
    std::filesystem::create_directories("ZV_Meshes/Cycliste");
    // The arrays come from new[] because the shape takes them over and frees them itself.
    NiPoint3 *pkVerts = new NiPoint3[4]{{-0.15f, 0, -0.15f}, {0.15f, 0, -0.15f}, {0.15f, 0, 0.15f}, {-0.15f, 0, 0.15f}};
    NiPoint3 *pkNormals = new NiPoint3[4]{{0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}};
    NiPoint2 *pkUV = new NiPoint2[4]{{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // The last two triangles repeat the first two with reversed winding, so the square is visible
    // whichever side is culled.
    ui16x *pusTris = new ui16x[12]{0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    NiNodePtr spBust = new NiNode(0);
    spBust->AttachChild(new NiTriShape(4, pkVerts, pkNormals, nullptr, pkUV, 1, 0, 4, pusTris));
    spBust->AttachProperty(new NiTexturingProperty); // stripped by the batch
    NiStream kStream;
    kStream.InsertObject(spBust);
    ASSERT_TRUE(kStream.Save("ZV_Meshes/Cycliste/Buste.nif"));
}

// Reads a TGA file and returns null when it can't be opened. The file object is deleted on both
// paths, and deleting a null pointer is harmless.
NiPixelDataPtr s_fn_spRead(const char *_pcPath)
{
    NiFile *pkFile = NiFile::GetFile(_pcPath, NiFile::READ_ONLY, 32768);
    if (!pkFile || !pkFile->IsGood())
    {
        delete pkFile;
        return nullptr;
    }
    NiTgaPictureReader kReader;
    NiPixelDataPtr sp = kReader.ReadPictureFile(*pkFile, nullptr);
    delete pkFile;
    return sp;
}

class KitSnapRun : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but googletest still calls TearDown.
        // m_kDir is set only after this point, so an empty path tells TearDown that nothing was
        // set up.
        if (!Test_fn_bHaveDevice())
            GTEST_SKIP() << "no GL context for a Direct3D device on this machine";
        Win_fn_vReset();
        DI8Test_Reset();
        D3D9_fn_vResetHooks();
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
        m_kOldDir = std::filesystem::current_path();
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        m_kDir = std::filesystem::temp_directory_path() / ("kitsnap_run_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_kDir);
        std::filesystem::current_path(m_kDir);
    }
    void TearDown() override
    {
        if (m_kDir.empty())
            return;
        // The old directory is restored before the temporary one is removed, so the process isn't
        // left standing in a deleted folder and later tests start where they expect to.
        std::filesystem::current_path(m_kOldDir);
        std::filesystem::remove_all(m_kDir);
        NiDX9Renderer::ReleaseDirect3D();
        DI8Test_Reset();
        Win_fn_vReset();
    }
    std::filesystem::path m_kOldDir, m_kDir;
};
} // namespace

TEST_F(KitSnapRun, WritesOneKeyedImagePerPair)
{
    NiInit();
    s_fn_vWriteBust();
    NiShutdown();
    // Four tokens: two good pairs, one whose source doesn't exist and one without a colon. The
    // missing source sits between the good ones, so out/b.tga proves that the batch carries on
    // after it, and the exit code is still 0. The stream is a temporary, closed at the end of this
    // statement and so flushed before the program reads the list.
    std::ofstream("kit_snap_input.txt") << "jersey.tga:out/a.tga missing.tga:out/m.tga\njersey.tga:out/b.tga nopair\n";
    std::filesystem::create_directories("out");
    EXPECT_EQ(AppFrame_fn_iMain(&s_fn_pkFixture, reinterpret_cast<HINSTANCE>(&s_iInstance), "", SW_SHOW), 0);
    EXPECT_FALSE(std::filesystem::exists("out/m.tga"));
    NiInit();
    for (const char *pc : {"out/a.tga", "out/b.tga"})
    {
        SCOPED_TRACE(pc);
        NiPixelDataPtr sp = s_fn_spRead(pc);
        ASSERT_NE(sp, nullptr);
        ASSERT_EQ(sp->GetWidth(), 256u);
        ASSERT_EQ(sp->GetHeight(), 256u);
        NiPixelDataPtr spRGBA = sp;
        ASSERT_EQ(sp->GetPixelStride(), 4u);
        const ui8x *puc = sp->GetPixels();
        // Every pixel must be exactly 0 or fully opaque. Anything counted as other would be a
        // half-transparent edge or a background pixel the key missed.
        ui32x uiBackground = 0, uiBust = 0, uiOther = 0;
        for (ui32x ui = 0; ui < 256 * 256; ui++)
        {
            ui32x uiPixel;
            std::memcpy(&uiPixel, puc + 4 * ui, 4);
            if (uiPixel == 0)
                uiBackground++;
            else if ((uiPixel >> 24) == 0xFF)
                uiBust++;
            else
                uiOther++;
        }
        EXPECT_EQ(uiOther, 0u);
        EXPECT_GT(uiBackground, 256u * 256u / 2);
        EXPECT_GT(uiBust, 1000u);
        ui32x uiCentre;
        // Row 128, column 128, which the square covers. Only the order of the channels is
        // compared, as rendering may change the exact values of 0x40, 0xC0 and 0x20.
        std::memcpy(&uiCentre, puc + 4 * (128 * 256 + 128), 4);
        // The self-lit bust shows the jersey's hue: green over red over blue, opaque.
        ui32x uiR = uiCentre & 0xFF, uiG = uiCentre >> 8 & 0xFF, uiB = uiCentre >> 16 & 0xFF;
        EXPECT_EQ(uiCentre >> 24, 0xFFu);
        EXPECT_GT(uiG, uiR) << std::hex << uiCentre;
        EXPECT_GT(uiR, uiB) << std::hex << uiCentre;
        ui32x uiCorner;
        std::memcpy(&uiCorner, puc, 4);
        EXPECT_EQ(uiCorner, 0u);
    }
    NiShutdown();
}

// No bust is written here, while the list is valid and the fixture can still supply the jersey.
// The run must end with code 1.
TEST_F(KitSnapRun, AMissingBustGivesOneMessageAndNoImage)
{
    std::ofstream("kit_snap_input.txt") << "jersey.tga:out.tga\n";
    // The counter is compared with its value before the run, so message boxes counted earlier
    // don't matter.
    ui32x uiBoxes = Plat_fn_uiGetMessageBoxCount();
    EXPECT_EQ(AppFrame_fn_iMain(&s_fn_pkFixture, reinterpret_cast<HINSTANCE>(&s_iInstance), "", SW_SHOW), 1);
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiBoxes + 1);
    EXPECT_FALSE(std::filesystem::exists("out.tga"));
}

namespace
{
// The reference pictures' folder: the build runs tests in its own tree, so look upwards from it.
std::string s_fn_oPictureDir(std::filesystem::path _kDir)
{
    for (ui32x ui = 0; ui < 8; ui++)
    {
        std::filesystem::path kCandidate = _kDir / "src/tools/kitsnap/tests/pictures";
        if (std::filesystem::is_directory(kCandidate))
            return kCandidate.string();
        if (!_kDir.has_parent_path() || _kDir.parent_path() == _kDir)
            break;
        _kDir = _kDir.parent_path();
    }
    return (std::filesystem::path(__FILE__).parent_path() / "pictures").string();
}
} // namespace

// The program's own entry on a copy of the sample folder modelgen writes: one preview per pair,
// the background keyed to 0 and the bust opaque, each the picture reviewed by eye.
TEST_F(KitSnapRun, TheSampleJerseysGiveTheReviewedPreviews)
{
    // The search starts from the old directory, because the fixture has already moved the current
    // one to the temporary folder.
    const std::string oPictures = s_fn_oPictureDir(m_kOldDir);
    std::filesystem::copy(std::filesystem::path(ZV_CONTENT_DIR) / "KitSnap", m_kDir, std::filesystem::copy_options::recursive);
    std::ifstream kList("kit_snap_input.txt");
    std::vector<std::string> aszDestinations;
    // Keeps what follows the first colon, so "a.tga:out/a.tga" gives "out/a.tga". Without a colon,
    // find returns npos, and adding 1 wraps to 0, which keeps the whole token.
    for (std::string szToken; kList >> szToken;)
        aszDestinations.push_back(szToken.substr(szToken.find(':') + 1));
    ASSERT_EQ(aszDestinations.size(), 3u);
    EXPECT_EQ(AppFrame_fn_iMain(&KitSnap_fn_pkCreate, reinterpret_cast<HINSTANCE>(&s_iInstance), "", SW_SHOW), 0);
    NiInit();
    for (const std::string &rszDestination : aszDestinations)
    {
        SCOPED_TRACE(rszDestination);
        NiPixelDataPtr sp = s_fn_spRead(rszDestination.c_str());
        ASSERT_NE(sp, nullptr);
        ASSERT_EQ(sp->GetWidth(), 256u);
        ASSERT_EQ(sp->GetHeight(), 256u);
        ASSERT_EQ(sp->GetPixelStride(), 4u);
        D3D9_SImage kImage;
        kImage.m_uiWidth = kImage.m_uiHeight = 256;
        ui32x uiBackground = 0, uiTranslucent = 0;
        for (ui32x ui = 0; ui < 256 * 256; ui++)
        {
            ui32x uiPixel; // red in the lowest byte
            std::memcpy(&uiPixel, sp->GetPixels() + 4 * ui, 4);
            uiBackground += uiPixel == 0;
            uiTranslucent += uiPixel != 0 && uiPixel >> 24 != 0xFF;
            // Swaps red and blue for the comparison and leaves green and alpha in place:
            // 0xFF20C040 becomes 0xFF40C020.
            kImage.m_oPixels.push_back((uiPixel & 0xFF00FF00) | (uiPixel & 0xFF) << 16 | (uiPixel >> 16 & 0xFF));
        }
        EXPECT_EQ(uiTranslucent, 0u);
        // The bust has to cover between a quarter and three quarters of the picture, which catches
        // an empty or overfilled frame apart from the picture comparison.
        EXPECT_GT(uiBackground, 256u * 256u / 4);
        EXPECT_LT(uiBackground, 256u * 256u * 3 / 4);
        EXPECT_EQ(kImage.m_fn_uiAt(0, 0), 0u);
        std::string oReport;
        // The reference is found by the destination's bare name: "out/a.tga" is compared with
        // "kitsnap_a.png".
        const std::string oName = std::filesystem::path(rszDestination).stem().string();
        EXPECT_TRUE(D3D9_fn_bComparePicture(kImage, oPictures + "/kitsnap_" + oName + ".png", 2, 0.002f, oReport)) << oReport;
    }
    NiShutdown();
}
