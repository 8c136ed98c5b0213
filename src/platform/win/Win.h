// The Win32 stand-in: windows and classes, the thread's message queue, input state, the status
// bar, dialogs from templates, the colour chooser and the few system facts the game window logs.
// Message numbers, styles, virtual keys and control ids are Win32's.
//
// Backends
// - Headless (default): nothing is shown and nothing blocks. Tests post messages, set key states
//   and the cursor (Win_Test.h) and queue the colour chooser's answers (cancel by default). A
//   modal dialog runs on the thread's queue and ends with -1 once the queue is empty.
// - SDL2 (Win_fn_bUseSdl): top-level windows are SDL windows, SDL events become WM_* messages
//   through one scancode to virtual-key table, and key states come from SDL. Dialogs stay headless.
//   The renderer draws into the game's render window: with SDL2 the Direct3D 9 stand-in presents
//   into that window's SDL window (its frame's: one window, one GL context); headless it renders
//   off-screen as before.
//
// Geometry: a frame with a caption has a 3-pixel border on each side and a 22-pixel caption
// (AdjustWindowRect), a pop-up window none; the status bar is 20 pixels high; child windows
// are placed in their parent's client area.
#pragma once
#include "platform/d3d9/D3D9.h"
#include <cstdint>

typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef i16x SHORT;
typedef HMODULE HINSTANCE;
typedef struct HMENU__ *HMENU;
typedef struct HCURSOR__ *HCURSOR;
typedef struct HICON__ *HICON;
typedef struct HBRUSH__ *HBRUSH;
typedef struct HDC__ *HDC;
typedef void *HANDLE;
typedef const char *LPCSTR;
typedef char *LPSTR;
typedef DWORD COLORREF;
typedef ui16x ATOM;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
#define GET_WHEEL_DELTA_WPARAM(w) ((SHORT)HIWORD(w))
#define MAKELONG(a, b) ((LONG)(((WORD)(((uintptr_t)(a)) & 0xffff)) | ((DWORD)((WORD)(((uintptr_t)(b)) & 0xffff))) << 16))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEINTRESOURCE(i) ((LPCSTR)((uintptr_t)((WORD)(i))))
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_COPYDATA 0x004A
#define WM_GETDLGCODE 0x0087
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_USER 0x0400
#define WHEEL_DELTA 120

// Hit-test codes.
#define HTCLIENT 1
#define HTCAPTION 2

// WM_SIZE types.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_CAPTION 0x00C00000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_TABSTOP 0x00010000u
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define CW_USEDEFAULT ((i32x)0x80000000)

// Show commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// Window data.
#define GWL_STYLE (-16)
#define GWLP_USERDATA (-21)
#define GWL_USERDATA (-21)
#define GWL_ID (-12)
#define DWLP_MSGRESULT 0

// Queue.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F12 0x7B
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

// Controls and dialogs.
#define STATUSCLASSNAME "msctls_statusbar32"
#define SB_SETTEXT (WM_USER + 1)
#define SB_GETTEXT (WM_USER + 2)
#define SB_GETTEXTLENGTH (WM_USER + 3)
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define ICC_BAR_CLASSES 0x00000004
#define IDOK 1
#define IDCANCEL 2
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define DLGC_WANTARROWS 0x0001
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_BUTTON 0x2000
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BN_CLICKED 0
#define CB_ERR (-1)
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CB_FINDSTRINGEXACT 0x0158
#define CBN_SELCHANGE 1
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_ANYCOLOR 0x00000100

// Thread priorities.
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEX
{
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    i32x cbClsExtra;
    i32x cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

struct PAINTSTRUCT
{
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// The payload of WM_COPYDATA (lParam), valid while the message is handled.
struct COPYDATASTRUCT
{
    uintptr_t dwData;
    DWORD cbData;
    void *lpData;
};

struct INITCOMMONCONTROLSEX
{
    DWORD dwSize;
    DWORD dwICC;
};

struct CHOOSECOLOR
{
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF *lpCustColors;
    DWORD Flags;
    LPARAM lCustData;
    void *lpfnHook;
    LPCSTR lpTemplateName;
};

struct MEMORYSTATUS
{
    DWORD dwLength;
    DWORD dwMemoryLoad;
    size_t dwTotalPhys;
    size_t dwAvailPhys;
};

// A dialog template as the resource library holds it: the dialog and its controls, in
// dialog units taken as pixels. Controls of class "BUTTON" with BS_AUTOCHECKBOX are check boxes.
#define BS_PUSHBUTTON 0x0000
#define BS_DEFPUSHBUTTON 0x0001
#define BS_AUTOCHECKBOX 0x0003
#define BS_OWNERDRAW 0x000B
#define BS_TYPEMASK 0x000F
#define BS_FLAT 0x8000
#define CBS_DROPDOWNLIST 0x0003
#define ES_AUTOHSCROLL 0x0080
struct Win_SDialogItem
{
    LPCSTR m_szClass; // "BUTTON", "EDIT", "COMBOBOX", "STATIC"
    LPCSTR m_szText;
    WORD m_uiId;
    DWORD m_uiStyle;
    i16x m_iX, m_iY, m_iWidth, m_iHeight;
};
struct Win_SDialogTemplate
{
    LPCSTR m_szCaption;
    DWORD m_uiStyle;
    i16x m_iWidth, m_iHeight;
    const Win_SDialogItem *m_p_oItems;
    ui32x m_uiNumItems;
};
// A library puts its templates here under its module handle (the library's resources).
void Win_fn_vAddDialogTemplate(HINSTANCE _hModule, WORD _uiId, const Win_SDialogTemplate *_poTemplate);
void Win_fn_vRemoveDialogTemplates(HINSTANCE _hModule);

// Classes and windows.
ATOM RegisterClassEx(const WNDCLASSEX *_poClass);
BOOL UnregisterClass(LPCSTR _szClass, HINSTANCE _hInstance);
HWND CreateWindowEx(DWORD _uiExStyle, LPCSTR _szClass, LPCSTR _szName, DWORD _uiStyle, i32x _iX, i32x _iY, i32x _iWidth,
                    i32x _iHeight, HWND _hParent, HMENU _hMenu, HINSTANCE _hInstance, void *_pParam);
BOOL DestroyWindow(HWND _hWnd);
BOOL IsWindow(HWND _hWnd);
BOOL ShowWindow(HWND _hWnd, i32x _iCmdShow);
BOOL UpdateWindow(HWND _hWnd);
BOOL IsWindowVisible(HWND _hWnd);
BOOL MoveWindow(HWND _hWnd, i32x _iX, i32x _iY, i32x _iWidth, i32x _iHeight, BOOL _bRepaint);
BOOL GetWindowRect(HWND _hWnd, RECT *_poRect);
BOOL GetClientRect(HWND _hWnd, RECT *_poRect);
BOOL AdjustWindowRect(RECT *_poRect, DWORD _uiStyle, BOOL _bMenu);
BOOL InvalidateRect(HWND _hWnd, const RECT *_poRect, BOOL _bErase);
HWND GetParent(HWND _hWnd);
LONG_PTR SetWindowLongPtr(HWND _hWnd, i32x _iIndex, LONG_PTR _lValue);
LONG_PTR GetWindowLongPtr(HWND _hWnd, i32x _iIndex);
BOOL SetWindowText(HWND _hWnd, LPCSTR _szText);
i32x GetWindowText(HWND _hWnd, LPSTR _szText, i32x _iMax);
i32x GetClassName(HWND _hWnd, LPSTR _szText, i32x _iMax);
// The first top-level window of the class (any case) and, when given, exactly that title.
HWND FindWindow(LPCSTR _szClass, LPCSTR _szTitle);
// The keyboard focus: the old and the new window hear WM_KILLFOCUS and WM_SETFOCUS.
HWND SetFocus(HWND _hWnd);
HWND GetFocus();

// The thread's queue.
BOOL PeekMessage(MSG *_poMsg, HWND _hWnd, UINT _uiFilterMin, UINT _uiFilterMax, UINT _uiRemove);
BOOL PostMessage(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);
LRESULT SendMessage(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);
void PostQuitMessage(i32x _iExitCode);
BOOL TranslateMessage(const MSG *_poMsg);
LRESULT DispatchMessage(const MSG *_poMsg);
LRESULT DefWindowProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);
HDC BeginPaint(HWND _hWnd, PAINTSTRUCT *_poPaint);
BOOL EndPaint(HWND _hWnd, const PAINTSTRUCT *_poPaint);

// Input state.
SHORT GetAsyncKeyState(i32x _iVirtualKey);
BOOL GetCursorPos(POINT *_poPoint);
BOOL SetCursorPos(i32x _iX, i32x _iY);
BOOL ScreenToClient(HWND _hWnd, POINT *_poPoint);
BOOL ClientToScreen(HWND _hWnd, POINT *_poPoint);
i32x ShowCursor(BOOL _bShow);
HCURSOR SetCursor(HCURSOR _hCursor);
// Keyboard layout (US): virtual keys and set-1 scan codes (type 0: key to scan code, left
// variant for a shared key; type 1: scan code to the shared key), and a key's English name
// from WM_KEYDOWN key data (scan code in bits 16-23, extended key in bit 24).
#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
UINT MapVirtualKeyA(UINT _uiCode, UINT _uiMapType);
i32x GetKeyNameTextA(LONG _lParam, LPSTR _szName, i32x _iSize);

// Controls and dialogs.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *_poInit);
HWND CreateDialogParam(HINSTANCE _hInstance, LPCSTR _szTemplate, HWND _hParent, DLGPROC _pfnDialog, LPARAM _lInit);
INT_PTR DialogBoxParam(HINSTANCE _hInstance, LPCSTR _szTemplate, HWND _hParent, DLGPROC _pfnDialog, LPARAM _lInit);
BOOL EndDialog(HWND _hDlg, INT_PTR _iResult);
// The dialog manager's keys for a message meant for the dialog or one of its controls: Escape
// sends IDCANCEL; Enter clicks the focused push button, else sends the default push button's id
// (IDOK without one); Tab moves the focus between tab stops. Other messages are dispatched.
// False for a message of another window. Modal dialogs run every message through it.
BOOL IsDialogMessage(HWND _hDlg, MSG *_poMsg);
HWND GetDlgItem(HWND _hDlg, i32x _iId);
BOOL SetDlgItemText(HWND _hDlg, i32x _iId, LPCSTR _szText);
UINT GetDlgItemText(HWND _hDlg, i32x _iId, LPSTR _szText, i32x _iMax);
BOOL CheckDlgButton(HWND _hDlg, i32x _iId, UINT _uiCheck);
UINT IsDlgButtonChecked(HWND _hDlg, i32x _iId);
LRESULT SendDlgItemMessage(HWND _hDlg, i32x _iId, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);
BOOL ChooseColor(CHOOSECOLOR *_poChoose);

// Modules, through the Direct3D 9 stand-in's module layer.
HMODULE LoadLibrary(LPCSTR _szName);
BOOL FreeLibrary(HMODULE _hModule);

// System facts for the log.
void GlobalMemoryStatus(MEMORYSTATUS *_poStatus);
BOOL QueryPerformanceCounter(LARGE_INTEGER *_poCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER *_poFrequency);
HANDLE GetCurrentThread();
i32x GetThreadPriority(HANDLE _hThread);
BOOL SetThreadPriority(HANDLE _hThread, i32x _iPriority);
ui64x Win_fn_ullReadTimeStampCounter();
// The processor's 12-character vendor text (cpuid leaf 0), zero-terminated.
void Win_fn_vGetProcessorVendor(char _a_cVendor[13]);

// SDL2 backend: true when SDL's video could be started (windows created from now on are SDL
// windows); false returns to headless. SDL_VIDEODRIVER chooses SDL's driver as usual.
bool Win_fn_bUseSdl(bool _bUse);
bool Win_fn_bIsSdl();
