// Interpolator controllers: the update gate, manager-controlled and inactive updates, posed
// and blend interpolators, the extra-data lookup, stream forms old and new.
#include "AnimTest.h"
#include "engine/animation/NiInterpController.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"

namespace
{
// Builds a NiFloatData from (time, value) pairs stored as linear keys. The result comes back as a
// bare pointer, and each caller here passes it straight to a NiFloatInterpolator.
NiFloatData *LinearFloats(const std::vector<std::pair<f32x, f32x>> &_kKeys)
{
    NiFloatData *pkData = new NiFloatData;
    pkData->ReplaceAnim(FloatKeys(NK::LINKEY, _kKeys), ui32x(_kKeys.size()), NK::LINKEY);
    return pkData;
}

// An interpolator that counts its calls, answers AlwaysUpdate as told and yields a value
// only when told.
class CountingInterpolator : public NiFloatInterpolator
{
public:
    CountingInterpolator(f32x _fValue, bool _bAlways) : NiFloatInterpolator(_fValue), m_bAlways(_bAlways) {}
    using NiFloatInterpolator::Update;
    // Counts the call and records its time before deciding whether to yield, so a call that
    // returns false still shows in m_iCalls. On that path _rfValue stays as the caller set it.
    bool Update(f32x _fTime, NiObjectNET *_pkTarget, f32x &_rfValue) override
    {
        m_iCalls++;
        m_fTime = _fTime;
        if (!m_bYields)
            return false;
        return NiFloatInterpolator::Update(_fTime, _pkTarget, _rfValue);
    }
    // A true answer keeps an inactive controller calling Update; AlphaUpdates has a row for it.
    bool AlwaysUpdate() const override { return m_bAlways; }
    bool m_bAlways;
    bool m_bYields = true;
    int m_iCalls = 0;
    // Time handed over by the last call. AlphaUpdates reads it to see that a manager-controlled
    // update passes NI_INVALID_FLOAT and not the scene time.
    f32x m_fTime = 0.0f;
};

// A material on a node, animated by an alpha controller.
struct AlphaScene
{
    NiPointer<NiNode> m_spNode = new NiNode;
    NiPointer<NiMaterialProperty> m_spMaterial = new NiMaterialProperty;
    NiPointer<NiAlphaController> m_spController = new NiAlphaController;
    // The interpolator may be null. Attaching the material to the node and targeting the
    // controller at the material lets m_spNode->Update() reach the controller through the
    // property.
    AlphaScene(NiInterpolator *_pkInterpolator)
    {
        m_spNode->AttachProperty(m_spMaterial);
        m_spController->SetInterpolator(_pkInterpolator);
        m_spController->SetTarget(m_spMaterial);
    }
};

// TEST_F names the suite after the fixture, so the alias gives these tests a group of their own on
// an unchanged AnimTest.
typedef AnimTest InterpControllers;
} // namespace

// The gate's four steps: inactive, same time, same controller time, forced.
TEST_F(InterpControllers, SkipUpdateSteps)
{
    struct Case
    {
        const char *m_pcWhat;
        bool m_bActive;
        bool m_bForce;
        f32x m_fFirst;
        f32x m_fSecond;
        bool m_bSkipSecond;
    };
    // The key range set below is 0 to 1. Times 5 and 6 both clamp to controller time 1, so the
    // second call is skipped although the scene time moved; 0.25 and 0.5 stay distinct, so that
    // one passes.
    const Case akCases[] = {
        {"inactive", false, false, 1.0f, 2.0f, true},
        {"same time", true, false, 1.0f, 1.0f, true},
        {"same time forced", true, true, 1.0f, 1.0f, false},
        {"clamped past the last key", true, false, 5.0f, 6.0f, true},
        {"moving", true, false, 0.25f, 0.5f, false},
    };
    for (const Case &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        NiPointer<NiAlphaController> spController = new NiAlphaController;
        spController->SetBeginKeyTime(0.0f);
        spController->SetEndKeyTime(1.0f);
        // The first call on a fresh controller must pass, and it leaves the times that the second
        // call is compared with. The inactive row makes no first call, so its m_fFirst is not
        // used.
        if (rkCase.m_bActive)
        {
            EXPECT_FALSE(spController->SkipUpdate(rkCase.m_fFirst));
        }
        spController->SetActive(rkCase.m_bActive);
        // Set only after the first call: a call that passes clears the flag, so setting it earlier
        // would use it up before the call under test.
        spController->SetForceUpdate(rkCase.m_bForce);
        EXPECT_EQ(spController->SkipUpdate(rkCase.m_fSecond), rkCase.m_bSkipSecond);
        // A pass clears the force flag.
        if (!rkCase.m_bSkipSecond)
        {
            EXPECT_FALSE(spController->GetForceUpdate());
        }
    }
}

// Updates the node three times at one scene time, then compares the number of interpolator calls,
// the material's alpha and its revision with the row.
TEST_F(InterpControllers, AlphaUpdates)
{
    struct Case
    {
        const char *m_pcWhat;
        bool m_bManager;
        bool m_bActive;
        bool m_bAlways;
        bool m_bYields;
        int m_iCallsAfterThree; // three updates at one time
        bool m_bWritten;
    };
    // In the plain row the first update passes the gate and the two repeats at time 2 are skipped,
    // giving one call. Manager control and AlwaysUpdate both get past the gate, so those rows
    // count three.
    const Case akCases[] = {
        {"manager controlled writes on every call", true, true, false, true, 3, true},
        {"plain: once per time", false, true, false, true, 1, true},
        {"inactive: nothing", false, false, false, true, 0, false},
        {"inactive but AlwaysUpdate", false, false, true, true, 3, true},
        {"no value leaves the material", false, true, false, false, 1, false},
    };
    for (const Case &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        // The raw pointer is kept for reading the counters; the controller in kScene keeps the
        // object alive until the end of the loop body.
        CountingInterpolator *pkInterp = new CountingInterpolator(0.25f, rkCase.m_bAlways);
        pkInterp->m_bYields = rkCase.m_bYields;
        AlphaScene kScene(pkInterp);
        // Differs from the interpolator's 0.25, so a write can be told from no write.
        kScene.m_spMaterial->SetAlpha(1.0f);
        kScene.m_spController->SetManagerControlled(rkCase.m_bManager);
        kScene.m_spController->SetActive(rkCase.m_bActive);
        // Read after SetAlpha, so that the test's own write is not counted.
        ui32x uiRevision = kScene.m_spMaterial->GetRevisionID();
        for (int i = 0; i < 3; i++)
            kScene.m_spNode->Update(2.0f);
        EXPECT_EQ(pkInterp->m_iCalls, rkCase.m_iCallsAfterThree);
        EXPECT_EQ(kScene.m_spMaterial->GetAlpha(), rkCase.m_bWritten ? 0.25f : 1.0f);
        // The revision rises once per write, even when the value repeats: three calls that each
        // write 0.25 add 3, not 1.
        EXPECT_EQ(kScene.m_spMaterial->GetRevisionID() - uiRevision, rkCase.m_bWritten ? ui32x(pkInterp->m_iCalls) : 0u);
        if (rkCase.m_bManager)
        {
            EXPECT_EQ(pkInterp->m_fTime, NI_INVALID_FLOAT);
        }
    }
}

TEST_F(InterpControllers, KeyedAlphaThroughTheScene)
{
    NiPointer<NiFloatInterpolator> spInterp = new NiFloatInterpolator(LinearFloats({{0.0f, 0.0f}, {2.0f, 1.0f}}));
    AlphaScene kScene(spInterp);
    // Takes the begin and end times from the interpolator's keys, here 0 and 2.
    kScene.m_spController->ResetTimeExtrema();
    EXPECT_EQ(kScene.m_spController->GetBeginKeyTime(), 0.0f);
    EXPECT_EQ(kScene.m_spController->GetEndKeyTime(), 2.0f);
    // The first element fixes the pair type for the rest of the list. The ramp climbs 1 over 2
    // units of time, so 1.5 gives 0.75, and 9 lies past the last key and holds its value of 1.
    for (auto [fTime, fAlpha] : {std::pair{0.0f, 0.0f}, {1.0f, 0.5f}, {1.5f, 0.75f}, {9.0f, 1.0f}})
    {
        kScene.m_spNode->Update(fTime);
        EXPECT_FLOAT_EQ(kScene.m_spMaterial->GetAlpha(), fAlpha) << fTime;
    }
}

TEST_F(InterpControllers, PoseAndBlendInterpolators)
{
    AlphaScene kScene(nullptr);
    kScene.m_spMaterial->SetAlpha(0.4f);
    // The pose is taken from the target: the material's alpha is 0.4 at this moment, so the new
    // interpolator holds 0.4.
    NiPointer<NiInterpolator> spPose = kScene.m_spController->CreatePoseInterpolator(0);
    ASSERT_TRUE(NiIsKindOf<NiFloatInterpolator>(spPose));
    // The inner cast gets the raw pointer out of the smart pointer; only that can be cast down
    // with static_cast.
    EXPECT_EQ(static_cast<NiFloatInterpolator *>((NiInterpolator *)spPose)->GetPoseValue(), 0.4f);
    EXPECT_TRUE(kScene.m_spController->InterpolatorIsCorrectType(spPose, 0));

    // Sync drops keys and poses at the target's value; another class is left alone.
    NiPointer<NiFloatInterpolator> spKeyed = new NiFloatInterpolator(LinearFloats({{0.0f, 0.0f}, {1.0f, 1.0f}}));
    // Moved away from 0.4, so that the synchronized pose must come from the material's present
    // value.
    kScene.m_spMaterial->SetAlpha(0.7f);
    kScene.m_spController->SynchronizePoseInterpolator(spKeyed, 0);
    EXPECT_EQ(spKeyed->GetData(), nullptr);
    EXPECT_EQ(spKeyed->GetPoseValue(), 0.7f);
    NiPointer<NiBoolInterpolator> spBool = new NiBoolInterpolator(true);
    // The controller works with float interpolators, so a bool one passes through unchanged and
    // keeps its pose of true.
    kScene.m_spController->SynchronizePoseInterpolator(spBool, 0);
    EXPECT_EQ(spBool->GetPoseValue(), 1);
    EXPECT_FALSE(kScene.m_spController->InterpolatorIsCorrectType(spBool, 0));

    // The manager flag, the threshold of 0.25 and the array size of 3 are read back below.
    NiPointer<NiBlendInterpolator> spBlend = kScene.m_spController->CreateBlendInterpolator(0, true, true, 0.25f, 3);
    ASSERT_TRUE(NiIsKindOf<NiBlendFloatInterpolator>(spBlend));
    EXPECT_TRUE(spBlend->GetManagerControlled());
    EXPECT_EQ(spBlend->GetWeightThreshold(), 0.25f);
    EXPECT_EQ(spBlend->GetArraySize(), 3);

    // There is a single interpolator, so even an unknown name maps to index 0, and neither it nor
    // the controller needs an ID.
    EXPECT_EQ(kScene.m_spController->GetInterpolatorCount(), 1);
    EXPECT_EQ(kScene.m_spController->GetInterpolatorIndex("anything"), 0);
    EXPECT_EQ(kScene.m_spController->GetInterpolatorID(0), nullptr);
    EXPECT_EQ(kScene.m_spController->GetCtlrID(), nullptr);
    EXPECT_TRUE(kScene.m_spController->AcceptsTarget(kScene.m_spMaterial));
    // The node is refused even though it carries the material: the target has to be the property
    // itself.
    EXPECT_FALSE(kScene.m_spController->AcceptsTarget(kScene.m_spNode));
}

TEST_F(InterpControllers, CloneCopiesTheInterpolator)
{
    // Alone: a clone of a controller without its target has none either.
    NiPointer<NiAlphaController> spController = new NiAlphaController;
    spController->SetInterpolator(new NiFloatInterpolator(0.5f));
    spController->SetManagerControlled(true);
    NiPointer<NiObject> spClone = spController->Clone();
    ASSERT_TRUE(NiIsKindOf<NiAlphaController>(spClone));
    NiAlphaController *pkClone = static_cast<NiAlphaController *>((NiObject *)spClone);
    // The clone owns a separate interpolator, so the pointers differ, while IsEqual still holds
    // because it compares contents.
    EXPECT_NE(pkClone->GetInterpolator(), spController->GetInterpolator());
    EXPECT_TRUE(pkClone->IsEqual(spController));
    EXPECT_TRUE(pkClone->GetManagerControlled());
}

// Covers both manager states, each with a keyed interpolator and with none, so a null interpolator
// link is written and read back too.
TEST_F(InterpControllers, AlphaRoundTrip)
{
    for (bool bManager : {false, true})
    {
        NiPointer<NiAlphaController> spController = new NiAlphaController;
        spController->SetManagerControlled(bManager);
        spController->SetInterpolator(new NiFloatInterpolator(LinearFloats({{0.0f, 0.2f}, {1.0f, 0.8f}})));
        RoundTrip(spController, bManager ? "anim_alpha_controller_managed.nif" : "anim_alpha_controller.nif");
        NiPointer<NiAlphaController> spEmpty = new NiAlphaController;
        RoundTrip(spEmpty);
    }
}

// Files of 10.1.0.104 to 10.1.0.108 carry the flag as a byte; later files only in the flags.
TEST_F(InterpControllers, ManagerByteByVersion)
{
    struct Case
    {
        ui32x m_uiVersion;
        bool m_bByte;
        ui8x m_ucByte;
        ui16x m_usFlags;
        bool m_bManaged;
    };
    // The flag words 0x0008 and 0x0028 differ in bit 0x0020, which carries the manager state in
    // the later files. The two byte rows set that bit against the byte: byte 1 with the bit clear
    // loads as managed, byte 0 with the bit set does not. Reading the wrong source would fail
    // both.
    const Case akCases[] = {
        {NiStream::MakeVersion(10, 1, 0, 106), true, 1, 0x0008, true},
        {NiStream::MakeVersion(10, 1, 0, 106), true, 0, 0x0028, false},
        {NiStream::MakeVersion(10, 1, 0, 110), false, 0, 0x0028, true},
        {NiStream::MakeVersion(10, 1, 0, 110), false, 0, 0x0008, false},
    };
    for (const Case &rkCase : akCases)
    {
        AnimNif kNif(rkCase.m_uiVersion);
        kNif.OneObject("NiAlphaController");
        // Time controller: next, flags, frequency, phase, low, high, target.
        kNif.U32(0xFFFFFFFF).U16(rkCase.m_usFlags).F32(1.0f).F32(0.0f).F32(0.0f).F32(1.0f).U32(0xFFFFFFFF);
        // The byte sits between the target link and the interpolator link. Writing it for a
        // version that does not expect it would shift the link that follows.
        if (rkCase.m_bByte)
            kNif.U8(rkCase.m_ucByte);
        kNif.U32(0xFFFFFFFF); // no interpolator
        kNif.Root();
        NiStream kStream;
        ASSERT_TRUE(Load(kStream, kNif.Bytes())) << kStream.GetLastErrorMessage();
        NiAlphaController *pkController = NiDynamicCast<NiAlphaController>(kStream.GetRootObjectAt(0));
        ASSERT_NE(pkController, nullptr);
        EXPECT_EQ(pkController->GetManagerControlled(), rkCase.m_bManaged) << std::hex << rkCase.m_uiVersion;
        EXPECT_EQ(pkController->GetInterpolator(), nullptr);
    }
}

// Before interpolators the controller links float data, which becomes a collapsed float
// interpolator; a link of another class fails the load.
TEST_F(InterpControllers, OldKeyDataLink)
{
    const ui32x uiVersion = NiStream::MakeVersion(10, 1, 0, 103);
    for (const char *pcData : {"NiFloatData", "NiPosData"})
    {
        AnimNif kNif(uiVersion);
        kNif.Objects({"NiAlphaController", pcData});
        // The closing 1 is the link to the second object in the file, the key data; the controller
        // itself is object 0.
        kNif.ObjectStart().Controller(0x0008, 0.0f, 1.0f).U32(1);
        // Two linear keys, or one posed position key.
        if (std::strcmp(pcData, "NiFloatData") == 0)
            kNif.ObjectStart().U32(2).U32(NK::LINKEY).F32(0.0f).F32(0.5f).F32(1.0f).F32(1.0f);
        else
            kNif.ObjectStart().U32(1).U32(NK::LINKEY).F32(0.0f).F32(1.0f).F32(2.0f).F32(3.0f);
        // Only the controller is a root; the data is reached through its link.
        kNif.Roots({0});
        NiStream kStream;
        bool bFloat = std::strcmp(pcData, "NiFloatData") == 0;
        // With NiPosData behind the link the load has to return false, and the rest of the loop
        // body is skipped.
        ASSERT_EQ(Load(kStream, kNif.Bytes()), bFloat) << kStream.GetLastErrorMessage();
        if (!bFloat)
            continue;
        AnimDumpSeed("anim_alpha_controller_old.nif", kNif.Bytes());
        NiAlphaController *pkController = NiDynamicCast<NiAlphaController>(kStream.GetRootObjectAt(0));
        ASSERT_NE(pkController, nullptr);
        NiFloatInterpolator *pkInterp = NiDynamicCast<NiFloatInterpolator>(pkController->GetInterpolator());
        ASSERT_NE(pkInterp, nullptr);
        f32x fValue = 0.0f;
        // Time 0.5 lies halfway between the keys 0.5 and 1.0, so 0.75 shows that both keys reached
        // the interpolator.
        EXPECT_TRUE(pkInterp->Update(0.5f, nullptr, fValue));
        EXPECT_FLOAT_EQ(fValue, 0.75f);
    }
}

TEST_F(InterpControllers, ExtraDataLookup)
{
    // A test subclass: the base is abstract.
    class FloatDataController : public NiExtraDataController
    {
    public:
        // The overrides only make the class concrete. The lookup under test lives in the base, so
        // they return fixed answers or do nothing.
        NiInterpolator *CreatePoseInterpolator(ui16x) override { return nullptr; }
        void SynchronizePoseInterpolator(NiInterpolator *, ui16x) override {}
        NiBlendInterpolator *CreateBlendInterpolator(ui16x, bool, bool, f32x, ui8x) override { return nullptr; }
        bool InterpolatorIsCorrectType(NiInterpolator *, ui16x) const override { return true; }
        void Update(f32x) override {}
    };
    NiPointer<NiNode> spNode = new NiNode;
    NiFloatExtraData *pkExtra = new NiFloatExtraData(3.0f);
    pkExtra->SetName("Glow");
    spNode->AddExtraData(pkExtra);
    struct Case
    {
        const char *m_pcName;
        bool m_bFound;
    };
    // The lookup is case-sensitive, so "glow" misses "Glow", and a null name finds nothing.
    for (const Case &rkCase : {Case{"Glow", true}, Case{"glow", false}, Case{"Other", false}, Case{nullptr, false}})
    {
        NiPointer<FloatDataController> spController = new FloatDataController;
        // The name goes in before the target, so it is already known when the controller is
        // attached to the node.
        spController->SetExtraDataName(rkCase.m_pcName);
        spController->SetTarget(spNode);
        EXPECT_EQ(spController->GetExtraData() != nullptr, rkCase.m_bFound) << (rkCase.m_pcName ? rkCase.m_pcName : "null");
        // The node's class alone does not decide the answer: the same node is right or wrong
        // depending on whether it carries extra data of that name.
        EXPECT_EQ(spController->InterpTargetIsCorrectType(spNode), rkCase.m_bFound);
        EXPECT_EQ(spController->GetCtlrID(), spController->GetExtraDataName());
        // The node outlives the controller of each row, so the controller is detached before its
        // pointer goes away and the next row starts with a clean node.
        spController->SetTarget(nullptr);
    }
}
