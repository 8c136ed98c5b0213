// Key editing: insertion that keeps the curve, range extraction and cover, and the
// coordinate frame and curvature of position paths.
#include "AnimTest.h"
#include "engine/animation/NiKeyEditing.h"
#include <cmath>
#include <functional>
#include <numbers>

namespace
{
// Checks that editing keys preserves what a curve or path yields. The tests build a KeyArray,
// fetch the operation for its content and kind from the NT tables or call it directly, then
// compare times, values or samples with expected ones. The insertion tests sample before and after
// the edit at the same times, so the derived values must be computed before the first sampling.
// Insertion and range cover work on the caller's own key pointer and count, while extraction hands
// back a separate array. The last tests look at the geometry of single position segments.
constexpr f32x PI = std::numbers::pi_v<f32x>;

// The tests look operations up in the NT tables, so the fixture fills those tables before a test
// body runs.
class KeyEditing : public ::testing::Test
{
protected:
    void SetUp() override { NT::RegisterAll(); }
};

// A sampled value of any content as up to four floats.
struct Sampled
{
    // Components that a content does not fill stay 0 before and after an edit, so one loop over
    // four floats can compare floats, positions, rotations, colours and bools alike.
    f32x m_af[4] = {0, 0, 0, 0};
};

// Picks the sampler by the array's content and passes the array's own kind, count and record size.
// A content without a case yields four zeros.
Sampled SampleAt(const KeyArray &_rkKeys, f32x _fTime)
{
    Sampled kOut;
    // The cached search index starts at 0 on every call, so a sample depends only on the keys and
    // the time, not on the sample taken before it. That matters when the array has just gained a
    // key.
    ui32x uiLast = 0;
    ui8x ucSize = _rkKeys.Size();
    switch (_rkKeys.m_eContent)
    {
    case NK::FLOATKEY:
        kOut.m_af[0] = SampleFloatKeys(_fTime, _rkKeys.m_pkKeys, _rkKeys.m_eType, _rkKeys.m_uiCount, uiLast, ucSize);
        break;
    case NK::POSKEY:
    {
        NiPoint3 kP = SamplePosKeys(_fTime, _rkKeys.m_pkKeys, _rkKeys.m_eType, _rkKeys.m_uiCount, uiLast, ucSize);
        kOut.m_af[0] = kP.x;
        kOut.m_af[1] = kP.y;
        kOut.m_af[2] = kP.z;
        break;
    }
    case NK::ROTKEY:
    {
        NiQuaternion kQ = SampleRotKeys(_fTime, _rkKeys.m_pkKeys, _rkKeys.m_eType, _rkKeys.m_uiCount, uiLast, ucSize);
        // Rotations are compared component by component, so q and -q count as different even
        // though they turn a vector the same way.
        kOut = {{kQ.m_fW, kQ.m_fX, kQ.m_fY, kQ.m_fZ}};
        break;
    }
    case NK::COLORKEY:
    {
        NiColorA kC = SampleColorKeys(_fTime, _rkKeys.m_pkKeys, _rkKeys.m_eType, _rkKeys.m_uiCount, uiLast, ucSize);
        kOut = {{kC.r, kC.g, kC.b, kC.a}};
        break;
    }
    case NK::BOOLKEY:
        // The bool becomes 0 or 1, so a step at the wrong time shows up as a difference of 1.
        kOut.m_af[0] = SampleBoolKeys(_fTime, _rkKeys.m_pkKeys, _rkKeys.m_eType, _rkKeys.m_uiCount, uiLast, ucSize);
        break;
    }
    return kOut;
}

// Key times 0, 1, 2.5, 4 and values that make each kind's curve non-trivial.
const f32x s_afTimes[] = {0.0f, 1.0f, 2.5f, 4.0f};

// Writes four keys, so the array must already have room for them. The content decides which value
// field is set; only float and position Bezier keys get explicit tangents here.
void FillKeys(KeyArray &_rkKeys)
{
    for (ui32x ui = 0; ui < 4; ui++)
    {
        // Record size differs between kinds, so the key is reached by the array's stride. Plain
        // indexing through NK* would land inside a record.
        NK *pkKey = NK::GetKeyAt(_rkKeys.m_pkKeys, ui, _rkKeys.Size());
        pkKey->m_fTime = s_afTimes[ui];
        f32x fT = s_afTimes[ui];
        // Linear in time for TCB, whose tangents are recomputed around a new key: a line
        // stays a line whatever the spacing.
        bool bLine = _rkKeys.m_eType == NK::TCBKEY;
        // For the other kinds the values are -1.5, 0.5, 2.5 and -0.5: up, up, then down, so a
        // wrong neighbour or tangent changes the curve. The TCB line gives 1, 3, 6 and 9.
        f32x fV = bLine ? 2.0f * fT + 1.0f : f32x((ui * 7) % 5) - 1.5f;
        switch (_rkKeys.m_eContent)
        {
        case NK::FLOATKEY:
            static_cast<NiFloatKey *>(pkKey)->m_fValue = fV;
            if (_rkKeys.m_eType == NK::BEZKEY)
            {
                // Incoming tangents are -1, -0.5, 0, 0.5 and outgoing ones 2, 1, 0, -1. They
                // differ at every key, so mixing up the two sides would be noticed.
                static_cast<NiBezFloatKey *>(pkKey)->m_fInTan = 0.5f * f32x(ui) - 1.0f;
                static_cast<NiBezFloatKey *>(pkKey)->m_fOutTan = 2.0f - f32x(ui);
            }
            break;
        case NK::POSKEY:
            static_cast<NiPosKey *>(pkKey)->m_kPos = NiPoint3(fV, bLine ? -fT : fV * fV, 0.5f);
            if (_rkKeys.m_eType == NK::BEZKEY)
            {
                static_cast<NiBezPosKey *>(pkKey)->m_kInTan = NiPoint3(1, -1, 0.5f * f32x(ui));
                static_cast<NiBezPosKey *>(pkKey)->m_kOutTan = NiPoint3(2, 0, -f32x(ui));
            }
            break;
        case NK::ROTKEY:
            // Small turns about a tilted axis.
            static_cast<NiRotKey *>(pkKey)->m_kQuat = NiQuaternion(0.1f * fT, NiPoint3(0.6f, 0.0f, 0.8f));
            break;
        case NK::COLORKEY:
            static_cast<NiColorKey *>(pkKey)->m_kColor = NiColorA(fV, 0.25f * fT, 1.0f - fV, 0.5f);
            break;
        case NK::BOOLKEY:
            static_cast<NiBoolKey *>(pkKey)->m_ucValue = ui8x(ui & 1);
            break;
        }
    }
    // Must come after the loop: derived values such as TCB tangents depend on neighbouring keys,
    // so they need all times and values in place.
    _rkKeys.ComputeDerived();
}
} // namespace

TEST_F(KeyEditing, InsertingKeepsTheCurveOfEveryKind)
{
    struct Row
    {
        ui32x m_eContent, m_eType;
        // The largest difference allowed per component. Step kinds use 0 because splitting a held
        // value must give back exactly the same value.
        f32x m_fTolerance;
    };
    // The fast slerp is not exact, so splitting a rotation segment moves it by its error.
    // Rotation Bezier and TCB controls are recomputed from the new neighbours, which moves
    // the squad a little more: those kinds keep the curve only within that approximation.
    const Row akRows[] = {
        {NK::FLOATKEY, NK::LINKEY, 1e-5f},   {NK::FLOATKEY, NK::STEPKEY, 0.0f},   {NK::FLOATKEY, NK::BEZKEY, 1e-4f},
        {NK::FLOATKEY, NK::TCBKEY, 1e-4f},   {NK::POSKEY, NK::LINKEY, 1e-5f},     {NK::POSKEY, NK::STEPKEY, 0.0f},
        {NK::POSKEY, NK::BEZKEY, 1e-4f},     {NK::POSKEY, NK::TCBKEY, 1e-4f},     {NK::ROTKEY, NK::LINKEY, 3e-4f},
        {NK::ROTKEY, NK::STEPKEY, 0.0f},     {NK::ROTKEY, NK::BEZKEY, 6e-3f},     {NK::ROTKEY, NK::TCBKEY, 6e-3f},
        {NK::COLORKEY, NK::LINKEY, 1e-5f},   {NK::COLORKEY, NK::STEPKEY, 0.0f},   {NK::BOOLKEY, NK::STEPKEY, 0.0f},
    };
    for (const Row &rkRow : akRows)
    {
        // Names the content and kind in a failure message, since all rows share the same
        // assertions.
        SCOPED_TRACE(testing::Message() << "content " << rkRow.m_eContent << " kind " << rkRow.m_eType);
        KeyArray kKeys(rkRow.m_eContent, rkRow.m_eType,
                       NT::Entry(NT::ms_apfnNewKeyArray, rkRow.m_eContent, rkRow.m_eType)(4), 4);
        FillKeys(kKeys);
        std::vector<Sampled> kBefore;
        // A hundred times spread over 0 to 4 with both ends included: sample 99 is 4 * 99 / 99 =
        // 4. They fall on both sides of the new key.
        for (ui32x ui = 0; ui < 100; ui++)
            kBefore.push_back(SampleAt(kKeys, 4.0f * f32x(ui) / 99.0f));
        NT::InsertFunction pfnInsert = NT::Entry(NT::ms_apfnInsertKey, rkRow.m_eContent, rkRow.m_eType);
        ASSERT_NE(pfnInsert, nullptr);
        // 1.6 lies strictly between the keys at 1 and 2.5, so a new key is due at index 2 and the
        // two keys after it move up by one.
        ASSERT_TRUE(pfnInsert(1.6f, kKeys.m_pkKeys, kKeys.m_uiCount));
        ASSERT_EQ(kKeys.m_uiCount, 5u);
        EXPECT_EQ(NK::GetKeyAt(kKeys.m_pkKeys, 2, kKeys.Size())->m_fTime, 1.6f);
        for (ui32x ui = 0; ui < 100; ui++)
        {
            // The array now has five keys, and the sampler gets the new count from it. Sampling at
            // the same times as before makes the index ui match in both sets.
            Sampled kAfter = SampleAt(kKeys, 4.0f * f32x(ui) / 99.0f);
            for (ui32x uc = 0; uc < 4; uc++)
                EXPECT_NEAR(kAfter.m_af[uc], kBefore[ui].m_af[uc], rkRow.m_fTolerance) << "sample " << ui;
        }
    }
}

TEST_F(KeyEditing, InsertingIntoEulerChannelsKeepsTheRotation)
{
    KeyArray kEuler(NK::ROTKEY, NK::EULERKEY, nullptr, 0);
    // An empty array becomes one Euler key with empty channels: nothing to insert into.
    EXPECT_FALSE(NT::Entry(NT::ms_apfnInsertKey, NK::ROTKEY, NK::EULERKEY)(1.0f, kEuler.m_pkKeys, kEuler.m_uiCount));
    ASSERT_EQ(kEuler.m_uiCount, 1u);
    // The X channel reuses the four uneven Bezier keys, so the insertion has to split tangents
    // inside an Euler channel too.
    KeyArray kX(NK::FLOATKEY, NK::BEZKEY, NewKeys<NiBezFloatKey>(NK::FLOATKEY, NK::BEZKEY, 4), 4);
    FillKeys(kX);
    // This reference is read again after the insertion below, so the test relies on the Euler
    // record staying in place while its channel arrays grow.
    NiEulerRotKey &rkKey = kEuler.At<NiEulerRotKey>(0);
    // Each channel is given as keys, count and kind. X is Bezier with four keys, Y is empty, and Z
    // runs linearly from 0 to pi over four seconds.
    SetEulerChannels(rkKey, static_cast<NiFloatKey *>(kX.m_pkKeys), 4, NK::BEZKEY, nullptr, 0, 0,
                     FloatKeys(NK::LINKEY, {{0, 0}, {4, PI}}), 2, NK::LINKEY);
    // The Euler key now holds this array. Clearing the pointer leaves it with one holder instead
    // of two.
    kX.m_pkKeys = nullptr;
    std::vector<Sampled> kBefore;
    for (ui32x ui = 0; ui < 100; ui++)
        kBefore.push_back(SampleAt(kEuler, 4.0f * f32x(ui) / 99.0f));
    // The result is true although Y is empty: X and Z take a key each, going from 4 to 5 and from
    // 2 to 3, and an empty channel gains nothing.
    EXPECT_TRUE(NT::Entry(NT::ms_apfnInsertKey, NK::ROTKEY, NK::EULERKEY)(1.6f, kEuler.m_pkKeys, kEuler.m_uiCount));
    EXPECT_EQ(rkKey.m_auiNumKeys[0], 5u);
    EXPECT_EQ(rkKey.m_auiNumKeys[1], 0u);
    EXPECT_EQ(rkKey.m_auiNumKeys[2], 3u);
    for (ui32x ui = 0; ui < 100; ui++)
    {
        Sampled kAfter = SampleAt(kEuler, 4.0f * f32x(ui) / 99.0f);
        for (ui32x uc = 0; uc < 4; uc++)
            EXPECT_NEAR(kAfter.m_af[uc], kBefore[ui].m_af[uc], 1e-5f) << "sample " << ui;
    }
    // Every channel has a key there already.
    EXPECT_FALSE(NT::Entry(NT::ms_apfnInsertKey, NK::ROTKEY, NK::EULERKEY)(1.6f, kEuler.m_pkKeys, kEuler.m_uiCount));
}

TEST_F(KeyEditing, InsertionEdges)
{
    KeyArray kBez(NK::FLOATKEY, NK::BEZKEY, NewKeys<NiBezFloatKey>(NK::FLOATKEY, NK::BEZKEY, 4), 4);
    FillKeys(kBez);
    NT::InsertFunction pfnInsert = NT::Entry(NT::ms_apfnInsertKey, NK::FLOATKEY, NK::BEZKEY);
    // An existing time: refused, nothing changes.
    NK *pkBefore = kBez.m_pkKeys;
    EXPECT_FALSE(pfnInsert(2.5f, kBez.m_pkKeys, kBez.m_uiCount));
    // The same pointer as before shows that a refused insertion did not reallocate the array.
    EXPECT_EQ(kBez.m_pkKeys, pkBefore);
    EXPECT_EQ(kBez.m_uiCount, 4u);
    // Before the first and after the last key: the end values, zero tangents.
    ASSERT_TRUE(pfnInsert(-1.0f, kBez.m_pkKeys, kBez.m_uiCount));
    // The times are now -1, 0, 1, 2.5, 4 and 6, which the index checks below build on.
    ASSERT_TRUE(pfnInsert(6.0f, kBez.m_pkKeys, kBez.m_uiCount));
    ASSERT_EQ(kBez.m_uiCount, 6u);
    const NiBezFloatKey &rkFirst = kBez.At<NiBezFloatKey>(0);
    const NiBezFloatKey &rkLast = kBez.At<NiBezFloatKey>(5);
    EXPECT_EQ(rkFirst.m_fTime, -1.0f);
    // The new first key copies its neighbour's value, -1.5, instead of following the first
    // segment's slope outward.
    EXPECT_EQ(rkFirst.m_fValue, kBez.At<NiBezFloatKey>(1).m_fValue);
    EXPECT_EQ(rkFirst.m_fInTan, 0.0f);
    EXPECT_EQ(rkFirst.m_fOutTan, 0.0f);
    EXPECT_EQ(rkLast.m_fValue, kBez.At<NiBezFloatKey>(4).m_fValue);
    EXPECT_EQ(rkLast.m_fInTan, 0.0f);

    // Starts at a value no call here should return, so the first check fails if the index is not
    // written.
    ui32x uiIndex = 9;
    // 3.0 falls between 2.5 at index 3 and 4.0 at index 4, so the new key belongs at 4. The last
    // argument, 16, is the stride of a Bezier float key.
    EXPECT_TRUE(FindInsertPosition(3.0f, kBez.m_pkKeys, kBez.m_uiCount, uiIndex, 16));
    EXPECT_EQ(uiIndex, 4u);
    // For a time that is already taken, the result is false and the index is that of the existing
    // key.
    EXPECT_FALSE(FindInsertPosition(4.0f, kBez.m_pkKeys, kBez.m_uiCount, uiIndex, 16));
    EXPECT_EQ(uiIndex, 4u);
    // Past the last key the index equals the count, which means appending.
    EXPECT_TRUE(FindInsertPosition(9.0f, kBez.m_pkKeys, kBez.m_uiCount, uiIndex, 16));
    EXPECT_EQ(uiIndex, 6u);
}

TEST_F(KeyEditing, CoverKeyTimeRange)
{
    struct Row
    {
        f32x m_fKeyTime;
        f32x m_fStart, m_fEnd;
        std::vector<f32x> m_kTimes;
    };
    // In the last row the key at 5 lies outside the range 1 to 3. Both range ends are still added,
    // and they go before it so that the times stay ascending.
    const Row akRows[] = {
        {1.0f, 1.0f, 3.0f, {1.0f}},             // the one key sits at the start: nothing added
        {2.0f, 1.0f, 3.0f, {1.0f, 2.0f, 3.0f}}, // keys at both ends with the key's value
        {2.0f, 2.0f, 2.0f, {2.0f}},
        {5.0f, 1.0f, 3.0f, {1.0f, 3.0f, 5.0f}},
    };
    for (const Row &rkRow : akRows)
    {
        // One key means a constant curve, so every key that is added must carry the same 7.
        KeyArray kKeys(NK::FLOATKEY, NK::LINKEY, FloatKeys(NK::LINKEY, {{rkRow.m_fKeyTime, 7.0f}}), 1);
        CoverKeyTimeRange(NK::FLOATKEY, NK::LINKEY, kKeys.m_pkKeys, kKeys.m_uiCount, rkRow.m_fStart, rkRow.m_fEnd);
        ASSERT_EQ(kKeys.m_uiCount, rkRow.m_kTimes.size());
        for (ui32x ui = 0; ui < kKeys.m_uiCount; ui++)
        {
            EXPECT_EQ(kKeys.At<NiFloatKey>(ui).m_fTime, rkRow.m_kTimes[ui]);
            EXPECT_EQ(kKeys.At<NiFloatKey>(ui).m_fValue, 7.0f);
        }
    }
    // Euler channels are covered one by one.
    KeyArray kEuler(NK::ROTKEY, NK::EULERKEY, NewKeys<NiEulerRotKey>(NK::ROTKEY, NK::EULERKEY, 1), 1);
    // X has one key at 2 and gains 1 and 3, making three. Z has keys at 0 and 4, which already
    // span the range, yet it still gains keys at the two ends, making four. The empty Y stays
    // empty.
    SetEulerChannels(kEuler.At<NiEulerRotKey>(0), FloatKeys(NK::LINKEY, {{2, 1}}), 1, NK::LINKEY, nullptr, 0, 0,
                     FloatKeys(NK::STEPKEY, {{0, 1}, {4, 2}}), 2, NK::STEPKEY);
    CoverKeyTimeRange(NK::ROTKEY, NK::EULERKEY, kEuler.m_pkKeys, kEuler.m_uiCount, 1.0f, 3.0f);
    EXPECT_EQ(kEuler.At<NiEulerRotKey>(0).m_auiNumKeys[0], 3u);
    EXPECT_EQ(kEuler.At<NiEulerRotKey>(0).m_auiNumKeys[1], 0u);
    EXPECT_EQ(kEuler.At<NiEulerRotKey>(0).m_auiNumKeys[2], 4u);
}

TEST_F(KeyEditing, ExtractKeyRange)
{
    KeyArray kKeys(NK::FLOATKEY, NK::LINKEY, FloatKeys(NK::LINKEY, {{1, 10}, {2, 20}, {3, 30}, {5, 50}, {6, 60}}), 5);
    struct Row
    {
        f32x m_fStart, m_fEnd;
        std::vector<std::pair<f32x, f32x>> m_kKeys;
    };
    // Times become relative to the range start: cutting 2 to 5 turns the keys at 2, 3 and 5 into
    // 0, 1 and 3. Both ends are inclusive, as the key at 1 in the second row shows. A range that
    // holds no key yields nothing; no key is made up at its borders.
    const Row akRows[] = {
        {2.0f, 5.0f, {{0, 20}, {1, 30}, {3, 50}}},
        {0.0f, 1.0f, {{1, 10}}},
        {3.5f, 4.5f, {}},
        {7.0f, 9.0f, {}},
        {0.0f, 9.0f, {{1, 10}, {2, 20}, {3, 30}, {5, 50}, {6, 60}}},
    };
    for (const Row &rkRow : akRows)
    {
        NK *pkNew = nullptr;
        // 99 matches no row, so an empty result must set the count to 0 explicitly.
        ui32x uiCount = 99;
        // The same source array serves every row, so extraction must not change it.
        ExtractKeyRange(NK::FLOATKEY, NK::LINKEY, kKeys.m_pkKeys, 5, rkRow.m_fStart, rkRow.m_fEnd, pkNew, uiCount);
        KeyArray kNew(NK::FLOATKEY, NK::LINKEY, pkNew, uiCount);
        ASSERT_EQ(uiCount, rkRow.m_kKeys.size());
        // Null and a zero count go together: a caller may test either one.
        EXPECT_EQ(pkNew == nullptr, uiCount == 0);
        for (ui32x ui = 0; ui < uiCount; ui++)
        {
            EXPECT_EQ(kNew.At<NiFloatKey>(ui).m_fTime, rkRow.m_kKeys[ui].first);
            EXPECT_EQ(kNew.At<NiFloatKey>(ui).m_fValue, rkRow.m_kKeys[ui].second);
        }
    }
    // Euler: each channel cut alone, one key holding the three results.
    KeyArray kEuler(NK::ROTKEY, NK::EULERKEY, NewKeys<NiEulerRotKey>(NK::ROTKEY, NK::EULERKEY, 1), 1);
    SetEulerChannels(kEuler.At<NiEulerRotKey>(0), FloatKeys(NK::LINKEY, {{1, 1}, {3, 3}, {6, 6}}), 3, NK::LINKEY,
                     FloatKeys(NK::STEPKEY, {{0, 1}}), 1, NK::STEPKEY, nullptr, 0, 0);
    NK *pkNew = nullptr;
    ui32x uiCount = 0;
    // Only X's key at 3 lies within 2 to 5, and it comes out at 3 - 2 = 1. Y's single key at 0 is
    // cut away, which leaves a null channel, yet the Euler key itself is still returned.
    ExtractKeyRange(NK::ROTKEY, NK::EULERKEY, kEuler.m_pkKeys, 1, 2.0f, 5.0f, pkNew, uiCount);
    KeyArray kCut(NK::ROTKEY, NK::EULERKEY, pkNew, uiCount);
    ASSERT_EQ(uiCount, 1u);
    const NiEulerRotKey &rkCut = kCut.At<NiEulerRotKey>(0);
    EXPECT_EQ(rkCut.m_auiNumKeys[0], 1u);
    EXPECT_EQ(rkCut.m_apkKeys[0][0].m_fTime, 1.0f);
    EXPECT_EQ(rkCut.m_auiNumKeys[1], 0u);
    EXPECT_EQ(rkCut.m_apkKeys[1], nullptr);
    EXPECT_EQ(rkCut.m_auiNumKeys[2], 0u);
}

TEST_F(KeyEditing, SplitHermiteTangentsReproduceBothHalves)
{
    // One segment (t 1..3, y 2..5, tangents 4 and -1) split at 1.5.
    f32x fOut0 = 4.0f, fIn1 = -1.0f, fNewIn = 0.0f, fNewOut = 0.0f;
    // The split lies at (1.5 - 1) / 2 = 0.25 of the segment. The basis weights there give 2 *
    // 0.84375 + 4 * 0.140625 + 5 * 0.15625 + 1 * 0.046875 = 3.078125.
    f32x fMid = HermiteFloat(0.25f, 2.0f, 4.0f, 5.0f, -1.0f);
    // The outer tangents are changed in place, because tangents are measured per segment and both
    // pieces are shorter. The first piece takes a quarter of the time, so 4 becomes 1; the second
    // takes three quarters, so -1 becomes -0.75. The slope at the split, 4.4375, likewise gives
    // 1.109375 incoming and 3.328125 outgoing.
    SplitHermiteTangents(2.0f, 1.0f, fOut0, 5.0f, 3.0f, fIn1, 1.5f, fMid, fNewIn, fNewOut);
    // 0.125 is exact in binary, so the loop lands precisely on 1.5 and 3 and covers both ends.
    for (f32x fT = 1.0f; fT <= 3.0f; fT += 0.125f)
    {
        f32x fWhole = HermiteFloat((fT - 1.0f) / 2.0f, 2.0f, 4.0f, 5.0f, -1.0f);
        f32x fSplit = fT <= 1.5f ? HermiteFloat((fT - 1.0f) / 0.5f, 2.0f, fOut0, fMid, fNewIn)
                                 : HermiteFloat((fT - 1.5f) / 1.5f, fMid, fNewOut, 5.0f, fIn1);
        EXPECT_NEAR(fSplit, fWhole, 1e-5f) << fT;
    }
}

TEST_F(KeyEditing, CoordinateFrameAndCurvatureOfACircleArc)
{
    // A circle of radius 3 in z = 0 in eight segments of pi/8, each a Hermite segment whose
    // tangents are the arc's (R times the angle): the measure |D1 x D2| / |D1|^2 of a circle
    // is the angle swept per segment, whatever the radius. The cubic is within 2% of it.
    constexpr f32x R = 3.0f;
    constexpr f32x THETA = PI / 8;
    KeyArray kArc(NK::POSKEY, NK::BEZKEY, NewKeys<NiBezPosKey>(NK::POSKEY, NK::BEZKEY, 9), 9);
    for (ui32x ui = 0; ui < 9; ui++)
    {
        f32x fA = THETA * f32x(ui);
        NiBezPosKey &rkKey = kArc.At<NiBezPosKey>(ui);
        rkKey.m_fTime = f32x(ui);
        rkKey.m_kPos = NiPoint3(R * std::cos(fA), R * std::sin(fA), 0);
        // Incoming and outgoing tangents are equal since all segments sweep the same angle. Their
        // length is 3 * pi / 8, the arc length of one segment.
        rkKey.m_kInTan = rkKey.m_kOutTan = NiPoint3(-std::sin(fA), std::cos(fA), 0) * (R * THETA);
    }
    kArc.ComputeDerived();
    for (f32x fS : {0.0f, 0.3f, 0.5f, 1.0f})
    {
        NiPoint3 kT, kN, kB;
        f32x fCurvature;
        // The segment between keys 2 and 3 starts at 45 degrees, so neither tangent component is 0
        // and a swapped axis or sign would show.
        PosCoordinateFrame(fS, &kArc.At<NiBezPosKey>(2), &kArc.At<NiBezPosKey>(3), NK::BEZKEY, kT, kN, kB, fCurvature);
        f32x fA = THETA * (2.0f + fS);
        // The expected value is about 0.393, the angle per segment, and not the geometric
        // curvature 1/3 of a circle of radius 3.
        EXPECT_NEAR(fCurvature, THETA, 0.02f * THETA) << fS;
        EXPECT_NEAR(kT.x, -std::sin(fA), 2e-3f);
        EXPECT_NEAR(kT.y, std::cos(fA), 2e-3f);
        // The normal points to the centre; the binormal is the plane's normal.
        EXPECT_NEAR(kN.x, -std::cos(fA), 2e-3f);
        EXPECT_NEAR(kN.y, -std::sin(fA), 2e-3f);
        EXPECT_NEAR(kB.z, 1.0f, 1e-5f);
    }
    f32x fMax = NT::Entry(NT::ms_apfnMaxCurvature, NK::POSKEY, NK::BEZKEY)(kArc.m_pkKeys, 9);
    EXPECT_NEAR(fMax, THETA, 0.02f * THETA);
    // A single key forms no segment, so the maximum is 0 even though the array holds more keys.
    EXPECT_EQ(NT::Entry(NT::ms_apfnMaxCurvature, NK::POSKEY, NK::BEZKEY)(kArc.m_pkKeys, 1), 0.0f);
}

TEST_F(KeyEditing, StraightPathsHaveNoCurvatureAndTheFallbackNormal)
{
    struct Row
    {
        ui32x m_eType;
        NiPoint3 m_kTo;
        NiPoint3 m_kTangent, m_kNormal, m_kBinormal;
    };
    // With no curvature to define a normal, a tangent (tx, ty, tz) outside the z axis gets (ty,
    // -tx, 0): (1, 0, 0) gives (0, -1, 0). The binormal is tangent cross normal, here (0, 0, -1).
    const Row akRows[] = {
        {NK::LINKEY, NiPoint3(3, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, -1, 0), NiPoint3(0, 0, -1)},
        {NK::BEZKEY, NiPoint3(3, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, -1, 0), NiPoint3(0, 0, -1)},
        {NK::TCBKEY, NiPoint3(0, 4, 0), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0), NiPoint3(0, 0, -1)},
        // Along z the normal falls back to (0, -tz, ty).
        {NK::LINKEY, NiPoint3(0, 0, 2), NiPoint3(0, 0, 1), NiPoint3(0, -1, 0), NiPoint3(1, 0, 0)},
        // Step derivatives point back from b to a.
        {NK::STEPKEY, NiPoint3(3, 0, 0), NiPoint3(-1, 0, 0), NiPoint3(0, 1, 0), NiPoint3(0, 0, -1)},
    };
    for (const Row &rkRow : akRows)
    {
        KeyArray kPath(NK::POSKEY, rkRow.m_eType, NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, rkRow.m_eType)(2), 2);
        NiPosKey *pkB = static_cast<NiPosKey *>(NK::GetKeyAt(kPath.m_pkKeys, 1, kPath.Size()));
        pkB->m_fTime = 1.0f;
        pkB->m_kPos = rkRow.m_kTo;
        if (rkRow.m_eType == NK::BEZKEY)
        {
            // The tangents have different lengths but both follow the path. Speed changes along
            // the segment while direction does not, so the first and second derivatives are
            // parallel and the curvature must still be 0.
            kPath.At<NiBezPosKey>(0).m_kOutTan = rkRow.m_kTo * 0.5f;
            kPath.At<NiBezPosKey>(1).m_kInTan = rkRow.m_kTo * 2.0f;
        }
        kPath.ComputeDerived();
        for (f32x fS : {0.0f, 0.25f, 0.75f})
        {
            NiPoint3 kT, kN, kB;
            // Starts at -1 so that the check fails if the function leaves the curvature unwritten
            // on a straight path.
            f32x fCurvature = -1.0f;
            PosCoordinateFrame(fS, kPath.m_pkKeys, pkB, rkRow.m_eType, kT, kN, kB, fCurvature);
            EXPECT_EQ(fCurvature, 0.0f);
            for (i32x i = 0; i < 3; i++)
            {
                EXPECT_NEAR(kT[i], rkRow.m_kTangent[i], 1e-6f);
                EXPECT_NEAR(kN[i], rkRow.m_kNormal[i], 1e-6f);
                EXPECT_NEAR(kB[i], rkRow.m_kBinormal[i], 1e-6f);
            }
        }
        EXPECT_EQ(NT::Entry(NT::ms_apfnMaxCurvature, NK::POSKEY, rkRow.m_eType)(kPath.m_pkKeys, 2), 0.0f);
    }
}
