// Modifier controllers: the lookup by name, the values they write, their pose and blend
// interpolators and stream forms; the emitter controller's counts and ages.
#include "PSysForceFixture.h"
#include "PSysKeys.h"
#include "engine/animation/NiControllerManager.h"
#include "engine/animation/NiControllerSequence.h"
#include "engine/particle/NiPSysEmitterCtlr.h"
#include "engine/particle/NiPSysFieldModifiers.h"
#include "engine/particle/NiPSysForceModifiers.h"
#include "engine/particle/NiPSysModifierCtlr.h"
#include <cmath>
#include <functional>

namespace
{
// Records what the emitter controller asks for instead of making particles.
class RecordingEmitter : public NiPSysEmitter
{
    NiDeclareRTTI;

public:
    struct Call
    {
        f32x m_fTime;
        std::vector<f32x> m_kAges;
    };
    // The name is what links a controller to this emitter: the lookup goes by name when the target
    // is set, so the controllers that drive it are given "rec" as their modifier name.
    RecordingEmitter() { SetName("rec"); }
    // The ages are copied because the array belongs to the caller and need not outlive the call. A
    // count of 0 is recorded too, with an empty list, so a test can tell a call for no particles
    // from no call.
    void EmitParticles(f32x _fTime, ui16x _usNumParticles, const f32x *_pfAges) override
    {
        m_kCalls.push_back({_fTime, std::vector<f32x>(_pfAges, _pfAges + _usNumParticles)});
    }
    // Joins the ages of the recorded calls in the order they came, so a test compares one list
    // however the emission was split into calls.
    std::vector<f32x> Ages() const
    {
        std::vector<f32x> kAll;
        for (const Call &rkCall : m_kCalls)
            kAll.insert(kAll.end(), rkCall.m_kAges.begin(), rkCall.m_kAges.end());
        return kAll;
    }
    std::vector<Call> m_kCalls;

protected:
    // Left empty because EmitParticles above is replaced and takes no position or velocity from
    // here.
    void ComputeInitialPositionAndVelocity(NiPoint3 &, NiPoint3 &) override {}
};

// Counts SetActive calls.
class CountingModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    CountingModifier() : NiPSysModifier("counted", 100) {}
    bool Update(f32x, NiPSysData *) override { return true; }
    // A call that repeats the current state is counted as well, which is what exposes a controller
    // that writes on each update. The base call has to stay, since GetActive is read back after
    // the updates.
    void SetActive(bool _bActive) override
    {
        m_uiCalls++;
        NiPSysModifier::SetActive(_bActive);
    }
    ui32x m_uiCalls = 0;
};

NiImplementRTTI(RecordingEmitter, NiPSysEmitter);
NiImplementRTTI(CountingModifier, NiPSysModifier);

// An emitter controller on a system with a recording emitter, its key range [0, 10].
struct EmitterFixture
{
    // AddModifier hands the emitter to the system, so m_pkEmitter is a plain pointer that is good
    // for as long as the system keeps the modifier. Members are destroyed in reverse order, so the
    // fixture drops its controller before its system.
    NiParticleSystemPtr m_spSystem = NewSystem(8);
    RecordingEmitter *m_pkEmitter = new RecordingEmitter;
    NiPSysEmitterCtlrPtr m_spCtlr = new NiPSysEmitterCtlr;
    // SetTarget comes last because it looks the modifier up by name: the emitter must already be
    // in the system and "rec" already set, or the controller would be left without a modifier.
    EmitterFixture(NiInterpolator *_pkBirthRate, NiInterpolator *_pkActive)
    {
        m_spSystem->AddModifier(m_pkEmitter);
        m_spCtlr->SetModifierName("rec");
        m_spCtlr->SetInterpolator(_pkBirthRate, NiPSysEmitterCtlr::BIRTHRATE_INDEX);
        m_spCtlr->SetInterpolator(_pkActive, NiPSysEmitterCtlr::EMITTERACTIVE_INDEX);
        m_spCtlr->SetBeginKeyTime(0.0f);
        m_spCtlr->SetEndKeyTime(10.0f);
        m_spCtlr->SetTarget(m_spSystem);
    }
    // Plays one frame by hand: the controller first, so that its request reaches the emitter, then
    // the system at the same time. Times are absolute, and a test has to pass them in rising
    // order, because a system whose time goes back resets itself.
    void At(f32x _fTime)
    {
        m_spCtlr->Update(_fTime);
        m_spSystem->UpdateSystem(_fTime);
    }
};

// The sizes are asserted first so that the loop can index both lists. The assertion leaves just
// this helper; the calling test runs on. The tolerance is for ages that come from float
// subtraction, such as 0.9 - 0.75.
void ExpectAges(const std::vector<f32x> &_kAges, const std::vector<f32x> &_kExpected)
{
    ASSERT_EQ(_kAges.size(), _kExpected.size());
    for (size_t ui = 0; ui < _kAges.size(); ui++)
        EXPECT_NEAR(_kAges[ui], _kExpected[ui], 1e-5f) << ui;
}
} // namespace

TEST_F(PSysTest, ModifierControllersFindTheirModifierByName)
{
    ForceFixture kF;
    NiPSysGravityModifier *pkGravity = new NiPSysGravityModifier;
    pkGravity->SetName("gravity");
    kF.m_spSystem->AddModifier(pkGravity);
    NiPointer<NiPSysGravityStrengthCtlr> spCtlr = new NiPSysGravityStrengthCtlr;
    spCtlr->SetInterpolator(new NiFloatInterpolator(3.5f));
    spCtlr->SetBeginKeyTime(0.0f);
    spCtlr->SetEndKeyTime(10.0f);
    // No modifier has this name, so the lookup at SetTarget comes back empty. The controller must
    // then fail the type check and its update must leave the strength at 1, although its
    // interpolator holds 3.5.
    spCtlr->SetModifierName("nothing");
    spCtlr->SetTarget(kF.m_spSystem);
    EXPECT_EQ(spCtlr->GetModifier(), nullptr);
    EXPECT_FALSE(spCtlr->InterpTargetIsCorrectType(kF.m_spSystem));
    spCtlr->Update(1.0f);
    EXPECT_EQ(pkGravity->GetStrength(), 1.0f);

    // A new name takes effect when the target is set again.
    spCtlr->SetModifierName("gravity");
    // The found modifier is kept from the last SetTarget, so changing the name alone does not
    // start a new lookup.
    EXPECT_EQ(spCtlr->GetModifier(), nullptr);
    // The target is cleared first so that the next call really is a change of target and runs the
    // lookup with the new name.
    spCtlr->SetTarget(nullptr);
    spCtlr->SetTarget(kF.m_spSystem);
    EXPECT_EQ(spCtlr->GetModifier(), pkGravity);
    EXPECT_TRUE(spCtlr->InterpTargetIsCorrectType(kF.m_spSystem));
    EXPECT_STREQ(spCtlr->GetCtlrID(), "gravity");
    spCtlr->Update(2.0f);
    EXPECT_EQ(pkGravity->GetStrength(), 3.5f);

    // A modifier of another class than the controller drives is not its target.
    NiPointer<NiPSysEmitterSpeedCtlr> spSpeed = new NiPSysEmitterSpeedCtlr;
    // The name does match here, but it belongs to a gravity modifier while this controller writes
    // an emitter's speed. The class has to be checked before a write, or the update with 9 would
    // go into the wrong type of object.
    spSpeed->SetModifierName("gravity");
    spSpeed->SetTarget(kF.m_spSystem);
    EXPECT_FALSE(spSpeed->InterpTargetIsCorrectType(kF.m_spSystem));
    spSpeed->SetInterpolator(new NiFloatInterpolator(9.0f));
    spSpeed->Update(1.0f);
    // Still the 3.5 that the strength controller wrote, so the update with 9 changed nothing here.
    EXPECT_EQ(pkGravity->GetStrength(), 3.5f);

    // Pose and blend interpolators of the bool and float bases.
    NiInterpolatorPtr spPose = spCtlr->CreatePoseInterpolator(0);
    f32x fPose = 0.0f;
    // The pose interpolator holds the value the modifier has at the moment of creation, 3.5 from
    // the update above, and not a default. fPose starts at 0 so that the 3.5 must come from this
    // call.
    ASSERT_TRUE(spPose->Update(0.0f, kF.m_spSystem, fPose));
    EXPECT_EQ(fPose, 3.5f);
    NiBlendInterpolatorPtr spBlend = spCtlr->CreateBlendInterpolator(0, true, false, 0.1f, 3);
    EXPECT_TRUE(NiIsKindOf<NiBlendFloatInterpolator>(spBlend));
    EXPECT_TRUE(spBlend->GetManagerControlled());
    // The type check goes by the kind of value: the float pose fits a float controller's slot, a
    // bool interpolator does not. The temporary is wrapped in a smart pointer so that it is
    // released at the end of the statement.
    EXPECT_TRUE(spCtlr->InterpolatorIsCorrectType(spPose, 0));
    EXPECT_FALSE(spCtlr->InterpolatorIsCorrectType(NiInterpolatorPtr(new NiBoolInterpolator(true)), 0));
}

TEST_F(PSysTest, FloatControllersWriteThroughTheModifiersSetters)
{
    ForceFixture kF;
    NiPSysAirFieldModifier *pkAir = new NiPSysAirFieldModifier;
    pkAir->SetName("air");
    kF.m_spSystem->AddModifier(pkAir);
    // One row is a controller, the value its interpolator gives, the getter to read afterwards and
    // the result expected there. The getters capture the modifier's plain pointer, which the
    // system keeps alive for the whole test.
    struct Case
    {
        NiPSysModifierFloatCtlr *m_pkCtlr;
        f32x m_fValue;
        std::function<f32x()> m_fnRead;
        f32x m_fExpected;
    };
    // Several results differ from the value fed in, which shows that the setter was used and not
    // the bare field. Spread is clamped to [0, 1], so 1.7 gives 1 and -0.2 gives 0; air friction
    // of 2 is cut to 1; a distance of 3 is read back squared as 9. Magnitude passes through
    // unclamped, so -4 stays -4.
    const std::vector<Case> kCases = {
        {new NiPSysAirFieldSpreadCtlr, 1.7f, [pkAir] { return pkAir->GetSpread(); }, 1.0f},
        {new NiPSysAirFieldSpreadCtlr, -0.2f, [pkAir] { return pkAir->GetSpread(); }, 0.0f},
        {new NiPSysAirFieldAirFrictionCtlr, 2.0f, [pkAir] { return pkAir->GetAirFriction(); }, 1.0f},
        {new NiPSysAirFieldInheritVelocityCtlr, 0.25f, [pkAir] { return pkAir->GetInheritVelocity(); }, 0.25f},
        {new NiPSysFieldMaxDistanceCtlr, 3.0f, [pkAir] { return pkAir->GetMaxDistanceSqr(); }, 9.0f},
        {new NiPSysFieldMagnitudeCtlr, -4.0f, [pkAir] { return pkAir->GetMagnitude(); }, -4.0f},
        {new NiPSysFieldAttenuationCtlr, 7.0f, [pkAir] { return pkAir->GetAttenuation(); }, 7.0f},
    };
    for (const Case &rkCase : kCases)
    {
        // The table holds plain pointers, so this reference keeps the controller alive once
        // SetTarget(nullptr) has taken it off the system. It is released at the end of the pass.
        NiTimeControllerPtr spKeep = rkCase.m_pkCtlr;
        rkCase.m_pkCtlr->SetModifierName("air");
        rkCase.m_pkCtlr->SetInterpolator(new NiFloatInterpolator(rkCase.m_fValue));
        rkCase.m_pkCtlr->SetTarget(kF.m_spSystem);
        rkCase.m_pkCtlr->Update(1.0f);
        EXPECT_EQ(rkCase.m_fnRead(), rkCase.m_fExpected) << rkCase.m_pkCtlr->GetClassName();
        // Taken off again so that two controllers of one value, such as the two spread rows, are
        // not on the system at the same time.
        rkCase.m_pkCtlr->SetTarget(nullptr);
    }
    // The same setting read as a plain distance: 3, where the table read its square as 9. The rows
    // after the distance row leave it alone.
    EXPECT_EQ(pkAir->GetMaxDistance(), 3.0f);
}

TEST_F(PSysTest, TheActiveControllerSwitchesOnlyOnChanges)
{
    ForceFixture kF;
    CountingModifier *pkCounted = new CountingModifier;
    kF.m_spSystem->AddModifier(pkCounted);
    NiPointer<NiPSysModifierActiveCtlr> spCtlr = new NiPSysModifierActiveCtlr;
    spCtlr->SetModifierName("counted");
    spCtlr->SetInterpolator(BoolKeyInterpolator({{0.0f, true}, {1.0f, false}, {2.0f, true}}));
    spCtlr->ResetTimeExtrema();
    // Set after ResetTimeExtrema so that this end stands. The updates run to 2.75, past the last
    // key at 2, and must still fall inside the range.
    spCtlr->SetEndKeyTime(10.0f);
    spCtlr->SetTarget(kF.m_spSystem);
    // Twelve updates, from 0 to 2.75. A step of 0.25 is exact in binary, so the sums land on the
    // keys at 1 and 2 without rounding.
    for (f32x fTime = 0.0f; fTime < 3.0f; fTime += 0.25f)
        spCtlr->Update(fTime);
    // The modifier starts active, so the key at 0 changes nothing. The update at 1 switches it
    // off, the one at 2 switches it on again, and the other ten find the state already right: two
    // calls, not twelve.
    EXPECT_EQ(pkCounted->m_uiCalls, 2u);
    EXPECT_TRUE(pkCounted->GetActive());
    // Starts as false so that the true must have been written by the call.
    bool bValue = false;
    EXPECT_TRUE(spCtlr->GetTargetBoolValue(bValue));
    EXPECT_TRUE(bValue);
    NiInterpolatorPtr spPose = spCtlr->CreatePoseInterpolator(0);
    EXPECT_TRUE(NiIsKindOf<NiBoolInterpolator>(spPose));
}

TEST_F(PSysTest, ModifierControllersRoundTripAndLoadOldKeyData)
{
    NiParticleSystemPtr spSystem = NewSystem(4);
    spSystem->SetName("system");
    NiPSysAirFieldModifier *pkAir = new NiPSysAirFieldModifier;
    pkAir->SetName("air");
    NiPSysGravityModifier *pkGravity = new NiPSysGravityModifier;
    pkGravity->SetName("gravity");
    NiPSysBoxEmitter *pkBox = new NiPSysBoxEmitter;
    pkBox->SetName("box");
    spSystem->AddModifier(pkAir);
    spSystem->AddModifier(pkGravity);
    spSystem->AddModifier(pkBox);
    // Each controller is paired with a modifier of the class it drives. The pointers are plain;
    // SetTarget in the loop below puts the controllers on the system's list, which then keeps
    // them.
    std::vector<std::pair<NiPSysModifierCtlr *, const char *>> kCtlrs = {
        {new NiPSysModifierActiveCtlr, "gravity"},       {new NiPSysGravityStrengthCtlr, "gravity"},
        {new NiPSysEmitterSpeedCtlr, "box"},             {new NiPSysEmitterDeclinationCtlr, "box"},
        {new NiPSysEmitterPlanarAngleCtlr, "box"},       {new NiPSysEmitterInitialRadiusCtlr, "box"},
        {new NiPSysEmitterLifeSpanCtlr, "box"},          {new NiPSysFieldMagnitudeCtlr, "air"},
        {new NiPSysFieldAttenuationCtlr, "air"},         {new NiPSysFieldMaxDistanceCtlr, "air"},
        {new NiPSysAirFieldAirFrictionCtlr, "air"},      {new NiPSysAirFieldInheritVelocityCtlr, "air"},
        {new NiPSysAirFieldSpreadCtlr, "air"},           {new NiPSysEmitterCtlr, "box"},
    };
    for (auto &rkPair : kCtlrs)
    {
        rkPair.first->SetModifierName(rkPair.second);
        // The keys must fit the controller's kind of value: bool keys for the active controller,
        // float keys for the rest. The emitter controller goes through the float branch for its
        // birth rate.
        if (NiIsKindOf<NiPSysModifierActiveCtlr>(rkPair.first))
            rkPair.first->SetInterpolator(BoolKeyInterpolator({{0.0f, true}, {1.0f, false}}));
        else
            rkPair.first->SetInterpolator(FloatKeyInterpolator(NK::LINKEY, {{0.0f, 1.0f}, {1.0f, 2.0f}}));
        // The emitter controller has a second slot, for its on and off keys, which the branch
        // above did not fill.
        if (NiPSysEmitterCtlr *pkEmitterCtlr = NiDynamicCast<NiPSysEmitterCtlr>(rkPair.first))
            pkEmitterCtlr->SetInterpolator(BoolKeyInterpolator({{0.0f, true}}), NiPSysEmitterCtlr::EMITTERACTIVE_INDEX);
        // Last in the pass, since the lookup needs the name that was set at its start.
        rkPair.first->SetTarget(spSystem);
    }
    NiObjectPtr spLoaded = RoundTrip(spSystem, "psys_modifier_controllers.nif");
    NiParticleSystem *pkLoaded = NiDynamicCast<NiParticleSystem>(spLoaded);
    ASSERT_NE(pkLoaded, nullptr);
    ui32x uiCount = 0;
    for (NiTimeController *pk = pkLoaded->GetControllerHead(); pk; pk = pk->GetNext())
    {
        NiPSysModifierCtlr *pkCtlr = NiDynamicCast<NiPSysModifierCtlr>(pk);
        ASSERT_NE(pkCtlr, nullptr);
        // Compared with the loaded system's own map, so a link left pointing at the saved system's
        // modifier would show.
        EXPECT_EQ(pkCtlr->GetModifier(), pkLoaded->GetModifierByName(pkCtlr->GetModifierName()));
        // Needed beside the line above, which would also hold if both sides were null.
        EXPECT_NE(pkCtlr->GetModifier(), nullptr);
        uiCount++;
    }
    // The loop above passes on an empty list too, so the count proves that all the controllers
    // came back.
    EXPECT_EQ(uiCount, kCtlrs.size());

    // A clone drives the clone's modifiers.
    NiParticleSystemPtr spClone = ExactClone<NiParticleSystem>(spSystem);
    EXPECT_TRUE(spClone->IsEqual(spSystem));
    for (NiTimeController *pk = spClone->GetControllerHead(); pk; pk = pk->GetNext())
    {
        // The plain cast relies on the system having no controllers but the modifier controllers
        // attached above. A controller of another class added to this test would break it.
        NiPSysModifierCtlr *pkCtlr = static_cast<NiPSysModifierCtlr *>(pk);
        EXPECT_EQ(pkCtlr->GetModifier(), spClone->GetModifierByName(pkCtlr->GetModifierName()));
    }

    // Before 10.1.0.104 the float controllers link their key data after the name.
    AnimNif kOld(NiStream::MakeVersion(10, 1, 0, 0));
    // The order of the names fixes the link numbers: the controller is object 0 and its key data
    // object 1.
    kOld.Objects({"NiPSysEmitterSpeedCtlr", "NiFloatData"});
    // After the common controller fields come the modifier name and the link to object 1. There is
    // no interpolator in this form.
    kOld.ObjectStart().Controller(0x0008, 0.0f, 1.0f).Str("box").U32(1);
    // Two linear keys: the count, the key kind, then pairs of time and value, here 5 at 0 s and 7
    // at 1 s.
    kOld.ObjectStart().U32(2).U32(NK::LINKEY).F32(0.0f).F32(5.0f).F32(1.0f).F32(7.0f);
    kOld.Roots({0});
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kOld.Bytes())) << kStream.GetLastErrorMessage();
    NiPSysEmitterSpeedCtlr *pkOld = NiDynamicCast<NiPSysEmitterSpeedCtlr>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkOld, nullptr);
    EXPECT_STREQ(pkOld->GetModifierName(), "box");
    f32x fValue = 0.0f;
    // The file holds no interpolator object, so the one found here was made from the key data
    // during the load. At 0.5, halfway between the keys, it gives 5 + 0.5 * (7 - 5) = 6.
    ASSERT_NE(pkOld->GetInterpolator(), nullptr);
    EXPECT_TRUE(pkOld->GetInterpolator()->Update(0.5f, nullptr, fValue));
    EXPECT_FLOAT_EQ(fValue, 6.0f);
    DumpSeed("psys_old_speed_ctlr.nif", kOld.Bytes());
}

TEST_F(PSysTest, EmitterControllerDropsTheFractionOfEachCall)
{
    struct Case
    {
        f32x m_fStep;
        std::vector<f32x> m_kAgesPerUpdate;
    };
    // At 10 per second a step of 0.25 makes 2.5 particles. Two are emitted, born 0.1 and 0.2 into
    // the step, so their ages at its end are 0.15 and 0.05. A step of 0.05 makes half a particle,
    // so none.
    const Case akCases[] = {{0.25f, {0.15f, 0.05f}}, {0.05f, {}}};
    for (const Case &rkCase : akCases)
    {
        EmitterFixture kF(new NiFloatInterpolator(10.0f), new NiBoolInterpolator(true));
        kF.At(0.0f);
        EXPECT_TRUE(kF.m_pkEmitter->m_kCalls.empty()); // the first update only records
        // Four updates in a row show that the fraction is not carried over: with a carry, the
        // second step of 0.25 would emit three particles and the second step of 0.05 one.
        for (ui32x ui = 1; ui <= 4; ui++)
        {
            kF.m_pkEmitter->m_kCalls.clear();
            kF.At(f32x(ui) * rkCase.m_fStep);
            // One call is made per update even when it has no particles to emit, as in the 0.05
            // case.
            ASSERT_EQ(kF.m_pkEmitter->m_kCalls.size(), 1u);
            ExpectAges(kF.m_pkEmitter->Ages(), rkCase.m_kAgesPerUpdate);
            EXPECT_FLOAT_EQ(kF.m_pkEmitter->m_kCalls[0].m_fTime, f32x(ui) * rkCase.m_fStep);
        }
    }
    // After Stop the first update emits nothing.
    EmitterFixture kF(new NiFloatInterpolator(10.0f), new NiBoolInterpolator(true));
    kF.At(0.0f);
    kF.At(0.25f);
    kF.m_spCtlr->Stop();
    // The update at 0.25 did emit, so its call is removed before the check on what follows Stop.
    kF.m_pkEmitter->m_kCalls.clear();
    kF.At(0.5f);
    EXPECT_TRUE(kF.m_pkEmitter->m_kCalls.empty());
    // Off: nothing, and the recorded time stands still.
    kF.m_spCtlr->SetInterpolator(new NiBoolInterpolator(false), NiPSysEmitterCtlr::EMITTERACTIVE_INDEX);
    kF.At(0.75f);
    EXPECT_TRUE(kF.m_pkEmitter->m_kCalls.empty());
    EXPECT_EQ(kF.m_spCtlr->GetLastScaledTime(), NiPSysEmitterCtlr::INVALID);
}

TEST_F(PSysTest, EmitterControllerFollowsTheActiveKeysRuns)
{
    struct Case
    {
        std::vector<std::pair<f32x, bool>> m_kKeys;
        f32x m_fRate, m_fFrom, m_fTo;
        std::vector<f32x> m_kAges;
    };
    // Births are counted from the start of a run, not of the window. At 4 per second a run from 0
    // has births at 0.25, 0.5, 0.75 and 1. The window from 0.5 to 0.9 leaves out its own start, so
    // 0.75 alone remains, aged 0.9 - 0.75 = 0.15. In the two-run case, births at 1.25 and 1.5 are
    // aged at the run's end, 1.5, giving 0.25 and 0; births at 2.25 and 2.5 are aged at 2.6,
    // giving 0.35 and 0.1.
    const Case akCases[] = {
        // Particle 3 (born 0.75), aged 0.15 at 0.9.
        {{{0.0f, true}, {1.0f, false}}, 4.0f, 0.5f, 0.9f, {0.15f}},
        // The run ends at 1: particles born up to 1, aged at 1.
        {{{0.0f, true}, {1.0f, false}}, 4.0f, 0.9f, 1.3f, {0.0f}},
        // A run that starts within the window.
        {{{0.0f, false}, {1.0f, true}, {2.0f, false}}, 4.0f, 0.5f, 1.6f, {0.35f, 0.1f}},
        // Two runs inside one window.
        {{{0.0f, false}, {1.0f, true}, {1.5f, false}, {2.0f, true}, {2.6f, false}}, 4.0f, 0.5f, 3.0f, {0.25f, 0.0f, 0.35f, 0.1f}},
        // Still on at a last key before the emission time: the run lasts until then, and ends.
        {{{0.0f, false}, {0.5f, true}}, 10.0f, 0.4f, 1.0f, {0.4f, 0.3f, 0.2f, 0.1f, 0.0f}},
    };
    for (const Case &rkCase : akCases)
    {
        EmitterFixture kF(new NiFloatInterpolator(rkCase.m_fRate), BoolKeyInterpolator(rkCase.m_kKeys));
        // The first update sets where the window starts and emits nothing, whether the keys are on
        // or off at that time.
        kF.At(rkCase.m_fFrom);
        EXPECT_TRUE(kF.m_pkEmitter->m_kCalls.empty());
        kF.At(rkCase.m_fTo);
        // The runs follow each other in one list, oldest particle first within a run. For the last
        // case, births at 0.6, 0.7, 0.8, 0.9 and 1.0 have ages from 0.4 down to 0 at time 1.
        ExpectAges(kF.m_pkEmitter->Ages(), rkCase.m_kAges);
    }
    NiPSysEmitterCtlrPtr spCtlr = new NiPSysEmitterCtlr;
    // The lookup ignores case but needs the whole name: "Birth" finds nothing and gives 0xFFFF. In
    // the other direction, an index past the last slot gives null.
    EXPECT_EQ(spCtlr->GetInterpolatorIndex("birthrate"), 0);
    EXPECT_EQ(spCtlr->GetInterpolatorIndex("EMITTERACTIVE"), 1);
    EXPECT_EQ(spCtlr->GetInterpolatorIndex("Birth"), 0xFFFF);
    EXPECT_STREQ(spCtlr->GetInterpolatorID(1), "EmitterActive");
    EXPECT_EQ(spCtlr->GetInterpolatorID(2), nullptr);
    // This controller has no target, and still each slot gives a pose interpolator of its own
    // kind: float for the rate, bool for the active state.
    NiInterpolatorPtr spRate = spCtlr->CreatePoseInterpolator(0);
    NiInterpolatorPtr spActive = spCtlr->CreatePoseInterpolator(1);
    EXPECT_TRUE(spCtlr->InterpolatorIsCorrectType(spRate, 0));
    EXPECT_TRUE(spCtlr->InterpolatorIsCorrectType(spActive, 1));
    EXPECT_FALSE(spCtlr->InterpolatorIsCorrectType(spActive, 0));
    EXPECT_EQ(spCtlr->CreatePoseInterpolator(2), nullptr);
}

TEST_F(PSysTest, OldEmitterControllersTakeTheirKeysFromTheData)
{
    AnimNif kOld(NiStream::MakeVersion(10, 1, 0, 0));
    kOld.Objects({"NiPSysEmitterCtlr", "NiPSysEmitterCtlrData"});
    // The name is followed by a link to object 1, which holds the keys of both slots together.
    kOld.ObjectStart().Controller(0x0008, 0.0f, 2.0f).Str("box").U32(1);
    // Two linear birth-rate keys; two step active keys without a kind field.
    kOld.ObjectStart().U32(2).U32(NK::LINKEY).F32(0.0f).F32(4.0f).F32(2.0f).F32(8.0f);
    // The active keys follow the rate keys directly: a count, then a float time and one byte per
    // key, on at 0 and off at 1.
    kOld.U32(2).F32(0.0f).U8(1).F32(1.0f).U8(0);
    kOld.Roots({0});
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kOld.Bytes())) << kStream.GetLastErrorMessage();
    NiPSysEmitterCtlr *pkCtlr = NiDynamicCast<NiPSysEmitterCtlr>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkCtlr, nullptr);
    // One data object has to become two interpolators, one for each slot.
    NiFloatInterpolator *pkRate = NiDynamicCast<NiFloatInterpolator>(pkCtlr->GetInterpolator(0));
    NiBoolInterpolator *pkActive = NiDynamicCast<NiBoolInterpolator>(pkCtlr->GetInterpolator(1));
    ASSERT_NE(pkRate, nullptr);
    ASSERT_NE(pkActive, nullptr);
    EXPECT_EQ(pkRate->GetKeyCount(0), 2u);
    EXPECT_EQ(pkActive->GetKeyCount(0), 2u);
    // Time 1 is halfway between the rate keys, 4 at 0 s and 8 at 2 s, so the rate is 6.
    f32x fRate = 0.0f;
    EXPECT_TRUE(pkRate->Update(1.0f, nullptr, fRate));
    EXPECT_FLOAT_EQ(fRate, 6.0f);
    // Starts as true so that the false must come from the step key at 1 s, which still holds at
    // 1.5.
    bool bActive = true;
    EXPECT_TRUE(pkActive->Update(1.5f, nullptr, bActive));
    EXPECT_FALSE(bActive);
    DumpSeed("psys_old_emitter_ctlr.nif", kOld.Bytes());

    // Saved, it has the newer form and the data is gone.
    NiObjectPtr spLoaded = RoundTrip(pkCtlr);
    ASSERT_NE(spLoaded, nullptr);

    // Key counts beyond the bytes left fail the load.
    AnimNif kCut(NiStream::MakeVersion(10, 1, 0, 0));
    kCut.Objects({"NiPSysEmitterCtlr", "NiPSysEmitterCtlrData"});
    kCut.ObjectStart().Controller(0x0008, 0.0f, 2.0f).Str("box").U32(1);
    // No birth-rate keys, so the active count comes next. It claims 0x40000000 keys of 5 bytes
    // each, 5 GiB, while a single key follows.
    kCut.ObjectStart().U32(0).U32(0x40000000).F32(0.0f).U8(1);
    kCut.Roots({0});
    NiStream kCutStream;
    EXPECT_FALSE(Load(kCutStream, kCut.Bytes()));

    // The data alone: 0 active keys write only the count after the birth-rate block.
    NiPointer<NiPSysEmitterCtlrData> spData = new NiPSysEmitterCtlrData;
    // With one rate key and no active keys, the load must not look for active keys after their
    // count of 0.
    spData->SetBirthRateKeys(FloatKeys(NK::LINKEY, {{0.0f, 1.0f}}), 1, NK::LINKEY);
    NiObjectPtr spDataLoaded = RoundTrip(spData, "psys_emitter_ctlr_data.nif");
    NiPSysEmitterCtlrData *pkDataLoaded = NiDynamicCast<NiPSysEmitterCtlrData>(spDataLoaded);
    ASSERT_NE(pkDataLoaded, nullptr);
    EXPECT_EQ(pkDataLoaded->GetNumBirthRateKeys(), 1u);
}

TEST_F(PSysTest, ASequencePlaysTheEmitterAndResynchronisesOnItsChange)
{
    NiNodePtr spRoot = new NiNode;
    spRoot->SetName("root");
    // A plain pointer is enough because AttachChild makes the scene hold the system. Its name,
    // "falling", is what the sequences use to find it.
    NiParticleSystem *pkSystem = NewSystem(8);
    pkSystem->SetName("falling");
    spRoot->AttachChild(pkSystem);
    RecordingEmitter *pkEmitter = new RecordingEmitter;
    pkSystem->AddModifier(pkEmitter);
    // This controller gets no interpolators here; the manager puts blend interpolators into both
    // slots when the sequences are added.
    NiPSysEmitterCtlr *pkCtlr = new NiPSysEmitterCtlr;
    pkCtlr->SetModifierName("rec");
    pkCtlr->SetTarget(pkSystem);
    // The frames below update just the scene root, so this controller is there to run the particle
    // system, which EmitterFixture::At does by hand.
    NiPSysUpdateCtlr *pkUpdate = new NiPSysUpdateCtlr;
    pkUpdate->SetTarget(pkSystem);

    // Two sequences of 4 s: "a" on for its first second at 30 per second, "b" on from 1 s to
    // 3 s at 60 per second.
    auto fnSequence = [](const char *_pcName, f32x _fRate, std::vector<std::pair<f32x, bool>> _kActive) {
        // A carrier for the two interpolators and the modifier name, which AddFromController turns
        // into sequence entries. It never gets a target and is released when the lambda returns.
        NiPointer<NiPSysEmitterCtlr> spTool = new NiPSysEmitterCtlr;
        spTool->SetModifierName("rec");
        // Both keys have the same value, so the rate is constant over the 4 s.
        spTool->SetInterpolator(FloatKeyInterpolator(NK::LINKEY, {{0.0f, _fRate}, {4.0f, _fRate}}), NiPSysEmitterCtlr::BIRTHRATE_INDEX);
        spTool->SetInterpolator(BoolKeyInterpolator(_kActive), NiPSysEmitterCtlr::EMITTERACTIVE_INDEX);
        NiControllerSequence *pkSequence = new NiControllerSequence(_pcName, 2);
        // The frames run on past the sequence's end: frame 200 is 139 frames, about 4.6 s, after
        // "b" starts. With CLAMP it stays at its end instead of starting again.
        pkSequence->SetCycleType(NiTimeController::CLAMP);
        pkSequence->SetKeyRange(0.0f, 4.0f);
        EXPECT_TRUE(pkSequence->AddFromController("falling", spTool));
        return pkSequence;
    };
    NiControllerSequence *pkA = fnSequence("a", 30.0f, {{0.0f, true}, {1.0f, false}});
    NiControllerSequence *pkB = fnSequence("b", 60.0f, {{0.0f, false}, {1.0f, true}, {3.0f, false}});
    NiControllerManagerPtr spManager = new NiControllerManager(spRoot, false);
    ASSERT_TRUE(spManager->AddSequence(pkA));
    ASSERT_TRUE(spManager->AddSequence(pkB));
    EXPECT_TRUE(pkCtlr->GetManagerControlled());
    EXPECT_TRUE(NiIsKindOf<NiBlendFloatInterpolator>(pkCtlr->GetInterpolator(0)));
    EXPECT_TRUE(NiIsKindOf<NiBlendBoolInterpolator>(pkCtlr->GetInterpolator(1)));

    ASSERT_TRUE(pkA->Activate(0, true, 1.0f, 0.0f, nullptr));
    // Updates the scene for the frames from first to last, both included, at 30 per second, and
    // returns how many particles were asked for meanwhile. It takes the difference of two totals,
    // so earlier recordings need not be cleared.
    auto fnFrames = [&](ui32x _uiFirst, ui32x _uiLast) {
        size_t uiBefore = pkEmitter->Ages().size();
        for (ui32x ui = _uiFirst; ui <= _uiLast; ui++)
            spRoot->Update(f32x(ui) / 30.0f);
        return pkEmitter->Ages().size() - uiBefore;
    };
    // "a": one particle per frame while on (the first frame only records).
    size_t uiFirstSecond = fnFrames(0, 30);
    // Frames 0 to 30 give 30 windows after the one that records, each 1/30 s long and so worth one
    // particle at 30 per second. Rounding can push a window just under a whole particle, and the
    // lost fraction is not made up, hence the lower bound of 28.
    EXPECT_GE(uiFirstSecond, 28u);
    EXPECT_LE(uiFirstSecond, 30u);
    EXPECT_EQ(fnFrames(31, 60), 0u);

    // Over to "b", started over: the first frame with "b" winning only re-synchronises.
    pkEmitter->m_kCalls.clear();
    // An ease time of 0 hands over at once, so "b" starts from its beginning at frame 61.
    ASSERT_TRUE(spManager->CrossFade(pkA, pkB, 0.0f, 0, true, 1.0f, nullptr));
    spRoot->Update(61.0f / 30.0f);
    // The calls are checked and not the ages, because a call for no particles would leave the ages
    // empty as well.
    EXPECT_TRUE(pkEmitter->m_kCalls.empty());
    // "b" is off for its first second, then on at 60 per second for two.
    EXPECT_EQ(fnFrames(62, 88), 0u);
    // With "b" starting at frame 61, its run from 1 s to 3 s spans frames 91 to 151, so this range
    // has a small margin on both sides. Two seconds at 60 per second make 120 particles; the
    // bounds allow for dropped fractions and the edges of the run.
    size_t uiOn = fnFrames(89, 152);
    EXPECT_GE(uiOn, 110u);
    EXPECT_LE(uiOn, 121u);
    EXPECT_EQ(fnFrames(153, 200), 0u);
}
