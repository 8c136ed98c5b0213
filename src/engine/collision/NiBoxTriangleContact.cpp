// Box and triangle tests over a time step: ray against box, the moving separating-axis test
// and first contact of two boxes, a box's normal at a point, and the first contact of two
// moving triangles by sweeping each one's edges against the other's plane.
#include "engine/collision/NiOrientedBoxTree.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr f32x MAX_FLOAT = 3.4028235e38f;

// The fifteen candidate axes in their fixed order: A's three, B's three, then a_i x b_j.
NiPoint3 SeparatingAxis(const NiOrientedBox &_rkA, const NiOrientedBox &_rkB, ui32x _uiAxis)
{
    if (_uiAxis < 3)
        return _rkA.m_akAxis[_uiAxis];
    if (_uiAxis < 6)
        return _rkB.m_akAxis[_uiAxis - 3];
    ui32x uiCross = _uiAxis - 6;
    return _rkA.m_akAxis[uiCross / 3].Cross(_rkB.m_akAxis[uiCross % 3]);
}

struct Projection
{
    f32x m_fStart; // separation along the axis at time 0
    f32x m_fEnd;   // at the end of the step
    f32x m_fRadius;
};

Projection Project(const NiOrientedBox &_rkA, const NiOrientedBox &_rkB, const NiPoint3 &_rkAxis, f32x _fTimeStep,
                   const NiPoint3 &_rkRelativeVelocity)
{
    Projection k;
    k.m_fStart = _rkAxis * (_rkB.m_kCenter - _rkA.m_kCenter);
    k.m_fEnd = k.m_fStart + _fTimeStep * (_rkAxis * _rkRelativeVelocity);
    k.m_fRadius = 0.0f;
    for (ui32x ui = 0; ui < 3; ui++)
    {
        k.m_fRadius += std::fabs(_rkAxis * _rkA.m_akAxis[ui]) * std::fabs(_rkA.m_afExtent[ui]);
        k.m_fRadius += std::fabs(_rkAxis * _rkB.m_akAxis[ui]) * std::fabs(_rkB.m_afExtent[ui]);
    }
    return k;
}

bool ApartOverStep(const Projection &_rk)
{
    return (_rk.m_fStart > _rk.m_fRadius && _rk.m_fEnd > _rk.m_fRadius) ||
           (_rk.m_fStart < -_rk.m_fRadius && _rk.m_fEnd < -_rk.m_fRadius);
}

// The offset of a box's corner (or edge or face middle) that leads along the axis in the
// direction of the sign; an axis left out (index 3 for none) is not offset.
NiPoint3 SupportOffset(const NiOrientedBox &_rkBox, const NiPoint3 &_rkAxis, f32x _fSign, ui32x _uiSkip)
{
    NiPoint3 kOffset;
    for (ui32x ui = 0; ui < 3; ui++)
    {
        if (ui == _uiSkip)
            continue;
        f32x fDot = _rkBox.m_akAxis[ui] * _rkAxis;
        if (fDot > 0.0f)
            kOffset += _rkBox.m_akAxis[ui] * (_fSign * _rkBox.m_afExtent[ui]);
        else if (fDot < 0.0f)
            kOffset -= _rkBox.m_akAxis[ui] * (_fSign * _rkBox.m_afExtent[ui]);
    }
    return kOffset;
}

bool Degenerate(const NiPoint3 _akCorner[3])
{
    return (_akCorner[1] - _akCorner[0]).Cross(_akCorner[2] - _akCorner[0]).SqrLength() == 0.0f;
}
} // namespace

bool NiOrientedBoxBranch::RayHitsWorldBox(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection) const
{
    f32x fMin = -MAX_FLOAT;
    f32x fMax = MAX_FLOAT;
    NiPoint3 kToCenter = m_kWorldBox.m_kCenter - _rkOrigin;
    for (ui32x ui = 0; ui < 3; ui++)
    {
        f32x fExtent = std::fabs(m_kWorldBox.m_afExtent[ui]);
        f32x fE = m_kWorldBox.m_akAxis[ui] * kToCenter;
        f32x fF = m_kWorldBox.m_akAxis[ui] * _rkDirection;
        if (std::fabs(fF) > 1e-7f)
        {
            f32x fT1 = (fE + fExtent) / fF;
            f32x fT2 = (fE - fExtent) / fF;
            if (fT1 > fT2)
                std::swap(fT1, fT2);
            fMin = std::max(fMin, fT1);
            fMax = std::min(fMax, fT2);
            if (fMin > fMax || fMax < 0.0f)
                return false;
        }
        else if (std::fabs(fE) > fExtent)
        {
            return false;
        }
    }
    return true;
}

bool NiOrientedBoxBranch::BoxesOverlap(const NiOrientedBox &_rkA, const NiOrientedBox &_rkB, f32x _fTimeStep,
                                       const NiPoint3 &_rkRelativeVelocity)
{
    for (ui32x ui = 0; ui < 15; ui++)
    {
        if (ApartOverStep(Project(_rkA, _rkB, SeparatingAxis(_rkA, _rkB, ui), _fTimeStep, _rkRelativeVelocity)))
            return false;
    }
    return true;
}

bool NiOrientedBoxBranch::FindBoxContact(const NiOrientedBox &_rkA, const NiPoint3 &_rkVelocityA,
                                         const NiOrientedBox &_rkB, const NiPoint3 &_rkVelocityB, f32x _fTimeStep,
                                         f32x &_rfTime, NiPoint3 &_rkPoint)
{
    NiPoint3 kW = _rkVelocityB - _rkVelocityA;
    f32x fTime = 0.0f;
    // The boxes must also still overlap on every axis at the entry time: the latest entry is
    // a contact only when no axis was left before it.
    f32x fExit = _fTimeStep;
    ui32x uiAxis = 15;
    f32x fSide = 0.0f;
    for (ui32x ui = 0; ui < 15; ui++)
    {
        NiPoint3 kL = SeparatingAxis(_rkA, _rkB, ui);
        Projection k = Project(_rkA, _rkB, kL, _fTimeStep, kW);
        if (ApartOverStep(k))
            return false;
        f32x fP0 = k.m_fStart, fP1 = k.m_fEnd, fR = k.m_fRadius;
        f32x fEntry = 0.0f, fLeave = _fTimeStep, fThisSide = 0.0f;
        if (fP0 > fR)
        {
            fEntry = _fTimeStep * (fR - fP0) / (fP1 - fP0);
            fThisSide = 1.0f;
            if (fP1 < -fR)
                fLeave = _fTimeStep * (-fR - fP0) / (fP1 - fP0);
        }
        else if (fP0 < -fR)
        {
            fEntry = _fTimeStep * (-fR - fP0) / (fP1 - fP0);
            fThisSide = -1.0f;
            if (fP1 > fR)
                fLeave = _fTimeStep * (fR - fP0) / (fP1 - fP0);
        }
        else if (fP1 > fR)
        {
            fLeave = _fTimeStep * (fR - fP0) / (fP1 - fP0);
        }
        else if (fP1 < -fR)
        {
            fLeave = _fTimeStep * (-fR - fP0) / (fP1 - fP0);
        }
        if (fEntry > fTime)
        {
            fTime = fEntry;
            uiAxis = ui;
            fSide = fThisSide;
        }
        fExit = std::min(fExit, fLeave);
    }
    if (fTime > fExit + 1e-5f * _fTimeStep)
        return false;
    _rfTime = fTime;
    NiPoint3 kCenterA = _rkA.m_kCenter + _rkVelocityA * fTime;
    NiPoint3 kCenterB = _rkB.m_kCenter + _rkVelocityB * fTime;
    if (uiAxis == 15)
    {
        // Already meeting at the start: the midpoint of the centres.
        _rkPoint = (_rkA.m_kCenter + _rkB.m_kCenter) * 0.5f;
        return true;
    }
    NiPoint3 kL = SeparatingAxis(_rkA, _rkB, uiAxis);
    if (uiAxis < 3)
    {
        _rkPoint = kCenterB + SupportOffset(_rkB, kL, -fSide, 3);
    }
    else if (uiAxis < 6)
    {
        _rkPoint = kCenterA + SupportOffset(_rkA, kL, fSide, 3);
    }
    else
    {
        ui32x uiI = (uiAxis - 6) / 3;
        ui32x uiJ = (uiAxis - 6) % 3;
        const NiPoint3 &rkAxisA = _rkA.m_akAxis[uiI];
        const NiPoint3 &rkAxisB = _rkB.m_akAxis[uiJ];
        NiPoint3 kEdgeA = kCenterA + SupportOffset(_rkA, kL, fSide, uiI);
        NiPoint3 kEdgeB = kCenterB + SupportOffset(_rkB, kL, -fSide, uiJ);
        f32x fCos = rkAxisA * rkAxisB;
        f32x fDenominator = 1.0f - fCos * fCos;
        f32x fS = 0.0f;
        if (fDenominator > 1e-6f)
        {
            NiPoint3 kD = kEdgeA - kEdgeB;
            fS = (fCos * (rkAxisB * kD) - rkAxisA * kD) / fDenominator;
        }
        _rkPoint = kEdgeA + rkAxisA * fS;
    }
    return true;
}

void NiOrientedBoxBranch::GetNormalAt(const NiOrientedBox &_rkBox, const NiPoint3 &_rkPoint, NiPoint3 &_rkNormal)
{
    NiPoint3 kShape(_rkBox.m_afExtent[0], _rkBox.m_afExtent[1], _rkBox.m_afExtent[2]);
    kShape.Unitize();
    // A flat box answers with the axis across which it is flat.
    for (ui32x ui = 0; ui < 3; ui++)
    {
        if ((&kShape.x)[ui] <= 0.0001f)
        {
            _rkNormal = _rkBox.m_akAxis[ui];
            return;
        }
    }
    NiPoint3 kDiff = _rkPoint - _rkBox.m_kCenter;
    NiPoint3 kGradient;
    for (ui32x ui = 0; ui < 3; ui++)
    {
        f32x fExtent = _rkBox.m_afExtent[ui];
        kGradient += _rkBox.m_akAxis[ui] * ((kDiff * _rkBox.m_akAxis[ui]) / (fExtent * fExtent));
    }
    kGradient.Unitize();
    _rkNormal = kGradient;
}

bool NiOrientedBoxLeaf::FindFirstContact(const NiOrientedBoxLeaf &_rkA, const NiPoint3 &_rkVelocityA,
                                         const NiOrientedBoxLeaf &_rkB, const NiPoint3 &_rkVelocityB, f32x _fTimeStep,
                                         f32x &_rfTime, NiPoint3 &_rkPoint)
{
    NiPoint3 akA[3], akB[3];
    for (ui32x ui = 0; ui < 3; ui++)
    {
        if (!_rkA.m_apkCorner[ui] || !_rkB.m_apkCorner[ui])
            return false;
        akA[ui] = *_rkA.m_apkCorner[ui];
        akB[ui] = *_rkB.m_apkCorner[ui];
    }
    // A triangle without area has no plane to sweep against, nor weights to lie inside.
    if (Degenerate(akA) || Degenerate(akB))
        return false;
    NiPoint3 kWA = _rkVelocityA - _rkVelocityB;
    f32x fTimeA = MAX_FLOAT, fTimeB = MAX_FLOAT;
    NiPoint3 kPointA, kPointB;
    bool bA = NiTriangleContact::SweepEdgesAgainstTriangle(akA, kWA, _fTimeStep, akB, fTimeA, kPointA);
    bool bB = NiTriangleContact::SweepEdgesAgainstTriangle(akB, -kWA, _fTimeStep, akA, fTimeB, kPointB);
    if (bA && (!bB || fTimeA <= fTimeB))
    {
        _rfTime = fTimeA;
        _rkPoint = kPointA + _rkVelocityB * fTimeA;
        return true;
    }
    if (bB)
    {
        _rfTime = fTimeB;
        _rkPoint = kPointB + _rkVelocityA * fTimeB;
        return true;
    }
    return false;
}

ui32x NiTriangleContact::SweepSegmentAgainstPlane(const NiPoint3 &_rkP, const NiPoint3 &_rkQ, const NiPoint3 &_rkW,
                                                  f32x _fT, const NiPoint3 &_rkNormal, f32x _fConstant,
                                                  Crossing _akOut[2])
{
    f32x fDP = _rkNormal * _rkP - _fConstant;
    f32x fDQ = _rkNormal * _rkQ - _fConstant;
    f32x fRate = _rkNormal * _rkW;
    // The segment meets the plane while the lower of the two distances is at most 0 and the
    // higher at least 0; both move by the same rate.
    f32x fLow = std::min(fDP, fDQ), fHigh = std::max(fDP, fDQ);
    f32x fStart = 0.0f, fEnd = _fT;
    if (fRate > 0.0f)
    {
        fStart = std::max(fStart, -fHigh / fRate);
        fEnd = std::min(fEnd, -fLow / fRate);
    }
    else if (fRate < 0.0f)
    {
        fStart = std::max(fStart, -fLow / fRate);
        fEnd = std::min(fEnd, -fHigh / fRate);
    }
    else if (fLow > 0.0f || fHigh < 0.0f)
    {
        return 0;
    }
    if (!(fStart <= fEnd))
        return 0;
    if (fDP == fDQ)
    {
        // Parallel to the plane: the whole segment lies in it at that one time.
        _akOut[0] = {fStart, _rkP + _rkW * fStart};
        _akOut[1] = {fStart, _rkQ + _rkW * fStart};
        return 2;
    }
    // Where the segment crosses the plane moves linearly with time.
    f32x fInverse = 1.0f / (fDP - fDQ);
    for (ui32x ui = 0; ui < 2; ui++)
    {
        f32x fTime = ui ? fEnd : fStart;
        f32x fS = std::clamp((fDP + fTime * fRate) * fInverse, 0.0f, 1.0f);
        _akOut[ui] = {fTime, _rkP + (_rkQ - _rkP) * fS + _rkW * fTime};
    }
    return 2;
}

bool NiTriangleContact::GetBarycentric(const NiPoint3 &_rkU0, const NiPoint3 &_rkU1, const NiPoint3 &_rkU2,
                                       const NiPoint3 &_rkX, f32x _afWeight[3])
{
    NiPoint3 kE0 = _rkU0 - _rkU2;
    NiPoint3 kE1 = _rkU1 - _rkU2;
    NiPoint3 kD = _rkX - _rkU2;
    f32x f00 = kE0 * kE0, f01 = kE0 * kE1, f11 = kE1 * kE1;
    f32x f0D = kE0 * kD, f1D = kE1 * kD;
    f32x fDet = f00 * f11 - f01 * f01;
    if (!(std::fabs(fDet) > 0.0f))
        return false;
    f32x fInverse = 1.0f / fDet;
    _afWeight[0] = (f11 * f0D - f01 * f1D) * fInverse;
    _afWeight[1] = (f00 * f1D - f01 * f0D) * fInverse;
    _afWeight[2] = 1.0f - _afWeight[0] - _afWeight[1];
    return true;
}

bool NiTriangleContact::SweepEdgeAgainstTriangle(const NiPoint3 &_rkP, const NiPoint3 &_rkQ, const NiPoint3 &_rkW,
                                                 f32x _fT, const NiPoint3 _akTriangle[3], const NiPoint3 &_rkNormal,
                                                 f32x _fConstant, f32x &_rfBestTime, NiPoint3 &_rkBestPoint)
{
    Crossing akCrossing[2];
    if (SweepSegmentAgainstPlane(_rkP, _rkQ, _rkW, _fT, _rkNormal, _fConstant, akCrossing) < 2)
        return false;
    f32x afW0[3], afW1[3];
    if (!GetBarycentric(_akTriangle[0], _akTriangle[1], _akTriangle[2], akCrossing[0].m_kPoint, afW0) ||
        !GetBarycentric(_akTriangle[0], _akTriangle[1], _akTriangle[2], akCrossing[1].m_kPoint, afW1))
        return false;
    // The weights change linearly from the first crossing to the second: the contact starts
    // where the last negative weight reaches 0, and must come before any weight turns negative.
    f32x fEnter = 0.0f, fLeave = 1.0f;
    for (ui32x ui = 0; ui < 3; ui++)
    {
        f32x fA = afW0[ui], fB = afW1[ui];
        if (fA < 0.0f && fB < 0.0f)
            return false;
        if (fA < 0.0f)
            fEnter = std::max(fEnter, fA / (fA - fB));
        else if (fB < 0.0f)
            fLeave = std::min(fLeave, fA / (fA - fB));
    }
    if (fEnter > fLeave)
        return false;
    f32x fTime = akCrossing[0].m_fTime + fEnter * (akCrossing[1].m_fTime - akCrossing[0].m_fTime);
    if (fTime < _rfBestTime)
    {
        _rfBestTime = fTime;
        _rkBestPoint = akCrossing[0].m_kPoint + (akCrossing[1].m_kPoint - akCrossing[0].m_kPoint) * fEnter;
    }
    return true;
}

bool NiTriangleContact::SweepEdgesAgainstTriangle(const NiPoint3 _akMoving[3], const NiPoint3 &_rkW, f32x _fT,
                                                  const NiPoint3 _akStill[3], f32x &_rfBestTime,
                                                  NiPoint3 &_rkBestPoint)
{
    NiPoint3 kNormal = (_akStill[1] - _akStill[0]).Cross(_akStill[2] - _akStill[0]);
    f32x fConstant = kNormal * _akStill[0];
    static const ui32x s_auiEdge[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    bool bContact = false;
    for (const auto &rauiEdge : s_auiEdge)
    {
        if (SweepEdgeAgainstTriangle(_akMoving[rauiEdge[0]], _akMoving[rauiEdge[1]], _rkW, _fT, _akStill, kNormal,
                                     fConstant, _rfBestTime, _rkBestPoint))
            bContact = true;
    }
    return bContact;
}
