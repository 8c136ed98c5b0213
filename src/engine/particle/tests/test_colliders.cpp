// Planes and spheres in a manager's chain: which hit wins, the tolerances, bounces, spawning
// and dying on a hit, and the chain's stream form.
#include "../../main/tests/TestNif.h"
#include "PSysForceFixture.h"
#include "engine/particle/NiPSysColliders.h"
#include "engine/particle/NiPSysLifeModifiers.h"
#include <cfloat>
#include <cmath>

namespace
{
// A manager in the fixture's system; the system's last update time is 0.
struct ColliderFixture : ForceFixture
{
    NiPSysColliderManager *m_pkManager = new NiPSysColliderManager;
    ColliderFixture()
    {
        m_pkManager->SetName("colliders");
        m_spSystem->AddModifier(m_pkManager);
        m_spSystem->UpdateSystem(0.0f);
    }
    // A rectangle 2 x 2 in the plane z = _fZ, normal +Z.
    NiPSysPlanarCollider *Plane(f32x _fZ, f32x _fBounce = 1.0f)
    {
        NiNode *pkObject = new NiNode;
        pkObject->SetTranslate(NiPoint3(0, 0, _fZ));
        m_spRoot->AttachChild(pkObject);
        m_spRoot->Update(0.0f);
        NiPSysPlanarCollider *pk = new NiPSysPlanarCollider(_fBounce, false, false, nullptr, pkObject, 2.0f, 2.0f);
        m_pkManager->AddCollider(pk);
        return pk;
    }
    NiPSysSphericalCollider *Sphere(const NiPoint3 &_rkCentre, f32x _fRadius, f32x _fBounce = 1.0f)
    {
        NiNode *pkObject = new NiNode;
        pkObject->SetTranslate(_rkCentre);
        m_spRoot->AttachChild(pkObject);
        m_spRoot->Update(0.0f);
        NiPSysSphericalCollider *pk = new NiPSysSphericalCollider(_fBounce, false, false, nullptr, pkObject, _fRadius);
        m_pkManager->AddCollider(pk);
        return pk;
    }
};
} // namespace

TEST_F(PSysTest, TheEarliestHitWinsWhicheverComesFirstInTheChain)
{
    for (bool bNearFirst : {true, false})
    {
        ColliderFixture kF;
        NiPSysPlanarCollider *pkNear = nullptr;
        NiPSysPlanarCollider *pkFar = nullptr;
        if (bNearFirst)
        {
            pkNear = kF.Plane(-1.0f);
            pkFar = kF.Plane(-3.0f);
        }
        else
        {
            pkFar = kF.Plane(-3.0f);
            pkNear = kF.Plane(-1.0f);
        }
        kF.Add(NiPoint3(0, 0, 0), NiPoint3(0, 0, -4));
        f32x fHit = 1.0f;
        kF.m_pkManager->GetColliders()->UpdateGeometry();
        EXPECT_EQ(kF.m_pkManager->GetColliders()->FindCollision(0.0f, fHit, kF.Data(), 0), pkNear) << bNearFirst;
        EXPECT_FLOAT_EQ(fHit, 0.25f);
        ExpectPoint(pkNear->GetCollisionPoint(), NiPoint3(0, 0, -1));
        EXPECT_NE(pkFar, nullptr);

        // Through the manager: reflected, moved to the hit point, last update at the hit time.
        kF.m_pkManager->Update(1.0f, kF.Data());
        ExpectPoint(kF.Position(0), NiPoint3(0, 0, -1));
        ExpectPoint(kF.Info(0).m_kVelocity, NiPoint3(0, 0, 4));
        EXPECT_FLOAT_EQ(kF.Info(0).m_fLastUpdate, 0.25f);
    }
}

TEST_F(PSysTest, PlaneTolerancesAndBounces)
{
    struct Case
    {
        NiPoint3 m_kPosition, m_kVelocity;
        f32x m_fBounce;
        bool m_bHit;
        f32x m_fHitTime;
        NiPoint3 m_kVelocityAfter;
    };
    const Case akCases[] = {
        // Resting on the rectangle (within 0.001): hit at the start time, the normal part removed
        // only when the hit time is the update time, else reflected.
        {NiPoint3(0.5f, 0, 0.0005f), NiPoint3(-1, 0, -1), 0.5f, true, 0.0f, NiPoint3(-0.5f, 0, 0.5f)},
        // On the plane but leaving it towards the normal's side: not held, not reflected.
        {NiPoint3(0.5f, 0, 0.0005f), NiPoint3(0, 0, 1), 0.5f, false, 0.0f, NiPoint3(0, 0, 1)},
        // Ending the update on the plane (within 0.001): no hit.
        {NiPoint3(0, 0, 1), NiPoint3(0, 0, -0.9995f), 1.0f, false, 0.0f, NiPoint3(0, 0, -0.9995f)},
        {NiPoint3(0, 0, 1), NiPoint3(0, 0, -2), 0.0f, true, 0.5f, NiPoint3(0, 0, 0)},  // bounce 0 stops it
        {NiPoint3(0, 0, 1), NiPoint3(1, 0, -2), 1.0f, true, 0.5f, NiPoint3(1, 0, 2)},  // bounce 1 reflects
        {NiPoint3(3, 0, 1), NiPoint3(0, 0, -2), 1.0f, false, 0.0f, NiPoint3(0, 0, -2)}, // outside the rectangle
        {NiPoint3(0.5f, 0, -1), NiPoint3(0, 0, 4), 0.5f, true, 0.25f, NiPoint3(0, 0, -2)}, // from below
    };
    for (const Case &rkCase : akCases)
    {
        ColliderFixture kF;
        NiPSysPlanarCollider *pkPlane = kF.Plane(0.0f, rkCase.m_fBounce);
        // On the resting particle's path: it would report a later hit if it were asked.
        NiPSysSphericalCollider *pkSphere = kF.Sphere(NiPoint3(0, 0, -0.5f), 0.1f);
        kF.Add(rkCase.m_kPosition, rkCase.m_kVelocity);
        kF.m_pkManager->Update(1.0f, kF.Data());
        EXPECT_EQ(kF.Info(0).m_fLastUpdate, rkCase.m_bHit ? rkCase.m_fHitTime : 0.0f) << rkCase.m_kPosition.z;
        ExpectPoint(kF.Info(0).m_kVelocity, rkCase.m_kVelocityAfter);
        if (rkCase.m_bHit && rkCase.m_fHitTime == 0.0f)
        {
            // The colliders after a resting hit are not asked.
            EXPECT_EQ(pkSphere->GetCollisionTime(), 0.0f);
            EXPECT_EQ(pkSphere->GetCollisionPoint(), NiPoint3(0, 0, 0));
        }
        EXPECT_EQ(pkPlane->GetPlane().m_kNormal, NiPoint3(0, 0, 1));
    }
    // The resting case at the update time itself removes the normal part without a bounce.
    ColliderFixture kF;
    kF.Plane(0.0f, 0.5f);
    kF.Add(NiPoint3(0.5f, 0, 0), NiPoint3(1, 0, -1));
    kF.m_spSystem->UpdateSystem(1.0f);
    kF.Info(0).m_kVelocity = NiPoint3(1, 0, -1);
    kF.m_pkManager->Update(1.0f, kF.Data());
    ExpectPoint(kF.Info(0).m_kVelocity, NiPoint3(1, 0, 0));
}

TEST_F(PSysTest, SphereHitsFromInsideAndOutside)
{
    struct Case
    {
        NiPoint3 m_kPosition, m_kVelocity;
        bool m_bHit;
        f32x m_fHitTime;
        NiPoint3 m_kPoint;
    };
    const Case akCases[] = {
        {NiPoint3(0, 0, 0), NiPoint3(4, 0, 0), true, 0.5f, NiPoint3(2, 0, 0)},    // inside: where it leaves
        {NiPoint3(-4, 0, 0), NiPoint3(4, 0, 0), true, 0.5f, NiPoint3(-2, 0, 0)},  // outside: where it enters
        {NiPoint3(-4, 0, 0), NiPoint3(-4, 0, 0), false, 0, NiPoint3(0, 0, 0)},   // moving away
        {NiPoint3(-4, 0, 0), NiPoint3(4, 0, 0) * 0.25f, false, 0, NiPoint3()},   // too slow to get there
        {NiPoint3(-4, 3, 0), NiPoint3(8, 0, 0), false, 0, NiPoint3(0, 0, 0)},    // passes by
        {NiPoint3(2.0002f, 0, 0), NiPoint3(-4, 0, 0), false, 0, NiPoint3()},     // on the surface within 0.001
        {NiPoint3(1, 0, 0), NiPoint3(0, 0, 0), false, 0, NiPoint3(0, 0, 0)},     // at rest inside
        {NiPoint3(5, 0, 0), NiPoint3(0, 0, 0), false, 0, NiPoint3(0, 0, 0)},     // at rest outside
    };
    for (const Case &rkCase : akCases)
    {
        ColliderFixture kF;
        NiPSysSphericalCollider *pkSphere = kF.Sphere(NiPoint3(0, 0, 0), 1.0f, 1.0f);
        // The object's scale scales the radius.
        pkSphere->GetColliderObj()->SetScale(2.0f);
        kF.m_spRoot->Update(0.0f);
        kF.Add(rkCase.m_kPosition, rkCase.m_kVelocity);
        kF.m_pkManager->Update(1.0f, kF.Data());
        EXPECT_FLOAT_EQ(kF.Info(0).m_fLastUpdate, rkCase.m_bHit ? rkCase.m_fHitTime : 0.0f) << rkCase.m_kPosition.x;
        if (rkCase.m_bHit)
        {
            ExpectPoint(kF.Position(0), rkCase.m_kPoint);
            ExpectPoint(kF.Info(0).m_kVelocity, -rkCase.m_kVelocity);
        }
        else
        {
            EXPECT_EQ(kF.Info(0).m_kVelocity, rkCase.m_kVelocity);
        }
    }
}

TEST_F(PSysTest, ManagerSetsLastUpdatesAndHitsSpawnOrKill)
{
    // Without colliders every live particle's last update is the system's last time.
    ColliderFixture kF;
    kF.Add(NiPoint3(0, 0, 1), NiPoint3(0, 0, -2), 0.7f);
    kF.m_spSystem->UpdateSystem(0.25f);
    kF.Info(0).m_fLastUpdate = 0.7f;
    kF.m_pkManager->Update(1.0f, kF.Data());
    EXPECT_EQ(kF.Info(0).m_fLastUpdate, 0.25f);

    // A collider without a manager finds no hit.
    NiPointer<NiPSysPlanarCollider> spLoose = new NiPSysPlanarCollider(1.0f, false, false, nullptr, nullptr, 2.0f, 2.0f);
    spLoose->UpdateGeometry();
    f32x fHit = 1.0f;
    EXPECT_EQ(spLoose->FindCollision(0.0f, fHit, kF.Data(), 0), nullptr);
    EXPECT_EQ(fHit, 1.0f);

    // Spawn on collide asks the spawn modifier; die on collide removes the particle, and the
    // particle moved into its slot is not tested in this update.
    ColliderFixture kG;
    NiPSysSpawnModifier *pkSpawn = new NiPSysSpawnModifier;
    pkSpawn->SetName("spawn");
    pkSpawn->SetMinNumToSpawn(2);
    pkSpawn->SetMaxNumToSpawn(2);
    pkSpawn->SetLifeSpan(5.0f);
    kG.m_spSystem->AddModifier(pkSpawn);
    NiPSysPlanarCollider *pkPlane = kG.Plane(0.0f);
    pkPlane->SetSpawnOnCollide(true);
    pkPlane->SetDieOnCollide(true);
    pkPlane->SetSpawnModifier(pkSpawn);
    kG.Add(NiPoint3(0, 0, 1), NiPoint3(0, 0, -2));
    kG.Add(NiPoint3(0.5f, 0, 1), NiPoint3(0, 0, -4));
    Plat_fn_vSrand(1);
    kG.m_pkManager->Update(1.0f, kG.Data());
    EXPECT_EQ(kG.Data()->GetActiveVertexCount(), 1);
    EXPECT_EQ(kG.Data()->GetNumAddedParticles(), 2);
    // The second particle took slot 0 and kept its motion, with the hit time written over its
    // last update.
    EXPECT_EQ(kG.Position(0), NiPoint3(0.5f, 0, 1));
    EXPECT_EQ(kG.Info(0).m_kVelocity, NiPoint3(0, 0, -4));
    EXPECT_FLOAT_EQ(kG.Info(0).m_fLastUpdate, 0.5f);
    // The children start at the hit point, aged from the hit time.
    ui16x usChild = kG.Data()->GetAddedParticlesBase();
    ExpectPoint(kG.Position(usChild), NiPoint3(0, 0, 0));
    EXPECT_FLOAT_EQ(kG.Info(usChild).m_fAge, 0.5f);
}

TEST_F(PSysTest, ColliderChainsRoundTripAndLoopsFailTheLoad)
{
    NiNodePtr spRoot = new NiNode;
    spRoot->SetName("root");
    NiNode *pkObject = new NiNode;
    pkObject->SetName("collider object");
    spRoot->AttachChild(pkObject);
    NiParticleSystem *pkSystem = NewSystem(4);
    pkSystem->SetName("system");
    spRoot->AttachChild(pkSystem);
    NiPSysSpawnModifier *pkSpawn = new NiPSysSpawnModifier;
    pkSpawn->SetName("spawn");
    NiPSysColliderManager *pkManager = new NiPSysColliderManager;
    pkManager->SetName("colliders");
    pkManager->AddCollider(new NiPSysPlanarCollider(0.5f, true, false, pkSpawn, pkObject, 3.0f, 4.0f, NiPoint3(0, 1, 0), NiPoint3(0, 0, 1)));
    pkManager->AddCollider(new NiPSysSphericalCollider(0.25f, false, true, nullptr, pkObject, 2.5f));
    pkSystem->AddModifier(pkSpawn);
    pkSystem->AddModifier(pkManager);
    NiObjectPtr spLoaded = RoundTrip(spRoot, "psys_colliders.nif");
    NiNode *pkLoadedRoot = NiDynamicCast<NiNode>(spLoaded);
    ASSERT_NE(pkLoadedRoot, nullptr);
    NiParticleSystem *pkLoaded = static_cast<NiParticleSystem *>(pkLoadedRoot->GetAt(1));
    NiPSysColliderManager *pkLoadedManager = NiDynamicCast<NiPSysColliderManager>(pkLoaded->GetModifierByName("colliders"));
    ASSERT_NE(pkLoadedManager, nullptr);
    NiPSysPlanarCollider *pkLoadedPlane = NiDynamicCast<NiPSysPlanarCollider>(pkLoadedManager->GetColliders());
    ASSERT_NE(pkLoadedPlane, nullptr);
    EXPECT_EQ(pkLoadedPlane->GetManager(), pkLoadedManager);
    EXPECT_EQ(pkLoadedPlane->GetSpawnModifier(), pkLoaded->GetModifierByName("spawn"));
    EXPECT_EQ(pkLoadedPlane->GetColliderObj(), pkLoadedRoot->GetAt(0));
    NiPSysSphericalCollider *pkLoadedSphere = NiDynamicCast<NiPSysSphericalCollider>(pkLoadedPlane->GetNext());
    ASSERT_NE(pkLoadedSphere, nullptr);
    EXPECT_EQ(pkLoadedSphere->GetRadius(), 2.5f);

    // A clone of the scene gets its own chain pointing at the cloned manager and objects.
    NiNodePtr spClone = ExactClone<NiNode>(spRoot);
    EXPECT_TRUE(spClone->IsEqual(spRoot));
    NiParticleSystem *pkClonedSystem = static_cast<NiParticleSystem *>(spClone->GetAt(1));
    NiPSysColliderManager *pkClonedManager = static_cast<NiPSysColliderManager *>(pkClonedSystem->GetModifierByName("colliders"));
    NiPSysPlanarCollider *pkClonedPlane = static_cast<NiPSysPlanarCollider *>(pkClonedManager->GetColliders());
    EXPECT_NE(pkClonedPlane, pkManager->GetColliders());
    EXPECT_EQ(pkClonedPlane->GetManager(), pkClonedManager);
    EXPECT_EQ(pkClonedPlane->GetSpawnModifier(), pkClonedSystem->GetModifierByName("spawn"));
    EXPECT_EQ(static_cast<NiPSysSphericalCollider *>(pkClonedPlane->GetNext())->GetColliderObj(), spClone->GetAt(0));

    NiViewerStringsArray kStrings;
    pkManager->GetViewerStrings(&kStrings);
    // A collider's strings hold its tail's before its own shape's.
    EXPECT_STREQ(kStrings.GetAt(kStrings.GetSize() - 1), "Y-Axis = (0,0,1)");
    bool bRadius = false;
    for (ui32x ui = 0; ui < kStrings.GetSize(); ui++)
        bRadius = bRadius || std::string(kStrings.GetAt(ui)) == "Radius = 2.5";
    EXPECT_TRUE(bRadius);
    NiDeleteViewerStrings(&kStrings);
}

TEST_F(PSysTest, OldSpheresAndDamagedChains)
{
    // name, order, target, active; then the collider's fields.
    auto fnCollider = [](NifBytes &_rk, ui32x _uiSpawn, ui32x _uiManager, ui32x _uiNext) {
        _rk.F32(0.5f).U8(0).U8(0).U32(_uiSpawn).U32(_uiManager).U32(_uiNext);
    };
    {
        NifBytes kBytes(NifVersion(10, 0, 1, 0));
        kBytes.Header(1).Tables({"NiPSysSphericalCollider"}, {0}).Object("NiPSysSphericalCollider");
        fnCollider(kBytes, NiStream::NULL_LINK, NiStream::NULL_LINK, NiStream::NULL_LINK);
        kBytes.U32(NiStream::NULL_LINK).Roots({0});
        NiStream kStream;
        ASSERT_TRUE(Load(kStream, kBytes.Bytes())) << kStream.GetLastErrorMessage();
        NiPSysSphericalCollider *pk = NiDynamicCast<NiPSysSphericalCollider>(kStream.GetRootObjectAt(0));
        ASSERT_NE(pk, nullptr);
        EXPECT_EQ(pk->GetRadius(), 1.0f);
        EXPECT_EQ(pk->GetBounce(), 0.5f);
    }
    // Chains whose next links loop (onto itself, or through both colliders, or in the tail),
    // and links of the wrong class. Objects 0 and 1 are colliders, 2 a spawn modifier.
    struct Case
    {
        const char *m_pcWhat;
        ui32x m_auiNext[2], m_auiSpawn[2], m_auiManager[2], m_auiObject[2];
        bool m_bLoads;
    };
    const ui32x N = NiStream::NULL_LINK;
    const Case akCases[] = {
        {"a straight chain with a spawn modifier", {1, N}, {2, 2}, {N, N}, {N, N}, true},
        {"a loop onto itself", {0, N}, {N, N}, {N, N}, {N, N}, false},
        {"a loop of two", {1, 0}, {N, N}, {N, N}, {N, N}, false},
        {"a loop in the tail", {1, 1}, {N, N}, {N, N}, {N, N}, false},
        {"a next collider that is a spawn modifier", {2, N}, {N, N}, {N, N}, {N, N}, false},
        {"a spawn modifier that is a collider", {N, N}, {1, N}, {N, N}, {N, N}, false},
        {"a manager that is a spawn modifier", {N, N}, {N, N}, {2, N}, {N, N}, false},
        {"an object that is a collider", {N, N}, {N, N}, {N, N}, {1, N}, false},
    };
    for (const Case &rkCase : akCases)
    {
        NifBytes kBytes(NifVersion(10, 2, 0, 0));
        kBytes.Header(3).Tables({"NiPSysSphericalCollider", "NiPSysSpawnModifier"}, {0, 0, 1});
        for (ui32x ui = 0; ui < 2; ui++)
        {
            kBytes.Object("NiPSysSphericalCollider");
            fnCollider(kBytes, rkCase.m_auiSpawn[ui], rkCase.m_auiManager[ui], rkCase.m_auiNext[ui]);
            kBytes.U32(rkCase.m_auiObject[ui]).F32(1.0f);
        }
        kBytes.Object("NiPSysSpawnModifier").Str("s").U32(0).U32(N).U8(1);
        kBytes.U16(1).F32(1).U16(1).U16(1).F32(0).F32(0).F32(0).F32(0);
        kBytes.Roots({0, 2});
        NiStream kStream;
        EXPECT_EQ(Load(kStream, kBytes.Bytes()), rkCase.m_bLoads) << rkCase.m_pcWhat;
        DumpSeed(std::string("psys_collider_chain_") + std::to_string(&rkCase - akCases) + ".nif", kBytes.Bytes());
    }
}
