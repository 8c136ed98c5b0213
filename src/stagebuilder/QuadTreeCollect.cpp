// The quad tree's walk by distance to a camera, with the frustum tests of its cells.
#include "stagebuilder/QuadTreeCollect.h"
#include "engine/main/NiCamera.h"

// Gathers the items a camera may see below a given cell, each with its squared distance, without
// changing the tree. fn_oMakeQuadTreeCuller takes a snapshot of the camera, and the walk carries
// it down: a cell drops the planes it is wholly inside, passes the smaller mask to its children
// and restores it before returning. With a null camera the mask is 0, so no plane is tested and
// only hidden nodes are left out.
CQuadTreeCuller fn_oMakeQuadTreeCuller(const NiCamera *_pkCamera)
{
    CQuadTreeCuller oCuller;
    if (!_pkCamera)
        return oCuller;
    oCuller.m_kPosition = _pkCamera->GetWorldLocation();
    for (ui32x k = 0; k < 6; k++)
        oCuller.m_a6_kPlanes[k] = _pkCamera->GetWorldPlane(k);
    oCuller.m_uiActiveMask = _pkCamera->GetActivePlaneMask();
    return oCuller;
}

namespace
{
f32x fn_fCellRadius(const CQuadTreeCell *_poCell)
{
    return _poCell->m_spNode ? _poCell->m_spNode->GetWorldBound().GetRadius() : 0.0f;
}

bool fn_bPointVisible(const NiPoint3 &_rkPoint, const CQuadTreeCuller &_roCuller)
{
    for (ui32x k = 0; k < 6; k++)
        if ((_roCuller.m_uiActiveMask & (1u << k)) && _roCuller.m_a6_kPlanes[k].Distance(_rkPoint) < 0.0f)
            return false;
    return true;
}
} // namespace

bool fn_bIsQuadTreeCellCulled(const CQuadTreeCell *_poCell, CQuadTreeCuller &_roCuller)
{
    // Nothing lies below a null cell, so it counts as culled.
    if (!_poCell)
        return true;
    const f32x r = fn_fCellRadius(_poCell);
    if (!(r > 0.0f))
        return false;
    // A radius above 0 implies a node, so m_spNode is not null here.
    const NiPoint3 &rkCenter = _poCell->m_spNode->GetWorldBound().GetCenter();
    for (ui32x k = 0; k < 6; k++)
    {
        const ui32x uiBit = 1u << k;
        if (!(_roCuller.m_uiActiveMask & uiBit))
            continue;
        const f32x t = _roCuller.m_a6_kPlanes[k].Distance(rkCenter);
        // With a radius of 5, a distance of -5 culls the cell and 5 clears the plane; anything
        // between keeps the plane for the children.
        if (t <= -r)
            return true;
        if (t >= r)
            _roCuller.m_uiActiveMask &= ~uiBit;
    }
    return false;
}

void fn_vCollectQuadTreeByDistance(const CQuadTreeCell *_poCell, CQuadTreeCuller &_roCuller,
                                   std::vector<CQuadTreeCollected> &_rvecOut)
{
    if (!_poCell || (_poCell->m_spNode && _poCell->m_spNode->GetAppCulled()))
        return;
    const ui32x uiSaved = _roCuller.m_uiActiveMask;
    if (uiSaved && fn_bIsQuadTreeCellCulled(_poCell, _roCuller))
    {
        // The test may have cleared some planes before another one rejected the cell; the siblings
        // need them back.
        _roCuller.m_uiActiveMask = uiSaved;
        return;
    }
    const bool bTestItems = _roCuller.m_uiActiveMask != 0 && !(fn_fCellRadius(_poCell) > 0.0f);
    for (const CQuadTreeItem &roItem : _poCell->m_vecItems)
    {
        const NiPoint3 kPoint(roItem.x, roItem.y, roItem.z);
        if (bTestItems && !fn_bPointVisible(kPoint, _roCuller))
            continue;
        const NiPoint3 kDelta = kPoint - _roCuller.m_kPosition;
        _rvecOut.push_back({roItem.m_iPayload, kDelta.x * kDelta.x + kDelta.y * kDelta.y + kDelta.z * kDelta.z});
    }
    if (_poCell->m_a_poChildren)
        for (i32x i = 0; i < 4; i++)
            fn_vCollectQuadTreeByDistance(&_poCell->m_a_poChildren[i], _roCuller, _rvecOut);
    _roCuller.m_uiActiveMask = uiSaved;
}
