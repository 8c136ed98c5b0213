// Back-buffer and texture render targets and the record of what is bound to the device.
#include "engine/dx9renderer/NiDX9RenderTargetData.h"

namespace
{
// The surfaces last set on the device, without references: the device holds bound surfaces.
struct SBoundTargets
{
    IDirect3DSurface9 *m_apkColor[NiDX9RenderTargetData::MAX_SLOTS] = {};
    IDirect3DSurface9 *m_pkDepthStencil = nullptr;
    // Zero means no limits are in force yet, and SetRenderTarget then refuses every slot.
    // NiDX9BackBufferTarget::Create fills this from the renderer limits below.
    ui32x m_uiSlots = 0;
    bool m_bIndependentBitDepths = false;
    // The renderer limits are kept apart from the values in force, so they survive
    // ResetBoundTargets and can be copied in again for the next back buffer.
    ui32x m_uiRendererSlots = 1;
    bool m_bRendererIndependentBitDepths = false;
    // Borrowed pointer. While it is null, CreateFromTexture attaches no depth surface.
    const NiDX9DeviceDesc::DisplayFormatInfo *m_pkDepthCheck = nullptr;
    bool m_bDepthCheckWindowed = true;
};

// One record serves the whole process, whatever device is passed to the methods below.
SBoundTargets &fn_rkBound()
{
    static SBoundTargets s_kBound;
    return s_kBound;
}

// Nulling the pointer makes a second release harmless. The destructors rely on this: a derived one
// runs the whole release chain, then the base destructor runs its part again.
template <class T>
void fn_vRelease(T *&_rpk)
{
    if (_rpk)
        _rpk->Release();
    _rpk = nullptr;
}
} // namespace

// ---- common ----

NiDX9RenderTargetData::~NiDX9RenderTargetData() { NiDX9RenderTargetData::ReleaseReferences(); }

void NiDX9RenderTargetData::ReleaseReferences()
{
    fn_vRelease(m_pkDepthStencil);
    fn_vRelease(m_pkColor);
    delete m_pkPixelFormat;
    m_pkPixelFormat = nullptr;
}

// Needs m_pkColor. On failure the former size and pixel format stay as they were; on success the
// old format object is replaced.
bool NiDX9RenderTargetData::ReadColorDescription()
{
    D3DSURFACE_DESC kDesc;
    if (!m_pkColor || FAILED(m_pkColor->GetDesc(&kDesc)))
        return false;
    m_uiWidth = kDesc.Width;
    m_uiHeight = kDesc.Height;
    delete m_pkPixelFormat;
    m_pkPixelFormat = new NiDX9PixelFormat(kDesc.Format);
    return true;
}

// An empty slot sets no constraint, so null passes. Otherwise the bound surface must be free of
// multisampling and equal in size; bits per pixel must also match unless independent depths are
// allowed. A 16-bit surface bound at 512x512 therefore rejects a 32-bit target of that size only
// when they are not.
bool NiDX9RenderTargetData::IsCompatible(IDirect3DSurface9 *_pkBound) const
{
    if (!_pkBound)
        return true;
    D3DSURFACE_DESC kDesc;
    if (FAILED(_pkBound->GetDesc(&kDesc)) || kDesc.MultiSampleType != D3DMULTISAMPLE_NONE || kDesc.Width != m_uiWidth ||
        kDesc.Height != m_uiHeight)
        return false;
    return fn_rkBound().m_bIndependentBitDepths ||
           NiDX9PixelFormat::GetBitsPerPixel(kDesc.Format) == NiDX9PixelFormat::GetBitsPerPixel(m_pkPixelFormat->GetD3DFormat());
}

// Slot 0 carries the depth surface as well as the color; higher slots bind color only. Surfaces
// already recorded as bound cause no device call, so binding behind this record's back would make
// it skip calls that are needed.
bool NiDX9RenderTargetData::SetRenderTarget(IDirect3DDevice9 *_pkDevice, ui32x _uiSlot)
{
    SBoundTargets &rkBound = fn_rkBound();
    if (!m_pkColor || !_pkDevice || _uiSlot >= rkBound.m_uiSlots || _uiSlot >= MAX_SLOTS)
        return false;
    if (rkBound.m_apkColor[_uiSlot] != m_pkColor)
    {
        if (_uiSlot == 0)
        {
            // A new slot 0 must fit everything still bound above it. With a 256x256 surface in
            // slot 1, a 512x512 target is refused until ClearRenderTarget empties that slot.
            for (ui32x ui = 1; ui < MAX_SLOTS; ui++)
                if (!IsCompatible(rkBound.m_apkColor[ui]))
                    return false;
        }
        else if (!IsCompatible(rkBound.m_apkColor[0]))
        {
            return false;
        }
        if (FAILED(_pkDevice->SetRenderTarget(_uiSlot, m_pkColor)))
            return false;
        // Recorded only after the device accepted the surface, so a failed call leaves the record
        // true.
        rkBound.m_apkColor[_uiSlot] = m_pkColor;
    }
    if (_uiSlot != 0)
        return true;
    // Checked even when the color surface was already bound, since the depth surface may differ. A
    // target without one sends null, which unbinds the previous target's depth.
    if (rkBound.m_pkDepthStencil != m_pkDepthStencil)
    {
        if (FAILED(_pkDevice->SetDepthStencilSurface(m_pkDepthStencil)))
            return false;
        rkBound.m_pkDepthStencil = m_pkDepthStencil;
    }
    return true;
}

// Slot 0 is left alone because Direct3D 9 does not accept a null render target there. Without a
// device only the record is cleared.
void NiDX9RenderTargetData::ClearRenderTarget(IDirect3DDevice9 *_pkDevice, ui32x _uiSlot)
{
    SBoundTargets &rkBound = fn_rkBound();
    if (_uiSlot == 0 || _uiSlot >= MAX_SLOTS || !rkBound.m_apkColor[_uiSlot])
        return;
    if (_pkDevice)
        _pkDevice->SetRenderTarget(_uiSlot, nullptr);
    rkBound.m_apkColor[_uiSlot] = nullptr;
}

// Takes effect when the next back buffer is created with no limits in force, not at once. Counts
// above MAX_SLOTS are clamped.
void NiDX9RenderTargetData::SetRendererLimits(ui32x _uiSlots, bool _bIndependentBitDepths)
{
    fn_rkBound().m_uiRendererSlots = _uiSlots < ui32x(MAX_SLOTS) ? _uiSlots : ui32x(MAX_SLOTS);
    fn_rkBound().m_bRendererIndependentBitDepths = _bIndependentBitDepths;
}

// Makes no device calls and releases nothing, as the record owns no references. The renderer
// limits and the depth check are kept.
void NiDX9RenderTargetData::ResetBoundTargets()
{
    SBoundTargets &rkBound = fn_rkBound();
    for (IDirect3DSurface9 *&rpk : rkBound.m_apkColor)
        rpk = nullptr;
    rkBound.m_pkDepthStencil = nullptr;
    rkBound.m_uiSlots = 0;
    rkBound.m_bIndependentBitDepths = false;
}

// The returned pointer carries no added reference; a slot out of range gives null.
IDirect3DSurface9 *NiDX9RenderTargetData::GetBoundColor(ui32x _uiSlot)
{
    return _uiSlot < MAX_SLOTS ? fn_rkBound().m_apkColor[_uiSlot] : nullptr;
}

IDirect3DSurface9 *NiDX9RenderTargetData::GetBoundDepthStencil() { return fn_rkBound().m_pkDepthStencil; }

ui32x NiDX9RenderTargetData::GetSlotCount() { return fn_rkBound().m_uiSlots; }

// ---- texture targets ----

NiDX9TextureRenderTarget::~NiDX9TextureRenderTarget() { NiDX9TextureRenderTarget::ReleaseReferences(); }

void NiDX9TextureRenderTarget::ReleaseReferences()
{
    fn_vRelease(m_pkTexture);
    NiDX9RenderTargetData::ReleaseReferences();
}

// Only the pointer is stored, so the format info must outlive its use by CreateFromTexture.
void NiDX9TextureRenderTarget::SetDepthStencilCheck(const NiDX9DeviceDesc::DisplayFormatInfo *_pkInfo, bool _bWindowed)
{
    fn_rkBound().m_pkDepthCheck = _pkInfo;
    fn_rkBound().m_bDepthCheckWindowed = _bWindowed;
}

NiDX9TextureRenderTarget *NiDX9TextureRenderTarget::Create(IDirect3DTexture9 *_pkTexture, D3DFORMAT _eDepthStencil, IDirect3DDevice9 *_pkDevice)
{
    if (!_pkTexture)
        return nullptr;
    NiDX9TextureRenderTarget *pkTarget = new NiDX9TextureRenderTarget;
    pkTarget->m_pkTexture = _pkTexture;
    _pkTexture->AddRef();
    if (FAILED(_pkTexture->GetSurfaceLevel(0, &pkTarget->m_pkColor)) || !pkTarget->ReadColorDescription())
    {
        // The destructor releases whatever was acquired so far, including the texture reference
        // taken above.
        delete pkTarget;
        return nullptr;
    }
    // Without a device, or when creation fails, the target is still returned, with color only.
    // TRUE lets Direct3D discard the depth contents once another depth surface is bound.
    if (_pkDevice && FAILED(_pkDevice->CreateDepthStencilSurface(pkTarget->m_uiWidth, pkTarget->m_uiHeight, _eDepthStencil, D3DMULTISAMPLE_NONE, 0,
                                                                 TRUE, &pkTarget->m_pkDepthStencil, nullptr)))
        pkTarget->m_pkDepthStencil = nullptr;
    return pkTarget;
}

NiDX9TextureRenderTarget *NiDX9TextureRenderTarget::CreateFromLevel(IDirect3DCubeTexture9 *_pkCube, D3DCUBEMAP_FACES _eFace, NiDX9TextureRenderTarget *_pkShare,
                                                                    IDirect3DDevice9 *_pkDevice)
{
    if (!_pkCube)
        return nullptr;
    NiDX9TextureRenderTarget *pkTarget = new NiDX9TextureRenderTarget;
    pkTarget->m_pkTexture = _pkCube;
    _pkCube->AddRef();
    if (FAILED(_pkCube->GetCubeMapSurface(_eFace, 0, &pkTarget->m_pkColor)) || !pkTarget->ReadColorDescription())
    {
        delete pkTarget;
        return nullptr;
    }
    // Faces of one cube can share a depth buffer: the first face creates it, and later faces pass
    // that target as the share and add their own reference. The share's size is not compared here.
    if (_pkShare && _pkShare->m_pkDepthStencil)
    {
        pkTarget->m_pkDepthStencil = _pkShare->m_pkDepthStencil;
        pkTarget->m_pkDepthStencil->AddRef();
    }
    else if (_pkDevice && FAILED(_pkDevice->CreateDepthStencilSurface(pkTarget->m_uiWidth, pkTarget->m_uiHeight, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                                      &pkTarget->m_pkDepthStencil, nullptr)))
    {
        pkTarget->m_pkDepthStencil = nullptr;
    }
    return pkTarget;
}

NiDX9TextureRenderTarget *NiDX9TextureRenderTarget::CreateFromTexture(IDirect3DTexture9 *_pkTexture, IDirect3DSurface9 *_pkDepthStencil)
{
    if (!_pkTexture)
        return nullptr;
    NiDX9TextureRenderTarget *pkTarget = new NiDX9TextureRenderTarget;
    pkTarget->m_pkTexture = _pkTexture;
    _pkTexture->AddRef();
    if (FAILED(_pkTexture->GetSurfaceLevel(0, &pkTarget->m_pkColor)) || !pkTarget->ReadColorDescription())
    {
        delete pkTarget;
        return nullptr;
    }
    D3DSURFACE_DESC kDepth;
    if (!_pkDepthStencil || FAILED(_pkDepthStencil->GetDesc(&kDepth)))
        return pkTarget;
    const SBoundTargets &rkBound = fn_rkBound();
    bool bCompatible = rkBound.m_pkDepthCheck &&
                       rkBound.m_pkDepthCheck->IsDepthStencilCompatible(rkBound.m_bDepthCheckWindowed, pkTarget->m_pkPixelFormat->GetD3DFormat(), kDepth.Format);
    // The depth surface may be larger than the texture but not smaller in either direction:
    // 1024x768 serves a 512x512 texture, but not a 512x1024 one. An unsuitable surface is left out
    // and the target is returned without depth.
    if (bCompatible && kDepth.Width >= pkTarget->m_uiWidth && kDepth.Height >= pkTarget->m_uiHeight)
    {
        pkTarget->m_pkDepthStencil = _pkDepthStencil;
        _pkDepthStencil->AddRef();
    }
    return pkTarget;
}

// ---- the back buffer ----

NiDX9BackBufferTarget::~NiDX9BackBufferTarget() { NiDX9BackBufferTarget::ReleaseReferences(); }

void NiDX9BackBufferTarget::ReleaseReferences()
{
    fn_vRelease(m_pkDevice);
    NiDX9RenderTargetData::ReleaseReferences();
}

bool NiDX9BackBufferTarget::Shutdown()
{
    ReleaseReferences();
    return true;
}

// False after Shutdown, which drops the device, and whenever Present fails, as it does on a lost
// device.
bool NiDX9BackBufferTarget::DisplayFrame()
{
    return m_pkDevice && SUCCEEDED(m_pkDevice->Present(nullptr, nullptr, nullptr, nullptr));
}

NiDX9BackBufferTarget *NiDX9BackBufferTarget::Create(IDirect3DDevice9 *_pkDevice, const D3DPRESENT_PARAMETERS &_rkParams)
{
    if (!_pkDevice)
        return nullptr;
    NiDX9BackBufferTarget *pkTarget = new NiDX9BackBufferTarget;
    pkTarget->m_kParams = _rkParams;
    pkTarget->m_pkDevice = _pkDevice;
    _pkDevice->AddRef();
    if (FAILED(_pkDevice->GetRenderTarget(0, &pkTarget->m_pkColor)) || !pkTarget->ReadColorDescription())
    {
        delete pkTarget;
        return nullptr;
    }
    if (FAILED(_pkDevice->GetDepthStencilSurface(&pkTarget->m_pkDepthStencil)))
        pkTarget->m_pkDepthStencil = nullptr;
    SBoundTargets &rkBound = fn_rkBound();
    // Limits already in force are kept, so creating a further back buffer does not change them.
    if (rkBound.m_uiSlots == 0)
    {
        rkBound.m_uiSlots = rkBound.m_uiRendererSlots;
        rkBound.m_bIndependentBitDepths = rkBound.m_bRendererIndependentBitDepths;
    }
    return pkTarget;
}

bool NiDX9BackBufferTarget::Recreate(IDirect3DDevice9 *_pkDevice)
{
    if (m_pkColor)
        Shutdown();
    SBoundTargets &rkBound = fn_rkBound();
    // Forget the old surfaces, or a new one at the same address would look already bound and never
    // be sent.
    rkBound.m_apkColor[0] = nullptr;
    rkBound.m_pkDepthStencil = nullptr;
    // Referenced before the old pointer is released, so passing the device already held cannot
    // destroy it.
    if (_pkDevice)
        _pkDevice->AddRef();
    fn_vRelease(m_pkDevice);
    m_pkDevice = _pkDevice;
    if (!m_pkDevice || FAILED(m_pkDevice->GetRenderTarget(0, &m_pkColor)))
    {
        m_pkColor = nullptr;
        return false;
    }
    if (!ReadColorDescription())
    {
        // A null m_pkColor marks the failed attempt; the next Recreate then skips Shutdown and
        // starts from the device again.
        fn_vRelease(m_pkColor);
        return false;
    }
    if (FAILED(m_pkDevice->GetDepthStencilSurface(&m_pkDepthStencil)))
        m_pkDepthStencil = nullptr;
    return true;
}
