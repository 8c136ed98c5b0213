// The geometry build of one road: cut into sections at intersections, settlement boundaries,
// monuments and a circuit's start; each section's profile, centre line, intersection object
// and scene nodes, and its builder driven in order. Town sections go on in RoadTown.cpp.
#include "basic/Assert.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiNode.h"
#include "gameframework/GFScene.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/Road.h"
#include "stagebuilder/RoadSection.h"
#include "stagebuilder/StageData.h"
#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <string>

namespace
{
const f32x s_fClearance = 20.0f;      // half a road bloc kept clear at an intersection
// Upper limit of the straight lead at a section end: the lead is a quarter of the end length, so
// 60 units give 15, and from 80 units on it stays at 20.
const f32x s_fMaxTransition = 20.0f;
const f32x s_fTransitionShare = 0.25f;
// Compared with the dot product of two road tangents. For unit tangents it is the cosine of about
// 69.5 degrees, so roads meeting between roughly 69.5 and 110.5 degrees count as square to each
// other.
const f32x s_fCornerThreshold = 0.35f;
// The finish marker goes this far before the point where the circuit lead-out begins.
const f32x s_fFinishLead = 100.0f;

bool s_fn_bIsRiver(i32x _iRoadType)
{
    return _iRoadType >= CStageConstant_ERoadType_SmallRiver && _iRoadType <= CStageConstant_ERoadType_LargeRiver;
}

f32x s_fn_fCornerAngle(i32x _iCode)
{
    // The clamp keeps an out-of-range code from reading past the four table entries. The table
    // holds degrees and the result is in radians, so an entry of 90 would give about 1.571.
    return 2.0f * f32x(M_PI) * f32x(CStageConstant::m_a4_iCornerAngle[std::clamp(_iCode, 0, 3)]) / 360.0f;
}

// The route distance of a node's waypoint; false when it carries none on the route.
bool s_fn_bRouteDistance(const StageData *_poStage, const RoadNode &_roNode, f32x &_rfDistance)
{
    // Waypoint ID 0 means that the node has none. On both false returns the output is left
    // untouched, so callers may read it only after true.
    if (_roNode.m_iWaypointID == 0)
        return false;
    const i32x iIndex = fn_iFindWaypointIndex(_poStage, _roNode.m_iWaypointID);
    if (iIndex < 0)
        return false;
    _rfDistance = _poStage->fnGetDistanceToWaypoint(ui32x(iIndex));
    return true;
}

f32x s_fn_fAltitudeAt(const StageData *_poStage, f32x _fDistance)
{
    f32x fY = 0.0f, fZ = 0.0f;
    _poStage->fnGetProfile(_fDistance, fY, fZ, nullptr);
    return fZ;
}

// Takes waypoint IDs and leaves the adjacency rule to the stage, while s_fn_bOneApart looks up
// route indices and compares those. The zero tests come first, so the stage is not asked about a
// node without a waypoint.
bool s_fn_bAdjacent(const StageData *_poStage, const RoadNode &_roA, const RoadNode &_roB)
{
    return _roA.m_iWaypointID != 0 && _roB.m_iWaypointID != 0 &&
           _poStage->fnAreWaypointsAdjacent(ui32x(_roA.m_iWaypointID), ui32x(_roB.m_iWaypointID));
}

// Both waypoints on the route, one index apart.
bool s_fn_bOneApart(const StageData *_poStage, i32x _iWaypointA, i32x _iWaypointB)
{
    if (_iWaypointA == 0 || _iWaypointB == 0)
        return false;
    const i32x a = fn_iFindWaypointIndex(_poStage, _iWaypointA), b = fn_iFindWaypointIndex(_poStage, _iWaypointB);
    return a >= 0 && b >= 0 && std::abs(a - b) == 1;
}

// The engine's rotation about z by the angle, applied to the vector.
NiPoint3 s_fn_kRotateZ(const NiPoint3 &_rkV, f32x _fAngle)
{
    NiMatrix3 kRotate;
    kRotate.MakeZRotation(_fAngle);
    return kRotate * _rkV;
}
} // namespace

// Returns null when there is no build site or it lacks the group, so callers must cope with a
// missing node. Otherwise the group holds its own reference to the new node, which keeps it in the
// scene after the caller's pointer is gone.
NiNodePtr fn_spNewGroupNode(StageData *_poStage, i32x _iGroup, const std::string &_roName)
{
    RoadBuildSite *poSite = fn_poGetRoadBuildSite();
    NiNode *pkGroup = poSite ? poSite->fnGetGroup(_iGroup) : nullptr;
    if (!pkGroup)
        return nullptr;
    NiNodePtr spNode = new NiNode;
    spNode->SetName(_roName.c_str());
    pkGroup->AttachChild(spNode);
    _poStage->fnAddNodeToOptimize(spNode);
    return spNode;
}

// Returns the index of the node that closes the section starting at _uiFirst. With at least one
// node after it, the result is _uiFirst + 1 or more, which lets fnBuildGeometry step forward.
// Sections share their end node: the one closing a section opens the next.
ui32x Road::fnGetSectionEnd(const StageData *_poStage, ui32x _uiFirst) const
{
    const ui32x n = ui32x(m_vecPoints.size());
    if (_uiFirst + 1 >= n)
        return n == 0 ? 0 : n - 1;
    const RoadNode &roFirst = *m_vecPoints[_uiFirst];
    const RoadNode &roNext = *m_vecPoints[_uiFirst + 1];
    // Two neighbouring nodes of the same monument form a section of their own, so the monument is
    // built from exactly that pair.
    if (roFirst.m_iMonumentIndex != 0 && roNext.m_iMonumentIndex == roFirst.m_iMonumentIndex)
        return _uiFirst + 1;
    // The kind counts only if the first two nodes share it; otherwise the section starts as open
    // country with k = 0. A road leaving a settlement therefore begins its countryside section at
    // the last settlement node.
    const i32x k = roNext.m_iBuildingKind == roFirst.m_iBuildingKind ? roFirst.m_iBuildingKind : 0;
    for (ui32x i = _uiFirst + 1; i < n; ++i)
    {
        const RoadNode &roNode = *m_vecPoints[i];
        if (roNode.m_iMonumentIndex != 0)
            return i;
        // A settlement section ends at its last node of that kind, a country section at the first
        // settlement node. With kinds 0, 0, 3, 3, 0 the sections are 0-2, 2-3 and 3-4. When k is
        // not 0, node _uiFirst + 1 has that kind, so i - 1 cannot fall back to the start.
        if (roNode.m_iBuildingKind != k)
            return k != 0 ? i - 1 : i;
        if (roNode.m_iIntersectingNode != 0)
            return i;
        // On a circuit the node at route index 0 closes a section, so the start lies on a section
        // boundary and not inside one.
        if (_poStage && _poStage->fnIsCircuit() && roNode.m_iWaypointID != 0 &&
            fn_iFindWaypointIndex(_poStage, roNode.m_iWaypointID) == 0)
            return i;
    }
    return n - 1;
}

// Follows the intersecting node's ID to its road, then finds the node in that road by pointer to
// get its index. Both outputs are cleared first, so after false they hold null and 0. A crossing
// road with fewer than two nodes is refused, as it gives no direction.
bool Road::fnGetCrossing(ui32x _uiIndex, Road *&_rpoOther, ui32x &_ruiOtherIndex) const
{
    _rpoOther = nullptr;
    _ruiOtherIndex = 0;
    if (_uiIndex >= m_vecPoints.size() || m_vecPoints[_uiIndex]->m_iIntersectingNode == 0)
        return false;
    RoadNode *poOther = RoadNode::s_fn_Find(m_vecPoints[_uiIndex]->m_iIntersectingNode);
    Road *poRoad = poOther ? s_fn_Find(poOther->m_iRoadID) : nullptr;
    if (!poRoad || poRoad->m_vecPoints.size() < 2)
        return false;
    for (ui32x i = 0; i < poRoad->m_vecPoints.size(); ++i)
        if (poRoad->m_vecPoints[i] == poOther)
        {
            _rpoOther = poRoad;
            _ruiOtherIndex = i;
            return true;
        }
    return false;
}

// Picks a corner code for the left and right side from the angle between this road's direction and
// the crossing one. Code 2 is the square corner; in a skewed crossing one side gets 1 and the
// other 3.
void Road::fnGetCornerCodes(const Road *_poOther, const NiPoint3 &_rkT, const NiPoint3 &_rkO, i32x &_riLeft,
                            i32x &_riRight) const
{
    NiPoint3 o = _rkO;
    // A road can be stored in either direction, so the crossing tangent is flipped to point to the
    // left of _rkT. The sign of the dot product below then depends on the geometry and not on the
    // node order of the other road.
    if (_rkT.x * o.y - _rkT.y * o.x < 0.0f)
        o = -o;
    if (s_fn_bIsRiver(m_iRoadType) || (_poOther && s_fn_bIsRiver(_poOther->m_iRoadType)))
    {
        _riLeft = _riRight = 2;
        return;
    }
    // Example: T = (0, 1) and o = (0.71, 0.71) give a negative cross product, so o becomes (-0.71,
    // -0.71). The dot product is -0.71, beyond the threshold, and the result is left 3, right 1.
    const f32x d = _rkT * o;
    if (std::fabs(d) < s_fCornerThreshold)
        _riLeft = _riRight = 2;
    else if (d > 0.0f)
    {
        _riLeft = 1;
        _riRight = 3;
    }
    else
    {
        _riLeft = 3;
        _riRight = 1;
    }
}

// Fits the real directions to the fixed corner angle. Turning T back by the angle should land near
// o; the normalised sum of the two spreads the mismatch over both roads. _rkRotated is that result
// turned forward again, so it and _rkLeft stand exactly _fAngle apart, as the corner code demands.
void Road::fnGetCornerDirections(f32x _fAngle, const NiPoint3 &_rkT, const NiPoint3 &_rkO, NiPoint3 &_rkLeft,
                                 NiPoint3 &_rkOpposite, NiPoint3 &_rkRotated)
{
    NiPoint3 o = _rkO;
    if (_rkT.x * o.y - _rkT.y * o.x < 0.0f)
        o = -o;
    NiPoint3 L = s_fn_kRotateZ(_rkT, -_fAngle) + o;
    const f32x fLength = L.Length();
    // The sum vanishes when the turned tangent and o are opposite. The division is then skipped
    // and the outputs are zero vectors.
    ZV_ASSERT(fLength > 0.01f, "what ?");
    if (fLength > 0.0f)
        L = L / fLength;
    _rkLeft = L;
    _rkOpposite = -L;
    _rkRotated = s_fn_kRotateZ(L, _fAngle);
}

// Sets which of the four arms of an intersection the route uses: 0 is towards the next node, 2
// towards the previous one, 1 and 3 are the sides. It reads the intersection's type, direction
// code and position, so those must be set before the call.
void Road::fnMarkRouteArms(const StageData *_poStage, Intersection *_poIntersection, ui32x _uiIndex) const
{
    if (!_poIntersection || _uiIndex >= m_vecPoints.size())
        return;
    const RoadNode &roNode = *m_vecPoints[_uiIndex];
    if (roNode.m_iWaypointID == 0 || fn_iFindWaypointIndex(_poStage, roNode.m_iWaypointID) < 0)
        return;
    ui8x *a4_ucArms = _poIntersection->m_a4_ucRouteArms;
    const i32x w = roNode.m_iWaypointID;
    if (_uiIndex + 1 < m_vecPoints.size() && s_fn_bOneApart(_poStage, w, m_vecPoints[_uiIndex + 1]->m_iWaypointID))
        a4_ucArms[0] = 1;
    if (_uiIndex > 0 && s_fn_bOneApart(_poStage, w, m_vecPoints[_uiIndex - 1]->m_iWaypointID))
        a4_ucArms[2] = 1;
    // The route runs straight through along this road, so no side arm is looked for.
    if (a4_ucArms[0] && a4_ucArms[2])
        return;
    const i32x iType = _poIntersection->m_eType;
    if (iType == CStageConstant_EIntersection_T_Minor || iType == CStageConstant_EIntersection_T_Major)
    {
        // Codes 0 to 2 are the ones s_fn_iDirectionCode gives for a joined left side, 4 to 6 those
        // for an unjoined one. In a T there is one side arm, so the code alone decides between arm
        // 1 and arm 3.
        const i32x iCode = _poIntersection->m_iDirectionCode;
        if (iCode >= 0 && iCode <= 2)
            a4_ucArms[1] = 1;
        else
            a4_ucArms[3] = 1;
        return;
    }
    if (iType != CStageConstant_EIntersection_X)
        return;
    Road *poOther;
    ui32x uiOther;
    // Both neighbours on the crossing road are read below, so the crossing node must not be the
    // first or last of its road.
    if (!fnGetCrossing(_uiIndex, poOther, uiOther) || uiOther == 0 || uiOther + 1 >= poOther->m_vecPoints.size())
        return;
    const RoadNode &roP = *poOther->m_vecPoints[uiOther - 1];
    const RoadNode &roN = *poOther->m_vecPoints[uiOther + 1];
    // The route passes along the crossing road and takes both side arms.
    if (s_fn_bOneApart(_poStage, w, roN.m_iWaypointID) && s_fn_bOneApart(_poStage, w, roP.m_iWaypointID))
    {
        a4_ucArms[1] = a4_ucArms[3] = 1;
        return;
    }
    const NiPoint3 kNext = _uiIndex + 1 < m_vecPoints.size() ? m_vecPoints[_uiIndex + 1]->m_kPosition : roNode.m_kPosition;
    const NiPoint3 a = _poIntersection->m_kPosition - roN.m_kPosition;
    const NiPoint3 b = _poIntersection->m_kPosition - kNext;
    // The sign tells on which side of this road roN lies, and the neighbour on the left is tested
    // for arm 1. With the crossing at (0, 0), kNext at (0, 10) and roN at (10, 0), c is 100, so
    // roN is on the right and roP is tested.
    const f32x c = a.x * b.y - a.y * b.x;
    const RoadNode &roTested = c > 0.0f ? roP : roN;
    const bool bFirst = s_fn_bOneApart(_poStage, w, roTested.m_iWaypointID);
    a4_ucArms[1] = bFirst ? 1 : 0;
    a4_ucArms[3] = bFirst ? 0 : 1;
}

// Packs the left corner code and the joined state into one number: left codes 3, 2 and 1 give 0, 1
// and 2, and an unjoined left side adds 4. fnMarkRouteArms depends on this split.
i32x Road::s_fn_iDirectionCode(i32x _iLeftCode, bool _bJoined)
{
    if (_iLeftCode == 2)
        return _bJoined ? 1 : 5;
    if (_iLeftCode == 1)
        return _bJoined ? 2 : 6;
    return _bJoined ? 0 : 4;
}

const char *Road::fnGetMarkingName(bool _bTown) const
{
    static const char *const s_a5_a3_szName[5][3] = {
        {"N_marquage01_d", "N_marquage19_d", "N_marquage03_d"}, {"N_marquage10_d", "N_marquage06_d", "N_marquage18_d"},
        {"N_marquage06_d", "N_marquage12_d", "N_marquage16_d"}, {"N_marquage06_d", "N_marquage12_d", "N_marquage14_d"},
        {"N_marquage10_d", "N_marquage06_d", "N_marquage18_d"}};
    // The variant follows from the road's ID, so sections of one road with the same town state
    // share a marking. Road 7 of type 0 in a town reads row 4, column 1, "N_marquage06_d". Types
    // outside 0 to 3 have no marking and return null.
    const ui32x uiIndex = m_ID % 3;
    if (m_iRoadType == 0)
        return s_a5_a3_szName[_bTown ? 4 : 0][uiIndex];
    if (m_iRoadType >= 1 && m_iRoadType <= 3)
        return s_a5_a3_szName[m_iRoadType][uiIndex];
    return nullptr;
}

// Breadth-first search over crossing roads for a road that has no node on the route. It returns
// the route altitude at the first crossing node found there, so a road fewer crossings away wins.
// When nothing is connected to the route, the result is 0.
f32x Road::fnFindAltitude(const StageData *_poStage) const
{
    std::set<const Road *> setVisited = {this};
    std::deque<const Road *> queRoads = {this};
    while (!queRoads.empty())
    {
        const Road *poRoad = queRoads.front();
        queRoads.pop_front();
        for (ui32x i = 0; i < poRoad->m_vecPoints.size(); ++i)
        {
            const RoadNode &roNode = *poRoad->m_vecPoints[i];
            if (roNode.m_iIntersectingNode == 0)
                continue;
            f32x fDistance;
            if (s_fn_bRouteDistance(_poStage, roNode, fDistance))
                return s_fn_fAltitudeAt(_poStage, fDistance);
            Road *poOther;
            ui32x uiOther;
            // The insert succeeds only for a road not seen before, which ends the search even when
            // roads cross in a loop.
            if (poRoad->fnGetCrossing(i, poOther, uiOther) && setVisited.insert(poOther).second)
                queRoads.push_back(poOther);
        }
    }
    ZV_ASSERT(false, "altitude not found");
    return 0.0f;
}

NiAVObjectPtr Road::fnCloneBloc(NiAVObject *_pkBloc, f32x _fX, f32x _fY, f32x _fZ, f32x _fDirX, f32x _fDirY)
{
    if (!_pkBloc)
        return nullptr;
    NiObjectPtr spObject = _pkBloc->Clone();
    NiAVObjectPtr spClone = NiDynamicCast<NiAVObject>(spObject.GetRaw());
    ZV_ASSERT(spClone, "clone failed");
    if (!spClone)
        return nullptr;
    NiMatrix3 kRotate;
    // The arguments are x, then y, so the angle is measured from the y axis: direction (0, 1)
    // leaves the bloc unturned and (1, 0) gives a quarter turn.
    kRotate.MakeZRotation(std::atan2(_fDirX, _fDirY));
    spClone->SetRotate(kRotate);
    spClone->SetTranslate(NiPoint3(_fX, _fY, _fZ));
    // Brings the world transform in line with the rotation and translation just set. The clone has
    // not been attached to a parent here; that is left to the caller.
    spClone->Update(0.0f, false);
    return spClone;
}

void Road::fnBuildGeometry(StageData *_poStage, BlocManager *_poBlocs, NiNode *_pkSceneRoot)
{
    // Fewer than two nodes give no section: nothing to build.
    ZV_ASSERT(m_vecPoints.size() >= 2, "road must have at least 2 points");
    if (!_poStage || m_vecPoints.size() < 2)
        return;
    if (!m_pkRoadTemp)
        fnCreateBuildData();
    RoadBuildSite *poSite = fn_poGetRoadBuildSite();
    const bool bContainer = poSite && poSite->fnHasBorderContainer();
    ZV_ASSERT(bContainer, "Attempt to access an uninitialized Border object container.");
    const bool bNetwork = poSite && poSite->fnHasBorderNetwork();
    ZV_ASSERT(bNetwork, "Attempt to access an uninitialized Border object builder road network.");
    if (bNetwork)
        poSite->fnPrepareNewRoad();

    const ui32x n = ui32x(m_vecPoints.size());
    std::vector<std::pair<ui32x, ui32x>> vecSections;
    for (ui32x f = 0; f + 1 < n;)
    {
        // The end of one section is the start of the next, and the maximum guarantees progress.
        // Five nodes with a crossing at node 2 give the sections 0-2 and 2-4.
        const ui32x e = std::max(f + 1, fnGetSectionEnd(_poStage, f));
        vecSections.push_back({f, e});
        f = e;
    }
    std::vector<RoadBuilderPtr> vecBuilders;
    for (size_t k = 0; k < vecSections.size(); ++k)
    {
        // All builders exist before the first section is worked on, and both lists keep them at
        // the section's index.
        vecBuilders.push_back(new RoadBuilder());
        m_pkRoadTemp->m_vecSectionBuilders.push_back(vecBuilders.back());
    }

    f32x fAltitude = 0.0f;
    bool bFound = false;
    // The altitude at which the road starts: the first of its nodes on the route supplies it, and
    // only without one are the crossing roads searched. From here on fAltitude is carried from
    // section to section.
    for (const RoadNodePtr &rspNode : m_vecPoints)
    {
        f32x fDistance;
        if (s_fn_bRouteDistance(_poStage, *rspNode, fDistance))
        {
            fAltitude = s_fn_fAltitudeAt(_poStage, fDistance);
            bFound = true;
            break;
        }
    }
    if (!bFound)
        fAltitude = fnFindAltitude(_poStage);

    // Profile pass.
    std::vector<std::vector<NiPoint3>> vecProfiles;
    for (size_t k = 0; k < vecSections.size(); ++k)
    {
        const ui32x f = vecSections[k].first, e = vecSections[k].second;
        RoadBuilder &roBuilder = *vecBuilders[k];
        const RoadNode &roF = *m_vecPoints[f], &roE = *m_vecPoints[e];
        std::vector<NiPoint3> vecProfile;
        // The first pair of nodes decides whether the whole section follows the route and takes
        // its height, surfaces, sounds and sprints from the stage.
        if (s_fn_bAdjacent(_poStage, roF, *m_vecPoints[f + 1]))
        {
            ZV_ASSERT(roE.m_iWaypointID != 0, "problem with waypoints");
            ui32x uiA = 0, uiB = 0;
            _poStage->fnGetWaypointRange(ui32x(roF.m_iWaypointID), ui32x(roE.m_iWaypointID), uiA, uiB);
            // The distances are in road order, so d1 is the larger one when the road runs against
            // the route. The builder gets the lower distance plus a reversed flag.
            const f32x d1 = _poStage->fnGetDistanceToWaypoint(uiA), d2 = _poStage->fnGetDistanceToWaypoint(uiB);
            if (d1 != d2)
                vecProfile = _poStage->fnGetProfileBetween(d1, d2);
            const f32x fLo = std::min(d1, d2), fHi = std::max(d1, d2);
            roBuilder.m_bOnRoute = true;
            roBuilder.m_fRouteDistance = fLo;
            roBuilder.m_bReversed = d1 > d2;
            std::vector<RoadBuilder::tdRange> vecPaved;
            _poStage->fnGetPavedSectionsBetween(d1, d2, vecPaved);
            roBuilder.fnSetPavedRanges(vecPaved);
            std::vector<CStageSoundPtr> vecSounds;
            _poStage->fnGetSoundsBetween(d1, d2, vecSounds);
            roBuilder.fnSetSounds(vecSounds);
            const f32x s = _poStage->fnGetCircuitLeadIn();
            // A marker on the boundary of two sections lies in both ranges, so a section after the
            // first passes up one at its lower end. The fraction runs in road order: d1 = 500, d2
            // = 300 and s = 350 give -150 / -200 = 0.75. Equal distances are excluded because they
            // would divide by zero.
            if (d1 != d2 && fLo <= s && s <= fHi && !(s == fLo && k != 0))
                roBuilder.fnAddMarker(_poStage->fnIsIndividualTimeTrial() ? 1 : 0, (s - d1) / (d2 - d1),
                                      _poStage->fnIsCircuit());
            // A route of 5000 with a lead-out of 200 puts the marker at 4700. The boundary rule is
            // the same as for the start marker.
            const f32x g = _poStage->fnGetRouteLength() - _poStage->fnGetCircuitLeadOut() - s_fFinishLead;
            if (d1 != d2 && fLo <= g && g <= fHi && _poStage->m_iFinishKind == 0 && (g != fLo || k == 0))
                roBuilder.fnAddMarker(_poStage->fnIsMountainFinish() ? 3 : 2, (g - d1) / (d2 - d1), false);
            std::vector<CStageSprintPtr> vecSprints;
            _poStage->fnGetSprintsBetween(d1, d2, vecSprints);
            roBuilder.fnSetSprints(vecSprints);
        }
        else
        {
            f32x L = 0.0f;
            for (ui32x i = f; i < e; ++i)
                L += (m_vecPoints[i + 1]->m_kPosition - m_vecPoints[i]->m_kPosition).Length();
            f32x a = fAltitude;
            // Looks back from the section's end for a node on the route and uses its altitude for
            // the far end of a straight slope. Node f is left out, since the near end already has
            // the running altitude; without a match the section stays level.
            for (ui32x i = e; i > f; --i)
            {
                f32x fDistance;
                if (s_fn_bRouteDistance(_poStage, *m_vecPoints[i], fDistance))
                {
                    a = s_fn_fAltitudeAt(_poStage, fDistance);
                    break;
                }
            }
            vecProfile = {NiPoint3(0.0f, 0.0f, fAltitude), NiPoint3(0.0f, L, a)};
        }
        // The next section begins at the height where this one ends, so no step appears between
        // them. An empty profile leaves the height as it was.
        if (!vecProfile.empty())
            fAltitude = vecProfile.back().z;
        vecProfiles.push_back(vecProfile);
    }

    // Main pass.
    for (size_t k = 0; k < vecSections.size(); ++k)
    {
        RoadSection oSection;
        oSection.m_uiFirst = vecSections[k].first;
        oSection.m_uiLast = vecSections[k].second;
        const ui32x f = oSection.m_uiFirst, e = oSection.m_uiLast;
        RoadBuilder &roBuilder = *vecBuilders[k];
        oSection.m_poBuilder = &roBuilder;
        const std::vector<NiPoint3> &rvecProfile = vecProfiles[k];
        const RoadNode &roF = *m_vecPoints[f], &roE = *m_vecPoints[e];

        // a. The route range.
        i32x iRouteStart = 0, iRouteEnd = 0;
        // Finds the first unbroken run of route nodes in the section and keeps the waypoints at
        // its two ends. Both stay 0 when no pair is adjacent.
        for (ui32x j = f; j < e; ++j)
        {
            if (!s_fn_bAdjacent(_poStage, *m_vecPoints[j], *m_vecPoints[j + 1]))
                continue;
            iRouteStart = m_vecPoints[j]->m_iWaypointID;
            ui32x uiLast = j + 1;
            while (uiLast < e && s_fn_bAdjacent(_poStage, *m_vecPoints[uiLast], *m_vecPoints[uiLast + 1]))
                ++uiLast;
            iRouteEnd = m_vecPoints[uiLast]->m_iWaypointID;
            break;
        }
        // Stored before a monument section can leave the loop, so both lists keep one entry per
        // section, in section order.
        m_pkRoadTemp->m_vecRouteStart.push_back(iRouteStart);
        m_pkRoadTemp->m_vecRouteEnd.push_back(iRouteEnd);

        // b. Monument sections.
        if (roF.m_iMonumentIndex != 0 && roF.m_iMonumentIndex == roE.m_iMonumentIndex &&
            fnBuildMonument(_poStage, _poBlocs, f, e, rvecProfile, &roBuilder))
            continue;

        // c. End lengths and transitions.
        Road *poStartOther = nullptr, *poEndOther = nullptr;
        ui32x uiStartOther = 0, uiEndOther = 0;
        const bool bStartCross = fnGetCrossing(f, poStartOther, uiStartOther);
        const bool bEndCross = fnGetCrossing(e, poEndOther, uiEndOther);
        // Length of an end segment without the part kept clear at crossings. Nodes 60 apart, both
        // at crossings, leave 20 and so a transition of 5. The floor at 0 keeps the transition
        // from turning negative where nodes are too close.
        auto fnEndLength = [this](ui32x _uiA, ui32x _uiB) {
            f32x fLength = (m_vecPoints[_uiB]->m_kPosition - m_vecPoints[_uiA]->m_kPosition).Length();
            for (ui32x i : {_uiA, _uiB})
                if (m_vecPoints[i]->m_iIntersectingNode != 0)
                    fLength -= s_fClearance;
            ZV_ASSERT(fLength > CStageConstant::m_fEpsilon, "problem with road length");
            return std::max(fLength, 0.0f);
        };
        const f32x fStartTransition = std::min(s_fTransitionShare * fnEndLength(f, f + 1), s_fMaxTransition);
        const f32x fEndTransition = std::min(s_fTransitionShare * fnEndLength(e - 1, e), s_fMaxTransition);

        // d. Town test.
        bool bTown = true;
        // A single node without a building kind makes the whole section countryside.
        for (ui32x i = f; i <= e; ++i)
            bTown = bTown && m_vecPoints[i]->m_iBuildingKind != 0;
        const i32x K = bTown ? roF.m_iBuildingKind : 0;
        oSection.m_iKind = K;
        if (bTown)
        {
            // Above kind 2 all sides are town. Otherwise the corner buildings decide: corners 2
            // and 3 of the first node for the start, 0 and 1 of the last node for the end, with
            // left first.
            const bool T = K > 2;
            oSection.m_a2_bStartTown[0] = T || roF.m_a4_iCornerBuilding[2] != 0;
            oSection.m_a2_bStartTown[1] = T || roF.m_a4_iCornerBuilding[3] != 0;
            oSection.m_a2_bEndTown[0] = T || roE.m_a4_iCornerBuilding[0] != 0;
            oSection.m_a2_bEndTown[1] = T || roE.m_a4_iCornerBuilding[1] != 0;
        }
        const bool bLeftTown = oSection.m_a2_bStartTown[0] || oSection.m_a2_bEndTown[0];
        const bool bRightTown = oSection.m_a2_bStartTown[1] || oSection.m_a2_bEndTown[1];

        // e. Scene nodes.
        const std::string oSuffix = std::to_string(m_ID) + ":" + std::to_string(k);
        NiNodePtr spTransition;
        // The landscape transition is needed only where at least one side is open country;
        // otherwise the builder gets a null node for it.
        if (!(bLeftTown && bRightTown))
            spTransition = fn_spNewGroupNode(_poStage, 5, "landscape_transition" + oSuffix);
        NiNodePtr spRoadNode = fn_spNewGroupNode(_poStage, 0, "road" + oSuffix);
        NiNodePtr spBorderNode = fn_spNewGroupNode(_poStage, 6, "border" + oSuffix);
        oSection.m_pkBorderNode = spBorderNode;

        // f. Start of the centre line.
        std::vector<NiPoint3> vecCentre;
        const NiPoint3 &rkF = roF.m_kPosition;
        const NiPoint3 tF = fnGetTangent(f);
        IntersectionPtr spIntersection;
        if (bStartCross)
        {
            const NiPoint3 o = poStartOther->fnGetTangent(uiStartOther);
            fnGetCornerCodes(poStartOther, tF, o, oSection.m_a2_iStartCodes[0], oSection.m_a2_iStartCodes[1]);
            oSection.m_fStartAngle = s_fn_fCornerAngle(oSection.m_a2_iStartCodes[0]);
            NiPoint3 kLeft, kOpposite, w;
            fnGetCornerDirections(oSection.m_fStartAngle, tF, o, kLeft, kOpposite, w);
            oSection.m_kStartDirection = w;
            oSection.m_kStartLeft = kLeft;
            oSection.m_poStartOther = poStartOther;
            fnGetJoinedSides(f, oSection.m_a2_bStartJoined[0], oSection.m_a2_bStartJoined[1]);
            // The line starts outside the crossing and leaves along the fitted direction w, not
            // the raw tangent. With a transition of 15 the two points lie 20 and 35 units from the
            // node, which keeps the first stretch straight.
            vecCentre.push_back(rkF + w * s_fClearance);
            vecCentre.push_back(rkF + w * (fStartTransition + s_fClearance));
            // g. The crossing road's first section makes the object of its own start.
            if (k > 0)
            {
                spIntersection = new Intersection();
                spIntersection->fnSetRoadType(0, m_iRoadType);
                spIntersection->fnSetRoadType(1, poStartOther->m_iRoadType);
                // The crossing takes its height from the start of this section's profile, not from
                // the node's own z.
                spIntersection->fnSetPosition(
                    NiPoint3(rkF.x, rkF.y, rvecProfile.empty() ? 0.0f : rvecProfile.front().z));
                spIntersection->fnSetDirection(w);
                const i32x iDirection =
                    s_fn_iDirectionCode(oSection.m_a2_iStartCodes[0], oSection.m_a2_bStartJoined[0]);
                spIntersection->fnSetType(fnGetIntersectionType(f), i32x(roF.m_ID),
                                          i32x(poStartOther->m_vecPoints[uiStartOther]->m_ID), iDirection);
                f32x fDistance;
                if (s_fn_bRouteDistance(_poStage, roF, fDistance))
                    spIntersection->m_fRouteDistance = fDistance;
                spIntersection->m_pkBorderNode = spBorderNode;
                // Has to follow the position and type calls above, because the choice of side arm
                // reads them.
                fnMarkRouteArms(_poStage, spIntersection, f);
                m_pkRoadTemp->m_vecIntersections.push_back(spIntersection);
                oSection.m_poIntersection = spIntersection;
            }
        }
        else
        {
            oSection.m_kStartDirection = tF;
            vecCentre.push_back(rkF);
            vecCentre.push_back(rkF + tF * fStartTransition);
        }

        // h. Inner nodes.
        for (ui32x i = f + 1; i < e; ++i)
            vecCentre.push_back(m_vecPoints[i]->m_kPosition);

        // i. End of the centre line.
        const NiPoint3 &rkE = roE.m_kPosition;
        const NiPoint3 tE = fnGetTangent(e);
        if (bEndCross)
        {
            const NiPoint3 o = poEndOther->fnGetTangent(uiEndOther);
            i32x iLeft = 0, iRight = 0;
            fnGetCornerCodes(poEndOther, tE, o, iLeft, iRight);
            // Taken from the unconverted code. m_a2_iEndCodes receives converted values, so the
            // angle must not be computed from those.
            oSection.m_fEndAngle = s_fn_fCornerAngle(iLeft);
            NiPoint3 kLeft, kOpposite, u;
            fnGetCornerDirections(oSection.m_fEndAngle, tE, o, kLeft, kOpposite, u);
            oSection.m_a2_iEndCodes[0] = CStageConstant::fnConvertRoadType(iLeft);
            oSection.m_a2_iEndCodes[1] = CStageConstant::fnConvertRoadType(iRight);
            oSection.m_kEndDirection = u;
            oSection.m_kEndLeft = kLeft;
            oSection.m_poEndOther = poEndOther;
            fnGetJoinedSides(e, oSection.m_a2_bEndJoined[0], oSection.m_a2_bEndJoined[1]);
            // u points along the road, so both points lie before the node. The farther one comes
            // first to keep the centre line running forward.
            vecCentre.push_back(rkE - u * (fEndTransition + s_fClearance));
            vecCentre.push_back(rkE - u * s_fClearance);
        }
        else
        {
            oSection.m_kEndDirection = tE;
            vecCentre.push_back(rkE - tE * fEndTransition);
            vecCentre.push_back(rkE);
        }

        // j. The builder.
        roBuilder.m_iRoadType = m_iRoadType;
        roBuilder.fnSetPlan(vecCentre);
        // A corner code is passed only for a joined side and is 0 otherwise. The order is left
        // start, left end, right start, right end.
        roBuilder.fnSetProfile(rvecProfile, bStartCross, bEndCross,
                               oSection.m_a2_bStartJoined[0] ? oSection.m_a2_iStartCodes[0] : 0,
                               oSection.m_a2_bEndJoined[0] ? oSection.m_a2_iEndCodes[0] : 0,
                               oSection.m_a2_bStartJoined[1] ? oSection.m_a2_iStartCodes[1] : 0,
                               oSection.m_a2_bEndJoined[1] ? oSection.m_a2_iEndCodes[1] : 0, K);
        roBuilder.fnBuildSplines();
        roBuilder.fnSetMarkingName(fnGetMarkingName(bTown));
        roBuilder.fnBuildRoadBlocs(spRoadNode, spTransition, _poBlocs, m_iRoadType, bLeftTown, bRightTown, K);
        roBuilder.fnPlaceMarkers(_poStage, _poBlocs);
        if (spIntersection)
        {
            // Only a section that made its own intersection gets here. Kinds above 2 fill all four
            // corners, matching the town flags set earlier; lower kinds follow the first node's
            // corner buildings.
            if (K > 2)
                spIntersection->fnSetCornerFlags(true, true, true, true);
            else
                spIntersection->fnSetCornerFlags(roF.m_a4_iCornerBuilding[0] != 0, roF.m_a4_iCornerBuilding[1] != 0,
                                                 roF.m_a4_iCornerBuilding[2] != 0, roF.m_a4_iCornerBuilding[3] != 0);
            spIntersection->m_iEnvironmentKind = K;
        }

        // k. Town or countryside borders.
        if (bTown)
            fnBuildTownSection(_poStage, _poBlocs, _pkSceneRoot, oSection);
        else
        {
            // Both borders stand half the corridor width from the centre line; the two calls
            // differ only in the flag that selects the side.
            const f32x fHalf = roBuilder.fnGetCorridorWidth() * 0.5f;
            roBuilder.fnCreateBorderBuilder(_poStage, spBorderNode, 0, fHalf, 0.0f, 0.0f, false, false);
            roBuilder.fnCreateBorderBuilder(_poStage, spBorderNode, 0, fHalf, 0.0f, 0.0f, true, false);
        }
    }
}
