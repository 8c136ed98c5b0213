// The road network: its roads, the "roads" element and the steps applied to every road.
#include "stagebuilder/RoadNetwork.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <cstring>
#include <tinyxml2.h>

// Holds the roads of a stage and passes most operations on to each road in list order. The list
// shares ownership through smart pointers, so plain pointers handed out stay usable only while
// something still holds the road. Roads are found by index or ID, and steps that add or remove
// them first gather the changes and apply them after the loop, so the list does not change while
// it is walked.
RoadNetwork::RoadNetwork() : m_iCityMapInstance(0) {}

RoadNetwork::~RoadNetwork() {}

Road *RoadNetwork::fnAddNewRoad()
{
    // The list takes the new road at once; the caller gets a plain pointer and must not delete it.
    m_vecRoads.push_back(new Road());
    return m_vecRoads.back();
}

void RoadNetwork::fnAddRoad(Road *_poRoad)
{
    m_vecRoads.push_back(_poRoad);
}

Road *RoadNetwork::fnGetRoad(ui32x _uiIndex) const
{
    ZV_ASSERT(_uiIndex < m_vecRoads.size(), "index too large");
    return _uiIndex < m_vecRoads.size() ? m_vecRoads[_uiIndex].GetRaw() : nullptr;
}

void RoadNetwork::fnRemoveRoad(i32x _iRoadID)
{
    for (auto it = m_vecRoads.begin(); it != m_vecRoads.end(); ++it)
        if (i32x((*it)->m_ID) == _iRoadID)
        {
            // Erasing invalidates the iterator, so the search ends here. An ID that no road has
            // changes nothing.
            m_vecRoads.erase(it);
            return;
        }
}

void RoadNetwork::fnRemoveSinglePointRoads()
{
    // IDs are collected first because erasing a road inside the loop over m_vecRoads would
    // invalidate that loop.
    std::vector<i32x> vecRemoved;
    for (RoadPtr &rspRoad : m_vecRoads)
        if (rspRoad->fnGetNbPoints() == 1)
        {
            rspRoad->fnRemovePoint(i32x(rspRoad->m_vecPoints[0]->m_ID));
            vecRemoved.push_back(i32x(rspRoad->m_ID));
        }
    for (i32x iID : vecRemoved)
        fnRemoveRoad(iID);
}

RoadNode *RoadNetwork::fnFindItemAtPosition(const NiPoint3 &_rkPosition, const Road *_poSkip) const
{
    // Roads are searched in list order and the first hit wins. Passing a road as _poSkip lets it
    // look for nodes of other roads at its own position.
    for (const RoadPtr &rspRoad : m_vecRoads)
        if (rspRoad != _poSkip)
            if (RoadNode *poNode = rspRoad->fnFindPointAtPosition(_rkPosition))
                return poNode;
    return nullptr;
}

void RoadNetwork::fnReadXml(const tinyxml2::XMLElement *_poElement, tdIDMap &_roNodeMap)
{
    for (const tinyxml2::XMLElement *poChild = _poElement->FirstChildElement(); poChild;
         poChild = poChild->NextSiblingElement())
        if (strcmp(poChild->Name(), "road") == 0)
            fnAddNewRoad()->fnReadXml(poChild, _roNodeMap);
}

void RoadNetwork::fnWriteXml(tinyxml2::XMLElement *_poElement) const
{
    for (const RoadPtr &rspRoad : m_vecRoads)
        rspRoad->fnWriteXml(_poElement->InsertNewChildElement("road"));
}

void RoadNetwork::fnScale(f32x _fFactor)
{
    for (RoadPtr &rspRoad : m_vecRoads)
        rspRoad->fnScale(_fFactor);
}

void RoadNetwork::fnRoundPositionsToGrid()
{
    for (RoadPtr &rspRoad : m_vecRoads)
        rspRoad->fnRoundPositionsToGrid();
}

void RoadNetwork::fnSnapToWaypoints()
{
    for (RoadPtr &rspRoad : m_vecRoads)
        rspRoad->fnSnapToWaypoints();
}

void RoadNetwork::fnRemapLinks(const tdIDMap &_roNodeMap, const Road::tdWaypointIDMap &_roWaypointMap)
{
    for (RoadPtr &rspRoad : m_vecRoads)
        rspRoad->fnRemapLinks(_roNodeMap, _roWaypointMap);
}

void RoadNetwork::fnSyncWaypointsAndIntersections(StageData *_poStage)
{
    // A road may drop nodes that stand on each other; the list of roads itself stays.
    for (size_t i = 0; i < m_vecRoads.size(); ++i)
        RoadPtr(m_vecRoads[i])->fnSyncWaypointsAndIntersections(_poStage);
}

void RoadNetwork::fnUnlinkWaypoint(i32x _iWaypointID)
{
    for (RoadPtr &rspRoad : m_vecRoads)
        rspRoad->fnUnlinkWaypoint(_iWaypointID);
}

void RoadNetwork::fnCollectAreas(std::vector<Road::SArea> &_rvecAreas, const StageData *_poStage) const
{
    for (const RoadPtr &rspRoad : m_vecRoads)
        rspRoad->fnCollectAreas(_rvecAreas, _poStage);
}

void RoadNetwork::fnCreateBuildData()
{
    for (RoadPtr &rspRoad : m_vecRoads)
        rspRoad->fnCreateBuildData();
}

void RoadNetwork::fnFreeBuildData()
{
    for (RoadPtr &rspRoad : m_vecRoads)
        rspRoad->fnFreeBuildData();
}

void RoadNetwork::fnCollectFixedWaypoints(std::set<ui32x> &_roFixed) const
{
    std::vector<ui32x> vecIDs;
    for (const RoadPtr &rspRoad : m_vecRoads)
        rspRoad->fnCollectFixedWaypoints(vecIDs);
    // Waypoints reported by several roads end up once in the set, and IDs already in it are kept.
    _roFixed.insert(vecIDs.begin(), vecIDs.end());
}

void RoadNetwork::fnInsertCityMaps(StageData *_poStage)
{
    std::vector<RoadPtr> vecNewRoads;
    // New roads are gathered apart and added after the loop, so they are not searched for city
    // maps themselves.
    const size_t uiCount = m_vecRoads.size();
    for (size_t i = 0; i < uiCount; ++i)
        RoadPtr(m_vecRoads[i])->fnInsertCityMaps(_poStage, vecNewRoads, m_iCityMapInstance);
    for (RoadPtr &rspRoad : vecNewRoads)
        fnAddRoad(rspRoad);
}

void RoadNetwork::fnCheckRoads(const StageData *_poStage) const
{
    // Areas of all roads are gathered before the first check, so each road is given the cities of
    // the others as well as its own.
    std::vector<Road::SArea> vecAreas;
    fnCollectAreas(vecAreas, _poStage);
    for (const RoadPtr &rspRoad : m_vecRoads)
    {
        rspRoad->fnCheckIdenticalNodes();
        rspRoad->fnCheckHalfTurns();
        rspRoad->fnCheckEndIntersections();
        rspRoad->fnCheckCityDistances(_poStage, vecAreas);
    }
}
