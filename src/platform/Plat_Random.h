// The one C run-time random generator of the program (rand/srand of the original
// run-time): x = x * 214013 + 2531011, result (x >> 16) & 0x7FFF. No code calls the
// C library's rand.
#pragma once
#include "platform/Types.h"

#define PLAT_RAND_MAX 0x7FFF

void Plat_fn_vSrand(ui32x _uiSeed);
i32x Plat_fn_iRand();
