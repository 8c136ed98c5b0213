// Blend interpolators: normalised weights by priority, ease and threshold, the six blends'
// values, entries added and removed, every stream form and files that disagree with
// themselves.
#include "AnimTest.h"
#include "engine/animation/NiBlendInterpolator.h"
#include "engine/animation/NiValueInterpolators.h"
#include <climits>
#include <cmath>
#include <functional>

namespace
{
// One entry of a test blend in the order AddInterpInfo takes its arguments after the interpolator,
// so a row's {1, 5, 0.25f} reads as weight 1, priority 5, ease 0.25.
struct Entry
{
    f32x m_fWeight;
    i8x m_cPriority;
    f32x m_fEase;
};

// A scene file of several objects for one version: each object's class and its fields.
std::string MultiFile(ui32x _uiVersion, const std::vector<std::pair<std::string, std::string>> &_kObjects)
{
    std::string kBytes = "Tolvanek File Format, Version 10.2.0.0\n";
    // Both helpers copy the value's bytes as they lie in memory, so the result is little-endian
    // only on a little-endian host; AnimNif shifts its bytes out instead. The explicit length
    // keeps zero bytes, which a plain C string would stop at.
    auto kU32 = [](ui32x _ui) { return std::string(reinterpret_cast<const char *>(&_ui), 4); };
    auto kU16 = [](ui16x _us) { return std::string(reinterpret_cast<const char *>(&_us), 2); };
    kBytes += kU32(_uiVersion);
    // The version decides which fields exist. These conditions have to match those in
    // AnimNif::Objects, or the loader would read the following counts from the wrong offset.
    if (_uiVersion > NiStream::MakeVersion(10, 0, 1, 7))
        kBytes += kU32(0);
    kBytes += kU32(ui32x(_kObjects.size()));
    // Builds the class table with each name once, in order of first use, and one index per object.
    // Objects of classes A, B, A give the names {A, B} and the indexes {0, 1, 0}.
    std::vector<std::string> kClasses;
    std::vector<ui16x> kIndexes;
    for (const auto &rkObject : _kObjects)
    {
        ui16x usIndex = 0;
        while (usIndex < kClasses.size() && kClasses[usIndex] != rkObject.first)
            usIndex++;
        if (usIndex == kClasses.size())
            kClasses.push_back(rkObject.first);
        kIndexes.push_back(usIndex);
    }
    if (_uiVersion >= NiStream::MakeVersion(5, 0, 0, 1))
    {
        kBytes += kU16(ui16x(kClasses.size()));
        for (const std::string &rkClass : kClasses)
            kBytes += kU32(ui32x(rkClass.size())) + rkClass;
        for (ui16x usIndex : kIndexes)
            kBytes += kU16(usIndex);
    }
    if (_uiVersion >= NiStream::MakeVersion(5, 0, 0, 6))
        kBytes += kU32(0);
    for (const auto &rkObject : _kObjects)
    {
        if (_uiVersion < NiStream::MakeVersion(5, 0, 0, 1))
            kBytes += kU32(ui32x(rkObject.first.size())) + rkObject.first;
        if (_uiVersion >= NiStream::MakeVersion(5, 0, 0, 6) && _uiVersion <= NiStream::MakeVersion(10, 1, 0, 113))
            kBytes += kU32(0);
        kBytes += rkObject.second;
    }
    // The file ends with one top-level object, index 0. The blend under test must therefore come
    // first in the list; the objects after it are reached through links.
    return kBytes + kU32(1) + kU32(0);
}

// Field bytes through the scene-file writer's helpers (no header).
struct Fields
{
    // Used for its byte writers alone. The version matters just to AnimNif's header and
    // object-start methods, which Fields does not call, so the same helper also serves the older
    // layouts.
    AnimNif m_kBytes{NiStream::MakeVersion(10, 2, 0, 0)};
    Fields &U8(ui8x _uc)
    {
        m_kBytes.U8(_uc);
        return *this;
    }
    Fields &U16(ui16x _us)
    {
        m_kBytes.U16(_us);
        return *this;
    }
    Fields &U32(ui32x _ui)
    {
        m_kBytes.U32(_ui);
        return *this;
    }
    Fields &F32(f32x _f)
    {
        m_kBytes.F32(_f);
        return *this;
    }
    std::string Str() const { return m_kBytes.Bytes(); }
};

// A float pose interpolator's fields: value and no data.
std::string FloatPose(f32x _fValue)
{
    return Fields().F32(_fValue).U32(NiStream::NULL_LINK).Str();
}

// Builds a float blend whose entries yield 1, 2, 3 and so on in order, so a blended value tells
// which entry it came from. The array starts with room for two; a third entry makes it grow.
NiPointer<NiBlendFloatInterpolator> FloatBlend(const std::vector<Entry> &_kEntries, f32x _fThreshold = 0.0f,
                                               bool _bOnlyHighest = false)
{
    NiPointer<NiBlendFloatInterpolator> spBlend = new NiBlendFloatInterpolator(false, _fThreshold, 2);
    spBlend->SetOnlyUseHighestWeight(_bOnlyHighest);
    f32x fValue = 1.0f;
    for (const Entry &rkEntry : _kEntries)
    {
        // The returned index is dropped, so this relies on the entry being accepted. With
        // ms_ucArrayGrowBy at 0 a third entry would be refused and the new interpolator would have
        // no owner.
        spBlend->AddInterpInfo(new NiFloatInterpolator(fValue), rkEntry.m_fWeight, rkEntry.m_cPriority,
                               rkEntry.m_fEase);
        fValue += 1.0f;
    }
    return spBlend;
}

// Names the suite while keeping AnimTest's setup. Smart pointers local to a test body are released
// before TearDown calls NiShutdown, so no blend outlives the engine.
typedef AnimTest BlendInterpolators;
} // namespace

TEST_F(BlendInterpolators, NormalizedWeights)
{
    struct Row
    {
        const char *m_pcWhat;
        std::vector<Entry> m_kEntries;
        f32x m_fThreshold;
        bool m_bOnlyHighest;
        // Expected weight of each entry by index; its length also sets how many entries the loop
        // checks.
        std::vector<f32x> m_kWeights;
    };
    // With two priorities, a higher entry counts w * e * e and a next lower one w * e * (1 - h), h
    // being the higher ease; the results are then scaled to sum 1. Eases 0.25 and 1 give 0.0625
    // and 0.75, so 0.0625 / 0.8125 = 0.076923. Entries below the second priority get 0. Shares
    // under the threshold drop out and the rest are rescaled: 0.1, 0.4, 0.5 with threshold 0.2
    // become 0, 4/9, 5/9.
    const Row akRows[] = {
        {"equal priorities 1 and 3", {{1, 0, 1}, {3, 0, 1}}, 0, false, {0.25f, 0.75f}},
        {"priorities 5 and 3, eases 0.25 and 1", {{1, 5, 0.25f}, {1, 3, 1}}, 0, false, {0.076923f, 0.923077f}},
        {"the lower entry first", {{1, 3, 1}, {1, 5, 0.25f}}, 0, false, {0.923077f, 0.076923f}},
        {"a higher entry of ease 1 takes all", {{1, 5, 1}, {1, 3, 0.5f}}, 0, false, {1, 0}},
        {"threshold 0.3 over 0.2 and 0.8", {{1, 0, 1}, {4, 0, 1}}, 0.3f, false, {0, 1}},
        {"threshold 0.6 over 0.5 and 0.5", {{1, 0, 1}, {1, 0, 1}}, 0.6f, false, {0, 0}},
        {"priorities 5, 5 and 3", {{1, 5, 1}, {1, 5, 1}, {1, 3, 1}}, 0, false, {0.5f, 0.5f, 0}},
        {"priorities 5, 3 and 1, ease 0.5", {{1, 5, 0.5f}, {1, 3, 1}, {1, 1, 1}}, 0, false, {1.0f / 3, 2.0f / 3, 0}},
        {"threshold over three", {{1, 0, 1}, {1, 0, 1}, {8, 0, 1}}, 0.15f, false, {0, 0, 1}},
        {"threshold renormalises the rest", {{1, 0, 1}, {4, 0, 1}, {5, 0, 1}}, 0.2f, false, {0, 4.0f / 9, 5.0f / 9}},
        {"only the highest of three", {{1, 0, 1}, {3, 0, 1}, {2, 0, 1}}, 0, true, {0, 1, 0}},
        {"only the highest of two, a tie", {{1, 0, 1}, {1, 0, 1}}, 0, true, {1, 0}},
        // Nothing to share: no entry contributes, and nothing is NaN.
        {"two entries of weight 0", {{0, 0, 1}, {0, 0, 1}}, 0, false, {0, 0}},
        {"a higher entry of ease 0 over a lower of weight 0", {{1, 5, 0}, {0, 3, 1}}, 0, false, {0, 0}},
        {"three entries of weight 0", {{0, 0, 1}, {0, 0, 1}, {0, 2, 1}}, 0, false, {0, 0, 0}},
        {"three of weight 0, only the highest", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, 0, true, {1, 0, 0}},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_pcWhat);
        NiPointer<NiBlendFloatInterpolator> spBlend =
            FloatBlend(rkRow.m_kEntries, rkRow.m_fThreshold, rkRow.m_bOnlyHighest);
        spBlend->ComputeNormalizedWeights();
        for (ui8x uc = 0; uc < rkRow.m_kWeights.size(); uc++)
        {
            f32x fWeight = spBlend->GetNormalizedWeight(uc);
            // A NaN would fail the next check too; testing it apart names the cause, a division by
            // a total of 0.
            EXPECT_FALSE(std::isnan(fWeight));
            // The tolerance allows for expectations written to six decimals, such as 0.076923 for
            // 1/13.
            EXPECT_NEAR(fWeight, rkRow.m_kWeights[uc], 1e-5f) << "entry " << int(uc);
        }
    }
    // With every weight 0 the blend yields no value.
    NiPointer<NiBlendFloatInterpolator> spZero = FloatBlend({{0, 0, 1}, {0, 0, 1}, {0, 1, 1}});
    // The start value of 9 shows that the output is overwritten with the invalid marker here,
    // unlike the single entry without a time in ManagerControlledBlendsUseTheEntriesTimes, which
    // leaves it alone.
    f32x fValue = 9.0f;
    EXPECT_FALSE(spZero->Update(1.0f, nullptr, fValue));
    EXPECT_EQ(fValue, NI_INVALID_FLOAT);
}

TEST_F(BlendInterpolators, EntriesAddedAndRemoved)
{
    NiPointer<NiBlendFloatInterpolator> spBlend = FloatBlend({{1, 5, 1}, {1, 3, 0.5f}, {1, 1, 1}});
    EXPECT_EQ(spBlend->GetArraySize(), 4); // grown by two once the two first entries were taken
    EXPECT_EQ(spBlend->GetHighPriority(), 5);
    EXPECT_EQ(spBlend->GetNextHighPriority(), 3);
    // Removing the only entry of the highest priority promotes the next one.
    NiInterpolatorPtr spRemoved = spBlend->RemoveInterpInfo(0);
    EXPECT_TRUE(spRemoved);
    EXPECT_EQ(spBlend->GetHighPriority(), 3);
    EXPECT_EQ(spBlend->GetNextHighPriority(), 1);
    // Removal frees a slot but moves nothing: the remaining entries keep indexes 1 and 2, which
    // the checks below go on using.
    EXPECT_EQ(spBlend->GetInterpCount(), 2);
    spBlend->ComputeNormalizedWeights();
    // Two entries left: the higher one (ease 0.5) gets r * 0.5 * 0.5 with r = 1 / (0.25 + 0.5).
    EXPECT_NEAR(spBlend->GetNormalizedWeight(1), 1.0f / 3.0f, 1e-6f);
    // Down to one entry: the last one that holds an interpolator is the single one.
    spBlend->RemoveInterpInfo(1);
    EXPECT_EQ(spBlend->GetSingleIndex(), 2);
    EXPECT_EQ(spBlend->GetSingleInterpolator(), spBlend->GetInterpolator(2));
    f32x fValue = 0.0f;
    EXPECT_TRUE(spBlend->Update(1.0f, nullptr, fValue));
    // The third entry of FloatBlend holds the value 3, so the result comes from index 2 unscaled,
    // although its weight was shared before.
    EXPECT_EQ(fValue, 3.0f);
    spBlend->RemoveInterpInfo(2);
    EXPECT_EQ(spBlend->GetSingleIndex(), NiBlendInterpolator::INVALID_INDEX);
    EXPECT_FALSE(spBlend->Update(2.0f, nullptr, fValue));

    // An array of two: removing one makes the other index the single index.
    NiPointer<NiBlendFloatInterpolator> spTwo = FloatBlend({{1, 0, 1}, {1, 0, 1}});
    EXPECT_EQ(spTwo->GetArraySize(), 2);
    // The time is set while two entries exist and has to survive the change to a single entry,
    // which the GetTime check below confirms.
    spTwo->SetTime(4.0f, 1);
    spTwo->RemoveInterpInfo(0);
    EXPECT_EQ(spTwo->GetSingleIndex(), 1);
    EXPECT_EQ(spTwo->GetTime(1), 4.0f);
    // Weights of the single entry are ignored.
    spTwo->SetWeight(0.25f, 1);
    EXPECT_EQ(spTwo->GetItem(1)->m_fWeight, 1.0f);

    // Growth: none with a growth of 0, none past 255 entries.
    ui8x ucGrowBy = NiBlendInterpolator::ms_ucArrayGrowBy;
    // The growth step is a static shared by all blends, so it is saved and put back below. The
    // EXPECT checks in between do not leave the function, so the restore is reached even when one
    // fails. ViewerStrings expects the usual 2.
    NiBlendInterpolator::ms_ucArrayGrowBy = 0;
    NiPointer<NiBlendFloatInterpolator> spFull = new NiBlendFloatInterpolator(false, 0.0f, 1);
    EXPECT_EQ(spFull->AddInterpInfo(new NiFloatInterpolator(1.0f), 1.0f), 0);
    // A refused interpolator stays the caller's.
    NiPointer<NiInterpolator> spRefused = new NiFloatInterpolator(1.0f);
    // The smart pointer made beforehand keeps the refused interpolator alive and frees it at the
    // end; passing a bare new here would leave it without an owner.
    EXPECT_EQ(spFull->AddInterpInfo(spRefused, 1.0f), NiBlendInterpolator::INVALID_INDEX);
    EXPECT_EQ(spFull->GetInterpCount(), 1);
    NiBlendInterpolator::ms_ucArrayGrowBy = ucGrowBy;
    // The two sizes straddle the limit of an 8-bit size with a growth of 2. 253 + 2 = 255 still
    // fits, so the new entry gets index 253; 254 + 2 = 256 does not, so the entry is refused and
    // the array stays at 254.
    for (ui8x ucSize : {253, 254})
    {
        NiPointer<NiBlendFloatInterpolator> spLarge = new NiBlendFloatInterpolator(false, 0.0f, ucSize);
        for (ui32x ui = 0; ui < ucSize; ui++)
            spLarge->AddInterpInfo(new NiFloatInterpolator(1.0f), 1.0f);
        NiPointer<NiInterpolator> spLast = new NiFloatInterpolator(1.0f);
        ui8x ucIndex = spLarge->AddInterpInfo(spLast, 1.0f);
        EXPECT_EQ(ucIndex, ucSize == 253 ? 253 : NiBlendInterpolator::INVALID_INDEX) << int(ucSize);
        EXPECT_EQ(spLarge->GetArraySize(), ucSize == 253 ? 255 : 254);
    }
}

TEST_F(BlendInterpolators, EveryBlendMixesItsValueType)
{
    // Floats 2 and 6 weighted 1 and 3.
    NiPointer<NiBlendFloatInterpolator> spFloat = new NiBlendFloatInterpolator;
    // Normalised weights are 1/4 and 3/4, so the blend is 2 * 0.25 + 6 * 0.75 = 5.
    spFloat->AddInterpInfo(new NiFloatInterpolator(2.0f), 1.0f);
    spFloat->AddInterpInfo(new NiFloatInterpolator(6.0f), 3.0f);
    f32x fValue;
    EXPECT_TRUE(spFloat->Update(0.0f, nullptr, fValue));
    EXPECT_FLOAT_EQ(fValue, 5.0f);
    // An entry without a value lowers the total: the other's value.
    spFloat->AddInterpInfo(new NiFloatInterpolator, 2.0f);
    // Weights 1, 3 and 2 normalise to 1/6, 3/6 and 2/6. The last entry has no value, so the sum
    // 20/6 is divided by the remaining 4/6, which gives 5 again.
    EXPECT_TRUE(spFloat->Update(1.0f, nullptr, fValue));
    EXPECT_FLOAT_EQ(fValue, 5.0f);

    NiPointer<NiBlendBoolInterpolator> spBool = new NiBlendBoolInterpolator;
    spBool->AddInterpInfo(new NiBoolInterpolator(true), 0.5f);
    spBool->AddInterpInfo(new NiBoolInterpolator(false), 0.5f);
    bool bValue = false;
    EXPECT_TRUE(spBool->Update(0.0f, nullptr, bValue));
    // True and false at equal weight mix to exactly 0.5, and that half must count as true.
    EXPECT_TRUE(bValue);
    EXPECT_EQ(spBool->m_bBoolValue, 1);

    NiPointer<NiBlendPoint3Interpolator> spPoint = new NiBlendPoint3Interpolator;
    spPoint->AddInterpInfo(new NiPoint3Interpolator(NiPoint3(0, 0, 4)), 1.0f);
    spPoint->AddInterpInfo(new NiPoint3Interpolator(NiPoint3(2, 0, 0)), 1.0f);
    NiPoint3 kPoint;
    EXPECT_TRUE(spPoint->Update(0.0f, nullptr, kPoint));
    EXPECT_EQ(kPoint, NiPoint3(1, 0, 2));
    EXPECT_TRUE(spPoint->m_bValidValue);

    NiPointer<NiBlendColorInterpolator> spColor = new NiBlendColorInterpolator;
    spColor->AddInterpInfo(new NiColorInterpolator(NiColorA(1, 0, 0, 1)), 3.0f);
    spColor->AddInterpInfo(new NiColorInterpolator(NiColorA(0, 1, 0, 0)), 1.0f);
    NiColorA kColor;
    EXPECT_TRUE(spColor->Update(0.0f, nullptr, kColor));
    // Alpha is mixed like the other channels. The weights 0.75 and 0.25 are exact in binary, so a
    // plain equality check is enough.
    EXPECT_EQ(kColor, NiColorA(0.75f, 0.25f, 0, 0.75f));

    // Rotations of opposite sign take the short path.
    NiQuaternion kA(0.1f, NiPoint3(0, 0, 1)), kB(0.3f, NiPoint3(0, 0, 1));
    NiPointer<NiBlendQuaternionInterpolator> spRot = new NiBlendQuaternionInterpolator;
    spRot->AddInterpInfo(new NiQuaternionInterpolator(kA), 1.0f);
    // The negated quaternion stands for the same rotation as kB. Added as it is, it would nearly
    // cancel kA; its sign has to be flipped first, which gives the midpoint 0.2 of the angles 0.1
    // and 0.3, with the sign of the first entry.
    spRot->AddInterpInfo(new NiQuaternionInterpolator(-kB), 1.0f);
    NiQuaternion kRot;
    EXPECT_TRUE(spRot->Update(0.0f, nullptr, kRot));
    NiQuaternion kMid(0.2f, NiPoint3(0, 0, 1));
    EXPECT_NEAR(kRot.m_fW, kMid.m_fW, 1e-4f);
    EXPECT_NEAR(kRot.m_fZ, kMid.m_fZ, 1e-4f);

    // Transforms: an entry without translation lowers the translation's total only.
    class TransformSource : public NiInterpolator
    {
    public:
        explicit TransformSource(const NiQuatTransform &_rkValue) : m_kValue(_rkValue) {}
        using NiInterpolator::Update;
        // Returns the fixed transform whatever the time or target. Overriding this one overload
        // would hide the other Update overloads of the base class, hence the using declaration
        // above it.
        bool Update(f32x, NiObjectNET *, NiQuatTransform &_rkValue) override
        {
            _rkValue = m_kValue;
            return true;
        }
        // Marks the source as able to deliver transforms, which the blend's type check accepts
        // below, while it turns a float interpolator away.
        bool IsTransformValueSupported() const override { return true; }
        NiQuatTransform m_kValue;
    };
    NiQuatTransform kFull(NiPoint3(2, 0, 0), NiQuaternion(1, 0, 0, 0), 2.0f);
    // Only the rotation is filled in, a half turn about z; translation and scale keep their
    // default state, which the blend must treat as having no value.
    NiQuatTransform kRotOnly;
    kRotOnly.m_kRotate = NiQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
    NiPointer<NiBlendTransformInterpolator> spTransform = new NiBlendTransformInterpolator;
    NiPointer<NiInterpolator> spSource = new TransformSource(kFull);
    EXPECT_TRUE(spTransform->InterpolatorIsCorrectType(spSource));
    spTransform->AddInterpInfo(new TransformSource(kFull), 1.0f);
    spTransform->AddInterpInfo(new TransformSource(kRotOnly), 1.0f);
    NiQuatTransform kResult;
    EXPECT_TRUE(spTransform->Update(0.0f, nullptr, kResult));
    // The translation stays 2 rather than being halved to 1, because its total counts only the
    // entry that has one. The same holds for the scale.
    EXPECT_EQ(kResult.m_kTranslate, NiPoint3(2, 0, 0));
    EXPECT_EQ(kResult.m_fScale, 2.0f);
    // The identity (1, 0, 0, 0) and the half turn (0, 0, 0, 1) at equal weight sum to (0.5, 0, 0,
    // 0.5). Normalising that gives the square root of 0.5 for w and z, a quarter turn.
    EXPECT_NEAR(kResult.m_kRotate.m_fW, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(kResult.m_kRotate.m_fZ, std::sqrt(0.5f), 1e-6f);
    NiPointer<NiInterpolator> spFloatSource = new NiFloatInterpolator;
    EXPECT_FALSE(spTransform->InterpolatorIsCorrectType(spFloatSource));
}

TEST_F(BlendInterpolators, ManagerControlledBlendsUseTheEntriesTimes)
{
    // Two linear keys from (0, 0) to (10, 10) make the value equal to the time it is sampled at,
    // so each result below shows which time was used.
    auto kRamp = [] {
        NiFloatData *pkData = new NiFloatData;
        pkData->ReplaceAnim(FloatKeys(NK::LINKEY, {{0, 0}, {10, 10}}), 2, NK::LINKEY);
        return new NiFloatInterpolator(pkData);
    };
    NiPointer<NiBlendFloatInterpolator> spBlend = new NiBlendFloatInterpolator(true, 0.0f, 2);
    // The index is kept because times are set per entry, by index.
    ui8x ucA = spBlend->AddInterpInfo(kRamp(), 1.0f);
    // One entry: its single time, whatever the update's.
    spBlend->SetTime(3.0f, ucA);
    f32x fValue = 0.0f;
    EXPECT_TRUE(spBlend->Update(9.0f, nullptr, fValue));
    EXPECT_FLOAT_EQ(fValue, 3.0f);
    ui8x ucB = spBlend->AddInterpInfo(kRamp(), 1.0f);
    spBlend->SetTime(2.0f, ucA);
    // The second entry has no time yet: the first entry's value alone.
    EXPECT_TRUE(spBlend->Update(9.0f, nullptr, fValue));
    EXPECT_FLOAT_EQ(fValue, 2.0f);
    spBlend->SetTime(6.0f, ucB);
    // The entries are sampled at their own times 2 and 6, and equal weights give (2 + 6) / 2 = 4.
    // The update's 9.5 would show up as 9.5 if it were used for sampling.
    EXPECT_TRUE(spBlend->Update(9.5f, nullptr, fValue));
    EXPECT_FLOAT_EQ(fValue, 4.0f);
    // The blend still records the update's time, although its entries were sampled at theirs.
    EXPECT_EQ(spBlend->GetLastTime(), 9.5f);

    // A single entry whose time is not set: no value, the output untouched.
    NiPointer<NiBlendFloatInterpolator> spUnset = new NiBlendFloatInterpolator(true, 0.0f, 1);
    spUnset->AddInterpInfo(kRamp(), 1.0f);
    fValue = 7.0f;
    EXPECT_FALSE(spUnset->Update(1.0f, nullptr, fValue));
    EXPECT_EQ(fValue, 7.0f);
}

TEST_F(BlendInterpolators, RoundTripsAndClones)
{
    struct Row
    {
        const char *m_pcSeed;
        // A function instead of a finished blend, so that each blend is built when its row runs
        // and released when the row ends.
        std::function<NiPointer<NiBlendInterpolator>()> m_kMake;
    };
    const Row akRows[] = {
        {"anim_blend_float.nif",
         [] { return NiPointer<NiBlendInterpolator>(FloatBlend({{1, 5, 0.5f}, {2, 3, 1}, {1, 1, 1}}, 0.1f)); }},
        {"anim_blend_float_single.nif", [] { return NiPointer<NiBlendInterpolator>(FloatBlend({{1, 5, 0.5f}})); }},
        {"anim_blend_float_managed.nif",
         [] { return NiPointer<NiBlendInterpolator>(new NiBlendFloatInterpolator(true, 0.25f, 3)); }},
        {"anim_blend_bool.nif",
         [] {
             NiPointer<NiBlendBoolInterpolator> spBlend = new NiBlendBoolInterpolator(false, 0.0f, 2);
             spBlend->AddInterpInfo(new NiBoolInterpolator(true), 1.0f, -3);
             // -128 is the lowest signed 8-bit priority and also what the blend reports when it
             // has no second priority, so an entry that really has it must survive the round trip.
             spBlend->AddInterpInfo(new NiBoolInterpolator(false), 1.0f, -128);
             return NiPointer<NiBlendInterpolator>(spBlend);
         }},
        {"anim_blend_point3.nif",
         [] {
             NiPointer<NiBlendPoint3Interpolator> spBlend = new NiBlendPoint3Interpolator(false, 0.0f, 2);
             spBlend->AddInterpInfo(new NiPoint3Interpolator(NiPoint3(1, 2, 3)), 1.0f);
             // Sets the stored value directly, without an Update, so that the file carries a
             // recognisable point in that field.
             spBlend->m_kPoint3Value = NiPoint3(1, 2, 3);
             return NiPointer<NiBlendInterpolator>(spBlend);
         }},
        {"anim_blend_color.nif",
         [] { return NiPointer<NiBlendInterpolator>(new NiBlendColorInterpolator(true, 0.0f, 1)); }},
        {"anim_blend_quaternion.nif",
         [] {
             NiPointer<NiBlendQuaternionInterpolator> spBlend = new NiBlendQuaternionInterpolator(false, 0.0f, 2);
             spBlend->AddInterpInfo(new NiQuaternionInterpolator(NiQuaternion(1, 0, 0, 0)), 1.0f);
             spBlend->AddInterpInfo(new NiQuaternionInterpolator(NiQuaternion(0, 1, 0, 0)), 1.0f);
             return NiPointer<NiBlendInterpolator>(spBlend);
         }},
        {"anim_blend_transform.nif",
         [] { return NiPointer<NiBlendInterpolator>(new NiBlendTransformInterpolator(false, 0.0f, 2)); }},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_pcSeed);
        NiPointer<NiBlendInterpolator> spBlend = rkRow.m_kMake();
        spBlend->ComputeNormalizedWeights();
        std::string kBytes = RoundTrip(spBlend, rkRow.m_pcSeed);
        // A clone holds clones of the entries, and its single interpolator is its own entry's.
        NiPointer<NiObject> spClone = spBlend->Clone();
        NiBlendInterpolator *pkClone = static_cast<NiBlendInterpolator *>(static_cast<NiObject *>(spClone));
        EXPECT_EQ(pkClone->GetInterpCount(), spBlend->GetManagerControlled() ? 0 : spBlend->GetInterpCount());
        // A blend without a single entry has INVALID_INDEX here, so the check also relies on
        // GetInterpolator accepting an index past the array.
        EXPECT_EQ(pkClone->GetSingleInterpolator(), pkClone->GetInterpolator(pkClone->GetSingleIndex()));
        if (spBlend->GetInterpCount() && !spBlend->GetManagerControlled())
        {
            EXPECT_NE(pkClone->GetInterpolator(0), spBlend->GetInterpolator(0));
        }
    }
    // A manager-controlled blend loads as an empty array of its stored size.
    NiPointer<NiBlendFloatInterpolator> spManaged = new NiBlendFloatInterpolator(true, 0.0f, 3);
    // The entry exists in the saved blend but must not come back after loading; without it the
    // count of 0 below would prove nothing.
    spManaged->AddInterpInfo(new NiFloatInterpolator(1.0f), 1.0f);
    NiStream kStream;
    // An ASSERT, because the code below dereferences the root object, which a failed load would
    // not provide.
    ASSERT_TRUE(Load(kStream, Save({spManaged})));
    NiBlendInterpolator *pkLoaded = static_cast<NiBlendInterpolator *>(kStream.GetRootObjectAt(0));
    EXPECT_EQ(pkLoaded->GetArraySize(), 3);
    EXPECT_EQ(pkLoaded->GetInterpCount(), 0);
    EXPECT_EQ(pkLoaded->GetInterpolator(0), nullptr);
}

TEST_F(BlendInterpolators, OldFormsLoad)
{
    struct Row
    {
        ui32x m_uiVersion;
        const char *m_pcSeed;
    };
    const Row akRows[] = {
        {NiStream::MakeVersion(10, 1, 0, 111), "anim_blend_old_111.nif"}, // 8-bit sizes and priorities, single link
        {NiStream::MakeVersion(10, 1, 0, 109), "anim_blend_old_109.nif"}, // 16-bit sizes, 32-bit priorities
        {NiStream::MakeVersion(10, 1, 0, 106), "anim_blend_old_106.nif"}, // no single link nor time
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_uiVersion);
        bool bBytes = rkRow.m_uiVersion >= NiStream::MakeVersion(10, 1, 0, 110);
        bool bSingle = rkRow.m_uiVersion >= NiStream::MakeVersion(10, 1, 0, 108);
        Fields kBlend;
        // The older layout has a second 16-bit field after the size. The loader must step over it;
        // nothing below checks its value.
        if (bBytes)
            kBlend.U8(2);
        else
            kBlend.U16(2).U16(0xBEEF);
        // Entry 0: link 1 (a float pose of 4), priority 7; entry 1 free.
        for (ui32x ui = 0; ui < 2; ui++)
        {
            kBlend.U32(ui == 0 ? 1 : NiStream::NULL_LINK).F32(ui == 0 ? 1.0f : 0.0f).F32(ui == 0 ? 1.0f : 0.0f);
            // Bytes other than the lowest are set in the 32-bit form on purpose: the low byte of
            // 0xFFFFFF07 is the expected 7, whereas the whole number read as signed is -249.
            if (bBytes)
                kBlend.U8(ui == 0 ? 7 : 0);
            else
                kBlend.U32(ui == 0 ? 0xFFFFFF07 : 0);
            kBlend.F32(1.0f);
        }
        kBlend.U8(0).F32(0.125f).U8(1); // not manager controlled, threshold, only the highest
        if (bBytes)
            kBlend.U8(1).U8(0);
        else
            kBlend.U16(1).U16(0);
        // Where the file has no single link, the loader must find the single interpolator from the
        // stored index, as the comparison with GetInterpolator(0) demands.
        if (bSingle)
            kBlend.U32(1).F32(NI_INVALID_FLOAT);
        // Highest and second-highest priority. "None" is 0x80, that is -128, in a byte and INT_MIN
        // in 32 bits, and both must load as -128. Simply cutting INT_MIN down to its low byte
        // would give 0.
        if (bBytes)
            kBlend.U8(7).U8(0x80);
        else
            kBlend.U32(7).U32(ui32x(INT_MIN));
        // The blend transform of files up to 10.1.0.109 carries an old transform, read and discarded.
        if (rkRow.m_uiVersion <= NiStream::MakeVersion(10, 1, 0, 109))
            kBlend.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).U8(1).U8(1).U8(1);
        // The order fixes the link numbers: the blend is object 0 and the root, the float
        // interpolator is object 1, as written in entry 0.
        std::string kFile = MultiFile(rkRow.m_uiVersion, {{"NiBlendTransformInterpolator", kBlend.Str()},
                                                          {"NiFloatInterpolator", FloatPose(4.0f)}});
        NiStream kStream;
        ASSERT_TRUE(Load(kStream, kFile)) << kStream.GetLastErrorMessage();
        AnimDumpSeed(rkRow.m_pcSeed, kFile);
        NiBlendInterpolator *pkBlend = static_cast<NiBlendInterpolator *>(kStream.GetRootObjectAt(0));
        EXPECT_EQ(pkBlend->GetArraySize(), 2);
        EXPECT_EQ(pkBlend->GetInterpCount(), 1);
        EXPECT_EQ(pkBlend->GetSingleIndex(), 0);
        EXPECT_EQ(pkBlend->GetSingleInterpolator(), pkBlend->GetInterpolator(0));
        EXPECT_EQ(pkBlend->GetItem(0)->m_cPriority, 7);
        EXPECT_EQ(pkBlend->GetHighPriority(), 7);
        EXPECT_EQ(pkBlend->GetNextHighPriority(), -128);
        EXPECT_EQ(pkBlend->GetWeightThreshold(), 0.125f);
        EXPECT_TRUE(pkBlend->GetOnlyUseHighestWeight());
        EXPECT_FALSE(pkBlend->GetManagerControlled());
    }
}

TEST_F(BlendInterpolators, FilesThatDisagreeWithThemselvesFail)
{
    // The written form with one entry (link 1) of two; each row changes one field.
    struct Row
    {
        const char *m_pcWhat;
        ui8x m_ucCount, m_ucSingle;
        // Links are object indexes in the file built below: 0 is the blend itself, 1 the float
        // interpolator and 2 the key data, which is no interpolator.
        ui32x m_uiEntryLink, m_uiSingleLink;
        // Only the claimed size. The file holds two entries whatever it says, so 200 makes the
        // loader run out of bytes.
        ui8x m_ucSize;
    };
    const Row akRows[] = {
        {"consistent", 1, 0, 1, 1, 2},
        {"a count of 2 for one entry", 2, 0, 1, 1, 2},
        {"a single index on the free entry", 1, 1, 1, 1, 2},
        {"no single interpolator", 1, 0, 1, NiStream::NULL_LINK, 2},
        {"a single interpolator that is no entry", 1, 0, 1, 2, 2},
        {"an entry that is key data", 1, 0, 2, 2, 2},
        {"the blend among its own entries", 1, 0, 0, 0, 2},
        {"more entries than bytes", 1, 0, 1, 1, 200},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_pcWhat);
        Fields kBlend;
        kBlend.U8(0).U8(rkRow.m_ucSize).F32(0).U8(rkRow.m_ucCount).U8(rkRow.m_ucSingle).U8(0).U8(0x80);
        kBlend.F32(NI_INVALID_FLOAT).F32(NI_INVALID_FLOAT).F32(NI_INVALID_FLOAT).F32(NI_INVALID_FLOAT);
        // Entry 0 carries the row's link, while entry 1 below has a null link and is the free one
        // that the row with single index 1 points at.
        kBlend.U32(rkRow.m_uiEntryLink).F32(1).F32(1).U8(0).F32(1);
        kBlend.U32(NiStream::NULL_LINK).F32(0).F32(0).U8(0).F32(0);
        kBlend.U32(rkRow.m_uiSingleLink).F32(0);
        std::string kFile = MultiFile(NiStream::MakeVersion(10, 2, 0, 0),
                                      {{"NiBlendFloatInterpolator", kBlend.Str()},
                                       {"NiFloatInterpolator", FloatPose(4.0f)},
                                       {"NiFloatData", Fields().U32(0).Str()}});
        NiStream kStream;
        bool bLoaded = Load(kStream, kFile);
        // The outcome hangs on the row's text: "consistent" is the one row that must load, so
        // renaming it would turn the expectation round. The std::string makes this compare the
        // characters, not the pointers.
        EXPECT_EQ(bLoaded, std::string(rkRow.m_pcWhat) == "consistent") << kStream.GetLastErrorMessage();
        if (!bLoaded)
        {
            // Failing is not enough; each inconsistency must be reported as a damaged file.
            EXPECT_EQ(kStream.GetLastError(), ui32x(NiStream::DAMAGED_FILE));
        }
    }
}

TEST_F(BlendInterpolators, ViewerStrings)
{
    NiPointer<NiBlendColorInterpolator> spBlend = new NiBlendColorInterpolator(true, 0.5f, 4);
    NiViewerStringsArray kStrings(0, 8);
    spBlend->GetViewerStrings(&kStrings);
    std::vector<std::string> kLines;
    // Starts at 4 to skip the lines ahead of the blend's own section, so the comparison begins at
    // its heading.
    for (ui32x ui = 4; ui < kStrings.GetSize(); ui++)
        kLines.push_back(kStrings.GetAt(ui));
    // The strings are freed here, so they had to be copied into std::string objects first.
    NiDeleteViewerStrings(&kStrings);
    // The long numbers are the negative of the largest float, printed with three decimals: the
    // colour of a blend that has not been updated. The growth of 2 is the shared static that
    // EntriesAddedAndRemoved restores.
    EXPECT_EQ(kLines, (std::vector<std::string>{"--- NiBlendInterpolator ---", "m_ucArraySize = 4",
                                                "ms_ucArrayGrowBy = 2", "ManagerControlled = true",
                                                "m_fWeightThreshold = 0.5", "m_bOnlyUseHighestWeight = false",
                                                "m_ucInterpCount = 0", "m_ucSingleIdx = 255",
                                                "--- NiBlendColorInterpolator ---",
                                                "m_kColorValue = (-340282346638528859811704183484516925440.000,"
                                                "-340282346638528859811704183484516925440.000,"
                                                "-340282346638528859811704183484516925440.000,"
                                                "-340282346638528859811704183484516925440.000)"}));
}
