// The system, adapter and device descriptions, built once from the Direct3D interface.
#include "engine/dx9renderer/NiDX9SystemDesc.h"
#include "engine/dx9renderer/NiDX9PixelFormat.h"
#include <algorithm>
#include <cstring>

namespace
{
// The order is part of the interface: a format's number is its position plus one, so D3DFMT_R8G8B8
// is 1 and D3DFMT_X8R8G8B8 is 3. Zero is left to mean no format.
const D3DFORMAT s_aeFrameBufferFormats[NiDX9DeviceDesc::FRAMEBUFFER_FORMATS] = {
    D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
    D3DFMT_A4R4G4B4, D3DFMT_R3G3B2, D3DFMT_A8, D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4,
};

// In search order, with the depth and stencil bits the search weighs.
const struct
{
    // The position in this table is also the slot index in every TargetTable. Entries with zero
    // bits tie with the search's starting values, so they are picked only while nothing closer has
    // been chosen.
    D3DFORMAT m_eFormat;
    ui32x m_uiDepth;
    ui32x m_uiStencil;
} s_akDepthStencil[NiDX9DeviceDesc::DEPTH_STENCIL_SLOTS] = {
    {D3DFMT_D16_LOCKABLE, 16, 0}, {D3DFMT_D32, 32, 0}, {D3DFMT_D15S1, 15, 1}, {D3DFMT_D24S8, 24, 8},
    {D3DFMT_D24X8, 24, 0}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32F_LOCKABLE, 0, 0}, {D3DFMT_D24FS8, 0, 0},
    {D3DFMT_D16, 16, 0},
};

// Subtracts the smaller from the larger, because an unsigned 15 - 24 would wrap to a huge number.
ui32x fn_uiDistance(ui32x _uiA, ui32x _uiB) { return _uiA > _uiB ? _uiA - _uiB : _uiB - _uiA; }

// Calls the function for every mode of every registered format; a failed enumeration skips the mode.
template <class Visit>
void fn_vForEachMode(IDirect3D9 *_pkD3D, UINT _uiAdapter, const std::vector<D3DFORMAT> &_rkFormats, Visit _fnVisit)
{
    // An empty format list means no modes at all, and so no display formats and no valid device.
    for (D3DFORMAT eFormat : _rkFormats)
    {
        UINT uiCount = _pkD3D->GetAdapterModeCount(_uiAdapter, eFormat);
        for (UINT uiMode = 0; uiMode < uiCount; uiMode++)
        {
            D3DDISPLAYMODE kMode;
            if (SUCCEEDED(_pkD3D->EnumAdapterModes(_uiAdapter, eFormat, uiMode, &kMode)))
                _fnVisit(kMode);
        }
    }
}

std::vector<D3DFORMAT> &fn_rkAdapterFormats()
{
    // Built on first use, so formats can be registered during static initialisation, whatever the
    // order of the source files.
    static std::vector<D3DFORMAT> s_kFormats;
    return s_kFormats;
}
} // namespace

// ---- display-format entries ----

NiDX9DeviceDesc::DisplayFormatInfo::DisplayFormatInfo(IDirect3D9 *_pkD3D, UINT _uiAdapter, D3DDEVTYPE _eType, D3DFORMAT _eFormat, bool _bWindowed, bool _bFullscreen)
    : m_eFormat(_eFormat), m_bWindowed(_bWindowed), m_bFullscreen(_bFullscreen)
{
    // Index 0 is windowed and 1 is fullscreen, here and in m_akSlots. That is why uiHalf == 0
    // serves as the windowed argument below.
    const bool abHalf[2] = {_bWindowed, _bFullscreen};
    for (D3DFORMAT eTarget : s_aeFrameBufferFormats)
    {
        if (FAILED(_pkD3D->CheckDeviceFormat(_uiAdapter, _eType, _eFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, eTarget)))
            continue;
        // Bit n - 1 stands for multisample type n, so types 1 to 16 fill the 16 bits exactly; type
        // 4 sets the value 8.
        ui16x ausTargetMasks[2] = {0, 0};
        for (ui32x uiHalf = 0; uiHalf < 2; uiHalf++)
            for (ui32x n = 1; abHalf[uiHalf] && n <= 16; n++)
                if (SUCCEEDED(_pkD3D->CheckDeviceMultiSampleType(_uiAdapter, _eType, _eFormat, uiHalf == 0, D3DMULTISAMPLE_TYPE(n), nullptr)))
                    ausTargetMasks[uiHalf] |= ui16x(1u << (n - 1));
        TargetTable kTable;
        bool bMatched = false;
        for (ui32x uiSlot = 0; uiSlot < DEPTH_STENCIL_SLOTS; uiSlot++)
        {
            D3DFORMAT eDepth = s_akDepthStencil[uiSlot].m_eFormat;
            // The depth format must exist under this adapter format and also pair with this render
            // target.
            if (FAILED(_pkD3D->CheckDeviceFormat(_uiAdapter, _eType, _eFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, eDepth)) ||
                FAILED(_pkD3D->CheckDepthStencilMatch(_uiAdapter, _eType, _eFormat, eTarget, eDepth)))
                continue;
            bMatched = true;
            for (ui32x uiHalf = 0; uiHalf < 2; uiHalf++)
            {
                DepthStencilSlot &rkSlot = kTable.m_akSlots[uiHalf][uiSlot];
                // Usable depends only on the mode being supported; a slot without any multisample
                // type can still be used.
                rkSlot.m_ucUsable = abHalf[uiHalf] ? 1 : 0;
                for (ui32x n = 1; n <= 16; n++)
                {
                    // A type reaches the slot only if it is in the mask above and the depth format
                    // accepts it too.
                    if (!(ausTargetMasks[uiHalf] & (1u << (n - 1))))
                        continue;
                    DWORD dwQualities = 0;
                    if (SUCCEEDED(_pkD3D->CheckDeviceMultiSampleType(_uiAdapter, _eType, eDepth, uiHalf == 0, D3DMULTISAMPLE_TYPE(n), &dwQualities)))
                    {
                        rkSlot.m_usMultiSamples |= ui16x(1u << (n - 1));
                        // Type 1 is D3DMULTISAMPLE_NONMASKABLE, the one whose quality count is
                        // kept. The count is capped to fit a byte: 300 is stored as 255.
                        if (n == 1)
                            rkSlot.m_ucQualityLevels = ui8x(std::min<DWORD>(dwQualities, 255));
                    }
                }
            }
        }
        // A target that pairs with no depth format gets no entry, so GetTargetTable returns null
        // for it.
        if (bMatched)
            m_kTargets[eTarget] = kTable;
    }
}

const NiDX9DeviceDesc::TargetTable *NiDX9DeviceDesc::DisplayFormatInfo::GetTargetTable(D3DFORMAT _eTarget) const
{
    auto it = m_kTargets.find(_eTarget);
    return it == m_kTargets.end() ? nullptr : &it->second;
}

bool NiDX9DeviceDesc::DisplayFormatInfo::IsDepthStencilCompatible(bool _bWindowed, D3DFORMAT _eTarget, D3DFORMAT _eDepthStencil) const
{
    const TargetTable *pkTable = GetTargetTable(_eTarget);
    ui32x uiSlot = GetDepthStencilSlot(_eDepthStencil);
    // An unknown depth format yields DEPTH_STENCIL_SLOTS, one past the end, and has to be caught
    // before the array is indexed.
    if (!pkTable || uiSlot >= DEPTH_STENCIL_SLOTS)
        return false;
    return pkTable->m_akSlots[_bWindowed ? 0 : 1][uiSlot].m_ucUsable != 0;
}

// ---- device descriptions ----

NiDX9DeviceDesc::NiDX9DeviceDesc(IDirect3D9 *_pkD3D, UINT _uiAdapter, D3DDEVTYPE _eType, D3DFORMAT _eDesktop, const std::vector<D3DFORMAT> &_rkAdapterFormats)
    : m_eType(_eType)
{
    std::memset(&m_kCaps, 0, sizeof(m_kCaps));
    if (FAILED(_pkD3D->GetDeviceCaps(_uiAdapter, _eType, &m_kCaps)))
    {
        // Cleared again in case the failed call wrote part of the structure. The description is
        // left with no display formats.
        std::memset(&m_kCaps, 0, sizeof(m_kCaps));
        return;
    }
    fn_vForEachMode(_pkD3D, _uiAdapter, _rkAdapterFormats, [&](const D3DDISPLAYMODE &_rkMode) {
        // Fullscreen uses the mode's format for both display and back buffer; windowed, on the
        // next line, keeps the desktop's format for the display.
        bool bFullscreen = SUCCEEDED(_pkD3D->CheckDeviceType(_uiAdapter, _eType, _rkMode.Format, _rkMode.Format, FALSE));
        bool bWindowed = SUCCEEDED(_pkD3D->CheckDeviceType(_uiAdapter, _eType, _eDesktop, _rkMode.Format, TRUE));
        // Many modes can share a format. The lookup keeps one entry for each, so the costly
        // probing in DisplayFormatInfo runs once per format.
        if ((bFullscreen || bWindowed) && !GetDisplayFormatInfo(_rkMode.Format))
            m_kFormats.push_back(std::make_unique<DisplayFormatInfo>(_pkD3D, _uiAdapter, _eType, _rkMode.Format, bWindowed, bFullscreen));
    });
    const DisplayFormatInfo *pkDesktop = GetDisplayFormatInfo(_eDesktop);
    // The desktop's format must itself be listed and run windowed; if it was not among the adapter
    // formats, the device is not valid.
    m_bValid = pkDesktop && pkDesktop->IsWindowed();
}

const NiDX9DeviceDesc::DisplayFormatInfo *NiDX9DeviceDesc::GetDisplayFormatAt(ui32x _uiIndex) const
{
    // Null past the end lets a caller walk the formats by index until it gets null.
    return _uiIndex < m_kFormats.size() ? m_kFormats[_uiIndex].get() : nullptr;
}

const NiDX9DeviceDesc::DisplayFormatInfo *NiDX9DeviceDesc::GetDisplayFormatInfo(D3DFORMAT _eFormat) const
{
    for (const auto &spInfo : m_kFormats)
        if (spInfo->GetFormat() == _eFormat)
            return spInfo.get();
    return nullptr;
}

ui32x NiDX9DeviceDesc::FindFrameBufferFormat(bool _bWindowed, ui32x _uiBitsPerPixel) const
{
    for (const auto &spInfo : m_kFormats)
    {
        // The bit depth counts only for fullscreen; a windowed search takes the first format that
        // runs windowed, whatever its size.
        if (_bWindowed ? spInfo->IsWindowed()
                       : spInfo->IsFullscreen() && NiDX9PixelFormat::GetBitsPerPixel(spInfo->GetFormat()) == i32x(_uiBitsPerPixel))
            return GetFrameBufferFormatNumber(spInfo->GetFormat());
    }
    return 0;
}

D3DFORMAT NiDX9DeviceDesc::FindDepthStencilFormat(D3DFORMAT _eAdapter, D3DFORMAT _eTarget, ui32x _uiDepthBits, ui32x _uiStencil) const
{
    const DisplayFormatInfo *pkInfo = GetDisplayFormatInfo(_eAdapter);
    if (!pkInfo)
        return D3DFMT_UNKNOWN;
    // Turns the request into bits that exist in the table. Asking for 16 depth bits with stencil 1
    // gives 15 and 1, asking for 32 with stencil 1 gives 24 and 1, and any larger stencil gives 24
    // and 8.
    ui32x uiDepth = _uiDepthBits, uiStencil = 0;
    if (_uiStencil == 1)
    {
        uiDepth = _uiDepthBits <= 16 ? 15 : 24;
        uiStencil = 1;
    }
    else if (_uiStencil != 0)
    {
        uiDepth = 24;
        uiStencil = 8;
    }
    const TargetTable *pkTable = pkInfo->GetTargetTable(_eTarget);
    if (!pkTable)
        return D3DFMT_UNKNOWN;
    // Starts from zero bits and D3DFMT_UNKNOWN, which is also the result if no slot is taken.
    ui32x uiChosenDepth = 0, uiChosenStencil = 0;
    D3DFORMAT eChosen = D3DFMT_UNKNOWN;
    for (ui32x uiSlot = 0; uiSlot < DEPTH_STENCIL_SLOTS; uiSlot++)
    {
        if (!pkTable->m_akSlots[1][uiSlot].m_ucUsable)
            continue;
        ui32x uiSlotDepth = s_akDepthStencil[uiSlot].m_uiDepth, uiSlotStencil = s_akDepthStencil[uiSlot].m_uiStencil;
        // A slot must be no worse in both depth and stencil, and a tie goes to the later one. For
        // 16 and 0, D3DFMT_D16_LOCKABLE is taken first and D3DFMT_D16, last in the table, replaces
        // it if usable. For 24 and 8 with all slots usable, D16_LOCKABLE gives way to D32 and that
        // to D24S8, which nothing after it matches.
        if (fn_uiDistance(uiSlotDepth, uiDepth) <= fn_uiDistance(uiChosenDepth, uiDepth) &&
            fn_uiDistance(uiSlotStencil, uiStencil) <= fn_uiDistance(uiChosenStencil, uiStencil))
        {
            uiChosenDepth = uiSlotDepth;
            uiChosenStencil = uiSlotStencil;
            eChosen = s_akDepthStencil[uiSlot].m_eFormat;
        }
    }
    return eChosen;
}

D3DFORMAT NiDX9DeviceDesc::GetFrameBufferD3DFormat(ui32x _uiNumber)
{
    // Numbers start at 1, so 0 and anything beyond the table give D3DFMT_UNKNOWN.
    return _uiNumber >= 1 && _uiNumber <= FRAMEBUFFER_FORMATS ? s_aeFrameBufferFormats[_uiNumber - 1] : D3DFMT_UNKNOWN;
}

ui32x NiDX9DeviceDesc::GetFrameBufferFormatNumber(D3DFORMAT _eFormat)
{
    for (ui32x ui = 0; ui < FRAMEBUFFER_FORMATS; ui++)
        if (s_aeFrameBufferFormats[ui] == _eFormat)
            return ui + 1;
    return 0;
}

ui32x NiDX9DeviceDesc::GetDepthStencilSlot(D3DFORMAT _eFormat)
{
    for (ui32x ui = 0; ui < DEPTH_STENCIL_SLOTS; ui++)
        if (s_akDepthStencil[ui].m_eFormat == _eFormat)
            return ui;
    // One past the last slot means not found; callers must check it before using it as an index.
    return DEPTH_STENCIL_SLOTS;
}

D3DFORMAT NiDX9DeviceDesc::GetDepthStencilSlotFormat(ui32x _uiSlot)
{
    return _uiSlot < DEPTH_STENCIL_SLOTS ? s_akDepthStencil[_uiSlot].m_eFormat : D3DFMT_UNKNOWN;
}

// ---- adapter descriptions ----

NiDX9AdapterDesc::NiDX9AdapterDesc(IDirect3D9 *_pkD3D, UINT _uiAdapter, const std::vector<D3DFORMAT> &_rkAdapterFormats)
    : m_uiAdapter(_uiAdapter)
{
    std::memset(&m_kIdentifier, 0, sizeof(m_kIdentifier));
    _pkD3D->GetAdapterIdentifier(_uiAdapter, 0, &m_kIdentifier);
    fn_vForEachMode(_pkD3D, _uiAdapter, _rkAdapterFormats, [&](const D3DDISPLAYMODE &_rkMode) {
        // Modes that differ only in refresh rate become one entry: the same size and format at 60
        // and 75 Hz is one ModeDesc with two rates.
        for (const auto &spMode : m_kModes)
            if (spMode->m_eFormat == _rkMode.Format && spMode->m_uiWidth == _rkMode.Width && spMode->m_uiHeight == _rkMode.Height)
            {
                spMode->m_kRefreshRates.push_back(_rkMode.RefreshRate);
                return;
            }
        // Grows in small fixed steps, to 32, then 48, then 64 entries.
        if (m_kModes.size() == m_kModes.capacity())
            m_kModes.reserve(m_kModes.empty() ? 32 : m_kModes.size() + 16);
        m_kModes.push_back(std::make_unique<ModeDesc>(ModeDesc{_rkMode.Width, _rkMode.Height, NiDX9PixelFormat::GetBitsPerPixel(_rkMode.Format), _rkMode.Format, {_rkMode.RefreshRate}}));
    });
    // The desktop format is needed by both device descriptions, which judge windowed support
    // against it.
    D3DDISPLAYMODE kDesktop = {};
    _pkD3D->GetAdapterDisplayMode(_uiAdapter, &kDesktop);
    m_spHal = std::make_unique<NiDX9DeviceDesc>(_pkD3D, _uiAdapter, D3DDEVTYPE_HAL, kDesktop.Format, _rkAdapterFormats);
    m_spRef = std::make_unique<NiDX9DeviceDesc>(_pkD3D, _uiAdapter, D3DDEVTYPE_REF, kDesktop.Format, _rkAdapterFormats);
}

const NiDX9DeviceDesc *NiDX9AdapterDesc::GetDevice(D3DDEVTYPE _eType) const
{
    if (_eType == D3DDEVTYPE_HAL)
        return m_spHal.get();
    if (_eType == D3DDEVTYPE_REF)
        return m_spRef.get();
    return nullptr;
}

// The refresh rate goes both ways: the wanted rate comes in and the nearest listed one goes out.
// Zero asks for no particular rate and stays zero; if no mode matches, the value is unchanged and
// the result is null.
const NiDX9AdapterDesc::ModeDesc *NiDX9AdapterDesc::FindMode(D3DFORMAT _eFormat, ui32x _uiWidth, ui32x _uiHeight, ui32x &_ruiRefreshRate) const
{
    for (const auto &spMode : m_kModes)
    {
        if (spMode->m_eFormat != _eFormat || spMode->m_uiWidth != _uiWidth || spMode->m_uiHeight != _uiHeight)
            continue;
        if (_ruiRefreshRate != 0 && !spMode->m_kRefreshRates.empty())
        {
            ui32x uiBest = spMode->m_kRefreshRates[0];
            // Only a strictly smaller distance wins, so a tie keeps the rate listed first. With 60
            // and 75 listed, a request for 70 gives 75.
            for (ui32x uiRate : spMode->m_kRefreshRates)
                if (fn_uiDistance(uiRate, _ruiRefreshRate) < fn_uiDistance(uiBest, _ruiRefreshRate))
                    uiBest = uiRate;
            _ruiRefreshRate = uiBest;
        }
        return spMode.get();
    }
    return nullptr;
}

// ---- the system ----

NiDX9SystemDesc::NiDX9SystemDesc(IDirect3D9 *_pkD3D, const std::vector<D3DFORMAT> &_rkAdapterFormats)
    : m_uiAdapterCount(_pkD3D->GetAdapterCount())
{
    // The index in this vector is the Direct3D adapter ordinal, which GetAdapter relies on.
    m_kAdapters.resize(m_uiAdapterCount);
    for (ui32x ui = 0; ui < m_uiAdapterCount; ui++)
        m_kAdapters[ui] = std::make_unique<NiDX9AdapterDesc>(_pkD3D, ui, _rkAdapterFormats);
}

const NiDX9AdapterDesc *NiDX9SystemDesc::GetAdapter(ui32x _uiAdapter) const
{
    return _uiAdapter < m_kAdapters.size() ? m_kAdapters[_uiAdapter].get() : nullptr;
}

// Register formats before building a description: the modes are enumerated in the constructors, so
// one already built does not change.
void NiDX9SystemDesc::RegisterAdapterFormat(D3DFORMAT _eFormat)
{
    std::vector<D3DFORMAT> &rkFormats = fn_rkAdapterFormats();
    // A format listed twice would have its modes enumerated twice, and each refresh rate would be
    // added again to its ModeDesc.
    if (std::find(rkFormats.begin(), rkFormats.end(), _eFormat) == rkFormats.end())
        rkFormats.push_back(_eFormat);
}

void NiDX9SystemDesc::ClearAdapterFormats() { fn_rkAdapterFormats().clear(); }

// Returns the live list, not a copy, so later registering or clearing shows through the reference.
const std::vector<D3DFORMAT> &NiDX9SystemDesc::GetAdapterFormats() { return fn_rkAdapterFormats(); }
