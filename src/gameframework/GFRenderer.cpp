// Cursors, the DirectDraw image converter, the extra-data loaders and the renderer's signals.
#include "gameframework/GFRenderer.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "engine/main/NiSCMExtraData.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStream.h"
#include "gameframework/GFDebug.h"
#include "gfshader/NiMapSCMExtraData.h"
#include "platform/ddraw/DDraw.h"
#include <cstring>

// ---- cursors ----

bool GFHardwareCursor::Create(NiDX9Renderer *_pkRenderer, const char *_pcImageFile, ui32x, ui32x, ui32x _uiHotSpotX, ui32x _uiHotSpotY)
{
    // The renderer is stored before anything can fail because Show finds the device through this
    // member, and the Show(true) at the end of this function depends on it.
    m_pkRenderer = _pkRenderer;
    const char *pcFile = _pcImageFile ? _pcImageFile : "";
    // A null file name yields a null texture, which takes the same failure path as a file that
    // can't be loaded; pcFile exists so that the messages never format a null string.
    NiPointer<NiSourceTexture> spMouseTexture = _pcImageFile ? NiSourceTexture::Create(_pcImageFile) : nullptr;
    ZV_ASSERT(spMouseTexture, fn_szFormat("Unable to create mouse texture : %s!", pcFile));
    if (!spMouseTexture)
        return false;
    // The cast gives null both when the texture has no renderer data and when that data is of
    // another kind, so the one test below covers both cases.
    auto *pMouseDX9Data = dynamic_cast<NiDX9TextureData *>(spMouseTexture->GetRendererData());
    ZV_ASSERT(pMouseDX9Data, fn_szFormat("Unable to retrieve DX9 data from texture : %s!", pcFile));
    if (!pMouseDX9Data)
        return false;
    IDirect3DBaseTexture9 *pMouseTexture = pMouseDX9Data->GetD3DTexture();
    ZV_ASSERT(pMouseTexture, fn_szFormat("Unable to retrieve DX9 texture from texture : %s!", pcFile));
    if (!pMouseTexture)
        return false;
    IDirect3DDevice9 *pD3DDevice = _pkRenderer ? _pkRenderer->GetD3DDevice() : nullptr;
    ZV_ASSERT(pD3DDevice, "Unable to retrieve DX9 device");
    if (!pD3DDevice)
        return false;
    IDirect3DSurface9 *pMouseSurface = nullptr;
    // Only a plain 2D texture has GetSurfaceLevel, so the type is tested before the static_cast; a
    // cube or volume texture ends up with a null surface. On success the call adds a reference to
    // the surface, which this function has to give back.
    if (pMouseTexture->GetType() != D3DRTYPE_TEXTURE || FAILED(static_cast<IDirect3DTexture9 *>(pMouseTexture)->GetSurfaceLevel(0, &pMouseSurface)))
        pMouseSurface = nullptr;
    ZV_ASSERT(pMouseSurface, fn_szFormat("Unable to retrieve DX9 surface level 0 from texture : %s!", pcFile));
    if (!pMouseSurface)
        return false;
    // Set twice with the same values, as the game always did.
    HRESULT hr = pD3DDevice->SetCursorProperties(_uiHotSpotX, _uiHotSpotY, pMouseSurface);
    ZV_ASSERT(SUCCEEDED(hr), "Unable to set DX9 hardware texture properties");
    if (SUCCEEDED(hr))
    {
        hr = pD3DDevice->SetCursorProperties(_uiHotSpotX, _uiHotSpotY, pMouseSurface);
        ZV_ASSERT(SUCCEEDED(hr), "Unable to set DX9 hardware texture properties");
    }
    // The reference from GetSurfaceLevel is dropped before the result is tested, so the failure
    // return doesn't leak it.
    pMouseSurface->Release();
    if (FAILED(hr))
        return false;
    Show(true);
    return true;
}

void GFHardwareCursor::Show(bool _bShow)
{
    IDirect3DDevice9 *pD3DDevice = m_pkRenderer ? m_pkRenderer->GetD3DDevice() : nullptr;
    if (!pD3DDevice)
        return;
    // The device answers the previous visibility, which never reads as a failure.
    HRESULT hr = HRESULT(pD3DDevice->ShowCursor(_bShow ? TRUE : FALSE));
    ZV_ASSERT(SUCCEEDED(hr), "Unable to show hardware cursor");
}

bool GFSoftwareCursor::Create(NiDX9Renderer *_pkRenderer, const char *_pcImageFile, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiHotSpotX,
                              ui32x _uiHotSpotY)
{
    // The rectangle is filled as a horizontal pair, then a vertical pair: a 32 by 16 cursor gives
    // {0, 32, 0, 16}, not the left, top, right, bottom order of a Win32 RECT.
    const NiCursor::Rect kRect = {0, i32x(_uiWidth), 0, i32x(_uiHeight)};
    m_spCursor = NiCursor::Create(_pkRenderer, kRect, 0, _uiHotSpotX, _uiHotSpotY, _pcImageFile);
    if (!m_spCursor)
        return false;
    m_spCursor->Show(true);
    return true;
}

void GFSoftwareCursor::Show(bool _bShow)
{
    if (m_spCursor && m_spCursor->GetShowCount() < 1)
        m_spCursor->Show(_bShow);
}

void GFSoftwareCursor::Draw()
{
    if (m_spCursor)
        m_spCursor->Draw();
}

void GFSoftwareCursor::SetPosition(f32x _fX, f32x _fY)
{
    // The casts cut towards zero, so 10.9 becomes 10.
    if (m_spCursor)
        m_spCursor->SetPosition(0.0f, i32x(_fX), i32x(_fY));
}

// The cursor returned has no image yet: Create must succeed on it before it can appear. Until then
// the software cursor's Show, Draw and SetPosition do nothing.
GFCursor *GFRenderer_fn_poNewCursor(const GFContext &_rkContext)
{
    if (_rkContext.m_bHardwareMouse)
        return new GFHardwareCursor;
    return new GFSoftwareCursor;
}

// Each slot is bound to its method before it is connected, so a signal can't reach a slot that has
// no target.
GFCursorLink::GFCursorLink(GFCursor *_poCursor) : m_poCursor(_poCursor)
{
    m_oSlotMouseMove.Bind2(this, &GFCursorLink::MouseMove, "MouseMove");
    m_oSlotShowMouse.Bind1(this, &GFCursorLink::ShowMouse, "ShowMouse");
    m_oSlotPostRenderTick.Bind1(this, &GFCursorLink::PostRenderTick, "PostRenderTick");
    RegSignal_MouseMove()->Connect(&m_oSlotMouseMove, true);
    RegSignal_ShowMouse()->Connect(&m_oSlotShowMouse, true);
    RegSignal_PostRenderTick()->Connect(&m_oSlotPostRenderTick, true);
}

// The slots carry this object's address, so they are taken off the signals before the object goes
// away; a signal raised later must not call into it.
GFCursorLink::~GFCursorLink()
{
    m_oSlotMouseMove.DisconnectAll();
    m_oSlotShowMouse.DisconnectAll();
    m_oSlotPostRenderTick.DisconnectAll();
}

// The answer is 1 with or without a cursor, as in the other two handlers, so a null cursor changes
// nothing for whoever raises the signal.
i32x GFCursorLink::MouseMove(f32x _fX, f32x _fY)
{
    if (m_poCursor)
        m_poCursor->SetPosition(_fX, _fY);
    return 1;
}

i32x GFCursorLink::ShowMouse(i32x _iShow)
{
    // Any nonzero value means show, negative ones included.
    if (m_poCursor)
        m_poCursor->Show(_iShow != 0);
    return 1;
}

i32x GFCursorLink::PostRenderTick(f32x)
{
    if (m_poCursor)
        m_poCursor->Draw();
    return 1;
}

// ---- the image converter ----

namespace
{
// CompressLevels picks one of these codes from the destination format, and CompressLevel uses it
// to ask DirectDraw for a surface of that compression.
const DWORD FOURCC_DXT1 = DD_MAKEFOURCC('D', 'X', 'T', '1'), FOURCC_DXT3 = DD_MAKEFOURCC('D', 'X', 'T', '3'),
            FOURCC_DXT5 = DD_MAKEFOURCC('D', 'X', 'T', '5');

// Takes the pointer by reference and clears it, so calling this on a null or already released
// surface is harmless.
void Release(IDirectDrawSurface7 *&_rpk)
{
    if (_rpk)
        _rpk->Release();
    _rpk = nullptr;
}
} // namespace

// Builds the converter in steps, each failure undoing the steps before it and returning null. A
// converter made here therefore always has both its DirectDraw interface and its library handle.
GFImageConverter *GFImageConverter::Create()
{
    DDraw_fn_vRegisterModule();
    HMODULE hModule = Plat_fn_hLoadLibrary("DDRAW.DLL");
    if (!hModule)
        return nullptr;
    auto pfnCreate = reinterpret_cast<DDRAW_PFN_DirectDrawCreateEx>(Plat_fn_pGetProcAddress(hModule, "DirectDrawCreateEx"));
    if (!pfnCreate)
    {
        Plat_fn_bFreeLibrary(hModule);
        return nullptr;
    }
    void *pvDirectDraw = nullptr;
    if (FAILED(pfnCreate(nullptr, &pvDirectDraw, IID_IDirectDraw7, nullptr)) || !pvDirectDraw)
    {
        Plat_fn_bFreeLibrary(hModule);
        return nullptr;
    }
    IDirectDraw7 *pkDirectDraw = static_cast<IDirectDraw7 *>(pvDirectDraw);
    // DirectDraw refuses to create surfaces until a cooperative level is set. DDSCL_NORMAL works
    // without a window, hence the null handle.
    if (FAILED(pkDirectDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)))
    {
        pkDirectDraw->Release();
        Plat_fn_bFreeLibrary(hModule);
        return nullptr;
    }
    // The converter takes over the interface and the library handle; its destructor gives both
    // back.
    return new GFImageConverter(pkDirectDraw, hModule);
}

GFImageConverter::~GFImageConverter()
{
    // The interface goes first because the code behind its Release lives in the library; freeing
    // the library earlier would leave that call pointing at unloaded code.
    if (m_pkDirectDraw)
        m_pkDirectDraw->Release();
    if (m_hModule)
        Plat_fn_bFreeLibrary(m_hModule);
}

// A compressed destination is also accepted when the base class can reach the intermediate format,
// since ConvertPixels does the second step, from there to compressed, itself.
bool GFImageConverter::CanConvertPixels(const NiPixelLayout &_rkSource, const NiPixelLayout &_rkDest) const
{
    if (NiStandardPictureConverter::CanConvertPixels(_rkSource, _rkDest))
        return true;
    return _rkDest.IsCompressed() && NiStandardPictureConverter::CanConvertPixels(_rkSource, IntermediateFormat());
}

bool GFImageConverter::ClosestPixelLayout(ui32x _uiKind, const NiTextureFormatPrefs &_rkPrefs, const NiPixelLayout &_rkSource,
                                          NiPixelLayout &_rkResult) const
{
    if (_rkPrefs.m_ePixelLayout != NiTextureFormatPrefs::COMPRESSED)
        return NiStandardPictureConverter::ClosestPixelLayout(_uiKind, _rkPrefs, _rkSource, _rkResult);
    const ui32x uiFormat = _rkSource.GetFormat();
    // The alpha mask is consulted only for formats without a palette; a palettized source counts
    // as having alpha only when its format is PALALPHA.
    const bool bAlpha = uiFormat == NiPixelLayout::FORMAT_PALALPHA ||
                        (!_rkSource.IsPalettized() && _rkSource.GetMask(NiPixelLayout::CHANNEL_ALPHA) != 0);
    const bool bSmooth = _rkPrefs.m_eAlphaFmt != NiTextureFormatPrefs::NONE && _rkPrefs.m_eAlphaFmt != NiTextureFormatPrefs::BINARY;
    // DXT3 is chosen only when the source has alpha and the preference asks for more than binary
    // alpha. A source with an alpha mask and the BINARY preference gets DXT1, which can still hold
    // one-bit alpha; DXT5 is never chosen here.
    _rkResult = bAlpha && bSmooth ? NiPixelLayout::DXT3 : NiPixelLayout::DXT1;
    return true;
}

NiPixelDataPtr GFImageConverter::ConvertPixels(NiPixelData *_pkSource, const NiPixelLayout &_rkDestFormat, NiPixelData *_pkOptDest, bool _bMipmap)
{
    // The base class handles everything that needs no compression step: a null source, an
    // uncompressed destination, or a source already in the wanted format.
    if (!_pkSource || !_rkDestFormat.IsCompressed() || _rkDestFormat == _pkSource->GetPixelFormat())
        return NiStandardPictureConverter::ConvertPixels(_pkSource, _rkDestFormat, _pkOptDest, _bMipmap);
    // The mipmap chain is settled here, on uncompressed pixels; the compression below only follows
    // the number of levels this produces.
    NiPixelDataPtr spIntermediate = NiStandardPictureConverter::ConvertPixels(_pkSource, IntermediateFormat(), nullptr, _bMipmap);
    if (!spIntermediate)
        return nullptr;
    NiPixelDataPtr spDest;
    // The caller's buffer is reused only if size, level count and format all match. Otherwise it
    // is left untouched and a new one is returned, so callers must use the return value and not
    // assume their own buffer was filled.
    if (_pkOptDest && _pkOptDest->GetWidth() == spIntermediate->GetWidth() && _pkOptDest->GetHeight() == spIntermediate->GetHeight() &&
        _pkOptDest->GetNumMipmapLevels() == spIntermediate->GetNumMipmapLevels() && _pkOptDest->GetPixelFormat() == _rkDestFormat)
        spDest = _pkOptDest;
    else
        spDest = new NiPixelData(_pkSource->GetWidth(), _pkSource->GetHeight(), _rkDestFormat, spIntermediate->GetNumMipmapLevels());
    if (!CompressLevels(spDest, spIntermediate, -1))
        return nullptr;
    return spDest;
}

// Unlike ConvertPixels, this makes no intermediate copy: for a compressed destination the source
// must already be in the intermediate format, or CompressLevels answers false.
bool GFImageConverter::ConvertLevels(NiPixelData *_pkDest, const NiPixelData *_pkSource, i32x _iLevel)
{
    if (!_pkDest || !_pkSource || !_pkDest->GetPixelFormat().IsCompressed() || _pkDest->GetPixelFormat() == _pkSource->GetPixelFormat())
        return NiStandardPictureConverter::ConvertLevels(_pkDest, _pkSource, _iLevel);
    return CompressLevels(_pkDest, _pkSource, _iLevel);
}

bool GFImageConverter::CompressLevels(NiPixelData *_pkDest, const NiPixelData *_pkSource, i32x _iLevel)
{
    if (!_pkDest || !_pkSource || !m_pkDirectDraw || _pkSource->GetPixelFormat() != IntermediateFormat() ||
        _pkSource->GetWidth(0) != _pkDest->GetWidth(0) || _pkSource->GetHeight(0) != _pkDest->GetHeight(0))
        return false;
    const ui32x uiFormat = _pkDest->GetPixelFormat().GetFormat();
    const ui32x uiFourCC = uiFormat == NiPixelLayout::FORMAT_DXT1   ? FOURCC_DXT1
                           : uiFormat == NiPixelLayout::FORMAT_DXT3 ? FOURCC_DXT3
                           : uiFormat == NiPixelLayout::FORMAT_DXT5 ? FOURCC_DXT5
                                                                    : 0;
    if (!uiFourCC)
        return false;
    // A negative level means all of the destination's levels. The source may have more, which are
    // ignored: with 5 source and 3 destination levels, 0 to 2 are compressed. The first failure
    // stops the loop, leaving the earlier levels written.
    if (_iLevel < 0)
    {
        if (_pkSource->GetNumMipmapLevels() < _pkDest->GetNumMipmapLevels())
            return false;
        for (ui32x ui = 0; ui < _pkDest->GetNumMipmapLevels(); ui++)
            if (!CompressLevel(_pkDest, _pkSource, ui, uiFourCC))
                return false;
        return true;
    }
    if (ui32x(_iLevel) >= _pkDest->GetNumMipmapLevels() || ui32x(_iLevel) >= _pkSource->GetNumMipmapLevels())
        return false;
    return CompressLevel(_pkDest, _pkSource, ui32x(_iLevel), uiFourCC);
}

// DirectDraw does the compression: the level is copied into a plain 32-bit surface, blitted to a
// surface of the wanted format, and the resulting blocks are copied into the destination.
bool GFImageConverter::CompressLevel(NiPixelData *_pkDest, const NiPixelData *_pkSource, ui32x _uiLevel, ui32x _uiFourCC)
{
    const ui32x uiWidth = _pkSource->GetWidth(_uiLevel), uiHeight = _pkSource->GetHeight(_uiLevel);
    // DXT formats store blocks of 4 by 4 pixels, so both sides are rounded up to a multiple of 4:
    // 1 becomes 4, 5 becomes 8, 8 stays 8. Small mipmap levels depend on this.
    const ui32x uiSurfaceWidth = (uiWidth + 3) & ~3u, uiSurfaceHeight = (uiHeight + 3) & ~3u;
    if (!uiWidth || !uiHeight || _pkDest->GetWidth(_uiLevel) != uiWidth || _pkDest->GetHeight(_uiLevel) != uiHeight)
        return false;
    DDSURFACEDESC2 kDesc = {};
    kDesc.dwSize = sizeof(kDesc);
    kDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    kDesc.dwWidth = uiSurfaceWidth;
    kDesc.dwHeight = uiSurfaceHeight;
    kDesc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    kDesc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    kDesc.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
    kDesc.ddpfPixelFormat.dwRGBBitCount = 32;
    // The source rows are copied in byte for byte, so these masks must describe the same channel
    // layout as IntermediateFormat; changing one without the other would swap channels.
    kDesc.ddpfPixelFormat.dwRBitMask = 0x00FF0000u;
    kDesc.ddpfPixelFormat.dwGBitMask = 0x0000FF00u;
    kDesc.ddpfPixelFormat.dwBBitMask = 0x000000FFu;
    kDesc.ddpfPixelFormat.dwRGBAlphaBitMask = 0xFF000000u;
    IDirectDrawSurface7 *pkPlain = nullptr, *pkCompressed = nullptr;
    if (FAILED(m_pkDirectDraw->CreateSurface(&kDesc, &pkPlain, nullptr)) || !pkPlain)
        return false;
    // Only the pixel format is replaced. Size and caps stay as they were, so the blit runs between
    // surfaces of equal size and never stretches.
    kDesc.ddpfPixelFormat = {};
    kDesc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    kDesc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    kDesc.ddpfPixelFormat.dwFourCC = _uiFourCC;
    if (FAILED(m_pkDirectDraw->CreateSurface(&kDesc, &pkCompressed, nullptr)) || !pkCompressed)
    {
        Release(pkPlain);
        return false;
    }
    bool bOk = false;
    DDSURFACEDESC2 kLocked = {};
    kLocked.dwSize = sizeof(kLocked);
    if (SUCCEEDED(pkPlain->Lock(nullptr, &kLocked, DDLOCK_WAIT, nullptr)) && kLocked.lpSurface)
    {
        // The level's rows, zero bytes to the surface's width and below the level's height.
        const ui32x uiRowBytes = uiWidth * 4;
        const ui8x *pucSource = _pkSource->GetPixels(_uiLevel);
        // Rows are addressed by lPitch, which may be larger than the width times 4. For a 2 by 2
        // level the surface is 4 by 4 and uiRowBytes is 8: rows 0 and 1 get 8 bytes of pixels
        // each, rows 2 and 3 stay zero.
        for (ui32x y = 0; y < uiSurfaceHeight; y++)
        {
            ui8x *pucRow = static_cast<ui8x *>(kLocked.lpSurface) + size_t(y) * ui32x(kLocked.lPitch);
            std::memset(pucRow, 0, ui32x(kLocked.lPitch));
            if (y < uiHeight)
                std::memcpy(pucRow, pucSource + size_t(y) * uiRowBytes, uiRowBytes);
        }
        // The plain surface has to be unlocked before the blit, since DirectDraw won't blit from a
        // locked surface.
        pkPlain->Unlock(nullptr);
        if (SUCCEEDED(pkCompressed->Blt(nullptr, pkPlain, nullptr, DDBLT_WAIT, nullptr)))
        {
            DDSURFACEDESC2 kOut = {};
            kOut.dwSize = sizeof(kOut);
            if (SUCCEEDED(pkCompressed->Lock(nullptr, &kOut, DDLOCK_WAIT, nullptr)) && kOut.lpSurface)
            {
                // The level's size is the distance to the next level's offset, so GetOffset must
                // also answer for the index one past the last level.
                const ui32x uiBytes = _pkDest->GetOffset(_uiLevel + 1) - _pkDest->GetOffset(_uiLevel);
                // The pitch is counted per row of blocks, and each such row covers four pixel
                // rows. An 8 by 8 DXT1 level has 2 rows of 2 blocks at 8 bytes each: with a pitch
                // of 16 that makes 32 bytes available for the 32 needed.
                const ui32x uiAvailable = ui32x(kOut.lPitch) * (uiSurfaceHeight / 4);
                if (uiBytes <= uiAvailable)
                {
                    std::memcpy(_pkDest->GetPixels(_uiLevel), kOut.lpSurface, uiBytes);
                    bOk = true;
                }
                pkCompressed->Unlock(nullptr);
            }
        }
    }
    // Every path after both surfaces exist comes through here, and bOk is true only once the
    // blocks have been copied.
    Release(pkPlain);
    Release(pkCompressed);
    return bOk;
}

// ---- loaders and signals ----

namespace
{
// Blocks named NiSCMExtraData in a stream become plain NiExtraData objects, so code that looks for
// a more specific type on them won't find one.
NiObject *CreatePlainExtraData()
{
    return new NiExtraData;
}
} // namespace

// Loaders are looked up by the class name written in the stream, so this has to run before any
// stream holding these two classes is loaded.
void GFRegisterExtraDataLoaders()
{
    NiStream::RegisterLoader("NiMapSCMExtraData", &NiMapSCMExtraData::CreateObject);
    NiStream::RegisterLoader("NiSCMExtraData", &CreatePlainExtraData);
}

void GFRenderer_fn_vConnectDebugLines()
{
    GFD3D::SetDebugLineSignal(GFSignal_DrawLine3D());
    GFD3D::SetDebugDisplaySignals(GFSignal_AddDebugTexture(), GFSignal_DrawDebugTextures(), GFSignal_DrawCircleZ());
}

#define GFRENDERER_SIGNAL(Type, Name)                                                                                            \
    Type *GFSignal_##Name()                                                                                                      \
    {                                                                                                                            \
        static Type s_oSignal;                                                                                                   \
        return &s_oSignal;                                                                                                       \
    }
// Each line defines one getter, such as GFSignal_CreateCursor(), whose signal is built on the
// first call and keeps the same address afterwards. That makes it usable from other static
// initialisers, whatever their order. The three GetSceneFromDico signals share a type but are
// separate objects, so a slot connected to one isn't called by the others.
GFRENDERER_SIGNAL(GFGetRenderingContextSignal, GetRenderingContext)
GFRENDERER_SIGNAL(GFCreateCursorSignal, CreateCursor)
GFRENDERER_SIGNAL(GFSceneDicoSignal, GetSceneFromDico)
GFRENDERER_SIGNAL(GFSceneDicoSignal, GetSceneFromDico2)
GFRENDERER_SIGNAL(GFSceneDicoSignal, GetSceneFromDico3)
GFRENDERER_SIGNAL(GFClearDicosSignal, ClearDicos)
