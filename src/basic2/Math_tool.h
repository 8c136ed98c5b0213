// Small numeric helpers every subsystem shares: clamps, ratio, interpolation, 16.16 fixed point.
#pragma once
#include "platform/Types.h"

void fn_vClampf(f32x &_rfValue, f32x _fMin, f32x _fMax);
void fn_vClampi(i32x &_riValue, i32x _iMin, i32x _iMax);
// 0 at or below min, 1 at or above max (the lower test first), linear between.
f32x fn_fGetRatio(f32x _fValue, f32x _fmin, f32x _fmax);
f32x fn_fLerp(f32x _fBetween, f32x _fA, f32x _fB);
// 16.16 fixed point; values beyond the 32-bit range saturate, NaN gives 0.
i32x fn_iMake1616Fromf32(f32x _fValue);
