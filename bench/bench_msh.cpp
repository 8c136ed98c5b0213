// Benchmark of MSH models: unpacking a module's packed wedge records into a vertex buffer
// beside copying the same wedges raw, and loading a scene file zlib-compressed beside
// loading it plain. Prints each pair and the ratio.
#include "msh/Msh_Scene.h"
#include "msh/Msh_Animation.h"
#include "msh/Msh_CModule.h"
#include "msh/Msh_CWriter.h"
#include "basic/Assert.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
const i32x s_iElements = 8;
const i32x s_iWedges = 8192;

// One animation of one LOD: a MESH module of colour-and-uv wedges, packed or raw.
void fn_vBuildScene(Msh_Scene &_roScene, bool _bPack)
{
    _roScene.AddMaterial("m");
    Msh_CAnimation *poAnimation = _roScene.GetAnimation(_roScene.AddAnimation("terrain"));
    Msh_CAnimationLod *poLod = poAnimation->GetLod(poAnimation->AddLod(0));
    poLod->SetNumFrames(1);
    Msh_CModule *poModule = poLod->GetModule(poLod->AddModule("patch"));
    poModule->SetFrameType(Msh_EFrameType_MESH);
    poModule->SetNumElements(s_iElements);
    poModule->SetNumFrames(1);
    poModule->SetNumFaces(s_iElements * (s_iWedges - 2));
    poModule->SetWedgeBytes(s_iElements * s_iWedges * 24);
    i32x *diFaces = poModule->GetFaceCounts(), *diWedges = poModule->GetWedgeCounts();
    ui8x *p = poModule->m_doWedges;
    for (i32x e = 0; e < s_iElements; ++e)
    {
        diFaces[e] = s_iWedges - 2;
        diWedges[e] = s_iWedges;
        for (i32x w = 0; w < s_iWedges; ++w, p += 24)
        {
            f32x a3_f[3] = {(f32x)(w % 128) * 0.5f, (f32x)e, (f32x)(w / 128) * 0.5f};
            f32x a2_fUV[2] = {(f32x)(w % 128) / 128.0f, (f32x)(w / 128) / 64.0f};
            ui8x a4_ui8[4] = {(ui8x)w, (ui8x)(w >> 3), (ui8x)(w >> 5), 255};
            memcpy(p, a3_f, 12);
            memcpy(p + 12, a4_ui8, 4);
            memcpy(p + 16, a2_fUV, 8);
        }
    }
    for (i32x f = 0; f < s_iElements * (s_iWedges - 2); ++f)
    {
        poModule->m_doFaces[3 * f] = 0;
        poModule->m_doFaces[3 * f + 1] = (ui16x)(f % (s_iWedges - 2) + 1);
        poModule->m_doFaces[3 * f + 2] = (ui16x)(f % (s_iWedges - 2) + 2);
    }
    poModule->InitMeshFrames();
    poModule->ComputeBoundingBox();
    if (_bPack)
        poModule->Compress(10, 8, 4);
}

Msh_CModule *fn_poModule(Msh_Scene &_roScene)
{
    return _roScene.GetAnimation(0)->GetLod(0)->GetModule(0);
}

void BM_Unpack_Msh(benchmark::State &_roState)
{
    Msh_Scene oScene(nullptr);
    fn_vBuildScene(oScene, true);
    Msh_CModule *poModule = fn_poModule(oScene);
    std::vector<ui8x> oBuffer((size_t)poModule->GetMaxElementBytes());
    for (auto _ : _roState)
        for (i32x e = 0; e < s_iElements; ++e)
        {
            poModule->Decompress(0, e, oBuffer.data());
            benchmark::DoNotOptimize(oBuffer.data());
        }
    _roState.SetBytesProcessed(_roState.iterations() * (i64x)s_iElements * s_iWedges * 24);
}

void BM_Unpack_Raw(benchmark::State &_roState)
{
    Msh_Scene oScene(nullptr);
    fn_vBuildScene(oScene, false);
    Msh_CModule *poModule = fn_poModule(oScene);
    std::vector<ui8x> oBuffer((size_t)s_iWedges * 24);
    for (auto _ : _roState)
        for (i32x e = 0; e < s_iElements; ++e)
        {
            memcpy(oBuffer.data(), poModule->GetFrame(0)->GetWedges(e), oBuffer.size());
            benchmark::DoNotOptimize(oBuffer.data());
        }
    _roState.SetBytesProcessed(_roState.iterations() * (i64x)s_iElements * s_iWedges * 24);
}

void fn_vLoad(benchmark::State &_roState, bool _bCompressedFile)
{
    Msh_Scene oBuilt(nullptr);
    fn_vBuildScene(oBuilt, true);
    std::vector<ui8x> oBytes;
    Msh_CWriter::m_fn_bSaveToMemory(&oBuilt, _bCompressedFile, oBytes);
    for (auto _ : _roState)
    {
        Msh_Scene oScene(nullptr);
        if (oScene.m_fn_iLoadFromMemory("bench.msh", oBytes.data(), (ui32x)oBytes.size()) != 0)
            _roState.SkipWithError("load failed");
        benchmark::DoNotOptimize(oScene.GetNumAnimations());
    }
    _roState.counters["file bytes"] = (f64x)oBytes.size();
}

void BM_Load_Msh(benchmark::State &_roState)
{
    fn_vLoad(_roState, true);
}

void BM_Load_Raw(benchmark::State &_roState)
{
    fn_vLoad(_roState, false);
}

BENCHMARK(BM_Unpack_Msh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unpack_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load_Msh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load_Raw)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so that the pairs can be printed side by side.
class CPairReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &_roRuns) override
    {
        for (const Run &roRun : _roRuns)
            if (roRun.run_type == Run::RT_Iteration && roRun.iterations > 0)
                m_oTimes[roRun.benchmark_name()] = roRun.GetAdjustedRealTime() *
                                                    benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                                    benchmark::GetTimeUnitMultiplier(roRun.time_unit);
        ConsoleReporter::ReportRuns(_roRuns);
    }
    std::map<std::string, f64x> m_oTimes; // nanoseconds per iteration
};
} // namespace

int main(int _iArgc, char **_apszArgv)
{
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
    g_a2_iAssertMode[ASSERT_C_iKindWarning] = ASSERT_C_iModeOff;
    benchmark::Initialize(&_iArgc, _apszArgv);
    CPairReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    std::printf("\n%-8s %14s %14s %10s\n", "work", "packed (us)", "raw (us)", "ratio");
    for (const char *szWork : {"Unpack", "Load"})
    {
        auto itMsh = oReporter.m_oTimes.find(std::string("BM_") + szWork + "_Msh");
        auto itRaw = oReporter.m_oTimes.find(std::string("BM_") + szWork + "_Raw");
        if (itMsh == oReporter.m_oTimes.end() || itRaw == oReporter.m_oTimes.end())
            continue;
        std::printf("%-8s %14.1f %14.1f %9.2fx\n", szWork, itMsh->second / 1000.0, itRaw->second / 1000.0,
                    itMsh->second / itRaw->second);
    }
    std::printf("(Unpack: packed wedge records into a vertex buffer / a copy of raw wedges;\n"
                " Load: a zlib-compressed MSH file / the same file plain)\n");
    benchmark::Shutdown();
    return 0;
}
