// The frame loop: fixed steps from a scripted clock, the tick order, the rings, the frame-rate
// report, the render switch and the quit flag; then a whole game frame loop end to end.
#include "gameframework/tests/GFTestSupport.h"
#include "gameframework/GFApplication.h"
#include <algorithm>

namespace
{
// Runs GFApplication::Loop on a scripted clock and judges it by a log of the signals it fires. A
// test connects recorders to the signals it cares about, scripts the clock readings, runs frames
// and compares the log with the steps and draws those readings should give. Two tests go through
// GFWindow::MainLoop instead, with a driver slot on the Loop signal that counts frames and posts
// messages. The step length, render switch and ring indices are statics shared by the tests, so
// SetUp sets them and a test wanting another step overrides it at its start.
struct GFFrameTest : GFDesktopTest
{
    void SetUp() override
    {
        GFDesktopTest::SetUp();
        GFApplication::s_fFixedStep = 0.1f;
        GFApplication::s_iRenderEnabled = 1;
        // The ring indices outlive an application object, and the ring test expects slot 1 on its
        // first step, so both must start from 0.
        GFApplication::s_iRing8Index = 0;
        GFApplication::s_iRing32Index = 0;
    }
    void TearDown() override
    {
        GFApplication::s_fFixedStep = 0.02f;
        GFApplication::s_iRenderEnabled = 1;
        GFDesktopTest::TearDown();
    }
    // rfind from position 0 matches only at the start of a line, so counting "RenderTick" does not
    // pick up "PreRenderTick" or "PostRenderTick".
    i32x m_fn_iCount(const std::vector<std::string> &_roLog, const std::string &_roPrefix)
    {
        return i32x(std::count_if(_roLog.begin(), _roLog.end(), [&](const std::string &_roLine) { return _roLine.rfind(_roPrefix, 0) == 0; }));
    }
};
} // namespace

TEST_F(GFFrameTest, StepsPerFrameFromTheClock)
{
    // The last two values are the time left over after the final frame and the smoothed frame
    // time, which moves 0.0625 of the way towards a new measurement: 0.35 s gives 0.1 + 0.25 *
    // 0.0625 = 0.115625. In the last case 0.04 s runs no step and is carried, then 0.11 s makes
    // 0.15 s: one step, 0.05 s left.
    struct
    {
        const char *m_szCase;
        std::vector<double> m_oFrames; // clock readings of successive frames
        bool m_bSpace;
        std::vector<i32x> m_oSteps;    // steps run per frame
        f32x m_fLastAccumulator;
        f32x m_fLastSmoothed;
    } a_oCases[] = {
        {"first frame: one step, drawn with the step", {1.0}, false, {1}, 0.0f, 0.1f},
        {"a stall of 2.5 s is one step", {1.0, 3.5}, false, {1, 1}, 0.0f, 0.1f},
        {"0.35 s: three steps, 0.05 s carried", {1.0, 1.35}, false, {1, 3}, 0.05f, 0.1f + (0.35f - 0.1f) * 0.0625f},
        {"space held: 0.2 s simulates 0.1 s", {1.0, 1.2}, true, {1, 1}, 0.0f, 0.1f},
        {"a short frame only draws", {1.0, 1.04, 1.15}, false, {1, 0, 1}, 0.05f,
         (0.1f + (0.04f - 0.1f) * 0.0625f) + (0.11f - (0.1f + (0.04f - 0.1f) * 0.0625f)) * 0.0625f},
    };
    for (auto &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szCase);
        GFTest_CRecorders oRec;
        oRec.m_fn_vAdd<f32x>(RegSignal_PhysicTick(), "PhysicTick");
        oRec.m_fn_vAdd<f32x>(RegSignal_PreRenderTick(), "PreRenderTick");
        // The last argument is the recorder's answer. 1 makes the key read as held, and the 0.2 s
        // frame then counts as 0.1 s for the steps and for the smoothed time.
        oRec.m_fn_vAdd<i32x>(RegSignal_KeyState(), "KeyState", roCase.m_bSpace ? 1 : 0);
        GFApplication oApplication;
        GFTest_vScriptSeconds(roCase.m_oFrames);
        std::vector<i32x> oSteps;
        for (size_t i = 0; i < roCase.m_oFrames.size(); ++i)
        {
            // Cleared per frame, so the counts below belong to a single Loop call.
            oRec.m_oLog.clear();
            EXPECT_EQ(oApplication.Loop(), 0);
            oSteps.push_back(m_fn_iCount(oRec.m_oLog, "PhysicTick 0.1"));
            // A frame draws once whether it ran three steps or none.
            EXPECT_EQ(m_fn_iCount(oRec.m_oLog, "PreRenderTick"), 1);
        }
        EXPECT_EQ(oSteps, roCase.m_oSteps);
        // 0.1 has no exact binary form, so the results are compared with a tolerance.
        EXPECT_NEAR(oApplication.m_fn_fGetAccumulator(), roCase.m_fLastAccumulator, 1e-4f);
        EXPECT_NEAR(oApplication.m_fn_fGetSmoothedDelta(), roCase.m_fLastSmoothed, 1e-4f);
        if (roCase.m_bSpace)
        {
            EXPECT_NE(std::find(oRec.m_oLog.begin(), oRec.m_oLog.end(), "KeyState 32"), oRec.m_oLog.end());
        }
        Plat_fn_vEndPerformanceCounterScript();
    }
}

TEST_F(GFFrameTest, RingsFrameRateAndRenderSwitch)
{
    // 0.125 is exact in binary, so the sums of frame times are exact and no step is gained or lost
    // by rounding.
    GFApplication::s_fFixedStep = 0.125f;
    GFTest_CRecorders oRec;
    for (i32x i = 0; i < 8; ++i)
        oRec.m_fn_vAdd<f32x>(GFSignal_Ring8(i), std::string("Ring8.").append(std::to_string(i)).c_str());
    oRec.m_fn_vAdd<f32x>(GFSignal_Ring32(1), "Ring32.1");
    oRec.m_fn_vAdd<f32x>(GFSignal_Ring32(0), "Ring32.0");
    oRec.m_fn_vAdd<>(GFSignal_FrameRate(), "FrameRate");
    oRec.m_fn_vAdd<i32x, const char *>(RegSignal_DebugDisplay(), "DebugDisplay");
    oRec.m_fn_vAdd<f32x>(RegSignal_PrePhysicTick(), "Step");
    oRec.m_fn_vAdd<f32x>(RegSignal_RenderTick(), "RenderTick");
    oRec.m_fn_vAdd<>(RegSignal_EndRender(), "EndRender");
    GFApplication oApplication;
    // Frames of one step, then a frame without a step, then frames of two steps: 1 + 8 x 1 +
    // 0 + 2 x 2 + ... steps.
    std::vector<double> oFrames = {1.0};
    double dNow = 1.0;
    for (i32x i = 0; i < 8; ++i)
        oFrames.push_back(dNow += 0.125);
    // Half a step: frame 9 runs nothing and carries 0.0625 s. The next frame then has 0.3125 s,
    // runs two steps and leaves 0.0625 s again, so the twelve long frames give 24 steps.
    oFrames.push_back(dNow += 0.0625);
    for (i32x i = 0; i < 12; ++i)
        oFrames.push_back(dNow += 0.25);
    GFTest_vScriptSeconds(oFrames);
    std::vector<i32x> oReportsPerFrame;
    for (size_t i = 0; i < oFrames.size(); ++i)
    {
        // The checks after the loop need the log of the whole run, so a frame's lines are cut out
        // by position and the log is not cleared.
        size_t uiBefore = oRec.m_oLog.size();
        // AltTab with 0 stops drawing and with 1 resumes it. Both are fired between Loop calls, so
        // frame 3 alone goes without RenderTick.
        if (i == 3)
            RegSignal_AltTab()->Fire1(0);
        if (i == 4)
            RegSignal_AltTab()->Fire1(1);
        oApplication.Loop();
        std::vector<std::string> oFrame(oRec.m_oLog.begin() + long(uiBefore), oRec.m_oLog.end());
        oReportsPerFrame.push_back(m_fn_iCount(oFrame, "FrameRate"));
        EXPECT_EQ(m_fn_iCount(oFrame, "RenderTick"), i == 3 ? 0 : 1) << i;
        // EndRender closes the frame even while drawing is off.
        EXPECT_EQ(oFrame.back(), "EndRender");
    }
    // The step before each report is the 9th, 19th, 29th of the run: every 10 steps.
    std::vector<i32x> oStepsBeforeReport;
    i32x iSteps = 0;
    for (size_t i = 0; i < oRec.m_oLog.size(); ++i)
    {
        if (oRec.m_oLog[i] == "Step 0.125")
            ++iSteps;
        if (oRec.m_oLog[i] == "FrameRate")
        {
            oStepsBeforeReport.push_back(iSteps);
            // Guards the two reads that follow, which would otherwise run past the end of the log.
            ASSERT_LT(i + 2, oRec.m_oLog.size());
            EXPECT_EQ(oRec.m_oLog[i + 1].rfind("DebugDisplay 1 FPS:", 0), 0u);
            EXPECT_EQ(oRec.m_oLog[i + 2], "DebugDisplay 0 ");
        }
    }
    EXPECT_EQ(iSteps, 1 + 8 + 0 + 24);
    EXPECT_EQ(oStepsBeforeReport, (std::vector<i32x>{9, 19, 29}));
    EXPECT_EQ(oReportsPerFrame[9], 0); // the frame without a step
    // Ring members: index 1 on the first step, index 0 on the eighth, each with 8 steps of time.
    std::vector<std::string> oRing8;
    for (auto &roLine : oRec.m_oLog)
        if (roLine.rfind("Ring8.", 0) == 0)
            oRing8.push_back(roLine);
    ASSERT_GE(oRing8.size(), 9u);
    // The index moves on before it is used, so a run starting from 0 fires slot 1 first.
    EXPECT_EQ(oRing8[0], "Ring8.1 1");
    EXPECT_EQ(oRing8[6], "Ring8.7 1");
    EXPECT_EQ(oRing8[7], "Ring8.0 1");
    EXPECT_EQ(oRing8[8], "Ring8.1 1");
    // 33 steps reach slot 1 on steps 1 and 33 and slot 0 on step 32. The value is a full turn of
    // time, 32 * 0.125 = 4.
    EXPECT_EQ(m_fn_iCount(oRec.m_oLog, "Ring32.1 4"), 2);
    EXPECT_EQ(m_fn_iCount(oRec.m_oLog, "Ring32.0 4"), 1);
}

TEST_F(GFFrameTest, EndGameStopsTheLoopOnlyWhenLast)
{
    // The answer of the last Loop slot decides. After EndGame the application answers 1, which as
    // the last answer ends MainLoop with 1 in frame 3. A later slot answering 0 hides it, and the
    // loop runs on to the WM_DESTROY of frame 6 and returns 0.
    for (bool bLaterSlot : {false, true})
    {
        SCOPED_TRACE(bLaterSlot ? "a later Loop slot answers 0" : "the application's slot is last");
        GFWindow oWindow;
        // The global pointer refers to a local window, so it has to be cleared before this pass
        // ends.
        GFTest_rpoWindow() = &oWindow;
        HWND hFrame = oWindow.Create(SW_SHOWNORMAL, 0, nullptr);
        GFApplication oApplication;
        GFTest_CRecorders oRec;
        i32x iFrames = 0;
        struct SDriver
        {
            i32x *m_piFrames;
            HWND m_hFrame;
            i32x m_fn_iLoop()
            {
                ++*m_piFrames;
                if (*m_piFrames == 3)
                    RegSignal_EndGame()->Fire0();
                if (*m_piFrames == 6)
                    PostMessage(m_hFrame, WM_DESTROY, 0, 0);
                return 0;
            }
        } oDriver{&iFrames, hFrame};
        RegSlot(Loop) oDriverSlot;
        oDriverSlot.Bind0(&oDriver, &SDriver::m_fn_iLoop, "Driver");
        RegSignal_Loop()->Connect(&oDriverSlot, false); // before the application: it sees each frame first
        if (bLaterSlot)
            oRec.m_fn_vAdd<>(RegSignal_Loop(), "Game");
        oRec.m_fn_vAdd<>(GFSignal_EndLoop(), "EndLoop");
        GFTest_vScriptSeconds({});
        i32x iResult = oWindow.MainLoop();
        EXPECT_EQ(iResult, bLaterSlot ? 0 : 1);
        EXPECT_EQ(iFrames, bLaterSlot ? 6 : 3);
        // The quit flag is set in both passes, even where a later answer kept the loop running.
        EXPECT_EQ(oApplication.m_fn_iGetQuit(), 1);
        EXPECT_EQ(m_fn_iCount(oRec.m_oLog, "EndLoop"), 1);
        GFTest_rpoWindow() = nullptr;
        Win_fn_vReset();
        Plat_fn_vEndPerformanceCounterScript();
    }
}

TEST_F(GFFrameTest, ResetTickMeasuresTheNextFrameAsOneStep)
{
    GFTest_CRecorders oRec;
    oRec.m_fn_vAdd<f32x>(RegSignal_PhysicTick(), "PhysicTick");
    GFApplication oApplication;
    // The third reading is 0.8 s after the second, eight steps' worth, yet after ResetTick it
    // counts as one step of 0.1 s.
    GFTest_vScriptSeconds({1.0, 1.1, 1.9});
    oApplication.Loop();
    oApplication.Loop();
    RegSignal_ResetTick()->Fire0();
    oRec.m_oLog.clear();
    oApplication.Loop();
    EXPECT_EQ(oRec.m_oLog.size(), 1u);
    EXPECT_FLOAT_EQ(oApplication.m_fn_fGetFrameDelta(), 0.1f);
}

// A whole game loop: a scripted clock, a driver posting input between frames, a recorder on
// every signal, then WM_DESTROY.
TEST_F(GFFrameTest, FrameEndToEnd)
{
    GFApplication::s_fFixedStep = 0.125f;
    GFWindow oWindow;
    GFTest_rpoWindow() = &oWindow;
    HWND hFrame = oWindow.Create(SW_SHOWNORMAL, 6, nullptr);
    ASSERT_NE(hFrame, nullptr);
    GFApplication oApplication;
    GFTest_CRecorders oRec;
    oRec.m_fn_vAdd<f32x>(RegSignal_PrePhysicTick(), "PrePhysicTick");
    oRec.m_fn_vAdd<f32x>(RegSignal_PhysicTick(), "PhysicTick");
    oRec.m_fn_vAdd<f32x>(GFSignal_ThirdTick(), "ThirdTick");
    // The slots share one name because the ring test covers their order; here one line per ring
    // and step is what matters.
    for (i32x i = 0; i < 8; ++i)
        oRec.m_fn_vAdd<f32x>(GFSignal_Ring8(i), "Ring8");
    for (i32x i = 0; i < 32; ++i)
        oRec.m_fn_vAdd<f32x>(GFSignal_Ring32(i), "Ring32");
    oRec.m_fn_vAdd<f32x>(RegSignal_PreRenderTick(), "PreRenderTick");
    oRec.m_fn_vAdd<f32x>(RegSignal_RenderTick(), "RenderTick");
    oRec.m_fn_vAdd<f32x>(RegSignal_PostRenderTick(), "PostRenderTick");
    oRec.m_fn_vAdd<>(RegSignal_EndRender(), "EndRender");
    oRec.m_fn_vAdd<i32x, i32x>(RegSignal_KeyDown(), "KeyDown");
    oRec.m_fn_vAdd<i32x>(RegSignal_KeyUp(), "KeyUp");
    oRec.m_fn_vAdd<i32x, i32x>(GFSignal_Char(), "Char");
    oRec.m_fn_vAdd<f32x, f32x>(RegSignal_MouseMove(), "MouseMove");
    oRec.m_fn_vAdd<f32x, f32x>(RegSignal_RelMouseMove(), "RelMouseMove");
    oRec.m_fn_vAdd<f32x>(RegSignal_MouseRoll(), "MouseRoll");
    oRec.m_fn_vAdd<f32x, f32x>(GFSignal_MouseButton(0), "LButtonDown");
    oRec.m_fn_vAdd<>(GFSignal_EndLoop(), "EndLoop");
    // The driver writes into the recorder's own log, so "Frame" stands in order among the signals.
    // The counter is raised before the switch, so the cases count from 1.
    struct SDriver
    {
        HWND m_hFrame;
        std::vector<std::string> *m_poLog;
        i32x m_iFrame = 0;
        i32x m_fn_iLoop()
        {
            m_poLog->push_back("Frame");
            switch (++m_iFrame)
            {
            case 2:
                // 0x250001 is 2424833 in decimal, the second value expected for KeyDown and Char.
                PostMessage(m_hFrame, WM_KEYDOWN, 'K', 0x250001);
                PostMessage(m_hFrame, WM_CHAR, 'k', 0x250001);
                PostMessage(m_hFrame, WM_KEYUP, 'K', 0xC0250001);
                break;
            case 3:
                // The cursor is put at the point the message carries, with 3 and 25 added to turn
                // the client position into a screen position.
                SetCursorPos(3 + 40, 25 + 30);
                PostMessage(m_hFrame, WM_MOUSEMOVE, 0, MAKELPARAM(40, 30));
                PostMessage(m_hFrame, WM_LBUTTONDOWN, 0, MAKELPARAM(40, 30));
                PostMessage(m_hFrame, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
                break;
            case 4:
                PostMessage(m_hFrame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 620));
                break;
            case 12:
                PostMessage(m_hFrame, WM_DESTROY, 0, 0);
                break;
            default:
                break;
            }
            return 0;
        }
    } oDriver{hFrame, &oRec.m_oLog};
    RegSlot(Loop) oDriverSlot;
    oDriverSlot.Bind0(&oDriver, &SDriver::m_fn_iLoop, "Driver");
    // true places the driver behind the application, so "Frame" follows the draw lines. Its 0 is
    // then the last answer and keeps the loop going.
    RegSignal_Loop()->Connect(&oDriverSlot, true);
    std::vector<double> oFrames;
    for (i32x i = 0; i < 12; ++i)
        oFrames.push_back(1.0 + 0.125 * i);
    GFTest_vScriptSeconds(oFrames);

    EXPECT_EQ(oWindow.MainLoop(), 0);

    const std::vector<std::string> a_oStep = {"PrePhysicTick 0.125", "PhysicTick 0.125", "ThirdTick 0.125", "Ring8 1", "Ring32 4"};
    const std::vector<std::string> a_oDraw = {"PreRenderTick 0.125", "RenderTick 0.125", "PostRenderTick 0.125", "EndRender"};
    std::vector<std::string> oExpected;
    for (i32x iFrame = 1; iFrame <= 12; ++iFrame)
    {
        oExpected.insert(oExpected.end(), a_oStep.begin(), a_oStep.end());
        oExpected.insert(oExpected.end(), a_oDraw.begin(), a_oDraw.end());
        oExpected.push_back("Frame");
        // Posted messages wait in the queue until the Loop slots have returned, so their lines
        // come after "Frame" and before the next frame's ticks.
        if (iFrame == 2)
            oExpected.insert(oExpected.end(), {"KeyDown 75 2424833", "Char 107 2424833", "KeyUp 75"});
        if (iFrame == 3)
            oExpected.insert(oExpected.end(), {"MouseMove 40 30", "RelMouseMove 40 30", "LButtonDown 40 30", "MouseRoll 120"});
    }
    oExpected.push_back("EndLoop");
    EXPECT_EQ(oRec.m_oLog, oExpected);
    // The WM_SIZE of frame 4 adds no line to the log; it shows here, with a height 20 less than
    // the 620 posted.
    EXPECT_EQ(oWindow.GetWindowWidth(), 800);
    EXPECT_EQ(oWindow.GetWindowHeight(), 600);
    // The tenth step's report reached the status bar.
    HWND hBar = oWindow.GetStatusBarHandle();
    // The length leaves out the terminating zero that SB_GETTEXT writes, hence one extra
    // character.
    LRESULT iLength = SendMessage(hBar, SB_GETTEXTLENGTH, 1, 0);
    std::string oText(size_t(iLength) + 1, '\0');
    SendMessage(hBar, SB_GETTEXT, 1, reinterpret_cast<LPARAM>(oText.data()));
    // Frames 0.125 s apart make 8 a second.
    EXPECT_EQ(oText.rfind("FPS:8.000000", 0), 0u);
    GFTest_rpoWindow() = nullptr;
}
