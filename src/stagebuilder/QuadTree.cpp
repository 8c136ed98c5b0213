// The quad tree's build (the root's rectangle around every item, then splits of dense cells)
// and its walk collecting the items of the cells in view.
#include "stagebuilder/QuadTree.h"
#include "basic/Assert.h"
#include "engine/main/NiCamera.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

// Sorts points into a tree of rectangles and, given a camera, gathers the payloads of those in
// view with their squared distances. fnBuild fits the root around the items, then fnSplit divides
// dense cells, moving items down and attaching each child's node to its parent's. The walk starts
// at a cell with a culler whose mask names the planes left to test; a cell narrows that mask for
// its children and puts it back afterwards. The walk reads the nodes' world bounds, so these must
// be up to date before it runs.
CQuadTreeCell::CQuadTreeCell()
    : m_a_poChildren(nullptr), m_poParent(nullptr), oMin(0.0f, 0.0f), oMax(0.0f, 0.0f), m_spNode(new NiNode(4))
{
}

// Each child deletes its own children in turn, so deleting the root frees the whole tree.
CQuadTreeCell::~CQuadTreeCell()
{
    delete[] m_a_poChildren;
}

CQuadTree::CQuadTree() : m_poRoot(new CQuadTreeCell) {}

CQuadTree::~CQuadTree()
{
    delete m_poRoot;
}

void CQuadTree::fnBuild(const std::vector<CQuadTreeItem> &_rvecItems, ui32x _uiLimit)
{
    // Inverted start values let the first item set both corners. With no items the root keeps this
    // inverted rectangle and is not split, as 0 is not above the limit.
    NiPoint2 kMin(FLT_MAX, FLT_MAX), kMax(-FLT_MAX, -FLT_MAX);
    for (const CQuadTreeItem &roItem : _rvecItems)
    {
        kMin.x = std::min(kMin.x, roItem.x), kMin.y = std::min(kMin.y, roItem.y);
        kMax.x = std::max(kMax.x, roItem.x), kMax.y = std::max(kMax.y, roItem.y);
    }
    m_poRoot->oMin = kMin;
    m_poRoot->oMax = kMax;
    m_poRoot->m_vecItems = _rvecItems;
    if (m_poRoot->m_vecItems.size() > _uiLimit)
        fnSplit(m_poRoot, _uiLimit);
}

void CQuadTree::fnSplit(CQuadTreeCell *_poCell, ui32x _uiLimit)
{
    // A cell that already has children is left alone: a second split would overwrite the array and
    // leak the first one.
    if (!_poCell || _poCell->m_a_poChildren)
        return;
    const std::vector<CQuadTreeItem> &rvecItems = _poCell->m_vecItems;
    if (!rvecItems.empty() && std::all_of(rvecItems.begin(), rvecItems.end(), [&](const CQuadTreeItem &_roItem) {
            return _roItem.x == rvecItems.front().x && _roItem.y == rvecItems.front().y;
        }))
        return;
    // Items on one line can still be split: with hx = 4 and hy = 0 the cell is halved along x, and
    // children 2 and 3 repeat the rectangles of 0 and 1 and receive nothing.
    f32x hx = (_poCell->oMax.x - _poCell->oMin.x) / 2.0f, hy = (_poCell->oMax.y - _poCell->oMin.y) / 2.0f;
    // No extent, or none that halving can shrink, would split without end.
    if ((!(hx > 0.0f) && !(hy > 0.0f)) || !std::isfinite(hx) || !std::isfinite(hy))
        return;
    // Nor would halves too small for the floats to tell from the ends (items a hair apart).
    const f32x fMidX = _poCell->oMin.x + hx, fMidY = _poCell->oMin.y + hy;
    if (!(fMidX > _poCell->oMin.x && fMidX < _poCell->oMax.x) && !(fMidY > _poCell->oMin.y && fMidY < _poCell->oMax.y))
        return;
    _poCell->m_a_poChildren = new CQuadTreeCell[4];
    const NiPoint2 &rkMin = _poCell->oMin, &rkMax = _poCell->oMax;
    // The outer edges reuse the parent's own corners instead of adding the half size twice, so
    // rounding cannot leave an item at the far edge outside the children.
    const NiPoint2 a2_kRect[4][2] = {{NiPoint2(rkMin.x, rkMin.y), NiPoint2(rkMin.x + hx, rkMin.y + hy)},
                                     {NiPoint2(rkMin.x + hx, rkMin.y), NiPoint2(rkMax.x, rkMin.y + hy)},
                                     {NiPoint2(rkMin.x, rkMin.y + hy), NiPoint2(rkMin.x + hx, rkMax.y)},
                                     {NiPoint2(rkMin.x + hx, rkMin.y + hy), NiPoint2(rkMax.x, rkMax.y)}};
    for (i32x i = 0; i < 4; ++i)
    {
        CQuadTreeCell &roChild = _poCell->m_a_poChildren[i];
        roChild.m_poParent = _poCell;
        roChild.oMin = a2_kRect[i][0];
        roChild.oMax = a2_kRect[i][1];
        _poCell->m_spNode->AttachChild(roChild.m_spNode);
    }
    for (const CQuadTreeItem &roItem : _poCell->m_vecItems)
    {
        ZV_ASSERT(roItem.x >= rkMin.x && roItem.x <= rkMax.x && roItem.y >= rkMin.y && roItem.y <= rkMax.y,
                  "point.x >= parent->oMin.x && point.x <= parent->oMax.x && point.y >= parent->oMin.y && point.y <= parent->oMax.y");
        // Neighbours share their edges, so the first match decides: in a cell from (0, 0) to (8,
        // 8) an item at (4, 4) lies in all four children and goes to child 0.
        i32x iTarget = 0;
        for (i32x i = 0; i < 4; ++i)
        {
            const CQuadTreeCell &roChild = _poCell->m_a_poChildren[i];
            if (roItem.x >= roChild.oMin.x && roItem.x <= roChild.oMax.x && roItem.y >= roChild.oMin.y &&
                roItem.y <= roChild.oMax.y)
            {
                iTarget = i;
                break;
            }
        }
        _poCell->m_a_poChildren[iTarget].m_vecItems.push_back(roItem);
    }
    // Emptied before the sparse children hand items back, or those items would be held twice.
    _poCell->m_vecItems.clear();
    for (i32x i = 0; i < 4; ++i)
    {
        CQuadTreeCell &roChild = _poCell->m_a_poChildren[i];
        // With a limit of 10, a child with 4 items returns them and one with 5 keeps them. The
        // parent may stay above the limit this way: three children of 4 items leave 12 here.
        if (roChild.m_vecItems.size() < _uiLimit / 2)
        {
            _poCell->m_vecItems.insert(_poCell->m_vecItems.end(), roChild.m_vecItems.begin(), roChild.m_vecItems.end());
            roChild.m_vecItems.clear();
        }
    }
    for (i32x i = 0; i < 4; ++i)
        if (_poCell->m_a_poChildren[i].m_vecItems.size() > _uiLimit)
            fnSplit(&_poCell->m_a_poChildren[i], _uiLimit);
}

CQuadTreeCuller CQuadTreeCuller::s_fn_oFromCamera(const NiCamera &_rkCamera)
{
    CQuadTreeCuller oCuller;
    oCuller.m_kPosition = _rkCamera.GetWorldLocation();
    for (ui32x ui = 0; ui < ms_uiPlanes; ++ui)
        oCuller.m_a6_kPlanes[ui] = _rkCamera.GetWorldPlane(ui);
    // Bits beyond the six planes are dropped, so a mask of 0 means that no plane is left to test.
    oCuller.m_uiActiveMask = _rkCamera.GetActivePlaneMask() & ms_uiAllPlanes;
    return oCuller;
}

namespace
{
bool fn_bIsPointInside(const NiPoint3 &_rkPoint, const CQuadTreeCuller &_roCuller)
{
    for (ui32x ui = 0; ui < CQuadTreeCuller::ms_uiPlanes; ++ui)
        if ((_roCuller.m_uiActiveMask & (1u << ui)) && _roCuller.m_a6_kPlanes[ui].Distance(_rkPoint) < 0.0f)
            return false;
    return true;
}
} // namespace

bool CQuadTree::fnIsCellCulled(CQuadTreeCell *_poCell, CQuadTreeCuller &_roCuller)
{
    const NiBound &rkBound = _poCell->m_spNode->GetWorldBound();
    const f32x fRadius = rkBound.GetRadius();
    // A cell whose node has no bound (items drawn by empty nodes) says nothing about where
    // its items are: never culled here, its items are tested one by one.
    if (!(fRadius > 0.0f))
        return false;
    for (ui32x ui = 0; ui < CQuadTreeCuller::ms_uiPlanes; ++ui)
    {
        const ui32x uiBit = 1u << ui;
        if (!(_roCuller.m_uiActiveMask & uiBit))
            continue;
        // With a radius of 5, a centre at -6 is wholly outside and one at 6 wholly inside. At 2
        // the sphere straddles the plane, which stays active for the children. Child nodes hang
        // under this one, so their bounds lie within it and a cleared plane needs no further test.
        f32x t = _roCuller.m_a6_kPlanes[ui].Distance(rkBound.GetCenter());
        if (t <= -fRadius)
            return true;
        if (t >= fRadius)
            _roCuller.m_uiActiveMask &= ~uiBit;
    }
    return false;
}

void CQuadTree::fnCollectByDistance(CQuadTreeCell *_poCell, CQuadTreeCuller &_roCuller,
                                    std::vector<CQuadTreeCollected> &_rvecOut)
{
    if (!_poCell || _poCell->m_spNode->GetAppCulled())
        return;
    auto fn_vCollect = [&]() {
        // Items of a cell that has a bound are taken without a test of their own, even where the
        // cell straddles a plane.
        const bool bTestItems = (_roCuller.m_uiActiveMask & CQuadTreeCuller::ms_uiAllPlanes) &&
                                !(_poCell->m_spNode->GetWorldBound().GetRadius() > 0.0f);
        for (const CQuadTreeItem &roItem : _poCell->m_vecItems)
        {
            if (bTestItems && !fn_bIsPointInside(NiPoint3(roItem.x, roItem.y, roItem.z), _roCuller))
                continue;
            f32x dx = roItem.x - _roCuller.m_kPosition.x, dy = roItem.y - _roCuller.m_kPosition.y,
                 dz = roItem.z - _roCuller.m_kPosition.z;
            // The square root is left out: an item offset by (3, 4, 0) gives 25, and squares sort
            // in the same order as distances.
            _rvecOut.push_back({roItem.m_iPayload, dx * dx + dy * dy + dz * dz});
        }
        if (_poCell->m_a_poChildren)
            for (i32x i = 0; i < 4; ++i)
                fnCollectByDistance(&_poCell->m_a_poChildren[i], _roCuller, _rvecOut);
    };
    if (_roCuller.m_uiActiveMask & CQuadTreeCuller::ms_uiAllPlanes)
    {
        // Saved first because fnIsCellCulled may clear bits even for a cell it then rejects.
        // Without the restore, the siblings would skip planes they may cross.
        const ui32x uiMask = _roCuller.m_uiActiveMask;
        if (!fnIsCellCulled(_poCell, _roCuller))
            fn_vCollect();
        _roCuller.m_uiActiveMask = uiMask;
    }
    else
    {
        fn_vCollect();
    }
}
