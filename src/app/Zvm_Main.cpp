// The game program's entry: the start-up steps, the main loop and the shutdown in reverse.
#include "app/Zvm_Main.h"
#include "app/InRaceClientOwner.h"
#include "app/NiGuiDevice.h"
#include "app/Velkrast.h"
#include "app/Zvm_CommandLine.h"
#include "app/Zvm_Globals.h"
#include "app/Zvm_Script.h"
#include "app/ZvmPlayDock.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_Manager.h"
#include "databaseserver/DBS_ScriptLib.h"
#include "Draw_Menu/MenuVMLib.h"
#include "Draw_Menu/Menu_Engine.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiInit.h"
#include "gamemanager/GameManager_Library.h"
#include "gui/Gui_Manager.h"
#include "gui/Gui_Shell.h"
#include "gui/Timer_Library.h"
#include "inraceserver/IRS2_Library.h"
#include "memory/Mem_Block.h"
#include "net/Net_Manager.h"
#include "platform/Plat_Clock.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Random.h"
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/d3d9/D3DX9.h"
#include "virtualmachine/VM_FileLib.h"
#include "virtualmachine/VM_NetLib.h"
#include "virtualmachine/VM_Parser.h"
#include "virtualmachine/VM_StdLib.h"
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The Windows values of CS_VREDRAW and CS_HREDRAW: the whole client area is redrawn when the
// height or width changes.
constexpr UINT s_uiClassStyleVRedraw = 0x0001;
constexpr UINT s_uiClassStyleHRedraw = 0x0002;
constexpr i32x s_iGamePort = 3032;
constexpr i32x s_iDebugPanels = 6;
constexpr i32x s_iShellVariables = 128;
constexpr i32x s_iTimers = 8;

// The manager comes from Gui_fn_poCreateManager, so it has to go back through the matching
// function instead of a plain delete.
struct SGuiManagerDeleter
{
    void operator()(Gui_CWindowManager *_poManager) const { Gui_fn_vDestroyManager(_poManager); }
};

// Everything the entry owns, destroyed in reverse order of creation by the shutdown.
struct SServices
{
    std::unique_ptr<std::vector<std::string>> m_poIncludeFolders;
    std::unique_ptr<VM_CParser> m_poParser;
    std::unique_ptr<Net_CManager> m_poNetManager;
    std::unique_ptr<DBS_CManager> m_poDatabaseManager;
    std::unique_ptr<NiGuiDevice> m_poDrawDevice;
    std::unique_ptr<Menu_CEngine> m_poMenuEngine;
    std::unique_ptr<Gui_CWindowManager, SGuiManagerDeleter> m_poGuiManager;
    std::unique_ptr<GUI_CShell> m_poShell;
    // Handed to VM_CStdio as a plain pointer, so the block has to outlive m_poStdio.
    std::unique_ptr<Mem_CBlock> m_poStdioBlock;
    std::unique_ptr<VM_CStandardLibrary> m_poStandardLibrary;
    std::unique_ptr<Net_CLibrary> m_poNetLibrary;
    std::unique_ptr<DBS_ScriptLibrary> m_poDatabaseLibrary;
    std::unique_ptr<VM_CStdio> m_poStdio;
    std::unique_ptr<Timer_CLibrary> m_poTimerLibrary;
    std::unique_ptr<Timer_CVmLib> m_poTimerVmLib;
    std::unique_ptr<MenuVMLib> m_poMenuLibrary;
    std::unique_ptr<GameManager_Library> m_poGameManagerLibrary;
    std::unique_ptr<InRaceClient_Library> m_poRaceClientLibrary;
    // Filled only once the game object exists. On the path without one it is still null, and
    // resetting it does nothing.
    std::unique_ptr<CInRaceClientOwner> m_poRaceClientOwner;
    std::unique_ptr<IRS2_Library> m_poRaceServerLibrary;
};

// A service that a later part of the game brings: its place in the order is kept here.
[[maybe_unused]] void fn_vSeam(const char *_szService) { Zvm_fn_vTrace("seam %s", _szService); }

// Used by both ways out, with and without a game object. Members are reset by hand so that users
// go before the things they hold plain pointers to; a new service needs its place in this order.
void fn_vDestroyServices(SServices &_roServices)
{
    Zvm_fn_vTrace("destroy timer library");
    // Cleared before the object is deleted, so code that runs during its destruction finds null
    // instead of a half-destroyed library.
    g_poTimerLibrary = nullptr;
    _roServices.m_poTimerLibrary.reset();
    // The libraries bound to the parser go before what they use ("StdioLib block" reports
    // what the scripts never freed when it goes).
    _roServices.m_poRaceServerLibrary.reset();
    // The library was given its owner as a plain pointer by m_fn_vSetOwner, so it goes first and
    // the owner follows.
    _roServices.m_poRaceClientLibrary.reset();
    _roServices.m_poRaceClientOwner.reset();
    _roServices.m_poGameManagerLibrary.reset();
    _roServices.m_poMenuLibrary.reset();
    _roServices.m_poTimerVmLib.reset();
    // Built on the StdioLib block, so it must be gone before that block is reset below.
    _roServices.m_poStdio.reset();
    _roServices.m_poDatabaseLibrary.reset();
    _roServices.m_poNetLibrary.reset();
    _roServices.m_poStandardLibrary.reset();
    Zvm_fn_vTrace("destroy StdioLib block");
    _roServices.m_poStdioBlock.reset();
    Zvm_fn_vTrace("destroy text shell");
    _roServices.m_poShell.reset();
    Zvm_fn_vTrace("destroy gui manager");
    g_poGuiManager = nullptr;
    // The GUI manager was initialised with the menu engine, and the menu engine with the draw
    // device, which fixes the order of these three.
    _roServices.m_poGuiManager.reset();
    Zvm_fn_vTrace("destroy menu engine");
    g_poMenuEngine = nullptr;
    _roServices.m_poMenuEngine.reset();
    Zvm_fn_vTrace("destroy draw device");
    g_poDrawDevice = nullptr;
    _roServices.m_poDrawDevice.reset();
    Zvm_fn_vTrace("destroy database manager");
    // These point to data looked up through the database manager and own nothing, so they are
    // cleared before the manager goes.
    g_poLocalDatabase = g_poServerDatabase = g_poClientDatabase = nullptr;
    g_poDatabaseManager = nullptr;
    // The database manager was constructed with the network manager's pointer, so it has to go
    // while that one still exists.
    _roServices.m_poDatabaseManager.reset();
    Zvm_fn_vTrace("destroy network manager");
    g_poNetLibrary = nullptr;
    g_poNetManager = nullptr;
    _roServices.m_poNetManager.reset();
    Zvm_fn_vTrace("destroy parser");
    g_poParser = nullptr;
    // The script libraries were constructed with this parser, so it can go only after their resets
    // above.
    _roServices.m_poParser.reset();
    Zvm_fn_vTrace("destroy include folders");
    _roServices.m_poIncludeFolders.reset();
}

// Runs after the services are destroyed, so that what they print on their way out still reaches
// the log. A log that is not enabled is left alone.
void fn_vCloseLog()
{
    if (Log::m_fn_bIsEnabled())
    {
        Log::m_fn_poFlush();
        Log::m_fn_vClose();
    }
    Zvm_fn_vTrace("log closed");
}
} // namespace

// Messages can arrive while there is no game object; those get the default handling. Otherwise the
// game sees the message first, and the value returned to Windows is the one from
// GFWindow::WndProc.
LRESULT Zvm_fn_iWindowProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    CVelkrast *poGame = CVelkrast::s_fn_poPeekInstance();
    if (!poGame)
        return DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam);
    poGame->m_fn_vOnMessage(_hWnd, _uiMsg, _wParam, _lParam);
    return GFWindow::WndProc(poGame, _hWnd, _uiMsg, _wParam, _lParam);
}

// Runs the numbered steps in order, each relying on earlier ones. Returns 1 without a game object,
// the code set by m_fn_eInitRendering when that asks for the process to end, and 0 otherwise, also
// after an ordinary main loop.
i32x Zvm_fn_iWinMain(HINSTANCE _hInstance, HINSTANCE, const char *_szCommandLine, i32x _iCmdShow)
{
    Zvm_SStartSettings oSettings;
    // Filled in before the command line is read, so that given switches override the defaults and
    // not the reverse.
    Zvm_fn_vDefaultLogin(oSettings);

    // 1. The command line.
    Zvm_fn_vReadCommandLine(_szCommandLine, oSettings);
    Zvm_fn_vTrace("command line");

    // 2. The engine, and the C run-time generator seeded with the time.
    NiInit();
    // The time counts whole seconds, so two starts within the same second get the same seed.
    Plat_fn_vSrand(ui32x(std::time(nullptr)));
    // The Direct3D stand-in creates no shader without its HLSL linker. It stays installed for
    // the process: devices still alive keep programs it made. One installed before is kept.
    if (!D3D9_fn_poShaderLinker())
        D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
    Zvm_fn_vTrace("engine started");

    // 3. The log.
    Log::m_fn_vOpen("zelvane5", oSettings.m_iFlush, 128);
    // A null command line is printed as an empty one, since %s needs a real string.
    Log::m_fn_poPrint("Ligne de commande: '%s'\n", _szCommandLine ? _szCommandLine : "");
    Zvm_fn_vTrace("log zelvane5");

    // 4. The scripts.
    SServices oServices;
    // Relative to the working directory, so the program has to start in a folder that lies beside
    // Sources. The list is kept in SServices until after the parser is destroyed.
    oServices.m_poIncludeFolders = std::make_unique<std::vector<std::string>>(
        std::vector<std::string>{"./../Sources", "./../Sources/ZV/Scripts/Database"});
    oServices.m_poParser = std::make_unique<VM_CParser>();
    // The debug build of the scripts has its own image file, so it and the ordinary one do not
    // overwrite each other.
    const char *szImage = oSettings.m_iDebugCompile ? "VivivadAvero.cxe" : "Ruvuroz.cxe";
    Zvm_fn_vTrace("scripts ZV/scripts/da5.cnd %s", szImage);
    // A failure here is logged and the start-up goes on; the libraries below are still bound to
    // the parser.
    if (!oServices.m_poParser->m_fn_bLoadOrCompile(*oServices.m_poIncludeFolders, "ZV/scripts/da5.cnd", szImage, 0x140000, 0x4000, 0x1000,
                                                   oSettings.m_iForceCompile != 0, oSettings.m_iDebugCompile != 0, false))
        Log::m_fn_poPrintLine("[game] the scripts could not be loaded or compiled: %s", oServices.m_poParser->m_fn_szGetLastError());

    // 5. The network manager, the database manager and its three databases.
    oServices.m_poNetManager = std::make_unique<Net_CManager>(static_cast<void *>(_hInstance));
    // Takes the network manager's pointer, so that one must be created first.
    oServices.m_poDatabaseManager = std::make_unique<DBS_CManager>(oServices.m_poNetManager.get());
    DBS_CManager *poDatabases = oServices.m_poDatabaseManager.get();
    const i32x iLocal = poDatabases->CreateDatabase(DBS_DATABASE_LOCAL);
    const i32x iServer = poDatabases->CreateDatabase(DBS_DATABASE_SERVER);
    const i32x iClient = poDatabases->CreateDatabase(DBS_DATABASE_CLIENT);
    // Set here, ahead of the pointers published in step 8. The three handles are also passed to
    // the scripts in step 18.
    g_iLocalDatabaseHandle = iLocal;
    Zvm_fn_vTrace("databases %s %d, %s %d, %s %d", DBS_DATABASE_LOCAL, iLocal, DBS_DATABASE_SERVER, iServer, DBS_DATABASE_CLIENT, iClient);
    DBS_CDatabaseData *poLocal = poDatabases->GetDatabaseData(iLocal);
    // The null test has to come first, as Load is called through the pointer. Either failure is
    // only logged, and a null poLocal is published as it is.
    if (!poLocal || !poLocal->Load(DBS_LOCAL_DATABASE_FILE))
        Log::m_fn_poPrintLine("[game] %s could not be read", DBS_LOCAL_DATABASE_FILE);
    Zvm_fn_vTrace("load %s", DBS_LOCAL_DATABASE_FILE);

    // 6. Draw device, menu engine, GUI manager, text shell, and the scripts' file block.
    oServices.m_poDrawDevice = std::make_unique<NiGuiDevice>();
    Zvm_fn_vTrace("draw device");
    oServices.m_poMenuEngine = std::make_unique<Menu_CEngine>();
    Zvm_fn_vTrace("menu engine");
    // Its script functions are bound with the others once the window exists (step 13).
    oServices.m_poGuiManager.reset(Gui_fn_poCreateManager(nullptr, 0));
    Zvm_fn_vTrace("gui manager");
    oServices.m_poShell = std::make_unique<GUI_CShell>(s_iShellVariables);
    Zvm_fn_vTrace("text shell");
    oServices.m_poStdioBlock = std::make_unique<Mem_CBlock>(MEM_eBlockMode_WithFree, 0x200000, "StdioLib block");
    Zvm_fn_vTrace("StdioLib block");

    // 7. The script libraries.
    VM_CParser *poParser = oServices.m_poParser.get();
    // Each library takes the parser in its constructor or creation call, so they come after step
    // 4. Some also need a service from step 5 or 6.
    oServices.m_poStandardLibrary = std::make_unique<VM_CStandardLibrary>(poParser);
    oServices.m_poNetLibrary = std::make_unique<Net_CLibrary>(poParser, oServices.m_poNetManager.get());
    oServices.m_poDatabaseLibrary = std::make_unique<DBS_ScriptLibrary>(poParser, poDatabases);
    oServices.m_poStdio = std::make_unique<VM_CStdio>(poParser, oServices.m_poStdioBlock.get());
    Zvm_fn_vTrace("libraries VM_CStandardLibrary Net_CLibrary DBS_ScriptLibrary VM_CStdio");
    oServices.m_poTimerLibrary = std::make_unique<Timer_CLibrary>(poParser, s_iTimers);
    // Works on the timer library made just above, so these two lines cannot be swapped.
    oServices.m_poTimerVmLib = std::make_unique<Timer_CVmLib>(poParser, oServices.m_poTimerLibrary.get());
    // Created without its engine, which is connected in step 13.
    oServices.m_poMenuLibrary = Menu_fn_poCreateScriptLibrary(poParser);
    Zvm_fn_vTrace("libraries Timer_CLibrary Timer_CVmLib MenuVMLib");
    // This library and the two race libraries are built without an owner, because the game object
    // does not exist until step 9.
    oServices.m_poGameManagerLibrary = std::make_unique<GameManager_Library>(poParser);
    Zvm_fn_vTrace("library GameManager_Library");
    oServices.m_poRaceClientLibrary = std::make_unique<InRaceClient_Library>(poParser);
    Zvm_fn_vTrace("library InRaceClient_Library");
    oServices.m_poRaceServerLibrary = std::make_unique<IRS2_Library>(poParser);
    Zvm_fn_vTrace("library IRS2_Library");

    // 8. Publish the services.
    g_poParser = poParser;
    g_poNetManager = oServices.m_poNetManager.get();
    g_poNetLibrary = oServices.m_poNetLibrary.get();
    g_poGuiManager = oServices.m_poGuiManager.get();
    g_poMenuEngine = oServices.m_poMenuEngine.get();
    g_poDrawDevice = oServices.m_poDrawDevice.get();
    g_poDatabaseManager = poDatabases;
    g_poLocalDatabase = poLocal;
    g_poServerDatabase = poDatabases->GetDatabaseData(iServer);
    g_poClientDatabase = poDatabases->GetDatabaseData(iClient);
    g_poTimerLibrary = oServices.m_poTimerLibrary.get();
    Zvm_fn_vTrace("published");

    // 9. The game object, the options and the configuration files.
    CVelkrast *poGame = CVelkrast::s_fn_poGetInstance();
    if (poGame)
    {
        Zvm_fn_vTrace("game object");
        // Reads the options from the database, so it depends on the load in step 5.
        poGame->m_fn_iSyncOptionsFromDB();
        Zvm_fn_vTrace("options synchronised");
        poGame->m_fn_vReadRenderingContext();
        Zvm_fn_vTrace("rendering context reads GraphicConfig.xml");
        poGame->m_fn_vSetLadder(oSettings.m_iLadder);
        oServices.m_poGameManagerLibrary->m_fn_vSetOwner(poGame);
        Zvm_fn_vTrace("owner of GameManager_Library");
        // The client library gets this separate owner object, while the other two are given the
        // game itself. It is kept in SServices because the library receives only a plain pointer.
        oServices.m_poRaceClientOwner = std::make_unique<CInRaceClientOwner>(poGame);
        oServices.m_poRaceClientLibrary->m_fn_vSetOwner(oServices.m_poRaceClientOwner.get());
        Zvm_fn_vTrace("owner of InRaceClient_Library");
        oServices.m_poRaceServerLibrary->m_fn_vSetOwner(poGame);
        Zvm_fn_vTrace("owner of IRS2_Library");
    }
    else
    {
        // 10. Without a game object nothing can run: say so and take everything down again.
        Plat_fn_iMessageBox("Unable to create application", GFWindow::GetClassName(), PLAT_MB_OK | PLAT_MB_ICONERROR);
        Zvm_fn_vTrace("no game object");
        NiShutdown();
        fn_vDestroyServices(oServices);
        // Leaves before the window class is registered, so there is nothing to unregister on this
        // path.
        return 1;
    }

    // 11. The window class.
    WNDCLASSEX oClass = {};
    // RegisterClassEx checks this size and refuses the class without it. The fields not set here
    // stay zero from the initialiser: no icon, cursor or background brush.
    oClass.cbSize = sizeof(oClass);
    oClass.style = s_uiClassStyleHRedraw | s_uiClassStyleVRedraw;
    // The game object already exists, so even the messages sent while the window is being created
    // reach it through this procedure.
    oClass.lpfnWndProc = &Zvm_fn_iWindowProc;
    oClass.hInstance = _hInstance;
    oClass.lpszClassName = GFWindow::GetClassName();
    RegisterClassEx(&oClass);
    GFWindow::SetInstance(_hInstance);
    Zvm_fn_vTrace("window class %s", GFWindow::GetClassName());

    // 12. The window.
    HWND hWindow = poGame->Create(_iCmdShow, g_bDisplayDebugPanels ? s_iDebugPanels : 0, nullptr);
    // A missing window is only traced here; whether the program goes on to the main loop depends
    // on the result of step 16.
    Zvm_fn_vTrace("window %s", hWindow ? "created" : "missing");

    // 13. The menu engine's and the GUI's script functions.
    Menu_fn_vSetScriptLibraryEngine(oServices.m_poMenuLibrary.get(), oServices.m_poMenuEngine.get());
    Zvm_fn_vTrace("owner of MenuVMLib");
    oServices.m_poGuiManager->m_fn_vSetParser(poParser);
    Zvm_fn_vTrace("GUI script functions");
    oServices.m_poShell->m_fn_vRegister(poParser);
    Zvm_fn_vTrace("text shell script functions");

    // 14. The launcher messenger of a hosted game.
    if (oSettings.m_iNetwork && oSettings.m_iHost)
    {
        // The entry keeps no owner for this object and does not delete it; it hands the pointer to
        // the game on the next line.
        CZvmPlayDock *poPlayDock = new CZvmPlayDock(poGame, hWindow);
        poGame->m_fn_vTakePlayDock(poPlayDock);
        if (oSettings.m_iGameKeyGiven)
            poPlayDock->m_fn_vSetKey(oSettings.m_a32_cGameKey);
        Zvm_fn_vTrace("launcher messenger");
    }

    // 15. The sound device.
    poGame->m_fn_vCreateSoundDevice(hWindow, oSettings.m_iMute);
    Zvm_fn_vTrace("sound device%s", oSettings.m_iMute ? " muted" : "");

    // 16. Rendering.
    i32x iExitCode = 0;
    // iExitCode is filled through the reference and is used only when the result is EndProcess.
    const Velkrast_ERendering eRendering = poGame->m_fn_eInitRendering(iExitCode);
    // Only Ready starts the scripts, so their closing calls sit inside this branch as well. The
    // other results go straight to the destruction of the services.
    if (eRendering == Velkrast_ERendering::Ready)
    {
        Zvm_fn_vTrace("rendering");
        // 17. The menu engine and the GUI on the renderer.
        NiDX9Renderer *poRenderer = poGame->m_fn_poGetRenderer();
        // Without a renderer the size passed on is 0 x 0 instead of a read through null.
        const i32x iWidth = poRenderer ? i32x(poRenderer->GetBackBufferWidth()) : 0;
        const i32x iHeight = poRenderer ? i32x(poRenderer->GetBackBufferHeight()) : 0;
        if (!Menu_fn_bInitForProgram(oServices.m_poMenuEngine.get(), oServices.m_poDrawDevice.get(), iWidth, iHeight))
            Log::m_fn_poPrintLine("[game] the menu engine could not be initialised");
        Zvm_fn_vTrace("menu engine initialised %dx%d", iWidth, iHeight);
        // Follows the menu engine's initialisation because it takes that engine. A failure of
        // either is logged and the start continues.
        if (!Gui_fn_bInitManager(oServices.m_poGuiManager.get(), oServices.m_poMenuEngine.get(), poGame->GetRenderWindowHandle()))
            Log::m_fn_poPrintLine("[game] the GUI could not be initialised");
        Zvm_fn_vTrace("GUI initialised");

        // 18 and 19. The scripts' start.
        Zvm_fn_iCallScript("CreateLocalDatabaseJoins", {iLocal, iServer, iClient, oSettings.m_iEnglish});
        Zvm_fn_iCallScript("DA5Constructor", {oSettings.m_iNetwork, oSettings.m_iHost, s_iGamePort, oSettings.m_a104_cJoinAddress,
                                              oSettings.m_a128_cLogin, oSettings.m_iMaxPlayers});

        // 20. The first game action.
        if (g_bLaunchDebugRace)
            poGame->DoAction(19);
        else if (g_bLadderSeason)
        {
            // The save has to be named before action 1 is performed. The second argument is 1 for
            // a ladder season and 0 for a saved game. The chain takes one branch: the debug race
            // wins over the season, and the season over a saved game.
            Zvm_fn_iCallScript("SetGameSaveToLoad", {oSettings.m_a1024_cGameName, 1});
            poGame->DoAction(1);
        }
        else if (g_bLoadSave)
        {
            Zvm_fn_iCallScript("SetGameSaveToLoad", {oSettings.m_a1024_cSavedGame, 0});
            poGame->DoAction(1);
        }
        else if (!oSettings.m_iNetwork)
            poGame->DoAction(1);
        // A network game without any of the three switches arrives here with no action performed.
        Zvm_fn_vTrace("first action done, state %d", poGame->m_fn_iGetState());

        // 21. The main loop.
        poGame->MainLoop();
        Zvm_fn_vTrace("main loop ended");
        // Released while the scripts and services still exist, ahead of the script destructors
        // below.
        poGame->m_fn_vReleaseRace();

        // The shutdown: the scripts' end, then the services in reverse order.
        Zvm_fn_iCallScript("DA5Destructor", {});
        // Mirrors the start: the joins were created before DA5Constructor and are removed after
        // DA5Destructor.
        Zvm_fn_iCallScript("DestroyLocalDatabaseJoins", {});
    }
    else
        Zvm_fn_vTrace("rendering failed");
    fn_vDestroyServices(oServices);
    fn_vCloseLog();
    // Uses the same name and instance the class was registered with in step 11.
    UnregisterClass(GFWindow::GetClassName(), _hInstance);
    // A result that is neither Ready nor EndProcess also yields 0, so a caller cannot tell a
    // failed rendering start from a normal end by this value alone.
    return eRendering == Velkrast_ERendering::EndProcess ? iExitCode : 0;
}

// Rebuilds one command line from separate arguments, skipping the program name at index 0. For
// example, the arguments --window, load and my game give load "my game" and set _rbWindow to true.
std::string Zvm_fn_oJoinArguments(int _iArgc, const char *const *_aszArgv, bool &_rbWindow)
{
    std::string oLine;
    _rbWindow = false;
    for (int i = 1; i < _iArgc; i++)
    {
        const char *szArg = _aszArgv[i] ? _aszArgv[i] : "";
        // Only an exact match counts, at any position. The switch is reported through _rbWindow
        // and left out of the line.
        if (std::string(szArg) == "--window")
        {
            _rbWindow = true;
            continue;
        }
        // A test on the line instead of the index, so a removed --window at the front leaves no
        // leading space.
        if (!oLine.empty())
            oLine += ' ';
        // An empty argument would vanish between two spaces and one with a space would split in
        // two, so both are quoted. A null entry counts as empty and becomes a pair of quotes.
        const bool bQuote = *szArg == 0 || std::string(szArg).find(' ') != std::string::npos;
        if (bQuote)
            oLine += '"';
        oLine += szArg;
        if (bQuote)
            oLine += '"';
    }
    return oLine;
}
