// Screen geometry and the screen-space camera: elements into one triangle list, the element
// pool, the pixel frustum and its frame, the stream forms; the renderer-drawn cursor.
#include "TestGeometry.h"
#include "TestTextures.h"
#include "engine/main/NiCursor.h"
#include "engine/main/NiScreenGeometry.h"
#include "engine/main/NiScreenSpaceCamera.h"
#include <thread>

namespace
{
// Builds a zigzag of points whose x counts up from _fX and whose y alternates between 0 and 1:
// fn_pkPolygon(3, 10.0f) gives (10, 0), (11, 1), (12, 0). The array comes from new[] and goes
// straight into Insert; no caller here deletes it.
NiPoint2 *fn_pkPolygon(ui16x _usVertices, f32x _fX = 0.0f)
{
    NiPoint2 *pk = new NiPoint2[_usVertices];
    for (ui16x us = 0; us < _usVertices; us++)
        pk[us] = NiPoint2(_fX + f32x(us), f32x(us % 2));
    return pk;
}

// Copies just the used front of the triangle list, three indices per triangle, because the list
// may have more room than the current triangles fill. Two triangles give six indices.
std::vector<ui16x> fn_kTriangles(const NiScreenGeometryData *_pkData)
{
    return std::vector<ui16x>(_pkData->GetTriList(), _pkData->GetTriList() + 3u * _pkData->GetTriangleCount());
}
} // namespace

TEST_F(SceneTest, ScreenElementsRebuildIntoOneFanPerElement)
{
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    struct Case
    {
        const char *m_pcWhat;
        std::vector<ui16x> m_kElements;
        ui16x m_usVertices;
        // The expected indices fan out from each element's first vertex and are offset by the
        // vertices of the elements before it. With {4, 3} the rectangle gives 0, 1, 2 and 0, 2, 3,
        // and the triangle starts at vertex 4.
        std::vector<ui16x> m_kTriangles;
    } akCases[] = {
        {"one rectangle", {4}, 4, {0, 1, 2, 0, 2, 3}},
        {"a rectangle and a triangle", {4, 3}, 7, {0, 1, 2, 0, 2, 3, 4, 5, 6}},
        // Each element counts its own vertices minus 2, never below 0.
        {"a single point before a rectangle", {1, 4}, 5, {1, 2, 3, 1, 3, 4}},
        {"two segments and a triangle", {2, 2, 3}, 7, {4, 5, 6}},
        {"an element without vertices", {0, 3}, 3, {0, 1, 2}},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NiScreenGeometryDataPtr spData = new NiScreenGeometryData;
        spData->SetPixelAccurate(true);
        // An element with a count of 0 passes no vertex array at all, so the rebuild has to step
        // over a null pointer as well as an empty count.
        for (ui16x us : rk.m_kElements)
            spData->Insert(us, us ? fn_pkPolygon(us) : nullptr, nullptr, nullptr, 0);
        ASSERT_TRUE(spData->RebuildFromElements());
        EXPECT_EQ(spData->GetActiveVertexCount(), rk.m_usVertices);
        EXPECT_EQ(fn_kTriangles(spData), rk.m_kTriangles);
        // The list length is a capacity, so it may exceed the indices in use. Points and segments
        // are where that could show, since they add vertices but no triangles.
        EXPECT_LE(3u * spData->GetTriangleCount(), spData->GetTriListLength());
        // A rebuild has to mark every bit of the mask, as positions, indices and the optional
        // arrays may all have changed. Bits outside the mask are left unchecked.
        EXPECT_EQ(spData->GetDirtyFlags() & NiGeometryData::DIRTY_MASK, NiGeometryData::DIRTY_MASK);
    }
}

TEST_F(SceneTest, ScreenElementsScaleColourAndTextureAsAWhole)
{
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    // The data object is never handed this renderer, yet the rebuild scales by its back buffer, so
    // the size has to be set before RebuildFromElements runs.
    spRenderer->SetBackBufferSize(1024, 768);
    NiScreenGeometryDataPtr spData = new NiScreenGeometryData;
    spData->Insert(0.5f, 0.5f, 0.25f, 0.25f, NewArray<NiColorA>({NiColorA(1, 0, 0, 1), NiColorA(0, 1, 0, 1), NiColorA(0, 0, 1, 1),
                                                               NiColorA(1, 1, 1, 1)}),
                   nullptr, 0);
    // Texture coordinates lie set after set, not vertex after vertex. With three vertices and two
    // sets, the first three points belong to set 0 and the last three to set 1, so set 1 of the
    // third vertex is (7, 7).
    spData->Insert(3, fn_pkPolygon(3), nullptr, NewArray<NiPoint2>({{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 6}, {7, 7}}), 2);
    ASSERT_TRUE(spData->RebuildFromElements());
    const NiPoint3 *pkVertex = spData->GetVertices();
    // Coordinates are fractions of the back buffer here. The first corner is 0.5 * 1024 = 512 and
    // 0.5 * 768 = 384; the opposite one is 0.75 * 1024 = 768 and 0.75 * 768 = 576. Vertex 5 is the
    // polygon's point (1, 1), hence the full size.
    EXPECT_EQ(pkVertex[0], NiPoint3(512, 384, 0));
    EXPECT_EQ(pkVertex[2], NiPoint3(768, 576, 0));
    EXPECT_EQ(pkVertex[5], NiPoint3(1024, 768, 0));
    ASSERT_TRUE(spData->GetColors());
    EXPECT_EQ(spData->GetColors()[1], NiColorA(0, 1, 0, 1));
    // One element with colours is enough to create a colour array for the whole object. Vertex 4
    // is the first vertex of the polygon, which brought none, so its entry must be filled.
    EXPECT_EQ(spData->GetColors()[4], NiColorA(0, 0, 0, 0)) << "an element without colours gives zeros";
    ASSERT_EQ(spData->GetTextureSets(), 2);
    EXPECT_EQ(spData->GetTextureSet(0)[0], NiPoint2()) << "an element without coordinates gives zeros";
    EXPECT_EQ(spData->GetTextureSet(0)[5], NiPoint2(1, 0));
    EXPECT_EQ(spData->GetTextureSet(1)[6], NiPoint2(7, 7));

    // Removing all and rebuilding: nothing active, the arrays stay.
    NiPoint3 *pkBefore = spData->GetVertices();
    spData->RemoveAll();
    EXPECT_EQ(spData->GetElementSlots(), 0u);
    EXPECT_TRUE(spData->RebuildFromElements());
    EXPECT_EQ(spData->GetActiveVertexCount(), 0);
    EXPECT_EQ(spData->GetVertices(), pkBefore);
    // The vertex count is the capacity left from the first rebuild, 4 + 3 = 7, while the active
    // count is what the present elements use. Code that draws or walks the vertices has to keep
    // the two apart.
    EXPECT_EQ(spData->GetVertexCount(), 7);

    // Fewer vertices than the capacity reuse the arrays; colours go when no element has any.
    spData->Insert(3, fn_pkPolygon(3, 10.0f), nullptr, nullptr, 0);
    ASSERT_TRUE(spData->RebuildFromElements());
    EXPECT_EQ(spData->GetVertices(), pkBefore);
    EXPECT_EQ(spData->GetVertexCount(), 7);
    EXPECT_EQ(spData->GetActiveVertexCount(), 3);
    EXPECT_EQ(spData->GetColors(), nullptr);
    EXPECT_EQ(spData->GetTextureSets(), 0);
}

TEST_F(SceneTest, ScreenGeometryRefusesMoreVerticesThanOneDataObjectHolds)
{
    NiScreenGeometryDataPtr spData = new NiScreenGeometryData;
    spData->SetPixelAccurate(true);
    spData->Insert(3, fn_pkPolygon(3), nullptr, nullptr, 0);
    ASSERT_TRUE(spData->RebuildFromElements());
    // Each polygon fits a 16-bit count by itself, but 3 + 40000 + 30000 = 70003 does not fit below
    // 65536. The rebuild must notice this in the sum, before a narrowed count can wrap.
    spData->Insert(40000, fn_pkPolygon(40000), nullptr, nullptr, 0);
    spData->Insert(30000, fn_pkPolygon(30000), nullptr, nullptr, 0);
    EXPECT_FALSE(spData->RebuildFromElements());
    // A refused rebuild leaves the result of the last good one in place: three vertices and one
    // triangle, although the element list already holds the two large polygons.
    EXPECT_EQ(spData->GetVertexCount(), 3);
    EXPECT_EQ(spData->GetActiveVertexCount(), 3);
    EXPECT_EQ(spData->GetTriangleCount(), 1);
}

TEST_F(SceneTest, ElementPoolGrowsByDoublingBlocksAndIsShared)
{
    // The pool is shared by all data objects, so the exact block counts below hold only if no
    // block is allocated when the test starts.
    ASSERT_EQ(NiScreenElementPool::GetAllocatedCount(), 0u);
    NiScreenGeometryDataPtr spData = new NiScreenGeometryData;
    for (ui32x ui = 0; ui < 9; ui++)
        spData->Insert(f32x(ui), 0, 1, 1, nullptr, nullptr, 0);
    // The first block has 8 elements, so the ninth Insert needs a second block of twice that size.
    // That makes 24 elements, of which 9 are taken and 15 free, and the next block would have 32.
    EXPECT_EQ(NiScreenElementPool::GetBlockCount(), 2u);
    EXPECT_EQ(NiScreenElementPool::GetAllocatedCount(), 8u + 16u);
    EXPECT_EQ(NiScreenElementPool::GetNextBlockSize(), 32u);
    EXPECT_EQ(NiScreenElementPool::GetFreeCount(), 24u - 9u);
    spData->RemoveAll();
    EXPECT_EQ(NiScreenElementPool::GetFreeCount(), 24u);

    // Another thread (the background loader) takes and gives back elements at the same time.
    auto fnChurn = [] {
        for (ui32x uiRound = 0; uiRound < 50; uiRound++)
        {
            // The data object goes away at the end of each round and gives its 20 elements back
            // without a RemoveAll call, so this also covers release by destruction.
            NiScreenGeometryDataPtr spOwn = new NiScreenGeometryData;
            for (ui32x ui = 0; ui < 20; ui++)
                spOwn->Insert(0, 0, 1, 1, nullptr, nullptr, 0);
        }
    };
    std::thread kOther(fnChurn);
    fnChurn();
    // The counts are read only after the join; before it the other thread could still be holding
    // elements.
    kOther.join();
    // The total is compared, not a fixed number, because growth depends on timing. If both threads
    // hold 20 elements at once, 40 are needed and the 24 present do not suffice; if they happen to
    // take turns, no new block appears.
    EXPECT_EQ(NiScreenElementPool::GetFreeCount(), NiScreenElementPool::GetAllocatedCount());
}

TEST_F(SceneTest, ScreenSpaceCameraMatchesTheBackBufferAndLooksDownTheScreen)
{
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    NiScreenSpaceCameraPtr spCamera = new NiScreenSpaceCamera;
    NiNode *pkRoot = spCamera->GetSceneRoot();
    ASSERT_TRUE(pkRoot);
    NiZBufferProperty *pkZ = static_cast<NiZBufferProperty *>(pkRoot->GetProperty(NiProperty::ZBUFFER));
    ASSERT_TRUE(pkZ);
    EXPECT_FALSE(pkZ->GetZBufferTest());
    EXPECT_FALSE(pkZ->GetZBufferWrite());
    EXPECT_EQ(pkZ->GetTestFunction(), 3);
    EXPECT_EQ(pkRoot->GetTranslate(), NiPoint3(0, 0, 1));
    EXPECT_TRUE(spCamera->GetViewVolume().m_bOrtho);
    EXPECT_TRUE(NiIsKindOf<NiBackToFrontAccumulator>(spCamera->GetSorter()));
    EXPECT_EQ(spCamera->GetWorldRightVector(), NiPoint3(1, 0, 0));
    // Up is negative y and the view runs along positive z. So y grows down the screen, as pixel
    // rows do, and a larger z lies farther away.
    EXPECT_EQ(spCamera->GetWorldUpVector(), NiPoint3(0, -1, 0));
    EXPECT_EQ(spCamera->GetWorldDirection(), NiPoint3(0, 0, 1));

    spCamera->SetRenderer(spRenderer);
    // The size comes from the renderer, so SetRenderer has to run first. Until this call the root
    // stays at (0, 0, 1), as checked above.
    spCamera->SetFrustumToBackBuffer();
    const NiFrustum &rkF = spCamera->GetViewVolume();
    // The frustum is exactly 800 by 600 units, one per pixel, with both axes shifted by half a
    // pixel: 800.5 - 0.5 = 800 and 599.5 - (-0.5) = 600.
    EXPECT_EQ(rkF.m_fLeft, 0.5f);
    EXPECT_EQ(rkF.m_fRight, 800.5f);
    EXPECT_EQ(rkF.m_fTop, 599.5f);
    EXPECT_EQ(rkF.m_fBottom, -0.5f);
    EXPECT_EQ(rkF.m_fNear, 1.0f);
    EXPECT_EQ(rkF.m_fFar, 10000.0f);
    EXPECT_TRUE(rkF.m_bOrtho);
    // Moving the root by minus the height puts pixel row 0 at the top. Row 0 lands at y = -600,
    // which is 600 along the up vector and next to the top edge; row 600 lands at 0, next to the
    // bottom edge.
    EXPECT_EQ(pkRoot->GetTranslate(), NiPoint3(0, -600, 1));
}

TEST_F(SceneTest, ScreenSpaceCameraDrawsThroughItsOwnSorterAndGivesTheHeldOneBack)
{
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    // This sorter stands for one already in use when the screen camera draws. Click puts the
    // camera's own sorter to work for its frame, and the renderer must hold this one again
    // afterwards.
    NiPointer<TestLoggingAccumulator> spHeld = new TestLoggingAccumulator(spRenderer);
    spRenderer->SetSorter(spHeld);
    NiScreenSpaceCameraPtr spCamera = new NiScreenSpaceCamera;
    spCamera->SetRenderer(spRenderer);
    spCamera->SetFrustumToBackBuffer();
    spCamera->Update(0.0f);

    // The empty scene: no drawing, the held sorter back afterwards.
    spCamera->GetSceneRoot()->Update(0.0f);
    spCamera->Click();
    std::vector<std::string> kNames;
    for (const RecordingRenderer::Call &rk : spRenderer->m_kCalls)
        kNames.push_back(rk.m_kName);
    EXPECT_EQ(kNames, (std::vector<std::string>{"SetCameraData", "BeginFrame", "EndFrame"}));
    EXPECT_EQ(spRenderer->GetSorter(), spHeld.GetRaw());
    EXPECT_EQ(spCamera->GetSorter()->GetCamera(), nullptr) << "the frame is closed";

    // Two quads at depths 0.2 and 0.7 under the root: drawn far to near by the camera's sorter.
    NiScreenGeometryPtr akQuads[2];
    for (ui32x ui = 0; ui < 2; ui++)
    {
        NiScreenGeometryData *pkData = new NiScreenGeometryData;
        pkData->SetPixelAccurate(true);
        pkData->Insert(100, 100, 32, 32, nullptr, nullptr, 0);
        // The rebuild turns the inserted rectangle into vertices and triangles; without it the
        // shape would have elements but no geometry to draw.
        pkData->RebuildFromElements();
        akQuads[ui] = new NiScreenGeometry(pkData);
        akQuads[ui]->SetTranslate(NiPoint3(0, 0, ui ? 0.7f : 0.2f));
        spCamera->GetSceneRoot()->AttachChild(akQuads[ui]);
    }
    // The scene changed after its first update, so it is updated again before drawing. The sort by
    // depth relies on the quads' translations having reached their world positions.
    spCamera->GetSceneRoot()->Update(0.0f);
    spCamera->GetSceneRoot()->RefreshProperties();
    spRenderer->m_kCalls.clear();
    spCamera->Click();
    // Unlike the empty scene, this one sends the camera data a second time, inside the frame and
    // before the shapes. The quad at 0.7 comes before the one at 0.2, the reverse of the order in
    // which they were attached.
    std::vector<RecordingRenderer::Call> kExpected = {{"SetCameraData", nullptr}, {"BeginFrame", nullptr}, {"SetCameraData", nullptr},
                                                     {"RenderShape", akQuads[1]}, {"RenderShape", akQuads[0]}, {"EndFrame", nullptr}};
    ASSERT_EQ(spRenderer->m_kCalls.size(), kExpected.size());
    for (size_t u = 0; u < kExpected.size(); u++)
    {
        EXPECT_EQ(spRenderer->m_kCalls[u].m_kName, kExpected[u].m_kName) << u;
        // A null object in the expected list means that only the call's name matters, so the
        // camera and frame entries are not compared by object.
        if (kExpected[u].m_pvObject)
        {
            EXPECT_EQ(spRenderer->m_kCalls[u].m_pvObject, kExpected[u].m_pvObject) << u;
        }
    }
    EXPECT_EQ(spRenderer->GetSorter(), spHeld.GetRaw());

    // A clone has a scene of its own; detaching takes an object out of the root.
    NiScreenSpaceCameraPtr spClone = NiDynamicCast<NiScreenSpaceCamera>(spCamera->Clone());
    ASSERT_TRUE(spClone);
    EXPECT_NE(spClone->GetSceneRoot(), spCamera->GetSceneRoot());
    EXPECT_EQ(spClone->GetSceneRoot()->GetChildCount(), 2u);
    // Detaching from the original must clear the quad's parent as well as the root's child entry,
    // otherwise the quad would still point to a node that no longer lists it.
    spCamera->DetachScreenObject(akQuads[0]);
    EXPECT_EQ(spCamera->GetSceneRoot()->GetChildCount(), 1u);
    EXPECT_EQ(akQuads[0]->GetParent(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Stream forms

TEST_F(SceneTest, ScreenGeometryRoundTripsWithItsElements)
{
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    NiScreenGeometryDataPtr spData = new NiScreenGeometryData;
    spData->SetFillEmptySlots(true);
    spData->Insert(1, 2, 3, 4, NewArray<NiColorA>({NiColorA(1, 0, 0, 1), NiColorA(0, 1, 0, 1), NiColorA(0, 0, 1, 1), NiColorA(1, 1, 1, 0)}),
                   NewArray<NiPoint2>({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}), 2);
    spData->Insert(3, fn_pkPolygon(3), nullptr, nullptr, 0);
    spData->Insert(5, fn_pkPolygon(5), nullptr, NewArray<NiPoint2>({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}), 1);
    ASSERT_TRUE(spData->RebuildFromElements());
    NiScreenGeometryPtr spGeometry = new NiScreenGeometry(spData);
    spGeometry->SetName("overlay");
    NiScreenSpaceCameraPtr spCamera = new NiScreenSpaceCamera;
    spCamera->GetSceneRoot()->AttachChild(spGeometry);
    // An empty slot in the middle is kept; one at the end is not written.
    NiScreenGeometryDataPtr spHoles = new NiScreenGeometryData;
    for (ui32x ui = 0; ui < 3; ui++)
        spHoles->Insert(2, fn_pkPolygon(2), nullptr, nullptr, 0);
    NiScreenElementPool::Release(nullptr);
    std::string kBytes = SaveBytes({spCamera, spHoles});
    NifDumpSeed("screen_geometry.nif", kBytes);
    // The loaded objects are used below through raw pointers taken from this stream, so it has to
    // stay alive until the last comparison.
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kBytes)) << kStream.GetLastErrorMessage();
    NiScreenSpaceCamera *pkCamera = NiDynamicCast<NiScreenSpaceCamera>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkCamera);
    EXPECT_TRUE(spCamera->IsEqual(pkCamera));
    EXPECT_TRUE(spHoles->IsEqual(kStream.GetRootObjectAt(1)));
    // Saving the loaded objects again must give the same bytes. This also catches a field that is
    // read but written back differently, which IsEqual might not compare.
    EXPECT_EQ(SaveBytes({pkCamera, kStream.GetRootObjectAt(1)}), kBytes);
    NiScreenGeometry *pkGeometry = NiDynamicCast<NiScreenGeometry>(pkCamera->GetSceneRoot()->GetAt(0));
    ASSERT_TRUE(pkGeometry && pkGeometry->GetScreenData());
    NiScreenGeometryData *pkData = pkGeometry->GetScreenData();
    EXPECT_EQ(pkData->GetElementCount(), 3u);
    // Element 0 has four vertices and two texture sets, so index 5 is 4 + 1, the second vertex of
    // set 1. The active count below is 4 + 3 + 5 = 12.
    EXPECT_EQ(pkData->GetElement(0)->m_pkTexture[5], NiPoint2(3, 3));
    EXPECT_EQ(pkData->GetActiveVertexCount(), 12);

    // Another colour makes them unequal.
    EXPECT_TRUE(spCamera->GetSceneRoot()->IsEqual(pkCamera->GetSceneRoot()));
    // Only the original's last colour changes, from alpha 0 to 0.5. The comparison just before
    // passed, so the inequality after it can come from nothing else.
    spData->GetElement(0)->m_pkColor[3].a = 0.5f;
    EXPECT_FALSE(spCamera->GetSceneRoot()->IsEqual(pkCamera->GetSceneRoot()));
}

namespace
{
// Screen geometry data of three points and one element, in the version's form; before
// 10.0.1.15 the triangle list follows the pixel byte with its own counts.
std::string fn_kScreenFile(ui32x _uiVersion, ui16x _usListVertices = 3, ui16x _usIndex = 2, ui32x _uiSlots = 2)
{
    return OneObjectFile(_uiVersion, "NiScreenGeometryData", [&](SceneBytes &_rk) {
        GeometryDataPart(_rk, RowOfPoints(3));
        bool bOld = _uiVersion < NifVersion(10, 0, 1, 15);
        if (!bOld)
        {
            _rk.U16(1).U32(3);
            if (_uiVersion >= NifVersion(10, 0, 1, 17))
                _rk.U8(1);
            _rk.U16(0).U16(1).U16(_usIndex).U16(0);
        }
        _rk.U8(1);
        if (bOld)
            _rk.U16(_usListVertices).U16(1).U16(3).U16(0).U16(1).U16(_usIndex);
        // The first slot has a vertex count of 0 and loads as a null element. The second has three
        // positions, no colours and one texture set. Just these two slots are written, whatever
        // count _uiSlots claims.
        _rk.U32(_uiSlots).U16(0);
        _rk.U16(3).U8(1).Floats({0, 0, 10, 0, 0, 10}).U8(0).U16(1).Floats({0, 0, 1, 0, 0, 1});
    });
}
} // namespace

TEST_F(SceneTest, ScreenGeometryFilesOfEveryFormLoadOrFail)
{
    struct Case
    {
        const char *m_pcWhat;
        std::string m_kBytes;
        // The rows that must fail each break one rule: a list made for 4 vertices when the data
        // has 3, an index of 3 where 0 to 2 are valid, and 100000 slots announced with bytes for
        // two.
        bool m_bLoads;
    } akCases[] = {
        {"10.2.0.0", fn_kScreenFile(NifVersion(10, 2, 0, 0)), true},
        {"10.0.1.15: the triangle-list part", fn_kScreenFile(NifVersion(10, 0, 1, 15)), true},
        {"10.0.1.14: the list after the pixel byte", fn_kScreenFile(NifVersion(10, 0, 1, 14)), true},
        {"an old list counting more vertices than the data", fn_kScreenFile(NifVersion(10, 0, 1, 14), 4), false},
        {"an old index beyond the vertices", fn_kScreenFile(NifVersion(10, 0, 1, 14), 3, 3), false},
        {"slots beyond the bytes", fn_kScreenFile(NifVersion(10, 2, 0, 0), 3, 2, 100000), false},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NiStream kStream;
        EXPECT_EQ(LoadBytes(kStream, rk.m_kBytes), rk.m_bLoads) << kStream.GetLastErrorMessage();
    }
    NifDumpSeed("screen_geometry_old_10_0_1_14.nif", fn_kScreenFile(NifVersion(10, 0, 1, 14)));
    NiScreenGeometryDataPtr spOld = LoadRoot<NiScreenGeometryData>(fn_kScreenFile(NifVersion(10, 0, 1, 14)));
    NiScreenGeometryDataPtr spNew = LoadRoot<NiScreenGeometryData>(fn_kScreenFile(NifVersion(10, 2, 0, 0)));
    ASSERT_TRUE(spOld && spNew);
    // Both files describe the same content, so where the triangle list stands in the file must
    // leave no trace in the loaded object.
    EXPECT_TRUE(spOld->IsEqual(spNew));
    EXPECT_EQ(spOld->GetElementSlots(), 2u);
    EXPECT_EQ(spOld->GetElement(0), nullptr);
    ASSERT_TRUE(spOld->GetElement(1));
    EXPECT_EQ(spOld->GetElement(1)->m_pkVertex[1], NiPoint2(10, 0));
    EXPECT_EQ(spOld->GetElement(1)->m_pkColor, nullptr);
    EXPECT_EQ(spOld->GetTriangleCount(), 1);
    EXPECT_EQ(spOld->GetTriList()[2], 2);
    EXPECT_TRUE(spOld->GetPixelAccurate());
}

// ---------------------------------------------------------------------------------------
// Cursor

namespace
{
// The order is left, right, top, bottom. The right and bottom values lie outside the allowed
// range, so the last valid position is (799, 599).
const NiCursor::Rect SCREEN = {0, 800, 0, 600};

// The cursor quad's corners in screen pixels (its model points moved by its translation).
std::vector<NiPoint3> fn_kQuad(NiCursor *_pkCursor)
{
    NiScreenGeometry *pkGeometry = _pkCursor->GetGeometry();
    std::vector<NiPoint3> kCorners;
    for (ui16x us = 0; us < 4; us++)
        kCorners.push_back(pkGeometry->GetLocalTransform() * pkGeometry->GetModelData()->GetVertices()[us]);
    return kCorners;
}
} // namespace

class CursorTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        m_spRenderer = new RecordingRenderer;
        // Without this the renderer would accept an image it cannot read, and the case of a
        // missing cursor file could not be told from a good one.
        m_spRenderer->SetRefuseUnreadableImages(true);
        m_kImage = TextureTestDir("cursor") + "arrow.nif";
        WriteNifImage(m_kImage, 32, 32);
    }
    void TearDown() override
    {
        // The renderer is dropped before the base class tears down. As a member it would otherwise
        // live until the fixture is destroyed, which comes after TearDown.
        m_spRenderer = nullptr;
        SceneTest::TearDown();
    }

    NiPointer<RecordingRenderer> m_spRenderer;
    std::string m_kImage;
};

TEST_F(CursorTest, AMissingImageGivesNoCursor)
{
    EXPECT_EQ(NiCursor::Create(m_spRenderer, SCREEN, 0, 0, 0, (TextureTestDir("cursor") + "missing.nif").c_str()), nullptr);
    NiCursorPtr spCursor = NiCursor::Create(m_spRenderer, SCREEN, 7, 0, 0, m_kImage.c_str());
    ASSERT_TRUE(spCursor);
    EXPECT_EQ(spCursor->GetImageWidth(), 32u);
    EXPECT_EQ(spCursor->GetImageHeight(), 32u);
    EXPECT_EQ(spCursor->GetFlags(), 7u);
    NiTexturingProperty *pkTexturing = static_cast<NiTexturingProperty *>(spCursor->GetGeometry()->GetProperty(NiProperty::TEXTURING));
    ASSERT_TRUE(pkTexturing);
    EXPECT_EQ(pkTexturing->GetBaseTexture(), spCursor->GetTexture());
    EXPECT_EQ(pkTexturing->GetBaseMap()->GetClampMode(), NiTexturingProperty::CLAMP_S_CLAMP_T);
    const NiTextureFormatPrefs &rkPrefs = spCursor->GetTexture()->GetFormatPreferences();
    EXPECT_EQ(rkPrefs.m_ePixelLayout, NiTextureFormatPrefs::TRUE_COLOR_32);
    EXPECT_EQ(rkPrefs.m_eMipMapped, NiTextureFormatPrefs::NO);
    EXPECT_EQ(rkPrefs.m_eAlphaFmt, NiTextureFormatPrefs::BINARY);
    NiAlphaProperty *pkAlpha = static_cast<NiAlphaProperty *>(spCursor->GetGeometry()->GetProperty(NiProperty::ALPHA));
    ASSERT_TRUE(pkAlpha);
    EXPECT_TRUE(pkAlpha->GetAlphaBlending());
    EXPECT_STREQ(spCursor->GetRTTI()->GetName(), "NiCursor");
    EXPECT_EQ(spCursor->GetRTTI()->GetBaseRTTI(), nullptr);
}

TEST_F(CursorTest, PositionStaysInsideTheRectangle)
{
    NiCursorPtr spCursor = NiCursor::Create(m_spRenderer, SCREEN, 0, 0, 0, m_kImage.c_str());
    ASSERT_TRUE(spCursor);
    // The steps share one cursor, so each starts where the one before left it and their order
    // matters. m_iA and m_iB are distances when m_bMove is set and a position otherwise.
    struct Step
    {
        const char *m_pcWhat;
        bool m_bMove;
        i32x m_iA, m_iB;
        bool m_bChanged;
        i32x m_iX, m_iY;
    } akSteps[] = {
        {"set inside", false, 3, 20, true, 3, 20},
        {"set x at the right edge keeps x", false, 800, 10, true, 3, 10},
        {"set the same place", false, 3, 10, false, 3, 10},
        {"set y below the rectangle", false, 5, 600, true, 5, 10},
        {"move left past the edge is refused", true, -6, 0, false, 5, 10},
        {"move left to the edge", true, -5, 0, true, 0, 10},
        {"move right and down", true, 799, 589, true, 799, 599},
        {"move past right and bottom", true, 1, 1, false, 799, 599},
        {"one axis refused, the other taken", true, 1, -599, true, 799, 0},
        {"a huge step does not wrap", true, 2147483647, 0, false, 799, 0},
    };
    for (const Step &rk : akSteps)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        // Each axis is judged alone and a refused one keeps its old value instead of being
        // clamped. From (799, 599), a move by (1, -599) would give x = 800, which is refused, but
        // y = 0 is taken, so the result is true.
        bool bChanged = rk.m_bMove ? spCursor->Move(rk.m_iA, rk.m_iB) : spCursor->SetPosition(0.0f, rk.m_iA, rk.m_iB);
        EXPECT_EQ(bChanged, rk.m_bChanged);
        EXPECT_EQ(spCursor->GetX(), rk.m_iX);
        EXPECT_EQ(spCursor->GetY(), rk.m_iY);
        EXPECT_EQ(spCursor->GetGeometry()->GetTranslate(), NiPoint3(f32x(rk.m_iX), f32x(rk.m_iY), 0.5f));
        EXPECT_EQ(fn_kQuad(spCursor)[0], NiPoint3(f32x(rk.m_iX), f32x(rk.m_iY), 0.5f));
    }
}

TEST_F(CursorTest, HotSpotCentresTheQuadAndTheCounterShowsIt)
{
    NiCursorPtr spCursor = NiCursor::Create(m_spRenderer, SCREEN, 0, 16, 16, m_kImage.c_str());
    ASSERT_TRUE(spCursor);
    spCursor->SetPosition(0.0f, 400, 300);
    std::vector<NiPoint3> kQuad = fn_kQuad(spCursor);
    // The quad is shifted back by the hot spot: 400 - 16 = 384 and 300 - 16 = 284. Corner 2 lies
    // one image size of 32 farther on, at (416, 316).
    EXPECT_EQ(kQuad[0], NiPoint3(384, 284, 0.5f));
    EXPECT_EQ(kQuad[2], NiPoint3(416, 316, 0.5f));
    const NiPoint2 *pkUV = spCursor->GetGeometry()->GetModelData()->GetTextureSet(0);
    ASSERT_TRUE(pkUV);
    EXPECT_EQ(pkUV[1], NiPoint2(0, 1));
    EXPECT_EQ(pkUV[3], NiPoint2(1, 0));

    NiNode *pkRoot = spCursor->GetCamera()->GetSceneRoot();
    auto fnDrawn = [&] {
        m_spRenderer->m_kCalls.clear();
        spCursor->Draw();
        for (const RecordingRenderer::Call &rk : m_spRenderer->m_kCalls)
        {
            // Draw records camera and frame calls too, so only a RenderShape call for the cursor's
            // own geometry counts as drawn.
            if (rk.m_kName == "RenderShape" && rk.m_pvObject == spCursor->GetGeometry())
                return true;
        }
        return false;
    };
    EXPECT_FALSE(fnDrawn()) << "hidden until shown";
    struct Step
    {
        bool m_bShow;
        i32x m_iCount;
        bool m_bVisible;
    } akSteps[] = {{true, 1, true}, {true, 2, true}, {false, 1, true}, {false, 0, false}, {false, -1, false}, {true, 0, false}, {true, 1, true}};
    // Show counts up or down, and the quad hangs under the root only while the count is above 0.
    // After two shows, two hides are needed; from -1, a single show reaches 0 and the cursor stays
    // hidden.
    for (const Step &rk : akSteps)
    {
        EXPECT_EQ(spCursor->Show(rk.m_bShow), rk.m_iCount);
        EXPECT_EQ(pkRoot->GetChildCount(), rk.m_bVisible ? 1u : 0u) << rk.m_iCount;
        EXPECT_EQ(fnDrawn(), rk.m_bVisible) << rk.m_iCount;
    }
    // The quad follows the position while shown.
    spCursor->Move(10, 0);
    m_spRenderer->m_kCalls.clear();
    EXPECT_EQ(fn_kQuad(spCursor)[0], NiPoint3(394, 284, 0.5f));
    EXPECT_TRUE(fnDrawn());

    NiViewerStringsArray kStrings;
    spCursor->GetViewerStrings(&kStrings);
    ASSERT_GE(kStrings.GetSize(), 4u);
    EXPECT_STREQ(kStrings.GetAt(2), "m_uiHotSpotX = 16");
    // GetViewerStrings leaves its strings to the caller, so they are freed here once the checks
    // are done.
    NiDeleteViewerStrings(&kStrings);
}
