// Box and triangle tests over a time step: the edge cases, the static separating-axis test
// against the library's box pair test, and first contacts against time sampling on random
// moving boxes and triangles.
#include "BoxTreeHelpers.h"
#include "engine/main/NiInit.h"
#include <gtest/gtest.h>

namespace
{
// Checks the engine's float contact queries against answers reached another way. EdgeCases runs a
// table of small scenes whose times and points can be worked out by hand. The other tests draw
// random boxes or triangles from fixed seeds, ask the engine, and compare with the static pair
// test or with positions sampled in doubles over the step. Each random test also counts its
// contacts, so it cannot pass on scenes where hardly anything meets.
typedef NiOrientedBoxBranch Box;

// The columns of the rotation become the box axes, and the three sizes are half lengths: size 1
// spans -1 to 1 about the centre.
NiOrientedBox MakeBox(NiPoint3 _kCenter, f32x _fX, f32x _fY, f32x _fZ, const NiMatrix3 &_rkRotate = NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1))
{
    NiOrientedBox k;
    k.m_kCenter = _kCenter;
    for (ui32x ui = 0; ui < 3; ui++)
        _rkRotate.GetCol(ui, k.m_akAxis[ui]);
    k.m_afExtent[0] = _fX;
    k.m_afExtent[1] = _fY;
    k.m_afExtent[2] = _fZ;
    return k;
}

// Half lengths start at 0.2, so no random box is flat.
NiOrientedBox RandomBox(std::mt19937 &_rkRandom, f32x _fRange)
{
    std::uniform_real_distribution<f32x> kPos(-_fRange, _fRange), kSize(0.2f, 2.0f);
    return MakeBox(NiPoint3(kPos(_rkRandom), kPos(_rkRandom), kPos(_rkRandom)), kSize(_rkRandom), kSize(_rkRandom),
                   kSize(_rkRandom), RandomRotation(_rkRandom));
}

NiBoxVolume ToVolume(const NiOrientedBox &_rk)
{
    return NiBoxVolume(_rk.m_afExtent, _rk.m_kCenter, _rk.m_akAxis[0], _rk.m_akAxis[1], _rk.m_akAxis[2]);
}

// A leaf over three corners held by the caller.
struct LoneLeaf
{
    // The tree's constructor takes both arrays, and members are initialised in declaration order,
    // so these must stay declared above m_kTree.
    NiPoint3 m_akPoints[3];
    ui16x m_ausList[3] = {0, 1, 2};
    NiOrientedBoxTree m_kTree;
    LoneLeaf(NiPoint3 _kA, NiPoint3 _kB, NiPoint3 _kC)
        : m_akPoints{_kA, _kB, _kC}, m_kTree(1, m_ausList, m_akPoints, m_akPoints, 1)
    {
    }
    // The cast is unchecked; it relies on a tree over a single triangle having a leaf at its top.
    NiOrientedBoxLeaf &Leaf() { return *static_cast<NiOrientedBoxLeaf *>(m_kTree.m_pkTop); }
};

class BoxContactTest : public testing::Test
{
protected:
    // Runs before each test body. Trees and nodes made in the body are destroyed when it ends,
    // before TearDown shuts the engine down.
    void SetUp() override { NiInit(); }
    void TearDown() override { NiShutdown(); }
};

struct ContactCase
{
    const char *m_pcName;
    // The checks capture the test's locals by reference, so they must run before that test body
    // returns.
    std::function<void()> m_fnCheck;
};
} // namespace

TEST_F(BoxContactTest, EdgeCases)
{
    std::mt19937 kRandom(125);
    std::vector<ContactCase> kCases = {
        {"a ray starting inside a box hits it whatever its direction",
         [&] {
             Box kNode(nullptr);
             kNode.m_kWorldBox = MakeBox(NiPoint3(1, 2, 3), 1.0f, 2.0f, 0.5f, RandomRotation(kRandom));
             for (ui32x ui = 0; ui < 20; ui++)
             {
                 // The start point is about 0.245 from the centre, less than the smallest half
                 // length of 0.5, so it is inside under any rotation.
                 NiPoint3 kDir = RandomRotation(kRandom) * NiPoint3::UNIT_X;
                 EXPECT_TRUE(kNode.RayHitsWorldBox(NiPoint3(1.1f, 2.2f, 3.1f), kDir));
             }
             EXPECT_TRUE(kNode.RayHitsWorldBox(NiPoint3(1, 2, 3), NiPoint3::ZERO));
         }},
        {"a ray parallel to a face and outside its slab misses; inside the slab it hits",
         [&] {
             Box kNode(nullptr);
             kNode.m_kWorldBox = MakeBox(NiPoint3(0, 0, 0), 1.0f, 1.0f, 1.0f);
             // The slab spans z from -1 to 1, so 1.5 is outside and 0.5 inside. The third ray
             // starts beyond the box and points away from it, so a crossing behind the start must
             // not count.
             EXPECT_FALSE(kNode.RayHitsWorldBox(NiPoint3(-5, 0, 1.5f), NiPoint3::UNIT_X));
             EXPECT_TRUE(kNode.RayHitsWorldBox(NiPoint3(-5, 0, 0.5f), NiPoint3::UNIT_X));
             EXPECT_FALSE(kNode.RayHitsWorldBox(NiPoint3(5, 0, 0.5f), NiPoint3::UNIT_X));
         }},
        {"two boxes touching face to face meet",
         [&] {
             NiOrientedBox kA = MakeBox(NiPoint3(0, 0, 0), 1.0f, 1.0f, 1.0f);
             NiOrientedBox kB = MakeBox(NiPoint3(2, 0.5f, 0), 1.0f, 1.0f, 1.0f);
             // The half lengths 1 + 1 equal the centre distance 2: touching counts as meeting, and
             // a gap of 0.001 is enough for a miss.
             EXPECT_TRUE(Box::BoxesOverlap(kA, kB, 0.0f, NiPoint3::ZERO));
             kB.m_kCenter.x = 2.001f;
             EXPECT_FALSE(Box::BoxesOverlap(kA, kB, 0.0f, NiPoint3::ZERO));
         }},
        {"apart at T = 0; closing by more than the gap they meet, when the gap closes",
         [&] {
             NiOrientedBox kA = MakeBox(NiPoint3(0, 0, 0), 1.0f, 1.0f, 1.0f);
             NiOrientedBox kB = MakeBox(NiPoint3(5, 0.3f, -0.2f), 1.0f, 1.0f, 1.0f);
             // The gap along x is 5 - 1 - 1 = 3 and closes at speed 4. By time 0.5 it has shrunk
             // by 2, by time 1 it could shrink by 4, and contact falls at 3 / 4 = 0.75.
             NiPoint3 kW(-4.0f, 0, 0);
             EXPECT_FALSE(Box::BoxesOverlap(kA, kB, 0.0f, kW));
             EXPECT_FALSE(Box::BoxesOverlap(kA, kB, 0.5f, kW));
             EXPECT_TRUE(Box::BoxesOverlap(kA, kB, 1.0f, kW));
             f32x fTime = -1.0f;
             NiPoint3 kPoint;
             ASSERT_TRUE(Box::FindBoxContact(kA, NiPoint3::ZERO, kB, kW, 1.0f, fTime, kPoint));
             EXPECT_FLOAT_EQ(fTime, 0.75f);
             EXPECT_NEAR(kPoint.x, 1.0f, 1e-5f);
             // Split between the two boxes, the same time.
             ASSERT_TRUE(Box::FindBoxContact(kA, NiPoint3(1, 0, 0), kB, NiPoint3(-3, 0, 0), 1.0f, fTime, kPoint));
             EXPECT_FLOAT_EQ(fTime, 0.75f);
             // A's right face has moved from 1 to 1.75 by then, and B's left face from 4 to 1.75.
             EXPECT_NEAR(kPoint.x, 1.75f, 1e-5f);
         }},
        {"boxes meeting at the start give time 0 and the midpoint of their centres",
         [&] {
             NiOrientedBox kA = MakeBox(NiPoint3(0, 0, 0), 1.0f, 1.0f, 1.0f);
             NiOrientedBox kB = MakeBox(NiPoint3(1, 1, 0), 1.0f, 1.0f, 1.0f);
             // A start value that no contact can have shows that the time was really written.
             f32x fTime = -1.0f;
             NiPoint3 kPoint;
             ASSERT_TRUE(Box::FindBoxContact(kA, NiPoint3(1, 0, 0), kB, NiPoint3::ZERO, 1.0f, fTime, kPoint));
             EXPECT_EQ(fTime, 0.0f);
             EXPECT_EQ(kPoint, NiPoint3(0.5f, 0.5f, 0.0f));
         }},
        {"boxes whose separations close on different axes at different times never meet",
         [&] {
             // Along x the gap closes only after y has opened again.
             NiOrientedBox kA = MakeBox(NiPoint3(0, 0, 0), 1.0f, 1.0f, 1.0f);
             NiOrientedBox kB = MakeBox(NiPoint3(4, -1.5f, 0), 1.0f, 1.0f, 1.0f);
             NiPoint3 kW(-2.5f, 6.0f, 0.0f);
             // Along y a gap opens after 3.5 / 6, about 0.58, while along x the gap closes at 2 /
             // 2.5 = 0.8. BoxesOverlap is still expected to say yes, since each axis has some
             // moment without a gap; FindBoxContact needs one moment shared by all axes.
             EXPECT_TRUE(Box::BoxesOverlap(kA, kB, 1.0f, kW));
             for (ui32x ui = 0; ui <= 100; ui++)
                 EXPECT_FALSE(BoxesMeetD(kA, {}, kB, ToD(kW) * (ui / 100.0)));
             f32x fTime;
             NiPoint3 kPoint;
             EXPECT_FALSE(Box::FindBoxContact(kA, NiPoint3::ZERO, kB, kW, 1.0f, fTime, kPoint));
         }},
        {"a flat leaf box answers with its third axis as the normal",
         [&] {
             // All corners have z = 1, so the box has no thickness and the queried point does not
             // matter. The axis may point either way, hence the fabs below.
             LoneLeaf k(NiPoint3(0, 0, 1), NiPoint3(2, 0, 1), NiPoint3(0, 3, 1));
             EXPECT_EQ(k.Leaf().m_kModelBox.m_afExtent[2], 0.0f);
             NiPoint3 kNormal;
             Box::GetNormalAt(k.Leaf().m_kWorldBox, NiPoint3(5, 5, 5), kNormal);
             EXPECT_EQ(kNormal, k.Leaf().m_kWorldBox.m_akAxis[2]);
             EXPECT_NEAR(std::fabs(kNormal.z), 1.0f, 1e-6f);
             // A full box answers with the gradient of its inscribed ellipsoid.
             NiOrientedBox kBox = MakeBox(NiPoint3(0, 0, 0), 2.0f, 1.0f, 1.0f);
             // The gradient is proportional to each coordinate over its squared half length, here
             // (2 / 4, 0, 0), which becomes +x at unit length.
             Box::GetNormalAt(kBox, NiPoint3(2, 0, 0), kNormal);
             EXPECT_EQ(kNormal, NiPoint3::UNIT_X);
             Box::GetNormalAt(kBox, NiPoint3(0, -1, 0), kNormal);
             EXPECT_EQ(kNormal, -NiPoint3::UNIT_Y);
         }},
        {"triangles whose edges pass through each other's interior report the earlier crossing",
         [&] {
             // A lies in z = 0; B is upright and crosses z = 0 first with its lower edge's
             // corner, at time 0.25.
             LoneLeaf kA(NiPoint3(-2, -2, 0), NiPoint3(2, -2, 0), NiPoint3(0, 2, 0));
             // The lower edge is at z = 1 and falls at speed 4, so it reaches A's plane at 0.25.
             // The whole edge arrives at once, so any y from -0.5 to 0.5 is a valid contact point.
             LoneLeaf kB(NiPoint3(0, -0.5f, 1.0f), NiPoint3(0, 0.5f, 1.0f), NiPoint3(0, 0, 3.0f));
             f32x fTime = -1.0f;
             NiPoint3 kPoint;
             ASSERT_TRUE(NiOrientedBoxLeaf::FindFirstContact(kA.Leaf(), NiPoint3::ZERO, kB.Leaf(), NiPoint3(0, 0, -4),
                                                             1.0f, fTime, kPoint));
             EXPECT_FLOAT_EQ(fTime, 0.25f);
             EXPECT_NEAR(kPoint.z, 0.0f, 1e-5f);
             EXPECT_NEAR(kPoint.x, 0.0f, 1e-5f);
             EXPECT_LE(std::fabs(kPoint.y), 0.5f + 1e-5f);
             // The other way round: B still, A rising through it.
             ASSERT_TRUE(NiOrientedBoxLeaf::FindFirstContact(kB.Leaf(), NiPoint3::ZERO, kA.Leaf(), NiPoint3(0, 0, 4),
                                                             1.0f, fTime, kPoint));
             EXPECT_FLOAT_EQ(fTime, 0.25f);
             // B stands still here, so they meet at z = 1 instead of 0.
             EXPECT_NEAR(kPoint.z, 1.0f, 1e-5f);
         }},
        {"a degenerate triangle gives no contact",
         [&] {
             LoneLeaf kA(NiPoint3(-2, -2, 0), NiPoint3(2, -2, 0), NiPoint3(0, 2, 0));
             // The corners are collinear. This line reaches A's interior at time 0.25, so the miss
             // expected in both argument orders comes from its lack of area.
             LoneLeaf kLine(NiPoint3(0, 0, 1), NiPoint3(0, 0, 2), NiPoint3(0, 0, 3));
             f32x fTime;
             NiPoint3 kPoint;
             EXPECT_FALSE(NiOrientedBoxLeaf::FindFirstContact(kA.Leaf(), NiPoint3::ZERO, kLine.Leaf(),
                                                              NiPoint3(0, 0, -4), 1.0f, fTime, kPoint));
             EXPECT_FALSE(NiOrientedBoxLeaf::FindFirstContact(kLine.Leaf(), NiPoint3(0, 0, -4), kA.Leaf(),
                                                              NiPoint3::ZERO, 1.0f, fTime, kPoint));
         }},
    };
    for (const ContactCase &rkCase : kCases)
    {
        SCOPED_TRACE(rkCase.m_pcName);
        // A failed ASSERT returns from its own lambda, so the later cases still run; the trace
        // names the case that failed.
        rkCase.m_fnCheck();
    }
}

TEST_F(BoxContactTest, AtTimeZeroBoxesOverlapIsTheStaticSeparatingAxisTest)
{
    std::mt19937 kRandom(1250);
    ui32x uiMeeting = 0;
    for (ui32x ui = 0; ui < 3000; ui++)
    {
        NiOrientedBox kA = RandomBox(kRandom, 3.0f), kB = RandomBox(kRandom, 3.0f);
        NiBoxVolume kVolumeA = ToVolume(kA), kVolumeB = ToVolume(kB);
        bool bStatic = NiCollisionVolume::TestIntersect(0.0f, kVolumeA, NiPoint3::ZERO, kVolumeB, NiPoint3::ZERO);
        // Near-touching pairs may fall either way in floats.
        if (BoxesMeetD(kA, {}, kB, {}, 1e-4) != BoxesMeetD(kA, {}, kB, {}, -1e-4))
            continue;
        // At time 0 no distance has been covered, so a large relative velocity must not change the
        // answer.
        EXPECT_EQ(Box::BoxesOverlap(kA, kB, 0.0f, NiPoint3(5, 5, 5)), bStatic) << ui;
        EXPECT_EQ(Box::BoxesOverlap(kA, kB, 0.0f, NiPoint3::ZERO), bStatic) << ui;
        uiMeeting += bStatic;
    }
    // Both bounds are needed: agreement would prove little if nearly all pairs met, or nearly
    // none.
    EXPECT_GT(uiMeeting, 300u);
    EXPECT_LT(uiMeeting, 2700u);
}

TEST_F(BoxContactTest, FirstBoxContactMatchesTimeSampling)
{
    std::mt19937 kRandom(12500);
    std::uniform_real_distribution<f32x> kSpeed(-8.0f, 8.0f);
    const ui32x uiSamples = 300;
    const f32x fStep = 0.5f;
    ui32x uiContacts = 0;
    for (ui32x ui = 0; ui < 800; ui++)
    {
        NiOrientedBox kA = RandomBox(kRandom, 4.0f), kB = RandomBox(kRandom, 4.0f);
        NiPoint3 kVA(kSpeed(kRandom), kSpeed(kRandom), kSpeed(kRandom));
        // Twice the centre offset over a step of 0.5 carries B to A's starting centre, before the
        // random part is added, so that many pairs collide.
        NiPoint3 kVB = (kA.m_kCenter - kB.m_kCenter) * 2.0f + NiPoint3(kSpeed(kRandom), kSpeed(kRandom), 0.0f);
        double dSampled = -1;
        for (ui32x uj = 0; uj <= uiSamples && dSampled < 0; uj++)
        {
            double dTime = double(fStep) * uj / uiSamples;
            if (BoxesMeetD(kA, ToD(kVA) * dTime, kB, ToD(kVB) * dTime))
                dSampled = dTime;
        }
        f32x fTime = -1.0f;
        NiPoint3 kPoint;
        bool bFound = Box::FindBoxContact(kA, kVA, kB, kVB, fStep, fTime, kPoint);
        double dDt = double(fStep) / uiSamples;
        if (dSampled >= 0)
        {
            ASSERT_TRUE(bFound) << ui;
            // Convex shapes in straight motion meet during one unbroken interval, so the first
            // sample that meets is at most one sample step late. With dDt = 0.5 / 300, about
            // 0.00167, a first hit at sample 60 (time 0.1) allows times from about 0.0983 to 0.1,
            // plus 1e-5 for rounding.
            EXPECT_LE(fTime, dSampled + 1e-5) << ui;
            EXPECT_GE(fTime, dSampled - dDt - 1e-5) << ui;
            uiContacts++;
        }
        // Boxes may touch for less than a sample step, so a contact that no sample saw is not a
        // failure and still goes through the checks below.
        if (!bFound)
            continue;
        // The contact exists at the time found, and its point lies on both boxes then (or is
        // the midpoint of the centres for boxes meeting at the start).
        D3 kShiftA = ToD(kVA) * double(fTime), kShiftB = ToD(kVB) * double(fTime);
        EXPECT_TRUE(BoxesMeetD(kA, kShiftA, kB, kShiftB, 1e-3)) << ui;
        if (fTime > 0.0f)
        {
            NiOrientedBox kMovedA = kA, kMovedB = kB;
            kMovedA.m_kCenter += kVA * fTime;
            kMovedB.m_kCenter += kVB * fTime;
            EXPECT_TRUE(BoxHolds(kMovedA, kPoint, 1e-2)) << ui;
            EXPECT_TRUE(BoxHolds(kMovedB, kPoint, 1e-2)) << ui;
        }
    }
    EXPECT_GT(uiContacts, 100u);
}

TEST_F(BoxContactTest, FirstTriangleContactMatchesTimeSampling)
{
    std::mt19937 kRandom(125000);
    std::uniform_real_distribution<f32x> kPos(-2.0f, 2.0f), kSpeed(-6.0f, 6.0f);
    const ui32x uiSamples = 400;
    const f32x fStep = 0.5f;
    ui32x uiContacts = 0, uiUnsampled = 0;
    for (ui32x ui = 0; ui < 1500; ui++)
    {
        // Shifts a point by up to 2 along each axis; it places the centres first and then the
        // corners around them.
        auto Corner = [&](NiPoint3 _kAround) { return _kAround + NiPoint3(kPos(kRandom), kPos(kRandom), kPos(kRandom)); };
        NiPoint3 kCenterA = Corner(NiPoint3::ZERO), kCenterB = Corner(NiPoint3(0, 0, 2));
        LoneLeaf kA(Corner(kCenterA), Corner(kCenterA), Corner(kCenterA));
        LoneLeaf kB(Corner(kCenterB), Corner(kCenterB), Corner(kCenterB));
        NiPoint3 kVA(kSpeed(kRandom), kSpeed(kRandom), kSpeed(kRandom));
        NiPoint3 kVB = (kCenterA - kCenterB) * 2.0f + NiPoint3(kSpeed(kRandom), kSpeed(kRandom), kSpeed(kRandom));
        double dSampled = FirstSampledTriangleContact(kA.m_akPoints, kVA, kB.m_akPoints, kVB, fStep, uiSamples);
        f32x fTime = -1.0f;
        NiPoint3 kPoint;
        bool bFound = NiOrientedBoxLeaf::FindFirstContact(kA.Leaf(), kVA, kB.Leaf(), kVB, fStep, fTime, kPoint);
        double dDt = double(fStep) / uiSamples;
        if (dSampled >= 0)
        {
            ASSERT_TRUE(bFound) << ui;
            // The same bracket as for the boxes, with dDt = 0.5 / 400 = 0.00125 and a tolerance of
            // 1e-4.
            EXPECT_LE(fTime, dSampled + 1e-4) << ui;
            EXPECT_GE(fTime, dSampled - dDt - 1e-4) << ui;
            uiContacts++;
        }
        else if (bFound)
        {
            // A contact too brief for the samples, or a graze.
            uiUnsampled++;
        }
        if (!bFound)
            continue;
        // The point lies on both triangles at the contact time.
        for (LoneLeaf *pk : {&kA, &kB})
        {
            // Each triangle has to be moved by its own velocity before the point is measured
            // against it.
            NiPoint3 kV = pk == &kA ? kVA : kVB;
            D3 akC[3];
            for (ui32x uj = 0; uj < 3; uj++)
                akC[uj] = ToD(pk->m_akPoints[uj] + kV * fTime);
            D3 kN = CrossD(akC[1] - akC[0], akC[2] - akC[0]);
            // Dividing by the length of kN turns the dot product into a signed distance from the
            // triangle's plane, so the limit of 1e-3 is in scene units.
            double dDistance = Dot(kN, ToD(kPoint) - akC[0]) / std::sqrt(Dot(kN, kN));
            EXPECT_LT(std::fabs(dDistance), 1e-3) << ui;
        }
    }
    EXPECT_GT(uiContacts, 200u);
    // Contacts that no sample confirms must stay below 2% of the confirmed ones: with 500
    // confirmed, 9 pass and 10 fail.
    EXPECT_LT(uiUnsampled * 50, uiContacts);
}
