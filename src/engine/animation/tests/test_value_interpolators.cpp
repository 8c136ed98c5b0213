// Value interpolators: keys or pose value at a time, the per-time cache, collapsing, time
// ranges, sequence copies, the bool timeline's switches and their stream forms.
#include "AnimTest.h"
#include "engine/animation/NiValueInterpolators.h"
#include <functional>

namespace
{
NiFloatData *FloatData(ui32x _eType, const std::vector<std::pair<f32x, f32x>> &_kKeys)
{
    NiFloatData *pkData = new NiFloatData;
    NiFloatKey *pkKeys = FloatKeys(_eType, _kKeys);
    // Key types that need precomputed values have a function in this table; a null entry means the
    // keys are used as given. The key size is passed because the array's elements are as large as
    // the key type asks, not as NiFloatKey.
    if (NT::FillDerivedFunction pfnDerived = NT::Entry(NT::ms_apfnComputeDerived, NK::FLOATKEY, _eType))
        pfnDerived(pkKeys, ui32x(_kKeys.size()), NT::KeySize(NK::FLOATKEY, _eType));
    pkData->ReplaceAnim(pkKeys, ui32x(_kKeys.size()), NK::KeyType(_eType));
    return pkData;
}

NiBoolData *BoolData(const std::vector<std::pair<f32x, ui8x>> &_kKeys)
{
    // The array comes from the table entry for bool step keys, then each time and value is filled
    // in before the data object receives it.
    NiBoolKey *pkKeys = static_cast<NiBoolKey *>(
        NT::Entry(NT::ms_apfnNewKeyArray, NK::BOOLKEY, NK::STEPKEY)(ui32x(_kKeys.size())));
    for (ui32x ui = 0; ui < _kKeys.size(); ui++)
    {
        pkKeys[ui].m_fTime = _kKeys[ui].first;
        pkKeys[ui].m_ucValue = _kKeys[ui].second;
    }
    NiBoolData *pkData = new NiBoolData;
    pkData->ReplaceAnim(pkKeys, ui32x(_kKeys.size()), NK::STEPKEY);
    return pkData;
}

typedef AnimTest ValueInterpolators;
} // namespace

TEST_F(ValueInterpolators, PoseValueWithoutKeys)
{
    NiPointer<NiFloatInterpolator> spFive = new NiFloatInterpolator(5.0f);
    // Without an argument the pose value is invalid, so there is nothing to return at any time.
    NiPointer<NiFloatInterpolator> spNone = new NiFloatInterpolator;
    for (f32x fTime : {-3.0f, 0.0f, 7.5f})
    {
        f32x fValue = 0.0f;
        EXPECT_TRUE(spFive->Update(fTime, nullptr, fValue));
        EXPECT_EQ(fValue, 5.0f);
        // The 1 set here shows that a failed update leaves a float output untouched.
        fValue = 1.0f;
        EXPECT_FALSE(spNone->Update(fTime, nullptr, fValue));
        EXPECT_EQ(fValue, 1.0f);
    }
    EXPECT_TRUE(spFive->GetChannelPosed(0));
    EXPECT_FALSE(spNone->GetChannelPosed(0));
    EXPECT_TRUE(spFive->IsFloatValueSupported());
    EXPECT_FALSE(spFive->IsBoolValueSupported());

    // Data with no keys leaves the pose value in force.
    spFive->SetData(new NiFloatData);
    f32x fValue = 0.0f;
    // The update still succeeds, because the lack of keys sends it back to the pose value 5.
    EXPECT_TRUE(spFive->Update(1.0f, nullptr, fValue));
    EXPECT_EQ(fValue, 5.0f);
    // Attached data ends the posed state even when it has no keys, although Update still returns
    // the pose value.
    EXPECT_FALSE(spFive->GetChannelPosed(0));

    // A bool without a valid value writes false.
    NiPointer<NiBoolInterpolator> spBool = new NiBoolInterpolator;
    // Starting from true makes the written false visible, in contrast to the float case above,
    // where failure writes nothing.
    bool bValue = true;
    EXPECT_FALSE(spBool->Update(1.0f, nullptr, bValue));
    EXPECT_FALSE(bValue);
    spBool->SetPoseValue(1);
    // The time equals that of the failed update, so a new pose value has to take effect without
    // waiting for another time.
    EXPECT_TRUE(spBool->Update(1.0f, nullptr, bValue));
    EXPECT_TRUE(bValue);
}

TEST_F(ValueInterpolators, KeysOfEveryClassAndTheCacheOfOneTime)
{
    NiPointer<NiFloatInterpolator> spFloat = new NiFloatInterpolator(FloatData(NK::LINKEY, {{0, 0}, {2, 4}}));
    f32x fValue = 0.0f;
    // Halfway between value 0 at time 0 and value 4 at time 2 the result is 2.
    EXPECT_TRUE(spFloat->Update(1.0f, nullptr, fValue));
    EXPECT_EQ(fValue, 2.0f);
    // The same time again: the keys are not evaluated (new keys change nothing).
    spFloat->GetData()->ReplaceAnim(FloatKeys(NK::LINKEY, {{0, 10}, {2, 10}}), 2, NK::LINKEY);
    // The new keys give 10 at every time, so the 2 returned here can only be the kept value; time
    // 1.5 then brings the 10.
    EXPECT_TRUE(spFloat->Update(1.0f, nullptr, fValue));
    EXPECT_EQ(fValue, 2.0f);
    EXPECT_TRUE(spFloat->Update(1.5f, nullptr, fValue));
    EXPECT_EQ(fValue, 10.0f);

    NiPosData *pkPos = new NiPosData;
    NiPosKey *pkPosKeys = NewKeys<NiPosKey>(NK::POSKEY, NK::LINKEY, 2);
    // Key 0 keeps its initial time 0 and zero point, so halfway to (2, 4, 6) the result is (1, 2,
    // 3).
    pkPosKeys[1].m_fTime = 1.0f;
    pkPosKeys[1].m_kPos = NiPoint3(2, 4, 6);
    pkPos->ReplaceAnim(pkPosKeys, 2, NK::LINKEY);
    NiPointer<NiPoint3Interpolator> spPoint = new NiPoint3Interpolator(pkPos);
    NiPoint3 kPoint;
    EXPECT_TRUE(spPoint->Update(0.5f, nullptr, kPoint));
    EXPECT_EQ(kPoint, NiPoint3(1, 2, 3));

    NiColorData *pkColor = new NiColorData;
    NiColorKey *pkColorKeys = NewKeys<NiColorKey>(NK::COLORKEY, NK::STEPKEY, 1);
    pkColorKeys[0].m_kColor = NiColorA(1, 0, 0, 1);
    pkColor->ReplaceAnim(pkColorKeys, 1, NK::STEPKEY);
    NiPointer<NiColorInterpolator> spColor = new NiColorInterpolator(pkColor);
    NiColorA kColor;
    // A single key holds for every time, including 9, far from the key itself.
    EXPECT_TRUE(spColor->Update(9.0f, nullptr, kColor));
    EXPECT_EQ(kColor, NiColorA(1, 0, 0, 1));

    NiRotData *pkRot = new NiRotData;
    NiRotKey *pkRotKeys = NewKeys<NiRotKey>(NK::ROTKEY, NK::STEPKEY, 2);
    pkRotKeys[0].m_kQuat = NiQuaternion(1, 0, 0, 0);
    pkRotKeys[1].m_fTime = 1.0f;
    pkRotKeys[1].m_kQuat = NiQuaternion(0, 1, 0, 0);
    pkRot->ReplaceAnim(pkRotKeys, 2, NK::STEPKEY);
    NiPointer<NiQuaternionInterpolator> spRot = new NiQuaternionInterpolator(pkRot);
    NiQuaternion kRot;
    EXPECT_TRUE(spRot->Update(1.0f, nullptr, kRot));
    EXPECT_EQ(kRot, NiQuaternion(0, 1, 0, 0));
    // The index names the first key of the segment in use. Time 1 is on the last key, yet the
    // segment is still the one from key 0 to key 1.
    EXPECT_EQ(spRot->GetLastIndex(), 0u);

    NiPointer<NiBoolInterpolator> spBool = new NiBoolInterpolator(BoolData({{0, 0}, {1, 1}}));
    bool bValue = true;
    EXPECT_TRUE(spBool->Update(0.5f, nullptr, bValue));
    EXPECT_FALSE(bValue);
    EXPECT_TRUE(spBool->Update(1.0f, nullptr, bValue));
    EXPECT_TRUE(bValue);
    // Evaluating keys leaves the result behind as the pose value.
    EXPECT_EQ(spBool->GetPoseValue(), 1);
}

TEST_F(ValueInterpolators, BoolTimelineReportsSwitchesBetweenUpdates)
{
    // The keys are on from 1 to 2 and from 4 to 5, and each time in the table below falls in an
    // off period. A true row therefore comes only from a switch passed since the update before.
    NiPointer<NiBoolTimelineInterpolator> spTimeline =
        new NiBoolTimelineInterpolator(BoolData({{0, 0}, {1, 1}, {2, 0}, {4, 1}, {5, 0}}));
    struct Row
    {
        f32x m_fTime;
        bool m_bValue;
    };
    // The rows run on one interpolator that remembers its last position, so each expected value
    // depends on the row above it and the order must be kept.
    const Row akRows[] = {
        {0.5f, false},
        {2.5f, true},  // false at both times, but the key at 1 switched it on
        {2.7f, false}, // no switch since
        {2.7f, false}, // the same time: the cached value
        {5.5f, true},  // the key at 4 passed
        {0.5f, false}, // back to the start (a loop): nothing of the opposite value in between
        {3.0f, true},
        {0.5f, true},  // the search wrapped: the key at 4 lies after 2, before the loop
        {0.7f, false},
    };
    for (const Row &rkRow : akRows)
    {
        // The output starts as the opposite of the expected value, so an update that wrote nothing
        // would fail the row.
        bool bValue = !rkRow.m_bValue;
        EXPECT_TRUE(spTimeline->Update(rkRow.m_fTime, nullptr, bValue));
        EXPECT_EQ(bValue, rkRow.m_bValue) << rkRow.m_fTime;
    }
    // A plain bool interpolator over the same keys sees only the values.
    NiPointer<NiBoolInterpolator> spPlain = new NiBoolInterpolator(spTimeline->GetData());
    bool bValue = true;
    spPlain->Update(0.5f, nullptr, bValue);
    // This step passes the key at 1 just as the second row did, but the plain class reports the
    // value at 2.5, which is false.
    spPlain->Update(2.5f, nullptr, bValue);
    EXPECT_FALSE(bValue);
}

TEST_F(ValueInterpolators, CollapseRules)
{
    struct Row
    {
        const char *m_pcWhat;
        // The data is built when its row runs, so each row gets an object of its own.
        std::function<NiFloatData *()> m_kData;
        bool m_bCollapsed;
        f32x m_fPose;
    };
    // Equal linear or step keys reduce to their value, since nothing between them can differ.
    // Equal Bezier keys are kept, as their tangents can still bend the curve, while a single one
    // has no curve and collapses. Data with no keys goes too and leaves the pose value invalid.
    const Row akRows[] = {
        {"three equal linear keys", [] { return FloatData(NK::LINKEY, {{0, 2}, {1, 2}, {2, 2}}); }, true, 2.0f},
        {"three equal step keys", [] { return FloatData(NK::STEPKEY, {{0, 2}, {1, 2}, {2, 2}}); }, true, 2.0f},
        {"three equal Bezier keys", [] { return FloatData(NK::BEZKEY, {{0, 2}, {1, 2}, {2, 2}}); }, false, 7.0f},
        {"different linear keys", [] { return FloatData(NK::LINKEY, {{0, 2}, {1, 3}}); }, false, 7.0f},
        {"one Bezier key", [] { return FloatData(NK::BEZKEY, {{3, 4}}); }, true, 4.0f},
        {"no keys", [] { return new NiFloatData; }, true, NI_INVALID_FLOAT},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_pcWhat);
        // The starting pose value 7 occurs in none of the keys, so it tells whether Collapse took
        // its value from them: 2 or 4 if so, 7 if the keys were kept.
        NiPointer<NiFloatInterpolator> spInterp = new NiFloatInterpolator(7.0f);
        spInterp->SetData(rkRow.m_kData());
        spInterp->Collapse();
        EXPECT_EQ(spInterp->GetData() == nullptr, rkRow.m_bCollapsed);
        EXPECT_EQ(spInterp->GetPoseValue(), rkRow.m_fPose);
    }
    // One Euler rotation key is never collapsed.
    NiRotData *pkRot = new NiRotData;
    // One Euler key carries separate key lists for the axes, so a key count of 1 does not mean a
    // constant rotation.
    pkRot->ReplaceAnim(NT::Entry(NT::ms_apfnNewKeyArray, NK::ROTKEY, NK::EULERKEY)(1), 1, NK::EULERKEY);
    NiPointer<NiQuaternionInterpolator> spRot = new NiQuaternionInterpolator(pkRot);
    spRot->Collapse();
    EXPECT_EQ(spRot->GetData(), pkRot);
    // No data: nothing.
    NiPointer<NiColorInterpolator> spColor = new NiColorInterpolator(NiColorA(1, 1, 1, 1));
    spColor->Collapse();
    EXPECT_EQ(spColor->GetPoseValue(), NiColorA(1, 1, 1, 1));
}

TEST_F(ValueInterpolators, ChannelsTimeRangesAndSequenceCopies)
{
    NiPointer<NiFloatInterpolator> spEmpty = new NiFloatInterpolator;
    // Channel 5 does not exist, and it gets the same empty answers as channel 0 without data.
    for (ui16x usChannel : {0, 5})
    {
        EXPECT_EQ(spEmpty->GetKeyCount(usChannel), 0u);
        EXPECT_EQ(spEmpty->GetKeyArray(usChannel), nullptr);
        EXPECT_EQ(spEmpty->GetKeyStride(usChannel), 0);
        EXPECT_EQ(spEmpty->GetKeyType(usChannel), NK::NOINTERP);
        // The content type follows from the interpolator's class, so it is known even with no
        // data.
        EXPECT_EQ(spEmpty->GetKeyContent(usChannel), NK::FLOATKEY);
    }
    EXPECT_EQ(spEmpty->GetKeyChannelCount(), 1);

    NiPointer<NiFloatInterpolator> spInterp =
        new NiFloatInterpolator(FloatData(NK::LINKEY, {{1, 10}, {2, 20}, {3, 30}, {5, 50}, {6, 60}}));
    f32x fBegin, fEnd;
    spInterp->GetActiveTimeRange(fBegin, fEnd);
    EXPECT_EQ(fBegin, 1.0f);
    EXPECT_EQ(fEnd, 6.0f);
    f32x fValue;
    // Time 5.5 lies between key 3 at time 5 and key 4 at time 6, which makes the index 3. Being
    // nonzero, it also shows that the sequence copy below starts its own.
    spInterp->Update(5.5f, nullptr, fValue);
    EXPECT_EQ(spInterp->GetLastIndex(), 3u);

    // The sequence copy holds the keys of the range only, from time 0, its own index at 0.
    NiPointer<NiInterpolator> spCopy = spInterp->GetSequenceInterpolator(2.0f, 5.0f);
    NiFloatInterpolator *pkCopy = static_cast<NiFloatInterpolator *>(static_cast<NiInterpolator *>(spCopy));
    // The static_cast above checks nothing, so the class is asserted before the pointer is used
    // further.
    ASSERT_TRUE(NiIsExactKindOf<NiFloatInterpolator>(pkCopy));
    EXPECT_NE(pkCopy->GetData(), spInterp->GetData());
    // Keys at 2, 3 and 5 lie in the range and move to 0, 1 and 3, which makes the copy end at 3.
    // The source keeps its own data.
    EXPECT_EQ(pkCopy->GetKeyCount(0), 3u);
    EXPECT_EQ(pkCopy->GetLastIndex(), 0u);
    pkCopy->GetActiveTimeRange(fBegin, fEnd);
    EXPECT_EQ(fBegin, 0.0f);
    EXPECT_EQ(fEnd, 3.0f);
    // A clone shares the data.
    NiPointer<NiObject> spClone = spInterp->Clone();
    EXPECT_EQ(static_cast<NiFloatInterpolator *>(static_cast<NiObject *>(spClone))->GetData(), spInterp->GetData());

    spInterp->GuaranteeTimeRange(0.0f, 8.0f);
    // The keys ran from 1 to 6, so one is added at each end to cover 0 to 8: 5 + 2 = 7.
    EXPECT_EQ(spInterp->GetKeyCount(0), 7u);

    // Euler rotations: the range of the axes that have keys.
    NiEulerRotKey *pkEuler =
        static_cast<NiEulerRotKey *>(NT::Entry(NT::ms_apfnNewKeyArray, NK::ROTKEY, NK::EULERKEY)(1));
    // One axis has keys from 1 to 3, another from -1 to 2, and the one between has none. The range
    // is the smallest begin and the largest end, -1 to 3.
    SetEulerChannels(*pkEuler, FloatKeys(NK::LINKEY, {{1, 0}, {3, 1}}), 2, NK::LINKEY, nullptr, 0, 0,
                     FloatKeys(NK::STEPKEY, {{-1, 0}, {2, 1}}), 2, NK::STEPKEY);
    NiRotData *pkRot = new NiRotData;
    pkRot->ReplaceAnim(pkEuler, 1, NK::EULERKEY);
    NiPointer<NiQuaternionInterpolator> spRot = new NiQuaternionInterpolator(pkRot);
    spRot->GetActiveTimeRange(fBegin, fEnd);
    EXPECT_EQ(fBegin, -1.0f);
    EXPECT_EQ(fEnd, 3.0f);
    NiPointer<NiQuaternionInterpolator> spNoRot = new NiQuaternionInterpolator;
    // With no data the range is 0 to 0, so callers get defined values.
    spNoRot->GetActiveTimeRange(fBegin, fEnd);
    EXPECT_EQ(fBegin, 0.0f);
    EXPECT_EQ(fEnd, 0.0f);

    // Replacing keys makes the data when there is none; a count of 0 clears them.
    NiPointer<NiFloatInterpolator> spReplaced = new NiFloatInterpolator(1.0f);
    spReplaced->ReplaceKeys(FloatKeys(NK::STEPKEY, {{0, 3}}), 1, NK::STEPKEY);
    ASSERT_TRUE(spReplaced->GetData());
    EXPECT_EQ(spReplaced->GetKeyCount(0), 1u);
    spReplaced->ReplaceKeys(nullptr, 0, NK::STEPKEY);
    EXPECT_EQ(spReplaced->GetKeyCount(0), 0u);
    // Setting a pose value detaches the data object, so keys can no longer override the value.
    spReplaced->SetPoseValue(4.0f);
    EXPECT_EQ(spReplaced->GetData(), nullptr);
}

TEST_F(ValueInterpolators, EveryClassRoundTrips)
{
    struct Row
    {
        const char *m_pcSeed;
        // Each call makes a fresh object and returns it already held by a smart pointer.
        std::function<NiPointer<NiObject>()> m_kMake;
    };
    // The table covers the three states an interpolator can be saved in: with keys, with a pose
    // value only, and with neither. FloatData fills in the derived values of the TCB keys before
    // they are saved.
    const Row akRows[] = {
        {"anim_interp_float.nif",
         [] { return NiPointer<NiObject>(new NiFloatInterpolator(FloatData(NK::TCBKEY, {{0, 1}, {1, 3}}))); }},
        {"anim_interp_float_pose.nif", [] { return NiPointer<NiObject>(new NiFloatInterpolator(2.5f)); }},
        {"anim_interp_point3.nif", [] { return NiPointer<NiObject>(new NiPoint3Interpolator(NiPoint3(1, 2, 3))); }},
        {"anim_interp_quaternion.nif",
         [] { return NiPointer<NiObject>(new NiQuaternionInterpolator(NiQuaternion(0.5f, 0.5f, 0.5f, 0.5f))); }},
        {"anim_interp_color.nif", [] { return NiPointer<NiObject>(new NiColorInterpolator(NiColorA(1, 0, 1, 0))); }},
        {"anim_interp_bool.nif", [] { return NiPointer<NiObject>(new NiBoolInterpolator(BoolData({{0, 1}}))); }},
        {"anim_interp_bool_timeline.nif",
         [] { return NiPointer<NiObject>(new NiBoolTimelineInterpolator(BoolData({{0, 1}, {1, 0}}))); }},
        {"anim_interp_empty.nif", [] { return NiPointer<NiObject>(new NiColorInterpolator); }},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_pcSeed);
        NiPointer<NiObject> spObject = rkRow.m_kMake();
        RoundTrip(spObject, rkRow.m_pcSeed);
    }
    // A tiny quaternion component is saved as 0 and left 0.
    NiPointer<NiQuaternionInterpolator> spRot = new NiQuaternionInterpolator(NiQuaternion(1, 5e-9f, 0, 0));
    // Saving changes the object itself: the tiny X is set to 0 in the interpolator as well as in
    // the bytes, which the next check relies on.
    std::string kBytes = Save({spRot});
    EXPECT_EQ(spRot->GetPoseValue().m_fX, 0.0f);
    // The explicit length 8 is needed because the pattern contains zero bytes, which would end a
    // plain C string. It looks for a W of 1 followed directly by an X of 0.
    EXPECT_EQ(kBytes.find(std::string("\x00\x00\x80\x3f\x00\x00\x00\x00", 8)) != std::string::npos, true);
    // A link to data of the wrong class fails the load.
    NiPointer<NiFloatInterpolator> spFloat = new NiFloatInterpolator(FloatData(NK::LINKEY, {{0, 1}}));
    kBytes = Save({spFloat});
    // Both class names have 11 characters, so the exchange shifts no byte and the stream stays
    // readable up to the mismatched link.
    kBytes.replace(kBytes.find("NiFloatData"), 11, "NiColorData");
    NiStream kStream;
    EXPECT_FALSE(Load(kStream, kBytes));
}

TEST_F(ValueInterpolators, ViewerStrings)
{
    NiPointer<NiFloatInterpolator> spInterp = new NiFloatInterpolator(1.5f);
    NiViewerStringsArray kStrings(0, 8);
    spInterp->GetViewerStrings(&kStrings);
    std::vector<std::string> kLines;
    // The strings are copied because the array's own are deleted next. The first three belong to
    // the classes above the interpolator and are not compared.
    for (ui32x ui = 3; ui < kStrings.GetSize(); ui++)
        kLines.push_back(kStrings.GetAt(ui));
    NiDeleteViewerStrings(&kStrings);
    // An assertion, since the lines below index up to 4.
    ASSERT_EQ(kLines.size(), 5u);
    EXPECT_EQ(kLines[0], "--- NiInterpolator ---");
    EXPECT_EQ(kLines[1], "--- NiKeyBasedInterpolator ---");
    EXPECT_EQ(kLines[2], "--- NiFloatInterpolator ---");
    EXPECT_EQ(kLines[3], "m_fFloatValue = 1.5");
    // Searching backward from position 0 can only match at the start, so this tests the prefix and
    // leaves the value after it open.
    EXPECT_EQ(kLines[4].rfind("m_spFloatData = ", 0), 0u);
}
