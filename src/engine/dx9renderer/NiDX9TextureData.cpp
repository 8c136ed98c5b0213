// Source and rendered texture data, level copies, direct file loads and the texture manager.
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiRenderedCubeMap.h"
#include "engine/main/NiRenderedTexture.h"
#include "engine/main/NiSourceCubeMap.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/system/NiFile.h"
#include "platform/Plat_Debug.h"
#include "platform/d3d9/D3DX9.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

namespace
{
// A level of zero or more is handed to the format before the error string, so such a format needs
// its %d first and its %s second. With the default of -1 the format gets the error string alone.
// Output longer than 255 characters is cut to fit the buffer.
void fn_vDebug(const char *_pcFormat, const char *_pcError, i32x _iLevel = -1)
{
    char acText[256];
    if (_iLevel >= 0)
        std::snprintf(acText, sizeof(acText), _pcFormat, _iLevel, _pcError);
    else
        std::snprintf(acText, sizeof(acText), _pcFormat, _pcError);
    Plat_fn_vOutputDebugString(acText);
}

// Clearing the lowest set bit of a power of two leaves nothing: 64 & 63 is 0, while 96 & 95 is 64.
// Zero would pass that test too, so it is refused first.
bool fn_bPowerOfTwo(ui32x _ui) { return _ui && !(_ui & (_ui - 1)); }

// Reverse lookup of GetKindFormat by linear search, the lowest matching kind winning. A format
// that belongs to no kind gives TEX_KIND_NONE, which callers must be ready for.
ui32x fn_uiKindOf(D3DFORMAT _eFormat)
{
    for (ui32x uiKind = 0; uiKind < NiDX9PixelFormat::TEX_KIND_COUNT; uiKind++)
    {
        if (NiDX9PixelFormat::GetKindFormat(uiKind) == _eFormat)
            return uiKind;
    }
    return NiDX9PixelFormat::TEX_KIND_NONE;
}
} // namespace

// ---- base ----

NiDX9TextureData::~NiDX9TextureData()
{
    if (!m_pkD3DTexture)
        return;
    // The render state is told before the reference is dropped, while the pointer still names a
    // live texture.
    if (m_pkRenderer && m_pkRenderer->GetRenderState())
        m_pkRenderer->GetRenderState()->ClearTexture(m_pkD3DTexture);
    m_pkD3DTexture->Release();
    m_pkD3DTexture = nullptr;
}

// Reads size, format and level count back from a finished Direct3D texture. On success the pointer
// is stored without an AddRef, so the caller's reference passes to this object and the destructor
// releases it. On failure the pointer is not stored and the reference stays with the caller.
// Plain, cube and volume textures are accepted.
bool NiDX9TextureData::InitializeFromD3DTexture(IDirect3DBaseTexture9 *_pkTexture, ui32x *_puiSize)
{
    if (!_pkTexture)
        return false;
    D3DRESOURCETYPE eType = _pkTexture->GetType();
    ui32x uiLevels = _pkTexture->GetLevelCount();
    ui32x uiSize = 0;
    for (ui32x uiLevel = 0; uiLevel < uiLevels; uiLevel++)
    {
        ui32x uiWidth = 0, uiHeight = 0, uiDepth = 1;
        D3DFORMAT eFormat = D3DFMT_UNKNOWN;
        if (eType == D3DRTYPE_TEXTURE || eType == D3DRTYPE_CUBETEXTURE)
        {
            D3DSURFACE_DESC kDesc;
            HRESULT hResult = eType == D3DRTYPE_TEXTURE ? static_cast<IDirect3DTexture9 *>(_pkTexture)->GetLevelDesc(uiLevel, &kDesc)
                                                        : static_cast<IDirect3DCubeTexture9 *>(_pkTexture)->GetLevelDesc(uiLevel, &kDesc);
            if (FAILED(hResult))
                return false;
            uiWidth = kDesc.Width, uiHeight = kDesc.Height, eFormat = kDesc.Format;
        }
        else if (eType == D3DRTYPE_VOLUMETEXTURE)
        {
            D3DVOLUME_DESC kDesc;
            if (FAILED(static_cast<IDirect3DVolumeTexture9 *>(_pkTexture)->GetLevelDesc(uiLevel, &kDesc)))
                return false;
            uiWidth = kDesc.Width, uiHeight = kDesc.Height, uiDepth = kDesc.Depth, eFormat = kDesc.Format;
        }
        else
        {
            return false;
        }
        if (uiLevel == 0)
        {
            // Palettized formats are refused. The levels of one texture share a format, so testing
            // level 0 is enough, and the width and height kept are those of this largest level.
            if (eFormat == D3DFMT_P8 || eFormat == D3DFMT_A8P8)
                return false;
            m_uiWidth = uiWidth;
            m_uiHeight = uiHeight;
            m_kFormat.SetFromD3DFormat(eFormat);
            m_kFormat.SetTextureFormatKind(fn_uiKindOf(eFormat));
        }
        // The pixel depth is in bits, hence the division by 8: a 64x64 level at 32 bits adds 32 *
        // 64 * 64 / 8 = 16384 bytes. The depth stays 1 except for volume textures.
        uiSize += NiDX9Renderer::GetFormatPixelDepth(eFormat) * uiWidth * uiHeight * uiDepth / 8;
    }
    // The level description of a cube texture covers one face, so the sum so far is a sixth of the
    // whole.
    if (eType == D3DRTYPE_CUBETEXTURE)
        uiSize *= 6;
    if (_puiSize)
        *_puiSize = uiSize;
    m_uiLevels = uiLevels;
    m_pkD3DTexture = _pkTexture;
    return true;
}

// Copies one image level into one surface, shared by source textures and source cube maps. The
// bytes go over unchanged, so the image must already be in the surface's pixel format; the callers
// convert beforehand. Failures are reported under the name in _pcWho and give false, with the
// surface left unlocked.
bool NiDX9TextureData::CopyLevel(const NiPixelData *_pkImage, ui32x _uiLevel, IDirect3DSurface9 *_pkSurface, const char *_pcWho)
{
    D3DSURFACE_DESC kDesc;
    HRESULT hResult = _pkSurface->GetDesc(&kDesc);
    char acFormat[160];
    if (FAILED(hResult))
    {
        // The doubled percent sign comes out of this call as a plain %s, so acFormat is itself a
        // format string into which fn_vDebug then puts the error text.
        std::snprintf(acFormat, sizeof(acFormat), "%s::CopyDataToSurface> Failed GetDesc - %%s", _pcWho);
        fn_vDebug(acFormat, NiDX9RenderState::GetErrorString(hResult));
        return false;
    }
    D3DLOCKED_RECT kLocked;
    hResult = _pkSurface->LockRect(&kLocked, nullptr, 0);
    if (FAILED(hResult) || !kLocked.pBits)
    {
        std::snprintf(acFormat, sizeof(acFormat), "%s::CopyDataToSurface> Failed GetSurfaceLevel - %%s", _pcWho);
        fn_vDebug(acFormat, NiDX9RenderState::GetErrorString(hResult));
        return false;
    }
    ui32x uiWidth = _pkImage->GetWidth(_uiLevel);
    ui32x uiHeight = _pkImage->GetHeight(_uiLevel);
    ui32x uiFormat = _pkImage->GetPixelFormat().GetFormat();
    // Rows are limited to the surface's height, so an image taller than the surface does not write
    // past its end.
    ui32x uiRows = std::min(uiHeight, kDesc.Height);
    ui32x uiRowBytes = uiWidth * (_pkImage->GetPixelFormat().GetBitsPerPixel() / 8);
    ui32x uiPitch = ui32x(kLocked.Pitch);
    if (uiFormat >= NiPixelLayout::FORMAT_DXT1 && uiFormat <= NiPixelLayout::FORMAT_DXT5)
    {
        // A "row" is a quarter of a block row.
        uiRows = (std::min(uiHeight, kDesc.Height) + 3) & ~3u;
        uiPitch /= 4;
        // Working in quarter block rows lets the copy below serve compressed data too. A DXT1
        // level 64 wide gives ((64 + 3) / 2) & ~1 = 32 bytes, and four of those make the 128 bytes
        // of 16 blocks at 8 bytes. The other formats give 64, or 256 for 16 blocks at 16 bytes.
        // Rounding up also covers tiny levels: width 1 in DXT1 gives 2, so four rows fill one
        // 8-byte block.
        uiRowBytes = uiFormat == NiPixelLayout::FORMAT_DXT1 ? ((uiWidth + 3) / 2) & ~1u : (uiWidth + 3) & ~3u;
    }
    const ui8x *pucSource = _pkImage->GetPixels(_uiLevel);
    ui32x uiAvailable = _pkImage->GetSizeInBytes(_uiLevel);
    ui8x *pucDest = static_cast<ui8x *>(kLocked.pBits);
    // When rows are packed equally tightly on both sides the level goes over in one piece. The
    // limit of uiAvailable keeps the read inside the image's level if it holds fewer bytes than
    // the row count calls for.
    if (uiRowBytes == uiPitch)
    {
        std::memcpy(pucDest, pucSource, std::min(uiRows * uiRowBytes, uiAvailable));
    }
    else
    {
        // The driver may pad its rows, so source and destination advance by their own strides.
        // With 12 bytes in an image row and a pitch of 16, row 2 is read at 24 and written at 32.
        // The loop ends before a row whose last byte would lie beyond the level's data.
        ui32x uiCopy = std::min(uiPitch, uiRowBytes);
        for (ui32x uiRow = 0; uiRow < uiRows && (uiRow * uiRowBytes + uiCopy) <= uiAvailable; uiRow++)
            std::memcpy(pucDest + uiRow * uiPitch, pucSource + uiRow * uiRowBytes, uiCopy);
    }
    _pkSurface->UnlockRect();
    return true;
}

// ---- source textures ----

NiDX9SourceTextureData *NiDX9SourceTextureData::Create(NiSourceTexture *_pkTexture, NiDX9Renderer *_pkRenderer)
{
    // Cube maps get data of their own.
    if (!_pkTexture || !_pkRenderer || NiIsKindOf<NiSourceCubeMap>(_pkTexture))
        return nullptr;
    // The data object is made first because LoadTextureFile fills it in directly. From here on
    // each path attaches it to the texture and returns it, even when no Direct3D texture came
    // about, so callers must check HasD3DTexture rather than rely on a non-null result.
    NiDX9SourceTextureData *pkData = new NiDX9SourceTextureData(_pkTexture, _pkRenderer);
    NiPixelDataPtr spImage = _pkTexture->GetPixelData();
    if (!spImage)
    {
        const char *pcFile = _pkTexture->GetPlatformFilename() ? _pkTexture->GetPlatformFilename() : _pkTexture->GetFilename();
        // The direct load is tried only when the texture has no pixel data in memory and asks for
        // it. On success D3DX has already settled format and levels, so the conversion below is
        // skipped. On failure nothing was stored in the data, and the same file goes to the
        // picture converter.
        if (_pkTexture->GetLoadDirectly() && pcFile && pkData->LoadTextureFile(pcFile, _pkTexture->GetFormatPreferences()))
        {
            _pkTexture->SetRendererData(pkData);
            return pkData;
        }
        NiPictureConverter *pkConverter = NiPictureConverter::GetPictureConverter();
        if (pcFile && pkConverter)
            spImage = pkConverter->ReadPicture(pcFile, nullptr);
    }

    // The first test that fails picks the fallback code, and the order matters: the size tests
    // need an image, and pkFormat is set only once both sizes have passed. A 256x100 image stops
    // at FALLBACK_BAD_SIZE, since 100 & 99 is not zero.
    ui32x uiFallback = 0;
    const NiDX9PixelFormat *pkFormat = nullptr;
    if (!spImage)
        uiFallback = NiRenderer::FALLBACK_NO_IMAGE;
    else if (!fn_bPowerOfTwo(spImage->GetWidth()) || !fn_bPowerOfTwo(spImage->GetHeight()))
        uiFallback = NiRenderer::FALLBACK_BAD_SIZE;
    else if (!(pkFormat = NiDX9PixelFormat::FindClosestPixelFormat(spImage->GetPixelFormat(), _pkTexture->GetFormatPreferences(),
                                                                   _pkRenderer->GetFormatTable(NiDX9Renderer::TEXUSE_TEXTURE))))
        uiFallback = NiRenderer::FALLBACK_NO_CONVERTIBLE_FORMAT;
    if (uiFallback)
    {
        spImage = NiTexture::GetFallbackImage(_pkTexture, uiFallback);
        pkFormat = _pkRenderer->GetDefaultTextureFormat(NiDX9Renderer::TEXUSE_TEXTURE);
        // The flag makes Update return at once, so the fallback picture is not overwritten by the
        // texture's own pixels later.
        pkData->m_bFallback = true;
    }
    if (!spImage || !pkFormat)
    {
        // Neither the image nor a fallback can be shown: the data stays without a texture.
        _pkTexture->SetRendererData(pkData);
        return pkData;
    }
    // The revision is taken from the unconverted image because Update compares it with the
    // revision of the texture's own pixel data. The palette recorded further down comes from the
    // same image for the same reason.
    pkData->m_uiRevision = spImage->GetRevisionID();
    pkData->m_kFormat = *pkFormat;
    pkData->m_uiWidth = spImage->GetWidth();
    pkData->m_uiHeight = spImage->GetHeight();
    pkData->m_bMipmapped = _pkTexture->GetFormatPreferences().m_eMipMapped == NiTextureFormatPrefs::YES;

    // Without a picture converter the image is used as it stands. A conversion that yields nothing
    // leaves the data without a Direct3D texture.
    NiPixelDataPtr spConverted = spImage;
    NiPictureConverter *pkConverter = NiPictureConverter::GetPictureConverter();
    if (pkConverter)
        spConverted = pkConverter->ConvertPixels(spImage, pkFormat->GetPixelFormat(), nullptr, pkData->m_bMipmapped);
    if (spConverted)
    {
        // CreateSurf has to come before the copy: it sets m_uiSkippedLevels, by which
        // CopyDataToSurface shifts the image levels.
        if (!pkData->m_pkD3DTexture)
            pkData->CreateSurf(spConverted);
        if (pkData->m_pkD3DTexture)
            pkData->CopyDataToSurface(spConverted);
        pkData->m_uiSize = spConverted->GetTotalSizeInBytes();
    }
    pkData->m_spPalette = spImage->GetPalette();
    pkData->m_uiPaletteRevision = pkData->m_spPalette ? pkData->m_spPalette->GetRevisionID() : 0;
    _pkTexture->SetRendererData(pkData);
    return pkData;
}

void NiDX9SourceTextureData::CreateSurf(const NiPixelData *_pkImage)
{
    D3DFORMAT eFormat = NiDX9PixelFormat::DetermineD3DFormat(m_kFormat.GetPixelFormat());
    ui32x uiLevels = _pkImage->GetNumMipmapLevels();
    if (!uiLevels)
        return;
    // The largest levels can be left out to save memory, but the last one is kept. With a skip of
    // 2, a 256x256 image of 9 levels becomes a 64x64 texture of 7 levels, and an image with a
    // single level skips none. The lower bound of 1 is for narrow images: 256x2 shifted by 2 would
    // otherwise be 64x0.
    m_uiSkippedLevels = std::min(NiDX9Renderer::GetMipmapSkipLevel(), uiLevels - 1);
    ui32x uiWidth = std::max(1u, _pkImage->GetWidth() >> m_uiSkippedLevels);
    ui32x uiHeight = std::max(1u, _pkImage->GetHeight() >> m_uiSkippedLevels);
    IDirect3DDevice9 *pkDevice = m_pkRenderer->GetD3DDevice();
    IDirect3DTexture9 *pkTexture = nullptr;
    // A missing device is turned into an error code so that it takes the same reporting path as a
    // failed creation. m_pkD3DTexture then stays null, which is how Create learns that there is
    // nothing to copy into.
    HRESULT hResult = pkDevice ? pkDevice->CreateTexture(uiWidth, uiHeight, uiLevels - m_uiSkippedLevels, 0, eFormat, D3DPOOL_MANAGED, &pkTexture, nullptr)
                               : D3DERR_INVALIDCALL;
    if (FAILED(hResult) || !pkTexture)
    {
        fn_vDebug("NiDX9SourceTextureData::CreateSurf> Failed CreateImageSurface - %s\n", NiDX9RenderState::GetErrorString(hResult));
        return;
    }
    m_pkD3DTexture = pkTexture;
    m_uiLevels = uiLevels - m_uiSkippedLevels;
}

void NiDX9SourceTextureData::CopyDataToSurface(const NiPixelData *_pkImage)
{
    // LoadTextureFile can also leave a cube or volume texture here, and the cast below would be
    // wrong for those.
    if (!m_pkD3DTexture || m_pkD3DTexture->GetType() != D3DRTYPE_TEXTURE)
        return;
    IDirect3DTexture9 *pkTexture = static_cast<IDirect3DTexture9 *>(m_pkD3DTexture);
    ui32x uiLevels = _pkImage->GetNumMipmapLevels();
    if (uiLevels <= m_uiSkippedLevels)
        return;
    // Direct3D level 0 holds image level m_uiSkippedLevels, so with a skip of 2 level 0 is filled
    // from image level 2. The smaller of the two counts is used because the image may have fewer
    // levels than the texture, or more.
    ui32x uiD3DLevels = std::min(uiLevels - m_uiSkippedLevels, ui32x(pkTexture->GetLevelCount()));
    for (ui32x uiLevel = 0; uiLevel < uiD3DLevels; uiLevel++)
    {
        IDirect3DSurface9 *pkSurface = nullptr;
        HRESULT hResult = pkTexture->GetSurfaceLevel(uiLevel, &pkSurface);
        if (FAILED(hResult) || !pkSurface)
        {
            fn_vDebug("NiDX9SourceTextureData::CopyDataToSurface> Failed GetSurfaceLevel (%d)- %s", NiDX9RenderState::GetErrorString(hResult),
                      i32x(uiLevel));
            return;
        }
        CopyLevel(_pkImage, uiLevel + m_uiSkippedLevels, pkSurface, "NiDX9SourceTextureData");
        // GetSurfaceLevel added a reference for this pointer. Dropping it leaves the level alive,
        // since the texture holds it.
        pkSurface->Release();
    }
}

// Brings the Direct3D texture up to date with pixels or a palette edited since the last copy.
// Nothing is done for fallback data or when the texture keeps no pixel data in memory.
void NiDX9SourceTextureData::Update()
{
    NiSourceTexture *pkTexture = static_cast<NiSourceTexture *>(m_pkTexture);
    NiPixelData *pkImage = pkTexture ? pkTexture->GetPixelData() : nullptr;
    if (m_bFallback || !pkImage)
        return;
    NiPalette *pkPalette = pkImage->GetPalette();
    // The palette pointer is compared as well as its revision, because another palette object may
    // happen to carry the same revision number. A palette that was removed counts as a change too.
    bool bChanged = pkImage->GetRevisionID() != m_uiRevision || pkPalette != m_spPalette ||
                    (pkPalette && pkPalette->GetRevisionID() != m_uiPaletteRevision);
    if (!bChanged)
        return;
    NiPixelDataPtr spConverted = pkImage;
    if (NiPictureConverter *pkConverter = NiPictureConverter::GetPictureConverter())
        spConverted = pkConverter->ConvertPixels(pkImage, m_kFormat.GetPixelFormat(), nullptr, m_bMipmapped);
    // The new revisions are recorded whether or not the conversion gave a result, so one change
    // leads to one attempt rather than one per call.
    m_uiRevision = pkImage->GetRevisionID();
    m_spPalette = pkPalette;
    m_uiPaletteRevision = pkPalette ? pkPalette->GetRevisionID() : 0;
    // The pixels go into the existing texture, so the Direct3D pointer that others may have bound
    // stays the same.
    if (spConverted && m_pkD3DTexture)
        CopyDataToSurface(spConverted);
}

// Loads a whole image file through D3DX without going through NiPixelData. It works only on files
// with one of three extensions. A false result means that no texture was stored, and the caller is
// free to try another way.
bool NiDX9SourceTextureData::LoadTextureFile(const char *_pcFileName, const NiTextureFormatPrefs &_rkPrefs)
{
    IDirect3DDevice9 *pkDevice = m_pkRenderer ? m_pkRenderer->GetD3DDevice() : nullptr;
    if (!pkDevice || !_pcFileName)
        return false;
    // The search is for the last dot, so a name like rock.v2.DDS is judged by .DDS, and upper and
    // lower case are treated alike. A name without a dot is refused.
    const char *pcDot = std::strrchr(_pcFileName, '.');
    if (!pcDot || (strcasecmp(pcDot, ".bmp") != 0 && strcasecmp(pcDot, ".tga") != 0 && strcasecmp(pcDot, ".dds") != 0))
        return false;
    std::unique_ptr<NiFile> spFile(NiFile::GetFile(_pcFileName, NiFile::READ_ONLY, 0x8000));
    if (!spFile || !spFile->IsGood())
        return false;
    ui32x uiSize = spFile->GetFileSize();
    if (!uiSize)
        return false;
    std::vector<ui8x> kBytes(uiSize);
    // A short read counts as a failure, so D3DX is not given a partly filled buffer. An empty file
    // was refused above.
    if (spFile->Read(kBytes.data(), uiSize) != uiSize)
        return false;
    spFile.reset();

    D3DXIMAGE_INFO kInfo;
    // The header is read before anything is created: its format decides the bump-map test, and its
    // resource type decides which of the three creation calls is used.
    if (FAILED(D3DXGetImageInfoFromFileInMemory(kBytes.data(), uiSize, &kInfo)))
        return false;
    // A request for a bump map is met only when the file already holds one of these formats.
    // Creation below passes D3DFMT_UNKNOWN, which keeps the file's format, so nothing later would
    // turn a colour image into a bump map.
    if (_rkPrefs.m_ePixelLayout == NiTextureFormatPrefs::BUMPMAP)
    {
        static const D3DFORMAT s_aeBump[] = {D3DFMT_V8U8,     D3DFMT_L6V5U5,      D3DFMT_X8L8V8U8,     D3DFMT_Q8W8V8U8,
                                             D3DFMT_V16U16,   D3DFMT_A2W10V10U10, D3DFMT_Q16W16V16U16, D3DFMT_CxV8U8};
        if (std::find(std::begin(s_aeBump), std::end(s_aeBump), kInfo.Format) == std::end(s_aeBump))
            return false;
    }
    IDirect3DBaseTexture9 *pkTexture = nullptr;
    // This starting value is what remains when the resource type matches none of the branches, so
    // such a file ends in the common failure test. Each branch needs a pointer of its own type,
    // because the D3DX calls write through a pointer to that exact interface.
    HRESULT hResult = D3DERR_INVALIDCALL;
    if (kInfo.ResourceType == D3DRTYPE_TEXTURE)
    {
        IDirect3DTexture9 *pk = nullptr;
        hResult = D3DXCreateTextureFromFileInMemoryEx(pkDevice, kBytes.data(), uiSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &pk);
        pkTexture = pk;
    }
    else if (kInfo.ResourceType == D3DRTYPE_CUBETEXTURE)
    {
        IDirect3DCubeTexture9 *pk = nullptr;
        hResult = D3DXCreateCubeTextureFromFileInMemoryEx(pkDevice, kBytes.data(), uiSize, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                          D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &pk);
        pkTexture = pk;
    }
    else if (kInfo.ResourceType == D3DRTYPE_VOLUMETEXTURE)
    {
        IDirect3DVolumeTexture9 *pk = nullptr;
        hResult = D3DXCreateVolumeTextureFromFileInMemoryEx(pkDevice, kBytes.data(), uiSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                                            D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                            nullptr, &pk);
        pkTexture = pk;
    }
    if (FAILED(hResult) || !pkTexture)
        return false;
    // On success the reference gained from D3DX now belongs to this object. On failure the pointer
    // was not stored, so it must be released here or the texture would leak.
    if (!InitializeFromD3DTexture(pkTexture, &m_uiSize))
    {
        pkTexture->Release();
        return false;
    }
    // The flag follows the levels actually created, not the preferences as on the conversion path
    // in Create.
    m_bMipmapped = m_uiLevels != 1;
    return true;
}

// ---- source cube maps ----

NiDX9SourceCubeMapData *NiDX9SourceCubeMapData::Create(NiSourceCubeMap *_pkCube, NiDX9Renderer *_pkRenderer)
{
    IDirect3DDevice9 *pkDevice = _pkRenderer ? _pkRenderer->GetD3DDevice() : nullptr;
    if (!_pkCube || !pkDevice)
        return nullptr;
    // A renderer without a single cube format cannot show any cube map, so this ends the work
    // before six files are read. Unlike a source texture, a cube map that fails gives null and
    // attaches nothing.
    bool bAnyFormat = false;
    for (ui32x uiKind = 0; uiKind < NiDX9PixelFormat::TEX_KIND_COUNT; uiKind++)
        bAnyFormat = bAnyFormat || _pkRenderer->GetTextureFormat(NiDX9Renderer::TEXUSE_CUBE, uiKind);
    if (!bAnyFormat)
    {
        Plat_fn_vOutputDebugString("NiDX9SourceCubeMapData::Create> No Cube Map texture formats supported\n");
        return nullptr;
    }
    NiPictureConverter *pkConverter = NiPictureConverter::GetPictureConverter();
    const ui32x uiFaces = NiSourceCubeMap::FACE_COUNT;
    NiPixelDataPtr aspImage[uiFaces];
    bool abFailed[uiFaces] = {};
    // Points to the first face that passed its checks, and later faces must match its pixel
    // format. Size and level count are compared with face 0 instead.
    const NiPixelData *pkFirstRead = nullptr;
    for (ui32x uiFace = 0; uiFace < uiFaces; uiFace++)
    {
        const char *pcFile = _pkCube->GetFacePlatformFilename(uiFace) ? _pkCube->GetFacePlatformFilename(uiFace) : _pkCube->GetFaceFilename(uiFace);
        if (pcFile && pkConverter)
            aspImage[uiFace] = pkConverter->ReadPicture(pcFile, nullptr);
        // For cube maps the file comes first, and the pixels held in memory are used only when
        // nothing could be read from it.
        if (!aspImage[uiFace])
            aspImage[uiFace] = _pkCube->GetFacePixelData(uiFace);
        // A cube texture has one edge length, one level count and one format for all six faces.
        // Face 0 therefore has to be square with a power-of-two edge, so 128x64 fails, and the
        // others must equal it. The first failing test sets the code, and the missing-image test
        // comes first because the rest read the image.
        ui32x uiCode = 0;
        if (!aspImage[uiFace])
            uiCode = NiRenderer::FALLBACK_NO_IMAGE;
        else if (uiFace == 0 && (aspImage[0]->GetWidth() != aspImage[0]->GetHeight() || !fn_bPowerOfTwo(aspImage[0]->GetWidth())))
            uiCode = NiRenderer::FALLBACK_BAD_SIZE;
        else if (uiFace > 0 && (aspImage[uiFace]->GetWidth() != aspImage[0]->GetWidth() || aspImage[uiFace]->GetHeight() != aspImage[0]->GetHeight() ||
                                aspImage[uiFace]->GetNumMipmapLevels() != aspImage[0]->GetNumMipmapLevels()))
            uiCode = NiRenderer::FALLBACK_BAD_SIZE;
        else if (pkFirstRead && aspImage[uiFace]->GetPixelFormat() != pkFirstRead->GetPixelFormat())
            uiCode = NiRenderer::FALLBACK_CUBEFACES_DIFFER;
        if (uiCode)
        {
            aspImage[uiFace] = NiTexture::GetFallbackImage(_pkCube, uiCode);
            abFailed[uiFace] = true;
        }
        else if (!pkFirstRead)
        {
            pkFirstRead = aspImage[uiFace];
        }
    }

    NiDX9SourceCubeMapData *pkData = new NiDX9SourceCubeMapData(_pkCube, _pkRenderer);
    const NiDX9PixelFormat *pkFormat =
        aspImage[0] ? NiDX9PixelFormat::FindClosestPixelFormat(aspImage[0]->GetPixelFormat(), _pkCube->GetFormatPreferences(),
                                                               _pkRenderer->GetFormatTable(NiDX9Renderer::TEXUSE_CUBE))
                    : nullptr;
    // Face 0 chooses the format for the whole cube. If it finds none, the six faces are all marked
    // as failed, so the block further down takes over and puts a cube default format in place of
    // this one when the renderer has it.
    if (!pkFormat)
    {
        for (ui32x uiFace = 0; uiFace < uiFaces; uiFace++)
        {
            aspImage[uiFace] = NiTexture::GetFallbackImage(_pkCube, NiRenderer::FALLBACK_CUBEFACES_DIFFER);
            abFailed[uiFace] = true;
        }
        pkFormat = _pkRenderer->GetDefaultTextureFormat(NiDX9Renderer::TEXUSE_TEXTURE);
    }
    pkData->m_bMipmapped = _pkCube->GetFormatPreferences().m_eMipMapped == NiTextureFormatPrefs::YES;

    bool bAnyFailed = false;
    for (ui32x uiFace = 0; uiFace < uiFaces; uiFace++)
        bAnyFailed = bAnyFailed || abFailed[uiFace];
    if (bAnyFailed)
    {
        // One face cannot be shown: every face shows a fallback, the failed ones their own. A
        // cube-map format takes them when there is one.
        for (ui32x uiFace = 0; uiFace < uiFaces; uiFace++)
        {
            if (!abFailed[uiFace])
                aspImage[uiFace] = NiTexture::GetFallbackImage(_pkCube, NiRenderer::FALLBACK_CUBEFACES_DIFFER);
        }
        if (_pkRenderer->GetDefaultTextureFormat(NiDX9Renderer::TEXUSE_CUBE))
            pkFormat = _pkRenderer->GetDefaultTextureFormat(NiDX9Renderer::TEXUSE_CUBE);
        // Update skips data with this flag, so the fallback faces stay in place even if the real
        // ones change later.
        pkData->m_bFallback = true;
        pkData->m_bMipmapped = false;
    }
    // The data is not attached to the cube map until the end of this method, so each failure from
    // here on has to delete it.
    if (!pkFormat || !aspImage[0])
    {
        delete pkData;
        return nullptr;
    }
    pkData->m_kFormat = *pkFormat;
    NiPixelDataPtr aspConverted[uiFaces];
    ui32x uiSize = 0;
    for (ui32x uiFace = 0; uiFace < uiFaces; uiFace++)
    {
        aspConverted[uiFace] = pkConverter ? pkConverter->ConvertPixels(aspImage[uiFace], pkFormat->GetPixelFormat(), nullptr, pkData->m_bMipmapped)
                                           : aspImage[uiFace];
        // Because CopyLevel moves raw bytes, a face in any other format would show as garbage.
        // Without a converter this means that the images must already be in the chosen format.
        if (!aspConverted[uiFace] || aspConverted[uiFace]->GetPixelFormat() != pkFormat->GetPixelFormat())
        {
            delete pkData;
            return nullptr;
        }
        uiSize += aspConverted[uiFace]->GetTotalSizeInBytes();
        pkData->m_auiFaceRevisions[uiFace] = aspImage[uiFace]->GetRevisionID();
    }
    ui32x uiEdge = aspConverted[0]->GetWidth();
    pkData->m_uiWidth = pkData->m_uiHeight = uiEdge;
    pkData->m_uiSize = uiSize;
    // With mipmapped cube maps switched off only the top level is made, and CopyFace then leaves
    // out the rest of the converted levels.
    ui32x uiLevels = _pkRenderer->GetMipmapCubeMaps() ? aspConverted[0]->GetNumMipmapLevels() : 1;
    IDirect3DCubeTexture9 *pkCubeTexture = nullptr;
    HRESULT hResult = pkDevice->CreateCubeTexture(uiEdge, uiLevels, 0, pkFormat->GetD3DFormat(), D3DPOOL_MANAGED, &pkCubeTexture, nullptr);
    if (FAILED(hResult) || !pkCubeTexture)
    {
        fn_vDebug("NiDX9SourceCubeMapData::CreateSurf> Failed CreateImageSurface - %s\n", NiDX9RenderState::GetErrorString(hResult));
        delete pkData;
        return nullptr;
    }
    // CopyFace reads both the texture and the level count from the object, so they have to be set
    // before the loop.
    pkData->m_pkD3DTexture = pkCubeTexture;
    pkData->m_uiLevels = uiLevels;
    for (ui32x uiFace = 0; uiFace < uiFaces; uiFace++)
        pkData->CopyFace(uiFace, aspConverted[uiFace]);
    // Face 0's palette stands for the whole cube, and Update looks at the same face when it checks
    // for a palette change.
    pkData->m_spPalette = aspImage[0]->GetPalette();
    pkData->m_uiPaletteRevision = pkData->m_spPalette ? pkData->m_spPalette->GetRevisionID() : 0;
    _pkCube->SetRendererData(pkData);
    return pkData;
}

// Copies one converted face, level by level. The face index is used directly as the Direct3D face
// number, so faces must be kept in the order +X, -X, +Y, -Y, +Z, -Z. A surface that cannot be had
// ends the copy with the smaller levels untouched.
void NiDX9SourceCubeMapData::CopyFace(ui32x _uiFace, const NiPixelData *_pkImage)
{
    auto *pkCube = static_cast<IDirect3DCubeTexture9 *>(m_pkD3DTexture);
    ui32x uiLevels = std::min(m_uiLevels, _pkImage->GetNumMipmapLevels());
    for (ui32x uiLevel = 0; uiLevel < uiLevels; uiLevel++)
    {
        IDirect3DSurface9 *pkSurface = nullptr;
        HRESULT hResult = pkCube->GetCubeMapSurface(D3DCUBEMAP_FACES(_uiFace), uiLevel, &pkSurface);
        if (FAILED(hResult) || !pkSurface)
        {
            fn_vDebug("NiDX9SourceCubeMapData::CopyDataToSurface> Failed GetSurfaceLevel (%d)- %s", NiDX9RenderState::GetErrorString(hResult),
                      i32x(uiLevel));
            return;
        }
        CopyLevel(_pkImage, uiLevel, pkSurface, "NiDX9SourceCubeMapData");
        pkSurface->Release();
    }
}

// Refreshes the faces one at a time, so editing one face does not cost a conversion of all six. A
// palette change is different: it marks each face that has pixel data as out of date, whatever its
// own revision says.
void NiDX9SourceCubeMapData::Update()
{
    if (m_bFallback || !m_pkD3DTexture)
        return;
    NiSourceCubeMap *pkCube = static_cast<NiSourceCubeMap *>(m_pkTexture);
    NiPictureConverter *pkConverter = NiPictureConverter::GetPictureConverter();
    NiPixelData *pkFirst = pkCube->GetFacePixelData(0);
    NiPalette *pkPalette = pkFirst ? pkFirst->GetPalette() : nullptr;
    bool bPaletteChanged = pkPalette != m_spPalette || (pkPalette && pkPalette->GetRevisionID() != m_uiPaletteRevision);
    for (ui32x uiFace = 0; uiFace < NiSourceCubeMap::FACE_COUNT; uiFace++)
    {
        NiPixelData *pkImage = pkCube->GetFacePixelData(uiFace);
        if (!pkImage || (!bPaletteChanged && pkImage->GetRevisionID() == m_auiFaceRevisions[uiFace]))
            continue;
        NiPixelDataPtr spConverted = pkConverter ? pkConverter->ConvertPixels(pkImage, m_kFormat.GetPixelFormat(), nullptr, m_bMipmapped) : NiPixelDataPtr(pkImage);
        // Recorded before the fit test, so a face that no longer fits is not converted again on
        // each call until its pixels change once more.
        m_auiFaceRevisions[uiFace] = pkImage->GetRevisionID();
        // A face that no longer fits the cube texture is not copied.
        if (spConverted && spConverted->GetPixelFormat() == m_kFormat.GetPixelFormat() && spConverted->GetWidth() == m_uiWidth)
            CopyFace(uiFace, spConverted);
    }
    m_spPalette = pkPalette;
    m_uiPaletteRevision = pkPalette ? pkPalette->GetRevisionID() : 0;
}

// ---- rendered textures ----

const ui32x *NiDX9RenderedTextureData::GetKindOrder(const NiTextureFormatPrefs &_rkPrefs, ui32x &_ruiCount)
{
    // Texture kinds in order of preference. The two longer lists are the shorter ones with kinds 1
    // and 0 put in front; those kinds then appear twice, which does no harm because a kind that
    // was missing the first time is missing again. The counts set below must match the table
    // lengths of 8 and 6.
    static const ui32x s_auiHigh16[] = {1, 0, 5, 4, 3, 2, 1, 0};
    static const ui32x s_auiHigh16Opaque[] = {1, 0, 2, 5, 1, 0, 4, 3};
    static const ui32x s_auiAlpha[] = {5, 4, 3, 2, 1, 0};
    static const ui32x s_auiOpaque[] = {2, 5, 1, 0, 4, 3};
    bool bAlpha = _rkPrefs.m_eAlphaFmt == 1 || _rkPrefs.m_eAlphaFmt == 2;
    if (_rkPrefs.m_ePixelLayout == NiTextureFormatPrefs::HIGH_COLOR_16)
    {
        _ruiCount = 8;
        return bAlpha ? s_auiHigh16 : s_auiHigh16Opaque;
    }
    _ruiCount = 6;
    return bAlpha ? s_auiAlpha : s_auiOpaque;
}

const NiDX9PixelFormat *NiDX9RenderedTextureData::FindTargetFormat(NiDX9Renderer *_pkRenderer, ui32x _uiUsage,
                                                                   const NiTextureFormatPrefs &_rkPrefs, ui32x &_ruiKind)
{
    // Walks the preference list and takes the first kind the renderer has for this usage. With
    // opaque preferences and only kinds 5 and 0 on offer, kind 2 is passed over and 5 is returned.
    // When nothing fits the result is null and the kind is TEX_KIND_NONE.
    ui32x uiCount = 0;
    const ui32x *puiOrder = GetKindOrder(_rkPrefs, uiCount);
    _ruiKind = NiDX9PixelFormat::TEX_KIND_NONE;
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        if (const NiDX9PixelFormat *pkFormat = _pkRenderer->GetTextureFormat(_uiUsage, puiOrder[ui]))
        {
            _ruiKind = puiOrder[ui];
            return pkFormat;
        }
    }
    return nullptr;
}

NiDX9RenderedTextureData *NiDX9RenderedTextureData::Create(NiRenderedTexture *_pkTexture, NiDX9Renderer *_pkRenderer)
{
    IDirect3DDevice9 *pkDevice = _pkRenderer ? _pkRenderer->GetD3DDevice() : nullptr;
    if (!_pkTexture || !pkDevice)
        return nullptr;
    ui32x uiKind = NiDX9PixelFormat::TEX_KIND_NONE;
    const NiDX9PixelFormat *pkFormat =
        FindTargetFormat(_pkRenderer, NiDX9Renderer::TEXUSE_RENDERED_TEXTURE, _pkTexture->GetFormatPreferences(), uiKind);
    if (!pkFormat)
        return nullptr;
    IDirect3DTexture9 *pkTexture = nullptr;
    // Direct3D allows render targets only in the default pool, unlike the managed source textures,
    // and such textures must be released before a device reset. The texture is created before the
    // data object, so a failure here leaves nothing to undo.
    HRESULT hResult = pkDevice->CreateTexture(_pkTexture->GetWidth(), _pkTexture->GetHeight(), 1, D3DUSAGE_RENDERTARGET, pkFormat->GetD3DFormat(),
                                              D3DPOOL_DEFAULT, &pkTexture, nullptr);
    if (FAILED(hResult) || !pkTexture)
    {
        fn_vDebug("NiDX9RenderedTextureData::CreateSurf> Failed CreateImageSurface - %s", NiDX9RenderState::GetErrorString(hResult));
        return nullptr;
    }
    NiDX9RenderedTextureData *pkData = new NiDX9RenderedTextureData(_pkTexture, _pkRenderer);
    pkData->m_pkD3DTexture = pkTexture;
    pkData->m_kFormat = *pkFormat;
    pkData->m_uiWidth = _pkTexture->GetWidth();
    pkData->m_uiHeight = _pkTexture->GetHeight();
    pkData->m_uiLevels = 1;
    // The kind gives a first choice of depth format, but the format of the depth surface now bound
    // to the device takes its place if it can be read. GetDepthStencilSurface adds a reference,
    // which is why the surface is released again.
    D3DFORMAT eDepth = _pkRenderer->GetRenderTargetDepthFormat(uiKind);
    IDirect3DSurface9 *pkCurrentDepth = nullptr;
    if (SUCCEEDED(pkDevice->GetDepthStencilSurface(&pkCurrentDepth)) && pkCurrentDepth)
    {
        D3DSURFACE_DESC kDesc;
        if (SUCCEEDED(pkCurrentDepth->GetDesc(&kDesc)))
            eDepth = kDesc.Format;
        pkCurrentDepth->Release();
    }
    pkData->m_pkTarget = NiDX9TextureRenderTarget::Create(pkTexture, eDepth, pkDevice);
    // The data already owns the texture, so deleting it releases the texture through the base
    // destructor.
    if (!pkData->m_pkTarget)
    {
        delete pkData;
        return nullptr;
    }
    _pkTexture->SetRendererData(pkData);
    return pkData;
}

NiDX9RenderedTextureData::~NiDX9RenderedTextureData()
{
    // This destructor body runs before the base class releases the texture, so the render target
    // built on it goes first.
    if (m_pkRenderer)
        m_pkRenderer->RemoveRenderedTextureData(m_pkTexture, this);
    if (m_pkTarget)
    {
        // If this target is in use, the renderer is switched away from it before the delete, or it
        // would keep a pointer to freed memory.
        if (m_pkRenderer && m_pkRenderer->GetCurrentRenderTarget() == m_pkTarget)
            m_pkRenderer->SetRenderTargetGroup(nullptr);
        delete m_pkTarget;
        m_pkTarget = nullptr;
    }
}

// ---- rendered cube maps ----

NiDX9RenderedCubeMapData *NiDX9RenderedCubeMapData::Create(NiRenderedCubeMap *_pkCube, NiDX9Renderer *_pkRenderer)
{
    IDirect3DDevice9 *pkDevice = _pkRenderer ? _pkRenderer->GetD3DDevice() : nullptr;
    if (!_pkCube || !pkDevice)
        return nullptr;
    ui32x uiKind = NiDX9PixelFormat::TEX_KIND_NONE;
    const NiDX9PixelFormat *pkFormat =
        FindTargetFormat(_pkRenderer, NiDX9Renderer::TEXUSE_RENDERED_CUBE, _pkCube->GetFormatPreferences(), uiKind);
    if (!pkFormat)
        return nullptr;
    ui32x uiEdge = _pkCube->GetWidth();
    IDirect3DCubeTexture9 *pkCubeTexture = nullptr;
    HRESULT hResult = pkDevice->CreateCubeTexture(uiEdge, 1, D3DUSAGE_RENDERTARGET, pkFormat->GetD3DFormat(), D3DPOOL_DEFAULT, &pkCubeTexture, nullptr);
    if (FAILED(hResult) || !pkCubeTexture)
    {
        fn_vDebug("NiDX9RenderedCubeMapData::CreateSurf> Failed CreateImageSurface - %s", NiDX9RenderState::GetErrorString(hResult));
        return nullptr;
    }
    NiDX9RenderedCubeMapData *pkData = new NiDX9RenderedCubeMapData(_pkCube, _pkRenderer);
    pkData->m_pkD3DTexture = pkCubeTexture;
    pkData->m_kFormat = *pkFormat;
    pkData->m_uiWidth = uiEdge;
    pkData->m_uiHeight = uiEdge;
    pkData->m_uiLevels = 1;
    for (ui32x uiFace = 0; uiFace < 6; uiFace++)
    {
        // Faces 1 to 5 are handed the finished target of face 0. For face 0 itself the argument is
        // read before the slot is assigned.
        pkData->m_apkFaces[uiFace] =
            NiDX9TextureRenderTarget::CreateFromLevel(pkCubeTexture, D3DCUBEMAP_FACES(uiFace), pkData->m_apkFaces[0], pkDevice);
        if (!pkData->m_apkFaces[uiFace])
        {
            // The destructor passes over empty slots, so a partly built set of faces can be
            // deleted as it is.
            delete pkData;
            return nullptr;
        }
    }
    _pkCube->SetRendererData(pkData);
    return pkData;
}

NiDX9RenderedCubeMapData::~NiDX9RenderedCubeMapData()
{
    // The loop variable is a reference to the slot, so setting it to null changes the array
    // itself. The current-target test is made for each face because any of the six may be the one
    // in use.
    for (NiDX9TextureRenderTarget *&rpkFace : m_apkFaces)
    {
        if (!rpkFace)
            continue;
        if (m_pkRenderer && m_pkRenderer->GetCurrentRenderTarget() == rpkFace)
            m_pkRenderer->SetRenderTargetGroup(nullptr);
        delete rpkFace;
        rpkFace = nullptr;
    }
}

NiDX9RenderTargetData *NiDX9RenderedCubeMapData::GetRenderTarget() const
{
    // The face is looked up on each call, so the result follows the cube map's current face and
    // should not be kept after that changes. Face 0 serves when the texture is not a rendered cube
    // map.
    const NiRenderedCubeMap *pkCube = NiDynamicCast<NiRenderedCubeMap>(m_pkTexture);
    return pkCube ? m_apkFaces[pkCube->GetCurrentCubeFace()] : m_apkFaces[0];
}

// ---- wrapped Direct3D textures ----

NiImplementRTTI(NiDX9Direct3DTexture, NiTexture);

NiDX9Direct3DTexture *NiDX9Direct3DTexture::Create(NiDX9Renderer *)
{
    // The new wrapper has no Direct3D texture yet. NiDX9Direct3DTextureData::Create supplies that
    // and sets the size from it.
    NiDX9Direct3DTexture *pkTexture = new NiDX9Direct3DTexture;
    NiTextureFormatPrefs kPrefs;
    kPrefs.m_ePixelLayout = NiTextureFormatPrefs::PIX_DEFAULT;
    kPrefs.m_eMipMapped = NiTextureFormatPrefs::MIP_DEFAULT;
    kPrefs.m_eAlphaFmt = 3;
    pkTexture->SetFormatPreferences(kPrefs);
    return pkTexture;
}

NiDX9Direct3DTextureData *NiDX9Direct3DTextureData::Create(NiDX9Direct3DTexture *_pkTexture, NiDX9Renderer *_pkRenderer,
                                                           IDirect3DBaseTexture9 *_pkD3DTexture)
{
    if (!_pkTexture || !_pkD3DTexture)
        return nullptr;
    NiDX9Direct3DTextureData *pkData = new NiDX9Direct3DTextureData(_pkTexture, _pkRenderer);
    // InitializeFromD3DTexture keeps the pointer without taking a reference, so one is added here
    // and the caller's own stays untouched. If it fails, the Release below takes this one back,
    // and the data's destructor does not release a second time because no pointer was stored.
    _pkD3DTexture->AddRef();
    if (!pkData->InitializeFromD3DTexture(_pkD3DTexture))
    {
        _pkD3DTexture->Release();
        delete pkData;
        return nullptr;
    }
    _pkTexture->SetSize(pkData->GetWidth(), pkData->GetHeight());
    _pkTexture->SetRendererData(pkData);
    return pkData;
}

// ---- blt sources ----

NiDX9BltSourceData *NiDX9BltSourceData::Create(NiBltSource *_pkSource, NiDX9Renderer *_pkRenderer)
{
    IDirect3DDevice9 *pkDevice = _pkRenderer ? _pkRenderer->GetD3DDevice() : nullptr;
    const NiDX9PixelFormat *pkBack = _pkRenderer ? _pkRenderer->GetDefaultBackBufferFormat() : nullptr;
    NiPictureConverter *pkConverter = NiPictureConverter::GetPictureConverter();
    if (!_pkSource || !pkDevice || !pkBack || !pkConverter)
        return nullptr;
    NiPixelDataPtr spImage = _pkSource->GetPixelData();
    if (!spImage)
    {
        const char *pcFile = _pkSource->GetPlatformFilename() ? _pkSource->GetPlatformFilename() : _pkSource->GetFilename();
        if (pcFile)
            spImage = pkConverter->ReadPicture(pcFile, nullptr);
    }
    if (!spImage)
        return nullptr;
    // The picture is brought into the back buffer's format, without mipmaps, because the surface
    // below is created in that format and filled byte for byte. A result in any other format is
    // refused for that reason.
    NiPixelDataPtr spConverted = pkConverter->ConvertPixels(spImage, pkBack->GetPixelFormat(), nullptr, false);
    if (!spConverted || spConverted->GetPixelFormat() != pkBack->GetPixelFormat())
        return nullptr;
    ui32x uiWidth = spConverted->GetWidth();
    ui32x uiHeight = spConverted->GetHeight();
    IDirect3DSurface9 *pkSurface = nullptr;
    HRESULT hResult = pkDevice->CreateOffscreenPlainSurface(uiWidth, uiHeight, pkBack->GetD3DFormat(), D3DPOOL_SYSTEMMEM, &pkSurface, nullptr);
    if (FAILED(hResult) || !pkSurface)
    {
        fn_vDebug("NiDX9BltSourceData::CreateSurf> Failed CreateImageSurface - %s", NiDX9RenderState::GetErrorString(hResult));
        return nullptr;
    }
    D3DSURFACE_DESC kDesc;
    if (FAILED(hResult = pkSurface->GetDesc(&kDesc)))
    {
        fn_vDebug("NiDX9BltSourceData::CreateSurf> Failed GetDesc - %s", NiDX9RenderState::GetErrorString(hResult));
        // No data object owns the surface yet, so each failure after its creation must release it
        // by hand.
        pkSurface->Release();
        return nullptr;
    }
    D3DLOCKED_RECT kLocked;
    if (FAILED(hResult = pkSurface->LockRect(&kLocked, nullptr, 0)) || !kLocked.pBits)
    {
        fn_vDebug("NiDX9BltSourceData::CreateSurf> Failed kLockRect - %s", NiDX9RenderState::GetErrorString(hResult));
        pkSurface->Release();
        return nullptr;
    }
    ui32x uiRowBytes = uiWidth * (spConverted->GetPixelFormat().GetBitsPerPixel() / 8);
    ui32x uiRows = std::min(uiHeight, kDesc.Height);
    // Source rows are uiRowBytes apart and surface rows are Pitch apart. Pitch is a signed value,
    // and the cast makes the offset a signed 64-bit product instead of an unsigned 32-bit one.
    for (ui32x uiRow = 0; uiRow < uiRows; uiRow++)
        std::memcpy(static_cast<ui8x *>(kLocked.pBits) + i64x(uiRow) * kLocked.Pitch, spConverted->GetPixels(0) + uiRow * uiRowBytes,
                    std::min(uiRowBytes, ui32x(kLocked.Pitch)));
    pkSurface->UnlockRect();
    NiDX9BltSourceData *pkData = new NiDX9BltSourceData(uiWidth, uiHeight);
    // The creation reference passes to the data object here, and its destructor gives it back.
    pkData->m_pkSurface = pkSurface;
    _pkSource->SetRendererData(pkData);
    return pkData;
}

NiDX9BltSourceData::~NiDX9BltSourceData()
{
    if (m_pkSurface)
        m_pkSurface->Release();
}

// ---- texture manager ----

NiDX9TextureManager::NiDX9TextureManager(NiDX9Renderer *_pkRenderer, IDirect3DDevice9 *_pkDevice) : m_pkRenderer(_pkRenderer), m_pkDevice(_pkDevice)
{
    // The manager holds its own reference to the device, matched by the Release in the destructor.
    if (m_pkDevice)
        m_pkDevice->AddRef();
}

NiDX9TextureManager::~NiDX9TextureManager()
{
    if (m_pkDevice)
        m_pkDevice->Release();
}

NiDX9TextureData *NiDX9TextureManager::GetOrCreateData(NiTexture *_pkTexture, bool &_rbCreated)
{
    _rbCreated = false;
    // The lock covers both the test for existing data and the creation, so two threads asking for
    // the same texture cannot both build it. It is also held while files are read and converted,
    // so another thread may wait that long.
    NiCriticalSectionLock kLock(m_pkRenderer->GetRendererDataLock());
    NiTexture::RendererData *pkData = _pkTexture->GetRendererData();
    if (!pkData)
    {
        // Only source textures are built on demand. Rendered and wrapped textures must have had
        // their data attached by their own Create, and without it the answer is null.
        NiSourceTexture *pkSource = NiDynamicCast<NiSourceTexture>(_pkTexture);
        if (!pkSource)
            return nullptr;
        _rbCreated = true;
        // A source cube map is also a source texture, so it has to be recognised first. _rbCreated
        // is already true at this point, even if the creation then gives null.
        if (NiSourceCubeMap *pkCube = NiDynamicCast<NiSourceCubeMap>(pkSource))
            return NiDX9SourceCubeMapData::Create(pkCube, m_pkRenderer);
        return NiDX9SourceTextureData::Create(pkSource, m_pkRenderer);
    }
    return dynamic_cast<NiDX9TextureData *>(pkData);
}

IDirect3DBaseTexture9 *NiDX9TextureManager::PrepareTextureForRendering(NiTexture *_pkTexture, bool &_rbChanged, bool &_rbMipmapped)
{
    _rbChanged = false;
    _rbMipmapped = false;
    if (!_pkTexture)
        return nullptr;
    bool bCreated;
    NiDX9TextureData *pkData = GetOrCreateData(_pkTexture, bCreated);
    if (!pkData)
        return nullptr;
    _rbChanged = bCreated;
    // Rendered textures leave here with _rbMipmapped still false, which agrees with the single
    // level they are created with. They have no source pixels to compare.
    if (pkData->GetAsRendered())
        return pkData->GetD3DTexture();
    if (NiDX9SourceTextureData *pkSource = pkData->GetAsSource())
    {
        NiSourceTexture *pkTexture = static_cast<NiSourceTexture *>(_pkTexture);
        if (!pkSource->HasD3DTexture())
        {
            pkSource->Update();
            _rbChanged = true;
        }
        else if (!pkTexture->GetStatic())
        {
            // A texture that is not static is checked on each use, which costs little because
            // Update returns early when the revisions match. _rbChanged is not raised, since new
            // pixels go into the same Direct3D texture. Changes to a static texture are not picked
            // up here once its Direct3D texture exists.
            pkSource->Update();
        }
    }
    _rbMipmapped = pkData->GetLevels() > 1;
    return pkData->GetD3DTexture();
}

bool NiDX9TextureManager::PrecacheTexture(NiTexture *_pkTexture)
{
    if (!_pkTexture)
        return false;
    bool bCreated;
    NiDX9TextureData *pkData = GetOrCreateData(_pkTexture, bCreated);
    if (!pkData)
        return false;
    // Source data counts as success as soon as it exists, while data of other kinds must have a
    // Direct3D texture.
    if (pkData->GetAsSource())
        return true;
    return pkData->HasD3DTexture();
}

ui32x NiDX9TextureManager::GetFormatKind(NiTexture *_pkTexture)
{
    if (!_pkTexture)
        return NiDX9PixelFormat::TEX_KIND_NONE;
    bool bCreated;
    // Asking for the kind can create the data, so the first call for a source texture may read and
    // convert its file. A texture for which no data can be had reports TEX_KIND_NONE.
    NiDX9TextureData *pkData = GetOrCreateData(_pkTexture, bCreated);
    return pkData ? pkData->GetPixelFormat()->GetTextureFormatKind() : ui32x(NiDX9PixelFormat::TEX_KIND_NONE);
}
