// The empty road network: what the stage description relies on while no road is built here.
#include "stagebuilder/RoadNetwork.h"
#include "basic/Assert.h"
#include "basic/Log.h"

RoadNetwork::RoadNetwork() {}

RoadNetwork::~RoadNetwork() {}

void RoadNetwork::fnReadXml(const tinyxml2::XMLElement *_poElement, tdIDMap &_roItemMap)
{
    // The road layer reads its own format; a stage loaded before it exists keeps no roads.
    Log::m_fn_poPrint("[StageData] roads element not read yet\n");
}

void RoadNetwork::fnWriteXml(tinyxml2::XMLElement *_poElement) const {}

void RoadNetwork::fnScale(f32x _fFactor) {}

RoadItem *RoadNetwork::fnFindItemAtPosition(const NiPoint3 &_rkPosition, const Road *_poSkip) const
{
    return nullptr;
}

Road *RoadNetwork::fnGetRoad(ui32x _uiIndex) const
{
    ZV_ASSERT(_uiIndex < m_vecRoads.size(), "index too large");
    return _uiIndex < m_vecRoads.size() ? m_vecRoads[_uiIndex] : nullptr;
}

void RoadNetwork::fnResolveIDs(const tdIDMap &_roWaypointMap, const tdIDMap &_roItemMap) {}

void RoadNetwork::fnSnapToGrid() {}

void RoadNetwork::fnRemoveSingleItemRoads() {}

void RoadNetwork::fnLinkItems(StageData *_poStage) {}

void RoadNetwork::fnRemoveWaypoint(ui32x _uiWaypointID) {}

void RoadNetwork::fnUpdateWaypointPositions(StageData *_poStage) {}

void RoadNetwork::fnCollectFixedWaypoints(std::set<ui32x> &_roFixed) const {}
