// The Win32 stand-in's records: windows, classes, the queue and input state, shared by its files.
#pragma once
#include "platform/win/Win_Test.h"
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Win_CWindow
{
    std::string m_oClass; // as registered (built-in controls in upper case)
    std::string m_oText;
    DWORD m_uiStyle = 0;
    RECT m_oRect = {0, 0, 0, 0}; // screen for top-level windows, the parent's client area for children
    HWND m_hParent = nullptr;
    WNDPROC m_pfnProc = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LONG_PTR m_lUserData = 0;
    i32x m_iId = 0;
    // Dialogs.
    DLGPROC m_pfnDialog = nullptr;
    LONG_PTR m_lMsgResult = 0;
    bool m_bEnded = false;
    INT_PTR m_iResult = 0;
    // Status bar parts (right edges) and texts; combo box entries; check box state.
    std::vector<i32x> m_oParts;
    std::vector<std::string> m_oPartTexts;
    std::vector<std::string> m_oItems;
    i32x m_iSelection = -1;
    UINT m_uiCheck = 0;
    bool m_bPressed = false; // a button between its press and release
    // The SDL window behind a top-level window of the SDL backend.
    void *m_pSdlWindow = nullptr;
};

struct Win_SState
{
    std::map<uintptr_t, std::unique_ptr<Win_CWindow>> m_oWindows;
    uintptr_t m_uiNextHandle = 0x1000;
    std::map<std::string, WNDCLASSEX> m_oClasses; // by upper-case name
    std::map<std::string, std::string> m_oClassNames;
    std::deque<MSG> m_oQueue;
    bool m_bQuit = false;
    i32x m_iQuitCode = 0;
    bool m_a_bKeys[256] = {};
    POINT m_oCursor = {0, 0};
    i32x m_iCursorCount = 0;
    HCURSOR m_hCursor = nullptr;
    std::deque<std::pair<bool, COLORREF>> m_oColourAnswers;
    ui32x m_uiChooseColorCalls = 0;
    ui32x m_uiFailCreate = 0;
    i32x m_iPriority = THREAD_PRIORITY_NORMAL;
    i32x m_iPriorityChanges = 0;
    std::map<std::pair<HINSTANCE, WORD>, const Win_SDialogTemplate *> m_oTemplates;
    bool m_bSdl = false;
    HWND m_hFocus = nullptr;
};

Win_SState &Win_fn_roState();
Win_CWindow *Win_fn_poWindow(HWND _hWnd);
std::string Win_fn_oUpper(const char *_szText);

// SDL backend (Win_Sdl.cpp).
void Win_fn_vSdlPump();
void Win_fn_vSdlCreate(HWND _hWnd, Win_CWindow &_roWindow);
void Win_fn_vSdlDestroy(Win_CWindow &_roWindow);
void Win_fn_vSdlShow(Win_CWindow &_roWindow, bool _bShow);
void Win_fn_vSdlResize(Win_CWindow &_roWindow);
bool Win_fn_bSdlKeyDown(i32x _iVirtualKey);
bool Win_fn_bSdlStart();
void Win_fn_vSdlStop();
