// Seas: the flood fill of the tiles below a sea level, the shore marks for the sand climate,
// the raised sea bottom and the "Sea" nodes (alpha by depth, bump map, sky reflection).
#include "stagebuilder/Landscape.h"
#include "basic/Assert.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/SkyLights.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>

namespace
{
// Finds the tiles lying under a water level, records the sea on their quads and builds the surface
// that covers them. A flood fill collects a tile set, which can be widened by one ring, used to
// mark climate and sea level, or turned into a node of flat quads. Tile sets are the link between
// these methods, and they read the same height grid. Building the geometry also raises deep
// terrain under the water, so a fill or a depth reading made afterwards sees the changed heights.
const ui32x s_uiTilesPerShape = 8192;
}

// Spreads from the tile under the point while corners lie strictly below its height. _roResult
// doubles as the visited set, so tiles already in it are not crossed and count towards the limit.
// A result as large as _uiMaxQuads may be a fill that was cut short.
void Landscape::fnSelectQuadsBelow(const NiPoint3 &_rkPoint, tdTileSet &_roResult, ui32x _uiMaxQuads) const
{
    if (!m_pfHeights || _uiMaxQuads == 0)
        return;
    NiPoint2 kLocal = fnWorldToLocal(_rkPoint.x, _rkPoint.y);
    std::deque<tdTile> oQueue;
    oQueue.emplace_back(i32x(kLocal.x), i32x(kLocal.y));
    f32x fLevel = _rkPoint.z;
    while (!oQueue.empty())
    {
        tdTile oTile = oQueue.front();
        oQueue.pop_front();
        i32x f = oTile.first, e = oTile.second;
        // A tile can be queued by several neighbours; the repeats are dropped here, along with
        // positions off the grid.
        if (f < 0 || e < 0 || f + 1 >= m_iNumTileX || e + 1 >= m_iNumTileY || _roResult.count(oTile))
            continue;
        // A is the corner at (f, e), B the next one along x, C the next one along y and D the
        // opposite one. One wet corner is enough to take the tile in.
        bool A = fnGetHeight(f, e) < fLevel, B = fnGetHeight(f + 1, e) < fLevel;
        bool C = fnGetHeight(f, e + 1) < fLevel, D = fnGetHeight(f + 1, e + 1) < fLevel;
        if (!A && !B && !C && !D)
            continue;
        _roResult.insert(oTile);
        if (_roResult.size() >= _uiMaxQuads)
            break;
        // Water passes to a side neighbour only when both corners of the shared edge are below the
        // level, and to a diagonal neighbour through the one corner they share. With only D wet,
        // just (f + 1, e + 1) is queued.
        if (D && B)
            oQueue.emplace_back(f + 1, e);
        if (C && A)
            oQueue.emplace_back(f - 1, e);
        if (D && C)
            oQueue.emplace_back(f, e + 1);
        if (B && A)
            oQueue.emplace_back(f, e - 1);
        if (D)
            oQueue.emplace_back(f + 1, e + 1);
        if (B)
            oQueue.emplace_back(f + 1, e - 1);
        if (C)
            oQueue.emplace_back(f - 1, e + 1);
        if (A)
            oQueue.emplace_back(f - 1, e - 1);
    }
    ZV_ASSERT(_roResult.size() <= _uiMaxQuads, "result_.size() <= maxQuads_");
}

void Landscape::fnGrowQuadSet(tdTileSet &_roSet) const
{
    static const i32x s_a2_iOffset[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
    // New tiles are gathered apart, so the loop does not go on to grow tiles it has just added. A
    // single tile becomes a cross of five; diagonals are not included.
    tdTileSet oAdded;
    for (const tdTile &roTile : _roSet)
        for (const auto &a_iOffset : s_a2_iOffset)
        {
            i32x x = roTile.first + a_iOffset[0], y = roTile.second + a_iOffset[1];
            if (x >= 0 && y >= 0 && x < m_iNumVertsX && y < m_iNumVertsY)
                oAdded.emplace(x, y);
        }
    _roSet.insert(oAdded.begin(), oAdded.end());
}

// Overwrites earlier marks, so where two seas overlap the last call decides both the climate and
// the level.
void Landscape::fnMarkSeaQuads(const tdTileSet &_roSet, i32x _iClimate, f32x _fLevel)
{
    for (const tdTile &roTile : _roSet)
        if (QuadRecord *poQuad = fnGetQuad(roTile.first, roTile.second))
        {
            poQuad->m_iClimate = _iClimate;
            poQuad->m_fSeaLevel = _fLevel;
        }
}

// Cuts the last four characters, whatever they are, and adds the suffix: "Clear.dds" gives
// "Blocs/Sky/Clear_R.dds". Null counts as an empty name.
NiStaticString Landscape::s_fn_oReflectionFile(const char *_szSkyFile)
{
    size_t uiLength = _szSkyFile ? std::strlen(_szSkyFile) : 0;
    // A name shorter than its extension names no reflection.
    if (uiLength < 4)
        return NiStaticString();
    std::string oName(_szSkyFile, uiLength - 4);
    return NiStaticString((std::string("Blocs/Sky/") + oName + "_R.dds").c_str());
}

NiNodePtr Landscape::fnCreateSeaGeometry(const tdTileSet &_roSet, f32x _fLevel)
{
    // No tiles means no node and no change to the terrain, so the caller must expect null.
    if (_roSet.empty())
        return nullptr;
    NiNodePtr spSea = new NiNode;
    spSea->SetName("Sea");

    auto itTile = _roSet.begin();
    size_t uiLeft = _roSet.size();
    while (uiLeft > 0)
    {
        // Each shape takes at most 8192 tiles, or 32768 vertices, which keeps the 16-bit indices
        // in range. 20000 tiles make shapes of 8192, 8192 and 3616, with itTile running on from
        // one shape to the next.
        ui32x uiTiles = ui32x(std::min<size_t>(uiLeft, s_uiTilesPerShape));
        uiLeft -= uiTiles;
        NiPoint3 *pkVertex = new NiPoint3[uiTiles * 4];
        NiColorA *pkColor = new NiColorA[uiTiles * 4];
        NiPoint2 *pkTexture = new NiPoint2[uiTiles * 4];
        ui16x *pusIndex = new ui16x[uiTiles * 6];
        for (ui32x t = 0; t < uiTiles; ++t, ++itTile)
        {
            static const i32x s_a2_iCorner[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
            for (ui32x k = 0; k < 4; ++k)
            {
                ui32x v = t * 4 + k;
                NiPoint3 kPosition =
                    fnGetVertexPosition(itTile->first + s_a2_iCorner[k][0], itTile->second + s_a2_iCorner[k][1]);
                // The coordinates come from the position, not from the tile, so the pattern
                // continues across tiles and shapes and advances by 1 every 400 units.
                pkTexture[v] = NiPoint2(kPosition.x * 0.0025f, kPosition.y * 0.0025f);
                // Opacity grows with depth: 25 units give 0.5, and 100 or more give 1. The clamp
                // also keeps ground above the level from reaching the square root as a negative
                // number.
                f32x fAlpha = std::sqrt(std::clamp((_fLevel - kPosition.z) * 0.01f, 0.0f, 1.0f));
                pkColor[v] = NiColorA(0.0f, 0.0f, 0.0f, fAlpha);
                pkVertex[v] = NiPoint3(kPosition.x, kPosition.y, _fLevel);
            }
            ui16x i0 = ui16x(t * 4), i1 = ui16x(i0 + 1), i2 = ui16x(i0 + 2), i3 = ui16x(i0 + 3);
            ui16x *pus = pusIndex + t * 6;
            // Both triangles turn the same way in grid axes and share the diagonal between corners
            // 1 and 2.
            pus[0] = i0, pus[1] = i2, pus[2] = i1;
            pus[3] = i1, pus[4] = i2, pus[5] = i3;
        }
        NiTriShapeData *pkData = new NiTriShapeData(ui16x(uiTiles * 4), pkVertex, nullptr, pkColor, pkTexture, 1, 0,
                                                    ui16x(uiTiles * 2), pusIndex);
        pkData->SetConsistency(NiGeometryData::STATIC);
        NiTriShape *pkShape = new NiTriShape(pkData);
        pkShape->SetName("Sea geom");
        spSea->AttachChild(pkShape);
    }

    NiVertexColorProperty *pkVertexColor = new NiVertexColorProperty;
    // The vertex colours act as emissive light and are the only lighting used, so scene lights do
    // not shade the water. Their black adds no light, which leaves the alpha as the part that
    // matters.
    pkVertexColor->SetSourceMode(NiVertexColorProperty::SOURCE_EMISSIVE);
    pkVertexColor->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
    spSea->AttachProperty(pkVertexColor);
    NiAlphaProperty *pkAlpha = new NiAlphaProperty;
    // Blending by source alpha lets the bottom show through near the shore and fade out with
    // depth.
    pkAlpha->SetAlphaBlending(true);
    pkAlpha->SetSrcBlendMode(NiAlphaProperty::ALPHA_SRCALPHA);
    pkAlpha->SetDestBlendMode(NiAlphaProperty::ALPHA_INVSRCALPHA);
    pkAlpha->SetAlphaTesting(false);
    spSea->AttachProperty(pkAlpha);
    spSea->AttachProperty(new NiMaterialProperty);
    NiTexturingProperty *pkTexturing = new NiTexturingProperty;
    spSea->AttachProperty(pkTexturing);

    NiStaticString oBase = fn_GetBasePath();
    std::string oBump = std::string(oBase.c_str()) + "StageEditor/SeaBump2.tga";
    // The bump map is optional: without the file, or if the texture cannot be created, the sea is
    // built without it.
    if (Plat_fn_bFileExists(oBump.c_str()))
    {
        NiTexture::FormatPrefs kPrefs;
        kPrefs.m_ePixelLayout = NiTexture::FormatPrefs::BUMPMAP;
        kPrefs.m_eMipMapped = NiTexture::FormatPrefs::NO;
        kPrefs.m_eAlphaFmt = NiTexture::FormatPrefs::ALPHA_DEFAULT;
        if (NiSourceTexture *pkBump = NiSourceTexture::Create(oBump.c_str(), kPrefs))
        {
            NiTexturingProperty::BumpMap *pkMap = new NiTexturingProperty::BumpMap;
            pkMap->SetTexture(pkBump);
            pkMap->SetTextureIndex(1);
            pkMap->SetClampMode(NiTexturingProperty::WRAP_S_WRAP_T);
            pkMap->SetFilterMode(NiTexturingProperty::FILTER_TRILERP);
            pkMap->SetLumaScale(1.0f);
            pkMap->SetLumaOffset(0.0f);
            pkMap->SetBumpMat(0.1f, 0.0f, 0.0f, 0.1f);
            pkTexturing->SetBumpMap(pkMap);
        }
    }

    // Without a sky light the name is empty, the reflection name comes back empty too, and the
    // effect is skipped.
    NiStaticString oReflection = s_fn_oReflectionFile(fnGetSkyLight() ? fnGetSkyLight()->m_szSky.c_str() : "");
    std::string oReflectionPath = std::string(oBase.c_str()) + oReflection.c_str();
    if (oReflection.Length() && Plat_fn_bFileExists(oReflectionPath.c_str()))
        if (NiSourceTexture *pkSky = NiSourceTexture::Create(oReflectionPath.c_str()))
        {
            // The effect lives in the sea's own subtree: the node clears its effect entries
            // before it releases its children.
            NiTextureEffect *pkEffect = new NiTextureEffect;
            spSea->AttachChild(pkEffect);
            NiMatrix3 kRotation;
            // A quarter turn about Y exchanges the X and Z axes for the projection, apart from
            // sign.
            kRotation.MakeYRotation(-3.14159265f / 2.0f);
            pkEffect->SetModelProjectionMatrix(kRotation);
            pkEffect->SetEffectTexture(pkSky);
            pkEffect->AddAffectedNode(spSea);
            pkEffect->SetTextureType(NiTextureEffect::ENVIRONMENT_MAP);
            pkEffect->SetTextureCoordGen(NiTextureEffect::SPHERE_MAP);
            pkEffect->RecomputeProjection();
            pkEffect->SetTextureFilter(2);
            pkEffect->SetTextureClamp(0);
            pkEffect->SetSwitch(true);
            pkEffect->Update(0.0f);
        }

    // Done after the shapes, properties and effect are all attached, so that the geometry picks up
    // the complete state.
    spSea->RefreshProperties();
    spSea->RefreshEffects();
    spSea->Update(0.0f);

    // The bottom is raised to at most 10 units below the level. This has to come after the
    // vertices: on the raised ground the alpha could not exceed about 0.32, the square root of
    // 0.1. Corners shared by several tiles are visited again but end at the same height.
    for (const tdTile &roTile : _roSet)
        for (i32x i = 0; i < 2; ++i)
            for (i32x j = 0; j < 2; ++j)
            {
                i32x x = roTile.first + i, y = roTile.second + j;
                if (_fLevel - fnGetHeight(x, y) > 10.0f)
                    fnSetHeight(x, y, _fLevel - 10.0f);
            }
    return spSea;
}
