// Spawning, ageing and death, growing and fading, spinning and moving: the edge cases of
// each, and their stream forms.
#include "PSysTest.h"
#include "engine/main/NiMath.h"
#include "engine/particle/NiPSysLifeModifiers.h"
#include <cmath>

namespace
{
// A system with one live parent of that velocity and a spawn modifier of its own.
struct SpawnFixture
{
    // Of the 32 slots the parent takes one, which leaves 31 for children.
    NiParticleSystemPtr m_spSystem = NewSystem(32);
    NiPSysSpawnModifier *m_pkSpawn = new NiPSysSpawnModifier;
    explicit SpawnFixture(const NiPoint3 &_rkVelocity)
    {
        // From here on the system keeps the modifier alive, and the raw pointer is good for as
        // long as the fixture holds the system.
        m_spSystem->AddModifier(m_pkSpawn);
        AddAt(Data(), NiPoint3(1, 2, 3), 0.5f, 0.25f);
        Data()->GetParticleInfo()[0].m_kVelocity = _rkVelocity;
        // Makes the parent an active particle. The added count starts again from zero, so Spawn
        // counts only children, and the first child lands in slot 1.
        Data()->ResolveAddedParticles();
    }
    NiPSysData *Data() const { return m_spSystem->GetPSysData(); }
    ui16x Spawn()
    {
        // Spawns from particle 0 at time 2.0 for a birth time of 1.5. The children are left as
        // added particles and not resolved, so the tests can read the count.
        m_pkSpawn->SpawnParticles(2.0f, 1.5f, 0, m_spSystem);
        return Data()->GetNumAddedParticles();
    }
};

void ExpectNear(const NiPoint3 &_rkA, const NiPoint3 &_rkB)
{
    EXPECT_NEAR(_rkA.x, _rkB.x, 1e-4f);
    EXPECT_NEAR(_rkA.y, _rkB.y, 1e-4f);
    EXPECT_NEAR(_rkA.z, _rkB.z, 1e-4f);
}
} // namespace

TEST_F(PSysTest, SpawnCountsFollowTheirDraws)
{
    struct Case
    {
        ui16x m_usMin;
        ui16x m_usMax;
        f32x m_fPercentage;
        ui32x m_uiSeed;
    };
    // The rows cover an empty range raised to one child, a fixed count, a real range, a maximum
    // below the minimum, and a percentage of 0 that nearly every draw fails.
    for (const Case &rkCase : {Case{0, 0, 1.0f, 1}, Case{3, 3, 1.0f, 1}, Case{2, 6, 1.0f, 9}, Case{4, 1, 1.0f, 3}, Case{1, 1, 0.0f, 1}})
    {
        SpawnFixture kFix(NiPoint3(0, 0, 1));
        kFix.m_pkSpawn->SetMinNumToSpawn(rkCase.m_usMin);
        kFix.m_pkSpawn->SetMaxNumToSpawn(rkCase.m_usMax);
        kFix.m_pkSpawn->SetPercentageSpawned(rkCase.m_fPercentage);
        KnownRand kRand(rkCase.m_uiSeed);
        ui16x usExpected = 0;
        // The first draw decides whether the parent spawns at all. A second draw is made only if
        // it passes, so the order and number of draws must match the modifier's.
        if (kRand.Unit() <= rkCase.m_fPercentage)
        {
            // The factor is about 1/32767, so it scales a raw draw to a share of the span. With 2
            // to 6 the span is 4, and a draw near the middle gives about 2, hence 4 children.
            f32x fX = f32x(kRand.Next()) * (f32x(rkCase.m_usMax) - f32x(rkCase.m_usMin)) * 3.0518509e-5f;
            // Rounds to nearest with exact halves going down: 1.7 gives 2 and 1.5 gives 1. For a
            // negative span fmod is negative too, so nothing is added and the value is cut towards
            // zero: -2.7 gives -2, and a minimum of 4 becomes 2.
            i32x iN = i32x(fX) + (std::fmod(fX, 1.0f) > 0.5f ? 1 : 0);
            usExpected = ui16x(rkCase.m_usMin + iN);
            // A parent that passed the percentage draw has at least one child, even with a range
            // of 0 to 0.
            if (!usExpected)
                usExpected = 1;
        }
        // Seeding comes after the fixture is built, so draws made during set-up cannot shift the
        // sequence.
        Plat_fn_vSrand(rkCase.m_uiSeed);
        // Counts beyond the free slots stop at the capacity.
        EXPECT_EQ(kFix.Spawn(), std::min<ui16x>(usExpected, 31)) << rkCase.m_usMin << " " << rkCase.m_usMax;
    }
    // A maximum below the minimum wraps to 16 bits: 1 + (0 - 1) x a draw that rounds to -1 is 0, hence 1.
    SpawnFixture kWrap(NiPoint3(0, 0, 1));
    kWrap.m_pkSpawn->SetMinNumToSpawn(1);
    kWrap.m_pkSpawn->SetMaxNumToSpawn(0);
    Plat_fn_vSrand(1);
    EXPECT_GE(kWrap.Spawn(), 1);
}

TEST_F(PSysTest, ChildrenFollowTheirParentsDirection)
{
    struct Case
    {
        NiPoint3 m_kParent;
        NiPoint3 m_kChild;
    };
    // The rows try a parent at rest, which has no direction to follow, two general directions, and
    // both ways along z. In the fourth row the slight tilt of 0.005 is dropped and the child flies
    // straight along z; the tolerance of 1e-4 is small enough to notice.
    for (const Case &rkCase : {Case{NiPoint3(0, 0, 0), NiPoint3(0, 0, 0)}, Case{NiPoint3(3, 4, 0), NiPoint3(3, 4, 0)},
                               Case{NiPoint3(1, -2, 2), NiPoint3(1, -2, 2)}, Case{NiPoint3(0.005f, 0, 5), NiPoint3(0, 0, 5)},
                               Case{NiPoint3(0, 0, -2), NiPoint3(0, 0, -2)}})
    {
        SpawnFixture kFix(rkCase.m_kParent);
        kFix.m_pkSpawn->SetLifeSpan(3.0f);
        kFix.m_pkSpawn->SetNumSpawnGenerations(2);
        Plat_fn_vSrand(4);
        // Stops the test before slot 1 is read if no child was put there.
        ASSERT_EQ(kFix.Spawn(), 1);
        const NiParticleInfo &rkChild = kFix.Data()->GetParticleInfo()[1];
        ExpectNear(rkChild.m_kVelocity, rkCase.m_kChild);
        EXPECT_EQ(rkChild.m_usGeneration, 1);
        // The child was born at 1.5 and the time is 2.0, so it is already 0.5 old, while its last
        // update is its birth time.
        EXPECT_EQ(rkChild.m_fAge, 0.5f);
        EXPECT_EQ(rkChild.m_fLastUpdate, 1.5f);
        EXPECT_EQ(rkChild.m_fLifeSpan, 3.0f);
        // The child starts exactly where its parent is; its half second of age has not moved it.
        EXPECT_EQ(kFix.Data()->GetVertices()[1], NiPoint3(1, 2, 3));
        EXPECT_EQ(kFix.Data()->GetRadii()[1], 0.5f);
        EXPECT_EQ(kFix.Data()->GetSizes()[1], 0.25f);
    }
    // Generation 1 may not spawn with one spawn generation.
    SpawnFixture kOld(NiPoint3(0, 0, 1));
    // The default allows one spawn generation, so a parent of generation 0 may spawn but its
    // children may not.
    kOld.Data()->GetParticleInfo()[0].m_usGeneration = 1;
    EXPECT_EQ(kOld.Spawn(), 0);
}

TEST_F(PSysTest, ChildrenGoToTheSpawnModifiersOwnSystem)
{
    SpawnFixture kFix(NiPoint3(0, 1, 0));
    NiNodePtr spA = new NiNode, spB = new NiNode;
    spA->SetTranslate(NiPoint3(10, 0, 0));
    spB->SetTranslate(NiPoint3(0, 0, 5));
    NiMatrix3 kTurn;
    kTurn.MakeZRotation(NI_PI / 2);
    spB->SetRotate(kTurn);
    // With both systems in local space the particle has to go from one node's space to the world
    // and on into the other's, so a skipped transform would show.
    kFix.m_spSystem->SetWorldSpace(false);
    spA->AttachChild(kFix.m_spSystem);
    NiParticleSystemPtr spOther = NewSystem(4, false);
    spB->AttachChild(spOther);
    // World transforms are only current after an update, and both the spawning and the expected
    // values below read them.
    spA->Update(0.0f);
    spB->Update(0.0f);
    NiPSysSpawnModifier *pkSpawn = new NiPSysSpawnModifier;
    spOther->AddModifier(pkSpawn);
    Plat_fn_vSrand(1);
    // The modifier belongs to the other system but is handed this one as the source: the parent is
    // read here and the child is added there.
    pkSpawn->SpawnParticles(2.0f, 2.0f, 0, kFix.m_spSystem);
    EXPECT_EQ(kFix.Data()->GetNumAddedParticles(), 0);
    ASSERT_EQ(spOther->GetPSysData()->GetNumAddedParticles(), 1);
    // Carried through the world: the position with whole transforms, the velocity turned only.
    NiTransform kToOther = spB->GetWorldTransform().Invert();
    NiPoint3 kWorld = spA->GetWorldTransform().MultiplyPoint(NiPoint3(1, 2, 3));
    EXPECT_EQ(kWorld, NiPoint3(11, 2, 3));
    ExpectNear(spOther->GetPSysData()->GetVertices()[0], kToOther.MultiplyPoint(kWorld));
    ExpectNear(spOther->GetPSysData()->GetParticleInfo()[0].m_kVelocity, kToOther.m_Rotate * NiPoint3(0, 1, 0));
    // The quarter turn carries y onto the x axis in one direction or the other, hence the absolute
    // value. A velocity copied without turning would have x = 0.
    EXPECT_NEAR(std::fabs(spOther->GetPSysData()->GetParticleInfo()[0].m_kVelocity.x), 1.0f, 1e-5f);
    // A spawn modifier of no system ignores the request.
    NiPointer<NiPSysSpawnModifier> spLoose = new NiPSysSpawnModifier;
    spLoose->SpawnParticles(2.0f, 2.0f, 0, kFix.m_spSystem);
    EXPECT_EQ(kFix.Data()->GetNumAddedParticles(), 0);
}

TEST_F(PSysTest, AgeingRemovesTheDeadAndSpawnsOnDeath)
{
    NiParticleSystemPtr spSystem = NewSystem(10);
    NiPSysAgeDeathModifier *pkAge = new NiPSysAgeDeathModifier;
    NiPSysSpawnModifier *pkSpawn = new NiPSysSpawnModifier;
    pkAge->SetSpawnOnDeath(true);
    pkAge->SetSpawnModifier(pkSpawn);
    spSystem->AddModifier(pkAge);
    spSystem->AddModifier(pkSpawn);
    NiPSysData *pkData = spSystem->GetPSysData();
    // Ages after the update at 1.0 (last update 0): 1.0 of span 1.0 lives, 1.0 of 0.5
    // dies and is replaced by the last one, which skips its ageing.
    const f32x afSpans[] = {1.0f, 0.5f, 5.0f, 0.1f};
    for (ui16x us = 0; us < 4; us++)
    {
        // The x coordinate records the original slot, so the checks can tell which particle was
        // moved where.
        AddAt(pkData, NiPoint3(f32x(us), 0, 0));
        pkData->GetParticleInfo()[us].m_fLifeSpan = afSpans[us];
    }
    pkData->ResolveAddedParticles();
    // At time 0 no time has passed since the last updates, so all four particles reach the next
    // update with age 0.
    spSystem->UpdateSystem(0.0f);
    Plat_fn_vSrand(1);
    spSystem->UpdateSystem(1.0f);
    ASSERT_EQ(pkData->GetActiveVertexCount(), 3);
    // Particle 1 reached 1.0 with a span of 0.5, and particle 3 from the end filled its slot. Its
    // own span of 0.1 is over too, but as the walk has gone past slot 1 it stays for now with age
    // 0.
    EXPECT_EQ(pkData->GetVertices()[1], NiPoint3(3, 0, 0));
    EXPECT_EQ(pkData->GetParticleInfo()[1].m_fAge, 0.0f);
    EXPECT_EQ(pkData->GetParticleInfo()[0].m_fAge, 1.0f);
    // One child of the dead particle, born when its life ended (at 0.5), added while the
    // dead one was still live.
    ASSERT_EQ(pkData->GetNumAddedParticles(), 1);
    // The child went in while four particles were active, so it sits in slot 4. The removal then
    // left three active ones and a gap at slot 3.
    ASSERT_EQ(pkData->GetAddedParticlesBase(), 4);
    EXPECT_EQ(pkData->GetParticleInfo()[4].m_fAge, 0.5f);
    EXPECT_EQ(pkData->GetParticleInfo()[4].m_usGeneration, 1);
    EXPECT_EQ(pkData->GetVertices()[4], NiPoint3(1, 0, 0));
    // Without a position modifier the last update times stay 0, so the same time ages
    // again: particle 0 (age 2) and the moved one die and spawn; the child moved into slot 0
    // is not aged in this walk.
    spSystem->UpdateSystem(1.0f);
    // The child is first resolved into slot 3, which makes four. Slot 0 dies and the child takes
    // its place; slot 1 dies and the particle from slot 2 takes its place. That leaves two active
    // particles and two new children waiting.
    EXPECT_EQ(pkData->GetActiveVertexCount(), 2);
    EXPECT_EQ(pkData->GetNumAddedParticles(), 2);
    EXPECT_EQ(pkData->GetParticleInfo()[0].m_usGeneration, 1);
}

TEST_F(PSysTest, AgesDoNotAdvanceAfterThePositionModifier)
{
    NiParticleSystemPtr spSystem = NewSystem(4);
    NiPSysPositionModifier *pkPosition = new NiPSysPositionModifier;
    // Modifiers run by their order value, not in the order they were added: age/death is added
    // first below but runs second.
    pkPosition->SetOrder(1);
    NiPSysAgeDeathModifier *pkAge = new NiPSysAgeDeathModifier;
    pkAge->SetOrder(2);
    spSystem->AddModifier(pkAge);
    spSystem->AddModifier(pkPosition);
    AddAt(spSystem->GetPSysData(), NiPoint3());
    spSystem->GetPSysData()->GetParticleInfo()[0].m_kVelocity = NiPoint3(1, 0, 0);
    spSystem->GetPSysData()->GetParticleInfo()[0].m_fLifeSpan = 10.0f;
    spSystem->UpdateSystem(0.0f);
    // The position modifier moves the particle by 1 x 2 = 2 and stamps it with time 2.0. Age/death
    // then finds no time left to add, so the age stays 0.
    spSystem->UpdateSystem(2.0f);
    EXPECT_EQ(spSystem->GetPSysData()->GetVertices()[0], NiPoint3(2, 0, 0));
    EXPECT_EQ(spSystem->GetPSysData()->GetParticleInfo()[0].m_fAge, 0.0f);
    EXPECT_EQ(spSystem->GetPSysData()->GetParticleInfo()[0].m_fLastUpdate, 2.0f);
}

TEST_F(PSysTest, GrowAndFadeTakeTheSmallerFactor)
{
    struct Case
    {
        f32x m_fAge;
        f32x m_fLifeSpan;
        ui16x m_usGeneration;
        f32x m_fSize;
    };
    // Grow 2 s and fade 4 s, both for generation 0.
    for (const Case &rkCase : {Case{0.5f, 10, 0, 0.25f}, Case{5, 10, 0, 1}, Case{9, 10, 0, 0.25f}, Case{1, 2, 0, 0.25f},
                               Case{0, 10, 0, 0.0001f}, Case{11, 10, 0, 0.0001f}, Case{0.5f, 10, 1, 1}})
    {
        NiParticleSystemPtr spSystem = NewSystem(2);
        NiPSysGrowFadeModifier *pkGrowFade = new NiPSysGrowFadeModifier;
        pkGrowFade->SetGrowTime(2.0f);
        pkGrowFade->SetFadeTime(4.0f);
        spSystem->AddModifier(pkGrowFade);
        AddAt(spSystem->GetPSysData(), NiPoint3());
        NiParticleInfo &rkInfo = spSystem->GetPSysData()->GetParticleInfo()[0];
        rkInfo.m_fAge = rkCase.m_fAge;
        rkInfo.m_fLifeSpan = rkCase.m_fLifeSpan;
        rkInfo.m_usGeneration = rkCase.m_usGeneration;
        // An update at time 0 is enough, since the size follows from the age and life span set
        // above and not from elapsed time.
        spSystem->UpdateSystem(0.0f);
        EXPECT_FLOAT_EQ(spSystem->GetPSysData()->GetSizes()[0], rkCase.m_fSize) << rkCase.m_fAge << " " << rkCase.m_fLifeSpan;
    }
}

TEST_F(PSysTest, RotationsSpinAndWrap)
{
    struct Case
    {
        f32x m_fSeconds;
        f32x m_fAngle;
    };
    // Speed 1 rad/s from angle 0.
    for (const Case &rkCase : {Case{1.0f, 1.0f}, Case{7.0f, 7.0f - NI_TWO_PI}, Case{20.0f, 20.0f - 3 * NI_TWO_PI}, Case{32.0f, 0.0f}})
    {
        // Built by hand because the test needs an array of rotations to read back; each array has
        // two entries to match the system's two particles.
        NiParticleSystemPtr spSystem =
            new NiParticleSystem(2, new NiPoint3[2], nullptr, new NiQuaternion[2], new NiParticleInfo[2], true);
        NiPSysRotationModifier *pkRotation = new NiPSysRotationModifier;
        pkRotation->SetRotationSpeed(1.0f);
        pkRotation->SetRandomInitialAxis(false);
        // The axis has length 2 so that the check after the first update shows it reaches the
        // particle as a unit vector.
        pkRotation->SetInitialAxis(NiPoint3(0, 0, 2));
        spSystem->AddModifier(pkRotation);
        NiPSysBoxEmitter *pkEmitter = new NiPSysBoxEmitter;
        pkEmitter->SetLifeSpan(100);
        spSystem->AddModifier(pkEmitter);
        f32x fAge = 0.0f;
        pkEmitter->EmitParticles(0.0f, 1, &fAge);
        spSystem->UpdateSystem(0.0f);
        EXPECT_EQ(spSystem->GetPSysData()->GetParticleInfo()[0].m_kRotationAxis, NiPoint3(0, 0, 1));
        spSystem->UpdateSystem(rkCase.m_fSeconds);
        f32x fAngle;
        NiPoint3 kAxis;
        spSystem->GetPSysData()->GetRotations()[0].ToAngleAxis(fAngle, kAxis);
        EXPECT_NEAR(fAngle, rkCase.m_fAngle, 1e-3f) << rkCase.m_fSeconds;
    }
}

TEST_F(PSysTest, LifeModifiersRoundTripWithTheirLinks)
{
    NiParticleSystemPtr spSystem = NewSystem(4);
    NiPSysSpawnModifier *pkSpawn = new NiPSysSpawnModifier;
    pkSpawn->SetName("spawn");
    pkSpawn->SetMaxNumToSpawn(3);
    pkSpawn->SetSpawnDirChaos(0.5f);
    NiPSysAgeDeathModifier *pkAge = new NiPSysAgeDeathModifier;
    pkAge->SetName("age");
    pkAge->SetSpawnOnDeath(true);
    pkAge->SetSpawnModifier(pkSpawn);
    NiPSysGrowFadeModifier *pkGrow = new NiPSysGrowFadeModifier;
    pkGrow->SetName("grow");
    pkGrow->SetFadeTime(2);
    pkGrow->SetFadeGeneration(1);
    NiPSysRotationModifier *pkRotation = new NiPSysRotationModifier;
    pkRotation->SetName("rotation");
    pkRotation->SetInitialAxis(NiPoint3(0, 1, 0));
    NiPSysPositionModifier *pkPosition = new NiPSysPositionModifier;
    pkPosition->SetName("position");
    // The vector's type is spelled out because a bare list of pointers to different classes has no
    // common type to deduce.
    for (NiPSysModifier *pk : std::vector<NiPSysModifier *>{pkSpawn, pkAge, pkGrow, pkRotation, pkPosition})
        spSystem->AddModifier(pk);
    NiObjectPtr spLoaded = RoundTrip(spSystem, "psys_life_modifiers.nif");
    NiParticleSystem *pkLoaded = NiDynamicCast<NiParticleSystem>(spLoaded);
    ASSERT_NE(pkLoaded, nullptr);
    NiPSysAgeDeathModifier *pkLoadedAge = NiDynamicCast<NiPSysAgeDeathModifier>(pkLoaded->GetModifierByName("age"));
    ASSERT_NE(pkLoadedAge, nullptr);
    // The link must lead to the spawn modifier held by the loaded system itself, not merely to an
    // equal one.
    EXPECT_EQ(pkLoadedAge->GetSpawnModifier(), pkLoaded->GetModifierByName("spawn"));

    // Cloned, the age/death modifier points at the cloned spawn modifier.
    NiParticleSystemPtr spClone = static_cast<NiParticleSystem *>(spSystem->Clone());
    EXPECT_EQ(static_cast<NiPSysAgeDeathModifier *>(spClone->GetModifierByName("age"))->GetSpawnModifier(), spClone->GetModifierByName("spawn"));
}
