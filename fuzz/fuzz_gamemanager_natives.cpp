// Fuzz target: argument lists of any count, tags and values sent to the game-manager script
// library's natives in a small running Season on the sample world (written once into a
// temporary folder, the current folder while fuzzing).
#include "basic/Assert.h"
#include "data/File.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Manager.h"
#include "gamemanager/BonusSprint.h"
#include "gamemanager/GameManager_Library.h"
#include "gamemanager/GameModes.h"
#include "net/Net_Argument.h"
#include "platform/Plat_Path.h"
#include "tools/worldgen/WG_World.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The game object's part the natives reach; the rest answers as a headless game does.
class FuzzOwner : public GameManager_IOwner
{
public:
    FuzzOwner() : m_oDatabases(nullptr) { m_oDatabases.CreateNamedDatabases("database/local.cdb"); }
    ~FuzzOwner() override { m_poManager.reset(); }
    void m_fn_vDoAction(i32x) override {}
    i32x m_fn_iGetMachineState() override { return 0; }
    GM2_CAbstractGameManager *m_fn_poGetGameManager() override { return m_poManager.get(); }
    void m_fn_vCreateGameManager(const char *, const char *, i32x _iA, i32x, i32x, i32x) override
    {
        m_poManager.reset();
        if (m_poServer)
            m_poManager = GM2_fn_poCreateGameManager(_iA, m_poServer);
    }
    void m_fn_vDeleteGameManager() override { m_poManager.reset(); }
    bool m_fn_bHasRaceServer() override { return false; }
    DBS_CManager *m_fn_poGetDatabaseManager() override { return &m_oDatabases; }
    DBS_CDatabaseData *&m_fn_rpoServerDB() override { return m_poServer; }
    DBS_CDatabaseData *&m_fn_rpoClientDB() override { return m_poClient; }
    DBS_CDatabaseData *m_fn_poGetLocalDB() override
    {
        return m_oDatabases.GetDatabaseData(m_oDatabases.FindDatabase(DBS_DATABASE_LOCAL));
    }
    VM_CParser *m_fn_poGetParser() override { return nullptr; }
    void m_fn_vSetClientDatabase(i32x _iIndex) override { m_poClient = m_oDatabases.GetDatabaseData(_iIndex); }
    i32x m_fn_iGetJournalPictureState() override { return 0; }
    i32x m_fn_iBuildProfileTexture(const char *, i32x) override { return 0; }
    void m_fn_vRequestScreenShot() override {}
    CBonusSprint *m_fn_poGetBonusSprint() override { return &m_oBonus; }
    void m_fn_vSetCursor(const char *) override {}
    void m_fn_vRunLoopOnce() override {}
    void m_fn_vExit() override {}
    void m_fn_vInitOptionsOnFirstRun() override {}
    void m_fn_vDebugCareer(i32x, i32x, i32x) override {}
    bool m_fn_bSendStartGameToPlayDock() override { return false; }
    std::string m_fn_szGetStageFilePath(i32x) override { return "ZV_Stages/none.xml"; }
    bool m_fn_bCheckStageFile(const char *, const char *) override { return false; }

    DBS_CManager m_oDatabases;
    DBS_CDatabaseData *m_poServer = nullptr, *m_poClient = nullptr;
    std::unique_ptr<GM2_CAbstractGameManager> m_poManager;
    CBonusSprint m_oBonus;
};

struct SGame
{
    FuzzOwner *m_poOwner = nullptr;
    GameManager_Library *m_poLibrary = nullptr;
    std::string m_oWorld, m_oHome;
};

// The game reads its files from the folder it runs in: each input runs inside the world's
// folder, and the fuzzer's own folder is back before it writes its corpus.
struct SInWorld
{
    explicit SInWorld(const SGame &_roGame) : m_roGame(_roGame)
    {
        if (chdir(_roGame.m_oWorld.c_str()) != 0)
            __builtin_trap();
    }
    ~SInWorld()
    {
        if (chdir(m_roGame.m_oHome.c_str()) != 0)
            __builtin_trap();
    }
    const SGame &m_roGame;
};

SGame &fn_roGame()
{
    static SGame s_oGame;
    if (!s_oGame.m_poLibrary)
    {
        fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
        char a_cHome[4096];
        if (!getcwd(a_cHome, sizeof(a_cHome)))
            __builtin_trap();
        s_oGame.m_oHome = a_cHome;
        s_oGame.m_oWorld = Plat_fn_oMakeTempFile("zvfuzzgm");
        Plat_fn_bRemoveFile(s_oGame.m_oWorld.c_str());
        std::string oError;
        if (!WG_fn_bWriteWorld(s_oGame.m_oWorld.c_str(), WG_DEFAULT_SEED, oError))
            __builtin_trap();
        // Files the natives write under the root (custom tours, saves) stay in the world too.
        fn_vOverrideRootDirectory(s_oGame.m_oWorld.c_str());
        SInWorld oIn(s_oGame);
        s_oGame.m_poOwner = new FuzzOwner;
        s_oGame.m_poLibrary = new GameManager_Library(nullptr);
        s_oGame.m_poLibrary->m_fn_vSetOwner(s_oGame.m_poOwner);
    }
    return s_oGame;
}

// The small running game every input starts from: databases, a Season, its first stage day.
void fn_vStartGame(GameManager_Library &_roLibrary, FuzzOwner &_roOwner)
{
    Net_CArgument oResult;
    if (!_roOwner.m_poServer || !_roOwner.m_poManager)
    {
        _roLibrary.m_fn_bCall("GameManager_InitDB", 0, nullptr, &oResult);
        if (_roOwner.m_poServer)
            _roOwner.m_poClient = _roOwner.m_poServer;
        Net_CArgument a4_o[4];
        a4_o[0].Set_i32Value(4);
        _roLibrary.m_fn_bCall("GameManager_CreateMenuServer", 4, a4_o, &oResult);
        Net_CArgument oIgnored;
        _roLibrary.m_fn_bCall("GameManager_UpdateFirstAndLastStage", 0, nullptr, &oIgnored);
        _roLibrary.m_fn_bCall("GameManager_Init", 0, nullptr, &oIgnored);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    SGame &roGame = fn_roGame();
    SInWorld oIn(roGame);
    fn_vStartGame(*roGame.m_poLibrary, *roGame.m_poOwner);
    size_t uiAt = 0;
    auto Byte = [&]() -> ui8x { return uiAt < _uiSize ? _pData[uiAt++] : 0; };
    for (i32x iCalls = 0; uiAt < _uiSize && iCalls < 16; iCalls++)
    {
        const char *szName = GameManager_Library::s_fn_szGetFunctionName(Byte() % GameManager_Library::s_fn_iGetNumFunctions());
        ui32x uiCount = Byte() % 7;
        std::vector<Net_CArgument> aoArgs(uiCount);
        for (Net_CArgument &roArg : aoArgs)
        {
            ui8x ucTag = Byte() % 3;
            i32x iValue = (i32x)(Byte() | (Byte() << 8) | (Byte() << 16) | ((ui32x)Byte() << 24));
            if (ucTag == 0)
                roArg.Set_i32Value(iValue);
            else if (ucTag == 1)
            {
                f32x fValue;
                memcpy(&fValue, &iValue, sizeof(fValue));
                roArg.Set_f32Value(fValue);
            }
            else
            {
                std::string oText;
                for (ui32x i = 0, n = (ui32x)iValue % 12; i < n; i++)
                    oText += (char)(Byte() % 95 + 32);
                roArg.Set_szValue(oText.c_str());
            }
        }
        Net_CArgument oResult;
        roGame.m_poLibrary->m_fn_bCall(szName, uiCount, aoArgs.data(), &oResult);
        // A call that tore the game down (destroyed the manager or a database) is followed by
        // a new game, as the menus would start one.
        fn_vStartGame(*roGame.m_poLibrary, *roGame.m_poOwner);
    }
    return 0;
}
