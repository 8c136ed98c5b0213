// The quick simulation of every race day of the sample season with 200 riders: the whole race
// day as the game creates it (frame, stage, riders read from the database, simulation, results
// written), and beside it the same race day's frame and riders without the simulation (a race
// that is refused at once). Prints ms per race day by kind and the simulation's share.
#include "inraceserver/IRS2_Races.h"
#include "RaceBenchGame.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/BonusSprint.h"
#include "stagebuilder/StageData.h"
#include "tools/worldgen/WG_World.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct SRaceDay
{
    const WG_SStage *m_poStage;
    StageDataPtr m_spStage;
};

// Every trade team rides every race with its first 10 riders: 200 riders.
void fn_vEnterEveryone(DBS_CDatabase *_poDb, i32x _iRace)
{
    DBS_CAccessor oTeamRace(_poDb, 0x2D0B), oRiderRace(_poDb, 0x1101), oTeamOf(_poDb, 0x1105), oKey(_poDb, 0x1100);
    oTeamRace.iSetAllRows(0);
    oRiderRace.iSetAllRows(0);
    DBS_CAccessor(_poDb, 0x1130).iSetAllRows(0);
    std::map<i32x, i32x> mapCount;
    for (i32x iTeam = 1; iTeam <= WG_NUM_TRADE_TEAMS; ++iTeam)
        oTeamRace.iSet(EROW_Key, iTeam, _iRace);
    for (i32x i = 0; i < oKey.GetNumRows(); ++i)
    {
        const i32x iTeam = oTeamOf.iGet(EROW_Index, i);
        if (iTeam >= 1 && iTeam <= WG_NUM_TRADE_TEAMS && mapCount[iTeam]++ < 10)
            oRiderRace.iSet(EROW_Index, i, _iRace);
    }
}

const char *fn_szKind(const WG_SStage &_roStage)
{
    if (_roStage.m_iType == 2)
        return "time trial";
    if (_roStage.m_iType == 3)
        return "team time trial";
    return _roStage.m_iNumber > 0 ? "stage-race road stage" : "one-day road race";
}

// Milliseconds per race day of one kind, quick-simulated or refused at once.
f32x fn_fRun(SGame &_roGame, const std::vector<SRaceDay> &_rvecDays, bool _bSimulate, std::map<std::string, std::pair<f64x, i32x>> &_rmapByKind)
{
    CBonusSprint oBonus;
    for (i32x iType = 1; iType <= 19; ++iType)
        oBonus.oMapRaceBonus[iType];
    f64x dTotal = 0.0;
    for (const SRaceDay &roDay : _rvecDays)
    {
        fn_vEnterEveryone(_roGame.Db(), roDay.m_poStage->m_iRace);
        IRS2_SRaceSetup oSetup;
        oSetup.m_poStage = roDay.m_spStage;
        oSetup.m_poSprintBonus = &oBonus;
        oSetup.m_iStageId = roDay.m_poStage->m_iKey;
        oSetup.m_uiPort = 3033;
        oSetup.m_bQuickSimulation = _bSimulate ? 1 : 0;
        const auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<IRS2_CAbstractRace> poRace = IRS2_fn_poCreateRace(roDay.m_poStage->m_iType, oSetup);
        benchmark::DoNotOptimize(poRace.get());
        poRace.reset();
        const f64x dMs = std::chrono::duration<f64x, std::milli>(std::chrono::steady_clock::now() - t0).count();
        dTotal += dMs;
        auto &ro = _rmapByKind[fn_szKind(*roDay.m_poStage)];
        ro.first += dMs;
        ro.second++;
    }
    return f32x(dTotal / f64x(std::max<size_t>(_rvecDays.size(), 1)));
}

void BM_QuickSimulationOfTheSampleSeason(benchmark::State &_roState)
{
    static SGame s_oGame;
    static const WG_SWorld s_oWorld = WG_fn_oPlanWorld(WG_DEFAULT_SEED);
    std::vector<SRaceDay> vecDays;
    for (const WG_SStage &roStage : s_oWorld.m_oStages)
    {
        StageDataPtr spStage = new StageData();
        const std::string oXml = WG_fn_oStageXml(roStage);
        if (LoadStageXmlFromMemory(spStage, oXml.data(), oXml.size(), roStage.m_oFile.c_str()) == 0)
            vecDays.push_back({&roStage, spStage});
    }
    std::map<std::string, std::pair<f64x, i32x>> mapSimulated, mapRefused;
    f32x fSimulated = 0.0f, fRefused = 0.0f;
    for (auto _ : _roState)
    {
        fn_poGetRandom()->m_fn_vSetSeed(1);
        fSimulated = fn_fRun(s_oGame, vecDays, true, mapSimulated);
        fRefused = fn_fRun(s_oGame, vecDays, false, mapRefused);
    }
    std::printf("\nquick simulation, %zu race days of 200 riders\n", vecDays.size());
    for (const auto &ro : mapSimulated)
    {
        const auto &roRefused = mapRefused[ro.first];
        const f64x dSim = ro.second.first / ro.second.second, dFrame = roRefused.first / std::max(roRefused.second, 1);
        std::printf("  %-22s %7.3f ms a race day (frame and riders alone %7.3f ms, simulation %7.3f ms)\n", ro.first.c_str(),
                    dSim, dFrame, dSim - dFrame);
    }
    std::printf("  all race days          %7.3f ms a race day; frame alone %7.3f ms; ratio %.2f\n", fSimulated, fRefused,
                fRefused > 0.0f ? fSimulated / fRefused : 0.0f);
    _roState.counters["ms_per_race_day"] = fSimulated;
}
BENCHMARK(BM_QuickSimulationOfTheSampleSeason)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
