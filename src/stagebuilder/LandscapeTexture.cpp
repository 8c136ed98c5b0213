// Terrain textures: six climates weighed by altitude and slope over a four times finer copy of
// the grid, darkened under the trees, compressed to DXT1 once and kept in the hard-drive cache.
#include "stagebuilder/Landscape.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "engine/main/NiPictureConverter.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiSourceTexture.h"
#include "gameframework/GFHardDriveCache.h"
#include "platform/Plat_Path.h"
#include "platform/d3d9/D3DX9.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{

// A channel from 0..255, truncated; an undefined value (a height field of NaNs or a pixel of
// no climate weight) is black, not an undefined conversion.
ui8x s_fn_ucChannel(f32x _f)
{
    // The cap comes before the conversion, so 300 gives 255 and 12.9 gives 12.
    return _f > 0.0f ? ui8x(std::min(_f, 255.0f)) : 0;
}

// Null when the current renderer is not the Direct3D 9 one, so callers test the result.
NiDX9Renderer *s_fn_poRenderer()
{
    return NiDynamicCast<NiDX9Renderer>(NiRenderer::GetRenderer());
}

// A null device is the signal by which the callers skip the cache and fall back to a plain engine
// texture.
IDirect3DDevice9 *s_fn_poDevice()
{
    NiDX9Renderer *poRenderer = s_fn_poRenderer();
    return poRenderer ? poRenderer->GetD3DDevice() : nullptr;
}

// The renderer's wrapping of a Direct3D texture made outside the engine.
NiTexturePtr s_fn_spWrap(IDirect3DTexture9 *_poTexture)
{
    NiDX9Renderer *poRenderer = s_fn_poRenderer();
    if (!_poTexture || !poRenderer)
        return nullptr;
    // The smart pointer frees the wrapper if attaching the Direct3D texture fails. The callers
    // release their own reference to the texture afterwards, so the wrapper data must hold one
    // itself.
    NiPointer<NiDX9Direct3DTexture> spTexture = NiDX9Direct3DTexture::Create(poRenderer);
    if (!NiDX9Direct3DTextureData::Create(spTexture, poRenderer, _poTexture))
        return nullptr;
    return NiTexturePtr(spTexture.GetRaw());
}

// Signature, stage name and suffix together form the key, so a change in any of them leads to
// another entry.
std::string s_fn_oCacheName(const char *_szSuffix)
{
    return std::string(fn_GetCacheSignature().c_str()) + fn_oGetCurrentStageName().c_str() + _szSuffix;
}

// A cached texture is used only when it is what this build would make: one DXT1 level of
// the fine grid's size. Anything else was written by another build or damaged.
bool s_fn_bFits(IDirect3DTexture9 *_poTexture, ui32x _uiWidth, ui32x _uiHeight)
{
    D3DSURFACE_DESC oDesc = {};
    // The null test and the description call come first, because the fields compared after them
    // are filled by that call.
    return _poTexture && SUCCEEDED(_poTexture->GetLevelDesc(0, &oDesc)) && oDesc.Format == D3DFMT_DXT1 &&
           oDesc.Width == _uiWidth && oDesc.Height == _uiHeight;
}

// An entry of one level (as earlier builds wrote it) makes every load filter and compress the
// rest of the mip chain again. The loaded texture, chain and all, goes back under the same name
// once: later loads copy the very same levels from the file.
void s_fn_vKeepChain(GFHardDriveCache *_poCache, const std::string &_roName, IDirect3DTexture9 *_poTexture)
{
    size_t uiChain = 0;
    for (ui32x l = 0; l < _poTexture->GetLevelCount(); ++l)
    {
        D3DSURFACE_DESC oDesc = {};
        // The size sum below holds for DXT1 only, so a chain with any other format is left as it
        // is in the cache.
        if (FAILED(_poTexture->GetLevelDesc(l, &oDesc)) || oDesc.Format != D3DFMT_DXT1)
            return;
        // DXT1 stores each 4 x 4 block in 8 bytes, and a level smaller than a block still takes a
        // whole one. A 256 x 256 level takes 64 * 64 * 8 = 32768 bytes, a 2 x 2 level takes 8.
        uiChain += size_t(std::max(1u, (oDesc.Width + 3) / 4)) * std::max(1u, (oDesc.Height + 3) / 4) * 8;
    }
    // An entry recorded as smaller than the chain cannot hold all its levels. For 256 x 256 the
    // whole chain is 43704 bytes against 32768 for the first level. Once the full chain is stored,
    // this test fails and nothing is rewritten.
    const auto itEntry = _poCache->GetEntries().find(_roName);
    if (_poTexture->GetLevelCount() > 1 && itEntry != _poCache->GetEntries().end() && itEntry->second.m_uiSize < uiChain)
        _poCache->SaveTexture(_roName.c_str(), _poTexture);
}

// The build draws its one compressed level; the entry gets the whole mip chain filtered from
// it, so that no cached load filters and compresses the smaller levels again. Saved as it is
// when the chain cannot be made.
void s_fn_vSaveWithChain(GFHardDriveCache *_poCache, const char *_szName, IDirect3DDevice9 *_poDevice,
                         IDirect3DTexture9 *_poLevel)
{
    D3DSURFACE_DESC oDesc = {};
    IDirect3DTexture9 *poChain = nullptr;
    // A level count of 0 asks D3DX for the full chain down to 1 x 1. If only one level results
    // there is nothing to filter, and the original is saved instead.
    bool bChain = SUCCEEDED(_poLevel->GetLevelDesc(0, &oDesc)) && oDesc.Format == D3DFMT_DXT1 &&
                  SUCCEEDED(D3DXCreateTexture(_poDevice, oDesc.Width, oDesc.Height, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED,
                                              &poChain)) &&
                  poChain->GetLevelCount() > 1;
    if (bChain)
    {
        D3DLOCKED_RECT oFrom = {}, oTo = {};
        // The locks are nested so that each one is undone only if it succeeded, whatever happens
        // to the other.
        bChain = SUCCEEDED(_poLevel->LockRect(0, &oFrom, nullptr, D3DLOCK_READONLY));
        if (bChain)
        {
            bChain = SUCCEEDED(poChain->LockRect(0, &oTo, nullptr, 0));
            if (bChain)
            {
                // Rows of 4 x 4 blocks, 8 bytes each.
                const size_t uiRow = size_t(std::max(1u, (oDesc.Width + 3) / 4)) * 8;
                // The copy goes row by row because the two locked textures may have different
                // pitches; only the block data of a row is copied.
                for (ui32x y = 0; y < std::max(1u, (oDesc.Height + 3) / 4); ++y)
                    std::memcpy(static_cast<ui8x *>(oTo.pBits) + size_t(y) * size_t(oTo.Pitch),
                                static_cast<const ui8x *>(oFrom.pBits) + size_t(y) * size_t(oFrom.Pitch), uiRow);
                poChain->UnlockRect(0);
            }
            _poLevel->UnlockRect(0);
        }
        // Filtering reads level 0 and writes the smaller levels, so it must follow the copy and
        // the unlocking.
        bChain = bChain && SUCCEEDED(D3DXFilterTexture(poChain, nullptr, 0, D3DX_DEFAULT));
    }
    _poCache->SaveTexture(_szName, bChain ? poChain : _poLevel);
    // The chain may exist even when a later step failed, so its release depends on the pointer and
    // not on bChain.
    if (poChain)
        poChain->Release();
}

// Loads the named entries; all of them or none. True when every one loaded, fits and wraps.
bool s_fn_bLoadCached(const std::vector<std::string> &_rvecNames, const char *_szStageFile, ui32x _uiSize,
                      std::vector<NiTexturePtr> &_rvecTextures)
{
    GFHardDriveCache *poCache = BlocManager::m_poHDCache;
    IDirect3DDevice9 *poDevice = s_fn_poDevice();
    if (!poCache || !poDevice)
        return false;
    // Holds one reference for each loaded texture. They are released at the end on every path,
    // also when a later name was not found.
    std::vector<IDirect3DTexture9 *> vecLoaded;
    bool bAll = true;
    for (const std::string &roName : _rvecNames)
    {
        IDirect3DTexture9 *poTexture = nullptr;
        if (!poCache->LoadTexture(roName.c_str(), poTexture, poDevice, _szStageFile))
        {
            // A missing entry only ends the loading. Entries are deleted further down, and only
            // when all were found but one did not fit or wrap.
            bAll = false;
            break;
        }
        vecLoaded.push_back(poTexture);
    }
    bool bUsed = false;
    if (bAll)
    {
        Log::m_fn_poPrintLine("* using landscape texture cache");
        bUsed = true;
        for (IDirect3DTexture9 *poTexture : vecLoaded)
        {
            // The fine grid is square whenever the cache is used, so one size serves for width and
            // height.
            NiTexturePtr spTexture = s_fn_bFits(poTexture, _uiSize, _uiSize) ? s_fn_spWrap(poTexture) : nullptr;
            if (!spTexture)
            {
                bUsed = false;
                break;
            }
            _rvecTextures.push_back(spTexture);
        }
        if (!bUsed)
        {
            // The caller must not see a partial result. All the names are deleted, even those that
            // fit, so that textures used together are built together again.
            _rvecTextures.clear();
            for (const std::string &roName : _rvecNames)
                poCache->Delete(roName.c_str());
        }
        else
            for (size_t i = 0; i < vecLoaded.size(); ++i)
                s_fn_vKeepChain(poCache, _rvecNames[i], vecLoaded[i]);
    }
    // Drops the references from loading; textures in use live on through their wrappers.
    for (IDirect3DTexture9 *poTexture : vecLoaded)
        poTexture->Release();
    return bUsed;
}

// Expects four bytes per pixel and rows without padding. In an image 8 pixels wide, pixel (3, 2)
// starts at byte (2 * 8 + 3) * 4 = 76.
ui8x *s_fn_pucPixel(NiPixelData *_pkImage, ui32x _uiX, ui32x _uiY)
{
    return _pkImage->GetPixels() + (size_t(_uiY) * _pkImage->GetWidth() + _uiX) * 4;
}

}

// ---- Diamond-square refinement ----

void fn_vDiamondStep(f32x *_pfFine, i32x _iStride, i32x _iSize, i32x _iRow, i32x _iColumn, i32x _iHalf,
                     f32x _fAmplitude, CRandomUnique &_roGenerator)
{
    // Row and column steps to the four neighbours, which lie half a spacing away along the axes.
    static const i32x s_a2_iOffset[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    f32x fSum = 0.0f;
    i32x iCount = 0;
    for (const auto &a_iOffset : s_a2_iOffset)
    {
        i32x r = _iRow + a_iOffset[0] * _iHalf, c = _iColumn + a_iOffset[1] * _iHalf;
        // Neighbours outside the refined square are left out of both sum and count, so a point on
        // an edge averages three values instead of four.
        if (r < 0 || c < 0 || r > _iSize || c > _iSize)
            continue;
        fSum += _pfFine[size_t(r) * size_t(_iStride) + size_t(c)];
        ++iCount;
    }
    f32x fAverage = iCount ? fSum / f32x(iCount) : 0.0f;
    // The random term is spread evenly around zero, between minus and plus _fAmplitude. Each call
    // draws one number, so the order of calls decides which point gets which offset.
    _pfFine[size_t(_iRow) * size_t(_iStride) + size_t(_iColumn)] =
        fAverage + (2.0f * _roGenerator.m_fn_fRand01() - 1.0f) * _fAmplitude;
}

// ---- Climates ----

NiStaticString Landscape::fnGetClimateTextureName(i32x _iIndex) const
{
    // The index is used on two tables below, so one out of range gets an empty name instead of a
    // read past their ends.
    if (_iIndex < 0 || _iIndex >= CLIMAT_MAX)
        return NiStaticString();
    std::string oPath = std::string(fn_GetBasePath().c_str()) + "ZV_Stages/textures/" + m_aszClimateTextures[_iIndex].c_str();
    // Opening the file is only a test of its existence. The stage's own texture name wins when the
    // file is there; otherwise the default for the same climate is returned.
    if (FILE *pFile = Plat_fn_pfOpen(oPath.c_str(), "rb"))
    {
        std::fclose(pFile);
        return m_aszClimateTextures[_iIndex];
    }
    return NiStaticString(CStageConstant::m_a6_szDefaultTerrainTexture[_iIndex]);
}

// Packs one climate's parameters with its image. The weight is not set here:
// fnComputeClimateWeights recalculates it for each pixel.
ClimateLayer Landscape::fnCreateClimateLayer(i32x _iIndex, f32x _fBase, f32x _fSlope, f32x _fLow, f32x _fHigh,
                                             f32x _fWidth) const
{
    ClimateLayer oLayer;
    oLayer.m_iIndex = _iIndex;
    oLayer.m_fBaseWeight = _fBase;
    oLayer.m_fSlopeWeight = _fSlope;
    // The three altitude values are all scaled by 0.1 * 2 = 0.2, so a transition passed as 250
    // becomes 50. The weights are not scaled.
    oLayer.m_fLowAltitude = _fLow * 0.1f * 2.0f;
    oLayer.m_fHighAltitude = _fHigh * 0.1f * 2.0f;
    oLayer.m_fTransition = _fWidth * 0.1f * 2.0f;
    if (NiPictureConverter *pkConverter = NiPictureConverter::GetPictureConverter())
    {
        std::string oPath = std::string(fn_GetBasePath().c_str()) + "ZV_Stages/textures/" +
                            fnGetClimateTextureName(_iIndex).c_str();
        // The image stays unset without a converter. fnSampleLayerImage answers 0 for a null
        // image, so such a layer adds black in proportion to its weight.
        oLayer.m_spImage = pkConverter->ReadPicture(oPath.c_str(), nullptr);
    }
    return oLayer;
}

// Takes the nearest pixel without filtering and packs its bytes with the first channel lowest. A
// missing image, a position outside it or an unsupported format gives 0.
ui32x Landscape::fnSampleLayerImage(const NiPixelData *_pkImage, f32x _fU, f32x _fV)
{
    if (!_pkImage || !_pkImage->GetPixels())
        return 0;
    // fmod keeps the fraction, which repeats the image: u = 2.25 on a width of 256 gives 0.25 *
    // 256 = 64. A negative coordinate keeps its sign and is refused below.
    f32x fX = std::fmod(_fU, 1.0f) * f32x(_pkImage->GetWidth()), fY = std::fmod(_fV, 1.0f) * f32x(_pkImage->GetHeight());
    // NaN fails these comparisons too. The conversion to unsigned further down is only defined for
    // values that pass them.
    bool bInside = fX >= 0.0f && fY >= 0.0f && fX < f32x(_pkImage->GetWidth()) && fY < f32x(_pkImage->GetHeight());
    ZV_ASSERT(bInside, "iX >= 0 && iX < pixelData_->GetWidth() && iY >= 0 && iY < pixelData_->GetHeight()");
    if (!bInside)
        return 0;
    ui32x uiX = ui32x(fX), uiY = ui32x(fY);
    const ui8x *puc = _pkImage->GetPixels() + (size_t(uiY) * _pkImage->GetWidth() + uiX) * _pkImage->GetPixelStride();
    const NiPixelLayout &rkFormat = _pkImage->GetPixelFormat();
    // With three bytes per pixel the top byte of the result stays 0.
    if (rkFormat.GetFormat() == NiPixelLayout::FORMAT_RGB && rkFormat.GetBitsPerPixel() == 24)
        return ui32x(puc[0]) | ui32x(puc[1]) << 8 | ui32x(puc[2]) << 16;
    if (rkFormat.GetFormat() == NiPixelLayout::FORMAT_RGBA && rkFormat.GetBitsPerPixel() == 32)
        return ui32x(puc[0]) | ui32x(puc[1]) << 8 | ui32x(puc[2]) << 16 | ui32x(puc[3]) << 24;
    ZV_ASSERT(0, "0");
    return 0;
}

// Leaves a weight in each layer and returns their sum, by which the caller divides. The sum is
// replaced by 1 when it is 0, so the division is defined.
f32x Landscape::fnComputeClimateWeights(std::vector<ClimateLayer> &_rvecClimates, f32x _fAltitude, f32x _fSlope,
                                        const QuadRecord *_poCoarse) const
{
    for (ClimateLayer &roLayer : _rvecClimates)
    {
        f32x fLow = roLayer.m_fLowAltitude, fHigh = roLayer.m_fHighAltitude, fWidth = roLayer.m_fTransition;
        f32x fBand;
        // The band is a trapezoid over altitude. With low 100, high 200 and width 50 it is 0 at
        // 50, 0.5 at 75, 1 at 150, 0.5 at 225 and 0 again from 250. With a width of 0 neither
        // branch that divides can be reached.
        if (_fAltitude <= fLow - fWidth)
            fBand = 0.0f;
        else if (_fAltitude < fLow)
            fBand = 1.0f - (fLow - _fAltitude) / fWidth;
        else if (_fAltitude < fHigh)
            fBand = 1.0f;
        else if (_fAltitude < fHigh + fWidth)
            fBand = (fHigh + fWidth - _fAltitude) / fWidth;
        else
            fBand = 0.0f;
        // Inside its band a climate weighs base + slope * slope weight, cut off at 0. A negative
        // slope weight thus removes a climate from steep ground, and a negative base keeps it off
        // flat ground.
        roLayer.m_fWeight = std::max(0.0f, fBand * roLayer.m_fBaseWeight + _fSlope * (fBand * roLayer.m_fSlopeWeight));
    }
    if (_poCoarse && _poCoarse->m_iClimate == 0 && !_rvecClimates.empty())
    {
        // The sand layer is created with all altitudes 0, which makes its band 0 everywhere. Its
        // weight therefore comes only from this block, on quads whose m_iClimate is 0.
        ClimateLayer &roSand = _rvecClimates[CLIMAT_SAND];
        // At or below sea level sand outweighs the rest so far that the cut below removes them.
        // Above it the weight falls with height, 0.5 at 2 units up. Taking equality here keeps the
        // division away from zero.
        if (_fAltitude <= _poCoarse->m_fSeaLevel)
            roSand.m_fWeight = 10000.0f;
        else
            roSand.m_fWeight += 1.0f / (_fAltitude - _poCoarse->m_fSeaLevel);
    }
    // The largest weight must be known before any is cut, hence two passes.
    f32x fLargest = -100.0f;
    for (const ClimateLayer &roLayer : _rvecClimates)
        fLargest = std::max(fLargest, roLayer.m_fWeight);
    f32x fSum = 0.0f;
    for (ClimateLayer &roLayer : _rvecClimates)
    {
        // Minor climates are dropped to keep the mix clear: of 1.0, 0.4 and 0.2 the last becomes
        // 0, and the sum is 1.4.
        if (roLayer.m_fWeight < 0.3f * fLargest)
            roLayer.m_fWeight = 0.0f;
        fSum += roLayer.m_fWeight;
    }
    // Where no climate applies, CLIMAT_BEFORESNOW takes the whole pixel. The size test protects
    // the index.
    if (_rvecClimates.size() > CLIMAT_BEFORESNOW && fSum == 0.0f)
    {
        _rvecClimates[CLIMAT_BEFORESNOW].m_fWeight = 1.0f;
        fSum = 1.0f;
    }
    return fSum == 0.0f ? 1.0f : fSum;
}

// ---- Textures ----

std::vector<f32x> Landscape::fnRefineHeights() const
{
    // Four fine tiles per coarse tile, plus one closing vertex per direction. The array runs along
    // y first: vertex (x, y) is at x * iStride + y.
    const i32x iFineX = 4 * m_iNumTileX, iFineY = 4 * m_iNumTileY, iStride = iFineY + 1;
    std::vector<f32x> vecFine(size_t(iFineX + 1) * size_t(iStride), 0.0f);
    // The array returned here already has its full size and holds zeros.
    if (!m_pfHeights || m_iNumTileX <= 0 || m_iNumTileY <= 0)
        return vecFine;
    // Coarse vertices land on every fourth fine one, so (2, 3) goes to (8, 12). The refinement
    // fills the gaps between them.
    for (i32x x = 0; x < m_iNumVertsX; ++x)
        for (i32x y = 0; y < m_iNumVertsY; ++y)
            vecFine[size_t(4 * x) * size_t(iStride) + size_t(4 * y)] = fnGetHeight(x, y);

    // One level per power of two between the tile count and the fine size, coarsest first.
    i32x iLevels = i32x(std::lround(std::log(f32x(m_iNumTileX)) / std::log(2.0f))) + 2;
    // With 64 x 64 tiles there are 6 + 2 = 8 levels and a size of 256, the whole fine grid. The
    // minimum keeps the refined square inside the array in both directions.
    i32x iSize = std::min({i32x(1) << std::clamp(iLevels, 0, 20), iFineX, iFineY});
    CRandomUnique oGenerator(14);
    f32x fAmplitude = 1.0f;
    f32x *pfFine = vecFine.data();
    auto fn_rf = [&](i32x x, i32x y) -> f32x & { return pfFine[size_t(x) * size_t(iStride) + size_t(y)]; };
    // Starts at the spacing of the known heights, since coarser levels need no filling. For 64
    // tiles that is 256 / 64 = 4, giving one pass at 4 and one at 2.
    for (i32x s = iSize / m_iNumTileX; s >= 2; s /= 2)
    {
        i32x h = s / 2;
        // All the square centres come first, because the diamond step below averages centres from
        // the squares on both sides of a point.
        for (i32x x = 0; x < iSize; x += s)
            for (i32x y = 0; y < iSize; y += s)
                fn_rf(x + h, y + h) = (fn_rf(x, y) + fn_rf(x + s, y) + fn_rf(x, y + s) + fn_rf(x + s, y + s)) / 4.0f +
                                      (2.0f * oGenerator.m_fn_fRand01() - 1.0f) * fAmplitude;
        // The edge midpoints are staggered from row to row. With s = 4 and h = 2, row 0 starts at
        // column 2 and row 2 at column 0, so corners and centres are not overwritten.
        for (i32x r = 0; r <= iSize; r += h)
            for (i32x c = (r + h) % s; c <= iSize; c += s)
                fn_vDiamondStep(pfFine, iStride, iSize, r, c, h, fAmplitude, oGenerator);
        // Smaller spacings get smaller offsets: up to 1 in the first pass and 0.55 in the second.
        fAmplitude *= 0.55f;
    }
    return vecFine;
}

void Landscape::fnBuildLayerTextures()
{
    fnBuildTextures(true);
}

void Landscape::fnBuildColorTexture()
{
    fnBuildTextures(false);
}

// Tries the cache, and otherwise refines the heights, fills a finer landscape with them, marks the
// trees and works out each pixel. With _bLayers the result is two images holding three climate
// weights each, without it one blended colour image. False means that there was no terrain or no
// pixel memory.
bool Landscape::fnBuildTextures(bool _bLayers)
{
    if (!m_pfHeights || m_iNumTileX <= 0 || m_iNumTileY <= 0)
        return false;
    const ui32x uiFineX = ui32x(m_iNumTileX) * 4, uiFineY = ui32x(m_iNumTileY) * 4;
    std::vector<std::string> vecNames;
    if (_bLayers)
        vecNames = {s_fn_oCacheName(".LandscapeTextureA1.dds"), s_fn_oCacheName(".LandscapeTextureA2.dds")};
    else
        vecNames = {s_fn_oCacheName(".LandscapeTexture.dds")};

    // 1. The cache.
    if (m_uiCacheFlags == 0 && s_fn_poDevice() && uiFineX == uiFineY)
    {
        // Reached only with no cache flag set and a square grid, as the cached textures are
        // checked against a single size.
        std::vector<NiTexturePtr> vecCached;
        if (s_fn_bLoadCached(vecNames, m_poStage ? m_poStage->m_szFileName.c_str() : nullptr, uiFineX, vecCached))
        {
            if (_bLayers)
            {
                m_spWeightTextureA1 = vecCached[0];
                m_spWeightTextureA2 = vecCached[1];
            }
            else
                m_spColorTexture = vecCached[0];
            return true;
        }
    }

    // 2, 3. The refined heights.
    const i32x iFineX = i32x(uiFineX), iFineY = i32x(uiFineY), iStride = iFineY + 1;
    std::vector<f32x> vecFine = fnRefineHeights();

    // 4. The scaled copy.
    Landscape oScaled(m_poStage, 1);
    oScaled.fnSetSunLight(m_pScene);
    oScaled.Regen_terrain(m_fMinX, m_fMinY, m_fMinZ, m_fMaxX, m_fMaxY, m_fMaxZ, 17.0f, 10, ui16x(4 * m_iNumTileX));
    // The copy is given only the tile count along x, so both its own vertex counts and those of
    // the array limit the loops.
    for (i32x x = 0; x < oScaled.m_iNumVertsX && x <= iFineX; ++x)
        for (i32x y = 0; y < oScaled.m_iNumVertsY && y <= iFineY; ++y)
            oScaled.fnSetHeight(x, y, vecFine[size_t(x) * size_t(iStride) + size_t(y)]);
    // The normals depend on the neighbouring heights, so they are computed once all heights are
    // set and before the pixel loop reads them.
    oScaled.fnComputeTileNormals();

    // 5. The images.
    const ui32x uiWidth = ui32x(oScaled.m_iNumTileX), uiHeight = ui32x(oScaled.m_iNumTileY);
    std::vector<NiPixelDataPtr> vecImages;
    for (size_t i = 0; i < vecNames.size(); ++i)
    {
        NiPixelDataPtr spImage = new NiPixelData(uiWidth, uiHeight, NiPixelLayout::RGBA32, 1);
        if (!spImage->GetPixels())
            return false;
        // Zero in byte 0 means that no tree was marked there, so the images must start cleared.
        std::memset(spImage->GetPixels(), 0, spImage->GetSizeInBytes());
        vecImages.push_back(spImage);
    }
    // The marks share memory with the first output image. Each pixel's mark must be read before
    // that pixel is written.
    NiPixelData *pkMarks = vecImages[0];

    // 6. Tree marks in byte 0.
    auto fn_vMark = [&](const NiPoint3 &_rkPoint) {
        // Converting an infinite or NaN position to a pixel index would be undefined.
        if (!std::isfinite(_rkPoint.x) || !std::isfinite(_rkPoint.y))
            return;
        NiPoint2 kLocal = oScaled.fnWorldToLocal(_rkPoint.x, _rkPoint.y);
        bool bInside = oScaled.IsInTerrainLocal(kLocal.x, kLocal.y);
        ZV_ASSERT(bInside, " Ecriture à l'extérieur de la texture pas bien!!!!");
        // A point on the copy's upper edge maps one pixel past the image.
        if (!bInside || kLocal.x >= f32x(uiWidth) || kLocal.y >= f32x(uiHeight))
            return;
        ui8x *puc = s_fn_pucPixel(pkMarks, ui32x(kLocal.x), ui32x(kLocal.y));
        // Repeated marks on a pixel go 0, 50, 100, 130 and then stay at 130, so trees take away at
        // most about half of the brightness.
        puc[0] = puc[0] < 81 ? ui8x(puc[0] + 50) : 130;
    };
    for (size_t k = 0; k < m_vecTreePositions.size(); ++k)
    {
        for (const NiPoint3 &rkPoint : m_vecTreePositions[k])
            fn_vMark(rkPoint);
        if (k < m_vecLiveTreePositions.size())
            for (const NiPoint3 &rkPoint : m_vecLiveTreePositions[k])
                fn_vMark(rkPoint);
        if (k < m_vecTreeRows.size())
            for (const LandscapeTreeRow &roRow : m_vecTreeRows[k])
            {
                // Written as negated comparisons so that a NaN count is skipped too. The upper
                // limit bounds the loop and the conversion to an integer.
                if (!(roRow.m_fCount > 0.0f) || !(roRow.m_fCount < 1.0e6f))
                    continue;
                i32x iCount = i32x(std::ceil(roRow.m_fCount));
                for (i32x j = 0; j < iCount; ++j)
                {
                    // Places the marks in the middle of equal parts of the row: a count of 4 gives
                    // 0.125, 0.375, 0.625 and 0.875.
                    f32x t = (f32x(j) + 0.5f) / roRow.m_fCount;
                    fn_vMark(roRow.m_kStart + (roRow.m_kEnd - roRow.m_kStart) * t);
                }
            }
    }

    // 7. The climates.
    f32x S = m_fSnowHeight;
    // The order must follow the CLIMAT_ indices, because fnComputeClimateWeights picks layers by
    // them. It also decides the output channel: the first three go to texture A1, the last three
    // to A2.
    std::vector<ClimateLayer> vecClimates = {
        fnCreateClimateLayer(CLIMAT_SAND, 0.0f, -100.0f, 0.0f, 0.0f, 0.0f),
        fnCreateClimateLayer(CLIMAT_LAND, 1.5f, -2000.0f, -1000.0f, S - 500.0f, 250.0f),
        fnCreateClimateLayer(CLIMAT_SLOPE, 0.3f, 30.0f, 0.0f, S, 500.0f),
        fnCreateClimateLayer(CLIMAT_SLOPEHIGH, -0.4f, 200.0f, 0.0f, 10000.0f, 500.0f),
        fnCreateClimateLayer(CLIMAT_BEFORESNOW, 1.0f, 0.0f, S - 150.0f, 10000.0f, 150.0f),
        fnCreateClimateLayer(CLIMAT_SNOW, 1.5f, -25.0f, S + 150.0f, 10000.0f, 200.0f)};
    ZV_ASSERT(CLIMAT_MAX == vecClimates.size(), "CLIMAT_MAX == climats.size()");
    CRandomUnique oJitter;

    // 8. Every pixel.
    f32x fExtentX = m_fMaxX - m_fMinX, fExtentY = m_fMaxY - m_fMinY;
    for (ui32x y = 0; y < uiHeight; ++y)
        for (ui32x x = 0; x < uiWidth; ++x)
        {
            i32x ix = i32x(x), iy = i32x(y);
            // The mean of the tile's four corners, shifted at random by up to 10 units either way,
            // which roughens the borders between climates.
            f32x fAltitude = oJitter.m_fn_fRandRange(-10.0f, 10.0f) +
                             (oScaled.fnGetHeight(ix, iy) + oScaled.fnGetHeight(ix, iy + 1) +
                              oScaled.fnGetHeight(ix + 1, iy) + oScaled.fnGetHeight(ix + 1, iy + 1)) / 4.0f;
            f32x fNz = oScaled.m_pTileNormals[(size_t(x) * uiHeight + y) * 3 + 2];
            // The fourth power keeps gentle ground near 0. A normal z of 0.8 gives 0.2^4 = 0.0016:
            // land, at 1.5 - 2000 * 0.0016, is cut to 0 while slope rises to 0.348 inside its
            // band.
            f32x fSlope = (1.0f - fNz) * (1.0f - fNz) * (1.0f - fNz) * (1.0f - fNz);
            // Four fine pixels share one coarse quad per direction, so pixel 7 asks quad 1.
            f32x fSum = fnComputeClimateWeights(vecClimates, fAltitude, fSlope, fnGetQuad(ix / 4, iy / 4));

            ui8x *pucMark = s_fn_pucPixel(pkMarks, x, y);
            // Copied out because the writes below replace this byte.
            ui8x t = pucMark[0];
            // Tree shade is carried by the weights themselves: a mark of 50 makes the six channels
            // add up to about 205 instead of 255.
            f32x P = t == 0 ? 255.0f : (1.0f - f32x(t) / 255.0f) * 255.0f;
            if (_bLayers)
            {
                for (ui32x uiImage = 0; uiImage < 2; ++uiImage)
                {
                    ui8x *puc = s_fn_pucPixel(vecImages[uiImage], x, y);
                    for (ui32x c = 0; c < 3; ++c)
                        puc[c] = s_fn_ucChannel(P * vecClimates[uiImage * 3 + c].m_fWeight / fSum);
                    puc[3] = 0;
                }
                continue;
            }
            f32x a_fSum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // The factor 0.002 repeats a climate image every 500 world units, whatever the size of
            // the terrain.
            f32x fU = fExtentX * f32x(x) / f32x(uiWidth) * 0.002f, fV = fExtentY * f32x(y) / f32x(uiHeight) * 0.002f;
            for (const ClimateLayer &roLayer : vecClimates)
            {
                if (roLayer.m_fWeight == 0.0f)
                    continue;
                ui32x uiColour = fnSampleLayerImage(roLayer.m_spImage, fU, fV);
                for (ui32x c = 0; c < 4; ++c)
                    a_fSum[c] += f32x((uiColour >> (8 * c)) & 0xFF) * roLayer.m_fWeight;
            }
            for (ui32x c = 0; c < 3; ++c)
            {
                f32x f = a_fSum[c] / fSum;
                // The same darkening as in the layer images: a mark of 130 leaves about 49 percent
                // of the colour.
                if (t != 0)
                    f *= 1.0f - f32x(t) / 255.0f;
                pucMark[c] = s_fn_ucChannel(f);
            }
            pucMark[3] = 255;
        }

    // 9. The textures.
    if (_bLayers)
    {
        m_spWeightTextureA1 = fnCreateTextureFromPixels(vecImages[0], vecNames[0].c_str());
        m_spWeightTextureA2 = fnCreateTextureFromPixels(vecImages[1], vecNames[1].c_str());
    }
    else
        m_spColorTexture = fnCreateTextureFromPixels(vecImages[0], vecNames[0].c_str());
    return true;
}

// Compresses the image to DXT1 through Direct3D and caches it. Without a device, or when a step
// fails, the engine makes a texture straight from the pixels and nothing is cached.
NiTexturePtr Landscape::fnCreateTextureFromPixels(NiPixelData *_pkPixels, const char *_szCacheName)
{
    if (!_pkPixels)
        return nullptr;
    if (IDirect3DDevice9 *poDevice = s_fn_poDevice())
    {
        ui32x uiWidth = _pkPixels->GetWidth(), uiHeight = _pkPixels->GetHeight();
        IDirect3DTexture9 *poTexture = nullptr;
        bool bLoaded = false;
        if (SUCCEEDED(D3DXCreateTexture(poDevice, uiWidth, uiHeight, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &poTexture)))
        {
            IDirect3DSurface9 *poSurface = nullptr;
            if (SUCCEEDED(poTexture->GetSurfaceLevel(0, &poSurface)))
            {
                RECT oSource = {0, 0, LONG(uiWidth), LONG(uiHeight)};
                // On a little-endian machine X8B8G8R8 matches the byte order red, green, blue,
                // unused in which the pixels were written. Source and target have the same size,
                // so no filter is needed.
                bLoaded = SUCCEEDED(D3DXLoadSurfaceFromMemory(poSurface, nullptr, nullptr, _pkPixels->GetPixels(),
                                                              D3DFMT_X8B8G8R8, uiWidth * _pkPixels->GetPixelStride(),
                                                              nullptr, &oSource, D3DX_FILTER_NONE, 0));
                poSurface->Release();
            }
        }
        NiTexturePtr spTexture = bLoaded ? s_fn_spWrap(poTexture) : nullptr;
        if (spTexture)
        {
            if (BlocManager::m_poHDCache && _szCacheName)
                s_fn_vSaveWithChain(BlocManager::m_poHDCache, _szCacheName, poDevice, poTexture);
            // Clears bit 0 only after a texture was made, so a failed build keeps the flag and the
            // next one skips the cache again.
            m_uiCacheFlags &= ~1u;
        }
        if (poTexture)
            poTexture->Release();
        if (spTexture)
            return spTexture;
    }
    return NiTexturePtr(NiSourceTexture::Create(_pkPixels));
}
