// Textures on the recording renderer: creation and refusals against the global list, sizes,
// fallback images, the stream forms (old fields and pixel layouts), round trips, sharing
// through the texture palette and the search path, cube maps, and loading in the background.
#include "RecordingRenderer.h"
#include "TestTextures.h"
#include "engine/main/NiDefaultTexturePalette.h"
#include "engine/main/NiRenderedCubeMap.h"
#include "engine/main/NiRenderedTexture.h"
#include "engine/main/NiSourceCubeMap.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/system/NiFile.h"
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Tests that call UseRenderer get a recording renderer; the others run without one, and textures
// are then created with nobody to refuse them or to build renderer data.
class TextureTest : public NifTest
{
protected:
    // The renderer is let go before the base class takes down the rest of the fixture.
    void TearDown() override
    {
        m_spRenderer = nullptr;
        NifTest::TearDown();
    }
    // Making the renderer is enough for NiSourceTexture::Create to reach it, although that call is
    // given no renderer. A second call replaces the renderer, so a reference from an earlier call
    // must not be used after it.
    RecordingRenderer &UseRenderer()
    {
        m_spRenderer = new RecordingRenderer;
        return static_cast<RecordingRenderer &>(*m_spRenderer);
    }
    NiRendererPtr m_spRenderer;
};

// The NiSourceTexture fields after the named part, in the 10.2.0.0 layout.
NifBytes &TextureFields(NifBytes &_rk, ui8x _ucExternal, const char *_pcName, ui32x _uiPixels, ui32x _uiLayout,
                        ui8x _ucLoadDirectly = 0)
{
    // After the link come the three format preferences (layout, then 2 and 3, the defaults for mip
    // maps and alpha), the static flag and the load-directly flag. The readers of older versions
    // lack some of these, so their tests write the fields by hand.
    return _rk.U8(_ucExternal).Str(_pcName).U32(_uiPixels).U32(_uiLayout).U32(2).U32(3).U8(1).U8(_ucLoadDirectly);
}

// Builds a scene of _uiCount textures that all name the same file, each one a root. Two or more of
// them show whether the loader shares a texture within one stream.
std::string fn_kTextureFile(ui32x _uiCount, const char *_pcName)
{
    NifBytes k(NifVersion(10, 2, 0, 0));
    // One class name in the table, and a type index of 0 for each object.
    k.Header(_uiCount).Tables({"NiSourceTexture"}, std::vector<ui16x>(_uiCount, 0));
    std::vector<ui32x> kRoots;
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        k.Object("NiSourceTexture").Named(nullptr, {});
        TextureFields(k, 1, _pcName, NiStream::NULL_LINK, 6);
        kRoots.push_back(ui);
    }
    return k.Roots(kRoots).Bytes();
}
} // namespace

// ---------------------------------------------------------------------------------------
// Creation, refusals and the global list

TEST_F(TextureTest, RefusedTexturesAreNullAndLeaveTheGlobalListAsItWas)
{
    // One pixel data object serves both the refused texture and the kept one, so a refusal must
    // not harm its source.
    NiPixelDataPtr spPixels = MakePixels(4, 2);
    const char *apcFaces[6] = {"f0.dds", "f1.dds", "f2.dds", "f3.dds", "f4.dds", "f5.dds"};
    struct Case
    {
        const char *m_pcWhat;
        const char *m_pcFailing; // the renderer creation that refuses, or null
        // The renderer is passed in at the call because each row gets a new one. Source textures
        // ignore the argument and find the renderer themselves.
        std::function<NiTexture *(NiRenderer *)> m_fnCreate;
    } akCases[] = {
        {"file the renderer cannot use", "CreateSourceTextureRendererData",
         [](NiRenderer *) { return NiSourceTexture::Create("textures/unusable.dds"); }},
        {"pixel data the renderer refuses", "CreateSourceTextureRendererData",
         [&](NiRenderer *) { return NiSourceTexture::Create(spPixels); }},
        {"cube map the renderer refuses", "CreateSourceCubeMapRendererData",
         [&](NiRenderer *pk) { return NiSourceCubeMap::Create(apcFaces, pk); }},
        {"render target the renderer refuses", "CreateRenderedTextureRendererData",
         [](NiRenderer *pk) { return NiRenderedTexture::Create(256, 256, pk); }},
        {"render target of 300 x 256", nullptr, [](NiRenderer *pk) { return NiRenderedTexture::Create(300, 256, pk); }},
        {"render target of 256 x 0", nullptr, [](NiRenderer *pk) { return NiRenderedTexture::Create(256, 0, pk); }},
        {"render target without a renderer", nullptr, [](NiRenderer *) { return NiRenderedTexture::Create(256, 256, nullptr); }},
        {"rendered cube map the renderer refuses", "CreateRenderedCubeMapRendererData",
         [](NiRenderer *pk) { return NiRenderedCubeMap::Create(64, pk); }},
        {"rendered cube map of edge 48", nullptr, [](NiRenderer *pk) { return NiRenderedCubeMap::Create(48, pk); }},
        {"rendered cube map of edge 0", nullptr, [](NiRenderer *pk) { return NiRenderedCubeMap::Create(0, pk); }},
        {"rendered cube map without a renderer", nullptr, [](NiRenderer *) { return NiRenderedCubeMap::Create(64, nullptr); }},
    };
    // Made before any renderer exists, so nothing can refuse it. It stays in the global list
    // through all the rows, and a refused texture that was unlinked badly would disturb it.
    NiSourceTexturePtr spKept = NiSourceTexture::Create(spPixels);
    ASSERT_NE(spKept, nullptr);
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        // A new renderer for each row starts with an empty call record and without the refusal
        // asked for by the row before.
        RecordingRenderer &rkRenderer = UseRenderer();
        if (rk.m_pcFailing)
            rkRenderer.FailCreation(rk.m_pcFailing);
        std::vector<NiTexture *> kBefore = ListedTextures();
        EXPECT_EQ(rk.m_fnCreate(m_spRenderer), nullptr);
        EXPECT_EQ(ListedTextures(), kBefore);
        // A refusal by the renderer leaves exactly one recorded call. A size of 0, a size that is
        // no power of two (300, 48) or a missing renderer is turned away earlier, so those rows
        // expect no call.
        std::vector<RecordingRenderer::Call> kExpected;
        if (rk.m_pcFailing)
            kExpected.push_back({rk.m_pcFailing, nullptr});
        // Counts and names are compared, not whole records: the refused texture is gone, so its
        // address cannot be known here. The assertion also guards the read of element 0.
        ASSERT_EQ(rkRenderer.m_kCalls.size(), kExpected.size());
        if (rk.m_pcFailing)
        {
            EXPECT_EQ(rkRenderer.m_kCalls[0].m_kName, rk.m_pcFailing);
        }
    }
}

// Follows two textures from creation to release and compares the whole global list at each stage,
// order included.
TEST_F(TextureTest, CreatedTexturesJoinTheListWithRendererData)
{
    RecordingRenderer &rkRenderer = UseRenderer();
    std::vector<NiTexture *> kBefore = ListedTextures();
    NiSourceTexturePtr spSource = NiSourceTexture::Create(MakePixels(8, 4));
    ASSERT_NE(spSource, nullptr);
    NiRenderedTexturePtr spTarget = NiRenderedTexture::Create(64, 32, m_spRenderer);
    ASSERT_NE(spTarget, nullptr);
    // New textures join at the tail, so the expected list is the old one with the two added in
    // order of creation.
    std::vector<NiTexture *> kAfter = kBefore;
    kAfter.push_back(spSource);
    kAfter.push_back(spTarget);
    EXPECT_EQ(ListedTextures(), kAfter);
    EXPECT_EQ(rkRenderer.m_kCalls, (std::vector<RecordingRenderer::Call>{{"CreateSourceTextureRendererData", spSource.GetRaw()},
                                                                           {"CreateRenderedTextureRendererData", spTarget.GetRaw()}}));
    ASSERT_NE(spSource->GetRendererData(), nullptr);
    // The link runs both ways: the texture holds its renderer data, and the data points back to
    // its texture.
    EXPECT_EQ(spSource->GetRendererData()->GetTexture(), spSource.GetRaw());
    EXPECT_EQ(spSource->GetWidth(), 8u);
    EXPECT_EQ(spTarget->GetWidth(), 64u);
    EXPECT_EQ(spTarget->GetHeight(), 32u);
    // The preferences were not given, so these are the defaults: 6, 2 and 3, the same numbers
    // TextureFields writes.
    EXPECT_EQ(spSource->GetFormatPreferences().m_ePixelLayout, 6u);
    EXPECT_EQ(spSource->GetFormatPreferences().m_eMipMapped, 2u);
    EXPECT_EQ(spSource->GetFormatPreferences().m_eAlphaFmt, 3u);
    EXPECT_TRUE(spSource->GetStatic());
    EXPECT_FALSE(spSource->GetLoadDirectly());
    // Dropping a texture unlinks it; dropping the tail repairs the tail.
    spSource = nullptr;
    // The source stood before the target, so its release has to join the target to what came
    // before. Releasing the target afterwards covers the tail.
    std::vector<NiTexture *> kOnlyTarget = kBefore;
    kOnlyTarget.push_back(spTarget);
    EXPECT_EQ(ListedTextures(), kOnlyTarget);
    spTarget = nullptr;
    EXPECT_EQ(ListedTextures(), kBefore);
}

// Shows the order of precedence: renderer data first, then pixel data, and 0 when there is
// neither.
TEST_F(TextureTest, SizesComeFromRendererDataThenPixelData)
{
    NiSourceTexturePtr spNothing = NiSourceTexture::Create("textures/none.dds");
    ASSERT_NE(spNothing, nullptr); // no renderer: nothing to refuse
    EXPECT_EQ(spNothing->GetWidth(), 0u);
    EXPECT_EQ(spNothing->GetHeight(), 0u);
    EXPECT_STREQ(spNothing->GetFilename(), "textures/none.dds");
    // Without a search path the platform name is simply the given name.
    EXPECT_STREQ(spNothing->GetPlatformFilename(), "textures/none.dds");
    NiSourceTexturePtr spPixels = NiSourceTexture::Create(MakePixels(16, 8));
    EXPECT_EQ(spPixels->GetWidth(), 16u);
    EXPECT_EQ(spPixels->GetHeight(), 8u);
    EXPECT_EQ(spPixels->GetFilename(), nullptr);
    // The 2 x 1 contradicts the pixel data's 16 x 8 on purpose, so the answer shows which source
    // was asked.
    spPixels->SetRendererData(new NiTexture::RendererData(spPixels, 2, 1));
    EXPECT_EQ(spPixels->GetWidth(), 2u);
    EXPECT_EQ(spPixels->GetHeight(), 1u);
    spPixels->ReleasePixelData();
    EXPECT_EQ(spPixels->GetPixelData(), nullptr);
}

// Reading is lazy without a renderer and immediate with one, and both ways are run on the same
// file.
TEST_F(TextureTest, LoadFromFileReadsThePlatformFileOnce)
{
    std::string kPath = TextureTestDir() + "load_once.nif";
    WriteNifImage(kPath, 4, 4, 7);
    NiSourceTexturePtr spTexture = NiSourceTexture::Create(kPath.c_str());
    ASSERT_NE(spTexture, nullptr);
    // Without a renderer, Create stores the name and does not read the file.
    EXPECT_EQ(spTexture->GetPixelData(), nullptr);
    spTexture->LoadFromFile();
    ASSERT_NE(spTexture->GetPixelData(), nullptr);
    EXPECT_TRUE(spTexture->GetPixelData()->IsEqual(MakePixels(4, 4, 7)));
    // The address is kept to show that the second LoadFromFile neither reads the file again nor
    // replaces the pixels.
    NiPixelData *pkFirst = spTexture->GetPixelData();
    spTexture->LoadFromFile();
    EXPECT_EQ(spTexture->GetPixelData(), pkFirst);

    // On the recording renderer the image is read as the texture is created.
    RecordingRenderer &rkRenderer = UseRenderer();
    NiSourceTexturePtr spRendered = NiSourceTexture::Create(kPath.c_str());
    ASSERT_NE(spRendered, nullptr);
    // One creation call, and the width of 4 below can come only from the image in the file.
    EXPECT_EQ(rkRenderer.m_kCalls.size(), 1u);
    EXPECT_EQ(spRendered->GetWidth(), 4u);
}

// ---------------------------------------------------------------------------------------
// Fallback images

TEST_F(TextureTest, FallbackImagesAreCachedCheckers)
{
    // Codes without the high bit, such as 0 and 5, give no image, and neither does 0x80000007. For
    // the others the table holds two colours as red, green and blue, each channel 0 or 1 and
    // multiplied by 255 below.
    struct Case
    {
        ui32x m_uiCode;
        bool m_bImage;
        ui8x m_aucFirst[3];
        ui8x m_aucSecond[3];
    } akCases[] = {
        {0, false, {}, {}},
        {5, false, {}, {}},
        {0x80000000u, true, {1, 0, 1}, {1, 0, 1}},
        {0x80000001u, true, {0, 0, 1}, {1, 1, 0}},
        {0x80000002u, true, {0, 1, 0}, {1, 0, 0}},
        {0x80000003u, true, {0, 1, 1}, {1, 1, 0}},
        {NiRenderer::FALLBACK_NO_CONVERTIBLE_FORMAT, true, {1, 0, 0}, {1, 1, 0}},
        {NiRenderer::FALLBACK_NO_IMAGE, true, {1, 0, 1}, {1, 0, 1}},
        {NiRenderer::FALLBACK_BAD_SIZE, true, {0, 1, 1}, {0, 1, 1}},
        {0x80000007u, false, {}, {}},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_uiCode);
        NiPixelData *pkImage = NiTexture::GetFallbackImage(nullptr, rk.m_uiCode);
        if (!rk.m_bImage)
        {
            EXPECT_EQ(pkImage, nullptr);
            continue;
        }
        ASSERT_NE(pkImage, nullptr);
        // The same code returns the same object, so callers share the image and the cache keeps
        // it.
        EXPECT_EQ(NiTexture::GetFallbackImage(nullptr, rk.m_uiCode), pkImage);
        EXPECT_EQ(pkImage->GetPixelFormat(), NiPixelLayout::RGBA32);
        ASSERT_EQ(pkImage->GetWidth(), 8u);
        ASSERT_EQ(pkImage->GetHeight(), 8u);
        for (ui32x uiY = 0; uiY < 8; uiY++)
        {
            for (ui32x uiX = 0; uiX < 8; uiX++)
            {
                const ui8x *puc = pkImage->GetPixel(uiX, uiY);
                // The 8 x 8 image is a checker of four 4 x 4 squares. Pixel (0, 0) and pixel (7,
                // 7) lie on the same side of 4 in both directions and have the first colour; (7,
                // 0) does not and has the second.
                const ui8x *pucColor = (uiX < 4) == (uiY < 4) ? rk.m_aucFirst : rk.m_aucSecond;
                for (ui32x uiC = 0; uiC < 3; uiC++)
                    ASSERT_EQ(puc[uiC], pucColor[uiC] * 255) << uiX << "," << uiY;
                ASSERT_EQ(puc[3], 255);
            }
        }
    }

    // A new format releases the cached images and draws under its masks.
    NiPixelDataPtr spOld = NiTexture::GetFallbackImage(nullptr, 0x80000004u);
    // spOld keeps the earlier image alive past the release, so its address cannot be given to the
    // new image and the inequality below means something.
    NiTexture::SetFallbackImageFormat(NiPixelLayout::RGB24);
    NiPixelData *pkNew = NiTexture::GetFallbackImage(nullptr, 0x80000004u);
    ASSERT_NE(pkNew, nullptr);
    EXPECT_NE(pkNew, spOld.GetRaw());
    EXPECT_EQ(pkNew->GetPixelFormat(), NiPixelLayout::RGB24);
    // Red without green at (0, 0) is the first colour; the green at (7, 0) belongs to the second.
    // Both come out right in three bytes a pixel as well.
    EXPECT_EQ(pkNew->GetPixel(0, 0)[0], 255);
    EXPECT_EQ(pkNew->GetPixel(0, 0)[1], 0);
    EXPECT_EQ(pkNew->GetPixel(7, 0)[1], 255);
    // A format that cannot hold a drawn pixel gives no image.
    NiTexture::SetFallbackImageFormat(NiPixelLayout::DXT1);
    EXPECT_EQ(NiTexture::GetFallbackImage(nullptr, 0x80000004u), nullptr);
    // The format is shared by the whole program, so it is put back for the tests that follow.
    NiTexture::SetFallbackImageFormat(NiPixelLayout::RGBA32);

    // The function is replaceable; null puts the built-in one back.
    NiTexture::SetFallbackImageFunction([](NiTexture *, ui32x) -> NiPixelData * { return nullptr; });
    EXPECT_EQ(NiTexture::GetFallbackImage(nullptr, 0x80000004u), nullptr);
    // This too is shared state, and the built-in function has to be back before another test asks
    // for an image.
    NiTexture::SetFallbackImageFunction(nullptr);
    EXPECT_NE(NiTexture::GetFallbackImage(nullptr, 0x80000004u), nullptr);
}

// ---------------------------------------------------------------------------------------
// Stream forms

TEST_F(TextureTest, OldTextureFieldsAndPixelLayouts)
{
    struct Case
    {
        const char *m_pcWhat;
        ui32x m_uiVersion;
        std::function<void(NifBytes &)> m_fnFields;
        const char *m_pcFileName;
        // What the loader must arrive at, which for some rows is not the number in the file.
        ui32x m_uiLayout;
        bool m_bLoadDirectly;
    } akCases[] = {
        {"5.0.0.0, layout 5 becomes the default", NifVersion(5, 0, 0, 0),
         [](NifBytes &k) { k.U8(1).Str("a.dds").U32(5).U32(2).U32(3).U8(1); }, "a.dds", 6, false},
        {"3.3.0.12, layout 5 becomes the default", NifVersion(3, 3, 0, 12),
         [](NifBytes &k) { k.U8(1).Str("a.dds").U32(5).U32(2).U32(3).U8(1); }, "a.dds", 6, false},
        {"3.3.0.12, layout 4 stays", NifVersion(3, 3, 0, 12),
         [](NifBytes &k) { k.U8(1).Str("a.dds").U32(4).U32(2).U32(3).U8(1); }, "a.dds", 4, false},
        {"3.3.0.11, layout 4 becomes the default", NifVersion(3, 3, 0, 11),
         [](NifBytes &k) { k.U8(1).Str("a.dds").U32(4).U32(2).U32(3).U8(1); }, "a.dds", 6, false},
        {"3.3.0.11, layout 5 stays", NifVersion(3, 3, 0, 11),
         [](NifBytes &k) { k.U8(1).Str("a.dds").U32(5).U32(2).U32(3).U8(1); }, "a.dds", 5, false},
        {"5.0.0.1, layout 5 stays", NifVersion(5, 0, 0, 1),
         [](NifBytes &k) { k.U8(1).Str("a.dds").U32(5).U32(2).U32(3).U8(1); }, "a.dds", 5, false},
        {"10.0.1.3, internal without pixel data: no link", NifVersion(10, 0, 1, 3),
         [](NifBytes &k) { k.U8(0).U8(0).U32(1).U32(2).U32(3).U8(1); }, nullptr, 1, false},
        {"10.0.1.3, internal with a pixel-data link", NifVersion(10, 0, 1, 3),
         [](NifBytes &k) { k.U8(0).U8(1).U32(NiStream::NULL_LINK).U32(1).U32(2).U32(3).U8(1); }, nullptr, 1, false},
        {"10.0.1.4, always a name and a link", NifVersion(10, 0, 1, 4),
         [](NifBytes &k) { k.U8(1).Str("b.tga").U32(NiStream::NULL_LINK).U32(2).U32(2).U32(3).U8(1); }, "b.tga", 2, false},
        {"10.1.0.102, no load-directly flag", NifVersion(10, 1, 0, 102),
         [](NifBytes &k) { k.U8(1).Str("b.tga").U32(NiStream::NULL_LINK).U32(2).U32(2).U32(3).U8(1); }, "b.tga", 2, false},
        {"10.1.0.103, the load-directly flag", NifVersion(10, 1, 0, 103),
         [](NifBytes &k) { k.U8(1).Str("b.tga").U32(NiStream::NULL_LINK).U32(2).U32(2).U32(3).U8(1).U8(1); }, "b.tga", 2, true},
        {"10.2.0.0, layout 5 stays", NifVersion(10, 2, 0, 0),
         [](NifBytes &k) { TextureFields(k, 1, "c.dds", NiStream::NULL_LINK, 5); }, "c.dds", 5, false},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NifBytes k(rk.m_uiVersion);
        k.Header(1).Tables({"NiSourceTexture"}, {0});
        k.Object("NiSourceTexture").Named("old", {});
        rk.m_fnFields(k);
        k.Roots({0});
        NifDumpSeed(std::string("texture_old_") + std::to_string(rk.m_uiVersion) + "_" + std::to_string(rk.m_uiLayout) + ".nif", k.Bytes());
        NiStream kStream;
        NiObjectPtr spLoaded = LoadFirst(kStream, k.Bytes());
        NiSourceTexture *pkTexture = NiDynamicCast<NiSourceTexture>(spLoaded);
        ASSERT_NE(pkTexture, nullptr) << kStream.GetLastErrorMessage();
        // An internal texture of the old form has no name, and a null pointer must not go to the
        // string comparison.
        if (rk.m_pcFileName)
        {
            EXPECT_STREQ(pkTexture->GetFilename(), rk.m_pcFileName);
        }
        else
        {
            EXPECT_EQ(pkTexture->GetFilename(), nullptr);
        }
        EXPECT_EQ(pkTexture->GetFormatPreferences().m_ePixelLayout, rk.m_uiLayout);
        EXPECT_EQ(pkTexture->GetLoadDirectly(), rk.m_bLoadDirectly);
        EXPECT_TRUE(pkTexture->GetStatic());
        // One byte short fails instead of reading past the end.
        NiStream kShort;
        EXPECT_EQ(LoadFirst(kShort, k.Bytes().substr(0, k.Bytes().size() - 5)), nullptr);
    }
}

// Covers four kinds: a texture by name, one with its pixels inside, a cube map with face pixels
// and a cube map by names alone. Each is saved, loaded, compared and saved again.
TEST_F(TextureTest, TexturesAndCubeMapsRoundTripByteForByte)
{
    NiSourceTexturePtr spExternal = NiSourceTexture::Create("textures\\missing_wood.dds", NiTextureFormatPrefs(), true);
    spExternal->SetName("wood");
    spExternal->SetStatic(false);
    // These preferences differ from the defaults, so a loader that left them unset would be
    // caught.
    NiTextureFormatPrefs kPrefs;
    kPrefs.m_ePixelLayout = NiTextureFormatPrefs::PALETTIZED_4;
    kPrefs.m_eMipMapped = NiTextureFormatPrefs::YES;
    kPrefs.m_eAlphaFmt = NiTextureFormatPrefs::SMOOTH;
    NiSourceTexturePtr spInline = NiSourceTexture::Create(MakePixels(4, 4, 3), kPrefs);
    // The last face has no name, which takes a null string through the stream and lets the test
    // below see a null file name.
    const char *apcFaces[6] = {"px.dds", "nx.dds", "py.dds", "ny.dds", "pz.dds", nullptr};
    NiSourceCubeMapPtr spCube = NiSourceCubeMap::Create(apcFaces, nullptr);
    spCube->SetName("sky");
    // Faces start at pixel values 0, 10, up to 50, so two swapped faces would not compare equal.
    for (ui32x ui = 0; ui < 6; ui++)
        spCube->SetFacePixelData(ui, MakePixels(2, 2, ui8x(ui * 10)));
    NiSourceCubeMapPtr spExternalCube = NiSourceCubeMap::Create(apcFaces, nullptr, kPrefs);

    // Cube maps are source textures, so one list of base pointers holds all four. The class is
    // checked through the RTTI, since a cube map loaded as a plain texture would be wrong.
    for (NiSourceTexture *pk : std::vector<NiSourceTexture *>{spExternal, spInline, spCube, spExternalCube})
    {
        SCOPED_TRACE(pk->GetClassName());
        std::string kFirst = SaveBytes({pk});
        NifDumpSeed(std::string("texture_") + pk->GetClassName() + "_" + std::to_string(pk->GetPixelData() != nullptr) + ".nif",
                    kFirst);
        NiStream kStream;
        NiObjectPtr spLoaded = LoadFirst(kStream, kFirst);
        ASSERT_NE(spLoaded, nullptr) << kStream.GetLastErrorMessage();
        EXPECT_EQ(spLoaded->GetRTTI(), pk->GetRTTI());
        EXPECT_TRUE(pk->IsEqual(spLoaded));
        EXPECT_EQ(SaveBytes({spLoaded}), kFirst);
        // A default object differs.
        NiObjectPtr spDefault = NiStream::CreateByClassName(pk->GetClassName());
        // Guards the test itself: an IsEqual that accepted everything would pass the comparison
        // above but not this one.
        EXPECT_FALSE(pk->IsEqual(spDefault));
        // Cloning shares a texture instead of copying it.
        EXPECT_EQ(NiObjectPtr(pk->Clone()).GetRaw(), pk);
    }
    // A new stream for the cube map, kept in scope because pkCube is a raw pointer.
    NiStream kStream;
    NiSourceCubeMap *pkCube = NiDynamicCast<NiSourceCubeMap>(LoadFirst(kStream, SaveBytes({spCube})));
    ASSERT_NE(pkCube, nullptr);
    // The inherited names and pixel data mirror the current face.
    EXPECT_STREQ(pkCube->GetFilename(), "px.dds");
    EXPECT_EQ(pkCube->GetPixelData(), pkCube->GetFacePixelData(0));
    // Selecting a face moves the inherited name and pixel data along with it, so code that knows
    // only NiSourceTexture sees the current face.
    pkCube->SelectFace(3);
    EXPECT_STREQ(pkCube->GetFilename(), "ny.dds");
    EXPECT_EQ(pkCube->GetPixelData(), pkCube->GetFacePixelData(3));
    pkCube->SelectFace(5);
    EXPECT_EQ(pkCube->GetFilename(), nullptr);
    // Faces run from 0 to 5. An index of 6 is ignored and face 5 stays current.
    pkCube->SelectFace(6);
    EXPECT_EQ(pkCube->GetCurrentFace(), 5u);
    // Releasing clears the faces as well as the mirrored pointer; one left behind would keep
    // pixels alive or point at a face no longer held.
    pkCube->ReleasePixelData();
    EXPECT_EQ(pkCube->GetFacePixelData(5), nullptr);
    EXPECT_EQ(pkCube->GetPixelData(), nullptr);
}

// Both files are complete and their links lie within the object list; what is wrong is the class
// of the linked object. The load must fail as a whole, with the error for a damaged file.
TEST_F(TextureTest, BadTextureInputFailsTheLoad)
{
    // A pixel-data link to an object of another class.
    {
        NifBytes k(NifVersion(10, 2, 0, 0));
        k.Header(2).Tables({"NiSourceTexture", "TestNamed"}, {0, 1});
        k.Object("NiSourceTexture").Named(nullptr, {});
        // Internal, without a name, linked to object 1, which is a TestNamed and not pixel data.
        TextureFields(k, 0, nullptr, 1, 6);
        k.Object("TestNamed").Named("not pixels", {});
        k.Roots({0});
        NifDumpSeed("texture_bad_pixel_link.nif", k.Bytes());
        NiStream kStream;
        EXPECT_EQ(LoadFirst(kStream, k.Bytes()), nullptr);
        EXPECT_EQ(kStream.GetLastError(), ui32x(NiStream::DAMAGED_FILE));
    }
    // A cube face linked to an object of another class.
    {
        NifBytes k(NifVersion(10, 2, 0, 0));
        k.Header(2).Tables({"NiSourceCubeMap", "TestNamed"}, {0, 1});
        k.Object("NiSourceCubeMap").Named(nullptr, {}).U8(0);
        for (int i = 0; i < 6; i++)
            k.Str(nullptr);
        // Face 0 has no pixels, face 1 links to the TestNamed, and the four links after it
        // complete the six. Putting the bad link second shows that the check is made for later
        // faces too.
        k.U32(NiStream::NULL_LINK).U32(1);
        for (int i = 0; i < 4; i++)
            k.U32(NiStream::NULL_LINK);
        // A cube map ends with its static flag; unlike the plain texture's fields, no
        // load-directly byte follows.
        k.U32(6).U32(2).U32(3).U8(1);
        k.Object("TestNamed").Named("not pixels", {});
        k.Roots({0});
        NiStream kStream;
        EXPECT_EQ(LoadFirst(kStream, k.Bytes()), nullptr);
        EXPECT_EQ(kStream.GetLastError(), ui32x(NiStream::DAMAGED_FILE));
    }
}

// A name from a file may be of any length, while the search joins it to folders to make candidate
// paths. Such names have to load and keep their full text.
TEST_F(TextureTest, LongNamesNeverOverflowTheCandidateBuffers)
{
    // One name is a single part of 304 characters. The other has 507, with two folders of 250, so
    // the folder part alone is long as well.
    std::string kLong = std::string(300, 'n') + ".dds";
    std::string kDeep = std::string(250, 'd') + "\\" + std::string(250, 'e') + "\\x.dds";
    for (const std::string &rkName : {kLong, kDeep})
    {
        NiStream kStream;
        NiSourceTexture *pkTexture = NiDynamicCast<NiSourceTexture>(LoadFirst(kStream, fn_kTextureFile(1, rkName.c_str())));
        ASSERT_NE(pkTexture, nullptr);
        // Found nowhere: the platform name made from the name stays.
        EXPECT_EQ(pkTexture->GetPlatformFilename(), rkName);

        // The same name again on all six faces of a cube map, whose faces are searched for one by
        // one.
        NifBytes k(NifVersion(10, 2, 0, 0));
        k.Header(1).Tables({"NiSourceCubeMap"}, {0});
        k.Object("NiSourceCubeMap").Named(nullptr, {}).U8(1);
        for (int i = 0; i < 6; i++)
            k.Str(rkName.c_str());
        for (int i = 0; i < 6; i++)
            k.U32(NiStream::NULL_LINK);
        k.U32(6).U32(2).U32(3).U8(1);
        k.Roots({0});
        NifDumpSeed("cube_long_names_" + std::to_string(rkName.size()) + ".nif", k.Bytes());
        NiStream kCubeStream;
        NiSourceCubeMap *pkCube = NiDynamicCast<NiSourceCubeMap>(LoadFirst(kCubeStream, k.Bytes()));
        ASSERT_NE(pkCube, nullptr);
        // Compared as text, in full, so a name cut short would fail.
        EXPECT_EQ(pkCube->GetFacePlatformFilename(3), rkName);
        EXPECT_EQ(pkCube->GetFacePixelData(3), nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// Sharing through the palette and the search path

TEST_F(TextureTest, TwoScenesNamingOneTextureShareItThroughOneTable)
{
    // The renderer has to exist before the loads, since its record shows how often texture data
    // was built.
    RecordingRenderer &rkRenderer = UseRenderer();
    std::string kDir = TextureTestDir("shared/");
    // Called for the folder alone; the path it returns is not needed.
    TextureTestDir("shared/Textures/");
    WriteNifImage(kDir + "Textures/wood.nif", 4, 2, 9);
    // The scenes name the file as the game's files do: relative to the scene, with '\'.
    std::string kScene = fn_kTextureFile(2, "Textures\\wood.nif");
    NifDumpSeed("texture_shared_name.nif", kScene);
    for (const char *pcName : {"a.nif", "b.nif"})
    {
        // The temporary stream closes the file at the end of the statement, so the scene is
        // complete on disk before it is loaded.
        std::ofstream(kDir + pcName, std::ios::binary) << kScene;
    }

    NiDefaultTexturePalettePtr spTable = new NiDefaultTexturePalette;
    NiStream kFirst, kSecond;
    // The table has to be set before the load, because sharing is decided while the textures are
    // read.
    kFirst.SetTextureTable(spTable);
    kSecond.SetTextureTable(spTable);
    EXPECT_EQ(kFirst.GetTextureTable(), spTable.GetRaw());
    ASSERT_TRUE(kFirst.Load((kDir + "a.nif").c_str())) << kFirst.GetLastErrorMessage();
    ASSERT_TRUE(kSecond.Load((kDir + "b.nif").c_str())) << kSecond.GetLastErrorMessage();
    ASSERT_EQ(kFirst.GetRootObjectCount(), 2u);
    ASSERT_EQ(kSecond.GetRootObjectCount(), 2u);
    NiSourceTexture *pkTexture = NiDynamicCast<NiSourceTexture>(kFirst.GetRootObjectAt(0));
    ASSERT_NE(pkTexture, nullptr);
    // One object for both names of one file and for both scenes.
    EXPECT_EQ(kFirst.GetRootObjectAt(1), pkTexture);
    // Four texture blocks in two files come down to one object. The comparison is by address, as
    // equal contents would not prove sharing.
    EXPECT_EQ(kSecond.GetRootObjectAt(0), pkTexture);
    EXPECT_EQ(kSecond.GetRootObjectAt(1), pkTexture);
    EXPECT_EQ(spTable->GetCount(), 1u);
    // Found beside the scene through the search path: the platform name is that place.
    EXPECT_STREQ(pkTexture->GetFilename(), "Textures\\wood.nif");
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the platform name begins with the scene's folder.
    EXPECT_EQ(std::string(pkTexture->GetPlatformFilename()).rfind(kDir, 0), 0u) << pkTexture->GetPlatformFilename();
    EXPECT_TRUE(NiFile::Access(pkTexture->GetPlatformFilename(), NiFile::READ_ONLY));
    // The renderer built its data once, for the texture that stayed, reading the image.
    ui32x uiBuilt = 0;
    for (const RecordingRenderer::Call &rk : rkRenderer.m_kCalls)
    {
        // Counting by name leaves other renderer calls out. A texture block that turned out to be
        // a duplicate must not have had renderer data built for it.
        if (rk.m_kName == "CreateSourceTextureRendererData")
        {
            uiBuilt++;
            EXPECT_EQ(rk.m_pvObject, pkTexture);
        }
    }
    EXPECT_EQ(uiBuilt, 1u);
    EXPECT_EQ(pkTexture->GetWidth(), 4u);
    ASSERT_NE(pkTexture->GetPixelData(), nullptr);
    EXPECT_TRUE(pkTexture->GetPixelData()->IsEqual(MakePixels(4, 2, 9)));

    // Streams with tables of their own make a texture each.
    NiStream kOwnA, kOwnB;
    ASSERT_TRUE(kOwnA.Load((kDir + "a.nif").c_str()));
    ASSERT_TRUE(kOwnB.Load((kDir + "b.nif").c_str()));
    // Sharing goes as far as the table: two textures across these streams, but still one inside
    // each, as the next line shows.
    EXPECT_NE(kOwnA.GetRootObjectAt(0), kOwnB.GetRootObjectAt(0));
    EXPECT_EQ(kOwnA.GetRootObjectAt(0), kOwnA.GetRootObjectAt(1));

    // A file found nowhere keeps the platform name made from its name and is not shared.
    NiStream kMissing;
    kMissing.SetTextureTable(spTable);
    // Each call makes its own temporary string with the same contents. Both live until the end of
    // the statement, so the pointer holds good during the load.
    ASSERT_TRUE(kMissing.Load(fn_kTextureFile(2, "Textures\\nowhere.dds").data(), ui32x(fn_kTextureFile(2, "Textures\\nowhere.dds").size())));
    NiSourceTexture *pkMissing = NiDynamicCast<NiSourceTexture>(kMissing.GetRootObjectAt(0));
    ASSERT_NE(pkMissing, nullptr);
    EXPECT_STREQ(pkMissing->GetPlatformFilename(), "Textures\\nowhere.dds");
    // Sharing depends on a file being found, so the two blocks stay two objects even though their
    // names are the same.
    EXPECT_NE(kMissing.GetRootObjectAt(1), pkMissing);
    EXPECT_EQ(pkMissing->GetWidth(), 0u);
}

// The palette has two places to look: its own map, where case counts, and on request the global
// texture list, where it does not.
TEST_F(TextureTest, PaletteLookupsAndTheGlobalListSearch)
{
    NiDefaultTexturePalettePtr spPalette = new NiDefaultTexturePalette;
    EXPECT_FALSE(spPalette->GetSearchGlobalTextureList());
    // Both textures join the global list when they are created, spWood first. They are not in the
    // palette's map, so the first lookup finds nothing while the global search is off.
    NiSourceTexturePtr spWood = NiSourceTexture::Create("Data\\Wood.DDS");
    NiSourceTexturePtr spOther = NiSourceTexture::Create("data\\wood.dds");
    EXPECT_EQ(spPalette->GetTexture("data\\wood.dds", nullptr), nullptr);
    spPalette->SetTexture("data\\wood.dds", spOther);
    EXPECT_EQ(spPalette->GetTexture("data\\wood.dds", nullptr), spOther.GetRaw());
    EXPECT_EQ(spPalette->GetTexture("Data\\Wood.dds", nullptr), nullptr); // the map is case-sensitive
    spPalette->SetSearchGlobalTextureList(true);
    // The list search ignores case and passes over the texture to skip.
    EXPECT_EQ(spPalette->GetTexture("DATA\\WOOD.DDS", nullptr), spWood.GetRaw());
    // Skipping matters to a texture that looks for another of its own name: it is in the list
    // itself and would otherwise find itself.
    EXPECT_EQ(spPalette->GetTexture("DATA\\WOOD.DDS", spWood), spOther.GetRaw());
    EXPECT_EQ(spPalette->GetTexture("data\\stone.dds", nullptr), nullptr);
    // The same key is set again, so the entry is replaced and the count stays 1. Textures found
    // through the list were not added to the map either.
    spPalette->SetTexture("data\\wood.dds", spWood);
    EXPECT_EQ(spPalette->GetCount(), 1u);
    // The palette has given up its reference to the replaced texture, which leaves the one held by
    // spOther.
    EXPECT_EQ(spOther->GetRefCount(), 1u);
}

TEST_F(TextureTest, ExternalCubeFacesAreFoundAndRead)
{
    // With a renderer the face images are read during the load; the pixel checks below rely on it.
    UseRenderer();
    std::string kDir = TextureTestDir("cube/");
    // Each face file starts at another pixel value, so a face that got its neighbour's image is
    // noticed.
    for (ui32x ui = 0; ui < 6; ui++)
        WriteNifImage(kDir + "face" + std::to_string(ui) + ".nif", 2, 2, ui8x(ui));
    NifBytes k(NifVersion(10, 2, 0, 0));
    k.Header(1).Tables({"NiSourceCubeMap"}, {0});
    k.Object("NiSourceCubeMap").Named("sky", {}).U8(1);
    for (ui32x ui = 0; ui < 6; ui++)
        k.Str(("face" + std::to_string(ui) + ".nif").c_str());
    // No links to pixel data: what the faces hold afterwards must come from the files.
    for (int i = 0; i < 6; i++)
        k.U32(NiStream::NULL_LINK);
    k.U32(6).U32(2).U32(3).U8(0);
    k.Roots({0});
    std::ofstream(kDir + "sky.nif", std::ios::binary) << k.Bytes();
    NiStream kStream;
    ASSERT_TRUE(kStream.Load((kDir + "sky.nif").c_str())) << kStream.GetLastErrorMessage();
    NiSourceCubeMap *pkCube = NiDynamicCast<NiSourceCubeMap>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkCube, nullptr);
    for (ui32x ui = 0; ui < 6; ui++)
    {
        SCOPED_TRACE(ui);
        // The file carries bare names; the folder in front is that of the scene, added by the
        // search.
        EXPECT_EQ(std::string(pkCube->GetFacePlatformFilename(ui)), kDir + "face" + std::to_string(ui) + ".nif");
        ASSERT_NE(pkCube->GetFacePixelData(ui), nullptr);
        EXPECT_TRUE(pkCube->GetFacePixelData(ui)->IsEqual(MakePixels(2, 2, ui8x(ui))));
    }
    EXPECT_FALSE(pkCube->GetStatic());
    // The inherited pointer has to follow the current face after a load from files too, not just
    // after SelectFace.
    EXPECT_EQ(pkCube->GetPixelData(), pkCube->GetFacePixelData(pkCube->GetCurrentFace()));
    EXPECT_NE(pkCube->GetRendererData(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Threads

TEST_F(TextureTest, BackgroundLoadCreatesTexturesWhileTheMainThreadDoes)
{
    // Both threads create textures against this one renderer and enter them in the same global
    // list.
    UseRenderer();
    std::string kDir = TextureTestDir("background/");
    WriteNifImage(kDir + "shared.nif", 2, 2);
    // Textures found and shared (their stand-ins die on the loader's thread), textures found
    // nowhere, and textures of pixel data.
    const ui32x uiCount = 60;
    NifBytes k(NifVersion(10, 2, 0, 0));
    std::vector<ui16x> kTypes;
    // Objects repeat in threes: a texture by name, a texture of pixel data, and the pixel data it
    // links to. Of 60 objects, 40 are textures and 20 are pixel data.
    for (ui32x ui = 0; ui < uiCount; ui++)
        kTypes.push_back(ui % 3 == 2 ? 1 : 0);
    k.Header(uiCount).Tables({"NiSourceTexture", "NiPixelData"}, kTypes);
    std::vector<ui32x> kRoots;
    // A block of pixel data is obtained by saving one object and cutting its bytes out of the
    // file, so its layout need not be written by hand.
    NiStream kPixelSaver;
    kPixelSaver.InsertObject(MakePixels(2, 2));
    char *pcPixels = nullptr;
    ui32x uiPixelBytes = 0;
    ASSERT_TRUE(kPixelSaver.Save(pcPixels, uiPixelBytes));
    // The pixel data's block is what follows the saved file's tables (one type, no groups).
    std::string kSaved(pcPixels, uiPixelBytes);
    // Save allocated the buffer and the caller frees it; the bytes are already copied into kSaved.
    delete[] pcPixels;
    // The block starts after the class name of 11 letters, the 2-byte type index and the 4-byte
    // group count.
    size_t uiBlock = kSaved.find("NiPixelData") + 11 + 2 + 4;
    // The last 8 bytes are the root count and the single root link, which do not belong to the
    // block.
    std::string kPixelBlock = kSaved.substr(uiBlock, kSaved.size() - uiBlock - 8);
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        if (ui % 3 == 2)
        {
            k.Raw(kPixelBlock);
            continue;
        }
        k.Object("NiSourceTexture").Named(nullptr, {});
        // Multiples of three take turns: 3, 9 and so on name shared.nif, while 0, 6 and so on name
        // a file of their own that does not exist. The other textures link to the object right
        // after them.
        if (ui % 3 == 0)
            TextureFields(k, 1, ui % 2 ? "shared.nif" : ("missing" + std::to_string(ui) + ".dds").c_str(), NiStream::NULL_LINK, 6);
        else
            TextureFields(k, 0, nullptr, ui + 1, 6);
        // The pixel data objects have skipped this line, so the 40 roots are all textures.
        kRoots.push_back(ui);
    }
    k.Roots(kRoots);
    std::string kPath = kDir + "many.nif";
    std::ofstream(kPath, std::ios::binary) << k.Bytes();
    {
        // Loads the file on this thread first. A failure further down then lies with the
        // background load and not with the bytes built above. The stream and its textures are gone
        // before the background load begins.
        NiStream kCheck;
        ASSERT_TRUE(kCheck.Load(kPath.c_str())) << kCheck.GetLastErrorMessage();
    }

    NiStream kStream;
    ASSERT_TRUE(kStream.BackgroundLoadBegin(kPath.c_str()));
    // Nothing is entered in this palette, so each lookup goes on to the global list that the
    // loader's thread is changing.
    NiDefaultTexturePalette kSearch(true);
    ui32x uiSeen = 0;
    // Each round links two textures into the list and takes them out again at its end, while
    // searches and a full walk of the list run in between.
    for (ui32x ui = 0; ui < 300; ui++)
    {
        NiSourceTexturePtr spMine = NiSourceTexture::Create(MakePixels(2, 2));
        NiSourceTexturePtr spNamed = NiSourceTexture::Create("main_thread.dds");
        // The results are compared with null and not followed: a texture of the loader's thread
        // may be released at any moment.
        uiSeen += kSearch.GetTexture("SHARED.NIF", nullptr) != nullptr;
        uiSeen += kSearch.GetTexture("main_thread.dds", spNamed) != nullptr;
        uiSeen += ui32x(ListedTextures().size() > 0);
    }
    // The stream's objects may be looked at only after this call has joined up with the loader.
    EXPECT_TRUE(kStream.BackgroundLoadFinish()) << kStream.GetLastErrorMessage();
    EXPECT_GT(uiSeen, 0u);
    ASSERT_EQ(kStream.GetRootObjectCount(), kRoots.size());
    NiObject *pkShared = nullptr;
    for (ui32x ui = 0; ui < kStream.GetRootObjectCount(); ui++)
    {
        NiSourceTexture *pk = NiDynamicCast<NiSourceTexture>(kStream.GetRootObjectAt(ui));
        ASSERT_NE(pk, nullptr);
        // Textures of pixel data have no file name, and a string must not be made from a null
        // pointer. All ten that name shared.nif must be one object.
        if (pk->GetFilename() && std::string(pk->GetFilename()) == "shared.nif")
        {
            if (!pkShared)
                pkShared = pk;
            EXPECT_EQ(pk, pkShared);
        }
    }
    EXPECT_NE(pkShared, nullptr);
}

// Entries made by a load that fails later have to leave a shared table again, or the next scene
// would be given a texture that was not finished.
TEST_F(TextureTest, AFailedLoadTakesItsTexturesOutOfTheTable)
{
    RecordingRenderer &rkRenderer = UseRenderer();
    std::string kDir = TextureTestDir("failed/");
    WriteNifImage(kDir + "rock.nif", 2, 2);
    NiDefaultTexturePalettePtr spTable = new NiDefaultTexturePalette;
    // An entry from before the load shows that the clean-up removes what this load added and
    // nothing else.
    NiSourceTexturePtr spEarlier = NiSourceTexture::Create("earlier.dds");
    spTable->SetTexture("earlier.dds", spEarlier);
    // Two textures found beside the scene (shared), then a link beyond the object list.
    NifBytes k(NifVersion(10, 2, 0, 0));
    k.Header(3).Tables({"NiSourceTexture"}, {0, 0, 0});
    for (int i = 0; i < 2; i++)
    {
        k.Object("NiSourceTexture").Named(nullptr, {});
        TextureFields(k, 1, "rock.nif", NiStream::NULL_LINK, 6);
    }
    k.Object("NiSourceTexture").Named(nullptr, {});
    // The third texture links to object 7 in a file of three. The two before it have by then been
    // read and found, so the table has something to undo.
    TextureFields(k, 0, nullptr, 7, 6);
    k.Roots({0});
    std::ofstream(kDir + "broken.nif", std::ios::binary) << k.Bytes();
    NiStream kStream;
    kStream.SetTextureTable(spTable);
    EXPECT_FALSE(kStream.Load((kDir + "broken.nif").c_str()));
    // The entry for rock.nif is gone and the earlier one remains.
    EXPECT_EQ(spTable->GetCount(), 1u);
    EXPECT_EQ(spTable->GetTexture("earlier.dds", nullptr), spEarlier.GetRaw());

    // A later scene naming the file gets a finished texture of its own.
    std::ofstream(kDir + "good.nif", std::ios::binary) << fn_kTextureFile(1, "rock.nif");
    rkRenderer.m_kCalls.clear();
    // The same stream is used again, so the failed load must not have left anything behind in it.
    ASSERT_TRUE(kStream.Load((kDir + "good.nif").c_str()));
    NiSourceTexture *pkRock = NiDynamicCast<NiSourceTexture>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkRock, nullptr);
    EXPECT_NE(pkRock->GetRendererData(), nullptr);
    // The earlier texture and the new one for rock.nif.
    EXPECT_EQ(spTable->GetCount(), 2u);
}

TEST_F(TextureTest, EveryExternalNameOfALoadSearchesFromTheFirstCandidate)
{
    // Blt sources share the stream's search path with textures: each name starts afresh.
    // Found only as the third candidate (beside the scene, in the name's own folder).
    std::string kDir = TextureTestDir("blt/");
    // Makes the folder for the image; the returned path is not used.
    TextureTestDir("blt/ui/");
    WriteNifImage(kDir + "ui/panel.nif", 2, 2);
    // Two sources with one name: a search that went on from where the first one ended would miss
    // the file for the second.
    NiBltSourcePtr spFirst = new NiBltSource("ui/panel.nif");
    NiBltSourcePtr spSecond = new NiBltSource("ui/panel.nif");
    NiStream kSaver;
    kSaver.InsertObject(spFirst);
    kSaver.InsertObject(spSecond);
    ASSERT_TRUE(kSaver.Save((kDir + "panels.nif").c_str()));
    NiStream kStream;
    ASSERT_TRUE(kStream.Load((kDir + "panels.nif").c_str()));
    ASSERT_EQ(kStream.GetRootObjectCount(), 2u);
    for (ui32x ui = 0; ui < 2; ui++)
    {
        NiBltSource *pk = NiDynamicCast<NiBltSource>(kStream.GetRootObjectAt(ui));
        ASSERT_NE(pk, nullptr);
        // The message gives the index, which tells whether the first or the second source failed.
        EXPECT_EQ(std::string(pk->GetPlatformFilename()), kDir + "ui/panel.nif") << ui;
    }
}

// One edge length gives width and height, and drawing goes to a current face that starts at
// positive X.
TEST_F(TextureTest, ARenderedCubeMapIsSquareAndDrawsOneFaceAtATime)
{
    RecordingRenderer &rkRenderer = UseRenderer();
    NiRenderedCubeMapPtr spCube = NiRenderedCubeMap::Create(32, m_spRenderer);
    ASSERT_NE(spCube, nullptr);
    ASSERT_EQ(rkRenderer.m_kCalls.size(), 1u);
    EXPECT_EQ(rkRenderer.m_kCalls[0].m_kName, "CreateRenderedCubeMapRendererData");
    // Being a rendered texture lets it serve wherever a render target is expected.
    EXPECT_TRUE(NiIsKindOf<NiRenderedTexture>(static_cast<NiRenderedCubeMap *>(spCube)));
    EXPECT_EQ(spCube->GetSize(), 32u);
    EXPECT_EQ(spCube->GetWidth(), 32u);
    EXPECT_EQ(spCube->GetHeight(), 32u);
    EXPECT_EQ(spCube->GetCurrentCubeFace(), NiRenderedCubeMap::FACE_POS_X);
    // The rows run on one cube map, so each starts from the face the last one left. After 5 is
    // accepted, 6 and 0xFFFFFFFF are refused and the face stays 5; then 2 and 0 are taken.
    struct Case
    {
        ui32x m_uiFace;
        bool m_bAccepted;
        ui32x m_uiAfter;
    } akCases[] = {{5, true, 5}, {6, false, 5}, {0xFFFFFFFFu, false, 5}, {2, true, 2}, {0, true, 0}};
    for (const Case &rk : akCases)
    {
        EXPECT_EQ(spCube->SetCurrentCubeFace(rk.m_uiFace), rk.m_bAccepted) << rk.m_uiFace;
        EXPECT_EQ(ui32x(spCube->GetCurrentCubeFace()), rk.m_uiAfter) << rk.m_uiFace;
    }
}
