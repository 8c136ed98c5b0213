// Tests of the road spline: end points and their float constants, extrapolation, the end-rule
// tangents, lengths, distance-ratio queries and their cache, sampling, and degenerate input.
#include "basic/Assert.h"
#include "stagebuilder/RoadSpline.h"
#include <gtest/gtest.h>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
// Points run along x from 0, so the last lies at (_iCount - 1) * _fSpacing: a count of 4 and a
// spacing of 2 give x = 0, 2, 4, 6.
std::vector<NiPoint3> fn_vecStraight(i32x _iCount, f32x _fSpacing)
{
    std::vector<NiPoint3> vec;
    for (i32x i = 0; i < _iCount; ++i)
        vec.emplace_back(f32x(i) * _fSpacing, 0.0f, 0.0f);
    return vec;
}

// Comparing bits tells apart floats that differ only in the last place, and also 0.0 from -0.0,
// which compare equal as floats.
ui32x fn_uiBits(f32x _f)
{
    return std::bit_cast<ui32x>(_f);
}
} // namespace

// Both ends are tripled, so two or more points, n of them, become n + 4 control points and n + 1
// segments: 2 points give 6 and 3. One point or none gives 4 control points, just enough for one
// segment.
TEST(RoadSpline, ControlPointsRepeatTheEnds)
{
    CRoadSpline oTwo(3, 0.5f, {NiPoint3(5, 5, 5), NiPoint3(15, 5, 5)});
    EXPECT_EQ(oTwo.m_sNbControlPoints, 6);
    EXPECT_EQ(oTwo.m_iNbSegments, 3);
    EXPECT_EQ(oTwo.m_fNbSegments, 3.0f);
    EXPECT_EQ(oTwo.m_sOrder, 3);
    EXPECT_EQ(oTwo.m_fParameter, 0.5f);
    EXPECT_EQ(oTwo.m_kOrigin, NiPoint3(5, 5, 5));
    // Control points are held relative to the first input point: 5 - 5 = 0 here, 15 - 5 = 10 for
    // the next.
    EXPECT_EQ(oTwo.m_a_kControlPoints[2], NiPoint3(0, 0, 0));
    EXPECT_EQ(oTwo.m_a_kControlPoints[3], NiPoint3(10, 0, 0));
    // No ratio from 0 to 1 equals this start value, so a first cached query cannot pass for a
    // repeat.
    EXPECT_EQ(oTwo.m_fCachedRatio, -FLT_MAX);

    CRoadSpline oFour(3, 0.0f, fn_vecStraight(4, 2.0f));
    ASSERT_EQ(oFour.m_sNbControlPoints, 8);
    const f32x a_fX[] = {0, 0, 0, 2, 4, 6, 6, 6};
    for (i32x i = 0; i < 8; ++i)
        EXPECT_EQ(oFour.m_a_kControlPoints[size_t(i)].x, a_fX[i]) << i;

    for (const std::vector<NiPoint3> &rvec : {std::vector<NiPoint3>{NiPoint3(1, 2, 3)}, std::vector<NiPoint3>{}})
    {
        CRoadSpline oOne(3, 0.0f, rvec);
        EXPECT_EQ(oOne.m_sNbControlPoints, 4);
        EXPECT_EQ(oOne.m_iNbSegments, 1);
        NiPoint3 kP;
        oOne.fnGetPointAt(0.5f, &kP);
        // The result is the input point itself, not the zero it is held as, so fnGetPointAt adds
        // the origin back.
        EXPECT_EQ(kP, rvec.empty() ? NiPoint3::ZERO : rvec[0]);
        EXPECT_EQ(oOne.fnGetLength(0, 1), 0.0f);
        EXPECT_EQ(oOne.fnGetCachedPointAtDistanceRatio(0.5f, &kP), 0.0f);
    }
}

TEST(RoadSpline, PointsCarryTheWeightError)
{
    CRoadSpline oSpline(3, 0.0f, {NiPoint3(0, 0, 0), NiPoint3(10, 0, 0)});
    struct SCase
    {
        f32x m_fT;
        // 0x41200007 is 7 steps of 2^-20 above 10, and 0x40A00008 is 8 steps of 2^-21 above 5.
        ui32x m_uiBitsX;
    };
    // 10.0000067 at the end and 5.0000038 in the middle: the weights sum to 1.0000007.
    const SCase a_oCases[] = {{0.0f, 0x00000000u}, {1.0f, 0x41200007u}, {0.5f, 0x40A00008u}};
    for (const SCase &roCase : a_oCases)
    {
        // Starting from -1 shows that y and z are written even where the result is 0.
        NiPoint3 kP(-1, -1, -1);
        oSpline.fnGetPointAt(roCase.m_fT, &kP);
        EXPECT_EQ(fn_uiBits(kP.x), roCase.m_uiBitsX) << roCase.m_fT << " gives " << kP.x;
        EXPECT_EQ(kP.y, 0.0f);
        EXPECT_EQ(kP.z, 0.0f);
    }
    // With an exact 1/6 the end would be 10.000001: the constant is the stored one.
    EXPECT_EQ(fn_uiBits(CRoadSpline::ms_fK6), fn_uiBits(0.166667f));
    EXPECT_NE(CRoadSpline::ms_fK6, 1.0f / 6.0f);
    // This is the float nearest 2/3. Where segments join, the weights are 0.166667 + 0.6666667 +
    // 0.166667 = 1.0000007, which on the tripled end at x = 10 gives the 10.0000067 expected
    // above.
    EXPECT_EQ(fn_uiBits(CRoadSpline::ms_fK23), 0x3F2AAAABu);
    EXPECT_EQ(fn_uiBits(CRoadSpline::ms_fK5), fn_uiBits(0.500001f));
    EXPECT_NEAR(oSpline.fnGetLength(0, 1), 10.0f, 0.01f);
    EXPECT_EQ(oSpline.fnGetLength(0, 1), oSpline.m_fWholeLength);
}

TEST(RoadSpline, OutOfRangeParametersAreReportedAndExtrapolated)
{
    CRoadSpline oSpline(3, 0.0f, {NiPoint3(0, 0, 0), NiPoint3(10, 0, 0)});
    const f32x a_fOutside[] = {1.5f, -0.5f};
    for (f32x fT : a_fOutside)
    {
        fn_vAssertResetSites();
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        NiPoint3 kP, kExpected;
        oSpline.fnGetPointAt(fT, &kP);
        EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1) << fT;
        // fnGetPoint counts in segments, not from 0 to 1: with 3 segments, 1.5 becomes 4.5 and
        // -0.5 becomes -1.5.
        oSpline.fnGetPoint(fT * 3.0f, &kExpected);
        EXPECT_EQ(kP, kExpected);
        EXPECT_TRUE(fT > 1.0f ? kP.x > 10.1f : kP.x < -0.1f) << kP.x;
    }
    // A NaN parameter lands on an end segment, never outside the control points.
    NiPoint3 kP;
    // These three calls have no expected value, they only have to return. 1e30 does not fit a
    // 32-bit integer, so it cannot serve as a segment number as it comes.
    oSpline.fnGetPoint(std::nanf(""), &kP);
    oSpline.fnGetPoint(1e30f, &kP);
    oSpline.fnGetPoint(-1e30f, &kP);
}

TEST(RoadSpline, TangentsUseTheEndRules)
{
    // The first control point more than 1 unit away gives the start direction.
    CRoadSpline oBent(3, 0.0f, {NiPoint3(0, 0, 0), NiPoint3(0.5f, 0.5f, 0), NiPoint3(0, 3, 0), NiPoint3(4, 3, 0)});
    NiPoint3 kT;
    // The tripled end makes the derivative vanish here, so the direction is taken from a control
    // point instead: (0.5, 0.5) is only about 0.71 away and is passed over, (0, 3) is 3 away and
    // gives (0, 1).
    oBent.fnGetTangent(0.0f, &kT);
    EXPECT_NEAR(kT.x, 0.0f, 1e-6f);
    EXPECT_NEAR(kT.y, 1.0f, 1e-6f);
    // From the other end, (0, 3) is 4 units from (4, 3), which gives (1, 0).
    oBent.fnGetTangent(1.0f, &kT);
    EXPECT_NEAR(kT.x, 1.0f, 1e-6f);
    EXPECT_NEAR(kT.y, 0.0f, 1e-6f);
    // Straight: inner segments follow the line; the speed is the derivative's length.
    CRoadSpline oStraight(3, 0.0f, fn_vecStraight(6, 3.0f));
    for (f32x fT : {0.0f, 0.3f, 0.5f, 0.7f, 1.0f})
    {
        oStraight.fnGetTangent(fT, &kT);
        EXPECT_NEAR(kT.x, 1.0f, 1e-5f) << fT;
        NiPoint3 kD;
        oStraight.fnGetDerivative(fT, &kD);
        EXPECT_FLOAT_EQ(oStraight.fnGetSpeed(fT), kD.Length());
    }
    // All points within 1 unit: the whole chord, here zero, is a reported null vector.
    CRoadSpline oTiny(3, 0.0f, {NiPoint3(0, 0, 0), NiPoint3(0, 0, 0)});
    fn_vAssertResetSites();
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    oTiny.fnGetTangent(0.0f, &kT);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1);
    // Dividing the null chord by its length would give NaN; callers get an exact zero vector.
    EXPECT_EQ(kT, NiPoint3::ZERO);
}

TEST(RoadSpline, DistanceRatios)
{
    // The spline starts at x = 100 so that results relative to the origin (0 to 10) cannot be
    // mistaken for world ones (100 to 110).
    CRoadSpline oSpline(3, 0.0f, {NiPoint3(100, 0, 0), NiPoint3(110, 0, 0)});
    NiPoint3 kP(9, 9, 9);
    EXPECT_EQ(oSpline.fnGetPointAtDistanceRatio(-1.0f, &kP), 0.0f);
    EXPECT_EQ(kP, NiPoint3::ZERO);
    // A ratio above 1 is held at the end of the spline, as one below 0 is at its start.
    f32x fResult = oSpline.fnGetPointAtDistanceRatio(2.0f, &kP);
    EXPECT_NEAR(fResult, 1.0f, 0.01f / 10.0f);
    EXPECT_NEAR(kP.x, 10.0f, 0.01f);
    fResult = oSpline.fnGetPointAtDistanceRatio(0.25f, &kP);
    EXPECT_NEAR(kP.x, 2.5f, 0.02f);
    // The cached form gives world points.
    fResult = oSpline.fnGetCachedPointAtDistanceRatio(0.25f, &kP);
    EXPECT_NEAR(kP.x, 102.5f, 0.02f);
    // Three segments have four ends, hence four entries.
    EXPECT_EQ(oSpline.m_a_oArcTable.size(), 4u);
}

TEST(RoadSpline, ARepeatedRatioIsAnsweredFromTheCache)
{
    CRoadSpline oSpline(3, 0.0f, fn_vecStraight(8, 5.0f));
    NiPoint3 kFirst, kSecond;
    const f32x fFirst = oSpline.fnGetCachedPointAtDistanceRatio(0.4f, &kFirst);
    EXPECT_EQ(oSpline.m_uiTableSearches, 1u);
    const f32x fSecond = oSpline.fnGetCachedPointAtDistanceRatio(0.4f, &kSecond);
    EXPECT_EQ(oSpline.m_uiTableSearches, 1u);
    EXPECT_EQ(fFirst, fSecond);
    EXPECT_EQ(kFirst, kSecond);
    // 0.41 is near the cached 0.4 but must be searched for: a near match is not a hit.
    oSpline.fnGetCachedPointAtDistanceRatio(0.41f, &kSecond);
    EXPECT_EQ(oSpline.m_uiTableSearches, 2u);
}

TEST(RoadSpline, SamplesSpreadEvenlyInLength)
{
    // The line is about 40 units long, so five samples fall at lengths of about 0, 10, 20, 30 and
    // 40.
    CRoadSpline oSpline(3, 0.0f, fn_vecStraight(11, 4.0f));
    // The value already there must survive: fnSample appends, which is why the samples are read
    // from index 1.
    std::vector<f32x> vec{-7.0f};
    oSpline.fnSample(0.0f, 1.0f, 5, vec);
    ASSERT_EQ(vec.size(), 6u);
    EXPECT_EQ(vec[0], -7.0f);
    const f32x fLength = oSpline.fnGetLength(0, 1);
    for (i32x i = 0; i < 5; ++i)
        EXPECT_NEAR(oSpline.fnGetLength(0, vec[size_t(i + 1)]), fLength * f32x(i) / 4.0f, 0.05f) << i;

    // Count 0 appends nothing, count 1 the start fraction's parameter; both are reported.
    struct SCase
    {
        i32x m_iCount;
        size_t m_uiAdded;
    };
    for (const SCase &roCase : {SCase{0, 0}, SCase{1, 1}, SCase{-3, 0}})
    {
        std::vector<f32x> vecOut;
        fn_vAssertResetSites();
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        oSpline.fnSample(0.5f, 1.0f, roCase.m_iCount, vecOut);
        EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1) << roCase.m_iCount;
        ASSERT_EQ(vecOut.size(), roCase.m_uiAdded) << roCase.m_iCount;
        if (roCase.m_uiAdded == 1)
        {
            // The fraction is one of length; by the symmetry of this evenly spaced line, half the
            // length falls at parameter 0.5.
            EXPECT_NEAR(vecOut[0], 0.5f, 0.01f);
        }
    }
}

TEST(RoadSpline, DegenerateInputStaysBounded)
{
    // Far and non-finite coordinates: no runaway recursion, a length of 0 is reported.
    const f32x fInf = std::numeric_limits<f32x>::infinity();
    // The third input overflows when points are subtracted: 3e38 - (-3e38) is 6e38, over the float
    // limit of about 3.4e38. In the last, the squared distance of 1e-60 underflows to 0.
    const std::vector<std::vector<NiPoint3>> vecInputs = {
        {NiPoint3(0, 0, 0), NiPoint3(std::nanf(""), 0, 0)},
        {NiPoint3(0, 0, 0), NiPoint3(fInf, 0, 0), NiPoint3(3, 0, 0)},
        {NiPoint3(-3e38f, 0, 0), NiPoint3(3e38f, 0, 0), NiPoint3(-3e38f, 1e38f, 0)},
        {NiPoint3(0, 0, 0), NiPoint3(1e-30f, 0, 0)},
    };
    for (const std::vector<NiPoint3> &rvec : vecInputs)
    {
        CRoadSpline oSpline(3, 0.0f, rvec);
        const f32x fLength = oSpline.fnGetLength(0, 1);
        EXPECT_TRUE(std::isfinite(fLength));
        std::vector<f32x> vecSamples;
        oSpline.fnSample(0.0f, 1.0f, 7, vecSamples);
        // The number of samples asked for is kept even when the length is unusable.
        EXPECT_EQ(vecSamples.size(), 7u);
        NiPoint3 kP;
        for (f32x fR : {std::nanf(""), 1e-45f, 0.5f, fInf})
        {
            const f32x fT = oSpline.fnGetPointAtDistanceRatio(fR, &kP);
            // The negated comparisons let NaN through, so what fails is a finite parameter outside
            // 0 to 1.
            EXPECT_TRUE((!(fT < 0.0f) && !(fT > 1.0f)) || !std::isfinite(fT)) << fT;
        }
    }
    // A target that underflows to 0 stays on the first segment.
    CRoadSpline oSpline(3, 0.0f, fn_vecStraight(9, 2.0f));
    NiPoint3 kP;
    const f32x fT = oSpline.fnGetPointAtDistanceRatio(1e-45f, &kP);
    EXPECT_GE(fT, 0.0f);
    // Nine points give 10 segments, so the first one ends at parameter 1/10.
    EXPECT_LE(fT, 1.0f / 10.0f);
    EXPECT_EQ(oSpline.fnGetPointAtDistanceRatio(std::nanf(""), &kP), 0.0f);
}
