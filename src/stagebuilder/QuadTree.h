// CQuadTree: placed items (ground-plane points with a height and a payload) sorted into
// square-ish cells, each cell with an engine node so that the scene mirrors the tree and the
// engine culls a whole cell at once. Users walk cells and items, or collect the items of the
// cells the camera sees with their squared distance to it.
#pragma once
#include "engine/main/NiNode.h"
#include "engine/main/NiPlane.h"
#include "engine/main/NiPoint2.h"
#include "platform/Types.h"
#include <vector>

class NiCamera;

struct CQuadTreeItem
{
    f32x x = 0.0f, y = 0.0f, z = 0.0f;
    i32x m_iPayload = 0;
};

// What a walk reads of the camera: its world position, six planes whose normals point into
// the view, and the planes still to test. A walk clears the bits of the planes a cell lies
// wholly inside and restores the mask on its way back, so one culler serves one walk at a time.
struct CQuadTreeCuller
{
    static constexpr ui32x ms_uiPlanes = 6;
    static constexpr ui32x ms_uiAllPlanes = 63;

    // The camera's world location, world planes and active plane mask.
    static CQuadTreeCuller s_fn_oFromCamera(const NiCamera &_rkCamera);

    NiPoint3 m_kPosition;
    NiPlane m_a6_kPlanes[ms_uiPlanes];
    ui32x m_uiActiveMask = 0;
};

struct CQuadTreeCollected
{
    i32x m_iPayload;
    f32x m_fSquaredDistance;
};

class CQuadTreeCell
{
public:
    CQuadTreeCell();
    ~CQuadTreeCell();
    CQuadTreeCell(const CQuadTreeCell &) = delete;
    CQuadTreeCell &operator=(const CQuadTreeCell &) = delete;

    // Null, or exactly four: (min, min), (mid x, min), (min, mid y), (mid, mid).
    CQuadTreeCell *m_a_poChildren;
    CQuadTreeCell *m_poParent;
    NiPoint2 oMin;
    NiPoint2 oMax;
    NiNodePtr m_spNode;
    std::vector<CQuadTreeItem> m_vecItems;
};

class CQuadTree
{
public:
    CQuadTree();
    ~CQuadTree();
    CQuadTree(const CQuadTree &) = delete;
    CQuadTree &operator=(const CQuadTree &) = delete;

    void fnBuild(const std::vector<CQuadTreeItem> &_rvecItems, ui32x _uiLimit);
    // Children that would hold fewer than half the limit give their items back; denser
    // children split in turn. A cell whose items all lie at one (x, y) never splits: no
    // halving could separate them, so it keeps them whatever the limit.
    void fnSplit(CQuadTreeCell *_poCell, ui32x _uiLimit);

    // Appends (payload, squared distance to the camera) for every item of the visible cells
    // below _poCell, cell by cell, depth first. Hidden cells (application-culled nodes) and
    // their children give nothing. The culler's mask is as it was when the walk ends.
    void fnCollectByDistance(CQuadTreeCell *_poCell, CQuadTreeCuller &_roCuller,
                             std::vector<CQuadTreeCollected> &_rvecOut);
    // True when the cell node's world bound lies wholly outside one active plane. Planes it
    // lies wholly inside are cleared from the mask for the cell's descendants. A node with no
    // bound is never culled: the walk then tests that cell's items one by one.
    bool fnIsCellCulled(CQuadTreeCell *_poCell, CQuadTreeCuller &_roCuller);

    CQuadTreeCell *m_poRoot;
};
