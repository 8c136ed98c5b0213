// BSP nodes (the plane, its world form, the drawing order and the stream form) and
// sort-adjust nodes (the sorter swaps around the subtree, the sub-sorter link and clone).
#include "engine/main/NiBSPNode.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiStreamValues.h"

// Controls the order in which a subtree is culled and drawn. The BSP node keeps a plane in model
// space, derives its world form with each world transform, and during culling tests the camera
// against that form to pick which of two children goes first; culling therefore needs an
// up-to-date world transform. The sort-adjust node instead changes the renderer's sorter while its
// children are culled and puts the earlier one back afterwards. In both, streaming and cloning
// call the base first, then handle their own fields.
NiImplementRTTI(NiBSPNode, NiNode);
NiImplementRTTI(NiSortAdjustNode, NiNode);

// ---------------------------------------------------------------------------------------
// NiBSPNode

NiBSPNode::NiBSPNode() : NiNode(2)
{
    m_kChildren.SetGrowBy(0);
}

void NiBSPNode::ComputeWorldTransform()
{
    NiNode::ComputeWorldTransform();
    // Plane points satisfy normal * point = constant. The base call must come first, as it
    // supplies m_kWorld. With normal (1,0,0), constant 2, scale 3 and translation (10,0,0), the
    // world constant is 2 * 3 + 10 = 16, just where the point x = 2 lands.
    m_kWorldPlane.m_kNormal = m_kWorld.m_Rotate * m_kModelPlane.m_kNormal;
    m_kWorldPlane.m_fConstant = m_kModelPlane.m_fConstant * m_kWorld.m_fScale + m_kWorldPlane.m_kNormal * m_kWorld.m_Translate;
}

void NiBSPNode::ApplyTransform(const NiMatrix3 &_rkRotate, const NiPoint3 &_rkTranslate, bool _bOnRight)
{
    // The transform the children receive, as NiNode works it out.
    NiMatrix3 kRotate = _rkRotate;
    NiPoint3 kTranslate = _rkTranslate;
    if (_bOnRight)
    {
        const NiMatrix3 &rkR = m_kLocal.m_Rotate;
        const NiPoint3 &rkT = m_kLocal.m_Translate;
        // Re-expresses the transform in the space below this node, so that applying it there and
        // then the local transform equals applying the local transform first. With no rotation and
        // scale 2, a translation of 6 becomes 3. It is computed before the base call, from the
        // local transform as it stood on entry.
        kRotate = rkR.TransposeMultiply(_rkRotate * rkR);
        kTranslate = rkR.Transpose() * (_rkRotate * rkT + _rkTranslate - rkT) / m_kLocal.m_fScale;
    }
    NiNode::ApplyTransform(_rkRotate, _rkTranslate, _bOnRight);
    // The row vector n times the inverse: the inverse transposed times n.
    NiMatrix3 kInverse;
    // For a pure rotation the transpose is the inverse, which makes it the fallback for a matrix
    // that cannot be inverted.
    if (!kRotate.Inverse(kInverse))
        kInverse = kRotate.Transpose();
    m_kModelPlane.m_kNormal = kInverse.Transpose() * m_kModelPlane.m_kNormal;
    // Uses the normal already transformed above; swapping the two steps would shift the plane
    // along the old direction.
    m_kModelPlane.m_fConstant += m_kModelPlane.m_kNormal * kTranslate;
}

void NiBSPNode::AddToVisibleSet(NiCamera *_pkCuller)
{
    if (!_pkCuller)
        return;
    f32x fSide = m_kWorldPlane.m_kNormal * _pkCuller->GetWorldLocation() - m_kWorldPlane.m_fConstant;
    if (fSide == 0.0f)
        fSide = m_kWorldPlane.m_kNormal * _pkCuller->GetWorldDirection() - m_kWorldPlane.m_fConstant;
    // With world normal (1,0,0) and constant 16, a camera at x = 20 gives 4 and visits child 0
    // first; at x = 10 it gives -6 and child 1 leads. Both slots are visited either way, and an
    // empty one is skipped.
    ui32x uiFirst = fSide < 0.0f ? 1 : 0;
    for (ui32x ui : {uiFirst, 1 - uiFirst})
    {
        if (NiAVObject *pkChild = GetAt(ui))
            pkChild->Cull(_pkCuller);
    }
}

NiObject *NiBSPNode::CreateClone(NiCloningProcess &_rkCloning)
{
    NiBSPNode *pkClone = new NiBSPNode;
    CopyMembers(pkClone, _rkCloning);
    // The world plane is not copied; the clone gets its own from ComputeWorldTransform.
    pkClone->m_kModelPlane = m_kModelPlane;
    return pkClone;
}

void NiBSPNode::LoadBinary(NiStream &_rkStream)
{
    NiNode::LoadBinary(_rkStream);
    NiReadPlane(_rkStream, m_kModelPlane);
}

void NiBSPNode::SaveBinary(NiStream &_rkStream)
{
    NiNode::SaveBinary(_rkStream);
    NiWritePlane(_rkStream, m_kModelPlane);
}

bool NiBSPNode::IsEqual(NiObject *_pkObject)
{
    if (!NiNode::IsEqual(_pkObject))
        return false;
    const NiPlane &rkOther = static_cast<NiBSPNode *>(_pkObject)->m_kModelPlane;
    return m_kModelPlane.m_kNormal == rkOther.m_kNormal && m_kModelPlane.m_fConstant == rkOther.m_fConstant;
}

void NiBSPNode::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiNode::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBSPNode::ms_RTTI.GetName()));
    _pkStrings->Add(m_kModelPlane.GetViewerString("m_kModelPlane"));
    _pkStrings->Add(m_kWorldPlane.GetViewerString("m_kWorldPlane"));
}

// ---------------------------------------------------------------------------------------
// NiSortAdjustNode

NiSortAdjustNode::NiSortAdjustNode() : m_eSortingMode(SORTING_INHERIT)
{
}

void NiSortAdjustNode::AddToVisibleSet(NiCamera *_pkCuller)
{
    NiRendererPtr spRenderer = _pkCuller ? _pkCuller->GetRenderer() : nullptr;
    if (!spRenderer)
    {
        NiNode::AddToVisibleSet(_pkCuller);
        return;
    }
    // The smart pointer keeps the outer sorter alive while another takes its place. It is restored
    // after each mode, so nested sort-adjust nodes unwind in order.
    NiAccumulatorPtr spHeld = spRenderer->GetSorter();
    if (m_eSortingMode == SORTING_SUBSORT)
    {
        spRenderer->SetSorter(m_spAccumulator);
        if (m_spAccumulator && m_spAccumulator->BeginAccumulation(_pkCuller))
        {
            NiNode::AddToVisibleSet(_pkCuller);
            // Draws the subtree's sorted items now, before the outer sorter is put back.
            m_spAccumulator->EndAccumulation();
        }
        else
        {
            // With no sub-sorter, or one that refuses to begin, the subtree is culled with no
            // sorter at all.
            spRenderer->SetSorter(nullptr);
            NiNode::AddToVisibleSet(_pkCuller);
        }
    }
    else if (m_eSortingMode == SORTING_OFF)
    {
        spRenderer->SetSorter(nullptr);
        NiNode::AddToVisibleSet(_pkCuller);
    }
    else
    {
        NiNode::AddToVisibleSet(_pkCuller);
    }
    spRenderer->SetSorter(spHeld);
}

NiObject *NiSortAdjustNode::CreateClone(NiCloningProcess &_rkCloning)
{
    NiSortAdjustNode *pkClone = new NiSortAdjustNode;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_eSortingMode = m_eSortingMode;
    // The sub-sorter is cloned, not shared, so that the two nodes do not collect into one list.
    if (m_spAccumulator)
        pkClone->m_spAccumulator = static_cast<NiAccumulator *>(m_spAccumulator->CreateClone(_rkCloning));
    return pkClone;
}

void NiSortAdjustNode::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiNode::ProcessClone(_rkCloning);
    if (m_spAccumulator)
        m_spAccumulator->ProcessClone(_rkCloning);
}

void NiSortAdjustNode::LoadBinary(NiStream &_rkStream)
{
    NiNode::LoadBinary(_rkStream);
    _rkStream.ReadInt32(m_eSortingMode);
    // Only the link is read here; the pointer is set in LinkObject. Mode, then link, must match
    // the order in SaveBinary.
    _rkStream.ReadLinkID();
}

void NiSortAdjustNode::LinkObject(NiStream &_rkStream)
{
    NiNode::LinkObject(_rkStream);
    if (_rkStream.HasFailed())
        return;
    m_spAccumulator = _rkStream.GetObjectFromLinkIDAs<NiAccumulator>();
}

bool NiSortAdjustNode::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiNode::RegisterStreamables(_rkStream))
        return false;
    if (m_spAccumulator)
        m_spAccumulator->RegisterStreamables(_rkStream);
    return true;
}

void NiSortAdjustNode::SaveBinary(NiStream &_rkStream)
{
    NiNode::SaveBinary(_rkStream);
    _rkStream.WriteInt32(m_eSortingMode);
    _rkStream.SaveLinkID(m_spAccumulator);
}

bool NiSortAdjustNode::IsEqual(NiObject *_pkObject)
{
    if (!NiNode::IsEqual(_pkObject))
        return false;
    NiSortAdjustNode *pkOther = static_cast<NiSortAdjustNode *>(_pkObject);
    // The negations compare presence alone, so past this test both sub-sorters exist or neither
    // does, and the last line compares them by content.
    if (m_eSortingMode != pkOther->m_eSortingMode || !m_spAccumulator != !pkOther->m_spAccumulator)
        return false;
    return !m_spAccumulator || m_spAccumulator->IsEqual(pkOther->m_spAccumulator);
}
