// The passes' shared renderer references.
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiDX9Renderer.h"

void NiD3DPass::SetD3DRenderer(NiDX9Renderer *_pkRenderer)
{
    IDirect3DDevice9 *pkDevice = _pkRenderer ? _pkRenderer->GetD3DDevice() : nullptr;
    if (pkDevice)
        pkDevice->AddRef();
    if (ms_pkDevice)
        ms_pkDevice->Release();
    ms_pkDevice = pkDevice;
    ms_pkRenderer = _pkRenderer;
    ms_pkRenderState = _pkRenderer ? _pkRenderer->GetRenderState() : nullptr;
}
