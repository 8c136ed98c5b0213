// Moving pairs against time sampling: for every filled cell of the pair and triangle tables,
// seeded random volumes with random velocities are swept over one step and their overlap is
// measured at many times by an independent double-precision measure (closed forms, convex
// minimisation and separating axes). Where the shapes overlap over a stretch longer than the
// root finder's grid, the test and the find must both be true and the found time must come no
// later than the end of that stretch; where they stay clearly apart, both must be false.
// Finds that are approximate by design list their disagreeing cases instead of widening a
// tolerance.
#include "engine/collision/NiCollision.h"
#include "engine/collision/tests/DoubleVector.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiQuaternion.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
D3 Cross(D3 a, D3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Len(D3 a)
{
    return std::sqrt(Dot(a, a));
}

// Minimum of a convex function on [lo, hi] by golden-section search.
double ConvexMin(const std::function<double(double)> &_f, double _lo, double _hi)
{
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double a = _lo, b = _hi;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = _f(c), fd = _f(d);
    for (int i = 0; i < 60; i++)
    {
        if (fc < fd)
        {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = _f(c);
        }
        else
        {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = _f(d);
        }
    }
    return std::min({fc, fd, _f(_lo), _f(_hi)});
}

// A volume as the measure sees it, already moved to the sampled time.
struct Solid
{
    enum Kind
    {
        SPHERE,
        BOX,
        CAPSULE,
        HALFSPACE,
        UNION,
        TRIANGLE
    } m_eKind = SPHERE;
    D3 m_kCenter;                  // sphere, box; capsule segment origin; triangle p0
    D3 m_kDirection;               // capsule segment vector; half-space normal
    D3 m_akAxis[3];                // box axes; triangle p0, p1, p2 in m_akAxis
    double m_afExtent[3] = {0, 0, 0};
    double m_fRadius = 0;          // sphere, capsule; half-space constant
    std::vector<Solid> m_kChildren;

    Solid Moved(D3 _kOffset) const
    {
        Solid k = *this;
        k.m_kCenter = k.m_kCenter + _kOffset;
        if (m_eKind == TRIANGLE)
            for (D3 &rk : k.m_akAxis)
                rk = rk + _kOffset;
        if (m_eKind == HALFSPACE)
            k.m_fRadius += Dot(m_kDirection, _kOffset);
        for (Solid &rkChild : k.m_kChildren)
            rkChild = rkChild.Moved(_kOffset);
        return k;
    }
};

double PointBoxDistance(D3 _kP, const Solid &_rkBox)
{
    D3 kD = _kP - _rkBox.m_kCenter;
    double fSqr = 0;
    for (int i = 0; i < 3; i++)
    {
        double fU = Dot(kD, _rkBox.m_akAxis[i]);
        double fOut = std::fabs(fU) - _rkBox.m_afExtent[i];
        if (fOut > 0)
            fSqr += fOut * fOut;
    }
    return std::sqrt(fSqr);
}

double PointSegmentDistance(D3 _kP, D3 _kO, D3 _kD)
{
    double fL = Dot(_kD, _kD);
    double t = fL > 0 ? std::clamp(Dot(_kP - _kO, _kD) / fL, 0.0, 1.0) : 0.0;
    return Len(_kP - (_kO + _kD * t));
}

double PointTriangleDistance(D3 _kP, const D3 *_pkV)
{
    D3 kE0 = _pkV[1] - _pkV[0], kE1 = _pkV[2] - _pkV[0];
    D3 kN = Cross(kE0, kE1);
    double fN = Len(kN);
    if (fN > 1e-12)
    {
        // Inside the prism over the triangle: the plane distance.
        D3 kU = kN * (1.0 / fN);
        D3 kQ = _kP - kU * Dot(_kP - _pkV[0], kU);
        bool bInside = true;
        for (int i = 0; i < 3; i++)
        {
            D3 kA = _pkV[i], kB = _pkV[(i + 1) % 3];
            if (Dot(Cross(kB - kA, kQ - kA), kU) < 0)
                bInside = false;
        }
        if (bInside)
            return std::fabs(Dot(_kP - _pkV[0], kU));
    }
    double f = 1e30;
    for (int i = 0; i < 3; i++)
        f = std::min(f, PointSegmentDistance(_kP, _pkV[i], _pkV[(i + 1) % 3] - _pkV[i]));
    return f;
}

// Separating-axis separation of two point sets' convex hulls given by their support along an
// axis: the largest gap over the axes (negative when every axis overlaps).
double SatSeparation(const std::vector<D3> &_rkAxes, const std::function<void(D3, double &, double &)> &_rkA,
                     const std::function<void(D3, double &, double &)> &_rkB)
{
    double fBest = -1e30;
    for (D3 kAxis : _rkAxes)
    {
        double fL = Len(kAxis);
        if (fL < 1e-9)
            continue;
        kAxis = kAxis * (1.0 / fL);
        double fMinA, fMaxA, fMinB, fMaxB;
        _rkA(kAxis, fMinA, fMaxA);
        _rkB(kAxis, fMinB, fMaxB);
        fBest = std::max(fBest, std::max(fMinB - fMaxA, fMinA - fMaxB));
    }
    return fBest;
}

std::function<void(D3, double &, double &)> BoxSupport(const Solid &_rkBox)
{
    return [&_rkBox](D3 _kAxis, double &_rfMin, double &_rfMax) {
        double fC = Dot(_rkBox.m_kCenter, _kAxis), fR = 0;
        for (int i = 0; i < 3; i++)
            fR += std::fabs(Dot(_rkBox.m_akAxis[i], _kAxis)) * _rkBox.m_afExtent[i];
        _rfMin = fC - fR;
        _rfMax = fC + fR;
    };
}

std::function<void(D3, double &, double &)> TriangleSupport(const Solid &_rkTri)
{
    return [&_rkTri](D3 _kAxis, double &_rfMin, double &_rfMax) {
        _rfMin = 1e30;
        _rfMax = -1e30;
        for (const D3 &rk : _rkTri.m_akAxis)
        {
            _rfMin = std::min(_rfMin, Dot(rk, _kAxis));
            _rfMax = std::max(_rfMax, Dot(rk, _kAxis));
        }
    };
}

// The largest signed distance of a solid's points to a half-space's plane (n . x - k).
double HalfSpaceReach(const Solid &_rkHalf, const Solid &_rkOther)
{
    D3 n = _rkHalf.m_kDirection;
    double k = _rkHalf.m_fRadius;
    switch (_rkOther.m_eKind)
    {
    case Solid::SPHERE:
        return Dot(n, _rkOther.m_kCenter) - k + _rkOther.m_fRadius;
    case Solid::BOX:
    {
        double fR = 0;
        for (int i = 0; i < 3; i++)
            fR += std::fabs(Dot(n, _rkOther.m_akAxis[i])) * _rkOther.m_afExtent[i];
        return Dot(n, _rkOther.m_kCenter) - k + fR;
    }
    case Solid::CAPSULE:
        return std::max(Dot(n, _rkOther.m_kCenter), Dot(n, _rkOther.m_kCenter + _rkOther.m_kDirection)) - k +
               _rkOther.m_fRadius;
    case Solid::TRIANGLE:
        return std::max({Dot(n, _rkOther.m_akAxis[0]), Dot(n, _rkOther.m_akAxis[1]), Dot(n, _rkOther.m_akAxis[2])}) - k;
    default:
        return 0;
    }
}

// Signed separation of two solids: positive is a gap, negative an overlap (a lower bound of
// the depth for separating axes, the exact depth along the core for round solids).
double Separation(const Solid &_rkA, const Solid &_rkB)
{
    if (_rkA.m_eKind == Solid::UNION)
    {
        double f = 1e30;
        for (const Solid &rk : _rkA.m_kChildren)
            f = std::min(f, Separation(rk, _rkB));
        return f;
    }
    if (_rkB.m_eKind == Solid::UNION)
        return Separation(_rkB, _rkA);
    if (_rkA.m_eKind == Solid::HALFSPACE && _rkB.m_eKind == Solid::HALFSPACE)
    {
        // Two half-spaces are disjoint only when anti-parallel and apart.
        if (Dot(_rkA.m_kDirection, _rkB.m_kDirection) > -0.999999)
            return -1e30;
        return _rkA.m_fRadius + _rkB.m_fRadius;
    }
    if (_rkA.m_eKind == Solid::HALFSPACE)
        return -HalfSpaceReach(_rkA, _rkB);
    if (_rkB.m_eKind == Solid::HALFSPACE)
        return -HalfSpaceReach(_rkB, _rkA);
    if (_rkB.m_eKind == Solid::BOX && _rkA.m_eKind != Solid::BOX)
        return Separation(_rkB, _rkA);
    if (_rkA.m_eKind == Solid::TRIANGLE)
        return Separation(_rkB, _rkA);

    // Round solids are a core (point or segment) plus a radius.
    auto CoreAt = [](const Solid &_rk, double _t) {
        return _rk.m_eKind == Solid::CAPSULE ? _rk.m_kCenter + _rk.m_kDirection * _t : _rk.m_kCenter;
    };
    auto IsRound = [](const Solid &_rk) { return _rk.m_eKind == Solid::SPHERE || _rk.m_eKind == Solid::CAPSULE; };
    if (_rkA.m_eKind == Solid::BOX)
    {
        if (_rkB.m_eKind == Solid::BOX)
        {
            std::vector<D3> kAxes;
            for (int i = 0; i < 3; i++)
            {
                kAxes.push_back(_rkA.m_akAxis[i]);
                kAxes.push_back(_rkB.m_akAxis[i]);
                for (int j = 0; j < 3; j++)
                    kAxes.push_back(Cross(_rkA.m_akAxis[i], _rkB.m_akAxis[j]));
            }
            return SatSeparation(kAxes, BoxSupport(_rkA), BoxSupport(_rkB));
        }
        if (_rkB.m_eKind == Solid::TRIANGLE)
        {
            const D3 *pkV = _rkB.m_akAxis;
            D3 akEdge[3] = {pkV[1] - pkV[0], pkV[2] - pkV[1], pkV[0] - pkV[2]};
            std::vector<D3> kAxes = {Cross(akEdge[0], akEdge[1])};
            for (int i = 0; i < 3; i++)
            {
                kAxes.push_back(_rkA.m_akAxis[i]);
                for (const D3 &rkEdge : akEdge)
                    kAxes.push_back(Cross(_rkA.m_akAxis[i], rkEdge));
            }
            return SatSeparation(kAxes, BoxSupport(_rkA), TriangleSupport(_rkB));
        }
        double fSteps = _rkB.m_eKind == Solid::CAPSULE ? 1.0 : 0.0;
        double f = ConvexMin([&](double t) { return PointBoxDistance(CoreAt(_rkB, t), _rkA); }, 0.0, fSteps);
        return f - _rkB.m_fRadius;
    }
    if (IsRound(_rkA) && _rkB.m_eKind == Solid::TRIANGLE)
    {
        double fSteps = _rkA.m_eKind == Solid::CAPSULE ? 1.0 : 0.0;
        double f = ConvexMin([&](double t) { return PointTriangleDistance(CoreAt(_rkA, t), _rkB.m_akAxis); }, 0.0, fSteps);
        return f - _rkA.m_fRadius;
    }
    // Round with round.
    double fSteps = _rkB.m_eKind == Solid::CAPSULE ? 1.0 : 0.0;
    double f = ConvexMin(
        [&](double t) {
            D3 kP = CoreAt(_rkB, t);
            return _rkA.m_eKind == Solid::CAPSULE ? PointSegmentDistance(kP, _rkA.m_kCenter, _rkA.m_kDirection)
                                                  : Len(kP - _rkA.m_kCenter);
        },
        0.0, fSteps);
    return f - _rkA.m_fRadius - _rkB.m_fRadius;
}

class Generator
{
public:
    explicit Generator(unsigned _uiSeed) : m_kRandom(_uiSeed) {}
    float U(float _lo, float _hi) { return std::uniform_real_distribution<float>(_lo, _hi)(m_kRandom); }
    // Draws in sequence: argument evaluation order differs between compilers.
    NiPoint3 Point(float _fRange)
    {
        float x = U(-_fRange, _fRange), y = U(-_fRange, _fRange), z = U(-_fRange, _fRange);
        return NiPoint3(x, y, z);
    }
    NiPoint3 Unit()
    {
        for (;;)
        {
            NiPoint3 k = Point(1.0f);
            float f = k.Length();
            if (f > 0.1f && f <= 1.0f)
                return k / f;
        }
    }
    // A random rotation's columns.
    void Frame(NiPoint3 *_pkAxes)
    {
        float w = U(-1, 1), x = U(-1, 1), y = U(-1, 1), z = U(-1, 1);
        NiQuaternion kQ(w, x, y, z);
        kQ.Normalize();
        NiMatrix3 kM;
        kQ.ToRotation(kM);
        for (int i = 0; i < 3; i++)
            kM.GetCol(i, _pkAxes[i]);
    }

    std::unique_ptr<NiCollisionVolume> Volume(int _iType, Solid &_rkSolid, int _iDepth = 0)
    {
        switch (_iType)
        {
        case NiCollisionVolume::SPHERE_BV:
        {
            f32x fRadius = U(0.2f, 1.2f);
            auto *pk = new NiSphereVolume(fRadius, Point(2.5f));
            _rkSolid.m_eKind = Solid::SPHERE;
            _rkSolid.m_kCenter = ToD(pk->m_kCenter);
            _rkSolid.m_fRadius = pk->m_fRadius;
            return std::unique_ptr<NiCollisionVolume>(pk);
        }
        case NiCollisionVolume::BOX_BV:
        {
            NiPoint3 akAxis[3];
            Frame(akAxis);
            f32x afExtent[3];
            for (f32x &rf : afExtent)
                rf = U(0.2f, 1.2f);
            NiPoint3 kCenter = Point(2.5f);
            auto *pk = new NiBoxVolume(afExtent, kCenter, akAxis[0], akAxis[1], akAxis[2]);
            _rkSolid.m_eKind = Solid::BOX;
            _rkSolid.m_kCenter = ToD(pk->m_kCenter);
            for (int i = 0; i < 3; i++)
            {
                _rkSolid.m_akAxis[i] = ToD(pk->m_akAxis[i]);
                _rkSolid.m_afExtent[i] = pk->m_afExtent[i];
            }
            return std::unique_ptr<NiCollisionVolume>(pk);
        }
        case NiCollisionVolume::CAPSULE_BV:
        {
            f32x fRadius = U(0.15f, 0.8f);
            f32x fExtent = fRadius + U(0.1f, 1.5f);
            NiPoint3 kCenter = Point(2.5f);
            auto *pk = new NiCapsuleVolume(fRadius, fExtent, kCenter, Unit());
            _rkSolid.m_eKind = Solid::CAPSULE;
            _rkSolid.m_kCenter = ToD(pk->m_kSegmentOrigin);
            _rkSolid.m_kDirection = ToD(pk->m_kSegmentDirection);
            _rkSolid.m_fRadius = pk->m_fRadius;
            return std::unique_ptr<NiCollisionVolume>(pk);
        }
        case NiCollisionVolume::HALFSPACE_BV:
        {
            NiPoint3 kPoint = Point(2.5f);
            auto *pk = new NiHalfSpaceVolume(kPoint, Unit());
            _rkSolid.m_eKind = Solid::HALFSPACE;
            _rkSolid.m_kDirection = ToD(pk->m_kPlane.GetNormal());
            _rkSolid.m_fRadius = pk->m_kPlane.GetConstant();
            return std::unique_ptr<NiCollisionVolume>(pk);
        }
        default:
        {
            // A union of a sphere and a box, or of a capsule and a nested union, near each other.
            auto *pk = new NiUnionVolume;
            _rkSolid.m_eKind = Solid::UNION;
            int aiKinds[2] = {NiCollisionVolume::SPHERE_BV, NiCollisionVolume::BOX_BV};
            if (_iDepth == 0 && U(0, 1) < 0.3f)
                aiKinds[1] = NiCollisionVolume::UNION_BV, aiKinds[0] = NiCollisionVolume::CAPSULE_BV;
            for (int iKind : aiKinds)
            {
                Solid kChild;
                pk->AddChild(Volume(iKind, kChild, _iDepth + 1).release());
                _rkSolid.m_kChildren.push_back(kChild);
            }
            return std::unique_ptr<NiCollisionVolume>(pk);
        }
        }
    }

    std::mt19937 m_kRandom;
};

const char *KindName(int _iType)
{
    static const char *s_apc[] = {"sphere", "box", "capsule", "legacy", "union", "half-space", "triangle"};
    return s_apc[_iType];
}

// One swept case: the measured overlap over time against the test and the find.
struct Verdict
{
    bool m_bMustHit = false;   // an overlap stretch longer than the grid
    bool m_bMustMiss = false;  // apart by a clear margin all along
    double m_fStretchEnd = 0;  // end of the first such stretch
    bool m_bTest = false, m_bFind = false;
    f32x m_fTime = -1;
    NiPoint3 m_kNormalA, m_kNormalB;

    bool Disagrees() const
    {
        if (m_bMustHit)
            return !m_bTest || !m_bFind || m_fTime > m_fStretchEnd + 1e-3;
        if (m_bMustMiss)
            return m_bTest || m_bFind;
        return false;
    }
};

constexpr int SAMPLES = 400;

Verdict Measure(const Solid &_rkA, D3 _kVA, const Solid &_rkB, D3 _kVB, double _fGrid)
{
    Verdict k;
    if (Dot(_kVA, _kVA) == 0 && Dot(_kVB, _kVB) == 0)
    {
        double f = Separation(_rkA, _rkB);
        k.m_bMustHit = f < -1e-3;
        k.m_bMustMiss = f > 1e-3;
        return k;
    }
    double fStep = 1.0 / SAMPLES;
    double fSpeed = Len(_kVB - _kVA);
    double fMin = 1e30;
    int iRun = 0;
    for (int i = 0; i <= SAMPLES && !k.m_bMustHit; i++)
    {
        double t = i * fStep;
        double f = Separation(_rkA.Moved(_kVA * t), _rkB.Moved(_kVB * t));
        fMin = std::min(fMin, f);
        // Grazing contacts are left to rounding: overlap means a clear depth.
        if (f < -1e-3)
        {
            iRun++;
            if ((iRun - 1) * fStep > _fGrid)
            {
                k.m_bMustHit = true;
                k.m_fStretchEnd = t;
            }
        }
        else
            iRun = 0;
    }
    // The separation moves at most by the relative speed between samples.
    k.m_bMustMiss = !k.m_bMustHit && fMin > fSpeed * fStep + 1e-3;
    return k;
}

struct Cell
{
    int m_iA, m_iB;  // type codes; B = 6 is a triangle
    double m_fGrid;  // the longest overlap the search may step over
    std::set<int> m_kKnown;  // approximate by design: the cases that disagree
    const char *m_pcWhy;
    int m_iCases = 300;
};

class MovingPairs : public testing::Test
{
protected:
    void SetUp() override { NiCollisionLibraryInit(); }
    void TearDown() override { NiCollisionLibraryShutdown(); }

    // Runs the cell's seeded cases; returns the disagreeing case numbers.
    std::set<int> Run(const Cell &_rkCell, int _iCases, bool _bReport, bool _bStill = false)
    {
        Generator kGen(1000u + 7u * _rkCell.m_iA + 131u * _rkCell.m_iB);
        std::set<int> kOut;
        int iHits = 0, iMisses = 0;
        for (int i = 0; i < _iCases; i++)
        {
            Solid kSA, kSB;
            std::unique_ptr<NiCollisionVolume> pkA = kGen.Volume(_rkCell.m_iA, kSA);
            NiPoint3 kVA = kGen.Point(4.0f);
            NiPoint3 kVB = kGen.Point(4.0f);
            if (_bStill)
                kVA = kVB = NiPoint3::ZERO;
            Verdict k;
            if (_rkCell.m_iB == 6)
            {
                NiPoint3 akP[3];
                for (NiPoint3 &rk : akP)
                    rk = kGen.Point(2.5f);
                kSB.m_eKind = Solid::TRIANGLE;
                for (int j = 0; j < 3; j++)
                    kSB.m_akAxis[j] = ToD(akP[j]);
                k = Measure(kSA, ToD(kVA), kSB, ToD(kVB), _rkCell.m_fGrid);
                k.m_bTest = NiCollisionVolume::TestTriangleIntersect(1.0f, *pkA, kVA, akP[0], akP[1], akP[2], kVB);
                k.m_bFind = NiCollisionVolume::FindTriangleIntersect(1.0f, *pkA, kVA, akP[0], akP[1], akP[2], kVB,
                                                                     k.m_fTime, m_kPoint, true,
                                                                     k.m_kNormalA, k.m_kNormalB);
            }
            else
            {
                if (_rkCell.m_iA == NiCollisionVolume::HALFSPACE_BV && _rkCell.m_iB == NiCollisionVolume::HALFSPACE_BV &&
                    (i & 1))
                {
                    // Half the half-space pairs face each other, the only way two can be apart.
                    auto *pkH = static_cast<NiHalfSpaceVolume *>(pkA.get());
                    NiPoint3 kN = -pkH->m_kPlane.GetNormal();
                    std::unique_ptr<NiCollisionVolume> pkB(
                        new NiHalfSpaceVolume(kN * kGen.U(-2.0f, 2.0f), kN));
                    kSB.m_eKind = Solid::HALFSPACE;
                    auto *pkHB = static_cast<NiHalfSpaceVolume *>(pkB.get());
                    kSB.m_kDirection = ToD(pkHB->m_kPlane.GetNormal());
                    kSB.m_fRadius = pkHB->m_kPlane.GetConstant();
                    // Both sides keep the exact opposite normal, so the measure sees them anti-parallel.
                    kSB.m_kDirection = kSA.m_kDirection * -1.0;
                    k = Measure(kSA, ToD(kVA), kSB, ToD(kVB), _rkCell.m_fGrid);
                    Evaluate(k, *pkA, kVA, *pkB, kVB);
                }
                else
                {
                    std::unique_ptr<NiCollisionVolume> pkB = kGen.Volume(_rkCell.m_iB, kSB);
                    k = Measure(kSA, ToD(kVA), kSB, ToD(kVB), _rkCell.m_fGrid);
                    Evaluate(k, *pkA, kVA, *pkB, kVB);
                }
            }
            if (_bStill && k.m_bFind)
            {
                EXPECT_EQ(k.m_fTime, 0.0f) << KindName(_rkCell.m_iA) << "-" << KindName(_rkCell.m_iB) << " case " << i;
            }
            iHits += k.m_bMustHit;
            iMisses += k.m_bMustMiss;
            if (k.Disagrees())
            {
                kOut.insert(i);
                if (_bReport)
                    ADD_FAILURE() << KindName(_rkCell.m_iA) << "-" << KindName(_rkCell.m_iB) << " case " << i
                                  << (k.m_bMustHit ? ": overlap until " : ": apart")
                                  << (k.m_bMustHit ? std::to_string(k.m_fStretchEnd) : std::string())
                                  << " test " << k.m_bTest << " find " << k.m_bFind << " time " << k.m_fTime;
            }
            // Unit normals wherever they are normalised (the box's half-space normal is not).
            // Unions pass on their children's normals, so only their own cells are checked.
            if (k.m_bFind && _rkCell.m_iA != NiCollisionVolume::UNION_BV)
            {
                EXPECT_NEAR(k.m_kNormalA.Length(), 1.0f, 1e-3f)
                    << KindName(_rkCell.m_iA) << "-" << KindName(_rkCell.m_iB) << " case " << i;
                if (_rkCell.m_iA != NiCollisionVolume::HALFSPACE_BV || _rkCell.m_iB != NiCollisionVolume::BOX_BV)
                {
                    EXPECT_NEAR(k.m_kNormalB.Length(), 1.0f, 1e-3f)
                        << KindName(_rkCell.m_iA) << "-" << KindName(_rkCell.m_iB) << " case " << i;
                }
            }
        }
        // The seeds must exercise both sides of every cell.
        EXPECT_GE(iHits, 15) << KindName(_rkCell.m_iA) << "-" << KindName(_rkCell.m_iB);
        EXPECT_GE(iMisses, 15) << KindName(_rkCell.m_iA) << "-" << KindName(_rkCell.m_iB);
        return kOut;
    }

    void Evaluate(Verdict &_rk, NiCollisionVolume &_rkA, const NiPoint3 &_rkVA, NiCollisionVolume &_rkB,
                  const NiPoint3 &_rkVB)
    {
        _rk.m_bTest = NiCollisionVolume::TestIntersect(1.0f, _rkA, _rkVA, _rkB, _rkVB);
        _rk.m_bFind = NiCollisionVolume::FindIntersect(1.0f, _rkA, _rkVA, _rkB, _rkVB, _rk.m_fTime, m_kPoint, true,
                                                       _rk.m_kNormalA, _rk.m_kNormalB);
    }

    NiPoint3 m_kPoint;
};
} // namespace

TEST_F(MovingPairs, EveryCellAgainstSampling)
{
    enum
    {
        S = NiCollisionVolume::SPHERE_BV,
        B = NiCollisionVolume::BOX_BV,
        C = NiCollisionVolume::CAPSULE_BV,
        U = NiCollisionVolume::UNION_BV,
        H = NiCollisionVolume::HALFSPACE_BV,
        T = 6
    };
    // Grids: closed-form and separating-axis tests find any stretch; the root-finder searches
    // step over stretches shorter than a quarter step (depth 2), the box-capsule half a step.
    const char *pcBoxBox = "the box-box find leaves out the motion axes the test uses, so boxes passing "
                           "each other diagonally are found to meet";
    const char *pcBoxTriangle = "the box-triangle test and find use the thirteen static axes only, so a "
                                "triangle passing a box diagonally is taken to meet it";
    const char *pcFirstChild = "a union reports its first child in order that meets, not the earliest contact "
                               "(and inherits its children's approximations)";
    const Cell akCells[] = {
        {S, S, 0.01, {}, ""},
        {B, S, 0.25, {}, ""},
        {B, B, 0.01, {30, 36, 39, 67, 87, 92, 100, 147, 185, 242, 288, 295}, pcBoxBox},
        {B, C, 0.5, {}, "", 600},
        {C, S, 0.25, {}, ""},
        {C, C, 0.25, {285}, "the capsule-capsule find searches candidate spheres, whose first contact can "
                            "come a little after the capsules first overlap"},
        {H, S, 0.01, {}, ""},
        {H, B, 0.01, {}, ""},
        {H, C, 0.01, {}, ""},
        {H, H, 0.01, {}, ""},
        {U, S, 0.25, {}, ""},
        {U, B, 0.5, {25, 30, 43, 65, 79, 97, 121, 126, 127, 132, 146, 164, 181, 190, 203, 281}, pcFirstChild},
        {U, C, 0.5, {}, ""},
        {U, U, 0.5, {108, 121, 122, 179, 275, 289}, pcFirstChild},
        {U, H, 0.25, {25, 39, 51, 60, 94, 126, 130, 154, 157, 176, 177, 207, 212, 220, 225, 229, 249, 257, 259, 268, 282},
         pcFirstChild},
        {S, T, 0.25, {}, ""},
        {B, T, 0.01, {0, 3, 38, 106, 119, 140, 145, 162, 175, 180, 189, 194, 211, 253}, pcBoxTriangle},
        {C, T, 0.25, {}, ""},
        {H, T, 0.01, {}, ""},
        {U, T, 0.25, {12, 18, 46, 63, 88, 129, 131, 203, 217, 263, 287, 293}, pcFirstChild},
    };
    for (const Cell &rkCell : akCells)
    {
        std::set<int> kFound = Run(rkCell, rkCell.m_iCases, rkCell.m_kKnown.empty());
        if (!rkCell.m_kKnown.empty())
        {
            EXPECT_EQ(kFound, rkCell.m_kKnown) << KindName(rkCell.m_iA) << "-" << KindName(rkCell.m_iB) << ": "
                                               << rkCell.m_pcWhy;
        }
        // Standing still, every cell is exact: overlap now is a contact at time 0.
        EXPECT_TRUE(Run(rkCell, rkCell.m_iCases, true, true).empty());
    }
}

TEST_F(MovingPairs, SphereCentredInABoxGetsUnitNormals)
{
    // The centre is its own nearest point of the box: the normals face the box's centre, or
    // fall back to x when the centres coincide, whichever volume moves faster.
    f32x afExtent[3] = {1, 1, 1};
    NiBoxVolume kBox(afExtent, NiPoint3::ZERO, NiPoint3::UNIT_X, NiPoint3::UNIT_Y, NiPoint3::UNIT_Z);
    struct Case
    {
        NiPoint3 m_kCenter, m_kSphereVelocity, m_kSphereNormal;
    } akCases[] = {
        {NiPoint3(0.5f, 0, 0), NiPoint3(3, 0, 0), NiPoint3(-1, 0, 0)},
        {NiPoint3(0, 0, -0.25f), NiPoint3(0, 2, 0), NiPoint3(0, 0, 1)},
        {NiPoint3::ZERO, NiPoint3(0, 2, 0), NiPoint3::UNIT_X},
    };
    for (const Case &rk : akCases)
    {
        NiSphereVolume kSphere(0.1f, rk.m_kCenter);
        f32x fTime;
        NiPoint3 kPoint, kBoxNormal, kSphereNormal;
        ASSERT_TRUE(NiCollisionVolume::FindIntersect(1.0f, kBox, NiPoint3::ZERO, kSphere, rk.m_kSphereVelocity, fTime,
                                                     kPoint, true, kBoxNormal, kSphereNormal));
        EXPECT_EQ(fTime, 0.0f);
        EXPECT_EQ(kSphereNormal, rk.m_kSphereNormal);
        EXPECT_EQ(kBoxNormal, -rk.m_kSphereNormal);
    }
}
