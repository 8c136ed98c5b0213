// Transform controllers: applying transform values to nodes, the pose and blend interpolators
// sequences ask for, the multi-target arrays, and the old key-data form.
#include "engine/animation/NiTransformController.h"
#include "engine/animation/NiBlendAccumTransformInterpolator.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

// Moves scene objects by applying sampled translation, rotation and scale. The single controller
// drives its own target through one interpolator, while the multi-target one keeps two parallel
// arrays, a blend interpolator and a node for each index, and updates them in one loop. Both write
// through NiApplyTransformValue, which skips channels that have no valid value. Both can also make
// a pose interpolator from a node's present transform. The multi-target arrays are sized only by
// SetNumInterpolators, which has to run before targets are linked or clones filled in.
NiImplementRTTI(NiTransformController, NiSingleInterpController);
NiImplementRTTI(NiMultiTargetTransformController, NiInterpController);

// Channels are independent: a value with only a valid rotation leaves translation and scale as
// they were. The target must not be null.
void NiApplyTransformValue(NiAVObject *_pkTarget, const NiQuatTransform &_rkValue)
{
    if (_rkValue.IsTranslateValid())
        _pkTarget->SetTranslate(_rkValue.m_kTranslate);
    if (_rkValue.IsRotateValid())
    {
        NiMatrix3 kRotate;
        // The value holds a quaternion but the node stores a matrix, so the rotation is converted
        // here; PoseOf goes the other way.
        _rkValue.m_kRotate.ToRotation(kRotate);
        _pkTarget->SetRotate(kRotate);
    }
    if (_rkValue.IsScaleValid())
        _pkTarget->SetScale(std::fabs(_rkValue.m_fScale));
}

namespace
{
// Captures the node's local transform as constant values in a new interpolator with no keys. The
// caller takes charge of the returned object.
NiTransformInterpolator *PoseOf(NiAVObject *_pkTarget)
{
    NiQuaternion kRotate;
    kRotate.FromRotation(_pkTarget->GetRotate());
    return new NiTransformInterpolator(NiQuatTransform(_pkTarget->GetTranslate(), kRotate, _pkTarget->GetScale()));
}
} // namespace

// ---------------------------------------------------------------------------------------
// NiTransformController

NiObject *NiTransformController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiTransformController *pkClone = new NiTransformController;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiTransformController::LoadBinary(NiStream &_rkStream)
{
    NiSingleInterpController::LoadBinary(_rkStream);
    // The link follows the base class data. LinkObject must repeat this test exactly, or the two
    // passes would fall out of step.
    if (HasOldKeyDataLink(_rkStream))
        _rkStream.ReadLinkID();
}

void NiTransformController::LinkObject(NiStream &_rkStream)
{
    NiSingleInterpController::LinkObject(_rkStream);
    if (HasOldKeyDataLink(_rkStream))
        LinkOldKeyData<NiTransformData, NiTransformInterpolator>(_rkStream);
}

void NiTransformController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiSingleInterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTransformController::ms_RTTI.GetName()));
}

void NiTransformController::Update(f32x _fTime)
{
    if (!BeginUpdate(_fTime, m_spInterpolator))
        return;
    NiQuatTransform kValue;
    // Nothing is written when the sample fails or the target is not a scene object, so the node
    // keeps its last transform.
    if (!SampleValue(kValue) || !NiIsKindOf<NiAVObject>(m_pTarget))
        return;
    NiApplyTransformValue(static_cast<NiAVObject *>(m_pTarget), kValue);
}

// The index is ignored because there is one interpolator. Without a scene object as target the
// result is a default interpolator that carries no pose, not null.
NiInterpolator *NiTransformController::CreatePoseInterpolator(ui16x)
{
    if (!NiIsKindOf<NiAVObject>(m_pTarget))
        return new NiTransformInterpolator;
    return PoseOf(static_cast<NiAVObject *>(m_pTarget));
}

void NiTransformController::SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x)
{
    // An interpolator of another class, or a target that is no scene object, leaves everything
    // unchanged.
    NiTransformInterpolator *pkInterp = NiDynamicCast<NiTransformInterpolator>(_pkInterpolator);
    if (!pkInterp || !NiIsKindOf<NiAVObject>(m_pTarget))
        return;
    NiAVObject *pkTarget = static_cast<NiAVObject *>(m_pTarget);
    // A node's local transform has all three parts: each replaces its channel's keys.
    NiQuaternion kRotate;
    kRotate.FromRotation(pkTarget->GetRotate());
    pkInterp->SetPoseTranslate(pkTarget->GetTranslate());
    pkInterp->SetPoseRotate(kRotate);
    pkInterp->SetPoseScale(pkTarget->GetScale());
    // Storing the pose values is not enough while key data is attached. Each channel's keys are
    // replaced by an empty set, so that the interpolator is left with the pose just stored.
    if (NiTransformData *pkData = pkInterp->GetTransformData())
    {
        pkData->ReplacePosAnim(nullptr, 0, NiAnimationKey::NOINTERP);
        pkData->ReplaceRotAnim(nullptr, 0, NiAnimationKey::NOINTERP);
        pkData->ReplaceScaleAnim(nullptr, 0, NiAnimationKey::NOINTERP);
    }
}

NiBlendInterpolator *NiTransformController::CreateBlendInterpolator(ui16x, bool _bManagerControlled,
                                                                    bool _bAccumulate, f32x _fWeightThreshold,
                                                                    ui8x _ucArraySize)
{
    // Accumulation needs its own interpolator class; the other three settings are passed on alike
    // in both cases. The new object is the caller's to hold.
    if (_bAccumulate)
        return new NiBlendAccumTransformInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize);
    return new NiBlendTransformInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize);
}

bool NiTransformController::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x) const
{
    // Asks what the interpolator can deliver rather than its class, so any kind that supports
    // transform values is accepted. Null is refused.
    return _pkInterpolator && _pkInterpolator->IsTransformValueSupported();
}

bool NiTransformController::InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const
{
    return NiIsKindOf<NiAVObject>(_pkTarget);
}

// ---------------------------------------------------------------------------------------
// NiMultiTargetTransformController

NiMultiTargetTransformController::~NiMultiTargetTransformController()
{
    FreeArrays();
}

// Deleting the first array releases the references to the blend interpolators. The second holds
// plain pointers, so the nodes themselves are not freed. Pointers and count are reset together,
// which makes a second call harmless.
void NiMultiTargetTransformController::FreeArrays()
{
    delete[] m_pspBlendInterps;
    delete[] m_ppkTargets;
    m_pspBlendInterps = nullptr;
    m_ppkTargets = nullptr;
    m_usNumInterps = 0;
}

// Discards the present contents, even when the count does not change. Afterwards each slot has a
// new blend interpolator and no target. The other methods call the interpolators without a null
// test and rely on this, while targets may be null and are tested. A count of 0 leaves both arrays
// null.
void NiMultiTargetTransformController::SetNumInterpolators(ui16x _usNumInterps)
{
    FreeArrays();
    m_usNumInterps = _usNumInterps;
    if (!_usNumInterps)
        return;
    m_pspBlendInterps = new NiPointer<NiBlendTransformInterpolator>[_usNumInterps];
    m_ppkTargets = new NiAVObject *[_usNumInterps];
    for (ui16x us = 0; us < _usNumInterps; us++)
    {
        m_pspBlendInterps[us] = new NiBlendTransformInterpolator;
        m_ppkTargets[us] = nullptr;
    }
}

const char *NiMultiTargetTransformController::GetInterpolatorID(ui16x _usIndex)
{
    NiAVObject *pkTarget = GetInterpolatorTarget(_usIndex);
    return pkTarget ? pkTarget->GetName() : nullptr;
}

// Reverse of GetInterpolatorID: finds a slot by its node's name. Slots without a target or with an
// unnamed node are passed over. When two nodes share a name, the lower index wins.
ui16x NiMultiTargetTransformController::GetInterpolatorIndex(const char *_pcID) const
{
    if (!_pcID)
        return INVALID_INDEX;
    for (ui16x us = 0; us < m_usNumInterps; us++)
    {
        const char *pcName = m_ppkTargets[us] ? m_ppkTargets[us]->GetName() : nullptr;
        if (pcName && std::strcmp(pcName, _pcID) == 0)
            return us;
    }
    return INVALID_INDEX;
}

NiInterpolator *NiMultiTargetTransformController::GetInterpolator(ui16x _usIndex) const
{
    return GetBlendInterpolator(_usIndex);
}

NiBlendInterpolator *NiMultiTargetTransformController::CreateBlendInterpolator(ui16x _usIndex, bool, bool, f32x,
                                                                               ui8x)
{
    // Nothing is created: the slot's existing interpolator is returned and the requested settings
    // are ignored. It stays owned by the array.
    return GetBlendInterpolator(_usIndex);
}

// Spans the ranges of all slots. With ranges 0.5 to 2 and 1 to 3 the result is 0.5 to 3. The
// starting values are the opposite extremes, so the first real range replaces both, and a slot
// that leaves its own pair untouched changes neither bound.
void NiMultiTargetTransformController::ResetTimeExtrema()
{
    f32x fLo = FLT_MAX, fHi = -FLT_MAX;
    for (ui16x us = 0; us < m_usNumInterps; us++)
    {
        f32x fBegin = FLT_MAX, fEnd = -FLT_MAX;
        m_pspBlendInterps[us]->GetActiveTimeRange(fBegin, fEnd);
        if (fBegin < fLo)
            fLo = fBegin;
        if (fEnd > fHi)
            fHi = fEnd;
    }
    // No slot supplied a range, or there are no slots. The range becomes 0 to 0 instead of keeping
    // the extremes.
    if (fLo == FLT_MAX && fHi == -FLT_MAX)
    {
        fLo = 0.0f;
        fHi = 0.0f;
    }
    m_fLoKeyTime = fLo;
    m_fHiKeyTime = fHi;
}

NiInterpolator *NiMultiTargetTransformController::CreatePoseInterpolator(ui16x _usIndex)
{
    NiAVObject *pkTarget = GetInterpolatorTarget(_usIndex);
    return pkTarget ? PoseOf(pkTarget) : new NiTransformInterpolator;
}

void NiMultiTargetTransformController::GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime)
{
    for (ui16x us = 0; us < m_usNumInterps; us++)
        m_pspBlendInterps[us]->GuaranteeTimeRange(_fStartTime, _fEndTime);
}

bool NiMultiTargetTransformController::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x) const
{
    return _pkInterpolator && _pkInterpolator->IsTransformValueSupported();
}

// Uses the given time directly, without the BeginUpdate step of the single controller. Nodes with
// selective update off are skipped, and their interpolators are not updated either.
void NiMultiTargetTransformController::Update(f32x _fTime)
{
    for (ui16x us = 0; us < m_usNumInterps; us++)
    {
        NiAVObject *pkTarget = m_ppkTargets[us];
        if (!pkTarget || !pkTarget->GetSelectiveUpdate())
            continue;
        // Declared inside the loop so that each node starts from a default value and cannot
        // receive a channel left over from the node before.
        NiQuatTransform kValue;
        if (m_pspBlendInterps[us]->Update(_fTime, pkTarget, kValue))
            NiApplyTransformValue(pkTarget, kValue);
    }
}

NiObject *NiMultiTargetTransformController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiMultiTargetTransformController *pkClone = new NiMultiTargetTransformController;
    NiInterpController::CopyMembers(pkClone, _rkCloning);
    // Sizes the clone's arrays before they are filled. The interpolators made here are replaced by
    // clones just below; the targets stay null until ProcessClone.
    pkClone->SetNumInterpolators(m_usNumInterps);
    for (ui16x us = 0; us < m_usNumInterps; us++)
    {
        pkClone->m_pspBlendInterps[us] =
            static_cast<NiBlendTransformInterpolator *>(m_pspBlendInterps[us]->CreateClone(_rkCloning));
    }
    return pkClone;
}

// Second pass of cloning, which points the clone at the cloned nodes. A target that has no clone
// is left null in the clone rather than shared with the original.
void NiMultiTargetTransformController::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiInterpController::ProcessClone(_rkCloning);
    NiObject *pkCloneObject = nullptr;
    bool bCloned = _rkCloning.GetClone(this, pkCloneObject);
    NiMultiTargetTransformController *pkClone = static_cast<NiMultiTargetTransformController *>(pkCloneObject);
    for (ui16x us = 0; us < m_usNumInterps; us++)
    {
        // Done for each slot before the tests below, so the interpolators get their second pass
        // even when this controller has no clone.
        m_pspBlendInterps[us]->ProcessClone(_rkCloning);
        if (!bCloned || !pkClone || us >= pkClone->m_usNumInterps || !m_ppkTargets[us])
            continue;
        NiObject *pkTargetClone = nullptr;
        if (_rkCloning.GetClone(m_ppkTargets[us], pkTargetClone))
            pkClone->m_ppkTargets[us] = static_cast<NiAVObject *>(pkTargetClone);
    }
}

void NiMultiTargetTransformController::LoadBinary(NiStream &_rkStream)
{
    NiInterpController::LoadBinary(_rkStream);
    ui16x usCount = 0;
    if (!_rkStream.ReadUInt16(usCount))
        return;
    // Each entry is a link ID of 4 bytes, so 10 targets need 40. Returning here leaves the count
    // as it was, and no link IDs are read.
    if (!_rkStream.CheckCount(usCount, 4))
        return;
    SetNumInterpolators(usCount);
    for (ui16x us = 0; us < usCount; us++)
        _rkStream.ReadLinkID();
}

void NiMultiTargetTransformController::LinkObject(NiStream &_rkStream)
{
    NiInterpController::LinkObject(_rkStream);
    // Takes one link for each ID that LoadBinary read, in the same order. After a failure the
    // remaining targets keep the null set by SetNumInterpolators.
    for (ui16x us = 0; us < m_usNumInterps && !_rkStream.HasFailed(); us++)
        m_ppkTargets[us] = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
}

bool NiMultiTargetTransformController::RegisterStreamables(NiStream &_rkStream)
{
    // This class adds neither its targets nor its blend interpolators to the stream here; only the
    // base class registers objects.
    return NiInterpController::RegisterStreamables(_rkStream);
}

void NiMultiTargetTransformController::SaveBinary(NiStream &_rkStream)
{
    NiInterpController::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usNumInterps);
    // Only the links to the targets are written, with empty slots included to keep the indices.
    // The blend interpolators are not saved, as loading makes new ones.
    for (ui16x us = 0; us < m_usNumInterps; us++)
        _rkStream.SaveLinkID(m_ppkTargets[us]);
}

bool NiMultiTargetTransformController::IsEqual(NiObject *_pkObject)
{
    if (!NiInterpController::IsEqual(_pkObject))
        return false;
    NiMultiTargetTransformController *pkOther = static_cast<NiMultiTargetTransformController *>(_pkObject);
    if (m_usNumInterps != pkOther->m_usNumInterps)
        return false;
    // Targets are compared by name: comparing the nodes themselves would come back here
    // through their controllers.
    for (ui16x us = 0; us < m_usNumInterps; us++)
    {
        NiAVObject *pkA = m_ppkTargets[us];
        NiAVObject *pkB = pkOther->m_ppkTargets[us];
        if (!pkA || !pkB)
        {
            // At least one is null here, so the pointers match only when both slots are empty.
            // That pair counts as equal and the loop goes on.
            if (pkA != pkB)
                return false;
            continue;
        }
        const char *pcA = pkA->GetName();
        const char *pcB = pkB->GetName();
        // With a name missing, the pointers are compared: two unnamed nodes match, a named and an
        // unnamed one do not. strcmp is reached only with two names.
        if ((!pcA || !pcB) ? pcA != pcB : std::strcmp(pcA, pcB) != 0)
            return false;
    }
    return true;
}

void NiMultiTargetTransformController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiInterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiMultiTargetTransformController::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_usNumInterps", m_usNumInterps));
    char acLabel[32];
    for (ui16x us = 0; us < m_usNumInterps; us++)
    {
        if (!m_ppkTargets[us])
            continue;
        // The label keeps the slot's index although empty slots are left out, so the numbers can
        // have gaps: Target0, Target2. The largest, Target65535, fits the buffer.
        std::snprintf(acLabel, sizeof(acLabel), "Target%d", i32x(us));
        _pkStrings->Add(NiGetViewerString(acLabel, static_cast<const void *>(m_ppkTargets[us])));
    }
}
