// What the machine offers before a device exists: adapters and their display modes, and per
// adapter and device type the display formats, render-target formats, depth/stencil formats and
// multisampling that go together, with the searches renderer creation makes in them.
#pragma once
#include "platform/d3d9/D3D9.h"
#include <map>
#include <memory>
#include <vector>

class NiDX9DeviceDesc
{
public:
    enum
    {
        DEPTH_STENCIL_SLOTS = 9,
        FRAMEBUFFER_FORMATS = 11,
    };
    struct DepthStencilSlot
    {
        ui8x m_ucUsable = 0;
        ui8x m_ucQualityLevels = 0; // reported for multisample type 1
        ui16x m_usMultiSamples = 0; // bit n-1 for type n
    };
    // One render-target format's depth/stencil slots: the windowed half, then the full-screen half.
    struct TargetTable
    {
        DepthStencilSlot m_akSlots[2][DEPTH_STENCIL_SLOTS];
    };

    class DisplayFormatInfo
    {
    public:
        DisplayFormatInfo(IDirect3D9 *_pkD3D, UINT _uiAdapter, D3DDEVTYPE _eType, D3DFORMAT _eFormat, bool _bWindowed, bool _bFullscreen);

        D3DFORMAT GetFormat() const { return m_eFormat; }
        bool IsWindowed() const { return m_bWindowed; }
        bool IsFullscreen() const { return m_bFullscreen; }
        // Null when the render-target format cannot be used on this display format.
        const TargetTable *GetTargetTable(D3DFORMAT _eTarget) const;
        bool IsDepthStencilCompatible(bool _bWindowed, D3DFORMAT _eTarget, D3DFORMAT _eDepthStencil) const;

    private:
        D3DFORMAT m_eFormat;
        bool m_bWindowed;
        bool m_bFullscreen;
        std::map<D3DFORMAT, TargetTable> m_kTargets;
    };

    NiDX9DeviceDesc(IDirect3D9 *_pkD3D, UINT _uiAdapter, D3DDEVTYPE _eType, D3DFORMAT _eDesktop, const std::vector<D3DFORMAT> &_rkAdapterFormats);

    D3DDEVTYPE GetDeviceType() const { return m_eType; }
    bool IsValid() const { return m_bValid; }
    const D3DCAPS9 &GetCaps() const { return m_kCaps; }
    ui32x GetDisplayFormatCount() const { return ui32x(m_kFormats.size()); }
    const DisplayFormatInfo *GetDisplayFormatAt(ui32x _uiIndex) const;
    const DisplayFormatInfo *GetDisplayFormatInfo(D3DFORMAT _eFormat) const;

    // The renderer's framebuffer format number, 0 when none fits.
    ui32x FindFrameBufferFormat(bool _bWindowed, ui32x _uiBitsPerPixel) const;
    // D3DFMT_UNKNOWN when none fits. Stencil request 0: none, 1: one bit, other: eight bits.
    D3DFORMAT FindDepthStencilFormat(D3DFORMAT _eAdapter, D3DFORMAT _eTarget, ui32x _uiDepthBits, ui32x _uiStencil) const;

    // Framebuffer format numbers 1..11 and the Direct3D formats they stand for.
    static D3DFORMAT GetFrameBufferD3DFormat(ui32x _uiNumber);
    static ui32x GetFrameBufferFormatNumber(D3DFORMAT _eFormat);
    // The slot of a depth/stencil format, DEPTH_STENCIL_SLOTS for any other format.
    static ui32x GetDepthStencilSlot(D3DFORMAT _eFormat);
    static D3DFORMAT GetDepthStencilSlotFormat(ui32x _uiSlot);

private:
    D3DDEVTYPE m_eType;
    D3DCAPS9 m_kCaps;
    std::vector<std::unique_ptr<DisplayFormatInfo>> m_kFormats;
    bool m_bValid = false;
};

class NiDX9AdapterDesc
{
public:
    struct ModeDesc
    {
        ui32x m_uiWidth;
        ui32x m_uiHeight;
        i32x m_iBitsPerPixel;
        D3DFORMAT m_eFormat;
        std::vector<ui32x> m_kRefreshRates;
    };

    NiDX9AdapterDesc(IDirect3D9 *_pkD3D, UINT _uiAdapter, const std::vector<D3DFORMAT> &_rkAdapterFormats);

    UINT GetAdapter() const { return m_uiAdapter; }
    const D3DADAPTER_IDENTIFIER9 &GetIdentifier() const { return m_kIdentifier; }
    ui32x GetModeCount() const { return ui32x(m_kModes.size()); }
    const ModeDesc *GetMode(ui32x _uiIndex) const { return _uiIndex < m_kModes.size() ? m_kModes[_uiIndex].get() : nullptr; }
    // The HAL or REF description, null for other types.
    const NiDX9DeviceDesc *GetDevice(D3DDEVTYPE _eType) const;
    // On a match a non-zero refresh rate becomes the nearest one the mode offers.
    const ModeDesc *FindMode(D3DFORMAT _eFormat, ui32x _uiWidth, ui32x _uiHeight, ui32x &_ruiRefreshRate) const;

private:
    UINT m_uiAdapter;
    D3DADAPTER_IDENTIFIER9 m_kIdentifier;
    std::vector<std::unique_ptr<ModeDesc>> m_kModes;
    std::unique_ptr<NiDX9DeviceDesc> m_spHal;
    std::unique_ptr<NiDX9DeviceDesc> m_spRef;
};

class NiDX9SystemDesc
{
public:
    NiDX9SystemDesc(IDirect3D9 *_pkD3D, const std::vector<D3DFORMAT> &_rkAdapterFormats);

    ui32x GetAdapterCount() const { return m_uiAdapterCount; }
    const NiDX9AdapterDesc *GetAdapter(ui32x _uiAdapter) const;

    // The process-wide display formats to enumerate, in registration order without duplicates.
    static void RegisterAdapterFormat(D3DFORMAT _eFormat);
    static void ClearAdapterFormats();
    static const std::vector<D3DFORMAT> &GetAdapterFormats();

private:
    ui32x m_uiAdapterCount;
    std::vector<std::unique_ptr<NiDX9AdapterDesc>> m_kAdapters;
};
