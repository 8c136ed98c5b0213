// Time spent between the labelled progress reports of one stage build, for the stage
// benchmarks' shares of each step.
#pragma once
#include "basic/RegSignal.h"
#include <chrono>
#include <map>
#include <string>

typedef std::chrono::steady_clock tdClock;

struct CPhases
{
    i32x m_fn_iProgress(i32x, i32x, f32x, f32x, const char *_szLabel)
    {
        const tdClock::time_point kNow = tdClock::now();
        if (!m_oCurrent.empty())
            m_mapSeconds[m_oCurrent] += std::chrono::duration<double>(kNow - m_kStart).count();
        m_oCurrent = _szLabel ? _szLabel : "";
        m_kStart = kNow;
        return 1;
    }
    void fnEnd()
    {
        m_fn_iProgress(0, 0, 0, 0, "");
        m_oCurrent.clear();
    }
    RegSlot(TaskProgress) m_oSlot;
    std::map<std::string, double> m_mapSeconds;
    std::string m_oCurrent;
    tdClock::time_point m_kStart;
};
