// Renderer creation: Direct3D loading, the device loop over vertex-processing kinds, the
// presentation parameters, the capabilities, the texture format tables and the owned objects.
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9RendererLibrary.h"
#include "engine/dx9renderer/NiD3DDefaultShader.h"
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiD3DTextureStageGroup.h"
#include "engine/main/NiCamera.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

// Creates and tears down the Direct3D 9 renderer and keeps the process-wide Direct3D state behind
// it. Create loads Direct3D and hands the request to Initialize, which tries device kinds in turn,
// building fresh presentation parameters per try, until a device comes up. The capabilities, back
// buffer target, render state, managers and packer then follow in dependency order, and the
// destructor takes them down again. Direct3D itself outlives a renderer and stays until
// ReleaseDirect3D. A failing step leaves its reason in the shared error string.
NiImplementRTTI(NiDX9Renderer, NiRenderer);

HMODULE NiDX9Renderer::ms_hD3D9 = nullptr;
D3D9_PFN_Direct3DCreate9 NiDX9Renderer::ms_pfnCreate = nullptr;
IDirect3D9 *NiDX9Renderer::ms_pkD3D = nullptr;
// A second interface that belongs to the system description; ReleaseDirect3D releases it apart
// from ms_pkD3D, after the description has been deleted.
IDirect3D9 *NiDX9Renderer::ms_pkSystemD3D = nullptr;
NiDX9SystemDesc *NiDX9Renderer::ms_pkSystemDesc = nullptr;
char NiDX9Renderer::ms_acLastError[LAST_ERROR_SIZE] = {};
// Bits per pixel indexed by the D3DFORMAT value. Zero means that the format is unknown or the
// table is still unfilled.
ui8x NiDX9Renderer::ms_aucFormatDepths[FORMAT_TABLE_SIZE] = {};
// The starting value equals D3DTTFF_COUNT2, plain two-component coordinates, and holds until
// InitializeDeviceCaps has seen a device.
ui32x NiDX9Renderer::ms_uiProjectedTextureFlags = 2;
// Shared by the whole process and rewritten by Initialize, so it describes the device made last.
bool NiDX9Renderer::ms_b16BitDepth = false;
ui32x NiDX9Renderer::ms_uiMipmapSkipLevel = 0;

namespace
{

// One way to create a device. The row number in the table below is the device kind that callers
// pass in and that Initialize counts upward.
struct DeviceKind
{
    D3DDEVTYPE m_eType;
    // Holds vertex-processing and pure-device bits, the group that SelectDeviceKind swaps as a
    // unit. Put no other creation flag here, or it would stay set after a move to the next kind.
    DWORD m_dwFlags;
};
// The order is the fall-back order: a failed kind 1 (hardware) leads to 2 (mixed) and then 3
// (software). Inserting or moving a row changes which device a given number asks for and must stay
// in step with the DEVDESC values.
const DeviceKind s_akKinds[NiDX9Renderer::DEVDESC_NUM] = {
    {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE},
    {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_HAL, D3DCREATE_MIXED_VERTEXPROCESSING},
    {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_REF, D3DCREATE_HARDWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_REF, D3DCREATE_MIXED_VERTEXPROCESSING},
};

// Clamp modes 0..3: (U, V).
const D3DTEXTUREADDRESS s_aaeClamp[4][2] = {
    {D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP},
    {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP},
    {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
    {D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
};
// Filter modes 0..5: (magnification, minification, mip).
const D3DTEXTUREFILTERTYPE s_aaeFilter[6][3] = {
    {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE},     {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE},
    {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR}, {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT},
    {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_LINEAR},   {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT},
};

// Indexed by the engine's frame buffer format number, so 2 gives A8R8G8B8 and 4 gives R5G6B5.
// Entry 0 is UNKNOWN because InitializePresentParams reads a request of 0 as "search for one".
const D3DFORMAT s_aeFrameBufferFormats[12] = {D3DFMT_UNKNOWN,  D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,
                                              D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                                              D3DFMT_R3G3B2,   D3DFMT_A8,       D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4};

} // namespace

// ---- process-wide ----

void NiDX9Renderer::SetLastErrorString(const char *_pcText)
{
    // Null clears the message; Initialize uses this so that an old reason cannot be taken for a
    // new one.
    if (!_pcText)
    {
        ms_acLastError[0] = 0;
        return;
    }
    // The text goes through "%s" so that a percent sign in it is not read as a format. Text too
    // long for the buffer is cut off and still terminated.
    std::snprintf(ms_acLastError, sizeof(ms_acLastError), "%s", _pcText);
}

bool NiDX9Renderer::LoadLibraryAndExport()
{
    // Handle and entry point are cached separately, so repeated calls cost two tests. If the
    // library loads but the export is not found, the handle stays and the next call retries just
    // the lookup.
    if (!ms_hD3D9)
        ms_hD3D9 = Plat_fn_hLoadLibrary("D3D9.DLL");
    if (!ms_hD3D9)
        return false;
    if (!ms_pfnCreate)
        ms_pfnCreate = reinterpret_cast<D3D9_PFN_Direct3DCreate9>(Plat_fn_pGetProcAddress(ms_hD3D9, "Direct3DCreate9"));
    return ms_pfnCreate != nullptr;
}

i32x NiDX9Renderer::CreateDirect3D()
{
    // An existing interface counts as success, so several renderers can be created one after the
    // other on the same Direct3D object. The result is 0 on success and -1 on failure.
    if (ms_pkD3D)
        return 0;
    if (!LoadLibraryAndExport())
        return -1;
    ms_pkD3D = ms_pfnCreate(SDK_VERSION);
    return ms_pkD3D ? 0 : -1;
}

// Call this after the renderers are gone: they keep pointers into the system description and call
// ms_pkD3D without testing it.
void NiDX9Renderer::ReleaseDirect3D()
{
    if (ms_pkD3D)
        ms_pkD3D->Release();
    ms_pkD3D = nullptr;
    delete ms_pkSystemDesc;
    ms_pkSystemDesc = nullptr;
    if (ms_pkSystemD3D)
        ms_pkSystemD3D->Release();
    ms_pkSystemD3D = nullptr;
    // The library goes after both interfaces, whose code lives inside it. Freeing it earlier would
    // make their Release calls jump into unloaded memory.
    if (ms_hD3D9)
        Plat_fn_bFreeLibrary(ms_hD3D9);
    ms_hD3D9 = nullptr;
    // The entry point lies in the freed library, so it must be cleared too; LoadLibraryAndExport
    // would otherwise keep the stale address after a reload.
    ms_pfnCreate = nullptr;
    NiDX9SystemDesc::ClearAdapterFormats();
}

const NiDX9SystemDesc *NiDX9Renderer::GetSystemDesc()
{
    // The description is built once and kept until ReleaseDirect3D. Adapter formats changed after
    // the first call therefore have no effect on it. The caller gets a borrowed pointer.
    if (ms_pkSystemDesc)
        return ms_pkSystemDesc;
    if (!LoadLibraryAndExport())
        return nullptr;
    IDirect3D9 *pkD3D = ms_pfnCreate(SDK_VERSION);
    if (!pkD3D)
        return nullptr;
    ms_pkSystemDesc = new NiDX9SystemDesc(pkD3D, NiDX9SystemDesc::GetAdapterFormats());
    // The description's own Direct3D interface, independent of the renderer's.
    ms_pkSystemD3D = pkD3D;
    return ms_pkSystemDesc;
}

void NiDX9Renderer::FillFormatDepths()
{
    struct Entry
    {
        D3DFORMAT m_eFormat;
        ui8x m_ucBits;
    };
    static const Entry s_akDepths[] = {
        {D3DFMT_R8G8B8, 24},         {D3DFMT_A8R8G8B8, 32},      {D3DFMT_X8R8G8B8, 32},     {D3DFMT_A2B10G10R10, 32},
        {D3DFMT_A8B8G8R8, 32},       {D3DFMT_X8B8G8R8, 32},      {D3DFMT_G16R16, 32},       {D3DFMT_A2R10G10B10, 32},
        {D3DFMT_A16B16G16R16, 64},   {D3DFMT_R5G6B5, 16},        {D3DFMT_X1R5G5B5, 16},     {D3DFMT_A1R5G5B5, 16},
        {D3DFMT_A4R4G4B4, 16},       {D3DFMT_A8R3G3B2, 16},      {D3DFMT_X4R4G4B4, 16},     {D3DFMT_R3G3B2, 8},
        {D3DFMT_A8, 8},              {D3DFMT_A8P8, 16},          {D3DFMT_P8, 8},            {D3DFMT_L8, 8},
        {D3DFMT_A8L8, 16},           {D3DFMT_A4L4, 8},           {D3DFMT_V8U8, 16},         {D3DFMT_L6V5U5, 16},
        {D3DFMT_X8L8V8U8, 32},       {D3DFMT_Q8W8V8U8, 32},      {D3DFMT_V16U16, 32},       {D3DFMT_A2W10V10U10, 32},
        {D3DFMT_D16_LOCKABLE, 16},   {D3DFMT_D32, 32},           {D3DFMT_D15S1, 16},        {D3DFMT_D24S8, 32},
        {D3DFMT_D24X8, 32},          {D3DFMT_D24X4S4, 32},       {D3DFMT_D16, 16},          {D3DFMT_L16, 16},
        {D3DFMT_D32F_LOCKABLE, 32},  {D3DFMT_D24FS8, 32},        {D3DFMT_INDEX16, 16},      {D3DFMT_INDEX32, 32},
        {D3DFMT_Q16W16V16U16, 64},   {D3DFMT_R16F, 16},          {D3DFMT_G16R16F, 32},      {D3DFMT_A16B16G16R16F, 64},
        {D3DFMT_R32F, 32},           {D3DFMT_G32R32F, 64},       {D3DFMT_A32B32G32R32F, 128}, {D3DFMT_CxV8U8, 16},
    };
    // Clearing first leaves 0 in the gaps between listed formats, which GetFormatPixelDepth
    // returns as "unknown".
    std::memset(ms_aucFormatDepths, 0, sizeof(ms_aucFormatDepths));
    for (const Entry &rk : s_akDepths)
    {
        // The guard keeps a format number beyond the table from writing past its end.
        if (ui32x(rk.m_eFormat) < FORMAT_TABLE_SIZE)
            ms_aucFormatDepths[rk.m_eFormat] = rk.m_ucBits;
    }
}

ui32x NiDX9Renderer::GetFormatPixelDepth(D3DFORMAT _eFormat)
{
    // The A8R8G8B8 entry doubles as the "filled" mark: it is 32 once FillFormatDepths has run.
    // That lets this static method work before a renderer exists. Removing that row from the list
    // would cause a refill on each call.
    if (!ms_aucFormatDepths[D3DFMT_A8R8G8B8])
        FillFormatDepths();
    // Four-character formats such as DXT1 have values in the hundreds of millions, far past the
    // table, and so report 0 bits.
    return ui32x(_eFormat) < FORMAT_TABLE_SIZE ? ms_aucFormatDepths[_eFormat] : 0;
}

D3DFORMAT NiDX9Renderer::GetD3DFormat(ui32x _uiFrameBufferFormat)
{
    // The bound must match the number of entries in s_aeFrameBufferFormats; a larger number gives
    // UNKNOWN instead of reading beyond it.
    return _uiFrameBufferFormat < 12 ? s_aeFrameBufferFormats[_uiFrameBufferFormat] : D3DFMT_UNKNOWN;
}

// Decodes the packed multisample request. The top bit selects the non-maskable type, with the
// quality in the lower 31 bits: 0x80000002 means non-maskable, quality 2. Without that bit, 2 to
// 16 is a sample count, so 4 gives four samples, while 0, 1 and 17 give none.
D3DMULTISAMPLE_TYPE NiDX9Renderer::GetMultiSampleType(ui32x _uiMultiSample)
{
    // Tested first, because a value with the top bit set is also greater than 16 and would
    // otherwise end up as no multisampling.
    if (_uiMultiSample & 0x80000000u)
        return D3DMULTISAMPLE_NONMASKABLE;
    if (_uiMultiSample >= 2 && _uiMultiSample <= 16)
        return D3DMULTISAMPLE_TYPE(_uiMultiSample);
    return D3DMULTISAMPLE_NONE;
}

ui32x NiDX9Renderer::GetPresentInterval(ui32x _uiInterval)
{
    // The Direct3D constants are bit flags, not counts (an interval of 3 is the value 4), so the
    // number cannot be cast. Numbers above 4 give the default interval.
    switch (_uiInterval)
    {
    case 0:
        return D3DPRESENT_INTERVAL_IMMEDIATE;
    case 1:
        return D3DPRESENT_INTERVAL_ONE;
    case 2:
        return D3DPRESENT_INTERVAL_TWO;
    case 3:
        return D3DPRESENT_INTERVAL_THREE;
    case 4:
        return D3DPRESENT_INTERVAL_FOUR;
    default:
        return D3DPRESENT_INTERVAL_DEFAULT;
    }
}

bool NiDX9Renderer::IsDepthFormat16Bit(D3DFORMAT _eFormat)
{
    // Counts the whole depth/stencil pixel, so D15S1 with its 15 depth bits and one stencil bit
    // belongs here.
    return _eFormat == D3DFMT_D16_LOCKABLE || _eFormat == D3DFMT_D15S1 || _eFormat == D3DFMT_D16;
}

void NiDX9Renderer::GetDeviceBehaviorText(DWORD _dwBehaviour, char *_pcText, ui32x _uiSize)
{
    if (!_pcText || !_uiSize)
        return;
    // Each part after PURE brings its own leading space. A pure hardware device reads "PURE HWVP",
    // while a software device reads " SWVP" with the space in front.
    std::snprintf(_pcText, _uiSize, "%s%s%s%s%s", (_dwBehaviour & D3DCREATE_PUREDEVICE) ? "PURE" : "",
                  (_dwBehaviour & D3DCREATE_MULTITHREADED) ? " MT" : "", (_dwBehaviour & D3DCREATE_HARDWARE_VERTEXPROCESSING) ? " HWVP" : "",
                  (_dwBehaviour & D3DCREATE_MIXED_VERTEXPROCESSING) ? " MIXVP" : "",
                  (_dwBehaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? " SWVP" : "");
}

void NiDX9Renderer::GetClampModeAddressing(ui32x _uiClampMode, D3DTEXTUREADDRESS &_reU, D3DTEXTUREADDRESS &_reV)
{
    // A mode above 3 is treated as 3, which wraps in both directions.
    const D3DTEXTUREADDRESS *pe = s_aaeClamp[_uiClampMode < 4 ? _uiClampMode : 3];
    _reU = pe[0];
    _reV = pe[1];
}

void NiDX9Renderer::GetFilterModeStates(ui32x _uiFilterMode, D3DTEXTUREFILTERTYPE &_reMag, D3DTEXTUREFILTERTYPE &_reMin,
                                        D3DTEXTUREFILTERTYPE &_reMip)
{
    // A mode above 5 is treated as 0: point sampling without mipmaps.
    const D3DTEXTUREFILTERTYPE *pe = s_aaeFilter[_uiFilterMode < 6 ? _uiFilterMode : 0];
    _reMag = pe[0];
    _reMin = pe[1];
    _reMip = pe[2];
}

// ---- creation ----

NiDX9Renderer *NiDX9Renderer::Create(ui32x _uiWidth, ui32x _uiHeight, ui32x _uiUseFlags, HWND _hDeviceWindow, HWND _hFocusWindow,
                                     ui32x _uiAdapter, ui32x _uiDeviceKind, ui32x _uiFrameBufferFormat, ui32x _uiDepthStencilFormat,
                                     ui32x _uiPresentationInterval, ui32x _uiSwapEffect, ui32x _uiMultiSample, ui32x _uiBackBuffers,
                                     ui32x _uiRefreshRate)
{
    // Packs the loose arguments into the struct so that both overloads share one creation path.
    CreateParams k;
    k.m_uiWidth = _uiWidth;
    k.m_uiHeight = _uiHeight;
    k.m_uiUseFlags = _uiUseFlags;
    k.m_hDeviceWindow = _hDeviceWindow;
    k.m_hFocusWindow = _hFocusWindow;
    k.m_uiAdapter = _uiAdapter;
    k.m_uiDeviceKind = _uiDeviceKind;
    k.m_uiFrameBufferFormat = _uiFrameBufferFormat;
    k.m_uiDepthStencilFormat = _uiDepthStencilFormat;
    k.m_uiPresentationInterval = _uiPresentationInterval;
    k.m_uiSwapEffect = _uiSwapEffect;
    k.m_uiMultiSample = _uiMultiSample;
    k.m_uiBackBuffers = _uiBackBuffers;
    k.m_uiRefreshRate = _uiRefreshRate;
    return Create(k);
}

NiDX9Renderer *NiDX9Renderer::Create(const CreateParams &_rkParams)
{
    // A renderer that fails later does not undo this step: the Direct3D interface stays for the
    // next attempt.
    if (CreateDirect3D() != 0)
    {
        SetLastErrorString("Creation failed: Could not initialize DirectX9");
        return nullptr;
    }
    NiDX9Renderer *pkRenderer = new NiDX9Renderer;
    if (!pkRenderer->Initialize(_rkParams))
    {
        // Keep the reason: the destructor's releases do not touch it.
        delete pkRenderer;
        return nullptr;
    }
    return pkRenderer;
}

NiDX9Renderer::NiDX9Renderer()
{
    FillFormatDepths();
    m_kIdentity.m[0][0] = m_kIdentity.m[1][1] = m_kIdentity.m[2][2] = m_kIdentity.m[3][3] = 1.0f;
    m_kView = m_kIdentity;
    m_kInverseView = m_kIdentity;
    // With the remaining entries zero, this maps the unit square to clip space for row vectors:
    // (u, v, 1, 0) becomes (2u - 1, 2v - 1, 1, 1). For example u = 0.25 gives -0.5 and v = 1 gives
    // 1. The -1 offsets sit in the third row, so they depend on the third component being 1.
    m_kUnitToClip.m[0][0] = 2.0f;
    m_kUnitToClip.m[1][1] = 2.0f;
    m_kUnitToClip.m[2][0] = -1.0f;
    m_kUnitToClip.m[2][1] = -1.0f;
    m_kUnitToClip.m[2][2] = 1.0f;
    m_kUnitToClip.m[2][3] = 1.0f;
    // Stays unknown until InitializeReplacementData looks up a depth format for the render-target
    // formats the device accepts.
    for (D3DFORMAT &re : m_aeTargetDepth)
        re = D3DFMT_UNKNOWN;
}

// Also runs on a half-built renderer when Initialize fails, so a member may still be null here.
// The order matters: users of the device go first, and the device reference is dropped near the
// end.
NiDX9Renderer::~NiDX9Renderer()
{
    m_spDefaultShader = nullptr;
    // The loop ends only because ReleaseD3DShader is expected to take the shader out of the list;
    // a version that left it there would spin forever.
    while (!m_kD3DShaders.empty())
        ReleaseD3DShader(m_kD3DShaders.front());
    // Initialize links the renderer directly after making the render state, so a render state
    // present here means that there is a link to undo.
    if (m_spRenderState)
        NiDX9RendererUnlink(this);

    // Nothing stays bound to the device: a bound texture or buffer would outlive its owner.
    if (m_pkDevice)
    {
        for (ui32x ui = 0; m_spRenderState && ui < NiDX9RenderState::STAGES; ui++)
            m_spRenderState->SetTexture(ui, nullptr);
        for (ui32x ui = 0; ui < m_uiMaxStreams; ui++)
            m_pkDevice->SetStreamSource(ui, nullptr, 0, 0);
        m_pkDevice->SetIndices(nullptr);
        // Nor do the last draw's programs and declaration, which hold the device in turn.
        m_pkDevice->SetVertexShader(nullptr);
        m_pkDevice->SetPixelShader(nullptr);
        m_pkDevice->SetVertexDeclaration(nullptr);
    }
    m_spTwoTexel = nullptr;
    for (NiPixelDataPtr &rsp : m_aspReplacements)
        rsp = nullptr;
    ReleaseTextureFormats();

    // Texture data refer to this renderer and its device: none outlives it.
    m_kRenderedTextureData.clear();
    m_kRenderedCubeMapData.clear();
    {
        NiCriticalSectionLock kLock(NiTexture::GetListLock());
        for (NiTexture *pkTexture = NiTexture::GetListHead(); pkTexture; pkTexture = pkTexture->GetListNext())
        {
            // The cast picks out textures whose data is of this renderer's kind. A texture without
            // renderer data yields null and is passed over.
            if (dynamic_cast<NiDX9TextureData *>(pkTexture->GetRendererData()))
                pkTexture->SetRendererData(nullptr);
        }
    }
    {
        NiCriticalSectionLock kLock(NiBltSource::GetListLock());
        for (NiBltSource *pkSource = NiBltSource::GetListHead(); pkSource; pkSource = pkSource->GetListNext())
        {
            if (dynamic_cast<NiDX9BltSourceData *>(pkSource->GetRendererData()))
                pkSource->SetRendererData(nullptr);
        }
    }
    // The map holds plain pointers, and the default target is one of them, filed under the device
    // window. Emptying the map first and deleting the target once below avoids leaving a dangling
    // entry; the current target is dropped as an alias.
    m_kSwapChainTargets.clear();
    delete m_pkDefaultTarget;
    m_pkDefaultTarget = nullptr;
    m_pkCurrentTarget = nullptr;

    // The packer writes through the vertex-buffer manager: it goes first.
    if (m_pkPacker)
    {
        // Contexts are destroyed through the packer that created them, so this must come before
        // the packer is deleted.
        if (m_pkUnsharedContext)
            m_pkPacker->DestroyContext(m_pkUnsharedContext);
        if (m_pkDynamicContext)
            m_pkPacker->DestroyContext(m_pkDynamicContext);
        delete m_pkPacker;
    }
    m_pkPacker = nullptr;
    m_pkUnsharedContext = m_pkDynamicContext = m_pkPrecacheContext = nullptr;
    delete m_pkVBManager;
    m_pkVBManager = nullptr;
    delete m_pkIBManager;
    m_pkIBManager = nullptr;
    delete m_pkTextureManager;
    m_pkTextureManager = nullptr;
    // The light manager goes before the cache it sets states through.
    m_spLightManager = nullptr;
    m_spRenderState = nullptr;
    if (m_pkDevice)
    {
        // These records are static and outlast the renderer. Left alone, they would still refer to
        // surfaces of a released device and to its display-format entry.
        NiDX9RenderTargetData::ResetBoundTargets();
        NiDX9TextureRenderTarget::SetDepthStencilCheck(nullptr, true);
        m_pkDevice->Release();
    }
    m_pkDevice = nullptr;
    RemoveAllResetNotificationFuncs();
    RemoveAllLostDeviceNotificationFuncs();
}

// Switches device type and vertex processing together, and changes nothing when the kind is out of
// range.
bool NiDX9Renderer::SelectDeviceKind(ui32x _uiKind)
{
    if (_uiKind >= DEVDESC_NUM)
        return false;
    m_eDevType = s_akKinds[_uiKind].m_eType;
    // The mask 0xF0 covers the pure, software, hardware and mixed bits; bits outside it survive.
    // Flags of 0x56 (pure, hardware, multithreaded, FPU preserve) moved to kind 1 become 0x06 |
    // 0x40 = 0x46, so the options from the use flags carry over to a fall-back kind.
    m_dwBehaviorFlags = (m_dwBehaviorFlags & ~DWORD(0xF0)) | s_akKinds[_uiKind].m_dwFlags;
    return true;
}

// Brings the renderer up in dependency order and returns false at the first step that cannot go
// on. It does no clean-up itself: Create deletes the object, and the destructor handles whatever
// was made so far.
bool NiDX9Renderer::Initialize(const CreateParams &_rkParams)
{
    SetLastErrorString(nullptr);
    m_kCreateParams = _rkParams;
    const NiDX9SystemDesc *pkSystem = GetSystemDesc();
    if (!pkSystem)
    {
        SetLastErrorString("Creation failed: Could not initialize DirectX9");
        return false;
    }
    m_uiAdapter = _rkParams.m_uiAdapter;
    m_hFocusWindow = _rkParams.m_hFocusWindow;
    m_hDeviceWindow = _rkParams.m_hDeviceWindow;
    ui32x uiKind = _rkParams.m_uiDeviceKind;
    if (!SelectDeviceKind(uiKind))
    {
        SetLastErrorString("Creation failed: Invalid 3D device type");
        return false;
    }
    if (_rkParams.m_uiUseFlags & USE_FPU_PRESERVE)
        m_dwBehaviorFlags |= D3DCREATE_FPU_PRESERVE;
    if (_rkParams.m_uiUseFlags & USE_MULTITHREADED)
        m_dwBehaviorFlags |= D3DCREATE_MULTITHREADED;

    m_pkAdapterDesc = pkSystem->GetAdapter(m_uiAdapter);
    if (!m_pkAdapterDesc)
    {
        SetLastErrorString("Creation failed: Invalid Adapter");
        return false;
    }
    const NiDX9DeviceDesc *pkDesc = m_pkAdapterDesc->GetDevice(m_eDevType);
    if (!pkDesc || !pkDesc->IsValid())
    {
        SetLastErrorString("Creation failed: Invalid 3D device type");
        return false;
    }

    // Walks from the requested kind toward the slower ones. A start at kind 0 can try 0, 1, 2 and
    // 3; a request for DEVDESC_REF gets one attempt. When the parameters cannot be built, the
    // reason set by InitializePresentParams stays unless a later step replaces it.
    for (;;)
    {
        bool bCreateFailed = false;
        pkDesc = m_pkAdapterDesc->GetDevice(m_eDevType);
        if (!pkDesc || !pkDesc->IsValid())
        {
            SetLastErrorString("Creation failed: Requested device not valid");
        }
        else
        {
            // Must be set before InitializePresentParams, which searches this description for
            // frame buffer and depth formats.
            m_pkDeviceDesc = pkDesc;
            if (InitializePresentParams())
            {
                // A copy is passed because CreateDevice may write into it. Comparing it with the
                // untouched original shows whether the runtime lowered the back buffer count.
                D3DPRESENT_PARAMETERS kParams = m_kPresentParams;
                HRESULT hResult = ms_pkD3D->CreateDevice(m_uiAdapter, m_eDevType, m_hFocusWindow, m_dwBehaviorFlags, &kParams, &m_pkDevice);
                // Direct3D fails a call that asks for too many back buffers but writes back a
                // count it can provide, so the same copy is tried a second time.
                if (FAILED(hResult) && kParams.BackBufferCount != m_kPresentParams.BackBufferCount)
                    hResult = ms_pkD3D->CreateDevice(m_uiAdapter, m_eDevType, m_hFocusWindow, m_dwBehaviorFlags, &kParams, &m_pkDevice);
                if (SUCCEEDED(hResult) && m_pkDevice)
                {
                    // Keeps what the device was really created with; the capabilities, the back
                    // buffer target and the 16-bit depth flag below are derived from it.
                    m_kPresentParams = kParams;
                    break;
                }
                m_pkDevice = nullptr;
                bCreateFailed = true;
            }
        }
        if (uiKind == DEVDESC_REF)
        {
            SetLastErrorString("Creation failed: Could not create reference device");
            return false;
        }
        // The flag bCreateFailed starts afresh in each round, so the hardware message below is set
        // only if the last HAL kind got as far as CreateDevice.
        uiKind++;
        if (uiKind == DEVDESC_REF)
        {
            // The HAL kinds are exhausted; the reference device is never a fall-back.
            if (bCreateFailed)
                SetLastErrorString("Creation failed: Could not create hardware device");
            return false;
        }
        if (!SelectDeviceKind(uiKind))
        {
            SetLastErrorString("Creation failed: Invalid 3D device type");
            return false;
        }
    }
    if (!m_pkDevice)
    {
        SetLastErrorString("Creation failed: Could not create hardware device");
        return false;
    }

    // Needs the device, the final behaviour flags and the stored presentation parameters, and
    // supplies the renderer flags and target limits used from here on.
    if (!InitializeDeviceCaps())
        return false;
    m_bMixedVertexProcessing = (m_dwBehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING) != 0;
    // Mixed devices lack the hardware bit as well, so for them this flag and
    // m_bMixedVertexProcessing are both true.
    m_bSWVertexProcessing = (m_dwBehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) == 0;

    // The record is cleared and given the new limits before the back buffer target is made,
    // because it takes them over with the first back buffer.
    NiDX9RenderTargetData::ResetBoundTargets();
    NiDX9RenderTargetData::SetRendererLimits(m_uiSimultaneousTargets, m_bIndependentBitDepths);
    m_pkDefaultTarget = NiDX9BackBufferTarget::Create(m_pkDevice, m_kPresentParams);
    if (!m_pkDefaultTarget)
    {
        SetLastErrorString("Creation failed: Could not create hardware device");
        return false;
    }
    m_kSwapChainTargets[m_hDeviceWindow] = m_pkDefaultTarget;
    m_pkCurrentTarget = m_pkDefaultTarget;
    NiDX9TextureRenderTarget::SetDepthStencilCheck(m_pkDeviceDesc->GetDisplayFormatInfo(m_kPresentParams.BackBufferFormat),
                                                   m_kPresentParams.Windowed != FALSE);

    InitializeTextureDefaults();

    // The cache takes the 16-bit depth of this device, not of the one made before.
    ms_b16BitDepth = m_kPresentParams.EnableAutoDepthStencil && IsDepthFormat16Bit(m_kPresentParams.AutoDepthStencilFormat);
    NiDX9RenderState::CreateParams kState;
    kState.m_pkDevice = m_pkDevice;
    kState.m_kCaps = m_kCaps;
    kState.m_dwBehaviourFlags = m_dwBehaviorFlags;
    kState.m_bCreationFlag = true;
    kState.m_bDepth = true;
    kState.m_b16BitDepth = ms_b16BitDepth;
    kState.m_bStencil = (m_uiRendererFlags & FLAGS_STENCIL) != 0;
    kState.m_uiMaxStages = m_kCaps.MaxTextureBlendStages;
    kState.m_uiMaxTextures = m_kCaps.MaxSimultaneousTextures;
    m_spRenderState = NiDX9RenderState::Create(kState);
    NiDX9RendererLink(this);
    m_spDefaultShader = new NiD3DDefaultShader;
    m_spDefaultShader->Initialize(this);

    // The managers come before the packer, which is given the vertex buffer manager, and the
    // contexts come after the packer that creates them.
    m_pkVBManager = new NiDX9VertexBufferManager(m_pkDevice);
    m_pkIBManager = new NiDX9IndexBufferManager(m_pkDevice);
    m_pkTextureManager = new NiDX9TextureManager(this, m_pkDevice);

    m_pkPacker = new NiDX9GeometryDataPacker(m_pkDevice, m_pkVBManager);
    m_pkPacker->SetHardwareSkinning((m_uiRendererFlags & FLAGS_HARDWARE_SKINNING) != 0);
    m_pkUnsharedContext = m_pkPacker->CreateContext(NiDX9PackingContext::KIND_UNSHARED, 0);
    m_pkDynamicContext = m_pkPacker->CreateContext(NiDX9PackingContext::KIND_DYNAMIC, 0);

    m_spLightManager = new NiDX9LightManager(m_spRenderState, m_pkDevice);

    // Gives the camera state a defined start, before a scene supplies its own: eye at the origin,
    // the three unit axes as directions and a port covering the range 0 to 1 both ways.
    NiFrustum kFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 0.1f, 1.0f, false);
    NiRendererRect kPort = {0.0f, 1.0f, 1.0f, 0.0f};
    SetCameraData(NiPoint3(0.0f, 0.0f, 0.0f), NiPoint3(1.0f, 0.0f, 0.0f), NiPoint3(0.0f, 1.0f, 0.0f), NiPoint3(0.0f, 0.0f, 1.0f), kFrustum,
                  kPort);
    return true;
}

// Starts from the creation request every time, not from the previous attempt, so adjustments made
// for one device kind do not leak into the next. The member is written only on success.
bool NiDX9Renderer::InitializePresentParams()
{
    const CreateParams &rk = m_kCreateParams;
    D3DPRESENT_PARAMETERS kParams;
    std::memset(&kParams, 0, sizeof(kParams));
    bool bWindowed = (rk.m_uiUseFlags & USE_FULLSCREEN) == 0;
    // One depth serves both searches below: colour and depth/stencil formats are both looked for
    // at 16 or at 32 bits.
    ui32x uiDepth = (rk.m_uiUseFlags & USE_16BITBUFFERS) ? 16 : 32;

    ui32x uiFrameBuffer = rk.m_uiFrameBufferFormat;
    if (!uiFrameBuffer)
    {
        uiFrameBuffer = m_pkDeviceDesc->FindFrameBufferFormat(bWindowed, uiDepth);
        if (!uiFrameBuffer)
        {
            SetLastErrorString("Creation failed: Could not find desired framebuffer format");
            return false;
        }
    }
    D3DFORMAT eFormat = GetD3DFormat(uiFrameBuffer);
    D3DFORMAT eDepth = D3DFORMAT(rk.m_uiDepthStencilFormat);
    if (!rk.m_uiDepthStencilFormat)
    {
        // The same format is passed as display and as target format. Stencil bits are requested
        // only with USE_STENCIL; otherwise 0 is asked for.
        eDepth = m_pkDeviceDesc->FindDepthStencilFormat(eFormat, eFormat, uiDepth, (rk.m_uiUseFlags & USE_STENCIL) ? 8 : 0);
        if (eDepth == D3DFMT_UNKNOWN)
        {
            SetLastErrorString("Creation failed: Could not find desired depth/stencil format");
            return false;
        }
    }

    kParams.BackBufferWidth = rk.m_uiWidth;
    kParams.BackBufferHeight = rk.m_uiHeight;
    kParams.BackBufferFormat = eFormat;
    kParams.MultiSampleType = GetMultiSampleType(rk.m_uiMultiSample);
    kParams.MultiSampleQuality = kParams.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE ? (rk.m_uiMultiSample & 0x7FFFFFFFu) : 0;
    kParams.AutoDepthStencilFormat = eDepth;
    kParams.BackBufferCount = rk.m_uiBackBuffers;
    kParams.Windowed = bWindowed ? TRUE : FALSE;
    // The depth format above is filled in even when this is off, so code that reads it has to test
    // this switch too, as InitializeDeviceCaps does.
    kParams.EnableAutoDepthStencil = (rk.m_uiUseFlags & USE_NOAUTODEPTHSTENCIL) ? FALSE : TRUE;
    // Direct3D allows multisampling only with the discard effect, which overrides the requested
    // one. Values 0 and 1 mean no multisampling and keep the caller's choice: 2 is flip, 3 is
    // copy, anything else discard.
    if (rk.m_uiMultiSample != 0 && rk.m_uiMultiSample != 1)
        kParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    else
        kParams.SwapEffect = rk.m_uiSwapEffect == 2 ? D3DSWAPEFFECT_FLIP : (rk.m_uiSwapEffect == 3 ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_DISCARD);
    kParams.FullScreen_RefreshRateInHz = rk.m_uiRefreshRate;
    kParams.hDeviceWindow = rk.m_hDeviceWindow;
    // A multisample request of 1 has a second meaning: no multisampling, but a back buffer that
    // can be locked.
    kParams.Flags = rk.m_uiMultiSample == 1 ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    kParams.PresentationInterval = GetPresentInterval(rk.m_uiPresentationInterval);

    DWORD dwLevels = 0;
    if (FAILED(ms_pkD3D->CheckDeviceMultiSampleType(m_uiAdapter, m_eDevType, eFormat, kParams.Windowed, kParams.MultiSampleType, &dwLevels)))
    {
        // An unsupported sample type is dropped and creation goes on without multisampling.
        kParams.MultiSampleType = D3DMULTISAMPLE_NONE;
        kParams.MultiSampleQuality = 0;
    }
    else if (dwLevels && dwLevels >= kParams.MultiSampleQuality)
    {
        kParams.MultiSampleQuality = dwLevels - 1;
    }
    // Direct3D 9 reads a count of 0 as 1, and 3 is its normal upper limit, so a request of 0
    // becomes 1 and one of 5 becomes 3.
    kParams.BackBufferCount = std::clamp(kParams.BackBufferCount, 1u, 3u);

    if (bWindowed)
    {
        // A windowed device must pass a refresh rate of 0. The requested presentation interval is
        // replaced as well, so windowed presentation does not wait for the vertical retrace.
        kParams.FullScreen_RefreshRateInHz = 0;
        kParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    }
    else
    {
        ui32x uiRefresh = kParams.FullScreen_RefreshRateInHz;
        if (!m_pkAdapterDesc->FindMode(eFormat, kParams.BackBufferWidth, kParams.BackBufferHeight, uiRefresh))
        {
            SetLastErrorString("Creation failed: Could not match desired fullscreen mode");
            return false;
        }
        kParams.FullScreen_RefreshRateInHz = uiRefresh;
        // Intervals are single bits in the capability mask, so one AND tests for support. The
        // default interval is 0, never matches, and therefore also turns into ONE.
        if (!(m_pkDeviceDesc->GetCaps().PresentationIntervals & kParams.PresentationInterval))
            kParams.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    }
    m_kPresentParams = kParams;
    return true;
}

bool NiDX9Renderer::InitializeDeviceCaps()
{
    if (FAILED(m_pkDevice->GetDeviceCaps(&m_kCaps)))
    {
        SetLastErrorString("Creation failed: Could not query device caps");
        return false;
    }
    // The renderer expects to combine at least two textures in one pass, so a device offering a
    // single stage or texture is refused.
    if (m_kCaps.MaxTextureBlendStages <= 1 || m_kCaps.MaxSimultaneousTextures <= 1)
    {
        SetLastErrorString("Creation failed: Device does not support single-pass multi-texture");
        return false;
    }
    m_uiRendererFlags = FLAGS_ALWAYS;
    D3DFORMAT eDepth = m_kPresentParams.AutoDepthStencilFormat;
    // Stencil is reported only if the device owns an automatic depth surface and its format is one
    // of the listed ones with stencil bits.
    if (m_kPresentParams.EnableAutoDepthStencil && (eDepth == D3DFMT_D15S1 || eDepth == D3DFMT_D24S8 || eDepth == D3DFMT_D24X4S4))
        m_uiRendererFlags |= FLAGS_STENCIL;
    if (m_kCaps.RasterCaps & D3DPRASTERCAPS_WBUFFER)
        m_uiRendererFlags |= FLAGS_WBUFFER;
    if (m_kCaps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)
        m_uiRendererFlags |= FLAGS_SQUARE_TEXTURES;

    m_uiMaxBlendMatrices = m_kCaps.MaxVertexBlendMatrices;
    // Software processing does not depend on the adapter's blend limit, so 4 is assumed. Together
    // with the test below, a device reporting 3 matrices gets no hardware skinning flag, while 4
    // or software processing does; Initialize passes that flag to the packer.
    if (m_dwBehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
        m_uiMaxBlendMatrices = 4;
    if (m_uiMaxBlendMatrices > 3)
        m_uiRendererFlags |= FLAGS_HARDWARE_SKINNING;

    m_uiMaxStreams = m_kCaps.MaxStreams;
    m_uiPixelShaderVersion = m_kCaps.PixelShaderVersion;
    m_uiVertexShaderVersion = m_kCaps.VertexShaderVersion;
    m_bMipmapCubeMaps = (m_kCaps.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP) != 0;
    // Direct3D 9 does not combine multisampling with several render targets, so a multisampled
    // back buffer limits the renderer to one slot.
    m_uiSimultaneousTargets = m_kPresentParams.MultiSampleType != D3DMULTISAMPLE_NONE ? 1 : m_kCaps.NumSimultaneousRTs;
    m_bIndependentBitDepths = (m_kCaps.PrimitiveMiscCaps & D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS) != 0;

    const ui32x auiRequirements[10] = {m_uiPixelShaderVersion,  0xFFFF0000u, m_uiPixelShaderVersion, m_uiVertexShaderVersion,
                                       0xFFFE0000u,             m_uiVertexShaderVersion, 0xFFFE0000u, 0xFFFE0000u,
                                       0xFFFE0000u,             2};
    std::memcpy(m_auiShaderRequirements, auiRequirements, sizeof(auiRequirements));

    NiD3DPass::SetMaxTextureStages(m_kCaps.MaxTextureBlendStages);
    NiD3DPass::SetMaxTextures(m_kCaps.MaxSimultaneousTextures);
    // 0xFFFF0200 is pixel shader 2.0, which has 16 samplers. An older device, such as 1.4 with
    // 0xFFFF0104, is held to its texture stage count.
    NiD3DPass::SetMaxStageArraySize(m_uiPixelShaderVersion < 0xFFFF0200u ? m_kCaps.MaxTextureBlendStages : 16);
    ms_uiProjectedTextureFlags = (m_kCaps.TextureCaps & D3DPTEXTURECAPS_PROJECTED) ? (D3DTTFF_COUNT3 | D3DTTFF_PROJECTED) : D3DTTFF_COUNT2;
    return true;
}

// The format table owns its records. The default formats point into that table, so they are only
// cleared; deleting them too would free the same record twice.
void NiDX9Renderer::ReleaseTextureFormats()
{
    for (auto &rapk : m_aapkFormats)
    {
        for (NiDX9PixelFormat *&rpk : rapk)
        {
            delete rpk;
            rpk = nullptr;
        }
    }
    for (const NiDX9PixelFormat *&rpk : m_apkDefaultFormats)
        rpk = nullptr;
}

void NiDX9Renderer::InitializeTextureFormats()
{
    // Frees the earlier records first, so a repeated call replaces the table instead of leaking
    // it.
    ReleaseTextureFormats();
    // Read this array and the next one column by column: they give the usage flag and resource
    // type for each texture use, in the order plain texture, rendered texture, cube map, rendered
    // cube map.
    const DWORD adwUsage[TEXUSE_NUM] = {0, D3DUSAGE_RENDERTARGET, 0, D3DUSAGE_RENDERTARGET};
    const D3DRESOURCETYPE aeType[TEXUSE_NUM] = {D3DRTYPE_TEXTURE, D3DRTYPE_TEXTURE, D3DRTYPE_CUBETEXTURE, D3DRTYPE_CUBETEXTURE};
    for (ui32x uiUsage = 0; uiUsage < TEXUSE_NUM; uiUsage++)
    {
        for (ui32x uiKind = 0; uiKind < NiDX9PixelFormat::TEX_KIND_COUNT; uiKind++)
        {
            D3DFORMAT eFormat = NiDX9PixelFormat::GetKindFormat(uiKind);
            // Support is checked against the actual back buffer format, so this must run after the
            // device exists. A refused kind keeps its null entry, which later lookups read as "not
            // available".
            if (eFormat == D3DFMT_UNKNOWN ||
                FAILED(ms_pkD3D->CheckDeviceFormat(m_uiAdapter, m_eDevType, m_kPresentParams.BackBufferFormat, adwUsage[uiUsage], aeType[uiUsage],
                                                   eFormat)))
                continue;
            NiDX9PixelFormat *pkFormat = new NiDX9PixelFormat(eFormat);
            pkFormat->SetTextureFormatKind(uiKind);
            m_aapkFormats[uiUsage][uiKind] = pkFormat;
        }
    }
}

void NiDX9Renderer::InitializeReplacementData()
{
    // Preference order of the format kinds; the first one present wins. If kind 1 is missing and
    // kind 0 is supported, kind 0 becomes the default.
    static const ui32x s_auiOrder[6] = {1, 0, 2, 4, 3, 5};
    for (ui32x uiUsage = 0; uiUsage < TEXUSE_NUM; uiUsage++)
    {
        m_apkDefaultFormats[uiUsage] = nullptr;
        m_aspReplacements[uiUsage] = nullptr;
        for (ui32x uiKind : s_auiOrder)
        {
            if (m_aapkFormats[uiUsage][uiKind])
            {
                m_apkDefaultFormats[uiUsage] = m_aapkFormats[uiUsage][uiKind];
                break;
            }
        }
        if (!m_apkDefaultFormats[uiUsage])
            continue;
        NiPixelData *pkData = new NiPixelData(4, 4, m_apkDefaultFormats[uiUsage]->GetPixelFormat(), 1);
        // Sets every bit of the 4 by 4 image, which is opaque white in a plain RGB or RGBA format.
        std::memset(pkData->GetPixels(0), 0xFF, pkData->GetSizeInBytes(0));
        m_aspReplacements[uiUsage] = pkData;
    }

    m_uiPreferredRenderedFormat = NiDX9PixelFormat::TEX_KIND_NONE;
    for (ui32x uiKind = 0; uiKind < NiDX9PixelFormat::TEX_KIND_COUNT; uiKind++)
    {
        m_aeTargetDepth[uiKind] = D3DFMT_UNKNOWN;
        const NiDX9PixelFormat *pkFormat = m_aapkFormats[TEXUSE_RENDERED_TEXTURE][uiKind];
        if (!pkFormat)
            continue;
        // Asks for a 32-bit depth format with 8 stencil bits that works with this target format;
        // the entry can remain unknown when none fits.
        m_aeTargetDepth[uiKind] = m_pkDeviceDesc->FindDepthStencilFormat(m_kPresentParams.BackBufferFormat, pkFormat->GetD3DFormat(), 32, 8);
        ui32x uiCode = pkFormat->GetPixelFormat().GetFormat();
        // There is no break, so the last supported RGB or RGBA kind is the one kept.
        if (uiCode == NiPixelLayout::FORMAT_RGB || uiCode == NiPixelLayout::FORMAT_RGBA)
            m_uiPreferredRenderedFormat = uiKind;
    }

    // Without a 16- or 32-bit plain format there is no two-texel texture; nothing needs one yet
    // at creation, so creation goes on without it.
    m_spTwoTexel = nullptr;
    const NiDX9PixelFormat *pkPlain = m_apkDefaultFormats[TEXUSE_TEXTURE];
    ui32x uiBits = pkPlain ? pkPlain->GetPixelFormat().GetBitsPerPixel() : 0;
    if (uiBits == 16 || uiBits == 32)
    {
        NiPixelDataPtr spData = new NiPixelData(2, 1, pkPlain->GetPixelFormat(), 1);
        ui8x *pucPixels = spData->GetPixels(0);
        // The first texel becomes all zero bits and the second all ones. At 32 bits per pixel
        // these are bytes 0 to 3 and 4 to 7, at 16 bits 0 to 1 and 2 to 3.
        std::memset(pucPixels, 0, uiBits / 8);
        std::memset(pucPixels + uiBits / 8, 0xFF, uiBits / 8);
        NiTextureFormatPrefs kPrefs;
        kPrefs.m_ePixelLayout = NiTextureFormatPrefs::PIX_DEFAULT;
        kPrefs.m_eMipMapped = NiTextureFormatPrefs::NO;
        kPrefs.m_eAlphaFmt = 0;
        m_spTwoTexel = NiSourceTexture::Create(spData, kPrefs);
    }
}

const NiDX9PixelFormat *NiDX9Renderer::GetTextureFormat(ui32x _uiUsage, ui32x _uiKind) const
{
    // Null stands both for an index out of range and for a format the device refused; callers need
    // to test for it.
    return (_uiUsage < TEXUSE_NUM && _uiKind < NiDX9PixelFormat::TEX_KIND_COUNT) ? m_aapkFormats[_uiUsage][_uiKind] : nullptr;
}

const NiDX9PixelFormat *NiDX9Renderer::FindTextureFormat(const NiTextureFormatPrefs &_rkPrefs)
{
    // Searches the plain texture row alone; formats for cube maps and render targets are reached
    // through GetTextureFormat.
    return NiDX9PixelFormat::FindTextureFormat(_rkPrefs, m_aapkFormats[TEXUSE_TEXTURE]);
}

const char *NiDX9Renderer::GetDriverInfo() const
{
    // The text lives in the renderer and is rebuilt on each call, so the returned pointer is valid
    // only as long as the renderer, and its content changes with the next call. A failed query
    // gives an empty string, not null.
    m_acDriverInfo[0] = 0;
    D3DADAPTER_IDENTIFIER9 kIdentifier;
    if (!ms_pkD3D || FAILED(ms_pkD3D->GetAdapterIdentifier(m_uiAdapter, 0, &kIdentifier)))
        return m_acDriverInfo;
    const char *pcType = m_eDevType == D3DDEVTYPE_HAL ? "HAL" : (m_eDevType == D3DDEVTYPE_REF ? "REF" : (m_eDevType == D3DDEVTYPE_SW ? "SW" : "???"));
    char acBehaviour[64];
    GetDeviceBehaviorText(m_dwBehaviorFlags, acBehaviour, sizeof(acBehaviour));
    // One byte longer than the source field, so the text is terminated even if the driver's
    // description fills that field completely.
    char acDescription[sizeof(kIdentifier.Description) + 1];
    std::memcpy(acDescription, kIdentifier.Description, sizeof(kIdentifier.Description));
    acDescription[sizeof(kIdentifier.Description)] = 0;
    std::snprintf(m_acDriverInfo, sizeof(m_acDriverInfo), "%s (%s-%s)", acDescription, pcType, acBehaviour);
    return m_acDriverInfo;
}
