// The engine's Slerp (polynomial, no trigonometry) beside an exact slerp with acos and sin,
// on the same pairs of unit rotations and times. Prints both and the ratio.
#include "basic/Assert.h"
#include "engine/main/NiQuaternion.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
// Times two quaternion interpolations over one fixed table of inputs and prints the cost of a
// single call for each. fn_rkInputs makes the table on its first call, and main makes that call
// before the benchmarks start, so generating it is not timed. Both loops go through the whole
// table in each iteration, which is why main divides the collected times by the table's size.
struct Input
{
    NiQuaternion kP, kQ;
    f32x fT;
};

// Rotations up to about 120 degrees apart, as consecutive animation keys are.
const std::vector<Input> &fn_rkInputs()
{
    static std::vector<Input> s_kInputs = [] {
        std::vector<Input> k;
        ui32x uiSeed = 12345;
        auto fnNext = [&]() {
            // The multiplication wraps modulo 2^32. Dropping the low 8 bits leaves 24, which an
            // f32x holds exactly, so the result lies in [0, 1).
            uiSeed = uiSeed * 1664525u + 1013904223u;
            return f32x(uiSeed >> 8) / f32x(1u << 24);
        };
        for (i32x i = 0; i < 4096; i++)
        {
            NiPoint3 kAxis(fnNext() - 0.5f, fnNext() - 0.5f, fnNext() - 0.5f);
            kAxis.Unitize();
            NiQuaternion kP(fnNext() * 6.0f, kAxis);
            NiPoint3 kTurnAxis(fnNext() - 0.5f, fnNext() - 0.5f, fnNext() - 0.5f);
            kTurnAxis.Unitize();
            // The turn is 0.1 to 2.1 radians, and the dot product of the pair is the cosine of
            // half of it, about 0.999 down to 0.498. It stays positive, so neither quaternion
            // needs negating, and below 0.9999, so the exact slerp takes its acos path for these
            // inputs.
            NiQuaternion kQ = kP * NiQuaternion(0.1f + fnNext() * 2.0f, kTurnAxis);
            k.push_back({kP, kQ, fnNext()});
        }
        return k;
    }();
    return s_kInputs;
}

NiQuaternion fn_kExactSlerp(f32x _fT, const NiQuaternion &_rkP, const NiQuaternion &_rkQ)
{
    f32x fCos = NiQuaternion::Dot(_rkP, _rkQ);
    // Near-equal rotations make the sine below almost zero, so they are blended linearly instead
    // of divided by it.
    if (fCos > 0.9999f)
        return _rkP + (_rkQ - _rkP) * _fT;
    f32x fAngle = std::acos(fCos);
    f32x fInvSin = 1.0f / std::sin(fAngle);
    // With a dot product of 0.5 and a time of 0.25 the angle is 1.0472, and the weights are about
    // 0.816 and 0.299.
    return _rkP * (std::sin((1.0f - _fT) * fAngle) * fInvSin) + _rkQ * (std::sin(_fT * fAngle) * fInvSin);
}

void BM_Slerp_Engine(benchmark::State &_rkState)
{
    const std::vector<Input> &rkInputs = fn_rkInputs();
    for (auto _ : _rkState)
    {
        for (const Input &rkIn : rkInputs)
        {
            NiQuaternion kR = NiQuaternion::Slerp(rkIn.fT, rkIn.kP, rkIn.kQ);
            benchmark::DoNotOptimize(kR);
        }
    }
    _rkState.SetItemsProcessed(_rkState.iterations() * i64x(rkInputs.size()));
}

void BM_Slerp_Exact(benchmark::State &_rkState)
{
    const std::vector<Input> &rkInputs = fn_rkInputs();
    for (auto _ : _rkState)
    {
        for (const Input &rkIn : rkInputs)
        {
            NiQuaternion kR = fn_kExactSlerp(rkIn.fT, rkIn.kP, rkIn.kQ);
            benchmark::DoNotOptimize(kR);
        }
    }
    _rkState.SetItemsProcessed(_rkState.iterations() * i64x(rkInputs.size()));
}

BENCHMARK(BM_Slerp_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Slerp_Exact)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so that the pair can be printed side by side.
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
    fn_rkInputs();
    CPairReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    auto itEngine = oReporter.m_oTimes.find("BM_Slerp_Engine");
    auto itExact = oReporter.m_oTimes.find("BM_Slerp_Exact");
    if (itEngine != oReporter.m_oTimes.end() && itExact != oReporter.m_oTimes.end())
    {
        // 40,960 ns an iteration over 4,096 pairs is 10.00 ns a call; the ratio needs no division,
        // as the count cancels out.
        f64x fCount = f64x(fn_rkInputs().size());
        std::printf("\n%-8s %16s %16s %8s\n", "work", "engine (ns/op)", "exact (ns/op)", "ratio");
        std::printf("%-8s %16.2f %16.2f %7.2fx\n", "Slerp", itEngine->second / fCount, itExact->second / fCount,
                    itEngine->second / itExact->second);
        std::printf("(ratio = engine time / exact time; below 1 the engine's Slerp is faster)\n");
    }
    benchmark::Shutdown();
    return 0;
}
