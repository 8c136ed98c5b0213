// The debug display's line queue: segment, triangle and circle layouts, the queue limits, arrow
// heads against hand-computed points, and the texture grid's cells.
#include "gameframework/GFDebug.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
const NiColorA s_kRed(1.0f, 0.0f, 0.0f, 1.0f);

void ExpectPoint(const NiPoint3 &_rkActual, f32x _fX, f32x _fY, f32x _fZ)
{
    EXPECT_NEAR(_rkActual.x, _fX, 1e-4f);
    EXPECT_NEAR(_rkActual.y, _fY, 1e-4f);
    EXPECT_NEAR(_rkActual.z, _fZ, 1e-4f);
}
} // namespace

TEST(GFDebugLines, CirclePointCounts)
{
    const f32x fNaN = std::numeric_limits<f32x>::quiet_NaN();
    const struct
    {
        f32x m_fRadius;
        ui32x m_uiPoints;
    } a_oCases[] = {{2.0f, 8},     {-2.0f, 8},   {0.0f, 8},      {5.4f, 8},       {6.0f, 9},
                    {100.0f, 150}, {-100.0f, 150}, {5396.0f, 8094}, {5397.4f, 8096 - 0}, {1e30f, 0},
                    {fNaN, 0},     {std::numeric_limits<f32x>::infinity(), 0}};
    for (const auto &ro : a_oCases)
    {
        ui32x uiExpected = ro.m_uiPoints >= GFDebugLineQueue::MAX_VERTICES ? 0 : ro.m_uiPoints;
        EXPECT_EQ(GFDebugLineQueue::GetCirclePointCount(ro.m_fRadius), uiExpected) << ro.m_fRadius;
    }
}

TEST(GFDebugLines, SegmentsTrianglesAndCirclesLayTheirVertices)
{
    GFDebugLineQueue kQueue;
    ASSERT_TRUE(kQueue.AddLine(NiPoint3(0, 0, 0), NiPoint3(1, 2, 3), s_kRed));
    ASSERT_TRUE(kQueue.AddTriangle(NiPoint3(1, 0, 0), NiPoint3(0, 1, 0), NiPoint3(0, 0, 1), s_kRed));
    ASSERT_TRUE(kQueue.AddCircle(NiPoint3(10, 20, 30), 2.0f, s_kRed, GFDebugLineQueue::PLANE_XY));
    ASSERT_EQ(kQueue.GetCount(), 2u + 4u + 9u);
    const ui8x a_ucConnections[] = {1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    for (ui32x i = 0; i < 15; ++i)
        EXPECT_EQ(kQueue.GetConnections()[i], a_ucConnections[i]) << i;
    ExpectPoint(kQueue.GetPositions()[5], 1, 0, 0);
    // Point 2 of 8 lies a quarter turn round: +y in the horizontal plane.
    ExpectPoint(kQueue.GetPositions()[6], 12, 20, 30);
    ExpectPoint(kQueue.GetPositions()[8], 10, 22, 30);
    EXPECT_EQ(kQueue.GetColours()[8].r, 1.0f);

    // The sphere's three planes: x-y, x-z (z = sin), y-z (y = sin, z = cos).
    GFDebugLineQueue kSphere;
    kSphere.AddSphere(NiPoint3(0, 0, 0), 2.0f, s_kRed);
    ASSERT_EQ(kSphere.GetCount(), 27u);
    ExpectPoint(kSphere.GetPositions()[9 + 2], 0, 0, 2);
    ExpectPoint(kSphere.GetPositions()[18 + 0], 0, 0, 2);
    ExpectPoint(kSphere.GetPositions()[18 + 2], 0, 2, 0);
}

TEST(GFDebugLines, TheQueueFillsDropsWholeRequestsAndClears)
{
    GFDebugLineQueue kQueue;
    for (ui32x i = 0; i < 4048; ++i)
        ASSERT_TRUE(kQueue.AddLine(NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), s_kRed)) << i;
    EXPECT_EQ(kQueue.GetCount(), 8096u);
    EXPECT_FALSE(kQueue.AddLine(NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), s_kRed));
    EXPECT_FALSE(kQueue.AddCircle(NiPoint3(0, 0, 0), 1.0f, s_kRed, GFDebugLineQueue::PLANE_XY));
    EXPECT_EQ(kQueue.GetCount(), 8096u);
    kQueue.Clear();
    EXPECT_EQ(kQueue.GetCount(), 0u);
    for (ui8x uc : kQueue.GetConnections())
        ASSERT_EQ(uc, 0);

    // Each kind at the edge of its limit: queued at the last count allowed, dropped one after.
    auto fn_vFillTo = [](GFDebugLineQueue &_rkQueue, ui32x _uiCount) {
        if (_uiCount % 2)
            _rkQueue.AddCircle(NiPoint3(0, 0, 0), 1.0f, s_kRed, GFDebugLineQueue::PLANE_XY); // 9 vertices
        while (_rkQueue.GetCount() + 2u <= _uiCount)
            _rkQueue.AddLine(NiPoint3(0, 0, 0), NiPoint3(0, 0, 1), s_kRed);
    };
    typedef bool (*Adder)(GFDebugLineQueue &);
    const struct
    {
        const char *m_szKind;
        ui32x m_uiLastFit, m_uiVertices;
        Adder m_pfnAdd;
    } a_oLimits[] = {
        {"segment", 8094, 2,
         [](GFDebugLineQueue &q) { return q.AddLine(NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), s_kRed); }},
        {"triangle", 8091, 4,
         [](GFDebugLineQueue &q) {
             return q.AddTriangle(NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0), s_kRed);
         }},
        {"circle of 8", 8087, 9,
         [](GFDebugLineQueue &q) {
             return q.AddCircle(NiPoint3(0, 0, 0), 1.0f, s_kRed, GFDebugLineQueue::PLANE_XY);
         }},
        {"circle of 150", 7945, 151,
         [](GFDebugLineQueue &q) {
             return q.AddCircle(NiPoint3(0, 0, 0), 100.0f, s_kRed, GFDebugLineQueue::PLANE_YZ);
         }},
    };
    for (const auto &ro : a_oLimits)
        for (ui32x uiCount : {ro.m_uiLastFit, ro.m_uiLastFit + 1})
        {
            GFDebugLineQueue kEdge;
            fn_vFillTo(kEdge, uiCount);
            ASSERT_EQ(kEdge.GetCount(), uiCount) << ro.m_szKind;
            bool bQueued = ro.m_pfnAdd(kEdge);
            EXPECT_EQ(bQueued, uiCount == ro.m_uiLastFit) << ro.m_szKind << " at " << uiCount;
            EXPECT_EQ(kEdge.GetCount(), uiCount + (bQueued ? ro.m_uiVertices : 0u)) << ro.m_szKind;
        }

    // A NaN or huge radius is dropped and queues nothing.
    GFDebugLineQueue kBad;
    EXPECT_FALSE(kBad.AddCircle(NiPoint3(0, 0, 0), std::numeric_limits<f32x>::quiet_NaN(), s_kRed,
                                GFDebugLineQueue::PLANE_XY));
    EXPECT_FALSE(kBad.AddCircle(NiPoint3(0, 0, 0), 1e9f, s_kRed, GFDebugLineQueue::PLANE_XZ));
    EXPECT_EQ(kBad.GetCount(), 0u);
}

TEST(GFDebugLines, ArrowHeadsMatchHandComputedPoints)
{
    // Shaft along +x, length 10: the smallest component is y (first of the equal y and z), so
    // s1 = x × y = z and s2 = s1 × x = y. Base at 9.2, half width 0.8.
    GFDebugLineQueue kQueue;
    ASSERT_TRUE(kQueue.AddArrow(NiPoint3(0, 0, 0), NiPoint3(10, 0, 0), s_kRed));
    ASSERT_EQ(kQueue.GetCount(), 10u);
    const f32x a2_fExpected[10][3] = {{0, 0, 0},      {10, 0, 0},      {10, 0, 0}, {9.2f, 0, 0.8f}, {9.2f, 0, -0.8f},
                                      {10, 0, 0},     {10, 0, 0},      {9.2f, 0.8f, 0}, {9.2f, -0.8f, 0}, {10, 0, 0}};
    for (ui32x i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        ExpectPoint(kQueue.GetPositions()[i], a2_fExpected[i][0], a2_fExpected[i][1], a2_fExpected[i][2]);
    }
    // Shaft (0, 3, 4) from (1, 1, 1), length 5: smallest along x, s1 = d × x = (0, 4, -3) / 5,
    // s2 = s1 × d = (25, 0, 0) / 5 = x. Base = tip - 0.08 d = (1, 3.76, 4.68); half width 0.4.
    GFDebugLineQueue kTilted;
    ASSERT_TRUE(kTilted.AddArrow(NiPoint3(1, 1, 1), NiPoint3(1, 4, 5), s_kRed));
    ExpectPoint(kTilted.GetPositions()[3], 1, 3.76f + 0.32f, 4.68f - 0.24f);
    ExpectPoint(kTilted.GetPositions()[4], 1, 3.76f - 0.32f, 4.68f + 0.24f);
    ExpectPoint(kTilted.GetPositions()[7], 1.4f, 3.76f, 4.68f);
    ExpectPoint(kTilted.GetPositions()[8], 0.6f, 3.76f, 4.68f);
    // A shaft of no length has no head.
    GFDebugLineQueue kDot;
    ASSERT_TRUE(kDot.AddArrow(NiPoint3(1, 1, 1), NiPoint3(1, 1, 1.00005f), s_kRed));
    EXPECT_EQ(kDot.GetCount(), 2u);
}

TEST(GFDebugLines, TextureCellsStayInsideTheGrid)
{
    const struct
    {
        i32x m_iRow, m_iColumn, m_iCell;
    } a_oCases[] = {{0, 0, 0}, {1, 2, 7}, {4, 4, 24}, {0, 5, -1}, {5, 0, -1}, {-1, 3, -1}, {2, -1, -1}, {1, 7, -1}};
    for (const auto &ro : a_oCases)
        EXPECT_EQ(GFDebug_fn_iTextureCell(ro.m_iRow, ro.m_iColumn), ro.m_iCell) << ro.m_iRow << "," << ro.m_iColumn;
}
