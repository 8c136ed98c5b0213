// The update controller's unwrapped scaled time and its place at the end of the list, and
// the loop-reset controller's watch on its wrapping time.
#include "engine/particle/NiPSysControllers.h"
#include "engine/main/NiObjectNET.h"
#include "engine/particle/NiParticleSystem.h"

// Drives a particle system from the time controller list. The update controller hands its scaled
// time to UpdateSystem and keeps itself last in the list, so controllers before it have set their
// values by then. The loop-reset controller compares its looping time with that of its previous
// update and asks for a reset when the time has gone backwards. Both look up their target by class
// at each update and do nothing to a target of another class.
NiImplementRTTI(NiPSysUpdateCtlr, NiTimeController);
NiImplementRTTI(NiPSysResetOnLoopCtlr, NiTimeController);

namespace
{
constexpr f32x INVALID_TIME = -FLT_MAX;
}

NiPSysUpdateCtlr::NiPSysUpdateCtlr()
{
    m_fLoKeyTime = 0.0f;
    m_fHiKeyTime = 0.0f;
}

NiObject *NiPSysUpdateCtlr::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysUpdateCtlr *pkClone = new NiPSysUpdateCtlr;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiPSysUpdateCtlr::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTimeController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysUpdateCtlr::ms_RTTI.GetName()));
}

void NiPSysUpdateCtlr::Update(f32x _fTime)
{
    // An unbounded clamped range: the scaled time only follows frequency and phase.
    m_fLoKeyTime = -FLT_MAX;
    m_fHiKeyTime = FLT_MAX;
    SetCycleType(CLAMP);
    bool bSkip = SkipUpdate(_fTime);
    // The open range is needed just for the scaling above; the key times go back to the 0 they
    // were constructed with.
    m_fLoKeyTime = 0.0f;
    m_fHiKeyTime = 0.0f;
    // A file may name a target of another class: it is left alone.
    NiParticleSystem *pkSystem = NiDynamicCast<NiParticleSystem>(m_pTarget);
    if (pkSystem && !bSkip)
        pkSystem->UpdateSystem(GetControllerTime());
}

void NiPSysUpdateCtlr::SetTarget(NiObjectNET *_pkTarget)
{
    NiTimeController::SetTarget(_pkTarget);
    // Moves only when it heads a list with further controllers; alone, it is already last.
    if (!_pkTarget || _pkTarget->GetControllerHead() != this || !m_spNext)
        return;
    // Holds a reference to this while the links that own it are rewired.
    NiTimeControllerPtr spKeep = this;
    NiTimeController *pkLast = m_spNext;
    while (pkLast->GetNext())
        pkLast = pkLast->GetNext();
    // With this, A, B in the list, B now points to this, which closes a ring for a moment. The
    // head must take A before m_spNext is cleared; clearing it opens the ring and leaves A, B,
    // this.
    pkLast->SetNext(this);
    _pkTarget->SetControllerHead(m_spNext);
    m_spNext = nullptr;
}

bool NiPSysUpdateCtlr::AcceptsTarget(NiObjectNET *_pkTarget)
{
    return NiIsKindOf<NiParticleSystem>(_pkTarget);
}

NiPSysResetOnLoopCtlr::NiPSysResetOnLoopCtlr() : m_fLastScaledTime(INVALID_TIME)
{
}

NiObject *NiPSysResetOnLoopCtlr::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysResetOnLoopCtlr *pkClone = new NiPSysResetOnLoopCtlr;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiPSysResetOnLoopCtlr::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTimeController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysResetOnLoopCtlr::ms_RTTI.GetName()));
}

void NiPSysResetOnLoopCtlr::Update(f32x _fTime)
{
    SetCycleType(LOOP);
    NiParticleSystem *pkSystem = NiDynamicCast<NiParticleSystem>(m_pTarget);
    if (!pkSystem || SkipUpdate(_fTime))
        return;
    f32x fScaled = GetControllerTime();
    // The first update has nothing to compare with, so it records its own time and cannot trigger
    // a reset.
    if (m_fLastScaledTime == INVALID_TIME)
        m_fLastScaledTime = fScaled;
    // With a loop from 0 to 2, going from 1.9 to 0.1 means the time has wrapped.
    if (m_fLastScaledTime > fScaled)
        pkSystem->SetResetSystem(true);
    m_fLastScaledTime = fScaled;
}

bool NiPSysResetOnLoopCtlr::AcceptsTarget(NiObjectNET *_pkTarget)
{
    return NiIsKindOf<NiParticleSystem>(_pkTarget);
}
