// The stage's road network: all roads of one stage in order, read from and written to the
// "roads" element of the stage file, and the place through which the stage and the stage build
// apply a step to every road (post-load steps, city maps, checks). The scene build of the
// network comes with the stage assembly.
#pragma once
#include "platform/Types.h"
#include "stagebuilder/Road.h"
#include <set>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}
class NiPoint3;
class StageData;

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

    std::vector<RoadPtr> m_vecRoads;
    // Numbers the city-map insertions of a build.
    i32x m_iCityMapInstance;
};
