// NiGuiDevice: the draw device the menus draw through. It executes display lists on the engine's
// Direct3D 9 renderer: textures loaded by name under integer handles, texel reads, blend, depth
// and cull states, stage-0 texture operations and screen-space indexed triangle lists; it also
// answers capabilities, adapters and display modes.
#pragma once
#include "Draw_MultiAPI/Multi_API.h"
#include "engine/main/NiPixelLayout.h"
#include "engine/main/NiTexture.h"
#include "platform/d3d9/D3D9.h"
#include <map>
#include <vector>

class NiDX9Renderer;
class NiPixelData;

class NiGuiDevice : public DLC_CMultiAPIDevice
{
public:
    NiGuiDevice();
    ~NiGuiDevice() override;

    i32x m_fn_iGetVertexFormat(i32x _bTransformed, i32x _bNormals, i32x _bDiffuse, i32x _bSpecular, i32x _iTextureSets) override;
    i32x m_fn_iGetVertexSize(i32x _iVertexFormat) override;
    i32x m_fn_iCheckDisplayMode(i32x _iAdapter, i32x _iMode, i32x _iBitsPerPixel) override;
    i32x m_fn_iGetNumAdapters() override;
    i32x m_fn_iGetNumDisplayModes(i32x _iAdapter) override;
    void m_fn_vSelectAdapter(i32x _iAdapter) override;
    void m_fn_vGetDeviceCaps(DLC_SDeviceCaps *_poCaps, i32x _iAdapter, i32x _iWidth, i32x _iHeight, i32x _iBitsPerPixel) override;
    void m_fn_vSetOption(i32x _iOption) override;
    void m_fn_vSetGammaLevel(i32x _iLevel) override;
    CMatrix *m_fn_poGetWorldMatrix(CMatrix *_poMatrix) override;
    i32x m_fn_iGetClosingFlag(i32x _iUnused) override;
    i32x m_fn_iGetImposterSetting(i32x _iUnused) override;
    // The renderer is created elsewhere: nothing to do.
    i32x m_fn_bInit(void *_pWindow, i32x _iAdapter, i32x _iWidth, i32x _iHeight, i32x _iBitsPerPixel, i32x _bFullScreen,
                    i32x _iRefreshRate, i32x _bVSync, i32x _iAntialias, i32x _iFlags, void *_pUser) override;
    void m_fn_vFlip() override;
    void m_fn_vExecuteDisplayList(DLC_SDisplayCommand *_poHead) override;
    // The adapter's identification record, also written to _ppoOut; null beyond the list.
    virtual const D3DADAPTER_IDENTIFIER9 *m_fn_szGetAdapterDescription(i32x _iAdapter, const D3DADAPTER_IDENTIFIER9 **_ppoOut);
    // Appends width, height and Direct3D format of each display mode of the adapter.
    virtual void m_fn_vGetDisplayModes(i32x _iAdapter, std::vector<ui32x> *_poList);

    // Stores the renderer (not owned) and reads the capabilities for it.
    void m_fn_vSetRenderer(NiDX9Renderer *_poRenderer);
    NiDX9Renderer *m_fn_poGetRenderer() const { return m_poRenderer; }
    // The bracket of the frame's 2D pass.
    void m_fn_vBeginRender();
    void m_fn_vEndRender();

    // Channel by channel between two packed pixel formats; equal widths copy unchanged, a
    // channel the source lacks becomes full.
    static ui32x m_fn_uiConvertColor(ui32x _uiColour, const NiPixelLayout &_roSource, const NiPixelLayout &_roDestination);
    // The pixels of stage 0's texture (loaded when the texture holds none), now changeable;
    // null without a texture. The same by texture handle.
    NiPixelData *m_fn_poGetTextureData(const DLC_SMaterialStates *_poStates);
    NiPixelData *m_fn_poGetTextureData(i32x _iTextureHandle);
    // The texture under a handle, null when none.
    NiTexture *m_fn_poGetTexture(i32x _iTextureHandle) const;
    i32x m_fn_iGetTextureCount() const { return i32x(m_oTextures.size()); }

    // Display-list commands.
    void m_fn_vLoadTexture(DLC_STextureDesc *_poDesc);
    void m_fn_vReleaseTexture(DLC_STextureDesc *_poDesc);
    void m_fn_vGetTexel(DLC_STexelQuery *_poQuery);
    void m_fn_vSetCullMode(i32x _iMode);
    void m_fn_vSetBlendMode(i32x _iMode);
    void m_fn_vSetDepthStates(const DLC_SDepthStates &_roDepth);
    void m_fn_vSetMaterialStates(const DLC_SMaterialStates *_poStates);
    void m_fn_vDrawIndexedTriangleList(DLC_CIndexedTriangleList *_poList);
    void m_fn_vSaveScreenshot();

    static bool m_fn_bFileExists(const char *_szFileName);

    // The screen-vertex format command 71 writes: transformed, diffuse, one texture set.
    static constexpr ui32x SCREEN_VERTEX_FORMAT = 0x144;
    // Recursion limit of nested lists (a list that calls itself must not exhaust the stack).
    static constexpr i32x MAX_LIST_DEPTH = 64;

private:
    void m_fn_vExecute(DLC_SDisplayCommand *_poHead, i32x _iDepth);
    i32x m_fn_iRegisterTexture(NiTexture *_poTexture);
    NiPixelData *m_fn_poPixelsOf(NiTexture *_poTexture, bool _bMakeChangeable);

    NiDX9Renderer *m_poRenderer;
    i32x m_iNextTextureHandle;
    std::map<i32x, NiTexturePtr> m_oTextures;
};
