// Road nodes: construction, registration, copying and the crossing link.
#include "stagebuilder/RoadItem.h"
#include "basic/Assert.h"

// Keeps road nodes findable by ID through one registry shared by the whole class. Registered nodes
// sit in its map, lookups read that map, and cloning draws a fresh ID from it and notes the old
// and new ID for later relinking. ID 0 means unregistered, so the destructor and fnClone leave the
// registry alone for such a node.
CIDManager RoadNode::m_oIDManager;

RoadNode::RoadNode()
    : m_iRoadID(0), m_kPosition(NiPoint3::ZERO), m_iWaypointID(0), m_iIntersectingNode(0), m_iCitySize(0),
      m_iBuildingKind(0), m_a4_iCornerBuilding{0, 0, 0, 0}, m_iCitySide(0), m_iMonument(0), m_iMonumentIndex(0),
      m_iCityMapInstance(0)
{
    m_oCityName.reserve(ms_uiMaxText + 1);
    m_oCityMap.reserve(ms_uiMaxText + 1);
}

RoadNode::~RoadNode()
{
    // The registry map holds plain pointers, so a node that died without leaving it would still be
    // returned by s_fn_Find.
    if (m_ID != 0)
        fnUnregister();
}

void RoadNode::fnCopyValues(const RoadNode &_roSource)
{
    m_iRoadID = _roSource.m_iRoadID;
    m_kPosition = _roSource.m_kPosition;
    m_iWaypointID = _roSource.m_iWaypointID;
    // Links are copied as they stand: a clone names the source's crossing node and waypoint until
    // its links are remapped with the ID map.
    m_iIntersectingNode = _roSource.m_iIntersectingNode;
    m_iCitySize = _roSource.m_iCitySize;
    m_iBuildingKind = _roSource.m_iBuildingKind;
    for (i32x i = 0; i < 4; ++i)
        m_a4_iCornerBuilding[i] = _roSource.m_a4_iCornerBuilding[i];
    m_oCityName = _roSource.m_oCityName;
    m_oCityMap = _roSource.m_oCityMap;
    m_iCitySide = _roSource.m_iCitySide;
    m_iMonument = _roSource.m_iMonument;
    m_iMonumentIndex = _roSource.m_iMonumentIndex;
    m_iCityMapInstance = _roSource.m_iCityMapInstance;
}

RoadNodePtr RoadNode::fnClone(tdIDMap &_roIDMap) const
{
    RoadNodePtr spCopy = new RoadNode();
    spCopy->fnCopyValues(*this);
    if (m_ID != 0)
    {
        const ui32x uiNewID = m_oIDManager.s_fn_iGetFreeID();
        spCopy->fnRegister(uiNewID);
        _roIDMap[i32x(m_ID)] = i32x(uiNewID);
    }
    return spCopy;
}

RoadNode *RoadNode::s_fn_Find(i32x _ID)
{
    const CIDManager::tdMap &rmap = m_oIDManager.fnGetMap();
    auto oEntry = rmap.find(ui32x(_ID));
    return oEntry == rmap.end() ? nullptr : static_cast<RoadNode *>(oEntry->second);
}

void RoadNode::fnSetIntersectingNode(i32x _ID)
{
    // 0 clears the link, so it skips the registry check.
    if (_ID != 0)
        ZV_ASSERT(m_oIDManager.fnGetMap().find(_ID)!=m_oIDManager.fnGetMap().end(), "duplicate ID");
    m_iIntersectingNode = _ID;
}

const char *RoadNode::s_fn_GetVariantSuffix(i32x _iKind)
{
    switch (_iKind)
    {
    case 0:
        return "";
    case 1:
        return "_primaire";
    case 2:
        return "_secondaire";
    default:
        ZV_ASSERT(0, "not coded");
        return "";
    }
}
