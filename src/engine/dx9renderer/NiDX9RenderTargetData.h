// Render targets: a colour surface with an optional depth/stencil surface, either the device's
// back buffer (rebuilt after every reset) or a level or cube face of a texture, and their
// binding to the device's simultaneous render-target slots through a process-wide record of
// what is bound.
#pragma once
#include "engine/dx9renderer/NiDX9PixelFormat.h"
#include "engine/dx9renderer/NiDX9SystemDesc.h"
#include "platform/d3d9/D3D9.h"

class NiDX9RenderTargetData
{
public:
    enum
    {
        MAX_SLOTS = 4
    };

    virtual ~NiDX9RenderTargetData();
    // Presents a back buffer; a texture target has nothing to show.
    virtual bool DisplayFrame() = 0;
    // Releases the held surfaces (and texture or device) and the pixel format record.
    virtual void ReleaseReferences();

    ui32x GetWidth() const { return m_uiWidth; }
    ui32x GetHeight() const { return m_uiHeight; }
    IDirect3DSurface9 *GetColorSurface() const { return m_pkColor; }
    IDirect3DSurface9 *GetDepthStencilSurface() const { return m_pkDepthStencil; }
    const NiDX9PixelFormat *GetPixelFormat() const { return m_pkPixelFormat; }

    // Binds the colour surface to a slot, and for slot 0 the depth/stencil surface too. False
    // without a colour surface, past the slot count, or when the targets bound with it differ
    // in size, multisampling or (unless allowed) bit depth.
    bool SetRenderTarget(IDirect3DDevice9 *_pkDevice, ui32x _uiSlot);
    // Unbinds slot 1..3 when something is bound there; slot 0 always keeps a target.
    static void ClearRenderTarget(IDirect3DDevice9 *_pkDevice, ui32x _uiSlot);

    // The renderer's number of simultaneous render targets and whether they may differ in bit
    // depth; the bound-target record takes them with the first back buffer.
    static void SetRendererLimits(ui32x _uiSlots, bool _bIndependentBitDepths);
    // Forgets what is bound and the slot count (a new device).
    static void ResetBoundTargets();
    static IDirect3DSurface9 *GetBoundColor(ui32x _uiSlot);
    static IDirect3DSurface9 *GetBoundDepthStencil();
    static ui32x GetSlotCount();

protected:
    NiDX9RenderTargetData() = default;
    // Width, height and pixel format record from the colour surface's description.
    bool ReadColorDescription();
    bool IsCompatible(IDirect3DSurface9 *_pkBound) const;

    ui32x m_uiWidth = 0;
    ui32x m_uiHeight = 0;
    IDirect3DSurface9 *m_pkColor = nullptr;
    IDirect3DSurface9 *m_pkDepthStencil = nullptr;
    NiDX9PixelFormat *m_pkPixelFormat = nullptr;
};

class NiDX9TextureRenderTarget : public NiDX9RenderTargetData
{
public:
    ~NiDX9TextureRenderTarget() override;
    bool DisplayFrame() override { return true; }
    void ReleaseReferences() override;

    // Level 0 of a 2D texture with a depth/stencil surface of its own (none if that fails).
    static NiDX9TextureRenderTarget *Create(IDirect3DTexture9 *_pkTexture, D3DFORMAT _eDepthStencil, IDirect3DDevice9 *_pkDevice);
    // Level 0 of a cube face; shares the depth surface of another face's target when given one.
    static NiDX9TextureRenderTarget *CreateFromLevel(IDirect3DCubeTexture9 *_pkCube, D3DCUBEMAP_FACES _eFace, NiDX9TextureRenderTarget *_pkShare,
                                                     IDirect3DDevice9 *_pkDevice);
    // Level 0 of a 2D texture; the depth surface is attached only when the device accepts the
    // pair and it covers the target.
    static NiDX9TextureRenderTarget *CreateFromTexture(IDirect3DTexture9 *_pkTexture, IDirect3DSurface9 *_pkDepthStencil);

    // What decides depth compatibility for CreateFromTexture: the display-format entry of the
    // default back buffer's format and whether the renderer is windowed (set by the renderer).
    static void SetDepthStencilCheck(const NiDX9DeviceDesc::DisplayFormatInfo *_pkInfo, bool _bWindowed);

    IDirect3DBaseTexture9 *GetTexture() const { return m_pkTexture; }

private:
    NiDX9TextureRenderTarget() = default;
    IDirect3DBaseTexture9 *m_pkTexture = nullptr;
};

class NiDX9BackBufferTarget : public NiDX9RenderTargetData
{
public:
    ~NiDX9BackBufferTarget() override;
    bool DisplayFrame() override;
    void ReleaseReferences() override;
    bool Shutdown();
    // After a device reset: the surfaces of the new back buffer.
    bool Recreate(IDirect3DDevice9 *_pkDevice);

    static NiDX9BackBufferTarget *Create(IDirect3DDevice9 *_pkDevice, const D3DPRESENT_PARAMETERS &_rkParams);

    const D3DPRESENT_PARAMETERS &GetPresentParams() const { return m_kParams; }

private:
    NiDX9BackBufferTarget() = default;
    D3DPRESENT_PARAMETERS m_kParams = {};
    IDirect3DDevice9 *m_pkDevice = nullptr;
};
