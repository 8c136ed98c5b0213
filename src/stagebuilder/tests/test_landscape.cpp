// The landscape's grid, its parameters, the noise and the height steps and queries.
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "stagebuilder/tests/LandscapeFixture.h"
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

using namespace LandscapeFixture;

namespace
{

// Listens to the TaskProgress signal and keeps each call as text, so a test can compare the whole
// sequence at once.
struct ProgressRecorder
{
    // The two float arguments are left out of the record; only step, count and name are compared.
    i32x m_fn_iProgress(i32x _iStep, i32x _iCount, f32x, f32x, const char *_szName)
    {
        m_vecCalls.push_back(std::to_string(_iStep) + "/" + std::to_string(_iCount) + " " + _szName);
        return 0;
    }
    std::vector<std::string> m_vecCalls;
    RegSlot(TaskProgress) m_oSlot;
};

// ---- grid ----

TEST_F(LandscapeTest, EveryNetworkGetsTheSameGridOnlyTheTileSizeDiffers)
{
    for (f32x fSize : {5000.0f, 50000.0f})
    {
        auto poLandscape = fn_poMake(fSize);
        EXPECT_EQ(poLandscape->m_iNumTileX, 256);
        EXPECT_EQ(poLandscape->m_iNumTileY, 256);
        // One more vertex than tiles along a side, 256 + 1; the height and quad arrays are laid
        // out with this count.
        EXPECT_EQ(poLandscape->m_iNumVertsX, 257);
        EXPECT_EQ(poLandscape->m_iNumBlocksX, 4);
        EXPECT_EQ(poLandscape->m_iNumBlocksY, 4);
        EXPECT_EQ(poLandscape->m_usBlockSize, 64);
        // The network's size only stretches the tiles: 5000 units give blocks of 1250 and tiles of
        // about 19.5 units, 50000 give ten times that.
        EXPECT_FLOAT_EQ(poLandscape->m_fBlockSizeX, fSize / 4.0f);
        EXPECT_FLOAT_EQ(poLandscape->m_fTileArea, (fSize / 256.0f) * (fSize / 256.0f));
        EXPECT_NE(poLandscape->m_pData, nullptr);
        // Heights start at 0.
        EXPECT_EQ(poLandscape->fnGetHeight(100, 100), 0.0f);
    }
}

TEST_F(LandscapeTest, ProgressStepOneOnlyForTheMainGrid)
{
    ProgressRecorder oRecorder;
    oRecorder.m_oSlot.Bind5(&oRecorder, &ProgressRecorder::m_fn_iProgress, "TaskProgress");
    // The slot has to be connected before the first landscape is made, because the step is
    // reported while the grid is being built.
    RegSignal_TaskProgress()->Connect(&oRecorder.m_oSlot, true);
    auto poMain = fn_poMake();
    auto poFine = fn_poMake(5120.0f, 1024, 1);
    // Two grids were built but one call arrived. The second, with a scale of its own, reports
    // nothing and also gets no quads.
    EXPECT_EQ(oRecorder.m_vecCalls, std::vector<std::string>{"1/13 Landscape::Regen_terrain"});
    EXPECT_EQ(poFine->m_iNumTileX, 1024);
    EXPECT_EQ(poFine->m_iNumBlocksX, 1);
    EXPECT_EQ(poFine->m_usBlockSize, 1024);
    EXPECT_EQ(poFine->m_pData, nullptr);
}

// A vertex (x, y) sits at x * 257 + y, so (3, 5) is element 776. Heights and quads share this
// layout; swapping the two factors would silently mirror the terrain.
TEST_F(LandscapeTest, ArraysAreXMajor)
{
    auto poLandscape = fn_poMake();
    poLandscape->fnSetHeight(3, 5, 42.0f);
    EXPECT_EQ(poLandscape->m_pfHeights[3 * 257 + 5], 42.0f);
    EXPECT_EQ(poLandscape->fnGetQuad(3, 5), &poLandscape->m_pData[3 * 257 + 5]);
    poLandscape->fnSetHeight(4, 5, 10.0f);
    // Tile normals come from the heights, so they are computed after both heights are set.
    poLandscape->fnComputeTileNormals();
    // Normals belong to tiles, not vertices: the row length is 256 instead of 257, with three
    // floats for each tile.
    const f32x *pfNormal = poLandscape->m_pTileNormals + (3 * 256 + 5) * 3;
    EXPECT_GT(pfNormal[0], 0.0f); // tile (3, 5) falls from 42 towards +x
    EXPECT_LT(poLandscape->m_pTileNormals[(2 * 256 + 5) * 3], 0.0f); // tile (2, 5) rises to it
}

// The last valid index is 256. Unchecked, (257, 0) would land one element past the array and (0,
// -1) one before it. Reads answer -FLT_MAX and raise a report; writes are dropped.
TEST_F(LandscapeTest, OffTheGridReadsAndWrites)
{
    auto poLandscape = fn_poMake();
    fn_vFlat(*poLandscape, 7.0f);
    ui32x uiBefore = Reports();
    EXPECT_EQ(poLandscape->fnGetHeight(257, 0), -FLT_MAX);
    EXPECT_EQ(poLandscape->fnGetHeight(0, -1), -FLT_MAX);
    EXPECT_GT(Reports(), uiBefore);
    poLandscape->fnSetHeight(257, 0, 99.0f);
    poLandscape->fnSetHeight(-1, 3, 99.0f);
    // The whole last row and (0, 3) are read back to show that the dropped writes did not land on
    // a neighbouring vertex.
    for (i32x y = 0; y < 257; ++y)
        EXPECT_EQ(poLandscape->fnGetHeight(256, y), 7.0f);
    EXPECT_EQ(poLandscape->fnGetHeight(0, 3), 7.0f);
}

// The road steps store their distances and points in the quads, which a scaled copy lacks, so they
// must return early and leave the heights at 0.
TEST_F(LandscapeTest, ScaledCopyHasNoQuadsAndIgnoresTheRoadSteps)
{
    auto poLandscape = fn_poMake(5120.0f, 0, 1);
    EXPECT_EQ(poLandscape->m_pData, nullptr);
    poLandscape->AlignTerrain({NiPoint3(100.0f, 100.0f, 50.0f)});
    poLandscape->Deformation();
    poLandscape->StoreMainRoadPoints({{NiPoint3(1, 1, 0), NiPoint3(2, 2, 0)}});
    EXPECT_EQ(poLandscape->fnGetHeight(5, 5), 0.0f);
}

TEST_F(LandscapeTest, ForestsSwitchSetsTheLiveTreeDistance)
{
    struct
    {
        const char *m_szConfig;
        f32x m_fExpected;
    } a_oCases[] = {{"<c><generate forests='1'/></c>", 0.0f}, {"<c><generate forests='2'/></c>", 15.0f}};
    for (const auto &roCase : a_oCases)
    {
        // The configuration has to be in place first, as the landscape made on the next line takes
        // its distance from it.
        fn_vReadStageBuilderConfigText(roCase.m_szConfig, std::strlen(roCase.m_szConfig));
        EXPECT_EQ(fn_poMake()->m_fLiveTreeRoadDistance, roCase.m_fExpected) << roCase.m_szConfig;
    }
}

// The sun is a sibling of the scene node, not a child, so a search that began at the scene itself
// would miss it. With neither parent nor sun the pointer stays null.
TEST_F(LandscapeTest, SunIsFoundFromTheParent)
{
    NiNodePtr spRoot = new NiNode;
    NiDirectionalLight *pkSun = new NiDirectionalLight;
    pkSun->SetName("Sun");
    spRoot->AttachChild(pkSun);
    spRoot->AttachChild(m_spScene);
    Landscape oLandscape(nullptr, 0);
    oLandscape.fnSetSunLight(m_spScene);
    EXPECT_EQ(oLandscape.m_pScene, m_spScene.GetRaw());
    EXPECT_EQ(oLandscape.m_spSunLight.GetRaw(), pkSun);

    // Without a parent the node itself is searched.
    NiNodePtr spAlone = new NiNode;
    Landscape oOther(nullptr, 0);
    oOther.fnSetSunLight(spAlone);
    EXPECT_EQ(oOther.m_spSunLight.GetRaw(), nullptr);
}

// A value that is not finite is ignored and the former one kept, here the defaults. Octaves are
// limited instead of ignored: 1000000 becomes the maximum and -3 becomes 0.
TEST_F(LandscapeTest, StageFileParametersAreChecked)
{
    Landscape oLandscape(nullptr, 0);
    oLandscape.fnSetSnowHeight(NAN);
    oLandscape.fnSetStageAvgHeight(INFINITY);
    oLandscape.fnSetNoiseScale(-INFINITY);
    oLandscape.fnSetNoisePersistance(NAN);
    EXPECT_EQ(oLandscape.fnGetSnowHeight(), 2000.0f);
    EXPECT_EQ(oLandscape.fnGetStageAvgHeight(), 800.0f);
    EXPECT_EQ(oLandscape.fnGetNoiseScale(), 2000.0f);
    EXPECT_EQ(oLandscape.fnGetNoisePersistance(), 0.5f);
    oLandscape.fnSetNoiseOctaves(1000000);
    EXPECT_EQ(oLandscape.fnGetNoiseOctaves(), Landscape::ms_iMaxNoiseOctaves);
    oLandscape.fnSetNoiseOctaves(-3);
    EXPECT_EQ(oLandscape.fnGetNoiseOctaves(), 0);
    oLandscape.fnSetSnowHeight(1500.0f);
    EXPECT_EQ(oLandscape.fnGetSnowHeight(), 1500.0f);
}

// Converting NaN, infinity or an oversized float to an integer is undefined in C++, so such
// coordinates must be caught before an index is made from them.
TEST_F(LandscapeTest, NonFiniteCoordinatesStayOffTheIntegers)
{
    auto poLandscape = fn_poMake();
    NiPoint2 kLocal = poLandscape->fnWorldToLocal(NAN, INFINITY);
    EXPECT_EQ(kLocal.x, 0.0f);
    EXPECT_EQ(kLocal.y, 0.0f);
    // Queries at a position answer FLT_MAX for no height, whereas fnGetHeight with a bad index
    // answers -FLT_MAX. Callers must test for the right one.
    EXPECT_EQ(poLandscape->fnGetHeightInterpolated(NAN, 1.0f), FLT_MAX);
    EXPECT_EQ(poLandscape->fnGetVertexHeightAt(NAN, 0.0f), FLT_MAX);
    EXPECT_EQ(fn_NoiseAt(NAN, 0.0f), 0.0f);
    // 1e30 is finite but far beyond the integer range, so a test for NaN and infinity alone would
    // not catch it.
    EXPECT_EQ(fn_NoiseAt(1e30f, 0.0f), 0.0f);
    poLandscape->fnAddMountain(NiPoint3(NAN, 10.0f, 100.0f), 500.0f);
    poLandscape->fnAddMountain(NiPoint3(10.0f, 10.0f, 100.0f), INFINITY);
    poLandscape->AlignTerrain({NiPoint3(NAN, 0.0f, 5.0f)});
    EXPECT_FALSE(poLandscape->IsInTerrainLocal(NAN, 0.0f));
    // The base is the stage's average height times 0.2: 800 * 0.2 = 160. The mountains above had a
    // NaN centre or an infinite radius and added nothing.
    EXPECT_EQ(poLandscape->fnGetHeight(0, 0), 160.0f); // alignment without a usable point: the base
}

// ---- noise ----

TEST(LandscapeNoise, GoldenTablesAfterTheDefaultSeed)
{
    CRandomUnique oGenerator;
    fn_vInitNoise(oGenerator);
    // Reviewed against the generator's draws below: each gradient is two draws after one
    // one-dimensional draw, followed by three three-dimensional draws.
    static const i32x s_a_iPermutation[8] = {28, 61, 96, 219, 235, 128, 14, 145};
    for (i32x i = 0; i < 8; ++i)
        EXPECT_EQ(fn_piNoisePermutation()[i], s_a_iPermutation[i]) << i;
    static const f32x s_a2_fGradient[4][2] = {
        {-0.99444115f, -0.10529377f}, {0.76776838f, -0.64072758f}, {0.04032592f, 0.99918664f}, {-0.82819843f, 0.56043500f}};
    for (i32x i = 0; i < 4; ++i)
        for (i32x j = 0; j < 2; ++j)
            EXPECT_NEAR(fn_paNoiseGradient2()[i][j], s_a2_fGradient[i][j], 1e-6f) << i << "," << j;

    // A second generator with the same seed replays the draws, so the expected gradients follow
    // from the rule and not only from the stored numbers.
    CRandomUnique oCheck;
    for (i32x i = 0; i < 4; ++i)
    {
        // This draw belongs to the one-dimensional gradient and is thrown away to stay in step.
        oCheck.m_fn_uiRandRaw();
        // The remainder 0 to 511 becomes -256 to 255 and then -1 to just under 1: a draw of 0
        // gives -1, one of 511 gives 0.996. The cast to signed comes before the subtraction, which
        // would otherwise wrap.
        f32x a = f32x(i32x(oCheck.m_fn_uiRandRaw() % 512) - 256) / 256.0f;
        f32x b = f32x(i32x(oCheck.m_fn_uiRandRaw() % 512) - 256) / 256.0f;
        f32x l = std::sqrt(a * a + b * b);
        EXPECT_NEAR(fn_paNoiseGradient2()[i][0], a / l, 1e-6f);
        EXPECT_NEAR(fn_paNoiseGradient2()[i][1], b / l, 1e-6f);
        // The three-dimensional gradient takes three draws, which makes six for each entry;
        // skipping a different number would shift all later gradients.
        for (i32x k = 0; k < 3; ++k)
            oCheck.m_fn_uiRandRaw();
    }
    // The tail repeats the head.
    for (i32x i = 0; i < 258; ++i)
        EXPECT_EQ(fn_piNoisePermutation()[256 + i], fn_piNoisePermutation()[i]);
}

TEST(LandscapeNoise, ZeroOnTheLatticeAndBoundedElsewhere)
{
    CRandomUnique oGenerator;
    fn_vInitNoise(oGenerator);
    // Gradient noise is zero at whole coordinates, because the offset to the nearest lattice point
    // is zero there. Negative values and 300 also exercise the wrap of the lattice index into the
    // table.
    for (f32x x : {0.0f, 1.0f, -3.0f, 17.0f, 200.0f})
        for (f32x y : {0.0f, 2.0f, -5.0f, 300.0f})
            EXPECT_EQ(fn_NoiseAt(x, y), 0.0f) << x << "," << y;
    // Without this flag, a noise function that returned 0 everywhere would pass the bounds check.
    bool bNonZero = false;
    for (f32x x = 0.05f; x < 10.0f; x += 0.37f)
    {
        f32x f = fn_NoiseAt(x, x * 0.7f + 0.1f);
        EXPECT_LE(std::fabs(f), 1.0f);
        bNonZero = bNonZero || f != 0.0f;
    }
    EXPECT_TRUE(bNonZero);
}

// ---- heights ----

TEST_F(LandscapeTest, RoadPointHeightSurvivesDeformation)
{
    auto poLandscape = fn_poMake();
    NiPoint3 kVertex = poLandscape->fnGetVertexPosition(100, 120);
    // The point lies exactly on a vertex, so alignment gives that vertex the road's height
    // unchanged.
    poLandscape->AlignTerrain({NiPoint3(kVertex.x, kVertex.y, 77.0f)});
    poLandscape->Deformation();
    EXPECT_EQ(poLandscape->fnGetHeight(100, 120), 77.0f);
    // At distance 0 the weight is this large finite number, which lets the road's height win over
    // the noise completely.
    EXPECT_EQ(poLandscape->fnGetQuad(100, 120)->m_fRoadWeight, 1000000.0f);
}

TEST_F(LandscapeTest, FarFromRoadsThePureNoiseRelief)
{
    auto poLandscape = fn_poMake();
    // Tiles are 20 units: vertex (200, 200) lies 400 units from the road point at vertex (180, 200).
    NiPoint3 kRoad = poLandscape->fnGetVertexPosition(180, 200);
    poLandscape->AlignTerrain({NiPoint3(kRoad.x, kRoad.y, 0.0f)});
    poLandscape->Deformation();
    // The noise is sampled at size * index / 257, about 3984.4 for index 200, and not at the
    // vertex's own position of 4000. Using the position here would give a different height.
    f32x wx = 0.0f + 5120.0f * 200.0f / 257.0f, wy = wx;
    f32x s = 0.0f, f = 0.001f, a = 1.0f;
    // Eight octaves, each with twice the frequency and half the amplitude of the one before. The
    // sum uses the noise tables as Deformation left them, so it has to come after that call.
    for (i32x k = 0; k < 8; ++k, f *= 2.0f, a *= 0.5f)
        s += fn_NoiseAt(f * wx, f * wy) * a;
    // Where the noise sum is 0 this comes to 800 * 0.2 = 160, the same base that alignment gives
    // without a road.
    EXPECT_FLOAT_EQ(poLandscape->fnGetHeight(200, 200), (s * 2000.0f * 0.55f + 800.0f) * 0.2f);
    // A sum of 0 would let the comparison above pass without testing the noise.
    EXPECT_NE(s, 0.0f);
}

TEST_F(LandscapeTest, TwoDeformationsGiveIdenticalHeights)
{
    std::vector<f32x> vecFirst;
    for (i32x iRun = 0; iRun < 2; ++iRun)
    {
        auto poLandscape = fn_poMake();
        poLandscape->AlignTerrain({NiPoint3(2000.0f, 2000.0f, 30.0f)});
        // Another draw between the runs must not matter: every Deformation reseeds.
        CRandomUnique oOther(1234);
        fn_vInitNoise(oOther);
        poLandscape->Deformation();
        // The heights are copied because the landscape is destroyed at the end of each run.
        std::vector<f32x> vecHeights(poLandscape->m_pfHeights, poLandscape->m_pfHeights + 257 * 257);
        if (iRun == 0)
            vecFirst = vecHeights;
        else
            EXPECT_EQ(vecHeights, vecFirst);
    }
}

TEST_F(LandscapeTest, NearerOfTwoRoadPointsWins)
{
    // Both orders are tried, since a version that simply kept the last or the first point would
    // pass one of them.
    for (bool bNearFirst : {true, false})
    {
        auto poLandscape = fn_poMake();
        NiPoint3 kVertex = poLandscape->fnGetVertexPosition(50, 50);
        // The two points lie on opposite sides of the vertex, 10 and 20 units away, with different
        // heights to tell which was taken.
        NiPoint3 kNear(kVertex.x + 10.0f, kVertex.y, 11.0f), kFar(kVertex.x - 20.0f, kVertex.y, 22.0f);
        poLandscape->AlignTerrain(bNearFirst ? std::vector<NiPoint3>{kNear, kFar} : std::vector<NiPoint3>{kFar, kNear});
        EXPECT_EQ(poLandscape->fnGetHeight(50, 50), 11.0f) << bNearFirst;
        EXPECT_FLOAT_EQ(poLandscape->fnGetQuad(50, 50)->m_fRoadDistance, 10.0f);
    }
}

TEST_F(LandscapeTest, FlatRoadFarTerrainAveragesTheStageHeight)
{
    // Tiles are 51200 / 256 = 200 units here, so the road at y = 25600 runs along vertex row 128,
    // and terrain beyond 2000 units starts more than ten rows away.
    auto poLandscape = fn_poMake(51200.0f);
    std::vector<NiPoint3> vecRoad;
    for (f32x x = 0.0f; x <= 51200.0f; x += 100.0f)
        vecRoad.emplace_back(x, 25600.0f, 0.0f);
    poLandscape->AlignTerrain(vecRoad);
    poLandscape->Deformation();
    // Tens of thousands of heights are added up, so the sum is kept in double precision.
    f64x dSum = 0.0;
    i32x iCount = 0;
    for (i32x x = 0; x < 257; ++x)
        for (i32x y = 0; y < 257; ++y)
            if (poLandscape->fnGetQuad(x, y)->m_fRoadDistance > 2000.0f)
                dSum += poLandscape->fnGetHeight(x, y), ++iCount;
    // Makes sure the average rests on enough vertices and the division below is not by zero.
    ASSERT_GT(iCount, 1000);
    // The noise swings both ways around the base of 160, so over a large area it should nearly
    // cancel out.
    EXPECT_NEAR(dSum / iCount, 160.0, 40.0);
    // This vertex lies on the road itself and keeps the road's height.
    EXPECT_EQ(poLandscape->fnGetHeight(128, 128), 0.0f);
}

TEST_F(LandscapeTest, MountainsThatChangeNothing)
{
    auto poLandscape = fn_poMake();
    fn_vFlat(*poLandscape, 50.0f);
    NiPoint3 kCentre = poLandscape->fnGetVertexPosition(100, 100);
    // The target equals the ground, so there is nothing to raise. The next call has a radius of 0,
    // which must not be used as a divisor.
    poLandscape->fnAddMountain(NiPoint3(kCentre.x, kCentre.y, 50.0f), 300.0f);
    poLandscape->fnAddMountain(NiPoint3(kCentre.x, kCentre.y, 500.0f), 0.0f);
    // The range is wider than the mountain's reach: 300 units are 15 tiles, so vertices 85 to 115
    // could have been touched.
    for (i32x x = 80; x < 120; ++x)
        for (i32x y = 80; y < 120; ++y)
            ASSERT_EQ(poLandscape->fnGetHeight(x, y), 50.0f);
    // A real one lifts the centre to its target and fades to nothing at the radius.
    poLandscape->fnAddMountain(NiPoint3(kCentre.x, kCentre.y, 250.0f), 300.0f);
    EXPECT_FLOAT_EQ(poLandscape->fnGetHeight(100, 100), 250.0f);
    // Vertex 115 is 15 * 20 = 300 units from the centre, right at the radius. Vertex 107, at 140
    // units, must still be raised.
    EXPECT_NEAR(poLandscape->fnGetHeight(115, 100), 50.0f, 1e-3f);
    EXPECT_GT(poLandscape->fnGetHeight(107, 100), 50.0f);
}

TEST_F(LandscapeTest, MountainCentredOffTheGridTakesTheNearestVertex)
{
    auto poLandscape = fn_poMake();
    fn_vFlat(*poLandscape, 50.0f);
    // The centre is five tiles outside the grid, level with vertex (0, 50), whose height serves as
    // the ground for working out the rise.
    poLandscape->fnAddMountain(NiPoint3(-100.0f, 1000.0f, 150.0f), 400.0f);
    // Rise 100 from the edge vertex's 50, faded by the distance.
    f32x fEdge = poLandscape->fnGetHeight(0, 50);
    EXPECT_GT(fEdge, 50.0f);
    EXPECT_LT(fEdge, 150.0f);
    // Vertex (40, 50) is 900 units from the centre, well beyond the radius of 400.
    EXPECT_EQ(poLandscape->fnGetHeight(40, 50), 50.0f);
}

TEST_F(LandscapeTest, VertexHeightOnlyExactlyOnAVertex)
{
    auto poLandscape = fn_poMake();
    poLandscape->fnSetHeight(10, 12, 33.0f);
    NiPoint3 kVertex = poLandscape->fnGetVertexPosition(10, 12);
    EXPECT_EQ(poLandscape->fnGetVertexHeightAt(kVertex.x, kVertex.y), 33.0f);
    // Half a tile further on there is no vertex, and the query does not fall back on the nearest
    // one or interpolate.
    EXPECT_EQ(poLandscape->fnGetVertexHeightAt(kVertex.x + 10.0f, kVertex.y), FLT_MAX);
    EXPECT_EQ(poLandscape->fnGetVertexHeightAt(-20.0f, kVertex.y), FLT_MAX);
}

// Coordinates are in tiles here, not world units. Each tile is split along the line between (11,
// 10) and (10, 11). Below it, (10.25, 10.25) gives 0.25 * 10 + 0.25 * 20 = 7.5; above it, (10.75,
// 10.75) gives 100 - 0.25 * 80 - 0.25 * 90 = 57.5. On the line both halves agree at 15, where
// blending all four corners would give 32.5.
TEST_F(LandscapeTest, InterpolationFollowsTheDiagonalSplit)
{
    auto poLandscape = fn_poMake();
    poLandscape->fnSetHeight(10, 10, 0.0f);
    poLandscape->fnSetHeight(11, 10, 10.0f);
    poLandscape->fnSetHeight(10, 11, 20.0f);
    poLandscape->fnSetHeight(11, 11, 100.0f);
    struct
    {
        f32x m_fX, m_fY, m_fExpected;
    } a_oCases[] = {{10.0f, 10.0f, 0.0f}, {10.5f, 10.0f, 5.0f}, {10.25f, 10.25f, 7.5f},
                    {10.5f, 10.5f, 15.0f}, {10.75f, 10.75f, 57.5f}, {11.0f, 11.0f, 100.0f}};
    for (const auto &roCase : a_oCases)
        EXPECT_FLOAT_EQ(poLandscape->fnGetHeightInterpolated(roCase.m_fX, roCase.m_fY), roCase.m_fExpected)
            << roCase.m_fX << "," << roCase.m_fY;
}

TEST_F(LandscapeTest, PicksOverRemovedQuadsAndBeyondTheBounds)
{
    auto poLandscape = fn_poMake();
    fn_vFlat(*poLandscape, 12.0f);
    // Only tile (20, 20) is taken out; a pick there finds no ground, while the one 25 units along
    // x falls in tile (21, 20) and succeeds.
    poLandscape->fnGetQuad(20, 20)->m_ucRemoved = 1;
    NiPoint3 kInside = poLandscape->fnGetVertexPosition(20, 20);
    NiPoint3 kNormal;
    EXPECT_EQ(poLandscape->fnGetHeightByPick(NiPoint3(kInside.x + 5.0f, kInside.y + 5.0f, 0.0f), &kNormal), FLT_MAX);
    EXPECT_EQ(poLandscape->fnGetHeightByPick(NiPoint3(kInside.x + 25.0f, kInside.y + 5.0f, 0.0f), &kNormal), 12.0f);
    EXPECT_EQ(kNormal.z, 1.0f);

    // Both ends of the edge segment get the same height, so the answer is 40 wherever between them
    // the pick lands.
    poLandscape->fnSetHeight(256, 100, 40.0f);
    poLandscape->fnSetHeight(256, 101, 40.0f);
    ui32x uiBefore = Reports();
    // x = 9000 is beyond the grid's 5120 units and is moved back to the edge; y = 2010 lies midway
    // between vertices 100 and 101. Unlike the removed tile, this gives a height, together with a
    // report.
    EXPECT_FLOAT_EQ(poLandscape->fnGetHeightByPick(NiPoint3(9000.0f, 100.5f * 20.0f, 0.0f)), 40.0f);
    EXPECT_GT(Reports(), uiBefore);
}

TEST_F(LandscapeTest, PickPrefersTheJunctionMesh)
{
    auto poLandscape = fn_poMake();
    fn_vFlat(*poLandscape, 12.0f);
    // A flat triangle 30 units up, covering the points with x + y below 500: the first pick at
    // (100, 100) hits it, the second at (1000, 1000) misses and falls through to the terrain.
    NiPoint3 *pkVertex = new NiPoint3[3]{NiPoint3(0, 0, 30), NiPoint3(500, 0, 30), NiPoint3(0, 500, 30)};
    NiTriShape *pkShape = new NiTriShape(new NiTriShapeData(3, pkVertex, nullptr, nullptr, nullptr, 0, 0, 1, new ui16x[3]{0, 1, 2}));
    poLandscape->m_spJunctionNode = new NiNode;
    poLandscape->m_spJunctionNode->AttachChild(pkShape);
    // The pick works with world transforms and bounds, so the new nodes need an update first.
    poLandscape->m_spJunctionNode->Update(0.0f);
    EXPECT_FLOAT_EQ(poLandscape->fnGetHeightByPick(NiPoint3(100.0f, 100.0f, 0.0f)), 30.0f);
    EXPECT_EQ(poLandscape->fnGetHeightByPick(NiPoint3(1000.0f, 1000.0f, 0.0f)), 12.0f);
}

TEST_F(LandscapeTest, VertexNormals)
{
    auto poLandscape = fn_poMake();
    fn_vFlat(*poLandscape, 0.0f);
    NiPoint3 kFlat = poLandscape->fnGetVertexNormal(50, 50);
    EXPECT_FLOAT_EQ(kFlat.z, 1.0f);
    // A vertex off the grid gets a normal pointing straight up.
    EXPECT_EQ(poLandscape->fnGetVertexNormal(-1, 0).z, 1.0f);
    // The corner sees only its neighbours (0, 1) and (1, 0): a rise at (0, 1) tilts it towards -y.
    poLandscape->fnSetHeight(0, 1, 20.0f);
    poLandscape->fnSetHeight(1, 1, 20.0f); // not a neighbour of the corner
    NiPoint3 kCorner = poLandscape->fnGetVertexNormal(0, 0);
    f32x s = 20.0f;
    // This is the cross product of the edges to the two neighbours, (20, 0, 0) and (0, 20, 20),
    // which is (0, -400, 400). Normalised, that gives about -0.707 in y and 0.707 in z.
    NiPoint3 kExpected(0.0f, -20.0f * s, s * s);
    f32x l = std::sqrt(kExpected.y * kExpected.y + kExpected.z * kExpected.z);
    EXPECT_NEAR(kCorner.x, 0.0f, 1e-6f);
    EXPECT_NEAR(kCorner.y, kExpected.y / l, 1e-6f);
    EXPECT_NEAR(kCorner.z, kExpected.z / l, 1e-6f);
}

TEST_F(LandscapeTest, MainRoadPointsReachTheQuadsWithinTheMargin)
{
    auto poLandscape = fn_poMake();
    NiPoint3 kVertex = poLandscape->fnGetVertexPosition(60, 60);
    // A circuit passes the same samples once a lap (and at another height on the way back):
    // each point is stored once.
    const Landscape::tdPointPair oSample(kVertex, NiPoint3(kVertex.x + 40.0f, kVertex.y, 0.0f));
    // Differs from the first sample in height only, so recognising a repeated point must go by x
    // and y.
    const Landscape::tdPointPair oAgain(NiPoint3(kVertex.x, kVertex.y, 5.0f), oSample.second);
    // Eight points go in but only two differ in position, so no quad may hold more than 2.
    poLandscape->StoreMainRoadPoints({oSample, oSample, oAgain, oSample});
    // Margin sqrt(20^2 + 20^2) + 15 = 43.3 units, 2.16 tiles: x 57..63 for the first point and
    // 59..65 for the second, y 57..63 for both.
    struct
    {
        // The second point lies 40 units further along x, at vertex 62. Vertex 60 is in reach of
        // both points, 57 only of the first and 65 only of the second; y = 64 is out of reach of
        // both.
        i32x m_iX, m_iY;
        size_t m_uiExpected;
    } a_oCases[] = {{60, 60, 2}, {57, 60, 1}, {65, 60, 1}, {56, 60, 0}, {66, 60, 0}, {60, 63, 2}, {60, 64, 0}, {60, 57, 2}};
    for (const auto &roCase : a_oCases)
        EXPECT_EQ(poLandscape->fnGetQuad(roCase.m_iX, roCase.m_iY)->m_vecMainRoadPoints.size(), roCase.m_uiExpected)
            << roCase.m_iX << "," << roCase.m_iY;
}

}
