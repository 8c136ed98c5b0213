// One physics step of the race on the route spline: 200 riders on a 200 km stage each ask
// for slope, both edges, both directions, curvature, curve factor and direction change
// ahead, paved flag, altitude, road width and a track value. Beside it, the same answers
// from a spline that finds each distance's segment by binary search over its samples' arc
// lengths, the usual way without a fixed step. Prints ns per lookup, allocations per step
// and the ratio (route spline / searching spline).
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace
{
// Counts calls to the replaced operator new across the whole program; BM_RouteSpline takes the
// difference around its loop.
std::atomic<ui64x> s_ullAllocations{0};
} // namespace

// The replaced operator new takes its memory from malloc, so free is the matching release;
// g++ cannot see that pairing through the replacement and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void *operator new(size_t _uiSize)
{
    // Relaxed order is enough, as only the total matters and no other data is published through
    // the counter.
    s_ullAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for zero bytes, which would look like a failure here, so an empty
    // request asks for one byte.
    if (void *p = std::malloc(_uiSize ? _uiSize : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *_p) noexcept
{
    std::free(_p);
}
// The compiler may pick this sized form. It must release memory the same way, since both forms
// receive blocks from the same operator new.
void operator delete(void *_p, size_t) noexcept
{
    std::free(_p);
}

namespace
{
const i32x s_iRiders = 200;
// Must match the number of questions asked per rider in both loops, because main divides by it:
// 200 riders * 10 = 2000 lookups a step.
const i32x s_iLookupsPerRider = 10;
// 200 km in the stage's world units (a kilometre is 100), a sample every 2.
const i32x s_iSamples = 200 * 100 / 2 + 1;

// A winding, rolling road of width 7.
std::vector<StageData::tdPointPair> fn_vecRoute()
{
    std::vector<StageData::tdPointPair> vecSamples;
    f32x fHeading = 0.0f, fX = 0.0f, fY = 0.0f;
    for (i32x i = 0; i < s_iSamples; ++i)
    {
        // The heading drifts by at most 0.02 radians a sample, and each sample moves 2 units along
        // it in the plane. Height is set apart from that, so the 2 units are horizontal distance.
        fHeading += 0.02f * std::sin(f32x(i) * 0.013f);
        fX += 2.0f * std::cos(fHeading);
        fY += 2.0f * std::sin(fHeading);
        const f32x fZ = 40.0f * std::sin(f32x(i) * 0.002f);
        // The heading turned a quarter to the left, scaled to half the road width. With heading 0
        // the pair lies at y + 3.5 and y - 3.5, which makes the width 7.
        const f32x fNX = -std::sin(fHeading) * 3.5f, fNY = std::cos(fHeading) * 3.5f;
        vecSamples.push_back(
            StageData::tdPointPair(NiPoint3(fX + fNX, fY + fNY, fZ), NiPoint3(fX - fNX, fY - fNY, fZ)));
    }
    return vecSamples;
}

// Holds the stage, the spline built from it and the inputs both benchmarks share. The stage must
// be filled in before the CSpline is constructed from it.
struct SFixture
{
    SFixture()
    {
        m_spStage = new StageData();
        m_spStage->m_vecSpline = fn_vecRoute();
        m_spStage->m_vecPavementSection = {{1.0f, 2.0f}};
        m_spStage->fnSetPavementSection3D({{5000.0f, 5400.0f}, {12000.0f, 12100.0f}});
        m_poSpline = new CSpline(m_spStage, 0);
        // The searching spline's table: arc length along the centre at each segment start.
        f32x fDistance = 0.0f;
        // Entry i is 2 * i, matching the sample step of fn_vecRoute. The entries rise strictly, as
        // the binary search requires; a change of step must also reach the 0.5 factor in
        // fn_iSearch.
        for (i32x i = 0; i < m_poSpline->m_iNbPoints; ++i)
        {
            m_vecArc.push_back(fDistance);
            fDistance += 2.0f;
        }
        // The last rider starts at 199 * 99.5 = 19800.5. The benchmarks add at most 100.25, so the
        // field stays short of the 20000 units of the route.
        for (i32x i = 0; i < s_iRiders; ++i)
            m_vecRiders.push_back(f32x(i) * 99.5f); // the field spread over the stage
    }
    StageDataPtr m_spStage;
    CSpline *m_poSpline;
    std::vector<f32x> m_vecArc;
    std::vector<f32x> m_vecRiders;
};

// Built by whichever benchmark runs first and kept until the process ends. Both fetch it before
// their timed loop, so its cost and its allocations are not measured.
SFixture &fn_roFixture()
{
    static SFixture *s_poFixture = new SFixture();
    return *s_poFixture;
}

// The segment of a distance by binary search, and its parameter.
inline i32x fn_iSearch(const std::vector<f32x> &_rvecArc, f32x _fX, f32x &_rfT)
{
    // Finds the first entry greater than the distance; the one before it starts the segment. For 7
    // that entry is 8 at index 4, so the segment is 3 and the parameter (7 - 6) * 0.5 = 0.5. A
    // distance of exactly 6 also gives segment 3, with parameter 0.
    const auto it = std::upper_bound(_rvecArc.begin(), _rvecArc.end(), _fX);
    // A distance below the first entry gives segment 0 with a negative parameter, so the caller
    // clamps first. At or past the last entry the last point's index comes back, which has no
    // following point to blend with.
    const i32x i = it == _rvecArc.begin() ? 0 : i32x(it - _rvecArc.begin()) - 1;
    _rfT = (_fX - _rvecArc[size_t(i)]) * 0.5f;
    return i;
}

// Evaluates A * t * t + B * t + C for each axis. At t = 0 this is C, the start of the segment.
inline NiPoint3 fn_kEvaluate(const NiPoint3 &_rkA, const NiPoint3 &_rkB, const NiPoint3 &_rkC, f32x _fT)
{
    return NiPoint3(_rkA.x * _fT * _fT + _rkB.x * _fT + _rkC.x, _rkA.y * _fT * _fT + _rkB.y * _fT + _rkC.y,
                    _rkA.z * _fT * _fT + _rkB.z * _fT + _rkC.z);
}

void BM_RouteSpline(benchmark::State &_roState)
{
    SFixture &roFixture = fn_roFixture();
    CSpline &roSpline = *roFixture.m_poSpline;
    // Answers are added up here and handed to DoNotOptimize, so the compiler can't drop the
    // lookups as unused.
    f32x fSum = 0.0f;
    f32x fAdvance = 0.0f;
    // Read after the fixture exists, so that building it does not count as allocations of the
    // steps.
    const ui64x ullBefore = s_ullAllocations.load();
    for (auto _ : _roState)
    {
        // Moves the whole field on by 0.25 a step up to 100.25, then back to 0, so successive
        // steps ask for different distances without running off the route.
        fAdvance = fAdvance > 100.0f ? 0.0f : fAdvance + 0.25f;
        for (f32x fRider : roFixture.m_vecRiders)
        {
            const f32x fX = fRider + fAdvance;
            NiPoint3 kRight, kLeft, kDirRight, kDirLeft;
            f32x fCurveRight, fCurveLeft;
            fSum += roSpline.fnGetSlope(fX);
            roSpline.fnGetPositions(fX, &kRight, &kLeft);
            roSpline.fnGetDirections(fX, &kDirRight, &kDirLeft);
            roSpline.fnGetCurvature(fX, &fCurveRight, &fCurveLeft);
            fSum += roSpline.fnGetCurveFactorAhead(fX) + roSpline.fnGetDirectionChangeAhead(fX);
            fSum += f32x(roSpline.fnIsPaved(fX)) + roSpline.fnGetAltitude(fX) + roSpline.fnGetRoadWidth(fX);
            fSum += roSpline.fnGetTrackValue(1, fX);
            fSum += kRight.x + kLeft.y + kDirRight.z + kDirLeft.x + fCurveRight + fCurveLeft;
        }
        benchmark::DoNotOptimize(fSum);
    }
    // Total allocations spread over the steps: 400 over 200 iterations would show 2. The lower
    // bound of 1 keeps the division defined.
    _roState.counters["allocs/step"] =
        f64x(s_ullAllocations.load() - ullBefore) / f64x(std::max<benchmark::IterationCount>(_roState.iterations(), 1));
    _roState.SetLabel("route spline");
}

// Reads the coefficients and tables of the same CSpline but finds the segment again for each
// answer, so the search is paid ten times per rider, as it would be with ten separate calls.
void BM_SearchingSpline(benchmark::State &_roState)
{
    SFixture &roFixture = fn_roFixture();
    const CSpline &roSpline = *roFixture.m_poSpline;
    const std::vector<f32x> &rvecArc = roFixture.m_vecArc;
    const f32x fLength = roSpline.m_fLength;
    f32x fSum = 0.0f;
    f32x fAdvance = 0.0f;
    for (auto _ : _roState)
    {
        fAdvance = fAdvance > 100.0f ? 0.0f : fAdvance + 0.25f;
        for (f32x fRider : roFixture.m_vecRiders)
        {
            // Holds the distance within 0 and the route length, which keeps the searched segment
            // from falling before the first.
            f32x fX = std::min(fRider + fAdvance, fLength);
            fX = fX > 0.0f ? fX : 0.0f;
            const f32x fAhead = std::min(fX + 5.0f, fLength);
            f32x fT;
            // The ten answers, each finding its segment first.
            i32x i = fn_iSearch(rvecArc, fX, fT);
            // B is the change per unit of the parameter at the segment start, and a segment is 2
            // units long, so half of B.z is the rise per unit of distance: 0.08 gives a slope of
            // 0.04.
            fSum += roSpline.m_a_kLeftB[size_t(i)].z * 0.5f;
            i = fn_iSearch(rvecArc, fX, fT);
            const NiPoint3 kRight = fn_kEvaluate(roSpline.m_a_kRightA[size_t(i)], roSpline.m_a_kRightB[size_t(i)],
                                                 roSpline.m_a_kRightC[size_t(i)], fT);
            const NiPoint3 kLeft = fn_kEvaluate(roSpline.m_a_kLeftA[size_t(i)], roSpline.m_a_kLeftB[size_t(i)],
                                                roSpline.m_a_kLeftC[size_t(i)], fT);
            i = fn_iSearch(rvecArc, fX, fT);
            // The derivative of the quadratic, 2 * A * t + B, points along the edge; its length
            // depends on the segment, hence the Unitize.
            NiPoint3 kDirection = roSpline.m_a_kRightA[size_t(i)] * (2.0f * fT) + roSpline.m_a_kRightB[size_t(i)];
            kDirection.Unitize();
            i = fn_iSearch(rvecArc, fX, fT);
            // Blends the values stored at the two ends of the segment: at a parameter of 0.25,
            // three quarters of point i and one quarter of the next.
            fSum += (1.0f - fT) * roSpline.m_a_fRightCurvature[size_t(i)] + fT * roSpline.m_a_fRightCurvature[size_t(i + 1)];
            // The blends below read entry i + 1, so i may be at most the last point but one.
            const i32x iLast = roSpline.m_iNbPoints - 2;
            i = std::min(fn_iSearch(rvecArc, fAhead, fT), iLast);
            fSum += (1.0f - fT) * roSpline.m_a_fCurveFactor[size_t(i)] + fT * roSpline.m_a_fCurveFactor[size_t(i + 1)];
            i = std::min(fn_iSearch(rvecArc, fAhead, fT), iLast);
            fSum +=
                (1.0f - fT) * roSpline.m_a_fDirectionChange[size_t(i)] + fT * roSpline.m_a_fDirectionChange[size_t(i + 1)];
            i = fn_iSearch(rvecArc, fX, fT);
            fSum += f32x(roSpline.m_a_iPaved[size_t(i)]);
            i = fn_iSearch(rvecArc, fX, fT);
            // Altitude is the right edge's height times 5: a z of 40 gives 200.
            fSum += 5.0f * (roSpline.m_a_kRightA[size_t(i)].z * fT * fT + roSpline.m_a_kRightB[size_t(i)].z * fT +
                            roSpline.m_a_kRightC[size_t(i)].z);
            i = fn_iSearch(rvecArc, fX, fT);
            // The width is the distance between the two edges at the same parameter, so both need
            // evaluating before the length is taken.
            const NiPoint3 kWidth =
                fn_kEvaluate(roSpline.m_a_kRightA[size_t(i)], roSpline.m_a_kRightB[size_t(i)], roSpline.m_a_kRightC[size_t(i)], fT) -
                fn_kEvaluate(roSpline.m_a_kLeftA[size_t(i)], roSpline.m_a_kLeftB[size_t(i)], roSpline.m_a_kLeftC[size_t(i)], fT);
            fSum += kWidth.Length();
            i = std::min(fn_iSearch(rvecArc, fX, fT), iLast);
            fSum += (1.0f - fT) * roSpline.m_a_fTrack[1][size_t(i)] + fT * roSpline.m_a_fTrack[1][size_t(i + 1)];
            fSum += kRight.x + kLeft.y + kDirection.z;
        }
        benchmark::DoNotOptimize(fSum);
    }
    _roState.SetLabel("searching spline");
}

// CRatioReporter multiplies by 1000 on the assumption of microseconds, so the unit here and the
// factor there must change together.
BENCHMARK(BM_RouteSpline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchingSpline)->Unit(benchmark::kMicrosecond);

class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> m_oTimes; // ns per step by label
    // Stays at -1 until a run carrying the allocation counter is reported.
    double m_dAllocations = -1.0;
    void ReportRuns(const std::vector<Run> &_roRuns) override
    {
        benchmark::ConsoleReporter::ReportRuns(_roRuns);
        for (const Run &roRun : _roRuns)
        {
            // Skips aggregate rows, which would otherwise overwrite the measured time under the
            // same label.
            if (roRun.run_type != Run::RT_Iteration)
                continue;
            m_oTimes[roRun.report_label] = roRun.GetAdjustedRealTime() * 1000.0; // us -> ns
            // Only BM_RouteSpline sets this counter, so the search run leaves the stored figure
            // alone.
            auto it = roRun.counters.find("allocs/step");
            if (it != roRun.counters.end())
                m_dAllocations = it->second.value;
        }
    }
};
} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    const double dLookups = double(s_iRiders * s_iLookupsPerRider);
    auto oRoute = oReporter.m_oTimes.find("route spline");
    auto oSearch = oReporter.m_oTimes.find("searching spline");
    // With either benchmark filtered out there is nothing to compare, and the library's own report
    // is the whole output.
    if (oRoute == oReporter.m_oTimes.end() || oSearch == oReporter.m_oTimes.end())
        return 0;
    printf("\n%-18s %12s %14s %10s\n", "spline", "ns/step", "ns/lookup", "allocs");
    // Time per lookup is the step time over 2000: 50000 ns a step prints as 25.00.
    printf("%-18s %12.0f %14.2f %10.0f\n", "route spline", oRoute->second, oRoute->second / dLookups,
           oReporter.m_dAllocations);
    printf("%-18s %12.0f %14.2f %10s\n", "searching spline", oSearch->second, oSearch->second / dLookups, "-");
    // Below 1 the route spline is faster: 50000 ns against 200000 ns prints 0.25.
    printf("ratio (route / searching): %.2f\n", oRoute->second / oSearch->second);
    return 0;
}
