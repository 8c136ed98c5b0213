// Monotonic clocks over clock_gettime(CLOCK_MONOTONIC).
#include "platform/Plat_Clock.h"
#include <atomic>
#include <ctime>
#include <thread>
#include <chrono>
#include <mutex>
#include <vector>

static i64x s_fn_llNowNanoseconds()
{
    timespec oTs;
    clock_gettime(CLOCK_MONOTONIC, &oTs);
    // The seconds are widened before the multiplication, so it is done in 64 bits even where
    // time_t is narrower.
    return (i64x)oTs.tv_sec * 1000000000LL + oTs.tv_nsec;
}

namespace
{
std::atomic<bool> s_bTimeGetTimeSet{false};
std::atomic<ui32x> s_uiTimeGetTime{0};
} // namespace

void Plat_fn_vSetTimeGetTime(ui32x _uiMilliseconds)
{
    // The reading is stored before the flag, so a thread that sees the flag set also finds this
    // reading or a later one.
    s_uiTimeGetTime.store(_uiMilliseconds);
    s_bTimeGetTimeSet.store(true);
}

void Plat_fn_vEndTimeGetTimeOverride()
{
    s_bTimeGetTimeSet.store(false);
}

ui32x Plat_fn_uiTimeGetTime()
{
    if (s_bTimeGetTimeSet.load())
        return s_uiTimeGetTime.load();
    // Keeping the low 32 bits makes the value wrap after 4294967296 ms, about 49.7 days;
    // differences should be taken in unsigned arithmetic.
    return (ui32x)(ui64x)(s_fn_llNowNanoseconds() / 1000000LL);
}

namespace
{
// State of the scripted counter. Its fields are read and written under m_oLock, so a script can be
// started or ended while other threads read the counter.
struct SCounterScript
{
    std::mutex m_oLock;
    bool m_bActive = false;
    std::vector<i64x> m_oReadings;
    size_t m_uiNext = 0;
    i64x m_llLast = 0;
    i64x m_llFrequency = 1;
    ui32x m_uiEpoch = 0;
};

SCounterScript &s_fn_roScript()
{
    // Built on first use, so the counter can be read even while other static objects are being
    // initialised.
    static SCounterScript s_oScript;
    return s_oScript;
}
} // namespace

i64x Plat_fn_llQueryPerformanceCounter()
{
    SCounterScript &roScript = s_fn_roScript();
    std::lock_guard<std::mutex> oGuard(roScript.m_oLock);
    if (!roScript.m_bActive)
        return s_fn_llNowNanoseconds();
    // With readings 10 and 20 the answers are 10, 20, 21, 22 and so on: past the end, the last
    // answer is counted up.
    if (roScript.m_uiNext < roScript.m_oReadings.size())
        roScript.m_llLast = roScript.m_oReadings[roScript.m_uiNext++];
    else
        ++roScript.m_llLast;
    return roScript.m_llLast;
}

i64x Plat_fn_llQueryPerformanceFrequency()
{
    SCounterScript &roScript = s_fn_roScript();
    std::lock_guard<std::mutex> oGuard(roScript.m_oLock);
    return roScript.m_bActive ? roScript.m_llFrequency : 1000000000LL;
}

void Plat_fn_vScriptPerformanceCounter(const i64x *_p_llReadings, ui32x _uiCount, i64x _llFrequency)
{
    SCounterScript &roScript = s_fn_roScript();
    std::lock_guard<std::mutex> oGuard(roScript.m_oLock);
    roScript.m_bActive = true;
    // A null pointer gives an empty script, whatever the count says. The counter then starts from
    // 0 and answers 1, 2, 3.
    roScript.m_oReadings.assign(_p_llReadings, _p_llReadings + (_p_llReadings ? _uiCount : 0));
    roScript.m_uiNext = 0;
    roScript.m_llLast = roScript.m_oReadings.empty() ? 0 : roScript.m_oReadings.front() - 1;
    roScript.m_llFrequency = _llFrequency;
    // Also raised when a new script replaces a running one, so that clocks start again then too.
    ++roScript.m_uiEpoch;
}

void Plat_fn_vEndPerformanceCounterScript()
{
    SCounterScript &roScript = s_fn_roScript();
    std::lock_guard<std::mutex> oGuard(roScript.m_oLock);
    // Ending without a running script leaves the epoch alone, so clocks are not restarted for
    // nothing.
    if (!roScript.m_bActive)
        return;
    roScript.m_bActive = false;
    roScript.m_oReadings.clear();
    ++roScript.m_uiEpoch;
}

ui32x Plat_fn_uiGetPerformanceCounterEpoch()
{
    SCounterScript &roScript = s_fn_roScript();
    std::lock_guard<std::mutex> oGuard(roScript.m_oLock);
    return roScript.m_uiEpoch;
}

void Plat_fn_vSleep(ui32x _uiMilliseconds)
{
    // Waits in real time even while a clock is overridden or scripted, and does not move those
    // readings.
    std::this_thread::sleep_for(std::chrono::milliseconds(_uiMilliseconds));
}
