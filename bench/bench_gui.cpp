// Benchmark of a GUI frame: a tree of 500 components (a root, 10 panels of 49 containers)
// whose handlers run in the script machine; one frame is the Loop to every shown child and
// 20 pointer events through the window input. The peer runs the same handler calls straight
// in the script machine, without the GUI. Prints both and the ratio; the budget is 1 ms.
#include "basic/Assert.h"
#include "gui/Gui_Manager.h"
#include "platform/win/Win_Test.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Box binds the functions to the messages the components receive; onUp serves both MouseUp and
// MouseClick, and onFocus both gaining and losing focus. I_Box hands the interface out as an i32x,
// which is how the C++ side gets hold of it. The handlers do next to nothing beyond changing g, so
// the cost measured is mainly that of reaching them.
const char *const s_szScript =
    "var i32x g;\n"
    "func i32x onLoop(f32x ms) { g = g + 1; return 0; }\n"
    "func i32x onMove(i32x x, i32x y) { g = g + x - y; return 1; }\n"
    "func i32x onEnter(i32x x, i32x y) { g = g + 1; return 1; }\n"
    "func i32x onLeave(i32x x, i32x y) { g = g - 1; return 1; }\n"
    "func i32x onDown(i32x x, i32x y, i32x b) { g = g + b; return 1; }\n"
    "func i32x onUp(i32x x, i32x y, i32x b) { g = g - b; return 1; }\n"
    "func i32x onFocus() { g = g + 2; return 1; }\n"
    "interface Box { onLoop Loop; onMove MouseMove; onEnter MouseEnter; onLeave MouseLeave; onDown MouseDown;\n"
    "  onUp MouseUp; onUp MouseClick; onFocus GainFocus; onFocus LoseFocus; }\n"
    "export func i32x I_Box() { var i32x r; r = Box; return r; }\n";

// The manager sees a message first, and a nonzero result ends the handling; zero passes the
// message on to DefWindowProc. The null test matters because CFrame creates the window before it
// creates the manager.
LRESULT s_fn_lProc(HWND _hWnd, UINT _uiMessage, WPARAM _wParam, LPARAM _lParam)
{
    if (g_poGuiManager)
        if (LRESULT l = g_poGuiManager->m_fn_iOnInput(_hWnd, _uiMessage, _wParam, _lParam))
            return l;
    return DefWindowProc(_hWnd, _uiMessage, _wParam, _lParam);
}

// The complete setup for one benchmark run: script, window, manager and component tree. The
// constructor's order counts, since the components need the compiled interface and the manager
// needs both the parser and the window.
struct CFrame
{
    VM_CParser m_oParser;
    Gui_CWindowManager *m_poManager = nullptr;
    HWND m_hWnd = nullptr;
    // The result of I_Box, given to each component created below so that they share one set of
    // handlers.
    Net_CArgument m_oInterface;
    // Counts pointer positions across frames, so that successive frames visit different places
    // instead of repeating one path.
    i32x m_iStep = 0;

    CFrame()
    {
        // The sizes are set before compiling, and BM_Frame_ScriptOnly uses the same ones, so both
        // sides run the script under equal conditions.
        m_oParser.m_fn_vSetSizes(0x4000, 0x400, 4096);
        m_oParser.m_fn_bCompileText("bench.cnd", s_szScript, strlen(s_szScript));
        m_oParser.m_fn_iCallFunction("I_Box", 0, nullptr, &m_oInterface);
        Win_fn_vReset();
        WNDCLASSEX oClass{};
        oClass.cbSize = sizeof(oClass);
        oClass.lpfnWndProc = s_fn_lProc;
        oClass.lpszClassName = "GuiBench";
        RegisterClassEx(&oClass);
        m_hWnd = CreateWindowEx(0, "GuiBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr, nullptr,
                                nullptr);
        m_poManager = Gui_fn_poCreateManager(&m_oParser, 0);
        Gui_fn_bInitManager(m_poManager, nullptr, m_hWnd);
        VM_CMemory *poMemory = m_oParser.m_fn_poGetMemory();
        Gui_CObject *poRoot = m_poManager->m_fn_poNewObject(poMemory, &m_oInterface);
        poRoot->m_fn_vSetSizeX(1024);
        poRoot->m_fn_vSetSizeY(768);
        m_poManager->m_fn_vSetRootObject(poRoot);
        // Five columns by two rows of panels, 200 by 380 each: panel 7 goes to (400, 380).
        // Together they cover 1000 by 760 of the window, the same range m_fn_vRun picks its
        // pointer positions from.
        for (i32x p = 0; p < 10; ++p)
        {
            Gui_CObject *poPanel = m_poManager->m_fn_poNewObject(poMemory, &m_oInterface);
            poRoot->m_fn_iMountComponent(poPanel);
            poPanel->m_fn_vMoveTo((f32x)(p % 5) * 200.0f, (f32x)(p / 5) * 380.0f);
            poPanel->m_fn_vSetSizeX(200);
            poPanel->m_fn_vSetSizeY(380);
            // Seven by seven boxes fill a panel with small gaps between them. The last one, c =
            // 48, gets the offset (168, 324) and ends at (194, 374), inside the panel's 200 by
            // 380.
            for (i32x c = 0; c < 49; ++c)
            {
                Gui_CContainer *poBox = m_poManager->m_fn_poNewContainer(poMemory, &m_oInterface);
                poPanel->m_fn_iMountComponent(poBox);
                poBox->m_fn_vMoveTo((f32x)(c % 7) * 28.0f, (f32x)(c / 7) * 54.0f);
                poBox->m_fn_vSetSizeX(26);
                poBox->m_fn_vSetSizeY(50);
            }
        }
    }
    // The manager goes first, while the window and the parser still exist; the parser is a member
    // and outlives this body. Unregistering the class lets the next CFrame register the same name,
    // as the benchmark function runs more than once.
    ~CFrame()
    {
        Gui_fn_vDestroyManager(m_poManager);
        Win_fn_vReset();
        UnregisterClass("GuiBench", nullptr);
    }

    // Posts one message and empties the queue before returning, so the event has been through
    // s_fn_lProc by then. The message parameters stay zero: the position is set beforehand with
    // SetCursorPos, which is why callers move the cursor first.
    void m_fn_vInput(UINT _uiMessage)
    {
        MSG oMsg;
        PostMessage(m_hWnd, _uiMessage, 0, 0);
        while (PeekMessage(&oMsg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&oMsg);
    }
    // 20 pointer events: moves across the panels, presses and releases.
    void m_fn_vRun()
    {
        // Five rounds of four messages make the 20 events of a frame.
        for (i32x i = 0; i < 5; ++i)
        {
            // The moduli keep the point on the panels. Starting from step 0, the first round gives
            // (0, 0) and the second, with m_iStep now 1, gives (37 + 193, 23 + 151) = (230, 174).
            const i32x iX = (m_iStep * 37 + i * 193) % 1000, iY = (m_iStep * 23 + i * 151) % 760;
            ++m_iStep;
            SetCursorPos(iX, iY);
            m_fn_vInput(WM_MOUSEMOVE);
            m_fn_vInput(WM_LBUTTONDOWN);
            // The pointer shifts slightly between press and release, so a move arrives while the
            // button is down. Even from the largest start, (999, 759), it stays inside the 1024 by
            // 768 window.
            SetCursorPos(iX + 3, iY + 2);
            m_fn_vInput(WM_MOUSEMOVE);
            m_fn_vInput(WM_LBUTTONUP);
        }
        // The Loop pass comes after the input, so it runs on the state those events left behind.
        m_poManager->m_fn_vLoop();
    }
};

void BM_Frame_Gui(benchmark::State &_roState)
{
    // Built outside the loop, so compiling the script and creating the tree are not timed.
    CFrame oFrame;
    for (auto _ : _roState)
        oFrame.m_fn_vRun();
}
// With aggregates only, the reporter receives the mean, median and so on instead of the five
// single runs; CPairReporter picks out the median.
BENCHMARK(BM_Frame_Gui)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The peer: the handler calls of a frame made straight in the script machine: 500 Loop
// handlers and, per pointer event, the handlers of the child reached and its panel.
void BM_Frame_ScriptOnly(benchmark::State &_roState)
{
    VM_CParser oParser;
    oParser.m_fn_vSetSizes(0x4000, 0x400, 4096);
    oParser.m_fn_bCompileText("bench.cnd", s_szScript, strlen(s_szScript));
    Net_CArgument oInterface;
    oParser.m_fn_iCallFunction("I_Box", 0, nullptr, &oInterface);
    VM_CMemory *poMemory = oParser.m_fn_poGetMemory();
    VM_CInterface *poBox = poMemory->GetInterface(oInterface.Get_i32Value());
    // The handlers are looked up once here, so the loop below times their execution and not the
    // search by name.
    const ui32x uiLoop = poBox->FindMessage("Loop")->m_fn_uiGetFunctionPointer();
    const ui32x uiMove = poBox->FindMessage("MouseMove")->m_fn_uiGetFunctionPointer();
    const ui32x uiDown = poBox->FindMessage("MouseDown")->m_fn_uiGetFunctionPointer();
    // One array serves both handlers: MouseMove takes the first two values, MouseDown all three.
    Net_CArgument a3_oArgs[3];
    a3_oArgs[0].Set_i32Value(100);
    a3_oArgs[1].Set_i32Value(200);
    a3_oArgs[2].Set_i32Value(0);
    Net_CArgument oMs;
    oMs.Set_f32Value(16.0f);
    for (auto _ : _roState)
    {
        Net_CArgument oResult;
        // Two calls per event, one for the child and one for its panel. Even events call the move
        // handler with 2 arguments and odd ones the press handler with 3, giving 40 calls in
        // addition to the 500 Loop calls.
        for (i32x i = 0; i < 20; ++i)
            for (i32x k = 0; k < 2; ++k)
                poMemory->m_fn_iExecute(i % 2 ? uiDown : uiMove, i % 2 ? 3 : 2, a3_oArgs, &oResult);
        for (i32x i = 0; i < 500; ++i)
            poMemory->m_fn_iExecute(uiLoop, 1, &oMs, &oResult);
        benchmark::DoNotOptimize(oResult.m_i32Value);
    }
}
BENCHMARK(BM_Frame_ScriptOnly)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Notes the times while the normal console output continues, so that main can compare the two
// benchmarks after the run.
class CPairReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &_roRuns) override
    {
        // Runs without iterations are passed over, as are aggregates other than the median. The
        // adjusted time is in the run's own unit: 250 microseconds becomes 250 * 1e9 / 1e6 =
        // 250,000 nanoseconds. A later entry for the same function replaces the earlier one.
        for (const Run &roRun : _roRuns)
            if ((roRun.run_type == Run::RT_Iteration && roRun.iterations > 0) ||
                (roRun.run_type == Run::RT_Aggregate && roRun.aggregate_name == "median"))
                m_oTimes[roRun.run_name.function_name] = roRun.GetAdjustedRealTime() *
                                                    benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                                    benchmark::GetTimeUnitMultiplier(roRun.time_unit);
        // Without this call to the base class the usual result table would not be printed.
        ConsoleReporter::ReportRuns(_roRuns);
    }
    // The key is the bare function name, without suffixes such as the repetition count, so main
    // can look it up by the name in the source.
    std::map<std::string, f64x> m_oTimes; // nanoseconds per iteration
};
} // namespace

int main(int _iArgc, char **_apszArgv)
{
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
    g_a2_iAssertMode[ASSERT_C_iKindWarning] = ASSERT_C_iModeOff;
    benchmark::Initialize(&_iArgc, _apszArgv);
    CPairReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    auto itGui = oReporter.m_oTimes.find("BM_Frame_Gui");
    auto itPeer = oReporter.m_oTimes.find("BM_Frame_ScriptOnly");
    // The table needs both times; a filter on the command line may have left one out.
    if (itGui != oReporter.m_oTimes.end() && itPeer != oReporter.m_oTimes.end())
    {
        std::printf("\n%-8s %14s %14s %10s\n", "work", "gui (us)", "peer (us)", "ratio");
        std::printf("%-8s %14.1f %14.1f %9.2fx\n", "Frame", itGui->second / 1000.0, itPeer->second / 1000.0,
                    itGui->second / itPeer->second);
        // The budget is tested on the median in nanoseconds, where 1.0e6 is 1 ms.
        std::printf("(Frame: Loop through a 500-component tree and 20 pointer events through the window input, handlers\n"
                    " in the script machine / the frame's handler calls made straight; budget 1 ms per frame: %s)\n",
                    itGui->second <= 1.0e6 ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
