// The junction mesher: input preparation (merging, renumbering, segment and hole lists), the
// mesher's guarantees checked as properties on a rim around a road ring, and the conversion
// into quad-tree shapes.
#include "LandscapeFixture.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "stagebuilder/TriangleWrapper.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

using namespace LandscapeFixture;

namespace
{

// Feeds points, segments and hole seeds into a TriangleWrapper and checks the result at three
// stages. Some tests stop after fnPrepareInput and look at the arrays in ioIn, one hands those
// arrays to triangulate itself and checks the raw mesh, and others run fnBuild through to the
// scene nodes. For triangle counts and failures a fake mesher is set as a hook, steered by
// file-level variables. That hook is static and outlives the wrappers, so TearDown clears it; left
// in place, it would replace the real mesher in the next test that calls fnBuild.
class TriangleWrapperTest : public LandscapeTest
{
protected:
    void TearDown() override
    {
        TriangleWrapper::s_fn_vSetTriangulateHook(nullptr);
        LandscapeTest::TearDown();
    }
};

const NiPoint3 s_kUp(0.0f, 0.0f, 1.0f);

TEST_F(TriangleWrapperTest, PointsCloserThanSnapDistanceMerge)
{
    struct Case
    {
        f32x m_fOffset;
        i32x m_iUnique;
    };
    // The offset goes into both x and y, so 0.04 puts the points about 0.057 apart and they merge,
    // while 0.06 puts them about 0.085 apart and both stay.
    for (const Case &roCase : {Case{0.04f, 1}, Case{0.06f, 2}, Case{0.0f, 1}})
    {
        TriangleWrapper oWrapper(nullptr);
        EXPECT_EQ(oWrapper.fnAddPoint(NiPoint3(10.0f, 10.0f, 5.0f), s_kUp), 0);
        // The returned index counts added points, so a near duplicate still gets 1; merging
        // happens only in fnPrepareInput.
        EXPECT_EQ(oWrapper.fnAddPoint(NiPoint3(10.0f + roCase.m_fOffset, 10.0f + roCase.m_fOffset, 5.0f), s_kUp), 1);
        oWrapper.fnPrepareInput();
        EXPECT_EQ(oWrapper.ioIn.numberofpoints, roCase.m_iUnique) << roCase.m_fOffset;
        EXPECT_EQ(oWrapper.m_PointsToSort.size(), size_t(roCase.m_iUnique));
        // Markers number the unique points in list order, which lets a point of the mesh be traced
        // back to its input point.
        for (i32x k = 0; k < oWrapper.ioIn.numberofpoints; ++k)
            EXPECT_EQ(oWrapper.ioIn.pointmarkerlist[k], k);
    }
}

TEST_F(TriangleWrapperTest, SegmentsAreRenumberedAndDeduplicated)
{
    // The five segments bring in ten end points that shrink to three. The last segment runs from C
    // to a point 0.02 away on each axis, so both ends become the same point and it is dropped.
    TriangleWrapper oWrapper(nullptr);
    NiPoint3 kA(0.0f, 0.0f, 0.0f), kB(10.0f, 0.0f, 0.0f), kC(5.0f, 5.0f, 0.0f);
    oWrapper.fnAddSegment(kA, kB, s_kUp, s_kUp);
    oWrapper.fnAddSegment(kA, kB, s_kUp, s_kUp);
    oWrapper.fnAddSegment(kB, kC, s_kUp, s_kUp);
    oWrapper.fnAddSegment(kC, kB, s_kUp, s_kUp);
    oWrapper.fnAddSegment(kC, NiPoint3(5.02f, 5.02f, 0.0f), s_kUp, s_kUp); // both ends merge
    oWrapper.fnPrepareInput();
    ASSERT_EQ(oWrapper.ioIn.numberofpoints, 3);
    // Unique points sorted by x: A=0, C=1, B=2.
    std::vector<std::pair<int, int>> vecSegments;
    // The list comes out ordered by first and then second index, not in the order of adding: B-C
    // was added before C-B, yet {1, 2} stands before {2, 1}.
    for (i32x s = 0; s < oWrapper.ioIn.numberofsegments; ++s)
        vecSegments.emplace_back(oWrapper.ioIn.segmentlist[2 * s], oWrapper.ioIn.segmentlist[2 * s + 1]);
    // A-B once; B-C twice, once in each direction, as each pair was added.
    EXPECT_EQ(vecSegments, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 1}}));
}

TEST_F(TriangleWrapperTest, HoleSeedsAreKeptOncePerExactPosition)
{
    TriangleWrapper oWrapper(nullptr);
    oWrapper.fnAddHole(NiPoint3(1.0f, 2.0f, 3.0f));
    oWrapper.fnAddHole(NiPoint3(1.0f, 2.0f, 3.0f));
    // Differs from the others only in z and is still kept: seeds are compared on all three
    // coordinates, and exactly, without the snap distance used for points.
    oWrapper.fnAddHole(NiPoint3(1.0f, 2.0f, 4.0f));
    oWrapper.fnAddPoint(NiPoint3(0.0f, 0.0f, 0.0f), s_kUp);
    oWrapper.fnPrepareInput();
    EXPECT_EQ(oWrapper.ioIn.numberofholes, 2);
    // Without segments the list stays null rather than becoming an empty allocation.
    EXPECT_EQ(oWrapper.ioIn.segmentlist, nullptr);
    EXPECT_EQ(oWrapper.ioIn.numberofsegments, 0);
}

// The mesher's signature has no room for test data, so the call count and the wanted number of
// triangles travel through these variables. A test must set them before it builds.
i32x s_iHookCalls = 0;
i32x s_iHookTriangles = 0;

// Three points and the given number of copies of one triangle.
void s_fn_vFakeMesher(const char *, triangulateio *_poIn, triangulateio *_poOut, triangulateio *)
{
    ++s_iHookCalls;
    // Lists that are not filled below must be null, because the receiver releases what it finds
    // here.
    std::memset(_poOut, 0, sizeof(*_poOut));
    _poOut->numberofpoints = _poIn->numberofpoints;
    // Allocated with malloc, as the mesher's lists are released with free; each point takes two
    // doubles.
    _poOut->pointlist = static_cast<double *>(std::malloc(sizeof(double) * 2 * size_t(_poIn->numberofpoints)));
    std::memcpy(_poOut->pointlist, _poIn->pointlist, sizeof(double) * 2 * size_t(_poIn->numberofpoints));
    _poOut->pointmarkerlist = static_cast<int *>(std::malloc(sizeof(int) * size_t(_poIn->numberofpoints)));
    std::memcpy(_poOut->pointmarkerlist, _poIn->pointmarkerlist, sizeof(int) * size_t(_poIn->numberofpoints));
    _poOut->numberoftriangles = s_iHookTriangles;
    _poOut->trianglelist = static_cast<int *>(std::malloc(sizeof(int) * 3 * size_t(s_iHookTriangles)));
    // Repeating the one triangle lets the count grow to any size while three points are enough.
    for (i32x t = 0; t < s_iHookTriangles; ++t)
        _poOut->trianglelist[3 * t] = 0, _poOut->trianglelist[3 * t + 1] = 1, _poOut->trianglelist[3 * t + 2] = 2;
}

// Fills the output before it throws, so the wrapper is left holding allocated lists at the moment
// of failure and has to release them. The thrown value is an int, like the one the real mesher
// throws.
void s_fn_vFailingMesher(const char *_szSwitches, triangulateio *_poIn, triangulateio *_poOut, triangulateio *_poV)
{
    s_fn_vFakeMesher(_szSwitches, _poIn, _poOut, _poV);
    throw 1;
}

// The corners lie 10 units or more apart, so none of them merge and the fake mesher's indexes 0 to
// 2 are valid.
void s_fn_vAddTriangle(TriangleWrapper &_roWrapper)
{
    _roWrapper.fnAddPoint(NiPoint3(10.0f, 10.0f, 1.0f), s_kUp);
    _roWrapper.fnAddPoint(NiPoint3(20.0f, 10.0f, 2.0f), s_kUp);
    _roWrapper.fnAddPoint(NiPoint3(10.0f, 20.0f, 3.0f), s_kUp);
}

TEST_F(TriangleWrapperTest, NothingAddedBuildsNothing)
{
    TriangleWrapper::s_fn_vSetTriangulateHook(s_fn_vFakeMesher);
    s_iHookCalls = 0;
    TriangleWrapper oWrapper(nullptr);
    EXPECT_EQ(oWrapper.fnBuild(), nullptr);
    // With no points fnBuild must give up before it reaches the mesher.
    EXPECT_EQ(s_iHookCalls, 0);
}

TEST_F(TriangleWrapperTest, SixteenBitLimitsAndFailures)
{
    struct Case
    {
        TriangleWrapper::tdTriangulate m_pfnMesher;
        i32x m_iTriangles;
        bool m_bResult;
    };
    // 65535 is the largest count that fits in 16 bits; 65536 would wrap to 0 and has to be
    // refused. An empty mesh and a mesher that throws also give a null result.
    for (const Case &roCase : {Case{s_fn_vFakeMesher, 65535, true}, Case{s_fn_vFakeMesher, 65536, false},
                               Case{s_fn_vFakeMesher, 0, false}, Case{s_fn_vFailingMesher, 1, false}})
    {
        TriangleWrapper::s_fn_vSetTriangulateHook(roCase.m_pfnMesher);
        s_iHookTriangles = roCase.m_iTriangles;
        auto poLandscape = fn_poMake();
        TriangleWrapper oWrapper(poLandscape.get());
        s_fn_vAddTriangle(oWrapper);
        NiNodePtr spResult = oWrapper.fnBuild();
        EXPECT_EQ(spResult != nullptr, roCase.m_bResult) << roCase.m_iTriangles;
        // The mesher's input and output must be released and cleared on success and failure alike,
        // so this is checked before failed cases are skipped.
        EXPECT_EQ(oWrapper.ioIn.pointlist, nullptr);
        EXPECT_EQ(oWrapper.ioOut.trianglelist, nullptr);
        if (!spResult)
            continue;
        NiGeometry *pkShape = NiDynamicCast<NiGeometry>(spResult->FindByName("Boolean group"));
        ASSERT_NE(pkShape, nullptr);
        // All copies lie in the same place, and a single shape must carry the whole count.
        EXPECT_EQ(static_cast<NiTriShapeData *>(pkShape->GetModelData())->GetTriangleCount(), 65535);
        EXPECT_EQ(spResult->GetParent(), m_spScene.GetRaw());
    }
}

// ---- Properties of a real mesh ----

struct Polygon
{
    std::vector<std::pair<double, double>> m_vecPoints;
};

// The half step turns the octagon so that its corners stand at 22.5, 67.5 degrees and so on. A
// flat side then crosses each axis through the centre, at 0.924 times the radius.
Polygon s_fn_oOctagon(double _fRadius)
{
    Polygon oPolygon;
    for (i32x k = 0; k < 8; ++k)
    {
        double a = (k + 0.5) * 3.14159265358979 / 4.0;
        oPolygon.m_vecPoints.emplace_back(50.0 + _fRadius * std::cos(a), 50.0 + _fRadius * std::sin(a));
    }
    return oPolygon;
}

// Each side stops short of its end corner, which the next side adds, so no point occurs twice: 0
// to 100 in steps of 10 gives 40 points. They run counter-clockwise, and the last connects back to
// the first.
Polygon s_fn_oSquare(double _fMin, double _fMax, double _fStep)
{
    Polygon oPolygon;
    for (double x = _fMin; x < _fMax; x += _fStep)
        oPolygon.m_vecPoints.emplace_back(x, _fMin);
    for (double y = _fMin; y < _fMax; y += _fStep)
        oPolygon.m_vecPoints.emplace_back(_fMax, y);
    for (double x = _fMax; x > _fMin; x -= _fStep)
        oPolygon.m_vecPoints.emplace_back(x, _fMax);
    for (double y = _fMax; y > _fMin; y -= _fStep)
        oPolygon.m_vecPoints.emplace_back(_fMin, y);
    return oPolygon;
}

// Sums the cross products of neighbouring corners and halves the result; the absolute value makes
// the winding irrelevant.
double s_fn_fArea(const Polygon &_roPolygon)
{
    double a = 0.0;
    for (size_t i = 0; i < _roPolygon.m_vecPoints.size(); ++i)
    {
        const auto &p = _roPolygon.m_vecPoints[i], &q = _roPolygon.m_vecPoints[(i + 1) % _roPolygon.m_vecPoints.size()];
        a += p.first * q.second - q.first * p.second;
    }
    return std::fabs(a) * 0.5;
}

// Counts the edges that a ray towards larger x crosses; an odd number means inside. Comparing with
// ">" at both ends counts a corner shared by two edges only once, and it skips horizontal edges,
// which would otherwise divide by zero.
bool s_fn_bInside(const Polygon &_roPolygon, double _fX, double _fY)
{
    bool bIn = false;
    const auto &v = _roPolygon.m_vecPoints;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++)
        if ((v[i].second > _fY) != (v[j].second > _fY) &&
            _fX < (v[j].first - v[i].first) * (_fY - v[i].second) / (v[j].second - v[i].second) + v[i].first)
            bIn = !bIn;
    return bIn;
}

// A rim of removed quads (10-unit grid, 0..100), an inner island of kept grid (40..60), a road
// ring between octagons of radius 30 and 20, and two short crossing segments in the gap.
struct RingScene
{
    Polygon m_oRim = s_fn_oSquare(0.0, 100.0, 10.0);
    Polygon m_oIsland = s_fn_oSquare(40.0, 60.0, 10.0);
    Polygon m_oRoadOut = s_fn_oOctagon(30.0);
    Polygon m_oRoadIn = s_fn_oOctagon(20.0);

    void fn_vFeed(TriangleWrapper &_roWrapper) const
    {
        // The index wraps around, so each outline is closed. Neighbouring segments repeat their
        // shared corner, and the wrapper has to merge these.
        for (const Polygon *poPolygon : {&m_oRim, &m_oIsland, &m_oRoadOut, &m_oRoadIn})
            for (size_t i = 0; i < poPolygon->m_vecPoints.size(); ++i)
            {
                const auto &p = poPolygon->m_vecPoints[i];
                const auto &q = poPolygon->m_vecPoints[(i + 1) % poPolygon->m_vecPoints.size()];
                _roWrapper.fnAddSegment(NiPoint3(f32x(p.first), f32x(p.second), 7.0f),
                                        NiPoint3(f32x(q.first), f32x(q.second), 7.0f), s_kUp, s_kUp);
            }
        // The two diagonals cross at (10, 10), where no input point lies. Their heights 1 and 9
        // and their sideways normals differ from the 7 and the upward normal used elsewhere, so a
        // vertex shows which input its values came from.
        _roWrapper.fnAddSegment(NiPoint3(4.0f, 4.0f, 1.0f), NiPoint3(16.0f, 16.0f, 1.0f), NiPoint3(1, 0, 0),
                                NiPoint3(1, 0, 0));
        _roWrapper.fnAddSegment(NiPoint3(4.0f, 16.0f, 9.0f), NiPoint3(16.0f, 4.0f, 9.0f), NiPoint3(0, 1, 0),
                                NiPoint3(0, 1, 0));
        // The point is 25 from the centre. Along this axis the octagons reach 18.5 and 27.7, so it
        // falls between them.
        _roWrapper.fnAddHole(NiPoint3(50.0f, 75.0f, 0.0f)); // on the road
        _roWrapper.fnAddHole(NiPoint3(50.0f, 50.0f, 0.0f)); // on the island
        _roWrapper.fnAddHole(NiPoint3(-500.0f, 50.0f, 0.0f)); // outside every triangle: ignored
    }
    bool fn_bInRegion(double _fX, double _fY) const
    {
        // The gap has two parts: from the rim to the outer octagon, and from the inner octagon to
        // the island. That is why being inside the outer octagon excludes a point only when it is
        // not also inside the inner one.
        return s_fn_bInside(m_oRim, _fX, _fY) && !(s_fn_bInside(m_oRoadOut, _fX, _fY) && !s_fn_bInside(m_oRoadIn, _fX, _fY)) &&
               !s_fn_bInside(m_oIsland, _fX, _fY);
    }
    double fn_fRegionArea() const
    {
        // The inner octagon is added back because the outer one already took it away. In numbers:
        // 10000 - 2545.6 + 1131.4 - 400, about 8185.8.
        return s_fn_fArea(m_oRim) - s_fn_fArea(m_oRoadOut) + s_fn_fArea(m_oRoadIn) - s_fn_fArea(m_oIsland);
    }
};

// Positive when d lies inside the circle through a, b and c, but only if these run
// counter-clockwise; the other winding flips the sign. It is zero when all four lie on one circle.
double s_fn_fIncircle(const double *a, const double *b, const double *c, const double *d)
{
    double adx = a[0] - d[0], ady = a[1] - d[1], bdx = b[0] - d[0], bdy = b[1] - d[1], cdx = c[0] - d[0],
           cdy = c[1] - d[1];
    double ad = adx * adx + ady * ady, bd = bdx * bdx + bdy * bdy, cd = cdx * cdx + cdy * cdy;
    return adx * (bdy * cd - bd * cdy) - ady * (bdx * cd - bd * cdx) + ad * (bdx * cdy - bdy * cdx);
}

TEST_F(TriangleWrapperTest, MeshOfARoadRingHasTheMesherProperties)
{
    TriangleWrapper oWrapper(nullptr);
    RingScene oScene;
    oScene.fn_vFeed(oWrapper);
    oWrapper.fnPrepareInput();
    triangulateio &roIn = oWrapper.ioIn;
    triangulateio oOut;
    std::memset(&oOut, 0, sizeof(oOut));
    triangulate("-zpV", &roIn, &oOut, nullptr);
    ASSERT_GT(oOut.numberoftriangles, 0);
    ASSERT_EQ(oOut.numberofpoints, roIn.numberofpoints + 1); // the crossing
    // Input points keep their places and exact values at the front of the output, so the indexes
    // in segmentlist also hold for the output points used below.
    for (i32x i = 0; i < 2 * roIn.numberofpoints; ++i)
        EXPECT_EQ(oOut.pointlist[i], roIn.pointlist[i]);
    const double *pkCrossing = oOut.pointlist + 2 * roIn.numberofpoints;
    EXPECT_NEAR(pkCrossing[0], 10.0, 1e-9);
    EXPECT_NEAR(pkCrossing[1], 10.0, 1e-9);

    auto fn_pfPoint = [&oOut](int _i) { return oOut.pointlist + 2 * _i; };
    double fArea = 0.0;
    // The smaller index comes first in the key, so both triangles at an edge meet in one entry. An
    // inner edge collects two far vertices, an edge on the border one.
    std::map<std::pair<int, int>, std::vector<int>> mapEdges; // edge -> far vertices
    for (i32x t = 0; t < oOut.numberoftriangles; ++t)
    {
        const int *v = oOut.trianglelist + 3 * t;
        const double *a = fn_pfPoint(v[0]), *b = fn_pfPoint(v[1]), *c = fn_pfPoint(v[2]);
        // Half the cross product is the signed area, positive for counter-clockwise corners; a
        // triangle without area fails as well.
        double fSigned = 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
        EXPECT_GT(fSigned, 0.0) << "triangle " << t << " is not counter-clockwise";
        fArea += fSigned;
        // The centre is tested rather than the corners, which may lie exactly on an outline, where
        // inside and outside are undecided.
        double cx = (a[0] + b[0] + c[0]) / 3.0, cy = (a[1] + b[1] + c[1]) / 3.0;
        EXPECT_TRUE(oScene.fn_bInRegion(cx, cy)) << "triangle at " << cx << ", " << cy;
        for (i32x k = 0; k < 3; ++k)
        {
            int p = v[k], q = v[(k + 1) % 3];
            mapEdges[{std::min(p, q), std::max(p, q)}].push_back(v[(k + 2) % 3]);
        }
    }
    // No overlap (a triangulation) and every triangle inside: equal areas mean full cover.
    EXPECT_NEAR(fArea, oScene.fn_fRegionArea(), 1e-3); // the ring corners went through f32

    // Every segment is a union of edges; edges on a segment are constrained.
    auto fn_bOnSegment = [&](int _iPoint, const double *_pfA, const double *_pfB) {
        const double *p = fn_pfPoint(_iPoint);
        double cross = (_pfB[0] - _pfA[0]) * (p[1] - _pfA[1]) - (_pfB[1] - _pfA[1]) * (p[0] - _pfA[0]);
        double dot = (p[0] - _pfA[0]) * (_pfB[0] - _pfA[0]) + (p[1] - _pfA[1]) * (_pfB[1] - _pfA[1]);
        double len = (_pfB[0] - _pfA[0]) * (_pfB[0] - _pfA[0]) + (_pfB[1] - _pfA[1]) * (_pfB[1] - _pfA[1]);
        // Here len is the squared length, so the cross product bound allows a distance from the
        // line of 1e-9 times the segment's length. The bounds on dot keep the point between the
        // two ends.
        return std::fabs(cross) < 1e-9 * len && dot >= -1e-9 && dot <= len * (1 + 1e-12);
    };
    std::set<std::pair<int, int>> setConstrained;
    for (i32x s = 0; s < roIn.numberofsegments; ++s)
    {
        const double *a = fn_pfPoint(roIn.segmentlist[2 * s]), *b = fn_pfPoint(roIn.segmentlist[2 * s + 1]);
        double fCovered = 0.0;
        for (const auto &roEdge : mapEdges)
            if (fn_bOnSegment(roEdge.first.first, a, b) && fn_bOnSegment(roEdge.first.second, a, b))
            {
                const double *p = fn_pfPoint(roEdge.first.first), *q = fn_pfPoint(roEdge.first.second);
                // The mesher may split a segment, so the lengths of its pieces are added up.
                // (4,4)-(16,16) is 16.97 long and comes back as two edges of 8.49 that meet at the
                // crossing.
                fCovered += std::hypot(q[0] - p[0], q[1] - p[1]);
                setConstrained.insert(roEdge.first);
            }
        EXPECT_NEAR(fCovered, std::hypot(b[0] - a[0], b[1] - a[1]), 1e-9) << "segment " << s;
    }
    // Every other edge is locally Delaunay.
    i32x iChecked = 0;
    for (const auto &roEdge : mapEdges)
    {
        // A border edge has no second triangle to compare with, and a constrained edge has to stay
        // even where it breaks the circle rule.
        if (roEdge.second.size() != 2 || setConstrained.count(roEdge.first))
            continue;
        int p = roEdge.first.first, q = roEdge.first.second, r = roEdge.second[0], s = roEdge.second[1];
        // (p, q, r) oriented counter-clockwise for the test.
        const double *a = fn_pfPoint(p), *b = fn_pfPoint(q), *c = fn_pfPoint(r);
        // The key's order says nothing about winding, so the ends are swapped when the triangle
        // turns clockwise; otherwise the sign of the circle test would be reversed.
        if ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]) < 0)
            std::swap(a, b);
        // The small tolerance admits four points on one circle, as the corners of a grid square
        // are, where either diagonal is correct.
        EXPECT_LE(s_fn_fIncircle(a, b, c, fn_pfPoint(s)), 1e-6) << "edge " << p << "-" << q;
        ++iChecked;
    }
    // Guards against a loop that skipped nearly every edge and so proved nothing.
    EXPECT_GT(iChecked, 20);
    std::free(oOut.pointlist);
    std::free(oOut.pointmarkerlist);
    std::free(oOut.trianglelist);
}

TEST_F(TriangleWrapperTest, BadInputFailsWithAnInteger)
{
    double a_fPoints[] = {0, 0, 1, 0, 0, 1};
    // The second end names point 7, while only 0 to 2 exist.
    int a_iSegment[] = {0, 7};
    triangulateio oIn, oOut;
    std::memset(&oIn, 0, sizeof(oIn));
    oIn.pointlist = a_fPoints;
    oIn.numberofpoints = 3;
    oIn.segmentlist = a_iSegment;
    oIn.numberofsegments = 1;
    EXPECT_THROW(triangulate("-zpV", &oIn, &oOut, nullptr), int);
    // The output was never cleared here, so the mesher itself must reset it before it throws; a
    // caller can then release the lists after a failure.
    EXPECT_EQ(oOut.trianglelist, nullptr);
    // Without the bad segment, the next failure can only come from the coordinate.
    oIn.numberofsegments = 0;
    a_fPoints[2] = NAN;
    EXPECT_THROW(triangulate("-zpV", &oIn, &oOut, nullptr), int);
    oIn.numberofpoints = 2;
    EXPECT_THROW(triangulate("-zpV", &oIn, &oOut, nullptr), int);
}

TEST_F(TriangleWrapperTest, PointsThatAreNotNumbersGiveNoMesh)
{
    TriangleWrapper oWrapper(nullptr);
    s_fn_vAddTriangle(oWrapper);
    oWrapper.fnAddPoint(NiPoint3(NAN, 3.0f, 0.0f), s_kUp);
    oWrapper.fnAddPoint(NiPoint3(NAN, NAN, 0.0f), s_kUp);
    oWrapper.fnAddSegment(NiPoint3(INFINITY, 1.0f, 0.0f), NiPoint3(10.0f, 10.0f, 1.0f), s_kUp, s_kUp);
    EXPECT_EQ(oWrapper.fnBuild(), nullptr);
    // Every point keeps a place of its own: nothing merges with a point that is not a number.
    EXPECT_EQ(oWrapper.m_PointsToSort.size(), 6u);
}

// Walks the tree depth first, gathering the shapes at the leaves. The count includes the node it
// starts from, so more than 1 means the tree has split. Empty child slots are skipped.
void s_fn_vCollectShapes(NiAVObject *_pkObject, std::vector<NiGeometry *> &_rvecShapes, i32x &_riNodes)
{
    if (NiGeometry *pkShape = NiDynamicCast<NiGeometry>(_pkObject))
    {
        _rvecShapes.push_back(pkShape);
        return;
    }
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
    {
        ++_riNodes;
        for (ui32x i = 0; i < pkNode->GetSlotCount(); ++i)
            if (pkNode->GetAt(i))
                s_fn_vCollectShapes(pkNode->GetAt(i), _rvecShapes, _riNodes);
    }
}

TEST_F(TriangleWrapperTest, ResultIsAQuadTreeOfShapesWithHeightsAndNormals)
{
    auto poLandscape = fn_poMake(5120.0f);
    fn_vFlat(*poLandscape, 33.0f);
    TriangleWrapper oWrapper(poLandscape.get());
    RingScene oScene;
    oScene.fn_vFeed(oWrapper);
    // A field of points in the gap, dense enough for the tree to split.
    for (i32x i = 0; i < 40; ++i)
        for (i32x j = 0; j < 40; ++j)
        {
            f32x x = 1.3f + f32x(i) * 2.45f, y = 1.1f + f32x(j) * 2.45f;
            // The corner below 21 is kept free so that the ends of the crossing segments, 8.49
            // away, stay the nearest input points to (10, 10).
            if (oScene.fn_bInRegion(x, y) && !(x < 21.0f && y < 21.0f))
                oWrapper.fnAddPoint(NiPoint3(x, y, 7.0f), s_kUp);
        }
    NiNodePtr spResult = oWrapper.fnBuild();
    ASSERT_NE(spResult, nullptr);
    EXPECT_STREQ(spResult->GetName(), "Boolean geom group");
    EXPECT_EQ(spResult->GetParent(), m_spScene.GetRaw());
    std::vector<NiGeometry *> vecShapes;
    i32x iNodes = 0;
    s_fn_vCollectShapes(spResult, vecShapes, iNodes);
    EXPECT_GT(iNodes, 1);
    ui32x uiTriangles = 0;
    bool bCrossingSeen = false;
    for (NiGeometry *pkShape : vecShapes)
    {
        EXPECT_STREQ(pkShape->GetName(), "Boolean group");
        auto *pkData = static_cast<NiTriShapeData *>(pkShape->GetModelData());
        // A cell holds at most its own limit or the sparse items of four children.
        EXPECT_LE(pkData->GetTriangleCount(), 4 * 199);
        uiTriangles += pkData->GetTriangleCount();
        ASSERT_NE(pkData->GetNormals(), nullptr);
        for (ui16x v = 0; v < pkData->GetVertexCount(); ++v)
        {
            const NiPoint3 &rkVertex = pkData->GetVertices()[v];
            const NiPoint3 &rkNormal = pkData->GetNormals()[v];
            // True for vertices whose x and y are both multiples of 20. These must take the
            // landscape's height 33 instead of the 7 they were added with.
            bool bOnGrid = rkVertex.x == std::floor(rkVertex.x / 20.0f) * 20.0f &&
                           rkVertex.y == std::floor(rkVertex.y / 20.0f) * 20.0f;
            // An exact comparison works because the mesher's double lies within 1e-9 of 10, far
            // less than the step between neighbouring floats there.
            if (rkVertex.x == 10.0f && rkVertex.y == 10.0f)
            {
                // The crossing: nearest input points are the segment ends (4,4), (16,16),
                // (4,16), (16,4), all at equal distance: the first in x, y order wins.
                bCrossingSeen = true;
                EXPECT_EQ(rkVertex.z, 1.0f);
                EXPECT_EQ(rkNormal, NiPoint3(1, 0, 0));
            }
            else if (bOnGrid)
            {
                EXPECT_EQ(rkVertex.z, 33.0f) << rkVertex.x << ", " << rkVertex.y;
            }
            else if (rkNormal == s_kUp)
            {
                EXPECT_EQ(rkVertex.z, 7.0f);
            }
        }
    }
    // Without this the checks on the crossing could pass simply because no vertex ever reached
    // them.
    EXPECT_TRUE(bCrossingSeen);
    EXPECT_GT(uiTriangles, 400u);
}

}
