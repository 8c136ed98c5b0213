// The road builder's splines: borders at half the corridor width, the corner push, the width
// kept through bends, the flat profile margins, carriageway edges, markers, the altitude query
// and the degenerate sections that are given length 0.
#include "basic/Random.h"
#include "stagebuilder/tests/RoadBuildFixture.h"
#include <cmath>

using namespace RoadBuildFixture;

namespace
{
// Turns the out-parameter query into a value that can be used inside an expectation. The parameter
// runs from 0 at the start of the spline to 1 at its end.
NiPoint3 fn_kAt(CRoadSpline *_poSpline, f32x _t)
{
    NiPoint3 kPoint;
    _poSpline->fnGetPointAt(_t, &kPoint);
    return kPoint;
}
} // namespace

TEST(RoadBuilderSplines, AConstructedBuilderIsEmptyWithTypeSevenAndNoStart)
{
    RoadBuilderPtr spBuilder = new RoadBuilder();
    EXPECT_EQ(spBuilder->m_iRoadType, 7);
    // Ratios along a road lie between 0 and 1, so -1 can stand for "no start". Adding a marker of
    // kind 0 or 1 replaces it.
    EXPECT_EQ(spBuilder->m_fStartRatio, -1.0f);
    EXPECT_FALSE(spBuilder->fnHasSplines());
    EXPECT_EQ(RoadBuilder::ms_fThird, 0.33333334f);
    EXPECT_EQ(RoadBuilder::ms_fCos45, 0.70710677f);
}

TEST(RoadBuilderSplines, ATwoPointPlanGivesBordersAtHalfTheWidthAndNoPush)
{
    for (i32x iType = 0; iType < CStageConstant_ERoadType_Count; ++iType)
    {
        RoadBuilderPtr spBuilder = fn_spStraight(100.0f, iType);
        const f32x fHalf = CStageConstant::m_a7_fRoadBlocWidth[iType] * 0.5f;
        // Two points have no corner between them, so the plan must come through unchanged,
        // compared exactly.
        EXPECT_EQ(spBuilder->m_vecPlanPoints, (std::vector<NiPoint3>{NiPoint3(0, 0, 0), NiPoint3(100, 0, 0)}));
        EXPECT_NEAR(spBuilder->m_fLength, 100.0f, 0.01f) << iType;
        for (f32x t : {0.0f, 0.25f, 0.5f, 1.0f})
        {
            // The road runs along +x, so left is +y and right is -y. For road type 0, 9 wide, the
            // borders lie at 4.5 and -4.5.
            EXPECT_NEAR(fn_kAt(spBuilder->m_poLeftSpline, t).y, fHalf, 1e-4f) << iType << " " << t;
            EXPECT_NEAR(fn_kAt(spBuilder->m_poRightSpline, t).y, -fHalf, 1e-4f) << iType << " " << t;
            EXPECT_NEAR(fn_kAt(spBuilder->m_poCenterSpline, t).y, 0.0f, 1e-4f);
        }
    }
}

TEST(RoadBuilderSplines, AnEmptyPlanBuildsAStraightRoadAlongXOfTheProfilesLength)
{
    RoadBuilderPtr spBuilder = new RoadBuilder();
    spBuilder->m_iRoadType = 1;
    // Profile points hold the distance in y and the altitude in z. The length is measured along
    // the slope: sqrt(30 x 30 + 40 x 40) = 50, not the 30 of the distance alone, and the end
    // altitude stays 40.
    spBuilder->fnSetProfile({NiPoint3(0, 0, 0), NiPoint3(0, 30, 40)}, false, false, 0, 0, 0, 0, 0);
    spBuilder->fnBuildSplines();
    EXPECT_TRUE(spBuilder->m_vecPlanPoints.empty()) << "the temporary plan is emptied again";
    EXPECT_NEAR(spBuilder->m_fLength, 50.0f, 0.01f);
    const NiPoint3 kEnd = fn_kAt(spBuilder->m_poCenterSpline, 1.0f);
    EXPECT_NEAR(kEnd.x, 50.0f, 0.01f);
    EXPECT_NEAR(kEnd.y, 0.0f, 1e-4f);
    EXPECT_NEAR(spBuilder->fnGetAltitudeAtRatio(1.0f), 40.0f, 0.01f);
}

TEST(RoadBuilderSplines, ANearlyStraightCornerEndsTheCornerPush)
{
    // Corner 2 bends by a cross product of 0.005 (below 0.01), corner 3 sharply.
    const f32x fS = 0.005f, fC = std::sqrt(1.0f - fS * fS);
    // fC and fS form a unit direction, so P3 lies 100 units from P2 and the cross product of the
    // two unit directions at P2 is fS itself.
    const NiPoint3 P2(200, 0, 0), P3 = P2 + NiPoint3(fC, fS, 0) * 100.0f;
    const std::vector<NiPoint3> vecPlan = {NiPoint3(0, 0, 0), NiPoint3(100, 0, 0), P2, P3, P3 + NiPoint3(0, 100, 0),
                                           P3 + NiPoint3(0, 200, 0)};
    RoadBuilderPtr spBuilder = new RoadBuilder();
    spBuilder->m_iRoadType = 0;
    // The push is called directly on a fresh plan, without building splines, so that the moved
    // points can be compared one by one.
    spBuilder->fnSetPlan(vecPlan);
    spBuilder->fnPushCorners();
    EXPECT_EQ(spBuilder->m_vecPlanPoints, vecPlan) << "the push stopped at corner 2";

    // The same with a real corner at 2: it moves, and the pass goes on to corner 3.
    std::vector<NiPoint3> vecBent = {NiPoint3(0, 0, 0), NiPoint3(100, 0, 0), NiPoint3(200, 0, 0),
                                     NiPoint3(200, 100, 0), NiPoint3(300, 100, 0), NiPoint3(400, 100, 0)};
    // Setting a plan replaces the former one, so the builder can be used again.
    spBuilder->fnSetPlan(vecBent);
    spBuilder->fnPushCorners();
    EXPECT_NE(spBuilder->m_vecPlanPoints[2], vecBent[2]);
    EXPECT_NE(spBuilder->m_vecPlanPoints[3], vecBent[3]);
    // Point 1 lies on a straight line in both plans. It neither moves nor ends the pass, which
    // shows that the pass begins at corner 2.
    EXPECT_EQ(spBuilder->m_vecPlanPoints[1], vecBent[1]);
    // Fewer than 5 points: no push.
    spBuilder->fnSetPlan({NiPoint3(0, 0, 0), NiPoint3(100, 0, 0), NiPoint3(100, 100, 0), NiPoint3(200, 100, 0)});
    spBuilder->fnPushCorners();
    // Point 2 is a real right-angle corner here, so it is the number of points and not the shape
    // that keeps it in place.
    EXPECT_EQ(spBuilder->m_vecPlanPoints[2], NiPoint3(100, 100, 0));
}

TEST(RoadBuilderSplines, ABendKeepsTheFullWidthBetweenItsBorders)
{
    // Both directions are run because the inner border changes sides: it is the left one in a left
    // turn and the right one in a right turn.
    for (bool bLeftTurn : {true, false})
    {
        const f32x fSide = bLeftTurn ? 1.0f : -1.0f;
        RoadBuilderPtr spBuilder = new RoadBuilder();
        spBuilder->m_iRoadType = 0;
        spBuilder->fnSetPlan({NiPoint3(0, 0, 0), NiPoint3(60, 0, 0), NiPoint3(60, 60 * fSide, 0)});
        spBuilder->fnSetProfile({NiPoint3(0, 0, 0), NiPoint3(0, 120, 0)}, false, false, 0, 0, 0, 0, 0);
        std::vector<NiPoint3> vecLeft, vecCentre, vecRight;
        // The three lists are filled in step: the same index is the same place along the road,
        // which the comparisons below rely on.
        spBuilder->fnComputeBorders(vecLeft, vecCentre, vecRight);
        ASSERT_EQ(vecLeft.size(), vecRight.size());
        ASSERT_EQ(vecLeft.size(), vecCentre.size());
        // A lower bound on the samples, so that the loop below cannot pass on a nearly empty list.
        ASSERT_GT(vecLeft.size(), 10u);
        i32x iExact = 0;
        for (size_t i = 0; i < vecLeft.size(); ++i)
        {
            const f32x fWidth = (vecLeft[i] - vecRight[i]).Length();
            EXPECT_NEAR(fWidth, 9.0f, 0.05f) << i;
            // The comparison adds 1 for each sample that has the full width almost exactly. The
            // looser 0.05 above allows for the samples in between.
            iExact += std::fabs(fWidth - 9.0f) < 1e-4f;
            EXPECT_NEAR((vecCentre[i] - (vecLeft[i] + vecRight[i]) * 0.5f).Length(), 0.0f, 1e-3f) << i;
        }
        EXPECT_GT(iExact, 0) << "the bend's outer samples stand at W from the inner ones";
    }
}

TEST(RoadBuilderSplines, FlatMarginsAtIntersectionsFollowTheCornerTables)
{
    // A flat profile 1000 long: the margin is its extent + 30, below 0.3 or 0.7 of the length.
    struct SCase
    {
        i32x m_iSize, m_iKindA, m_iKindB;
        f32x m_fMargin;
    };
    // The largest margin here is 64, well below 0.3 x 1000 = 300, so the cap by segment length
    // never acts and the corner extents show unaltered.
    const SCase a_oCases[] = {
        {0, 3, 3, 50.0f},  // open country: 20 + 30
        {4, 1, 3, 45.0f},  // city: max(15, 6) + 30
        {3, 2, 2, 42.0f},  // city: 12 + 30
        {2, 1, 0, 30.0f},  // village: kind 1 counts as 0
        {2, 2, 0, 62.0f},  // village: 32 + 30
        {1, 0, 3, 64.0f},  // village: 34 + 30
    };
    for (const SCase &roCase : a_oCases)
    {
        RoadBuilderPtr spCase = new RoadBuilder();
        RoadBuilder &oBuilder = *spCase;
        oBuilder.fnSetProfile({NiPoint3(0, 0, 5), NiPoint3(0, 1000, 5)}, true, false, roCase.m_iKindA, 0, roCase.m_iKindB,
                              0, roCase.m_iSize);
        // Two points go in and three come out: with an intersection at the start only, the start
        // is kept and a second point is set at the end of the flat margin.
        ASSERT_EQ(oBuilder.m_vecProfilePoints.size(), 3u);
        EXPECT_EQ(oBuilder.m_vecProfilePoints[0].y, 0.0f) << "the duplicated start";
        EXPECT_NEAR(oBuilder.m_vecProfilePoints[1].y, roCase.m_fMargin, 1e-3f) << roCase.m_iSize;
        EXPECT_NEAR(oBuilder.m_vecProfilePoints[2].y, 1000.0f, 1e-2f);
    }
    // Short ends take the share of the segment: 0.7 x 60 for a village's 90 degree corner.
    RoadBuilderPtr spBuilder = new RoadBuilder();
    spBuilder->fnSetProfile({NiPoint3(0, 0, 0), NiPoint3(0, 60, 0), NiPoint3(0, 200, 0)}, false, true, 0, 2, 0, 0, 2);
    // Three points were given and one is inserted before the end. 0.7 x 140 = 98 is above 62, so
    // the margin stays 62 and the inserted point lies at 138.
    ASSERT_EQ(spBuilder->m_vecProfilePoints.size(), 4u);
    EXPECT_NEAR(spBuilder->m_vecProfilePoints[2].y, 200.0f - 62.0f, 1e-3f) << "the margin is min(62, 0.7 x 140)";
    EXPECT_EQ(spBuilder->m_vecProfilePoints[3].y, 200.0f);
    // Without intersections the profile stays as given.
    spBuilder->fnSetProfile({NiPoint3(0, 0, 0), NiPoint3(0, 60, 3)}, false, false, 2, 2, 2, 2, 2);
    EXPECT_EQ(spBuilder->m_vecProfilePoints, (std::vector<NiPoint3>{NiPoint3(0, 0, 0), NiPoint3(0, 60, 3)}));
}

TEST(RoadBuilderSplines, MarginsLongerThanTheSectionReportANegativeScale)
{
    RoadBuilderPtr spBuilder = new RoadBuilder();
    const std::vector<NiPoint3> vecProfile = {NiPoint3(0, 0, 0), NiPoint3(0, 50, 0)};
    // The margins at both ends together exceed the 50 unit profile, so the remainder to be scaled
    // would be negative. That gives one report, and the points are kept at their given places.
    EXPECT_EQ(fn_uiReportsOf([&] { spBuilder->fnSetProfile(vecProfile, true, true, 2, 2, 2, 2, 2); }), 1u);
    // Both ends are still duplicated, so the list has two segments of length zero that later steps
    // must cope with.
    EXPECT_EQ(spBuilder->m_vecProfilePoints,
              (std::vector<NiPoint3>{NiPoint3(0, 0, 0), NiPoint3(0, 0, 0), NiPoint3(0, 50, 0), NiPoint3(0, 50, 0)}))
        << "copied, not scaled";
}

TEST(RoadBuilderSplines, CarriagewayPairsEveryTwoMetresAndNoneUnderOneMetre)
{
    struct SCase
    {
        f32x m_fLength;
        size_t m_uiPairs;
    };
    // The count is the length over 2, rounded to the nearest: 0.45 gives 0, 1.55 gives 2 and 1.45
    // gives 1.
    for (const SCase &roCase : {SCase{100.0f, 50u}, SCase{0.9f, 0u}, SCase{3.1f, 2u}, SCase{2.9f, 1u}})
    {
        RoadBuilderPtr spBuilder = fn_spStraight(roCase.m_fLength, 0, 0.0f);
        EXPECT_EQ(spBuilder->m_vecCarriagewayEdges.size(), roCase.m_uiPairs) << roCase.m_fLength;
    }
    RoadBuilderPtr spBuilder = fn_spStraight(100.0f, 2, 10.0f);
    ASSERT_EQ(spBuilder->m_vecCarriagewayEdges.size(), 50u);
    for (const EdgePair &roPair : spBuilder->m_vecCarriagewayEdges)
    {
        EXPECT_NEAR((roPair.m_kLeft - roPair.m_kRight).Length(), 4.0f, 1e-3f) << "the carriageway of a Locale";
        // Both edges take the same height, compared exactly: the carriageway has no slope across
        // the road.
        EXPECT_EQ(roPair.m_kLeft.z, roPair.m_kRight.z);
    }
    EXPECT_NEAR(spBuilder->m_vecCarriagewayEdges.front().m_kLeft.z, 0.0f, 1e-3f);
    // The last pair stands at the very end of the road. 50 pairs leave 49 gaps over 100 units, so
    // the spacing is slightly above 2; at exactly 2 the last pair would be at 98 and height 9.8.
    EXPECT_NEAR(spBuilder->m_vecCarriagewayEdges.back().m_kLeft.z, 10.0f, 1e-2f);
}

TEST(RoadBuilderSplines, MarkersByKind)
{
    struct SCase
    {
        i32x m_iKind;
        bool m_bCircuit;
        const char *m_szName; // null: none added
        f32x m_fStart;
    };
    // Kinds 0 and 1 also set the start ratio. On a circuit kind 0 sets the ratio but adds no
    // marker, while kind 1 still adds its own. The last row is an unknown kind: it reports once
    // and changes nothing.
    const SCase a_oCases[] = {{0, false, "start", 0.25f},      {0, true, nullptr, 0.25f},
                              {1, true, "start_clm", 0.25f},   {2, false, "last_km", -1.0f},
                              {3, false, "mountain_last_km", -1.0f}, {7, false, nullptr, -1.0f}};
    for (const SCase &roCase : a_oCases)
    {
        // A new builder for each case, so that a start ratio of -1 means this kind left it alone.
        RoadBuilderPtr spBuilder = new RoadBuilder();
        const ui32x uiReports = fn_uiReportsOf([&] { spBuilder->fnAddMarker(roCase.m_iKind, 0.25f, roCase.m_bCircuit); });
        EXPECT_EQ(uiReports, roCase.m_iKind == 7 ? 1u : 0u);
        EXPECT_EQ(spBuilder->m_fStartRatio, roCase.m_fStart) << roCase.m_iKind;
        if (roCase.m_szName)
        {
            ASSERT_EQ(spBuilder->m_vecMarkers.size(), 1u);
            EXPECT_EQ(spBuilder->m_vecMarkers[0].m_oName, roCase.m_szName);
            EXPECT_EQ(spBuilder->m_vecMarkers[0].m_fRatio, 0.25f);
        }
        else
            EXPECT_TRUE(spBuilder->m_vecMarkers.empty()) << roCase.m_iKind;
    }
}

TEST(RoadBuilderSplines, AltitudeRatiosAreClampedAndPavedRangesHalfOpen)
{
    RoadBuilderPtr spBuilder = fn_spStraight(100.0f, 0, 20.0f);
    // Compared exactly: a ratio outside 0 to 1 is clamped before the spline is evaluated, so both
    // calls ask for the same point.
    EXPECT_EQ(spBuilder->fnGetAltitudeAtRatio(1.5f), spBuilder->fnGetAltitudeAtRatio(1.0f));
    EXPECT_EQ(spBuilder->fnGetAltitudeAtRatio(-0.5f), spBuilder->fnGetAltitudeAtRatio(0.0f));
    EXPECT_NEAR(spBuilder->fnGetAltitudeAtRatio(0.5f), 10.0f, 0.1f);
    // The start of a range belongs to it and the end does not, so two ranges that meet at 0.5
    // would not both claim that ratio.
    spBuilder->fnSetPavedRanges({{0.25f, 0.5f}});
    EXPECT_FALSE(spBuilder->fnIsPaved(0.2f));
    EXPECT_TRUE(spBuilder->fnIsPaved(0.25f));
    EXPECT_FALSE(spBuilder->fnIsPaved(0.5f));
}

TEST(RoadBuilderSplines, DegenerateSectionsGetLengthZeroWithAReport)
{
    struct SCase
    {
        const char *m_szWhat;
        std::vector<NiPoint3> m_vecPlan, m_vecProfile;
    };
    // Each case spoils either the plan or the profile and leaves the other usable, so a failure
    // points at one input.
    const SCase a_oCases[] = {
        {"one-point plan", {NiPoint3(5, 5, 0)}, {NiPoint3(0, 0, 0), NiPoint3(0, 10, 0)}},
        {"identical waypoints", {NiPoint3(0, 0, 0), NiPoint3(10, 0, 0)}, {NiPoint3(0, 0, 3), NiPoint3(0, 0, 3)}},
        {"empty profile", {NiPoint3(0, 0, 0), NiPoint3(10, 0, 0)}, {}},
        {"plan of one place", {NiPoint3(1, 1, 0), NiPoint3(1, 1, 0)}, {NiPoint3(0, 0, 0), NiPoint3(0, 10, 0)}},
        {"non-finite", {NiPoint3(0, 0, 0), NiPoint3(NAN, 0, 0)}, {NiPoint3(0, 0, 0), NiPoint3(0, 10, 0)}},
    };
    // Switches and banks are made once for all cases. With real banks at hand, the missing
    // children below come from the zero length and not from a lack of blocs.
    CSwitches oSwitches;
    CBanks oBanks;
    for (const SCase &roCase : a_oCases)
    {
        RoadBuilderPtr spBuilder = new RoadBuilder();
        spBuilder->m_iRoadType = 0;
        spBuilder->fnSetPlan(roCase.m_vecPlan);
        spBuilder->fnSetProfile(roCase.m_vecProfile, false, false, 0, 0, 0, 0, 0);
        // At least one report is asked for, as the number may differ from case to case.
        EXPECT_GE(fn_uiReportsOf([&] { spBuilder->fnBuildSplines(); }), 1u) << roCase.m_szWhat;
        EXPECT_EQ(spBuilder->m_fLength, 0.0f) << roCase.m_szWhat;
        EXPECT_TRUE(spBuilder->m_vecCarriagewayEdges.empty());
        // Splines exist even for a rejected section, so the altitude query can follow without a
        // null check. It must give a finite number in the NAN case too.
        ASSERT_TRUE(spBuilder->fnHasSplines());
        EXPECT_TRUE(std::isfinite(spBuilder->fnGetAltitudeAtRatio(0.5f)));
        // The placements leave such a section bare.
        NiNodePtr spParent = BlocFixture::fn_pkNode("parent");
        // The four placements share one parent, so a single child count covers them all.
        spBuilder->fnBuildRoadBlocs(spParent, nullptr, oBanks.m_poBlocs.get(), 0, false, false, 0);
        spBuilder->fnBuildStreets(spParent, 4, oBanks.m_poBlocs.get(), 1, 4.5f, 0.0f, 0.0f, false);
        spBuilder->fnBuildCityBuildings(spParent, oBanks.m_poBlocs.get(), 4, 2, 7.0f, 0.0f, 0.0f, false);
        spBuilder->fnBuildVillage(spParent, oBanks.m_poBlocs.get(), nullptr, 6.5f, 0.0f, 0.0f, false);
        EXPECT_EQ(spParent->GetChildCount(), 0u) << roCase.m_szWhat;
        EXPECT_TRUE(spBuilder->m_vecRoadEdgeSamples.empty());
    }
}

TEST(RoadBuilderSplines, AZeroLengthProfileSegmentIsSkipped)
{
    RoadBuilderPtr spBuilder = new RoadBuilder();
    // The second and third points coincide, which makes the middle one of the three segments zero
    // long.
    spBuilder->fnSetProfile({NiPoint3(0, 0, 0), NiPoint3(0, 30, 3), NiPoint3(0, 30, 3), NiPoint3(0, 90, 0)}, false,
                            false, 0, 0, 0, 0, 0);
    std::vector<NiPoint3> vecControl;
    EXPECT_EQ(fn_uiReportsOf([&] { spBuilder->fnBuildProfileControlPoints(vecControl); }), 1u);
    // One first point and three more for each segment that is kept: 1 + 3 x 2 = 7. Dividing by the
    // zero length would put non-finite values into the list, which the loop below looks for.
    ASSERT_EQ(vecControl.size(), 7u);
    for (const NiPoint3 &rkPoint : vecControl)
        EXPECT_TRUE(std::isfinite(rkPoint.y) && std::isfinite(rkPoint.z));
    // a = min(l x 0.33333334, 30): a 30.15 m segment puts its inner points at a third.
    const f32x fL = std::sqrt(30.0f * 30.0f + 9.0f);
    // The length cancels out, so the expected value is a third of 30, about 10.
    EXPECT_NEAR(vecControl[1].y, 30.0f * (fL * 0.33333334f) / fL, 1e-4f);
    // The 60 m segment: 20 m, below the cap of 30.
    EXPECT_NEAR(vecControl[4].y, 30.0f + 60.0f * std::min(std::sqrt(3600.0f + 9.0f) * 0.33333334f, 30.0f) /
                                            std::sqrt(3600.0f + 9.0f), 1e-3f);
}

TEST(RoadBuilderSplines, TheModuleGeneratorStartsAtSeedOneAndReportsASecondCreation)
{
    // The generator is static and an earlier test may have left one behind, which would make the
    // creation below report.
    RoadBuilder::s_fn_vDestroyRandom();
    RoadBuilder::s_fn_vCreateRandom();
    CRandomUnique oExpected(1);
    // Each draw advances its generator, so the first value is compared before anything else draws
    // from either.
    EXPECT_EQ(RoadBuilder::m_poRandom->m_fn_uiRandRaw(), oExpected.m_fn_uiRandRaw());
    EXPECT_EQ(fn_uiReportsOf([] { RoadBuilder::s_fn_vCreateRandom(); }), 1u);
    // The second creation reports but leaves a generator in place.
    ASSERT_TRUE(RoadBuilder::m_poRandom);
    RoadBuilder::s_fn_vDestroyRandom();
    // The pointer is cleared on destruction, so the next test can create the generator again
    // without a report.
    EXPECT_EQ(RoadBuilder::m_poRandom, nullptr);
}
