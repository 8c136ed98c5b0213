// Collision data: its modes and volumes through the stream, the conversion of old files'
// settings, keep flags, world volume and velocity, world points and the box tree after the
// geometry's data is replaced.
#include "CollisionScene.h"
#include "engine/collision/NiCollisionData.h"
#include "engine/collision/NiOrientedBoxTree.h"
#include "engine/collision/NiPick.h"
#include "engine/main/tests/TestNif.h"
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// A case name for the failure trace together with the check to run.
struct DataCase
{
    const char *m_pcName;
    std::function<void()> m_fnCheck;
};

// Runs the cases in order. A fatal assertion inside a check ends just that check, and the loop
// goes on with the next one.
void RunCases(const std::vector<DataCase> &_rkCases)
{
    for (const DataCase &rkCase : _rkCases)
    {
        SCOPED_TRACE(rkCase.m_pcName);
        rkCase.m_fnCheck();
    }
}

// Returns an object's viewer strings as std::string copies. The copies must be made before
// NiDeleteViewerStrings releases the originals.
std::vector<std::string> ViewerLines(NiObject &_rkObject)
{
    NiViewerStringsArray kStrings;
    _rkObject.GetViewerStrings(&kStrings);
    std::vector<std::string> kLines;
    for (ui32x ui = 0; ui < kStrings.GetSize(); ui++)
    {
        // An empty slot of the array holds null, which cannot be turned into a std::string.
        if (kStrings.GetAt(ui))
            kLines.push_back(kStrings.GetAt(ui));
    }
    NiDeleteViewerStrings(&kStrings);
    return kLines;
}

// Matches whole lines exactly and returns how often one occurs, so a line printed twice can be
// told from one printed once.
ui32x Count(const std::vector<std::string> &_rkLines, const std::string &_rkLine)
{
    return ui32x(std::count(_rkLines.begin(), _rkLines.end(), _rkLine));
}

// A unit square in the plane z = 0, made of two triangles that share the diagonal from vertex 0 to
// vertex 2.
MeshArrays Quad()
{
    MeshArrays k;
    k.m_kVertices = {NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(1, 1, 0), NiPoint3(0, 1, 0)};
    k.m_kIndices = {0, 1, 2, 0, 2, 3};
    return k;
}

// Gives an object new collision data. The returned pointer is only for convenience: the object
// holds the data, so it must not be used after the object is gone.
NiCollisionData *Attach(NiAVObject *_pkObject)
{
    NiCollisionData *pkData = new NiCollisionData;
    pkData->SetSceneObject(_pkObject);
    return pkData;
}

// Accepts null, so the result of a failed load or cast can be passed straight in. It also gives
// null when the object has no collision object or one of another kind.
NiCollisionData *DataOf(NiAVObject *_pkObject)
{
    return _pkObject ? NiDynamicCast<NiCollisionData>(_pkObject->GetCollisionObject()) : nullptr;
}

// Saves a scene to memory and returns the bytes. The size is passed to the string explicitly
// because the data contains zero bytes.
std::string SaveScene(NiObject *_pkRoot)
{
    NiStream kStream;
    kStream.InsertObject(_pkRoot);
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    EXPECT_TRUE(kStream.Save(pcBuffer, uiSize));
    std::string kBytes(pcBuffer, uiSize);
    // Save allocates the buffer and leaves it to the caller, so it is released here once its bytes
    // have been copied.
    delete[] pcBuffer;
    return kBytes;
}

// Loads a scene from bytes and returns its first root, or null when loading fails or there is no
// root. The error code is stored in both cases if the caller asks for it.
NiObjectPtr LoadScene(const std::string &_rkBytes, ui32x *_puiError = nullptr)
{
    NiStream kStream;
    bool bLoaded = kStream.Load(_rkBytes.data(), ui32x(_rkBytes.size()));
    if (_puiError)
        *_puiError = kStream.GetLastError();
    // The counted pointer is formed before the local stream is destroyed, so the root outlives the
    // stream that read it.
    return bLoaded && kStream.GetRootObjectCount() ? kStream.GetRootObjectAt(0) : nullptr;
}

// A volume record: type code then fields.
void WriteSphere(NifBytes &_rk, NiPoint3 _kCenter, f32x _fRadius)
{
    // The field order is the file's: type code, centre, radius. Both file builders put a
    // has-volume byte of 1 in front of it.
    _rk.U32(NiCollisionVolume::SPHERE_BV).F32(_kCenter.x).F32(_kCenter.y).F32(_kCenter.z).F32(_fRadius);
}

// A node of a file before 5.0.0.19 with its collision settings inside: the old mode in bits
// 1-3 of the flags, a velocity and a has-volume flag followed by the volume.
std::string OldNodeFile(ui32x _uiOldMode, bool _bVolume, NiPoint3 _kVelocity)
{
    const ui32x uiVersion = NifVersion(5, 0, 0, 6);
    NifBytes k(uiVersion);
    k.Header(1).Tables({"NiNode"}, {0}).Object("NiNode").Named("old", {});
    // The shift places the mode above bit 0: mode 3 is stored as 6 and mode 5 as 10.
    k.U16(ui16x(_uiOldMode << 1));
    // Thirteen floats: a zero translation, the nine entries of an identity rotation and a scale of
    // 1.
    for (f32x f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f})
        k.F32(f);
    k.F32(_kVelocity.x).F32(_kVelocity.y).F32(_kVelocity.z);
    k.U32(0);
    k.U8(_bVolume ? 1 : 0);
    // The volume's bytes may follow only when the flag above is 1; otherwise the reader would take
    // them for the next fields.
    if (_bVolume)
        WriteSphere(k, NiPoint3(1, 2, 3), 4.0f);
    k.U32(0).U32(0);
    k.Roots({0});
    return k.Bytes();
}

// A triangle shape with its data and a collision block, in the form of a file between
// 5.0.0.19 and 10.0.1.16 (no keep flags in the data; one mode value before 10.0.1.6).
std::string BlockShapeFile(ui32x _uiVersion, ui32x _uiPropagation, ui32x _uiCollisionMode)
{
    NifBytes k(_uiVersion);
    // Three blocks, one of each type, so block 0 is the shape, 1 its data and 2 the collision
    // data. The links written below use these numbers.
    k.Header(3).Tables({"NiTriShape", "NiTriShapeData", "NiCollisionData"}, {0, 1, 2});
    // The shape: named part, object part with the collision link, data and skin links, no shader.
    k.Object("NiTriShape").Named("shape", {});
    k.U16(0);
    for (f32x f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f})
        k.F32(f);
    // The 2 links to the collision block.
    k.U32(0).U32(2);
    // The 1 links to the geometry data; there is no skin and no shader.
    k.U32(1).U32(NiStream::NULL_LINK).U8(0);
    // The data: three vertices, no normals or colours, one triangle.
    k.Object("NiTriShapeData");
    k.U16(3).U8(1);
    for (f32x f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f})
        k.F32(f);
    k.U16(0).U8(0);
    k.F32(0.3f).F32(0.3f).F32(0.0f).F32(1.0f);
    k.U8(0).U16(0);
    // One triangle with three indices: 0, 1 and 2.
    k.U16(1).U32(3).U16(0).U16(1).U16(2).U16(0);
    // The collision block.
    k.Object("NiCollisionData").U32(0).U32(_uiPropagation);
    // Written only for versions that have the field. An extra word in an older file would shift
    // everything after it, starting with the has-volume flag.
    if (_uiVersion >= NifVersion(10, 0, 1, 6))
        k.U32(_uiCollisionMode);
    k.U8(1);
    WriteSphere(k, NiPoint3(0.5f, 0.5f, 0.0f), 1.0f);
    k.Roots({0});
    return k.Bytes();
}

// Starts and stops the engine around each test and restores the one static setting that a test
// changes.
class CollisionDataTest : public testing::Test
{
protected:
    void SetUp() override { NiInit(); }
    void TearDown() override
    {
        // The switch is static and outlives the test's objects. Resetting it here works even when
        // a fatal assertion ends the test early, so later tests start with it off.
        NiCollisionData::ms_bComputeWorldVelocity = false;
        NiShutdown();
    }
};
} // namespace

// Each case builds its own scene and shares nothing with the others but the engine and the static
// velocity switch.
TEST_F(CollisionDataTest, EdgeCases)
{
    RunCases({
        {"a default instance shows PROPAGATE_ALWAYS and NOTEST",
         [] {
             NiCollisionDataPtr spData = new NiCollisionData;
             std::vector<std::string> kLines = ViewerLines(*spData);
             // The member lines come twice: through the base's list and once more.
             EXPECT_EQ(Count(kLines, "m_ePropagationMode = PROPAGATE_ALWAYS"), 2u);
             EXPECT_EQ(Count(kLines, "m_eCollisionMode = NOTEST"), 2u);
             EXPECT_EQ(Count(kLines, "m_kLocalVelocity = (0,0,0)"), 2u);
         }},
        {"saving and reloading keeps both modes and the volume's type and data",
         [] {
             NiTriShapePtr spShape = MakeShape(Quad());
             NiCollisionData *pkData = Attach(spShape);
             pkData->m_ePropagationMode = NiCollisionData::PROPAGATE_ON_FAILURE;
             pkData->SetCollisionMode(NiCollisionData::USE_TRI);
             f32x afExtent[3] = {1, 2, 3};
             // The axes are a permutation and the extents all differ, so fields that were swapped
             // in the stream would make the comparison fail.
             pkData->SetModelBoundingVolume(new NiBoxVolume(afExtent, NiPoint3(1, 2, 3), NiPoint3::UNIT_Y,
                                                            NiPoint3::UNIT_Z, NiPoint3::UNIT_X));
             NiObjectPtr spLoaded = LoadScene(SaveScene(spShape));
             NiCollisionData *pkLoaded = DataOf(NiDynamicCast<NiAVObject>(spLoaded));
             ASSERT_NE(pkLoaded, nullptr);
             EXPECT_EQ(pkLoaded->GetSceneObject(), spLoaded.GetRaw());
             EXPECT_EQ(pkLoaded->m_ePropagationMode, NiCollisionData::PROPAGATE_ON_FAILURE);
             EXPECT_EQ(pkLoaded->GetCollisionMode(), NiCollisionData::USE_TRI);
             ASSERT_NE(pkLoaded->GetModelBoundingVolume(), nullptr);
             EXPECT_TRUE(pkLoaded->GetModelBoundingVolume()->IsEqual(*pkData->GetModelBoundingVolume()));
             // No Update has run on the loaded shape, so the world volume must already exist after
             // loading, with the same type as the model volume.
             ASSERT_NE(pkLoaded->GetWorldBoundingVolume(), nullptr);
             EXPECT_EQ(pkLoaded->GetWorldBoundingVolume()->GetType(), NiCollisionVolume::BOX_BV);
         }},
        {"old settings with value 3 and a volume: PROPAGATE_ALWAYS, USE_ABV; value 1: NEVER, NOTEST",
         [] {
             // Mode 3 with a volume selects the bounding volume test, mode 1 turns testing off.
             NiObjectPtr spThree = LoadScene(OldNodeFile(3, true, NiPoint3::ZERO));
             ASSERT_NE(DataOf(NiDynamicCast<NiAVObject>(spThree)), nullptr);
             EXPECT_EQ(DataOf(NiDynamicCast<NiAVObject>(spThree))->m_ePropagationMode, NiCollisionData::PROPAGATE_ALWAYS);
             EXPECT_EQ(DataOf(NiDynamicCast<NiAVObject>(spThree))->GetCollisionMode(), NiCollisionData::USE_ABV);
             NiObjectPtr spOne = LoadScene(OldNodeFile(1, false, NiPoint3::ZERO));
             ASSERT_NE(DataOf(NiDynamicCast<NiAVObject>(spOne)), nullptr);
             EXPECT_EQ(DataOf(NiDynamicCast<NiAVObject>(spOne))->m_ePropagationMode, NiCollisionData::PROPAGATE_NEVER);
             EXPECT_EQ(DataOf(NiDynamicCast<NiAVObject>(spOne))->GetCollisionMode(), NiCollisionData::NOTEST);
         }},
        {"a collision block of a 10.0.1.5 file keeps its value and reports NOTEST",
         [] {
             // The file stores the propagation value 1 and no collision mode. The last argument is
             // not written for this version, so NOTEST must come from the loader.
             NiObjectPtr spShape = LoadScene(BlockShapeFile(NifVersion(10, 0, 1, 5), 1, 0));
             NiCollisionData *pkData = DataOf(NiDynamicCast<NiAVObject>(spShape));
             ASSERT_NE(pkData, nullptr);
             EXPECT_EQ(pkData->m_ePropagationMode, NiCollisionData::PROPAGATE_ON_FAILURE);
             EXPECT_EQ(pkData->GetCollisionMode(), NiCollisionData::NOTEST);
         }},
        {"USE_TRI sets bits 0x33 of the keep flags; USE_ABV leaves them",
         [] {
             NiTriShapePtr spShape = MakeShape(Quad());
             // Starts from a bit outside 0x33, so the check can tell bits being added from the
             // flags being overwritten: 0x80 | 0x33 = 0xB3.
             spShape->GetModelData()->SetKeepFlags(0x80);
             NiCollisionData *pkData = Attach(spShape);
             pkData->SetCollisionMode(NiCollisionData::USE_ABV);
             EXPECT_EQ(spShape->GetModelData()->GetKeepFlags(), 0x80);
             pkData->SetCollisionMode(NiCollisionData::USE_TRI);
             EXPECT_EQ(spShape->GetModelData()->GetKeepFlags(), 0xB3);
         }},
        {"a box tree over strips that repeat indices is built from the real triangles only",
         [] {
             Terrain kTerrain = MakeTerrain(3, 3);
             NiPointer<TestStrips> spStrips = new TestStrips(new TestStripData(kTerrain.m_kMesh, kTerrain.m_kStrip));
             spStrips->Update(0.0f);
             NiCollisionData *pkData = Attach(spStrips);
             pkData->CreateBoxTree(1);
             ASSERT_NE(pkData->GetBoxTree(), nullptr);
             ui32x uiLeaves = 0;
             // std::function gives the lambda a name by which it can call itself. The null check
             // ends the recursion below nodes without children.
             std::function<void(NiOrientedBoxBranch *)> fnCount = [&](NiOrientedBoxBranch *_pk) {
                 if (!_pk)
                     return;
                 if (_pk->IsLeaf())
                 {
                     NiOrientedBoxLeaf *pkLeaf = static_cast<NiOrientedBoxLeaf *>(_pk);
                     // Compares addresses, not positions: a repeated index would make two corner
                     // pointers the same.
                     EXPECT_TRUE(pkLeaf->m_apkCorner[0] != pkLeaf->m_apkCorner[1] &&
                                 pkLeaf->m_apkCorner[1] != pkLeaf->m_apkCorner[2] &&
                                 pkLeaf->m_apkCorner[0] != pkLeaf->m_apkCorner[2]);
                     uiLeaves++;
                 }
                 fnCount(_pk->m_pkChildA);
                 fnCount(_pk->m_pkChildB);
             };
             fnCount(pkData->GetBoxTree()->m_pkTop);
             // A grid of 3 by 3 cells with two triangles each gives 18. A strip of n indices spans
             // n - 2 triangles, so the next check proves that this one does contain repeats.
             EXPECT_EQ(uiLeaves, 18u);
             EXPECT_GT(kTerrain.m_kStrip.size() - 2, 18u);
         }},
        {"world velocity: kept while off; with it on a grandparent's world velocity is added",
         [] {
             NiNodePtr spGrand = new NiNode;
             // Raw pointers are enough here: AttachChild makes the parent hold the child, and
             // spGrand keeps the whole chain alive.
             NiNode *pkParent = new NiNode;
             NiTriShape *pkChild = MakeShape(Quad());
             spGrand->AttachChild(pkParent);
             pkParent->AttachChild(pkChild);
             NiMatrix3 kTurn;
             kTurn.MakeZRotation(1.5707964f);
             pkParent->SetRotate(kTurn);
             // Only the grandparent and the child get collision data. The parent has none, so its
             // turn must still count while the search for an ancestor passes over it.
             NiCollisionData *pkGrandData = Attach(spGrand);
             pkGrandData->m_kLocalVelocity = NiPoint3(0, 0, 5);
             NiCollisionData *pkChildData = Attach(pkChild);
             pkChildData->m_kLocalVelocity = NiPoint3(1, 0, 0);
             // A value that no computation here would produce, so finding it unchanged after
             // Update proves that nothing wrote to it while the switch was off.
             pkChildData->m_kWorldVelocity = NiPoint3(7, 7, 7);
             spGrand->Update(0.0f);
             EXPECT_EQ(pkChildData->m_kWorldVelocity, NiPoint3(7, 7, 7));
             NiCollisionData::ms_bComputeWorldVelocity = true;
             spGrand->Update(0.0f);
             // Nothing above the grandparent moves or turns it, so its world velocity equals its
             // local one.
             EXPECT_EQ(pkGrandData->m_kWorldVelocity, NiPoint3(0, 0, 5));
             // The parent's turn carries the local velocity into a quarter turn about z.
             NiPoint3 kExpected = pkParent->GetWorldRotate() * NiPoint3(1, 0, 0) + NiPoint3(0, 0, 5);
             // Confirms that the rotation really took effect. The absolute value leaves open which
             // way the matrix turns.
             EXPECT_NEAR(std::fabs(kExpected.y), 1.0f, 1e-6f);
             EXPECT_LT((pkChildData->m_kWorldVelocity - kExpected).Length(), 1e-6f);
             EXPECT_EQ(NiCollisionData::FindCollisionAncestor(pkChild), spGrand.GetRaw());
             // The search begins above the given object: the grandparent has data of its own but
             // no parent, so the answer is null.
             EXPECT_EQ(NiCollisionData::FindCollisionAncestor(spGrand), nullptr);
         }},
        {"different spheres compare equal; a sphere and a box do not",
         [] {
             NiCollisionDataPtr spA = new NiCollisionData, spB = new NiCollisionData, spC = new NiCollisionData;
             spA->SetModelBoundingVolume(new NiSphereVolume(1.0f, NiPoint3(0, 0, 0)));
             spB->SetModelBoundingVolume(new NiSphereVolume(9.0f, NiPoint3(1, 2, 3)));
             spC->SetModelBoundingVolume(new NiBoxVolume);
             // The comparison of collision data looks at the kind of volume and not at its
             // numbers: radius 1 and radius 9 count as equal.
             EXPECT_TRUE(spA->IsEqual(spB));
             EXPECT_FALSE(spA->IsEqual(spC));
             spC->SetModelBoundingVolume(nullptr);
             // One side with a volume and the other without also differ. Taking the model volume
             // away removes the world volume with it.
             EXPECT_FALSE(spA->IsEqual(spC));
             EXPECT_EQ(spC->GetWorldBoundingVolume(), nullptr);
         }},
    });
}

// Six rounds cover five kinds of volume and the absence of one. Each scene must load back equal
// and then save to exactly the same bytes.
TEST_F(CollisionDataTest, EveryVolumeKindSavesLoadsEqualAndResavesByteIdentical)
{
    // Functions rather than ready-made volumes: each kind is used in two rounds, once on the shape
    // and once on the root, and each use gets an instance of its own.
    std::vector<std::function<NiCollisionVolume *()>> kMakers = {
        [] { return new NiSphereVolume(1.5f, NiPoint3(1, -2, 3)); },
        [] {
            f32x afExtent[3] = {0.5f, 1.5f, 2.5f};
            return new NiBoxVolume(afExtent, NiPoint3(1, 2, 3), NiPoint3::UNIT_Y, NiPoint3::UNIT_Z, NiPoint3::UNIT_X);
        },
        [] { return new NiCapsuleVolume(0.25f, 3.0f, NiPoint3(0, 1, 0), NiPoint3::UNIT_Y); },
        [] { return new NiHalfSpaceVolume(NiPoint3(0, 2, 0), NiPoint3(0, 3, 0)); },
        [] {
            NiUnionVolume *pkUnion = new NiUnionVolume;
            pkUnion->AddChild(new NiSphereVolume(2.0f, NiPoint3(1, 2, 3)));
            pkUnion->AddChild(new NiCapsuleVolume(0.5f, 2.0f, NiPoint3(1, 1, 1), NiPoint3::UNIT_Z));
            return pkUnion;
        },
        [] { return nullptr; },
    };
    for (ui32x ui = 0; ui < kMakers.size(); ui++)
    {
        SCOPED_TRACE(ui);
        NiNodePtr spRoot = new NiNode;
        NiTriShape *pkShape = MakeShape(Quad());
        spRoot->AttachChild(pkShape);
        NiCollisionData *pkData = Attach(pkShape);
        // The remainders run through the mode values alongside the volumes: rounds 0 to 5 use
        // collision modes 0, 1, 2, 3, 4, 0 and propagation modes 0, 1, 2, 3, 0, 1.
        pkData->SetCollisionMode(NiCollisionData::CollisionMode(ui % 5));
        pkData->m_ePropagationMode = NiCollisionData::PropagationMode(ui % 4);
        pkData->SetModelBoundingVolume(kMakers[ui]());
        // The root gets the next kind in the list, wrapping round at the end: in the last round
        // the shape has no volume and the root has the sphere.
        Attach(spRoot)->SetModelBoundingVolume(kMakers[(ui + 1) % kMakers.size()]());
        std::string kBytes = SaveScene(spRoot);
        NifDumpSeed("collision_data_kind_" + std::to_string(ui) + ".nif", kBytes);
        NiObjectPtr spLoaded = LoadScene(kBytes);
        ASSERT_NE(spLoaded, nullptr);
        EXPECT_TRUE(spLoaded->IsEqual(spRoot));
        NiCollisionData *pkLoaded = DataOf(NiDynamicCast<NiNode>(spLoaded)->GetAt(0));
        ASSERT_NE(pkLoaded, nullptr);
        if (pkData->GetModelBoundingVolume())
        {
            // Needed besides the scene comparison, because collision data with volumes of the same
            // kind compares equal whatever their sizes.
            EXPECT_TRUE(pkLoaded->GetModelBoundingVolume()->IsEqual(*pkData->GetModelBoundingVolume()));
        }
        // Comparing the bytes also catches fields that the equality tests ignore, such as the
        // numbers inside the root's volume.
        EXPECT_EQ(SaveScene(spLoaded), kBytes);
    }
}

// Each row builds an old node from mode, volume and velocity and states the modes it must turn
// into, or that it gets no collision data at all.
TEST_F(CollisionDataTest, OldFilesSettingsInsideTheSceneObjectGetConvertedModes)
{
    typedef NiCollisionData C;
    struct Row
    {
        ui32x m_uiOldMode;
        bool m_bVolume;
        bool m_bVelocity;
        // Whether loading creates collision data. It is false just for mode 2 with neither volume
        // nor velocity.
        bool m_bData;
        C::PropagationMode m_ePropagation;
        C::CollisionMode m_eCollision;
    };
    // In modes 0, 2 and 3 a volume selects USE_ABV and its absence USE_OBB; modes 1, 4 and 5 give
    // NOTEST either way. A velocity alone is enough for mode 2 to get data. The value 5 has no
    // name in the enum and is passed through unchanged.
    const Row akRows[] = {
        {0, false, false, true, C::PROPAGATE_NEVER, C::USE_OBB},
        {0, true, false, true, C::PROPAGATE_NEVER, C::USE_ABV},
        {1, false, false, true, C::PROPAGATE_NEVER, C::NOTEST},
        {1, true, false, true, C::PROPAGATE_NEVER, C::NOTEST},
        {2, false, false, false, C::PROPAGATE_ALWAYS, C::NOTEST},
        {2, true, false, true, C::PROPAGATE_ON_SUCCESS, C::USE_ABV},
        {2, false, true, true, C::PROPAGATE_ON_SUCCESS, C::USE_OBB},
        {3, false, false, true, C::PROPAGATE_ALWAYS, C::USE_OBB},
        {3, true, false, true, C::PROPAGATE_ALWAYS, C::USE_ABV},
        {4, false, false, true, C::PROPAGATE_ALWAYS, C::NOTEST},
        {4, true, true, true, C::PROPAGATE_ALWAYS, C::NOTEST},
        {5, false, false, true, C::PropagationMode(5), C::NOTEST},
    };
    for (const Row &rk : akRows)
    {
        SCOPED_TRACE(testing::Message() << "mode " << rk.m_uiOldMode << " volume " << rk.m_bVolume << " velocity "
                                        << rk.m_bVelocity);
        std::string kBytes = OldNodeFile(rk.m_uiOldMode, rk.m_bVolume, rk.m_bVelocity ? NiPoint3(1, 0, 2) : NiPoint3::ZERO);
        NifDumpSeed("collision_old_" + std::to_string(rk.m_uiOldMode) + (rk.m_bVolume ? "_volume" : "") +
                        (rk.m_bVelocity ? "_velocity" : "") + ".nif",
                    kBytes);
        ui32x uiError = 0;
        NiObjectPtr spNode = LoadScene(kBytes, &uiError);
        ASSERT_NE(spNode, nullptr) << "error " << uiError;
        C *pkData = DataOf(NiDynamicCast<NiAVObject>(spNode));
        // Checks both directions, so data that appears where none is expected fails as well.
        ASSERT_EQ(pkData != nullptr, rk.m_bData);
        if (!pkData)
            continue;
        EXPECT_EQ(pkData->GetSceneObject(), spNode.GetRaw());
        EXPECT_EQ(pkData->m_ePropagationMode, rk.m_ePropagation);
        EXPECT_EQ(pkData->GetCollisionMode(), rk.m_eCollision);
        EXPECT_EQ(pkData->GetModelBoundingVolume() != nullptr, rk.m_bVolume);
        if (rk.m_bVolume)
        {
            // The static cast is valid because OldNodeFile writes no other kind of volume than a
            // sphere.
            const NiSphereVolume *pkSphere = static_cast<const NiSphereVolume *>(pkData->GetModelBoundingVolume());
            EXPECT_EQ(pkSphere->m_kCenter, NiPoint3(1, 2, 3));
            EXPECT_EQ(pkSphere->m_fRadius, 4.0f);
        }
        // What loads saves at the current version and loads back alike.
        NiObjectPtr spAgain = LoadScene(SaveScene(spNode));
        ASSERT_NE(DataOf(NiDynamicCast<NiAVObject>(spAgain)), nullptr);
        EXPECT_EQ(DataOf(NiDynamicCast<NiAVObject>(spAgain))->GetCollisionMode(), rk.m_eCollision);
    }
}

// These files carry no keep flags, so the flags must come from linking the collision data to the
// shape, according to the mode that was read.
TEST_F(CollisionDataTest, BlocksOfFilesBefore10_0_1_16SetTheKeepFlagsWhenLinked)
{
    struct Row
    {
        ui32x m_uiVersion;
        ui32x m_uiPropagation;
        ui32x m_uiCollision;
        NiCollisionData::PropagationMode m_eExpectedPropagation;
        NiCollisionData::CollisionMode m_eExpectedCollision;
        ui8x m_ucKeep;
    };
    // The stored numbers map in order: propagation 0, 2 and 3 are on success, always and never;
    // collision 0, 1 and 2 are boxes, triangles and bounding volume. Boxes and triangles need the
    // geometry's arrays and set 0x33, the others leave the flags at 0.
    const Row akRows[] = {
        {NifVersion(10, 0, 1, 5), 0, 0, NiCollisionData::PROPAGATE_ON_SUCCESS, NiCollisionData::NOTEST, 0x00},
        {NifVersion(10, 0, 1, 5), 3, 0, NiCollisionData::PROPAGATE_NEVER, NiCollisionData::NOTEST, 0x00},
        {NifVersion(10, 0, 1, 6), 2, 1, NiCollisionData::PROPAGATE_ALWAYS, NiCollisionData::USE_TRI, 0x33},
        {NifVersion(10, 0, 1, 6), 2, 0, NiCollisionData::PROPAGATE_ALWAYS, NiCollisionData::USE_OBB, 0x33},
        {NifVersion(10, 0, 1, 6), 2, 2, NiCollisionData::PROPAGATE_ALWAYS, NiCollisionData::USE_ABV, 0x00},
    };
    for (const Row &rk : akRows)
    {
        SCOPED_TRACE(testing::Message() << std::hex << rk.m_uiVersion << " " << rk.m_uiCollision);
        std::string kBytes = BlockShapeFile(rk.m_uiVersion, rk.m_uiPropagation, rk.m_uiCollision);
        NifDumpSeed("collision_block_" + std::to_string(rk.m_uiVersion & 0xFF) + "_" +
                        std::to_string(rk.m_uiCollision) + ".nif",
                    kBytes);
        ui32x uiError = 0;
        NiObjectPtr spObject = LoadScene(kBytes, &uiError);
        NiTriShape *pkShape = NiDynamicCast<NiTriShape>(spObject);
        ASSERT_NE(pkShape, nullptr) << "error " << uiError;
        NiCollisionData *pkData = DataOf(pkShape);
        ASSERT_NE(pkData, nullptr);
        EXPECT_EQ(pkData->m_ePropagationMode, rk.m_eExpectedPropagation);
        EXPECT_EQ(pkData->GetCollisionMode(), rk.m_eExpectedCollision);
        EXPECT_EQ(pkShape->GetModelData()->GetKeepFlags(), rk.m_ucKeep);
    }
}

// Follows the world points and the tree through three changes: data replaced through the shape,
// arrays grown without the collision data being told, and a final replacement whose tree is
// checked with picks.
TEST_F(CollisionDataTest, DataReplacedByMoreVerticesRebuildsWorldPointsAndTree)
{
    std::mt19937 kRandom(7);
    NiTriShapePtr spShape = MakeShape(Quad());
    spShape->SetTranslate(NiPoint3(1, 2, 3));
    spShape->Update(0.0f);
    NiCollisionData *pkData = Attach(spShape);
    pkData->CreateBoxTree(1);
    ASSERT_NE(pkData->GetBoxTree(), nullptr);
    EXPECT_EQ(pkData->GetWorldPointCount(), 4u);

    // More vertices and triangles: the old points and tree go, and come back at the new size.
    spShape->SetModelData(MakeShapeData(RandomSoup(kRandom, 50, 3.0f, 1.0f)));
    // The tree's corners point into the world points, so the two have to go together; a tree left
    // behind would point at released memory.
    EXPECT_EQ(pkData->GetBoxTree(), nullptr);
    EXPECT_EQ(pkData->GetWorldPoints(), nullptr);
    // The order matters: first the transform, then the points computed from it, then the tree that
    // refers to the points.
    spShape->Update(0.0f);
    pkData->UpdateWorldPoints();
    pkData->CreateBoxTree(1);
    ASSERT_NE(pkData->GetBoxTree(), nullptr);
    // A soup has three vertices for each triangle, so 50 triangles give 150 points.
    EXPECT_EQ(pkData->GetWorldPointCount(), 150u);
    EXPECT_EQ(pkData->GetTriangleCount(), 50u);

    // Arrays grown behind the collision data's back are never written past its points.
    NiTriShapeData *pkShapeData = static_cast<NiTriShapeData *>(spShape->GetModelData());
    MeshArrays kMore = RandomSoup(kRandom, 80, 3.0f, 1.0f);
    // The qualified call goes straight to the base class and changes the arrays without
    // SetModelData. The geometry now has 80 * 3 = 240 vertices while the collision data still has
    // room for 150.
    pkShapeData->NiGeometryData::Replace(ui16x(kMore.m_kVertices.size()), CopyArray(kMore.m_kVertices), nullptr,
                                         nullptr, nullptr, 0, 0);
    spShape->Update(0.0f);
    pkData->UpdateWorldPoints();
    EXPECT_EQ(pkData->GetWorldPointCount(), 150u);

    // The rebuilt tree picks what the triangle walk picks.
    spShape->SetModelData(MakeShapeData(kMore));
    spShape->Update(0.0f);
    // No separate call to UpdateWorldPoints is made: the picks below rely on the tree creation to
    // provide the world points itself.
    pkData->CreateBoxTree(1);
    ASSERT_NE(pkData->GetBoxTree(), nullptr);
    for (ui32x ui = 0; ui < 20; ui++)
    {
        // Rays start 30 above the shape on a grid: ui % 5 gives x offsets from -2 to 2 and ui / 5
        // gives y offsets from -2 to 1. Ray 7 starts at (0, -1).
        NiPoint3 kOrigin = spShape->GetWorldTranslate() + NiPoint3(f32x(ui % 5) - 2.0f, f32x(ui / 5) - 2.0f, 30.0f);
        NiPick kWalk, kTree;
        kWalk.m_spSceneRoot = spShape.GetRaw();
        kWalk.m_bFrontFacesOnly = kTree.m_bFrontFacesOnly = false;
        kWalk.PickObjects(kOrigin, NiPoint3(0, 0, -1));
        bool bHit = false;
        // Stamp 1 differs from the 0 held by new nodes, so their world boxes are computed during
        // the first ray and reused for the others.
        pkData->GetBoxTree()->Pick(kOrigin, NiPoint3(0, 0, -1), kTree, bHit, spShape, 1);
        EXPECT_EQ(kTree.m_kRecords.GetUsedCount(), kWalk.m_kRecords.GetUsedCount());
        EXPECT_EQ(bHit, kWalk.m_kRecords.GetUsedCount() > 0);
    }
}

// Covers the ways to end up without a tree or with an empty one, and checks that the queries
// accept an empty tree on either side.
TEST_F(CollisionDataTest, NoTreeOverNoTriangle)
{
    // A strip whose every triangle repeats an index.
    MeshArrays kMesh = Quad();
    // Six indices span four triangles: 0 0 1, 0 1 1, 1 1 2 and 1 2 2. Each repeats an index, so
    // nothing is left to build from.
    NiPointer<TestStrips> spStrips = new TestStrips(new TestStripData(kMesh, {0, 0, 1, 1, 2, 2}));
    spStrips->Update(0.0f);
    NiCollisionData *pkData = Attach(spStrips);
    pkData->CreateBoxTree(1);
    EXPECT_EQ(pkData->GetBoxTree(), nullptr);

    // Zero triangles with null arrays leave the top null, and the queries below have to cope with
    // that.
    NiOrientedBoxTree kEmpty(0, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(kEmpty.m_pkTop, nullptr);
    NiPoint3 akPoints[3] = {NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)};
    ui16x ausList[3] = {0, 1, 2};
    // One array serves as both model and world points. It is declared before the tree and so
    // outlives it, which matters because the corners point into it.
    NiOrientedBoxTree kOne(1, ausList, akPoints, akPoints, 1);
    ui8x ucFound = 0;
    // The empty tree is tried once as caller and once as argument, since each side's top is
    // reached in its own way. The null objects show that the answer comes before they are needed.
    EXPECT_FALSE(kEmpty.TestCollision(&kOne, nullptr, nullptr, -1, -1));
    EXPECT_FALSE(kOne.TestCollision(&kEmpty, nullptr, nullptr, -1, -1));
    EXPECT_EQ(kOne.FindCollisions(&kEmpty, nullptr, nullptr, nullptr, nullptr, -1, -1, ucFound), 0);
    NiPick kPick;
    bool bHit = false;
    EXPECT_EQ(kEmpty.Pick(NiPoint3(0, 0, 1), NiPoint3(0, 0, -1), kPick, bHit, nullptr, 0), 0);
    EXPECT_FALSE(bHit);

    // Nothing to build from without geometry, or from another kind of object.
    NiCollisionDataPtr spLoose = new NiCollisionData;
    // Without a scene object there are no vertices to read, so each of these calls must return
    // without creating anything.
    spLoose->CreateBoxTree(1);
    spLoose->CreateWorldPoints();
    spLoose->UpdateWorldPoints();
    EXPECT_EQ(spLoose->GetWorldPoints(), nullptr);
    NiNodePtr spNode = new NiNode;
    NiCollisionData *pkNodeData = Attach(spNode);
    // A node is a scene object but has no triangles, so asking for a tree leaves it null.
    pkNodeData->CreateBoxTree(1);
    EXPECT_EQ(pkNodeData->GetBoxTree(), nullptr);
}

// Clones the parent rather than the shape, so the collision data has to be copied along with its
// object and tied to the new one.
TEST_F(CollisionDataTest, ClonesCarryModesAndVolume)
{
    NiNodePtr spRoot = new NiNode;
    NiTriShape *pkShape = MakeShape(Quad());
    spRoot->AttachChild(pkShape);
    spRoot->Update(0.0f);
    NiCollisionData *pkData = Attach(pkShape);
    pkData->SetCollisionMode(NiCollisionData::USE_OBB);
    pkData->m_ePropagationMode = NiCollisionData::PROPAGATE_NEVER;
    pkData->SetModelBoundingVolume(new NiSphereVolume(2.0f, NiPoint3(1, 1, 1)));
    pkData->CreateBoxTree(1);
    NiObjectPtr spClone = spRoot->Clone();
    NiCollisionData *pkCloneData = DataOf(NiDynamicCast<NiNode>(spClone)->GetAt(0));
    ASSERT_NE(pkCloneData, nullptr);
    EXPECT_NE(pkCloneData, pkData);
    // The copy must refer to the cloned shape. If it kept the original pointer, moving the clone
    // would leave its collision data at the old shape's place.
    EXPECT_EQ(pkCloneData->GetSceneObject(), NiDynamicCast<NiNode>(spClone)->GetAt(0));
    EXPECT_EQ(pkCloneData->m_ePropagationMode, NiCollisionData::PROPAGATE_NEVER);
    EXPECT_EQ(pkCloneData->GetCollisionMode(), NiCollisionData::USE_OBB);
    ASSERT_NE(pkCloneData->GetModelBoundingVolume(), nullptr);
    // Compared separately from the data below, whose own comparison accepts any two spheres.
    EXPECT_TRUE(pkCloneData->GetModelBoundingVolume()->IsEqual(*pkData->GetModelBoundingVolume()));
    EXPECT_TRUE(pkCloneData->IsEqual(pkData));
}
