// The junction mesher's input preparation (snapping, merging and renumbering of the points
// the callers add) and the conversion of the mesher's triangles into quad-tree shapes.
#include "stagebuilder/TriangleWrapper.h"
#include "basic/Assert.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiGeometry.h"
#include "stagebuilder/BlocPreProcess.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/QuadTree.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

// Turns loose points, segments and hole seeds into a triangle mesh, grouped by quad-tree cell
// under one node. The add calls only collect; fnBuild then runs fnPrepareInput, which merges near
// points and fills ioIn, and fnTriangulate, which runs the mesher into ioOut and reads it back.
// Numbering links the steps: after merging, a point's position in m_PointsToSort is also its
// mesher number and its marker, so the heights and normals that the flat mesher does not carry can
// be looked up afterwards. Both records must therefore live until the last vertex is written.
TriangleWrapper::tdTriangulate TriangleWrapper::ms_pfnTriangulate = nullptr;

namespace
{
// A value that is not a number sorts after every number, so that the order stays strict for
// any input; the mesher then refuses such points.
bool s_fn_bLess(f32x _fA, f32x _fB)
{
    // With a plain `<`, a NaN would count as equal to every number and std::sort would lose its
    // strict weak order. Here (5, NaN) gives true, (NaN, 5) gives false and (NaN, NaN) gives
    // false.
    const bool bNanA = std::isnan(_fA), bNanB = std::isnan(_fB);
    return bNanA != bNanB ? bNanB : (!bNanA && _fA < _fB);
}

bool s_fn_bLessXY(const SortPoint &_roA, const SortPoint &_roB)
{
    // y decides only when neither x is less than the other. The comparison is exact, with no
    // tolerance, because a tolerant one would not be a valid sort order.
    if (s_fn_bLess(_roA.oPoint.x, _roB.oPoint.x) || s_fn_bLess(_roB.oPoint.x, _roA.oPoint.x))
        return s_fn_bLess(_roA.oPoint.x, _roB.oPoint.x);
    return s_fn_bLess(_roA.oPoint.y, _roB.oPoint.y);
}

// Tests each axis separately, and the limit itself is outside. The relation is not transitive: on
// one y, 1.00 matches 1.04 and 1.04 matches 1.08, but 1.00 does not match 1.08. Groups are
// therefore always measured against their first point. A NaN matches nothing, not even itself.
bool s_fn_bSamePlace(const SortPoint &_roA, const SortPoint &_roB)
{
    return std::fabs(_roA.oPoint.x - _roB.oPoint.x) < 0.05f && std::fabs(_roA.oPoint.y - _roB.oPoint.y) < 0.05f;
}
}

TriangleWrapper::TriangleWrapper(Landscape *_pLandscape) : m_pLandscape(_pLandscape)
{
    // fnFreeRecords frees every pointer in both records, so they must start as null.
    std::memset(&ioIn, 0, sizeof(ioIn));
    std::memset(&ioOut, 0, sizeof(ioOut));
}

TriangleWrapper::~TriangleWrapper()
{
    // Records are still held here if fnPrepareInput ran without a following fnTriangulate.
    fnFreeRecords();
    m_spResult = nullptr;
}

// The number returned is the insertion position. It is meant for m_vecSegments, and fnPrepareInput
// translates it once sorting and merging have moved the points.
i32x TriangleWrapper::fnAddPoint(const NiPoint3 &point_, const NiPoint3 &_rkNormal)
{
    ZV_ASSERT(!m_pLandscape ||
                  (point_.x >= m_pLandscape->GetBoundMin().x && point_.x <= m_pLandscape->GetBoundMax().x &&
                   point_.y >= m_pLandscape->GetBoundMin().y && point_.y <= m_pLandscape->GetBoundMax().y),
              "error");
    SortPoint oPoint;
    oPoint.oPoint = point_;
    oPoint.m_kNormal = _rkNormal;
    oPoint.m_iNumber = i32x(m_PointsToSort.size());
    m_PointsToSort.push_back(oPoint);
    return oPoint.m_iNumber;
}

void TriangleWrapper::fnAddSegment(const NiPoint3 &_rkA, const NiPoint3 &_rkB, const NiPoint3 &_rkNormalA,
                                   const NiPoint3 &_rkNormalB)
{
    // Each segment adds two points of its own, even where it continues the previous one. Shared
    // ends become a single point only when fnPrepareInput merges them.
    i32x a = fnAddPoint(_rkA, _rkNormalA);
    i32x b = fnAddPoint(_rkB, _rkNormalB);
    m_vecSegments.emplace_back(std::min(a, b), std::max(a, b));
}

void TriangleWrapper::fnAddHole(const NiPoint3 &_rkSeed)
{
    // Only exact repeats are skipped. Seeds that differ just in z both stay, though the mesher
    // receives only x and y.
    for (const NiPoint3 &rkHole : m_vecHoles)
        if (rkHole.x == _rkSeed.x && rkHole.y == _rkSeed.y && rkHole.z == _rkSeed.z)
            return;
    m_vecHoles.push_back(_rkSeed);
}

// The order is fixed, since fnTriangulate reads only what fnPrepareInput left in ioIn. With no
// points added, ioIn stays empty and the result is null.
NiNodePtr TriangleWrapper::fnBuild()
{
    fnPrepareInput();
    return fnTriangulate();
}

void TriangleWrapper::fnPrepareInput()
{
    if (m_PointsToSort.empty())
        return;
    // Maps the number handed out by fnAddPoint to the merged position. For 0:(5,0), 1:(1,0),
    // 2:(1.02,0) the sorted order is 1, 2, 0 and the map becomes {1, 0, 0}. Segment (0,1) then
    // turns into (1,0), and segment (1,2) into (0,0), which is dropped.
    std::vector<i32x> oldtoNewIndexes(m_PointsToSort.size(), 0);
    std::sort(m_PointsToSort.begin(), m_PointsToSort.end(), s_fn_bLessXY);
    for (size_t q = 0; q < m_PointsToSort.size(); ++q)
    {
        const SortPoint &roQ = m_PointsToSort[q];
        // The list is sorted by x, so the scan can stop at the first point 0.1 or more away. The
        // absolute value is needed because an earlier snap may have moved a later entry to the
        // left of this one.
        for (size_t r = q + 1; r < m_PointsToSort.size() && std::fabs(m_PointsToSort[r].oPoint.x - roQ.oPoint.x) < 0.1f;
             ++r)
        {
            SortPoint &roR = m_PointsToSort[r];
            if (std::fabs(roR.oPoint.x - roQ.oPoint.x) < 0.05f && std::fabs(roR.oPoint.y - roQ.oPoint.y) < 0.05f)
            {
                // The whole point is copied, z included, so merged points also agree in height.
                // With x of 1.00, 1.04 and 1.08 on one y, the second becomes 1.00 and the third
                // stays.
                roR.oPoint = roQ.oPoint;
                roR.m_kNormal = roQ.m_kNormal;
            }
        }
    }
    // Snapping changed coordinates in place, so the order must be restored before equal points can
    // be grouped as neighbours.
    std::sort(m_PointsToSort.begin(), m_PointsToSort.end(), s_fn_bLessXY);

    i32x nbVertexUnique = 0;
    for (size_t s = 0; s < m_PointsToSort.size();)
    {
        size_t p = s;
        // The `p == s` test lets a group always take its first point. A NaN point does not match
        // itself, and without this test the outer loop would never advance.
        for (; p < m_PointsToSort.size() && (p == s || s_fn_bSamePlace(m_PointsToSort[p], m_PointsToSort[s])); ++p)
        {
            ZV_ASSERT(m_PointsToSort[p].oPoint.z == m_PointsToSort[s].oPoint.z,
                      "deux points identiques en X/Y et pas Z!");
            if (size_t(m_PointsToSort[p].m_iNumber) < oldtoNewIndexes.size())
                oldtoNewIndexes[size_t(m_PointsToSort[p].m_iNumber)] = nbVertexUnique;
        }
        ++nbVertexUnique;
        s = p;
    }
    ZV_ASSERT(oldtoNewIndexes.size() == m_PointsToSort.size(), "error");

    std::vector<SortPoint> vecUnique;
    vecUnique.reserve(size_t(nbVertexUnique));
    // Uses the same test against the first point of the group as the numbering loop above, so
    // position k here is the new number k given there.
    for (const SortPoint &roPoint : m_PointsToSort)
        if (vecUnique.empty() || !s_fn_bSamePlace(roPoint, vecUnique.back()))
            vecUnique.push_back(roPoint);
    m_PointsToSort.swap(vecUnique);
    ZV_ASSERT(size_t(nbVertexUnique) == m_PointsToSort.size(), "error");

    // Releases the records of an earlier run before their pointers are overwritten.
    fnFreeRecords();
    const size_t n = m_PointsToSort.size();
    ioIn.numberofpoints = i32x(n);
    ioIn.pointlist = static_cast<double *>(std::malloc(n * 2 * sizeof(double)));
    ioIn.pointmarkerlist = static_cast<int *>(std::malloc(n * sizeof(int)));
    if (!ioIn.pointlist || !ioIn.pointmarkerlist)
    {
        // This also zeroes numberofpoints, which makes fnTriangulate return null.
        fnFreeRecords();
        return;
    }
    for (size_t k = 0; k < n; ++k)
    {
        ioIn.pointlist[2 * k] = double(m_PointsToSort[k].oPoint.x);
        ioIn.pointlist[2 * k + 1] = double(m_PointsToSort[k].oPoint.y);
        // The marker is the point's own position in m_PointsToSort; fnVertexNormal reads it back
        // from the output.
        ioIn.pointmarkerlist[k] = i32x(k);
    }

    std::vector<tdSegment> vecSegments;
    for (const tdSegment &roSegment : m_vecSegments)
    {
        // A number that was never handed out cannot be renumbered: such a segment is dropped.
        if (roSegment.first < 0 || roSegment.second < 0 || size_t(roSegment.first) >= oldtoNewIndexes.size() ||
            size_t(roSegment.second) >= oldtoNewIndexes.size())
        {
            ZV_ASSERT(false, "indexStart < oldtoNewIndexes.size() && indexEnd < oldtoNewIndexes.size()");
            continue;
        }
        vecSegments.emplace_back(oldtoNewIndexes[size_t(roSegment.first)], oldtoNewIndexes[size_t(roSegment.second)]);
    }
    // Sorting brings equal pairs together, as std::unique removes only neighbours.
    std::sort(vecSegments.begin(), vecSegments.end());
    vecSegments.erase(std::unique(vecSegments.begin(), vecSegments.end()), vecSegments.end());
    // A segment whose two ends merged into one point has no length left and constrains nothing.
    vecSegments.erase(std::remove_if(vecSegments.begin(), vecSegments.end(),
                                     [](const tdSegment &_roSegment) { return _roSegment.first == _roSegment.second; }),
                      vecSegments.end());
    m_vecSegments = vecSegments;
    // Without segments the list stays null. As the mesher runs with "p", nothing then stops the
    // eating from outside, no triangle remains and fnTriangulate returns null.
    if (!vecSegments.empty())
    {
        ioIn.segmentlist = static_cast<int *>(std::malloc(vecSegments.size() * 2 * sizeof(int)));
        if (ioIn.segmentlist)
        {
            for (size_t s = 0; s < vecSegments.size(); ++s)
            {
                ioIn.segmentlist[2 * s] = vecSegments[s].first;
                ioIn.segmentlist[2 * s + 1] = vecSegments[s].second;
            }
            ioIn.numberofsegments = i32x(vecSegments.size());
        }
    }
    if (!m_vecHoles.empty())
    {
        ioIn.holelist = static_cast<double *>(std::malloc(m_vecHoles.size() * 2 * sizeof(double)));
        if (ioIn.holelist)
        {
            for (size_t h = 0; h < m_vecHoles.size(); ++h)
            {
                ioIn.holelist[2 * h] = double(m_vecHoles[h].x);
                ioIn.holelist[2 * h + 1] = double(m_vecHoles[h].y);
            }
            ioIn.numberofholes = i32x(m_vecHoles.size());
        }
    }
}

NiNodePtr TriangleWrapper::fnTriangulate()
{
    if (ioIn.numberofpoints == 0 || !ioIn.pointlist)
        return nullptr;
    bool bFailed = false;
    // "z" has to match the zero-based numbers written by fnPrepareInput. Only an int is caught, so
    // a hook must report failure that way too; another exception type would pass through with the
    // records still held.
    try
    {
        (ms_pfnTriangulate ? ms_pfnTriangulate : triangulate)("-zpV", &ioIn, &ioOut, nullptr);
    }
    catch (int)
    {
        // Whatever the mesher left in the output is not a result.
        bFailed = true;
    }
    // The triangle limit also protects the 16-bit triangle count of each shape below: 65535
    // passes, 65536 is refused.
    if (bFailed || ioOut.numberoftriangles <= 0 || ioOut.numberoftriangles >= 65536 || ioOut.numberofpoints >= 65536 ||
        !ioOut.trianglelist || !ioOut.pointlist)
    {
        fnFreeRecords();
        return nullptr;
    }
    const i32x iOutPoints = ioOut.numberofpoints;
    std::vector<CQuadTreeItem> vecItems(size_t(ioOut.numberoftriangles));
    for (i32x t = 0; t < ioOut.numberoftriangles; ++t)
    {
        f32x fX = 0.0f, fY = 0.0f;
        for (i32x k = 0; k < 3; ++k)
        {
            i32x v = ioOut.trianglelist[3 * t + k];
            // Checked for all triangles before anything is attached to the scene, so the later
            // loops can index pointlist without testing again.
            if (v < 0 || v >= iOutPoints)
            {
                fnFreeRecords();
                return nullptr;
            }
            fX += f32x(ioOut.pointlist[2 * v]);
            fY += f32x(ioOut.pointlist[2 * v + 1]);
        }
        // A triangle enters the tree as a single point, its centroid, with its number as payload.
        // Corners (0,0), (3,0), (0,3) give about (1,1).
        vecItems[size_t(t)] = CQuadTreeItem{fX * 0.33333334f, fY * 0.33333334f, 0.0f, t};
    }

    CQuadTree oTree;
    oTree.fnBuild(vecItems, 400);
    // oTree is local, so m_spResult keeps the root node referenced after it is gone.
    m_spResult = oTree.m_poRoot->m_spNode;
    m_spResult->SetName("Boolean geom group");
    if (m_pLandscape && m_pLandscape->m_pScene)
        m_pLandscape->m_pScene->AttachChild(m_spResult);

    std::vector<CQuadTreeCell *> vecCells;
    // Lists the cells children first, then the parent. The lambda receives itself as an argument
    // because it cannot name itself while its type is being deduced.
    auto fn_vOrder = [&vecCells](auto &&_rfnSelf, CQuadTreeCell *_poCell) -> void {
        if (_poCell->m_a_poChildren)
            for (i32x i = 0; i < 4; ++i)
                _rfnSelf(_rfnSelf, &_poCell->m_a_poChildren[i]);
        vecCells.push_back(_poCell);
    };
    fn_vOrder(fn_vOrder, oTree.m_poRoot);

    for (CQuadTreeCell *poCell : vecCells)
    {
        if (poCell->m_vecItems.empty())
            continue;
        // Maps mesh point numbers to numbers local to this shape. The first pass only gathers the
        // distinct points; the loop below numbers them in ascending order. Triangles (7,2,9) and
        // (9,2,4) give 2, 4, 7, 9 the local numbers 0 to 3, so the indices are 2,0,3 and 3,0,1.
        std::map<i32x, ui16x> mapLocal;
        for (const CQuadTreeItem &roItem : poCell->m_vecItems)
            for (i32x k = 0; k < 3; ++k)
            {
                i32x currentIndex = 3 * roItem.m_iPayload + k;
                ZV_ASSERT(currentIndex < (3 * ioOut.numberoftriangles), "index out of range");
                mapLocal.emplace(ioOut.trianglelist[currentIndex], 0);
            }
        if (mapLocal.size() > 65535)
            continue;
        ui16x usVertices = ui16x(mapLocal.size());
        NiPoint3 *pkVertex = new NiPoint3[usVertices];
        NiPoint3 *pkNormal = new NiPoint3[usVertices];
        ui16x usLocal = 0;
        for (auto &roEntry : mapLocal)
        {
            roEntry.second = usLocal;
            f32x fX = f32x(ioOut.pointlist[2 * roEntry.first]), fY = f32x(ioOut.pointlist[2 * roEntry.first + 1]);
            // The mesher works in x and y only, so z is put back here.
            pkVertex[usLocal] = NiPoint3(fX, fY, fnVertexHeight(fX, fY, roEntry.first));
            pkNormal[usLocal] = fnVertexNormal(roEntry.first);
            ++usLocal;
        }
        ui16x usTriangles = ui16x(poCell->m_vecItems.size());
        ui16x *pusIndex = new ui16x[size_t(usTriangles) * 3];
        for (size_t t = 0; t < poCell->m_vecItems.size(); ++t)
            for (i32x k = 0; k < 3; ++k)
                pusIndex[3 * t + size_t(k)] = mapLocal[ioOut.trianglelist[3 * poCell->m_vecItems[t].m_iPayload + k]];
        NiTriShapeData *pkData =
            new NiTriShapeData(usVertices, pkVertex, pkNormal, nullptr, nullptr, 0, 0, usTriangles, pusIndex);
        pkData->SetConsistency(NiGeometryData::STATIC);
        NiTriShape *pkShape = new NiTriShape(pkData);
        pkShape->SetName("Boolean group");
        pkShape->Update(0.0f, true);
        poCell->m_spNode->AttachChild(pkShape);
    }
    fn_vOptimizeNode(m_spResult);
    // Must come after the last vertex, since the height and normal lookups read ioIn and ioOut.
    fnFreeRecords();
    return m_spResult;
}

void TriangleWrapper::fnFreeRecords()
{
    // The mesher hands the input's hole list back as the output's, and freeing it through both
    // records would be a double free.
    if (ioOut.holelist == ioIn.holelist)
        ioOut.holelist = nullptr;
    for (triangulateio *poRecord : {&ioIn, &ioOut})
    {
        std::free(poRecord->pointlist);
        std::free(poRecord->pointattributelist);
        std::free(poRecord->pointmarkerlist);
        std::free(poRecord->trianglelist);
        std::free(poRecord->triangleattributelist);
        std::free(poRecord->trianglearealist);
        std::free(poRecord->neighborlist);
        std::free(poRecord->segmentlist);
        std::free(poRecord->segmentmarkerlist);
        std::free(poRecord->holelist);
        std::free(poRecord->regionlist);
        std::free(poRecord->edgelist);
        std::free(poRecord->edgemarkerlist);
        std::free(poRecord->normlist);
        // Cleared pointers and counts make a repeated call harmless, such as the destructor's
        // after fnTriangulate.
        std::memset(poRecord, 0, sizeof(*poRecord));
    }
}

// Scans all input points and compares squared distances, which rank the same as real ones. On a
// tie the lower number wins; with no points the answer is 0, so callers check the range.
i32x TriangleWrapper::fnNearestInputPoint(f32x _fX, f32x _fY) const
{
    i32x iBest = 0;
    f32x fBest = FLT_MAX;
    for (i32x i = 0; i < ioIn.numberofpoints; ++i)
    {
        f32x dx = _fX - f32x(ioIn.pointlist[2 * i]), dy = _fY - f32x(ioIn.pointlist[2 * i + 1]);
        f32x d = dx * dx + dy * dy;
        if (d < fBest)
        {
            fBest = d;
            iBest = i;
        }
    }
    return iBest;
}

f32x TriangleWrapper::fnVertexHeight(f32x _fX, f32x _fY, i32x _iPoint) const
{
    // The landscape's height wins even for input points that brought their own z. FLT_MAX is taken
    // as no height at this place.
    f32x h = m_pLandscape ? m_pLandscape->fnGetVertexHeightAt(_fX, _fY) : FLT_MAX;
    if (h != FLT_MAX)
        return h;
    // Input points keep their numbers in the output. With 10 input points, 4 is looked up
    // directly, while 12 was added at a crossing and takes the nearest input point.
    i32x iInput = _iPoint < ioIn.numberofpoints ? _iPoint : fnNearestInputPoint(_fX, _fY);
    return size_t(iInput) < m_PointsToSort.size() ? m_PointsToSort[size_t(iInput)].oPoint.z : 0.0f;
}

NiPoint3 TriangleWrapper::fnVertexNormal(i32x _iPoint) const
{
    // An added point has no unique point of its own (its marker is the mesher's): it takes
    // the normal of the nearest input point, as it takes that point's height.
    i32x iInput = _iPoint;
    // This test must precede the marker lookup: added points carry marker 1, which would give them
    // all the normal of point 1.
    if (_iPoint >= ioIn.numberofpoints)
        iInput = fnNearestInputPoint(f32x(ioOut.pointlist[2 * _iPoint]), f32x(ioOut.pointlist[2 * _iPoint + 1]));
    else if (ioOut.pointmarkerlist)
        iInput = ioOut.pointmarkerlist[_iPoint];
    // The cast turns a negative marker into a huge value, so it also ends at the upright default
    // normal.
    return size_t(iInput) < m_PointsToSort.size() ? m_PointsToSort[size_t(iInput)].m_kNormal : NiPoint3(0.0f, 0.0f, 1.0f);
}
