// Base bodies of the interpolator operations and the key-based time range.
#include "engine/animation/NiInterpolator.h"
#include "engine/main/NiCloningProcess.h"
#include <cfloat>

NiImplementRTTI(NiInterpolator, NiObject);
NiImplementRTTI(NiKeyBasedInterpolator, NiInterpolator);

NiObject *NiInterpolator::CreateClone(NiCloningProcess &)
{
    return this;
}

void NiInterpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    // The parent's strings go in first, so the viewer list runs from the root class down to the
    // most derived one.
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiInterpolator::ms_RTTI.GetName()));
}

bool NiInterpolator::Update(f32x, NiObjectNET *, NiQuatTransform &)
{
    // The value argument is left untouched, so a caller must test the result before reading it. A
    // derived class overrides the overload of its own value type and the remaining overloads keep
    // answering false.
    return false;
}
bool NiInterpolator::Update(f32x, NiObjectNET *, NiColorA &)
{
    return false;
}
bool NiInterpolator::Update(f32x, NiObjectNET *, NiPoint3 &)
{
    return false;
}
bool NiInterpolator::Update(f32x, NiObjectNET *, NiQuaternion &)
{
    return false;
}
bool NiInterpolator::Update(f32x, NiObjectNET *, f32x &)
{
    return false;
}
bool NiInterpolator::Update(f32x, NiObjectNET *, bool &)
{
    return false;
}
bool NiInterpolator::IsBoolValueSupported() const
{
    // The support queries answer no here, matching the Update overloads above. A class that
    // overrides one of those Updates has to override its query as well, or the two disagree.
    return false;
}
bool NiInterpolator::IsFloatValueSupported() const
{
    return false;
}
bool NiInterpolator::IsQuaternionValueSupported() const
{
    return false;
}
bool NiInterpolator::IsPoint3ValueSupported() const
{
    return false;
}
bool NiInterpolator::IsColorAValueSupported() const
{
    return false;
}
bool NiInterpolator::IsTransformValueSupported() const
{
    return false;
}

void NiInterpolator::Collapse()
{
}

void NiInterpolator::GetActiveTimeRange(f32x &_rfBeginKeyTime, f32x &_rfEndKeyTime) const
{
    // The base knows of no keys, so it reports the empty range (0, 0).
    _rfBeginKeyTime = 0.0f;
    _rfEndKeyTime = 0.0f;
}

void NiInterpolator::GuaranteeTimeRange(f32x, f32x)
{
}

NiInterpolator *NiInterpolator::GetSequenceInterpolator(f32x, f32x)
{
    // SetUpDependencies runs on the clone, not on this object, and its result is not passed on.
    NiInterpolator *pkClone = static_cast<NiInterpolator *>(Clone());
    pkClone->SetUpDependencies();
    return pkClone;
}

bool NiInterpolator::ResolveDependencies(NiAVObjectPalette *)
{
    return true;
}

bool NiInterpolator::SetUpDependencies()
{
    return true;
}

bool NiInterpolator::AlwaysUpdate() const
{
    return false;
}

void NiKeyBasedInterpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiInterpolator::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiKeyBasedInterpolator::ms_RTTI.GetName()));
}

void NiKeyBasedInterpolator::GetActiveTimeRange(f32x &_rfBeginKeyTime, f32x &_rfEndKeyTime) const
{
    // The range starts inverted so that the first channel with keys replaces both ends. Channels
    // with keys at 0.5 to 2.0 and 0.0 to 1.5 give (0.0, 2.0).
    _rfBeginKeyTime = FLT_MAX;
    _rfEndKeyTime = -FLT_MAX;
    ui16x usChannels = GetKeyChannelCount();
    for (ui16x us = 0; us < usChannels; us++)
    {
        ui32x uiCount = GetKeyCount(us);
        if (!GetKeyArray(us) || uiCount == 0)
            continue;
        // Just the first and last key are read, which relies on the keys of a channel being sorted
        // by time.
        f32x fBegin = GetKeyAt(0, us)->m_fTime;
        f32x fEnd = GetKeyAt(uiCount - 1, us)->m_fTime;
        if (fBegin < _rfBeginKeyTime)
            _rfBeginKeyTime = fBegin;
        if (fEnd > _rfEndKeyTime)
            _rfEndKeyTime = fEnd;
    }
    // Both ends still hold their starting values, so no channel had keys, and the inverted range
    // must not reach the caller.
    if (_rfBeginKeyTime == FLT_MAX && _rfEndKeyTime == -FLT_MAX)
    {
        _rfBeginKeyTime = 0.0f;
        _rfEndKeyTime = 0.0f;
    }
}

NiAnimationKey *NiKeyBasedInterpolator::GetKeyAt(ui32x _uiIndex, ui16x _usChannel) const
{
    NiAnimationKey *pkKeys = GetKeyArray(_usChannel);
    // The stride is needed because the size of a key varies by channel. The index is not checked
    // here: it must be below GetKeyCount of that channel.
    return pkKeys ? NiAnimationKey::GetKeyAt(pkKeys, _uiIndex, GetKeyStride(_usChannel)) : nullptr;
}
