// The Win32 stand-in, headless: geometry, the queue, controls, dialogs and the colour chooser.
#include "platform/win/Win_Test.h"
#include "platform/d3d9/D3D9_Test.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Drives the simulated Win32 layer through its public calls and compares results and message order
// with fixed values. A fixture gives each test an empty desktop and one registered class whose
// procedure records what it receives. Dialog tests feed input through the queue from WM_INITDIALOG
// and read the outcome from the result of the modal call. Tables of cases often run against one
// control or template, so the order of their rows can matter.
std::vector<UINT> g_oSeen;
// Records first and then takes the default action, so the windows still keep text and close as
// usual.
LRESULT s_fn_lRecordProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    g_oSeen.push_back(_uiMsg);
    return DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam);
}

struct WinTest : testing::Test
{
    void SetUp() override
    {
        Win_fn_vReset();
        g_oSeen.clear();
        WNDCLASSEX oClass = {};
        oClass.cbSize = sizeof(oClass);
        oClass.lpfnWndProc = &s_fn_lRecordProc;
        oClass.lpszClassName = "Test Class";
        ASSERT_NE(RegisterClassEx(&oClass), 0);
    }
    void TearDown() override
    {
        // The windows must go before the class does, because UnregisterClass refuses while one of
        // its windows lives. The next SetUp would then fail to register the name again.
        Win_fn_vReset();
        UnregisterClass("Test Class", nullptr);
    }
};

// The tests find these controls by their ids: 7 for the edit field, 8 for the check box.
const Win_SDialogItem s_a_oItems[] = {
    {"EDIT", "start", 7, WS_VISIBLE, 0, 0, 50, 12},
    {"BUTTON", "Check", 8, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 20, 50, 12},
    {"COMBOBOX", "", 9, WS_VISIBLE | CBS_DROPDOWNLIST, 0, 40, 50, 80},
};
// WS_VISIBLE is left out, so a dialog made from this template starts hidden, which the dialog test
// checks.
const Win_SDialogTemplate s_oTemplate = {"Test", WS_POPUP | WS_CAPTION, 100, 80, s_a_oItems, 3};

std::vector<UINT> g_oDialogSeen;
INT_PTR s_fn_iDialogProc(HWND _hDlg, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    g_oDialogSeen.push_back(_uiMsg);
    if (_uiMsg == WM_COMMAND && LOWORD(_wParam) == IDOK)
    {
        // 42 differs from IDOK, which proves that the modal call returns EndDialog's value and not
        // the command's id.
        EndDialog(_hDlg, 42);
        return TRUE;
    }
    if (_uiMsg == WM_COMMAND && LOWORD(_wParam) == IDCANCEL)
    {
        EndDialog(_hDlg, IDCANCEL);
        return TRUE;
    }
    return _uiMsg == WM_INITDIALOG ? TRUE : FALSE;
}
} // namespace

TEST_F(WinTest, FramesChildrenAndClientCoordinates)
{
    RECT oRect = {0, 0, 640, 480};
    AdjustWindowRect(&oRect, WS_CAPTION | WS_SYSMENU, FALSE);
    EXPECT_EQ(oRect.left, -3);
    EXPECT_EQ(oRect.top, -25);
    EXPECT_EQ(oRect.right, 643);
    EXPECT_EQ(oRect.bottom, 483);
    RECT oPopup = {0, 0, 640, 480};
    AdjustWindowRect(&oPopup, WS_POPUP, FALSE);
    EXPECT_EQ(oPopup.bottom, 480);
    // The class was registered as "Test Class", so this also checks that case is ignored. The
    // outer size is the client size plus the frame: 640 + 6 by 480 + 28.
    HWND hFrame = CreateWindowEx(0, "test class", "Frame", WS_CAPTION, 10, 20, 646, 508, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hFrame, nullptr);
    // Creation sends WM_CREATE then WM_SIZE with the client size.
    EXPECT_EQ(g_oSeen, (std::vector<UINT>{WM_CREATE, WM_SIZE}));
    RECT oClient;
    GetClientRect(hFrame, &oClient);
    EXPECT_EQ(oClient.right, 640);
    EXPECT_EQ(oClient.bottom, 480);
    HWND hChild = CreateWindowEx(0, "Test Class", "", WS_CHILD, 5, 6, 100, 50, hFrame, nullptr, nullptr, nullptr);
    ASSERT_NE(hChild, nullptr);
    EXPECT_FALSE(IsWindowVisible(hChild));
    ShowWindow(hChild, SW_SHOW);
    EXPECT_FALSE(IsWindowVisible(hChild)); // its frame is still hidden
    ShowWindow(hFrame, SW_SHOWNORMAL);
    EXPECT_TRUE(IsWindowVisible(hChild));
    // Frame position, frame thickness, child position and the wanted offset add up to (25, 60), so
    // the child should see (7, 9).
    POINT oPoint = {10 + 3 + 5 + 7, 20 + 25 + 6 + 9};
    ASSERT_TRUE(ScreenToClient(hChild, &oPoint));
    EXPECT_EQ(oPoint.x, 7);
    EXPECT_EQ(oPoint.y, 9);
    ASSERT_TRUE(ClientToScreen(hChild, &oPoint));
    EXPECT_EQ(oPoint.x, 10 + 3 + 5 + 7);
    EXPECT_EQ(oPoint.y, 20 + 25 + 6 + 9);
    // Two refusals: a class nobody registered, and a child window without a parent.
    EXPECT_EQ(CreateWindowEx(0, "No Such Class", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindowEx(0, "Test Class", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Destroying the frame takes the child along; stale handles are refused everywhere.
    EXPECT_TRUE(DestroyWindow(hFrame));
    EXPECT_FALSE(IsWindow(hChild));
    // The child was destroyed only through its parent, so this checks that its handle died as well
    // and not just the frame's.
    EXPECT_FALSE(PostMessage(hChild, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(hFrame, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_FALSE(ScreenToClient(hFrame, &oPoint));
    EXPECT_FALSE(ClientToScreen(hFrame, &oPoint));
}

TEST_F(WinTest, QueueOrderFiltersAndQuitLast)
{
    HWND hWnd = CreateWindowEx(0, "Test Class", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND hOther = CreateWindowEx(0, "Test Class", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Posted before the other messages on purpose; it must still be the last one read.
    PostQuitMessage(3);
    PostMessage(hWnd, WM_USER + 1, 1, 0);
    PostMessage(hOther, WM_USER + 2, 2, 0);
    PostMessage(nullptr, WM_USER + 3, 3, 0);
    MSG oMsg;
    // Looks past the first window's message by the window filter and leaves its find in the queue,
    // so the loop below must meet it again in its old place.
    ASSERT_TRUE(PeekMessage(&oMsg, hOther, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(oMsg.message, UINT(WM_USER + 2));
    std::vector<UINT> oOrder;
    while (PeekMessage(&oMsg, nullptr, 0, 0, PM_REMOVE))
    {
        oOrder.push_back(oMsg.message);
        if (oMsg.message == WM_QUIT)
        {
            // The exit code given to PostQuitMessage travels in wParam.
            EXPECT_EQ(oMsg.wParam, 3u);
        }
    }
    EXPECT_EQ(oOrder, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_QUIT}));
    // A destroyed window's waiting messages go with it.
    PostMessage(hWnd, WM_USER, 0, 0);
    DestroyWindow(hWnd);
    EXPECT_FALSE(PeekMessage(&oMsg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WinTest, KeyStatesShareLeftAndRight)
{
    struct
    {
        // One key is set, then the keys that must read as down and those that must stay up are
        // checked. It is released before the next row, so rows do not affect each other.
        i32x m_iSet;
        std::vector<i32x> m_oDown, m_oUp;
    } a_oCases[] = {
        {VK_RSHIFT, {VK_RSHIFT, VK_SHIFT}, {VK_LSHIFT, VK_CONTROL}},
        {VK_RCONTROL, {VK_RCONTROL, VK_CONTROL}, {VK_LCONTROL, VK_SHIFT}},
        {VK_SPACE, {VK_SPACE}, {VK_END}},
    };
    for (auto &roCase : a_oCases)
    {
        Win_fn_vSetKeyState(roCase.m_iSet, true);
        for (i32x iKey : roCase.m_oDown)
            EXPECT_TRUE(GetAsyncKeyState(iKey) & 0x8000) << iKey;
        for (i32x iKey : roCase.m_oUp)
            EXPECT_FALSE(GetAsyncKeyState(iKey) & 0x8000) << iKey;
        Win_fn_vSetKeyState(roCase.m_iSet, false);
        EXPECT_FALSE(GetAsyncKeyState(roCase.m_iSet) & 0x8000);
    }
    // Codes outside 0 to 255 must read as up and not reach past the key table.
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(4096), 0);
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
}

TEST_F(WinTest, StatusBarAndComboBoxMessages)
{
    // 406 by 328 with a caption leaves a client area of 400 by 300. The bar is created with no
    // size at all, so the 400 by 20 found below comes from its own layout.
    HWND hFrame = CreateWindowEx(0, "Test Class", "", WS_CAPTION, 0, 0, 406, 328, nullptr, nullptr, nullptr, nullptr);
    HWND hBar = CreateWindowEx(0, STATUSCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hFrame, nullptr, nullptr, nullptr);
    ASSERT_NE(hBar, nullptr);
    RECT oBar;
    GetWindowRect(hBar, &oBar);
    EXPECT_EQ(oBar.bottom - oBar.top, 20);
    EXPECT_EQ(oBar.right - oBar.left, 400);
    i32x a_iRights[] = {100, 400};
    EXPECT_TRUE(SendMessage(hBar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(a_iRights)));
    EXPECT_TRUE(SendMessage(hBar, SB_SETTEXT, 1, reinterpret_cast<LPARAM>("second")));
    // Two parts were set, numbered 0 and 1, so part 2 does not exist and is refused.
    EXPECT_FALSE(SendMessage(hBar, SB_SETTEXT, 2, reinterpret_cast<LPARAM>("none")));
    EXPECT_EQ(SendMessage(hBar, SB_GETTEXTLENGTH, 1, 0), 6);

    HWND hCombo = CreateWindowEx(0, "ComboBox", "", WS_CHILD, 0, 0, 10, 10, hFrame, reinterpret_cast<HMENU>(9), nullptr, nullptr);
    for (const char *szItem : {"Alpha", "beta", "Gamma", "Beta"})
        SendMessage(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szItem));
    // The rows run in order on the same combo box, so each one depends on the state left by those
    // before it. Selecting 9 clears the selection, which is why the following CB_GETCURSEL expects
    // CB_ERR. Deleting item 0 of four leaves 3.
    struct
    {
        UINT m_uiMsg;
        WPARAM m_wParam;
        const char *m_szText;
        LRESULT m_iResult;
    } a_oCases[] = {
        {CB_GETCOUNT, 0, nullptr, 4},
        {CB_GETCURSEL, 0, nullptr, CB_ERR},
        {CB_FINDSTRINGEXACT, WPARAM(-1), "BETA", 1}, // no case, from the start
        {CB_FINDSTRINGEXACT, 1, "beta", 3},          // after the start index
        {CB_FINDSTRINGEXACT, WPARAM(-1), "Delta", CB_ERR},
        {CB_SETCURSEL, 2, nullptr, 2},
        {CB_GETLBTEXTLEN, 2, nullptr, 5},
        {CB_GETLBTEXTLEN, 4, nullptr, CB_ERR},
        {CB_SETCURSEL, 9, nullptr, CB_ERR},
        {CB_GETCURSEL, 0, nullptr, CB_ERR},
        {CB_DELETESTRING, 0, nullptr, 3},
        {CB_DELETESTRING, 7, nullptr, CB_ERR},
        {CB_RESETCONTENT, 0, nullptr, 0},
        {CB_GETCOUNT, 0, nullptr, 0},
    };
    for (auto &roCase : a_oCases)
        EXPECT_EQ(SendMessage(hCombo, roCase.m_uiMsg, roCase.m_wParam, reinterpret_cast<LPARAM>(roCase.m_szText)), roCase.m_iResult)
            << std::hex << roCase.m_uiMsg;
}

TEST_F(WinTest, DialogsFromLibraryTemplates)
{
    HMODULE hModule = Plat_fn_hAddModule("TestResource.dll");
    // The module is found whatever the case of its name, and the same handle comes back.
    EXPECT_EQ(LoadLibrary("testresource.DLL"), hModule);
    Win_fn_vAddDialogTemplate(hModule, 55, &s_oTemplate);
    g_oDialogSeen.clear();
    // Only template 55 was added, so 56 has to fail without creating a dialog.
    EXPECT_EQ(CreateDialogParam(hModule, MAKEINTRESOURCE(56), nullptr, &s_fn_iDialogProc, 0), nullptr);
    HWND hDlg = CreateDialogParam(hModule, MAKEINTRESOURCE(55), nullptr, &s_fn_iDialogProc, 0);
    ASSERT_NE(hDlg, nullptr);
    // Nothing may reach the dialog procedure after WM_INITDIALOG while the dialog is being
    // created.
    EXPECT_EQ(g_oDialogSeen.back(), UINT(WM_INITDIALOG));
    EXPECT_FALSE(IsWindowVisible(hDlg));
    char a_cText[4];
    EXPECT_EQ(GetDlgItemText(hDlg, 7, a_cText, 4), 3u); // bounded by the buffer
    EXPECT_STREQ(a_cText, "sta");
    EXPECT_TRUE(SetDlgItemText(hDlg, 7, "x"));
    EXPECT_EQ(GetDlgItemText(hDlg, 7, a_cText, 4), 1u);
    EXPECT_TRUE(CheckDlgButton(hDlg, 8, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(hDlg, 8), UINT(BST_CHECKED));
    EXPECT_EQ(GetDlgItem(hDlg, 99), nullptr);
    EXPECT_FALSE(SetDlgItemText(hDlg, 99, "x"));
    DestroyWindow(hDlg);

    // Modal dialogs run on the queue: a posted OK ends one with its result, an empty queue with -1.
    struct
    {
        std::vector<UINT> m_oPosted;
        INT_PTR m_iResult;
    } a_oCases[] = {{{}, -1}, {{WM_COMMAND}, 42}, {{WM_CLOSE}, IDCANCEL}};
    for (auto &roCase : a_oCases)
    {
        Win_fn_vSetKeyState(0, false);
        // Messages for the dialog are posted once it exists: from its WM_INITDIALOG.
        static std::vector<UINT> s_oPosted;
        s_oPosted = roCase.m_oPosted;
        auto pfnProc = [](HWND _hDlg, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam) -> INT_PTR {
            if (_uiMsg == WM_INITDIALOG)
                for (UINT uiMsg : s_oPosted)
                    PostMessage(_hDlg, uiMsg, uiMsg == WM_COMMAND ? IDOK : 0, 0);
            return s_fn_iDialogProc(_hDlg, _uiMsg, _wParam, _lParam);
        };
        EXPECT_EQ(DialogBoxParam(hModule, MAKEINTRESOURCE(55), nullptr, pfnProc, 0), roCase.m_iResult);
        // The modal call must have destroyed the dialog and its controls by the time it returns,
        // in the -1 case too.
        EXPECT_EQ(Win_fn_uiGetWindowCount(), 0u);
    }
    // A missing template gives -1, the same value as a dialog whose queue ran dry.
    EXPECT_EQ(DialogBoxParam(hModule, MAKEINTRESOURCE(57), nullptr, &s_fn_iDialogProc, 0), -1);
    Win_fn_vRemoveDialogTemplates(hModule);
    Plat_fn_vRemoveModule("TestResource.dll");
    // Once removed, the module can no longer be loaded. The second name was not added by this
    // test.
    EXPECT_EQ(LoadLibrary("TestResource.dll"), nullptr);
    EXPECT_EQ(LoadLibrary("GameFrameworkResource.dll"), nullptr);
}

TEST_F(WinTest, ChooseColorAnswersAsQueuedThenCancels)
{
    COLORREF a_uiCustom[16] = {};
    CHOOSECOLOR oChoose = {};
    oChoose.lStructSize = sizeof(oChoose);
    oChoose.lpCustColors = a_uiCustom;
    oChoose.Flags = CC_ANYCOLOR;
    Win_fn_vQueueChooseColor(true, RGB(255, 0, 0));
    // Two answers for three calls: the first confirms, the second cancels as queued, and the third
    // finds the queue empty and cancels as well.
    Win_fn_vQueueChooseColor(false);
    EXPECT_TRUE(ChooseColor(&oChoose));
    // RGB puts red in the lowest byte, so pure red is 0x0000FF and not 0xFF0000.
    EXPECT_EQ(oChoose.rgbResult, 0x0000FFu);
    EXPECT_EQ(GetRValue(oChoose.rgbResult), 255);
    // A marker value: it must still be there after both cancelled calls, which shows that
    // cancelling leaves the caller's colour alone.
    oChoose.rgbResult = 7;
    EXPECT_FALSE(ChooseColor(&oChoose));
    EXPECT_FALSE(ChooseColor(&oChoose));
    EXPECT_EQ(oChoose.rgbResult, 7u);
    EXPECT_EQ(Win_fn_uiGetChooseColorCalls(), 3u);
}

// The dialog manager on a modal dialog: clicks toggle check boxes and reach the dialog, Enter
// clicks the focused push button or sends IDOK, Tab moves between tab stops, Escape cancels.
TEST_F(WinTest, ModalDialogsTakePostedClicksAndKeys)
{
    // The button and the check box are tab stops and the label is not, so Tab has just two places
    // to go and a second Tab returns to the first.
    static const Win_SDialogItem s_a_oKeyItems[] = {
        {"BUTTON", "Go", 20, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 20, 12},
        {"BUTTON", "", 21, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 20, 12, 12},
        {"STATIC", "label", 22, WS_VISIBLE, 20, 20, 40, 12},
    };
    static const Win_SDialogTemplate s_oKeyTemplate = {"Keys", WS_POPUP | WS_VISIBLE, 100, 60, s_a_oKeyItems, 3};
    HMODULE hModule = Plat_fn_hAddModule("KeyResource.dll");
    Win_fn_vAddDialogTemplate(hModule, 60, &s_oKeyTemplate);
    static std::vector<i32x> s_oCommands;
    // Holds the check box state at the latest command, so a case without commands keeps the value
    // set before its dialog runs.
    static UINT s_uiChecked;
    struct SCase
    {
        std::vector<std::pair<i32x, i32x>> m_oInput; // (control to click, 0) or (0, key)
        std::vector<i32x> m_oCommands;
        UINT m_uiChecked;
        // The id of the command that ended the dialog, or -1 when the input ran out with the
        // dialog still open.
        INT_PTR m_iResult;
    };
    const SCase a_oCases[] = {
        {{{0, VK_RETURN}}, {20}, BST_UNCHECKED, 20},                      // the first tab stop has the focus
        {{{21, 0}, {0, VK_RETURN}}, {21, IDOK}, BST_CHECKED, IDOK},       // a check box has it: IDOK
        {{{21, 0}, {21, 0}, {0, VK_ESCAPE}}, {21, 21, IDCANCEL}, BST_UNCHECKED, IDCANCEL},
        {{{0, VK_TAB}, {0, VK_TAB}, {0, VK_RETURN}}, {20}, BST_UNCHECKED, 20}, // Tab wraps round
        {{{0, VK_TAB}, {0, VK_RETURN}}, {IDOK}, BST_UNCHECKED, IDOK},
        {{{20, 0}}, {20}, BST_UNCHECKED, 20},
        {{{22, 0}}, {}, BST_UNCHECKED, -1}, // a static control is no button
    };
    static std::vector<std::pair<i32x, i32x>> s_oPosted;
    for (const SCase &roCase : a_oCases)
    {
        s_oPosted = roCase.m_oInput;
        s_oCommands.clear();
        auto pfnProc = [](HWND _hDlg, UINT _uiMsg, WPARAM _wParam, LPARAM) -> INT_PTR {
            if (_uiMsg == WM_INITDIALOG)
            {
                // Everything is queued before the dialog handles any of it, so the input is worked
                // through in order once the modal loop runs.
                for (auto &roInput : s_oPosted)
                    if (roInput.first)
                        Win_fn_vPostClick(GetDlgItem(_hDlg, roInput.first));
                    else
                        Win_fn_vPostKey(GetFocus() ? GetFocus() : _hDlg, roInput.second);
                return TRUE;
            }
            if (_uiMsg == WM_COMMAND)
            {
                s_oCommands.push_back(LOWORD(_wParam));
                s_uiChecked = IsDlgButtonChecked(_hDlg, 21);
                // The check box must not end the dialog, or the input queued after it would be
                // lost. Two clicks then Escape give the commands 21, 21, IDCANCEL, with the box
                // toggled back to unchecked.
                if (LOWORD(_wParam) != 21)
                    EndDialog(_hDlg, LOWORD(_wParam));
                return TRUE;
            }
            return FALSE;
        };
        // Statics outlive a case, so the last dialog's state has to be cleared here.
        s_uiChecked = BST_UNCHECKED;
        EXPECT_EQ(DialogBoxParam(hModule, MAKEINTRESOURCE(60), nullptr, pfnProc, 0), roCase.m_iResult);
        EXPECT_EQ(s_oCommands, roCase.m_oCommands);
        EXPECT_EQ(s_uiChecked, roCase.m_uiChecked);
        EXPECT_EQ(GetFocus(), nullptr) << "the focus dies with the dialog";
    }
    Win_fn_vRemoveDialogTemplates(hModule);
    Plat_fn_vRemoveModule("KeyResource.dll");
}

TEST_F(WinTest, FindWindowAndCopyData)
{
    static std::vector<std::string> s_oReceived;
    WNDCLASSEX oClass = {};
    oClass.cbSize = sizeof(oClass);
    oClass.lpfnWndProc = [](HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam) -> LRESULT {
        if (_uiMsg != WM_COPYDATA)
            return DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam);
        const COPYDATASTRUCT *poData = reinterpret_cast<const COPYDATASTRUCT *>(_lParam);
        // Built from pointer and length, since the data is a block of cbData bytes and need not
        // end in a zero.
        s_oReceived.emplace_back(static_cast<const char *>(poData->lpData), poData->cbData);
        // The offset shows that the handler's own return value comes back through SendMessage: 7 +
        // 100 = 107.
        return LRESULT(poData->dwData + 100);
    };
    oClass.lpszClassName = "Listener";
    ASSERT_NE(RegisterClassEx(&oClass), 0);
    // The class alone is not enough; a window of it must exist to be found.
    EXPECT_EQ(FindWindow("Listener", nullptr), nullptr);
    HWND hWnd = CreateWindowEx(0, "Listener", "Any title", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // A child of the same class, there to show that FindWindow returns the top-level window and
    // passes over children.
    HWND hChild = CreateWindowEx(0, "Listener", "", WS_CHILD, 0, 0, 10, 10, hWnd, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hWnd && hChild);
    EXPECT_EQ(FindWindow("LISTENER", nullptr), hWnd);
    EXPECT_EQ(FindWindow("Listener", "Other"), nullptr);
    EXPECT_EQ(FindWindow("Listener", "Any title"), hWnd);
    COPYDATASTRUCT oData = {7, 3, const_cast<char *>("abc")};
    EXPECT_EQ(SendMessage(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&oData)), 107);
    EXPECT_EQ(s_oReceived, std::vector<std::string>{"abc"});
    // Takes the child along, so no window of the class is left and UnregisterClass succeeds. The
    // fixture removes only its own class, so this one must be removed here.
    DestroyWindow(hWnd);
    UnregisterClass("Listener", nullptr);
}
