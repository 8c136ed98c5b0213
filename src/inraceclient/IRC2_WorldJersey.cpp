// The race world's jerseys: the source images by identifier, the composition of a team's or a
// rider's jersey into a copy of the blank image, its DXT1 texture kept in the hard-drive cache,
// and the rider number. A jersey's pixels depend only on its name: every composition starts
// from a copy of the blank image, and a jersey with a layer left undrawn is not cached.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiPictureConverter.h"
#include "engine/main/NiSourceTexture.h"
#include "gameframework/GFHardDriveCache.h"
#include "inraceclient/IRC2_Cyclist.h"
#include "inraceclient/IRC2_CyclistManager.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceclient/IRC2_World.h"
#include "platform/d3d9/D3DX9.h"
#include "stagebuilder/BlocManager.h"

namespace
{
// One number image serves every world, since this is a file-level pointer. It stays null until
// s_fn_poGetNumberImage first needs it or s_fn_vSetNumberImage supplies one.
NiPixelDataPtr s_spNumberImage;

NiPixelDataPtr fn_spReadImage(const char *_szPath)
{
    NiPictureConverter *poConverter = NiPictureConverter::GetPictureConverter();
    // A missing converter and an empty path end the same way as an unreadable picture, so callers
    // have one null to test.
    if (!poConverter || !_szPath || !_szPath[0])
        return nullptr;
    return poConverter->ReadPicture(_szPath, nullptr);
}

NiDX9Renderer *fn_poGetRenderer()
{
    // The cast gives null when the current renderer is not the DirectX 9 one. Callers take that as
    // having no renderer: no cache lookup and no DXT1 conversion.
    return NiDynamicCast<NiDX9Renderer>(NiRenderer::GetRenderer());
}

// The image as a DXT1 texture with its full box-filtered chain, in the managed pool; null when
// a step fails. The caller owns the reference.
IDirect3DTexture9 *fn_poMakeDxt1(IDirect3DDevice9 *_poDevice, NiPixelData *_poImage)
{
    const ui32x uiWidth = _poImage->GetWidth(), uiHeight = _poImage->GetHeight();
    // The load below reads four bytes per pixel straight from memory, so the buffer must really
    // hold them: 256 by 256 needs 262144 bytes. The product is widened to 64 bits first so that
    // large sizes cannot wrap.
    if (!_poDevice || _poImage->GetPixelStride() != 4 || uiWidth == 0 || uiHeight == 0 ||
        _poImage->GetSizeInBytes() < ui64x(uiWidth) * uiHeight * 4)
        return nullptr;
    IDirect3DTexture9 *poTexture = nullptr;
    // A level count of 0 asks D3DX for the whole mipmap chain. Only level 0 is loaded from the
    // image; the rest comes from the filter step.
    if (FAILED(D3DXCreateTexture(_poDevice, uiWidth, uiHeight, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &poTexture)) || !poTexture)
        return nullptr;
    IDirect3DSurface9 *poTop = nullptr;
    const RECT oAll = {0, 0, LONG(uiWidth), LONG(uiHeight)};
    // The source rows are 4 * uiWidth bytes apart with red in the lowest byte of each pixel.
    // Loading into a DXT1 surface compresses on the way, and D3DX_FILTER_NONE keeps the pixels
    // unscaled.
    bool bOk = SUCCEEDED(poTexture->GetSurfaceLevel(0, &poTop)) && poTop &&
               SUCCEEDED(D3DXLoadSurfaceFromMemory(poTop, nullptr, nullptr, _poImage->GetPixels(), D3DFMT_A8B8G8R8, 4 * uiWidth,
                                                   nullptr, &oAll, D3DX_FILTER_NONE, 0));
    // GetSurfaceLevel adds a reference to the surface, which has to be given back whether or not
    // the load worked.
    if (poTop)
        poTop->Release();
    // The filter builds each smaller level from level 0, so it can run only after the top surface
    // has been loaded.
    bOk = bOk && SUCCEEDED(D3DXFilterTexture(poTexture, nullptr, 0, D3DX_FILTER_BOX));
    if (!bOk)
    {
        poTexture->Release();
        return nullptr;
    }
    return poTexture;
}
} // namespace

NiPixelData *IRC2_CWorld::s_fn_poGetNumberImage()
{
    // A failed read leaves the pointer null, so the next call tries the file again.
    if (!s_spNumberImage)
        s_spNumberImage = fn_spReadImage("zv_textures/cycliste/infos/numbers.tga");
    return s_spNumberImage;
}

void IRC2_CWorld::s_fn_vSetNumberImage(NiPixelData *_poImage)
{
    // Setting null here makes the next s_fn_poGetNumberImage read the file again.
    s_spNumberImage = _poImage;
}

NiPixelData *IRC2_CWorld::m_fn_spGetTextureById(i32x _iTextureId)
{
    const auto it = m_mapTextureCache.find(_iTextureId);
    if (it != m_mapTextureCache.end())
        return it->second;
    NiPixelDataPtr spImage = fn_spReadImage(fn_szGetTexturePath(_iTextureId));
    // A failed read is not entered in the map, so the same identifier is tried again the next time
    // a layer asks for it.
    if (!spImage)
        return nullptr;
    // The entry is made before returning because spImage gives up its reference when the method
    // ends, and the caller receives only a plain pointer.
    m_mapTextureCache[_iTextureId] = spImage;
    return spImage;
}

void IRC2_CWorld::m_fn_vClearTextureCache()
{
    m_mapTextureCache.clear();
}

void IRC2_CWorld::m_fn_vDrawNumber(NiPixelData *_poImage, const i32x *_a4_iRect, i32x _iNumber)
{
    IRC2_fn_bDrawNumber(m_oTextureComposition, s_fn_poGetNumberImage(), _poImage, _a4_iRect, _iNumber);
}

NiTexturePtr IRC2_CWorld::m_fn_spGetTeamJersey(NiPixelData *_poBlank, IRC2_CTeam *_poTeam, i32x _iNumber)
{
    // A team jersey is composed as rider -1, kind 0 and race 0; a null team becomes key -1.
    return m_fn_spComposeJersey(_poBlank, -1, _poTeam ? _poTeam->m_iKey : -1, _iNumber, 0, fn_riSharedTeamTextures(), 0);
}

NiTexturePtr IRC2_CWorld::m_fn_spGetCyclistJersey(NiPixelData *_poBlank, IRC2_CCyclist *_poCyclist, i32x _iNumber, i32x _iRace)
{
    if (!_poCyclist)
        return nullptr;
    IRC2_CTeam *poTeam = _poCyclist->m_poTeam;
    // A rider of jersey kind 0 takes the texture his team already has. The number and the race
    // play no part on this path, and nothing is composed.
    if (poTeam && poTeam->m_poJerseyTexture && _poCyclist->m_iJerseyKind == 0)
        return poTeam->m_poJerseyTexture;
    return m_fn_spComposeJersey(_poBlank, _poCyclist->m_iKey, poTeam ? poTeam->m_iKey : -1, _iNumber, _poCyclist->m_iJerseyKind,
                                fn_riSharedTeamTextures(), _iRace);
}

void IRC2_CWorld::m_fn_vGetJerseyIds(i32x _iRider, i32x _iTeam, i32x _iType, i32x _bShared, i32x _iRace, i32x *_a22_iIds)
{
    // Naming and painting both work from the identifiers gathered here, which is what ties a
    // jersey's name to its pixels. The caller's array must hold IRC2_NUM_JERSEY_LAYERS entries.
    DBS_CDatabase *poDatabase = RegFire0(GetClientDB);
    for (i32x i = 0; i < IRC2_NUM_JERSEY_LAYERS; ++i)
        _a22_iIds[i] = IRC2_fn_iGetJerseyLayerId(poDatabase, m_a22_oJerseyLayers[i], i, _iRider, _iTeam, _iType, _bShared, _iRace);
}

std::string IRC2_CWorld::m_fn_oGetJerseyName(i32x _iRider, i32x _iTeam, i32x _iNumber, i32x _iType, i32x _bShared, i32x _iRace)
{
    i32x a22_iIds[IRC2_NUM_JERSEY_LAYERS];
    // These are the same two steps as the naming pass of m_fn_spComposeJersey, and they must stay
    // alike for this name to match the cached one.
    m_fn_vGetJerseyIds(_iRider, _iTeam, _iType, _bShared, _iRace, a22_iIds);
    return IRC2_fn_oJerseyName(m_a22_oJerseyLayers, a22_iIds, _iNumber);
}

NiPixelDataPtr IRC2_CWorld::m_fn_spPaintJersey(NiPixelData *_poBlank, const i32x *_a22_iIds, i32x _iNumber, bool *_pbAllDrawn)
{
    // Cleared before any check, so an early return is never reported as a complete jersey.
    if (_pbAllDrawn)
        *_pbAllDrawn = false;
    if (!_poBlank || _poBlank->GetNumMipmapLevels() == 0 || !_a22_iIds)
        return nullptr;
    NiPixelDataPtr spImage = new NiPixelData(*_poBlank);
    // Each painting gets its own serial. A layer remembered as drawn under serial 6 therefore does
    // not count as drawn in image 7, even with the same identifier.
    const ui32x uiSerial = ++m_uiImageSerial;
    bool bAllDrawn = true;
    char a256_cError[256];
    for (i32x i = 0; i < IRC2_NUM_JERSEY_LAYERS; ++i)
    {
        const i32x e = _a22_iIds[i];
        // An identifier of 0 or less means the layer is not worn. It is passed over without
        // marking the jersey as incomplete.
        if (e <= 0)
            continue;
        IRC2_SJerseyLayer &roLayer = m_a22_oJerseyLayers[i];
        const i32x *a4_iRect = m_oTextureComposition.m_a22_a4_iRect[i];
        if (!(roLayer.m_bKeep && e == roLayer.m_iLastDrawn && roLayer.m_uiLastImage == uiSerial))
        {
            NiPixelData *poSource = m_fn_spGetTextureById(e);
            if (poSource && m_oTextureComposition.m_fn_iCompose(poSource, spImage, a4_iRect[0], a4_iRect[1], a4_iRect[2], a4_iRect[3],
                                                                m_oTextureComposition.m_a22_bBlend[i], 0, 0, a256_cError,
                                                                sizeof(a256_cError)) == 0)
            {
                // The layer is remembered only after m_fn_iCompose returned 0, its success value.
                roLayer.m_iLastDrawn = e;
                roLayer.m_uiLastImage = uiSerial;
            }
            else
                bAllDrawn = false;
        }
        // A layer of kind 4 also carries the rider number. It is drawn after the layer's own
        // picture, in the same rectangle, so that it ends up on top.
        if (roLayer.m_iKind == 4 && !IRC2_fn_bDrawNumber(m_oTextureComposition, s_fn_poGetNumberImage(), spImage, a4_iRect, _iNumber))
            bAllDrawn = false;
    }
    if (_pbAllDrawn)
        *_pbAllDrawn = bAllDrawn;
    return spImage;
}

NiTexturePtr IRC2_CWorld::m_fn_spComposeJersey(NiPixelData *_poBlank, i32x _iRider, i32x _iTeam, i32x _iNumber, i32x _iType,
                                               i32x _bShared, i32x _iRace)
{
    // 1. Naming pass.
    i32x a22_iIds[IRC2_NUM_JERSEY_LAYERS];
    // This one set of identifiers gives the name here and the layers in step 3.
    m_fn_vGetJerseyIds(_iRider, _iTeam, _iType, _bShared, _iRace, a22_iIds);
    const std::string oName = IRC2_fn_oJerseyName(m_a22_oJerseyLayers, a22_iIds, _iNumber);

    // 2. Cache lookup.
    NiDX9Renderer *poRenderer = fn_poGetRenderer();
    GFHardDriveCache *poCache = nullptr;
    if (poRenderer)
    {
        poCache = BlocManager::m_poHDCache;
        ZV_ASSERT(poCache != NULL, "The cache manager is not yet instantiated");
        // The pointer is tested again after the assertion: without a cache the jersey is simply
        // painted and not saved.
        if (poCache && poCache->IsCached(oName.c_str()))
        {
            IDirect3DTexture9 *poD3DTexture = nullptr;
            NiTexturePtr spCached;
            if (poCache->LoadTexture(oName.c_str(), poD3DTexture, poRenderer->GetD3DDevice()) && poD3DTexture)
            {
                spCached = poRenderer->CreateTextureFromD3D(poD3DTexture);
                poD3DTexture->Release();
            }
            if (spCached)
                return spCached;
            Log::m_fn_poPrint("[client] cached jersey %s does not load: painted again\n", oName.c_str());
            // The unreadable entry is removed so that it is not found again; a complete repaint
            // below saves a new one under the same name.
            poCache->Delete(oName.c_str());
        }
    }
    // The blank image is checked only after the cache lookup, so a cached jersey can be served
    // without one.
    if (!_poBlank || _poBlank->GetNumMipmapLevels() == 0)
    {
        Log::m_fn_poPrint("[client] no blank jersey image for %s\n", oName.c_str());
        return nullptr;
    }

    // 3. Drawing pass, into a copy of the blank image.
    bool bAllDrawn = false;
    NiPixelDataPtr spImage = m_fn_spPaintJersey(_poBlank, a22_iIds, _iNumber, &bAllDrawn);

    // 4. Conversion and caching.
    if (poRenderer)
    {
        // spImage is not null here, because m_fn_spPaintJersey refuses only a bad blank image,
        // which was ruled out above, or a null identifier array.
        IDirect3DTexture9 *poD3DTexture = fn_poMakeDxt1(poRenderer->GetD3DDevice(), spImage);
        NiTexturePtr spTexture = poD3DTexture ? poRenderer->CreateTextureFromD3D(poD3DTexture) : nullptr;
        if (spTexture)
        {
            // A jersey missing a layer is not what its name says: it is not kept.
            if (poCache && bAllDrawn)
                poCache->SaveTexture(oName.c_str(), poD3DTexture);
            else if (!bAllDrawn)
                Log::m_fn_poPrint("[client] jersey %s has undrawn layers: not cached\n", oName.c_str());
            // The local reference is released only now because SaveTexture still needs the
            // Direct3D texture.
            poD3DTexture->Release();
            return spTexture;
        }
        // The DXT1 texture was made but could not be wrapped: it is released and the uncompressed
        // image is used instead.
        if (poD3DTexture)
            poD3DTexture->Release();
    }
    // 5. Without a renderer (or when a conversion step fails) the image itself.
    return NiSourceTexture::Create(spImage, NiTexture::FormatPrefs());
}
