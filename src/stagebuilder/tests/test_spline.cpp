// Tests of the route spline: what it derives from a stage (curvature, curve factor, direction
// change, paved flags, race marks, start ramp) and its lookups by distance.
#include "StageFixture.h"
#include "stagebuilder/Spline.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace StageFixture;

namespace
{
StageDataPtr fn_spStageWithSamples(const std::vector<StageData::tdPointPair> &_rvecSamples)
{
    StageDataPtr spStage = new StageData();
    spStage->m_vecSpline = _rvecSamples;
    return spStage;
}
} // namespace

TEST(Spline, AStraightLevelRoad)
{
    StageDataPtr spStage = fn_spStageWithSamples(fn_vecStraight(50, 8.0f));
    CSpline oSpline(spStage, 0);
    ASSERT_EQ(oSpline.m_iNbPoints, 48);
    EXPECT_FLOAT_EQ(oSpline.m_fLength, 94.0f);
    EXPECT_FLOAT_EQ(oSpline.m_fSamplesPerMeter, 45.0f / 94.0f);
    EXPECT_EQ(oSpline.m_a_fRightCurvature.size(), 49u);
    for (f32x fX : {-3.0f, 0.0f, 1.0f, 33.3f, 93.0f, 94.0f, 500.0f})
    {
        f32x fRight = -1, fLeft = -1;
        oSpline.fnGetCurvature(fX, &fRight, &fLeft);
        EXPECT_EQ(fRight, 0.0f) << fX;
        EXPECT_EQ(fLeft, 0.0f) << fX;
        EXPECT_FLOAT_EQ(oSpline.fnGetCurveFactorAhead(fX), 0.5f) << fX;
        EXPECT_FLOAT_EQ(oSpline.fnGetRoadWidth(fX), 8.0f) << fX;
        EXPECT_EQ(oSpline.fnGetSlope(fX), 0.0f) << fX;
        EXPECT_EQ(oSpline.fnGetDirectionChangeAhead(fX), 0.0f) << fX;
        EXPECT_EQ(oSpline.fnGetAltitude(fX), 0.0f) << fX;
        EXPECT_EQ(oSpline.fnIsPaved(fX), 0) << fX;
        NiPoint3 kDirection;
        oSpline.fnGetDirections(fX, &kDirection, nullptr);
        EXPECT_EQ(kDirection, NiPoint3(1.0f, 0.0f, 0.0f)) << fX;
    }
    // The quadratic B-spline's segment starts between two samples: one metre ahead.
    NiPoint3 kRight, kLeft;
    oSpline.fnGetPositions(20.5f, &kRight, &kLeft);
    EXPECT_EQ(kRight, NiPoint3(21.5f, -4.0f, 0.0f));
    EXPECT_EQ(kLeft, NiPoint3(21.5f, 4.0f, 0.0f));
    oSpline.fnGetPositions(20.5f, nullptr, &kLeft);
    EXPECT_EQ(kLeft, NiPoint3(21.5f, 4.0f, 0.0f));
}

TEST(Spline, DistancesAreClampedToTheRoute)
{
    StageDataPtr spStage = fn_spStageWithSamples(fn_vecCircle(60, 50.0f, 8.0f, false));
    CSpline oSpline(spStage, 0);
    const f32x a_a2_fSame[][2] = {{-3.0f, 0.0f}, {-1e30f, 0.0f}, {std::nanf(""), 0.0f}, {1e9f, oSpline.m_fLength},
                                  {INFINITY, oSpline.m_fLength}};
    for (const auto &ra_fPair : a_a2_fSame)
    {
        NiPoint3 kA, kB;
        oSpline.fnGetPositions(ra_fPair[0], &kA, nullptr);
        oSpline.fnGetPositions(ra_fPair[1], &kB, nullptr);
        EXPECT_EQ(kA, kB) << ra_fPair[0];
        EXPECT_EQ(oSpline.fnGetAltitude(ra_fPair[0]), oSpline.fnGetAltitude(ra_fPair[1]));
        EXPECT_EQ(oSpline.fnGetTrackValue(1, ra_fPair[0]), oSpline.fnGetTrackValue(1, ra_fPair[1]));
        f32x fA = 0, fB = 0;
        oSpline.fnGetCurvature(ra_fPair[0], &fA, nullptr);
        oSpline.fnGetCurvature(ra_fPair[1], &fB, nullptr);
        EXPECT_EQ(fA, fB);
    }
}

TEST(Spline, ACircleTurnsOneWayOrTheOther)
{
    struct Case
    {
        bool bClockwise;
        f32x fFactor;
        f32x fSign;
    };
    const Case a_oCases[] = {{false, 1.0f, 1.0f}, {true, 0.0f, -1.0f}};
    for (const Case &roCase : a_oCases)
    {
        StageDataPtr spStage = fn_spStageWithSamples(fn_vecCircle(100, 50.0f, 8.0f, roCase.bClockwise));
        CSpline oSpline(spStage, 0);
        for (f32x fX : {10.0f, 50.0f, 120.0f})
        {
            EXPECT_FLOAT_EQ(oSpline.fnGetCurveFactorAhead(fX), roCase.fFactor) << fX;
            f32x fRight = 0, fLeft = 0;
            oSpline.fnGetCurvature(fX, &fRight, &fLeft);
            EXPECT_NEAR((fRight + fLeft) * 0.5f, roCase.fSign * 0.02f, 0.001f) << fX;
            EXPECT_NEAR(oSpline.fnGetRoadWidth(fX), 8.0f, 0.01f);
            EXPECT_GT(oSpline.fnGetDirectionChangeAhead(fX), 0.0f) << fX;
        }
    }
}

TEST(Spline, DirectionChangeNeedsMoreThanEightPairs)
{
    // A sharp bend: eight pairs give no measure, nine give one.
    auto fnBend = [](i32x _iPairs) {
        std::vector<StageData::tdPointPair> vecSamples;
        for (i32x i = 0; i < _iPairs; ++i)
        {
            const NiPoint3 kCentre = i < _iPairs / 2 ? NiPoint3(2.0f * f32x(i), 0, 0)
                                                     : NiPoint3(2.0f * f32x(_iPairs / 2), 2.0f * f32x(i - _iPairs / 2), 0);
            vecSamples.push_back(StageData::tdPointPair(kCentre + NiPoint3(-1, 1, 0), kCentre + NiPoint3(1, -1, 0)));
        }
        return vecSamples;
    };
    StageDataPtr spEight = fn_spStageWithSamples(fnBend(8));
    CSpline oEight(spEight, 0);
    for (f32x fValue : oEight.m_a_fDirectionChange)
        EXPECT_EQ(fValue, 0.0f);
    StageDataPtr spTwenty = fn_spStageWithSamples(fnBend(20));
    CSpline oTwenty(spTwenty, 0);
    f32x fMax = 0.0f;
    for (f32x fValue : oTwenty.m_a_fDirectionChange)
        fMax = std::max(fMax, fValue);
    EXPECT_GT(fMax, 1.0f);
    EXPECT_EQ(oTwenty.m_a_fDirectionChange.front(), 0.0f);
    EXPECT_EQ(oTwenty.m_a_fDirectionChange.back(), 0.0f);
}

TEST(Spline, TheDirectionChangeReaderAnswersAsTheLookup)
{
    // The reader copied once from the spline answers, bit for bit, what the lookup answers: on
    // a bend and a circle, on samples and between them, before the start, at and past the end
    // (where the sample index is held back), at infinities and NaN, and on an empty spline.
    std::vector<StageData::tdPointPair> vecBend;
    for (i32x i = 0; i < 40; ++i)
    {
        const NiPoint3 kCentre = i < 20 ? NiPoint3(2.0f * f32x(i), 0, 0) : NiPoint3(40.0f, 2.0f * f32x(i - 20), 0);
        vecBend.push_back(StageData::tdPointPair(kCentre + NiPoint3(-1, 1, 0), kCentre + NiPoint3(1, -1, 0)));
    }
    StageDataPtr a3_spStage[3] = {fn_spStageWithSamples(vecBend), fn_spStageWithSamples(fn_vecCircle(100, 50.0f, 8.0f, true)),
                                  fn_spStageWithSamples(fn_vecStraight(5, 8.0f))};
    for (i32x iStage = 0; iStage < 3; ++iStage)
    {
        CSpline oSpline(a3_spStage[iStage], 0);
        const f32x fLength = oSpline.fnGetLength();
        std::vector<f32x> vecAt = {-100.0f, -5.0f, -4.999f, -0.0f, 0.0f, fLength - 5.0f, fLength - 5.0001f, fLength, fLength + 3.0f,
                                   std::numeric_limits<f32x>::infinity(), -std::numeric_limits<f32x>::infinity(), std::nanf("")};
        for (i32x i = 0; i < 400; ++i)
            vecAt.push_back(0.37f * f32x(i) + 0.0013f * f32x(i % 7));
        const CSpline::SDirectionChangeReader oReader = oSpline.fnGetDirectionChangeReader();
        bool bTurns = false;
        for (f32x fAt : vecAt)
        {
            const f32x fLookup = oSpline.fnGetDirectionChangeAhead(fAt);
            f32x fRead = oReader(fAt);
            ASSERT_EQ(std::memcmp(&fLookup, &fRead, sizeof(f32x)), 0) << "spline " << iStage << " at " << fAt << ": " << fRead
                                                                       << " for " << fLookup;
            bTurns = bTurns || fLookup > 0.0f;
        }
        EXPECT_EQ(bTurns, iStage < 2) << iStage;
    }
}

TEST(Spline, TooShortARouteGivesAnEmptySplineWithNeutralAnswers)
{
    StageDataPtr spShort = fn_spStageWithSamples(fn_vecStraight(5, 8.0f));
    StageDataPtr spFailed = new StageData();
    const char szBad[] = "<stage>";
    EXPECT_EQ(LoadStageXmlFromMemory(spFailed, szBad, sizeof(szBad) - 1, "bad.xml"), 1);
    for (StageData *poStage : {spShort.GetRaw(), spFailed.GetRaw()})
    {
        const ui32x uiBefore = fn_uiReports();
        CSpline oSpline(poStage, 0);
        EXPECT_EQ(fn_uiReports() - uiBefore, 1u);
        EXPECT_EQ(oSpline.m_fLength, 0.0f);
        EXPECT_EQ(oSpline.m_iNbPoints, 0);
        for (f32x fX : {-1.0f, 0.0f, 5.0f})
        {
            NiPoint3 kRight(1, 1, 1), kLeft(1, 1, 1);
            oSpline.fnGetPositions(fX, &kRight, &kLeft);
            EXPECT_EQ(kRight, NiPoint3(0, 0, 0));
            oSpline.fnGetDirections(fX, &kRight, &kLeft);
            EXPECT_EQ(kLeft, NiPoint3(0, 0, 0));
            EXPECT_EQ(oSpline.fnGetRoadWidth(fX), 0.0f);
            EXPECT_EQ(oSpline.fnGetAltitude(fX), 0.0f);
            EXPECT_EQ(oSpline.fnGetSlope(fX), 0.0f);
            EXPECT_EQ(oSpline.fnIsPaved(fX), 0);
            EXPECT_EQ(oSpline.fnGetCurveFactorAhead(fX), 0.5f);
            EXPECT_EQ(oSpline.fnGetDirectionChangeAhead(fX), 0.0f);
            EXPECT_EQ(oSpline.fnGetTrackValue(0, fX), -1.0f);
            EXPECT_EQ(oSpline.fnRecordTrackValue(0, fX, 3.0f), 0);
            f32x fCurvature = 1;
            oSpline.fnGetCurvature(fX, &fCurvature, nullptr);
            EXPECT_EQ(fCurvature, 0.0f);
        }
        EXPECT_EQ(oSpline.m_vecRaceMarks, (std::vector<f32x>{200.0f, 1000.0f}));
    }
}

TEST(Spline, PavedFlagsFollowTheSectionsInRouteOrder)
{
    std::vector<i32x> vecFlags;
    CSpline::s_fn_vComputePavedFlags({{100.0f, 200.0f}, {201.0f, 300.0f}}, 2.0f, 200, vecFlags);
    ASSERT_EQ(vecFlags.size(), 200u);
    const std::pair<i32x, i32x> a_oCases[] = {{0, 0},   {50, 0},  {51, 1},  {100, 1}, {101, 1},
                                              {150, 1}, {151, 0}, {199, 0}};
    for (const auto &roCase : a_oCases)
        EXPECT_EQ(vecFlags[size_t(roCase.first)], roCase.second) << "sample at " << 2 * roCase.first;

    StageDataPtr spStage = fn_spStageWithSamples(fn_vecStraight(200, 6.0f));
    spStage->m_vecPavementSection = {{1.0f, 2.0f}};
    spStage->fnSetPavementSection3D({{100.0f, 150.0f}});
    CSpline oSpline(spStage, 0);
    EXPECT_EQ(oSpline.m_bHasPavedSections, 1);
    EXPECT_EQ(oSpline.fnIsPaved(99.0f), 0);
    EXPECT_EQ(oSpline.fnIsPaved(125.0f), 1);
    EXPECT_EQ(oSpline.fnIsPaved(160.0f), 0);
}

TEST(Spline, RaceMarks)
{
    struct Case
    {
        const char *szName;
        i32x bMiniRace;
        std::vector<f32x> vecSprints;
        std::vector<f32x> vecMarks;
    };
    // On a straight road the spline's centre runs one metre ahead of the samples' centre, so a
    // moved mark stops 1.05 m back: the first probe past the closest point.
    const Case a_oCases[] = {
        {"no sprint", 0, {}, {200.0f, 1000.0f}},
        {"mini race", 1, {1000.0f, 3000.0f, 5000.0f}, {4200.0f, 4300.0f, 4650.0f, 5000.0f}},
        {"mini race of one sprint", 1, {5000.0f}, {4200.0f, 5000.0f}},
        {"mini race, finish too close", 1, {300.0f, 700.0f}, {78.95f, 298.95f, 698.95f}},
        {"normal", 0, {1000.0f, 5000.0f}, {78.95f, 998.95f, 4998.95f}},
        {"beyond the samples", 0, {1000.0f, 9000.0f}, {78.95f, 998.95f, 9000.0f}},
    };
    StageDataPtr spStage = fn_spStageWithSamples(fn_vecStraight(3000, 8.0f));
    spStage->m_iStartKind = 1; // start line at 80
    for (const Case &roCase : a_oCases)
    {
        spStage->m_vecSprint.clear();
        for (f32x fPosition : roCase.vecSprints)
            spStage->m_vecSprint.push_back(fn_spSprint("sprint_bonif", 0.0f, fPosition));
        CSpline oSpline(spStage, roCase.bMiniRace);
        ASSERT_EQ(oSpline.m_vecRaceMarks.size(), roCase.vecMarks.size()) << roCase.szName;
        for (size_t i = 0; i < roCase.vecMarks.size(); ++i)
            EXPECT_NEAR(oSpline.m_vecRaceMarks[i], roCase.vecMarks[i], 0.01f) << roCase.szName << " #" << i;
        // The stage's sprints keep their distances.
        for (size_t i = 0; i < roCase.vecSprints.size(); ++i)
            EXPECT_EQ(spStage->fnGetSprint(ui32x(i))->fnGetPosition(), roCase.vecSprints[i]);
        EXPECT_EQ(oSpline.m_poSprints.size(), roCase.vecSprints.size());
    }
}

TEST(Spline, TheStartRampLiftsAndMergesTheRoad)
{
    StageDataPtr spStage = fn_spStageWithSamples(fn_vecStraight(100, 8.0f));
    spStage->m_iStartKind = 1;
    spStage->m_bIndividualTimeTrial = true;
    CSpline oSpline(spStage, 0);
    EXPECT_TRUE(oSpline.m_bStartRamp);
    EXPECT_FLOAT_EQ(oSpline.m_fRampStart, oSpline.m_vecRaceMarks[0] + 1.37f);
    EXPECT_FLOAT_EQ(oSpline.m_fRampEnd, oSpline.m_fRampStart + 1.789f);
    EXPECT_FLOAT_EQ(oSpline.m_fRampHeight, 0.555f);

    // The start line at 80 m exactly.
    oSpline.m_fRampStart = 80.0f + 1.37f;
    oSpline.m_fRampEnd = oSpline.m_fRampStart + 1.789f;
    struct Case
    {
        f32x fX;
        f32x fLift;
        bool bMerged;
    };
    const Case a_oCases[] = {
        {0.0f, 0.555f, true},
        {81.0f, 0.555f, true},
        {80.0f + 1.37f + 0.6f + 0.8945f, 0.2775f, true},
        {80.0f + 1.37f + 1.789f + 0.6f + 0.01f, 0.0f, false},
        {150.0f, 0.0f, false},
    };
    for (const Case &roCase : a_oCases)
    {
        NiPoint3 kRight, kLeft;
        oSpline.fnGetPositions(roCase.fX, &kRight, &kLeft);
        const f32x fCentre = std::min(roCase.fX, oSpline.m_fLength) + 1.0f;
        EXPECT_NEAR(kRight.x, fCentre, 1e-4f) << roCase.fX;
        EXPECT_NEAR(kRight.z, roCase.fLift, 1e-4f) << roCase.fX;
        EXPECT_NEAR(kLeft.z, roCase.fLift, 1e-4f) << roCase.fX;
        EXPECT_EQ(kRight.y, roCase.bMerged ? 0.0f : -4.0f) << roCase.fX;
        EXPECT_EQ(kLeft.y, roCase.bMerged ? 0.0f : 4.0f) << roCase.fX;
        // One point alone is lifted but not merged.
        NiPoint3 kAlone;
        oSpline.fnGetPositions(roCase.fX, nullptr, &kAlone);
        EXPECT_EQ(kAlone.y, 4.0f);
        EXPECT_NEAR(kAlone.z, roCase.fLift, 1e-4f);
    }

    // Directions point down the ramp's slope over its middle, and are untouched away from it.
    NiPoint3 kDirection;
    oSpline.fnGetDirections(82.0f, &kDirection, nullptr);
    const f32x fSlope = 0.555f / 1.789f;
    EXPECT_NEAR(kDirection.z, -fSlope / std::sqrt(1.0f + fSlope * fSlope), 1e-4f);
    EXPECT_NEAR(kDirection.Length(), 1.0f, 1e-5f);
    oSpline.fnGetDirections(70.0f, &kDirection, nullptr);
    EXPECT_EQ(kDirection, NiPoint3(1.0f, 0.0f, 0.0f));

    // On the ramp the two edges are one: the width is 0, and the warning is raised once.
    CSpline::s_fn_vResetWarnings();
    const ui32x uiBefore = fn_uiReports();
    EXPECT_EQ(oSpline.fnGetRoadWidth(81.0f), 0.0f);
    EXPECT_EQ(oSpline.fnGetRoadWidth(81.0f), 0.0f);
    EXPECT_EQ(fn_uiReports() - uiBefore, 1u);

    oSpline.m_bStartRamp = false;
    NiPoint3 kRight;
    oSpline.fnGetPositions(81.0f, &kRight, nullptr);
    EXPECT_EQ(kRight, NiPoint3(82.0f, -4.0f, 0.0f));
}

TEST(Spline, SlopeAndAltitudeOfAClimb)
{
    StageDataPtr spStage = fn_spStageWithSamples(fn_vecStraight(60, 8.0f, 0.1f));
    CSpline oSpline(spStage, 0);
    // 0.2 scene units per sample, read per metre of the sample rule.
    EXPECT_FLOAT_EQ(oSpline.fnGetSlope(30.0f), oSpline.m_fSamplesPerMeter * 0.2f);
    // Altitude in metres: five times the scene height of the right curve at the sample.
    i32x i = i32x(30.0f * oSpline.m_fSamplesPerMeter);
    const f32x fT = 30.0f * oSpline.m_fSamplesPerMeter - f32x(i);
    EXPECT_NEAR(oSpline.fnGetAltitude(30.0f), 5.0f * (0.2f * fT + (2.0f * f32x(i) + 1.0f) * 0.1f), 1e-4f);
}

TEST(Spline, TrackValuesAreExactOnSamplesAndLinearBetween)
{
    // Seven pairs: five samples over 8 m, a sample every 4 m.
    StageDataPtr spStage = fn_spStageWithSamples(fn_vecStraight(7, 8.0f));
    CSpline oSpline(spStage, 0);
    ASSERT_EQ(oSpline.m_fSamplesPerMeter, 0.25f);
    for (i32x iRow = 0; iRow < 2; ++iRow)
    {
        EXPECT_EQ(oSpline.m_a_fTrack[iRow], std::vector<f32x>(5, -1.0f));
        oSpline.m_a_fTrack[iRow] = {1.5f, 2.25f, 7.0f, 9.0f, 11.0f};
        EXPECT_EQ(oSpline.fnGetTrackValue(iRow, 0.0f), 1.5f);
        EXPECT_EQ(oSpline.fnGetTrackValue(iRow, 4.0f), 2.25f);
        EXPECT_EQ(oSpline.fnGetTrackValue(iRow, 8.0f), 7.0f);
        EXPECT_EQ(oSpline.fnGetTrackValue(iRow, 6.0f), (2.25f + 7.0f) * 0.5f);
    }
    const ui32x uiBefore = fn_uiReports();
    EXPECT_EQ(oSpline.fnGetTrackValue(2, 4.0f), -1.0f);
    EXPECT_EQ(oSpline.fnRecordTrackValue(-1, 4.0f, 3.0f), 0);
    EXPECT_EQ(fn_uiReports() - uiBefore, 2u);
}

TEST(Spline, RecordingDrawsALineFromTheLastWrittenSample)
{
    StageDataPtr spStage = fn_spStageWithSamples(fn_vecStraight(105, 8.0f));
    CSpline oSpline(spStage, 0);
    const f32x fD = 1.0f / oSpline.m_fSamplesPerMeter; // 2.04
    EXPECT_EQ(oSpline.fnRecordTrackValue(0, 20.0f, 10.0f), 9);
    EXPECT_EQ(oSpline.m_a_iTrackLast[0], 9);
    const f32x fStep = 11.0f * fD / 20.0f;
    for (i32x k = 0; k <= 10; ++k)
        EXPECT_NEAR(oSpline.m_a_fTrack[0][size_t(k)], -1.0f + f32x(k) * fStep, 1e-4f) << k;
    EXPECT_EQ(oSpline.m_a_fTrack[0][11], -1.0f);
    EXPECT_EQ(oSpline.m_a_fTrack[1][5], -1.0f);

    // At the last written sample there is no run to draw over: nothing changes.
    const std::vector<f32x> vecBefore = oSpline.m_a_fTrack[0];
    oSpline.fnRecordTrackValue(0, 9.0f * fD, 50.0f);
    EXPECT_EQ(oSpline.m_a_fTrack[0], vecBefore);

    // Behind it nothing is written and the last index moves back.
    oSpline.m_a_iTrackLast[0] = 9;
    EXPECT_EQ(oSpline.fnRecordTrackValue(0, 6.0f, 50.0f), 2);
    EXPECT_EQ(oSpline.m_a_fTrack[0], vecBefore);
    EXPECT_EQ(oSpline.m_a_iTrackLast[0], 2);

    // To the end of the route: the sample rule ends at n - 3, so the line reaches n - 2.
    const i32x iLast = oSpline.m_iNbPoints - 3;
    EXPECT_EQ(oSpline.fnRecordTrackValue(1, 1e6f, 100.0f), iLast);
    EXPECT_NEAR(oSpline.m_a_fTrack[1][size_t(iLast + 1)], -1.0f + f32x(iLast + 1) * 101.0f * fD / oSpline.m_fLength,
                1e-3f);
    EXPECT_EQ(oSpline.m_a_fTrack[1].back(), -1.0f);
}

TEST(Spline, NonFiniteCurvaturesAreRepairedFromTheSampleBefore)
{
    std::vector<StageData::tdPointPair> vecSamples = fn_vecStraight(12, 8.0f);
    vecSamples[6].first = NiPoint3(3e38f, -3e38f, 0.0f);
    StageDataPtr spStage = fn_spStageWithSamples(vecSamples);
    const ui32x uiBefore = fn_uiReports();
    CSpline oSpline(spStage, 0);
    EXPECT_GT(fn_uiReports(), uiBefore);
    for (size_t i = 0; i < oSpline.m_a_fLeftCurvature.size(); ++i)
    {
        EXPECT_TRUE(std::isfinite(oSpline.m_a_fLeftCurvature[i])) << i;
        EXPECT_TRUE(std::isfinite(oSpline.m_a_fRightCurvature[i])) << i;
    }
    for (f32x fFactor : oSpline.m_a_fCurveFactor)
        EXPECT_TRUE(fFactor >= 0.0f && fFactor <= 1.0f);
}

namespace
{
bool fn_bSameBits(f32x _fA, f32x _fB)
{
    ui32x uiA, uiB;
    std::memcpy(&uiA, &_fA, sizeof(uiA));
    std::memcpy(&uiB, &_fB, sizeof(uiB));
    return uiA == uiB;
}

// The width as the distance between the two edges fnGetPositions gives, coordinate by
// coordinate in the plain order.
f32x fn_fPlainWidth(const CSpline &_roSpline, f32x _fPosition)
{
    NiPoint3 kRight, kLeft;
    _roSpline.fnGetPositions(_fPosition, &kRight, &kLeft);
    const f32x fX = kRight.x - kLeft.x, fY = kRight.y - kLeft.y, fZ = kRight.z - kLeft.z;
    return std::sqrt(fX * fX + fY * fY + fZ * fZ);
}

// A winding, climbing and falling road whose edges also differ in height.
std::vector<StageData::tdPointPair> fn_vecWinding(i32x _iSamples)
{
    std::vector<StageData::tdPointPair> vecSamples;
    for (i32x i = 0; i < _iSamples; ++i)
    {
        const f32x fA = 0.02f * f32x(i) * std::sin(0.01f * f32x(i));
        const f32x fX = 40.0f * std::sin(fA) + 2.0f * f32x(i), fY = 40.0f * std::cos(fA);
        const f32x fZ = 3.0f * std::sin(0.05f * f32x(i)), fTilt = 0.3f * std::cos(0.07f * f32x(i));
        const f32x fNx = std::cos(fA), fNy = -std::sin(fA), fHalf = 3.0f + std::sin(0.03f * f32x(i));
        vecSamples.push_back(StageData::tdPointPair(NiPoint3(fX + fHalf * fNx, fY + fHalf * fNy, fZ + fTilt),
                                                    NiPoint3(fX - fHalf * fNx, fY - fHalf * fNy, fZ - fTilt)));
    }
    return vecSamples;
}
} // namespace

// The road width has, bit for bit, the plain distance between the edges: along a winding route
// whose edges differ in height, off its ends, at NaN and infinities, on a start ramp and on a
// spline without points; a road narrower than a centimetre still raises its warning once.
TEST(Spline, TheRoadWidthIsTheDistanceBetweenTheEdges)
{
    StageDataPtr spStage = fn_spStageWithSamples(fn_vecWinding(400));
    CSpline oSpline(spStage, 0);
    ASSERT_GT(oSpline.m_fLength, 700.0f);
    std::vector<f32x> vecPositions = {-5.0f, -0.0f, 0.0f, 2.0f, std::nanf(""), oSpline.m_fLength, oSpline.m_fLength + 1.0f,
                                      std::numeric_limits<f32x>::infinity(), -std::numeric_limits<f32x>::infinity()};
    for (i32x i = 0; i < 2000; ++i)
        vecPositions.push_back(0.4013f * f32x(i));
    for (const bool bRamp : {false, true})
    {
        oSpline.m_bStartRamp = bRamp;
        oSpline.m_fRampStart = 4.0f;
        oSpline.m_fRampEnd = 12.0f;
        oSpline.m_fRampHeight = 1.5f;
        for (const f32x fPosition : vecPositions)
        {
            const f32x fWidth = oSpline.fnGetRoadWidth(fPosition), fPlain = fn_fPlainWidth(oSpline, fPosition);
            ASSERT_TRUE(fn_bSameBits(fWidth, fPlain)) << fPosition << (bRamp ? " with the ramp" : "") << ": " << fWidth
                                                      << " for " << fPlain;
        }
    }

    // Too few control pairs: an empty spline, width 0.
    StageDataPtr spEmpty = fn_spStageWithSamples(fn_vecStraight(3, 8.0f));
    CSpline oEmpty(spEmpty, 0);
    ASSERT_EQ(oEmpty.m_iNbPoints, 0);
    EXPECT_TRUE(fn_bSameBits(oEmpty.fnGetRoadWidth(3.0f), 0.0f));

    // A road pinched to nothing at one place: the width there is 0 and warned about once.
    std::vector<StageData::tdPointPair> vecPinched = fn_vecStraight(30, 8.0f);
    for (i32x i = 12; i < 15; ++i)
        vecPinched[size_t(i)].second = vecPinched[size_t(i)].first;
    StageDataPtr spPinched = fn_spStageWithSamples(vecPinched);
    CSpline oPinched(spPinched, 0);
    ASSERT_FALSE(oPinched.m_bStartRamp);
    CSpline::s_fn_vResetWarnings();
    const ui32x uiBefore = fn_uiReports();
    f32x fNarrowest = 1000.0f;
    for (i32x i = 0; i < 120; ++i)
    {
        const f32x fPosition = 0.5f * f32x(i);
        const f32x fWidth = oPinched.fnGetRoadWidth(fPosition);
        ASSERT_TRUE(fn_bSameBits(fWidth, fn_fPlainWidth(oPinched, fPosition))) << fPosition;
        fNarrowest = std::min(fNarrowest, fWidth);
    }
    EXPECT_EQ(fNarrowest, 0.0f);
    EXPECT_EQ(fn_uiReports() - uiBefore, 1u);
}

// A winding route with paved stretches and a spline without points, with the positions the
// reads at once are checked at: along the route, off its ends, at NaN and infinities.
struct SReadsAtOnce
{
    StageDataPtr m_spStage = fn_spStageWithSamples(fn_vecWinding(400));
    CSpline m_oSpline{m_spStage, 0};
    StageDataPtr m_spEmpty = fn_spStageWithSamples(fn_vecStraight(3, 8.0f));
    CSpline m_oEmpty{m_spEmpty, 0};
    std::vector<f32x> m_vecPositions;

    SReadsAtOnce()
    {
        for (size_t i = 0; i < m_oSpline.m_a_iPaved.size(); ++i)
            m_oSpline.m_a_iPaved[i] = (i / 7) % 3 == 0 ? 1 : 0;
        m_vecPositions = {-5.0f, -0.0f, 0.0f, 2.0f, std::nanf(""), m_oSpline.m_fLength, m_oSpline.m_fLength + 1.0f,
                          std::numeric_limits<f32x>::infinity(), -std::numeric_limits<f32x>::infinity()};
        for (i32x i = 0; i < 2000; ++i)
            m_vecPositions.push_back(0.4013f * f32x(i));
    }

    static void s_fn_vSetRamp(CSpline &_roSpline, bool _bRamp)
    {
        _roSpline.m_bStartRamp = _bRamp;
        _roSpline.m_fRampStart = 4.0f;
        _roSpline.m_fRampEnd = 12.0f;
        _roSpline.m_fRampHeight = 1.5f;
    }
};

// The width, slope and paved flag read at once are, bit for bit, the three reads made apart, and
// so are those read ahead in two halves wherever the road makes them (it has points and no start
// ramp): along a winding route with paved stretches, off its ends, at NaN and infinities, on a
// start ramp and on a spline without points.
TEST(Spline, WidthSlopeAndPavedReadAtOnceAreTheReadsApart)
{
    SReadsAtOnce oReads;
    CSpline &oSpline = oReads.m_oSpline, &oEmpty = oReads.m_oEmpty;
    ASSERT_GT(oSpline.m_iNbPoints, 8);
    ASSERT_EQ(oEmpty.m_iNbPoints, 0);
    i32x iPavedSeen = 0;
    for (CSpline *poSpline : {&oSpline, &oEmpty})
        for (const bool bRamp : {false, true})
        {
            SReadsAtOnce::s_fn_vSetRamp(*poSpline, bRamp);
            for (const f32x fPosition : oReads.m_vecPositions)
            {
                f32x fWidth = -1.0f, fSlope = -1.0f, fApartSlope = -2.0f;
                i32x iPaved = -1, iApartPaved = -2;
                poSpline->fnGetRoadWidthSlopeAndPaved(fPosition, fWidth, fSlope, iPaved);
                poSpline->fnGetSlopeAndPaved(fPosition, fApartSlope, iApartPaved);
                ASSERT_TRUE(fn_bSameBits(fWidth, poSpline->fnGetRoadWidth(fPosition)) && fn_bSameBits(fSlope, fApartSlope) &&
                            fn_bSameBits(fSlope, poSpline->fnGetSlope(fPosition)) && iPaved == iApartPaved &&
                            iPaved == poSpline->fnIsPaved(fPosition))
                    << fPosition << (bRamp ? " with the ramp" : "") << (poSpline == &oEmpty ? " on the empty spline" : "");
                f32x fDistance = -1.0f, fAheadSlope = -1.0f;
                i32x iAheadPaved = -1;
                const bool bAhead = poSpline->fnGetEdgeDistanceSlopeAndPavedAhead(fPosition, fDistance, fAheadSlope, iAheadPaved);
                ASSERT_EQ(bAhead, poSpline == &oSpline && !bRamp) << fPosition << (bRamp ? " with the ramp" : "");
                if (bAhead)
                    ASSERT_TRUE(fn_bSameBits(CSpline::fnCheckedRoadWidth(fDistance), fWidth) && fn_bSameBits(fAheadSlope, fSlope) &&
                                iAheadPaved == iPaved)
                        << fPosition << " ahead";
                iPavedSeen += iPaved;
            }
        }
    EXPECT_GT(iPavedSeen, 0);
}

#if defined(__SSE2__)
// Four positions read ahead at once give, bit for bit, the reads ahead one by one, with each of
// them in each lane: along a winding route with paved stretches, off its ends, at NaN and
// infinities; on a start ramp and on a spline without points none is made.
TEST(Spline, FourPositionsReadAheadAtOnceAreTheReadsOneByOne)
{
    SReadsAtOnce oReads;
    CSpline &oSpline = oReads.m_oSpline, &oEmpty = oReads.m_oEmpty;
    ASSERT_GT(oSpline.m_iNbPoints, 8);
    ASSERT_EQ(oEmpty.m_iNbPoints, 0);
    std::vector<f32x> &vecPositions = oReads.m_vecPositions;
    vecPositions.insert(vecPositions.end(), {std::nextafter(oSpline.m_fLength, 0.0f), 1e-30f, 3e9f});
    const size_t uiCount = vecPositions.size();
    i32x iPavedSeen = 0;
    for (size_t uiFirst = 0; uiFirst < uiCount; ++uiFirst)
    {
        // Four positions spread over the list, so that each lands in each lane.
        const f32x a4_fPosition[4] = {vecPositions[uiFirst], vecPositions[(uiFirst + 1) % uiCount],
                                      vecPositions[(uiFirst + 5) % uiCount], vecPositions[(uiFirst * 7 + 3) % uiCount]};
        f32x a4_fDistance[4] = {-1.0f, -1.0f, -1.0f, -1.0f}, a4_fSlope[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        i32x a4_iPaved[4] = {-1, -1, -1, -1};
        ASSERT_TRUE(oSpline.fnGetEdgeDistancesSlopesAndPavedAhead4(a4_fPosition, a4_fDistance, a4_fSlope, a4_iPaved));
        for (i32x k = 0; k < 4; ++k)
        {
            f32x fDistance = -2.0f, fSlope = -2.0f;
            i32x iPaved = -2;
            ASSERT_TRUE(oSpline.fnGetEdgeDistanceSlopeAndPavedAhead(a4_fPosition[k], fDistance, fSlope, iPaved));
            ASSERT_TRUE(fn_bSameBits(a4_fDistance[k], fDistance) && fn_bSameBits(a4_fSlope[k], fSlope) && a4_iPaved[k] == iPaved)
                << a4_fPosition[k] << " in lane " << k << ": " << a4_fDistance[k] << " for " << fDistance;
            iPavedSeen += iPaved;
        }
    }
    EXPECT_GT(iPavedSeen, 0);
    const f32x a4_fPosition[4] = {1.0f, 5.0f, 9.0f, 20.0f};
    f32x a4_fDistance[4], a4_fSlope[4];
    i32x a4_iPaved[4];
    EXPECT_FALSE(oEmpty.fnGetEdgeDistancesSlopesAndPavedAhead4(a4_fPosition, a4_fDistance, a4_fSlope, a4_iPaved));
    SReadsAtOnce::s_fn_vSetRamp(oSpline, true);
    EXPECT_FALSE(oSpline.fnGetEdgeDistancesSlopesAndPavedAhead4(a4_fPosition, a4_fDistance, a4_fSlope, a4_iPaved));
}
#endif

TEST(Spline, ShareOfTheRaceAndOfTheRoute)
{
    StageDataPtr spStage = fn_spStageWithSamples(fn_vecStraight(60, 8.0f));
    CSpline oSpline(spStage, 0);
    oSpline.m_vecRaceMarks = {20.0f, 60.0f, 100.0f};
    const f32x a_a3_fCases[][3] = {{-5.0f, 0.0f, 0.0f},   {10.0f, 0.0f, 100.0f * 10.0f / 114.0f},
                                   {60.0f, 50.0f, 100.0f * 60.0f / 114.0f}, {100.0f, 100.0f, 100.0f * 100.0f / 114.0f},
                                   {200.0f, 100.0f, 100.0f}, {std::nanf(""), 0.0f, 0.0f}};
    for (const auto &ra_fCase : a_a3_fCases)
    {
        EXPECT_FLOAT_EQ(oSpline.fnGetRoutePercentage(ra_fCase[0]), ra_fCase[1]) << ra_fCase[0];
        EXPECT_FLOAT_EQ(oSpline.m_fn_fGetPercentageDone(ra_fCase[0]), ra_fCase[2]) << ra_fCase[0];
    }
}
