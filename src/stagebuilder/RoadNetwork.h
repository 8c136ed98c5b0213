// The stage's road network as the stage description sees it. The roads themselves are built
// beside this module by the road layer; until then the network holds no roads and every
// operation is the one it has on an empty network.
#pragma once
#include "platform/Types.h"
#include <map>
#include <set>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}
class NiPoint3;
class StageData;
class Road;
class RoadItem;

class RoadNetwork
{
public:
    // File item numbers of a stage file to the identifiers given at load.
    typedef std::map<ui32x, ui32x> tdIDMap;

    RoadNetwork();
    virtual ~RoadNetwork();
    RoadNetwork(const RoadNetwork &) = delete;
    RoadNetwork &operator=(const RoadNetwork &) = delete;

    void fnReadXml(const tinyxml2::XMLElement *_poElement, tdIDMap &_roItemMap);
    void fnWriteXml(tinyxml2::XMLElement *_poElement) const;
    void fnScale(f32x _fFactor);
    RoadItem *fnFindItemAtPosition(const NiPoint3 &_rkPosition, const Road *_poSkip) const;
    ui32x fnGetNbRoads() const { return ui32x(m_vecRoads.size()); }
    // Null with "index too large" when the index is not below the count.
    Road *fnGetRoad(ui32x _uiIndex) const;

    // Post-load steps, in the order the stage loader calls them.
    void fnResolveIDs(const tdIDMap &_roWaypointMap, const tdIDMap &_roItemMap);
    void fnSnapToGrid();
    void fnRemoveSingleItemRoads();
    void fnLinkItems(StageData *_poStage);

    // Waypoint maintenance.
    void fnRemoveWaypoint(ui32x _uiWaypointID);
    void fnUpdateWaypointPositions(StageData *_poStage);
    // Waypoints that a road item holds in place (a building or a placement mark on the item).
    void fnCollectFixedWaypoints(std::set<ui32x> &_roFixed) const;

    std::vector<Road *> m_vecRoads;
};
