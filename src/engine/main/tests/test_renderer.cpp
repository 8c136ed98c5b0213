// Renderer base and accumulator protocol, checked on the recording renderer's call log.
#include "RecordingRenderer.h"
#include "TestNif.h"
#include "engine/main/NiPalette.h"
#include <gtest/gtest.h>

namespace
{
// The smallest accumulator that can be created. It takes everything and stores nothing, so the
// tests below exercise the camera and start/end handling of the base class.
class CollectAll : public NiAccumulator
{
public:
    bool CollectObject(NiGeometry *) override { return true; }
};

// Distinct addresses standing for objects the renderer is handed.
template <class T>
T *FakeObject(uintptr_t _uiTag)
{
    // Tag 1 becomes address 16 and tag 2 address 32, so different non-zero tags never meet. The
    // result may be passed on and compared, but never followed; tag 0 would be null.
    return reinterpret_cast<T *>(_uiTag * 16);
}
} // namespace

// The renderer makes itself current when constructed and withdraws at the end of the inner scope.
TEST(Renderer, ConstructionMakesCurrentAndDestructionClearsIt)
{
    // Requires that no earlier test left a renderer alive.
    EXPECT_EQ(NiRenderer::GetRenderer(), nullptr);
    {
        RecordingRenderer kRenderer;
        // Holds a reference for the whole life of this stack object, so references taken and
        // dropped below cannot bring the count to zero.
        kRenderer.AddReference();
        EXPECT_EQ(NiRenderer::GetRenderer(), &kRenderer);
        EXPECT_TRUE(NiIsKindOf<NiRenderer>(&kRenderer));
        EXPECT_FLOAT_EQ(kRenderer.GetScaleFactor(), 1.0f);
        EXPECT_FALSE(kRenderer.GetInBatch());
        EXPECT_EQ(NiRenderer::FallbackCodeFor(5), ui32x(NiRenderer::FALLBACK_NO_IMAGE));
    }
    EXPECT_EQ(NiRenderer::GetRenderer(), nullptr);
}

// Maps x to x/width and y to 1 - y/height, so the top window row gives 1 and the bottom gives 0.
// The point (400, 300) in 800 by 600 becomes (0.5, 0.5).
TEST(Renderer, WindowPointsMapToUnitCoordinates)
{
    NiRendererPtr spRenderer = new RecordingRenderer;
    RecordingRenderer &rkRenderer = static_cast<RecordingRenderer &>(*spRenderer);
    struct Case
    {
        ui32x m_uiWidth, m_uiHeight;
        i32x m_iX, m_iY;
        bool m_bResult;
        f32x m_fX, m_fY;
    } akCases[] = {
        {800, 600, 0, 0, true, 0.0f, 1.0f},
        {800, 600, 400, 300, true, 0.5f, 0.5f},
        {800, 600, 800, 600, true, 1.0f, 0.0f},
        {0, 600, 10, 10, false, -1.0f, -1.0f},
        {800, 0, 10, 10, false, -1.0f, -1.0f},
    };
    for (const Case &rkCase : akCases)
    {
        rkRenderer.SetBackBufferSize(rkCase.m_uiWidth, rkCase.m_uiHeight);
        // Starting from -1 shows that a zero width or height leaves the outputs untouched.
        f32x fX = -1.0f, fY = -1.0f;
        EXPECT_EQ(rkRenderer.WindowToBufferPoint(rkCase.m_iX, rkCase.m_iY, fX, fY), rkCase.m_bResult);
        EXPECT_FLOAT_EQ(fX, rkCase.m_fX);
        EXPECT_FLOAT_EQ(fY, rkCase.m_fY);
    }
}

TEST(Renderer, ReleaseHooksReachTheCurrentRendererOnly)
{
    using Hook = void (*)(uintptr_t);
    struct Case
    {
        // The name under which the recording renderer logs the forwarded call.
        const char *m_pcPurge;
        // The lambdas capture nothing and so convert to plain function pointers; each turns the
        // tag into the pointer type its hook takes.
        Hook m_pfnHook;
    } akCases[] = {
        {"PurgeGeometryData", [](uintptr_t _uiTag) { NiRenderer::RemoveGeometryData(FakeObject<NiGeometryData>(_uiTag)); }},
        {"PurgeMaterial", [](uintptr_t _uiTag) { NiRenderer::RemoveMaterial(FakeObject<NiMaterialProperty>(_uiTag)); }},
        {"PurgeEffect", [](uintptr_t _uiTag) { NiRenderer::RemoveEffect(FakeObject<NiDynamicEffect>(_uiTag)); }},
        {"PurgeScreenTextureRendererData", [](uintptr_t _uiTag) { NiRenderer::RemoveScreenTextureRendererData(FakeObject<NiScreenTexture>(_uiTag)); }},
        {"PurgeSkinPartitionRendererData", [](uintptr_t _uiTag) { NiRenderer::RemoveSkinPartitionRendererData(FakeObject<NiSkinPartition>(_uiTag)); }},
        {"PurgeSkinInstance", [](uintptr_t _uiTag) { NiRenderer::RemoveSkinInstance(FakeObject<NiSkinInstance>(_uiTag)); }},
        {"PurgeScreenPolygonRendererData", [](uintptr_t _uiTag) { NiRenderer::RemoveScreenPolygonRendererData(FakeObject<NiScreenPolygon>(_uiTag)); }},
    };
    // Without a renderer the hooks do nothing (and do not crash).
    for (const Case &rkCase : akCases)
        rkCase.m_pfnHook(1);

    NiRendererPtr spRenderer = new RecordingRenderer;
    RecordingRenderer &rkRenderer = static_cast<RecordingRenderer &>(*spRenderer);
    std::vector<RecordingRenderer::Call> kExpected;
    // Tag 1 was used before a renderer existed; from 2 on, each call gets its own address.
    uintptr_t uiTag = 2;
    for (const Case &rkCase : akCases)
    {
        rkCase.m_pfnHook(uiTag);
        kExpected.push_back({rkCase.m_pcPurge, FakeObject<void>(uiTag)});
        uiTag++;
    }
    // Comparing the whole log checks names, addresses and order, and rules out extra calls.
    EXPECT_EQ(rkRenderer.m_kCalls, kExpected);
}

TEST(Renderer, SorterIsHeldByReference)
{
    NiRendererPtr spRenderer = new RecordingRenderer;
    NiPointer<CollectAll> spSorter = new CollectAll;
    spRenderer->SetSorter(spSorter);
    EXPECT_EQ(spRenderer->GetSorter(), spSorter.GetRaw());
    // One reference is the test's own, the other the renderer's; clearing the sorter gives the
    // second one back.
    EXPECT_EQ(spSorter->GetRefCount(), 2u);
    spRenderer->SetSorter(nullptr);
    EXPECT_EQ(spSorter->GetRefCount(), 1u);
}

TEST(Accumulator, FrameProtocol)
{
    NiPointer<CollectAll> spSorter = new CollectAll;
    // The cameras are made-up addresses, so starting and ending may store the pointer but must not
    // look behind it.
    const NiCamera *pkFirst = FakeObject<const NiCamera>(1), *pkSecond = FakeObject<const NiCamera>(2);
    // Ending an idle accumulator leaves it idle.
    spSorter->EndAccumulation();
    EXPECT_EQ(spSorter->GetCamera(), nullptr);
    EXPECT_TRUE(spSorter->BeginAccumulation(pkFirst));
    // A second start before the end is refused and keeps the first camera.
    EXPECT_FALSE(spSorter->BeginAccumulation(pkSecond));
    EXPECT_EQ(spSorter->GetCamera(), pkFirst);
    spSorter->EndAccumulation();
    EXPECT_EQ(spSorter->GetCamera(), nullptr);
    // The same camera that was refused above is accepted once the first frame has ended.
    EXPECT_TRUE(spSorter->BeginAccumulation(pkSecond));
    EXPECT_EQ(spSorter->GetCamera(), pkSecond);
    // Accumulators are shared by cloning.
    NiObjectPtr spClone = spSorter->Clone();
    EXPECT_EQ(spClone.GetRaw(), spSorter.GetRaw());
}

TEST(Renderer, PalettesAndBltSourcesCallTheirRendererOperations)
{
    // Must exist before the palettes, as they report to the current renderer while being
    // constructed.
    NiRendererPtr spRenderer = new RecordingRenderer;
    RecordingRenderer &rkRenderer = static_cast<RecordingRenderer &>(*spRenderer);
    NiPalette::PaletteEntry akEntries[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    NiPalettePtr spPalette = new NiPalette(true, 2, akEntries);
    NiPalettePtr spCopy = new NiPalette(*spPalette);
    // Two palettes but one logged call: the copy constructor does not call the renderer.
    ASSERT_EQ(rkRenderer.m_kCalls.size(), 1u);
    EXPECT_EQ(rkRenderer.m_kCalls[0], (RecordingRenderer::Call{"CreatePaletteRendererData", spPalette.GetRaw()}));
}
