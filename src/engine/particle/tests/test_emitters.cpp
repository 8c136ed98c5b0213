// Emitters: where the generator's draws put each particle, directions, volumes of size 0,
// ages against life spans, full systems and a moved, turned and scaled emitter object.
#include "PSysTest.h"
#include "engine/main/NiMath.h"
#include <cmath>

namespace
{
// Puts an emitter node and a particle system side by side under one root, with the emitter already
// added to the system. A test that moves a node must update the root before emitting, because the
// emission works from world transforms.
struct EmitFixture
{
    NiNodePtr m_spRoot = new NiNode;
    NiNodePtr m_spEmitterNode = new NiNode;
    NiParticleSystemPtr m_spSystem;
    EmitFixture(ui16x _usCapacity, NiPSysVolumeEmitter *_pkEmitter) : m_spSystem(NewSystem(_usCapacity))
    {
        m_spRoot->AttachChild(m_spEmitterNode);
        m_spRoot->AttachChild(m_spSystem);
        _pkEmitter->SetEmitterObj(m_spEmitterNode);
        m_spSystem->AddModifier(_pkEmitter);
    }
    NiPSysData *Data() const { return m_spSystem->GetPSysData(); }
    // Read from right to left: emitter frame to world, then world to system frame. With the
    // emitter at (5, 0, 0) and an unturned system at (0, 0, 10), the emitter's origin lands at (5,
    // 0, -10).
    NiTransform EmitterToSystem() const { return m_spSystem->GetWorldTransform().Invert() * m_spEmitterNode->GetWorldTransform(); }
};

// ExpectedVelocity repeats these speeds, angles and life spans as literals, so the two must be
// changed together.
void SetEmission(NiPSysEmitter *_pkEmitter)
{
    _pkEmitter->SetSpeed(5.0f);
    _pkEmitter->SetSpeedVar(2.0f);
    _pkEmitter->SetDeclination(0.3f);
    _pkEmitter->SetDeclinationVar(0.1f);
    _pkEmitter->SetPlanarAngle(1.0f);
    _pkEmitter->SetPlanarAngleVar(0.2f);
    _pkEmitter->SetLifeSpan(10.0f);
    _pkEmitter->SetLifeSpanVar(4.0f);
    _pkEmitter->SetInitialRadius(0.75f);
    _pkEmitter->SetInitialColor(NiColorA(0.5f, 0.25f, 1.0f, 0.5f));
}

// The emitter's draws before the volume's, in their order; the velocity in the emitter's frame.
NiPoint3 ExpectedVelocity(KnownRand &_rkRand, f32x &_rfLifeSpan)
{
    // One statement per draw fixes their order: life span, speed, declination, planar angle.
    // Swapping two would hand each the other's random number. Life span and speed are centred by
    // the - 0.5, so a draw of 0 gives 10 - 2 = 8 and a draw of 0.5 gives 10.
    _rfLifeSpan = 10.0f + (_rkRand.Unit() - 0.5f) * 4.0f;
    f32x fSpeed = 5.0f + (_rkRand.Unit() - 0.5f) * 2.0f;
    f32x fDecl = 0.3f + _rkRand.Symmetric() * 0.1f;
    f32x fPlanar = 1.0f + _rkRand.Symmetric() * 0.2f;
    f32x fSin = std::sin(fDecl);
    // A unit direction times the speed: declination is measured from the z axis and the planar
    // angle runs around it from x towards y.
    return NiPoint3(fSin * std::cos(fPlanar), fSin * std::sin(fPlanar), std::cos(fDecl)) * fSpeed;
}
} // namespace

TEST_F(PSysTest, TheGeneratorsKnownSequenceStartsAsExpected)
{
    // Checks the test's own generator and the platform's against the same values. The other tests
    // predict an emitter's draws with KnownRand, so if the two differ here, their failures say
    // nothing about the emitters.
    KnownRand kRand(1);
    Plat_fn_vSrand(1);
    for (i32x iExpected : {41, 18467, 6334, 26500})
    {
        EXPECT_EQ(kRand.Next(), iExpected);
        EXPECT_EQ(Plat_fn_iRand(), iExpected);
    }
}

TEST_F(PSysTest, EmittersPlaceParticlesInTheirDrawOrder)
{
    struct Case
    {
        const char *m_pcName;
        NiPSysVolumeEmitter *(*m_pfnMake)();
        // Must use up exactly the draws the volume makes for one particle, or the predictions for
        // the next particle start at the wrong place.
        NiPoint3 (*m_pfnPoint)(KnownRand &);
    };
    const Case akCases[] = {
        {"box",
         []() -> NiPSysVolumeEmitter * {
             NiPSysBoxEmitter *pk = new NiPSysBoxEmitter;
             // Three different sizes, so an exchange of axes would show in the points.
             pk->SetEmitterWidth(4);
             pk->SetEmitterHeight(6);
             pk->SetEmitterDepth(8);
             return pk;
         },
         [](KnownRand &_rkRand) {
             // The first draw goes to y, the second to x and the third to z. Separate initialisers
             // run from left to right, which the arguments of a single call need not do.
             f32x fA = _rkRand.Unit(), fB = _rkRand.Unit(), fC = _rkRand.Unit();
             return NiPoint3((fB - 0.5f) * 4.0f, (fA - 0.5f) * 6.0f, (fC - 0.5f) * 8.0f);
         }},
        {"sphere",
         []() -> NiPSysVolumeEmitter * {
             NiPSysSphereEmitter *pk = new NiPSysSphereEmitter;
             pk->SetEmitterRadius(3);
             return pk;
         },
         [](KnownRand &_rkRand) {
             // The polar angle runs over a full turn, not a half one, so its sine can be negative
             // and put the point on the opposite side of the axis. The prediction has to keep this
             // range to match.
             f32x fR = _rkRand.Unit() * 3.0f, fAz = _rkRand.Unit() * NI_TWO_PI, fPolar = _rkRand.Unit() * NI_TWO_PI;
             return NiPoint3(std::sin(fPolar) * std::cos(fAz), std::sin(fPolar) * std::sin(fAz), std::cos(fPolar)) * fR;
         }},
        {"cylinder",
         []() -> NiPSysVolumeEmitter * {
             NiPSysCylinderEmitter *pk = new NiPSysCylinderEmitter;
             pk->SetEmitterRadius(2);
             pk->SetEmitterHeight(5);
             return pk;
         },
         [](KnownRand &_rkRand) {
             f32x fR = _rkRand.Unit() * 2.0f, fAngle = _rkRand.Unit() * NI_TWO_PI;
             f32x fZ = (_rkRand.Unit() - 0.5f) * 5.0f;
             return NiPoint3(fR * std::cos(fAngle), fR * std::sin(fAngle), fZ);
         }},
    };
    for (const Case &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcName);
        NiPSysVolumeEmitter *pkEmitter = rkCase.m_pfnMake();
        SetEmission(pkEmitter);
        EmitFixture kFix(8, pkEmitter);
        kFix.m_spEmitterNode->SetTranslate(NiPoint3(1, 2, 3));
        NiMatrix3 kTurn;
        kTurn.MakeZRotation(0.7f);
        kFix.m_spEmitterNode->SetRotate(kTurn);
        kFix.m_spEmitterNode->SetScale(1.5f);
        kFix.m_spRoot->Update(0.0f);

        // Seeded after the scene is built and directly before the emission, so that the first draw
        // belongs to the first particle.
        Plat_fn_vSrand(1);
        // The ages differ so that a mix-up between slots shows, and they stay well below the life
        // spans around 10, so none is refused.
        const f32x afAges[] = {0.0f, 0.25f, 0.5f, 1.0f};
        pkEmitter->EmitParticles(4.0f, 4, afAges);
        ASSERT_EQ(kFix.Data()->GetNumAddedParticles(), 4);

        KnownRand kRand(1);
        NiTransform kToSystem = kFix.EmitterToSystem();
        for (ui16x us = 0; us < 4; us++)
        {
            f32x fLifeSpan;
            // The velocity's four draws come before the point's three for each particle; calling
            // these two in the other order would break the match.
            NiPoint3 kVelocity = ExpectedVelocity(kRand, fLifeSpan);
            NiPoint3 kPoint = rkCase.m_pfnPoint(kRand);
            const NiParticleInfo &rkInfo = kFix.Data()->GetParticleInfo()[us];
            EXPECT_EQ(rkInfo.m_fLifeSpan, fLifeSpan) << us;
            // The velocity takes the rotation alone, while the point below takes scale and
            // translation too. The comparisons are exact, so regrouping the float arithmetic in
            // the helpers can fail them in the last bit.
            EXPECT_EQ(rkInfo.m_kVelocity, kToSystem.m_Rotate * kVelocity) << us;
            EXPECT_EQ(kFix.Data()->GetVertices()[us], kToSystem.MultiplyPoint(kPoint)) << us;
            EXPECT_EQ(rkInfo.m_fAge, afAges[us]);
            // The last update is set back to the particle's birth: emitted at 4 with age 0.25
            // gives 3.75.
            EXPECT_EQ(rkInfo.m_fLastUpdate, 4.0f - afAges[us]);
            EXPECT_EQ(rkInfo.m_usGeneration, 0);
            EXPECT_EQ(rkInfo.m_kRotationAxis, NiPoint3(1, 0, 0));
            EXPECT_EQ(kFix.Data()->GetColors()[us], NiColorA(0.5f, 0.25f, 1.0f, 0.5f));
            EXPECT_EQ(kFix.Data()->GetRadii()[us], 0.75f);
            EXPECT_EQ(kFix.Data()->GetSizes()[us], 1.0f);
        }
        // Nothing else was drawn.
        EXPECT_EQ(Plat_fn_iRand(), kRand.Next());
    }
}

TEST_F(PSysTest, EmittedDirectionsFollowDeclinationAndPlanarAngle)
{
    struct Case
    {
        f32x m_fDeclination;
        f32x m_fPlanar;
        NiPoint3 m_kVelocity;
    };
    // For the third case the sine of the declination is 1, the cosine of the planar angle 0 and
    // its sine 1, so the direction is (0, 1, 0) and the speed of 10 gives (0, 10, 0).
    for (const Case &rkCase : {Case{0, 0, NiPoint3(0, 0, 10)}, Case{NI_PI / 2, 0, NiPoint3(10, 0, 0)},
                               Case{NI_PI / 2, NI_PI / 2, NiPoint3(0, 10, 0)}, Case{NI_PI, 0, NiPoint3(0, 0, -10)}})
    {
        NiPSysSphereEmitter *pkEmitter = new NiPSysSphereEmitter("s", nullptr, 0, 10, 0, rkCase.m_fDeclination, 0, rkCase.m_fPlanar, 0,
                                                                 NiColorA(1, 1, 1, 1), 1, 1, 0);
        EXPECT_EQ(pkEmitter->GetOrder(), 1000u);
        NiParticleSystemPtr spSystem = NewSystem(2);
        spSystem->AddModifier(pkEmitter);
        f32x fAge = 0.0f;
        pkEmitter->EmitParticles(0.0f, 1, &fAge);
        const NiPoint3 &rkV = spSystem->GetPSysData()->GetParticleInfo()[0].m_kVelocity;
        // A float pi / 2 is not exact, so its cosine is a tiny number rather than 0 and a
        // tolerance is needed.
        EXPECT_NEAR(rkV.x, rkCase.m_kVelocity.x, 1e-5f);
        EXPECT_NEAR(rkV.y, rkCase.m_kVelocity.y, 1e-5f);
        EXPECT_NEAR(rkV.z, rkCase.m_kVelocity.z, 1e-5f);
        // No emitter object: the system's own frame, and a ball of radius 0 is its origin.
        EXPECT_EQ(spSystem->GetPSysData()->GetVertices()[0], NiPoint3(0, 0, 0));
    }
}

TEST_F(PSysTest, VolumesOfSizeZeroEmitAtTheEmitterObjectsOrigin)
{
    // The element type is spelled out because three different pointer types in a bare list would
    // not give the loop one common type.
    for (NiPSysVolumeEmitter *pkEmitter : std::vector<NiPSysVolumeEmitter *>{new NiPSysBoxEmitter, new NiPSysSphereEmitter, new NiPSysCylinderEmitter})
    {
        EmitFixture kFix(4, pkEmitter);
        kFix.m_spEmitterNode->SetTranslate(NiPoint3(3, -2, 7));
        // The root is moved as well, to show that its offset stays in the result: (1, 1, 1) + (3,
        // -2, 7) = (4, -1, 8).
        kFix.m_spRoot->SetTranslate(NiPoint3(1, 1, 1));
        kFix.m_spRoot->Update(0.0f);
        f32x afAges[] = {0.0f, 0.0f};
        pkEmitter->EmitParticles(0.0f, 2, afAges);
        // A world-space system: the emitter object's world position.
        EXPECT_EQ(kFix.Data()->GetVertices()[0], NiPoint3(4, -1, 8)) << pkEmitter->GetClassName();
        EXPECT_EQ(kFix.Data()->GetVertices()[1], NiPoint3(4, -1, 8)) << pkEmitter->GetClassName();
    }
}

TEST_F(PSysTest, ParticlesOlderThanTheirLifeSpanAreNotEmitted)
{
    NiPSysBoxEmitter *pkEmitter = new NiPSysBoxEmitter;
    pkEmitter->SetLifeSpan(1.0f);
    EmitFixture kFix(8, pkEmitter);
    Plat_fn_vSrand(7);
    // The age equal to the life span of 1 is still accepted and 1.5 is refused. The 0 after it
    // shows that a refusal skips one particle and does not end the loop.
    const f32x afAges[] = {0.5f, 1.0f, 1.5f, 0.0f};
    pkEmitter->EmitParticles(2.0f, 4, afAges);
    ASSERT_EQ(kFix.Data()->GetNumAddedParticles(), 3);
    EXPECT_EQ(kFix.Data()->GetParticleInfo()[0].m_fAge, 0.5f);
    EXPECT_EQ(kFix.Data()->GetParticleInfo()[1].m_fAge, 1.0f);
    // The fourth age sits in slot 2, so a refused particle leaves no gap.
    EXPECT_EQ(kFix.Data()->GetParticleInfo()[2].m_fAge, 0.0f);
    // The refused particle spent its one draw: 3 emitted x 7 draws + 1.
    KnownRand kRand(7);
    for (ui32x ui = 0; ui < 22; ui++)
        kRand.Next();
    EXPECT_EQ(Plat_fn_iRand(), kRand.Next());
}

TEST_F(PSysTest, AFullSystemEndsTheEmission)
{
    std::vector<std::string> kLog;
    NiPSysBoxEmitter *pkEmitter = new NiPSysBoxEmitter;
    pkEmitter->SetLifeSpan(5.0f);
    EmitFixture kFix(5, pkEmitter);
    LogModifier *pkLog = new LogModifier("log", 0, &kLog);
    kFix.m_spSystem->AddModifier(pkLog);
    // Two live particles in a capacity of 5 leave three free slots for the five requested below.
    MakeLive(kFix.Data(), 2);
    // A dead particle's leftovers must not show in the new ones.
    kFix.Data()->GetSizes()[2] = 9.0f;
    kFix.Data()->GetRadii()[2] = 9.0f;
    const f32x afAges[5] = {};
    pkEmitter->EmitParticles(0.0f, 5, afAges);
    EXPECT_EQ(kFix.Data()->GetNumAddedParticles(), 3);
    // The log modifier is told of the slots really filled, which start behind the two live ones;
    // the two requests that found no room give no entry.
    EXPECT_EQ(pkLog->m_kInitialized, (std::vector<ui16x>{2, 3, 4}));
    EXPECT_EQ(kFix.Data()->GetSizes()[2], 1.0f);
    EXPECT_EQ(kFix.Data()->GetRadii()[2], 1.0f);
    kFix.m_spSystem->UpdateSystem(0.0f);
    EXPECT_EQ(kFix.Data()->GetActiveVertexCount(), 5);
}

TEST_F(PSysTest, AMovedTurnedAndScaledEmitterObjectCarriesTheVolume)
{
    NiPSysBoxEmitter *pkEmitter = new NiPSysBoxEmitter;
    // Width is the one size set, so the box shrinks to a line along the emitter's x axis.
    pkEmitter->SetEmitterWidth(2.0f);
    pkEmitter->SetSpeed(3.0f);
    pkEmitter->SetLifeSpan(5.0f);
    EmitFixture kFix(4, pkEmitter);
    // Out of world space the system's own transform counts, so the results must be in a frame that
    // stands at z = 10.
    kFix.m_spSystem->SetWorldSpace(false);
    kFix.m_spSystem->SetTranslate(NiPoint3(0, 0, 10));
    kFix.m_spEmitterNode->SetTranslate(NiPoint3(5, 0, 0));
    NiMatrix3 kTurn;
    // A quarter turn about y carries the emitter's z axis onto x (or -x).
    kTurn.MakeYRotation(NI_PI / 2);
    kFix.m_spEmitterNode->SetRotate(kTurn);
    kFix.m_spEmitterNode->SetScale(4.0f);
    kFix.m_spRoot->Update(0.0f);
    Plat_fn_vSrand(3);
    f32x fAge = 0.0f;
    pkEmitter->EmitParticles(0.0f, 1, &fAge);
    const NiPoint3 &rkV = kFix.Data()->GetParticleInfo()[0].m_kVelocity;
    // The velocity turns but keeps its length 3.
    EXPECT_NEAR(rkV.Length(), 3.0f, 1e-5f);
    // The absolute value accepts either sense of rotation about y.
    EXPECT_NEAR(std::fabs(rkV.x), 3.0f, 1e-5f);
    // The point lies on the emitter's x axis, scaled by 4, in the system's frame: the
    // emitter at (5, 0, -10) from the system.
    const NiPoint3 &rkP = kFix.Data()->GetVertices()[0];
    NiPoint3 kAxisX = kTurn * NiPoint3(1, 0, 0);
    NiPoint3 kOffset = rkP - NiPoint3(5, 0, -10);
    // The product of two points is their dot product. Subtracting the part of the offset that lies
    // along the axis leaves its distance from the axis, which must vanish.
    EXPECT_NEAR((kOffset - kAxisX * (kOffset * kAxisX)).Length(), 0.0f, 1e-4f);
    // Half the width of 2, times the scale of 4, is the farthest the point can lie from the
    // emitter.
    EXPECT_LE(std::fabs(kOffset * kAxisX), 4.0f + 1e-4f);
}
