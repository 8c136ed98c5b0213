// A headless Career year (1 January to 1 January, quick-simulated races, account checks after each day
// turn) on a freshly generated sample world, beside its peer: the Season mode on the same world
// and days, which has the races and the season processes but none of the career's economy.
// Prints both times, the ratio, and the ten processes of the Career that took the longest.
#include "basic/Assert.h"
#include "gamemanager/GameProcess.h"
#include "tools/gamerun/GR_Run.h"
#include "tools/worldgen/WG_World.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::filesystem::path s_oFolder;
std::map<std::string, GM2_SProcessTime> s_oCareerTimes;

int fn_iRun(const char *_szMode, const char *_szOut)
{
    const std::filesystem::path oHere = std::filesystem::current_path();
    const std::string oContent = (s_oFolder / "content").string(), oOut = (s_oFolder / _szOut).string();
    const char *aszArgv[] = {"gamerun", "--content", oContent.c_str(), "--out", oOut.c_str(), "--mode", _szMode, "--days", "365", "--seed", "1", "--quiet"};
    const int iResult = GR_fn_iMain(int(sizeof(aszArgv) / sizeof(aszArgv[0])), aszArgv);
    std::filesystem::current_path(oHere);
    return iResult;
}

void BM_CareerYear(benchmark::State &_roState)
{
    for (auto _ : _roState)
        if (fn_iRun("career", "career") != 0)
            _roState.SkipWithError("the Career year failed");
}

void BM_SeasonYear(benchmark::State &_roState)
{
    // The Career ran first: its process times are kept before the Season adds its own.
    s_oCareerTimes = GM2_fn_roGetProcessTimes();
    GM2_fn_roGetProcessTimes().clear();
    for (auto _ : _roState)
        fn_iRun("season", "season");
}

class CPairReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &_raoRuns) override
    {
        for (const Run &roRun : _raoRuns)
            if (roRun.run_type == Run::RT_Iteration && !roRun.error_occurred)
                m_oSeconds[roRun.benchmark_name()] = roRun.GetAdjustedRealTime() / 1000.0;
        ConsoleReporter::ReportRuns(_raoRuns);
    }
    std::map<std::string, double> m_oSeconds;
};
} // namespace

BENCHMARK(BM_CareerYear)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeasonYear)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int _iArgc, char **_apszArgv)
{
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
    g_a2_iAssertMode[ASSERT_C_iKindWarning] = ASSERT_C_iModeOff;
    benchmark::Initialize(&_iArgc, _apszArgv);
    char a_szFolder[] = "/tmp/bench_career.XXXXXX";
    if (!mkdtemp(a_szFolder))
        return 1;
    s_oFolder = a_szFolder;
    std::string oError;
    if (!WG_fn_bGenerate((s_oFolder / "content").string().c_str(), 2005, oError))
    {
        std::fprintf(stderr, "bench_career: %s\n", oError.c_str());
        return 1;
    }
    GM2_fn_roGetProcessTimes().clear();
    CPairReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    const double dCareer = oReporter.m_oSeconds["BM_CareerYear/iterations:1"], dSeason = oReporter.m_oSeconds["BM_SeasonYear/iterations:1"];
    std::printf("\nCareer year: %.3f s (budget 5 s)   Season year: %.3f s   ratio (career / season): %.2f\n", dCareer, dSeason,
                dSeason > 0.0 ? dCareer / dSeason : 0.0);
    std::vector<std::pair<std::string, GM2_SProcessTime>> aoTimes(s_oCareerTimes.begin(), s_oCareerTimes.end());
    std::sort(aoTimes.begin(), aoTimes.end(), [](const auto &a, const auto &b) { return a.second.m_dSeconds > b.second.m_dSeconds; });
    std::printf("the ten slowest processes of the Career year:\n");
    for (size_t i = 0; i < aoTimes.size() && i < 10; i++)
        std::printf("  %-24s %9.3f s %7lld calls\n", aoTimes[i].first.c_str(), aoTimes[i].second.m_dSeconds, (long long)aoTimes[i].second.m_llCalls);
    std::error_code oIgnored;
    std::filesystem::remove_all(s_oFolder, oIgnored);
    benchmark::Shutdown();
    return 0;
}
