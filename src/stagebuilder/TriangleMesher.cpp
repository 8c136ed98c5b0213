// `triangulate` over CGAL's constrained Delaunay triangulation (exact predicates, crossing
// constraints allowed). The only file that includes CGAL: its headers are heavy.
//
// What callers may rely on, as with the Triangle library this call stands in for:
// - every segment is a union of triangle edges; crossing segments meet at an added point;
// - under "p", triangles reachable from outside the hull without crossing a segment are
//   removed, and so are those reachable from each hole seed; a seed outside every triangle
//   is ignored (this is Triangle's "eating", not the odd-nesting rule of CGAL's examples);
// - the output holds the input points first, with their own numbers and markers, then the
//   added points;
// - any failure (CGAL exception, bad input, no memory) is thrown as an int.
// Where results may differ from Triangle's: the diagonal chosen among cocircular points,
// the order of the triangles, the position and numbering of added crossing points (CGAL
// computes the crossing in floating point), and the statistics "V" prints (one log line).
// Added points carry the marker 1, Triangle's default marker of points on segments.
#include "stagebuilder/TriangleIO.h"
#include "basic/Log.h"
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <algorithm>
#include <vector>

namespace
{
typedef CGAL::Exact_predicates_inexact_constructions_kernel tdKernel;
// -1 until numbered: CGAL leaves a new vertex's info default-constructed.
struct SPointNumber
{
    int n = -1;
};
typedef CGAL::Triangulation_vertex_base_with_info_2<SPointNumber, tdKernel> tdVertexBase;
typedef CGAL::Triangulation_face_base_with_info_2<int, tdKernel> tdFaceInfo;
typedef CGAL::Constrained_triangulation_face_base_2<tdKernel, tdFaceInfo> tdFaceBase;
typedef CGAL::Triangulation_data_structure_2<tdVertexBase, tdFaceBase> tdStructure;
typedef CGAL::Constrained_Delaunay_triangulation_2<tdKernel, tdStructure, CGAL::Exact_predicates_tag> tdMesh;

enum : int
{
    FACE_KEPT = 0,
    FACE_EATEN = 1
};

// Removes every finite face reachable from the seeds without crossing a constrained edge.
void s_fn_vEat(tdMesh &_roMesh, std::deque<tdMesh::Face_handle> &_rdqueFaces)
{
    while (!_rdqueFaces.empty())
    {
        tdMesh::Face_handle hFace = _rdqueFaces.front();
        _rdqueFaces.pop_front();
        for (int i = 0; i < 3; ++i)
        {
            if (hFace->is_constrained(i))
                continue;
            tdMesh::Face_handle hNext = hFace->neighbor(i);
            if (_roMesh.is_infinite(hNext) || hNext->info() == FACE_EATEN)
                continue;
            hNext->info() = FACE_EATEN;
            _rdqueFaces.push_back(hNext);
        }
    }
}

template <typename T> T *s_fn_pAllocate(size_t _uiCount)
{
    T *p = static_cast<T *>(std::malloc(std::max<size_t>(_uiCount, 1) * sizeof(T)));
    if (!p)
        throw 1;
    return p;
}

void s_fn_vTriangulate(const char *_szSwitches, triangulateio *_poIn, triangulateio *_poOut)
{
    const bool bZero = std::strchr(_szSwitches, 'z') != nullptr;
    const bool bSegments = std::strchr(_szSwitches, 'p') != nullptr;
    const bool bVerbose = std::strchr(_szSwitches, 'V') != nullptr;
    const int iBase = bZero ? 0 : 1;
    const int iPoints = _poIn->numberofpoints;
    if (iPoints < 3 || !_poIn->pointlist)
        throw 1;
    for (int i = 0; i < 2 * iPoints; ++i)
        if (!std::isfinite(_poIn->pointlist[i]))
            throw 1;

    tdMesh oMesh;
    std::vector<tdMesh::Vertex_handle> vecInput(static_cast<size_t>(iPoints));
    for (int i = 0; i < iPoints; ++i)
    {
        tdMesh::Vertex_handle hVertex = oMesh.insert(tdMesh::Point(_poIn->pointlist[2 * i], _poIn->pointlist[2 * i + 1]));
        // A duplicate keeps the first point's number.
        if (hVertex->info().n < 0)
            hVertex->info().n = i;
        vecInput[size_t(i)] = hVertex;
    }
    if (bSegments && _poIn->segmentlist)
        for (int s = 0; s < _poIn->numberofsegments; ++s)
        {
            int a = _poIn->segmentlist[2 * s] - iBase, b = _poIn->segmentlist[2 * s + 1] - iBase;
            if (a < 0 || b < 0 || a >= iPoints || b >= iPoints)
                throw 1;
            if (vecInput[size_t(a)] != vecInput[size_t(b)])
                oMesh.insert_constraint(vecInput[size_t(a)], vecInput[size_t(b)]);
        }

    // Number the points that constraint crossings added, after the input points.
    int iAdded = 0;
    for (tdMesh::Finite_vertices_iterator it = oMesh.finite_vertices_begin(); it != oMesh.finite_vertices_end(); ++it)
        if (it->info().n < 0)
            it->info().n = iPoints + iAdded++;

    for (tdMesh::All_faces_iterator it = oMesh.all_faces_begin(); it != oMesh.all_faces_end(); ++it)
        it->info() = FACE_KEPT;
    if (bSegments && oMesh.dimension() == 2)
    {
        std::deque<tdMesh::Face_handle> dqueFaces;
        tdMesh::Face_circulator itFace = oMesh.incident_faces(oMesh.infinite_vertex()), itEnd = itFace;
        do
        {
            int i = itFace->index(oMesh.infinite_vertex());
            tdMesh::Face_handle hInside = itFace->neighbor(i);
            if (!itFace->is_constrained(i) && hInside->info() != FACE_EATEN)
            {
                hInside->info() = FACE_EATEN;
                dqueFaces.push_back(hInside);
            }
        } while (++itFace != itEnd);
        s_fn_vEat(oMesh, dqueFaces);
        for (int h = 0; _poIn->holelist && h < _poIn->numberofholes; ++h)
        {
            double x = _poIn->holelist[2 * h], y = _poIn->holelist[2 * h + 1];
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            tdMesh::Locate_type eType;
            int iIndex;
            tdMesh::Face_handle hFace = oMesh.locate(tdMesh::Point(x, y), eType, iIndex);
            if (hFace == tdMesh::Face_handle() || oMesh.is_infinite(hFace) || eType == tdMesh::OUTSIDE_CONVEX_HULL ||
                eType == tdMesh::OUTSIDE_AFFINE_HULL || hFace->info() == FACE_EATEN)
                continue;
            hFace->info() = FACE_EATEN;
            dqueFaces.push_back(hFace);
            s_fn_vEat(oMesh, dqueFaces);
        }
    }

    const int iTotal = iPoints + iAdded;
    int iTriangles = 0;
    if (oMesh.dimension() == 2)
        for (tdMesh::Finite_faces_iterator it = oMesh.finite_faces_begin(); it != oMesh.finite_faces_end(); ++it)
            if (it->info() == FACE_KEPT)
                ++iTriangles;

    triangulateio oOut;
    std::memset(&oOut, 0, sizeof(oOut));
    try
    {
        oOut.pointlist = s_fn_pAllocate<double>(size_t(iTotal) * 2);
        oOut.pointmarkerlist = s_fn_pAllocate<int>(size_t(iTotal));
        for (int i = 0; i < iPoints; ++i)
        {
            oOut.pointlist[2 * i] = _poIn->pointlist[2 * i];
            oOut.pointlist[2 * i + 1] = _poIn->pointlist[2 * i + 1];
            oOut.pointmarkerlist[i] = _poIn->pointmarkerlist ? _poIn->pointmarkerlist[i] : 0;
        }
        for (tdMesh::Finite_vertices_iterator it = oMesh.finite_vertices_begin(); it != oMesh.finite_vertices_end();
             ++it)
            if (it->info().n >= iPoints)
            {
                oOut.pointlist[2 * it->info().n] = it->point().x();
                oOut.pointlist[2 * it->info().n + 1] = it->point().y();
                oOut.pointmarkerlist[it->info().n] = 1;
            }
        oOut.numberofpoints = iTotal;
        oOut.trianglelist = s_fn_pAllocate<int>(size_t(iTriangles) * 3);
        int t = 0;
        if (oMesh.dimension() == 2)
            for (tdMesh::Finite_faces_iterator it = oMesh.finite_faces_begin(); it != oMesh.finite_faces_end(); ++it)
                if (it->info() == FACE_KEPT)
                {
                    for (int k = 0; k < 3; ++k)
                        oOut.trianglelist[3 * t + k] = it->vertex(k)->info().n + iBase;
                    ++t;
                }
        oOut.numberoftriangles = iTriangles;
        oOut.numberofcorners = 3;
    }
    catch (...)
    {
        std::free(oOut.pointlist);
        std::free(oOut.pointmarkerlist);
        std::free(oOut.trianglelist);
        throw;
    }
    oOut.holelist = _poIn->holelist;
    oOut.numberofholes = _poIn->numberofholes;
    *_poOut = oOut;
    if (bVerbose)
        Log::m_fn_poPrintLine("[TriangleWrapper] %d input points, %d segments, %d holes: %d points, %d triangles",
                              iPoints, _poIn->numberofsegments, _poIn->numberofholes, iTotal, iTriangles);
}
}

void triangulate(const char *_szSwitches, triangulateio *_poIn, triangulateio *_poOut, triangulateio *)
{
    if (!_poIn || !_poOut)
        throw 1;
    std::memset(_poOut, 0, sizeof(*_poOut));
    try
    {
        s_fn_vTriangulate(_szSwitches ? _szSwitches : "", _poIn, _poOut);
    }
    catch (int)
    {
        throw;
    }
    catch (...)
    {
        // CGAL's precondition failures and allocation failures alike.
        throw 1;
    }
}
