// Tests of fitting the top view to the profile, laying out the stage's route samples and the
// spline terms and centre points read from them.
#include "StageFixture.h"
#include <gtest/gtest.h>
#include <stdexcept>

using namespace StageFixture;

namespace
{
f32x fn_fPolylineLength(const std::vector<NiPoint3> &_rvecPoints)
{
    // Starting at index 1 keeps the loop from running on a list of no or one point, which gives 0.
    f32x fLength = 0.0f;
    for (size_t i = 1; i < _rvecPoints.size(); ++i)
        fLength += (_rvecPoints[i] - _rvecPoints[i - 1]).Length();
    return fLength;
}
} // namespace

TEST(StageRoute, ScalingAStretchMovesOnlyFreeInteriorPoints)
{
    struct Case
    {
        const char *szName;
        std::vector<NiPoint3> vecPoints;
        f32x fTarget;
        // An empty list holds no point fixed; otherwise it has one flag per point.
        std::vector<bool> vecFixed;
        bool bResult;
        bool bUnchanged;
    };
    // Both sides measure sqrt(50 * 50 + 30 * 30), about 58.3, so the stretch is about 116.6 long
    // over a chord of 100.
    const std::vector<NiPoint3> vecBent{NiPoint3(0, 0, 0), NiPoint3(50, 30, 0), NiPoint3(100, 0, 0)};
    const f32x fBent = fn_fPolylineLength(vecBent);
    // The result does not say whether the target was met. A straight stretch of three points has
    // no bend to enlarge and returns true at length 100, though 150 was asked. Two points leave
    // nothing to move and return false. A target of 60 is below the chord of 100 and cannot be
    // reached: the call returns false, yet the points have been changed.
    const Case a_oCases[] = {
        {"within one unit", vecBent, fBent + 0.9f, {}, true, true},
        {"straight cannot grow", {NiPoint3(0, 0, 0), NiPoint3(40, 0, 0), NiPoint3(100, 0, 0)}, 150.0f, {}, true, true},
        {"shorter than the chord", vecBent, 60.0f, {}, false, false},
        {"two points", {NiPoint3(0, 0, 0), NiPoint3(100, 0, 0)}, 150.0f, {}, false, true},
        {"grows", vecBent, 140.0f, {}, true, false},
    };
    for (const Case &roCase : a_oCases)
    {
        // The call changes the points in place, so it works on a copy and the case keeps the
        // originals for comparison.
        std::vector<NiPoint3> vecPoints = roCase.vecPoints;
        EXPECT_EQ(StageData::fnScaleStretch(vecPoints, roCase.fTarget, roCase.vecFixed), roCase.bResult)
            << roCase.szName;
        // The ends join the neighbouring stretches, so moving one would tear the route apart; they
        // are compared exactly, also after a failure.
        EXPECT_EQ(vecPoints.front(), roCase.vecPoints.front()) << roCase.szName;
        EXPECT_EQ(vecPoints.back(), roCase.vecPoints.back()) << roCase.szName;
        if (roCase.bUnchanged)
            EXPECT_EQ(vecPoints, roCase.vecPoints) << roCase.szName;
        else if (roCase.bResult)
            EXPECT_NEAR(fn_fPolylineLength(vecPoints), roCase.fTarget, 1.0f) << roCase.szName;
        else // fitted to the chord: a straight line
            EXPECT_NEAR(fn_fPolylineLength(vecPoints), 100.0f, 1.0f) << roCase.szName;
    }
    // A stretch nearly straight already shrinks towards its target within the passes it has.
    std::vector<NiPoint3> vecPoints = vecBent;
    EXPECT_TRUE(StageData::fnScaleStretch(vecPoints, 105.0f, {}));
    // Just the direction is checked, down from about 116.6. The ends stay 100 apart, so no
    // polyline between them can be shorter than that.
    EXPECT_LT(fn_fPolylineLength(vecPoints), fBent);
    EXPECT_GE(fn_fPolylineLength(vecPoints), 100.0f);
}

TEST(StageRoute, AFixedPointStaysWhileTheOthersMove)
{
    std::vector<NiPoint3> vecPoints{NiPoint3(0, 0, 0), NiPoint3(25, 20, 0), NiPoint3(50, 20, 0), NiPoint3(75, 20, 0),
                                    NiPoint3(100, 0, 0)};
    const std::vector<NiPoint3> vecBefore = vecPoints;
    // The stretch has to grow from about 114 to 160 while its middle point is held, so the points
    // on either side must take up the whole change.
    EXPECT_TRUE(StageData::fnScaleStretch(vecPoints, 160.0f, {false, false, true, false, false}));
    EXPECT_EQ(vecPoints[2], vecBefore[2]);
    EXPECT_NE(vecPoints[1], vecBefore[1]);
    EXPECT_NE(vecPoints[3], vecBefore[3]);
}

TEST(StageRoute, TheRouteTakesTheProfilesProportionsStretchByStretch)
{
    // Two equal stretches of the top view fitted to profile stretches of 160 and 140.
    StageDataPtr spStage = fn_spLoad(fn_oStage(
        "<section length=\"1.6\" slope=\"0\"/><checkpoint/><section length=\"1.4\" slope=\"0\"/>",
        "<top><point x=\"0\" y=\"0\"/><point x=\"50\" y=\"50\"/><point x=\"100\" y=\"0\" checkpoint=\"1\"/>"
        "<point x=\"150\" y=\"50\"/><point x=\"200\" y=\"0\"/></top>"));
    // The length is taken before the fit, which works in the top view's own units. The route
    // measures 4 * 70.7 = 282.8 against a profile of 300, so the scale is about 1.061, and a
    // profile stretch of 160 asks for about 151 units of route.
    const f32x fRoute = spStage->fnGetRouteLength();
    ASSERT_TRUE(spStage->fnFitRouteToProfile());
    const f32x fScale = 300.0f / fRoute;
    const f32x fFirst = spStage->fnGetDistanceToWaypoint(2);
    // Distances run from the start of the route, so the second stretch is the difference between
    // the last waypoint and the checkpoint.
    const f32x fSecond = spStage->fnGetDistanceToWaypoint(4) - fFirst;
    EXPECT_NEAR(fFirst * fScale, 160.0f, 1.0f);
    EXPECT_NEAR(fSecond * fScale, 140.0f, 1.0f);
    // Checkpoints and ends stay.
    EXPECT_NEAR(spStage->fnGetWaypoint(2)->fnGetPosition().x, 100.0f, 1e-3f);
    EXPECT_NEAR(spStage->fnGetWaypoint(4)->fnGetPosition().x, 200.0f, 1e-3f);
}

TEST(StageRoute, FitFailuresAndTheNothingToDoCase)
{
    struct Case
    {
        const char *szName;
        const char *szProfile;
        const char *szTop;
        bool bResult;
        bool bMoved;
    };
    // Without checkpoints in the top view there is nothing to pair and the call succeeds, leaving
    // the route alone. A mismatch in number is found before anything moves. In the last case the
    // first stretch is already fitted when the middle one, with no free point, fails: a false
    // result therefore does not mean an unchanged route.
    const Case a_oCases[] = {
        {"no checkpoint in the top view", "<section length=\"3\" slope=\"0\"/><checkpoint/>",
         "<point x=\"0\" y=\"0\"/><point x=\"50\" y=\"30\"/><point x=\"100\" y=\"0\"/>", true, false},
        {"checkpoints do not pair up", "<section length=\"3\" slope=\"0\"/>",
         "<point x=\"0\" y=\"0\"/><point x=\"50\" y=\"30\" checkpoint=\"1\"/><point x=\"70\" y=\"0\"/>"
         "<point x=\"100\" y=\"0\" checkpoint=\"1\"/>",
         false, false},
        {"a stretch of only its two checkpoints",
         "<section length=\"1\" slope=\"0\"/><checkpoint/><section length=\"1\" slope=\"0\"/><checkpoint/>"
         "<section length=\"1\" slope=\"0\"/>",
         "<point x=\"0\" y=\"0\"/><point x=\"50\" y=\"30\"/><point x=\"100\" y=\"0\" checkpoint=\"1\"/>"
         "<point x=\"200\" y=\"0\" checkpoint=\"1\"/><point x=\"250\" y=\"20\"/><point x=\"300\" y=\"0\"/>",
         false, true},
    };
    for (const Case &roCase : a_oCases)
    {
        StageDataPtr spStage =
            fn_spLoad(fn_oStage(roCase.szProfile, std::string("<top>") + roCase.szTop + "</top>"));
        // Positions are copied by value, since the fit moves the stage's own waypoints.
        std::vector<NiPoint3> vecBefore;
        for (ui32x i = 0; i < spStage->fnGetNbWaypoints(); ++i)
            vecBefore.push_back(spStage->fnGetWaypoint(i)->fnGetPosition());
        EXPECT_EQ(spStage->fnFitRouteToProfile(), roCase.bResult) << roCase.szName;
        bool bMoved = false;
        for (ui32x i = 0; i < spStage->fnGetNbWaypoints(); ++i)
            bMoved = bMoved || (spStage->fnGetWaypoint(i)->fnGetPosition() - vecBefore[i]).Length() > 1e-3f;
        EXPECT_EQ(bMoved, roCase.bMoved) << roCase.szName;
    }
}

TEST(StageRoute, ACircuitLaysOutLeadInLapsAndLeadOut)
{
    struct Case
    {
        i32x iLaps, iStartKind, iFinishKind;
        size_t uiSamples;
    };
    // Samples lie 2 units apart, so a lead gives half its length in samples: 200 gives 100, 80
    // gives 40, 286 gives 143 and 50 gives 25. A lap counts 1000, and 2 more are the repeated
    // ends. The start kind sets the lead-in and the finish kind the lead-out; with 0 laps just the
    // two leads remain.
    const Case a_oCases[] = {
        {3, 0, 3, 100 + 3 * 1000 + 25 + 2},
        {1, 0, 0, 100 + 1000 + 100 + 2},
        {2, 1, 4, 40 + 2 * 1000 + 25 + 2},
        {0, 2, 2, 143 + 143 + 2},
    };
    // The lap has 1001 samples but counts as 1000, so that its closing sample is not laid out
    // beside the next lap's first.
    const std::vector<StageData::tdPointPair> vecLap = fn_vecCircle(1001, 318.5f, 8.0f, false);
    for (const Case &roCase : a_oCases)
    {
        StageDataPtr spStage = new StageData();
        spStage->m_bCircuit = true;
        spStage->m_iNbLaps = roCase.iLaps;
        spStage->m_iStartKind = roCase.iStartKind;
        spStage->m_iFinishKind = roCase.iFinishKind;
        spStage->fnBuildCircuitRoute(vecLap);
        const std::vector<StageData::tdPointPair> &rvecSpline = spStage->fnGetSpline();
        ASSERT_EQ(rvecSpline.size(), roCase.uiSamples) << roCase.iLaps;
        // Duplicated ends, the lead-in taken from the lap's end, the first lap at the start line.
        const size_t uiLeadIn = size_t(spStage->fnGetCircuitLeadIn() / 2.0f);
        EXPECT_EQ(rvecSpline[0], rvecSpline[1]);
        EXPECT_EQ(rvecSpline[rvecSpline.size() - 1], rvecSpline[rvecSpline.size() - 2]);
        // For a lead-in of 100 samples this is vecLap[900]; 100 entries later the lap starts with
        // vecLap[0], so the lead-in ends on sample 999.
        EXPECT_EQ(rvecSpline[1], vecLap[1001 - uiLeadIn - 1]);
        EXPECT_EQ(rvecSpline[1 + uiLeadIn], vecLap[0]);
    }
}

TEST(StageRoute, ACircuitRetimesItsSprintsInRouteDistances)
{
    StageDataPtr spStage = new StageData();
    spStage->m_bCircuit = true;
    spStage->m_iNbLaps = 2;
    spStage->m_vecSprintAsRead = {fn_spSprint("sprint_bonif", 0.0f, 0.0f), fn_spSprint("finish_classic", 0.0f, 0.0f)};
    // The list already has its final size, (2 - 1) * 2 laps + 1 = 3, with -1 in the second lap's
    // copy. The results are 500 + 200, 500 + 2000 + 200 and 1990 + 2000 + 200.
    spStage->m_vecSprint = {fn_spSprint("sprint_bonif", 0.0f, 500.0f), fn_spSprint("sprint_bonif", 0.0f, -1.0f),
                            fn_spSprint("finish_classic", 0.0f, 1990.0f)};
    spStage->fnBuildCircuitRoute(fn_vecStraight(1001, 8.0f));
    // Lap of 2000: each lap's copy 2000 further, the finish one lap further, all after the lead-in 200.
    EXPECT_FLOAT_EQ(spStage->fnGetSprint(0)->fnGetPosition(), 700.0f);
    EXPECT_FLOAT_EQ(spStage->fnGetSprint(1)->fnGetPosition(), 2700.0f);
    EXPECT_FLOAT_EQ(spStage->fnGetSprint(2)->fnGetPosition(), 4190.0f);
}

TEST(StageRoute, ARouteNotACircuitIsCopiedWithDuplicatedEnds)
{
    StageDataPtr spStage = new StageData();
    const std::vector<StageData::tdPointPair> vecLap = fn_vecStraight(10, 6.0f);
    spStage->fnBuildCircuitRoute(vecLap);
    // 10 samples and the two repeated ends make 12; no lead is added, whatever the start and
    // finish kinds say.
    ASSERT_EQ(spStage->fnGetSpline().size(), 12u);
    EXPECT_EQ(spStage->fnGetSpline()[0], vecLap[0]);
    EXPECT_EQ(spStage->fnGetSpline()[11], vecLap[9]);
    // A second build replaces the samples of the first, and an empty lap leaves none, not even
    // repeated ends.
    spStage->fnBuildCircuitRoute({});
    EXPECT_TRUE(spStage->fnGetSpline().empty());
}

TEST(StageRoute, SplineTermsAndCentrePoints)
{
    StageDataPtr spStage = new StageData();
    // Samples 0..5 along x with a kink in y at sample 2.
    std::vector<StageData::tdPointPair> vecSamples = fn_vecStraight(6, 4.0f);
    // Both edges are raised by the same amount, so the centre line has the kink too, with a height
    // of 1 at x = 4.
    vecSamples[2].first.y += 1.0f;
    vecSamples[2].second.y += 1.0f;
    spStage->m_vecSpline = vecSamples;
    std::vector<StageData::tdPointPair> vecC, vecB, vecA;
    f32x fLength = 0.0f;
    spStage->fnGetSplineCoefficients(vecC, vecB, vecA, fLength);
    // A term needs three consecutive samples, so 6 samples give 6 - 2 = 4 terms.
    ASSERT_EQ(vecC.size(), 4u);
    EXPECT_FLOAT_EQ(fLength, 6.0f);
    // The first term is the middle of samples 0 and 1, the second their difference, and the third
    // half the second difference: y of samples 0 to 2 is 2, 2, 3, giving (2 - 2 * 2 + 3) / 2 =
    // 0.5. At parameter 1 they add up to (3, 2.5), the middle of samples 1 and 2, so neighbouring
    // pieces join.
    EXPECT_EQ(vecC[0].first, NiPoint3(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(vecB[0].first, NiPoint3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(vecA[0].first, NiPoint3(0.0f, 0.5f, 0.0f));
    EXPECT_EQ(vecA[1].second, NiPoint3(0.0f, -1.0f, 0.0f));

    struct Case
    {
        f32x fDistance;
        NiPoint3 kPoint;
    };
    // The centre is the mean of the two edges, interpolated linearly between samples 2 units
    // apart: 3 is halfway from (2,0) to (4,1). 11 lies past the last sample at 10 and continues
    // the last segment's line.
    const Case a_oCases[] = {{0.0f, NiPoint3(0, 0, 0)},  {3.0f, NiPoint3(3, 0.5f, 0)}, {4.0f, NiPoint3(4, 1, 0)},
                             {10.0f, NiPoint3(10, 0, 0)}, {11.0f, NiPoint3(11, 0, 0)}};
    for (const Case &roCase : a_oCases)
        EXPECT_EQ(spStage->fnGetSplinePoint(roCase.fDistance), roCase.kPoint) << roCase.fDistance;
    // 12 is the first distance refused at the far end. Converting 1e30 or NaN to an integer index
    // is undefined in C++, so the range has to be tested on the float, in a form that NaN also
    // fails.
    for (f32x fOutside : {-0.5f, 12.0f, 1e30f, std::nanf("")})
        EXPECT_THROW(spStage->fnGetSplinePoint(fOutside), std::out_of_range) << fOutside;
}
