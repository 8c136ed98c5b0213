// The debug career against the headless runner: a Season of the sample world set up as the
// runner sets it up, raced to game over by the game object's debug career, writes the same game
// and local databases as "gamerun --mode season" with the same seed.
#include "app/Velkrast.h"
#include "app/Zvm_Globals.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic/tests/TempFolder.h"
#include "data/File.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_Manager.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/GameModes.h"
#include "platform/Plat_Path.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/StageHolder.h"
#include "tools/gamerun/GR_Run.h"
#include <filesystem>
#include <gtest/gtest.h>

namespace
{
constexpr ui32x s_uiSeed = 7;

bool fn_bCopyContent(const std::string &_roTo)
{
    std::error_code oError;
    std::filesystem::copy(ZV_APP_CONTENT_DIR, _roTo, std::filesystem::copy_options::recursive, oError);
    return !oError;
}
} // namespace

TEST(DebugCareer, RacesASeasonToGameOverAsTheHeadlessRunnerDoes)
{
    Test_CTempFolder oFolder;
    const std::string oStart = Plat_fn_oGetCurrentDirectory();
    const std::string oRoot = fn_szGetRootDirectory();
    ASSERT_TRUE(fn_bCopyContent(oFolder.m_fn_oPath("runner")));
    ASSERT_TRUE(fn_bCopyContent(oFolder.m_fn_oPath("game")));

    const std::string oRunnerContent = oFolder.m_fn_oPath("runner"), oOut = oFolder.m_fn_oPath("out");
    const std::string oSeed = std::to_string(s_uiSeed);
    const char *aszArgv[] = {"gamerun", "--content", oRunnerContent.c_str(), "--out", oOut.c_str(), "--mode", "season", "--seed", oSeed.c_str(), "--quiet"};
    ASSERT_EQ(GR_fn_iMain(10, aszArgv), 0);
    Log::m_fn_vClose();
    ASSERT_TRUE(Plat_fn_bChangeDirectory(oStart.c_str()));
    Plat_fn_vSetRootDirectory(oRoot.c_str());

    // The game object on the second copy, set up as the runner sets up its Season.
    ASSERT_TRUE(Plat_fn_bChangeDirectory(oFolder.m_fn_oPath("game").c_str()));
    fn_vOverrideRootDirectory(Plat_fn_oGetCurrentDirectory().c_str());
    Log::m_fn_vOpen(oFolder.m_fn_oPath("game/career").c_str(), 0, 1);
    ASSERT_TRUE(Plat_fn_bMakeDirectories("database/solo/database"));
    Zvm_fn_vResetGlobals();
    fn_poGetRandom()->m_fn_vSetSeed(s_uiSeed);
    Plat_fn_vSrand(s_uiSeed);
    {
        DBS_CManager oDatabases(nullptr);
        ASSERT_TRUE(oDatabases.CreateNamedDatabases("database/local.cdb"));
        g_poDatabaseManager = &oDatabases;
        g_poLocalDatabase = oDatabases.GetDatabaseData(oDatabases.FindDatabase(DBS_DATABASE_LOCAL));
        g_poServerDatabase = oDatabases.GetDatabaseData(oDatabases.FindDatabase(DBS_DATABASE_SERVER));
        // The host: the client's questions go to the game database.
        g_poClientDatabase = g_poServerDatabase;
        ASSERT_TRUE(g_poServerDatabase->Load("database/original/database.cdb"));
        DBS_CAccessor(g_poServerDatabase, 0x3601).iSet(EROW_Index, 0, GM2_MODE_Season);
        CVelkrast *poGame = CVelkrast::s_fn_poGetInstance();
        ASSERT_NE(poGame, nullptr);
        poGame->m_fn_vCreateGameManagerOfKind(GM2_MODE_Season);
        GM2_CAbstractGameManager *poManager = poGame->m_fn_poGetGameManager();
        ASSERT_NE(poManager, nullptr);
        Plat_fn_vSrand(s_uiSeed);
        poManager->m_fn_vBuildRaceStructure();
        poManager->m_fn_vInit();
        // No keys are held: the career ends at game over.
        EXPECT_EQ(poGame->m_fn_iRunDebugCareer(), 0);
        EXPECT_EQ(DBS_CAccessor(g_poServerDatabase, 0x360B).iGet(EROW_Index, 0), 1);
        EXPECT_TRUE(Plat_fn_bFileExists("database/solo/database/debug_career.cdd"));
        ASSERT_TRUE(g_poServerDatabase->Save(oFolder.m_fn_oPath("game-database.cdb").c_str(), false));
        ASSERT_TRUE(g_poLocalDatabase->Save(oFolder.m_fn_oPath("game-local.cdb").c_str(), false));
        CVelkrast::s_fn_vDestroyInstance();
        fn_vDeleteStageData();
        Zvm_fn_vResetGlobals();
    }
    Log::m_fn_vClose();
    fn_vOverrideRootDirectory(oRoot.c_str());
    ASSERT_TRUE(Plat_fn_bChangeDirectory(oStart.c_str()));

    EXPECT_TRUE(Test_CTempFolder::s_fn_oReadFile(oOut + "/database.cdb") == Test_CTempFolder::s_fn_oReadFile(oFolder.m_fn_oPath("game-database.cdb")))
        << "the game databases differ";
    EXPECT_TRUE(Test_CTempFolder::s_fn_oReadFile(oOut + "/local.cdb") == Test_CTempFolder::s_fn_oReadFile(oFolder.m_fn_oPath("game-local.cdb")))
        << "the local databases differ";
}
