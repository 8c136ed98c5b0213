// Clamps, ratio, interpolation and 16.16 fixed point, with their parameter checks.
#include "basic2/Math_tool.h"
#include "basic/Assert.h"
#include <cmath>

void fn_vClampf(f32x &_rfValue, f32x _fMin, f32x _fMax)
{
    ZV_ASSERT(_fMin <= _fMax, "Bad parameter.");
    if (_fMin >= _rfValue)
        _rfValue = _fMin;
    else if (_fMax <= _rfValue)
        _rfValue = _fMax;
}

void fn_vClampi(i32x &_riValue, i32x _iMin, i32x _iMax)
{
    ZV_ASSERT(_iMin <= _iMax, "Bad parameter.");
    if (_iMin >= _riValue)
        _riValue = _iMin;
    else if (_iMax <= _riValue)
        _riValue = _iMax;
}

f32x fn_fGetRatio(f32x _fValue, f32x _fmin, f32x _fmax)
{
    ZV_ASSERT(_fmin <= _fmax, "Bad parameters.");
    if (_fValue <= _fmin)
        return 0.0f;
    if (_fValue >= _fmax)
        return 1.0f;
    return (_fValue - _fmin) / (_fmax - _fmin);
}

f32x fn_fLerp(f32x _fBetween, f32x _fA, f32x _fB)
{
    ZV_ASSERT(_fBetween >= 0.0f && _fBetween <= 1.0f, "Bad parameter.");
    return (1.0f - _fBetween) * _fA + _fBetween * _fB;
}

i32x fn_iMake1616Fromf32(f32x _fValue)
{
    ZV_ASSERT(_fValue < 32767, "Bad value for fn_iMake1616Fromf32");
    ZV_ASSERT(_fValue > -32767, "Bad value for fn_iMake1616Fromf32");
    if (std::isnan(_fValue))
        return 0;
    // In double the sum is exact; out-of-range values saturate instead of overflowing.
    f64x dInteger = std::trunc((f64x)_fValue);
    f64x dResult = std::trunc(((f64x)_fValue - dInteger) * 65536.0 + dInteger * 65536.0);
    if (dResult >= 2147483647.0)
        return 0x7FFFFFFF;
    if (dResult <= -2147483648.0)
        return (i32x)0x80000000;
    return (i32x)dResult;
}
