// Numbers of the stage builder's files, read as the C run-time's atoi and atof read them
// but in the C locale whatever the environment, saturating instead of overflowing.
#pragma once
#include "platform/Types.h"

i32x fn_iStageAtoi(const char *_szText);   // null reads as 0
f64x fn_dStageAtof(const char *_szText);   // null reads as 0
f32x fn_fStageToFloat(f64x _dValue);       // kept inside the float range (NaN stays NaN)
