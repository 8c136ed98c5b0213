// Key data objects, boolean key data, text keys and the keyed float controller: their
// stream forms old and new, round trips, range copies, sharing by clones and bad files.
#include "AnimTest.h"
#include "engine/animation/NiBoolData.h"
#include "engine/animation/NiFloatController.h"
#include "engine/animation/NiKeyData.h"
#include "engine/animation/NiTextKeyExtraData.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiObjectNET.h"
#include <functional>

namespace
{
// Version stamped on the hand-written files of the current form. Some tests compare such a file
// byte for byte with what Save produces, so this must stay equal to the version Save writes.
constexpr ui32x V10_2 = NiStream::MakeVersion(10, 2, 0, 0);

// A concrete keyed float controller, saved under its own class name.
class TestFloatController : public NiFloatController
{
    NiDeclareRTTI;

public:
    // The overrides are bare stubs: these tests look at streaming, cloning, equality and key
    // access, and none of them needs the controller to animate a target.
    void Update(f32x) override {}
    bool AcceptsTarget(NiObjectNET *) override { return true; }
    // Starts from a fresh controller and lets CopyMembers fill it. The clone test relies on this
    // path handing the clone the same float data pointer as the source, not a copy of the keys.
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override
    {
        TestFloatController *pkClone = new TestFloatController;
        CopyMembers(pkClone, _rkCloning);
        return pkClone;
    }
    static NiObject *CreateObject() { return new TestFloatController; }
};
// The string is the class name that goes into saved files, so it must match the name given to
// RegisterLoader in SetUp, or a saved controller could not be created again on load. constinit
// forces initialisation at compile time, so no other static object can see it half built.
constinit const NiRTTI TestFloatController::ms_RTTI("TestFloatController", &NiFloatController::ms_RTTI);

// Fixture that makes TestFloatController loadable for the length of one test. Registration follows
// the base SetUp and is undone before the base TearDown, so the two nest in reverse order.
class KeyData : public AnimTest
{
protected:
    void SetUp() override
    {
        AnimTest::SetUp();
        NiStream::RegisterLoader("TestFloatController", &TestFloatController::CreateObject);
    }
    void TearDown() override
    {
        NiStream::UnregisterLoader("TestFloatController");
        AnimTest::TearDown();
    }

    // Loads a file of one object; null (and the stream's error) when it fails.
    static NiPointer<NiObject> LoadOne(const std::string &_kBytes, ui32x *_puiError = nullptr)
    {
        NiStream kStream;
        bool bLoaded = Load(kStream, _kBytes);
        // The error is taken before the checks below, so a caller receives it whether the load
        // worked or not.
        if (_puiError)
            *_puiError = kStream.GetLastError();
        // A file that loads but does not have exactly one root also gives null. Null alone
        // therefore doesn't prove a read error, which is why the bad file tests check the error
        // code as well.
        if (!bLoaded || kStream.GetRootObjectCount() != 1)
            return nullptr;
        // The returned smart pointer takes its reference before kStream is destroyed at the end of
        // the function, so the object outlives the stream that loaded it.
        return kStream.GetRootObjectAt(0);
    }
};

// Hands the array over to new key data, so callers do not free it afterwards. _eType must be the
// kind the array was allocated with: the cast to KeyType checks nothing, and the kind decides how
// the keys are laid out, stepped through and freed.
template <class T>
NiPointer<T> Make(ui32x _eType, NiAnimationKey *_pkKeys, ui32x _uiCount)
{
    NiPointer<T> spData = new T;
    spData->ReplaceAnim(_pkKeys, _uiCount, NK::KeyType(_eType));
    return spData;
}

// Two keys of a content and kind, with values that differ in every member the file holds.
NiAnimationKey *TwoKeys(ui32x _eContent, ui32x _eType)
{
    // The size in bytes of one key of this content and kind. It is needed because the array is
    // handled through the base key type, whose own size is not the distance between two keys.
    ui8x ucSize = NT::KeySize(_eContent, _eType);
    NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, _eContent, _eType)(2);
    for (ui32x ui = 0; ui < 2; ui++)
    {
        // Steps by ucSize bytes; plain indexing on pkKeys would step by the base class size and
        // land inside the first key.
        NK *pkKey = NK::GetKeyAt(pkKeys, ui, ucSize);
        pkKey->m_fTime = f32x(ui) + 0.5f;
        // Gives -0.75 for the first key and 1.25 for the second, at times 0.5 and 1.5. These are
        // exact in binary, so a round trip can be compared without tolerance.
        f32x fV = f32x(ui) * 2.0f - 0.75f;
        switch (_eContent)
        {
        // The plain value is set for all kinds of float key, as the Bezier and TCB keys derive
        // from NiFloatKey; the branches below add the members of those two kinds. Linear and step
        // keys need nothing more.
        case NK::FLOATKEY:
            static_cast<NiFloatKey *>(pkKey)->m_fValue = fV;
            if (_eType == NK::BEZKEY)
            {
                static_cast<NiBezFloatKey *>(pkKey)->m_fInTan = fV + 1;
                static_cast<NiBezFloatKey *>(pkKey)->m_fOutTan = fV - 1;
            }
            if (_eType == NK::TCBKEY)
            {
                static_cast<NiTCBFloatKey *>(pkKey)->m_fTension = 0.25f;
                static_cast<NiTCBFloatKey *>(pkKey)->m_fContinuity = -0.5f;
                static_cast<NiTCBFloatKey *>(pkKey)->m_fBias = f32x(ui);
            }
            break;
        case NK::POSKEY:
            static_cast<NiPosKey *>(pkKey)->m_kPos = NiPoint3(fV, 1, -fV);
            if (_eType == NK::BEZKEY)
            {
                static_cast<NiBezPosKey *>(pkKey)->m_kInTan = NiPoint3(1, fV, 2);
                static_cast<NiBezPosKey *>(pkKey)->m_kOutTan = NiPoint3(-1, 3, fV);
            }
            if (_eType == NK::TCBKEY)
                static_cast<NiTCBPosKey *>(pkKey)->m_fBias = 0.5f;
            break;
        case NK::ROTKEY:
            // Both rotations have unit length: the first is the identity, and the second has four
            // parts of 0.5, whose squares add up to 4 * 0.25 = 1.
            static_cast<NiRotKey *>(pkKey)->m_kQuat =
                ui ? NiQuaternion(0.5f, 0.5f, 0.5f, 0.5f) : NiQuaternion(1, 0, 0, 0);
            if (_eType == NK::TCBKEY)
                static_cast<NiTCBRotKey *>(pkKey)->m_fTension = 0.5f;
            break;
        case NK::COLORKEY:
            static_cast<NiColorKey *>(pkKey)->m_kColor = NiColorA(fV, 0.25f, 1, 0.5f);
            break;
        case NK::BOOLKEY:
            // The first key is 0 and the second 1, so both states a boolean key can hold are
            // covered.
            static_cast<NiBoolKey *>(pkKey)->m_ucValue = ui8x(ui);
            break;
        }
    }
    // Some kinds have nothing to derive and their table entry is null, hence the test. The call
    // comes after the loop because it is given the whole array and must find the final times and
    // values in both keys.
    NT::FillDerivedFunction pfnDerived = NT::Entry(NT::ms_apfnComputeDerived, _eContent, _eType);
    if (pfnDerived)
        pfnDerived(pkKeys, 2, ucSize);
    return pkKeys;
}

// Builds a single Euler key whose three channels differ on purpose: X has two linear keys, Y has
// none and Z has two TCB keys. One round trip then covers a filled channel, an empty one and one
// of another kind.
NiAnimationKey *EulerKey()
{
    NiEulerRotKey *pkKey = static_cast<NiEulerRotKey *>(NT::Entry(NT::ms_apfnNewKeyArray, NK::ROTKEY, NK::EULERKEY)(1));
    SetEulerChannels(*pkKey, FloatKeys(NK::LINKEY, {{0, 0}, {1, 1.5f}}), 2, NK::LINKEY, nullptr, 0, 0,
                     static_cast<NiFloatKey *>(TwoKeys(NK::FLOATKEY, NK::TCBKEY)), 2, NK::TCBKEY);
    // The count is 1, not the number of channel keys: the array holds one Euler key, and the float
    // keys hang below it.
    NT::Entry(NT::ms_apfnComputeDerived, NK::ROTKEY, NK::EULERKEY)(pkKey, 1, NT::KeySize(NK::ROTKEY, NK::EULERKEY));
    return pkKey;
}
} // namespace

TEST_F(KeyData, EveryClassRoundTripsAtTheWrittenVersion)
{
    struct Row
    {
        // Serves both as the trace label and as the name passed to RoundTrip. The object itself is
        // built by m_kMake inside the loop, so a failure while building it is reported under the
        // right row.
        const char *m_pcSeed;
        std::function<NiPointer<NiObject>()> m_kMake;
    };
    // Picks the data class that belongs to the content, with boolean data as the default case. The
    // rows capture this lambda by reference, which holds because they are called before the test
    // function returns.
    auto kChannel = [](ui32x _eContent, ui32x _eType) -> NiPointer<NiObject> {
        NK *pkKeys = TwoKeys(_eContent, _eType);
        switch (_eContent)
        {
        case NK::FLOATKEY:
            return NiPointer<NiObject>(Make<NiFloatData>(_eType, pkKeys, 2));
        case NK::POSKEY:
            return NiPointer<NiObject>(Make<NiPosData>(_eType, pkKeys, 2));
        case NK::ROTKEY:
            return NiPointer<NiObject>(Make<NiRotData>(_eType, pkKeys, 2));
        case NK::COLORKEY:
            return NiPointer<NiObject>(Make<NiColorData>(_eType, pkKeys, 2));
        default:
            return NiPointer<NiObject>(Make<NiBoolData>(_eType, pkKeys, 2));
        }
    };
    const Row akRows[] = {
        {"anim_float_linear.nif", [&] { return kChannel(NK::FLOATKEY, NK::LINKEY); }},
        {"anim_float_bezier.nif", [&] { return kChannel(NK::FLOATKEY, NK::BEZKEY); }},
        {"anim_float_tcb.nif", [&] { return kChannel(NK::FLOATKEY, NK::TCBKEY); }},
        {"anim_float_step.nif", [&] { return kChannel(NK::FLOATKEY, NK::STEPKEY); }},
        {"anim_pos_linear.nif", [&] { return kChannel(NK::POSKEY, NK::LINKEY); }},
        {"anim_pos_bezier.nif", [&] { return kChannel(NK::POSKEY, NK::BEZKEY); }},
        {"anim_pos_tcb.nif", [&] { return kChannel(NK::POSKEY, NK::TCBKEY); }},
        {"anim_pos_step.nif", [&] { return kChannel(NK::POSKEY, NK::STEPKEY); }},
        {"anim_rot_linear.nif", [&] { return kChannel(NK::ROTKEY, NK::LINKEY); }},
        {"anim_rot_bezier.nif", [&] { return kChannel(NK::ROTKEY, NK::BEZKEY); }},
        {"anim_rot_tcb.nif", [&] { return kChannel(NK::ROTKEY, NK::TCBKEY); }},
        {"anim_rot_step.nif", [&] { return kChannel(NK::ROTKEY, NK::STEPKEY); }},
        {"anim_rot_euler.nif", [&] { return NiPointer<NiObject>(Make<NiRotData>(NK::EULERKEY, EulerKey(), 1)); }},
        {"anim_color_linear.nif", [&] { return kChannel(NK::COLORKEY, NK::LINKEY); }},
        {"anim_color_step.nif", [&] { return kChannel(NK::COLORKEY, NK::STEPKEY); }},
        {"anim_bool_step.nif", [&] { return kChannel(NK::BOOLKEY, NK::STEPKEY); }},
        {"anim_float_empty.nif", [&] { return NiPointer<NiObject>(new NiFloatData); }},
        {"anim_uv.nif",
         [&] {
             // Two of the four UV channels are filled, with different kinds, and the other two
             // stay empty, so a channel written or read in the wrong place changes the result.
             NiPointer<NiUVData> spUV = new NiUVData;
             spUV->SetAnim(TwoKeys(NK::FLOATKEY, NK::BEZKEY), 2, NK::BEZKEY, NiUVData::V_OFFSET);
             spUV->SetAnim(TwoKeys(NK::FLOATKEY, NK::STEPKEY), 2, NK::STEPKEY, NiUVData::V_TILING);
             return NiPointer<NiObject>(spUV);
         }},
        {"anim_text_keys.nif",
         [&] {
             // The three keys cover a text with the default time, a time without a text, and both
             // together.
             NiTextKey *pkKeys = new NiTextKey[3];
             pkKeys[0].SetText("start");
             pkKeys[1].SetTime(1.5f);
             pkKeys[2].SetTime(3.0f);
             pkKeys[2].SetText("end");
             NiPointer<NiTextKeyExtraData> spKeys = new NiTextKeyExtraData(pkKeys, 3);
             spKeys->SetName("keys");
             return NiPointer<NiObject>(spKeys);
         }},
        {"anim_float_controller.nif",
         [&] {
             NiPointer<TestFloatController> spController = new TestFloatController;
             // The smart pointer returned by kChannel is a temporary that lives until the end of
             // this statement, so the data is still alive when the controller takes its own
             // reference to it.
             spController->SetFloatData(static_cast<NiFloatData *>(
                 static_cast<NiObject *>(kChannel(NK::FLOATKEY, NK::TCBKEY))));
             spController->SetFrequency(2.0f);
             return NiPointer<NiObject>(spController);
         }},
        {"anim_float_controller_empty.nif", [&] { return NiPointer<NiObject>(new TestFloatController); }},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_pcSeed);
        NiPointer<NiObject> spObject = rkRow.m_kMake();
        RoundTrip(spObject, rkRow.m_pcSeed);
    }
}

TEST_F(KeyData, RecordStreamForms)
{
    // Files written by hand from the record layouts load, hold the values and save to the
    // same bytes.
    struct Row
    {
        const char *m_pcClass;
        ui32x m_eType;
        std::vector<f32x> m_kFloats; // every float of the records, in file order
        ui32x m_uiCount;
    };
    // A list must hold the key count times the floats of one record. A TCB rotation record is a
    // time, four quaternion parts and three TCB values, so two keys take 2 * 8 = 16 floats. Bezier
    // rotations have the same five floats as linear ones: what is derived for them is not in the
    // file.
    const Row akRows[] = {
        {"NiFloatData", NK::LINKEY, {0, 1, 1, 2}, 2},
        {"NiFloatData", NK::STEPKEY, {0, 1, 1, 2}, 2},
        {"NiFloatData", NK::BEZKEY, {0, 1, 2, 3, 1, 4, 5, 6}, 2},
        {"NiFloatData", NK::TCBKEY, {0, 1, 0.5f, 0, -0.5f, 1, 2, 0, 0, 0}, 2},
        {"NiPosData", NK::LINKEY, {0, 1, 2, 3, 1, 4, 5, 6}, 2},
        {"NiPosData", NK::BEZKEY, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 0, 0, 1, 1, 1, 2, 2, 2}, 2},
        {"NiPosData", NK::TCBKEY, {0, 1, 2, 3, 0.5f, 0.25f, 0, 1, 4, 5, 6, 0, 0, 0}, 2},
        {"NiPosData", NK::STEPKEY, {2, 1, 2, 3}, 1},
        {"NiRotData", NK::LINKEY, {0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f}, 2},
        {"NiRotData", NK::BEZKEY, {0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f}, 2},
        {"NiRotData", NK::TCBKEY, {0, 1, 0, 0, 0, 0.5f, 0, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0, 1, 0}, 2},
        {"NiRotData", NK::STEPKEY, {0, 1, 0, 0, 0}, 1},
        {"NiColorData", NK::LINKEY, {0, 1, 0.5f, 0.25f, 1, 2, 0, 0, 0, 0}, 2},
        {"NiColorData", NK::STEPKEY, {0, 1, 0.5f, 0.25f, 1}, 1},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(testing::Message() << rkRow.m_pcClass << " kind " << rkRow.m_eType);
        AnimNif kFile(V10_2);
        kFile.OneObject(rkRow.m_pcClass).U32(rkRow.m_uiCount).U32(rkRow.m_eType);
        for (f32x fValue : rkRow.m_kFloats)
            kFile.F32(fValue);
        kFile.Root();
        NiPointer<NiObject> spLoaded = LoadOne(kFile.Bytes());
        ASSERT_TRUE(spLoaded);
        // The cast goes to the common base of the key data classes, so one set of checks serves
        // all the rows.
        NiKeyChannelData *pkData = static_cast<NiKeyChannelData *>(static_cast<NiObject *>(spLoaded));
        EXPECT_EQ(pkData->GetNumKeys(), rkRow.m_uiCount);
        EXPECT_EQ(pkData->GetKeyType(), rkRow.m_eType);
        // A record starts with its time, so the first float of the list is the time of the first
        // key, for example 2 in the position step row.
        EXPECT_EQ(pkData->GetKeys()->m_fTime, rkRow.m_kFloats[0]);
        // Comparing whole files also catches derived members that slip into the stream, which a
        // comparison of the loaded values would miss.
        EXPECT_EQ(Save({spLoaded}), kFile.Bytes());
    }
}

TEST_F(KeyData, BoolKeysStreamAsOneByteReadAsZeroOrOne)
{
    struct Row
    {
        ui32x m_uiVersion;
        bool m_bTypeField;
        ui8x m_ucByte;
        ui8x m_ucValue;
    };
    // Any byte other than zero must read as 1: the rows try 1, 2, 7 and 0xFF. Without this rule,
    // two keys that both mean true could compare as different.
    const Row akRows[] = {
        {V10_2, true, 2, 1},
        {V10_2, true, 0xFF, 1},
        {V10_2, true, 0, 0},
        // Before 10.1.0.104: step keys, no type field.
        {NiStream::MakeVersion(10, 1, 0, 103), false, 1, 1},
        {NiStream::MakeVersion(4, 2, 2, 0), false, 7, 1},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_uiVersion);
        // Both class names must load as NiBoolData, which the exact kind check below proves.
        for (const char *pcClass : {"NiBoolData", "NiVisData"})
        {
            AnimNif kFile(rkRow.m_uiVersion);
            kFile.OneObject(pcClass).U32(2);
            // With no kind in the file, the loader has to supply the step kind itself; the
            // GetKeyType check below covers that for the old rows.
            if (rkRow.m_bTypeField)
                kFile.U32(NK::STEPKEY);
            kFile.F32(0).U8(rkRow.m_ucByte).F32(1).U8(0).Root();
            NiPointer<NiObject> spLoaded = LoadOne(kFile.Bytes());
            ASSERT_TRUE(spLoaded);
            ASSERT_TRUE(NiIsExactKindOf<NiBoolData>(spLoaded));
            NiBoolData *pkData = static_cast<NiBoolData *>(static_cast<NiObject *>(spLoaded));
            EXPECT_EQ(pkData->GetKeyType(), NK::STEPKEY);
            ASSERT_EQ(pkData->GetNumKeys(), 2u);
            EXPECT_EQ(static_cast<NiBoolKey *>(pkData->GetKeys())->m_ucValue, rkRow.m_ucValue);
            if (!rkRow.m_bTypeField)
                AnimDumpSeed(std::string("anim_old_") + pcClass + ".nif", kFile.Bytes());
        }
    }
}

TEST_F(KeyData, EulerKeysOfOldFilesSkipTheirIgnoredWord)
{
    for (ui32x uiVersion : {NiStream::MakeVersion(10, 1, 0, 103), NiStream::MakeVersion(10, 1, 0, 104), V10_2})
    {
        SCOPED_TRACE(uiVersion);
        AnimNif kFile(uiVersion);
        kFile.OneObject("NiRotData").U32(1).U32(NK::EULERKEY);
        if (uiVersion < NiStream::MakeVersion(10, 1, 0, 104))
            kFile.U32(0xDEADBEEF);
        // A channel is its count, its kind and then time and value pairs. An empty channel is the
        // count alone, as for Y, so reading a kind there would shift everything after it.
        kFile.U32(2).U32(NK::LINKEY).F32(0).F32(0).F32(1).F32(1.5f); // X
        kFile.U32(0);                                                 // Y
        kFile.U32(1).U32(NK::STEPKEY).F32(0).F32(0.25f);              // Z
        kFile.Root();
        NiPointer<NiObject> spLoaded = LoadOne(kFile.Bytes());
        ASSERT_TRUE(spLoaded);
        NiRotData *pkData = static_cast<NiRotData *>(static_cast<NiObject *>(spLoaded));
        ASSERT_EQ(pkData->GetKeyType(), NK::EULERKEY);
        const NiEulerRotKey &rkKey = *static_cast<NiEulerRotKey *>(pkData->GetKeys());
        EXPECT_EQ(rkKey.m_auiNumKeys[0], 2u);
        EXPECT_EQ(rkKey.m_apkKeys[0][1].m_fValue, 1.5f);
        EXPECT_EQ(rkKey.m_auiNumKeys[1], 0u);
        EXPECT_EQ(rkKey.m_aeType[2], NK::STEPKEY);
        EXPECT_EQ(rkKey.m_apkKeys[2][0].m_fValue, 0.25f);
        if (uiVersion < NiStream::MakeVersion(10, 1, 0, 104))
            AnimDumpSeed("anim_old_euler.nif", kFile.Bytes());
        // Written in the current form: no ignored word.
        NiPointer<NiObject> spReloaded = LoadOne(Save({spLoaded}));
        ASSERT_TRUE(spReloaded);
        EXPECT_TRUE(spLoaded->IsEqual(spReloaded));
    }
}

TEST_F(KeyData, BadFilesFailWithTheStreamsError)
{
    struct Row
    {
        const char *m_pcWhat;
        std::function<void(AnimNif &)> m_kBody;
    };
    // The rows give either a count the file can't hold or a kind the class doesn't allow. For
    // example, 1000 linear float keys need 8000 bytes where two floats follow, and 0x40000000 old
    // boolean records of five bytes come to 5 GiB, more than 32 bits can express. The Euler and UV
    // rows put the bad channel behind empty ones, so the check must be made per channel.
    const Row akRows[] = {
        {"more records than bytes", [](AnimNif &k) { k.OneObject("NiFloatData").U32(1000).U32(1).F32(0).F32(1); }},
        {"a huge count", [](AnimNif &k) { k.OneObject("NiPosData").U32(0xFFFFFFFF).U32(1).F32(0); }},
        {"float Euler keys", [](AnimNif &k) { k.OneObject("NiFloatData").U32(1).U32(4).F32(0).F32(1); }},
        {"colour Bezier keys", [](AnimNif &k) { k.OneObject("NiColorData").U32(1).U32(2).F32(0).F32(1); }},
        {"kind 99", [](AnimNif &k) { k.OneObject("NiFloatData").U32(1).U32(99).F32(0).F32(1); }},
        {"bool linear keys", [](AnimNif &k) { k.OneObject("NiBoolData").U32(1).U32(1).F32(0).U8(1); }},
        {"a UV channel of kind 7", [](AnimNif &k) { k.OneObject("NiUVData").U32(0).U32(0).U32(1).U32(7).F32(0).F32(1); }},
        {"an Euler channel of the Euler kind",
         [](AnimNif &k) { k.OneObject("NiRotData").U32(1).U32(4).U32(1).U32(4).F32(0).F32(0).U32(0).U32(0); }},
        {"an Euler channel of kind 77",
         [](AnimNif &k) { k.OneObject("NiRotData").U32(1).U32(4).U32(0).U32(1).U32(77).F32(0).F32(0).U32(0); }},
        {"an Euler channel count beyond the file",
         [](AnimNif &k) { k.OneObject("NiRotData").U32(1).U32(4).U32(0).U32(0).U32(50000).U32(1).F32(0); }},
        {"Euler keys beyond the file", [](AnimNif &k) { k.OneObject("NiRotData").U32(60000).U32(4).U32(0); }},
        {"text keys beyond the file", [](AnimNif &k) { k.OneObject("NiTextKeyExtraData").Str("k").U32(9999).F32(0); }},
        {"a text longer than the file",
         [](AnimNif &k) { k.OneObject("NiTextKeyExtraData").Str("k").U32(1).F32(0).U32(100).U32(0); }},
        {"old bool keys beyond the file",
         [](AnimNif &k) { k.OneObject("NiBoolData").U32(0x40000000).F32(0).U8(1); }},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_pcWhat);
        bool bOld = std::string(rkRow.m_pcWhat).find("old") == 0;
        AnimNif kFile(bOld ? NiStream::MakeVersion(10, 1, 0, 0) : V10_2);
        rkRow.m_kBody(kFile);
        kFile.Root();
        ui32x uiError = 0;
        EXPECT_FALSE(LoadOne(kFile.Bytes(), &uiError));
        // LoadOne also returns null for a wrong number of roots, so the code is what shows that
        // the read itself was refused.
        EXPECT_EQ(uiError, ui32x(NiStream::DAMAGED_FILE));
    }
}

TEST_F(KeyData, EmptyDataAndSettingKeys)
{
    // Count 0: no kind is read and only the count is written.
    for (const char *pcClass : {"NiFloatData", "NiPosData", "NiRotData", "NiColorData", "NiBoolData"})
    {
        SCOPED_TRACE(pcClass);
        AnimNif kFile(V10_2);
        kFile.OneObject(pcClass).U32(0).Root();
        NiPointer<NiObject> spLoaded = LoadOne(kFile.Bytes());
        ASSERT_TRUE(spLoaded);
        EXPECT_EQ(static_cast<NiKeyChannelData *>(static_cast<NiObject *>(spLoaded))->GetKeys(), nullptr);
        EXPECT_EQ(Save({spLoaded}), kFile.Bytes());
    }

    // Kind none: float data stays empty, position data keeps the keys.
    NK *pkKeys = TwoKeys(NK::POSKEY, NK::LINKEY);
    NiPointer<NiFloatData> spFloat = new NiFloatData;
    // The float data does not take the array here, so the same keys can go to the position data
    // below.
    spFloat->SetAnim(pkKeys, 2, NK::NOINTERP);
    EXPECT_EQ(spFloat->GetKeys(), nullptr);
    EXPECT_EQ(spFloat->GetNumKeys(), 0u);
    NiPointer<NiPosData> spPos = new NiPosData;
    spPos->SetAnim(pkKeys, 2, NK::NOINTERP);
    EXPECT_EQ(spPos->GetKeys(), pkKeys);
    // A linear position key is a time and three coordinates, 4 * 4 = 16 bytes. The size is
    // reported even though the kind is none.
    EXPECT_EQ(spPos->GetKeySize(), 16);
    // A none kind frees nothing: hand the array back before freeing it by its own kind.
    spPos->SetAnim(nullptr, 0, NK::NOINTERP);
    EXPECT_EQ(spPos->GetKeySize(), 0);
    NT::DeleteKeys(NK::POSKEY, NK::LINKEY, pkKeys);
}

TEST_F(KeyData, SequenceCopiesAndCoverOfData)
{
    NiPointer<NiFloatData> spData = Make<NiFloatData>(
        NK::LINKEY, FloatKeys(NK::LINKEY, {{1, 10}, {2, 20}, {3, 30}, {5, 50}, {6, 60}}), 5);
    // The range takes in the keys at both of its ends, 2, 3 and 5, and moves them so that the
    // start becomes 0. The last key therefore lands at 5 - 2 = 3, while the source keeps its five
    // keys.
    NiPointer<NiObject> spCopy = spData->GetSequenceData(2.0f, 5.0f);
    NiFloatData *pkCopy = static_cast<NiFloatData *>(static_cast<NiObject *>(spCopy));
    ASSERT_TRUE(pkCopy);
    EXPECT_NE(pkCopy, spData);
    ASSERT_EQ(pkCopy->GetNumKeys(), 3u);
    EXPECT_EQ(static_cast<NiFloatKey *>(pkCopy->GetKeys())[2].m_fTime, 3.0f);
    EXPECT_EQ(spData->GetNumKeys(), 5u);
    // No key in range: an empty copy. No keys at all: a plain deep copy.
    NiPointer<NiObject> spEmpty = spData->GetSequenceData(3.5f, 4.5f);
    EXPECT_EQ(static_cast<NiFloatData *>(static_cast<NiObject *>(spEmpty))->GetNumKeys(), 0u);
    NiPointer<NiColorData> spNone = new NiColorData;
    NiPointer<NiObject> spNoneCopy = spNone->GetSequenceData(0.0f, 1.0f);
    ASSERT_TRUE(spNoneCopy);
    EXPECT_TRUE(spNone->IsEqual(spNoneCopy));
    EXPECT_NE(static_cast<NiObject *>(spNoneCopy), static_cast<NiObject *>(spNone));

    NiPointer<NiBoolData> spBool = Make<NiBoolData>(NK::STEPKEY, TwoKeys(NK::BOOLKEY, NK::STEPKEY), 2);
    // The boolean keys lie at 0.5 and 1.5, so the range 1 to 2 holds the second one, moved to 1.5
    // - 1 = 0.5.
    NiPointer<NiObject> spBoolCopy = spBool->GetSequenceData(1.0f, 2.0f);
    NiBoolData *pkBoolCopy = static_cast<NiBoolData *>(static_cast<NiObject *>(spBoolCopy));
    ASSERT_EQ(pkBoolCopy->GetNumKeys(), 1u);
    EXPECT_EQ(pkBoolCopy->GetKeys()->m_fTime, 0.5f);
    NiPointer<NiObject> spBoolEmpty = spBool->GetSequenceData(5.0f, 6.0f);
    ASSERT_TRUE(spBoolEmpty);
    EXPECT_EQ(static_cast<NiBoolData *>(static_cast<NiObject *>(spBoolEmpty))->GetNumKeys(), 0u);
    EXPECT_EQ(static_cast<NiBoolData *>(static_cast<NiObject *>(spBoolEmpty))->GetKeySize(), 0);

    // The keys run from 1 to 6, so one is added at 0 and one at 8, making seven. The added last
    // key repeats the value of the old last key, 60.
    spData->GuaranteeKeysAtStartAndEnd(0.0f, 8.0f);
    EXPECT_EQ(spData->GetNumKeys(), 7u);
    EXPECT_EQ(static_cast<NiFloatKey *>(spData->GetKeys())[6].m_fValue, 60.0f);
}

TEST_F(KeyData, ClonesShareKeyDataAndCopyTextKeys)
{
    // Key data is shared by clones throughout the animation system, so the clone of a
    // keyed float controller reads the same keys as its source.
    NiPointer<NiFloatData> spData = Make<NiFloatData>(NK::LINKEY, FloatKeys(NK::LINKEY, {{0, 1}, {1, 2}}), 2);
    EXPECT_EQ(spData->Clone(), static_cast<NiObject *>(spData));
    NiPointer<TestFloatController> spController = new TestFloatController;
    spController->SetFloatData(spData);
    NiPointer<NiObject> spClone = spController->Clone();
    EXPECT_EQ(static_cast<TestFloatController *>(static_cast<NiObject *>(spClone))->GetFloatData(), spData);
    NiPointer<NiBoolData> spBool = new NiBoolData;
    EXPECT_EQ(spBool->Clone(), static_cast<NiObject *>(spBool));
    NiPointer<NiUVData> spUV = new NiUVData;
    EXPECT_EQ(spUV->Clone(), static_cast<NiObject *>(spUV));

    // The outputs start with values that differ from the expected ones, so the checks prove that
    // GetFloatKeys resets them when there is no data instead of leaving them alone.
    ui32x uiCount = 9;
    NK::KeyType eType = NK::LINKEY;
    ui8x ucSize = 9;
    NiPointer<TestFloatController> spEmpty = new TestFloatController;
    EXPECT_EQ(spEmpty->GetFloatKeys(uiCount, eType, ucSize), nullptr);
    EXPECT_EQ(uiCount, 0u);
    EXPECT_EQ(eType, NK::NOINTERP);
    EXPECT_EQ(ucSize, 0);
    EXPECT_EQ(spController->GetFloatKeys(uiCount, eType, ucSize), spData->GetKeys());
    EXPECT_EQ(uiCount, 2u);
    // A linear float key is a time and a value, two floats of four bytes.
    EXPECT_EQ(ucSize, 8);
    // Equality with data on one side only.
    EXPECT_FALSE(spEmpty->IsEqual(spController));
    EXPECT_FALSE(spController->IsEqual(spEmpty));
    EXPECT_TRUE(spEmpty->IsEqual(NiPointer<NiObject>(spEmpty->Clone())));

    NiTextKey *pkKeys = new NiTextKey[2];
    pkKeys[0].SetText("a");
    pkKeys[1].SetTime(2.0f);
    NiPointer<NiTextKeyExtraData> spText = new NiTextKeyExtraData(pkKeys, 2);
    NiPointer<NiObject> spTextClone = spText->Clone();
    NiTextKeyExtraData *pkTextClone = static_cast<NiTextKeyExtraData *>(static_cast<NiObject *>(spTextClone));
    ASSERT_NE(pkTextClone, spText);
    EXPECT_TRUE(spText->IsEqual(pkTextClone));
    // The addresses must differ: the clone has its own copy of the string, so changing or freeing
    // one text can't affect the other.
    EXPECT_NE(pkTextClone->GetKeys()[0].GetText(), pkKeys[0].GetText());
    EXPECT_EQ(pkTextClone->GetKeys()[1].GetText(), nullptr);
}

TEST_F(KeyData, FloatControllerLinks)
{
    // Without data the link is all bits set, and reads back as no data.
    NiPointer<TestFloatController> spController = new TestFloatController;
    std::string kBytes = Save({spController});
    // Guards the substr below, whose start would wrap round to a huge number for a shorter string.
    ASSERT_GE(kBytes.size(), 12u);
    // The data link is the controller's last field. Behind it come the root count and the one root
    // link, four bytes each, so it starts 12 bytes before the end.
    EXPECT_EQ(kBytes.substr(kBytes.size() - 12, 4), std::string(4, '\xFF'));
    NiPointer<NiObject> spLoaded = LoadOne(kBytes);
    ASSERT_TRUE(spLoaded);
    EXPECT_EQ(static_cast<TestFloatController *>(static_cast<NiObject *>(spLoaded))->GetFloatData(), nullptr);

    // A link to an object that is not float data fails the load: the same file with the
    // data's class renamed (both names have 11 letters and empty data reads alike).
    spController->SetFloatData(new NiFloatData);
    kBytes = Save({spController});
    size_t uiAt = kBytes.find("NiFloatData");
    ASSERT_NE(uiAt, std::string::npos);
    // Shows that the file loads before the rename, so the failure below can come from nothing but
    // the changed class.
    ASSERT_TRUE(LoadOne(kBytes));
    kBytes.replace(uiAt, 11, "NiColorData");
    ui32x uiError = 0;
    EXPECT_FALSE(LoadOne(kBytes, &uiError));
    EXPECT_NE(uiError, ui32x(NiStream::STREAM_OKAY));
}

TEST_F(KeyData, AControllerChainThatLoopsIsCutWhenLinkingFails)
{
    // The controller is its own next controller and links itself as its float data: the
    // load fails while linking, and the loop must not keep the controller alive (the
    // sanitiser's leak check sees it).
    AnimNif kFile(V10_2);
    // Link 0 means the first object in the file, which here is the controller itself. The first
    // field is the next controller and the last the float data; the all bits set link before it
    // points to nothing. A counted reference to itself would keep the count above zero for good,
    // so the failed load has to cut it.
    kFile.OneObject("TestFloatController").U32(0).U16(0).F32(1).F32(0).F32(0).F32(1).U32(0xFFFFFFFF).U32(0).Root();
    ui32x uiError = 0;
    EXPECT_FALSE(LoadOne(kFile.Bytes(), &uiError));
    EXPECT_EQ(uiError, ui32x(NiStream::DAMAGED_FILE));
}

TEST_F(KeyData, TextKeysCompareTextsOnlyWhenBothExist)
{
    struct Row
    {
        const char *m_pcA, *m_pcB;
        bool m_bEqual;
    };
    const Row akRows[] = {
        {"a", "a", true}, {"a", "b", false}, {nullptr, nullptr, true}, {"a", nullptr, false}, {nullptr, "a", false},
    };
    for (const Row &rkRow : akRows)
    {
        // Times are equal in both keys, so the text alone decides. The same pairs are then checked
        // through the extra data, whose keys share the default time.
        NiTextKey kA(1.0f, rkRow.m_pcA), kB(1.0f, rkRow.m_pcB);
        EXPECT_EQ(kA.IsEqual(kB), rkRow.m_bEqual);
        NiPointer<NiTextKeyExtraData> spA = new NiTextKeyExtraData(new NiTextKey[1], 1);
        NiPointer<NiTextKeyExtraData> spB = new NiTextKeyExtraData(new NiTextKey[1], 1);
        spA->GetKeys()[0].SetText(rkRow.m_pcA);
        spB->GetKeys()[0].SetText(rkRow.m_pcB);
        EXPECT_EQ(spA->IsEqual(spB), rkRow.m_bEqual);
    }
    EXPECT_FALSE(NiPointer<NiTextKeyExtraData>(new NiTextKeyExtraData)->IsEqual(nullptr));

    // An empty text is saved with length 0 and loads back as none.
    NiPointer<NiTextKeyExtraData> spKeys = new NiTextKeyExtraData(new NiTextKey[1], 1);
    spKeys->GetKeys()[0].SetText("");
    NiPointer<NiObject> spLoaded = LoadOne(Save({spKeys}));
    ASSERT_TRUE(spLoaded);
    EXPECT_EQ(static_cast<NiTextKeyExtraData *>(static_cast<NiObject *>(spLoaded))->GetKeys()[0].GetText(), nullptr);
    // Setting null must drop the earlier text, not keep it or store an empty one.
    spKeys->GetKeys()[0].SetText(nullptr);
    EXPECT_EQ(spKeys->GetKeys()[0].GetText(), nullptr);
}

TEST_F(KeyData, ViewerStrings)
{
    auto kLines = [](NiObject &_rkObject) {
        NiViewerStringsArray kStrings(0, 8);
        _rkObject.GetViewerStrings(&kStrings);
        std::vector<std::string> kResult;
        // Skips the first three strings, which precede the class's own header line. If the base
        // classes add or remove a string, this start has to change with them.
        for (ui32x ui = 3; ui < kStrings.GetSize(); ui++)
            kResult.push_back(kStrings.GetAt(ui));
        // The strings were copied into kResult above, so the array's own ones can be freed here.
        NiDeleteViewerStrings(&kStrings);
        return kResult;
    };
    NiPointer<NiUVData> spUV = new NiUVData;
    spUV->SetAnim(FloatKeys(NK::LINKEY, {{0, 1}}), 1, NK::LINKEY, NiUVData::V_OFFSET);
    spUV->SetAnim(FloatKeys(NK::LINKEY, {{0, 1}, {1, 2}}), 2, NK::LINKEY, NiUVData::U_TILING);
    // The counts appear in channel order, not in the order the channels were set, and the filled
    // ones have different counts, so swapped channels would be noticed.
    EXPECT_EQ(kLines(*spUV), (std::vector<std::string>{"--- NiUVData ---", "m_uiNumUOffsetKeys = 0",
                                                      "m_uiNumUTilingKeys = 2", "m_uiNumVOffsetKeys = 1",
                                                      "m_uiNumVTilingKeys = 0"}));
    NiPointer<NiRotData> spRot = Make<NiRotData>(NK::LINKEY, TwoKeys(NK::ROTKEY, NK::LINKEY), 2);
    EXPECT_EQ(kLines(*spRot), (std::vector<std::string>{"--- NiRotData ---", "m_uiNumKeys = 2"}));
    NiTextKey *pkKeys = new NiTextKey[1];
    pkKeys[0].SetTime(1.5f);
    pkKeys[0].SetText("hit");
    NiPointer<NiTextKeyExtraData> spText = new NiTextKeyExtraData(pkKeys, 1);
    std::vector<std::string> kText = kLines(*spText);
    // Makes the index from the end below valid. This object is checked from its last lines, so the
    // number of lines before them does not matter.
    ASSERT_GE(kText.size(), 3u);
    EXPECT_EQ(kText[kText.size() - 2], "m_uiNumKeys = 1");
    EXPECT_EQ(kText.back(), "TextKey = Time = 1.5 : Text = hit");
}
