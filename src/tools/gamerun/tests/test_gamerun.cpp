// The runner's command line: the documented options and nothing else; short runs on the
// sample world.
#include "tools/gamerun/GR_Run.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "platform/Plat_Path.h"
#include <filesystem>
#include <gtest/gtest.h>

TEST(GameRunCommandLine, AcceptsTheOptionsAndRefusesEverythingElse)
{
    struct SCase
    {
        std::vector<const char *> m_aszArgs;
        bool m_bOk;
        i32x m_iMode;
        ui32x m_uiSeed;
        i32x m_iDays;
    } const aCases[] = {
        {{"--out", "r"}, true, 4, 1, 1000},
        {{"--out", "r", "--mode", "race", "--seed", "4294967295", "--days", "3"}, true, 2, 4294967295u, 3},
        {{"--out", "r", "--mode", "classic"}, true, 3, 1, 1000},
        {{"--out", "r", "--mode", "career", "--no-check", "--quiet"}, true, 1, 1, 1000},
        {{}, false, 0, 0, 0},
        {{"--mode", "season"}, false, 0, 0, 0},
        {{"--out"}, false, 0, 0, 0},
        {{"--out", ""}, false, 0, 0, 0},
        {{"--out", "r", "--mode", "Season"}, false, 0, 0, 0},
        {{"--out", "r", "--mode", "5"}, false, 0, 0, 0},
        {{"--out", "r", "--seed", "4294967296"}, false, 0, 0, 0},
        {{"--out", "r", "--seed", "-1"}, false, 0, 0, 0},
        {{"--out", "r", "--seed", " 1"}, false, 0, 0, 0},
        {{"--out", "r", "--days", "100001"}, false, 0, 0, 0},
        {{"--out", "r", "--race", "1x"}, false, 0, 0, 0},
        {{"--out", "r", "--stage"}, false, 0, 0, 0},
        {{"--out", "r", "extra"}, false, 0, 0, 0},
        {{"--out", "r", "--content", ""}, false, 0, 0, 0},
    };
    for (const SCase &c : aCases)
    {
        std::vector<const char *> aszArgv = {"gamerun"};
        aszArgv.insert(aszArgv.end(), c.m_aszArgs.begin(), c.m_aszArgs.end());
        std::string oTrace;
        for (const char *sz : aszArgv)
        {
            oTrace += sz;
            oTrace += ' ';
        }
        SCOPED_TRACE(oTrace);
        GR_SOptions oOptions;
        ASSERT_EQ(GR_fn_bParseCommandLine(int(aszArgv.size()), aszArgv.data(), oOptions), c.m_bOk);
        if (!c.m_bOk)
            continue;
        EXPECT_EQ(oOptions.m_iMode, c.m_iMode);
        EXPECT_EQ(oOptions.m_uiSeed, c.m_uiSeed);
        EXPECT_EQ(oOptions.m_iDays, c.m_iDays);
        EXPECT_EQ(oOptions.m_oOut, "r");
    }
    const char *aszNull[] = {"gamerun", nullptr};
    GR_SOptions oOptions;
    EXPECT_FALSE(GR_fn_bParseCommandLine(2, aszNull, oOptions));
}

// Short runs on a copy of the sample world: the runner plays from the content folder, so the
// stage descriptions and classification definitions under it are read.
TEST(GameRunOnTheSampleWorld, RaceAndClassicReachGameOverReadingTheirFiles)
{
    Test_CTempFolder oFolder;
    std::error_code oError;
    std::filesystem::copy(ZV_GR_CONTENT_DIR, oFolder.m_fn_oPath("content"), std::filesystem::copy_options::recursive, oError);
    ASSERT_FALSE(oError) << oError.message();
    const std::string oStart = Plat_fn_oGetCurrentDirectory();
    const std::string oRoot = Plat_fn_szGetRootDirectory();
    struct SCase
    {
        const char *m_szMode;
        int m_iExit;
        const char *m_szContent;
    } const aCases[] = {{"classic", 0, "content"}, {"race", 0, "content"}, {"race", 1, "missing"}};
    for (const SCase &c : aCases)
    {
        SCOPED_TRACE(std::string(c.m_szMode) + " " + c.m_szContent);
        const std::string oContent = oFolder.m_fn_oPath(c.m_szContent), oOut = oFolder.m_fn_oPath(std::string("out-") + c.m_szMode);
        const char *aszArgv[] = {"gamerun", "--content", oContent.c_str(), "--out", oOut.c_str(), "--mode", c.m_szMode, "--quiet"};
        EXPECT_EQ(GR_fn_iMain(8, aszArgv), c.m_iExit);
        ASSERT_TRUE(Plat_fn_bChangeDirectory(oStart.c_str()));
        Plat_fn_vSetRootDirectory(oRoot.c_str());
        Log::m_fn_vClose();
        if (c.m_iExit != 0)
            continue;
        const std::string oLog = Test_CTempFolder::s_fn_oReadFile(oOut + "/gamerun.log");
        EXPECT_NE(oLog.find("prestage ok!"), std::string::npos);
        EXPECT_EQ(oLog.find("could not read"), std::string::npos);
        EXPECT_EQ(oLog.find("Failed to load"), std::string::npos);
        EXPECT_TRUE(Plat_fn_bFileExists((oOut + "/database.cdb").c_str()));
        EXPECT_TRUE(Plat_fn_bFileExists((oOut + "/local.cdb").c_str()));
    }
}
