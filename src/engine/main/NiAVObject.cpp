// Scene objects: transforms, update passes, culling, properties, the collision-object pair,
// and the stream forms (old flag layouts and the collision settings of old files included).
#include "engine/main/NiAVObject.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStreamValues.h"
#include <cstring>

// Keeps a scene object's local and world transform, its property list and its tie to a collision
// object, and runs the update, culling and stream steps over them. An update runs controllers
// first, then works out the world transform from the parent's, then the bound, and last has the
// parent pass the change upward; the parent's world transform must therefore be current
// beforehand. The flagged passes do only what the selective flags ask for, so
// SetPartialUpdateFlags has to precede them. Loading takes two steps: LoadBinary reads values and
// link ids, and LinkObject turns the ids into objects in the same order.
NiImplementRTTI(NiAVObject, NiObjectNET);

namespace
{
// Up to and including this version LinkObject adds properties at the tail; for later files it adds
// them at the head.
constexpr ui32x VERSION_PROPERTY_HEAD = NiStream::MakeVersion(4, 1, 0, 7);
constexpr ui32x VERSION_FLAG_BIT3 = NiStream::MakeVersion(4, 1, 0, 11);
constexpr ui32x VERSION_FLAG_SELECTIVE = NiStream::MakeVersion(4, 1, 0, 12);
constexpr ui32x VERSION_FLAG_BIT8 = NiStream::MakeVersion(5, 0, 0, 1);
// From this version on the collision object is a link of its own; before it, its settings are
// stored within the object.
constexpr ui32x VERSION_COLLISION_LINK = NiStream::MakeVersion(5, 0, 0, 19);
constexpr ui32x VERSION_COLLISION_MODE = NiStream::MakeVersion(10, 0, 1, 6);
constexpr ui32x VERSION_OWN_FLAGS = NiStream::MakeVersion(10, 0, 1, 2);
constexpr ui32x VERSION_WIDE_VOLUME_FLAG = NiStream::MakeVersion(4, 1, 0, 0);
} // namespace

// Only the rigid flag is set, which is the state SetPartialUpdateFlags also gives an object that
// has nothing to update.
NiAVObject::NiAVObject() : m_usFlags(SELECTIVE_RIGID_MASK), m_pkParent(nullptr), m_uiStreamedFlags(0)
{
}

NiAVObject::~NiAVObject()
{
    m_kProperties.RemoveAll();
    // The collision object may outlive us; it must not keep pointing here.
    if (m_spCollisionObject && m_spCollisionObject->GetSceneObject() == this)
        m_spCollisionObject->SetSceneObject(nullptr);
    // Let go only after its back pointer has been cleared, since this may be the last reference.
    m_spCollisionObject = nullptr;
}

// ---------------------------------------------------------------------------------------
// Properties and the collision object

void NiAVObject::AttachProperty(NiProperty *_pkProperty)
{
    // A null is ignored, but a second property of the same type is not refused. The newer one
    // stands nearer the head and is the one GetProperty finds.
    if (_pkProperty)
        m_kProperties.AddHead(_pkProperty);
}

void NiAVObject::DetachProperty(NiProperty *_pkProperty)
{
    // Looks for the pointer itself, not for an equal property; if it is not in the list nothing
    // happens.
    NiTListIterator kPos = m_kProperties.FindPos(_pkProperty);
    if (kPos)
        m_kProperties.RemovePos(kPos);
}

NiPropertyPtr NiAVObject::RemoveProperty(i32x _iType)
{
    for (NiTListIterator kPos = m_kProperties.GetHeadPos(); kPos; kPos = m_kProperties.GetNextPos(kPos))
    {
        // The smart pointer is taken before the list gives up its entry, or the property could be
        // deleted before it is returned.
        NiPropertyPtr spProperty = m_kProperties.Get(kPos);
        if (spProperty && spProperty->Type() == _iType)
        {
            m_kProperties.RemovePos(kPos);
            return spProperty;
        }
    }
    return nullptr;
}

// Returns the first match from the head without adding a reference, or null when the type is
// absent. Empty entries are passed over.
NiProperty *NiAVObject::GetProperty(i32x _iType) const
{
    for (NiTListIterator kPos = m_kProperties.GetHeadPos(); kPos; kPos = m_kProperties.GetNextPos(kPos))
    {
        NiProperty *pkProperty = m_kProperties.Get(kPos);
        if (pkProperty && pkProperty->Type() == _iType)
            return pkProperty;
    }
    return nullptr;
}

bool NiAVObject::HasPropertyControllers() const
{
    for (NiTListIterator kPos = m_kProperties.GetHeadPos(); kPos; kPos = m_kProperties.GetNextPos(kPos))
    {
        NiProperty *pkProperty = m_kProperties.Get(kPos);
        if (pkProperty && pkProperty->GetControllerHead())
            return true;
    }
    return false;
}

// Looks only at the object's own controllers; those of its properties are covered by
// HasPropertyControllers.
bool NiAVObject::HasTransformController() const
{
    for (NiTimeController *pk = m_spControllers; pk; pk = pk->GetNext())
    {
        if (pk->AffectsTransform())
            return true;
    }
    return false;
}

void NiAVObject::SetCollisionObject(NiCollisionObject *_pkObject)
{
    if (m_spCollisionObject == _pkObject)
        return;
    // Keeps the old object alive until its back pointer has been looked at and cleared below.
    NiCollisionObjectPtr spOld = m_spCollisionObject;
    m_spCollisionObject = _pkObject;
    // The old one no longer belongs to us and could outlive us.
    if (spOld && spOld->GetSceneObject() == this)
        spOld->SetSceneObject(nullptr);
    // The member is already set at this point, so a call back into SetCollisionObject with the
    // same object would return at once.
    if (_pkObject && _pkObject->GetSceneObject() != this)
        _pkObject->SetSceneObject(this);
}

NiCollisionObject *NiAVObject::GetCollisionObject() const
{
    return m_spCollisionObject;
}

// The parent is a plain pointer that holds no reference. A former parent has to give the object up
// first, so that it does not stay in two child lists; entering it in the new parent's list is left
// to the caller.
void NiAVObject::SetParentNode(NiNode *_pkParent)
{
    if (m_pkParent)
    {
        NiNode *pkOld = m_pkParent;
        // The caller holds the object, so the reference the old parent gives back may go.
        NiAVObjectPtr spSelf = pkOld->DetachChild(this);
    }
    m_pkParent = _pkParent;
}

// ---------------------------------------------------------------------------------------
// Update passes

void NiAVObject::RunOwnControllers(f32x _fTime, bool _bProperties)
{
    // Property controllers run before those of the object. The flagged pass uses the switch to
    // leave them out.
    if (_bProperties)
    {
        for (NiTListIterator kPos = m_kProperties.GetHeadPos(); kPos; kPos = m_kProperties.GetNextPos(kPos))
        {
            NiProperty *pkProperty = m_kProperties.Get(kPos);
            if (pkProperty && pkProperty->GetControllerHead())
                pkProperty->Update(_fTime);
        }
    }
    for (NiTimeController *pk = m_spControllers; pk; pk = pk->GetNext())
        pk->Update(_fTime);
}

void NiAVObject::RunControllers(f32x _fTime)
{
    RunOwnControllers(_fTime, true);
}

void NiAVObject::RecomputeNodeBound()
{
}

void NiAVObject::ApplyTransform(const NiMatrix3 &, const NiPoint3 &, bool)
{
}

// Compares this object alone, with regard to case. An unnamed object is not found, not even by a
// null name.
NiAVObject *NiAVObject::FindByName(const char *_pcName)
{
    if (_pcName && m_pcName && std::strcmp(_pcName, m_pcName) == 0)
        return this;
    return nullptr;
}

// Sets the flags that PropagateDownFlagged follows. _bTransforms says that something above moves.
// Both references are pure results: whether the object needs updates at all, and whether it is
// free of transform controllers. With one controller that does not affect the transform, under a
// still parent, selective is true and transforms false.
void NiAVObject::SetPartialUpdateFlags(bool &_rbSelective, bool _bTransforms, bool &_rbRigid)
{
    bool bTransformController = HasTransformController();
    _rbRigid = !bTransformController;
    // A moving parent changes the world transform even if the object itself has no controller.
    bool bTransforms = _bTransforms || bTransformController;
    bool bPropertyControllers = HasPropertyControllers();
    // Nothing can change here, so the flags from an earlier call are cleared and the object is
    // reported as not selective.
    if (!bTransforms && !m_spControllers && !bPropertyControllers)
    {
        SetSelectiveUpdate(false);
        SetSelectiveUpdateTransforms(false);
        SetSelectiveUpdatePropertyControllers(false);
        SetSelectiveUpdateRigid(true);
        _rbSelective = false;
        return;
    }
    _rbSelective = true;
    SetSelectiveUpdate(true);
    SetSelectiveUpdateTransforms(bTransforms);
    SetSelectiveUpdatePropertyControllers(bPropertyControllers);
    SetSelectiveUpdateRigid(true);
}

void NiAVObject::PropagateDown(f32x _fTime, bool _bUpdateControllers)
{
    // Controllers may change the local transform, so they run before the world transform is
    // computed from it.
    if (_bUpdateControllers)
        RunOwnControllers(_fTime, true);
    ComputeWorldTransform();
    ComputeWorldBound();
}

void NiAVObject::PropagateDownFlagged(f32x _fTime)
{
    // The object's own controllers run in any case; only those of the properties depend on their
    // flag.
    RunOwnControllers(_fTime, GetSelectiveUpdatePropertyControllers());
    // With the flag off, world transform, collision data and bound keep their values from the last
    // full pass.
    if (GetSelectiveUpdateTransforms())
    {
        ComputeWorldTransform();
        ComputeWorldBound();
    }
}

void NiAVObject::PropagateDownRigid(f32x _fTime)
{
    // The qualified name calls the version of this class even if a derived class overrides it.
    NiAVObject::PropagateDownFlagged(_fTime);
}

void NiAVObject::PropagateProperties(NiPropertyState *)
{
}

void NiAVObject::PropagateEffects(NiDynamicEffectState *)
{
}

void NiAVObject::ComputeWorldFromParent()
{
    // The parent's world transform is taken as it stands, so updates must run from the top down.
    // Without a parent, local and world are the same.
    if (m_pkParent)
        m_kWorld = m_pkParent->GetWorldTransform() * m_kLocal;
    else
        m_kWorld = m_kLocal;
}

void NiAVObject::ComputeWorldTransform()
{
    ComputeWorldFromParent();
    // Comes after m_kWorld is written, so that the collision object sees the new transform and not
    // that of the previous pass.
    if (m_spCollisionObject)
        m_spCollisionObject->UpdateWorldData();
}

// No bound is worked out at this level; m_kWorldBound, which Cull tests, keeps its value.
void NiAVObject::ComputeWorldBound()
{
}

void NiAVObject::AddToVisibleSet(NiCamera *)
{
}

void NiAVObject::ReleaseRendererData(NiRenderer *_pkRenderer)
{
    if (!_pkRenderer)
        return;
    // Only the material nearest the head is purged, as GetProperty returns one match. The cast
    // relies on Type() naming the class correctly.
    if (NiMaterialProperty *pkMaterial = static_cast<NiMaterialProperty *>(GetProperty(NiProperty::MATERIAL)))
        _pkRenderer->PurgeMaterial(pkMaterial);
}

void NiAVObject::Update(f32x _fTime, bool _bUpdateControllers)
{
    PropagateDown(_fTime, _bUpdateControllers);
    // Only now are the object's own transform and bound final, so the parent may draw on them.
    if (m_pkParent)
        m_pkParent->PropagateUp();
}

void NiAVObject::UpdateFlaggedOnly(f32x _fTime)
{
    // The flags are taken as they are and not worked out again, so a controller added since
    // SetPartialUpdateFlags may be missed in part.
    PropagateDownFlagged(_fTime);
    if (m_pkParent)
        m_pkParent->PropagateUp();
}

namespace
{
// The ancestors from the root down to the given node.
ui32x fn_uiCollectChain(NiNode *_pkParent, NiTArray<NiNode *> &_rkChain)
{
    // The given node lands at index 0 and the root at the end, so callers walk the array backwards
    // to start at the root.
    for (NiNode *pk = _pkParent; pk; pk = pk->GetParent())
        _rkChain.Add(pk);
    return _rkChain.GetSize();
}
} // namespace

void NiAVObject::RefreshProperties()
{
    // Starts from an empty state and rebuilds what the ancestors contribute. With parent P and
    // root R the chain is P, R, and the countdown applies R first and P after it, so the nearer
    // node has the last word.
    NiPropertyStatePtr spState = new NiPropertyState;
    NiTArray<NiNode *> kChain(0, 8);
    // The new state belongs to this walk alone, so every ancestor may change it in place.
    for (ui32x ui = fn_uiCollectChain(m_pkParent, kChain); ui > 0; ui--)
        spState = kChain.GetAt(ui - 1)->ApplyOwnProperties(spState, false);
    PropagateProperties(spState);
}

void NiAVObject::RefreshEffects()
{
    // Starts as null and is replaced by what each ancestor returns, so an object without a parent
    // passes null on.
    NiDynamicEffectStatePtr spState;
    NiTArray<NiNode *> kChain(0, 8);
    for (ui32x ui = fn_uiCollectChain(m_pkParent, kChain); ui > 0; ui--)
        spState = kChain.GetAt(ui - 1)->ApplyOwnEffects(spState);
    PropagateEffects(spState);
}

void NiAVObject::Cull(NiCamera *_pkCuller)
{
    if (GetAppCulled() || !_pkCuller)
        return;
    // The mask names the planes still to be tested. Zero means the object lies wholly inside all
    // of them, as found further up, so it is added without a test.
    ui32x uiSaved = _pkCuller->GetActivePlaneMask();
    if (uiSaved == 0)
    {
        AddToVisibleSet(_pkCuller);
        return;
    }
    ui32x uiMask = uiSaved;
    const NiPoint3 &rkCenter = m_kWorldBound.GetCenter();
    f32x fRadius = m_kWorldBound.GetRadius();
    for (ui32x ui = 0; ui < NiCamera::MAX_PLANES; ui++)
    {
        ui32x uiBit = 1u << ui;
        if (!(uiMask & uiBit))
            continue;
        f32x fDistance = _pkCuller->GetWorldPlane(ui).Distance(rkCenter);
        // Wholly outside one plane is enough to drop the object. With radius 2 that is a distance
        // of -2 or less. The camera's mask has not been touched yet, so nothing needs restoring.
        if (fDistance <= -fRadius)
            return;
        // Wholly inside this plane, so nothing within the bound has to be tested against it again:
        // mask 0x3 becomes 0x2 once plane 0 is passed. In between, the bit stays set.
        if (fDistance >= fRadius)
            uiMask &= ~uiBit;
    }
    _pkCuller->SetActivePlaneMask(uiMask);
    AddToVisibleSet(_pkCuller);
    // The narrowed mask holds only for what is below this object; its siblings must start from the
    // mask it was given.
    _pkCuller->SetActivePlaneMask(uiSaved);
}

// Turns every kind of flagged work on and rigid off, for this object and everything below it, so
// that nothing is left out when no finer flags are known.
void NiAVObject::SetOldSelectiveUpdateFlags()
{
    SetSelectiveUpdate(true);
    SetSelectiveUpdateTransforms(true);
    SetSelectiveUpdatePropertyControllers(true);
    SetSelectiveUpdateRigid(false);
    if (NiNode *pkNode = NiDynamicCast<NiNode>(this))
    {
        for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
        {
            // Slots of a node can be empty.
            if (NiAVObject *pkChild = pkNode->GetAt(ui))
                pkChild->SetOldSelectiveUpdateFlags();
        }
    }
}

// ---------------------------------------------------------------------------------------
// Streaming

void NiAVObject::LoadBinary(NiStream &_rkStream)
{
    NiObjectNET::LoadBinary(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    ui16x usFlags = 0;
    _rkStream.ReadUInt16(usFlags);
    ui32x uiFull = usFlags;
    // The three steps each open a gap for bits added later and build on one another, so their
    // order matters. Here bits 3 and up move up by one: 0x0F becomes 0x17.
    if (uiVersion < VERSION_FLAG_BIT3)
        uiFull = (uiFull & 0x7u) | ((uiFull & ~0x7u) << 1);
    // Bits 4 to 6 are new and are set, and the old bits from 4 on move up to 8: 0x17 becomes
    // 0x177.
    if (uiVersion < VERSION_FLAG_SELECTIVE)
        uiFull = (uiFull & 0xFu) | 0x70u | ((uiFull >> 4) << 8);
    // Bit 8 is new and stays clear, with the bits above it moved up: 0x177 becomes 0x277.
    if (uiVersion < VERSION_FLAG_BIT8)
        uiFull = (uiFull & 0xFFu) | ((uiFull >> 8) << 9);
    // The widened word can need more than 16 bits, so it is kept whole apart from m_usFlags.
    m_uiStreamedFlags = uiFull;
    m_usStreamedRawFlags = usFlags;
    // Older files keep just the low six bits of the widened word, so 0x277 gives 0x37; newer ones
    // use the stored word as it is.
    m_usFlags = uiVersion < VERSION_OWN_FLAGS ? ui16x(uiFull & 0x3Fu) : usFlags;

    NiReadPoint3(_rkStream, m_kLocal.m_Translate);
    NiReadMatrix3(_rkStream, m_kLocal.m_Rotate);
    _rkStream.ReadFloat(m_kLocal.m_fScale);

    if (uiVersion >= VERSION_COLLISION_LINK)
    {
        // The ids are only collected here. LinkObject has to fetch them in this order, properties
        // first and then the collision object.
        _rkStream.ReadMultipleLinkIDs();
        _rkStream.ReadLinkID();
        return;
    }

    // Old files keep the propagation mode in bits 1-3 of the flags.
    ui32x uiOldMode = (m_usFlags >> 1) & 0x7u;
    // Closes the gap left by the mode: bit 0 stays and bits 4 and up move down to 1. For 0x37 the
    // mode is 3 and the flags become 7.
    m_usFlags = ui16x((m_usFlags & 1u) | ((m_usFlags >> 4) << 1));
    NiPoint3 kVelocity;
    // Has to be read even if it is not used, since the link ids and the volume flag follow it in
    // the stream.
    NiReadPoint3(_rkStream, kVelocity);
    _rkStream.ReadMultipleLinkIDs();
    bool bHasVolume;
    if (uiVersion < VERSION_WIDE_VOLUME_FLAG)
    {
        ui32x uiFlag = 0;
        _rkStream.ReadUInt32(uiFlag);
        bHasVolume = uiFlag != 0;
    }
    else
    {
        ui8x ucFlag = 0;
        _rkStream.ReadUInt8(ucFlag);
        bHasVolume = ucFlag != 0;
    }
    // After a failed read the values above mean nothing, so no collision object is made from them.
    if (_rkStream.HasFailed())
        return;
    // No volume, no velocity and mode 2 together need no collision object, so none is made.
    if (!bHasVolume && kVelocity == NiPoint3::ZERO && uiOldMode == 2)
        return;
    // Made by class name, which keeps this file free of that class; it works only if a create
    // function is registered under the name.
    NiObject *pkCreated = NiStream::CreateByClassName("NiCollisionData");
    NiCollisionObject *pkCollision = NiDynamicCast<NiCollisionObject>(pkCreated);
    if (!pkCollision)
    {
        // Held once so that an object of another class is released.
        NiObjectPtr spDiscard = pkCreated;
        _rkStream.SetMissingCreateFunction("NiCollisionData");
        return;
    }
    SetCollisionObject(pkCollision);
    // Continues at the current stream position, so nothing may be read between the volume flag and
    // this call.
    pkCollision->LoadOldFormat(this, uiOldMode, bHasVolume, _rkStream);
    if (uiVersion < VERSION_COLLISION_MODE)
        pkCollision->ConvertForVersion(uiVersion, 0);
}

void NiAVObject::LinkObject(NiStream &_rkStream)
{
    NiObjectNET::LinkObject(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    ui32x uiCount = _rkStream.GetNumberOfLinkIDs();
    for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
    {
        // Each call uses up one id even if the object is missing or of another class, so the ids
        // after it stay in step.
        NiProperty *pkProperty = _rkStream.GetObjectFromLinkIDAs<NiProperty>();
        if (!pkProperty)
            continue;
        // Later files store the list from the tail: A, B, C is written as C, B, A, and adding each
        // at the head gives A, B, C again.
        if (uiVersion > VERSION_PROPERTY_HEAD)
            m_kProperties.AddHead(pkProperty);
        else
            m_kProperties.AddTail(pkProperty);
    }
    if (uiVersion >= VERSION_COLLISION_LINK && !_rkStream.HasFailed())
    {
        // The collision id follows those of the properties, so it can be fetched only after the
        // loop has used them all.
        NiCollisionObject *pkCollision = _rkStream.GetObjectFromLinkIDAs<NiCollisionObject>();
        if (pkCollision)
        {
            SetCollisionObject(pkCollision);
            if (uiVersion < VERSION_COLLISION_MODE)
                pkCollision->ConvertForVersion(uiVersion, 0);
        }
    }
}

bool NiAVObject::RegisterStreamables(NiStream &_rkStream)
{
    // When the base class says no, the properties and the collision object are not visited either.
    if (!NiObjectNET::RegisterStreamables(_rkStream))
        return false;
    for (NiTListIterator kPos = m_kProperties.GetHeadPos(); kPos; kPos = m_kProperties.GetNextPos(kPos))
    {
        if (NiProperty *pkProperty = m_kProperties.Get(kPos))
            pkProperty->RegisterStreamables(_rkStream);
    }
    if (m_spCollisionObject)
        m_spCollisionObject->RegisterStreamables(_rkStream);
    return true;
}

void NiAVObject::SaveBinary(NiStream &_rkStream)
{
    NiObjectNET::SaveBinary(_rkStream);
    // The newest layout is written, with no trace of the old flag forms; LoadBinary reads it
    // through its short path.
    _rkStream.WriteUInt16(m_usFlags);
    NiWritePoint3(_rkStream, m_kLocal.m_Translate);
    NiWriteMatrix3(_rkStream, m_kLocal.m_Rotate);
    _rkStream.WriteFloat(m_kLocal.m_fScale);
    // The count has to match the ids that follow, so empty entries are counted and saved as well.
    _rkStream.WriteUInt32(m_kProperties.GetSize());
    // Tail to head: a loader that adds each at the head rebuilds the same order.
    for (NiTListIterator kPos = m_kProperties.GetTailPos(); kPos; kPos = m_kProperties.GetPrevPos(kPos))
        _rkStream.SaveLinkID(m_kProperties.Get(kPos));
    // Written even when null, because the loader expects one id here in any case.
    _rkStream.SaveLinkID(m_spCollisionObject);
}

// ---------------------------------------------------------------------------------------
// Cloning, equality, viewer strings

void NiAVObject::CopyMembers(NiAVObject *_pkClone, NiCloningProcess &_rkCloning)
{
    NiObjectNET::CopyMembers(_pkClone, _rkCloning);
    _pkClone->m_usFlags = m_usFlags;
    // The world transform and the parent are not copied here, so the clone needs an update once it
    // has its place.
    _pkClone->m_kLocal = m_kLocal;
    for (NiTListIterator kPos = m_kProperties.GetHeadPos(); kPos; kPos = m_kProperties.GetNextPos(kPos))
    {
        NiProperty *pkProperty = m_kProperties.Get(kPos);
        if (!pkProperty)
            continue;
        NiObject *pkClone = nullptr;
        // A property shared by several objects is cloned once; the others find that clone here and
        // go on sharing it.
        if (!_rkCloning.GetClone(pkProperty, pkClone))
            pkClone = pkProperty->CreateClone(_rkCloning);
        // Adding at the tail while walking from the head keeps the order, less the empty entries.
        _pkClone->m_kProperties.AddTail(static_cast<NiProperty *>(pkClone));
    }
    if (m_spCollisionObject)
    {
        NiObject *pkClone = m_spCollisionObject->CreateClone(_rkCloning);
        // Goes through the setter so that the cloned collision object points back at the clone and
        // not at the original.
        _pkClone->SetCollisionObject(static_cast<NiCollisionObject *>(pkClone));
    }
}

void NiAVObject::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiObjectNET::ProcessClone(_rkCloning);
    for (NiTListIterator kPos = m_kProperties.GetHeadPos(); kPos; kPos = m_kProperties.GetNextPos(kPos))
    {
        NiProperty *pkProperty = m_kProperties.Get(kPos);
        // Shared properties are reached from several objects, and the check keeps each from being
        // processed twice.
        if (pkProperty && !_rkCloning.IsProcessed(pkProperty))
            pkProperty->ProcessClone(_rkCloning);
    }
    if (m_spCollisionObject)
        m_spCollisionObject->ProcessClone(_rkCloning);
}

bool NiAVObject::IsEqual(NiObject *_pkObject)
{
    if (!NiObjectNET::IsEqual(_pkObject))
        return false;
    // The cast relies on the base class having turned away null and objects of another class.
    NiAVObject *pkOther = static_cast<NiAVObject *>(_pkObject);
    // Of the flags only the culled one counts; the selective flags, the world transform and the
    // bound come from updates and are left out.
    if (GetAppCulled() != pkOther->GetAppCulled() || m_kLocal != pkOther->m_kLocal)
        return false;
    if (m_kProperties.GetSize() != pkOther->m_kProperties.GetSize())
        return false;
    NiTListIterator kMine = m_kProperties.GetHeadPos();
    NiTListIterator kTheirs = pkOther->m_kProperties.GetHeadPos();
    // Entries are compared in pairs, so the order matters: the same two different properties in
    // reverse order make the objects unequal.
    for (; kMine && kTheirs; kMine = m_kProperties.GetNextPos(kMine), kTheirs = pkOther->m_kProperties.GetNextPos(kTheirs))
    {
        NiProperty *pkMine = m_kProperties.Get(kMine);
        NiProperty *pkTheirs = pkOther->m_kProperties.Get(kTheirs);
        // The same pointer, or null on both sides, counts as equal without a closer look.
        if (pkMine != pkTheirs && (!pkMine || !pkMine->IsEqual(pkTheirs)))
            return false;
    }
    // Turns each pointer into a yes or no, so this is true when only one of the two has a
    // collision object.
    if (!m_spCollisionObject != !pkOther->m_spCollisionObject)
        return false;
    return !m_spCollisionObject || m_spCollisionObject->IsEqual(pkOther->m_spCollisionObject);
}

void NiAVObject::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObjectNET::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiAVObject::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_bAppCulled", GetAppCulled()));
    _pkStrings->Add(m_kLocal.m_Translate.GetViewerString("m_localTranslate"));
    _pkStrings->Add(m_kLocal.m_Rotate.GetViewerString("m_localRotate"));
    _pkStrings->Add(NiGetViewerString("m_fLocalScale", m_kLocal.m_fScale));
    _pkStrings->Add(m_kWorld.m_Translate.GetViewerString("m_worldTranslate"));
    _pkStrings->Add(m_kWorld.m_Rotate.GetViewerString("m_worldRotate"));
    _pkStrings->Add(NiGetViewerString("m_worldScale", m_kWorld.m_fScale));
    _pkStrings->Add(m_kWorldBound.GetViewerString("m_kWorldBound"));
    _pkStrings->Add(NiGetViewerString("SelUpdate", GetSelectiveUpdate()));
    _pkStrings->Add(NiGetViewerString("SelUpdateTransforms", GetSelectiveUpdateTransforms()));
    _pkStrings->Add(NiGetViewerString("SelUpdateRigid", GetSelectiveUpdateRigid()));
    _pkStrings->Add(NiGetViewerString("SelUpdatePropControllers", GetSelectiveUpdatePropertyControllers()));
    for (NiTListIterator kPos = m_kProperties.GetHeadPos(); kPos; kPos = m_kProperties.GetNextPos(kPos))
    {
        // Properties appear by class name and address only, in list order; their own values are
        // not listed.
        NiProperty *pkProperty = m_kProperties.Get(kPos);
        if (pkProperty)
            _pkStrings->Add(NiGetViewerString(pkProperty->GetClassName(), static_cast<const void *>(pkProperty)));
    }
    _pkStrings->Add(NiGetViewerString("m_spCollisionObject", static_cast<const void *>(m_spCollisionObject.GetRaw())));
}
