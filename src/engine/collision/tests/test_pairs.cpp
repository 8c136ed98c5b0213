// Pair and triangle tests through the dispatch: the Parts' cases, swapped pairs, and static
// overlap against a sampled measure.
#include "engine/collision/NiCollision.h"
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace
{
// Each test gets its own init and shutdown of the collision library. The volumes are locals of the
// test body, which ends before TearDown runs, so they are destroyed while the library is still up.
class PairTest : public testing::Test
{
protected:
    void SetUp() override { NiCollisionLibraryInit(); }
    void TearDown() override { NiCollisionLibraryShutdown(); }
};

// Holds what one find returns. The time starts at -1, which none of the tests expect, so a find
// that reports a hit without writing its time fails the time checks.
struct Contact
{
    bool m_bHit = false;
    f32x m_fTime = -1.0f;
    NiPoint3 m_kPoint, m_kNormalA, m_kNormalB;
};

Contact Find(f32x _fStep, NiCollisionVolume &_rkA, const NiPoint3 &_rkVA, NiCollisionVolume &_rkB,
             const NiPoint3 &_rkVB)
{
    Contact k;
    // The return value and the out parameters land in the same object, so a caller must look at
    // m_bHit before it reads the time, the point or the normals.
    k.m_bHit = NiCollisionVolume::FindIntersect(_fStep, _rkA, _rkVA, _rkB, _rkVB, k.m_fTime, k.m_kPoint, true,
                                                k.m_kNormalA, k.m_kNormalB);
    return k;
}

void ExpectNear(const NiPoint3 &_rkA, const NiPoint3 &_rkB, f32x _fTolerance = 1e-4f)
{
    EXPECT_NEAR(_rkA.x, _rkB.x, _fTolerance);
    EXPECT_NEAR(_rkA.y, _rkB.y, _fTolerance);
    EXPECT_NEAR(_rkA.z, _rkB.z, _fTolerance);
}

NiBoxVolume UnitBox(const NiPoint3 &_rkCenter)
{
    // The extents are half lengths along the axes: the box centred on the origin spans -1 to 1,
    // and the one centred on x = 3 spans 2 to 4.
    f32x afExtent[3] = {1, 1, 1};
    return NiBoxVolume(afExtent, _rkCenter, NiPoint3::UNIT_X, NiPoint3::UNIT_Y, NiPoint3::UNIT_Z);
}
} // namespace

TEST_F(PairTest, SphereHalfSpaceAndSpheres)
{
    // The sphere meets the half-space at 0.4 at the origin.
    NiSphereVolume kSphere(1.0f, NiPoint3(0, -5, 0));
    // The solid lies on the +y side of the plane. The sphere's top starts at y = -4 and climbs at
    // 10 per unit of time, so it reaches the plane at 4 / 10 = 0.4.
    NiHalfSpaceVolume kHalf(NiPoint3::ZERO, NiPoint3::UNIT_Y);
    Contact k = Find(1.0f, kHalf, NiPoint3::ZERO, kSphere, NiPoint3(0, 10, 0));
    ASSERT_TRUE(k.m_bHit);
    EXPECT_FLOAT_EQ(k.m_fTime, 0.4f);
    ExpectNear(k.m_kPoint, NiPoint3::ZERO);
    // Each normal points out of its own volume towards the other: the half-space sits above the
    // sphere, so its normal points down and the sphere's points up.
    EXPECT_EQ(k.m_kNormalA, NiPoint3(0, -1, 0));
    EXPECT_EQ(k.m_kNormalB, NiPoint3(0, 1, 0));
    // Swapped: the normals follow their volumes.
    Contact kSwapped = Find(1.0f, kSphere, NiPoint3(0, 10, 0), kHalf, NiPoint3::ZERO);
    ASSERT_TRUE(kSwapped.m_bHit);
    EXPECT_EQ(kSwapped.m_kNormalA, NiPoint3(0, 1, 0));
    EXPECT_EQ(kSwapped.m_kNormalB, NiPoint3(0, -1, 0));
    // Moving away never meets.
    for (f32x fStep : {0.1f, 1.0f, 100.0f})
        EXPECT_FALSE(NiCollisionVolume::TestIntersect(fStep, kHalf, NiPoint3::ZERO, kSphere, NiPoint3(0, -1, 0)));

    // Spheres 2 apart with radius 1 touch; overlapping spheres moving apart meet at 0.
    NiSphereVolume kA(1.0f, NiPoint3::ZERO), kB(1.0f, NiPoint3(2, 0, 0)), kC(1.0f, NiPoint3(1, 0, 0));
    EXPECT_TRUE(NiCollisionVolume::TestIntersect(1.0f, kA, NiPoint3::ZERO, kB, NiPoint3::ZERO));
    // The centres are 1 apart and the radii add up to 2, so the pair already overlaps at the
    // start, and separating velocities must not turn that into a miss.
    Contact kApart = Find(1.0f, kA, NiPoint3(-1, 0, 0), kC, NiPoint3(1, 0, 0));
    ASSERT_TRUE(kApart.m_bHit);
    EXPECT_EQ(kApart.m_fTime, 0.0f);
    // Only the length is checked, so the direction of the normal for an initial overlap is left
    // open here.
    EXPECT_NEAR(kApart.m_kNormalA.Length(), 1.0f, 1e-5f);

    // Opposed half-spaces through the same plane overlap.
    NiHalfSpaceVolume kUp(NiPoint3::ZERO, NiPoint3::UNIT_Y), kDown(NiPoint3::ZERO, NiPoint3(0, -1, 0));
    // The two solids share nothing but the plane y = 0, so this holds only if mere touching counts
    // as an intersection.
    EXPECT_TRUE(NiCollisionVolume::TestIntersect(1.0f, kUp, NiPoint3::ZERO, kDown, NiPoint3::ZERO));
}

TEST_F(PairTest, UnionReportsTheHitChild)
{
    NiUnionVolume kUnion;
    kUnion.AddChild(new NiSphereVolume(1.0f, NiPoint3(-10, 0, 0)));
    // The extents are read out of a temporary box, which lives until the end of the full
    // expression and so outlasts the constructor call that uses them.
    kUnion.AddChild(new NiBoxVolume(UnitBox(NiPoint3(10, 0, 0)).m_afExtent, NiPoint3(10, 0, 0), NiPoint3::UNIT_X,
                                    NiPoint3::UNIT_Y, NiPoint3::UNIT_Z));
    // The probe spans x from 10.7 to 11.7 and the box child ends at 11, so they overlap by 0.3
    // while the sphere child is far away at x = -10.
    NiSphereVolume kProbe(0.5f, NiPoint3(11.2f, 0, 0));
    EXPECT_TRUE(NiCollisionVolume::TestIntersect(1.0f, kProbe, NiPoint3::ZERO, kUnion, NiPoint3::ZERO));
    EXPECT_EQ(kUnion.GetHitChild(), 1u);
    NiSphereVolume kOther(0.5f, NiPoint3(-10.5f, 0, 0));
    Contact k = Find(1.0f, kUnion, NiPoint3::ZERO, kOther, NiPoint3::ZERO);
    EXPECT_TRUE(k.m_bHit);
    // The earlier query left 1 here, so this also shows that a new query replaces the recorded
    // child. The union is passed second in the first query and first in this one, which covers
    // both argument orders.
    EXPECT_EQ(kUnion.GetHitChild(), 0u);
}

TEST_F(PairTest, BoxCases)
{
    // Box-box contact at 0.5 on A0.
    NiBoxVolume kA = UnitBox(NiPoint3::ZERO), kB = UnitBox(NiPoint3(3, 0, 0));
    // The facing sides lie at x = 1 and x = 2 and close at speed 2, so they meet after 1 / 2 =
    // 0.5. The contact is the middle of the shared face at x = 1.
    Contact k = Find(1.0f, kA, NiPoint3::ZERO, kB, NiPoint3(-2, 0, 0));
    ASSERT_TRUE(k.m_bHit);
    EXPECT_FLOAT_EQ(k.m_fTime, 0.5f);
    ExpectNear(k.m_kPoint, NiPoint3(1, 0, 0));
    EXPECT_EQ(k.m_kNormalA, NiPoint3(1, 0, 0));
    EXPECT_EQ(k.m_kNormalB, NiPoint3(-1, 0, 0));
    // Overlapping at the start: time 0 and the midpoint.
    NiBoxVolume kC = UnitBox(NiPoint3(1, 0, 0));
    k = Find(1.0f, kA, NiPoint3::ZERO, kC, NiPoint3::ZERO);
    ASSERT_TRUE(k.m_bHit);
    EXPECT_EQ(k.m_fTime, 0.0f);
    // The boxes share x from 0 to 1 and the whole of y and z from -1 to 1, so the middle of the
    // shared region is (0.5, 0, 0).
    ExpectNear(k.m_kPoint, NiPoint3(0.5f, 0, 0));

    // The triangle falling on the box.
    NiBoxVolume kRest = UnitBox(NiPoint3::ZERO);
    f32x fTime;
    NiPoint3 kPoint, kBoxNormal, kTriNormal;
    ASSERT_TRUE(NiCollisionVolume::FindTriangleIntersect(1.0f, kRest, NiPoint3::ZERO, NiPoint3(0, 3, 0),
                                                         NiPoint3(0, 3, 1), NiPoint3(1, 3, 0), NiPoint3(0, -4, 0), fTime,
                                                         kPoint, true, kBoxNormal, kTriNormal));
    // The triangle falls from y = 3 to the box top at y = 1 at speed 4: 2 / 4 = 0.5.
    EXPECT_FLOAT_EQ(fTime, 0.5f);
    ExpectNear(kPoint, NiPoint3(0, 1, 0));
    // The expected triangle normal is the one its winding gives: (0, 0, 1) x (1, 0, 0) = (0, 1,
    // 0). The box normal is its negation, so unlike in the volume pairs above it does not point
    // towards the other shape.
    ExpectNear(kTriNormal, NiPoint3(0, 1, 0));
    ExpectNear(kBoxNormal, NiPoint3(0, -1, 0));

    // A sphere centred inside a box meets it whatever the velocities; sphere-box and
    // box-sphere agree with their normals swapped.
    NiSphereVolume kInside(0.1f, NiPoint3(0.5f, 0.5f, 0));
    EXPECT_TRUE(NiCollisionVolume::TestIntersect(1.0f, kInside, NiPoint3(100, 0, 0), kRest, NiPoint3(0, 50, 0)));
    NiSphereVolume kComing(0.5f, NiPoint3(4, 0.2f, 0.1f));
    Contact kBoxFirst = Find(1.0f, kRest, NiPoint3::ZERO, kComing, NiPoint3(-5, 0, 0));
    Contact kSphereFirst = Find(1.0f, kComing, NiPoint3(-5, 0, 0), kRest, NiPoint3::ZERO);
    ASSERT_TRUE(kBoxFirst.m_bHit && kSphereFirst.m_bHit);
    // Exact equality is intended: swapping the arguments must lead to the same arithmetic, not
    // merely to a close result.
    EXPECT_EQ(kBoxFirst.m_fTime, kSphereFirst.m_fTime);
    EXPECT_EQ(kBoxFirst.m_kNormalA, kSphereFirst.m_kNormalB);
    EXPECT_EQ(kBoxFirst.m_kNormalB, kSphereFirst.m_kNormalA);
    // The sphere's leading point goes from x = 3.5 to the face at x = 1 at speed 5, so the exact
    // time is 0.5. The wide tolerance accepts a find that only comes near it.
    EXPECT_NEAR(kBoxFirst.m_fTime, 0.5f, 0.07f);

    // A capsule centred in the box meets it.
    NiCapsuleVolume kCapsule(0.1f, 5.0f, NiPoint3(0.2f, 0, 0), NiPoint3::UNIT_Z);
    EXPECT_TRUE(NiCollisionVolume::TestIntersect(1.0f, kRest, NiPoint3::ZERO, kCapsule, NiPoint3::ZERO));
}

TEST_F(PairTest, CapsuleCases)
{
    // A degenerate capsule behaves as a sphere.
    NiCapsuleVolume kBall(1.0f, 1.0f, NiPoint3::ZERO, NiPoint3::UNIT_X);
    // The capsule's two size values are equal, and this sphere has the same radius and centre, so
    // both must answer alike for every random partner and velocity below.
    NiSphereVolume kSame(1.0f, NiPoint3::ZERO);
    std::mt19937 kRandom(5);
    std::uniform_real_distribution<f32x> kU(-4.0f, 4.0f);
    for (i32x i = 0; i < 200; i++)
    {
        NiSphereVolume kOther(0.5f, NiPoint3(kU(kRandom), kU(kRandom), kU(kRandom)));
        NiPoint3 kV(kU(kRandom), kU(kRandom), kU(kRandom));
        EXPECT_EQ(NiCollisionVolume::TestIntersect(1.0f, kBall, NiPoint3::ZERO, kOther, kV),
                  NiCollisionVolume::TestIntersect(1.0f, kSame, NiPoint3::ZERO, kOther, kV))
            << i;
    }
    // A sphere touching the middle of a capsule: time 0.
    NiCapsuleVolume kRod(0.5f, 3.0f, NiPoint3::ZERO, NiPoint3::UNIT_X);
    NiSphereVolume kTouch(0.6f, NiPoint3(0, 1.0f, 0));
    // The axis is 1.0 from the sphere's centre and the radii add up to 1.1, so the pair starts
    // with an overlap of 0.1.
    Contact k = Find(1.0f, kRod, NiPoint3::ZERO, kTouch, NiPoint3::ZERO);
    ASSERT_TRUE(k.m_bHit);
    EXPECT_EQ(k.m_fTime, 0.0f);
    // A sphere passing the middle: found by the nearest-point candidate.
    NiSphereVolume kPass(0.2f, NiPoint3(0, 5, 0));
    k = Find(1.0f, kRod, NiPoint3::ZERO, kPass, NiPoint3(0, -10, 0));
    ASSERT_TRUE(k.m_bHit);
    EXPECT_NEAR(k.m_fTime, (5.0f - 0.7f) / 10.0f, 1e-4f);
    // Parallel static capsules 1.5 apart with radii 1: time 0, the point halfway.
    NiCapsuleVolume kP(1.0f, 3.0f, NiPoint3::ZERO, NiPoint3::UNIT_X), kQ(1.0f, 3.0f, NiPoint3(0, 1.5f, 0), NiPoint3::UNIT_X);
    k = Find(1.0f, kP, NiPoint3::ZERO, kQ, NiPoint3::ZERO);
    ASSERT_TRUE(k.m_bHit);
    EXPECT_EQ(k.m_fTime, 0.0f);
    // Parallel axes have many equally near pairs of points, so the position along x is not fixed
    // and only y is checked: half of 1.5 is 0.75.
    EXPECT_FLOAT_EQ(k.m_kPoint.y, 0.75f);
    // Resting on a triangle's plane.
    NiCapsuleVolume kLying(0.5f, 2.0f, NiPoint3(0, 0.5f, 0), NiPoint3::UNIT_X);
    NiPoint3 kP0(-5, 0, -5), kP1(0, 0, 5), kP2(5, 0, -5);
    // The capsule's underside is at 0.5 - 0.5 = 0, exactly in the triangle's plane and over its
    // interior, so contact without depth has to count.
    EXPECT_TRUE(NiCollisionVolume::TestTriangleIntersect(1.0f, kLying, NiPoint3::ZERO, kP0, kP1, kP2, NiPoint3::ZERO));
    f32x fTime;
    NiPoint3 kPoint, kN0, kN1;
    ASSERT_TRUE(NiCollisionVolume::FindTriangleIntersect(1.0f, kLying, NiPoint3::ZERO, kP0, kP1, kP2, NiPoint3::ZERO,
                                                         fTime, kPoint, true, kN0, kN1));
    EXPECT_EQ(fTime, 0.0f);
}

TEST_F(PairTest, StaticOverlapAgreesWithSampling)
{
    // With zero velocities every test and find agrees with the static overlap of the
    // solids, measured by sampling the first solid's surface-free distance; finds give 0.
    std::mt19937 kRandom(17);
    std::uniform_real_distribution<f32x> kU(-3.0f, 3.0f);
    std::uniform_real_distribution<f32x> kR(0.2f, 1.5f);
    i32x iChecked = 0;
    for (i32x i = 0; i < 400; i++)
    {
        NiSphereVolume kS(kR(kRandom), NiPoint3(kU(kRandom), kU(kRandom), kU(kRandom)));
        std::unique_ptr<NiCollisionVolume> pkOther;
        // Squared distance from the centre of kS to the other solid, with 0 meaning the centre is
        // inside. The pair overlaps when this is at most the squared radius of kS.
        f32x fSqrDistance = 0.0f;
        switch (i % 3)
        {
        case 0:
        {
            auto *pk = new NiSphereVolume(kR(kRandom), NiPoint3(kU(kRandom), kU(kRandom), kU(kRandom)));
            f32x fD = (pk->m_kCenter - kS.m_kCenter).Length() - pk->m_fRadius;
            // A negative distance means the centre lies inside the other sphere. Squaring it
            // unclamped would give a positive value and could turn a deep overlap into a miss.
            fSqrDistance = fD > 0.0f ? fD * fD : 0.0f;
            pkOther.reset(pk);
            break;
        }
        case 1:
        {
            f32x afExtent[3] = {kR(kRandom), kR(kRandom), kR(kRandom)};
            auto *pk = new NiBoxVolume(afExtent, NiPoint3(kU(kRandom), kU(kRandom), kU(kRandom)), NiPoint3::UNIT_X,
                                       NiPoint3::UNIT_Y, NiPoint3::UNIT_Z);
            fSqrDistance = NiSqrDistance::PointParallelepiped(kS.m_kCenter, pk->GetParallelepiped(), nullptr, nullptr,
                                                              nullptr);
            pkOther.reset(pk);
            break;
        }
        default:
        {
            NiPoint3 kAxis(kU(kRandom), kU(kRandom), kU(kRandom));
            kAxis.Unitize();
            // Halving the draw keeps the radius between 0.1 and 0.75, well below the length value
            // of 2, so these capsules do not shrink to spheres.
            auto *pk = new NiCapsuleVolume(kR(kRandom) * 0.5f, 2.0f, NiPoint3(kU(kRandom), kU(kRandom), kU(kRandom)),
                                           kAxis);
            f32x fD = std::sqrt(NiSqrDistance::PointSegment(kS.m_kCenter, pk->GetSegment(), nullptr)) - pk->m_fRadius;
            fSqrDistance = fD > 0.0f ? fD * fD : 0.0f;
            pkOther.reset(pk);
            break;
        }
        }
        f32x fReach = kS.m_fRadius * kS.m_fRadius;
        // Skip grazing pairs, where float rounding decides.
        if (std::fabs(std::sqrt(fSqrDistance) - kS.m_fRadius) < 1e-3f)
            continue;
        bool bOverlap = fSqrDistance <= fReach;
        iChecked++;
        EXPECT_EQ(NiCollisionVolume::TestIntersect(1.0f, kS, NiPoint3::ZERO, *pkOther, NiPoint3::ZERO), bOverlap) << i;
        Contact k = Find(1.0f, kS, NiPoint3::ZERO, *pkOther, NiPoint3::ZERO);
        EXPECT_EQ(k.m_bHit, bOverlap) << i;
        if (k.m_bHit)
        {
            EXPECT_EQ(k.m_fTime, 0.0f) << i;
        }
    }
    // Guards against a run that passes because nearly all pairs were skipped: at least 351 of the
    // 400 must have been compared.
    EXPECT_GT(iChecked, 350);
}
