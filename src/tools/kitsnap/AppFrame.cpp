/*
 * Drives a windowed 3D program from its command line to its exit code. The entry function takes a
 * frame from the caller's factory, applies the switches, creates the windows and then starts
 * camera, renderer, input and scene in that order; input needs both the window and the renderer. A
 * loop then handles one window message at a time and, when none is waiting, takes an idle step
 * that polls input and draws. Messages find their way back through a static pointer to the frame,
 * so only one frame at a time receives them.
 */
#include "tools/kitsnap/AppFrame.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "engine/system/NiFile.h"
#include "engine/system/NiSystem.h"
#include "platform/Plat_Debug.h"
#include <cstdio>
#include <cstring>

namespace
{
// Both the main window and the render window inside it use this class, so they share one window
// procedure. The name also serves as the title when none is given.
const char *const s_pcClass = "Tolvanek Application";
const UINT s_uiVRedraw = 0x0001, s_uiHRedraw = 0x0002;
const ui32x s_uiTopMost = 0x00040000;
// Characters of the command file beyond this count are not read.
const i32x s_iCommandFileLimit = 1023;
} // namespace

// The constructor sets this and the destructor clears it. The window procedure must cope with
// null, as messages can arrive while no frame exists.
AppFrame *AppFrame::ms_pkFrame = nullptr;

// ---- command line ----

CommandLine::CommandLine(const char *_pcText)
{
    // The text is copied and then cut up in place: the character after each token becomes a null
    // and the tokens are pointers into m_acText. That buffer must therefore not be resized once
    // the first token is stored.
    size_t uiLength = _pcText ? std::strlen(_pcText) : 0;
    m_acText.assign(_pcText, _pcText + uiLength);
    m_acText.push_back('\0');
    char *pc = m_acText.data();
    // The splitter below knows only blanks and tabs as separators, so line breaks are turned into
    // blanks first.
    for (char *pcAt = pc; *pcAt; pcAt++)
        if (*pcAt == '\r' || *pcAt == '\n')
            *pcAt = ' ';
    // Slot 0 takes the place of a program name and is not searched by Option. For "-full -nvperf"
    // the real tokens start at slot 1 with "-full", followed by "-nvperf" in slot 2.
    m_apcTokens.push_back(pc);
    for (;;)
    {
        while (*pc == ' ' || *pc == '\t')
            pc++;
        if (!*pc)
            break;
        if (*pc == '"')
        {
            // A quoted token starts after the quote and runs to the closing one, or to the end of
            // the text if there is none. The text "a b" in quotes thus gives one token with its
            // blank kept.
            char *pcStart = ++pc;
            while (*pc && *pc != '"')
                pc++;
            m_apcTokens.push_back(pcStart);
        }
        else
        {
            m_apcTokens.push_back(pc);
            while (*pc && *pc != ' ' && *pc != '\t')
                pc++;
        }
        // At the end of the text the terminator already closes the last token, and stepping over
        // it would leave the buffer.
        if (!*pc)
            break;
        *pc++ = '\0';
    }
    m_abUsed.assign(m_apcTokens.size(), false);
}

// Looks for a dash followed by exactly this name, case included. A match is marked as used, so
// asking again for the same name finds only a further occurrence. A miss leaves a text in
// m_pcError.
bool CommandLine::Option(const char *_pcName)
{
    for (size_t ui = 1; ui < m_apcTokens.size(); ui++)
    {
        const char *pc = m_apcTokens[ui];
        if (!m_abUsed[ui] && pc[0] == '-' && std::strcmp(pc + 1, _pcName) == 0)
        {
            m_abUsed[ui] = true;
            return true;
        }
    }
    m_pcError = "option not found";
    return false;
}

// Returns false only when the file cannot be opened. An existing but empty file gives true with an
// empty text, which the entry function takes as no switches at all, without turning to the
// process's own command line.
bool CommandLine::ReadCommandFile(const char *_pcPath, std::string &_rszText)
{
    _rszText.clear();
    NiFile *pkFile = NiFile::GetFile(_pcPath, NiFile::READ_ONLY, 32768);
    if (!pkFile)
        return false;
    // A file object can exist without being usable, so it has to be deleted on this path too.
    if (!pkFile->IsGood())
    {
        delete pkFile;
        return false;
    }
    char c;
    while (i32x(_rszText.size()) < s_iCommandFileLimit && pkFile->Read(&c, 1) == 1)
        _rszText.push_back(c == '\r' || c == '\n' ? ' ' : c);
    delete pkFile;
    return true;
}

// ---- window ----

AppWindow::AppWindow(const char *_pcTitle, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiPanes, ui32x _uiStyle)
    : m_szTitle(_pcTitle && *_pcTitle ? _pcTitle : s_pcClass), m_uiRequestedWidth(_uiWidth), m_uiRequestedHeight(_uiHeight),
      m_uiWidth(_uiWidth), m_uiHeight(_uiHeight), m_uiPanes(_uiPanes), m_uiStyle(_uiStyle)
{
}

// Destroying the main window takes its children, the status bar and the render window, with it.
// The IsWindow test covers a window that the system has already destroyed.
AppWindow::~AppWindow()
{
    if (m_hWindow && IsWindow(m_hWindow))
        DestroyWindow(m_hWindow);
}

// Gives 0 when there is no status bar or its size cannot be read, so callers can add or subtract
// the result without a test of their own.
i32x AppWindow::GetStatusHeight() const
{
    RECT kRect = {};
    if (!m_hStatusBar || !GetWindowRect(m_hStatusBar, &kRect))
        return 0;
    return kRect.bottom - kRect.top;
}

bool AppWindow::Create(HINSTANCE _hInstance, i32x _iShow, bool _bFullScreen, bool _bMenu)
{
    // The requested size is meant for the drawing area. AdjustWindowRect enlarges it by the
    // borders and the menu, and the outer window gets the result.
    RECT kRect = {0, 0, i32x(m_uiWidth), i32x(m_uiHeight)};
    DWORD uiStyle = _bFullScreen ? WS_POPUP : m_uiStyle;
    // In full screen the render window is created hidden, because the renderer is then given the
    // main window to draw into.
    DWORD uiChildStyle = WS_CHILD | (_bFullScreen ? 0 : WS_VISIBLE);
    AdjustWindowRect(&kRect, uiStyle, _bMenu);
    i32x iWidth = kRect.right - kRect.left, iHeight = kRect.bottom - kRect.top;
    m_hWindow = CreateWindowEx(0, s_pcClass, m_szTitle.c_str(), uiStyle, 0, 0, iWidth, iHeight, nullptr, nullptr, _hInstance, nullptr);
    if (!m_hWindow)
        return false;
    // With the panes at 0, the status bar is neither created here nor touched by the later resize
    // and rate code.
    if (_bFullScreen)
        m_uiPanes = 0;
    if (m_uiPanes)
    {
        INITCOMMONCONTROLSEX kInit = {sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
        InitCommonControlsEx(&kInit);
        m_hStatusBar = CreateWindowEx(0, STATUSCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWindow, nullptr, _hInstance, nullptr);
        if (m_hStatusBar)
        {
            m_bStatusShown = true;
            // The window grows by the height of the bar so that the bar takes nothing from the
            // drawing area. The size message this causes arrives before the render window exists,
            // which OnResize allows for.
            MoveWindow(m_hWindow, 0, 0, iWidth, iHeight + GetStatusHeight(), TRUE);
        }
    }
    m_hRenderWindow = CreateWindowEx(0, s_pcClass, nullptr, uiChildStyle, 0, 0, i32x(m_uiWidth), i32x(m_uiHeight), m_hWindow, nullptr,
                                     _hInstance, nullptr);
    if (!m_hRenderWindow)
        return false;
    ShowWindow(m_hWindow, _iShow);
    UpdateWindow(m_hWindow);
    return true;
}

// ---- frame ----

AppFrame::AppFrame(const char *_pcTitle, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiMenu, ui32x _uiPanes, ui32x _uiBitDepth)
    : m_uiMenu(_uiMenu), m_ucFullScreen(_uiBitDepth != 0), m_uiBitDepth(_uiBitDepth)
{
    // A bit depth other than 0 already means full screen, as set in the initialiser list. The
    // window object only stores its settings here; the real windows wait for CreateWindows, after
    // the switches are known.
    m_pkAppWindow = new AppWindow(_pcTitle, _uiWidth, _uiHeight, _uiPanes, 0xCA0000);
    NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
    ms_pkFrame = this;
}

AppFrame::~AppFrame()
{
    NiPictureConverter::SetPictureConverter(new NiPictureConverter);
    delete m_pkCommand;
    m_pkCommand = nullptr;
    delete m_pkAppWindow;
    m_pkAppWindow = nullptr;
    // A frame constructed later may have taken over the pointer, and its messages must not be cut
    // off by the end of this one.
    if (ms_pkFrame == this)
        ms_pkFrame = nullptr;
    m_spScreenCamera = nullptr;
    m_spInputSystem = nullptr;
    m_spScene = nullptr;
    m_spCamera = nullptr;
    m_spRenderer = nullptr;
}

void AppFrame::Message(const char *_pcText, const char *_pcCaption)
{
    Plat_fn_iMessageBox(_pcText, _pcCaption, PLAT_MB_OK | s_uiTopMost);
}

// Takes ownership of the command line and deletes the one held before; null is allowed and changes
// no settings. It must run before CreateWindows, since the full-screen switch decides the window
// style.
void AppFrame::ApplySwitches(CommandLine *_pkCommand)
{
    delete m_pkCommand;
    m_pkCommand = _pkCommand;
    if (!m_pkCommand)
        return;
    if (m_pkCommand->Option("full"))
    {
        m_ucFullScreen = 1;
        // Full screen by switch also skips the device dialog, which sends OpenRenderer down the
        // direct path.
        m_ucDeviceDialog = 0;
    }
    // The first of these two switches wins: when both are given, the second is not even looked up.
    if (m_pkCommand->Option("refrast"))
        m_ucRefRast = 1;
    else if (m_pkCommand->Option("swvertex"))
        m_ucSWVertex = 1;
    if (m_pkCommand->Option("nvperf"))
        m_ucNVPerf = 1;
}

bool AppFrame::CreateWindows(HINSTANCE _hInstance, i32x _iShow)
{
    WNDCLASSEX kClass = {};
    kClass.cbSize = sizeof(kClass);
    kClass.style = s_uiHRedraw | s_uiVRedraw;
    kClass.lpfnWndProc = &AppFrame::WindowProc;
    kClass.hInstance = _hInstance;
    kClass.lpszMenuName = m_uiMenu ? MAKEINTRESOURCE(m_uiMenu) : nullptr;
    kClass.lpszClassName = s_pcClass;
    // The result is not examined here. Without a registered class the window creation below fails,
    // and that failure is what the caller sees.
    RegisterClassEx(&kClass);
    return m_pkAppWindow->Create(_hInstance, _iShow, m_ucFullScreen != 0, m_uiMenu != 0);
}

LRESULT AppFrame::WindowProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    AppFrame *pkFrame = ms_pkFrame;
    if (!pkFrame)
        return DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam);
    if (_uiMsg == WM_DESTROY)
    {
        pkFrame->OnDestroyWindow(0, 0);
        PostQuitMessage(0);
        return 0;
    }
    // The render window shares the class: its own size messages would shrink it again and again.
    if (_uiMsg == WM_SIZE && _hWnd == pkFrame->m_pkAppWindow->GetWindow())
    {
        pkFrame->OnResize(LOWORD(_lParam), HIWORD(_lParam), ui32x(_wParam), 0);
        return 0;
    }
    // Only these four fields are filled; the time and cursor position stay zero for whatever
    // OnMessage does. A true result from it means the message needs no default handling.
    MSG kMsg = {};
    kMsg.hwnd = _hWnd;
    kMsg.message = _uiMsg;
    kMsg.wParam = _wParam;
    kMsg.lParam = _lParam;
    if (pkFrame->OnMessage(&kMsg))
        return 0;
    return DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam);
}

void AppFrame::ShowRate(bool _bShow)
{
    // The frame never makes a display object; a program that sets one owns its drawing.
    m_bRateShown = _bShow;
}

bool AppFrame::Startup()
{
    // The chain stops at the first step that fails and leaves the earlier ones in place; Shutdown
    // releases them. The links between camera, renderer and scene are made only once all of them
    // exist.
    if (!BuildCamera() || !OpenRenderer() || !RendererReady() || !OpenInput() || !BuildScene())
        return false;
    m_spCamera->SetRenderer(m_spRenderer);
    m_spCamera->SetScene(m_spScene);
    m_spScene->Update(0.0f, true);
    m_spScene->RefreshProperties();
    m_spScene->RefreshEffects();
    m_spCamera->Update(0.0f, true);
    return true;
}

// The camera lets go of the scene and renderer first, and the renderer is released last, after the
// objects that may still refer to it. The null test lets this run after a startup that failed
// early.
void AppFrame::Shutdown()
{
    if (m_spCamera)
    {
        m_spCamera->SetScene(nullptr);
        m_spCamera->SetRenderer(nullptr);
    }
    m_spScreenCamera = nullptr;
    m_spInputSystem = nullptr;
    m_spScene = nullptr;
    m_spCamera = nullptr;
    m_spRenderer = nullptr;
}

bool AppFrame::BuildCamera()
{
    m_spCamera = new NiCamera;
    // The view is 0.5 wide and 0.375 high at the near plane, a ratio of 4 to 3 like the 640 by 480
    // fallback mode.
    m_spCamera->SetViewVolume(NiFrustum(-0.25f, 0.25f, 0.1875f, -0.1875f, 1.0f, 1000.0f, false));
    m_spCamera->SetViewPort(NiRendererRect{0.0f, 1.0f, 1.0f, 0.0f});
    return true;
}

bool AppFrame::BuildScene()
{
    m_spScene = new NiNode(0);
    return true;
}

static bool s_fn_bIsNVPerf(const NiDX9AdapterDesc *_pkAdapter)
{
    return _pkAdapter && std::strstr(_pkAdapter->GetIdentifier().Description, "NVPerfHUD") != nullptr;
}

bool AppFrame::ChooseDirect(const NiDX9SystemDesc &_rkSystem, RendererChoice &_rkChoice) const
{
    _rkChoice = RendererChoice();
    if (m_ucNVPerf)
    {
        // The first adapter with a matching description is taken. If there is none, adapter and
        // device type keep the defaults of RendererChoice.
        for (ui32x ui = 0; ui < _rkSystem.GetAdapterCount(); ui++)
        {
            if (s_fn_bIsNVPerf(_rkSystem.GetAdapter(ui)))
            {
                _rkChoice.m_uiAdapter = ui;
                _rkChoice.m_uiDeviceType = m_ucRefRast ? 4 : m_ucSWVertex ? 6 : 5;
                break;
            }
        }
    }
    // The flags are built up bit by bit: the full-screen branches add 4, and a bit depth of 16
    // adds 16. With both options off, a 16-bit full-screen choice thus ends at 20.
    _rkChoice.m_uiFlags = (m_ucOption8 ? 8u : 0u) | (m_ucMultiThreaded ? 32u : 0u);
    HWND hMain = m_pkAppWindow->GetWindow();
    if (m_uiBitDepth == 16 || m_uiBitDepth == 32)
    {
        // A fixed bit depth uses the size of the application window, while full screen without one
        // falls back to 640 by 480. In a window the size is left at its default.
        _rkChoice.m_uiWidth = m_pkAppWindow->GetWidth();
        _rkChoice.m_uiHeight = m_pkAppWindow->GetHeight();
        _rkChoice.m_uiFlags |= 4u | (m_uiBitDepth == 16 ? 16u : 0u);
        _rkChoice.m_hDeviceWindow = _rkChoice.m_hFocusWindow = hMain;
    }
    else if (m_ucFullScreen)
    {
        _rkChoice.m_uiWidth = 640;
        _rkChoice.m_uiHeight = 480;
        _rkChoice.m_uiFlags |= 4u;
        _rkChoice.m_hDeviceWindow = _rkChoice.m_hFocusWindow = hMain;
    }
    else
        _rkChoice.m_hDeviceWindow = _rkChoice.m_hFocusWindow = m_pkAppWindow->GetRenderWindow();
    return true;
}

void AppFrame::ChooseFromAnswer(const DeviceAnswer &_rkAnswer, RendererChoice &_rkChoice) const
{
    _rkChoice = RendererChoice();
    _rkChoice.m_uiFlags = (m_ucOption8 ? 8u : 0u) | (m_ucMultiThreaded ? 32u : 0u) | (_rkAnswer.m_bDepth32 ? 0u : 16u);
    bool bReference = _rkAnswer.m_pkDevice && _rkAnswer.m_pkDevice->GetDeviceType() == D3DDEVTYPE_REF;
    ui32x uiAdapter = _rkAnswer.m_pkAdapter ? _rkAnswer.m_pkAdapter->GetAdapter() : 0;
    HWND hMain = m_pkAppWindow->GetWindow();
    if (_rkAnswer.m_bFullScreen)
    {
        _rkChoice.m_uiFlags |= 4u;
        _rkChoice.m_hDeviceWindow = _rkChoice.m_hFocusWindow = hMain;
        // An adapter without a device or mode is not enough to fill in a display mode, so an
        // incomplete answer falls back to 640 by 480 with the default adapter and device type.
        if (_rkAnswer.m_pkAdapter && _rkAnswer.m_pkDevice && _rkAnswer.m_pkMode)
        {
            _rkChoice.m_uiWidth = _rkAnswer.m_pkMode->m_uiWidth;
            _rkChoice.m_uiHeight = _rkAnswer.m_pkMode->m_uiHeight;
            _rkChoice.m_uiFrameBufferFormat = NiDX9DeviceDesc::GetFrameBufferFormatNumber(_rkAnswer.m_pkMode->m_eFormat);
            _rkChoice.m_uiMultiSample = _rkAnswer.m_uiMultiSample;
            _rkChoice.m_uiAdapter = uiAdapter;
            if (s_fn_bIsNVPerf(_rkAnswer.m_pkAdapter))
                _rkChoice.m_uiDeviceType = (m_ucRefRast || m_ucSWVertex) ? 4 : 5;
            else
                _rkChoice.m_uiDeviceType = (m_ucRefRast || bReference) ? 4 : m_ucSWVertex ? 3 : 0;
        }
        else
        {
            _rkChoice.m_uiWidth = 640;
            _rkChoice.m_uiHeight = 480;
        }
        return;
    }
    _rkChoice.m_uiAdapter = uiAdapter;
    _rkChoice.m_uiMultiSample = _rkAnswer.m_uiMultiSample;
    if (s_fn_bIsNVPerf(_rkAnswer.m_pkAdapter))
        _rkChoice.m_uiDeviceType = m_ucRefRast ? 4 : m_ucSWVertex ? 6 : 5;
    else
        _rkChoice.m_uiDeviceType = (m_ucRefRast || bReference) ? 4 : m_ucSWVertex ? 3 : 0;
    // In a window the picture goes to the render window, which leaves the status bar alone, while
    // the main window keeps the focus.
    _rkChoice.m_hDeviceWindow = m_pkAppWindow->GetRenderWindow();
    _rkChoice.m_hFocusWindow = hMain;
}

// Copies the choice field by field. Two names differ between the structures: the device type goes
// to m_uiDeviceKind and the depth format to m_uiDepthStencilFormat.
static NiDX9Renderer::CreateParams s_fn_kParams(const RendererChoice &_rk)
{
    NiDX9Renderer::CreateParams k;
    k.m_uiWidth = _rk.m_uiWidth;
    k.m_uiHeight = _rk.m_uiHeight;
    k.m_uiUseFlags = _rk.m_uiFlags;
    k.m_hDeviceWindow = _rk.m_hDeviceWindow;
    k.m_hFocusWindow = _rk.m_hFocusWindow;
    k.m_uiAdapter = _rk.m_uiAdapter;
    k.m_uiDeviceKind = _rk.m_uiDeviceType;
    k.m_uiFrameBufferFormat = _rk.m_uiFrameBufferFormat;
    k.m_uiDepthStencilFormat = _rk.m_uiDepthFormat;
    k.m_uiMultiSample = _rk.m_uiMultiSample;
    return k;
}

bool AppFrame::OpenRenderer()
{
    const NiDX9SystemDesc *pkSystem = NiDX9Renderer::GetSystemDesc();
    if (!pkSystem)
        return false;
    RendererChoice kChoice;
    NiDX9Renderer *pkRenderer = nullptr;
    // The dialog is asked only when it is enabled and no bit depth was fixed by the constructor.
    if (m_ucDeviceDialog && m_uiBitDepth == 0)
    {
        RECT kBefore = {};
        GetWindowRect(m_pkAppWindow->GetWindow(), &kBefore);
        // A renderer that cannot be created brings the dialog back, with the window returned to
        // its old place and size. Any answer other than 1 ends the loop and makes the startup
        // fail.
        while (!pkRenderer)
        {
            DeviceAnswer kAnswer;
            if (RunDeviceDialog(*pkSystem, kAnswer) != 1)
                return false;
            ChooseFromAnswer(kAnswer, kChoice);
            pkRenderer = m_pfnCreateRenderer(s_fn_kParams(kChoice));
            if (!pkRenderer)
                MoveWindow(m_pkAppWindow->GetWindow(), kBefore.left, kBefore.top, kBefore.right - kBefore.left,
                           kBefore.bottom - kBefore.top, TRUE);
        }
    }
    else
    {
        ChooseDirect(*pkSystem, kChoice);
        pkRenderer = m_pfnCreateRenderer(s_fn_kParams(kChoice));
    }
    if (!pkRenderer)
        return false;
    m_spRenderer = pkRenderer;
    m_spRenderer->SetBackgroundColor(NiColor(0.5f, 0.5f, 0.5f));
    return true;
}

// The caller owns the returned object; OpenInput deletes it right after the creation. The renderer
// and the main window must exist by now, as both are handed over here.
NiInputSystem::CreateParams *AppFrame::InputParams()
{
    NiDI8InputSystem::DI8CreateParams *pkParams = new NiDI8InputSystem::DI8CreateParams;
    pkParams->m_pkRenderer = m_spRenderer;
    pkParams->m_hInstance = m_hInstance;
    pkParams->m_hWindow = m_pkAppWindow->GetWindow();
    pkParams->m_iAxisLow = -100;
    pkParams->m_iAxisHigh = 100;
    pkParams->m_uiKeyboardFlags = 0x90000000;
    pkParams->m_uiMouseFlags = m_ucExclusiveMouse ? 0x50000000 : 0x90000000;
    return pkParams;
}

bool AppFrame::OpenInput()
{
    NiInputSystem::CreateParams *pkParams = InputParams();
    NiInputSystem *pkSystem = NiInputSystem::Create(pkParams);
    delete pkParams;
    // Creation hands over a reference of its own.
    m_spInputSystem = pkSystem;
    // The smart pointer has to take its reference before this one is dropped. The count goes from
    // 1 to 2 and back to 1; in the other order it would reach 0 and free the system.
    if (pkSystem)
        pkSystem->DropReference();
    if (!m_spInputSystem)
        return false;
    // The enumeration answers at once here; the bound only guards against a system that never does.
    for (ui32x uiTry = 0;; uiTry++)
    {
        ui32x uiStatus = m_spInputSystem->CheckEnumerationStatus();
        if (uiStatus == NIIERR_OK)
            break;
        // Two of the statuses fail at once, and any other that is not OK is asked again until the
        // bound is reached.
        if (uiStatus == NIIERR_ENUM_NOTCOMPLETE || uiStatus == 0x80000032 || uiTry >= 100000)
            return false;
    }
    m_spInputSystem->OpenMouse();
    m_spInputSystem->OpenKeyboard();
    return true;
}

void AppFrame::ConfigureDevices()
{
    if (m_spInputSystem)
        m_spInputSystem->ConfigureDevices();
}

// Returns false only for the quit message, which ends the main loop. Waiting messages go first,
// one per call, so the idle step runs only when the queue is empty.
bool AppFrame::PumpOneMessage()
{
    MSG kMsg;
    if (PeekMessage(&kMsg, nullptr, 0, 0, PM_REMOVE))
    {
        if (kMsg.message == WM_QUIT)
            return false;
        TranslateMessage(&kMsg);
        DispatchMessage(&kMsg);
        return true;
    }
    IdleStep();
    return true;
}

void AppFrame::IdleStep()
{
    // When the step comes too early, input is not polled either, so key presses are read once per
    // drawn frame.
    if (!TimeStep())
        return;
    PollInput();
    HandleInput();
    if (m_spCamera && m_spRenderer)
    {
        m_spRenderer->ClearBuffer(&m_spCamera->GetPortRect(), 5);
        m_spCamera->Click();
        // The screen camera draws after the scene camera and so over its picture; both must be
        // done before the frame is displayed.
        if (m_spScreenCamera)
            m_spScreenCamera->Click();
        if (NiRenderer *pkRenderer = m_spCamera->GetRenderer())
            pkRenderer->DisplayFrame();
    }
    if (m_pkAppWindow->GetStatusShown() && m_pkAppWindow->GetPanes())
        UpdateRate();
    m_uiFrames++;
}

bool AppFrame::TimeStep()
{
    m_fCurrentTime = m_pfnClock ? m_pfnClock() : NiGetCurrentTimeInSec();
    // The value -1 marks the first call, which starts the clock with a delta of 0. A clock that
    // runs backwards also gives 0 and never a negative delta.
    if (m_fLastTime == -1.0f)
    {
        m_fLastTime = m_fCurrentTime;
        m_fAccumTime = 0.0f;
        m_uiFrames = 0;
    }
    m_fDelta = m_fCurrentTime - m_fLastTime;
    if (m_fDelta < 0.0f)
        m_fDelta = 0.0f;
    m_fLastTime = m_fCurrentTime;
    m_fAccumTime += m_fDelta;
    // Frames closer together than the minimum period are skipped. With a period of 0.02 and the
    // last frame at 1.0, a step at 1.015 returns false and one at 1.025 draws.
    if (m_fAccumTime < m_fLastFrameTime + m_fMinFramePeriod)
        return false;
    m_fLastFrameTime = m_fAccumTime;
    return true;
}

void AppFrame::UpdateRate()
{
    // The text is renewed only once per m_iRatePeriod calls. The rate is the frames since the last
    // renewal over the time since then: 30 frames in 0.5 seconds show as 60.0. If no time has
    // passed, the old rate stays.
    if (--m_iRateCountdown > 0)
        return;
    if (m_fAccumTime <= 0.0f)
        m_fRate = 0.0f;
    else if (m_fAccumTime > m_fRateTime)
        m_fRate = f32x(m_uiFrames - m_uiRateFrames) / (m_fAccumTime - m_fRateTime);
    char acText[64];
    std::snprintf(acText, sizeof(acText), "fps: %.1f", double(m_fRate));
    SendMessage(m_pkAppWindow->GetStatusBar(), SB_SETTEXT, 0, reinterpret_cast<LPARAM>(acText));
    InvalidateRect(m_pkAppWindow->GetStatusBar(), nullptr, TRUE);
    m_iRateCountdown = m_iRatePeriod;
    m_fRateTime = m_fAccumTime;
    m_uiRateFrames = m_uiFrames;
}

void AppFrame::PollInput()
{
    if (!m_spInputSystem)
        return;
    // With an action map the devices are read through it, otherwise directly. A lost device is
    // only reacquired here, and its fresh state comes with a later poll.
    ui32x uiResult = m_spInputSystem->GetActionMap() ? m_spInputSystem->UpdateActionMap() : m_spInputSystem->UpdateAllDevices();
    if (uiResult == NIIERR_DEVICELOST)
        m_spInputSystem->ReacquireDevices();
}

void AppFrame::HandleInput()
{
    if (!m_spInputSystem)
        return;
    HWND hMain = m_pkAppWindow->GetWindow();
    if (NiInputKeyboard *pkKeyboard = m_spInputSystem->GetKeyboard())
    {
        // Escape, Q and Tab by their keyboard codes.
        if (pkKeyboard->KeyWasPressed(0x01) || pkKeyboard->KeyWasPressed(0x10))
            PostMessage(hMain, WM_DESTROY, 0, 0);
        if (pkKeyboard->KeyWasPressed(0x0F))
            ConfigureDevices();
    }
    for (ui32x ui = 0; ui < NiInputSystem::MAX_GAMEPADS; ui++)
    {
        NiInputGamePad *pkPad = m_spInputSystem->GetGamePad(ui);
        if (pkPad && pkPad->ButtonWasPressed(14) && pkPad->ButtonIsDown(15))
            PostMessage(hMain, WM_DESTROY, 0, 0);
    }
}

bool AppFrame::OnResize(ui32x _uiWidth, ui32x _uiHeight, ui32x, ui32x)
{
    m_pkAppWindow->SetSize(_uiWidth, _uiHeight);
    ui32x uiPanes = m_pkAppWindow->GetPanes();
    HWND hStatus = m_pkAppWindow->GetStatusBar();
    if (uiPanes && hStatus)
    {
        // The status bar places itself along the bottom edge when it gets a size message, so no
        // position is worked out here.
        SendMessage(hStatus, WM_SIZE, 0, 0);
        std::vector<i32x> aiEnds(uiPanes);
        // Each entry is the right edge of a part, not its width: three panes on a width of 800 end
        // at 266, 533 and 800.
        for (ui32x ui = 0; ui < uiPanes; ui++)
            aiEnds[ui] = i32x((ui + 1) * _uiWidth / uiPanes);
        aiEnds[uiPanes - 1] = i32x(_uiWidth);
        SendMessage(hStatus, SB_SETPARTS, uiPanes, reinterpret_cast<LPARAM>(aiEnds.data()));
        InvalidateRect(hStatus, nullptr, TRUE);
    }
    // The render window gets what the status bar leaves, and never less than 0, as when the window
    // is minimised.
    i32x iHeight = i32x(_uiHeight) - m_pkAppWindow->GetStatusHeight();
    if (iHeight < 0)
        iHeight = 0;
    if (HWND hRender = m_pkAppWindow->GetRenderWindow())
        MoveWindow(hRender, 0, 0, i32x(_uiWidth), iHeight, TRUE);
    return true;
}

// ---- program entry ----

std::string AppFrame_fn_szLeakReport(ui32x _uiInitial, ui32x _uiFinal)
{
    char acText[256];
    std::snprintf(acText, sizeof(acText), "\nTolvanek NiRefObject counts:  initial = %u, final = %u. ", _uiInitial, _uiFinal);
    std::string szReport = acText;
    // A final count below the initial one is reported as no leak; the test also keeps the unsigned
    // difference from wrapping. Counts of 10 and 13 report 3 objects.
    if (_uiFinal > _uiInitial)
    {
        std::snprintf(acText, sizeof(acText), "Application is leaking %u objects\n\n", _uiFinal - _uiInitial);
        szReport += acText;
    }
    else
        szReport += "Application has no object leaks.\n\n";
    return szReport;
}

i32x AppFrame_fn_iMain(AppFrame *(*_pfnFactory)(), HINSTANCE _hInstance, const char *_pcProcessCommand, i32x _iShow)
{
    // Counted before NiInit and again after NiShutdown, so that objects the library itself makes
    // and releases in between do not appear as leaks.
    ui32x uiInitial = NiRefObject::GetTotalObjectCount();
    NiInit();
    std::string szText;
    if (!CommandLine::ReadCommandFile("./cmdline.txt", szText))
        szText = _pcProcessCommand ? _pcProcessCommand : "";
    CommandLine *pkCommand = szText.empty() ? nullptr : new CommandLine(szText.c_str());

    AppFrame *pkFrame = _pfnFactory ? _pfnFactory() : nullptr;
    if (!pkFrame)
    {
        // The command line still belongs to this function here. Once ApplySwitches has run, the
        // frame deletes it.
        delete pkCommand;
        AppFrame::Message("Unable to create application", s_pcClass);
        NiShutdown();
        return 0;
    }
    // The instance must be set before Startup, which passes it on to the input system.
    pkFrame->m_hInstance = _hInstance;
    pkFrame->ApplySwitches(pkCommand);
    if (pkFrame->CreateWindows(_hInstance, _iShow) && pkFrame->Startup())
        while (pkFrame->PumpOneMessage())
        {
        }
    pkFrame->Shutdown();
    // The exit code lives in the frame and has to be read before the frame is deleted.
    i32x iExitCode = pkFrame->m_iExitCode;
    delete pkFrame;
    NiShutdown();
    Plat_fn_vOutputDebugString(AppFrame_fn_szLeakReport(uiInitial, NiRefObject::GetTotalObjectCount()).c_str());
    return iExitCode;
}
