// NiD3DPass: what every rendering pass shares: the texture-stage limits set from the device's
// capabilities, and the renderer, device and render-state cache passes draw with.
#pragma once
#include "platform/d3d9/D3D9.h"

class NiDX9Renderer;
class NiDX9RenderState;

class NiD3DPass
{
public:
    static void SetMaxTextureStages(ui32x _ui) { ms_uiMaxTextureStages = _ui; }
    static void SetMaxTextures(ui32x _ui) { ms_uiMaxTextures = _ui; }
    static void SetMaxStageArraySize(ui32x _ui) { ms_uiMaxStageArraySize = _ui; }
    static ui32x GetMaxTextureStages() { return ms_uiMaxTextureStages; }
    static ui32x GetMaxTextures() { return ms_uiMaxTextures; }
    static ui32x GetMaxStageArraySize() { return ms_uiMaxStageArraySize; }

    // Replaces the renderer, its device (counted) and its render-state cache; null clears them.
    static void SetD3DRenderer(NiDX9Renderer *_pkRenderer);
    static NiDX9Renderer *GetD3DRenderer() { return ms_pkRenderer; }
    static IDirect3DDevice9 *GetD3DDevice() { return ms_pkDevice; }
    static NiDX9RenderState *GetD3DRenderState() { return ms_pkRenderState; }

private:
    inline static ui32x ms_uiMaxTextureStages = 8;
    inline static ui32x ms_uiMaxTextures = 8;
    inline static ui32x ms_uiMaxStageArraySize = 8;
    inline static NiDX9Renderer *ms_pkRenderer = nullptr;
    inline static IDirect3DDevice9 *ms_pkDevice = nullptr;
    inline static NiDX9RenderState *ms_pkRenderState = nullptr;
};
