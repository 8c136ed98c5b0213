// The collision-object base: the two-way tie to its scene object and the stream link to it.
#include "engine/main/NiCollisionObject.h"
#include "engine/main/NiAVObject.h"
#include "engine/main/NiStream.h"

// Keeps an uncounted pointer to a scene object and makes that object point back. SetSceneObject
// builds the tie at run time. In a stream the tie travels as a link ID: SaveBinary writes it after
// the base data, LoadBinary reads it at the same place, LinkObject turns it into a pointer, and
// PostLinkObject drops the pointer if the scene object does not name this one.
NiImplementRTTI(NiCollisionObject, NiObject);

NiCollisionObject::NiCollisionObject(NiAVObject *_pkSceneObject) : m_pkSceneObject(nullptr)
{
    NiCollisionObject::SetSceneObject(_pkSceneObject);
}

NiCollisionObject::~NiCollisionObject() = default;

void NiCollisionObject::SetSceneObject(NiAVObject *_pkSceneObject)
{
    m_pkSceneObject = _pkSceneObject;
    // Null clears this side alone. A scene object that already names this one is not called again,
    // so repeating a tie ends here.
    if (_pkSceneObject && _pkSceneObject->GetCollisionObject() != this)
        _pkSceneObject->SetCollisionObject(this);
}

void NiCollisionObject::LoadOldFormat(NiAVObject *, ui32x, bool, NiStream &)
{
}

void NiCollisionObject::ConvertForVersion(ui32x, ui32x)
{
}

void NiCollisionObject::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    _rkStream.ReadLinkID();
}

void NiCollisionObject::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    m_pkSceneObject = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
}

void NiCollisionObject::PostLinkObject(NiStream &_rkStream)
{
    NiObject::PostLinkObject(_rkStream);
    // The scene object is not held: only one that holds us is sure to live as long.
    if (m_pkSceneObject && m_pkSceneObject->GetCollisionObject() != this)
        m_pkSceneObject = nullptr;
}

bool NiCollisionObject::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiObject::RegisterStreamables(_rkStream))
        return false;
    // Reached only when the base returns true; the scene object's own result is not passed on.
    if (m_pkSceneObject)
        m_pkSceneObject->RegisterStreamables(_rkStream);
    return true;
}

void NiCollisionObject::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_pkSceneObject);
}

bool NiCollisionObject::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    // Compares presence, not identity: two objects tied to different scene objects match, a tied
    // and an untied one do not.
    return !m_pkSceneObject == !static_cast<NiCollisionObject *>(_pkObject)->m_pkSceneObject;
}

void NiCollisionObject::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(GetClassName()));
    AddViewerStrings(_pkStrings);
}

void NiCollisionObject::AddViewerStrings(NiViewerStringsArray *_pkStrings)
{
    _pkStrings->Add(NiGetViewerStringHeader(NiCollisionObject::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_pkSceneObject", static_cast<const void *>(m_pkSceneObject)));
}
