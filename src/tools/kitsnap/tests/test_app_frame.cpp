// The application frame: command text and switches, the renderer choice with and without the
// device dialog, frame timing, the status-bar rate, the leak report and a whole start.
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/main/NiInit.h"
#include "platform/Plat_Debug.h"
#include "platform/d3d9/D3D9_Test.h"
#include "platform/dinput8/DInput8_Test.h"
#include "platform/win/Win_Test.h"
#include "tools/kitsnap/AppFrame.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
int s_iInstance;

// Replaces the real start with one that only copies the switches, so no renderer or input system
// is needed. The copies are static because the frame is gone once AppFrame_fn_iMain returns.
class TestFrame : public AppFrame
{
public:
    TestFrame(ui32x _uiPanes = 0, ui32x _uiBitDepth = 0) : AppFrame("Test", 640, 480, 0, _uiPanes, _uiBitDepth) {}
    bool Startup() override
    {
        ms_bStarted = true;
        // The order must match Case::m_aucSwitches in the switch test, which compares the two
        // arrays index by index.
        ms_aucSwitches[0] = m_ucFullScreen, ms_aucSwitches[1] = m_ucDeviceDialog, ms_aucSwitches[2] = m_ucRefRast;
        ms_aucSwitches[3] = m_ucSWVertex, ms_aucSwitches[4] = m_ucNVPerf;
        // False reports a start that did not succeed; the switch test still expects the entry to
        // return 0.
        return false;
    }
    static inline bool ms_bStarted = false;
    static inline ui8x ms_aucSwitches[5] = {};
};

AppFrame *s_fn_pkMakeTestFrame() { return new TestFrame; }
// Stands for a program that could not make its application object, which must end in a message box
// and not in a call through null.
AppFrame *s_fn_pkMakeNothing() { return nullptr; }

class Frame : public testing::Test
{
protected:
    void SetUp() override
    {
        Win_fn_vReset();
        DI8Test_Reset();
        NiInit();
        m_kOldDir = std::filesystem::current_path();
        // The process id keeps test processes running at the same time from sharing one
        // cmdline.txt.
        m_kDir = std::filesystem::temp_directory_path() / ("kitsnap_frame_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_kDir);
        std::filesystem::current_path(m_kDir);
    }
    void TearDown() override
    {
        // Leave the scratch directory before deleting it, or the process would be left with a
        // working directory that no longer exists.
        std::filesystem::current_path(m_kOldDir);
        std::filesystem::remove_all(m_kDir);
        NiShutdown();
        DI8Test_Reset();
        Win_fn_vReset();
    }
    static void WriteFile(const char *_pcName, const std::string &_szText)
    {
        // Binary mode keeps "\r\n" as two bytes on every platform, and the temporary stream closes
        // at the end of the statement, so the file is complete before it is read.
        std::ofstream(_pcName, std::ios::binary) << _szText;
    }
    std::filesystem::path m_kOldDir, m_kDir;
};

// A stand-in machine with one adapter of this description.
struct System
{
    explicit System(const char *_pcDescription)
    {
        D3D9_SProfile kProfile = D3D9_fn_roPreset("sm3");
        std::snprintf(kProfile.m_oIdentifier.Description, sizeof(kProfile.m_oIdentifier.Description), "%s", _pcDescription);
        // The profile and the adapter formats go in before the Direct3D object and the description
        // are made, so that the enumeration finds this adapter name.
        D3D9_fn_vSetProfile(kProfile);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_R5G6B5);
        m_pkD3D = Direct3DCreate9(D3D_SDK_VERSION);
        m_pkSystem = new NiDX9SystemDesc(m_pkD3D, NiDX9SystemDesc::GetAdapterFormats());
    }
    ~System()
    {
        // The description was built from m_pkD3D, so it goes first. The preset is then put back,
        // or later tests would see this adapter name.
        delete m_pkSystem;
        m_pkD3D->Release();
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
    }
    IDirect3D9 *m_pkD3D;
    NiDX9SystemDesc *m_pkSystem;
};
} // namespace

TEST(CommandLineTest, TokensQuotesAndOptions)
{
    // Blanks, tabs and line ends separate tokens, quotes keep "a b" together, and an unclosed
    // quote runs to the end of the text. Five tokens give a count of 6 because index 0 is counted
    // too; the text's own tokens start at 1.
    CommandLine kLine("  -full\t\"a b\"  x\r\n-nvperf \"open");
    ASSERT_EQ(kLine.GetCount(), 6u);
    const char *apcExpected[] = {"-full", "a b", "x", "-nvperf", "open"};
    for (ui32x ui = 0; ui < 5; ui++)
        EXPECT_STREQ(kLine.GetToken(ui + 1), apcExpected[ui]);
    EXPECT_EQ(kLine.GetToken(6), nullptr);
    EXPECT_STREQ(kLine.GetLastError(), "");
    EXPECT_FALSE(kLine.Option("ful")); // the whole name, case and all
    EXPECT_STREQ(kLine.GetLastError(), "option not found");
    EXPECT_FALSE(kLine.Option("FULL"));
    EXPECT_TRUE(kLine.Option("full"));
    EXPECT_FALSE(kLine.Option("full")); // taken
    EXPECT_TRUE(kLine.Option("nvperf"));
    // The token x is there, but without a leading dash it is no option.
    EXPECT_FALSE(kLine.Option("x"));

    CommandLine kEmpty("");
    EXPECT_EQ(kEmpty.GetCount(), 1u);
    CommandLine kTwice("-full -full");
    // Each successful call takes one occurrence, so a switch given twice answers true twice.
    EXPECT_TRUE(kTwice.Option("full"));
    EXPECT_TRUE(kTwice.Option("full"));
}

TEST_F(Frame, CommandFileIsReadUpTo1023BytesWithLineEndsAsBlanks)
{
    std::string szText;
    // A missing file must be told apart from an empty one: only the missing file lets the process
    // command through in the switch test.
    EXPECT_FALSE(CommandLine::ReadCommandFile("./cmdline.txt", szText));
    WriteFile("cmdline.txt", "-full\r\n-nvperf\n");
    ASSERT_TRUE(CommandLine::ReadCommandFile("./cmdline.txt", szText));
    // Each line-end byte becomes one blank, so "\r\n" leaves two blanks and the last "\n" leaves
    // one.
    EXPECT_EQ(szText, "-full  -nvperf ");
    WriteFile("cmdline.txt", std::string(1500, 'a'));
    ASSERT_TRUE(CommandLine::ReadCommandFile("./cmdline.txt", szText));
    // Longer text is cut without an error: of 1500 bytes the first 1023 are kept and the call
    // still returns true.
    EXPECT_EQ(szText.size(), 1023u);
}

TEST_F(Frame, SwitchesComeFromTheCommandFileBeforeTheProcessCommand)
{
    struct Case
    {
        const char *m_pcFile; // null: no file
        const char *m_pcProcess;
        ui8x m_aucSwitches[5]; // full, dialog, refrast, swvertex, nvperf
    } akCases[] = {
        {"-full\n-nvperf\n", "-refrast", {1, 0, 0, 0, 1}},
        {nullptr, "-refrast -swvertex", {0, 0, 1, 0, 0}},
        {nullptr, "-swvertex", {0, 0, 0, 1, 0}},
        {nullptr, "", {0, 0, 0, 0, 0}},
        {"", "-full", {0, 0, 0, 0, 0}}, // an empty file still wins
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcProcess);
        // Clears the file of the row before, since its mere presence would hide this row's process
        // command.
        std::filesystem::remove("cmdline.txt");
        if (rk.m_pcFile)
            WriteFile("cmdline.txt", rk.m_pcFile);
        // Reset for each row, so that a true value proves this run reached Startup.
        TestFrame::ms_bStarted = false;
        NiShutdown(); // the entry starts and stops the engine itself
        EXPECT_EQ(AppFrame_fn_iMain(&s_fn_pkMakeTestFrame, reinterpret_cast<HINSTANCE>(&s_iInstance), rk.m_pcProcess, SW_SHOW), 0);
        // Pairs with the NiShutdown in the next round or in TearDown.
        NiInit();
        ASSERT_TRUE(TestFrame::ms_bStarted);
        for (ui32x ui = 0; ui < 5; ui++)
            EXPECT_EQ(TestFrame::ms_aucSwitches[ui], rk.m_aucSwitches[ui]) << "switch " << ui;
        EXPECT_EQ(AppFrame::GetFrame(), nullptr);
    }
}

TEST_F(Frame, NoApplicationGivesAMessageAndTheLeakReportReadsAsWritten)
{
    // Only the difference is checked, so boxes counted earlier do not matter.
    ui32x uiBoxes = Plat_fn_uiGetMessageBoxCount();
    NiShutdown();
    EXPECT_EQ(AppFrame_fn_iMain(&s_fn_pkMakeNothing, nullptr, "", SW_SHOW), 0);
    NiInit();
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiBoxes + 1);
    EXPECT_EQ(AppFrame_fn_szLeakReport(10, 13),
              "\nTolvanek NiRefObject counts:  initial = 10, final = 13. Application is leaking 3 objects\n\n");
    EXPECT_EQ(AppFrame_fn_szLeakReport(10, 10), "\nTolvanek NiRefObject counts:  initial = 10, final = 10. Application has no object leaks.\n\n");
    // Ending with fewer objects than at the start is reported as no leak, not as a negative
    // number.
    EXPECT_EQ(AppFrame_fn_szLeakReport(10, 9), "\nTolvanek NiRefObject counts:  initial = 10, final = 9. Application has no object leaks.\n\n");
}

TEST_F(Frame, DirectRendererChoice)
{
    struct Case
    {
        const char *m_pcAdapter;
        ui32x m_uiBitDepth;
        ui8x m_ucFull, m_ucRef, m_ucSW, m_ucNV, m_ucOption8, m_ucMT;
        // In the rows, flag 4 goes with full screen, 8 with m_ucOption8, 16 with a depth of 16 and
        // 32 with m_ucMultiThreaded. They add up independently: full screen with option 8 and
        // threading gives 4 | 8 | 32.
        ui32x m_uiWidth, m_uiFlags, m_uiType;
        bool m_bMainWindow;
    } akCases[] = {
        {"Card", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
        {"Card", 0, 1, 0, 0, 0, 0, 0, 640, 4, 0, true},
        {"Card", 16, 1, 0, 0, 0, 0, 0, 800, 4 | 16, 0, true},
        {"Card", 32, 1, 0, 0, 0, 1, 1, 800, 4 | 8 | 32, 0, true},
        {"Card", 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, false}, // no such adapter: the switches do nothing
        {"NVPerfHUD Card", 0, 0, 0, 0, 1, 0, 0, 0, 0, 5, false},
        {"NVPerfHUD Card", 0, 0, 1, 0, 1, 0, 0, 0, 0, 4, false},
        {"NVPerfHUD Card", 0, 0, 0, 1, 1, 0, 1, 0, 32, 6, false},
        {"NVPerfHUD Card", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, false}, // without -nvperf
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(testing::Message() << rk.m_pcAdapter << " depth " << rk.m_uiBitDepth << " full " << int(rk.m_ucFull) << " ref "
                                        << int(rk.m_ucRef) << " sw " << int(rk.m_ucSW) << " nv " << int(rk.m_ucNV));
        System kSystem(rk.m_pcAdapter);
        TestFrame kFrame(0, rk.m_uiBitDepth);
        // Differs from the 640 x 480 given to the constructor, so the width shows its source: full
        // screen reports 640 at bit depth 0 but 800 at depth 16 or 32. Windowed rows report 0.
        kFrame.m_pkAppWindow->SetSize(800, 600);
        ASSERT_TRUE(kFrame.CreateWindows(nullptr, SW_SHOW));
        // Set after CreateWindows, so these values affect only the choice and not the windows
        // already made.
        kFrame.m_ucFullScreen = rk.m_ucFull;
        kFrame.m_ucRefRast = rk.m_ucRef, kFrame.m_ucSWVertex = rk.m_ucSW, kFrame.m_ucNVPerf = rk.m_ucNV;
        kFrame.m_ucOption8 = rk.m_ucOption8, kFrame.m_ucMultiThreaded = rk.m_ucMT;
        RendererChoice kChoice;
        ASSERT_TRUE(kFrame.ChooseDirect(*kSystem.m_pkSystem, kChoice));
        EXPECT_EQ(kChoice.m_uiWidth, rk.m_uiWidth);
        EXPECT_EQ(kChoice.m_uiFlags, rk.m_uiFlags);
        EXPECT_EQ(kChoice.m_uiDeviceType, rk.m_uiType);
        EXPECT_EQ(kChoice.m_uiAdapter, 0u);
        // Here device and focus window are the same one: the main window in full screen, the
        // render window otherwise. The dialog path differs in its focus window.
        HWND hExpected = rk.m_bMainWindow ? kFrame.m_pkAppWindow->GetWindow() : kFrame.m_pkAppWindow->GetRenderWindow();
        EXPECT_EQ(kChoice.m_hDeviceWindow, hExpected);
        EXPECT_EQ(kChoice.m_hFocusWindow, hExpected);
    }
}

TEST_F(Frame, RendererChoiceFromTheDialogAnswer)
{
    struct Case
    {
        const char *m_pcAdapter;
        bool m_bFull, m_bMode, m_bDepth32;
        ui8x m_ucRef, m_ucSW;
        // Windowed answers leave the width at 0. The type depends on adapter name, switches and
        // screen mode together: NVPerfHUD with software vertex processing gives 6 in a window but
        // 4 in full screen.
        ui32x m_uiFlags, m_uiType, m_uiWidth;
    } akCases[] = {
        {"Card", false, false, true, 0, 0, 0, 0, 0},
        {"Card", false, false, false, 0, 1, 16, 3, 0},
        {"Card", false, false, true, 1, 1, 0, 4, 0},
        {"NVPerfHUD", false, false, true, 0, 0, 0, 5, 0},
        {"NVPerfHUD", false, false, true, 0, 1, 0, 6, 0},
        {"NVPerfHUD", false, false, true, 1, 0, 0, 4, 0},
        {"Card", true, true, true, 0, 1, 4, 3, 1024},
        {"Card", true, true, true, 1, 0, 4, 4, 1024},
        {"NVPerfHUD", true, true, true, 0, 0, 4, 5, 1024},
        {"NVPerfHUD", true, true, true, 0, 1, 4, 4, 1024},
        {"Card", true, false, false, 0, 1, 4 | 16, 0, 640}, // no mode chosen: 640 x 480, type 0
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(testing::Message() << rk.m_pcAdapter << " full " << rk.m_bFull << " mode " << rk.m_bMode << " ref " << int(rk.m_ucRef)
                                        << " sw " << int(rk.m_ucSW));
        System kSystem(rk.m_pcAdapter);
        TestFrame kFrame;
        ASSERT_TRUE(kFrame.CreateWindows(nullptr, SW_SHOW));
        kFrame.m_ucRefRast = rk.m_ucRef, kFrame.m_ucSWVertex = rk.m_ucSW;
        const NiDX9AdapterDesc *pkAdapter = kSystem.m_pkSystem->GetAdapter(0);
        // Larger than the frame's 640 x 480, so a width of 1024 can only come from the chosen
        // mode.
        NiDX9AdapterDesc::ModeDesc kMode = {1024, 768, 32, D3DFMT_X8R8G8B8, {}};
        DeviceAnswer kAnswer;
        kAnswer.m_bFullScreen = rk.m_bFull;
        kAnswer.m_pkAdapter = pkAdapter;
        // The answer names the HAL device in every row, so differences in the expected type come
        // from the adapter name, the switches and the screen mode.
        kAnswer.m_pkDevice = pkAdapter->GetDevice(D3DDEVTYPE_HAL);
        kAnswer.m_pkMode = rk.m_bMode ? &kMode : nullptr;
        kAnswer.m_uiMultiSample = 4;
        kAnswer.m_bDepth32 = rk.m_bDepth32;
        RendererChoice kChoice;
        kFrame.ChooseFromAnswer(kAnswer, kChoice);
        EXPECT_EQ(kChoice.m_uiFlags, rk.m_uiFlags);
        EXPECT_EQ(kChoice.m_uiDeviceType, rk.m_uiType);
        EXPECT_EQ(kChoice.m_uiWidth, rk.m_uiWidth);
        // Full screen without a mode falls back to defaults and drops the multisampling answer
        // too; every other row passes the 4 through.
        EXPECT_EQ(kChoice.m_uiMultiSample, rk.m_bFull && !rk.m_bMode ? 0u : 4u);
        // The focus stays on the main window even when drawing goes to the render window, unlike
        // in ChooseDirect.
        EXPECT_EQ(kChoice.m_hFocusWindow, kFrame.m_pkAppWindow->GetWindow());
        EXPECT_EQ(kChoice.m_hDeviceWindow, rk.m_bFull ? kFrame.m_pkAppWindow->GetWindow() : kFrame.m_pkAppWindow->GetRenderWindow());
        if (rk.m_bMode)
        {
            EXPECT_EQ(kChoice.m_uiFrameBufferFormat, NiDX9DeviceDesc::GetFrameBufferFormatNumber(D3DFMT_X8R8G8B8));
        }
    }
}

namespace
{
// The dialog script: what the lists held, and what it answers.
struct DialogScript
{
    // Six entries per showing, in this order: title, depth box state, lists at opening, lists in
    // full screen, selected resolution, lists after going back to windowed. The test reads them by
    // index.
    std::vector<std::vector<std::string>> m_aaszSeen; // per showing: the lists as "id:count"
    std::vector<std::string> m_aszModeTexts;
    i32x m_iShowings = 0;
    bool m_bCancelSecond = true;
};

std::string s_fn_szLists(HWND _hDlg)
{
    std::string sz;
    // The order is part of the result, because the test compares leading and trailing pieces of
    // the string.
    for (i32x i : {AppFrame::IDC_MODE, AppFrame::IDC_ADAPTER, AppFrame::IDC_RESOLUTION, AppFrame::IDC_MULTISAMPLE})
        sz += std::to_string(i) + ":" + std::to_string(SendMessage(GetDlgItem(_hDlg, i), CB_GETCOUNT, 0, 0)) + " ";
    return sz;
}

void s_fn_vChange(HWND _hDlg, i32x _iId, i32x _iIndex)
{
    SendMessage(GetDlgItem(_hDlg, _iId), CB_SETCURSEL, WPARAM(_iIndex), 0);
    // CB_SETCURSEL does not notify the parent, so the change message is sent by hand; without it
    // the dialog would not refill its lists.
    SendMessage(_hDlg, WM_COMMAND, MAKEWPARAM(_iId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(_hDlg, _iId)));
}

void s_fn_vOnReady(HWND _hDlg, void *_pvData)
{
    DialogScript &rk = *static_cast<DialogScript *>(_pvData);
    rk.m_iShowings++;
    std::vector<std::string> aszSeen;
    char acTitle[64] = {};
    GetWindowText(_hDlg, acTitle, sizeof(acTitle));
    aszSeen.push_back(acTitle);
    aszSeen.push_back(std::to_string(IsDlgButtonChecked(_hDlg, AppFrame::IDC_DEPTH)));
    aszSeen.push_back(s_fn_szLists(_hDlg));
    s_fn_vChange(_hDlg, AppFrame::IDC_MODE, 1);
    aszSeen.push_back(s_fn_szLists(_hDlg));
    HWND hModes = GetDlgItem(_hDlg, AppFrame::IDC_RESOLUTION);
    i32x iChosen = i32x(SendMessage(hModes, CB_GETCURSEL, 0, 0));
    char acText[64] = {};
    // CB_GETCURSEL gives -1 when nothing is selected; acText then stays empty.
    if (iChosen >= 0)
        SendMessage(hModes, CB_GETLBTEXT, WPARAM(iChosen), reinterpret_cast<LPARAM>(acText));
    aszSeen.push_back(acText);
    s_fn_vChange(_hDlg, AppFrame::IDC_MODE, 0);
    aszSeen.push_back(s_fn_szLists(_hDlg));
    rk.m_aaszSeen.push_back(aszSeen);
    if (rk.m_iShowings == 1)
    {
        // The probing above ended in windowed mode, so full screen is chosen again for the answer.
        s_fn_vChange(_hDlg, AppFrame::IDC_MODE, 1);
        // The depth box is clicked before OK, so that the answer already holds the unchecked box
        // and asks for 16 bits.
        Win_fn_vPostClick(GetDlgItem(_hDlg, AppFrame::IDC_DEPTH));
        Win_fn_vPostClick(GetDlgItem(_hDlg, IDOK));
    }
    else
        Win_fn_vPostClick(GetDlgItem(_hDlg, rk.m_bCancelSecond ? IDCANCEL : IDOK));
}

std::vector<NiDX9Renderer::CreateParams> s_akCreations;
NiDX9Renderer *s_fn_pkFailCreate(const NiDX9Renderer::CreateParams &_rk)
{
    // Keeps the parameters and refuses, which makes OpenRenderer show the dialog again.
    s_akCreations.push_back(_rk);
    return nullptr;
}
} // namespace

TEST_F(Frame, DeviceDialogListsRefillsAndAFailedCreationShowsItAgain)
{
    D3D9_SProfile kProfile = D3D9_fn_roPreset("sm3");
    kProfile.m_uiMultiSampleMask = 0x1 | 0x2 | 0x8; // non-maskable, 2 and 4 samples
    kProfile.m_uiNonMaskableQualities = 2;
    // Dropped before the profile changes, so that the system description is built from this
    // profile and not from an earlier one.
    NiDX9Renderer::ReleaseDirect3D();
    D3D9_fn_vSetProfile(kProfile);
    NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
    NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_R5G6B5);

    TestFrame kFrame;
    kFrame.m_ucDeviceDialog = 1;
    ASSERT_TRUE(kFrame.CreateWindows(reinterpret_cast<HINSTANCE>(&s_iInstance), SW_SHOW));
    DialogScript kScript;
    kFrame.m_pfnDialogReady = &s_fn_vOnReady;
    kFrame.m_pvDialogReadyData = &kScript;
    kFrame.m_pfnCreateRenderer = &s_fn_pkFailCreate;
    // The list is shared by the whole program, so a repeated run would otherwise count old
    // attempts.
    s_akCreations.clear();
    EXPECT_FALSE(kFrame.OpenRenderer()); // fails once, then the second showing is cancelled
    EXPECT_EQ(kFrame.m_spRenderer, nullptr);
    ASSERT_EQ(kScript.m_iShowings, 2);
    // One attempt for two showings: cancelling must not try to create a renderer.
    ASSERT_EQ(s_akCreations.size(), 1u);

    const NiDX9AdapterDesc *pkAdapter = NiDX9Renderer::GetSystemDesc()->GetAdapter(0);
    std::string szModes = std::to_string(pkAdapter->GetModeCount());
    const std::vector<std::string> &rkSeen = kScript.m_aaszSeen[0];
    EXPECT_EQ(rkSeen[0], "Select Desired DirectX9 Device");
    EXPECT_EQ(rkSeen[1], "1");
    // Windowed: one adapter, no resolutions, plain multisampling and what the windowed target offers.
    EXPECT_EQ(rkSeen[2].substr(0, 21), "1001:2 1000:1 1002:0 ");
    // The 21 characters of the windowed prefix hold a one-digit resolution count. A longer count
    // adds its extra digits, so 12 modes compare 22 characters.
    EXPECT_EQ(rkSeen[3].substr(0, 21 + szModes.size() - 1), "1001:2 1000:1 1002:" + szModes + " ");
    EXPECT_EQ(rkSeen[4], "640 x 480 x 32 bpp");
    EXPECT_EQ(rkSeen[5], rkSeen[2]);
    // "No Multisampling", the two non-maskable levels, 2 and 4 samples.
    EXPECT_EQ(rkSeen[3].substr(rkSeen[3].size() - 7), "1004:5 ");

    // The answer: full screen at 640 x 480 x 32, a 16-bit depth buffer (box unchecked).
    const NiDX9Renderer::CreateParams &rk = s_akCreations[0];
    EXPECT_EQ(rk.m_uiUseFlags, 4u | 16u);
    EXPECT_EQ(rk.m_uiWidth, 640u);
    EXPECT_EQ(rk.m_uiHeight, 480u);
    EXPECT_EQ(rk.m_uiDeviceKind, 0u);
    EXPECT_EQ(rk.m_hDeviceWindow, kFrame.m_pkAppWindow->GetWindow());
    NiDX9Renderer::ReleaseDirect3D();
    D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
}

namespace
{
f32x s_fClock = 0.0f;
f32x s_fn_fClock() { return s_fClock; }
} // namespace

TEST_F(Frame, FramesComeAtMostEvery10msAndTheRateShowsEvery30)
{
    TestFrame kFrame(2);
    ASSERT_TRUE(kFrame.CreateWindows(nullptr, SW_SHOW));
    ASSERT_TRUE(kFrame.m_pkAppWindow->GetStatusShown());
    kFrame.SetClock(&s_fn_fClock);
    s_fClock = 5.0f;
    EXPECT_FALSE(kFrame.TimeStep()); // the first call starts the clock
    s_fClock = 5.005f;
    EXPECT_FALSE(kFrame.TimeStep());
    // A little over 10 ms, so that float rounding cannot push the step below the limit.
    s_fClock = 5.0101f;
    EXPECT_TRUE(kFrame.TimeStep());
    // The accepted frame restarts the interval, so the same clock reading gives no second one.
    EXPECT_FALSE(kFrame.TimeStep());
    s_fClock = 4.0f; // backwards counts as no time
    EXPECT_FALSE(kFrame.TimeStep());
    // The step back moved the reference to 4.0, so 11 ms later a frame is due; measured from
    // 5.0101 it would never come.
    s_fClock = 4.011f;
    EXPECT_TRUE(kFrame.TimeStep());

    // Idle steps at 100 frames a second: the rate appears on the first frame, then every 30.
    HWND hStatus = kFrame.m_pkAppWindow->GetStatusBar();
    char acText[64] = {};
    ui32x uiUpdates = 0;
    std::string szLast;
    for (i32x i = 0; i < 61; i++)
    {
        s_fClock += 0.0101f;
        kFrame.IdleStep();
        SendMessage(hStatus, SB_GETTEXT, 0, reinterpret_cast<LPARAM>(acText));
        // Only changed text is counted. The rate is written on frames 1, 31 and 61, but equal
        // texts look like one update, hence the loose check for at least 2.
        if (szLast != acText)
            uiUpdates++, szLast = acText;
    }
    // Frames are counted by IdleStep; the two accepted by direct TimeStep calls above are not
    // included.
    EXPECT_EQ(kFrame.m_uiFrames, 61u);
    EXPECT_EQ(kFrame.m_iRateCountdown, 30);
    // Steps of 0.0101 s give 1 / 0.0101 = 99.0 frames a second.
    EXPECT_EQ(szLast, "fps: 99.0");
    EXPECT_GE(uiUpdates, 2u);

    // No panes: no status bar, no rate.
    Win_fn_vReset();
    TestFrame kPlain(0);
    ASSERT_TRUE(kPlain.CreateWindows(nullptr, SW_SHOW));
    EXPECT_EQ(kPlain.m_pkAppWindow->GetStatusBar(), nullptr);
    kPlain.SetClock(&s_fn_fClock);
    for (i32x i = 0; i < 40; i++)
    {
        s_fClock += 0.02f;
        kPlain.IdleStep();
    }
    // Without a status bar the countdown does not move, although these 20 ms steps are long enough
    // for frames.
    EXPECT_EQ(kPlain.m_iRateCountdown, 1);
    // Full screen forces the panes to 0.
    Win_fn_vReset();
    // A bit depth other than 0 is what makes this frame full screen.
    TestFrame kFull(2, 32);
    ASSERT_TRUE(kFull.CreateWindows(nullptr, SW_SHOW));
    EXPECT_EQ(kFull.m_pkAppWindow->GetPanes(), 0u);
    EXPECT_FALSE(IsWindowVisible(kFull.m_pkAppWindow->GetRenderWindow()));
}

TEST_F(Frame, ResizeSplitsThePanesAndFitsTheRenderWindow)
{
    TestFrame kFrame(3);
    ASSERT_TRUE(kFrame.CreateWindows(nullptr, SW_SHOW));
    // 301 does not divide by 3: the inner edges fall at 100 and 200, and the last pane takes the
    // spare pixel by ending at the full width.
    SendMessage(kFrame.m_pkAppWindow->GetWindow(), WM_SIZE, 0, MAKELONG(301, 200));
    EXPECT_EQ(kFrame.m_pkAppWindow->GetWidth(), 301u);
    EXPECT_EQ(kFrame.m_pkAppWindow->GetHeight(), 200u);
    i32x aiParts[3] = {};
    ASSERT_EQ(SendMessage(kFrame.m_pkAppWindow->GetStatusBar(), SB_GETPARTS, 3, reinterpret_cast<LPARAM>(aiParts)), 3);
    EXPECT_EQ(aiParts[0], 100);
    EXPECT_EQ(aiParts[1], 200);
    EXPECT_EQ(aiParts[2], 301);
    RECT kRect = {};
    GetClientRect(kFrame.m_pkAppWindow->GetRenderWindow(), &kRect);
    EXPECT_EQ(kRect.right, 301);
    EXPECT_EQ(kRect.bottom, 200 - kFrame.m_pkAppWindow->GetStatusHeight());
}

namespace
{
class QuitFrame : public AppFrame
{
public:
    // Startup is not replaced here, so the real renderer, input system and camera are made.
    QuitFrame() : AppFrame("Quit", 64, 48, 0, 0, 0) {}
    bool OnDestroyWindow(WPARAM, LPARAM) override
    {
        m_iDestroyed++;
        return false;
    }
    i32x m_iDestroyed = 0;
};
} // namespace

TEST_F(Frame, StartsDrawsAndQuitsOnEscape)
{
    if (!Test_fn_bHaveDevice())
        GTEST_SKIP() << "no GL context for a Direct3D device on this machine";
    NiDX9Renderer::ReleaseDirect3D();
    D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
    NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
    D3D9_fn_vResetHooks();
    {
        // The inner block destroys the frame, with the references it holds, before Direct3D is
        // released below.
        QuitFrame kFrame;
        // The test does by hand what must come before Startup: the instance, the switches and then
        // the windows.
        kFrame.m_hInstance = reinterpret_cast<HINSTANCE>(&s_iInstance);
        kFrame.ApplySwitches(nullptr);
        ASSERT_TRUE(kFrame.CreateWindows(kFrame.m_hInstance, SW_SHOW));
        ASSERT_TRUE(kFrame.Startup()) << NiDX9Renderer::GetLastErrorString();
        ASSERT_NE(kFrame.m_spRenderer, nullptr);
        // The mask drops alpha, so only the grey colour is compared.
        EXPECT_EQ(kFrame.m_spRenderer->GetBackgroundColorARGB() & 0xFFFFFF, 0x7F7F7Fu);
        ASSERT_NE(kFrame.m_spInputSystem, nullptr);
        EXPECT_NE(kFrame.m_spInputSystem->GetKeyboard(), nullptr);
        EXPECT_NE(kFrame.m_spInputSystem->GetMouse(), nullptr);
        EXPECT_EQ(kFrame.m_spCamera->GetRenderer(), kFrame.m_spRenderer);
        kFrame.SetClock(&s_fn_fClock);
        s_fClock = 1.0f;
        for (i32x i = 0; i < 4; i++)
        {
            s_fClock += 0.02f;
            EXPECT_TRUE(kFrame.PumpOneMessage());
        }
        EXPECT_EQ(kFrame.m_uiFrames, 3u); // the first step only starts the clock
        EXPECT_EQ(D3D9_fn_uiCalls("Present"), 3u);

        // 0x01 is the DirectInput scan code of Escape.
        DI8Test_SetKey(0x01, true);
        bool bRunning = true;
        // The limit of ten rounds makes a quit that never comes fail the test instead of hanging
        // it.
        for (i32x i = 0; i < 10 && bRunning; i++)
        {
            s_fClock += 0.02f;
            bRunning = kFrame.PumpOneMessage();
        }
        EXPECT_FALSE(bRunning);
        EXPECT_EQ(kFrame.m_iDestroyed, 1);
        kFrame.Shutdown();
        EXPECT_EQ(kFrame.m_spRenderer, nullptr);
    }
    NiDX9Renderer::ReleaseDirect3D();
}
