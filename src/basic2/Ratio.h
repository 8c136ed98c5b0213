// The ratio of a value within an interval, alone so that headers which cannot take every name
// of the numeric helpers (the race's own interpolation) can still inline it.
#pragma once
#include "basic/Assert.h"
#include "platform/Types.h"

// 0 at or below min, 1 at or above max (the lower test first), linear between. tbChecked false:
// without the check, for a caller that reads it only with the assertions off.
template <bool tbChecked = true>
inline f32x fn_fGetRatio(f32x _fValue, f32x _fmin, f32x _fmax)
{
    if constexpr (tbChecked)
        ZV_ASSERT(_fmin <= _fmax, "Bad parameters.");
    if (_fValue <= _fmin)
        return 0.0f;
    if (_fValue >= _fmax)
        return 1.0f;
    return (_fValue - _fmin) / (_fmax - _fmin);
}
