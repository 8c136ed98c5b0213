// The landscape build of a synthetic stage (a ring road crossed by a straight one, footprints,
// a junction, a mountain and a bay; forests off), cold (empty cache) beside cached (the
// junction mesh and, with a device, the terrain textures read back), step by step. Prints
// both, the steps and the ratio.
#include "basic/Assert.h"
#include "basic/tests/TempFolder.h"
#include "BenchReporter.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9SystemDesc.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "gameframework/GFHardDriveCache.h"
#include "platform/d3d9/D3D9_Test.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/tests/SyntheticLandscape.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A steady clock never runs backwards, so a step can't come out negative when the system time is
// changed.
typedef std::chrono::steady_clock tdClock;

struct SStepTimes
{
    // Labels in the order the steps first ran. The map sorts by name, so the printout takes its
    // order from here.
    std::vector<std::string> m_vecLabels;
    std::map<std::string, f64x> m_mapBest; // milliseconds, the fastest run of each step
};
// Filled by s_fn_vBuild across all iterations and printed by main afterwards.
SStepTimes s_oCold, s_oCached;

// Runs one complete build against the given cache and merges its step times into _roTimes. The
// cache pointer is global to the builder, so it is set for the duration of the build and cleared
// at the end, before the caller's cache can go away.
void s_fn_vBuild(GFHardDriveCache &_roCache, SStepTimes &_roTimes)
{
    BlocManager::m_poHDCache = &_roCache;
    SyntheticLandscape::Scene oScene;
    // The step clock starts after the scene has been made, so the first step doesn't include that,
    // whereas the benchmark's total does.
    tdClock::time_point kLast = tdClock::now();
    auto poLandscape = SyntheticLandscape::fn_poBuild(oScene.m_spStage, 0, [&](const char *_szLabel) {
        tdClock::time_point kNow = tdClock::now();
        const f64x dMs = std::chrono::duration<f64x, std::milli>(kNow - kLast).count();
        // A step lasts from the previous callback to this one. Taking over kNow, read on entry,
        // leaves no gap between the steps.
        kLast = kNow;
        auto it = _roTimes.m_mapBest.find(_szLabel);
        // A new label is recorded with its time; after that just a faster time replaces it. Runs
        // of 120, 95 and 110 ms leave 95.
        if (it == _roTimes.m_mapBest.end())
        {
            _roTimes.m_vecLabels.push_back(_szLabel);
            _roTimes.m_mapBest[_szLabel] = dMs;
        }
        else if (dMs < it->second)
            it->second = dMs;
    });
    benchmark::DoNotOptimize(poLandscape.get());
    BlocManager::m_poHDCache = nullptr;
}

void BM_Landscape_Cold(benchmark::State &_roState)
{
    for (auto _ : _roState)
    {
        _roState.PauseTiming();
        // A new folder for each iteration is what makes the build cold. Creating it and
        // initializing the cache happen with the timer paused.
        auto poFolder = std::make_unique<Test_CTempFolder>();
        GFHardDriveCache oCache(poFolder->m_fn_oPath("Cache").c_str(), poFolder->m_fn_roGet().c_str(), 64u << 20);
        oCache.Initialize();
        _roState.ResumeTiming();
        s_fn_vBuild(oCache, s_oCold);
    }
}
BENCHMARK(BM_Landscape_Cold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Landscape_Cached(benchmark::State &_roState)
{
    Test_CTempFolder oFolder;
    GFHardDriveCache oCache(oFolder.m_fn_oPath("Cache").c_str(), oFolder.m_fn_roGet().c_str(), 64u << 20);
    oCache.Initialize();
    // The first build fills the cache. Its times go to a throwaway record, as they would otherwise
    // mix uncached steps into s_oCached.
    SStepTimes oWarm;
    s_fn_vBuild(oCache, oWarm);
    for (auto _ : _roState)
        s_fn_vBuild(oCache, s_oCached);
}
// A fixed count of three keeps these long builds from being repeated until the library is
// satisfied with the timing.
BENCHMARK(BM_Landscape_Cached)->Unit(benchmark::kMillisecond)->Iterations(3);
}

int main(int _iArgc, char **_apszArgv)
{
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
    g_a2_iAssertMode[ASSERT_C_iKindWarning] = ASSERT_C_iModeOff;
    benchmark::Initialize(&_iArgc, _apszArgv);
    NiInit();
    NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
    fn_vReadStageBuilderConfigText("", 0);
    // A device, when the machine gives one, so that the terrain textures are compressed and
    // cached as in the game.
    D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
    NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
    NiDX9Renderer::CreateParams kParams;
    kParams.m_uiWidth = 32;
    kParams.m_uiHeight = 16;
    // Creation may yield null. The run then goes on without a device, and the heading of the step
    // table says so.
    NiDX9RendererPtr spRenderer = NiDX9Renderer::Create(kParams);

    CPairReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    std::printf("\ndevice: %s\n%-32s %10s %10s\n", spRenderer ? "yes" : "none (textures not cached)", "step", "cold ms",
                "cached ms");
    // The rows follow the cold run's labels. A step that the cached run lacks gets a default entry
    // and prints as 0.0.
    for (const std::string &roLabel : s_oCold.m_vecLabels)
        std::printf("%-32s %10.1f %10.1f\n", roLabel.c_str(), s_oCold.m_mapBest[roLabel], s_oCached.m_mapBest[roLabel]);
    auto itCold = oReporter.m_oTimes.find("BM_Landscape_Cold");
    auto itCached = oReporter.m_oTimes.find("BM_Landscape_Cached");
    // These are averages over the iterations, while the table above shows the fastest run of each
    // step, so the rows needn't add up to them. Cold 900 ms and cached 300 ms would print 3.00x.
    if (itCold != oReporter.m_oTimes.end() && itCached != oReporter.m_oTimes.end())
        std::printf("cold %.1f ms, cached %.1f ms: cached %.2fx faster\n", itCold->second / 1e6, itCached->second / 1e6,
                    itCold->second / itCached->second);
    // The last reference held here is dropped before Direct3D is released, and the engine shuts
    // down after both.
    spRenderer = nullptr;
    NiDX9Renderer::ReleaseDirect3D();
    NiShutdown();
    benchmark::Shutdown();
    return 0;
}
