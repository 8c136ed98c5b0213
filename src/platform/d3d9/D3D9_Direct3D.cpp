// IDirect3D9: every enumeration and Check* answer comes from the machine profile; CreateDevice
// accepts the behaviour flags the profile accepts.
#include "platform/d3d9/D3D9_Internal.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

// Answers Direct3D 9 queries from a stored profile and keeps the test hooks that the drawing code
// reports to as well. The hooks are one shared object reached through D3D9_fn_roHooks: counted
// methods add their name on entry, and some then ask D3D9_fn_bInjected whether a planned failure
// should replace the real answer. Adapter and device type are tested with m_fn_bDeviceTypeOk and
// formats are looked up with m_fn_bFormatHas. CreateDevice runs its flag checks before it builds a
// D3D9_CDevice, and hands the device out only once initialisation has succeeded.
void D3D9_fn_vCount(const char *_szMethod)
{
    D3D9_STestHooks &roHooks = D3D9_fn_roHooks();
    ++roHooks.m_oCalls[_szMethod];
    if (roHooks.m_bLog)
        roHooks.m_oLog.push_back(_szMethod);
}

// A planned failure fires once, on the call that brings its countdown to zero. With a countdown of
// 3 the first two calls return false, the third returns true with the stored result, and the entry
// is gone for the fourth. _rhResult is written only when the answer is true.
bool D3D9_fn_bInjected(const char *_szMethod, HRESULT &_rhResult)
{
    auto &roFail = D3D9_fn_roHooks().m_oFail;
    auto it = roFail.find(_szMethod);
    if (it == roFail.end())
        return false;
    if (--it->second.m_uiCountdown > 0)
        return false;
    _rhResult = it->second.m_hResult;
    roFail.erase(it);
    return true;
}

void D3D9_fn_vLog(const std::string &_roLine)
{
    D3D9_STestHooks &roHooks = D3D9_fn_roHooks();
    if (roHooks.m_bLog)
        roHooks.m_oLog.push_back(_roLine);
}

// Both take a positive count, so matching creations and deletions bring m_iLiveGlObjects back to
// where it was.
void D3D9_fn_vGlCreated(i32x _iCount) { D3D9_fn_roHooks().m_iLiveGlObjects += _iCount; }
void D3D9_fn_vGlDeleted(i32x _iCount) { D3D9_fn_roHooks().m_iLiveGlObjects -= _iCount; }

// A caller built for another SDK version gets null, though the call is still counted. Otherwise
// the caller receives a new heap object and gives it up through Release.
extern "C" IDirect3D9 *Direct3DCreate9(UINT SDKVersion)
{
    D3D9_fn_vCount("Direct3DCreate9");
    if (SDKVersion != D3D_SDK_VERSION)
        return nullptr;
    return new D3D9_CDirect3D(D3D9_fn_roCurrentProfile());
}

HRESULT D3D9_CDirect3D::QueryInterface(REFIID riid, void **ppvObj)
{
    if (ppvObj)
        *ppvObj = nullptr;
    return E_NOINTERFACE;
}

ui32x D3D9_CDirect3D::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    ui32x uiRef = --m_uiRef;
    if (!uiRef)
        delete this;
    return uiRef;
}

// Adapter 0 is the one adapter. HAL passes for it in every profile, REF only when the profile has
// m_bHasRef.
bool D3D9_CDirect3D::m_fn_bDeviceTypeOk(UINT _uiAdapter, D3DDEVTYPE _eType) const
{
    return _uiAdapter == 0 && (_eType == D3DDEVTYPE_HAL || (_eType == D3DDEVTYPE_REF && m_oProfile.m_bHasRef));
}

// The first rule for the format decides, and it must hold every bit of _uiUse; a second rule for
// the same format would not be reached. A format without a rule has no uses.
bool D3D9_CDirect3D::m_fn_bFormatHas(D3DFORMAT _eFormat, ui32x _uiUse) const
{
    for (const D3D9_SFormatRule &roRule : m_oProfile.m_oFormats)
        if (roRule.m_eFormat == _eFormat)
            return (roRule.m_uiUses & _uiUse) == _uiUse;
    return false;
}

UINT D3D9_CDirect3D::GetAdapterCount()
{
    D3D9_fn_vCount("GetAdapterCount");
    return 1;
}

HRESULT D3D9_CDirect3D::GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9 *pIdentifier)
{
    D3D9_fn_vCount("GetAdapterIdentifier");
    if (Adapter != 0 || !pIdentifier)
        return D3DERR_INVALIDCALL;
    *pIdentifier = m_oProfile.m_oIdentifier;
    return D3D_OK;
}

// Counts the modes of exactly this format, which is also the range of Mode in EnumAdapterModes: a
// count of 3 means 0 to 2 are valid.
UINT D3D9_CDirect3D::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format)
{
    D3D9_fn_vCount("GetAdapterModeCount");
    if (Adapter != 0)
        return 0;
    return (UINT)std::count_if(m_oProfile.m_oModes.begin(), m_oProfile.m_oModes.end(),
                               [&](const D3DDISPLAYMODE &r) { return r.Format == Format; });
}

HRESULT D3D9_CDirect3D::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE *pMode)
{
    D3D9_fn_vCount("EnumAdapterModes");
    HRESULT hResult;
    // The hook comes before the argument checks, so a planned failure wins and its countdown moves
    // even when the arguments are bad.
    if (D3D9_fn_bInjected("EnumAdapterModes", hResult))
        return hResult;
    if (Adapter != 0 || !pMode)
        return D3DERR_INVALIDCALL;
    UINT uiIndex = 0;
    // uiIndex moves only on modes of the wanted format, because && skips the increment for the
    // others. If the list holds formats A, B, A, then Mode 1 for A gives the third entry, and Mode
    // 2 runs off the end and fails.
    for (const D3DDISPLAYMODE &roMode : m_oProfile.m_oModes)
        if (roMode.Format == Format && uiIndex++ == Mode) {
            *pMode = roMode;
            return D3D_OK;
        }
    return D3DERR_INVALIDCALL;
}

HRESULT D3D9_CDirect3D::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE *pMode)
{
    D3D9_fn_vCount("GetAdapterDisplayMode");
    if (Adapter != 0 || !pMode)
        return D3DERR_INVALIDCALL;
    *pMode = m_oProfile.m_oDesktop;
    return D3D_OK;
}

namespace {

// Back-buffer formats that go with a display format.
bool s_fn_bBackBufferFits(D3DFORMAT _eDisplay, D3DFORMAT _eBack)
{
    if (_eBack == _eDisplay)
        return true;
    // Besides an exact match only the alpha twin of the same layout fits, and only one way: an
    // A8R8G8B8 display does not take an X8R8G8B8 back buffer.
    return (_eDisplay == D3DFMT_X8R8G8B8 && _eBack == D3DFMT_A8R8G8B8) ||
           (_eDisplay == D3DFMT_X1R5G5B5 && _eBack == D3DFMT_A1R5G5B5);
}

} // namespace

HRESULT D3D9_CDirect3D::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                        D3DFORMAT BackBufferFormat, BOOL bWindowed)
{
    D3D9_fn_vCount("CheckDeviceType");
    HRESULT hResult;
    if (D3D9_fn_bInjected("CheckDeviceType", hResult))
        return hResult;
    if (!m_fn_bDeviceTypeOk(Adapter, DevType))
        return D3DERR_INVALIDCALL;
    // A window lives on the desktop, so the adapter format must be the desktop's; full screen may
    // use any format from the profile's list.
    if (bWindowed) {
        if (AdapterFormat != m_oProfile.m_oDesktop.Format)
            return D3DERR_NOTAVAILABLE;
    } else if (std::find(m_oProfile.m_oFullscreenDisplayFormats.begin(), m_oProfile.m_oFullscreenDisplayFormats.end(),
                         AdapterFormat) == m_oProfile.m_oFullscreenDisplayFormats.end()) {
        return D3DERR_NOTAVAILABLE;
    }
    // In a window UNKNOWN means the display format. It is replaced before the two checks below,
    // which would otherwise look up UNKNOWN itself.
    if (BackBufferFormat == D3DFMT_UNKNOWN && bWindowed)
        BackBufferFormat = AdapterFormat;
    if (!s_fn_bBackBufferFits(AdapterFormat, BackBufferFormat) || !m_fn_bFormatHas(BackBufferFormat, D3D9_USE_RT_SURFACE))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

// Turns the resource type and usage into one D3D9_USE_ bit and asks the profile for it; a texture
// with D3DUSAGE_RENDERTARGET becomes D3D9_USE_RT_TEXTURE. Vertex and index buffers are settled by
// their format without the profile's rules.
HRESULT D3D9_CDirect3D::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                                          D3DRESOURCETYPE RType, D3DFORMAT CheckFormat)
{
    D3D9_fn_vCount("CheckDeviceFormat");
    if (!m_fn_bDeviceTypeOk(Adapter, DeviceType))
        return D3DERR_INVALIDCALL;
    if (std::find(m_oProfile.m_oFullscreenDisplayFormats.begin(), m_oProfile.m_oFullscreenDisplayFormats.end(),
                  AdapterFormat) == m_oProfile.m_oFullscreenDisplayFormats.end())
        return D3DERR_NOTAVAILABLE;
    ui32x uiUse = 0;
    bool bTarget = (Usage & D3DUSAGE_RENDERTARGET) != 0, bDepth = (Usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    switch (RType) {
    case D3DRTYPE_SURFACE:
        // Depth is tested first, so it wins when both usage flags are set.
        uiUse = bDepth ? D3D9_USE_DEPTH : bTarget ? D3D9_USE_RT_SURFACE : D3D9_USE_OFFSCREEN;
        break;
    case D3DRTYPE_TEXTURE:
        uiUse = bDepth ? D3D9_USE_DEPTH_TEXTURE : bTarget ? D3D9_USE_RT_TEXTURE : D3D9_USE_TEXTURE;
        break;
    case D3DRTYPE_CUBETEXTURE:
        if (bDepth)
            return D3DERR_NOTAVAILABLE;
        uiUse = bTarget ? D3D9_USE_RT_CUBE : D3D9_USE_CUBE;
        break;
    case D3DRTYPE_VOLUMETEXTURE:
        if (bDepth || bTarget)
            return D3DERR_NOTAVAILABLE;
        uiUse = D3D9_USE_VOLUME;
        break;
    case D3DRTYPE_VERTEXBUFFER:
        return CheckFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_INDEXBUFFER:
        return CheckFormat == D3DFMT_INDEX16 || CheckFormat == D3DFMT_INDEX32 ? D3D_OK : D3DERR_NOTAVAILABLE;
    default:
        return D3DERR_INVALIDCALL;
    }
    return m_fn_bFormatHas(CheckFormat, uiUse) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT D3D9_CDirect3D::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat,
                                                   BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType,
                                                   DWORD *pQualityLevels)
{
    D3D9_fn_vCount("CheckDeviceMultiSampleType");
    // The cast to unsigned makes a negative type fail the upper bound too.
    if (!m_fn_bDeviceTypeOk(Adapter, DeviceType) || (ui32x)MultiSampleType > 16)
        return D3DERR_INVALIDCALL;
    bool bFormat = m_fn_bFormatHas(SurfaceFormat, D3D9_USE_RT_SURFACE) || m_fn_bFormatHas(SurfaceFormat, D3D9_USE_DEPTH);
    if (!bFormat)
        return D3DERR_NOTAVAILABLE;
    // NONE has to leave here, since the shift below would be by -1 for it.
    if (MultiSampleType == D3DMULTISAMPLE_NONE) {
        if (pQualityLevels)
            *pQualityLevels = 1;
        return D3D_OK;
    }
    // Bit n - 1 stands for type n: D3DMULTISAMPLE_NONMASKABLE (1) is bit 0 and four samples is bit
    // 3, value 8.
    if (!(m_oProfile.m_uiMultiSampleMask & (1u << (MultiSampleType - 1))))
        return D3DERR_NOTAVAILABLE;
    if (pQualityLevels)
        *pQualityLevels = MultiSampleType == D3DMULTISAMPLE_NONMASKABLE ? m_oProfile.m_uiNonMaskableQualities : 1;
    return D3D_OK;
}

HRESULT D3D9_CDirect3D::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                               D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat)
{
    D3D9_fn_vCount("CheckDepthStencilMatch");
    if (!m_fn_bDeviceTypeOk(Adapter, DeviceType))
        return D3DERR_INVALIDCALL;
    bool bTarget = m_fn_bFormatHas(RenderTargetFormat, D3D9_USE_RT_SURFACE) ||
                   m_fn_bFormatHas(RenderTargetFormat, D3D9_USE_RT_TEXTURE);
    return bTarget && m_fn_bFormatHas(DepthStencilFormat, D3D9_USE_DEPTH) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT D3D9_CDirect3D::CheckDeviceFormatConversion(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SourceFormat,
                                                    D3DFORMAT TargetFormat)
{
    D3D9_fn_vCount("CheckDeviceFormatConversion");
    if (!m_fn_bDeviceTypeOk(Adapter, DeviceType))
        return D3DERR_INVALIDCALL;
    return m_fn_bFormatHas(SourceFormat, D3D9_USE_RT_SURFACE) && m_fn_bFormatHas(TargetFormat, D3D9_USE_RT_SURFACE)
               ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT D3D9_CDirect3D::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9 *pCaps)
{
    D3D9_fn_vCount("GetDeviceCaps");
    HRESULT hResult;
    if (D3D9_fn_bInjected("GetDeviceCaps", hResult))
        return hResult;
    if (!pCaps || !m_fn_bDeviceTypeOk(Adapter, DeviceType))
        return D3DERR_INVALIDCALL;
    *pCaps = m_oProfile.m_oCaps;
    // HAL and REF share the profile's caps, so the two fields that name the device are set from
    // the request.
    pCaps->DeviceType = DeviceType;
    pCaps->AdapterOrdinal = Adapter;
    return D3D_OK;
}

HMONITOR D3D9_CDirect3D::GetAdapterMonitor(UINT Adapter) { return nullptr; }

HRESULT D3D9_CDirect3D::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                                     D3DPRESENT_PARAMETERS *pPresentationParameters,
                                     IDirect3DDevice9 **ppReturnedDeviceInterface)
{
    D3D9_fn_vCount("CreateDevice");
    // Both pointers are checked first because the output is nulled next; every later failure then
    // leaves the caller with null.
    if (!ppReturnedDeviceInterface || !pPresentationParameters)
        return D3DERR_INVALIDCALL;
    *ppReturnedDeviceInterface = nullptr;
    HRESULT hResult;
    if (D3D9_fn_bInjected("CreateDevice", hResult))
        return hResult;
    if (!m_fn_bDeviceTypeOk(Adapter, DeviceType))
        return Adapter != 0 ? D3DERR_INVALIDCALL : D3DERR_NOTAVAILABLE;
    DWORD dwProcessing = BehaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                          D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one processing flag must be set; two together, or none, equal none of the three
    // values.
    if (dwProcessing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && dwProcessing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        dwProcessing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    bool bPure = (BehaviorFlags & D3DCREATE_PUREDEVICE) != 0;
    if (bPure && dwProcessing != D3DCREATE_HARDWARE_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // Only HAL is held to the profile; REF takes each valid combination. bPure is asked last, when
    // the mode is already known to be hardware.
    if (DeviceType == D3DDEVTYPE_HAL) {
        bool bAccepted = dwProcessing == D3DCREATE_SOFTWARE_VERTEXPROCESSING ? m_oProfile.m_bSoftware
                         : dwProcessing == D3DCREATE_MIXED_VERTEXPROCESSING  ? m_oProfile.m_bMixed
                         : bPure                                               ? m_oProfile.m_bPureHardware
                                                                               : m_oProfile.m_bHardware;
        if (!bAccepted)
            return D3DERR_NOTAVAILABLE;
    }
    auto poDevice = new D3D9_CDevice(this, Adapter, DeviceType, hFocusWindow, BehaviorFlags, m_oProfile);
    hResult = poDevice->m_fn_hInitialize(*pPresentationParameters);
    if (FAILED(hResult)) {
        poDevice->Release();
        return hResult;
    }
    *ppReturnedDeviceInterface = poDevice;
    return D3D_OK;
}
