// Base bodies of NiObject's virtual operations, cloning, and the type tests.
#include "engine/main/NiObject.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiObjectBlockGroup.h"
#include "engine/main/NiStream.h"
#include <atomic>
#include <cstring>

// Supplies the defaults a derived class falls back on when it does not override streaming,
// comparison or cloning. Copying takes two routes: Clone runs CreateClone and then ProcessClone
// over one shared NiCloningProcess, while CreateDeepCopy saves the object to memory and loads it
// back. The type tests walk the chain of NiRTTI records from an object's own type towards the
// root.
NiImplementRootRTTI(NiObject);

const NiRTTI *NiObject::GetRTTI() const
{
    return &ms_RTTI;
}

// Without an override the "clone" is the object itself, shared and not entered in the clone map.
NiObject *NiObject::CreateClone(NiCloningProcess &)
{
    return this;
}

void NiObject::LoadBinary(NiStream &_rkStream)
{
    ui32x uiVersion = _rkStream.GetFileVersion();
    if (uiVersion < NiStream::MakeVersion(5, 0, 0, 6) || uiVersion > NiStream::MakeVersion(10, 1, 0, 113))
        return;
    ui32x uiGroup;
    if (!_rkStream.ReadUInt32(uiGroup))
        return;
    NiObjectBlockGroup *pkGroup = nullptr;
    if (!_rkStream.GetObjectGroup(uiGroup, pkGroup))
        return;
    SetGroup(pkGroup);
}

void NiObject::LinkObject(NiStream &)
{
}

bool NiObject::RegisterStreamables(NiStream &_rkStream)
{
    return _rkStream.AddToSaveList(this);
}

void NiObject::SaveBinary(NiStream &)
{
}

bool NiObject::IsEqual(NiObject *_pkObject)
{
    if (!_pkObject)
        return false;
    // Compares type names only; member values are left to the overrides.
    return std::strcmp(GetRTTI()->GetName(), _pkObject->GetRTTI()->GetName()) == 0;
}

void NiObject::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    _pkStrings->Add(NiGetViewerStringHeader(ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("this", static_cast<const void *>(this)));
    _pkStrings->Add(NiGetViewerString("m_uiRefCount", GetRefCount()));
}

void NiObject::AddViewerStrings(NiViewerStringsArray *)
{
}

void NiObject::ProcessClone(NiCloningProcess &_rkCloning)
{
    _rkCloning.m_kProcessMap.SetAt(this, true);
}

void NiObject::PostLinkObject(NiStream &)
{
}

ui32x NiObject::GetBlockAllocationSize() const
{
    return 0;
}

NiObjectBlockGroup *NiObject::GetGroup() const
{
    return nullptr;
}

void NiObject::SetGroup(NiObjectBlockGroup *)
{
}

NiObject *NiObject::Clone()
{
    NiCloningProcess kCloning;
    return CloneWithProcess(kCloning);
}

NiObject *NiObject::CloneWithProcess(NiCloningProcess &_rkCloning)
{
    NiObject *pkClone = CreateClone(_rkCloning);
    // Runs after CreateClone has returned, so overrides can look up the copies that CopyMembers
    // recorded in m_kCloneMap.
    ProcessClone(_rkCloning);
    return pkClone;
}

// Returns null when the save or the load fails.
NiPointer<NiObject> NiObject::CreateDeepCopy()
{
    NiStream kStream;
    kStream.InsertObject(this);
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    bool bSaved = kStream.Save(pcBuffer, uiSize);
    // With the source taken out before loading, root 0 is the loaded copy and not this object.
    kStream.RemoveAllObjects();
    NiPointer<NiObject> spCopy;
    if (bSaved && kStream.Load(pcBuffer, uiSize))
        spCopy = kStream.GetRootObjectAt(0);
    delete[] pcBuffer;
    return spCopy;
}

void NiObject::CopyMembers(NiObject *_pkClone, NiCloningProcess &_rkCloning)
{
    _rkCloning.m_kCloneMap.SetAt(this, _pkClone);
}

bool NiIsKindOf(const NiRTTI *_pkRTTI, const NiObject *_pkObject)
{
    if (!_pkObject)
        return false;
    for (const NiRTTI *pkRTTI = _pkObject->GetRTTI(); pkRTTI; pkRTTI = pkRTTI->GetBaseRTTI())
    {
        // Matches by record address, so each type needs exactly one NiRTTI instance.
        if (pkRTTI == _pkRTTI)
            return true;
    }
    return false;
}

bool NiIsExactKindOf(const NiRTTI *_pkRTTI, const NiObject *_pkObject)
{
    return _pkObject && _pkObject->GetRTTI() == _pkRTTI;
}

NiObject *NiDynamicCast(const NiRTTI *_pkRTTI, NiObject *_pkObject)
{
    return NiIsKindOf(_pkRTTI, _pkObject) ? _pkObject : nullptr;
}

namespace
{
std::atomic<i32x> s_iDefaultCopyType{NiCloningProcess::COPY_NONE};
}

NiCloningProcess::NiCloningProcess()
    : m_kCloneMap(37), m_kProcessMap(37), m_eCopyType(GetDefaultCopyType()), m_cAppendChar('$')
{
}

NiCloningProcess::CopyType NiCloningProcess::GetDefaultCopyType()
{
    // Relaxed order is enough because the value stands alone and publishes no other data.
    return CopyType(s_iDefaultCopyType.load(std::memory_order_relaxed));
}

void NiCloningProcess::SetDefaultCopyType(CopyType _eCopyType)
{
    s_iDefaultCopyType.store(_eCopyType, std::memory_order_relaxed);
}
