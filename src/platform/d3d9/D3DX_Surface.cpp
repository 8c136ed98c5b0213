// D3DX's empty-texture creation, its loads of pixels from memory or from another surface into a
// surface, and its box-filtered mip chains: the paths by which generated images (the terrain's
// textures, the jerseys, the road tags) become DXT-compressed textures.
#include "platform/d3d9/D3DX9.h"
#include "platform/d3d9/D3DX_Image.h"
#include "platform/Plat_DXTEncoder.h"
#include "platform/d3d9/D3D9_Format.h"
#include <algorithm>
#include <cmath>
#include <vector>

// Creates empty textures, fills surfaces with pixels and derives the smaller mip levels of a
// texture. A load from a surface first copies the pixels out as packed 8-bit BGRA and then takes
// the same path as a load from memory, which never scales: source and destination regions must
// have equal size. Pixels normally travel as RGBA floats between a decoder and an encoder; common
// 32-bit sources going into DXT blocks without a colour key skip the floats. The mip filter
// decodes one level and works downwards from it in floats. The Filter arguments have no effect on
// the result.
HRESULT D3DXCreateTexture(IDirect3DDevice9 *pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                          D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9 **ppTexture)
{
    if (!pDevice || !ppTexture || Width == 0 || Height == 0)
        return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    // CreateTexture takes a level count of 0 as a request for the full chain.
    if (MipLevels == D3DX_DEFAULT)
        MipLevels = 0;
    return pDevice->CreateTexture(Width, Height, MipLevels, Usage, Format, Pool, ppTexture, nullptr);
}

namespace {

// DXT2 and DXT4 differ from DXT3 and DXT5 only in premultiplied alpha, not in block layout, so
// each pair shares a kind. For other formats the returned kind is a filler, and callers must look
// at _rbKnown before using it.
Plat_EDXTKind s_fn_eKind(D3DFORMAT _eFormat, bool &_rbKnown)
{
    _rbKnown = true;
    switch (_eFormat) {
    case D3DFMT_DXT1:
        return PLAT_DXT1;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        return PLAT_DXT3;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return PLAT_DXT5;
    default:
        _rbKnown = false;
        return PLAT_DXT1;
    }
}

// Rounds to the nearest step after clamping: 0.5 becomes 127.5 and then 128, while 1.2 becomes
// 255.
ui8x s_fn_ucByte(f32x _f)
{
    return (ui8x)std::lround(std::clamp(_f, 0.0f, 1.0f) * 255.0f);
}

} // namespace

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9 *pDestSurface, const PALETTEENTRY *, const RECT *pDestRect,
                                  const void *pSrcMemory, D3DFORMAT SrcFormat, UINT SrcPitch, const PALETTEENTRY *,
                                  const RECT *pSrcRect, DWORD Filter, D3DCOLOR ColorKey)
{
    // The source rectangle is mandatory because raw memory has no size of its own to fall back on;
    // a null destination rectangle means the whole surface.
    if (!pDestSurface || !pSrcMemory || !pSrcRect)
        return D3DERR_INVALIDCALL;
    (void)Filter;
    D3DSURFACE_DESC oDesc = {};
    if (FAILED(pDestSurface->GetDesc(&oDesc)))
        return D3DERR_INVALIDCALL;
    RECT oDest = pDestRect ? *pDestRect : RECT{0, 0, (LONG)oDesc.Width, (LONG)oDesc.Height};
    // Rejecting empty and reversed rectangles here keeps the unsigned width and height below from
    // wrapping.
    if (oDest.left < 0 || oDest.top < 0 || oDest.right > (LONG)oDesc.Width || oDest.bottom > (LONG)oDesc.Height ||
        oDest.right <= oDest.left || oDest.bottom <= oDest.top)
        return D3DERR_INVALIDCALL;
    ui32x uiWidth = (ui32x)(oDest.right - oDest.left), uiHeight = (ui32x)(oDest.bottom - oDest.top);
    // Equal sizes are required since nothing here resamples. The source rectangle cannot be
    // checked against the memory, so the caller must make sure that SrcPitch and the rectangle
    // stay inside it.
    if (pSrcRect->left < 0 || pSrcRect->top < 0 || (ui32x)(pSrcRect->right - pSrcRect->left) != uiWidth ||
        (ui32x)(pSrcRect->bottom - pSrcRect->top) != uiHeight)
        return D3DERR_INVALIDCALL;
    D3D9_SFormatInfo oSrcInfo = D3D9_fn_oFormatInfo(SrcFormat);
    // The start of the rectangle is found by counting whole bytes per pixel, which neither block
    // formats nor pixels of odd bit sizes allow.
    if (oSrcInfo.m_uiBits == 0 || oSrcInfo.m_uiBits % 8 != 0 || D3D9_fn_bIsCompressed(SrcFormat))
        return D3DERR_INVALIDCALL;
    // With a pitch of 64, 32-bit pixels and a rectangle starting at left 2, top 3, this is 3 * 64
    // + 2 * 4 = 200 bytes in.
    const ui8x *pSrc = (const ui8x *)pSrcMemory + (size_t)pSrcRect->top * SrcPitch +
                       (size_t)pSrcRect->left * (oSrcInfo.m_uiBits / 8);

    bool bCompressed = false;
    Plat_EDXTKind eKind = s_fn_eKind(oDesc.Format, bCompressed);
    // Blocks cover 4 x 4 texels: a compressed destination is loaded whole.
    if (bCompressed && (oDest.left || oDest.top || uiWidth != oDesc.Width || uiHeight != oDesc.Height))
        return D3DERR_INVALIDCALL;
    // Eight bits a channel into blocks: the bytes go to the encoder as they are (the float
    // round trip gives them back unchanged), without a float copy of the whole image.
    const i32x a4_iByte[4][4] = {{2, 1, 0, 3}, {2, 1, 0, -1}, {0, 1, 2, 3}, {0, 1, 2, -1}}; // r, g, b, a
    // Picks the row of byte positions for the source format. A8R8G8B8 lies in memory as blue,
    // green, red, alpha, so red is byte 2; a position of -1 means the format has no alpha and the
    // texel becomes opaque.
    const i32x iBytes = SrcFormat == D3DFMT_A8R8G8B8 ? 0 : SrcFormat == D3DFMT_X8R8G8B8 ? 1
                      : SrcFormat == D3DFMT_A8B8G8R8 ? 2 : SrcFormat == D3DFMT_X8B8G8R8 ? 3 : -1;
    // A colour key needs the comparison made in the float path, so it rules this shortcut out. A
    // key of 0 means no key.
    if (bCompressed && !ColorKey && iBytes >= 0) {
        const i32x *piByte = a4_iByte[iBytes];
        std::vector<ui8x> oBgra((size_t)4 * uiWidth * uiHeight);
        for (ui32x y = 0; y < uiHeight; ++y) {
            const ui8x *p = pSrc + (size_t)y * SrcPitch;
            ui8x *q = oBgra.data() + (size_t)4 * uiWidth * y;
            for (ui32x x = 0; x < uiWidth; ++x, p += 4, q += 4) {
                // The image encoder is fed blue first, whereas the table lists red first, so
                // entries 2 and 0 change places.
                q[0] = p[piByte[2]];
                q[1] = p[piByte[1]];
                q[2] = p[piByte[0]];
                q[3] = piByte[3] < 0 ? 255 : p[piByte[3]];
            }
        }
        D3DLOCKED_RECT oLocked = {};
        if (FAILED(pDestSurface->LockRect(&oLocked, nullptr, 0)))
            return D3DERR_INVALIDCALL;
        Plat_fn_vEncodeDXTImage(eKind, oBgra.data(), 4 * uiWidth, uiWidth, uiHeight, (ui8x *)oLocked.pBits);
        pDestSurface->UnlockRect();
        return D3D_OK;
    }

    std::vector<f32x> oRgba((size_t)4 * uiWidth * uiHeight);
    D3D9_fn_vDecode(SrcFormat, pSrc, SrcPitch, uiWidth, uiHeight, oRgba.data());
    // The texel is packed as A8R8G8B8 before comparing, so alpha counts too: a key of 0xFF000000
    // matches opaque black but not half-transparent black. A match turns into transparent black.
    if (ColorKey)
        for (size_t i = 0; i < oRgba.size(); i += 4) {
            f32x *p = &oRgba[i];
            D3DCOLOR c = ((D3DCOLOR)s_fn_ucByte(p[3]) << 24) | ((D3DCOLOR)s_fn_ucByte(p[0]) << 16) |
                         ((D3DCOLOR)s_fn_ucByte(p[1]) << 8) | s_fn_ucByte(p[2]);
            if (c == ColorKey)
                p[0] = p[1] = p[2] = p[3] = 0.0f;
        }

    D3DLOCKED_RECT oLocked = {};
    // Blocks are written to the whole surface. For other formats only the destination rectangle is
    // locked, so pBits already points at its first pixel and the encoder needs no offset.
    if (FAILED(pDestSurface->LockRect(&oLocked, bCompressed ? nullptr : &oDest, 0)))
        return D3DERR_INVALIDCALL;
    bool bOk = true;
    if (bCompressed) {
        std::vector<ui8x> oBgra((size_t)4 * uiWidth * uiHeight);
        for (size_t i = 0; i < (size_t)uiWidth * uiHeight; ++i) {
            oBgra[4 * i + 0] = s_fn_ucByte(oRgba[4 * i + 2]);
            oBgra[4 * i + 1] = s_fn_ucByte(oRgba[4 * i + 1]);
            oBgra[4 * i + 2] = s_fn_ucByte(oRgba[4 * i + 0]);
            oBgra[4 * i + 3] = s_fn_ucByte(oRgba[4 * i + 3]);
        }
        Plat_fn_vEncodeDXTImage(eKind, oBgra.data(), 4 * uiWidth, uiWidth, uiHeight, (ui8x *)oLocked.pBits);
    } else {
        bOk = D3D9_fn_bEncode(oDesc.Format, oRgba.data(), uiWidth, uiHeight, (ui8x *)oLocked.pBits,
                              (ui32x)oLocked.Pitch);
    }
    // The encoder's verdict is returned only after unlocking, so a failure does not leave the
    // surface locked.
    pDestSurface->UnlockRect();
    return bOk ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9 *pDestSurface, const PALETTEENTRY *pDestPalette, const RECT *pDestRect,
                                   IDirect3DSurface9 *pSrcSurface, const PALETTEENTRY *, const RECT *pSrcRect, DWORD Filter,
                                   D3DCOLOR ColorKey)
{
    if (!pDestSurface || !pSrcSurface)
        return D3DERR_INVALIDCALL;
    std::vector<ui8x> oBgra;
    ui32x uiWidth = 0, uiHeight = 0;
    // The source rectangle is applied while reading, so from here on the copy is a tight image
    // starting at 0, 0 with 4 * uiWidth bytes per row.
    HRESULT hResult = D3DX_fn_hReadSurfaceBgra(pSrcSurface, pSrcRect, oBgra, uiWidth, uiHeight);
    if (FAILED(hResult))
        return hResult;
    const RECT oAll = {0, 0, (LONG)uiWidth, (LONG)uiHeight};
    // BGRA bytes are what A8R8G8B8 looks like in memory, so a DXT destination without a colour key
    // takes the byte path.
    return D3DXLoadSurfaceFromMemory(pDestSurface, pDestPalette, pDestRect, oBgra.data(), D3DFMT_A8R8G8B8, 4 * uiWidth, nullptr,
                                     &oAll, Filter, ColorKey);
}

namespace {

// One level down: each texel the mean of the 2 x 2 texels above it, clamped at odd edges.
std::vector<f32x> s_fn_oBoxHalve(const std::vector<f32x> &_roIn, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiOutWidth,
                                 ui32x _uiOutHeight)
{
    std::vector<f32x> oOut((size_t)4 * _uiOutWidth * _uiOutHeight);
    for (ui32x y = 0; y < _uiOutHeight; ++y)
        for (ui32x x = 0; x < _uiOutWidth; ++x) {
            // The clamp matters when an edge has already shrunk to 1. Going from 4 x 1 to 2 x 1,
            // both rows are row 0, and each output is the mean of two texels counted twice.
            const ui32x x0 = std::min(2 * x, _uiWidth - 1), x1 = std::min(2 * x + 1, _uiWidth - 1);
            const ui32x y0 = std::min(2 * y, _uiHeight - 1), y1 = std::min(2 * y + 1, _uiHeight - 1);
            for (ui32x c = 0; c < 4; ++c)
                oOut[4 * ((size_t)y * _uiOutWidth + x) + c] =
                    0.25f * (_roIn[4 * ((size_t)y0 * _uiWidth + x0) + c] + _roIn[4 * ((size_t)y0 * _uiWidth + x1) + c] +
                             _roIn[4 * ((size_t)y1 * _uiWidth + x0) + c] + _roIn[4 * ((size_t)y1 * _uiWidth + x1) + c]);
        }
    return oOut;
}

// Block formats go through 8-bit BGRA, the others straight from floats with the lock's pitch.
// False means nothing usable was written, and the caller still has to unlock.
bool s_fn_bEncodeLevel(D3DFORMAT _eFormat, const std::vector<f32x> &_roRgba, ui32x _uiWidth, ui32x _uiHeight, ui8x *_pDst,
                       ui32x _uiPitch)
{
    bool bCompressed = false;
    const Plat_EDXTKind eKind = s_fn_eKind(_eFormat, bCompressed);
    if (!bCompressed)
        return D3D9_fn_bEncode(_eFormat, _roRgba.data(), _uiWidth, _uiHeight, _pDst, _uiPitch);
    std::vector<ui8x> oBgra((size_t)4 * _uiWidth * _uiHeight);
    for (size_t i = 0; i < (size_t)_uiWidth * _uiHeight; ++i) {
        oBgra[4 * i + 0] = s_fn_ucByte(_roRgba[4 * i + 2]);
        oBgra[4 * i + 1] = s_fn_ucByte(_roRgba[4 * i + 1]);
        oBgra[4 * i + 2] = s_fn_ucByte(_roRgba[4 * i + 0]);
        oBgra[4 * i + 3] = s_fn_ucByte(_roRgba[4 * i + 3]);
    }
    // The lock's rows of blocks are packed for the stand-in's textures.
    if (_uiPitch != D3D9_fn_uiRowPitch(_eFormat, _uiWidth))
        return false;
    // The encoder is given no destination pitch, which is why the pitch had to match the packed
    // row size first.
    Plat_fn_vEncodeDXTImage(eKind, oBgra.data(), 4 * _uiWidth, _uiWidth, _uiHeight, _pDst);
    return true;
}

} // namespace

HRESULT D3DXFilterTexture(IDirect3DBaseTexture9 *pBaseTexture, const PALETTEENTRY *, UINT SrcLevel, DWORD Filter)
{
    (void)Filter;
    // The type test must precede the cast below, as cube and volume textures share the same base
    // interface.
    if (!pBaseTexture || pBaseTexture->GetType() != D3DRTYPE_TEXTURE)
        return D3DERR_INVALIDCALL;
    IDirect3DTexture9 *poTexture = static_cast<IDirect3DTexture9 *>(pBaseTexture);
    if (SrcLevel == D3DX_DEFAULT)
        SrcLevel = 0;
    const ui32x uiLevels = poTexture->GetLevelCount();
    if (SrcLevel >= uiLevels)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC oDesc = {};
    if (FAILED(poTexture->GetLevelDesc(SrcLevel, &oDesc)) || !oDesc.Width || !oDesc.Height)
        return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT oLock = {};
    if (FAILED(poTexture->LockRect(SrcLevel, &oLock, nullptr, D3DLOCK_READONLY)))
        return D3DERR_INVALIDCALL;
    ui32x uiWidth = oDesc.Width, uiHeight = oDesc.Height;
    std::vector<f32x> oRgba((size_t)4 * uiWidth * uiHeight);
    D3D9_fn_vDecode(oDesc.Format, (const ui8x *)oLock.pBits, (ui32x)oLock.Pitch, uiWidth, uiHeight, oRgba.data());
    // The floats now hold all that is needed, so the source level is released before any smaller
    // level is locked.
    poTexture->UnlockRect(SrcLevel);
    // Each level is halved from the floats of the one above, not from its encoded pixels, so
    // compression losses do not add up down the chain. If SrcLevel is the last level, nothing is
    // done and the call succeeds.
    for (ui32x uiLevel = SrcLevel + 1; uiLevel < uiLevels; ++uiLevel) {
        D3DSURFACE_DESC oLevel = {};
        if (FAILED(poTexture->GetLevelDesc(uiLevel, &oLevel)) || !oLevel.Width || !oLevel.Height)
            return D3DERR_INVALIDCALL;
        oRgba = s_fn_oBoxHalve(oRgba, uiWidth, uiHeight, oLevel.Width, oLevel.Height);
        uiWidth = oLevel.Width;
        uiHeight = oLevel.Height;
        if (FAILED(poTexture->LockRect(uiLevel, &oLock, nullptr, 0)))
            return D3DERR_INVALIDCALL;
        const bool bOk = s_fn_bEncodeLevel(oLevel.Format, oRgba, uiWidth, uiHeight, (ui8x *)oLock.pBits, (ui32x)oLock.Pitch);
        // Unlocking comes before the result is tested. On failure the levels already written keep
        // their new contents.
        poTexture->UnlockRect(uiLevel);
        if (!bOk)
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}
