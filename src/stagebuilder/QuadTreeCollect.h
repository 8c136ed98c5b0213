// The quad tree's walk by distance to a camera: the items of the cells the camera may see,
// each with its squared distance. Kept beside the tree so that the audience controller does
// not depend on how the tree is built.
#pragma once
#include "engine/main/NiPlane.h"
#include "engine/main/NiPoint3.h"
#include "stagebuilder/QuadTree.h"
#include <vector>

class NiCamera;

// The camera as a walk sees it: its world position, its six world planes (normals pointing
// inside) and the mask of the planes still to test.
struct CQuadTreeCuller
{
    NiPoint3 m_kPosition;
    NiPlane m_a6_kPlanes[6];
    ui32x m_uiActiveMask = 0;
};

struct CQuadTreeCollected
{
    i32x m_iPayload;
    f32x m_fSqrDistance;
};

// The camera's current world location, planes and active mask.
CQuadTreeCuller fn_oMakeQuadTreeCuller(const NiCamera *_pkCamera);
// True when the cell's world sphere lies wholly behind an active plane; planes the sphere is
// wholly inside are cleared from the mask. A cell of no extent has no usable sphere: it is
// never culled here and its items are tested one by one.
bool fn_bIsQuadTreeCellCulled(const CQuadTreeCell *_poCell, CQuadTreeCuller &_roCuller);
// Appends, from the cell down, the items the camera may see; hidden cells are skipped. The
// mask is restored on return.
void fn_vCollectQuadTreeByDistance(const CQuadTreeCell *_poCell, CQuadTreeCuller &_roCuller,
                                   std::vector<CQuadTreeCollected> &_rvecOut);
