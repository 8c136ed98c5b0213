// Quaternion products, conversions, logarithm and exponential, and the interpolations.
#include "engine/main/NiQuaternion.h"
#include "engine/main/NiViewerStrings.h"
#include "engine/system/NiBinaryStream.h"
#include <cmath>

// Unit quaternions stand for rotations here, and these functions build them from an angle and axis
// or a matrix, turn them back, and blend them. Log and Exp move between a unit quaternion and a
// vector of half the rotation angle along its axis; Intermediate uses them to derive the inner
// control points that Squad takes. Squad is three Slerp calls, so Slerp's approximation shapes the
// whole curve. Apart from Normalize and Slerp's approximate rescale, nothing restores unit length,
// so callers must supply unit input.
constinit const NiQuaternion NiQuaternion::IDENTITY(1.0f, 0.0f, 0.0f, 0.0f);

namespace
{
// pi as 4 atan(1), once.
f32x fn_fPi()
{
    static const f32x s_fPi = 4.0f * std::atan(1.0f);
    return s_fPi;
}

// acos with the ends clamped: pi at or below -1, 0 at or above 1.
f32x fn_fClampedAcos(f32x _fValue)
{
    // Rounding can leave the w of a unit quaternion just outside -1..1, for example 1.0000001,
    // where std::acos would return NaN.
    if (_fValue <= -1.0f)
        return fn_fPi();
    if (_fValue >= 1.0f)
        return 0.0f;
    return std::acos(_fValue);
}

// Squared length at which Slerp's straight-line estimate of 1/sqrt(s) is centred.
const f32x c_fSlerpCentre = 0.959066f;
} // namespace

f32x NiQuaternion::GetSlerpK0()
{
    // Height of the line: 1/sqrt(s) at the centre, scaled up slightly, about 1.0214.
    static const f32x s_fK0 = 1.000311f / std::sqrt(c_fSlerpCentre);
    return s_fK0;
}

f32x NiQuaternion::GetSlerpK1()
{
    // Slope of the line: the derivative -0.5 * s^(-3/2) at the centre with the same scale, about
    // -0.5325.
    static const f32x s_fK1 = 1.000311f * (-0.5f / (std::sqrt(c_fSlerpCentre) * c_fSlerpCentre));
    return s_fK1;
}

NiQuaternion NiQuaternion::operator*(const NiQuaternion &_rkQ) const
{
    const NiQuaternion &rkA = *this;
    const NiQuaternion &rkB = _rkQ;
    // Order matters: with the matrices of ToRotation, a * b turns a vector by b first and then by
    // a.
    return NiQuaternion(rkA.m_fW * rkB.m_fW - rkA.m_fX * rkB.m_fX - rkA.m_fY * rkB.m_fY - rkA.m_fZ * rkB.m_fZ,
                        rkA.m_fW * rkB.m_fX + rkA.m_fX * rkB.m_fW + rkA.m_fY * rkB.m_fZ - rkA.m_fZ * rkB.m_fY,
                        rkA.m_fW * rkB.m_fY - rkA.m_fX * rkB.m_fZ + rkA.m_fY * rkB.m_fW + rkA.m_fZ * rkB.m_fX,
                        rkA.m_fW * rkB.m_fZ + rkA.m_fX * rkB.m_fY - rkA.m_fY * rkB.m_fX + rkA.m_fZ * rkB.m_fW);
}

f32x NiQuaternion::Dot(const NiQuaternion &_rkP, const NiQuaternion &_rkQ)
{
    return _rkP.m_fW * _rkQ.m_fW + _rkP.m_fX * _rkQ.m_fX + _rkP.m_fY * _rkQ.m_fY + _rkP.m_fZ * _rkQ.m_fZ;
}

NiQuaternion NiQuaternion::UnitInverse(const NiQuaternion &_rkQ)
{
    // Negating the vector part inverts the rotation only at unit length; otherwise the product
    // with the original is the squared length, not 1.
    return NiQuaternion(_rkQ.m_fW, -_rkQ.m_fX, -_rkQ.m_fY, -_rkQ.m_fZ);
}

void NiQuaternion::Normalize()
{
    f32x fLength = std::sqrt(m_fW * m_fW + m_fX * m_fX + m_fY * m_fY + m_fZ * m_fZ);
    if (fLength == 0.0f)
        return; // nothing to scale; dividing would fill it with NaN
    f32x fInv = 1.0f / fLength;
    m_fW *= fInv;
    m_fX *= fInv;
    m_fY *= fInv;
    m_fZ *= fInv;
}

void NiQuaternion::Snap()
{
    const f32x fEpsilon = 1e-08f;
    if (std::fabs(m_fX) <= fEpsilon)
        m_fX = 0.0f;
    if (std::fabs(m_fY) <= fEpsilon)
        m_fY = 0.0f;
    if (std::fabs(m_fZ) <= fEpsilon)
        m_fZ = 0.0f;
    if (std::fabs(m_fW) <= fEpsilon)
        m_fW = 0.0f;
}

void NiQuaternion::FromAngleAxis(f32x _fAngle, const NiPoint3 &_rkAxis)
{
    // The quaternion holds half the angle: 90 degrees about z gives w = cos 45 = 0.7071 and z =
    // 0.7071.
    f32x fHalf = 0.5f * _fAngle;
    f32x fSin = std::sin(fHalf);
    m_fW = std::cos(fHalf);
    m_fX = fSin * _rkAxis.x;
    m_fY = fSin * _rkAxis.y;
    m_fZ = fSin * _rkAxis.z;
}

void NiQuaternion::ToAngleAxis(f32x &_rfAngle, NiPoint3 &_rkAxis) const
{
    f32x fLength = std::sqrt(m_fX * m_fX + m_fY * m_fY + m_fZ * m_fZ);
    // Too short a vector part gives no dependable direction, and dividing by its length could
    // divide by zero.
    if (fLength < 0.001f)
    {
        _rfAngle = 0.0f;
        _rkAxis = NiPoint3(0.0f, 0.0f, 0.0f);
        return;
    }
    // The angle comes from w alone, so it lies in 0..2 pi and is right only for a unit quaternion.
    _rfAngle = 2.0f * fn_fClampedAcos(m_fW);
    f32x fInv = 1.0f / fLength;
    _rkAxis = NiPoint3(m_fX * fInv, m_fY * fInv, m_fZ * fInv);
}

void NiQuaternion::FromRotation(const NiMatrix3 &_rkRotation)
{
    const f32x(*m)[3] = _rkRotation.m_pEntry;
    f32x fTrace = m[0][0] + m[1][1] + m[2][2];
    // A positive trace keeps fRoot above 1, so the division is well conditioned. The identity has
    // trace 3: fRoot = 2, w = 1, and x, y and z are 0.
    if (fTrace > 0.0f)
    {
        f32x fRoot = std::sqrt(fTrace + 1.0f);
        m_fW = 0.5f * fRoot;
        f32x fS = 0.5f / fRoot;
        m_fX = (m[2][1] - m[1][2]) * fS;
        m_fY = (m[0][2] - m[2][0]) * fS;
        m_fZ = (m[1][0] - m[0][1]) * fS;
        return;
    }
    static const i32x s_aiNext[3] = {1, 2, 0};
    // Otherwise w may be near 0, so the largest diagonal element picks the component to solve
    // first, keeping fRoot away from 0. A half turn about x, diagonal (1, -1, -1), gives i = 0,
    // fRoot = 2, x = 1, w = 0.
    i32x i = 0;
    if (m[1][1] > m[0][0])
        i = 1;
    if (m[2][2] > m[i][i])
        i = 2;
    // j and k follow i cyclically (i = 1 gives 2 and 0), which keeps the sign of w right below.
    i32x j = s_aiNext[i];
    i32x k = s_aiNext[j];
    f32x fRoot = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    f32x *apfQuat[3] = {&m_fX, &m_fY, &m_fZ};
    *apfQuat[i] = 0.5f * fRoot;
    f32x fS = 0.5f / fRoot;
    m_fW = (m[k][j] - m[j][k]) * fS;
    *apfQuat[j] = (m[i][j] + m[j][i]) * fS;
    *apfQuat[k] = (m[i][k] + m[k][i]) * fS;
}

void NiQuaternion::ToRotation(NiMatrix3 &_rkRotation) const
{
    f32x fTx = 2.0f * m_fX, fTy = 2.0f * m_fY, fTz = 2.0f * m_fZ;
    f32x fTwx = fTx * m_fW, fTwy = fTy * m_fW, fTwz = fTz * m_fW;
    f32x fTxx = fTx * m_fX, fTxy = fTy * m_fX, fTxz = fTz * m_fX;
    f32x fTyy = fTy * m_fY, fTyz = fTz * m_fY, fTzz = fTz * m_fZ;
    _rkRotation = NiMatrix3(1.0f - (fTyy + fTzz), fTxy - fTwz, fTxz + fTwy, fTxy + fTwz, 1.0f - (fTxx + fTzz),
                            fTyz - fTwx, fTxz - fTwy, fTyz + fTwx, 1.0f - (fTxx + fTyy));
}

NiQuaternion NiQuaternion::Log(const NiQuaternion &_rkQ)
{
    f32x fAngle = fn_fClampedAcos(_rkQ.m_fW);
    f32x fSin = std::sin(fAngle);
    // The limit of angle / sin(angle) at 0 is 1, so the identity gives a zero vector instead of 0
    // / 0.
    f32x fFactor = std::fabs(fSin) < 0.001f ? 1.0f : fAngle / fSin;
    return NiQuaternion(0.0f, fFactor * _rkQ.m_fX, fFactor * _rkQ.m_fY, fFactor * _rkQ.m_fZ);
}

NiQuaternion NiQuaternion::Exp(const NiQuaternion &_rkQ)
{
    f32x fAngle = std::sqrt(_rkQ.m_fX * _rkQ.m_fX + _rkQ.m_fY * _rkQ.m_fY + _rkQ.m_fZ * _rkQ.m_fZ);
    f32x fSin = std::sin(fAngle);
    // A zero vector takes this branch too, avoiding 0 / 0, and gives the identity.
    f32x fFactor = std::fabs(fSin) < 0.001f ? 1.0f : fSin / fAngle;
    return NiQuaternion(std::cos(fAngle), fFactor * _rkQ.m_fX, fFactor * _rkQ.m_fY, fFactor * _rkQ.m_fZ);
}

NiQuaternion NiQuaternion::Slerp(f32x _fT, const NiQuaternion &_rkP, const NiQuaternion &_rkQ)
{
    f32x fCos = Dot(_rkP, _rkQ);
    // The further apart the inputs, the stronger the correction: fA is about 0.018 for equal
    // inputs and 0.585 for perpendicular ones.
    f32x fK = 1.0f - 0.8227969f * fCos;
    f32x fA = 0.5854922f * (fK * fK);
    f32x fT;
    if (_fT <= 0.5f)
    {
        fT = _fT * (1.0f + fA * (_fT * (2.0f * _fT - 3.0f) + 1.0f));
    }
    else
    {
        // The second half mirrors the first, so t = 0, 0.5 and 1 map to themselves.
        f32x fU = 1.0f - _fT;
        fT = 1.0f - fU * (1.0f + fA * (fU * (2.0f * fU - 3.0f) + 1.0f));
    }
    NiQuaternion kR = _rkP + (_rkQ - _rkP) * fT;

    const f32x fK0 = GetSlerpK0(), fK1 = GetSlerpK1();
    f32x fS = Dot(kR, kR);
    // The blend cuts inside the unit sphere; this line approximates 1/sqrt(fS), the scale that
    // brings it back.
    f32x fF = (fS - c_fSlerpCentre) * fK1 + fK0;
    // Far from the centre the line is too low, so it is applied again to the squared length
    // already reached. With fS = 0.5 the factor goes 1.266, 1.399, 1.414 over the three passes.
    if (fS <= 0.915212f)
    {
        fF = fF * (fK0 + fK1 * (fS * fF * fF - c_fSlerpCentre));
        if (fS <= 0.6521197f)
            fF = fF * (fK0 + fK1 * (fS * fF * fF - c_fSlerpCentre));
    }
    return kR * fF;
}

NiQuaternion NiQuaternion::Squad(f32x _fT, const NiQuaternion &_rkP, const NiQuaternion &_rkA, const NiQuaternion &_rkB,
                                 const NiQuaternion &_rkQ)
{
    // The outer weight is 0 at both ends and 0.5 in the middle, so the curve meets P and Q and is
    // only drawn towards A and B between them.
    return Slerp(2.0f * _fT * (1.0f - _fT), Slerp(_fT, _rkP, _rkQ), Slerp(_fT, _rkA, _rkB));
}

NiQuaternion NiQuaternion::Intermediate(const NiQuaternion &_rkQ0, const NiQuaternion &_rkQ1, const NiQuaternion &_rkQ2)
{
    NiQuaternion kInv = UnitInverse(_rkQ1);
    // Both neighbours are taken relative to q1; when they lie evenly on either side along one
    // axis, the logs cancel and the result is q1.
    NiQuaternion kSum = Log(kInv * _rkQ2) + Log(kInv * _rkQ0);
    return _rkQ1 * Exp(kSum * -0.25f);
}

bool NiQuaternion::LoadBinary(NiBinaryStream &_rkStream)
{
    // Reading stops at the first failure, so the components after it keep their old values.
    return _rkStream.ReadFloat(m_fW) && _rkStream.ReadFloat(m_fX) && _rkStream.ReadFloat(m_fY) &&
           _rkStream.ReadFloat(m_fZ);
}

bool NiQuaternion::SaveBinary(NiBinaryStream &_rkStream)
{
    // Changes this object even if a write then fails; a negative zero is also stored as plain 0.
    Snap();
    return _rkStream.WriteFloat(m_fW) && _rkStream.WriteFloat(m_fX) && _rkStream.WriteFloat(m_fY) &&
           _rkStream.WriteFloat(m_fZ);
}

char *NiQuaternion::GetViewerString(const char *_pcLabel) const
{
    return NiViewerStringFormat("%s: (w=%g,x=%g,y=%g,z=%g)", _pcLabel, double(m_fW), double(m_fX), double(m_fY),
                                double(m_fZ));
}
