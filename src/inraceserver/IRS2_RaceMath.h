// The ratio and interpolation the race's rider, group and AI steps are written with. Kept apart
// from the foundation's helpers of the same use: these clamp a reversed interval instead of
// asserting on it, and the interpolation's rounding is the one the race's results are made with.
#pragma once
#include "platform/Types.h"
#include <algorithm>

namespace IRS2_RaceMath
{
// Where x lies between a and b, clamped to [0, 1]; an empty interval is a step (a sprint line
// without launch distance), never 0 / 0.
inline f32x fn_fRatio(f32x _fX, f32x _fA, f32x _fB)
{
    if (_fB == _fA)
        return _fX <= _fA ? 0.0f : 1.0f;
    return std::clamp((_fX - _fA) / (_fB - _fA), 0.0f, 1.0f);
}

// (1 - t) a + t b.
inline f32x fn_fLerp(f32x _fT, f32x _fA, f32x _fB)
{
    return (1.0f - _fT) * _fA + _fT * _fB;
}
} // namespace IRS2_RaceMath
