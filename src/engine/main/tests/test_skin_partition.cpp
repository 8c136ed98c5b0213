// Skin partitions computed from a mesh and its skin: limits per triangle and per vertex, the
// merging of bone sets, degenerate triangles, zero weights, and vertices placed as Deform does.
#include "TestGeometry.h"

namespace
{
// A mesh of the given positions and triangles, and skin data whose bones weight the vertices
// as given: per vertex a list of (bone, weight).
struct SkinCase
{
    NiTriShapeDataPtr m_spMesh;
    NiSkinDataPtr m_spSkin;
};

// The skin data wants, for each bone, a list of vertices, so the lists given per vertex are turned
// round here. Bone numbers must be below _uiBones, since they index kPerBone directly. The heap
// arrays are handed to the mesh and the skin data and are not freed here.
SkinCase fn_kSkin(const std::vector<NiPoint3> &_kPositions, const std::vector<ui16x> &_kTriangles,
                  const std::vector<std::vector<std::pair<ui16x, f32x>>> &_kWeights, ui32x _uiBones)
{
    NiPoint3 *pkVerts = new NiPoint3[_kPositions.size()];
    std::copy(_kPositions.begin(), _kPositions.end(), pkVerts);
    ui16x *pusList = new ui16x[_kTriangles.size()];
    std::copy(_kTriangles.begin(), _kTriangles.end(), pusList);
    SkinCase k;
    k.m_spMesh = new NiTriShapeData(ui16x(_kPositions.size()), pkVerts, nullptr, nullptr, nullptr, 0, 0, ui16x(_kTriangles.size() / 3), pusList);
    std::vector<std::vector<NiSkinData::BoneVertData>> kPerBone(_uiBones);
    // A vertex 1 with {(2, 0.6), (3, 0.4)} adds {1, 0.6} to bone 2 and {1, 0.4} to bone 3. Walking
    // the vertices in order keeps each bone's list ascending, and entries of weight 0 are kept
    // too.
    for (ui16x us = 0; us < _kWeights.size(); us++)
    {
        for (const auto &rk : _kWeights[us])
            kPerBone[rk.first].push_back({us, rk.second});
    }
    NiSkinData::BoneData *pkBones = new NiSkinData::BoneData[_uiBones];
    for (ui32x ui = 0; ui < _uiBones; ui++)
    {
        pkBones[ui].m_usVerts = ui16x(kPerBone[ui].size());
        // One element more than needed is allocated, so a bone without weights still has a real
        // element behind its pointer. m_usVerts gives the true length.
        pkBones[ui].m_pkBoneVertData = new NiSkinData::BoneVertData[kPerBone[ui].size() + 1];
        std::copy(kPerBone[ui].begin(), kPerBone[ui].end(), pkBones[ui].m_pkBoneVertData);
    }
    // The skin data works out the bone bounds from these positions, so the array given to the mesh
    // must still be alive here.
    k.m_spSkin = new NiSkinData(_uiBones, pkBones, NiTransform(), pkVerts);
    return k;
}

// The weight a partition gives a mesh vertex for a skin bone (0 when it does not use it).
f32x fn_fWeight(const NiSkinPartition::Partition &_rk, ui16x _usMeshVertex, ui16x _usBone)
{
    // A partition's arrays are indexed by its own vertex numbers, so the mesh vertex is first
    // looked up in the vertex map. A vertex that is not in the partition also answers 0.
    for (ui16x usV = 0; usV < _rk.m_usVertices; usV++)
    {
        if (_rk.m_pusVertexMap[usV] != _usMeshVertex)
            continue;
        f32x fSum = 0.0f;
        for (ui16x usK = 0; usK < _rk.m_usBonesPerVertex; usK++)
        {
            // With a palette, a slot names a position in the partition's bone list, and that list
            // names the skin bone. Without one, slot 0 is the first bone of the list, slot 1 the
            // second, and so on.
            ui16x usLocal = _rk.m_pucBonePalette ? _rk.m_pucBonePalette[usV * _rk.m_usBonesPerVertex + usK] : usK;
            if (_rk.m_pusBones[usLocal] == _usBone)
                fSum += _rk.m_pfWeights[usV * _rk.m_usBonesPerVertex + usK];
        }
        // The search ends at the first entry for the vertex, so this takes a mesh vertex to stand
        // at most once in a partition's map.
        return fSum;
    }
    return 0.0f;
}

// Points 1, 3 and 4 share one place. The triangle uses 0 to 2; the last two are there to show how
// vertices at the same place are treated.
const std::vector<NiPoint3> s_kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}};
} // namespace

TEST_F(SceneTest, PartitionsTrimTrianglesAndVerticesToTheLimits)
{
    // B = 4 and bones {0..4} on one triangle: bone 3 has the smallest largest weight (0.4); it
    // goes from the triangle and from vertex 3, which shares vertex 1's place and bone list,
    // but not from vertex 4, which shares the place only.
    SkinCase k = fn_kSkin(s_kTriangle, {0, 1, 2},
                          {{{0, 0.5f}, {1, 0.5f}}, {{2, 0.6f}, {3, 0.4f}}, {{4, 0.9f}, {1, 0.1f}}, {{2, 0.6f}, {3, 0.4f}}, {{3, 1.0f}}}, 5);
    NiSkinPartitionPtr spPartition = new NiSkinPartition;
    // At most four bones per partition and two per vertex. The largest weights on the triangle are
    // 0.5, 0.5, 0.6, 0.4 and 0.9 for bones 0 to 4, so bone 3 is the one to drop.
    ASSERT_TRUE(spPartition->MakePartitions(k.m_spMesh, k.m_spSkin, 4, 2, false));
    ASSERT_EQ(spPartition->GetPartitionCount(), 1u);
    const NiSkinPartition::Partition &rk = spPartition->GetPartitions()[0];
    EXPECT_EQ(std::vector<ui16x>(rk.m_pusBones, rk.m_pusBones + rk.m_usBones), (std::vector<ui16x>{0, 1, 2, 4}));
    // Vertex 1 had 0.6 and 0.4. Without bone 3 the 0.6 is scaled back to a sum of 1, giving 1.0.
    // Bone 2 is third in the list while a vertex has two slots, so it can be found here only
    // through a palette, even though the call passed false.
    EXPECT_EQ(fn_fWeight(rk, 1, 2), 1.0f);
    EXPECT_EQ(fn_fWeight(rk, 0, 0), 0.5f);
    EXPECT_EQ(rk.m_usBonesPerVertex, 2);
    // Per-vertex rows run from the largest weight down.
    EXPECT_EQ(rk.m_pfWeights[2 * 2], 0.9f);
    EXPECT_FLOAT_EQ(rk.m_pfWeights[2 * 2 + 1], 0.1f);
    // The slot freed by bone 3 stays in the row with weight 0, since each row has the same width.
    EXPECT_EQ(rk.m_pfWeights[1 * 2 + 1], 0.0f);

    // A vertex that would lose its last bone makes the whole split fail.
    SkinCase kLone = fn_kSkin(s_kTriangle, {0, 1, 2}, {{{0, 1.0f}}, {{1, 1.0f}}, {{1, 1.0f}}, {}, {}}, 2);
    NiSkinPartitionPtr spFailed = new NiSkinPartition;
    // With one bone allowed, either bone 0 or bone 1 must go. Dropping 0 strips vertex 0, and
    // dropping 1 strips vertices 1 and 2.
    EXPECT_FALSE(spFailed->MakePartitions(kLone.m_spMesh, kLone.m_spSkin, 1, 1, false));
    // After a failure no partial result is left behind.
    EXPECT_EQ(spFailed->GetPartitionCount(), 0u);
}

TEST_F(SceneTest, PartitionBoneSetsMergeWithinTheBoneLimit)
{
    std::vector<NiPoint3> kQuad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Triangle 0-1-2 uses bones {1, 2}; triangle 0-2-3 uses {2, 3}; a degenerate 1-1-3 uses none.
    std::vector<std::vector<std::pair<ui16x, f32x>>> kWeights = {{{2, 1.0f}}, {{1, 1.0f}}, {{2, 1.0f}}, {{3, 0.0f}, {2, 0.0f}}};
    struct Case
    {
        ui32x m_uiMaxBones;
        ui32x m_uiPerVertex;
        // Together the two triangles use {1, 2, 3}. That fits a limit of 3 and gives one
        // partition; a limit of 2 keeps {1, 2} and {2, 3} apart. The third case changes only the
        // bones allowed per vertex and must not alter the count.
        ui32x m_uiPartitions;
    } akCases[] = {{3, 2, 1}, {2, 2, 2}, {3, 3, 1}};
    for (const Case &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_uiMaxBones);
        // Vertex 3 names bones 3 and 2 with weight 0, and these still count as used. Bone 0 has no
        // vertices, which covers an empty bone list as well.
        SkinCase k = fn_kSkin(kQuad, {0, 1, 2, 0, 2, 3, 1, 1, 3}, kWeights, 4);
        NiSkinPartitionPtr spPartition = new NiSkinPartition;
        ASSERT_TRUE(spPartition->MakePartitions(k.m_spMesh, k.m_spSkin, rkCase.m_uiMaxBones, rkCase.m_uiPerVertex, true));
        ASSERT_EQ(spPartition->GetPartitionCount(), rkCase.m_uiPartitions);
        ui32x uiTriangles = 0;
        for (ui32x ui = 0; ui < spPartition->GetPartitionCount(); ui++)
            uiTriangles += spPartition->GetPartitions()[ui].m_usTriangles;
        EXPECT_EQ(uiTriangles, 2u); // the degenerate one belongs nowhere
        // Weights that sum to 0 become equal shares.
        for (ui32x ui = 0; ui < spPartition->GetPartitionCount(); ui++)
        {
            const NiSkinPartition::Partition &rk = spPartition->GetPartitions()[ui];
            // When there are two partitions, only one has vertex 3. It is searched for first
            // because fn_fWeight answers 0 for an absent vertex, which would look like a wrong
            // weight.
            if (std::find(rk.m_pusVertexMap, rk.m_pusVertexMap + rk.m_usVertices, 3) != rk.m_pusVertexMap + rk.m_usVertices)
            {
                // 0 + 0 cannot be scaled to a sum of 1, so the two bones get 1/2 each.
                EXPECT_EQ(fn_fWeight(rk, 3, 3), 0.5f);
                EXPECT_EQ(fn_fWeight(rk, 3, 2), 0.5f);
            }
        }
    }
}

TEST_F(SceneTest, PartitionsPlaceEveryVertexWhereDeformDoes)
{
    struct Case
    {
        ui32x m_uiMaxBones;
        ui32x m_uiPerVertex;
        bool m_bPalette;
    } akCases[] = {{3, 2, false}, {4, 4, true}, {4, 4, false}, {3, 3, true}};
    for (const Case &rkCase : akCases)
    {
        // The trace numbers are 32, 44, 44 and 33; the two equal ones differ in the palette flag.
        SCOPED_TRACE(rkCase.m_uiMaxBones * 10 + rkCase.m_uiPerVertex);
        SkinnedMesh kMesh = MakeSkinnedMesh(9, 6);
        for (ui32x ui = 0; ui < kMesh.m_kBones.size(); ui++)
        {
            NiMatrix3 kRotate;
            // Each bone gets its own turn and lift, bone 2 for instance 0.4 radians and 1.0 up, so
            // a weight tied to the wrong bone moves the vertex visibly.
            kRotate.MakeZRotation(0.2f * f32x(ui));
            kMesh.m_kBones[ui]->SetRotate(kRotate);
            kMesh.m_kBones[ui]->SetTranslate(kMesh.m_kBones[ui]->GetTranslate() + NiPoint3(0, 0.5f * f32x(ui), 0));
        }
        // Both Deform and the sum below work from world transforms, so the new local ones must be
        // passed down first.
        kMesh.m_spRoot->Update(0.0f);
        NiSkinInstance *pkSkin = kMesh.m_spShape->GetSkinInstance();
        NiTriShapeData *pkData = static_cast<NiTriShapeData *>(kMesh.m_spShape->GetModelData());
        ui16x usCount = pkData->GetVertexCount();
        std::vector<NiPoint3> kDeformed(usCount);
        // The stride of 12 bytes packs the points tightly, as three floats each. Normals are left
        // out with null.
        pkSkin->Deform(pkData->GetVertices(), nullptr, usCount, kDeformed.data(), nullptr, nullptr, nullptr, 12);

        NiSkinPartitionPtr spPartition = new NiSkinPartition;
        ASSERT_TRUE(spPartition->MakePartitions(pkData, pkSkin->GetSkinData(), rkCase.m_uiMaxBones, rkCase.m_uiPerVertex, rkCase.m_bPalette));
        ASSERT_GT(spPartition->GetPartitionCount(), 0u);
        // Only the root's world transform is inverted, because the call binds tighter than the
        // product. The result carries world positions back into the space in which Deform writes.
        NiTransform kWorldToSkin = pkSkin->GetSkinData()->GetRootParentToSkin() * kMesh.m_spRoot->GetWorldTransform().Invert();
        std::vector<bool> kSeen(usCount, false);
        for (ui32x uiP = 0; uiP < spPartition->GetPartitionCount(); uiP++)
        {
            const NiSkinPartition::Partition &rk = spPartition->GetPartitions()[uiP];
            // In each of these cases the per-vertex limit does not exceed the bone limit, so the
            // larger of the two is the bone limit.
            EXPECT_LE(rk.m_usBones, std::max(rkCase.m_uiMaxBones, rkCase.m_uiPerVertex));
            for (ui16x usV = 0; usV < rk.m_usVertices; usV++)
            {
                ui16x usMesh = rk.m_pusVertexMap[usV];
                NiPoint3 kSum = NiPoint3::ZERO;
                for (ui16x usK = 0; usK < rk.m_usBonesPerVertex; usK++)
                {
                    ui16x usLocal = rk.m_pucBonePalette ? rk.m_pucBonePalette[usV * rk.m_usBonesPerVertex + usK] : usK;
                    ui16x usBone = rk.m_pusBones[usLocal];
                    // Read from right to left: from skin space to the bone, from the bone to the
                    // world, and back to skin space. usBone is a skin bone number, so the
                    // partition's local number has to be translated before this point.
                    NiTransform kM = kWorldToSkin * pkSkin->GetBones()[usBone]->GetWorldTransform() *
                                     pkSkin->GetSkinData()->GetBoneData()[usBone].m_kSkinToBone;
                    kSum += (kM * pkData->GetVertices()[usMesh]) * rk.m_pfWeights[usV * rk.m_usBonesPerVertex + usK];
                }
                EXPECT_TRUE(NearlyEqual(kSum, kDeformed[usMesh])) << usMesh;
                kSeen[usMesh] = true;
            }
        }
        // A vertex left out of all partitions would escape the comparison above, so the marks must
        // cover the whole mesh. A vertex in several partitions is compared in each.
        EXPECT_EQ(std::count(kSeen.begin(), kSeen.end(), true), usCount);
    }
}
