// Benchmark of MSH models: unpacking a module's packed wedge records into a vertex buffer
// beside copying the same wedges raw, loading a scene file zlib-compressed beside loading
// it plain, and loading a stage-sized file from disk beside a plain read of its bytes.
// Prints each pair and the ratio.
#include "msh/Msh_Scene.h"
#include "msh/Msh_Animation.h"
#include "msh/Msh_CModule.h"
#include "msh/Msh_CWriter.h"
#include "msh/Msh_Spline.h"
#include "data/File.h"
#include "basic/Assert.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Builds two synthetic scenes in memory, times three pairs of benchmarks on them and prints one
// ratio per pair. The unpack and load pairs build their small scene themselves, outside the timed
// loop; the stage pair shares one file, whose folder stays in s_oFolder until main removes it.
// CPairReporter collects nanoseconds per iteration under each benchmark's function name, and main
// finds the two halves of a pair by that name, so a renamed benchmark loses its row in the closing
// table unless main's lookup changes too.
const i32x s_iElements = 8;
// An element is a grid of 128 columns by 64 rows, 128 * 64 = 8192, which the position and uv
// formulas below rely on. The highest wedge index, 8191, fits the 16-bit face indices.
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
    // A wedge takes 24 bytes: 12 for the position, 4 for the colour, 8 for the uv. The fill loops
    // write through bare pointers with no bounds check, so the counts set here must cover all they
    // write: 8 * 8192 * 24 = 1,572,864 bytes of wedges and 3 * 65,520 face indices.
    poModule->SetWedgeBytes(s_iElements * s_iWedges * 24);
    i32x *diFaces = poModule->GetFaceCounts(), *diWedges = poModule->GetWedgeCounts();
    ui8x *p = poModule->m_doWedges;
    for (i32x e = 0; e < s_iElements; ++e)
    {
        diFaces[e] = s_iWedges - 2;
        diWedges[e] = s_iWedges;
        for (i32x w = 0; w < s_iWedges; ++w, p += 24)
        {
            // Wedge 130 of element 3 is column 2, row 1: position (1.0, 3, 0.5), uv (2/128, 1/64)
            // and colour bytes 130, 16, 4, 255. The casts to a byte keep only the low eight bits,
            // so the colours repeat along the grid.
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
        // Each element is a fan around its wedge 0, and indices restart with each element: face 0
        // is (0, 1, 2), face 8189 is (0, 8190, 8191), and face 8190, the first of the second
        // element, is (0, 1, 2) again.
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
    // Sized for the largest element, so that one buffer, allocated before timing starts, takes
    // each element in turn.
    std::vector<ui8x> oBuffer((size_t)poModule->GetMaxElementBytes());
    for (auto _ : _roState)
        for (i32x e = 0; e < s_iElements; ++e)
        {
            poModule->Decompress(0, e, oBuffer.data());
            benchmark::DoNotOptimize(oBuffer.data());
        }
    // Counts the unpacked size, 1,572,864 bytes an iteration, as BM_Unpack_Raw does, so the two
    // byte rates compare directly. The product is 64-bit because 1,366 iterations already pass the
    // 32-bit signed limit.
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

// Saves the packed scene to memory once, then times only loading. The wedges are packed in both
// cases; the flag decides just whether the file is zlib-compressed, so the pair measures the cost
// of inflating.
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

// A stage: 40 pieces of 8 modules (320 modules), each one element of 3,200 raw wedges
// (1,024,000 wedges), and a spline of 2,000 points with zones. Written once, plain.
const i32x s_iStagePieces = 40, s_iStageModules = 8, s_iStageWedges = 3200;

void fn_vBuildStage(Msh_Scene &_roScene)
{
    _roScene.AddMaterial("road");
    for (i32x a = 0; a < s_iStagePieces; ++a)
    {
        char a_cName[32];
        std::snprintf(a_cName, sizeof(a_cName), "piece%d", a);
        Msh_CAnimation *poAnimation = _roScene.GetAnimation(_roScene.AddAnimation(a_cName));
        Msh_CAnimationLod *poLod = poAnimation->GetLod(poAnimation->AddLod(0));
        poLod->SetNumFrames(1);
        for (i32x m = 0; m < s_iStageModules; ++m)
        {
            Msh_CModule *poModule = poLod->GetModule(poLod->AddModule(a_cName));
            poModule->SetFrameType(Msh_EFrameType_MESH);
            poModule->SetNumElements(1);
            poModule->SetNumFrames(1);
            poModule->SetNumFaces(s_iStageWedges - 2);
            poModule->SetWedgeBytes(s_iStageWedges * 24);
            poModule->GetFaceCounts()[0] = s_iStageWedges - 2;
            poModule->GetWedgeCounts()[0] = s_iStageWedges;
            ui8x *p = poModule->m_doWedges;
            for (i32x w = 0; w < s_iStageWedges; ++w, p += 24)
            {
                // Pieces start 100 apart and are 63 wide, so they do not overlap in x. Wedge 130
                // of module 5 in piece 3 lies at (302, 5, 2): column 130 % 64 = 2, row 130 / 64 =
                // 2, of 64 columns by 50 rows.
                f32x a3_f[3] = {(f32x)(a * 100 + w % 64), (f32x)m, (f32x)(w / 64)};
                f32x a2_fUV[2] = {(f32x)(w % 64) / 64.0f, (f32x)(w / 64) / 50.0f};
                ui8x a4_ui8[4] = {(ui8x)w, (ui8x)m, (ui8x)a, 255};
                memcpy(p, a3_f, 12);
                memcpy(p + 12, a4_ui8, 4);
                memcpy(p + 16, a2_fUV, 8);
            }
            for (i32x f = 0; f < s_iStageWedges - 2; ++f)
            {
                // Here the faces form a strip instead of a fan: face f joins wedges f, f + 1 and f
                // + 2, ending at (3197, 3198, 3199).
                poModule->m_doFaces[3 * f] = (ui16x)f;
                poModule->m_doFaces[3 * f + 1] = (ui16x)(f + 1);
                poModule->m_doFaces[3 * f + 2] = (ui16x)(f + 2);
            }
            poModule->InitMeshFrames();
            poModule->ComputeBoundingBox();
        }
    }
    Msh_Spline *poSpline = _roScene.GetSpline();
    poSpline->SetLength(42000.0f);
    poSpline->SetNumPoints(2000);
    for (i32x t = 0; t < 6; ++t)
        for (i32x i = 0; i < 2000; ++i)
            poSpline->m_a6_doTables[t][i] = CVector{(f32x)i, 100.0f + (f32x)(i % 37), (f32x)t};
    for (const char *szZone : {"PAVES", "FEED", "CLIMB"})
    {
        Msh_CZone *poZone = poSpline->AddZone(szZone);
        for (i32x k = 0; k < 20; ++k)
        {
            Msh_CZoneEntry *poEntry = poZone->AddEntry("entry");
            // Entries are 500 long and start every 2,000, so those of one zone never overlap, and
            // the last one, 38,000 to 38,500, ends within the length of 42,000.
            poEntry->m_fStart = 2000.0f * k;
            poEntry->m_fEnd = 2000.0f * k + 500.0f;
        }
    }
}

// The stage file in the system's temporary folder, written on first use.
std::string s_oFolder;

// Both stage benchmarks call this before their timed loops, so whichever runs first pays for
// building and saving outside its measurement. A failure aborts, since neither could run without
// the file.
const std::string &fn_roStageFolder()
{
    if (s_oFolder.empty())
    {
        // A writable array, because mkdtemp replaces the trailing XXXXXX in place with the unique
        // name.
        char a_cFolder[] = "/tmp/bench_msh_XXXXXX";
        if (!mkdtemp(a_cFolder))
            std::abort();
        s_oFolder = a_cFolder;
        Msh_Scene oStage(nullptr);
        fn_vBuildStage(oStage);
        if (Msh_CWriter::m_fn_iSave(&oStage, (s_oFolder + "/stage.msh").c_str(), false) != 0)
            std::abort();
    }
    return s_oFolder;
}

void BM_Stage_Msh(benchmark::State &_roState)
{
    const std::string &roFolder = fn_roStageFolder();
    for (auto _ : _roState)
    {
        Msh_Scene oScene(nullptr);
        if (oScene.m_fn_iLoad("stage.msh", roFolder.c_str()) != 0)
            _roState.SkipWithError("load failed");
        benchmark::DoNotOptimize(oScene.GetNumAnimations());
    }
}

// The peer: the same bytes read into one buffer, nothing else.
void BM_Stage_Read(benchmark::State &_roState)
{
    std::string oPath = fn_roStageFolder() + "/stage.msh";
    i64x llBytes = 0;
    for (auto _ : _roState)
    {
        FILE *pFile = std::fopen(oPath.c_str(), "rb");
        if (!pFile)
        {
            _roState.SkipWithError("no file");
            break;
        }
        // The size comes from seeking to the end; without the seek back fread would start there
        // and read nothing.
        std::fseek(pFile, 0, SEEK_END);
        llBytes = std::ftell(pFile);
        std::fseek(pFile, 0, SEEK_SET);
        std::vector<ui8x> oBytes((size_t)llBytes);
        size_t uiRead = std::fread(oBytes.data(), 1, oBytes.size(), pFile);
        std::fclose(pFile);
        benchmark::DoNotOptimize(uiRead);
        benchmark::DoNotOptimize(oBytes.data());
    }
    _roState.counters["file bytes"] = (f64x)llBytes;
}

BENCHMARK(BM_Unpack_Msh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unpack_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load_Msh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stage_Msh)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Stage_Read)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each run's time per iteration so that the pairs can be printed side by side.
class CPairReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &_roRuns) override
    {
        // The key is the bare function name, without suffixes such as "/repeats:5", so main can
        // find repeated benchmarks too. The two multipliers turn the run's unit into nanoseconds:
        // 250 us becomes 250 * 1e9 / 1e6 = 250,000.
        for (const Run &roRun : _roRuns)
            // Repeated runs count by their median: a loaded machine throws single runs off.
            if ((roRun.run_type == Run::RT_Iteration && roRun.iterations > 0) ||
                (roRun.run_type == Run::RT_Aggregate && roRun.aggregate_name == "median"))
                m_oTimes[roRun.run_name.function_name] = roRun.GetAdjustedRealTime() *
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
    std::printf("\n%-8s %14s %14s %10s\n", "work", "msh (us)", "peer (us)", "ratio");
    for (const char *szWork : {"Unpack", "Load", "Stage"})
    {
        auto itMsh = oReporter.m_oTimes.find(std::string("BM_") + szWork + "_Msh");
        auto itRaw = oReporter.m_oTimes.find(std::string("BM_") + szWork + (std::string(szWork) == "Stage" ? "_Read" : "_Raw"));
        // When a command-line filter leaves out half of a pair, its row is skipped and no ratio is
        // formed.
        if (itMsh == oReporter.m_oTimes.end() || itRaw == oReporter.m_oTimes.end())
            continue;
        std::printf("%-8s %14.1f %14.1f %9.2fx\n", szWork, itMsh->second / 1000.0, itRaw->second / 1000.0,
                    itMsh->second / itRaw->second);
    }
    std::printf("(Unpack: packed wedge records into a vertex buffer / a copy of raw wedges;\n"
                " Load: a zlib-compressed MSH file / the same file plain;\n"
                " Stage: m_fn_iLoad of a stage file (320 modules, 1,024,000 wedges, a 2,000-point spline) /\n"
                " a plain read of its bytes; budget 4x)\n");
    if (!s_oFolder.empty())
    {
        // The file goes first, because remove deletes a folder only when it is empty.
        std::remove((s_oFolder + "/stage.msh").c_str());
        std::remove(s_oFolder.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
