// A synthetic stage for whole landscape builds (tests and the benchmark): a ring road with a
// straight road crossing it, building footprints beside the roads, a junction, a mountain and
// a sea constraint, built in the order of the stage build driver with forests off.
#pragma once
#include "basic/RegSignal.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/StageRoadCut.h"
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace SyntheticLandscape
{

inline std::vector<RoadCutGeometry> fn_vecRoads()
{
    std::vector<RoadCutGeometry> vecRoads(2);
    // The ring: 96 cross-sections, 12 wide, radius 800 around the origin, at height 120.
    RoadCutSegment oRing;
    for (i32x i = 0; i <= 96; ++i)
    {
        f32x a = f32x(i % 96) * 6.2831853f / 96.0f, c = std::cos(a), s = std::sin(a);
        oRing.m_vecCrossSections.push_back(
            EdgePair{NiPoint3(806.0f * c, 806.0f * s, 120.0f), NiPoint3(794.0f * c, 794.0f * s, 120.0f)});
    }
    for (const EdgePair &roPair : oRing.m_vecCrossSections)
        oRing.m_vecOutline.emplace_back(roPair.m_kLeft, roPair.m_kRight);
    // Houses outside the ring.
    for (i32x k = 0; k < 6; ++k)
    {
        f32x a = f32x(k) * 1.0471976f + 0.3f, c = std::cos(a), s = std::sin(a);
        NiPoint3 kCentre(840.0f * c, 840.0f * s, 120.0f), kU(c * 10.0f, s * 10.0f, 0.0f), kV(-s * 14.0f, c * 14.0f, 0.0f);
        for (const NiPoint3 &rkCorner : {kCentre - kU - kV, kCentre + kU - kV, kCentre + kU + kV, kCentre - kU + kV})
            oRing.m_vecFootprints.push_back(rkCorner);
    }
    vecRoads[0].m_vecSegments.push_back(oRing);

    // The straight road, 10 wide along x, crossing the ring twice.
    RoadCutSegment oStraight;
    for (i32x i = 0; i <= 60; ++i)
    {
        f32x x = -1200.0f + 40.0f * f32x(i);
        oStraight.m_vecCrossSections.push_back(EdgePair{NiPoint3(x, 5.0f, 120.0f), NiPoint3(x, -5.0f, 120.0f)});
        oStraight.m_vecOutline.emplace_back(NiPoint3(x, 5.0f, 120.0f), NiPoint3(x, -5.0f, 120.0f));
    }
    vecRoads[1].m_vecSegments.push_back(oStraight);
    RoadCutJunction oJunction;
    oJunction.m_kPosition = NiPoint3(800.0f, 0.0f, 120.0f);
    oJunction.m_kDirection = NiPoint3(1.0f, 0.0f, 0.0f);
    oJunction.m_iMode = 2;
    oJunction.m_iType = 1;
    oJunction.m_a2_vecCrossSections[0] = {EdgePair{NiPoint3(780, 12, 120), NiPoint3(780, -12, 120)},
                                          EdgePair{NiPoint3(820, 12, 120), NiPoint3(820, -12, 120)}};
    vecRoads[1].m_vecJunctions.push_back(oJunction);
    return vecRoads;
}

// Runs the build into _pkScene (whose parent holds the "Sun"); _fnStep is called after each
// step with its label.
inline std::unique_ptr<Landscape> fn_poBuild(NiNode *_pkScene, ui32x _uiCacheFlags,
                                             const std::function<void(const char *)> &_fnStep = nullptr)
{
    auto fn_vStep = [&](const char *_szLabel) {
        if (_fnStep)
            _fnStep(_szLabel);
    };
    const std::vector<RoadCutGeometry> vecRoads = fn_vecRoads();
    std::vector<const RoadCutGeometry *> vecRoadPointers;
    for (const RoadCutGeometry &roRoad : vecRoads)
        vecRoadPointers.push_back(&roRoad);

    RegFire5(TaskProgress, 0, Landscape::ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Init");
    auto poLandscape = std::make_unique<Landscape>(nullptr, 0);
    poLandscape->fnSetCacheFlags(_uiCacheFlags);
    poLandscape->fnSetSunLight(_pkScene);
    std::vector<NiPoint3> vecPoints;
    fnCollectRoadPoints(vecRoadPointers, vecPoints);
    NiPoint3 kMin(FLT_MAX, FLT_MAX, FLT_MAX), kMax(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const NiPoint3 &rkPoint : vecPoints)
    {
        kMin = NiPoint3(std::min(kMin.x, rkPoint.x), std::min(kMin.y, rkPoint.y), std::min(kMin.z, rkPoint.z));
        kMax = NiPoint3(std::max(kMax.x, rkPoint.x), std::max(kMax.y, rkPoint.y), std::max(kMax.z, rkPoint.z));
    }
    kMin.x -= 2000.0f, kMin.y -= 2000.0f, kMax.x += 2000.0f, kMax.y += 2000.0f;
    poLandscape->Regen_terrain(kMin.x, kMin.y, kMin.z, kMax.x, kMax.y, kMax.z, 25.0f, 150, 0);
    fn_vStep("Regen_terrain");

    // The route: the straight road's edges every 2 units.
    std::vector<Landscape::tdPointPair> vecSamples;
    for (f32x x = -1200.0f; x <= 1200.0f; x += 2.0f)
        vecSamples.emplace_back(NiPoint3(x, 5.0f, 120.0f), NiPoint3(x, -5.0f, 120.0f));
    poLandscape->StoreMainRoadPoints(vecSamples);
    std::vector<NiPoint3> vecRoadPoints;
    for (const RoadCutGeometry &roRoad : vecRoads)
        for (const RoadCutSegment &roSegment : roRoad.m_vecSegments)
            for (const EdgePair &roPair : roSegment.m_vecCrossSections)
                vecRoadPoints.push_back(roPair.m_kLeft), vecRoadPoints.push_back(roPair.m_kRight);
    poLandscape->AlignTerrain(vecRoadPoints);
    fn_vStep("AlignTerrain");
    poLandscape->Deformation();
    fn_vStep("Deformation");

    RegFire5(TaskProgress, 4, Landscape::ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Mountains_sea");
    poLandscape->fnAddMountain(NiPoint3(-1500.0f, 1500.0f, 1400.0f * 0.1f * 2.0f), 6000.0f * 0.1f);
    // A bay in the corner: its level a little above the ground there.
    const NiPoint2 kBay = poLandscape->fnWorldToLocal(1900.0f, -1900.0f);
    poLandscape->fnAddSeaPoint(NiPoint3(1900.0f, -1900.0f, poLandscape->fnGetHeightInterpolated(kBay.x, kBay.y) + 25.0f));
    fnCutRoadsIntoTerrain(*poLandscape, vecRoadPointers, vecPoints, kMin, kMax);
    fn_vStep("Mountains_sea and road cut");

    poLandscape->fnBuildJunctionsAndSea();
    fn_vStep("Sea, junction and normals");
    poLandscape->fnCreateGeometry();
    fn_vStep("Texture, clouds and geometry");
    return poLandscape;
}

// The stage scene: a root holding the sun and the landscape's node.
struct Scene
{
    Scene()
    {
        m_spRoot = new NiNode;
        NiDirectionalLight *pkSun = new NiDirectionalLight;
        pkSun->SetName("Sun");
        pkSun->SetAmbientColor(NiColor(0.3f, 0.3f, 0.3f));
        pkSun->SetDiffuseColor(NiColor(0.7f, 0.7f, 0.6f));
        pkSun->SetRotate(NiMatrix3(NiPoint3(0.6f, 0.0f, -0.8f), NiPoint3(0.8f, 0.0f, 0.6f), NiPoint3(0.0f, -1.0f, 0.0f)));
        m_spRoot->AttachChild(pkSun);
        m_spStage = new NiNode;
        m_spStage->SetName("stage");
        m_spRoot->AttachChild(m_spStage);
        m_spRoot->Update(0.0f, true);
    }
    NiNodePtr m_spRoot;
    NiNodePtr m_spStage;
};

}
