// Roads: registration, the "road" element, node editing, the per-road steps of the network,
// the tangent and area helpers of the geometry build, the checks and the build data.
// Road elements come from stage files and city maps: values outside their tables are refused
// (they index the width, folder, area and monument tables) and so are points off the world.
#include "stagebuilder/Road.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/NiStaticString.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageNumber.h"
#include "stagebuilder/Waypoint.h"
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <tinyxml2.h>

using tinyxml2::XMLElement;

// Keeps each road as an ordered list of nodes, whose order gives its direction, its ends and its
// tangents. Nodes name their crossing partner, waypoint and road by ID, and the ID managers
// resolve these on use, so a stale ID gives null. fnReadXml registers nodes under new IDs but
// leaves crossing links in the file's numbering; fnRemapLinks must translate them before they are
// followed. fnSyncWaypointsAndIntersections then rebuilds links from exact positions, on which the
// tangent, area and check methods rely. Section and route data exist only between
// fnCreateBuildData and fnFreeBuildData.
CRandomUnique *Road::m_poRandom = nullptr;

namespace
{
// Text of the std::out_of_range thrown by the indexed getters below.
const char *const s_szVectorSubscript = "invalid vector<T> subscript";

// Callers that must tell an absent attribute from one holding 0 test Attribute() first.
i32x s_fn_iIntAttribute(const XMLElement *_poElement, const char *_szName)
{
    return fn_iStageAtoi(_poElement->Attribute(_szName));
}

// NaN reads as NaN here, so that the caller can refuse the point.
f32x s_fn_fRealAttribute(const XMLElement *_poElement, const char *_szName)
{
    const f64x dValue = fn_dStageAtof(_poElement->Attribute(_szName));
    // Only NaN differs from itself, so NaN skips fn_fStageToFloat and reaches the caller as it is.
    return dValue == dValue ? fn_fStageToFloat(dValue) : dValue;
}

// An attribute whose value must index a table of _iCount entries; anything else is reported
// and leaves the field as it was.
void s_fn_vReadIndex(const XMLElement *_poElement, const char *_szName, i32x _iCount, i32x &_riField)
{
    if (!_poElement->Attribute(_szName))
        return;
    const i32x iValue = s_fn_iIntAttribute(_poElement, _szName);
    // With a count of 6, the values 0 to 5 are stored; 6 or -1 is reported and not stored.
    if (iValue >= 0 && iValue < _iCount)
        _riField = iValue;
    else
        ZV_ASSERT(false, fn_szFormat("%s %d out of range", _szName, iValue));
}

// Null empties the field. The cut counts bytes, so it may fall inside a multi-byte character.
void s_fn_vCopyText(std::string &_roField, const char *_szText)
{
    _roField.assign(_szText ? _szText : "");
    if (_roField.size() > RoadNode::ms_uiMaxText)
        _roField.resize(RoadNode::ms_uiMaxText);
}

// A null vector is reported and returned unchanged, so callers get (0, 0, 0) and not the NaN a
// division by 0 would give.
NiPoint3 s_fn_kUnit(const NiPoint3 &_rkVector)
{
    NiPoint3 kUnit = _rkVector;
    const f32x fLength = kUnit.Length();
    ZV_ASSERT(fLength>0.0f, "null vector");
    if (fLength > 0.0f)
        kUnit = kUnit / fLength;
    return kUnit;
}

CWaypoint *s_fn_poFindWaypoint(i32x _iID)
{
    // Waypoint IDs are positive and 0 means no link. The test also keeps a negative ID from
    // turning into a large unsigned key.
    if (_iID <= 0)
        return nullptr;
    const CIDManager::tdMap &rmap = CWaypoint::m_oIDManager.fnGetMap();
    auto oEntry = rmap.find(ui32x(_iID));
    return oEntry == rmap.end() ? nullptr : static_cast<CWaypoint *>(oEntry->second);
}

// Route length over profile length; a stage without a profile or a route scales by 1.
f32x s_fn_fRouteRatio(const StageData *_poStage)
{
    // A route of 1200 over a profile of 1000 gives 1.2. A zero, negative, infinite or NaN result
    // falls back to 1, so that sizes multiplied by it stay usable.
    const f32x fRatio = _poStage->fnGetRouteLength() / _poStage->GetProfileLength();
    return std::isfinite(fRatio) && fRatio > 0.0f ? fRatio : 1.0f;
}

// A size outside the table has no extent: the area becomes 0 instead of a read past the end.
f32x s_fn_fCityArea(i32x _iSize)
{
    return _iSize >= 0 && _iSize < CStageConstant_ELocality_Count ? CStageConstant::m_a6_fRoadTableD[_iSize] : 0.0f;
}

f32x s_fn_fMonumentLength(i32x _iMonument)
{
    return _iMonument >= 0 && _iMonument < CStageConstant_ESpecialTown_Count
               ? CStageConstant::m_a6_a7_fSpecialTown[0][_iMonument]
               : 0.0f;
}

bool s_fn_bIsCityMapNameInsideFolder(const char *_szName)
{
    // The name is appended to a folder path, so it must be relative: a leading separator or a
    // colon, as in a drive letter, is refused.
    if (!_szName || !*_szName || _szName[0] == '/' || _szName[0] == '\\' || strchr(_szName, ':'))
        return false;
    // Component by component: ".." anywhere climbs out of the size folder.
    const char *szPart = _szName;
    while (*szPart)
    {
        // "a/../b" is refused at its second part. "a..b" is a single part of four characters and
        // passes, since only a part that is exactly ".." climbs.
        size_t uiLength = strcspn(szPart, "/\\");
        if (uiLength == 2 && szPart[0] == '.' && szPart[1] == '.')
            return false;
        szPart += uiLength;
        if (*szPart)
            ++szPart;
    }
    return true;
}

// Parses the whole file just to learn whether it opens and is well-formed XML, then drops the
// document. An empty path, which is what fn_oCityMapPath returns for a refused name, counts as not
// loading.
bool s_fn_bCityMapLoads(const std::string &_roPath)
{
    if (_roPath.empty())
        return false;
    FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "rb");
    if (!pFile)
        return false;
    tinyxml2::XMLDocument oDocument;
    const bool bLoaded = oDocument.LoadFile(pFile) == tinyxml2::XML_SUCCESS;
    fclose(pFile);
    return bLoaded;
}
} // namespace

Road::Road() : m_iRoadType(0), m_pkRoadTemp(nullptr) {}

// An ID of 0 marks a road that was never registered and so has no entry to remove.
Road::~Road()
{
    delete m_pkRoadTemp;
    if (m_ID != 0)
        fnUnregister();
}

// Built on first use, so it is ready however early a road registers.
CIDManager &Road::s_fn_roGetIDManager()
{
    // Never destroyed: roads held by long-lived objects may still leave it at exit.
    static CIDManager *s_poManager = new CIDManager();
    return *s_poManager;
}

// Returns null for an unknown ID, which lets callers follow a link whose road is gone. The cast
// relies on this manager holding nothing but roads.
Road *Road::s_fn_Find(i32x _ID)
{
    const CIDManager::tdMap &rmap = s_fn_roGetIDManager().fnGetMap();
    auto oEntry = rmap.find(ui32x(_ID));
    return oEntry == rmap.end() ? nullptr : static_cast<Road *>(oEntry->second);
}

// One generator exists at a time. Should the assertion let the program go on, the old one is
// deleted, so nothing leaks and the new sequence starts afresh.
void Road::s_fn_vCreateRandom()
{
    ZV_ASSERT(m_poRandom==nullptr, "unique random error");
    delete m_poRandom;
    m_poRandom = new CRandomUnique(1);
}

void Road::s_fn_vDestroyRandom()
{
    delete m_poRandom;
    m_poRandom = nullptr;
}

void Road::fnReadXml(const XMLElement *_poElement, tdNodeIDMap &_roNodeMap)
{
    // Registered before the points are read, because each node stores this ID as its road and the
    // messages name it.
    fnRegister(s_fn_roGetIDManager().s_fn_iGetFreeID());
    s_fn_vReadIndex(_poElement, "type", CStageConstant_ERoadType_Count, m_iRoadType);

    for (const XMLElement *poPoint = _poElement->FirstChildElement(); poPoint;
         poPoint = poPoint->NextSiblingElement())
    {
        if (strcmp(poPoint->Name(), "point") != 0)
            continue;
        const i32x iFileID = s_fn_iIntAttribute(poPoint, "ID");
        const f32x fX = s_fn_fRealAttribute(poPoint, "x");
        const f32x fY = s_fn_fRealAttribute(poPoint, "y");
        // Written as a negated "within bounds" test so that NaN, for which every comparison is
        // false, is refused too. A refused point is dropped and the rest of the road is still
        // read.
        if (!(std::fabs(fX) <= ms_fWorldBound && std::fabs(fY) <= ms_fWorldBound))
        {
            ZV_ASSERT(false, fn_szFormat("point %d of road %u outside the world", iFileID, m_ID));
            continue;
        }

        RoadNodePtr spNode = new RoadNode();
        // The node gets its new ID first: a file point 12 that becomes 57 is entered as map[12] =
        // 57, and fnRemapLinks later turns links to 12 into 57. If two points share a file ID, the
        // later one wins.
        spNode->fnRegister(RoadNode::s_fn_roGetIDManager().s_fn_iGetFreeID());
        // 0 is no node: a point without "ID" must not make "no crossing" name it.
        if (iFileID != 0)
            _roNodeMap[iFileID] = i32x(spNode->m_ID);
        spNode->m_iRoadID = i32x(m_ID);
        spNode->m_kPosition = NiPoint3(fX, fY, 0.0f);

        // Read before the map name, because both the map's folder and the choice of a replacement
        // depend on the city size.
        s_fn_vReadIndex(poPoint, "city", CStageConstant_ELocality_Count, spNode->m_iCitySize);
        if (const char *szSide = poPoint->Attribute("city_side"))
        {
            if (strcmp(szSide, "left") == 0)
                spNode->m_iCitySide = 1;
            else if (strcmp(szSide, "right") == 0)
                spNode->m_iCitySide = 2;
            else
                ZV_ASSERT(false, fn_szFormat("dont know city side : %s", szSide));
        }
        if (const char *szName = poPoint->Attribute("city_name"))
            s_fn_vCopyText(spNode->m_oCityName, szName);
        const char *szCityMap = poPoint->Attribute("city_xml");
        if (szCityMap)
        {
            // The stored, possibly shortened name is the one tested. If it does not load, a map
            // chosen for the size replaces it, even for size 0; a point without "city_xml" gets a
            // map only when its size is not 0.
            s_fn_vCopyText(spNode->m_oCityMap, szCityMap);
            if (!s_fn_bCityMapLoads(fn_oCityMapPath(spNode->m_iCitySize, spNode->m_oCityMap.c_str(), nullptr)))
                s_fn_vCopyText(spNode->m_oCityMap, fn_vChooseCityMap(spNode->m_iCitySize).c_str());
        }
        else if (spNode->m_iCitySize != 0)
            s_fn_vCopyText(spNode->m_oCityMap, fn_vChooseCityMap(spNode->m_iCitySize).c_str());

        s_fn_vReadIndex(poPoint, "building", CStageConstant_ELocality_Count, spNode->m_iBuildingKind);
        static const char *const s_a4_szCorner[4] = {"corner_building_left0", "corner_building_right0",
                                                     "corner_building_left1", "corner_building_right1"};
        for (i32x i = 0; i < 4; ++i)
            if (poPoint->Attribute(s_a4_szCorner[i]))
                spNode->m_a4_iCornerBuilding[i] = s_fn_iIntAttribute(poPoint, s_a4_szCorner[i]);
        s_fn_vReadIndex(poPoint, "monument", CStageConstant_ESpecialTown_Count, spNode->m_iMonument);
        // "top" counts from 0 and waypoint IDs from 1, so 3 becomes 4 and -1 becomes 0, no link.
        // INT_MAX is kept as it is, since adding 1 would overflow. "waypoint" is read afterwards
        // and so wins when both are present.
        if (poPoint->Attribute("top"))
        {
            const i32x iTop = s_fn_iIntAttribute(poPoint, "top");
            spNode->m_iWaypointID = iTop < INT_MAX ? iTop + 1 : INT_MAX;
        }
        if (poPoint->Attribute("waypoint"))
            spNode->m_iWaypointID = s_fn_iIntAttribute(poPoint, "waypoint");
        // Still the file's number; it names a registered node only after fnRemapLinks.
        if (poPoint->Attribute("intersect_road"))
            spNode->m_iIntersectingNode = s_fn_iIntAttribute(poPoint, "intersect_road");
        m_vecPoints.push_back(spNode);
    }
}

// Points are written in road order, since order is what defines the road. Links are written as the
// current IDs, in the same numbering as the "ID" attributes, so the pairs still match when the
// file is read and renumbered.
void Road::fnWriteXml(XMLElement *_poElement) const
{
    _poElement->SetAttribute("ID", fn_szFormat("%d", i32x(m_ID)));
    _poElement->SetAttribute("type", fn_szFormat("%d", m_iRoadType));
    for (const RoadNodePtr &rspNode : m_vecPoints)
    {
        XMLElement *poPoint = _poElement->InsertNewChildElement("point");
        // FromFloat writes a point whatever the locale, so 1.5 becomes "1.500000" and reads back
        // the same on another machine.
        poPoint->SetAttribute("x", NiStaticString::FromFloat(rspNode->m_kPosition.x).c_str());
        poPoint->SetAttribute("y", NiStaticString::FromFloat(rspNode->m_kPosition.y).c_str());
        poPoint->SetAttribute("ID", fn_szFormat("%d", i32x(rspNode->m_ID)));
        if (rspNode->m_iCitySize != 0)
        {
            poPoint->SetAttribute("city", fn_szFormat("%d", rspNode->m_iCitySize));
            poPoint->SetAttribute("city_xml", rspNode->m_oCityMap.c_str());
            if (!rspNode->m_oCityName.empty())
                poPoint->SetAttribute("city_name", rspNode->m_oCityName.c_str());
        }
        if (rspNode->m_iCitySide == 1 || rspNode->m_iCitySide == 2)
            poPoint->SetAttribute("city_side", rspNode->m_iCitySide == 1 ? "left" : "right");
        const std::pair<const char *, i32x> a_oValues[] = {{"building", rspNode->m_iBuildingKind},
                                                          {"monument", rspNode->m_iMonument},
                                                          {"waypoint", rspNode->m_iWaypointID},
                                                          {"intersect_road", rspNode->m_iIntersectingNode}};
        // 0 means none for all four values, so it is left out instead of written.
        for (const auto &roValue : a_oValues)
            if (roValue.second != 0)
                poPoint->SetAttribute(roValue.first, fn_szFormat("%d", roValue.second));
    }
}

RoadPtr Road::fnClone(tdNodeIDMap &_roNodeMap) const
{
    RoadPtr spCopy = new Road();
    spCopy->m_iRoadType = m_iRoadType;
    // A copy of an unregistered road stays unregistered. This comes before the loop because the
    // copied nodes take the new road's ID.
    if (m_ID != 0)
        spCopy->fnRegister(s_fn_roGetIDManager().s_fn_iGetFreeID());
    for (const RoadNodePtr &rspNode : m_vecPoints)
    {
        RoadNodePtr spNode = rspNode->fnClone(_roNodeMap);
        spNode->m_iRoadID = i32x(spCopy->m_ID);
        spCopy->m_vecPoints.push_back(spNode);
    }
    return spCopy;
}

// Throws on a bad index, unlike the ID searches below, which return null, 0 or false.
RoadNodePtr Road::fnGetPoint(ui32x _uiIndex) const
{
    if (_uiIndex >= m_vecPoints.size())
        throw std::out_of_range(s_szVectorSubscript);
    return m_vecPoints[_uiIndex];
}

// A miss is reported and returns 0, which is also the index of the first point, so the ID should
// be known to lie on this road.
ui32x Road::fnGetPointIndex(i32x _iNodeID) const
{
    for (ui32x i = 0; i < m_vecPoints.size(); ++i)
        if (i32x(m_vecPoints[i]->m_ID) == _iNodeID)
            return i;
    ZV_ASSERT(false, "can not find ID");
    return 0;
}

// False for an empty road, once the assertion has reported it.
bool Road::fnIsFirstPoint(i32x _iNodeID) const
{
    ZV_ASSERT(!m_vecPoints.empty(), "empty road");
    return !m_vecPoints.empty() && i32x(m_vecPoints.front()->m_ID) == _iNodeID;
}

bool Road::fnIsLastPoint(i32x _iNodeID) const
{
    ZV_ASSERT(!m_vecPoints.empty(), "empty road");
    return !m_vecPoints.empty() && i32x(m_vecPoints.back()->m_ID) == _iNodeID;
}

// Compares positions exactly, with no tolerance, and returns the first match in road order. The
// road keeps its hold on the node.
RoadNode *Road::fnFindPointAtPosition(const NiPoint3 &_rkPoint) const
{
    for (const RoadNodePtr &rspNode : m_vecPoints)
        if (rspNode->m_kPosition == _rkPoint)
            return rspNode;
    return nullptr;
}

// Returns the node's ID, or 0 when none matches. Pass a non-zero waypoint: 0 would match the first
// node that has no link.
i32x Road::fnGetPointWithWaypoint(i32x _iWaypointID) const
{
    for (const RoadNodePtr &rspNode : m_vecPoints)
        if (rspNode->m_iWaypointID == _iWaypointID)
            return i32x(rspNode->m_ID);
    return 0;
}

// In a road of nodes 5 and 7, anchor 5 puts the new node between them with _bAfter and in front of
// 5 without it. Anchor 0 appends, and so does an unknown anchor after it is reported. The node's
// m_iRoadID is not touched here.
i32x Road::fnInsertPoint(RoadNode *_poNode, i32x _iAnchorID, bool _bAfter)
{
    auto it = m_vecPoints.end();
    if (_iAnchorID != 0)
    {
        auto itAnchor = m_vecPoints.begin();
        while (itAnchor != m_vecPoints.end() && i32x((*itAnchor)->m_ID) != _iAnchorID)
            ++itAnchor;
        if (itAnchor == m_vecPoints.end())
            ZV_ASSERT(false, fn_szFormat("road node %d not found", _iAnchorID));
        else
            it = _bAfter ? itAnchor + 1 : itAnchor;
    }
    m_vecPoints.insert(it, RoadNodePtr(_poNode));
    return i32x(_poNode->m_ID);
}

void Road::fnRemovePoint(i32x _iNodeID)
{
    for (auto it = m_vecPoints.begin(); it != m_vecPoints.end(); ++it)
    {
        if (i32x((*it)->m_ID) != _iNodeID)
            continue;
        // The partner's link is cleared first, or it would go on naming a node that is no longer
        // on this road.
        if (RoadNode *poPartner = RoadNode::s_fn_Find((*it)->m_iIntersectingNode))
            poPartner->m_iIntersectingNode = 0;
        m_vecPoints.erase(it);
        // Erasing invalidates the iterator, so the search must stop here.
        return;
    }
    ZV_ASSERT(false, fn_szFormat("point not found %d", _iNodeID));
}

// Scales about the world origin, height included, so the road moves as well as grows.
void Road::fnScale(f32x _fFactor)
{
    for (RoadNodePtr &rspNode : m_vecPoints)
        rspNode->m_kPosition = rspNode->m_kPosition * _fFactor;
}

// Nodes that round to the same grid spot then compare equal, which the exact position tests
// elsewhere depend on. Height is left alone.
void Road::fnRoundPositionsToGrid()
{
    for (RoadNodePtr &rspNode : m_vecPoints)
    {
        rspNode->m_kPosition.x = CStageConstant::fnRoundToGrid(rspNode->m_kPosition.x);
        rspNode->m_kPosition.y = CStageConstant::fnRoundToGrid(rspNode->m_kPosition.y);
    }
}

// A node with no link, or whose waypoint is no longer registered, stays where it is.
void Road::fnSnapToWaypoints()
{
    for (RoadNodePtr &rspNode : m_vecPoints)
        if (CWaypoint *poWaypoint = s_fn_poFindWaypoint(rspNode->m_iWaypointID))
            rspNode->m_kPosition = poWaypoint->fnGetPosition();
}

// Only the link goes; the node keeps its position.
void Road::fnUnlinkWaypoint(i32x _iWaypointID)
{
    for (RoadNodePtr &rspNode : m_vecPoints)
        if (rspNode->m_iWaypointID == _iWaypointID)
            rspNode->m_iWaypointID = 0;
}

// Links missing from the maps are kept. Run it once per renumbering: with 3 to 8 and 8 to 12 in
// the map, a link to 3 becomes 8, and a second run would turn it into 12.
void Road::fnRemapLinks(const tdNodeIDMap &_roNodeMap, const tdWaypointIDMap &_roWaypointMap)
{
    for (RoadNodePtr &rspNode : m_vecPoints)
    {
        if (rspNode->m_iIntersectingNode != 0)
        {
            auto oNode = _roNodeMap.find(rspNode->m_iIntersectingNode);
            if (oNode != _roNodeMap.end())
                rspNode->m_iIntersectingNode = oNode->second;
        }
        if (rspNode->m_iWaypointID != 0)
        {
            auto oWaypoint = _roWaypointMap.find(ui32x(rspNode->m_iWaypointID));
            if (oWaypoint != _roWaypointMap.end())
                rspNode->m_iWaypointID = i32x(oWaypoint->second);
        }
    }
}

void Road::fnSyncWaypointsAndIntersections(StageData *_poStage)
{
    for (RoadNodePtr &rspNode : m_vecPoints)
    {
        if (rspNode->m_iWaypointID != 0)
        {
            // A waypoint that is not on this stage's route is no link either.
            const i32x iIndex = fn_iFindWaypointIndex(_poStage, rspNode->m_iWaypointID);
            // A link survives only while the node sits exactly on its waypoint. One dropped here
            // is not replaced in this call, as the search by position runs only for nodes that
            // came in without a link.
            if (iIndex < 0 || _poStage->m_vecWaypoints[size_t(iIndex)]->fnGetPosition() != rspNode->m_kPosition)
                rspNode->m_iWaypointID = 0;
        }
        else if (CWaypoint *poWaypoint = _poStage->fnFindWaypointAt(rspNode->m_kPosition))
            rspNode->m_iWaypointID = i32x(poWaypoint->m_ID);
    }

    // Removals wait until the loop is over, because fnRemovePoint erases from the list being
    // walked.
    std::vector<i32x> vecRemoved;
    for (RoadNodePtr &rspNode : m_vecPoints)
    {
        RoadNode *poOther = _poStage->fnFindItemAtPosition(rspNode->m_kPosition, this);
        if (!poOther)
            rspNode->m_iIntersectingNode = 0;
        else if (poOther->m_iRoadID != i32x(m_ID))
        {
            // Both nodes are linked, so the crossing can be followed from either road.
            rspNode->fnSetIntersectingNode(i32x(poOther->m_ID));
            poOther->fnSetIntersectingNode(i32x(rspNode->m_ID));
        }
        else
        {
            // Two nodes of this road share a spot. The higher ID goes whichever is met first, 20
            // of 14 and 20, and the survivor's link is cleared because a road does not cross
            // itself there.
            const bool bThisHigher = rspNode->m_ID > poOther->m_ID;
            vecRemoved.push_back(i32x(bThisHigher ? rspNode->m_ID : poOther->m_ID));
            (bThisHigher ? poOther : rspNode.GetRaw())->m_iIntersectingNode = 0;
        }
    }
    for (i32x iID : vecRemoved)
        fnRemovePoint(iID);
}

// Lists the linked waypoints that carry a building kind or a monument. Nothing is removed from the
// output, and a waypoint linked by two such nodes appears twice.
void Road::fnCollectFixedWaypoints(std::vector<ui32x> &_rvecIDs) const
{
    for (const RoadNodePtr &rspNode : m_vecPoints)
        if (rspNode->m_iWaypointID > 0 && (rspNode->m_iBuildingKind != 0 || rspNode->m_iMonument != 0))
            _rvecIDs.push_back(ui32x(rspNode->m_iWaypointID));
}

NiPoint3 Road::fnGetTangent(ui32x _uiIndex) const
{
    const size_t uiCount = m_vecPoints.size();
    ZV_ASSERT(uiCount>=2, "road must have at least 2 points");
    // A road too short to have a direction yields the x axis, so callers still get a unit vector.
    if (uiCount < 2)
        return NiPoint3(1.0f, 0.0f, 0.0f);
    ZV_ASSERT(_uiIndex<uiCount, "index too large");
    if (_uiIndex >= uiCount)
        _uiIndex = ui32x(uiCount - 1);
    if (_uiIndex == 0)
        return s_fn_kUnit(m_vecPoints[1]->m_kPosition - m_vecPoints[0]->m_kPosition);
    if (_uiIndex == uiCount - 1)
        return s_fn_kUnit(m_vecPoints[_uiIndex]->m_kPosition - m_vecPoints[_uiIndex - 1]->m_kPosition);
    const RoadNode &roPrevious = *m_vecPoints[_uiIndex - 1];
    const RoadNode &roNode = *m_vecPoints[_uiIndex];
    const RoadNode &roNext = *m_vecPoints[_uiIndex + 1];
    // Both directions are made unit length before they are added, so a long segment does not
    // outweigh a short one: (1, 0) and (0, 1) give about (0.71, 0.71). An exact half turn adds up
    // to a null vector, which s_fn_kUnit reports.
    if (roPrevious.m_iBuildingKind == roNext.m_iBuildingKind)
        return s_fn_kUnit(s_fn_kUnit(roNode.m_kPosition - roPrevious.m_kPosition) +
                          s_fn_kUnit(roNext.m_kPosition - roNode.m_kPosition));
    // At a town boundary the road follows the town's side.
    if (roPrevious.m_iBuildingKind == 0)
        return s_fn_kUnit(roNext.m_kPosition - roNode.m_kPosition);
    // Also taken between two different non-zero kinds: the incoming segment then decides.
    return s_fn_kUnit(roNode.m_kPosition - roPrevious.m_kPosition);
}

// An area lies on its node, except at the first and last waypoints of the route, where it is
// pushed along the tangent: forwards at the first, backwards at the last. With a ratio of 1, a
// city of size 200 moves by 100 and a monument of length 200 by 50.
NiPoint3 Road::fnGetAreaCentre(ui32x _uiIndex, const StageData *_poStage) const
{
    if (_uiIndex >= m_vecPoints.size())
        return NiPoint3::ZERO;
    const RoadNode &roNode = *m_vecPoints[_uiIndex];
    const i32x iIndex = fn_iFindWaypointIndex(_poStage, roNode.m_iWaypointID);
    const i32x iLast = i32x(_poStage->fnGetNbWaypoints()) - 1;
    if (iIndex < 0 || (iIndex != 0 && iIndex != iLast) || m_vecPoints.size() < 2)
        return roNode.m_kPosition;
    const f32x fRatio = s_fn_fRouteRatio(_poStage);
    const f32x fShift = roNode.m_iMonument != 0 ? fRatio * s_fn_fMonumentLength(roNode.m_iMonument) * 0.25f
                                                : fRatio * s_fn_fCityArea(roNode.m_iCitySize) * 0.5f;
    const NiPoint3 kTangent = fnGetTangent(_uiIndex);
    return iIndex == 0 ? roNode.m_kPosition + kTangent * fShift : roNode.m_kPosition - kTangent * fShift;
}

// A node with both a city and a monument counts as a city. Sizes are stored unscaled;
// fnCheckCityDistances applies the route ratio.
void Road::fnCollectAreas(std::vector<SArea> &_rvecAreas, const StageData *_poStage) const
{
    for (ui32x i = 0; i < m_vecPoints.size(); ++i)
    {
        const RoadNode &roNode = *m_vecPoints[i];
        f32x fSize;
        if (roNode.m_iCitySize != 0)
            fSize = s_fn_fCityArea(roNode.m_iCitySize);
        else if (roNode.m_iMonument != 0)
            fSize = s_fn_fMonumentLength(roNode.m_iMonument);
        else
            continue;
        _rvecAreas.push_back(SArea{fnGetAreaCentre(i, _poStage), fSize});
    }
}

// Compares the node's neighbours on the route with their order on the road. If the node is third
// on the road with route index 4, and index 3 is found further along the road, the road runs
// against the route. An unknown node or one not on the route gives false.
bool Road::fnIsAgainstRoute(const StageData *_poStage, i32x _iNodeID) const
{
    size_t uiNode = 0;
    while (uiNode < m_vecPoints.size() && i32x(m_vecPoints[uiNode]->m_ID) != _iNodeID)
        ++uiNode;
    if (uiNode == m_vecPoints.size())
        return false;
    const i32x iIndex = fn_iFindWaypointIndex(_poStage, m_vecPoints[uiNode]->m_iWaypointID);
    if (iIndex < 0)
        return false;
    const i32x iCount = i32x(_poStage->fnGetNbWaypoints());
    for (size_t i = 0; i < m_vecPoints.size(); ++i)
    {
        if (i == uiNode || m_vecPoints[i]->m_iWaypointID == 0)
            continue;
        const i32x iOther = fn_iFindWaypointIndex(_poStage, m_vecPoints[i]->m_iWaypointID);
        if (iOther == iIndex - 1 && i > uiNode)
            return true;
        if (iOther == iIndex + 1 && iIndex + 1 < iCount && i < uiNode)
            return true;
    }
    return false;
}

// 3 stands for no crossing, also when the linked node no longer exists. This road's own ends are
// tested first, so where both roads end the result is T_Minor; T_Major means that the other road
// ends on this one.
i32x Road::fnGetIntersectionType(ui32x _uiIndex) const
{
    if (_uiIndex >= m_vecPoints.size())
        return 3;
    const RoadNode &roNode = *m_vecPoints[_uiIndex];
    RoadNode *poOther = RoadNode::s_fn_Find(roNode.m_iIntersectingNode);
    if (roNode.m_iIntersectingNode == 0 || !poOther)
        return 3;
    if (_uiIndex == 0 || _uiIndex + 1 == m_vecPoints.size())
        return CStageConstant_EIntersection_T_Minor;
    const Road *poRoad = s_fn_Find(poOther->m_iRoadID);
    if (poRoad && !poRoad->m_vecPoints.empty() &&
        (poRoad->m_vecPoints.front() == poOther || poRoad->m_vecPoints.back() == poOther))
        return CStageConstant_EIntersection_T_Major;
    return CStageConstant_EIntersection_X;
}

void Road::fnGetJoinedSides(ui32x _uiIndex, bool &_rbLeft, bool &_rbRight) const
{
    _rbLeft = _rbRight = false;
    const i32x iType = fnGetIntersectionType(_uiIndex);
    if (iType == 3)
        return;
    // At an end of this road or at a full crossing, both sides are reported as joined.
    if (iType != CStageConstant_EIntersection_T_Major)
    {
        _rbLeft = _rbRight = true;
        return;
    }
    // T_Major was returned only after both the node and its road were found, so neither pointer is
    // null.
    RoadNode *poOther = RoadNode::s_fn_Find(m_vecPoints[_uiIndex]->m_iIntersectingNode);
    const Road *poRoad = s_fn_Find(poOther->m_iRoadID);
    const ui32x uiOther = poRoad->fnGetPointIndex(i32x(poOther->m_ID));
    const NiPoint3 kT = fnGetTangent(_uiIndex);
    const NiPoint3 kO = poRoad->fnGetTangent(uiOther);
    // The sign of the cross product tells the side. For a tangent of (1, 0), a road that starts
    // here towards (0, 1) gives 1 and lies on the left. One that ends here with the same tangent
    // arrives from below, so the result is flipped and it lies on the right.
    const f32x fC = kT.x * kO.y - kT.y * kO.x;
    _rbLeft = uiOther == 0 ? fC > 0.0f : fC <= 0.0f;
    _rbRight = !_rbLeft;
}

void Road::fnCheckIdenticalNodes() const
{
    // The check compares every pair of nodes and its only result is assertions, so it is skipped
    // when they are switched off.
    if (g_a2_iAssertMode[ASSERT_C_iKindAssert] == 0)
        return;
    for (size_t i = 0; i < m_vecPoints.size(); ++i)
        for (size_t j = i + 1; j < m_vecPoints.size(); ++j)
            if (m_vecPoints[i]->m_kPosition == m_vecPoints[j]->m_kPosition)
                ZV_ASSERT(false, fn_szFormat("node %d and node %d identical in road %d ", i32x(m_vecPoints[i]->m_ID),
                                             i32x(m_vecPoints[j]->m_ID), i32x(m_ID)));
}

void Road::fnCheckHalfTurns() const
{
    for (size_t i = 2; i < m_vecPoints.size(); ++i)
    {
        const NiPoint3 kD1 = m_vecPoints[i - 1]->m_kPosition - m_vecPoints[i - 2]->m_kPosition;
        const NiPoint3 kD2 = m_vecPoints[i]->m_kPosition - m_vecPoints[i - 1]->m_kPosition;
        // A zero cross product means the segments are in line, and the dot product tells which
        // way: (2, 0) then (-1, 0) gives -2 and is reported, while (2, 0) then (3, 0) gives 6 and
        // passes. A repeated point gives 0 for both and is reported as well.
        if (kD1.x * kD2.y - kD1.y * kD2.x == 0.0f && kD1.Dot(kD2) <= 0.0f)
            ZV_ASSERT(false, fn_szFormat("half turn in road %d at node %d", i32x(m_ID), i32x(m_vecPoints[i - 1]->m_ID)));
    }
}

void Road::fnCheckEndIntersections() const
{
    if (m_vecPoints.empty())
        return;
    // A road of one point has the same node at both ends and is checked twice.
    for (const RoadNode *poNode : {m_vecPoints.front().GetRaw(), m_vecPoints.back().GetRaw()})
    {
        RoadNode *poOther = poNode->m_iIntersectingNode ? RoadNode::s_fn_Find(poNode->m_iIntersectingNode) : nullptr;
        const Road *poRoad = poOther ? s_fn_Find(poOther->m_iRoadID) : nullptr;
        if (!poRoad || poRoad->m_vecPoints.empty())
            continue;
        const i32x iNode = i32x(poNode->m_ID), iRoad = i32x(poRoad->m_ID), iOther = i32x(poOther->m_ID);
        if (poRoad->m_vecPoints.front() == poOther || poRoad->m_vecPoints.back() == poOther)
            ZV_ASSERT(false, fn_szFormat("incomplete intersection in road %d at node %d with road %d node %d",
                                         i32x(m_ID), iNode, iRoad, iOther));
        // The road that ends here must not have a lower type number than the one it meets: type 1
        // ending on type 2 is reported, 2 on 1 is not.
        if (m_iRoadType < poRoad->m_iRoadType)
            ZV_ASSERT(false, fn_szFormat("incorrect road type at intersection road %d node %d with road %d node %d",
                                         i32x(m_ID), iNode, iRoad, iOther));
    }
}

void Road::fnCheckCityDistances(const StageData *_poStage, const std::vector<SArea> &_rvecAreas) const
{
    const f32x fRatio = s_fn_fRouteRatio(_poStage);
    for (ui32x i = 0; i < m_vecPoints.size(); ++i)
    {
        const RoadNode &roNode = *m_vecPoints[i];
        // Only plain nodes are checked. One that belongs to a town or monument is bound to lie
        // near its own area, and so is one that crosses a town's node.
        if (roNode.m_iMonument != 0 || roNode.m_iBuildingKind != 0 || roNode.m_iCitySize != 0)
            continue;
        if (const RoadNode *poOther = roNode.m_iIntersectingNode ? RoadNode::s_fn_Find(roNode.m_iIntersectingNode) : nullptr)
            if (poOther->m_iCitySize != 0 || poOther->m_iBuildingKind != 0)
                continue;
        const NiPoint3 kCentre = fnGetAreaCentre(i, _poStage);
        // With a ratio of 1, an area of size 200 keeps plain nodes more than 140 away. The loop
        // does not stop at a hit, so a node near two areas is reported twice.
        for (const SArea &roArea : _rvecAreas)
            if ((kCentre - roArea.m_kCentre).Length() <= fRatio * roArea.m_fSize * 0.7f)
            {
                ZV_ASSERT(false, fn_szFormat("point %d to close from a city", i32x(roNode.m_ID)));
            }
    }
}

// Expects fnFreeBuildData to have run since the last build. Leftover data is reported and deleted,
// so pointers or references into it end here.
void Road::fnCreateBuildData()
{
    ZV_ASSERT(m_pkRoadTemp==nullptr, "memory leak");
    delete m_pkRoadTemp;
    m_pkRoadTemp = new RoadBuildData();
}

// Can be called again without harm. Afterwards fnGetNbSections gives 0 and the getters for build
// data throw.
void Road::fnFreeBuildData()
{
    delete m_pkRoadTemp;
    m_pkRoadTemp = nullptr;
}

// 0 without build data, so a loop over the sections does nothing instead of throwing.
ui32x Road::fnGetNbSections() const
{
    return m_pkRoadTemp ? ui32x(m_pkRoadTemp->m_vecSectionBuilders.size()) : 0;
}

RoadBuilder *Road::fnGetSectionBuilder(ui32x _uiIndex) const
{
    if (!m_pkRoadTemp || _uiIndex >= m_pkRoadTemp->m_vecSectionBuilders.size())
        throw std::out_of_range(s_szVectorSubscript);
    return m_pkRoadTemp->m_vecSectionBuilders[_uiIndex];
}

// Route starts and ends are each checked against their own list, not against the number of
// sections.
i32x Road::fnGetRouteStart(ui32x _uiIndex) const
{
    if (!m_pkRoadTemp || _uiIndex >= m_pkRoadTemp->m_vecRouteStart.size())
        throw std::out_of_range(s_szVectorSubscript);
    return m_pkRoadTemp->m_vecRouteStart[_uiIndex];
}

i32x Road::fnGetRouteEnd(ui32x _uiIndex) const
{
    if (!m_pkRoadTemp || _uiIndex >= m_pkRoadTemp->m_vecRouteEnd.size())
        throw std::out_of_range(s_szVectorSubscript);
    return m_pkRoadTemp->m_vecRouteEnd[_uiIndex];
}

// The reference holds only until the build data is freed or created anew, or the road is
// destroyed.
std::vector<IntersectionPtr> &Road::fnGetBuildIntersections()
{
    if (!m_pkRoadTemp)
        throw std::out_of_range(s_szVectorSubscript);
    return m_pkRoadTemp->m_vecIntersections;
}

// Returns the waypoint's place along the route, which callers compare to find neighbours and ends.
// -1 means no link or a waypoint of another route, so test it before indexing.
i32x fn_iFindWaypointIndex(const StageData *_poStage, i32x _iWaypointID)
{
    if (_iWaypointID <= 0)
        return -1;
    for (size_t i = 0; i < _poStage->m_vecWaypoints.size(); ++i)
        if (_poStage->m_vecWaypoints[i]->m_ID == ui32x(_iWaypointID))
            return i32x(i);
    return -1;
}

// The base path is followed by "Blocs/CityMap/", the size's folder and the name. A direction "N"
// puts "CityMap_Intersect_N/" before the size's folder. A size outside the table or a name that
// leaves the folder gives an empty path, which the loader treats as a missing map.
std::string fn_oCityMapPath(i32x _iSize, const char *_szName, const char *_szIntersectDirection)
{
    if (_iSize < 0 || _iSize >= CStageConstant_ELocality_Count || !s_fn_bIsCityMapNameInsideFolder(_szName))
        return "";
    std::string oPath = fn_GetBasePath().c_str();
    oPath += "Blocs/CityMap/";
    if (_szIntersectDirection)
        oPath += std::string("CityMap_Intersect_") + _szIntersectDirection + "/";
    return oPath + CStageConstant::m_a6_szLocalitySize[_iSize] + "/" + _szName;
}
