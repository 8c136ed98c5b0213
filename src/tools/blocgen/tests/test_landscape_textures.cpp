// The generated landscape textures through the landscape's own loaders: the climate layers from
// "Default_*.bmp", their ".dds" copies, the sea's bump map and the mountain clouds' texture.
#include "tools/blocgen/BG_Blocs.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "engine/main/NiTexturingProperty.h"
#include "platform/d3d9/D3DX9.h"
#include "stagebuilder/SkyLights.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/tests/LandscapeFixture.h"
#include <algorithm>
#include <string>

namespace
{
// Adds generated content to the landscape fixture. The base fixture is set up first and torn down
// last, and the engine's base path and picture converter are switched in between, so both are back
// in place before it goes.
class LandscapeTexturesTest : public LandscapeFixture::LandscapeTest
{
protected:
    void SetUp() override
    {
        LandscapeTest::SetUp();
        std::string oError;
        ASSERT_TRUE(BG_fn_bGenerate(Content().c_str(), BG_DEFAULT_SEED, oError)) << oError;
        m_oOldBase = fn_GetBasePath();
        fn_SetBasePath((Content() + "/").c_str());
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
    }
    void TearDown() override
    {
        NiPictureConverter::SetPictureConverter(new NiPictureConverter);
        fn_SetBasePath(m_oOldBase.c_str());
        LandscapeTest::TearDown();
    }
    std::string Content() const { return m_oFolder.m_fn_oPath("content"); }
    // What D3DX makes of a file when the renderer loads it.
    static D3DXIMAGE_INFO Info(const std::string &_roPath)
    {
        const std::string oBytes = Test_CTempFolder::s_fn_oReadFile(_roPath);
        D3DXIMAGE_INFO oInfo = {};
        EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(oBytes.data(), UINT(oBytes.size()), &oInfo), D3D_OK) << _roPath;
        return oInfo;
    }
    // The texture's own file read into pixel data, as the renderer does without a device.
    static NiPixelData *Load(NiTexture *_pkTexture)
    {
        auto *pkSource = NiDynamicCast<NiSourceTexture>(_pkTexture);
        if (!pkSource)
            return nullptr;
        pkSource->LoadFromFile();
        return pkSource->GetPixelData();
    }

    Test_CTempFolder m_oFolder;
    NiStaticString m_oOldBase;
};
} // namespace

TEST_F(LandscapeTexturesTest, EveryClimateLayerReadsItsDefaultTextureTheRightWayUp)
{
    auto poLandscape = fn_poMake();
    for (i32x i = 0; i < 6; i++)
    {
        SCOPED_TRACE(i);
        // The generated file is there, so the stage's name (the default) holds.
        EXPECT_STREQ(poLandscape->fnGetClimateTextureName(i).c_str(), CStageConstant::m_a6_szDefaultTerrainTexture[i]);
        const ClimateLayer oLayer = poLandscape->fnCreateClimateLayer(i, 1.0f, 0.0f, 0.0f, 100.0f, 10.0f);
        ASSERT_TRUE(oLayer.m_spImage);
        ASSERT_EQ(oLayer.m_spImage->GetPixelFormat(), NiPixelLayout::RGB24);
        // Climates 0 to 5 thus use generated textures 0, 1, 2, 3, 3 and 4.
        const i32x iTexture = i < 4 ? i : i - 1; // climates 3 and 4 share "Default_SlopeHigh.bmp"
        const BG_SImage oExpected = BG_fn_oClimateTexture(BG_DEFAULT_SEED, iTexture);
        ASSERT_EQ(oLayer.m_spImage->GetWidth(), oExpected.m_uiWidth);
        ASSERT_EQ(oLayer.m_spImage->GetHeight(), oExpected.m_uiHeight);
        // Texels sampled where the terrain samples them: red in the low byte, row 0 on top.
        for (ui32x uiAt : {0u, 5u, 63u})
        {
            // Gives the texels (0, 63), (5, 61) and (63, 32). They lie off the diagonal and at
            // unequal distances from the edges, so a flipped or transposed image would look up
            // other texels.
            const ui32x uiX = uiAt, uiY = 63u - uiAt / 2;
            const ui32x uiTexel = oExpected.m_fn_uiAt(uiX, uiY);
            // Swaps red and blue: the generated image has red in the high byte, the sampler
            // returns it in the low one. 0x112233 becomes 0x332211.
            const ui32x uiRgb = (uiTexel >> 16 & 0xFF) | (uiTexel & 0xFF00) | (uiTexel & 0xFF) << 16;
            // Half a texel is added to hit the texel's centre; x = 5 samples at 5.5 / 64, well
            // clear of its neighbours.
            EXPECT_EQ(Landscape::fnSampleLayerImage(oLayer.m_spImage, (f32x(uiX) + 0.5f) / 64.0f, (f32x(uiY) + 0.5f) / 64.0f),
                      uiRgb)
                << uiX << "," << uiY;
        }

        // The ".dds" copy the terrain geometry loads: DXT1 with every level.
        std::string oCopy = Content() + "/ZV_Stages/textures/" + poLandscape->fnGetClimateTextureName(i).c_str();
        // Swaps the last four characters, ".bmp", for ".dds".
        oCopy.replace(oCopy.size() - 4, 4, ".dds");
        const D3DXIMAGE_INFO oInfo = Info(oCopy);
        EXPECT_EQ(oInfo.Format, D3DFMT_DXT1);
        EXPECT_EQ(oInfo.Width, 64u);
        // Seven levels take 64 texels down to 1. The same count is checked again below on the
        // engine's side, since D3DX and the engine read the file separately.
        EXPECT_EQ(oInfo.MipLevels, 7u);
        NiTexture::FormatPrefs kMipmapped;
        // Asks the engine for mipmaps, so that the levels in the file are wanted on load.
        kMipmapped.m_eMipMapped = NiTexture::FormatPrefs::YES;
        NiSourceTexturePtr spCopy = NiSourceTexture::Create(oCopy.c_str(), kMipmapped);
        NiPixelData *pkCopy = Load(spCopy);
        ASSERT_TRUE(pkCopy);
        EXPECT_EQ(pkCopy->GetPixelFormat(), NiPixelLayout::DXT1);
        EXPECT_EQ(pkCopy->GetNumMipmapLevels(), 7u);
    }
}

TEST_F(LandscapeTexturesTest, TheSeaCarriesTheBumpMapAsAHeightMap)
{
    auto poLandscape = fn_poMake();
    fn_vFlat(*poLandscape, 100.0f);
    Landscape::tdTileSet oSet{{5, 5}, {5, 6}};
    NiNodePtr spSea = poLandscape->fnCreateSeaGeometry(oSet, 150.0f);
    ASSERT_TRUE(spSea);
    auto *pkTexturing = NiDynamicCast<NiTexturingProperty>(spSea->GetProperty(NiProperty::TEXTURING));
    ASSERT_TRUE(pkTexturing);
    ASSERT_TRUE(pkTexturing->GetBumpMap()) << "StageEditor/SeaBump2.tga";
    NiPixelData *pkBump = Load(pkTexturing->GetBumpMap()->GetTexture());
    ASSERT_TRUE(pkBump);
    EXPECT_EQ(pkBump->GetPixelFormat(), NiPixelLayout::RGB24);
    EXPECT_EQ(pkBump->GetWidth(), 64u);
    // The renderer turns it into slopes; a flat sea would give none.
    NiPixelDataPtr spSlopes =
        NiPictureConverter::GetPictureConverter()->ConvertPixels(pkBump, NiPixelLayout::BUMP16, nullptr, false);
    ASSERT_TRUE(spSlopes);
    bool bSloped = false;
    // BUMP16 takes two bytes per texel, so the loop covers the 64 by 64 top level and ends at the
    // first slope that isn't zero.
    for (ui32x i = 0; i < 64 * 64 * 2 && !bSloped; i++)
        bSloped = spSlopes->GetPixels()[i] != 0;
    EXPECT_TRUE(bSloped);
    // The same file seen by D3DX, which must recognise it as a TGA of the same width.
    const D3DXIMAGE_INFO oInfo = Info(Content() + "/StageEditor/SeaBump2.tga");
    EXPECT_EQ(oInfo.ImageFileFormat, D3DXIFF_TGA);
    EXPECT_EQ(oInfo.Width, 64u);
}

TEST_F(LandscapeTexturesTest, MountainCloudsAreTexturedWithASoftPuff)
{
    // The clouds take their alpha from the stage's chosen sky light.
    CSkyLight oSky;
    oSky.m_fCloudAlpha = 0.5f;
    NiPointer<StageData> spStage = new StageData;
    spStage->m_poSkyLight = &oSky;
    auto poLandscape = fn_poMake(5120.0f, 0, 0, spStage);
    fn_vFlat(*poLandscape, 0.0f);
    // A ridge of 20 points, x from 10 to 29 at y 20, stands 400 high on flat ground. It has to be
    // in place before the clouds are created, as they gather round mountains.
    for (i32x i = 0; i < 20; i++)
        poLandscape->fnSetHeight(10 + i, 20, 400.0f);
    poLandscape->fnCreateClouds();
    ASSERT_TRUE(poLandscape->m_spFogEmitterNode);
    auto *pkTexturing =
        NiDynamicCast<NiTexturingProperty>(poLandscape->m_spFogEmitterNode->GetProperty(NiProperty::TEXTURING));
    ASSERT_TRUE(pkTexturing);
    ASSERT_TRUE(pkTexturing->GetBaseMap()) << "StageEditor/MountainCloud.dds";
    NiPixelData *pkCloud = Load(pkTexturing->GetBaseTexture());
    ASSERT_TRUE(pkCloud);
    // DXT5 stores graded alpha, which the soft edge checked below depends on.
    EXPECT_EQ(pkCloud->GetPixelFormat(), NiPixelLayout::DXT5);
    NiPixelDataPtr spRgba = NiPictureConverter::GetPictureConverter()->ConvertPixels(pkCloud, NiPixelLayout::RGBA32, nullptr, false);
    ASSERT_TRUE(spRgba);
    // Clear at the edge, dense in the middle, with shades between.
    const ui32x uiWidth = spRgba->GetWidth();
    auto Alpha = [&](ui32x _uiX, ui32x _uiY) { return spRgba->GetPixels()[(size_t(_uiY) * uiWidth + _uiX) * 4 + 3]; };
    EXPECT_EQ(Alpha(0, 0), 0);
    EXPECT_GT(Alpha(uiWidth / 2, uiWidth / 2), 128);
    // Halfway from the edge to the middle the alpha must be a true intermediate value, so a puff
    // with a hard outline fails.
    EXPECT_GT(Alpha(uiWidth / 4, uiWidth / 2), 0);
    EXPECT_LT(Alpha(uiWidth / 4, uiWidth / 2), 255);
}

TEST_F(LandscapeTexturesTest, TheTerrainCarriesTheDetailGrainAndTheConeLoads)
{
    auto poLandscape = fn_poMake(320.0f, 16);
    // Fills the list of terrain properties that the next lines read.
    poLandscape->fnCreateGeometry();
    ASSERT_FALSE(poLandscape->m_vecTerrainProperties.empty());
    auto *pkTexturing = NiDynamicCast<NiTexturingProperty>(poLandscape->m_vecTerrainProperties[0].GetRaw());
    ASSERT_TRUE(pkTexturing);
    ASSERT_TRUE(pkTexturing->GetDetailMap()) << "StageEditor/detail1024.dds";
    // The grain uses the second set of texture coordinates and wraps, so it can repeat across the
    // terrain on its own scale, apart from the base texture.
    EXPECT_EQ(pkTexturing->GetDetailMap()->GetTextureIndex(), 1u);
    EXPECT_EQ(pkTexturing->GetDetailMap()->GetClampMode(), NiTexturingProperty::WRAP_S_WRAP_T);
    NiPixelData *pkDetail = Load(pkTexturing->GetDetailMap()->GetTexture());
    ASSERT_TRUE(pkDetail);
    EXPECT_EQ(pkDetail->GetPixelFormat(), NiPixelLayout::DXT1);
    // A full chain of nine levels starts at 256 texels, whatever the number in the file's name.
    EXPECT_EQ(pkDetail->GetNumMipmapLevels(), 9u);
    // Grey around the middle, so that the detail stage keeps the colour on average.
    NiPixelDataPtr spRgba =
        NiPictureConverter::GetPictureConverter()->ConvertPixels(pkDetail, NiPixelLayout::RGBA32, nullptr, false);
    ASSERT_TRUE(spRgba);
    f64x fSum = 0.0;
    ui8x ucMin = 255, ucMax = 0;
    const size_t uiTexels = size_t(spRgba->GetWidth()) * spRgba->GetHeight();
    // Covers the top level alone and reads just the red byte, taking it for the grey value.
    for (size_t i = 0; i < uiTexels; i++)
    {
        const ui8x ucGrey = spRgba->GetPixels()[i * 4];
        fSum += ucGrey;
        ucMin = std::min(ucMin, ucGrey);
        ucMax = std::max(ucMax, ucGrey);
    }
    // The detail stage multiplies by twice the texel, so 128 of 255 comes to about 1 and leaves
    // the colour as it was. The mean may range from 116 to 140, while the darkest and brightest
    // texels must go beyond 110 and 146, which a plain grey picture would not.
    EXPECT_NEAR(fSum / f64x(uiTexels), 128.0, 12.0);
    EXPECT_LT(ucMin, 110);
    EXPECT_GT(ucMax, 146);

    // The stream stays in scope to the end of the test, as the cone is used through a plain
    // pointer that holds no reference.
    NiStream kStream;
    ASSERT_TRUE(kStream.Load((Content() + "/StageEditor/cone.nif").c_str()));
    NiNode *pkCone = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkCone);
    EXPECT_TRUE(NiIsKindOf<NiGeometry>(pkCone->GetAt(0)));
}
