// The six fields: their variants and setters, and their stream forms.
#include "../../main/tests/TestNif.h"
#include "PSysForceFixture.h"
#include "engine/main/NiMath.h"
#include "engine/particle/NiPSysFieldModifiers.h"
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Creates a field of type T centred on the fixture's object and adds it to the fixture's system.
// The tests keep the raw pointer to change settings and call Update on the field directly, so no
// other modifier takes part in the result.
template <class T>
T *AddField(ForceFixture &_rkF, f32x _fMagnitude)
{
    T *pkField = new T;
    pkField->SetFieldObj(_rkF.m_spObject);
    pkField->SetMagnitude(_fMagnitude);
    _rkF.m_spSystem->AddModifier(pkField);
    return pkField;
}
} // namespace

TEST_F(PSysTest, AFieldWithoutMagnitudeOrObjectLeavesVelocities)
{
    ForceFixture kF;
    kF.Add(NiPoint3(1, 2, 3), NiPoint3(1, 1, 1));
    kF.Add(NiPoint3(-1, 0, 3), NiPoint3(0, -1, 1));
    NiPSysVortexFieldModifier *pkVortex = new NiPSysVortexFieldModifier;
    pkVortex->SetDirection(NiPoint3(0, 0, 1));
    NiPSysDragFieldModifier *pkDrag = new NiPSysDragFieldModifier;
    NiPSysTurbulenceFieldModifier *pkTurbulence = new NiPSysTurbulenceFieldModifier;
    NiPSysAirFieldModifier *pkAir = new NiPSysAirFieldModifier;
    // The push of the air field is scaled by its friction, so a friction of 0 would hide whether
    // the magnitude and object checks work.
    pkAir->SetAirFriction(1.0f);
    const std::vector<NiPSysFieldModifier *> kFields = {new NiPSysGravityFieldModifier, pkVortex, pkTurbulence,
                                                        new NiPSysRadialFieldModifier, pkDrag, pkAir};
    for (NiPSysFieldModifier *pkField : kFields)
    {
        kF.m_spSystem->AddModifier(pkField);
        for (int iCase = 0; iCase < 2; iCase++)
        {
            // The two conditions are tested apart: case 0 has an object but magnitude 0, case 1
            // has magnitude 5 but no object.
            pkField->SetFieldObj(iCase == 0 ? static_cast<NiAVObject *>(kF.m_spObject) : nullptr);
            pkField->SetMagnitude(iCase == 0 ? 0.0f : 5.0f);
            pkField->Update(1.0f, kF.Data());
            // Compared exactly, since a field that does nothing must not even add a rounding
            // error.
            EXPECT_EQ(kF.Info(0).m_kVelocity, NiPoint3(1, 1, 1)) << pkField->GetClassName();
            EXPECT_EQ(kF.Info(1).m_kVelocity, NiPoint3(0, -1, 1)) << pkField->GetClassName();
        }
    }
}

TEST_F(PSysTest, GravityFieldFallsOffOnlyBeyondDistanceOne)
{
    ForceFixture kF;
    NiPSysGravityFieldModifier *pkGravity = AddField<NiPSysGravityFieldModifier>(kF, 2.0f);
    // The direction has length 3 on purpose. The expected speed is 2, the magnitude alone, so the
    // direction must be normalised before use.
    pkGravity->SetDirection(NiPoint3(0, 0, -3));
    kF.Add(NiPoint3(0.5f, 0, 0));
    // With no attenuation set, distance 4 gets the same push as distance 0.5.
    kF.Add(NiPoint3(4, 0, 0));
    kF.Add(NiPoint3(0, 0, 0), NiPoint3(0, 0, 0), 1.0f); // dt 0: untouched
    pkGravity->Update(1.0f, kF.Data());
    ExpectPoint(kF.Info(0).m_kVelocity, NiPoint3(0, 0, -2));
    ExpectPoint(kF.Info(1).m_kVelocity, NiPoint3(0, 0, -2));

    pkGravity->SetAttenuation(2.0f);
    // Updates add to the velocity, so it is cleared before each run. The update time can stay 1
    // because the field does not advance the particles' last update: each run is again a step of
    // 1.
    for (ui16x us = 0; us < 3; us++)
        kF.Info(us).m_kVelocity = NiPoint3(0, 0, 0);
    pkGravity->Update(1.0f, kF.Data());
    // At distance 0.5 an unlimited 1 / d^2 would multiply the push by 4 and give 8 instead of 2.
    // At distance 4 the push is 2 / 16 = 0.125.
    ExpectPoint(kF.Info(0).m_kVelocity, NiPoint3(0, 0, -2));          // within distance 1: full strength
    ExpectPoint(kF.Info(1).m_kVelocity, NiPoint3(0, 0, -2.0f / 16)); // 1 / d^2 beyond
    EXPECT_EQ(kF.Info(2).m_kVelocity, NiPoint3(0, 0, 0));

    // The maximum distance tests the squared distance against its square.
    pkGravity->SetUseMaxDistance(true);
    // The particle at distance 4 is out, as 16 is more than 9, and the one at 0.5 is in, as 0.25
    // is less. The attenuation of 2 is still on.
    pkGravity->SetMaxDistance(3.0f);
    EXPECT_EQ(pkGravity->GetMaxDistanceSqr(), 9.0f);
    for (ui16x us = 0; us < 3; us++)
        kF.Info(us).m_kVelocity = NiPoint3(0, 0, 0);
    pkGravity->Update(1.0f, kF.Data());
    ExpectPoint(kF.Info(0).m_kVelocity, NiPoint3(0, 0, -2));
    EXPECT_EQ(kF.Info(1).m_kVelocity, NiPoint3(0, 0, 0));
}

TEST_F(PSysTest, VortexSwirlsAroundItsAxis)
{
    ForceFixture kF;
    NiPSysVortexFieldModifier *pkVortex = AddField<NiPSysVortexFieldModifier>(kF, 3.0f);
    // Length 2 again checks the normalising: the push below is 3, not 6.
    pkVortex->SetDirection(NiPoint3(0, 0, 2));
    // Moving the field off the origin makes the test depend on offsets from the field. The first
    // particle has the offset (2, 0, 5).
    kF.Place(NiPoint3(1, 0, 0));
    kF.Add(NiPoint3(3, 0, 5)); // across the axis at distance 2 along +X
    kF.Add(NiPoint3(1, 0, 7)); // on the axis
    // For this particle and the one before, the cross product of axis and offset is zero. There is
    // no direction to swirl in, and the velocity must stay exactly zero, not become NaN.
    kF.Add(NiPoint3(1, 0, 0)); // at the field position
    struct Case
    {
        f32x m_fAttenuation;
        bool m_bMax;
        f32x m_fMax;
        NiPoint3 m_kFirst;
    };
    // The full distance to the first particle is about 5.39, although it is only 2 away from the
    // axis. Attenuation and maximum distance use the full one: a limit of 5 excludes the particle,
    // and attenuation 1 gives 3 / 5.39, about 0.56.
    const f32x fR = std::sqrt(4.0f + 25.0f);
    const Case akCases[] = {
        {0.0f, false, 0.0f, NiPoint3(0, 3, 0)},
        {0.0f, true, 10.0f, NiPoint3(0, 3, 0)},
        {0.0f, true, 5.0f, NiPoint3(0, 0, 0)},
        {1.0f, false, 0.0f, NiPoint3(0, 3 / fR, 0)},
    };
    for (const Case &rkCase : akCases)
    {
        // Each case sets all three values, so nothing carries over from the case before.
        pkVortex->SetAttenuation(rkCase.m_fAttenuation);
        pkVortex->SetUseMaxDistance(rkCase.m_bMax);
        pkVortex->SetMaxDistance(rkCase.m_fMax);
        for (ui16x us = 0; us < 3; us++)
            kF.Info(us).m_kVelocity = NiPoint3(0, 0, 0);
        pkVortex->Update(1.0f, kF.Data());
        ExpectPoint(kF.Info(0).m_kVelocity, rkCase.m_kFirst);
        EXPECT_EQ(kF.Info(1).m_kVelocity, NiPoint3(0, 0, 0));
        EXPECT_EQ(kF.Info(2).m_kVelocity, NiPoint3(0, 0, 0));
    }
}

TEST_F(PSysTest, TurbulencePushesOncePerIntervalWhateverTheFrameTime)
{
    ForceFixture kF;
    NiPSysTurbulenceFieldModifier *pkTurbulence = AddField<NiPSysTurbulenceFieldModifier>(kF, 2.0f);
    kF.Add(NiPoint3(3, 0, 0));
    kF.Add(NiPoint3(0, 4, 0));
    // 1 / 0.00005 would be 20000, but the interval is expected to stop at 10000.
    pkTurbulence->SetFrequency(0.00005f);
    EXPECT_EQ(pkTurbulence->GetFrequencyUpdate(), 10000.0f);
    pkTurbulence->SetFrequency(10.0f);
    EXPECT_EQ(pkTurbulence->GetFrequencyUpdate(), 1.0f / 10.0f);

    // Updates at two frame rates over 0.5 s push the same number of times, each push one
    // draw of three values per particle, never scaled by the frame time.
    for (f32x fStep : {1.0f / 60.0f, 1.0f / 7.0f})
    {
        // A fresh fixture for each step size gives a field that has not pushed yet and a particle
        // at rest.
        ForceFixture kG;
        NiPSysTurbulenceFieldModifier *pk = AddField<NiPSysTurbulenceFieldModifier>(kG, 2.0f);
        pk->SetFrequency(10.0f);
        kG.Add(NiPoint3(3, 0, 0));
        // The shared generator and the test's own copy start from the same seed, so the copy
        // predicts every draw. This holds only while nothing else draws in between; the single
        // particle uses three values per push.
        Plat_fn_vSrand(9);
        KnownRand kRand(9);
        ui32x uiPushes = 0;
        // Starts as far back as the field's own last push time, so the update at time 0 already
        // pushes.
        f32x fLast = -FLT_MAX;
        NiPoint3 kExpected(0, 0, 0);
        for (f32x fTime = 0.0f; fTime < 0.5f; fTime += fStep)
        {
            pk->Update(fTime, kG.Data());
            // Mirrors the field's rule: push unless the time lies within 0.1 after the last push.
            // With a step of 1/7 each update is past the interval, so the pushes fall at 0, 0.143,
            // 0.286 and 0.429.
            if (!(fTime >= fLast && fTime < fLast + 0.1f))
            {
                fLast = fTime;
                uiPushes++;
                NiPoint3 kN;
                // The draws must be taken in the order x, y, z. Separate statements fix that
                // order, which function arguments would not.
                kN.x = kRand.Symmetric();
                kN.y = kRand.Symmetric();
                kN.z = kRand.Symmetric();
                kExpected += kN * 2.0f;
            }
            EXPECT_EQ(pk->GetLastPushTime(), fLast);
        }
        ExpectPoint(kG.Info(0).m_kVelocity, kExpected, 1e-4f);
        // The bounds leave room for the step size: 1/7 gives 4 pushes, while 1/60 gives about 5,
        // depending on how the summed times round near the interval ends.
        EXPECT_LE(uiPushes, 5u + 1u);
        EXPECT_GE(uiPushes, 4u);
    }

    // Attenuation divides by r x attenuation + 1; a time before the last push pushes again.
    pkTurbulence->SetAttenuation(1.0f);
    // This push only sets the last push time to 5. The seeding and the clearing of the velocities
    // come after it so that its draws do not count.
    pkTurbulence->Update(5.0f, kF.Data());
    Plat_fn_vSrand(3);
    KnownRand kRand(3);
    kF.Info(0).m_kVelocity = kF.Info(1).m_kVelocity = NiPoint3(0, 0, 0);
    // Time 4 is before the last push at 5, so the field pushes again instead of waiting for the
    // clock to catch up.
    pkTurbulence->Update(4.0f, kF.Data());
    for (ui16x us = 0; us < 2; us++)
    {
        NiPoint3 kN;
        kN.x = kRand.Symmetric();
        kN.y = kRand.Symmetric();
        kN.z = kRand.Symmetric();
        // The distances are 3 and 4, so with attenuation 1 the divisors are 3 + 1 = 4 and 4 + 1 =
        // 5. The draws go particle by particle, three for the first and then three for the second.
        ExpectPoint(kF.Info(us).m_kVelocity, kN * 2.0f / (us == 0 ? 4.0f : 5.0f));
    }
}

TEST_F(PSysTest, RadialAndDragFieldsByVariant)
{
    ForceFixture kF;
    NiPSysRadialFieldModifier *pkRadial = AddField<NiPSysRadialFieldModifier>(kF, 0.5f);
    kF.Add(NiPoint3(0, 4, 0), NiPoint3(1, 0, 0));
    // The particle is 4 away along +Y, so it gains 4 x 0.5 = 2 in y and keeps its 1 in x.
    pkRadial->Update(1.0f, kF.Data());
    ExpectPoint(kF.Info(0).m_kVelocity, NiPoint3(1, 2, 0)); // grows with the distance
    pkRadial->SetAttenuation(1.0f);
    pkRadial->SetRadialType(2.0f);
    kF.Info(0).m_kVelocity = NiPoint3(0, 0, 0);
    pkRadial->Update(1.0f, kF.Data());
    // With the attenuation and type set, the gain drops from 2 to 4 x 0.5 / 8 = 0.25.
    ExpectPoint(kF.Info(0).m_kVelocity, NiPoint3(0, 4 * 0.5f / 8.0f, 0));
    pkRadial->SetMagnitude(0.0f);

    NiPSysDragFieldModifier *pkDrag = AddField<NiPSysDragFieldModifier>(kF, 0.25f);
    // m_fDt is passed as the update time. The particle's last update stays at 0, so the time is
    // also the length of the step.
    struct Case
    {
        bool m_bUseDirection;
        NiPoint3 m_kDirection;
        f32x m_fAttenuation, m_fDt;
        NiPoint3 m_kVelocity, m_kExpected;
    };
    // Plain drag keeps 1 - dt x magnitude of the velocity: 4 x (1 - 0.25) = 3. The particle is 4
    // away, so attenuation 1 cuts the magnitude to 0.25 / 5 = 0.05 and leaves 3.8. The directions
    // of length 2 must act like unit ones, a velocity across the direction is left alone, and a
    // zero direction means no drag.
    const Case akCases[] = {
        {false, NiPoint3(0, 0, 0), 0.0f, 1.0f, NiPoint3(4, 0, 0), NiPoint3(3, 0, 0)},
        {false, NiPoint3(0, 0, 0), 0.0f, 4.0f, NiPoint3(4, 0, 0), NiPoint3(0, 0, 0)}, // dt x magnitude 1: dead stop
        {false, NiPoint3(0, 0, 0), 1.0f, 1.0f, NiPoint3(4, 0, 0), NiPoint3(4 * (1 - 0.05f), 0, 0)},
        {true, NiPoint3(2, 0, 0), 0.0f, 1.0f, NiPoint3(4, 0, 0), NiPoint3(3, 0, 0)},
        {true, NiPoint3(0, 2, 0), 0.0f, 1.0f, NiPoint3(4, 0, 0), NiPoint3(4, 0, 0)},
        {true, NiPoint3(-2, 0, 0), 0.0f, 1.0f, NiPoint3(4, 0, 0), NiPoint3(5, 0, 0)}, // against the direction: grows
        {true, NiPoint3(0, 0, 0), 0.0f, 1.0f, NiPoint3(4, 0, 0), NiPoint3(4, 0, 0)},
    };
    for (const Case &rkCase : akCases)
    {
        pkDrag->SetUseDirection(rkCase.m_bUseDirection);
        pkDrag->SetDirection(rkCase.m_kDirection);
        pkDrag->SetAttenuation(rkCase.m_fAttenuation);
        kF.Info(0).m_kVelocity = rkCase.m_kVelocity;
        pkDrag->Update(rkCase.m_fDt, kF.Data());
        ExpectPoint(kF.Info(0).m_kVelocity, rkCase.m_kExpected);
    }
}

TEST_F(PSysTest, AirFieldPushesSlowerParticlesWithinItsSpread)
{
    ForceFixture kF;
    NiPSysAirFieldModifier *pkAir = AddField<NiPSysAirFieldModifier>(kF, 2.0f);
    pkAir->SetDirection(NiPoint3(3, 0, 0));
    EXPECT_EQ(pkAir->GetUnitDirection(), NiPoint3(1, 0, 0));
    // A zero vector cannot be normalised; the unit direction must still come out as +X. The runs
    // below rely on this, since the direction is not set again.
    pkAir->SetDirection(NiPoint3(0, 0, 0));
    EXPECT_EQ(pkAir->GetUnitDirection(), NiPoint3(1, 0, 0));
    // The setters clamp to [0, 1].
    pkAir->SetAirFriction(2.0f);
    pkAir->SetInheritVelocity(-1.0f);
    pkAir->SetSpread(1.5f);
    EXPECT_EQ(pkAir->GetAirFriction(), 1.0f);
    EXPECT_EQ(pkAir->GetInheritVelocity(), 0.0f);
    EXPECT_EQ(pkAir->GetSpread(), 1.0f);
    // With magnitude 2 and friction 0.5 the push is 1 per unit of time, the base of the numbers
    // below.
    pkAir->SetAirFriction(0.5f);

    kF.Add(NiPoint3(1, 0, 0), NiPoint3(0, 0, 0));   // slower than the air
    kF.Add(NiPoint3(1, 0, 0), NiPoint3(5, 0, 0));   // faster
    kF.Add(NiPoint3(-1, 0, 0), NiPoint3(0, 0, 0));  // behind the field
    kF.Add(NiPoint3(1, 1, 0), NiPoint3(0, 0, 0));   // 45 degrees off
    // Resets the velocities and updates once. Particle 1 gets its speed of 5 back each time, which
    // keeps it faster than the air's 2. The field is captured as a pointer, so settings changed
    // between runs take effect.
    auto fnRun = [&kF, pkAir](f32x _fTime) {
        for (ui16x us = 0; us < 4; us++)
            kF.Info(us).m_kVelocity = us == 1 ? NiPoint3(5, 0, 0) : NiPoint3(0, 0, 0);
        pkAir->Update(_fTime, kF.Data());
    };
    // Simple case: every slower particle gains F x friction x dt.
    fnRun(1.0f);
    ExpectPoint(kF.Info(0).m_kVelocity, NiPoint3(1, 0, 0));
    ExpectPoint(kF.Info(1).m_kVelocity, NiPoint3(5, 0, 0));
    // Without spread the position does not matter, so even the particle behind the field is
    // pushed.
    ExpectPoint(kF.Info(2).m_kVelocity, NiPoint3(1, 0, 0));
    EXPECT_EQ(pkAir->GetLastUpdateTime(), 1.0f);

    // Spread 1: c = 0, only particles behind the field are skipped, pushed along their offset.
    pkAir->SetEnableSpread(true);
    pkAir->SetSpread(1.0f);
    fnRun(1.0f);
    ExpectPoint(kF.Info(0).m_kVelocity, NiPoint3(1, 0, 0));
    ExpectPoint(kF.Info(2).m_kVelocity, NiPoint3(0, 0, 0));
    // The push of length 1 now points along the unit offset, about (0.71, 0.71, 0), not along the
    // field direction.
    ExpectPoint(kF.Info(3).m_kVelocity, NiPoint3(1, 1, 0) * (0.5f * std::sqrt(0.5f) * 2.0f), 1e-5f);
    // Spread 0: c = 1, only particles exactly along the direction.
    pkAir->SetSpread(0.0f);
    fnRun(1.0f);
    ExpectPoint(kF.Info(0).m_kVelocity, NiPoint3(1, 0, 0));
    // The offset is 45 degrees off, a cosine of about 0.71, which is below the required 1.
    ExpectPoint(kF.Info(3).m_kVelocity, NiPoint3(0, 0, 0));

    // Magnitude 0: the field's own motion still blows once it has a last position.
    pkAir->SetEnableSpread(false);
    pkAir->SetMagnitude(0.0f);
    pkAir->SetInheritVelocity(1.0f);
    // The field has not moved yet, so there is no motion to pass on. This run also sets the last
    // update time to 2, from which the motion below is measured.
    fnRun(2.0f);
    ExpectPoint(kF.Info(0).m_kVelocity, NiPoint3(0, 0, 0));
    kF.Place(NiPoint3(0, 0, 4));
    // Two time spans meet here. The field moved 4 between times 2 and 4, a speed of 2, while the
    // particle's own step runs from 0 to 4: 2 x 0.5 x 4 = 4.
    fnRun(4.0f);
    // W = (0, 0, 4) / 2 s; the particle gains W x 0.5 x 4.
    ExpectPoint(kF.Info(0).m_kVelocity, NiPoint3(0, 0, 4));
}

TEST_F(PSysTest, FieldModifiersRoundTripAndLoadTheirDerivedValues)
{
    NiNodePtr spRoot = new NiNode;
    spRoot->SetName("root");
    NiNode *pkObject = new NiNode;
    pkObject->SetName("field object");
    spRoot->AttachChild(pkObject);
    NiParticleSystem *pkSystem = NewSystem(4);
    pkSystem->SetName("system");
    spRoot->AttachChild(pkSystem);
    NiPSysGravityFieldModifier *pkGravity = new NiPSysGravityFieldModifier;
    // Directions that are not of unit length let the test tell the stored direction from the unit
    // one derived from it.
    pkGravity->SetDirection(NiPoint3(0, 0, -2));
    NiPSysVortexFieldModifier *pkVortex = new NiPSysVortexFieldModifier;
    pkVortex->SetDirection(NiPoint3(1, 1, 0));
    NiPSysTurbulenceFieldModifier *pkTurbulence = new NiPSysTurbulenceFieldModifier;
    pkTurbulence->SetFrequency(4.0f);
    NiPSysRadialFieldModifier *pkRadial = new NiPSysRadialFieldModifier;
    pkRadial->SetRadialType(1.0f);
    NiPSysDragFieldModifier *pkDrag = new NiPSysDragFieldModifier;
    pkDrag->SetUseDirection(true);
    pkDrag->SetDirection(NiPoint3(0, 1, 0));
    NiPSysAirFieldModifier *pkAir = new NiPSysAirFieldModifier;
    pkAir->SetDirection(NiPoint3(0, 2, 0));
    pkAir->SetAirFriction(0.3f);
    pkAir->SetInheritVelocity(0.4f);
    pkAir->SetInheritRotation(true);
    pkAir->SetComponentOnly(true);
    pkAir->SetEnableSpread(true);
    pkAir->SetSpread(0.6f);
    const std::vector<NiPSysFieldModifier *> kFields = {pkGravity, pkVortex, pkTurbulence, pkRadial, pkDrag, pkAir};
    ui32x uiOrder = 0;
    for (NiPSysFieldModifier *pkField : kFields)
    {
        // The class name serves as the modifier name, so each field can be looked up by it after
        // loading and cloning.
        pkField->SetName(pkField->GetClassName());
        pkField->SetOrder(3000 + uiOrder++);
        pkField->SetFieldObj(pkObject);
        pkField->SetMagnitude(1.5f);
        pkField->SetAttenuation(0.5f);
        pkField->SetUseMaxDistance(true);
        pkField->SetMaxDistance(7.0f);
        pkSystem->AddModifier(pkField);
    }
    NiObjectPtr spLoaded = RoundTrip(spRoot, "psys_field_modifiers.nif");
    NiNode *pkLoadedRoot = NiDynamicCast<NiNode>(spLoaded);
    ASSERT_NE(pkLoadedRoot, nullptr);
    // The children keep the order in which they were attached: 0 is the field object, 1 the
    // system.
    NiParticleSystem *pkLoaded = NiDynamicCast<NiParticleSystem>(pkLoadedRoot->GetAt(1));
    ASSERT_NE(pkLoaded, nullptr);
    auto *pkLoadedGravity = static_cast<NiPSysGravityFieldModifier *>(pkLoaded->GetModifierByName("NiPSysGravityFieldModifier"));
    EXPECT_EQ(pkLoadedGravity->GetUnitDirection(), NiPoint3(0, 0, -1));
    // The link must lead to the loaded copy of the object, not to the original.
    EXPECT_EQ(pkLoadedGravity->GetFieldObj(), pkLoadedRoot->GetAt(0));
    EXPECT_EQ(pkLoadedGravity->GetMaxDistanceSqr(), 49.0f);
    auto *pkLoadedTurbulence = static_cast<NiPSysTurbulenceFieldModifier *>(pkLoaded->GetModifierByName("NiPSysTurbulenceFieldModifier"));
    // The derived values must be there without any setter call after loading: 7 x 7 = 49 for the
    // squared distance and 1 / 4 = 0.25 for the interval.
    EXPECT_EQ(pkLoadedTurbulence->GetFrequencyUpdate(), 0.25f);
    // A loaded field counts as never having pushed, so its first update pushes.
    EXPECT_EQ(pkLoadedTurbulence->GetLastPushTime(), -FLT_MAX);

    NiNodePtr spClone = ExactClone<NiNode>(spRoot);
    EXPECT_TRUE(spClone->IsEqual(spRoot));
    auto *pkClonedAir = static_cast<NiPSysAirFieldModifier *>(static_cast<NiParticleSystem *>(spClone->GetAt(1))->GetModifierByName("NiPSysAirFieldModifier"));
    // The clone's field must point at the object cloned with it.
    EXPECT_EQ(pkClonedAir->GetFieldObj(), spClone->GetAt(0));
    EXPECT_EQ(pkClonedAir->GetSpread(), 0.6f);
    EXPECT_EQ(pkClonedAir->GetUnitDirection(), NiPoint3(0, 1, 0));

    // A loaded air field keeps values outside [0, 1]: the file's floats are written over.
    NiPointer<NiPSysAirFieldModifier> spAlone = new NiPSysAirFieldModifier;
    spAlone->SetName("air");
    spAlone->SetAirFriction(0.3f);
    spAlone->SetInheritVelocity(0.4f);
    spAlone->SetSpread(0.6f);
    NiStream kSave;
    kSave.InsertObject(spAlone);
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    // Save hands over a buffer made with new[]. It is copied into the string and then released
    // here.
    ASSERT_TRUE(kSave.Save(pcBuffer, uiSize));
    std::string kAir(pcBuffer, uiSize);
    delete[] pcBuffer;
    // Overwrites the last place where the four bytes of the old float occur. The size does not
    // change, so nothing else in the file moves. The three old values must differ from each other,
    // or a search could hit the wrong field.
    auto fnReplace = [&kAir](f32x _fOld, f32x _fNew) {
        std::string kOld(reinterpret_cast<const char *>(&_fOld), 4);
        size_t uiAt = kAir.rfind(kOld);
        ASSERT_NE(uiAt, std::string::npos);
        std::memcpy(&kAir[uiAt], &_fNew, 4);
    };
    fnReplace(0.3f, 2.5f);
    fnReplace(0.4f, -3.0f);
    fnReplace(0.6f, 7.0f);
    NiStream kLoad;
    ASSERT_TRUE(Load(kLoad, kAir)) << kLoad.GetLastErrorMessage();
    NiPSysAirFieldModifier *pkLoadedAir = NiDynamicCast<NiPSysAirFieldModifier>(kLoad.GetRootObjectAt(0));
    ASSERT_NE(pkLoadedAir, nullptr);
    // The setters would have turned these values into 1, 0 and 1, so loading must not pass through
    // them.
    EXPECT_EQ(pkLoadedAir->GetAirFriction(), 2.5f);
    EXPECT_EQ(pkLoadedAir->GetInheritVelocity(), -3.0f);
    EXPECT_EQ(pkLoadedAir->GetSpread(), 7.0f);
}
