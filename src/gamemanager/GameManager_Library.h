// The game-manager script library: the 78 native functions through which the menus' scripts
// drive the game object, the game manager and the databases. The game object owns the
// library and answers it through GameManager_IOwner, declared here so that this module
// never links upwards.
#pragma once
#include "platform/Types.h"
#include <string>

class CBonusSprint;
class DBS_CDatabaseData;
class DBS_CManager;
class GM2_CAbstractGameManager;
class Net_CArgument;
class VM_CParser;

// What the game object offers its script library.
class GameManager_IOwner
{
public:
    virtual ~GameManager_IOwner() = default;

    // The game state machine.
    virtual void m_fn_vDoAction(i32x _iAction) = 0;
    virtual i32x m_fn_iGetMachineState() = 0;

    // The game manager, created on a game database file with a name and four values.
    virtual GM2_CAbstractGameManager *m_fn_poGetGameManager() = 0;
    virtual void m_fn_vCreateGameManager(const char *_szDatabase, const char *_szName, i32x _iA, i32x _iB, i32x _iC,
                                         i32x _iD) = 0;
    virtual void m_fn_vDeleteGameManager() = 0;
    virtual bool m_fn_bHasRaceServer() = 0;

    // Program-wide objects: the database manager, the server, client and local databases
    // (held by the game object, null when there is none) and the script parser.
    virtual DBS_CManager *m_fn_poGetDatabaseManager() = 0;
    virtual DBS_CDatabaseData *&m_fn_rpoServerDB() = 0;
    virtual DBS_CDatabaseData *&m_fn_rpoClientDB() = 0;
    virtual DBS_CDatabaseData *m_fn_poGetLocalDB() = 0;
    virtual VM_CParser *m_fn_poGetParser() = 0;
    virtual void m_fn_vSetClientDatabase(i32x _iIndex) = 0;

    // The 3D game world: the journal picture state (2 when both newspaper pictures of the
    // stage are ready), the stage profile texture and the screenshot request.
    virtual i32x m_fn_iGetJournalPictureState() = 0;
    virtual i32x m_fn_iBuildProfileTexture(const char *_szStageFile, i32x _iValue) = 0;
    virtual void m_fn_vRequestScreenShot() = 0;

    // The sprint-bonus definitions of the game object.
    virtual CBonusSprint *m_fn_poGetBonusSprint() = 0;

    // Cursor, main loop, exit, first-run options, debug career, the launcher messenger.
    virtual void m_fn_vSetCursor(const char *_szName) = 0;
    virtual void m_fn_vRunLoopOnce() = 0;
    virtual void m_fn_vExit() = 0;
    virtual void m_fn_vInitOptionsOnFirstRun() = 0;
    virtual void m_fn_vDebugCareer(i32x _iA, i32x _iB, i32x _iC) = 0;
    // False when there is no messenger.
    virtual bool m_fn_bSendStartGameToPlayDock() = 0;

    // The stage-file digest check of ladder games.
    virtual std::string m_fn_szGetStageFilePath(i32x _iStage) = 0;
    virtual bool m_fn_bCheckStageFile(const char *_szPath, const char *_szDigest) = 0;
};

class GameManager_Library
{
public:
    // Binds the 78 functions to the parser by name, in the library's order.
    explicit GameManager_Library(VM_CParser *_poParser);

    void m_fn_vSetOwner(GameManager_IOwner *_poOwner) { m_poOwner = _poOwner; }
    GameManager_IOwner *m_fn_poGetOwner() const { return m_poOwner; }

    // The bound names, in order.
    static i32x s_fn_iGetNumFunctions();
    static const char *s_fn_szGetFunctionName(i32x _iIndex);
    // Calls a function by name as a script would (tests and the fuzzer); false for a name
    // the library does not bind.
    bool m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult);

    // The game version the scripts read.
    static constexpr const char *GAME_VERSION = "1.5R";

private:
    GameManager_IOwner *m_poOwner = nullptr;
};
