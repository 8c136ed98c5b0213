// Monotonic clocks over clock_gettime(CLOCK_MONOTONIC).
#include "platform/Plat_Clock.h"
#include <ctime>
#include <thread>
#include <chrono>

static i64x s_fn_llNowNanoseconds()
{
    timespec oTs;
    clock_gettime(CLOCK_MONOTONIC, &oTs);
    return (i64x)oTs.tv_sec * 1000000000LL + oTs.tv_nsec;
}

ui32x Plat_fn_uiTimeGetTime()
{
    return (ui32x)(ui64x)(s_fn_llNowNanoseconds() / 1000000LL);
}

i64x Plat_fn_llQueryPerformanceCounter()
{
    return s_fn_llNowNanoseconds();
}

i64x Plat_fn_llQueryPerformanceFrequency()
{
    return 1000000000LL;
}

void Plat_fn_vSleep(ui32x _uiMilliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(_uiMilliseconds));
}
