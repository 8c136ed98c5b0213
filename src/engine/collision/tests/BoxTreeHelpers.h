// Brute-force measures for the box tree and contact tests: static triangle and box overlap in
// doubles, first contact by time sampling, and walks over a tree's nodes.
#pragma once
#include "CollisionScene.h"
#include "engine/collision/NiOrientedBoxTree.h"
#include <functional>

// Segment P-Q against a triangle (not in its plane), in doubles.
inline bool SegmentHitsTriangleD(D3 _kP, D3 _kQ, const D3 _akC[3])
{
    D3 kN = CrossD(_akC[1] - _akC[0], _akC[2] - _akC[0]);
    double dP = Dot(kN, _kP - _akC[0]), dQ = Dot(kN, _kQ - _akC[0]);
    if ((dP > 0 && dQ > 0) || (dP < 0 && dQ < 0) || dP == dQ)
        return false;
    D3 kX = _kP + (_kQ - _kP) * (dP / (dP - dQ));
    double dArea = Dot(kN, kN);
    double dU = Dot(CrossD(_akC[2] - kX, _akC[0] - kX), kN) / dArea;
    double dV = Dot(CrossD(_akC[0] - kX, _akC[1] - kX), kN) / dArea;
    return dU >= 0 && dV >= 0 && dU + dV <= 1;
}

// Two triangles in general position meet exactly when an edge of one crosses the other.
inline bool TrianglesMeetD(const D3 _akA[3], const D3 _akB[3])
{
    for (ui32x ui = 0; ui < 3; ui++)
    {
        if (SegmentHitsTriangleD(_akA[ui], _akA[(ui + 1) % 3], _akB) ||
            SegmentHitsTriangleD(_akB[ui], _akB[(ui + 1) % 3], _akA))
            return true;
    }
    return false;
}

// The first sampled time at which the triangles, moving by their velocities, meet; -1 for none.
inline double FirstSampledTriangleContact(const NiPoint3 _akA[3], NiPoint3 _kVelocityA, const NiPoint3 _akB[3],
                                          NiPoint3 _kVelocityB, double _dT, ui32x _uiSamples)
{
    for (ui32x ui = 0; ui <= _uiSamples; ui++)
    {
        double dTime = _dT * ui / _uiSamples;
        D3 akA[3], akB[3];
        for (ui32x uj = 0; uj < 3; uj++)
        {
            akA[uj] = ToD(_akA[uj]) + ToD(_kVelocityA) * dTime;
            akB[uj] = ToD(_akB[uj]) + ToD(_kVelocityB) * dTime;
        }
        if (TrianglesMeetD(akA, akB))
            return dTime;
    }
    return -1;
}

// Static separating-axis test of two boxes in doubles, with a margin added to the radius.
inline bool BoxesMeetD(const NiOrientedBox &_rkA, D3 _kShiftA, const NiOrientedBox &_rkB, D3 _kShiftB,
                       double _dMargin = 0)
{
    D3 kD = (ToD(_rkB.m_kCenter) + _kShiftB) - (ToD(_rkA.m_kCenter) + _kShiftA);
    D3 kAxes[15];
    ui32x uiAxes = 0;
    for (ui32x ui = 0; ui < 3; ui++)
    {
        kAxes[uiAxes++] = ToD(_rkA.m_akAxis[ui]);
        kAxes[uiAxes++] = ToD(_rkB.m_akAxis[ui]);
        for (ui32x uj = 0; uj < 3; uj++)
            kAxes[uiAxes++] = CrossD(ToD(_rkA.m_akAxis[ui]), ToD(_rkB.m_akAxis[uj]));
    }
    for (D3 kL : kAxes)
    {
        double dLength = std::sqrt(Dot(kL, kL));
        if (dLength < 1e-9)
            continue;
        kL = kL * (1 / dLength);
        double dR = 0;
        for (ui32x ui = 0; ui < 3; ui++)
            dR += std::fabs(Dot(kL, ToD(_rkA.m_akAxis[ui]))) * std::fabs(_rkA.m_afExtent[ui]) +
                  std::fabs(Dot(kL, ToD(_rkB.m_akAxis[ui]))) * std::fabs(_rkB.m_afExtent[ui]);
        if (std::fabs(Dot(kL, kD)) > dR + _dMargin)
            return false;
    }
    return true;
}

inline void ForEachNode(NiOrientedBoxBranch *_pkNode, const std::function<void(NiOrientedBoxBranch *)> &_rfn)
{
    if (!_pkNode)
        return;
    _rfn(_pkNode);
    ForEachNode(_pkNode->m_pkChildA, _rfn);
    ForEachNode(_pkNode->m_pkChildB, _rfn);
}

inline std::vector<NiOrientedBoxLeaf *> Leaves(NiOrientedBoxBranch *_pkNode)
{
    std::vector<NiOrientedBoxLeaf *> k;
    ForEachNode(_pkNode, [&](NiOrientedBoxBranch *_pk) {
        if (_pk->IsLeaf())
            k.push_back(static_cast<NiOrientedBoxLeaf *>(_pk));
    });
    return k;
}

// A point inside the box, up to a margin.
inline bool BoxHolds(const NiOrientedBox &_rkBox, const NiPoint3 &_rkPoint, double _dMargin)
{
    D3 kD = ToD(_rkPoint) - ToD(_rkBox.m_kCenter);
    for (ui32x ui = 0; ui < 3; ui++)
    {
        if (std::fabs(Dot(kD, ToD(_rkBox.m_akAxis[ui]))) > std::fabs(_rkBox.m_afExtent[ui]) + _dMargin)
            return false;
    }
    return true;
}
