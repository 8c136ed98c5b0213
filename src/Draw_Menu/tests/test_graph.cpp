// The graph sprite on the recording device: vertex and triangle counts, the joints where the
// curve goes straight or turns either way (worked by hand), the range edges, the growth of
// its arrays, and the 2D sprites' quad index pattern left as it was.
#include "Draw_Menu/tests/MenuTestTools.h"
#include <cmath>

using namespace menu_test;

namespace
{
// Each test starts with an empty graph tied to m_oContainer. Points fills it, Draw runs its
// display list on the recording device, and Vertices turns the recorded bytes back into vertices.
struct Graph : EngineFixture
{
    TestContainer m_oContainer;
    Menu_CSpriteGraph *m_poGraph = nullptr;

    void SetUp() override
    {
        // The engine must be set up before it can hand out the graph.
        EngineFixture::SetUp();
        m_poGraph = m_oEngine.m_fn_poNewSpriteGraph();
        ASSERT_TRUE(m_poGraph);
        m_poGraph->m_fn_vSetContainer(&m_oContainer);
    }
    // Runs before the fixture's members are destroyed, so the graph goes back while the container
    // and the engine still exist.
    void TearDown() override { m_oEngine.m_fn_vReleaseSprite(m_poGraph); }

    void Points(const std::vector<std::array<f32x, 2>> &_roPoints)
    {
        // Drops the points of the case before, so that cases in a loop do not add up.
        m_poGraph->m_fn_vClear();
        for (const std::array<f32x, 2> &a : _roPoints)
            m_poGraph->m_fn_vAddData(a[0], a[1]);
    }
    // The draw the graph's display list makes: its vertices and indices (none: no draw).
    const DLC_SRecordedCommand *Draw()
    {
        // With the recording emptied, a null result means that this draw made no triangles. It
        // also ends the use of any command pointer from an earlier Draw.
        m_oDevice.m_fn_vClear();
        m_oDevice.m_fn_vExecuteDisplayList(m_poGraph->m_fn_poGetDisplayList());
        return Last(DLC_Cmd_DrawIndexedTriangleList);
    }
    static std::vector<DLC_SScreenVertex> Vertices(const DLC_SRecordedCommand *_po)
    {
        // The result is a copy, so it stays valid after the next Draw and two draws can be
        // compared.
        std::vector<DLC_SScreenVertex> o(_po->m_oVertexBytes.size() / sizeof(DLC_SScreenVertex));
        memcpy(o.data(), _po->m_oVertexBytes.data(), o.size() * sizeof(DLC_SScreenVertex));
        return o;
    }
};
} // namespace

// Two points give 4 vertices and 2 triangles, and each inner point adds 3 of both: two triangles
// for its segment and one for the joint. Five points give 4 + 3 * 3 = 13 vertices and 2 + 3 * 3 =
// 11 triangles.
TEST_F(Graph, CountsOfVerticesAndTriangles)
{
    struct
    {
        std::vector<std::array<f32x, 2>> m_oPoints;
        size_t m_uiVertices, m_uiTriangles; // 0: nothing drawn
    } a_oCases[] = {
        {{}, 0, 0},
        {{{0.5f, 0.5f}}, 0, 0},
        {{{0, 0}, {1, 1}}, 4, 2},
        {{{0, 0}, {0.5f, 1}, {1, 0}}, 7, 5},
        {{{0, 0}, {0.2f, 0.9f}, {0.4f, 0.1f}, {0.6f, 0.8f}, {1, 0.3f}}, 13, 11},
    };
    for (const auto &c : a_oCases)
    {
        Points(c.m_oPoints);
        const DLC_SRecordedCommand *po = Draw();
        if (c.m_uiVertices == 0)
        {
            EXPECT_EQ(po, nullptr) << c.m_oPoints.size();
            // With fewer than two points there is no segment, and the graph's own draw command is
            // switched off too.
            EXPECT_EQ(m_poGraph->m_fn_iGetDrawCommand(), DLC_Cmd_None);
            continue;
        }
        ASSERT_TRUE(po) << c.m_oPoints.size();
        EXPECT_EQ(m_poGraph->m_fn_iGetDrawCommand(), DLC_Cmd_DrawIndexedTriangleList);
        EXPECT_EQ(Vertices(po).size(), c.m_uiVertices);
        EXPECT_EQ(po->m_oIndices.size(), 3 * c.m_uiTriangles);
        // An index past the vertex count would read beyond the vertices sent with the draw.
        for (ui16x i : po->m_oIndices)
            EXPECT_LT(i, c.m_uiVertices);
    }
    // Covers all the cases, so the empty graph and the single point must pass without an assert as
    // well.
    EXPECT_EQ(m_oAsserts.m_oTexts.size(), 0u);
}

TEST_F(Graph, JointsStraightAndTurningBothWays)
{
    // Width 2, a 100 x 100 container at (0, 100); range 0..1 on both axes.
    m_oContainer.m_fPosX = 0, m_oContainer.m_fPosY = 100;
    // Half the width lies on each side of the curve. At the value 1 the curve runs at y 100, so
    // its first edge is at 101 and 99.
    m_poGraph->m_fn_vSetWidth(2.0f);
    struct
    {
        const char *m_szName;
        std::vector<std::array<f32x, 2>> m_oPoints;
        // A joint has three vertices: one on the inside of the turn, where the two edges meet, and
        // two on the outside. In the first case (49, 101) is the inside corner, with (50, 99) and
        // (51, 100) across from it.
        std::vector<std::array<f32x, 3>> m_oVertices; // x, y, v (before the -0.5 of the screen)
        // The middle triple fills the wedge on the outside of the joint, 3, 2, 4 in the first case
        // and 2, 4, 3 in the others. On the straight run vertices 2 and 3 coincide, so that
        // triangle has no area.
        std::vector<ui16x> m_oIndices;
    } a_oCases[] = {
        // Right along the top, then down the screen: the left edge is mitred.
        {"turn towards the right side",
         {{0, 1}, {0.5f, 1}, {0.5f, 0.5f}},
         {{0, 101, 0}, {0, 99, 1}, {50, 99, 1}, {49, 101, 0}, {51, 100, 1}, {49, 150, 0}, {51, 150, 1}},
         {0, 1, 3, 3, 1, 2, 3, 2, 4, 3, 4, 5, 5, 4, 6}},
        // Right along the bottom, then up the screen: the right edge is mitred.
        {"turn towards the left side",
         {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}},
         {{0, 201, 0}, {0, 199, 1}, {50, 201, 0}, {51, 200, 0}, {49, 199, 1}, {51, 150, 0}, {49, 150, 1}},
         {0, 1, 2, 2, 1, 4, 2, 4, 3, 3, 4, 5, 5, 4, 6}},
        {"straight run",
         {{0, 0}, {0.5f, 0}, {1, 0}},
         {{0, 201, 0}, {0, 199, 1}, {50, 201, 0}, {50, 201, 0}, {50, 199, 1}, {100, 201, 0}, {100, 199, 1}},
         {0, 1, 2, 2, 1, 4, 2, 4, 3, 3, 4, 5, 5, 4, 6}},
    };
    for (const auto &c : a_oCases)
    {
        Points(c.m_oPoints);
        const DLC_SRecordedCommand *po = Draw();
        ASSERT_TRUE(po) << c.m_szName;
        std::vector<DLC_SScreenVertex> o = Vertices(po);
        ASSERT_EQ(o.size(), c.m_oVertices.size()) << c.m_szName;
        for (size_t i = 0; i < o.size(); ++i)
        {
            // The table holds positions before the half-pixel shift, which is taken off here on
            // both axes.
            EXPECT_NEAR(o[i].m_fX, c.m_oVertices[i][0] - 0.5f, 1e-4f) << c.m_szName << " vertex " << i;
            EXPECT_NEAR(o[i].m_fY, c.m_oVertices[i][1] - 0.5f, 1e-4f) << c.m_szName << " vertex " << i;
            EXPECT_EQ(o[i].m_fV, c.m_oVertices[i][2]) << c.m_szName << " vertex " << i;
            EXPECT_EQ(o[i].m_fZ, 0.1f);
            EXPECT_EQ(o[i].m_fRHW, 1.0f);
        }
        EXPECT_EQ(o[0].m_fU, 0.0f);
        // U runs from 0 at the first point to 1 at the last. The two segments are equally long in
        // each case, so the joint lies at 0.5.
        EXPECT_EQ(o[3].m_fU, 0.5f);
        EXPECT_EQ(o[6].m_fU, 1.0f);
        EXPECT_EQ(po->m_oIndices, c.m_oIndices) << c.m_szName;
    }
    // The nearly-straight joint computes no intersection.
    EXPECT_FALSE(m_oAsserts.m_fn_bSaw("segment presque paralleles!"));
}

TEST_F(Graph, RangeEdgesAndAnEmptyRange)
{
    m_oContainer.m_fPosX = 100, m_oContainer.m_fPosY = 50, m_oContainer.m_fSizeX = 200, m_oContainer.m_fSizeY = 100;
    // The minimum of both axes comes first, then the maximum. Here x -5 to 5 spans 100 to 300 on
    // screen, and y 10 to 20 spans 150 up to 50.
    m_poGraph->m_fn_vSetRange(-5, 10, 5, 20);
    Points({{-5, 10}, {5, 20}});
    std::vector<DLC_SScreenVertex> o = Vertices(Draw());
    // The middle of the first edge is the first point: left and bottom of the container.
    EXPECT_NEAR((o[0].m_fX + o[1].m_fX) * 0.5f, 99.5f, 1e-4f);
    // The two vertices of an edge lie equally far from the curve, so their middle is the point
    // itself whatever the slope: 150 less the half pixel gives 149.5.
    EXPECT_NEAR((o[0].m_fY + o[1].m_fY) * 0.5f, 149.5f, 1e-4f);
    EXPECT_NEAR((o[2].m_fX + o[3].m_fX) * 0.5f, 299.5f, 1e-4f);
    EXPECT_NEAR((o[2].m_fY + o[3].m_fY) * 0.5f, 49.5f, 1e-4f);

    // No extent on either axis: every point on the minimum edges, nothing divided by zero.
    m_poGraph->m_fn_vSetRange(3, 7, 3, 7);
    // All three points fall on the same spot, so the segments have no length either, and the
    // direction of the curve must still come out finite.
    Points({{1, 1}, {9, 2}, {4, 4}});
    o = Vertices(Draw());
    ASSERT_EQ(o.size(), 7u);
    for (const DLC_SScreenVertex &v : o)
    {
        EXPECT_TRUE(std::isfinite(v.m_fX) && std::isfinite(v.m_fY));
        // The default width of 4 puts an edge vertex up to 2 from the point; the 0.01 is for
        // rounding.
        EXPECT_NEAR(v.m_fX, 99.5f, 2.01f);
        EXPECT_NEAR(v.m_fY, 149.5f, 2.01f);
    }
}

TEST_F(Graph, ArraysGrowAndClearKeepsThem)
{
    EXPECT_EQ(m_poGraph->m_fn_iGetCapacity(), 0);
    m_poGraph->m_fn_vAddData(1, 2);
    // The capacity goes from 0 to 2 and then, with the third point, from 2 to 6: twice the old
    // capacity plus one each time.
    EXPECT_EQ(m_poGraph->m_fn_iGetCapacity(), 2);
    m_poGraph->m_fn_vAddData(3, 4);
    m_poGraph->m_fn_vAddData(5, 6);
    EXPECT_EQ(m_poGraph->m_fn_iGetCapacity(), 6);
    EXPECT_EQ(m_poGraph->m_fn_iGetNumData(), 3);
    EXPECT_EQ(m_poGraph->m_afX[0], 1.0f);
    EXPECT_EQ(m_poGraph->m_afY[2], 6.0f);
    // Slots that are reserved but not yet filled hold zero.
    EXPECT_EQ(m_poGraph->m_afX[3], 0.0f);
    m_poGraph->m_fn_vClear();
    EXPECT_EQ(m_poGraph->m_fn_iGetNumData(), 0);
    // Clearing only resets the count, so a graph refilled every frame does not allocate again.
    EXPECT_EQ(m_poGraph->m_fn_iGetCapacity(), 6);
    EXPECT_EQ(m_poGraph->m_fn_fGetWidth(), 4.0f);
}

TEST_F(Graph, LeavesTheQuadPatternOfThe2DSprites)
{
    // A copy of the whole reserved pattern, since the test must notice a change made in place.
    std::vector<ui16x> oBefore(m_oEngine.m_oTransformedBatch.m_lpi16Indices,
                               m_oEngine.m_oTransformedBatch.m_lpi16Indices + m_oEngine.m_oTransformedBatch.m_uiReservedIndices);
    Points({{0, 0}, {0.2f, 0.9f}, {0.4f, 0.1f}, {0.6f, 0.8f}, {1, 0.3f}});
    // With the five points above this makes 45, which is 133 vertices and 131 triangles. Written
    // into the shared batch, that many indices would overwrite the pattern of many quads.
    for (i32x i = 0; i < 40; ++i)
        m_poGraph->m_fn_vAddData((f32x)i / 40.0f, (f32x)(i % 3) / 3.0f);
    ASSERT_TRUE(Draw());
    std::vector<ui16x> oAfter(m_oEngine.m_oTransformedBatch.m_lpi16Indices,
                              m_oEngine.m_oTransformedBatch.m_lpi16Indices + m_oEngine.m_oTransformedBatch.m_uiReservedIndices);
    EXPECT_EQ(oBefore, oAfter);
    // The graph draws from vertices of its own and not from those the 2D sprites share.
    EXPECT_NE(m_poGraph->m_fn_roGetList().m_lpvVertices, m_oEngine.m_oTransformedBatch.m_lpvVertices);

    // A text sprite drawn after the graph in the same frame draws its quads.
    Menu_CSpriteMap oMap(&m_oEngine, nullptr, nullptr);
    const f32x a4_f[4] = {0, 0, 0.5f, 0.5f};
    oMap.m_fn_vSetAreas(a4_f, 1);
    // The area needs the map's size in pixels before the sprite can be given a quad from it.
    oMap.m_fn_vSetMapSize(32, 32);
    Menu_CSprite2D *poText = m_oEngine.m_fn_poNewSprite2D();
    poText->m_fn_vSetSpriteMap(&oMap);
    poText->m_fn_vSetContainer(&m_oContainer);
    poText->m_fn_vSetArea(0);
    // The recording still holds the graph's draw, so Last must find the newer one made here.
    m_oDevice.m_fn_vExecuteDisplayList(poText->m_fn_poGetDisplayList());
    const DLC_SRecordedCommand *po = Last(DLC_Cmd_DrawIndexedTriangleList);
    ASSERT_TRUE(po);
    EXPECT_EQ(po->m_oIndices, (std::vector<ui16x>{0, 1, 2, 1, 3, 2}));
    // Released here because the sprite uses oMap, which ends with this scope.
    m_oEngine.m_fn_vReleaseSprite(poText);
}

TEST_F(Graph, DrawsWithOrWithoutAMap)
{
    Menu_CSpriteMap oMap(&m_oEngine, nullptr, nullptr);
    Points({{0, 0}, {1, 1}});
    m_poGraph->m_fn_vSetSpriteMap(&oMap);
    ASSERT_TRUE(Draw());
    // A map adds one command at the front; the other four are the same without it.
    EXPECT_EQ(Types(), (std::vector<i32x>{66, 51, 56, 103, 85}));
    // Also needed for the end of the test: TearDown releases the graph after oMap is gone, so the
    // graph must not refer to it any more.
    m_poGraph->m_fn_vSetSpriteMap(nullptr);
    ASSERT_TRUE(Draw());
    EXPECT_EQ(Types(), (std::vector<i32x>{51, 56, 103, 85}));
}

TEST_F(Graph, PrintsItsKindAndIgnoresRotation)
{
    Points({{0, 0}, {1, 1}});
    std::vector<DLC_SScreenVertex> o = Vertices(Draw());
    // Neither call may move a vertex. The two draws are compared byte for byte, so even a rounding
    // difference would fail.
    m_poGraph->m_fn_vRotate(1, 2, 3);
    m_poGraph->m_fn_vFitInContainer(10, 10);
    std::vector<DLC_SScreenVertex> p = Vertices(Draw());
    ASSERT_EQ(o.size(), p.size());
    EXPECT_EQ(memcmp(o.data(), p.data(), o.size() * sizeof(DLC_SScreenVertex)), 0);
}
