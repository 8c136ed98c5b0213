// The game window: a frame window with the render window inside and an optional status bar
// for debug text, its window procedure that turns input messages into the framework's input
// signals, and the message loop that fires "Loop" whenever the queue is empty.
#pragma once
#include "basic/RegSignal.h"
#include "platform/win/Win.h"

class GFSDialog;

// Signals of the window without a registry name.
using GFCharSignal = Signal<i32x, i32x, i32x>;       // character code, key data
using GFMouseButtonSignal = Signal<i32x, f32x, f32x>; // x, y of the last mouse move
using GFEndLoopSignal = Signal<i32x>;
GFCharSignal *GFSignal_Char();
// The nine button messages in order: left down, up, double click; right ...; middle ...
constexpr i32x GF_C_iNumMouseButtonSignals = 9;
GFMouseButtonSignal *GFSignal_MouseButton(i32x _iIndex);
// Index of a button message in that order, -1 for any other message.
i32x GFSignal_fn_iMouseButtonIndex(UINT _uiMessage);
GFEndLoopSignal *GFSignal_EndLoop();

class GFWindow
{
public:
    GFWindow();
    virtual ~GFWindow();

    static void SetInstance(HINSTANCE _hInstance);
    static HINSTANCE GetInstance();
    static const char *GetClassName();

    // Creates the frame, the status bar (windowed, with parts), the render window, connects the
    // query slots and, when the resource library is present, the hidden tweak dialog. Returns
    // the frame, or null (logged) when the frame cannot be created.
    virtual HWND Create(i32x _iCmdShow, i32x _iNumParts, HWND _hParent);
    static LRESULT WndProc(GFWindow *_poWindow, HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);
    i32x MainLoop();
    void Close();

    HWND GetWindowHandle() const { return m_hWnd; }
    HWND GetRenderWindowHandle() const { return m_hRenderWnd; }
    i32x GetWindowWidth() const { return m_iRenderWidth; }
    i32x GetWindowHeight() const { return m_iRenderHeight; }
    i32x IsFullScreen() const { return m_iFullScreen; }
    GFSDialog *GetTweakDialog() const { return m_poTweakDialog; }
    HWND GetStatusBarHandle() const { return m_p_hStatusBar ? m_p_hStatusBar[0] : nullptr; }
    f32x GetReferenceScaleX() const { return m_a_fReferenceScale[0]; }
    f32x GetReferenceScaleY() const { return m_a_fReferenceScale[1]; }
    i32x GetPhysicalMemory() const { return m_iPhysicalMemory; }
    i32x GetProcessorFrequency() const { return m_iProcessorFrequency; }
    bool IsAmdProcessor() const { return m_bAmd != 0; }

    // Set by the application before Create.
    i32x m_iFullScreen;
    i32x m_iRenderWidth;
    i32x m_iClientWidth;
    i32x m_iRenderHeight;
    i32x m_iClientHeight;

private:
    i32x m_fn_iKeyState(i32x _iVirtualKey);
    f32x *m_fn_pfMousePos(f32x *_p_fPos);
    void *m_fn_pGetWindowHandle();
    i32x m_fn_iGetWindowWidth();
    i32x m_fn_iGetWindowHeight();
    i32x m_fn_iDebugDisplay(i32x _iPart, const char *_szText);
    void m_fn_vCreateStatusBar();
    void m_fn_vRemoveStatusBar();
    i32x m_fn_iStatusBarHeight() const;
    void m_fn_vResize(i32x _iWidth, i32x _iHeight);
    void m_fn_vLogSystem();

    RegSlot(KeyState) m_oSlotKeyState;
    RegSlot(MousePos) m_oSlotMousePos;
    RegSlot(GetWindowHandle) m_oSlotGetWindowHandle;
    RegSlot(GetWindowWidth) m_oSlotGetWindowWidth;
    RegSlot(GetWindowHeight) m_oSlotGetWindowHeight;
    RegSlot(DebugDisplay) m_oSlotDebugDisplay;
    HWND m_hWnd;
    HWND m_hRenderWnd;
    HWND *m_p_hStatusBar;
    HMODULE m_hResource;
    GFSDialog *m_poTweakDialog;
    const char *m_szWindowName;
    i32x m_iNumParts;
    i32x m_iStatusBarShown;
    DWORD m_uiStyle;
    i32x m_iOwnsLog;
    f32x m_a_fLastMouse[2];
    f32x m_a_fReferenceScale[2];
    i32x m_iPhysicalMemory;
    i32x m_iProcessorFrequency;
    ui8x m_bAmd;
};
