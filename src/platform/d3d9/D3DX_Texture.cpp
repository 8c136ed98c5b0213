// D3DX's texture loaders: an image read from memory becomes a 2D, cube or volume texture with
// D3DX's defaults (edges rounded up to powers of two, a full mip chain when the file has none,
// the file's format when the device takes it, the managed pool). Levels the file lacks, or whose
// size or format differ, are filtered in floating point and encoded again.
#include "platform/d3d9/D3DX_Image.h"
#include "platform/d3d9/D3D9_Format.h"
#include "platform/Plat_DXTEncoder.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Turns an image file in memory into a texture, all three kinds passing through s_fn_hCreate. The
// public functions pack their arguments into an SRequest; s_fn_hCreate reads the image, settles
// size, format and level count against the device, creates the texture in an STarget and fills it
// face by face, level by level. A level is copied as it stands when size and format agree and no
// colour key is set; otherwise it is decoded to floats, resized and encoded, or resized by nearest
// texel where no encoder exists. Float levels feed the next smaller one, so levels must be handled
// from largest to smallest.
ui32x s_fn_uiPow2(ui32x v)
{
    ui32x p = 1;
    // The second test stops the shift at the top bit; without it p would become 0 and the loop
    // would not end for larger values. A value of 0 gives 1.
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Turns a requested edge into a real one. For a file edge of 300, 0 or D3DX_DEFAULT gives 512,
// while D3DX_DEFAULT_NONPOW2 or D3DX_FROM_FILE gives 300. Other requests are taken literally, even
// when they are not powers of two.
ui32x s_fn_uiEdge(UINT _uiAsked, ui32x _uiFile)
{
    if (_uiAsked == 0 || _uiAsked == D3DX_DEFAULT)
        return s_fn_uiPow2(_uiFile);
    if (_uiAsked == D3DX_DEFAULT_NONPOW2 || _uiAsked == D3DX_FROM_FILE)
        return _uiFile;
    return _uiAsked;
}

// Floats left uninitialised: the decoders and the filter write every one before it is read,
// and a level of a large texture is megabytes.
class CFloats {
public:
    // Unlike a vector's resize, this drops the old contents, so size it once before filling.
    void resize(size_t _uiSize)
    {
        m_spData.reset(new f32x[_uiSize]);
        m_uiSize = _uiSize;
    }
    size_t size() const { return m_uiSize; }
    f32x *data() { return m_spData.get(); }
    const f32x *data() const { return m_spData.get(); }
    f32x &operator[](size_t _uiAt) { return m_spData[_uiAt]; }

private:
    std::unique_ptr<f32x[]> m_spData;
    size_t m_uiSize = 0;
};

// RGBA floats of a whole level (volume slices one after the other).
struct SFloat {
    ui32x m_uiWidth = 0, m_uiHeight = 0, m_uiDepth = 0;
    CFloats m_oRgba;
    // Texels run along x, then y, then z, with four floats each. Coordinates are not checked;
    // callers clamp them beforehand.
    const f32x *m_fn_pAt(ui32x x, ui32x y, ui32x z) const
    {
        return m_oRgba.data() + 4 * (((size_t)z * m_uiHeight + y) * m_uiWidth + x);
    }
};

SFloat s_fn_oDecode(D3DFORMAT _eFormat, const D3DX_SLevel &_roLevel)
{
    SFloat o;
    o.m_uiWidth = _roLevel.m_uiWidth;
    o.m_uiHeight = _roLevel.m_uiHeight;
    o.m_uiDepth = _roLevel.m_uiDepth;
    o.m_oRgba.resize((size_t)4 * o.m_uiWidth * o.m_uiHeight * o.m_uiDepth);
    ui32x uiPitch = D3D9_fn_uiRowPitch(_eFormat, o.m_uiWidth);
    // The row count comes from the format helper rather than the height, because block formats
    // store fewer rows than texels. Slices are taken to follow each other without gaps.
    size_t uiSlice = (size_t)uiPitch * D3D9_fn_uiRowCount(_eFormat, o.m_uiHeight);
    for (ui32x z = 0; z < o.m_uiDepth; ++z)
        D3D9_fn_vDecode(_eFormat, _roLevel.m_oData.data() + z * uiSlice, uiPitch, o.m_uiWidth, o.m_uiHeight,
                        o.m_oRgba.data() + (size_t)4 * o.m_uiWidth * o.m_uiHeight * z);
    return o;
}

// Halving uses a box filter; any other size change samples linearly between texel centres.
SFloat s_fn_oResize(const SFloat &_roIn, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiDepth)
{
    SFloat o;
    o.m_uiWidth = _uiWidth;
    o.m_uiHeight = _uiHeight;
    o.m_uiDepth = _uiDepth;
    o.m_oRgba.resize((size_t)4 * _uiWidth * _uiHeight * _uiDepth);
    // The two source texels and the weight of the second, per output coordinate of one axis.
    struct SAxis {
        ui32x a, b;
        f32x t;
    };
    // Works out one axis once, so the loops over texels below only look up indices and weights.
    auto fn_vAxis = [](ui32x uiOut, ui32x uiIn, std::vector<SAxis> &_rvecAxis) {
        _rvecAxis.resize(uiOut);
        for (ui32x i = 0; i < uiOut; ++i) {
            SAxis &ro = _rvecAxis[i];
            // Exact halving averages texels 2i and 2i + 1 with equal weight, which is the box
            // filter.
            if (uiIn == 2 * uiOut || (uiOut == 1 && uiIn == 2)) {
                ro.a = 2 * i, ro.b = 2 * i + 1, ro.t = 0.5f;
                continue;
            }
            // Maps the centre of an output texel into the source. Going from 4 to 8, output 1
            // gives 1.5 * 4 / 8 - 0.5 = 0.25, so texel 0 counts for 0.75 and texel 1 for 0.25.
            // Output 0 gives -0.25 and is clamped to 0. With equal sizes f is i itself and the
            // texel passes unchanged.
            f32x f = ((f32x)i + 0.5f) * (f32x)uiIn / (f32x)uiOut - 0.5f;
            f = std::clamp(f, 0.0f, (f32x)(uiIn - 1));
            ro.a = (ui32x)f;
            // At the last texel both indices coincide, so the sampler does not read past the edge.
            // A source edge of 1 therefore repeats its single texel.
            ro.b = std::min(ro.a + 1, uiIn - 1);
            ro.t = f - (f32x)ro.a;
        }
    };
    std::vector<SAxis> vecX, vecY, vecZ;
    fn_vAxis(_uiWidth, _roIn.m_uiWidth, vecX);
    fn_vAxis(_uiHeight, _roIn.m_uiHeight, vecY);
    fn_vAxis(_uiDepth, _roIn.m_uiDepth, vecZ);
    f32x *p = o.m_oRgba.data();
    for (ui32x z = 0; z < _uiDepth; ++z) {
        const ui32x z0 = vecZ[z].a, z1 = vecZ[z].b;
        const f32x tz = vecZ[z].t;
        for (ui32x y = 0; y < _uiHeight; ++y) {
            const ui32x y0 = vecY[y].a, y1 = vecY[y].b;
            const f32x ty = vecY[y].t;
            for (ui32x x = 0; x < _uiWidth; ++x, p += 4) {
                const ui32x x0 = vecX[x].a, x1 = vecX[x].b;
                const f32x tx = vecX[x].t;
                for (ui32x c = 0; c < 4; ++c) {
                    // Blends along x for a given row and slice; the lines below blend two such
                    // rows along y, then two slices along z. When all three axes halve, each
                    // output is the mean of eight texels. With a depth of 1 both slices are the
                    // same one and z has no effect.
                    auto fn_fLerp = [&](ui32x zz, ui32x yy) {
                        return _roIn.m_fn_pAt(x0, yy, zz)[c] * (1 - tx) + _roIn.m_fn_pAt(x1, yy, zz)[c] * tx;
                    };
                    f32x f0 = fn_fLerp(z0, y0) * (1 - ty) + fn_fLerp(z0, y1) * ty;
                    f32x f1 = fn_fLerp(z1, y0) * (1 - ty) + fn_fLerp(z1, y1) * ty;
                    p[c] = f0 * (1 - tz) + f1 * tz;
                }
            }
        }
    }
    return o;
}

// Formats with no encoder (bump, some wide formats) are resized by nearest texel, byte for byte.
void s_fn_vNearest(D3DFORMAT _eFormat, const D3DX_SLevel &_roIn, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiDepth,
                   ui8x *_pDst, ui32x _uiPitch, ui32x _uiSlice)
{
    // Texels are copied as whole bytes, so this suits only uncompressed formats whose pixels fill
    // whole bytes.
    ui32x uiBytes = D3D9_fn_oFormatInfo(_eFormat).m_uiBits / 8;
    ui32x uiInPitch = D3D9_fn_uiRowPitch(_eFormat, _roIn.m_uiWidth);
    size_t uiInSlice = (size_t)uiInPitch * _roIn.m_uiHeight;
    for (ui32x z = 0; z < _uiDepth; ++z)
        for (ui32x y = 0; y < _uiHeight; ++y)
            for (ui32x x = 0; x < _uiWidth; ++x) {
                // The product is formed in 64 bits so that large edges cannot overflow it. Going
                // from 8 to 4, output 2 takes source texel 2 * 8 / 4 = 4.
                ui32x sx = (ui32x)((ui64x)x * _roIn.m_uiWidth / _uiWidth);
                ui32x sy = (ui32x)((ui64x)y * _roIn.m_uiHeight / _uiHeight);
                ui32x sz = (ui32x)((ui64x)z * _roIn.m_uiDepth / _uiDepth);
                std::memcpy(_pDst + (size_t)z * _uiSlice + (size_t)y * _uiPitch + (size_t)x * uiBytes,
                            _roIn.m_oData.data() + sz * uiInSlice + (size_t)sy * uiInPitch + (size_t)sx * uiBytes, uiBytes);
            }
}

// Clears texels that equal the key to transparent black, comparing after rounding to 8 bits per
// channel and including alpha. A key of 0 switches this off, so transparent black itself cannot
// serve as a key.
void s_fn_vColourKey(SFloat &_roLevel, D3DCOLOR _cKey)
{
    if (!_cKey)
        return;
    for (size_t i = 0; i < _roLevel.m_oRgba.size(); i += 4) {
        f32x *p = &_roLevel.m_oRgba[i];
        auto fn_u = [](f32x f) { return (ui32x)std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
        D3DCOLOR c = (fn_u(p[3]) << 24) | (fn_u(p[0]) << 16) | (fn_u(p[1]) << 8) | fn_u(p[2]);
        if (c == _cKey)
            p[0] = p[1] = p[2] = p[3] = 0.0f;
    }
}

// Encodes slice by slice. For 2D and cube levels the slice pitch is 0, which is harmless because
// their depth is 1.
bool s_fn_bEncode(D3DFORMAT _eFormat, const SFloat &_roIn, ui8x *_pDst, ui32x _uiPitch, ui32x _uiSlice)
{
    size_t uiSliceTexels = (size_t)_roIn.m_uiWidth * _roIn.m_uiHeight;
    for (ui32x z = 0; z < _roIn.m_uiDepth; ++z) {
        const f32x *pIn = _roIn.m_oRgba.data() + 4 * uiSliceTexels * z;
        bool bOk = D3D9_fn_bIsCompressed(_eFormat)
                       ? D3DX_fn_bEncodeBlocks(_eFormat, pIn, _roIn.m_uiWidth, _roIn.m_uiHeight, _pDst + (size_t)z * _uiSlice, _uiPitch)
                       : D3D9_fn_bEncode(_eFormat, pIn, _roIn.m_uiWidth, _roIn.m_uiHeight, _pDst + (size_t)z * _uiSlice, _uiPitch);
        if (!bOk)
            return false;
    }
    return true;
}

// Finds out whether a format can be written by encoding a single black texel into scratch memory
// and looking at the result. Block formats count as encodable without a trial.
bool s_fn_bEncodable(D3DFORMAT _eFormat)
{
    std::vector<ui8x> oProbe(64);
    f32x aRgba[4] = {};
    return D3D9_fn_bIsCompressed(_eFormat) ? true : D3D9_fn_bEncode(_eFormat, aRgba, 1, 1, oProbe.data(), 16);
}

// The caller's wishes in raw form, with D3DX's special values still in place; s_fn_hCreate
// resolves them against the file and the device.
struct SRequest {
    D3DRESOURCETYPE m_eType;
    UINT m_uiWidth, m_uiHeight, m_uiDepth, m_uiMipLevels;
    DWORD m_dwUsage;
    D3DFORMAT m_eFormat;
    D3DPOOL m_ePool;
    D3DCOLOR m_cKey;
};

// Where the level data goes: one lock per face and level.
struct STarget {
    // One of these three is set by a successful creation, according to the requested type. The
    // methods below rely on that: they test for volume or cube and otherwise assume the 2D
    // texture.
    IDirect3DTexture9 *m_poTexture = nullptr;
    IDirect3DCubeTexture9 *m_poCube = nullptr;
    IDirect3DVolumeTexture9 *m_poVolume = nullptr;
    IDirect3DBaseTexture9 *m_fn_poBase() const
    {
        return m_poTexture ? (IDirect3DBaseTexture9 *)m_poTexture
               : m_poCube  ? (IDirect3DBaseTexture9 *)m_poCube : (IDirect3DBaseTexture9 *)m_poVolume;
    }
    HRESULT m_fn_hLock(ui32x _uiFace, ui32x _uiLevel, ui8x **_ppBits, ui32x *_puiPitch, ui32x *_puiSlice)
    {
        HRESULT hResult;
        if (m_poVolume) {
            D3DLOCKED_BOX oBox;
            hResult = m_poVolume->LockBox(_uiLevel, &oBox, nullptr, 0);
            *_ppBits = (ui8x *)oBox.pBits, *_puiPitch = (ui32x)oBox.RowPitch, *_puiSlice = (ui32x)oBox.SlicePitch;
            return hResult;
        }
        // Face and level select the rectangle of a cube; a 2D texture ignores the face. The slice
        // pitch is reported as 0, as there are no slices to step over.
        D3DLOCKED_RECT oRect;
        hResult = m_poCube ? m_poCube->LockRect((D3DCUBEMAP_FACES)_uiFace, _uiLevel, &oRect, nullptr, 0)
                           : m_poTexture->LockRect(_uiLevel, &oRect, nullptr, 0);
        *_ppBits = (ui8x *)oRect.pBits, *_puiPitch = (ui32x)oRect.Pitch, *_puiSlice = 0;
        return hResult;
    }
    // Takes the same face and level as the lock it closes.
    void m_fn_vUnlock(ui32x _uiFace, ui32x _uiLevel)
    {
        if (m_poVolume)
            m_poVolume->UnlockBox(_uiLevel);
        else if (m_poCube)
            m_poCube->UnlockRect((D3DCUBEMAP_FACES)_uiFace, _uiLevel);
        else
            m_poTexture->UnlockRect(_uiLevel);
    }
};

// On success the new texture's reference sits in _roTarget and passes to the caller; on failure
// _roTarget holds nothing to release.
HRESULT s_fn_hCreate(IDirect3DDevice9 *_poDevice, const void *_pData, UINT _uiSize, const SRequest &_roAsk,
                     D3DXIMAGE_INFO *_poInfo, STarget &_roTarget)
{
    if (!_poDevice || !_pData || !_uiSize)
        return D3DERR_INVALIDCALL;
    D3DX_SImage oImage;
    HRESULT hResult = D3DX_fn_hReadImage(_pData, _uiSize, oImage);
    if (FAILED(hResult))
        return hResult;
    // Filled in before the remaining checks, so the caller learns about the image even if the
    // texture cannot be made.
    if (_poInfo)
        *_poInfo = oImage.m_oInfo;
    // A 2D texture takes the first face or slice of a cube or volume image; a cube texture needs a cube.
    if (_roAsk.m_eType == D3DRTYPE_CUBETEXTURE && oImage.m_uiFaces != 6)
        return D3DXERR_INVALIDDATA;
    const D3DX_SLevel &roTop = oImage.m_oLevels[0];
    ui32x uiWidth = s_fn_uiEdge(_roAsk.m_uiWidth, roTop.m_uiWidth);
    // Cube faces are square, so the height follows the width and the requested height is not
    // consulted.
    ui32x uiHeight = _roAsk.m_eType == D3DRTYPE_CUBETEXTURE ? uiWidth : s_fn_uiEdge(_roAsk.m_uiHeight, roTop.m_uiHeight);
    ui32x uiDepth = _roAsk.m_eType == D3DRTYPE_VOLUMETEXTURE ? s_fn_uiEdge(_roAsk.m_uiDepth, roTop.m_uiDepth) : 1;
    D3DCAPS9 oCaps;
    if (FAILED(hResult = _poDevice->GetDeviceCaps(&oCaps)))
        return hResult;
    // Width and height share one limit, and a reported limit of 0 is treated as no limit. Capping
    // happens after rounding up, so a file edge of 3000 becomes 4096 and then 2048 on a device
    // that stops there.
    ui32x uiMax = _roAsk.m_eType == D3DRTYPE_VOLUMETEXTURE ? oCaps.MaxVolumeExtent : oCaps.MaxTextureWidth;
    uiWidth = std::min(uiWidth, uiMax ? uiMax : uiWidth);
    uiHeight = std::min(uiHeight, uiMax ? uiMax : uiHeight);
    uiDepth = std::min(uiDepth, uiMax ? uiMax : uiDepth);
    // Format: the file's unless the caller names one; one the device cannot take falls back to 32-bit colour.
    D3DFORMAT eFormat = _roAsk.m_eFormat == D3DFMT_UNKNOWN || _roAsk.m_eFormat == D3DFMT_FROM_FILE ||
                                _roAsk.m_eFormat == (D3DFORMAT)D3DX_DEFAULT
                            ? oImage.m_eFormat : _roAsk.m_eFormat;
    IDirect3D9 *poD3D = nullptr;
    D3DDISPLAYMODE oMode = {};
    if (FAILED(hResult = _poDevice->GetDirect3D(&poD3D)))
        return hResult;
    _poDevice->GetDisplayMode(0, &oMode);
    D3DDEVICE_CREATION_PARAMETERS oCreation = {};
    _poDevice->GetCreationParameters(&oCreation);
    // Two things lead to the fallback: the device refusing the format for this usage and type, or
    // a conversion being needed into a format without an encoder. A file format without an encoder
    // can stay if the device takes it, because its bytes are copied.
    if (FAILED(poD3D->CheckDeviceFormat(oCreation.AdapterOrdinal, oCreation.DeviceType, oMode.Format, _roAsk.m_dwUsage,
                                        _roAsk.m_eType, eFormat)) ||
        (eFormat != oImage.m_eFormat && !s_fn_bEncodable(eFormat)))
        eFormat = D3DFMT_A8R8G8B8;
    // GetDirect3D added a reference that has to be given back here.
    poD3D->Release();
    // Levels: the caller's count, else the file's chain, else a full chain.
    ui32x uiFull = 1;
    // Counts the halvings down to 1 along the longest edge: 256 gives 9 levels, and 256 x 16 gives
    // 9 as well.
    for (ui32x m = std::max({uiWidth, uiHeight, uiDepth}); m > 1; m >>= 1)
        ++uiFull;
    // D3DX_FROM_FILE keeps the file's count even if it is 1, whereas 0 and D3DX_DEFAULT extend a
    // file with a single level to a full chain.
    ui32x uiLevels = _roAsk.m_uiMipLevels == D3DX_FROM_FILE ? oImage.m_uiLevels
                     : _roAsk.m_uiMipLevels == 0 || _roAsk.m_uiMipLevels == D3DX_DEFAULT
                         ? (oImage.m_uiLevels > 1 ? oImage.m_uiLevels : uiFull) : _roAsk.m_uiMipLevels;
    DWORD dwMipCap = _roAsk.m_eType == D3DRTYPE_CUBETEXTURE     ? D3DPTEXTURECAPS_MIPCUBEMAP
                     : _roAsk.m_eType == D3DRTYPE_VOLUMETEXTURE ? D3DPTEXTURECAPS_MIPVOLUMEMAP : D3DPTEXTURECAPS_MIPMAP;
    // Devices report mipmap support separately for 2D, cube and volume textures; without it only
    // the top level is made.
    if (!(oCaps.TextureCaps & dwMipCap))
        uiLevels = 1;
    // A caller asking for 20 levels of a 256-texel texture gets 9.
    uiLevels = std::clamp(uiLevels, 1u, uiFull);
    switch (_roAsk.m_eType) {
    case D3DRTYPE_CUBETEXTURE:
        hResult = _poDevice->CreateCubeTexture(uiWidth, uiLevels, _roAsk.m_dwUsage, eFormat, _roAsk.m_ePool,
                                               &_roTarget.m_poCube, nullptr);
        break;
    case D3DRTYPE_VOLUMETEXTURE:
        hResult = _poDevice->CreateVolumeTexture(uiWidth, uiHeight, uiDepth, uiLevels, _roAsk.m_dwUsage, eFormat,
                                                 _roAsk.m_ePool, &_roTarget.m_poVolume, nullptr);
        break;
    default:
        hResult = _poDevice->CreateTexture(uiWidth, uiHeight, uiLevels, _roAsk.m_dwUsage, eFormat, _roAsk.m_ePool,
                                           &_roTarget.m_poTexture, nullptr);
        break;
    }
    if (FAILED(hResult))
        return hResult;
    // The created texture decides how many levels there are to fill, so its own count replaces the
    // requested one.
    uiLevels = _roTarget.m_fn_poBase()->GetLevelCount();
    // False only when the file's format is kept, no key is set and the format has no encoder.
    // Levels then move as raw bytes, copied or by nearest texel.
    bool bFloat = eFormat != oImage.m_eFormat || _roAsk.m_cKey || s_fn_bEncodable(eFormat);
    ui32x uiFaces = _roAsk.m_eType == D3DRTYPE_CUBETEXTURE ? 6 : 1;
    for (ui32x f = 0; f < uiFaces && SUCCEEDED(hResult); ++f) {
        // The floats of the level above, from which a missing level is filtered. Declared per
        // face, so one face never feeds another.
        SFloat oPrevious;
        // A level copied from the file is decoded only when a later level is filtered from it.
        const D3DX_SLevel *poUndecoded = nullptr;
        for (ui32x l = 0; l < uiLevels; ++l) {
            ui32x w = std::max(uiWidth >> l, 1u), h = std::max(uiHeight >> l, 1u), d = std::max(uiDepth >> l, 1u);
            // Levels are stored face after face: with 5 levels per face, level 1 of face 2 is
            // entry 11. Past the file's last level there is no entry, and the level has to be
            // made.
            const D3DX_SLevel *poFile = l < oImage.m_uiLevels ? &oImage.m_oLevels[f * oImage.m_uiLevels + l] : nullptr;
            bool bSameSize = poFile && poFile->m_uiWidth == w && poFile->m_uiHeight == h && poFile->m_uiDepth == d;
            ui8x *pBits;
            ui32x uiPitch, uiSlice;
            // Leaving here skips the unlock below, since nothing was locked.
            if (FAILED(hResult = _roTarget.m_fn_hLock(f, l, &pBits, &uiPitch, &uiSlice)))
                break;
            // Copying the bytes avoids the loss of decoding and encoding again. A colour key
            // forbids it, because texels may have to change.
            if (bSameSize && eFormat == oImage.m_eFormat && !_roAsk.m_cKey) {
                // The file's own level, row by row into the locked pitch.
                ui32x uiRow = D3D9_fn_uiRowPitch(eFormat, w), uiRows = D3D9_fn_uiRowCount(eFormat, h);
                for (ui32x z = 0; z < d; ++z)
                    for (ui32x y = 0; y < uiRows; ++y)
                        std::memcpy(pBits + (size_t)z * uiSlice + (size_t)y * uiPitch,
                                    poFile->m_oData.data() + ((size_t)z * uiRows + y) * uiRow, uiRow);
                if (bFloat)
                    poUndecoded = poFile;
            } else if (!bFloat) {
                // Works from the face's top level each time, as no float copy of the level above
                // exists on this route.
                s_fn_vNearest(eFormat, oImage.m_oLevels[f * oImage.m_uiLevels], w, h, d, pBits, uiPitch, uiSlice);
            } else {
                // Only now is the copied level above needed as floats. A level with its own
                // matching file data decodes that instead, and spares this step.
                if (poUndecoded && !bSameSize && l > 0)
                    oPrevious = s_fn_oDecode(oImage.m_eFormat, *poUndecoded);
                poUndecoded = nullptr;
                // Three sources in order of preference: the file's own level when its size fits,
                // the file's top level resized for level 0, or the level above filtered down.
                SFloat oLevel = bSameSize ? s_fn_oDecode(oImage.m_eFormat, *poFile)
                                : l == 0 ? s_fn_oResize(s_fn_oDecode(oImage.m_eFormat, oImage.m_oLevels[f * oImage.m_uiLevels]), w, h, d)
                                         : s_fn_oResize(oPrevious, w, h, d);
                // Filtered levels descend from texels that were already keyed. Testing them again
                // could clear a blended colour that merely happens to equal the key.
                if (l == 0 || bSameSize)
                    s_fn_vColourKey(oLevel, _roAsk.m_cKey);
                if (!s_fn_bEncode(eFormat, oLevel, pBits, uiPitch, uiSlice))
                    hResult = D3DXERR_INVALIDDATA;
                // Kept in floats, so the next level is filtered from unrounded values rather than
                // from what was just encoded. oLevel must not be used after the move.
                oPrevious = std::move(oLevel);
            }
            // Reached after a failed encode too, so the level is unlocked before the loops end;
            // the outer loop stops on the failed result.
            _roTarget.m_fn_vUnlock(f, l);
            if (FAILED(hResult))
                break;
        }
    }
    // A half-filled texture is not handed out. Resetting the target leaves null pointers, which
    // the public functions pass on.
    if (FAILED(hResult)) {
        _roTarget.m_fn_poBase()->Release();
        _roTarget = STarget();
    }
    return hResult;
}

} // namespace

HRESULT D3DXGetImageInfoFromFileInMemory(const void *pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO *pSrcInfo)
{
    if (!pSrcData || !SrcDataSize)
        return D3DERR_INVALIDCALL;
    D3DX_SImage oImage;
    // The image goes through the same reader as the texture loaders, so a file it rejects fails
    // here as well. A null pSrcInfo makes this a plain test of readability.
    HRESULT hResult = D3DX_fn_hReadImage(pSrcData, SrcDataSize, oImage);
    if (SUCCEEDED(hResult) && pSrcInfo)
        *pSrcInfo = oImage.m_oInfo;
    return hResult;
}

// The two unnamed DWORD arguments and the palette are ignored. The depth is passed as 1, and
// *ppTexture is cleared first so that it stays null on every failure after the pointer check.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD, DWORD, D3DCOLOR ColorKey, D3DXIMAGE_INFO *pSrcInfo,
                                            PALETTEENTRY *, IDirect3DTexture9 **ppTexture)
{
    if (!ppTexture)
        return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    STarget oTarget;
    HRESULT hResult = s_fn_hCreate(pDevice, pSrcData, SrcDataSize,
                                   {D3DRTYPE_TEXTURE, Width, Height, 1, MipLevels, Usage, Format, Pool, ColorKey},
                                   pSrcInfo, oTarget);
    *ppTexture = oTarget.m_poTexture;
    return hResult;
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT SrcDataSize,
                                          IDirect3DTexture9 **ppTexture)
{
    // D3DX_DEFAULT for the edges rounds them up to powers of two, and a colour key of 0 leaves the
    // texels alone.
    return D3DXCreateTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                               0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               nullptr, nullptr, ppTexture);
}

// Size serves as both width and height. An image without exactly six faces is refused with
// D3DXERR_INVALIDDATA.
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT SrcDataSize,
                                                UINT Size, UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                                DWORD, DWORD, D3DCOLOR ColorKey, D3DXIMAGE_INFO *pSrcInfo,
                                                PALETTEENTRY *, IDirect3DCubeTexture9 **ppCubeTexture)
{
    if (!ppCubeTexture)
        return D3DERR_INVALIDCALL;
    *ppCubeTexture = nullptr;
    STarget oTarget;
    HRESULT hResult = s_fn_hCreate(pDevice, pSrcData, SrcDataSize,
                                   {D3DRTYPE_CUBETEXTURE, Size, Size, 1, MipLevels, Usage, Format, Pool, ColorKey},
                                   pSrcInfo, oTarget);
    *ppCubeTexture = oTarget.m_poCube;
    return hResult;
}

HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT SrcDataSize,
                                              IDirect3DCubeTexture9 **ppCubeTexture)
{
    return D3DXCreateCubeTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                   D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                   nullptr, nullptr, ppCubeTexture);
}

// The one entry point that passes a caller's depth on; it is rounded and capped like the other
// edges, against the device's volume limit.
HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT SrcDataSize,
                                                  UINT Width, UINT Height, UINT Depth, UINT MipLevels, DWORD Usage,
                                                  D3DFORMAT Format, D3DPOOL Pool, DWORD, DWORD, D3DCOLOR ColorKey,
                                                  D3DXIMAGE_INFO *pSrcInfo, PALETTEENTRY *,
                                                  IDirect3DVolumeTexture9 **ppVolumeTexture)
{
    if (!ppVolumeTexture)
        return D3DERR_INVALIDCALL;
    *ppVolumeTexture = nullptr;
    STarget oTarget;
    HRESULT hResult = s_fn_hCreate(pDevice, pSrcData, SrcDataSize,
                                   {D3DRTYPE_VOLUMETEXTURE, Width, Height, Depth, MipLevels, Usage, Format, Pool, ColorKey},
                                   pSrcInfo, oTarget);
    *ppVolumeTexture = oTarget.m_poVolume;
    return hResult;
}

HRESULT D3DXCreateVolumeTextureFromFileInMemory(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT SrcDataSize,
                                                IDirect3DVolumeTexture9 **ppVolumeTexture)
{
    return D3DXCreateVolumeTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT,
                                                     D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                     D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, ppVolumeTexture);
}

namespace {
// What lround gives for a channel in [0, 255]: there a half added in double is exact, and
// truncation rounds halves up as lround does. Anything else (NaN) takes lround itself.
ui8x s_fn_ucRound(f32x _f)
{
    // The sum is made in double because in float 0.49999997 + 0.5 rounds up to 1 and would give 1
    // instead of 0. A value of 127.5 gives 128.
    return _f >= 0.0f && _f <= 255.0f ? (ui8x)(i32x)((f64x)_f + 0.5) : (ui8x)std::lround(_f);
}
} // namespace

// Levels a file lacks are encoded block by block with the project's one block encoder (the
// DirectDraw stand-in's), so that every DXT texel of the program comes from the same rule.
bool D3DX_fn_bEncodeBlocks(D3DFORMAT _eFormat, const f32x *_pRgba, ui32x _uiWidth, ui32x _uiHeight, ui8x *_pDst,
                           ui32x _uiPitch)
{
    Plat_EDXTKind eKind;
    if (_eFormat == D3DFMT_DXT1)
        eKind = PLAT_DXT1;
    else if (_eFormat == D3DFMT_DXT2 || _eFormat == D3DFMT_DXT3)
        eKind = PLAT_DXT3;
    else if (_eFormat == D3DFMT_DXT4 || _eFormat == D3DFMT_DXT5)
        eKind = PLAT_DXT5;
    else
        return false;
    const ui32x uiBlockBytes = Plat_fn_uiDXTBlockBytes(eKind);
    // Partial blocks at the right and bottom are counted as whole ones: a width of 5 needs (5 + 3)
    // / 4 = 2 blocks.
    for (ui32x by = 0; by < (_uiHeight + 3) / 4; ++by)
        for (ui32x bx = 0; bx < (_uiWidth + 3) / 4; ++bx) {
            ui8x aaucTexels[16][4];
            for (ui32x i = 0; i < 16; ++i) {
                // Blocks that stick out past the image repeat its last column and row. With a
                // width of 5, the second block reads column 4 four times, so no stray colour
                // enters the block.
                const ui32x x = std::min(bx * 4 + i % 4, _uiWidth - 1), y = std::min(by * 4 + i / 4, _uiHeight - 1);
                const f32x *p = _pRgba + 4 * ((size_t)y * _uiWidth + x);
                // Channels stay in red, green, blue, alpha order here, unlike the BGRA bytes given
                // to Plat_fn_vEncodeDXTImage.
                for (ui32x c = 0; c < 4; ++c)
                    aaucTexels[i][c] = s_fn_ucRound(std::clamp(p[c], 0.0f, 1.0f) * 255.0f);
            }
            // The pitch is the distance between rows of blocks, not rows of texels, so it is
            // multiplied by the block row.
            Plat_fn_vEncodeDXTBlock(eKind, aaucTexels, _pDst + (size_t)by * _uiPitch + (size_t)bx * uiBlockBytes);
        }
    return true;
}
