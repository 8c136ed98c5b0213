// The renderer library's start-up, shutdown and renderer link, in the order they must run.
#include "engine/dx9renderer/NiDX9RendererLibrary.h"
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DShaderDeclaration.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"
#include "engine/dx9renderer/NiD3DTextureStageGroup.h"
#include "engine/dx9renderer/NiDX9Renderer.h"

namespace
{
// Brings the renderer's shared pools, tables and factories up once and takes them down once, with
// one flag deciding whether either call does anything. Start-up fills the pixel layout table and
// registers three program creators under five names; shutdown unregisters and frees those creators
// before it destroys their registry. Between the two, a renderer is linked by handing its pointer
// or its render state to the shader classes, and unlinked by clearing just those holders that
// still point at it.
bool s_bStarted;
NiD3DAsmProgramCreator *s_pkAsmCreator;
NiD3DBinaryProgramCreator *s_pkBinaryCreator;
NiD3DHLSLProgramCreator *s_pkHLSLCreator;
NiPixelLayout s_akLayouts[NI_DX9_PIXEL_LAYOUT_COUNT];

// The engine's debug-output hook: nothing shows these texts.
void fn_vDebugOutput(const char *) {}

void fn_vMakeLayouts()
{
    struct Masks
    {
        ui32x m_uiRed, m_uiGreen, m_uiBlue, m_uiAlpha, m_uiBits;
    };
    // The columns run red, green, blue, alpha, bits, while CreateFromRGBAMasks takes the bits
    // first. The row 0xF800, 0x7E0, 0x1F, 0, 16 gives five red bits on top, six green, five blue
    // and no alpha in 16 bits.
    static const Masks s_akMasks[NI_DX9_PIXEL_LAYOUT_COUNT] = {
        {0x1F, 0x3E0, 0x7C00, 0, 16},         {0x1F, 0x3E0, 0x7C00, 0x8000, 16},    {0xF800, 0x7E0, 0x1F, 0, 16},
        {0xF800, 0x7E0, 0x1F, 0, 16},         {0x7C00, 0x3E0, 0x1F, 0x8000, 16},    {0xF00, 0xF0, 0xF, 0xF000, 16},
        {0xF00, 0xF0, 0xF, 0x7000, 16},       {0xFF0000, 0xFF00, 0xFF, 0, 32},      {0xFF0000, 0xFF00, 0xFF, 0xFF000000, 32},
    };
    for (ui32x ui = 0; ui < NI_DX9_PIXEL_LAYOUT_COUNT; ui++)
    {
        const Masks &rk = s_akMasks[ui];
        s_akLayouts[ui] = NiPixelLayout::CreateFromRGBAMasks(rk.m_uiBits, rk.m_uiRed, rk.m_uiGreen, rk.m_uiBlue, rk.m_uiAlpha);
    }
}
} // namespace

// An index of 9 or more falls back to layout 0, so the reference always points into the table. The
// entries hold their real layouts only after start-up has run.
const NiPixelLayout &NiDX9GetRendererPixelLayout(ui32x _uiIndex)
{
    return s_akLayouts[_uiIndex < NI_DX9_PIXEL_LAYOUT_COUNT ? _uiIndex : 0];
}

bool NiDX9RendererLibraryIsStarted()
{
    return s_bStarted;
}

void NiDX9RendererLibraryStartup()
{
    if (s_bStarted)
        return;
    // The flag is set before the work and stays set even if the shader factory fails, so a second
    // call does not try again.
    s_bStarted = true;
    NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
    NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_R5G6B5);
    NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X1R5G5B5);
    fn_vMakeLayouts();
    NiD3DTextureStageGroup::CreatePool();
    NiD3DPass::InitializePools();
    NiD3DShaderDeclaration::CreateConverters();
    if (!NiD3DShaderFactory::Create())
        fn_vDebugOutput("Failed to create shader factory!");
    // The registry has to exist before the creators below are put into it.
    NiD3DProgramCreator::CreateRegistry();
    s_pkAsmCreator = new NiD3DAsmProgramCreator;
    NiD3DProgramCreator::RegisterProgramCreator("vsh", s_pkAsmCreator);
    NiD3DProgramCreator::RegisterProgramCreator("psh", s_pkAsmCreator);
    s_pkBinaryCreator = new NiD3DBinaryProgramCreator;
    NiD3DProgramCreator::RegisterProgramCreator("vso", s_pkBinaryCreator);
    NiD3DProgramCreator::RegisterProgramCreator("pso", s_pkBinaryCreator);
    s_pkHLSLCreator = new NiD3DHLSLProgramCreator;
    NiD3DProgramCreator::RegisterProgramCreator("hlsl", s_pkHLSLCreator);
}

void NiDX9RendererLibraryShutdown()
{
    if (!s_bStarted)
        return;
    s_bStarted = false;
    // The creators go in the reverse order of their making. Each is unregistered before it is
    // deleted, so that the registry does not keep a pointer to freed memory, and each is deleted
    // once although two of them serve two names.
    NiD3DProgramCreator *apkCreators[] = {s_pkHLSLCreator, s_pkBinaryCreator, s_pkAsmCreator};
    for (NiD3DProgramCreator *pkCreator : apkCreators)
    {
        NiD3DProgramCreator::UnregisterProgramCreator(pkCreator);
        delete pkCreator;
    }
    s_pkHLSLCreator = nullptr;
    s_pkBinaryCreator = nullptr;
    s_pkAsmCreator = nullptr;
    NiD3DProgramCreator::SetD3DRenderer(nullptr);
    NiD3DProgramCreator::DestroyRegistry();
    NiD3DShaderFactory::Shutdown();
    NiD3DShaderDeclaration::DestroyConverters();
    NiD3DPass::ShutdownPools();
    NiD3DTextureStage::DestroyPool();
    NiD3DRenderStateGroup::ShutdownPools();
    NiD3DTextureStageGroup::DestroyPool();
    NiDX9Renderer::ReleaseDirect3D();
}

void NiDX9RendererLink(NiDX9Renderer *_pkRenderer)
{
    NiD3DPass::SetD3DRenderer(_pkRenderer);
    NiD3DTextureStageGroup::SetRenderState(_pkRenderer->GetRenderState());
    NiD3DProgramCreator::SetD3DRenderer(_pkRenderer);
    _pkRenderer->GetRenderState()->InitRenderState();
    // The factory is null when its creation failed at start-up; the rest of the link still goes
    // ahead.
    if (NiD3DShaderFactory *pkFactory = NiD3DShaderFactory::GetD3DInstance())
        pkFactory->SetRenderer(_pkRenderer);
    if (!NiD3DProgramFactory::GetInstance() && !NiD3DProgramFactory::Create())
        fn_vDebugOutput("Failed to create shader program factory!");
}

void NiDX9RendererUnlink(NiDX9Renderer *_pkRenderer)
{
    // Each holder is compared with this renderer first, so unlinking an old renderer leaves the
    // link of a newer one alone. The shaders are removed while the factory still knows its
    // renderer.
    if (NiD3DShaderFactory *pkFactory = NiD3DShaderFactory::GetD3DInstance(); pkFactory && pkFactory->GetRenderer() == _pkRenderer)
    {
        pkFactory->RemoveAllShaders();
        pkFactory->SetRenderer(nullptr);
    }
    if (NiD3DPass::GetD3DRenderer() == _pkRenderer)
        NiD3DPass::SetD3DRenderer(nullptr);
    if (NiD3DTextureStageGroup::GetRenderState() == _pkRenderer->GetRenderState())
        NiD3DTextureStageGroup::SetRenderState(nullptr);
    if (NiD3DProgramCreator::GetD3DRenderer() == _pkRenderer)
    {
        NiD3DProgramCreator::SetD3DRenderer(nullptr);
        NiD3DProgramFactory::Destroy();
    }
}
