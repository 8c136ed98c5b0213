// A tree group: up to ten thousand far trees of one kind drawn as one static shape, each tree
// a quad turned at random and textured from the kind's composite map at the tree library's
// billboard image for a random view direction.
#pragma once
#include "engine/main/NiColor.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "platform/Types.h"
#include <vector>

class CSpeedTreeRT;

class ForestTreeGroup
{
public:
    // Trees one shape can hold: four vertices each within 16-bit indices.
    static constexpr ui32x ms_uiMaxTrees = 65535 / 4;

    ForestTreeGroup() = default;
    ForestTreeGroup(const ForestTreeGroup &) = delete;
    ForestTreeGroup &operator=(const ForestTreeGroup &) = delete;

    // The generator restarts with seed 1 every time, so the same positions give the same
    // shape. Positions beyond ms_uiMaxTrees are left out (asserted). A tree without
    // billboard data gets an empty quad.
    NiTriShape *fnBuild(CSpeedTreeRT *_poTree, const std::vector<NiPoint3> &_rvecPositions, const NiColorA &_rkColor);

    NiPoint3 m_kBoundCenter = NiPoint3(0.0f, 0.0f, 0.0f);
    f32x m_fBoundRadius = -1.0f; // below 0: not computed yet
    NiTriShapePtr m_spShape;
    std::vector<NiPoint3> m_vecPositions;
};
