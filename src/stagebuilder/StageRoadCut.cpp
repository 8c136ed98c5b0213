// The road cut: quads removed along the road outlines, constraint segments and hole seeds for
// the junction mesher.
#include "stagebuilder/StageRoadCut.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/TriangleWrapper.h"
#include <cmath>

namespace
{
// Turns built road geometry into removed landscape quads, and into constraint segments and hole
// seeds for the landscape's triangle wrapper. fnCutRoadsIntoTerrain drops null and non-finite
// roads, lets CCutter work through the segments and junctions of the rest, and then places further
// seeds beside the junctions. That order matters, because fnAddHoleBeside looks for the first quad
// that is still there. The points from fnCollectRoadPoints matter to the cut only by being
// present: an empty list stops it.
const NiPoint3 s_kUp(0.0f, 0.0f, 1.0f);

bool s_fn_bFinite(const NiPoint3 &_rkPoint)
{
    return std::isfinite(_rkPoint.x) && std::isfinite(_rkPoint.y) && std::isfinite(_rkPoint.z);
}

bool s_fn_bFinite(const std::vector<EdgePair> &_rvecPairs)
{
    for (const EdgePair &roPair : _rvecPairs)
        if (!s_fn_bFinite(roPair.m_kLeft) || !s_fn_bFinite(roPair.m_kRight))
            return false;
    return true;
}

// One bad coordinate in a cross-section, footprint, outline or junction rejects the whole road, so
// no road is cut halfway.
bool s_fn_bFinite(const RoadCutGeometry &_roRoad)
{
    for (const RoadCutSegment &roSegment : _roRoad.m_vecSegments)
    {
        if (!s_fn_bFinite(roSegment.m_vecCrossSections))
            return false;
        for (const NiPoint3 &rkPoint : roSegment.m_vecFootprints)
            if (!s_fn_bFinite(rkPoint))
                return false;
        for (const auto &roPair : roSegment.m_vecOutline)
            if (!s_fn_bFinite(roPair.first) || !s_fn_bFinite(roPair.second))
                return false;
    }
    for (const RoadCutJunction &roJunction : _roRoad.m_vecJunctions)
        if (!s_fn_bFinite(roJunction.m_a2_vecCrossSections[0]) || !s_fn_bFinite(roJunction.m_a2_vecCrossSections[1]) ||
            !s_fn_bFinite(roJunction.m_kPosition) || !s_fn_bFinite(roJunction.m_kDirection))
            return false;
    return true;
}

// A vector shorter than 0.000001 gives the zero vector, which avoids a division by nearly zero;
// callers can get a zero step back.
NiPoint3 s_fn_kUnit(const NiPoint3 &_rkVector)
{
    f32x fLength = _rkVector.Length();
    return fLength < 0.000001f ? NiPoint3(0.0f, 0.0f, 0.0f) : _rkVector / fLength;
}

// Holds references only, so the landscape must outlive it. The constructor dereferences
// m_pTriangleWrapper, which the caller therefore has to test first.
class CCutter
{
public:
    explicit CCutter(Landscape &_roLandscape) : m_roLandscape(_roLandscape), m_roMesher(*_roLandscape.m_pTriangleWrapper) {}

    void fn_vRemove(const NiPoint3 &_rkA, const NiPoint3 &_rkB)
    {
        m_roLandscape.fnRemoveQuadsAlongSegment(_rkA.x, _rkA.y, _rkB.x, _rkB.y);
    }
    void fn_vSegment(const NiPoint3 &_rkA, const NiPoint3 &_rkB) { m_roMesher.fnAddSegment(_rkA, _rkB, s_kUp, s_kUp); }
    void fn_vHole(const NiPoint3 &_rkSeed) { m_roMesher.fnAddHole(_rkSeed); }

    // Both sides and both diagonals of every quad between consecutive cross-sections; the
    // edges and the end caps become constraints. _bSideSeeds adds the seeds just inside each
    // side that the junctions need.
    void fn_vCrossSections(const std::vector<EdgePair> &_rvecPairs, bool _bSideSeeds)
    {
        // One cross-section bounds no quad, and the last seed below reads index 1.
        if (_rvecPairs.size() < 2)
            return;
        for (size_t i = 0; i + 1 < _rvecPairs.size(); ++i)
        {
            const NiPoint3 &L0 = _rvecPairs[i].m_kLeft, &R0 = _rvecPairs[i].m_kRight;
            const NiPoint3 &L1 = _rvecPairs[i + 1].m_kLeft, &R1 = _rvecPairs[i + 1].m_kRight;
            fn_vRemove(L0, L1);
            fn_vRemove(R0, R1);
            // An inner cross-section is passed twice, as the end of one quad and the start of the
            // next.
            fn_vRemove(L0, R0);
            fn_vRemove(L1, R1);
            fn_vRemove(L0, R1);
            fn_vRemove(R0, L1);
            fn_vSegment(L0, L1);
            fn_vSegment(R0, R1);
            if (_bSideSeeds)
            {
                fn_vHole((L0 + R0 + L1) / 3.0f);
                // The weights are divided by their sum, giving about 0.4975, 0.4975 and 0.005. The
                // seed therefore lies almost at the middle of an edge, drawn slightly towards a
                // third corner.
                fn_vHole((L0 + R0 + L1 * 0.01f) / 2.01f);
                fn_vHole((L1 + R1 + L0 * 0.01f) / 2.01f);
                fn_vHole((L0 + L1 + R0 * 0.01f) / 2.01f);
            }
        }
        // Only the first and last cross-sections become constraints. Sections 0, 1 and 2 give two
        // left edges, two right edges and the ends 0 and 2: one closed outline without inner
        // walls.
        fn_vSegment(_rvecPairs.front().m_kLeft, _rvecPairs.front().m_kRight);
        fn_vSegment(_rvecPairs.back().m_kLeft, _rvecPairs.back().m_kRight);
        fn_vHole((_rvecPairs[0].m_kLeft + _rvecPairs[0].m_kRight + _rvecPairs[1].m_kLeft) / 3.0f);
    }

    void fn_vFootprints(const std::vector<NiPoint3> &_rvecPoints)
    {
        // A count that is not a multiple of four drops the whole list. Zero would pass the
        // remainder test, so the size test catches it.
        if (_rvecPoints.size() <= 3 || _rvecPoints.size() % 4 != 0)
            return;
        for (size_t q = 0; q < _rvecPoints.size(); q += 4)
        {
            const NiPoint3 *P = &_rvecPoints[q];
            for (i32x i = 0; i < 4; ++i)
            {
                // The remainder closes the loop: 0-1, 1-2, 2-3, 3-0.
                fn_vRemove(P[i], P[(i + 1) % 4]);
                fn_vSegment(P[i], P[(i + 1) % 4]);
            }
            fn_vHole((P[0] + P[1] + P[2] + P[3]) / 4.0f);
            fn_vRemove(P[0], P[2]);
            fn_vHole((P[0] + P[2]) / 2.0f);
            // Seeds lie at 10, 50 and 90 percent of each diagonal. With P[0] at (0, 0) and P[2] at
            // (10, 10) they are (1, 1), (5, 5) and (9, 9).
            fn_vHole(P[2] * 0.9f + P[0] * 0.1f);
            fn_vHole(P[2] * 0.1f + P[0] * 0.9f);
            fn_vRemove(P[1], P[3]);
            fn_vHole((P[1] + P[3]) / 2.0f);
            fn_vHole(P[3] * 0.9f + P[1] * 0.1f);
            fn_vHole(P[3] * 0.1f + P[1] * 0.9f);
        }
    }

private:
    Landscape &m_roLandscape;
    TriangleWrapper &m_roMesher;
};
}

void fnCollectRoadPoints(const std::vector<const RoadCutGeometry *> &_rvecRoads, std::vector<NiPoint3> &_rvecPoints)
{
    _rvecPoints.clear();
    _rvecPoints.reserve(1024);
    for (const RoadCutGeometry *poRoad : _rvecRoads)
        if (poRoad)
            for (const RoadCutSegment &roSegment : poRoad->m_vecSegments)
                for (const auto &roPair : roSegment.m_vecOutline)
                {
                    _rvecPoints.push_back(roPair.first);
                    _rvecPoints.push_back(roPair.second);
                }
}

bool fn_bJunctionSides(i32x _iType, const NiPoint3 &_rkDirection, NiPoint3 &_rkA, NiPoint3 &_rkB)
{
    const NiPoint3 &d = _rkDirection;
    // For d = (1, 0, 0) this is (0, 1, 0), so type 4 gives B = (1, -1, 0). B is not always of unit
    // length; the cut normalises it.
    const NiPoint3 l = s_kUp.Cross(d);
    switch (_iType)
    {
    case 0: _rkA = -d, _rkB = l - d; return true;
    case 1: _rkA = d, _rkB = l; return true;
    case 2: _rkA = d, _rkB = l + d; return true;
    case 4: _rkA = d, _rkB = d - l; return true;
    case 5: _rkA = d, _rkB = -l; return true;
    case 6: _rkA = -d, _rkB = -l - d; return true;
    default: _rkA = _rkB = NiPoint3(0.0f, 0.0f, 0.0f); return false;
    }
}

void fnAddHoleBeside(Landscape &_roLandscape, const NiPoint3 &_rkPosition, const NiPoint3 &_rkStep)
{
    if (!_roLandscape.m_pTriangleWrapper)
        return;
    for (i32x k = 1; k <= 3; ++k)
    {
        // A candidate off the terrain or on a removed quad passes the turn to the next. The first
        // other one ends the search, even if it lies on a grid line and gives no seed. From (10,
        // 10) with step (2, 0), if (12, 10) is removed and (14, 10) is not, (16, 10) is never
        // tried.
        NiPoint3 kCandidate = _rkPosition + _rkStep * f32x(k);
        NiPoint2 kLocal = _roLandscape.fnWorldToLocal(kCandidate.x, kCandidate.y);
        if (!_roLandscape.IsInTerrainLocal(kLocal.x, kLocal.y) || _roLandscape.fnIsQuadRemovedAt(kCandidate.x, kCandidate.y))
            continue;
        if (!_roLandscape.fnIsOnGridLine(kCandidate.x, kCandidate.y))
            _roLandscape.m_pTriangleWrapper->fnAddHole(kCandidate);
        return;
    }
}

void fnCutRoadsIntoTerrain(Landscape &_roLandscape, const std::vector<const RoadCutGeometry *> &_rvecRoads,
                           const std::vector<NiPoint3> &_rvecPoints, const NiPoint3 &_rkMin, const NiPoint3 &_rkMax)
{
    if (_rvecPoints.empty() || !_roLandscape.m_pTriangleWrapper)
        return;
    std::vector<const RoadCutGeometry *> vecRoads;
    for (size_t r = 0; r < _rvecRoads.size(); ++r)
    {
        if (!_rvecRoads[r])
            continue;
        if (!s_fn_bFinite(*_rvecRoads[r]))
        {
            ZV_ASSERT(false, "road geometry holds a point that is not a number");
            // The number is the position in the caller's list, null entries included.
            Log::m_fn_poPrintLine("[StageData] road %u: its geometry holds a point that is not a number, not cut", ui32x(r));
            continue;
        }
        vecRoads.push_back(_rvecRoads[r]);
    }
    CCutter oCutter(_roLandscape);
    for (const RoadCutGeometry *poRoad : vecRoads)
    {
        for (const RoadCutSegment &roSegment : poRoad->m_vecSegments)
        {
            oCutter.fn_vCrossSections(roSegment.m_vecCrossSections, false);
            oCutter.fn_vFootprints(roSegment.m_vecFootprints);
        }
        for (const RoadCutJunction &roJunction : poRoad->m_vecJunctions)
            for (const std::vector<EdgePair> &rvecPairs : roJunction.m_a2_vecCrossSections)
                oCutter.fn_vCrossSections(rvecPairs, true);
    }

    const f32x fDX = std::fabs(_rkMin.x - _rkMax.x), fDY = std::fabs(_rkMin.y - _rkMax.y);
    const f32x fTileX = _roLandscape.m_iNumTileX > 0 ? fDX / f32x(_roLandscape.m_iNumTileX) : 0.0f;
    const f32x fTileY = _roLandscape.m_iNumTileY > 0 ? fDY / f32x(_roLandscape.m_iNumTileY) : 0.0f;
    // The shorter tile side is the step length. An extent of 1000 by 600 with 50 by 40 tiles gives
    // sides of 20 and 15, so s is 15.
    const f32x s = fTileY < fTileX ? fTileY : fTileX;
    for (const RoadCutGeometry *poRoad : vecRoads)
        for (const RoadCutJunction &roJunction : poRoad->m_vecJunctions)
        {
            NiPoint3 A, B;
            fn_bJunctionSides(roJunction.m_iType, roJunction.m_kDirection, A, B);
            // The result of fn_bJunctionSides is not needed: a type without sides leaves B at
            // zero.
            if (B.x == 0.0f && B.y == 0.0f && B.z == 0.0f)
                continue;
            const NiPoint3 a = s_fn_kUnit(A), b = s_fn_kUnit(B);
            // The four steps point diagonally between the two directions. With a = (1, 0, 0), b =
            // (0, 1, 0) and s = 15, S1 is about (10.6, 10.6, 0), S2 (-10.6, 10.6, 0), and S3 and
            // S4 are their opposites.
            const NiPoint3 S1 = s_fn_kUnit(a + b) * s, S2 = s_fn_kUnit(b - a) * s, S3 = s_fn_kUnit(-(a + b)) * s,
                           S4 = s_fn_kUnit(a - b) * s;
            const NiPoint3 &P = roJunction.m_kPosition;
            // Mode 2 seeds only the two steps leaning towards b. Mode 0 seeds all four, and only
            // for types 1 and 5, where B is square to the direction.
            if (roJunction.m_iMode == 2)
            {
                fnAddHoleBeside(_roLandscape, P, S1);
                fnAddHoleBeside(_roLandscape, P, S2);
            }
            else if (roJunction.m_iMode == 0 && (roJunction.m_iType == 1 || roJunction.m_iType == 5))
            {
                fnAddHoleBeside(_roLandscape, P, S1);
                fnAddHoleBeside(_roLandscape, P, S3);
                fnAddHoleBeside(_roLandscape, P, S2);
                fnAddHoleBeside(_roLandscape, P, S4);
            }
        }
}
