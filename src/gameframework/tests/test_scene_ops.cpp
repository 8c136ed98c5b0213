// Scene operations: cloning with unshared geometry data, the merge rules, merging of sibling
// shapes (chunk limits, instances, derived nodes, alpha), merging grouped by extra data, and the
// shader-scene preparation that hands the renormalisation cube map to the bump-mapped shaders.
#include "basic/Assert.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "engine/main/NiTexturingProperty.h"
#include "engine/main/tests/RecordingRenderer.h"
#include "gameframework/GFScene.h"
#include "gameframework/GFShaderScene.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace
{
// Describes one test shape; the defaults give four vertices with normals and one texture set. The
// field order matters, because the layout cases fill this struct with brace lists such as {4,
// true, false, 1, 0x1000}.
struct ShapeSpec
{
    ui16x m_usVertices = 4;
    bool m_bNormals = true;
    bool m_bColours = false;
    ui16x m_usSets = 1;
    ui16x m_usNBT = 0;
    f32x m_fX = 0.0f; // placement of the vertices
};

// A strip of triangles over a row of vertices: n vertices, n - 2 triangles.
NiTriShapePtr MakeShape(const ShapeSpec &_rkSpec = ShapeSpec())
{
    ui16x usV = _rkSpec.m_usVertices;
    auto *pkVertex = new NiPoint3[usV];
    // The three remainders spread the row in space so that the triangles have an area: vertex 5
    // lies at x + 2, y 1, z 2.
    for (ui16x us = 0; us < usV; us++)
        pkVertex[us] = NiPoint3(_rkSpec.m_fX + f32x(us / 2), f32x(us % 2), f32x(us % 3));
    NiPoint3 *pkNormal = nullptr;
    if (_rkSpec.m_bNormals)
    {
        // With the NBT value set, the normal array holds three blocks of usV vectors, one each for
        // normals, binormals and tangents.
        ui32x uiBlocks = _rkSpec.m_usNBT ? 3 : 1;
        pkNormal = new NiPoint3[uiBlocks * usV];
        for (ui32x ui = 0; ui < uiBlocks * usV; ui++)
            pkNormal[ui] = NiPoint3(0.0f, 0.0f, 1.0f);
    }
    NiColorA *pkColor = nullptr;
    if (_rkSpec.m_bColours)
    {
        pkColor = new NiColorA[usV];
        for (ui16x us = 0; us < usV; us++)
            pkColor[us] = NiColorA(f32x(us % 7) / 7.0f, 0.5f, 0.25f, 1.0f);
    }
    NiPoint2 *pkTexture = nullptr;
    if (_rkSpec.m_usSets)
    {
        pkTexture = new NiPoint2[ui32x(_rkSpec.m_usSets) * usV];
        for (ui32x ui = 0; ui < ui32x(_rkSpec.m_usSets) * usV; ui++)
            pkTexture[ui] = NiPoint2(f32x(ui % 5), f32x(ui % 11));
    }
    // Needs at least three vertices to give a triangle; with fewer than two the subtraction would
    // wrap in 16 bits. Four vertices give the triangles (0, 1, 2) and (1, 2, 3).
    ui16x usTriangles = ui16x(usV - 2);
    auto *pusList = new ui16x[3 * usTriangles];
    for (ui16x us = 0; us < usTriangles; us++)
    {
        pusList[3 * us] = us;
        pusList[3 * us + 1] = ui16x(us + 1);
        pusList[3 * us + 2] = ui16x(us + 2);
    }
    // The arrays go to the shape, and nothing here frees them or keeps a pointer to them.
    return new NiTriShape(usV, pkVertex, pkNormal, pkColor, pkTexture, _rkSpec.m_usSets, _rkSpec.m_usNBT, usTriangles, pusList);
}

// Empty overrides make the class concrete. The merge rules only ask whether a shape has a
// collision object, so it needs no behaviour.
struct TestCollision : NiCollisionObject
{
    explicit TestCollision(NiAVObject *_pkObject) : NiCollisionObject(_pkObject) {}
    void UpdateWorldData() override {}
    void RecreateFromModelData() override {}
};
// Gives a shape a controller without animating anything, for the case where a controller alone
// must keep the shape out of a merge.
struct TestController : NiTimeController
{
    void Update(f32x) override {}
    bool AcceptsTarget(NiObjectNET *) override { return true; }
};

// Every triangle below the object in world space, sorted: what a frame of the scene draws.
typedef std::array<f32x, 9> Triangle;
// Walks down through nodes and appends the triangles of every shape that is not app-culled. World
// transforms must be up to date, which Triangles ensures by calling Update first.
void CollectTriangles(NiAVObject *_pkObject, std::vector<Triangle> &_rkOut)
{
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
    {
        for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
        {
            // A slot can be empty, since GetSlotCount counts slots and not children.
            if (NiAVObject *pkChild = pkNode->GetAt(ui))
                CollectTriangles(pkChild, _rkOut);
        }
        return;
    }
    NiTriShape *pkShape = NiDynamicCast<NiTriShape>(_pkObject);
    if (!pkShape || pkShape->GetAppCulled())
        return;
    auto *pkData = static_cast<NiTriShapeData *>(pkShape->GetModelData());
    for (ui16x us = 0; us < pkData->GetTriangleCount(); us++)
    {
        ui16x a_us[3];
        pkData->GetTriangleIndices(us, a_us[0], a_us[1], a_us[2]);
        Triangle kTriangle;
        for (ui32x ui = 0; ui < 3; ui++)
        {
            // Compared in world space because a merge moves the placement from the shape's
            // transform into its vertices: the model-space numbers change, the world-space ones
            // must not.
            NiPoint3 kP = pkShape->GetWorldTransform() * pkData->GetVertices()[a_us[ui]];
            // Rounded to a thousandth, since transforming before or after the merge differs in the
            // last float bits, and the lists are later compared for exact equality.
            kTriangle[3 * ui] = std::round(kP.x * 1000.0f) / 1000.0f;
            kTriangle[3 * ui + 1] = std::round(kP.y * 1000.0f) / 1000.0f;
            kTriangle[3 * ui + 2] = std::round(kP.z * 1000.0f) / 1000.0f;
        }
        _rkOut.push_back(kTriangle);
    }
}
std::vector<Triangle> Triangles(NiAVObject *_pkScene)
{
    _pkScene->Update(0.0f);
    std::vector<Triangle> kOut;
    CollectTriangles(_pkScene, kOut);
    // Sorting removes the order of shapes and triangles, which a merge may change. The three
    // corners inside a triangle keep their order, so a changed winding would still show up as a
    // difference.
    std::sort(kOut.begin(), kOut.end());
    return kOut;
}

// Draw calls of one frame of the scene through a camera that sees it all.
size_t CountDraws(NiAVObject *_pkScene)
{
    // A new renderer for each count starts with an empty call list, so the result covers exactly
    // one Click. The scene is updated before that Click, because the merge may have replaced
    // shapes since the last update.
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    NiCameraPtr spCamera = new NiCamera;
    spCamera->SetTranslate(NiPoint3(-500.0f, 0.0f, 0.0f));
    spCamera->SetViewVolume(NiFrustum(-2.0f, 2.0f, 2.0f, -2.0f, 1.0f, 5000.0f));
    spCamera->Update(0.0f);
    spCamera->SetRenderer(spRenderer);
    spCamera->SetScene(_pkScene);
    _pkScene->Update(0.0f);
    spCamera->Click();
    return size_t(std::count_if(spRenderer->m_kCalls.begin(), spRenderer->m_kCalls.end(),
                                [](const RecordingRenderer::Call &_rk) { return _rk.m_kName == "RenderShape"; }));
}

// Lists only the direct children that are shapes, in slot order, so shapes in nested nodes are not
// counted. The pointers are raw and stay valid only as long as something else, normally the node,
// holds the shapes.
std::vector<NiTriShape *> Shapes(NiNode *_pkNode)
{
    std::vector<NiTriShape *> kShapes;
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
    {
        if (NiTriShape *pkShape = NiDynamicCast<NiTriShape>(_pkNode->GetAt(ui)))
            kShapes.push_back(pkShape);
    }
    return kShapes;
}
} // namespace

TEST(GFSceneMerge, CanMergeShapesRules)
{
    // Two separate objects with equal content: the cases below show that properties must be the
    // same object, whereas shaders are compared by name and implementation.
    NiPropertyPtr spShared = new NiTexturingProperty;
    NiPropertyPtr spOther = new NiTexturingProperty;
    // Each case changes a pair of otherwise mergeable shapes and gives the expected answer. Some
    // differences count on one side alone, such as a collision object or a tag. The name test
    // looks only at the beginning, while the NiOptimizeDontMerge tag is found anywhere in the
    // string and upper and lower case matter.
    const struct
    {
        const char *m_szCase;
        std::function<void(NiTriShape *, NiTriShape *)> m_fnChange;
        bool m_bMergeable;
    } a_oCases[] = {
        {"alike", [](NiTriShape *, NiTriShape *) {}, true},
        {"same shader name and implementation",
         [](NiTriShape *a, NiTriShape *b) { a->SetShader(new NiShader("S", 1)), b->SetShader(new NiShader("S", 1)); }, true},
        {"one shader", [](NiTriShape *a, NiTriShape *) { a->SetShader(new NiShader("S")); }, false},
        {"other shader name",
         [](NiTriShape *a, NiTriShape *b) { a->SetShader(new NiShader("S")), b->SetShader(new NiShader("T")); }, false},
        {"other implementation",
         [](NiTriShape *a, NiTriShape *b) { a->SetShader(new NiShader("S", 1)), b->SetShader(new NiShader("S", 2)); }, false},
        {"other consistency", [](NiTriShape *a, NiTriShape *) { a->GetModelData()->SetConsistency(NiGeometryData::VOLATILE); }, false},
        {"static, other keep flags",
         [](NiTriShape *a, NiTriShape *b) {
             // Keep flags are compared only for STATIC data, so both sides are made static first.
             // The next case sets the same flag on data left at its default consistency and stays
             // mergeable.
             a->GetModelData()->SetConsistency(NiGeometryData::STATIC), b->GetModelData()->SetConsistency(NiGeometryData::STATIC);
             a->GetModelData()->SetKeepFlags(1);
         },
         false},
        {"mutable, other keep flags", [](NiTriShape *a, NiTriShape *) { a->GetModelData()->SetKeepFlags(1); }, true},
        {"other compress flags", [](NiTriShape *a, NiTriShape *) { a->GetModelData()->SetCompressFlags(2); }, false},
        {"the same property object", [&](NiTriShape *a, NiTriShape *b) { a->AttachProperty(spShared), b->AttachProperty(spShared); }, true},
        {"equal but distinct properties", [&](NiTriShape *a, NiTriShape *b) { a->AttachProperty(spShared), b->AttachProperty(spOther); }, false},
        {"one property more", [&](NiTriShape *a, NiTriShape *) { a->AttachProperty(spShared); }, false},
        {"a collision object", [](NiTriShape *a, NiTriShape *) { a->SetCollisionObject(new TestCollision(a)); }, false},
        {"name begins with ABV", [](NiTriShape *a, NiTriShape *) { a->SetName("ABVwall"); }, false},
        {"ABV elsewhere in the name", [](NiTriShape *a, NiTriShape *) { a->SetName("wallABV"); }, true},
        {"NiOptimizeDontMerge anywhere in a string",
         [](NiTriShape *a, NiTriShape *) { a->AddExtraData(new NiStringExtraData("x NiOptimizeDontMerge y")); }, false},
        {"NiWalkabout", [](NiTriShape *, NiTriShape *b) { b->AddExtraData(new NiStringExtraData("NiWalkabout")); }, false},
        {"tag case differs", [](NiTriShape *a, NiTriShape *) { a->AddExtraData(new NiStringExtraData("niwalkabout")); }, true},
    };
    for (const auto &ro : a_oCases)
    {
        // A new pair for every case, so that a change made by one cannot carry over into the next.
        NiTriShapePtr spA = MakeShape(), spB = MakeShape();
        ro.m_fnChange(spA, spB);
        EXPECT_EQ(GFScene::CanMergeShapes(spA, spB), ro.m_bMergeable) << ro.m_szCase;
    }

    // A merged shape has one vertex layout, so both sides must agree on normals, colours, the
    // number of texture sets and the NBT value. The vertex counts may differ, as the last case
    // shows.
    const struct
    {
        const char *m_szCase;
        ShapeSpec m_kA, m_kB;
        bool m_bMergeable;
    } a_oLayouts[] = {
        {"normals on one side", {4, true}, {4, false}, false},
        {"colours on one side", {4, true, true}, {4, true, false}, false},
        {"texture sets 1 and 2", {4, true, false, 1}, {4, true, false, 2}, false},
        {"texture sets on one side", {4, true, false, 0}, {4, true, false, 1}, false},
        {"normal-binormal-tangent on one side", {4, true, false, 1, 0x1000}, {4, true, false, 1, 0}, false},
        {"different vertex counts", {4}, {9}, true},
    };
    for (const auto &ro : a_oLayouts)
        EXPECT_EQ(GFScene::CanMergeShapes(MakeShape(ro.m_kA), MakeShape(ro.m_kB)), ro.m_bMergeable) << ro.m_szCase;
}

TEST(GFSceneMerge, MergedShapesDrawTheSameTrianglesWithFewerDraws)
{
    NiNodePtr spRoot = new NiNode;
    NiNodePtr spNode = new NiNode;
    spRoot->AttachChild(spNode);
    // A child that is not a shape, placed in the first slot. The merge must keep it, which is why
    // two children are expected afterwards: this node and the one merged shape.
    NiNodePtr spOtherChild = new NiNode;
    spNode->AttachChild(spOtherChild);
    for (i32x i = 0; i < 6; ++i)
    {
        ShapeSpec kSpec;
        // The counts differ, 5 to 10, so an index offset computed from the wrong shape would point
        // at wrong vertices and change the triangle list.
        kSpec.m_usVertices = ui16x(5 + i);
        kSpec.m_bColours = true;
        kSpec.m_fX = f32x(10 * i);
        NiTriShapePtr spShape = MakeShape(kSpec);
        // Placed and turned: the merge bakes the local transforms into the vertices.
        NiMatrix3 kTurn;
        kTurn.MakeZRotation(0.3f * f32x(i));
        spShape->SetRotate(kTurn);
        spShape->SetTranslate(NiPoint3(0.0f, f32x(i), -f32x(i)));
        // Scales alternate between 1 and 1.5, so the scale has to be baked in as well as the turn
        // and the shift.
        spShape->SetScale(1.0f + 0.5f * f32x(i % 2));
        spNode->AttachChild(spShape);
    }
    // Both baselines are taken first, because the merge changes the scene in place.
    std::vector<Triangle> kBefore = Triangles(spRoot);
    size_t uiDrawsBefore = CountDraws(spRoot);
    EXPECT_EQ(uiDrawsBefore, 6u);

    GFScene::MergeSiblingShapes(spRoot, false);
    std::vector<NiTriShape *> kShapes = Shapes(spNode);
    ASSERT_EQ(kShapes.size(), 1u);
    EXPECT_EQ(spNode->GetChildCount(), 2u);
    EXPECT_EQ(spNode->GetSlotCount(), 2u); // compacted
    // Placement now lives in the vertices, so the merged shape must have the identity transform;
    // anything else would apply it twice.
    EXPECT_EQ(kShapes[0]->GetLocalTransform(), NiTransform());
    NiGeometryData *pkData = kShapes[0]->GetModelData();
    EXPECT_EQ(pkData->GetVertexCount(), 5u + 6u + 7u + 8u + 9u + 10u);
    ASSERT_NE(pkData->GetColors(), nullptr);
    // The first shape takes indices 0 to 4, so the second starts at 5 and its vertex 3 is index 8,
    // with red 3 / 7. This shows that the colours are joined in child order together with the
    // vertices.
    EXPECT_NEAR(pkData->GetColors()[5 + 3].r, 3.0f / 7.0f, 1e-6f); // second shape's vertex 3
    ASSERT_NE(pkData->GetNormals(), nullptr);
    EXPECT_EQ(Triangles(spRoot), kBefore);
    EXPECT_EQ(CountDraws(spRoot), 1u);
}

TEST(GFSceneMerge, ChunksStayBelowTheSixteenBitLimit)
{
    // Three equal shapes are gathered in order until the next one would reach the limit. For 12000
    // the first two make 24000, the third would make 36000 and so starts a new chunk. For 20000
    // two already make 40000, so every shape stays as it is.
    const struct
    {
        ui16x m_usVertices;
        std::vector<ui32x> m_kResult;
    } a_oCases[] = {
        {20000, {20000, 20000, 20000}},
        {10000, {30000}},
        {16383, {32766, 16383}}, // 32766 stays below the limit
        {16384, {16384, 16384, 16384}}, // 32768 would not
        {12000, {24000, 12000}},
    };
    for (const auto &ro : a_oCases)
    {
        NiNodePtr spNode = new NiNode;
        for (i32x i = 0; i < 3; ++i)
        {
            ShapeSpec kSpec;
            kSpec.m_usVertices = ro.m_usVertices;
            // Each shape is shifted by one unit, so the triangles of the three differ and a lost
            // or doubled shape changes the list.
            kSpec.m_fX = f32x(i);
            spNode->AttachChild(MakeShape(kSpec));
        }
        std::vector<Triangle> kBefore = Triangles(spNode);
        GFScene::MergeSiblingShapes(spNode, false);
        std::vector<ui32x> kResult;
        for (NiTriShape *pkShape : Shapes(spNode))
            kResult.push_back(pkShape->GetModelData()->GetVertexCount());
        EXPECT_EQ(kResult, ro.m_kResult) << ro.m_usVertices;
        // No empty slots may remain where merged shapes were taken out.
        EXPECT_EQ(spNode->GetSlotCount(), ro.m_kResult.size());
        EXPECT_EQ(Triangles(spNode), kBefore) << ro.m_usVertices;
    }
}

TEST(GFSceneMerge, ShapesThatAreNeverMerged)
{
    // The expected number follows from who is left out. One excluded shape stays and the other
    // three become one, which gives 2. Two instances both stay and the remaining two become one,
    // which gives 3; merging them would end the sharing of their data.
    const struct
    {
        const char *m_szCase;
        std::function<void(std::vector<NiTriShapePtr> &)> m_fnChange; // on four alike shapes
        size_t m_uiShapesLeft;
    } a_oCases[] = {
        {"four alike", [](std::vector<NiTriShapePtr> &) {}, 1},
        {"two share one data object (instances)",
         [](std::vector<NiTriShapePtr> &k) { k[1]->SetModelData(k[0]->GetModelData()); }, 3},
        {"name begins with ABV", [](std::vector<NiTriShapePtr> &k) { k[2]->SetName("ABV_box"); }, 2},
        {"string NiOptimizeDontMerge",
         [](std::vector<NiTriShapePtr> &k) { k[0]->AddExtraData(new NiStringExtraData("keep-NiOptimizeDontMerge")); }, 2},
        {"any extra data", [](std::vector<NiTriShapePtr> &k) { k[3]->AddExtraData(new NiStringExtraData("x")); }, 2},
        {"a controller", [](std::vector<NiTriShapePtr> &k) { k[1]->PrependController(new TestController); }, 2},
        {"app-culled differs from the first", [](std::vector<NiTriShapePtr> &k) { k[0]->SetAppCulled(true); }, 2},
        {"own alpha blending with respect-alpha",
         [](std::vector<NiTriShapePtr> &k) {
             // The blending sits on the shape itself, and it keeps the shape out because the merge
             // below is called with respect-alpha set to true.
             auto *pkAlpha = new NiAlphaProperty;
             pkAlpha->SetAlphaBlending(true);
             k[2]->AttachProperty(pkAlpha);
         },
         2},
    };
    for (const auto &ro : a_oCases)
    {
        NiNodePtr spNode = new NiNode;
        std::vector<NiTriShapePtr> kShapes;
        for (i32x i = 0; i < 4; ++i)
            kShapes.push_back(MakeShape());
        // Applied while the shapes are still outside the node. kShapes also holds references, so a
        // shape taken out of the node by the merge stays alive until the case ends.
        ro.m_fnChange(kShapes);
        for (NiTriShape *pkShape : kShapes)
            spNode->AttachChild(pkShape);
        GFScene::MergeSiblingShapes(spNode, true);
        EXPECT_EQ(Shapes(spNode).size(), ro.m_uiShapesLeft) << ro.m_szCase;
    }
}

TEST(GFSceneMerge, DerivedNodesAndAlphaBlendedSubtreesAreLeftAlone)
{
    // Adds three plain shapes that would merge into one, so a count of 3 means the node was left
    // alone and 1 means it was merged.
    auto fn_spFill = [](NiNode *_pkNode) {
        for (i32x i = 0; i < 3; ++i)
            _pkNode->AttachChild(MakeShape());
    };
    // A derived node class keeps its shapes; its plain parent still merges its own.
    NiNodePtr spRoot = new NiNode;
    NiPointer<NiBillboardNode> spBillboard = new NiBillboardNode;
    fn_spFill(spBillboard);
    fn_spFill(spRoot);
    spRoot->AttachChild(spBillboard);
    GFScene::MergeSiblingShapes(spRoot, false);
    EXPECT_EQ(Shapes(spBillboard).size(), 3u);
    EXPECT_EQ(Shapes(spRoot).size(), 1u);

    // Below an alpha-blended node: left alone with respect-alpha, merged without. The no-sorter
    // bit makes the blending harmless.
    const struct
    {
        bool m_bNoSorter, m_bRespectAlpha;
        size_t m_uiShapes;
    } a_oCases[] = {{false, true, 3}, {false, false, 1}, {true, true, 1}};
    for (const auto &ro : a_oCases)
    {
        // The property hangs on the node, not on its shapes, and the merge starts one level
        // higher. The result therefore depends on the walk noticing the blending on its way down.
        NiNodePtr spTop = new NiNode, spBlended = new NiNode;
        auto *pkAlpha = new NiAlphaProperty;
        pkAlpha->SetAlphaBlending(true);
        pkAlpha->SetNoSorter(ro.m_bNoSorter);
        spBlended->AttachProperty(pkAlpha);
        fn_spFill(spBlended);
        spTop->AttachChild(spBlended);
        GFScene::MergeSiblingShapes(spTop, ro.m_bRespectAlpha);
        EXPECT_EQ(Shapes(spBlended).size(), ro.m_uiShapes) << ro.m_bNoSorter << ro.m_bRespectAlpha;
    }
}

TEST(GFSceneMerge, MergeGeometryGroupsRunsOfEqualExtraData)
{
    NiNodePtr spNode = new NiNode;
    // A null tag adds a shape without extra data, which must not join a neighbouring group.
    auto fn_vAdd = [&](const char *_szTag) {
        NiTriShapePtr spShape = MakeShape();
        if (_szTag)
            spShape->AddExtraData(new NiStringExtraData(_szTag));
        spNode->AttachChild(spShape);
    };
    fn_vAdd("road");
    fn_vAdd("road");
    spNode->AttachChild(new NiNode); // not a shape: skipped, stays in place
    fn_vAdd("road");
    fn_vAdd("grass"); // ends the first group
    fn_vAdd("grass");
    fn_vAdd(nullptr);
    std::vector<Triangle> kBefore = Triangles(spNode);

    // Here equal extra data is what brings shapes together, unlike in MergeSiblingShapes, where a
    // shape with any extra data is left out.
    GFScene::MergeGeometry(spNode, false);
    std::vector<NiTriShape *> kShapes = Shapes(spNode);
    ASSERT_EQ(kShapes.size(), 3u);
    // Three shapes and the plain node between them. That node does not end the road group, since
    // the third road shape behind it is still merged.
    EXPECT_EQ(spNode->GetChildCount(), 4u);
    const struct
    {
        // Four vertices per source shape: three roads make 12, two pieces of grass 8, and the
        // untagged shape keeps its 4.
        ui32x m_uiVertices;
        const char *m_szTag;
    } a_oExpected[] = {{12, "road"}, {8, "grass"}, {4, nullptr}};
    for (size_t ui = 0; ui < 3; ++ui)
    {
        EXPECT_EQ(kShapes[ui]->GetModelData()->GetVertexCount(), a_oExpected[ui].m_uiVertices);
        if (!a_oExpected[ui].m_szTag)
        {
            EXPECT_EQ(kShapes[ui]->GetExtraDataCount(), 0u);
            continue;
        }
        // The merged shape carries the tag once, not one copy per source shape.
        ASSERT_EQ(kShapes[ui]->GetExtraDataCount(), 1u);
        auto *pkString = NiDynamicCast<NiStringExtraData>(kShapes[ui]->ExtraDataAt(0));
        ASSERT_NE(pkString, nullptr);
        EXPECT_STREQ(pkString->GetValue(), a_oExpected[ui].m_szTag);
    }
    EXPECT_EQ(Triangles(spNode), kBefore);
}

TEST(GFSceneMerge, MergeGeometryLimitsGroupsByVertexLayout)
{
    // 16384 vertices per group with normals, binormals and tangents: two shapes of 9000 do not fit.
    const struct
    {
        // Two shapes of 9000 make 18000 vertices, above 16384 but far below the limit in the chunk
        // test. Only the layout with the NBT value keeps them apart; with plain normals or none
        // they become one.
        ui16x m_usNBT;
        bool m_bNormals;
        size_t m_uiShapes;
    } a_oCases[] = {{0x1000, true, 2}, {0, true, 1}, {0, false, 1}};
    for (const auto &ro : a_oCases)
    {
        NiNodePtr spNode = new NiNode;
        for (i32x i = 0; i < 2; ++i)
        {
            ShapeSpec kSpec;
            kSpec.m_usVertices = 9000;
            kSpec.m_bNormals = ro.m_bNormals;
            kSpec.m_usNBT = ro.m_usNBT;
            spNode->AttachChild(MakeShape(kSpec));
        }
        GFScene::MergeGeometry(spNode, false);
        EXPECT_EQ(Shapes(spNode).size(), ro.m_uiShapes) << ro.m_usNBT << ro.m_bNormals;
    }
}

namespace
{
// Deep copies go through the scene stream, which needs the engine's classes registered.
struct GFSceneClone : testing::Test
{
    void SetUp() override { NiInit(); }
    void TearDown() override { NiShutdown(); }
};
} // namespace

TEST_F(GFSceneClone, EachGeometryOfTheCloneOwnsItsData)
{
    NiNodePtr spRoot = new NiNode;
    NiTriShapePtr spA = MakeShape(), spB = MakeShape();
    // Both shapes now use one data object, at different depths of the tree, so the clone has to
    // separate them even when they are not siblings.
    spB->SetModelData(spA->GetModelData());
    spRoot->AttachChild(spA);
    NiNodePtr spInner = new NiNode;
    spInner->AttachChild(spB);
    spRoot->AttachChild(spInner);

    NiAVObjectPtr spClone = GFScene::Clone(spRoot);
    ASSERT_NE(spClone, nullptr);
    auto *pkClone = NiDynamicCast<NiNode>(spClone.GetRaw());
    ASSERT_NE(pkClone, nullptr);
    NiTriShape *pkCloneA = NiDynamicCast<NiTriShape>(pkClone->GetAt(0));
    NiTriShape *pkCloneB = NiDynamicCast<NiTriShape>(NiDynamicCast<NiNode>(pkClone->GetAt(1))->GetAt(0));
    ASSERT_TRUE(pkCloneA && pkCloneB);
    // Three comparisons are needed: neither copy may use the source's data, and the copies may not
    // share one new object between them. The content must still be equal.
    EXPECT_NE(pkCloneA->GetModelData(), spA->GetModelData());
    EXPECT_NE(pkCloneB->GetModelData(), spA->GetModelData());
    EXPECT_NE(pkCloneA->GetModelData(), pkCloneB->GetModelData());
    EXPECT_TRUE(pkCloneA->GetModelData()->IsEqual(spA->GetModelData()));
    EXPECT_EQ(spB->GetModelData(), spA->GetModelData()); // the source is untouched

    // Taken directly before the call, so the difference of one belongs to Clone alone: a root that
    // is no scene object gives null and one report, not a crash.
    ui32x uiReports = fn_uiAssertGetReportCount();
    NiPointer<NiStringExtraData> spNotAScene = new NiStringExtraData("x");
    EXPECT_EQ(GFScene::Clone(spNotAScene), nullptr);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
}

namespace
{
// The renormalisation step is given as a plain function, which cannot carry its own state, so
// visits are collected in this static list. It keeps its content between uses and has to be
// cleared before a walk.
std::vector<std::string> &s_rkVisited()
{
    static std::vector<std::string> s_kVisited;
    return s_kVisited;
}
bool s_fn_bRecordVisit(NiAVObject *_pkObject)
{
    // An unnamed object is recorded as "?", because a std::string must not be built from a null
    // pointer.
    s_rkVisited().push_back(_pkObject->GetName() ? _pkObject->GetName() : "?");
    return true;
}

// Puts the content directory in front of a face name from the table in GFShaderScene; the index
// must be 0 to 5.
std::string ContentFace(ui32x _uiFace)
{
    return std::string(ZV_CONTENT_DIR) + "/" + GFShaderScene::ms_apcNormalCubeMapFaces[_uiFace];
}
} // namespace

// The cube map's images are read through the engine's picture converter.
struct GFShaderScenePrepare : GFSceneClone
{
    void SetUp() override
    {
        // The base SetUp runs NiInit, so the converter is installed on a started engine.
        GFSceneClone::SetUp();
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
    }
};

TEST_F(GFShaderScenePrepare, PrepareGivesTheCubeMapOnlyToBumpMappedShaders)
{
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    // a_pcFaces points into these strings, so they must stay alive and unchanged until Prepare and
    // the filename check are done.
    std::string a_kFaces[6];
    const char *a_pcFaces[6];
    for (ui32x ui = 0; ui < 6; ++ui)
        a_kFaces[ui] = ContentFace(ui), a_pcFaces[ui] = a_kFaces[ui].c_str();

    NiNodePtr spRoot = new NiNode;
    // The shader name must match exactly: HLSL_Dot3BumpMapSkinned and Route_Intersection2 begin
    // with accepted names and still get no map. The last case has an accepted shader but no
    // texturing property, so there is nowhere to put the map.
    const struct
    {
        const char *m_szShader;
        bool m_bTexturing;
        bool m_bGetsMap;
    } a_oCases[] = {
        {"HLSL_Dot3BumpMap", true, true},   {"Route_Intersection", true, true}, {"HLSL_Dot3BumpMapSkinned", true, false},
        {"Route_Intersection2", true, false}, {"HLSL_FullScreenQuad", true, false}, {nullptr, true, false},
        {"HLSL_Dot3BumpMap", false, false},
    };
    std::vector<NiTriShapePtr> kShapes;
    for (const auto &ro : a_oCases)
    {
        NiTriShapePtr spShape = MakeShape();
        if (ro.m_szShader)
            spShape->SetShader(new NiShader(ro.m_szShader));
        if (ro.m_bTexturing)
            spShape->AttachProperty(new NiTexturingProperty);
        kShapes.push_back(spShape);
        spRoot->AttachChild(spShape);
    }
    // A map already in slot 2 is reused and gets the map id.
    auto *pkFirstTexturing = static_cast<NiTexturingProperty *>(kShapes[0]->GetProperty(NiProperty::TEXTURING));
    // Starts with no texture and id 9, so the later checks for the cube map and id 1 can only pass
    // if Prepare changed this object.
    auto *pkOldMap = new NiTexturingProperty::ShaderTextureMap(nullptr, 0, 9);
    pkFirstTexturing->AssignShaderMap(2, pkOldMap);

    GFShaderScene::Prepare(spRoot, a_pcFaces);
    NiSourceCubeMap *pkCube = GFShaderScene::GetCubeMapRenormalization();
    ASSERT_NE(pkCube, nullptr);
    EXPECT_STREQ(pkCube->GetFaceFilename(5), a_pcFaces[5]);
    ASSERT_NE(pkCube->GetFacePixelData(0), nullptr) << pkCube->GetFacePlatformFilename(0); // the content's +X face was read
    EXPECT_GT(pkCube->GetFacePixelData(0)->GetWidth(), 0u);

    for (size_t ui = 0; ui < kShapes.size(); ++ui)
    {
        auto *pkTexturing = static_cast<NiTexturingProperty *>(kShapes[ui]->GetProperty(NiProperty::TEXTURING));
        // The last shape has no texturing property, so the pointer is tested before the lookup.
        // Slot 2 may also be empty, and then the shape simply counts as having no map.
        NiTexturingProperty::ShaderTextureMap *pkMap = pkTexturing ? pkTexturing->FindShaderMap(2) : nullptr;
        bool bGot = pkMap && pkMap->GetTexture() == pkCube;
        EXPECT_EQ(bGot, a_oCases[ui].m_bGetsMap) << ui;
        if (bGot)
        {
            EXPECT_EQ(pkMap->GetID(), 1u);
        }
    }
    // The same object is still in the slot, so the map was filled in place and not replaced by a
    // new one.
    EXPECT_EQ(pkFirstTexturing->FindShaderMap(2), pkOldMap);
    // The cube map is kept by GFShaderScene, not by this test, so it is released here, before
    // TearDown shuts the engine down.
    GFShaderScene::ReleaseCubeMapRenormalization();
}

TEST_F(GFShaderScenePrepare, WalkVisitsParentsFirstAndChildrenFromTheLastEvenWithoutCubeMap)
{
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    // Makes the creation of the cube map fail. The walk must still take place, with
    // GetCubeMapRenormalization giving null.
    spRenderer->FailCreation("CreateSourceCubeMapRendererData");
    NiNodePtr spRoot = new NiNode, spLeft = new NiNode;
    spRoot->SetName("root");
    spLeft->SetName("left");
    NiTriShapePtr spA = MakeShape(), spB = MakeShape(), spC = MakeShape();
    spA->SetName("a"), spB->SetName("b"), spC->SetName("c");
    spLeft->AttachChild(spA);
    spLeft->AttachChild(spB);
    spRoot->AttachChild(spLeft);
    spRoot->AttachChild(spC);

    // Emptied first, since the list is static and could hold the visits of an earlier walk.
    s_rkVisited().clear();
    GFShaderScene::SetRenormalizationStep(&s_fn_bRecordVisit);
    GFShaderScene::Prepare(spRoot, GFShaderScene::ms_apcNormalCubeMapFaces);
    // The step is static state too; left in place, it would go on recording in any later Prepare.
    GFShaderScene::SetRenormalizationStep(nullptr);
    EXPECT_EQ(GFShaderScene::GetCubeMapRenormalization(), nullptr);
    // The root comes first, then its children from the last slot: c, then left. Below left the
    // same rule gives b before a, although a was attached first.
    EXPECT_EQ(s_rkVisited(), (std::vector<std::string>{"root", "c", "left", "b", "a"}));
}
