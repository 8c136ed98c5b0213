// A road stage of the sample world ridden rider by rider: 200 riders (20 teams of 10) on the
// stage's whole route as the stage builder builds it at the game's 0.02 s steps from the start countdown to Stopped. Prints the
// race time divided by the wall time (how many times faster than real time the race runs).
#include "inraceserver/IRS2_Races.h"
#include "inraceserver/IRS2_Sprint.h"
#include "RaceBenchGame.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/BonusSprint.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/tests/SampleStageWorld.h"
#include "tools/worldgen/WG_World.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace
{
f64x s_dBudget = 120.0;
// Which road stage is ridden, by rank of length (second argument): 0, the shortest, is the one
// measured; another gives a tuned build's training run a different route to learn from.
size_t s_uiStageRank = 0;
// Ticks per segment whose wall time is printed to the standard error (third argument; 0, none):
// on a shared machine only ever slowed down by others, the fastest time of each segment over
// several runs, summed, compares two builds more steadily than whole runs (scripts/race-compare).
i64x s_iSegmentTicks = 0;
// The sample stages, made on first use and dropped by main.
SampleStageWorld *s_poStages = nullptr;

// A fingerprint of the race as it is ridden (every rider's position and speed every tenth tick,
// then the arrival record): a change meant to make the race faster must leave it as it stands.
void fn_vHashBytes(const void *_pData, size_t _uiSize, ui64x &_ruiHash)
{
    const unsigned char *p = static_cast<const unsigned char *>(_pData);
    for (size_t i = 0; i < _uiSize; ++i)
        _ruiHash = (_ruiHash ^ p[i]) * 1099511628211ull;
}

// Every rider's position and speed, kept while the race is timed and hashed after it: hashed
// byte by byte in the timed loop they cost about half a percent of the race's wall time.
void fn_vKeepRiders(IRS2_CAbstractRace &_roRace, std::vector<f32x> &_rvecStates)
{
    IRS2_CAbstractCyclistManager *poManager = _roRace.m_fn_poGetCyclistManager();
    for (i32x i = 0; i < poManager->m_fn_iGetNumValidCyclist(); ++i)
    {
        const IRS2_CAbstractCyclist *poCyclist = poManager->m_fn_poGetCyclist(i);
        _rvecStates.push_back(poCyclist->m_fSplinePosition);
        _rvecStates.push_back(poCyclist->m_fSpeed);
    }
}

void fn_vHashArrival(IRS2_CAbstractRace &_roRace, ui64x &_ruiHash)
{
    IRS2_CSprintManager *poSprints = _roRace.m_fn_poGetSprintManager();
    const i32x iNum = poSprints->m_fn_iGetNumSprints();
    const IRS2_CSprintRecord *poArrival = iNum > 0 ? poSprints->m_fn_poGetSprintRecord(iNum - 1) : nullptr;
    for (i32x k = 0; poArrival && k < poArrival->m_fn_iGetNumCyclistRecorded(); ++k)
    {
        const i32x a2_iRow[2] = {poArrival->m_fn_iGetRecordedCyclistId(k), poArrival->m_fn_iGetRecordedValue(k)};
        fn_vHashBytes(a2_iRow, sizeof(a2_iRow), _ruiHash);
    }
}

void fn_vEnterTwentyTeams(DBS_CDatabase *_poDb, i32x _iRace)
{
    DBS_CAccessor oTeamRace(_poDb, 0x2D0B), oRiderRace(_poDb, 0x1101), oTeamOf(_poDb, 0x1105), oKey(_poDb, 0x1100);
    oTeamRace.iSetAllRows(0);
    oRiderRace.iSetAllRows(0);
    DBS_CAccessor(_poDb, 0x1130).iSetAllRows(0);
    std::map<i32x, i32x> mapCount;
    for (i32x iTeam = 1; iTeam <= 20; ++iTeam)
        oTeamRace.iSet(EROW_Key, iTeam, _iRace);
    for (i32x i = 0; i < oKey.GetNumRows(); ++i)
    {
        const i32x iTeam = oTeamOf.iGet(EROW_Index, i);
        if (iTeam >= 1 && iTeam <= 20 && mapCount[iTeam]++ < 10)
            oRiderRace.iSet(EROW_Index, i, _iRace);
    }
}

void BM_RoadStageRiderByRider(benchmark::State &_roState)
{
    static SGame s_oGame;
    const WG_SWorld oWorld = WG_fn_oPlanWorld(WG_DEFAULT_SEED);
    // The shortest road stage of the sample world keeps one run within a minute.
    std::vector<const WG_SStage *> vecRoad;
    for (const WG_SStage &roStage : oWorld.m_oStages)
        if (roStage.m_iType == 1)
            vecRoad.push_back(&roStage);
    std::stable_sort(vecRoad.begin(), vecRoad.end(),
                     [](const WG_SStage *a, const WG_SStage *b) { return a->GetLengthKm() < b->GetLengthKm(); });
    const WG_SStage *poChosen = vecRoad.empty() ? nullptr : vecRoad[std::min(s_uiStageRank, vecRoad.size() - 1)];
    if (!poChosen)
    {
        _roState.SkipWithError("no road stage");
        return;
    }
    fn_vEnterTwentyTeams(s_oGame.Db(), poChosen->m_iRace);
    // The stage's route as the stage builder builds it from the sample world's banks, with
    // landscape, forests and audience off (the race reads none of them).
    if (!s_poStages)
        s_poStages = new SampleStageWorld(ZV_CONTENT_DIR);
    Log::m_fn_vClose();
    for (auto _ : _roState)
    {
        _roState.PauseTiming();
        fn_poGetRandom()->m_fn_vSetSeed(2005u);
        StageDataPtr spStage = s_poStages->fnLoadAndBuild(poChosen->m_oFile);
        if (!spStage || spStage->fnGetSpline().size() < 4)
        {
            _roState.SkipWithError("the stage's route was not built");
            return;
        }
        CSpline oSpline(spStage, 0);
        CBonusSprint oBonus;
        for (i32x iType = 1; iType <= 19; ++iType)
            oBonus.oMapRaceBonus[iType];
        IRS2_SRaceSetup oSetup;
        oSetup.m_poSpline = &oSpline;
        oSetup.m_poStage = spStage;
        oSetup.m_poSprintBonus = &oBonus;
        oSetup.m_iStageId = poChosen->m_iKey;
        oSetup.m_uiPort = 0;
        std::unique_ptr<IRS2_CAbstractRace> poRace = IRS2_fn_poCreateRace(1, oSetup);
        poRace->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
        // Room for a whole race's kept states (one tick in ten of about 58,000).
        std::vector<f32x> vecStates;
        // Its pages are touched here, not at the first write of each inside the timed loop, where
        // the page faults cost the race about one percent of its wall time.
        vecStates.resize(size_t(2 * MAX_MANAGED_CYCLISTS) * 6000);
        vecStates.clear();
        _roState.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        // A wall-time budget (seconds, first argument) ends a run that has not stopped: the figure
        // then covers the part of the race ridden.
        i64x iTicks = 0;
        f64x dWall = 0.0, dSegmentFrom = 0.0;
        while (poRace->m_fn_eGetRunningMode() != InRaceServer_C_eRunningMode_Stopped && dWall < s_dBudget)
        {
            poRace->m_fn_iPhysicTick(0.02f);
            if (iTicks % 10 == 0)
                fn_vKeepRiders(*poRace, vecStates);
            ++iTicks;
            const bool bSegment = s_iSegmentTicks > 0 && iTicks % s_iSegmentTicks == 0;
            if (iTicks % 500 == 0 || bSegment)
                dWall = std::chrono::duration<f64x>(std::chrono::steady_clock::now() - t0).count();
            if (bSegment)
            {
                std::fprintf(stderr, "segment %lld %.6f\n", static_cast<long long>(iTicks), dWall - dSegmentFrom);
                dSegmentFrom = dWall;
            }
        }
        dWall = std::chrono::duration<f64x>(std::chrono::steady_clock::now() - t0).count();
        // The race's last, shorter segment too: summed segments then cover the whole race.
        if (s_iSegmentTicks > 0 && iTicks % s_iSegmentTicks != 0)
            std::fprintf(stderr, "segment %lld %.6f\n", static_cast<long long>(iTicks), dWall - dSegmentFrom);
        ui64x uiHash = 14695981039346656037ull;
        // The states of each kept tick, rider after rider, as the hash has always taken them.
        fn_vHashBytes(vecStates.data(), vecStates.size() * sizeof(f32x), uiHash);
        const bool bStopped = poRace->m_fn_eGetRunningMode() == InRaceServer_C_eRunningMode_Stopped;
        const f64x dRace = poRace->m_fn_fGetRaceTime();
        _roState.counters["race_s"] = dRace;
        _roState.counters["riders"] = poRace->m_fn_poGetCyclistManager()->m_fn_iGetNumValidCyclist();
        _roState.counters["times_real_time"] = dWall > 0.0 ? dRace / dWall : 0.0;
        fn_vHashArrival(*poRace, uiHash);
        // The stage reader scales the profile's kilometres to world units (a tenth), so the route
        // ridden is a tenth of the stage's length in the game's figures.
        std::printf("road stage %s (%.1f km, a route of %.0f m ridden, %d riders): %.0f s of race%s in %.2f s, "
                    "%.0f times real time (%.1f %% done), record hash %016llx\n",
                    poChosen->m_oName.c_str(), poChosen->GetLengthKm(), f64x(poRace->m_fn_fGetRouteEnd() - poRace->m_fn_fGetRouteStart()),
                    poRace->m_fn_poGetCyclistManager()->m_fn_iGetNumValidCyclist(), dRace, bStopped ? " to Stopped" : "", dWall,
                    dWall > 0.0 ? dRace / dWall : 0.0, f64x(poRace->m_fn_fGetRacePercentageDone()), (unsigned long long)uiHash);
        _roState.PauseTiming();
        poRace.reset();
        _roState.ResumeTiming();
    }
}
BENCHMARK(BM_RoadStageRiderByRider)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace

int main(int _iArgc, char **_ppArgv)
{
    if (_iArgc > 1 && _ppArgv[1][0] != '-')
        s_dBudget = std::atof(_ppArgv[1]);
    if (_iArgc > 2 && _ppArgv[2][0] != '-')
        s_uiStageRank = size_t(std::max(0, std::atoi(_ppArgv[2])));
    if (_iArgc > 3 && _ppArgv[3][0] != '-')
        s_iSegmentTicks = std::max(0, std::atoi(_ppArgv[3]));
    benchmark::Initialize(&_iArgc, _ppArgv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Its copy of the content is half a gigabyte of temporary files.
    delete s_poStages;
    s_poStages = nullptr;
    return 0;
}
