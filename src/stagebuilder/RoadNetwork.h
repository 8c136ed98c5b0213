// The stage's road network: all roads of one stage in order, read from and written to the
// "roads" element of the stage file, and the place through which the stage and the stage build
// apply a step to every road (post-load steps, city maps, checks). Its scene build (groups,
// cache entries, route assembly, intersections) lives in RoadNetworkBuild.cpp.
#pragma once
#include "engine/main/NiNode.h"
#include "platform/Types.h"
#include "stagebuilder/EdgePair.h"
#include "stagebuilder/Road.h"
#include <set>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}
class NiPoint3;
class StageData;
class BlocManager;
class RoadBorderIntersectionBuilder;
class RoadBorderSelector;
class RoadBorderData;

// The scene groups of a build.
enum
{
    RoadNetwork_EGroup_Road = 0,
    RoadNetwork_EGroup_City = 1,
    RoadNetwork_EGroup_Village = 2,
    RoadNetwork_EGroup_Street = 3,
    RoadNetwork_EGroup_CityVillageStreet = 4,
    RoadNetwork_EGroup_LandscapeTransition = 5,
    RoadNetwork_EGroup_Border = 6,
    RoadNetwork_EGroup_Sprint = 7,
    RoadNetwork_C_iNbGroups = 8
};

class RoadNetwork
{
public:
    // Node IDs of a stage file to the node IDs given at load.
    typedef Road::tdNodeIDMap tdIDMap;

    RoadNetwork();
    virtual ~RoadNetwork();
    RoadNetwork(const RoadNetwork &) = delete;
    RoadNetwork &operator=(const RoadNetwork &) = delete;

    Road *fnAddNewRoad();
    void fnAddRoad(Road *_poRoad);
    ui32x fnGetNbRoads() const { return ui32x(m_vecRoads.size()); }
    // Null with "index too large" when the index is not below the count.
    Road *fnGetRoad(ui32x _uiIndex) const;
    void fnRemoveRoad(i32x _iRoadID);
    void fnRemoveSinglePointRoads();
    RoadNode *fnFindItemAtPosition(const NiPoint3 &_rkPosition, const Road *_poSkip) const;

    void fnReadXml(const tinyxml2::XMLElement *_poElement, tdIDMap &_roNodeMap);
    void fnWriteXml(tinyxml2::XMLElement *_poElement) const;

    // Per-road steps, in road order.
    void fnScale(f32x _fFactor);
    void fnRoundPositionsToGrid();
    void fnSnapToWaypoints();
    void fnRemapLinks(const tdIDMap &_roNodeMap, const Road::tdWaypointIDMap &_roWaypointMap);
    void fnSyncWaypointsAndIntersections(StageData *_poStage);
    void fnUnlinkWaypoint(i32x _iWaypointID);
    void fnCollectAreas(std::vector<Road::SArea> &_rvecAreas, const StageData *_poStage) const;
    void fnCreateBuildData();
    void fnFreeBuildData();
    // Waypoints that a node holds in place (a building or a monument on it).
    void fnCollectFixedWaypoints(std::set<ui32x> &_roFixed) const;

    // Every road replaces its city nodes by their city maps; the side streets are appended
    // afterwards and not visited themselves.
    void fnInsertCityMaps(StageData *_poStage);
    void fnCheckRoads(const StageData *_poStage) const;
    void fnRegisterEndMonuments(StageData *_poStage);
    void fnSplitMonuments(StageData *_poStage);

    // ---- The build (RoadNetworkBuild.cpp) ----
    // A cached group gives null unless _bEvenCached; an index outside the eight groups throws
    // std::out_of_range.
    NiNode *fnGetGroupNode(ui32x _uiIndex, bool _bEvenCached) const;
    bool fnIsGroupCached(ui32x _uiIndex) const;
    void fnAttachToGroup(ui32x _uiIndex, NiAVObject *_pkNode);
    // Builds every road into the "stage" node, assembles the race route and completes the
    // intersections.
    void fnBuild(StageData *_poStage, NiNode *_pkStageNode, BlocManager *_poBlocs);
    // Appends the pairs of a curved join between two sets of control points.
    static void fnBuildTransition(const std::vector<NiPoint3> &_rvecLeft, const std::vector<NiPoint3> &_rvecRight,
                                  std::vector<EdgePair> &_rvecList);
    // Joins the route list to the next section's first pairs (in route order).
    static void fnJoinSections(std::vector<EdgePair> &_rvecRoute, const EdgePair &_roFirst, const EdgePair &_roSecond);
    // Route order and assembly from the roads' build data: sprints, start, paved ranges and
    // sounds get their route distances, the stage its paved ranges and route. Answers the
    // number of sprints placed.
    i32x fnAssembleRoute(StageData *_poStage, std::vector<EdgePair> &_rvecRoute);
    // Cross sections, border objects and blocs of every intersection the roads met.
    void fnBuildIntersections(StageData *_poStage, BlocManager *_poBlocs, RoadBorderSelector *_poSelector,
                              RoadBorderIntersectionBuilder *_poBuilder);
    static void s_fn_vCrossSections(Intersection *_poIntersection);
    // Every geometry under the node with an alpha property is drawn without sorting.
    static void s_fn_vSetNoSorter(NiAVObject *_pkNode);
    // Saves the settlement groups (1, 2, 3: city, village, street) that this build placed and found fit
    // for the cache, with the digest of their placements; called once their vertex colours are
    // set, so an entry holds the groups as the build leaves them.
    void fnSaveSettlementCache(StageData *_poStage);
    // Puts a cached group in the built one's place (which the build filled with nothing, its
    // placements having been kept back) and marks it cached.
    void fnTakeCachedGroup(StageData *_poStage, ui32x _uiGroup, NiNode *_pkCached);

    std::vector<RoadPtr> m_vecRoads;
    // Numbers the city-map insertions of a build.
    i32x m_iCityMapInstance;
    // The groups of the last build and whether each came from the cache.
    std::vector<NiNodePtr> m_vecGroups;
    std::vector<bool> m_vecGroupCached;
    // The build's "Intersection", "IntersectionTransition" and
    // "landscape_transition_intersection" nodes (null outside a build).
    NiNodePtr m_spIntersectionNode;
    NiNodePtr m_spIntersectionTransitionNode;
    NiNodePtr m_spLandscapeIntersectionNode;
    // The digest of the placements into groups 1, 2 and 3, and whether the build placed
    // them itself and they may be saved (no spectator or tree markers, no advertising surface).
    ui64x m_uiSettlementDigest = 0;
    bool m_bSaveSettlement = false;
};
