// The KFM actor manager end to end: a skinned two-bone rider saved as a NIF, its sequences as
// a KF and its set as text and binary KFM files, played at 30 Hz with events; clones, resets,
// the start of blends whose keys cannot come, and steady updates that allocate nothing.
#include "AnimTest.h"
#include "KfmTest.h"
#include "engine/animation/NiKFMActorManager.h"
#include "engine/animation/NiTransformController.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiSkinInstance.h"
#include <cmath>

namespace
{
// Builds a small skinned model and four sequences in memory, writes them to disk as NIF, KF and
// KFM files, and loads them back through AM::Create, so saving, parsing and playing are tested in
// one chain. Play sets targets by frame, updates the manager and then its scene at the same time,
// and takes a snapshot per frame. Recorder keeps the callbacks in the order they arrive. The tests
// compare both with numbers worked out from the keys, lengths and transition durations written
// here, so a change to that data changes the expected values too.
typedef NiKFMActorManager AM;
// These are the event codes of the KFM sets. The text set spells them as plain digits, so both
// must change together. None of them is 0, which lets TargetAt use 0 for "no new target".
const ui32x IDLE = 1, WALK = 2, RUN = 3, STOP = 4;

NK *LinearX(f32x _fLength, f32x _fFrom, f32x _fTo)
{
    // The key array is created through the library's table for linear position keys, so its
    // elements are reached with GetKeyAt and this byte size, not by indexing the base pointer.
    ui8x ucSize = NT::KeySize(NK::POSKEY, NK::LINKEY);
    NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, NK::LINKEY)(2);
    NiPosKey *pkA = static_cast<NiPosKey *>(NK::GetKeyAt(pkKeys, 0, ucSize));
    NiPosKey *pkB = static_cast<NiPosKey *>(NK::GetKeyAt(pkKeys, 1, ucSize));
    pkA->m_fTime = 0.0f;
    pkA->m_kPos = NiPoint3(_fFrom, 0, 0);
    pkB->m_fTime = _fLength;
    pkB->m_kPos = NiPoint3(_fTo, 0, 0);
    return pkKeys;
}

NiTextKeyExtraData *TextKeys(const std::vector<std::pair<f32x, const char *>> &_kKeys)
{
    // The array is handed to the extra data object and not freed here. Keys keep the order of the
    // list, which matters where two share a time, as "start" and "morph:a" do at 0.0.
    NiTextKey *pkKeys = new NiTextKey[_kKeys.size()];
    for (ui32x ui = 0; ui < _kKeys.size(); ui++)
    {
        pkKeys[ui].SetTime(_kKeys[ui].first);
        pkKeys[ui].SetText(_kKeys[ui].second);
    }
    return new NiTextKeyExtraData(pkKeys, ui32x(_kKeys.size()));
}

// "Scene Root" holds the model root "Bip01" (spine and head below it) and the skinned
// "Body": three vertices, weighted on the spine, on both bones, and on the head.
NiNode *MakeRider()
{
    NiNode *pkRoot = new NiNode;
    pkRoot->SetName("Scene Root");
    NiNode *pkModel = new NiNode;
    pkModel->SetName("Bip01");
    pkRoot->AttachChild(pkModel);
    NiNode *pkSpine = new NiNode;
    pkSpine->SetName("Bip01 Spine");
    pkModel->AttachChild(pkSpine);
    NiNode *pkHead = new NiNode;
    pkHead->SetName("Bip01 Head");
    pkHead->SetTranslate(NiPoint3(0, 1, 0));
    pkSpine->AttachChild(pkHead);

    NiPoint3 *pkVerts = new NiPoint3[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ui16x *pusTriangles = new ui16x[3]{0, 1, 2};
    NiTriShape *pkBody = new NiTriShape(new NiTriShapeData(3, pkVerts, nullptr, nullptr, nullptr, 0, 0, 1, pusTriangles));
    pkBody->SetName("Body");
    pkRoot->AttachChild(pkBody);
    NiSkinData::BoneData *pkBones = new NiSkinData::BoneData[2];
    // The weights of each vertex add up to 1 over both bones: vertex 0 has 1.0 here, vertex 1 has
    // 0.5 here and 0.5 on the head, vertex 2 has 1.0 on the head. The count must match the length
    // of the array below.
    pkBones[0].m_usVerts = 2;
    pkBones[0].m_pkBoneVertData = new NiSkinData::BoneVertData[2]{{0, 1.0f}, {1, 0.5f}};
    // Undoes the head's offset of (0, 1, 0) from the spine. Vertex 2 at (0, 1, 0) becomes (0, 0,
    // 0) in head space and lands at (x, 1, 0) when the spine is at x.
    pkBones[1].m_kSkinToBone.m_Translate = NiPoint3(0, -1, 0);
    pkBones[1].m_usVerts = 2;
    pkBones[1].m_pkBoneVertData = new NiSkinData::BoneVertData[2]{{1, 0.5f}, {2, 1.0f}};
    NiSkinData *pkSkinData = new NiSkinData(2, pkBones, NiTransform(), pkVerts);
    // The order must follow pkBones: entry 0 is the spine and entry 1 the head, or the weights
    // would follow the wrong node.
    NiAVObject *apkBones[2] = {pkSpine, pkHead};
    pkBody->SetSkinInstance(new NiSkinInstance(pkSkinData, pkRoot, apkBones));
    return pkRoot;
}

std::string SaveObjects(const std::vector<NiObject *> &_kObjects)
{
    NiStream kStream;
    for (NiObject *pkObject : _kObjects)
        kStream.InsertObject(pkObject);
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    EXPECT_TRUE(kStream.Save(pcBuffer, uiSize));
    // The explicit length keeps zero bytes inside the binary data. The empty literal stands in for
    // a null buffer, since a std::string must not be built from a null pointer.
    std::string kBytes(pcBuffer ? pcBuffer : "", uiSize);
    delete[] pcBuffer;
    return kBytes;
}

// The spine moves along x from A to B over the sequence's length.
NiControllerSequence *MakeSequence(NiNode *_pkRider, const char *_pcName, f32x _fLength, f32x _fFrom, f32x _fTo,
                                   NiTimeController::CycleType _eCycle,
                                   const std::vector<std::pair<f32x, const char *>> &_kKeys)
{
    NiControllerSequence *pkSequence = new NiControllerSequence(_pcName, 1, 1);
    pkSequence->SetCycleType(_eCycle);
    pkSequence->SetKeyRange(0.0f, _fLength);
    pkSequence->SetTextKeys(TextKeys(_kKeys));
    NiTransformData *pkData = new NiTransformData;
    pkData->ReplacePosAnim(LinearX(_fLength, _fFrom, _fTo), 2, NK::LINKEY);
    // The smart pointer keeps the controller alive after it is taken off the spine at the end of
    // this function.
    NiPointer<NiTransformController> spCtlr = new NiTransformController;
    spCtlr->SetInterpolator(new NiTransformInterpolator(pkData));
    NiAVObject *pkSpine = _pkRider->FindByName("Bip01 Spine");
    spCtlr->SetTarget(pkSpine);
    EXPECT_TRUE(pkSequence->AddFromController("Bip01 Spine", spCtlr));
    // The controller was only needed to fill the sequence. Taking it off leaves the spine free for
    // the next sequence made on the same rider, and keeps it out of the NIF saved afterwards.
    pkSpine->RemoveController(spCtlr);
    return pkSequence;
}

// idle 0 -> 2 over 2 s; walk 10 -> 20 and run 100 -> 200 over 1 s with matching morph keys;
// stop holds -5, clamped.
void WriteRider(const std::string &_kDir)
{
    NiPointer<NiNode> spRider = MakeRider();
    std::vector<NiControllerSequencePtr> kSequences = {
        MakeSequence(spRider, "idle", 2.0f, 0.0f, 2.0f, NiTimeController::LOOP, {{0.0f, "start"}, {2.0f, "end"}}),
        MakeSequence(spRider, "walk", 1.0f, 10.0f, 20.0f, NiTimeController::LOOP,
                     {{0.0f, "start"}, {0.0f, "morph:a"}, {0.5f, "morph:b"}, {1.0f, "end"}}),
        MakeSequence(spRider, "run", 1.0f, 100.0f, 200.0f, NiTimeController::LOOP,
                     {{0.0f, "start"}, {0.0f, "morph:a"}, {0.5f, "morph:b"}, {1.0f, "end"}}),
        MakeSequence(spRider, "stop", 1.0f, -5.0f, -5.0f, NiTimeController::CLAMP, {{0.0f, "start"}, {1.0f, "end"}}),
    };
    KfmWrite(_kDir + "rider.nif", SaveObjects({spRider}));
    // The order of the objects gives the positions the sets refer to: INDEX 0 is idle, 1 walk, 2
    // run and 3 stop.
    KfmWrite(_kDir + "anims/rider.kf",
             SaveObjects({kSequences[0], kSequences[1], kSequences[2], kSequences[3]}));
}

std::string TextSet()
{
    // Idle to walk waits for idle's "end" and lands on walk's "start"; the other pairs name no
    // keys. Run to stop is written as a blend but lists idle as an intermediate, so it plays as a
    // chain. Stop has no transition of its own. The default KF path is put before each file name,
    // giving anims\rider.kf.
    return KfmLines({
        ";Tolvanek KFM File Version 1.1",
        "DEFAULTPATHS#1",
        "DEFAULTNIFPATH#NULL",
        "DEFAULTKFPATH#anims\\",
        "MODEL#rider.nif#Bip01",
        "ANIMATION#EVENTCODE 1#idle#rider.kf#INDEX 0",
        "\tTRANSITION#EVENTCODE 2#TYPE BLEND#DURATION 0.5#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 1#end#start",
        "\tTRANSITION#EVENTCODE 4#TYPE BLEND#DURATION 0.2#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 0",
        "ANIMATION#EVENTCODE 2#walk#rider.kf#INDEX 1",
        "\tTRANSITION#EVENTCODE 3#TYPE MORPH#DURATION 0.5#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 0",
        "ANIMATION#EVENTCODE 3#run#rider.kf#INDEX 2",
        "\tTRANSITION#EVENTCODE 1#TYPE BLEND#DURATION 0.2#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 0",
        "\tTRANSITION#EVENTCODE 4#TYPE BLEND#DURATION 0.2#INTERMEDIATEANIMS 1#1#TEXTKEYPAIRS 0",
        "ANIMATION#EVENTCODE 4#stop#rider.kf#INDEX 3",
        "END_KFM_FILE",
    });
}

std::string BinarySet()
{
    KfmBinary kBin("1.2.4");
    // After the model and root name come the two default transition types with their durations,
    // then the number of sequences. Each transition of this set carries its own type, so the
    // defaults are not used here.
    kBin.Str("rider.nif").Str("Bip01").U32(1).U32(2).F32(0.1f).F32(0.1f).U32(4);
    // A sequence is its code, name, KF path, index in that file and number of transitions,
    // followed by the transitions themselves.
    kBin.U32(IDLE).Str("idle").Str("anims\\rider.kf").U32(0).U32(2);
    // A transition is its target, type, duration, a count of text key pairs with the pairs, and a
    // count of chain items with the items. Here that is a 0.5 s blend with one pair and no chain.
    kBin.U32(WALK).U32(0).F32(0.5f).U32(1).Str("end").Str("start").U32(0);
    kBin.U32(STOP).U32(0).F32(0.2f).U32(0).U32(0);
    kBin.U32(WALK).Str("walk").Str("anims\\rider.kf").U32(1).U32(1);
    kBin.U32(RUN).U32(1).F32(0.5f).U32(0).U32(0);
    kBin.U32(RUN).Str("run").Str("anims\\rider.kf").U32(2).U32(2);
    kBin.U32(IDLE).U32(0).F32(0.2f).U32(0).U32(0);
    // Type 3 is a chain: no key pairs, then one item, idle, with a duration of -1. This is the
    // same path through idle that the text set gives as an intermediate animation.
    kBin.U32(STOP).U32(3).F32(0.2f).U32(0).U32(1).U32(IDLE).F32(-1.0f);
    kBin.U32(STOP).Str("stop").Str("anims\\rider.kf").U32(3).U32(0);
    kBin.U32(0);
    return kBin.Bytes();
}

// Cross-fade, and the two default types (4: cross-fade 0.4 s, 5: blend 0.3 s).
std::string SecondBinarySet()
{
    KfmBinary kBin("1.2.4");
    kBin.Str("rider.nif").Str("Bip01").U32(2).U32(0).F32(0.4f).F32(0.3f).U32(3);
    kBin.U32(IDLE).Str("idle").Str("anims\\rider.kf").U32(0).U32(1);
    kBin.U32(WALK).U32(2).F32(0.5f).U32(0).U32(0);
    kBin.U32(WALK).Str("walk").Str("anims\\rider.kf").U32(1).U32(1);
    // A transition of default type ends after its type. Its kind and duration come from the
    // header, so writing more fields here would shift everything read after it.
    kBin.U32(RUN).U32(4);
    kBin.U32(RUN).Str("run").Str("anims\\rider.kf").U32(2).U32(1);
    kBin.U32(IDLE).U32(5);
    kBin.U32(0);
    return kBin.Bytes();
}

// One callback as it arrived. The event time is when the event was due on the timeline, and the
// update time is that of the Update call which delivered it; the tests check the gap between the
// two.
struct Recorded
{
    AM::EventType m_eType;
    ui32x m_uiCode;
    std::string m_kKey;
    f32x m_fEventTime;
    f32x m_fUpdateTime;
};

class Recorder : public AM::CallbackObject
{
public:
    std::vector<Recorded> m_kEvents;
    // The callbacks pass the update time first and the event time second, while Recorded holds
    // them the other way round, so the initializers swap them on purpose.
    void OnSequenceActivated(AM *, ui32x _uiCode, f32x _fNow, f32x _fTime) override
    {
        m_kEvents.push_back({AM::ANIM_ACTIVATED, _uiCode, "", _fTime, _fNow});
    }
    void OnSequenceDeactivated(AM *, ui32x _uiCode, f32x _fNow, f32x _fTime) override
    {
        m_kEvents.push_back({AM::ANIM_DEACTIVATED, _uiCode, "", _fTime, _fNow});
    }
    void OnTextKey(AM *, ui32x _uiCode, const char *_pcKey, f32x _fNow, f32x _fTime) override
    {
        // A null key is stored as an empty string, since std::string cannot be built from null.
        m_kEvents.push_back({AM::TEXT_KEY_EVENT, _uiCode, _pcKey ? _pcKey : "", _fTime, _fNow});
    }
    void OnSequenceEnd(AM *, ui32x _uiCode, f32x _fNow, f32x _fTime) override
    {
        m_kEvents.push_back({AM::END_OF_SEQUENCE, _uiCode, "", _fTime, _fNow});
    }
};

f32x Frame(ui32x _uiFrame)
{
    // Each time is divided out from the frame number instead of summed up, so rounding does not
    // build up and the same frame gives the same float wherever it is computed.
    return f32x(_uiFrame) / 30.0f;
}

// The targets of the play-through, by frame.
ui32x TargetAt(ui32x _uiFrame)
{
    // At 30 Hz the requests fall at 0, 0.5, 3.333 and 5.0 s. Walk is asked for long before idle
    // reaches its "end" at 2.0, so the manager has to hold that request back.
    switch (_uiFrame)
    {
    case 0:
        return IDLE;
    case 15:
        return WALK;
    case 100:
        return RUN;
    case 150:
        return STOP;
    default:
        return 0;
    }
}

// The state of one frame, read after both the manager and the scene have been updated.
struct Frame30
{
    f32x m_fSpineX;
    ui32x m_uiCurrent;
    bool m_bChain;
    AM::TransitionState m_eState;
    NiPoint3 m_kVertex2;
};

std::vector<Frame30> Play(AM *_pkManager, ui32x _uiFrames, ui32x _uiFirst = 0)
{
    std::vector<Frame30> kFrames;
    NiAVObject *pkSpine = _pkManager->GetNIFRoot()->FindByName("Bip01 Spine");
    NiGeometry *pkBody = NiDynamicCast<NiGeometry>(_pkManager->GetNIFRoot()->FindByName("Body"));
    // The first frame moves only the clock. The targets are looked up by frames since the start,
    // so the same play-through can run later on the timeline.
    for (ui32x ui = _uiFirst; ui < _uiFirst + _uiFrames; ui++)
    {
        if (ui32x uiTarget = TargetAt(ui - _uiFirst))
        {
            EXPECT_TRUE(_pkManager->SetTargetAnimation(uiTarget));
        }
        // The manager goes first and the scene follows at the same time. The values below are read
        // after both, so the state and the pose belong to one frame.
        _pkManager->Update(Frame(ui));
        _pkManager->GetNIFRoot()->Update(Frame(ui));
        Frame30 kFrame;
        kFrame.m_fSpineX = pkSpine->GetTranslate().x;
        kFrame.m_uiCurrent = _pkManager->GetCurrentAnimation();
        kFrame.m_bChain = _pkManager->GetChainActive();
        kFrame.m_eState = _pkManager->GetTransitionState();
        NiPoint3 akOut[3];
        NiGeometryData *pkData = pkBody->GetModelData();
        // Skins the vertices on the CPU with the bones as they now stand. Vertex 2 is kept because
        // it hangs wholly on the head, so it also tests the parent chain and the bone offset.
        pkBody->GetSkinInstance()->Deform(pkData->GetVertices(), nullptr, 3, akOut, nullptr, nullptr, nullptr, 12);
        kFrame.m_kVertex2 = akOut[2];
        kFrames.push_back(kFrame);
    }
    return kFrames;
}

// The phase within a loop of one second. Using floor keeps the result from 0 up to 1 for negative
// input too: -0.25 gives 0.75.
f32x Frac(f32x _f)
{
    return _f - std::floor(_f);
}
} // namespace

class KfmActor : public AnimTest
{
};

TEST_F(KfmActor, ARiderPlaysItsSet)
{
    const std::string kDir = KfmTestDir();
    WriteRider(kDir);
    KfmWrite(kDir + "rider.kfm", TextSet());
    NiKFMActorManagerPtr spManager = AM::Create((kDir + "rider.kfm").c_str(), false);
    ASSERT_TRUE(spManager);
    ASSERT_EQ(spManager->GetSequences().size(), 4u);
    EXPECT_EQ(spManager->GetCurrentAnimation(), AM::SEQID_NONE);
    // The set has no code 9, so the request is refused and leaves the target as it was.
    EXPECT_FALSE(spManager->SetTargetAnimation(9));
    EXPECT_EQ(spManager->GetTargetAnimation(), AM::SEQID_NONE);
    NiPointer<Recorder> spRecorder = new Recorder;
    spManager->SetCallbackObject(spRecorder);
    // Registers event types 0 to 3 for every sequence. Only type 2 is given a text key, so
    // "start", "end" and "morph:a" should not show up among the recorded keys.
    for (ui32x uiType = 0; uiType < 4; uiType++)
        spManager->RegisterCallback(AM::EventType(uiType), AM::SEQID_ANY, uiType == 2 ? "morph:b" : nullptr);
    // Cloned before anything has played, so both managers start from the same state and can be
    // compared frame by frame later.
    NiKFMActorManagerPtr spClone = spManager->Clone();
    ASSERT_TRUE(spClone);

    std::vector<Frame30> kFrames = Play(spManager, 600);
    // The first update plays the target at once; idle alone until its "end" at 2.0.
    EXPECT_EQ(kFrames[0].m_uiCurrent, IDLE);
    // Frame 45 is 1.5 s, and idle moves one unit per second. Walk has been the target since frame
    // 15, so the state is already BLENDING although idle still plays alone.
    EXPECT_NEAR(kFrames[45].m_fSpineX, 1.5f, 1e-3f);
    EXPECT_EQ(kFrames[45].m_eState, AM::BLENDING);
    EXPECT_EQ(kFrames[45].m_uiCurrent, IDLE);
    // The blend runs from 2.0 to 2.5 and completes in the first update after it.
    EXPECT_EQ(kFrames[75].m_uiCurrent, IDLE);
    EXPECT_EQ(kFrames[76].m_uiCurrent, WALK);
    EXPECT_EQ(kFrames[76].m_eState, AM::NO_TRANSITION);
    // Walk, held at "start" during the blend, plays from it when the blend is done.
    for (ui32x ui : {80u, 88u, 96u})
    {
        // Walk loops once a second from 2.5 s. Frame 96 is 3.2 s, so the phase is 0.7 and x is 17.
        f32x fX = 10.0f + 10.0f * Frac(Frame(ui) - 2.5f);
        EXPECT_NEAR(kFrames[ui].m_fSpineX, fX, 1e-3f) << ui;
        // Every vertex follows the spine (the head's bind offset cancels).
        EXPECT_NEAR(kFrames[ui].m_kVertex2.x, fX, 1e-3f) << ui;
        EXPECT_NEAR(kFrames[ui].m_kVertex2.y, 1.0f, 1e-4f) << ui;
    }
    // The morph to run keeps the phase of the morph keys.
    EXPECT_EQ(kFrames[101].m_eState, AM::MORPHING);
    for (ui32x ui : {130u, 141u})
    {
        EXPECT_EQ(kFrames[ui].m_uiCurrent, RUN);
        // The phase still counts from walk's start at 2.5, because run has the same length and
        // morph key times. The morph ends about 3.833 s; frame 130 at 4.333 s gives phase 0.833
        // and x = 183.3, frame 141 at 4.7 s gives 0.2 and x = 120.
        EXPECT_NEAR(kFrames[ui].m_fSpineX, 100.0f + 100.0f * Frac(Frame(ui) - 2.5f), 1e-2f) << ui;
    }
    // The chain to stop stays on idle until 0.0333 s before idle's "end" (idle lands at its
    // start at 5.0: "end" at 7.0), then blends to stop.
    EXPECT_TRUE(kFrames[160].m_bChain);
    EXPECT_EQ(kFrames[200].m_uiCurrent, IDLE);
    EXPECT_TRUE(kFrames[200].m_bChain);
    // Frame 208 is 6.933 s: the 0.2 s hop from run to idle is long done, and the hop to stop has
    // not begun. It begins around frame 209, at 6.967 s.
    EXPECT_EQ(kFrames[208].m_eState, AM::NO_TRANSITION);
    EXPECT_EQ(kFrames[209].m_uiCurrent, IDLE);
    // Frame 230 is 7.667 s, well past the 0.2 s blend out of idle, so the chain is finished and
    // its flag cleared.
    EXPECT_EQ(kFrames[230].m_uiCurrent, STOP);
    EXPECT_FALSE(kFrames[230].m_bChain);
    EXPECT_NEAR(kFrames[599].m_fSpineX, -5.0f, 1e-4f);
    EXPECT_NEAR(kFrames[599].m_kVertex2.x, -5.0f, 1e-4f);

    // Events: in time order, equal times in prediction order, each in the first update after
    // its time.
    const std::vector<Recorded> &rkEvents = spRecorder->m_kEvents;
    ASSERT_FALSE(rkEvents.empty());
    for (size_t ui = 0; ui < rkEvents.size(); ui++)
    {
        // The two bounds together say that an event is neither delivered early nor held for a
        // later frame. The small extra margin on the lower one allows for float rounding.
        EXPECT_LT(rkEvents[ui].m_fEventTime, rkEvents[ui].m_fUpdateTime) << ui;
        EXPECT_GE(rkEvents[ui].m_fEventTime, rkEvents[ui].m_fUpdateTime - 1.0f / 30.0f - 1e-4f) << ui;
        if (ui)
        {
            EXPECT_LE(rkEvents[ui - 1].m_fEventTime, rkEvents[ui].m_fEventTime) << ui;
        }
    }
    // Returns the first match in order of arrival, or null. The pointer leads into the recorder's
    // vector, so it is good only while nothing more is recorded.
    auto kFind = [&](AM::EventType _eType, ui32x _uiCode, f32x _fAfter) -> const Recorded * {
        for (const Recorded &rkEvent : rkEvents)
        {
            if (rkEvent.m_eType == _eType && rkEvent.m_uiCode == _uiCode && rkEvent.m_fEventTime >= _fAfter)
                return &rkEvent;
        }
        return nullptr;
    };
    const Recorded *pkIdleOff = kFind(AM::ANIM_DEACTIVATED, IDLE, 0.0f);
    const Recorded *pkIdleEnd = kFind(AM::END_OF_SEQUENCE, IDLE, 0.0f);
    const Recorded *pkWalkOn = kFind(AM::ANIM_ACTIVATED, WALK, 0.0f);
    ASSERT_TRUE(pkIdleOff && pkIdleEnd && pkWalkOn);
    EXPECT_NEAR(pkIdleOff->m_fEventTime, 2.0f, 1e-4f);
    EXPECT_NEAR(pkIdleEnd->m_fEventTime, 2.0f, 1e-4f);
    // Both pointers lead into the same vector, so this compares order of arrival: with equal
    // times, the deactivation comes before the end of sequence.
    EXPECT_LT(pkIdleOff, pkIdleEnd);
    EXPECT_NEAR(pkWalkOn->m_fEventTime, 2.5f, 1e-4f);
    // The event is due at 2.5, which is frame 75 itself. An update at exactly that time does not
    // deliver it; frame 76 at 2.533 s does.
    EXPECT_NEAR(pkWalkOn->m_fUpdateTime, Frame(76), 1e-5f);
    // Walk's "morph:b" at 3.0, 4.0 ...; run's at 4.0 once the morph is done.
    const Recorded *pkWalkKey = kFind(AM::TEXT_KEY_EVENT, WALK, 0.0f);
    ASSERT_TRUE(pkWalkKey);
    EXPECT_EQ(pkWalkKey->m_kKey, "morph:b");
    EXPECT_NEAR(pkWalkKey->m_fEventTime, 3.0f, 1e-3f);
    const Recorded *pkRunKey = kFind(AM::TEXT_KEY_EVENT, RUN, 4.0f);
    ASSERT_TRUE(pkRunKey);
    EXPECT_NEAR(pkRunKey->m_fEventTime, 4.0f, 1e-3f);

    // The clone plays the same frames.
    std::vector<Frame30> kCloneFrames = Play(spClone, 600);
    for (ui32x ui = 0; ui < 600; ui++)
    {
        // Exact comparison is meant here: the same times through the same steps must give the same
        // floats.
        EXPECT_EQ(kCloneFrames[ui].m_fSpineX, kFrames[ui].m_fSpineX) << ui;
        EXPECT_EQ(kCloneFrames[ui].m_uiCurrent, kFrames[ui].m_uiCurrent) << ui;
    }
    EXPECT_EQ(spClone->GetTargetAnimation(), STOP);

    // Reset: no target, nothing playing; the set plays again from its start.
    spManager->Reset();
    EXPECT_EQ(spManager->GetTargetAnimation(), AM::SEQID_NONE);
    EXPECT_EQ(spManager->GetCurrentAnimation(), AM::SEQID_NONE);
    for (const auto &rkEntry : spManager->GetSequences())
        EXPECT_EQ(rkEntry.second->GetState(), NiControllerSequence::INACTIVE);
    // Starts at frame 900, 30 s on the clock. The larger times round differently, so the
    // comparison has a tolerance. The 100 frames end just before run is requested.
    std::vector<Frame30> kAgain = Play(spManager, 100, 900);
    for (ui32x ui = 0; ui < 100; ui++)
        EXPECT_NEAR(kAgain[ui].m_fSpineX, kFrames[ui].m_fSpineX, 1e-3f) << ui;
}

TEST_F(KfmActor, BinarySetsPlayTheSameFrames)
{
    const std::string kDir = KfmTestDir();
    WriteRider(kDir);
    KfmWrite(kDir + "text.kfm", TextSet());
    KfmWrite(kDir + "binary.kfm", BinarySet());
    NiKFMActorManagerPtr spText = AM::Create((kDir + "text.kfm").c_str(), false);
    NiKFMActorManagerPtr spBinary = AM::Create((kDir + "binary.kfm").c_str(), false);
    ASSERT_TRUE(spText && spBinary);
    std::vector<Frame30> kText = Play(spText, 600);
    std::vector<Frame30> kBinary = Play(spBinary, 600);
    for (ui32x ui = 0; ui < 600; ui++)
    {
        // Both files describe the same set, so a difference in a parsed duration, key pair or
        // chain item would show up as a different position or current sequence in some frame.
        EXPECT_EQ(kBinary[ui].m_fSpineX, kText[ui].m_fSpineX) << ui;
        EXPECT_EQ(kBinary[ui].m_uiCurrent, kText[ui].m_uiCurrent) << ui;
    }

    // Cross-fade, default 1 (cross-fade 0.4 s) and default 2 (blend 0.3 s).
    KfmWrite(kDir + "second.kfm", SecondBinarySet());
    NiKFMActorManagerPtr spSecond = AM::Create((kDir + "second.kfm").c_str(), false);
    ASSERT_TRUE(spSecond);
    struct Step
    {
        ui32x m_uiTarget;
        AM::TransitionState m_eState;
        f32x m_fDuration;
        ui32x m_uiFrom;
    };
    // Each row starts from the target of the row before, so the order matters. The 0.5 s is the
    // transition's own; 0.4 and 0.3 s come from the defaults in the set's header.
    const Step akSteps[] = {{WALK, AM::CROSSFADING, 0.5f, IDLE}, {RUN, AM::CROSSFADING, 0.4f, WALK},
                            {IDLE, AM::BLENDING, 0.3f, RUN}};
    ui32x uiFrame = 0;
    spSecond->SetTargetAnimation(IDLE);
    spSecond->Update(Frame(uiFrame++));
    for (const Step &rkStep : akSteps)
    {
        ASSERT_EQ(spSecond->GetCurrentAnimation(), rkStep.m_uiFrom);
        spSecond->SetTargetAnimation(rkStep.m_uiTarget);
        // Read before the frame number moves on, so this is the time of the update that starts the
        // transition. No key pairs are given, so nothing delays it.
        const f32x fStart = Frame(uiFrame);
        spSecond->Update(Frame(uiFrame++));
        EXPECT_EQ(spSecond->GetTransitionState(), rkStep.m_eState) << rkStep.m_uiTarget;
        EXPECT_EQ(spSecond->GetNextAnimation(), rkStep.m_uiTarget);
        // Complete in the first update after start + duration.
        while (Frame(uiFrame) <= fStart + rkStep.m_fDuration)
        {
            spSecond->Update(Frame(uiFrame++));
            spSecond->GetNIFRoot()->Update(Frame(uiFrame - 1));
            EXPECT_EQ(spSecond->GetCurrentAnimation(), rkStep.m_uiFrom);
        }
        spSecond->Update(Frame(uiFrame++));
        EXPECT_EQ(spSecond->GetCurrentAnimation(), rkStep.m_uiTarget);
    }
}

TEST_F(KfmActor, BlendsWhoseStartKeysCannotComeStartAtOnce)
{
    const std::string kDir = KfmTestDir();
    WriteRider(kDir);
    KfmWrite(kDir + "rider.kfm", TextSet());
    NiKFMActorManagerPtr spManager = AM::Create((kDir + "rider.kfm").c_str(), false);
    ASSERT_TRUE(spManager);
    NiKFMTool *pkTool = spManager->GetKFMTool();
    // Idle has no key "nokey"; stop is clamped past its "end" after a second.
    ASSERT_EQ(pkTool->AddTransition(IDLE, RUN, NiKFMTool::TYPE_BLEND, 0.25f), NiKFMTool::KFM_SUCCESS);
    ASSERT_EQ(pkTool->AddTextKeyPair(IDLE, RUN, "nokey", "morph:b"), NiKFMTool::KFM_SUCCESS);
    ASSERT_EQ(pkTool->AddTransition(STOP, IDLE, NiKFMTool::TYPE_BLEND, 0.25f), NiKFMTool::KFM_SUCCESS);
    ASSERT_EQ(pkTool->AddTextKeyPair(STOP, IDLE, "end", "start"), NiKFMTool::KFM_SUCCESS);
    // The set already leads from run to stop through idle. This puts a direct 0.1 s blend in its
    // place, so stop becomes the next animation without a detour.
    ASSERT_EQ(pkTool->AddTransition(RUN, STOP, NiKFMTool::TYPE_BLEND, 0.1f), NiKFMTool::KFM_SUCCESS);
    NiPointer<Recorder> spRecorder = new Recorder;
    spManager->SetCallbackObject(spRecorder);
    spManager->RegisterCallback(AM::ANIM_ACTIVATED, AM::SEQID_ANY);

    ui32x uiFrame = 0;
    // The frame number moves on after the updates, so Frame(uiFrame) read between steps is the
    // time of the step to come. The start times below rely on that.
    auto kStep = [&]() {
        spManager->Update(Frame(uiFrame));
        spManager->GetNIFRoot()->Update(Frame(uiFrame));
        uiFrame++;
    };
    spManager->SetTargetAnimation(IDLE);
    kStep();
    kStep();
    spManager->SetTargetAnimation(RUN);
    const f32x fStart = Frame(uiFrame);
    kStep();
    EXPECT_EQ(spManager->GetTransitionState(), AM::BLENDING);
    EXPECT_EQ(spManager->GetNextAnimation(), RUN);
    // A new target waits for the transition to complete.
    spManager->SetTargetAnimation(STOP);
    // The blend starts at frame 2, 0.067 s, and ends at 0.317 s, between frames 9 and 10. Frame 10
    // completes it, while the recorded event keeps the exact end time.
    while (Frame(uiFrame) <= fStart + 0.25f)
    {
        kStep();
        EXPECT_EQ(spManager->GetNextAnimation(), RUN);
    }
    kStep();
    EXPECT_EQ(spManager->GetCurrentAnimation(), RUN);
    // Predicted with the same start: run's activation at start + 0.25.
    ASSERT_FALSE(spRecorder->m_kEvents.empty());
    EXPECT_EQ(spRecorder->m_kEvents.back().m_uiCode, RUN);
    EXPECT_NEAR(spRecorder->m_kEvents.back().m_fEventTime, fStart + 0.25f, 1e-4f);
    // Run landed at "morph:b" (0.5): 150 when the blend is done.
    f32x fRunX = spManager->GetNIFRoot()->FindByName("Bip01 Spine")->GetTranslate().x;
    EXPECT_GE(fRunX, 150.0f - 1e-3f);
    // Run has played on for the 0.017 s between the end of the blend and frame 10. At 100 units a
    // second that adds about 1.67, giving 151.67.
    EXPECT_LE(fRunX, 152.0f);

    // The stop request made during the blend was kept, and the first update after completion takes
    // it up.
    kStep();
    EXPECT_EQ(spManager->GetNextAnimation(), STOP);
    // 60 frames are 2 s, enough for the 0.1 s blend and for all of stop's one second. Stop is
    // clamped, so its "end" does not come round again and the blend to idle cannot wait for it.
    for (ui32x ui = 0; ui < 60; ui++)
        kStep();
    ASSERT_EQ(spManager->GetCurrentAnimation(), STOP);
    spManager->SetTargetAnimation(IDLE);
    const f32x fStopStart = Frame(uiFrame);
    kStep();
    EXPECT_EQ(spManager->GetTransitionState(), AM::BLENDING);
    while (Frame(uiFrame) <= fStopStart + 0.25f)
        kStep();
    kStep();
    EXPECT_EQ(spManager->GetCurrentAnimation(), IDLE);
}

TEST_F(KfmActor, CreationFailures)
{
    const std::string kDir = KfmTestDir();
    WriteRider(kDir);
    struct Row
    {
        const char *m_pcWhat;
        std::string m_kText;
    };
    // Each row is broken in one way: no MODEL line, a NULL root name, a model file that does not
    // exist, a root not found in the model, and a MODEL line cut off before its root name. Each
    // must make Create return null.
    const Row akRows[] = {
        {"no model", KfmLines({";Tolvanek KFM File Version 1.1", "ANIMATION#EVENTCODE 1#a#a.kf#INDEX 0"})},
        {"no root name", KfmLines({";Tolvanek KFM File Version 1.1", "MODEL#rider.nif#NULL"})},
        {"missing model file", KfmLines({";Tolvanek KFM File Version 1.1", "MODEL#nothere.nif#Bip01"})},
        {"absent root", KfmLines({";Tolvanek KFM File Version 1.1", "MODEL#rider.nif#Bip99"})},
        {"damaged set", KfmLines({";Tolvanek KFM File Version 1.1", "MODEL#rider.nif"})},
    };
    for (const Row &rkRow : akRows)
    {
        KfmWrite(kDir + "bad.kfm", rkRow.m_kText);
        EXPECT_EQ(AM::Create((kDir + "bad.kfm").c_str(), false), nullptr) << rkRow.m_pcWhat;
    }
    EXPECT_EQ(AM::Create((kDir + "none.kfm").c_str(), false), nullptr);
    // A sequence whose KF file is missing is simply not there.
    KfmWrite(kDir + "partial.kfm", KfmLines({";Tolvanek KFM File Version 1.1", "MODEL#rider.nif#Bip01",
                                             "ANIMATION#EVENTCODE 1#idle#anims\\rider.kf#INDEX 0",
                                             "ANIMATION#EVENTCODE 2#x#anims\\missing.kf#INDEX 0",
                                             "ANIMATION#EVENTCODE 3#y#anims\\rider.kf#INDEX 9"}));
    NiKFMActorManagerPtr spManager = AM::Create((kDir + "partial.kfm").c_str(), true);
    ASSERT_TRUE(spManager);
    EXPECT_TRUE(spManager->GetSequence(1));
    EXPECT_FALSE(spManager->GetSequence(2));
    EXPECT_FALSE(spManager->SetTargetAnimation(2));
    // The KF file exists but holds four sequences, so index 9 finds nothing and code 3 cannot be a
    // target.
    EXPECT_FALSE(spManager->SetTargetAnimation(3));
    // NONE stops the current sequence at once.
    EXPECT_TRUE(spManager->SetTargetAnimation(1));
    spManager->Update(0.0f);
    EXPECT_EQ(spManager->GetSequence(1)->GetState(), NiControllerSequence::ANIMATING);
    // Unlike an absent code, NONE is accepted as a target. It takes effect in the next Update,
    // which leaves the sequence inactive without a blend.
    EXPECT_TRUE(spManager->SetTargetAnimation(AM::SEQID_NONE));
    spManager->Update(0.1f);
    EXPECT_EQ(spManager->GetCurrentAnimation(), AM::SEQID_NONE);
    EXPECT_EQ(spManager->GetSequence(1)->GetState(), NiControllerSequence::INACTIVE);
}

// Uses a plain TEST because it calls NiInit and NiShutdown itself. The inner block releases the
// manager before the shutdown, so no engine object outlives the library.
TEST(KfmActorPool, ShutdownFreesTheEventBlocks)
{
    NiInit();
    {
        const std::string kDir = ::testing::TempDir() + "kfm_pool/";
        WriteRider(kDir);
        KfmWrite(kDir + "rider.kfm", TextSet());
        NiKFMActorManagerPtr spManager = AM::Create((kDir + "rider.kfm").c_str(), false);
        ASSERT_TRUE(spManager);
        // With this registration the update below has an event to predict, and queuing it takes at
        // least one block from the pool. The count is then above zero before the shutdown and must
        // be zero after it.
        spManager->RegisterCallback(AM::END_OF_SEQUENCE, AM::SEQID_ANY);
        spManager->SetTargetAnimation(IDLE);
        spManager->Update(0.0f);
        EXPECT_GE(AM::GetEventPoolBlockCount(), 1u);
    }
    NiShutdown();
    EXPECT_EQ(AM::GetEventPoolBlockCount(), 0u);
}

TEST_F(KfmActor, PredictionsFollowThePlanThroughChains)
{
    const std::string kDir = KfmTestDir();
    WriteRider(kDir);
    KfmWrite(kDir + "rider.kfm", TextSet());
    NiKFMActorManagerPtr spManager = AM::Create((kDir + "rider.kfm").c_str(), false);
    ASSERT_TRUE(spManager);
    spManager->RegisterCallback(AM::ANIM_ACTIVATED, AM::SEQID_ANY);
    spManager->RegisterCallback(AM::ANIM_DEACTIVATED, AM::SEQID_ANY);
    // Walks the queue without removing anything and returns the time of the first match. -FLT_MAX
    // means that no such event is queued.
    auto kQueued = [&](AM::EventType _eType, ui32x _uiCode) {
        for (const AM::Event *pkEvent = spManager->GetFirstEvent(); pkEvent; pkEvent = pkEvent->m_pkNext)
        {
            if (pkEvent->m_eType == _eType && pkEvent->m_uiCode == _uiCode)
                return pkEvent->m_fTime;
        }
        return -FLT_MAX;
    };
    spManager->SetTargetAnimation(RUN);
    spManager->Update(0.0f);
    spManager->GetNIFRoot()->Update(0.0f);
    spManager->Update(0.5f);
    spManager->GetNIFRoot()->Update(0.5f);
    // Run -> stop through idle, planned at 1.0: run leaves at once, idle comes after the 0.2 s
    // hop, plays its 2 s from its start, and stop comes 0.2 s after idle leaves.
    spManager->SetTargetAnimation(STOP);
    spManager->Update(1.0f);
    EXPECT_TRUE(spManager->GetChainActive());
    EXPECT_NEAR(kQueued(AM::ANIM_DEACTIVATED, RUN), 1.0f, 1e-5f);
    EXPECT_NEAR(kQueued(AM::ANIM_ACTIVATED, IDLE), 1.2f, 1e-5f);
    // Idle becomes active at 1.2 and plays its 2 s, so it leaves at 3.2. The 0.2 s blend then puts
    // stop's activation at 3.4.
    EXPECT_NEAR(kQueued(AM::ANIM_DEACTIVATED, IDLE), 1.0f + 2.0f + 0.2f, 1e-4f);
    EXPECT_NEAR(kQueued(AM::ANIM_ACTIVATED, STOP), 1.2f + 2.0f + 0.2f, 1e-4f);

    // When the hop out of idle is itself a chain, nothing is predicted past it.
    NiKFMTool *pkTool = spManager->GetKFMTool();
    // Replaces the set's plain blend from idle to stop with a chain through walk, while the
    // manager is already on its way from run to idle.
    ASSERT_EQ(pkTool->AddTransition(IDLE, STOP, NiKFMTool::TYPE_CHAIN, 0.2f), NiKFMTool::KFM_SUCCESS);
    ASSERT_EQ(pkTool->AddChainItem(IDLE, STOP, WALK, -1.0f), NiKFMTool::KFM_SUCCESS);
    spManager->RegisterCallback(AM::ANIM_ACTIVATED, STOP);
    // Stop's activation was queued for 3.4 by the update at 1.0 and must now be gone. The time is
    // still inside the first hop, from 1.0 to 1.2, so idle's activation remains ahead.
    spManager->Update(1.05f);
    EXPECT_EQ(kQueued(AM::ANIM_ACTIVATED, STOP), -FLT_MAX);
    EXPECT_NEAR(kQueued(AM::ANIM_ACTIVATED, IDLE), 1.2f, 1e-5f);
}
