// The shader protocol's neutral answers.
#include "engine/dx9renderer/NiD3DShaderInterface.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9Renderer.h"

// Base behaviour for shaders that plug into the DirectX 9 renderer. Initialize ties a shader to a
// renderer by taking its device and render-state cache, ForgetRenderer undoes that tie, and the
// destructor first has the shader factory and the renderer drop their entries for it. The pipeline
// steps, pass counters, declaration accessors and program queries are stubs that answer zero, null
// or false, so a derived shader overrides just the ones it takes part in. As FirstPass reports
// zero passes, a shader that leaves it alone draws nothing.
NiImplementRTTI(NiD3DShaderInterface, NiShader);

NiD3DShaderInterface::NiD3DShaderInterface(const char *_pcName, ui32x _uiImplementation) : NiShader(_pcName, _uiImplementation) {}

NiD3DShaderInterface::~NiD3DShaderInterface()
{
    // Neither the factory's cache nor the renderer's list holds the shader: both forget it.
    if (NiD3DShaderFactory *pkFactory = NiD3DShaderFactory::GetD3DInstance())
        pkFactory->ForgetShader(this);
    // A shader that was never initialized, or has already forgotten its renderer, may still be
    // listed there, so the current renderer is asked instead. The cast gives null when there is
    // none or it is of another kind.
    NiDX9Renderer *pkRenderer = m_pkD3DRenderer ? m_pkD3DRenderer : dynamic_cast<NiDX9Renderer *>(NiRenderer::GetRenderer());
    if (pkRenderer)
        pkRenderer->ReleaseD3DShader(this);
    // Comes last because it clears the renderer pointer read above and drops the counted device.
    ForgetRenderer();
}

// Can be called repeatedly: the device pointer is cleared after its release, so a second call
// releases nothing. The initialized flag is left as it was.
void NiD3DShaderInterface::ForgetRenderer()
{
    if (m_pkD3DDevice)
        m_pkD3DDevice->Release();
    m_pkD3DDevice = nullptr;
    m_pkD3DRenderer = nullptr;
    m_pkD3DRenderState = nullptr;
}

bool NiD3DShaderInterface::Initialize(NiDX9Renderer *_pkRenderer)
{
    // A null renderer is not an error: the links are cleared, and the shader still counts as
    // initialized and returns true.
    if (!_pkRenderer)
    {
        ForgetRenderer();
    }
    else
    {
        // The new device is counted before the old one is released. When both are the same device,
        // the opposite order could drop its last reference in between.
        IDirect3DDevice9 *pkDevice = _pkRenderer->GetD3DDevice();
        if (pkDevice)
            pkDevice->AddRef();
        if (m_pkD3DDevice)
            m_pkD3DDevice->Release();
        m_pkD3DDevice = pkDevice;
        // Renderer and render state are plain uncounted pointers, unlike the device, so
        // ForgetRenderer has to run before the renderer goes away.
        m_pkD3DRenderer = _pkRenderer;
        m_pkD3DRenderState = _pkRenderer->GetRenderState();
    }
    m_bInitialized = true;
    return true;
}

ui32x NiD3DShaderInterface::PreProcessPipeline(NiGeometry *, const NiSkinInstance *, NiGeometryBufferData *, const NiPropertyState *,
                                               const NiDynamicEffectState *, const NiTransform &, const NiBound &)
{
    return 0;
}

ui32x NiD3DShaderInterface::UpdatePipeline(NiGeometry *, const NiSkinInstance *, NiGeometryBufferData *, const NiPropertyState *,
                                           const NiDynamicEffectState *, const NiTransform &, const NiBound &)
{
    return 0;
}

ui32x NiD3DShaderInterface::SetupRenderingPass(NiGeometry *, const NiSkinInstance *, NiGeometryBufferData *, const NiPropertyState *,
                                               const NiDynamicEffectState *, const NiTransform &, const NiBound &)
{
    return 0;
}

ui32x NiD3DShaderInterface::SetupTransformations(NiGeometry *, const NiSkinPartition::Partition *, NiGeometryBufferData *,
                                                 const NiPropertyState *, const NiDynamicEffectState *, const NiTransform &,
                                                 const NiBound &)
{
    return 0;
}

ui32x NiD3DShaderInterface::SetupShaderPrograms(NiGeometry *, const NiSkinPartition::Partition *, NiGeometryBufferData *,
                                                const NiPropertyState *, const NiDynamicEffectState *, const NiTransform &,
                                                const NiBound &)
{
    return 0;
}

NiGeometryBufferData *NiD3DShaderInterface::PrepareGeometryForRendering(NiGeometry *, const NiSkinPartition::Partition *,
                                                                        NiGeometryBufferData *, const NiPropertyState *)
{
    return nullptr;
}

ui32x NiD3DShaderInterface::PostRender(NiGeometry *, const NiSkinPartition::Partition *, NiGeometryBufferData *, const NiPropertyState *,
                                       const NiDynamicEffectState *, const NiTransform &, const NiBound &)
{
    return 0;
}

ui32x NiD3DShaderInterface::PostProcessPipeline(NiGeometry *, const NiSkinInstance *, NiGeometryBufferData *, const NiPropertyState *,
                                                const NiDynamicEffectState *, const NiTransform &, const NiBound &)
{
    return 0;
}

ui32x NiD3DShaderInterface::FirstPass()
{
    return 0;
}

ui32x NiD3DShaderInterface::NextPass()
{
    return 0;
}

NiD3DShaderDeclaration *NiD3DShaderInterface::GetShaderDecl() const
{
    return nullptr;
}

// The declaration is dropped, not stored, in keeping with the null from GetShaderDecl. A shader
// that keeps one overrides both.
void NiD3DShaderInterface::SetShaderDecl(NiD3DShaderDeclaration *) {}

void NiD3DShaderInterface::DestroyRendererData() {}

void NiD3DShaderInterface::RecreateRendererData() {}

bool NiD3DShaderInterface::AllPassesHavePixelShaders() const
{
    return false;
}

bool NiD3DShaderInterface::AnyPassHasPixelShader() const
{
    return false;
}

bool NiD3DShaderInterface::AllPassesHaveVertexShaders() const
{
    return false;
}

bool NiD3DShaderInterface::AnyPassHasVertexShader() const
{
    return false;
}
