// The road geometry build on small stages read from text, with the fixture banks: sectioning,
// centre lines, end lengths, corner codes, intersection objects, route lists and arms, the
// scene nodes per group, and the town sections' rows, streets, corners and borders.
#include "stagebuilder/tests/RoadBuildFixture.h"
#include "stagebuilder/tests/RoadFixture.h"
#include "engine/main/NiCloningProcess.h"
#include <cmath>

using namespace RoadBuildFixture;
using RoadFixture::fn_oPoint;

namespace
{
// Tests build one road of a stage read from text and then look at its section builders, its
// intersections and the nodes and borders left in m_oSite. Roads are numbered from 1 in the order
// of the text, while Get takes an index from 0, so index 2 is road 3. The static helper Road hides
// the class of that name in here, which is why the tests write ::Road.
class RoadGeometryTest : public testing::Test
{
protected:
    // The tests find and count cloned blocs by name, so clones must carry the names of their
    // templates. The copy type is a global setting of the engine, hence the reset in TearDown.
    void SetUp() override { NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_EXACT); }
    void TearDown() override { NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_NONE); }

    // A stage of the given waypoints and roads (10 km of flat profile).
    static StageDataPtr Stage(const std::string &_roTop, const std::string &_roRoads, const std::string &_roProfile = "")
    {
        // _roProfile goes in ahead of the section, inside the profile element; the circuit test
        // uses it to add its circuit element.
        return StageFixture::fn_spLoad("<stage><profile>" + _roProfile +
                                       "<section length=\"10\" slope=\"0\"/></profile><top>" + _roTop + "</top><roads>" +
                                       _roRoads + "</roads></stage>");
    }
    static std::string Road(const std::vector<std::string> &_rvecPoints, i32x _iType = 0)
    {
        std::string oText = "<road type=\"" + std::to_string(_iType) + "\">";
        for (const std::string &roPoint : _rvecPoints)
            oText += roPoint;
        return oText + "</road>";
    }
    // Roads far away that only take up road IDs.
    static std::string Fillers(i32x _iCount)
    {
        // Within one call the roads lie 1000 apart in y at x 5000 to 5100, far from the roads
        // under test. A second call starts at y 0 again, over the roads of the first.
        std::string oText;
        for (i32x i = 0; i < _iCount; ++i)
            oText += Road({fn_oPoint(5000, 1000.0f * f32x(i)), fn_oPoint(5100, 1000.0f * f32x(i))});
        return oText;
    }
    ::Road *Get(StageData *_poStage, ui32x _uiIndex) { return _poStage->m_poRoadNetwork->fnGetRoad(_uiIndex); }

    CSwitches m_oSwitches;
    CBanks m_oBanks;
    CSite m_oSite;
    // Members are initialised in the order of their declaration, so this one must stay below
    // m_oSite, from which it takes its value.
    NiNodePtr m_spRoot = m_oSite.m_spRoot;
    BlocManager *Blocs() { return m_oBanks.m_poBlocs.get(); }
};

// Drops z and rounds to a thousandth, so that computed points can be compared exactly with whole
// numbers in one expectation.
std::vector<std::pair<f32x, f32x>> fn_vecXY(const std::vector<NiPoint3> &_rvecPoints)
{
    std::vector<std::pair<f32x, f32x>> vecXY;
    for (const NiPoint3 &rkPoint : _rvecPoints)
        vecXY.push_back({std::round(rkPoint.x * 1000.0f) / 1000.0f, std::round(rkPoint.y * 1000.0f) / 1000.0f});
    return vecXY;
}
} // namespace

TEST_F(RoadGeometryTest, ATwoNodeRoadIsOneSectionWithAFourPointCentreLine)
{
    // The route runs at y 500 to 900 and never touches the road, so the section is off the route
    // and both its waypoint IDs stay 0.
    StageDataPtr spStage = Stage(fn_oPoint(0, 500) + fn_oPoint(0, 900), Road({fn_oPoint(0, 0), fn_oPoint(100, 0)}));
    ::Road *poRoad = Get(spStage, 0);
    poRoad->fnBuildGeometry(spStage, Blocs(), m_spRoot);
    ASSERT_EQ(poRoad->fnGetNbSections(), 1u);
    RoadBuilder *poBuilder = poRoad->fnGetSectionBuilder(0);
    // A 100 m segment: 0.25 x 100 is capped at 20.
    EXPECT_EQ(fn_vecXY(poBuilder->m_vecPlanPoints),
              (std::vector<std::pair<f32x, f32x>>{{0, 0}, {20, 0}, {80, 0}, {100, 0}}));
    EXPECT_EQ(poBuilder->m_iRoadType, 0);
    EXPECT_STREQ(poBuilder->m_oMarkingName.c_str(), poRoad->fnGetMarkingName(false));
    EXPECT_FALSE(poBuilder->m_bOnRoute);
    EXPECT_EQ(poRoad->fnGetRouteStart(0), 0);
    EXPECT_EQ(poRoad->fnGetRouteEnd(0), 0);
    EXPECT_TRUE(poRoad->fnGetBuildIntersections().empty());
    // The node name holds the road ID, counted from 1, and the section index, counted from 0.
    EXPECT_EQ(fn_mapChildren(m_oSite.m_a8_spGroups[0]), (std::map<std::string, i32x>{{"road1:0", 1}}));
    EXPECT_EQ(m_oSite.m_vecBorders.size(), 2u) << "countryside borders on both sides";
    // poBuilder belongs to this build, so the data is freed after the last look at it.
    poRoad->fnFreeBuildData();
}

TEST_F(RoadGeometryTest, AShortSegmentBetweenIntersectionsReportsItsLength)
{
    for (f32x fLength : {30.0f, 100.0f})
    {
        RoadFixture::CLogCapture oLog;
        // A through road crosses at each end of road 1, so both ends have to keep clear of an
        // intersection.
        const std::string oRoads = Road({fn_oPoint(0, 0), fn_oPoint(fLength, 0)}) +
                                   Road({fn_oPoint(0, -100), fn_oPoint(0, 0), fn_oPoint(0, 100)}) +
                                   Road({fn_oPoint(fLength, -100), fn_oPoint(fLength, 0), fn_oPoint(fLength, 100)});
        StageDataPtr spStage = Stage(fn_oPoint(0, 500) + fn_oPoint(0, 900), oRoads);
        ::Road *poRoad = Get(spStage, 0);
        // Without the crossing recorded on the first node the lengths below would be those of a
        // free road and the test would prove nothing.
        ASSERT_NE(poRoad->m_vecPoints[0]->m_iIntersectingNode, 0);
        poRoad->fnBuildGeometry(spStage, Blocs(), m_spRoot);
        EXPECT_EQ(oLog.Has("problem with road length"), fLength == 30.0f) << oLog.m_oText;
        // The centre line keeps 20 clear at each end; a transition of min(0.25 x (L - 40), 20).
        const f32x fTransition = std::min(0.25f * std::max(fLength - 40.0f, 0.0f), 20.0f);
        // For length 100, 60 remain between the clear ends, the transition is 15 and the points
        // run from 20 over 35 to 80. For length 30 the remainder is negative and is clamped to 0,
        // so the second point falls on the first at 20 while the last lies at 10, before it; that
        // is the case that gets reported.
        const std::vector<NiPoint3> &rvecPlan = poRoad->fnGetSectionBuilder(0)->m_vecPlanPoints;
        ASSERT_EQ(rvecPlan.size(), 4u);
        EXPECT_NEAR(rvecPlan[0].x, 20.0f, 1e-4f);
        EXPECT_NEAR(rvecPlan[1].x, 20.0f + fTransition, 1e-4f) << fLength;
        EXPECT_NEAR(rvecPlan[3].x, fLength - 20.0f, 1e-4f);
        poRoad->fnFreeBuildData();
    }
}

TEST_F(RoadGeometryTest, CornerCodesByAngleAndRivers)
{
    RoadPtr spThis = new ::Road(), spOther = new ::Road();
    struct SCase
    {
        i32x m_iThisType, m_iOtherType;
        NiPoint3 m_kOther;
        i32x m_iLeft, m_iRight;
    };
    const f32x c = 0.70710677f;
    // With this road along +x, a crossing near a right angle gives (2, 2). Otherwise the pair is
    // (1, 3) when the dot and cross products of the two directions have the same sign, and (3, 1)
    // when they differ. Type 5 or 6 on either road gives (2, 2) at 45 degrees too. The last two
    // rows close in on the limit: a dot product of 0.34 still counts as a right angle, 0.36 no
    // longer does.
    const SCase a_oCases[] = {
        {0, 0, NiPoint3(0, 1, 0), 2, 2},   {0, 0, NiPoint3(0, -1, 0), 2, 2},  {0, 0, NiPoint3(c, c, 0), 1, 3},
        {0, 0, NiPoint3(-c, c, 0), 3, 1},  {0, 0, NiPoint3(-c, -c, 0), 1, 3}, {0, 5, NiPoint3(c, c, 0), 2, 2},
        {6, 1, NiPoint3(-c, c, 0), 2, 2},  {0, 0, NiPoint3(0.34f, 0.94f, 0), 2, 2},
        {0, 0, NiPoint3(0.36f, 0.93f, 0), 1, 3}};
    for (const SCase &roCase : a_oCases)
    {
        spThis->m_iRoadType = roCase.m_iThisType;
        spOther->m_iRoadType = roCase.m_iOtherType;
        // Neither value is a valid code, so a call that leaves one of them unset fails.
        i32x iLeft = -1, iRight = -1;
        spThis->fnGetCornerCodes(spOther, NiPoint3(1, 0, 0), roCase.m_kOther, iLeft, iRight);
        EXPECT_EQ(iLeft, roCase.m_iLeft) << roCase.m_kOther.x << "," << roCase.m_kOther.y << " " << roCase.m_iOtherType;
        EXPECT_EQ(iRight, roCase.m_iRight);
    }
    // Corner directions: at 90 degrees the final left edge is t turned back plus o.
    NiPoint3 kLeft, kOpposite, kRotated;
    ::Road::fnGetCornerDirections(f32x(M_PI) / 2.0f, NiPoint3(1, 0, 0), NiPoint3(0, 1, 0), kLeft, kOpposite, kRotated);
    // The left edge (0, 1) turned back by 90 degrees is (1, 0), the direction of the road itself.
    EXPECT_NEAR(kLeft.x, 0.0f, 1e-6f);
    EXPECT_NEAR(kLeft.y, 1.0f, 1e-6f);
    EXPECT_NEAR(kOpposite.y, -1.0f, 1e-6f);
    EXPECT_NEAR(kRotated.x, 1.0f, 1e-6f) << "turned back, the edge runs along the road";
    EXPECT_NEAR(kRotated.y, 0.0f, 1e-6f);
    // A 45 degree corner whose other road leaves backwards: o is reversed first.
    ::Road::fnGetCornerDirections(f32x(M_PI) / 4.0f, NiPoint3(1, 0, 0), NiPoint3(-c, -c, 0), kLeft, kOpposite, kRotated);
    // (-c, -c) reversed is (c, c), and turning that back by 45 degrees gives (1, 0) again.
    EXPECT_NEAR(kLeft.x, c, 1e-6f);
    EXPECT_NEAR(kLeft.y, c, 1e-6f);
    EXPECT_NEAR(kRotated.x, 1.0f, 1e-6f);
}

TEST_F(RoadGeometryTest, SectionsEndAtKindsMonumentsCrossingsAndACircuitsStart)
{
    struct SNode
    {
        // The three things that can end a section at a node: a change of building kind, a
        // monument, or a crossing. Zero means none of it.
        i32x m_iKind, m_iMonument, m_iCrossing;
    };
    struct SCase
    {
        std::vector<SNode> m_vecNodes;
        std::vector<ui32x> m_vecEnds; // section ends from node 0
    };
    // Sections share their end nodes: {1, 2, 3} means 0 to 1, 1 to 2 and 2 to 3. In the fourth row
    // the town reaches as far as node 2, the last one of its kind, and the stretch from there to
    // the open node is a section of its own. In the last row the crossing splits a town whose kind
    // does not change.
    const SCase a_oCases[] = {
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {2}},
        {{{0, 0, 0}, {0, 0, 9}, {0, 0, 0}}, {1, 2}},
        {{{0, 0, 0}, {3, 0, 0}, {3, 0, 0}, {0, 0, 0}}, {1, 2, 3}},  // into a town, town, out of it
        {{{3, 0, 0}, {3, 0, 0}, {3, 0, 0}, {0, 0, 0}}, {2, 3}},     // a town stops before the change
        {{{0, 1, 0}, {0, 1, 0}, {0, 0, 0}}, {1, 2}},                 // a monument pair
        {{{0, 0, 0}, {0, 2, 0}, {0, 2, 0}, {0, 0, 0}}, {1, 2, 3}},
        {{{4, 0, 0}, {4, 0, 9}, {4, 0, 0}}, {1, 2}},
    };
    for (const SCase &roCase : a_oCases)
    {
        // The road is put together by hand, without a stage, so the nodes carry just the three
        // values of the row and the rule about a circuit's start plays no part.
        RoadPtr spRoad = new ::Road();
        for (const SNode &roNode : roCase.m_vecNodes)
        {
            RoadNodePtr spNode = new RoadNode();
            spNode->m_iBuildingKind = roNode.m_iKind;
            spNode->m_iMonumentIndex = roNode.m_iMonument;
            spNode->m_iIntersectingNode = roNode.m_iCrossing;
            spRoad->m_vecPoints.push_back(spNode);
        }
        std::vector<ui32x> vecEnds;
        // Every section starts where the one before it ended, until the last node is reached. The
        // loop relies on fnGetSectionEnd returning an index beyond its start; otherwise it would
        // not finish.
        for (ui32x f = 0; f + 1 < spRoad->m_vecPoints.size(); f = vecEnds.back())
            vecEnds.push_back(spRoad->fnGetSectionEnd(nullptr, f));
        EXPECT_EQ(vecEnds, roCase.m_vecEnds) << roCase.m_vecNodes.size();
    }

    // On a circuit a section starts at the route's first waypoint.
    const std::string oTop = fn_oPoint(0, 0) + fn_oPoint(500, 0) + fn_oPoint(500, 500);
    // Node 1 lies on the first waypoint, (0, 0). It has no crossing, monument or building, so
    // nothing but the circuit rule can end a section there.
    const std::string oRoads = Road({fn_oPoint(-200, 0), fn_oPoint(0, 0), fn_oPoint(500, 0)});
    StageDataPtr spCircuit = Stage(oTop, oRoads, "<circuit loop=\"2\"/>");
    ASSERT_TRUE(spCircuit->fnIsCircuit());
    EXPECT_EQ(Get(spCircuit, 0)->fnGetSectionEnd(spCircuit, 0), 1u);
    // The same route and road without the circuit element: the section runs through to node 2.
    StageDataPtr spLine = Stage(oTop, oRoads);
    EXPECT_EQ(Get(spLine, 0)->fnGetSectionEnd(spLine, 0), 2u);
}

TEST_F(RoadGeometryTest, TheCrossingRoadMakesTheIntersectionOfItsFirstSection)
{
    // Road 1 runs along the route through an X with road 2, which starts at a T on road 1.
    const std::string oTop = fn_oPoint(-100, 0) + fn_oPoint(0, 0) + fn_oPoint(100, 0);
    const std::string oRoads = Road({fn_oPoint(-100, 0), fn_oPoint(0, 0), fn_oPoint(100, 0)}) +
                               Road({fn_oPoint(0, 0), fn_oPoint(0, 100)}, 2);
    StageDataPtr spStage = Stage(oTop, oRoads);
    ::Road *poMain = Get(spStage, 0), *poSide = Get(spStage, 1);
    // The side road is built first to show that it makes no intersection of its own, although it
    // starts at the crossing. The order also decides where the border nodes end up in group 6.
    poSide->fnBuildGeometry(spStage, Blocs(), m_spRoot);
    EXPECT_TRUE(poSide->fnGetBuildIntersections().empty()) << "its first section";
    poMain->fnBuildGeometry(spStage, Blocs(), m_spRoot);
    ASSERT_EQ(poMain->fnGetNbSections(), 2u);
    ASSERT_EQ(poMain->fnGetBuildIntersections().size(), 1u);
    const Intersection &roCross = *poMain->fnGetBuildIntersections()[0];
    // Seen from road 1, which runs on through the crossing, the T is a major one. Index 0 of the
    // paired fields is the road being built, index 1 the road it meets.
    EXPECT_EQ(roCross.m_eType, CStageConstant_EIntersection_T_Major);
    EXPECT_EQ(roCross.m_a2_iRoadType[0], 0);
    EXPECT_EQ(roCross.m_a2_iRoadType[1], 2);
    EXPECT_EQ(roCross.m_a2_iNodeID[0], i32x(poMain->m_vecPoints[1]->m_ID));
    EXPECT_EQ(roCross.m_a2_iNodeID[1], i32x(poSide->m_vecPoints[0]->m_ID));
    // t = x, o = y: cross > 0, dot 0: codes (2, 2); the side road joins on the left only.
    EXPECT_EQ(roCross.m_iDirectionCode, 1) << "code 2, joined";
    // Group 6 holds border2:0 from the side road, then border1:0 and border1:1 from road 1, so the
    // node after the crossing is at index 2.
    EXPECT_EQ(roCross.m_pkBorderNode, m_oSite.m_a8_spGroups[6]->GetAt(2)) << "border1:1";
    // The route runs through along road 1: both of its own arms.
    EXPECT_EQ((std::vector<i32x>(roCross.m_a4_ucRouteArms, roCross.m_a4_ucRouteArms + 4)),
              (std::vector<i32x>{1, 0, 1, 0}));
    // The crossing lies on the route's second waypoint, index 1.
    EXPECT_NEAR(roCross.m_fRouteDistance, spStage->fnGetDistanceToWaypoint(1), 1e-3f);
    // Route lists: both sections follow the route.
    const i32x a_iWaypoint[3] = {i32x(spStage->m_vecWaypoints[0]->m_ID), i32x(spStage->m_vecWaypoints[1]->m_ID),
                                 i32x(spStage->m_vecWaypoints[2]->m_ID)};
    // The two sections share the middle waypoint: it ends the first and starts the second.
    EXPECT_EQ(poMain->fnGetRouteStart(0), a_iWaypoint[0]);
    EXPECT_EQ(poMain->fnGetRouteEnd(0), a_iWaypoint[1]);
    EXPECT_EQ(poMain->fnGetRouteStart(1), a_iWaypoint[1]);
    EXPECT_EQ(poMain->fnGetRouteEnd(1), a_iWaypoint[2]);
    // The side road touches the route at its first node, but one shared point does not put its
    // section on the route.
    EXPECT_EQ(poSide->fnGetRouteStart(0), 0);
    EXPECT_TRUE(poMain->fnGetSectionBuilder(0)->m_bOnRoute);
    // The points of road 1 follow the route's direction of travel, from x -100 to 100.
    EXPECT_FALSE(poMain->fnGetSectionBuilder(0)->m_bReversed);
    poMain->fnFreeBuildData();
    poSide->fnFreeBuildData();
}

TEST_F(RoadGeometryTest, RouteArmsOfCrossingsOffTheRoute)
{
    // Road 1 meets the route only at the crossing; the route turns from road 2 into road 1.
    struct SCase
    {
        // m_iType is the intersection type and goes to m_eType; it is not a road type.
        i32x m_iType, m_iDirection;
        std::vector<i32x> m_vecArms;
    };
    const std::string oTop = fn_oPoint(0, -100) + fn_oPoint(0, 0) + fn_oPoint(100, 0);
    const std::string oRoads = Road({fn_oPoint(-100, 0), fn_oPoint(0, 0), fn_oPoint(100, 0)}) +
                               Road({fn_oPoint(0, -100), fn_oPoint(0, 0), fn_oPoint(0, 100)});
    StageDataPtr spStage = Stage(oTop, oRoads);
    ::Road *poRoad = Get(spStage, 0);
    // The route is the same in all rows: in from (0, -100) and out to (100, 0). Two arms are
    // marked in each row, and arm 0 is one of them. The other is arm 1 or arm 3 depending on type
    // and direction code; with type 1, direction 0 gives arm 1 and direction 5 gives arm 3.
    const SCase a_oCases[] = {{1, 0, {1, 1, 0, 0}}, {2, 2, {1, 1, 0, 0}}, {1, 5, {1, 0, 0, 1}}, {0, 0, {1, 0, 0, 1}}};
    for (const SCase &roCase : a_oCases)
    {
        // The intersection is filled by hand with type, direction code and position, so the
        // marking is tested without a build.
        IntersectionPtr spCross = new Intersection();
        spCross->m_eType = roCase.m_iType;
        spCross->m_iDirectionCode = roCase.m_iDirection;
        spCross->m_kPosition = NiPoint3(0, 0, 0);
        poRoad->fnMarkRouteArms(spStage, spCross, 1);
        EXPECT_EQ((std::vector<i32x>(spCross->m_a4_ucRouteArms, spCross->m_a4_ucRouteArms + 4)), roCase.m_vecArms)
            << roCase.m_iType << " " << roCase.m_iDirection;
    }
}

// The function is static and needs neither stage nor banks, so the test does without the fixture
// class.
TEST(RoadGeometryCodes, DirectionCodesByLeftCornerCodeAndJoinedSide)
{
    struct SCase
    {
        i32x m_iCode;
        bool m_bJoined;
        i32x m_iDirection;
        const char *m_szName;
    };
    // On the joined side the codes 2, 1 and 3 give 1, 2 and 0; on the other side 4 is added, so
    // code 2 gives 5. Code 0 is treated like 3. Direction 3 does not come out of any row.
    const SCase a_oCases[] = {{2, true, 1, "W"},  {2, false, 5, "E"}, {1, true, 2, "NW"}, {1, false, 6, "SE"},
                              {3, true, 0, "SW"}, {3, false, 4, "NE"}, {0, true, 0, "SW"}, {0, false, 4, "NE"}};
    for (const SCase &roCase : a_oCases)
    {
        const i32x iDirection = ::Road::s_fn_iDirectionCode(roCase.m_iCode, roCase.m_bJoined);
        EXPECT_EQ(iDirection, roCase.m_iDirection) << roCase.m_iCode << roCase.m_bJoined;
        EXPECT_STREQ(CStageConstant::m_a7_szDirection[iDirection], roCase.m_szName);
    }
}

TEST_F(RoadGeometryTest, MarkingNamesByRoadTypeAndID)
{
    struct SCase
    {
        i32x m_iType;
        bool m_bTown;
        const char *m_a3_szName[3];
    };
    // The remainder of the road ID by 3 picks the column: IDs 3, 4 and 5 take columns 0, 1 and 2.
    // A type 0 road in a town uses the names of a type 1 road outside one. Type 4 has no marking,
    // and EXPECT_STREQ accepts two null pointers as equal.
    const SCase a_oCases[] = {
        {0, true, {"N_marquage10_d", "N_marquage06_d", "N_marquage18_d"}},
        {0, false, {"N_marquage01_d", "N_marquage19_d", "N_marquage03_d"}},
        {1, false, {"N_marquage10_d", "N_marquage06_d", "N_marquage18_d"}},
        {2, true, {"N_marquage06_d", "N_marquage12_d", "N_marquage16_d"}},
        {3, false, {"N_marquage06_d", "N_marquage12_d", "N_marquage14_d"}},
        {4, false, {nullptr, nullptr, nullptr}}};
    for (const SCase &roCase : a_oCases)
        for (i32x iID = 3; iID < 6; ++iID)
        {
            RoadPtr spRoad = new ::Road();
            spRoad->fnRegister(iID);
            spRoad->m_iRoadType = roCase.m_iType;
            const char *szExpected = roCase.m_a3_szName[iID % 3];
            const char *szName = spRoad->fnGetMarkingName(roCase.m_bTown);
            EXPECT_STREQ(szName, szExpected) << roCase.m_iType << " " << iID;
        }
}

TEST_F(RoadGeometryTest, SceneNodesAreNamedPerSectionInTheirEnabledGroups)
{
    const std::string oRoads = Road({fn_oPoint(-100, 0), fn_oPoint(0, 0), fn_oPoint(100, 0)}) +
                               Road({fn_oPoint(0, -100), fn_oPoint(0, 0), fn_oPoint(0, 100)});
    for (bool bTransitions : {true, false})
    {
        // The list of nodes to optimise belongs to the stage, so a new stage per pass keeps the
        // counts of the two passes apart.
        StageDataPtr spStage = Stage(fn_oPoint(0, 500) + fn_oPoint(0, 900), oRoads);
        // The nodes of this build are expected in the groups of this local site and not in those
        // of m_oSite, so each pass starts with empty groups.
        CSite oSite;
        oSite.m_a8_bEnabled[5] = bTransitions;
        ::Road *poRoad = Get(spStage, 1);
        poRoad->fnBuildGeometry(spStage, Blocs(), m_spRoot);
        EXPECT_EQ(fn_vecChildNames(oSite.m_a8_spGroups[0]), (std::vector<std::string>{"road2:0", "road2:1"}));
        EXPECT_EQ(fn_vecChildNames(oSite.m_a8_spGroups[6]), (std::vector<std::string>{"border2:0", "border2:1"}));
        const std::vector<std::string> vecTransitions = {"landscape_transition2:0", "landscape_transition2:1"};
        EXPECT_EQ(fn_vecChildNames(oSite.m_a8_spGroups[5]), bTransitions ? vecTransitions : std::vector<std::string>());
        // One node per section in each enabled group: two sections in three groups make 6, and
        // without the transition group 4.
        EXPECT_EQ(spStage->m_vecNodeToOptimize.size(), bTransitions ? 6u : 4u);
        EXPECT_GT(NiDynamicCast<NiNode>(oSite.m_a8_spGroups[0]->GetAt(0))->GetChildCount(), 0u) << "the road blocs";
        // Counted once for the road, not once per section.
        EXPECT_EQ(oSite.m_iRoads, 1);
        poRoad->fnFreeBuildData();
    }
}

TEST_F(RoadGeometryTest, ABuildWithoutTheBorderSideOrWithTooFewNodesReports)
{
    StageDataPtr spStage = Stage(fn_oPoint(0, 500) + fn_oPoint(0, 900), Road({fn_oPoint(0, 0), fn_oPoint(100, 0)}));
    ::Road *poRoad = Get(spStage, 0);
    // Without a site the border side has nowhere to put its objects. Both messages appear, but the
    // road itself is still built with its one section.
    fn_vSetRoadBuildSite(nullptr);
    RoadFixture::CLogCapture oLog;
    poRoad->fnBuildGeometry(spStage, Blocs(), m_spRoot);
    EXPECT_TRUE(oLog.Has("Attempt to access an uninitialized Border object container."));
    EXPECT_TRUE(oLog.Has("Attempt to access an uninitialized Border object builder road network."));
    EXPECT_EQ(poRoad->fnGetNbSections(), 1u);
    poRoad->fnFreeBuildData();

    // A road with a single node has no segment to build. Either of the two outcomes below counts
    // as having no section.
    RoadPtr spShort = new ::Road();
    spShort->m_vecPoints.push_back(new RoadNode());
    spShort->fnBuildGeometry(spStage, Blocs(), m_spRoot);
    EXPECT_TRUE(spShort->m_pkRoadTemp == nullptr || spShort->fnGetNbSections() == 0);
    // Puts the fixture's site back before the test ends, so that the null set above does not
    // outlast it.
    fn_vSetRoadBuildSite(&m_oSite);
}

// ---- town sections ----

TEST_F(RoadGeometryTest, ATownWithoutIntersectionsHasRowsAndStreetsOverTheWholeSection)
{
    StageDataPtr spStage = Stage(fn_oPoint(0, 500) + fn_oPoint(0, 900),
                                 Road({fn_oPoint(0, 0, "building=\"4\""), fn_oPoint(100, 0, "building=\"4\"")}));
    ::Road *poRoad = Get(spStage, 0);
    poRoad->fnBuildGeometry(spStage, Blocs(), m_spRoot);
    // Buildings of kind 4 go to group 1 and the streets to group 3; the village tests find the
    // buildings of kind 2 in group 2.
    NiNode *pkStreets = NiDynamicCast<NiNode>(m_oSite.m_a8_spGroups[3]->GetAt(0));
    NiNode *pkBuildings = NiDynamicCast<NiNode>(m_oSite.m_a8_spGroups[1]->GetAt(0));
    ASSERT_TRUE(pkStreets && pkBuildings);
    EXPECT_STREQ(pkStreets->GetName(), "street0");
    EXPECT_STREQ(pkBuildings->GetName(), "building0");
    const f32x fLength = poRoad->fnGetSectionBuilder(0)->m_fLength;
    // Street pieces are 4 long and their count is rounded to the nearest whole number. A length of
    // 100 gives floor(25 + 0.5) = 25 pieces a side, and 50 with both sides.
    const i32x iPieces = i32x(std::floor(fLength / 4.0f + 0.5f));
    EXPECT_EQ(fn_mapChildren(pkStreets), (std::map<std::string, i32x>{{"C.street#", 2 * iPieces}}));
    EXPECT_GE(pkBuildings->GetChildCount(), 4u);
    ASSERT_EQ(m_oSite.m_vecBorders.size(), 2u);
    for (const RoadBuilder_SBorderSetup &roBorder : m_oSite.m_vecBorders)
    {
        EXPECT_EQ(roBorder.m_iEnvironmentKind, 4);
        // With no intersection at either end the borders run over the full length, so both margins
        // are 0.
        EXPECT_EQ(roBorder.m_fStartMargin, 0.0f);
        EXPECT_EQ(roBorder.m_fEndMargin, 0.0f);
        EXPECT_EQ(roBorder.m_fLateralOffset, 4.5f);
    }
    EXPECT_EQ(fn_vecChildNames(m_oSite.m_a8_spGroups[5]), std::vector<std::string>{}) << "a town on both sides";
    // A second section of the same city map finds its nodes under the scene root.
    m_spRoot->AttachChild(pkStreets);
    StageDataPtr spOther = Stage(fn_oPoint(0, 500) + fn_oPoint(0, 900),
                                 Road({fn_oPoint(0, 50, "building=\"4\""), fn_oPoint(100, 50, "building=\"4\"")}));
    Get(spOther, 0)->fnBuildGeometry(spOther, Blocs(), m_spRoot);
    // Attaching the first street node to the root took it out of this group, so 0 means that the
    // second build added no node of its own.
    EXPECT_EQ(m_oSite.m_a8_spGroups[3]->GetChildCount(), 0u) << "no second street node";
    // The second road is as long as the first and adds its pieces to the same node, which doubles
    // the count.
    EXPECT_EQ(fn_mapChildren(pkStreets)["C.street#"], 4 * iPieces);
    poRoad->fnFreeBuildData();
    Get(spOther, 0)->fnFreeBuildData();
}

TEST_F(RoadGeometryTest, OnAnXOfRoadsThreeAndSevenOnlyRoadSevenMakesTheCorners)
{
    const std::string oTown = "building=\"4\"";
    // The order of the text sets the IDs: two fillers take 1 and 2, the first town road is 3,
    // three more fillers take 4 to 6, and the second town road is 7.
    const std::string oRoads = Fillers(2) +
                               Road({fn_oPoint(-100, 0, oTown), fn_oPoint(0, 0, oTown), fn_oPoint(100, 0, oTown)}) +
                               Fillers(3) +
                               Road({fn_oPoint(0, -100, oTown), fn_oPoint(0, 0, oTown), fn_oPoint(0, 100, oTown)});
    StageDataPtr spStage = Stage(fn_oPoint(0, 500) + fn_oPoint(0, 900), oRoads);
    ::Road *poThree = Get(spStage, 2), *poSeven = Get(spStage, 6);
    ASSERT_EQ(poThree->m_ID, 3u);
    ASSERT_EQ(poSeven->m_ID, 7u);
    // Counts the children with "corner" in their name below the building and street groups, over
    // all the roads built so far. Calling it after each build therefore shows what that build
    // added.
    auto fnCorners = [this] {
        i32x iCorners = 0;
        for (NiNode *pkGroup : {m_oSite.m_a8_spGroups[1].GetRaw(), m_oSite.m_a8_spGroups[3].GetRaw()})
            for (ui32x i = 0; i < pkGroup->GetChildCount(); ++i)
                for (const auto &roEntry : fn_mapChildren(NiDynamicCast<NiNode>(pkGroup->GetAt(i))))
                    if (roEntry.first.find("corner") != std::string::npos)
                        iCorners += roEntry.second;
        return iCorners;
    };
    poThree->fnBuildGeometry(spStage, Blocs(), m_spRoot);
    EXPECT_EQ(fnCorners(), 0);
    // Flat quads come along with the corners: road 3 makes neither, road 7 has both.
    EXPECT_TRUE(poThree->fnGetSectionBuilder(0)->m_vecFlatQuads.empty());
    poSeven->fnBuildGeometry(spStage, Blocs(), m_spRoot);
    // Both sides at both ends of the crossing: four corner buildings and four corner streets.
    EXPECT_EQ(fnCorners(), 8);

    EXPECT_FALSE(poSeven->fnGetSectionBuilder(0)->m_vecFlatQuads.empty());
    poThree->fnFreeBuildData();
    poSeven->fnFreeBuildData();
}

TEST_F(RoadGeometryTest, AVillageWithoutCornerFlagsGetsBordersOnly)
{
    StageDataPtr spStage = Stage(fn_oPoint(0, 500) + fn_oPoint(0, 900),
                                 Road({fn_oPoint(0, 0, "building=\"2\""), fn_oPoint(100, 0, "building=\"2\"")}));
    ::Road *poRoad = Get(spStage, 0);
    poRoad->fnBuildGeometry(spStage, Blocs(), m_spRoot);
    // The building and street nodes are created even when there is nothing to put in them, so they
    // have to exist and be empty.
    for (i32x iGroup : {2, 3})
    {
        NiNode *pkNode = NiDynamicCast<NiNode>(m_oSite.m_a8_spGroups[iGroup]->GetAt(0));
        ASSERT_TRUE(pkNode) << iGroup;
        EXPECT_EQ(pkNode->GetChildCount(), 0u) << iGroup;
    }
    ASSERT_EQ(m_oSite.m_vecBorders.size(), 2u);
    EXPECT_EQ(m_oSite.m_vecBorders[0].m_iEnvironmentKind, 2);
    EXPECT_EQ(m_oSite.m_vecBorders[0].m_iStreet, 0);
    // Without templates for the kind, not even borders.
    m_oSite.m_bTemplates = false;
    // The site keeps the borders of the first build, so the list is emptied before the road is
    // built again. The build data is freed in between for the same reason: the second build must
    // start from nothing.
    m_oSite.m_vecBorders.clear();
    poRoad->fnFreeBuildData();
    poRoad->fnBuildGeometry(spStage, Blocs(), m_spRoot);
    EXPECT_TRUE(m_oSite.m_vecBorders.empty());
    poRoad->fnFreeBuildData();
}

TEST_F(RoadGeometryTest, ReviewDropsTheVillageCornerBuildingsButKeepsTheirStreets)
{
    // The two passes differ in one debug switch. Switches and site are created anew inside the
    // loop and are used in place of the fixture's members.
    for (bool bReview : {false, true})
    {
        CSwitches oSwitches("city='1' border='1'", bReview ? "debug_review='1'" : "");
        CSite oSite;
        // The village road crosses road 1 at an X, its crossing node flagged on both sides.
        const std::string oVillage = "building=\"2\"";
        // The flags are on the crossing node alone, one for the left side and one for the right.
        const std::string oCorner = "building=\"2\" corner_building_left1=\"1\" corner_building_right1=\"1\"";
        const std::string oRoads = Road({fn_oPoint(-100, 0), fn_oPoint(0, 0), fn_oPoint(100, 0)}) +
                                   Road({fn_oPoint(0, -100, oVillage), fn_oPoint(0, 0, oCorner), fn_oPoint(0, 100, oVillage)});
        StageDataPtr spStage = Stage(fn_oPoint(0, 500) + fn_oPoint(0, 900), oRoads);
        ::Road *poVillage = Get(spStage, 1);
        // The corner counts hold for an X, so the type of the crossing is checked before anything
        // is built.
        ASSERT_EQ(poVillage->fnGetIntersectionType(1), CStageConstant_EIntersection_X);
        poVillage->fnBuildGeometry(spStage, Blocs(), oSite.m_spRoot);
        NiNode *pkBuildings = NiDynamicCast<NiNode>(oSite.m_a8_spGroups[2]->GetAt(0));
        NiNode *pkStreets = NiDynamicCast<NiNode>(oSite.m_a8_spGroups[3]->GetAt(0));
        ASSERT_TRUE(pkBuildings && pkStreets);
        std::map<std::string, i32x> mapBuildings = fn_mapChildren(pkBuildings), mapStreets = fn_mapChildren(pkStreets);
        // One corner building per flagged side, or none with the debug switch. Looking up a name
        // that is not in the map yields 0, so an absent building compares as zero.
        EXPECT_EQ(mapBuildings["V.corner90_primaire#"], bReview ? 0 : 2);
        // The corner streets do not depend on the switch: two in both passes.
        EXPECT_EQ(mapStreets["V.corner90#"], 2) << bReview;
        // Village rows line the flagged sides of the section after the crossing.
        EXPECT_GT(mapBuildings["village_a#"] + mapBuildings["village_b#"], 0) << bReview;
        // Section 1 begins at the crossing. Its flat quads are there in both passes, so they do
        // not depend on the corner buildings.
        EXPECT_FALSE(poVillage->fnGetSectionBuilder(1)->m_vecFlatQuads.empty());
        poVillage->fnFreeBuildData();
    }
}
