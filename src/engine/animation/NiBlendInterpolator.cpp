// The blend base (entries, priorities, normalised weights, every stream form) and the six
// value blends.
#include "engine/animation/NiBlendInterpolator.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <climits>
#include <cmath>

// Mixes the values of several interpolators by priority, weight and ease factor. The base class
// keeps the entries in a growing array of slots, and turns their settings into normalised weights
// when an update asks for them after a change. The typed blends sample the entries at their times
// and combine the answers with those weights. A blend with exactly one entry bypasses the weights:
// it forwards to a separately kept single interpolator with its own time. The entry count, single
// index, single pointer and priority pair therefore have to follow the slots through adding,
// removing, cloning and loading.
NiImplementRTTI(NiBlendInterpolator, NiInterpolator);
NiImplementRTTI(NiBlendTransformInterpolator, NiBlendInterpolator);
NiImplementRTTI(NiBlendQuaternionInterpolator, NiBlendInterpolator);
NiImplementRTTI(NiBlendPoint3Interpolator, NiBlendInterpolator);
NiImplementRTTI(NiBlendFloatInterpolator, NiBlendInterpolator);
NiImplementRTTI(NiBlendColorInterpolator, NiBlendInterpolator);
NiImplementRTTI(NiBlendBoolInterpolator, NiBlendInterpolator);

// Slots added when a full array needs room; 0 turns growth off, and adding to a full blend then
// fails.
ui8x NiBlendInterpolator::ms_ucArrayGrowBy = 2;

namespace
{
// From this version on, the flags come first in one byte and a manager-controlled blend stores no
// entries.
constexpr ui32x VERSION_SHORT_FORM = NiStream::MakeVersion(10, 1, 0, 112);
// Before this version, sizes, counts and indices are 16 bits wide and priorities 32 bits; from it
// on they are single bytes.
constexpr ui32x VERSION_BYTE_SIZES = NiStream::MakeVersion(10, 1, 0, 110);
// Earlier files hold no link to the single interpolator and no single time.
constexpr ui32x VERSION_SINGLE_LINK = NiStream::MakeVersion(10, 1, 0, 108);
// Up to and including this version, a transform blend is followed by one extra transform.
constexpr ui32x VERSION_OLD_TRANSFORM = NiStream::MakeVersion(10, 1, 0, 109);
// Blends reach each other through their entries; a chain deeper than this is refused.
constexpr ui32x MAX_BLEND_DEPTH = 64;

// Old files store priorities as 32-bit values: the most negative one stands for -128.
i8x OldPriority(i32x _iValue)
{
    // Other values keep their low byte, so 3 stays 3 and -1 stays -1. The low byte of INT_MIN is
    // 0, which without the special case would lift the lowest priority to a middle one.
    return _iValue == INT_MIN ? i8x(-128) : i8x(ui8x(_iValue));
}
} // namespace

// Dropping the pointer releases the entry's reference and marks the slot as free, since a null
// interpolator is the sign of an empty slot throughout the class. The zeroed normalised weight
// keeps loops that look at weights alone from picking the slot.
void NiBlendInterpolator::InterpArrayItem::Clear()
{
    m_spInterpolator = nullptr;
    m_fWeight = 0.0f;
    m_fNormalizedWeight = 0.0f;
    m_cPriority = 0;
    m_fEaseFactor = 0.0f;
    m_fUpdateTime = NI_INVALID_FLOAT;
}

NiBlendInterpolator::NiBlendInterpolator(bool _bManagerControlled, f32x _fWeightThreshold, ui8x _ucArraySize)
    : m_ucFlags(_bManagerControlled ? MANAGER_CONTROLLED_MASK : 0), m_ucArraySize(_ucArraySize),
      m_fWeightThreshold(_fWeightThreshold)
{
    if (m_ucArraySize)
        m_pkInterpArray = new InterpArrayItem[m_ucArraySize];
}

// Deleting the slots releases their references; m_pkSingleInterpolator is an uncounted alias of
// one of them and needs no release.
NiBlendInterpolator::~NiBlendInterpolator()
{
    delete[] m_pkInterpArray;
}

// To be called after a change to an entry's weight, ease factor, priority or presence. The invalid
// sums make the general path of ComputeNormalizedWeights add them up again, and the flag makes it
// run at all.
void NiBlendInterpolator::InvalidateWeights()
{
    m_fHighSumOfWeights = NI_INVALID_FLOAT;
    m_fNextHighSumOfWeights = NI_INVALID_FLOAT;
    m_fHighEaseFactor = NI_INVALID_FLOAT;
    m_ucFlags |= COMPUTE_NORMALIZED_WEIGHTS_MASK;
}

// Feeds one priority into the pair that the weights are split between, keeping the high one at or
// above the next. With 5 and 2 in place, adding 7 gives 7 and 5, and adding 6 after that gives 7
// and 6. A rebuild has to start with both at LOWEST_PRIORITY, as RemoveInterpInfo does.
void NiBlendInterpolator::InsertPriority(i8x _cPriority)
{
    if (_cPriority <= m_cNextHighPriority)
        return;
    if (_cPriority > m_cHighPriority)
    {
        m_cNextHighPriority = m_cHighPriority;
        m_cHighPriority = _cPriority;
    }
    else
    {
        m_cNextHighPriority = _cPriority;
    }
}

// Moves the entries into a larger array at unchanged indices, so the indices handed out by
// AddInterpInfo stay valid, while pointers to slots do not. A class with a parallel array
// overrides this and calls it first to learn the new size.
bool NiBlendInterpolator::ReallocateArrays()
{
    // The size is an 8-bit count and 255 is no index: a growth past it fails like none.
    if (ms_ucArrayGrowBy == 0 || ui32x(m_ucArraySize) + ms_ucArrayGrowBy > 255)
        return false;
    ui8x ucNewSize = ui8x(m_ucArraySize + ms_ucArrayGrowBy);
    InterpArrayItem *pkNew = new InterpArrayItem[ucNewSize];
    for (ui8x uc = 0; uc < m_ucArraySize; uc++)
        pkNew[uc] = m_pkInterpArray[uc];
    // The old slots go last: the new ones hold their own references by then, so no interpolator is
    // released on the way.
    delete[] m_pkInterpArray;
    m_pkInterpArray = pkNew;
    m_ucArraySize = ucNewSize;
    return true;
}

// Puts the entry into the first free slot, growing the array if there is none, and returns its
// index or INVALID_INDEX. The interpolator must not be null, because a null pointer is what marks
// a slot as free.
ui8x NiBlendInterpolator::AddInterpInfo(NiInterpolator *_pkInterpolator, f32x _fWeight, i8x _cPriority,
                                        f32x _fEaseFactor)
{
    ui8x ucIndex = 0;
    while (ucIndex < m_ucArraySize && m_pkInterpArray[ucIndex].m_spInterpolator)
        ucIndex++;
    if (ucIndex == m_ucArraySize && !ReallocateArrays())
        return INVALID_INDEX;
    InterpArrayItem &rkItem = m_pkInterpArray[ucIndex];
    rkItem.m_spInterpolator = _pkInterpolator;
    rkItem.m_fWeight = _fWeight;
    rkItem.m_cPriority = _cPriority;
    rkItem.m_fEaseFactor = _fEaseFactor;
    InsertPriority(_cPriority);
    m_ucInterpCount++;
    if (m_ucInterpCount == 1)
    {
        // A lone entry is reached through these two fields instead of its slot; the updates and
        // SetTime depend on them agreeing with the count.
        m_ucSingleIdx = ucIndex;
        m_pkSingleInterpolator = _pkInterpolator;
    }
    else
    {
        // From two entries on, times are read from the slots, so the shortcut has to be switched
        // off completely.
        m_ucSingleIdx = INVALID_INDEX;
        m_pkSingleInterpolator = nullptr;
        m_fSingleTime = NI_INVALID_FLOAT;
    }
    InvalidateWeights();
    return ucIndex;
}

// Empties a slot without moving the others and returns the interpolator, or null when the slot is
// empty or out of range. The smart pointer is taken before the slot is cleared, so the
// interpolator outlives the removal until the caller lets go of it.
NiInterpolatorPtr NiBlendInterpolator::RemoveInterpInfo(ui8x _ucIndex)
{
    if (_ucIndex >= m_ucArraySize || !m_pkInterpArray[_ucIndex].m_spInterpolator)
        return nullptr;
    InterpArrayItem &rkItem = m_pkInterpArray[_ucIndex];
    NiInterpolatorPtr spRemoved = rkItem.m_spInterpolator;
    i8x cPriority = rkItem.m_cPriority;
    rkItem.Clear();
    // A priority outside the pair cannot have shaped it, so the rescan is limited to these cases.
    // It must come after the slot is cleared, or the removed entry would be counted again.
    if (cPriority == m_cHighPriority || cPriority == m_cNextHighPriority)
    {
        m_cHighPriority = m_cNextHighPriority = LOWEST_PRIORITY;
        for (ui8x uc = 0; uc < m_ucArraySize; uc++)
        {
            if (m_pkInterpArray[uc].m_spInterpolator)
                InsertPriority(m_pkInterpArray[uc].m_cPriority);
        }
    }
    m_ucInterpCount--;
    if (m_ucInterpCount == 1)
    {
        ui8x ucRemaining = INVALID_INDEX;
        // With two slots the survivor is simply the other one; larger arrays have to be searched.
        if (m_ucArraySize == 2)
        {
            ucRemaining = _ucIndex == 0 ? 1 : 0;
        }
        else
        {
            for (ui8x uc = 0; uc < m_ucArraySize; uc++)
            {
                if (m_pkInterpArray[uc].m_spInterpolator)
                    ucRemaining = uc;
            }
        }
        m_ucSingleIdx = ucRemaining;
        m_pkSingleInterpolator = m_pkInterpArray[ucRemaining].m_spInterpolator;
        // The survivor's time moves from its slot to the single time, because GetTime and the
        // updates look there from now on. Without this a manager-controlled blend would have no
        // valid time until the next SetTime.
        m_fSingleTime = m_pkInterpArray[ucRemaining].m_fUpdateTime;
    }
    else if (m_ucInterpCount == 0)
    {
        m_ucSingleIdx = INVALID_INDEX;
        m_pkSingleInterpolator = nullptr;
        m_fSingleTime = NI_INVALID_FLOAT;
    }
    InvalidateWeights();
    return spRemoved;
}

// Has no effect on a lone entry, whose value is passed through unweighted, or on an index out of
// range.
void NiBlendInterpolator::SetWeight(f32x _fWeight, ui8x _ucIndex)
{
    if ((m_ucInterpCount == 1 && _ucIndex == m_ucSingleIdx) || _ucIndex >= m_ucArraySize)
        return;
    // Setting an equal value keeps the computed weights, which spares a recalculation when a
    // caller sets the same weight at each frame.
    if (m_pkInterpArray[_ucIndex].m_fWeight == _fWeight)
        return;
    m_pkInterpArray[_ucIndex].m_fWeight = _fWeight;
    InvalidateWeights();
}

// Follows the same rules as SetWeight, as the ease factor enters the normalised weights in the
// same places.
void NiBlendInterpolator::SetEaseFactor(f32x _fEaseFactor, ui8x _ucIndex)
{
    if ((m_ucInterpCount == 1 && _ucIndex == m_ucSingleIdx) || _ucIndex >= m_ucArraySize)
        return;
    if (m_pkInterpArray[_ucIndex].m_fEaseFactor == _fEaseFactor)
        return;
    m_pkInterpArray[_ucIndex].m_fEaseFactor = _fEaseFactor;
    InvalidateWeights();
}

// Times are not part of the weights, so nothing is invalidated. The time of a lone entry goes to
// m_fSingleTime and not to its slot, and GetTime reads it back from the same place.
void NiBlendInterpolator::SetTime(f32x _fTime, ui8x _ucIndex)
{
    if (m_ucInterpCount == 1 && _ucIndex == m_ucSingleIdx)
        m_fSingleTime = _fTime;
    else if (_ucIndex < m_ucArraySize)
        m_pkInterpArray[_ucIndex].m_fUpdateTime = _fTime;
}

f32x NiBlendInterpolator::GetTime(ui8x _ucIndex) const
{
    if (m_ucInterpCount == 1 && _ucIndex == m_ucSingleIdx)
        return m_fSingleTime;
    return _ucIndex < m_ucArraySize ? m_pkInterpArray[_ucIndex].m_fUpdateTime : NI_INVALID_FLOAT;
}

// Reads the weights as last computed and does not refresh them, so after a change the answer is
// out of date until the next update of the blend. INVALID_INDEX means that no slot has a weight
// above 0.
ui8x NiBlendInterpolator::GetHighestWeightedIndex() const
{
    if (m_ucInterpCount == 1)
        return m_ucSingleIdx;
    ui8x ucBest = INVALID_INDEX;
    f32x fBest = 0.0f;
    for (ui8x uc = 0; uc < m_ucArraySize; uc++)
    {
        if (m_pkInterpArray[uc].m_fNormalizedWeight > fBest)
        {
            fBest = m_pkInterpArray[uc].m_fNormalizedWeight;
            ucBest = uc;
        }
    }
    return ucBest;
}

// Turns weights, ease factors and priorities into normalised weights, and does nothing while they
// are current. Two entries take a direct path; other counts go through the sums of the two
// priority groups. Updates with more than one entry must call this before they read a normalised
// weight.
void NiBlendInterpolator::ComputeNormalizedWeights()
{
    if (!(m_ucFlags & COMPUTE_NORMALIZED_WEIGHTS_MASK))
        return;
    m_ucFlags &= ui8x(~COMPUTE_NORMALIZED_WEIGHTS_MASK);

    if (m_ucInterpCount == 2)
    {
        InterpArrayItem *pkA = nullptr, *pkB = nullptr;
        for (ui8x uc = 0; uc < m_ucArraySize; uc++)
        {
            if (!m_pkInterpArray[uc].m_spInterpolator)
                continue;
            (pkA ? pkB : pkA) = &m_pkInterpArray[uc];
        }
        if (!pkA || !pkB)
            return;
        // The ease factor scales an entry's own weight here and, for the higher priority, enters a
        // second time as the split between the two entries.
        f32x fA = pkA->m_fWeight * pkA->m_fEaseFactor;
        f32x fB = pkB->m_fWeight * pkB->m_fEaseFactor;
        // Splits between unequal priorities: the higher entry gets the part given by its ease
        // factor, the lower one the rest. With weights 1 and 1, the higher eased in to 0.5 and the
        // lower at 1, the products are 0.5 and 1, the sum is 0.25 + 0.5 = 0.75, and the shares are
        // 1/3 and 2/3.
        auto kShare = [&](InterpArrayItem *_pkHigh, f32x _fHigh, InterpArrayItem *_pkLow, f32x _fLow) {
            f32x fEase = _pkHigh->m_fEaseFactor;
            // A fully eased-in entry hides the lower one, whatever the weights are.
            if (fEase == 1.0f)
            {
                _pkHigh->m_fNormalizedWeight = 1.0f;
                _pkLow->m_fNormalizedWeight = 0.0f;
                return;
            }
            f32x fSum = _fHigh * fEase + (1.0f - fEase) * _fLow;
            // Nothing to share: the entries contribute nothing rather than NaN.
            f32x fR = fSum != 0.0f ? 1.0f / fSum : 0.0f;
            _pkHigh->m_fNormalizedWeight = fR * fEase * _fHigh;
            _pkLow->m_fNormalizedWeight = fR * (1.0f - fEase) * _fLow;
        };
        // Leaves early so that the division for equal priorities below cannot meet a sum of 0.
        if (fA == 0.0f && fB == 0.0f)
        {
            pkA->m_fNormalizedWeight = pkB->m_fNormalizedWeight = 0.0f;
            return;
        }
        if (pkA->m_cPriority > pkB->m_cPriority)
        {
            kShare(pkA, fA, pkB, fB);
        }
        else if (pkB->m_cPriority > pkA->m_cPriority)
        {
            kShare(pkB, fB, pkA, fA);
        }
        else
        {
            // Equal priorities share in proportion: products of 1 and 3 give 0.25 and 0.75.
            f32x fR = 1.0f / (fA + fB);
            pkA->m_fNormalizedWeight = fA * fR;
            pkB->m_fNormalizedWeight = fB * fR;
        }
        if (GetOnlyUseHighestWeight())
        {
            // On a tie the entry in the lower slot wins. This path returns before the weight
            // threshold is looked at.
            bool bA = pkA->m_fNormalizedWeight >= pkB->m_fNormalizedWeight;
            pkA->m_fNormalizedWeight = bA ? 1.0f : 0.0f;
            pkB->m_fNormalizedWeight = bA ? 0.0f : 1.0f;
            return;
        }
        if (m_fWeightThreshold > 0.0f)
        {
            bool bZeroA = pkA->m_fNormalizedWeight < m_fWeightThreshold;
            bool bZeroB = pkB->m_fNormalizedWeight < m_fWeightThreshold;
            if (bZeroA)
                pkA->m_fNormalizedWeight = 0.0f;
            if (bZeroB)
                pkB->m_fNormalizedWeight = 0.0f;
            // When one entry alone falls below the threshold, the other takes over the whole
            // weight: 0.05 and 0.95 with a threshold of 0.1 become 0 and 1. When both fall below
            // it, both stay at 0 and the blend gives no value.
            if (bZeroA != bZeroB)
                (bZeroA ? pkB : pkA)->m_fNormalizedWeight = 1.0f;
        }
        return;
    }

    // The sums are kept between calls and rebuilt after InvalidateWeights has marked them invalid.
    if (m_fHighSumOfWeights == NI_INVALID_FLOAT)
    {
        m_fHighSumOfWeights = m_fNextHighSumOfWeights = m_fHighEaseFactor = 0.0f;
        for (ui8x uc = 0; uc < m_ucArraySize; uc++)
        {
            const InterpArrayItem &rkItem = m_pkInterpArray[uc];
            if (!rkItem.m_spInterpolator)
                continue;
            if (rkItem.m_cPriority == m_cHighPriority)
            {
                m_fHighSumOfWeights += rkItem.m_fWeight * rkItem.m_fEaseFactor;
                // The high group as a whole fades by the largest ease factor among its entries,
                // while each entry's own factor still scales its share within the group.
                if (rkItem.m_fEaseFactor > m_fHighEaseFactor)
                    m_fHighEaseFactor = rkItem.m_fEaseFactor;
            }
            else if (rkItem.m_cPriority == m_cNextHighPriority)
            {
                m_fNextHighSumOfWeights += rkItem.m_fWeight * rkItem.m_fEaseFactor;
            }
        }
    }
    f32x fEase = m_fHighEaseFactor;
    // With a high sum of 1, an ease of 0.5 and a next sum of 2, this gives 0.5 + 1 = 1.5, so the
    // high group receives 1/3 and the next group 2/3. Within a group the entries share by weight
    // times ease factor.
    f32x fSum = m_fHighSumOfWeights * fEase + (1.0f - fEase) * m_fNextHighSumOfWeights;
    // Both groups weigh nothing: no entry contributes (instead of NaN weights).
    f32x fR = fSum != 0.0f ? 1.0f / fSum : 0.0f;
    for (ui8x uc = 0; uc < m_ucArraySize; uc++)
    {
        InterpArrayItem &rkItem = m_pkInterpArray[uc];
        if (!rkItem.m_spInterpolator)
            continue;
        if (rkItem.m_cPriority == m_cHighPriority)
            rkItem.m_fNormalizedWeight = rkItem.m_fEaseFactor * rkItem.m_fWeight * fEase * fR;
        else if (rkItem.m_cPriority == m_cNextHighPriority)
            rkItem.m_fNormalizedWeight = rkItem.m_fEaseFactor * rkItem.m_fWeight * fR * (1.0f - fEase);
        else
            rkItem.m_fNormalizedWeight = 0.0f;
    }
    if (m_fWeightThreshold > 0.0f)
    {
        f32x fTotal = 0.0f;
        for (ui8x uc = 0; uc < m_ucArraySize; uc++)
        {
            InterpArrayItem &rkItem = m_pkInterpArray[uc];
            if (!rkItem.m_spInterpolator)
                continue;
            // Small contributions are cut so that their interpolators need not be sampled; the
            // updates skip entries of weight 0.
            if (rkItem.m_fNormalizedWeight != 0.0f && rkItem.m_fNormalizedWeight < m_fWeightThreshold)
                rkItem.m_fNormalizedWeight = 0.0f;
            fTotal += rkItem.m_fNormalizedWeight;
        }
        if (fTotal != 1.0f && fTotal != 0.0f)
        {
            // Brings the rest back to a sum of 1, which the blends assume. With a threshold of
            // 0.1, weights of 0.05, 0.35 and 0.6 leave 0.95 and are scaled to about 0.37 and 0.63.
            f32x fScale = 1.0f / fTotal;
            for (ui8x uc = 0; uc < m_ucArraySize; uc++)
            {
                if (m_pkInterpArray[uc].m_fNormalizedWeight != 0.0f)
                    m_pkInterpArray[uc].m_fNormalizedWeight *= fScale;
            }
        }
    }
    if (GetOnlyUseHighestWeight())
    {
        ui8x ucBest = INVALID_INDEX;
        f32x fBest = -1.0f;
        for (ui8x uc = 0; uc < m_ucArraySize; uc++)
        {
            // Strictly greater, so the lowest slot wins a tie. The slot can be zeroed in the same
            // pass because its weight has already been noted in fBest.
            if (m_pkInterpArray[uc].m_fNormalizedWeight > fBest)
            {
                fBest = m_pkInterpArray[uc].m_fNormalizedWeight;
                ucBest = uc;
            }
            m_pkInterpArray[uc].m_fNormalizedWeight = 0.0f;
        }
        if (ucBest != INVALID_INDEX)
            m_pkInterpArray[ucBest].m_fNormalizedWeight = 1.0f;
    }
}

// ---------------------------------------------------------------------------------------
// Range operations, cloning, streaming

void NiBlendInterpolator::Collapse()
{
    // Goes through the single pointer, which names the same object as the one filled slot, and so
    // avoids the search.
    if (m_ucInterpCount == 1 && m_pkSingleInterpolator)
    {
        m_pkSingleInterpolator->Collapse();
        return;
    }
    for (ui8x uc = 0; uc < m_ucArraySize; uc++)
    {
        if (m_pkInterpArray[uc].m_spInterpolator)
            m_pkInterpArray[uc].m_spInterpolator->Collapse();
    }
}

// Passes the range on to the interpolators, since the blend has no keys of its own to extend.
void NiBlendInterpolator::GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime)
{
    if (m_ucInterpCount == 1 && m_pkSingleInterpolator)
    {
        m_pkSingleInterpolator->GuaranteeTimeRange(_fStartTime, _fEndTime);
        return;
    }
    for (ui8x uc = 0; uc < m_ucArraySize; uc++)
    {
        if (m_pkInterpArray[uc].m_spInterpolator)
            m_pkInterpArray[uc].m_spInterpolator->GuaranteeTimeRange(_fStartTime, _fEndTime);
    }
}

bool NiBlendInterpolator::AlwaysUpdate() const
{
    return false;
}

// Copies the base state into a freshly made clone; the derived CreateClone methods call this and
// then add their own cached values. The clone ends up with a slot array of the same size, which
// derived parallel arrays rely on.
void NiBlendInterpolator::CopyMembers(NiBlendInterpolator *_pkClone, NiCloningProcess &_rkCloning)
{
    NiObject::CopyMembers(_pkClone, _rkCloning);
    _pkClone->m_ucFlags = m_ucFlags;
    _pkClone->m_ucArraySize = m_ucArraySize;
    delete[] _pkClone->m_pkInterpArray;
    _pkClone->m_pkInterpArray = m_ucArraySize ? new InterpArrayItem[m_ucArraySize] : nullptr;
    _pkClone->m_fWeightThreshold = m_fWeightThreshold;
    // The entries of a manager-controlled blend come from the sequences at run time.
    if (GetManagerControlled())
        return;
    for (ui8x uc = 0; uc < m_ucArraySize; uc++)
    {
        const InterpArrayItem &rkItem = m_pkInterpArray[uc];
        if (!rkItem.m_spInterpolator)
            continue;
        InterpArrayItem &rkClone = _pkClone->m_pkInterpArray[uc];
        // The entries are cloned, not shared, so the two blends can be updated independently.
        rkClone.m_spInterpolator = static_cast<NiInterpolator *>(rkItem.m_spInterpolator->CreateClone(_rkCloning));
        rkClone.m_fWeight = rkItem.m_fWeight;
        rkClone.m_fNormalizedWeight = rkItem.m_fNormalizedWeight;
        rkClone.m_cPriority = rkItem.m_cPriority;
        rkClone.m_fEaseFactor = rkItem.m_fEaseFactor;
        rkClone.m_fUpdateTime = rkItem.m_fUpdateTime;
    }
    _pkClone->m_ucInterpCount = m_ucInterpCount;
    _pkClone->m_ucSingleIdx = m_ucSingleIdx;
    _pkClone->m_fSingleTime = m_fSingleTime;
    _pkClone->m_cHighPriority = m_cHighPriority;
    _pkClone->m_cNextHighPriority = m_cNextHighPriority;
    // The clone's single interpolator is its own entry's, never the source's (whose
    // pointer is not counted and may outlive nothing in the clone).
    _pkClone->m_pkSingleInterpolator = _pkClone->GetInterpolator(m_ucSingleIdx);
    _pkClone->InvalidateWeights();
    // InvalidateWeights has just set the recalculation flag, but the normalised weights were
    // copied and are as current as the source's. The flag is therefore put back to the source's
    // state, while the sums stay invalid and are rebuilt when they are next needed.
    _pkClone->m_ucFlags = ui8x((_pkClone->m_ucFlags & ~COMPUTE_NORMALIZED_WEIGHTS_MASK) |
                               (m_ucFlags & COMPUTE_NORMALIZED_WEIGHTS_MASK));
}

void NiBlendInterpolator::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiInterpolator::ProcessClone(_rkCloning);
    for (ui8x uc = 0; uc < m_ucArraySize; uc++)
    {
        if (m_pkInterpArray[uc].m_spInterpolator)
            m_pkInterpArray[uc].m_spInterpolator->ProcessClone(_rkCloning);
    }
}

// Walks depth first through nested blends, looking for this one. An interpolator that is not a
// blend ends its branch, since the cast gives null and the loop does not start. Running past the
// depth limit also answers true, so the caller refuses overlong chains and the recursion stays
// bounded.
bool NiBlendInterpolator::IsReachedFrom(NiInterpolator *_pkInterpolator, ui32x _uiDepth) const
{
    if (_pkInterpolator == this || _uiDepth > MAX_BLEND_DEPTH)
        return true;
    const NiBlendInterpolator *pkBlend = NiDynamicCast<NiBlendInterpolator>(_pkInterpolator);
    for (ui8x uc = 0; pkBlend && uc < pkBlend->m_ucArraySize; uc++)
    {
        NiInterpolator *pkEntry = pkBlend->m_pkInterpArray[uc].m_spInterpolator;
        if (pkEntry && IsReachedFrom(pkEntry, _uiDepth + 1))
            return true;
    }
    return false;
}

// Reads the layouts of all supported versions into the same fields, then checks the bookkeeping
// against the slots. The order of the reads is the file format, so a read moved or left out shifts
// everything after it. On damage the stream is marked as failed and the single pointer is not set
// from the entries.
void NiBlendInterpolator::LoadBinary(NiStream &_rkStream)
{
    NiInterpolator::LoadBinary(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    auto kReadEntries = [&]() {
        // The count is checked before it drives an allocation; on failure it drops to 0 so that
        // later loops do not walk slots that were not made.
        if (!_rkStream.CheckCount(m_ucArraySize, 17))
        {
            m_ucArraySize = 0;
            return;
        }
        delete[] m_pkInterpArray;
        m_pkInterpArray = m_ucArraySize ? new InterpArrayItem[m_ucArraySize] : nullptr;
        for (ui8x uc = 0; uc < m_ucArraySize && !_rkStream.HasFailed(); uc++)
        {
            InterpArrayItem &rkItem = m_pkInterpArray[uc];
            NiObject *pkObject = _rkStream.ResolveLinkID();
            // The type is tested before the cast, because a link in a file can name an object of
            // some other class. A null link passes and stands for an empty slot.
            if (pkObject && !NiIsKindOf<NiInterpolator>(pkObject))
            {
                _rkStream.SetLinkError(pkObject);
                return;
            }
            NiInterpolator *pkInterpolator = static_cast<NiInterpolator *>(pkObject);
            // A blend among its own entries, directly or through others, would never be freed.
            if (pkInterpolator && IsReachedFrom(pkInterpolator, 0))
            {
                _rkStream.SetDamaged("a blend interpolator among its own entries");
                return;
            }
            rkItem.m_spInterpolator = pkInterpolator;
            _rkStream.ReadFloat(rkItem.m_fWeight);
            _rkStream.ReadFloat(rkItem.m_fNormalizedWeight);
            if (uiVersion >= VERSION_BYTE_SIZES)
            {
                ui8x ucPriority = 0;
                _rkStream.ReadUInt8(ucPriority);
                rkItem.m_cPriority = i8x(ucPriority);
            }
            else
            {
                i32x iPriority = 0;
                _rkStream.ReadInt32(iPriority);
                rkItem.m_cPriority = OldPriority(iPriority);
            }
            _rkStream.ReadFloat(rkItem.m_fEaseFactor);
        }
    };
    NiObject *pkSingle = nullptr;
    bool bSingleRead = false;

    if (uiVersion >= VERSION_SHORT_FORM)
    {
        _rkStream.ReadUInt8(m_ucFlags);
        // The file brings finished normalised weights and sums, so they are used as read until a
        // change invalidates them, whatever state the flag was saved in.
        m_ucFlags &= ui8x(~COMPUTE_NORMALIZED_WEIGHTS_MASK);
        _rkStream.ReadUInt8(m_ucArraySize);
        _rkStream.ReadFloat(m_fWeightThreshold);
        // The record ends here for a manager-controlled blend, just as SaveBinary stops after the
        // same three fields. The slots are created empty at the stored size.
        if (GetManagerControlled())
        {
            delete[] m_pkInterpArray;
            m_pkInterpArray = m_ucArraySize ? new InterpArrayItem[m_ucArraySize] : nullptr;
            return;
        }
        ui8x ucHigh = 0, ucNextHigh = 0;
        _rkStream.ReadUInt8(m_ucInterpCount);
        _rkStream.ReadUInt8(m_ucSingleIdx);
        _rkStream.ReadUInt8(ucHigh);
        _rkStream.ReadUInt8(ucNextHigh);
        // Priorities are signed but travel as unsigned bytes: 255 is read back as -1.
        m_cHighPriority = i8x(ucHigh);
        m_cNextHighPriority = i8x(ucNextHigh);
        _rkStream.ReadFloat(m_fSingleTime);
        _rkStream.ReadFloat(m_fHighSumOfWeights);
        _rkStream.ReadFloat(m_fNextHighSumOfWeights);
        _rkStream.ReadFloat(m_fHighEaseFactor);
        kReadEntries();
        pkSingle = _rkStream.ResolveLinkID();
        bSingleRead = true;
    }
    else
    {
        if (uiVersion < VERSION_BYTE_SIZES)
        {
            ui16x usSize = 0, usIgnored = 0;
            _rkStream.ReadUInt16(usSize);
            // Read to move past it; the value is not used.
            _rkStream.ReadUInt16(usIgnored);
            m_ucArraySize = ui8x(usSize);
        }
        else
        {
            _rkStream.ReadUInt8(m_ucArraySize);
        }
        // In the older layouts the entries come before the flags, so they are read whether or not
        // the blend is manager-controlled.
        kReadEntries();
        ui8x ucManager = 0, ucHighest = 0;
        _rkStream.ReadUInt8(ucManager);
        _rkStream.ReadFloat(m_fWeightThreshold);
        _rkStream.ReadUInt8(ucHighest);
        // The older layouts store two separate bytes instead of a flag field, so the flags are
        // rebuilt from them. The recalculation flag stays clear, which keeps the normalised
        // weights read with the entries in use.
        m_ucFlags = 0;
        SetFlag(MANAGER_CONTROLLED_MASK, ucManager != 0);
        SetFlag(ONLY_USE_HIGHEST_WEIGHT_MASK, ucHighest != 0);
        if (uiVersion < VERSION_BYTE_SIZES)
        {
            ui16x usCount = 0, usIndex = 0;
            _rkStream.ReadUInt16(usCount);
            _rkStream.ReadUInt16(usIndex);
            m_ucInterpCount = ui8x(usCount);
            m_ucSingleIdx = ui8x(usIndex);
        }
        else
        {
            _rkStream.ReadUInt8(m_ucInterpCount);
            _rkStream.ReadUInt8(m_ucSingleIdx);
        }
        if (uiVersion >= VERSION_SINGLE_LINK)
        {
            pkSingle = _rkStream.ResolveLinkID();
            bSingleRead = true;
            _rkStream.ReadFloat(m_fSingleTime);
        }
        if (uiVersion < VERSION_BYTE_SIZES)
        {
            i32x iHigh = 0, iNextHigh = 0;
            _rkStream.ReadInt32(iHigh);
            _rkStream.ReadInt32(iNextHigh);
            m_cHighPriority = OldPriority(iHigh);
            m_cNextHighPriority = OldPriority(iNextHigh);
        }
        else
        {
            ui8x ucHigh = 0, ucNextHigh = 0;
            _rkStream.ReadUInt8(ucHigh);
            _rkStream.ReadUInt8(ucNextHigh);
            m_cHighPriority = i8x(ucHigh);
            m_cNextHighPriority = i8x(ucNextHigh);
        }
    }
    if (_rkStream.HasFailed())
        return;

    // The bookkeeping must agree with the entries, or updates would ask an entry that is
    // not there; a manager-controlled blend of the old form keeps what it read.
    ui8x ucCount = 0, ucLast = INVALID_INDEX;
    for (ui8x uc = 0; uc < m_ucArraySize; uc++)
    {
        if (m_pkInterpArray[uc].m_spInterpolator)
        {
            ucCount++;
            ucLast = uc;
        }
    }
    bool bAgrees = ucCount == m_ucInterpCount;
    // For one entry, the stored index must name its slot, and the stored link must name the same
    // object where the version has such a link. For none or several, the index must be
    // INVALID_INDEX and the link null.
    if (bAgrees && ucCount == 1)
        bAgrees = m_ucSingleIdx == ucLast && (!bSingleRead || pkSingle == m_pkInterpArray[ucLast].m_spInterpolator);
    else if (bAgrees)
        bAgrees = m_ucSingleIdx == INVALID_INDEX && pkSingle == nullptr;
    if (!bAgrees)
    {
        _rkStream.SetDamaged("a blend interpolator whose entry count or single entry disagrees with its entries");
        return;
    }
    // Taken from the slot and not from the link, so it is also set for versions that store no
    // link.
    m_pkSingleInterpolator = ucCount == 1 ? static_cast<NiInterpolator *>(m_pkInterpArray[ucLast].m_spInterpolator)
                                          : nullptr;
}

// Nothing is left to connect in this pass, because LoadBinary stores its links as it reads them.
void NiBlendInterpolator::LinkObject(NiStream &)
{
}

// Announces the entries so that the links written by SaveBinary have a target. The entries of a
// manager-controlled blend are skipped, as no links are saved for them.
bool NiBlendInterpolator::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiInterpolator::RegisterStreamables(_rkStream))
        return false;
    if (GetManagerControlled())
        return true;
    for (ui8x uc = 0; uc < m_ucArraySize; uc++)
    {
        if (m_pkInterpArray[uc].m_spInterpolator)
            m_pkInterpArray[uc].m_spInterpolator->RegisterStreamables(_rkStream);
    }
    return true;
}

// Writes the short form regardless of the version that was loaded. The fields and the early stop
// must match the first branch of LoadBinary. The update times of the entries are not saved, so
// loaded entries start with the default.
void NiBlendInterpolator::SaveBinary(NiStream &_rkStream)
{
    NiInterpolator::SaveBinary(_rkStream);
    _rkStream.WriteUInt8(m_ucFlags);
    _rkStream.WriteUInt8(m_ucArraySize);
    _rkStream.WriteFloat(m_fWeightThreshold);
    if (GetManagerControlled())
        return;
    _rkStream.WriteUInt8(m_ucInterpCount);
    _rkStream.WriteUInt8(m_ucSingleIdx);
    _rkStream.WriteUInt8(ui8x(m_cHighPriority));
    _rkStream.WriteUInt8(ui8x(m_cNextHighPriority));
    _rkStream.WriteFloat(m_fSingleTime);
    _rkStream.WriteFloat(m_fHighSumOfWeights);
    _rkStream.WriteFloat(m_fNextHighSumOfWeights);
    _rkStream.WriteFloat(m_fHighEaseFactor);
    for (ui8x uc = 0; uc < m_ucArraySize; uc++)
    {
        const InterpArrayItem &rkItem = m_pkInterpArray[uc];
        _rkStream.SaveLinkID(rkItem.m_spInterpolator);
        _rkStream.WriteFloat(rkItem.m_fWeight);
        _rkStream.WriteFloat(rkItem.m_fNormalizedWeight);
        _rkStream.WriteUInt8(ui8x(rkItem.m_cPriority));
        _rkStream.WriteFloat(rkItem.m_fEaseFactor);
    }
    _rkStream.SaveLinkID(m_pkSingleInterpolator);
}

// Compares the entries by content through their own IsEqual, slot by slot, so the same entries in
// different slots are not equal. The flags are compared whole, which means a pending recalculation
// in one blend makes the two differ. Update times of the slots and the cached sums are left out.
bool NiBlendInterpolator::IsEqual(NiObject *_pkObject)
{
    if (!NiInterpolator::IsEqual(_pkObject))
        return false;
    NiBlendInterpolator *pkOther = static_cast<NiBlendInterpolator *>(_pkObject);
    if (m_ucArraySize != pkOther->m_ucArraySize)
        return false;
    // Two empty places match, one empty place does not, and neither case reaches the virtual call
    // with a null pointer.
    auto kSame = [](NiInterpolator *_pkA, NiInterpolator *_pkB) {
        if (!_pkA || !_pkB)
            return !_pkA && !_pkB;
        return _pkA->IsEqual(_pkB);
    };
    for (ui8x uc = 0; uc < m_ucArraySize; uc++)
    {
        const InterpArrayItem &rkA = m_pkInterpArray[uc];
        const InterpArrayItem &rkB = pkOther->m_pkInterpArray[uc];
        if (!kSame(rkA.m_spInterpolator, rkB.m_spInterpolator) || rkA.m_fWeight != rkB.m_fWeight ||
            rkA.m_fNormalizedWeight != rkB.m_fNormalizedWeight || rkA.m_cPriority != rkB.m_cPriority ||
            rkA.m_fEaseFactor != rkB.m_fEaseFactor)
            return false;
    }
    return m_ucFlags == pkOther->m_ucFlags && m_fWeightThreshold == pkOther->m_fWeightThreshold &&
           m_ucInterpCount == pkOther->m_ucInterpCount && m_ucSingleIdx == pkOther->m_ucSingleIdx &&
           kSame(m_pkSingleInterpolator, pkOther->m_pkSingleInterpolator) &&
           m_fSingleTime == pkOther->m_fSingleTime && m_cHighPriority == pkOther->m_cHighPriority &&
           m_cNextHighPriority == pkOther->m_cNextHighPriority;
}

void NiBlendInterpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiInterpolator::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBlendInterpolator::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerStringByte("m_ucArraySize", m_ucArraySize));
    _pkStrings->Add(NiGetViewerStringByte("ms_ucArrayGrowBy", ms_ucArrayGrowBy));
    _pkStrings->Add(NiGetViewerStringBool("ManagerControlled", GetManagerControlled()));
    _pkStrings->Add(NiGetViewerString("m_fWeightThreshold", m_fWeightThreshold));
    _pkStrings->Add(NiGetViewerStringBool("m_bOnlyUseHighestWeight", GetOnlyUseHighestWeight()));
    _pkStrings->Add(NiGetViewerStringByte("m_ucInterpCount", m_ucInterpCount));
    _pkStrings->Add(NiGetViewerStringByte("m_ucSingleIdx", m_ucSingleIdx));
}

// ---------------------------------------------------------------------------------------
// The value blends

namespace
{
// Float, point, colour and boolean blends: the weighted mean of the entries that answer.
template <class V, class GET>
bool WeightedMean(NiBlendInterpolator &_rkBlend, f32x _fTime, bool _bManaged, V _kZero, GET _kGet, V &_rkResult)
{
    // Starts at the full weight of 1 and loses the share of each weighted entry that gives no
    // value. If entries of weight 0.75 and 0.25 are asked and the second fails, the sum 0.75 * v
    // is divided by 0.75 and the result is v. This relies on normalised weights that add up to 1,
    // so ComputeNormalizedWeights must have run.
    f32x fTotal = 1.0f;
    V kSum = _kZero;
    bool bAny = false;
    for (ui8x uc = 0; uc < _rkBlend.GetArraySize(); uc++)
    {
        const NiBlendInterpolator::InterpArrayItem *pkItem = _rkBlend.GetItem(uc);
        // Written as a negated comparison so that a weight that is not a number is skipped along
        // with 0 and negative ones.
        if (!pkItem->m_spInterpolator || !(pkItem->m_fNormalizedWeight > 0.0f))
            continue;
        // Under a manager the entries run on their own clocks, set through SetTime; otherwise they
        // share the time of the update.
        f32x fTime = _bManaged ? pkItem->m_fUpdateTime : _fTime;
        f32x fW = pkItem->m_fNormalizedWeight;
        V kValue = _kZero;
        if (fTime == NI_INVALID_FLOAT || !_kGet(pkItem->m_spInterpolator, fTime, kValue))
        {
            fTotal -= fW;
            continue;
        }
        kSum = kSum + kValue * fW;
        bAny = true;
    }
    // The result is written on success alone, so the caller decides what a failed blend leaves
    // behind.
    if (!bAny || fTotal == 0.0f)
        return false;
    _rkResult = kSum * (1.0f / fTotal);
    return true;
}
} // namespace

// Asks what the interpolator can deliver and not which class it is, so another blend can serve as
// an entry too. Null is refused.
bool NiBlendTransformInterpolator::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const
{
    return _pkInterpolator && _pkInterpolator->IsTransformValueSupported();
}

NiObject *NiBlendTransformInterpolator::CreateClone(NiCloningProcess &_rkCloning)
{
    NiBlendTransformInterpolator *pkClone = new NiBlendTransformInterpolator;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiBlendTransformInterpolator::LoadBinary(NiStream &_rkStream)
{
    NiBlendInterpolator::LoadBinary(_rkStream);
    // The extra transform has no use here, but it has to be read or the next object in the stream
    // would start at the wrong place.
    if (_rkStream.GetFileVersion() <= VERSION_OLD_TRANSFORM && !_rkStream.HasFailed())
    {
        NiQuatTransform kDiscarded;
        kDiscarded.LoadBinary(_rkStream);
    }
}

void NiBlendTransformInterpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiBlendInterpolator::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBlendTransformInterpolator::ms_RTTI.GetName()));
}

// Blends translation, rotation and scale separately, because an entry may supply just some of
// them. A lone entry is passed through at full strength. Without entries the result is false and
// the out-parameter is untouched.
bool NiBlendTransformInterpolator::Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiQuatTransform &_rkValue)
{
    bool bResult = false;
    if (m_ucInterpCount == 1)
    {
        f32x fTime = SingleTime(_fTime);
        bResult = fTime != NI_INVALID_FLOAT && m_pkSingleInterpolator &&
                  m_pkSingleInterpolator->Update(fTime, _pkInterpTarget, _rkValue);
        if (!bResult)
        {
            // The out-parameter may hold parts from before or from a failed sample, so all three
            // are marked invalid one by one.
            _rkValue.m_kTranslate.x = NI_INVALID_FLOAT;
            _rkValue.m_kRotate.m_fX = NI_INVALID_FLOAT;
            _rkValue.m_fScale = NI_INVALID_FLOAT;
        }
    }
    else if (m_ucInterpCount > 1)
    {
        ComputeNormalizedWeights();
        NiPoint3 kT = NiPoint3::ZERO;
        NiQuaternion kQ(0.0f, 0.0f, 0.0f, 0.0f);
        f32x fS = 0.0f, fTranslateTotal = 1.0f, fScaleTotal = 1.0f;
        bool bFirstRotation = true, bTranslate = false, bScale = false;
        for (ui8x uc = 0; uc < m_ucArraySize; uc++)
        {
            const InterpArrayItem &rkItem = m_pkInterpArray[uc];
            if (!rkItem.m_spInterpolator || !(rkItem.m_fNormalizedWeight > 0.0f))
                continue;
            f32x fTime = EntryTime(rkItem, _fTime);
            f32x fW = rkItem.m_fNormalizedWeight;
            NiQuatTransform kValue;
            if (fTime == NI_INVALID_FLOAT || !rkItem.m_spInterpolator->Update(fTime, _pkInterpTarget, kValue))
            {
                // An entry that gives nothing returns its share of both totals; one that lacks a
                // single part, as below, returns just that part's share.
                fTranslateTotal -= fW;
                fScaleTotal -= fW;
                continue;
            }
            if (kValue.IsTranslateValid())
            {
                kT += kValue.m_kTranslate * fW;
                bTranslate = true;
            }
            else
            {
                fTranslateTotal -= fW;
            }
            if (kValue.IsRotateValid())
            {
                NiQuaternion kR = kValue.m_kRotate;
                // q and -q stand for the same rotation. Without the flip, (1, 0, 0, 0) and (-1, 0,
                // 0, 0) at 0.5 each would add up to 0, which has no direction to normalise.
                if (!bFirstRotation && NiQuaternion::Dot(kR, kQ) < 0.0f)
                    kR = -kR;
                kQ = kQ + kR * fW;
                bFirstRotation = false;
            }
            if (kValue.IsScaleValid())
            {
                fS += kValue.m_fScale * fW;
                bScale = true;
            }
            else
            {
                fScaleTotal -= fW;
            }
        }
        // Parts that no entry supplied keep the invalid mark, so the receiver can tell them from a
        // real value.
        _rkValue.MakeInvalid();
        if (bTranslate && fTranslateTotal != 0.0f)
            _rkValue.m_kTranslate = kT / fTranslateTotal;
        if (!bFirstRotation)
        {
            // Brings the weighted sum back to unit length, which also makes up for missing shares,
            // so rotation needs no total of its own.
            kQ.Normalize();
            _rkValue.m_kRotate = kQ;
        }
        if (bScale && fScaleTotal != 0.0f)
            _rkValue.m_fScale = fS / fScaleTotal;
        bResult = !_rkValue.IsTransformInvalid();
    }
    m_fLastTime = _fTime;
    return bResult;
}

bool NiBlendQuaternionInterpolator::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const
{
    return _pkInterpolator && _pkInterpolator->IsQuaternionValueSupported();
}

NiObject *NiBlendQuaternionInterpolator::CreateClone(NiCloningProcess &_rkCloning)
{
    NiBlendQuaternionInterpolator *pkClone = new NiBlendQuaternionInterpolator;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_kQuaternionValue = m_kQuaternionValue;
    return pkClone;
}

void NiBlendQuaternionInterpolator::LoadBinary(NiStream &_rkStream)
{
    NiBlendInterpolator::LoadBinary(_rkStream);
    _rkStream.ReadFloat(m_kQuaternionValue.m_fW);
    _rkStream.ReadFloat(m_kQuaternionValue.m_fX);
    _rkStream.ReadFloat(m_kQuaternionValue.m_fY);
    _rkStream.ReadFloat(m_kQuaternionValue.m_fZ);
}

void NiBlendQuaternionInterpolator::SaveBinary(NiStream &_rkStream)
{
    NiBlendInterpolator::SaveBinary(_rkStream);
    // Snaps the member itself, so saving may slightly change the cached value of the live object,
    // not just the written copy.
    m_kQuaternionValue.Snap();
    _rkStream.WriteFloat(m_kQuaternionValue.m_fW);
    _rkStream.WriteFloat(m_kQuaternionValue.m_fX);
    _rkStream.WriteFloat(m_kQuaternionValue.m_fY);
    _rkStream.WriteFloat(m_kQuaternionValue.m_fZ);
}

bool NiBlendQuaternionInterpolator::IsEqual(NiObject *_pkObject)
{
    return NiBlendInterpolator::IsEqual(_pkObject) &&
           static_cast<NiBlendQuaternionInterpolator *>(_pkObject)->m_kQuaternionValue == m_kQuaternionValue;
}

void NiBlendQuaternionInterpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiBlendInterpolator::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBlendQuaternionInterpolator::ms_RTTI.GetName()));
    _pkStrings->Add(m_kQuaternionValue.GetViewerString("m_kQuaternionValue"));
}

// Keeps the outcome in m_kQuaternionValue as well as in the out-parameter, so that cloning,
// comparing and saving see the last result. With at least one entry, a failure stores the invalid
// quaternion in both.
bool NiBlendQuaternionInterpolator::Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiQuaternion &_rkValue)
{
    bool bResult = false;
    if (m_ucInterpCount == 1)
    {
        f32x fTime = SingleTime(_fTime);
        bResult = fTime != NI_INVALID_FLOAT && m_pkSingleInterpolator &&
                  m_pkSingleInterpolator->Update(fTime, _pkInterpTarget, m_kQuaternionValue);
        if (!bResult)
            m_kQuaternionValue = NI_INVALID_QUATERNION;
        _rkValue = m_kQuaternionValue;
    }
    else if (m_ucInterpCount > 1)
    {
        ComputeNormalizedWeights();
        NiQuaternion kValue(0.0f, 0.0f, 0.0f, 0.0f);
        f32x fAccumulated = 0.0f;
        bool bAny = false;
        for (ui8x uc = 0; uc < m_ucArraySize; uc++)
        {
            const InterpArrayItem &rkItem = m_pkInterpArray[uc];
            if (!rkItem.m_spInterpolator || !(rkItem.m_fNormalizedWeight > 0.0f))
                continue;
            f32x fTime = EntryTime(rkItem, _fTime);
            NiQuaternion kQ;
            if (fTime == NI_INVALID_FLOAT || !rkItem.m_spInterpolator->Update(fTime, _pkInterpTarget, kQ))
                continue;
            // While nothing is accumulated there is no direction to compare with; afterwards the
            // sign is chosen for the shorter way.
            if (fAccumulated > 0.0f && NiQuaternion::Dot(kQ, kValue) < 0.0f)
                kQ = -kQ;
            kQ = kQ * rkItem.m_fNormalizedWeight;
            // The running result is a unit quaternion, so it is scaled back up by the weight it
            // stands for before the next share is added. Weights of 0.75 and 0.25 give q1 first,
            // then 0.75 * q1 + 0.25 * q2. Entries that fail are left out, and normalising evens
            // out their missing share. Because of the normalising in between, the result for three
            // or more entries can depend on slot order.
            kValue = kValue * fAccumulated + kQ;
            kValue.Normalize();
            fAccumulated += rkItem.m_fNormalizedWeight;
            bAny = true;
        }
        m_kQuaternionValue = bAny ? kValue : NI_INVALID_QUATERNION;
        _rkValue = m_kQuaternionValue;
        bResult = bAny;
    }
    m_fLastTime = _fTime;
    return bResult;
}

bool NiBlendPoint3Interpolator::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const
{
    return _pkInterpolator && _pkInterpolator->IsPoint3ValueSupported();
}

NiObject *NiBlendPoint3Interpolator::CreateClone(NiCloningProcess &_rkCloning)
{
    NiBlendPoint3Interpolator *pkClone = new NiBlendPoint3Interpolator;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_kPoint3Value = m_kPoint3Value;
    pkClone->m_bValidValue = m_bValidValue;
    return pkClone;
}

void NiBlendPoint3Interpolator::LoadBinary(NiStream &_rkStream)
{
    NiBlendInterpolator::LoadBinary(_rkStream);
    for (i32x i = 0; i < 3; i++)
        _rkStream.ReadFloat(m_kPoint3Value[i]);
    // The valid flag is not in the stream. It is derived from the value, which Update sets to the
    // invalid mark in all three components when it fails.
    m_bValidValue = m_kPoint3Value != NiPoint3(NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT);
}

void NiBlendPoint3Interpolator::SaveBinary(NiStream &_rkStream)
{
    NiBlendInterpolator::SaveBinary(_rkStream);
    for (i32x i = 0; i < 3; i++)
        _rkStream.WriteFloat(m_kPoint3Value[i]);
}

bool NiBlendPoint3Interpolator::IsEqual(NiObject *_pkObject)
{
    return NiBlendInterpolator::IsEqual(_pkObject) &&
           static_cast<NiBlendPoint3Interpolator *>(_pkObject)->m_kPoint3Value == m_kPoint3Value;
}

void NiBlendPoint3Interpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiBlendInterpolator::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBlendPoint3Interpolator::ms_RTTI.GetName()));
    _pkStrings->Add(m_kPoint3Value.GetViewerString("m_kPoint3Value"));
}

// A lone entry without a valid time leaves both the cached value and the out-parameter as they
// were and returns false. A sample that was tried and failed overwrites both with the invalid
// point instead.
bool NiBlendPoint3Interpolator::Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiPoint3 &_rkValue)
{
    const NiPoint3 kInvalid(NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT);
    bool bResult = false;
    if (m_ucInterpCount == 1)
    {
        f32x fTime = SingleTime(_fTime);
        if (fTime != NI_INVALID_FLOAT && m_pkSingleInterpolator)
        {
            bResult = m_pkSingleInterpolator->Update(fTime, _pkInterpTarget, m_kPoint3Value);
            if (!bResult)
                m_kPoint3Value = kInvalid;
            m_bValidValue = bResult;
            _rkValue = m_kPoint3Value;
        }
    }
    else if (m_ucInterpCount > 1)
    {
        ComputeNormalizedWeights();
        // Writes straight into the cached member. WeightedMean leaves it alone on failure, so the
        // invalid value has to be set explicitly afterwards.
        bResult = WeightedMean<NiPoint3>(
            *this, _fTime, GetManagerControlled(), NiPoint3::ZERO,
            [_pkInterpTarget](NiInterpolator *_pkI, f32x _fT, NiPoint3 &_rkV) {
                return _pkI->Update(_fT, _pkInterpTarget, _rkV);
            },
            m_kPoint3Value);
        if (!bResult)
            m_kPoint3Value = kInvalid;
        m_bValidValue = bResult;
        _rkValue = m_kPoint3Value;
    }
    m_fLastTime = _fTime;
    return bResult;
}

bool NiBlendFloatInterpolator::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const
{
    return _pkInterpolator && _pkInterpolator->IsFloatValueSupported();
}

NiObject *NiBlendFloatInterpolator::CreateClone(NiCloningProcess &_rkCloning)
{
    NiBlendFloatInterpolator *pkClone = new NiBlendFloatInterpolator;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_fFloatValue = m_fFloatValue;
    return pkClone;
}

void NiBlendFloatInterpolator::LoadBinary(NiStream &_rkStream)
{
    NiBlendInterpolator::LoadBinary(_rkStream);
    _rkStream.ReadFloat(m_fFloatValue);
}

void NiBlendFloatInterpolator::SaveBinary(NiStream &_rkStream)
{
    NiBlendInterpolator::SaveBinary(_rkStream);
    _rkStream.WriteFloat(m_fFloatValue);
}

bool NiBlendFloatInterpolator::IsEqual(NiObject *_pkObject)
{
    return NiBlendInterpolator::IsEqual(_pkObject) &&
           static_cast<NiBlendFloatInterpolator *>(_pkObject)->m_fFloatValue == m_fFloatValue;
}

void NiBlendFloatInterpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiBlendInterpolator::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBlendFloatInterpolator::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_fFloatValue", m_fFloatValue));
}

// Follows the point blend, but without a separate valid flag: NI_INVALID_FLOAT in the cached value
// says that the last sampling failed.
bool NiBlendFloatInterpolator::Update(f32x _fTime, NiObjectNET *_pkInterpTarget, f32x &_rfValue)
{
    bool bResult = false;
    if (m_ucInterpCount == 1)
    {
        f32x fTime = SingleTime(_fTime);
        if (fTime != NI_INVALID_FLOAT && m_pkSingleInterpolator)
        {
            bResult = m_pkSingleInterpolator->Update(fTime, _pkInterpTarget, m_fFloatValue);
            if (!bResult)
                m_fFloatValue = NI_INVALID_FLOAT;
            _rfValue = m_fFloatValue;
        }
    }
    else if (m_ucInterpCount > 1)
    {
        ComputeNormalizedWeights();
        bResult = WeightedMean<f32x>(
            *this, _fTime, GetManagerControlled(), 0.0f,
            [_pkInterpTarget](NiInterpolator *_pkI, f32x _fT, f32x &_rfV) {
                return _pkI->Update(_fT, _pkInterpTarget, _rfV);
            },
            m_fFloatValue);
        if (!bResult)
            m_fFloatValue = NI_INVALID_FLOAT;
        _rfValue = m_fFloatValue;
    }
    m_fLastTime = _fTime;
    return bResult;
}

bool NiBlendColorInterpolator::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const
{
    return _pkInterpolator && _pkInterpolator->IsColorAValueSupported();
}

NiObject *NiBlendColorInterpolator::CreateClone(NiCloningProcess &_rkCloning)
{
    NiBlendColorInterpolator *pkClone = new NiBlendColorInterpolator;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_kColorValue = m_kColorValue;
    pkClone->m_bValidValue = m_bValidValue;
    return pkClone;
}

void NiBlendColorInterpolator::LoadBinary(NiStream &_rkStream)
{
    NiBlendInterpolator::LoadBinary(_rkStream);
    _rkStream.ReadFloat(m_kColorValue.r);
    _rkStream.ReadFloat(m_kColorValue.g);
    _rkStream.ReadFloat(m_kColorValue.b);
    _rkStream.ReadFloat(m_kColorValue.a);
    // One component that differs from the mark is enough to make the colour valid, in step with
    // Update, which marks all four on failure.
    m_bValidValue =
        m_kColorValue != NiColorA(NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT);
}

void NiBlendColorInterpolator::SaveBinary(NiStream &_rkStream)
{
    NiBlendInterpolator::SaveBinary(_rkStream);
    _rkStream.WriteFloat(m_kColorValue.r);
    _rkStream.WriteFloat(m_kColorValue.g);
    _rkStream.WriteFloat(m_kColorValue.b);
    _rkStream.WriteFloat(m_kColorValue.a);
}

bool NiBlendColorInterpolator::IsEqual(NiObject *_pkObject)
{
    return NiBlendInterpolator::IsEqual(_pkObject) &&
           static_cast<NiBlendColorInterpolator *>(_pkObject)->m_kColorValue == m_kColorValue;
}

void NiBlendColorInterpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiBlendInterpolator::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBlendColorInterpolator::ms_RTTI.GetName()));
    _pkStrings->Add(m_kColorValue.GetViewerString("m_kColorValue"));
}

bool NiBlendColorInterpolator::Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiColorA &_rkValue)
{
    const NiColorA kInvalid(NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT);
    bool bResult = false;
    if (m_ucInterpCount == 1)
    {
        f32x fTime = SingleTime(_fTime);
        if (fTime != NI_INVALID_FLOAT && m_pkSingleInterpolator)
        {
            bResult = m_pkSingleInterpolator->Update(fTime, _pkInterpTarget, m_kColorValue);
            if (!bResult)
                m_kColorValue = kInvalid;
            m_bValidValue = bResult;
            _rkValue = m_kColorValue;
        }
    }
    else if (m_ucInterpCount > 1)
    {
        ComputeNormalizedWeights();
        // Alpha is averaged with the same weights as the other channels, so the colours are mixed
        // without being multiplied by their alpha.
        bResult = WeightedMean<NiColorA>(
            *this, _fTime, GetManagerControlled(), NiColorA(0.0f, 0.0f, 0.0f, 0.0f),
            [_pkInterpTarget](NiInterpolator *_pkI, f32x _fT, NiColorA &_rkV) {
                return _pkI->Update(_fT, _pkInterpTarget, _rkV);
            },
            m_kColorValue);
        if (!bResult)
            m_kColorValue = kInvalid;
        m_bValidValue = bResult;
        _rkValue = m_kColorValue;
    }
    m_fLastTime = _fTime;
    return bResult;
}

bool NiBlendBoolInterpolator::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const
{
    return _pkInterpolator && _pkInterpolator->IsBoolValueSupported();
}

NiObject *NiBlendBoolInterpolator::CreateClone(NiCloningProcess &_rkCloning)
{
    NiBlendBoolInterpolator *pkClone = new NiBlendBoolInterpolator;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_bBoolValue = m_bBoolValue;
    return pkClone;
}

void NiBlendBoolInterpolator::LoadBinary(NiStream &_rkStream)
{
    NiBlendInterpolator::LoadBinary(_rkStream);
    // The member is a byte and not a bool because it has a third state, INVALID_BOOL, which has to
    // survive saving and loading.
    _rkStream.ReadUInt8(m_bBoolValue);
}

void NiBlendBoolInterpolator::SaveBinary(NiStream &_rkStream)
{
    NiBlendInterpolator::SaveBinary(_rkStream);
    _rkStream.WriteUInt8(m_bBoolValue);
}

bool NiBlendBoolInterpolator::IsEqual(NiObject *_pkObject)
{
    return NiBlendInterpolator::IsEqual(_pkObject) &&
           static_cast<NiBlendBoolInterpolator *>(_pkObject)->m_bBoolValue == m_bBoolValue;
}

void NiBlendBoolInterpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiBlendInterpolator::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBlendBoolInterpolator::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerStringByte("m_bBoolValue", m_bBoolValue));
}

// Averages the entries as 0 and 1 and rounds to the nearer side. The byte keeps the difference
// between false and no value, while the out-parameter becomes false in both cases, so callers need
// the return value to tell them apart.
bool NiBlendBoolInterpolator::Update(f32x _fTime, NiObjectNET *_pkInterpTarget, bool &_rbValue)
{
    bool bResult = false;
    if (m_ucInterpCount == 1)
    {
        f32x fTime = SingleTime(_fTime);
        if (fTime != NI_INVALID_FLOAT && m_pkSingleInterpolator)
        {
            bool bValue = false;
            bResult = m_pkSingleInterpolator->Update(fTime, _pkInterpTarget, bValue);
            m_bBoolValue = bResult ? (bValue ? 1 : 0) : INVALID_BOOL;
            _rbValue = bResult && bValue;
        }
    }
    else if (m_ucInterpCount > 1)
    {
        ComputeNormalizedWeights();
        f32x fMean = 0.0f;
        bResult = WeightedMean<f32x>(
            *this, _fTime, GetManagerControlled(), 0.0f,
            [_pkInterpTarget](NiInterpolator *_pkI, f32x _fT, f32x &_rfV) {
                bool bValue = false;
                // Returning false hands the entry's share back in WeightedMean; counting it as 0
                // would pull the mean towards false.
                if (!_pkI->Update(_fT, _pkInterpTarget, bValue))
                    return false;
                _rfV = bValue ? 1.0f : 0.0f;
                return true;
            },
            fMean);
        // Weights of 0.6 for true and 0.4 for false give a mean of 0.6 and so true; an even split
        // of 0.5 also counts as true.
        m_bBoolValue = bResult ? (fMean >= 0.5f ? 1 : 0) : INVALID_BOOL;
        _rbValue = m_bBoolValue == 1;
    }
    m_fLastTime = _fTime;
    return bResult;
}
