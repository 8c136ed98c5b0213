// Nodes: the child array and the effect list, the downward, selective, rigid and upward
// passes, the property and effect states handed down, culling, streaming and cloning; the
// billboard node's turning towards the camera.
#include "engine/main/NiNode.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiStream.h"
#include <cmath>
#include <cstdio>

// Makes up the inner nodes of the scene graph and passes work down and up the tree. A node holds
// its children by smart pointer and each child points back, and effects likewise record the nodes
// they act on, so both ends of a link have to change together. The downward passes run
// controllers, compute the world transform, recurse and settle the bounding sphere; the upward
// pass merges the spheres again and goes on to the parent. Loading first reads link IDs and
// connects objects later. A billboard turns when it is culled, then sends its children through
// another downward pass.
NiImplementRTTI(NiNode, NiAVObject);
NiImplementRTTI(NiBillboardNode, NiNode);

namespace
{
constexpr ui32x VERSION_EFFECT_HEAD = NiStream::MakeVersion(4, 1, 0, 7);
constexpr ui32x VERSION_OWN_BILLBOARD_FLAGS = NiStream::MakeVersion(10, 0, 1, 2);
constexpr ui32x VERSION_BILLBOARD_BIT13 = NiStream::MakeVersion(4, 2, 0, 3);
} // namespace

NiNode::NiNode(ui32x _uiInitialChildren) : m_kChildren(_uiInitialChildren, 1)
{
}

// Effects and children are unhooked before the lists go, since those that live on through other
// references would otherwise keep pointing to a destroyed node.
NiNode::~NiNode()
{
    ClearEffects();
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (NiAVObject *pkChild = m_kChildren.GetAt(ui))
            pkChild->ClearParent();
    }
    m_kChildren.RemoveAll();
}

// ---------------------------------------------------------------------------------------
// Children

bool NiNode::IsSelfOrAncestor(const NiAVObject *_pkObject) const
{
    // The walk starts at the node itself, so a node counts as its own ancestor here; LinkObject
    // uses this to refuse cycles.
    for (const NiAVObject *pk = this; pk; pk = pk->GetParent())
    {
        if (pk == _pkObject)
            return true;
    }
    return false;
}

// Room exists when the array can grow, when its size is below its capacity, or, for a first-empty
// request only, when a null slot lies inside it. A full fixed array with a hole thus needs
// _bFirstEmpty set.
bool NiNode::CanStoreChild(bool _bFirstEmpty) const
{
    if (m_kChildren.GetGrowBy() || m_kChildren.GetSize() < m_kChildren.GetCapacity())
        return true;
    for (ui32x ui = 0; _bFirstEmpty && ui < m_kChildren.GetSize(); ui++)
    {
        if (!m_kChildren.GetAt(ui))
            return true;
    }
    return false;
}

void NiNode::AttachChild(NiAVObject *_pkChild, bool _bFirstEmpty)
{
    // A child the array cannot hold keeps its old parent rather than point to this one.
    if (!_pkChild || !CanStoreChild(_bFirstEmpty))
        return;
    // The old parent may hold the only reference.
    NiAVObjectPtr spChild = _pkChild;
    // The parent changes before the child is stored: leaving the old parent, which may be this
    // same node, then happens while the new slot is still unfilled.
    _pkChild->SetParentNode(this);
    if (_bFirstEmpty)
        m_kChildren.AddFirstEmpty(_pkChild);
    else
        m_kChildren.Add(_pkChild);
}

NiAVObjectPtr NiNode::DetachChild(NiAVObject *_pkChild)
{
    // Empty slots hold null, so a null argument would match one of them and be dereferenced below.
    if (!_pkChild)
        return nullptr;
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (m_kChildren.GetAt(ui) == _pkChild)
        {
            // The parent link is cut while the slot still holds its reference; the returned smart
            // pointer then keeps the child alive for the caller.
            _pkChild->ClearParent();
            return m_kChildren.RemoveAt(ui);
        }
    }
    return nullptr;
}

NiAVObjectPtr NiNode::RemoveChildAt(ui32x _uiIndex)
{
    if (_uiIndex >= m_kChildren.GetSize())
        return nullptr;
    NiAVObjectPtr spChild = m_kChildren.RemoveAt(_uiIndex);
    if (spChild)
        spChild->ClearParent();
    return spChild;
}

NiAVObjectPtr NiNode::SetAt(ui32x _uiIndex, NiAVObject *_pkChild)
{
    // A fixed array refuses an index beyond its capacity. The null returned is the same as for a
    // slot that was empty, so it does not tell the caller whether the child was stored.
    if (_uiIndex >= m_kChildren.GetCapacity() && !m_kChildren.GetGrowBy())
        return nullptr;
    NiAVObjectPtr spChild = _pkChild;
    if (_uiIndex < m_kChildren.GetSize())
    {
        NiAVObjectPtr spOld = m_kChildren.GetAt(_uiIndex);
        if (spOld == _pkChild)
            return spOld;
        if (spOld)
        {
            // The slot is emptied before the old child loses its parent; spOld holds the reference
            // until it is returned.
            m_kChildren.SetAt(_uiIndex, nullptr);
            spOld->ClearParent();
        }
        if (_pkChild)
            _pkChild->SetParentNode(this);
        // Leaving the old parent may have shrunk this array when the child was our own last one.
        if (_uiIndex >= m_kChildren.GetCapacity())
            m_kChildren.SetSize(_uiIndex + m_kChildren.GetGrowBy());
        m_kChildren.SetAt(_uiIndex, _pkChild);
        return spOld;
    }
    if (_pkChild)
        _pkChild->SetParentNode(this);
    if (_uiIndex >= m_kChildren.GetCapacity())
        m_kChildren.SetSize(_uiIndex + (m_kChildren.GetGrowBy() ? m_kChildren.GetGrowBy() : 1));
    m_kChildren.SetAt(_uiIndex, _pkChild);
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Effects

void NiNode::AddEffectEntry(NiDynamicEffect *_pkEffect)
{
    // Changes this node's list alone, without telling the effect; AttachEffect is the form that
    // updates both sides.
    if (_pkEffect && !m_kEffects.FindPos(_pkEffect))
        m_kEffects.AddHead(_pkEffect);
}

void NiNode::RemoveEffectEntry(NiDynamicEffect *_pkEffect)
{
    NiTListIterator kPos = m_kEffects.FindPos(_pkEffect);
    if (kPos)
        m_kEffects.RemovePos(kPos);
}

void NiNode::AttachEffect(NiDynamicEffect *_pkEffect)
{
    if (!_pkEffect || m_kEffects.FindPos(_pkEffect))
        return;
    m_kEffects.AddHead(_pkEffect);
    _pkEffect->AddAffectedNodeEntry(this);
}

void NiNode::DetachEffect(NiDynamicEffect *_pkEffect)
{
    NiTListIterator kPos = m_kEffects.FindPos(_pkEffect);
    if (!kPos)
        return;
    m_kEffects.RemovePos(kPos);
    _pkEffect->RemoveAffectedNodeEntry(this);
}

void NiNode::ClearEffects()
{
    while (!m_kEffects.IsEmpty())
    {
        // Taken off the list before the effect is told, so the list shrinks on each turn and the
        // loop ends.
        NiDynamicEffect *pkEffect = m_kEffects.RemoveHead();
        if (pkEffect)
            pkEffect->RemoveAffectedNodeEntry(this);
    }
}

// ---------------------------------------------------------------------------------------
// Update passes

void NiNode::RunControllers(f32x _fTime)
{
    RunOwnControllers(_fTime, true);
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (NiAVObject *pkChild = m_kChildren.GetAt(ui))
            pkChild->RunControllers(_fTime);
    }
}

void NiNode::RecomputeNodeBound()
{
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (NiAVObject *pkChild = m_kChildren.GetAt(ui))
            pkChild->RecomputeNodeBound();
    }
    // The world sphere is carried back through the inverse world transform. PropagateDownRigid
    // later moves this stored sphere forward instead of merging children, so world sphere and
    // transform must be current when this runs.
    m_kModelBound.Update(m_kWorldBound, m_kWorld.Invert());
}

// The node's own local transform stays as it is; the change is handed on to the children instead.
void NiNode::ApplyTransform(const NiMatrix3 &_rkRotate, const NiPoint3 &_rkTranslate, bool _bOnRight)
{
    NiMatrix3 kRotate = _rkRotate;
    NiPoint3 kTranslate = _rkTranslate;
    if (_bOnRight)
    {
        // Rewrites the change A as L^-1 A L, with L the local transform, so that applying it below
        // L has the effect of A above it. With no rotation, scale 2 and a shift of (4, 0, 0), the
        // children shift by (2, 0, 0). The scale must not be 0.
        const NiMatrix3 &rkR = m_kLocal.m_Rotate;
        const NiPoint3 &rkT = m_kLocal.m_Translate;
        kRotate = rkR.TransposeMultiply(_rkRotate * rkR);
        kTranslate = rkR.Transpose() * (_rkRotate * rkT + _rkTranslate - rkT) / m_kLocal.m_fScale;
    }
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (NiAVObject *pkChild = m_kChildren.GetAt(ui))
            pkChild->ApplyTransform(kRotate, kTranslate, true);
    }
}

NiAVObject *NiNode::FindByName(const char *_pcName)
{
    if (NiAVObject *pkFound = NiAVObject::FindByName(_pcName))
        return pkFound;
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        NiAVObject *pkChild = m_kChildren.GetAt(ui);
        if (NiAVObject *pkFound = pkChild ? pkChild->FindByName(_pcName) : nullptr)
            return pkFound;
    }
    return nullptr;
}

// The transform flag flows down: a transform controller here or above makes the whole subtree
// recompute. The selective and rigid answers flow up from the children. The stored flags steer
// PropagateDownFlagged and PropagateDownRigid, so this has to run before them, and the flags go
// stale when controllers change.
void NiNode::SetPartialUpdateFlags(bool &_rbSelective, bool _bTransforms, bool &_rbRigid)
{
    bool bTransformController = HasTransformController();
    bool bTransforms = _bTransforms || bTransformController;
    bool bSelective = bTransforms;
    bool bRigid = true;
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        NiAVObject *pkChild = m_kChildren.GetAt(ui);
        if (!pkChild)
            continue;
        bool bChildSelective = false, bChildRigid = true;
        pkChild->SetPartialUpdateFlags(bChildSelective, bTransforms, bChildRigid);
        if (bChildSelective)
            bSelective = true;
        if (!bChildRigid)
            bRigid = false;
    }
    bool bPropertyControllers = HasPropertyControllers();
    if (bPropertyControllers || m_spControllers)
        bSelective = true;
    SetSelectiveUpdate(bSelective);
    SetSelectiveUpdateTransforms(bTransforms);
    SetSelectiveUpdatePropertyControllers(bPropertyControllers);
    SetSelectiveUpdateRigid(bRigid);
    _rbSelective = bSelective;
    // A transform controller moves this node relative to its parent, so the parent is told it is
    // not rigid. The node's own flag can still be true, because its subtree moves with it as one
    // piece.
    _rbRigid = bTransformController ? false : bRigid;
}

void NiNode::MergeChildBound(const NiAVObject *_pkChild)
{
    const NiBound &rkChild = _pkChild->GetWorldBound();
    // Radius 0 stands for an empty sphere: such a child is skipped, and the first real one
    // replaces the parent's sphere, since merging would drag in a stale centre.
    if (rkChild.GetRadius() == 0.0f)
        return;
    if (m_kWorldBound.GetRadius() == 0.0f)
        m_kWorldBound = rkChild;
    else
        m_kWorldBound.Merge(&rkChild);
}

void NiNode::PropagateDown(f32x _fTime, bool _bUpdateControllers)
{
    // Controllers come first because they may change the local transform from which the world
    // transform is computed; the children in turn need the finished world transform.
    if (_bUpdateControllers)
        RunOwnControllers(_fTime, true);
    ComputeWorldTransform();
    // Clears the sphere so that merging starts afresh rather than growing the one from the last
    // pass.
    m_kWorldBound.SetRadius(0.0f);
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        NiAVObject *pkChild = m_kChildren.GetAt(ui);
        if (!pkChild)
            continue;
        pkChild->PropagateDown(_fTime, _bUpdateControllers);
        MergeChildBound(pkChild);
    }
}

void NiNode::PropagateDownFlagged(f32x _fTime)
{
    RunOwnControllers(_fTime, GetSelectiveUpdatePropertyControllers());
    if (GetSelectiveUpdateTransforms())
        ComputeWorldTransform();
    m_kWorldBound.SetRadius(0.0f);
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        NiAVObject *pkChild = m_kChildren.GetAt(ui);
        if (!pkChild)
            continue;
        if (pkChild->GetSelectiveUpdate())
        {
            if (pkChild->GetSelectiveUpdateRigid())
                pkChild->PropagateDownRigid(_fTime);
            else
                pkChild->PropagateDownFlagged(_fTime);
        }
        // Merged even for a child that was not updated, because the sphere was reset above and
        // must hold all children.
        MergeChildBound(pkChild);
    }
}

void NiNode::PropagateDownRigid(f32x _fTime)
{
    RunOwnControllers(_fTime, GetSelectiveUpdatePropertyControllers());
    if (GetSelectiveUpdateTransforms())
    {
        ComputeWorldTransform();
        // The children keep their places relative to this node, so the stored model sphere is
        // moved instead of merging.
        m_kWorldBound.Update(m_kModelBound, m_kWorld);
    }
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        NiAVObject *pkChild = m_kChildren.GetAt(ui);
        // No rigid test is needed: a node is flagged rigid only when its children all reported
        // rigid, which holds for the whole subtree below.
        if (pkChild && pkChild->GetSelectiveUpdate())
            pkChild->PropagateDownRigid(_fTime);
    }
}

void NiNode::ComputeWorldBound()
{
    m_kWorldBound.SetRadius(0.0f);
    // Read in place: merging changes no child, and a copied smart pointer per child (counted
    // up and down) made this a hot spot when many children update one after another.
    const NiAVObjectPtr *pspChildren = m_kChildren.GetBase();
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (const NiAVObject *pkChild = pspChildren[ui])
            MergeChildBound(pkChild);
    }
}

// Rebuilds the sphere here from the children's present ones, then repeats at the parent up to the
// root; transforms are not touched.
void NiNode::PropagateUp()
{
    ComputeWorldBound();
    if (m_pkParent)
        m_pkParent->PropagateUp();
}

NiPropertyState *NiNode::ApplyOwnProperties(NiPropertyState *_pkState, bool _bCopy)
{
    // With nothing to add, the caller's state is shared instead of copied. A null state still
    // yields a new one.
    if (m_kProperties.IsEmpty() && _pkState)
        return _pkState;
    // _bCopy keeps the incoming state unchanged for its other users, such as this node's siblings;
    // without it the node writes straight into the caller's state.
    NiPropertyState *pkState = !_pkState ? new NiPropertyState : _bCopy ? new NiPropertyState(*_pkState) : _pkState;
    for (NiTListIterator kPos = m_kProperties.GetHeadPos(); kPos; kPos = m_kProperties.GetNextPos(kPos))
        pkState->SetProperty(m_kProperties.Get(kPos));
    return pkState;
}

void NiNode::PropagateProperties(NiPropertyState *_pkState)
{
    NiPropertyStatePtr spState = ApplyOwnProperties(_pkState, true);
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (NiAVObject *pkChild = m_kChildren.GetAt(ui))
            pkChild->PropagateProperties(spState);
    }
}

namespace
{
bool fn_bListExcludes(const NiTPointerList<NiDynamicEffect *> &_rkList, const NiNode *_pkNode)
{
    for (NiTListIterator kPos = _rkList.GetHeadPos(); kPos; kPos = _rkList.GetNextPos(kPos))
    {
        if (_rkList.Get(kPos)->ExcludesNode(_pkNode))
            return true;
    }
    return false;
}

// Walks the list of the incoming state but removes from the copy, so the iterator is not disturbed
// by the removal.
void fn_vRemoveExcluded(const NiTPointerList<NiDynamicEffect *> &_rkList, const NiNode *_pkNode, NiDynamicEffectState *_pkState)
{
    for (NiTListIterator kPos = _rkList.GetHeadPos(); kPos; kPos = _rkList.GetNextPos(kPos))
    {
        if (_rkList.Get(kPos)->ExcludesNode(_pkNode))
            _pkState->RemoveEffect(_rkList.Get(kPos));
    }
}
} // namespace

NiDynamicEffectState *NiNode::ApplyOwnEffects(NiDynamicEffectState *_pkState)
{
    // A first look decides whether anything differs here: own effects, or an inherited one that
    // excludes this node. If not, the incoming state is handed on uncopied, null included.
    bool bChange = !m_kEffects.IsEmpty();
    if (!bChange && _pkState)
    {
        bChange = fn_bListExcludes(_pkState->GetLightList(), this) || fn_bListExcludes(_pkState->GetProjLightList(), this) ||
                  fn_bListExcludes(_pkState->GetProjShadowList(), this) ||
                  (_pkState->GetEnvironmentMap() && _pkState->GetEnvironmentMap()->ExcludesNode(this)) ||
                  (_pkState->GetFogMap() && _pkState->GetFogMap()->ExcludesNode(this));
    }
    if (!bChange)
        return _pkState;
    NiDynamicEffectState *pkState = _pkState ? _pkState->Copy() : new NiDynamicEffectState;
    if (_pkState)
    {
        fn_vRemoveExcluded(_pkState->GetLightList(), this, pkState);
        fn_vRemoveExcluded(_pkState->GetProjLightList(), this, pkState);
        fn_vRemoveExcluded(_pkState->GetProjShadowList(), this, pkState);
        if (_pkState->GetEnvironmentMap() && _pkState->GetEnvironmentMap()->ExcludesNode(this))
            pkState->RemoveEffect(_pkState->GetEnvironmentMap());
        if (_pkState->GetFogMap() && _pkState->GetFogMap()->ExcludesNode(this))
            pkState->RemoveEffect(_pkState->GetFogMap());
    }
    for (NiTListIterator kPos = m_kEffects.GetHeadPos(); kPos; kPos = m_kEffects.GetNextPos(kPos))
        pkState->AddEffect(m_kEffects.Get(kPos));
    return pkState;
}

void NiNode::PropagateEffects(NiDynamicEffectState *_pkState)
{
    NiDynamicEffectStatePtr spState = ApplyOwnEffects(_pkState);
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (NiAVObject *pkChild = m_kChildren.GetAt(ui))
            pkChild->PropagateEffects(spState);
    }
}

void NiNode::AddToVisibleSet(NiCamera *_pkCuller)
{
    // Radius 0 means that no child contributed a sphere, so the whole subtree is skipped.
    if (m_kWorldBound.GetRadius() == 0.0f)
        return;
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (NiAVObject *pkChild = m_kChildren.GetAt(ui))
            pkChild->Cull(_pkCuller);
    }
}

void NiNode::ReleaseRendererData(NiRenderer *_pkRenderer)
{
    NiAVObject::ReleaseRendererData(_pkRenderer);
    if (!_pkRenderer)
        return;
    for (NiTListIterator kPos = m_kEffects.GetHeadPos(); kPos; kPos = m_kEffects.GetNextPos(kPos))
        _pkRenderer->PurgeEffect(m_kEffects.Get(kPos));
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (NiAVObject *pkChild = m_kChildren.GetAt(ui))
            pkChild->ReleaseRendererData(_pkRenderer);
    }
}

// ---------------------------------------------------------------------------------------
// Streaming

void NiNode::LoadBinary(NiStream &_rkStream)
{
    NiAVObject::LoadBinary(_rkStream);
    // The first list is the children, the second the effects; LinkObject takes them in this same
    // order, after the base class has taken its own.
    _rkStream.ReadMultipleLinkIDs();
    _rkStream.ReadMultipleLinkIDs();
}

void NiNode::LinkObject(NiStream &_rkStream)
{
    NiAVObject::LinkObject(_rkStream);
    if (_rkStream.HasFailed())
        return;
    ui32x uiChildren = _rkStream.GetNumberOfLinkIDs();
    // An array that does not grow keeps its slots; children beyond them are not attached.
    if (uiChildren && m_kChildren.GetGrowBy())
        m_kChildren.SetSize(uiChildren);
    for (ui32x ui = 0; ui < uiChildren && !_rkStream.HasFailed(); ui++)
    {
        // Fetched even when nothing gets attached, so that the next link ID stays in step; a null
        // link leaves its slot empty and later children keep their index.
        NiAVObject *pkChild = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
        if (!pkChild)
            continue;
        // A cycle would make the recursive passes run without end.
        if (IsSelfOrAncestor(pkChild))
        {
            _rkStream.SetDamaged("a child link that makes a node its own ancestor");
            return;
        }
        SetAt(ui, pkChild);
    }
    if (_rkStream.HasFailed())
        return;
    bool bHead = _rkStream.GetFileVersion() > VERSION_EFFECT_HEAD;
    ui32x uiEffects = _rkStream.GetNumberOfLinkIDs();
    for (ui32x ui = 0; ui < uiEffects && !_rkStream.HasFailed(); ui++)
    {
        NiDynamicEffect *pkEffect = _rkStream.GetObjectFromLinkIDAs<NiDynamicEffect>();
        if (!pkEffect || m_kEffects.FindPos(pkEffect))
            continue;
        // SaveBinary writes tail to head: a list A, B, C is stored as C, B, A, and adding each at
        // the head restores A, B, C. Older files keep their stored order.
        if (bHead)
            m_kEffects.AddHead(pkEffect);
        else
            m_kEffects.AddTail(pkEffect);
        pkEffect->AddAffectedNodeEntry(this);
    }
}

bool NiNode::RegisterStreamables(NiStream &_rkStream)
{
    // A false from the base ends the walk, leaving children and effects unvisited.
    if (!NiAVObject::RegisterStreamables(_rkStream))
        return false;
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (NiAVObject *pkChild = m_kChildren.GetAt(ui))
            pkChild->RegisterStreamables(_rkStream);
    }
    for (NiTListIterator kPos = m_kEffects.GetHeadPos(); kPos; kPos = m_kEffects.GetNextPos(kPos))
        m_kEffects.Get(kPos)->RegisterStreamables(_rkStream);
    return true;
}

void NiNode::SaveBinary(NiStream &_rkStream)
{
    NiAVObject::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(m_kChildren.GetSize());
    // Empty slots are written too, so that the index of each child survives loading.
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
        _rkStream.SaveLinkID(m_kChildren.GetAt(ui));
    _rkStream.WriteUInt32(m_kEffects.GetSize());
    for (NiTListIterator kPos = m_kEffects.GetTailPos(); kPos; kPos = m_kEffects.GetPrevPos(kPos))
        _rkStream.SaveLinkID(m_kEffects.Get(kPos));
}

// ---------------------------------------------------------------------------------------
// Cloning, equality, viewer strings

NiObject *NiNode::CreateClone(NiCloningProcess &_rkCloning)
{
    NiNode *pkClone = new NiNode(m_kChildren.GetSize());
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiNode::CopyMembers(NiNode *_pkClone, NiCloningProcess &_rkCloning)
{
    NiAVObject::CopyMembers(_pkClone, _rkCloning);
    if (_pkClone->m_kChildren.GetCapacity() < m_kChildren.GetSize())
        _pkClone->m_kChildren.SetSize(m_kChildren.GetSize());
    // Children are cloned, not shared, and keep their slots. Effects are left to ProcessClone,
    // which looks up clones that have to exist by then.
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (NiAVObject *pkChild = m_kChildren.GetAt(ui))
            _pkClone->SetAt(ui, static_cast<NiAVObject *>(pkChild->CreateClone(_rkCloning)));
    }
}

void NiNode::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiAVObject::ProcessClone(_rkCloning);
    NiObject *pkCloneObject = nullptr;
    if (_rkCloning.GetClone(this, pkCloneObject) && pkCloneObject != this)
    {
        NiNode *pkClone = static_cast<NiNode *>(pkCloneObject);
        // Tail to head, so that attaching each at the head keeps the order.
        for (NiTListIterator kPos = m_kEffects.GetTailPos(); kPos; kPos = m_kEffects.GetPrevPos(kPos))
        {
            NiDynamicEffect *pkEffect = m_kEffects.Get(kPos);
            NiObject *pkEffectClone = nullptr;
            // An effect without a clone of its own lies outside the copied objects, so the cloned
            // node shares the original.
            if (!_rkCloning.GetClone(pkEffect, pkEffectClone))
                pkEffectClone = pkEffect;
            pkClone->AttachEffect(static_cast<NiDynamicEffect *>(pkEffectClone));
        }
    }
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (NiAVObject *pkChild = m_kChildren.GetAt(ui))
            pkChild->ProcessClone(_rkCloning);
    }
}

bool NiNode::IsEqual(NiObject *_pkObject)
{
    if (!NiAVObject::IsEqual(_pkObject))
        return false;
    // The cast is unchecked and relies on the base comparison having rejected objects of another
    // class.
    NiNode *pkOther = static_cast<NiNode *>(_pkObject);
    if (m_kChildren.GetSize() != pkOther->m_kChildren.GetSize())
        return false;
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        NiAVObject *pkMine = m_kChildren.GetAt(ui);
        NiAVObject *pkTheirs = pkOther->m_kChildren.GetAt(ui);
        if (!pkMine != !pkTheirs || (pkMine && !pkMine->IsEqual(pkTheirs)))
            return false;
    }
    if (m_kEffects.GetSize() != pkOther->m_kEffects.GetSize())
        return false;
    NiTListIterator kMine = m_kEffects.GetHeadPos();
    NiTListIterator kTheirs = pkOther->m_kEffects.GetHeadPos();
    // Compared in list order, so the same effects in another order count as different.
    for (; kMine && kTheirs; kMine = m_kEffects.GetNextPos(kMine), kTheirs = pkOther->m_kEffects.GetNextPos(kTheirs))
    {
        if (!m_kEffects.Get(kMine)->IsEqual(pkOther->m_kEffects.Get(kTheirs)))
            return false;
    }
    return true;
}

void NiNode::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiAVObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiNode::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_bVisual", m_kWorldBound.GetRadius() != 0.0f));
    i32x i = 0;
    for (NiTListIterator kPos = m_kEffects.GetHeadPos(); kPos; kPos = m_kEffects.GetNextPos(kPos), i++)
    {
        char acLabel[32];
        std::snprintf(acLabel, sizeof(acLabel), "effect[%d]", i);
        _pkStrings->Add(NiGetViewerString(acLabel, static_cast<const void *>(m_kEffects.Get(kPos))));
    }
}

// ---------------------------------------------------------------------------------------
// Billboard node

NiBillboardNode::NiBillboardNode() : m_usBillboardFlags(ROTATE_ABOUT_UP), m_fLastUpdateTime(0.0f), m_bUpdateControllers(true)
{
}

void NiBillboardNode::PropagateDown(f32x _fTime, bool _bUpdateControllers)
{
    // Kept for RotateToCamera, which runs the children's pass again at culling with the same time
    // and controller choice.
    m_fLastUpdateTime = _fTime;
    m_bUpdateControllers = _bUpdateControllers;
    NiNode::PropagateDown(_fTime, _bUpdateControllers);
    ComputeWorldBound();
}

void NiBillboardNode::PropagateDownFlagged(f32x _fTime)
{
    m_fLastUpdateTime = _fTime;
    NiNode::PropagateDownFlagged(_fTime);
    ComputeWorldBound();
}

void NiBillboardNode::PropagateDownRigid(f32x _fTime)
{
    m_fLastUpdateTime = _fTime;
    NiNode::PropagateDownRigid(_fTime);
    ComputeWorldBound();
}

void NiBillboardNode::ComputeWorldBound()
{
    // Merged afresh each time, so that repeated upward passes do not keep growing the sphere.
    NiNode::ComputeWorldBound();
    if (GetChildCount() == 0 || m_kWorldBound.GetRadius() == 0.0f)
        return;
    const NiPoint3 &rkCentre = m_kWorld.m_Translate;
    // The node later turns about its origin, so the sphere is centred there and made large enough
    // for any turn: radius 2 with its centre 3 away becomes 5.
    f32x fRadius = m_kWorldBound.GetRadius() + (m_kWorldBound.GetCenter() - rkCentre).Length();
    m_kWorldBound.SetCenterAndRadius(rkCentre, fRadius);
}

void NiBillboardNode::AddToVisibleSet(NiCamera *_pkCuller)
{
    // Turned first, because the children are culled by the spheres this updates.
    RotateToCamera(_pkCuller);
    NiNode::AddToVisibleSet(_pkCuller);
}

namespace
{
// The rotation whose columns are the camera's axes in the node's frame, with the node's up
// axis kept as upright as it can be when asked.
NiMatrix3 fn_kFaceAxes(const NiMatrix3 &_rkWorld, const NiPoint3 &_rkRight, const NiPoint3 &_rkUp, const NiPoint3 &_rkBack, bool _bUpright)
{
    // The transpose undoes the world rotation and so brings the camera's axes into the node's
    // frame.
    NiPoint3 kR = _rkWorld.Transpose() * _rkRight;
    NiPoint3 kU = _rkWorld.Transpose() * _rkUp;
    NiPoint3 kV = _rkWorld.Transpose() * _rkBack;
    if (!_bUpright)
        return NiMatrix3(kR, kU, kV);
    // Rolls about the view axis until the right vector has no y part. With kU.y = 0.6 and kR.y =
    // 0.8, fM is 1, the right vector's y becomes 0.8 * 0.6 - 0.6 * 0.8 = 0 and the up vector's
    // 0.36 + 0.64 = 1.
    f32x fK = kU.y, fL = kR.y;
    f32x fM = std::sqrt(fK * fK + fL * fL);
    if (fM > 1e-6f)
        return NiMatrix3((kR * fK - kU * fL) / fM, (kU * fK + kR * fL) / fM, kV);
    // The view runs along the node's y axis, so no roll is more upright than another; negating
    // both vectors keeps the handedness.
    return NiMatrix3(-kR, -kU, kV);
}
} // namespace

void NiBillboardNode::RotateToCamera(const NiCamera *_pkCamera)
{
    if (!_pkCamera)
        return;
    // Starts again from the parent's transform, since the turn is multiplied into the world
    // rotation below and would pile up from one camera or frame to the next.
    ComputeWorldFromParent();
    const NiPoint3 &rkCamera = _pkCamera->GetWorldLocation();
    NiMatrix3 kFace = NiMatrix3::IDENTITY;
    bool bRotate = true;
    switch (GetMode())
    {
    case ROTATE_ABOUT_UP: {
        NiPoint3 kTo = m_kWorld.m_Rotate.Transpose() * (rkCamera - m_kWorld.m_Translate) / m_kWorld.m_fScale;
        f32x fG = std::sqrt(kTo.x * kTo.x + kTo.z * kTo.z);
        // The camera lies on the node's y axis, so it gives no heading to turn to.
        if (fG < 1e-12f)
        {
            bRotate = false;
            break;
        }
        // A camera at x = 3, z = 4 gives fG = 5, fC = 0.8 and fS = 0.6; the node's z axis (0, 0,
        // 1) then goes to (0.6, 0, 0.8), towards the camera, and y is unchanged.
        f32x fC = kTo.z / fG, fS = kTo.x / fG;
        kFace = NiMatrix3(fC, 0.0f, fS, 0.0f, 1.0f, 0.0f, -fS, 0.0f, fC);
        break;
    }
    case ALWAYS_FACE_CAMERA:
    case RIGID_FACE_CAMERA:
        // Takes the camera's orientation only; where the camera stands does not matter in these
        // two modes.
        kFace = fn_kFaceAxes(m_kWorld.m_Rotate, _pkCamera->GetWorldRightVector(), _pkCamera->GetWorldUpVector(),
                             -_pkCamera->GetWorldDirection(), GetMode() == ALWAYS_FACE_CAMERA);
        break;
    case ALWAYS_FACE_CENTER:
    case RIGID_FACE_CENTER: {
        NiPoint3 kToCamera = rkCamera - m_kWorld.m_Translate;
        if (kToCamera.SqrLength() < 0.001f)
        {
            bRotate = false;
            break;
        }
        NiPoint3 kRight = _pkCamera->GetWorldRightVector();
        NiPoint3 kUp = _pkCamera->GetWorldUpVector();
        NiPoint3 kBack = -_pkCamera->GetWorldDirection();
        kToCamera.Unitize();
        f32x fDot = kToCamera * kBack;
        // When the two directions nearly agree, their cross product is too short for a dependable
        // axis, and the camera's axes are used as they are.
        if (fDot < 0.999999f)
        {
            f32x fClamped = fDot < -1.0f ? -1.0f : fDot > 1.0f ? 1.0f : fDot;
            // MakeRotation turns against the right-hand rule, so the axis kToCamera x kBack turns
            // kBack onto kToCamera. With kBack along z and the camera along x, the axis is (0, -1,
            // 0) and a quarter turn takes z to x.
            NiPoint3 kAxis = kToCamera.UnitCross(kBack);
            NiMatrix3 kTurn;
            kTurn.MakeRotation(std::acos(fClamped), kAxis);
            kUp = kTurn * kUp;
            kRight = kTurn * kRight;
            kBack = kToCamera;
        }
        kFace = fn_kFaceAxes(m_kWorld.m_Rotate, kRight, kUp, kBack, GetMode() == ALWAYS_FACE_CENTER);
        break;
    }
    default:
        bRotate = false;
        break;
    }
    if (bRotate)
        m_kWorld.m_Rotate = m_kWorld.m_Rotate * kFace;
    // Needed even when no turn was made, because the world transform was reset above and the
    // children may still follow an earlier turn.
    for (ui32x ui = 0; ui < m_kChildren.GetSize(); ui++)
    {
        if (NiAVObject *pkChild = m_kChildren.GetAt(ui))
            pkChild->PropagateDown(m_fLastUpdateTime, m_bUpdateControllers);
    }
}

void NiBillboardNode::LoadBinary(NiStream &_rkStream)
{
    NiNode::LoadBinary(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    if (uiVersion >= VERSION_OWN_BILLBOARD_FLAGS)
    {
        _rkStream.ReadUInt16(m_usBillboardFlags);
        return;
    }
    ui32x uiFull = m_uiStreamedFlags;
    // For these files the bits from 13 up move one place higher: 0x2000 becomes 0x4000 and bit 13
    // is left clear. The shift below then makes 0x40 of it.
    if (uiVersion < VERSION_BILLBOARD_BIT13)
        uiFull = (uiFull & 0x1FFFu) | ((uiFull >> 13) << 14);
    m_usBillboardFlags = ui16x((uiFull >> 8) & 0xFFu);
}

void NiBillboardNode::SaveBinary(NiStream &_rkStream)
{
    NiNode::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usBillboardFlags);
}

NiObject *NiBillboardNode::CreateClone(NiCloningProcess &_rkCloning)
{
    // Made here rather than by NiNode::CreateClone, so that the copy is a billboard too; the
    // default constructor takes no child count, hence the resize.
    NiBillboardNode *pkClone = new NiBillboardNode;
    if (m_kChildren.GetSize())
        pkClone->m_kChildren.SetSize(m_kChildren.GetSize());
    NiNode::CopyMembers(pkClone, _rkCloning);
    pkClone->m_usBillboardFlags = m_usBillboardFlags;
    pkClone->m_fLastUpdateTime = m_fLastUpdateTime;
    pkClone->m_bUpdateControllers = m_bUpdateControllers;
    return pkClone;
}

bool NiBillboardNode::IsEqual(NiObject *_pkObject)
{
    // Only the mode counts; other flag bits and the remembered time are not compared.
    return NiNode::IsEqual(_pkObject) && GetMode() == static_cast<NiBillboardNode *>(_pkObject)->GetMode();
}

void NiBillboardNode::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiNode::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBillboardNode::ms_RTTI.GetName()));
    static const char *const s_apcModes[] = {"ALWAYS_FACE_CAMERA", "ROTATE_ABOUT_UP", "RIGID_FACE_CAMERA", "ALWAYS_FACE_CENTER",
                                             "RIGID_FACE_CENTER"};
    // The names are indexed by mode value, so their order has to match it; values from 5 up are
    // printed as numbers.
    ui32x uiMode = GetMode();
    if (uiMode < 5)
        _pkStrings->Add(NiViewerStringFormat("%s = %s", "m_eMode", s_apcModes[uiMode]));
    else
        _pkStrings->Add(NiGetViewerString("m_eMode", uiMode));
}
