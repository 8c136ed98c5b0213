// A frame of the framework's rendering process at 1024 x 768 on the headless "sm3" context: the
// picture scene's ground, two boxes and a bright block with 200 small casters, a directional
// sun's shadow map, the lit scene and the Kawase glare chain. Beside it, the same scene drawn
// through the process's fixed-function fallback (ShaderRenderer off). Each frame waits for
// the GL work to finish. Prints ms per frame, the ratio, and from the device counters draws and
// program switches per frame and the shader programs created after the first frame (must be 0).
// Budget: the whole process within 50 ms per frame on llvmpipe.
#include "engine/binaryshader/NSBShaderLib.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiShader.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "gfshader/GFContext.h"
#include "gfshader/GFPassManager.h"
#include "gfshader/GFRenderTarget.h"
#include "gfshader/GFRenderingProcess.h"
#include "gfshader/GFShaderBank.h"
#include "gfshader/tests/GFFrameScene.h"
#include "platform/Plat_Path.h"
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/d3d9/D3D9_Test.h"
#include "BenchReporter.h"
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
constexpr ui32x WIDTH = 1024, HEIGHT = 768, CASTERS = 200;

// What both benchmarks draw with, built once by fn_bPrepare. Each path has its own context, scene
// and process, so that neither changes the other's state; only the renderer is common to both.
struct Bench
{
    NiDX9RendererPtr m_spRenderer;
    GFContext m_oShaded, m_oFixed;
    GFFrame::Scene m_kShaded, m_kFixed;
    std::unique_ptr<GFFrame::ReferencePoint> m_spPlayer;
    std::unique_ptr<GFRenderingProcess> m_spShaded, m_spFixed;
};
// Null until fn_bPrepare has got as far as creating it; the frame functions use it without a
// check, so they may run only after that function has returned true.
Bench *s_pkBench = nullptr;

// Draws and switches are averages per frame, while m_dCompiled is a total over the measured
// frames.
struct Counters
{
    f64x m_dDraws = 0, m_dSwitches = 0, m_dCompiled = 0;
};
// Keyed by benchmark name. Each call of a benchmark overwrites its entry, so these are the figures
// of the last repetition, while the printed time is the fastest one's.
std::map<std::string, Counters> s_kCounters;

// Returns false when there is no device, content folder or shader library. The order matters: the
// profile and the shader linker are set before the renderer is created, and the renderer exists
// before the scenes are built with it.
bool fn_bPrepare()
{
    NiInit();
    NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
    D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
    D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
    NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
    NiDX9Renderer::CreateParams kParams;
    kParams.m_uiWidth = WIDTH;
    kParams.m_uiHeight = HEIGHT;
    s_pkBench = new Bench;
    Bench &rk = *s_pkBench;
    rk.m_spRenderer = NiDX9Renderer::Create(kParams);
    if (!rk.m_spRenderer)
    {
        std::printf("no Direct3D device: %s\n", NiDX9Renderer::GetLastErrorString());
        return false;
    }
    GFD3D::InitDeviceCaps();
    // The shader paths below are relative, so they resolve only from the content folder.
    if (!Plat_fn_bChangeDirectory(ZV_CONTENT_DIR))
        return false;
    const char *apc[] = {"./Shaders"};
    NSBShaderLib *pkLibrary = nullptr;
    if (!NSBShaderLib::Create(rk.m_spRenderer, 1, apc, true, pkLibrary))
        return false;
    NiD3DShaderFactory::GetD3DInstance()->InsertLibrary(pkLibrary);
    GFShaderBank::SetProgramsRoot("./Shaders/Data/DX9/");

    const std::string sConfig = Plat_fn_oMakeTempFile("zvbench") + ".xml";
    GFFrame::WriteText(sConfig, GFFrame::ConfigText(true, true));
    rk.m_oShaded.Load(sConfig.c_str());
    rk.m_oShaded.ChooseShaderModels();
    // Copied after loading and choosing the shader models, so that both contexts start from the
    // same settings and differ only in the three switches below.
    rk.m_oFixed = rk.m_oShaded;
    rk.m_oFixed.m_bShaderRenderer = 0;
    rk.m_oFixed.m_bShadows = 0;
    rk.m_oFixed.m_bPostProcessing = 0;
    Plat_fn_bRemoveFile(sConfig.c_str());
    GFContext::SetCurrent(&rk.m_oShaded);

    rk.m_spPlayer = std::make_unique<GFFrame::ReferencePoint>(NiPoint3(0, 0, 0));
    rk.m_kShaded.Build(rk.m_spRenderer, true, CASTERS);
    rk.m_kFixed.Build(rk.m_spRenderer, false, CASTERS);
    rk.m_spShaded = std::make_unique<GFRenderingProcess>();
    rk.m_spShaded->Init(rk.m_kShaded.m_spRoot, &rk.m_oShaded);
    rk.m_spFixed = std::make_unique<GFRenderingProcess>();
    rk.m_spFixed->Init(rk.m_kFixed.m_spRoot, &rk.m_oFixed);
    return true;
}

// The shadow record, the sun's light constants and the glare parameters are handed over anew
// before each Render, so their cost is part of the frame.
void fn_vShadedFrame()
{
    Bench &rk = *s_pkBench;
    rk.m_spShaded->AddShadowRecord(rk.m_kShaded.SunRecord(512));
    GFSetLightConstants(rk.m_kShaded.m_spSun);
    GFSetGlareParams(0.5f, 6.0f, 1.0f);
    rk.m_spShaded->Render(rk.m_kShaded.m_spCamera, &rk.m_oShaded);
    rk.m_spRenderer->DisplayFrame();
    // Waits until the GL has finished drawing; otherwise the timer would mostly measure how fast
    // commands are queued.
    glFinish();
}

void fn_vFixedFrame()
{
    Bench &rk = *s_pkBench;
    rk.m_spFixed->Render(rk.m_kFixed.m_spCamera, &rk.m_oFixed);
    rk.m_spRenderer->DisplayFrame();
    glFinish();
}

// Reads the device's counters, which must have been reset just before the timed loop. 600 draw
// calls over 20 iterations give 30 draws per frame.
void fn_vCount(benchmark::State &_rkState, const char *_pcName)
{
    const D3D9_STestHooks &rkHooks = D3D9_fn_roHooks();
    auto fnCalls = [&](const char *_pc) {
        auto it = rkHooks.m_oCalls.find(_pc);
        // A call that was not made has no entry and counts as 0.
        return it == rkHooks.m_oCalls.end() ? 0.0 : f64x(it->second);
    };
    const f64x dFrames = f64x(_rkState.iterations());
    Counters &rk = s_kCounters[_pcName];
    rk.m_dDraws = (fnCalls("DrawIndexedPrimitive") + fnCalls("DrawPrimitive")) / dFrames;
    rk.m_dSwitches = f64x(rkHooks.m_uiProgramSwitches) / dFrames;
    // Not divided by the frames: even one program created late should show as 1 and not vanish in
    // an average.
    rk.m_dCompiled = fnCalls("CreateVertexShader") + fnCalls("CreatePixelShader");
    _rkState.counters["draws"] = rk.m_dDraws;
    _rkState.counters["programs"] = rk.m_dSwitches;
    _rkState.counters["compiled"] = rk.m_dCompiled;
}

void BM_Process_Frame(benchmark::State &_rkState)
{
    // One frame outside the timing lets first-use work, such as creating programs, happen before
    // the counters are reset.
    fn_vShadedFrame();
    D3D9_fn_vResetHooks();
    for (auto _ : _rkState)
        fn_vShadedFrame();
    fn_vCount(_rkState, "BM_Process_Frame");
}

void BM_FixedFunction_Frame(benchmark::State &_rkState)
{
    fn_vFixedFrame();
    D3D9_fn_vResetHooks();
    for (auto _ : _rkState)
        fn_vFixedFrame();
    fn_vCount(_rkState, "BM_FixedFunction_Frame");
}

// Three repetitions of at least a second each; CPairReporter keeps the fastest, which is the least
// disturbed by other load.
constexpr i32x REPETITIONS = 3;
BENCHMARK(BM_Process_Frame)->Unit(benchmark::kMillisecond)->Repetitions(REPETITIONS)->MinTime(1.0);
BENCHMARK(BM_FixedFunction_Frame)->Unit(benchmark::kMillisecond)->Repetitions(REPETITIONS)->MinTime(1.0);

} // namespace

int main(int _iArgc, char **_apszArgv)
{
    benchmark::Initialize(&_iArgc, _apszArgv);
    if (!fn_bPrepare())
    {
        std::printf("bench_frame: no device or no content\n");
        // A machine without a device or the content ends with 0, so the benchmark is skipped there
        // and does not count as failed.
        return 0;
    }
    CPairReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    // The plain function name is enough, since this reporter leaves out the suffixes that
    // repetitions and minimum time add.
    auto itProcess = oReporter.m_oTimes.find("BM_Process_Frame");
    auto itFixed = oReporter.m_oTimes.find("BM_FixedFunction_Frame");
    if (itProcess != oReporter.m_oTimes.end() && itFixed != oReporter.m_oTimes.end())
    {
        std::printf("\n%ux%u, ground, 2 boxes, bright block and %u casters; sun shadow map 512, Kawase glare\n", WIDTH, HEIGHT, CASTERS);
        for (const char *pc : {"BM_Process_Frame", "BM_FixedFunction_Frame"})
        {
            const Counters &rk = s_kCounters[pc];
            // Nanoseconds to milliseconds: 42500000 prints as 42.50.
            std::printf("%-24s %7.2f ms  %6.1f draws  %5.1f program switches per frame  %.0f programs created after the first frame\n", pc,
                        oReporter.m_oTimes[pc] / 1e6, rk.m_dDraws, rk.m_dSwitches, rk.m_dCompiled);
        }
        std::printf("process / fixed function: %.2f (budget: the process within 50 ms per frame)\n", itProcess->second / itFixed->second);
    }
    Bench &rk = *s_pkBench;
    // Released by hand while the renderer is still held: the Bench is not deleted, so no
    // destructor would do it.
    rk.m_spShaded.reset();
    rk.m_spFixed.reset();
    rk.m_spPlayer.reset();
    return 0;
}
