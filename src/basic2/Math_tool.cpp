// 16.16 fixed point, with its parameter checks (the clamps, ratio and interpolation are inline).
#include "basic2/Math_tool.h"
#include "basic/Assert.h"
#include <cmath>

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
