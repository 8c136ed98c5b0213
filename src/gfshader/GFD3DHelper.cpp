// The framework's Direct3D helper. Log texts are the system's own, in Windows-1252.
#include "gfshader/GFD3DHelper.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9RenderTargetData.h"
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "engine/main/NiCamera.h"
#include "engine/system/NiSystem.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Reads the capabilities of the Direct3D 9 device under the engine's renderer and makes render,
// float, cube and shadow textures on it, wrapped as engine textures. The texture makers check the
// format first, create the Direct3D object, wrap it with WrapTexture and drop their own reference,
// except the two float makers, which hand the raw object out. Shader constant tables are matched
// by name against a shader file's map. The debug calls only forward to signals set beforehand. The
// capability flags and those signal pointers are the shared static state, so InitDeviceCaps and
// the signal setters must run before their results are used.
i32x GFD3D::m_bSupportPS20 = 0, GFD3D::m_bSupportPS14 = 0, GFD3D::m_bSupportPS13 = 0, GFD3D::m_bSupportPS12 = 0,
     GFD3D::m_bSupportPS11 = 0;
i32x GFD3D::m_bSupportVS11 = 0, GFD3D::m_bSupportVS20 = 0, GFD3D::m_bSupportVS30 = 0;
i32x GFD3D::m_bMultipleRenderTargets = 0;
// Both are derived by InitDeviceCaps from the shader version and the number of render targets; no
// vendor or device identifier is read.
i32x GFD3D::m_bGeforceFX = 0, GFD3D::m_bRadeon_14 = 0;
i32x GFD3D::m_bNonPow2Textures = 0;

namespace
{
// The four signals are borrowed: nothing here deletes them, so whoever sets one must keep it alive
// or set it back to null. While a pointer is null the matching draw call does nothing.
GFDrawLineSignal *s_poLineSignal = nullptr;
GFAddDebugTextureSignal *s_poAddTextureSignal = nullptr;
GFDrawDebugTexturesSignal *s_poDrawTexturesSignal = nullptr;
GFDrawCircleSignal *s_poCircleSignal = nullptr;

// The device is fetched anew on each call and not cached, so no stale pointer survives a change of
// renderer. Callers must handle null.
IDirect3DDevice9 *Device()
{
    NiDX9Renderer *pkRenderer = GFD3D::GetRenderer();
    return pkRenderer ? pkRenderer->GetD3DDevice() : nullptr;
}

// CheckDeviceFormat wants the format of the display mode, which can differ from the back buffer's
// in a window. The back buffer's format is only the substitute when the mode can't be read.
D3DFORMAT AdapterFormat(NiDX9Renderer *_pkRenderer)
{
    D3DDISPLAYMODE kMode = {};
    IDirect3D9 *pkD3D = NiDX9Renderer::GetDirect3D();
    if (!pkD3D || FAILED(pkD3D->GetAdapterDisplayMode(_pkRenderer->GetCreateParams().m_uiAdapter, &kMode)))
        return _pkRenderer->GetPresentParams().BackBufferFormat;
    return kMode.Format;
}

// Null for a null texture, for one without renderer data and for data of another kind. No
// reference is added here, so callers must not release the result.
IDirect3DBaseTexture9 *D3DTextureOf(NiTexture *_pkTexture)
{
    auto *pkData = _pkTexture ? dynamic_cast<NiDX9TextureData *>(_pkTexture->GetRendererData()) : nullptr;
    return pkData ? pkData->GetD3DTexture() : nullptr;
}

// row-vector 4 x 4 inverse by cofactors; false for a singular matrix.
bool Invert(const f32x _afM[16], f32x _afOut[16])
{
    const f32x *m = _afM;
    // The cofactors go into a local array, already transposed, and the output is written only
    // after the determinant is known. Input and output may therefore be the same array, and a
    // singular matrix leaves the output untouched.
    f32x inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expansion along the first row, reusing the cofactors above. For a diagonal of 2, 2, 2, 1,
    // inv[0] is 4 and the determinant 2 * 4 = 8, so the first output element is 4 / 8 = 0.5.
    f32x fDet = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero is refused; a nearly singular matrix still passes and gives very large
    // values.
    if (fDet == 0.0f)
        return false;
    for (ui32x ui = 0; ui < 16; ui++)
        _afOut[ui] = inv[ui] / fDet;
    return true;
}

// The depth-stencil surface for a render texture: one with the description of the device's
// current depth-stencil surface. Null when the device has none.
// Like the device's depth surface, but never smaller than the target it serves: a depth buffer
// smaller than its colour target makes the device refuse to draw (a 512 x 512 target behind a
// 640 x 480 back buffer).
IDirect3DSurface9 *DeviceLikeDepthSurface(IDirect3DDevice9 *_pkDevice, ui32x _uiWidth, ui32x _uiHeight)
{
    IDirect3DSurface9 *pkCurrent = nullptr;
    if (FAILED(_pkDevice->GetDepthStencilSurface(&pkCurrent)) || !pkCurrent)
        return nullptr;
    D3DSURFACE_DESC kDesc;
    HRESULT hr = pkCurrent->GetDesc(&kDesc);
    // GetDepthStencilSurface added a reference. It is dropped as soon as the description is read,
    // before the result of GetDesc is tested, so that no path leaks it.
    pkCurrent->Release();
    IDirect3DSurface9 *pkDepth = nullptr;
    // Width and height are enlarged separately: a 512 x 512 target with a 640 x 480 device surface
    // gets a depth surface of 640 x 512.
    if (FAILED(hr) || FAILED(_pkDevice->CreateDepthStencilSurface(std::max(kDesc.Width, _uiWidth), std::max(kDesc.Height, _uiHeight),
                                                                   kDesc.Format, kDesc.MultiSampleType,
                                                                   kDesc.MultiSampleQuality, TRUE, &pkDepth, nullptr)))
        return nullptr;
    return pkDepth;
}

// Shared body of the render texture makers. It returns 0 before touching either output when the
// format is refused or creation fails. The result 1 stands for the Direct3D texture having been
// made; the wrapper and the target are not part of that test.
i32x CreateRenderTextureCommon(NiTexturePtr &_rspTexture, NiDX9TextureRenderTarget *&_rpkTarget, ui32x _uiWidth, ui32x _uiHeight,
                               D3DFORMAT _eFormat, DWORD _dwUsage, bool _bDepth)
{
    if (!GFD3D::IsRenderTargetFormat(_eFormat))
    {
        Log::m_fn_poPrintLine("bFindFormat = false, pas de format de texture valide trouv\xE9");
        return 0;
    }
    IDirect3DDevice9 *pkDevice = Device();
    IDirect3DTexture9 *pkTexture = nullptr;
    if (!pkDevice || FAILED(pkDevice->CreateTexture(_uiWidth, _uiHeight, 1, _dwUsage, _eFormat, D3DPOOL_DEFAULT, &pkTexture, nullptr)) ||
        !pkTexture)
    {
        // The literal is split after \xE9 because a hex escape takes in every hex digit that
        // follows, and the "a" of "ation" is one.
        Log::m_fn_poPrintLine("Pb li\xE9 \xE0 la cr\xE9" "ation de texture avrec d3dformat %d width %d height %d", i32x(_eFormat), i32x(_uiWidth),
                              i32x(_uiHeight));
        return 0;
    }
    // Assigning to the smart pointer takes the first reference on the wrapper and lets go of the
    // texture the caller held there before.
    _rspTexture = GFD3D::WrapTexture(pkTexture);
    if (!_rspTexture && !_bDepth)
        Log::m_fn_poPrintLine("pb avec la conversion de la D3D texture \xE0 NiTexture");
    if (_bDepth)
    {
        IDirect3DSurface9 *pkDepth = DeviceLikeDepthSurface(pkDevice, _uiWidth, _uiHeight);
        // pkDepth may be null here, when the device has no depth surface or a new one can't be
        // made. The target is then created just as in the branch without depth.
        _rpkTarget = NiDX9TextureRenderTarget::CreateFromTexture(pkTexture, pkDepth);
        if (pkDepth)
            pkDepth->Release();
    }
    else
    {
        _rpkTarget = NiDX9TextureRenderTarget::CreateFromTexture(pkTexture, nullptr);
    }
    // Gives back the reference from CreateTexture. A successful wrapper holds its own, so the
    // texture lives on with it.
    pkTexture->Release();
    return 1;
}

// A constant missing for a vertex shader stops the user with a message box, while one missing for
// a pixel shader only goes to the log.
void ReportMissing(bool _bVertex, const char *_pcName, const char *_pcFile)
{
    if (_bVertex)
    {
        std::string oText = GFD3D::FormatText("la constante %s demand\xE9" "e par un vertexshader non trouv\xE9" "e dans %s .NSF ", _pcName,
                                              _pcFile ? _pcFile : "");
        NiMessageBox(oText.c_str(), "TransposeConstantTable Error");
    }
    else
    {
        Log::m_fn_poPrintLine("la constante %s demand\xE9" "e par un pixelshader non trouv\xE9" "e dans %s .NSF ", _pcName, _pcFile ? _pcFile : "");
    }
}

// Walks the compiled table and copies the matching entries of the file's map to the output map. It
// takes over the caller's reference to the table and releases it even when a map is null, so the
// table must not be used afterwards.
void Transpose(ID3DXConstantTable *_pkTable, NiD3DShaderConstantMap *_pkOut, NiD3DShaderConstantMap *_pkFileMap, const char *_pcFile,
               bool _bVertex)
{
    if (!_pkTable)
        return;
    D3DXCONSTANTTABLE_DESC kTable = {};
    if (SUCCEEDED(_pkTable->GetDesc(&kTable)) && _pkOut && _pkFileMap)
    {
        for (UINT ui = 0; ui < kTable.Constants; ui++)
        {
            D3DXHANDLE hConstant = _pkTable->GetConstant(nullptr, ui);
            D3DXCONSTANT_DESC kDesc = {};
            // GetConstantDesc reads this as the room available and writes back the number found; 1
            // matches the single description passed.
            UINT uiCount = 1;
            if (!hConstant || FAILED(_pkTable->GetConstantDesc(hConstant, &kDesc, &uiCount)) || !kDesc.Name)
                continue;
            // Samplers of a pixel shader are left out before the lookup, so they are neither added
            // nor reported as missing.
            if (!_bVertex && kDesc.RegisterSet == D3DXRS_SAMPLER)
                continue;
            // A vertex shader's "Bone" is looked up under the file map's name "BoneMatrix3". The
            // report below still uses the compiled name, so a missing BoneMatrix3 shows up as
            // "Bone".
            const char *pcLookup = (_bVertex && std::strcmp(kDesc.Name, "Bone") == 0) ? "BoneMatrix3" : kDesc.Name;
            NiD3DShaderConstantMapEntry *pkEntry = _pkFileMap->GetEntry(pcLookup);
            if (!pkEntry)
            {
                ReportMissing(_bVertex, kDesc.Name, _pcFile);
                continue;
            }
            // Register index and count come from the compiled table, everything else from the
            // file's entry. The last argument is true only for an entry that has data.
            _pkOut->AddEntry(pkEntry->GetKey(), pkEntry->GetFlags(), pkEntry->GetExtra(), i32x(kDesc.RegisterIndex), kDesc.RegisterCount,
                             pkEntry->GetVariableName(), pkEntry->GetDataSize(), pkEntry->GetDataStride(), pkEntry->GetDataSource(),
                             pkEntry->GetDataSource() != nullptr);
        }
    }
    _pkTable->Release();
}
} // namespace

// A missing renderer and one that is not a NiDX9Renderer both end as null here, since the cast
// covers both, and both write the same log line.
NiDX9Renderer *GFD3D::GetRenderer()
{
    NiDX9Renderer *pkRenderer = dynamic_cast<NiDX9Renderer *>(NiRenderer::GetRenderer());
    if (!pkRenderer)
        Log::m_fn_poPrintLine("NiRenderer::GetRenderer failed!");
    return pkRenderer;
}

void GFD3D::ResetDeviceCaps()
{
    // Every capability flag is cleared here; a new flag has to be added as well, or it would keep
    // the value of the previous device.
    m_bSupportPS20 = m_bSupportPS14 = m_bSupportPS13 = m_bSupportPS12 = m_bSupportPS11 = 0;
    m_bSupportVS11 = m_bSupportVS20 = m_bSupportVS30 = 0;
    m_bMultipleRenderTargets = m_bGeforceFX = m_bRadeon_14 = m_bNonPow2Textures = 0;
}

// Fills the flags from the device's capabilities. Both failure paths return 0 before any flag is
// written, so earlier values stay; call ResetDeviceCaps first when the device has changed.
i32x GFD3D::InitDeviceCaps()
{
    Log::m_fn_poPrintLine("GEtting device");
    IDirect3DDevice9 *pkDevice = Device();
    if (!pkDevice)
    {
        Log::m_fn_poPrintLine("GEtting device Not OK");
        return 0;
    }
    Log::m_fn_poPrintLine("GEtting device OK");
    Log::m_fn_poPrintLine("GEtting device caps");
    D3DCAPS9 kCaps;
    if (FAILED(pkDevice->GetDeviceCaps(&kCaps)))
    {
        Log::m_fn_poPrintLine("GEtting device caps Not OK");
        return 0;
    }
    Log::m_fn_poPrintLine("GEtting device caps OK");
    const DWORD dwPS = kCaps.PixelShaderVersion, dwVS = kCaps.VertexShaderVersion;
    // The version macros put the major number above the minor one under a common prefix, so plain
    // comparison orders them. A device with pixel shader 3.0 therefore sets all five flags, and
    // one with 1.4 sets all but the first.
    m_bSupportPS20 = dwPS >= D3DPS_VERSION(2, 0);
    m_bSupportPS14 = dwPS >= D3DPS_VERSION(1, 4);
    m_bSupportPS13 = dwPS >= D3DPS_VERSION(1, 3);
    m_bSupportPS12 = dwPS >= D3DPS_VERSION(1, 2);
    m_bSupportPS11 = dwPS >= D3DPS_VERSION(1, 1);
    // Strictly greater than 1.0, so 1.1 is the lowest version that sets the flag.
    m_bSupportVS11 = dwVS > D3DVS_VERSION(1, 0);
    m_bSupportVS20 = dwVS >= D3DVS_VERSION(2, 0);
    m_bSupportVS30 = dwVS >= D3DVS_VERSION(3, 0);
    const struct
    {
        const char *m_pcName;
        i32x m_iValue;
    } akFlags[] = {{"m_bSupportPS20", m_bSupportPS20}, {"m_bSupportPS14", m_bSupportPS14}, {"m_bSupportPS13", m_bSupportPS13},
                   {"m_bSupportPS12", m_bSupportPS12}, {"m_bSupportPS11", m_bSupportPS11}, {"m_bSupportVS11", m_bSupportVS11},
                   {"m_bSupportVS20", m_bSupportVS20}, {"m_bSupportVS30", m_bSupportVS30}};
    for (const auto &rk : akFlags)
        Log::m_fn_poPrintLine("%s\t%d", rk.m_pcName, rk.m_iValue);
    m_bMultipleRenderTargets = kCaps.NumSimultaneousRTs > 1;
    Log::m_fn_poPrintLine("NumSimultaneousRTs\t%d", i32x(kCaps.NumSimultaneousRTs));
    // Needs both flags above to be set already. Pixel shader 2.0 with one render target gives 1;
    // the same version with four targets gives 0.
    m_bGeforceFX = m_bSupportPS20 && !m_bMultipleRenderTargets;
    Log::m_fn_poPrintLine("m_bGeforceFX\t%d", m_bGeforceFX);
    m_bRadeon_14 = !m_bSupportPS20 && m_bSupportPS14;
    Log::m_fn_poPrintLine("m_bRadeon_14\t%d", m_bRadeon_14);
    // The flag is 0 only when the device demands powers of two without the conditional exception.
    // With the conditional bit it is 1, although such devices put limits on these textures, such
    // as clamped addressing and no mipmaps.
    m_bNonPow2Textures = !((kCaps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(kCaps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL));
    return 1;
}

// Asks about plain 2D textures as render targets. The result is also 0 without a renderer or
// Direct3D object, so 0 alone doesn't prove that the format is unsupported.
i32x GFD3D::IsRenderTargetFormat(D3DFORMAT _eFormat)
{
    NiDX9Renderer *pkRenderer = GetRenderer();
    IDirect3D9 *pkD3D = NiDX9Renderer::GetDirect3D();
    if (!pkRenderer || !pkD3D)
        return 0;
    return SUCCEEDED(pkD3D->CheckDeviceFormat(pkRenderer->GetCreateParams().m_uiAdapter, pkRenderer->GetDevType(), AdapterFormat(pkRenderer),
                                              D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, _eFormat))
               ? 1
               : 0;
}

// The same query with free resource type and usage, as needed for cube textures and depth
// textures.
i32x GFD3D::CheckDeviceFormat(D3DFORMAT _eFormat, D3DRESOURCETYPE _eType, DWORD _dwUsage)
{
    NiDX9Renderer *pkRenderer = GetRenderer();
    IDirect3D9 *pkD3D = NiDX9Renderer::GetDirect3D();
    if (!pkRenderer || !pkD3D)
        return 0;
    return SUCCEEDED(pkD3D->CheckDeviceFormat(pkRenderer->GetCreateParams().m_uiAdapter, pkRenderer->GetDevType(), AdapterFormat(pkRenderer),
                                              _dwUsage, _eType, _eFormat))
               ? 1
               : 0;
}

// The usage goes to CreateTexture unchanged, while the format is checked for render target use.
// The caller must therefore include D3DUSAGE_RENDERTARGET itself; the variants that take a pixel
// layout do so.
i32x GFD3D::CreateRenderTexture(NiTexturePtr &_rspTexture, NiDX9TextureRenderTarget *&_rpkTarget, ui32x _uiWidth, ui32x _uiHeight,
                                D3DFORMAT _eFormat, DWORD _dwUsage)
{
    return CreateRenderTextureCommon(_rspTexture, _rpkTarget, _uiWidth, _uiHeight, _eFormat, _dwUsage, false);
}

i32x GFD3D::CreateRenderTextureWithDepth(NiTexturePtr &_rspTexture, NiDX9TextureRenderTarget *&_rpkTarget, ui32x _uiWidth,
                                         ui32x _uiHeight, D3DFORMAT _eFormat, DWORD _dwUsage)
{
    return CreateRenderTextureCommon(_rspTexture, _rpkTarget, _uiWidth, _uiHeight, _eFormat, _dwUsage, true);
}

i32x GFD3D::CreateRenderTextureFromPixelFormat(NiTexturePtr &_rspTexture, NiDX9TextureRenderTarget *&_rpkTarget, ui32x _uiWidth,
                                               ui32x _uiHeight, const NiPixelLayout &_rkFormat)
{
    return CreateRenderTexture(_rspTexture, _rpkTarget, _uiWidth, _uiHeight, NiDX9PixelFormat::DetermineD3DFormat(_rkFormat),
                               D3DUSAGE_RENDERTARGET);
}

i32x GFD3D::CreateRenderTextureWithDepthFromPixelFormat(NiTexturePtr &_rspTexture, NiDX9TextureRenderTarget *&_rpkTarget,
                                                        ui32x _uiWidth, ui32x _uiHeight, const NiPixelLayout &_rkFormat)
{
    return CreateRenderTextureWithDepth(_rspTexture, _rpkTarget, _uiWidth, _uiHeight, NiDX9PixelFormat::DetermineD3DFormat(_rkFormat),
                                        D3DUSAGE_RENDERTARGET);
}

IDirect3DTexture9 *GFD3D::CreateFloatTexture(ui32x _uiWidth, ui32x _uiHeight, D3DFORMAT _eFormat)
{
    // An unsupported format is silently replaced by four 16-bit float channels. A caller that
    // depends on the format must read it from the texture it receives. The replacement isn't
    // checked; if it fails too, creation returns null.
    if (!IsRenderTargetFormat(_eFormat))
        _eFormat = D3DFMT_A16B16G16R16F;
    IDirect3DDevice9 *pkDevice = Device();
    IDirect3DTexture9 *pkTexture = nullptr;
    if (!pkDevice || FAILED(pkDevice->CreateTexture(_uiWidth, _uiHeight, 1, D3DUSAGE_RENDERTARGET, _eFormat, D3DPOOL_DEFAULT, &pkTexture, nullptr)))
        return nullptr;
    return pkTexture;
}

IDirect3DCubeTexture9 *GFD3D::CreateFloatCubeTexture(ui32x _uiEdge, D3DFORMAT _eFormat)
{
    // Same replacement as for the flat texture, but tested for cube textures, since a device may
    // support a format for one and not the other.
    if (!CheckDeviceFormat(_eFormat, D3DRTYPE_CUBETEXTURE, D3DUSAGE_RENDERTARGET))
        _eFormat = D3DFMT_A16B16G16R16F;
    IDirect3DDevice9 *pkDevice = Device();
    IDirect3DCubeTexture9 *pkCube = nullptr;
    if (!pkDevice || FAILED(pkDevice->CreateCubeTexture(_uiEdge, 1, D3DUSAGE_RENDERTARGET, _eFormat, D3DPOOL_DEFAULT, &pkCube, nullptr)))
        return nullptr;
    return pkCube;
}

// On failure the list and the texture are left as they were. On success the faces are added behind
// whatever the list already holds, so an index from 0 to 5 fits only a list that was empty.
i32x GFD3D::CreateCubeRenderTargets(ui32x _uiEdge, D3DFORMAT _eFormat, std::vector<NiDX9TextureRenderTarget *> &_rkFaces,
                                    NiTexturePtr &_rspTexture)
{
    IDirect3DCubeTexture9 *pkCube = CreateFloatCubeTexture(_uiEdge, _eFormat);
    if (!pkCube)
        return 0;
    _rspTexture = WrapTexture(pkCube);
    IDirect3DDevice9 *pkDevice = Device();
    // The loop index is used directly as the Direct3D face number: 0 and 1 are +X and -X, then
    // come the Y and the Z pair. The faces get no depth surface.
    for (ui32x ui = 0; ui < 6; ui++)
        _rkFaces.push_back(NiDX9TextureRenderTarget::CreateFromLevel(pkCube, D3DCUBEMAP_FACES(ui), nullptr, pkDevice));
    pkCube->Release();
    return 1;
}

// Copies whatever is bound as render target 0 at the time of the call, which is the back buffer
// only while no other target is set there.
i32x GFD3D::CopyBackBufferD3D(NiTexture *_pkTexture)
{
    IDirect3DDevice9 *pkDevice = Device();
    auto *pkTexture = static_cast<IDirect3DTexture9 *>(D3DTextureOf(_pkTexture));
    IDirect3DSurface9 *pkSource = nullptr, *pkDest = nullptr;
    // Starts as a failure, so that any step skipped in the condition below ends in the log line
    // and the result 0.
    HRESULT hr = D3DERR_INVALIDCALL;
    // The type test protects the cast above: a cube texture stops here, before GetSurfaceLevel is
    // called on it. The null source and destination rectangles mean the whole surfaces.
    if (pkDevice && pkTexture && pkTexture->GetType() == D3DRTYPE_TEXTURE && SUCCEEDED(pkDevice->GetRenderTarget(0, &pkSource)) &&
        SUCCEEDED(pkTexture->GetSurfaceLevel(0, &pkDest)))
        hr = pkDevice->StretchRect(pkSource, nullptr, pkDest, nullptr, D3DTEXF_NONE);
    // Each surface is released on its own, because the source may have been fetched when the
    // destination was not.
    if (pkSource)
        pkSource->Release();
    if (pkDest)
        pkDest->Release();
    if (FAILED(hr))
    {
        Log::m_fn_poPrintLine("Echec de StretchRect dans CopyBackBufferD3D, retourne false");
        return 0;
    }
    return 1;
}

// Makes a colour and a depth texture of equal size, with the depth texture's top level as the
// target's depth surface. Only the result 1 means the record is complete: the two textures may
// already be set when 0 is returned. An earlier m_pkTarget is overwritten and not deleted.
i32x GFD3D::CreateHardwareShadowMap(GFHardwareShadowMap &_rkMap, ui32x _uiWidth, ui32x _uiHeight)
{
    if (!CheckDeviceFormat(D3DFMT_D24S8, D3DRTYPE_TEXTURE, D3DUSAGE_DEPTHSTENCIL))
    {
        NiMessageBox("Device/driver does not support hardware shadow maps, using R32F.", "Message");
        return 0;
    }
    IDirect3DDevice9 *pkDevice = Device();
    if (!pkDevice)
        return 0;
    IDirect3DTexture9 *pkColor = nullptr, *pkDepth = nullptr;
    pkDevice->CreateTexture(_uiWidth, _uiHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pkColor, nullptr);
    pkDevice->CreateTexture(_uiWidth, _uiHeight, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT, &pkDepth, nullptr);
    IDirect3DSurface9 *pkDepthSurface = nullptr;
    i32x iResult = 0;
    // The results of the two CreateTexture calls are judged by their pointers, which stay null on
    // failure. If just one was made, it is released below.
    if (pkColor && pkDepth)
    {
        _rkMap.m_spColor = WrapTexture(pkColor);
        _rkMap.m_spDepth = WrapTexture(pkDepth);
        if (SUCCEEDED(pkDepth->GetSurfaceLevel(0, &pkDepthSurface)) && pkDepthSurface)
        {
            _rkMap.m_pkTarget = NiDX9TextureRenderTarget::CreateFromTexture(pkColor, pkDepthSurface);
            pkDepthSurface->Release();
            iResult = 1;
        }
    }
    if (pkColor)
        pkColor->Release();
    if (pkDepth)
        pkDepth->Release();
    return iResult;
}

ID3DXConstantTable *GFD3D::GetConstantTable(const DWORD *_pdwByteCode)
{
    ID3DXConstantTable *pkTable = nullptr;
    if (!_pdwByteCode || FAILED(D3DXGetShaderConstantTable(_pdwByteCode, &pkTable)))
        return nullptr;
    return pkTable;
}

void GFD3D::TransposeConstantTable(ID3DXConstantTable *_pkTable, NiD3DShaderConstantMap *_pkOut, NiD3DShaderConstantMap *_pkFileMap,
                                   const char *_pcShaderFile)
{
    Transpose(_pkTable, _pkOut, _pkFileMap, _pcShaderFile, true);
}

void GFD3D::TransposePixelConstantTable(ID3DXConstantTable *_pkTable, NiD3DShaderConstantMap *_pkOut,
                                        NiD3DShaderConstantMap *_pkFileMap, const char *_pcShaderFile)
{
    Transpose(_pkTable, _pkOut, _pkFileMap, _pcShaderFile, false);
}

// Carries the corners of the unit clip volume back to world space through the inverse of view
// times projection. Without a renderer or camera, or with a singular matrix, the array is left
// unchanged.
void GFD3D::ComputeFrustumCorners(NiPoint3 _akCorners[9], NiCamera *_pkCamera)
{
    NiDX9Renderer *pkRenderer = GetRenderer();
    if (!pkRenderer || !_pkCamera)
        return;
    // The matrices are read back from the renderer, so the camera must be set first. The renderer
    // keeps this camera's data afterwards; whoever draws next with another camera has to set it
    // again.
    pkRenderer->SetCameraData(_pkCamera->GetWorldTranslate(), _pkCamera->GetWorldDirection(), _pkCamera->GetWorldUpVector(),
                              _pkCamera->GetWorldRightVector(), _pkCamera->GetViewVolume(), _pkCamera->GetPortRect());
    const D3DMATRIX &rkView = pkRenderer->GetViewMatrix(), &rkProj = pkRenderer->GetProjectionMatrix();
    f32x afProduct[16], afInverse[16];
    // Vectors are rows here, so the view matrix stands on the left of the product.
    for (ui32x r = 0; r < 4; r++)
        for (ui32x c = 0; c < 4; c++)
        {
            f32x f = 0.0f;
            for (ui32x k = 0; k < 4; k++)
                f += rkView.m[r][k] * rkProj.m[k][c];
            afProduct[r * 4 + c] = f;
        }
    if (!Invert(afProduct, afInverse))
        return;
    // Direct3D's clip depth runs from 0 at the near plane to 1 at the far plane. Each face goes
    // round from the lower left corner, an order the edge table in DrawFrustum depends on.
    static const f32x s_aafUnit[8][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    for (ui32x ui = 0; ui < 8; ui++)
    {
        f32x afOut[4];
        for (ui32x c = 0; c < 4; c++)
            afOut[c] = s_aafUnit[ui][0] * afInverse[0 * 4 + c] + s_aafUnit[ui][1] * afInverse[1 * 4 + c] + s_aafUnit[ui][2] * afInverse[2 * 4 + c] +
                       afInverse[3 * 4 + c];
        // The inverse of a perspective projection leaves w different from 1. With an identity
        // view, unit scales, near 1 and far 2, corner 4 comes out as (-1, -1, 1, 0.5) and becomes
        // (-2, -2, 2). A zero w skips the division.
        const f32x fW = afOut[3] != 0.0f ? afOut[3] : 1.0f;
        _akCorners[ui] = NiPoint3(afOut[0] / fW, afOut[1] / fW, afOut[2] / fW);
    }
    _akCorners[8] = _pkCamera->GetWorldTranslate();
}

void GFD3D::DrawFrustum(const NiPoint3 _akCorners[8], const NiColorA &_rkColour)
{
    // Four edges of the near face, four of the far face, then the four that join them. The camera
    // position at index 8 is not used, so eight corners are enough.
    static const ui8x s_aaucEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {4, 0}, {5, 1}, {6, 2}, {7, 3}};
    if (!s_poLineSignal || !_akCorners)
        return;
    for (const auto &rkEdge : s_aaucEdges)
        s_poLineSignal->Fire3(&_akCorners[rkEdge[0]], &_akCorners[rkEdge[1]], &_rkColour);
}

void GFD3D::SetDebugLineSignal(GFDrawLineSignal *_poSignal)
{
    s_poLineSignal = _poSignal;
}

std::string GFD3D::FormatText(const char *_pcFormat, ...)
{
    if (!_pcFormat)
        return std::string();
    char acBuffer[1024];
    va_list kArgs;
    va_start(kArgs, _pcFormat);
    // vsnprintf cuts a longer text and still ends it with a zero, so the buffer can always be
    // turned into a string.
    std::vsnprintf(acBuffer, sizeof(acBuffer), _pcFormat, kArgs);
    va_end(kArgs);
    return acBuffer;
}

NiTexture *GFD3D::WrapTexture(IDirect3DBaseTexture9 *_pkD3DTexture)
{
    NiDX9Renderer *pkRenderer = GetRenderer();
    if (!pkRenderer || !_pkD3DTexture)
        return nullptr;
    // Handed out uncounted: the caller's smart pointer takes the first reference.
    NiDX9Direct3DTexture *pkTexture = NiDX9Direct3DTexture::Create(pkRenderer);
    // Until this succeeds no smart pointer has seen the texture, so a failure has to delete it
    // directly.
    if (!NiDX9Direct3DTextureData::Create(pkTexture, pkRenderer, _pkD3DTexture))
    {
        delete pkTexture;
        return nullptr;
    }
    return pkTexture;
}

// Replaces all three signals at once; passing null for one switches off just that part of the
// display. The line signal has its own setter.
void GFD3D::SetDebugDisplaySignals(GFAddDebugTextureSignal *_poAddTexture, GFDrawDebugTexturesSignal *_poDrawTextures,
                                   GFDrawCircleSignal *_poCircleZ)
{
    s_poAddTextureSignal = _poAddTexture;
    s_poDrawTexturesSignal = _poDrawTextures;
    s_poCircleSignal = _poCircleZ;
}

void GFD3D::AddDebugTexture(i32x _iRow, i32x _iIndex, NiTexture *_pkTexture)
{
    if (s_poAddTextureSignal)
        s_poAddTextureSignal->Fire3(_iRow, _iIndex, _pkTexture);
}

void GFD3D::DrawDebugTextures(NiCamera *_pkCamera)
{
    if (s_poDrawTexturesSignal)
        s_poDrawTexturesSignal->Fire1(_pkCamera);
}

void GFD3D::DrawCircleZ(const NiPoint3 &_rkCentre, f32x _fRadius, const NiColorA &_rkColour)
{
    if (s_poCircleSignal)
        s_poCircleSignal->Fire3(&_rkCentre, _fRadius, &_rkColour);
}

// The start value is taken as given, without a check against the bounds, and a null name becomes
// an empty one.
GFD3D::TweakParam::TweakParam(i32x _iValue, i32x _iMin, i32x _iMax, i32x _iStep, const char *_pcName, i32x _iIncreaseKey, i32x _iDecreaseKey)
    : m_iValue(_iValue), m_iMin(_iMin), m_iMax(_iMax), m_iStep(_iStep), m_sName(_pcName ? _pcName : ""), m_iIncreaseKey(_iIncreaseKey),
      m_iDecreaseKey(_iDecreaseKey)
{
    // The slot is bound before it is connected, so that a key signal finds its method. It keeps
    // this object's address, which is why the class can't be copied.
    m_oSlotKeyUp.Bind1(this, &TweakParam::OnKeyUp, "KeyUp");
    RegSignal_KeyUp()->Connect(&m_oSlotKeyUp, true);
}

GFD3D::TweakParam::~TweakParam()
{
    // Takes the slot off the key signal, which would otherwise still call into the destroyed
    // object.
    m_oSlotKeyUp.DisconnectAll();
}

i32x GFD3D::TweakParam::OnKeyUp(i32x _iKey)
{
    bool bMatched = true;
    if (_iKey == m_iIncreaseKey)
        m_iValue += m_iStep;
    else if (_iKey == m_iDecreaseKey)
        m_iValue -= m_iStep;
    else
        bMatched = false;
    // Wrapping goes to the opposite bound and drops the excess: with bounds 0 and 10 and step 3, 9
    // becomes 12 and then 0, while 1 becomes -2 and then 10. The test runs for every key, so a
    // start value outside the bounds is corrected at the first key release, whichever key it was.
    if (m_iValue > m_iMax)
        m_iValue = m_iMin;
    else if (m_iValue < m_iMin)
        m_iValue = m_iMax;
    if (bMatched)
        Log::m_fn_poSetLocation(__LINE__, "GFShader/GFD3DHelper.h")
            ->m_fn_poPrintLine("GFD3D::TweakParam %s  Current %d min %d max %d", m_sName.c_str(), m_iValue, m_iMin, m_iMax);
    return 0;
}
