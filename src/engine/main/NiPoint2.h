// Two-float value type: texture coordinates and screen positions.
#pragma once
#include "platform/Types.h"

class NiBinaryStream;

class NiPoint2
{
public:
    f32x x, y;

    constexpr NiPoint2() : x(0.0f), y(0.0f) {}
    constexpr NiPoint2(f32x _fX, f32x _fY) : x(_fX), y(_fY) {}

    bool operator==(const NiPoint2 &_rkP) const { return x == _rkP.x && y == _rkP.y; }
    bool operator!=(const NiPoint2 &_rkP) const { return x != _rkP.x || y != _rkP.y; }
    NiPoint2 operator+(const NiPoint2 &_rkP) const { return NiPoint2(x + _rkP.x, y + _rkP.y); }
    NiPoint2 operator-(const NiPoint2 &_rkP) const { return NiPoint2(x - _rkP.x, y - _rkP.y); }
    NiPoint2 operator*(f32x _fS) const { return NiPoint2(x * _fS, y * _fS); }
    f32x operator*(const NiPoint2 &_rkP) const { return x * _rkP.x + y * _rkP.y; }

    // Stream form: u (x) then v (y), two little-endian floats; false on a short read or write.
    bool LoadBinary(NiBinaryStream &_rkStream);
    bool SaveBinary(NiBinaryStream &_rkStream) const;

    static const NiPoint2 ZERO;
};
