// Skinning: bone bounds, software skinning, the table normalisation, cloning with and without
// the skeleton, viewer strings, the old stream forms and the damaged skins that must fail.
#include "TestGeometry.h"
#include "engine/main/NiMath.h"
#include <cstring>

TEST_F(SceneTest, BoneBoundsComeFromTheWeightedVertices)
{
    // No bone weights the third point, so it must not enlarge a bound.
    NiPoint3 akVerts[] = {{0, 0, 0}, {2, 0, 0}, {9, 9, 9}};
    NiSkinData::BoneData *pkBones = new NiSkinData::BoneData[2];
    // The two weighted points move up by 1 to (0, 0, 1) and (2, 0, 1). Their middle is (1, 0, 1)
    // and each lies 1 away from it.
    pkBones[0].m_kSkinToBone.m_Translate = NiPoint3(0, 0, 1);
    pkBones[0].m_usVerts = 2;
    pkBones[0].m_pkBoneVertData = NewArray<NiSkinData::BoneVertData>({{0, 1.0f}, {1, 1.0f}});
    pkBones[1].m_kSkinToBone.m_Translate = NiPoint3(5, 0, 0);
    // The positions are a local array that serves to work out the bounds, while the bone array
    // comes from the heap and passes to the skin data.
    NiSkinDataPtr spData = new NiSkinData(2, pkBones, NiTransform(), akVerts);
    EXPECT_EQ(spData->GetBoneData()[0].m_kBound, NiBound(NiPoint3(1, 0, 1), 1.0f));
    // No weights: the zero sphere carried by the skin-to-bone transform.
    EXPECT_EQ(spData->GetBoneData()[1].m_kBound, NiBound(NiPoint3(5, 0, 0), 0.0f));
}

TEST_F(SceneTest, DeformBlendsBonesAndKeepsToItsStride)
{
    SkinnedMesh kMesh = MakeSkinnedMesh(2, 2);
    NiSkinInstance *pkSkin = kMesh.m_spShape->GetSkinInstance();
    NiGeometryData *pkData = kMesh.m_spShape->GetModelData();
    ui16x usCount = pkData->GetVertexCount();

    // In the bind pose every vertex stays where it is.
    std::vector<NiPoint3> kOut(usCount), kNormals(usCount);
    // In this pose the skin-to-bone transforms cancel the placement of the bones, so a wrong order
    // of transforms would show here as a shift.
    pkSkin->Deform(pkData->GetVertices(), pkData->GetNormals(), usCount, kOut.data(), kNormals.data(), nullptr, nullptr, 12);
    for (ui16x us = 0; us < usCount; us++)
    {
        EXPECT_TRUE(NearlyEqual(kOut[us], pkData->GetVertices()[us])) << us;
        EXPECT_TRUE(NearlyEqual(kNormals[us], NiPoint3::UNIT_Z)) << us;
    }

    // Both bones moved up by 3: a vertex weighted 0.5 by each ends where one full weight puts it.
    for (NiNode *pkBone : kMesh.m_kBones)
        pkBone->SetTranslate(pkBone->GetTranslate() + NiPoint3(0, 3, 0));
    // The bones' world transforms change only with this update; without it Deform would still give
    // the old pose.
    kMesh.m_spRoot->Update(0.0f);
    // There are two elements for each vertex, all filled with a marker. With a stride of 24 bytes,
    // vertex 3 goes to element 6 and element 7 keeps its 7s.
    std::vector<NiPoint3> kWide(2 * usCount, NiPoint3(7, 7, 7));
    pkSkin->Deform(pkData->GetVertices(), nullptr, usCount, kWide.data(), nullptr, nullptr, nullptr, 24);
    for (ui16x us = 0; us < usCount; us++)
    {
        EXPECT_TRUE(NearlyEqual(kWide[2 * us], pkData->GetVertices()[us] + NiPoint3(0, 3, 0))) << us;
        EXPECT_EQ(kWide[2 * us + 1], NiPoint3(7, 7, 7)) << us; // the slots between are untouched
    }

    // The skinned bound follows the bones.
    kMesh.m_spShape->Update(0.0f);
    EXPECT_GT(kMesh.m_spShape->GetWorldBound().GetCenter().y, 3.0f);
}

TEST_F(SceneTest, NormalizeArrayGivesTheTableResultsBitForBit)
{
    NiPoint3 akVectors[] = {{3, 4, 0}, {0, 0, 0}, {1e-3f, 2e-3f, -5e-4f}, {123.5f, -7.25f, 0.125f}, {0, 0, 9}, {1, 1, 1}};
    // The normalisation works in place, so the originals are kept to compute the expected values
    // from.
    NiPoint3 akCopy[std::size(akVectors)];
    std::copy(std::begin(akVectors), std::end(akVectors), akCopy);
    NiNormalizeArray(akCopy, ui32x(std::size(akCopy)), sizeof(NiPoint3));
    for (size_t u = 0; u < std::size(akVectors); u++)
    {
        const NiPoint3 &rk = akVectors[u];
        f32x fL = rk.x * rk.x + rk.y * rk.y + rk.z * rk.z;
        NiPoint3 kExpected = rk;
        // A zero vector has no direction and stays as it is; dividing by its length would give
        // infinities or NaNs.
        if (fL > 0.0f)
        {
            // Bits 16-23 as a signed byte plus 128 index the table; the exponent is halved.
            ui32x uiBits;
            // Copying the bytes reads the float's bit pattern without breaking the aliasing rules.
            std::memcpy(&uiBits, &fL, 4);
            // For {3, 4, 0} the squared length is 25, with the bits 0x41C80000. Bits 16-23 are
            // 0xC8, as a signed byte -56, so the index is 72. The top bit of that byte is the
            // lowest exponent bit, so the index also tells odd exponents from even ones.
            i32x iIndex = i32x(i8x(ui8x(uiBits >> 16))) + 128;
            // For 25 the exponent is 131 - 127 = 4, which halves to 2. The root then starts from 2
            // to the power 2 = 4, and the table supplies the fraction that brings it near 5.
            i32x iExponent = i32x((uiBits >> 23) & 0xFF) - 127;
            // The shift rounds down for negative exponents too: -1 gives -1, where a division by 2
            // would give 0. The odd part lost here is covered by the table index.
            ui32x uiRoot = (ui32x((iExponent >> 1) + 127) << 23) | NiGetSqrtTable()[iIndex];
            f32x fRoot;
            std::memcpy(&fRoot, &uiRoot, 4);
            // One reciprocal and three products, in this order. Dividing each component by the
            // root could round differently in the last bit.
            f32x fInverse = 1.0f / fRoot;
            kExpected = NiPoint3(rk.x * fInverse, rk.y * fInverse, rk.z * fInverse);
        }
        // The bytes are compared because a tolerance would hide a last-bit difference, and ==
        // would take 0 and -0 as equal.
        EXPECT_EQ(std::memcmp(&akCopy[u], &kExpected, sizeof(NiPoint3)), 0) << u;
    }
}

TEST_F(SceneTest, SkinnedClonesShareOrRebindTheirSkin)
{
    SkinnedMesh kMesh = MakeSkinnedMesh(2, 2);
    NiSkinInstance *pkSkin = kMesh.m_spShape->GetSkinInstance();

    // Without the skeleton: the same instance.
    NiPointer<NiObject> spShapeClone = kMesh.m_spShape->Clone();
    EXPECT_EQ(NiDynamicCast<NiTriShape>(spShapeClone)->GetSkinInstance(), pkSkin);

    // With it: a new instance bound to the cloned bones, shared by two clones made in one process.
    // A second shape sharing the instance: both clones get the one cloned instance.
    NiTriShape *pkTwin = new NiTriShape(static_cast<NiTriShapeData *>(kMesh.m_spShape->GetModelData()));
    pkTwin->SetSkinInstance(pkSkin);
    // The twin becomes child 3, after the shape (0) and the two bones (1 and 2). The checks on the
    // clone rely on these positions.
    kMesh.m_spRoot->AttachChild(pkTwin);
    // The cloning process remembers which clone belongs to which original, so both steps must use
    // the same one. CreateClone makes the copies; ProcessClone, called on the original root, then
    // points links such as the skin's bones at them.
    NiCloningProcess kCloning;
    NiPointer<NiObject> spRootClone = kMesh.m_spRoot->CreateClone(kCloning);
    kMesh.m_spRoot->ProcessClone(kCloning);
    NiNode *pkRootClone = NiDynamicCast<NiNode>(spRootClone);
    NiTriShape *pkShapeClone = NiDynamicCast<NiTriShape>(pkRootClone->GetAt(0));
    NiSkinInstance *pkSkinClone = pkShapeClone->GetSkinInstance();
    ASSERT_TRUE(pkSkinClone);
    EXPECT_NE(pkSkinClone, pkSkin);
    // The skin data is shared, not copied; the new instance exists for its own bone and root
    // links.
    EXPECT_EQ(pkSkinClone->GetSkinData(), pkSkin->GetSkinData());
    EXPECT_EQ(pkSkinClone->GetRootParent(), pkRootClone);
    EXPECT_EQ(pkSkinClone->GetBones()[1], pkRootClone->GetAt(2));
    EXPECT_EQ(NiDynamicCast<NiTriShape>(pkRootClone->GetAt(3))->GetSkinInstance(), pkSkinClone);
}

TEST_F(SceneTest, SkinViewerStringsListBonesSortedWithUnnamedLast)
{
    SkinnedMesh kMesh = MakeSkinnedMesh(3, 3);
    // The names are chosen so that the sorted order (bones 2, 0, 1) differs from the bone order.
    kMesh.m_kBones[0]->SetName("zeta");
    kMesh.m_kBones[1]->SetName(nullptr);
    kMesh.m_kBones[2]->SetName("alpha");
    kMesh.m_spRoot->SetName("root");
    NiViewerStringsArray kStrings(0, 8);
    kMesh.m_spShape->GetSkinInstance()->GetViewerStrings(&kStrings);
    // The lines are copied into std::string objects, because the viewer strings are deleted before
    // the checks run.
    std::vector<std::string> kLines;
    for (ui32x ui = 0; ui < kStrings.GetSize(); ui++)
        kLines.push_back(kStrings.GetAt(ui));
    NiDeleteViewerStrings(&kStrings);
    // At least three lines are needed, or the step back from the end below would leave the vector.
    ASSERT_GE(kLines.size(), 3u);
    std::vector<std::string> kTail(kLines.end() - 3, kLines.end());
    EXPECT_EQ(kTail[0].find("alpha") != std::string::npos && kTail[0].find("  0") != std::string::npos, true) << kTail[0];
    EXPECT_NE(kTail[1].find("zeta"), std::string::npos);
    EXPECT_NE(kTail[2].find("<noname>"), std::string::npos);
    // The root parent's line may stand anywhere, so all the lines are searched for one with both
    // texts.
    bool bRoot = false;
    for (const std::string &rk : kLines)
        bRoot = bRoot || (rk.find("Root Parent") != std::string::npos && rk.find("root") != std::string::npos);
    EXPECT_TRUE(bRoot);
}

// ---------------------------------------------------------------------------------------
// Old forms and damaged skins

namespace
{
// A root node with a skinned three-vertex triangle list and two bones, written for one version:
// 0 root, 1 shape, 2 shape data, 3 skin instance, 4 skin data, 5 and 6 bones, 7 the partition.
struct SkinFile
{
    // The defaults describe a file that loads. A test changes single fields to get another version
    // or one particular kind of damage.
    ui32x m_uiVersion = NifVersion(10, 2, 0, 0);
    bool m_bPartition = true;
    ui32x m_uiRoot = 0;
    // Links are object numbers in the file, so 5 and 6 are the two bone nodes.
    std::vector<ui32x> m_kBones = {5, 6};
    // The bone count of the skin data is kept apart from m_kBones so that the two can be made to
    // disagree.
    ui32x m_uiDataBones = 2;
    // The mesh and the partition have three vertices each, so in this field and the next two 2 is
    // the last valid number and 3 the first one beyond.
    ui16x m_usWeightVertex = 2;
    ui16x m_usPartitionIndex = 2;
    ui16x m_usPartitionMap = 2;
    // The partition has two bones, so a palette entry may be 0 or 1.
    ui8x m_ucPalette = 1;

    std::string Bytes() const
    {
        ui32x uiV = m_uiVersion;
        bool bDataLinksPartition = uiV >= NifVersion(4, 0, 0, 1) && uiV <= NifVersion(10, 1, 0, 100);
        std::vector<std::string> kNames = {"NiNode", "NiTriShape", "NiTriShapeData", "NiSkinInstance", "NiSkinData", "NiSkinPartition"};
        // Each object names its type by position in kNames: the root and both bones share entry 0.
        // The order has to match the order in which the objects are written below, because links
        // count by it.
        std::vector<ui16x> kIndexes = {0, 1, 2, 3, 4, 0, 0};
        if (m_bPartition)
            kIndexes.push_back(5);
        SceneBytes k(uiV);
        // Old files keep the propagation mode in the flags: 2 carries no collision data.
        ui16x usFlags = uiV < NifVersion(5, 0, 0, 19) ? 4 : 0;
        k.Header(ui32x(kIndexes.size())).Tables(kNames, kIndexes);
        // The shape and the two bones become children 0, 1 and 2, the positions that the loading
        // test looks them up by.
        k.Object("NiNode").Named("root", {}).AV(usFlags).NodeLinks({1, 5, 6});
        k.Object("NiTriShape").Named("shape", {}).AV(usFlags).U32(2).U32(3);
        if (uiV >= NifVersion(5, 0, 0, 21))
            k.U8(0);
        k.Object("NiTriShapeData");
        {
            // Three vertices, one triangle, no groups, in the version's layout.
            auto fnPresence = [&](bool _b) {
                if (uiV >= NifVersion(4, 1, 0, 0))
                    k.U8(_b ? 1 : 0);
                else
                    k.U32(_b ? 1 : 0);
            };
            if (uiV >= NifVersion(10, 1, 0, 114))
                k.U32(0);
            k.U16(3);
            if (uiV >= NifVersion(10, 0, 1, 16))
                k.U8(0).U8(0);
            fnPresence(true);
            k.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
            if (uiV >= NifVersion(10, 0, 0, 2))
                k.U16(0);
            fnPresence(false);
            k.Floats({0, 0, 0, 1});
            fnPresence(false);
            if (uiV < NifVersion(10, 0, 0, 2))
                k.U16(0);
            if (uiV < NifVersion(4, 1, 0, 0))
                k.U32(0);
            if (uiV >= NifVersion(5, 0, 0, 10))
                k.U16(0);
            // One triangle, then the length of its index list, 1 x 3 = 3.
            k.U16(1).U32(3);
            if (uiV >= NifVersion(10, 0, 1, 17))
                k.U8(1);
            k.U16(0).U16(1).U16(2).U16(0);
        }
        k.Object("NiSkinInstance").U32(4);
        // The link is written even without a partition, as a null link; dropping it would shift
        // everything after it.
        if (uiV > NifVersion(10, 1, 0, 100))
            k.U32(m_bPartition ? 7 : NiStream::NULL_LINK);
        k.U32(m_uiRoot).Links(m_kBones);
        // The transform is thirteen floats: a 3 x 3 identity, a zero translation and a scale of 1.
        k.Object("NiSkinData").Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}).U32(m_uiDataBones);
        if (bDataLinksPartition)
            k.U32(m_bPartition ? 7 : NiStream::NULL_LINK);
        if (uiV >= NifVersion(4, 1, 0, 13))
            k.U8(1);
        // The loop follows the declared count, so with three data bones a third record really is
        // there. The file stays well formed, and the mismatch with the instance is its only
        // damage.
        for (ui32x ui = 0; ui < m_uiDataBones; ui++)
        {
            k.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}).Floats({0, 0, 0, 1});
            // Two weights of 0.5 each. The first bone carries the adjustable vertex number, while
            // the others name vertex 1, which the loading test reads back from bone 1.
            k.U16(2).U16(0).F32(0.5f).U16(ui == 0 ? m_usWeightVertex : 1).F32(0.5f);
        }
        // This single version has one extra byte after the bones. If it were left unread, the next
        // object would start a byte too early.
        if (uiV == NifVersion(4, 1, 0, 9))
            k.U8(0xEE);
        k.Object("NiNode").Named("b0", {}).AV(usFlags).NodeLinks({});
        k.Object("NiNode").Named("b1", {}).AV(usFlags).NodeLinks({});
        if (m_bPartition)
        {
            bool bFlags = uiV >= NifVersion(10, 0, 1, 18);
            k.Object("NiSkinPartition").U32(1);
            // Three vertices, one triangle, two bones and two weights per vertex set the array
            // sizes below: 3 x 2 = 6 weights and as many palette entries.
            k.U16(3).U16(1).U16(2).U16(0).U16(2);
            k.U16(0).U16(1);
            if (bFlags)
                k.U8(1);
            k.U16(0).U16(1).U16(m_usPartitionMap);
            if (bFlags)
                k.U8(1);
            // The rows are (1, 0), (0.5, 0.5) and (0, 1), so element 3 is the second weight of
            // vertex 1.
            k.Floats({1, 0, 0.5f, 0.5f, 0, 1});
            if (bFlags)
                k.U8(1);
            k.U16(0).U16(1).U16(m_usPartitionIndex);
            // The leading 1 marks the palette as present and is written for every version. Six
            // entries follow, two per vertex, with the adjustable one at index 4.
            k.U8(1).U8(0).U8(1).U8(0).U8(1).U8(m_ucPalette).U8(0);
        }
        k.Roots({0});
        return k.Bytes();
    }
};
} // namespace

TEST_F(SceneTest, OldSkinFormsLoad)
{
    for (ui32x uiVersion : {NifVersion(4, 0, 0, 2), NifVersion(4, 1, 0, 9), NifVersion(4, 1, 0, 12), NifVersion(10, 0, 1, 2),
                            NifVersion(10, 0, 1, 18), NifVersion(10, 1, 0, 100), NifVersion(10, 1, 0, 101), NifVersion(10, 2, 0, 0)})
    {
        SCOPED_TRACE(uiVersion);
        SkinFile kFile;
        kFile.m_uiVersion = uiVersion;
        // Files before 4.0.0.1 keep no partition anywhere.
        kFile.m_bPartition = uiVersion >= NifVersion(4, 0, 0, 1);
        NiStream kStream;
        ASSERT_TRUE(LoadBytes(kStream, kFile.Bytes())) << kStream.GetLastErrorMessage();
        NiNode *pkRoot = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkRoot);
        NiTriShape *pkShape = NiDynamicCast<NiTriShape>(pkRoot->GetAt(0));
        ASSERT_TRUE(pkShape && pkShape->GetSkinInstance());
        NiSkinInstance *pkSkin = pkShape->GetSkinInstance();
        EXPECT_EQ(pkSkin->GetRootParent(), pkRoot);
        EXPECT_EQ(pkSkin->GetBones()[1], pkRoot->GetAt(2));
        const NiSkinData::BoneData &rkBone = pkSkin->GetSkinData()->GetBoneData()[1];
        ASSERT_TRUE(rkBone.m_pkBoneVertData);
        EXPECT_EQ(rkBone.m_pkBoneVertData[1].m_usVert, 1);
        // Even when the file keeps the link in the skin data, the data holds no partition after
        // loading; the instance has it, as checked next.
        EXPECT_EQ(pkSkin->GetSkinData()->GetSkinPartition(), nullptr);
        if (kFile.m_bPartition)
        {
            ASSERT_TRUE(pkSkin->GetSkinPartition());
            const NiSkinPartition::Partition &rk = pkSkin->GetSkinPartition()->GetPartitions()[0];
            EXPECT_EQ(rk.m_pusTriList[2], 2);
            EXPECT_EQ(rk.m_pfWeights[3], 0.5f);
            EXPECT_EQ(rk.m_pucBonePalette[5], 0);
        }
    }
}

TEST_F(SceneTest, DamagedSkinsFail)
{
    struct Case
    {
        const char *m_pcWhat;
        // Each damaged row starts from the good defaults and changes one field, so a failed load
        // can be put down to that field. The first row shows that the defaults do load.
        SkinFile m_kFile;
        bool m_bLoads;
    } akCases[] = {
        {"a good skin", {}, true},
        {"a weight naming a vertex beyond the mesh", [] { SkinFile k; k.m_usWeightVertex = 3; return k; }(), false},
        {"a null bone", [] { SkinFile k; k.m_kBones = {5, NiStream::NULL_LINK}; return k; }(), false},
        {"a bone that is skin data", [] { SkinFile k; k.m_kBones = {5, 4}; return k; }(), false},
        {"a null root", [] { SkinFile k; k.m_uiRoot = NiStream::NULL_LINK; return k; }(), false},
        {"a root that is shape data", [] { SkinFile k; k.m_uiRoot = 2; return k; }(), false},
        {"fewer instance bones than data bones", [] { SkinFile k; k.m_kBones = {5}; return k; }(), false},
        {"more data bones than instance bones", [] { SkinFile k; k.m_uiDataBones = 3; return k; }(), false},
        {"a partition triangle beyond its vertices", [] { SkinFile k; k.m_usPartitionIndex = 3; return k; }(), false},
        {"a partition bone index beyond its bones", [] { SkinFile k; k.m_ucPalette = 2; return k; }(), false},
        {"a partition vertex beyond the mesh", [] { SkinFile k; k.m_usPartitionMap = 3; return k; }(), false},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        std::string kBytes = rk.m_kFile.Bytes();
        NiStream kStream;
        // The result is compared with the expected one and not just required to be false, so the
        // good skin runs through the same loop.
        EXPECT_EQ(LoadBytes(kStream, kBytes), rk.m_bLoads) << kStream.GetLastErrorMessage();
    }
}
