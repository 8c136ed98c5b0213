// The sample-application frame: program entry, the window with its optional status bar, the
// command line, the renderer and its device choice, a default camera and scene, the input
// system, the idle-time frame loop and the leak report at the end.
#pragma once
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiNode.h"
#include "platform/win/Win.h"
#include "tools/kitsnap/NiInputSystem.h"
#include <string>
#include <vector>

class CommandLine
{
public:
    explicit CommandLine(const char *_pcText);

    // The first token not yet taken that is '-' followed by exactly this name is taken.
    bool Option(const char *_pcName);
    // Tokens, from 1; entry 0 is the start of the text.
    ui32x GetCount() const { return ui32x(m_apcTokens.size()); }
    const char *GetToken(ui32x _uiIndex) const { return _uiIndex < m_apcTokens.size() ? m_apcTokens[_uiIndex] : nullptr; }
    const char *GetLastError() const { return m_pcError; }

    // The command file's text: at most 1023 bytes, line ends as blanks. False when it cannot be opened.
    static bool ReadCommandFile(const char *_pcPath, std::string &_rszText);

private:
    std::vector<char> m_acText;
    std::vector<char *> m_apcTokens;
    std::vector<bool> m_abUsed;
    const char *m_pcError = "";
};

class AppWindow
{
public:
    AppWindow(const char *_pcTitle, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiPanes, ui32x _uiStyle);
    ~AppWindow();

    bool Create(HINSTANCE _hInstance, i32x _iShow, bool _bFullScreen, bool _bMenu);

    const char *GetTitle() const { return m_szTitle.c_str(); }
    ui32x GetWidth() const { return m_uiWidth; }
    ui32x GetHeight() const { return m_uiHeight; }
    void SetSize(ui32x _uiWidth, ui32x _uiHeight) { m_uiWidth = _uiWidth, m_uiHeight = _uiHeight; }
    ui32x GetRequestedWidth() const { return m_uiRequestedWidth; }
    ui32x GetRequestedHeight() const { return m_uiRequestedHeight; }
    ui32x GetPanes() const { return m_uiPanes; }
    ui32x GetStyle() const { return m_uiStyle; }
    HWND GetWindow() const { return m_hWindow; }
    HWND GetRenderWindow() const { return m_hRenderWindow; }
    HWND GetStatusBar() const { return m_hStatusBar; }
    bool GetStatusShown() const { return m_bStatusShown; }
    i32x GetStatusHeight() const;

private:
    std::string m_szTitle;
    ui32x m_uiRequestedWidth, m_uiRequestedHeight;
    ui32x m_uiWidth, m_uiHeight;
    ui32x m_uiPanes;
    ui32x m_uiStyle;
    HWND m_hWindow = nullptr;
    HWND m_hRenderWindow = nullptr;
    HWND m_hStatusBar = nullptr;
    bool m_bStatusShown = false;
};

// What the renderer is created with.
struct RendererChoice
{
    ui32x m_uiWidth = 0, m_uiHeight = 0, m_uiFlags = 0;
    HWND m_hDeviceWindow = nullptr, m_hFocusWindow = nullptr;
    ui32x m_uiAdapter = 0, m_uiDeviceType = 0;
    ui32x m_uiFrameBufferFormat = 0, m_uiDepthFormat = 0, m_uiMultiSample = 0;
};

// What the device dialog's OK recorded.
struct DeviceAnswer
{
    bool m_bFullScreen = false;
    const NiDX9AdapterDesc *m_pkAdapter = nullptr;
    const NiDX9DeviceDesc *m_pkDevice = nullptr;
    const NiDX9AdapterDesc::ModeDesc *m_pkMode = nullptr;
    ui32x m_uiMultiSample = 0;
    bool m_bDepth32 = true;
};

class AppFrame
{
public:
    enum
    {
        IDC_ADAPTER = 1000,
        IDC_MODE = 1001,
        IDC_RESOLUTION = 1002,
        IDC_DEPTH = 1003,
        IDC_MULTISAMPLE = 1004,
        IDD_DEVICE = 100,
    };

    AppFrame(const char *_pcTitle, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiMenu, ui32x _uiPanes, ui32x _uiBitDepth);
    virtual ~AppFrame();

    virtual void ShowRate(bool _bShow);
    virtual bool Startup();
    virtual void Shutdown();
    virtual void Reserved() {}
    virtual void PollInput();
    virtual void HandleInput();
    virtual void IdleStep();
    virtual bool OnResize(ui32x _uiWidth, ui32x _uiHeight, ui32x _uiKind, ui32x _uiReserved);
    virtual bool OnDestroyWindow(WPARAM, LPARAM) { return false; }
    virtual bool OnMessage(const MSG *) { return false; }
    virtual bool BuildScene();
    virtual bool BuildCamera();
    virtual bool RendererReady() { return true; }
    virtual bool OpenRenderer();
    virtual bool OpenInput();
    virtual NiInputSystem::CreateParams *InputParams();
    virtual void ConfigureDevices();
    virtual bool TimeStep();
    virtual void UpdateRate();
    virtual bool PumpOneMessage();

    static AppFrame *GetFrame() { return ms_pkFrame; }
    static void Message(const char *_pcText, const char *_pcCaption);
    static LRESULT WindowProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);

    // Reads the switches from the command line (none without one).
    void ApplySwitches(CommandLine *_pkCommand);
    bool CreateWindows(HINSTANCE _hInstance, i32x _iShow);
    // The renderer's creation arguments without the dialog.
    bool ChooseDirect(const NiDX9SystemDesc &_rkSystem, RendererChoice &_rkChoice) const;
    // The creation arguments from the dialog's answer.
    void ChooseFromAnswer(const DeviceAnswer &_rkAnswer, RendererChoice &_rkChoice) const;
    // The device dialog: 1 with an answer, 0 cancelled, -1 when it cannot be shown.
    INT_PTR RunDeviceDialog(const NiDX9SystemDesc &_rkSystem, DeviceAnswer &_rkAnswer);

    // Tests: a scripted clock, a hook when the dialog is ready, the creation call.
    void SetClock(f32x (*_pfnClock)()) { m_pfnClock = _pfnClock; }
    void (*m_pfnDialogReady)(HWND _hDlg, void *_pvData) = nullptr;
    void *m_pvDialogReadyData = nullptr;
    NiDX9Renderer *(*m_pfnCreateRenderer)(const NiDX9Renderer::CreateParams &) = &NiDX9Renderer::Create;

    NiNodePtr m_spScene;
    NiCameraPtr m_spCamera;
    NiCameraPtr m_spScreenCamera;
    NiDX9RendererPtr m_spRenderer;
    NiPointer<NiInputSystem> m_spInputSystem;
    AppWindow *m_pkAppWindow = nullptr;
    CommandLine *m_pkCommand = nullptr;
    HINSTANCE m_hInstance = nullptr;
    ui32x m_uiMenu = 0;
    // What the program returns: non-zero when its work could not be done.
    i32x m_iExitCode = 0;
    ui8x m_ucFullScreen = 0;
    ui8x m_ucOption8 = 0, m_ucMultiThreaded = 0;
    // Nobody can answer a dialog on this platform, so the frame starts without one.
    ui8x m_ucDeviceDialog = 0;
    ui32x m_uiBitDepth = 0;
    NiRefObject *m_pkRateDisplay = nullptr;
    bool m_bRateShown = false;
    f32x m_fCurrentTime = 0.0f, m_fLastTime = -1.0f, m_fDelta = 0.0f, m_fAccumTime = 0.0f;
    ui32x m_uiFrames = 0;
    f32x m_fMinFramePeriod = 0.01f, m_fLastFrameTime = 0.0f;
    i32x m_iRateCountdown = 1, m_iRatePeriod = 30;
    f32x m_fRate = 0.0f, m_fRateTime = 0.0f;
    ui32x m_uiRateFrames = 0;
    ui8x m_ucRefRast = 0, m_ucSWVertex = 0, m_ucNVPerf = 0, m_ucExclusiveMouse = 0;
    // The dialog's lists: what each entry stands for.
    std::vector<const NiDX9AdapterDesc *> m_apkDialogAdapters;
    std::vector<const NiDX9AdapterDesc::ModeDesc *> m_apkDialogModes;
    std::vector<ui32x> m_auiDialogSamples;

private:
    static INT_PTR DialogProc(HWND _hDlg, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);
    void FillAdapters(HWND _hDlg);
    void FillModes(HWND _hDlg);
    void FillSamples(HWND _hDlg);
    const NiDX9AdapterDesc *DialogAdapter(HWND _hDlg) const;
    bool DialogFullScreen(HWND _hDlg) const;

    static AppFrame *ms_pkFrame;
    f32x (*m_pfnClock)() = nullptr;
    const NiDX9SystemDesc *m_pkDialogSystem = nullptr;
    DeviceAnswer *m_pkDialogAnswer = nullptr;
};

// The debugger-output lines of the leak report.
std::string AppFrame_fn_szLeakReport(ui32x _uiInitial, ui32x _uiFinal);
// The whole program entry: engine, command text ("./cmdline.txt" before the process's), frame.
i32x AppFrame_fn_iMain(AppFrame *(*_pfnFactory)(), HINSTANCE _hInstance, const char *_pcProcessCommand, i32x _iShow);
