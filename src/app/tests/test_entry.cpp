// The program entry run in-process on a copy of the sample content with a fixture script
// project: the start-up and shutdown order, the first action's precedence, the main loop driven
// to its end by actions, and the failures that end the start-up.
#include "app/Zvm_CommandLine.h"
#include "app/tests/AppFixture.h"
#include "basic/RegSignal.h"
#include "data/Pic_Tga.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "gameframework/GFDebug.h"
#include "app/GameWorld.h"
#include "platform/d3d9/D3D9_Test.h"
#include <algorithm>
#include <functional>
#include <cstdlib>
#include <sys/wait.h>
#include <gtest/gtest.h>

namespace
{
// A slot on "Loop" that applies the given actions on the first idle pass and records the
// states; after them, action 2 ends the game. Never more than a bounded number of passes.
class CLoopDriver
{
public:
    // Connects to the signal before the game exists, so the driver is made ahead of the run. The
    // slot holds a pointer to this object, which therefore has to stay in place until the run has
    // returned.
    explicit CLoopDriver(std::vector<i32x> _aiActions) : m_aiActions(std::move(_aiActions))
    {
        m_oSlot.Bind0(this, &CLoopDriver::m_fn_iLoop, "Loop");
        RegSignal_Loop()->Connect(&m_oSlot, true);
    }
    // The state read straight after each action, one entry per action in the order given.
    std::vector<i32x> m_aiStates;
    // Counts only passes on which a game instance exists, and goes on counting if the same driver
    // serves a second run.
    i32x m_iPasses = 0;

private:
    // Applies the whole list during one pass, so the states it records follow each other with no
    // frame between them. The lists used here end with action 2, which is what normally ends the
    // loop.
    i32x m_fn_iLoop()
    {
        CVelkrast *poGame = CVelkrast::s_fn_poPeekInstance();
        if (!poGame)
            return 0;
        if (m_iPasses++ == 0)
            for (i32x iAction : m_aiActions)
            {
                poGame->DoAction(iAction);
                m_aiStates.push_back(poGame->m_fn_iGetState());
            }
        // The count was already raised above, so this is the hundredth pass. It ends a run whose
        // actions did not end it, so that a failing test finishes instead of looping for good.
        if (m_iPasses == 100)
            poGame->DoAction(2);
        return 0;
    }
    std::vector<i32x> m_aiActions;
    RegSlot(Loop) m_oSlot;
};

// The default login depends on the machine, so the expected trace takes it from the same function
// the program's settings use instead of a fixed text.
std::string fn_oHostName()
{
    Zvm_SStartSettings oSettings;
    Zvm_fn_vDefaultLogin(oSettings);
    return oSettings.m_a128_cLogin;
}

bool fn_bMemoryReported(const App_CRun &_roRun) { return !_roRun.m_fn_oLogWith("Memory error").empty(); }

// Runs a check on the first idle pass of the main loop, then ends the game with action 2.
class CFirstPass
{
public:
    // The check is called from inside the run, so whatever it captures by reference must outlive
    // the run. The tests declare those locals before this object.
    explicit CFirstPass(std::function<void(CVelkrast *)> _oCheck) : m_oCheck(std::move(_oCheck))
    {
        m_oSlot.Bind0(this, &CFirstPass::m_fn_iLoop, "Loop");
        RegSignal_Loop()->Connect(&m_oSlot, true);
    }

private:
    i32x m_fn_iLoop()
    {
        CVelkrast *poGame = CVelkrast::s_fn_poPeekInstance();
        if (!poGame || m_bDone)
            return 0;
        // Set before the check is called, so that a "Loop" signal fired while the check is running
        // cannot start it a second time.
        m_bDone = true;
        m_oCheck(poGame);
        // Comes after the check, so the check sees a game that is still running.
        poGame->DoAction(2);
        return 0;
    }
    std::function<void(CVelkrast *)> m_oCheck;
    bool m_bDone = false;
    RegSlot(Loop) m_oSlot;
};

// Slots on the framework's frame signals, connected before the game's own, that say in the
// frame trace when each signal fires.
class CFrameWatcher
{
public:
    // Has to be constructed before the run for its slots to come ahead of the game's. In the
    // trace, each tick's line then stands before the work the game does on that signal.
    CFrameWatcher()
    {
        m_oPre.Bind1(this, &CFrameWatcher::m_fn_iPre, "PreRenderTick");
        RegSignal_PreRenderTick()->Connect(&m_oPre, true);
        m_oRender.Bind1(this, &CFrameWatcher::m_fn_iRender, "RenderTick");
        RegSignal_RenderTick()->Connect(&m_oRender, true);
        m_oPost.Bind1(this, &CFrameWatcher::m_fn_iPost, "PostRenderTick");
        RegSignal_PostRenderTick()->Connect(&m_oPost, true);
        m_oEnd.Bind0(this, &CFrameWatcher::m_fn_iEnd, "EndRender");
        RegSignal_EndRender()->Connect(&m_oEnd, true);
    }

private:
    // The trace call gives no value, so the comma operator supplies the 0 that the slot returns.
    // The three slots below do the same.
    i32x m_fn_iPre(f32x) { return Zvm_fn_vTrace("frame tick PreRenderTick"), 0; }
    i32x m_fn_iRender(f32x) { return Zvm_fn_vTrace("frame tick RenderTick"), 0; }
    i32x m_fn_iPost(f32x) { return Zvm_fn_vTrace("frame tick PostRenderTick"), 0; }
    i32x m_fn_iEnd() { return Zvm_fn_vTrace("frame tick EndRender"), 0; }
    RegSlot(PreRenderTick) m_oPre;
    RegSlot(RenderTick) m_oRender;
    RegSlot(PostRenderTick) m_oPost;
    RegSlot(EndRender) m_oEnd;
};

// A 32-bit picture of one colour with its alpha, as the cursor images are.
void fn_vWriteCursor(const std::string &_roPath, ui32x _uiColour)
{
    // The cursor's folder may not exist in the copied content, so it is made first.
    Plat_fn_bMakeDirectories(std::filesystem::path(_roPath).parent_path().c_str());
    // With every pixel the same, the row order of the saved picture does not matter, and a test
    // can recognise the image from its first pixel.
    std::vector<ui32x> oPixels(32 * 32, _uiColour);
    Pic_CTga oTga;
    oTga.m_fn_vSaveFlipped(_roPath.c_str(), 0, oPixels.data(), 32, 32, 0);
}
} // namespace

TEST(ProgramEntry, StartUpAndShutdownFollowTheStepsInOrder)
{
    App_CGameFolder oFolder;
    App_CRun oRun;
    // Action 2 alone ends the game on the first idle pass, which keeps the trace down to start-up,
    // one state change and shutdown.
    CLoopDriver oDriver({2});
    ASSERT_EQ(oRun.m_fn_iRun(oFolder, "-mute"), 0);
    const std::string oHost = fn_oHostName();
    // The trace is compared as a whole, so a step that is added, dropped or moved anywhere must be
    // changed here too. Two orders stand out: the script libraries are published before the owners
    // behind them exist, and the script destructors run before anything is destroyed.
    const std::vector<std::string> oExpected = {
        "command line",
        "engine started",
        "log zelvane5",
        "scripts ZV/scripts/da5.cnd Ruvuroz.cxe",
        "databases DATABASE_LOCAL 1, DATABASE_SERVER 2, DATABASE_CLIENT 3",
        "load database/local.cdb",
        "draw device",
        "menu engine",
        "gui manager",
        "text shell",
        "StdioLib block",
        "libraries VM_CStandardLibrary Net_CLibrary DBS_ScriptLibrary VM_CStdio",
        "libraries Timer_CLibrary Timer_CVmLib MenuVMLib",
        "library GameManager_Library",
        "library InRaceClient_Library",
        "library IRS2_Library",
        "published",
        "game object",
        "options synchronised",
        "rendering context reads GraphicConfig.xml",
        "owner of GameManager_Library",
        "owner of InRaceClient_Library",
        "owner of IRS2_Library",
        "window class Tolvanek Application",
        "window created",
        "owner of MenuVMLib",
        "GUI script functions",
        "text shell script functions",
        "sound device muted",
        "renderer 1024x768, cursor hardware",
        "shader library and bloc manager",
        "director camera",
        "cursor ./ZV_Gui/mouse/Mouse_hard.tga",
        "advertising zone Ruvuroz_Race",
        "game world",
        "game world rendering, draw device's renderer, scene step",
        "hardware tables",
        "rendering",
        "menu engine initialised 1024x768",
        "GUI initialised",
        "script CreateLocalDatabaseJoins(1, 2, 3, 0)",
        "script DA5Constructor(0, 1, 3032, \"127.0.0.1\", \"" + oHost + "\", 20)",
        "script GameManager_FireStateLeave(1)",
        "script GameManager_FireStateEnter(4)",
        "script GameManager_FireDoAction(1)",
        "first action done, state 4",
        "script GameManager_FireStateLeave(4)",
        "script GameManager_FireStateEnter(2)",
        "script GameManager_FireDoAction(2)",
        "main loop ended",
        "script DA5Destructor()",
        "script DestroyLocalDatabaseJoins()",
        "destroy timer library",
        "destroy StdioLib block",
        "destroy text shell",
        "destroy gui manager",
        "destroy menu engine",
        "destroy draw device",
        "destroy database manager",
        "destroy network manager",
        "destroy parser",
        "destroy include folders",
        "log closed",
    };
    EXPECT_EQ(oRun.m_oTrace, oExpected);
    // The scripts received what the entry passed.
    EXPECT_EQ(oRun.m_fn_oLogWith("entry "), (std::vector<std::string>{"entry CreateLocalDatabaseJoins 1 2 3 0",
                                                                       "entry DA5Constructor 0 1 3032 127.0.0.1 20", "entry DA5Destructor",
                                                                       "entry DestroyLocalDatabaseJoins"}));
    EXPECT_EQ(oRun.m_fn_oLogWith("Ligne de commande: "), std::vector<std::string>{"Ligne de commande: '-mute'"});
}

TEST(ProgramEntry, MilestoneTheGameRunsHeadlessFromStartToQuit)
{
    App_CGameFolder oFolder;
    App_CRun oRun;
    // These actions come on top of action 1, which the start-up itself performs and which has
    // already led from state 1 to state 4.
    CLoopDriver oDriver({4, 16, 3, 2});
    EXPECT_EQ(oRun.m_fn_iRun(oFolder, "-mute"), 0);
    // One state per action: 4 leads to 9, 16 to 6, 3 to 8 and 2 to 2, the state in which the game
    // ends.
    EXPECT_EQ(oDriver.m_aiStates, (std::vector<i32x>{9, 6, 8, 2}));
    // All four actions were applied on the first pass, and the last of them let no second pass
    // begin.
    EXPECT_EQ(oDriver.m_iPasses, 1);
    // Each change calls the hooks in the same order: leave the old state, enter the new one, then
    // the action. Five actions give fifteen lines, the first three from the start-up.
    EXPECT_EQ(oRun.m_fn_oLogWith("hook "),
              (std::vector<std::string>{"hook leave 1", "hook enter 4", "hook action 1", "hook leave 4", "hook enter 9", "hook action 4",
                                        "hook leave 9", "hook enter 6", "hook action 16", "hook leave 6", "hook enter 8", "hook action 3",
                                        "hook leave 8", "hook enter 2", "hook action 2"}));
    EXPECT_EQ(oRun.m_fn_oLogWith("entry DA5"), (std::vector<std::string>{"entry DA5Constructor 0 1 3032 127.0.0.1 20", "entry DA5Destructor"}));
    // One line for each change: 1 to 4, 4 to 9, 9 to 6, 6 to 8 and 8 to 2.
    EXPECT_EQ(oRun.m_fn_oLogWith("[game] switching").size(), 5u);
    EXPECT_FALSE(fn_bMemoryReported(oRun));
    // The configuration files and the image of the compiled scripts are where the game reads them.
    EXPECT_TRUE(Plat_fn_bFileExists(oFolder.m_fn_oContent("Ruvuroz.cxe").c_str()));
}

TEST(ProgramEntry, FirstActionPrecedence)
{
    struct SCase
    {
        const char *m_szLine;
        const char *m_szSaveCall; // "" for none
        i32x m_iState;
    };
    // The rows combine options to show which one wins. A ladder season replaces the save name and
    // passes 1 as the second argument, where a plain save passes 0. The debug race beats both: it
    // starts in state 26 and no save is set. Hosting and joining both stay in state 1.
    const SCase a_oCases[] = {
        {"-mute", "", 4},
        {"-mute -host", "", 1},
        {"-mute -join", "", 1},
        {"-mute -loadsave save1", "script SetGameSaveToLoad(\"save1\", 0)", 4},
        {"-mute -loadsave save1 -laddersaison S1", "script SetGameSaveToLoad(\"S1\", 1)", 4},
        {"-mute -gamename G", "", 4},
        {"-mute -launchdebugrace -laddersaison S1 -loadsave save1", "", 26},
    };
    for (const SCase &roCase : a_oCases)
    {
        // Each command line gets a new folder, run and driver, so no files, trace or pass count
        // carry over from the row before.
        App_CGameFolder oFolder;
        App_CRun oRun;
        CLoopDriver oDriver({2});
        EXPECT_EQ(oRun.m_fn_iRun(oFolder, roCase.m_szLine), 0) << roCase.m_szLine;
        // Stays empty when no such call is traced, which matches the empty text in the table.
        std::string oSave;
        for (const std::string &roLine : oRun.m_oTrace)
            if (roLine.rfind("script SetGameSaveToLoad", 0) == 0)
                oSave = roLine;
        EXPECT_EQ(oSave, roCase.m_szSaveCall) << roCase.m_szLine;
        // Looks for the complete line, so state 1 cannot be mistaken for a longer number that
        // begins with 1.
        EXPECT_NE(std::find(oRun.m_oTrace.begin(), oRun.m_oTrace.end(), "first action done, state " + std::to_string(roCase.m_iState)),
                  oRun.m_oTrace.end())
            << roCase.m_szLine;
    }
}

TEST(ProgramEntry, HostingCreatesTheLauncherMessenger)
{
    App_CGameFolder oFolder;
    App_CRun oRun;
    CLoopDriver oDriver({2});
    EXPECT_EQ(oRun.m_fn_iRun(oFolder, "-mute -host -key K1"), 0);
    EXPECT_NE(std::find(oRun.m_oTrace.begin(), oRun.m_oTrace.end(), "launcher messenger"), oRun.m_oTrace.end());
    App_CRun oClient;
    // The driver is still connected, but it spent its first pass in the hosting run. No listed
    // action is applied here, and this run ends when the shared count reaches 100.
    EXPECT_EQ(oClient.m_fn_iRun(oFolder, "-mute -join 10.0.0.1"), 0);
    EXPECT_EQ(std::find(oClient.m_oTrace.begin(), oClient.m_oTrace.end(), "launcher messenger"), oClient.m_oTrace.end());
}

TEST(ProgramEntry, MissingDirectXShowsTheBoxAndEndsAsAFailure)
{
    App_CGameFolder oFolder;
    App_CRun oRun;
    // Start-up should fail before the loop; if it did not, this driver would still end the game.
    CLoopDriver oDriver({2});
    // The box count is not reset for each test, so the check is that it grows by one.
    const ui32x uiBoxes = Plat_fn_uiGetMessageBoxCount();
    D3D9_fn_vSetModuleMissing("D3D9.DLL", true);
    const i32x iResult = oRun.m_fn_iRun(oFolder, "-mute");
    // The missing module is a setting of the test device outside this run. It is put back before
    // any check, so that later tests find the module again.
    D3D9_fn_vSetModuleMissing("D3D9.DLL", false);
    EXPECT_NE(iResult, 0);
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiBoxes + 1);
    EXPECT_FALSE(oRun.m_fn_oLogWith("You need DirectX 9.0c or higher installed to play this game").empty());
    for (const std::string &roLine : oRun.m_oTrace)
        EXPECT_EQ(roLine.rfind("script ", 0), std::string::npos) << "no script entry runs: " << roLine;
    // A failed start still goes through the shutdown as far as its last step.
    EXPECT_EQ(oRun.m_oTrace.back(), "log closed");
}

TEST(ProgramEntry, ARendererThatCannotBeMadeShowsTheBoxAndEndsWithMinusOne)
{
    App_CGameFolder oFolder;
    App_CRun oRun;
    CLoopDriver oDriver({2});
    const ui32x uiBoxes = Plat_fn_uiGetMessageBoxCount();
    // A card that takes no device of any behaviour and has no reference device.
    D3D9_SProfile oNoDevice = D3D9_fn_roPreset("sm3");
    // Works on a copy of the preset, so the preset itself stays complete and can be put back after
    // the run.
    oNoDevice.m_bHasRef = false;
    oNoDevice.m_bPureHardware = oNoDevice.m_bHardware = oNoDevice.m_bMixed = oNoDevice.m_bSoftware = false;
    // A new Direct3D object answers from the profile; releasing the old one forgets the adapter
    // formats the renderer library registered.
    auto fn_vUse = [](const D3D9_SProfile &_roProfile) {
        // The order matters: the old Direct3D object goes first, because it would keep answering
        // from the old profile. The formats come last, because the release forgets them.
        NiDX9Renderer::ReleaseDirect3D();
        D3D9_fn_vSetProfile(_roProfile);
        for (D3DFORMAT eFormat : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5})
            NiDX9SystemDesc::RegisterAdapterFormat(eFormat);
    };
    fn_vUse(oNoDevice);
    const i32x iResult = oRun.m_fn_iRun(oFolder, "-mute");
    // Put back before the checks, so that a failure below does not leave later tests without a
    // usable device.
    fn_vUse(D3D9_fn_roPreset("sm3"));
    // Here the exact value matters, while the missing DirectX case above only requires something
    // other than 0.
    EXPECT_EQ(iResult, -1);
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiBoxes + 1);
    EXPECT_FALSE(oRun.m_fn_oLogWith("Failed to initialize the 3D engine. Please check your that your video and motherboard drivers are recent.").empty());
    EXPECT_FALSE(oRun.m_fn_oLogWith("Renderer creation failed").empty());
    for (const std::string &roLine : oRun.m_oTrace)
        EXPECT_EQ(roLine.rfind("script ", 0), std::string::npos) << "no script entry runs: " << roLine;
    EXPECT_EQ(oRun.m_oTrace.back(), "log closed");
}

TEST(ProgramEntry, TheProgramRunsHeadlessAndQuitsWhenTheScriptsQuit)
{
    // The scripts quit as soon as they start: action 2 from DA5Constructor closes the window.
    std::string oScript = std::string("extern func void GameManager_DoAction(i32x a);\n") + App_fn_szFixtureScript();
    const std::string oFrom = "LOG(\"entry DA5Constructor \"";
    // Puts the call in front of the constructor's own log line, so the quit is requested before
    // the scripts report anything. The searched text must occur in the fixture script: if it were
    // not found, replace would throw.
    oScript.replace(oScript.find(oFrom), oFrom.size(), "GameManager_DoAction(2); LOG(\"entry DA5Constructor \"");
    App_CGameFolder oFolder(oScript.c_str());
    // A program that would not quit is stopped rather than left running.
    const std::string oCommand =
        "cd '" + oFolder.m_fn_oContent("") + "' && timeout 120 '" + ZV_APP_PROGRAM + "' -mute -login \"A B\" > /dev/null 2>&1";
    // Runs the built program as a separate process, so its exit code and its log file are all that
    // can be checked. If the time limit stops it, timeout returns 124 and the check for 0 fails.
    const int iStatus = std::system(oCommand.c_str());
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);
    const std::string oLog = Test_CTempFolder::s_fn_oReadFile(oFolder.m_fn_oContent("zelvane5.log"));
    // The command line is logged as it was typed, with the quotes around the login kept.
    EXPECT_NE(oLog.find("Ligne de commande: '-mute -login \"A B\"'"), std::string::npos);
    EXPECT_NE(oLog.find("entry DA5Constructor 0 1 3032 127.0.0.1 20"), std::string::npos);
    EXPECT_NE(oLog.find("hook enter 2"), std::string::npos);
    EXPECT_NE(oLog.find("entry DA5Destructor"), std::string::npos);
    // Without the early quit, the start-up's first action would have entered state 4, as in the
    // tests above.
    EXPECT_EQ(oLog.find("hook enter 4"), std::string::npos) << "the first action is refused in state 2";
    EXPECT_EQ(oLog.find("Memory error"), std::string::npos);
}

TEST(ProgramEntry, OneFrameRunsTheWorldThenTheTwoDimensionalPassThenShowsIt)
{
    App_CGameFolder oFolder;
    App_CRun oRun;
    CFrameWatcher oWatcher;
    // Starting at -1, a value no peer count can have, makes the checks fail if the first pass is
    // never reached.
    i32x iStepPeers = -1, iDetachedPeers = -1, iAttachedPeers = -1;
    CFirstPass oPass([&](CVelkrast *_poGame) {
        GFCamera &roStep = _poGame->m_fn_poGetGameWorld()->m_fn_roGetCameraStep();
        iStepPeers = roStep.GetStepSlot().m_fn_iGetNumPeers();
        // The debug director camera detaches the world's camera step; the next window message
        // attaches it again, once however many messages come.
        GFSignal_DirectorCamera()->Fire1(1);
        iDetachedPeers = roStep.GetStepSlot().m_fn_iGetNumPeers();
        // Sends three messages because one could not show a repeated attach: if each message
        // attached the step, the count below would be 3 and not 1.
        for (i32x i = 0; i < 3; i++)
            Zvm_fn_iWindowProc(_poGame->GetRenderWindowHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
        GFSignal_DirectorCamera()->Fire1(0);
        iAttachedPeers = roStep.GetStepSlot().m_fn_iGetNumPeers();
    });
    ASSERT_EQ(oRun.m_fn_iRun(oFolder, "-mute"), 0);
    EXPECT_EQ(iStepPeers, 1);
    EXPECT_EQ(iDetachedPeers, 0);
    EXPECT_EQ(iAttachedPeers, 1);
    // The action that ends the game comes on the first idle pass: that pass still draws its frame.
    const std::vector<std::string> oExpected = {
        "frame tick PreRenderTick", "frame world pre-render", "frame tick RenderTick", "frame world render", "frame scene step",
        "frame end of frame",       "frame gui loop",         "frame 2D pass",         "frame 2D pass ended", "frame displayed",
        "frame tick PostRenderTick", "frame tick EndRender",
    };
    // The list holds exactly one frame, so the comparison also shows that no second frame was
    // drawn. Within it, the world is drawn before the interface and the 2D pass, and the picture
    // is displayed before PostRenderTick.
    EXPECT_EQ(oRun.m_oFrames, oExpected);
    EXPECT_FALSE(fn_bMemoryReported(oRun));
}

TEST(ProgramEntry, AfterAltTabTheCursorShowsTheLastImage)
{
    App_CGameFolder oFolder;
    // The two images differ in colour, opaque red at start-up and opaque green for the later one,
    // so one pixel tells which image the device has.
    fn_vWriteCursor(oFolder.m_fn_oContent("ZV_Gui/mouse/Mouse_hard.tga"), 0xFFFF0000u);
    fn_vWriteCursor(oFolder.m_fn_oContent("ZV_Gui/mouse/Busy.tga"), 0xFF00FF00u);
    App_CRun oRun;
    // One look at the device's cursor: how often its properties have been set so far, and the
    // first pixel of its image.
    struct SSeen
    {
        ui32x m_uiSets;
        ui32x m_uiPixel;
    };
    std::vector<SSeen> oSeen;
    CFirstPass oPass([&](CVelkrast *_poGame) {
        IDirect3DDevice9 *poDevice = _poGame->m_fn_poGetRenderer()->GetD3DDevice();
        auto fn_vLook = [&] {
            const D3D9_SCursorState oState = D3D9_fn_oCursorState(poDevice);
            // A device without a cursor image has no pixels; 0 stands for that and matches neither
            // colour.
            oSeen.push_back({oState.m_uiPropertiesSet, oState.m_oPixels.empty() ? 0u : oState.m_oPixels[0]});
        };
        fn_vLook();
        // The value 1 means the player is back in the game and 0 that the player has left it. This
        // first return comes without a departure before it, and still makes the cursor again.
        RegFire1(AltTab, 1);
        fn_vLook();
        _poGame->m_fn_vSetCursor("./ZV_Gui/mouse/Busy.tga");
        fn_vLook();
        RegFire1(AltTab, 0);
        fn_vLook();
        RegFire1(AltTab, 1);
        fn_vLook();
    });
    ASSERT_EQ(oRun.m_fn_iRun(oFolder, "-mute"), 0);
    // Fatal, because the loop below indexes arrays of five with the positions of this list.
    ASSERT_EQ(oSeen.size(), 5u);
    // The start-up image; made again on the way back; the scripts' image; nothing on the way out;
    // the scripts' image again on the way back. Each creation sets the properties twice.
    const ui32x a5_uiPixels[] = {0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
    // The counts add up: 2 from start-up, 4 after the first return, 6 with the new image, still 6
    // on leaving, and 8 after the second return.
    const ui32x a5_uiSets[] = {2, 4, 6, 6, 8};
    for (size_t i = 0; i < oSeen.size(); i++)
    {
        EXPECT_EQ(oSeen[i].m_uiPixel, a5_uiPixels[i]) << i;
        EXPECT_EQ(oSeen[i].m_uiSets, a5_uiSets[i]) << i;
    }
}
