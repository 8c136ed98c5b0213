// Plane: a point p lies on it when normal . p equals the constant.
#pragma once
#include "engine/main/NiPoint3.h"

// Describes a plane by a normal and a constant, with Distance giving the signed offset of a point
// and WhichSide reducing it to its sign; nothing here normalises, so the offset is a true distance
// only for a unit normal.
class NiPlane
{
public:
    enum
    {
        NO_SIDE = 0,
        POSITIVE_SIDE = 1,
        NEGATIVE_SIDE = 2
    };

    NiPoint3 m_kNormal;
    f32x m_fConstant;

    constexpr NiPlane() : m_kNormal(), m_fConstant(0.0f) {}
    constexpr NiPlane(const NiPoint3 &_rkNormal, f32x _fConstant) : m_kNormal(_rkNormal), m_fConstant(_fConstant) {}
    // Puts the plane through the point: normal (0,0,1) and point (5,5,3) give constant 3.
    NiPlane(const NiPoint3 &_rkNormal, const NiPoint3 &_rkPoint) : m_kNormal(_rkNormal), m_fConstant(_rkNormal * _rkPoint) {}

    const NiPoint3 &GetNormal() const { return m_kNormal; }
    void SetNormal(const NiPoint3 &_rkNormal) { m_kNormal = _rkNormal; }
    f32x GetConstant() const { return m_fConstant; }
    void SetConstant(f32x _fConstant) { m_fConstant = _fConstant; }

    f32x Distance(const NiPoint3 &_rkPoint) const { return m_kNormal * _rkPoint - m_fConstant; }
    i32x WhichSide(const NiPoint3 &_rkPoint) const
    {
        f32x fDistance = Distance(_rkPoint);
        if (fDistance > 0.0f)
            return POSITIVE_SIDE;
        if (fDistance < 0.0f)
            return NEGATIVE_SIDE;
        // Reached for exactly 0, with no tolerance, and for NaN, which fails both tests.
        return NO_SIDE;
    }

    // Stream form: normal x, y, z, then the constant.
    bool LoadBinary(NiBinaryStream &_rkStream);
    bool SaveBinary(NiBinaryStream &_rkStream) const;

    // "%s = (%g,%g,%g), %g"
    char *GetViewerString(const char *_pcLabel) const;

    // Compares the stored numbers exactly, so doubling normal and constant gives an unequal plane
    // with the same points.
    bool operator==(const NiPlane &_rkP) const { return m_kNormal == _rkP.m_kNormal && m_fConstant == _rkP.m_fConstant; }
    bool operator!=(const NiPlane &_rkP) const { return !(*this == _rkP); }
};
