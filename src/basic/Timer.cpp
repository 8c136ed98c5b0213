// Stopwatch over the millisecond clock.
#include "basic/Timer.h"
#include "basic/Assert.h"
#include "platform/Plat_Clock.h"

static f64x s_fn_dNow()
{
    return Plat_fn_uiTimeGetTime() * 0.001;
}

Timer_CTimer::Timer_CTimer()
{
    m_fn_vReset();
}

void Timer_CTimer::m_fn_vReset()
{
    m_dTotal = 0.0;
    m_dStart = 0.0;
    m_dStop = 0.0;
    m_i32IsRunning = 0;
}

void Timer_CTimer::m_fn_vStart()
{
    ZV_ASSERT(!m_i32IsRunning, "A timer must be stopped before being started.");
    m_dStart = s_fn_dNow();
    m_i32IsRunning = 1;
}

void Timer_CTimer::m_fn_vStop()
{
    ZV_ASSERT(m_i32IsRunning, "A timer must be started before being stopped.");
    m_dStop = s_fn_dNow();
    // A stopped stopwatch has no open interval: stopping it again must not count one.
    if (!m_i32IsRunning)
        return;
    m_i32IsRunning = 0;
    f64x dElapsed = m_dStop - m_dStart;
    // The millisecond clock wraps at 2^32.
    if (dElapsed < 0.0)
        dElapsed += 4294967.296;
    m_dTotal += dElapsed;
}

f64x Timer_CTimer::m_fn_fRead() const
{
    ZV_ASSERT(!m_i32IsRunning, "A timer must be stopped before being read.");
    return m_dTotal * 1000.0;
}

f32x fn_fGetTimeInSeconds()
{
    return (f32x)Plat_fn_uiTimeGetTime() * 0.001f;
}
