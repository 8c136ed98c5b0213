// Tests of roads: the "road" element and its refusals, node editing, cloning, the tangent,
// the route direction, the area centre, both sync passes, the checks and their messages, and
// the build data.
#include "RoadFixture.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/Waypoint.h"
#include <climits>
#include <stdexcept>
#include <tinyxml2.h>

using namespace RoadFixture;

namespace
{
// A road read from the text of one "road" element.
RoadPtr fn_spReadRoad(const std::string &_roText, Road::tdNodeIDMap &_roMap)
{
    tinyxml2::XMLDocument oDocument;
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not compile
    // in a function returning a RoadPtr.
    EXPECT_EQ(oDocument.Parse(_roText.c_str()), tinyxml2::XML_SUCCESS) << _roText;
    RoadPtr spRoad = new Road();
    // Fills _roMap with file node ID -> ID given at reading. The road itself gets a free ID here,
    // so the caller need not register it.
    spRoad->fnReadXml(oDocument.RootElement(), _roMap);
    return spRoad;
}

// A road of nodes at the given points (x, y, building kind), registered.
RoadPtr fn_spRoad(const std::vector<NiPoint3> &_rvecPoints, const std::vector<i32x> &_rvecKinds = {})
{
    RoadPtr spRoad = new Road();
    // Registration comes first because the loop copies m_ID into the nodes as their owner. With
    // nothing else registered, the first road gets 1 and its nodes 1, 2 and so on; several tests
    // below count on these numbers.
    spRoad->fnRegister(Road::s_fn_roGetIDManager().s_fn_iGetFreeID());
    for (size_t i = 0; i < _rvecPoints.size(); ++i)
    {
        RoadNodePtr spNode = new RoadNode();
        spNode->fnRegister(RoadNode::s_fn_roGetIDManager().s_fn_iGetFreeID());
        spNode->m_iRoadID = i32x(spRoad->m_ID);
        spNode->m_kPosition = _rvecPoints[i];
        // The list of kinds may be shorter than the list of points, or empty; the nodes beyond its
        // end keep the constructor's value.
        if (i < _rvecKinds.size())
            spNode->m_iBuildingKind = _rvecKinds[i];
        spRoad->m_vecPoints.push_back(spNode);
    }
    return spRoad;
}
} // namespace

// Each row is one point of a road of type 2, with the number of reports it must cause and the node
// that must result. A bad attribute costs just that attribute, while a bad coordinate costs the
// whole node.
TEST_F(RoadTest, RoadElementsAndTheirRefusals)
{
    CCityMapFolder oFolder;
    // Three candidates for a small city, so index 2 of the sorted names is "gamma.xml". The
    // village folder gets a file that is not XML, which must not count as a candidate.
    for (const char *szName : {"alpha.xml", "beta.xml", "gamma.xml"})
        oFolder.fnWrite("Small", szName, "<stage/>");
    oFolder.fnWrite("Village", "Notes.txt", "not a map");

    struct Case
    {
        const char *szPoint; // attributes of the one point
        ui32x uiReports;
        ui32x uiNodes;
        i32x iWaypoint, iCitySide, iCitySize, iBuilding, iMonument;
        const char *szCityMap;
    };
    // An explicit "waypoint" wins over "top"; alone, "top" is zero-based and becomes top + 1, so 4
    // gives 5, and 2147483647 stays at INT_MAX instead of overflowing. City size 6, building -1
    // and monument 7 are out of range: three reports, three zeros. A city map that is missing or
    // named with a path falls back to the random choice without a report. The last three rows have
    // coordinates that are not finite or too large, so no node is made.
    const Case a_oCases[] = {
        {"x=\"1\" y=\"2\" top=\"4\" waypoint=\"9\"", 0, 1, 9, 0, 0, 0, 0, ""},
        {"x=\"1\" y=\"2\" top=\"4\"", 0, 1, 5, 0, 0, 0, 0, ""},
        {"x=\"1\" y=\"2\" top=\"2147483647\"", 0, 1, INT_MAX, 0, 0, 0, 0, ""},
        {"x=\"1\" y=\"2\" city_side=\"up\"", 1, 1, 0, 0, 0, 0, 0, ""},
        {"x=\"1\" y=\"2\" city_side=\"right\" building=\"5\" monument=\"6\"", 0, 1, 0, 2, 0, 5, 6, ""},
        {"x=\"1\" y=\"2\" city=\"6\" building=\"-1\" monument=\"7\"", 3, 1, 0, 0, 0, 0, 0, ""},
        // With the C run-time generator seeded with 1, the first draw is 41: 41 mod 3 = 2.
        {"x=\"1\" y=\"2\" city=\"3\" city_xml=\"missing.xml\"", 0, 1, 0, 0, 3, 0, 0, "gamma.xml"},
        {"x=\"1\" y=\"2\" city=\"3\"", 0, 1, 0, 0, 3, 0, 0, "gamma.xml"},
        {"x=\"1\" y=\"2\" city=\"3\" city_xml=\"beta.xml\"", 0, 1, 0, 0, 3, 0, 0, "beta.xml"},
        {"x=\"1\" y=\"2\" city=\"3\" city_xml=\"../Small/beta.xml\"", 0, 1, 0, 0, 3, 0, 0, "gamma.xml"},
        {"x=\"1\" y=\"2\" city=\"3\" city_xml=\"/etc/beta.xml\"", 0, 1, 0, 0, 3, 0, 0, "gamma.xml"},
        // No village map exists: the random choice is empty.
        {"x=\"1\" y=\"2\" city=\"2\"", 0, 1, 0, 0, 2, 0, 0, ""},
        {"x=\"nan\" y=\"2\"", 1, 0, 0, 0, 0, 0, 0, ""},
        {"x=\"1\" y=\"1e300\"", 1, 0, 0, 0, 0, 0, 0, ""},
        {"x=\"1000001\" y=\"0\"", 1, 0, 0, 0, 0, 0, 0, ""},
    };
    for (const Case &roCase : a_oCases)
    {
        // Seeded again for each row, because a row that picks a random map moves the generator on.
        // Without this the second such row would no longer get the draw of 41 that leads to
        // "gamma.xml".
        Plat_fn_vSrand(1);
        Road::tdNodeIDMap mapNodes;
        RoadPtr spRoad;
        const std::string oText = std::string("<road ID=\"7\" type=\"2\"><point ID=\"3\" ") + roCase.szPoint + "/></road>";
        // spRoad is declared outside the lambda so that the road outlives the counted call and can
        // be examined below.
        EXPECT_EQ(s_fn_uiReports([&] { spRoad = fn_spReadRoad(oText, mapNodes); }), roCase.uiReports) << oText;
        // The file says 7, yet each row expects 1. This also needs the previous row's road to have
        // given its ID back when its pointer went out of scope at the end of the loop body.
        EXPECT_EQ(spRoad->m_ID, 1u) << "the file's road ID is not taken";
        EXPECT_EQ(spRoad->fnGetRoadType(), 2);
        // Fatal on a mismatch, since the checks below index the first point.
        ASSERT_EQ(spRoad->fnGetNbPoints(), roCase.uiNodes) << oText;
        // A refused point leaves a valid road of type 2 without nodes, and its file ID must not
        // reach the map, where it would lead to a node that does not exist.
        if (roCase.uiNodes == 0)
        {
            EXPECT_TRUE(mapNodes.empty());
            continue;
        }
        const RoadNode &roNode = *spRoad->m_vecPoints[0];
        // The map leads from the ID in the file, 3, to the one the node was registered under;
        // crossings named by file ID are translated through it.
        EXPECT_EQ(mapNodes.at(3), i32x(roNode.m_ID));
        EXPECT_EQ(roNode.m_iRoadID, 1);
        EXPECT_EQ(roNode.m_kPosition, NiPoint3(1, 2, 0));
        EXPECT_EQ(roNode.m_iWaypointID, roCase.iWaypoint) << oText;
        EXPECT_EQ(roNode.m_iCitySide, roCase.iCitySide) << oText;
        EXPECT_EQ(roNode.m_iCitySize, roCase.iCitySize) << oText;
        EXPECT_EQ(roNode.m_iBuildingKind, roCase.iBuilding) << oText;
        EXPECT_EQ(roNode.m_iMonument, roCase.iMonument) << oText;
        EXPECT_EQ(roNode.m_oCityMap, roCase.szCityMap) << oText;
    }
}

// The types cover a value past the end of the table, a negative one and one too large for 32 bits.
// The single report expected is for the type, which falls back to 0; the unknown "pt" child is
// passed over without a report of its own.
TEST_F(RoadTest, RoadTypesOutsideTheTableAreRefusedAndOtherChildrenIgnored)
{
    for (const char *szType : {"7", "-1", "99999999999"})
    {
        Road::tdNodeIDMap mapNodes;
        RoadPtr spRoad;
        const std::string oText = std::string("<road type=\"") + szType + "\"><pt x=\"1\"/><point x=\"1\" y=\"1\"/></road>";
        EXPECT_EQ(s_fn_uiReports([&] { spRoad = fn_spReadRoad(oText, mapNodes); }), 1u) << szType;
        EXPECT_EQ(spRoad->fnGetRoadType(), 0);
        EXPECT_EQ(spRoad->fnGetNbPoints(), 1u);
        // A point without "ID" enters nothing in the map: 0 must stay "no crossing".
        EXPECT_TRUE(mapNodes.empty());
    }
}

TEST_F(RoadTest, InsertingAndRemovingNodes)
{
    RoadPtr spRoad = fn_spRoad({NiPoint3(0, 0, 0), NiPoint3(10, 0, 0)});
    // The two IDs are read back instead of written as numbers; 10, 11 and 12 below are chosen by
    // hand to stay clear of them.
    const i32x iFirst = i32x(spRoad->m_vecPoints[0]->m_ID), iLast = i32x(spRoad->m_vecPoints[1]->m_ID);
    RoadNodePtr spAfter = new RoadNode(), spBefore = new RoadNode(), spLost = new RoadNode();
    spAfter->fnRegister(10);
    spBefore->fnRegister(11);
    spLost->fnRegister(12);
    // The flag chooses the side of the anchor: true inserts after it, false before it. From
    // [first, last] this gives [first, 10, last], then [11, first, 10, last].
    EXPECT_EQ(spRoad->fnInsertPoint(spAfter, iFirst, true), 10);
    EXPECT_EQ(spRoad->fnInsertPoint(spBefore, iFirst, false), 11);
    // No node has ID 99. The node is reported but still added at the end, so a caller with a wrong
    // anchor gets a longer road and not a lost node.
    EXPECT_EQ(s_fn_uiReports([&] { spRoad->fnInsertPoint(spLost, 99, false); }), 1u);
    std::vector<i32x> vecIDs;
    for (const RoadNodePtr &rspNode : spRoad->m_vecPoints)
        vecIDs.push_back(i32x(rspNode->m_ID));
    EXPECT_EQ(vecIDs, (std::vector<i32x>{11, iFirst, 10, iLast, 12})) << "an unknown anchor appends";
    EXPECT_TRUE(spRoad->fnIsFirstPoint(11));
    EXPECT_TRUE(spRoad->fnIsLastPoint(12));
    EXPECT_EQ(spRoad->fnGetPointIndex(10), 2u);
    // An unknown ID gives index 0, which is also the index of the first node: the return value
    // alone does not tell the two apart, only the report does.
    EXPECT_EQ(s_fn_uiReports([&] { EXPECT_EQ(spRoad->fnGetPointIndex(77), 0u); }), 1u);
    // Five nodes, so index 5 is one past the end. Access by index throws, whereas a lookup by ID
    // reports and goes on.
    EXPECT_THROW(spRoad->fnGetPoint(5), std::out_of_range);

    // Removing a node clears its partner's crossing link.
    spLost->m_iIntersectingNode = 10;
    // The link is set on both sides, as a real crossing has it, so that removing 12 has a partner
    // to find under ID 10.
    spAfter->m_iIntersectingNode = 12;
    spRoad->fnRemovePoint(12);
    EXPECT_EQ(spAfter->m_iIntersectingNode, 0);
    EXPECT_EQ(spRoad->fnGetNbPoints(), 4u);
    // spLost still holds the node, so ID 12 exists, but the road no longer contains it: one report
    // and an unchanged count.
    EXPECT_EQ(s_fn_uiReports([&] { spRoad->fnRemovePoint(12); }), 1u);
    EXPECT_EQ(spRoad->fnGetNbPoints(), 4u);

    // With no nodes there is no first one to compare with; the question is reported and answered
    // with false.
    RoadPtr spEmpty = new Road();
    EXPECT_EQ(s_fn_uiReports([&] { EXPECT_FALSE(spEmpty->fnIsFirstPoint(0)); }), 1u);
}

TEST_F(RoadTest, CloningGivesFreshIDsAndTheNewOwner)
{
    RoadPtr spRoad = fn_spRoad({NiPoint3(0, 0, 0), NiPoint3(10, 0, 0)});
    spRoad->m_iRoadType = 3;
    spRoad->m_vecPoints[1]->m_iCitySize = 2;
    // Made before cloning so that the null check on the copy means something: build data stays
    // with the original and is not shared.
    spRoad->fnCreateBuildData();
    Road::tdNodeIDMap mapNodes;
    RoadPtr spCopy = spRoad->fnClone(mapNodes);
    EXPECT_EQ(spCopy->m_ID, 2u);
    EXPECT_EQ(spCopy->fnGetRoadType(), 3);
    EXPECT_EQ(spCopy->m_pkRoadTemp, nullptr);
    ASSERT_EQ(spCopy->fnGetNbPoints(), 2u);
    // Nodes 1 and 2 are still registered by the original, so the copies get the next free IDs, 3
    // and 4. The map leads from old to new, which lets a caller redirect crossing links
    // afterwards.
    EXPECT_EQ(mapNodes, (Road::tdNodeIDMap{{1, 3}, {2, 4}}));
    EXPECT_EQ(spCopy->m_vecPoints[1]->m_iRoadID, 2);
    EXPECT_EQ(spCopy->m_vecPoints[1]->m_iCitySize, 2);
    EXPECT_EQ(Road::s_fn_Find(2), spCopy.GetRaw());
    EXPECT_EQ(Road::s_fn_Find(5), nullptr);
    // Two roads are registered, the original and the copy. The search for 5 just above must not
    // have inserted an empty entry, as indexing a map with a missing key would.
    EXPECT_EQ(Road::s_fn_roGetIDManager().fnGetMap().size(), 2u) << "a failed lookup leaves no entry";
}

// The three points make a right angle: the first segment runs along x, the second along y. End
// nodes take their one segment; the inner node takes the normalised sum of both directions unless
// it lies on the edge of a town.
TEST_F(RoadTest, TangentsAtEndsInnerNodesAndTownBoundaries)
{
    const std::vector<NiPoint3> vecPoints = {NiPoint3(0, 0, 0), NiPoint3(10, 0, 0), NiPoint3(10, 10, 0)};
    struct Case
    {
        std::vector<i32x> vecKinds;
        ui32x uiIndex;
        NiPoint3 kTangent;
    };
    // (1, 0) + (0, 1) = (1, 1), whose length is 1.41421; divided by it, both components become
    // 0.70710677.
    const f32x fH = 0.70710677f;
    // In the fourth row both neighbours have a kind but the node itself has 0, and the bisector
    // still applies. The two rows after it have a kind on the node itself and on one neighbour,
    // and the tangent then follows the segment towards that neighbour.
    const Case a_oCases[] = {
        {{0, 0, 0}, 0, NiPoint3(1, 0, 0)},
        {{0, 0, 0}, 2, NiPoint3(0, 1, 0)},
        {{0, 0, 0}, 1, NiPoint3(fH, fH, 0)},
        {{3, 0, 3}, 1, NiPoint3(fH, fH, 0)},
        // Previous node in town, next not: the previous segment.
        {{3, 3, 0}, 1, NiPoint3(1, 0, 0)},
        // Previous node out of town: the next segment.
        {{0, 3, 3}, 1, NiPoint3(0, 1, 0)},
    };
    for (const Case &roCase : a_oCases)
    {
        RoadPtr spRoad = fn_spRoad(vecPoints, roCase.vecKinds);
        const NiPoint3 kTangent = spRoad->fnGetTangent(roCase.uiIndex);
        EXPECT_NEAR(kTangent.x, roCase.kTangent.x, 1e-6f) << roCase.uiIndex;
        EXPECT_NEAR(kTangent.y, roCase.kTangent.y, 1e-6f) << roCase.uiIndex;
    }
    // A single node has no segment to take a direction from.
    RoadPtr spShort = fn_spRoad({NiPoint3(0, 0, 0)});
    EXPECT_EQ(s_fn_uiReports([&] { spShort->fnGetTangent(0); }), 1u);
    // Out and back along one line: the directions (1, 0, 0) and (-1, 0, 0) add up to zero, which
    // has no length to normalise by.
    RoadPtr spBack = fn_spRoad({NiPoint3(0, 0, 0), NiPoint3(10, 0, 0), NiPoint3(0, 0, 0)});
    EXPECT_EQ(s_fn_uiReports([&] { spBack->fnGetTangent(1); }), 1u) << "null vector";
    // Index 3 equals the number of nodes. Here it is reported, not thrown as in fnGetPoint.
    EXPECT_EQ(s_fn_uiReports([&] { spBack->fnGetTangent(3); }), 1u) << "index too large";
}

namespace
{
// Four waypoints along x, 1000 units of profile for 1500 of route.
const std::string s_oTop =
    fn_oPoint(0, 0) + fn_oPoint(500, 0) + fn_oPoint(1000, 0) + fn_oPoint(1500, 0);
} // namespace

TEST_F(RoadTest, RouteDirectionAndAreaCentres)
{
    // The first road follows the waypoints and the second meets them in reverse, from x = 1000 to
    // 500, then leaves the route for (200, 50), where no waypoint stands.
    const std::string oRoads = "<road>" + fn_oPoint(0, 0, "ID=\"1\" city=\"2\"") + fn_oPoint(500, 0) +
                               fn_oPoint(1000, 0, "ID=\"3\" monument=\"2\"") + fn_oPoint(1500, 0, "city=\"3\" city_xml=\"x\"") +
                               "</road><road>" + fn_oPoint(1000, 0) + fn_oPoint(500, 0) + fn_oPoint(200, 50) + "</road>";
    {
        StageDataPtr spStage = StageFixture::fn_spLoad(fn_oStage(10, s_oTop, oRoads));
        ASSERT_EQ(spStage->m_poRoadNetwork->fnGetNbRoads(), 2u);
        Road *poWith = spStage->m_poRoadNetwork->fnGetRoad(0);
        Road *poAgainst = spStage->m_poRoadNetwork->fnGetRoad(1);
        for (ui32x i = 0; i < 4; ++i)
            EXPECT_FALSE(poWith->fnIsAgainstRoute(spStage, i32x(poWith->m_vecPoints[i]->m_ID))) << i;
        EXPECT_TRUE(poAgainst->fnIsAgainstRoute(spStage, i32x(poAgainst->m_vecPoints[0]->m_ID)));
        EXPECT_TRUE(poAgainst->fnIsAgainstRoute(spStage, i32x(poAgainst->m_vecPoints[1]->m_ID)));
        // The direction comes from the waypoints a node is linked to, so a node without one counts
        // as running with the route, even on a road whose other nodes run against it.
        EXPECT_FALSE(poAgainst->fnIsAgainstRoute(spStage, i32x(poAgainst->m_vecPoints[2]->m_ID))) << "no waypoint";

        // Ratio 1500 / 1000: the first node moves forward by 1.5 x 200 x 0.5, the last back by
        // 1.5 x 400 x 0.5; inner nodes stay.
        EXPECT_EQ(poWith->fnGetAreaCentre(0, spStage), NiPoint3(150, 0, 0));
        EXPECT_EQ(poWith->fnGetAreaCentre(2, spStage), NiPoint3(1000, 0, 0));
        // 1.5 x 400 x 0.5 = 300, and 1500 - 300 = 1200. The shift goes inwards at both ends, so
        // the area of a start or finish town stays along the route.
        EXPECT_EQ(poWith->fnGetAreaCentre(3, spStage), NiPoint3(1200, 0, 0));
        std::vector<Road::SArea> vecAreas;
        spStage->m_poRoadNetwork->fnCollectAreas(vecAreas, spStage);
        // City 2, monument 2 and city 3 on the first road give one area apiece, in node order. Its
        // plain node at x = 500 and the whole second road give none.
        ASSERT_EQ(vecAreas.size(), 3u);
        EXPECT_EQ(vecAreas[0].m_fSize, 200.0f);
        EXPECT_EQ(vecAreas[1].m_fSize, 840.0f) << "a monument's length";
        EXPECT_EQ(vecAreas[2].m_fSize, 400.0f);
    }
    {
        // A monument at the route's first waypoint moves by a quarter of its length.
        StageDataPtr spStage = StageFixture::fn_spLoad(
            fn_oStage(15, s_oTop, "<road>" + fn_oPoint(0, 0, "monument=\"1\"") + fn_oPoint(500, 0) + "</road>"));
        // A profile of 15 sections' length gives 1500 units for 1500 of route, so the ratio is 1
        // and does not show in the result: 67 is a quarter of a length of 268.
        EXPECT_EQ(spStage->m_poRoadNetwork->fnGetRoad(0)->fnGetAreaCentre(0, spStage), NiPoint3(67, 0, 0));
    }
}

// Loading a stage already runs the sync, so the links are checked straight after it. Position
// decides: a link survives or arises where two things stand at the same place, whatever the file
// claimed.
TEST_F(RoadTest, SyncLinksWaypointsAndCrossingsAndDropsDuplicates)
{
    // Road 1 names a waypoint it does not stand on and stands on another; road 2 crosses it.
    const std::string oRoads = "<road>" + fn_oPoint(0, 0) + fn_oPoint(500, 0, "waypoint=\"3\"") +
                               fn_oPoint(700, 0, "ID=\"5\" intersect_road=\"6\"") + fn_oPoint(1000, 0) + "</road><road>" +
                               fn_oPoint(500, 300) + fn_oPoint(500, 0, "ID=\"8\"") +
                               fn_oPoint(500, -300) + "</road>";
    StageDataPtr spStage = StageFixture::fn_spLoad(fn_oStage(10, s_oTop, oRoads));
    Road *poRoad1 = spStage->m_poRoadNetwork->fnGetRoad(0);
    Road *poRoad2 = spStage->m_poRoadNetwork->fnGetRoad(1);
    // Read from the stage, so the test does not depend on the numbering of the waypoints.
    const ui32x a_uiWaypoint[] = {spStage->m_vecWaypoints[0]->m_ID, spStage->m_vecWaypoints[1]->m_ID,
                                  spStage->m_vecWaypoints[2]->m_ID};
    ASSERT_EQ(poRoad1->fnGetNbPoints(), 4u);
    EXPECT_EQ(poRoad1->m_vecPoints[0]->m_iWaypointID, i32x(a_uiWaypoint[0]));
    // Waypoint 3 stands elsewhere: the link goes, and pass 1 does not relink it.
    EXPECT_EQ(poRoad1->m_vecPoints[1]->m_iWaypointID, 0);
    // The file's node 6 does not exist and no other road has a node at (700, 0), so the link is
    // cleared instead of keeping a number that could belong to an unrelated node.
    EXPECT_EQ(poRoad1->m_vecPoints[2]->m_iIntersectingNode, 0) << "a crossing with nothing there";
    EXPECT_EQ(poRoad1->m_vecPoints[3]->m_iWaypointID, i32x(a_uiWaypoint[2]));
    ASSERT_EQ(poRoad2->fnGetNbPoints(), 3u);
    const RoadNode &roCross1 = *poRoad1->m_vecPoints[1];
    const RoadNode &roCross2 = *poRoad2->m_vecPoints[1];
    // Neither node named the other in the file; the link comes from their shared position (500, 0)
    // and must be set on both sides.
    EXPECT_EQ(roCross1.m_iIntersectingNode, i32x(roCross2.m_ID));
    EXPECT_EQ(roCross2.m_iIntersectingNode, i32x(roCross1.m_ID));
    // This node named no waypoint, so it is linked to the second one by position, although the
    // node of road 1 at the same place stays without a link.
    EXPECT_EQ(roCross2.m_iWaypointID, i32x(a_uiWaypoint[1]));
}

TEST_F(RoadTest, ChecksReportWithTheirMessages)
{
    // Set up before the stage is loaded, so the captured text may also hold messages from loading;
    // the checks for absent messages cover those as well.
    CLogCapture oLog;
    // IDs are given in file order and run on across roads: road 1 has nodes 1 to 5, road 2 has 6
    // and 7, road 3 has 8 and 9. The expected messages use these numbers.
    const std::string oRoads =
        // Road 1: identical nodes and a half turn; its last node ends on road 2's first node.
        "<road type=\"1\">" + fn_oPoint(0, 0) + fn_oPoint(100, 0) + fn_oPoint(50, 0) + fn_oPoint(50, 0) +
        fn_oPoint(300, 300) + "</road>"
        // Road 2 starts where road 1 ends, with a more important type.
        "<road type=\"0\">" + fn_oPoint(300, 300) + fn_oPoint(300, 600) + "</road>"
        // Road 3: a plain node right beside a small city.
        "<road type=\"2\">" + fn_oPoint(2000, 0, "city=\"3\" city_xml=\"x\"") + fn_oPoint(2100, 0) + "</road>";
    StageDataPtr spStage = StageFixture::fn_spLoad(fn_oStage(10, fn_oPoint(0, 0) + fn_oPoint(1000, 0), oRoads));
    ASSERT_EQ(spStage->m_poRoadNetwork->fnGetNbRoads(), 3u);
    fn_vAssertResetSites();
    spStage->m_poRoadNetwork->fnCheckRoads(spStage);
    EXPECT_TRUE(oLog.Has("node 3 and node 4 identical in road 1 ")) << oLog.m_oText;
    // From node 1 to 2 the road runs towards +x (0 to 100), from 2 to 3 back towards -x (100 to
    // 50): a full reversal at node 2.
    EXPECT_TRUE(oLog.Has("half turn in road 1 at node 2")) << oLog.m_oText;
    EXPECT_TRUE(oLog.Has("incomplete intersection in road 1 at node 5 with road 2 node 6")) << oLog.m_oText;
    // A lower type number is the more important one. The pair is reported once, from the side of
    // the more important road, which is why the line below expects nothing from road 1.
    EXPECT_TRUE(oLog.Has("incorrect road type at intersection road 2 node 6 with road 1 node 5")) << oLog.m_oText;
    EXPECT_FALSE(oLog.Has("incorrect road type at intersection road 1")) << oLog.m_oText;
    // Unlike the type message, this one comes from both sides, since both roads end at the shared
    // point.
    EXPECT_TRUE(oLog.Has("incomplete intersection in road 2 at node 6 with road 1 node 5")) << oLog.m_oText;
    // Node 9 is 100 units away from the city at node 8.
    EXPECT_TRUE(oLog.Has("point 9 to close from a city")) << oLog.m_oText;
    EXPECT_FALSE(oLog.Has("point 8 to close")) << "a city node is not checked";
}

// Covers the life of the build data, from none through filled and replaced to freed, and that of
// the random generator shared by the whole class.
TEST_F(RoadTest, BuildDataAndTheModuleGenerator)
{
    RoadPtr spRoad = new Road();
    // Without build data the count is simply 0, while access to an element throws.
    EXPECT_EQ(spRoad->fnGetNbSections(), 0u);
    EXPECT_THROW(spRoad->fnGetRouteStart(0), std::out_of_range);
    // Freeing when nothing was created must be harmless.
    spRoad->fnFreeBuildData();
    spRoad->fnCreateBuildData();
    // The section count follows the builders; the start and end lists run parallel to them and
    // need one entry per section.
    spRoad->m_pkRoadTemp->m_vecSectionBuilders.push_back(new RoadBuilder());
    spRoad->m_pkRoadTemp->m_vecRouteStart.push_back(4);
    spRoad->m_pkRoadTemp->m_vecRouteEnd.push_back(5);
    // The list comes back by reference: what is pushed here lands in the road's own build data.
    spRoad->fnGetBuildIntersections().push_back(new Intersection());
    EXPECT_EQ(spRoad->fnGetNbSections(), 1u);
    EXPECT_NE(spRoad->fnGetSectionBuilder(0), nullptr);
    EXPECT_EQ(spRoad->fnGetRouteStart(0), 4);
    EXPECT_EQ(spRoad->fnGetRouteEnd(0), 5);
    EXPECT_THROW(spRoad->fnGetRouteEnd(1), std::out_of_range);
    EXPECT_THROW(spRoad->fnGetSectionBuilder(1), std::out_of_range);
    // Creating again without freeing first is reported, and the road then holds new, empty data:
    // the section added above is gone.
    EXPECT_EQ(s_fn_uiReports([&] { spRoad->fnCreateBuildData(); }), 1u) << "memory leak";
    EXPECT_EQ(spRoad->fnGetNbSections(), 0u);
    spRoad->fnFreeBuildData();
    EXPECT_EQ(spRoad->m_pkRoadTemp, nullptr);

    // The generator is a static member, so it outlives any single road. It must be destroyed
    // before it can be created again without a report, and the pointer returns to null, leaving
    // the next test a clean start.
    Road::s_fn_vCreateRandom();
    EXPECT_EQ(s_fn_uiReports([] { Road::s_fn_vCreateRandom(); }), 1u) << "unique random error";
    EXPECT_NE(Road::m_poRandom, nullptr);
    Road::s_fn_vDestroyRandom();
    EXPECT_EQ(Road::m_poRandom, nullptr);
}

TEST_F(RoadTest, NetworkContents)
{
    // In file order the roads get IDs 1 to 4; the unknown element between them uses up none. Roads
    // 1 and 3 have one node and are dropped.
    const std::string oRoads = "<road>" + fn_oPoint(0, 0) + "</road><road>" + fn_oPoint(0, 0) + fn_oPoint(500, 0) +
                               "</road><other/><road>" + fn_oPoint(700, 0) + "</road><road>" + fn_oPoint(500, 0) +
                               fn_oPoint(500, 500) + "</road>";
    StageDataPtr spStage = StageFixture::fn_spLoad(fn_oStage(10, s_oTop, oRoads));
    RoadNetwork &roNetwork = *spStage->m_poRoadNetwork;
    // Single-node roads are gone with their node.
    ASSERT_EQ(roNetwork.fnGetNbRoads(), 2u);
    // The survivors keep their IDs, so the index in the network and the road ID differ: index 0 is
    // road 2, index 1 is road 4.
    EXPECT_EQ(roNetwork.fnGetRoad(0)->m_ID, 2u);
    EXPECT_EQ(roNetwork.fnGetRoad(1)->m_ID, 4u);
    EXPECT_EQ(RoadNode::s_fn_roGetIDManager().fnGetMap().size(), 4u);
    EXPECT_EQ(s_fn_uiReports([&] { EXPECT_EQ(roNetwork.fnGetRoad(2), nullptr); }), 1u);
    // Both roads have a node at (500, 0). Without an exclusion the earlier road's node is found;
    // passing that road as the second argument skips it and gives the partner, which is what a
    // search for crossings needs.
    EXPECT_EQ(roNetwork.fnFindItemAtPosition(NiPoint3(500, 0, 0), nullptr), roNetwork.fnGetRoad(0)->m_vecPoints[1]);
    EXPECT_EQ(roNetwork.fnFindItemAtPosition(NiPoint3(500, 0, 0), roNetwork.fnGetRoad(0)),
              roNetwork.fnGetRoad(1)->m_vecPoints[0]);
    // Removal goes by road ID, not by index: 2 takes away index 0. ID 99 matches nothing and
    // leaves the network as it is.
    roNetwork.fnRemoveRoad(2);
    roNetwork.fnRemoveRoad(99);
    ASSERT_EQ(roNetwork.fnGetNbRoads(), 1u);
    // A new road joins the network with ID 0, that is, not yet registered; registering it is left
    // to the caller.
    EXPECT_EQ(roNetwork.fnAddNewRoad()->m_ID, 0u);
    EXPECT_EQ(roNetwork.fnGetNbRoads(), 2u);
}

TEST_F(RoadTest, WritingThenReadingKeepsTheRoads)
{
    // The coordinates 500.5 and 0.5 are exact in binary and in six decimals, so the comparisons
    // after the round trip can ask for equality. Both roads share that point, which makes it a
    // crossing.
    const std::string oRoads =
        "<road type=\"1\">" + fn_oPoint(0, 0) + fn_oPoint(500.5f, 0.5f, "city=\"3\" city_xml=\"town.xml\" city_name=\"Ost\" city_side=\"left\"") +
        fn_oPoint(1000, 0, "building=\"2\" monument=\"4\" corner_building_left0=\"1\"") + "</road><road type=\"3\">" +
        fn_oPoint(500.5f, 0.5f) + fn_oPoint(500, 700, "city=\"2\" city_xml=\"v.xml\" city_side=\"right\"") + "</road>";
    StageDataPtr spStage = StageFixture::fn_spLoad(fn_oStage(10, fn_oPoint(0, 0) + fn_oPoint(1000, 0), oRoads));
    RoadNetwork &roNetwork = *spStage->m_poRoadNetwork;
    // A height that is not part of the file format: the copy must come back with z = 0.
    roNetwork.fnGetRoad(0)->m_vecPoints[1]->m_kPosition.z = 12.0f;

    tinyxml2::XMLDocument oDocument;
    tinyxml2::XMLElement *poRoads = oDocument.NewElement("roads");
    // NewElement only allocates the element; until it is inserted it is not part of the tree and
    // would not be printed.
    oDocument.InsertEndChild(poRoads);
    roNetwork.fnWriteXml(poRoads);
    tinyxml2::XMLPrinter oPrinter;
    oDocument.Print(&oPrinter);
    const std::string oWritten = oPrinter.CStr();
    EXPECT_NE(oWritten.find("<road ID=\"1\" type=\"1\">"), std::string::npos) << oWritten;
    EXPECT_NE(oWritten.find("x=\"500.500000\" y=\"0.500000\""), std::string::npos) << oWritten;
    // The corner building was given in the input, but it is not written, so the copy has 0 there.
    EXPECT_EQ(oWritten.find("corner_building"), std::string::npos) << oWritten;
    // The position on the route is written as "waypoint". The search covers the whole text, so a
    // city name or map containing "top" in this test's data would make it fail.
    EXPECT_EQ(oWritten.find("top"), std::string::npos) << oWritten;

    // Read back into a stage whose waypoints the writer numbered.
    StageDataPtr spCopy = StageFixture::fn_spLoad("<stage><profile><section length=\"10\" slope=\"0\"/></profile><top>" +
                                                  fn_oPoint(0, 0, "waypoint=\"1\"") + fn_oPoint(1000, 0, "waypoint=\"2\"") +
                                                  "</top>" + oWritten + "</stage>");
    RoadNetwork &roCopy = *spCopy->m_poRoadNetwork;
    ASSERT_EQ(roCopy.fnGetNbRoads(), 2u);
    for (ui32x r = 0; r < 2; ++r)
    {
        const Road &roA = *roNetwork.fnGetRoad(r);
        const Road &roB = *roCopy.fnGetRoad(r);
        // Both stages are alive and share one ID manager, so the second cannot get the same IDs
        // even if it asked for them.
        EXPECT_NE(roA.m_ID, roB.m_ID) << "road IDs are not kept";
        EXPECT_EQ(roA.fnGetRoadType(), roB.fnGetRoadType());
        ASSERT_EQ(roA.fnGetNbPoints(), roB.fnGetNbPoints());
        for (ui32x i = 0; i < roA.fnGetNbPoints(); ++i)
        {
            const RoadNode &roP = *roA.m_vecPoints[i], &roQ = *roB.m_vecPoints[i];
            EXPECT_EQ(roP.m_kPosition.x, roQ.m_kPosition.x);
            EXPECT_EQ(roP.m_kPosition.y, roQ.m_kPosition.y);
            EXPECT_EQ(roQ.m_kPosition.z, 0.0f);
            EXPECT_EQ(roP.m_iCitySize, roQ.m_iCitySize);
            EXPECT_EQ(roP.m_oCityName, roQ.m_oCityName);
            EXPECT_EQ(roP.m_iCitySide, roQ.m_iCitySide);
            EXPECT_EQ(roP.m_iBuildingKind, roQ.m_iBuildingKind);
            EXPECT_EQ(roP.m_iMonument, roQ.m_iMonument);
            EXPECT_EQ(roQ.m_a4_iCornerBuilding[0], 0);
            // Waypoint IDs differ between the two stages for the same reason; the index along the
            // route is what can be compared.
            EXPECT_EQ(fn_iFindWaypointIndex(spStage, roP.m_iWaypointID), fn_iFindWaypointIndex(spCopy, roQ.m_iWaypointID));
            const RoadNode *poPartnerP = RoadNode::s_fn_Find(roP.m_iIntersectingNode);
            const RoadNode *poPartnerQ = RoadNode::s_fn_Find(roQ.m_iIntersectingNode);
            // Either both nodes have a partner or neither has. Fatal, because the check below
            // dereferences the copy's partner once the original's is known to exist.
            ASSERT_EQ(poPartnerP == nullptr, poPartnerQ == nullptr) << r << " " << i;
            if (poPartnerP)
            {
                EXPECT_EQ(poPartnerP->m_kPosition.x, poPartnerQ->m_kPosition.x);
            }
        }
    }
    // The comparison of positions above would also pass if the copy still pointed at the original
    // stage's node, which stands at the same place. This one makes sure that the link leads to the
    // copy's own road.
    EXPECT_EQ(roCopy.fnGetRoad(0)->m_vecPoints[1]->m_iIntersectingNode, i32x(roCopy.fnGetRoad(1)->m_vecPoints[0]->m_ID));
    // Equal indices could also mean that both lookups found nothing, so one link is checked to be
    // really there.
    EXPECT_NE(roCopy.fnGetRoad(0)->m_vecPoints[2]->m_iWaypointID, 0);
}

TEST_F(RoadTest, LoadingSavingAndReloadingAStageGivesAnEqualNetwork)
{
    Test_CTempFolder oFolder;
    const std::string oRoads = "<road type=\"0\">" + fn_oPoint(0, 0) + fn_oPoint(500, 0) + fn_oPoint(1000, 0) +
                               "</road><road type=\"2\">" + fn_oPoint(500, -400) + fn_oPoint(500, 0) +
                               fn_oPoint(500, 400, "city=\"2\" city_xml=\"v.xml\"") + "</road>";
    // The second road crosses the first at the middle waypoint, so the saved file holds a crossing
    // and a waypoint link on one node.
    StageDataPtr spStage =
        StageFixture::fn_spLoad(fn_oStage(10, fn_oPoint(0, 0) + fn_oPoint(500, 0) + fn_oPoint(1000, 0), oRoads));
    const std::string oFirst = oFolder.m_fn_oPath("first.xml"), oSecond = oFolder.m_fn_oPath("second.xml");
    spStage->fnSaveXml(oFirst.c_str());
    // The first stage stays alive meanwhile, so the reloaded one gets other IDs and the two files
    // cannot be compared as they are.
    StageDataPtr spReloaded = new StageData();
    ASSERT_EQ(LoadStageXml(spReloaded, oFirst.c_str()), 0);
    spReloaded->fnSaveXml(oSecond.c_str());
    // The IDs of the second file are those the reload gave; everything else is equal.
    auto WithoutIDs = [](std::string _oText) {
        // The space in front of the names makes the match begin at an attribute's start. The key
        // itself stays in the text, so the next search must begin one character further on or the
        // loop would find the same place forever.
        for (const char *szKey : {" ID=\"", " waypoint=\"", " intersect_road=\""})
            for (size_t uiAt = _oText.find(szKey); uiAt != std::string::npos; uiAt = _oText.find(szKey, uiAt + 1))
            {
                // Empties the value and keeps the attribute: ID="12" becomes ID="". An attribute
                // that is present in one file and absent in the other therefore still shows as a
                // difference.
                const size_t uiValue = uiAt + strlen(szKey);
                _oText.erase(uiValue, _oText.find('"', uiValue) - uiValue);
            }
        return _oText;
    };
    const std::string oText1 = Test_CTempFolder::s_fn_oReadFile(oFirst);
    const std::string oText2 = Test_CTempFolder::s_fn_oReadFile(oSecond);
    // Guards the comparison below, which would also succeed if both files had lost the crossing.
    EXPECT_NE(oText1.find("intersect_road"), std::string::npos) << oText1;
    EXPECT_EQ(WithoutIDs(oText1), WithoutIDs(oText2));
    ASSERT_EQ(spReloaded->m_poRoadNetwork->fnGetNbRoads(), 2u);
    for (ui32x r = 0; r < 2; ++r)
        EXPECT_EQ(fn_vecXY(spStage->m_poRoadNetwork->fnGetRoad(r)), fn_vecXY(spReloaded->m_poRoadNetwork->fnGetRoad(r)));
}
