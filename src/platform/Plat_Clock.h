// Clocks in place of timeGetTime and the performance counter. Both are monotonic.
#pragma once
#include "platform/Types.h"

// Milliseconds since an arbitrary start, wrapping at 2^32 like the original.
ui32x Plat_fn_uiTimeGetTime();
// High-resolution counter and its ticks per second.
i64x Plat_fn_llQueryPerformanceCounter();
i64x Plat_fn_llQueryPerformanceFrequency();
void Plat_fn_vSleep(ui32x _uiMilliseconds);
