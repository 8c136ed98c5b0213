// Distance queries against a double-precision brute force over their parameter domains, the
// Part's hand cases and tie rule, and the first-root finder.
#include "engine/collision/NiSqrDistance.h"
#include "engine/collision/tests/DoubleVector.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace
{
// A point of a shape for parameters in [0, 1]^n; a triangle folds its square onto itself.
typedef std::function<D3(const double *)> Shape;

Shape PointShape(const NiPoint3 &_rkP)
{
    D3 kP = ToD(_rkP);
    return [kP](const double *) { return kP; };
}
Shape SegmentShape(const NiSegment &_rkS)
{
    D3 kO = ToD(_rkS.m_kOrigin), kD = ToD(_rkS.m_kDirection);
    return [kO, kD](const double *p) { return kO + kD * p[0]; };
}
Shape TriangleShape(const NiTriangle &_rkT)
{
    D3 kO = ToD(_rkT.m_kOrigin), kE0 = ToD(_rkT.m_kEdge0), kE1 = ToD(_rkT.m_kEdge1);
    return [kO, kE0, kE1](const double *p) {
        double s = p[0], t = p[1];
        if (s + t > 1.0)
        {
            s = 1.0 - s;
            t = 1.0 - t;
        }
        return kO + kE0 * s + kE1 * t;
    };
}
Shape ParallelogramShape(const NiParallelogram &_rkP)
{
    D3 kO = ToD(_rkP.m_kOrigin), kE0 = ToD(_rkP.m_kEdge0), kE1 = ToD(_rkP.m_kEdge1);
    return [kO, kE0, kE1](const double *p) { return kO + kE0 * p[0] + kE1 * p[1]; };
}
Shape BoxShape(const NiParallelepiped &_rkB)
{
    D3 kO = ToD(_rkB.m_kOrigin), kE0 = ToD(_rkB.m_kEdge0), kE1 = ToD(_rkB.m_kEdge1), kE2 = ToD(_rkB.m_kEdge2);
    return [kO, kE0, kE1, kE2](const double *p) { return kO + kE0 * p[0] + kE1 * p[1] + kE2 * p[2]; };
}

// Least squared distance between two shapes of n0 and n1 parameters: a dense grid, then a
// pattern search with a shrinking step from the best few grid points.
double BruteForce(const Shape &_rkA, i32x _iA, const Shape &_rkB, i32x _iB)
{
    i32x iN = _iA + _iB;
    auto Eval = [&](const double *p) { return Sqr(_rkA(p) - _rkB(p + _iA)); };
    if (iN == 0)
    {
        double p[1] = {0};
        return Eval(p);
    }
    i32x iGrid = iN <= 2 ? 33 : (iN == 3 ? 13 : 10);
    i32x iTotal = 1;
    for (i32x i = 0; i < iN; i++)
        iTotal *= iGrid;
    std::vector<std::pair<double, std::array<double, 4>>> kBest;
    for (i32x k = 0; k < iTotal; k++)
    {
        std::array<double, 4> p{};
        i32x r = k;
        for (i32x i = 0; i < iN; i++)
        {
            p[i] = double(r % iGrid) / (iGrid - 1);
            r /= iGrid;
        }
        kBest.push_back({Eval(p.data()), p});
    }
    std::partial_sort(kBest.begin(), kBest.begin() + std::min<size_t>(12, kBest.size()), kBest.end(),
                      [](const auto &a, const auto &b) { return a.first < b.first; });
    double fResult = kBest[0].first;
    for (size_t c = 0; c < std::min<size_t>(12, kBest.size()); c++)
    {
        std::array<double, 4> p = kBest[c].second;
        double f = kBest[c].first;
        for (double h = 1.0 / (iGrid - 1); h > 1e-8; h *= 0.5)
        {
            bool bMoved = true;
            for (i32x iPass = 0; bMoved && iPass < 6; iPass++)
            {
                bMoved = false;
                for (i32x i = 0; i < iN; i++)
                {
                    for (double s : {-h, h})
                    {
                        std::array<double, 4> q = p;
                        q[i] = std::clamp(q[i] + s, 0.0, 1.0);
                        double g = Eval(q.data());
                        if (g < f)
                        {
                            f = g;
                            p = q;
                            bMoved = true;
                        }
                    }
                }
            }
        }
        fResult = std::min(fResult, f);
    }
    return fResult;
}

// Agreement within a length tolerance relative to the scene's size.
void ExpectDistance(double _fBrute, f32x _fOurs, double _fScale, const char *_pcWhat, i32x _iCase)
{
    double fTolerance = 2e-3 * _fScale;
    EXPECT_GE(_fOurs, 0.0f);
    EXPECT_NEAR(std::sqrt(double(_fOurs)), std::sqrt(_fBrute), fTolerance) << _pcWhat << " case " << _iCase;
}

void ExpectInUnit(f32x _f)
{
    EXPECT_GE(_f, 0.0f);
    EXPECT_LE(_f, 1.0f);
}

// Seeded random primitives, with degenerate ones mixed in.
struct Generator
{
    std::mt19937 m_kRandom;
    explicit Generator(ui32x _uiSeed) : m_kRandom(_uiSeed) {}

    f32x Uniform(f32x _fLo, f32x _fHi) { return std::uniform_real_distribution<f32x>(_fLo, _fHi)(m_kRandom); }
    i32x Int(i32x _iN) { return i32x(m_kRandom() % ui32x(_iN)); }
    NiPoint3 Point(f32x _fRange = 4.0f)
    {
        return NiPoint3(Uniform(-_fRange, _fRange), Uniform(-_fRange, _fRange), Uniform(-_fRange, _fRange));
    }
    // Zero, tiny, or ordinary vectors.
    NiPoint3 Edge()
    {
        switch (Int(10))
        {
        case 0: return NiPoint3::ZERO;
        case 1: return Point(1e-4f);
        default: return Point(3.0f);
        }
    }
    NiSegment Segment() { return NiSegment(Point(), Edge()); }
    // Ordinary, thin (second edge almost along the first) or degenerate.
    void TwoEdges(NiPoint3 &_rkE0, NiPoint3 &_rkE1)
    {
        _rkE0 = Edge();
        switch (Int(6))
        {
        case 0: _rkE1 = _rkE0 * Uniform(-2.0f, 2.0f); break;
        case 1: _rkE1 = _rkE0 * Uniform(-2.0f, 2.0f) + Point(1e-3f); break;
        default: _rkE1 = Edge(); break;
        }
    }
    NiTriangle Triangle()
    {
        NiTriangle kT;
        kT.m_kOrigin = Point();
        TwoEdges(kT.m_kEdge0, kT.m_kEdge1);
        return kT;
    }
    NiParallelogram Parallelogram()
    {
        NiParallelogram kP;
        kP.m_kOrigin = Point();
        TwoEdges(kP.m_kEdge0, kP.m_kEdge1);
        return kP;
    }
    NiParallelepiped Parallelepiped()
    {
        NiParallelepiped kB;
        kB.m_kOrigin = Point();
        TwoEdges(kB.m_kEdge0, kB.m_kEdge1);
        // Flat ones: the third edge in the plane of the first two.
        if (Int(5) == 0)
            kB.m_kEdge2 = kB.m_kEdge0 * Uniform(-1.0f, 1.0f) + kB.m_kEdge1 * Uniform(-1.0f, 1.0f);
        else
            kB.m_kEdge2 = Edge();
        return kB;
    }
    // A point on a shape's edge or corner, or near it.
    NiPoint3 Near(const NiPoint3 &_rkO, const NiPoint3 &_rkE)
    {
        f32x afChoice[] = {0.0f, 1.0f, Uniform(0.0f, 1.0f)};
        return _rkO + _rkE * afChoice[Int(3)] + (Int(2) ? NiPoint3::ZERO : Point(0.5f));
    }
};

constexpr i32x CASES = 1500;
} // namespace

TEST(SqrDistance, PointSegmentAgainstBruteForce)
{
    Generator kGen(1);
    for (i32x i = 0; i < CASES; i++)
    {
        NiSegment kS = kGen.Segment();
        NiPoint3 kP = kGen.Int(3) ? kGen.Point() : kGen.Near(kS.m_kOrigin, kS.m_kDirection);
        f32x fR = -1.0f;
        f32x fD = NiSqrDistance::PointSegment(kP, kS, &fR);
        ExpectDistance(BruteForce(PointShape(kP), 0, SegmentShape(kS), 1), fD, 10.0, "PointSegment", i);
        ExpectInUnit(fR);
        EXPECT_NEAR(fD, (kP - kS.GetPoint(fR)).SqrLength(), 1e-3f * (1.0f + fD));
    }
}

TEST(SqrDistance, SegmentSegmentAgainstBruteForce)
{
    Generator kGen(2);
    for (i32x i = 0; i < CASES; i++)
    {
        NiSegment kS0 = kGen.Segment();
        NiSegment kS1 = kGen.Segment();
        if (kGen.Int(4) == 0)
            kS1.m_kDirection = kS0.m_kDirection * kGen.Uniform(-2.0f, 2.0f); // parallel
        if (kGen.Int(5) == 0)
            kS1.m_kOrigin = kGen.Near(kS0.m_kOrigin, kS0.m_kDirection);
        f32x fR0 = -1.0f, fR1 = -1.0f;
        f32x fD = NiSqrDistance::SegmentSegment(kS0, kS1, &fR0, &fR1);
        ExpectDistance(BruteForce(SegmentShape(kS0), 1, SegmentShape(kS1), 1), fD, 10.0, "SegmentSegment", i);
        ExpectInUnit(fR0);
        ExpectInUnit(fR1);
        EXPECT_NEAR(fD, (kS0.GetPoint(fR0) - kS1.GetPoint(fR1)).SqrLength(), 1e-3f * (1.0f + fD));
    }
}

TEST(SqrDistance, PointTriangleAgainstBruteForce)
{
    Generator kGen(3);
    for (i32x i = 0; i < CASES; i++)
    {
        NiTriangle kT = kGen.Triangle();
        NiPoint3 kP = kGen.Int(3) ? kGen.Point() : kGen.Near(kT.m_kOrigin, kT.m_kEdge0);
        f32x fS = -1.0f, fT = -1.0f;
        f32x fD = NiSqrDistance::PointTriangle(kP, kT, &fS, &fT);
        ASSERT_TRUE(std::isfinite(fD));
        ExpectDistance(BruteForce(PointShape(kP), 0, TriangleShape(kT), 2), fD, 10.0, "PointTriangle", i);
        ExpectInUnit(fS);
        ExpectInUnit(fT);
        EXPECT_LE(fS + fT, 1.0f + 1e-5f);
        NiPoint3 kQ = kT.m_kOrigin + kT.m_kEdge0 * fS + kT.m_kEdge1 * fT;
        EXPECT_NEAR(fD, (kP - kQ).SqrLength(), 1e-3f * (1.0f + fD));
    }
}

TEST(SqrDistance, PointParallelogramAgainstBruteForce)
{
    Generator kGen(4);
    for (i32x i = 0; i < CASES; i++)
    {
        NiParallelogram kR = kGen.Parallelogram();
        NiPoint3 kP = kGen.Int(3) ? kGen.Point() : kGen.Near(kR.m_kOrigin, kR.m_kEdge1);
        f32x fS = -1.0f, fT = -1.0f;
        f32x fD = NiSqrDistance::PointParallelogram(kP, kR, &fS, &fT);
        // A parallelogram whose Gram determinant is below 1e-5 is measured as its longer
        // edge by design: its true width is at most about 0.003 over lengths of a few units.
        ExpectDistance(BruteForce(PointShape(kP), 0, ParallelogramShape(kR), 2), fD, 10.0, "PointParallelogram", i);
        ExpectInUnit(fS);
        ExpectInUnit(fT);
        NiPoint3 kQ = kR.m_kOrigin + kR.m_kEdge0 * fS + kR.m_kEdge1 * fT;
        EXPECT_NEAR(fD, (kP - kQ).SqrLength(), 1e-3f * (1.0f + fD));
    }
}

TEST(SqrDistance, SegmentTriangleAgainstBruteForce)
{
    Generator kGen(5);
    for (i32x i = 0; i < CASES / 2; i++)
    {
        NiTriangle kT = kGen.Triangle();
        NiSegment kS = kGen.Segment();
        if (kGen.Int(4) == 0)
            kS.m_kDirection = kT.m_kEdge0 * kGen.Uniform(-1.0f, 1.0f) + kT.m_kEdge1 * kGen.Uniform(-1.0f, 1.0f);
        f32x fR = -1.0f, fS = -1.0f, fT = -1.0f;
        f32x fD = NiSqrDistance::SegmentTriangle(kS, kT, &fR, &fS, &fT);
        ASSERT_TRUE(std::isfinite(fD));
        ExpectDistance(BruteForce(SegmentShape(kS), 1, TriangleShape(kT), 2), fD, 10.0, "SegmentTriangle", i);
        ExpectInUnit(fR);
        ExpectInUnit(fS);
        ExpectInUnit(fT);
        EXPECT_LE(fS + fT, 1.0f + 1e-5f);
        NiPoint3 kQ = kT.m_kOrigin + kT.m_kEdge0 * fS + kT.m_kEdge1 * fT;
        EXPECT_NEAR(fD, (kS.GetPoint(fR) - kQ).SqrLength(), 2e-3f * (1.0f + fD));
    }
}

TEST(SqrDistance, SegmentParallelogramAgainstBruteForce)
{
    Generator kGen(6);
    for (i32x i = 0; i < CASES / 2; i++)
    {
        NiParallelogram kR = kGen.Parallelogram();
        NiSegment kS = kGen.Segment();
        f32x fR = -1.0f, fS = -1.0f, fT = -1.0f;
        f32x fD = NiSqrDistance::SegmentParallelogram(kS, kR, &fR, &fS, &fT);
        ExpectDistance(BruteForce(SegmentShape(kS), 1, ParallelogramShape(kR), 2), fD, 10.0, "SegmentParallelogram",
                       i);
        ExpectInUnit(fR);
        ExpectInUnit(fS);
        ExpectInUnit(fT);
        NiPoint3 kQ = kR.m_kOrigin + kR.m_kEdge0 * fS + kR.m_kEdge1 * fT;
        EXPECT_NEAR(fD, (kS.GetPoint(fR) - kQ).SqrLength(), 2e-3f * (1.0f + fD));
    }
}

TEST(SqrDistance, TriangleParallelogramAgainstBruteForce)
{
    Generator kGen(7);
    for (i32x i = 0; i < CASES / 5; i++)
    {
        NiTriangle kT = kGen.Triangle();
        NiParallelogram kR = kGen.Parallelogram();
        f32x fS = -1.0f, fT = -1.0f, fU = -1.0f, fV = -1.0f;
        f32x fD = NiSqrDistance::TriangleParallelogram(kT, kR, &fS, &fT, &fU, &fV);
        ExpectDistance(BruteForce(TriangleShape(kT), 2, ParallelogramShape(kR), 2), fD, 10.0, "TriangleParallelogram",
                       i);
        ExpectInUnit(fS);
        ExpectInUnit(fT);
        ExpectInUnit(fU);
        ExpectInUnit(fV);
        NiPoint3 kP = kT.m_kOrigin + kT.m_kEdge0 * fS + kT.m_kEdge1 * fT;
        NiPoint3 kQ = kR.m_kOrigin + kR.m_kEdge0 * fU + kR.m_kEdge1 * fV;
        EXPECT_NEAR(fD, (kP - kQ).SqrLength(), 2e-3f * (1.0f + fD));
    }
}

TEST(SqrDistance, PointParallelepipedAgainstBruteForce)
{
    Generator kGen(8);
    for (i32x i = 0; i < CASES; i++)
    {
        NiParallelepiped kB = kGen.Parallelepiped();
        NiPoint3 kP = kGen.Int(3) ? kGen.Point() : kGen.Near(kB.m_kOrigin + kB.m_kEdge2, kB.m_kEdge0);
        f32x fA = -1.0f, fB = -1.0f, fC = -1.0f;
        f32x fD = NiSqrDistance::PointParallelepiped(kP, kB, &fA, &fB, &fC);
        ExpectDistance(BruteForce(PointShape(kP), 0, BoxShape(kB), 3), fD, 10.0, "PointParallelepiped", i);
        ExpectInUnit(fA);
        ExpectInUnit(fB);
        ExpectInUnit(fC);
        NiPoint3 kQ = kB.m_kOrigin + kB.m_kEdge0 * fA + kB.m_kEdge1 * fB + kB.m_kEdge2 * fC;
        EXPECT_NEAR(fD, (kP - kQ).SqrLength(), 2e-3f * (1.0f + fD));
    }
}

TEST(SqrDistance, SegmentParallelepipedAgainstBruteForce)
{
    Generator kGen(9);
    for (i32x i = 0; i < CASES / 5; i++)
    {
        NiParallelepiped kB = kGen.Parallelepiped();
        NiSegment kS = kGen.Segment();
        f32x fR = -1.0f, fA = -1.0f, fB = -1.0f, fC = -1.0f;
        f32x fD = NiSqrDistance::SegmentParallelepiped(kS, kB, &fR, &fA, &fB, &fC);
        ExpectDistance(BruteForce(SegmentShape(kS), 1, BoxShape(kB), 3), fD, 10.0, "SegmentParallelepiped", i);
        ExpectInUnit(fR);
        ExpectInUnit(fA);
        ExpectInUnit(fB);
        ExpectInUnit(fC);
        // Inside the solid the distance is 0 while the parameters stay those of the nearest face.
        if (fD > 0.0f)
        {
            NiPoint3 kQ = kB.m_kOrigin + kB.m_kEdge0 * fA + kB.m_kEdge1 * fB + kB.m_kEdge2 * fC;
            EXPECT_NEAR(fD, (kS.GetPoint(fR) - kQ).SqrLength(), 2e-3f * (1.0f + fD));
        }
    }
}

TEST(SqrDistance, HandCases)
{
    f32x fR, fR1, fS, fT, fA, fB, fC;
    // Zero direction: r = 0 and the distance to the origin.
    EXPECT_EQ(NiSqrDistance::PointSegment(NiPoint3(3, 4, 0), NiSegment(NiPoint3::ZERO, NiPoint3::ZERO), &fR), 25.0f);
    EXPECT_EQ(fR, 0.0f);
    // Crossing perpendicular segments.
    EXPECT_EQ(NiSqrDistance::SegmentSegment(NiSegment(NiPoint3(-1, 0, 0), NiPoint3(2, 0, 0)),
                                            NiSegment(NiPoint3(0, -1, 0), NiPoint3(0, 4, 0)), &fR, &fR1),
              0.0f);
    EXPECT_FLOAT_EQ(fR, 0.5f);
    EXPECT_FLOAT_EQ(fR1, 0.25f);
    // Parallel overlapping segments 2 apart: O2 projects inside segment 1.
    EXPECT_FLOAT_EQ(NiSqrDistance::SegmentSegment(NiSegment(NiPoint3(0, 0, 0), NiPoint3(4, 0, 0)),
                                                  NiSegment(NiPoint3(1, 2, 0), NiPoint3(4, 0, 0)), &fR, &fR1),
                    4.0f);
    EXPECT_FLOAT_EQ(fR, 0.25f);
    EXPECT_EQ(fR1, 0.0f);
    // Above a triangle's interior, and beyond its vertex O + E0.
    NiTriangle kT(NiPoint3::ZERO, NiPoint3(4, 0, 0), NiPoint3(0, 4, 0));
    EXPECT_FLOAT_EQ(NiSqrDistance::PointTriangle(NiPoint3(1, 1, 3), kT, &fS, &fT), 9.0f);
    EXPECT_FLOAT_EQ(fS, 0.25f);
    EXPECT_FLOAT_EQ(fT, 0.25f);
    EXPECT_FLOAT_EQ(NiSqrDistance::PointTriangle(NiPoint3(6, -1, 0), kT, &fS, &fT), 5.0f);
    EXPECT_EQ(fS, 1.0f);
    EXPECT_EQ(fT, 0.0f);
    // Inside a parallelepiped, and beyond a corner.
    NiParallelepiped kB(NiPoint3::ZERO, NiPoint3(2, 0, 0), NiPoint3(0, 4, 0), NiPoint3(0, 0, 8));
    EXPECT_EQ(NiSqrDistance::PointParallelepiped(NiPoint3(1, 1, 2), kB, &fA, &fB, &fC), 0.0f);
    EXPECT_FLOAT_EQ(fA, 0.5f);
    EXPECT_FLOAT_EQ(fB, 0.25f);
    EXPECT_FLOAT_EQ(fC, 0.25f);
    EXPECT_FLOAT_EQ(NiSqrDistance::PointParallelepiped(NiPoint3(3, -1, 9), kB, &fA, &fB, &fC), 3.0f);
    EXPECT_EQ(fA, 1.0f);
    EXPECT_EQ(fB, 0.0f);
    EXPECT_EQ(fC, 1.0f);
    // A segment inside the box touches no face; one crossing a face meets it.
    EXPECT_EQ(NiSqrDistance::SegmentParallelepiped(NiSegment(NiPoint3(1, 1, 1), NiPoint3(0, 1, 1)), kB, &fR, &fA, &fB,
                                                   &fC),
              0.0f);
    EXPECT_EQ(NiSqrDistance::SegmentParallelepiped(NiSegment(NiPoint3(1, 1, 1), NiPoint3(5, 0, 0)), kB, &fR, &fA, &fB,
                                                   &fC),
              0.0f);
    EXPECT_FLOAT_EQ(fA, 1.0f);
    // A triangle without area is measured as its longest edge, without NaN.
    NiTriangle kFlat(NiPoint3::ZERO, NiPoint3(1, 0, 0), NiPoint3(3, 0, 0));
    EXPECT_FLOAT_EQ(NiSqrDistance::PointTriangle(NiPoint3(2, 1, 0), kFlat, &fS, &fT), 1.0f);
    EXPECT_EQ(fS, 0.0f);
    EXPECT_FLOAT_EQ(fT, 2.0f / 3.0f);
    NiTriangle kPoint(NiPoint3(1, 1, 1), NiPoint3::ZERO, NiPoint3::ZERO);
    EXPECT_FLOAT_EQ(NiSqrDistance::SegmentTriangle(NiSegment(NiPoint3(0, 0, 0), NiPoint3(0, 2, 0)), kPoint, &fR, &fS,
                                                   &fT),
                    2.0f);
    EXPECT_FALSE(std::isnan(fS) || std::isnan(fT) || std::isnan(fR));
}

TEST(SqrDistance, TiesGoToTheFirstCandidate)
{
    f32x fR0, fR1, fS, fT, fU, fV;
    // Equidistant from both ends of a segment parallel to another's middle: the square's edge
    // r0 = 0 comes first.
    EXPECT_FLOAT_EQ(NiSqrDistance::SegmentSegment(NiSegment(NiPoint3(-1, 0, 1), NiPoint3(0, 0, -2)),
                                                  NiSegment(NiPoint3(-3, 1, 0), NiPoint3(0, 0, 0.0f)), &fR0, &fR1),
                    5.0f);
    // A point equally far from the edges (O, E0) and (O, E1) of a right triangle, outside
    // at the corner: edge (O, E0) is first.
    NiTriangle kT(NiPoint3::ZERO, NiPoint3(1, 0, 0), NiPoint3(0, 1, 0));
    EXPECT_FLOAT_EQ(NiSqrDistance::PointTriangle(NiPoint3(-1, -1, 0), kT, &fS, &fT), 2.0f);
    EXPECT_EQ(fS, 0.0f);
    EXPECT_EQ(fT, 0.0f);
    // Two parallel squares one above the other: every triangle edge is at the same distance,
    // so the first (O, E0) wins with t = 0.
    NiTriangle kUpper(NiPoint3(0.25f, 0.25f, 1), NiPoint3(0.5f, 0, 0), NiPoint3(0, 0.5f, 0));
    NiParallelogram kLower(NiPoint3::ZERO, NiPoint3(1, 0, 0), NiPoint3(0, 1, 0));
    EXPECT_FLOAT_EQ(NiSqrDistance::TriangleParallelogram(kUpper, kLower, &fS, &fT, &fU, &fV), 1.0f);
    EXPECT_EQ(fT, 0.0f);
}

namespace
{
struct Line
{
    f32x m_fRoot;
    i32x m_iCalls;
};
f32x Falling(f32x _fT, void *_pv)
{
    Line *pk = static_cast<Line *>(_pv);
    pk->m_iCalls++;
    return pk->m_fRoot - _fT;
}
// Positive at both ends, dips below zero on (0.3, 0.4) and on (0.6, 0.7).
f32x TwoDips(f32x _fT, void *)
{
    return (_fT > 0.3f && _fT < 0.4f) || (_fT > 0.6f && _fT < 0.7f) ? -1.0f : 1.0f;
}
} // namespace

TEST(RootFinder, FindsTheFirstRoot)
{
    struct Case
    {
        f32x m_fRoot;
        i32x m_iDepth;
        i32x m_iSteps;
    };
    const Case akCases[] = {{0.3f, 2, 4}, {0.71f, 3, 8}, {0.05f, 1, 10}, {0.95f, 4, 0}};
    for (const Case &rk : akCases)
    {
        Line kLine{rk.m_fRoot, 0};
        NiRootFinder kFinder(&Falling, rk.m_iDepth, rk.m_iSteps, &kLine);
        f32x fRoot = -1.0f;
        ASSERT_TRUE(kFinder.FindFirstRoot(0.0f, Falling(0.0f, &kLine), 1.0f, Falling(1.0f, &kLine), fRoot));
        // With no bisection the root is the left end of the bracket, which lies at most one
        // grid interval before the crossing.
        f32x fResolution = rk.m_iSteps ? 1.0f / f32x(1 << rk.m_iSteps) : 1.0f;
        EXPECT_LE(fRoot, rk.m_fRoot + 0.001f) << rk.m_fRoot;
        EXPECT_GE(fRoot, rk.m_fRoot - fResolution - 0.001f) << rk.m_fRoot;
    }
}

TEST(RootFinder, EarliestBracketAndDeepContact)
{
    NiRootFinder kFinder(&TwoDips, 3, 6, nullptr);
    f32x fRoot = -1.0f;
    // The grid of depth 3 has 0.375 inside the first dip: the first bracket is [0.25, 0.375].
    ASSERT_TRUE(kFinder.FindFirstRoot(0.0f, 1.0f, 1.0f, 1.0f, fRoot));
    EXPECT_GE(fRoot, 0.25f);
    EXPECT_LE(fRoot, 0.375f);
    // A grid of depth 2 (0.25, 0.5, 0.75) sees neither dip.
    NiRootFinder kCoarse(&TwoDips, 2, 6, nullptr);
    EXPECT_FALSE(kCoarse.FindFirstRoot(0.0f, 1.0f, 1.0f, 1.0f, fRoot));
    // An interval that brackets as a whole is bisected without a grid search: the crossing
    // found may be any.
    ASSERT_TRUE(kFinder.FindFirstRoot(0.0f, 1.0f, 1.0f, -1.0f, fRoot));
    // Deep contact at both ends: time 0 even when the interval starts later.
    ASSERT_TRUE(kFinder.FindFirstRoot(0.5f, -1.0f, 1.0f, -1.0f, fRoot));
    EXPECT_EQ(fRoot, 0.0f);
    // Positive everywhere: no root.
    Line kLine{2.0f, 0};
    NiRootFinder kNone(&Falling, 3, 4, &kLine);
    EXPECT_FALSE(kNone.FindFirstRoot(0.0f, 2.0f, 1.0f, 1.0f, fRoot));
}
