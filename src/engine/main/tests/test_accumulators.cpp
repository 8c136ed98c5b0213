// The back-to-front and alpha sorters, and a whole frame of opaque and blended meshes drawn
// through a camera on the recording renderer.
#include "TestGeometry.h"
#include "engine/main/NiScreenPolygon.h"

namespace
{
// A triangle list whose world sphere is placed by hand; blended when asked.
NiTriShapePtr fn_spShape(f32x _fDepth, f32x _fRadius = 1.0f, bool _bBlended = true, bool _bNoSorter = false)
{
    NiTriShapePtr spShape = new NiTriShape(MakeQuadData());
    // The sphere is set directly and no update runs, so the depth and radius given here are what
    // the sorters see.
    spShape->SetWorldBound(NiBound(NiPoint3(_fDepth, 0, 0), _fRadius));
    NiPropertyStatePtr spState = new NiPropertyState;
    // Opaque shapes get the property too, with blending off, which is a different case from having
    // no alpha property at all.
    NiAlphaProperty *pkAlpha = new NiAlphaProperty;
    pkAlpha->SetAlphaBlending(_bBlended);
    pkAlpha->SetNoSorter(_bNoSorter);
    spState->SetProperty(pkAlpha);
    spShape->SetPropertyState(spState);
    return spShape;
}

// Keeps only the RenderShape entries, in call order, so that other logged calls do not disturb the
// comparison.
std::vector<const void *> fn_kDrawn(const RecordingRenderer &_rkRenderer)
{
    std::vector<const void *> kDrawn;
    for (const RecordingRenderer::Call &rk : _rkRenderer.m_kCalls)
    {
        if (rk.m_kName == "RenderShape")
            kDrawn.push_back(rk.m_pvObject);
    }
    return kDrawn;
}

// The default camera looks along +x, so a sphere's depth is its centre's x.
struct Frame
{
    NiPointer<RecordingRenderer> m_spRenderer = new RecordingRenderer;
    NiCameraPtr m_spCamera = new NiCamera;
    // The sorters are handed only a camera, so their draws reach the recording renderer through
    // it.
    Frame() { m_spCamera->SetRenderer(m_spRenderer); }
};
} // namespace

TEST_F(SceneTest, BackToFrontSorterDrawsFarthestFirst)
{
    Frame kFrame;
    // One sorter runs through all the cases, which also checks that nothing of one frame leaks
    // into the next.
    NiPointer<NiBackToFrontAccumulator> spSorter = new NiBackToFrontAccumulator;
    // In the last case the depths 3, 9, 1, 4 are drawn as 9, 4, 3, 1, which are the indexes 1, 3,
    // 0, 2. Equal depths do not keep their registration order: A, B, C come out as A, C, B, and
    // the test pins that result.
    struct Case
    {
        const char *m_pcWhat;
        std::vector<f32x> m_kDepths;
        std::vector<ui32x> m_kOrder; // registration indexes, in drawing order
    } akCases[] = {
        {"depths 5, 1, 3", {5, 1, 3}, {0, 2, 1}},
        {"equal depths registered A, B, C", {4, 4, 4}, {0, 2, 1}},
        {"one item", {2}, {0}},
        {"ten items", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"four after ten", {3, 9, 1, 4}, {1, 3, 0, 2}},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        std::vector<NiTriShapePtr> kShapes;
        kFrame.m_spRenderer->m_kCalls.clear();
        ASSERT_TRUE(spSorter->BeginAccumulation(kFrame.m_spCamera));
        // A second start is refused while the first is still open.
        EXPECT_FALSE(spSorter->BeginAccumulation(kFrame.m_spCamera));
        for (f32x f : rk.m_kDepths)
        {
            // The vector holds a reference to each shape, so the logged pointers stay valid until
            // they are compared.
            kShapes.push_back(fn_spShape(f));
            EXPECT_TRUE(spSorter->CollectObject(kShapes.back()));
        }
        spSorter->EndAccumulation();
        std::vector<const void *> kExpected;
        for (ui32x ui : rk.m_kOrder)
            kExpected.push_back(kShapes[ui]);
        EXPECT_EQ(fn_kDrawn(*kFrame.m_spRenderer), kExpected);
        // Ending the accumulation releases the camera and empties the list, which lets the next
        // case begin.
        EXPECT_EQ(spSorter->GetCamera(), nullptr);
        EXPECT_EQ(spSorter->GetListSize(), 0u);
    }
    // The arrays keep the largest frame's size.
    EXPECT_EQ(spSorter->GetArrayCapacity(), 10u);
    // The item count still shows the four shapes of the last case although the list is already
    // empty.
    EXPECT_EQ(spSorter->GetItemCount(), 4u);

    // Without a camera nothing is drawn and the items stay; an empty list only clears the camera.
    NiTriShapePtr spLeft = fn_spShape(1);
    // The camera was released by the last EndAccumulation, so this shape is collected outside any
    // frame.
    spSorter->CollectObject(spLeft);
    kFrame.m_spRenderer->m_kCalls.clear();
    spSorter->EndAccumulation();
    EXPECT_TRUE(kFrame.m_spRenderer->m_kCalls.empty());
    EXPECT_EQ(spSorter->GetListSize(), 1u);
    NiPointer<NiBackToFrontAccumulator> spEmpty = new NiBackToFrontAccumulator;
    ASSERT_TRUE(spEmpty->BeginAccumulation(kFrame.m_spCamera));
    spEmpty->EndAccumulation();
    EXPECT_EQ(spEmpty->GetCamera(), nullptr);
    // Starting again succeeds only because ending the empty frame released the camera.
    EXPECT_TRUE(spEmpty->BeginAccumulation(kFrame.m_spCamera));
}

TEST_F(SceneTest, AlphaSorterKeepsOnlyBlendedGeometry)
{
    // With the closest-point flag the sort depth is the centre's depth less the radius: 20 - 15 =
    // 5 against 10 - 1 = 9, so the second sphere is drawn first. By centres, 20 is farther than 10
    // and the order turns round. A no-sorter shape is drawn at once when the hint is observed, so
    // the one at 10 comes before the one at 20.
    struct Case
    {
        const char *m_pcWhat;
        bool m_bClosestPoint;
        bool m_bObserveHint;
        std::vector<std::array<f32x, 2>> m_kSpheres; // depth, radius
        std::vector<bool> m_kBlended;
        std::vector<bool> m_kNoSorter;
        std::vector<ui32x> m_kOrder; // all draws, in order
    } akCases[] = {
        {"opaque is drawn at once", false, true, {{5, 1}, {9, 1}}, {false, true}, {false, false}, {0, 1}},
        {"10 and 20: 20 first", false, true, {{10, 1}, {20, 1}}, {true, true}, {false, false}, {1, 0}},
        {"closest point: radius 15 at 20 after radius 1 at 10", true, true, {{20, 15}, {10, 1}}, {true, true}, {false, false}, {1, 0}},
        {"centres without the flag", false, true, {{20, 15}, {10, 1}}, {true, true}, {false, false}, {0, 1}},
        {"no-sorter honoured", false, true, {{10, 1}, {20, 1}}, {true, true}, {true, false}, {0, 1}},
        {"no-sorter ignored", false, false, {{10, 1}, {20, 1}}, {true, true}, {true, false}, {1, 0}},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        Frame kFrame;
        NiAlphaAccumulatorPtr spSorter = new NiAlphaAccumulator;
        spSorter->SetSortByClosestPoint(rk.m_bClosestPoint);
        spSorter->SetObserveNoSortHint(rk.m_bObserveHint);
        std::vector<NiTriShapePtr> kShapes;
        ASSERT_TRUE(spSorter->BeginAccumulation(kFrame.m_spCamera));
        // AddToVisibleSet is given only the camera, so the sorter has to be set on that camera's
        // renderer before any shape is added.
        kFrame.m_spRenderer->SetSorter(spSorter);
        for (size_t u = 0; u < rk.m_kSpheres.size(); u++)
        {
            kShapes.push_back(fn_spShape(rk.m_kSpheres[u][0], rk.m_kSpheres[u][1], rk.m_kBlended[u], rk.m_kNoSorter[u]));
            // Takes the culling path instead of calling CollectObject, so the log also holds the
            // shapes that are drawn at once and not kept for sorting.
            kShapes.back()->AddToVisibleSet(kFrame.m_spCamera);
        }
        spSorter->EndAccumulation();
        std::vector<const void *> kExpected;
        for (ui32x ui : rk.m_kOrder)
            kExpected.push_back(kShapes[ui]);
        EXPECT_EQ(fn_kDrawn(*kFrame.m_spRenderer), kExpected);
        kFrame.m_spRenderer->SetSorter(nullptr);
    }

    // Clones copy both flags; a geometry without an alpha property is refused.
    NiAlphaAccumulatorPtr spSorter = new NiAlphaAccumulator;
    EXPECT_TRUE(spSorter->GetObserveNoSortHint());
    EXPECT_FALSE(spSorter->GetSortByClosestPoint());
    // Both flags are turned away from the defaults just checked; otherwise a clone that copied
    // nothing would pass.
    spSorter->SetSortByClosestPoint(true);
    spSorter->SetObserveNoSortHint(false);
    NiPointer<NiObject> spClone = spSorter->Clone();
    NiAlphaAccumulator *pkClone = NiDynamicCast<NiAlphaAccumulator>(spClone);
    ASSERT_TRUE(pkClone);
    EXPECT_TRUE(pkClone->GetSortByClosestPoint());
    EXPECT_FALSE(pkClone->GetObserveNoSortHint());
    NiTriShapePtr spBare = new NiTriShape(MakeQuadData());
    EXPECT_FALSE(spSorter->CollectObject(spBare));
}

TEST_F(SceneTest, ClickDrawsOpaqueWhileCullingThenBlendedFarToNearThenOverlays)
{
    NiPointer<StateRecordingRenderer> spRenderer = new StateRecordingRenderer;
    NiAlphaAccumulatorPtr spSorter = new NiAlphaAccumulator;
    spRenderer->SetSorter(spSorter);
    NiCameraPtr spCamera = new NiCamera;
    spCamera->SetRenderer(spRenderer);
    spCamera->SetViewVolume(NiFrustum(-1, 1, 1, -1, 1, 100));
    spCamera->Update(0.0f);

    // World: opaque at 5, blended at 10, 30 and 20, opaque at 15; the camera looks along +x.
    NiNodePtr spWorld = new NiNode;
    // Two properties serve all five shapes, so blended and opaque shapes differ only in which one
    // they share.
    NiAlphaProperty *pkOpaque = new NiAlphaProperty;
    NiAlphaProperty *pkBlend = new NiAlphaProperty;
    pkBlend->SetAlphaBlending(true);
    struct Item
    {
        f32x m_fDepth;
        bool m_bBlended;
    } akItems[] = {{5, false}, {10, true}, {30, true}, {20, true}, {15, false}};
    std::vector<NiTriShape *> kShapes;
    for (const Item &rk : akItems)
    {
        // The depth is in the vertices here, so the world spheres come from the update below and
        // are not placed by hand.
        NiTriShape *pkShape = new NiTriShape(MakeQuadData(NiPoint3(rk.m_fDepth, 0, 0)));
        pkShape->AttachProperty(rk.m_bBlended ? pkBlend : pkOpaque);
        spWorld->AttachChild(pkShape);
        kShapes.push_back(pkShape);
    }
    NiPointer<TestPreDrawController> spController = new TestPreDrawController(spRenderer);
    // Both controllers sit on the blended shape at depth 30, so their calls must come right before
    // that shape's draw and not during culling.
    spController->SetTarget(kShapes[2]);
    NiPointer<TestPreDrawController> spController2 = new TestPreDrawController(spRenderer);
    spController2->SetTarget(kShapes[2]);
    // The world has to be updated and its properties and effects refreshed before the click, since
    // drawing relies on the spheres and states these calls pass down.
    spWorld->Update(0.0f);
    spWorld->RefreshProperties();
    spWorld->RefreshEffects();
    spCamera->SetScene(spWorld);
    NiScreenPolygonPtr spPolygon = new NiScreenPolygon;
    spCamera->AddScreenPolygon(spPolygon);

    spCamera->Click();
    // Shapes 0 and 4, the opaque ones, come in child order during culling. Then 2, 3 and 1 follow
    // at depths 30, 20 and 10, and the screen polygon comes last. The controller attached second
    // is called first.
    std::vector<RecordingRenderer::Call> kExpected = {
        {"SetCameraData", nullptr},          {"BeginFrame", nullptr},          {"RenderShape", kShapes[0]},
        {"RenderShape", kShapes[4]},         {"BeforeDisplay", spController2}, {"BeforeDisplay", spController},
        {"RenderShape", kShapes[2]},         {"RenderShape", kShapes[3]},      {"RenderShape", kShapes[1]},
        {"RenderScreenPolygon", spPolygon},  {"EndFrame", nullptr},
    };
    // A wrong count stops the test here, before the loop could index past the end of the log.
    ASSERT_EQ(spRenderer->m_kCalls.size(), kExpected.size());
    for (size_t u = 0; u < kExpected.size(); u++)
    {
        EXPECT_EQ(spRenderer->m_kCalls[u].m_kName, kExpected[u].m_kName) << u;
        // A null object in the expected list means that only the call's name is checked.
        if (kExpected[u].m_pvObject)
        {
            EXPECT_EQ(spRenderer->m_kCalls[u].m_pvObject, kExpected[u].m_pvObject) << u;
        }
    }
    // Each draw saw its own states and the planes it still had to clip against.
    ASSERT_EQ(spRenderer->m_kDraws.size(), 5u);
    for (const StateRecordingRenderer::Draw &rk : spRenderer->m_kDraws)
    {
        EXPECT_EQ(rk.m_pkProperties, rk.m_pkShape->GetPropertyState());
        EXPECT_EQ(rk.m_pkEffects, rk.m_pkShape->GetEffectState());
        EXPECT_EQ(rk.m_uiPlanes, rk.m_pkShape->GetActivePlaneMask());
    }
    // The sorter stays set on the renderer after the frame but has let go of the camera, so
    // another frame can start with it.
    EXPECT_EQ(spRenderer->GetSorter(), spSorter);
    EXPECT_EQ(spSorter->GetCamera(), nullptr);
}
