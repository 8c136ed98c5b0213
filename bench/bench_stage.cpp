// The whole stage build (`BuildStage`) with every switch of the sample content on, on the
// sample world's longest stage, the banks loaded beforehand and the stage shader library loaded
// first: cold (an empty cache folder each time) and cached (the cache a first build filled).
// With a device (headless, as the program has one: the terrain's textures are cached only with
// a device) and without.
// The goal is a cached build under a tenth of the cold one. The shares split each build where
// it reports progress ("TaskProgress"): everything before the landscape (sun, sky, the road
// network with its route, intersections and borders taken from or written to the cache) and
// the landscape's labelled steps; the last of them, "Landscape::Geometry", runs on to the end
// of the build (tree hand-over, border objects, podium, optimiser, cache saves, audience
// controller, vertex colours).
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "basic/tests/TempFolder.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/d3d9/D3D9_Test.h"
#include "platform/d3d9/D3DX9.h"
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "gameframework/GFHardDriveCache.h"
#include "platform/Plat_Clock.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include "stagebuilder/ZV_ShaderLib.h"
#include "StageBench.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace
{

class CWorld
{
public:
    CWorld()
    {
        NiInit();
        namespace fs = std::filesystem;
        for (const char *szFolder : {"Blocs", "ZV_Stages", "StageEditor", "Shaders"})
            fs::copy(fs::path(ZV_CONTENT_DIR) / szFolder, fs::path(m_oFolder.m_fn_oPath(szFolder)), fs::copy_options::recursive);
        const std::string oBase = m_oFolder.m_fn_roGet() + "/";
        fn_SetBasePath(oBase.c_str());
        ZV_ShaderLib::s_fn_iInit(oBase.c_str());
        BlocManager::s_fn_vInit();
        // The banks are loaded before any build is timed.
        {
            BlocManager oLoaded;
        }
        m_oLongest = fn_oLongestStage(m_oFolder.m_fn_oPath("ZV_Stages"));
    }
    ~CWorld()
    {
        fnUseDevice(false);
        BlocManager::m_poHDCache = nullptr;
        m_poCache.reset();
        BlocManager::s_fn_vShutdown();
        fn_SetBasePath("");
    }
    // A headless device made or released.
    void fnUseDevice(bool _bDevice)
    {
        if (_bDevice == bool(m_spRenderer))
            return;
        RoadBorderAudienceControler::s_fn_vSetCurrentNode(nullptr);
        if (!_bDevice)
        {
            m_spRenderer = nullptr;
            NiDX9Renderer::ReleaseDirect3D();
            return;
        }
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
        D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
        NiDX9Renderer::CreateParams oParams;
        oParams.m_uiWidth = 1024;
        oParams.m_uiHeight = 768;
        m_spRenderer = NiDX9Renderer::Create(oParams);
        if (!m_spRenderer)
            std::printf("no Direct3D device: %s\n", NiDX9Renderer::GetLastErrorString());
    }
    // An empty cache folder, or the one the builds so far filled.
    void fnOpenCache(bool _bEmpty)
    {
        BlocManager::m_poHDCache = nullptr;
        m_poCache.reset();
        if (_bEmpty)
            std::filesystem::remove_all(m_oFolder.m_fn_oPath("Cache"));
        m_poCache = std::make_unique<GFHardDriveCache>(m_oFolder.m_fn_oPath("Cache").c_str(), m_oFolder.m_fn_roGet().c_str(),
                                                       512u << 20);
        m_poCache->Initialize();
        BlocManager::m_poHDCache = m_poCache.get();
    }
    Test_CTempFolder m_oFolder;
    std::unique_ptr<GFHardDriveCache> m_poCache;
    std::string m_oLongest;
    NiDX9RendererPtr m_spRenderer;
};

// Made on first use, dropped by main once the benchmarks ran.
CWorld *s_poWorld = nullptr;

CWorld &fn_roWorld()
{
    if (!s_poWorld)
        s_poWorld = new CWorld();
    return *s_poWorld;
}

// One build of a freshly loaded stage, timed; the phases added up.
double fn_dBuild(CPhases &_roPhases)
{
    CWorld &roWorld = fn_roWorld();
    Plat_fn_vSetTimeGetTime(4242);
    Plat_fn_vSrand(17);
    StageDataPtr spStage = new StageData();
    LoadStageXml(spStage, roWorld.m_oLongest.c_str());
    NiNodePtr spRoot = new NiNode;
    const tdClock::time_point kStart = tdClock::now();
    _roPhases.m_fn_iProgress(0, 0, 0, 0, "before landscape");
    spStage->BuildStage(spRoot, nullptr);
    _roPhases.fnEnd();
    const double dSeconds = std::chrono::duration<double>(tdClock::now() - kStart).count();
    Plat_fn_vEndTimeGetTimeOverride();
    // The stage goes as the game lets it go, its audience node with it: the next build does
    // not pay for tearing this one down.
    RoadBorderAudienceControler::s_fn_vSetCurrentNode(nullptr);
    spRoot = nullptr;
    spStage = nullptr;
    return dSeconds;
}

void fn_vReport(benchmark::State &_roState, const CPhases &_roPhases, double _dTotal)
{
    for (const auto &roPhase : _roPhases.m_mapSeconds)
        if (!roPhase.first.empty() && _dTotal > 0.0)
            _roState.counters["share " + roPhase.first] = roPhase.second / _dTotal;
}

void BM_StageBuild(benchmark::State &_roState)
{
    const bool bCached = _roState.range(0) != 0;
    CWorld &roWorld = fn_roWorld();
    roWorld.fnUseDevice(_roState.range(1) != 0);
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = 0;
    g_a2_iAssertMode[ASSERT_C_iKindWarning] = 0;
    CPhases oPhases;
    if (bCached)
    {
        // A first build fills the cache.
        roWorld.fnOpenCache(true);
        fn_dBuild(oPhases);
        oPhases.m_mapSeconds.clear();
    }
    oPhases.m_oSlot.Bind5(&oPhases, &CPhases::m_fn_iProgress, "TaskProgress");
    RegSignal_TaskProgress()->Connect(&oPhases.m_oSlot, true);
    // Which parts came from the cache, from the build's log.
    std::map<std::string, i32x> mapCacheLines;
    Log::m_fn_vOpen(roWorld.m_oFolder.m_fn_oPath("build").c_str(), 1, 4);
    Plat_fn_vSetDebugOutputHook([&mapCacheLines](const char *_szText) {
        const std::string oText = _szText ? _szText : "";
        const size_t uiAt = oText.find("* using ");
        if (uiAt != std::string::npos)
            mapCacheLines[oText.substr(uiAt + 8, oText.find_first_of("\r\n", uiAt) - uiAt - 8)]++;
    });
    double dTotal = 0.0;
    for (auto _ : _roState)
    {
        _roState.PauseTiming();
        roWorld.fnOpenCache(!bCached);
        _roState.ResumeTiming();
        dTotal += fn_dBuild(oPhases);
    }
    RegSignal_TaskProgress()->Disconnect(&oPhases.m_oSlot);
    Plat_fn_vSetDebugOutputHook(nullptr);
    Log::m_fn_vClose();
    for (const auto &roLine : mapCacheLines)
        _roState.counters["from " + roLine.first] = f64x(roLine.second) / f64x(_roState.iterations());
    _roState.SetLabel(std::filesystem::path(roWorld.m_oLongest).filename().string());
    fn_vReport(_roState, oPhases, dTotal);
    // The cold build of the same kind ran just before: the cached build as its share.
    static std::map<bool, double> s_mapCold;
    const bool bDevice = _roState.range(1) != 0;
    const double dMean = _roState.iterations() > 0 ? dTotal / f64x(_roState.iterations()) : 0.0;
    if (!bCached)
        s_mapCold[bDevice] = dMean;
    else if (s_mapCold.count(bDevice) && s_mapCold[bDevice] > 0.0)
    {
        const double dShare = dMean / s_mapCold[bDevice];
        _roState.counters["of_cold"] = dShare;
        std::printf("%s, %s: cached build %.1f ms, cold build %.1f ms: the cached build takes %.1f %% of the cold one\n",
                    std::filesystem::path(roWorld.m_oLongest).filename().string().c_str(), bDevice ? "with a device" : "without a device", dMean * 1e3,
                    s_mapCold[bDevice] * 1e3, dShare * 100.0);
    }
}
BENCHMARK(BM_StageBuild)
    ->ArgNames({"cached", "device"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
} // namespace

int main(int _iArgc, char **_ppcArgv)
{
    return fn_iRunBenchmarks(_iArgc, _ppcArgv, s_poWorld);
}
