// Terrain textures: climate weights, tree marks, the refined grid, the DXT1 path through D3DX
// and the hard-drive cache of the built textures.
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic/tests/TempFolder.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9SystemDesc.h"
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "engine/main/NiDXTDecompressor.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "gameframework/GFHardDriveCache.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Path.h"
#include "platform/d3d9/D3D9_Test.h"
#include "platform/d3d9/D3DX9.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include "stagebuilder/tests/LandscapeFixture.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace LandscapeFixture;

namespace
{

// ---- climate weights ----

struct SWeightCase
{
    const char *m_szName;
    f32x m_fAltitude;
    i32x m_iShore; // 1: a shore quad at sea level 50
    // Indexed by climate number, in the order the layers are pushed in the test.
    f32x m_a_fExpected[CLIMAT_MAX];
};

TEST_F(LandscapeTest, ClimateWeightsPerPixel)
{
    auto poLandscape = fn_poMake();
    std::vector<ClimateLayer> vecClimates;
    f32x S = poLandscape->m_fSnowHeight;
    // The position in the vector has to match the climate number, since the expected weights are
    // compared by index.
    vecClimates.push_back(poLandscape->fnCreateClimateLayer(0, 0.0f, -100.0f, 0.0f, 0.0f, 0.0f));
    vecClimates.push_back(poLandscape->fnCreateClimateLayer(1, 1.5f, -2000.0f, -1000.0f, S - 500.0f, 250.0f));
    vecClimates.push_back(poLandscape->fnCreateClimateLayer(2, 0.3f, 30.0f, 0.0f, S, 500.0f));
    vecClimates.push_back(poLandscape->fnCreateClimateLayer(3, -0.4f, 200.0f, 0.0f, 10000.0f, 500.0f));
    vecClimates.push_back(poLandscape->fnCreateClimateLayer(4, 1.0f, 0.0f, S - 150.0f, 10000.0f, 150.0f));
    vecClimates.push_back(poLandscape->fnCreateClimateLayer(5, 1.5f, -25.0f, S + 150.0f, 10000.0f, 200.0f));
    EXPECT_FLOAT_EQ(vecClimates[1].m_fHighAltitude, 300.0f);

    // Stands for a quad marked by the sea: climate 0 with the sea's level. The cases pass it for a
    // shore and null for ordinary land.
    QuadRecord oShore;
    oShore.m_iClimate = 0;
    oShore.m_fSeaLevel = 50.0f;
    const SWeightCase a_oCases[] = {
        {"flat land at 100", 100.0f, 0, {0, 1.5f, 0, 0, 0, 0}},
        {"shore at sea level", 50.0f, 1, {10000.0f, 0, 0, 0, 0, 0}},
        {"shore below sea level", 20.0f, 1, {10000.0f, 0, 0, 0, 0, 0}},
        {"shore above: land keeps the lead", 60.0f, 1, {0, 1.5f, 0, 0, 0, 0}},
        {"deep below every band: before-snow alone", -1000.0f, 0, {0, 0, 0, 0, 1.0f, 0}},
    };
    for (const SWeightCase &roCase : a_oCases)
    {
        // The weights are written into the layers and their sum is returned. The same vector
        // serves all cases, so a weight left from the case before, such as the sand's 10000, would
        // show up in the next one.
        f32x fSum = poLandscape->fnComputeClimateWeights(vecClimates, roCase.m_fAltitude, 0.0f,
                                                          roCase.m_iShore ? &oShore : nullptr);
        f32x fExpectedSum = 0.0f;
        for (i32x i = 0; i < CLIMAT_MAX; ++i)
        {
            EXPECT_FLOAT_EQ(vecClimates[i].m_fWeight, roCase.m_a_fExpected[i]) << roCase.m_szName << " climate " << i;
            fExpectedSum += roCase.m_a_fExpected[i];
        }
        EXPECT_FLOAT_EQ(fSum, fExpectedSum) << roCase.m_szName;
    }
    // Above the sea level the shore adds 1 / height over it to the sand.
    poLandscape->fnComputeClimateWeights(vecClimates, 50.5f, 0.0f, &oShore);
    // At 50.5 the shore term is 1 / 0.5 = 2, above the land's 1.5, and the sand keeps it. At 60 it
    // would be 1 / 10 = 0.1, below the land, and the table expects 0 there.
    EXPECT_FLOAT_EQ(vecClimates[0].m_fWeight, 2.0f);
}

TEST(LandscapeTextureSample, LayerImagesByFormat)
{
    NiInit();
    NiPixelDataPtr spRgb = new NiPixelData(2, 2, NiPixelLayout::RGB24, 1);
    ui8x *puc = spRgb->GetPixels();
    // Twelve different bytes, so a wrong pixel or a wrong byte order changes the result. The first
    // byte of a pixel ends up lowest: 1, 2, 3 reads as 0x030201.
    for (ui32x i = 0; i < 12; ++i)
        puc[i] = ui8x(i + 1);
    EXPECT_EQ(Landscape::fnSampleLayerImage(spRgb, 0.0f, 0.0f), 0x030201u);
    // 1.6 wraps to 0.6, which is column 1 of 2, and 0.7 is row 1. That is the fourth pixel, with
    // the bytes 10, 11 and 12.
    EXPECT_EQ(Landscape::fnSampleLayerImage(spRgb, 1.6f, 0.7f), 0x0C0B0Au); // tiles: 0.6, 0.7
    EXPECT_EQ(Landscape::fnSampleLayerImage(nullptr, 0.5f, 0.5f), 0u);
    EXPECT_EQ(Landscape::fnSampleLayerImage(spRgb, -0.5f, 0.5f), 0u); // fmod keeps the sign: outside
    // Comparisons with NaN are false, so the range check has to be written in a way that turns it
    // down before it becomes a pixel index.
    EXPECT_EQ(Landscape::fnSampleLayerImage(spRgb, NAN, 0.5f), 0u);
    NiPixelDataPtr spRgba = new NiPixelData(1, 1, NiPixelLayout::RGBA32, 1);
    std::memcpy(spRgba->GetPixels(), "\x10\x20\x30\x40", 4);
    // With four bytes per pixel the last one is kept in the top byte; for RGB24 that byte is zero.
    EXPECT_EQ(Landscape::fnSampleLayerImage(spRgba, 0.2f, 0.2f), 0x40302010u);
}

// ---- the refined grid ----

TEST_F(LandscapeTest, FineGridKeepsTheCoarseHeights)
{
    auto poLandscape = fn_poMake(320.0f, 16);
    // A fixed seed, so a failing height can be reproduced.
    CRandomUnique oRandom(3);
    for (i32x x = 0; x < 17; ++x)
        for (i32x y = 0; y < 17; ++y)
            poLandscape->fnSetHeight(x, y, oRandom.m_fn_fRandRange(0.0f, 100.0f));
    std::vector<f32x> vecFine = poLandscape->fnRefineHeights();
    // Two halvings cut each of the 16 tiles into 4, which gives 16 x 4 + 1 = 65 points a side.
    ASSERT_EQ(vecFine.size(), 65u * 65u);
    for (i32x x = 0; x < 17; ++x)
        for (i32x y = 0; y < 17; ++y)
            ASSERT_EQ(vecFine[size_t(4 * x) * 65 + size_t(4 * y)], poLandscape->fnGetHeight(x, y));
    // Between them every point lies within the span of the coarse vertices around it, widened
    // by the displacements of the two levels (1 + 0.55) and the averages carrying them on.
    for (i32x x = 0; x < 64; ++x)
        for (i32x y = 0; y < 64; ++y)
        {
            f32x fLow = 1e9f, fHigh = -1e9f;
            // Takes one coarse vertex beyond the tile on either side, clipped to the grid: fine x
            // 10 lies in tile 2 and looks at the vertices 1..4.
            for (i32x i = std::max(0, x / 4 - 1); i <= std::min(16, x / 4 + 2); ++i)
                for (i32x j = std::max(0, y / 4 - 1); j <= std::min(16, y / 4 + 2); ++j)
                {
                    f32x h = poLandscape->fnGetHeight(i, j);
                    fLow = std::min(fLow, h), fHigh = std::max(fHigh, h);
                }
            f32x f = vecFine[size_t(x) * 65 + size_t(y)];
            // The margin is twice the summed displacements: 2 x (1 + 0.55) = 3.1.
            ASSERT_GE(f, fLow - 3.1f) << x << "," << y;
            ASSERT_LE(f, fHigh + 3.1f) << x << "," << y;
        }
    // A second call has to give the same grid, so the displacements must repeat and refining must
    // not change the coarse heights.
    EXPECT_EQ(poLandscape->fnRefineHeights(), vecFine);
}

// ---- builds without a device ----

class TextureBuildTest : public LandscapeTest
{
protected:
    void SetUp() override
    {
        LandscapeTest::SetUp();
        // Needed before a build reads the climate images, because the BMP files are decoded
        // through this converter.
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
        m_oOldBase = fn_GetBasePath();
        // Paths below the base now lead into the temporary folder, so the tests see just the
        // images they write. The old base is saved first for TearDown.
        fn_SetBasePath((m_oFolder.m_fn_roGet() + "/").c_str());
        Plat_fn_bMakeDirectories(m_oFolder.m_fn_oPath("ZV_Stages/textures").c_str());
        // The land image has one flat colour, so an untouched pixel of the built texture should
        // come out as 200, 100, 50.
        fn_vWriteBmp("ZV_Stages/textures/Default_Land.bmp", 200, 100, 50);
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("game").c_str(), 1, 1);
        // Keeps the log messages about the texture cache. The tests use their number to tell
        // whether a build was served from the cache: one message per load, none for a rebuild. The
        // vector is locked here and in fn_uiLogCount, as the messages may come from another
        // thread.
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) {
            std::lock_guard<std::mutex> kLock(m_kLogMutex);
            if (std::strstr(_szText, "landscape texture cache"))
                m_vecLog.push_back(_szText);
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it is removed before anything else is taken down;
        // closing the log can then no longer call into it.
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
        // BlocManager holds a plain pointer to the cache this fixture owns, and it has to be
        // cleared before the cache goes away with the fixture.
        BlocManager::m_poHDCache = nullptr;
        fn_SetBasePath(m_oOldBase.c_str());
        LandscapeTest::TearDown();
    }
    // A 4 x 4 image of one colour.
    void fn_vWriteBmp(const char *_szName, ui8x _ucRed, ui8x _ucGreen, ui8x _ucBlue)
    {
        // 14 + 40 header bytes, then 4 rows of 4 pixels at 3 bytes. A row is 12 bytes, already a
        // multiple of four, so the BMP format asks for no padding.
        std::vector<ui8x> vecFile(54 + 48, 0);
        auto fn_vPut = [&](size_t _uiAt, ui32x _uiValue, ui32x _uiBytes) {
            // Writes the value lowest byte first, as the format wants, whatever the byte order of
            // the machine.
            for (ui32x i = 0; i < _uiBytes; ++i)
                vecFile[_uiAt + i] = ui8x(_uiValue >> (8 * i));
        };
        vecFile[0] = 'B', vecFile[1] = 'M';
        fn_vPut(2, ui32x(vecFile.size()), 4);
        // The pixels start right after the two headers. Header fields not set here stay zero,
        // which for the compression field means plain pixels.
        fn_vPut(10, 54, 4);
        fn_vPut(14, 40, 4);
        fn_vPut(18, 4, 4);
        fn_vPut(22, 4, 4);
        fn_vPut(26, 1, 2);
        fn_vPut(28, 24, 2);
        fn_vPut(34, 48, 4);
        // BMP stores blue first. Rows run from the bottom up, but with a single colour that makes
        // no difference.
        for (size_t i = 54; i < vecFile.size(); i += 3)
            vecFile[i] = _ucBlue, vecFile[i + 1] = _ucGreen, vecFile[i + 2] = _ucRed;
        FILE *pFile = std::fopen(m_oFolder.m_fn_oPath(_szName).c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        std::fwrite(vecFile.data(), 1, vecFile.size(), pFile);
        std::fclose(pFile);
    }
    void fn_vUseCache()
    {
        m_poCache = std::make_unique<GFHardDriveCache>(m_oFolder.m_fn_oPath("Cache").c_str(), m_oFolder.m_fn_roGet().c_str(),
                                                       4u << 20);
        // A failed assertion leaves this helper before the pointer is handed on, so BlocManager
        // doesn't get a cache that failed to start.
        ASSERT_TRUE(m_poCache->Initialize());
        BlocManager::m_poHDCache = m_poCache.get();
    }
    // Flat land at 100 over 16 tiles of 20 units: the fine copy has 64 x 64 tiles of 5 units.
    std::unique_ptr<Landscape> fn_poFlatLand()
    {
        auto poLandscape = fn_poMake(320.0f, 16);
        fn_vFlat(*poLandscape, 100.0f);
        return poLandscape;
    }
    size_t fn_uiLogCount()
    {
        std::lock_guard<std::mutex> kLock(m_kLogMutex);
        return m_vecLog.size();
    }

    Test_CTempFolder m_oFolder;
    NiStaticString m_oOldBase;
    // Members are destroyed in reverse order, so the cache goes before m_oFolder, the folder it
    // works in.
    std::unique_ptr<GFHardDriveCache> m_poCache;
    std::mutex m_kLogMutex;
    std::vector<std::string> m_vecLog;
};

TEST_F(TextureBuildTest, TreeMarksDarkenTheColourWithoutADeviceNothingIsCached)
{
    fn_vUseCache();
    auto poLandscape = fn_poFlatLand();
    EXPECT_STREQ(poLandscape->fnGetClimateTextureName(CLIMAT_LAND).c_str(), "Default_Land.bmp");
    poLandscape->fnSetClimateTexture(CLIMAT_LAND, "Missing.bmp");
    // Naming a file that doesn't exist leaves the previous texture in place.
    EXPECT_STREQ(poLandscape->fnGetClimateTextureName(CLIMAT_LAND).c_str(), "Default_Land.bmp");
    // Three trees on pixel (20, 10), one on (40, 40), and one on the copy's upper edge.
    poLandscape->m_vecTreePositions.resize(1);
    // A pixel covers 5 units: 102.5 / 5 and 52.5 / 5 fall on (20, 10). The second tree gives 320 /
    // 5 = 64, one past the last pixel, and must be dropped rather than written outside the image.
    poLandscape->m_vecTreePositions[0] = {NiPoint3(102.5f, 52.5f, 0), NiPoint3(320.0f, 10.0f, 0)};
    poLandscape->m_vecLiveTreePositions.resize(1);
    poLandscape->m_vecLiveTreePositions[0] = {NiPoint3(101.0f, 51.0f, 0)};
    poLandscape->m_vecTreeRows.resize(1);
    // The first row runs from (100, 50) to (104, 54), all within pixel (20, 10). The second starts
    // on pixel (40, 40) but has a zero as its last value and must add no mark, since that pixel is
    // expected to show a single tree.
    poLandscape->m_vecTreeRows[0] = {{NiPoint3(100.0f, 50.0f, 0), NiPoint3(104.0f, 54.0f, 0), 1.0f},
                                     {NiPoint3(200.0f, 200.0f, 0), NiPoint3(210.0f, 200.0f, 0), 0.0f}};
    poLandscape->m_vecTreePositions[0].push_back(NiPoint3(202.0f, 202.0f, 0));
    poLandscape->fnBuildColorTexture();

    // Without a device the result is a source texture whose pixels can be read directly, not a
    // DXT1 one.
    auto *pkTexture = NiDynamicCast<NiSourceTexture>(poLandscape->m_spColorTexture);
    ASSERT_NE(pkTexture, nullptr);
    NiPixelData *pkPixels = pkTexture->GetPixelData();
    ASSERT_NE(pkPixels, nullptr);
    ASSERT_EQ(pkPixels->GetWidth(), 64u);
    // The image is stored row by row, y first, with four bytes per pixel, unlike the height grid,
    // where x is the outer index.
    auto fn_puc = [&](ui32x x, ui32x y) { return pkPixels->GetPixels() + (size_t(y) * 64 + x) * 4; };
    const ui8x *pucPlain = fn_puc(5, 5);
    EXPECT_NEAR(pucPlain[0], 200, 1);
    EXPECT_NEAR(pucPlain[1], 100, 1);
    EXPECT_NEAR(pucPlain[2], 50, 1);
    EXPECT_EQ(pucPlain[3], 255);
    const ui8x *pucDark = fn_puc(20, 10);
    // One mark takes 50 off 255. Three would leave 105, but 125 is expected, so the darkening has
    // a floor: 200 x 125 / 255 is about 98.
    EXPECT_NEAR(pucDark[0], 200.0 * 125.0 / 255.0, 1.0);
    EXPECT_NEAR(pucDark[1], 100.0 * 125.0 / 255.0, 1.0);
    const ui8x *pucOne = fn_puc(40, 40);
    EXPECT_NEAR(pucOne[0], 200.0 * 205.0 / 255.0, 1.0);
    // The cache is in use here, yet the uncompressed result must not be stored in it.
    EXPECT_TRUE(m_poCache->GetEntries().empty());
}

TEST_F(TextureBuildTest, LayerWeightsUnderTheMarks)
{
    auto poLandscape = fn_poFlatLand();
    poLandscape->m_vecTreePositions = {{NiPoint3(102.5f, 52.5f, 0)}};
    poLandscape->fnBuildLayerTextures();
    auto *pkA1 = NiDynamicCast<NiSourceTexture>(poLandscape->m_spWeightTextureA1);
    auto *pkA2 = NiDynamicCast<NiSourceTexture>(poLandscape->m_spWeightTextureA2);
    ASSERT_TRUE(pkA1 && pkA2);
    const ui8x *pucA1 = pkA1->GetPixelData()->GetPixels();
    const ui8x *pucA2 = pkA2->GetPixelData()->GetPixels();
    // The four bytes of a pixel are the weights of four climates: A1 holds numbers 0 to 3, with
    // the land in byte 1, and A2 carries on after them.
    EXPECT_EQ(pucA1[0], 0);
    EXPECT_GE(pucA1[1], 254); // land alone: 255 x 1.5 / 1.5
    EXPECT_EQ(pucA1[2], 0);
    EXPECT_EQ(pucA1[3], 0);
    // The bytes are unsigned, so a sum of zero means that all four are zero.
    EXPECT_EQ(pucA2[0] + pucA2[1] + pucA2[2] + pucA2[3], 0);
    const ui8x *pucMarked = pucA1 + (10 * 64 + 20) * 4;
    EXPECT_NEAR(pucMarked[1], 205, 1); // (1 - 50/255) x 255
    // The layer build fills the weight textures and leaves the single colour texture unset.
    EXPECT_EQ(poLandscape->m_spColorTexture, nullptr);
}

// ---- DXT1 through D3DX ----

class DeviceTest : public TextureBuildTest
{
protected:
    void SetUp() override
    {
        TextureBuildTest::SetUp();
        D3D9_fn_vResetHooks();
        // Lets go of a Direct3D object left from before, so that the renderer is created under the
        // profile chosen next.
        NiDX9Renderer::ReleaseDirect3D();
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_R5G6B5);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X1R5G5B5);
        NiDX9Renderer::CreateParams kParams;
        // A tiny back buffer will do: these tests build and read textures and draw nothing.
        kParams.m_uiWidth = 32;
        kParams.m_uiHeight = 16;
        m_spRenderer = NiDX9Renderer::Create(kParams);
        // Skipping in SetUp also skips the test body, but TearDown still runs and therefore has to
        // cope with a null renderer.
        if (!m_spRenderer)
            GTEST_SKIP() << "no Direct3D device on this machine";
    }
    void TearDown() override
    {
        // The renderer is released first and Direct3D after it. The landscapes are locals of the
        // tests, so their textures are already gone by now.
        m_spRenderer = nullptr;
        NiDX9Renderer::ReleaseDirect3D();
        TextureBuildTest::TearDown();
    }
    // The texels of level 0 of a wrapped texture.
    static std::vector<ui8x> fn_vecBlocks(NiTexture *_pkTexture)
    {
        // Valid just for textures the DX9 renderer has set up; the casts don't check the type.
        auto *pkData = static_cast<NiDX9TextureData *>(_pkTexture->GetRendererData());
        auto *poTexture = static_cast<IDirect3DTexture9 *>(pkData->GetD3DTexture());
        D3DSURFACE_DESC oDesc = {};
        poTexture->GetLevelDesc(0, &oDesc);
        EXPECT_EQ(oDesc.Format, D3DFMT_DXT1);
        D3DLOCKED_RECT oLocked = {};
        EXPECT_EQ(poTexture->LockRect(0, &oLocked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const ui8x *puc = static_cast<const ui8x *>(oLocked.pBits);
        // DXT1 packs 4 x 4 texels into 8 bytes, so a 64 x 64 level gives 16 x 16 x 8 = 2048 bytes.
        // Width and height have to be multiples of four, as the division rounds down.
        std::vector<ui8x> vecBlocks(puc, puc + size_t(oDesc.Width / 4) * size_t(oDesc.Height / 4) * 8);
        poTexture->UnlockRect(0);
        return vecBlocks;
    }
    // Encodes a w x h image (bytes red, green, blue, x per pixel) and decodes it with the engine.
    std::vector<ui8x> fn_vecRoundTrip(const std::vector<ui8x> &_rvecPixels, ui32x _uiWidth, ui32x _uiHeight)
    {
        IDirect3DDevice9 *poDevice = m_spRenderer->GetD3DDevice();
        IDirect3DTexture9 *poTexture = nullptr;
        EXPECT_EQ(D3DXCreateTexture(poDevice, _uiWidth, _uiHeight, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &poTexture), D3D_OK);
        IDirect3DSurface9 *poSurface = nullptr;
        EXPECT_EQ(poTexture->GetSurfaceLevel(0, &poSurface), D3D_OK);
        RECT oSource = {0, 0, LONG(_uiWidth), LONG(_uiHeight)};
        // X8B8G8R8 lies in memory as red, green, blue, x, which is the byte order of the input.
        // Without a filter D3DX converts the texels but doesn't resample them.
        EXPECT_EQ(D3DXLoadSurfaceFromMemory(poSurface, nullptr, nullptr, _rvecPixels.data(), D3DFMT_X8B8G8R8,
                                            _uiWidth * 4, nullptr, &oSource, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        // GetSurfaceLevel added a reference, which has to be given back or the texture would stay
        // alive after its own release.
        poSurface->Release();
        NiPixelDataPtr spCompressed = new NiPixelData(_uiWidth, _uiHeight, NiPixelLayout::DXT1, 1);
        D3DLOCKED_RECT oLocked = {};
        EXPECT_EQ(poTexture->LockRect(0, &oLocked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::memcpy(spCompressed->GetPixels(), oLocked.pBits, spCompressed->GetSizeInBytes());
        poTexture->UnlockRect(0);
        poTexture->Release();
        NiDXTDecompressor kDecompressor;
        NiPixelDataPtr spDecoded = kDecompressor.Decompress(spCompressed);
        EXPECT_TRUE(spDecoded);
        // The ASSERT macros can't be used in a function that returns a value, so a failed decode
        // is reported above and an empty image is returned; the callers' size checks then stop the
        // test.
        if (!spDecoded)
            return {};
        return std::vector<ui8x>(spDecoded->GetPixels(), spDecoded->GetPixels() + spDecoded->GetSizeInBytes());
    }
    // A channel after 5-6-5 rounding as the engine's decoder expands it (by shifting).
    static i32x fn_iExpand565(i32x _iValue, i32x _iBits)
    {
        // Rounds to the nearest step and shifts back: 50 in 5 bits is 6.25, so 6, and returns as
        // 48. The limit matters at the top: 255 / 8 rounds to 32, which doesn't fit in 5 bits, so
        // 31 is used and gives 248.
        i32x iStep = 1 << (8 - _iBits), iMax = (1 << _iBits) - 1;
        return std::min(i32x(std::lround(f32x(_iValue) / f32x(iStep))), iMax) << (8 - _iBits);
    }

    NiDX9RendererPtr m_spRenderer;
};

TEST_F(DeviceTest, DXT1BlocksOfOneAndTwoColoursComeBackExact)
{
    const ui8x a2_ucColours[2][3] = {{200, 100, 50}, {10, 240, 130}};
    for (i32x iColours = 1; iColours <= 2; ++iColours)
    {
        std::vector<ui8x> vecPixels(8 * 4 * 4);
        for (ui32x i = 0; i < 32; ++i)
        {
            // In the second pass the colour changes at column 4, exactly on a block border. A
            // block thus holds a single colour in both passes, and the result can be compared
            // without a tolerance.
            const ui8x *puc = a2_ucColours[iColours == 2 && (i % 8) >= 4 ? 1 : 0];
            vecPixels[i * 4] = puc[0], vecPixels[i * 4 + 1] = puc[1], vecPixels[i * 4 + 2] = puc[2];
        }
        std::vector<ui8x> vecDecoded = fn_vecRoundTrip(vecPixels, 8, 4);
        ASSERT_EQ(vecDecoded.size(), vecPixels.size());
        for (ui32x i = 0; i < 32; ++i)
        {
            const ui8x *puc = a2_ucColours[iColours == 2 && (i % 8) >= 4 ? 1 : 0];
            EXPECT_EQ(vecDecoded[i * 4], fn_iExpand565(puc[0], 5)) << iColours << " texel " << i;
            EXPECT_EQ(vecDecoded[i * 4 + 1], fn_iExpand565(puc[1], 6)) << iColours << " texel " << i;
            EXPECT_EQ(vecDecoded[i * 4 + 2], fn_iExpand565(puc[2], 5)) << iColours << " texel " << i;
            // The fourth byte of the input was left at 0, so the 255 shows that it isn't carried
            // over as alpha.
            EXPECT_EQ(vecDecoded[i * 4 + 3], 255);
        }
    }
}

TEST_F(DeviceTest, DXT1SmoothGradientsWithinTheStatedError)
{
    // A 16 x 16 ramp: within a block each channel spans at most 3 x 16 levels along one axis,
    // which four palette colours of 5:6:5 end points follow within 12 levels per channel.
    const i32x iMaxError = 12;
    std::vector<ui8x> vecPixels(16 * 16 * 4);
    for (ui32x y = 0; y < 16; ++y)
        for (ui32x x = 0; x < 16; ++x)
        {
            ui8x *puc = &vecPixels[(y * 16 + x) * 4];
            // A grey ramp along x: the first block holds 0, 16, 32 and 48, and all its rows are
            // alike.
            puc[0] = ui8x(x * 16), puc[1] = ui8x(x * 16), puc[2] = ui8x(x * 16);
        }
    std::vector<ui8x> vecDecoded = fn_vecRoundTrip(vecPixels, 16, 16);
    ASSERT_EQ(vecDecoded.size(), vecPixels.size());
    i32x iWorst = 0;
    // Steps over whole pixels and compares three channels; the fourth byte is unused in the input
    // and would spoil the maximum.
    for (size_t i = 0; i < vecPixels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            iWorst = std::max(iWorst, std::abs(i32x(vecDecoded[i + c]) - i32x(vecPixels[i + c])));
    EXPECT_LE(iWorst, iMaxError);
}

TEST_F(DeviceTest, SecondBuildUsesTheCacheAndGivesTheSameTexels)
{
    fn_vUseCache();
    std::vector<ui8x> vecFirst;
    {
        auto poLandscape = fn_poFlatLand();
        // Asks for a rebuild. The build clears this bit when it is done, which is why the flags
        // read 0 afterwards.
        poLandscape->fnSetCacheFlags(1);
        poLandscape->fnBuildColorTexture();
        // With a device the texture is a wrapped Direct3D one, which is what fn_vecBlocks relies
        // on.
        ASSERT_NE(NiDynamicCast<NiDX9Direct3DTexture>(poLandscape->m_spColorTexture), nullptr);
        EXPECT_EQ(poLandscape->fnGetCacheFlags(), 0u);
        vecFirst = fn_vecBlocks(poLandscape->m_spColorTexture);
    }
    EXPECT_EQ(fn_uiLogCount(), 0u);
    EXPECT_EQ(m_poCache->GetEntries().size(), 1u);
    auto poSecond = fn_poFlatLand();
    fn_vFlat(*poSecond, 0.0f); // not built: the cache holds the first build's texels
    poSecond->fnBuildColorTexture();
    // One message means one load. The land differs from the first build, but the height isn't part
    // of the entry's name, so the entry still matches.
    EXPECT_EQ(fn_uiLogCount(), 1u);
    ASSERT_TRUE(poSecond->m_spColorTexture);
    EXPECT_EQ(fn_vecBlocks(poSecond->m_spColorTexture), vecFirst);
}

TEST_F(DeviceTest, TheEntryHoldsTheWholeMipChainAndOneLevelEntriesGetItOnce)
{
    fn_vUseCache();
    // Has to be put together just as the build does it, or the look-ups and the entry planted
    // further down would miss.
    const std::string oName =
        std::string(fn_GetCacheSignature().c_str()) + fn_oGetCurrentStageName().c_str() + ".LandscapeTexture.dds";
    // Every level of the texture of a cached build.
    auto fn_vecLevels = [&]() {
        std::vector<std::vector<ui8x>> vecLevels;
        auto poLandscape = fn_poFlatLand();
        poLandscape->fnBuildColorTexture();
        EXPECT_TRUE(poLandscape->m_spColorTexture);
        if (!poLandscape->m_spColorTexture)
            return vecLevels;
        auto *pkData = static_cast<NiDX9TextureData *>(poLandscape->m_spColorTexture->GetRendererData());
        auto *poTexture = static_cast<IDirect3DTexture9 *>(pkData->GetD3DTexture());
        for (ui32x l = 0; l < poTexture->GetLevelCount(); ++l)
        {
            D3DSURFACE_DESC oDesc = {};
            poTexture->GetLevelDesc(l, &oDesc);
            D3DLOCKED_RECT oLocked = {};
            EXPECT_EQ(poTexture->LockRect(l, &oLocked, nullptr, D3DLOCK_READONLY), D3D_OK);
            const ui8x *puc = static_cast<const ui8x *>(oLocked.pBits);
            // Rounds up to whole blocks, since the 2 x 2 and 1 x 1 levels still take a full block
            // of 8 bytes each.
            vecLevels.emplace_back(puc, puc + size_t((oDesc.Width + 3) / 4) * size_t((oDesc.Height + 3) / 4) * 8);
            poTexture->UnlockRect(l);
        }
        return vecLevels;
    };
    auto fn_uiEntrySize = [&]() {
        const auto it = m_poCache->GetEntries().find(oName);
        // An entry that isn't there counts as size 0, so the size checks fail instead of following
        // an end iterator.
        return it == m_poCache->GetEntries().end() ? 0u : ui32x(it->second.m_uiSize);
    };
    // 64 x 64 in DXT1: 2048 bytes for the first level, 2744 for the chain of seven.
    fn_poFlatLand()->fnBuildColorTexture();
    ASSERT_EQ(m_poCache->GetEntries().size(), 1u);
    const ui32x uiChain = fn_uiEntrySize();
    // 64, 32, 16, 8, 4, 2 and 1 texels a side need 256 + 64 + 16 + 4 + 1 + 1 + 1 = 343 blocks,
    // times 8 bytes. The file adds its header, hence at least.
    EXPECT_GE(uiChain, 2744u);
    const std::vector<std::vector<ui8x>> vecFirst = fn_vecLevels(), vecNext = fn_vecLevels();
    EXPECT_EQ(fn_uiLogCount(), 2u);
    EXPECT_EQ(vecFirst.size(), 7u);
    EXPECT_TRUE(vecFirst == vecNext);
    EXPECT_EQ(fn_uiEntrySize(), uiChain); // nothing rewritten

    // An entry of the first level alone (as earlier builds wrote it) is loaded, and its chain
    // goes back once: the next load copies the very same levels.
    IDirect3DTexture9 *poOne = nullptr;
    ASSERT_EQ(D3DXCreateTexture(m_spRenderer->GetD3DDevice(), 64, 64, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &poOne), D3D_OK);
    D3DLOCKED_RECT oLocked = {};
    ASSERT_EQ(poOne->LockRect(0, &oLocked, nullptr, 0), D3D_OK);
    // A 64 x 64 level has 16 rows of blocks with 16 x 8 = 128 bytes each. The copy goes row by row
    // because the pitch of the locked texture may be larger than that.
    for (ui32x y = 0; y < 16; ++y)
        std::memcpy(static_cast<ui8x *>(oLocked.pBits) + size_t(y) * size_t(oLocked.Pitch), vecFirst[0].data() + y * 128, 128);
    poOne->UnlockRect(0);
    // Saved under the same name, so it takes the place of the entry with the full chain.
    ASSERT_TRUE(m_poCache->SaveTexture(oName.c_str(), poOne));
    poOne->Release();
    const ui32x uiOneLevel = fn_uiEntrySize();
    EXPECT_LT(uiOneLevel, uiChain);
    const std::vector<std::vector<ui8x>> vecUpgraded = fn_vecLevels();
    EXPECT_EQ(vecUpgraded.size(), 7u);
    // The load has written the completed chain back, so the entry has grown again.
    EXPECT_GT(fn_uiEntrySize(), uiOneLevel);
    EXPECT_TRUE(fn_vecLevels() == vecUpgraded);
    // Two loads of the full entry, one of the single level and one after the upgrade: all four
    // builds were served from the cache.
    EXPECT_EQ(fn_uiLogCount(), 4u);
}

TEST_F(DeviceTest, CacheFlagsOtherThanZeroRebuildAndKeepTheirOtherBits)
{
    fn_vUseCache();
    // Fills the cache first, so that the build below has an entry it could use and must pass over.
    fn_poFlatLand()->fnBuildColorTexture();
    auto poLandscape = fn_poFlatLand();
    poLandscape->fnSetCacheFlags(4);
    poLandscape->fnBuildColorTexture();
    EXPECT_EQ(fn_uiLogCount(), 0u);
    // Any value but zero forces the rebuild, but only bit 1 is cleared by it: 1 becomes 0, while 4
    // stays 4.
    EXPECT_EQ(poLandscape->fnGetCacheFlags(), 4u);
    EXPECT_EQ(m_poCache->GetEntries().size(), 1u);
}

TEST_F(DeviceTest, StaleOrForeignCacheEntriesAreRebuilt)
{
    fn_vUseCache();
    std::string oName = std::string(fn_GetCacheSignature().c_str()) + fn_oGetCurrentStageName().c_str() + ".LandscapeTexture.dds";
    // Another size under the name: loaded, refused, deleted and rebuilt.
    IDirect3DTexture9 *poOther = nullptr;
    // 8 x 8 where the build needs 64 x 64, under the very name it looks for.
    ASSERT_EQ(D3DXCreateTexture(m_spRenderer->GetD3DDevice(), 8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &poOther), D3D_OK);
    ASSERT_TRUE(m_poCache->SaveTexture(oName.c_str(), poOther));
    poOther->Release();
    auto poLandscape = fn_poFlatLand();
    poLandscape->fnBuildColorTexture();
    EXPECT_EQ(poLandscape->m_spColorTexture->GetWidth(), 64u);
    IDirect3DTexture9 *poLoaded = nullptr;
    // Reads the entry straight from the cache, to show that the stored texture was replaced and
    // not just the one the landscape uses.
    ASSERT_TRUE(m_poCache->LoadTexture(oName.c_str(), poLoaded, m_spRenderer->GetD3DDevice()));
    D3DSURFACE_DESC oDesc = {};
    poLoaded->GetLevelDesc(0, &oDesc);
    EXPECT_EQ(oDesc.Width, 64u);
    poLoaded->Release();

    // A stage file newer than the entry: the entry is stale.
    StageDataPtr spStage = new StageData();
    std::string oStageFile = m_oFolder.m_fn_oPath("Test.xml");
    FILE *pFile = std::fopen(oStageFile.c_str(), "w");
    ASSERT_NE(pFile, nullptr);
    std::fclose(pFile);
    const GFHardDriveCacheEntry &roEntry = m_poCache->GetEntries().begin()->second;
    i64x llEntry = 0;
    ASSERT_TRUE(Plat_fn_bGetModifyTime(roEntry.m_sPath.c_str(), llEntry));
    // Sets the stage file's time from the entry's own time instead of relying on the clock, as two
    // files written in quick succession could carry the same time.
    ASSERT_TRUE(Plat_fn_bSetModifyTime(oStageFile.c_str(), llEntry + 100));
    spStage->m_szFileName = oStageFile.c_str();
    // The wrongly sized entry may have left a message of its own, so the check below compares with
    // the count at this point rather than with zero.
    size_t uiLogs = fn_uiLogCount();
    // Made with the stage, so the build has a stage file whose time it can compare with the
    // entry's.
    auto poStale = std::make_unique<Landscape>(spStage, 0);
    poStale->fnSetSunLight(m_spScene);
    poStale->Regen_terrain(0.0f, 0.0f, 0.0f, 320.0f, 320.0f, 1000.0f, 25.0f, 150, 16);
    poStale->fnBuildColorTexture();
    // No new message: the entry was passed over although its name and size fit, and the texture
    // was built afresh.
    EXPECT_EQ(fn_uiLogCount(), uiLogs);
    ASSERT_TRUE(poStale->m_spColorTexture);
}

}
