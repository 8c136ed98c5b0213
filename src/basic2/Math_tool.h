// Small numeric helpers every subsystem shares: clamps, ratio, interpolation, 16.16 fixed point.
// The clamp, ratio and interpolation run for every rider on every race step: they live here so
// that every caller inlines them.
#pragma once
#include "basic/Assert.h"
#include "platform/Types.h"
#include "basic2/Ratio.h"

inline void fn_vClampf(f32x &_rfValue, f32x _fMin, f32x _fMax)
{
    ZV_ASSERT(_fMin <= _fMax, "Bad parameter.");
    if (_fMin >= _rfValue)
        _rfValue = _fMin;
    else if (_fMax <= _rfValue)
        _rfValue = _fMax;
}

inline void fn_vClampi(i32x &_riValue, i32x _iMin, i32x _iMax)
{
    ZV_ASSERT(_iMin <= _iMax, "Bad parameter.");
    if (_iMin >= _riValue)
        _riValue = _iMin;
    else if (_iMax <= _riValue)
        _riValue = _iMax;
}


inline f32x fn_fLerp(f32x _fBetween, f32x _fA, f32x _fB)
{
    ZV_ASSERT(_fBetween >= 0.0f && _fBetween <= 1.0f, "Bad parameter.");
    return (1.0f - _fBetween) * _fA + _fBetween * _fB;
}

// 16.16 fixed point; values beyond the 32-bit range saturate, NaN gives 0.
i32x fn_iMake1616Fromf32(f32x _fValue);
