// The game object CVelkrast: the application's window and frame object, the owner of the game
// manager, and the 36 x 38 game state machine that the scripts drive with "GameManager_DoAction".
// It serves the rest of the program through named slots of the signal registry.
#pragma once
#include "app/ZvmPlayDock.h"
#include "basic/RegSignal.h"
#include "engine/main/NiAVObject.h"
#include "engine/main/NiAccumulators.h"
#include "gameframework/GFApplication.h"
#include "gameframework/GFCamera.h"
#include "gameframework/GFWindow.h"
#include "gamemanager/BonusSprint.h"
#include "gamemanager/GameManager_Library.h"
#include "gfshader/GFContext.h"
#include "inraceserver/IRS2_Library.h"
#include <memory>
#include <string>
#include <vector>

class CGameWorld;
class CSpline;
class DBS_CDatabase;
class IRC2_CAbstractRace;
class IRS2_CAbstractRace;
class StageData;
class Mem_CBlock;
class NiCamera;
class NiDX9Renderer;
class GFCursor;
class GFCursorLink;
class GFDebug;
struct IDirect3D9;

enum class Velkrast_ERendering
{
    Ready,
    Failed,
    EndProcess
};

constexpr i32x VELKRAST_C_iNumStates = 36;
constexpr i32x VELKRAST_C_iNumActions = 38;
// The table entry of a refused action.
constexpr i32x VELKRAST_C_iRefused = 3;

// The memory block of the game object, the game managers, the race servers and client.
Mem_CBlock *Velkrast_fn_poGetRuvurozBlock();

// The machine figures of the detail detection, as the game window measured them.
struct Velkrast_SMachine
{
    ui32x m_uiFrequencyMHz = 0;
    ui32x m_uiMemoryMB = 0;
    bool m_bAmd = false;
};

class CVelkrast : public GFApplication,
                  public GFWindow,
                  public GameManager_IOwner,
                  public CZvmPlayDockOwner,
                  public IRS2_ILibraryOwner
{
public:
    // The game object, created on first use unless the game has ended ("GameManager_Exit");
    // null when it cannot be created.
    static CVelkrast *s_fn_poGetInstance();
    static CVelkrast *s_fn_poPeekInstance();
    // Destroys the game object and forgets the end of game: the program never does (it ends
    // without destroying it), the tests that run the entry more than once do.
    static void s_fn_vDestroyInstance();

    CVelkrast();
    ~CVelkrast() override;

    // ---- state machine ----
    void DoAction(i32x _iAction);
    i32x m_fn_iGetState() const { return m_iState; }
    void m_fn_vSetState(i32x _iState) { m_iState = _iState; }
    // The next state of an action in a state, VELKRAST_C_iRefused for a refused one (and for
    // numbers outside the table).
    i32x m_fn_iGetTransition(i32x _iState, i32x _iAction) const;

    // ---- game managers and databases ----
    void m_fn_vCreateGameManagerOfKind(i32x _iKind);
    void m_fn_vInstallGameManager(GM2_CAbstractGameManager *_poManager);
    i32x m_fn_iSetClientDatabaseHandle(i32x _iHandle);

    // ---- options (the synchronisation runs the first-run defaults, the detection, the
    //      normalisation and the two configuration files) ----
    i32x m_fn_iSyncOptionsFromDB();
    void m_fn_vChooseOptions();
    f32x m_fn_fReadOption(i32x _iKey);
    void m_fn_vSetMachine(const Velkrast_SMachine &_roMachine) { m_oMachine = _roMachine; }
    const Velkrast_SMachine &m_fn_roGetMachine() const { return m_oMachine; }
    // Set once the renderer exists (the GeForce FX choice and "ForceGeforceFxPS14" read it).
    void m_fn_vSetRendererState(bool _bRendererExists, bool _bGeforceFx)
    {
        m_bRendererExists = _bRendererExists;
        m_bGeforceFx = _bGeforceFx;
    }

    // ---- start-up ----
    void m_fn_vSetLadder(i32x _iLadder) { m_iLadder = _iLadder; }
    // The framework's reading of "GraphicConfig.xml" into the rendering context, which
    // "GetRenderingContext" then answers; the window takes its size and mode from it.
    void m_fn_vReadRenderingContext();
    GFContext &m_fn_roGetRenderingContext() { return m_oContext; }
    void m_fn_vCreateSoundDevice(HWND _hWindow, i32x _iMute);
    // The rendering start-up. EndProcess: DirectX 9 is missing or the renderer cannot be
    // created; the message box is shown and the exit code set.
    Velkrast_ERendering m_fn_eInitRendering(i32x &_riExitCode);
    // Rebuilds the local database's adapter, resolution and multisample tables.
    static void s_fn_vRecordHardware(DBS_CDatabase *_poLocal, IDirect3D9 *_poDirect3D);
    // The window-message hook the window procedure calls before the framework sees a message.
    void m_fn_vOnMessage(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);
    // The end-of-frame step (GUI loop, 2D pass, sound update, pending capture).
    virtual void m_fn_vEndOfFrame();
    // The seconds the sound device hears between two ends of frame, from the millisecond clock:
    // 0 on the first frame; the clock wrapping at 2^32 still gives the true interval.
    f32x m_fn_fSoundElapsed(ui32x _uiNowMs);
    // The scene step's alpha sorter (made when the step is attached) and the step's output,
    // fired with the camera once the frame is shown.
    NiAlphaAccumulator *m_fn_poGetSceneSorter() const { return m_spSceneSorter; }
    GFCameraSignal &m_fn_roGetSceneStepOutput() { return m_oSceneStepOutput; }
    virtual i32x m_fn_iGetConstant() { return 32; }

    // ---- named slots' operations ----
    i32x m_fn_iSetProgressType(i32x _iType);
    i32x m_fn_iTaskProgress(i32x _iStep, i32x _iCount, f32x _fFrom, f32x _fTo, const char *_szName);
    i32x m_fn_iTaskEnd();
    i32x m_fn_iLoopTimer();
    i32x m_fn_iInRaceServerEnded();
    i32x m_fn_iGetLadderMode();
    i32x m_fn_iSendPlayDockMsg(i32x _iType);
    i32x m_fn_iSendSoundEvent(i32x _iObject, i32x _iValue);
    i32x m_fn_iSendEvent(i32x _iA, i32x _iB, i32x _iC, i32x _iD, const char *_szName);
    i32x m_fn_iPushOptions();
    i32x m_fn_iPopOptions();
    i32x m_fn_iGetCurrentStageIDOnClient();
    i32x m_fn_iGetCurrentRaceIDOnClient();
    void *m_fn_pGetPlayDock();
    DBS_CDatabase *m_fn_poGetClientDB();
    i32x m_fn_iGetProgressType() const { return m_iProgressType; }
    static f32x &s_fn_rfLastProgress();

    // ---- what the game-manager script library asks of the game object ----
    void m_fn_vDoAction(i32x _iAction) override { DoAction(_iAction); }
    i32x m_fn_iGetMachineState() override { return m_iState; }
    GM2_CAbstractGameManager *m_fn_poGetGameManager() override { return m_poGameManager; }
    void m_fn_vCreateGameManager(const char *_szDatabase, const char *_szName, i32x _iA, i32x _iB, i32x _iC, i32x _iD) override;
    void m_fn_vDeleteGameManager() override;
    bool m_fn_bHasRaceServer() override { return m_poInRaceServer != nullptr; }
    DBS_CManager *m_fn_poGetDatabaseManager() override;
    DBS_CDatabaseData *&m_fn_rpoServerDB() override;
    DBS_CDatabaseData *&m_fn_rpoClientDB() override;
    DBS_CDatabaseData *m_fn_poGetLocalDB() override;
    VM_CParser *m_fn_poGetParser() override;
    void m_fn_vSetClientDatabase(i32x _iIndex) override { m_fn_iSetClientDatabaseHandle(_iIndex); }
    i32x m_fn_iGetJournalPictureState() override { return 0; }
    i32x m_fn_iBuildProfileTexture(const char *_szStageFile, i32x _iTexture) override;
    void m_fn_vRequestScreenShot() override;
    CBonusSprint *m_fn_poGetBonusSprint() override { return &m_oBonusSprint; }
    void m_fn_vSetCursor(const char *_szName) override;
    void m_fn_vRunLoopOnce() override { Loop(); }
    void m_fn_vExit() override;
    void m_fn_vInitOptionsOnFirstRun() override { m_fn_vChooseOptions(); }
    void m_fn_vDebugCareer(i32x, i32x, i32x) override;
    bool m_fn_bSendStartGameToPlayDock() override;
    std::string m_fn_szGetStageFilePath(i32x _iStage) override;
    bool m_fn_bCheckStageFile(const char *_szPath, const char *_szDigest) override;

    // ---- what the race server's script library asks of the game object ----
    IRS2_CAbstractRace *m_fn_poGetInRaceServer() override { return m_poInRaceServer; }

    // ---- the launcher messenger's owner ----
    bool m_fn_bHasGameManager() override { return m_poGameManager != nullptr; }
    void m_fn_vSetPlayDock(CZvmPlayDock *_poPlayDock) override { m_poPlayDock = _poPlayDock; }
    CZvmPlayDock *m_fn_poGetPlayDock() const { return m_poPlayDock; }
    void m_fn_vTakePlayDock(CZvmPlayDock *_poPlayDock);

    const std::string &m_fn_roGetCursorImage() const { return m_oCursorImage; }
    // ---- rendering ----
    // The framework's renderer start-up: the Direct3D 9 renderer from the rendering context,
    // the device's capabilities and shader models, the image converter, the cursor and its
    // slots; false (logged) without a renderer.
    bool m_fn_bCreateRenderer();
    // The cursor's image made again with the renderer at the window's size, when a cursor exists;
    // the path is remembered for "AltTab".
    void m_fn_vCreateCursor(const char *_szImage, ui32x _uiHotSpotX, ui32x _uiHotSpotY);
    NiDX9Renderer *m_fn_poGetRenderer() const { return m_poRenderer; }
    GFCursor *m_fn_poGetCursor() const { return m_poCursor.get(); }
    // How many times the cursor's image was made (tests watch "AltTab" with it).
    i32x m_fn_iGetCursorCreations() const { return m_iCursorCreations; }

    // ---- race lifecycle ----
    // "./ZV_Stages/" and the stage's file name from the database (the ladder column in ladder
    // mode); a name that is not a plain file name gives the folder alone.
    const char *m_fn_szBuildStageFilePath(DBS_CDatabase *_poDatabase, i32x _iStage);
    // The client's current stage made ready to race: stage data and route spline.
    void m_fn_vPrepareStage(DBS_CDatabase *_poDatabase);
    // The scripts' "IRC_RunInRaceClient" (null: the client database) and "IRC_StopInRaceClient".
    i32x m_fn_iRunInRaceClient(DBS_CDatabase *_poDatabase);
    i32x m_fn_iStopInRaceClient();
    void m_fn_vInRaceServerEnded(bool _bNotify, bool _bHandOver);
    // The race server of a race type on the stage data of the last stage file path; false when
    // none is created.
    bool m_fn_bCreateRaceServer(i32x _iType, i32x _iStage, CSpline *_poSpline, bool _bSimulate);
    IRS2_CAbstractRace *m_fn_poGetRaceServer() const { return m_poInRaceServer; }
    IRC2_CAbstractRace *m_fn_poGetRaceClient() const { return m_poInRaceClient; }
    CSpline *m_fn_poGetSpline() const { return m_poSpline; }
    // The race objects released without hand-over or notification, before the services they
    // use (network manager, sound device) go at shutdown.
    void m_fn_vReleaseRace();
    // The debug career's loop; the key-state answer (0 when it ended at game over).
    i32x m_fn_iRunDebugCareer();
    CGameWorld *m_fn_poGetGameWorld() const { return m_poGameWorld.get(); }

private:
    void m_fn_vFillTransitions();
    void m_fn_vConnectSlots();
    void m_fn_vForgetGameDatabases();
    void m_fn_vPreloadClientStage();
    void m_fn_vActionWork(i32x _iAction);
    void m_fn_vWatchedRace();
    void m_fn_vSimulatedRace();
    void m_fn_vDebugRace();
    void m_fn_vDeleteRaceServer();
    void m_fn_vDeleteSplineWhenUnused();
    bool m_fn_bCreateRaceClient(StageData *_poStage, i32x _iStage, i32x _iType);
    i32x m_fn_iPhysicTick(f32x _fStep);
    i32x m_fn_iAltTab(i32x _iEnable);
    GFContext *m_fn_poAnswerRenderingContext() { return &m_oContext; }
    // The game object's scene step after the world's render chain: a renderer frame around the
    // end-of-frame step, then the frame shown.
    i32x m_fn_iSceneStep(NiCamera *_poCamera);
    void m_fn_vReleaseRendering();
    const char *m_fn_szStateName(i32x _iState);
    const char *m_fn_szActionName(i32x _iAction);

    GM2_CAbstractGameManager *m_poGameManager;
    IRS2_CAbstractRace *m_poInRaceServer;
    IRC2_CAbstractRace *m_poInRaceClient;
    CSpline *m_poSpline;
    CZvmPlayDock *m_poPlayDock;
    CBonusSprint m_oBonusSprint;
    std::unique_ptr<CGameWorld> m_poGameWorld;
    // What the last stage build attached to the game world's root (the sun, the sky, the stage,
    // the advertising quads): the client stop detaches it all.
    std::vector<NiPointer<NiAVObject>> m_vecBuiltStage;
    i32x m_iState;
    i32x m_a36_a38_iTransitions[VELKRAST_C_iNumStates][VELKRAST_C_iNumActions];
    i32x m_iProgressType;
    i32x m_iLadder;
    Velkrast_SMachine m_oMachine;
    bool m_bRendererExists;
    bool m_bGeforceFx;
    std::string m_oCursorImage;
    std::string m_oStageFilePath;
    GFContext m_oContext;
    NiDX9Renderer *m_poRenderer;
    std::unique_ptr<GFCursor> m_poCursor;
    std::unique_ptr<GFCursorLink> m_poCursorLink;
    std::unique_ptr<GFDebug> m_poDebug;
    i32x m_iCursorCreations;
    NiAlphaAccumulatorPtr m_spSceneSorter;
    GFCameraSignal m_oSceneStepOutput;
    ui32x m_uiLastSoundTime;
    bool m_bSoundTimeKnown;

    RegSlot(SetProgressType) m_oSlotSetProgressType;
    RegSlot(TaskProgress) m_oSlotTaskProgress;
    RegSlot(TaskEnd) m_oSlotTaskEnd;
    RegSlot(Loop) m_oSlotLoop;
    RegSlot(InRaceServerEnded) m_oSlotInRaceServerEnded;
    RegSlot(GetLadderMode) m_oSlotGetLadderMode;
    RegSlot(SendPlayDockMsg) m_oSlotSendPlayDockMsg;
    RegSlot(SendSoundEvent) m_oSlotSendSoundEvent;
    RegSlot(SendEvent) m_oSlotSendEvent;
    RegSlot(ReadOption) m_oSlotReadOption;
    RegSlot(PushOptions) m_oSlotPushOptions;
    RegSlot(PopOptions) m_oSlotPopOptions;
    RegSlot(SyncOptionsFromDB) m_oSlotSyncOptionsFromDB;
    RegSlot(GetCurrentStageIDOnClient) m_oSlotGetCurrentStageIDOnClient;
    RegSlot(GetCurrentRaceIDOnClient) m_oSlotGetCurrentRaceIDOnClient;
    RegSlot(GetPlayDock) m_oSlotGetPlayDock;
    RegSlot(GetClientDB) m_oSlotGetClientDB;
    RegSlot(PhysicTick) m_oSlotPhysicTick;
    RegSlot(AltTab) m_oSlotAltTab;
    Slot<GFContext *> m_oSlotGetRenderingContext;
    Slot<i32x, NiCamera *> m_oSlotSceneStep;
};

// The detail detection of a first run on the local database's option table: the language
// code, the race time factor, the detail levels from the machine figures.
void Velkrast_fn_vDetectDetails(DBS_CDatabase *_poLocal, const Velkrast_SMachine &_roMachine, bool _bRendererExists,
                                bool _bGeforceFx, ui32x _uiUserLanguage);
// The row-27 language code of a Windows language id (its low 10 bits are the primary language).
i32x Velkrast_fn_iLanguageCode(ui32x _uiLanguageId);
// The user's default language id, from the environment's LANG ("fr_FR.UTF-8" is French).
ui32x Velkrast_fn_uiUserDefaultLanguage();
// Rewrites the two configuration files from the option values ("GraphicConfig.xml" and
// "./Blocs/config/StageBuilder.xml"); each is written to a new file then renamed over the old.
void Velkrast_fn_vWriteConfigFiles(DBS_CDatabase *_poLocal, bool _bRendererExists);
f32x Velkrast_fn_fReadOption(DBS_CDatabase *_poLocal, i32x _iKey);

// The race time factor: table 0x86 of the local database at the key of option 17; 1.0 without
// that key.
f32x Velkrast_fn_fReadRaceTimeFactor(DBS_CDatabase *_poLocal);

// The stage file's digest as the stage table stores it: each of the 32 digest characters XOR
// the program's 4-byte key; the destination holds 33 bytes (ends with a zero byte).
extern "C" void fn_vGetModifiedChecksum(const char *_szSource, char *_szDestination);
// Whether the file (under the root directory) has the scrambled digest _szExpected.
bool Velkrast_fn_bCheckStageFile(const char *_szPath, const char *_szExpected);
// Whether a stage file name from a database is a plain file name (the client database comes
// from the host): not empty, no folder separator, no "..", no drive.
bool Velkrast_fn_bIsPlainStageName(const char *_szName);
