// Monuments: the split into entry and exit nodes with their waypoints, the start and finish
// monuments, the curve files, the straight road and the ground band, and the placement of a
// monument's blocs from a base path written by the test.
#include "stagebuilder/tests/RoadBuildFixture.h"
#include "stagebuilder/tests/RoadFixture.h"
#include "engine/main/NiProperty.h"
#include "stagebuilder/StageSceneWalks.h"
#include <cmath>

using RoadFixture::fn_oPoint;

namespace
{
class MonumentTest : public RoadFixture::RoadTest
{
protected:
    void TearDown() override
    {
        RoadFixture::RoadTest::TearDown();
        // Lookups of removed waypoints leave empty entries behind.
        CWaypoint::m_oIDManager.fnGetMap().clear();
    }
    // Waypoints every 1000 along x, 0 to 7000; the profile as long as the route.
    static StageDataPtr Stage(const std::string &_roRoads)
    {
        std::string oTop;
        for (i32x i = 0; i < 8; ++i)
            oTop += fn_oPoint(1000.0f * f32x(i), 0.0f);
        return StageFixture::fn_spLoad(RoadFixture::fn_oStage(70, oTop, _roRoads));
    }
    // One road of the given type through every waypoint, forward or backward, the node at
    // x = 5000 carrying the monument.
    static std::string MonumentRoad(i32x _iType, i32x _iMonument, bool _bBackward)
    {
        std::string oText = "<road type=\"" + std::to_string(_iType) + "\">";
        for (i32x i = 0; i < 8; ++i)
        {
            // k is the place along x and i the order in the road. The attributes follow k, so the
            // monument stays at x = 5000 whichever way the road runs; backward it is the road's
            // point 7 - 5 = 2.
            const i32x k = _bBackward ? 7 - i : i;
            std::string oExtra = k == 5 ? "monument=\"" + std::to_string(_iMonument) + "\"" : "";
            if (k == 4)
                oExtra = "building=\"2\"";
            if (k == 6)
                oExtra = "building=\"1\"";
            oText += fn_oPoint(1000.0f * f32x(k), 0.0f, oExtra);
        }
        return oText + "</road>";
    }
};

std::vector<f32x> fn_vecWaypointX(const StageData *_poStage)
{
    std::vector<f32x> vecX;
    for (const CWaypointPtr &rspWaypoint : _poStage->m_vecWaypoints)
        vecX.push_back(rspWaypoint->fnGetPosition().x);
    return vecX;
}
} // namespace

TEST_F(MonumentTest, SplitMakesEntryAndExitWithWaypointsInRouteOrder)
{
    for (bool bBackward : {false, true})
    {
        SCOPED_TRACE(bBackward ? "against the route" : "with the route");
        StageDataPtr spStage = Stage(MonumentRoad(CStageConstant_ERoadType_Nationale, 5, bBackward));
        Road *poRoad = spStage->m_poRoadNetwork->fnGetRoad(0);
        // The ID is copied before the split because the split removes this waypoint, after which
        // index 5 stands for the new one at 4840.
        const ui32x uiOld = spStage->fnGetWaypoint(5)->m_ID;
        const ui32x uiMonumentIndex = bBackward ? 2 : 5;
        ASSERT_EQ(poRoad->m_vecPoints[uiMonumentIndex]->m_iWaypointID, i32x(uiOld));
        const ui32x uiReports = s_fn_uiReports([&] { spStage->m_poRoadNetwork->fnSplitMonuments(spStage); });
        EXPECT_EQ(uiReports, 0u);

        // The route: 4000, 4840, 5160, 6000 whichever way the road runs; waypoint 5 gone.
        EXPECT_EQ(fn_vecWaypointX(spStage),
                  (std::vector<f32x>{0, 1000, 2000, 3000, 4000, 4840, 5160, 6000, 7000}));
        EXPECT_EQ(CWaypoint::s_fn_Find(uiOld), nullptr);
        // Entry first in road order, both with the monument index, the neighbours' kinds.
        ASSERT_EQ(poRoad->fnGetNbPoints(), 9u);
        const RoadNode &roEntry = *poRoad->m_vecPoints[uiMonumentIndex];
        const RoadNode &roExit = *poRoad->m_vecPoints[uiMonumentIndex + 1];
        // The monument is 320 long, so the new nodes lie 160 to each side of 5000. Entry means
        // first reached along the road: 4840 on a forward road, 5160 on a backward one.
        EXPECT_EQ(roEntry.m_kPosition, NiPoint3(bBackward ? 5160.0f : 4840.0f, 0, 0));
        EXPECT_EQ(roExit.m_kPosition, NiPoint3(bBackward ? 4840.0f : 5160.0f, 0, 0));
        EXPECT_EQ(roEntry.m_iMonumentIndex, 5);
        EXPECT_EQ(roExit.m_iMonumentIndex, 5);
        EXPECT_EQ(roEntry.m_iRoadID, i32x(poRoad->m_ID));
        // Each new node takes the kind of the old neighbour on its own side. Forward the entry
        // follows x = 4000 with kind 2; backward it follows x = 6000 with kind 1.
        EXPECT_EQ(roEntry.m_iBuildingKind, bBackward ? 1 : 2);
        EXPECT_EQ(roExit.m_iBuildingKind, bBackward ? 2 : 1);
        for (const RoadNode *poNode : {&roEntry, &roExit})
        {
            // The nodes name their waypoints by ID, so the new IDs must resolve through the
            // registry; the null check is fatal because the position is read right after.
            const CWaypoint *poWaypoint = CWaypoint::s_fn_Find(ui32x(poNode->m_iWaypointID));
            ASSERT_NE(poWaypoint, nullptr);
            EXPECT_EQ(poWaypoint->fnGetPosition(), poNode->m_kPosition);
        }
        // The geometry build sees one monument section between them.
        EXPECT_EQ(poRoad->fnGetSectionEnd(spStage, uiMonumentIndex), uiMonumentIndex + 1);
    }
}

TEST_F(MonumentTest, WrongRoadTypeIsReportedAndStillSplit)
{
    RoadFixture::CLogCapture oLog;
    StageDataPtr spStage = Stage(MonumentRoad(CStageConstant_ERoadType_Departementale, 4, false));
    EXPECT_EQ(s_fn_uiReports([&] { spStage->m_poRoadNetwork->fnSplitMonuments(spStage); }), 1u);
    // The name is compared as single-byte text. The hex escape ends by itself before the g, which
    // is no hex digit; a following a to f would have been taken into it.
    EXPECT_TRUE(oLog.Has("expecting Nationale for monument Li\xE8ge")) << oLog.m_oText;
    EXPECT_EQ(spStage->fnGetNbWaypoints(), 9u);
    // Monument 4 is longer than monument 5: its entry lies 250 before 5000, against 160.
    EXPECT_EQ(fn_vecWaypointX(spStage)[5], 4750.0f);
}

TEST_F(MonumentTest, WithoutWaypointOrOnACrossingNothingIsSplit)
{
    // The monument node stands between waypoints: it carries none.
    StageDataPtr spStage =
        Stage("<road type=\"0\">" + fn_oPoint(0, 0) + fn_oPoint(500, 0, "monument=\"5\"") + fn_oPoint(1000, 0) + "</road>");
    Road *poRoad = spStage->m_poRoadNetwork->fnGetRoad(0);
    // Waypoints stand at 0 and 1000, so the node at 500 has no waypoint to replace. The split
    // reports it and leaves both lists as long as they were, 3 road points and 8 waypoints.
    EXPECT_EQ(s_fn_uiReports([&] { spStage->m_poRoadNetwork->fnSplitMonuments(spStage); }), 1u);
    EXPECT_EQ(poRoad->fnGetNbPoints(), 3u);
    EXPECT_EQ(spStage->fnGetNbWaypoints(), 8u);
}

TEST_F(MonumentTest, EndMonumentsBecomeStartAndFinishKinds)
{
    StageDataPtr spStage = Stage("<road type=\"1\">" + fn_oPoint(0, 0, "monument=\"6\"") + fn_oPoint(1000, 0) +
                                 "</road><road type=\"0\">" + fn_oPoint(6000, 0, "monument=\"4\"") +
                                 fn_oPoint(7000, 0, "monument=\"2\"") + "</road>");
    // The first waypoint's node gives the start kind 6 and the last one's the finish kind 2.
    // Monument 4 at x = 6000 stands on neither end and is passed over.
    spStage->m_poRoadNetwork->fnRegisterEndMonuments(spStage);
    EXPECT_EQ(spStage->m_iStartKind, 6);
    EXPECT_EQ(spStage->m_iFinishKind, 2) << "only the route's last waypoint makes the finish";
    EXPECT_FLOAT_EQ(spStage->fnGetCircuitLeadIn(), 249.63745f);
    EXPECT_EQ(spStage->fnGetCircuitLeadOut(), 286.0f);
    // The lead-in is worked out from the kind at each call, not stored at registration: once the
    // field is 5 it drops from about 249.6 to 0.
    spStage->m_iStartKind = 5;
    EXPECT_EQ(spStage->fnGetCircuitLeadIn(), 0.0f);
    EXPECT_EQ(spStage->fnGetStartOffset(), 0.0f);
}

TEST(MonumentCurves, FilesAreCheckedAndOrderedLeftRight)
{
    // An unknown element with x = 99 follows each point. A reader that took it for a point would
    // find six per curve and a wrong edge.
    auto fnCurve = [](std::initializer_list<std::pair<f32x, f32x>> _oPoints) {
        std::string oText = "<curve>";
        for (const auto &roPoint : _oPoints)
            oText += "<point x=\"" + std::to_string(roPoint.first) + "\" y=\"" + std::to_string(roPoint.second) +
                     "\" z=\"0.5\"/><ignored x=\"99\"/>";
        return oText + "</curve>";
    };
    // The sides are told apart by position, not by order in the file: the first two cases swap the
    // curves and both must give left at x = -3.
    const std::string oRight = fnCurve({{3, -10}, {3, 0}, {3, 10}});
    const std::string oLeft = fnCurve({{-3, -10}, {-3, 0}, {-3, 10}});
    struct Case
    {
        std::string m_oText;
        bool m_bResult;
        const char *m_szMessage;
    };
    // The failing cases are, in order, three curves, one curve, 3 points against 2, two points on
    // both sides, and a coordinate that is not a number. Two curves of three points each pass.
    // Text that is not XML must fail too, but no message is checked for it.
    const Case a_oCases[] = {
        {"<m>" + oRight + "<other/>" + oLeft + "</m>", true, nullptr},
        {"<m>" + oLeft + oRight + "</m>", true, nullptr},
        {"<m>" + oLeft + oRight + oLeft + "</m>", false, "monument f.xml does not have 2 curves"},
        {"<m>" + oLeft + "</m>", false, "monument f.xml does not have 2 curves"},
        {"<m>" + oLeft + fnCurve({{3, -10}, {3, 10}}) + "</m>", false, "monument f.xml does not have symetric curves"},
        {"<m>" + fnCurve({{-3, 0}, {-3, 10}}) + fnCurve({{3, 0}, {3, 10}}) + "</m>", false, "spline too short"},
        {"<m><curve><point x=\"nan\"/><point/><point/></curve>" + oLeft + "</m>", false, "out of range"},
        {"not xml", false, nullptr},
    };
    for (const Case &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_oText);
        RoadFixture::CLogCapture oLog;
        std::vector<EdgePair> vecPairs;
        const bool bResult = Road::fnReadMonumentCurvesText(roCase.m_oText.data(), roCase.m_oText.size(), "f.xml", vecPairs);
        EXPECT_EQ(bResult, roCase.m_bResult);
        if (roCase.m_szMessage)
            EXPECT_TRUE(oLog.Has(roCase.m_szMessage)) << oLog.m_oText;
        if (!bResult)
            continue;
        ASSERT_EQ(vecPairs.size(), 3u);
        for (const EdgePair &roPair : vecPairs)
        {
            EXPECT_EQ(roPair.m_kLeft.x, -3.0f);
            EXPECT_EQ(roPair.m_kRight.x, 3.0f);
            EXPECT_EQ(roPair.m_kLeft.z, 0.5f);
        }
        // Resampled every 2 m along the 20 m middle line, from end to end.
        std::vector<EdgePair> vecSampled;
        Road::fnResampleMonumentCurves(vecPairs, vecSampled);
        // 20 m at 2 m gives about 10 samples; the range 9 to 11 leaves room for a measured length
        // that rounds either way.
        ASSERT_GE(vecSampled.size(), 9u);
        ASSERT_LE(vecSampled.size(), 11u);
        EXPECT_NEAR(vecSampled.front().m_kLeft.x, -3.0f, 1e-3f);
        EXPECT_NEAR(vecSampled.back().m_kRight.x, 3.0f, 1e-3f);
        EXPECT_LT(vecSampled.front().m_kLeft.y, vecSampled.back().m_kLeft.y);
    }
}

TEST(MonumentGeometry, StraightRoadBandAndTransform)
{
    // Noirmoutier: 320 long, type 0 carriageway 7: 160 pairs from -160 to 160.
    std::vector<EdgePair> vecRoad;
    Road::fnStraightMonumentEdges(CStageConstant_ESpecialTown_Noirmoutier, 0, vecRoad);
    ASSERT_EQ(vecRoad.size(), 160u);
    EXPECT_EQ(vecRoad.front().m_kLeft, NiPoint3(-3.5f, -160, 0));
    EXPECT_EQ(vecRoad.front().m_kRight, NiPoint3(3.5f, -160, 0));
    EXPECT_NEAR(vecRoad.back().m_kLeft.y, 160.0f, 1e-3f);
    // 160 pairs leave 159 gaps, so the step is 320 / 159, about 2.013, rather than 2. With a step
    // of 2 the last pair would stop at 158.
    EXPECT_NEAR(vecRoad[1].m_kLeft.y - vecRoad[0].m_kLeft.y, 320.0f / 159.0f, 1e-4f);

    // The velodrome band: 192 wide, centred 66 to the right, 20 samples over 192.2.
    std::vector<EdgePair> vecBand;
    Road::fnMonumentBand(CStageConstant_ESpecialTown_Velodrome, vecBand);
    ASSERT_EQ(vecBand.size(), 20u);
    for (const EdgePair &roPair : vecBand)
    {
        EXPECT_EQ(roPair.m_kLeft.x, 66.0f - 96.0f);
        EXPECT_EQ(roPair.m_kRight.x, 66.0f + 96.0f);
        EXPECT_EQ(roPair.m_kLeft.y, roPair.m_kRight.y);
    }
    // The band runs from +y to -y, against the direction of the road's pairs; 20 samples leave 19
    // gaps of about 10.1.
    EXPECT_FLOAT_EQ(vecBand.front().m_kLeft.y, 96.1f);
    EXPECT_FLOAT_EQ(vecBand.back().m_kLeft.y, -96.1f);
    EXPECT_NEAR(vecBand[0].m_kLeft.y - vecBand[1].m_kLeft.y, 192.2f / 19.0f, 1e-3f);
    // Noirmoutier has no band.
    std::vector<EdgePair> vecNone;
    Road::fnMonumentBand(CStageConstant_ESpecialTown_Noirmoutier, vecNone);
    EXPECT_TRUE(vecNone.empty());

    // Turned to face +x and moved: local (0, 1) goes to (1, 0).
    std::vector<EdgePair> vecPairs{EdgePair{NiPoint3(-1, 0, 0), NiPoint3(0, 1, 0)}};
    // For this direction the turn maps local (x, y) to (y, -x), then the position is added. The
    // left point (-1, 0) becomes (0, 1) and lands on (10, 21); the right point lands on (11, 20).
    // Only z is not turned: 0 + 5 = 5.
    Road::fnTransformPairs(NiPoint3(10, 20, 5), NiPoint3(1, 0, 0), vecPairs);
    EXPECT_NEAR(vecPairs[0].m_kRight.x, 11.0f, 1e-5f);
    EXPECT_NEAR(vecPairs[0].m_kRight.y, 20.0f, 1e-5f);
    EXPECT_NEAR(vecPairs[0].m_kLeft.x, 10.0f, 1e-5f);
    EXPECT_NEAR(vecPairs[0].m_kLeft.y, 21.0f, 1e-5f);
    EXPECT_EQ(vecPairs[0].m_kLeft.z, 5.0f);
}

namespace
{
// A base path holding one monument's files, written through the scene writer.
class CMonumentFolder
{
public:
    explicit CMonumentFolder(const char *_szName, bool _bThreeCurves)
    {
        NiInit();
        fn_SetBasePath((m_oFolder.m_fn_roGet() + "/").c_str());
        const std::string oName = _szName;
        Plat_fn_bMakeDirectories(m_oFolder.m_fn_oPath("Blocs/Monuments/" + oName + "/x").c_str());
        Plat_fn_bMakeDirectories(m_oFolder.m_fn_oPath("Blocs/Roads/x").c_str());
        NiNodePtr spMonument = RoadBuildFixture::fn_pkBloc("m", "monument#", 40.0f, 40.0f);
        // One piece of the landscape material.
        NiTriShape *pkGround = BlocFixture::fn_pkShape({NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)});
        pkGround->SetName("ground#");
        NiMaterialProperty *pkMaterial = new NiMaterialProperty;
        // Just this shape carries the landscape name, which is why the placement test expects one
        // entry in m_setLandscapeGeometry.
        pkMaterial->SetName("__Landscape");
        pkGround->AttachProperty(pkMaterial);
        spMonument->AttachChild(pkGround);
        Save(spMonument, "Blocs/Monuments/" + oName + "/" + oName + ".nif");
        Save(RoadBuildFixture::fn_pkBloc("r", "monument_road#"), "Blocs/Roads/" + oName + "_ROAD.nif");
        // Three curves where two are required: the reader refuses the file, and the placement must
        // fall back on the straight road.
        if (_bThreeCurves)
        {
            const std::string oCurve = "<curve><point x=\"0\" y=\"0\" z=\"0\"/><point x=\"0\" y=\"1\" z=\"0\"/>"
                                       "<point x=\"0\" y=\"2\" z=\"0\"/></curve>";
            FILE *pFile = Plat_fn_pfOpen(m_oFolder.m_fn_oPath("Blocs/Monuments/" + oName + "/" + oName + ".xml").c_str(), "wb");
            const std::string oText = "<m>" + oCurve + oCurve + oCurve + "</m>";
            fwrite(oText.data(), 1, oText.size(), pFile);
            fclose(pFile);
        }
    }
    // The base path is dropped before the member folder is destroyed. The object must therefore
    // outlive all loading that a test does through the path.
    ~CMonumentFolder() { fn_SetBasePath(""); }
    void Save(NiAVObject *_pkObject, const std::string &_roFile)
    {
        NiStream kOut;
        kOut.InsertObject(_pkObject);
        EXPECT_TRUE(kOut.Save(m_oFolder.m_fn_oPath(_roFile).c_str())) << _roFile;
    }
    Test_CTempFolder m_oFolder;
};
} // namespace

TEST_F(MonumentTest, PlacementLoadsBlocsAndGivesAStraightRoadAndTheBand)
{
    RoadBuildFixture::CSwitches oSwitches("city='0'");
    RoadBuildFixture::CSite oSite;
    CMonumentFolder oFolder("Noirmoutier", true);
    StageDataPtr spStage = Stage(MonumentRoad(CStageConstant_ERoadType_Nationale, 5, false));
    // The split must come before the placement: it creates the entry and exit nodes that are
    // passed below as points 5 and 6.
    spStage->m_poRoadNetwork->fnSplitMonuments(spStage);
    Road *poRoad = spStage->m_poRoadNetwork->fnGetRoad(0);
    std::vector<EdgePair> vecEdges, vecBand;
    RoadFixture::CLogCapture oLog;
    // The profile climbs from 10 to 30 over the monument's 320, so its mean altitude is 20. The
    // monument and the road edges are laid at that height.
    const std::vector<NiPoint3> vecProfile{NiPoint3(0, 0, 10), NiPoint3(0, 320, 30)};
    ASSERT_TRUE(poRoad->fnBuildMonument(spStage, nullptr, 5, 6, vecProfile, vecEdges, vecBand));
    EXPECT_TRUE(oLog.Has("does not have 2 curves")) << "a bad curve file gives the straight road";

    // Both blocs under group 4, turned along +x, the monument 160 back from the centre.
    NiNode *pkGroup = oSite.m_a8_spGroups[4];
    // The folder helper uses this name for directories and files alone, so finding the node by it
    // shows that it was named after the monument when brought in.
    NiAVObject *pkMonument = pkGroup->FindByName("Noirmoutier");
    ASSERT_NE(pkMonument, nullptr);
    EXPECT_EQ(pkGroup->GetChildCount(), 2u);
    EXPECT_NEAR(pkMonument->GetTranslate().x, 5000.0f - 160.0f, 1e-2f);
    EXPECT_NEAR(pkMonument->GetTranslate().z, 20.0f, 1e-4f) << "the profile's mean altitude";
    EXPECT_NEAR((pkMonument->GetRotate() * NiPoint3(0, 1, 0)).x, 1.0f, 1e-5f);
    EXPECT_EQ(spStage->m_setLandscapeGeometry.size(), 1u);

    // The road edges: 160 pairs from 4840 to 5160, 7 wide, at the mean altitude; no band.
    ASSERT_EQ(vecEdges.size(), 160u);
    EXPECT_NEAR(vecEdges.front().m_kLeft.x, 4840.0f, 1e-2f);
    EXPECT_NEAR(vecEdges.back().m_kLeft.x, 5160.0f, 1e-2f);
    EXPECT_NEAR(vecEdges.front().m_kLeft.y, 3.5f, 1e-4f);
    EXPECT_NEAR(vecEdges.front().m_kRight.y, -3.5f, 1e-4f);
    EXPECT_EQ(vecEdges.front().m_kLeft.z, 20.0f);
    EXPECT_TRUE(vecBand.empty());

    // Through the builder: its road-surface samples and carriageway edges.
    RoadBuilderPtr spBuilder = new RoadBuilder();
    // The two children counted above come from one placement; this is a second one on the same
    // group, so the count has to be read before it.
    ASSERT_TRUE(poRoad->fnBuildMonument(spStage, nullptr, 5, 6, vecProfile, spBuilder));
    EXPECT_EQ(spBuilder->m_vecCarriagewayEdges.size(), 160u);
    EXPECT_TRUE(spBuilder->m_vecRoadEdgeSamples.empty());

    // A monument whose file is missing is not placed.
    spStage->m_setLandscapeGeometry.clear();
    // Changing the entry node alone decides which monument is asked for; the exit at point 6 still
    // holds 5. No files were written for monument 1, so the result is false.
    poRoad->m_vecPoints[5]->m_iMonumentIndex = 1;
    EXPECT_FALSE(poRoad->fnBuildMonument(spStage, nullptr, 5, 6, vecProfile, vecEdges, vecBand));
}
