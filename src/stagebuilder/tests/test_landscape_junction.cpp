// Road cuts: the cell walk that removes quads, the hole edges given to the mesher, the
// junction geometry built or read back from the hard-drive cache, and its terrain texturing.
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "gameframework/GFHardDriveCache.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include "stagebuilder/TriangleWrapper.h"
#include "stagebuilder/tests/LandscapeFixture.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace LandscapeFixture;

namespace
{

// Cuts quads out of a flat grid and follows the hole until it is filled with textured junction
// geometry. Segments mark quads as removed, the borders of the removed area go to the
// TriangleWrapper as segments, and the mesher fills the space between them and the road borders
// around a seed point. The finished node hangs in the scene and is saved in the hard-drive cache,
// where a later build can take it instead of meshing. Removal has to come first, since the later
// steps read its marks. The cache is reached through a global pointer that is valid only between
// SetUp and TearDown.
typedef std::set<std::pair<i32x, i32x>> tdQuads;

// Gathers the marks in a set, so the order in which a walk visits the quads does not matter to a
// comparison. The scan runs to the vertex counts, so a mark in the last row or column would show
// up as well.
tdQuads s_fn_oRemoved(const Landscape &_roLandscape)
{
    tdQuads oQuads;
    for (i32x x = 0; x < _roLandscape.m_iNumVertsX; ++x)
        for (i32x y = 0; y < _roLandscape.m_iNumVertsY; ++y)
            if (_roLandscape.fnIsQuadRemoved(x, y))
                oQuads.emplace(x, y);
    return oQuads;
}

// 16 tiles of 20 units: local = world / 20.
class RoadCutTest : public LandscapeTest
{
protected:
    std::unique_ptr<Landscape> fn_poSmall()
    {
        auto poLandscape = fn_poMake(320.0f, 16);
        fn_vFlat(*poLandscape, 50.0f);
        // Normals are derived from the heights, so they are computed after the flattening. Tests
        // below rely on height 50 and normals of (0, 0, 1).
        poLandscape->fnComputeTileNormals();
        return poLandscape;
    }
};

TEST_F(RoadCutTest, CellWalkMarksTheCrossedQuads)
{
    struct Case
    {
        const char *m_szName;
        // Start x, start y, end x, end y in world units. {62, 42, 78, 58} is (3.1, 2.1) to (3.9,
        // 2.9) in quads and stays inside quad (3, 2).
        f32x m_a4_fSegment[4];
        tdQuads m_oExpected;
    };
    // The diagonal runs from (0.5, 0.5) to (2.5, 1.5) in quads. It crosses x = 1 at y = 0.75, y =
    // 1 at x = 1.5 and x = 2 at y = 1.25, which gives the four quads listed. A segment lying on
    // the line x = 60 counts for column 3 on its upper side and not for column 2, in both
    // directions.
    const Case a_oCases[] = {
        {"inside one quad", {62.0f, 42.0f, 78.0f, 58.0f}, {{3, 2}}},
        {"horizontal over five", {25.0f, 110.0f, 115.0f, 110.0f}, {{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        {"horizontal backwards", {115.0f, 110.0f, 25.0f, 110.0f}, {{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        {"diagonal", {10.0f, 10.0f, 50.0f, 30.0f}, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},
        {"along a grid line, upwards", {60.0f, 30.0f, 60.0f, 90.0f}, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
        {"along a grid line, downwards", {60.0f, 90.0f, 60.0f, 30.0f}, {{3, 4}, {3, 3}, {3, 2}, {3, 1}}},
    };
    for (const Case &roCase : a_oCases)
    {
        // A new grid for each case, since removed marks would otherwise add up from one case to
        // the next.
        auto poLandscape = fn_poSmall();
        const f32x *s = roCase.m_a4_fSegment;
        poLandscape->fnRemoveQuadsAlongSegment(s[0], s[1], s[2], s[3]);
        EXPECT_EQ(s_fn_oRemoved(*poLandscape), roCase.m_oExpected) << roCase.m_szName;
    }
}

TEST_F(RoadCutTest, NonFiniteEndsCutNothing)
{
    auto poLandscape = fn_poSmall();
    // The count is taken first and compared with "greater than", so the test does not depend on
    // how many reports one bad segment makes.
    ui32x uiReports = Reports();
    // NaN and infinity have no cell, and converting them to an integer index is undefined in C++,
    // so they have to be turned away before the walk starts.
    poLandscape->fnRemoveQuadsAlongSegment(NAN, 10.0f, 50.0f, 30.0f);
    poLandscape->fnRemoveQuadsAlongSegment(10.0f, 10.0f, INFINITY, 30.0f);
    EXPECT_GT(Reports(), uiReports);
    EXPECT_TRUE(s_fn_oRemoved(*poLandscape).empty());
}

TEST_F(RoadCutTest, QuadQueries)
{
    auto poLandscape = fn_poSmall();
    // A segment of zero length still removes the quad it lies in: (62, 42) is in quad (3, 2),
    // which spans x 60 to 80 and y 40 to 60.
    poLandscape->fnRemoveQuadsAlongSegment(62.0f, 42.0f, 62.0f, 42.0f);
    EXPECT_TRUE(poLandscape->fnIsQuadRemovedAt(70.0f, 50.0f));
    EXPECT_FALSE(poLandscape->fnIsQuadRemovedAt(90.0f, 50.0f));
    // One coordinate on a multiple of 20 is enough: here x = 60, on the next line y = 40. The
    // third point has neither.
    EXPECT_TRUE(poLandscape->fnIsOnGridLine(60.0f, 47.0f));
    EXPECT_TRUE(poLandscape->fnIsOnGridLine(63.0f, 40.0f));
    EXPECT_FALSE(poLandscape->fnIsOnGridLine(63.0f, 47.0f));
}

TEST_F(RoadCutTest, HoleEdgesGoToTheMesherAsColumnAndRowRuns)
{
    auto poLandscape = fn_poSmall();
    // Two neighbours along y, so the edge between them at y = 6 is inside the hole.
    poLandscape->fnGetQuad(3, 5)->m_ucRemoved = 1;
    poLandscape->fnGetQuad(3, 6)->m_ucRemoved = 1;
    poLandscape->fnBuildJunctionInput();
    const TriangleWrapper &roWrapper = *poLandscape->m_pTriangleWrapper;
    std::vector<std::pair<std::pair<i32x, i32x>, std::pair<i32x, i32x>>> vecSegments;
    for (const TriangleWrapper::tdSegment &roSegment : roWrapper.m_vecSegments)
    {
        // A segment holds two indices into m_PointsToSort, not the points themselves.
        const NiPoint3 &a = roWrapper.m_PointsToSort[size_t(roSegment.first)].oPoint;
        const NiPoint3 &b = roWrapper.m_PointsToSort[size_t(roSegment.second)].oPoint;
        EXPECT_EQ(a.z, 50.0f);
        // Dividing by the quad size turns world positions into grid vertex numbers, which compare
        // exactly.
        vecSegments.push_back({{i32x(a.x / 20.0f), i32x(a.y / 20.0f)}, {i32x(b.x / 20.0f), i32x(b.y / 20.0f)}});
    }
    // The order counts here. The edges along x come first, at y = 5 and y = 7, then those along y,
    // row by row with the left side before the right. The edge from (3, 6) to (4, 6) is absent
    // because both quads beside it are removed.
    decltype(vecSegments) vecExpected = {{{3, 5}, {4, 5}}, {{3, 7}, {4, 7}}, {{3, 5}, {3, 6}},
                                         {{4, 5}, {4, 6}}, {{3, 6}, {3, 7}}, {{4, 6}, {4, 7}}};
    EXPECT_EQ(vecSegments, vecExpected);
    EXPECT_EQ(roWrapper.m_PointsToSort[0].m_kNormal, NiPoint3(0.0f, 0.0f, 1.0f));
}

// The junction step with the bloc library's cache in a temporary folder.
class JunctionCacheTest : public RoadCutTest
{
protected:
    void SetUp() override
    {
        RoadCutTest::SetUp();
        m_poCache = std::make_unique<GFHardDriveCache>(m_oFolder.m_fn_oPath("Cache").c_str(), m_oFolder.m_fn_roGet().c_str(),
                                                       4u << 20);
        ASSERT_TRUE(m_poCache->Initialize());
        // Landscape reaches the cache through this raw pointer, while m_poCache keeps the
        // ownership.
        BlocManager::m_poHDCache = m_poCache.get();
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("game").c_str(), 1, 1);
        // The hook captures this, so it must be gone before the fixture is destroyed. It takes the
        // same lock as fn_uiCacheLogs, which keeps the count consistent if a log line arrives from
        // another thread.
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) {
            std::lock_guard<std::mutex> kLock(m_kLogMutex);
            if (std::strstr(_szText, "using landscape nif cache"))
                ++m_uiCacheLogs;
        });
    }
    void TearDown() override
    {
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
        // Cleared while the cache object still exists; m_poCache itself is destroyed later, with
        // the members.
        BlocManager::m_poHDCache = nullptr;
        RoadCutTest::TearDown();
    }
    size_t fn_uiCacheLogs()
    {
        std::lock_guard<std::mutex> kLock(m_kLogMutex);
        return m_uiCacheLogs;
    }
    // A diagonal road cut into the small grid, its borders and a seed on the road.
    std::unique_ptr<Landscape> fn_poCut(StageData *_poStage = nullptr)
    {
        // Made by hand because the stage is a constructor argument here. The grid has the same
        // size and tile count as that of fn_poSmall.
        auto poLandscape = std::make_unique<Landscape>(_poStage, 0);
        poLandscape->fnSetSunLight(m_spScene);
        poLandscape->Regen_terrain(0.0f, 0.0f, 0.0f, 320.0f, 320.0f, 1000.0f, 25.0f, 150, 16);
        fn_vFlat(*poLandscape, 50.0f);
        poLandscape->fnComputeTileNormals();
        const NiPoint3 kUp(0.0f, 0.0f, 1.0f);
        // y = 150 lies in row 7 and y = 170 in row 8, and x from 105 to 215 covers columns 5 to
        // 10. Together they clear x 100 to 220 and y 140 to 180.
        poLandscape->fnRemoveQuadsAlongSegment(105.0f, 150.0f, 215.0f, 150.0f);
        poLandscape->fnRemoveQuadsAlongSegment(105.0f, 170.0f, 215.0f, 170.0f);
        // The four segments close a rectangle of 105 to 215 by 155 to 165. It has to be closed:
        // the mesher eats triangles outward from the seed until segments stop it, and a gap would
        // let it empty the whole hole.
        poLandscape->m_pTriangleWrapper->fnAddSegment(NiPoint3(105.0f, 155.0f, 50.0f), NiPoint3(215.0f, 155.0f, 50.0f),
                                                       kUp, kUp);
        poLandscape->m_pTriangleWrapper->fnAddSegment(NiPoint3(105.0f, 165.0f, 50.0f), NiPoint3(215.0f, 165.0f, 50.0f),
                                                       kUp, kUp);
        poLandscape->m_pTriangleWrapper->fnAddSegment(NiPoint3(105.0f, 155.0f, 50.0f), NiPoint3(105.0f, 165.0f, 50.0f),
                                                       kUp, kUp);
        poLandscape->m_pTriangleWrapper->fnAddSegment(NiPoint3(215.0f, 155.0f, 50.0f), NiPoint3(215.0f, 165.0f, 50.0f),
                                                       kUp, kUp);
        // The seed lies in the middle of the road rectangle, which keeps that area free of
        // junction triangles.
        poLandscape->m_pTriangleWrapper->fnAddHole(NiPoint3(160.0f, 160.0f, 50.0f));
        return poLandscape;
    }
    std::string fn_oEntry() const
    {
        // Must give the same name as the landscape uses for its entry, since a test plants an
        // object under it and reads the result back.
        return std::string(fn_GetCacheSignature().c_str()) + fn_oGetCurrentStageName().c_str() + ".boolean.nif";
    }

    // Declared before m_poCache and so destroyed after it: the folder is still there when the
    // cache goes.
    Test_CTempFolder m_oFolder;
    std::unique_ptr<GFHardDriveCache> m_poCache;
    std::mutex m_kLogMutex;
    // Guarded by m_kLogMutex.
    size_t m_uiCacheLogs = 0;
};

// A shape returns its own count, a node the sum over its children, and other objects count as 0.
// Child slots can be empty, hence the check before descending.
ui32x s_fn_uiTriangles(NiAVObject *_pkObject)
{
    if (NiGeometry *pkShape = NiDynamicCast<NiGeometry>(_pkObject))
        return static_cast<NiTriShapeData *>(pkShape->GetModelData())->GetTriangleCount();
    ui32x uiCount = 0;
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
        for (ui32x i = 0; i < pkNode->GetSlotCount(); ++i)
            if (pkNode->GetAt(i))
                uiCount += s_fn_uiTriangles(pkNode->GetAt(i));
    return uiCount;
}

TEST_F(JunctionCacheTest, SecondBuildReadsTheJunctionFromTheCache)
{
    auto poFirst = fn_poCut();
    poFirst->fnSetCacheFlags(1);
    poFirst->fnBuildJunction();
    ASSERT_TRUE(poFirst->m_spJunctionNode);
    EXPECT_EQ(poFirst->m_spJunctionNode->GetParent(), m_spScene.GetRaw());
    const ui32x uiTriangles = s_fn_uiTriangles(poFirst->m_spJunctionNode);
    // Two rows of 6 removed quads (120 x 40 units) less the 110 x 10 road.
    EXPECT_GT(uiTriangles, 10u);
    // The build has saved its result, and the log count of 0 shows that it did not read one.
    EXPECT_EQ(m_poCache->GetEntries().size(), 1u);
    EXPECT_EQ(fn_uiCacheLogs(), 0u);

    auto poSecond = fn_poCut();
    poSecond->fnSetCacheFlags(1);
    poSecond->fnBuildJunction();
    EXPECT_EQ(fn_uiCacheLogs(), 1u);
    ASSERT_TRUE(poSecond->m_spJunctionNode);
    EXPECT_EQ(s_fn_uiTriangles(poSecond->m_spJunctionNode), uiTriangles);
    // The seed from fn_poCut is still in the list and the mesher's input is empty, so this
    // junction came from the cache and not from a second triangulation.
    EXPECT_TRUE(poSecond->m_pTriangleWrapper->m_vecHoles.size() == 1 && poSecond->m_pTriangleWrapper->ioIn.pointlist == nullptr);

    // Flags 4: the cache is not read, the built junction is saved again.
    auto poThird = fn_poCut();
    poThird->fnSetCacheFlags(4 | 2);
    poThird->fnBuildJunction();
    EXPECT_EQ(fn_uiCacheLogs(), 1u);
    ASSERT_TRUE(poThird->m_spJunctionNode);
    // 6 went in and 4 is left: a successful build clears bit 2 and keeps bit 4.
    EXPECT_EQ(poThird->fnGetCacheFlags(), 4u);
}

TEST_F(JunctionCacheTest, StaleOrNodelessEntriesAreRebuilt)
{
    // Not a node under the name: built and saved over it.
    ASSERT_TRUE(m_poCache->SaveScene(fn_oEntry().c_str(), new NiTriShapeData));
    auto poFirst = fn_poCut();
    poFirst->fnBuildJunction();
    EXPECT_EQ(fn_uiCacheLogs(), 0u);
    ASSERT_TRUE(poFirst->m_spJunctionNode);
    NiPointer<NiObject> spEntry;
    // Reading the entry back shows that the planted shape data was replaced by a node.
    ASSERT_TRUE(m_poCache->LoadScene(fn_oEntry().c_str(), spEntry));
    EXPECT_TRUE(NiIsKindOf<NiNode>(spEntry.GetRaw()));

    // A stage file newer than the entry.
    std::string oStageFile = m_oFolder.m_fn_oPath("Stage.xml");
    FILE *pFile = std::fopen(oStageFile.c_str(), "w");
    ASSERT_NE(pFile, nullptr);
    std::fclose(pFile);
    const GFHardDriveCacheEntry &roEntry = m_poCache->GetEntries().begin()->second;
    i64x llEntry = 0;
    ASSERT_TRUE(Plat_fn_bGetModifyTime(roEntry.m_sPath.c_str(), llEntry));
    // The time is set from the entry's own time plus 100, so the stage file is newer whatever the
    // clock's resolution.
    ASSERT_TRUE(Plat_fn_bSetModifyTime(oStageFile.c_str(), llEntry + 100));
    StageDataPtr spStage = new StageData();
    spStage->m_szFileName = oStageFile.c_str();
    auto poStale = fn_poCut(spStage);
    poStale->fnBuildJunction();
    // The entry holds a proper node by now, so its age is the one thing that keeps it from being
    // used.
    EXPECT_EQ(fn_uiCacheLogs(), 0u);
    EXPECT_TRUE(poStale->m_spJunctionNode);
}

TEST_F(JunctionCacheTest, MesherFailureLeavesNoJunctionAndTheFlags)
{
    auto poLandscape = fn_poCut();
    // Stands in for the triangulation and throws an int, which fnBuildJunction has to catch
    // itself.
    TriangleWrapper::s_fn_vSetTriangulateHook([](const char *, triangulateio *, triangulateio *, triangulateio *) {
        throw 3;
    });
    poLandscape->fnSetCacheFlags(6);
    poLandscape->fnBuildJunction();
    // The hook is static and would otherwise break the meshing of later tests.
    TriangleWrapper::s_fn_vSetTriangulateHook(nullptr);
    EXPECT_FALSE(poLandscape->m_spJunctionNode);
    // Bit 2 is still set, unlike after a successful build, and no entry was saved.
    EXPECT_EQ(poLandscape->fnGetCacheFlags(), 6u);
    EXPECT_TRUE(m_poCache->GetEntries().empty());
}

TEST_F(RoadCutTest, RetexturedGeometryTakesTerrainCoordinatesAndSunColours)
{
    auto poLandscape = fn_poSmall();
    // The arrays come from new[] because the geometry data takes them over and frees them.
    NiPoint3 *pkVertex = new NiPoint3[3]{NiPoint3(0, 0, 0), NiPoint3(160, 0, 0), NiPoint3(0, 320, 0)};
    NiPoint3 *pkNormal = new NiPoint3[3]{NiPoint3(0, 0, 1), NiPoint3(0, 0, 1), NiPoint3(0, 0, 1)};
    ui16x *pusIndex = new ui16x[3]{0, 1, 2};
    NiTriShape *pkShape = new NiTriShape(new NiTriShapeData(3, pkVertex, pkNormal, nullptr, nullptr, 0, 0, 1, pusIndex));
    NiNodePtr spNode = new NiNode;
    spNode->AttachChild(pkShape);
    spNode->AttachProperty(new NiVertexColorProperty);
    pkShape->SetTranslate(NiPoint3(10.0f, 0.0f, 0.0f));
    // The one shared property, which accounts for the list size of 1 expected on the shape below.
    poLandscape->m_vecTerrainProperties.push_back(new NiVertexColorProperty);

    poLandscape->fnRetextureNodes({spNode.GetRaw()});
    NiGeometryData *pkData = pkShape->GetModelData();
    EXPECT_EQ(pkData->GetNormals(), nullptr);
    ASSERT_EQ(pkData->GetTextureSets(), 2);
    // Through the shape's own translation: (170, 0).
    EXPECT_FLOAT_EQ(pkData->GetTextureSet(0)[1].x, 170.0f / 320.0f);
    EXPECT_FLOAT_EQ(pkData->GetTextureSet(1)[2].y, 320.0f * 0.04f);
    ASSERT_NE(pkData->GetColors(), nullptr);
    EXPECT_EQ(pkShape->GetPropertyList().GetSize(), 1u);

    // The junction is in world coordinates already.
    NiPoint3 *pkJunction = new NiPoint3[3]{NiPoint3(0, 0, 0), NiPoint3(160, 0, 0), NiPoint3(0, 320, 0)};
    NiTriShape *pkJunctionShape =
        new NiTriShape(new NiTriShapeData(3, pkJunction, nullptr, nullptr, nullptr, 0, 0, 1, new ui16x[3]{0, 1, 2}));
    NiNodePtr spJunction = new NiNode;
    spJunction->AttachChild(pkJunctionShape);
    pkJunctionShape->SetTranslate(NiPoint3(10.0f, 0.0f, 0.0f));
    poLandscape->fnRetextureJunction(spJunction);
    // 160 / 320 = 0.5: the shape's translation of 10 is left out, where fnRetextureNodes gave 170
    // / 320.
    EXPECT_FLOAT_EQ(pkJunctionShape->GetModelData()->GetTextureSet(0)[1].x, 0.5f);
    EXPECT_NE(pkJunctionShape->GetModelData()->GetColors(), nullptr);
}

}
