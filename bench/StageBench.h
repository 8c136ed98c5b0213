// What the stage benchmarks share: the time spent between the labelled progress reports of
// one build (the shares of each step), the choice of the sample stage they build and their
// main.
#pragma once
#include "basic/RegSignal.h"
#include "stagebuilder/StageData.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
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

// The stage file of the folder with the longest profile ("" when none reads).
inline std::string fn_oLongestStage(const std::string &_roFolder)
{
    std::string oBest;
    f32x fBest = -1.0f;
    for (const auto &roEntry : std::filesystem::directory_iterator(_roFolder))
    {
        if (roEntry.path().extension() != ".xml")
            continue;
        StageDataPtr spStage = new StageData();
        if (LoadStageXml(spStage, roEntry.path().string().c_str()) != 0)
            continue;
        if (spStage->fnGetTotalProfileLength() > fBest)
            fBest = spStage->fnGetTotalProfileLength(), oBest = roEntry.path().string();
    }
    return oBest;
}

// Runs the benchmarks the command line names; then the world they made goes (its copy of the
// content is half a gigabyte of temporary files).
template <class tdWorld>
int fn_iRunBenchmarks(int _iArgc, char **_ppcArgv, tdWorld *&_rpoWorld)
{
    benchmark::Initialize(&_iArgc, _ppcArgv);
    if (benchmark::ReportUnrecognizedArguments(_iArgc, _ppcArgv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete _rpoWorld;
    _rpoWorld = nullptr;
    return 0;
}
