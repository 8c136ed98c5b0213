// Forest planting: density, sea, small patches and roads steering rows and single trees, the
// live trees by the main road, the trees the blocs place, and the hand-over to the controller.
#include "basic/tests/TempFolder.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiStream.h"
#include "gameframework/GFHardDriveCache.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/tests/ForestFixture.h"
#include "stagebuilder/tests/SyntheticLandscape.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>

using namespace ForestFixture;

namespace
{

// Plants forests on a flat landscape and checks what gathers there before the controller takes
// over: distant trees, live trees and rows, each with one list per tree kind, oak at 0 and birch
// at 1. A test writes the forest description, makes the landscape and steers the planting through
// the quads' climate, road distance and main road points, all before fnPlantForests. Trees of the
// blocs can be added after that. fnHandOverTrees comes last, since it passes everything on to the
// controller and empties the lists.
class PlantingTest : public ForestTest
{
protected:
    void SetUp() override
    {
        ForestTest::SetUp();
        // The argument is the kit's density in percent. A test that needs another description
        // writes it again before it makes its landscape.
        fn_vWriteDesc(s_fn_oDesc("5"));
        m_spRoot = new NiNode;
        // The sun hangs on the root beside the stage node, so it is not part of what lies below
        // m_spScene. The update at the end brings the world transforms of the new nodes up to
        // date.
        m_spRoot->AttachChild(s_fn_spSun());
        m_spScene = new NiNode;
        m_spScene->SetName("stage");
        m_spRoot->AttachChild(m_spScene);
        m_spRoot->Update(0.0f, true);
    }

    // A flat landscape at height 12 over [0, _fSize]², with its tile normals.
    std::unique_ptr<Landscape> fn_poMake(f32x _fSize = 5120.0f, StageData *_poStage = nullptr)
    {
        auto poLandscape = std::make_unique<Landscape>(_poStage, 0);
        poLandscape->fnSetSunLight(m_spScene);
        // Has to run first, because the loops below take their bounds from the grid it makes. The
        // tile normals come last, as they depend on the final heights.
        poLandscape->Regen_terrain(0.0f, 0.0f, 0.0f, _fSize, _fSize, 1000.0f, 25.0f, 150, 0);
        for (i32x x = 0; x < poLandscape->m_iNumVertsX; ++x)
            for (i32x y = 0; y < poLandscape->m_iNumVertsY; ++y)
                poLandscape->fnSetHeight(x, y, 12.0f);
        poLandscape->fnComputeTileNormals();
        return poLandscape;
    }
    // Visits one quad for each vertex of the grid and hands it over by reference, so the callback
    // changes the landscape in place. Call it before fnPlantForests, which reads these values.
    static void fn_vEveryQuad(Landscape &_roLandscape, const std::function<void(i32x, i32x, QuadRecord &)> &_fn)
    {
        for (i32x x = 0; x < _roLandscape.m_iNumVertsX; ++x)
            for (i32x y = 0; y < _roLandscape.m_iNumVertsY; ++y)
                _fn(x, y, *_roLandscape.fnGetQuad(x, y));
    }
    static size_t fn_uiCount(const std::vector<std::vector<NiPoint3>> &_rvecLists)
    {
        size_t ui = 0;
        for (const auto &rvec : _rvecLists)
            ui += rvec.size();
        return ui;
    }
    // Counts rows, not the trees standing in them; a row keeps its number of trees in m_fCount.
    static size_t fn_uiRows(const Landscape &_roLandscape)
    {
        size_t ui = 0;
        for (const auto &rvec : _roLandscape.m_vecTreeRows)
            ui += rvec.size();
        return ui;
    }

    NiNodePtr m_spRoot;
    NiNodePtr m_spScene;
};

TEST_F(PlantingTest, TileRoadDistances)
{
    auto poLandscape = fn_poMake();
    // The four quads set here are the corners of tile (10, 10). The larger value of each pair
    // along x is taken, then the smaller of the two results: min(7, 30) = 7.
    poLandscape->fnGetQuad(10, 10)->m_fRoadDistance = 5.0f;
    poLandscape->fnGetQuad(11, 10)->m_fRoadDistance = 7.0f;
    poLandscape->fnGetQuad(10, 11)->m_fRoadDistance = 30.0f;
    poLandscape->fnGetQuad(11, 11)->m_fRoadDistance = 2.0f;
    EXPECT_FLOAT_EQ(poLandscape->fnGetRoadDistanceOfTile(10, 10), 7.0f); // min(max(5, 7), max(30, 2))
    // No corner has a main road point yet, and FLT_MAX stands for that.
    EXPECT_EQ(poLandscape->fnGetMainRoadDistance(10, 10, NiPoint3(205, 205, 0)), FLT_MAX);
    poLandscape->fnGetQuad(11, 11)->m_vecMainRoadPoints.emplace_back(208.0f, 209.0f);
    poLandscape->fnGetQuad(10, 10)->m_vecMainRoadPoints.emplace_back(200.0f, 200.0f);
    poLandscape->fnGetQuad(12, 12)->m_vecMainRoadPoints.emplace_back(205.0f, 205.0f); // not one of the four
    // The result is a squared distance on the ground, and the height of 99 plays no part. (208,
    // 209) gives 3 * 3 + 4 * 4 = 25 and (200, 200) gives 50, so the nearer one wins. The point at
    // (205, 205) would give 0 if it were looked at.
    EXPECT_FLOAT_EQ(poLandscape->fnGetMainRoadDistance(10, 10, NiPoint3(205, 205, 99)), 9.0f + 16.0f);
}

TEST_F(PlantingTest, DensityZeroPlantsNothingButMakesTheForests)
{
    StageDataPtr spStage = new StageData;
    // A density of 0 counts as a real setting: it replaces the kit's 5 and does not mean that the
    // kit should decide.
    spStage->m_iForestDensity = 0;
    auto poLandscape = fn_poMake(5120.0f, spStage);
    poLandscape->fnPlantForests();
    NiNode *pkForests = NiDynamicCast<NiNode>(m_spScene->FindByName("Forests"));
    ASSERT_NE(pkForests, nullptr);
    ASSERT_TRUE(poLandscape->m_spForestController);
    EXPECT_EQ(poLandscape->m_spForestController->GetTarget(), pkForests);
    EXPECT_EQ(ForestController::s_fn_pkGetForestsNode(), pkForests);
    // The lists per kind exist even though nothing was planted, so fnAddTreeInstance can index
    // them by kind.
    EXPECT_EQ(poLandscape->m_vecTreePositions.size(), 2u);
    EXPECT_EQ(fn_uiCount(poLandscape->m_vecTreePositions) + fn_uiCount(poLandscape->m_vecLiveTreePositions), 0u);
    EXPECT_EQ(fn_uiRows(*poLandscape), 0u);
    // The landscape takes the node reference with it.
    poLandscape.reset();
    EXPECT_EQ(ForestController::s_fn_pkGetForestsNode(), nullptr);
}

TEST_F(PlantingTest, TheStagesDensityOrTheKits)
{
    StageDataPtr spStage = new StageData;
    spStage->m_iForestDensity = 1;
    auto poStage = fn_poMake(5120.0f, spStage);
    poStage->fnPlantForests();
    auto poKit = fn_poMake();
    poKit->fnPlantForests();
    // 1 % of the tiles against the kit's 5 %.
    const size_t uiStage = fn_uiCount(poStage->m_vecTreePositions) + fn_uiRows(*poStage);
    const size_t uiKit = fn_uiCount(poKit->m_vecTreePositions) + fn_uiRows(*poKit);
    EXPECT_GT(uiStage, 0u);
    // The factor is well below the 5 that the densities suggest, because placement varies and a
    // row counts as one however many trees it holds.
    EXPECT_GT(uiKit, 2 * uiStage);
}

TEST_F(PlantingTest, ASeaCoveredStageStopsAfterTenFailures)
{
    auto poLandscape = fn_poMake();
    // With climate 0 everywhere no tile can be planted, so the wanted share of tiles is never
    // reached. The test returns only because planting gives up after repeated failures.
    fn_vEveryQuad(*poLandscape, [](i32x, i32x, QuadRecord &_ro) { _ro.m_iClimate = 0; });
    poLandscape->fnPlantForests();
    EXPECT_NE(m_spScene->FindByName("Forests"), nullptr);
    EXPECT_EQ(fn_uiCount(poLandscape->m_vecTreePositions) + fn_uiCount(poLandscape->m_vecLiveTreePositions), 0u);
    EXPECT_EQ(fn_uiRows(*poLandscape), 0u);
}

TEST_F(PlantingTest, AThreeTilePatchGetsSingleTreesOnly)
{
    auto poLandscape = fn_poMake();
    // Leaves a strip of three plantable tiles, x 100 to 102 at y = 100, one short of the four a
    // patch needs for rows.
    fn_vEveryQuad(*poLandscape, [](i32x x, i32x y, QuadRecord &_ro) {
        _ro.m_iClimate = (y == 100 && x >= 100 && x <= 102) ? 7 : 0;
    });
    poLandscape->fnPlantForests();
    EXPECT_EQ(fn_uiRows(*poLandscape), 0u);
    const std::vector<NiPoint3> &rvecOak = poLandscape->m_vecTreePositions[0];
    ASSERT_FALSE(rvecOak.empty());
    for (const NiPoint3 &rkTree : rvecOak)
    {
        // At 20 units a tile the strip reaches from 100 * 20 = 2000 to 103 * 20 = 2060 in x and
        // from 2000 to 2020 in y.
        EXPECT_TRUE(rkTree.x >= 2000.0f && rkTree.x <= 2060.0f && rkTree.y >= 2000.0f && rkTree.y <= 2020.0f)
            << rkTree.x << " " << rkTree.y;
        EXPECT_FLOAT_EQ(rkTree.z, 12.0f);
    }
    // Oak is drawn every time; birch never.
    EXPECT_TRUE(poLandscape->m_vecTreePositions[1].empty());
}

TEST_F(PlantingTest, RowsAwayFromRoadsSingleTreesNearThem)
{
    // The cases pin the border between the two ways of planting: a road distance of 60 still gives
    // rows, 59 gives single trees.
    const struct
    {
        f32x m_fRoadDistance;
        bool m_bRows;
    } a_oCases[] = {{FLT_MAX, true}, {60.0f, true}, {59.0f, false}, {10.0f, false}};
    for (const auto &roCase : a_oCases)
    {
        auto poLandscape = fn_poMake();
        fn_vEveryQuad(*poLandscape, [&](i32x, i32x, QuadRecord &_ro) { _ro.m_fRoadDistance = roCase.m_fRoadDistance; });
        poLandscape->fnPlantForests();
        // Away from roads every tree of a patch of four tiles or more stands in a row.
        EXPECT_EQ(fn_uiRows(*poLandscape) > 0, roCase.m_bRows) << roCase.m_fRoadDistance;
        EXPECT_EQ(fn_uiCount(poLandscape->m_vecTreePositions) > 0, !roCase.m_bRows) << roCase.m_fRoadDistance;
        f32x fWidth, fDepth, fHeight;
        poLandscape->m_spForestController->fnGetKind(0)->m_vecInstances[0]->fnGetSize(fWidth, fDepth, fHeight);
        // Half the wider ground side of the kind's first instance, so one tree takes up 2 * R of a
        // row.
        const f32x R = 0.5f * std::max(fWidth, fDepth);
        for (const LandscapeTreeRow &roRow : poLandscape->m_vecTreeRows[0])
        {
            // From one edge of a tile to the opposite one: 20 units along one axis.
            const NiPoint3 kSpan = roRow.m_kEnd - roRow.m_kStart;
            ASSERT_TRUE(std::fabs(std::fabs(kSpan.x) - 20.0f) < 1e-3f || std::fabs(std::fabs(kSpan.y) - 20.0f) < 1e-3f);
            // The count is the row's length over the tree's width, rounded to the nearest whole
            // number. A tree 8 wide on a span of 20 would give floor(2.5 + 0.5) = 3.
            ASSERT_EQ(roRow.m_fCount, std::floor(kSpan.Length() / (2.0f * R) + 0.5f));
        }
    }
}

TEST_F(PlantingTest, LiveTreesByTheMainRoadFollowTheSwitch)
{
    for (i32x iSwitch : {1, 2})
    {
        fn_vSwitch(iSwitch);
        // Replaces the 5 % of SetUp. At 100 % the tiles along the main road are wanted too, so
        // live trees there don't hang on a lucky draw.
        fn_vWriteDesc(s_fn_oDesc("100"));
        auto poLandscape = fn_poMake(1280.0f);
        // No rows: every tile is near some road; the main road runs along y = 640.
        fn_vEveryQuad(*poLandscape, [](i32x, i32x, QuadRecord &_ro) { _ro.m_fRoadDistance = 10.0f; });
        // One point every 2 units puts ten on each tile's length, close enough for the nearest
        // point to stand for the road line. Each point goes into the quad of its own tile, since
        // the distance query looks at a tile's four corner quads only.
        for (f32x x = 0.0f; x < 1280.0f; x += 2.0f)
        {
            const NiPoint2 kLocal = poLandscape->fnWorldToLocal(x, 640.0f);
            poLandscape->fnGetQuad(i32x(kLocal.x), i32x(kLocal.y))->m_vecMainRoadPoints.emplace_back(x, 640.0f);
        }
        poLandscape->fnPlantForests();
        const size_t uiLive = fn_uiCount(poLandscape->m_vecLiveTreePositions);
        EXPECT_GT(fn_uiCount(poLandscape->m_vecTreePositions), 0u) << iSwitch;
        if (iSwitch == 1)
            EXPECT_EQ(uiLive, 0u);
        else
            EXPECT_GT(uiLive, 0u);
        // The road points all have y = 640, so a tree's offset in y cannot exceed its distance to
        // the nearest of them.
        for (const auto &rvec : poLandscape->m_vecLiveTreePositions)
            for (const NiPoint3 &rkTree : rvec)
                EXPECT_LT(std::fabs(rkTree.y - 640.0f), 15.0f);

        // A tree of the blocs joins the live list at 2, the distant one at 1; an unknown kind
        // joins neither.
        const size_t uiDistant = poLandscape->m_vecTreePositions[1].size();
        // Both sizes are taken before the two calls, so the checks see only what these add: one
        // birch in one of the lists and nothing for the palm.
        const size_t uiLiveBirch = poLandscape->m_vecLiveTreePositions[1].size();
        poLandscape->fnAddTreeInstance("birch", NiPoint3(1, 2, 3));
        poLandscape->fnAddTreeInstance("palm", NiPoint3(1, 2, 3));
        EXPECT_EQ(poLandscape->m_vecTreePositions[1].size(), uiDistant + (iSwitch == 1 ? 1 : 0));
        EXPECT_EQ(poLandscape->m_vecLiveTreePositions[1].size(), uiLiveBirch + (iSwitch == 2 ? 1 : 0));
    }
}

TEST_F(PlantingTest, APickThatHitsRoadGeometryPlantsNoTree)
{
    auto poLandscape = fn_poMake();
    fn_vEveryQuad(*poLandscape, [](i32x, i32x, QuadRecord &_ro) { _ro.m_fRoadDistance = 10.0f; });
    // Road geometry over the whole terrain.
    NiPoint3 *pkVertex = new NiPoint3[4]{NiPoint3(-10, -10, 50), NiPoint3(6000, -10, 50), NiPoint3(6000, 6000, 50),
                                         NiPoint3(-10, 6000, 50)};
    // Two triangles form a square at height 50, above the ground at 12. It reaches from -10 to
    // 6000, past the terrain's edges at 0 and 5120, so there is no spot where a pick could miss
    // the road.
    ui16x *pusIndex = new ui16x[6]{0, 1, 2, 0, 2, 3};
    NiNodePtr spRoad = new NiNode;
    // The geometry data takes over both arrays, so they are not deleted here.
    spRoad->AttachChild(new NiTriShape(new NiTriShapeData(4, pkVertex, nullptr, nullptr, nullptr, 0, 0, 2, pusIndex)));
    poLandscape->fnSetRoadNode(spRoad);
    poLandscape->fnPlantForests();
    EXPECT_EQ(fn_uiCount(poLandscape->m_vecTreePositions) + fn_uiCount(poLandscape->m_vecLiveTreePositions), 0u);
}

TEST_F(PlantingTest, ATreeOfNoGroundRadiusStillEndsItsPatches)
{
    // Radius 0 would cover nothing however many trees a patch takes.
    std::string oDesc = s_fn_oDesc("2");
    // 10 is the length of the replaced text Radius="4". If the description no longer held that
    // text, replace would throw and the test would fail instead of running with the old radius.
    oDesc.replace(oDesc.find("Radius=\"4\""), 10, "Radius=\"0\"");
    fn_vWriteDesc(oDesc);
    auto poLandscape = fn_poMake();
    // A road distance of 10 rules out rows, so the patches are filled with single trees, where the
    // radius matters.
    fn_vEveryQuad(*poLandscape, [](i32x, i32x, QuadRecord &_ro) { _ro.m_fRoadDistance = 10.0f; });
    poLandscape->fnPlantForests();
    EXPECT_FLOAT_EQ(poLandscape->m_spForestController->fnGetKind(0)->m_fRadius, 0.0f);
    EXPECT_GT(fn_uiCount(poLandscape->m_vecTreePositions), 0u);
}

TEST_F(PlantingTest, NoKitLeavesAnEmptyForestAndBlocTreesGoNowhere)
{
    fn_vWriteDesc("<Forests DefaultKit=\"None\"/>");
    auto poLandscape = fn_poMake();
    poLandscape->fnPlantForests();
    EXPECT_NE(m_spScene->FindByName("Forests"), nullptr);
    ASSERT_TRUE(poLandscape->m_spForestController);
    EXPECT_EQ(poLandscape->m_spForestController->fnGetKindCount(), 0u);
    // Without kinds the name matches nothing, so the tree is dropped and the hand-over has only
    // empty lists to deal with.
    poLandscape->fnAddTreeInstance("oak", NiPoint3(1, 2, 3));
    poLandscape->fnHandOverTrees();
    EXPECT_TRUE(poLandscape->m_spForestController->fnGetLiveTrees().empty());
}

TEST_F(PlantingTest, TreesAreHandedOverStripsGroupsLiveTreesThenFinished)
{
    auto poLandscape = fn_poMake();
    // Rows where no road is near, single trees elsewhere, live ones by the bloc.
    fn_vEveryQuad(*poLandscape, [](i32x x, i32x, QuadRecord &_ro) { _ro.m_fRoadDistance = x < 128 ? 10.0f : FLT_MAX; });
    poLandscape->fnPlantForests();
    // These two make sure that both kinds have a live tree. Planting draws no birch from this kit,
    // so the last live tree checked below is the one added here.
    poLandscape->fnAddTreeInstance("oak", NiPoint3(100, 100, 12));
    poLandscape->fnAddTreeInstance("birch", NiPoint3(120, 100, 12));
    ASSERT_GT(fn_uiRows(*poLandscape), 0u);
    ASSERT_GT(fn_uiCount(poLandscape->m_vecTreePositions), 0u);
    // Counted before the hand-over, which empties the lists.
    const size_t uiLive = fn_uiCount(poLandscape->m_vecLiveTreePositions);
    ASSERT_GE(uiLive, 2u);
    poLandscape->fnHandOverTrees();

    ForestController &roController = *poLandscape->m_spForestController;
    NiNode *pkForests = NiDynamicCast<NiNode>(m_spScene->FindByName("Forests"));
    ASSERT_NE(pkForests, nullptr);
    const ui32x uiChildren = pkForests->GetChildCount();
    ASSERT_GE(uiChildren, 3u);
    EXPECT_EQ(pkForests->GetAt(0), roController.fnGetStripsNode());
    // The children between the first and the last are the tree groups, one shape each. Writing ui
    // + 1 < uiChildren avoids the unsigned wrap that uiChildren - 1 would have at 0.
    for (ui32x ui = 1; ui + 1 < uiChildren; ui++)
        EXPECT_NE(NiDynamicCast<NiTriShape>(pkForests->GetAt(ui)), nullptr) << ui;
    EXPECT_EQ(pkForests->GetAt(uiChildren - 1), roController.fnGetLiveTreesNode());
    // The strips node and the live trees node are the two children that are not groups.
    EXPECT_EQ(roController.fnGetTreeGroups().size(), uiChildren - 2);
    EXPECT_EQ(roController.fnGetLiveTrees().size(), uiLive);
    // Kind by kind: the oak's live trees first.
    EXPECT_EQ(roController.fnGetLiveTrees().front().m_iKind, 0);
    EXPECT_EQ(roController.fnGetLiveTrees().back().m_iKind, 1);
    EXPECT_TRUE(poLandscape->m_vecTreePositions.empty());
    EXPECT_TRUE(poLandscape->m_vecLiveTreePositions.empty());
    EXPECT_TRUE(poLandscape->m_vecTreeRows.empty());

    // The scene's own update runs the controller: the bloc's trees near the camera come alive.
    roController.fnSetCamera(s_fn_spCamera(NiPoint3(80, 100, 14), NiPoint3(1, 0, 0)));
    // The camera has to be set before this update, which runs the controller. It stands at x = 80,
    // 20 and 40 units from the two added trees at x = 100 and 120.
    m_spRoot->Update(0.0f, true);
    EXPECT_GE(roController.fnGetLiveTreesNode()->GetChildCount(), 2u);
}

std::string s_fn_oSave(NiNode *_pkNode)
{
    NiStream kStream;
    // Inserting the top node is enough, because the stream also saves the objects that can be
    // reached from it.
    kStream.InsertObject(_pkNode);
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    EXPECT_TRUE(kStream.Save(pcBuffer, uiSize));
    std::string oBytes(pcBuffer ? pcBuffer : "", uiSize);
    // Save allocates the buffer and leaves it to the caller, so it is freed once the bytes are
    // copied.
    delete[] pcBuffer;
    return oBytes;
}

TEST_F(PlantingTest, TheSyntheticStageWithForestsTwiceAlike)
{
    Test_CTempFolder oFolder;
    GFHardDriveCache oCache(oFolder.m_fn_oPath("Cache").c_str(), oFolder.m_fn_roGet().c_str(), 64u << 20);
    ASSERT_TRUE(oCache.Initialize());
    BlocManager::m_poHDCache = &oCache;
    std::string a2_oBytes[2];
    // Both rounds share the cache, so the second can use what the first stored. Scene and
    // landscape are destroyed at the end of each round, and only the saved bytes remain for the
    // comparison.
    for (std::string &roBytes : a2_oBytes)
    {
        SyntheticLandscape::Scene oScene;
        auto poLandscape = SyntheticLandscape::fn_poBuild(oScene.m_spStage, 0);
        poLandscape->fnHandOverTrees();
        NiNode *pkForests = NiDynamicCast<NiNode>(oScene.m_spStage->FindByName("Forests"));
        ASSERT_NE(pkForests, nullptr);
        // The strips node and the live trees node are there even if no group was made.
        EXPECT_GE(pkForests->GetChildCount(), 2u);
        const ForestController &roController = *poLandscape->m_spForestController;
        // Either groups or strips will do. The check keeps the final comparison from passing on
        // two forests without trees.
        EXPECT_GT(roController.fnGetTreeGroups().size() + roController.fnGetStripsNode()->GetChildCount(), 0u);
        EXPECT_NE(oScene.m_spStage->FindByName("Terrain"), nullptr);
        roBytes = s_fn_oSave(pkForests);
    }
    // The static pointer must not outlive the local cache, or later tests would build through a
    // destroyed object.
    BlocManager::m_poHDCache = nullptr;
    EXPECT_EQ(a2_oBytes[0], a2_oBytes[1]);
}

} // namespace
