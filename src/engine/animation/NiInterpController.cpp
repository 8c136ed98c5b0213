// Interpolator-driven controllers: the update gate they share, the interpolator link and its
// old key-data form, the typed posed and blending interpolators, the extra-data lookup and
// the material alpha.
#include "engine/animation/NiInterpController.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiObjectNET.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiStream.h"
#include <cstring>

// Drives a target's value from an interpolator: an update first settles whether and at what time
// to sample, then asks the interpolator, then writes the result to the target. The typed classes
// supply pose and blend interpolators for bool, float and point values, reading the target's
// present value through a virtual getter. Streaming branches on the file version, because older
// files link key data where later ones link an interpolator, and the load and link passes must
// take the same branch. Controllers of extra data keep a name as the lasting key and look the
// object up again whenever the name or target changes or a load finishes.
NiImplementRTTI(NiInterpController, NiTimeController);
NiImplementRTTI(NiSingleInterpController, NiInterpController);
NiImplementRTTI(NiBoolInterpController, NiSingleInterpController);
NiImplementRTTI(NiFloatInterpController, NiSingleInterpController);
NiImplementRTTI(NiPoint3InterpController, NiSingleInterpController);
NiImplementRTTI(NiExtraDataController, NiSingleInterpController);
NiImplementRTTI(NiAlphaController, NiFloatInterpController);

namespace
{
constexpr ui32x VERSION_INTERPOLATORS = NiStream::MakeVersion(10, 1, 0, 104);
// Inclusive upper end of the range in which the manager flag has a byte of its own in the file.
constexpr ui32x VERSION_LAST_MANAGER_BYTE = NiStream::MakeVersion(10, 1, 0, 108);
} // namespace

// A chain that loops keeps its controllers alive for ever.
void NiCutLoopingControllerChain(NiTimeController *_pkController, NiStream &_rkStream)
{
    NiTimeController *pkSlow = _pkController;
    NiTimeController *pkFast = _pkController;
    while (pkFast && pkFast->GetNext())
    {
        // Two steps against one, so the pointers meet only if the chain loops. Take X to A to B
        // and back to A, starting at X: after the first pass fast is at B and slow at A, after the
        // second both are at B.
        pkFast = pkFast->GetNext()->GetNext();
        pkSlow = pkSlow->GetNext();
        if (pkFast == pkSlow)
        {
            _rkStream.SetDamaged("controller chain loops");
            // The meeting point lies on the loop, so ending the chain there breaks it. In the
            // example B loses its link to A, and X, A, B remain as a plain chain.
            pkSlow->SetNext(nullptr);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------
// NiInterpController

NiInterpController::NiInterpController()
{
    // The flag is a bit in the controller's flags word. Cleared, it makes BeginUpdate use the
    // controller's own timing.
    SetManagerControlled(false);
}

NiObject *NiInterpController::CreateClone(NiCloningProcess &)
{
    return this;
}

void NiInterpController::LoadBinary(NiStream &_rkStream)
{
    NiTimeController::LoadBinary(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    if (uiVersion >= VERSION_INTERPOLATORS && uiVersion <= VERSION_LAST_MANAGER_BYTE)
    {
        ui8x ucManaged = 0;
        _rkStream.ReadUInt8(ucManaged);
        SetManagerControlled(ucManaged != 0);
    }
}

void NiInterpController::LinkObject(NiStream &_rkStream)
{
    NiTimeController::LinkObject(_rkStream);
    NiCutLoopingControllerChain(this, _rkStream);
}

void NiInterpController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTimeController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiInterpController::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("IsManagerControlled", GetManagerControlled()));
}

void NiInterpController::ResetTimeExtrema()
{
    // Zero to zero is the range of a controller with nothing to animate. Subclasses call this
    // first and then overwrite it if they have an interpolator.
    m_fLoKeyTime = 0.0f;
    m_fHiKeyTime = 0.0f;
}

const char *NiInterpController::GetCtlrID()
{
    return nullptr;
}

bool NiInterpController::BeginUpdate(f32x _fTime, NiInterpolator *_pkInterpolator)
{
    // The manager's blend interpolator ignores the time: its sequences time every entry.
    if (GetManagerControlled())
    {
        // SampleValue passes this time on, so a managed controller hands its interpolator the
        // invalid marker rather than a time left from an earlier update.
        m_fControllerTime = NI_INVALID_FLOAT;
        return true;
    }
    if (SkipUpdate(_fTime))
        return _pkInterpolator && _pkInterpolator->AlwaysUpdate();
    return true;
}

// ---------------------------------------------------------------------------------------
// NiSingleInterpController

NiSingleInterpController::~NiSingleInterpController()
{
    m_spInterpolator = nullptr;
}

void NiSingleInterpController::LoadBinary(NiStream &_rkStream)
{
    NiInterpController::LoadBinary(_rkStream);
    // For an old file no link is read here. The concrete class reads the key-data link itself, at
    // the place its own form has it.
    if (!HasOldKeyDataLink(_rkStream))
        _rkStream.ReadLinkID();
}

void NiSingleInterpController::LinkObject(NiStream &_rkStream)
{
    NiInterpController::LinkObject(_rkStream);
    // This must be the same test as in LoadBinary. Taking a link that was not read would hand this
    // controller an ID belonging to a later link.
    if (!HasOldKeyDataLink(_rkStream))
        m_spInterpolator = _rkStream.GetObjectFromLinkIDAs<NiInterpolator>();
}

bool NiSingleInterpController::HasOldKeyDataLink(NiStream &_rkStream)
{
    // The test depends on the file version alone, so both loading passes get the same answer for a
    // given stream.
    return _rkStream.GetFileVersion() < VERSION_INTERPOLATORS;
}

bool NiSingleInterpController::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiInterpController::RegisterStreamables(_rkStream))
        return false;
    if (m_spInterpolator)
        m_spInterpolator->RegisterStreamables(_rkStream);
    return true;
}

void NiSingleInterpController::SaveBinary(NiStream &_rkStream)
{
    NiInterpController::SaveBinary(_rkStream);
    // There is no old form on saving: key data from an old file has already become an interpolator
    // while linking.
    _rkStream.SaveLinkID(m_spInterpolator);
}

bool NiSingleInterpController::IsEqual(NiObject *_pkObject)
{
    if (!NiInterpController::IsEqual(_pkObject))
        return false;
    // The unchecked cast relies on the base comparison to have refused objects of another class.
    NiSingleInterpController *pkOther = static_cast<NiSingleInterpController *>(_pkObject);
    // With an interpolator missing on either side, the two are equal only if it is missing on
    // both.
    if (!m_spInterpolator || !pkOther->m_spInterpolator)
        return !m_spInterpolator && !pkOther->m_spInterpolator;
    return m_spInterpolator->IsEqual(pkOther->m_spInterpolator);
}

void NiSingleInterpController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiInterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiSingleInterpController::ms_RTTI.GetName()));
    if (m_spInterpolator)
        m_spInterpolator->GetViewerStrings(_pkStrings);
}

void NiSingleInterpController::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiInterpController::ProcessClone(_rkCloning);
    if (m_spInterpolator)
        m_spInterpolator->ProcessClone(_rkCloning);
}

void NiSingleInterpController::CopyMembers(NiSingleInterpController *_pkClone, NiCloningProcess &_rkCloning)
{
    NiInterpController::CopyMembers(_pkClone, _rkCloning);
    // A controller without an interpolator leaves the clone's pointer as it was, which is null for
    // a newly made clone.
    if (m_spInterpolator)
        _pkClone->m_spInterpolator = static_cast<NiInterpolator *>(m_spInterpolator->CreateClone(_rkCloning));
}

void NiSingleInterpController::ResetTimeExtrema()
{
    // The base call gives the zero range that stands when there is no interpolator. Otherwise the
    // interpolator fills in both ends.
    NiInterpController::ResetTimeExtrema();
    if (m_spInterpolator)
        m_spInterpolator->GetActiveTimeRange(m_fLoKeyTime, m_fHiKeyTime);
}

void NiSingleInterpController::GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime)
{
    if (m_spInterpolator)
        m_spInterpolator->GuaranteeTimeRange(_fStartTime, _fEndTime);
}

// ---------------------------------------------------------------------------------------
// Typed bases

void NiBoolInterpController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiSingleInterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBoolInterpController::ms_RTTI.GetName()));
}

NiInterpolator *NiBoolInterpController::CreatePoseInterpolator(ui16x)
{
    // The getter may leave its argument untouched, so the value needs a start. The pose is then
    // false.
    bool bValue = false;
    GetTargetBoolValue(bValue);
    return new NiBoolInterpolator(bValue);
}

void NiBoolInterpController::SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x)
{
    // Only a plain bool interpolator has a pose value to set here. One of another class is left
    // unchanged.
    if (!NiIsKindOf<NiBoolInterpolator>(_pkInterpolator))
        return;
    bool bValue = false;
    GetTargetBoolValue(bValue);
    static_cast<NiBoolInterpolator *>(_pkInterpolator)->SetPoseValue(ui8x(bValue ? 1 : 0));
}

NiBlendInterpolator *NiBoolInterpController::CreateBlendInterpolator(ui16x, bool _bManagerControlled, bool,
                                                                     f32x _fWeightThreshold, ui8x _ucArraySize)
{
    return new NiBlendBoolInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize);
}

bool NiBoolInterpController::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x) const
{
    // The question is what the interpolator can deliver, not which class it has, so a blending one
    // may pass as well. Null is refused.
    return _pkInterpolator && _pkInterpolator->IsBoolValueSupported();
}

void NiFloatInterpController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiSingleInterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiFloatInterpController::ms_RTTI.GetName()));
}

NiInterpolator *NiFloatInterpController::CreatePoseInterpolator(ui16x)
{
    // Zero is the pose when the target gives no value, as when NiAlphaController's target is not a
    // material.
    f32x fValue = 0.0f;
    GetTargetFloatValue(fValue);
    return new NiFloatInterpolator(fValue);
}

void NiFloatInterpController::SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x)
{
    if (!NiIsKindOf<NiFloatInterpolator>(_pkInterpolator))
        return;
    // The same fallback applies as on creation: if the getter sets nothing, the existing pose is
    // overwritten with zero, not kept.
    f32x fValue = 0.0f;
    GetTargetFloatValue(fValue);
    static_cast<NiFloatInterpolator *>(_pkInterpolator)->SetPoseValue(fValue);
}

NiBlendInterpolator *NiFloatInterpController::CreateBlendInterpolator(ui16x, bool _bManagerControlled, bool,
                                                                      f32x _fWeightThreshold, ui8x _ucArraySize)
{
    // The index and the accumulate flag play no part: there is one interpolator slot, and the
    // blend is made the same way with or without accumulation.
    return new NiBlendFloatInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize);
}

bool NiFloatInterpController::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x) const
{
    return _pkInterpolator && _pkInterpolator->IsFloatValueSupported();
}

void NiPoint3InterpController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiSingleInterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPoint3InterpController::ms_RTTI.GetName()));
}

NiInterpolator *NiPoint3InterpController::CreatePoseInterpolator(ui16x)
{
    // The origin is the pose if the target gives no point.
    NiPoint3 kValue(0.0f, 0.0f, 0.0f);
    GetTargetPoint3Value(kValue);
    return new NiPoint3Interpolator(kValue);
}

void NiPoint3InterpController::SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x)
{
    // The cast below is valid only for this class, so the test has to come first.
    if (!NiIsKindOf<NiPoint3Interpolator>(_pkInterpolator))
        return;
    NiPoint3 kValue(0.0f, 0.0f, 0.0f);
    GetTargetPoint3Value(kValue);
    static_cast<NiPoint3Interpolator *>(_pkInterpolator)->SetPoseValue(kValue);
}

NiBlendInterpolator *NiPoint3InterpController::CreateBlendInterpolator(ui16x, bool _bManagerControlled, bool,
                                                                       f32x _fWeightThreshold, ui8x _ucArraySize)
{
    return new NiBlendPoint3Interpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize);
}

bool NiPoint3InterpController::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x) const
{
    return _pkInterpolator && _pkInterpolator->IsPoint3ValueSupported();
}

// ---------------------------------------------------------------------------------------
// NiExtraDataController

NiExtraDataController::~NiExtraDataController()
{
    // The name buffer belongs to this controller alone, which is why CopyMembers duplicates it for
    // a clone.
    delete[] m_pcExtraDataName;
}

void NiExtraDataController::SetExtraDataName(const char *_pcName)
{
    delete[] m_pcExtraDataName;
    m_pcExtraDataName = nullptr;
    if (_pcName)
    {
        // The length includes the closing zero, so "Glow" takes 5 bytes and the copy needs no
        // separate terminator.
        size_t uiLength = std::strlen(_pcName) + 1;
        m_pcExtraDataName = new char[uiLength];
        std::memcpy(m_pcExtraDataName, _pcName, uiLength);
    }
    // The cached object belonged to the old name. With a null name this call just clears it.
    FindExtraData();
}

void NiExtraDataController::FindExtraData()
{
    // Clearing first means that a missing target, a missing name or a failed search all end with
    // null, not with the previous match.
    m_spExtraData = nullptr;
    if (!m_pTarget || !m_pcExtraDataName)
        return;
    for (ui32x ui = 0; ui < m_pTarget->GetExtraDataCount(); ui++)
    {
        NiExtraData *pkExtra = m_pTarget->ExtraDataAt(ui);
        // Names are compared exactly, including case, and unnamed entries are passed over. If two
        // entries share the name, the one with the lower index wins.
        if (pkExtra && pkExtra->GetName() && std::strcmp(pkExtra->GetName(), m_pcExtraDataName) == 0)
        {
            m_spExtraData = pkExtra;
            return;
        }
    }
}

bool NiExtraDataController::InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const
{
    // AcceptsTarget relies on this answer, so until a name is set no target is accepted.
    if (!_pkTarget || !m_pcExtraDataName)
        return false;
    // This is the same search as FindExtraData, but on a candidate object and without changing the
    // cached pointer.
    for (ui32x ui = 0; ui < _pkTarget->GetExtraDataCount(); ui++)
    {
        NiExtraData *pkExtra = _pkTarget->ExtraDataAt(ui);
        if (pkExtra && pkExtra->GetName() && std::strcmp(pkExtra->GetName(), m_pcExtraDataName) == 0)
            return true;
    }
    return false;
}

void NiExtraDataController::SetTarget(NiObjectNET *_pkTarget)
{
    // The cached object belongs to the old target, so it is dropped before the target changes. The
    // new search has to follow the base call because it reads m_pTarget.
    m_spExtraData = nullptr;
    NiSingleInterpController::SetTarget(_pkTarget);
    FindExtraData();
}

void NiExtraDataController::LoadBinary(NiStream &_rkStream)
{
    NiSingleInterpController::LoadBinary(_rkStream);
    delete[] m_pcExtraDataName;
    // The controller takes over the loaded string and frees it with delete[], like a name set by
    // hand.
    m_pcExtraDataName = _rkStream.LoadCString();
}

void NiExtraDataController::PostLinkObject(NiStream &_rkStream)
{
    NiSingleInterpController::PostLinkObject(_rkStream);
    // The search needs the target's extra data in place, and during linking the target may not
    // have had its turn yet. It therefore waits for the pass after linking.
    FindExtraData();
}

void NiExtraDataController::SaveBinary(NiStream &_rkStream)
{
    NiSingleInterpController::SaveBinary(_rkStream);
    // Only the name is stored. The extra data pointer is found again from it after loading.
    _rkStream.SaveCString(m_pcExtraDataName);
}

bool NiExtraDataController::IsEqual(NiObject *_pkObject)
{
    if (!NiSingleInterpController::IsEqual(_pkObject))
        return false;
    NiExtraDataController *pkOther = static_cast<NiExtraDataController *>(_pkObject);
    // When both lack extra data the comparison goes on to the names, so two unresolved controllers
    // differ if they look for different names.
    if (!m_spExtraData || !pkOther->m_spExtraData)
    {
        if (m_spExtraData || pkOther->m_spExtraData)
            return false;
    }
    else if (!m_spExtraData->IsEqual(pkOther->m_spExtraData))
    {
        return false;
    }
    if (!m_pcExtraDataName || !pkOther->m_pcExtraDataName)
        return !m_pcExtraDataName && !pkOther->m_pcExtraDataName;
    return std::strcmp(m_pcExtraDataName, pkOther->m_pcExtraDataName) == 0;
}

void NiExtraDataController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiSingleInterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiExtraDataController::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Extra Data Name", static_cast<const char *>(m_pcExtraDataName)));
}

void NiExtraDataController::CopyMembers(NiExtraDataController *_pkClone, NiCloningProcess &_rkCloning)
{
    NiSingleInterpController::CopyMembers(_pkClone, _rkCloning);
    if (m_pcExtraDataName)
    {
        size_t uiLength = std::strlen(m_pcExtraDataName) + 1;
        // The clone needs its own buffer, since both destructors free theirs. The extra data
        // pointer is not copied here; ProcessClone sets it.
        _pkClone->m_pcExtraDataName = new char[uiLength];
        std::memcpy(_pkClone->m_pcExtraDataName, m_pcExtraDataName, uiLength);
    }
}

void NiExtraDataController::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiSingleInterpController::ProcessClone(_rkCloning);
    NiObject *pkClone = nullptr;
    // The clone is looked up in the cloning record, and its class is checked because the record
    // returns a plain NiObject.
    if (!_rkCloning.GetClone(this, pkClone) || !NiIsKindOf<NiExtraDataController>(pkClone))
        return;
    NiExtraDataController *pkControllerClone = static_cast<NiExtraDataController *>(pkClone);
    // Without a target on both sides there is nothing to attach to, and the clone's extra data
    // pointer stays as it is.
    if (!m_pTarget || !pkControllerClone->m_pTarget || !m_spExtraData)
        return;
    NiObject *pkExtraClone = nullptr;
    // The clone must point to the copy of the extra data, not to the original's. If that object
    // was not cloned, the pointer is left alone.
    if (_rkCloning.GetClone(m_spExtraData, pkExtraClone) && NiIsKindOf<NiExtraData>(pkExtraClone))
        pkControllerClone->m_spExtraData = static_cast<NiExtraData *>(pkExtraClone);
}

// ---------------------------------------------------------------------------------------
// NiAlphaController

NiObject *NiAlphaController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiAlphaController *pkClone = new NiAlphaController;
    // A new clone has no interpolator of its own until this call gives it one.
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiAlphaController::LoadBinary(NiStream &_rkStream)
{
    NiFloatInterpController::LoadBinary(_rkStream);
    if (HasOldKeyDataLink(_rkStream))
        _rkStream.ReadLinkID();
}

void NiAlphaController::LinkObject(NiStream &_rkStream)
{
    NiFloatInterpController::LinkObject(_rkStream);
    // Takes the link read above and wraps the float data in an interpolator, so Update needs no
    // case for old files. A link without data leaves the interpolator unset.
    if (HasOldKeyDataLink(_rkStream))
        LinkOldKeyData<NiFloatData, NiFloatInterpolator>(_rkStream);
}

void NiAlphaController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiFloatInterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiAlphaController::ms_RTTI.GetName()));
}

bool NiAlphaController::InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const
{
    return NiIsKindOf<NiMaterialProperty>(_pkTarget);
}

void NiAlphaController::GetTargetFloatValue(f32x &_rfValue)
{
    // For a target of another class the caller's value stays as it was, so callers must give it a
    // start value.
    if (NiIsKindOf<NiMaterialProperty>(m_pTarget))
        _rfValue = static_cast<NiMaterialProperty *>(m_pTarget)->GetAlpha();
}

void NiAlphaController::Update(f32x _fTime)
{
    // This comes first because it settles the controller time that SampleValue reads.
    if (!BeginUpdate(_fTime, m_spInterpolator))
        return;
    f32x fValue = 0.0f;
    // With no interpolator, or one that gives no value, the material keeps its alpha and the zero
    // above is not written.
    if (!SampleValue(fValue) || !NiIsKindOf<NiMaterialProperty>(m_pTarget))
        return;
    NiMaterialProperty *pkMaterial = static_cast<NiMaterialProperty *>(m_pTarget);
    pkMaterial->SetAlpha(fValue);
    // The raised revision lets whoever remembers the old number see that the material has changed.
    pkMaterial->SetRevisionID(pkMaterial->GetRevisionID() + 1);
}
