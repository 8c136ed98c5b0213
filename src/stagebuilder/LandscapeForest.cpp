// Forest planting: patches of free tiles filled with rows of trees or single trees (live
// ones near the main road), the trees the blocs place, and their hand-over to the forest
// controller.
#include "stagebuilder/Landscape.h"
#include "basic/Assert.h"
#include "basic/Random.h"
#include "engine/collision/NiPick.h"
#include "engine/main/NiGeometry.h"
#include "stagebuilder/ForestController.h"
#include "stagebuilder/ForestDesc.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Chooses where trees stand and collects them per tree kind before any geometry is made.
// fnPlantForests sets up the controller, sizes the three lists and fills them patch by patch from
// one random generator, so an added or dropped draw changes the trees that follow.
// fnAddTreeInstance appends to the same lists and therefore has to come after planting.
// fnHandOverTrees passes the lists to the controller and empties them, which ends the collection.
const f32x s_C_fPatchArea = 50000.0f;
// For a unit normal this refuses slopes steeper than about 37 degrees, whose cosine is 0.8.
const f32x s_C_fSteepNormalZ = 0.8f;
const f32x s_C_fRowRoadDistance = 60.0f;
const f32x s_C_fMainRoadClearance = 0.1f * 3.0f;
// Bounds two loops: patch draws in a row that gain no tile, and tree draws in a row that cover
// nothing.
const i32x s_C_iMaxFailures = 10;
const f32x s_C_fPickHeight = 100000.0f;
const f32x s_C_fPi = 3.14159265f;
// The least ground a tree counts for: a description radius near 0 would let a patch take
// trees without end before its area is covered.
const f32x s_C_fMinGroundRadius = 0.5f;

// Planting and fnAddTreeInstance both resolve the kit here, so their tree indices refer to the
// same kit; a stage kit without an entry falls back to the default.
std::string fn_oKitName(const ForestDesc &_roDesc, const char *_szStageKit)
{
    std::string oKit = _roDesc.fnGetKitNameOfStage(_szStageKit ? _szStageKit : "");
    return oKit.empty() ? _roDesc.fnGetDefaultKitName() : oKit;
}
} // namespace

f32x Landscape::fnGetRoadDistanceOfTile(i32x _iX, i32x _iY) const
{
    auto fn_fDistance = [this](i32x _iI, i32x _iJ) {
        const QuadRecord *poQuad = fnGetQuad(_iI, _iJ);
        // A corner without a record counts as infinitely far from the road.
        return poQuad ? poQuad->m_fRoadDistance : FLT_MAX;
    };
    // The larger distance on each of two opposite edges, then the smaller of those: corners 10 and
    // 80, 70 and 65 give min(80, 70) = 70. One near corner alone does not disqualify the tile.
    return std::min(std::max(fn_fDistance(_iX, _iY), fn_fDistance(_iX + 1, _iY)),
                    std::max(fn_fDistance(_iX, _iY + 1), fn_fDistance(_iX + 1, _iY + 1)));
}

f32x Landscape::fnGetMainRoadDistance(i32x _iX, i32x _iY, const NiPoint3 &_rkPoint) const
{
    // FLT_MAX, kept when no road point is found, passes the clearance test and fails the live-tree
    // test, so such a tree is a distant one.
    f32x fBest = FLT_MAX;
    static const i32x s_a4_a2_iCorner[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const i32x *piCorner : s_a4_a2_iCorner)
        if (const QuadRecord *poQuad = fnGetQuad(_iX + piCorner[0], _iY + piCorner[1]))
            for (const NiPoint2 &rkRoad : poQuad->m_vecMainRoadPoints)
            {
                const f32x dx = rkRoad.x - _rkPoint.x, dy = rkRoad.y - _rkPoint.y;
                fBest = std::min(fBest, dx * dx + dy * dy);
            }
    return fBest;
}

void Landscape::fnPlantForests()
{
    delete m_pForestDesc;
    m_pForestDesc = new ForestDesc();
    CRandomUnique oRandom;

    NiNodePtr spForests = new NiNode;
    spForests->SetName("Forests");
    if (m_pScene)
        m_pScene->AttachChild(spForests);
    // The old controller loses its camera before its reference is replaced.
    if (m_spForestController)
        m_spForestController->fnSetCamera(nullptr);
    m_spForestController = new ForestController(m_poStage);
    m_spForestController->fnSetLight(m_spSunLight);
    // The landscape's destructor compares this target with the published node to decide whether to
    // clear it.
    m_spForestController->SetTarget(spForests);

    const ForestKit *poKit = m_spForestController->fnCreateForests(*m_pForestDesc, fn_oKitName(*m_pForestDesc, m_szKitName.c_str()));
    if (!poKit)
        return;

    NiPick kPick;
    kPick.m_eHitMode = NiPick::ALL_HITS;
    kPick.m_eTestLevel = NiPick::TRIANGLES;
    kPick.m_eSpace = NiPick::WORLD_SPACE;
    // Road triangles block a tree whichever way they face.
    kPick.m_bFrontFacesOnly = false;
    if (m_spRoadNode)
    {
        // Picking works on world transforms, so they are brought up to date first. Without a road
        // node the pick root stays null and the road test is skipped.
        m_spRoadNode->Update(0.0f, true);
        kPick.m_spSceneRoot = m_spRoadNode.GetRaw();
    }
    const size_t uiKinds = poKit->m_aszTreeNames.size();
    m_vecTreePositions.assign(uiKinds, {});
    m_vecLiveTreePositions.assign(uiKinds, {});
    m_vecTreeRows.assign(uiKinds, {});
    // The lists are already sized here, so trees placed by the blocs are still accepted when
    // nothing can be planted, as on a scaled copy without quad records.
    if (!m_pData || !m_pfHeights || !m_pTileNormals || m_iNumTileX <= 0 || m_iNumTileY <= 0)
    {
        ForestController::s_fn_vSetForestsNode(spForests);
        return;
    }

    std::vector<ui8x> vecTaken(size_t(m_iNumTileX) * size_t(m_iNumTileY), 0);
    // Tile arrays use m_iNumTileY as their stride, not the vertex count that the quad records use.
    auto fn_rucTaken = [&](i32x _iX, i32x _iY) -> ui8x & { return vecTaken[size_t(_iX) * size_t(m_iNumTileY) + size_t(_iY)]; };
    // Sea and shore tiles start as taken, so no patch claims them.
    for (i32x x = 0; x < m_iNumTileX; x++)
        for (i32x y = 0; y < m_iNumTileY; y++)
            fn_rucTaken(x, y) = fnGetQuad(x, y)->m_iClimate == 0 ? 1 : 0;

    const i32x iDensity = m_poStage ? m_poStage->m_iForestDensity : -1;
    // The stage's density is a percentage and a negative one selects the kit's own: 30 on 256 x
    // 256 tiles aims at 0.3 * 65536, about 19661 tiles.
    const f32x fDensity = iDensity >= 0 ? f32x(iDensity) * 0.01f : poKit->m_fDensity;
    const f32x fTargetTiles = f32x(m_iNumTileX) * f32x(m_iNumTileY) * fDensity;
    const f32x fTileWidth = (m_fMaxX - m_fMinX) / f32x(m_iNumTileX), fTileDepth = (m_fMaxY - m_fMinY) / f32x(m_iNumTileY);
    // Tiles of area 200 give patches of up to 250. The cap comes before the cast because a float
    // too large for ui32x has no defined conversion.
    const ui32x uiPatchTiles = m_fTileArea > 0.0f ? ui32x(std::min(s_C_fPatchArea / m_fTileArea, 4.0e9f)) : 0u;
    const f32x fLiveSquared = m_fLiveTreeRoadDistance * m_fLiveTreeRoadDistance;
    static const NiPoint3 s_kDown(0.0f, 0.0f, -1.0f);

    f32x fPlanted = 0.0f;
    i32x iFailures = 0;
    while (fPlanted < fTargetTiles && iFailures < s_C_iMaxFailures)
    {
        // Counted in advance and reset only once a patch gains a tile, so each early continue
        // below is a failure.
        iFailures++;
        i32x x = oRandom.m_fn_iRandRange(0, m_iNumTileX - 1), y = oRandom.m_fn_iRandRange(0, m_iNumTileY - 1);
        // The first free tile from (x, y) on, row after row.
        while (x < m_iNumTileX && fn_rucTaken(x, y))
            if (++y >= m_iNumTileY)
                x++, y = 0;
        // The search does not wrap round: a draw behind the last free tile fails even if earlier
        // tiles are free.
        if (x >= m_iNumTileX)
            continue;

        const f32x fHeight = fnGetHeight(x, y);
        const ForestClimate *poClimate = nullptr;
        // The first climate whose upper limit reaches the height wins, so the kit's order matters:
        // with limits 100 and 300, height 150 takes the second. Ground above the last limit gets
        // no trees.
        for (const ForestClimate &roClimate : poKit->m_aoClimates)
            if (roClimate.m_fAltitudeMax >= fHeight)
            {
                poClimate = &roClimate;
                break;
            }
        if (!poClimate || poClimate->m_aiTreeIndices.empty())
            continue;

        tdTileSet oPatch;
        NiPoint3 kStart = fnGetVertexPosition(x, y);
        // With this start height no finite terrain height lies above the point, which leaves the
        // tile count as the limit of the selection.
        kStart.z = FLT_MAX;
        fnSelectQuadsBelow(kStart, oPatch, uiPatchTiles);
        std::vector<tdTile> vecTiles;
        for (const tdTile &roTile : oPatch)
        {
            if (roTile.first < 0 || roTile.second < 0 || roTile.first >= m_iNumTileX || roTile.second >= m_iNumTileY)
                continue;
            ui8x &rucTaken = fn_rucTaken(roTile.first, roTile.second);
            const f32x fNormalZ = m_pTileNormals[(size_t(roTile.first) * size_t(m_iNumTileY) + size_t(roTile.second)) * 3 + 2];
            // Written as a negation so that a NaN normal is refused as well.
            if (rucTaken || !(fNormalZ >= s_C_fSteepNormalZ))
                continue;
            rucTaken = 1;
            vecTiles.push_back(roTile);
        }
        // Counted before a tree kind is known: tiles of a patch that ends up without trees still
        // use up the target and stay taken.
        fPlanted += f32x(vecTiles.size());
        if (vecTiles.empty())
            continue;
        iFailures = 0;

        const f32x r = oRandom.m_fn_fRand01();
        i32x iTree = -1;
        // Cumulative proportions: with 0.5 and 1.0, a draw of 0.7 skips the first and takes the
        // second. If rounding leaves the last one below the draw, the first kind is used.
        for (size_t k = 0; k < poClimate->m_afCumulProportions.size() && k < poClimate->m_aiTreeIndices.size(); k++)
            if (r < poClimate->m_afCumulProportions[k])
            {
                iTree = poClimate->m_aiTreeIndices[k];
                break;
            }
        if (iTree < 0)
        {
            ZV_ASSERT(0, "Pb de rates");
            iTree = poClimate->m_aiTreeIndices[0];
        }
        TreeKind *poKind = m_spForestController->fnGetKind(iTree);
        if (!poKind || poKind->m_vecInstances.empty() || size_t(iTree) >= uiKinds)
            continue;
        f32x fWidth, fDepth, fTreeHeight;
        poKind->m_vecInstances[0]->fnGetSize(fWidth, fDepth, fTreeHeight);
        // Half the larger side of the tree's footprint, used for the spacing in rows and the
        // distance from the road.
        const f32x R = 0.5f * std::max(fWidth, fDepth);
        f32x c = poKind->m_fRadius;
        if (!(c >= s_C_fMinGroundRadius))
            c = s_C_fMinGroundRadius;
        const f32x fTreeArea = c * c * s_C_fPi;

        const f32x A = f32x(vecTiles.size()) * m_fTileArea;
        f32x fCovered = 0.0f;
        i32x iMisses = 0;
        // A patch is full when the ground counted for its trees reaches its area; ten misses in a
        // row end it earlier.
        while (A > 0.0f && fCovered < A && iMisses < s_C_iMaxFailures)
        {
            iMisses++;
            const tdTile &roTile = vecTiles[size_t(oRandom.m_fn_iRandRange(0, i32x(vecTiles.size()) - 1))];
            const i32x tx = roTile.first, ty = roTile.second;
            // Where the road cut removed the quad the height grid does not serve as ground, so
            // such tiles get no rows and take their height from a pick.
            const bool bOnGrid = fnGetQuad(tx, ty) && !fnIsQuadRemoved(tx, ty);
            if (vecTiles.size() >= 4 && fnGetRoadDistanceOfTile(tx, ty) >= s_C_fRowRoadDistance && bOnGrid)
            {
                // The row joins two opposite tile edges: d = 0 runs from (tx, ty + r1) to (tx + 1,
                // ty + r2), d = 1 does the same along y.
                const i32x d = oRandom.m_fn_iRandRange(0, 1), e = 1 - d;
                const f32x r1 = oRandom.m_fn_fRand01(), r2 = oRandom.m_fn_fRand01();
                for (i32x i = 0; i < 4; i++)
                    oRandom.m_fn_fRand01();
                const NiPoint2 p1(f32x(tx) + f32x(d) * r1, f32x(ty) + f32x(e) * r1);
                const NiPoint2 p2(f32x(tx + e) + f32x(d) * r2, f32x(ty + d) + f32x(e) * r2);
                const NiPoint3 kWorld1(m_fMinX + p1.x * fTileWidth, m_fMinY + p1.y * fTileDepth, fnGetHeightInterpolated(p1.x, p1.y));
                const NiPoint3 kWorld2(m_fMinX + p2.x * fTileWidth, m_fMinY + p2.y * fTileDepth, fnGetHeightInterpolated(p2.x, p2.y));
                const f32x fLength = (kWorld2 - kWorld1).Length();
                // Trees stand one footprint apart, rounded to the nearest count: length 20 with R
                // = 2 gives floor(5.5) = 5.
                const f32x n = R > 0.0f ? std::floor(fLength / (2.0f * R) + 0.5f) : 0.0f;
                m_vecTreeRows[size_t(iTree)].push_back({kWorld1, kWorld2, n});
                // A row too short for one tree covers nothing: it counts as a miss, or a
                // patch of such rows would never end.
                if (n > 0.0f)
                {
                    iMisses = 0;
                    fCovered += n * fTreeArea;
                }
                continue;
            }

            const f32x r1 = oRandom.m_fn_fRand01(), r2 = oRandom.m_fn_fRand01();
            NiPoint3 kPosition = fnGetVertexPosition(tx, ty) + NiPoint3(r1 * fTileWidth, r2 * fTileDepth, 0.0f);
            if (kPick.m_spSceneRoot)
            {
                kPick.ClearResults();
                bool bOnRoad = false;
                // A vertical ray from far above: any geometry it hits under the road node rejects
                // the position.
                if (kPick.PickObjects(NiPoint3(kPosition.x, kPosition.y, s_C_fPickHeight), s_kDown))
                    for (ui32x h = 0; h < kPick.m_kRecords.GetSize() && !bOnRoad; h++)
                    {
                        const NiPick::HitRecord *pkHit = kPick.m_kRecords.GetAt(h);
                        bOnRoad = pkHit && NiIsKindOf<NiGeometry>(pkHit->m_spHitObject.GetRaw());
                    }
                if (bOnRoad)
                    continue;
            }
            const f32x m = fnGetMainRoadDistance(tx, ty, kPosition);
            // Both sides are squared: a half-width of 2 needs 2.3 units, so m must reach 5.29.
            if (m < (R + s_C_fMainRoadClearance) * (R + s_C_fMainRoadClearance))
                continue;
            if (!bOnGrid)
            {
                kPosition.z = fnGetHeightByPick(kPosition);
                // FLT_MAX means the pick found no ground, and the draw stays a miss.
                if (kPosition.z == FLT_MAX)
                    continue;
            }
            else
                kPosition.z = fnGetHeightInterpolated(f32x(tx) + r1, f32x(ty) + r2);
            iMisses = 0;
            (m < fLiveSquared ? m_vecLiveTreePositions : m_vecTreePositions)[size_t(iTree)].push_back(kPosition);
            fCovered += fTreeArea;
        }
    }
    // Published once planting is done; the destructor withdraws the same node.
    ForestController::s_fn_vSetForestsNode(spForests);
}

void Landscape::fnAddTreeInstance(const char *_szKind, const NiPoint3 &_rkPosition)
{
    const i32x iSwitch = fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Forests);
    if (iSwitch == 0 || !m_pForestDesc || !_szKind)
        return;
    const ForestKit *poKit = m_pForestDesc->fnGetKit(fn_oKitName(*m_pForestDesc, m_szKitName.c_str()));
    if (!poKit)
        return;
    const i32x iKind = poKit->fnGetTreeIndex(_szKind);
    if (iKind < 0)
        return;
    // Above 1 the tree is live whatever its distance from the road, unlike in planting.
    std::vector<std::vector<NiPoint3>> &rvecList = iSwitch > 1 ? m_vecLiveTreePositions : m_vecTreePositions;
    // Planting that stopped before the lists were sized (a tree that did not load) leaves
    // nothing to add to.
    if (size_t(iKind) < rvecList.size())
        rvecList[size_t(iKind)].push_back(_rkPosition);
}

void Landscape::fnHandOverTrees()
{
    if (m_spForestController)
    {
        ForestController &roController = *m_spForestController;
        // The list index is the tree kind. Rows, distant groups and live trees all have to be
        // handed over before fnFinishForests.
        for (size_t k = 0; k < m_vecTreeRows.size(); k++)
            roController.fnCreateStrips(m_vecTreeRows[k], i32x(k));
        for (size_t k = 0; k < m_vecTreePositions.size(); k++)
            roController.fnCreateTreeGroups(m_vecTreePositions[k], i32x(k));
        for (size_t k = 0; k < m_vecLiveTreePositions.size(); k++)
            roController.fnCreateLiveTreeGroup(m_vecLiveTreePositions[k], i32x(k));
        roController.fnFinishForests();
    }
    // Emptied even without a controller; a later fnAddTreeInstance then finds no list for its kind
    // and drops the tree.
    m_vecTreeRows.clear();
    m_vecTreePositions.clear();
    m_vecLiveTreePositions.clear();
}
