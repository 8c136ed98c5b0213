// The engine draw device: display lists executed on the Direct3D 9 renderer through its
// render-state cache, so the 2D pass hands every state it changed back to the renderer.
#include "app/NiGuiDevice.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "data/Pic_Tga.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiSourceTexture.h"
#include "platform/Plat_Path.h"
#include "platform/d3d9/D3DX9.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// The condition text the device's "not implemented" reports carry.
constexpr bool falsex = false;

// Compact sampler-state numbers of the render-state cache (Direct3D sampler state minus one).
constexpr ui32x SAMPLER_ADDRESSU = D3DSAMP_ADDRESSU - 1;
constexpr ui32x SAMPLER_ADDRESSV = D3DSAMP_ADDRESSV - 1;
constexpr ui32x SAMPLER_MAGFILTER = D3DSAMP_MAGFILTER - 1;
constexpr ui32x SAMPLER_MINFILTER = D3DSAMP_MINFILTER - 1;

// The common 32-bit format that texel queries and screenshots are converted to: alpha in the top
// byte, then red, green and blue.
const NiPixelLayout &fn_roArgb32()
{
    static const NiPixelLayout s_oArgb = NiPixelLayout::CreateFromRGBAMasks(32, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u);
    return s_oArgb;
}

// Joins the bytes with the lowest address as the lowest eight bits: 0x34 then 0x12 gives 0x1234.
// At most four bytes fit the result, which both callers check beforehand.
ui32x fn_uiReadPixel(const ui8x *_pucPixel, ui32x _uiBytes)
{
    ui32x ui = 0;
    for (ui32x u = 0; u < _uiBytes; u++)
        ui |= ui32x(_pucPixel[u]) << (8 * u);
    return ui;
}

// A stage-0 operation word: 0x10 selects an argument by bit 0, 0x80 modulates, 0x2000 keeps the
// current operation; anything else is reported and keeps it too.
void fn_vSetStageOperation(NiDX9RenderState *_poCache, D3DTEXTURESTAGESTATETYPE _eState, ui32x _uiWord, bool _bColour)
{
    // The low four bits are masked off so that they can carry the argument choice: 0x11 and 0x10
    // both reach the first case, where 0x11 selects argument 1 and 0x10 argument 2.
    switch (_uiWord & ~0xFu)
    {
    case 0x10:
        _poCache->SetTextureStageState(0, _eState, (_uiWord & 1) ? D3DTOP_SELECTARG1 : D3DTOP_SELECTARG2);
        break;
    case 0x80:
        _poCache->SetTextureStageState(0, _eState, D3DTOP_MODULATE);
        break;
    case 0x2000:
        break;
    default:
        if (_bColour)
        {
            ZV_ASSERT(falsex, "DirectXGraphic : Unknown D3DTSS_COLOROP stage state !");
        }
        else
        {
            ZV_ASSERT(falsex, "DirectXGraphic : Unknown D3DTSS_AlphaOP stage state !");
        }
        break;
    }
}

} // namespace

NiGuiDevice::NiGuiDevice() : m_poRenderer(nullptr), m_iNextTextureHandle(0) {}

NiGuiDevice::~NiGuiDevice()
{
    m_oTextures.clear();
}

// Builds a Direct3D vertex format word. Transformed vertices take the screen-space position and
// never get the normal bit. For example, transformed with diffuse colour and one texture set gives
// 0x004 | 0x040 | 0x100 = 0x144.
i32x NiGuiDevice::m_fn_iGetVertexFormat(i32x _bTransformed, i32x _bNormals, i32x _bDiffuse, i32x _bSpecular, i32x _iTextureSets)
{
    ui32x uiFormat;
    if (_bTransformed)
    {
        ZV_ASSERT(!_bNormals, "can't have transformed vertices with normals!");
        uiFormat = D3DFVF_XYZRHW;
    }
    else
    {
        uiFormat = _bNormals ? (D3DFVF_XYZ | D3DFVF_NORMAL) : D3DFVF_XYZ;
    }
    if (_bDiffuse)
        uiFormat |= D3DFVF_DIFFUSE;
    if (_bSpecular)
        uiFormat |= D3DFVF_SPECULAR;
    // The texture set count is a number stored in its own bit field, not a flag: two sets give 2
    // << 8 = 0x200.
    uiFormat |= ui32x(_iTextureSets) << D3DFVF_TEXCOUNT_SHIFT;
    return i32x(uiFormat);
}

i32x NiGuiDevice::m_fn_iGetVertexSize(i32x _iVertexFormat)
{
    // For 0x144 this is 28 bytes: 16 for the position, 4 for the colour and 8 for one pair of
    // texture coordinates.
    return i32x(D3DXGetFVFVertexSize(DWORD(_iVertexFormat)));
}

i32x NiGuiDevice::m_fn_iCheckDisplayMode(i32x, i32x, i32x)
{
    ZV_ASSERT(falsex, "not implemented");
    return -1;
}

i32x NiGuiDevice::m_fn_iGetNumAdapters()
{
    const NiDX9SystemDesc *poDesc = NiDX9Renderer::GetSystemDesc();
    return poDesc ? i32x(poDesc->GetAdapterCount()) : 0;
}

i32x NiGuiDevice::m_fn_iGetNumDisplayModes(i32x _iAdapter)
{
    const NiDX9SystemDesc *poDesc = NiDX9Renderer::GetSystemDesc();
    // A negative index is refused before the cast, which would turn it into a large unsigned one.
    const NiDX9AdapterDesc *poAdapter = poDesc && _iAdapter >= 0 ? poDesc->GetAdapter(ui32x(_iAdapter)) : nullptr;
    return poAdapter ? i32x(poAdapter->GetModeCount()) : 0;
}

void NiGuiDevice::m_fn_vSelectAdapter(i32x)
{
    ZV_ASSERT(falsex, "not implemented");
}

void NiGuiDevice::m_fn_vSetOption(i32x)
{
    ZV_ASSERT(falsex, "not implemented");
}

void NiGuiDevice::m_fn_vSetGammaLevel(i32x)
{
    ZV_ASSERT(falsex, "not implemented");
}

CMatrix *NiGuiDevice::m_fn_poGetWorldMatrix(CMatrix *)
{
    ZV_ASSERT(falsex, "not implemented");
    return nullptr;
}

i32x NiGuiDevice::m_fn_iGetClosingFlag(i32x)
{
    ZV_ASSERT(falsex, "not implemented");
    return 0;
}

i32x NiGuiDevice::m_fn_iGetImposterSetting(i32x)
{
    ZV_ASSERT(falsex, "not implemented");
    return 0;
}

// Does no work and reports success; the device becomes usable when m_fn_vSetRenderer hands it a
// renderer.
i32x NiGuiDevice::m_fn_bInit(void *, i32x, i32x, i32x, i32x, i32x, i32x, i32x, i32x, i32x, void *)
{
    return 1;
}

void NiGuiDevice::m_fn_vFlip() {}

// Gives the same pointer as the return value and through the optional output, which is also set to
// null when there is no adapter. It points into the renderer's adapter description, so the caller
// must not free it.
const D3DADAPTER_IDENTIFIER9 *NiGuiDevice::m_fn_szGetAdapterDescription(i32x _iAdapter, const D3DADAPTER_IDENTIFIER9 **_ppoOut)
{
    const NiDX9SystemDesc *poDesc = NiDX9Renderer::GetSystemDesc();
    const NiDX9AdapterDesc *poAdapter = poDesc && _iAdapter >= 0 ? poDesc->GetAdapter(ui32x(_iAdapter)) : nullptr;
    const D3DADAPTER_IDENTIFIER9 *poIdentifier = poAdapter ? &poAdapter->GetIdentifier() : nullptr;
    if (_ppoOut)
        *_ppoOut = poIdentifier;
    return poIdentifier;
}

// Appends three numbers per mode (width, height, format) without emptying the list first, so two
// modes add six entries and a reader must step by three.
void NiGuiDevice::m_fn_vGetDisplayModes(i32x _iAdapter, std::vector<ui32x> *_poList)
{
    const NiDX9SystemDesc *poDesc = NiDX9Renderer::GetSystemDesc();
    const NiDX9AdapterDesc *poAdapter = poDesc && _iAdapter >= 0 ? poDesc->GetAdapter(ui32x(_iAdapter)) : nullptr;
    if (!poAdapter || !_poList)
        return;
    for (ui32x ui = 0; ui < poAdapter->GetModeCount(); ui++)
    {
        const NiDX9AdapterDesc::ModeDesc *poMode = poAdapter->GetMode(ui);
        _poList->push_back(poMode->m_uiWidth);
        _poList->push_back(poMode->m_uiHeight);
        _poList->push_back(ui32x(poMode->m_eFormat));
    }
}

// Translates the Direct3D capabilities into the flag words of the display-list interface. The four
// integer arguments are ignored: the answer depends on the current renderer and on m_bAllowDXT.
void NiGuiDevice::m_fn_vGetDeviceCaps(DLC_SDeviceCaps *_poCaps, i32x, i32x, i32x, i32x)
{
    if (!_poCaps)
        return;
    IDirect3DDevice9 *poDevice = m_poRenderer ? m_poRenderer->GetD3DDevice() : nullptr;
    IDirect3D9 *poD3D = NiDX9Renderer::GetDirect3D();
    D3DCAPS9 oCaps;
    std::memset(&oCaps, 0, sizeof(oCaps));
    // Without a device the query counts as failed. The structure is then zeroed, so flags drawn
    // from it stay off, while the fixed words further down are still filled in.
    HRESULT hr = poDevice ? poDevice->GetDeviceCaps(&oCaps) : D3DERR_INVALIDCALL;
    ZV_ASSERT(hr == D3D_OK, "can't get device caps!");
    if (FAILED(hr))
        std::memset(&oCaps, 0, sizeof(oCaps));

    // The menus' textures are judged against a 16-bit desktop whatever the real one is.
    auto fn_bTexture = [poD3D](DWORD _dwUsage, D3DFORMAT _eFormat) {
        // Asks about adapter 0 and its hardware device; without a Direct3D object each format
        // counts as unsupported.
        return poD3D && SUCCEEDED(poD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, _dwUsage, D3DRTYPE_TEXTURE, _eFormat));
    };
    DLC_SDeviceCaps &c = *_poCaps;
    c.m_iWord1 = 0;
    c.m_iRenderTarget565 = fn_bTexture(D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5) ? 1 : 0;
    c.m_uibfTextureFormats = 0;
    if (fn_bTexture(0, D3DFMT_A8R8G8B8))
        c.m_uibfTextureFormats |= 1;
    if (fn_bTexture(0, D3DFMT_A1R5G5B5))
        c.m_uibfTextureFormats |= 8;
    if (fn_bTexture(0, D3DFMT_A4R4G4B4))
        c.m_uibfTextureFormats |= 0x10;
    if (fn_bTexture(0, D3DFMT_R5G6B5))
        c.m_uibfTextureFormats |= 4;
    // Compressed textures need both the device's support and the member switch, so the switch can
    // hide them from callers.
    if (m_bAllowDXT && fn_bTexture(0, D3DFMT_DXT3))
        c.m_uibfTextureFormats |= DLC_TexFormat_DXT3;

    ui32x uiTex = 0;
    if (oCaps.TextureCaps & D3DPTEXTURECAPS_MIPMAP)
        uiTex |= 1;
    if (oCaps.TextureFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR)
        uiTex |= 8;
    if (oCaps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS)
        uiTex |= 0x10;
    // One bit stands for linear filtering in both directions, so magnification and minification
    // must both be supported.
    if ((oCaps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFLINEAR) && (oCaps.TextureFilterCaps & D3DPTFILTERCAPS_MINFLINEAR))
        uiTex |= 0x40;
    if (oCaps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP)
        uiTex |= DLC_TexCap_CubeMap;
    if (oCaps.TextureAddressCaps & D3DPTADDRESSCAPS_WRAP)
        uiTex |= 0xC00;
    c.m_iMaxAnisotropy = 0;
    if (oCaps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY)
    {
        uiTex |= 0x400000;
        // Capped at 2 whatever the hardware offers: a device reporting 16 gives 2, one reporting 1
        // gives 1.
        c.m_iMaxAnisotropy = i32x(oCaps.MaxAnisotropy < 2 ? oCaps.MaxAnisotropy : 2);
    }
    // Set without looking at the capabilities, so these bits are present even when the query
    // failed.
    uiTex |= 0x7000;
    if (oCaps.TextureAddressCaps & D3DPTADDRESSCAPS_BORDER)
        uiTex |= DLC_TexCap_BorderAddress;
    c.m_i32bfTextureCaps = i32x(uiTex);

    // A blend mode is usable only when its source factor and its destination factor are both
    // supported, since the device reports the two sides separately.
    auto fn_bBlend = [&oCaps](DWORD _dwSource, DWORD _dwDestination) {
        return (oCaps.SrcBlendCaps & _dwSource) && (oCaps.DestBlendCaps & _dwDestination);
    };
    ui32x uiBlend = 0;
    if (fn_bBlend(D3DPBLENDCAPS_ONE, D3DPBLENDCAPS_ZERO))
        uiBlend |= DLC_BLEND_OPAQUE;
    if (fn_bBlend(D3DPBLENDCAPS_DESTCOLOR, D3DPBLENDCAPS_ZERO))
        uiBlend |= DLC_BLEND_MULTIPLY;
    if (fn_bBlend(D3DPBLENDCAPS_ONE, D3DPBLENDCAPS_ONE))
        uiBlend |= DLC_BLEND_ADD;
    if (fn_bBlend(D3DPBLENDCAPS_SRCALPHA, D3DPBLENDCAPS_INVSRCALPHA))
        uiBlend |= DLC_BLEND_ALPHA | DLC_BLEND_ALPHA_SORTED;
    if (fn_bBlend(D3DPBLENDCAPS_SRCALPHA, D3DPBLENDCAPS_ONE))
        uiBlend |= DLC_BLEND_ADD_ALPHA;
    if (fn_bBlend(D3DPBLENDCAPS_DESTCOLOR, D3DPBLENDCAPS_SRCCOLOR))
        uiBlend |= DLC_BLEND_MODULATE2X;
    if (fn_bBlend(D3DPBLENDCAPS_INVDESTCOLOR, D3DPBLENDCAPS_INVSRCCOLOR))
        uiBlend |= DLC_BLEND_INV_MULTIPLY;
    if (fn_bBlend(D3DPBLENDCAPS_INVDESTCOLOR, D3DPBLENDCAPS_ONE))
        uiBlend |= DLC_BLEND_INV_ADD;
    c.m_uibfBlendCaps = uiBlend;

    const DWORD dwOps = oCaps.TextureOpCaps;
    // Pairs each Direct3D operation capability with its bit in the interface's operation word. The
    // bits 0x10 and 0x80 are the same values that fn_vSetStageOperation accepts.
    static const struct
    {
        DWORD m_dwCap;
        ui32x m_uiBit;
    } s_aOps[] = {
        {D3DTEXOPCAPS_SELECTARG1, 0x10},        {D3DTEXOPCAPS_MODULATE, 0x80},           {D3DTEXOPCAPS_ADDSMOOTH, 0x40},
        {D3DTEXOPCAPS_ADD, 0x20},               {D3DTEXOPCAPS_MODULATE2X, 0x100},        {D3DTEXOPCAPS_BLENDTEXTUREALPHA, 0x200},
        {D3DTEXOPCAPS_BLENDFACTORALPHA, 0x800}, {D3DTEXOPCAPS_BLENDDIFFUSEALPHA, 0x400}, {D3DTEXOPCAPS_BLENDCURRENTALPHA, 0x1000},
        {D3DTEXOPCAPS_DOTPRODUCT3, 0x4000},     {D3DTEXOPCAPS_ADDSIGNED, 0x8000},        {D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR, 0x20000},
    };
    // Present from the start because 0x2000 means keeping the current operation, which needs no
    // hardware support.
    ui32x uiOps = 0x2000;
    for (const auto &roOp : s_aOps)
        if (dwOps & roOp.m_dwCap)
            uiOps |= roOp.m_uiBit;
    c.m_uibfTextureOpCaps = uiOps;

    ui32x uiCull = 0;
    if (oCaps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLCCW)
        uiCull |= DLC_CULL_CCW;
    if (oCaps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLCW)
        uiCull |= DLC_CULL_CW;
    if (oCaps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLNONE)
        uiCull |= DLC_CULL_NONE;
    c.m_uibfCullCaps = uiCull;
    c.m_iWord10 = 3;
    c.m_iWord11 = 15;
    c.m_iWord14 = 64;
    // The bits match the comparison codes that m_fn_vSetDepthStates takes: 2 is less-or-equal, 4
    // equal, 8 greater-or-equal and 16 greater, while 1 reaches its default, less.
    ui32x uiDepth = 0;
    if (oCaps.ZCmpCaps & D3DPCMPCAPS_EQUAL)
        uiDepth |= 4;
    if (oCaps.ZCmpCaps & D3DPCMPCAPS_GREATER)
        uiDepth |= 0x10;
    if (oCaps.ZCmpCaps & D3DPCMPCAPS_GREATEREQUAL)
        uiDepth |= 8;
    if (oCaps.ZCmpCaps & D3DPCMPCAPS_LESS)
        uiDepth |= 1;
    if (oCaps.ZCmpCaps & D3DPCMPCAPS_LESSEQUAL)
        uiDepth |= 2;
    c.m_uibfDepthCompareCaps = uiDepth;

    c.m_uibfDeviceFlags = (oCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? DLC_DeviceFlag_HardwareTL : 0;
    // The smaller limit wins, since a stage needs both a blend unit and a texture: 8 blend stages
    // with 4 simultaneous textures give 4.
    c.m_iNumTextureStages = i32x(oCaps.MaxTextureBlendStages < oCaps.MaxSimultaneousTextures ? oCaps.MaxTextureBlendStages
                                                                                            : oCaps.MaxSimultaneousTextures);
}

void NiGuiDevice::m_fn_vSetRenderer(NiDX9Renderer *_poRenderer)
{
    // Must be stored before the query below, which reads the device through this member. The
    // pointer is not owned, and a null renderer leaves the drawing methods without effect.
    m_poRenderer = _poRenderer;
    m_fn_vGetDeviceCaps(&m_oDeviceCaps, 0, 640, 480, 16);
}

// Opens the 2D pass: saves the renderer's states, then sets the known starting point that the
// material commands build on. It must be paired with m_fn_vEndRender, which restores what is saved
// here.
void NiGuiDevice::m_fn_vBeginRender()
{
    NiDX9RenderState *poCache = m_poRenderer ? m_poRenderer->GetRenderState() : nullptr;
    IDirect3DDevice9 *poDevice = m_poRenderer ? m_poRenderer->GetD3DDevice() : nullptr;
    if (!poCache || !poDevice)
        return;
    // Has to come before the first change, or the restore at the end would bring back the 2D
    // pass's own values.
    poCache->SaveRenderStates();
    // With no shaders bound, the fixed-function pipeline is used, which the vertex formats and
    // stage operations of this class depend on.
    poCache->SetVertexShader(nullptr, false);
    poCache->SetPixelShader(nullptr, false);
    D3DVIEWPORT9 oViewport = {0, 0, m_poRenderer->GetBackBufferWidth(), m_poRenderer->GetBackBufferHeight(), 0.0f, 1.0f};
    HRESULT hr = poDevice->SetViewport(&oViewport);
    ZV_ASSERT(SUCCEEDED(hr), "error setting viewport");
    poCache->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    poCache->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // These are the remembered values that m_fn_vSetDepthStates compares against, so they must
    // agree with the three depth states sent below: mode 1 is test and write, comparison 2 is
    // less-or-equal.
    m_oCurrentMaterialStates.m_oDepth.m_iCompare = 2;
    m_oCurrentMaterialStates.m_oDepth.m_iMode = 1;
    m_oCurrentMaterialStates.m_oDepth.m_uiApply = 3;
    // The remembered depth states are sent too: the renderer may have left any depth test, and a
    // material asking for exactly these would otherwise draw with the renderer's.
    poCache->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    poCache->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    poCache->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Unbinds whatever the 3D scene left in the eight stages, so the 2D pass does not start with a
    // scene texture.
    for (ui32x uiStage = 0; uiStage < 8; uiStage++)
        poCache->SetTexture(uiStage, nullptr);
    poCache->SetSamplerState(0, SAMPLER_MINFILTER, D3DTEXF_LINEAR);
    poCache->SetSamplerState(0, SAMPLER_MAGFILTER, D3DTEXF_LINEAR);
    // Clamping keeps linear filtering at a picture's border from mixing in texels of the opposite
    // edge, which would show as thin lines around menu images.
    poCache->SetSamplerState(0, SAMPLER_ADDRESSU, D3DTADDRESS_CLAMP);
    poCache->SetSamplerState(0, SAMPLER_ADDRESSV, D3DTADDRESS_CLAMP);
}

void NiGuiDevice::m_fn_vEndRender()
{
    NiDX9RenderState *poCache = m_poRenderer ? m_poRenderer->GetRenderState() : nullptr;
    IDirect3DDevice9 *poDevice = m_poRenderer ? m_poRenderer->GetD3DDevice() : nullptr;
    if (!poCache || !poDevice)
        return;
    // Clears depth only and leaves the colours, so later drawing is not tested against depths
    // written by the 2D pass. It runs before the restore, while the full-size viewport set at the
    // start of the pass is meant to be in force.
    poDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    poCache->RestoreAllRenderStates();
}

// Converts a packed colour channel by channel, rescaling each value to the width of the
// destination. From 5 to 8 bits, 16 becomes (16 * 255 + 15) / 31 = 132, and 31 becomes exactly
// 255.
ui32x NiGuiDevice::m_fn_uiConvertColor(ui32x _uiColour, const NiPixelLayout &_roSource, const NiPixelLayout &_roDestination)
{
    ui32x uiResult = 0;
    for (ui32x uiChannel = 0; uiChannel < 4; uiChannel++)
    {
        const ui32x uiDestBits = _roDestination.GetBits(uiChannel);
        // A channel that the destination lacks is dropped and leaves its bits at zero.
        if (!uiDestBits)
            continue;
        const ui32x uiSourceBits = _roSource.GetBits(uiChannel);
        // Computed in 64 bits because a channel may be up to 32 bits wide, where a 32-bit shift
        // would be undefined and the product below would overflow.
        const ui64x ulDestMax = (1ull << uiDestBits) - 1;
        ui64x ulValue;
        if (!uiSourceBits)
        {
            // A channel missing from the source takes the full value, so a format without alpha
            // converts to an opaque colour instead of an invisible one.
            ulValue = ulDestMax;
        }
        else
        {
            const ui64x ulSourceMax = (1ull << uiSourceBits) - 1;
            ulValue = ((_uiColour & _roSource.GetMask(uiChannel)) >> _roSource.GetShift(uiChannel)) & ulSourceMax;
            // Half the source maximum is added so that the division rounds to the nearest value
            // instead of downwards. Equal widths skip this step and keep the value unchanged.
            if (uiSourceBits != uiDestBits)
                ulValue = (ulValue * ulDestMax + ulSourceMax / 2) / ulSourceMax;
        }
        uiResult |= ui32x(ulValue << _roDestination.GetShift(uiChannel)) & _roDestination.GetMask(uiChannel);
    }
    return uiResult;
}

// An unknown handle gives null. That includes -1, the index m_fn_vReleaseTexture leaves in a
// descriptor.
NiTexture *NiGuiDevice::m_fn_poGetTexture(i32x _iTextureHandle) const
{
    auto it = m_oTextures.find(_iTextureHandle);
    return it == m_oTextures.end() ? nullptr : (NiTexture *)it->second;
}

// Only source textures can give their pixels; other kinds return null. The pixels are loaded from
// the file when they are not in memory, and the result can still be null after that.
NiPixelData *NiGuiDevice::m_fn_poPixelsOf(NiTexture *_poTexture, bool _bMakeChangeable)
{
    NiSourceTexture *poSource = NiDynamicCast<NiSourceTexture>(_poTexture);
    if (!poSource)
        return nullptr;
    if (!poSource->GetPixelData())
        poSource->LoadFromFile();
    // A static texture is not expected to change once the renderer has it, so the mark is removed
    // before a caller gets pixels to write to. Mere reading, as in m_fn_vGetTexel, leaves it
    // alone.
    if (_bMakeChangeable)
        poSource->SetStatic(false);
    return poSource->GetPixelData();
}

NiPixelData *NiGuiDevice::m_fn_poGetTextureData(const DLC_SMaterialStates *_poStates)
{
    if (!_poStates || !_poStates->m_a4_oStages[0].m_piTexture)
        return nullptr;
    // The material holds a pointer to the handle, so the handle is read at the time of the call.
    // Only stage 0 is considered.
    return m_fn_poGetTextureData(*_poStates->m_a4_oStages[0].m_piTexture);
}

NiPixelData *NiGuiDevice::m_fn_poGetTextureData(i32x _iTextureHandle)
{
    NiTexture *poTexture = m_fn_poGetTexture(_iTextureHandle);
    // Asks for changeable pixels, so even a caller that only looks at them makes the texture
    // non-static.
    return poTexture ? m_fn_poPixelsOf(poTexture, true) : nullptr;
}

// Tests by opening for reading, so a file that exists but cannot be opened counts as missing, as
// do a null and an empty name.
bool NiGuiDevice::m_fn_bFileExists(const char *_szFileName)
{
    FILE *pfFile = _szFileName && *_szFileName ? Plat_fn_pfOpen(_szFileName, "rb") : nullptr;
    if (!pfFile)
        return false;
    fclose(pfFile);
    return true;
}

i32x NiGuiDevice::m_fn_iRegisterTexture(NiTexture *_poTexture)
{
    // Handles count up from 0 and are not given out again after a release, so an old handle finds
    // nothing instead of another texture.
    i32x iHandle = m_iNextTextureHandle++;
    m_oTextures[iHandle] = _poTexture;
    return iHandle;
}

// Finds the picture for a descriptor, falls back to an empty texture, and stores the size and
// handle in the descriptor. A null result at the end leaves the descriptor unchanged.
void NiGuiDevice::m_fn_vLoadTexture(DLC_STextureDesc *_poDesc)
{
    if (!_poDesc)
        return;
    // The descriptor holds a pointer to the name pointer, so both levels are checked before the
    // name is read.
    const char *szName = _poDesc->m_p_szName && *_poDesc->m_p_szName ? *_poDesc->m_p_szName : "";
    NiTexturePtr spTexture;
    if (*szName)
    {
        const size_t uiLength = std::strlen(szName);
        // Cuts the last four characters without looking for a dot, so names need a three-letter
        // extension: "menu.bmp" becomes "menu". Names of four characters or fewer are kept whole.
        const std::string oBase(szName, uiLength >= 5 ? uiLength - 4 : uiLength);
        // The extension asked for is ignored: the .dds file is preferred and the .tga file is
        // tried only when the first is absent.
        std::string oFile = oBase + ".dds";
        if (!m_fn_bFileExists(oFile.c_str()))
        {
            oFile = oBase + ".tga";
            if (!m_fn_bFileExists(oFile.c_str()))
                oFile.clear();
        }
        if (!oFile.empty())
        {
            spTexture = NiSourceTexture::Create(oFile.c_str());
            // A file the image readers refused shows the renderer's fallback picture: it counts as
            // not found, so the menus get the empty texture and the report.
            NiDX9SourceTextureData *poData = spTexture ? dynamic_cast<NiDX9SourceTextureData *>(spTexture->GetRendererData()) : nullptr;
            if (poData && poData->GetFallback())
                spTexture = nullptr;
        }
    }
    // Remembered before the replacement is made, because afterwards the pointer no longer tells
    // whether the picture was found.
    bool bFound = spTexture != nullptr;
    if (!spTexture)
    {
        NiTextureFormatPrefs oEmpty;
        oEmpty.m_ePixelLayout = NiTextureFormatPrefs::TRUE_COLOR_32;
        oEmpty.m_eMipMapped = NiTextureFormatPrefs::MIP_DEFAULT;
        oEmpty.m_eAlphaFmt = NiTextureFormatPrefs::SMOOTH;
        spTexture = NiSourceTexture::Create("", oEmpty);
    }
    if (!bFound || !spTexture || (!spTexture->GetWidth() && !spTexture->GetHeight()))
    {
        ZV_ASSERT(falsex, fn_szFormat("texture '%s' not found", szName));
    }
    if (!spTexture)
        return;
    _poDesc->m_iWidth = _poDesc->m_iLoadedWidth = i32x(spTexture->GetWidth());
    _poDesc->m_iHeight = _poDesc->m_iLoadedHeight = i32x(spTexture->GetHeight());
    _poDesc->m_iLoadWord = -1;
    // A negative index marks a descriptor that has no handle yet. Otherwise the new texture takes
    // the place of the old one under the same handle, so materials that refer to it need no
    // change.
    if (_poDesc->m_iIndex < 0)
        _poDesc->m_iIndex = m_fn_iRegisterTexture(spTexture);
    else
        m_oTextures[_poDesc->m_iIndex] = spTexture;
}

void NiGuiDevice::m_fn_vReleaseTexture(DLC_STextureDesc *_poDesc)
{
    if (!_poDesc)
        return;
    if (_poDesc->m_iIndex >= 0)
        m_oTextures.erase(_poDesc->m_iIndex);
    // Lets a later load register a new handle and makes a second release harmless, since a
    // negative index erases nothing.
    _poDesc->m_iIndex = -1;
    _poDesc->m_iReleaseWord = 0;
}

// Reads one texel of level 0 as 32-bit ARGB. Each early return leaves m_uiColour as the caller set
// it, so the caller should preset the colour it wants on failure.
void NiGuiDevice::m_fn_vGetTexel(DLC_STexelQuery *_poQuery)
{
    if (!_poQuery || !_poQuery->m_poTexture)
        return;
    NiTexture *poTexture = m_fn_poGetTexture(_poQuery->m_poTexture->m_iIndex);
    NiPixelData *poPixels = poTexture ? m_fn_poPixelsOf(poTexture, false) : nullptr;
    if (!poPixels)
        return;
    const ui32x uiBytes = poPixels->GetPixelStride();
    // Only 16-bit and 32-bit pixels are read; compressed or palettised data has other strides and
    // cannot be taken as one packed colour.
    if (uiBytes != 2 && uiBytes != 4)
        return;
    // Coordinates come from scripts: outside level 0 the query keeps its colour.
    if (_poQuery->m_iX < 0 || _poQuery->m_iY < 0 || ui32x(_poQuery->m_iX) >= poPixels->GetWidth(0) ||
        ui32x(_poQuery->m_iY) >= poPixels->GetHeight(0))
        return;
    const ui8x *pucPixel = poPixels->GetPixel(ui32x(_poQuery->m_iX), ui32x(_poQuery->m_iY), 0);
    if (!pucPixel)
        return;
    _poQuery->m_uiColour = m_fn_uiConvertColor(fn_uiReadPixel(pucPixel, uiBytes), poPixels->GetPixelFormat(), fn_roArgb32());
}

void NiGuiDevice::m_fn_vSetCullMode(i32x _iMode)
{
    NiDX9RenderState *poCache = m_poRenderer ? m_poRenderer->GetRenderState() : nullptr;
    if (!poCache)
        return;
    switch (_iMode)
    {
    case DLC_CULL_CW:
        poCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        break;
    case DLC_CULL_CCW:
        poCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        break;
    case DLC_CULL_NONE:
        poCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        break;
    // An unknown mode keeps the present culling and is not reported, unlike an unknown blend mode.
    default:
        break;
    }
}

// Chooses the two blend factors only. Blending itself is switched on at each draw, so opaque is
// expressed as source times one plus destination times zero.
void NiGuiDevice::m_fn_vSetBlendMode(i32x _iMode)
{
    NiDX9RenderState *poCache = m_poRenderer ? m_poRenderer->GetRenderState() : nullptr;
    if (!poCache)
        return;
    D3DBLEND eSource, eDestination;
    switch (_iMode)
    {
    case DLC_BLEND_MULTIPLY:
        // The source is multiplied by the colour already on the screen and the destination term is
        // dropped: 0.5 drawn over 0.5 gives 0.25.
        eSource = D3DBLEND_DESTCOLOR, eDestination = D3DBLEND_ZERO;
        break;
    case DLC_BLEND_ADD:
        eSource = D3DBLEND_ONE, eDestination = D3DBLEND_ONE;
        break;
    case DLC_BLEND_OPAQUE:
        eSource = D3DBLEND_ONE, eDestination = D3DBLEND_ZERO;
        break;
    case DLC_BLEND_ALPHA:
        eSource = D3DBLEND_SRCALPHA, eDestination = D3DBLEND_INVSRCALPHA;
        break;
    default:
        ZV_ASSERT(falsex, "Blend mode inconuu");
        // After the report the mode is treated as ordinary alpha blending, so both factors are set
        // on every path before they are used below.
        eSource = D3DBLEND_SRCALPHA, eDestination = D3DBLEND_INVSRCALPHA;
        break;
    }
    poCache->SetRenderState(D3DRS_SRCBLEND, eSource);
    poCache->SetRenderState(D3DRS_DESTBLEND, eDestination);
}

// Applies the depth mode when bit 1 of m_uiApply is set and the comparison when bit 2 is set, and
// sends each only when it differs from the remembered value. This is right only while the
// remembered values match the device, so depth states changed elsewhere during the pass would go
// unnoticed.
void NiGuiDevice::m_fn_vSetDepthStates(const DLC_SDepthStates &_roDepth)
{
    NiDX9RenderState *poCache = m_poRenderer ? m_poRenderer->GetRenderState() : nullptr;
    if (!poCache)
        return;
    DLC_SDepthStates &roLast = m_oCurrentMaterialStates.m_oDepth;
    if ((_roDepth.m_uiApply & 1) && _roDepth.m_iMode != roLast.m_iMode)
    {
        roLast.m_iMode = _roDepth.m_iMode;
        // Mode 1 tests and writes, mode 2 tests without writing, and the others turn the test off.
        const bool bTest = _roDepth.m_iMode == 1 || _roDepth.m_iMode == 2;
        const bool bWrite = _roDepth.m_iMode == 1 || _roDepth.m_iMode == 4;
        poCache->SetRenderState(D3DRS_ZENABLE, bTest ? D3DZB_TRUE : D3DZB_FALSE);
        poCache->SetRenderState(D3DRS_ZWRITEENABLE, bWrite ? TRUE : FALSE);
    }
    if ((_roDepth.m_uiApply & 2) && _roDepth.m_iCompare != roLast.m_iCompare)
    {
        roLast.m_iCompare = _roDepth.m_iCompare;
        D3DCMPFUNC eFunction;
        switch (_roDepth.m_iCompare)
        {
        case 2:
            eFunction = D3DCMP_LESSEQUAL;
            break;
        case 4:
            eFunction = D3DCMP_EQUAL;
            break;
        case 8:
            eFunction = D3DCMP_GREATEREQUAL;
            break;
        case 16:
            eFunction = D3DCMP_GREATER;
            break;
        case 32:
            eFunction = D3DCMP_ALWAYS;
            break;
        case 64:
            eFunction = D3DCMP_NEVER;
            break;
        // Code 1 and unlisted codes mean less. The remembered value is the code itself, so two
        // codes that both end here are sent one after the other.
        default:
            eFunction = D3DCMP_LESS;
            break;
        }
        poCache->SetRenderState(D3DRS_ZFUNC, eFunction);
    }
}

// Applies a whole material: blending, depth, culling and then texture stage 0. The other stages of
// the material are not read.
void NiGuiDevice::m_fn_vSetMaterialStates(const DLC_SMaterialStates *_poStates)
{
    NiDX9RenderState *poCache = m_poRenderer ? m_poRenderer->GetRenderState() : nullptr;
    if (!_poStates || !poCache)
        return;
    m_fn_vSetBlendMode(_poStates->m_iBlendMode);
    m_fn_vSetDepthStates(_poStates->m_oDepth);
    m_fn_vSetCullMode(_poStates->m_iCullMode);

    const DLC_STextureStage &roStage = _poStates->m_a4_oStages[0];
    NiTexture *poTexture = roStage.m_piTexture ? m_fn_poGetTexture(*roStage.m_piTexture) : nullptr;
    NiDX9TextureManager *poManager = m_poRenderer->GetTextureManager();
    if (poTexture && poManager)
    {
        bool bChanged = false, bMipmapped = false;
        // The texture manager supplies the Direct3D texture for the engine texture. The two flags
        // are outputs that the call requires and that are not used here.
        poCache->SetTexture(0, poManager->PrepareTextureForRendering(poTexture, bChanged, bMipmapped));
    }
    // The texture is argument 1 and the vertex colour argument 2, which gives the operation words
    // their meaning: 0x11 shows the texture alone, 0x10 the vertex colour alone, and 0x80
    // multiplies them.
    poCache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    poCache->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    fn_vSetStageOperation(poCache, D3DTSS_COLOROP, roStage.m_uiColorOp, true);
    poCache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    poCache->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    fn_vSetStageOperation(poCache, D3DTSS_ALPHAOP, roStage.m_uiAlphaOp, false);
}

void NiGuiDevice::m_fn_vDrawIndexedTriangleList(DLC_CIndexedTriangleList *_poList)
{
    NiDX9RenderState *poCache = m_poRenderer ? m_poRenderer->GetRenderState() : nullptr;
    IDirect3DDevice9 *poDevice = m_poRenderer ? m_poRenderer->GetD3DDevice() : nullptr;
    if (!_poList || !poCache || !poDevice)
        return;
    // A list without a vertex list gets format 0, whose vertex size is 0, so the check below
    // refuses it.
    const ui32x uiFormat = _poList->m_poVertexList ? _poList->m_poVertexList->m_uiVertexFormat : 0;
    // The draw reads the list's own stride: a stride shorter than a vertex of its format would
    // read each vertex into the next one and the last past the end.
    const ui32x uiVertexSize = D3DXGetFVFVertexSize(uiFormat);
    if (!uiVertexSize || _poList->m_uiStride < uiVertexSize || !_poList->m_lpvVertices || !_poList->m_lpi16Indices)
    {
        ZV_ASSERT(falsex, "error");
        return;
    }
    poCache->SetFVF(uiFormat);
    // Set on each draw because m_fn_vSetBlendMode sets only the factors, which have no effect
    // while blending is off.
    poCache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Draws straight from the list's memory, which must stay valid during the call. The first
    // index offsets the pointer and the count is in triangles: first index 6 with 2 triangles
    // reads indices 6 to 11. Direct3D leaves stream 0 and the index buffer unset afterwards, so
    // later buffered draws must bind theirs again.
    HRESULT hr = poDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, _poList->m_uiNumVertices, _poList->m_uiNumTriangles,
                                                  _poList->m_lpi16Indices + _poList->m_uiFirstIndex, D3DFMT_INDEX16,
                                                  _poList->m_lpvVertices, _poList->m_uiStride);
    ZV_ASSERT(SUCCEEDED(hr), "error");
}

void NiGuiDevice::m_fn_vSaveScreenshot()
{
    NiPixelDataPtr spShot = m_poRenderer ? m_poRenderer->TakeScreenShot(nullptr) : nullptr;
    if (!spShot)
        return;
    const ui32x uiWidth = spShot->GetWidth(0), uiHeight = spShot->GetHeight(0), uiBytes = spShot->GetPixelStride();
    // fn_uiReadPixel packs a pixel into 32 bits, so wider pixels are refused, as is an empty
    // picture.
    if (!uiWidth || !uiHeight || !uiBytes || uiBytes > 4)
        return;
    // The picture loader takes 32-bit ARGB rows, top row first here.
    std::vector<ui32x> oPixels(size_t(uiWidth) * uiHeight);
    const ui8x *pucPixels = spShot->GetPixels(0);
    for (size_t u = 0; u < oPixels.size(); u++)
        oPixels[u] = m_fn_uiConvertColor(fn_uiReadPixel(pucPixels + u * uiBytes, uiBytes), spShot->GetPixelFormat(), fn_roArgb32());
    Pic_CTga oLoader;
    oLoader.m_fn_vSaveFlipped("test.tga", 0, oPixels.data(), i32x(uiWidth), i32x(uiHeight), 0);
}

void NiGuiDevice::m_fn_vExecuteDisplayList(DLC_SDisplayCommand *_poHead)
{
    m_fn_vExecute(_poHead, 0);
}

// Walks the linked commands in order and hands each payload to its handler. The command type alone
// decides what the untyped payload is cast to, so a wrong type reads the wrong structure. The next
// pointer is read after the command has run, so a callback must not free its own command.
void NiGuiDevice::m_fn_vExecute(DLC_SDisplayCommand *_poHead, i32x _iDepth)
{
    for (DLC_SDisplayCommand *poCommand = _poHead; poCommand; poCommand = poCommand->m_poNext)
    {
        void *pData = poCommand->m_p_vData;
        switch (poCommand->m_iType)
        {
        case DLC_Cmd_LoadTexture:
        case DLC_Cmd_LoadTextureTemp:
            m_fn_vLoadTexture(static_cast<DLC_STextureDesc *>(pData));
            break;
        case DLC_Cmd_GetTexturePixel:
        case DLC_Cmd_GetImagePixel:
            m_fn_vGetTexel(static_cast<DLC_STexelQuery *>(pData));
            break;
        case DLC_Cmd_ReleaseTexture:
            m_fn_vReleaseTexture(static_cast<DLC_STextureDesc *>(pData));
            break;
        case DLC_Cmd_SetCullMode:
            // Payloads read directly in this switch are checked for null here; those passed on as
            // pointers are checked by their handlers.
            if (pData)
                m_fn_vSetCullMode(*static_cast<const i32x *>(pData));
            break;
        case DLC_Cmd_SetBlendMode:
            if (pData)
                m_fn_vSetBlendMode(*static_cast<const i32x *>(pData));
            break;
        case DLC_Cmd_SetMaterialStates:
            m_fn_vSetMaterialStates(static_cast<const DLC_SMaterialStates *>(pData));
            break;
        case DLC_Cmd_SetScreenVertexFormat:
            if (pData)
                static_cast<DLC_SVertexList *>(pData)->m_uiVertexFormat = SCREEN_VERTEX_FORMAT;
            break;
        case DLC_Cmd_DrawIndexedTriangleList:
            m_fn_vDrawIndexedTriangleList(static_cast<DLC_CIndexedTriangleList *>(pData));
            break;
        case DLC_Cmd_SaveScreenshot:
            m_fn_vSaveScreenshot();
            break;
        case DLC_Cmd_Callback:
            if (pData)
                static_cast<DLC_CCallback *>(pData)->m_fn_vCall();
            break;
        case DLC_Cmd_CallList:
            // Bounds the recursion: a list that calls itself stops at the limit, and the deeper
            // call is skipped while the rest of each list still runs. A null list is simply empty.
            if (_iDepth < MAX_LIST_DEPTH)
                m_fn_vExecute(static_cast<DLC_SDisplayCommand *>(pData), _iDepth + 1);
            break;
        default:
            break;
        }
    }
}
