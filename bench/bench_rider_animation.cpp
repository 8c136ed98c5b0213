// 200 riders posed from baked clips (the race client's animation manager: one data swap per
// rider per frame) beside the same riders skinned on the processor every frame (the actor
// updated to the rider's clock, the scene updated, the LOD mesh deformed into the rider's own
// buffer). Prints both costs per frame, the ratio (goal: at least 20x) and the baking time.
#include "../src/inraceclient/tests/IRC_RiderFixture.h"
#include "basic/Assert.h"
#include "basic/RegSignal.h"
#include "engine/main/NiInit.h"
#include "inraceclient/IRC2_AnimationManager.h"
#include "inraceclient/IRC2_Cyclist.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace
{
const i32x RIDERS = 200;
const f32x FRAME = 0.02f;

// Created by fn_vPrepare and used by both benchmarks. main resets it before NiShutdown, because
// the actor and meshes it hands out are engine objects.
std::unique_ptr<IRC2_CAnimationManager> s_poManager;
std::vector<std::unique_ptr<IRC2_CCyclist>> s_vecRiders;
std::vector<NiTriShapePtr> s_vecShapes;
// Entry i here, in s_vecRiders and in s_vecShapes belongs to the same rider. Each buffer has three
// points per vertex of the rider's LOD mesh; the skinning writes positions from index 0 and
// normals from the vertex count on.
std::vector<std::vector<NiPoint3>> s_vecSkinned;
f64x s_dBakeSeconds = 0.0;

// Transitions on (option 3); every other option 0.
struct COptions
{
    f32x m_fn_fRead(i32x _iOption) { return _iOption == 3 ? 1.0f : 0.0f; }
};

// Must run after NiInit and after the option slot is connected, and before the benchmarks, which
// index the vectors filled here without checking their size.
void fn_vPrepare()
{
    IRC_Test::SRiderOptions oOptions;
    const std::string oFile = IRC_Test::fn_oWriteRider(std::filesystem::temp_directory_path().string() + "/zv_bench_rider", oOptions);
    // The clock starts once the rider file is written, so the reported time covers setting up the
    // manager, creating the riders and each rider's first frame, but not that write.
    const auto oStart = std::chrono::steady_clock::now();
    s_poManager = std::make_unique<IRC2_CAnimationManager>();
    s_poManager->m_fn_vInit(0, oFile.c_str());
    for (i32x i = 0; i < RIDERS; ++i)
    {
        auto poRider = std::make_unique<IRC2_CCyclist>(0, i + 1, i);
        // The three fields agree, so no rider starts with a change of animation pending; rider 6
        // gets 2 in each.
        poRider->m_iCurrentAnimation = poRider->m_iNextAnimation = poRider->m_iChosenAnimation = i % 4;
        poRider->m_iLOD = i % s_poManager->m_fn_iGetNumLODs();
        // Staggers the clocks so that the riders ask for different moments: rider 1 starts at
        // 0.013, rider 199 at 2.587.
        poRider->m_fAnimationClock = 0.013f * f32x(i);
        s_vecRiders.push_back(std::move(poRider));
        s_vecShapes.push_back(new NiTriShape);
        // poRider is empty after the move above, so the LOD is read back through s_vecRiders. A
        // mesh of 500 vertices gets 1500 points.
        s_vecSkinned.emplace_back(s_poManager->m_fn_poGetLOD(s_vecRiders.back()->m_iLOD)->GetModelData()->GetVertexCount() * 3);
    }
    // Every clip the riders need is baked once here.
    for (i32x i = 0; i < RIDERS; ++i)
        s_poManager->m_fn_vSetCyclistFrame(i, s_vecRiders[size_t(i)].get(), s_vecShapes[size_t(i)], nullptr);
    s_dBakeSeconds = std::chrono::duration<f64x>(std::chrono::steady_clock::now() - oStart).count();
}

// The library may call this function several times while it settles the iteration count. The
// riders' clocks live outside it, so each call goes on from where the last one stopped.
void BM_Riders_Baked(benchmark::State &_roState)
{
    for (auto _ : _roState)
    {
        for (i32x i = 0; i < RIDERS; ++i)
        {
            IRC2_CCyclist &roRider = *s_vecRiders[size_t(i)];
            roRider.m_fAnimationClock += FRAME;
            s_poManager->m_fn_vSetCyclistFrame(i, &roRider, s_vecShapes[size_t(i)], nullptr);
        }
        s_poManager->m_fn_vReleaseUnusedFrames(FRAME);
        benchmark::DoNotOptimize(s_vecShapes[0]->GetModelData());
    }
}

// One actor serves all the riders, so it has to be posed again for each of them before the mesh is
// deformed. The riders' clocks are only read here; fTime supplies the movement.
void BM_Riders_Skinned(benchmark::State &_roState)
{
    NiKFMActorManager *poActor = s_poManager->m_fn_poGetActor();
    NiAVObject *poRoot = poActor->GetNIFRoot();
    f32x fTime = 0.0f;
    for (auto _ : _roState)
    {
        fTime += FRAME;
        for (i32x i = 0; i < RIDERS; ++i)
        {
            IRC2_CCyclist &roRider = *s_vecRiders[size_t(i)];
            poActor->SetTargetAnimation(ui32x(roRider.m_iCurrentAnimation));
            poActor->Update(fTime + roRider.m_fAnimationClock);
            // Carries the bones' new local transforms down the tree to the world transforms that
            // the deform reads. Without it the skin would follow an earlier pose.
            poRoot->Update(fTime + roRider.m_fAnimationClock);
            NiTriShape *poMesh = s_poManager->m_fn_poGetLOD(roRider.m_iLOD);
            NiGeometryData *poData = poMesh->GetModelData();
            const ui16x usVertices = poData->GetVertexCount();
            NiPoint3 *poOut = s_vecSkinned[size_t(i)].data();
            // The mesh's own arrays are only the source, so its rest pose stays intact for the
            // next rider on the same LOD. With 500 vertices the normals start at point 500.
            poMesh->GetSkinInstance()->Deform(poData->GetVertices(), poData->GetNormals(), usVertices, poOut, poOut + usVertices, nullptr,
                                              nullptr, sizeof(NiPoint3));
            benchmark::DoNotOptimize(poOut[0]);
        }
    }
}

BENCHMARK(BM_Riders_Baked)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Riders_Skinned)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

class CPairReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &_roRuns) override
    {
        // Aggregate rows such as means are skipped. MinTime adds a suffix to the name, so it is
        // cut at the slash to give the plain key main looks up; a name without a slash is kept
        // whole. Times arrive in the run's own unit: 250 us becomes 250 * 1e9 / 1e6 = 250000 ns.
        for (const Run &roRun : _roRuns)
            if (roRun.run_type == Run::RT_Iteration && roRun.iterations > 0)
                m_oTimes[roRun.benchmark_name().substr(0, roRun.benchmark_name().find('/'))] = roRun.GetAdjustedRealTime() *
                                                    benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                                    benchmark::GetTimeUnitMultiplier(roRun.time_unit);
        ConsoleReporter::ReportRuns(_roRuns);
    }
    std::map<std::string, f64x> m_oTimes; // nanoseconds per frame of 200 riders
};
} // namespace

int main(int _iArgc, char **_apszArgv)
{
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
    g_a2_iAssertMode[ASSERT_C_iKindWarning] = ASSERT_C_iModeOff;
    benchmark::Initialize(&_iArgc, _apszArgv);
    NiInit();
    // Declared before the slot that is bound to its address, so it is destroyed after the slot.
    COptions oOptions;
    RegSlot(ReadOption) oReadOption;
    oReadOption.Bind1(&oOptions, &COptions::m_fn_fRead, "ReadOption");
    RegSignal_ReadOption()->Connect(&oReadOption, true);
    fn_vPrepare();
    CPairReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    auto itBaked = oReporter.m_oTimes.find("BM_Riders_Baked");
    auto itSkinned = oReporter.m_oTimes.find("BM_Riders_Skinned");
    std::printf("\n%d riders; clips baked in %.1f ms\n", RIDERS, s_dBakeSeconds * 1000.0);
    // A benchmark filter on the command line can leave either run out; the comparison needs both.
    if (itBaked != oReporter.m_oTimes.end() && itSkinned != oReporter.m_oTimes.end())
    {
        std::printf("baked   %10.1f us a frame\nskinned %10.1f us a frame\n", itBaked->second / 1000.0, itSkinned->second / 1000.0);
        std::printf("baked / skinned %.1fx cheaper (goal: at least 20x)\n", itSkinned->second / itBaked->second);
    }
    // Everything that holds engine objects is let go before NiShutdown. Left to static
    // destruction, the shapes, riders and manager would be released after the engine had already
    // closed.
    oReadOption.DisconnectAll();
    s_vecShapes.clear();
    s_vecRiders.clear();
    s_poManager.reset();
    NiShutdown();
    benchmark::Shutdown();
    return 0;
}
