// The junction mesher: collects the points, constraint segments and hole seeds of the gap
// between the cut terrain and the road borders, meshes it and turns the triangles into
// shapes "Boolean group" under one node "Boolean geom group", one shape per quad-tree cell.
#pragma once
#include "engine/main/NiNode.h"
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"
#include "stagebuilder/TriangleIO.h"
#include <utility>
#include <vector>

class Landscape;

struct SortPoint
{
    NiPoint3 oPoint;
    NiPoint3 m_kNormal;
    i32x m_iNumber = 0;
};

class TriangleWrapper
{
public:
    typedef std::pair<i32x, i32x> tdSegment;
    // Stands in for the mesher in tests: same contract as `triangulate`.
    typedef void (*tdTriangulate)(const char *, triangulateio *, triangulateio *, triangulateio *);

    explicit TriangleWrapper(Landscape *_pLandscape);
    ~TriangleWrapper();
    TriangleWrapper(const TriangleWrapper &) = delete;
    TriangleWrapper &operator=(const TriangleWrapper &) = delete;

    i32x fnAddPoint(const NiPoint3 &point_, const NiPoint3 &_rkNormal);
    void fnAddSegment(const NiPoint3 &_rkA, const NiPoint3 &_rkB, const NiPoint3 &_rkNormalA, const NiPoint3 &_rkNormalB);
    void fnAddHole(const NiPoint3 &_rkSeed);
    // Null when nothing was added, when the mesher fails, or when the result would not fit
    // 16-bit indices.
    NiNodePtr fnBuild();

    void fnPrepareInput();
    NiNodePtr fnTriangulate();

    static void s_fn_vSetTriangulateHook(tdTriangulate _pfnHook) { ms_pfnTriangulate = _pfnHook; }

    Landscape *m_pLandscape;
    triangulateio ioIn;
    triangulateio ioOut;
    std::vector<SortPoint> m_PointsToSort;
    std::vector<tdSegment> m_vecSegments;
    std::vector<NiPoint3> m_vecHoles;
    NiNodePtr m_spResult;

private:
    void fnFreeRecords();
    f32x fnVertexHeight(f32x _fX, f32x _fY, i32x _iPoint) const;
    NiPoint3 fnVertexNormal(i32x _iPoint) const;
    i32x fnNearestInputPoint(f32x _fX, f32x _fY) const;

    static tdTriangulate ms_pfnTriangulate;
};
