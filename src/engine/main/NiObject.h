// NiObject: the base of every streamable, clonable engine object, with its fourteen virtual
// operations after the destructor (their order is fixed: derived classes append after
// SetGroup), and the type tests that walk the run-time type records.
#pragma once
#include "engine/main/NiPointer.h"
#include "engine/main/NiRTTI.h"
#include "engine/main/NiRefObject.h"
#include "engine/main/NiViewerStrings.h"
#include "platform/Types.h"

class NiStream;
class NiCloningProcess;
class NiObjectBlockGroup;

class NiObject : public NiRefObject
{
public:
    static const NiRTTI ms_RTTI;

    NiObject() = default;
    ~NiObject() override = default;

    virtual const NiRTTI *GetRTTI() const;
    // A class without members of its own is shared, not copied: the base returns itself.
    virtual NiObject *CreateClone(NiCloningProcess &_rkCloning);
    virtual void LoadBinary(NiStream &_rkStream);
    virtual void LinkObject(NiStream &_rkStream);
    // False when the object was registered for this save already.
    virtual bool RegisterStreamables(NiStream &_rkStream);
    virtual void SaveBinary(NiStream &_rkStream);
    // False for null; true when both class names are equal.
    virtual bool IsEqual(NiObject *_pkObject);
    // Appends the class header, "this" and "m_uiRefCount".
    virtual void GetViewerStrings(NiViewerStringsArray *_pkStrings);
    // Only the collision classes give this a body.
    virtual void AddViewerStrings(NiViewerStringsArray *_pkStrings);
    // Marks the object processed; classes that reference objects redirect them to their clones.
    virtual void ProcessClone(NiCloningProcess &_rkCloning);
    virtual void PostLinkObject(NiStream &_rkStream);
    virtual ui32x GetBlockAllocationSize() const;
    virtual NiObjectBlockGroup *GetGroup() const;
    virtual void SetGroup(NiObjectBlockGroup *_pkGroup);

    // CreateClone then ProcessClone in a new cloning process; the caller takes the reference.
    NiObject *Clone();
    // The same in the caller's process, so that several roots share one clone map.
    NiObject *CloneWithProcess(NiCloningProcess &_rkCloning);
    // A copy made by saving the object to memory and loading it back: it shares nothing
    // with this one. Null when the copy cannot be loaded (a class without a create function).
    NiPointer<NiObject> CreateDeepCopy();

    const char *GetClassName() const { return GetRTTI()->GetName(); }

protected:
    // Records this -> clone in the clone map; derived classes call it first from their own.
    void CopyMembers(NiObject *_pkClone, NiCloningProcess &_rkCloning);
};

typedef NiPointer<NiObject> NiObjectPtr;

// The object's record or one of its bases is the given record; false for no object.
bool NiIsKindOf(const NiRTTI *_pkRTTI, const NiObject *_pkObject);
// The object's own record only.
bool NiIsExactKindOf(const NiRTTI *_pkRTTI, const NiObject *_pkObject);
// The object when NiIsKindOf holds, else null.
NiObject *NiDynamicCast(const NiRTTI *_pkRTTI, NiObject *_pkObject);

template <class T>
bool NiIsKindOf(const NiObject *_pkObject)
{
    return NiIsKindOf(&T::ms_RTTI, _pkObject);
}
template <class T>
bool NiIsExactKindOf(const NiObject *_pkObject)
{
    return NiIsExactKindOf(&T::ms_RTTI, _pkObject);
}
template <class T>
T *NiDynamicCast(NiObject *_pkObject)
{
    return NiIsKindOf(&T::ms_RTTI, _pkObject) ? static_cast<T *>(_pkObject) : nullptr;
}
template <class T>
const T *NiDynamicCast(const NiObject *_pkObject)
{
    return NiIsKindOf(&T::ms_RTTI, _pkObject) ? static_cast<const T *>(_pkObject) : nullptr;
}
