// D3DX's empty-texture creation and its load of pixels from memory into a surface, the path
// by which generated images (the terrain's textures) become DXT-compressed textures.
#include "platform/d3d9/D3DX9.h"
#include "platform/Plat_DXTEncoder.h"
#include "platform/d3d9/D3D9_Format.h"
#include <algorithm>
#include <cmath>
#include <vector>

HRESULT D3DXCreateTexture(IDirect3DDevice9 *pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                          D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9 **ppTexture)
{
    if (!pDevice || !ppTexture || Width == 0 || Height == 0)
        return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    if (MipLevels == D3DX_DEFAULT)
        MipLevels = 0;
    return pDevice->CreateTexture(Width, Height, MipLevels, Usage, Format, Pool, ppTexture, nullptr);
}

namespace {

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

ui8x s_fn_ucByte(f32x _f)
{
    return (ui8x)std::lround(std::clamp(_f, 0.0f, 1.0f) * 255.0f);
}

} // namespace

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9 *pDestSurface, const PALETTEENTRY *, const RECT *pDestRect,
                                  const void *pSrcMemory, D3DFORMAT SrcFormat, UINT SrcPitch, const PALETTEENTRY *,
                                  const RECT *pSrcRect, DWORD Filter, D3DCOLOR ColorKey)
{
    if (!pDestSurface || !pSrcMemory || !pSrcRect)
        return D3DERR_INVALIDCALL;
    (void)Filter;
    D3DSURFACE_DESC oDesc = {};
    if (FAILED(pDestSurface->GetDesc(&oDesc)))
        return D3DERR_INVALIDCALL;
    RECT oDest = pDestRect ? *pDestRect : RECT{0, 0, (LONG)oDesc.Width, (LONG)oDesc.Height};
    if (oDest.left < 0 || oDest.top < 0 || oDest.right > (LONG)oDesc.Width || oDest.bottom > (LONG)oDesc.Height ||
        oDest.right <= oDest.left || oDest.bottom <= oDest.top)
        return D3DERR_INVALIDCALL;
    ui32x uiWidth = (ui32x)(oDest.right - oDest.left), uiHeight = (ui32x)(oDest.bottom - oDest.top);
    if (pSrcRect->left < 0 || pSrcRect->top < 0 || (ui32x)(pSrcRect->right - pSrcRect->left) != uiWidth ||
        (ui32x)(pSrcRect->bottom - pSrcRect->top) != uiHeight)
        return D3DERR_INVALIDCALL;
    D3D9_SFormatInfo oSrcInfo = D3D9_fn_oFormatInfo(SrcFormat);
    if (oSrcInfo.m_uiBits == 0 || oSrcInfo.m_uiBits % 8 != 0 || D3D9_fn_bIsCompressed(SrcFormat))
        return D3DERR_INVALIDCALL;

    std::vector<f32x> oRgba((size_t)4 * uiWidth * uiHeight);
    const ui8x *pSrc = (const ui8x *)pSrcMemory + (size_t)pSrcRect->top * SrcPitch +
                       (size_t)pSrcRect->left * (oSrcInfo.m_uiBits / 8);
    D3D9_fn_vDecode(SrcFormat, pSrc, SrcPitch, uiWidth, uiHeight, oRgba.data());
    if (ColorKey)
        for (size_t i = 0; i < oRgba.size(); i += 4) {
            f32x *p = &oRgba[i];
            D3DCOLOR c = ((D3DCOLOR)s_fn_ucByte(p[3]) << 24) | ((D3DCOLOR)s_fn_ucByte(p[0]) << 16) |
                         ((D3DCOLOR)s_fn_ucByte(p[1]) << 8) | s_fn_ucByte(p[2]);
            if (c == ColorKey)
                p[0] = p[1] = p[2] = p[3] = 0.0f;
        }

    bool bCompressed = false;
    Plat_EDXTKind eKind = s_fn_eKind(oDesc.Format, bCompressed);
    // Blocks cover 4 x 4 texels: a compressed destination is loaded whole.
    if (bCompressed && (oDest.left || oDest.top || uiWidth != oDesc.Width || uiHeight != oDesc.Height))
        return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT oLocked = {};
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
    pDestSurface->UnlockRect();
    return bOk ? D3D_OK : D3DERR_INVALIDCALL;
}
