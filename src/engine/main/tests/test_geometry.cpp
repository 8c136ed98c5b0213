// Geometry data and triangle lists: bounds, texture sets, vertex order, normals, line flags,
// cloning, the stream forms of every version and the damaged files that must fail.
#include "TestGeometry.h"
#include "engine/main/NiObjectBlockGroup.h"

namespace
{
// Saves the object as the only root of a fresh stream and returns the file's bytes. Save hands
// over a buffer the caller must free with delete[]. The string is built with an explicit length
// because the bytes contain zeros.
std::string fn_kSaveOne(NiObject *_pkObject)
{
    NiStream kStream;
    kStream.InsertObject(_pkObject);
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    EXPECT_TRUE(kStream.Save(pcBuffer, uiSize));
    std::string kBytes(pcBuffer, uiSize);
    delete[] pcBuffer;
    return kBytes;
}
} // namespace

TEST_F(SceneTest, GeometryDataEdgeCases)
{
    // No vertices, or no vertex array: the zero sphere.
    NiGeometryDataPtr spEmpty = new NiTriShapeData(0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(spEmpty->GetBound(), NiBound());
    NiGeometryDataPtr spNoVerts = new NiTriShapeData(3, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(spNoVerts->GetBound(), NiBound());

    NiTriShapeDataPtr spQuad = MakeQuadData();
    // The corners span the unit square in the XY plane, so the centre is (0.5, 0.5, 0) and the
    // radius is the distance to a corner, sqrt(0.25 + 0.25).
    EXPECT_EQ(spQuad->GetBound(), NiBound(NiPoint3(0.5f, 0.5f, 0), std::sqrt(0.5f)));
    EXPECT_TRUE(spQuad->GetTextureSet(0));
    EXPECT_EQ(spQuad->GetTextureSet(1), nullptr);
    // The sets lie one after another in a single array, each as long as the vertex count. With 4
    // vertices, set 2 starts at element 2 * 4 = 8, and asking for set 3 of 3 gives null.
    spQuad->CreateTextures(true, 3);
    EXPECT_EQ(spQuad->GetTextureSets(), 3);
    EXPECT_EQ(spQuad->GetTextureSet(2), spQuad->GetTextures() + 8);
    EXPECT_EQ(spQuad->GetTextureSet(3), nullptr);
    // Bytes for each vertex: position 12, normal 12, colour 16 and 8 for each texture set. With
    // three sets that is 4 * 64 = 256.
    EXPECT_EQ(spQuad->GetBlockAllocationSize(), 4u * (12 + 12 + 16 + 3 * 8));

    // Only the colours differ: unequal.
    NiTriShapeDataPtr spA = MakeQuadData(NiPoint3::ZERO, true);
    NiTriShapeDataPtr spB = MakeQuadData(NiPoint3::ZERO, false);
    NiGeometryDataPtr spNext = new NiLinesData;
    // IDs are handed out in sequence, and spNext is built right after spB. The cast takes the
    // difference modulo 65536, so a counter that wraps from 65535 to 0 still gives 1.
    EXPECT_EQ(ui16x(spNext->GetID() - spB->GetID()), 1);
    EXPECT_FALSE(spA->IsEqual(spB));
    EXPECT_FALSE(spB->IsEqual(spA));
    // A separately built quad with the same content is equal, so the ID, which differs for each
    // object, takes no part in the comparison.
    EXPECT_TRUE(spA->IsEqual(NiTriShapeDataPtr(MakeQuadData())));
}

TEST_F(SceneTest, VertexOrderSortsByPositionAndGivesItsInverse)
{
    // The order is by x, then y, then z. Vertex 4 has the smallest x; vertices 2 and 1 tie on x =
    // 0, and y puts 2 first although its z is larger. Vertices 0 and 3 coincide, so either may
    // come first.
    NiPoint3 *pkVertex = NewArray<NiPoint3>({{2, 0, 0}, {0, 1, 0}, {0, 0, 5}, {2, 0, 0}, {-1, 9, 9}});
    NiGeometryDataPtr spData = new NiLinesData(5, pkVertex, nullptr, nullptr, 0, 0, nullptr);
    ui16x *pusOrder = nullptr, *pusPosition = nullptr;
    // Both arrays are allocated by the call and belong to the caller, which frees them with
    // delete[] below.
    spData->SortVertices(1, pusOrder, pusPosition);
    std::vector<ui16x> kOrder(pusOrder, pusOrder + 5);
    EXPECT_TRUE(kOrder == (std::vector<ui16x>{4, 2, 1, 0, 3}) || kOrder == (std::vector<ui16x>{4, 2, 1, 3, 0}));
    // pusOrder maps a slot to a vertex and pusPosition maps a vertex to its slot. Vertex 4 sorts
    // first, so pusOrder[0] is 4 and pusPosition[4] is 0.
    for (ui16x us = 0; us < 5; us++)
        EXPECT_EQ(pusOrder[pusPosition[us]], us);
    delete[] pusOrder;
    delete[] pusPosition;
}

TEST_F(SceneTest, TriangleListNormals)
{
    // Each row gives the vertices, three indices for each triangle and one expected normal for
    // each vertex.
    struct Case
    {
        const char *m_pcWhat;
        std::vector<NiPoint3> m_kVertices;
        std::vector<ui16x> m_kTriangles;
        std::vector<NiPoint3> m_kNormals;
    } akCases[] = {
        {"one triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {NiPoint3::UNIT_Z, NiPoint3::UNIT_Z, NiPoint3::UNIT_Z}},
        // Opposite windings over the shared edge 1-2 cancel there (zero stays zero).
        {"opposite windings", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 2, 3},
         {NiPoint3::UNIT_Z, NiPoint3::ZERO, NiPoint3::ZERO, -NiPoint3::UNIT_Z}},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        // The arrays are allocated with new[] and never freed here, because the data object takes
        // them over. The vectors in the table keep their own storage, hence the copies.
        NiPoint3 *pkVertex = new NiPoint3[rk.m_kVertices.size()];
        std::copy(rk.m_kVertices.begin(), rk.m_kVertices.end(), pkVertex);
        ui16x *pusList = new ui16x[rk.m_kTriangles.size()];
        std::copy(rk.m_kTriangles.begin(), rk.m_kTriangles.end(), pusList);
        NiTriShapeDataPtr spData = new NiTriShapeData(ui16x(rk.m_kVertices.size()), pkVertex, nullptr, nullptr, nullptr, 0, 0,
                                                      ui16x(rk.m_kTriangles.size() / 3), pusList);
        // The data was built without normals, so this call has to create the array as well as fill
        // it.
        spData->ComputeNormals();
        ASSERT_TRUE(spData->GetNormals());
        for (size_t u = 0; u < rk.m_kNormals.size(); u++)
            EXPECT_TRUE(NearlyEqual(spData->GetNormals()[u], rk.m_kNormals[u])) << u;
        // Computing normals must also flag them as changed.
        EXPECT_TRUE(spData->GetDirtyFlags() & NiGeometryData::NORMAL_MASK);
    }

    // A seam: vertex 3 sits on vertex 1 and shares its normal group, so it gets both faces.
    NiPoint3 *pkVertex = NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, -1}});
    // Triangle 0-1-2 faces +Z. Triangle 0-4-3 faces -Y, as (1, 0, -1) x (1, 0, 0) = (0, -1, 0).
    // Without sharing, vertex 1 would get only the first normal and vertex 3 only the second.
    NiTriShapeDataPtr spSeam = new NiTriShapeData(5, pkVertex, nullptr, nullptr, nullptr, 0, 0, 2, NewArray<ui16x>({0, 1, 2, 0, 4, 3}));
    ui16x aus1[] = {3}, aus3[] = {1};
    // There is one entry for each vertex, listing the other vertices whose faces count towards its
    // normal. The link is given both ways, 1 to 3 and 3 to 1; vertices without partners have null
    // and a count of 0.
    const ui16x *apus[] = {nullptr, aus1, nullptr, aus3, nullptr};
    ui16x ausCounts[] = {0, 1, 0, 1, 0};
    spSeam->SetSharedNormals(5, apus, ausCounts);
    spSeam->ComputeNormals();
    EXPECT_TRUE(NearlyEqual(spSeam->GetNormals()[1], spSeam->GetNormals()[3]));
    // The sum is (0, -1, 1), which unitizes to about (0, -0.707, 0.707).
    NiPoint3 kBoth = NiPoint3(0, 0, 1) + NiPoint3(0, -1, 0);
    kBoth.Unitize();
    EXPECT_TRUE(NearlyEqual(spSeam->GetNormals()[1], kBoth));
}

TEST_F(SceneTest, LinesDataPairsVerticesUnlessFlagsSayOtherwise)
{
    NiPoint3 *pkVertex = NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    NiLinesDataPtr spLines = new NiLinesData(4, pkVertex, nullptr, nullptr, 0, 0, nullptr);
    EXPECT_EQ(std::vector<ui8x>(spLines->GetFlags(), spLines->GetFlags() + 4), (std::vector<ui8x>{1, 0, 1, 0}));
    EXPECT_EQ(spLines->GetNormals(), nullptr);

    // The file ends with the root list, a 4-byte count and one 4-byte index, so the four flag
    // bytes start 8 + 4 bytes before the end.
    std::string kBytes = fn_kSaveOne(spLines);
    // The flags are the file's last bytes before the root list: make the polyline 0-1-2-3.
    size_t uFlags = kBytes.size() - 8 - 4;
    // The explicit length of 4 keeps the trailing zero byte, which a plain C string would lose.
    kBytes.replace(uFlags, 4, std::string("\x01\x01\x01\x00", 4));
    NiLinesDataPtr spLoaded = LoadRoot<NiLinesData>(kBytes);
    ASSERT_TRUE(spLoaded);
    EXPECT_EQ(std::vector<ui8x>(spLoaded->GetFlags(), spLoaded->GetFlags() + 4), (std::vector<ui8x>{1, 1, 1, 0}));
    // The vertices are the same and only the flags differ, so this shows that flags count in the
    // comparison.
    EXPECT_FALSE(spLoaded->IsEqual(spLines));
}

TEST_F(SceneTest, ClonesShareTheData)
{
    NiTriShapePtr spShape = new NiTriShape(MakeQuadData());
    spShape->SetShader(new NiShader("Glass", 2));
    NiPointer<NiObject> spClone = spShape->Clone();
    NiTriShape *pkClone = NiDynamicCast<NiTriShape>(spClone);
    ASSERT_TRUE(pkClone);
    // The clone points at the same data object, so a change to the vertices through one shape
    // shows in the other. The shader is a new object with the same name and implementation number.
    EXPECT_EQ(pkClone->GetModelData(), spShape->GetModelData());
    ASSERT_TRUE(pkClone->GetShader());
    EXPECT_NE(pkClone->GetShader(), spShape->GetShader());
    EXPECT_STREQ(pkClone->GetShader()->GetName(), "Glass");
    EXPECT_EQ(pkClone->GetShader()->GetImplementation(), 2u);
}

TEST_F(SceneTest, ConsistencyFollowsControllersAndSkins)
{
    NiTriShapePtr spShape = new NiTriShape(MakeQuadData());
    // The argument says whether the renderer can skin partitions. It makes no difference for a
    // shape without a skin, which is STATIC unless a controller changes its vertices.
    spShape->ComputeConsistency(false);
    EXPECT_EQ(spShape->GetModelData()->GetConsistency(), NiGeometryData::STATIC);
    NiPointer<TestSceneController> spController = new TestSceneController(TestSceneController::VERTEX);
    spController->SetTarget(spShape);
    // SetTarget alone already marks the data VOLATILE, so this checks that the recomputation keeps
    // that result instead of falling back to STATIC.
    spShape->ComputeConsistency(false);
    EXPECT_EQ(spShape->GetModelData()->GetConsistency(), NiGeometryData::VOLATILE);

    SkinnedMesh kMesh = MakeSkinnedMesh(2, 2);
    kMesh.m_spShape->ComputeConsistency(true);
    EXPECT_EQ(kMesh.m_spShape->GetModelData()->GetConsistency(), NiGeometryData::VOLATILE); // no partition
    // Even an empty partition object is enough. A skinned shape is STATIC only when it has a
    // partition and the renderer can use it; with either one lacking, the result is VOLATILE.
    kMesh.m_spShape->GetSkinInstance()->SetSkinPartition(new NiSkinPartition);
    kMesh.m_spShape->ComputeConsistency(true);
    EXPECT_EQ(kMesh.m_spShape->GetModelData()->GetConsistency(), NiGeometryData::STATIC);
    kMesh.m_spShape->ComputeConsistency(false); // no renderer that skins partitions
    EXPECT_EQ(kMesh.m_spShape->GetModelData()->GetConsistency(), NiGeometryData::VOLATILE);
}

TEST_F(SceneTest, AVertexControllerMarksItsTargetsDataVolatile)
{
    // Only a vertex controller marks, and only the data of the geometry it is given.
    NiTriShapePtr spShape = new NiTriShape(MakeQuadData()), spOther = new NiTriShape(MakeQuadData());
    // Both shapes start as STATIC so that a later change can only come from SetTarget.
    spShape->GetModelData()->SetConsistency(NiGeometryData::STATIC);
    spOther->GetModelData()->SetConsistency(NiGeometryData::STATIC);
    NiPointer<TestSceneController> spMoving = new TestSceneController(TestSceneController::TRANSFORM);
    spMoving->SetTarget(spShape);
    EXPECT_EQ(spShape->GetModelData()->GetConsistency(), NiGeometryData::STATIC);
    NiPointer<TestSceneController> spVertex = new TestSceneController(TestSceneController::VERTEX);
    spVertex->SetTarget(spShape);
    EXPECT_EQ(spShape->GetModelData()->GetConsistency(), NiGeometryData::VOLATILE);
    EXPECT_EQ(spOther->GetModelData()->GetConsistency(), NiGeometryData::STATIC);
    // SetTarget also links the controller into the target's list, at the head, ahead of spMoving
    // which was attached earlier.
    EXPECT_EQ(spShape->GetControllerHead(), spVertex);

    // Neither a target without data nor a node is touched, nor is null refused.
    NiTriShapePtr spEmpty = new NiTriShape;
    spVertex->SetTarget(spEmpty);
    NiNodePtr spNode = new NiNode;
    spVertex->SetTarget(spNode);
    spVertex->SetTarget(nullptr);
    EXPECT_EQ(spVertex->GetTarget(), nullptr);
}

TEST_F(SceneTest, ApplyTransformBakesPositionsAndNormals)
{
    NiTriShapePtr spShape = new NiTriShape(MakeQuadData());
    // The matrix doubles x only. Corner 2 at (1, 1, 0) becomes (2, 1, 0) and the translation lifts
    // it to (2, 1, 3).
    NiMatrix3 kScale(2, 0, 0, 0, 1, 0, 0, 0, 1);
    spShape->ApplyTransform(kScale, NiPoint3(0, 0, 3), false);
    NiGeometryData *pkData = spShape->GetModelData();
    EXPECT_EQ(pkData->GetVertices()[2], NiPoint3(2, 1, 3));
    EXPECT_TRUE(NearlyEqual(pkData->GetNormals()[0], NiPoint3::UNIT_Z));
    // The bound has to follow the baked positions: x now runs from 0 to 2 and z is 3 throughout.
    EXPECT_EQ(pkData->GetBound().GetCenter(), NiPoint3(1, 0.5f, 3));
}

// ---------------------------------------------------------------------------------------
// Round trips

namespace
{
// Builds a root with three children whose order the round-trip test depends on: the quad at 0, the
// dynamic triangle list at 1 and the skinned mesh's own root at 2.
NiNodePtr fn_spGeometryScene()
{
    NiNodePtr spRoot = new NiNode;
    NiTriShapeDataPtr spQuad = MakeQuadData();
    ui16x aus[] = {1, 2};
    // The four entries cover the cases a stream must keep apart: a full list, a null one, and a
    // count of 1 that uses only the first element of the same array.
    const ui16x *apus[] = {aus, nullptr, aus, aus};
    ui16x ausCounts[] = {2, 0, 1, 2};
    // The arrays are locals that end with this function while the scene lives on, so the data must
    // hold its own copy of them.
    spQuad->SetSharedNormals(4, apus, ausCounts);
    spQuad->SetKeepFlags(3);
    spQuad->SetCompressFlags(5);
    spQuad->SetConsistency(NiGeometryData::STATIC);
    NiTriShape *pkShape = new NiTriShape(spQuad);
    pkShape->SetName("quad");
    pkShape->SetShader(new NiShader("Water", 1));
    spRoot->AttachChild(pkShape);

    NiPoint3 *pkVertex = NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}});
    // The last two arguments are the active counts, 3 of 4 vertices and 1 of 2 triangles. They are
    // smaller than the array sizes so that a mix-up of the two would show after loading.
    NiTriShapeDynamicData *pkDynamic =
        new NiTriShapeDynamicData(4, pkVertex, nullptr, nullptr, nullptr, 0, 0, 2, NewArray<ui16x>({0, 1, 2, 1, 3, 2}), 3, 1);
    spRoot->AttachChild(new NiTriShape(pkDynamic));

    SkinnedMesh kMesh = MakeSkinnedMesh(3, 3);
    NiSkinPartition::Partition *pkPartitions = new NiSkinPartition::Partition[1];
    NiSkinPartition::Partition &rk = pkPartitions[0];
    // These counts fix the array lengths below: 2 bones, 3 vertex map entries, 3 * 2 = 6 weights
    // and palette entries, and 1 * 3 triangle indices. A count that disagrees with its array would
    // make the writer read past the end.
    rk.m_usVertices = 3, rk.m_usTriangles = 1, rk.m_usBones = 2, rk.m_usBonesPerVertex = 2;
    rk.m_pusBones = NewArray<ui16x>({0, 1});
    rk.m_pusVertexMap = NewArray<ui16x>({0, 2, 1});
    // Two weights for each vertex, each pair adding up to 1: (1, 0), (0.5, 0.5), (1, 0).
    rk.m_pfWeights = NewArray<f32x>({1, 0, 0.5f, 0.5f, 1, 0});
    rk.m_pucBonePalette = NewArray<ui8x>({0, 1, 0, 1, 0, 1});
    rk.m_pusTriList = NewArray<ui16x>({0, 1, 2});
    NiSkinPartition *pkPartition = new NiSkinPartition;
    pkPartition->SetPartitions(1, pkPartitions);
    kMesh.m_spShape->GetSkinInstance()->SetSkinPartition(pkPartition);
    spRoot->AttachChild(kMesh.m_spRoot);
    return spRoot;
}
} // namespace

TEST_F(SceneTest, GeometryRoundTripsAndSavesAgainByteForByte)
{
    NiNodePtr spRoot = fn_spGeometryScene();
    NiPoint3 *pkVertex = NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    NiLinesDataPtr spLines = new NiLinesData(3, pkVertex, nullptr, nullptr, 0, 0, NewArray<ui8x>({1, 1, 0}));
    // The lines data is saved as a second root because it hangs on no shape in the scene.
    std::string kBytes = SaveBytes({spRoot, spLines});
    NifDumpSeed("geometry.nif", kBytes);
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kBytes)) << kStream.GetLastErrorMessage();
    NiNodePtr spLoaded = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(spLoaded);
    EXPECT_TRUE(spRoot->IsEqual(spLoaded));
    EXPECT_TRUE(spLines->IsEqual(kStream.GetRootObjectAt(1)));
    // Comparing the bytes of a second save also catches differences that IsEqual does not look at,
    // such as the order of blocks.
    EXPECT_EQ(SaveBytes({spLoaded, kStream.GetRootObjectAt(1)}), kBytes);

    NiTriShape *pkQuad = NiDynamicCast<NiTriShape>(spLoaded->GetAt(0));
    NiTriShapeData *pkQuadData = NiDynamicCast<NiTriShapeData>(pkQuad->GetModelData());
    EXPECT_EQ(pkQuadData->GetSharedNormalGroupCount(), 4);
    // Vertex 1 was given no partners, and its group comes back with a null array.
    EXPECT_EQ(pkQuadData->GetSharedNormals()[1].m_pusSharedNormalIndexArray, nullptr);
    EXPECT_EQ(pkQuadData->GetConsistency(), NiGeometryData::STATIC);
    EXPECT_STREQ(pkQuad->GetShader()->GetName(), "Water");
    NiTriShapeDynamicData *pkDynamic = NiDynamicCast<NiTriShapeDynamicData>(NiDynamicCast<NiTriShape>(spLoaded->GetAt(1))->GetModelData());
    ASSERT_TRUE(pkDynamic);
    EXPECT_EQ(pkDynamic->GetActiveVertexCount(), 3);
    EXPECT_EQ(pkDynamic->GetActiveTriangleCount(), 1);
    NiTriShape *pkSkinned = NiDynamicCast<NiTriShape>(NiDynamicCast<NiNode>(spLoaded->GetAt(2))->GetAt(0));
    ASSERT_TRUE(pkSkinned && pkSkinned->GetSkinInstance());
    EXPECT_EQ(pkSkinned->GetSkinInstance()->GetBoneCount(), 3u);
    // The root parent must be the loaded node, not the one in the original scene, so this checks
    // that the link was resolved inside the new tree.
    EXPECT_EQ(pkSkinned->GetSkinInstance()->GetRootParent(), spLoaded->GetAt(2));
    EXPECT_EQ(pkSkinned->GetSkinInstance()->GetSkinPartition()->GetPartitionCount(), 1u);

    // A dropped partition or another weight makes the trees unequal.
    pkSkinned->GetSkinInstance()->SetSkinPartition(nullptr);
    EXPECT_FALSE(spRoot->IsEqual(spLoaded));
}

TEST_F(SceneTest, AListSavedWithoutIndicesLoadsWithoutThem)
{
    NiPoint3 *pkVertex = NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // One triangle is declared but its index array is null.
    NiTriShapeDataPtr spData = new NiTriShapeData(3, pkVertex, nullptr, nullptr, nullptr, 0, 0, 1, nullptr);
    // The checked tail is 7 bytes: a 4-byte index count, a 1-byte presence flag and a 2-byte group
    // count. The 8 bytes of the root list follow it.
    std::string kBytes = fn_kSaveOne(spData);
    // Index count 3, presence 0, no groups, then the root list.
    EXPECT_EQ(kBytes.substr(kBytes.size() - 8 - 7, 7), std::string("\x03\x00\x00\x00\x00\x00\x00", 7));
    NiTriShapeDataPtr spLoaded = LoadRoot<NiTriShapeData>(kBytes);
    ASSERT_TRUE(spLoaded);
    EXPECT_EQ(spLoaded->GetTriList(), nullptr);
    // The length still follows the triangle count, 1 * 3, although there is no list. Code that
    // loops over the indices must test GetTriList for null first.
    EXPECT_EQ(spLoaded->GetTriListLength(), 3u);
    EXPECT_EQ(spLoaded->GetSharedNormalGroupCount(), 0);
    EXPECT_FALSE(spLoaded->HasIndexPools());
}

// ---------------------------------------------------------------------------------------
// Old forms

namespace
{
// One NiTriShapeData of three vertices (positions, normals, colours, one texture set, one
// triangle, one shared-normal group on vertex 0) in the layout of the version.
void fn_vOldTriShapeData(SceneBytes &_rk, ui32x _uiOwnGroup = 0)
{
    ui32x uiV = _rk.Version();
    auto fnPresence = [&](bool _b) {
        if (uiV >= NifVersion(4, 1, 0, 0))
            _rk.U8(_b ? 1 : 0);
        else
            _rk.U32(_b ? 0x1234 : 0);
    };
    // Only these versions repeat the group number inside the object's own data; for older ones the
    // argument has no effect here.
    if (uiV >= NifVersion(10, 1, 0, 114))
        _rk.U32(_uiOwnGroup);
    _rk.U16(3);
    if (uiV >= NifVersion(10, 0, 1, 16))
        _rk.U8(1).U8(2);
    fnPresence(true);
    _rk.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    if (uiV >= NifVersion(10, 0, 0, 2))
        _rk.U16(1);
    fnPresence(true);
    _rk.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1});
    // The stored radius of 0.75 is larger than the sqrt(0.5), about 0.707, that these points would
    // give. A loader that recomputed the bound instead of reading it would fail the test.
    _rk.Floats({0.5f, 0.5f, 0, 0.75f});
    fnPresence(true);
    _rk.Floats({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
    if (uiV < NifVersion(10, 0, 0, 2))
        _rk.U16(1);
    if (uiV < NifVersion(4, 1, 0, 0))
        _rk.U32(1);
    _rk.Floats({0, 0, 1, 0, 0, 1});
    // This word carries the consistency, which the test expects to read back as STATIC. Versions
    // without the word load as MUTABLE.
    if (uiV >= NifVersion(5, 0, 0, 10))
        _rk.U16(0x4000 | 0x0003);
    _rk.U16(1).U32(3);
    // From this version on a presence byte precedes the indices; before it, they follow the count
    // directly.
    if (uiV >= NifVersion(10, 0, 1, 17))
        _rk.U8(1);
    _rk.U16(0).U16(1).U16(2);
    // Three groups: the first has one entry, vertex 2, and the other two are empty.
    _rk.U16(3).U16(1).U16(2).U16(0).U16(0);
}

// Wraps the triangle data in a complete file of the given version with one object, which is also
// the only root.
std::string fn_kOldDataFile(ui32x _uiVersion)
{
    SceneBytes kBytes(_uiVersion);
    kBytes.Header(1).Tables({"NiTriShapeData"}, {0}).Object("NiTriShapeData");
    fn_vOldTriShapeData(kBytes);
    kBytes.Roots({0});
    return kBytes.Bytes();
}
} // namespace

TEST_F(SceneTest, OldGeometryDataFormsLoad)
{
    // The versions fall on both sides of every threshold that the writer above tests, so each
    // layout change is loaded in its old and its new form. A new threshold there needs a version
    // here.
    for (ui32x uiVersion : {NifVersion(4, 0, 0, 2), NifVersion(4, 2, 2, 0), NifVersion(5, 0, 0, 10), NifVersion(10, 0, 0, 2),
                            NifVersion(10, 0, 1, 16), NifVersion(10, 0, 1, 17), NifVersion(10, 1, 0, 114), NifVersion(10, 2, 0, 0)})
    {
        SCOPED_TRACE(uiVersion);
        NiStream kStream;
        ASSERT_TRUE(LoadBytes(kStream, fn_kOldDataFile(uiVersion))) << kStream.GetLastErrorMessage();
        NiTriShapeData *pkData = NiDynamicCast<NiTriShapeData>(kStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkData);
        EXPECT_EQ(pkData->GetVertices()[1], NiPoint3(1, 0, 0));
        EXPECT_EQ(pkData->GetNormals()[2], NiPoint3::UNIT_Z);
        EXPECT_EQ(pkData->GetColors()[2], NiColorA(0, 0, 1, 1));
        EXPECT_EQ(pkData->GetBound(), NiBound(NiPoint3(0.5f, 0.5f, 0), 0.75f));
        EXPECT_EQ(pkData->GetTextureSets(), 1);
        EXPECT_EQ(pkData->GetTextureSet(0)[2], (NiPoint2{0, 1}));
        EXPECT_EQ(pkData->GetTriList()[2], 2);
        EXPECT_EQ(pkData->GetSharedNormalGroupCount(), 3);
        EXPECT_EQ(pkData->GetSharedNormals()[0].m_pusSharedNormalIndexArray[0], 2);
        EXPECT_EQ(pkData->GetConsistency(), uiVersion >= NifVersion(5, 0, 0, 10) ? NiGeometryData::STATIC : NiGeometryData::MUTABLE);
        EXPECT_EQ(pkData->GetDirtyFlags() & NiGeometryData::DIRTY_MASK, 0);
        EXPECT_EQ(pkData->GetKeepFlags(), uiVersion >= NifVersion(10, 0, 1, 16) ? 1 : 0);
    }
}

TEST_F(SceneTest, ArraysOfOldFilesAreCarvedFromTheirObjectGroup)
{
    // Bytes one object takes from the group: 3 * (12 + 12 + 16 + 8) = 144 for positions, normals,
    // colours and one texture set. Indices and shared normals are not part of it.
    const ui32x uiBlock = 3 * (12 + 12 + 16 + 8);
    for (ui32x uiVersion : {NifVersion(10, 1, 0, 0), NifVersion(10, 1, 0, 114)})
    {
        SCOPED_TRACE(uiVersion);
        SceneBytes kBytes(uiVersion);
        // The header tables are written by hand because the file has a group: one class name with
        // its 4-byte length of 14, then class index 0 for both objects.
        kBytes.Header(2).U16(1).Raw(std::string("\x0e\x00\x00\x00NiTriShapeData", 18)).U16(0).U16(0);
        // One group of 288 bytes, room for both objects. They refer to it as number 1, while 0
        // stands for no group.
        kBytes.U32(1).U32(2 * uiBlock);
        kBytes.NifBytes::Object("NiTriShapeData", 1);
        fn_vOldTriShapeData(kBytes, 1);
        kBytes.NifBytes::Object("NiTriShapeData", 1);
        fn_vOldTriShapeData(kBytes, 1);
        kBytes.Roots({0, 1});
        NiTriShapeDataPtr spFirst;
        NiTriShapeDataPtr spSecond;
        {
            // The stream is destroyed at the end of this scope, so the checks after it also show
            // that the group outlives the stream for as long as arrays carved from it remain.
            NiStream kStream;
            ASSERT_TRUE(LoadBytes(kStream, kBytes.Bytes())) << kStream.GetLastErrorMessage();
            spFirst = NiDynamicCast<NiTriShapeData>(kStream.GetRootObjectAt(0));
            spSecond = NiDynamicCast<NiTriShapeData>(kStream.GetRootObjectAt(1));
        }
        ASSERT_TRUE(spFirst && spSecond);
        NiObjectBlockGroup *pkGroup = spFirst->GetGroup();
        ASSERT_TRUE(pkGroup);
        EXPECT_EQ(spSecond->GetGroup(), pkGroup);
        // Each carved array counts as one use: two objects with four arrays each.
        EXPECT_EQ(pkGroup->m_uiUseCount, 8u);
        EXPECT_EQ(reinterpret_cast<ui8x *>(spFirst->GetVertices()), pkGroup->m_pucBuffer);
        // The first object's block is 144 bytes long and the second one starts right behind it.
        EXPECT_EQ(reinterpret_cast<ui8x *>(spSecond->GetVertices()), pkGroup->m_pucBuffer + uiBlock);
        EXPECT_EQ(spSecond->GetColors()[0], NiColorA(1, 0, 0, 1));
        // Saved again, the group is written with the current layout and reloads the same.
        std::string kSaved = SaveBytes({spFirst, spSecond});
        NiStream kStream;
        ASSERT_TRUE(LoadBytes(kStream, kSaved));
        EXPECT_TRUE(spFirst->IsEqual(kStream.GetRootObjectAt(0)));
        EXPECT_EQ(SaveBytes({kStream.GetRootObjectAt(0), kStream.GetRootObjectAt(1)}), kSaved);
        // Replacing the arrays hands the carved ones back; the last one frees the group.
        spFirst->NiGeometryData::Replace(0, nullptr, nullptr, nullptr, nullptr, 0, 0);
        // The first object returned its four arrays and the second still holds four, which also
        // keeps pkGroup valid for this read.
        EXPECT_EQ(pkGroup->m_uiUseCount, 4u);
    }
}

// ---------------------------------------------------------------------------------------
// Damaged files

namespace
{
std::string fn_kDataFile(ui16x _usVertices, const std::vector<ui16x> &_kIndices, const std::vector<std::vector<ui16x>> &_kGroups,
                         bool _bDynamic = false, ui16x _usActiveVertices = 0, ui16x _usActiveTriangles = 0)
{
    const char *pcClass = _bDynamic ? "NiTriShapeDynamicData" : "NiTriShapeData";
    SceneBytes kBytes(NifVersion(10, 2, 0, 0));
    kBytes.Header(1).Tables({pcClass}, {0}).Object(pcClass);
    // In order: no group, the vertex count, two zero flag bytes and the mark that positions
    // follow.
    kBytes.U32(0).U16(_usVertices).U8(0).U8(0).U8(1);
    for (ui16x us = 0; us < _usVertices; us++)
        kBytes.Floats({f32x(us), 0, 0});
    // No texture sets, no normals, a bound of radius 1 at the origin, no colours and a zero flag
    // word.
    kBytes.U16(0).U8(0).Floats({0, 0, 0, 1}).U8(0).U16(0);
    kBytes.U16(ui16x(_kIndices.size() / 3)).U32(ui32x(_kIndices.size())).U8(1);
    for (ui16x us : _kIndices)
        kBytes.U16(us);
    kBytes.U16(ui16x(_kGroups.size()));
    for (const std::vector<ui16x> &rkGroup : _kGroups)
    {
        kBytes.U16(ui16x(rkGroup.size()));
        for (ui16x us : rkGroup)
            kBytes.U16(us);
    }
    // The dynamic class appends its two active counts after everything the plain class stores.
    if (_bDynamic)
        kBytes.U16(_usActiveVertices).U16(_usActiveTriangles);
    kBytes.Roots({0});
    return kBytes.Bytes();
}
} // namespace

TEST_F(SceneTest, DamagedGeometryDataFails)
{
    // The rows sit close to the limits. With 3 vertices the highest valid index is 2, so 3 must
    // fail, while an active count may equal its total: 3 of 3 loads and 4 of 3 does not. The last
    // row cuts a valid file short so that its counts promise more than is there.
    struct Case
    {
        const char *m_pcWhat;
        std::string m_kBytes;
        bool m_bLoads;
    } akCases[] = {
        {"a good list", fn_kDataFile(3, {0, 1, 2}, {{1}, {}, {0}}), true},
        {"a triangle index equal to the vertex count", fn_kDataFile(3, {0, 1, 3}, {}), false},
        {"a shared-normal index beyond the vertices", fn_kDataFile(3, {0, 1, 2}, {{1}, {9}, {}}), false},
        {"active counts inside the arrays", fn_kDataFile(3, {0, 1, 2}, {}, true, 3, 1), true},
        {"more active vertices than vertices", fn_kDataFile(3, {0, 1, 2}, {}, true, 4, 1), false},
        {"more active triangles than triangles", fn_kDataFile(3, {0, 1, 2}, {}, true, 3, 2), false},
        {"a vertex count beyond the bytes", fn_kDataFile(3, {0, 1, 2}, {}).substr(0, 120), false},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NiStream kStream;
        EXPECT_EQ(LoadBytes(kStream, rk.m_kBytes), rk.m_bLoads) << kStream.GetLastErrorMessage();
    }
}
