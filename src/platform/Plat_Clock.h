// Clocks in place of timeGetTime and the performance counter. Both are monotonic.
#pragma once
#include "platform/Types.h"

// Milliseconds since an arbitrary start, wrapping at 2^32 like the original.
ui32x Plat_fn_uiTimeGetTime();
// Test hook: while set, the millisecond clock answers this reading, so that stopwatches and
// timers advance only when a test moves the clock. Ending it restores the real clock.
void Plat_fn_vSetTimeGetTime(ui32x _uiMilliseconds);
void Plat_fn_vEndTimeGetTimeOverride();
// High-resolution counter and its ticks per second.
i64x Plat_fn_llQueryPerformanceCounter();
i64x Plat_fn_llQueryPerformanceFrequency();
void Plat_fn_vSleep(ui32x _uiMilliseconds);

// Test hook: the performance counter answers these readings in order, at this frequency;
// past the last one each reading is one count above the one before, so that a loop waiting
// for the counter to advance still ends. Ending the script restores the real counter.
// The epoch changes with every script start and end, so that a clock measured from its first
// reading (the engine's seconds) can start again from the script's first reading.
void Plat_fn_vScriptPerformanceCounter(const i64x *_p_llReadings, ui32x _uiCount, i64x _llFrequency);
void Plat_fn_vEndPerformanceCounterScript();
ui32x Plat_fn_uiGetPerformanceCounterEpoch();
