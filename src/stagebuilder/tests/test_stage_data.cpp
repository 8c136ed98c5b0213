// Tests of the stage description's accessors: waypoints and their ranges, the profile by
// distance on a circuit, leads, weather, scaling, snapping, and the stage holder.
#include "StageFixture.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageHolder.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <stdexcept>

using namespace StageFixture;

namespace
{
// A route of _iCount waypoints 10 units apart along x, optionally a circuit.
StageDataPtr fn_spRoute(i32x _iCount, bool _bCircuit)
{
    std::string oTop = "<top>";
    // y alternates between 0 and 1, so a segment measures sqrt(10 * 10 + 1 * 1) = sqrt(101), the
    // value the distance test works out for itself.
    for (i32x i = 0; i < _iCount; ++i)
        oTop += "<point x=\"" + std::to_string(10 * i) + "\" y=\"" + std::to_string(i % 2) + "\"/>";
    oTop += "</top>";
    return fn_spLoad(fn_oStage(std::string(_bCircuit ? "<circuit loop=\"2\"/>" : "") +
                                   "<section length=\"1\" slope=\"0\"/>",
                               oTop));
}
} // namespace

TEST(StageData, ConstructedEmpty)
{
    StageDataPtr spStage = new StageData();
    EXPECT_EQ(spStage->fnGetNbWaypoints(), 0u);
    EXPECT_EQ(spStage->fnGetNbLaps(), 1);
    EXPECT_EQ(spStage->m_iForestDensity, -1);
    EXPECT_EQ(spStage->m_iAudienceDensity, 0);
    EXPECT_STREQ(spStage->m_szPodium.c_str(), "Podium_Commun_Small.nif");
    EXPECT_EQ(spStage->GetProfileLength(), 0.0f);
    EXPECT_EQ(spStage->fnGetRouteLength(), 0.0f);
    EXPECT_FALSE(spStage->fnHasPavedSections());
    EXPECT_STREQ(fn_roCacheSignature().c_str(), "Invalid");
    // On an empty stage even index 0 is past the end, and the accessors throw rather than return
    // null, so a caller compares with the count first.
    EXPECT_THROW(spStage->fnGetWaypoint(0), std::out_of_range);
    EXPECT_THROW(spStage->fnGetSprint(0), std::out_of_range);
    // Both start at 1 so that the 0 checked below proves the call writes its output even when
    // there is no profile to read.
    f32x fY = 1, fZ = 1;
    // The report count runs on across calls, so it is read before the call and compared as a
    // difference.
    const ui32x uiBefore = fn_uiReports();
    spStage->fnGetProfile(10.0f, fY, fZ);
    EXPECT_EQ(fn_uiReports() - uiBefore, 1u); // "problem with profile"
    EXPECT_EQ(fY, 0.0f);
}

TEST(StageData, DistancesAlongTheRoute)
{
    StageDataPtr spStage = fn_spRoute(3, false);
    const f32x fSegment = std::sqrt(101.0f);
    EXPECT_FLOAT_EQ(spStage->fnGetRouteLength(), 2.0f * fSegment);
    EXPECT_EQ(spStage->fnGetDistanceToWaypoint(0), 0.0f);
    EXPECT_FLOAT_EQ(spStage->fnGetDistanceToWaypoint(1), fSegment);
    const ui32x uiBefore = fn_uiReports();
    // Valid indices are 0 to 2. Index 3, the count itself, still gives the full length here, but
    // with a report.
    EXPECT_FLOAT_EQ(spStage->fnGetDistanceToWaypoint(3), spStage->fnGetRouteLength());
    EXPECT_EQ(fn_uiReports() - uiBefore, 1u); // the count on a route that is not a circuit

    StageDataPtr spCircuit = fn_spRoute(3, true);
    // The waypoints lie at (0,0), (10,1) and (20,0), so the segment closing the circuit from the
    // last to the first adds exactly 20.
    EXPECT_FLOAT_EQ(spCircuit->fnGetRouteLength(), 2.0f * fSegment + 20.0f);
    const ui32x uiBeforeCircuit = fn_uiReports();
    // On a circuit the count is a legitimate index: it stands for the first waypoint reached again
    // after a whole lap, hence no report.
    EXPECT_FLOAT_EQ(spCircuit->fnGetDistanceToWaypoint(3), spCircuit->fnGetRouteLength());
    EXPECT_EQ(fn_uiReports(), uiBeforeCircuit);
}

TEST(StageData, WaypointRangesAndAdjacencyOnACircuit)
{
    struct Case
    {
        bool bCircuit;
        // uiA and uiB are indices, turned into IDs before the calls; the expected ranges are
        // indices again and may equal the count, 10, on a circuit.
        ui32x uiA, uiB;
        ui32x uiRangeA, uiRangeB;
        bool bAdjacent;
    };
    // On a circuit of 10 the shorter way round decides. From 0 to 7 is 7 steps forward but 3
    // across the closing segment, so index 0 is written as 10 and the range is 10 and 7. From 0 to
    // 3 the direct way is shorter and nothing changes. The order of the two arguments is kept, as
    // 7, 0 giving 7, 10 shows. An open route has no closing segment, so 0 and 9 stay as they are
    // and are not adjacent.
    const Case a_oCases[] = {
        {true, 0, 7, 10, 7, false}, {true, 0, 3, 0, 3, false}, {true, 7, 0, 7, 10, false}, {true, 0, 9, 10, 9, true},
        {true, 4, 5, 4, 5, true},   {false, 0, 7, 0, 7, false}, {false, 0, 9, 0, 9, false}, {false, 5, 4, 5, 4, true},
    };
    // The open route comes first because bCircuit picks the index below: 0 for false, 1 for true.
    StageDataPtr a_spStages[2] = {fn_spRoute(10, false), fn_spRoute(10, true)};
    for (const Case &roCase : a_oCases)
    {
        const StageData *poStage = a_spStages[roCase.bCircuit ? 1 : 0];
        const ui32x uiIDA = poStage->fnGetWaypoint(roCase.uiA)->m_ID, uiIDB = poStage->fnGetWaypoint(roCase.uiB)->m_ID;
        // 99 lies outside the possible results 0 to 10, so an output left unwritten fails the
        // comparison.
        ui32x uiRangeA = 99, uiRangeB = 99;
        poStage->fnGetWaypointRange(uiIDA, uiIDB, uiRangeA, uiRangeB);
        EXPECT_EQ(uiRangeA, roCase.uiRangeA) << roCase.bCircuit << " " << roCase.uiA << " " << roCase.uiB;
        EXPECT_EQ(uiRangeB, roCase.uiRangeB) << roCase.bCircuit << " " << roCase.uiA << " " << roCase.uiB;
        EXPECT_EQ(poStage->fnAreWaypointsAdjacent(uiIDA, uiIDB), roCase.bAdjacent)
            << roCase.bCircuit << " " << roCase.uiA << " " << roCase.uiB;
        // ID 0 stands for no waypoint here and is adjacent to nothing, whatever the other ID is.
        EXPECT_FALSE(poStage->fnAreWaypointsAdjacent(0, uiIDB));
    }
}

TEST(StageData, WaypointLookupsInsertionAndRemoval)
{
    StageDataPtr spStage = fn_spRoute(3, false);
    const ui32x uiID1 = spStage->fnGetWaypoint(1)->m_ID;
    EXPECT_EQ(spStage->fnGetWaypointIndex(uiID1), 1u);
    const ui32x uiBefore = fn_uiReports();
    // An unknown ID gives index 0, the same as the first waypoint's, so the return value alone
    // cannot tell a failed lookup; the report does.
    EXPECT_EQ(spStage->fnGetWaypointIndex(999999), 0u);
    EXPECT_EQ(fn_uiReports() - uiBefore, 1u); // "can not find ID:999999"
    EXPECT_EQ(spStage->fnFindWaypointAt(NiPoint3(10, 1, 0)), spStage->fnGetWaypoint(1));
    // Height counts in the lookup: the same x and y with z off by 0.5 finds nothing.
    EXPECT_EQ(spStage->fnFindWaypointAt(NiPoint3(10, 1, 0.5f)), nullptr);

    // A new waypoint is given its ID before it is inserted, because insertion returns that ID and
    // later lookups go by it.
    auto fnNew = [](f32x _fX) {
        CWaypoint *poWaypoint = new CWaypoint();
        poWaypoint->fnSetPosition(NiPoint3(_fX, 0, 0));
        poWaypoint->fnRegister(poWaypoint->s_fn_iGetFreeID());
        return poWaypoint;
    };
    CWaypoint *poBefore = fnNew(5.0f), *poAfter = fnNew(15.0f), *poEnd = fnNew(30.0f);
    // The last argument picks the side of the reference waypoint: 0 inserts before it, 1 after it.
    // Around x = 10 this puts 5 in front and 15 behind.
    EXPECT_EQ(spStage->fnInsertWaypoint(poBefore, uiID1, 0), poBefore->m_ID);
    EXPECT_EQ(spStage->fnInsertWaypoint(poAfter, uiID1, 1), poAfter->m_ID);
    // With 0 as the reference ID there is no neighbour to insert beside, and the waypoint goes to
    // the end of the route.
    EXPECT_EQ(spStage->fnInsertWaypoint(poEnd, 0, 0), poEnd->m_ID);
    ASSERT_EQ(spStage->fnGetNbWaypoints(), 6u);
    const f32x a_fX[] = {0, 5, 10, 15, 20, 30};
    for (ui32x i = 0; i < 6; ++i)
        EXPECT_EQ(spStage->fnGetWaypoint(i)->fnGetPosition().x, a_fX[i]) << i;
    spStage->fnRemoveWaypoint(uiID1);
    ASSERT_EQ(spStage->fnGetNbWaypoints(), 5u);
    // Without x = 10 the route reads 0, 5, 15, 20, 30: the later waypoints move down one index, so
    // indices kept from before a removal are stale while IDs still hold.
    EXPECT_EQ(spStage->fnGetWaypoint(2), poAfter);
}

TEST(StageData, ChecksReportIdenticalWaypointsAndHalfTurns)
{
    StageDataPtr spStage = fn_spLoad(fn_oStage(
        "<section length=\"1\" slope=\"0\"/>",
        "<top><point x=\"0\" y=\"0\"/><point x=\"10\" y=\"0\"/><point x=\"5\" y=\"0\"/><point x=\"5\" y=\"0\"/></top>"));
    ui32x uiBefore = fn_uiReports();
    // Just the last two waypoints share a position, (5,0), which makes one pair and one report.
    spStage->fnCheckIdenticalWaypoints();
    EXPECT_EQ(fn_uiReports() - uiBefore, 1u);
    // The count is read again so that the report of the previous check is not added to this one's.
    uiBefore = fn_uiReports();
    spStage->fnCheckHalfTurns();
    EXPECT_EQ(fn_uiReports() - uiBefore, 2u); // at the second waypoint, and at the third (a null step)
}

TEST(StageData, ProfileOnACircuitStaysOnTheFirstLapAtItsEnd)
{
    StageDataPtr spStage =
        fn_spLoad(fn_oStage("<circuit loop=\"3\"/><section length=\"0.5\" slope=\"10\"/><section length=\"0.5\" slope=\"-5\"/>"));
    // A slope of 10 becomes a rise of 0.2 per horizontal unit, twice the plain percentage. The
    // section's length is measured along the incline, so a distance d on it gives y = cos * d and
    // z = sin * d.
    const f32x fAngle = std::atan2(0.2f, 1.0f);
    struct Case
    {
        f32x fDistance, fY, fZ;
    };
    // A lap is 50 + 50 = 100 long, so 250 falls at 250 - 200 = 50 of the third lap and gives the
    // same point as 50. Exact ends of laps, 100 and 300, must give the y of the last profile
    // point; wrapping them to distance 0 would give the start of the lap instead.
    const Case a_oCases[] = {
        {50.0f, std::cos(fAngle) * 50.0f, std::sin(fAngle) * 50.0f},
        {250.0f, std::cos(fAngle) * 50.0f, std::sin(fAngle) * 50.0f},
        {25.0f, std::cos(fAngle) * 25.0f, std::sin(fAngle) * 25.0f},
        {100.0f, spStage->m_vecProfilePoint[2].y, 0.0f},
        {300.0f, spStage->m_vecProfilePoint[2].y, 0.0f},
    };
    for (const Case &roCase : a_oCases)
    {
        f32x fY = 0, fZ = 0, fGradient = 0;
        spStage->fnGetProfile(roCase.fDistance, fY, fZ, &fGradient);
        EXPECT_NEAR(fY, roCase.fY, 1e-3f) << roCase.fDistance;
        EXPECT_NEAR(fZ, roCase.fZ, 1e-3f) << roCase.fDistance;
    }
    f32x fY = 0, fZ = 0, fGradient = 0;
    spStage->fnGetProfile(20.0f, fY, fZ, &fGradient);
    // The gradient is rise over horizontal run, not over the distance ridden: the tolerance tells
    // 0.2 from the sine, about 0.196.
    EXPECT_NEAR(fGradient, 0.2f, 1e-4f);
    EXPECT_FLOAT_EQ(spStage->fnGetTotalProfileLength(), 300.0f);
    const ui32x uiBefore = fn_uiReports();
    // Three laps end at 300, so 400 is beyond the whole race and is not wrapped into a further
    // lap.
    spStage->fnGetProfile(400.0f, fY, fZ);
    EXPECT_EQ(fn_uiReports() - uiBefore, 1u); // "problem with profile"
    EXPECT_EQ(fZ, 0.0f);
}

TEST(StageData, LeadsAndStartOffsetByKind)
{
    StageDataPtr spStage = new StageData();
    // 33 differs from the leads in the table, so the third column shows which kinds use the stored
    // offset: kind 0 returns it, while kinds 1 to 4 return their lead-in.
    spStage->fnSetStartOffset(33.0f);
    // The row is the kind; the columns are lead-in, lead-out and start offset.
    const f32x a_a3_fByKind[][3] = {{200.0f, 200.0f, 33.0f}, {80.0f, 80.0f, 80.0f}, {286.0f, 286.0f, 286.0f},
                                    {50.0f, 50.0f, 50.0f},   {50.0f, 50.0f, 50.0f}};
    for (i32x iKind = 0; iKind < 5; ++iKind)
    {
        spStage->m_iStartKind = iKind;
        spStage->m_iFinishKind = iKind;
        EXPECT_EQ(spStage->fnGetCircuitLeadIn(), a_a3_fByKind[iKind][0]) << iKind;
        EXPECT_EQ(spStage->fnGetCircuitLeadOut(), a_a3_fByKind[iKind][1]) << iKind;
        EXPECT_EQ(spStage->fnGetStartOffset(), a_a3_fByKind[iKind][2]) << iKind;
    }
}

TEST(StageData, Weather)
{
    StageDataPtr spStage = new StageData();
    EXPECT_TRUE(spStage->fnIsGoodWeather());
    const std::pair<i32x, bool> a_oCodes[] = {{1, true}, {2, true}, {3, false}, {4, false}, {5, false}};
    for (const auto &roCode : a_oCodes)
    {
        spStage->fnSetWeather(roCode.first);
        EXPECT_EQ(spStage->fnIsGoodWeather(), roCode.second) << roCode.first;
    }
    const ui32x uiBefore = fn_uiReports();
    // Code 6 is one past the last code in the table. It is reported, and the weather still reads
    // as a usable name afterwards.
    spStage->fnSetWeather(6);
    EXPECT_EQ(fn_uiReports() - uiBefore, 1u);
    EXPECT_STREQ(spStage->fnGetWeather(), "snow");
}

TEST(StageData, ScaleAndSnap)
{
    StageDataPtr spStage = fn_spLoad(fn_oStage("<section length=\"1\" slope=\"0\"/>",
                                               "<top><point x=\"1.011\" y=\"-0.009\"/></top>"
                                               "<landscape><constraint x=\"3\" y=\"4\" z=\"5\"/></landscape>"));
    // Loading snaps waypoints to the grid. The expected x goes through the same rounding function,
    // so the test does not depend on the grid's step; y, at -0.009, is near enough to 0 to land on
    // it.
    EXPECT_EQ(spStage->fnGetWaypoint(0)->fnGetPosition(), NiPoint3(CStageConstant::fnRoundToGrid(1.011f), 0.0f, 0.0f));
    // Round numbers replace the snapped position so that the doubled values can be compared
    // exactly.
    spStage->fnGetWaypoint(0)->fnSetPosition(NiPoint3(1.0f, 2.0f, 3.0f));
    spStage->fnScale(2.0f);
    EXPECT_EQ(spStage->fnGetWaypoint(0)->fnGetPosition(), NiPoint3(2.0f, 4.0f, 6.0f));
    NiPoint3 kConstraint;
    spStage->m_vecConstraint[0]->fnGetPosition(kConstraint);
    // A constraint is scaled in x and y alone, its height staying 5, whereas a waypoint's height
    // is doubled with the rest.
    EXPECT_EQ(kConstraint, NiPoint3(6.0f, 8.0f, 5.0f));
}

TEST(StageData, MountainFinish)
{
    // The type must be a finish and a mountain one: "finish_mountainstage" counts although more
    // letters follow "finish_mountain", and "mountain_1" does not, being no finish.
    const std::pair<const char *, bool> a_oCases[] = {
        {"finish_mountain_hc", true}, {"finish_mountainstage", true}, {"finish_classic", false}, {"mountain_1", false}};
    for (const auto &roCase : a_oCases)
    {
        StageDataPtr spStage = fn_spLoad(fn_oStage(std::string("<section length=\"1\" slope=\"0\"/><sprint type=\"") +
                                                   roCase.first + "\"/>"));
        EXPECT_EQ(spStage->fnIsMountainFinish(), roCase.second) << roCase.first;
    }
}

TEST(StageData, IntersectingLinesSeenFromAbove)
{
    NiPoint3 kResult;
    // Each line is given as a point and a direction. The first reaches x = 3 after 3 steps, where
    // its height is 5 + 3 * 1 = 8; the result takes that height and not the second line's, which
    // is 0.
    EXPECT_TRUE(fn_bIntersectLines2D(NiPoint3(0, 0, 5), NiPoint3(1, 0, 1), NiPoint3(3, -2, 0), NiPoint3(0, 1, 0), kResult));
    EXPECT_EQ(kResult, NiPoint3(3, 0, 8));
    // Directions (1,1) and (2,2) are parallel from above. The call returns false but still fills
    // the result, with the midpoint of the two given points: (0,0,0) and (4,2,2) give (2,1,1).
    EXPECT_FALSE(fn_bIntersectLines2D(NiPoint3(0, 0, 0), NiPoint3(1, 1, 0), NiPoint3(4, 2, 2), NiPoint3(2, 2, 7), kResult));
    EXPECT_EQ(kResult, NiPoint3(2, 1, 1));
}

TEST(StageData, Bounds)
{
    StageDataPtr spStage = new StageData();
    NiPoint3 kMin, kMax;
    spStage->fnLogBounds(kMin, kMax, {NiPoint3(1, -2, 3), NiPoint3(-4, 5, -6)});
    // The box is widened by 2000 in x and y and not in z: the lowest x is -4 - 2000 = -2004, while
    // the lowest z stays -6.
    EXPECT_EQ(kMin, NiPoint3(-2004, -2002, -6));
    EXPECT_EQ(kMax, NiPoint3(2001, 2005, 3));
}

TEST(StageHolder, LoadsByNameKeepsTheCurrentStageAndForgetsIt)
{
    const std::string oPaved = Plat_fn_oMakeTempFile("zv_stage_paved_");
    const std::string oPlain = Plat_fn_oMakeTempFile("zv_stage_plain_");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the holder reads it. The two stages differ in length, 100 against 200, so the
    // profile length tells which one is loaded.
    std::ofstream(oPaved) << fn_oStage("<pavement_begin/><section length=\"1\" slope=\"0\"/><pavement_end/>");
    std::ofstream(oPlain) << fn_oStage("<section length=\"2\" slope=\"0\"/>");

    // The holder's state outlives a single test, so it is emptied first; otherwise the null lookup
    // could find a stage left by earlier code.
    fn_vDeleteStageData();
    EXPECT_EQ(fn_poGetStageData(nullptr), nullptr);
    StageData *poPaved = fn_poGetStageData(oPaved.c_str());
    ASSERT_NE(poPaved, nullptr);
    EXPECT_FLOAT_EQ(poPaved->GetProfileLength(), 100.0f);
    // Asking again for the current name gives the same object, and a null name means the current
    // stage whatever its name.
    EXPECT_EQ(fn_poGetStageData(oPaved.c_str()), poPaved);
    EXPECT_EQ(fn_poGetStageData(nullptr), poPaved);
    EXPECT_STREQ(fn_oGetCurrentStageName().c_str(), oPaved.c_str());
    EXPECT_TRUE(fn_bStageHasPavedSections(oPaved.c_str()));
    EXPECT_EQ(fn_poGetStageData(nullptr), poPaved);

    // The question has a side effect: asking about another stage loads it and makes it current in
    // place of the paved one.
    EXPECT_FALSE(fn_bStageHasPavedSections(oPlain.c_str()));
    EXPECT_FLOAT_EQ(fn_poGetStageData(nullptr)->GetProfileLength(), 200.0f);
    EXPECT_STREQ(fn_oGetCurrentStageName().c_str(), oPlain.c_str());

    // A stage that cannot be read is current all the same, empty.
    EXPECT_FALSE(fn_bStageHasPavedSections("/nonexistent/stage.xml"));
    // The pointer is used without a null check, so a failed load must still leave an object
    // behind.
    EXPECT_EQ(fn_poGetStageData(nullptr)->GetProfileLength(), 0.0f);

    fn_vSetCurrentStageName("other.xml");
    EXPECT_STREQ(fn_oGetCurrentStageName().c_str(), "other.xml");
    fn_vDeleteStageData();
    EXPECT_EQ(fn_poGetStageData(nullptr), nullptr);
    remove(oPaved.c_str());
    remove(oPlain.c_str());
}
