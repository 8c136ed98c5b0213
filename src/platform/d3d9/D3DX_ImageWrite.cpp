// D3DX's file doors for textures: loading an image file from disk, and saving a texture as DDS
// (the texture's own format and levels, so that a saved texture loads back texel for texel).
#include "platform/d3d9/D3DX_Image.h"
#include "platform/d3d9/D3D9_Format.h"
#include "platform/Plat_Path.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr i64x MAX_FILE = 256ll << 20;

void s_fn_vPut(std::vector<ui8x> &_roOut, size_t _uiAt, ui32x _uiValue)
{
    for (ui32x i = 0; i < 4; ++i)
        _roOut[_uiAt + i] = (ui8x)(_uiValue >> (8 * i));
}

// One locked level copied row by row (the pitch of the lock may be wider than the packed rows).
bool s_fn_bAppendLevel(std::vector<ui8x> &_roOut, D3DFORMAT _eFormat, const D3DLOCKED_RECT &_roLock, ui32x _uiWidth,
                       ui32x _uiHeight)
{
    ui32x uiRow = D3D9_fn_uiRowPitch(_eFormat, _uiWidth), uiRows = D3D9_fn_uiRowCount(_eFormat, _uiHeight);
    if (!_roLock.pBits || (ui32x)_roLock.Pitch < uiRow)
        return false;
    const ui8x *p = (const ui8x *)_roLock.pBits;
    for (ui32x y = 0; y < uiRows; ++y)
        _roOut.insert(_roOut.end(), p + (size_t)y * _roLock.Pitch, p + (size_t)y * _roLock.Pitch + uiRow);
    return true;
}

} // namespace

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9 *pDevice, const char *pSrcFile, IDirect3DTexture9 **ppTexture)
{
    if (ppTexture)
        *ppTexture = nullptr;
    if (!pDevice || !pSrcFile || !ppTexture)
        return D3DERR_INVALIDCALL;
    FILE *pFile = Plat_fn_pfOpen(pSrcFile, "rb");
    if (!pFile)
        return D3DERR_NOTFOUND;
    std::vector<ui8x> oData;
    i64x llSize = Plat_fn_llGetFileSize(pSrcFile);
    if (llSize > 0 && llSize <= MAX_FILE) {
        oData.resize((size_t)llSize);
        if (fread(oData.data(), 1, oData.size(), pFile) != oData.size())
            oData.clear();
    }
    fclose(pFile);
    if (oData.empty())
        return D3DXERR_INVALIDDATA;
    return D3DXCreateTextureFromFileInMemory(pDevice, oData.data(), (UINT)oData.size(), ppTexture);
}

HRESULT D3DXSaveTextureToFileA(const char *pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                               IDirect3DBaseTexture9 *pSrcTexture, const PALETTEENTRY *)
{
    if (!pDestFile || !pDestFile[0] || !pSrcTexture || DestFormat != D3DXIFF_DDS)
        return D3DERR_INVALIDCALL;
    D3DRESOURCETYPE eType = pSrcTexture->GetType();
    if (eType != D3DRTYPE_TEXTURE && eType != D3DRTYPE_CUBETEXTURE)
        return D3DERR_INVALIDCALL;
    bool bCube = eType == D3DRTYPE_CUBETEXTURE;
    IDirect3DTexture9 *poTexture = bCube ? nullptr : static_cast<IDirect3DTexture9 *>(pSrcTexture);
    IDirect3DCubeTexture9 *poCube = bCube ? static_cast<IDirect3DCubeTexture9 *>(pSrcTexture) : nullptr;
    ui32x uiLevels = pSrcTexture->GetLevelCount();
    D3DSURFACE_DESC oDesc = {};
    if (!uiLevels || FAILED(bCube ? poCube->GetLevelDesc(0, &oDesc) : poTexture->GetLevelDesc(0, &oDesc)))
        return D3DERR_INVALIDCALL;
    ui32x a_uiPf[8];
    if (!D3DX_fn_bDdsPixelFormat(oDesc.Format, a_uiPf))
        return D3DERR_INVALIDCALL;

    std::vector<ui8x> oOut(128, 0);
    std::memcpy(oOut.data(), "DDS ", 4);
    s_fn_vPut(oOut, 4, 124);
    // Caps, height, width, pixel format, mip count; the linear size is left to readers.
    s_fn_vPut(oOut, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (uiLevels > 1 ? 0x20000u : 0u));
    s_fn_vPut(oOut, 12, oDesc.Height);
    s_fn_vPut(oOut, 16, oDesc.Width);
    s_fn_vPut(oOut, 28, uiLevels);
    for (ui32x i = 0; i < 8; ++i)
        s_fn_vPut(oOut, 76 + 4 * i, a_uiPf[i]);
    s_fn_vPut(oOut, 108, 0x1000 | (uiLevels > 1 || bCube ? 0x8u : 0u) | (uiLevels > 1 ? 0x400000u : 0u));
    s_fn_vPut(oOut, 112, bCube ? 0x200u | 0xFC00u : 0u);

    for (ui32x f = 0; f < (bCube ? 6u : 1u); ++f)
        for (ui32x l = 0; l < uiLevels; ++l) {
            D3DLOCKED_RECT oLock = {};
            HRESULT hResult = bCube ? poCube->LockRect((D3DCUBEMAP_FACES)f, l, &oLock, nullptr, D3DLOCK_READONLY)
                                    : poTexture->LockRect(l, &oLock, nullptr, D3DLOCK_READONLY);
            if (FAILED(hResult))
                return hResult;
            bool bOk = s_fn_bAppendLevel(oOut, oDesc.Format, oLock, std::max(oDesc.Width >> l, 1u),
                                         std::max(oDesc.Height >> l, 1u));
            if (bCube)
                poCube->UnlockRect((D3DCUBEMAP_FACES)f, l);
            else
                poTexture->UnlockRect(l);
            if (!bOk)
                return D3DERR_INVALIDCALL;
        }

    FILE *pFile = Plat_fn_pfOpen(pDestFile, "wb");
    if (!pFile)
        return D3DERR_INVALIDCALL;
    bool bWritten = Plat_fn_uiWriteFile(pFile, oOut.data(), oOut.size()) == oOut.size();
    bWritten = fclose(pFile) == 0 && bWritten;
    if (!bWritten) {
        Plat_fn_bRemoveFile(pDestFile);
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}
