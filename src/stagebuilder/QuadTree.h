// CQuadTree: placed items (ground-plane points with a height and a payload) sorted into
// square-ish cells, each cell with an engine node so that the scene mirrors the tree and the
// engine culls a whole cell at once. Here the tree is built; users walk cells and items.
#pragma once
#include "engine/main/NiNode.h"
#include "engine/main/NiPoint2.h"
#include "platform/Types.h"
#include <vector>

struct CQuadTreeItem
{
    f32x x = 0.0f, y = 0.0f, z = 0.0f;
    i32x m_iPayload = 0;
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
    // children split in turn. A cell of no extent (items at one spot) never splits.
    void fnSplit(CQuadTreeCell *_poCell, ui32x _uiLimit);

    CQuadTreeCell *m_poRoot;
};
