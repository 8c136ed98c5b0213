// Spline zones on synthetic profiles and on the sample world's stages.
#include "IRS_TestSupport.h"
#include "inraceserver/IRS2_Race_Normal.h"
#include "inraceserver/SplineInfo.h"
#include <bit>
#include <cmath>
#include <vector>

using namespace IRS_Test;

namespace
{
struct SZone
{
    eZoneType m_eType;
    f32x m_fStart;
    f32x m_fEnd;
};

// The invariants every zone table keeps: contiguous zones of one type each, covering the
// route, their counts and the records of what follows each zone.
void fn_vCheckTable(const CSplineInfo &_roInfo, f32x _fLength, const std::string &_roName)
{
    const i32x iNum = _roInfo.m_fn_iGetNumZones();
    ASSERT_GT(iNum, 0) << _roName;
    ASSERT_LE(iNum, DEF_MAX_ZONES_BUFFER) << _roName;
    EXPECT_EQ(_roInfo.m_fn_fGetZoneStart(0), 0.0f) << _roName;
    EXPECT_EQ(_roInfo.m_fn_fGetZoneEnd(iNum - 1), _fLength) << _roName;
    i32x a4_iCount[4] = {0, 0, 0, 0};
    for (i32x i = 0; i < iNum; ++i)
    {
        ++a4_iCount[_roInfo.m_fn_eGetZoneType(i)];
        if (i > 0)
        {
            EXPECT_EQ(_roInfo.m_fn_fGetZoneStart(i), _roInfo.m_fn_fGetZoneEnd(i - 1)) << _roName << " zone " << i;
            EXPECT_NE(_roInfo.m_fn_eGetZoneType(i), _roInfo.m_fn_eGetZoneType(i - 1)) << _roName << " zone " << i;
        }
        EXPECT_LT(_roInfo.m_fn_fGetZoneStart(i), _roInfo.m_fn_fGetZoneEnd(i)) << _roName << " zone " << i;
        EXPECT_NE(_roInfo.m_fn_eGetZoneType(i), eZoneType_Unknown) << _roName;
    }
    for (i32x t = 0; t < 4; ++t)
        EXPECT_EQ(_roInfo.m_fn_iGetNumZonesOfType(eZoneType(t)), a4_iCount[t]) << _roName;

    // At the start the lengths ahead add up to the route; at the last zone the zones so far are
    // the counts; a mask of 0 gives nothing and 7 the distance to the finish.
    f32x a4_fAhead[4];
    i32x a4_iAfter[4], a4_iSoFar[4];
    _roInfo.m_fn_vGetZoneInfos(0.0f, nullptr, nullptr, nullptr, a4_fAhead, nullptr);
    EXPECT_NEAR(a4_fAhead[0] + a4_fAhead[1] + a4_fAhead[2] + a4_fAhead[3], _fLength, _fLength * 1e-5f) << _roName;
    _roInfo.m_fn_vGetZoneInfos(_fLength, nullptr, nullptr, a4_iAfter, nullptr, a4_iSoFar);
    for (i32x t = 0; t < 4; ++t)
    {
        EXPECT_EQ(a4_iSoFar[t], a4_iCount[t]) << _roName;
        EXPECT_EQ(a4_iAfter[t], 0) << _roName;
    }
    for (f32x fShare : {0.0f, 0.3f, 0.77f, 1.0f})
    {
        const f32x fX = _fLength * fShare;
        EXPECT_EQ(_roInfo.m_fn_fGetRemainingLength(fX, 0), 0.0f) << _roName;
        EXPECT_NEAR(_roInfo.m_fn_fGetRemainingLength(fX, 7), _fLength - fX, _fLength * 1e-5f) << _roName;
    }
}

std::vector<SZone> fn_vecZones(const CSplineInfo &_roInfo)
{
    std::vector<SZone> vecZones;
    for (i32x i = 0; i < _roInfo.m_fn_iGetNumZones(); ++i)
        vecZones.push_back({_roInfo.m_fn_eGetZoneType(i), _roInfo.m_fn_fGetZoneStart(i), _roInfo.m_fn_fGetZoneEnd(i)});
    return vecZones;
}
} // namespace

TEST(SplineZones, AClimbAndADescentKeepTheirTypeUntilTheLowerThreshold)
{
    // Slope values between the two thresholds of each zone kind: they start nothing but keep a
    // zone that has started.
    const SRoute oRoute = fn_oProfileRoute({{200, 0.0f},
                                            {200, 0.035f},
                                            {200, 0.05f},
                                            {200, 0.035f},
                                            {200, 0.025f},
                                            {200, -0.025f},
                                            {200, -0.035f},
                                            {200, -0.025f},
                                            {200, -0.015f}});
    const CSplineInfo oInfo(oRoute.get());
    fn_vCheckTable(oInfo, oRoute->m_fLength, "hysteresis");
    const std::vector<SZone> vecZones = fn_vecZones(oInfo);
    ASSERT_EQ(vecZones.size(), 5u);
    const SZone a5_oExpected[] = {{eZoneType_Flat, 0, 400},
                                  {eZoneType_Climb, 400, 800},
                                  {eZoneType_Flat, 800, 1200},
                                  {eZoneType_Descent, 1200, 1600},
                                  {eZoneType_Flat, 1600, 1800}};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(vecZones[i].m_eType, a5_oExpected[i].m_eType) << i;
        // The spline's segments start half a sample from their samples, and its samples per
        // metre count the doubled end samples out: boundaries move by a few metres.
        EXPECT_NEAR(vecZones[i].m_fStart, a5_oExpected[i].m_fStart, 3.0f + 0.005f * a5_oExpected[i].m_fStart) << i;
        EXPECT_NEAR(vecZones[i].m_fEnd, a5_oExpected[i].m_fEnd == 1800 ? oRoute->m_fLength : a5_oExpected[i].m_fEnd,
                    3.0f + 0.005f * a5_oExpected[i].m_fEnd)
            << i;
    }

    // What lies ahead of a point in the first flat zone.
    eZoneType eType = eZoneType_Unknown;
    f32x fToEnd = 0.0f;
    i32x a4_iAfter[4], a4_iSoFar[4];
    f32x a4_fAhead[4];
    oInfo.m_fn_vGetZoneInfos(100.0f, &eType, &fToEnd, a4_iAfter, a4_fAhead, a4_iSoFar);
    EXPECT_EQ(eType, eZoneType_Flat);
    EXPECT_NEAR(fToEnd, 300.0f, 3.0f);
    EXPECT_EQ(a4_iAfter[eZoneType_Flat], 2);
    EXPECT_EQ(a4_iAfter[eZoneType_Climb], 1);
    EXPECT_EQ(a4_iAfter[eZoneType_Descent], 1);
    EXPECT_EQ(a4_iSoFar[eZoneType_Flat], 1);
    EXPECT_EQ(a4_iSoFar[eZoneType_Climb], 0);
    EXPECT_NEAR(a4_fAhead[eZoneType_Climb], 400.0f, 6.0f);
    EXPECT_NEAR(a4_fAhead[eZoneType_Descent], 400.0f, 6.0f);
    EXPECT_NEAR(oInfo.m_fn_fGetRemainingLength(100.0f, 1 << eZoneType_Climb), 400.0f, 6.0f);
    EXPECT_NEAR(oInfo.m_fn_fGetRemainingLength(100.0f, (1 << eZoneType_Climb) | (1 << eZoneType_Descent)), 800.0f,
                12.0f);
    // Inside the climb only the rest of it counts.
    EXPECT_NEAR(oInfo.m_fn_fGetRemainingLength(700.0f, 1 << eZoneType_Climb), 100.0f, 6.0f);
}

TEST(SplineZones, TheClassificationThresholds)
{
    struct SCase
    {
        f32x m_fHalfSlope;
        eZoneType m_ePrevious;
        eZoneType m_eExpected;
    };
    const SCase a_oCases[] = {
        {0.045f, eZoneType_Unknown, eZoneType_Climb},  {0.035f, eZoneType_Unknown, eZoneType_Flat},
        {0.035f, eZoneType_Flat, eZoneType_Flat},       {0.035f, eZoneType_Climb, eZoneType_Climb},
        {0.025f, eZoneType_Climb, eZoneType_Flat},      {-0.035f, eZoneType_Flat, eZoneType_Descent},
        {-0.025f, eZoneType_Flat, eZoneType_Flat},      {-0.025f, eZoneType_Descent, eZoneType_Descent},
        {-0.015f, eZoneType_Descent, eZoneType_Flat},   {0.0f, eZoneType_Unknown, eZoneType_Flat},
        {-0.035f, eZoneType_Climb, eZoneType_Flat},     {0.045f, eZoneType_Descent, eZoneType_Flat},
    };
    for (const SCase &roCase : a_oCases)
    {
        const SRoute oRoute = fn_oProfileRoute({{100, roCase.m_fHalfSlope}});
        EXPECT_EQ(CSplineInfo::m_fn_eClassify(oRoute.get(), 50.0f, roCase.m_ePrevious), roCase.m_eExpected)
            << roCase.m_fHalfSlope << " after " << roCase.m_ePrevious;
    }
}

TEST(SplineZones, PositionsOutsideTheRouteAnswerTheFirstOrLastZone)
{
    // The doubled first sample of a route makes its first metres level.
    const SRoute oRoute = fn_oProfileRoute({{20, 0.0f}, {200, 0.06f}, {200, 0.0f}, {200, -0.06f}});
    const CSplineInfo oInfo(oRoute.get());
    const i32x iLast = oInfo.m_fn_iGetNumZones() - 1;
    ASSERT_EQ(iLast, 3);
    struct SCase
    {
        f32x m_fPosition;
        i32x m_iZone;
    };
    const SCase a_oCases[] = {{-50.0f, 0}, {-1e30f, 0}, {0.0f, 0}, {120.0f, 1}, {330.0f, 2}, {oRoute->m_fLength, 3},
                              {oRoute->m_fLength + 10.0f, 3}, {1e30f, 3}};
    for (const SCase &roCase : a_oCases)
    {
        EXPECT_EQ(oInfo.m_fn_iFindZone(roCase.m_fPosition, 0, iLast), roCase.m_iZone) << roCase.m_fPosition;
        eZoneType eType = eZoneType_Unknown;
        oInfo.m_fn_vGetZoneInfos(roCase.m_fPosition, &eType, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(eType, oInfo.m_fn_eGetZoneType(roCase.m_iZone)) << roCase.m_fPosition;
    }
    // A search inside a range stays inside it.
    EXPECT_EQ(oInfo.m_fn_iFindZone(500.0f, 0, 1), 1);
    EXPECT_EQ(oInfo.m_fn_iFindZone(10.0f, 1, 2), 1);
    // Index ranges outside the table are brought inside it.
    EXPECT_EQ(oInfo.m_fn_iFindZone(500.0f, -3, 5000), 3);
}

TEST(SplineZones, ARouteOfLengthZeroIsOneUnknownZoneWithAReport)
{
    StageDataPtr spStage = new StageData();
    const ui32x uiBefore = fn_uiReports();
    CSpline oSpline(spStage, 0);
    ASSERT_EQ(oSpline.m_fLength, 0.0f);
    const ui32x uiAfterSpline = fn_uiReports();
    EXPECT_GT(uiAfterSpline, uiBefore);
    const CSplineInfo oInfo(&oSpline);
    EXPECT_GT(fn_uiReports(), uiAfterSpline);
    ASSERT_EQ(oInfo.m_fn_iGetNumZones(), 1);
    EXPECT_EQ(oInfo.m_fn_eGetZoneType(0), eZoneType_Unknown);
    EXPECT_EQ(oInfo.m_fn_fGetZoneStart(0), 0.0f);
    EXPECT_EQ(oInfo.m_fn_fGetZoneEnd(0), 0.0f);
    EXPECT_EQ(oInfo.m_fn_iGetNumZonesOfType(eZoneType_Unknown), 1);
    EXPECT_EQ(oInfo.m_fn_fGetRemainingLength(0.0f, 15), 0.0f);
    eZoneType eType = eZoneType_Flat;
    oInfo.m_fn_vGetZoneInfos(5.0f, &eType, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(eType, eZoneType_Unknown);
}

TEST(SplineZones, MoreThanTheCapacityOfChangesIsReportedAndMergedIntoTheLastZone)
{
    // A saw tooth of 2-sample climbs and descents: one change every 4 m.
    std::vector<SStretch> vecStretches;
    for (i32x i = 0; i < 1100; ++i)
    {
        vecStretches.push_back({4.0f, 0.08f});
        vecStretches.push_back({4.0f, -0.08f});
    }
    const SRoute oRoute = fn_oProfileRoute(vecStretches);
    const ui32x uiBefore = fn_uiReports();
    const std::unique_ptr<CSplineInfo> poInfo = std::make_unique<CSplineInfo>(oRoute.get());
    EXPECT_GT(fn_uiReports(), uiBefore);
    EXPECT_EQ(poInfo->m_fn_iGetNumZones(), DEF_MAX_ZONES_BUFFER);
    // The last zone reaches the finish; the records stay consistent.
    EXPECT_EQ(poInfo->m_fn_fGetZoneEnd(DEF_MAX_ZONES_BUFFER - 1), oRoute->m_fLength);
    f32x a4_fAhead[4];
    poInfo->m_fn_vGetZoneInfos(0.0f, nullptr, nullptr, nullptr, a4_fAhead, nullptr);
    EXPECT_NEAR(a4_fAhead[0] + a4_fAhead[1] + a4_fAhead[2], oRoute->m_fLength, 0.1f);
    EXPECT_EQ(poInfo->m_fn_iFindZone(oRoute->m_fLength - 1.0f, 0, DEF_MAX_ZONES_BUFFER - 1), DEF_MAX_ZONES_BUFFER - 1);

    // Adding to a full table moves the last end, nothing else.
    const f32x fOldStart = poInfo->m_fn_fGetZoneStart(DEF_MAX_ZONES_BUFFER - 1);
    poInfo->m_fn_vAddZone(eZoneType_Flat, 1.0f, oRoute->m_fLength + 100.0f);
    EXPECT_EQ(poInfo->m_fn_iGetNumZones(), DEF_MAX_ZONES_BUFFER);
    EXPECT_EQ(poInfo->m_fn_fGetZoneStart(DEF_MAX_ZONES_BUFFER - 1), fOldStart);
    EXPECT_EQ(poInfo->m_fn_fGetZoneEnd(DEF_MAX_ZONES_BUFFER - 1), oRoute->m_fLength + 100.0f);
}

TEST(SplineZones, EveryStageOfTheSampleWorld)
{
    const SWorld &roWorld = fn_roWorld();
    ASSERT_TRUE(roWorld.m_bBuilt);
    ASSERT_FALSE(roWorld.m_oPlan.m_oStages.empty());
    i32x iClimbs = 0, iDescents = 0;
    std::set<std::string> setFiles;
    for (const WG_SStage &roStage : roWorld.m_oPlan.m_oStages)
    {
        // Stages of one file (a race's repeated stage file) are checked once.
        if (!setFiles.insert(roStage.m_oFile).second)
            continue;
        const SRoute oRoute = fn_oSampleRoute(roStage);
        ASSERT_GT(oRoute->m_fLength, 0.0f) << roStage.m_oFile;
        const CSplineInfo oInfo(oRoute.get());
        fn_vCheckTable(oInfo, oRoute->m_fLength, roStage.m_oFile);
        iClimbs += oInfo.m_fn_iGetNumZonesOfType(eZoneType_Climb);
        iDescents += oInfo.m_fn_iGetNumZonesOfType(eZoneType_Descent);

        // A climb zone is where the profile climbs more than 4 % (the altitudes are drawn twice
        // as steep): the middle of every zone agrees with the stage's own profile.
        for (i32x i = 0; i < oInfo.m_fn_iGetNumZones(); ++i)
        {
            const f32x fStart = oInfo.m_fn_fGetZoneStart(i), fEnd = oInfo.m_fn_fGetZoneEnd(i);
            if (fEnd - fStart < 20.0f)
                continue;
            const f32x fMiddle = 0.5f * (fStart + fEnd);
            const f32x fHalfSlope = 0.5f * oRoute->fnGetSlope(fMiddle);
            switch (oInfo.m_fn_eGetZoneType(i))
            {
            case eZoneType_Climb: EXPECT_GT(fHalfSlope, 0.03f) << roStage.m_oFile << " zone " << i; break;
            case eZoneType_Descent: EXPECT_LT(fHalfSlope, -0.02f) << roStage.m_oFile << " zone " << i; break;
            default:
                EXPECT_LE(fHalfSlope, 0.04f) << roStage.m_oFile << " zone " << i;
                EXPECT_GE(fHalfSlope, -0.03f) << roStage.m_oFile << " zone " << i;
                break;
            }
        }
    }
    // The mountain stages of the world have climbs and descents.
    EXPECT_GT(iClimbs, 0);
    EXPECT_GT(iDescents, 0);
}

TEST(SplineZones, QueriesInARowAnswerAsTheSearchDoes)
{
    // Every boundary is asked right after a position inside the zone on either side of it: the
    // zone found before must never answer for a position it only touches.
    const SRoute oRoute = fn_oProfileRoute({{20, 0.0f}, {200, 0.06f}, {200, 0.0f}, {200, -0.06f}});
    const CSplineInfo oInfo(oRoute.get());
    const i32x iLast = oInfo.m_fn_iGetNumZones() - 1;
    ASSERT_EQ(iLast, 3);
    auto fn_vCheck = [&](f32x _fPosition) {
        const i32x iZone = oInfo.m_fn_iFindZone(_fPosition, 0, iLast);
        eZoneType eType = eZoneType_Unknown;
        f32x fToEnd = -1.0f;
        f32x a4_fAhead[eZoneType_Number];
        oInfo.m_fn_vGetZoneInfos(_fPosition, &eType, &fToEnd, nullptr, a4_fAhead, nullptr);
        EXPECT_EQ(eType, oInfo.m_fn_eGetZoneType(iZone)) << _fPosition;
        EXPECT_EQ(fToEnd, oInfo.m_fn_fGetZoneEnd(iZone) - _fPosition) << _fPosition;
    };
    for (i32x z = 0; z <= iLast; ++z)
    {
        const f32x fStart = oInfo.m_fn_fGetZoneStart(z), fEnd = oInfo.m_fn_fGetZoneEnd(z);
        const f32x fMiddle = 0.5f * (fStart + fEnd);
        for (f32x fPosition : {fMiddle, fEnd, fMiddle, fStart, fMiddle, -5.0f, fMiddle, oRoute->m_fLength + 5.0f})
            fn_vCheck(fPosition);
    }
}

TEST(SplineZones, TheRoadLeftAddsTheRoadAheadOfEachTypeInTheMaskBitForBit)
{
    // Positions asked in the orders riders ask them (back to front, front to back, jumps over
    // several zones, boundaries, outside the route), every mask: the road left is the sum of the
    // road ahead of each type of the mask, in type order, to the bit.
    const SRoute oRoute = fn_oProfileRoute({{40, 0.0f}, {150, 0.06f}, {60, 0.0f}, {120, -0.06f}, {80, 0.0f}, {90, 0.07f}, {50, -0.05f}});
    const CSplineInfo oInfo(oRoute.get());
    const i32x iNum = oInfo.m_fn_iGetNumZones();
    ASSERT_GE(iNum, 5);
    std::vector<f32x> vecPosition;
    for (f32x f = oRoute->m_fLength + 3.0f; f > -3.0f; f -= 7.3f)
        vecPosition.push_back(f);
    for (f32x f = -2.0f; f < oRoute->m_fLength + 2.0f; f += 11.9f)
        vecPosition.push_back(f);
    for (i32x z : {0, iNum - 1, 1, iNum - 2, 2, 0, iNum / 2})
        for (f32x f : {oInfo.m_fn_fGetZoneStart(z), oInfo.m_fn_fGetZoneEnd(z), 0.5f * (oInfo.m_fn_fGetZoneStart(z) + oInfo.m_fn_fGetZoneEnd(z))})
            vecPosition.push_back(f);
    for (f32x fPosition : vecPosition)
        for (i32x iMask = 0; iMask < 16; ++iMask)
        {
            f32x a4_fAhead[eZoneType_Number];
            oInfo.m_fn_vGetZoneInfos(fPosition, nullptr, nullptr, nullptr, a4_fAhead, nullptr);
            f32x fExpected = 0.0f;
            for (i32x t = 0; t < eZoneType_Number; ++t)
                if (iMask & (1 << t))
                    fExpected += a4_fAhead[t];
            // Asked right after a question elsewhere on the route, and again in a row.
            oInfo.m_fn_vGetZoneInfos(oRoute->m_fLength - fPosition, nullptr, nullptr, nullptr, a4_fAhead, nullptr);
            for (i32x k = 0; k < 2; ++k)
                ASSERT_EQ(std::bit_cast<ui32x>(oInfo.m_fn_fGetRemainingLength(fPosition, iMask)), std::bit_cast<ui32x>(fExpected))
                    << fPosition << " mask " << iMask << " ask " << k;
        }
}

TEST(SplineZones, BelowTheSupplyPositionNoRiderIsCloseEnoughToTheFinishForASupply)
{
    // The classic race's supply test skips the road left below the position found: wherever a
    // position is asked from, in either order, it would have answered no there. Routes ending on
    // a descent, a climb and flat road, and every sample stage.
    std::vector<SRoute> vecRoutes;
    vecRoutes.push_back(fn_oProfileRoute({{400, 0.0f}, {900, 0.06f}, {300, 0.0f}, {1500, -0.06f}}));
    vecRoutes.push_back(fn_oProfileRoute({{1200, 0.0f}, {300, -0.06f}, {250, 0.0f}, {700, 0.07f}}));
    vecRoutes.push_back(fn_oProfileRoute({{300, 0.0f}, {200, -0.06f}, {2500, 0.0f}}));
    const SWorld &roWorld = fn_roWorld();
    ASSERT_TRUE(roWorld.m_bBuilt);
    for (const WG_SStage &roStage : roWorld.m_oPlan.m_oStages)
        vecRoutes.push_back(fn_oSampleRoute(roStage));
    i32x iBiting = 0;
    for (const SRoute &roRoute : vecRoutes)
    {
        const CSplineInfo oInfo(roRoute.get());
        const f32x fLength = roRoute->m_fLength;
        const f32x fFinish = oInfo.m_fn_fGetRemainingLength(fLength, 3);
        const f32x fFrom = IRS2_CNormalRace::s_fn_fFindSupplyFrom(oInfo, fFinish);
        iBiting += fFrom > 0.0f;
        std::vector<f32x> vecPosition;
        for (f32x f = -10.0f; f < fLength + 10.0f; f += 0.75f)
            vecPosition.push_back(f);
        for (f32x f = fLength + 10.0f; f > -10.0f; f -= 3.1f)
            vecPosition.push_back(f);
        for (i32x z = 0; z < oInfo.m_fn_iGetNumZones(); ++z)
            for (f32x f : {oInfo.m_fn_fGetZoneStart(z), oInfo.m_fn_fGetZoneEnd(z)})
                vecPosition.insert(vecPosition.end(), {std::nextafter(f, -INFINITY), f, std::nextafter(f, INFINITY)});
        if (std::isfinite(fFrom))
            vecPosition.insert(vecPosition.end(), {std::nextafter(fFrom, -INFINITY), fFrom, -1.0e31f, -INFINITY});
        for (f32x fPosition : vecPosition)
            if (fPosition < fFrom)
                ASSERT_FALSE(oInfo.m_fn_fGetRemainingLength(fPosition, 3) - fFinish < 1000.0f) << fPosition << " below " << fFrom;
        // Tight where the road near the finish is flat or climbs: just past it a zone answers yes.
        if (std::isfinite(fFrom) && fFrom > 0.0f && fFrom < fLength)
        {
            bool bUnder = false;
            for (i32x z = 0; z < std::max(oInfo.m_fn_iGetNumZones(), 1); ++z)
                bUnder = bUnder || oInfo.m_fn_fGetRemainingLengthInZone(z, fFrom, 3) - fFinish < 1000.0f;
            EXPECT_TRUE(bUnder) << fFrom;
        }
    }
    EXPECT_GT(iBiting, 0);
}
