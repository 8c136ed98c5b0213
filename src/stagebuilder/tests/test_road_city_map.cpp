// Tests of city maps: a city node replaced by its map's main road and waypoints, on a road that
// runs with or against the route, at a crossing where the route turns left or right or arrives
// on the other road, maps that do not load or have too few roads, the village corners, and
// side streets that are appended but not visited.
#include "RoadFixture.h"
#include "basic/Random.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/Waypoint.h"

using namespace RoadFixture;

namespace
{
typedef std::vector<std::pair<f32x, f32x>> tdXY;

// A straight small city: waypoints 100 units apart (its profile is 1 km), its main road along x
// with its middle node 10 units to the left, and one side street.
const std::string s_oTown = fn_oStage(1, fn_oPoint(-50, 0) + fn_oPoint(50, 0),
                                      "<road type=\"2\">" + fn_oPoint(-50, 0) + fn_oPoint(0, 10) + fn_oPoint(50, 0) +
                                          "</road><road type=\"3\">" + fn_oPoint(0, 10) + fn_oPoint(0, 60) + "</road>");

// A city at a crossing where the route turns onto the crossing road: main road along x, the
// crossing road leaving it at its middle towards +y, the route through both.
const std::string s_oTurn = fn_oStage(1, fn_oPoint(-50, 0) + fn_oPoint(0, 0) + fn_oPoint(0, 50),
                                      "<road>" + fn_oPoint(-50, 0) + fn_oPoint(0, 0) + fn_oPoint(50, 0) + "</road><road>" +
                                          fn_oPoint(0, 0) + fn_oPoint(0, 50) + "</road>");

// Rounded to the millimetre: the rotation onto the road leaves float noise.
tdXY fn_vecRounded(const tdXY &_rvecPoints)
{
    tdXY vecPoints;
    for (const auto &roPoint : _rvecPoints)
        vecPoints.push_back({std::round(roPoint.first * 1000.0f) / 1000.0f + 0.0f,
                             std::round(roPoint.second * 1000.0f) / 1000.0f + 0.0f});
    return vecPoints;
}

tdXY fn_vecRoute(const StageData *_poStage)
{
    tdXY vecPoints;
    for (const CWaypointPtr &rspWaypoint : _poStage->m_vecWaypoints)
        vecPoints.push_back({rspWaypoint->fnGetPosition().x, rspWaypoint->fnGetPosition().y});
    return fn_vecRounded(vecPoints);
}

tdXY fn_vecRoad(const Road *_poRoad)
{
    return fn_vecRounded(fn_vecXY(_poRoad));
}
} // namespace

TEST_F(RoadTest, ASmallCityReplacesItsNodeAlongOrAgainstTheRoute)
{
    CCityMapFolder oFolder;
    oFolder.fnWrite("Small", "town.xml", s_oTown);
    const std::string oTop = fn_oPoint(0, 0) + fn_oPoint(500, 0, "checkpoint=\"1\"") + fn_oPoint(1000, 0);
    const std::string oCity = fn_oPoint(500, 0, "city=\"3\" city_xml=\"town.xml\"");
    struct Case
    {
        std::string oRoad;
        tdXY vecRoad;
    };
    const Case a_oCases[] = {
        {fn_oPoint(0, 0) + oCity + fn_oPoint(1000, 0), {{0, 0}, {450, 0}, {500, 10}, {550, 0}, {1000, 0}}},
        // Against the route: the nodes come in reverse order, the map mirrored in x.
        {fn_oPoint(1000, 0) + oCity + fn_oPoint(0, 0), {{1000, 0}, {550, 0}, {500, -10}, {450, 0}, {0, 0}}},
    };
    for (const Case &roCase : a_oCases)
    {
        StageDataPtr spStage = StageFixture::fn_spLoad(fn_oStage(10, oTop, "<road>" + roCase.oRoad + "</road>"));
        RoadNetwork &roNetwork = *spStage->m_poRoadNetwork;
        const i32x iCityWaypoint = roNetwork.fnGetRoad(0)->m_vecPoints[1]->m_iWaypointID;
        ASSERT_NE(iCityWaypoint, 0);
        roNetwork.fnInsertCityMaps(spStage);
        EXPECT_EQ(roNetwork.m_iCityMapInstance, 1);
        const Road *poRoad = roNetwork.fnGetRoad(0);
        EXPECT_EQ(fn_vecRoad(poRoad), roCase.vecRoad);
        EXPECT_EQ(fn_vecRoute(spStage), (tdXY{{0, 0}, {450, 0}, {550, 0}, {1000, 0}}));
        EXPECT_EQ(fn_iFindWaypointIndex(spStage, iCityWaypoint), -1) << "the city node's waypoint is gone";
        EXPECT_FALSE(spStage->m_vecWaypoints[1]->fnIsCheckpoint());
        EXPECT_TRUE(spStage->m_vecWaypoints[2]->fnIsCheckpoint()) << "the last copy takes the checkpoint";
        for (ui32x i = 1; i <= 3; ++i)
        {
            EXPECT_EQ(poRoad->m_vecPoints[i]->m_iBuildingKind, 3);
            EXPECT_EQ(poRoad->m_vecPoints[i]->m_iCityMapInstance, 1);
            EXPECT_EQ(poRoad->m_vecPoints[i]->m_iRoadID, i32x(poRoad->m_ID));
        }
        // The map's nodes on its waypoints carry the copies.
        EXPECT_EQ(fn_iFindWaypointIndex(spStage, poRoad->m_vecPoints[1]->m_iWaypointID), roCase.vecRoad[1].first < 500 ? 1 : 2);
        EXPECT_EQ(poRoad->m_vecPoints[2]->m_iWaypointID, 0);
        // The side street is a new road of the highest type, after the stage's roads.
        ASSERT_EQ(roNetwork.fnGetNbRoads(), 2u);
        const Road *poStreet = roNetwork.fnGetRoad(1);
        EXPECT_EQ(poStreet->fnGetRoadType(), 3);
        EXPECT_EQ(fn_vecRoad(poStreet), (tdXY{{500, roCase.vecRoad[2].second}, {500, 6.0f * roCase.vecRoad[2].second}}));
        EXPECT_EQ(poStreet->m_vecPoints[0]->m_iBuildingKind, 3);
        EXPECT_EQ(poStreet->m_vecPoints[0]->m_iWaypointID, 0);
    }
}

TEST_F(RoadTest, ACityAtACrossingFollowsTheTurnOfTheRoute)
{
    CCityMapFolder oFolder;
    oFolder.fnWrite("CityMap_Intersect_W/Small", "cross.xml", s_oTurn);
    // The reader checks the plain folder: a crossing's map has its name there too.
    oFolder.fnWrite("Small", "cross.xml", s_oTown);
    const std::string oRoads = "<road type=\"0\">" + fn_oPoint(0, 0) + fn_oPoint(500, 0, "city=\"3\" city_xml=\"cross.xml\"") +
                               fn_oPoint(1000, 0) + "</road><road type=\"1\">" + fn_oPoint(500, 0) + fn_oPoint(500, 500) +
                               fn_oPoint(500, -500) + "</road>";
    struct Case
    {
        f32x fTurnY;  // where the route goes after the crossing
        f32x fCrossY; // where the map's crossing road ends up
    };
    // A left turn keeps the map; a right turn (cross product negative) mirrors it in y.
    for (const Case &roCase : {Case{500, 50}, Case{-500, -50}})
    {
        const std::string oTop = fn_oPoint(0, 0) + fn_oPoint(500, 0) + fn_oPoint(500, roCase.fTurnY);
        StageDataPtr spStage = StageFixture::fn_spLoad(fn_oStage(10, oTop, oRoads));
        RoadNetwork &roNetwork = *spStage->m_poRoadNetwork;
        roNetwork.fnInsertCityMaps(spStage);
        EXPECT_EQ(roNetwork.m_iCityMapInstance, 1);
        EXPECT_EQ(fn_vecRoad(roNetwork.fnGetRoad(0)), (tdXY{{0, 0}, {450, 0}, {500, 0}, {550, 0}, {1000, 0}}));
        EXPECT_EQ(fn_vecRoad(roNetwork.fnGetRoad(1)), (tdXY{{500, 0}, {500, roCase.fCrossY}, {500, 500}, {500, -500}}));
        EXPECT_EQ(fn_vecRoute(spStage), (tdXY{{0, 0}, {450, 0}, {500, 0}, {500, roCase.fCrossY}, {500, roCase.fTurnY}}));
        // The copied crossing still links the two roads.
        const RoadNode &roMain = *roNetwork.fnGetRoad(0)->m_vecPoints[2];
        const RoadNode &roCross = *roNetwork.fnGetRoad(1)->m_vecPoints[0];
        EXPECT_EQ(roMain.m_iIntersectingNode, i32x(roCross.m_ID));
        EXPECT_EQ(roCross.m_iIntersectingNode, i32x(roMain.m_ID));
        EXPECT_EQ(roCross.m_iRoadID, i32x(roNetwork.fnGetRoad(1)->m_ID));
    }
}

TEST_F(RoadTest, ACrossingWhoseRouteArrivesOnTheOtherRoadIsLeftToIt)
{
    CCityMapFolder oFolder;
    oFolder.fnWrite("CityMap_Intersect_W/Small", "cross.xml", s_oTurn);
    // The reader checks the plain folder: a crossing's map has its name there too.
    oFolder.fnWrite("Small", "cross.xml", s_oTown);
    // The route comes down the second road and turns onto the first.
    const std::string oTop = fn_oPoint(500, 500) + fn_oPoint(500, 0) + fn_oPoint(1000, 0);
    const std::string oRoads = "<road type=\"0\">" + fn_oPoint(0, 0) + fn_oPoint(500, 0, "city=\"3\" city_xml=\"cross.xml\"") +
                               fn_oPoint(1000, 0) + "</road><road type=\"1\">" + fn_oPoint(500, 500) + fn_oPoint(500, 0) +
                               fn_oPoint(500, -500) + "</road>";
    StageDataPtr spStage = StageFixture::fn_spLoad(fn_oStage(10, oTop, oRoads));
    RoadNetwork &roNetwork = *spStage->m_poRoadNetwork;
    roNetwork.fnInsertCityMaps(spStage);
    EXPECT_EQ(roNetwork.m_iCityMapInstance, 1) << "only the arrival road inserts the map";
    const Road *poSecond = roNetwork.fnGetRoad(1);
    ASSERT_EQ(poSecond->fnGetNbPoints(), 5u);
    // The map's main road went into the second road, in its place.
    for (ui32x i = 1; i <= 3; ++i)
    {
        EXPECT_EQ(poSecond->m_vecPoints[i]->m_iRoadID, i32x(poSecond->m_ID)) << i;
        EXPECT_EQ(poSecond->m_vecPoints[i]->m_iBuildingKind, 3) << i;
    }
    EXPECT_EQ(roNetwork.fnGetRoad(0)->fnGetNbPoints(), 4u);
    EXPECT_EQ(spStage->fnGetNbWaypoints(), 5u);
}

TEST_F(RoadTest, CityMapsThatDoNotLoadOrHaveTooFewRoadsAreSkipped)
{
    CCityMapFolder oFolder;
    oFolder.fnWrite("Small", "broken.xml", "<stage><top>");
    oFolder.fnWrite("Small", "empty.xml", fn_oStage(1, fn_oPoint(-50, 0) + fn_oPoint(50, 0), ""));
    // A crossing needs two roads: the plain town has one road here.
    oFolder.fnWrite("CityMap_Intersect_N/Small", "one.xml",
                    fn_oStage(1, fn_oPoint(-50, 0) + fn_oPoint(50, 0), "<road>" + fn_oPoint(-50, 0) + fn_oPoint(50, 0) + "</road>"));
    const std::string oTop = fn_oPoint(0, 0) + fn_oPoint(500, 0) + fn_oPoint(1000, 0);
    for (const char *szFile : {"broken.xml", "empty.xml", "missing.xml", "one.xml"})
    {
        oFolder.fnWrite("Small", "one.xml", s_oTown);
        std::string oRoads = "<road>" + fn_oPoint(0, 0) + fn_oPoint(500, 0, "city=\"3\"") + fn_oPoint(1000, 0) + "</road>";
        if (std::string(szFile) == "one.xml")
            oRoads += "<road>" + fn_oPoint(500, -300) + fn_oPoint(500, 0) + fn_oPoint(500, 300) + "</road>";
        StageDataPtr spStage = StageFixture::fn_spLoad(fn_oStage(10, oTop, oRoads));
        // Pinned after the load: the reader's own random choice is not the case here.
        RoadNode &roCity = *spStage->m_poRoadNetwork->fnGetRoad(0)->m_vecPoints[1];
        roCity.m_oCityMap = szFile;
        spStage->m_poRoadNetwork->fnInsertCityMaps(spStage);
        EXPECT_EQ(spStage->m_poRoadNetwork->m_iCityMapInstance, 1) << szFile;
        EXPECT_EQ(fn_vecRoad(spStage->m_poRoadNetwork->fnGetRoad(0)), (tdXY{{0, 0}, {500, 0}, {1000, 0}})) << szFile;
        EXPECT_EQ(spStage->fnGetNbWaypoints(), 3u) << szFile;
    }
}

TEST_F(RoadTest, SideStreetsAreAppendedButNotVisited)
{
    CCityMapFolder oFolder;
    // The side street of this map carries a city of its own.
    oFolder.fnWrite("Small", "nested.xml",
                    fn_oStage(1, fn_oPoint(-50, 0) + fn_oPoint(50, 0),
                              "<road>" + fn_oPoint(-50, 0) + fn_oPoint(50, 0) + "</road><road>" + fn_oPoint(0, 100) +
                                  fn_oPoint(0, 200, "city=\"3\" city_xml=\"nested.xml\"") + "</road>"));
    const std::string oTop = fn_oPoint(0, 0) + fn_oPoint(500, 0) + fn_oPoint(1000, 0);
    StageDataPtr spStage = StageFixture::fn_spLoad(
        fn_oStage(10, oTop, "<road>" + fn_oPoint(0, 0) + fn_oPoint(500, 0, "city=\"3\" city_xml=\"nested.xml\"") +
                                fn_oPoint(1000, 0) + "</road>"));
    spStage->m_poRoadNetwork->fnInsertCityMaps(spStage);
    EXPECT_EQ(spStage->m_poRoadNetwork->m_iCityMapInstance, 1);
    ASSERT_EQ(spStage->m_poRoadNetwork->fnGetNbRoads(), 2u);
    EXPECT_EQ(spStage->m_poRoadNetwork->fnGetRoad(1)->m_vecPoints[1]->m_iCitySize, 3);
}

namespace
{
// A village map at a crossing: the crossing road starts on the main road's middle node, so the
// main road is joined there on its left only.
const std::string s_oVillage = fn_oStage(1, fn_oPoint(-50, 0) + fn_oPoint(50, 0),
                                         "<road>" + fn_oPoint(-50, 0) + fn_oPoint(0, 0) + fn_oPoint(50, 0) + "</road><road>" +
                                             fn_oPoint(0, 0) + fn_oPoint(0, 50) + "</road>");
} // namespace

TEST_F(RoadTest, VillageCorners)
{
    RoadPtr spRoad = new Road();
    RoadNodePtr spNode = new RoadNode();
    spRoad->m_vecPoints.push_back(spNode);
    Road::s_fn_vCreateRandom();
    std::string oRight;
    i32x iRightCount = 0;
    for (i32x iRun = 0; iRun < 16; ++iRun)
    {
        StageDataPtr spMap = StageFixture::fn_spLoad(s_oVillage);
        spRoad->fnSetVillageCorners(spMap, 0, false, false);
        const RoadNode &roX0 = *spMap->m_poRoadNetwork->fnGetRoad(0)->m_vecPoints[1];
        const RoadNode &roX1 = *spMap->m_poRoadNetwork->fnGetRoad(1)->m_vecPoints[0];
        // With the route: always the left-before corner; the joined left side draws nothing.
        EXPECT_EQ(roX0.m_a4_iCornerBuilding[0], 1);
        EXPECT_EQ(roX0.m_a4_iCornerBuilding[2], 0);
        EXPECT_EQ(roX0.m_a4_iCornerBuilding[1], roX0.m_a4_iCornerBuilding[3]);
        oRight += roX0.m_a4_iCornerBuilding[1] ? '1' : '0';
        iRightCount += roX0.m_a4_iCornerBuilding[1];
        // The roads turn left (L false) and the other road runs with the route: G false, S true.
        EXPECT_EQ(roX1.m_a4_iCornerBuilding[2], 1);
        EXPECT_EQ(roX1.m_a4_iCornerBuilding[0] + roX1.m_a4_iCornerBuilding[1] + roX1.m_a4_iCornerBuilding[3], 0);
    }
    Road::s_fn_vDestroyRandom();
    // The module generator seeded with 1 gives these right corners.
    CRandomUnique oGenerator(1);
    std::string oExpected;
    for (i32x i = 0; i < 16; ++i)
        oExpected += (oGenerator.m_fn_uiRandRaw() & 1u) == 0 ? '1' : '0';
    EXPECT_EQ(oRight, oExpected);
    EXPECT_EQ(oRight, "1111110010111001");
    EXPECT_GT(iRightCount, 4);
    EXPECT_LT(iRightCount, 12);

    // Against the route: the left-after corner instead, and S false on the other road.
    Road::s_fn_vCreateRandom();
    StageDataPtr spMap = StageFixture::fn_spLoad(s_oVillage);
    spRoad->fnSetVillageCorners(spMap, 0, true, true);
    const RoadNode &roX0 = *spMap->m_poRoadNetwork->fnGetRoad(0)->m_vecPoints[1];
    const RoadNode &roX1 = *spMap->m_poRoadNetwork->fnGetRoad(1)->m_vecPoints[0];
    EXPECT_EQ(roX0.m_a4_iCornerBuilding[0], 0);
    EXPECT_EQ(roX0.m_a4_iCornerBuilding[2], 1);
    EXPECT_EQ(roX1.m_a4_iCornerBuilding[0], 1) << "G true with S false: left-before";
    Road::s_fn_vDestroyRandom();

    // A one-road village: the city side picks the corner after its first node.
    for (i32x iSide : {0, 1, 2})
    {
        StageDataPtr spOne = StageFixture::fn_spLoad(
            fn_oStage(1, fn_oPoint(-50, 0) + fn_oPoint(50, 0), "<road>" + fn_oPoint(-50, 0) + fn_oPoint(50, 0) + "</road>"));
        spNode->m_iCitySide = iSide;
        spRoad->fnSetVillageCorners(spOne, 0, false, false);
        const RoadNode &roFirst = *spOne->m_poRoadNetwork->fnGetRoad(0)->m_vecPoints[0];
        EXPECT_EQ(roFirst.m_a4_iCornerBuilding[2], iSide != 2 ? 1 : 0) << iSide;
        EXPECT_EQ(roFirst.m_a4_iCornerBuilding[3], iSide != 1 ? 1 : 0) << iSide;
    }
    // A two-road map whose roads do not cross.
    StageDataPtr spApart = StageFixture::fn_spLoad(fn_oStage(
        1, fn_oPoint(-50, 0) + fn_oPoint(50, 0),
        "<road>" + fn_oPoint(-50, 0) + fn_oPoint(50, 0) + "</road><road>" + fn_oPoint(0, 10) + fn_oPoint(0, 50) + "</road>"));
    EXPECT_EQ(s_fn_uiReports([&] { spRoad->fnSetVillageCorners(spApart, 0, false, false); }), 1u)
        << "intersection village not found";
}

TEST_F(RoadTest, CityMapListsAndPaths)
{
    CCityMapFolder oFolder;
    oFolder.fnWrite("Medium", "b.XML", "<stage/>");
    oFolder.fnWrite("Medium", "A.xml", "<stage/>");
    oFolder.fnWrite("Medium", "c.txt", "");
    oFolder.fnWrite("Medium/sub.xml", "d.xml", "<stage/>");
    EXPECT_EQ(fn_GetCityMapList(4), (std::vector<std::string>{"A.xml", "b.XML"}));
    EXPECT_TRUE(fn_GetCityMapList(9).empty());
    Plat_fn_vSrand(1);
    EXPECT_EQ(fn_vChooseCityMap(4), "b.XML"); // 41 mod 2
    EXPECT_EQ(fn_vChooseCityMap(5), "");
    const std::string oBase = fn_GetBasePath().c_str();
    EXPECT_EQ(fn_oCityMapPath(3, "x.xml", nullptr), oBase + "Blocs/CityMap/Small/x.xml");
    EXPECT_EQ(fn_oCityMapPath(2, "x.xml", "W"), oBase + "Blocs/CityMap/CityMap_Intersect_W/Village/x.xml");
    for (const char *szName : {"", "../x.xml", "a/../../x.xml", "..\\x.xml", "/x.xml", "\\x.xml", "C:x.xml"})
        EXPECT_EQ(fn_oCityMapPath(3, szName, nullptr), "") << szName;
    EXPECT_EQ(fn_oCityMapPath(3, "sub/x..y.xml", nullptr), oBase + "Blocs/CityMap/Small/sub/x..y.xml");
}

TEST_F(RoadTest, AVillageTakesItsCornerFromTheCitySideWhenInserted)
{
    CCityMapFolder oFolder;
    oFolder.fnWrite("Village", "street.xml",
                    fn_oStage(1, fn_oPoint(-50, 0) + fn_oPoint(50, 0),
                              "<road>" + fn_oPoint(-50, 0) + fn_oPoint(0, 0) + fn_oPoint(50, 0) + "</road>"));
    const std::string oTop = fn_oPoint(0, 0) + fn_oPoint(500, 0) + fn_oPoint(1000, 0);
    StageDataPtr spStage = StageFixture::fn_spLoad(fn_oStage(
        10, oTop,
        "<road>" + fn_oPoint(0, 0) + fn_oPoint(500, 0, "city=\"2\" city_xml=\"street.xml\" city_side=\"right\"") +
            fn_oPoint(1000, 0) + "</road>"));
    spStage->m_poRoadNetwork->fnInsertCityMaps(spStage);
    const Road *poRoad = spStage->m_poRoadNetwork->fnGetRoad(0);
    EXPECT_EQ(fn_vecRoad(poRoad), (tdXY{{0, 0}, {450, 0}, {500, 0}, {550, 0}, {1000, 0}}));
    const RoadNode &roFirst = *poRoad->m_vecPoints[1];
    EXPECT_EQ(roFirst.m_iBuildingKind, 2);
    EXPECT_EQ(roFirst.m_a4_iCornerBuilding[3], 1) << "right side: the right-after corner";
    EXPECT_EQ(roFirst.m_a4_iCornerBuilding[2], 0);
}
