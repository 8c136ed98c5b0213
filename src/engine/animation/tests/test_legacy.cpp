// Old animation data: sequences and their stream helper, sequences from KF files, the
// conversion of old look-at, roll and path controllers, and the keyframe manager.
#include "AnimTest.h"
#include "engine/animation/NiKeyData.h"
#include "engine/animation/NiKeyframeManager.h"
#include "engine/animation/NiLookAt.h"
#include "engine/animation/NiPath.h"
#include "engine/animation/NiSequence.h"
#include "engine/animation/NiSimpleControllers.h"
#include "engine/animation/NiTransformController.h"
#include "engine/animation/NiValueInterpolators.h"
#include "engine/main/NiNode.h"
#include <cstdio>
#include <fstream>

namespace
{
const ui32x V_OLD = NiStream::MakeVersion(10, 1, 0, 0);
const ui32x V_NEW = NiStream::MakeVersion(10, 2, 0, 0);
const ui32x V_KF_OLD = NiStream::MakeVersion(4, 0, 0, 2);
// The link value for no object. Other links are positions in the file's object order, so adding an
// object in the middle of a test file shifts the links after it.
const ui32x NONE = 0xFFFFFFFF;

// A scene node of files from 10.0 on: name, extra data, controller, flags, transform,
// properties, collision object, children, effects.
void Node(AnimNif &_rkNif, const char *_pcName, ui32x _uiController, const std::vector<ui32x> &_kChildren)
{
    // The fields carry no tags, so their order and widths must match what the loader reads.
    _rkNif.ObjectStart().Str(_pcName).U32(0).U32(_uiController).U16(0x000C);
    _rkNif.F32(0).F32(0).F32(0);
    // Nine values for an identity rotation, then a scale of 1.
    for (f32x f : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f})
        _rkNif.F32(f);
    // No properties, no collision object, then the number of child links that follow.
    _rkNif.U32(0).U32(NONE).U32(ui32x(_kChildren.size()));
    for (ui32x uiChild : _kChildren)
        _rkNif.U32(uiChild);
    _rkNif.U32(0);
}

// The leading part that the controllers here share. The caller appends the fields of the
// particular class right after it.
void TimeController(AnimNif &_rkNif, ui32x _uiNext, ui32x _uiTarget, f32x _fLo = 0.0f, f32x _fHi = 1.0f)
{
    _rkNif.U32(_uiNext).U16(0x0008).F32(1.0f).F32(0.0f).F32(_fLo).F32(_fHi).U32(_uiTarget);
}

// Two linear keys at times 0 and 1, so the value at 0.5 is the mean of _fA and _fB.
void FloatData(AnimNif &_rkNif, f32x _fA, f32x _fB)
{
    _rkNif.ObjectStart().U32(2).U32(NK::LINKEY).F32(0.0f).F32(_fA).F32(1.0f).F32(_fB);
}

// An old scene: node 0 with controllers in the given order (look-at, roll, path), and the
// look-at target node.
std::string OldScene(ui32x _uiVersion, const std::vector<const char *> &_kControllers)
{
    std::vector<const char *> kClasses = {"NiNode", "NiNode"};
    for (const char *pc : _kControllers)
        kClasses.push_back(pc);
    kClasses.push_back("NiFloatData");
    kClasses.push_back("NiPosData");
    AnimNif kNif(_uiVersion);
    kNif.Objects(kClasses);
    const ui32x uiCount = ui32x(_kControllers.size());
    // Nodes are 0 and 1 and the controllers start at 2. With two controllers the float data is
    // object 4 and the position data 5; with one they are 3 and 4.
    const ui32x uiFloat = 2 + uiCount, uiPos = 3 + uiCount;
    Node(kNif, "object", 2, {1});
    Node(kNif, "target", NONE, {});
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        kNif.ObjectStart();
        // Controller ui is object 2 + ui, so the next one is 3 + ui and the last links to none.
        // The range ends at 2 while the float keys end at 1, which lets a test tell which of them
        // set the end time.
        TimeController(kNif, ui + 1 < uiCount ? 3 + ui : NONE, 0, 0.0f, 2.0f);
        // Copied into a string so that == compares the text and not the pointers.
        std::string kClass = _kControllers[ui];
        // The order of the fields differs per class. Look-at has flags and the target node; roll
        // has just its key data. The path branch writes flags, bank direction -1, maximum angle
        // 0.5, another float, axis 1 and the links to position and float data, in that order.
        if (kClass == "NiLookAtController")
            kNif.U16(NiLookAtFlags::Make(NiLookAtFlags::Z, true)).U32(1);
        else if (kClass == "NiRollController")
            kNif.U32(uiFloat);
        else
            kNif.U16(0x0022).U32(-1).F32(0.5f).F32(0.0f).U16(1).U32(uiPos).U32(uiFloat);
    }
    FloatData(kNif, 0.0f, 1.0f);
    // Position keys (0, 0, 0) at time 0 and (4, 0, 0) at time 1, so fraction 0.5 lies at x = 2.
    kNif.ObjectStart().U32(2).U32(NK::LINKEY).F32(0).F32(0).F32(0).F32(0).F32(1).F32(4).F32(0).F32(0);
    kNif.Root();
    return kNif.Bytes();
}

NiNode *LoadedObject(NiStream &_rkStream)
{
    // Gives null when the first root is not a node, so callers check before use.
    return NiDynamicCast<NiNode>(_rkStream.GetRootObjectAt(0));
}

ui32x CountControllers(NiObjectNET *_pkObject)
{
    ui32x uiCount = 0;
    for (NiTimeController *pk = _pkObject->GetControllerHead(); pk; pk = pk->GetNext())
        uiCount++;
    return uiCount;
}

// Header of files before class tables: the line, the version and the object count; each
// object then starts with its class name.
void OldHeader(AnimNif &_rkNif, ui32x _uiVersion, ui32x _uiCount)
{
    for (const char *pc = "Tolvanek File Format, Version 10.2.0.0\n"; *pc; pc++)
        _rkNif.U8(ui8x(*pc));
    _rkNif.U32(_uiVersion).U32(_uiCount);
}

// The oldest KF form: a stream helper with text keys and two named controllers.
std::string OldKf(const char *_pcName, bool _bExtraUnpaired = false)
{
    AnimNif kNif(V_KF_OLD);
    // Object order: 0 helper, 1 text keys, 2 and 3 names, 4 and 5 controllers, 6 key data, and 7
    // the extra name if asked for. The count must agree with what is written.
    OldHeader(kNif, V_KF_OLD, _bExtraUnpaired ? 8 : 7);
    // The helper heads two linked lists: extra data from object 1 and controllers from object 4.
    // Names and controllers are matched by their place in these lists, after the text keys.
    kNif.Str("NiSequenceStreamHelper").Str(_pcName).U32(1).U32(4);
    kNif.Str("NiTextKeyExtraData").U32(2).U32(0).U32(2).F32(0.0f).Str("start").F32(1.0f).Str("end");
    kNif.Str("NiStringExtraData").U32(3).U32(0).Str("Bip01");
    // With the extra name the list runs on to object 7, which has no third controller to go with.
    kNif.Str("NiStringExtraData").U32(_bExtraUnpaired ? 7 : NONE).U32(0).Str("Bip01 Head");
    kNif.Str("NiKeyframeController");
    TimeController(kNif, 5, NONE);
    kNif.U32(6);
    kNif.Str("NiKeyframeController");
    TimeController(kNif, NONE, NONE);
    // Both controllers link to the same key data, object 6, yet each has to come out as a
    // controller of its own.
    kNif.U32(6);
    kNif.Str("NiKeyframeData").U32(0).U32(2).U32(NK::LINKEY).F32(0).F32(0).F32(0).F32(0).F32(1).F32(1).F32(0).F32(0);
    kNif.U32(0);
    if (_bExtraUnpaired)
        kNif.Str("NiStringExtraData").U32(NONE).U32(0).Str("Bip01 Tail");
    kNif.Root();
    return kNif.Bytes();
}

NiTextKeyExtraData *TextKeysFor(const char *_pcKey)
{
    NiTextKey *pkKeys = new NiTextKey[1];
    pkKeys[0].SetText(_pcKey);
    return new NiTextKeyExtraData(pkKeys, 1);
}

std::string WriteTemp(const std::string &_kName, const std::string &_kBytes)
{
    std::string kPath = ::testing::TempDir() + _kName;
    // The unnamed stream is closed at the end of this statement, so the file is complete when the
    // path is returned.
    std::ofstream(kPath, std::ios::binary) << _kBytes;
    return kPath;
}

// A sequence object of current files: name, value, text keys and (node, controller) pairs.
void SequenceObject(AnimNif &_rkNif, const char *_pcName, ui32x _uiTextKeys,
                    const std::vector<std::pair<const char *, ui32x>> &_kPairs)
{
    // The 7 has no use in playback here; it is a marker that a test reads back through GetUnused.
    _rkNif.ObjectStart().Str(_pcName).U32(7).U32(_uiTextKeys).U32(ui32x(_kPairs.size()));
    for (const auto &rkPair : _kPairs)
        _rkNif.Str(rkPair.first).U32(rkPair.second);
}
} // namespace

class Legacy : public AnimTest
{
};

TEST_F(Legacy, OldLookAtAndRollControllersBecomeOneTransformController)
{
    struct Row
    {
        const char *m_pcWhat;
        ui32x m_uiVersion;
        std::vector<const char *> m_kControllers;
        bool m_bConverted;
        bool m_bRoll;
    };
    // The roll ends up inside the look-at interpolator, so the order of the two in the controller
    // list matters. The last row differs from the first only in its version, which shows that the
    // file version decides on the conversion.
    const Row akRows[] = {
        {"look-at then roll", V_OLD, {"NiLookAtController", "NiRollController"}, true, true},
        {"roll first: the roll is lost", V_OLD, {"NiRollController", "NiLookAtController"}, true, false},
        {"look-at alone", V_OLD, {"NiLookAtController"}, true, false},
        {"10.1.0.104 is left alone", NiStream::MakeVersion(10, 1, 0, 104), {"NiLookAtController", "NiRollController"},
         false, false},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_pcWhat);
        std::string kBytes = OldScene(rkRow.m_uiVersion, rkRow.m_kControllers);
        // Count, last version part and roll suffix together give each row a name of its own:
        // 2_0_roll, 2_0, 1_0 and 2_104.
        AnimDumpSeed(std::string("anim_legacy_lookat_") + std::to_string(rkRow.m_kControllers.size()) + "_" +
                         std::to_string(rkRow.m_uiVersion & 0xFF) + (rkRow.m_bRoll ? "_roll" : "") + ".nif",
                     kBytes);
        NiStream kStream;
        ASSERT_TRUE(Load(kStream, kBytes)) << kStream.GetLastErrorMessage();
        NiNode *pkObject = LoadedObject(kStream);
        ASSERT_TRUE(pkObject);
        // Both old controllers must still be there, in their old order, and none of the checks
        // further down apply.
        if (!rkRow.m_bConverted)
        {
            EXPECT_TRUE(NiIsKindOf<NiLookAtController>(pkObject->GetControllerHead()));
            EXPECT_EQ(CountControllers(pkObject), 2u);
            continue;
        }
        // Two controllers went in, so the roll must be gone from the list even where its keys were
        // lost.
        ASSERT_EQ(CountControllers(pkObject), 1u);
        NiTransformController *pkXform = NiDynamicCast<NiTransformController>(pkObject->GetControllerHead());
        ASSERT_TRUE(pkXform);
        EXPECT_EQ(pkXform->GetTarget(), pkObject);
        // The roll's keys set the key times again.
        EXPECT_EQ(pkXform->GetEndKeyTime(), rkRow.m_bRoll ? 1.0f : 2.0f);
        NiLookAtInterpolator *pkLookAt = NiDynamicCast<NiLookAtInterpolator>(pkXform->GetInterpolator());
        ASSERT_TRUE(pkLookAt);
        // Child 0 is object 1 of the file, the node that the old controller linked to.
        EXPECT_EQ(pkLookAt->GetLookAt(), pkObject->GetAt(0));
        EXPECT_EQ(pkLookAt->GetFlags(), NiLookAtFlags::Make(NiLookAtFlags::Z, true));
        NiFloatInterpolator *pkRoll =
            NiDynamicCast<NiFloatInterpolator>(pkLookAt->GetSubInterpolator(NiLookAtInterpolator::ROLL));
        EXPECT_EQ(pkRoll != nullptr, rkRow.m_bRoll);
        if (pkRoll)
        {
            f32x fRoll = 0.0f;
            // The roll keys go from 0 at time 0 to 1 at time 1, so half the time gives 0.5.
            ASSERT_TRUE(pkRoll->Update(0.5f, nullptr, fRoll));
            EXPECT_FLOAT_EQ(fRoll, 0.5f);
        }
    }
}

TEST_F(Legacy, OldLookAtTakesTheTransformKeys)
{
    // The node's transform controller (converted from its key-data link) keeps moving keys;
    // the look-at interpolator takes them over as its translation.
    NiPointer<NiNode> spObject = new NiNode;
    NiPointer<NiNode> spTarget = new NiNode;
    // This reference keeps the data alive. The conversion replaces the interpolator that uses it,
    // and the key counts are still read afterwards.
    NiTransformDataPtr spData = new NiTransformData;
    NiTransformData *pkData = spData;
    // The maker is looked up by key content and key type. It returns the common base type, so the
    // second key is found by stepping KeySize bytes and not by plain indexing.
    NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, NK::LINKEY)(2);
    static_cast<NiPosKey *>(NK::GetKeyAt(pkKeys, 0, NT::KeySize(NK::POSKEY, NK::LINKEY)))->m_kPos = NiPoint3(0, 0, 0);
    NiPosKey *pkLast = static_cast<NiPosKey *>(NK::GetKeyAt(pkKeys, 1, NT::KeySize(NK::POSKEY, NK::LINKEY)));
    pkLast->m_fTime = 1.0f;
    pkLast->m_kPos = NiPoint3(2, 0, 0);
    static_cast<NiPosKey *>(pkKeys)->m_fTime = 0.0f;
    // The array goes to the data and is not deleted here.
    pkData->ReplacePosAnim(pkKeys, 2, NK::LINKEY);
    pkData->ReplaceScaleAnim(FloatKeys(NK::LINKEY, {{0.0f, 1.0f}, {1.0f, 3.0f}}), 2, NK::LINKEY);
    NiTransformController *pkXform = new NiTransformController;
    pkXform->SetInterpolator(new NiTransformInterpolator(pkData));
    // Setting the target also puts the controller on the node's list. With the look-at below the
    // node has two, and the conversion has to leave one.
    pkXform->SetTarget(spObject);
    NiLookAtController *pkOld = new NiLookAtController;
    pkOld->SetLookAt(spTarget);
    // More bits than look-at flags have: the conversion keeps the low three, so 0x00FF becomes
    // 0x0007.
    pkOld->SetLookAtFlags(0x00FF);
    pkOld->SetTarget(spObject);

    // A stream whose file is old.
    NiStream kStream;
    // The scene in this stream plays no part. It is loaded so that the stream carries the old file
    // version, which the conversion needs in order to act on spObject.
    ASSERT_TRUE(Load(kStream, OldScene(V_OLD, {"NiRollController"})));
    NiConvertOldAnimation(kStream, spObject);
    ASSERT_EQ(CountControllers(spObject), 1u);
    NiLookAtInterpolator *pkLookAt = NiDynamicCast<NiLookAtInterpolator>(pkXform->GetInterpolator());
    ASSERT_TRUE(pkLookAt);
    EXPECT_EQ(pkLookAt->GetFlags(), 0x0007);
    // The keys are moved and not copied. Had the data kept its arrays as well, two owners would
    // hold the same keys.
    EXPECT_EQ(pkData->GetNumPosKeys(), 0u);
    EXPECT_EQ(pkData->GetNumScaleKeys(), 0u);
    NiPoint3 kPos;
    // Halfway between (0, 0, 0) and (2, 0, 0). The scale below goes from 1 to 3 and so gives 2.
    ASSERT_TRUE(pkLookAt->GetSubInterpolator(NiLookAtInterpolator::TRANSLATE)->Update(0.5f, nullptr, kPos));
    EXPECT_EQ(kPos, NiPoint3(1, 0, 0));
    f32x fScale = 0.0f;
    ASSERT_TRUE(pkLookAt->GetSubInterpolator(NiLookAtInterpolator::SCALE)->Update(0.5f, nullptr, fScale));
    EXPECT_EQ(fScale, 2.0f);
}

TEST_F(Legacy, OldPathControllerBecomesAPathInterpolator)
{
    std::string kBytes = OldScene(V_OLD, {"NiPathController"});
    AnimDumpSeed("anim_legacy_path.nif", kBytes);
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kBytes)) << kStream.GetLastErrorMessage();
    NiNode *pkObject = LoadedObject(kStream);
    ASSERT_TRUE(pkObject);
    ASSERT_EQ(CountControllers(pkObject), 1u);
    NiTransformController *pkXform = NiDynamicCast<NiTransformController>(pkObject->GetControllerHead());
    ASSERT_TRUE(pkXform);
    NiPathInterpolator *pkPath = NiDynamicCast<NiPathInterpolator>(pkXform->GetInterpolator());
    ASSERT_TRUE(pkPath);
    // The file's flags are 0x0022, two bits set, and they arrive as follow and open curve with
    // banking off. The next values are the -1, 0.5 and 1 that OldScene wrote.
    EXPECT_TRUE(pkPath->GetPath().GetFlag(NiPathState::FOLLOW_MASK));
    EXPECT_TRUE(pkPath->GetPath().GetFlag(NiPathState::OPEN_CURVE_MASK));
    EXPECT_FALSE(pkPath->GetPath().GetFlag(NiPathState::BANK_MASK));
    EXPECT_EQ(pkPath->GetPath().m_iBankDir, -1);
    EXPECT_EQ(pkPath->GetPath().m_fMaxBankAngle, 0.5f);
    EXPECT_EQ(pkPath->GetPath().m_sFollowAxis, 1);
    // The end time comes from the old controller's range of 0 to 2, not from the keys, which end
    // at 1.
    EXPECT_EQ(pkXform->GetEndKeyTime(), 2.0f);
    // It drives the node: halfway along the path at fraction 0.5.
    NiPointer<NiNode> spKeep = pkObject;
    // The stream lets go of its objects here; spKeep holds the node so that it outlives them.
    kStream.RemoveAllObjects();
    // At time 0.5 the float keys give fraction 0.5, and the position keys give x = 2 there.
    spKeep->Update(0.5f);
    EXPECT_EQ(spKeep->GetTranslate(), NiPoint3(2, 0, 0));
}

TEST_F(Legacy, SequencesFromOldAndNewStreams)
{
    // The oldest KF form: a stream helper with text keys and two named controllers.
    for (bool bUnpaired : {false, true})
    {
        SCOPED_TRACE(bUnpaired ? "more names than controllers" : "as many names as controllers");
        std::string kBytes = OldKf("walk", bUnpaired);
        AnimDumpSeed(std::string("anim_legacy_kf_helper") + (bUnpaired ? "_unpaired" : "") + ".nif", kBytes);
        NiStream kStream;
        ASSERT_TRUE(Load(kStream, kBytes)) << kStream.GetLastErrorMessage();
        NiSequenceStreamHelper *pkHelper = NiDynamicCast<NiSequenceStreamHelper>(kStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkHelper);
        // A null name keeps the one stored in the file.
        NiSequencePtr spSequence = NiGetSequenceFromStream(kStream, 0, nullptr);
        ASSERT_TRUE(spSequence);
        EXPECT_STREQ(spSequence->GetName(), "walk");
        ASSERT_TRUE(spSequence->GetTextKeys());
        EXPECT_EQ(spSequence->GetTextKeys()->GetNumKeys(), 2u);
        // Two in both rounds: a name without a controller makes no entry.
        ASSERT_EQ(spSequence->GetCount(), 2u);
        EXPECT_STREQ(spSequence->GetNameAt(0), "Bip01");
        EXPECT_STREQ(spSequence->GetNameAt(1), "Bip01 Head");
        EXPECT_TRUE(NiIsKindOf<NiTransformController>(spSequence->GetControllerAt(0)));
        EXPECT_TRUE(NiIsKindOf<NiTransformController>(spSequence->GetControllerAt(1)));
        EXPECT_NE(spSequence->GetControllerAt(0), spSequence->GetControllerAt(1));
        // The controllers were linked to each other in the file. Each must be cut loose, or an
        // entry would drag the following ones along.
        EXPECT_FALSE(spSequence->GetControllerAt(0)->GetNext());
        // The names are taken off the helper, the unpaired one included.
        EXPECT_EQ(pkHelper->GetExtraDataCount(), 0u);
        // The file has one top-level object, so index 1 is past the end.
        EXPECT_FALSE(NiGetSequenceFromStream(kStream, 1, nullptr));
    }

    // Current files: the top-level object at the index when it is a sequence.
    AnimNif kNif(V_NEW);
    kNif.Objects({"NiSequence", "NiTextKeyExtraData", "NiTransformController", "NiNode"});
    // The second pair links to no controller. The entry is kept with a null controller, so code
    // that walks a sequence has to expect one.
    SequenceObject(kNif, "run", 1, {{"Bip01", 2}, {"Bip01 Head", NONE}});
    kNif.ObjectStart().Str(nullptr).U32(1).F32(0.0f).Str("start");
    kNif.ObjectStart();
    TimeController(kNif, NONE, NONE);
    kNif.U32(NONE);
    Node(kNif, "node", NONE, {});
    // The roots are the sequence and the node. The index given to NiGetSequenceFromStream counts
    // roots and not objects, so 1 means the node.
    kNif.Roots({0, 3});
    AnimDumpSeed("anim_sequence.nif", kNif.Bytes());
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kNif.Bytes())) << kStream.GetLastErrorMessage();
    NiSequencePtr spRun = NiGetSequenceFromStream(kStream, 0, nullptr);
    ASSERT_TRUE(spRun);
    EXPECT_STREQ(spRun->GetName(), "run");
    EXPECT_EQ(spRun->GetUnused(), 7u);
    ASSERT_EQ(spRun->GetCount(), 2u);
    EXPECT_TRUE(NiIsKindOf<NiTransformController>(spRun->GetControllerAt(0)));
    EXPECT_FALSE(spRun->GetControllerAt(1));
    EXPECT_TRUE(spRun->GetTextKeys());
    EXPECT_STREQ(NiGetSequenceFromStream(kStream, 0, "renamed")->GetName(), "renamed");
    // Index 1 is a node and no sequence, and index 2 is past the end; both give null.
    EXPECT_FALSE(NiGetSequenceFromStream(kStream, 1, nullptr));
    EXPECT_FALSE(NiGetSequenceFromStream(kStream, 2, nullptr));

    // A saved sequence loads again, so that files holding one survive a save.
    NiPointer<NiSequence> spFull = new NiSequence("b");
    spFull->Add("node", nullptr);
    spFull->SetTextKeys(TextKeysFor("start"));
    std::string kSaved = Save({spFull});
    NiStream kBack;
    ASSERT_TRUE(Load(kBack, kSaved)) << kBack.GetLastErrorMessage();
    NiSequence *pkBack = NiDynamicCast<NiSequence>(kBack.GetRootObjectAt(0));
    ASSERT_TRUE(pkBack);
    EXPECT_STREQ(pkBack->GetName(), "b");
    ASSERT_EQ(pkBack->GetCount(), 1u);
    EXPECT_STREQ(pkBack->GetNameAt(0), "node");
    EXPECT_TRUE(pkBack->GetTextKeys());
    // Saving what was loaded must give the same bytes, which also catches a field that is read but
    // not written back.
    EXPECT_EQ(Save({pkBack}), kSaved);

    // From a file: missing files give none.
    std::string kPath = WriteTemp("anim_legacy_walk.kf", OldKf("walk"));
    // The file calls the sequence walk; the name passed in wins.
    NiSequencePtr spFromFile = NiLoadSequenceFromFile(kPath.c_str(), 0, "stroll");
    ASSERT_TRUE(spFromFile);
    EXPECT_STREQ(spFromFile->GetName(), "stroll");
    EXPECT_EQ(spFromFile->GetCount(), 2u);
    EXPECT_FALSE(NiLoadSequenceFromFile((::testing::TempDir() + "no_such_file.kf").c_str(), 0, nullptr));
    std::remove(kPath.c_str());
}

TEST_F(Legacy, KeyframeManagers)
{
    // KF files are found next to the file that names them.
    std::string kWalk = WriteTemp("anim_legacy_km_walk.kf", OldKf("walk"));
    // A real file, so the refusal of its absolute path below cannot come from the file being
    // absent.
    std::string kWalkCopy = WriteTemp("anim_legacy_km_walk_copy.kf", OldKf("walk"));

    // Current form: an embedded sequence by link, a KF file by name and index, a missing file
    // and names that leave the folder.
    AnimNif kNif(V_NEW);
    kNif.Objects({"NiKeyframeManager", "NiSequence"});
    kNif.ObjectStart();
    TimeController(kNif, NONE, NONE);
    // Six entries follow. Kind 0 is a link to a sequence object; kind 1 is a name, a KF file and
    // an index into that file.
    kNif.U32(6).U8(0).U32(1);
    kNif.U8(1).Str("stroll").Str("anim_legacy_km_walk.kf").U32(0);
    kNif.U8(1).Str("gone").Str("no_such_file.kf").U32(0);
    // The leading slash of the temp folder is cut off and ../ put in front. With /tmp/ that is
    // ../tmp/anim_legacy_km_walk.kf, which leads back to an existing file and must still be
    // refused.
    kNif.U8(1).Str("up").Str((std::string("../") + ::testing::TempDir().substr(1) + "anim_legacy_km_walk.kf").c_str())
        .U32(0);
    kNif.U8(1).Str("absolute").Str(kWalkCopy.c_str()).U32(0);
    // A drive prefix without a slash also counts as leaving the folder.
    kNif.U8(1).Str("drive").Str("c:anim_legacy_km_walk.kf").U32(0);
    SequenceObject(kNif, "idle", NONE, {});
    kNif.Root();
    std::string kManagerPath = WriteTemp("anim_legacy_km.nif", kNif.Bytes());
    AnimDumpSeed("anim_keyframe_manager.nif", kNif.Bytes());
    {
        NiStream kStream;
        // Loaded by path and not from memory, because the KF names are resolved against the folder
        // of this file.
        ASSERT_TRUE(kStream.Load(kManagerPath.c_str())) << kStream.GetLastErrorMessage();
        NiKeyframeManager *pkManager = NiDynamicCast<NiKeyframeManager>(kStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkManager);
        // Of the six entries idle and stroll remain. The four refused ones are left out without
        // failing the load.
        EXPECT_EQ(pkManager->GetSequenceCount(), 2u);
        ASSERT_TRUE(pkManager->GetSequence("idle"));
        ASSERT_TRUE(pkManager->GetSequence("stroll"));
        EXPECT_EQ(pkManager->GetSequence("stroll")->GetCount(), 2u);
        for (const char *pcRefused : {"gone", "up", "absolute", "drive"})
        {
            EXPECT_FALSE(pkManager->GetSequence(pcRefused)) << pcRefused;
        }
        // Saving writes the time controller part and no sequences.
        NiPointer<NiKeyframeManager> spBare = new NiKeyframeManager;
        spBare->SetFlags(pkManager->GetFlags());
        spBare->SetBeginKeyTime(pkManager->GetBeginKeyTime());
        spBare->SetEndKeyTime(pkManager->GetEndKeyTime());
        std::string kSaved = Save({pkManager});
        // The bare manager never had sequences. Equal bytes therefore show that none were written
        // for the loaded one.
        EXPECT_EQ(kSaved, Save({spBare}));
        NiStream kBack;
        ASSERT_TRUE(Load(kBack, kSaved)) << kBack.GetLastErrorMessage();
        NiKeyframeManager *pkBack = NiDynamicCast<NiKeyframeManager>(kBack.GetRootObjectAt(0));
        ASSERT_TRUE(pkBack);
        EXPECT_EQ(pkBack->GetSequenceCount(), 0u);
        // The two hold 0 and 2 sequences and still compare equal: the comparison does not take
        // sequences into account.
        EXPECT_TRUE(pkBack->IsEqual(pkManager));
        EXPECT_EQ(Save({pkBack}), kSaved);
    }

    // Old form: two embedded sequences with their own controllers, and a KF file entry.
    const ui32x uiOld = NiStream::MakeVersion(4, 1, 0, 2);
    AnimNif kOld(uiOld);
    // Object order: 0 manager, 1 text keys, 2 to 4 controllers.
    OldHeader(kOld, uiOld, 5);
    kOld.Str("NiKeyframeManager");
    TimeController(kOld, NONE, NONE);
    kOld.U32(3);
    // In the old form a kind 0 entry holds the sequence itself: name, value, text key link, then a
    // count of names with controller links. Here a has value 5, text keys 1 and controller 2.
    kOld.U8(0).Str("a").U32(5).U32(1).U32(1).Str("Bip01").U32(2);
    kOld.U8(0).Str("b").U32(6).U32(NONE).U32(2).Str("Bip01").U32(3).Str("Bip01 Head").U32(4);
    // A kind 1 entry is laid out as in the current form.
    kOld.U8(1).Str("c").Str("anim_legacy_km_walk.kf").U32(0);
    kOld.Str("NiTextKeyExtraData").U32(NONE).U32(0).U32(1).F32(0.0f).Str("start");
    // Three separate controllers without key data, one for each link 2 to 4 above.
    for (int i = 0; i < 3; i++)
    {
        kOld.Str("NiKeyframeController");
        TimeController(kOld, NONE, NONE);
        kOld.U32(NONE);
    }
    kOld.Root();
    AnimDumpSeed("anim_keyframe_manager_old.nif", kOld.Bytes());
    // Written to the same folder as the walk file, which entry c needs.
    std::string kOldPath = WriteTemp("anim_legacy_km_old.nif", kOld.Bytes());
    {
        NiStream kStream;
        ASSERT_TRUE(kStream.Load(kOldPath.c_str())) << kStream.GetLastErrorMessage();
        NiKeyframeManager *pkManager = NiDynamicCast<NiKeyframeManager>(kStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkManager);
        EXPECT_EQ(pkManager->GetSequenceCount(), 3u);
        NiSequence *pkA = pkManager->GetSequence("a");
        NiSequence *pkB = pkManager->GetSequence("b");
        ASSERT_TRUE(pkA && pkB);
        EXPECT_EQ(pkA->GetCount(), 1u);
        EXPECT_EQ(pkA->GetUnused(), 5u);
        EXPECT_TRUE(pkA->GetTextKeys());
        ASSERT_EQ(pkB->GetCount(), 2u);
        EXPECT_FALSE(pkB->GetTextKeys());
        EXPECT_STREQ(pkB->GetNameAt(1), "Bip01 Head");
        // Both sequences animate Bip01, but each must keep the controller it links to.
        EXPECT_NE(pkA->GetControllerAt(0), pkB->GetControllerAt(0));
        EXPECT_NE(pkB->GetControllerAt(0), pkB->GetControllerAt(1));
        EXPECT_TRUE(pkManager->GetSequence("c"));
    }

    // A KF file whose manager names the file itself stops at the nesting guard.
    AnimNif kSelf(V_NEW);
    // The sequence is root 0 and the manager root 1. The entry below asks for index 0 of this same
    // file, so each load of the file meets the manager again.
    kSelf.Objects({"NiSequence", "NiKeyframeManager"});
    SequenceObject(kSelf, "self", NONE, {});
    kSelf.ObjectStart();
    TimeController(kSelf, NONE, NONE);
    kSelf.U32(1).U8(1).Str("inner").Str("anim_legacy_self.kf").U32(0);
    kSelf.Roots({0, 1});
    AnimDumpSeed("anim_keyframe_manager_self.nif", kSelf.Bytes());
    std::string kSelfPath = WriteTemp("anim_legacy_self.kf", kSelf.Bytes());
    {
        NiStream kStream;
        ASSERT_TRUE(kStream.Load(kSelfPath.c_str())) << kStream.GetLastErrorMessage();
        NiKeyframeManager *pkManager = NiDynamicCast<NiKeyframeManager>(kStream.GetRootObjectAt(1));
        ASSERT_TRUE(pkManager);
        // The guard ends the nesting without failing the load, and the outermost entry still gets
        // its sequence.
        EXPECT_TRUE(pkManager->GetSequence("inner"));
    }
    // Removed at the very end because the old-form manager above still loads the walk file.
    for (const std::string &rkPath : {kSelfPath, kWalk, kWalkCopy, kManagerPath, kOldPath})
        std::remove(rkPath.c_str());
}

TEST_F(Legacy, BadKeyframeManagersAndSequencesFailTheLoad)
{
    struct Row
    {
        const char *m_pcWhat;
        std::string m_kBytes;
    };
    // Each block builds one file with a single thing wrong and stores its bytes under a
    // description.
    std::vector<Row> kRows;
    {
        AnimNif kNif(V_NEW);
        kNif.OneObject("NiKeyframeManager");
        TimeController(kNif, NONE, NONE);
        // Entries elsewhere in these tests are of kind 0 or 1. There is no layout to read for 2,
        // so the load cannot go on.
        kNif.U32(1).U8(2).U32(0).Root();
        kRows.push_back({"an entry of kind 2", kNif.Bytes()});
    }
    {
        AnimNif kNif(V_NEW);
        kNif.OneObject("NiKeyframeManager");
        TimeController(kNif, NONE, NONE);
        // The count claims 100000 entries and one byte of them follows. The load must fail on this
        // rather than make room for them.
        kNif.U32(100000).U8(0).Root();
        kRows.push_back({"more entries than bytes", kNif.Bytes()});
    }
    {
        AnimNif kNif(V_NEW);
        kNif.Objects({"NiKeyframeManager", "NiFloatData"});
        kNif.ObjectStart();
        TimeController(kNif, NONE, NONE);
        // Object 1 exists, so the link can be followed, but it leads to float data.
        kNif.U32(1).U8(0).U32(1);
        // Float data without keys is fine by itself, which leaves the link as the cause of the
        // failure.
        kNif.ObjectStart().U32(0);
        kNif.Root();
        kRows.push_back({"a sequence link to another class", kNif.Bytes()});
    }
    {
        AnimNif kNif(NiStream::MakeVersion(4, 1, 0, 2));
        OldHeader(kNif, NiStream::MakeVersion(4, 1, 0, 2), 1);
        kNif.Str("NiKeyframeManager");
        TimeController(kNif, NONE, NONE);
        // The same check one level down: the old form's inline sequence claims 50000000
        // controllers and none follow.
        kNif.U32(1).U8(0).Str("a").U32(0).U32(NONE).U32(50000000).Root();
        kRows.push_back({"more controllers than bytes", kNif.Bytes()});
    }
    {
        AnimNif kNif(V_NEW);
        kNif.OneObject("NiSequence").Str("s").U32(0).U32(NONE).U32(1000000).Root();
        kRows.push_back({"a sequence of more entries than bytes", kNif.Bytes()});
    }
    {
        // Linked, the manager's embedded sequence holds the manager itself as its controller;
        // the next object's link then fails the load before post-linking drops that loop, so
        // the discarded load must break it (the leak check at exit catches it left standing).
        const ui32x uiOld = NiStream::MakeVersion(4, 1, 0, 2);
        AnimNif kNif(uiOld);
        OldHeader(kNif, uiOld, 3);
        kNif.Str("NiKeyframeManager");
        TimeController(kNif, NONE, NONE);
        // The last value is the controller link of Bip01. It is 0, the manager itself, so the
        // manager holds the sequence and the sequence holds the manager.
        kNif.U32(1).U8(0).Str("a").U32(0).U32(NONE).U32(1).Str("Bip01").U32(0);
        kNif.Str("NiTextKeyExtraData").U32(NONE).U32(0).U32(0);
        kNif.Str("NiKeyframeController");
        TimeController(kNif, 1, NONE);
        // The next link just written is 1, the text key data. That is not a controller, and the
        // load fails on it.
        kNif.U32(NONE);
        kNif.Root();
        kRows.push_back({"a link failing after the manager's sequence closed a loop", kNif.Bytes()});
    }
    // Each row has its own stream, which goes out of scope after the failed load and takes with it
    // whatever was made up to then.
    for (const Row &rkRow : kRows)
    {
        SCOPED_TRACE(rkRow.m_pcWhat);
        NiStream kStream;
        EXPECT_FALSE(Load(kStream, rkRow.m_kBytes));
    }
}
