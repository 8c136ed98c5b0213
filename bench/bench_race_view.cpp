// The watched race's frame: 200 riders (20 teams of 10) of the sample world on a sample stage,
// the race server and the client race in one process, drawn at 1024 x 768 on the GL stand-in
// (EGL surfaceless, llvmpipe without a GPU). Frames per second over the start, mid-race with
// groups and the finish, split into the server's ticks, the client's update and the drawing.
// Without the built 3D stage the riders are drawn against the sky.
#include "basic/Assert.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9SystemDesc.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "gamemanager/BonusSprint.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceserver/IRS2_Races.h"
#include "net/Net_Manager.h"
#include "platform/Plat_Random.h"
#include "platform/d3d9/D3D9_Test.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include "tools/worldgen/WG_World.h"
#include "RaceBenchGame.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

namespace
{
// Phases and sprints are both placed as shares of this length, counted from the start offset: the
// phase with argument 85 begins once the leader is 0.85 * 4000 = 3400 m past it.
constexpr f32x C_fRoute = 4000.0f;
// Each frame advances the race by five ticks of 0.02 s, so 60 frames cover 6 s of race time.
constexpr i32x C_iTeams = 20, C_iPerTeam = 10, C_iFrames = 60;

// Found from the path the compiler was given for this source: dropping the file name and then its
// directory leaves the parent that holds content. A relative path is therefore resolved against
// the working directory at run time.
std::string fn_oContentDir()
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "content").string();
}

// The game's client database is the game manager's in one process.
struct SClient
{
    DBS_CDatabase *m_poDb = nullptr;
    RegSlot(GetClientDB) m_oDb;
    RegSlot(ReadOption) m_oOption;
    // The slots are bound to this object and connected by address, so it must stay where it was
    // built for as long as the signals can fire. SDay holds it as a member and is itself never
    // deleted.
    explicit SClient(DBS_CDatabase *_poDb) : m_poDb(_poDb)
    {
        m_oDb.Bind0(this, &SClient::Db, "GetClientDB");
        RegSignal_GetClientDB()->Connect(&m_oDb, true);
        m_oOption.Bind1(this, &SClient::Option, "ReadOption");
        RegSignal_ReadOption()->Connect(&m_oOption, true);
    }
    DBS_CDatabase *Db() { return m_poDb; }
    // Blending on, detail recipe 1, vehicles on.
    f32x Option(i32x _iOption) { return _iOption == 3 || _iOption == 5 || _iOption == 16 ? 1.0f : 0.0f; }
};

// Declaration order matters here: m_oClient is initialised from m_oGame.Db(), so m_oGame has to
// come first. m_oSetup holds plain pointers to the spline and the bonus beside it.
struct SDay
{
    SGame m_oGame;
    SClient m_oClient{m_oGame.Db()};
    const WG_SStage *m_poStage = nullptr;
    StageDataPtr m_spStage;
    std::unique_ptr<CSpline> m_poSpline;
    CBonusSprint m_oBonus;
    IRS2_SRaceSetup m_oSetup;
    Net_CManager m_oNet{reinterpret_cast<void *>(1)};
};

// Builds the day on the first call and returns the same one afterwards, so the phases share one
// database, route and setup, and only the races, the renderer and the scene are made anew.
SDay &fn_roDay()
{
    static SDay *s_poDay = nullptr;
    if (s_poDay)
        return *s_poDay;
    // Switched off before SDay is constructed, so that its members and the stage loading below
    // already run without them.
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff);
    s_poDay = new SDay;
    SDay &ro = *s_poDay;
    // Static because m_poStage points into its list of stages and is still read by later phases.
    static const WG_SWorld s_oWorld = WG_fn_oPlanWorld(WG_DEFAULT_SEED);
    for (const WG_SStage &roStage : s_oWorld.m_oStages)
        if (roStage.m_iType == 1 && !ro.m_poStage)
            ro.m_poStage = &roStage;
    ro.m_spStage = new StageData();
    // The XML is generated from the planned stage and parsed straight from memory.
    const std::string oXml = WG_fn_oStageXml(*ro.m_poStage);
    LoadStageXmlFromMemory(ro.m_spStage, oXml.data(), oXml.size(), ro.m_poStage->m_oFile.c_str());
    // A gently winding road of the stage's sprints squeezed into C_fRoute metres.
    StageData *poStage = ro.m_spStage;
    // The profile length the sprints' own positions are measured against; the loop below divides
    // by it to get each sprint's share of the route.
    const f32x fTotal = poStage->fnGetTotalProfileLength();
    poStage->m_iStartKind = 0;
    poStage->fnSetStartOffset(100.0f);
    // Read back from the stage instead of reusing the 100 set above, so that road, sprints and
    // phase targets all start from the value the stage reports.
    const f32x fStart = poStage->fnGetStartOffset();
    // The road runs 400 m beyond the end of the route, so riders still have road under them after
    // the finish.
    const size_t uiSamples = size_t((fStart + C_fRoute + 400.0f) / CStageConstant::m_fSplineSample);
    for (size_t i = 0; i < uiSamples; ++i)
    {
        // A flat sine of 30 m amplitude and about 1885 m (2 * pi * 300) from crest to crest. Its
        // slope never exceeds 30 / 300 = 0.1, so a step along the curve is at most about 0.5
        // percent longer than the step in x. The two edges lie 4 m either side, an 8 m wide road.
        const f32x fX = CStageConstant::m_fSplineSample * f32x(i), fY = 30.0f * std::sin(fX / 300.0f);
        poStage->m_vecSpline.push_back(StageData::tdPointPair(NiPoint3(fX, fY + 4.0f, 0.0f), NiPoint3(fX, fY - 4.0f, 0.0f)));
    }
    // The first and last pairs are doubled, so sample i ends up at index i + 1 and the list holds
    // uiSamples + 2 pairs.
    poStage->m_vecSpline.insert(poStage->m_vecSpline.begin(), poStage->m_vecSpline.front());
    poStage->m_vecSpline.push_back(poStage->m_vecSpline.back());
    for (ui32x i = 0; i < poStage->fnGetNbSprints(); ++i)
    {
        CStageSprint *poSprint = poStage->fnGetSprint(i);
        // A sprint at 150 of a profile 200 long gets the share 0.75 and lands 3000 m after the
        // start. Positions outside the profile are clamped to its ends, and without a profile
        // length the sprint goes to the finish.
        const f32x fShare = fTotal > 0.0f ? std::fmin(std::fmax(poSprint->m_fFirstValue / fTotal, 0.0f), 1.0f) : 1.0f;
        poSprint->fnSetPosition(fStart + fShare * C_fRoute);
    }
    ro.m_poSpline = std::make_unique<CSpline>(poStage, 0);
    // Twenty teams of ten ride the stage's race.
    DBS_CDatabase *poDb = ro.m_oGame.Db();
    const i32x iRace = ro.m_poStage->m_iRace;
    // Cleared first, so that only the teams and riders entered below carry this race.
    DBS_CAccessor(poDb, 0x2D0B).iSetAllRows(0);
    DBS_CAccessor(poDb, 0x1101).iSetAllRows(0);
    DBS_CAccessor(poDb, 0x1130).iSetAllRows(0);
    DBS_CAccessor oTeamRace(poDb, 0x2D0B), oRiderRace(poDb, 0x1101), oRiderTeam(poDb, 0x1105), oRiderKey(poDb, 0x1100);
    for (i32x iTeam = 1; iTeam <= C_iTeams; ++iTeam)
    {
        oTeamRace.iSet(EROW_Key, iTeam, iRace);
        i32x iEntered = 0;
        // Scans the riders from the first row for each team and stops at ten; a team with fewer
        // enters those it has.
        for (i32x i = 0; i < oRiderTeam.GetNumRows() && iEntered < C_iPerTeam; ++i)
            if (oRiderTeam.iGet(EROW_Index, i) == iTeam)
            {
                // Team and key are read at the same row index, so the two columns must describe
                // the same rider row by row; the entry is then written by key.
                oRiderRace.iSet(EROW_Key, oRiderKey.iGet(EROW_Index, i), iRace);
                ++iEntered;
            }
    }
    // Indexing alone is enough: on a map it creates a default entry for key 8.
    ro.m_oBonus.oMapRaceBonus[8];
    ro.m_oSetup.m_poSpline = ro.m_poSpline.get();
    ro.m_oSetup.m_poStage = ro.m_spStage;
    ro.m_oSetup.m_poSprintBonus = &ro.m_oBonus;
    ro.m_oSetup.m_iStageId = ro.m_poStage->m_iKey;
    ro.m_oSetup.m_uiPort = 0;
    return ro;
}

// Globals because the client race reaches them through plain function pointers, and a lambda that
// captures locals cannot become one.
NiNodePtr g_spRoot;
NiCameraPtr g_spCamera;

// Returns a new node that the caller has to take into a smart pointer. Each light is attached
// twice: as a child, to get its place in the scene, and as an effect, to light what hangs below
// the root.
NiNode *fn_poGameRoot()
{
    NiNode *poRoot = new NiNode;
    poRoot->SetName("RuvurozRoot");
    NiDirectionalLight *poSun = new NiDirectionalLight;
    poSun->SetName("Sun");
    poSun->SetDiffuseColor(NiColor(0.9f, 0.9f, 0.85f));
    // Builds a right-handed set of axes around the direction of the light, which becomes the first
    // column because a directional light shines along its local x axis. The direction must not be
    // parallel to oUp, or the cross product would have no length.
    NiPoint3 oShine(0.4f, 0.6f, -0.7f);
    oShine.Unitize();
    NiPoint3 oUp(0, 0, 1);
    const NiPoint3 oSide = oShine.UnitCross(oUp);
    oUp = oSide.UnitCross(oShine);
    NiMatrix3 oTurn;
    oTurn.SetCol(0, oShine);
    oTurn.SetCol(1, oUp);
    oTurn.SetCol(2, oSide);
    poSun->SetRotate(oTurn);
    poRoot->AttachChild(poSun);
    poRoot->AttachEffect(poSun);
    NiAmbientLight *poAmbient = new NiAmbientLight;
    poAmbient->SetAmbientColor(NiColor(0.45f, 0.45f, 0.45f));
    poRoot->AttachChild(poAmbient);
    poRoot->AttachEffect(poAmbient);
    return poRoot;
}

// CPU time in seconds used so far by the calling thread or the whole process, depending on the
// clock; only differences between two readings are used.
f64x fn_dCpu(clockid_t _iClock)
{
    timespec oTime{};
    clock_gettime(_iClock, &oTime);
    return f64x(oTime.tv_sec) + 1e-9 * f64x(oTime.tv_nsec);
}

// One phase: the race run undrawn up to the phase's share of the route, then C_iFrames frames
// timed part by part.
void BM_RaceView(benchmark::State &_roState)
{
    const f32x fShare = f32x(_roState.range(0)) / 100.0f;
    SDay &roDay = fn_roDay();
    NiInit();
    NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
    NiDX9Renderer::ReleaseDirect3D();
    D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
    NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
    NiDX9Renderer::CreateParams oParams;
    oParams.m_uiWidth = 1024;
    oParams.m_uiHeight = 768;
    NiDX9RendererPtr spRenderer = NiDX9Renderer::Create(oParams);
    // Nothing but the engine has been set up at this point, so NiShutdown is all there is to undo.
    if (!spRenderer)
    {
        _roState.SkipWithError("no GL context for a Direct3D device");
        NiShutdown();
        return;
    }
    g_spRoot = fn_poGameRoot();
    g_spCamera = new NiCamera;
    // One unit wide and 0.75 high, the 4:3 shape of 1024 x 768, so the picture is not stretched;
    // the far plane at 5000 lies beyond the whole road.
    g_spCamera->SetViewVolume(NiFrustum(-0.5f, 0.5f, 0.375f, -0.375f, 0.3f, 5000.0f, false));
    IRC2_CAbstractRace::s_pfnGetGameRoot = [](CGameWorld *) -> NiNode * { return g_spRoot; };
    IRC2_CAbstractRace::s_pfnGetMainCamera = [](CGameWorld *) -> NiCamera * { return g_spCamera; };
    // Both random sources are seeded anew, so a phase does not depend on which phases ran before
    // it.
    Plat_fn_vSrand(1);
    fn_poGetRandom()->m_fn_vSetSeed(7);
    std::unique_ptr<IRS2_CAbstractRace> poServer = IRS2_fn_poCreateRace(1, roDay.m_oSetup);
    std::unique_ptr<IRC2_CAbstractRace> poClient;
    {
        // The client race is constructed with the content directory as working directory, so
        // relative paths opened there resolve against it; the old directory is put back at once.
        const std::filesystem::path oSaved = std::filesystem::current_path();
        std::filesystem::current_path(fn_oContentDir());
        poClient = std::make_unique<IRC2_CAbstractRace>(nullptr, roDay.m_spStage, roDay.m_poSpline.get(), roDay.m_oSetup.m_iStageId, 1,
                                                        &roDay.m_oNet, poServer.get(), nullptr);
        std::filesystem::current_path(oSaved);
    }
    poServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    g_spCamera->SetScene(g_spRoot);
    g_spCamera->SetRenderer(spRenderer);
    spRenderer->SetBackgroundColor(NiColor(0.55f, 0.75f, 0.95f));
    // Past the countdown, then to the phase's share of the route (undrawn, raced fast).
    auto fn_fHead = [&] { return poClient->m_fn_roGetCyclistManager().m_poFirstInRoadOrder ? poClient->m_fn_roGetCyclistManager().m_poFirstInRoadOrder->m_fPosition : 0.0f; };
    const f32x fTarget = roDay.m_spStage->fnGetStartOffset() + fShare * C_fRoute;
    // Each pass is 0.1 s of race. At least 120 passes (12 s) are run even when the target is
    // already reached, as in phase 0; the limit of 20000 passes (2000 s) ends a race whose leader
    // never gets there.
    for (i32x i = 0; i < 20000 && (i < 120 || fn_fHead() < fTarget) && poServer->m_fn_eGetRunningMode() != InRaceServer_C_eRunningMode_Stopped; ++i)
    {
        for (i32x t = 0; t < 5; ++t)
            poServer->m_fn_iPhysicTick(0.02f);
        poClient->m_fn_iPreRenderTick(0.1f);
    }
    using CClock = std::chrono::steady_clock;
    f64x dServer = 0.0, dUpdate = 0.0, dDraw = 0.0, dDrawCpu = 0.0, dOtherCpu = 0.0, dFirst = 0.0;
    i64x llFrames = 0;
    for (auto _ : _roState)
    {
        for (i32x iFrame = 0; iFrame < C_iFrames; ++iFrame)
        {
            const auto t0 = CClock::now();
            const f64x dThread0 = fn_dCpu(CLOCK_THREAD_CPUTIME_ID), dProcess0 = fn_dCpu(CLOCK_PROCESS_CPUTIME_ID);
            // Five ticks of 0.02 s match the 0.1 s given to the client below, so both sides
            // advance by the same race time.
            for (i32x t = 0; t < 5; ++t)
                poServer->m_fn_iPhysicTick(0.02f);
            const auto t1 = CClock::now();
            poClient->m_fn_iPreRenderTick(0.1f);
            // Brings the world transforms up to date after the client has moved the riders; it
            // must come before the camera draws, and its cost counts as update.
            g_spRoot->Update(poClient->m_fn_fGetClientClock());
            const auto t2 = CClock::now();
            const f64x dDrawThread0 = fn_dCpu(CLOCK_THREAD_CPUTIME_ID);
            spRenderer->SetRenderTarget(nullptr);
            spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
            g_spCamera->Click();
            spRenderer->DisplayFrame();
            const auto t3 = CClock::now();
            const f64x dThread = fn_dCpu(CLOCK_THREAD_CPUTIME_ID);
            dDrawCpu += dThread - dDrawThread0;
            // Process time less this thread's own time over the whole frame leaves the other
            // threads: 50 ms against 20 ms gives 30 ms.
            dOtherCpu += fn_dCpu(CLOCK_PROCESS_CPUTIME_ID) - dProcess0 - (dThread - dThread0);
            if (llFrames == 0)
                dFirst = std::chrono::duration<f64x>(t3 - t0).count();
            dServer += std::chrono::duration<f64x>(t1 - t0).count();
            dUpdate += std::chrono::duration<f64x>(t2 - t1).count();
            dDraw += std::chrono::duration<f64x>(t3 - t2).count();
            ++llFrames;
        }
    }
    const f64x dFrames = f64x(llFrames > 0 ? llFrames : 1);
    // Built from the three timed parts, so the clock readings between frames are left out: 60
    // frames in 0.6 s give 100.
    _roState.counters["fps"] = dFrames / (dServer + dUpdate + dDraw);
    _roState.counters["server_ms"] = 1000.0 * dServer / dFrames;
    _roState.counters["update_ms"] = 1000.0 * dUpdate / dFrames;
    _roState.counters["draw_ms"] = 1000.0 * dDraw / dFrames;
    // CPU time a frame: the drawing's on the calling thread, and the other threads' (llvmpipe's
    // rasterisers, working while the next frame is prepared). Steadier than wall time on a shared
    // machine.
    _roState.counters["draw_cpu_ms"] = 1000.0 * dDrawCpu / dFrames;
    _roState.counters["raster_cpu_ms"] = 1000.0 * dOtherCpu / dFrames;
    // The first frame, which compiles the programs, is part of the average.
    _roState.counters["first_frame_ms"] = 1000.0 * dFirst;
    _roState.counters["riders"] = f64x(poClient->m_fn_iGetNumCyclists());
    _roState.counters["groups"] = f64x(poClient->m_fn_roGetCyclistManager().m_fn_iGetNumGroups());
    _roState.counters["cores"] = f64x(std::thread::hardware_concurrency());
    // Users go before what they use: the client before the server it was given, the hooks before
    // the root and camera they return, and the last scene and renderer references before Direct3D
    // and the engine are shut down.
    g_spCamera->SetScene(nullptr);
    poClient.reset();
    poServer.reset();
    IRC2_CAbstractRace::s_pfnGetGameRoot = nullptr;
    IRC2_CAbstractRace::s_pfnGetMainCamera = nullptr;
    g_spRoot = nullptr;
    g_spCamera = nullptr;
    spRenderer = nullptr;
    NiDX9Renderer::ReleaseDirect3D();
    NiShutdown();
}
} // namespace

// The start (the peloton together), mid-race (groups formed), the finish (the last kilometre).
BENCHMARK(BM_RaceView)->Arg(0)->Arg(50)->Arg(85)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
