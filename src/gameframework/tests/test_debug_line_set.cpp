// The debug display's line set: one NiLines of 8096 vertices mirroring the line queue, drawn
// unlit in its vertex colours with the director camera; what a frame draws is that step's queue.
#include "gameframework/tests/GFTestSupport.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiProperty.h"
#include "engine/main/tests/RecordingRenderer.h"
#include "gameframework/GFApplication.h"
#include "gameframework/GFDebug.h"
#include "gameframework/GFDebugLineSet.h"
#include <algorithm>
#include <cmath>

namespace
{
const NiColorA s_kRed(1.0f, 0.0f, 0.0f, 1.0f);
const NiColorA s_kBlue(0.0f, 0.0f, 1.0f, 0.5f);

struct Segment
{
    NiPoint3 m_kFrom, m_kTo;
    NiColorA m_kColour;
    bool operator==(const Segment &_rk) const
    {
        return m_kFrom == _rk.m_kFrom && m_kTo == _rk.m_kTo && m_kColour == _rk.m_kColour;
    }
};

// The segments a line geometry stands for: vertex i to i + 1 wherever connection byte i is set.
std::vector<Segment> SegmentsOf(const NiLines *_pkLines)
{
    std::vector<Segment> kSegments;
    auto *pkData = static_cast<NiLinesData *>(_pkLines->GetModelData());
    for (ui32x i = 0; i + 1 < pkData->GetVertexCount(); ++i)
    {
        if (pkData->GetFlags()[i])
            kSegments.push_back({pkData->GetVertices()[i], pkData->GetVertices()[i + 1], pkData->GetColors()[i]});
    }
    return kSegments;
}

// Keeps, at each line draw, the segments the renderer was given.
class LineRenderer : public RecordingRenderer
{
public:
    void RenderLines(NiLines *_pkLines) override
    {
        RecordingRenderer::RenderLines(_pkLines);
        m_kFrames.push_back(SegmentsOf(_pkLines));
        NiVertexColorProperty *pkVertexColour =
            static_cast<NiVertexColorProperty *>(GetCurrentPropertyState()->GetProperty(NiProperty::VERTEX_COLOR));
        m_bEmissiveOnly.push_back(pkVertexColour && pkVertexColour->GetSourceMode() == NiVertexColorProperty::SOURCE_EMISSIVE &&
                                  pkVertexColour->GetLightingMode() == NiVertexColorProperty::LIGHTING_E);
    }
    std::vector<std::vector<Segment>> m_kFrames;
    std::vector<bool> m_bEmissiveOnly;
};

struct GFDebugLineSetTest : GFDesktopTest
{
    void SetUp() override
    {
        GFDesktopTest::SetUp();
        GFApplication::s_fFixedStep = 0.1f;
        GFDebugLineSet::Install();
    }
    void TearDown() override
    {
        GFDebugLineSet::Uninstall();
        GFApplication::s_fFixedStep = 0.02f;
        GFDesktopTest::TearDown();
    }
};
} // namespace

TEST_F(GFDebugLineSetTest, MirrorsTheQueuesVerticesColoursAndConnections)
{
    EXPECT_EQ(GFDebug::GetLineDrawer(), &GFDebugLineSet::Draw);
    GFDebugLineQueue kQueue;
    kQueue.AddLine(NiPoint3(0, 0, 0), NiPoint3(1, 2, 3), s_kRed);
    kQueue.AddTriangle(NiPoint3(1, 0, 0), NiPoint3(0, 1, 0), NiPoint3(0, 0, 1), s_kBlue);
    kQueue.AddCircle(NiPoint3(10, 20, 30), 2.0f, s_kRed, GFDebugLineQueue::PLANE_XY);
    ASSERT_EQ(kQueue.GetCount(), 15u);

    NiLines *pkLines = GFDebugLineSet::Fill(kQueue);
    ASSERT_NE(pkLines, nullptr);
    EXPECT_EQ(GFDebugLineSet::GetLines(), pkLines);
    auto *pkData = static_cast<NiLinesData *>(pkLines->GetModelData());
    ASSERT_EQ(pkData->GetVertexCount(), 8096u);
    for (ui32x i = 0; i < kQueue.GetCount(); ++i)
    {
        EXPECT_EQ(pkData->GetVertices()[i], kQueue.GetPositions()[i]) << i;
        EXPECT_EQ(pkData->GetColors()[i], kQueue.GetColours()[i]) << i;
        EXPECT_EQ(pkData->GetFlags()[i], kQueue.GetConnections()[i]) << i;
    }
    // The segment, the closed triangle and the open circle of 8 points: 1 + 3 + 7 segments.
    std::vector<Segment> kSegments = SegmentsOf(pkLines);
    ASSERT_EQ(kSegments.size(), 11u);
    EXPECT_EQ(kSegments[0], (Segment{NiPoint3(0, 0, 0), NiPoint3(1, 2, 3), s_kRed}));
    EXPECT_EQ(kSegments[3], (Segment{NiPoint3(0, 0, 1), NiPoint3(1, 0, 0), s_kBlue}));
    EXPECT_NE(pkData->GetConsistency(), NiGeometryData::STATIC);

    // Unlit: the vertex colours are the emissive colour and the only lighting term.
    auto *pkVertexColour = static_cast<NiVertexColorProperty *>(pkLines->GetProperty(NiProperty::VERTEX_COLOR));
    ASSERT_NE(pkVertexColour, nullptr);
    EXPECT_EQ(pkVertexColour->GetSourceMode(), NiVertexColorProperty::SOURCE_EMISSIVE);
    EXPECT_EQ(pkVertexColour->GetLightingMode(), NiVertexColorProperty::LIGHTING_E);

    // A shorter queue later: the same geometry, and nothing of the longer one is still connected.
    GFDebugLineQueue kShort;
    kShort.AddLine(NiPoint3(5, 5, 5), NiPoint3(6, 6, 6), s_kBlue);
    EXPECT_EQ(GFDebugLineSet::Fill(kShort), pkLines);
    EXPECT_EQ(SegmentsOf(pkLines), (std::vector<Segment>{{NiPoint3(5, 5, 5), NiPoint3(6, 6, 6), s_kBlue}}));

    GFDebugLineSet::Uninstall();
    EXPECT_EQ(GFDebug::GetLineDrawer(), nullptr);
    EXPECT_EQ(GFDebugLineSet::GetLines(), nullptr);
}

TEST_F(GFDebugLineSetTest, AFullQueueFillsEveryVertexAndDrawsNoSegmentPastTheEnd)
{
    GFDebugLineQueue kQueue;
    for (ui32x i = 0; i < 4048; ++i)
        ASSERT_TRUE(kQueue.AddLine(NiPoint3(f32x(i), 0, 0), NiPoint3(f32x(i), 1, 0), s_kRed));
    EXPECT_FALSE(kQueue.AddLine(NiPoint3(-1, 0, 0), NiPoint3(-1, 1, 0), s_kBlue));

    NiLines *pkLines = GFDebugLineSet::Fill(kQueue);
    auto *pkData = static_cast<NiLinesData *>(pkLines->GetModelData());
    std::vector<Segment> kSegments = SegmentsOf(pkLines);
    ASSERT_EQ(kSegments.size(), 4048u);
    EXPECT_EQ(kSegments.back(), (Segment{NiPoint3(4047, 0, 0), NiPoint3(4047, 1, 0), s_kRed}));
    EXPECT_EQ(pkData->GetFlags()[8095], 0);
    // The model bound covers the queued points.
    EXPECT_NEAR(pkData->GetBound().GetRadius(), 0.5f * std::hypot(4047.0f, 1.0f), 1.0f);
}

TEST_F(GFDebugLineSetTest, EachFrameDrawsThatStepsLinesWithTheDirectorCamera)
{
    NiPointer<LineRenderer> spRenderer = new LineRenderer;
    GFDebug kDebug;
    GFSignal_DirectorCamera()->Fire1(1);
    struct Simulation
    {
        i32x Step(f32x)
        {
            for (i32x i = 0; i < m_iLines; ++i)
            {
                NiPoint3 kFrom(m_fX, f32x(i), 0), kTo(m_fX, f32x(i), 1);
                GFSignal_DrawLine3D()->Fire3(&kFrom, &kTo, &s_kRed);
            }
            m_fX += 1.0f;
            return 0;
        }
        f32x m_fX = 3.0f;
        i32x m_iLines = 2;
        RegSlot(PhysicTick) m_oSlot;
    } kSimulation;
    kSimulation.m_oSlot.Bind1(&kSimulation, &Simulation::Step, "PhysicTick");
    RegSignal_PhysicTick()->Connect(&kSimulation.m_oSlot, true);

    GFApplication kApplication;
    GFTest_vScriptSeconds({1.0, 1.1, 1.13, 1.23});
    kApplication.Loop(); // step: two segments at x = 3
    kApplication.Loop(); // step: cleared first, two segments at x = 4
    kApplication.Loop(); // no step: the same queue again
    kSimulation.m_iLines = 0;
    kApplication.Loop(); // step with no lines: nothing to draw
    ASSERT_EQ(spRenderer->m_kFrames.size(), 3u);
    const std::vector<Segment> kAt4 = {{NiPoint3(4, 0, 0), NiPoint3(4, 0, 1), s_kRed}, {NiPoint3(4, 1, 0), NiPoint3(4, 1, 1), s_kRed}};
    EXPECT_EQ(spRenderer->m_kFrames[0],
              (std::vector<Segment>{{NiPoint3(3, 0, 0), NiPoint3(3, 0, 1), s_kRed}, {NiPoint3(3, 1, 0), NiPoint3(3, 1, 1), s_kRed}}));
    EXPECT_EQ(spRenderer->m_kFrames[1], kAt4);
    EXPECT_EQ(spRenderer->m_kFrames[2], kAt4);
    EXPECT_TRUE(std::all_of(spRenderer->m_bEmissiveOnly.begin(), spRenderer->m_bEmissiveOnly.end(), [](bool _b) { return _b; }));

    // Each draw is one frame of the director camera: its camera data, then the lines.
    const void *pvFrustum = &kDebug.GetDirectorCamera().GetCamera()->GetViewVolume();
    std::vector<RecordingRenderer::Call> kLineFrames;
    const auto &rkCalls = spRenderer->m_kCalls;
    for (size_t i = 0; i < rkCalls.size(); ++i)
    {
        if (rkCalls[i].m_kName != "RenderLines")
            continue;
        ASSERT_GE(i, 2u);
        ASSERT_LT(i + 1, rkCalls.size());
        EXPECT_EQ(rkCalls[i - 2], (RecordingRenderer::Call{"SetCameraData", pvFrustum}));
        EXPECT_EQ(rkCalls[i - 1].m_kName, "BeginFrame");
        EXPECT_EQ(rkCalls[i + 1].m_kName, "EndFrame");
        EXPECT_EQ(rkCalls[i].m_pvObject, GFDebugLineSet::GetLines());
        kLineFrames.push_back(rkCalls[i]);
    }
    EXPECT_EQ(kLineFrames.size(), 3u);
    Plat_fn_vEndPerformanceCounterScript();
}
