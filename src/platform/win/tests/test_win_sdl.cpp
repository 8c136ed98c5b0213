// The SDL2 backend under SDL's dummy video driver (nothing is shown): pushed SDL events come out
// of the queue as the WM_* messages the game window reads, and key states follow them.
#include "platform/win/Win_Test.h"
#include "platform/d3d9/D3D9_Test.h"
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>

namespace
{
LRESULT s_fn_lProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam) { return DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam); }

// SetUp builds a frame on the SDL backend and empties the queue. Each test then pushes SDL events
// for that window and reads the resulting messages with m_fn_oPump.
struct WinSdlTest : testing::Test
{
    HWND m_hFrame = nullptr;
    Uint32 m_uiWindowId = 0;
    void SetUp() override
    {
        // SDL reads this variable when its video part starts, so it has to be set before
        // Win_fn_bUseSdl(true).
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        Win_fn_vReset();
        // A skip here leaves SetUp at once and the test body does not run, so a machine without
        // SDL video reports skipped tests, not failed ones. TearDown still runs.
        if (!Win_fn_bUseSdl(true))
            GTEST_SKIP() << "SDL video could not start: " << SDL_GetError();
        WNDCLASSEX oClass = {};
        oClass.cbSize = sizeof(oClass);
        oClass.lpfnWndProc = &s_fn_lProc;
        oClass.lpszClassName = "Sdl Test";
        RegisterClassEx(&oClass);
        // The size is that of the whole window: 3 pixels of border on each side and 25 above the
        // client area leave 326 - 6 = 320 by 268 - 28 = 240.
        m_hFrame = CreateWindowEx(0, "Sdl Test", "Frame", WS_CAPTION, 0, 0, 326, 268, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hFrame, nullptr);
        SDL_Window *poWindow = static_cast<SDL_Window *>(Win_fn_pGetSdlWindow(m_hFrame));
        ASSERT_NE(poWindow, nullptr);
        m_uiWindowId = Win_fn_uiGetSdlWindowId(m_hFrame);
        EXPECT_EQ(SDL_GetWindowFromID(m_uiWindowId), poWindow);
        int iWidth = 0, iHeight = 0;
        SDL_GetWindowSize(poWindow, &iWidth, &iHeight);
        EXPECT_EQ(iWidth, 320); // the client area
        EXPECT_EQ(iHeight, 240);
        MSG oMsg;
        // Messages left from creating the window are thrown away, because the tests check the
        // exact number of messages they get.
        while (PeekMessage(&oMsg, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }
    void TearDown() override
    {
        Win_fn_vReset();
        UnregisterClass("Sdl Test", nullptr);
        // The environment belongs to the whole process, so the variable must not stay set for
        // tests that run later.
        unsetenv("SDL_VIDEODRIVER");
    }
    // Takes messages for any window in queue order until none is left. They are collected but not
    // dispatched, so the window procedure does not act on them.
    std::vector<MSG> m_fn_oPump()
    {
        std::vector<MSG> oMessages;
        MSG oMsg;
        while (PeekMessage(&oMsg, nullptr, 0, 0, PM_REMOVE))
            oMessages.push_back(oMsg);
        return oMessages;
    }
    // Only the scancode is filled in and keysym.sym stays 0, so the translation has to work from
    // the physical key. SDL_PushEvent copies the event, which lets a local be used.
    void m_fn_vPushKey(Uint32 _uiType, SDL_Scancode _eScancode)
    {
        SDL_Event oEvent = {};
        oEvent.type = _uiType;
        oEvent.key.windowID = m_uiWindowId;
        oEvent.key.state = _uiType == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        oEvent.key.keysym.scancode = _eScancode;
        SDL_PushEvent(&oEvent);
    }
};
} // namespace

TEST_F(WinSdlTest, EveryKeyTheGameReads)
{
    struct
    {
        SDL_Scancode m_eScancode;
        // The two differ for the right-hand modifiers: the message for right Shift carries
        // VK_SHIFT, while its own state is kept under VK_RSHIFT.
        i32x m_iMessageKey, m_iStateKey;
        // Expected bit 24 of lParam. It is set for the arrow and paging keys and right Ctrl, but
        // not for the keypad digits or right Shift.
        bool m_bExtended;
    } a_oCases[] = {
        {SDL_SCANCODE_SPACE, VK_SPACE, VK_SPACE, false},     {SDL_SCANCODE_END, VK_END, VK_END, true},
        {SDL_SCANCODE_LEFT, VK_LEFT, VK_LEFT, true},         {SDL_SCANCODE_RIGHT, VK_RIGHT, VK_RIGHT, true},
        {SDL_SCANCODE_UP, VK_UP, VK_UP, true},               {SDL_SCANCODE_DOWN, VK_DOWN, VK_DOWN, true},
        {SDL_SCANCODE_PAGEUP, VK_PRIOR, VK_PRIOR, true},     {SDL_SCANCODE_PAGEDOWN, VK_NEXT, VK_NEXT, true},
        {SDL_SCANCODE_KP_2, VK_NUMPAD2, VK_NUMPAD2, false},  {SDL_SCANCODE_KP_4, VK_NUMPAD4, VK_NUMPAD4, false},
        {SDL_SCANCODE_KP_6, VK_NUMPAD6, VK_NUMPAD6, false},  {SDL_SCANCODE_KP_8, VK_NUMPAD8, VK_NUMPAD8, false},
        {SDL_SCANCODE_RSHIFT, VK_SHIFT, VK_RSHIFT, false},   {SDL_SCANCODE_RCTRL, VK_CONTROL, VK_RCONTROL, true},
        {SDL_SCANCODE_C, 'C', 'C', false},                   {SDL_SCANCODE_V, 'V', 'V', false},
        {SDL_SCANCODE_B, 'B', 'B', false},                   {SDL_SCANCODE_N, 'N', 'N', false},
        {SDL_SCANCODE_Q, 'Q', 'Q', false},                   {SDL_SCANCODE_S, 'S', 'S', false},
        {SDL_SCANCODE_K, 'K', 'K', false},                   {SDL_SCANCODE_7, '7', '7', false},
    };
    for (auto &roCase : a_oCases)
    {
        SCOPED_TRACE(SDL_GetScancodeName(roCase.m_eScancode));
        m_fn_vPushKey(SDL_KEYDOWN, roCase.m_eScancode);
        std::vector<MSG> oDown = m_fn_oPump();
        // Must stop the test on failure, since oDown[0] is read next. Exactly one message also
        // means that a letter key brings no WM_CHAR with it; characters come from SDL_TEXTINPUT.
        ASSERT_EQ(oDown.size(), 1u);
        EXPECT_EQ(oDown[0].hwnd, m_hFrame);
        EXPECT_EQ(oDown[0].message, UINT(WM_KEYDOWN));
        EXPECT_EQ(oDown[0].wParam, WPARAM(roCase.m_iMessageKey));
        // Bits 16 to 23 hold the low byte of the SDL scancode, not a PC keyboard code: Space gives
        // 44.
        EXPECT_EQ((oDown[0].lParam >> 16) & 0xff, LPARAM(roCase.m_eScancode & 0xff));
        EXPECT_EQ(((oDown[0].lParam >> 24) & 1) != 0, roCase.m_bExtended);
        EXPECT_TRUE(GetAsyncKeyState(roCase.m_iStateKey) & 0x8000);
        // Holding right Shift must show under the general VK_SHIFT as well as under VK_RSHIFT.
        EXPECT_TRUE(GetAsyncKeyState(roCase.m_iMessageKey) & 0x8000);
        m_fn_vPushKey(SDL_KEYUP, roCase.m_eScancode);
        std::vector<MSG> oUp = m_fn_oPump();
        ASSERT_EQ(oUp.size(), 1u);
        EXPECT_EQ(oUp[0].message, UINT(WM_KEYUP));
        EXPECT_EQ(oUp[0].wParam, WPARAM(roCase.m_iMessageKey));
        // Bits 30 and 31 are the previous-state and release flags; the check passes when at least
        // one of them is set.
        EXPECT_NE(ui32x(oUp[0].lParam) & 0xC0000000u, 0u);
        EXPECT_FALSE(GetAsyncKeyState(roCase.m_iStateKey) & 0x8000);
    }
}

TEST_F(WinSdlTest, TextMotionWheelAndButtons)
{
    SDL_Event oEvent = {};
    oEvent.type = SDL_TEXTINPUT;
    oEvent.text.windowID = m_uiWindowId;
    // UTF-8 sequences of one, two and three bytes. Only the first two characters are expected as
    // WM_CHAR, 0x61 and 0xE9; the euro sign, U+20AC, yields no message.
    SDL_strlcpy(oEvent.text.text, "a\xC3\xA9\xE2\x82\xAC", sizeof(oEvent.text.text)); // a, e acute, euro sign
    SDL_PushEvent(&oEvent);
    // SDL_Event is a union, so bytes of the text would otherwise show up as fields of the motion
    // event.
    oEvent = {};
    oEvent.type = SDL_MOUSEMOTION;
    oEvent.motion.windowID = m_uiWindowId;
    oEvent.motion.x = 40;
    oEvent.motion.y = 30;
    SDL_PushEvent(&oEvent);
    oEvent = {};
    oEvent.type = SDL_MOUSEWHEEL;
    oEvent.wheel.windowID = m_uiWindowId;
    // One notch towards the user. It is expected as -120, one Windows wheel step, in the high word
    // of wParam.
    oEvent.wheel.y = -1;
    SDL_PushEvent(&oEvent);
    struct
    {
        Uint32 m_uiType;
        // A press with two clicks is expected as WM_RBUTTONDBLCLK in place of WM_RBUTTONDOWN.
        Uint8 m_uiButton, m_uiClicks;
    } a_oButtons[] = {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1}, {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1},
                      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2}, {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1}};
    for (auto &roButton : a_oButtons)
    {
        oEvent = {};
        oEvent.type = roButton.m_uiType;
        oEvent.button.windowID = m_uiWindowId;
        oEvent.button.button = roButton.m_uiButton;
        oEvent.button.clicks = roButton.m_uiClicks;
        oEvent.button.x = 40;
        oEvent.button.y = 30;
        SDL_PushEvent(&oEvent);
    }
    std::vector<MSG> oMessages = m_fn_oPump();
    struct
    {
        UINT m_uiMsg;
        WPARAM m_wParam;
    } a_oExpected[] = {
        {WM_CHAR, 'a'},          {WM_CHAR, 0xE9},        {WM_MOUSEMOVE, 0},   {WM_MOUSEWHEEL, MAKEWPARAM(0, -120)},
        {WM_LBUTTONDOWN, 0},     {WM_LBUTTONUP, 0},      {WM_RBUTTONDBLCLK, 0}, {WM_MBUTTONUP, 0},
    };
    // Equal sizes are needed before the loop, which indexes both lists with one counter, and
    // before oMessages[2] below.
    ASSERT_EQ(oMessages.size(), std::size(a_oExpected));
    for (size_t i = 0; i < oMessages.size(); ++i)
    {
        EXPECT_EQ(oMessages[i].message, a_oExpected[i].m_uiMsg) << i;
        EXPECT_EQ(oMessages[i].wParam, a_oExpected[i].m_wParam) << i;
    }
    EXPECT_EQ(oMessages[2].lParam, MAKELPARAM(40, 30));
    // The cursor follows the mouse in screen coordinates.
    POINT oCursor;
    GetCursorPos(&oCursor);
    // The frame stands at 0,0, so the client point 40,30 moves by the border and caption: 40 + 3 =
    // 43 and 30 + 25 = 55.
    EXPECT_EQ(oCursor.x, 43);
    EXPECT_EQ(oCursor.y, 55);
    ScreenToClient(m_hFrame, &oCursor);
    EXPECT_EQ(oCursor.x, 40);
    EXPECT_EQ(oCursor.y, 30);
    // The right button was pressed and no release was pushed for it, so it still counts as held.
    EXPECT_TRUE(GetAsyncKeyState(VK_RBUTTON) & 0x8000);
}

TEST_F(WinSdlTest, DeviceWindowsPresentInTheirFramesSdlWindow)
{
    HWND hRender = CreateWindowEx(0, "Sdl Test", "", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, m_hFrame, nullptr, nullptr, nullptr);
    ASSERT_NE(hRender, nullptr);
    D3D9_PFN_WINDOW_SOURCE pfnSource = D3D9_fn_pfnGetWindowSource();
    ASSERT_NE(pfnSource, nullptr);
    // The child window has no SDL window of its own, so the lookup has to climb to the frame and
    // give the same result as for the frame itself.
    EXPECT_EQ(pfnSource(hRender), Win_fn_pGetSdlWindow(m_hFrame));
    EXPECT_EQ(pfnSource(m_hFrame), Win_fn_pGetSdlWindow(m_hFrame));
    EXPECT_EQ(pfnSource(nullptr), nullptr);
    // Switching the backend off must also withdraw the lookup function from the D3D9 side.
    Win_fn_bUseSdl(false);
    EXPECT_EQ(D3D9_fn_pfnGetWindowSource(), nullptr);
}

TEST_F(WinSdlTest, QuitClosesTheWindow)
{
    SDL_Event oEvent = {};
    // SDL_QUIT names no window, so the backend itself has to choose the one that gets WM_CLOSE.
    oEvent.type = SDL_QUIT;
    SDL_PushEvent(&oEvent);
    std::vector<MSG> oMessages = m_fn_oPump();
    ASSERT_EQ(oMessages.size(), 1u);
    EXPECT_EQ(oMessages[0].message, UINT(WM_CLOSE));
    // The message goes through s_fn_lProc to DefWindowProc, whose answer to WM_CLOSE is to destroy
    // the window. The check below thus also proves that the message was addressed to the frame.
    DispatchMessage(&oMessages[0]);
    EXPECT_FALSE(IsWindow(m_hFrame));
    EXPECT_EQ(Win_fn_poFindScancode(SDL_SCANCODE_UNKNOWN), nullptr);
}
