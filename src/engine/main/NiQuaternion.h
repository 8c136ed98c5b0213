// Rotation quaternions (w, x, y, z; w the scalar part). The formulas and constants are part
// of the animation contract: playback must reproduce the same poses, so Slerp keeps its
// polynomial approximation instead of the exact arc.
#pragma once
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"

class NiBinaryStream;

class NiQuaternion
{
public:
    f32x m_fW, m_fX, m_fY, m_fZ;

    constexpr NiQuaternion() : m_fW(0.0f), m_fX(0.0f), m_fY(0.0f), m_fZ(0.0f) {}
    constexpr NiQuaternion(f32x _fW, f32x _fX, f32x _fY, f32x _fZ) : m_fW(_fW), m_fX(_fX), m_fY(_fY), m_fZ(_fZ) {}
    NiQuaternion(f32x _fAngle, const NiPoint3 &_rkAxis) { FromAngleAxis(_fAngle, _rkAxis); }

    f32x GetW() const { return m_fW; }
    f32x GetX() const { return m_fX; }
    f32x GetY() const { return m_fY; }
    f32x GetZ() const { return m_fZ; }
    void SetValues(f32x _fW, f32x _fX, f32x _fY, f32x _fZ)
    {
        m_fW = _fW;
        m_fX = _fX;
        m_fY = _fY;
        m_fZ = _fZ;
    }

    bool operator==(const NiQuaternion &_rkQ) const
    {
        return m_fW == _rkQ.m_fW && m_fX == _rkQ.m_fX && m_fY == _rkQ.m_fY && m_fZ == _rkQ.m_fZ;
    }
    bool operator!=(const NiQuaternion &_rkQ) const { return !(*this == _rkQ); }
    NiQuaternion operator+(const NiQuaternion &_rkQ) const
    {
        return NiQuaternion(m_fW + _rkQ.m_fW, m_fX + _rkQ.m_fX, m_fY + _rkQ.m_fY, m_fZ + _rkQ.m_fZ);
    }
    NiQuaternion operator-(const NiQuaternion &_rkQ) const
    {
        return NiQuaternion(m_fW - _rkQ.m_fW, m_fX - _rkQ.m_fX, m_fY - _rkQ.m_fY, m_fZ - _rkQ.m_fZ);
    }
    NiQuaternion operator-() const { return NiQuaternion(-m_fW, -m_fX, -m_fY, -m_fZ); }
    // Hamilton product this . q.
    NiQuaternion operator*(const NiQuaternion &_rkQ) const;
    NiQuaternion operator*(f32x _fS) const { return NiQuaternion(m_fW * _fS, m_fX * _fS, m_fY * _fS, m_fZ * _fS); }
    NiQuaternion MultiplyScalar(f32x _fS) const { return *this * _fS; }
    static NiQuaternion PreMultiplyScalar(f32x _fS, const NiQuaternion &_rkQ) { return _rkQ * _fS; }

    // The four-component dot product.
    static f32x Dot(const NiQuaternion &_rkP, const NiQuaternion &_rkQ);
    // (w, -x, -y, -z).
    static NiQuaternion UnitInverse(const NiQuaternion &_rkQ);
    NiQuaternion Conjugate() const { return UnitInverse(*this); }

    // Scales to unit length in place; a zero quaternion is left as it is.
    void Normalize();
    // x, y, z, w in that order: a component of magnitude at most 1e-8 becomes exactly 0.
    void Snap();

    // Rotation of the angle (radians) about a unit axis; the axis is not normalised.
    void FromAngleAxis(f32x _fAngle, const NiPoint3 &_rkAxis);
    // Angle 0 and axis (0, 0, 0) when the vector part is shorter than 0.001.
    void ToAngleAxis(f32x &_rfAngle, NiPoint3 &_rkAxis) const;
    // Trace method; ties between diagonal elements go to the lower index.
    void FromRotation(const NiMatrix3 &_rkRotation);
    // The rotation matrix of a unit quaternion.
    void ToRotation(NiMatrix3 &_rkRotation) const;

    static NiQuaternion Log(const NiQuaternion &_rkQ);
    // The vector part's exponential (w is ignored).
    static NiQuaternion Exp(const NiQuaternion &_rkQ);

    // Fast spherical interpolation: a polynomial correction of t, a linear blend, and an
    // approximate renormalisation valid near unit length. No flip to the shorter arc.
    static NiQuaternion Slerp(f32x _fT, const NiQuaternion &_rkP, const NiQuaternion &_rkQ);
    static NiQuaternion Squad(f32x _fT, const NiQuaternion &_rkP, const NiQuaternion &_rkA, const NiQuaternion &_rkB,
                              const NiQuaternion &_rkQ);
    // The squad control point at q1.
    static NiQuaternion Intermediate(const NiQuaternion &_rkQ0, const NiQuaternion &_rkQ1, const NiQuaternion &_rkQ2);
    // The renormalisation constants K0 and K1 of Slerp, single precision.
    static f32x GetSlerpK0();
    static f32x GetSlerpK1();

    // Four little-endian floats w, x, y, z. SaveBinary snaps this quaternion first.
    bool LoadBinary(NiBinaryStream &_rkStream);
    bool SaveBinary(NiBinaryStream &_rkStream);

    // "%s: (w=%g,x=%g,y=%g,z=%g)"
    char *GetViewerString(const char *_pcLabel) const;

    static const NiQuaternion IDENTITY;
};
