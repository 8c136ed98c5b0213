// The game window: frame, status bar and render window, the window procedure's signals, the
// message loop and the system description.
#include "gameframework/tests/GFTestSupport.h"
#include "gameframework/GFDialog.h"

namespace
{
// Fixture that leaves creation to each test, since they need different sizes, modes and part
// counts. It does not install the resource library, so these windows have no tweak dialog.
struct GFWindowTest : GFDesktopTest
{
    std::unique_ptr<GFWindow> m_poWindow;
    // Returns the frame's handle, or null when creation fails. The sizes and the mode are set
    // before Create, which works from them. On a second call the new GFWindow is constructed
    // before the old one is released, so the loops below reset m_poWindow first.
    HWND m_fn_hCreate(i32x _iParts, i32x _iFullScreen = 0, i32x _iWidth = 1024, i32x _iHeight = 768)
    {
        m_poWindow = std::make_unique<GFWindow>();
        GFTest_rpoWindow() = m_poWindow.get();
        m_poWindow->m_iFullScreen = _iFullScreen;
        m_poWindow->m_iRenderWidth = m_poWindow->m_iClientWidth = _iWidth;
        m_poWindow->m_iRenderHeight = m_poWindow->m_iClientHeight = _iHeight;
        return m_poWindow->Create(SW_SHOWNORMAL, _iParts, nullptr);
    }
    void TearDown() override
    {
        m_poWindow.reset();
        GFDesktopTest::TearDown();
    }
};

// Returns the right edge of each part in client pixels. SB_GETPARTS answers with the number of
// parts and fills in the edges; 256 is the most a status bar can have.
std::vector<i32x> s_fn_oParts(HWND _hStatusBar)
{
    i32x a_iRights[256];
    i32x iCount = i32x(SendMessage(_hStatusBar, SB_GETPARTS, 256, reinterpret_cast<LPARAM>(a_iRights)));
    return std::vector<i32x>(a_iRights, a_iRights + iCount);
}

// The buffer has one byte more than the length for the terminator, and the resize drops it again
// so that the result compares equal to a plain text. The high word of SB_GETTEXTLENGTH's answer is
// the drawing type, so the length is right for parts drawn with type 0.
std::string s_fn_oStatusText(HWND _hStatusBar, i32x _iPart)
{
    LRESULT iLength = SendMessage(_hStatusBar, SB_GETTEXTLENGTH, WPARAM(_iPart), 0);
    std::string oText(size_t(iLength) + 1, '\0');
    SendMessage(_hStatusBar, SB_GETTEXT, WPARAM(_iPart), reinterpret_cast<LPARAM>(oText.data()));
    oText.resize(size_t(iLength));
    return oText;
}
} // namespace

TEST_F(GFWindowTest, FrameRenderWindowAndStatusBarByMode)
{
    struct
    {
        // Zero parts means no status bar. In full screen there is none either, even when six parts
        // are asked for.
        i32x m_iFullScreen, m_iParts;
        DWORD m_uiFrameStyle;
        bool m_bRenderVisible, m_bStatusBar;
    } a_oCases[] = {
        {0, 0, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, true, false},
        {0, 6, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, true, true},
        {1, 6, WS_POPUP, false, false},
        {1, 0, WS_POPUP, false, false},
    };
    for (auto &roCase : a_oCases)
    {
        SCOPED_TRACE(testing::Message() << "full screen " << roCase.m_iFullScreen << ", parts " << roCase.m_iParts);
        HWND hFrame = m_fn_hCreate(roCase.m_iParts, roCase.m_iFullScreen);
        ASSERT_NE(hFrame, nullptr);
        // WS_VISIBLE is masked out because the frame has been shown by now; the next line checks
        // it separately.
        EXPECT_EQ(DWORD(GetWindowLongPtr(hFrame, GWL_STYLE)) & ~WS_VISIBLE, roCase.m_uiFrameStyle);
        EXPECT_TRUE(IsWindowVisible(hFrame));
        HWND hRender = m_poWindow->GetRenderWindowHandle();
        ASSERT_NE(hRender, nullptr);
        EXPECT_EQ(GetParent(hRender), hFrame);
        // Tests the render window's own style bit, as IsWindowVisible would mix in the state of
        // the frame.
        EXPECT_EQ((GetWindowLongPtr(hRender, GWL_STYLE) & WS_VISIBLE) != 0, roCase.m_bRenderVisible);
        EXPECT_EQ(m_poWindow->GetStatusBarHandle() != nullptr, roCase.m_bStatusBar);
        char a_cClass[64] = "";
        if (roCase.m_bStatusBar)
        {
            GetClassName(m_poWindow->GetStatusBarHandle(), a_cClass, 64);
            EXPECT_STREQ(a_cClass, "msctls_statusbar32");
        }
        // The render window keeps the asked size; a status bar grows the frame instead. The
        // pop-up frame keeps the size adjusted for the windowed style.
        EXPECT_EQ(m_poWindow->GetWindowWidth(), 1024);
        EXPECT_EQ(m_poWindow->GetWindowHeight(), 768);
        RECT oClient;
        GetClientRect(hFrame, &oClient);
        // The 28 are the windowed frame's borders: 25 pixels above the client area and 3 below. A
        // pop-up has no borders, so its client area is the full 796. The 20 are the height of the
        // status bar.
        EXPECT_EQ(oClient.bottom, roCase.m_iFullScreen ? 768 + 28 : roCase.m_bStatusBar ? 768 + 20 : 768);
        EXPECT_EQ(RegSignal_GetWindowHandle()->Fire0(), hFrame);
        EXPECT_EQ(RegSignal_GetWindowWidth()->Fire0(), 1024);
        // The window must be gone before the simulated desktop is reset, and both before the next
        // case, so that no slot or window of this case answers in the next.
        m_poWindow.reset();
        Win_fn_vReset();
    }
}

TEST_F(GFWindowTest, StatusBarPartEdges)
{
    struct
    {
        i32x m_iParts, m_iWidth;
        // Edge i is (i + 1) * width / parts, rounded down: for 1000 over 6 the first is 166 and
        // the fifth 833. Multiplying first makes the last edge equal the width; six parts of 166
        // would stop at 996.
        std::vector<i32x> m_oEdges;
    } a_oCases[] = {
        {6, 1000, {166, 333, 500, 666, 833, 1000}},
        {1, 640, {640}},
        {3, 1024, {341, 682, 1024}},
    };
    for (auto &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_iWidth);
        ASSERT_NE(m_fn_hCreate(roCase.m_iParts, 0, roCase.m_iWidth, 600), nullptr);
        EXPECT_EQ(s_fn_oParts(m_poWindow->GetStatusBarHandle()), roCase.m_oEdges);
        m_poWindow.reset();
        Win_fn_vReset();
    }
    // A resize lays the parts out again and gives the render window what the bar leaves.
    HWND hFrame = m_fn_hCreate(6);
    // The message carries the new client size. Of its 620 rows the bar takes 20, which leaves the
    // 600 expected below.
    SendMessage(hFrame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1000, 620));
    EXPECT_EQ(s_fn_oParts(m_poWindow->GetStatusBarHandle()), (std::vector<i32x>{166, 333, 500, 666, 833, 1000}));
    EXPECT_EQ(m_poWindow->GetWindowWidth(), 1000);
    EXPECT_EQ(m_poWindow->GetWindowHeight(), 600);
    // The scale is the reference size of 1024 by 768 over the render size: 1024 / 1000 is 1.024
    // and 768 / 600 is 1.28.
    EXPECT_FLOAT_EQ(m_poWindow->GetReferenceScaleX(), 1.024f);
    EXPECT_FLOAT_EQ(m_poWindow->GetReferenceScaleY(), 1.28f);
}

TEST_F(GFWindowTest, MinimisedSizeKeepsRenderSizeAndScale)
{
    HWND hFrame = m_fn_hCreate(6);
    SendMessage(hFrame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 620));
    // Covers each dimension being zero alone as well as both. Taken as a real size, a zero would
    // end up as a divisor in the scale, and a height of 0 less the bar would be -20.
    for (LPARAM lSize : {MAKELPARAM(0, 0), MAKELPARAM(0, 600), MAKELPARAM(800, 0)})
    {
        EXPECT_EQ(SendMessage(hFrame, WM_SIZE, SIZE_MINIMIZED, lSize), 0);
        EXPECT_EQ(m_poWindow->GetWindowWidth(), 800);
        EXPECT_EQ(m_poWindow->GetWindowHeight(), 600);
        EXPECT_FLOAT_EQ(m_poWindow->GetReferenceScaleX(), 1.28f);
        EXPECT_FLOAT_EQ(m_poWindow->GetReferenceScaleY(), 1.28f);
    }
}

TEST_F(GFWindowTest, FailedFrameCreationReturnsNullWithoutRenderWindowOrSlots)
{
    // The first window created is the frame. Six parts are asked for so that a status bar would be
    // due if creation went on.
    Win_fn_vFailNthCreateWindow(1);
    EXPECT_EQ(m_fn_hCreate(6), nullptr);
    EXPECT_EQ(m_poWindow->GetRenderWindowHandle(), nullptr);
    EXPECT_EQ(m_poWindow->GetStatusBarHandle(), nullptr);
    EXPECT_EQ(Win_fn_uiGetWindowCount(), 0u);
    // The GFWindow object is still alive here, so the zero counts mean that its slots were not
    // connected, not that a destructor removed them.
    EXPECT_EQ(RegSignal_KeyState()->m_fn_iGetNumPeers(), 0);
    EXPECT_EQ(RegSignal_DebugDisplay()->m_fn_iGetNumPeers(), 0);
}

TEST_F(GFWindowTest, InputMessagesFireTheirSignals)
{
    HWND hFrame = m_fn_hCreate(0);
    GFTest_CRecorders oRec;
    oRec.m_fn_vAdd<i32x>(RegSignal_ShowMouse(), "ShowMouse");
    oRec.m_fn_vAdd<f32x, f32x>(RegSignal_MouseMove(), "MouseMove");
    oRec.m_fn_vAdd<f32x, f32x>(RegSignal_RelMouseMove(), "RelMouseMove");
    oRec.m_fn_vAdd<f32x>(RegSignal_MouseRoll(), "MouseRoll");
    oRec.m_fn_vAdd<i32x, i32x>(RegSignal_KeyDown(), "KeyDown");
    oRec.m_fn_vAdd<i32x>(RegSignal_KeyUp(), "KeyUp");
    oRec.m_fn_vAdd<i32x, i32x>(GFSignal_Char(), "Char");
    // Must follow the index order of GFSignal_MouseButton, and the loop below reads one name per
    // signal, so a new button signal needs a name here.
    const char *a_szButtons[] = {"LDown", "LUp", "LDouble", "RDown", "RUp", "RDouble", "MDown", "MUp", "MDouble"};
    for (i32x i = 0; i < GF_C_iNumMouseButtonSignals; ++i)
        oRec.m_fn_vAdd<f32x, f32x>(GFSignal_MouseButton(i), a_szButtons[i]);
    // The client area starts 3 pixels right and 25 down of the frame at (0, 0).
    struct
    {
        UINT m_uiMsg;
        WPARAM m_wParam;
        LPARAM m_lParam;
        // Cursor position in screen pixels, applied for WM_MOUSEMOVE alone.
        POINT m_oCursor;
        // WM_SETCURSOR answers 1, which tells Windows to stop processing it, so the default
        // handler does not set a cursor again.
        LRESULT m_iResult;
        std::vector<std::string> m_oFired;
    } a_oCases[] = {
        {WM_SETCURSOR, 0, 0, {0, 0}, 1, {"ShowMouse 1"}},
        {WM_LBUTTONDOWN, 0, 0, {0, 0}, 0, {"LDown 0 0"}},
        {WM_MOUSEMOVE, 0, 0, {103, 75}, 0, {"MouseMove 100 50", "RelMouseMove 100 50"}},
        {WM_MOUSEMOVE, 0, 0, {113, 95}, 0, {"MouseMove 110 70", "RelMouseMove 10 20"}},
        {WM_RBUTTONUP, 0, 0, {0, 0}, 0, {"RUp 110 70"}},
        {WM_MBUTTONDBLCLK, 0, 0, {0, 0}, 0, {"MDouble 110 70"}},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, -240), 0, {0, 0}, 0, {"MouseRoll -240"}},
        {WM_KEYDOWN, 'C', 0x2E0001, {0, 0}, 0, {"KeyDown 67 3014657"}},
        {WM_SYSKEYDOWN, VK_MENU, 1, {0, 0}, 0, {"KeyDown 18 1"}},
        {WM_KEYUP, 'C', 0, {0, 0}, 0, {"KeyUp 67"}},
        {WM_SYSKEYUP, VK_MENU, 0, {0, 0}, 0, {"KeyUp 18"}},
        {WM_CHAR, 'c', 1, {0, 0}, 0, {"Char 99 1"}},
    };
    // The order matters, because the window remembers the mouse position. (103, 75) on screen is
    // (100, 50) in the client area; moving on to (113, 95) gives (110, 70) and a relative move of
    // (10, 20). The button messages after it report (110, 70), not the zeros in their own lParam.
    for (auto &roCase : a_oCases)
    {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << roCase.m_uiMsg);
        oRec.m_oLog.clear();
        if (roCase.m_uiMsg == WM_MOUSEMOVE)
            SetCursorPos(roCase.m_oCursor.x, roCase.m_oCursor.y);
        EXPECT_EQ(SendMessage(hFrame, roCase.m_uiMsg, roCase.m_wParam, roCase.m_lParam), roCase.m_iResult);
        EXPECT_EQ(oRec.m_oLog, roCase.m_oFired);
    }
    // WM_SETCURSOR hides the system cursor.
    EXPECT_EQ(Win_fn_hGetCursor(), nullptr);
}

TEST_F(GFWindowTest, QuerySlotsAnswerTheStateAtTheirCall)
{
    HWND hFrame = m_fn_hCreate(0);
    Win_fn_vSetKeyState('A', true);
    PostMessage(hFrame, WM_KEYDOWN, 'A', 0);
    Win_fn_vSetKeyState('B', true);
    PostMessage(hFrame, WM_KEYDOWN, 'B', 0);
    Win_fn_vSetKeyState('A', false);
    // The queue still holds A's key-down, but the key is up now.
    EXPECT_EQ(RegSignal_KeyState()->Fire1('A'), 0);
    EXPECT_EQ(RegSignal_KeyState()->Fire1('B'), 1);
    EXPECT_EQ(RegSignal_KeyState()->Fire1(VK_SPACE), 0);
    SetCursorPos(53, 45);
    f32x a_fPos[2] = {-1.0f, -1.0f};
    // The slot fills the caller's array and returns its address. The -1 values make an array left
    // untouched visible, and (53, 45) less the frame offset of (3, 25) gives (50, 20).
    EXPECT_EQ(RegSignal_MousePos()->Fire1(a_fPos), a_fPos);
    EXPECT_FLOAT_EQ(a_fPos[0], 50.0f);
    EXPECT_FLOAT_EQ(a_fPos[1], 20.0f);
}

TEST_F(GFWindowTest, DebugDisplayWritesShownPartsOnly)
{
    HWND hFrame = m_fn_hCreate(3);
    HWND hBar = m_poWindow->GetStatusBarHandle();
    // With three parts the valid indices are 0 to 2. The calls that follow try the nearest index
    // on either side, 3 and -1, and must write nowhere.
    RegSignal_DebugDisplay()->Fire2(2, "third");
    RegSignal_DebugDisplay()->Fire2(3, "beyond");
    RegSignal_DebugDisplay()->Fire2(-1, "before");
    EXPECT_EQ(s_fn_oStatusText(hBar, 2), "third");
    EXPECT_EQ(s_fn_oStatusText(hBar, 0), "");
    EXPECT_EQ(SendMessage(hBar, SB_GETTEXTLENGTH, 3, 0), 0);
    // Destruction removes the bar and gives the frame its former height back.
    RECT oBefore;
    GetWindowRect(hFrame, &oBefore);
    m_poWindow.reset();
    EXPECT_FALSE(IsWindow(hBar));
    RECT oAfter;
    // The frame is still there after the GFWindow is destroyed, so its rectangle can be read
    // again. It has lost the bar's 20 pixels at the bottom.
    GetWindowRect(hFrame, &oAfter);
    EXPECT_EQ(oBefore.bottom - oAfter.bottom, 20);
    EXPECT_EQ(RegSignal_DebugDisplay()->m_fn_iGetNumPeers(), 0);
}

TEST_F(GFWindowTest, MainLoopNeverDispatchesQuitAndEndsOnce)
{
    HWND hFrame = m_fn_hCreate(0);
    GFTest_CRecorders oRec;
    oRec.m_fn_vAdd<>(RegSignal_Loop(), "Loop");
    oRec.m_fn_vAdd<>(GFSignal_EndLoop(), "EndLoop");
    oRec.m_fn_vAdd<i32x>(RegSignal_KeyUp(), "KeyUp");
    PostMessage(hFrame, WM_KEYUP, 'Q', 0);
    PostMessage(hFrame, WM_DESTROY, 0, 0);
    PostMessage(hFrame, WM_KEYUP, 'W', 7);
    // The result is the wParam of the last message dispatched, here the key 'W', and not the exit
    // code carried by the quit message.
    EXPECT_EQ(m_poWindow->MainLoop(), 'W');
    // The quit message waits for the posted messages; "Loop" never ran because the queue was
    // never empty before it.
    EXPECT_EQ(oRec.m_oLog, (std::vector<std::string>{"KeyUp 81", "KeyUp 87", "EndLoop"}));
    EXPECT_EQ(Win_fn_uiGetQueueLength(), 0u);
}

TEST_F(GFWindowTest, MainLoopEndsOnANonZeroLoopAnswer)
{
    m_fn_hCreate(0);
    GFTest_CRecorders oRec;
    // The 5 is the recorder's answer to the signal. With an empty queue the loop fires "Loop" at
    // once, and any answer but zero ends it with that value.
    oRec.m_fn_vAdd<>(RegSignal_Loop(), "Loop", 5);
    oRec.m_fn_vAdd<>(GFSignal_EndLoop(), "EndLoop");
    EXPECT_EQ(m_poWindow->MainLoop(), 5);
    EXPECT_EQ(oRec.m_oLog, (std::vector<std::string>{"Loop", "EndLoop"}));
    // Close posts WM_DESTROY, whose handling posts the quit.
    m_poWindow->Close();
    // The recorder is still connected and would answer 5, so the 0 shows that the quit ended this
    // run before "Loop" was fired again.
    EXPECT_EQ(m_poWindow->MainLoop(), 0);
}

TEST_F(GFWindowTest, NoResourceLibraryNoTweakDialog)
{
    m_fn_hCreate(0);
    EXPECT_EQ(m_poWindow->GetTweakDialog(), nullptr);
    EXPECT_EQ(RegSignal_TweakProperties()->m_fn_iGetNumPeers(), 0);
    // With no slot connected the signal answers 0 and nobody receives the arguments, so any
    // pointers will do.
    EXPECT_EQ(RegSignal_TweakProperties()->Fire3(this, this, "nothing"), 0);
}

TEST_F(GFWindowTest, SystemDescriptionMeasuresUnderAScriptedCounter)
{
    struct
    {
        std::vector<i64x> m_oReadings;
        i64x m_llFrequency;
    } a_oCases[] = {
        {{0, 4000, 9000, 12000}, 1000000}, // the spin ends on the counter's own readings
        {{100}, 1000000},                  // and past the script, one count per reading
        {{0, 20000}, 50},                  // a counter below 100 Hz leaves the frequency 0
    };
    for (auto &roCase : a_oCases)
    {
        // The script must be in place before the GFWindow is constructed, since the constructor
        // does the measuring.
        Plat_fn_vScriptPerformanceCounter(roCase.m_oReadings.data(), ui32x(roCase.m_oReadings.size()), roCase.m_llFrequency);
        GFWindow oWindow;
        EXPECT_GT(oWindow.GetPhysicalMemory(), 0);
        // One change raises the thread's priority for the measurement and one puts it back, as the
        // next line confirms.
        EXPECT_EQ(Win_fn_iGetPriorityChanges(), 2);
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
        if (roCase.m_llFrequency < 100)
        {
            EXPECT_EQ(oWindow.GetProcessorFrequency(), 0);
        }
        // Every case expects exactly two priority changes, so the count has to start from zero
        // again.
        Win_fn_vReset();
    }
}
