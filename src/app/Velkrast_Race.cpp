// The race lifecycle of the game object: the stage file path and its digest, the stage
// preparation, the race servers of actions 19, 25 and 26, the race client of the scripts, the
// end of a race and the debug career.
#include "app/GameWorld.h"
#include "app/GameWorldDictionary.h"
#include "app/Velkrast.h"
#include "app/Zvm_Globals.h"
#include "app/Zvm_Script.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "data/File.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiNode.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/GameModes.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceserver/IRS2_Races.h"
#include "memory/Mem_Block.h"
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "stagebuilder/SkyLights.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include <cstring>
#include <new>
#include <set>

namespace
{
// The key of the stage digests; no byte is the code of a lower-case hex digit, so no byte of a
// scrambled digest is 0. The sample world's generator writes its digests with the same key.
constexpr ui8x s_a4_ui8ChecksumKey[4] = {0x5A, 0x17, 0xC3, 0x8E};

constexpr ui32x s_uiRaceServerPort = 3033;
constexpr i32x s_iStageTable = 0x95;
constexpr i32x s_iGameOverColumn = 0x360B;
constexpr i32x s_iDebugRace = 4;
constexpr i32x s_iDebugRaceBonus = 5;
constexpr const char *s_szDebugRaceStage = "zv_stages/top_france_grandtour_stage_9.xml";
constexpr const char *s_szDebugCareerDelta = "database/solo/database/debug_career.cdd";

// The process-wide stage file path: each build overwrites it.
char s_szStageFilePath[512];

// Puts the stage table in the high byte: column 0x05 becomes 0x9505.
i32x fn_iColumn(i32x _iColumn) { return (s_iStageTable << 8) | _iColumn; }

// The object is constructed in memory from Mem_fn_pAllocOwned, so it has to be ended by an
// explicit destructor call and Mem_fn_vFreeOwned, as m_fn_vDeleteRaceServer does, and not by
// delete. A failed allocation gives null.
template <class TRace, class... TArgs> IRS2_CAbstractRace *fn_poNewInBlock(TArgs &&..._rArgs)
{
    void *pMemory = Mem_fn_pAllocOwned(sizeof(TRace), Velkrast_fn_poGetRuvurozBlock());
    return pMemory ? ::new (pMemory) TRace(std::forward<TArgs>(_rArgs)...) : nullptr;
}

// The race settings of the options: the time factor of table 0x86 at the key of option 17
// (1.0 without that key) and the switches 18, 19 and 20.
struct SRaceSettings
{
    f32x m_fTimeFactor = 1.0f;
    bool m_bSwitch18 = false, m_bSwitch19 = false, m_bSwitch20 = false;
};

SRaceSettings fn_oReadRaceSettings()
{
    SRaceSettings oSettings;
    DBS_CDatabase *poLocal = g_poLocalDatabase;
    // Without a local database the initial values stand: factor 1.0 and the three switches off.
    if (!poLocal)
        return oSettings;
    oSettings.m_fTimeFactor = Velkrast_fn_fReadRaceTimeFactor(poLocal);
    oSettings.m_bSwitch18 = Velkrast_fn_fReadOption(poLocal, 18) == 1.0f;
    oSettings.m_bSwitch19 = Velkrast_fn_fReadOption(poLocal, 19) == 1.0f;
    oSettings.m_bSwitch20 = Velkrast_fn_fReadOption(poLocal, 20) == 1.0f;
    return oSettings;
}

NiNode *fn_poRoot(CGameWorld *_poWorld) { return _poWorld ? _poWorld->m_fn_spGetRoot() : nullptr; }

// Callers hide the root while they change the scene below it and show it again afterwards; each
// hide needs its matching show. A null world is accepted.
void fn_vShowRoot(CGameWorld *_poWorld, bool _bShow)
{
    if (NiNode *poRoot = fn_poRoot(_poWorld))
        poRoot->SetAppCulled(!_bShow);
}

// Detaches what the stage build attached; the sun stops lighting the root, and the audience
// node the build made current goes with its stage (it would keep the whole stage alive).
void fn_vDetachBuiltStage(CGameWorld *_poWorld, std::vector<NiPointer<NiAVObject>> &_rvecBuilt)
{
    // With nothing built, the current audience node is left alone too.
    if (_rvecBuilt.empty())
        return;
    RoadBorderAudienceControler::s_fn_vSetCurrentNode(nullptr);
    NiNode *poRoot = fn_poRoot(_poWorld);
    for (NiPointer<NiAVObject> &rspObject : _rvecBuilt)
    {
        // An object that has since been detached or moved under another parent is not touched; the
        // list merely gives up its reference to it below.
        if (!poRoot || !rspObject || rspObject->GetParent() != poRoot)
            continue;
        // The nodes an effect lights are recorded apart from the parent and child links, so
        // detaching a light would not by itself stop it from lighting the root.
        if (NiDynamicEffect *poEffect = NiDynamicCast<NiDynamicEffect>(rspObject.GetRaw()))
            poEffect->RemoveAffectedNode(poRoot);
        poRoot->DetachChild(rspObject);
    }
    _rvecBuilt.clear();
}

// The riders, the sky and the posters joined the root after the build: they take the root's
// lights (the stage's sun) and properties.
void fn_vRefreshRootStates(CGameWorld *_poWorld)
{
    if (NiNode *poRoot = fn_poRoot(_poWorld))
    {
        poRoot->RefreshEffects();
        poRoot->RefreshProperties();
    }
}

// The stage's sky under the root, kept centred on the race camera. It hangs in the sky node the
// build made, so a stage that was not built gets none. The sky file is the chosen sky light's
// when the build left the stage without one.
void fn_vCreateSky(CGameWorld *_poWorld, StageData *_poStage, IRC2_CAbstractRace *_poClient)
{
    NiNode *poRoot = fn_poRoot(_poWorld);
    if (!poRoot || !_poStage || !_poStage->m_spSkyRoot || !_poClient)
        return;
    // A sky file the stage already has is kept; the sky light's file only fills an empty one. This
    // must precede fnCreateSky, which creates the sky for the stage.
    if (_poStage->m_szSky.Length() == 0 && _poStage->m_poSkyLight)
        _poStage->m_szSky = _poStage->m_poSkyLight->m_szSky;
    _poStage->fnCreateSky(poRoot, _poClient->m_oCamera.m_poCamera);
}

// Builds the stage straight under the game world's root, its sun lighting the whole root (the
// riders too), and keeps what the build attached there: the build puts the sun, the sky, the
// stage and the advertising quads side by side, so no single child of the root is the stage.
void fn_vBuildStageUnderRoot(CGameWorld *_poWorld, StageData *_poStage, std::vector<NiPointer<NiAVObject>> &_rvecBuilt)
{
    NiNode *poRoot = fn_poRoot(_poWorld);
    if (!poRoot || !_poStage)
        return;
    // A stage left by an earlier build (a race ended without a client stop) goes first.
    fn_vDetachBuiltStage(_poWorld, _rvecBuilt);
    // New children are told apart by pointer and not by slot number, because the slots can have
    // gaps that a new child may fill: with children in slots 0 and 2, one attached in slot 1 would
    // be missed by looking past the old end.
    std::set<NiAVObject *> setBefore;
    for (ui32x i = 0; i < poRoot->GetSlotCount(); i++)
        if (NiAVObject *poChild = poRoot->GetAt(i))
            setBefore.insert(poChild);
    _poStage->BuildStage(poRoot, nullptr);
    for (ui32x i = 0; i < poRoot->GetSlotCount(); i++)
        if (NiAVObject *poChild = poRoot->GetAt(i); poChild && !setBefore.count(poChild))
            _rvecBuilt.emplace_back(poChild);
}
} // namespace

// Option 17 is not the factor itself but a key into table 0x86. The detail detection sets it to 2,
// so the factor then comes from the row with key 2. An empty table or an unknown key gives 1.0.
f32x Velkrast_fn_fReadRaceTimeFactor(DBS_CDatabase *_poLocal)
{
    if (!_poLocal)
        return 1.0f;
    const i32x iKey = i32x(Velkrast_fn_fReadOption(_poLocal, 17));
    DBS_CAccessor oFactor(_poLocal, 0x8601);
    return oFactor.GetNumRows() > 0 && oFactor.IsKey(iKey) ? oFactor.fGet(EROW_Key, iKey) : 1.0f;
}

// The source must hold at least 32 characters and the destination 33 bytes, as the loop does not
// stop at a zero. The four key bytes repeat, so characters 0, 4, 8 and so on share the first one.
extern "C" void fn_vGetModifiedChecksum(const char *_szSource, char *_szDestination)
{
    for (i32x i = 0; i < 32; i++)
        _szDestination[i] = char(ui8x(_szSource[i]) ^ s_a4_ui8ChecksumKey[i % 4]);
    _szDestination[32] = 0;
}

// The digest of the file is scrambled and compared with _szExpected as it stands, so the caller
// passes the scrambled form and not the plain MD5. A null argument or a file that does not open
// gives false.
bool Velkrast_fn_bCheckStageFile(const char *_szPath, const char *_szExpected)
{
    if (!_szPath || !_szExpected)
        return false;
    C_File oFile;
    if (oFile.m_fn_iOpen(_szPath, C_File_eMode_READ_BINARY, C_File_eLocation_ROOT) != 0 || !oFile.m_fn_bIsOpened())
        return false;
    // Room for 32 hex digits and the closing zero.
    char szMd5[33] = {};
    oFile.m_fn_vGetMD5(szMd5);
    oFile.m_fn_iClose();
    char szCryptedMd5[33];
    Log::m_fn_poPrint("[game] ---- stage file check ----\n");
    fn_vGetModifiedChecksum(szMd5, szCryptedMd5);
    Log::m_fn_poPrint("[game] ---- stage file check done ----\n");
    ZV_ASSERT(std::strlen(szCryptedMd5) == std::strlen(szMd5), "crypted md5 problem");
    return std::strcmp(szCryptedMd5, _szExpected) == 0;
}

// The name is later appended to the stage folder, so anything that could lead elsewhere is
// refused: both slashes, a drive colon and "..". The last is refused anywhere, so "a..b.xml" fails
// as well, as do null and an empty name.
bool Velkrast_fn_bIsPlainStageName(const char *_szName)
{
    if (!_szName || !*_szName)
        return false;
    return std::strchr(_szName, '/') == nullptr && std::strchr(_szName, '\\') == nullptr && std::strchr(_szName, ':') == nullptr &&
           std::strstr(_szName, "..") == nullptr;
}

bool CVelkrast::m_fn_bCheckStageFile(const char *_szPath, const char *_szDigest) { return Velkrast_fn_bCheckStageFile(_szPath, _szDigest); }

// The result points to the shared buffer and holds only until the next call.
// m_fn_bCreateRaceServer reads that buffer too, so the last path built before it must be that of
// the stage to be raced.
const char *CVelkrast::m_fn_szBuildStageFilePath(DBS_CDatabase *_poDatabase, i32x _iStage)
{
    // The file name comes from a different column of the stage table in ladder mode, 0x35 instead
    // of 0x29.
    const char *szFile = _poDatabase ? DBS_CAccessor(_poDatabase, fn_iColumn(RegFire0(GetLadderMode) ? 0x35 : 0x29)).szGet(EROW_Key, _iStage) : nullptr;
    if (szFile && !Velkrast_fn_bIsPlainStageName(szFile))
    {
        Log::m_fn_poPrintLine("[game] stage %d: the stage file name \"%.64s\" is not a plain file name", _iStage, szFile);
        // A refused name is treated like a missing one: the path becomes the bare folder
        // "./ZV_Stages/".
        szFile = nullptr;
    }
    std::snprintf(s_szStageFilePath, sizeof(s_szStageFilePath), "./ZV_Stages/%s", szFile ? szFile : "");
    return s_szStageFilePath;
}

std::string CVelkrast::m_fn_szGetStageFilePath(i32x _iStage)
{
    // Copied into a string at once, since the next build of a path overwrites the buffer.
    m_oStageFilePath = m_fn_szBuildStageFilePath(RegFire0(GetClientDB), _iStage);
    return m_oStageFilePath;
}

void CVelkrast::m_fn_vPrepareStage(DBS_CDatabase *_poDatabase)
{
    // The spline marks a prepared stage. A watched race prepares it first and
    // m_fn_iRunInRaceClient asks again, and this test keeps the second call from building the
    // stage twice.
    if (m_poSpline)
        return;
    m_poGameWorld->m_iNbJournalShots = 0;
    RegFire1(SetProgressType, 2);
    const i32x iStage = RegFire0(GetCurrentStageIDOnClient);
    const char *szPath = m_fn_szBuildStageFilePath(_poDatabase, iStage);
    StageData *poStage = fn_poGetStageData(szPath);
    if (!poStage)
    {
        Log::m_fn_poPrintLine("[game] stage %d: no stage data in \"%s\"", iStage, szPath);
        // m_poSpline stays null here, which is how m_fn_iRunInRaceClient learns that there is no
        // route.
        return;
    }
    CGameWorld *poWorld = m_poGameWorld.get();
    fn_vShowRoot(poWorld, false);
    // The weather is given to the stage before it is built; without a database it is 0.
    poStage->fnSetWeather(_poDatabase ? DBS_CAccessor(_poDatabase, fn_iColumn(0x1E)).iGet(EROW_Key, iStage) : 0);
    fn_vBuildStageUnderRoot(poWorld, poStage, m_vecBuiltStage);
    fn_vShowRoot(poWorld, true);
    // Set last, so that a spline exists only once the build has been done.
    m_poSpline = new CSpline(poStage, 0);
}

bool CVelkrast::m_fn_bCreateRaceServer(i32x _iType, i32x _iStage, CSpline *_poSpline, bool _bSimulate)
{
    if (m_poInRaceServer)
    {
        // A second server would bind the race port twice.
        ZV_ASSERT(m_poInRaceServer == nullptr, "inrace server already allocated");
        Log::m_fn_poPrintLine("[game] a race server runs already: no second one");
        return false;
    }
    // 1 is a normal race, 2 a time trial and 3 a team time trial. Callers pass what the stage
    // table holds, including the 0 of a stage without a type, which ends here.
    if (_iType < 1 || _iType > 3)
    {
        Log::m_fn_poPrintLine("[game] stage %d: no race server for the race type %d", _iStage, _iType);
        return false;
    }
    // The stage data is found through the shared path buffer and not through _iStage, which serves
    // the setup and the log.
    StageData *poStage = fn_poGetStageData(s_szStageFilePath);
    if (!poStage)
    {
        Log::m_fn_poPrintLine("[game] stage %d: no stage data in \"%s\": no race server", _iStage, s_szStageFilePath);
        return false;
    }
    const SRaceSettings oSettings = fn_oReadRaceSettings();
    IRS2_SRaceSetup oSetup;
    oSetup.m_poSpline = _poSpline;
    oSetup.m_poStage = poStage;
    oSetup.m_poSprintBonus = &m_oBonusSprint;
    oSetup.m_iStageId = _iStage;
    oSetup.m_poNetManager = g_poNetManager;
    oSetup.m_uiPort = s_uiRaceServerPort;
    oSetup.m_fFloatSetting = oSettings.m_fTimeFactor;
    oSetup.m_bNormalSpeedOnEvents = oSettings.m_bSwitch18;
    oSetup.m_bFlag = oSettings.m_bSwitch20;
    // Set for races computed without a view. Those callers also pass a null spline, whereas a
    // watched race passes the one made by m_fn_vPrepareStage.
    oSetup.m_bQuickSimulation = _bSimulate ? 1 : 0;
    // Switch 19 goes to the normal race alone; the two time trials take only the setup.
    if (_iType == 1)
        m_poInRaceServer = fn_poNewInBlock<IRS2_CNormalRace>(oSetup, oSettings.m_bSwitch19 ? 1 : 0);
    else if (_iType == 2)
        m_poInRaceServer = fn_poNewInBlock<IRS2_CTimeTrialRace>(oSetup);
    else
        m_poInRaceServer = fn_poNewInBlock<IRS2_CTeamTimeTrialRace>(oSetup);
    // False also when the memory for the server could not be had.
    return m_poInRaceServer != nullptr;
}

void CVelkrast::m_fn_vDeleteRaceServer()
{
    if (!m_poInRaceServer)
        return;
    // The counterpart of fn_poNewInBlock: destructor first, then the memory. Clearing the pointer
    // lets m_fn_bCreateRaceServer accept the next race.
    m_poInRaceServer->~IRS2_CAbstractRace();
    Mem_fn_vFreeOwned(m_poInRaceServer);
    m_poInRaceServer = nullptr;
}

// Client and server share the spline by plain pointer, so it goes with whichever ends last. If the
// client of a watched race stops first, the spline stays for the server and
// m_fn_vInRaceServerEnded deletes it.
void CVelkrast::m_fn_vDeleteSplineWhenUnused()
{
    if (m_poSpline && !m_poInRaceClient && !m_poInRaceServer)
    {
        delete m_poSpline;
        m_poSpline = nullptr;
    }
}

// Overwrites m_poInRaceClient without a test, so callers first make sure that no client exists.
// The spline must be there already; the server may be null, and the client then runs without one.
bool CVelkrast::m_fn_bCreateRaceClient(StageData *_poStage, i32x _iStage, i32x _iType)
{
    void *pMemory = Mem_fn_pAllocOwned(sizeof(IRC2_CAbstractRace), Velkrast_fn_poGetRuvurozBlock());
    if (!pMemory)
        return false;
    m_poInRaceClient = ::new (pMemory) IRC2_CAbstractRace(m_poGameWorld.get(), _poStage, m_poSpline, _iStage, _iType, g_poNetManager,
                                                        m_poInRaceServer, g_poSoundDevice);
    return true;
}

i32x CVelkrast::m_fn_iRunInRaceClient(DBS_CDatabase *_poDatabase)
{
    Log::m_fn_poPrint("[game] start running client\n");
    // A null argument means the client database.
    DBS_CDatabase *poDatabase = _poDatabase ? _poDatabase : RegFire0(GetClientDB);
    m_fn_vPrepareStage(poDatabase);
    const i32x iStage = RegFire0(GetCurrentStageIDOnClient);
    // Built again because m_fn_vPrepareStage returns early for a prepared stage and then builds no
    // path.
    const char *szPath = m_fn_szBuildStageFilePath(poDatabase, iStage);
    const i32x iType = poDatabase ? DBS_CAccessor(poDatabase, fn_iColumn(0x05)).iGet(EROW_Key, iStage) : 0;
    const i32x iRace = poDatabase ? DBS_CAccessor(poDatabase, fn_iColumn(0x01)).iGet(EROW_Key, iStage) : 0;
    m_oBonusSprint.m_fn_vLoadRaceBonus(iRace, poDatabase);
    if (m_poInRaceClient)
    {
        // A second client would make a second view of the same race.
        ZV_ASSERT(m_poInRaceClient == nullptr, "inrace client already running");
        return 0;
    }
    StageData *poStage = fn_poGetStageData(szPath);
    // Both are needed by the client. A failed m_fn_vPrepareStage shows up here as a missing
    // spline.
    if (!poStage || !m_poSpline)
    {
        Log::m_fn_poPrintLine("[game] stage %d: no stage data or route: no race client", iStage);
        return 0;
    }
    CGameWorld *poWorld = m_poGameWorld.get();
    fn_vShowRoot(poWorld, false);
    if (poWorld)
        poWorld->m_fn_vLoadAllMMTInventoryElementsIn3D();
    m_fn_bCreateRaceClient(poStage, iStage, iType);
    fn_vShowRoot(poWorld, true);
    // The sky follows the client's camera, so it can only be made after the client; if the client
    // could not be allocated, fn_vCreateSky does nothing.
    fn_vCreateSky(poWorld, poStage, m_poInRaceClient);
    // The server of a watched race has existed since m_fn_vWatchedRace but is set running only
    // now, once there is a client to show the race.
    if (m_poInRaceServer)
        m_poInRaceServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    fn_vRefreshRootStates(poWorld);
    // Ends the loading progress that m_fn_vPrepareStage began with type 2.
    RegFire1(SetProgressType, 1);
    Log::m_fn_poPrint("[game] \tclient is running now\n");
    return 0;
}

i32x CVelkrast::m_fn_iStopInRaceClient()
{
    Log::m_fn_poPrintLine("[game] stop running client");
    // Released before the test for a client, so the inventory elements go even when no client
    // runs.
    if (m_poGameWorld)
        m_poGameWorld->m_fn_vReleaseAllMMTInventoryElementsIn3D();
    if (!m_poInRaceClient)
    {
        ZV_ASSERT(m_poInRaceClient != nullptr, "inrace client not running");
        return 0;
    }
    // The client goes first because it was given the stage, the spline and the server by pointer.
    // The dictionaries, the spline, the stage data and the built nodes follow in that order.
    m_poInRaceClient->~IRC2_CAbstractRace();
    Mem_fn_vFreeOwned(m_poInRaceClient);
    m_poInRaceClient = nullptr;
    GameWorldSignal_ClearDicos()->Fire0();
    // Leaves the spline in place while a race server still exists.
    m_fn_vDeleteSplineWhenUnused();
    fn_vDeleteStageData();
    fn_vDetachBuiltStage(m_poGameWorld.get(), m_vecBuiltStage);
    // Updates the root once more, so that its bounds no longer include the detached stage.
    if (NiNode *poRoot = fn_poRoot(m_poGameWorld.get()))
        poRoot->Update(0.0f);
    return 0;
}

// _bHandOver passes the results to the game manager and _bNotify tells the scripts. The debug
// career asks for the first without the second, as no script waits for it.
void CVelkrast::m_fn_vInRaceServerEnded(bool _bNotify, bool _bHandOver)
{
    if (!m_poInRaceServer)
    {
        // No server (a race type without one): nothing to hand over, but the scripts still
        // hear of the end so that they do not wait for ever.
        ZV_ASSERT(m_poInRaceServer != nullptr, "inrace server not allocated");
        Log::m_fn_poPrintLine("[game] end of race without a race server: no results handed over");
    }
    else
    {
        // The results are final only once the server has stopped, so ending a race that is still
        // running is an error of the caller.
        ZV_ASSERT(m_poInRaceServer->m_fn_eGetRunningMode() == InRaceServer_C_eRunningMode_Stopped, "bloody hell! invalid mode after simulation!");
        // Must come before the server is deleted, because the sprint manager is fetched from it.
        if (_bHandOver && m_poGameManager)
            m_poGameManager->m_fn_vEndStage(m_poInRaceServer->m_fn_poGetSprintManager(), 0, &m_oBonusSprint);
        m_fn_vDeleteRaceServer();
    }
    if (_bNotify)
    {
        Log::m_fn_poPrintLine("m_fn_vInRaceServerEnded");
        Zvm_fn_iCallScript("NotifyRaceStop", {});
    }
    // Called after the server is gone, or the server would still count as a user of the spline.
    m_fn_vDeleteSplineWhenUnused();
}

// Ends a race in whatever state it is: client, server, spline and stage may each be missing.
// Unlike m_fn_iStopInRaceClient it does not assert that a client runs and does not fire the signal
// that clears the dictionaries.
void CVelkrast::m_fn_vReleaseRace()
{
    if (m_poInRaceClient)
    {
        m_poInRaceClient->~IRC2_CAbstractRace();
        Mem_fn_vFreeOwned(m_poInRaceClient);
        m_poInRaceClient = nullptr;
    }
    m_fn_vDeleteRaceServer();
    // No test for users is needed, since client and server have both just been destroyed; deleting
    // null does nothing.
    delete m_poSpline;
    m_poSpline = nullptr;
    // A built stage goes with its data: its audience controller holds the race camera, and
    // through it the renderer, which must not outlive the program's shutdown.
    if (!m_vecBuiltStage.empty())
        fn_vDeleteStageData();
    fn_vDetachBuiltStage(m_poGameWorld.get(), m_vecBuiltStage);
}

void CVelkrast::m_fn_vWatchedRace()
{
    if (!m_poGameManager)
    {
        Log::m_fn_poPrintLine("[game] watched race without a game manager: no race");
        return;
    }
    // The manager prepares its side first, and the stage is read from its database afterwards.
    m_poGameManager->m_fn_vPrestage();
    DBS_CDatabase *poDatabase = m_poGameManager->GetGameManagerDB();
    m_fn_vPrepareStage(poDatabase);
    const i32x iStage = RegFire0(GetCurrentStageIDOnClient);
    // Called for its effect on the shared path, which m_fn_bCreateRaceServer reads;
    // m_fn_vPrepareStage may have returned without building it.
    m_fn_szBuildStageFilePath(poDatabase, iStage);
    const i32x iType = DBS_CAccessor(poDatabase, fn_iColumn(0x05)).iGet(EROW_Key, iStage);
    // Creates the server but does not start it: m_fn_iRunInRaceClient sets it running when the
    // client is ready.
    m_fn_bCreateRaceServer(iType, iStage, m_poSpline, false);
}

// A race without a view: no stage is built under the root and there is no spline and no client,
// only a server in quick simulation whose end is reported straight away.
void CVelkrast::m_fn_vSimulatedRace()
{
    if (!m_poGameManager)
    {
        Log::m_fn_poPrintLine("[game] simulated race without a game manager: no race");
        return;
    }
    m_poGameWorld->m_iNbJournalShots = 0;
    m_oBonusSprint.m_fn_vLoadRaceBonus(RegFire0(GetCurrentRaceID), RegFire0(GetClientDB));
    m_poGameManager->m_fn_vPrestage();
    DBS_CDatabase *poDatabase = m_poGameManager->GetGameManagerDB();
    const i32x iStage = RegFire0(GetCurrentStageID);
    m_fn_szBuildStageFilePath(poDatabase, iStage);
    const i32x iType = DBS_CAccessor(poDatabase, fn_iColumn(0x05)).iGet(EROW_Key, iStage);
    // The result is not tested: without a server the end is still signalled below, so that whoever
    // waits for it can go on.
    m_fn_bCreateRaceServer(iType, iStage, nullptr, true);
    Log::m_fn_poPrintLine("case SYS_game_action_SimulatingRace InRaceServerEnded");
    RegFire0(InRaceServerEnded);
}

void CVelkrast::m_fn_vDebugRace()
{
    // Checked before the databases are emptied below, because a running race would lose its data.
    if (m_poInRaceServer || m_poInRaceClient)
    {
        Log::m_fn_poPrintLine("[game] debug race: a race runs already");
        return;
    }
    if (!g_poServerDatabase || !g_poClientDatabase)
    {
        Log::m_fn_poPrintLine("[game] debug race: no game databases");
        return;
    }
    g_poServerDatabase->DeleteAllTables();
    if (!g_poServerDatabase->Load("database/original/database.cdb"))
    {
        Log::m_fn_poPrintLine("[game] debug race: cannot read database/original/database.cdb");
        return;
    }
    g_poClientDatabase->DeleteAllTables();
    // The old manager goes before a new one is created on the reloaded server database.
    m_fn_vDeleteGameManager();
    std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(GM2_MODE_Classic, g_poServerDatabase);
    if (!poManager)
        return;
    // release() gives up the ownership, which m_fn_vInstallGameManager takes over; m_poGameManager
    // is used from here on.
    m_fn_vInstallGameManager(poManager.release());
    RegFire1(SelectRace, s_iDebugRace);
    m_poGameManager->m_fn_vSubscribeTeamsToCurrentRace(1, 7);
    m_poGameManager->m_fn_vInit();
    // Runs the career up to the date of the race. The limit of 1000 turns keeps this from looping
    // for ever when the date is not reached.
    for (i32x iTurns = 0; !m_poGameManager->m_fn_bIsRaceDateReached() && iTurns < 1000; iTurns++)
        m_poGameManager->m_fn_vSafeRun(1);
    m_poGameManager->m_fn_vSafePrepareStage();
    const i32x iStage = RegFire0(GetCurrentStageID);
    DBS_CDatabase *poClient = g_poClientDatabase;
    const i32x iType = DBS_CAccessor(poClient, fn_iColumn(0x05)).iGet(EROW_Key, iStage);
    const i32x iWeather = DBS_CAccessor(poClient, fn_iColumn(0x1E)).iGet(EROW_Key, iStage);
    // The route is a fixed file, while the type and the weather still come from the current stage
    // of the database. The path goes into the shared buffer directly, not through
    // m_fn_szBuildStageFilePath.
    std::snprintf(s_szStageFilePath, sizeof(s_szStageFilePath), "%s", s_szDebugRaceStage);
    StageData *poStage = fn_poGetStageData(s_szStageFilePath);
    if (!poStage)
    {
        Log::m_fn_poPrintLine("[game] debug race: no stage data in \"%s\"", s_szStageFilePath);
        return;
    }
    CGameWorld *poWorld = m_poGameWorld.get();
    fn_vShowRoot(poWorld, false);
    poStage->fnSetWeather(iWeather);
    fn_vBuildStageUnderRoot(poWorld, poStage, m_vecBuiltStage);
    fn_vShowRoot(poWorld, true);
    Log::m_fn_poPrint("[game] loading ads...\n");
    if (poWorld)
        poWorld->m_fn_vLoadAllMMTInventoryElementsIn3D();
    Log::m_fn_poPrint("[game] loading ads done.\n");
    // The second argument depends on g_bMiniRace here, whereas m_fn_vPrepareStage passes 0.
    m_poSpline = new CSpline(poStage, g_bMiniRace);
    Log::m_fn_poPrint("[game] fill race bonus...\n");
    // The bonuses are those of key 5, although the race selected above is 4.
    m_oBonusSprint.m_fn_vLoadRaceBonus(s_iDebugRaceBonus, poClient);
    Log::m_fn_poPrint("[game] fill race bonus done.\n");
    Log::m_fn_poPrint("[game] running server...\n");
    IRS2_SRaceSetup oSetup;
    oSetup.m_poSpline = m_poSpline;
    oSetup.m_poStage = poStage;
    oSetup.m_poSprintBonus = &m_oBonusSprint;
    oSetup.m_iStageId = iStage;
    oSetup.m_poNetManager = g_poNetManager;
    oSetup.m_uiPort = s_uiRaceServerPort;
    // The settings are fixed instead of being read from the options, so a debug race does not
    // depend on them: factor 1.0, the flag of switch 20 on, the others off.
    oSetup.m_fFloatSetting = 1.0f;
    oSetup.m_bNormalSpeedOnEvents = 0;
    oSetup.m_bFlag = 1;
    oSetup.m_bQuickSimulation = 0;
    // The server is a normal race whatever type the stage has; only the client is told the type of
    // the database.
    m_poInRaceServer = fn_poNewInBlock<IRS2_CNormalRace>(oSetup, 0);
    Log::m_fn_poPrint("[game] running server done.\n");
    fn_vShowRoot(poWorld, false);
    Log::m_fn_poPrint("[game] running client...\n");
    m_fn_bCreateRaceClient(poStage, iStage, iType);
    Log::m_fn_poPrint("[game] running client done.\n");
    fn_vShowRoot(poWorld, true);
    // As in m_fn_iRunInRaceClient, the sky comes after the client because it needs the camera, and
    // the server is set running after both.
    fn_vCreateSky(poWorld, poStage, m_poInRaceClient);
    if (m_poInRaceServer)
        m_poInRaceServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    fn_vRefreshRootStates(poWorld);
    RegFire1(SetProgressType, 1);
}

// Alternates manager turns and quickly simulated races until it is stopped. Returns 1 when the two
// keys ended it, and 0 at game over, at a stage that cannot be raced or without a game manager.
i32x CVelkrast::m_fn_iRunDebugCareer()
{
    m_poGameWorld->m_iNbJournalShots = 0;
    if (!m_poGameManager)
        return 0;
    DBS_CDatabase *poDatabase = m_poGameManager->GetGameManagerDB();
    auto *poData = dynamic_cast<DBS_CDatabaseData *>(poDatabase);
    i32x iKeys = 0;
    // Both keys must be down at the moment of the test, which happens once per turn; a press
    // during a simulated race counts only if it is still held afterwards.
    while ((iKeys = (RegFire1(KeyState, 90) != 0 && RegFire1(KeyState, 17) != 0) ? 1 : 0) == 0)
    {
        // A headless run has no keys: the career also ends at game over.
        DBS_CAccessor oGameOver(poDatabase, s_iGameOverColumn);
        // The row count is tested first, so an empty table counts as a career that goes on.
        if (oGameOver.GetNumRows() > 0 && oGameOver.iGet(EROW_Index, 0) == 1)
            break;
        // Saved at the start of a turn, before the run or the race changes the data, and only when
        // the database is a DBS_CDatabaseData, as the cast above tells.
        if (poData)
            poData->SaveDelta(s_szDebugCareerDelta, 1, false);
        // One step per turn until the race date is reached; continue leads back to the key and
        // game over tests before the next step.
        if (!m_poGameManager->m_fn_bIsRaceDateReached())
        {
            m_poGameManager->m_fn_vSafeRun(1);
            continue;
        }
        m_oBonusSprint.m_fn_vLoadRaceBonus(RegFire0(GetCurrentRaceID), RegFire0(GetClientDB));
        m_poGameManager->m_fn_vPrestage();
        const i32x iStage = RegFire0(GetCurrentStageID);
        // Must precede the creation of the server, which finds its stage data through the shared
        // path.
        m_fn_szBuildStageFilePath(poDatabase, iStage);
        const i32x iType = DBS_CAccessor(poDatabase, fn_iColumn(0x05)).iGet(EROW_Key, iStage);
        if (!m_fn_bCreateRaceServer(iType, iStage, nullptr, true))
        {
            Log::m_fn_poPrintLine("[game] debug career: stage %d cannot be raced: the career stops", iStage);
            // Going on would meet the same stage again on the next turn, so the career ends here.
            break;
        }
        // Follows the creation directly, so a quick simulation has to be finished by the time the
        // server is constructed. Handing over the results and deleting the server makes room for
        // the next race.
        m_fn_vInRaceServerEnded(false, true);
    }
    return iKeys;
}

// The three arguments are ignored and the result of the run is dropped.
void CVelkrast::m_fn_vDebugCareer(i32x, i32x, i32x) { m_fn_iRunDebugCareer(); }
