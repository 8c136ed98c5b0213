// The landscape's construction, its parameters, the grid set-up and the build steps that
// follow the road cut (sea tiles, sea nodes, tile normals).
#include "stagebuilder/Landscape.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiShader.h"
#include "stagebuilder/ForestController.h"
#include "stagebuilder/ForestDesc.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/TriangleWrapper.h"
#include <algorithm>
#include <cmath>

// Prepares the shared state that the other terrain steps read and write. fnSetSunLight has to
// supply the scene node first, then Regen_terrain derives the grid dimensions from the box and
// allocates heights and quad records. Once the roads have marked their quads,
// fnBuildJunctionsAndSea runs steps 5 to 8 in a fixed order and ends with the tile normals that
// forest planting needs. The setters keep out values that would spoil later arithmetic.
const char *const Landscape::ms_a_szClimateNames[CLIMAT_MAX] = {
    "CLIMAT_SAND", "CLIMAT_LAND", "CLIMAT_SLOPE", "CLIMAT_SLOPEHIGH", "CLIMAT_BEFORESNOW", "CLIMAT_SNOW"};

namespace
{
bool s_fn_bLayersAvailable()
{
    // Asked once, by the constructor, and kept in m_bLayers; a missing factory or shader gives
    // false.
    NiShaderFactory *pkFactory = NiShaderFactory::GetInstance();
    return pkFactory && pkFactory->RetrieveShader("LandscapeLayers", 0, false) != nullptr;
}
}

// Allocates no grid: the pointers stay null until Regen_terrain, so destroying or querying a
// landscape that was never generated still works.
Landscape::Landscape(StageData *_poStage, i32x _bScaledCopy)
    : m_poStage(_poStage), m_pScene(nullptr), m_bScaledCopy(_bScaledCopy), m_pfHeights(nullptr), m_pData(nullptr),
      m_pTileNormals(nullptr), m_fSnowHeight(2000.0f), m_fStageAvgHeight(800.0f), m_fNoiseScale(2000.0f),
      m_fNoisePersistance(0.5f), m_iNoiseOctaves(8), m_iNumTileX(0), m_iNumTileY(0), m_iNumVertsX(0), m_iNumVertsY(0),
      m_fMinX(0.0f), m_fMinY(0.0f), m_fMaxX(0.0f), m_fMaxY(0.0f), m_fMinZ(0.0f), m_fMaxZ(0.0f), m_fTileArea(0.0f),
      m_iNumBlocksX(0), m_iNumBlocksY(0), m_fBlockSizeX(0.0f), m_fBlockSizeY(0.0f), m_usBlockSize(64),
      m_bLayers(s_fn_bLayersAvailable()), m_uiCacheFlags(0), m_pTriangleWrapper(nullptr), m_fLiveTreeRoadDistance(0.0f),
      m_pForestDesc(nullptr)
{
    for (i32x i = 0; i < CLIMAT_MAX; ++i)
        m_aszClimateTextures[i] = CStageConstant::m_a6_szDefaultTerrainTexture[i];
}

Landscape::~Landscape()
{
    fnFreeGrid();
    if (m_spForestController)
    {
        // The race client finds the controller through the "Forests" node; it goes with us.
        if (ForestController::s_fn_pkGetForestsNode() == m_spForestController->GetTarget())
            ForestController::s_fn_vSetForestsNode(nullptr);
        // The controller is reference counted and may outlive this object, so its camera is
        // detached before the reference is dropped.
        m_spForestController->fnSetCamera(nullptr);
        m_spForestController = nullptr;
    }
    delete m_pForestDesc;
    m_pForestDesc = nullptr;
}

// The pointers are reset because Regen_terrain calls this too and does not reallocate all of them:
// normals, and the quad records of a scaled copy, would otherwise dangle.
void Landscape::fnFreeGrid()
{
    delete[] m_pfHeights;
    delete[] m_pData;
    delete[] m_pTileNormals;
    delete m_pTriangleWrapper;
    m_pTriangleWrapper = nullptr;
    m_pfHeights = nullptr;
    m_pData = nullptr;
    m_pTileNormals = nullptr;
}

void Landscape::fnSetSnowHeight(f32x _fValue)
{
    // A NaN here would make both comparisons of the cloud height band false, and no cloud would
    // appear.
    if (std::isfinite(_fValue))
        m_fSnowHeight = _fValue;
}

void Landscape::fnSetStageAvgHeight(f32x _fValue)
{
    if (std::isfinite(_fValue))
        m_fStageAvgHeight = _fValue;
}

void Landscape::fnSetNoiseScale(f32x _fValue)
{
    if (std::isfinite(_fValue))
        m_fNoiseScale = _fValue;
}

void Landscape::fnSetNoisePersistance(f32x _fValue)
{
    if (std::isfinite(_fValue))
        m_fNoisePersistance = _fValue;
}

void Landscape::fnSetNoiseOctaves(i32x _iValue)
{
    m_iNoiseOctaves = std::clamp(_iValue, 0, ms_iMaxNoiseOctaves);
}

void Landscape::fnSetClimateTexture(i32x _iClimate, const char *_szFile)
{
    if (_iClimate >= 0 && _iClimate < CLIMAT_MAX)
        m_aszClimateTextures[_iClimate] = _szFile ? _szFile : "";
}

const char *Landscape::fnGetClimateTexture(i32x _iClimate) const
{
    return _iClimate >= 0 && _iClimate < CLIMAT_MAX ? m_aszClimateTextures[_iClimate].c_str() : "";
}

// The cell size and the integer after it are ignored. Resolution 0 means 256 tiles in blocks of
// 64: (256 + 63) / 64 = 4 blocks and 257 vertices a side.
void Landscape::Regen_terrain(f32x _fMinX, f32x _fMinY, f32x _fMinZ, f32x _fMaxX, f32x _fMaxY, f32x _fMaxZ, f32x,
                              i32x, ui16x _usResolution)
{
    if (_usResolution == 0)
        RegFire5(TaskProgress, 1, ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Regen_terrain");
    m_fMinX = _fMinX;
    m_fMinY = _fMinY;
    m_fMinZ = _fMinZ;
    m_fMaxX = _fMaxX;
    m_fMaxY = _fMaxY;
    m_fMaxZ = _fMaxZ;
    m_usBlockSize = 64;
    i32x iResolution = 256;
    if (_usResolution != 0)
    {
        // The block takes the full resolution, so the grid is one block: 100 gives 100 tiles and
        // 101 vertices a side.
        iResolution = _usResolution;
        m_usBlockSize = _usResolution;
    }
    i32x iBlocks = std::max(1, (iResolution + m_usBlockSize - 1) / m_usBlockSize);
    m_iNumBlocksX = m_iNumBlocksY = iBlocks;
    m_iNumTileX = m_iNumTileY = m_usBlockSize * iBlocks;
    m_iNumVertsX = m_iNumTileX + 1;
    m_iNumVertsY = m_iNumTileY + 1;
    m_fBlockSizeX = (m_fMaxX - m_fMinX) / f32x(iBlocks);
    m_fBlockSizeY = (m_fMaxY - m_fMinY) / f32x(iBlocks);
    // Area of one tile: a box of 5120 x 2560 over 256 x 256 tiles gives 2560 * 20 / 256 = 200.
    m_fTileArea = (m_fMaxY - m_fMinY) * ((m_fMaxX - m_fMinX) / f32x(m_iNumTileX)) / f32x(m_iNumTileY);

    fnFreeGrid();
    // Widened before multiplying: resolution 65535 gives 65536 vertices a side, whose product does
    // not fit i32x.
    size_t uiVerts = size_t(m_iNumVertsX) * size_t(m_iNumVertsY);
    ZV_ASSERT(uiVerts != 0, "m_iNumVertsX*m_iNumVertsY");
    // Heights start at 0: Deformation blends the previous height in wherever no road reached.
    m_pfHeights = new f32x[uiVerts]();
    // A scaled copy has heights but no records, so fnGetQuad gives null for it.
    if (!m_bScaledCopy)
        m_pData = new QuadRecord[uiVerts];
    m_pTriangleWrapper = new TriangleWrapper(this);
    ZV_ASSERT(m_pScene, "m_pScene");

    // With 0 the squared limit in fnPlantForests is 0 and no distance is below it, so planting
    // makes no live trees.
    m_fLiveTreeRoadDistance = fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Forests) > 1 ? 15.0f : 0.0f;
}

void Landscape::fnSetSunLight(NiNode *_pkScene)
{
    // A plain pointer without a reference: the caller keeps the node alive.
    m_pScene = _pkScene;
    m_spSunLight = nullptr;
    if (!_pkScene)
        return;
    // Starting at the parent also finds a light that is a sibling of the scene node.
    NiAVObject *pkFrom = _pkScene->GetParent() ? static_cast<NiAVObject *>(_pkScene->GetParent()) : _pkScene;
    m_spSunLight = NiDynamicCast<NiLight>(pkFrom->FindByName("Sun"));
}

QuadRecord *Landscape::fnGetQuad(i32x _iX, i32x _iY) const
{
    // The bounds count vertices, not tiles: with 256 tiles, index 256 is still valid.
    if (!m_pData || _iX < 0 || _iY < 0 || _iX >= m_iNumVertsX || _iY >= m_iNumVertsY)
        return nullptr;
    // With 257 vertices a side, (2, 3) is element 2 * 257 + 3 = 517.
    return &m_pData[size_t(_iX) * size_t(m_iNumVertsY) + size_t(_iY)];
}

bool Landscape::IsInTerrainLocal(f32x _fLX, f32x _fLY) const
{
    if (!std::isfinite(_fLX) || !std::isfinite(_fLY))
        return false;
    // Floor rather than a cast: -0.5 becomes -1 and is refused, where truncation would give 0 and
    // accept it.
    f32x fX = std::floor(_fLX), fY = std::floor(_fLY);
    return fX >= 0.0f && fY >= 0.0f && fX < f32x(m_iNumVertsX) && fY < f32x(m_iNumVertsY);
}

bool Landscape::fnIsQuadRemoved(i32x _iX, i32x _iY) const
{
    const QuadRecord *poQuad = fnGetQuad(_iX, _iY);
    // A quad without a record counts as not removed, so callers that need a real quad must test
    // fnGetQuad as well.
    return poQuad && poQuad->m_ucRemoved != 0;
}

void Landscape::fnBuildJunctionsAndSea()
{
    RegFire5(TaskProgress, 5, ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Sea_creation");
    m_vecSeaTiles.clear();
    for (const NiPoint3 &rkPoint : m_vecSeaPoints)
    {
        tdTileSet oSet;
        fnSelectQuadsBelow(rkPoint, oSet, 0xFFFFFFFFu);
        // The grown copy only marks records, so the shore ring gets climate 0 too; the water
        // surface is built from the un-grown set.
        tdTileSet oGrown = oSet;
        fnGrowQuadSet(oGrown);
        fnMarkSeaQuads(oGrown, 0, rkPoint.z);
        // One set is stored per sea point, even an empty one, because the next loop pairs both
        // lists by index.
        m_vecSeaTiles.push_back(std::move(oSet));
    }

    RegFire5(TaskProgress, 6, ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Sea_geom");
    for (size_t i = 0; i < m_vecSeaPoints.size(); ++i)
    {
        NiNodePtr spSea = fnCreateSeaGeometry(m_vecSeaTiles[i], m_vecSeaPoints[i].z);
        if (spSea && m_pScene)
            m_pScene->AttachChild(spSea);
    }
    m_vecSeaTiles.clear();

    fnBuildJunction();

    RegFire5(TaskProgress, 8, ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Normals");
    // fnPlantForests plants nothing while the normals are null, so this has to run before it.
    fnComputeTileNormals();
}

const CSkyLight *Landscape::fnGetSkyLight() const
{
    return m_poStage ? m_poStage->m_poSkyLight : nullptr;
}
