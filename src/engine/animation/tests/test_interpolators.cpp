// The interpolator bases and the part-wise valid transform: composition and inversion over
// every validity pattern, its stream forms, the base operations and the key time range.
#include "AnimTest.h"
#include "engine/animation/NiInterpolator.h"
#include "engine/animation/NiQuatTransform.h"
#include "engine/main/NiCloningProcess.h"
#include <cmath>
#include <numbers>

namespace
{
constexpr f32x PI = std::numbers::pi_v<f32x>;

// Part bits of a validity pattern: 1 translation, 2 rotation, 4 scale.
NiQuatTransform Pattern(ui32x _uiMask, const NiQuatTransform &_rkValues)
{
    NiQuatTransform kT = _rkValues;
    if (!(_uiMask & 1))
        kT.SetTranslateInvalid();
    if (!(_uiMask & 2))
        kT.SetRotateInvalid();
    if (!(_uiMask & 4))
        kT.SetScaleInvalid();
    return kT;
}
// Reads back the bits that Pattern takes, so for fully valid values Mask(Pattern(m, v)) equals m.
ui32x Mask(const NiQuatTransform &_rkT)
{
    return (_rkT.IsTranslateValid() ? 1 : 0) | (_rkT.IsRotateValid() ? 2 : 0) | (_rkT.IsScaleValid() ? 4 : 0);
}

// Compares the validity bits first, then reads only the parts the mask names, since an invalid
// part holds marker values and no usable numbers.
void ExpectIdentityWhereValid(const NiQuatTransform &_rkT, ui32x _uiMask)
{
    EXPECT_EQ(Mask(_rkT), _uiMask);
    if (_uiMask & 1)
    {
        EXPECT_NEAR(_rkT.m_kTranslate.x, 0.0f, 1e-5f);
        EXPECT_NEAR(_rkT.m_kTranslate.y, 0.0f, 1e-5f);
        EXPECT_NEAR(_rkT.m_kTranslate.z, 0.0f, 1e-5f);
    }
    if (_uiMask & 2)
    {
        // A quaternion and its negative describe the same rotation, so w near -1 counts as
        // identity too.
        EXPECT_NEAR(std::fabs(_rkT.m_kRotate.m_fW), 1.0f, 1e-6f);
        EXPECT_NEAR(_rkT.m_kRotate.m_fX, 0.0f, 1e-6f);
    }
    if (_uiMask & 4)
    {
        EXPECT_NEAR(_rkT.m_fScale, 1.0f, 1e-6f);
    }
}

// Holds one transform, so that its stream form can be read and written in files.
class TestQuatHolder : public NiObject
{
    NiDeclareRTTI;

public:
    // The base part is read first and the transform after it, the same order in which SaveBinary
    // writes them.
    void LoadBinary(NiStream &_rkStream) override
    {
        NiObject::LoadBinary(_rkStream);
        m_kValue.LoadBinary(_rkStream);
    }
    void SaveBinary(NiStream &_rkStream) override
    {
        NiObject::SaveBinary(_rkStream);
        m_kValue.SaveBinary(_rkStream);
    }
    bool IsEqual(NiObject *_pkObject) override
    {
        // The cast runs only after the base comparison has returned true.
        return NiObject::IsEqual(_pkObject) && static_cast<TestQuatHolder *>(_pkObject)->m_kValue == m_kValue;
    }
    static NiObject *CreateObject() { return new TestQuatHolder; }
    NiQuatTransform m_kValue;
};
// The name here matches the one registered in SetUp and the one written into the hand-built files,
// which is how a stored object finds its class.
constinit const NiRTTI TestQuatHolder::ms_RTTI("TestQuatHolder", &NiObject::ms_RTTI);

// A key-based interpolator over two float channels it owns.
class TestKeyInterp : public NiKeyBasedInterpolator
{
    NiDeclareRTTI;

public:
    // Frees both channels with the content and type that GetKeyContent and GetKeyType report. The
    // arrays set by a test therefore belong to this object.
    ~TestKeyInterp() override
    {
        for (NiFloatKey *pkKeys : m_apkKeys)
            NT::DeleteKeys(NK::FLOATKEY, NK::LINKEY, pkKeys);
    }
    // Copies the NiObject members only. The clone starts with empty channels; sharing the key
    // pointers would make both destructors free the same arrays.
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override
    {
        TestKeyInterp *pkClone = new TestKeyInterp;
        NiObject::CopyMembers(pkClone, _rkCloning);
        return pkClone;
    }
    bool SetUpDependencies() override
    {
        // Only counted, so that a test can see whether and on which object the call was made.
        m_uiSetUps++;
        return true;
    }
    ui16x GetKeyChannelCount() const override { return 2; }
    // Indexes the array without a check, as GetKeyArray does, so the channel must be 0 or 1.
    ui32x GetKeyCount(ui16x _usChannel) const override { return m_auiCount[_usChannel]; }
    NiAnimationKey::KeyType GetKeyType(ui16x) const override { return NK::LINKEY; }
    NiAnimationKey::KeyContent GetKeyContent(ui16x) const override { return NK::FLOATKEY; }
    NiAnimationKey *GetKeyArray(ui16x _usChannel) const override { return m_apkKeys[_usChannel]; }
    // Bytes from one key to the next: a linear float key is a time and a value of 4 bytes each.
    ui8x GetKeyStride(ui16x) const override { return 8; }
    // A channel without keys counts as posed.
    bool GetChannelPosed(ui16x _usChannel) const override { return m_auiCount[_usChannel] == 0; }

    NiFloatKey *m_apkKeys[2] = {nullptr, nullptr};
    ui32x m_auiCount[2] = {0, 0};
    ui32x m_uiSetUps = 0;
};
constinit const NiRTTI TestKeyInterp::ms_RTTI("TestKeyInterp", &NiKeyBasedInterpolator::ms_RTTI);

class Interpolators : public AnimTest
{
protected:
    void SetUp() override
    {
        AnimTest::SetUp();
        // Load creates objects by class name, so the test class must be registered before a file
        // that holds it is read. TearDown takes it out again before the base cleans up.
        NiStream::RegisterLoader("TestQuatHolder", &TestQuatHolder::CreateObject);
    }
    void TearDown() override
    {
        NiStream::UnregisterLoader("TestQuatHolder");
        AnimTest::TearDown();
    }
};

// The axis (0.6, 0, 0.8) has unit length, as 0.36 + 0.64 = 1, and both scales are nonzero, so each
// part can be inverted.
const NiQuatTransform s_kX(NiPoint3(1, -2, 3), NiQuaternion(0.7f, NiPoint3(0.6f, 0.0f, 0.8f)), 2.5f);
const NiQuatTransform s_kY(NiPoint3(-4, 0.5f, 2), NiQuaternion(-1.1f, NiPoint3(0.0f, 1.0f, 0.0f)), 0.5f);
} // namespace

TEST_F(Interpolators, ComposeAndInvertOverEveryValidityPattern)
{
    for (ui32x uiA = 0; uiA < 8; uiA++)
    {
        NiQuatTransform kX = Pattern(uiA, s_kX);
        SCOPED_TRACE(uiA);
        // X composed with X inverted (and part-wise with its part-wise inverse) is the
        // identity in every valid part.
        ExpectIdentityWhereValid(kX.Compose(kX.Invert()), uiA);
        ExpectIdentityWhereValid(kX.Invert().Compose(kX), uiA);
        ExpectIdentityWhereValid(kX.CombineComponents(kX.InvertComponents()), uiA);
        EXPECT_EQ(Mask(kX.Invert()), uiA);
        EXPECT_EQ(Mask(kX.InvertComponents()), uiA);
        for (ui32x uiB = 0; uiB < 8; uiB++)
        {
            NiQuatTransform kY = Pattern(uiB, s_kY);
            // A part of the result is valid only if it is valid in both operands: masks 3 and 6
            // leave 2, the rotation. Two bare translations still give a valid translation,
            // although no rotation or scale is there to apply.
            EXPECT_EQ(Mask(kX.Compose(kY)), uiA & uiB);
            EXPECT_EQ(Mask(kX.CombineComponents(kY)), uiA & uiB);
        }
    }
    // Only a rotation composed with only a translation: nothing valid is left.
    EXPECT_TRUE(Pattern(2, s_kX).Compose(Pattern(1, s_kY)).IsTransformInvalid());
    // A default-constructed transform has no valid part, and its rotation holds the marker
    // quaternion.
    NiQuatTransform kInvalid;
    EXPECT_TRUE(kInvalid.IsTransformInvalid());
    EXPECT_EQ(kInvalid.m_kRotate, NI_INVALID_QUATERNION);
}

TEST_F(Interpolators, ComposeAppliesTheOtherTransformFirst)
{
    // A: translate (1, 2, 3), a quarter turn about z, scale 2. B: translate (1, 0, 0), scale 3.
    NiQuatTransform kA(NiPoint3(1, 2, 3), NiQuaternion(PI / 2, NiPoint3(0, 0, 1)), 2.0f);
    NiQuatTransform kB(NiPoint3(1, 0, 0), NiQuaternion(1, 0, 0, 0), 3.0f);
    // Followed step by step for the origin: B moves it to (1, 0, 0), A scales that to (2, 0, 0),
    // turns it to (0, 2, 0) and adds (1, 2, 3), giving (1, 4, 3).
    NiQuatTransform kAB = kA.Compose(kB);
    // A(B(p)) = (1, 2, 3) + 2 Rz(1 + 3p): the translation is (1, 4, 3), the scale 6.
    EXPECT_NEAR(kAB.m_kTranslate.x, 1.0f, 1e-5f);
    EXPECT_NEAR(kAB.m_kTranslate.y, 4.0f, 1e-5f);
    EXPECT_NEAR(kAB.m_kTranslate.z, 3.0f, 1e-5f);
    EXPECT_EQ(kAB.m_fScale, 6.0f);
    // A quaternion stores the sine of half the angle, so a quarter turn about z has sin(PI / 4) in
    // z. B adds no rotation.
    EXPECT_NEAR(kAB.m_kRotate.m_fZ, std::sin(PI / 4), 1e-6f);

    // Part by part the translations simply add, with no turn or scale applied: (1, 2, 3) + (1, 0,
    // 0) = (2, 2, 3). The scales still multiply, 2 * 3 = 6.
    NiQuatTransform kSum = kA.CombineComponents(kB);
    EXPECT_EQ(kSum.m_kTranslate, NiPoint3(2, 2, 3));
    EXPECT_EQ(kSum.m_fScale, 6.0f);
    // Each part is inverted by itself: the translation is negated and the scale becomes 1 / 2,
    // whereas Invert has to undo the whole transform.
    NiQuatTransform kNeg = kA.InvertComponents();
    EXPECT_EQ(kNeg.m_kTranslate, NiPoint3(-1, -2, -3));
    EXPECT_EQ(kNeg.m_fScale, 0.5f);
    EXPECT_EQ(kNeg.m_kRotate, NiQuaternion::UnitInverse(kA.m_kRotate));
}

TEST_F(Interpolators, TransformStreamFormsAndValidityBytes)
{
    struct Row
    {
        ui32x m_uiVersion;
        bool m_bFlags;
        ui8x m_aucFlags[3];
        ui32x m_uiMask;
    };
    // The bytes stand for translation, rotation and scale in that order, and any nonzero value
    // means valid: {0, 2, 1} gives 2 + 4 = 6. The last row has no bytes, and its ordinary values
    // make all three parts valid.
    const Row akRows[] = {
        {NiStream::MakeVersion(10, 1, 0, 109), true, {1, 1, 0}, 3},
        {NiStream::MakeVersion(10, 1, 0, 109), true, {0, 2, 1}, 6},
        {NiStream::MakeVersion(10, 1, 0, 109), true, {1, 1, 1}, 7},
        {NiStream::MakeVersion(10, 0, 1, 0), true, {0, 0, 0}, 0},
        {NiStream::MakeVersion(10, 1, 0, 110), false, {}, 7},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_uiVersion);
        AnimNif kFile(rkRow.m_uiVersion);
        // Translation (1, 2, 3), the identity rotation with w first, then scale 2.
        kFile.OneObject("TestQuatHolder").F32(1).F32(2).F32(3).F32(1).F32(0).F32(0).F32(0).F32(2);
        if (rkRow.m_bFlags)
            kFile.U8(rkRow.m_aucFlags[0]).U8(rkRow.m_aucFlags[1]).U8(rkRow.m_aucFlags[2]);
        kFile.Root();
        NiStream kStream;
        ASSERT_TRUE(Load(kStream, kFile.Bytes()));
        const NiQuatTransform &rkValue = static_cast<TestQuatHolder *>(kStream.GetRootObjectAt(0))->m_kValue;
        EXPECT_EQ(Mask(rkValue), rkRow.m_uiMask);
        // The file stores scale 2 in every row, but the number counts only where the scale is
        // valid.
        if (rkValue.IsScaleValid())
        {
            EXPECT_EQ(rkValue.m_fScale, 2.0f);
        }
    }
    // The written form carries validity by its markers alone.
    for (ui32x uiMask = 0; uiMask < 8; uiMask++)
    {
        NiPointer<TestQuatHolder> spHolder = new TestQuatHolder;
        // Pattern 0 to 7 covers each mix of valid and invalid parts, including a transform with
        // none.
        spHolder->m_kValue = Pattern(uiMask, s_kY);
        RoundTrip(spHolder);
    }
}

TEST_F(Interpolators, TransformViewerStrings)
{
    NiViewerStringsArray kStrings(0, 4);
    NiQuatTransform(NiPoint3(1, 2, 3), NiQuaternion(1, 0, 0, 0), 0.5f).GetViewerStrings(&kStrings);
    // One heading and one line per part. The assert ends the test before GetAt could read past a
    // shorter list.
    ASSERT_EQ(kStrings.GetSize(), 4u);
    EXPECT_STREQ(kStrings.GetAt(0), "--- NiQuatTransform ---");
    EXPECT_STREQ(kStrings.GetAt(1), "m_kTranslate = (1,2,3)");
    EXPECT_STREQ(kStrings.GetAt(2), "m_kRotate: (w=1,x=0,y=0,z=0)");
    EXPECT_STREQ(kStrings.GetAt(3), "m_fScale = 0.5");
    // The caller has to free the strings that GetViewerStrings added.
    NiDeleteViewerStrings(&kStrings);
}

TEST_F(Interpolators, BaseOperationsAndKeyTimeRange)
{
    NiPointer<TestKeyInterp> spInterp = new TestKeyInterp;
    // The calls go through the base type. TestKeyInterp overrides none of the Update overloads, so
    // the inherited ones answer, and each reports no value.
    NiInterpolator *pkBase = spInterp;
    NiQuatTransform kT;
    NiColorA kC;
    NiPoint3 kP;
    NiQuaternion kQ;
    f32x fF = 0;
    bool bB = false;
    EXPECT_FALSE(pkBase->Update(0.0f, nullptr, kT));
    EXPECT_FALSE(pkBase->Update(0.0f, nullptr, kC));
    EXPECT_FALSE(pkBase->Update(0.0f, nullptr, kP));
    EXPECT_FALSE(pkBase->Update(0.0f, nullptr, kQ));
    EXPECT_FALSE(pkBase->Update(0.0f, nullptr, fF));
    EXPECT_FALSE(pkBase->Update(0.0f, nullptr, bB));
    EXPECT_FALSE(pkBase->IsBoolValueSupported() || pkBase->IsFloatValueSupported() ||
                 pkBase->IsQuaternionValueSupported() || pkBase->IsPoint3ValueSupported() ||
                 pkBase->IsColorAValueSupported() || pkBase->IsTransformValueSupported());
    EXPECT_TRUE(pkBase->ResolveDependencies(nullptr));
    EXPECT_FALSE(pkBase->AlwaysUpdate());
    EXPECT_EQ(pkBase->GetLastTime(), NI_INVALID_FLOAT);

    // No channel with keys: (0, 0).
    f32x fBegin = -1, fEnd = -1;
    // The outputs start at -1, so reading 0 afterwards proves that the call wrote them.
    pkBase->GetActiveTimeRange(fBegin, fEnd);
    EXPECT_EQ(fBegin, 0.0f);
    EXPECT_EQ(fEnd, 0.0f);
    // Channel 0 spans 1 to 4 and channel 1 spans -2 to 3. The range is the earliest start and the
    // latest end over both, -2 to 4. Each count must match its array, since the range is read from
    // the last key.
    spInterp->m_apkKeys[0] = FloatKeys(NK::LINKEY, {{1, 0}, {4, 1}});
    spInterp->m_auiCount[0] = 2;
    spInterp->m_apkKeys[1] = FloatKeys(NK::LINKEY, {{-2, 0}, {0.5f, 1}, {3, 2}});
    spInterp->m_auiCount[1] = 3;
    pkBase->GetActiveTimeRange(fBegin, fEnd);
    EXPECT_EQ(fBegin, -2.0f);
    EXPECT_EQ(fEnd, 4.0f);
    EXPECT_EQ(spInterp->GetKeyAt(1, 1)->m_fTime, 0.5f);

    // The base sequence copy is a clone on which SetUpDependencies ran.
    NiPointer<NiInterpolator> spCopy = pkBase->GetSequenceInterpolator(0.0f, 1.0f);
    ASSERT_TRUE(NiIsExactKindOf<TestKeyInterp>(spCopy));
    EXPECT_NE(static_cast<NiInterpolator *>(spCopy), pkBase);
    // The copy's counter starts at 0, so 1 means exactly one run on the copy, while the source,
    // checked next, had none.
    EXPECT_EQ(static_cast<TestKeyInterp *>(static_cast<NiInterpolator *>(spCopy))->m_uiSetUps, 1u);
    EXPECT_EQ(spInterp->m_uiSetUps, 0u);
}
