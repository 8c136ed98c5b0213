// Road nodes: the points of a road with what the stage description says about them (waypoint,
// crossing node, city, buildings, monument). Registered by ID in their own class registry.
#pragma once
#include "engine/main/NiPoint3.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "stagebuilder/Identified.h"
#include <map>
#include <string>

class RoadNode;
typedef NiPointer<RoadNode> RoadNodePtr;

class RoadNode : public NiRefObject, public CIdentified
{
public:
    // Source node ID to clone ID.
    typedef std::map<i32x, i32x> tdIDMap;

    RoadNode();
    ~RoadNode() override;

    CIDManager &fnGetIDManager() override { return m_oIDManager; }
    static CIDManager &s_fn_roGetIDManager() { return m_oIDManager; }

    // Every member but the ID.
    void fnCopyValues(const RoadNode &_roSource);
    // A copy under a fresh ID (entered in the map) when this node has one, else without ID.
    RoadNodePtr fnClone(tdIDMap &_roIDMap) const;
    // Null when no node holds the ID (and no entry is left behind by the lookup).
    static RoadNode *s_fn_Find(i32x _ID);
    void fnSetIntersectingNode(i32x _ID);
    i32x fnGetIntersectingNode() const { return m_iIntersectingNode; }
    const NiPoint3 &fnGetPosition() const { return m_kPosition; }
    // Suffix of a city building bloc name for a corner building flag value.
    static const char *s_fn_GetVariantSuffix(i32x _iKind);

    i32x m_iRoadID;
    NiPoint3 m_kPosition;
    i32x m_iWaypointID;
    i32x m_iIntersectingNode;
    i32x m_iCitySize;
    i32x m_iBuildingKind;
    i32x m_a4_iCornerBuilding[4]; // left0, right0, left1, right1
    std::string m_oCityName;
    std::string m_oCityMap;
    i32x m_iCitySide;
    i32x m_iMonument;
    i32x m_iMonumentIndex;
    i32x m_iCityMapInstance;

    static const size_t ms_uiMaxText = 255;

private:
    static CIDManager m_oIDManager;
};
