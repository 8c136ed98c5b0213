// The description of one stage: waypoints, altitude profile with its checkpoints, sprints,
// paved sections and sounds, road network, landscape parameters and constraints, isolated
// buildings, options, and the route samples the build lays out for the route spline.
// Its operations live in StageData.cpp (accessors), StageDataXml.cpp (the stage file),
// StageDataProfile.cpp (profile stretches and laps) and StageDataRoute.cpp (route samples).
#pragma once
#include "engine/main/NiPoint3.h"
#include "engine/main/NiAVObject.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "platform/Types.h"
#include "stagebuilder/IsolatedBuilding.h"
#include "stagebuilder/LandscapeConstraint.h"
#include "stagebuilder/NiStaticString.h"
#include "stagebuilder/SkyLights.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/Waypoint.h"
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}
class RoadNetwork;
class RoadNode;
class Road;
class Landscape;
class BlocManager;
class CSkyLight;
class RoadBorderData;
class NiAVObject;
class NiNode;
class NiCamera;
class NiMatrix3;
class CSkyBoxController;
class RoadBorderObjContainer;
class RoadBorderBuilderNetwork;
class RoadBorderAudienceControler;

// One advertising quad in world coordinates.
struct CMassiveAdQuad
{
    NiPoint3 m_kCenter;
    NiPoint3 m_kCorner0;
    NiPoint3 m_kCorner2;
    NiPoint3 m_kNormal;
    i32x m_iSlot;
};

// A built node stored in the hard-drive cache under its file name at the end of the build.
struct CCachedNode
{
    NiStaticString m_szFileName;
    NiPointer<NiAVObject> m_spNode;
};

// A sound of the profile: played when the race reaches its road distance.
class CStageSound : public NiRefObject
{
public:
    CStageSound();
    ~CStageSound() override;

    const char *fnGetFile() const { return m_szFile.c_str(); }
    const char *fnGetType() const { return m_szType.c_str(); }
    f32x fnGetPosition() const { return m_fPosition; }
    f32x fnGetFraction() const { return m_fFraction; }

    NiStaticString m_szFile;
    NiStaticString m_szType;
    f32x m_fPosition;
    f32x m_fFraction; // within the stretch of the last fnGetSoundsBetween
    void *m_pvData;
};
typedef NiPointer<CStageSound> CStageSoundPtr;

class StageData : public NiRefObject
{
public:
    typedef std::pair<f32x, f32x> tdRange;                // {begin, end}
    typedef std::pair<NiPoint3, NiPoint3> tdPointPair;    // {left edge, right edge}
    typedef std::map<ui32x, ui32x> tdIDMap;

    // A circuit of more laps is refused when the stage file is read.
    static const i32x ms_iMaxLaps = 100;

    StageData();
    ~StageData() override;

    // Waypoints.
    ui32x fnGetNbWaypoints() const { return ui32x(m_vecWaypoints.size()); }
    CWaypoint *fnGetWaypoint(ui32x _uiIndex) const; // throws std::out_of_range past the count
    void fnGetWaypointXY(ui32x _uiIndex, f32x &_rfX, f32x &_rfY) const;
    ui32x fnGetWaypointIndex(ui32x _uiID) const;
    CWaypoint *fnFindWaypointAt(const NiPoint3 &_rkPoint) const;
    bool fnAreWaypointsAdjacent(ui32x _uiID1, ui32x _uiID2) const;
    void fnGetWaypointRange(ui32x _uiID1, ui32x _uiID2, ui32x &_ruiIndex1, ui32x &_ruiIndex2) const;
    f32x fnGetRouteLength() const;
    f32x fnGetDistanceToWaypoint(ui32x _uiIndex) const;
    ui32x fnInsertWaypoint(CWaypoint *_poWaypoint, ui32x _uiReferenceID, i32x _iWhere);
    void fnRemoveWaypoint(ui32x _uiID);
    void fnCheckIdenticalWaypoints() const;
    void fnCheckHalfTurns() const;

    // Sprints, paved sections, sounds.
    bool fnIsCircuit() const { return m_bCircuit; }
    i32x fnGetNbLaps() const { return m_iNbLaps; }
    ui32x fnGetNbSprints() const { return ui32x(m_vecSprint.size()); }
    CStageSprint *fnGetSprint(ui32x _uiIndex) const; // throws std::out_of_range past the count
    ui32x fnGetSecondSprintListSize() const { return ui32x(m_vecSprintAsRead.size()); }
    CStageSprint *fnGetSecondListSprint(ui32x _uiIndex) const; // throws std::out_of_range
    bool fnIsMountainFinish() const;
    bool fnHasPavedSections() const { return !m_vecPavementSection.empty(); }
    const std::vector<tdRange> &fnGetPavementSection3D() const;
    void fnSetPavementSection3D(const std::vector<tdRange> &_rvecSections) { m_vecPavementSection3D = _rvecSections; }
    const std::vector<CStageSoundPtr> &fnGetSounds() const { return m_vecSound; }
    const std::vector<tdPointPair> &fnGetSpline() const { return m_vecSpline; }

    // Profile.
    f32x GetProfileLength() const { return m_vecProfileLength.empty() ? 0.0f : m_vecProfileLength.back(); }
    f32x fnGetTotalProfileLength() const { return GetProfileLength() * f32x(m_iNbLaps); }
    void fnGetProfile(f32x _fDistance, f32x &_rfY, f32x &_rfZ, f32x *_pfGradient = nullptr) const;
    f32x fnGetCircuitLeadIn() const;
    f32x fnGetCircuitLeadOut() const;
    f32x fnGetStartOffset() const;
    void fnSetStartOffset(f32x _fDistance) { m_fStartOffset = _fDistance; }

    // Weather and options.
    bool fnIsGoodWeather() const;
    void fnSetWeather(i32x _iCode);
    const char *fnGetWeather() const { return m_szWeather.c_str(); }
    bool fnIsIndividualTimeTrial() const { return m_bIndividualTimeTrial; }

    // Changes of the top view.
    void fnScale(f32x _fFactor);
    void fnSnapToGrid();

    RoadNode *fnFindItemAtPosition(const NiPoint3 &_rkPosition, const Road *_poSkip) const;
    void fnLogBounds(NiPoint3 &_rkMin, NiPoint3 &_rkMax, const std::vector<NiPoint3> &_rvecPoints) const;

    // The stage file (StageDataXml.cpp).
    void fnSaveXml(const char *_szPath);
    void fnReadProfile(const tinyxml2::XMLElement *_poElement);
    void fnReadTop(const tinyxml2::XMLElement *_poElement, tdIDMap &_roWaypointMap);
    void fnReadLandscape(const tinyxml2::XMLElement *_poElement);
    void fnReadIsolatedBuildings(const tinyxml2::XMLElement *_poElement);
    void fnReadOther(const tinyxml2::XMLElement *_poElement);
    void fnWriteTop(tinyxml2::XMLElement *_poElement) const;
    void fnWriteLandscape(tinyxml2::XMLElement *_poElement) const;
    void fnWriteIsolatedBuildings(tinyxml2::XMLElement *_poElement) const;
    void fnWriteOther(tinyxml2::XMLElement *_poElement) const;

    // Profile stretches and laps (StageDataProfile.cpp).
    std::vector<NiPoint3> fnGetProfileBetween(f32x _fBegin, f32x _fEnd) const;
    void fnGetPavedSectionsBetween(f32x _fBegin, f32x _fEnd, std::vector<tdRange> &_rvecResult) const;
    void fnGetSoundsBetween(f32x _fBegin, f32x _fEnd, std::vector<CStageSoundPtr> &_rvecResult) const;
    void fnGetSprintsBetween(f32x _fBegin, f32x _fEnd, std::vector<CStageSprintPtr> &_rvecResult) const;
    void fnRepeatSprintsPerLap(f32x _fLapLength, bool _bProfileMode);

    // Route samples (StageDataRoute.cpp).
    bool fnFitRouteToProfile();
    static bool fnScaleStretch(std::vector<NiPoint3> &_rvecPoints, f32x _fTargetLength,
                               const std::vector<bool> &_rvecFixed);
    void fnBuildCircuitRoute(const std::vector<tdPointPair> &_rvecLap);
    void fnGetSplineCoefficients(std::vector<tdPointPair> &_rvecC, std::vector<tdPointPair> &_rvecB,
                                 std::vector<tdPointPair> &_rvecA, f32x &_rfLength) const;
    NiPoint3 fnGetSplinePoint(f32x _fDistance) const; // throws std::out_of_range outside the samples

    // Scene walks of the build (StageSceneWalks.cpp).
    void fnBuildMassiveAdRoot(NiNode *_pkRoot);
    void fnAddNodeToOptimize(NiAVObject *_pkNode);
    // Fires "TaskProgress" per node, runs the optimiser passes, then empties the list.
    void fnOptimizeNodes();
    void fnAddCachedNode(const char *_szFileName, NiAVObject *_pkNode);
    // Saves every listed node under its name (and the audience records with the border
    // objects), then empties the list. Without a cache nothing is saved.
    void fnSaveCachedNodes();

    // Sky, light constants, podium, isolated buildings and debug markers (StageDataScene.cpp).
    void fnCreateSky(NiNode *_pkRoot, NiAVObject *_pkFollowed);
    void fnSetWorldLightConstants(NiNode *_pkScene, NiCamera *_pkCamera);
    // Only the sun's four shader constants (the game world sets them every frame).
    void fnSetSunShaderConstants() const;
    void fnLoadPodium(NiNode *_pkRoot);
    void fnPlaceIsolatedBuildings();
    void fnCreateDebugCones(NiNode *_pkRoot);
    // The rotation that turns a model along a direction, and the position raised by _fRaise.
    // A vertical direction keeps the identity yaw.
    static void fn_OrientAlong(const NiPoint3 &_rkPosition, const NiPoint3 &_rkDirection, f32x _fRaise, f32x _fAngleY,
                               f32x _fAngleZ, NiMatrix3 &_rkRotation, NiPoint3 &_rkRaised);

    NiStaticString m_szFileName;
    i32x m_bBuilt;
    tinyxml2::XMLDocument *m_poXmlDocument;
    NiStaticString m_szKit;
    std::vector<CWaypointPtr> m_vecWaypoints;
    std::vector<NiPoint3> m_vecProfilePoint;
    std::vector<f32x> m_vecProfileLength;
    std::vector<f32x> m_vecCheckpoint;
    std::vector<tdRange> m_vecPavementSection;
    std::vector<CStageSprintPtr> m_vecSprint;
    std::vector<CStageSprintPtr> m_vecSprintAsRead;
    bool m_bCircuit;
    i32x m_iNbLaps;
    i32x m_iForestDensity;
    RoadNetwork *m_poRoadNetwork;
    std::vector<CIsolatedBuildingPtr> m_vecIsolatedBuilding;
    std::vector<CLandscapeConstraintPtr> m_vecConstraint;
    NiStaticString m_szPodium;
    std::vector<CStageSoundPtr> m_vecSound;
    bool m_bIndividualTimeTrial;
    CSkyLight *m_poSkyLight;
    CSkyLights m_oSkyLights;
    NiStaticString m_szSky;
    NiStaticString m_szWeather;
    f32x m_fStartOffset;
    i32x m_iStartKind;
    i32x m_iFinishKind;
    BlocManager *m_poBlocManager;
    std::vector<tdPointPair> m_vecSpline;
    std::vector<tdRange> m_vecPavementSection3D;
    Landscape *m_poLandscape;
    i32x m_iAudienceDensity;
    std::vector<CMassiveAdQuad> m_vecMassiveAd;
    std::vector<NiPointer<NiAVObject>> m_vecNodeToOptimize;
    std::vector<CCachedNode> m_vecCachedNode;
    RoadBorderData *m_poRoadBorderData; // not owned: the border builder's, during a build
    NiPointer<NiNode> m_spSkyRoot;
    NiPointer<NiNode> m_spIsolatedRoot;
    NiPointer<CSkyBoxController> m_spSkyBoxController;

    // ---- The stage build (StageBuild.cpp) ----
    // Builds the stage into the scene root: roads, borders, landscape, podium and the
    // audience controller. The stage changes on the way (run-out, city maps, monuments), so a
    // stage is built once after it is loaded.
    void BuildStage(NiNode *_pkRoot, NiCamera *_pkCamera);
    // The border data's audience level factor for the "audience" switch (clamped to 0..5).
    static f32x s_fn_fAudienceLevelFactor(i32x _iAudience);
    ui32x fnGetNumProfileSprint() const { return ui32x(m_vecSprintAsRead.size()); }
    // Both points of every carriageway edge pair of every section of every road.
    void fnCollectRoadPoints(std::vector<NiPoint3> &_rvecPoints) const;
    // Cuts the built roads and their intersections into the landscape's terrain.
    void fnCutRoadsIntoTerrain(const std::vector<NiPoint3> &_rvecPoints, const NiPoint3 &_rkMin, const NiPoint3 &_rkMax);
    // The six border object containers, the builder network: during a build only.
    RoadBorderObjContainer *m_poBorderObjContainer;
    RoadBorderBuilderNetwork *m_poBorderObjRoadBuilderNetwork;
    NiPointer<RoadBorderAudienceControler> m_spAudienceController;
    NiPointer<NiNode> m_spStageNode;
    // Geometries of the "__Landscape" material and the landscape transition nodes of the
    // build (held by the scene).
    std::set<NiAVObject *> m_setLandscapeGeometry;
    std::set<NiAVObject *> m_setLandscapeTransition;
};
typedef NiPointer<StageData> StageDataPtr;

// Reads a stage file into the stage: 0 on success, 1 when it cannot be read or parsed.
i32x LoadStageXml(StageData *_poStage, const char *_szPath);
// The same from bytes in memory (the path is only recorded and logged).
i32x LoadStageXmlFromMemory(StageData *_poStage, const char *_pData, size_t _uiSize, const char *_szPath);

// The camera of the running stage build, kept for the forest controller (null outside it).
NiCamera *fn_pkGetStageBuildCamera();

// Intersection of two lines seen from above; parallel lines give the midpoint and false.
bool fn_bIntersectLines2D(const NiPoint3 &_rkP1, const NiPoint3 &_rkD1, const NiPoint3 &_rkP2, const NiPoint3 &_rkD2,
                          NiPoint3 &_rkResult);
