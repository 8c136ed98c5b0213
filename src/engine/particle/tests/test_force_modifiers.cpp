// Gravity, drag and bomb: their cases, draws and constants, and their stream forms.
#include "../../main/tests/TestNif.h"
#include "PSysForceFixture.h"
#include "engine/main/NiMath.h"
#include "engine/particle/NiPSysForceModifiers.h"
#include <cfloat>
#include <cmath>

// Drives gravity, drag and bomb modifiers directly through Update on hand-placed particles and
// compares the velocities they leave with values worked out in the tests. A fixture supplies the
// particle system, the force object and access to particle positions and info. Modifiers change
// the velocity they find, so the table-driven tests put particle state back before each case.
// Random draws are checked by seeding the engine's generator and a known copy alike. The last two
// tests turn to whole scenes and hand-written streams, where links to the force object must be
// restored, cloned and checked for class.
TEST_F(PSysTest, GravityPullsAlongItsObjectsAxis)
{
    ForceFixture kF;
    NiPSysGravityModifier *pkGravity = new NiPSysGravityModifier;
    kF.m_spSystem->AddModifier(pkGravity);
    kF.Add(NiPoint3(0, 0, 0));
    // Without its object nothing happens.
    pkGravity->Update(1.0f, kF.Data());
    EXPECT_EQ(kF.Info(0).m_kVelocity, NiPoint3(0, 0, 0));

    // Strength 1: 1.6 units per second squared along the axis turned by the object.
    NiMatrix3 kQuarter;
    // The quarter turn takes the x axis onto the y axis. The expected axis is built with the same
    // matrix, so the test holds whichever way the rotation turns.
    kQuarter.MakeZRotation(NI_HALF_PI);
    kF.Place(NiPoint3(5, 0, 0), kQuarter);
    pkGravity->SetGravityObj(kF.m_spObject);
    // Force type and decay are still at their defaults here. The full 1.6 along the turned axis,
    // with the object 5 units away, shows that the default is an undecayed axial pull, not one
    // towards the object.
    pkGravity->Update(1.0f, kF.Data());
    NiPoint3 kAxis = kQuarter * NiPoint3(1, 0, 0);
    ExpectPoint(kF.Info(0).m_kVelocity, kAxis * 1.6f);
    EXPECT_FLOAT_EQ(kF.Info(0).m_kVelocity.Length(), 1.6f);

    // Planar decay: exp(-decay x distance along the axis); spherical: towards the object.
    struct Case
    {
        ui32x m_eType;
        f32x m_fDecay;
        NiPoint3 m_kExpected;
    };
    // At distance 5 with decay 0.5 the factor is exp(-2.5), about 0.082, so the pull drops from
    // 1.6 to about 0.131. The particle lies on the gravity axis, so planar and spherical distance
    // are both 5 and share this factor.
    const f32x fE = std::exp(-0.5f * 5.0f);
    const Case akCases[] = {
        {NiPSysGravityModifier::FORCE_PLANAR, 0.5f, NiPoint3(1.6f * fE, 0, 0)},
        {NiPSysGravityModifier::FORCE_SPHERICAL, 0.0f, NiPoint3(1.6f, 0, 0)},
        {NiPSysGravityModifier::FORCE_SPHERICAL, 0.5f, NiPoint3(1.6f * fE, 0, 0)},
        {7, 0.0f, NiPoint3(0, 0, 0)},
    };
    // Placing the object again without a rotation undoes the quarter turn; the planar case needs
    // the axis back on x.
    kF.Place(NiPoint3(5, 0, 0));
    for (const Case &rkCase : akCases)
    {
        // The pull is added to the velocity already there, so without this reset a case would
        // carry the result of the one before.
        kF.Info(0).m_kVelocity = NiPoint3(0, 0, 0);
        pkGravity->SetForceType(rkCase.m_eType);
        pkGravity->SetDecay(rkCase.m_fDecay);
        pkGravity->Update(1.0f, kF.Data());
        ExpectPoint(kF.Info(0).m_kVelocity, rkCase.m_kExpected);
    }
    // A particle at the object's own position gets no spherical pull.
    pkGravity->SetForceType(NiPSysGravityModifier::FORCE_SPHERICAL);
    // The direction from particle to object now has no length. The exact comparison with zero
    // would also fail on a NaN from normalising it.
    kF.Position(0) = NiPoint3(5, 0, 0);
    kF.Info(0).m_kVelocity = NiPoint3(0, 0, 0);
    pkGravity->Update(1.0f, kF.Data());
    EXPECT_EQ(kF.Info(0).m_kVelocity, NiPoint3(0, 0, 0));
}

TEST_F(PSysTest, GravityTurbulenceDrawsThreeValuesPerParticle)
{
    ForceFixture kF;
    NiPSysGravityModifier *pkGravity = new NiPSysGravityModifier;
    pkGravity->SetGravityObj(kF.m_spObject);
    // Strength 0 removes the steady pull, leaving only the noise in the velocity. Decay 3 would
    // visibly shrink the result if it were applied to the noise as well.
    pkGravity->SetStrength(0.0f);
    pkGravity->SetDecay(3.0f);
    pkGravity->SetTurbulence(0.25f);
    pkGravity->SetTurbulenceScale(2.0f);
    kF.m_spSystem->AddModifier(pkGravity);
    kF.Add(NiPoint3(1, 0, 0));
    // The last argument is this particle's last update time. An update at 1.0 therefore gives it a
    // step of 0.5, while the first particle gets 1.0.
    kF.Add(NiPoint3(2, 0, 0), NiPoint3(0, 0, 0), 0.5f);
    for (ui32x uiType : {NiPSysGravityModifier::FORCE_PLANAR, NiPSysGravityModifier::FORCE_SPHERICAL})
    {
        pkGravity->SetForceType(uiType);
        kF.Info(0).m_kVelocity = kF.Info(1).m_kVelocity = NiPoint3(0, 0, 0);
        // Both generators start from the same seed, and again for each force type, so the known
        // copy replays the draws the modifier is about to make.
        Plat_fn_vSrand(77);
        KnownRand kRand(77);
        // Gravity leaves the last update times alone, which is why the second force type sees the
        // same steps of 1.0 and 0.5 as the first.
        pkGravity->Update(1.0f, kF.Data());
        // Independent of strength and decay: 250 x the draws x dt.
        for (ui16x us = 0; us < 2; us++)
        {
            f32x fDt = us == 0 ? 1.0f : 0.5f;
            NiPoint3 kN;
            // The draws are separate statements because their order matters: x, y, z. As arguments
            // of one constructor call they could be evaluated in any order.
            kN.x = kRand.Symmetric();
            kN.y = kRand.Symmetric();
            kN.z = kRand.Symmetric();
            ExpectPoint(kF.Info(us).m_kVelocity, kN * 250.0f * fDt, 1e-3f);
        }
        // If the next raw values agree, the modifier took exactly six draws, three for each of the
        // two particles. One extra or missing draw would put the sequences out of step.
        EXPECT_EQ(Plat_fn_iRand(), kRand.Next());
    }
}

TEST_F(PSysTest, DragDampsTheAxialComponentWithinItsRange)
{
    ForceFixture kF;
    NiPSysDragModifier *pkDrag = new NiPSysDragModifier;
    kF.m_spSystem->AddModifier(pkDrag);
    // The velocity has a part along the default x axis and a part across it, so the checks can
    // tell axial damping from overall slowing.
    kF.Add(NiPoint3(1e6f, 0, 0), NiPoint3(2, 3, 0));
    const f32x fDt = 1.0f / 30.0f;
    pkDrag->Update(fDt, kF.Data());
    EXPECT_EQ(kF.Info(0).m_kVelocity, NiPoint3(2, 3, 0)); // no object
    pkDrag->SetDragObj(kF.m_spObject);

    // The default range reaches every particle; the frame factor is 30.000029, not 30.
    pkDrag->Update(fDt, kF.Data());
    // The step is 1/30 x 30.000029, just over 1, so with the default percentage of 0.05 the x
    // speed falls from 2 to about 1.9. The comparison is exact, so the order of the float
    // operations in the expectation matters.
    f32x fT = fDt * 30.000029f;
    EXPECT_EQ(kF.Info(0).m_kVelocity.x, 2.0f + 1.0f * (-2.0f * fT * 0.05f));
    EXPECT_EQ(kF.Info(0).m_kVelocity.y, 3.0f);

    struct Case
    {
        f32x m_fPercentage, m_fRange, m_fFalloff, m_fDistance, m_fExpectedX;
    };
    // Between range and fall-off the damping fades linearly. In the second row the factor is (3 -
    // 2) / (3 - 1) = 0.5, so x loses 2 x 0.5 x 0.5 = 0.5 and ends at 1.5.
    const Case akCases[] = {
        {2.0f, FLT_MAX, FLT_MAX, 1.0f, 0.0f},                          // t x p above 1: the axial part goes, exactly
        {0.5f, 1.0f, 3.0f, 2.0f, 2.0f - 2.0f * (1.0f * 0.5f * 0.5f)}, // halfway through the fall-off
        {0.5f, 1.0f, 3.0f, 3.0f, 2.0f},                                // at the fall-off distance: untouched
        {0.0f, FLT_MAX, FLT_MAX, 1.0f, 2.0f},                          // no percentage
    };
    for (const Case &rkCase : akCases)
    {
        pkDrag->SetPercentage(rkCase.m_fPercentage);
        pkDrag->SetRange(rkCase.m_fRange);
        pkDrag->SetRangeFalloff(rkCase.m_fFalloff);
        // The particle is moved along y, across the drag axis. The fall-off rows only come out if
        // the range is measured by straight distance and not along the axis.
        kF.Position(0) = NiPoint3(0, rkCase.m_fDistance, 0);
        kF.Info(0).m_kVelocity = NiPoint3(2, 3, 0);
        // This step cancels the frame factor, making t equal 1, so the expected values need no
        // time term.
        pkDrag->Update(1.0f / 30.000029f, kF.Data());
        EXPECT_NEAR(kF.Info(0).m_kVelocity.x, rkCase.m_fExpectedX, 1e-5f) << rkCase.m_fPercentage << " " << rkCase.m_fDistance;
        EXPECT_EQ(kF.Info(0).m_kVelocity.y, 3.0f);
    }
    // An axis without length damps nothing.
    pkDrag->SetPercentage(0.5f);
    // With range unlimited, a percentage of 0.5 and a step of 1 second, a usable axis would lose
    // its whole axial part, so an unchanged velocity can only come from the zero axis.
    pkDrag->SetRange(FLT_MAX);
    pkDrag->SetDragAxis(NiPoint3(0, 0, 0));
    kF.Info(0).m_kVelocity = NiPoint3(2, 3, 0);
    pkDrag->Update(1.0f, kF.Data());
    EXPECT_EQ(kF.Info(0).m_kVelocity, NiPoint3(2, 3, 0));
}

TEST_F(PSysTest, BombPushesByDecayAndSymmetry)
{
    ForceFixture kF;
    NiPSysBombModifier *pkBomb = new NiPSysBombModifier;
    pkBomb->SetDeltaV(2.0f);
    pkBomb->SetDecay(4.0f);
    // The axis has length 2 on purpose. Without an object it is used as stored, so the planar push
    // is 2 x 2 = 4; with an object it acts as a unit axis and the push is the delta-v of 2 times
    // the decay factor.
    pkBomb->SetBombAxis(NiPoint3(0, 0, 2));
    kF.m_spSystem->AddModifier(pkBomb);
    kF.Add(NiPoint3(0, 3, 4));
    struct Case
    {
        bool m_bObject;
        ui32x m_eDecay, m_eSymm;
        NiPoint3 m_kPosition;
        NiPoint3 m_kExpected;
    };
    // A particle 3 units away with decay distance 4 gets (4 - 3) / 4 = 0.25, hence a push of 0.5.
    const f32x fLinear = (4.0f - 3.0f) / 4.0f;
    // Rows with an object are offsets from (10, 0, 0). The cylindrical linear row is at (0, 2, 3):
    // its straight distance of about 3.6 is inside 4, while its distance of 2 from the z axis
    // gives the factor (4 - 2) / 4 = 0.5. With no decay type the decay distance is not consulted,
    // so a particle 990 units away still gets the full push.
    const Case akCases[] = {
        // Without its object the bomb sits at the origin along its stored axis.
        {false, NiPSysBombModifier::NONE, NiPSysBombModifier::SPHERICAL, NiPoint3(0, 3, 4), NiPoint3(0, 0.6f, 0.8f) * 2.0f},
        {false, NiPSysBombModifier::NONE, NiPSysBombModifier::PLANAR, NiPoint3(0, 3, -4), NiPoint3(0, 0, -4)},
        {true, NiPSysBombModifier::NONE, NiPSysBombModifier::SPHERICAL, NiPoint3(10, 3, 4), NiPoint3(0, 0.6f, 0.8f) * 2.0f},
        {true, NiPSysBombModifier::NONE, NiPSysBombModifier::SPHERICAL, NiPoint3(1000, 0, 0), NiPoint3(2, 0, 0)},
        // Linear: from 1 at the bomb to 0 at the decay distance; beyond it untouched.
        {true, NiPSysBombModifier::LINEAR, NiPSysBombModifier::SPHERICAL, NiPoint3(13, 0, 0), NiPoint3(2 * fLinear, 0, 0)},
        {true, NiPSysBombModifier::LINEAR, NiPSysBombModifier::SPHERICAL, NiPoint3(15, 0, 0), NiPoint3(0, 0, 0)},
        {true, NiPSysBombModifier::EXPONENTIAL, NiPSysBombModifier::SPHERICAL, NiPoint3(13, 0, 0),
         NiPoint3(2 * std::exp(-3.0f / 4.0f), 0, 0)},
        // The range uses the spherical distance, the factor that of the symmetry type.
        {true, NiPSysBombModifier::LINEAR, NiPSysBombModifier::CYLINDRICAL, NiPoint3(10, 2, 3), NiPoint3(0, 2 * 0.5f, 0)},
        {true, NiPSysBombModifier::LINEAR, NiPSysBombModifier::PLANAR, NiPoint3(11, 0, -2), NiPoint3(0, 0, -2 * 0.5f)},
        {true, NiPSysBombModifier::NONE, NiPSysBombModifier::CYLINDRICAL, NiPoint3(10, 0, 3), NiPoint3(0, 0, 0)},
        // At the bomb's own position, or of an unknown symmetry, nothing is pushed.
        {true, NiPSysBombModifier::NONE, NiPSysBombModifier::SPHERICAL, NiPoint3(10, 0, 0), NiPoint3(0, 0, 0)},
        {true, NiPSysBombModifier::NONE, 9, NiPoint3(12, 0, 0), NiPoint3(0, 0, 0)},
        // An unknown decay type ranges like the others and keeps the factor 1.
        {true, 9, NiPSysBombModifier::SPHERICAL, NiPoint3(12, 0, 0), NiPoint3(2, 0, 0)},
        {true, 9, NiPSysBombModifier::SPHERICAL, NiPoint3(15, 0, 0), NiPoint3(0, 0, 0)},
    };
    kF.Place(NiPoint3(10, 0, 0));
    for (const Case &rkCase : akCases)
    {
        // The cast gives both arms of the conditional one pointer type. Passing null also clears
        // the object, so rows with and without one can stand in any order.
        pkBomb->SetBombObj(rkCase.m_bObject ? static_cast<NiAVObject *>(kF.m_spObject) : nullptr);
        pkBomb->SetDecayType(rkCase.m_eDecay);
        pkBomb->SetSymmType(rkCase.m_eSymm);
        kF.Position(0) = rkCase.m_kPosition;
        kF.Info(0).m_kVelocity = NiPoint3(0, 0, 0);
        // The bomb passes over particles whose last update is the current time, so this must
        // differ from the 1.0 passed to Update.
        kF.Info(0).m_fLastUpdate = 0.0f;
        pkBomb->Update(1.0f, kF.Data());
        ExpectPoint(kF.Info(0).m_kVelocity, rkCase.m_kExpected);
    }
    // Particles already updated at this time are skipped.
    pkBomb->SetDecayType(NiPSysBombModifier::NONE);
    pkBomb->SetSymmType(NiPSysBombModifier::SPHERICAL);
    kF.Position(0) = NiPoint3(12, 0, 0);
    kF.Info(0).m_kVelocity = NiPoint3(0, 0, 0);
    // The object of the last case is still set, so only this time stamp keeps the particle from
    // getting a push of (2, 0, 0).
    kF.Info(0).m_fLastUpdate = 1.0f;
    pkBomb->Update(1.0f, kF.Data());
    EXPECT_EQ(kF.Info(0).m_kVelocity, NiPoint3(0, 0, 0));
}

TEST_F(PSysTest, ForceModifiersRoundTripWithTheirObjects)
{
    NiNodePtr spRoot = new NiNode;
    spRoot->SetName("root");
    NiNode *pkObject = new NiNode;
    pkObject->SetName("object");
    // The order of attaching matters: the checks below expect the object as child 0 and the system
    // as child 1.
    spRoot->AttachChild(pkObject);
    NiParticleSystem *pkSystem = NewSystem(4);
    pkSystem->SetName("system");
    spRoot->AttachChild(pkSystem);
    NiPSysGravityModifier *pkGravity = new NiPSysGravityModifier;
    pkGravity->SetName("gravity");
    pkGravity->SetGravityObj(pkObject);
    pkGravity->SetGravityAxis(NiPoint3(0, 0, -1));
    pkGravity->SetDecay(0.5f);
    pkGravity->SetStrength(2.0f);
    pkGravity->SetForceType(NiPSysGravityModifier::FORCE_SPHERICAL);
    pkGravity->SetTurbulence(0.1f);
    pkGravity->SetTurbulenceScale(3.0f);
    NiPSysDragModifier *pkDrag = new NiPSysDragModifier;
    pkDrag->SetName("drag");
    pkDrag->SetDragObj(pkObject);
    pkDrag->SetDragAxis(NiPoint3(0, 1, 0));
    pkDrag->SetPercentage(0.2f);
    pkDrag->SetRange(3.0f);
    pkDrag->SetRangeFalloff(4.0f);
    NiPSysBombModifier *pkBomb = new NiPSysBombModifier;
    pkBomb->SetName("bomb");
    pkBomb->SetBombObj(pkObject);
    pkBomb->SetDecay(2.0f);
    pkBomb->SetDeltaV(5.0f);
    pkBomb->SetDecayType(NiPSysBombModifier::EXPONENTIAL);
    pkBomb->SetSymmType(NiPSysBombModifier::PLANAR);
    pkSystem->AddModifier(pkGravity);
    pkSystem->AddModifier(pkDrag);
    pkSystem->AddModifier(pkBomb);
    NiObjectPtr spLoaded = RoundTrip(spRoot, "psys_force_modifiers.nif");
    NiNode *pkLoadedRoot = NiDynamicCast<NiNode>(spLoaded);
    ASSERT_NE(pkLoadedRoot, nullptr);
    NiParticleSystem *pkLoaded = NiDynamicCast<NiParticleSystem>(pkLoadedRoot->GetAt(1));
    ASSERT_NE(pkLoaded, nullptr);
    // The link must lead to the object inside the loaded scene. Names are the handle for finding
    // each modifier again, so they have to stay distinct.
    EXPECT_EQ(static_cast<NiPSysGravityModifier *>(pkLoaded->GetModifierByName("gravity"))->GetGravityObj(), pkLoadedRoot->GetAt(0));
    EXPECT_EQ(static_cast<NiPSysBombModifier *>(pkLoaded->GetModifierByName("bomb"))->GetBombObj(), pkLoadedRoot->GetAt(0));

    // A clone of the scene points at the cloned object; a clone of the system alone shares it.
    NiNodePtr spClone = ExactClone<NiNode>(spRoot);
    NiParticleSystem *pkClonedSystem = static_cast<NiParticleSystem *>(spClone->GetAt(1));
    EXPECT_EQ(static_cast<NiPSysDragModifier *>(pkClonedSystem->GetModifierByName("drag"))->GetDragObj(), spClone->GetAt(0));
    EXPECT_TRUE(spClone->IsEqual(spRoot));
    NiParticleSystemPtr spAlone = static_cast<NiParticleSystem *>(pkSystem->Clone());
    EXPECT_EQ(static_cast<NiPSysDragModifier *>(spAlone->GetModifierByName("drag"))->GetDragObj(), pkObject);

    // The system under its own force object compares without recursing.
    pkGravity->SetGravityObj(spRoot);
    NiNodePtr spSelfClone = ExactClone<NiNode>(spRoot);
    EXPECT_TRUE(spRoot->IsEqual(spSelfClone));

    NiViewerStringsArray kStrings;
    pkBomb->GetViewerStrings(&kStrings);
    // The symmetry type is the last string the bomb adds, and it shows the enum's name rather than
    // its number.
    EXPECT_STREQ(kStrings.GetAt(kStrings.GetSize() - 1), "Symmetry Type = PLANAR");
    NiDeleteViewerStrings(&kStrings);
}

TEST_F(PSysTest, OldGravityHasNoTurbulence)
{
    NifBytes kBytes(NifVersion(10, 0, 1, 0));
    kBytes.Header(1).Tables({"NiPSysGravityModifier"}, {0}).Object("NiPSysGravityModifier");
    kBytes.Str("g").U32(3000).U32(NiStream::NULL_LINK).U8(1);
    // The record ends with the force type, with no turbulence fields after it. The two getters
    // below must therefore return 0 and 1 without reading them from the stream.
    kBytes.U32(NiStream::NULL_LINK).F32(0).F32(0).F32(-1).F32(0.5f).F32(2.0f).U32(1);
    kBytes.Roots({0});
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kBytes.Bytes())) << kStream.GetLastErrorMessage();
    NiPSysGravityModifier *pkGravity = NiDynamicCast<NiPSysGravityModifier>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkGravity, nullptr);
    EXPECT_EQ(pkGravity->GetTurbulence(), 0.0f);
    EXPECT_EQ(pkGravity->GetTurbulenceScale(), 1.0f);
    EXPECT_EQ(pkGravity->GetStrength(), 2.0f);
    EXPECT_EQ(pkGravity->GetForceType(), 1u);

    // An object link of the wrong class fails the load.
    NifBytes kWrong(NifVersion(10, 2, 0, 0));
    // Object 0 links to object 1 as its force object, but object 1 is a spawn modifier. This newer
    // version also carries the two turbulence floats, and both records are written out, so the
    // class of the link is what the load has to reject.
    kWrong.Header(2).Tables({"NiPSysGravityModifier", "NiPSysSpawnModifier"}, {0, 1}).Object("NiPSysGravityModifier");
    kWrong.Str("g").U32(3000).U32(NiStream::NULL_LINK).U8(1);
    kWrong.U32(1).F32(0).F32(0).F32(-1).F32(0.5f).F32(2.0f).U32(1).F32(0).F32(1);
    kWrong.Object("NiPSysSpawnModifier").Str("s").U32(0).U32(NiStream::NULL_LINK).U8(1);
    kWrong.U16(1).F32(1).U16(1).U16(1).F32(0).F32(0).F32(0).F32(0);
    kWrong.Roots({0});
    NiStream kWrongStream;
    EXPECT_FALSE(Load(kWrongStream, kWrong.Bytes()));
}
