// Double-precision points for the brute-force measures the collision tests compare with.
#pragma once
#include "engine/main/NiPoint3.h"

// Widens float points to doubles through ToD, then adds, subtracts, scales and dots them by value,
// so a reference measure rounds far less than the float code it checks.
struct D3
{
    double x = 0, y = 0, z = 0;
};
inline D3 ToD(const NiPoint3 &_rk)
{
    return {_rk.x, _rk.y, _rk.z};
}
inline D3 operator+(D3 a, D3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline D3 operator-(D3 a, D3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline D3 operator*(D3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(D3 a, D3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double Sqr(D3 a)
{
    return Dot(a, a);
}
