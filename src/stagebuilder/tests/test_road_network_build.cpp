// The road network build on scripted sections: roads whose build data are filled by hand with
// section pairs, sprints, paved ranges and sounds, assembled into the race route; the joins,
// the curved transition, cross sections, the intersections skipped, and the no-sorter flags.
#include "stagebuilder/tests/RoadFixture.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/tests/BlocFixture.h"
#include <cmath>

using RoadFixture::fn_oPoint;

namespace
{
class NetworkBuildTest : public RoadFixture::RoadTest
{
protected:
    void TearDown() override
    {
        RoadFixture::RoadTest::TearDown();
        CWaypoint::m_oIDManager.fnGetMap().clear();
    }
    // Waypoints every 1000 along x; one finish sprint, or none at all with _bNoSprint.
    static StageDataPtr Stage(i32x _iWaypoints, bool _bNoSprint = false)
    {
        StageDataPtr spStage = Load(_iWaypoints, _bNoSprint);
        // Leaving the sprint out of the text is not relied on: the sprints and the list kept as
        // read are both emptied after loading.
        if (_bNoSprint)
        {
            spStage->m_vecSprint.clear();
            spStage->m_vecSprintAsRead.clear();
        }
        return spStage;
    }
    static StageDataPtr Load(i32x _iWaypoints, bool _bNoSprint)
    {
        std::string oTop;
        for (i32x i = 0; i < _iWaypoints; ++i)
            oTop += fn_oPoint(1000.0f * f32x(i), 0.0f);
        const std::string oSprint = _bNoSprint ? "" : "<sprint type=\"finish_flatstage\" name=\"Finish\"/>";
        return StageFixture::fn_spLoad("<stage><profile><section length=\"100\" slope=\"0\"/>" + oSprint +
                                       "</profile><top>" + oTop + "</top></stage>");
    }
    // Pairs along x from _fX0 every 2 m, 4 wide, the left edge at +y.
    static std::vector<EdgePair> Pairs(f32x _fX0, i32x _iCount, f32x _fY = 0.0f)
    {
        // A count of n pairs covers 2 * (n - 1): 51 pairs from 0 end at x = 100, and 5001 end at
        // 10000. The tests below rest on this difference between pairs and gaps.
        std::vector<EdgePair> vecPairs;
        for (i32x i = 0; i < _iCount; ++i)
        {
            const f32x x = _fX0 + 2.0f * f32x(i);
            vecPairs.push_back(EdgePair{NiPoint3(x, _fY + 2.0f, 0), NiPoint3(x, _fY - 2.0f, 0)});
        }
        return vecPairs;
    }
    // A section of a new road between two waypoints (by index).
    static RoadBuilder *Section(StageData *_poStage, ui32x _uiFrom, ui32x _uiTo, const std::vector<EdgePair> &_rvecPairs)
    {
        Road *poRoad = _poStage->m_poRoadNetwork->fnAddNewRoad();
        poRoad->fnCreateBuildData();
        RoadBuilderPtr spBuilder = new RoadBuilder();
        spBuilder->m_vecCarriagewayEdges = _rvecPairs;
        // Builder, start and end are pushed together and matched by index, so the three lists must
        // stay the same length. The list holds the builder after spBuilder goes out of scope; the
        // raw pointer returned is good only while the road's build data keep it.
        poRoad->m_pkRoadTemp->m_vecSectionBuilders.push_back(spBuilder);
        // The ends are stored as waypoint IDs, not as the indices passed in. On a stage that is no
        // circuit, a start later on the route than the end marks a section that runs against it.
        poRoad->m_pkRoadTemp->m_vecRouteStart.push_back(i32x(_poStage->fnGetWaypoint(_uiFrom)->m_ID));
        poRoad->m_pkRoadTemp->m_vecRouteEnd.push_back(i32x(_poStage->fnGetWaypoint(_uiTo)->m_ID));
        return spBuilder;
    }
    static CStageSprintPtr Sprint(f32x _fFraction)
    {
        CStageSprintPtr spSprint = new CStageSprint();
        // The value is a fraction of the section, 0 to 1; the distance is worked out when the
        // route is assembled.
        spSprint->m_fFirstValue = _fFraction;
        return spSprint;
    }
    static void Free(StageData *_poStage) { _poStage->m_poRoadNetwork->fnFreeBuildData(); }
};
} // namespace

TEST_F(NetworkBuildTest, FinishMonumentPutsTheLastSprintFromTheRouteEnd)
{
    for (i32x iFinish : {2, 0})
    {
        StageDataPtr spStage = Stage(2);
        spStage->m_iFinishKind = iFinish;
        RoadBuilder *poBuilder = Section(spStage, 0, 1, Pairs(0.0f, 5001));
        poBuilder->fnSetSprints({Sprint(0.5f)});
        std::vector<EdgePair> vecRoute;
        EXPECT_EQ(s_fn_uiReports([&] { EXPECT_EQ(spStage->m_poRoadNetwork->fnAssembleRoute(spStage, vecRoute), 1); }), 0u);
        EXPECT_EQ(vecRoute.size(), 5001u);
        // 10000 - 286 with the monument, the section's own 5000 without.
        EXPECT_EQ(spStage->fnGetSprint(0)->fnGetPosition(), iFinish ? 9714.0f : 5000.0f);
        EXPECT_EQ(poBuilder->fnGetSprints()[0]->fnGetPosition(), 5000.0f);
        // The stage's route: the pairs with the first and last repeated.
        EXPECT_EQ(spStage->fnGetSpline().size(), 5003u);
        Free(spStage);
    }
}

TEST_F(NetworkBuildTest, ASectionAgainstTheRouteEntersReversedWithSidesSwapped)
{
    StageDataPtr spStage = Stage(2);
    // The section goes from waypoint 1 to waypoint 0, so the pairs from x = 0 to 100 have to be
    // read backward. What was right then becomes left, and a fraction f becomes 1 - f.
    RoadBuilder *poBuilder = Section(spStage, 1, 0, Pairs(0.0f, 51));
    poBuilder->fnSetSprints({Sprint(0.25f)});
    poBuilder->fnSetPavedRanges({{0.0f, 0.2f}});
    CStageSoundPtr spSound = new CStageSound();
    spSound->m_fFraction = 0.1f;
    poBuilder->fnSetSounds({spSound});
    poBuilder->m_fStartRatio = 0.9f;
    std::vector<EdgePair> vecRoute;
    spStage->m_poRoadNetwork->fnAssembleRoute(spStage, vecRoute);
    ASSERT_EQ(vecRoute.size(), 51u);
    EXPECT_EQ(vecRoute.front().m_kLeft, NiPoint3(100, -2, 0));
    EXPECT_EQ(vecRoute.front().m_kRight, NiPoint3(100, 2, 0));
    EXPECT_EQ(vecRoute.back().m_kLeft, NiPoint3(0, -2, 0));
    EXPECT_EQ(spStage->fnGetSprint(0)->fnGetPosition(), 0.75f * 50.0f * 2.0f);
    ASSERT_EQ(spStage->fnGetPavementSection3D().size(), 1u);
    // Paved ranges and sounds are scaled by the 51 samples, while the sprint above uses the 50
    // gaps. The range 0 to 0.2 turns into 0.8 to 1, ends swapped to keep it ascending: 81.6 to
    // 102. The sound at 0.1 turns into 0.9 and lands on 91.8.
    EXPECT_FLOAT_EQ(spStage->fnGetPavementSection3D()[0].first, 0.8f * 51.0f * 2.0f);
    EXPECT_FLOAT_EQ(spStage->fnGetPavementSection3D()[0].second, 51.0f * 2.0f);
    EXPECT_FLOAT_EQ(spSound->fnGetPosition(), 0.9f * 51.0f * 2.0f);
    EXPECT_FLOAT_EQ(spStage->fnGetStartOffset(), 0.1f * 50.0f * 2.0f);
    Free(spStage);
}

TEST_F(NetworkBuildTest, JoinsAddNothingWhenTouchingAndNineteenPairsWhenStraight)
{
    struct Case
    {
        f32x m_fSecondStart;
        size_t m_uiJoin;
    };
    // The first section ends at x = 100. A gap of 0 or 0.04 counts as touching and gets no join; a
    // gap of 40 gets 19 pairs.
    for (const Case &roCase : {Case{100.0f, 0}, Case{100.04f, 0}, Case{140.0f, 19}})
    {
        SCOPED_TRACE(roCase.m_fSecondStart);
        StageDataPtr spStage = Stage(3);
        Section(spStage, 0, 1, Pairs(0.0f, 51));
        RoadBuilder *poSecond = Section(spStage, 1, 2, Pairs(roCase.m_fSecondStart, 51));
        // A sprint at the end of the second section, paved to its end.
        poSecond->fnSetSprints({Sprint(1.0f)});
        poSecond->fnSetPavedRanges({{0.5f, 1.0f}});
        std::vector<EdgePair> vecRoute;
        spStage->m_poRoadNetwork->fnAssembleRoute(spStage, vecRoute);
        // The second section adds 50 of its 51 pairs. Its first is left out because the route
        // already ends at or right next to it, through the touching pair or the last pair of the
        // join.
        EXPECT_EQ(vecRoute.size(), 51u + roCase.m_uiJoin + 50u);
        // C is the count of samples before the second section's own. With the join C is 51 + 19 =
        // 70: the sprint lies at 140 + 100 = 240 and the paving ends at 140 + 102 = 242. Without
        // it C is 51, giving 202 and 204.
        const f32x C = f32x(51u + roCase.m_uiJoin);
        EXPECT_EQ(spStage->fnGetSprint(0)->fnGetPosition(), 2.0f * C + 2.0f * 50.0f);
        ASSERT_EQ(spStage->fnGetPavementSection3D().size(), 1u);
        EXPECT_EQ(spStage->fnGetPavementSection3D()[0].second, 2.0f * C + 2.0f * 51.0f);
        if (roCase.m_uiJoin == 19)
        {
            // The join runs evenly from the route's last pair to the section's first.
            EXPECT_NEAR(vecRoute[51].m_kLeft.x, 100.0f + 40.0f / 19.0f, 1e-3f);
            EXPECT_EQ(vecRoute[69].m_kLeft, NiPoint3(140, 2, 0));
        }
        Free(spStage);
    }
}

TEST_F(NetworkBuildTest, ACornerJoinIsACurvedTransition)
{
    StageDataPtr spStage = Stage(3);
    Section(spStage, 0, 1, Pairs(0.0f, 51));
    // The second section runs along y, starting 30 m past the corner.
    std::vector<EdgePair> vecUp;
    for (i32x i = 0; i < 51; ++i)
    {
        const f32x y = 30.0f + 2.0f * f32x(i);
        vecUp.push_back(EdgePair{NiPoint3(128.0f, y, 0), NiPoint3(132.0f, y, 0)});
    }
    Section(spStage, 1, 2, vecUp);
    std::vector<EdgePair> vecRoute;
    spStage->m_poRoadNetwork->fnAssembleRoute(spStage, vecRoute);
    // The route lost its last pair to the transition, then gained the curve and 50 pairs.
    EXPECT_GT(vecRoute.size(), 50u + 50u + 10u);
    EXPECT_EQ(vecRoute.back().m_kLeft, NiPoint3(128.0f, 130.0f, 0));
    // The loop covers the curve and leaves out the 50 pairs copied from the second section. The
    // bounds, 4 before the corner's start at x = 100 and 2 past its end at y = 30, catch a curve
    // that swings back or overshoots.
    for (size_t i = 51; i < vecRoute.size() - 50; ++i)
    {
        EXPECT_GE(vecRoute[i].m_kLeft.x, 96.0f) << i;
        EXPECT_LE(vecRoute[i].m_kLeft.y, 32.0f) << i;
    }
    Free(spStage);
}

TEST(NetworkTransition, ShortMiddleSplinesGiveNoneOrOnePair)
{
    for (f32x fSpan : {1.0f, 3.0f, 3.8f, 5.0f, 21.0f})
    {
        SCOPED_TRACE(fSpan);
        std::vector<NiPoint3> vecLeft, vecRight, vecMiddle;
        for (i32x i = 0; i < 5; ++i)
        {
            const f32x x = fSpan * f32x(i) / 4.0f;
            vecLeft.push_back(NiPoint3(x, 1, 0));
            vecRight.push_back(NiPoint3(x, -1, 0));
            vecMiddle.push_back(NiPoint3(x, 0, 0));
        }
        // The expected count comes from the length of a spline over the middle points, not from
        // fSpan, since the two need not be equal.
        CRoadSpline oMiddle(3, 0.0f, vecMiddle);
        const f32x fLength = oMiddle.fnGetLength(0.0f, 1.0f);
        std::vector<EdgePair> vecList{EdgePair{}};
        fn_vAssertResetSites();
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        RoadNetwork::fnBuildTransition(vecLeft, vecRight, vecList);
        const ui32x uiReports = fn_uiAssertGetReportCount() - uiBefore;
        // The division is cut to a whole number: a length of 3 gives 1 pair, 3.8 also 1, 5 gives 2
        // and 21 gives 10. Below 2 one report is made, yet a single pair is still added when the
        // count is 1.
        const size_t uiExpected = size_t(fLength / 2.0f);
        EXPECT_EQ(vecList.size(), 1u + uiExpected) << fLength;
        EXPECT_EQ(uiReports, uiExpected < 2 ? 1u : 0u) << "the sampling reports fewer than two samples";
        if (uiExpected >= 2)
        {
            EXPECT_NEAR(vecList[1].m_kLeft.y, 1.0f, 1e-4f);
            EXPECT_NEAR(vecList[1].m_kRight.y, -1.0f, 1e-4f);
        }
    }
}

TEST_F(NetworkBuildTest, SprintCountsThatDoNotMatchAreReportedNotThrown)
{
    {
        // Two section sprints for a stage of one.
        StageDataPtr spStage = Stage(2);
        RoadBuilder *poBuilder = Section(spStage, 0, 1, Pairs(0.0f, 11));
        // The surplus sprint is reported and dropped while the first is still placed: 0.5 of 10
        // gaps of 2 gives 10.
        poBuilder->fnSetSprints({Sprint(0.5f), Sprint(1.0f)});
        RoadFixture::CLogCapture oLog;
        std::vector<EdgePair> vecRoute;
        EXPECT_EQ(s_fn_uiReports([&] { spStage->m_poRoadNetwork->fnAssembleRoute(spStage, vecRoute); }), 1u);
        EXPECT_TRUE(oLog.Has("spring bug 2:1")) << oLog.m_oText;
        EXPECT_EQ(spStage->fnGetSprint(0)->fnGetPosition(), 10.0f);
        Free(spStage);
    }
    {
        // A finish monument on a stage without sprints.
        StageDataPtr spStage = Stage(2, true);
        spStage->m_iFinishKind = 1;
        Section(spStage, 0, 1, Pairs(0.0f, 11));
        std::vector<EdgePair> vecRoute;
        // A finish kind would move the last sprint, but there is none. That is reported, and the
        // 11 pairs are assembled as usual.
        EXPECT_EQ(s_fn_uiReports([&] { spStage->m_poRoadNetwork->fnAssembleRoute(spStage, vecRoute); }), 1u);
        EXPECT_EQ(vecRoute.size(), 11u);
        Free(spStage);
    }
    {
        // No route section at all: reported, the stage keeps no route.
        StageDataPtr spStage = Stage(2, true);
        std::vector<EdgePair> vecRoute;
        EXPECT_EQ(s_fn_uiReports([&] { spStage->m_poRoadNetwork->fnAssembleRoute(spStage, vecRoute); }), 1u);
        EXPECT_TRUE(spStage->fnGetSpline().empty());
    }
}

TEST(NetworkIntersections, CrossSectionsOfXAndT)
{
    struct Case
    {
        i32x m_eType;
        // Both ends of road 1 as fractions of 40 from the crossing point. Type 0 crosses, from -20
        // to +20; types 1 and 2 start at the crossing, from 0 to +20.
        f32x m_a2_fS[2];
    };
    for (const Case &roCase : {Case{0, {-0.5f, 0.5f}}, Case{1, {0.0f, 0.5f}}, Case{2, {0.0f, 0.5f}}})
    {
        SCOPED_TRACE(roCase.m_eType);
        IntersectionPtr spX = new Intersection();
        // Code 5 ("E"): road 1 turns a quarter right of road 0's direction.
        spX->fnSetType(roCase.m_eType, 1, 2, 5);
        spX->fnSetRoadType(0, 0);
        spX->fnSetRoadType(1, 2);
        spX->fnSetPosition(NiPoint3(100, 200, 5));
        spX->fnSetDirection(NiPoint3(0, 1, 0));
        RoadNetwork::s_fn_vCrossSections(spX);
        const std::vector<EdgePair> &rvec0 = spX->fnGetCrossSections(0);
        ASSERT_EQ(rvec0.size(), 2u);
        // Road 0 heads along +y from 20 before the point to 20 after it. Its half width is 4.5,
        // which puts left at 95.5 and right at 104.5.
        EXPECT_NEAR(rvec0[0].m_kLeft.x, 95.5f, 1e-4f);
        EXPECT_NEAR(rvec0[0].m_kLeft.y, 180.0f, 1e-4f);
        EXPECT_NEAR(rvec0[1].m_kRight.x, 104.5f, 1e-4f);
        EXPECT_NEAR(rvec0[1].m_kRight.y, 220.0f, 1e-4f);
        EXPECT_EQ(rvec0[0].m_kLeft.z, 5.0f);
        // Road 1 runs along the direction turned by (5 - 3) quarter turns of 45 degrees: +x.
        const std::vector<EdgePair> &rvec1 = spX->fnGetCrossSections(1);
        ASSERT_EQ(rvec1.size(), 2u);
        for (i32x i = 0; i < 2; ++i)
        {
            const NiPoint3 kMid = (rvec1[size_t(i)].m_kLeft + rvec1[size_t(i)].m_kRight) * 0.5f;
            EXPECT_NEAR(kMid.x, 100.0f + 40.0f * roCase.m_a2_fS[i], 1e-3f) << i;
            EXPECT_NEAR(kMid.y, 200.0f, 1e-3f) << i;
            EXPECT_NEAR((rvec1[size_t(i)].m_kLeft - rvec1[size_t(i)].m_kRight).Length(), 6.5f, 1e-4f);
        }
    }
}

TEST_F(NetworkBuildTest, IntersectionsWithALowerSecondTypeOrSeenTwiceGetNothing)
{
    StageDataPtr spStage = Stage(2);
    Road *poRoad = spStage->m_poRoadNetwork->fnAddNewRoad();
    poRoad->fnCreateBuildData();
    auto fnAdd = [&](i32x _iType0, i32x _iType1, i32x _iNode0, i32x _iNode1) {
        IntersectionPtr spX = new Intersection();
        spX->fnSetType(0, _iNode0, _iNode1, 3);
        spX->fnSetRoadType(0, _iType0);
        spX->fnSetRoadType(1, _iType1);
        spX->fnSetDirection(NiPoint3(0, 1, 0));
        poRoad->fnGetBuildIntersections().push_back(spX);
        return spX;
    };
    IntersectionPtr spLower = fnAdd(2, 0, 1, 2);
    IntersectionPtr spFirst = fnAdd(0, 2, 4, 3);
    // The same two nodes as spFirst in the other order. Its types 0 and 1 would pass, so the node
    // pair is what excludes it; the first in the list gets the sections.
    IntersectionPtr spTwice = fnAdd(0, 1, 3, 4);
    spStage->m_poRoadNetwork->fnBuildIntersections(spStage, nullptr, nullptr, nullptr);
    EXPECT_TRUE(spLower->fnGetCrossSections(0).empty());
    EXPECT_EQ(spFirst->fnGetCrossSections(0).size(), 2u);
    EXPECT_TRUE(spTwice->fnGetCrossSections(0).empty());
    Free(spStage);
}

TEST(NetworkGroups, NoSorterOnGeometryWithAlphaAndGroupLookups)
{
    NiInit();
    NiNodePtr spRoot = BlocFixture::fn_pkNode("road");
    NiNode *pkChild = BlocFixture::fn_pkNode("child");
    spRoot->AttachChild(pkChild);
    NiTriShape *pkWithAlpha = BlocFixture::fn_pkShape({NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)});
    NiAlphaProperty *pkAlpha = new NiAlphaProperty;
    pkAlpha->SetAlphaBlending(true);
    pkWithAlpha->AttachProperty(pkAlpha);
    // The shape hangs two levels under the root, so a pass over direct children alone would miss
    // it.
    pkChild->AttachChild(pkWithAlpha);
    NiTriShape *pkPlain = BlocFixture::fn_pkShape({NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)});
    spRoot->AttachChild(pkPlain);
    RoadNetwork::s_fn_vSetNoSorter(spRoot);
    EXPECT_TRUE(pkAlpha->GetNoSorter());
    EXPECT_TRUE(pkAlpha->GetAlphaBlending());
    EXPECT_EQ(pkPlain->GetProperty(NiProperty::ALPHA), nullptr);

    RoadNetwork oNetwork;
    EXPECT_THROW(oNetwork.fnGetGroupNode(0, false), std::out_of_range);
    // The two vectors are read by the same index, so both need a length of 8. Before they are
    // filled even group 0 throws; afterwards 8 is the first index that does.
    oNetwork.m_vecGroups.assign(8, nullptr);
    oNetwork.m_vecGroupCached.assign(8, false);
    oNetwork.m_vecGroups[6] = spRoot;
    oNetwork.m_vecGroupCached[6] = true;
    // The second argument must match the group's cached flag: asking for group 6 as not cached
    // gives null though the node is there.
    EXPECT_EQ(oNetwork.fnGetGroupNode(6, false), nullptr);
    EXPECT_EQ(oNetwork.fnGetGroupNode(6, true), spRoot.GetRaw());
    EXPECT_THROW(oNetwork.fnGetGroupNode(8, true), std::out_of_range);
}

TEST_F(NetworkBuildTest, ACircuitsLapFinishIsTheStagesLastSprint)
{
    // Three laps of three waypoints, a sprint in the first section and the finish at the lap's
    // end: the stage holds the sprint three times and the finish last.
    std::string oTop;
    for (i32x i = 0; i < 3; ++i)
        oTop += fn_oPoint(1000.0f * f32x(i), 0.0f);
    StageDataPtr spStage = StageFixture::fn_spLoad(
        "<stage><profile><circuit loop=\"3\"/><section length=\"1\" slope=\"0\"/><sprint type=\"sprint_bonif\" "
        "name=\"Sprint\"/><section length=\"2\" slope=\"0\"/><sprint type=\"finish_classic\" name=\"Finish\"/>"
        "</profile><top>" +
        oTop + "</top></stage>");
    ASSERT_TRUE(spStage->fnIsCircuit());
    // Three laps times one sprint, plus the finish once, make 4, while the profile lists 2.
    ASSERT_EQ(spStage->fnGetNbSprints(), 4u);
    ASSERT_EQ(spStage->fnGetNumProfileSprint(), 2u);
    // The sections start at 0, 100 and 200 and touch, so no joins are added and a lap is 51 + 50 +
    // 50 = 151 pairs.
    Section(spStage, 0, 1, Pairs(0.0f, 51))->fnSetSprints({Sprint(0.5f)});
    Section(spStage, 1, 2, Pairs(100.0f, 51));
    // The closing section runs from the last waypoint through the start.
    Section(spStage, 2, 0, Pairs(200.0f, 51))->fnSetSprints({Sprint(1.0f)});
    std::vector<EdgePair> vecRoute;
    EXPECT_EQ(s_fn_uiReports([&] { EXPECT_EQ(spStage->m_poRoadNetwork->fnAssembleRoute(spStage, vecRoute), 2); }), 0u);
    ASSERT_EQ(vecRoute.size(), 151u);
    // A lap of 150 samples (300), laid out after a lead-in of 200: the sprint in every lap, the
    // finish (section 3 from C = 101) at the end of the third.
    const f32x fLap = 300.0f, fLeadIn = 200.0f;
    for (ui32x uiLap = 0; uiLap < 3; ++uiLap)
        EXPECT_EQ(spStage->fnGetSprint(uiLap)->fnGetPosition(), fLeadIn + 50.0f + f32x(uiLap) * fLap) << uiLap;
    // C is 51 + 50 = 101, so the finish lies at 200 + 202 + 100 + 600 = 1102. It gets the last
    // lap's offset alone.
    EXPECT_EQ(spStage->fnGetSprint(3)->fnGetPosition(), fLeadIn + 2.0f * 101.0f + 100.0f + 2.0f * fLap);
    // Two repeated ends, 100 samples of lead-in, three laps of 150 and 100 samples of lead-out
    // make 652; the lead-in of 200 at 2 per sample gives the first 100.
    EXPECT_EQ(spStage->fnGetSpline().size(), 2u + 100u + 3u * 150u + 100u);
    Free(spStage);
}
