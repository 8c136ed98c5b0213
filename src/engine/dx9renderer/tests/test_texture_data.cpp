// Texture renderer data: source textures from pixel data and direct file loads, fallback
// images, skipped levels, static textures, DXT level copies, rendered textures and the texture
// manager.
#include "RendererTest.h"
#include "engine/main/NiRenderedTexture.h"
#include "engine/main/NiSourceCubeMap.h"
#include "platform/Plat_Debug.h"
#include "platform/d3d9/D3DX9.h"
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{

// An RGBA32 image whose levels are each filled with one byte value (level i with _pucValues[i]).
NiPixelData *MakeImage(ui32x _uiWidth, ui32x _uiHeight, ui32x _uiLevels, const ui8x *_pucValues)
{
    // No reference is taken here; the texture or cube map face that the caller hands the image to
    // becomes its holder.
    NiPixelData *pkData = new NiPixelData(_uiWidth, _uiHeight, NiPixelLayout::RGBA32, _uiLevels);
    // Level i reads _pucValues[i], so the array needs at least _uiLevels entries. With every byte
    // of a level equal, all four channels match and the channel order of the device format cannot
    // upset a comparison: 0x40 reads back as 0x404040 either way.
    for (ui32x ui = 0; ui < _uiLevels; ui++)
        std::memset(pkData->GetPixels(ui), _pucValues[ui], pkData->GetSizeInBytes(ui));
    return pkData;
}

// The first texel of a level as 0xAARRGGBB.
ui32x FirstTexel(IDirect3DBaseTexture9 *_pkTexture, ui32x _uiLevel)
{
    // The cast is unchecked, so only 2D textures may come in here; cube maps go through
    // FirstCubeTexel.
    auto *pkTexture = static_cast<IDirect3DTexture9 *>(_pkTexture);
    D3DLOCKED_RECT kLocked;
    // A failed lock gives a marker value. Masked to its colour bits it is 0xADBEEF, which equals
    // none of the colours the tests look for, so the failure shows up in the comparison.
    if (FAILED(pkTexture->LockRect(_uiLevel, &kLocked, nullptr, D3DLOCK_READONLY)))
        return 0xDEADBEEF;
    ui32x ui;
    // Four bytes are copied whatever the format, so the result means something only for 32-bit
    // formats.
    std::memcpy(&ui, kLocked.pBits, 4);
    pkTexture->UnlockRect(_uiLevel);
    return ui;
}

// Fixture that gives each test a renderer, a scratch directory and a record of the debug messages.
// The helpers reach the renderer data behind an engine texture and write small DDS files for the
// load tests.
class TextureDataTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be asked for
        // here before a renderer is created.
        if (IsSkipped())
            return;
        ASSERT_NE(Create(Params()), nullptr) << NiDX9Renderer::GetLastErrorString();
        // The process id in the name keeps test processes that run side by side out of each
        // other's files.
        m_kDir = std::filesystem::temp_directory_path() / ("zv_texdata_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_kDir);
        // The hook is installed after the renderer exists, so messages from this first creation
        // are not recorded. It captures this and must not outlive the fixture.
        Plat_fn_vSetDebugOutputHook([this](const char *_pc) { m_kMessages.push_back(_pc); });
    }
    void TearDown() override
    {
        // The hook goes first, because it writes into a member of this object.
        Plat_fn_vSetDebugOutputHook(nullptr);
        // The path is still empty when SetUp was skipped or stopped before naming the directory.
        if (!m_kDir.empty())
            std::filesystem::remove_all(m_kDir);
        // The skip level belongs to the renderer class, not to one renderer, so a value left by
        // one test would reach the next one.
        NiDX9Renderer::SetMipmapSkipLevel(0);
        RendererTest::TearDown();
    }
    // Gives null both for a texture without renderer data and for data of another kind, so callers
    // check the result before using it.
    NiDX9SourceTextureData *Data(NiTexture *_pkTexture) { return dynamic_cast<NiDX9SourceTextureData *>(_pkTexture->GetRendererData()); }
    // A 4 x 4 texture of one colour written as a DDS file.
    std::string WriteDds(const char *_pcName, ui32x _uiColor)
    {
        IDirect3DTexture9 *pkTexture = nullptr;
        // EXPECT is used throughout because ASSERT returns without a value and does not compile in
        // a function that returns a string.
        EXPECT_EQ(m_spRenderer->GetD3DDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pkTexture, nullptr), D3D_OK);
        D3DLOCKED_RECT kLocked;
        EXPECT_EQ(pkTexture->LockRect(0, &kLocked, nullptr, 0), D3D_OK);
        // Rows are stepped by the locked pitch, which may be larger than the 16 bytes of four
        // texels. Row 2, texel 3 lies at 2 * Pitch + 12.
        for (ui32x uiRow = 0; uiRow < 4; uiRow++)
        {
            for (ui32x ui = 0; ui < 4; ui++)
                std::memcpy(static_cast<ui8x *>(kLocked.pBits) + uiRow * kLocked.Pitch + 4 * ui, &_uiColor, 4);
        }
        pkTexture->UnlockRect(0);
        std::string kPath = (m_kDir / _pcName).string();
        EXPECT_EQ(D3DXSaveTextureToFileA(kPath.c_str(), D3DXIFF_DDS, pkTexture, nullptr), D3D_OK);
        pkTexture->Release();
        return kPath;
    }

    // Empty until SetUp has named the directory; TearDown takes that as the sign that there is
    // nothing to remove.
    std::filesystem::path m_kDir;
    // Debug messages in the order they came, each copied into a string of its own, so they stay
    // readable after the hook call returns.
    std::vector<std::string> m_kMessages;
};

} // namespace

// Each image must end up as a D3D texture, either its own or a fallback. Of the three sizes only
// 100 x 100 is not a power of two, and it is the one that must fall back; 1 x 1 is the smallest
// size there is.
TEST_F(TextureDataTest, SourceImagesBecomeTexturesOfTheirSizeOrShowAFallback)
{
    // Only the first entry is read, since every image here has a single level.
    const ui8x aucValues[9] = {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};
    struct Case
    {
        ui32x m_uiWidth, m_uiHeight;
        bool m_bFallback;
    } akCases[] = {{256, 128, false}, {100, 100, true}, {1, 1, false}};
    for (const Case &rk : akCases)
    {
        NiSourceTexturePtr spTexture = NiSourceTexture::Create(MakeImage(rk.m_uiWidth, rk.m_uiHeight, 1, aucValues));
        ASSERT_NE(spTexture, nullptr);
        NiDX9SourceTextureData *pkData = Data(spTexture);
        ASSERT_NE(pkData, nullptr);
        EXPECT_EQ(pkData->GetFallback(), rk.m_bFallback);
        // A fallback is a real texture on the device as well, so this holds for all three cases.
        ASSERT_TRUE(pkData->HasD3DTexture());
        D3DSURFACE_DESC kDesc;
        ASSERT_EQ(static_cast<IDirect3DTexture9 *>(pkData->GetD3DTexture())->GetLevelDesc(0, &kDesc), D3D_OK);
        NiPixelDataPtr spFallback = NiTexture::GetFallbackImage(spTexture, NiRenderer::FALLBACK_BAD_SIZE);
        // The expected width is that of the image really uploaded: 256 and 1 for the good sizes,
        // the fallback image's own width for the 100 x 100 case.
        ui32x uiWidth = rk.m_bFallback ? spFallback->GetWidth() : rk.m_uiWidth;
        EXPECT_EQ(kDesc.Width, uiWidth);
        // The engine texture reports the size of what is shown, not the size that was asked for.
        EXPECT_EQ(spTexture->GetWidth(), uiWidth);
        if (!rk.m_bFallback)
        {
            // The mask drops the alpha byte, so only the colour has to survive the choice of
            // device format.
            EXPECT_EQ(FirstTexel(pkData->GetD3DTexture(), 0) & 0xFFFFFF, 0x404040u);
        }
    }
    // No image at all: the fallback of a missing image.
    NiSourceTexturePtr spMissing = NiSourceTexture::Create((m_kDir / "missing.tga").string().c_str());
    // A file that is not there still yields a texture object with renderer data, so callers need
    // no null check for it.
    ASSERT_NE(spMissing, nullptr);
    ASSERT_NE(Data(spMissing), nullptr);
    EXPECT_TRUE(Data(spMissing)->GetFallback());
}

// With one level skipped, the 128 x 128 level of a 256 x 256 image becomes the top level on the
// device.
TEST_F(TextureDataTest, SkippedLevelsAreNotUploaded)
{
    // Set before the texture is made, because Create already builds the renderer data, as the Data
    // calls straight after it rely on.
    ASSERT_TRUE(NiDX9Renderer::SetMipmapSkipLevel(1));
    // Level 0 has a value of its own, 0x10, that must not turn up on the device. Level 1 is 0x80
    // and the rest are 0x20, so a shift by one level can be told from none or two.
    const ui8x aucValues[9] = {0x10, 0x80, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    NiTextureFormatPrefs kPrefs;
    kPrefs.m_eMipMapped = NiTextureFormatPrefs::YES;
    NiSourceTexturePtr spTexture = NiSourceTexture::Create(MakeImage(256, 256, 9, aucValues), kPrefs);
    NiDX9SourceTextureData *pkData = Data(spTexture);
    ASSERT_NE(pkData, nullptr);
    ASSERT_TRUE(pkData->HasD3DTexture());
    EXPECT_EQ(pkData->GetSkippedLevels(), 1u);
    auto *pkD3D = static_cast<IDirect3DTexture9 *>(pkData->GetD3DTexture());
    // A full chain from 256 down to 1 has 9 levels; leaving out the first gives 8.
    EXPECT_EQ(pkD3D->GetLevelCount(), 8u);
    D3DSURFACE_DESC kDesc;
    ASSERT_EQ(pkD3D->GetLevelDesc(0, &kDesc), D3D_OK);
    EXPECT_EQ(kDesc.Width, 128u);
    // Device level 0 holds image level 1, and device level 1 holds image level 2.
    EXPECT_EQ(FirstTexel(pkD3D, 0) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(FirstTexel(pkD3D, 1) & 0xFFFFFF, 0x202020u);
    // A single-level image has nothing to skip.
    NiSourceTexturePtr spSingle = NiSourceTexture::Create(MakeImage(8, 8, 1, aucValues));
    // The skip level is still 1 at this point, yet the only level there is must be kept.
    EXPECT_EQ(Data(spSingle)->GetSkippedLevels(), 0u);
}

// Changes to the pixels reach the device only if the texture is not static and the image was
// marked as changed. The test takes away one condition at a time.
TEST_F(TextureDataTest, AStaticTextureIsUploadedOnce)
{
    const ui8x aucValues[1] = {0x30};
    // The plain pointer is kept to change the pixels later; the texture holds the image for as
    // long as the test needs it.
    NiPixelData *pkImage = MakeImage(4, 4, 1, aucValues);
    NiSourceTexturePtr spTexture = NiSourceTexture::Create(pkImage);
    spTexture->SetStatic(true);
    NiDX9TextureManager *pkManager = m_spRenderer->GetTextureManager();
    bool bChanged, bMipmapped;
    IDirect3DBaseTexture9 *pkD3D = pkManager->PrepareTextureForRendering(spTexture, bChanged, bMipmapped);
    ASSERT_NE(pkD3D, nullptr);
    // Create has already made the data, so preparing the texture finds it in place and reports no
    // change.
    EXPECT_FALSE(bChanged);
    EXPECT_FALSE(bMipmapped);
    std::memset(pkImage->GetPixels(0), 0x90, pkImage->GetSizeInBytes(0));
    // Both the bytes and the revision are new now. The static flag alone keeps the next call from
    // uploading them.
    pkImage->MarkAsChanged();
    pkManager->PrepareTextureForRendering(spTexture, bChanged, bMipmapped);
    EXPECT_EQ(FirstTexel(pkD3D, 0) & 0xFFFFFF, 0x303030u);
    spTexture->SetStatic(false);
    // The change marked while the texture was static is picked up now. It goes into the same D3D
    // texture, so pointers to it stay good.
    EXPECT_EQ(pkManager->PrepareTextureForRendering(spTexture, bChanged, bMipmapped), pkD3D);
    EXPECT_EQ(FirstTexel(pkD3D, 0) & 0xFFFFFF, 0x909090u);
    // Without a revision change nothing is uploaded again.
    std::memset(pkImage->GetPixels(0), 0x50, pkImage->GetSizeInBytes(0));
    pkManager->PrepareTextureForRendering(spTexture, bChanged, bMipmapped);
    EXPECT_EQ(FirstTexel(pkD3D, 0) & 0xFFFFFF, 0x909090u);
}

// DXT1 stores 4 x 4 texels in one block of 8 bytes, and a smaller level still takes a whole block.
// Counting 2 x 2 texels at 4 bits each would give only 2 bytes.
TEST_F(TextureDataTest, ADxt1LevelOfWidthTwoCopiesFourQuarterRowsOfTwoBytes)
{
    NiPixelDataPtr spImage = new NiPixelData(2, 2, NiPixelLayout::DXT1, 1);
    ASSERT_EQ(spImage->GetSizeInBytes(0), 8u);
    // The bytes run from 0xA0 to 0xA7 without a repeat, so a part that is missing or in the wrong
    // place shows in the comparison.
    for (ui32x ui = 0; ui < 8; ui++)
        spImage->GetPixels(0)[ui] = ui8x(0xA0 + ui);
    // A DXT texture needs a top level whose sides are multiples of 4, so the 2 x 2 level has to be
    // reached as level 1 of a larger one.
    IDirect3DTexture9 *pkTexture = nullptr;
    // The 2 x 2 level of a 4 x 4 texture.
    ASSERT_EQ(m_spRenderer->GetD3DDevice()->CreateTexture(4, 4, 2, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &pkTexture, nullptr), D3D_OK);
    IDirect3DSurface9 *pkSurface = nullptr;
    ASSERT_EQ(pkTexture->GetSurfaceLevel(1, &pkSurface), D3D_OK);
    EXPECT_TRUE(NiDX9TextureData::CopyLevel(spImage, 0, pkSurface, "Test"));
    D3DLOCKED_RECT kLocked;
    ASSERT_EQ(pkSurface->LockRect(&kLocked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The level is a single block, so the 8 bytes lie together and the pitch plays no part.
    EXPECT_EQ(std::memcmp(kLocked.pBits, spImage->GetPixels(0), 8), 0);
    pkSurface->UnlockRect();
    // GetSurfaceLevel added a reference of its own, which has to be given back besides that of the
    // texture.
    pkSurface->Release();
    pkTexture->Release();
}

// The last argument of Create asks for a direct load. Where that is not possible the engine's
// readers are tried, and where these fail too a fallback image is shown.
TEST_F(TextureDataTest, DirectLoadsTakeBmpTgaAndDdsOfAnyCase)
{
    // The extension is in capitals on purpose: the direct path must not depend on its case.
    std::string kUpper = WriteDds("upper.DDS", 0xFF336699u);
    NiSourceTexturePtr spTexture = NiSourceTexture::Create(kUpper.c_str(), NiTextureFormatPrefs(), true);
    ASSERT_NE(spTexture, nullptr);
    NiDX9SourceTextureData *pkData = Data(spTexture);
    ASSERT_NE(pkData, nullptr);
    EXPECT_FALSE(pkData->GetFallback());
    EXPECT_EQ(spTexture->GetPixelData(), nullptr); // D3DX read the file, not the engine
    EXPECT_EQ(spTexture->GetWidth(), 4u);
    EXPECT_EQ(pkData->GetPixelFormat()->GetD3DFormat(), D3DFMT_A8R8G8B8);
    // Alpha is compared here too, since the file and the texture are both A8R8G8B8 and nothing may
    // be lost between them.
    EXPECT_EQ(FirstTexel(pkData->GetD3DTexture(), 0), 0xFF336699u);
    EXPECT_EQ(m_spRenderer->GetTextureManager()->GetFormatKind(spTexture), 5u);

    // A ".png" is never loaded directly: the engine's readers take it (here: nothing there).
    NiSourceTexturePtr spPng = NiSourceTexture::Create((m_kDir / "none.png").string().c_str(), NiTextureFormatPrefs(), true);
    // Data must exist even though neither path finds a file; the fallback image is behind it.
    ASSERT_NE(Data(spPng), nullptr);
    EXPECT_TRUE(Data(spPng)->GetFallback());

    // A damaged ".dds" fails in D3DX, the engine's readers fail too: a fallback image.
    std::string kBad = (m_kDir / "bad.dds").string();
    {
        // The inner scope closes the stream, so the bytes are on disk before the load starts. The
        // first four are the true DDS signature, and only what follows is nonsense.
        std::ofstream kOut(kBad, std::ios::binary);
        kOut << "DDS |not really a surface";
    }
    NiSourceTexturePtr spBad = NiSourceTexture::Create(kBad.c_str(), NiTextureFormatPrefs(), true);
    ASSERT_NE(Data(spBad), nullptr);
    EXPECT_TRUE(Data(spBad)->GetFallback());
    EXPECT_TRUE(Data(spBad)->HasD3DTexture());
}

// Pixel layout and alpha preference together choose the format of a render target texture.
TEST_F(TextureDataTest, RenderedTexturesPickTheirFormatFromThePreferences)
{
    // At 32 bits the alpha preference decides between A8R8G8B8 and X8R8G8B8. At 16 bits R5G6B5 is
    // expected although alpha is 1, so there the layout decides.
    struct Case
    {
        ui32x m_uiLayout, m_uiAlpha;
        D3DFORMAT m_eFormat;
    } akCases[] = {
        {NiTextureFormatPrefs::HIGH_COLOR_16, 1, D3DFMT_R5G6B5},
        {NiTextureFormatPrefs::TRUE_COLOR_32, 1, D3DFMT_A8R8G8B8},
        {NiTextureFormatPrefs::TRUE_COLOR_32, 0, D3DFMT_X8R8G8B8},
    };
    for (const Case &rk : akCases)
    {
        NiTextureFormatPrefs kPrefs;
        kPrefs.m_ePixelLayout = rk.m_uiLayout;
        kPrefs.m_eAlphaFmt = rk.m_uiAlpha;
        NiRenderedTexturePtr spTexture = NiRenderedTexture::Create(32, 16, m_spRenderer, kPrefs);
        ASSERT_NE(spTexture, nullptr);
        auto *pkData = dynamic_cast<NiDX9RenderedTextureData *>(spTexture->GetRendererData());
        ASSERT_NE(pkData, nullptr);
        EXPECT_EQ(pkData->GetPixelFormat()->GetD3DFormat(), rk.m_eFormat);
        ASSERT_NE(pkData->GetRenderTarget(), nullptr);
        EXPECT_EQ(pkData->GetRenderTarget()->GetWidth(), 32u);
        bool bChanged, bMipmapped;
        // There is no image to upload for a rendered texture; preparing it just hands out the D3D
        // texture its data already owns.
        EXPECT_EQ(m_spRenderer->GetTextureManager()->PrepareTextureForRendering(spTexture, bChanged, bMipmapped), pkData->GetD3DTexture());
        EXPECT_TRUE(m_spRenderer->GetTextureManager()->PrecacheTexture(spTexture));
    }
}

// The target is cleared to blue and then its upper half to red, so a picture stored upside down
// would swap the two colours.
TEST_F(TextureDataTest, ARenderedTextureDrawnIntoReadsBackUpright)
{
    NiRenderedTexturePtr spTexture = NiRenderedTexture::Create(16, 16, m_spRenderer);
    ASSERT_NE(spTexture, nullptr);
    // From here on ClearBuffer works on the texture instead of the back buffer.
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(spTexture));
    m_spRenderer->SetBackgroundColor(NiColor(0.0f, 0.0f, 1.0f));
    m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_BACKBUFFER);
    m_spRenderer->SetBackgroundColor(NiColor(1.0f, 0.0f, 0.0f));
    // The rectangle is left, right, top, bottom in fractions of the target, with 1 at the top
    // edge. From 1.0 to 0.5 of 16 rows are rows 0 to 7 of the surface, so row 2 is red and row 13
    // stays blue.
    NiRendererRect kTop = {0.0f, 1.0f, 1.0f, 0.5f};
    m_spRenderer->ClearBuffer(&kTop, NiRenderer::CLEAR_BACKBUFFER);
    D3D9_SImage kImage;
    ASSERT_TRUE(D3D9_fn_bReadSurface(m_spRenderer->GetCurrentRenderTarget()->GetColorSurface(), kImage));
    EXPECT_EQ(kImage.m_fn_uiAt(8, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(kImage.m_fn_uiAt(8, 13) & 0xFFFFFF, 0x0000FFu);
    // The texture goes while it is the target: the back buffer is current again.
    spTexture = nullptr;
    EXPECT_EQ(m_spRenderer->GetCurrentRenderTarget(), m_spRenderer->GetDefaultRenderTarget());
}

TEST_F(TextureDataTest, TheManagerMakesDataOnlyForSourceTextures)
{
    const ui8x aucValues[1] = {0x77};
    NiSourceTexturePtr spTexture = NiSourceTexture::Create(MakeImage(4, 4, 1, aucValues));
    // Drops the data Create made, so the manager has to make it anew when the texture is prepared.
    spTexture->SetRendererData(nullptr);
    // Both start as the opposite of what is expected, which shows that the call writes them.
    bool bChanged = false, bMipmapped = true;
    EXPECT_NE(m_spRenderer->GetTextureManager()->PrepareTextureForRendering(spTexture, bChanged, bMipmapped), nullptr);
    // New data counts as a change, unlike in the static texture test, where the data was already
    // there.
    EXPECT_TRUE(bChanged);
    EXPECT_FALSE(bMipmapped);
    EXPECT_EQ(m_spRenderer->GetTextureManager()->PrepareTextureForRendering(nullptr, bChanged, bMipmapped), nullptr);
    EXPECT_TRUE(m_spRenderer->PurgeAllTextures());
    EXPECT_EQ(spTexture->GetRendererData(), nullptr);
    // The purge has just left the texture without data, and still a kind has to come back.
    EXPECT_NE(m_spRenderer->GetTextureManager()->GetFormatKind(spTexture), ui32x(NiDX9PixelFormat::TEX_KIND_NONE));
    EXPECT_TRUE(m_spRenderer->PrecacheTexture(spTexture));
}

// Each case checks one texel that the copy must reach and one just outside it that must keep the
// background.
TEST_F(TextureDataTest, BltSourcesAreCopiedIntoTheCurrentTargetAndClippedToIt)
{
    // An 8 x 8 image: red, alpha opaque.
    NiPixelData *pkImage = new NiPixelData(8, 8, NiPixelLayout::RGBA32, 1);
    for (ui32x ui = 0; ui < 64; ui++)
    {
        // Bytes in memory order R, G, B, A; read back as 0xAARRGGBB the colour is 0xFF0000.
        const ui8x aucRed[4] = {0xFF, 0x00, 0x00, 0xFF};
        std::memcpy(pkImage->GetPixels(0) + 4 * ui, aucRed, 4);
    }
    NiPointer<NiBltSource> spSource = new NiBltSource(pkImage);
    NiRenderedTexturePtr spTexture = NiRenderedTexture::Create(16, 16, m_spRenderer);
    ASSERT_NE(spTexture, nullptr);
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(spTexture));
    m_spRenderer->SetBackgroundColor(NiColor(0.0f, 0.0f, 1.0f));
    m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_BACKBUFFER);

    // Without m_bRect a null rectangle is passed, meaning the whole image. The 2 x 2 part placed
    // at (10, 0) covers columns 10 to 11, so (11, 1) is red and (12, 1) blue. The image placed at
    // (12, 12) would reach to 19, but only 12 to 15 exist.
    struct Case
    {
        bool m_bRect;
        NiRendererRect m_kRect;
        ui32x m_uiX, m_uiY;
        ui32x m_uiInX, m_uiInY, m_uiOutX, m_uiOutY;
    } akCases[] = {
        {false, {}, 0, 0, 7, 7, 8, 8},           // the whole image
        {true, {0, 2, 0, 2}, 10, 0, 11, 1, 12, 1}, // a 2 x 2 part of it
        {false, {}, 12, 12, 15, 15, 11, 11},      // sticks out of the 16 x 16 target: clipped
    };
    // Fetched once, as the target stays the same throughout the loop; no reference is added, so
    // none is released.
    IDirect3DSurface9 *pkColor = m_spRenderer->GetCurrentRenderTarget()->GetColorSurface();
    for (const Case &rk : akCases)
    {
        // Back to blue for every case, or the red of the case before could pass for a new copy.
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_BACKBUFFER);
        m_spRenderer->CopyBltSource(spSource, rk.m_bRect ? &rk.m_kRect : nullptr, rk.m_uiX, rk.m_uiY);
        D3D9_SImage kImage;
        ASSERT_TRUE(D3D9_fn_bReadSurface(pkColor, kImage));
        EXPECT_EQ(kImage.m_fn_uiAt(rk.m_uiInX, rk.m_uiInY) & 0xFFFFFF, 0xFF0000u) << rk.m_uiX;
        EXPECT_EQ(kImage.m_fn_uiAt(rk.m_uiOutX, rk.m_uiOutY) & 0xFFFFFF, 0x0000FFu) << rk.m_uiX;
    }
    ASSERT_NE(dynamic_cast<NiDX9BltSourceData *>(spSource->GetRendererData()), nullptr);
    EXPECT_EQ(spSource->GetWidth(), 8u);
    // Placed beyond the target, nothing is copied.
    m_spRenderer->CopyBltSource(spSource, nullptr, 40, 40);
    // A blt source without an image gets no data.
    NiPointer<NiBltSource> spEmpty = new NiBltSource((m_kDir / "none.tga").string().c_str());
    // The file does not exist, so the copy has nothing to draw and must leave the source without
    // data.
    m_spRenderer->CopyBltSource(spEmpty, nullptr, 0, 0);
    EXPECT_EQ(spEmpty->GetRendererData(), nullptr);
    // The texture stops being the target while it is still alive, before the smart pointer lets go
    // of it at the end of the scope.
    m_spRenderer->SetRenderTarget(nullptr);
}

TEST_F(TextureDataTest, ADirect3DTextureMadeOnTheDeviceIsWrapped)
{
    IDirect3DTexture9 *pkD3D = nullptr;
    // Two levels, so that the wrapped texture counts as mipmapped below; width and height differ,
    // so that a swap would show.
    ASSERT_EQ(m_spRenderer->GetD3DDevice()->CreateTexture(8, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pkD3D, nullptr), D3D_OK);
    NiPointer<NiDX9Direct3DTexture> spTexture = NiDX9Direct3DTexture::Create(m_spRenderer);
    EXPECT_EQ(spTexture->GetFormatPreferences().m_eAlphaFmt, 3u);
    ASSERT_NE(NiDX9Direct3DTextureData::Create(spTexture, m_spRenderer, pkD3D), nullptr);
    pkD3D->Release(); // the data holds its own reference
    EXPECT_EQ(spTexture->GetWidth(), 8u);
    EXPECT_EQ(spTexture->GetHeight(), 4u);
    bool bChanged, bMipmapped;
    // The very texture passed in must come back, not a copy of it.
    EXPECT_EQ(m_spRenderer->GetTextureManager()->PrepareTextureForRendering(spTexture, bChanged, bMipmapped), pkD3D);
    EXPECT_TRUE(bMipmapped);
    EXPECT_EQ(m_spRenderer->GetTextureManager()->GetFormatKind(spTexture), 5u);
    // Without a D3D texture there is nothing to wrap, and the result is null.
    EXPECT_EQ(NiDX9Direct3DTextureData::Create(spTexture, m_spRenderer, nullptr), nullptr);
}

namespace
{
// Counterpart of FirstTexel for level 0 of one cube face. If the lock fails, the low byte of the
// marker is 0xEF, which is none of the exact values compared with.
ui32x FirstCubeTexel(IDirect3DBaseTexture9 *_pkTexture, ui32x _uiFace)
{
    auto *pkCube = static_cast<IDirect3DCubeTexture9 *>(_pkTexture);
    D3DLOCKED_RECT kLocked;
    if (FAILED(pkCube->LockRect(D3DCUBEMAP_FACES(_uiFace), 0, &kLocked, nullptr, D3DLOCK_READONLY)))
        return 0xDEADBEEF;
    ui32x ui;
    std::memcpy(&ui, kLocked.pBits, 4);
    pkCube->UnlockRect(D3DCUBEMAP_FACES(_uiFace), 0);
    return ui;
}

// Makes a cube map with 16 x 16 faces, except that face _uiOddFace gets the size _uiOddSize. An
// index beyond the last face, such as 9, matches none and makes them all alike.
NiSourceCubeMap *MakeCube(ui32x _uiOddFace, ui32x _uiOddSize)
{
    NiSourceCubeMap *pkCube = new NiSourceCubeMap;
    for (ui32x uiFace = 0; uiFace < NiSourceCubeMap::FACE_COUNT; uiFace++)
    {
        // Face 0 is filled with 0x10, face 1 with 0x20 and so on up to 0x60 for face 5, so each
        // face can be told from the others.
        const ui8x aucValue[1] = {ui8x(0x10 * (uiFace + 1))};
        ui32x uiSize = uiFace == _uiOddFace ? _uiOddSize : 16;
        pkCube->SetFacePixelData(uiFace, MakeImage(uiSize, uiSize, 1, aucValue));
    }
    return pkCube;
}
} // namespace

TEST_F(TextureDataTest, CubeMapsUploadSixFacesOrShowFallbacksOnAllOfThem)
{
    NiSourceCubeMapPtr spCube = MakeCube(9, 0);
    // MakeCube builds the object directly, so its renderer data has to be asked for.
    ASSERT_TRUE(m_spRenderer->CreateSourceCubeMapRendererData(spCube));
    auto *pkData = dynamic_cast<NiDX9SourceCubeMapData *>(spCube->GetRendererData());
    ASSERT_NE(pkData, nullptr);
    EXPECT_FALSE(pkData->GetFallback());
    EXPECT_EQ(pkData->GetWidth(), 16u);
    // Checked first, because FirstCubeTexel casts to a cube texture without a test of its own.
    ASSERT_EQ(pkData->GetD3DTexture()->GetType(), D3DRTYPE_CUBETEXTURE);
    for (ui32x uiFace = 0; uiFace < 6; uiFace++)
        EXPECT_EQ(FirstCubeTexel(pkData->GetD3DTexture(), uiFace) & 0xFF, 0x10u * (uiFace + 1)) << uiFace;

    // A changed face of a cube map that is not static is uploaded again when it is prepared.
    spCube->SetStatic(false);
    NiPixelData *pkFace = spCube->GetFacePixelData(1);
    std::memset(pkFace->GetPixels(0), 0xEE, pkFace->GetSizeInBytes(0));
    // Only face 1 is marked; face 2 must still read 0x30 after the next prepare.
    pkFace->MarkAsChanged();
    bool bChanged, bMipmapped;
    EXPECT_EQ(m_spRenderer->GetTextureManager()->PrepareTextureForRendering(spCube, bChanged, bMipmapped), pkData->GetD3DTexture());
    EXPECT_EQ(FirstCubeTexel(pkData->GetD3DTexture(), 1) & 0xFF, 0xEEu);
    EXPECT_EQ(FirstCubeTexel(pkData->GetD3DTexture(), 2) & 0xFF, 0x30u);

    // Face 3 of another size: every face shows a fallback image.
    NiSourceCubeMapPtr spOdd = MakeCube(3, 8);
    // Faces of different sizes are not a failure: data is made, only with fallback images in it.
    ASSERT_TRUE(m_spRenderer->CreateSourceCubeMapRendererData(spOdd));
    auto *pkOdd = dynamic_cast<NiDX9SourceCubeMapData *>(spOdd->GetRendererData());
    ASSERT_NE(pkOdd, nullptr);
    EXPECT_TRUE(pkOdd->GetFallback());
    NiPixelDataPtr spFallback = NiTexture::GetFallbackImage(spOdd, NiRenderer::FALLBACK_CUBEFACES_DIFFER);
    EXPECT_EQ(pkOdd->GetWidth(), spFallback->GetWidth());
    // Face 0 has a good image of its own, 0x10, and must still give way to the fallback.
    EXPECT_NE(FirstCubeTexel(pkOdd->GetD3DTexture(), 0) & 0xFF, 0x10u);
}

// When the device has no cube format there is no fallback to show either, so creation fails and
// leaves a message.
TEST_F(TextureDataTest, WithoutCubeFormatsACubeMapGetsNoData)
{
    // A copy of the preset is changed: every format loses its cube use and keeps the others.
    D3D9_SProfile kProfile = D3D9_fn_roPreset("sm3");
    for (D3D9_SFormatRule &rkRule : kProfile.m_oFormats)
        rkRule.m_uiUses &= ~ui32x(D3D9_USE_CUBE);
    UseProfile(kProfile);
    // The renderer from SetUp was made with the earlier profile, so another one has to be created
    // to meet the changed formats.
    ASSERT_NE(Create(Params()), nullptr);
    NiSourceCubeMapPtr spCube = MakeCube(9, 0);
    EXPECT_FALSE(m_spRenderer->CreateSourceCubeMapRendererData(spCube));
    EXPECT_EQ(spCube->GetRendererData(), nullptr);
    // Has to stop the test when nothing was recorded, since back() on an empty vector is
    // undefined.
    ASSERT_FALSE(m_kMessages.empty());
    EXPECT_EQ(m_kMessages.back(), "NiDX9SourceCubeMapData::Create> No Cube Map texture formats supported\n");
}
