// Controller sequences and the controller manager: the clock, ease, blends, morphs and
// synchronisation, binding into a skeleton, accumulation, streams, clones and the order of
// bound items.
#include "AnimTest.h"
#include "engine/animation/NiBlendAccumTransformInterpolator.h"
#include "engine/animation/NiControllerManager.h"
#include "engine/animation/NiSequence.h"
#include "engine/animation/NiTransformController.h"
#include "engine/main/NiNode.h"
#include <cmath>
#include <functional>

namespace
{
// Listed from the outermost bone inwards. Skeleton parents each name to the one before it, so an
// index here is also the depth that BoneAt takes.
const char *const BONES[] = {"Bip01", "Bip01 Spine", "Bip01 Head"};

// Builds a linear position key array through the key class's own factory table and returns it raw.
// MakeSequence hands the array straight to ReplacePosAnim along with its key count.
NK *LinearX(const std::vector<std::pair<f32x, NiPoint3>> &_kKeys)
{
    // Keys of different types differ in size, so the array is walked by this stride through
    // GetKeyAt and not by indexing a base class pointer.
    ui8x ucSize = NT::KeySize(NK::POSKEY, NK::LINKEY);
    NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, NK::LINKEY)(ui32x(_kKeys.size()));
    for (ui32x ui = 0; ui < _kKeys.size(); ui++)
    {
        NiPosKey *pkKey = static_cast<NiPosKey *>(NK::GetKeyAt(pkKeys, ui, ucSize));
        pkKey->m_fTime = _kKeys[ui].first;
        pkKey->m_kPos = _kKeys[ui].second;
    }
    return pkKeys;
}

// Copies the pairs in the order given, without sorting, so a caller may list its morph keys after
// its "end" key. The new array goes to the extra data together with its length.
NiTextKeyExtraData *TextKeys(const std::vector<std::pair<f32x, const char *>> &_kKeys)
{
    NiTextKey *pkKeys = new NiTextKey[_kKeys.size()];
    for (ui32x ui = 0; ui < _kKeys.size(); ui++)
    {
        pkKeys[ui].SetTime(_kKeys[ui].first);
        pkKeys[ui].SetText(_kKeys[ui].second);
    }
    return new NiTextKeyExtraData(pkKeys, ui32x(_kKeys.size()));
}

// A scene root with three bones in a single chain: root, "Bip01", "Bip01 Spine", "Bip01 Head". The
// smart pointer holds the root and each parent holds its child, so the raw bone pointers last as
// long as the chain stays attached.
struct Skeleton
{
    NiPointer<NiNode> m_spRoot = new NiNode;
    NiNode *m_apkBones[3];
    Skeleton()
    {
        m_spRoot->SetName("Scene Root");
        NiNode *pkParent = m_spRoot;
        for (ui32x ui = 0; ui < 3; ui++)
        {
            m_apkBones[ui] = new NiNode;
            m_apkBones[ui]->SetName(BONES[ui]);
            pkParent->AttachChild(m_apkBones[ui]);
            // Moving the parent down makes the next bone a child of this one and not its sibling.
            // BoneAt relies on this shape when it follows child 0.
            pkParent = m_apkBones[ui];
        }
    }
    // Looks the bone up by name from the root, so it suits skeletons built here; clones are walked
    // with BoneAt instead.
    NiNode *Bone(const char *_pcName) const
    {
        return NiDynamicCast<NiNode>(m_spRoot->FindByName(_pcName));
    }
};

// The bone at a depth of a skeleton's chain (clones lose their names).
NiAVObject *BoneAt(NiNode *_pkRoot, ui32x _uiDepth)
{
    NiAVObject *pkObject = _pkRoot;
    // The root is not a bone, hence the <= : depth 0 takes one step to "Bip01" and depth 2 takes
    // three steps to "Bip01 Head". An object that is not a node ends the walk with null.
    for (ui32x ui = 0; ui <= _uiDepth && pkObject; ui++)
        pkObject = NiIsKindOf<NiNode>(pkObject) ? static_cast<NiNode *>(pkObject)->GetAt(0) : nullptr;
    return pkObject;
}

// A sequence that moves each listed bone from A to B over [0, length], looping or clamped,
// built from transform controllers on the bones as a tool would.
NiControllerSequence *MakeSequence(Skeleton &_rkSkeleton, const char *_pcName,
                                   const std::vector<std::tuple<const char *, NiPoint3, NiPoint3>> &_kMoves,
                                   f32x _fLength, NiTimeController::CycleType _eCycle,
                                   const std::vector<std::pair<f32x, const char *>> &_kTextKeys = {})
{
    // Returned as a raw pointer, so the caller must take hold of it, either in a
    // NiControllerSequencePtr or by adding it to a manager.
    NiControllerSequence *pkSequence = new NiControllerSequence(_pcName, 2, 2);
    pkSequence->SetCycleType(_eCycle);
    // The range equals the span of the keys below, so the clock wraps or clamps exactly where the
    // movement ends.
    pkSequence->SetKeyRange(0.0f, _fLength);
    if (!_kTextKeys.empty())
        pkSequence->SetTextKeys(TextKeys(_kTextKeys));
    for (const auto &rkMove : _kMoves)
    {
        NiTransformData *pkData = new NiTransformData;
        // Two linear keys, one at each end, make the position at time t equal to A + (B - A) * t /
        // length. A move from x 10 to x 14 over 1 second is at 11 at time 0.25.
        pkData->ReplacePosAnim(LinearX({{0.0f, std::get<1>(rkMove)}, {_fLength, std::get<2>(rkMove)}}), 2, NK::LINKEY);
        NiTransformController *pkCtlr = new NiTransformController;
        pkCtlr->SetInterpolator(new NiTransformInterpolator(pkData));
        // This reference carries the controller through being attached to the bone, read by the
        // sequence and removed again. Without it the removal could free the controller while it is
        // still in use.
        NiPointer<NiTransformController> spKeep = pkCtlr;
        pkCtlr->SetTarget(_rkSkeleton.Bone(std::get<0>(rkMove)));
        // A failed expectation does not stop the helper, so the remaining moves are still added
        // and the calling test goes on.
        EXPECT_TRUE(pkSequence->AddFromController(std::get<0>(rkMove), pkCtlr));
        // The tool's controller leaves the scene once its keys are in the sequence.
        _rkSkeleton.Bone(std::get<0>(rkMove))->RemoveController(pkCtlr);
    }
    return pkSequence;
}

void ExpectX(NiAVObject *_pkBone, f32x _fX)
{
    // The tolerance absorbs float rounding in the interpolation and the weighting; the bone's name
    // tells which of several checks failed.
    EXPECT_NEAR(_pkBone->GetTranslate().x, _fX, 1e-4f) << _pkBone->GetName();
}
} // namespace

// Adds nothing to AnimTest; it gives the tests below their group name.
class Sequences : public AnimTest
{
};

// Runs two sequences with the same keys and no manager, calling Update directly, so that the cycle
// type is the one thing that separates their clocks.
TEST_F(Sequences, ClockLoopsAndClamps)
{
    Skeleton kSkeleton;
    NiControllerSequencePtr spLoop =
        MakeSequence(kSkeleton, "loop", {{"Bip01", NiPoint3(0, 0, 0), NiPoint3(2, 0, 0)}}, 2.0f, NiTimeController::LOOP);
    NiControllerSequencePtr spClamp = MakeSequence(kSkeleton, "clamp", {{"Bip01", NiPoint3(0, 0, 0), NiPoint3(2, 0, 0)}},
                                                   2.0f, NiTimeController::CLAMP);
    ASSERT_TRUE(spLoop->Activate(0, true, 1.0f, 0.0f, nullptr));
    ASSERT_TRUE(spClamp->Activate(0, true, 1.0f, 0.0f, nullptr));
    struct Row
    {
        f32x m_fTime;
        f32x m_fLoop;
        f32x m_fClamp;
    };
    // The first Update sets the zero of the clock, so world time 10 is sequence time 0. At 13.9
    // the elapsed 3.9 is 1.9 into the second loop, while the clamped clock stays at 2. At 12.0
    // exactly the loop still reads its end, 2, and not 0.
    const Row akRows[] = {{10.0f, 0.0f, 0.0f}, {10.5f, 0.5f, 0.5f}, {12.0f, 2.0f, 2.0f},
                          {12.5f, 0.5f, 2.0f}, {13.9f, 1.9f, 2.0f}, {14.0f, 0.0f, 2.0f}};
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_fTime);
        spLoop->Update(rkRow.m_fTime);
        spClamp->Update(rkRow.m_fTime);
        EXPECT_NEAR(spLoop->GetLastScaledTime(), rkRow.m_fLoop, 1e-5f);
        EXPECT_NEAR(spClamp->GetLastScaledTime(), rkRow.m_fClamp, 1e-5f);
    }

    // Re-activation without start over continues where the sequence stopped.
    ASSERT_TRUE(spLoop->Deactivate(0.0f));
    // A sequence that is already inactive refuses to be deactivated again.
    EXPECT_FALSE(spLoop->Deactivate(0.0f));
    ASSERT_TRUE(spLoop->Activate(0, false, 1.0f, 0.0f, nullptr));
    // The last row left the loop at 0, so the first Update after activation ties world time 20 to
    // sequence time 0, and 20.5 then reads 0.5.
    spLoop->Update(20.0f);
    EXPECT_NEAR(spLoop->GetLastScaledTime(), 0.0f, 1e-5f);
    spLoop->Update(20.5f);
    EXPECT_NEAR(spLoop->GetLastScaledTime(), 0.5f, 1e-5f);
    // Activating a sequence that is still running is refused; it has to be deactivated first.
    EXPECT_FALSE(spLoop->Activate(0, false, 1.0f, 0.0f, nullptr));
}

TEST_F(Sequences, TextKeysAndTheirNextOccurrence)
{
    Skeleton kSkeleton;
    NiControllerSequencePtr spLoop = MakeSequence(kSkeleton, "loop", {{"Bip01", NiPoint3(), NiPoint3(2, 0, 0)}}, 2.0f,
                                                  NiTimeController::LOOP, {{0.0f, "start"}, {0.5f, "hit"}, {2.0f, "end"}});
    NiControllerSequencePtr spClamp =
        MakeSequence(kSkeleton, "clamp", {{"Bip01", NiPoint3(), NiPoint3(2, 0, 0)}}, 2.0f, NiTimeController::CLAMP,
                     {{0.0f, "start"}, {0.5f, "hit"}, {2.0f, "end"}});
    for (NiControllerSequence *pk : {(NiControllerSequence *)spLoop, (NiControllerSequence *)spClamp})
    {
        // Both clocks start at world time 10 and stand at sequence time 1 when world time is 11.
        // The "hit" key at 0.5 is then behind them and the "end" key at 2 is still ahead.
        pk->Activate(0, true, 1.0f, 0.0f, nullptr);
        pk->Update(10.0f);
        pk->Update(11.0f);
    }
    struct Row
    {
        const char *m_pcKey;
        f32x m_fLoop;
        f32x m_fClamp;
    };
    // The answers are in world time. "end" is 1 second ahead of 11, so 12. For the loop, "hit" is
    // 0.5 - 1 + 2 = 1.5 seconds ahead, so 12.5. A name that is not among the keys gives -FLT_MAX.
    const Row akRows[] = {
        {"end", 12.0f, 12.0f},
        {"hit", 12.5f, 10.0f}, // passed: one key range later, or the begin for a clamped clock
        {"missing", -FLT_MAX, -FLT_MAX},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_pcKey);
        EXPECT_NEAR(spLoop->TimeOfTextKey(rkRow.m_pcKey, 11.0f), rkRow.m_fLoop, 1e-4f);
        EXPECT_NEAR(spClamp->TimeOfTextKey(rkRow.m_pcKey, 11.0f), rkRow.m_fClamp, 1e-4f);
    }
    // GetKeyTime answers in the sequence's own time, so "hit" is 0.5 here however far the clock
    // has run.
    EXPECT_EQ(spLoop->GetKeyTime("hit"), 0.5f);
    EXPECT_EQ(spLoop->GetKeyTime("nothing"), -FLT_MAX);
}

// Follows one sequence from easing in, through animating and easing out, to inactive, and checks
// that its place in the blend interpolator is taken and given back along the way.
TEST_F(Sequences, EaseInAndOut)
{
    Skeleton kSkeleton;
    NiControllerManagerPtr spManager = new NiControllerManager(kSkeleton.m_spRoot, false);
    NiControllerSequence *pkSeq =
        MakeSequence(kSkeleton, "walk", {{"Bip01 Spine", NiPoint3(), NiPoint3(2, 0, 0)}}, 2.0f, NiTimeController::LOOP);
    // Adding the sequence to a manager binds it into the skeleton, which gives its item the blend
    // interpolator examined below.
    ASSERT_TRUE(spManager->AddSequence(pkSeq));
    ASSERT_TRUE(pkSeq->Activate(0, true, 1.0f, 0.5f, nullptr));
    EXPECT_EQ(pkSeq->GetState(), NiControllerSequence::EASEIN);
    // The ease begins at the first Update, not at Activate, so it runs from 5.0 to 5.5 and the
    // factor at 5.25 is 0.25 / 0.5 = 0.5.
    for (auto [fTime, fEase] : {std::pair{5.0f, 0.0f}, {5.25f, 0.5f}, {5.5f, 1.0f}})
    {
        pkSeq->Update(fTime);
        EXPECT_NEAR(pkSeq->GetEaseFactor(), fEase, 1e-5f) << fTime;
    }
    EXPECT_EQ(pkSeq->GetState(), NiControllerSequence::ANIMATING);

    const NiControllerSequence::InterpArrayItem *pkItem = pkSeq->GetItem(0);
    ASSERT_TRUE(pkItem && pkItem->m_pkBlendInterp);
    NiBlendInterpolator *pkBlend = pkItem->m_pkBlendInterp;
    EXPECT_EQ(pkBlend->GetInterpCount(), 1);
    ASSERT_TRUE(pkSeq->Deactivate(0.5f));
    // Deactivate takes a duration and no time of day, so this Update fixes the start of the ease
    // out. The factor is therefore still 1 here and reaches 0.5 at 6.25.
    pkSeq->Update(6.0f);
    EXPECT_EQ(pkSeq->GetState(), NiControllerSequence::EASEOUT);
    EXPECT_NEAR(pkSeq->GetEaseFactor(), 1.0f, 1e-5f);
    pkSeq->Update(6.25f);
    EXPECT_NEAR(pkSeq->GetEaseFactor(), 0.5f, 1e-5f);
    // Read before the next Update, because that one ends the ease and removes the sequence from
    // the blend, after which the index no longer stands for its entry.
    f32x fTimeFed = pkBlend->GetTime(pkItem->m_ucBlendIdx);
    pkSeq->Update(6.5f);
    EXPECT_EQ(pkSeq->GetState(), NiControllerSequence::INACTIVE);
    EXPECT_EQ(pkBlend->GetInterpCount(), 0);
    // While easing out, the sequence must still have been feeding the blend a real time and not
    // the marker for no time.
    EXPECT_NE(fTimeFed, NiControllerSequence::INVALID_TIME);
}

TEST_F(Sequences, SynchronisationAndMorphKeys)
{
    Skeleton kSkeleton;
    // The sequences made here share their bone, length and cycle and differ in name and text keys,
    // so the keys alone decide which of them can be synchronised.
    auto kMake = [&](const char *_pcName, std::vector<std::pair<f32x, const char *>> _kKeys) {
        return NiControllerSequencePtr(MakeSequence(kSkeleton, _pcName, {{"Bip01", NiPoint3(), NiPoint3(1, 0, 0)}},
                                                    2.0f, NiTimeController::LOOP, _kKeys));
    };
    // A and B carry the same morph names at different times, which is what makes the mapping
    // between them visible. C lacks "morph:b" and D has no morph keys.
    NiControllerSequencePtr spA = kMake("a", {{0.0f, "morph:a"}, {1.0f, "morph:b"}});
    NiControllerSequencePtr spB = kMake("b", {{0.0f, "morph:a"}, {0.5f, "morph:b"}});
    NiControllerSequencePtr spC = kMake("c", {{0.0f, "morph:a"}});
    NiControllerSequencePtr spD = kMake("d", {{0.0f, "start"}});
    NiControllerSequencePtr spE = kMake("e", {{0.0f, "morph:a"}, {0.5f, "morph:b"}});
    EXPECT_FALSE(spA->Activate(0, true, 1.0f, 0.0f, spC)) << "unmatched morph keys";
    EXPECT_FALSE(spD->Activate(0, true, 1.0f, 0.0f, spD)) << "no morph keys";
    ASSERT_TRUE(spB->Activate(0, true, 1.0f, 0.0f, spA));
    EXPECT_EQ(spB->GetPartner(), spA);
    // B already follows A, so letting A follow B would close a circle in which neither clock has a
    // source.
    EXPECT_FALSE(spA->Activate(0, true, 1.0f, 0.0f, spB)) << "a loop";
    // The refused activation must leave the sequence as it was, so that it can still be started
    // normally further down.
    EXPECT_EQ(spA->GetState(), NiControllerSequence::INACTIVE);
    // A chain is allowed, unlike a loop: E follows B while B follows A.
    ASSERT_TRUE(spE->Activate(0, true, 1.0f, 0.0f, spB));

    // B follows A through the morph keys: A's 1.5 lies halfway between "morph:b" (1) and
    // the next "morph:a" (2, one range on): B is halfway between 0.5 and 2.
    ASSERT_TRUE(spA->Activate(0, true, 1.0f, 0.0f, nullptr));
    // At each time A is stepped before B, since B's clock is derived from A's.
    spA->Update(0.0f);
    spB->Update(0.0f);
    spA->Update(1.5f);
    spB->Update(1.5f);
    EXPECT_NEAR(spA->GetLastScaledTime(), 1.5f, 1e-5f);
    // Half of the way from 0.5 to 2 is 0.5 + 0.5 * 1.5 = 1.25.
    EXPECT_NEAR(spB->GetLastScaledTime(), 1.25f, 1e-5f);
    // A's 0.5 is halfway between its morph keys at 0 and 1, and halfway between B's keys at 0 and
    // 0.5 is 0.25.
    EXPECT_NEAR(spB->MorphTime(spA, 0.5f), 0.25f, 1e-5f);
}

// One continuous timeline through the manager: each step starts from the clocks and states left by
// the step before. Moving a step or changing an update time shifts the numbers expected after it.
TEST_F(Sequences, ACharacterPlays)
{
    Skeleton kSkeleton;
    NiControllerManagerPtr spManager = new NiControllerManager(kSkeleton.m_spRoot, false);
    NiNode *pkSpine = kSkeleton.Bone("Bip01 Spine");
    NiNode *pkHead = kSkeleton.Bone("Bip01 Head");
    // The spine's x equals the walk's own time, since it covers 2 units in 2 seconds. The head is
    // held at x 1 by two equal keys.
    NiControllerSequence *pkWalk = MakeSequence(
        kSkeleton, "walk", {{"Bip01 Spine", NiPoint3(0, 0, 0), NiPoint3(2, 0, 0)}, {"Bip01 Head", NiPoint3(1, 0, 0), NiPoint3(1, 0, 0)}},
        2.0f, NiTimeController::LOOP, {{0.0f, "start"}, {2.0f, "end"}, {0.0f, "morph:a"}, {1.0f, "morph:b"}});
    // The run is half as long as the walk, but its morph keys sit at the same fractions, 0 and one
    // half, so the two can be morphed. Its x starts at 10 to keep it clearly apart from the walk
    // in a blend.
    NiControllerSequence *pkRun = MakeSequence(
        kSkeleton, "run", {{"Bip01 Spine", NiPoint3(10, 0, 0), NiPoint3(14, 0, 0)}}, 1.0f, NiTimeController::LOOP,
        {{0.0f, "start"}, {0.25f, "land"}, {1.0f, "end"}, {0.0f, "morph:a"}, {0.5f, "morph:b"}});
    NiControllerSequence *pkWave = MakeSequence(kSkeleton, "wave", {{"Bip01 Head", NiPoint3(0, 5, 0), NiPoint3(0, 5, 0)}},
                                                1.0f, NiTimeController::CLAMP);
    ASSERT_TRUE(spManager->AddSequence(pkWalk));
    ASSERT_TRUE(spManager->AddSequence(pkRun));
    ASSERT_TRUE(spManager->AddSequence(pkWave));
    EXPECT_FALSE(spManager->AddSequence(pkRun)) << "owned already";

    // One multi-target controller right after the manager drives the bones.
    NiMultiTargetTransformController *pkMulti =
        NiDynamicCast<NiMultiTargetTransformController>(spManager->GetNext());
    ASSERT_TRUE(pkMulti);
    EXPECT_TRUE(pkMulti->GetManagerControlled());
    // The bone has no controller of its own: the tool's controller was removed in MakeSequence,
    // and the multi-target controller next to the manager moves the bone instead.
    EXPECT_FALSE(pkSpine->GetControllerHead());
    EXPECT_EQ(spManager->GetSequenceByName("run"), pkRun);

    ASSERT_TRUE(pkWalk->Activate(0, true, 1.0f, 0.0f, nullptr));
    // Updating the scene root is what drives the manager. The first call ties sequence time 0 to
    // world time 0, and without it the next call would do so at 1.0 instead.
    kSkeleton.m_spRoot->Update(0.0f);
    kSkeleton.m_spRoot->Update(1.0f);
    ExpectX(pkSpine, 1.0f);
    ExpectX(pkHead, 1.0f);

    // Cross-fade over 0.5 s: both eases at 0.5 halfway, equal priorities.
    ASSERT_TRUE(spManager->CrossFade(pkWalk, pkRun, 0.5f, 0, true, 1.0f, nullptr));
    // The fade is already under way, so asking for it again is refused.
    EXPECT_FALSE(spManager->CrossFade(pkWalk, pkRun, 0.5f, 0, true, 1.0f, nullptr));
    // Repeating time 1.0 looks idle but starts both eases there. Otherwise they would start at
    // 1.25 and the half-way mix below would not exist.
    kSkeleton.m_spRoot->Update(1.0f);
    kSkeleton.m_spRoot->Update(1.25f);
    // walk at 1.25 gives 1.25; run started over at 1.0 is at 0.25: 11.
    ExpectX(pkSpine, 0.5f * 1.25f + 0.5f * 11.0f);
    kSkeleton.m_spRoot->Update(1.5f);
    EXPECT_EQ(pkWalk->GetState(), NiControllerSequence::INACTIVE);
    // The fade has run its 0.5 seconds, so the run alone counts: its clock is at 0.5 and gives 10
    // + 4 * 0.5 = 12.
    ExpectX(pkSpine, 12.0f);

    // A higher priority wins outright.
    ASSERT_TRUE(pkWave->Activate(5, true, 1.0f, 0.0f, nullptr));
    kSkeleton.m_spRoot->Update(1.75f);
    EXPECT_NEAR(pkHead->GetTranslate().y, 5.0f, 1e-4f);
    // Stopped without an ease, so that the wave no longer holds the head at its high priority in
    // the steps that follow.
    ASSERT_TRUE(pkWave->Deactivate(0.0f));

    // Blend into a text key: the walk lands at its "end" key... of the run here: "land".
    ASSERT_TRUE(spManager->Blend(pkRun, pkWalk, 0.0f, "end", 0, 1.0f, 1.0f, nullptr));
    // The update at 2.0 starts the blend. A blend of no duration still lasts a ten-thousandth of a
    // second, so the update at 2.001 is late enough to finish it.
    kSkeleton.m_spRoot->Update(2.0f);
    kSkeleton.m_spRoot->Update(2.001f);
    EXPECT_EQ(pkRun->GetState(), NiControllerSequence::INACTIVE);
    EXPECT_EQ(pkWalk->GetState(), NiControllerSequence::ANIMATING);
    kSkeleton.m_spRoot->Update(2.5f);
    // Landed at 2.0 (the end key) at 2.001: 0.499 later on a loop of 2.
    ExpectX(pkSpine, 0.499f);

    // Morph from walk to run: run follows walk's morph keys.
    ASSERT_TRUE(spManager->Morph(pkWalk, pkRun, 0.5f, 0, 1.0f, 1.0f));
    // Morph only marks the two roles; the next update of the scene turns them into an ordinary
    // ease out and ease in.
    EXPECT_EQ(pkWalk->GetState(), NiControllerSequence::MORPHSOURCE);
    EXPECT_EQ(pkRun->GetState(), NiControllerSequence::MORPHDEST);
    kSkeleton.m_spRoot->Update(2.75f);
    EXPECT_EQ(pkWalk->GetState(), NiControllerSequence::EASEOUT);
    EXPECT_EQ(pkRun->GetState(), NiControllerSequence::EASEIN);
    // Even if the 0.5 second fade counts from 2.75 it is over by 3.25, so the walk must be
    // inactive here.
    kSkeleton.m_spRoot->Update(3.5f);
    EXPECT_EQ(pkWalk->GetState(), NiControllerSequence::INACTIVE);

    // The states are checked without another update, so deactivating must take effect at once.
    spManager->DeactivateAll();
    for (NiControllerSequence *pk : {pkWalk, pkRun, pkWave})
        EXPECT_EQ(pk->GetState(), NiControllerSequence::INACTIVE);

    // Removed and added again: the slot is reused and the sequence bound again.
    NiControllerSequencePtr spRemoved = spManager->RemoveSequence(pkWalk);
    // The smart pointer is essential here: the manager gives up its hold on the sequence, and
    // pkWalk is a raw pointer that would not keep it alive.
    ASSERT_EQ(spRemoved, pkWalk);
    EXPECT_FALSE(spRemoved->GetOwner());
    EXPECT_FALSE(spManager->GetSequenceByName("walk"));
    // A sequence without this manager as its owner cannot be removed from it, so the second
    // attempt yields null.
    EXPECT_FALSE(spManager->RemoveSequence(spRemoved));
    ASSERT_TRUE(spManager->AddSequence(spRemoved));
    // The walk was added first and held slot 0. It must fill that gap again and not go in after
    // the wave.
    EXPECT_EQ(spManager->GetSequenceAt(0), spRemoved);
    ASSERT_TRUE(spRemoved->Activate(0, true, 1.0f, 0.0f, nullptr));
    kSkeleton.m_spRoot->Update(10.0f);
    kSkeleton.m_spRoot->Update(10.5f);
    // Movement proves the new binding: the clock starts over at world time 10, so at 10.5 the walk
    // gives x 0.5.
    ExpectX(pkSpine, 0.5f);
}

// The accumulation root must carry its movement over from loop to loop, while an ordinary bone of
// the same sequence jumps back to its first key.
TEST_F(Sequences, CumulativeRootAdvancesEveryLoop)
{
    Skeleton kSkeleton;
    NiControllerManagerPtr spManager = new NiControllerManager(kSkeleton.m_spRoot, true);
    NiControllerSequence *pkWalk = MakeSequence(
        kSkeleton, "walk", {{"Bip01", NiPoint3(0, 0, 0), NiPoint3(1, 0, 0)}, {"Bip01 Spine", NiPoint3(0, 0, 0), NiPoint3(0, 2, 0)}},
        1.0f, NiTimeController::LOOP);
    // Set before AddSequence, because the sequence is bound there and the binding gives this bone
    // the accumulating blend interpolator checked below.
    pkWalk->SetAccumRootName("Bip01");
    ASSERT_TRUE(spManager->AddSequence(pkWalk));
    NiNode *pkRoot = kSkeleton.Bone("Bip01");
    // Unlike the bones in the other tests, the accumulation root carries a controller of its own.
    NiTransformController *pkRootCtlr = NiDynamicCast<NiTransformController>(pkRoot->GetControllerHead());
    ASSERT_TRUE(pkRootCtlr);
    EXPECT_TRUE(NiIsKindOf<NiBlendAccumTransformInterpolator>(pkRootCtlr->GetInterpolator()));
    ASSERT_TRUE(pkWalk->Activate(0, true, 1.0f, 0.0f, nullptr));
    // Loop ends such as 1.0 are left out: the clock reads 1 and not 0 there, which the floor in
    // the spine's check would not match. The steps from 0.75 to 1.25 and from 1.5 to 2.25 each
    // cross a loop end.
    for (f32x fTime : {0.0f, 0.25f, 0.5f, 0.75f, 1.25f, 1.5f, 2.25f, 2.5f})
    {
        SCOPED_TRACE(fTime);
        kSkeleton.m_spRoot->Update(fTime);
        // The root gains 1 unit in every 1 second loop, so its x equals the world time. At 1.25
        // the spine is back at 2 * 0.25 = 0.5 while the root has gone on to 1.25.
        ExpectX(pkRoot, fTime);
        EXPECT_NEAR(kSkeleton.Bone("Bip01 Spine")->GetTranslate().y, 2.0f * (fTime - std::floor(fTime)), 1e-4f);
    }
}

TEST_F(Sequences, BlendOfNoDurationLastsATenThousandth)
{
    Skeleton kSkeleton;
    NiControllerManagerPtr spManager = new NiControllerManager(kSkeleton.m_spRoot, false);
    NiControllerSequence *pkA = MakeSequence(kSkeleton, "a", {{"Bip01", NiPoint3(), NiPoint3(1, 0, 0)}}, 1.0f,
                                             NiTimeController::LOOP);
    NiControllerSequence *pkB = MakeSequence(kSkeleton, "b", {{"Bip01", NiPoint3(), NiPoint3(1, 0, 0)}}, 1.0f,
                                             NiTimeController::LOOP);
    spManager->AddSequence(pkA);
    spManager->AddSequence(pkB);
    ASSERT_TRUE(pkA->Activate(0, true, 1.0f, 0.0f, nullptr));
    pkA->Update(1.0f);
    ASSERT_TRUE(pkA->BlendInto(pkB, 0.0f, 0.0f, 0, 1.0f, 1.0f, nullptr));
    // Both sequences are updated directly and at the same time, which starts both eases at 2.0.
    // Neither may finish in this update, even though the requested duration is 0.
    pkA->Update(2.0f);
    pkB->Update(2.0f);
    EXPECT_EQ(pkB->GetState(), NiControllerSequence::EASEIN);
    EXPECT_EQ(pkA->GetState(), NiControllerSequence::EASEOUT);
    // The smallest step that completes the ease. Floats near 2 lie about 2.4e-7 apart, so the sum
    // is well clear of 2.0.
    pkA->Update(2.0f + 0.0001f);
    pkB->Update(2.0f + 0.0001f);
    EXPECT_EQ(pkB->GetState(), NiControllerSequence::ANIMATING);
    EXPECT_EQ(pkA->GetState(), NiControllerSequence::INACTIVE);
}

TEST_F(Sequences, StreamsClonesAndTheOrderOfItems)
{
    // Two skeletons whose managers take the same sequences in opposite orders; each
    // sequence lists the bones in an order of its own.
    auto kBuild = [](Skeleton &_rkSkeleton, bool _bReverse) {
        // No smart pointer is needed: the manager attaches itself to the root as a controller, and
        // the root keeps it alive after the lambda returns.
        NiControllerManager *pkManager = new NiControllerManager(_rkSkeleton.m_spRoot, false);
        const NiPoint3 kO = NiPoint3::ZERO;
        // All three sequences exist before any is added, so the two kinds of skeleton differ in
        // the order of adding and in nothing else.
        NiControllerSequencePtr spA = MakeSequence(
            _rkSkeleton, "a",
            {{"Bip01 Head", kO, NiPoint3(1, 0, 0)}, {"Bip01", kO, NiPoint3(2, 0, 0)}, {"Bip01 Spine", kO, kO}}, 1.0f,
            NiTimeController::LOOP, {{0.0f, "start"}});
        NiControllerSequencePtr spB = MakeSequence(
            _rkSkeleton, "b",
            {{"Bip01", kO, NiPoint3(3, 0, 0)}, {"Bip01 Spine", kO, NiPoint3(4, 0, 0)}, {"Bip01 Head", kO, kO}}, 1.0f,
            NiTimeController::CLAMP);
        NiControllerSequencePtr spC = MakeSequence(
            _rkSkeleton, "c",
            {{"Bip01 Spine", kO, NiPoint3(5, 0, 0)}, {"Bip01 Head", kO, kO}, {"Bip01", kO, kO}}, 1.0f,
            NiTimeController::LOOP);
        for (NiControllerSequence *pk : _bReverse ? std::vector<NiControllerSequence *>{spC, spB, spA}
                                                  : std::vector<NiControllerSequence *>{spA, spB, spC})
            EXPECT_TRUE(pkManager->AddSequence(pk));
        return pkManager;
    };
    Skeleton kOne, kTwo;
    NiControllerManager *pkOne = kBuild(kOne, false);
    NiControllerManager *pkTwo = kBuild(kTwo, true);
    for (const char *pcName : {"a", "b", "c"})
    {
        SCOPED_TRACE(pcName);
        NiControllerSequence *pkX = pkOne->GetSequenceByName(pcName);
        NiControllerSequence *pkY = pkTwo->GetSequenceByName(pcName);
        ASSERT_TRUE(pkX && pkY);
        ASSERT_EQ(pkX->GetArraySize(), pkY->GetArraySize());
        // Slot by slot, the same sequence must name the same bone under both managers, whatever
        // order the sequences were added in.
        for (ui32x ui = 0; ui < pkX->GetArraySize(); ui++)
        {
            const char *pcX = pkX->GetIDTag(ui)->Get(NiControllerSequence::OBJECT_NAME);
            const char *pcY = pkY->GetIDTag(ui)->Get(NiControllerSequence::OBJECT_NAME);
            // An absent name is compared as empty text, so two unnamed slots count as equal.
            EXPECT_STREQ(pcX ? pcX : "", pcY ? pcY : "");
        }
    }
    // Two runs save the same bytes.
    Skeleton kThree;
    // Built exactly as kOne was. The comparison has to come before "b" is removed from kOne below,
    // since the two scenes differ from then on.
    kBuild(kThree, false);
    EXPECT_EQ(Save({kOne.m_spRoot}), Save({kThree.m_spRoot}));

    // Slot 1 of three emptied: a count of 2; the file loads equal, saves the same and binds.
    NiControllerSequencePtr spB = pkOne->RemoveSequence(pkOne->GetSequenceByName("b"));
    ASSERT_TRUE(spB);
    std::string kBytes = RoundTrip(kOne.m_spRoot, "anim_controller_manager.nif");
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kBytes));
    NiNode *pkLoaded = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkLoaded);
    NiControllerManager *pkLoadedManager = NiDynamicCast<NiControllerManager>(pkLoaded->GetControllerHead());
    ASSERT_TRUE(pkLoadedManager);
    // The gap left by "b" is not stored: three slots with the middle one empty come back as two
    // filled ones.
    EXPECT_EQ(pkLoadedManager->GetSequenceSlotCount(), 2u);
    NiControllerSequence *pkA = pkLoadedManager->GetSequenceByName("a");
    ASSERT_TRUE(pkA);
    EXPECT_EQ(pkA->GetOwner(), pkLoadedManager);
    // Checked before Activate, so the binding to the bones must already have happened during the
    // load.
    ASSERT_TRUE(pkA->GetItem(0)->m_pkBlendInterp);
    ASSERT_TRUE(pkA->Activate(0, true, 1.0f, 0.0f, nullptr));
    pkLoaded->Update(0.0f);
    pkLoaded->Update(0.5f);
    // Half of a 1 second loop: "Bip01" moves to 2 and stands at 1, while the head moves to 1 and
    // stands at 0.5.
    EXPECT_NEAR(pkLoaded->FindByName("Bip01")->GetTranslate().x, 1.0f, 1e-4f);
    EXPECT_NEAR(pkLoaded->FindByName("Bip01 Head")->GetTranslate().x, 0.5f, 1e-4f);

    // A clone of the scene animates like the original and shares no blend.
    NiPointer<NiNode> spClone = static_cast<NiNode *>(kOne.m_spRoot->Clone());
    NiControllerManager *pkCloneManager = NiDynamicCast<NiControllerManager>(spClone->GetControllerHead());
    ASSERT_TRUE(pkCloneManager);
    NiControllerSequence *pkCloneA = pkCloneManager->GetSequenceByName("a");
    NiControllerSequence *pkOrigA = pkOne->GetSequenceByName("a");
    ASSERT_TRUE(pkCloneA && pkOrigA);
    EXPECT_NE(pkCloneA, pkOrigA);
    EXPECT_EQ(pkCloneA->GetOwner(), pkCloneManager);
    for (ui32x ui = 0; ui < pkCloneA->GetArraySize(); ui++)
    {
        // Slots without a blend are skipped, because two null pointers would compare equal and
        // fail the check for no reason.
        if (pkCloneA->GetItem(ui)->m_pkBlendInterp)
        {
            EXPECT_NE(pkCloneA->GetItem(ui)->m_pkBlendInterp, pkOrigA->GetItem(ui)->m_pkBlendInterp);
        }
    }
    ASSERT_TRUE(pkCloneA->Activate(0, true, 1.0f, 0.0f, nullptr));
    ASSERT_TRUE(pkOrigA->Activate(0, true, 1.0f, 0.0f, nullptr));
    for (f32x fTime : {0.0f, 0.3f, 0.7f})
    {
        kOne.m_spRoot->Update(fTime);
        spClone->Update(fTime);
        for (ui32x uiDepth = 0; uiDepth < 3; uiDepth++)
        {
            // Exact equality is wanted, not closeness: original and clone do the same arithmetic
            // on the same keys at the same times.
            EXPECT_EQ(BoneAt(spClone, uiDepth)->GetTranslate(), BoneAt(kOne.m_spRoot, uiDepth)->GetTranslate())
                << uiDepth << " at " << fTime;
        }
    }
    // With the original stopped, the clone must play on by itself: at 0.9 its first bone is at 2 *
    // 0.9 = 1.8.
    pkOrigA->Deactivate(0.0f);
    kOne.m_spRoot->Update(0.9f);
    spClone->Update(0.9f);
    EXPECT_NEAR(BoneAt(spClone, 0)->GetTranslate().x, 1.8f, 1e-4f);
}

namespace
{
// The link value written where an object refers to nothing.
const ui32x NONE = 0xFFFFFFFF;

// Writes the fields that the controllers in these files begin with. The caller appends what its
// own class adds, such as the link to the key data.
void TimeCtlr(AnimNif &_rkNif, ui32x _uiNext, ui32x _uiTarget, f32x _fLo = 0.0f, f32x _fHi = 1.0f)
{
    _rkNif.U32(_uiNext).U16(0x0008).F32(1.0f).F32(0.0f).F32(_fLo).F32(_fHi).U32(_uiTarget);
}

// A sequence of current files: one slot of the given links and offsets, no text keys.
void SequenceBytes(AnimNif &_rkNif, ui32x _uiSize, ui32x _uiInterp, ui32x _uiOwner, ui32x _uiPalette)
{
    // The slot count is written as given, but at most one slot follows. A count of 0 thus makes a
    // valid empty sequence, and a huge count makes one that promises more than it holds.
    _rkNif.ObjectStart().Str("s").U32(_uiSize).U32(1);
    for (ui32x ui = 0; ui < std::min<ui32x>(_uiSize, 1); ui++)
        _rkNif.U32(_uiInterp).U32(NONE).U32(_uiPalette).U32(0).U32(NONE).U32(NONE).U32(NONE).U32(NONE);
    _rkNif.F32(1.0f).U32(NONE).U32(0).F32(1.0f).F32(0.0f).F32(0.0f).F32(1.0f).U32(_uiOwner).Str(nullptr).U32(_uiPalette);
}
} // namespace

// Writes sequences byte by byte in three older layouts and plays each through one shared manager.
// The first two blocks end with DeactivateAll, so that the next sequence has "Bip01" to itself.
TEST_F(Sequences, OldForms)
{
    Skeleton kSkeleton;
    NiControllerManagerPtr spManager = new NiControllerManager(kSkeleton.m_spRoot, false);
    NiAVObject *pkBip = kSkeleton.Bone("Bip01");

    // 10.1.0.106: a discarded link and byte per slot, ID tags as five strings, a byte after
    // the key times and no palette link.
    const ui32x uiMid = NiStream::MakeVersion(10, 1, 0, 106);
    AnimNif kMid(uiMid);
    // Links are positions in this list: the sequence is object 0 and the 1 in its slot refers to
    // the interpolator.
    kMid.Objects({"NiControllerSequence", "NiTransformInterpolator"});
    kMid.ObjectStart().Str("mid").U32(1).U32(1);
    kMid.U32(1).U32(NONE).U32(NONE).U8(7);
    // Five ID strings for the one slot: the first names the object and the third the controller
    // type. The absent ones must come back as null.
    kMid.Str("Bip01").Str(nullptr).Str("NiTransformController").Str(nullptr).Str(nullptr);
    kMid.F32(1.0f).U32(NONE).U32(0).F32(1.0f).F32(0.0f).F32(0.0f).F32(1.0f).U8(0).U32(NONE).Str("Bip01");
    // The interpolator holds a fixed pose with x 3 and links to no key data, so one update is
    // enough to see the bone at 3.
    kMid.ObjectStart().F32(3).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).U8(1).U8(1).U8(1).U32(NONE);
    kMid.Root();
    AnimDumpSeed("anim_sequence_106.nif", kMid.Bytes());
    {
        NiStream kStream;
        ASSERT_TRUE(Load(kStream, kMid.Bytes())) << kStream.GetLastErrorMessage();
        NiControllerSequence *pkSeq = NiDynamicCast<NiControllerSequence>(kStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkSeq);
        EXPECT_STREQ(pkSeq->GetIDTag(0)->Get(NiControllerSequence::OBJECT_NAME), "Bip01");
        EXPECT_STREQ(pkSeq->GetIDTag(0)->Get(NiControllerSequence::CTLR_TYPE), "NiTransformController");
        EXPECT_FALSE(pkSeq->GetIDTag(0)->Get(NiControllerSequence::CTLR_ID));
        EXPECT_STREQ(pkSeq->GetAccumRootName(), "Bip01");
        NiControllerSequence *pkAdded = spManager->AddSequenceFromStream(kStream, 0);
        // The manager takes the very object the stream loaded and not a copy, so pkSeq stays
        // usable for the checks that follow.
        ASSERT_EQ(pkAdded, pkSeq);
        ASSERT_TRUE(pkSeq->Activate(0, true, 1.0f, 0.0f, nullptr));
        kSkeleton.m_spRoot->Update(0.0f);
        ExpectX(pkBip, 3.0f);
        spManager->DeactivateAll();
    }

    // Before 10.1.0.104: (object name, controller) pairs converted after linking.
    const ui32x uiOld = NiStream::MakeVersion(10, 1, 0, 0);
    AnimNif kOld(uiOld);
    kOld.Objects({"NiControllerSequence", "NiTransformController", "NiTransformData"});
    // This layout stores no key range of its own, just the count of pairs, the object's name and
    // the link to its controller.
    kOld.ObjectStart().Str("old").Str(nullptr).U32(NONE).U32(1).Str("Bip01").U32(1);
    kOld.ObjectStart();
    TimeCtlr(kOld, NONE, NONE, 0.0f, 2.0f);
    kOld.U32(2);
    // Two linear position keys, x 0 at time 0 and x 4 at time 2, so x is twice the sequence time.
    // The zero counts before and after stand for no other keys.
    kOld.ObjectStart().U32(0).U32(2).U32(NK::LINKEY).F32(0).F32(0).F32(0).F32(0).F32(2).F32(4).F32(0).F32(0).U32(0);
    kOld.Root();
    AnimDumpSeed("anim_sequence_old.nif", kOld.Bytes());
    {
        NiStream kStream;
        ASSERT_TRUE(Load(kStream, kOld.Bytes())) << kStream.GetLastErrorMessage();
        NiControllerSequence *pkSeq = NiDynamicCast<NiControllerSequence>(kStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkSeq);
        // The end must be found from the controller during conversion; its upper time and the time
        // of its last key are both 2.
        EXPECT_EQ(pkSeq->GetEndKeyTime(), 2.0f);
        ASSERT_TRUE(pkSeq->GetItem(0)->m_spInterpolator);
        EXPECT_STREQ(pkSeq->GetIDTag(0)->Get(NiControllerSequence::CTLR_TYPE), "NiTransformController");
        // The optional name replaces the one stored in the file, and the manager then finds the
        // sequence under the new name.
        ASSERT_TRUE(spManager->AddSequenceFromStream(kStream, 0, "renamed"));
        EXPECT_EQ(spManager->GetSequenceByName("renamed"), pkSeq);
        ASSERT_TRUE(pkSeq->Activate(0, true, 1.0f, 0.0f, nullptr));
        kSkeleton.m_spRoot->Update(5.0f);
        kSkeleton.m_spRoot->Update(5.5f);
        ExpectX(pkBip, 1.0f);
        spManager->DeactivateAll();
    }

    // A KF file before 5.0.0.0: its old sequence becomes a controller sequence.
    const ui32x uiKf = NiStream::MakeVersion(4, 0, 0, 2);
    AnimNif kKf(uiKf);
    // The header is plain text ended by a newline, so it goes in byte by byte, without a length
    // and without the terminating zero.
    for (const char *pc = "Tolvanek File Format, Version 10.2.0.0\n"; *pc; pc++)
        kKf.U8(ui8x(*pc));
    kKf.U32(uiKf).U32(4);
    // Here each object follows its own class name, with no list of classes up front. Links count
    // in file order: helper 0, string 1, controller 2, key data 3.
    kKf.Str("NiSequenceStreamHelper").Str("kf").U32(1).U32(2);
    kKf.Str("NiStringExtraData").U32(NONE).U32(0).Str("Bip01");
    kKf.Str("NiKeyframeController");
    TimeCtlr(kKf, NONE, NONE);
    kKf.U32(3);
    // The x value goes from 0 to 8 in 1 second, so a quarter of a second after the first update it
    // is 2.
    kKf.Str("NiKeyframeData").U32(0).U32(2).U32(NK::LINKEY).F32(0).F32(0).F32(0).F32(0).F32(1).F32(8).F32(0).F32(0).U32(0);
    kKf.Root();
    AnimDumpSeed("anim_sequence_kf_4002.nif", kKf.Bytes());
    {
        NiStream kStream;
        ASSERT_TRUE(Load(kStream, kKf.Bytes())) << kStream.GetLastErrorMessage();
        // The stream's root is a helper and not a sequence; the controller sequence is made from
        // it at this call, with the helper's name.
        NiControllerSequence *pkSeq = spManager->AddSequenceFromStream(kStream, 0);
        ASSERT_TRUE(pkSeq);
        EXPECT_STREQ(pkSeq->GetName(), "kf");
        EXPECT_EQ(pkSeq->GetCycleType(), NiTimeController::LOOP);
        EXPECT_EQ(pkSeq->GetEndKeyTime(), 1.0f);
        ASSERT_TRUE(pkSeq->Activate(0, true, 1.0f, 0.0f, nullptr));
        kSkeleton.m_spRoot->Update(7.0f);
        kSkeleton.m_spRoot->Update(7.25f);
        ExpectX(pkBip, 2.0f);
        // The file has a single root, so index 3 has nothing to convert and the call yields null.
        EXPECT_FALSE(spManager->AddSequenceFromStream(kStream, 3));
    }
}

// Each block builds a file that is well formed apart from one broken link or count, and the loop
// at the end expects every one of them to be turned down.
TEST_F(Sequences, BadInputFailsTheLoad)
{
    const ui32x uiVersion = NiStream::MakeVersion(10, 2, 0, 0);
    struct Row
    {
        const char *m_pcWhat;
        std::string m_kBytes;
    };
    std::vector<Row> kRows;
    {
        AnimNif kNif(uiVersion);
        kNif.Objects({"NiControllerManager", "NiFloatData"});
        kNif.ObjectStart();
        TimeCtlr(kNif, NONE, NONE);
        // The manager claims one sequence and links to object 1, which is float key data.
        kNif.U8(0).U32(1).U32(1).U32(NONE);
        kNif.ObjectStart().U32(0);
        kNif.Root();
        kRows.push_back({"a sequence link that is not a sequence", kNif.Bytes()});
    }
    {
        AnimNif kNif(uiVersion);
        kNif.Objects({"NiControllerManager", "NiControllerManager", "NiControllerSequence"});
        for (int i = 0; i < 2; i++)
        {
            kNif.ObjectStart();
            TimeCtlr(kNif, NONE, NONE);
            // Both managers link to object 2, the same sequence, although a sequence can have one
            // owner.
            kNif.U8(0).U32(1).U32(2).U32(NONE);
        }
        SequenceBytes(kNif, 0, NONE, NONE, NONE);
        // Neither manager is linked from the other, so both are listed as roots.
        kNif.Roots({0, 1});
        kRows.push_back({"a sequence claimed by two managers", kNif.Bytes()});
    }
    {
        AnimNif kNif(uiVersion);
        kNif.Objects({"NiControllerSequence", "NiFloatData"});
        // The owner link leads to object 1, which exists but is float key data.
        SequenceBytes(kNif, 0, NONE, 1, NONE);
        kNif.ObjectStart().U32(0);
        kNif.Root();
        kRows.push_back({"an owner that is not a manager", kNif.Bytes()});
    }
    {
        AnimNif kNif(uiVersion);
        kNif.OneObject("NiControllerSequence");
        // Five million slots are announced and one is written, so the bytes run out long before
        // the count is met.
        SequenceBytes(kNif, 5000000, NONE, NONE, NONE);
        kNif.Root();
        kRows.push_back({"more slots than bytes", kNif.Bytes()});
    }
    {
        AnimNif kNif(uiVersion);
        kNif.OneObject("NiControllerManager");
        TimeCtlr(kNif, NONE, NONE);
        // The announced links are missing altogether: the root list follows the count directly.
        kNif.U8(0).U32(90000000).Root();
        kRows.push_back({"more sequences than bytes", kNif.Bytes()});
    }
    {
        AnimNif kNif(uiVersion);
        kNif.Objects({"NiControllerSequence", "NiFloatData"});
        // The slot's interpolator link is in range and its target loads, but the target is of the
        // wrong class.
        SequenceBytes(kNif, 1, 1, NONE, NONE);
        kNif.ObjectStart().U32(0);
        kNif.Root();
        kRows.push_back({"an interpolator that is key data", kNif.Bytes()});
    }
    for (const Row &rkRow : kRows)
    {
        SCOPED_TRACE(rkRow.m_pcWhat);
        // A new stream for each row keeps one failed load from affecting the next.
        NiStream kStream;
        EXPECT_FALSE(Load(kStream, rkRow.m_kBytes));
    }
}
