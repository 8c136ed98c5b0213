// The sky box controller: its frame update, streaming, cloning and comparison.
#include "stagebuilder/SkyBoxController.h"
#include "basic/Assert.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiViewerStrings.h"
#include <cstring>

// Moves a sky node along with one followed object and carries that link through cloning, saving
// and loading. Update reads m_spFollowed and writes to the controller's target, so it does nothing
// until both are set. Cloning takes two steps: CreateClone copies the link as it is, and
// ProcessClone redirects it when the followed object was cloned too. Loading is split in the same
// way, with LoadBinary reading a link ID and LinkObject turning it into an object.
NiImplementRTTI(CSkyBoxController, NiTimeController);

namespace
{
// Two nulls compare equal, while one null or a nameless object does not. Distinct objects match by
// exact, case-sensitive name.
bool fn_bSameObject(NiAVObject *_pkA, NiAVObject *_pkB)
{
    if (_pkA == _pkB)
        return true;
    if (!_pkA || !_pkB || !_pkA->GetName() || !_pkB->GetName())
        return false;
    return strcmp(_pkA->GetName(), _pkB->GetName()) == 0;
}
} // namespace

CSkyBoxController::CSkyBoxController() = default;

CSkyBoxController::~CSkyBoxController()
{
    m_spFollowed = nullptr;
}

NiObject *CSkyBoxController::CreateClone(NiCloningProcess &_rkCloning)
{
    CSkyBoxController *pkClone = new CSkyBoxController;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_spFollowed = m_spFollowed;
    return pkClone;
}

void CSkyBoxController::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiTimeController::ProcessClone(_rkCloning);
    // A followed object cloned in the same pass is followed by the clone.
    NiObject *pkClone = nullptr, *pkFollowedClone = nullptr;
    if (m_spFollowed && _rkCloning.GetClone(this, pkClone) && pkClone &&
        _rkCloning.GetClone(m_spFollowed, pkFollowedClone) && NiIsKindOf<NiAVObject>(pkFollowedClone))
        static_cast<CSkyBoxController *>(pkClone)->m_spFollowed = static_cast<NiAVObject *>(pkFollowedClone);
}

void CSkyBoxController::LoadBinary(NiStream &_rkStream)
{
    NiTimeController::LoadBinary(_rkStream);
    // Must stay after the base class's data, in the order SaveBinary writes it, or later reads
    // would be shifted.
    _rkStream.ReadLinkID();
}

void CSkyBoxController::LinkObject(NiStream &_rkStream)
{
    NiTimeController::LinkObject(_rkStream);
    m_spFollowed = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
}

bool CSkyBoxController::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiTimeController::RegisterStreamables(_rkStream))
        return false;
    // Registered as well, so that the link ID written by SaveBinary refers to an object in the
    // stream.
    if (m_spFollowed)
        m_spFollowed->RegisterStreamables(_rkStream);
    return true;
}

void CSkyBoxController::SaveBinary(NiStream &_rkStream)
{
    NiTimeController::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_spFollowed);
}

bool CSkyBoxController::IsEqual(NiObject *_pkObject)
{
    ZV_ASSERT(NiIsKindOf<CSkyBoxController>(_pkObject), "error");
    if (!NiIsKindOf<CSkyBoxController>(_pkObject) || !NiTimeController::IsEqual(_pkObject))
        return false;
    return fn_bSameObject(m_spFollowed, static_cast<CSkyBoxController *>(_pkObject)->m_spFollowed);
}

void CSkyBoxController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTimeController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(CSkyBoxController::ms_RTTI.GetName()));
}

void CSkyBoxController::Update(f32x _fTime)
{
    NiAVObject *pkTarget = NiDynamicCast<NiAVObject>(m_pTarget);
    if (!m_spFollowed || !pkTarget)
        return;
    NiPoint3 kPosition = m_spFollowed->GetTranslate();
    // A followed object at z 10 puts the target at z 9.7, with x and y unchanged.
    kPosition.z -= ms_fDrop;
    pkTarget->SetTranslate(kPosition);
    // Carries the new local translation into the world transform.
    pkTarget->Update(_fTime, false);
}

void SkyBoxController_fn_vLibraryInit()
{
    NiStream::RegisterLoader("CSkyBoxController", &CSkyBoxController::CreateObject);
}

void SkyBoxController_fn_vLibraryShutdown()
{
    NiStream::UnregisterLoader("CSkyBoxController");
}
