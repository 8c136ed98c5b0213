// One road of a stage: an ordered chain of road nodes with a road type, read from and written
// to the "road" element of the stage file, edited by the build's preparation steps (waypoint
// and crossing links, city maps) and checked before the geometry build. Registered by ID in
// its own class registry. The city-map insertion lives in RoadCityMap.cpp.
#pragma once
#include "engine/main/NiAVObject.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "stagebuilder/Identified.h"
#include "stagebuilder/Intersection.h"
#include "stagebuilder/RoadBuilder.h"
#include "stagebuilder/RoadItem.h"
#include <map>
#include <string>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}
class StageData;
class BlocManager;
class NiAVObject;
class NiNode;
struct RoadSection;
class CRandomUnique;
class Road;
typedef NiPointer<Road> RoadPtr;

// What one geometry build of a road leaves for the network build: per section its builder and
// the waypoints where it joins and leaves the race route (0 off the route), and the
// intersections the road met.
struct RoadBuildData
{
    std::vector<RoadBuilderPtr> m_vecSectionBuilders;
    std::vector<i32x> m_vecRouteStart;
    std::vector<i32x> m_vecRouteEnd;
    std::vector<IntersectionPtr> m_vecIntersections;
};

class Road : public NiRefObject, public CIdentified
{
public:
    typedef RoadNode::tdIDMap tdNodeIDMap;           // node IDs (of a file or a city map) -> node IDs
    typedef std::map<ui32x, ui32x> tdWaypointIDMap;  // waypoint numbers or IDs -> waypoint IDs

    // A city or a monument seen by the distance check: its centre and its size.
    struct SArea
    {
        NiPoint3 m_kCentre;
        f32x m_fSize;
    };

    // Points farther from the origin than this, in world units, are refused when read: the
    // splines and distances of the build are not made for them.
    static constexpr f32x ms_fWorldBound = 1.0e6f;
    // Resampled monument curves longer than this many pairs (2 m apart) are refused.
    static constexpr i32x ms_iMaxMonumentSamples = 100000;

    Road();
    ~Road() override;

    CIDManager &fnGetIDManager() override { return s_fn_roGetIDManager(); }
    static CIDManager &s_fn_roGetIDManager();
    // Null when no road holds the ID (the lookup leaves no entry behind).
    static Road *s_fn_Find(i32x _ID);

    // The module generator that the village corners draw from, alive during a stage build.
    static void s_fn_vCreateRandom();
    static void s_fn_vDestroyRandom();
    static CRandomUnique *m_poRandom;

    // The "road" element.
    void fnReadXml(const tinyxml2::XMLElement *_poElement, tdNodeIDMap &_roNodeMap);
    void fnWriteXml(tinyxml2::XMLElement *_poElement) const;
    RoadPtr fnClone(tdNodeIDMap &_roNodeMap) const;

    i32x fnGetRoadType() const { return m_iRoadType; }
    ui32x fnGetNbPoints() const { return ui32x(m_vecPoints.size()); }
    RoadNodePtr fnGetPoint(ui32x _uiIndex) const; // throws std::out_of_range past the count
    ui32x fnGetPointIndex(i32x _iNodeID) const;
    bool fnIsFirstPoint(i32x _iNodeID) const;
    bool fnIsLastPoint(i32x _iNodeID) const;
    RoadNode *fnFindPointAtPosition(const NiPoint3 &_rkPoint) const;
    i32x fnGetPointWithWaypoint(i32x _iWaypointID) const;
    i32x fnInsertPoint(RoadNode *_poNode, i32x _iAnchorID, bool _bAfter);
    void fnRemovePoint(i32x _iNodeID);

    // Per-road steps of the network.
    void fnScale(f32x _fFactor);
    void fnRoundPositionsToGrid();
    void fnSnapToWaypoints();
    void fnUnlinkWaypoint(i32x _iWaypointID);
    void fnRemapLinks(const tdNodeIDMap &_roNodeMap, const tdWaypointIDMap &_roWaypointMap);
    void fnSyncWaypointsAndIntersections(StageData *_poStage);
    // Waypoints held in place by a node with a building or a monument.
    void fnCollectFixedWaypoints(std::vector<ui32x> &_rvecIDs) const;

    // Geometry helpers.
    NiPoint3 fnGetTangent(ui32x _uiIndex) const;
    NiPoint3 fnGetAreaCentre(ui32x _uiIndex, const StageData *_poStage) const;
    void fnCollectAreas(std::vector<SArea> &_rvecAreas, const StageData *_poStage) const;
    bool fnIsAgainstRoute(const StageData *_poStage, i32x _iNodeID) const;
    i32x fnGetIntersectionType(ui32x _uiIndex) const;
    void fnGetJoinedSides(ui32x _uiIndex, bool &_rbLeft, bool &_rbRight) const;

    // Checks: reported, nothing changed.
    void fnCheckIdenticalNodes() const;
    void fnCheckHalfTurns() const;
    void fnCheckEndIntersections() const;
    void fnCheckCityDistances(const StageData *_poStage, const std::vector<SArea> &_rvecAreas) const;

    // Build data.
    void fnCreateBuildData();
    void fnFreeBuildData();
    ui32x fnGetNbSections() const;
    RoadBuilder *fnGetSectionBuilder(ui32x _uiIndex) const; // these four throw past the count
    i32x fnGetRouteStart(ui32x _uiIndex) const;
    i32x fnGetRouteEnd(ui32x _uiIndex) const;
    std::vector<IntersectionPtr> &fnGetBuildIntersections();

    // Geometry build (RoadGeometry.cpp, the town sections in RoadTown.cpp).
    void fnBuildGeometry(StageData *_poStage, BlocManager *_poBlocs, NiNode *_pkSceneRoot);
    ui32x fnGetSectionEnd(const StageData *_poStage, ui32x _uiFirst) const;
    // The road and node index of the node crossing this road's node; false when none.
    bool fnGetCrossing(ui32x _uiIndex, Road *&_rpoOther, ui32x &_ruiOtherIndex) const;
    void fnGetCornerCodes(const Road *_poOther, const NiPoint3 &_rkT, const NiPoint3 &_rkO, i32x &_riLeft,
                          i32x &_riRight) const;
    // The final left edge, its opposite and the edge turned back by the angle (radians).
    static void fnGetCornerDirections(f32x _fAngle, const NiPoint3 &_rkT, const NiPoint3 &_rkO, NiPoint3 &_rkLeft,
                                      NiPoint3 &_rkOpposite, NiPoint3 &_rkRotated);
    void fnMarkRouteArms(const StageData *_poStage, Intersection *_poIntersection, ui32x _uiIndex) const;
    // The index into the direction names of a corner's left code and joined flag.
    static i32x s_fn_iDirectionCode(i32x _iLeftCode, bool _bJoined);
    // Null for a river.
    const char *fnGetMarkingName(bool _bTown) const;
    f32x fnFindAltitude(const StageData *_poStage) const;
    // The monument blocs of a section (RoadMonument.cpp); false when the monument cannot be
    // built. The builder takes the ground band as its road-surface edge samples and the road
    // edges as its carriageway edges.
    bool fnBuildMonument(StageData *_poStage, BlocManager *_poBlocs, ui32x _uiFirst, ui32x _uiLast,
                         const std::vector<NiPoint3> &_rvecProfile, RoadBuilder *_poBuilder);
    bool fnBuildMonument(StageData *_poStage, BlocManager *_poBlocs, ui32x _uiFirst, ui32x _uiLast,
                         const std::vector<NiPoint3> &_rvecProfile, std::vector<EdgePair> &_rvecRoadEdges,
                         std::vector<EdgePair> &_rvecBand);
    // Every monument node with a waypoint becomes an entry and an exit node half the
    // monument's length away, with new waypoints in route order.
    void fnSplitMonuments(StageData *_poStage);
    // A monument on an end node at the route's first (last) waypoint becomes the stage's
    // start (finish) kind.
    void fnRegisterEndMonuments(StageData *_poStage) const;
    // False (with a report naming the file) unless the file holds two curves of the same
    // count above 2; the pairs run left, right.
    static bool fnReadMonumentCurves(const char *_szFileName, std::vector<EdgePair> &_rvecPairs);
    static bool fnReadMonumentCurvesText(const char *_szText, size_t _uiLength, const char *_szFileName,
                                         std::vector<EdgePair> &_rvecPairs);
    static void fnResampleMonumentCurves(const std::vector<EdgePair> &_rvecIn, std::vector<EdgePair> &_rvecOut);
    static void fnTransformPairs(const NiPoint3 &_rkPosition, const NiPoint3 &_rkDirection,
                                 std::vector<EdgePair> &_rvecPairs);
    // The straight road and the ground band of a monument in its own frame (y along the road).
    static void fnStraightMonumentEdges(i32x _iMonument, i32x _iRoadType, std::vector<EdgePair> &_rvecPairs);
    static void fnMonumentBand(i32x _iMonument, std::vector<EdgePair> &_rvecPairs);
    // A clone of the bloc turned to face the direction and placed; null when it is no scene object.
    static NiAVObjectPtr fnCloneBloc(NiAVObject *_pkBloc, f32x _fX, f32x _fY, f32x _fZ, f32x _fDirX, f32x _fDirY);
    void fnBuildTownSection(StageData *_poStage, BlocManager *_poBlocs, NiNode *_pkSceneRoot, RoadSection &_roSection);

    // City maps (RoadCityMap.cpp).
    void fnInsertCityMaps(StageData *_poStage, std::vector<RoadPtr> &_rvecNewRoads, i32x &_riInstance);
    void fnSetVillageCorners(StageData *_poCityMap, ui32x _uiNodeIndex, bool _bOtherAgainst, bool _bThisAgainst);

    i32x m_iRoadType;
    std::vector<RoadNodePtr> m_vecPoints;
    RoadBuildData *m_pkRoadTemp;
};

// Route index of a waypoint ID, -1 when the route does not hold it (no report).
i32x fn_iFindWaypointIndex(const StageData *_poStage, i32x _iWaypointID);

// City maps on disk, by settlement size: the file names under the size's folder, read once per
// base path; one chosen with the C run-time generator, "" when there is none.
const std::vector<std::string> &fn_GetCityMapList(i32x _iSize);
std::string fn_vChooseCityMap(i32x _iSize);
// The path of a city map of the size ("" when the name leaves its folder).
std::string fn_oCityMapPath(i32x _iSize, const char *_szName, const char *_szIntersectDirection);

// Adds every geometry under the object whose material is named "__Landscape" to the stage's
// landscape geometries.
void fn_vRegisterLandscapeMaterialNodes(NiAVObject *_pkObject, StageData *_poStage);
