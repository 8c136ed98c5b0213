// The game-manager script library. Each native reads its arguments in order, reaches the game
// object, the game manager, the databases or a registry function, and sets its result. A
// native that needs an owner, a game manager or a database that is not there logs it and
// answers its neutral result (0, 0.0 or ""), never touching a null object.
#include "gamemanager/GameManager_Library.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_Manager.h"
#include "databaseserver/DBS_Transfer.h"
#include "gamemanager/BonusSprint.h"
#include "gamemanager/CustomTour.h"
#include "gamemanager/GameManager_Abstract.h"
#include "net/Net_Argument.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include "virtualmachine/VM_NativeArgs.h"
#include "virtualmachine/VM_Parser.h"
#include <cstring>
#include <string>

// An assertion whose condition text is given as the system writes it.
#define GML_ASSERT_TEXT(bCondition, szCondition, szMessage)                                          \
    do                                                                                             \
    {                                                                                              \
        if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0 && !(bCondition))                          \
            if (fn_bAssertGeneral(ASSERT_C_iKindAssert, __LINE__, __FILE__, (szCondition), (szMessage))) \
                fn_vAssertBreak();                                                                 \
    } while (0)

namespace
{
// Each native receives the library as an untyped pointer, because both the constructor and
// m_fn_bCall hand over `this`. The cast holds only for a pointer that came from a
// GameManager_Library. A null library gives a null owner, so callers need one test for both cases.
GameManager_IOwner *s_fn_poOwner(void *_pLibrary)
{
    return _pLibrary ? static_cast<GameManager_Library *>(_pLibrary)->m_fn_poGetOwner() : nullptr;
}

// Results: the argument itself reports a result of another type than it already holds.
void s_fn_vSetInt(Net_CArgument *_poResult, i32x _iValue)
{
    _poResult->Set_i32Value(_iValue);
}

void s_fn_vSetFloat(Net_CArgument *_poResult, f32x _fValue)
{
    _poResult->Set_f32Value(_fValue);
}

// A null text is stored as an empty string, so a script that expects text gets one even when the
// source had none.
void s_fn_vSetString(Net_CArgument *_poResult, const char *_szText)
{
    _poResult->Set_szValue(_szText ? _szText : "");
}

// The game manager, or null with a log line naming the native.
GM2_CAbstractGameManager *s_fn_poManager(void *_pLibrary, const char *_szNative)
{
    // A missing library, a missing owner and an owner without a game manager all end in the same
    // null and the same log line, so the caller tests one pointer.
    GameManager_IOwner *poOwner = s_fn_poOwner(_pLibrary);
    GM2_CAbstractGameManager *poManager = poOwner ? poOwner->m_fn_poGetGameManager() : nullptr;
    if (!poManager)
        LOG_LINE("%s: no game manager", _szNative);
    return poManager;
}

// The owner hands out a reference to its client pointer, but this returns a copy. Code that must
// replace the client database, as GameManager_InitDB does, has to go through m_fn_rpoClientDB
// itself.
DBS_CDatabaseData *s_fn_poClientDB(void *_pLibrary)
{
    GameManager_IOwner *poOwner = s_fn_poOwner(_pLibrary);
    return poOwner ? poOwner->m_fn_rpoClientDB() : nullptr;
}

// The description of a stage, from its file name in the client database.
StageData *s_fn_poStageData(void *_pLibrary, i32x _iStage, const char *_szNative)
{
    DBS_CDatabaseData *poClient = s_fn_poClientDB(_pLibrary);
    if (!poClient)
    {
        LOG_LINE("%s: no client database", _szNative);
        return nullptr;
    }
    // The ladder mode picks the column that holds the file name: 0x9535 when the mode is on,
    // 0x9529 otherwise. The mode is asked again on each call, so a change of mode takes effect at
    // the next lookup.
    DBS_CAccessor oFile(poClient, RegFire0(GetLadderMode) != 0 ? 0x9535 : 0x9529);
    // The length is tested before the read, so a client database without this column gives null
    // here. The row is found by key, the key being the stage number the script passed.
    const char *szFile = oFile.GetLength() > 0 ? oFile.szGet(EROW_Key, _iStage) : nullptr;
    // Null and empty names are treated alike; an empty one would otherwise build the path of the
    // bare ./ZV_Stages/ folder.
    if (!szFile || !*szFile)
    {
        LOG_LINE("%s: stage %d has no description file", _szNative, _iStage);
        return nullptr;
    }
    return fn_poGetStageData(fn_szFormat("./ZV_Stages/%s", szFile));
}

// The n-th sprint (from 1) of a stage, or null: a number beyond the stage's sprints is
// reported rather than read past the list.
CStageSprint *s_fn_poSprint(void *_pLibrary, i32x _iStage, i32x _iNth, const char *_szNative)
{
    StageData *poStage = s_fn_poStageData(_pLibrary, _iStage, _szNative);
    // The lower bound must be tested before the unsigned conversions below. A number of 0 would
    // pass the comparison with the sprint count, and 0 - 1 would then wrap to 4294967295 as an
    // index.
    if (!poStage || _iNth < 1)
        return nullptr;
    // With 3 sprints, number 3 passes and becomes index 2, while number 4 is reported and answered
    // with null.
    if ((ui32x)_iNth > poStage->fnGetNbSprints())
    {
        ZV_ASSERT((ui32x)_iNth <= poStage->fnGetNbSprints(), fn_szFormat("%s : the stage has %u sprints", _szNative,
                                                                         poStage->fnGetNbSprints()));
        return nullptr;
    }
    return poStage->fnGetSprint((ui32x)_iNth - 1);
}

// Loads the sprint-bonus rules of a stage's race into the game object's definitions.
CBonusSprint *s_fn_poBonusForStage(void *_pLibrary, i32x _iStage, const char *_szNative)
{
    // The owner holds one set of bonus definitions and each call loads it again, so the returned
    // pointer describes the race of the stage asked for last. Use it before asking for another
    // stage.
    GameManager_IOwner *poOwner = s_fn_poOwner(_pLibrary);
    DBS_CDatabaseData *poClient = s_fn_poClientDB(_pLibrary);
    CBonusSprint *poBonus = poOwner ? poOwner->m_fn_poGetBonusSprint() : nullptr;
    if (!poBonus || !poClient)
    {
        LOG_LINE("%s: no sprint bonus definitions or client database", _szNative);
        return nullptr;
    }
    // The stage number is the key here, and the value read is the race of that stage, which
    // selects the rules to load. If the column is missing the function returns null without a log
    // line, and the natives then answer 0.
    DBS_CAccessor oRace(poClient, "STA_stage.fkIDrace");
    if (oRace.GetLength() == 0)
        return nullptr;
    poBonus->m_fn_vLoadRaceBonus(oRace.iGet(EROW_Key, _iStage), poClient);
    return poBonus;
}

// Deletes the server database. A client database that is the same database is cleared with
// it (logged): the game object would otherwise keep a pointer to freed memory.
void s_fn_vDeleteServerDB(GameManager_IOwner &_roOwner)
{
    // This is a reference to the owner's own pointer, so clearing it at the end clears it for the
    // whole game object and not just for this function.
    DBS_CDatabaseData *&rpoServer = _roOwner.m_fn_rpoServerDB();
    DBS_CManager *poManager = _roOwner.m_fn_poGetDatabaseManager();
    if (rpoServer && poManager)
    {
        // The comparison has to come before the deletion, while both pointers still name a live
        // database. A client database that is a separate object is left alone.
        if (_roOwner.m_fn_rpoClientDB() == rpoServer)
        {
            LOG_LINE("the client database was the server database: it goes with it");
            _roOwner.m_fn_rpoClientDB() = nullptr;
        }
        // The manager deletes by index, so the pointer is first turned into its index, which needs
        // the database to be still registered.
        poManager->DeleteDatabase(poManager->GetDatabaseIndex(rpoServer));
    }
    rpoServer = nullptr;
}

typedef VM_SNativeArgs Args;
// The names used here are the parameters VM_NATIVE declares. The void casts keep the compiler
// quiet in natives that take no arguments, and no native of this library uses _poMemory, which is
// why m_fn_bCall can pass null for it.
#define GM_ARGS Args a = {_uiNumArgs, _poArgs}; (void)a; (void)_poMemory
// This declares poOwner in the body of the native, so it can stand only once in each. The
// parameter is a statement run before the early return: natives that answer a number set 0 there,
// and those that leave their result untouched pass (void)0.
#define GM_OWNER_OR(result)                                                                                       \
    GameManager_IOwner *poOwner = s_fn_poOwner(_pOwner);                                                          \
    if (!poOwner)                                                                                                 \
    {                                                                                                             \
        LOG_LINE("game-manager library: no game object");                                                        \
        result;                                                                                                   \
        return 0;                                                                                                 \
    }

// The 0 given to s_fn_vSetInt is what the script sees; the 0 returned by the function goes to the
// caller of the callback. The two are separate in all the natives below.
VM_NATIVE(GameManager_DoAction)
{
    GM_ARGS;
    GM_OWNER_OR(s_fn_vSetInt(_poResult, 0));
    poOwner->m_fn_vDoAction(a.I(0));
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GameManager_GetMachineState)
{
    GM_ARGS;
    GM_OWNER_OR(s_fn_vSetInt(_poResult, 0));
    s_fn_vSetInt(_poResult, poOwner->m_fn_iGetMachineState());
    return 0;
}

// Goes through the same helper as GameManager_DestroyMenuServer, so the client pointer is cleared
// too when both pointers name the same database. The game manager itself is not touched here.
VM_NATIVE(GameManager_ResetDatabaseServer)
{
    GM_ARGS;
    GM_OWNER_OR(s_fn_vSetInt(_poResult, 0));
    s_fn_vDeleteServerDB(*poOwner);
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

// Answers the index of the new database. The answer stays 0 when a server database already exists,
// which also raises the assertion and keeps the existing one, or when there is no database
// manager.
VM_NATIVE(GameManager_CreateDatabaseServer)
{
    GM_ARGS;
    GM_OWNER_OR(s_fn_vSetInt(_poResult, 0));
    DBS_CDatabaseData *&rpoServer = poOwner->m_fn_rpoServerDB();
    DBS_CManager *poManager = poOwner->m_fn_poGetDatabaseManager();
    i32x iIndex = 0;
    if (rpoServer)
        GML_ASSERT_TEXT(false, "poGame->s_poServerDB==NULL",
                        "Trying to create a new Server DB while the current one is still valid...");
    else if (poManager)
    {
        // The manager answers an index, and the pointer is then fetched with it. Since rpoServer
        // is a reference, the assignment stores the database in the game object.
        iIndex = poManager->CreateDatabase(DBS_DATABASE_SERVER);
        rpoServer = poManager->GetDatabaseData(iIndex);
    }
    s_fn_vSetInt(_poResult, iIndex);
    return 0;
}

VM_NATIVE(isZvm5Beta)
{
    GM_ARGS;
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GameManager_ForceDebugTxTPrint)
{
    GM_ARGS;
    GM_OWNER_OR(s_fn_vSetInt(_poResult, 0));
    DBS_CManager *poManager = poOwner->m_fn_poGetDatabaseManager();
    // The argument is a database index. A missing manager and an index without a database both
    // lead to the log line, and the script gets 0 in either case.
    if (DBS_CDatabase *poDatabase = poManager ? poManager->GetDatabase(a.I(0)) : nullptr)
        poDatabase->DebugTXTPrint(nullptr, "\t", 16, false, false);
    else
        LOG_LINE("GameManager_ForceDebugTxTPrint: no database %d", a.I(0));
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

// Natives that fire a registry function and answer 0 or its result.
#define GM_FIRE1_ZERO(Native, Signal)                                                                             \
    VM_NATIVE(Native)                                                                                             \
    {                                                                                                             \
        GM_ARGS;                                                                                                  \
        RegFire1(Signal, a.I(0));                                                                                 \
        s_fn_vSetInt(_poResult, 0);                                                                               \
        return 0;                                                                                                 \
    }
// The registry's answer becomes the script's integer result unchanged. Natives that answer a float
// or take more arguments cannot use these macros and are written out by hand.
#define GM_FIRE1_INT(Native, Signal)                                                                              \
    VM_NATIVE(Native)                                                                                             \
    {                                                                                                             \
        GM_ARGS;                                                                                                  \
        s_fn_vSetInt(_poResult, RegFire1(Signal, a.I(0)));                                                        \
        return 0;                                                                                                 \
    }
// The registry function's own answer, if it has one, is dropped; the script gets 0.
#define GM_FIRE0_ZERO(Native, Signal)                                                                             \
    VM_NATIVE(Native)                                                                                             \
    {                                                                                                             \
        GM_ARGS;                                                                                                  \
        RegFire0(Signal);                                                                                         \
        s_fn_vSetInt(_poResult, 0);                                                                               \
        return 0;                                                                                                 \
    }
// The native's name and the registry's name are separate parameters because they can differ, as
// with IsLadder, which fires GetLadderMode.
#define GM_FIRE0_INT(Native, Signal)                                                                              \
    VM_NATIVE(Native)                                                                                             \
    {                                                                                                             \
        GM_ARGS;                                                                                                  \
        s_fn_vSetInt(_poResult, RegFire0(Signal));                                                                \
        return 0;                                                                                                 \
    }

// Both arguments go to the registry in the order the script gave them. No owner is looked up, so
// the native works without a game object.
VM_NATIVE(GameManager_SetCyclistStatut)
{
    GM_ARGS;
    RegFire2(SetCyclistStatut, a.I(0), a.I(1));
    s_fn_vSetInt(_poResult, 0);
    return 0;
}
GM_FIRE1_ZERO(GameManager_ValidCyclistsStatut, ValidCyclistsStatut)
GM_FIRE1_INT(GameManager_GetAnswerCyclistForme, GetAnswerCyclistForme)
VM_NATIVE(GameManager_ProcessSecondAnswerCyclistForme)
{
    GM_ARGS;
    RegFire2(ProcessSecondAnswerCyclistForme, a.I(0), a.I(1));
    s_fn_vSetInt(_poResult, 0);
    return 0;
}
GM_FIRE1_ZERO(GameManager_GiveWarningToCyclist, GiveWarningToCyclist)
GM_FIRE1_ZERO(GameManager_FillWantedRaceProgramForNextMonth, FillWantedRaceProgramForNextMonth)
VM_NATIVE(GameManager_MakeOfferYoungSponsor)
{
    GM_ARGS;
    RegFire3(OfferYoungSponsor, a.I(0), a.I(1), a.I(2));
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

// The result is left untouched on both paths, so a script should not rely on a value from this
// call.
VM_NATIVE(GameManager_SetCursor)
{
    GM_ARGS;
    GM_OWNER_OR((void)0);
    poOwner->m_fn_vSetCursor(a.S(0));
    return 0;
}

VM_NATIVE(GameManager_CanDisplayJournal)
{
    GM_ARGS;
    GM_OWNER_OR(s_fn_vSetInt(_poResult, 0));
    // Only state 2 counts as displayable; the other states answer 0.
    s_fn_vSetInt(_poResult, poOwner->m_fn_iGetJournalPictureState() == 2 ? 1 : 0);
    return 0;
}

VM_NATIVE(GameManager_CreateMenuServer)
{
    GM_ARGS;
    GM_OWNER_OR(s_fn_vSetInt(_poResult, 0));
    // The database path and the name are fixed, and the script chooses just the four integers,
    // which are passed on in order.
    poOwner->m_fn_vCreateGameManager("./database/original/database.cdb", "NoName", a.I(0), a.I(1), a.I(2), a.I(3));
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

// Takes things down in order: the game manager first, while its databases still exist, then the
// server database, then the pointers that remain in the registry and the game object.
VM_NATIVE(GameManager_DestroyMenuServer)
{
    GM_ARGS;
    GM_OWNER_OR(s_fn_vSetInt(_poResult, 0));
    poOwner->m_fn_vDeleteGameManager();
    s_fn_vDeleteServerDB(*poOwner);
    RegFire1(SetGameManagerDB, nullptr);
    // The helper above clears this pointer only when client and server were the same database. A
    // separate client database is detached here, not deleted.
    poOwner->m_fn_rpoClientDB() = nullptr;
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

// Brings both databases to a fresh state. The server one is emptied or created and then loaded
// from the original file; the client one is emptied or created and left without loaded data. The
// script gets 0 whether or not this worked, so failures show only in the log.
VM_NATIVE(GameManager_InitDB)
{
    GM_ARGS;
    GM_OWNER_OR(s_fn_vSetInt(_poResult, 0));
    LOG_LINE("GameManager_InitDB");
    DBS_CManager *poManager = poOwner->m_fn_poGetDatabaseManager();
    // Both are references into the game object, so a database created below is stored there as
    // soon as it is assigned.
    DBS_CDatabaseData *&rpoServer = poOwner->m_fn_rpoServerDB();
    DBS_CDatabaseData *&rpoClient = poOwner->m_fn_rpoClientDB();
    if (!poManager)
    {
        LOG_LINE("GameManager_InitDB: no database manager");
        s_fn_vSetInt(_poResult, 0);
        return 0;
    }
    i32x iServer;
    // An existing server database is emptied and used again rather than deleted, so its address
    // and its index stay the same for whoever holds them.
    if (rpoServer)
    {
        rpoServer->DeleteAllTables();
        iServer = poManager->GetDatabaseIndex(rpoServer);
    }
    else
    {
        iServer = poManager->CreateDatabase(DBS_DATABASE_SERVER);
        rpoServer = poManager->GetDatabaseData(iServer);
    }
    // A failed load is logged and the work goes on, so the client database is still prepared.
    if (rpoServer && !rpoServer->Load("./database/original/database.cdb"))
        LOG_LINE("GameManager_InitDB: ./database/original/database.cdb could not be read");
    // An existing client database only loses its tables. The script function that builds the joins
    // runs just once, when the client database is created.
    if (rpoClient)
    {
        LOG_LINE("s_poClientDB Clear");
        rpoClient->DeleteAllTables();
    }
    else
    {
        LOG_LINE("CreateLocalDatabaseJoins");
        i32x iClient = poManager->CreateDatabase(DBS_DATABASE_CLIENT);
        rpoClient = poManager->GetDatabaseData(iClient);
        DBS_CDatabaseData *poLocal = poOwner->m_fn_poGetLocalDB();
        Net_CArgument a4_oArgs[4], oResult;
        // The script function receives the indexes of the local, server and client databases in
        // this order, then a 0. Without a local database the first argument is 0 as well.
        a4_oArgs[0].Set_i32Value(poLocal ? poManager->GetDatabaseIndex(poLocal) : 0);
        a4_oArgs[1].Set_i32Value(iServer);
        a4_oArgs[2].Set_i32Value(iClient);
        a4_oArgs[3].Set_i32Value(0);
        // Without a parser the client database exists but CreateLocalDatabaseJoins has not run on
        // it. The function's result lands in oResult and is not looked at.
        if (VM_CParser *poParser = poOwner->m_fn_poGetParser())
            poParser->m_fn_iCallFunction("CreateLocalDatabaseJoins", 4, a4_oArgs, &oResult);
    }
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GameManager_DebugCareer)
{
    GM_ARGS;
    GM_OWNER_OR((void)0);
    poOwner->m_fn_vDebugCareer(a.I(0), a.I(1), a.I(2));
    return 0;
}

GM_FIRE0_ZERO(Options_PushOptions, PushOptions)
GM_FIRE0_ZERO(Options_PopOptions, PopOptions)
GM_FIRE0_ZERO(Options_SyncOptionsFromDB, SyncOptionsFromDB)

VM_NATIVE(Options_ChooseOptions)
{
    GM_ARGS;
    GM_OWNER_OR(s_fn_vSetInt(_poResult, 0));
    poOwner->m_fn_vInitOptionsOnFirstRun();
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

VM_NATIVE(Zvm5_BuildProfileTexture)
{
    GM_ARGS;
    GM_OWNER_OR(s_fn_vSetInt(_poResult, 0));
    // The value the owner returns is dropped, so the script cannot tell from the 0 whether the
    // texture was built.
    poOwner->m_fn_iBuildProfileTexture(a.S(0), a.I(1));
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

VM_NATIVE(Zvm5_TakeScreenShot)
{
    GM_ARGS;
    GM_OWNER_OR(s_fn_vSetInt(_poResult, 0));
    poOwner->m_fn_vRequestScreenShot();
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

// Videos are not played: the three functions answer as if each had ended at once.
VM_NATIVE(Zvm5_PlayVideo)
{
    GM_ARGS;
    s_fn_vSetInt(_poResult, 0);
    return 0;
}
// The constant 1 lets a script that waits for the end of a video leave its loop at the first test.
VM_NATIVE(Zvm5_HasVideoEnded)
{
    GM_ARGS;
    s_fn_vSetInt(_poResult, 1);
    return 0;
}
VM_NATIVE(Zvm5_StopVideo)
{
    GM_ARGS;
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

VM_NATIVE(ProgressLoop)
{
    GM_ARGS;
    GM_OWNER_OR((void)0);
    // A script run from inside a frame must not start another one.
    static bool s_bInLoop = false;
    // If the frame run below calls a script that calls ProgressLoop again, that inner call finds
    // the flag set and returns at once. The flag is static, so it covers every library object and
    // not just this one.
    if (s_bInLoop)
        return 0;
    // The flag must be set before the frame and cleared after it. A return added between the two
    // would leave it set and turn all later calls into no-ops.
    s_bInLoop = true;
    poOwner->m_fn_vRunLoopOnce();
    s_bInLoop = false;
    return 0;
}

VM_NATIVE(Zvm5_UpdateDatabaseClient)
{
    GM_ARGS;
    GM_OWNER_OR((void)0);
    DBS_CManager *poManager = poOwner->m_fn_poGetDatabaseManager();
    // The index is checked before the owner sees it, so a wrong one is logged and the current
    // client database stays in place.
    if (!poManager || !poManager->GetDatabaseData(a.I(0)))
    {
        LOG_LINE("Zvm5_UpdateDatabaseClient: no database %d", a.I(0));
        return 0;
    }
    poOwner->m_fn_vSetClientDatabase(a.I(0));
    return 0;
}

VM_NATIVE(IsStageDay)
{
    GM_ARGS;
    GM2_CAbstractGameManager *poManager = s_fn_poManager(_pOwner, "IsStageDay");
    if (!poManager)
    {
        s_fn_vSetInt(_poResult, 0);
        return 0;
    }
    // The assertion only reports a call made while the game manager is locked. The date is still
    // tested and answered afterwards.
    GML_ASSERT_TEXT(!poManager->m_fn_bGetLock(), "!poGame->m_poGameManager->m_fn_bGetLock()",
                    "gamemanager is doing a dayturn...");
    s_fn_vSetInt(_poResult, poManager->m_fn_bIsRaceDateReached() ? 1 : 0);
    return 0;
}

// Without a game manager this does nothing beyond the log line. The result is not set on either
// path, as in DayTurn and GameManager_Init.
VM_NATIVE(PrepareStage)
{
    GM_ARGS;
    if (GM2_CAbstractGameManager *poManager = s_fn_poManager(_pOwner, "PrepareStage"))
        poManager->m_fn_vSafePrepareStage();
    return 0;
}

VM_NATIVE(DayTurn)
{
    GM_ARGS;
    if (GM2_CAbstractGameManager *poManager = s_fn_poManager(_pOwner, "DayTurn"))
        poManager->m_fn_vSafeRun(a.I(0));
    return 0;
}

// The negotiation test is a registry name no component of the game provides, so the answer
// is the registry's answer for a name without provider.
VM_NATIVE(GameManager_IsCyclistHaveAlreadyConcludedNegociation)
{
    GM_ARGS;
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GameManager_Init)
{
    GM_ARGS;
    if (GM2_CAbstractGameManager *poManager = s_fn_poManager(_pOwner, "GameManager_Init"))
        poManager->m_fn_vInit();
    return 0;
}

VM_NATIVE(GameManager_SetStartingDate)
{
    GM_ARGS;
    if (GM2_CAbstractGameManager *poManager = s_fn_poManager(_pOwner, "GameManager_SetStartingDate"))
    {
        // The script passes the date as one integer. Timer_CTime splits it as local time, and the
        // parts are passed on as it gives them, in the order day, month, year.
        Timer_CTime oDate;
        oDate.m_fn_vSetLocalTime(a.I(0));
        poManager->SelectStartDate(oDate.m_fn_iGetMDay(), oDate.m_fn_iGetMonth(), oDate.m_fn_iGetYear());
    }
    return 0;
}

VM_NATIVE(GameManager_UpdateFirstAndLastStage)
{
    GM_ARGS;
    // No stage number is taken: the game manager rebuilds its race structure as a whole.
    if (GM2_CAbstractGameManager *poManager = s_fn_poManager(_pOwner, "GameManager_UpdateFirstAndLastStage"))
        poManager->m_fn_vBuildRaceStructure();
    return 0;
}

// The choice goes to the registry and not to the game manager, so no manager is needed and nothing
// is logged when there is none.
VM_NATIVE(GameManager_SelectRace)
{
    GM_ARGS;
    RegFire1(SelectRace, a.I(0));
    return 0;
}

VM_NATIVE(GameManager_SelectStage)
{
    GM_ARGS;
    RegFire1(SelectStage, a.I(0));
    return 0;
}

VM_NATIVE(GameManager_InviteTeams)
{
    GM_ARGS;
    if (GM2_CAbstractGameManager *poManager = s_fn_poManager(_pOwner, "GameManager_InviteTeams"))
        poManager->m_fn_vSubscribeTeamsToCurrentRace(a.I(0), a.I(1));
    return 0;
}

// The answer is an integer, not the text of the title.
GM_FIRE0_INT(GameManager_GetJournalTitleFormated, GetJournalTitleFormated)

VM_NATIVE(GameManager_GetCyclistSalaireFromBMSC)
{
    GM_ARGS;
    // The registry answers a float here, so the result is set as one; the integer macros would cut
    // off the fraction.
    s_fn_vSetFloat(_poResult, RegFire2(GetCyclistGrilleSalaire, a.I(0), a.I(1)));
    return 0;
}

GM_FIRE1_INT(GameManager_GetCyclistSignNow, GetCyclistSignNow)
GM_FIRE1_INT(GameManager_IsCyclistGotAContractForNextYear, IsCyclistGotAContractForNextYear)
GM_FIRE1_INT(GameManager_GetTeamCyclistGotANewContractForNextYear, GetTeamCyclistGotANewContractForNextYear)

VM_NATIVE(GameManager_GetTeamSumWages)
{
    GM_ARGS;
    s_fn_vSetFloat(_poResult, RegFire1(GetTeamSumWages, a.I(0)));
    return 0;
}

// Changes the state first and sends the synchronization second, so that what is sent already holds
// the new state.
VM_NATIVE(GameManager_ChangeInvitationState)
{
    GM_ARGS;
    RegFire3(SetInvitationState, a.I(0), a.I(1), a.I(2));
    DBS_CDatabase *poGame = RegFire0(GetGameManagerDB);
    // The registry gives the base type of the databases, and the cast to DBS_CDatabaseData below
    // is valid only for the type tested here. A null database or another type ends the native with
    // the state changed and nothing sent.
    if (poGame && poGame->GetDatabaseType() == EDATABASETYPE_Data)
    {
        DBS_CDatabaseData *poData = static_cast<DBS_CDatabaseData *>(poGame);
        if (poData->IsSynchronized())
            DBS_CDatabaseTransfer::SendSynchronization(*poData, nullptr);
    }
    return 0;
}

VM_NATIVE(GameManager_IsValidSprintClassif)
{
    GM_ARGS;
    CBonusSprint *poBonus = s_fn_poBonusForStage(_pOwner, a.I(0), "GameManager_IsValidSprintClassif");
    // The rules are loaded for the stage in the first argument, then the other two are tested
    // against them. Missing rules answer 0, just like a test that fails.
    s_fn_vSetInt(_poResult, poBonus && poBonus->m_fn_bIsValidSprintClassif(a.I(1), a.I(2)) ? 1 : 0);
    return 0;
}

VM_NATIVE(GameManager_GetSprintBonusValue)
{
    GM_ARGS;
    CBonusSprint *poBonus = s_fn_poBonusForStage(_pOwner, a.I(0), "GameManager_GetSprintBonusValue");
    // The last argument counts from 1 for the script and from 0 for the rules, so a script value
    // of 1 is passed as 0 and 3 as 2.
    s_fn_vSetInt(_poResult, poBonus ? poBonus->m_fn_iGetSprintBonusValue(a.I(1), 1, a.I(2), a.I(3) - 1) : 0);
    return 0;
}

VM_NATIVE(GameManager_GetNumSprints)
{
    GM_ARGS;
    StageData *poStage = s_fn_poStageData(_pOwner, a.I(0), "GameManager_GetNumSprints");
    // A stage whose description cannot be found answers 0, the same as a stage without sprints;
    // only the log tells them apart.
    s_fn_vSetInt(_poResult, poStage ? (i32x)poStage->fnGetNbSprints() : 0);
    return 0;
}

VM_NATIVE(GameManager_GetSprintType)
{
    GM_ARGS;
    i32x iNthSprint = a.I(1);
    ZV_ASSERT(iNthSprint > 0, "GameManager_GetSprintType : Sprint number must be >= 1");
    CStageSprint *poSprint = s_fn_poSprint(_pOwner, a.I(0), iNthSprint, "GameManager_GetSprintType");
    // The sprint's type is a text in the stage data, and the registry turns it into the number
    // scripts use. A sprint that does not exist answers 0 without asking the registry.
    s_fn_vSetInt(_poResult, poSprint ? RegFire1(ConvertSprintType, poSprint->fnGetType().c_str()) : 0);
    return 0;
}

VM_NATIVE(GameManager_GetSprintName)
{
    GM_ARGS;
    i32x iNthSprint = a.I(1);
    ZV_ASSERT(iNthSprint > 0, "GameManager_GetSprintName : Sprint number must be >= 1");
    CStageSprint *poSprint = s_fn_poSprint(_pOwner, a.I(0), iNthSprint, "GameManager_GetSprintName");
    // The text is handed over within the same expression, so it is still valid during the call
    // even if fnGetName returns a temporary string.
    s_fn_vSetString(_poResult, poSprint ? poSprint->fnGetName().c_str() : "");
    return 0;
}

VM_NATIVE(GameManager_GetSprintPos)
{
    GM_ARGS;
    i32x iNthSprint = a.I(1);
    ZV_ASSERT(iNthSprint > 0, "GameManager_GetSprintPos : Sprint number must be >= 1");
    f32x fPosition = 0.0f;
    // The stage is needed here for its m_bBuilt flag, and s_fn_poSprint then looks it up again by
    // itself to check the sprint number. If either lookup fails the position stays 0.0.
    if (StageData *poStage = s_fn_poStageData(_pOwner, a.I(0), "GameManager_GetSprintPos"))
        if (CStageSprint *poSprint = s_fn_poSprint(_pOwner, a.I(0), iNthSprint, "GameManager_GetSprintPos"))
            fPosition = poStage->m_bBuilt ? poSprint->fnGetPosition() : poSprint->m_fFirstValue;
    s_fn_vSetFloat(_poResult, fPosition);
    return 0;
}

VM_NATIVE(GameManager_GetScoutAreaLength)
{
    GM_ARGS;
    i32x iAreaID = a.I(0);
    ZV_ASSERT(iAreaID > 0, "GameManager_GetScoutAreaLength : invalid area ID");
    s_fn_vSetInt(_poResult, RegFire1(GetScoutAreaLength, iAreaID));
    return 0;
}

VM_NATIVE(GameManager_SendScoutToTeam)
{
    GM_ARGS;
    // The team comes first and the staff member second. GameManager_SendScoutToArea has the same
    // layout with an area in first place.
    i32x iTeamID = a.I(0), iStaffID = a.I(1);
    ZV_ASSERT(iTeamID > 0, "GameManager_SendScoutToTeam : invalid team ID");
    ZV_ASSERT(iStaffID > 0, "GameManager_SendScoutToTeam : invalid staff ID");
    RegFire2(SendScoutToTeam, iTeamID, iStaffID);
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GameManager_SendScoutToArea)
{
    GM_ARGS;
    i32x iAreaID = a.I(0), iStaffID = a.I(1);
    ZV_ASSERT(iAreaID > 0, "GameManager_SendScoutToArea : invalid area ID");
    ZV_ASSERT(iStaffID > 0, "GameManager_SendScoutToArea : invalid staff ID");
    RegFire2(SendScoutToArea, iAreaID, iStaffID);
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GameManager_AskingForSecondarySponsor)
{
    GM_ARGS;
    i32x iTeamID = a.I(0), iSponsorID = a.I(1);
    ZV_ASSERT(iTeamID > 0, "GameManager_AskingForSecondarySponsor : invalid team ID");
    ZV_ASSERT(iSponsorID > 0, "GameManager_AskingForSecondarySponsor : invalid sponsor ID");
    // The registry's answer goes back to the script, unlike in GameManager_SignASponsorWithTeam,
    // which always answers 0.
    s_fn_vSetInt(_poResult, RegFire2(AskingForSecondarySponsor, iTeamID, iSponsorID));
    return 0;
}

VM_NATIVE(GameManager_SignASponsorWithTeam)
{
    GM_ARGS;
    // The four values are passed on in the order read. Each is expected to be at least 1, so a
    // length or an amount of 0 counts as invalid too.
    i32x iTeamID = a.I(0), iSponsorID = a.I(1), iLength = a.I(2), iAmount = a.I(3);
    ZV_ASSERT(iTeamID > 0, "GameManager_SignASponsorWithTeam : invalid team ID");
    ZV_ASSERT(iSponsorID > 0, "GameManager_SignASponsorWithTeam : invalid sponsor ID");
    ZV_ASSERT(iLength > 0, "GameManager_SignASponsorWithTeam : invalid length");
    ZV_ASSERT(iAmount > 0, "GameManager_SignASponsorWithTeam : invalid amount");
    RegFire4(SignASponsorWithTeam, iTeamID, iSponsorID, iLength, iAmount);
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GameManager_ExportLastResults)
{
    GM_ARGS;
    i32x iStageID = a.I(0);
    ZV_ASSERT(iStageID > 0, "GameManager_ExportLastResults : invalid stage ID");
    RegFire1(ExportLastResults, iStageID);
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GameManager_Exit)
{
    GM_ARGS;
    GM_OWNER_OR((void)0);
    poOwner->m_fn_vExit();
    return 0;
}

VM_NATIVE(GetGameVersion)
{
    GM_ARGS;
    s_fn_vSetString(_poResult, GameManager_Library::GAME_VERSION);
    return 0;
}

VM_NATIVE(GameManager_AdjustDayOfFormPeak)
{
    GM_ARGS;
    i32x iDate = a.I(0);
    ZV_ASSERT(iDate > 0, "GameManager_AdjustDayOfFormPeak : invalid date");
    s_fn_vSetInt(_poResult, RegFire1(AdjustDayOfFormPeak, iDate));
    return 0;
}

// The mode is passed on as the registry gives it, not reduced to 0 or 1, so scripts should test it
// against 0.
GM_FIRE0_INT(IsLadder, GetLadderMode)

VM_NATIVE(GetGameServerState)
{
    GM_ARGS;
    // A missing owner is a plain answer of 0 here, without the log line that GM_OWNER_OR would
    // write.
    GameManager_IOwner *poOwner = s_fn_poOwner(_pOwner);
    s_fn_vSetInt(_poResult, poOwner && poOwner->m_fn_bHasRaceServer() ? 1 : 0);
    return 0;
}

GM_FIRE0_INT(GetCurrentRaceID, GetCurrentRaceID)
GM_FIRE0_INT(GetCurrentStageID, GetCurrentStageID)

VM_NATIVE(GameManager_GetTransportCharges)
{
    GM_ARGS;
    i32x iTeam = a.I(0), iRace = a.I(1);
    i32x iPerDay = RegFire2(GetTransportChargesPerDay, iTeam, iRace);
    // The count starts at 0, so a missing client database or column makes the whole answer 0,
    // whatever the daily charge is.
    i32x iStages = 0;
    if (DBS_CDatabaseData *poClient = s_fn_poClientDB(_pOwner))
    {
        DBS_CAccessor oStages(poClient, 0x8512);
        if (oStages.GetLength() > 0)
            iStages = oStages.iGet(EROW_Key, iRace);
    }
    // The daily charge is multiplied by the value read for the race. With 500 per day and a value
    // of 4 the script gets 2000.
    s_fn_vSetInt(_poResult, iPerDay * iStages);
    return 0;
}

GM_FIRE1_ZERO(GameManager_SetFavorisForStage, SetFavorisForStage)
GM_FIRE0_ZERO(GameManager_SelectLadderTeams, SelectLadderTeams)

VM_NATIVE(GameManager_MakeLadderDB)
{
    GM_ARGS;
    // The result is set before anything else, so the early returns below need not set it. The
    // script gets 0 whether or not the database was changed.
    s_fn_vSetInt(_poResult, 0);
    DBS_CDatabaseData *poClient = s_fn_poClientDB(_pOwner);
    if (RegFire0(GetLadderMode) == 0 || !poClient)
        return 0;
    // The three columns are read side by side by row index: row i of the two ladder columns
    // belongs to the cyclist in row i. The work needs all three, so one missing column stops it
    // before any cyclist is changed.
    DBS_CAccessor oTeam(poClient, "DYN_cyclist.fkIDteam"), oLadderTeam(poClient, 0x1107), oLink(poClient, 0x1117);
    if (oTeam.GetLength() == 0 || oLadderTeam.GetLength() == 0 || oLink.GetLength() == 0)
        return 0;
    // The ladder table's columns, in the order the characteristics are written.
    static const struct
    {
        // The first number is the characteristic passed to SetCyclistCarac and the second is the
        // column its value comes from. The two must stay paired when an entry is moved or added.
        i32x m_iCarac, m_iColumn;
    } s_a12_oCaracs[] = {{5, 0x6D01}, {0, 0x6D02}, {11, 0x6D03}, {8, 0x6D04}, {7, 0x6D05}, {6, 0x6D06},
                         {10, 0x6D07}, {9, 0x6D0E}, {3, 0x6D09}, {4, 0x6D0A}, {2, 0x6D0B}, {1, 0x6D0C}};
    const i32x iRows = oTeam.GetNumRows();
    for (i32x i = 0; i < iRows; i++)
    {
        // Teams are written by row index, but SetCyclistCarac wants the cyclist's key, so the row
        // is translated once here.
        const i32x iKey = oTeam.GetRow(i, EROW_Index, EROW_Key);
        oTeam.iSet(EROW_Index, i, oLadderTeam.iGet(EROW_Index, i));
        const i32x iLink = oLink.iGet(EROW_Index, i);
        // A link of 0 means there is no ladder row to read. The team just written is replaced by
        // DYN_team_LOOSER_TEAM, and the cyclist keeps the characteristics he had.
        if (iLink == 0)
        {
            oTeam.iSet(EROW_Index, i, DYN_team_LOOSER_TEAM);
            continue;
        }
        for (const auto &ro : s_a12_oCaracs)
        {
            // The value is looked up by the link and stored under the cyclist's key. With a link
            // of 42, characteristic 5 takes the value of column 0x6D01 at key 42. A missing column
            // writes 0.0 over the old value.
            DBS_CAccessor oValue(poClient, ro.m_iColumn);
            RegFire3(SetCyclistCarac, ro.m_iCarac, iKey, oValue.GetLength() > 0 ? oValue.fGet(EROW_Key, iLink) : 0.0f);
        }
    }
    return 0;
}

VM_NATIVE(GameManager_CheckMD5Ladder)
{
    GM_ARGS;
    GameManager_IOwner *poOwner = s_fn_poOwner(_pOwner);
    DBS_CDatabaseData *poClient = s_fn_poClientDB(_pOwner);
    // This test comes before the one for the owner and the client database, so outside ladder mode
    // the answer is 1 even when neither exists, and no file is looked at.
    if (RegFire0(GetLadderMode) == 0)
    {
        s_fn_vSetInt(_poResult, 1);
        return 0;
    }
    if (!poOwner || !poClient)
    {
        LOG_LINE("GameManager_CheckMD5Ladder: no game object or client database");
        s_fn_vSetInt(_poResult, 0);
        return 0;
    }
    DBS_CAccessor oDigest(poClient, 0x9536);
    // A missing digest does not end the native: the file check still runs, with an empty text in
    // its place.
    const char *szDigest = oDigest.GetLength() > 0 ? oDigest.szGet(EROW_Key, a.I(0)) : nullptr;
    // The path is kept in a local string so that the pointer passed to the check below stays valid
    // during the call.
    std::string oPath = poOwner->m_fn_szGetStageFilePath(a.I(0));
    s_fn_vSetInt(_poResult, poOwner->m_fn_bCheckStageFile(oPath.c_str(), szDigest ? szDigest : "") ? 1 : 0);
    return 0;
}

VM_NATIVE(GameManager_GetNumTrainingPointsForLevels)
{
    GM_ARGS;
    // Both the argument and the answer are floats, so fractional levels reach the registry uncut.
    s_fn_vSetFloat(_poResult, RegFire1(GetNumTrainingPointsForLevel, a.F(0)));
    return 0;
}

VM_NATIVE(GameManager_SendStartGameToPlayDock)
{
    GM_ARGS;
    // Neither a missing owner nor the returned flag reaches the script, which gets 0 in all cases.
    if (GameManager_IOwner *poOwner = s_fn_poOwner(_pOwner))
        poOwner->m_fn_bSendStartGameToPlayDock();
    s_fn_vSetInt(_poResult, 0);
    return 0;
}

// Unlike s_fn_poManager this logs nothing; the custom-tour natives below just do nothing or answer
// 0 when it returns null.
DBS_CDatabaseData *s_fn_poLocalDB(void *_pLibrary)
{
    GameManager_IOwner *poOwner = s_fn_poOwner(_pLibrary);
    return poOwner ? poOwner->m_fn_poGetLocalDB() : nullptr;
}

VM_NATIVE(GameManager_InitCustomTour)
{
    GM_ARGS;
    // The leading :: picks the global function. Without it the name would find the native of the
    // same name in this namespace. The custom-tour natives below need it for the same reason.
    if (DBS_CDatabaseData *poLocal = s_fn_poLocalDB(_pOwner))
        ::GameManager_InitCustomTour(poLocal);
    return 0;
}

VM_NATIVE(GameManager_LoadCustomRace)
{
    GM_ARGS;
    DBS_CDatabaseData *poLocal = s_fn_poLocalDB(_pOwner);
    s_fn_vSetInt(_poResult, poLocal ? ::GameManager_LoadCustomRace(poLocal, a.S(0)) : 0);
    return 0;
}

VM_NATIVE(GameManager_SaveCustomRace)
{
    GM_ARGS;
    DBS_CDatabaseData *poLocal = s_fn_poLocalDB(_pOwner);
    s_fn_vSetInt(_poResult, poLocal ? ::GameManager_SaveCustomRace(poLocal) : 0);
    return 0;
}

VM_NATIVE(GameManager_LoadAllCustomTourXMLInLocalDB)
{
    GM_ARGS;
    DBS_CDatabaseData *poLocal = s_fn_poLocalDB(_pOwner);
    s_fn_vSetInt(_poResult, poLocal ? ::GameManager_LoadAllCustomTourXMLInLocalDB(poLocal) : 0);
    return 0;
}

VM_NATIVE(GameManager_LoadAllCustomTourXMLInServerDB)
{
    GM_ARGS;
    GameManager_IOwner *poOwner = s_fn_poOwner(_pOwner);
    DBS_CDatabaseData *poLocal = s_fn_poLocalDB(_pOwner);
    DBS_CDatabaseData *poServer = poOwner ? poOwner->m_fn_rpoServerDB() : nullptr;
    // Both databases must exist before the global function is called; if one is missing the script
    // gets 0.
    s_fn_vSetInt(_poResult, poLocal && poServer ? ::GameManager_LoadAllCustomTourXMLInServerDB(poLocal, poServer) : 0);
    return 0;
}

// One binding: the name scripts call and the function that runs for it.
struct SNative
{
    const char *m_szName;
    VM_CExternalCallback m_pfnCallback;
};
// The script name is made from the function's own name, so the two cannot drift apart. Renaming a
// native therefore also renames it for the scripts that call it.
#define GM_ENTRY(Native) {#Native, &Native}
// The position in this table is the index s_fn_szGetFunctionName takes. A native that is written
// but not listed here can be reached neither by the parser nor by m_fn_bCall.
const SNative s_a78_oNatives[] = {
    GM_ENTRY(GameManager_DoAction),
    GM_ENTRY(GameManager_GetMachineState),
    GM_ENTRY(GameManager_ResetDatabaseServer),
    GM_ENTRY(GameManager_CreateDatabaseServer),
    GM_ENTRY(isZvm5Beta),
    GM_ENTRY(GameManager_ForceDebugTxTPrint),
    GM_ENTRY(GameManager_SetCyclistStatut),
    GM_ENTRY(GameManager_ValidCyclistsStatut),
    GM_ENTRY(GameManager_GetAnswerCyclistForme),
    GM_ENTRY(GameManager_ProcessSecondAnswerCyclistForme),
    GM_ENTRY(GameManager_GiveWarningToCyclist),
    GM_ENTRY(GameManager_FillWantedRaceProgramForNextMonth),
    GM_ENTRY(GameManager_MakeOfferYoungSponsor),
    GM_ENTRY(GameManager_SetCursor),
    GM_ENTRY(GameManager_CanDisplayJournal),
    GM_ENTRY(GameManager_CreateMenuServer),
    GM_ENTRY(GameManager_DestroyMenuServer),
    GM_ENTRY(GameManager_InitDB),
    GM_ENTRY(GameManager_DebugCareer),
    GM_ENTRY(Options_PushOptions),
    GM_ENTRY(Options_PopOptions),
    GM_ENTRY(Options_SyncOptionsFromDB),
    GM_ENTRY(Options_ChooseOptions),
    GM_ENTRY(Zvm5_BuildProfileTexture),
    GM_ENTRY(Zvm5_TakeScreenShot),
    GM_ENTRY(Zvm5_PlayVideo),
    GM_ENTRY(Zvm5_HasVideoEnded),
    GM_ENTRY(Zvm5_StopVideo),
    GM_ENTRY(ProgressLoop),
    GM_ENTRY(Zvm5_UpdateDatabaseClient),
    GM_ENTRY(IsStageDay),
    GM_ENTRY(PrepareStage),
    GM_ENTRY(DayTurn),
    GM_ENTRY(GameManager_IsCyclistHaveAlreadyConcludedNegociation),
    GM_ENTRY(GameManager_Init),
    GM_ENTRY(GameManager_SetStartingDate),
    GM_ENTRY(GameManager_UpdateFirstAndLastStage),
    GM_ENTRY(GameManager_SelectRace),
    GM_ENTRY(GameManager_SelectStage),
    GM_ENTRY(GameManager_InviteTeams),
    GM_ENTRY(GameManager_GetJournalTitleFormated),
    GM_ENTRY(GameManager_GetCyclistSalaireFromBMSC),
    GM_ENTRY(GameManager_GetCyclistSignNow),
    GM_ENTRY(GameManager_IsCyclistGotAContractForNextYear),
    GM_ENTRY(GameManager_GetTeamCyclistGotANewContractForNextYear),
    GM_ENTRY(GameManager_GetTeamSumWages),
    GM_ENTRY(GameManager_ChangeInvitationState),
    GM_ENTRY(GameManager_IsValidSprintClassif),
    GM_ENTRY(GameManager_GetSprintBonusValue),
    GM_ENTRY(GameManager_GetNumSprints),
    GM_ENTRY(GameManager_GetSprintType),
    GM_ENTRY(GameManager_GetSprintName),
    GM_ENTRY(GameManager_GetSprintPos),
    GM_ENTRY(GameManager_GetScoutAreaLength),
    GM_ENTRY(GameManager_SendScoutToTeam),
    GM_ENTRY(GameManager_SendScoutToArea),
    GM_ENTRY(GameManager_AskingForSecondarySponsor),
    GM_ENTRY(GameManager_SignASponsorWithTeam),
    GM_ENTRY(GameManager_ExportLastResults),
    GM_ENTRY(GameManager_Exit),
    GM_ENTRY(GetGameVersion),
    GM_ENTRY(GameManager_AdjustDayOfFormPeak),
    GM_ENTRY(IsLadder),
    GM_ENTRY(GetGameServerState),
    GM_ENTRY(GetCurrentRaceID),
    GM_ENTRY(GetCurrentStageID),
    GM_ENTRY(GameManager_GetTransportCharges),
    GM_ENTRY(GameManager_SetFavorisForStage),
    GM_ENTRY(GameManager_SelectLadderTeams),
    GM_ENTRY(GameManager_MakeLadderDB),
    GM_ENTRY(GameManager_CheckMD5Ladder),
    GM_ENTRY(GameManager_GetNumTrainingPointsForLevels),
    GM_ENTRY(GameManager_SendStartGameToPlayDock),
    GM_ENTRY(GameManager_InitCustomTour),
    GM_ENTRY(GameManager_LoadCustomRace),
    GM_ENTRY(GameManager_SaveCustomRace),
    GM_ENTRY(GameManager_LoadAllCustomTourXMLInLocalDB),
    GM_ENTRY(GameManager_LoadAllCustomTourXMLInServerDB),
};
// A native added or removed without updating this count stops the build. The 78 also appears in
// the table's name.
static_assert(sizeof(s_a78_oNatives) / sizeof(s_a78_oNatives[0]) == 78, "the library binds 78 functions");
} // namespace

// Every native is linked with `this` as its owner pointer, so the library must stay alive for as
// long as the parser can call its functions.
GameManager_Library::GameManager_Library(VM_CParser *_poParser)
{
    // Without a parser nothing is linked, but the object can still be used through m_fn_bCall.
    if (!_poParser)
        return;
    for (const SNative &ro : s_a78_oNatives)
        _poParser->m_fn_bLinkExternalFunction(this, ro.m_szName, ro.m_pfnCallback);
}

// The count comes from the table itself, so it follows any change there.
i32x GameManager_Library::s_fn_iGetNumFunctions()
{
    return (i32x)(sizeof(s_a78_oNatives) / sizeof(s_a78_oNatives[0]));
}

const char *GameManager_Library::s_fn_szGetFunctionName(i32x _iIndex)
{
    // Valid indexes run from 0 to the count less one, 77 at present; a negative or larger one
    // gives null rather than a read outside the table.
    return _iIndex >= 0 && _iIndex < s_fn_iGetNumFunctions() ? s_a78_oNatives[_iIndex].m_szName : nullptr;
}

// Runs a native by name without going through a parser. True means that the name was found and the
// native was called, not that it succeeded; its outcome is in _poResult.
bool GameManager_Library::m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs,
                                     Net_CArgument *_poResult)
{
    // The table is searched from the start with an exact, case-sensitive comparison. A null name
    // matches nothing and ends in false.
    for (const SNative &ro : s_a78_oNatives)
        if (_szName && strcmp(ro.m_szName, _szName) == 0)
        {
            ro.m_pfnCallback(this, nullptr, _uiNumArgs, _poArgs, _poResult);
            return true;
        }
    return false;
}
