// One step of the spline actors' neighbourhood forces: 200 riders in a bunch, each with four
// neighbours; the pair cache is cleared, all shelters updated, then every rider's repulsion and
// overtaking urge computed. Beside it the same step for riders outside the registry, whose
// pair offsets are computed at each request. Prints ns per step and the ratio (cached / not).
#include "inraceserver/IRS2_CurrentSpline.h"
#include "inraceserver/IRS2_SplineActor.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
const i32x s_iRiders = 200;

class CRider : public IRS2_CSplineActor
{
public:
    CRider(f32x _fPosition, f32x _fLine) : IRS2_CSplineActor(eSplineActorKind_Cyclist, 0.7f, 0.7f, 1.0f, 1.5f)
    {
        m_fSplinePosition = _fPosition;
        m_fLine = _fLine;
        m_fSpeed = 11.0f + 0.01f * _fPosition;
    }
    void m_fn_vGetForce(f32x &, f32x &, f32x) override {}
    bool m_fn_bTakesPartInRace() const override { return true; }
    bool m_fn_bGetDistanceFromGroupHead(f32x &_rfDistance) const override
    {
        _rfDistance = 400.0f - m_fSplinePosition;
        return true;
    }
};

// A straight 2 km road 8 m wide, the current route spline.
struct SRoad
{
    StageDataPtr m_spStage = new StageData();
    std::unique_ptr<CSpline> m_poSpline;
    SRoad()
    {
        for (i32x i = 0; i < 1001; ++i)
            m_spStage->m_vecSpline.push_back(StageData::tdPointPair(NiPoint3(2.0f * f32x(i), 4.0f, 0.0f),
                                                                    NiPoint3(2.0f * f32x(i), -4.0f, 0.0f)));
        m_poSpline = std::make_unique<CSpline>(m_spStage, 0);
        IRS2_fn_vSetCurrentSpline(m_poSpline.get());
    }
};

// Riders ten abreast, a metre and a half apart; neighbours to the sides, ahead and behind.
std::vector<std::unique_ptr<CRider>> fn_vecBunch()
{
    std::vector<std::unique_ptr<CRider>> vecRiders;
    for (i32x i = 0; i < s_iRiders; ++i)
        vecRiders.push_back(std::make_unique<CRider>(400.0f - 1.5f * f32x(i / 10), 0.05f + 0.1f * f32x(i % 10)));
    for (i32x i = 0; i < s_iRiders; ++i)
    {
        CRider &roRider = *vecRiders[size_t(i)];
        const i32x a4_iOther[4] = {i % 10 < 9 ? i + 1 : -1, i % 10 > 0 ? i - 1 : -1, i >= 10 ? i - 10 : -1,
                                   i + 10 < s_iRiders ? i + 10 : -1};
        for (i32x iSlot = 0; iSlot < 4; ++iSlot)
        {
            roRider.m_apoNeighbour[iSlot] = a4_iOther[iSlot] >= 0 ? vecRiders[size_t(a4_iOther[iSlot])].get() : nullptr;
            roRider.m_afNeighbourDistance[iSlot] = -1.0f;
            roRider.m_afNeighbourSquaredDistance[iSlot] = iSlot < 2 ? 0.64f : 2.25f;
        }
    }
    return vecRiders;
}

void fn_vStep(const std::vector<std::unique_ptr<CRider>> &_rvecRiders, f32x &_rfSum)
{
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    IRS2_CSplineActor::s_fn_vUpdateAllShelters(0.02f);
    for (const auto &rpoRider : _rvecRiders)
    {
        if (rpoRider->m_fn_iGetActorIndex() < 0)
            rpoRider->m_fn_fUpdateShelter(0.02f);
        f32x fX = 0.0f, fY = 0.0f;
        rpoRider->m_fn_vGetRepulsionForce(fX, fY, 0.02f);
        _rfSum += fX + fY;
        rpoRider->m_fn_vGetOvertakeForce(fX, fY);
        _rfSum += fY;
        rpoRider->m_bShelterDone = 0;
    }
}

void BM_CachedPairs(benchmark::State &_roState)
{
    SRoad oRoad;
    const std::vector<std::unique_ptr<CRider>> vecRiders = fn_vecBunch();
    f32x fSum = 0.0f;
    for (auto _ : _roState)
        fn_vStep(vecRiders, fSum);
    benchmark::DoNotOptimize(fSum);
    _roState.SetLabel("cached pairs");
}

void BM_UncachedPairs(benchmark::State &_roState)
{
    SRoad oRoad;
    // The registry filled first: the bunch rides outside it.
    std::vector<std::unique_ptr<CRider>> vecFill;
    for (i32x i = 0; i < IRS2_MAX_SPLINE_ACTORS; ++i)
        vecFill.push_back(std::make_unique<CRider>(0.0f, 0.5f));
    const std::vector<std::unique_ptr<CRider>> vecRiders = fn_vecBunch();
    vecFill.clear();
    f32x fSum = 0.0f;
    for (auto _ : _roState)
        fn_vStep(vecRiders, fSum);
    benchmark::DoNotOptimize(fSum);
    _roState.SetLabel("uncached pairs");
}

BENCHMARK(BM_CachedPairs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UncachedPairs)->Unit(benchmark::kMicrosecond);

class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> m_oTimes; // ns per step by label
    void ReportRuns(const std::vector<Run> &_roRuns) override
    {
        benchmark::ConsoleReporter::ReportRuns(_roRuns);
        for (const Run &roRun : _roRuns)
            if (roRun.run_type == Run::RT_Iteration)
                m_oTimes[roRun.report_label] = roRun.GetAdjustedRealTime() * 1000.0; // us -> ns
    }
};
} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    auto oCached = oReporter.m_oTimes.find("cached pairs");
    auto oUncached = oReporter.m_oTimes.find("uncached pairs");
    if (oCached == oReporter.m_oTimes.end() || oUncached == oReporter.m_oTimes.end())
        return 0;
    printf("\n%-16s %12s\n", "pairs", "ns/step");
    printf("%-16s %12.0f\n", "cached", oCached->second);
    printf("%-16s %12.0f\n", "uncached", oUncached->second);
    printf("ratio (cached / uncached): %.2f\n", oCached->second / oUncached->second);
    return 0;
}
