// The game window: creation, the window procedure, the message loop and the system description.
#include "gameframework/GFWindow.h"
#include "gameframework/GFDialog.h"
#include "basic/Log.h"
#include <cstring>

namespace
{
// Null until SetInstance stores the application's handle. The frame, the bar and the render window
// are all created with it, so SetInstance belongs before Create.
HINSTANCE s_hInstance = nullptr;
} // namespace

GFCharSignal *GFSignal_Char()
{
    static GFCharSignal s_oSignal;
    return &s_oSignal;
}

GFMouseButtonSignal *GFSignal_MouseButton(i32x _iIndex)
{
    static GFMouseButtonSignal s_a_oSignals[GF_C_iNumMouseButtonSignals];
    if (_iIndex < 0 || _iIndex >= GF_C_iNumMouseButtonSignals)
        return nullptr;
    return &s_a_oSignals[_iIndex];
}

i32x GFSignal_fn_iMouseButtonIndex(UINT _uiMessage)
{
    // The nine messages have consecutive values from 0x0201 to 0x0209, so a subtraction gives the
    // index: WM_RBUTTONUP is 0x0205 and becomes 4. The order of the signals rests on that
    // numbering.
    if (_uiMessage < WM_LBUTTONDOWN || _uiMessage > WM_MBUTTONDBLCLK)
        return -1;
    return i32x(_uiMessage - WM_LBUTTONDOWN);
}

GFEndLoopSignal *GFSignal_EndLoop()
{
    static GFEndLoopSignal s_oSignal;
    return &s_oSignal;
}

GFWindow::GFWindow()
    : m_iFullScreen(0), m_iRenderWidth(1024), m_iClientWidth(1024), m_iRenderHeight(768), m_iClientHeight(768), m_hWnd(nullptr),
      m_hRenderWnd(nullptr), m_p_hStatusBar(nullptr), m_hResource(nullptr), m_poTweakDialog(nullptr), m_szWindowName("GameFramework"),
      m_iNumParts(0), m_iStatusBarShown(0), m_uiStyle(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), m_iOwnsLog(0), m_a_fLastMouse{0.0f, 0.0f},
      m_a_fReferenceScale{1.0f, 1.0f}, m_iPhysicalMemory(0), m_iProcessorFrequency(0), m_bAmd(0)
{
    // The log is opened here only when it is not open yet; m_iOwnsLog remembers this, so the
    // destructor does not close a log opened elsewhere. It must come before m_fn_vLogSystem, which
    // prints.
    if (!Log::m_fn_bIsEnabled())
    {
        Log::m_fn_vOpen("GameFramework", 0, 128);
        m_iOwnsLog = 1;
    }
    m_fn_vLogSystem();
}

GFWindow::~GFWindow()
{
    if (m_poTweakDialog)
    {
        FreeLibrary(m_hResource);
        m_hResource = nullptr;
        m_poTweakDialog->Destroy();
        delete m_poTweakDialog;
        m_poTweakDialog = nullptr;
    }
    // m_fn_vRemoveStatusBar moves the frame, so it runs only while the frame still exists; once
    // the window is gone just the handle array is left to free.
    if (m_iStatusBarShown && IsWindow(m_hWnd))
    {
        m_fn_vRemoveStatusBar();
        delete[] m_p_hStatusBar;
        m_p_hStatusBar = nullptr;
    }
    delete[] m_p_hStatusBar;
    m_p_hStatusBar = nullptr;
    m_hWnd = nullptr;
    m_hRenderWnd = nullptr;
    if (m_iOwnsLog)
    {
        Log::m_fn_poFlush();
        Log::m_fn_vClose();
    }
    // The slots hold this object's address: a signal that fired through a connected slot after
    // destruction would call into freed memory.
    m_oSlotDebugDisplay.DisconnectAll();
    m_oSlotGetWindowHandle.DisconnectAll();
    m_oSlotGetWindowWidth.DisconnectAll();
    m_oSlotGetWindowHeight.DisconnectAll();
    m_oSlotKeyState.DisconnectAll();
    m_oSlotMousePos.DisconnectAll();
}

void GFWindow::SetInstance(HINSTANCE _hInstance) { s_hInstance = _hInstance; }
HINSTANCE GFWindow::GetInstance() { return s_hInstance; }
const char *GFWindow::GetClassName() { return "Tolvanek Application"; }

void GFWindow::m_fn_vLogSystem()
{
    Log::m_fn_poPrintLine(" - System specs - ");
    MEMORYSTATUS oMemory = {};
    oMemory.dwLength = sizeof(oMemory);
    GlobalMemoryStatus(&oMemory);
    m_iPhysicalMemory = i32x(oMemory.dwTotalPhys >> 20);
    Log::m_fn_poPrintLine(" - System memory : %d MB", m_iPhysicalMemory);
    LARGE_INTEGER oFrequency = {0};
    // Without a performance counter the method ends here: frequency and vendor flag keep the 0 set
    // by the constructor.
    if (!QueryPerformanceFrequency(&oFrequency))
        return;
    HANDLE hThread = GetCurrentThread();
    i32x iPriority = GetThreadPriority(hThread);
    // The high priority makes it unlikely that another thread runs between a counter read and its
    // matching cycle read, which would distort the ratio.
    SetThreadPriority(hThread, THREAD_PRIORITY_TIME_CRITICAL);
    LARGE_INTEGER oStart = {0}, oNow = {0};
    QueryPerformanceCounter(&oStart);
    ui64x ullCyclesStart = Win_fn_ullReadTimeStampCounter();
    do
        QueryPerformanceCounter(&oNow);
    while (oNow.QuadPart - oStart.QuadPart < 10000);
    ui64x ullCyclesEnd = Win_fn_ullReadTimeStampCounter();
    SetThreadPriority(hThread, iPriority);
    // Elapsed microseconds and cycles in 32 bits, as the measurement always did; a counter too
    // slow or too fast for that arithmetic leaves the frequency 0 instead of dividing by zero.
    ui32x uiTicks = ui32x(oNow.QuadPart - oStart.QuadPart);
    // Dividing by 100 first keeps the product within 32 bits: at 10 MHz, 10000 ticks give 10000 *
    // 10000 / 100000 = 1000 microseconds, and 3000000 cycles in that time give 3000 MHz.
    ui32x uiPerHundredth = ui32x(oFrequency.QuadPart / 100);
    ui32x uiMicroseconds = uiPerHundredth ? uiTicks * 10000u / uiPerHundredth : 0;
    ui32x uiCycles = ui32x(ullCyclesEnd - ullCyclesStart);
    m_iProcessorFrequency = uiMicroseconds ? i32x(uiCycles / uiMicroseconds) : 0;
    Log::m_fn_poPrintLine(" - System frequency : %d Mhz", m_iProcessorFrequency);
    char a_cVendor[13];
    Win_fn_vGetProcessorVendor(a_cVendor);
    m_bAmd = std::memcmp(a_cVendor, "AuthenticAMD", 12) == 0 ? 1 : 0;
    Log::m_fn_poPrintLine(" - End system specs - ");
}

HWND GFWindow::Create(i32x _iCmdShow, i32x _iNumParts, HWND _hParent)
{
    RECT oRect = {0, 0, m_iRenderWidth, m_iRenderHeight};
    // Turns the wanted client size into the outer size. The left and top edges become negative,
    // hence the subtractions below: with borders of 3 pixels, 0 to 1024 becomes -3 to 1027, a
    // width of 1030.
    AdjustWindowRect(&oRect, m_uiStyle, FALSE);
    if (!m_hWnd)
        m_iNumParts = _iNumParts;
    DWORD uiChildStyle = m_iFullScreen ? WS_CHILD : (WS_CHILD | WS_VISIBLE);
    m_hWnd = CreateWindowEx(0, GetClassName(), m_szWindowName, m_iFullScreen ? WS_POPUP : m_uiStyle, 0, 0, oRect.right - oRect.left,
                            oRect.bottom - oRect.top, _hParent, nullptr, s_hInstance, nullptr);
    if (!m_hWnd)
    {
        // Nothing can work without the frame: say so instead of handing a null window on.
        Log::m_fn_poPrintLine("GFWindow::Create - the window \"%s\" of class \"%s\" could not be created", m_szWindowName, GetClassName());
        return nullptr;
    }
    // The bar comes before the render window: growing the frame for it triggers m_fn_vResize,
    // which on the first call finds no render window and so leaves the render size used below
    // untouched.
    if (m_iNumParts)
        m_fn_vCreateStatusBar();
    m_hRenderWnd = CreateWindowEx(0, GetClassName(), "", uiChildStyle, 0, 0, m_iRenderWidth, m_iRenderHeight, m_hWnd, nullptr, s_hInstance,
                                  nullptr);
    ShowWindow(m_hWnd, _iCmdShow);
    UpdateWindow(m_hWnd);

    m_oSlotDebugDisplay.Bind2(this, &GFWindow::m_fn_iDebugDisplay, "DebugDisplay");
    RegSignal_DebugDisplay()->Connect(&m_oSlotDebugDisplay, true);
    m_oSlotGetWindowHandle.Bind0(this, &GFWindow::m_fn_pGetWindowHandle, "GetWindowHandle");
    RegSignal_GetWindowHandle()->Connect(&m_oSlotGetWindowHandle, true);
    m_oSlotGetWindowWidth.Bind0(this, &GFWindow::m_fn_iGetWindowWidth, "GetWindowWidth");
    RegSignal_GetWindowWidth()->Connect(&m_oSlotGetWindowWidth, true);
    m_oSlotGetWindowHeight.Bind0(this, &GFWindow::m_fn_iGetWindowHeight, "GetWindowHeight");
    RegSignal_GetWindowHeight()->Connect(&m_oSlotGetWindowHeight, true);
    m_oSlotKeyState.Bind1(this, &GFWindow::m_fn_iKeyState, "KeyState");
    RegSignal_KeyState()->Connect(&m_oSlotKeyState, true);
    m_oSlotMousePos.Bind1(this, &GFWindow::m_fn_pfMousePos, "MousePos");
    RegSignal_MousePos()->Connect(&m_oSlotMousePos, true);

    // The library is optional. Without it m_poTweakDialog stays null and GetTweakDialog returns
    // null, so callers must test the result.
    m_hResource = LoadLibrary("GameFrameworkResource.dll");
    if (m_hResource && !m_poTweakDialog)
    {
        m_poTweakDialog = new GFSDialog(m_hResource, m_hWnd);
        m_poTweakDialog->CreateModeless();
        m_poTweakDialog->Hide();
    }
    return m_hWnd;
}

i32x GFWindow::m_fn_iStatusBarHeight() const
{
    RECT oRect = {0, 0, 0, 0};
    if (!m_iStatusBarShown || !m_p_hStatusBar || !GetWindowRect(m_p_hStatusBar[0], &oRect))
        return 0;
    return oRect.bottom - oRect.top;
}

void GFWindow::m_fn_vCreateStatusBar()
{
    // A full-screen window gets no bar; zero parts also makes m_fn_iDebugDisplay reject each text.
    if (m_iFullScreen)
        m_iNumParts = 0;
    if (m_iNumParts <= 0 || m_iStatusBarShown)
        return;
    INITCOMMONCONTROLSEX oInit = {sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    InitCommonControlsEx(&oInit);
    if (!m_p_hStatusBar)
        m_p_hStatusBar = new HWND[size_t(m_iNumParts)]();
    m_p_hStatusBar[0] = CreateWindowEx(0, STATUSCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWnd, nullptr, s_hInstance, nullptr);
    if (!m_p_hStatusBar[0])
        return;
    // Set before the height is asked for below, since m_fn_iStatusBarHeight answers 0 while this
    // flag is clear and the frame would not grow.
    m_iStatusBarShown = 1;
    RECT oFrame;
    GetWindowRect(m_hWnd, &oFrame);
    // The frame grows by the bar's height so the bar takes nothing from the render area: 768 rows
    // plus a bar of 20 need a client height of 788.
    MoveWindow(m_hWnd, oFrame.left, oFrame.top, oFrame.right - oFrame.left, oFrame.bottom - oFrame.top + m_fn_iStatusBarHeight(), TRUE);
}

void GFWindow::m_fn_vRemoveStatusBar()
{
    RegSignal_DebugDisplay()->Disconnect(&m_oSlotDebugDisplay);
    if (m_iNumParts == 0 || !m_iStatusBarShown)
        return;
    // Read before the bar is destroyed and the flag cleared; afterwards the height would be 0 and
    // the frame would keep the extra rows.
    i32x iHeight = m_fn_iStatusBarHeight();
    DestroyWindow(m_p_hStatusBar[0]);
    m_p_hStatusBar[0] = nullptr;
    m_iStatusBarShown = 0;
    RECT oFrame;
    if (GetWindowRect(m_hWnd, &oFrame))
        MoveWindow(m_hWnd, oFrame.left, oFrame.top, oFrame.right - oFrame.left, oFrame.bottom - oFrame.top - iHeight, TRUE);
}

void GFWindow::m_fn_vResize(i32x _iWidth, i32x _iHeight)
{
    // A minimised window reports a zero side; the render size and reference scale stay.
    if (_iWidth <= 0 || _iHeight <= 0)
        return;
    m_iClientWidth = _iWidth;
    m_iClientHeight = _iHeight;
    HWND hStatusBar = m_iStatusBarShown && m_p_hStatusBar ? m_p_hStatusBar[0] : nullptr;
    if (hStatusBar)
    {
        // The bar places itself along the bottom edge when it gets WM_SIZE, so this comes before
        // its height is read for the render window.
        SendMessage(hStatusBar, WM_SIZE, SIZE_RESTORED, MAKELPARAM(_iWidth, _iHeight));
        i32x a_iRights[256];
        i32x iParts = m_iNumParts < 256 ? m_iNumParts : 256;
        // SB_SETPARTS wants right edges. Three parts in 1000 pixels end at 333, 666 and 1000: the
        // last edge is set to the full width so the division leaves no gap.
        for (i32x i = 0; i < iParts - 1; ++i)
            a_iRights[i] = i32x((ui32x(i) + 1u) * ui32x(m_iClientWidth) / ui32x(iParts));
        a_iRights[iParts - 1] = m_iClientWidth;
        SendMessage(hStatusBar, SB_SETPARTS, WPARAM(iParts), reinterpret_cast<LPARAM>(a_iRights));
        InvalidateRect(hStatusBar, nullptr, TRUE);
    }
    if (m_hRenderWnd)
    {
        // This sends WM_SIZE to the render window, which WndProc ignores because the handle is not
        // the frame's; otherwise the call would recurse with the smaller size.
        MoveWindow(m_hRenderWnd, 0, 0, m_iClientWidth, m_iClientHeight - m_fn_iStatusBarHeight(), FALSE);
        if (hStatusBar)
            InvalidateRect(hStatusBar, nullptr, TRUE);
        RECT oRender;
        GetClientRect(m_hRenderWnd, &oRender);
        m_iRenderWidth = oRender.right - oRender.left;
        m_iRenderHeight = oRender.bottom - oRender.top;
        if (m_iRenderWidth > 0 && m_iRenderHeight > 0)
        {
            // Factors from render pixels to the 1024 x 768 reference: a render area of 1280 x 960
            // gives 0.8 for both.
            m_a_fReferenceScale[0] = 1024.0f / f32x(m_iRenderWidth);
            m_a_fReferenceScale[1] = 768.0f / f32x(m_iRenderHeight);
        }
    }
}

LRESULT GFWindow::WndProc(GFWindow *_poWindow, HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    switch (_uiMsg)
    {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        // The render window shares the class and so this procedure: only the frame's size
        // counts (it is still unknown while the frame is being created).
        if (_poWindow && (!_poWindow->m_hWnd || _hWnd == _poWindow->m_hWnd))
            _poWindow->m_fn_vResize(LOWORD(_lParam), HIWORD(_lParam));
        return 0;
    case WM_PAINT:
    {
        PAINTSTRUCT oPaint;
        BeginPaint(_hWnd, &oPaint);
        EndPaint(_hWnd, &oPaint);
        break;
    }
    case WM_SETCURSOR:
        SetCursor(nullptr);
        RegSignal_ShowMouse()->Fire1(1);
        // Returning 1 stops the default handling, which could set the cursor again.
        return 1;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        RegSignal_KeyDown()->Fire2(i32x(_wParam), i32x(_lParam));
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        RegSignal_KeyUp()->Fire1(i32x(_wParam));
        break;
    case WM_CHAR:
        GFSignal_Char()->Fire2(i32x(_wParam), i32x(_lParam));
        break;
    case WM_MOUSEMOVE:
    {
        if (!_poWindow)
            break;
        POINT oCursor;
        GetCursorPos(&oCursor);
        // The message may come from the render window or the frame; converting the screen position
        // with the frame's handle gives both the same origin.
        ScreenToClient(_poWindow->m_hWnd, &oCursor);
        f32x fX = f32x(oCursor.x), fY = f32x(oCursor.y);
        RegSignal_MouseMove()->Fire2(fX, fY);
        // Measured from the previous move, so the stored position changes only after this: from
        // (100, 50) to (103, 48) the slots get 3 and -2.
        RegSignal_RelMouseMove()->Fire2(fX - _poWindow->m_a_fLastMouse[0], fY - _poWindow->m_a_fLastMouse[1]);
        _poWindow->m_a_fLastMouse[0] = fX;
        _poWindow->m_a_fLastMouse[1] = fY;
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        if (_poWindow)
            GFSignal_MouseButton(GFSignal_fn_iMouseButtonIndex(_uiMsg))->Fire2(_poWindow->m_a_fLastMouse[0], _poWindow->m_a_fLastMouse[1]);
        break;
    case WM_MOUSEWHEEL:
        RegSignal_MouseRoll()->Fire1(f32x(GET_WHEEL_DELTA_WPARAM(_wParam)));
        break;
    default:
        break;
    }
    return DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam);
}

i32x GFWindow::MainLoop()
{
    i32x iResult = 0;
    MSG oMsg;
    for (;;)
    {
        if (PeekMessage(&oMsg, nullptr, 0, 0, PM_REMOVE))
        {
            if (oMsg.message == WM_QUIT)
                break;
            // Posts the WM_CHAR that WndProc passes to GFSignal_Char; without it key presses would
            // give no characters.
            TranslateMessage(&oMsg);
            DispatchMessage(&oMsg);
            iResult = i32x(oMsg.wParam);
        }
        else
        {
            // Reached only with an empty queue, so a frame runs after pending input has been
            // handled. A non-zero answer ends the loop and becomes the return value.
            iResult = RegSignal_Loop()->Fire0();
            if (iResult != 0)
                break;
        }
    }
    // Both ways out, WM_QUIT and a non-zero Loop answer, pass here, so the signal fires once for
    // each run.
    GFSignal_EndLoop()->Fire0();
    return iResult;
}

void GFWindow::Close() { PostMessage(m_hWnd, WM_DESTROY, 0, 0); }

// The high bit tells whether the key is down now; the mask drops the low bit, which concerns
// earlier presses.
i32x GFWindow::m_fn_iKeyState(i32x _iVirtualKey) { return (GetAsyncKeyState(_iVirtualKey) & 0x8000) ? 1 : 0; }

f32x *GFWindow::m_fn_pfMousePos(f32x *_p_fPos)
{
    if (!_p_fPos)
        return nullptr;
    POINT oCursor;
    GetCursorPos(&oCursor);
    ScreenToClient(m_hWnd, &oCursor);
    _p_fPos[0] = f32x(oCursor.x);
    _p_fPos[1] = f32x(oCursor.y);
    return _p_fPos;
}

void *GFWindow::m_fn_pGetWindowHandle() { return m_hWnd; }
i32x GFWindow::m_fn_iGetWindowWidth() { return m_iRenderWidth; }
i32x GFWindow::m_fn_iGetWindowHeight() { return m_iRenderHeight; }

i32x GFWindow::m_fn_iDebugDisplay(i32x _iPart, const char *_szText)
{
    if (_iPart < 0 || _iPart >= m_iNumParts || !m_iStatusBarShown || !m_p_hStatusBar)
        return 0;
    SendMessage(m_p_hStatusBar[0], SB_SETTEXT, WPARAM(_iPart), reinterpret_cast<LPARAM>(_szText ? _szText : ""));
    // Paints the text at once instead of waiting for the next WM_PAINT, so it shows even during a
    // long step.
    UpdateWindow(m_p_hStatusBar[0]);
    return 0;
}
