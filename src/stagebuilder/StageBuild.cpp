// The stage build driver: fixes the order of the whole stage build, creates and deletes what
// lives for one build only (module generators, border data, border containers, builder
// network, the roads' build data), applies the stage builder's switches, and hands each step
// to its builder. Also the road outline collection and the terrain cut fed by the roads' own
// built geometry.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/ForestController.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "stagebuilder/RoadBorderBuilder.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/RoadBorderIntersectionBuilder.h"
#include "stagebuilder/RoadBorderObjContainer.h"
#include "stagebuilder/RoadBorderObjectsField.h"
#include "stagebuilder/RoadNetwork.h"
#include "stagebuilder/RoadTextureSlots.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageRoadCut.h"
#include "stagebuilder/StageSceneWalks.h"
#include "stagebuilder/VertexColorLighting.h"
#include <cfloat>
#include <cmath>
#include <string>

namespace
{
// The run-out a stage without finish monument gets past its profile's end.
const f32x s_fRunOut = 200.0f;

// The road geometry as the terrain cut reads it: one segment per section, one junction per
// intersection (its kind as the mode, its direction code as the type).
void s_fn_vCutGeometry(const Road &_roRoad, RoadCutGeometry &_roGeometry)
{
    if (!_roRoad.m_pkRoadTemp)
        return;
    for (const RoadBuilderPtr &rspBuilder : _roRoad.m_pkRoadTemp->m_vecSectionBuilders)
    {
        if (!rspBuilder)
            continue;
        RoadCutSegment oSegment;
        oSegment.m_vecCrossSections = rspBuilder->m_vecRoadEdgeSamples;
        oSegment.m_vecFootprints = rspBuilder->m_vecFlatQuads;
        for (const EdgePair &roPair : rspBuilder->m_vecCarriagewayEdges)
            oSegment.m_vecOutline.emplace_back(roPair.m_kLeft, roPair.m_kRight);
        _roGeometry.m_vecSegments.push_back(std::move(oSegment));
    }
    for (const IntersectionPtr &rspIntersection : _roRoad.m_pkRoadTemp->m_vecIntersections)
    {
        if (!rspIntersection)
            continue;
        RoadCutJunction oJunction;
        for (i32x r = 0; r < 2; ++r)
            oJunction.m_a2_vecCrossSections[r] = rspIntersection->fnGetCrossSections(r);
        oJunction.m_kPosition = rspIntersection->m_kPosition;
        oJunction.m_kDirection = rspIntersection->fnGetDirection();
        oJunction.m_iMode = rspIntersection->m_eType;
        oJunction.m_iType = rspIntersection->m_iDirectionCode;
        _roGeometry.m_vecJunctions.push_back(std::move(oJunction));
    }
}

void s_fn_vCutGeometries(const RoadNetwork *_poNetwork, std::vector<RoadCutGeometry> &_rvecGeometry)
{
    _rvecGeometry.clear();
    if (!_poNetwork)
        return;
    _rvecGeometry.resize(_poNetwork->m_vecRoads.size());
    for (size_t i = 0; i < _poNetwork->m_vecRoads.size(); ++i)
        s_fn_vCutGeometry(*_poNetwork->m_vecRoads[i], _rvecGeometry[i]);
}

void s_fn_vCreateRandoms()
{
    Road::s_fn_vCreateRandom();
    RoadBorderBuilder::s_fn_vCreateRandom();
    RoadBorderObjectsField::s_fn_vCreateRandom();
    RoadBuilder::s_fn_vCreateRandom();
    RoadBorderObjContainer::s_fn_vCreateRandom();
    RoadBorderObject::s_fn_vCreateRandom();
    RoadBorderIntersectionBuilder::s_fn_vCreateRandom();
}

void s_fn_vDestroyRandoms()
{
    RoadBorderBuilder::s_fn_vDestroyRandom();
    RoadBorderObjectsField::s_fn_vDestroyRandom();
    Road::s_fn_vDestroyRandom();
    RoadBuilder::s_fn_vDestroyRandom();
    RoadBorderObjContainer::s_fn_vDestroyRandom();
    RoadBorderObject::s_fn_vDestroyRandom();
    RoadBorderIntersectionBuilder::s_fn_vDestroyRandom();
}

} // namespace

f32x StageData::s_fn_fAudienceLevelFactor(i32x _iAudience)
{
    const i32x iLevel = _iAudience > 5 ? 5 : (_iAudience < 1 ? 0 : _iAudience);
    return CStageConstant::m_a6_fStageBuildFactor[iLevel];
}

NiCamera *fn_pkGetStageBuildCamera()
{
    return ForestController::s_fn_pkGetBuildCamera();
}

void StageData::fnCollectRoadPoints(std::vector<NiPoint3> &_rvecPoints) const
{
    _rvecPoints.clear();
    ZV_ASSERT(m_poRoadNetwork, "no road network");
    if (!m_poRoadNetwork)
        return;
    std::vector<RoadCutGeometry> vecGeometry;
    s_fn_vCutGeometries(m_poRoadNetwork, vecGeometry);
    std::vector<const RoadCutGeometry *> vecRoads;
    for (const RoadCutGeometry &roGeometry : vecGeometry)
        vecRoads.push_back(&roGeometry);
    _rvecPoints.reserve(1024);
    ::fnCollectRoadPoints(vecRoads, _rvecPoints);
}

void StageData::fnCutRoadsIntoTerrain(const std::vector<NiPoint3> &_rvecPoints, const NiPoint3 &_rkMin,
                                      const NiPoint3 &_rkMax)
{
    if (!m_poLandscape || !m_poRoadNetwork || _rvecPoints.empty())
        return;
    std::vector<RoadCutGeometry> vecGeometry;
    s_fn_vCutGeometries(m_poRoadNetwork, vecGeometry);
    std::vector<const RoadCutGeometry *> vecRoads;
    for (const RoadCutGeometry &roGeometry : vecGeometry)
        vecRoads.push_back(&roGeometry);
    ::fnCutRoadsIntoTerrain(*m_poLandscape, vecRoads, _rvecPoints, _rkMin, _rkMax);
}

void StageData::BuildStage(NiNode *_pkRoot, NiCamera *_pkCamera)
{
    ZV_ASSERT(_pkRoot, "no scene root");
    if (!_pkRoot || !m_poRoadNetwork)
        return;
    // 1. Clone type and switches.
    NiCloningProcess::SetDefaultCopyType(NiCloningProcess::CopyType(1));
    fn_vReadStageBuilderConfig();
    const bool bLandscape = fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Landscape) != 0;
    const i32x iAudience = fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Audience);
    const bool bSaveXml = fn_iGetStageBuilderDebug(StageBuilder_EDebug_SaveXml) != 0;
    const std::string oBase = fn_GetBasePath().c_str();

    // 2. Generators; the "Isolated" node of an earlier build goes.
    s_fn_vCreateRandoms();
    m_spIsolatedRoot = nullptr;
    m_setLandscapeGeometry.clear();
    m_setLandscapeTransition.clear();

    // 3. The bloc library and the border data.
    delete m_poBlocManager;
    m_poBlocManager = new BlocManager(this);
    RoadBorderData *poBorderData = new RoadBorderData();
    m_poRoadBorderData = poBorderData;
    const i32x iDensity = m_iAudienceDensity >= 0 && m_iAudienceDensity < 3 ? m_iAudienceDensity : 0;
    poBorderData->m_fDensityFactor = CStageConstant::m_a3_fAudienceDensityFactor[iDensity];
    poBorderData->m_iGoodWeather = fnIsGoodWeather() ? 1 : 0;
    poBorderData->m_fAudienceLevelFactor = s_fn_fAudienceLevelFactor(iAudience);
    poBorderData->m_iCircuit = m_bCircuit ? 1 : 0;
    poBorderData->m_poStage = this;

    // 4. The sun.
    NiPointer<NiDirectionalLight> spSun = new NiDirectionalLight;
    spSun->SetName("Sun");
    spSun->SetSwitch(true);
    _pkRoot->AttachChild(spSun);

    // 5. The sky light.
    m_oSkyLights.fnLoad();
    CSkyLight *poLight = nullptr;
    if (m_szWeather.Length() == 0 || fn_iGetStageBuilderDebug(StageBuilder_EDebug_NoRandomWeather) != 0)
    {
        const i32x iIndex = fn_iGetStageBuilderDebug(StageBuilder_EDebug_Skylight);
        poLight = m_oSkyLights.fnGetCount() > 0 ? m_oSkyLights.fnGetAt(ui32x(iIndex < 0 ? -iIndex : iIndex)) : nullptr;
    }
    else
        poLight = m_oSkyLights.fnGetByName(m_szWeather.c_str());
    if (poLight && poLight->m_spSun)
    {
        spSun->SetRotate(poLight->m_spSun->GetRotate());
        spSun->SetAmbientColor(poLight->m_spSun->GetAmbientColor());
        spSun->SetDiffuseColor(poLight->m_spSun->GetDiffuseColor());
        spSun->SetSpecularColor(poLight->m_spSun->GetSpecularColor());
        m_poSkyLight = poLight;
    }
    // The sky scene goes with the chosen light: the sky creation loads the entry's file.
    if (poLight)
        m_szSky = poLight->m_szSky;
    spSun->Update(0.0f, true);

    // 6. The bank roots.
    NiNode *pkBorders = NiDynamicCast<NiNode>(m_poBlocManager->fnGetBordersRoot());
    NiNode *pkAudience = NiDynamicCast<NiNode>(m_poBlocManager->fnGetAudienceRoot());

    // 7. The six border containers.
    m_poBorderObjContainer = new RoadBorderObjContainer[RoadBorderData_C_iNumEnvironments];
    for (i32x k = 0; k < RoadBorderData_C_iNumEnvironments; ++k)
    {
        RoadBorderObjContainer &roContainer = m_poBorderObjContainer[k];
        const std::string oPath =
            oBase + CStageConstant::m_szBorderTemplateFolder + CStageConstant::m_a6_szBorderTemplateFile[k];
        bool bResult = roContainer.fnLoad(oPath.c_str(), m_szKit.c_str(), poBorderData, false);
        ZV_ASSERT(bResult, fn_szFormat("Border objects error: Unable to load file %s", oPath.c_str()));
        bResult = roContainer.fnBindSkins(pkBorders, poBorderData, false);
        ZV_ASSERT(bResult, "Border objects error: Unable to load Border blocks.");
        bResult = roContainer.fnBindSkins(pkAudience, poBorderData, true);
        ZV_ASSERT(bResult, "Border objects error: Unable to load Audience.");
    }

    // 8. The builder network.
    m_poBorderObjRoadBuilderNetwork = new RoadBorderBuilderNetwork();

    // 9. Roads of one node.
    m_poRoadNetwork->fnRemoveSinglePointRoads();

    // 10. The sky node.
    m_spSkyRoot = new NiNode;
    m_spSkyRoot->SetName("sky");
    _pkRoot->AttachChild(m_spSkyRoot);
    if (_pkCamera)
        fnCreateSky(_pkRoot, _pkCamera);

    // 11. Start and finish monuments.
    m_poRoadNetwork->fnRegisterEndMonuments(this);

    // 12. The run-out.
    if (!m_bCircuit && m_iFinishKind == 0 && !m_vecProfileLength.empty() && !m_vecProfilePoint.empty())
    {
        m_vecProfileLength.push_back(m_vecProfileLength.back() + s_fRunOut);
        const NiPoint3 kLast = m_vecProfilePoint.back();
        m_vecProfilePoint.push_back(NiPoint3(0.0f, kLast.y + s_fRunOut, kLast.z));
    }
    poBorderData->m_fProfileLength = GetProfileLength();

    // 13. A temporary road along the waypoints.
    i32x iTemporaryRoad = 0;
    if (m_poRoadNetwork->fnGetNbRoads() == 0)
    {
        Road *poRoad = m_poRoadNetwork->fnAddNewRoad();
        poRoad->fnRegister(Road::s_fn_roGetIDManager().s_fn_iGetFreeID());
        iTemporaryRoad = i32x(poRoad->m_ID);
        for (const CWaypointPtr &rspWaypoint : m_vecWaypoints)
        {
            RoadNodePtr spNode = new RoadNode();
            spNode->fnRegister(RoadNode::s_fn_roGetIDManager().s_fn_iGetFreeID());
            const NiPoint3 &rkAt = rspWaypoint->fnGetPosition();
            spNode->m_kPosition = NiPoint3(rkAt.x, rkAt.y, 0.0f);
            spNode->m_iWaypointID = i32x(rspWaypoint->m_ID);
            spNode->m_iRoadID = iTemporaryRoad;
            poRoad->fnInsertPoint(spNode, 0, false);
        }
    }

    // 14. Waypoints fitted to the checkpoints.
    fnFitRouteToProfile();

    // 15. City maps and build data at the profile's scale.
    const f32x L = GetProfileLength();
    auto fnScaleFactor = [this, L]() {
        const f32x R = fnGetRouteLength();
        // Without a length there is nothing to scale to: scaling would only make NaNs.
        const bool bValid = L > 0.0f && R > 0.0f && std::isfinite(L / R);
        ZV_ASSERT(bValid, fn_szFormat("no scaling: profile length %f, route length %f", double(L), double(R)));
        return bValid ? L / R : 1.0f;
    };
    const f32x s1 = fnScaleFactor();
    fnScale(s1);
    m_poRoadNetwork->fnInsertCityMaps(this);
    m_poRoadNetwork->fnCreateBuildData();
    fnScale(1.0f / s1);

    // 16. Fitted again, scaled, monuments split; the debug saves.
    if (bSaveXml)
        fnSaveXml((oBase + "AfterCity.xml").c_str());
    fnFitRouteToProfile();
    if (bSaveXml)
        fnSaveXml((oBase + "AfterCityScale.xml").c_str());
    const f32x s2 = fnScaleFactor();
    fnScale(s2);
    m_poRoadNetwork->fnSplitMonuments(this);
    if (bSaveXml)
    {
        fnScale(1.0f / s2);
        fnSaveXml((oBase + "AfterCityScaleMonument.xml").c_str());
        fnScale(s2);
    }

    // 17. Checks.
    fnCheckIdenticalWaypoints();
    fnCheckHalfTurns();
    m_poRoadNetwork->fnCheckRoads(this);

    // 18. The "stage" node, lit by the sun.
    m_spStageNode = new NiNode;
    m_spStageNode->SetName("stage");
    _pkRoot->AttachChild(m_spStageNode);
    spSun->AddAffectedNode(_pkRoot);

    // 19. The road network.
    m_poRoadNetwork->fnBuild(this, m_spStageNode, m_poBlocManager);

    // 20. The landscape.
    if (bLandscape && m_poLandscape)
    {
        RegFire5(TaskProgress, 0, Landscape::ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Init");
        // The landscape hangs its terrain, sea, junctions, clouds, camera and forests under the
        // stage node; it finds the Sun from there.
        m_poLandscape->fnSetSunLight(m_spStageNode);
        std::vector<NiPoint3> vecPoints;
        fnCollectRoadPoints(vecPoints);
        NiPoint3 kMin, kMax;
        fnLogBounds(kMin, kMax, vecPoints);
        m_poLandscape->Regen_terrain(kMin.x, kMin.y, kMin.z, kMax.x, kMax.y, kMax.z, 25.0f, 150, 0);
        std::vector<Landscape::tdPointPair> vecMain(m_vecSpline.begin(), m_vecSpline.end());
        m_poLandscape->StoreMainRoadPoints(vecMain);
        // Alignment, noise and mountains are taken whole from the cache when it holds the
        // relief of these very inputs.
        Landscape::tdMountains vecMountains;
        for (const CLandscapeConstraintPtr &rspConstraint : m_vecConstraint)
        {
            NiPoint3 p;
            rspConstraint->fnGetPosition(p);
            if (rspConstraint->fnGetSea() == 0)
                vecMountains.emplace_back(NiPoint3(p.x, p.y, 0.2f * p.z), 0.1f * rspConstraint->fnGetRadius());
        }
        const ui64x uiReliefKey = m_poLandscape->fnGetReliefKey(vecPoints, vecMountains);
        const bool bCachedRelief = m_poLandscape->fnLoadRelief(uiReliefKey);
        if (!bCachedRelief)
            m_poLandscape->AlignTerrain(vecPoints);
        m_poLandscape->fnSetKitName(m_szKit.c_str());
        m_poLandscape->fnSetRoadNode(m_poRoadNetwork->fnGetGroupNode(RoadNetwork_EGroup_CityVillageStreet, true));
        if (!bCachedRelief)
            m_poLandscape->Deformation();
        RegFire5(TaskProgress, 4, Landscape::ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Mountains_sea");
        for (const CLandscapeConstraintPtr &rspConstraint : m_vecConstraint)
        {
            NiPoint3 p;
            rspConstraint->fnGetPosition(p);
            if (rspConstraint->fnGetSea() != 0)
                m_poLandscape->fnAddSeaPoint(NiPoint3(p.x, p.y, 0.2f * p.z));
        }
        if (!bCachedRelief)
        {
            for (const Landscape::tdMountain &roMountain : vecMountains)
                m_poLandscape->fnAddMountain(roMountain.first, roMountain.second);
            m_poLandscape->fnSaveRelief(uiReliefKey);
        }
        fnCutRoadsIntoTerrain(vecPoints, kMin, kMax);
        m_poLandscape->fnBuildJunctionsAndSea();
        m_spIsolatedRoot = new NiNode;
        m_spIsolatedRoot->SetName("Isolated");
        m_poRoadNetwork->fnAttachToGroup(RoadNetwork_EGroup_CityVillageStreet, m_spIsolatedRoot);
        if (fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Isolated) != 0)
        {
            m_spStageNode->Update(0.0f, true);
            fnPlaceIsolatedBuildings();
        }
        // The forest controller the geometry step makes starts with the build's camera.
        ForestController::s_fn_vSetBuildCamera(_pkCamera);
        m_poLandscape->fnCreateGeometry();
        if (fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Forests) != 0)
        {
            m_spStageNode->Update(0.0f, true);
            fn_vWalkNodes(m_spStageNode, CTreeCollector(m_poLandscape));
            m_poLandscape->fnHandOverTrees();
        }
    }

    // 21. Border objects and their spectators, unless taken from the cache.
    if (!m_poRoadNetwork->fnIsGroupCached(RoadNetwork_EGroup_Border))
    {
        Log::m_fn_poPrintLine("creating border objects..");
        RoadBorderObjContainer *a6_poContainers[RoadBorderData_C_iNumEnvironments];
        for (i32x k = 0; k < RoadBorderData_C_iNumEnvironments; ++k)
            a6_poContainers[k] = &m_poBorderObjContainer[k];
        RoadBorderBuilder::fnBuild(m_poBorderObjRoadBuilderNetwork, poBorderData, a6_poContainers,
                                   bLandscape ? m_poLandscape : nullptr);
        poBorderData->fnLogTimes();
        Log::m_fn_poPrintLine("creating border objects ok");
        if (iAudience != 0)
        {
            m_spStageNode->Update(0.0f, true);
            fn_vWalkNodes(m_spStageNode, CSpectatorCollector(poBorderData, iAudience));
        }
    }

    // 22. The podium.
    fnLoadPodium(m_spStageNode);

    // 23. Back to the description's scale; the temporary road goes (its geometry stays).
    fnScale(1.0f / s2);
    if (iTemporaryRoad != 0)
        m_poRoadNetwork->fnRemoveRoad(iTemporaryRoad);

    // 24-25. Debug marker and advertising quads.
    if (fn_iGetStageBuilderDebug(StageBuilder_EDebug_DebugSprint) != 0)
        fnCreateDebugCones(_pkRoot);
    fnBuildMassiveAdRoot(_pkRoot);

    // 26. The optimiser.
    if (fn_iGetStageBuilderDebug(StageBuilder_EDebug_NoOptimize) == 0)
    {
        Log::m_fn_poPrintLine("optimizing..");
        fn_vWalkNodes(m_spStageNode, fn_iKeepEverything);
        fnOptimizeNodes();
        Log::m_fn_poPrintLine("optimizing ok");
    }

    // 27. The cache.
    fnSaveCachedNodes();

    // 28. The audience controller.
    m_spAudienceController = poBorderData->fnCreateAudienceController(m_spStageNode, _pkCamera);

    // 29-31. Transition textures, intersection transparency, vertex colours.
    if (bLandscape && m_poLandscape)
        m_poLandscape->fnRetextureNodes(m_setLandscapeTransition);
    fn_vSetIntersectionTransparency(_pkRoot);
    for (ui32x g : {ui32x(RoadNetwork_EGroup_City), ui32x(RoadNetwork_EGroup_Village), ui32x(RoadNetwork_EGroup_Border),
                    ui32x(RoadNetwork_EGroup_Sprint)})
        if (NiNode *pkGroup = m_poRoadNetwork->fnGetGroupNode(g, false))
            fn_vPrepareVertexColors(pkGroup, spSun);
    // The settlement groups are cached as the build leaves them, colours included.
    m_poRoadNetwork->fnSaveSettlementCache(this);

    // 32. Precache: headless there is no renderer, and only the walk runs.
    NiDX9Renderer *pkRenderer = NiDynamicCast<NiDX9Renderer>(NiRenderer::GetRenderer());
    fn_vWalkNodes(m_spStageNode, [pkRenderer](NiAVObject *_pkObject) -> i32x {
        if (NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject))
            if (pkRenderer)
                pkRenderer->PrecacheGeometry(pkGeometry, 0, 0);
        return 1;
    });
    if (pkRenderer)
        pkRenderer->PerformPrecache();

    // 33. The final update.
    _pkRoot->Update(0.0f, true);
    _pkRoot->RefreshProperties();
    _pkRoot->RefreshEffects();
    _pkRoot->SetSelectiveUpdateFlags();

    // 34. What lived for the build only.
    m_poRoadNetwork->fnFreeBuildData();
    delete[] m_poBorderObjContainer;
    m_poBorderObjContainer = nullptr;
    delete m_poBorderObjRoadBuilderNetwork;
    m_poBorderObjRoadBuilderNetwork = nullptr;
    delete poBorderData;
    m_poRoadBorderData = nullptr;
    m_setLandscapeTransition.clear();
    ForestController::s_fn_vSetBuildCamera(nullptr);

    // 35. Generators; the scene shows; built.
    s_fn_vDestroyRandoms();
    _pkRoot->SetAppCulled(false);
    m_bBuilt = 1;
}
