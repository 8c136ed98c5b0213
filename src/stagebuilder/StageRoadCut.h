// Cutting the roads into the terrain: the quads under every road surface, junction and
// building footprint are removed, and their outlines reach the junction mesher as constraint
// segments with hole seeds inside the surfaces and beside the junctions.
// What the cut reads of a road's built geometry is gathered here, so that the cut does not
// depend on how the road builders store it.
#pragma once
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"
#include "stagebuilder/EdgePair.h"
#include <utility>
#include <vector>

class Landscape;

struct RoadCutSegment
{
    std::vector<EdgePair> m_vecCrossSections;
    // Points in groups of four, in order around each quad.
    std::vector<NiPoint3> m_vecFootprints;
    std::vector<std::pair<NiPoint3, NiPoint3>> m_vecOutline;
};

struct RoadCutJunction
{
    std::vector<EdgePair> m_a2_vecCrossSections[2];
    NiPoint3 m_kPosition;
    NiPoint3 m_kDirection;
    i32x m_iMode = 0;
    i32x m_iType = 0; // 0 to 6
};

struct RoadCutGeometry
{
    std::vector<RoadCutSegment> m_vecSegments;
    std::vector<RoadCutJunction> m_vecJunctions;
};

// Empties the vector, then appends both points of every outline pair of every segment of
// every road.
void fnCollectRoadPoints(const std::vector<const RoadCutGeometry *> &_rvecRoads, std::vector<NiPoint3> &_rvecPoints);
// Nothing when the outline points are empty. A road whose geometry holds a non-finite value
// is reported and cuts nothing.
void fnCutRoadsIntoTerrain(Landscape &_roLandscape, const std::vector<const RoadCutGeometry *> &_rvecRoads,
                           const std::vector<NiPoint3> &_rvecPoints, const NiPoint3 &_rkMin, const NiPoint3 &_rkMax);
// Tries P + S, P + 2S, P + 3S: the first on a quad that is not removed becomes a hole seed,
// unless it lies on a grid line.
void fnAddHoleBeside(Landscape &_roLandscape, const NiPoint3 &_rkPosition, const NiPoint3 &_rkStep);
// The directions A and B beside a junction of the given type, from its direction d and l,
// d turned a quarter to the left; false for type 3 and unknown types.
bool fn_bJunctionSides(i32x _iType, const NiPoint3 &_rkDirection, NiPoint3 &_rkA, NiPoint3 &_rkB);
