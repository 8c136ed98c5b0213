// Key records and their tables: sizes, sampling of every registered combination, the cached
// search, derived values, and arrays from files with equal times or times past the end.
#include "AnimTest.h"
#include "engine/animation/NiKeyEditing.h"
#include <cmath>
#include <numbers>

namespace
{
// Checks key records through the NT tables and the sampling functions, using small hand-built
// arrays whose results can be worked out on paper. A test makes an array, sets times and values
// through At, calls ComputeDerived where the kind needs tangents, controls or coefficients, and
// then samples. The caller owns the search index that sampling reads and updates; the clamped
// samplers take none. Further tests cover the derived values themselves, keys that share a time,
// and the comparison and copying of keys, including the nested channel arrays of Euler keys.
constexpr f32x PI = std::numbers::pi_v<f32x>;

// Takes half of the turn, as a quaternion stores it: ZRotation(PI / 4) is a turn of 90 degrees
// about z. Half-angles about one axis simply add, which keeps the expected values below easy to
// compute.
NiQuaternion ZRotation(f32x _fHalfAngle)
{
    return NiQuaternion(std::cos(_fHalfAngle), 0.0f, 0.0f, std::sin(_fHalfAngle));
}

// Compares components, not rotations, so a quaternion and its negative do not match. The sign
// alignment test depends on this. A tolerance of 0 demands equal values.
void ExpectQuatNear(const NiQuaternion &_rkA, const NiQuaternion &_rkB, f32x _fTolerance)
{
    EXPECT_NEAR(_rkA.m_fW, _rkB.m_fW, _fTolerance);
    EXPECT_NEAR(_rkA.m_fX, _rkB.m_fX, _fTolerance);
    EXPECT_NEAR(_rkA.m_fY, _rkB.m_fY, _fTolerance);
    EXPECT_NEAR(_rkA.m_fZ, _rkB.m_fZ, _fTolerance);
}

class KeyTables : public ::testing::Test
{
protected:
    // Runs before every test, so registration is repeated within one process; a registration that
    // has already run reports false instead of running again.
    void SetUp() override { NT::RegisterAll(); }
};
} // namespace

TEST_F(KeyTables, KeySizesAreTheRecordStrides)
{
    struct Row
    {
        ui32x m_eContent, m_eType;
        // The expected stride in bytes; 0 marks a combination that must have no operations.
        ui8x m_ucSize;
    };
    // The sizes follow from the fields. A linear float key is time and value, 8 bytes; Bezier adds
    // two tangents for 16; TCB adds three more floats for 28. The none, linear and step kinds of
    // one content share a size, which lets later tests sample one array as several kinds. The last
    // rows use a content or kind outside the tables, and the lookup must answer 0 for them.
    const Row akRows[] = {
        {NK::FLOATKEY, NK::NOINTERP, 8},  {NK::FLOATKEY, NK::LINKEY, 8},   {NK::FLOATKEY, NK::STEPKEY, 8},
        {NK::FLOATKEY, NK::BEZKEY, 16},   {NK::FLOATKEY, NK::TCBKEY, 28},  {NK::POSKEY, NK::NOINTERP, 16},
        {NK::POSKEY, NK::LINKEY, 16},     {NK::POSKEY, NK::STEPKEY, 16},   {NK::POSKEY, NK::BEZKEY, 64},
        {NK::POSKEY, NK::TCBKEY, 76},     {NK::ROTKEY, NK::NOINTERP, 20},  {NK::ROTKEY, NK::LINKEY, 20},
        {NK::ROTKEY, NK::STEPKEY, 20},    {NK::ROTKEY, NK::BEZKEY, 36},    {NK::ROTKEY, NK::TCBKEY, 64},
        {NK::COLORKEY, NK::NOINTERP, 20}, {NK::COLORKEY, NK::LINKEY, 20},  {NK::COLORKEY, NK::STEPKEY, 20},
        {NK::BOOLKEY, NK::NOINTERP, 8},   {NK::BOOLKEY, NK::STEPKEY, 8},
        // The Euler record holds three pointers: its stride is this machine's record size.
        {NK::ROTKEY, NK::EULERKEY, ui8x(sizeof(NiEulerRotKey))},
        // Combinations without operations.
        {NK::FLOATKEY, NK::EULERKEY, 0},  {NK::POSKEY, NK::EULERKEY, 0},   {NK::COLORKEY, NK::BEZKEY, 0},
        {NK::COLORKEY, NK::TCBKEY, 0},    {NK::TEXTKEY, NK::LINKEY, 0},    {NK::BOOLKEY, NK::LINKEY, 0},
        {NK::BOOLKEY, NK::BEZKEY, 0},     {7, NK::LINKEY, 0},              {NK::FLOATKEY, 6, 0},
        {NK::FLOATKEY, 0xFFFFFFFFu, 0},
    };
    for (const Row &rkRow : akRows)
    {
        EXPECT_EQ(NT::KeySize(rkRow.m_eContent, rkRow.m_eType), rkRow.m_ucSize)
            << rkRow.m_eContent << "/" << rkRow.m_eType;
        bool bRegistered = rkRow.m_ucSize != 0;
        // Uses the same rows for the function tables: a missing or out-of-range combination must
        // give a null function, in step with its size of 0.
        EXPECT_EQ(NT::Entry(NT::ms_apfnInterpolate, rkRow.m_eContent, rkRow.m_eType) != nullptr, bRegistered);
        EXPECT_EQ(NT::Entry(NT::ms_apfnKeysEqual, rkRow.m_eContent, rkRow.m_eType) != nullptr, bRegistered);
    }
    // Insertion is absent for every none kind; the geometry entries exist for positions only.
    EXPECT_EQ(NT::Entry(NT::ms_apfnInsertKey, NK::FLOATKEY, NK::NOINTERP), nullptr);
    // Euler keys can be inserted into, with the work going to their channels.
    EXPECT_NE(NT::Entry(NT::ms_apfnInsertKey, NK::ROTKEY, NK::EULERKEY), nullptr);
    // Linear colours have nothing to precompute, so a caller has to expect a null entry here.
    EXPECT_EQ(NT::Entry(NT::ms_apfnComputeDerived, NK::COLORKEY, NK::LINKEY), nullptr);
    EXPECT_NE(NT::Entry(NT::ms_apfnMaxCurvature, NK::POSKEY, NK::NOINTERP), nullptr);
    EXPECT_EQ(NT::Entry(NT::ms_apfnFirstDerivative, NK::FLOATKEY, NK::LINKEY), nullptr);
}

TEST_F(KeyTables, EachRegistrationRunsOnce)
{
    // SetUp registered everything: a second run of each reports it had run before.
    EXPECT_FALSE(NT::RegisterFloatNoInterp());
    EXPECT_FALSE(NT::RegisterRotEuler());
    EXPECT_FALSE(NT::RegisterBoolStep());
}

TEST_F(KeyTables, FloatSamplingOfEveryKind)
{
    KeyArray kLinear(NK::FLOATKEY, NK::LINKEY, FloatKeys(NK::LINKEY, {{0, 0}, {1, 10}, {3, 30}}), 3);
    KeyArray kStep(NK::FLOATKEY, NK::STEPKEY, FloatKeys(NK::STEPKEY, {{0, 0}, {1, 10}, {3, 30}}), 3);
    KeyArray kBezier(NK::FLOATKEY, NK::BEZKEY, NewKeys<NiBezFloatKey>(NK::FLOATKEY, NK::BEZKEY, 2), 2);
    // Clears the whole record, so the tangents not set below are 0.
    kBezier.At<NiBezFloatKey>(0) = {};
    kBezier.At<NiBezFloatKey>(0).m_fTime = 0;
    kBezier.At<NiBezFloatKey>(0).m_fValue = 0;
    // Tangents are measured per segment, not per second. At time 1 of this two-second segment s is
    // 0.5, giving 0.125 * 1 + 0.5 * 1 = 0.625; a tangent per second would give 0.75.
    kBezier.At<NiBezFloatKey>(0).m_fOutTan = 1;
    kBezier.At<NiBezFloatKey>(1).m_fTime = 2;
    kBezier.At<NiBezFloatKey>(1).m_fValue = 1;
    kBezier.At<NiBezFloatKey>(1).m_fInTan = 0;
    KeyArray kTCB(NK::FLOATKEY, NK::TCBKEY, NewKeys<NiTCBFloatKey>(NK::FLOATKEY, NK::TCBKEY, 3), 3);
    for (ui32x ui = 0; ui < 3; ui++)
    {
        kTCB.At<NiTCBFloatKey>(ui).m_fTime = f32x(ui);
        // Values 0, 1, 0: the peak's tangent is half the sum of the differences 1 and -1, so 0,
        // and the end tangents are 1 and -1.
        kTCB.At<NiTCBFloatKey>(ui).m_fValue = ui == 1 ? 1.0f : 0.0f;
    }
    // TCB tangents are derived from the neighbours, so this has to run after all three keys are
    // set and before sampling.
    kTCB.ComputeDerived();
    // A none kind gives the default whatever the keys hold.
    KeyArray kNone(NK::FLOATKEY, NK::LINKEY, FloatKeys(NK::LINKEY, {{0, 4}, {1, 5}}), 2);

    struct Row
    {
        KeyArray *m_pkKeys;
        ui32x m_eType;
        f32x m_fTime, m_fValue;
    };
    const Row akRows[] = {
        {&kLinear, NK::LINKEY, 0.5f, 5.0f},
        {&kLinear, NK::LINKEY, 2.0f, 20.0f},
        {&kLinear, NK::LINKEY, 1.0f, 10.0f},
        {&kLinear, NK::LINKEY, -1.0f, -10.0f}, // extrapolates along the first segment
        {&kLinear, NK::LINKEY, 3.0f, 30.0f},
        {&kLinear, NK::LINKEY, 9.0f, 30.0f}, // after the last key: the last value
        {&kStep, NK::STEPKEY, 0.5f, 0.0f},
        {&kStep, NK::STEPKEY, 1.0f, 10.0f}, // a key's own time gives that key, fraction 1
        {&kStep, NK::STEPKEY, 2.9f, 10.0f},
        {&kStep, NK::STEPKEY, -1.0f, 0.0f},
        {&kBezier, NK::BEZKEY, 1.0f, 0.625f}, // Hermite (0, 1; 1, 0) at s = 0.5
        {&kBezier, NK::BEZKEY, 2.0f, 1.0f},
        {&kTCB, NK::TCBKEY, 0.5f, 0.625f}, // tangents 1 (mirrored end) and 0 (the peak)
        {&kTCB, NK::TCBKEY, 1.5f, 0.625f},
        {&kNone, NK::NOINTERP, 0.5f, 0.0f},
    };
    for (const Row &rkRow : akRows)
    {
        // A fresh index for each row, since the rows switch between arrays and move back and forth
        // in time.
        ui32x uiLast = 0;
        // The size is looked up from the row's kind rather than the array's, because the last row
        // samples linear keys as the none kind. Both records are 8 bytes, so the stride still
        // fits.
        EXPECT_NEAR(SampleFloatKeys(rkRow.m_fTime, rkRow.m_pkKeys->m_pkKeys, rkRow.m_eType, rkRow.m_pkKeys->m_uiCount,
                                    uiLast, NT::KeySize(NK::FLOATKEY, rkRow.m_eType)),
                    rkRow.m_fValue, 1e-5f)
            << "kind " << rkRow.m_eType << " at " << rkRow.m_fTime;
    }
    // The clamped variant holds the end values instead of extrapolating.
    EXPECT_EQ(SampleFloatKeysClamped(-1.0f, kLinear.m_pkKeys, NK::LINKEY, 3, 8), 0.0f);
    // Between the keys the clamped variant agrees with the plain one. Outside them it holds 0 at
    // the front, where the plain sampler gives -10 at time -1.
    EXPECT_EQ(SampleFloatKeysClamped(4.0f, kLinear.m_pkKeys, NK::LINKEY, 3, 8), 30.0f);
    EXPECT_EQ(SampleFloatKeysClamped(2.0f, kLinear.m_pkKeys, NK::LINKEY, 3, 8), 20.0f);
    // No keys at all gives the default 0, and the null pointer must not be read.
    EXPECT_EQ(SampleFloatKeysClamped(2.0f, nullptr, NK::LINKEY, 0, 8), 0.0f);
}

TEST_F(KeyTables, OneKeyGivesItsValueAtAnyTime)
{
    KeyArray kKeys(NK::FLOATKEY, NK::LINKEY, FloatKeys(NK::LINKEY, {{2, 7}}), 1);
    // Before, at and after the key: with no second key there is no segment to extrapolate along,
    // so the value holds in both directions.
    for (f32x fTime : {-5.0f, 2.0f, 100.0f})
    {
        ui32x uiLast = 0;
        EXPECT_EQ(SampleFloatKeys(fTime, kKeys.m_pkKeys, NK::LINKEY, 1, uiLast, 8), 7.0f);
        EXPECT_EQ(SampleFloatKeysClamped(fTime, kKeys.m_pkKeys, NK::LINKEY, 1, 8), 7.0f);
    }
}

TEST_F(KeyTables, CachedIndexMovesForwardAndRestartsWhenTimeGoesBack)
{
    // Values are the squares of the times, so each segment has its own slope and a wrong segment
    // gives a wrong value.
    KeyArray kKeys(NK::FLOATKEY, NK::LINKEY, FloatKeys(NK::LINKEY, {{0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 16}}), 5);
    struct Row
    {
        f32x m_fTime, m_fValue;
        // The index expected after the call, which is the start of the segment used, or the last
        // key once time has passed it.
        ui32x m_uiLastAfter;
    };
    // One sampler's index across calls, as a controller keeps it.
    const Row akRows[] = {
        {0.5f, 0.5f, 0}, {1.0f, 1.0f, 0}, {1.5f, 2.5f, 1}, {3.5f, 12.5f, 3},
        {3.0f, 9.0f, 3}, // the cached key's own time: the segment starting there, fraction 0
        {0.25f, 0.25f, 0}, {2.0f, 4.0f, 1}, {2.0f, 4.0f, 1}, {8.0f, 16.0f, 4}, {3.5f, 12.5f, 3},
    };
    // Declared outside the loop on purpose: each row starts from the index the previous row left,
    // so the order of the rows is part of the test.
    ui32x uiLast = 0;
    for (const Row &rkRow : akRows)
    {
        EXPECT_FLOAT_EQ(SampleFloatKeys(rkRow.m_fTime, kKeys.m_pkKeys, NK::LINKEY, 5, uiLast, 8), rkRow.m_fValue)
            << rkRow.m_fTime;
        // A time equal to a key's ends the segment before it when the search arrives from the
        // left: 2.0 leaves index 1 with fraction 1. At 3.0 the index is already 3 and stays there,
        // since time has not gone back past that key. Both paths give the key's value.
        EXPECT_EQ(uiLast, rkRow.m_uiLastAfter) << rkRow.m_fTime;
    }
    // A cached index beyond the array (a sampler whose keys were replaced) restarts at 0.
    uiLast = 77;
    // The bad index must be caught before it is used to read a key, or the sampler would read far
    // past the five keys.
    EXPECT_FLOAT_EQ(SampleFloatKeys(0.5f, kKeys.m_pkKeys, NK::LINKEY, 5, uiLast, 8), 0.5f);
}

TEST_F(KeyTables, PositionColourBoolAndNoneSampling)
{
    KeyArray kPos(NK::POSKEY, NK::LINKEY, NewKeys<NiPosKey>(NK::POSKEY, NK::LINKEY, 2), 2);
    kPos.At<NiPosKey>(0).m_fTime = 0;
    kPos.At<NiPosKey>(1).m_fTime = 2;
    kPos.At<NiPosKey>(1).m_kPos = NiPoint3(2, 4, 6);
    // Shared by all samplers in this test. An index left by one array may not suit the next, so
    // the samplers must restart when it is out of range or its key lies after the requested time.
    ui32x uiLast = 0;
    // 0.5 of a two-second segment is a fraction of 0.25, and 0.25 * (2, 4, 6) = (0.5, 1, 1.5).
    EXPECT_EQ(SamplePosKeys(0.5f, kPos.m_pkKeys, NK::LINKEY, 2, uiLast, 16), NiPoint3(0.5f, 1, 1.5f));
    // The kind argument decides the blending, not the array. Linear and step position keys share
    // the 16-byte record, so the same keys can be read as steps.
    EXPECT_EQ(SamplePosKeys(0.5f, kPos.m_pkKeys, NK::STEPKEY, 2, uiLast, 16), NiPoint3(0, 0, 0));
    EXPECT_EQ(SamplePosKeys(3.0f, kPos.m_pkKeys, NK::LINKEY, 2, uiLast, 16), NiPoint3(2, 4, 6));
    EXPECT_EQ(SamplePosKeys(0.5f, kPos.m_pkKeys, NK::NOINTERP, 2, uiLast, 16), NiPoint3(0, 0, 0));

    KeyArray kBez(NK::POSKEY, NK::BEZKEY, NewKeys<NiBezPosKey>(NK::POSKEY, NK::BEZKEY, 2), 2);
    kBez.At<NiBezPosKey>(0).m_kOutTan = NiPoint3(1, 0, 2);
    kBez.At<NiBezPosKey>(1).m_fTime = 1;
    kBez.At<NiBezPosKey>(1).m_kPos = NiPoint3(1, 0, 0);
    // Sampling a position Bezier segment relies on coefficients stored in the keys, so they must
    // be computed after the tangents and positions are set.
    kBez.ComputeDerived();
    NiPoint3 kMid = SamplePosKeys(0.5f, kBez.m_pkKeys, NK::BEZKEY, 2, uiLast, 64);
    // x: Hermite(0, 1; 1, 0); z: Hermite(0, 2; 0, 0) = 2 * h10(0.5) = 0.25.
    EXPECT_NEAR(kMid.x, 0.625f, 1e-6f);
    EXPECT_NEAR(kMid.y, 0.0f, 1e-6f);
    EXPECT_NEAR(kMid.z, 0.25f, 1e-6f);

    KeyArray kTCB(NK::POSKEY, NK::TCBKEY, NewKeys<NiTCBPosKey>(NK::POSKEY, NK::TCBKEY, 3), 3);
    for (ui32x ui = 0; ui < 3; ui++)
    {
        kTCB.At<NiTCBPosKey>(ui).m_fTime = f32x(ui);
        // x repeats the 0, 1, 0 peak of the float test, so 0.625 is expected halfway. z rises
        // evenly with time and must stay a line, giving 0.5.
        kTCB.At<NiTCBPosKey>(ui).m_kPos = NiPoint3(ui == 1 ? 1.0f : 0.0f, 0, f32x(ui));
    }
    kTCB.ComputeDerived();
    NiPoint3 kTCBMid = SamplePosKeys(0.5f, kTCB.m_pkKeys, NK::TCBKEY, 3, uiLast, 76);
    EXPECT_NEAR(kTCBMid.x, 0.625f, 1e-6f);
    EXPECT_NEAR(kTCBMid.z, 0.5f, 1e-6f);

    KeyArray kColor(NK::COLORKEY, NK::LINKEY, NewKeys<NiColorKey>(NK::COLORKEY, NK::LINKEY, 2), 2);
    // New keys start zeroed. The tests rely on that wherever they leave a field of the first key
    // unset.
    EXPECT_EQ(kColor.At<NiColorKey>(0).m_kColor, NiColorA(0, 0, 0, 0));
    kColor.At<NiColorKey>(1).m_fTime = 1;
    kColor.At<NiColorKey>(1).m_kColor = NiColorA(1, 0.5f, 0, 1);
    EXPECT_EQ(SampleColorKeys(0.25f, kColor.m_pkKeys, NK::LINKEY, 2, uiLast, 20), NiColorA(0.25f, 0.125f, 0, 0.25f));
    EXPECT_EQ(SampleColorKeys(0.25f, kColor.m_pkKeys, NK::STEPKEY, 2, uiLast, 20), NiColorA(0, 0, 0, 0));
    // The none default for colours is opaque black, which differs from the zeroed first key with
    // its alpha of 0, so this proves the keys were not read.
    EXPECT_EQ(SampleColorKeys(0.25f, kColor.m_pkKeys, NK::NOINTERP, 2, uiLast, 20), NiColorA(0, 0, 0, 1));
    EXPECT_EQ(SampleColorKeysClamped(5.0f, kColor.m_pkKeys, NK::LINKEY, 2, 20), NiColorA(1, 0.5f, 0, 1));

    KeyArray kBool(NK::BOOLKEY, NK::STEPKEY, NewKeys<NiBoolKey>(NK::BOOLKEY, NK::STEPKEY, 2), 2);
    kBool.At<NiBoolKey>(1).m_fTime = 1;
    kBool.At<NiBoolKey>(1).m_ucValue = 1;
    EXPECT_FALSE(SampleBoolKeys(0.5f, kBool.m_pkKeys, NK::STEPKEY, 2, uiLast, 8));
    // At a key's own time the step has already happened, as with float steps.
    EXPECT_TRUE(SampleBoolKeys(1.0f, kBool.m_pkKeys, NK::STEPKEY, 2, uiLast, 8));
    EXPECT_TRUE(SampleBoolKeys(4.0f, kBool.m_pkKeys, NK::STEPKEY, 2, uiLast, 8));
    // At this time the step kind gives true, so false here comes from the none default.
    EXPECT_FALSE(SampleBoolKeys(1.0f, kBool.m_pkKeys, NK::NOINTERP, 2, uiLast, 8));
    EXPECT_FALSE(SampleBoolKeysClamped(-1.0f, kBool.m_pkKeys, NK::STEPKEY, 2, 8));
    EXPECT_FALSE(SampleBoolKeys(0.0f, nullptr, NK::STEPKEY, 0, uiLast, 8));
}

TEST_F(KeyTables, RotationSamplingOfEveryKind)
{
    // Rotations about z by the half-angle H over one second: a small arc, where the fast
    // slerp is close to the exact one.
    constexpr f32x H = PI / 16;
    // Builds two keys one second apart on the heap; the caller deletes the array. Derived values
    // come last because the controls are made from both rotations.
    auto kMake = [](ui32x _eType) {
        KeyArray *pkKeys =
            new KeyArray(NK::ROTKEY, _eType, NT::Entry(NT::ms_apfnNewKeyArray, NK::ROTKEY, _eType)(2), 2);
        pkKeys->At<NiRotKey>(0).m_kQuat = ZRotation(0.0f);
        pkKeys->At<NiRotKey>(1).m_fTime = 1.0f;
        pkKeys->At<NiRotKey>(1).m_kQuat = ZRotation(H);
        pkKeys->ComputeDerived();
        return pkKeys;
    };
    struct Row
    {
        ui32x m_eType;
        f32x m_fTime;
        f32x m_fHalfAngle; // of the expected rotation about z
    };
    // Along one axis every slerp blends half-angles: squad(t) = a(t) + 2t(1-t)(c(t) - a(t)),
    // with Bezier controls at -H/4 and 5H/4, TCB's outgoing and incoming ones at -H/2 and 3H/2.
    const Row akRows[] = {
        {NK::LINKEY, 0.5f, H / 2},
        {NK::LINKEY, 0.25f, H / 4},
        {NK::STEPKEY, 0.5f, 0.0f},
        {NK::STEPKEY, 1.0f, H},
        {NK::BEZKEY, 0.5f, H / 2},
        {NK::BEZKEY, 0.25f, 0.8125f * H / 4},
        {NK::TCBKEY, 0.25f, 0.625f * H / 4},
        {NK::TCBKEY, 0.5f, H / 2},
        {NK::LINKEY, 2.0f, H},
        {NK::NOINTERP, 0.5f, 0.0f},
    };
    // For Bezier at t = 0.25 the direct blend is H/4, the controls blend to -H/4 + 0.25 * 1.5H =
    // H/8, and the weight is 2 * 0.25 * 0.75 = 0.375. The result is H/4 - 0.375 * H/8 = 0.8125 *
    // H/4. For TCB the controls blend to 0, giving 0.625 * H/4. At t = 0.5 both blends meet at
    // H/2, so only the quarter points tell the kinds apart.
    for (const Row &rkRow : akRows)
    {
        // The none row borrows linear keys, which have the same 20-byte record, and the second
        // key's rotation must not show in the result.
        KeyArray *pkKeys = kMake(rkRow.m_eType == NK::NOINTERP ? ui32x(NK::LINKEY) : rkRow.m_eType);
        ui32x uiLast = 0;
        NiQuaternion kQ = SampleRotKeys(rkRow.m_fTime, pkKeys->m_pkKeys, rkRow.m_eType, 2, uiLast, pkKeys->Size());
        SCOPED_TRACE(testing::Message() << "kind " << rkRow.m_eType << " at " << rkRow.m_fTime);
        // The tolerance leaves room for the error of the fast slerp on this small arc.
        ExpectQuatNear(kQ, ZRotation(rkRow.m_fHalfAngle), 5e-4f);
        delete pkKeys;
    }
}

TEST_F(KeyTables, EulerKeysSampleTheirChannels)
{
    // One Euler key holds a whole curve set: the time is passed on to its three float channels, so
    // the array's count stays 1 however long the animation is.
    KeyArray kEuler(NK::ROTKEY, NK::EULERKEY, NewKeys<NiEulerRotKey>(NK::ROTKEY, NK::EULERKEY, 1), 1);
    NiEulerRotKey &rkKey = kEuler.At<NiEulerRotKey>(0);
    ui32x uiLast = 0;
    // Empty channels: the identity.
    ExpectQuatNear(SampleRotKeys(3.0f, kEuler.m_pkKeys, NK::EULERKEY, 1, uiLast, kEuler.Size()),
                   NiQuaternion(1, 0, 0, 0), 0.0f);
    // X turns linearly to pi/2 while Z jumps to pi at time 1. Sampling before and at that time
    // shows that each channel uses its own kind.
    SetEulerChannels(rkKey, FloatKeys(NK::LINKEY, {{0, 0}, {1, PI / 2}}), 2, NK::LINKEY, nullptr, 0, 0,
                     FloatKeys(NK::STEPKEY, {{0, 0}, {1, PI}}), 2, NK::STEPKEY);
    EXPECT_EQ(rkKey.m_aucKeySize[0], 8);
    // An empty channel passed with kind 0 reads back as the none kind and contributes an angle of
    // 0.
    EXPECT_EQ(rkKey.m_aeType[1], NK::NOINTERP);
    // X = pi/4, Y = 0, Z = 0 (step): a rotation of pi/4 about x.
    ExpectQuatNear(SampleRotKeys(0.5f, kEuler.m_pkKeys, NK::EULERKEY, 1, uiLast, kEuler.Size()),
                   NiQuaternion(std::cos(PI / 8), std::sin(PI / 8), 0, 0), 1e-6f);
    // X = pi/2, Z = pi: w = cX cZ, x = sX cZ, y = sX sZ, z = cX sZ.
    f32x fC = std::cos(PI / 4), fS = std::sin(PI / 4);
    ExpectQuatNear(SampleRotKeys(1.0f, kEuler.m_pkKeys, NK::EULERKEY, 1, uiLast, kEuler.Size()),
                   NiQuaternion(fC * 0.0f + 0.0f, fS * std::cos(PI / 2), fS * 1.0f, fC * 1.0f), 1e-6f);
    // Sampling reads the shared key only: its channel indices are not written.
    EXPECT_EQ(rkKey.m_auiLastIdx[0], 0u);
    EXPECT_EQ(rkKey.m_auiLastIdx[2], 0u);
}

TEST_F(KeyTables, RotationSignsAlignAndWIsClamped)
{
    KeyArray kKeys(NK::ROTKEY, NK::LINKEY, NewKeys<NiRotKey>(NK::ROTKEY, NK::LINKEY, 3), 3);
    // Slightly above 1, as rounding may leave it. An arc cosine of such a value would be NaN, so w
    // is brought back to 1.
    kKeys.At<NiRotKey>(0).m_kQuat = NiQuaternion(1.0000001f, 0, 0, 0);
    kKeys.At<NiRotKey>(1).m_fTime = 1;
    // The negated quaternion is the same rotation. Left as it is, its dot product with key 0 would
    // be negative and blending would take the long way round.
    kKeys.At<NiRotKey>(1).m_kQuat = -ZRotation(PI / 4);
    kKeys.At<NiRotKey>(2).m_fTime = 2;
    // Its dot product with key 1 as stored is negative, but with the turned key 1 it is cos(pi/4),
    // which is positive. Aligning therefore has to go forward and compare with the updated
    // neighbour.
    kKeys.At<NiRotKey>(2).m_kQuat = ZRotation(PI / 2);
    kKeys.ComputeDerived();
    EXPECT_EQ(kKeys.At<NiRotKey>(0).m_kQuat.m_fW, 1.0f);
    ExpectQuatNear(kKeys.At<NiRotKey>(1).m_kQuat, ZRotation(PI / 4), 0.0f);
    // Key 2 is turned towards the already turned key 1: it stays as it is.
    ExpectQuatNear(kKeys.At<NiRotKey>(2).m_kQuat, ZRotation(PI / 2), 0.0f);
    ui32x uiLast = 0;
    // Halfway along the short arc from 0 to pi/4. The tolerance is wider than in the rotation test
    // because the arc is four times as long.
    ExpectQuatNear(SampleRotKeys(0.5f, kKeys.m_pkKeys, NK::LINKEY, 3, uiLast, 20), ZRotation(PI / 8), 2e-3f);
}

TEST_F(KeyTables, TCBWithoutTensionContinuityBiasIsCatmullRom)
{
    // Tension, continuity and bias keep the 0 that new keys start with.
    KeyArray kKeys(NK::FLOATKEY, NK::TCBKEY, NewKeys<NiTCBFloatKey>(NK::FLOATKEY, NK::TCBKEY, 5), 5);
    const f32x afValues[] = {0, 1, 4, 9, 16};
    for (ui32x ui = 0; ui < 5; ui++)
    {
        // Keys are half a second apart, so a tangent measured per second would come out twice as
        // large and fail.
        kKeys.At<NiTCBFloatKey>(ui).m_fTime = 0.5f * f32x(ui);
        kKeys.At<NiTCBFloatKey>(ui).m_fValue = afValues[ui];
    }
    kKeys.ComputeDerived();
    // Only inner keys have both neighbours. For key 2 the expected tangent is 0.5 * (9 - 1) = 4,
    // the same on both sides as the spacing is even.
    for (ui32x ui = 1; ui < 4; ui++)
    {
        f32x fCatmullRom = 0.5f * (afValues[ui + 1] - afValues[ui - 1]);
        EXPECT_FLOAT_EQ(kKeys.At<NiTCBFloatKey>(ui).m_fInTan, fCatmullRom);
        EXPECT_FLOAT_EQ(kKeys.At<NiTCBFloatKey>(ui).m_fOutTan, fCatmullRom);
    }
    // The ends mirror their neighbour: the tangent is the first (last) difference.
    EXPECT_FLOAT_EQ(kKeys.At<NiTCBFloatKey>(0).m_fOutTan, 1.0f);
    // The last difference is 16 - 9 = 7.
    EXPECT_FLOAT_EQ(kKeys.At<NiTCBFloatKey>(4).m_fInTan, 7.0f);
}

TEST_F(KeyTables, EqualTimesNeverDivideByZero)
{
    // Files may hold adjacent keys of one time.
    KeyArray kLinear(NK::FLOATKEY, NK::LINKEY, FloatKeys(NK::LINKEY, {{0, 0}, {1, 5}, {1, 7}, {2, 9}}), 4);
    // Starts the search on the first of the two keys at time 1. The segment from there has no
    // length, and sampling must give its end key, 7, rather than divide by the zero duration.
    ui32x uiLast = 1;
    EXPECT_EQ(SampleFloatKeys(1.0f, kLinear.m_pkKeys, NK::LINKEY, 4, uiLast, 8), 7.0f);
    // Runs from before the first key to past the last, and the exact step of 0.125 hits the
    // doubled time 1 itself.
    for (f32x fTime = -1.0f; fTime <= 3.0f; fTime += 0.125f)
    {
        EXPECT_TRUE(std::isfinite(SampleFloatKeys(fTime, kLinear.m_pkKeys, NK::LINKEY, 4, uiLast, 8)));
        EXPECT_TRUE(std::isfinite(SampleFloatKeysClamped(fTime, kLinear.m_pkKeys, NK::LINKEY, 4, 8)));
    }

    KeyArray kTCB(NK::FLOATKEY, NK::TCBKEY, NewKeys<NiTCBFloatKey>(NK::FLOATKEY, NK::TCBKEY, 3), 3);
    KeyArray kRot(NK::ROTKEY, NK::TCBKEY, NewKeys<NiTCBRotKey>(NK::ROTKEY, NK::TCBKEY, 3), 3);
    KeyArray kPos(NK::POSKEY, NK::TCBKEY, NewKeys<NiTCBPosKey>(NK::POSKEY, NK::TCBKEY, 3), 3);
    for (ui32x ui = 0; ui < 3; ui++)
    {
        // All three keys share one time, so both end keys and the inner key meet a zero duration
        // when their tangents or controls are derived.
        kTCB.At<NiTCBFloatKey>(ui).m_fTime = 1.0f;
        kTCB.At<NiTCBFloatKey>(ui).m_fValue = f32x(ui);
        kRot.At<NiTCBRotKey>(ui).m_fTime = 1.0f;
        kRot.At<NiTCBRotKey>(ui).m_kQuat = ZRotation(0.1f * f32x(ui));
        kPos.At<NiTCBPosKey>(ui).m_fTime = 1.0f;
        kPos.At<NiTCBPosKey>(ui).m_kPos = NiPoint3(f32x(ui), 0, 0);
    }
    kTCB.ComputeDerived();
    kRot.ComputeDerived();
    kPos.ComputeDerived();
    for (ui32x ui = 0; ui < 3; ui++)
    {
        EXPECT_TRUE(std::isfinite(kTCB.At<NiTCBFloatKey>(ui).m_fInTan));
        EXPECT_TRUE(std::isfinite(kTCB.At<NiTCBFloatKey>(ui).m_fOutTan));
        // One check per kind of derived data: float tangents, position coefficients and rotation
        // controls, since each could carry a NaN of its own into sampling.
        EXPECT_TRUE(std::isfinite(kPos.At<NiTCBPosKey>(ui).m_kA.x));
        EXPECT_TRUE(std::isfinite(kRot.At<NiTCBRotKey>(ui).m_kOutControl.m_fW));
        EXPECT_TRUE(std::isfinite(kRot.At<NiTCBRotKey>(ui).m_kInControl.m_fZ));
    }
    // The inner key's neighbours share its time: the tangent divisor 0 is taken as 1.
    EXPECT_EQ(kTCB.At<NiTCBFloatKey>(1).m_fInTan, 0.0f);
    // Back to the first segment, which has no length here: the result is its end key with value 1,
    // and the search does not run on to the last key's 2.
    uiLast = 0;
    EXPECT_EQ(SampleFloatKeys(1.0f, kTCB.m_pkKeys, NK::TCBKEY, 3, uiLast, 28), 1.0f);
}

TEST_F(KeyTables, KeyEqualityAndCopyPerKind)
{
    KeyArray kA(NK::ROTKEY, NK::TCBKEY, NewKeys<NiTCBRotKey>(NK::ROTKEY, NK::TCBKEY, 2), 2);
    KeyArray kB(NK::ROTKEY, NK::TCBKEY, NewKeys<NiTCBRotKey>(NK::ROTKEY, NK::TCBKEY, 2), 2);
    NT::EqualFunction pfnEqual = NT::Entry(NT::ms_apfnKeysEqual, NK::ROTKEY, NK::TCBKEY);
    NT::CopyFunction pfnCopy = NT::Entry(NT::ms_apfnCopyKey, NK::ROTKEY, NK::TCBKEY);
    kA.At<NiTCBRotKey>(0).m_kQuat = ZRotation(0.3f);
    kA.At<NiTCBRotKey>(0).m_fBias = 0.5f;
    EXPECT_FALSE(pfnEqual(kA.At<NiTCBRotKey>(0), kB.At<NiTCBRotKey>(0)));
    // The destination comes first, then the source. Swapping them would wipe out the values just
    // set in kA, and the comparison below would still pass.
    pfnCopy(&kB.At<NiTCBRotKey>(0), &kA.At<NiTCBRotKey>(0));
    EXPECT_TRUE(pfnEqual(kA.At<NiTCBRotKey>(0), kB.At<NiTCBRotKey>(0)));
    // The controls are derived data, yet they take part in TCB rotation equality, so keys should
    // be compared in the same derived state.
    kB.At<NiTCBRotKey>(0).m_kInControl.m_fX = 1.0f;
    EXPECT_FALSE(pfnEqual(kA.At<NiTCBRotKey>(0), kB.At<NiTCBRotKey>(0)));

    // Position Bezier equality leaves out the coefficients; TCB includes them.
    KeyArray kP(NK::POSKEY, NK::BEZKEY, NewKeys<NiBezPosKey>(NK::POSKEY, NK::BEZKEY, 2), 2);
    // Only a coefficient differs, and the keys still count as equal, so this comparison cannot
    // tell whether the coefficients are up to date.
    kP.At<NiBezPosKey>(1).m_kA = NiPoint3(1, 1, 1);
    EXPECT_TRUE(NT::Entry(NT::ms_apfnKeysEqual, NK::POSKEY, NK::BEZKEY)(kP.At<NiBezPosKey>(0), kP.At<NiBezPosKey>(1)));
    KeyArray kT(NK::POSKEY, NK::TCBKEY, NewKeys<NiTCBPosKey>(NK::POSKEY, NK::TCBKEY, 2), 2);
    kT.At<NiTCBPosKey>(1).m_kA = NiPoint3(1, 1, 1);
    EXPECT_FALSE(NT::Entry(NT::ms_apfnKeysEqual, NK::POSKEY, NK::TCBKEY)(kT.At<NiTCBPosKey>(0), kT.At<NiTCBPosKey>(1)));

    // The Euler copy is deep: the channels are new arrays with the same keys.
    KeyArray kE(NK::ROTKEY, NK::EULERKEY, NewKeys<NiEulerRotKey>(NK::ROTKEY, NK::EULERKEY, 2), 2);
    SetEulerChannels(kE.At<NiEulerRotKey>(0), FloatKeys(NK::LINKEY, {{0, 1}, {1, 2}}), 2, NK::LINKEY, nullptr, 0, 0,
                     nullptr, 0, 0);
    NT::Entry(NT::ms_apfnCopyKey, NK::ROTKEY, NK::EULERKEY)(&kE.At<NiEulerRotKey>(1), &kE.At<NiEulerRotKey>(0));
    NiEulerRotKey &rkCopy = kE.At<NiEulerRotKey>(1);
    // Different arrays with equal contents must compare equal, so equality looks at the channel
    // keys and not at the pointers.
    EXPECT_NE(rkCopy.m_apkKeys[0], kE.At<NiEulerRotKey>(0).m_apkKeys[0]);
    EXPECT_EQ(rkCopy.m_auiNumKeys[0], 2u);
    EXPECT_TRUE(NT::Entry(NT::ms_apfnKeysEqual, NK::ROTKEY, NK::EULERKEY)(kE.At<NiEulerRotKey>(0), rkCopy));
    // Writing to the copy makes the two differ, which also shows that the original kept its own
    // value of 2.
    rkCopy.m_apkKeys[0][1].m_fValue = 5.0f;
    EXPECT_FALSE(NT::Entry(NT::ms_apfnKeysEqual, NK::ROTKEY, NK::EULERKEY)(kE.At<NiEulerRotKey>(0), rkCopy));
}
