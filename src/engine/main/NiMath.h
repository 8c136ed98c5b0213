// Numeric helpers shared by the scene graph, the stream, cameras and the renderer.
#pragma once
#include "platform/Types.h"

constexpr f32x NI_PI = 3.1415926535897932f;
constexpr f32x NI_HALF_PI = 1.5707963267948966f;
constexpr f32x NI_TWO_PI = 6.2831853071795865f;
constexpr f32x NI_DEGREES_TO_RADIANS = 0.017453292f;
constexpr f32x NI_RADIANS_TO_DEGREES = 1.0f / NI_DEGREES_TO_RADIANS;

// The range given to point lights that should reach everything: the square root of the
// largest float, taken in double precision (about 1.8446743e19).
f32x NiGetUnlimitedLightRange();

// Polynomial arc tangent of y / x over the whole circle; 0 when both are 0.
f32x FastArcTan2(f32x _fY, f32x _fX);

// A float in [-1, 1] from the program's C run-time generator: rand() * 2 / 32767 - 1.
f32x NiSymmetricRandom();

// a when a > b, otherwise b (b on a tie or when unordered).
inline f32x NiMax(f32x _fA, f32x _fB)
{
    return _fA > _fB ? _fA : _fB;
}

// Square root by table: the top seven mantissa bits and the exponent's parity pick one of
// 256 entries, entry i holding the mantissa of sqrt(1 + i/128) and entry 128 + i that of
// sqrt(2 + i/64). 0 for zero, negative and denormal input.
f32x NiFastSqrt(f32x _fValue);
// The table itself (256 entries of 23 mantissa bits).
const ui32x *NiGetSqrtTable();
