// D3DX's file doors for textures: loading an image file from disk, saving a texture as DDS
// (the texture's own format and levels, so that a saved texture loads back texel for texel),
// and saving one picture (a texture's top level, a surface's rectangle) as TGA or BMP.
#include "platform/d3d9/D3DX_Image.h"
#include "platform/d3d9/D3D9_Format.h"
#include "platform/Plat_Path.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Builds every output file as one byte vector in memory before the disk is touched. The picture
// path decodes a surface to 8-bit BGRA with D3DX_fn_hReadSurfaceBgra, wraps that in a TGA or BMP
// header and hands it to s_fn_hWriteFile. The DDS path decodes nothing: it fills a 128-byte header
// and appends the locked rows of each face and level. Loading reads a file of at most 256 MiB into
// memory and leaves the parsing to D3DXCreateTextureFromFileInMemory.
constexpr i64x MAX_FILE = 256ll << 20;

// Stores the value lowest byte first whatever the host's byte order, as DDS and BMP headers need:
// 0x1234 becomes 34 12 00 00. The vector is not grown, so the four bytes at _uiAt must already
// exist.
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
    // A pitch below the packed row would make the copy run past the row, so it is refused. With a
    // packed row of 200 bytes and a pitch of 256, each pass below takes 200 bytes and skips 56.
    if (!_roLock.pBits || (ui32x)_roLock.Pitch < uiRow)
        return false;
    const ui8x *p = (const ui8x *)_roLock.pBits;
    for (ui32x y = 0; y < uiRows; ++y)
        _roOut.insert(_roOut.end(), p + (size_t)y * _roLock.Pitch, p + (size_t)y * _roLock.Pitch + uiRow);
    return true;
}

// Writes the bytes whole or not at all: a partial file is removed.
HRESULT s_fn_hWriteFile(const char *_szPath, const std::vector<ui8x> &_roBytes)
{
    FILE *pFile = Plat_fn_pfOpen(_szPath, "wb");
    if (!pFile)
        return D3DERR_INVALIDCALL;
    bool bWritten = Plat_fn_uiWriteFile(pFile, _roBytes.data(), _roBytes.size()) == _roBytes.size();
    // fclose flushes what is still buffered, so a full disk may show up only here. It stands first
    // in the && so that the file is closed even after a short write, and before it is removed.
    bWritten = fclose(pFile) == 0 && bWritten;
    if (!bWritten) {
        Plat_fn_bRemoveFile(_szPath);
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

} // namespace

// A lockable surface is read in place; a render target through a copy in system memory, which
// is how D3DX reaches the pixels of what it saves or loads from.
HRESULT D3DX_fn_hReadSurfaceBgra(IDirect3DSurface9 *_poSurface, const RECT *_poRect, std::vector<ui8x> &_roBgra, ui32x &_ruiWidth,
                       ui32x &_ruiHeight)
{
    D3DSURFACE_DESC oDesc = {};
    if (FAILED(_poSurface->GetDesc(&oDesc)) || !oDesc.Width || !oDesc.Height)
        return D3DERR_INVALIDCALL;
    RECT oRect = {0, 0, (LONG)oDesc.Width, (LONG)oDesc.Height};
    // Right and bottom are exclusive, so {0, 0, 64, 64} is the whole of a 64x64 surface. Empty and
    // reversed rectangles are refused, which keeps the width and height computed below above zero.
    if (_poRect) {
        if (_poRect->left < 0 || _poRect->top < 0 || _poRect->right > (LONG)oDesc.Width ||
            _poRect->bottom > (LONG)oDesc.Height || _poRect->left >= _poRect->right || _poRect->top >= _poRect->bottom)
            return D3DERR_INVALIDCALL;
        oRect = *_poRect;
    }
    IDirect3DSurface9 *poRead = _poSurface;
    IDirect3DSurface9 *poCopy = nullptr;
    if (oDesc.Usage & D3DUSAGE_RENDERTARGET) {
        IDirect3DDevice9 *poDevice = nullptr;
        if (FAILED(_poSurface->GetDevice(&poDevice)) || !poDevice)
            return D3DERR_INVALIDCALL;
        // GetRenderTargetData needs a system-memory surface of the same size and format as its
        // source, so the whole target is copied even for a small rectangle.
        HRESULT hResult = poDevice->CreateOffscreenPlainSurface(oDesc.Width, oDesc.Height, oDesc.Format, D3DPOOL_SYSTEMMEM,
                                                                &poCopy, nullptr);
        if (SUCCEEDED(hResult))
            hResult = poDevice->GetRenderTargetData(_poSurface, poCopy);
        // GetDevice added a reference that must go on success and failure alike, hence the release
        // before the result is tested.
        poDevice->Release();
        if (FAILED(hResult)) {
            if (poCopy)
                poCopy->Release();
            return hResult;
        }
        poRead = poCopy;
    }
    D3DLOCKED_RECT oLock = {};
    HRESULT hResult = poRead->LockRect(&oLock, nullptr, D3DLOCK_READONLY);
    if (SUCCEEDED(hResult)) {
        // The whole surface is decoded and the rectangle cut out afterwards, so its corners need
        // not fall on the block boundaries of a compressed format.
        std::vector<f32x> oRgba(4 * (size_t)oDesc.Width * oDesc.Height);
        D3D9_fn_vDecode(oDesc.Format, (const ui8x *)oLock.pBits, (ui32x)oLock.Pitch, oDesc.Width, oDesc.Height,
                        oRgba.data());
        poRead->UnlockRect();
        _ruiWidth = (ui32x)(oRect.right - oRect.left);
        _ruiHeight = (ui32x)(oRect.bottom - oRect.top);
        _roBgra.resize(4 * (size_t)_ruiWidth * _ruiHeight);
        static constexpr ui32x s_a4_uiChannel[4] = {2, 1, 0, 3};
        for (ui32x y = 0; y < _ruiHeight; ++y)
            for (ui32x x = 0; x < _ruiWidth; ++x) {
                // With a rectangle starting at x 2, y 1 on a surface 8 wide, output texel 0 reads
                // texel 1 * 8 + 2 = 10, that is, floats 40 to 43.
                const f32x *pIn = &oRgba[4 * ((size_t)(y + oRect.top) * oDesc.Width + x + oRect.left)];
                ui8x *pOut = &_roBgra[4 * ((size_t)y * _ruiWidth + x)];
                // Clamping comes first because the cast to a byte does not saturate. Adding 0.5
                // rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The channel table swaps red and
                // blue on the way.
                for (ui32x c = 0; c < 4; ++c)
                    pOut[c] = (ui8x)(std::clamp(pIn[s_a4_uiChannel[c]], 0.0f, 1.0f) * 255.0f + 0.5f);
            }
    }
    // A failed lock comes through here as well; the output vector and sizes are then as the caller
    // passed them.
    if (poCopy)
        poCopy->Release();
    return hResult;
}

namespace {

// Uncompressed true colour with alpha, rows top-down (descriptor: 8 alpha bits, top-left origin).
bool s_fn_bTga(const std::vector<ui8x> &_roBgra, ui32x _uiWidth, ui32x _uiHeight, std::vector<ui8x> &_roOut)
{
    // The header has two bytes for each size, so a larger picture is refused rather than cut.
    // Width 300 is 0x012C, stored as 0x2C at 12 and 0x01 at 13.
    if (_uiWidth > 0xFFFF || _uiHeight > 0xFFFF)
        return false;
    _roOut.assign(18, 0);
    _roOut[2] = 2;
    _roOut[12] = (ui8x)_uiWidth;
    _roOut[13] = (ui8x)(_uiWidth >> 8);
    _roOut[14] = (ui8x)_uiHeight;
    _roOut[15] = (ui8x)(_uiHeight >> 8);
    _roOut[16] = 32;
    _roOut[17] = 0x28;
    _roOut.insert(_roOut.end(), _roBgra.begin(), _roBgra.end());
    return true;
}

// 24-bit rows bottom-up, each padded to four bytes: the form every reader takes.
bool s_fn_bBmp(const std::vector<ui8x> &_roBgra, ui32x _uiWidth, ui32x _uiHeight, std::vector<ui8x> &_roOut)
{
    // Rounds the row up to a multiple of four: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives 16.
    // The 64-bit sums let the limit below catch a huge picture instead of wrapping.
    ui64x ullRow = ((ui64x)_uiWidth * 3 + 3) & ~3ull;
    ui64x ullData = ullRow * _uiHeight;
    if (ullData + 54 > 0x7FFFFFFF)
        return false;
    _roOut.assign(54 + (size_t)ullData, 0);
    _roOut[0] = 'B';
    _roOut[1] = 'M';
    s_fn_vPut(_roOut, 2, (ui32x)(54 + ullData));
    s_fn_vPut(_roOut, 10, 54);
    s_fn_vPut(_roOut, 14, 40);
    s_fn_vPut(_roOut, 18, _uiWidth);
    s_fn_vPut(_roOut, 22, _uiHeight);
    _roOut[26] = 1;
    _roOut[28] = 24;
    s_fn_vPut(_roOut, 34, (ui32x)ullData);
    for (ui32x y = 0; y < _uiHeight; ++y) {
        // Of 4 rows, y = 0 lands 3 * ullRow after the header and y = 3 right behind it. Copying
        // three of the four bytes drops alpha; the padding keeps the zeros from assign.
        ui8x *pRow = &_roOut[54 + (size_t)((_uiHeight - 1 - y) * ullRow)];
        for (ui32x x = 0; x < _uiWidth; ++x)
            std::memcpy(pRow + 3 * (size_t)x, &_roBgra[4 * ((size_t)y * _uiWidth + x)], 3);
    }
    return true;
}

// A surface's rectangle as a TGA or BMP file.
HRESULT s_fn_hSaveSurface(const char *_szPath, D3DXIMAGE_FILEFORMAT _eFormat, IDirect3DSurface9 *_poSurface,
                          const RECT *_poRect)
{
    std::vector<ui8x> oBgra, oOut;
    ui32x uiWidth = 0, uiHeight = 0;
    HRESULT hResult = D3DX_fn_hReadSurfaceBgra(_poSurface, _poRect, oBgra, uiWidth, uiHeight);
    if (FAILED(hResult))
        return hResult;
    // Whatever is not TGA is written as BMP, so callers must let just these two formats through.
    bool bEncoded = _eFormat == D3DXIFF_TGA ? s_fn_bTga(oBgra, uiWidth, uiHeight, oOut)
                                            : s_fn_bBmp(oBgra, uiWidth, uiHeight, oOut);
    return bEncoded ? s_fn_hWriteFile(_szPath, oOut) : D3DERR_INVALIDCALL;
}

} // namespace

HRESULT D3DXSaveSurfaceToFileA(const char *pDestFile, D3DXIMAGE_FILEFORMAT DestFormat, IDirect3DSurface9 *pSrcSurface,
                               const PALETTEENTRY *, const RECT *pSrcRect)
{
    if (!pDestFile || !pDestFile[0] || !pSrcSurface || (DestFormat != D3DXIFF_BMP && DestFormat != D3DXIFF_TGA))
        return D3DERR_INVALIDCALL;
    return s_fn_hSaveSurface(pDestFile, DestFormat, pSrcSurface, pSrcRect);
}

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
    // A zero, negative or too large size and a short read all leave oData empty, and so end in the
    // same D3DXERR_INVALIDDATA.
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
    if (!pDestFile || !pDestFile[0] || !pSrcTexture)
        return D3DERR_INVALIDCALL;
    D3DRESOURCETYPE eType = pSrcTexture->GetType();
    // A cube texture does not match here even for TGA or BMP; the DDS check further down then
    // refuses it.
    if ((DestFormat == D3DXIFF_TGA || DestFormat == D3DXIFF_BMP) && eType == D3DRTYPE_TEXTURE) {
        // The top level only, as these files hold one picture.
        IDirect3DSurface9 *poSurface = nullptr;
        HRESULT hResult = static_cast<IDirect3DTexture9 *>(pSrcTexture)->GetSurfaceLevel(0, &poSurface);
        if (FAILED(hResult) || !poSurface)
            return FAILED(hResult) ? hResult : D3DERR_INVALIDCALL;
        hResult = s_fn_hSaveSurface(pDestFile, DestFormat, poSurface, nullptr);
        poSurface->Release();
        return hResult;
    }
    if (DestFormat != D3DXIFF_DDS)
        return D3DERR_INVALIDCALL;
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
    // A cube without mips is marked complex but not mipmapped. The second caps word flags the cube
    // and the presence of all six faces.
    s_fn_vPut(oOut, 108, 0x1000 | (uiLevels > 1 || bCube ? 0x8u : 0u) | (uiLevels > 1 ? 0x400000u : 0u));
    s_fn_vPut(oOut, 112, bCube ? 0x200u | 0xFC00u : 0u);

    // DDS stores a face with its whole mip chain before the next face, so the face loop has to be
    // the outer one.
    for (ui32x f = 0; f < (bCube ? 6u : 1u); ++f)
        for (ui32x l = 0; l < uiLevels; ++l) {
            D3DLOCKED_RECT oLock = {};
            HRESULT hResult = bCube ? poCube->LockRect((D3DCUBEMAP_FACES)f, l, &oLock, nullptr, D3DLOCK_READONLY)
                                    : poTexture->LockRect(l, &oLock, nullptr, D3DLOCK_READONLY);
            if (FAILED(hResult))
                return hResult;
            // Sizes halve per level but stop at 1: 256x64 at level 7 is 2x1, where 64 >> 7 alone
            // would give 0. The result is tested after the unlock, so a refused level does not
            // stay locked.
            bool bOk = s_fn_bAppendLevel(oOut, oDesc.Format, oLock, std::max(oDesc.Width >> l, 1u),
                                         std::max(oDesc.Height >> l, 1u));
            if (bCube)
                poCube->UnlockRect((D3DCUBEMAP_FACES)f, l);
            else
                poTexture->UnlockRect(l);
            if (!bOk)
                return D3DERR_INVALIDCALL;
        }

    // The file is opened only once each level has been read, so a failed lock leaves an existing
    // file at that path as it was.
    return s_fn_hWriteFile(pDestFile, oOut);
}
