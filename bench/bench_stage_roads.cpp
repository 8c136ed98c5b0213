// The stage build of the longest sample stage without landscape, audience level 2: roads,
// route assembly and border objects, freshly loaded and built each time (no cache). The budget
// is 20 ms per km of route on one core. The shares split the build where it reports progress
// ("TaskProgress"): before the roads, the roads with the route assembly and intersections, the
// border objects with the podium, and the optimiser and final steps.
#include "basic/RegSignal.h"
#include "basic/Assert.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include "stagebuilder/tests/SampleStageWorld.h"
#include "StageBench.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace
{

class CWorld : public SampleStageWorld
{
public:
    CWorld() : SampleStageWorld(ZV_CONTENT_DIR)
    {
        fnSetSwitches("audience='2'");
        m_oLongest = fn_oLongestStage(m_oFolder.m_fn_oPath("ZV_Stages"));
    }
    std::string m_oLongest;
};

// Made on first use, dropped by main once the benchmarks ran.
CWorld *s_poWorld = nullptr;

void BM_StageRoadsAndBorders(benchmark::State &_roState)
{
    if (!s_poWorld)
        s_poWorld = new CWorld();
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = 0;
    CPhases oPhases;
    oPhases.m_oSlot.Bind5(&oPhases, &CPhases::m_fn_iProgress, "TaskProgress");
    RegSignal_TaskProgress()->Connect(&oPhases.m_oSlot, true);
    double fKm = 0.0, fTotal = 0.0;
    i32x iBuilds = 0;
    for (auto _ : _roState)
    {
        _roState.PauseTiming();
        // A copy under a new name each time: no cache entry of an earlier build is found.
        const std::string oCopy = s_poWorld->m_oFolder.m_fn_oPath("ZV_Stages/run" + std::to_string(iBuilds) + ".xml");
        std::filesystem::copy_file(s_poWorld->m_oLongest, oCopy, std::filesystem::copy_options::overwrite_existing);
        StageDataPtr spStage = new StageData();
        LoadStageXml(spStage, oCopy.c_str());
        NiNodePtr spRoot = new NiNode;
        _roState.ResumeTiming();
        const tdClock::time_point kStart = tdClock::now();
        oPhases.m_fn_iProgress(0, 0, 0, 0, "preparation");
        spStage->BuildStage(spRoot, nullptr);
        oPhases.fnEnd();
        fTotal += std::chrono::duration<double>(tdClock::now() - kStart).count();
        fKm = 2.0 * double(spStage->fnGetSpline().size()) / 1000.0;
        ++iBuilds;
        _roState.PauseTiming();
        spRoot = nullptr;
        spStage = nullptr;
        _roState.ResumeTiming();
    }
    RegSignal_TaskProgress()->Disconnect(&oPhases.m_oSlot);
    _roState.counters["route_km"] = fKm;
    _roState.counters["ms_per_km"] = iBuilds > 0 && fKm > 0.0 ? 1000.0 * fTotal / double(iBuilds) / fKm : 0.0;
    for (const auto &roPhase : oPhases.m_mapSeconds)
        if (!roPhase.first.empty() && fTotal > 0.0)
            _roState.counters["share_" + roPhase.first] = roPhase.second / fTotal;
}
BENCHMARK(BM_StageRoadsAndBorders)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int _iArgc, char **_ppcArgv)
{
    return fn_iRunBenchmarks(_iArgc, _ppcArgv, s_poWorld);
}
