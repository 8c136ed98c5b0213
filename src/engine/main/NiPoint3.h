// Three-float vector of the engine: positions, directions, normals.
#pragma once
#include "platform/Types.h"

class NiBinaryStream;

class NiPoint3
{
public:
    f32x x, y, z;

    constexpr NiPoint3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr NiPoint3(f32x _fX, f32x _fY, f32x _fZ) : x(_fX), y(_fY), z(_fZ) {}

    f32x &operator[](i32x _i) { return (&x)[_i]; }
    const f32x &operator[](i32x _i) const { return (&x)[_i]; }

    bool operator==(const NiPoint3 &_rkP) const { return x == _rkP.x && y == _rkP.y && z == _rkP.z; }
    bool operator!=(const NiPoint3 &_rkP) const { return !(*this == _rkP); }
    NiPoint3 operator+(const NiPoint3 &_rkP) const { return NiPoint3(x + _rkP.x, y + _rkP.y, z + _rkP.z); }
    NiPoint3 operator-(const NiPoint3 &_rkP) const { return NiPoint3(x - _rkP.x, y - _rkP.y, z - _rkP.z); }
    NiPoint3 operator-() const { return NiPoint3(-x, -y, -z); }
    NiPoint3 operator*(f32x _fS) const { return NiPoint3(x * _fS, y * _fS, z * _fS); }
    // Division multiplies by the reciprocal.
    NiPoint3 operator/(f32x _fS) const
    {
        f32x fInv = 1.0f / _fS;
        return NiPoint3(x * fInv, y * fInv, z * fInv);
    }
    NiPoint3 &operator+=(const NiPoint3 &_rkP)
    {
        x += _rkP.x;
        y += _rkP.y;
        z += _rkP.z;
        return *this;
    }
    NiPoint3 &operator-=(const NiPoint3 &_rkP)
    {
        x -= _rkP.x;
        y -= _rkP.y;
        z -= _rkP.z;
        return *this;
    }
    NiPoint3 &operator*=(f32x _fS)
    {
        x *= _fS;
        y *= _fS;
        z *= _fS;
        return *this;
    }
    NiPoint3 &operator/=(f32x _fS) { return *this = *this / _fS; }
    // Dot product.
    f32x operator*(const NiPoint3 &_rkP) const { return x * _rkP.x + y * _rkP.y + z * _rkP.z; }
    f32x Dot(const NiPoint3 &_rkP) const { return *this * _rkP; }

    NiPoint3 Scale(f32x _fS) const { return *this * _fS; }
    NiPoint3 Cross(const NiPoint3 &_rkP) const
    {
        return NiPoint3(y * _rkP.z - z * _rkP.y, z * _rkP.x - x * _rkP.z, x * _rkP.y - y * _rkP.x);
    }
    // The normalised cross product; zero when its length is not above 1e-6.
    NiPoint3 UnitCross(const NiPoint3 &_rkP) const;
    f32x Length() const;
    f32x SqrLength() const { return x * x + y * y + z * z; }
    // Normalises in place and returns the former length; a length not above 1e-6 gives
    // the zero vector and 0.
    f32x Unitize();
    // Normalises through the square-root table (a little less precise, no division by 0).
    void FastUnitize();

    // Stream form: x, y, z as little-endian floats.
    bool LoadBinary(NiBinaryStream &_rkStream);
    bool SaveBinary(NiBinaryStream &_rkStream) const;

    // "%s = (%g,%g,%g)"; a new string for a viewer-string array.
    char *GetViewerString(const char *_pcLabel) const;

    static const NiPoint3 ZERO;
    static const NiPoint3 UNIT_X;
    static const NiPoint3 UNIT_Y;
    static const NiPoint3 UNIT_Z;
    static const NiPoint3 UNIT_ALL;
};

inline NiPoint3 operator*(f32x _fS, const NiPoint3 &_rkP)
{
    return _rkP * _fS;
}
