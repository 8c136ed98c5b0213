// A console reporter that keeps each benchmark's fastest repetition, so that a program can
// print its benchmarks side by side with their ratio after the run.
#pragma once
#include "platform/Types.h"
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

class CPairReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &_roRuns) override
    {
        for (const Run &roRun : _roRuns)
        {
            if (roRun.run_type != Run::RT_Iteration || roRun.iterations <= 0)
                continue;
            f64x dTime = roRun.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                         benchmark::GetTimeUnitMultiplier(roRun.time_unit);
            auto itTime = m_oTimes.find(roRun.run_name.function_name);
            if (itTime == m_oTimes.end() || dTime < itTime->second)
                m_oTimes[roRun.run_name.function_name] = dTime;
        }
        ConsoleReporter::ReportRuns(_roRuns);
    }
    std::map<std::string, f64x> m_oTimes; // nanoseconds per iteration, the fastest repetition
};
