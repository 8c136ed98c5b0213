// The renderer library's start-up and shutdown as steps of the engine's, the renderer link and
// unlink, the renderer pixel layouts and the library's type records.
#include "RendererTest.h"
#include "engine/dx9renderer/NiD3DController.h"
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiD3DShaderInterface.h"
#include "engine/dx9renderer/NiD3DTextureStageGroup.h"
#include "engine/dx9renderer/NiDX9RendererLibrary.h"
#include "engine/dx9renderer/NiDX9TextureData.h"
#include <algorithm>

namespace
{
// Drives the renderer library through NiInit and NiShutdown and reads the shared instances,
// registries and renderer links before and after. Each test that calls NiInit ends with
// NiShutdown, because the started state outlives a test and the first one requires a stopped
// library when it begins. The fixture test instead follows one renderer from creation to release,
// watching the static pointers the shader classes hold to it. KindOf serves the type-record table:
// it walks the base chain, counts the record itself as a match and answers false when the chain
// runs out.
bool KindOf(const NiRTTI *_pkRecord, const NiRTTI *_pkBase)
{
    for (; _pkRecord; _pkRecord = _pkRecord->GetBaseRTTI())
    {
        if (_pkRecord == _pkBase)
            return true;
    }
    return false;
}
} // namespace

TEST(RendererLibrary, StartAndShutdownRunOnceWithTheEngine)
{
    ASSERT_FALSE(NiDX9RendererLibraryIsStarted());
    // Another registrar of the library adds nothing to the list.
    ui32x uiLibraries = NiGetLibraryCount();
    NiLibraryRegistrar<NI_LIBRARY_DX9RENDERER, &NiDX9RendererLibraryStartup, &NiDX9RendererLibraryShutdown> kAnother;
    // The count was read just before, so the comparison holds however many other libraries are
    // registered in the process.
    EXPECT_EQ(NiGetLibraryCount(), uiLibraries);

    NiInit();
    ASSERT_TRUE(NiDX9RendererLibraryIsStarted());
    NiD3DShaderFactory *pkFactory = NiD3DShaderFactory::GetD3DInstance();
    ASSERT_NE(pkFactory, nullptr);
    // The engine's general factory and the Direct3D one must be the same object, so code that
    // knows just NiShaderFactory reaches this library's factory.
    EXPECT_EQ(NiShaderFactory::GetInstance(), pkFactory);
    EXPECT_TRUE(NiD3DProgramCreator::HasRegistry());
    const char *apcFiles[] = {"a.vsh", "a.psh", "a.vso", "a.pso", "a.hlsl"};
    for (const char *pc : apcFiles)
        EXPECT_NE(NiD3DProgramCreator::GetProgramCreator(pc), nullptr) << pc;
    // Two extensions may share one creator, so the creator found for a file does not tell a vertex
    // program from a pixel program.
    EXPECT_EQ(NiD3DProgramCreator::GetProgramCreator("a.vsh"), NiD3DProgramCreator::GetProgramCreator("a.psh"));
    const std::vector<D3DFORMAT> &rkFormats = NiDX9SystemDesc::GetAdapterFormats();
    // Comparing the count with 1 catches a format listed twice as well as one that is absent.
    for (D3DFORMAT e : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5})
        EXPECT_EQ(std::count(rkFormats.begin(), rkFormats.end(), e), 1) << e;

    // A second start does nothing.
    NiDX9RendererLibraryStartup();
    // Comparing pointers, rather than testing for non-null, shows that the second start kept the
    // factory and did not replace it.
    EXPECT_EQ(NiD3DShaderFactory::GetD3DInstance(), pkFactory);
    EXPECT_EQ(std::count(rkFormats.begin(), rkFormats.end(), D3DFMT_R5G6B5), 1);

    NiShutdown();
    EXPECT_FALSE(NiDX9RendererLibraryIsStarted());
    EXPECT_EQ(NiD3DShaderFactory::GetD3DInstance(), nullptr);
    EXPECT_EQ(NiShaderFactory::GetInstance(), nullptr);
    EXPECT_FALSE(NiD3DProgramCreator::HasRegistry());
    NiDX9RendererLibraryShutdown(); // a second shutdown does nothing
    EXPECT_FALSE(NiDX9RendererLibraryIsStarted());
}

TEST(RendererLibrary, TheNineRendererPixelLayouts)
{
    NiInit();
    struct Case
    {
        // Red and alpha are bit masks within the pixel: 0xF800 is the top five of 16 bits, 0x7C00
        // the five below the top bit. m_bAlpha is true exactly in the rows whose alpha mask is
        // non-zero.
        ui32x m_uiIndex, m_uiBits, m_uiRed, m_uiAlpha;
        bool m_bAlpha;
    } akCases[] = {
        {0, 16, 0x1F, 0, false},     {1, 16, 0x1F, 0x8000, true}, {2, 16, 0xF800, 0, false},
        {3, 16, 0xF800, 0, false},   {4, 16, 0x7C00, 0x8000, true}, {5, 16, 0xF00, 0xF000, true},
        {6, 16, 0xF00, 0x7000, true}, {7, 32, 0xFF0000, 0, false},  {8, 32, 0xFF0000, 0xFF000000u, true},
    };
    // Rows 2 and 3 expect equal values, so swapping those two layouts would not be noticed here.
    for (const Case &rk : akCases)
    {
        const NiPixelLayout &rkLayout = NiDX9GetRendererPixelLayout(rk.m_uiIndex);
        EXPECT_EQ(rkLayout.GetBitsPerPixel(), rk.m_uiBits) << rk.m_uiIndex;
        EXPECT_EQ(rkLayout.GetMask(NiPixelLayout::CHANNEL_RED), rk.m_uiRed) << rk.m_uiIndex;
        EXPECT_EQ(rkLayout.GetMask(NiPixelLayout::CHANNEL_ALPHA), rk.m_uiAlpha) << rk.m_uiIndex;
        EXPECT_EQ(rkLayout.HasAlphaChannel(), rk.m_bAlpha) << rk.m_uiIndex;
    }
    NiShutdown();
}

TEST(RendererLibrary, TypeRecordsAnswerKindOf)
{
    struct Case
    {
        const NiRTTI *m_pkRecord, *m_pkBase;
        bool m_bKindOf;
    } akCases[] = {
        {&NiDX9Renderer::ms_RTTI, &NiRenderer::ms_RTTI, true},
        {&NiD3DShaderInterface::ms_RTTI, &NiShader::ms_RTTI, true},
        {&NiD3DShaderInterface::ms_RTTI, &NiObject::ms_RTTI, false},
        {&NiD3DController::ms_RTTI, &NiTimeController::ms_RTTI, true},
        {&NiD3DController::ms_RTTI, &NiObject::ms_RTTI, true},
        {&NiDX9Direct3DTexture::ms_RTTI, &NiTexture::ms_RTTI, true},
        {&NiDX9Direct3DTexture::ms_RTTI, &NiRenderer::ms_RTTI, false},
    };
    // The false rows pin where a chain ends: NiD3DShaderInterface reaches NiShader but not
    // NiObject, while NiD3DController reaches NiObject.
    for (const Case &rk : akCases)
        EXPECT_EQ(KindOf(rk.m_pkRecord, rk.m_pkBase), rk.m_bKindOf) << rk.m_pkRecord->GetName() << " / " << rk.m_pkBase->GetName();
    EXPECT_STREQ(NiDX9Direct3DTexture::ms_RTTI.GetName(), "NiDX9Direct3DTexture");
}

TEST_F(RendererTest, CreationLinksTheShaderSystemAndDestructionUnlinksIt)
{
    ASSERT_NE(Create(Params()), nullptr);
    // A raw pointer adds no reference. A second smart pointer here would keep the renderer alive
    // past the release below, and the unlink checks would fail.
    NiDX9Renderer *pkRenderer = m_spRenderer;
    EXPECT_EQ(NiD3DPass::GetD3DRenderer(), pkRenderer);
    EXPECT_EQ(NiD3DPass::GetD3DDevice(), pkRenderer->GetD3DDevice());
    EXPECT_EQ(NiD3DTextureStageGroup::GetRenderState(), pkRenderer->GetRenderState());
    EXPECT_EQ(NiD3DProgramCreator::GetD3DRenderer(), pkRenderer);
    EXPECT_EQ(NiD3DProgramCreator::GetD3DRenderState(), pkRenderer->GetRenderState());
    ASSERT_NE(NiD3DShaderFactory::GetD3DInstance(), nullptr);
    EXPECT_EQ(NiD3DShaderFactory::GetD3DInstance()->GetRenderer(), pkRenderer);
    NiD3DProgramFactory *pkPrograms = NiD3DProgramFactory::GetInstance();
    ASSERT_NE(pkPrograms, nullptr);
    // Gives the first program factory some state, so that the empty directory list at the end
    // proves a new object and not a reused one.
    pkPrograms->SetProgramDirectory("first");

    m_spRenderer = nullptr;
    EXPECT_EQ(NiD3DPass::GetD3DRenderer(), nullptr);
    EXPECT_EQ(NiD3DPass::GetD3DDevice(), nullptr);
    EXPECT_EQ(NiD3DTextureStageGroup::GetRenderState(), nullptr);
    EXPECT_EQ(NiD3DProgramCreator::GetD3DRenderer(), nullptr);
    EXPECT_EQ(NiD3DProgramCreator::GetD3DDevice(), nullptr);
    // The shader factory outlives the renderer and loses just its link, whereas the program
    // factory checked next goes away with the renderer.
    EXPECT_EQ(NiD3DShaderFactory::GetD3DInstance()->GetRenderer(), nullptr);
    EXPECT_EQ(NiD3DProgramFactory::GetInstance(), nullptr);

    // A second renderer gets a new, empty program factory.
    ASSERT_NE(Create(Params()), nullptr);
    ASSERT_NE(NiD3DProgramFactory::GetInstance(), nullptr);
    EXPECT_TRUE(NiD3DProgramFactory::GetInstance()->GetProgramDirectories().empty());
}
