// The game object: construction, the state machine and its actions, the named slots, the sound
// device and the window-message hook.
#include "app/Velkrast.h"
#include "app/GameWorld.h"
#include "app/Zvm_Globals.h"
#include "app/Zvm_Script.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_Manager.h"
#include "databaseserver/DBS_Transfer.h"
#include "gamemanager/GameModes.h"
#include "app/NiGuiDevice.h"
#include "Draw_Menu/Menu_Engine.h"
#include "gameframework/GFDebug.h"
#include "gameframework/GFRenderer.h"
#include "gui/Gui_Manager.h"
#include "gui/Timer_Library.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceserver/IRS2_Race_Abstract.h"
#include "memory/Mem_Block.h"
#include "net/Net_Argument.h"
#include "net/Net_Manager.h"
#include "platform/Plat_Clock.h"
#include "sound/Sound_Multi_API.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageHolder.h"
#include <cstring>
#include <new>
#include <thread>

namespace
{
// Set by s_fn_poGetInstance only after the constructor has returned, and cleared by
// s_fn_vDestroyInstance after the destructor. Code that runs inside the constructor therefore
// still reads null here.
CVelkrast *s_poInstance = nullptr;
// Raised by m_fn_vExit before it closes the application. While it is up, s_fn_poGetInstance
// returns the pointer as it stands, even null, and does not build a new object.
bool s_bEndOfGame = false;

// The accepted actions by state (action, next state); every state also takes 2, 7 and 19.
struct SEdge
{
    // One permitted step: in state m_iState, action m_iAction leads to m_iNext. Both of the first
    // two are used directly as indices into the transition table, so they must stay below its
    // dimensions.
    i32x m_iState, m_iAction, m_iNext;
};
// A pair without a row is refused unless its action is one of the three common ones. States 2 and
// 26 have no rows here, so only actions 2, 7 and 19 are accepted there. Rows that lead back to
// their own state, such as {25, 35, 25}, make DoAction accept the action without running a state
// change or the action's work.
const SEdge s_a_oEdges[] = {
    {1, 1, 4},    {1, 12, 18},  {1, 30, 29},  {4, 4, 9},    {4, 14, 6},   {4, 37, 11},  {6, 3, 8},    {6, 4, 9},
    {6, 8, 7},    {6, 14, 6},   {7, 14, 6},   {8, 5, 11},   {8, 16, 6},   {8, 20, 11},  {8, 21, 11},  {8, 22, 11},
    {8, 23, 11},  {8, 24, 11},  {9, 5, 11},   {9, 16, 6},   {9, 18, 21},  {9, 20, 11},  {9, 21, 11},  {9, 22, 11},
    {9, 23, 11},  {9, 24, 11},  {9, 28, 28},  {9, 33, 18},  {9, 35, 25},  {11, 9, 13},  {11, 10, 15}, {11, 11, 19},
    {11, 12, 18}, {11, 13, 14}, {11, 16, 6},  {11, 27, 30}, {11, 30, 29}, {11, 33, 18}, {11, 36, 18}, {12, 14, 21},
    {12, 15, 17}, {12, 33, 18}, {13, 14, 21}, {13, 15, 17}, {13, 16, 6},  {13, 17, 12}, {14, 14, 21}, {14, 15, 17},
    {14, 16, 6},  {14, 17, 12}, {15, 14, 16}, {15, 16, 6},  {16, 14, 21}, {16, 15, 17}, {16, 16, 15}, {16, 17, 12},
    {16, 33, 18}, {17, 15, 18}, {18, 18, 21}, {18, 28, 28}, {18, 33, 18}, {18, 35, 25}, {19, 14, 20}, {19, 16, 6},
    {20, 16, 19}, {20, 18, 21}, {21, 16, 20}, {21, 28, 28}, {21, 29, 29}, {21, 33, 18}, {21, 35, 25}, {25, 25, 25},
    {25, 27, 30}, {25, 35, 25}, {27, 27, 30}, {27, 32, 29}, {28, 25, 25}, {28, 26, 27}, {28, 27, 30}, {28, 28, 28},
    {28, 31, 29}, {28, 35, 25}, {29, 26, 27}, {29, 27, 30}, {29, 28, 28}, {29, 31, 29}, {29, 33, 18}, {30, 26, 27},
    {30, 28, 28}, {30, 31, 29}};

// The state that action 2 leads to from everywhere; entering it makes DoAction call Close.
constexpr i32x s_iStateQuit = 2;
constexpr i32x s_iStatePreload = 28;
constexpr i32x s_iGameStateTable = 0x36;
// The column whose row 0 carries the current state number in the game manager's database; DoAction
// rewrites it after each accepted action.
constexpr i32x s_iGameStateColumn = 0x361B;
constexpr i32x s_iDebugCareerStartYear = 2005;
} // namespace

// The block is built on the first call and shared afterwards. The size 0x1E00000 is 30 * 1024 *
// 1024. The game object itself is placed in it.
Mem_CBlock *Velkrast_fn_poGetRuvurozBlock()
{
    static Mem_CBlock s_oBlock(MEM_eBlockMode_WithFree, 0x1E00000, "ruvuroz block");
    return &s_oBlock;
}

CVelkrast *CVelkrast::s_fn_poGetInstance()
{
    // Once an instance exists, it is returned even after m_fn_vExit, so shutdown code can still
    // reach it.
    if (s_poInstance || s_bEndOfGame)
        return s_poInstance;
    void *pMemory = Mem_fn_pAllocOwned(sizeof(CVelkrast), Velkrast_fn_poGetRuvurozBlock());
    // A failed allocation leaves s_poInstance null, so a later call tries again; callers must be
    // ready for null.
    if (!pMemory)
        return nullptr;
    s_poInstance = new (pMemory) CVelkrast();
    return s_poInstance;
}

// Unlike s_fn_poGetInstance this does not create the object, so it suits code that may run before
// construction or after destruction.
CVelkrast *CVelkrast::s_fn_poPeekInstance() { return s_poInstance; }

void CVelkrast::s_fn_vDestroyInstance()
{
    if (s_poInstance)
    {
        // The object was made by placement new in memory from Mem_fn_pAllocOwned, so the
        // destructor is called by hand and the memory goes back through Mem_fn_vFreeOwned. A plain
        // delete would hand it to the wrong allocator.
        s_poInstance->~CVelkrast();
        Mem_fn_vFreeOwned(s_poInstance);
        s_poInstance = nullptr;
    }
    // Lowering the flag lets s_fn_poGetInstance build a fresh object after this one is gone.
    s_bEndOfGame = false;
}

// Returns a reference because m_fn_iTaskProgress both reads and moves the mark. It is static, so
// it outlives a destroyed game object. The start value 1.0 stands for a finished bar, which lets
// the first lower report count as a new start.
f32x &CVelkrast::s_fn_rfLastProgress()
{
    static f32x s_fLastProgress = 1.0f;
    return s_fLastProgress;
}

CVelkrast::CVelkrast()
    : m_poGameManager(nullptr), m_poInRaceServer(nullptr), m_poInRaceClient(nullptr), m_poSpline(nullptr), m_poPlayDock(nullptr), m_iState(1), m_iProgressType(1), m_iLadder(0),
      m_bRendererExists(false), m_bGeforceFx(false), m_poRenderer(nullptr), m_iCursorCreations(0),
      m_uiLastSoundTime(0), m_bSoundTimeKnown(false)
{
    // Negative answers are clipped to 0 before the unsigned cast; otherwise -1 would turn into
    // 4294967295 MHz.
    m_oMachine.m_uiFrequencyMHz = ui32x(GetProcessorFrequency() > 0 ? GetProcessorFrequency() : 0);
    m_oMachine.m_uiMemoryMB = ui32x(GetPhysicalMemory() > 0 ? GetPhysicalMemory() : 0);
    m_oMachine.m_bAmd = IsAmdProcessor();
    s_bEndOfGame = false;
    m_poGameWorld = std::make_unique<CGameWorld>();
    m_fn_vFillTransitions();
    // Ten simulation ticks a second for the whole game.
    GFApplication::s_fFixedStep = 0.1f;
    // Connected last, so a signal that reaches the object already finds the game world and the
    // transition table in place.
    m_fn_vConnectSlots();
}

CVelkrast::~CVelkrast()
{
    // The race is released first, while the game manager, the rendering and the play dock still
    // exist.
    m_fn_vReleaseRace();
    m_fn_vDeleteGameManager();
    m_fn_vReleaseRendering();
    delete m_poPlayDock;
    // The sound device was made by the game object; the program ends without this destructor.
    delete g_poSoundDevice;
    // Cleared because m_fn_vCreateSoundDevice makes a device only when this pointer is null, and
    // m_fn_vEndOfFrame updates whatever it points to.
    g_poSoundDevice = nullptr;
    // The slots disconnect themselves as members.
}

void CVelkrast::m_fn_vFillTransitions()
{
    // Everything starts as refused, then the common actions are entered, then the single edges.
    // Edges written before this loop would be wiped.
    for (auto &ra_iRow : m_a36_a38_iTransitions)
        for (i32x &riEntry : ra_iRow)
            riEntry = VELKRAST_C_iRefused;
    for (i32x s = 0; s < VELKRAST_C_iNumStates; s++)
    {
        // Whatever the state, action 2 leads to 2, action 7 to 6 and action 19 to 26. The edge
        // list has no row for these actions, so nothing overrides them.
        m_a36_a38_iTransitions[s][2] = 2;
        m_a36_a38_iTransitions[s][7] = 6;
        m_a36_a38_iTransitions[s][19] = 26;
    }
    for (const SEdge &roEdge : s_a_oEdges)
        m_a36_a38_iTransitions[roEdge.m_iState][roEdge.m_iAction] = roEdge.m_iNext;
}

void CVelkrast::m_fn_vConnectSlots()
{
    // Each slot is bound to its method before it is connected, so a signal cannot reach an unbound
    // slot. After that, code fires the signal by name through RegFire and does not need the game
    // object's type.
    m_oSlotSetProgressType.Bind1(this, &CVelkrast::m_fn_iSetProgressType, "SetProgressType");
    RegSignal_SetProgressType()->Connect(&m_oSlotSetProgressType, true);
    m_oSlotTaskProgress.Bind5(this, &CVelkrast::m_fn_iTaskProgress, "TaskProgress");
    RegSignal_TaskProgress()->Connect(&m_oSlotTaskProgress, true);
    m_oSlotTaskEnd.Bind0(this, &CVelkrast::m_fn_iTaskEnd, "TaskEnd");
    RegSignal_TaskEnd()->Connect(&m_oSlotTaskEnd, true);
    // Last on the main loop's signal: it runs once per idle pass after the framework's frame.
    m_oSlotLoop.Bind0(this, &CVelkrast::m_fn_iLoopTimer, "Loop");
    RegSignal_Loop()->Connect(&m_oSlotLoop, true);
    m_oSlotInRaceServerEnded.Bind0(this, &CVelkrast::m_fn_iInRaceServerEnded, "InRaceServerEnded");
    RegSignal_InRaceServerEnded()->Connect(&m_oSlotInRaceServerEnded, true);
    m_oSlotGetLadderMode.Bind0(this, &CVelkrast::m_fn_iGetLadderMode, "GetLadderMode");
    RegSignal_GetLadderMode()->Connect(&m_oSlotGetLadderMode, true);
    m_oSlotSendPlayDockMsg.Bind1(this, &CVelkrast::m_fn_iSendPlayDockMsg, "SendPlayDockMsg");
    RegSignal_SendPlayDockMsg()->Connect(&m_oSlotSendPlayDockMsg, true);
    m_oSlotSendSoundEvent.Bind2(this, &CVelkrast::m_fn_iSendSoundEvent, "SendSoundEvent");
    RegSignal_SendSoundEvent()->Connect(&m_oSlotSendSoundEvent, true);
    m_oSlotSendEvent.Bind5(this, &CVelkrast::m_fn_iSendEvent, "SendEvent");
    RegSignal_SendEvent()->Connect(&m_oSlotSendEvent, true);
    m_oSlotReadOption.Bind1(this, &CVelkrast::m_fn_fReadOption, "ReadOption");
    RegSignal_ReadOption()->Connect(&m_oSlotReadOption, true);
    m_oSlotPushOptions.Bind0(this, &CVelkrast::m_fn_iPushOptions, "PushOptions");
    RegSignal_PushOptions()->Connect(&m_oSlotPushOptions, true);
    m_oSlotPopOptions.Bind0(this, &CVelkrast::m_fn_iPopOptions, "PopOptions");
    RegSignal_PopOptions()->Connect(&m_oSlotPopOptions, true);
    m_oSlotSyncOptionsFromDB.Bind0(this, &CVelkrast::m_fn_iSyncOptionsFromDB, "SyncOptionsFromDB");
    RegSignal_SyncOptionsFromDB()->Connect(&m_oSlotSyncOptionsFromDB, true);
    m_oSlotGetCurrentStageIDOnClient.Bind0(this, &CVelkrast::m_fn_iGetCurrentStageIDOnClient, "GetCurrentStageIDOnClient");
    RegSignal_GetCurrentStageIDOnClient()->Connect(&m_oSlotGetCurrentStageIDOnClient, true);
    m_oSlotGetCurrentRaceIDOnClient.Bind0(this, &CVelkrast::m_fn_iGetCurrentRaceIDOnClient, "GetCurrentRaceIDOnClient");
    RegSignal_GetCurrentRaceIDOnClient()->Connect(&m_oSlotGetCurrentRaceIDOnClient, true);
    m_oSlotGetPlayDock.Bind0(this, &CVelkrast::m_fn_pGetPlayDock, "GetPlayDock");
    RegSignal_GetPlayDock()->Connect(&m_oSlotGetPlayDock, true);
    // The debug race fills its own client database: the game object then answers none.
    m_oSlotGetClientDB.Bind0(this, &CVelkrast::m_fn_poGetClientDB, "GetClientDB");
    // When the slot stays unconnected, RegFire0(GetClientDB) is not answered by this object. The
    // stage and race lookups below also go through that signal, so they follow whichever database
    // answers it.
    if (!g_bLaunchDebugRace)
        RegSignal_GetClientDB()->Connect(&m_oSlotGetClientDB, true);
}

// Numbers outside the table count as refused, so DoAction ignores them and does not read past the
// array. For example, state 11 with action 9 gives 13, while state 11 with action 5 is refused.
i32x CVelkrast::m_fn_iGetTransition(i32x _iState, i32x _iAction) const
{
    if (_iState < 0 || _iState >= VELKRAST_C_iNumStates || _iAction < 0 || _iAction >= VELKRAST_C_iNumActions)
        return VELKRAST_C_iRefused;
    return m_a36_a38_iTransitions[_iState][_iAction];
}

// Never returns null, so the result can go straight to a %s: without a local database or a
// matching row it is "?". The text may be overwritten by the next lookup, so copy it to keep it.
const char *CVelkrast::m_fn_szStateName(i32x _iState)
{
    const char *szName = g_poLocalDatabase ? DBS_CAccessor(g_poLocalDatabase, 0xB401).szGet(EROW_Key, _iState) : nullptr;
    return szName ? szName : "?";
}

const char *CVelkrast::m_fn_szActionName(i32x _iAction)
{
    const char *szName = g_poLocalDatabase ? DBS_CAccessor(g_poLocalDatabase, 0xB301).szGet(EROW_Key, _iAction) : nullptr;
    return szName ? szName : "?";
}

// Runs one step of the state machine. A refused action returns before any script or database is
// touched. In state 11, action 9 fires leave with 11, sets the state to 13, fires enter with 13,
// does the action's work, then reports action 9 to the script and stores 13 in the database.
void CVelkrast::DoAction(i32x _iAction)
{
    const i32x iNext = m_fn_iGetTransition(m_iState, _iAction);
    if (iNext == VELKRAST_C_iRefused)
        return;
    DBS_CDatabase *poManagerDatabase = RegFire0(GetGameManagerDB);
    // An action that leads back to the current state skips the leave and enter scripts, the
    // preload, Close and m_fn_vActionWork. Only the FireDoAction script call and the database
    // update below still run.
    if (iNext != m_iState)
    {
        // Each name is copied before the next lookup reuses the accessor's text.
        const std::string oFrom = m_fn_szStateName(m_iState), oTo = m_fn_szStateName(iNext), oAction = m_fn_szActionName(_iAction);
        Log::m_fn_poPrint("[game] switching from state %s to state %s with action %s\n", oFrom.c_str(), oTo.c_str(), oAction.c_str());
        // The leave call comes before the assignment and the enter call after it, so a script that
        // looks at the machine during either call sees the matching state.
        Zvm_fn_iCallScript("GameManager_FireStateLeave", {m_iState});
        m_iState = iNext;
        Zvm_fn_iCallScript("GameManager_FireStateEnter", {m_iState});
        // Tied to entering state 28 from another one; action 28 repeated in state 28 does not
        // preload again.
        if (m_iState == s_iStatePreload && !fn_iGetStageBuilderDebug(StageBuilder_EDebug_NoPreload))
            m_fn_vPreloadClientStage();
        else if (m_iState == s_iStateQuit)
            Close();
        m_fn_vActionWork(_iAction);
        Log::m_fn_poPrint("[game] state transition ok\n");
    }
    Zvm_fn_iCallScript("GameManager_FireDoAction", {_iAction});
    // The pointer was fetched before the action's work, and actions 2 and 7 may have emptied
    // databases since. They delete tables, not the database object, so the table count tells
    // whether there is still somewhere to write.
    if (poManagerDatabase && poManagerDatabase->GetNumTables() > 0)
    {
        DBS_CAccessor oState(poManagerDatabase, s_iGameStateColumn);
        if (oState.GetNumRows() > 0)
            oState.iSet(EROW_Index, 0, m_iState);
        // Synchronisation needs a DBS_CDatabaseData; for another kind of database the state is
        // written but not sent.
        if (auto *poData = dynamic_cast<DBS_CDatabaseData *>(poManagerDatabase))
            DBS_CDatabaseTransfer::SendSynchronization(*poData, nullptr);
    }
    (void)s_iGameStateTable;
}

void CVelkrast::m_fn_vPreloadClientStage()
{
    // Both the stage and the database are asked for by signal, so this also works when another
    // object supplies the client database.
    const i32x iStage = RegFire0(GetCurrentStageIDOnClient);
    DBS_CDatabase *poClient = RegFire0(GetClientDB);
    if (!poClient)
        return;
    m_oStageFilePath = "./ZV_Stages/";
    // Ladder mode reads the file name from a different column. A missing name adds nothing, which
    // leaves only the folder in the path.
    const char *szFile = DBS_CAccessor(poClient, RegFire0(GetLadderMode) ? 0x9535 : 0x9529).szGet(EROW_Key, iStage);
    m_oStageFilePath += szFile ? szFile : "";
    Zvm_fn_vTrace("preload %s", m_oStageFilePath.c_str());
    StageData *poStage = fn_poGetStageData(m_oStageFilePath.c_str());
    // The kit is loaded only when the stage data exists and names one.
    if (poStage && !poStage->m_szKit.IsEmpty())
    {
        BlocManager::s_fn_iLoadKit(poStage->m_szKit.c_str());
        Zvm_fn_vTrace("preload kit %s", poStage->m_szKit.c_str());
    }
}

// Empties both game databases and drops the global pointers, but does not delete the database
// objects. Until a server database is set again, m_fn_vCreateGameManagerOfKind does nothing.
void CVelkrast::m_fn_vForgetGameDatabases()
{
    if (g_poServerDatabase)
    {
        g_poServerDatabase->DeleteAllTables();
        g_poServerDatabase = nullptr;
        // The registered game manager database is cleared along with the pointer, so later
        // GetGameManagerDB calls are not left with the emptied one.
        RegFire1(SetGameManagerDB, nullptr);
    }
    if (g_poClientDatabase)
    {
        g_poClientDatabase->DeleteAllTables();
        g_poClientDatabase = nullptr;
    }
}

// Called by DoAction after the new state is set and its enter script has run, and only when the
// state really changed. Actions without a case need no further work.
void CVelkrast::m_fn_vActionWork(i32x _iAction)
{
    switch (_iAction)
    {
    case 2:
        m_fn_vForgetGameDatabases();
        break;
    case 7:
        // The race is ended here directly, with (false, false), before the databases are emptied.
        // Left to m_fn_iLoopTimer, the stopped server would be ended through the signal, whose
        // slot passes (true, true).
        if (m_poInRaceServer)
        {
            // The end of the race without hand-over and without notification.
            m_poInRaceServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Stopped);
            m_fn_vInRaceServerEnded(false, false);
        }
        m_fn_vForgetGameDatabases();
        break;
    case 19:
        m_fn_vDebugRace();
        break;
    case 25:
        m_fn_vWatchedRace();
        break;
    case 26:
        m_fn_vSimulatedRace();
        break;
    case 35:
        // The client database comes by signal and may be null here, since m_fn_poGetClientDB hands
        // out the global pointer unchecked.
        m_fn_vPrepareStage(RegFire0(GetClientDB));
        break;
    case 29:
        // The transition table does not check for a manager, so the state has already changed when
        // this case finds none; only the start date and initialisation are left out.
        if (!m_poGameManager)
        {
            Log::m_fn_poPrintLine("[game] action 29 without a game manager: no start date, no initialisation");
            break;
        }
        m_poGameManager->SelectStartDate(1, 1, s_iDebugCareerStartYear);
        m_poGameManager->m_fn_vInit();
        break;
    case 34:
        if (!m_poGameManager)
        {
            Log::m_fn_poPrintLine("[game] action 34 without a game manager: no stage selected");
            break;
        }
        RegFire1(SelectStage, 575);
        m_poGameManager->m_fn_vSubscribeTeamsToCurrentRace(1, 7);
        m_poGameManager->m_fn_vSafeRun(1);
        m_poGameManager->m_fn_vSafePrepareStage();
        break;
    default:
        break;
    }
}

// Takes ownership: the manager is freed by m_fn_vDeleteGameManager, so it must come from new. Any
// manager already held is deleted, so it does not leak if the assertion lets execution continue.
void CVelkrast::m_fn_vInstallGameManager(GM2_CAbstractGameManager *_poManager)
{
    ZV_ASSERT(m_poGameManager == nullptr, "m_poGameManager already created");
    m_fn_vDeleteGameManager();
    m_poGameManager = _poManager;
}

void CVelkrast::m_fn_vCreateGameManagerOfKind(i32x _iKind)
{
    // The range test relies on the mode numbers running without gaps from GM2_MODE_Career to
    // GM2_MODE_Classic2. Any other kind, or no server database, leaves the present manager
    // untouched.
    if (_iKind < GM2_MODE_Career || _iKind > GM2_MODE_Classic2 || !g_poServerDatabase)
        return;
    std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(_iKind, g_poServerDatabase);
    if (poManager)
        m_fn_vInstallGameManager(poManager.release());
}

void CVelkrast::m_fn_vCreateGameManager(const char *, const char *, i32x _iA, i32x, i32x, i32x)
{
    // Only the first integer counts, as the kind of manager; the remaining arguments are ignored.
    m_fn_vCreateGameManagerOfKind(_iA);
}

void CVelkrast::m_fn_vDeleteGameManager()
{
    delete m_poGameManager;
    m_poGameManager = nullptr;
}

// Returns the handle unchanged in every case, so the result does not show whether the client
// database was set. A negative handle or a missing database manager keeps the old pointer.
i32x CVelkrast::m_fn_iSetClientDatabaseHandle(i32x _iHandle)
{
    if (_iHandle >= 0 && g_poDatabaseManager)
        g_poClientDatabase = g_poDatabaseManager->GetDatabaseData(_iHandle);
    return _iHandle;
}

DBS_CManager *CVelkrast::m_fn_poGetDatabaseManager() { return g_poDatabaseManager; }
// This and the client accessor return references to the global pointers, so a caller can replace
// the database for the whole program through them.
DBS_CDatabaseData *&CVelkrast::m_fn_rpoServerDB() { return g_poServerDatabase; }
DBS_CDatabaseData *&CVelkrast::m_fn_rpoClientDB() { return g_poClientDatabase; }
DBS_CDatabaseData *CVelkrast::m_fn_poGetLocalDB() { return g_poLocalDatabase; }
VM_CParser *CVelkrast::m_fn_poGetParser() { return g_poParser; }

void CVelkrast::m_fn_vSetCursor(const char *_szName)
{
    m_fn_vCreateCursor(_szName, 0, 0);
}

// Only raises a flag; m_fn_vEndOfFrame has the world deal with pending screenshots once the
// frame's 2D pass is over.
void CVelkrast::m_fn_vRequestScreenShot() { m_poGameWorld->m_bScreenShotRequested = 1; }

i32x CVelkrast::m_fn_iBuildProfileTexture(const char *_szStageFile, i32x _iTexture)
{
    CGameWorld *poWorld = m_poGameWorld.get();
    if (!poWorld)
        return 0;
    // The lambda captures locals and parameters by reference, so it is valid only while this call
    // runs and must not be stored.
    return GameWorld_fn_iDrawIntoDeviceTexture(g_poDrawDevice, ui32x(_iTexture),
                                               [&](const GameWorld_TColourConversion &_rfnConvert, GameWorld_STextureData *_poTexture) {
                                                   return poWorld->m_fn_iBuildProfileTexture(_rfnConvert, _szStageFile, _poTexture);
                                               });
}

void CVelkrast::m_fn_vExit()
{
    // Raised before Close, so code that runs during closing cannot bring a new game object into
    // being through s_fn_poGetInstance.
    s_bEndOfGame = true;
    Close();
}

bool CVelkrast::m_fn_bSendStartGameToPlayDock()
{
    if (!m_poPlayDock)
        return false;
    m_poPlayDock->m_fn_vSendStartGame();
    return true;
}

void CVelkrast::m_fn_vTakePlayDock(CZvmPlayDock *_poPlayDock)
{
    // Takes ownership and frees the previous dock. Passing the dock already held keeps it alive,
    // and passing null deletes the present one.
    if (m_poPlayDock != _poPlayDock)
        delete m_poPlayDock;
    m_poPlayDock = _poPlayDock;
}

// ---- named slots ----

i32x CVelkrast::m_fn_iSetProgressType(i32x _iType)
{
    // Type 0 silences the progress messages, 2 sends them as stage loading, and other values send
    // them as general loading.
    m_iProgressType = _iType;
    return 0;
}

// Maps a step to a position between _fFrom and _fTo and sends it to the GUI only when it has moved
// far enough. Step 2 of 5 between 0.25 and 0.75 gives 2 / 4 = 0.5 for fT, and 0.25 + 0.5 * 0.5 =
// 0.5 for fP.
i32x CVelkrast::m_fn_iTaskProgress(i32x _iStep, i32x _iCount, f32x _fFrom, f32x _fTo, const char *_szName)
{
    ZV_ASSERT(_iCount >= 1, "Bad parameters.");
    f32x fT;
    // Steps run from 0 to _iCount - 1 and are clamped at both ends. The tests also protect the
    // division: with a count of 1 each step ends in one of the first two branches, so _iCount - 1
    // is never a zero divisor.
    if (_iStep <= 0)
        fT = 0.0f;
    else if (_iStep >= _iCount - 1)
        fT = 1.0f;
    else
        fT = f32x(_iStep) / f32x(_iCount - 1);
    const f32x fP = _fFrom + (_fTo - _fFrom) * fT;
    f32x &rfLast = s_fn_rfLastProgress();
    // A drop of more than one band of 0.008 means a new run of progress has begun. With the mark
    // at 1.0 and fP at 0, the mark becomes -0.0001, so the test below passes and the bar restarts.
    if (rfLast - 0.008f > fP)
        rfLast = fP - 0.0001f;
    if (!(fP > rfLast))
        return 0;
    // Splits the bar into 125 bands of 0.008 and moves the mark to the end of the current one, so
    // about one message goes out per band. For fP 0.5 this gives band 62 and a mark of 0.504;
    // reports up to 0.504 are then dropped. The factor just under 125 keeps fP 1.0 in band 124,
    // whose end is 1.0.
    const i32x iStep = i32x(fP * 124.99999f);
    rfLast = f32x(iStep + 1) * 0.008f;
    // Tested after the mark has moved, so progress is still tracked while messages are silenced.
    if (m_iProgressType == 0)
        return 0;
    Net_CArgument a5_oArgs[5];
    a5_oArgs[0].Set_szValue(m_iProgressType == 2 ? "LoadStageProgress" : "LoadProgress");
    a5_oArgs[1].Set_szValue(_szName ? _szName : "");
    // The value sent runs slightly ahead of the real one: a complete bar arrives as 1.01, so the
    // receiver has to accept values above 1.
    a5_oArgs[2].Set_f32Value(fP * 1.01f);
    a5_oArgs[3].Set_i32Value(-1);
    a5_oArgs[4].Set_i32Value(-1);
    Zvm_fn_vSendGuiExternMessage(5, a5_oArgs);
    return 0;
}

i32x CVelkrast::m_fn_iTaskEnd()
{
    // Mirrors m_fn_iTaskProgress: type 0 sent no progress, so it sends no end either. The progress
    // mark is not reset here; the next lower report does that.
    if (m_iProgressType != 0)
    {
        Net_CArgument oArg;
        oArg.Set_szValue("EndProgress");
        Zvm_fn_vSendGuiExternMessage(1, &oArg);
    }
    return 0;
}

// Runs once per idle pass: gives up the rest of the time slice, advances the timers, then looks
// for a race server that has stopped.
i32x CVelkrast::m_fn_iLoopTimer()
{
    std::this_thread::yield();
    if (g_poTimerLibrary)
        g_poTimerLibrary->m_fn_vLoop();
    Zvm_fn_vTrace("loop");
    // The server's mode is polled, so a stop is noticed on the next pass. The signal fires again
    // on each pass for as long as the server is held and reads stopped.
    if (m_poInRaceServer && m_poInRaceServer->m_fn_eGetRunningMode() == InRaceServer_C_eRunningMode_Stopped)
    {
        Log::m_fn_poPrintLine("m_fn_vLoopTimer InRaceServerEnded");
        RegFire0(InRaceServerEnded);
    }
    return 0;
}

i32x CVelkrast::m_fn_iInRaceServerEnded()
{
    m_fn_vInRaceServerEnded(true, true);
    return 0;
}

i32x CVelkrast::m_fn_iGetLadderMode() { return m_iLadder; }

i32x CVelkrast::m_fn_iSendPlayDockMsg(i32x _iType)
{
    // The signal carries the dock as void *, so whatever answers GetPlayDock must hand out a
    // CZvmPlayDock pointer for this cast to hold.
    CZvmPlayDock *poPlayDock = static_cast<CZvmPlayDock *>(RegFire0(GetPlayDock));
    return poPlayDock ? i32x(poPlayDock->m_fn_iSendTypedMessage(_iType)) : 0;
}

i32x CVelkrast::m_fn_iSendSoundEvent(i32x _iObject, i32x _iValue)
{
    Zvm_fn_iCallScript("SendSoundEvent", {_iObject, _iValue});
    return 0;
}

i32x CVelkrast::m_fn_iSendEvent(i32x _iA, i32x _iB, i32x _iC, i32x _iD, const char *_szName)
{
    // The script function takes a leading -1 ahead of the five values of the signal.
    Zvm_fn_iCallScript("SendEvent", {-1, _iA, _iB, _iC, _iD, _szName});
    return 0;
}

// Copies each option value into the saved column of the same row. There is one saved value per
// row, so this is not a stack: a second push overwrites the first.
i32x CVelkrast::m_fn_iPushOptions()
{
    if (!g_poLocalDatabase)
        return 0;
    DBS_CAccessor oValue(g_poLocalDatabase, 0xD302), oSaved(g_poLocalDatabase, 0xD306);
    for (i32x i = 0; i < oValue.GetNumRows(); i++)
        oSaved.fSet(EROW_Index, i, oValue.fGet(EROW_Index, i));
    return 0;
}

// Writes the saved column back over the values. The saved column stays as it is, so popping twice
// gives the same result; popping without an earlier push brings back whatever the column holds.
i32x CVelkrast::m_fn_iPopOptions()
{
    if (!g_poLocalDatabase)
        return 0;
    DBS_CAccessor oValue(g_poLocalDatabase, 0xD302), oSaved(g_poLocalDatabase, 0xD306);
    for (i32x i = 0; i < oValue.GetNumRows(); i++)
        oValue.fSet(EROW_Index, i, oSaved.fGet(EROW_Index, i));
    return 0;
}

i32x CVelkrast::m_fn_iGetCurrentStageIDOnClient()
{
    DBS_CDatabase *poClient = RegFire0(GetClientDB);
    // Row 0 holds the current stage; 0 is returned when no client database answers.
    return poClient ? DBS_CAccessor(poClient, 0x3604).iGet(EROW_Index, 0) : 0;
}

i32x CVelkrast::m_fn_iGetCurrentRaceIDOnClient()
{
    DBS_CDatabase *poClient = RegFire0(GetClientDB);
    if (!poClient)
        return 0;
    // Two lookups: row 0 gives the stage ID, and that ID is then the key of the row that holds the
    // race ID.
    const i32x iStage = DBS_CAccessor(poClient, 0x3604).iGet(EROW_Index, 0);
    return DBS_CAccessor(poClient, 0x9501).iGet(EROW_Key, iStage);
}

void *CVelkrast::m_fn_pGetPlayDock() { return m_poPlayDock; }

DBS_CDatabase *CVelkrast::m_fn_poGetClientDB() { return g_poClientDatabase; }

// The play dock gets the step length, while the network manager is updated without it; either may
// be missing.
i32x CVelkrast::m_fn_iPhysicTick(f32x _fStep)
{
    if (m_poPlayDock)
        m_poPlayDock->m_fn_vRefreshTick(_fStep);
    if (g_poNetManager)
        g_poNetManager->m_fn_vUpdate();
    return 0;
}

// ---- sound, rendering, messages, frame ----

void CVelkrast::m_fn_vCreateSoundDevice(HWND _hWindow, i32x _iMute)
{
    // Only the first call creates a device. Later calls keep it, and their window and mute setting
    // have no effect.
    if (g_poSoundDevice)
        return;
    // The sound stand-ins keep the window only as a token; no address travels in 32 bits.
    g_poSoundDevice = Sound_fn_poCreateDevice(_hWindow ? 1u : 0u, _iMute != 0, g_poParser);
}

void CVelkrast::m_fn_vOnMessage(HWND, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    if (m_poGameWorld)
        m_poGameWorld->m_fn_vAttachCameraStep();
    // The window the message arrived with is ignored; the GUI gets the render window's handle with
    // the message and its parameters unchanged.
    if (g_poGuiManager)
        g_poGuiManager->m_fn_iOnInput(GetRenderWindowHandle(), _uiMsg, _wParam, _lParam);
}

// Order matters here: the GUI is advanced first, its menus are then drawn between begin and end of
// the 2D pass, and pending screenshots come last, after that pass has closed.
void CVelkrast::m_fn_vEndOfFrame()
{
    Zvm_fn_vTrace("frame end of frame");
    if (g_poGuiManager)
        g_poGuiManager->m_fn_vLoop();
    Zvm_fn_vTrace("frame gui loop");
    if (g_poDrawDevice)
        g_poDrawDevice->m_fn_vBeginRender();
    Zvm_fn_vTrace("frame 2D pass");
    // The frame lists run even without a draw device or GUI manager; in the latter case the root
    // node passed is null.
    Menu_fn_vRunFrameLists(g_poMenuEngine, g_poGuiManager ? g_poGuiManager->m_fn_poGetRootNode() : nullptr);
    if (g_poDrawDevice)
        g_poDrawDevice->m_fn_vEndRender();
    Zvm_fn_vTrace("frame 2D pass ended");
    // The device's fades run in seconds since its last update, not on the clock's reading.
    if (g_poSoundDevice)
        g_poSoundDevice->m_fn_vUpdate(m_fn_fSoundElapsed(Plat_fn_uiTimeGetTime()));
    if (m_poGameWorld)
        m_poGameWorld->m_fn_vTakePendingScreenShot(GetWindowHandle());
}

f32x CVelkrast::m_fn_fSoundElapsed(ui32x _uiNowMs)
{
    // The unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x10 gives 32 ms, or 0.032 s. The first call returns 0 because there is no earlier reading;
    // a separate flag records that, since 0 is itself a possible clock value.
    const ui32x uiElapsedMs = m_bSoundTimeKnown ? _uiNowMs - m_uiLastSoundTime : 0u;
    m_uiLastSoundTime = _uiNowMs;
    m_bSoundTimeKnown = true;
    return f32x(uiElapsedMs) / 1000.0f;
}
