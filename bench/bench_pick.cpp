// Downward rays over a terrain of 16 tiles of 6,400 triangles: through each tile's
// oriented-box tree, beside NiPick's walk over the same scene. Prints both rates, the ratio
// and the time to build the trees.
#include "basic/Assert.h"
#include "engine/collision/NiCollisionData.h"
#include "engine/collision/NiOrientedBoxTree.h"
#include "engine/collision/NiPick.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// Builds a scene of height-field tiles once, then times the same rays through two picking paths
// over it. fn_vPrepare fills the shared statics, namely the root that holds the tiles, the plain
// tile pointers and the ray origins, so it has to run before either benchmark. BM_Pick_Tree asks
// each tile's box tree in turn, while BM_Pick_Walk hands NiPick the root. main turns the times
// gathered by CPairReporter into rates and lets go of the scene before it shuts the engine down.
constexpr ui32x TILES_X = 4, TILES_Y = 4;
constexpr ui32x CELLS_X = 80, CELLS_Y = 40; // 6,400 triangles and 3,321 vertices a tile
constexpr ui32x RAYS = 1024;

NiNodePtr s_spRoot;
std::vector<NiTriShape *> s_kTiles;
std::vector<NiPoint3> s_kOrigins;
f64x s_dBuildSeconds = 0.0;

NiTriShape *fn_pkTile(ui32x _uiTileX, ui32x _uiTileY)
{
    ui32x uiRow = CELLS_X + 1;
    ui16x usVertices = ui16x(uiRow * (CELLS_Y + 1));
    NiPoint3 *pkVertex = new NiPoint3[usVertices];
    for (ui32x uiY = 0; uiY <= CELLS_Y; uiY++)
    {
        for (ui32x uiX = 0; uiX <= CELLS_X; uiX++)
        {
            // Heights use scene-wide coordinates while x and y stay local to the tile, so
            // neighbouring tiles meet without a step: column 80 of tile 0 and column 0 of tile 1
            // both take fX = 80.
            f32x fX = f32x(_uiTileX * CELLS_X + uiX), fY = f32x(_uiTileY * CELLS_Y + uiY);
            pkVertex[uiY * uiRow + uiX] =
                NiPoint3(f32x(uiX), f32x(uiY), std::sin(fX * 0.07f) * 6.0f + std::cos(fY * 0.05f) * 9.0f);
        }
    }
    ui16x usTriangles = ui16x(2 * CELLS_X * CELLS_Y);
    ui16x *pusList = new ui16x[3u * usTriangles];
    ui32x uiI = 0;
    for (ui32x uiY = 0; uiY < CELLS_Y; uiY++)
    {
        for (ui32x uiX = 0; uiX < CELLS_X; uiX++)
        {
            // For cell x = 2, y = 1 the corners are a = 83, b = 84, c = 164, d = 165. Both
            // triangles, (a, b, d) and (a, d, c), run counterclockwise seen from above, so they
            // face the downward rays.
            ui16x a = ui16x(uiY * uiRow + uiX), b = ui16x(a + 1), c = ui16x(a + uiRow), d = ui16x(c + 1);
            for (ui16x us : {a, b, d, a, d, c})
                pusList[uiI++] = us;
        }
    }
    NiTriShape *pkTile = new NiTriShape(usVertices, pkVertex, nullptr, nullptr, nullptr, 0, 0, usTriangles, pusList);
    pkTile->SetTranslate(NiPoint3(f32x(_uiTileX * CELLS_X), f32x(_uiTileY * CELLS_Y), 0.0f));
    return pkTile;
}

void fn_vPrepare()
{
    s_spRoot = new NiNode;
    for (ui32x uiY = 0; uiY < TILES_Y; uiY++)
    {
        for (ui32x uiX = 0; uiX < TILES_X; uiX++)
        {
            NiTriShape *pkTile = fn_pkTile(uiX, uiY);
            s_spRoot->AttachChild(pkTile);
            s_kTiles.push_back(pkTile);
        }
    }
    // The tiles' translations reach their world transforms here, so this has to come before any
    // ray is cast.
    s_spRoot->Update(0.0f);
    auto kStart = std::chrono::steady_clock::now();
    for (NiTriShape *pkTile : s_kTiles)
    {
        NiCollisionData *pkData = new NiCollisionData;
        pkData->SetSceneObject(pkTile);
        pkData->SetCollisionMode(NiCollisionData::USE_OBB);
        pkData->CreateBoxTree(1);
        pkData->GetBoxTree()->m_uiUpdateStamp = 1;
    }
    s_dBuildSeconds = std::chrono::duration<f64x>(std::chrono::steady_clock::now() - kStart).count();
    // The fixed seed repeats the same origins on each run. They start at height 100, above the
    // terrain, whose height cannot exceed 6 + 9 = 15.
    std::mt19937 kRandom(60);
    std::uniform_real_distribution<f32x> kX(0.0f, f32x(TILES_X * CELLS_X)), kY(0.0f, f32x(TILES_Y * CELLS_Y));
    for (ui32x ui = 0; ui < RAYS; ui++)
        s_kOrigins.push_back(NiPoint3(kX(kRandom), kY(kRandom), 100.0f));
}

const NiPoint3 DOWN(0.0f, 0.0f, -1.0f);

void BM_Pick_Tree(benchmark::State &_rkState)
{
    NiPick kPick;
    ui32x uiRay = 0, uiHits = 0;
    for (auto _ : _rkState)
    {
        const NiPoint3 &rkOrigin = s_kOrigins[uiRay++ % RAYS];
        // Clears the last ray's records, so that the count below covers this ray alone; all 16
        // trees then add to it.
        kPick.ClearResults();
        bool bHit = false;
        for (NiTriShape *pkTile : s_kTiles)
        {
            NiCollisionData *pkData = static_cast<NiCollisionData *>(pkTile->GetCollisionObject());
            pkData->UpdateWorldPoints();
            pkData->GetBoxTree()->Pick(rkOrigin, DOWN, kPick, bHit, pkTile, pkData->GetBoxTree()->m_uiUpdateStamp);
        }
        uiHits += kPick.m_kRecords.GetUsedCount();
    }
    _rkState.SetItemsProcessed(_rkState.iterations());
    // BM_Pick_Walk reports the same counter, so differing values would show that the two paths do
    // not find the same hits.
    _rkState.counters["hits/ray"] = f64x(uiHits) / f64x(_rkState.iterations());
}

void BM_Pick_Walk(benchmark::State &_rkState)
{
    NiPick kPick;
    kPick.m_spSceneRoot = s_spRoot.GetRaw();
    ui32x uiRay = 0, uiHits = 0;
    for (auto _ : _rkState)
    {
        kPick.PickObjects(s_kOrigins[uiRay++ % RAYS], DOWN);
        uiHits += kPick.m_kRecords.GetUsedCount();
    }
    _rkState.SetItemsProcessed(_rkState.iterations());
    _rkState.counters["hits/ray"] = f64x(uiHits) / f64x(_rkState.iterations());
}

BENCHMARK(BM_Pick_Tree);
BENCHMARK(BM_Pick_Walk);

class CPairReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &_roRuns) override
    {
        // The key is the full benchmark name, which equals the function name only while the
        // registrations add no suffix such as repetitions; main looks up the plain names.
        for (const Run &roRun : _roRuns)
            if (roRun.run_type == Run::RT_Iteration && roRun.iterations > 0)
                m_oTimes[roRun.benchmark_name()] = roRun.GetAdjustedRealTime() *
                                                    benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                                    benchmark::GetTimeUnitMultiplier(roRun.time_unit);
        ConsoleReporter::ReportRuns(_roRuns);
    }
    std::map<std::string, f64x> m_oTimes; // nanoseconds per ray
};
} // namespace

int main(int _iArgc, char **_apszArgv)
{
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
    g_a2_iAssertMode[ASSERT_C_iKindWarning] = ASSERT_C_iModeOff;
    benchmark::Initialize(&_iArgc, _apszArgv);
    NiInit();
    fn_vPrepare();
    CPairReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    auto itTree = oReporter.m_oTimes.find("BM_Pick_Tree");
    auto itWalk = oReporter.m_oTimes.find("BM_Pick_Walk");
    std::printf("\n%u tiles of %u triangles; trees built in %.1f ms\n", TILES_X * TILES_Y, 2 * CELLS_X * CELLS_Y,
                s_dBuildSeconds * 1000.0);
    if (itTree != oReporter.m_oTimes.end() && itWalk != oReporter.m_oTimes.end())
    {
        // At 500 ns a ray the rate is 1e9 / 500 = 2,000,000 rays/s; against 10,000 ns for the walk
        // the next line prints 20.0x.
        std::printf("tree %12.0f rays/s\nwalk %12.0f rays/s\n", 1e9 / itTree->second, 1e9 / itWalk->second);
        std::printf("tree / walk %.1fx faster (must stay above 10x)\n", itWalk->second / itTree->second);
    }
    s_kTiles.clear();
    s_spRoot = nullptr;
    NiShutdown();
    benchmark::Shutdown();
    return 0;
}
