// The modifier controllers: the lookup by name, the stream form with the old key-data link,
// and the bool and float updates.
#include "engine/particle/NiPSysModifierCtlr.h"
#include "engine/animation/NiBoolData.h"
#include "engine/animation/NiKeyData.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/particle/NiParticleSystem.h"
#include <cstring>

// Animates a property of one modifier in a particle system, which it finds by name. The base keeps
// a plain pointer to the modifier and looks it up again when the target is set, after stream
// linking and after cloning. The bool and float layers sample the interpolator in Update and pass
// the value to SetModifierValue; in the other direction they read the modifier's current value to
// build or refresh pose interpolators. The active controller at the end supplies both ends of that
// path for the modifier's active flag.
NiImplementRTTI(NiPSysModifierCtlr, NiSingleInterpController);
NiImplementRTTI(NiPSysModifierBoolCtlr, NiPSysModifierCtlr);
NiImplementRTTI(NiPSysModifierFloatCtlr, NiPSysModifierCtlr);
NiImplementRTTI(NiPSysModifierActiveCtlr, NiPSysModifierBoolCtlr);
NiImplementRTTI(NiPSysEmitterSpeedCtlr, NiPSysModifierFloatCtlr);
NiImplementRTTI(NiPSysEmitterDeclinationCtlr, NiPSysModifierFloatCtlr);
NiImplementRTTI(NiPSysEmitterPlanarAngleCtlr, NiPSysModifierFloatCtlr);
NiImplementRTTI(NiPSysEmitterInitialRadiusCtlr, NiPSysModifierFloatCtlr);
NiImplementRTTI(NiPSysEmitterLifeSpanCtlr, NiPSysModifierFloatCtlr);
NiImplementRTTI(NiPSysGravityStrengthCtlr, NiPSysModifierFloatCtlr);
NiImplementRTTI(NiPSysFieldMagnitudeCtlr, NiPSysModifierFloatCtlr);
NiImplementRTTI(NiPSysFieldAttenuationCtlr, NiPSysModifierFloatCtlr);
NiImplementRTTI(NiPSysFieldMaxDistanceCtlr, NiPSysModifierFloatCtlr);
NiImplementRTTI(NiPSysAirFieldAirFrictionCtlr, NiPSysModifierFloatCtlr);
NiImplementRTTI(NiPSysAirFieldInheritVelocityCtlr, NiPSysModifierFloatCtlr);
NiImplementRTTI(NiPSysAirFieldSpreadCtlr, NiPSysModifierFloatCtlr);

namespace
{
// Null stays null; any other result is a new[] buffer that the caller owns.
char *fn_pcCopy(const char *_pcText)
{
    if (!_pcText)
        return nullptr;
    size_t uiLength = std::strlen(_pcText) + 1;
    char *pc = new char[uiLength];
    std::memcpy(pc, _pcText, uiLength);
    return pc;
}
} // namespace

// ---------------------------------------------------------------------------------------
// NiPSysModifierCtlr

NiPSysModifierCtlr::NiPSysModifierCtlr() : m_pcModifierName(nullptr), m_pkModifier(nullptr)
{
}

NiPSysModifierCtlr::~NiPSysModifierCtlr()
{
    delete[] m_pcModifierName;
}

// Changes the name only. The cached modifier stays as it was until FindModifier runs again, so the
// name should be set before SetTarget.
void NiPSysModifierCtlr::SetModifierName(const char *_pcName)
{
    // Copying before the delete keeps a call with the controller's own name valid.
    char *pcNew = fn_pcCopy(_pcName);
    delete[] m_pcModifierName;
    m_pcModifierName = pcNew;
}

void NiPSysModifierCtlr::FindModifier()
{
    NiParticleSystem *pkSystem = NiDynamicCast<NiParticleSystem>(m_pTarget);
    // The pointer becomes null if the target is no particle system, no name is set or no modifier
    // matches; the updates then write nothing.
    m_pkModifier = pkSystem && m_pcModifierName ? pkSystem->GetModifierByName(m_pcModifierName) : nullptr;
}

void NiPSysModifierCtlr::SetTarget(NiObjectNET *_pkTarget)
{
    // Cleared first, so that no modifier of the old system is held while the base changes the
    // target.
    m_pkModifier = nullptr;
    NiSingleInterpController::SetTarget(_pkTarget);
    FindModifier();
}

void NiPSysModifierCtlr::PostLinkObject(NiStream &_rkStream)
{
    NiSingleInterpController::PostLinkObject(_rkStream);
    // The lookup waits until the links are resolved, because it needs both the target and the
    // system's modifiers.
    FindModifier();
}

void NiPSysModifierCtlr::OnSystemReset()
{
}

bool NiPSysModifierCtlr::InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const
{
    NiParticleSystem *pkSystem = NiDynamicCast<NiParticleSystem>(_pkTarget);
    // The controller must have a target of its own as well, even though the search below runs in
    // the system passed in.
    if (!pkSystem || !m_pcModifierName || !m_pTarget)
        return false;
    // Searched by name rather than taken from the cached pointer, since another system has its own
    // modifier under that name.
    NiPSysModifier *pkModifier = pkSystem->GetModifierByName(m_pcModifierName);
    return pkModifier && ModifierIsCorrectType(pkModifier);
}

void NiPSysModifierCtlr::CopyMembers(NiPSysModifierCtlr *_pkClone, NiCloningProcess &_rkCloning)
{
    NiSingleInterpController::CopyMembers(_pkClone, _rkCloning);
    // Only the name is copied. The clone's modifier pointer is settled in ProcessClone, when the
    // pass can tell which objects have clones.
    _pkClone->SetModifierName(m_pcModifierName);
}

void NiPSysModifierCtlr::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiSingleInterpController::ProcessClone(_rkCloning);
    NiObject *pkCloneObject = nullptr;
    if (!_rkCloning.GetClone(this, pkCloneObject) || pkCloneObject == this)
        return;
    NiPSysModifierCtlr *pkClone = static_cast<NiPSysModifierCtlr *>(pkCloneObject);
    // Without a target on both sides there is no system to search, and the clone's modifier
    // pointer is left alone.
    if (!m_pTarget || !pkClone->m_pTarget)
        return;
    // A modifier the pass did not clone is looked up by name in the clone's own system, so
    // that the clone never drives another system's modifier.
    NiObject *pkModifierClone = nullptr;
    if (m_pkModifier && _rkCloning.GetClone(m_pkModifier, pkModifierClone))
        pkClone->m_pkModifier = static_cast<NiPSysModifier *>(pkModifierClone);
    else
        pkClone->FindModifier();
}

void NiPSysModifierCtlr::LoadBinary(NiStream &_rkStream)
{
    NiSingleInterpController::LoadBinary(_rkStream);
    // The loaded string takes the pointer's place, so the old buffer is freed first.
    delete[] m_pcModifierName;
    m_pcModifierName = _rkStream.LoadCString();
}

void NiPSysModifierCtlr::SaveBinary(NiStream &_rkStream)
{
    NiSingleInterpController::SaveBinary(_rkStream);
    _rkStream.SaveCString(m_pcModifierName);
}

bool NiPSysModifierCtlr::IsEqual(NiObject *_pkObject)
{
    if (!NiSingleInterpController::IsEqual(_pkObject))
        return false;
    NiPSysModifierCtlr *pkOther = static_cast<NiPSysModifierCtlr *>(_pkObject);
    // One null pointer against a set one is a difference. Two set pointers are compared by
    // content, so controllers of equal modifiers in different systems can match.
    if (!m_pkModifier != !pkOther->m_pkModifier || (m_pkModifier && !m_pkModifier->IsEqual(pkOther->m_pkModifier)))
        return false;
    if (!m_pcModifierName != !pkOther->m_pcModifierName)
        return false;
    // The test above leaves both names null or both set; two nulls are equal, and strcmp never
    // sees a null.
    return !m_pcModifierName || std::strcmp(m_pcModifierName, pkOther->m_pcModifierName) == 0;
}

void NiPSysModifierCtlr::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiSingleInterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysModifierCtlr::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Modifier Name", m_pcModifierName));
}

// ---------------------------------------------------------------------------------------
// NiPSysModifierBoolCtlr

void NiPSysModifierBoolCtlr::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifierCtlr::LoadBinary(_rkStream);
    // The old stream form has one more link after the base data. LinkObject repeats the same test,
    // so that the ID read here is fetched there, and only then.
    if (HasOldKeyDataLink(_rkStream))
        _rkStream.ReadLinkID();
}

void NiPSysModifierBoolCtlr::LinkObject(NiStream &_rkStream)
{
    NiPSysModifierCtlr::LinkObject(_rkStream);
    if (!HasOldKeyDataLink(_rkStream))
        return;
    // Old key data is wrapped in a new interpolator that replaces the current one; if the link
    // gives no bool data, the current one stays.
    if (NiBoolData *pkData = _rkStream.GetObjectFromLinkIDAs<NiBoolData>())
        m_spInterpolator = new NiBoolTimelineInterpolator(pkData);
}

void NiPSysModifierBoolCtlr::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifierCtlr::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysModifierBoolCtlr::ms_RTTI.GetName()));
}

void NiPSysModifierBoolCtlr::Update(f32x _fTime)
{
    if (!BeginUpdate(_fTime, m_spInterpolator))
        return;
    bool bValue = false;
    // If the modifier is missing or the sample fails, nothing is written and the property keeps
    // its last value.
    if (m_pkModifier && SampleValue(bValue))
        SetModifierValue(bValue);
}

NiInterpolator *NiPSysModifierBoolCtlr::CreatePoseInterpolator(ui16x)
{
    // The result of the call below is ignored, so this default becomes the pose when the modifier
    // cannot be read.
    bool bValue = false;
    GetTargetBoolValue(bValue);
    return new NiBoolInterpolator(bValue);
}

void NiPSysModifierBoolCtlr::SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x)
{
    // Guards the cast below: interpolators of another kind keep their value.
    if (!NiIsKindOf<NiBoolInterpolator>(_pkInterpolator))
        return;
    bool bValue = false;
    GetTargetBoolValue(bValue);
    static_cast<NiBoolInterpolator *>(_pkInterpolator)->SetPoseValue(ui8x(bValue ? 1 : 0));
}

NiBlendInterpolator *NiPSysModifierBoolCtlr::CreateBlendInterpolator(ui16x, bool _bManagerControlled, bool, f32x _fWeightThreshold,
                                                                     ui8x _ucArraySize)
{
    return new NiBlendBoolInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize);
}

bool NiPSysModifierBoolCtlr::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x) const
{
    // Asks what the interpolator can deliver instead of testing its class, so any kind that yields
    // bools is accepted; null is refused.
    return _pkInterpolator && _pkInterpolator->IsBoolValueSupported();
}

// ---------------------------------------------------------------------------------------
// NiPSysModifierFloatCtlr

void NiPSysModifierFloatCtlr::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifierCtlr::LoadBinary(_rkStream);
    // Read after the base data, as in the bool controller; the test must agree with the one in
    // LinkObject.
    if (HasOldKeyDataLink(_rkStream))
        _rkStream.ReadLinkID();
}

void NiPSysModifierFloatCtlr::LinkObject(NiStream &_rkStream)
{
    NiPSysModifierCtlr::LinkObject(_rkStream);
    if (!HasOldKeyDataLink(_rkStream))
        return;
    // Float keys go into a plain float interpolator, where the bool controller uses the timeline
    // kind. Without float data the existing interpolator is kept.
    if (NiFloatData *pkData = _rkStream.GetObjectFromLinkIDAs<NiFloatData>())
        m_spInterpolator = new NiFloatInterpolator(pkData);
}

void NiPSysModifierFloatCtlr::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifierCtlr::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysModifierFloatCtlr::ms_RTTI.GetName()));
}

void NiPSysModifierFloatCtlr::Update(f32x _fTime)
{
    if (!BeginUpdate(_fTime, m_spInterpolator))
        return;
    f32x fValue = 0.0f;
    // The modifier is tested first, so no sample is taken when there is nothing to receive it.
    if (m_pkModifier && SampleValue(fValue))
        SetModifierValue(fValue);
}

NiInterpolator *NiPSysModifierFloatCtlr::CreatePoseInterpolator(ui16x)
{
    // Zero is the pose if the target's value cannot be read.
    f32x fValue = 0.0f;
    GetTargetFloatValue(fValue);
    return new NiFloatInterpolator(fValue);
}

void NiPSysModifierFloatCtlr::SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x)
{
    // Only a float interpolator has the pose set here; the cast below relies on this test.
    if (!NiIsKindOf<NiFloatInterpolator>(_pkInterpolator))
        return;
    f32x fValue = 0.0f;
    GetTargetFloatValue(fValue);
    static_cast<NiFloatInterpolator *>(_pkInterpolator)->SetPoseValue(fValue);
}

NiBlendInterpolator *NiPSysModifierFloatCtlr::CreateBlendInterpolator(ui16x, bool _bManagerControlled, bool, f32x _fWeightThreshold,
                                                                      ui8x _ucArraySize)
{
    return new NiBlendFloatInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize);
}

bool NiPSysModifierFloatCtlr::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x) const
{
    // As with bools, the supported value type decides, not the class, and null is refused.
    return _pkInterpolator && _pkInterpolator->IsFloatValueSupported();
}

// ---------------------------------------------------------------------------------------
// NiPSysModifierActiveCtlr

NiObject *NiPSysModifierActiveCtlr::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysModifierActiveCtlr *pkClone = new NiPSysModifierActiveCtlr;
    // Brings over the modifier's name but not its pointer; the clone drives nothing until its own
    // modifier is found.
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiPSysModifierActiveCtlr::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifierBoolCtlr::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysModifierActiveCtlr::ms_RTTI.GetName()));
}

bool NiPSysModifierActiveCtlr::GetTargetBoolValue(bool &_rbValue)
{
    // On failure the caller's value is left untouched, so the pose methods fall back to their
    // default of false.
    if (!m_pkModifier)
        return false;
    _rbValue = m_pkModifier->GetActive();
    return true;
}

void NiPSysModifierActiveCtlr::SetModifierValue(bool _bValue)
{
    // SetActive is virtual and may do more than store the flag, so it is called only on a change:
    // samples of true, true, false on an active modifier lead to one call.
    if (m_pkModifier && m_pkModifier->GetActive() != _bValue)
        m_pkModifier->SetActive(_bValue);
}
