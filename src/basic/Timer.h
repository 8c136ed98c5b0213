// The stopwatch over the millisecond clock, and that clock in seconds for scripts and actors.
#pragma once
#include "platform/Types.h"

class Timer_CTimer
{
public:
    Timer_CTimer();
    void m_fn_vReset();
    void m_fn_vStart();
    void m_fn_vStop();
    // Milliseconds of the finished intervals.
    f64x m_fn_fRead() const;
    bool m_fn_bIsRunning() const { return m_i32IsRunning != 0; }

private:
    f64x m_dTotal;
    f64x m_dStart;
    f64x m_dStop;
    i32x m_i32IsRunning;
};

f32x fn_fGetTimeInSeconds();
