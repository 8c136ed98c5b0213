// Accumulating transform blend: per-entry history, the blend of changes, the single-entry
// offset that grows by one cycle per wrap, and the NIF form.
#include "engine/animation/NiBlendAccumTransformInterpolator.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"

// Blends looping transforms by their motion rather than their pose, and adds the result to one
// accumulated transform. With several entries, an update refreshes the normalised weights, steps
// the weighted entries to get their change since the previous update, and blends those changes
// into the accumulated value. With a lone entry the accumulated value is an offset instead,
// composed with the entry's current sample to give the result. Adding and removing entries
// converts between these two meanings, so the accumulated value, the per-entry history and the
// reset flag have to change together.
NiImplementRTTI(NiBlendAccumTransformInterpolator, NiBlendInterpolator);

namespace
{
const NiQuatTransform IDENTITY_TRANSFORM(NiPoint3::ZERO, NiQuaternion(1.0f, 0.0f, 0.0f, 0.0f), 1.0f);

// A failed sample comes back marked invalid instead of as a status, so callers can pass it on and
// test its parts later.
NiQuatTransform ValueAt(NiInterpolator *_pkInterp, f32x _fTime, NiObjectNET *_pkTarget)
{
    NiQuatTransform kValue;
    if (!_pkInterp->Update(_fTime, _pkTarget, kValue))
        kValue.MakeInvalid();
    return kValue;
}

// From _rkFrom to _rkTo part by part, its translation turned into the accumulated frame.
NiQuatTransform Delta(const NiQuatTransform &_rkFrom, const NiQuatTransform &_rkTo, const NiMatrix3 &_rkFrame)
{
    NiQuatTransform kDelta = _rkFrom.InvertComponents().CombineComponents(_rkTo);
    if (kDelta.IsTranslateValid())
        kDelta.m_kTranslate = _rkFrame * kDelta.m_kTranslate;
    return kDelta;
}

// Record size in the stream: two transforms and nine floats at the least.
constexpr ui32x RECORD_BYTES = 2 * 8 * 4 + 9 * 4;
} // namespace

// Writes the invalid mark into a single component of each part and leaves the others as they were,
// so the remaining numbers in a cleared item mean nothing. EntryStep answers the mark by sampling
// afresh, SingleUpdate by measuring the cycle again.
void NiBlendAccumTransformInterpolator::AccumArrayItem::ClearValues()
{
    m_fLastTime = NI_INVALID_FLOAT;
    m_kLastValue.m_kTranslate.x = NI_INVALID_FLOAT;
    m_kLastValue.m_kRotate.m_fX = NI_INVALID_FLOAT;
    m_kLastValue.m_fScale = NI_INVALID_FLOAT;
    m_kDeltaValue.m_kTranslate.x = NI_INVALID_FLOAT;
    m_kDeltaValue.m_kRotate.m_fX = NI_INVALID_FLOAT;
    m_kDeltaValue.m_fScale = NI_INVALID_FLOAT;
    m_kRefFrame = NiMatrix3::IDENTITY;
}

NiBlendAccumTransformInterpolator::NiBlendAccumTransformInterpolator(bool _bManagerControlled,
                                                                     f32x _fWeightThreshold, ui8x _ucArraySize)
    : NiBlendInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize)
{
    // Runs parallel to the base's entry array: one index names the same entry in both, so the two
    // sizes must stay equal.
    if (m_ucArraySize)
        m_pkAccumArray = new AccumArrayItem[m_ucArraySize];
}

NiBlendAccumTransformInterpolator::~NiBlendAccumTransformInterpolator()
{
    delete[] m_pkAccumArray;
}

bool NiBlendAccumTransformInterpolator::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator) const
{
    return _pkInterpolator && _pkInterpolator->IsTransformValueSupported();
}

// The base call changes m_ucArraySize, so the old size is taken first to know how many history
// items to carry over. A refused growth leaves both arrays as they were.
bool NiBlendAccumTransformInterpolator::ReallocateArrays()
{
    ui8x ucOldSize = m_ucArraySize;
    if (!NiBlendInterpolator::ReallocateArrays())
        return false;
    AccumArrayItem *pkNew = new AccumArrayItem[m_ucArraySize];
    for (ui8x uc = 0; uc < ucOldSize && m_pkAccumArray; uc++)
        pkNew[uc] = m_pkAccumArray[uc];
    delete[] m_pkAccumArray;
    m_pkAccumArray = pkNew;
    return true;
}

// Lets the base place the entry, then adapts the accumulated value to the new number of entries.
// The single index is saved beforehand because the base sets it to INVALID_INDEX as soon as a
// second entry arrives.
ui8x NiBlendAccumTransformInterpolator::AddInterpInfo(NiInterpolator *_pkInterpolator, f32x _fWeight,
                                                      i8x _cPriority, f32x _fEaseFactor)
{
    ui8x ucSingle = m_ucSingleIdx;
    ui8x ucIndex = NiBlendInterpolator::AddInterpInfo(_pkInterpolator, _fWeight, _cPriority, _fEaseFactor);
    if (ucIndex == INVALID_INDEX)
        return INVALID_INDEX;
    if (!m_pkAccumArray)
        return ucIndex;
    m_pkAccumArray[ucIndex].ClearValues();
    if (m_ucInterpCount == 1)
    {
        // Makes the next single update rebase the offset, so that the output carries on from the
        // accumulated value: with value A and first sample V the offset becomes A * V^-1, and A *
        // V^-1 * V is A again.
        m_bReset = true;
    }
    else if (m_ucInterpCount == 2 && ucSingle < m_ucArraySize)
    {
        // The entry that ran alone leaves its current value in the accumulated one.
        AccumArrayItem &rkSingle = m_pkAccumArray[ucSingle];
        if (!m_kAccumulatedValue.IsTransformInvalid() && !rkSingle.m_kLastValue.IsTransformInvalid())
            m_kAccumulatedValue = m_kAccumulatedValue.Compose(rkSingle.m_kLastValue);
        // For a lone entry the change field holds a whole cycle's motion, in a blend it holds one
        // step, so the old content must not survive the switch.
        rkSingle.ClearValues();
    }
    return ucIndex;
}

// A lone entry's last sample is folded into the accumulated value before the base forgets which
// entry ran alone; from then on the accumulated value by itself is the pose reached.
NiInterpolatorPtr NiBlendAccumTransformInterpolator::RemoveInterpInfo(ui8x _ucIndex)
{
    if (m_ucInterpCount == 1 && _ucIndex == m_ucSingleIdx && _ucIndex < m_ucArraySize && m_pkAccumArray)
    {
        const AccumArrayItem &rkItem = m_pkAccumArray[_ucIndex];
        if (!m_kAccumulatedValue.IsTransformInvalid() && !rkItem.m_kLastValue.IsTransformInvalid())
            m_kAccumulatedValue = m_kAccumulatedValue.Compose(rkItem.m_kLastValue);
    }
    NiInterpolatorPtr spRemoved = NiBlendInterpolator::RemoveInterpInfo(_ucIndex);
    if (m_ucInterpCount == 1 && spRemoved)
    {
        // The survivor now runs alone, and the absolute pose has to be rebased into an offset for
        // it. Testing spRemoved keeps a call that removed nothing from triggering this.
        m_bReset = true;
        if (m_ucSingleIdx < m_ucArraySize && m_pkAccumArray)
            m_pkAccumArray[m_ucSingleIdx].ClearValues();
    }
    return spRemoved;
}

// Hands out the pose reached, not the raw field: for a lone entry that is the offset composed with
// its last sample. The out-parameter is untouched on false.
bool NiBlendAccumTransformInterpolator::GetAccumulatedValue(NiQuatTransform &_rkValue) const
{
    if (m_kAccumulatedValue.IsTransformInvalid())
        return false;
    if (m_ucInterpCount == 1 && m_ucSingleIdx < m_ucArraySize && m_pkAccumArray)
        _rkValue = m_kAccumulatedValue.Compose(m_pkAccumArray[m_ucSingleIdx].m_kLastValue);
    else
        _rkValue = m_kAccumulatedValue;
    return true;
}

// Undoes the entry's own rotation and applies the accumulated one. If the entry is unrotated and
// the accumulated pose has turned by 90 degrees, a step forward in the keys is turned by 90
// degrees too. A missing rotation on either side counts as none.
NiMatrix3 NiBlendAccumTransformInterpolator::RefFrameFor(const NiQuaternion &_rkRotate) const
{
    NiQuaternion kAccum = m_kAccumulatedValue.IsRotateValid() ? m_kAccumulatedValue.m_kRotate
                                                              : NiQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
    NiQuaternion kInverse = _rkRotate.m_fX != NI_INVALID_FLOAT ? NiQuaternion::UnitInverse(_rkRotate)
                                                                : NiQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
    NiMatrix3 kFrame;
    (kAccum * kInverse).ToRotation(kFrame);
    return kFrame;
}

void NiBlendAccumTransformInterpolator::EntryStep(ui8x _ucIndex, f32x _fTime, NiObjectNET *_pkTarget)
{
    AccumArrayItem &rkA = m_pkAccumArray[_ucIndex];
    NiInterpolator *pkInterp = m_pkInterpArray[_ucIndex].m_spInterpolator;
    // A repeated update at the same time must not add the last step twice, so the change becomes
    // the identity.
    if (!pkInterp || rkA.m_fLastTime == _fTime)
    {
        rkA.m_kDeltaValue = IDENTITY_TRANSFORM;
        rkA.m_fLastTime = _fTime;
        return;
    }
    // After a clear, the sample taken here is also the one the change is measured from below, so
    // the entry joins without a jump.
    if (m_bReset || rkA.m_kLastValue.IsTransformInvalid())
    {
        m_bReset = false;
        rkA.m_kLastValue = ValueAt(pkInterp, _fTime, _pkTarget);
        rkA.m_kRefFrame = RefFrameFor(rkA.m_kLastValue.m_kRotate);
    }
    // A time never set compares as earlier than any: the change is measured from the last value.
    if (!(_fTime < rkA.m_fLastTime))
    {
        NiQuatTransform kCurrent = ValueAt(pkInterp, _fTime, _pkTarget);
        rkA.m_kDeltaValue = Delta(rkA.m_kLastValue, kCurrent, rkA.m_kRefFrame);
        rkA.m_kLastValue = kCurrent;
        rkA.m_fLastTime = _fTime;
        return;
    }
    // The entry wrapped: its change to the end of its keys, then from their start.
    f32x fBegin = 0.0f, fEnd = 0.0f;
    // With keys from 0 to 2, a step from 1.9 to 0.1 is measured as 1.9 to 2 and then 0 to 0.1. A
    // seek backwards takes this path too, since an earlier time is read as a wrap.
    pkInterp->GetActiveTimeRange(fBegin, fEnd);
    NiQuatTransform kEnd = ValueAt(pkInterp, fEnd, _pkTarget);
    NiQuatTransform kBegin = ValueAt(pkInterp, fBegin, _pkTarget);
    NiQuatTransform kCurrent = ValueAt(pkInterp, _fTime, _pkTarget);
    NiQuatTransform kD1 = Delta(rkA.m_kLastValue, kEnd, rkA.m_kRefFrame);
    // The start of the keys may face another way than their end, so the second part gets a frame
    // of its own. This has to follow kD1, which still needs the frame of the cycle being left.
    rkA.m_kRefFrame = RefFrameFor(kBegin.m_kRotate);
    NiQuatTransform kD2 = Delta(kBegin, kCurrent, rkA.m_kRefFrame);
    rkA.m_kDeltaValue = kD1.CombineComponents(kD2);
    rkA.m_kLastValue = kCurrent;
    rkA.m_fLastTime = _fTime;
}

// Weights the entries' changes into one and adds it to the accumulated value. The first time there
// is nothing to add to, so the entries' last values are blended instead and the result starts from
// their absolute pose. Update steps the entries before calling this.
bool NiBlendAccumTransformInterpolator::BlendDeltas(NiQuatTransform &_rkValue)
{
    bool bAbsolute = false;
    if (m_kAccumulatedValue.IsTransformInvalid())
    {
        m_kAccumulatedValue = IDENTITY_TRANSFORM;
        bAbsolute = true;
    }
    NiPoint3 kT = NiPoint3::ZERO;
    NiQuaternion kQ(0.0f, 0.0f, 0.0f, 0.0f);
    f32x fS = 0.0f, fTranslateTotal = 1.0f, fScaleTotal = 1.0f;
    bool bTranslate = false, bRotate = false, bScale = false;
    for (ui8x uc = 0; uc < m_ucArraySize; uc++)
    {
        const InterpArrayItem &rkItem = m_pkInterpArray[uc];
        f32x fW = rkItem.m_fNormalizedWeight;
        if (!rkItem.m_spInterpolator || !(fW > 0.0f))
            continue;
        const NiQuatTransform &rkD = bAbsolute ? m_pkAccumArray[uc].m_kLastValue : m_pkAccumArray[uc].m_kDeltaValue;
        if (rkD.IsTranslateValid())
        {
            kT += rkD.m_kTranslate * fW;
            bTranslate = true;
        }
        else
        {
            // An entry without this part gives its share back: with weights 0.75 and 0.25 and no
            // translation in the second, the sum is divided by 0.75 and the first counts in full.
            fTranslateTotal -= fW;
        }
        if (rkD.IsRotateValid())
        {
            NiQuaternion kR = rkD.m_kRotate;
            // q and -q are the same rotation, and opposite signs would cancel in the sum instead
            // of averaging.
            if (bRotate && NiQuaternion::Dot(kR, kQ) < 0.0f)
                kR = -kR;
            kQ = kQ + kR * fW;
            bRotate = true;
        }
        if (rkD.IsScaleValid())
        {
            fS += rkD.m_fScale * fW;
            bScale = true;
        }
        else
        {
            fScaleTotal -= fW;
        }
    }
    if (!bTranslate && !bRotate && !bScale)
        return false;
    NiQuatTransform kBlend;
    if (bTranslate && fTranslateTotal != 0.0f)
        kBlend.m_kTranslate = kT / fTranslateTotal;
    if (bRotate)
    {
        kQ.Normalize();
        kBlend.m_kRotate = kQ;
    }
    if (bScale && fScaleTotal != 0.0f)
        kBlend.m_fScale = fS / fScaleTotal;
    m_kAccumulatedValue = m_kAccumulatedValue.CombineComponents(kBlend);
    if (m_kAccumulatedValue.IsTransformInvalid())
        return false;
    _rkValue = m_kAccumulatedValue;
    return true;
}

bool NiBlendAccumTransformInterpolator::SingleUpdate(f32x _fTime, NiObjectNET *_pkTarget, NiQuatTransform &_rkValue)
{
    f32x fTime = SingleTime(_fTime);
    if (fTime == NI_INVALID_FLOAT || m_ucSingleIdx >= m_ucArraySize || !m_pkSingleInterpolator || !m_pkAccumArray)
        return false;
    AccumArrayItem &rkA = m_pkAccumArray[m_ucSingleIdx];
    NiInterpolator *pkInterp = m_pkSingleInterpolator;
    if (rkA.m_fLastTime != fTime)
    {
        if (fTime < rkA.m_fLastTime)
        {
            // One cycle's motion, measured once, is added at every wrap.
            if (rkA.m_kDeltaValue.IsTransformInvalid())
            {
                f32x fBegin = 0.0f, fEnd = 0.0f;
                pkInterp->GetActiveTimeRange(fBegin, fEnd);
                NiQuatTransform kEnd = ValueAt(pkInterp, fEnd, _pkTarget);
                NiQuatTransform kBegin = ValueAt(pkInterp, fBegin, _pkTarget);
                // This closes the seam: offset * end * begin^-1 composed with begin equals offset
                // * end. A walk from x = 0 to 3 stood at 3 before the wrap and stands at 3 + 0
                // after it.
                rkA.m_kDeltaValue = kEnd.Compose(kBegin.Invert());
            }
            if (!m_kAccumulatedValue.IsTransformInvalid())
                m_kAccumulatedValue = m_kAccumulatedValue.Compose(rkA.m_kDeltaValue);
        }
        rkA.m_kLastValue = ValueAt(pkInterp, fTime, _pkTarget);
        rkA.m_fLastTime = fTime;
    }
    if (m_bReset || m_kAccumulatedValue.IsTransformInvalid())
    {
        // With nothing accumulated the offset is just the sample's inverse, so a lone entry's
        // first result is the identity; after a reset the result equals the pose accumulated so
        // far.
        NiQuatTransform kInverse = rkA.m_kLastValue.Invert();
        m_kAccumulatedValue =
            m_kAccumulatedValue.IsTransformInvalid() ? kInverse : m_kAccumulatedValue.Compose(kInverse);
        m_bReset = false;
    }
    if (m_kAccumulatedValue.IsTransformInvalid())
        return false;
    _rkValue = m_kAccumulatedValue.Compose(rkA.m_kLastValue);
    return true;
}

bool NiBlendAccumTransformInterpolator::Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiQuatTransform &_rkValue)
{
    bool bResult = false;
    if (m_ucInterpCount == 1)
    {
        bResult = SingleUpdate(_fTime, _pkInterpTarget, _rkValue);
    }
    else if (m_ucInterpCount > 1 && m_pkAccumArray)
    {
        // Weights come first because they decide which entries are stepped and how much their
        // changes count.
        ComputeNormalizedWeights();
        for (ui8x uc = 0; uc < m_ucArraySize; uc++)
        {
            const InterpArrayItem &rkItem = m_pkInterpArray[uc];
            if (!rkItem.m_spInterpolator || rkItem.m_fNormalizedWeight == 0.0f)
                continue;
            f32x fTime = EntryTime(rkItem, _fTime);
            if (fTime != NI_INVALID_FLOAT)
                EntryStep(uc, fTime, _pkInterpTarget);
        }
        bResult = BlendDeltas(_rkValue);
    }
    m_fLastTime = _fTime;
    return bResult;
}

NiObject *NiBlendAccumTransformInterpolator::CreateClone(NiCloningProcess &_rkCloning)
{
    NiBlendAccumTransformInterpolator *pkClone = new NiBlendAccumTransformInterpolator;
    CopyMembers(pkClone, _rkCloning);
    if (m_ucArraySize)
    {
        pkClone->m_pkAccumArray = new AccumArrayItem[m_ucArraySize];
        for (ui8x uc = 0; uc < m_ucArraySize && m_pkAccumArray; uc++)
            pkClone->m_pkAccumArray[uc] = m_pkAccumArray[uc];
    }
    pkClone->m_kAccumulatedValue = m_kAccumulatedValue;
    return pkClone;
}

void NiBlendAccumTransformInterpolator::LoadBinary(NiStream &_rkStream)
{
    NiBlendInterpolator::LoadBinary(_rkStream);
    delete[] m_pkAccumArray;
    // Nulled before the early returns below, because the other methods take a null array to mean
    // that there is no history.
    m_pkAccumArray = nullptr;
    if (_rkStream.HasFailed())
        return;
    if (!_rkStream.CheckCount(m_ucArraySize, RECORD_BYTES))
        return;
    if (m_ucArraySize)
        m_pkAccumArray = new AccumArrayItem[m_ucArraySize];
    for (ui8x uc = 0; uc < m_ucArraySize && !_rkStream.HasFailed(); uc++)
    {
        AccumArrayItem &rkItem = m_pkAccumArray[uc];
        // The time of the last step is not in the stream, so the next change of a loaded entry is
        // measured from the loaded value and not taken for a wrap.
        rkItem.m_kLastValue.LoadBinary(_rkStream);
        rkItem.m_kDeltaValue.LoadBinary(_rkStream);
        for (ui32x uiRow = 0; uiRow < 3; uiRow++)
        {
            for (ui32x uiCol = 0; uiCol < 3; uiCol++)
            {
                f32x fValue = 0.0f;
                _rkStream.ReadFloat(fValue);
                rkItem.m_kRefFrame.SetEntry(uiRow, uiCol, fValue);
            }
        }
    }
    m_kAccumulatedValue.LoadBinary(_rkStream);
}

void NiBlendAccumTransformInterpolator::SaveBinary(NiStream &_rkStream)
{
    NiBlendInterpolator::SaveBinary(_rkStream);
    for (ui8x uc = 0; uc < m_ucArraySize; uc++)
    {
        // Without history, default items are written in its place, because the reader expects one
        // record per slot.
        AccumArrayItem kItem;
        if (m_pkAccumArray)
            kItem = m_pkAccumArray[uc];
        kItem.m_kLastValue.SaveBinary(_rkStream);
        kItem.m_kDeltaValue.SaveBinary(_rkStream);
        for (ui32x uiRow = 0; uiRow < 3; uiRow++)
        {
            for (ui32x uiCol = 0; uiCol < 3; uiCol++)
                _rkStream.WriteFloat(kItem.m_kRefFrame.GetEntry(uiRow, uiCol));
        }
    }
    m_kAccumulatedValue.SaveBinary(_rkStream);
}

// The per-entry history is left out: blends that agree in the base and reached the same
// accumulated value count as equal.
bool NiBlendAccumTransformInterpolator::IsEqual(NiObject *_pkObject)
{
    if (!NiBlendInterpolator::IsEqual(_pkObject))
        return false;
    NiBlendAccumTransformInterpolator *pkOther = static_cast<NiBlendAccumTransformInterpolator *>(_pkObject);
    return m_kAccumulatedValue == pkOther->m_kAccumulatedValue;
}

void NiBlendAccumTransformInterpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiBlendInterpolator::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBlendAccumTransformInterpolator::ms_RTTI.GetName()));
    m_kAccumulatedValue.GetViewerStrings(_pkStrings);
}
