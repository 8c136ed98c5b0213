// Cutting the roads into the terrain: removed quads, constraint segments and hole seeds for the
// junction mesher, from road geometry filled by hand.
#include "stagebuilder/StageRoadCut.h"
#include "stagebuilder/TriangleWrapper.h"
#include "stagebuilder/tests/LandscapeFixture.h"
#include <cmath>

using namespace LandscapeFixture;

namespace
{

// 16 tiles of 20 units over [0, 320]: the grid step s is 20.
class RoadCutIntoTerrainTest : public LandscapeTest
{
protected:
    // Every test starts from a fresh landscape, flat at z 10, the height that Pair gives its edge
    // points too.
    void SetUp() override
    {
        LandscapeTest::SetUp();
        m_poLandscape = fn_poMake(320.0f, 16);
        fn_vFlat(*m_poLandscape, 10.0f);
    }
    // Cuts one road placed at the origin, within a box over the whole landscape. The landscape is
    // not remade here, so a test that cuts twice relies on the first cut leaving nothing behind.
    void fn_vCut(const RoadCutGeometry &_roRoad)
    {
        fnCutRoadsIntoTerrain(*m_poLandscape, {&_roRoad}, {NiPoint3(0, 0, 0)}, NiPoint3(0, 0, 0),
                              NiPoint3(320, 320, 100));
    }
    TriangleWrapper &Mesher() { return *m_poLandscape->m_pTriangleWrapper; }
    // Adds one per removed quad. The 16 x 16 bounds must follow the tile count used in SetUp.
    size_t fn_uiRemoved() const
    {
        size_t uiCount = 0;
        for (i32x x = 0; x < 16; ++x)
            for (i32x y = 0; y < 16; ++y)
                uiCount += m_poLandscape->fnIsQuadRemoved(x, y);
        return uiCount;
    }
    std::unique_ptr<Landscape> m_poLandscape;
};

// The left point comes first, then the right. For a road running towards +x the left edge has the
// larger y, as in Pair(105, 170, 105, 150).
EdgePair Pair(f32x _fLX, f32x _fLY, f32x _fRX, f32x _fRY)
{
    return EdgePair{NiPoint3(_fLX, _fLY, 10.0f), NiPoint3(_fRX, _fRY, 10.0f)};
}

TEST_F(RoadCutIntoTerrainTest, CrossSectionsCutTheSurfaceAndGiveItsOutline)
{
    RoadCutGeometry oRoad;
    oRoad.m_vecSegments.resize(2);
    oRoad.m_vecSegments[0].m_vecCrossSections = {Pair(105, 150, 105, 170)}; // one alone: nothing
    fn_vCut(oRoad);
    EXPECT_EQ(fn_uiRemoved(), 0u);
    EXPECT_TRUE(Mesher().m_vecSegments.empty());
    EXPECT_TRUE(Mesher().m_vecHoles.empty());

    // Segment 0 keeps its lone cross section, so the counts below also show that it adds nothing
    // next to a segment that does cut.
    oRoad.m_vecSegments[1].m_vecCrossSections = {Pair(105, 170, 105, 150), Pair(145, 170, 145, 150),
                                                 Pair(185, 170, 185, 150)};
    fn_vCut(oRoad);
    // x 105..185 crosses columns 5..9, y 150..170 rows 7..8.
    EXPECT_EQ(fn_uiRemoved(), 10u);
    // Two pairs of edges, then both end caps.
    ASSERT_EQ(Mesher().m_vecSegments.size(), 6u);
    // One seed serves the whole strip: the mean of the first section's two points and the second's
    // left point, about (118.33, 163.33), which lies between the edges at y 150 and 170.
    ASSERT_EQ(Mesher().m_vecHoles.size(), 1u);
    EXPECT_NEAR(Mesher().m_vecHoles[0].x, (105.0f + 105.0f + 145.0f) / 3.0f, 1e-4f);
    EXPECT_NEAR(Mesher().m_vecHoles[0].y, (170.0f + 150.0f + 170.0f) / 3.0f, 1e-4f);
    for (const SortPoint &roPoint : Mesher().m_PointsToSort)
        EXPECT_EQ(roPoint.m_kNormal, NiPoint3(0.0f, 0.0f, 1.0f));
}

TEST_F(RoadCutIntoTerrainTest, FootprintsInGroupsOfFour)
{
    RoadCutGeometry oRoad;
    oRoad.m_vecSegments.resize(1);
    auto &rvecPoints = oRoad.m_vecSegments[0].m_vecFootprints;
    // Not parallelograms: the centroid and the middles of the diagonals are three seeds.
    rvecPoints = {NiPoint3(25, 25, 0), NiPoint3(58, 27, 0), NiPoint3(52, 57, 0),
                  NiPoint3(23, 51, 0), NiPoint3(205, 205, 0), NiPoint3(238, 207, 0)};
    // The first four points would make a complete footprint, yet a count that is not a multiple of
    // four drops the whole list.
    fn_vCut(oRoad);
    EXPECT_EQ(fn_uiRemoved(), 0u) << "six points are ignored";
    // These two points complete a second footprint, the first one shifted by 180 in x and y.
    rvecPoints.push_back(NiPoint3(232, 237, 0));
    rvecPoints.push_back(NiPoint3(203, 231, 0));
    fn_vCut(oRoad);
    EXPECT_EQ(Mesher().m_vecSegments.size(), 8u);
    // Seven seeds per footprint: the three middles and four more, of which hole 2 is the first.
    EXPECT_EQ(Mesher().m_vecHoles.size(), 14u);
    // Each footprint crosses 2 x 2 quads.
    EXPECT_EQ(fn_uiRemoved(), 8u);
    // The centroid: x (25 + 58 + 52 + 23) / 4 = 39.5 and y (25 + 27 + 57 + 51) / 4 = 40.
    EXPECT_EQ(Mesher().m_vecHoles[0], NiPoint3(39.5f, 40.0f, 0.0f));
    EXPECT_EQ(Mesher().m_vecHoles[1], NiPoint3(38.5f, 41.0f, 0.0f));
    // A corner pulled a tenth of the way to the opposite one, (49.3, 53.8), so that the seed lies
    // inside the outline and not on it.
    EXPECT_EQ(Mesher().m_vecHoles[2], NiPoint3(52, 57, 0) * 0.9f + NiPoint3(25, 25, 0) * 0.1f);
}

TEST_F(RoadCutIntoTerrainTest, JunctionCrossSectionsAddSeedsInsideEverySide)
{
    RoadCutGeometry oRoad;
    oRoad.m_vecJunctions.resize(1);
    RoadCutJunction &roJunction = oRoad.m_vecJunctions[0];
    roJunction.m_iType = 3; // no hole beside
    roJunction.m_a2_vecCrossSections[1] = {Pair(105, 170, 105, 150), Pair(145, 170, 145, 150)};
    fn_vCut(oRoad);
    ASSERT_EQ(Mesher().m_vecHoles.size(), 4u); // the first-pair seed is already there
    const NiPoint3 L0(105, 170, 10), R0(105, 150, 10), L1(145, 170, 10), R1(145, 150, 10);
    // The middle of a side would lie on the constraint segment itself, so a hundredth of a corner
    // off that side pulls it inwards: x (105 + 105 + 1.45) / 2.01 is about 105.2, just inside the
    // cap at x 105.
    EXPECT_EQ(Mesher().m_vecHoles[1], (L0 + R0 + L1 * 0.01f) / 2.01f);
    EXPECT_EQ(Mesher().m_vecHoles[2], (L1 + R1 + L0 * 0.01f) / 2.01f);
    EXPECT_EQ(Mesher().m_vecHoles[3], (L0 + L1 + R0 * 0.01f) / 2.01f);
    EXPECT_EQ(Mesher().m_vecSegments.size(), 4u);
}

// The Part's table of the directions beside a junction, written out for d = (1, 0), l = (0, 1).
struct SideCase
{
    i32x m_iType;
    f32x m_a2_fA[2], m_a2_fB[2];
};
const SideCase s_a7_oSides[7] = {{0, {-1, 0}, {-1, 1}}, {1, {1, 0}, {0, 1}},  {2, {1, 0}, {1, 1}}, {3, {0, 0}, {0, 0}},
                                 {4, {1, 0}, {1, -1}},  {5, {1, 0}, {0, -1}}, {6, {-1, 0}, {-1, -1}}};

// A zero vector stays zero instead of being divided by its length; the type 3 row needs this.
NiPoint3 Unit(f32x _fX, f32x _fY)
{
    f32x fLength = std::sqrt(_fX * _fX + _fY * _fY);
    return fLength < 1e-6f ? NiPoint3(0, 0, 0) : NiPoint3(_fX / fLength, _fY / fLength, 0.0f);
}

TEST_F(RoadCutIntoTerrainTest, SeedsBesideJunctionsFollowTheTypeAndMode)
{
    // P is chosen so that no seed 20 away from it falls on a grid line, where it would be dropped.
    const NiPoint3 P(157.0f, 163.0f, 10.0f);
    for (i32x iMode : {0, 2})
        for (const SideCase &roCase : s_a7_oSides)
        {
            SCOPED_TRACE(testing::Message() << "mode " << iMode << " type " << roCase.m_iType);
            // A new landscape per case keeps the seeds of one case out of the next one's count.
            m_poLandscape = fn_poMake(320.0f, 16);
            RoadCutGeometry oRoad;
            oRoad.m_vecJunctions.resize(1);
            oRoad.m_vecJunctions[0].m_kPosition = P;
            oRoad.m_vecJunctions[0].m_kDirection = NiPoint3(1.0f, 0.0f, 0.0f);
            oRoad.m_vecJunctions[0].m_iMode = iMode;
            oRoad.m_vecJunctions[0].m_iType = roCase.m_iType;
            fn_vCut(oRoad);

            NiPoint3 a = Unit(roCase.m_a2_fA[0], roCase.m_a2_fA[1]), b = Unit(roCase.m_a2_fB[0], roCase.m_a2_fB[1]);
            // For unit vectors a + b halves the angle between them and b - a is perpendicular to
            // it. Type 1 has a = (1, 0) and b = (0, 1), so S1 is (14.14, 14.14) and S2 is (-14.14,
            // 14.14), both one grid step long.
            NiPoint3 S1 = Unit(a.x + b.x, a.y + b.y) * 20.0f, S2 = Unit(b.x - a.x, b.y - a.y) * 20.0f;
            std::vector<NiPoint3> vecExpected;
            // Mode 2 seeds two sides for the types other than 3. Mode 0 seeds four sides, and only
            // for types 1 and 5, whose a and b are at right angles.
            if (roCase.m_iType != 3 && iMode == 2)
                vecExpected = {P + S1, P + S2};
            else if (iMode == 0 && (roCase.m_iType == 1 || roCase.m_iType == 5))
                vecExpected = {P + S1, P - S1, P + S2, P - S2};
            const std::vector<NiPoint3> &rvecHoles = Mesher().m_vecHoles;
            ASSERT_EQ(rvecHoles.size(), vecExpected.size());
            for (size_t i = 0; i < vecExpected.size(); ++i)
            {
                EXPECT_NEAR(rvecHoles[i].x, vecExpected[i].x, 1e-3f) << i;
                EXPECT_NEAR(rvecHoles[i].y, vecExpected[i].y, 1e-3f) << i;
            }
        }
}

TEST_F(RoadCutIntoTerrainTest, HoleBesideSkipsRemovedQuadsAndDropsGridLines)
{
    // On a grid line: dropped, and the next candidates are not tried.
    fnAddHoleBeside(*m_poLandscape, NiPoint3(140, 150, 0), NiPoint3(20, 0, 0));
    // 140 + 20 = 160 is the line between columns 7 and 8.
    EXPECT_TRUE(Mesher().m_vecHoles.empty());
    // The first candidate on a removed quad: the second is taken.
    m_poLandscape->fnGetQuad(8, 7)->m_ucRemoved = 1;
    // Candidates lie one, two and three offsets away: 165 falls in quad (8, 7), which spans x 160
    // to 180, so 185 is used.
    fnAddHoleBeside(*m_poLandscape, NiPoint3(145, 150, 0), NiPoint3(20, 0, 0));
    ASSERT_EQ(Mesher().m_vecHoles.size(), 1u);
    EXPECT_EQ(Mesher().m_vecHoles[0], NiPoint3(185, 150, 0));
    // All three removed: nothing.
    m_poLandscape->fnGetQuad(9, 8)->m_ucRemoved = 1;
    // From x 165 the candidates are 185, 205 and 225, columns 9 to 11 of row 8. A fourth at 245
    // would be on a quad still in place, so the empty result also pins the limit of three.
    m_poLandscape->fnGetQuad(10, 8)->m_ucRemoved = 1;
    m_poLandscape->fnGetQuad(11, 8)->m_ucRemoved = 1;
    fnAddHoleBeside(*m_poLandscape, NiPoint3(165, 170, 0), NiPoint3(20, 0, 0));
    EXPECT_EQ(Mesher().m_vecHoles.size(), 1u);
}

TEST_F(RoadCutIntoTerrainTest, NothingToCutOrBadGeometry)
{
    RoadCutGeometry oRoad;
    oRoad.m_vecSegments.resize(1);
    oRoad.m_vecSegments[0].m_vecCrossSections = {Pair(105, 170, 105, 150), Pair(145, 170, 145, 150)};
    oRoad.m_vecSegments[0].m_vecOutline = {{NiPoint3(1, 2, 3), NiPoint3(4, 5, 6)}};
    // The road is valid, but the list of positions is empty, so nothing is cut.
    fnCutRoadsIntoTerrain(*m_poLandscape, {&oRoad}, {}, NiPoint3(0, 0, 0), NiPoint3(320, 320, 100));
    EXPECT_EQ(fn_uiRemoved(), 0u);
    EXPECT_TRUE(Mesher().m_PointsToSort.empty());

    // Three points are in the vector beforehand to show that collecting replaces the contents
    // instead of appending. A road listed twice gives its outline twice.
    std::vector<NiPoint3> vecPoints(3);
    fnCollectRoadPoints({&oRoad, &oRoad}, vecPoints);
    EXPECT_EQ(vecPoints, (std::vector<NiPoint3>{NiPoint3(1, 2, 3), NiPoint3(4, 5, 6), NiPoint3(1, 2, 3), NiPoint3(4, 5, 6)}));

    // One NaN in the third cross section gives up the whole cut, although the first two would make
    // a valid strip.
    oRoad.m_vecSegments[0].m_vecCrossSections.push_back(Pair(NAN, 170, 185, 150));
    ui32x uiReports = Reports();
    fn_vCut(oRoad);
    EXPECT_GT(Reports(), uiReports);
    EXPECT_EQ(fn_uiRemoved(), 0u);
    EXPECT_TRUE(Mesher().m_PointsToSort.empty());
}

}
