// Bounding volumes: records saved and loaded, damaged records, world updates, copies,
// equality, viewer lines, box fitting, and the library's set-up and dispatch tables.
#include "VolumeStream.h"
#include "engine/collision/NiCollision.h"
#include "engine/main/NiInit.h"
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Brings the library up before a test and down after it, so the test bodies can load volumes and
// the plain TEST cases at the end of the file find the library uninitialised.
class CollisionTest : public testing::Test
{
protected:
    void SetUp() override { NiCollisionLibraryInit(); }
    void TearDown() override { NiCollisionLibraryShutdown(); }
};

std::string Save(NiCollisionVolume &_rkVolume)
{
    VolumeStream kStream;
    _rkVolume.SaveBinary(kStream);
    return kStream.Written();
}

// CreateFromStream hands back a raw pointer that the unique_ptr takes over; a null result means no
// volume was built. The stream keeps its own failure flag, so the flag is read after the load and
// passed out separately.
std::unique_ptr<NiCollisionVolume> Load(const std::string &_rkBytes, bool *_pbFailed = nullptr)
{
    VolumeStream kStream(_rkBytes.data(), ui32x(_rkBytes.size()));
    std::unique_ptr<NiCollisionVolume> pkVolume(NiCollisionVolume::CreateFromStream(kStream));
    if (_pbFailed)
        *_pbFailed = kStream.HasFailed();
    return pkVolume;
}

// Packs the values back to back in argument order, in their in-memory form. The argument's type
// sets its width: 4, 2u and 1.0f take four bytes each, while 1.0 without the suffix would add
// eight and shift the rest of the record.
template <class... T>
std::string Bytes(T... _values)
{
    std::string kBytes;
    auto Append = [&](auto v) { kBytes.append(reinterpret_cast<const char *>(&v), sizeof(v)); };
    (Append(_values), ...);
    return kBytes;
}

// The shared sample: child 0 is the sphere and child 1 the box, an order that later casts and
// expected records depend on. The caller must take ownership, by a unique_ptr or by passing the
// union to another AddChild.
NiUnionVolume *SphereAndBox()
{
    NiUnionVolume *pkUnion = new NiUnionVolume;
    pkUnion->AddChild(new NiSphereVolume(2.0f, NiPoint3(1, 2, 3)));
    f32x afExtent[3] = {1, 2, 3};
    pkUnion->AddChild(new NiBoxVolume(afExtent, NiPoint3(4, 5, 6), NiPoint3::UNIT_X, NiPoint3::UNIT_Y, NiPoint3::UNIT_Z));
    return pkUnion;
}

// Copies the viewer strings into std::string before they are freed, so the result outlives the
// array.
std::vector<std::string> Lines(const NiCollisionVolume &_rkVolume, const char *_pcPrefix)
{
    NiViewerStringsArray kStrings;
    _rkVolume.AddViewerStrings(_pcPrefix, &kStrings);
    std::vector<std::string> kLines;
    for (ui32x i = 0; i < kStrings.GetSize(); i++)
        kLines.push_back(kStrings.GetAt(i));
    NiDeleteViewerStrings(&kStrings);
    return kLines;
}
} // namespace

TEST_F(CollisionTest, EveryKindSavesAndLoadsBackEqual)
{
    f32x afExtent[3] = {0.5f, 1.5f, 2.5f};
    NiUnionVolume kNested;
    kNested.AddChild(SphereAndBox());
    kNested.AddChild(new NiCapsuleVolume(0.5f, 2.0f, NiPoint3(1, 1, 1), NiPoint3::UNIT_Z));
    std::unique_ptr<NiCollisionVolume> apkVolumes[] = {
        std::make_unique<NiSphereVolume>(1.5f, NiPoint3(1, -2, 3)),
        std::make_unique<NiBoxVolume>(afExtent, NiPoint3(1, 2, 3), NiPoint3::UNIT_Y, NiPoint3::UNIT_Z,
                                      NiPoint3::UNIT_X),
        std::make_unique<NiCapsuleVolume>(0.25f, 3.0f, NiPoint3(0, 1, 0), NiPoint3::UNIT_Y),
        std::make_unique<NiHalfSpaceVolume>(NiPoint3(0, 2, 0), NiPoint3(0, 3, 0)),
        std::unique_ptr<NiCollisionVolume>(SphereAndBox()),
        std::unique_ptr<NiCollisionVolume>(kNested.Clone()),
    };
    // A record starts with a four-byte type code: the sphere is 4 + 12 for the centre + 4 for the
    // radius = 20. The union adds a four-byte child count and then its children's full records. A
    // zero skips the size check for the nested union.
    const size_t aiSizes[] = {20, 64, 36, 32, 4 + 4 + 20 + 64, 0};
    for (size_t i = 0; i < std::size(apkVolumes); i++)
    {
        std::string kBytes = Save(*apkVolumes[i]);
        if (aiSizes[i])
        {
            EXPECT_EQ(kBytes.size(), aiSizes[i]) << i;
        }
        // Starts as true so that the check below also proves the flag was written.
        bool bFailed = true;
        std::unique_ptr<NiCollisionVolume> pkLoaded = Load(kBytes, &bFailed);
        ASSERT_TRUE(pkLoaded) << i;
        EXPECT_FALSE(bFailed);
        EXPECT_TRUE(pkLoaded->IsEqual(*apkVolumes[i])) << i;
        EXPECT_FALSE(pkLoaded->IsNotEqual(*apkVolumes[i])) << i;
        std::unique_ptr<NiCollisionVolume> pkClone(apkVolumes[i]->Clone());
        EXPECT_TRUE(pkClone->IsEqual(*apkVolumes[i])) << i;
        // The second way to copy: an object of the same kind is made first and then filled,
        // whereas Clone does both in one call.
        std::unique_ptr<NiCollisionVolume> pkLike(apkVolumes[i]->CreateLike());
        pkLike->CopyFrom(*apkVolumes[i]);
        EXPECT_TRUE(pkLike->IsEqual(*apkVolumes[i])) << i;
    }
}

TEST_F(CollisionTest, UnionRecordLayout)
{
    std::unique_ptr<NiUnionVolume> pkUnion(SphereAndBox());
    // Type 4 and the count 2, then type 0 with centre and radius, then type 1 with centre, three
    // axes and extents. That is 2 + 5 + 16 = 23 values of four bytes, 92 bytes in all.
    std::string kExpected = Bytes(4, 2u, 0, 1.0f, 2.0f, 3.0f, 2.0f, 1, 4.0f, 5.0f, 6.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                                  0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(Save(*pkUnion), kExpected);
    EXPECT_EQ(kExpected.size(), 8u + 20u + 64u);
}

TEST_F(CollisionTest, LegacyRecordReadsAsSphere)
{
    // Type 3 carries thirteen four-byte values, 52 bytes. The sphere takes its centre from the
    // three floats after the type and its radius from the last one; the fillers 9, 8 and 7 would
    // show up in the result if a wrong field were read.
    std::string kBytes = Bytes(3, 1.0f, 2.0f, 3.0f, 9.0f, 9.0f, 9.0f, 8.0f, 8.0f, 8.0f, 7.0f, 7.0f, 0.75f);
    ASSERT_EQ(kBytes.size(), 52u);
    std::unique_ptr<NiCollisionVolume> pkVolume = Load(kBytes);
    ASSERT_TRUE(pkVolume);
    EXPECT_TRUE(pkVolume->IsEqual(NiSphereVolume(0.75f, NiPoint3(1, 2, 3))));
}

TEST_F(CollisionTest, DamagedRecordsFailTheLoad)
{
    struct Case
    {
        const char *m_pcWhat;
        std::string m_kBytes;
    };
    // A hundred union headers of eight bytes, each promising one child. After the last header the
    // 800 bytes run out, so the innermost union cannot be completed.
    std::string kDeep;
    for (i32x i = 0; i < 100; i++)
        kDeep += Bytes(4, 1u);
    // The oversized count is followed by one whole sphere record, so a reader that trusts the
    // count gets through the first child before the data ends. In the unknown-type case the bytes
    // after type 9 are there in full, which leaves the type as the reason to fail.
    const Case akCases[] = {
        {"type code 7", Bytes(7, 1.0f, 2.0f)},
        {"type code -1", Bytes(-1)},
        {"a sphere cut short", Bytes(0, 1.0f, 2.0f)},
        {"a union counting more children than bytes", Bytes(4, 1000000u, 0, 1.0f, 1.0f, 1.0f, 1.0f)},
        {"a union with a child of unknown type", Bytes(4, 2u, 9, 0, 0, 0, 0, 0)},
        {"unions nested without bound", kDeep},
        {"no bytes", std::string()},
    };
    for (const Case &rk : akCases)
    {
        // Starts as false, the opposite of the round-trip test, so the load itself has to raise
        // it.
        bool bFailed = false;
        EXPECT_FALSE(Load(rk.m_kBytes, &bFailed)) << rk.m_pcWhat;
        EXPECT_TRUE(bFailed) << rk.m_pcWhat;
    }
}

TEST_F(CollisionTest, WorldUpdates)
{
    NiTransform kWorld;
    kWorld.m_Rotate.MakeZRotation(1.5707964f);
    kWorld.m_Translate = NiPoint3(0, 1, 0);
    kWorld.m_fScale = 2.0f;
    // Rotated values need a tolerance, because the sine and cosine of a rounded half pi are not
    // exactly 1 and 0. Radii and extents are compared exactly: multiplying them by 2 loses no
    // bits.
    auto Near = [](const NiPoint3 &a, const NiPoint3 &b) { return (a - b).Length() < 1e-5f; };

    NiSphereVolume kSphere(1.5f, NiPoint3(1, 0, 0)), kWorldSphere;
    kWorldSphere.UpdateWorldData(kSphere, kWorld);
    EXPECT_TRUE(Near(kWorldSphere.m_kCenter, kWorld * NiPoint3(1, 0, 0)));
    EXPECT_EQ(kWorldSphere.m_fRadius, 3.0f);

    f32x afExtent[3] = {1, 2, 3};
    NiBoxVolume kBox(afExtent, NiPoint3(1, 0, 0), NiPoint3::UNIT_X, NiPoint3::UNIT_Y, NiPoint3::UNIT_Z), kWorldBox;
    kWorldBox.UpdateWorldData(kBox, kWorld);
    // Axes are rotated but not scaled; the scale goes into the extents, 3 * 2 = 6.
    EXPECT_TRUE(Near(kWorldBox.m_akAxis[0], kWorld.m_Rotate * NiPoint3::UNIT_X));
    EXPECT_EQ(kWorldBox.m_afExtent[2], 6.0f);

    NiCapsuleVolume kCapsule(0.5f, 2.0f, NiPoint3::ZERO, NiPoint3::UNIT_X), kWorldCapsule;
    kWorldCapsule.UpdateWorldData(kCapsule, kWorld);
    EXPECT_EQ(kWorldCapsule.m_fRadius, 1.0f);
    EXPECT_EQ(kWorldCapsule.m_fExtent, 4.0f);
    // The segment spans twice the extent less the radius: 2 * (4 - 1) = 6 in world units, along
    // the rotated axis.
    EXPECT_TRUE(Near(kWorldCapsule.m_kSegmentDirection, kWorld.m_Rotate * NiPoint3(6, 0, 0)));

    // The Part's half-space: point (0, 2, 0), normal (0, 3, 0); translation (0, 1, 0), scale 2.
    NiHalfSpaceVolume kHalf(NiPoint3(0, 2, 0), NiPoint3(0, 3, 0)), kWorldHalf;
    // The given normal has length 3 and is stored at unit length, so the constant is normal times
    // point: 1 * 2 = 2.
    EXPECT_EQ(kHalf.m_kPlane.m_kNormal, NiPoint3(0, 1, 0));
    EXPECT_EQ(kHalf.m_kPlane.m_fConstant, 2.0f);
    NiTransform kLift;
    kLift.m_Translate = NiPoint3(0, 1, 0);
    kLift.m_fScale = 2.0f;
    kWorldHalf.UpdateWorldData(kHalf, kLift);
    // The point (0, 2, 0) is scaled to (0, 4, 0) and then lifted to (0, 5, 0), which makes the
    // constant 5.
    EXPECT_EQ(kWorldHalf.m_kPlane.m_fConstant, 5.0f);

    std::unique_ptr<NiUnionVolume> pkUnion(SphereAndBox());
    std::unique_ptr<NiCollisionVolume> pkWorldUnion(pkUnion->CreateLike());
    pkWorldUnion->UpdateWorldData(*pkUnion, kLift);
    // The cast relies on child 0 being the sphere. Its centre (1, 2, 3) doubles to (2, 4, 6) and
    // moves up by one to (2, 5, 6); its radius goes from 2 to 4.
    NiSphereVolume *pkChild = static_cast<NiSphereVolume *>(static_cast<NiUnionVolume &>(*pkWorldUnion).m_kChildren.GetAt(0));
    EXPECT_EQ(pkChild->m_kCenter, NiPoint3(2, 5, 6));
    EXPECT_EQ(pkChild->m_fRadius, 4.0f);
}

TEST_F(CollisionTest, ValuesAndEquality)
{
    // A capsule whose extent equals its radius has no segment.
    NiCapsuleVolume kBall(1.0f, 1.0f, NiPoint3(1, 2, 3), NiPoint3::UNIT_Y);
    EXPECT_EQ(kBall.m_kSegmentDirection, NiPoint3::ZERO);
    EXPECT_EQ(kBall.m_kSegmentOrigin, NiPoint3(1, 2, 3));
    // Half-spaces compare planes only.
    NiHalfSpaceVolume kA(NiPoint3(0, 1, 0), NiPoint3::UNIT_Y), kB(NiPoint3(5, 1, 7), NiPoint3::UNIT_Y);
    // Both points lie on the plane y = 1, so normal and constant agree although x and z differ.
    EXPECT_TRUE(kA.IsEqual(kB));
    // A zero normal keeps the default normal through the point.
    NiHalfSpaceVolume kZero(NiPoint3(3, 4, 5), NiPoint3::ZERO);
    EXPECT_EQ(kZero.m_kPlane.m_kNormal, NiPoint3::UNIT_Y);
    EXPECT_EQ(kZero.m_kPlane.m_fConstant, 4.0f);
    NiHalfSpaceVolume kCopy;
    // Zeroed by hand, past the constructor's own handling, to show that CopyFrom does not carry a
    // zero normal over.
    kZero.m_kPlane.m_kNormal = NiPoint3::ZERO;
    kCopy.CopyFrom(kZero);
    EXPECT_EQ(kCopy.m_kPlane.m_kNormal, NiPoint3::UNIT_Y);
    // Boxes: one extent apart, and a NaN.
    f32x afExtent[3] = {1, 1, 1};
    NiBoxVolume kBox(afExtent, NiPoint3::ZERO, NiPoint3::UNIT_X, NiPoint3::UNIT_Y, NiPoint3::UNIT_Z);
    NiBoxVolume kOther(afExtent, NiPoint3::ZERO, NiPoint3::UNIT_X, NiPoint3::UNIT_Y, NiPoint3::UNIT_Z);
    EXPECT_TRUE(NiBoxVolume::ValuesEqual(kBox, kOther));
    kOther.m_afExtent[2] = 1.5f;
    EXPECT_FALSE(NiBoxVolume::ValuesEqual(kBox, kOther));
    // NaN is unequal to itself, so the box must differ even from itself. This rules out a shortcut
    // that compares addresses or raw bytes.
    kBox.m_kCenter.y = std::nanf("");
    EXPECT_FALSE(NiBoxVolume::ValuesEqual(kBox, kBox));
    // Kinds never equal each other.
    EXPECT_FALSE(NiSphereVolume().IsEqual(NiCapsuleVolume()));
}

TEST_F(CollisionTest, ViewerLines)
{
    std::unique_ptr<NiUnionVolume> pkUnion(SphereAndBox());
    static_cast<NiSphereVolume *>(pkUnion->m_kChildren.GetAt(0))->m_fRadius = 1.239f;
    // Children are indented by three spaces and a sphere's own values by two more. The radius
    // 1.239 prints as 1.23, so digits are cut off and not rounded.
    std::vector<std::string> kExpected = {"Bound = UNION_BV", "   child 0 = SPHERE_BV", "     center = (1,2,3)",
                                          "     radius = 1.23", "   child 1 = BOX_BV"};
    EXPECT_EQ(Lines(*pkUnion, "Bound"), kExpected);
    EXPECT_EQ(Lines(NiCapsuleVolume(), "c"), std::vector<std::string>{"c = CAPSULE_BV"});
    EXPECT_EQ(Lines(NiHalfSpaceVolume(), "h"), std::vector<std::string>{"h = HALFSPACE_BV"});

    const char *apcCollision[] = {"m = USE_OBB", "m = USE_TRI", "m = USE_ABV", "m = NOTEST", "m = USE_NIBOUND",
                                  "m = UNKNOWN!!!", "m = UNKNOWN!!!"};
    const char *apcPropagation[] = {"m = PROPAGATE_ON_SUCCESS", "m = PROPAGATE_ON_FAILURE", "m = PROPAGATE_ALWAYS",
                                    "m = PROPAGATE_NEVER", "m = UNKNOWN!!!", "m = UNKNOWN!!!", "m = UNKNOWN!!!"};
    // Both expected lists run parallel to these modes. Mode 4 is known to the collision names but
    // not to the propagation names, and 5 and -1 lie outside both.
    const i32x aiModes[] = {0, 1, 2, 3, 4, 5, -1};
    for (size_t i = 0; i < std::size(aiModes); i++)
    {
        char *pc = NiGetViewerStringCollisionMode("m", aiModes[i]);
        EXPECT_STREQ(pc, apcCollision[i]);
        // The string comes from new[] and belongs to the caller.
        delete[] pc;
        pc = NiGetViewerStringPropagationMode("m", aiModes[i]);
        EXPECT_STREQ(pc, apcPropagation[i]);
        delete[] pc;
    }
}

TEST_F(CollisionTest, FitToPoints)
{
    struct Case
    {
        std::vector<NiPoint3> m_kPoints;
        NiPoint3 m_kCenter;
        NiPoint3 m_kExtent;
    };
    // Extents are half-widths with a floor of 0.1, so flat or single-point input still gives a box
    // with volume. In the second case x spans 0 to 2, giving centre 1 and extent 1, while z has no
    // spread and gets 0.1.
    const Case akCases[] = {
        {{NiPoint3(1, 2, 3)}, NiPoint3(1, 2, 3), NiPoint3(0.1f, 0.1f, 0.1f)},
        {{NiPoint3(0, 0, 5), NiPoint3(2, 0, 5), NiPoint3(0, 4, 5)}, NiPoint3(1, 2, 5), NiPoint3(1, 2, 0.1f)},
        {{NiPoint3(0, 0, 0), NiPoint3(0, 0, 0), NiPoint3(0, 0, 10)}, NiPoint3(0, 0, 5), NiPoint3(0.1f, 0.1f, 5)},
    };
    for (const Case &rk : akCases)
    {
        std::unique_ptr<NiCollisionVolume> pkVolume(
            NiCollisionVolume::CreateBoxFromPoints(ui16x(rk.m_kPoints.size()), rk.m_kPoints.data()));
        NiBoxVolume &rkBox = static_cast<NiBoxVolume &>(*pkVolume);
        EXPECT_EQ(rkBox.m_kCenter, rk.m_kCenter);
        EXPECT_EQ(rkBox.m_akAxis[0], NiPoint3::UNIT_X);
        EXPECT_EQ(rkBox.m_akAxis[2], NiPoint3::UNIT_Z);
        EXPECT_EQ(NiPoint3(rkBox.m_afExtent[0], rkBox.m_afExtent[1], rkBox.m_afExtent[2]), rk.m_kExtent);
    }
    EXPECT_FALSE(NiCollisionVolume::CreateBoxFromPoints(0, nullptr));

    // Projects the offset from the centre onto each box axis and compares it with that extent.
    // This also works for a turned box, which the fit may return for larger clouds.
    auto Contains = [](const NiBoxVolume &_rkBox, const NiPoint3 &_rkP) {
        NiPoint3 kD = _rkP - _rkBox.m_kCenter;
        for (i32x i = 0; i < 3; i++)
        {
            if (std::fabs(kD * _rkBox.m_akAxis[i]) > _rkBox.m_afExtent[i] + 1e-4f)
                return false;
        }
        return true;
    };
    std::vector<NiPoint3> kFour = {NiPoint3(0, 0, 0), NiPoint3(0, 0, 0), NiPoint3(0, 0, 10), NiPoint3(1, 1, 1)};
    for (size_t iFirst = 0; iFirst < kFour.size(); iFirst++)
    {
        std::vector<NiPoint3> kOrder = kFour;
        // Puts each point first in turn, the repeated one included, since containment must not
        // depend on which point the fit starts from.
        std::swap(kOrder[0], kOrder[iFirst]);
        NiBoxVolume kBox;
        NiBoxVolume::FitToPoints(kBox, 4, kOrder.data());
        for (const NiPoint3 &rkP : kOrder)
            EXPECT_TRUE(Contains(kBox, rkP));
    }
    // The fixed seed lets a failing cloud be reproduced by the same build from the printed index.
    std::mt19937 kRandom(11);
    std::uniform_real_distribution<f32x> kUniform(-10.0f, 10.0f);
    for (i32x iCloud = 0; iCloud < 200; iCloud++)
    {
        std::vector<NiPoint3> kCloud(2 + iCloud % 30);
        // Cloud sizes run from 2 to 31 and the stretch from 0.01 to 6.01, while z stays within one
        // unit, so thin, flat and long shapes all occur.
        f32x fStretch = 0.01f + f32x(iCloud % 7);
        for (NiPoint3 &rkP : kCloud)
            rkP = NiPoint3(kUniform(kRandom), kUniform(kRandom) * fStretch, kUniform(kRandom) * 0.1f);
        NiBoxVolume kBox;
        NiBoxVolume::FitToPoints(kBox, ui16x(kCloud.size()), kCloud.data());
        for (const NiPoint3 &rkP : kCloud)
            EXPECT_TRUE(Contains(kBox, rkP)) << iCloud;
    }
    // Values through the stream.
    f32x afExtent[3] = {1.25f, 2, 3};
    NiBoxVolume kBox(afExtent, NiPoint3(1, 2, 3), NiPoint3::UNIT_Z, NiPoint3::UNIT_X, NiPoint3::UNIT_Y), kRead;
    VolumeStream kOut;
    NiBoxVolume::SaveValues(kBox, kOut);
    std::string kBytes = kOut.Written();
    // Values alone, without the four-byte type code: fifteen floats, where the full box record has
    // 64 bytes.
    ASSERT_EQ(kBytes.size(), 60u);
    VolumeStream kIn(kBytes.data(), ui32x(kBytes.size()));
    NiBoxVolume::LoadValues(kRead, kIn);
    EXPECT_TRUE(NiBoxVolume::ValuesEqual(kBox, kRead));
}

// Written without the fixture because it checks the state before the first init. It needs the
// library to be down on entry and leaves it down.
TEST(CollisionLibrary, SetUpAndDispatchTables)
{
    NiCollisionLibraryShutdown(); // without init: nothing
    EXPECT_FALSE(NiCollisionLibraryIsInitialized());
    EXPECT_EQ(NiCollisionVolumeTable::ms_pfnTests, nullptr);
    NiCollisionLibraryInit();
    NiCollisionTestFunction *pfnTests = NiCollisionVolumeTable::ms_pfnTests;
    NiCollisionLibraryInit(); // runs once
    EXPECT_EQ(NiCollisionVolumeTable::ms_pfnTests, pfnTests);

    // Filled cells, row by row: 'b' both tables, 'f' find table only.
    const char *apcRows[6] = {"b.....", "bbb...", "b.b...", "......", "bbbfbb", "bbb..b"};
    // Two different kinds have at most one of their two orders filled: row 1, column 0 is set, but
    // row 0, column 1 is empty. Row 3 is empty although its reader exists, since that type loads
    // as a sphere.
    for (i32x i = 0; i < 6; i++)
    {
        for (i32x j = 0; j < 6; j++)
        {
            char c = apcRows[i][j];
            EXPECT_EQ(NiCollisionVolumeTable::ms_pfnTests[i * 6 + j] != nullptr, c == 'b') << i << "," << j;
            EXPECT_EQ(NiCollisionVolumeTable::ms_pfnFinds[i * 6 + j] != nullptr, c != '.') << i << "," << j;
        }
        EXPECT_EQ(NiCollisionVolumeTable::ms_pfnTriangleTests[i] != nullptr, i != 3);
        EXPECT_EQ(NiCollisionVolumeTable::ms_pfnTriangleFinds[i] != nullptr, i != 3);
        EXPECT_EQ(NiCollisionVolumeTable::ms_apfnReaders[i] != nullptr, true);
    }
    EXPECT_NE(NiCollisionVolumeTable::ms_pfnSetTemporarySphere, nullptr);
    NiCollisionVolume *pkTemp = NiCollisionVolume::SetTemporarySphere(2.5f, NiPoint3(1, 1, 1));
    EXPECT_TRUE(pkTemp->IsEqual(NiSphereVolume(2.5f, NiPoint3(1, 1, 1))));
    // The same object is handed out again, so a second call overwrites the earlier sphere and the
    // caller must not delete it.
    EXPECT_EQ(NiCollisionVolume::SetTemporarySphere(1.0f, NiPoint3::ZERO), pkTemp);

    // One shutdown undoes both init calls; they are not counted.
    NiCollisionLibraryShutdown();
    EXPECT_EQ(NiCollisionVolumeTable::ms_pfnTests, nullptr);
    EXPECT_EQ(NiCollisionVolumeTable::ms_apfnReaders[0], nullptr);
    EXPECT_EQ(NiCollisionVolumeTable::ms_pfnCreateBoxFromPoints, nullptr);
}

// Starts from a library that is down, so the tables seen after NiInit can only come from the
// engine's own start-up.
TEST(CollisionLibrary, RunsAsTheEnginesCollisionStep)
{
    ASSERT_FALSE(NiCollisionLibraryIsInitialized());
    NiInit();
    EXPECT_TRUE(NiCollisionLibraryIsInitialized());
    EXPECT_NE(NiCollisionVolumeTable::ms_pfnFinds, nullptr);
    NiShutdown();
    EXPECT_FALSE(NiCollisionLibraryIsInitialized());
}
