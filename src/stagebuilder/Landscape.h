// The terrain of one stage: a 257 x 257 height grid over the road network's box widened by
// 2000 units, its build steps (heights, sea, textures, clouds) and the queries the road cutter,
// the junction mesher and the forests make of it. Grid arrays are x-major: vertex (x, y) is
// element x * m_iNumVertsY + y. Steps live in LandscapeHeights.cpp, LandscapeSea.cpp,
// LandscapeTexture.cpp and LandscapeClouds.cpp.
#pragma once
#include "engine/main/NiNode.h"
#include "engine/main/NiPoint2.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiTexture.h"
#include "platform/Types.h"
#include "stagebuilder/NiStaticString.h"
#include <set>
#include <utility>
#include <vector>

class StageData;
class NiPixelData;
class NiLight;
class CRandomUnique;
class CQuadTreeCell;
class CSkyLight;
class TriangleWrapper;
class NiGeometry;
class NiAVObject;
class NiColorA;
class ForestController;
class ForestDesc;

enum
{
    CLIMAT_SAND = 0,
    CLIMAT_LAND,
    CLIMAT_SLOPE,
    CLIMAT_SLOPEHIGH,
    CLIMAT_BEFORESNOW,
    CLIMAT_SNOW,
    CLIMAT_MAX
};

// What the landscape keeps per vertex of the main grid; quad (x, y) is the tile whose lower
// corner is vertex (x, y).
struct QuadRecord
{
    f32x m_fRoadDistance = 3.402823466e+38f;
    f32x m_fRoadWeight = 0.0f;
    f32x m_fWeightedRoadHeight = 0.0f;
    f32x m_fSeaLevel = 0.0f;
    std::vector<NiPoint2> m_vecMainRoadPoints;
    i32x m_iClimate = 7; // 0: sea or shore
    ui8x m_ucRemoved = 0;
};

// One climate of the terrain texture; altitudes already in terrain units.
struct ClimateLayer
{
    i32x m_iIndex = 0;
    NiPointer<NiPixelData> m_spImage;
    f32x m_fWeight = 0.0f;
    f32x m_fBaseWeight = 0.0f;
    f32x m_fSlopeWeight = 0.0f;
    f32x m_fLowAltitude = 0.0f;
    f32x m_fHighAltitude = 0.0f;
    f32x m_fTransition = 0.0f;
};

// A row of trees crossing a tile: both ends and the tree count.
struct LandscapeTreeRow
{
    NiPoint3 m_kStart;
    NiPoint3 m_kEnd;
    f32x m_fCount = 0.0f;
};

class Landscape
{
public:
    typedef std::pair<i32x, i32x> tdTile;
    typedef std::set<tdTile> tdTileSet; // ordered by x, then y
    typedef std::pair<NiPoint3, NiPoint3> tdPointPair;
    // A mountain: its centre (with the target height) and its radius, in terrain units.
    typedef std::pair<NiPoint3, f32x> tdMountain;
    typedef std::vector<tdMountain> tdMountains;

    // Progress of the build: the step index of the "TaskProgress" signal among this count.
    static constexpr i32x ms_iProgressSteps = 13;
    // The stage file's octave count is kept within this bound: each octave doubles the noise
    // frequency, and past it the lattice coordinates leave the float's integer range.
    static constexpr i32x ms_iMaxNoiseOctaves = 16;

    Landscape(StageData *_poStage, i32x _bScaledCopy);
    virtual ~Landscape();
    Landscape(const Landscape &) = delete;
    Landscape &operator=(const Landscape &) = delete;

    // The XML attribute names of the climates, in climate order.
    static const char *const ms_a_szClimateNames[CLIMAT_MAX];

    // The stage file's parameters: a non-finite value keeps the current one.
    void fnSetSnowHeight(f32x _fValue);
    void fnSetStageAvgHeight(f32x _fValue);
    void fnSetNoiseScale(f32x _fValue);
    void fnSetNoisePersistance(f32x _fValue);
    // Clamped to [0, ms_iMaxNoiseOctaves].
    void fnSetNoiseOctaves(i32x _iValue);
    f32x fnGetSnowHeight() const { return m_fSnowHeight; }
    f32x fnGetStageAvgHeight() const { return m_fStageAvgHeight; }
    f32x fnGetNoiseScale() const { return m_fNoiseScale; }
    f32x fnGetNoisePersistance() const { return m_fNoisePersistance; }
    i32x fnGetNoiseOctaves() const { return m_iNoiseOctaves; }

    // A climate outside 0..CLIMAT_MAX-1 is ignored (setter) or gives "" (getter).
    void fnSetClimateTexture(i32x _iClimate, const char *_szFile);
    const char *fnGetClimateTexture(i32x _iClimate) const;

    void fnSetCacheFlags(ui32x _uiFlags) { m_uiCacheFlags = _uiFlags; }
    ui32x fnGetCacheFlags() const { return m_uiCacheFlags; }
    void fnSetKitName(const char *_szKit) { m_szKitName = _szKit ? _szKit : ""; }
    void fnSetRoadNode(NiNode *_pkNode) { m_spRoadNode = _pkNode; }
    void fnAddSeaPoint(const NiPoint3 &_rkPoint) { m_vecSeaPoints.push_back(_rkPoint); }
    // The stage's chosen sky light, which the sea and the clouds read; null without a stage
    // or before the build driver has chosen one.
    const CSkyLight *fnGetSkyLight() const;

    // ---- Grid (Landscape.cpp) ----
    void Regen_terrain(f32x _fMinX, f32x _fMinY, f32x _fMinZ, f32x _fMaxX, f32x _fMaxY, f32x _fMaxZ, f32x _fCellSize,
                       i32x _iUnused, ui16x _usResolution);
    // Keeps the node and the light named "Sun" found from its parent (or from itself).
    void fnSetSunLight(NiNode *_pkScene);
    NiPoint3 GetBoundMin() const { return NiPoint3(m_fMinX, m_fMinY, m_fMinZ); }
    NiPoint3 GetBoundMax() const { return NiPoint3(m_fMaxX, m_fMaxY, m_fMaxZ); }
    // Steps 5, 6 and 8 of the build: sea tiles, sea nodes, tile normals.
    void fnBuildJunctionsAndSea();

    // ---- Heights and normals (LandscapeHeights.cpp) ----
    f32x fnGetHeight(i32x _iX, i32x _iY) const;
    void fnSetHeight(i32x _iX, i32x _iY, f32x _fHeight);
    NiPoint2 fnWorldToLocal(f32x _fX, f32x _fY) const;
    NiPoint3 fnGetVertexPosition(i32x _iX, i32x _iY) const;
    f32x fnGetVertexHeightAt(f32x _fX, f32x _fY) const;
    f32x fnGetHeightInterpolated(f32x _fLX, f32x _fLY) const;
    NiPoint3 fnGetVertexNormal(i32x _iX, i32x _iY) const;
    void fnComputeTileNormals();
    f32x fnGetHeightByPick(const NiPoint3 &_rkPoint, NiPoint3 *_pkNormal = nullptr) const;
    void StoreMainRoadPoints(const std::vector<tdPointPair> &_rvecSamples);
    void AlignTerrain(const std::vector<NiPoint3> &_rvecPoints);
    void Deformation();
    void fnAddMountain(const NiPoint3 &_rkCentre, f32x _fRadius);

    // ---- Relief cache (LandscapeRelief.cpp) ----
    // Alignment, noise and mountains read only the grid, the road points, the relief
    // parameters and the mountains: the key is a digest of them, and an entry of the same key
    // holds what those steps would leave (heights and the quad records' road fields).
    ui64x fnGetReliefKey(const std::vector<NiPoint3> &_rvecRoadPoints, const tdMountains &_rvecMountains) const;
    // Only when the cache flags are 0. A damaged or outdated entry is deleted; one of other
    // inputs is left for its own build to replace. True when the relief was taken.
    bool fnLoadRelief(ui64x _uiKey);
    bool fnSaveRelief(ui64x _uiKey) const;

    // ---- Quads ----
    bool IsInTerrainLocal(f32x _fLX, f32x _fLY) const;
    bool fnIsQuadRemoved(i32x _iX, i32x _iY) const;
    QuadRecord *fnGetQuad(i32x _iX, i32x _iY) const;

    // ---- Sea (LandscapeSea.cpp) ----
    void fnSelectQuadsBelow(const NiPoint3 &_rkPoint, tdTileSet &_roResult, ui32x _uiMaxQuads) const;
    void fnGrowQuadSet(tdTileSet &_roSet) const;
    void fnMarkSeaQuads(const tdTileSet &_roSet, i32x _iClimate, f32x _fLevel);
    NiNodePtr fnCreateSeaGeometry(const tdTileSet &_roSet, f32x _fLevel);
    static NiStaticString s_fn_oReflectionFile(const char *_szSkyFile);

    // ---- Textures (LandscapeTexture.cpp) ----
    void fnBuildLayerTextures();
    void fnBuildColorTexture();
    NiStaticString fnGetClimateTextureName(i32x _iIndex) const;
    ClimateLayer fnCreateClimateLayer(i32x _iIndex, f32x _fBase, f32x _fSlope, f32x _fLow, f32x _fHigh, f32x _fWidth) const;
    // The heights four times finer, x-major with 4 x m_iNumTileY + 1 per row: the coarse ones
    // at multiples of 4, the others by diamond-square from a generator of seed 14.
    std::vector<f32x> fnRefineHeights() const;
    static ui32x fnSampleLayerImage(const NiPixelData *_pkImage, f32x _fU, f32x _fV);
    NiTexturePtr fnCreateTextureFromPixels(NiPixelData *_pkPixels, const char *_szCacheName);
    // The pixel of a climate mix: a-priori weights from altitude and slope, the shore, the
    // threshold; fills the layers' working weights and returns their sum (never 0).
    f32x fnComputeClimateWeights(std::vector<ClimateLayer> &_rvecClimates, f32x _fAltitude, f32x _fSlope,
                                 const QuadRecord *_poCoarse) const;

    // ---- Clouds (LandscapeClouds.cpp) ----
    void fnCreateClouds();
    void fnCreateFogEmitters(CQuadTreeCell *_poCell, CRandomUnique &_roGenerator);

    // ---- Road cuts and junction (LandscapeJunction.cpp) ----
    // Marks removed the quads a world segment crosses. The walk takes at most
    // |ex - sx| + |ey - sy| + 2 steps and refuses non-finite ends.
    void fnRemoveQuadsAlongSegment(f32x _fStartX, f32x _fStartY, f32x _fEndX, f32x _fEndY);
    // World point on a vertical or horizontal grid line.
    bool fnIsOnGridLine(f32x _fX, f32x _fY) const;
    bool fnIsQuadRemovedAt(f32x _fX, f32x _fY) const;
    void fnBuildJunctionInput();
    // Step 7: the junction geometry from the cache or from the mesher.
    void fnBuildJunction();
    void fnRetextureJunction(NiAVObject *_pkObject);
    void fnRetextureNodes(const std::set<NiAVObject *> &_rsetNodes);
    NiStaticString fnGetJunctionCacheName() const;

    // ---- Terrain geometry (LandscapeGeometry.cpp) ----
    void fnCreateGeometry();
    void fnApplyTerrainProperties(NiAVObject *_pkObject);
    void fnComputeSunColor(const NiPoint3 &_rkNormal, NiColorA &_rkColor) const;

    // ---- Forests (LandscapeForest.cpp) ----
    // Step 9: patches of trees over the free land, handed to a new forest controller under
    // the "Forests" node.
    virtual void fnPlantForests();
    // After the build: strips, groups and live trees of every kind go to the forest
    // controller, which is then finished; the lists are emptied.
    virtual void fnHandOverTrees();
    // A tree placed by the blocs ("tree::" instances): joins the live or the distant list.
    virtual void fnAddTreeInstance(const char *_szKind, const NiPoint3 &_rkPosition);
    f32x fnGetRoadDistanceOfTile(i32x _iX, i32x _iY) const;
    // Squared plane distance to the nearest main-road point of the tile's four records;
    // FLT_MAX when they hold none.
    f32x fnGetMainRoadDistance(i32x _iX, i32x _iY, const NiPoint3 &_rkPoint) const;

    StageData *m_poStage;
    NiNode *m_pScene;
    i32x m_bScaledCopy;
    f32x *m_pfHeights;
    QuadRecord *m_pData;
    f32x *m_pTileNormals;
    f32x m_fSnowHeight;
    f32x m_fStageAvgHeight;
    f32x m_fNoiseScale;
    f32x m_fNoisePersistance;
    i32x m_iNoiseOctaves;
    i32x m_iNumTileX, m_iNumTileY, m_iNumVertsX, m_iNumVertsY;
    f32x m_fMinX, m_fMinY, m_fMaxX, m_fMaxY, m_fMinZ, m_fMaxZ;
    f32x m_fTileArea;
    std::vector<NiPoint3> m_vecSeaPoints;
    i32x m_iNumBlocksX, m_iNumBlocksY;
    f32x m_fBlockSizeX, m_fBlockSizeY;
    ui16x m_usBlockSize;
    NiNodePtr m_spFogEmitterNode;
    bool m_bLayers;
    NiTexturePtr m_spColorTexture;
    NiTexturePtr m_spWeightTextureA1;
    NiTexturePtr m_spWeightTextureA2;
    NiPointer<NiLight> m_spSunLight;
    std::vector<NiPropertyPtr> m_vecTerrainProperties;
    NiStaticString m_aszClimateTextures[CLIMAT_MAX];
    ui32x m_uiCacheFlags;
    NiNodePtr m_spJunctionNode;
    TriangleWrapper *m_pTriangleWrapper;
    f32x m_fLiveTreeRoadDistance;
    NiStaticString m_szKitName;
    NiNodePtr m_spRoadNode;
    std::vector<std::vector<NiPoint3>> m_vecTreePositions;
    std::vector<std::vector<NiPoint3>> m_vecLiveTreePositions;
    std::vector<std::vector<LandscapeTreeRow>> m_vecTreeRows;
    NiPointer<ForestController> m_spForestController;
    ForestDesc *m_pForestDesc;
    // The un-grown sea tiles of each sea point, from step 5 to step 6.
    std::vector<tdTileSet> m_vecSeaTiles;

private:
    void fnFreeGrid();
    bool fnBuildTextures(bool _bLayers);
};

// Perlin's reference gradient noise in two dimensions; one set of tables for the program,
// rebuilt from the generator by every Deformation.
void fn_vInitNoise(CRandomUnique &_roGenerator);
f32x fn_NoiseAt(f32x _fX, f32x _fY);
// For tests: the permutation (514 entries) and the two-dimensional gradients (514 pairs).
const i32x *fn_piNoisePermutation();
const f32x (*fn_paNoiseGradient2())[2];

// One displaced point of the texture step's diamond-square refinement: the average of those of
// the four neighbours at distance _iHalf that lie in [0, _iSize], plus (2 r - 1) x amplitude.
void fn_vDiamondStep(f32x *_pfFine, i32x _iStride, i32x _iSize, i32x _iRow, i32x _iColumn, i32x _iHalf,
                     f32x _fAmplitude, CRandomUnique &_roGenerator);
