// City maps: the streets of a small stage file put in place of a city node (its main road in
// the road, its crossing road in the other road, its side streets as new roads, its waypoints
// in the route), the corner rule of villages, and the lists of city-map files by size.
// City maps are files: one that does not load, or has too few roads, is skipped.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "engine/main/NiMatrix3.h"
#include "platform/Plat_Path.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/Road.h"
#include "stagebuilder/RoadNetwork.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/Waypoint.h"
#include <algorithm>
#include <cmath>
#include <strings.h>

namespace
{
// A node copied out of a city map, waiting to be inserted before its anchor.
struct SQueuedNode
{
    RoadNodePtr m_spNode;
    i32x m_iAnchorID;
    RoadPtr m_spRoad;
};

// A node that a city map replaces. It is taken out at the very end, as it is the anchor before
// which the copies are inserted.
struct SRemovedNode
{
    i32x m_iNodeID;
    RoadPtr m_spRoad;
};

void s_fn_vMirror(StageData *_poMap, const NiPoint3 &_rkCentre, bool _bY)
{
    // One axis is turned round about the centre and the other kept: with the centre at 10, 13
    // becomes 7.
    auto Mirror = [&](NiPoint3 &_rkPoint) {
        if (_bY)
            _rkPoint.y = 2.0f * _rkCentre.y - _rkPoint.y;
        else
            _rkPoint.x = 2.0f * _rkCentre.x - _rkPoint.x;
    };
    for (CWaypointPtr &rspWaypoint : _poMap->m_vecWaypoints)
    {
        NiPoint3 kPosition = rspWaypoint->fnGetPosition();
        Mirror(kPosition);
        rspWaypoint->fnSetPosition(kPosition);
    }
    for (RoadPtr &rspRoad : _poMap->m_poRoadNetwork->m_vecRoads)
        for (RoadNodePtr &rspNode : rspRoad->m_vecPoints)
            Mirror(rspNode->m_kPosition);
}

i32x s_fn_iLink(const RoadNode::tdIDMap &_roMap, i32x _iID)
{
    // An ID that was not copied gives 0, which stands for no link.
    auto oEntry = _roMap.find(_iID);
    return oEntry == _roMap.end() ? 0 : oEntry->second;
}

i32x s_fn_iWaypointLink(const Road::tdWaypointIDMap &_roMap, i32x _iID)
{
    auto oEntry = _roMap.find(ui32x(_iID));
    return _iID <= 0 || oEntry == _roMap.end() ? 0 : i32x(oEntry->second);
}

struct SCityMapLists
{
    std::string m_oBasePath;
    std::vector<std::string> m_a6_vecNames[CStageConstant_ELocality_Count];
};

bool s_fn_bEndsWithXml(const std::string &_roName)
{
    return _roName.size() >= 4 && strcasecmp(_roName.c_str() + _roName.size() - 4, ".xml") == 0;
}
} // namespace

const std::vector<std::string> &fn_GetCityMapList(i32x _iSize)
{
    static SCityMapLists *s_poLists = new SCityMapLists();
    static const std::vector<std::string> s_vecNone;
    if (_iSize < 0 || _iSize >= CStageConstant_ELocality_Count)
        return s_vecNone;
    // The lists belong to the folder they were read from; another base path reads them again.
    const std::string oBase = fn_GetBasePath().c_str();
    if (s_poLists->m_oBasePath != oBase)
    {
        *s_poLists = SCityMapLists();
        s_poLists->m_oBasePath = oBase;
    }
    // An empty list counts as not yet read, and one miss reads the folders of all the sizes.
    if (!s_poLists->m_a6_vecNames[_iSize].empty())
        return s_poLists->m_a6_vecNames[_iSize];
    for (i32x k = 0; k < CStageConstant_ELocality_Count; ++k)
    {
        std::vector<std::string> &rvecNames = s_poLists->m_a6_vecNames[k];
        rvecNames.clear();
        std::vector<Plat_SDirEntry> vecEntries;
        const std::string oFolder = oBase + "Blocs/CityMap/" + CStageConstant::m_a6_szLocalitySize[k];
        if (Plat_fn_bListDirectory(oFolder.c_str(), vecEntries))
            for (const Plat_SDirEntry &roEntry : vecEntries)
                if (!roEntry.m_bIsDirectory && s_fn_bEndsWithXml(roEntry.m_oName))
                    rvecNames.push_back(roEntry.m_oName);
        // Sorted without regard to case, so that an index does not depend on the order in which
        // the directory lists its files.
        std::stable_sort(rvecNames.begin(), rvecNames.end(), [](const std::string &_roA, const std::string &_roB) {
            return strcasecmp(_roA.c_str(), _roB.c_str()) < 0;
        });
    }
    return s_poLists->m_a6_vecNames[_iSize];
}

std::string fn_vChooseCityMap(i32x _iSize)
{
    const std::vector<std::string> vecNames = fn_GetCityMapList(_iSize);
    if (vecNames.empty())
        return "";
    return vecNames[size_t(Plat_fn_iRand()) % vecNames.size()];
}

void Road::fnInsertCityMaps(StageData *_poStage, std::vector<RoadPtr> &_rvecNewRoads, i32x &_riInstance)
{
    // The cloning calls below fill these two with the copies' IDs under those of their sources.
    // They serve all the city maps of this call, and the links are translated through them once
    // the copies exist.
    RoadNode::tdIDMap mapNodes;
    tdWaypointIDMap mapWaypoints;
    std::vector<SQueuedNode> vecQueued;
    std::vector<SRemovedNode> vecRemoved;
    const size_t uiFirstNewRoad = _rvecNewRoads.size();
    // Nodes are only queued and scheduled in the loop, so the list stays as it is.
    for (ui32x j = 0; j < m_vecPoints.size(); ++j)
    {
        RoadNode &roNode = *m_vecPoints[j];
        RoadNode *poPartner = roNode.m_iIntersectingNode ? RoadNode::s_fn_Find(roNode.m_iIntersectingNode) : nullptr;
        i32x iSize = roNode.m_iCitySize;
        std::string oFile = roNode.m_oCityMap;
        // Either of two crossing nodes may carry the city: a node of size 0 takes the size and the
        // file of its partner.
        if (iSize == 0 && poPartner)
        {
            iSize = poPartner->m_iCitySize;
            oFile = poPartner->m_oCityMap;
        }
        if (iSize <= 0 || iSize >= CStageConstant_ELocality_Count)
            continue;

        const i32x iWaypoint = fn_iFindWaypointIndex(_poStage, roNode.m_iWaypointID);
        const bool bHasWaypoint = iWaypoint >= 0;
        const i32x iLastWaypoint = i32x(_poStage->fnGetNbWaypoints()) - 1;
        const bool bAgainst = bHasWaypoint && fnIsAgainstRoute(_poStage, i32x(roNode.m_ID));

        const NiPoint3 kCentre = fnGetAreaCentre(j, _poStage);
        const NiPoint3 kTangent = fnGetTangent(j);
        NiMatrix3 kRotation;
        // Turns the map's x axis onto the road's tangent. A tangent of (0, 1) gives an angle of
        // -90 degrees, which in this matrix convention takes (1, 0) to (0, 1).
        kRotation.MakeZRotation(std::atan2(-kTangent.y, kTangent.x));

        Road *poOther = poPartner ? s_fn_Find(poPartner->m_iRoadID) : nullptr;
        const bool bIntersection = poOther != nullptr;
        bool bOtherAgainst = false;
        bool bMirror = false;
        i32x iDirection = CStageConstant_EDirection_N;
        NiPoint3 kOtherTangent(1.0f, 0.0f, 0.0f);
        if (bIntersection)
        {
            kOtherTangent = poOther->fnGetTangent(poOther->fnGetPointIndex(i32x(poPartner->m_ID)));
            if (bHasWaypoint)
            {
                // The road on which the route arrives inserts the city map.
                const i32x iArrival = iWaypoint == 0 ? 1 : iWaypoint - 1;
                if (iArrival > iLastWaypoint ||
                    fnGetPointWithWaypoint(i32x(_poStage->m_vecWaypoints[size_t(iArrival)]->m_ID)) == 0)
                    continue;
            }
            bOtherAgainst = poOther->fnIsAgainstRoute(_poStage, i32x(poPartner->m_ID));
            // The next waypoint is not on this road, so the route turns off here. The first and
            // last waypoints are excluded because the turn needs a neighbour on either side.
            if (bHasWaypoint && iWaypoint != 0 && iWaypoint != iLastWaypoint &&
                fnGetPointWithWaypoint(i32x(_poStage->m_vecWaypoints[size_t(iWaypoint + 1)]->m_ID)) == 0)
            {
                iDirection = CStageConstant_EDirection_W;
                const NiPoint3 &rkW1 = _poStage->m_vecWaypoints[size_t(iWaypoint - 1)]->fnGetPosition();
                const NiPoint3 &rkW = _poStage->m_vecWaypoints[size_t(iWaypoint)]->fnGetPosition();
                const NiPoint3 &rkW2 = _poStage->m_vecWaypoints[size_t(iWaypoint + 1)]->fnGetPosition();
                const NiPoint3 kIn = rkW - rkW1, kOut = rkW2 - rkW;
                // The sign of the cross product is the sense of the turn: in along (1, 0) and out
                // along (0, -1) gives -1, a clockwise turn, which asks for the mirrored map.
                bMirror = kIn.x * kOut.y - kIn.y * kOut.x < 0.0f;
            }
        }

        ++_riInstance;
        const std::string oPath = fn_oCityMapPath(iSize, oFile.c_str(),
                                                  bIntersection ? CStageConstant::m_a7_szDirection[iDirection] : nullptr);
        StageDataPtr spMap = new StageData();
        // Nothing has been queued or scheduled for this node yet, so a map that is skipped leaves
        // the node and its roads as they were.
        if (oPath.empty() || LoadStageXml(spMap, oPath.c_str()) != 0)
            continue;
        RoadNetwork &roMapRoads = *spMap->m_poRoadNetwork;
        if (roMapRoads.fnGetNbRoads() < (bIntersection ? 2u : 1u))
        {
            Log::m_fn_poPrintLine("[Road] city map %s has too few roads", oPath.c_str());
            continue;
        }

        // A profile length of 300 over a route length of 200 gives 1.5. A route without length
        // gives infinity or NaN and the map is not scaled. This precedes the centre, which must be
        // read from the final positions.
        const f32x fScale = spMap->GetProfileLength() / spMap->fnGetRouteLength();
        if (std::isfinite(fScale) && fScale > 0.0f)
            spMap->fnScale(fScale);

        NiPoint3 kMapCentre = NiPoint3::ZERO;
        if (!spMap->m_vecWaypoints.empty())
            kMapCentre = (spMap->m_vecWaypoints.front()->fnGetPosition() + spMap->m_vecWaypoints.back()->fnGetPosition()) *
                         0.5f;
        Road *poMain = roMapRoads.fnGetRoad(0);
        if (bIntersection)
        {
            bool bFound = false;
            // An intersection is centred on the node of road 1 that links to the main road, so
            // that the crossing lands on kCentre. If none is found, the midpoint of the outer
            // waypoints stays.
            for (const RoadNodePtr &rspCross : roMapRoads.fnGetRoad(1)->m_vecPoints)
            {
                const RoadNode *poLink = RoadNode::s_fn_Find(rspCross->m_iIntersectingNode);
                if (rspCross->m_iIntersectingNode != 0 && poLink && poLink->m_iRoadID == i32x(poMain->m_ID))
                {
                    kMapCentre = rspCross->m_kPosition;
                    bFound = true;
                    break;
                }
            }
            ZV_ASSERT(bFound, "intersection city not found");
        }

        // Each mirroring reverses the sense of a turn. A route against the road gets the x mirror
        // below, so for a clockwise turn that one is enough and the y mirror is left out; along
        // the road the y mirror does it.
        if (bIntersection && (bMirror != bAgainst || (iDirection == CStageConstant_EDirection_N &&
                                                      kTangent.x * kOtherTangent.y - kTangent.y * kOtherTangent.x < 0.0f)))
            s_fn_vMirror(spMap, kMapCentre, true);
        // This stands between the two mirrorings: the corner rule reads the map's tangents before
        // the x mirror and learns the direction of the route from its flags.
        if (iSize <= CStageConstant_ELocality_Village)
            fnSetVillageCorners(spMap, j, bOtherAgainst, bAgainst);
        if (bAgainst)
            s_fn_vMirror(spMap, kMapCentre, false);

        auto Place = [&](const NiPoint3 &_rkPoint) { return kRotation * (_rkPoint - kMapCentre) + kCentre; };

        if (bHasWaypoint)
        {
            // The node's own waypoint marks the place of the copies, so it is removed after them,
            // and its checkpoint state passes to the last copy.
            const ui32x uiNodeWaypoint = ui32x(roNode.m_iWaypointID);
            const bool bCheckpoint = _poStage->m_vecWaypoints[size_t(iWaypoint)]->fnIsCheckpoint();
            CWaypoint *poLastCopy = nullptr;
            for (const CWaypointPtr &rspWaypoint : spMap->m_vecWaypoints)
            {
                CWaypoint *poCopy = rspWaypoint->fnClone(mapWaypoints);
                const NiPoint3 &rkPosition = rspWaypoint->fnGetPosition();
                poCopy->fnSetPosition(
                    kRotation * NiPoint3(rkPosition.x - kMapCentre.x, rkPosition.y - kMapCentre.y, -kMapCentre.z) +
                    kCentre);
                _poStage->fnInsertWaypoint(poCopy, uiNodeWaypoint, 0);
                poLastCopy = poCopy;
            }
            if (poLastCopy)
                poLastCopy->fnSetCheckpoint(bCheckpoint);
            _poStage->fnRemoveWaypoint(uiNodeWaypoint);
        }

        vecRemoved.push_back(SRemovedNode{i32x(roNode.m_ID), this});
        if (bIntersection)
            vecRemoved.push_back(SRemovedNode{i32x(poPartner->m_ID), poOther});

        // Queues copies of a map road for _poTarget. They are read from the back when the target
        // runs against the route, so that they follow the target's own direction.
        auto Queue = [&](Road *_poSource, bool _bReverse, Road *_poTarget, i32x _iAnchor) {
            const size_t uiCount = _poSource->m_vecPoints.size();
            for (size_t k = 0; k < uiCount; ++k)
            {
                const RoadNode &roSource = *_poSource->m_vecPoints[_bReverse ? uiCount - 1 - k : k];
                RoadNodePtr spCopy = roSource.fnClone(mapNodes);
                // The map's waypoints join the route only if the node has one; otherwise the
                // copies must not refer to them.
                if (!bHasWaypoint)
                    spCopy->m_iWaypointID = 0;
                spCopy->m_iBuildingKind = iSize;
                spCopy->m_kPosition = Place(roSource.m_kPosition);
                spCopy->m_iRoadID = i32x(_poTarget->m_ID);
                spCopy->m_iCityMapInstance = _riInstance;
                vecQueued.push_back(SQueuedNode{spCopy, _iAnchor, _poTarget});
            }
        };
        Queue(poMain, bAgainst, this, i32x(roNode.m_ID));
        if (bIntersection)
            Queue(roMapRoads.fnGetRoad(1), bOtherAgainst, poOther, i32x(poPartner->m_ID));

        // Road 0 and, at an intersection, road 1 go into the existing roads; the others become
        // roads of their own.
        for (ui32x r = bIntersection ? 2 : 1; r < roMapRoads.fnGetNbRoads(); ++r)
        {
            RoadPtr spStreet = roMapRoads.fnGetRoad(r)->fnClone(mapNodes);
            // A street gets at least the road type of the roads it is attached to, by numeric
            // value.
            spStreet->m_iRoadType = std::max(spStreet->m_iRoadType, m_iRoadType);
            if (bIntersection)
                spStreet->m_iRoadType = std::max(spStreet->m_iRoadType, poOther->m_iRoadType);
            for (RoadNodePtr &rspNode : spStreet->m_vecPoints)
            {
                rspNode->m_iBuildingKind = iSize;
                rspNode->m_iCityMapInstance = _riInstance;
                if (!bHasWaypoint)
                    rspNode->m_iWaypointID = 0;
                rspNode->m_kPosition = Place(rspNode->m_kPosition);
            }
            _rvecNewRoads.push_back(spStreet);
        }
    }

    // The links are translated after all the maps are copied, when the ID maps are complete. Roads
    // that were in the list before this call are left alone.
    for (size_t r = uiFirstNewRoad; r < _rvecNewRoads.size(); ++r)
        _rvecNewRoads[r]->fnRemapLinks(mapNodes, mapWaypoints);
    for (SQueuedNode &roQueued : vecQueued)
    {
        roQueued.m_spNode->m_iIntersectingNode = s_fn_iLink(mapNodes, roQueued.m_spNode->m_iIntersectingNode);
        roQueued.m_spNode->m_iWaypointID = s_fn_iWaypointLink(mapWaypoints, roQueued.m_spNode->m_iWaypointID);
        // Inserting before the same anchor keeps the queue's order: A and then B before X gives A,
        // B, X. The anchors must still be in their roads here.
        roQueued.m_spRoad->fnInsertPoint(roQueued.m_spNode, roQueued.m_iAnchorID, false);
    }
    for (SRemovedNode &roRemoved : vecRemoved)
        roRemoved.m_spRoad->fnRemovePoint(roRemoved.m_iNodeID);
}

void Road::fnSetVillageCorners(StageData *_poCityMap, ui32x _uiNodeIndex, bool _bOtherAgainst, bool _bThisAgainst)
{
    RoadNetwork &roRoads = *_poCityMap->m_poRoadNetwork;
    if (roRoads.fnGetNbRoads() == 0 || _uiNodeIndex >= m_vecPoints.size())
        return;
    Road *poMain = roRoads.fnGetRoad(0);
    if (roRoads.fnGetNbRoads() == 1)
    {
        if (poMain->m_vecPoints.empty())
            return;
        RoadNode &roFirst = *poMain->m_vecPoints[0];
        const i32x iSide = m_vecPoints[_uiNodeIndex]->m_iCitySide;
        // Side 1 sets corner 2, side 2 sets corner 3, and another value sets both.
        if (iSide != 2)
            roFirst.m_a4_iCornerBuilding[2] = 1;
        if (iSide != 1)
            roFirst.m_a4_iCornerBuilding[3] = 1;
        return;
    }

    ui32x uiCross = 0;
    // Stops at the first crossing node of the main road. If there is none, uiCross ends at the
    // node count and poX1 stays null.
    while (uiCross < poMain->m_vecPoints.size() && poMain->m_vecPoints[uiCross]->m_iIntersectingNode == 0)
        ++uiCross;
    RoadNode *poX1 = uiCross < poMain->m_vecPoints.size()
                         ? RoadNode::s_fn_Find(poMain->m_vecPoints[uiCross]->m_iIntersectingNode)
                         : nullptr;
    Road *poCrossRoad = poX1 ? s_fn_Find(poX1->m_iRoadID) : nullptr;
    if (!poCrossRoad)
    {
        ZV_ASSERT(false, "intersection village not found");
        return;
    }
    RoadNode &roX0 = *poMain->m_vecPoints[uiCross];
    const NiPoint3 kT0 = poMain->fnGetTangent(uiCross);
    const NiPoint3 kT1 = poCrossRoad->fnGetTangent(poCrossRoad->fnGetPointIndex(i32x(poX1->m_ID)));
    // True when the crossing road's tangent is turned clockwise from the main road's: (1, 0) and
    // (0, -1) give -1.
    const bool bL = kT0.x * kT1.y - kT0.y * kT1.x < 0.0f;
    bool bJoinedLeft = false, bJoinedRight = false;
    poMain->fnGetJoinedSides(uiCross, bJoinedLeft, bJoinedRight);

    bool bS;
    // One corner of the main road's node is set in either case, and bS keeps which: corner 2
    // against the route, corner 0 otherwise.
    if (_bThisAgainst)
    {
        roX0.m_a4_iCornerBuilding[2] = 1;
        bS = false;
    }
    else
    {
        roX0.m_a4_iCornerBuilding[0] = 1;
        bS = true;
    }
    ZV_ASSERT(m_poRandom!=nullptr, "unique random error");
    // True when the lowest bit drawn is 0, and false without a generator. The tests below look at
    // the joined side first, so a joined side draws no number.
    auto Heads = [] { return m_poRandom && (m_poRandom->m_fn_uiRandRaw() & 1u) == 0; };
    if (!bJoinedLeft && Heads())
        roX0.m_a4_iCornerBuilding[0] = roX0.m_a4_iCornerBuilding[2] = 1;
    if (!bJoinedRight && Heads())
        roX0.m_a4_iCornerBuilding[1] = roX0.m_a4_iCornerBuilding[3] = 1;

    // A crossing road met against the route swaps its sense. One corner of its node is then set: 1
    // or 0 when bG holds, 2 or 3 otherwise, the first of each pair when bS holds.
    const bool bG = _bOtherAgainst ? !bL : bL;
    if (bG)
        poX1->m_a4_iCornerBuilding[bS ? 1 : 0] = 1;
    else
        poX1->m_a4_iCornerBuilding[bS ? 2 : 3] = 1;
}
