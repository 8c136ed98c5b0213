// The runner's command line: the documented options and nothing else; the race settings from
// the local options; short runs on the sample world, and the failed run of a stage that cannot
// be simulated.
#include "tools/gamerun/GR_Run.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "platform/Plat_Path.h"
#include "tools/worldgen/WG_Schema.h"
#include "tools/worldgen/WG_World.h"
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

// The parser gets each row of the table behind a program name, the way main would pass it.
// Accepted rows go on to a check of the parsed fields, and refused rows end at the return value.
TEST(GameRunCommandLine, AcceptsTheOptionsAndRefusesEverythingElse)
{
    struct SCase
    {
        // These are the arguments after the program name. The seeds probe both sides of the 32-bit
        // limit: 4294967295 must be accepted and kept whole, while 4294967296 must be refused and
        // not wrap to 0.
        std::vector<const char *> m_aszArgs;
        bool m_bOk;
        // Refused rows carry zeros in this and the two fields below. The loop never compares them,
        // since it moves on once the return value has matched.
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
        // The joined arguments become the trace, so a failure names the command line it came from.
        std::string oTrace;
        for (const char *sz : aszArgv)
        {
            oTrace += sz;
            oTrace += ' ';
        }
        SCOPED_TRACE(oTrace);
        // The options are made anew for each case. Otherwise a seed or day count parsed from one
        // row could pass for the default in the next, where mode 4, seed 1 and 1000 days are
        // expected from "--out r" alone.
        GR_SOptions oOptions;
        ASSERT_EQ(GR_fn_bParseCommandLine(int(aszArgv.size()), aszArgv.data(), oOptions), c.m_bOk);
        if (!c.m_bOk)
            continue;
        EXPECT_EQ(oOptions.m_iMode, c.m_iMode);
        EXPECT_EQ(oOptions.m_uiSeed, c.m_uiSeed);
        EXPECT_EQ(oOptions.m_iDays, c.m_iDays);
        EXPECT_EQ(oOptions.m_oOut, "r");
    }
    // A null entry inside the counted arguments must be refused like any other bad argument, not
    // read as a string.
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
    // The error code overload reports a failed copy through the assertion below, with its message,
    // instead of throwing out of the test.
    std::filesystem::copy(ZV_GR_CONTENT_DIR, oFolder.m_fn_oPath("content"), std::filesystem::copy_options::recursive, oError);
    ASSERT_FALSE(oError) << oError.message();
    // The working folder and the root directory belong to the whole process and a run may change
    // them. They are saved once here and put back after each case.
    const std::string oStart = Plat_fn_oGetCurrentDirectory();
    const std::string oRoot = Plat_fn_szGetRootDirectory();
    struct SCase
    {
        // The output folder is named after the mode alone, so the "missing" case shares out-race
        // with the race before it. That run's files have been checked by then.
        const char *m_szMode;
        int m_iExit;
        const char *m_szContent;
    } const aCases[] = {{"classic", 0, "content"}, {"race", 0, "content"}, {"race", 1, "missing"}};
    for (const SCase &c : aCases)
    {
        SCOPED_TRACE(std::string(c.m_szMode) + " " + c.m_szContent);
        const std::string oContent = oFolder.m_fn_oPath(c.m_szContent), oOut = oFolder.m_fn_oPath(std::string("out-") + c.m_szMode);
        const char *aszArgv[] = {"gamerun", "--content", oContent.c_str(), "--out", oOut.c_str(), "--mode", c.m_szMode, "--quiet"};
        // The 8 must match the number of entries in the array above; an option added there needs a
        // new count here.
        EXPECT_EQ(GR_fn_iMain(8, aszArgv), c.m_iExit);
        ASSERT_TRUE(Plat_fn_bChangeDirectory(oStart.c_str()));
        Plat_fn_vSetRootDirectory(oRoot.c_str());
        // The log is closed before its file is read back below and before the next case starts a
        // run.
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

// The settings the game object gives the race server, from the sample world's local database
// with some options changed.
TEST(GameRunRaceSettings, ReadFromTheLocalOptions)
{
    struct SCase
    {
        // Each case writes its pairs over the freshly filled option rows. A default only shows
        // through where the value is negative, so "a value of 0" with a default of 4 must still
        // give factor 1 and not 4.
        const char *m_szWhat;
        std::vector<std::pair<i32x, f32x>> m_aoValues; // option key, value (negative: the default)
        std::vector<std::pair<i32x, f32x>> m_aoDefaults;
        // The factor is looked up by key, not taken from the option itself: a default of 3 gives
        // 2.0. The value 1.7 must give 0.5, the factor of key 1, so the key is cut down and not
        // rounded to 2.
        f32x m_fTimeFactor;
        bool m_bSwitch18, m_bSwitch19, m_bSwitch20;
    } const aCases[] = {
        // The sample world's factors are 0.5, 1, 2 and 4 at the keys 1 to 4.
        {"the defaults", {}, {}, 1.0f, false, false, true},
        {"other defaults", {}, {{17, 3.0f}, {18, 1.0f}, {20, 0.0f}}, 2.0f, true, false, false},
        {"chosen values", {{17, 4.0f}, {18, 1.0f}, {19, 1.0f}, {20, 0.0f}}, {}, 4.0f, true, true, false},
        {"a value of 0 is not the default", {{17, 0.0f}, {20, 0.0f}}, {{17, 4.0f}}, 1.0f, false, false, false},
        {"a time factor key without a row", {{17, 9.0f}}, {}, 1.0f, false, false, true},
        {"a fraction of a key and switches not exactly 1", {{17, 1.7f}, {18, 0.5f}, {20, 2.0f}}, {}, 0.5f, false, false, false},
    };
    for (const SCase &c : aCases)
    {
        SCOPED_TRACE(c.m_szWhat);
        // A new database for each case keeps options written by one row from reaching the next.
        DBS_CDatabaseData oLocal(nullptr);
        ASSERT_TRUE(WG_fn_bDefineSchema(oLocal, WG_EDATABASE_Local));
        ASSERT_TRUE(WG_fn_bFillLocalDatabase(oLocal));
        DBS_CAccessor oValue(&oLocal, 0xD302);
        DBS_CAccessor oDefault(&oLocal, 0xD305);
        for (const auto &ro : c.m_aoValues)
            ASSERT_TRUE(oValue.fSet(EROW_Key, ro.first, ro.second));
        for (const auto &ro : c.m_aoDefaults)
            ASSERT_TRUE(oDefault.fSet(EROW_Key, ro.first, ro.second));
        const GR_SRaceSettings oSettings = GR_fn_oReadRaceSettings(&oLocal);
        // Exact comparison of floats holds here because the expected factors are powers of two,
        // which a float stores without rounding.
        EXPECT_EQ(oSettings.m_fTimeFactor, c.m_fTimeFactor);
        EXPECT_EQ(oSettings.m_bSwitch18, c.m_bSwitch18);
        EXPECT_EQ(oSettings.m_bSwitch19, c.m_bSwitch19);
        EXPECT_EQ(oSettings.m_bSwitch20, c.m_bSwitch20);
    }
    // Without a local database, or without its option rows, the game's neutral values.
    const GR_SRaceSettings oNone = GR_fn_oReadRaceSettings(nullptr);
    EXPECT_EQ(oNone.m_fTimeFactor, 1.0f);
    // Switch 20 is off here, although the sample world's defaults turn it on: the neutral values
    // are not the same as the defaults.
    EXPECT_FALSE(oNone.m_bSwitch18 || oNone.m_bSwitch19 || oNone.m_bSwitch20);
    // This database has had no schema defined, so the reader finds no option table at all and must
    // still fall back to a factor of 1.
    DBS_CDatabaseData oEmpty(nullptr);
    EXPECT_EQ(GR_fn_oReadRaceSettings(&oEmpty).m_fTimeFactor, 1.0f);
}

// A stage description that cannot be read gives no made-up result: the run
// stops at that stage with exit 1, says why, and writes no database.
TEST(GameRunOnTheSampleWorld, AStageThatCannotBeSimulatedFailsTheRun)
{
    Test_CTempFolder oFolder;
    const std::string oStart = Plat_fn_oGetCurrentDirectory();
    const std::string oRoot = Plat_fn_szGetRootDirectory();
    struct SCase
    {
        const char *m_szWhat;
        // The damage is done to one file at a time. Opening an output stream truncates the file,
        // so "not XML" leaves only the broken fragment and "empty" leaves a file of no bytes.
        std::function<void(const std::filesystem::path &)> m_fnDamage;
        const char *m_szReason;
    } const aCases[] = {
        {"missing", [](const std::filesystem::path &_roFile) { std::filesystem::remove(_roFile); }, "could not read"},
        {"not XML", [](const std::filesystem::path &_roFile) { std::ofstream(_roFile) << "<stage><profile"; }, "could not read"},
        {"empty", [](const std::filesystem::path &_roFile) { std::ofstream(_roFile).flush(); }, "could not read"},
    };
    for (const SCase &c : aCases)
    {
        SCOPED_TRACE(c.m_szWhat);
        // The damage is permanent, so each case works on its own copy of the content and writes to
        // its own output folder.
        const std::string oContent = oFolder.m_fn_oPath(std::string("content-") + c.m_szWhat);
        const std::string oOut = oFolder.m_fn_oPath(std::string("out-") + c.m_szWhat);
        std::error_code oError;
        std::filesystem::copy(ZV_GR_CONTENT_DIR, oContent, std::filesystem::copy_options::recursive, oError);
        ASSERT_FALSE(oError) << oError.message();
        // Every stage file; the folders beside them (the landscape's textures) stay whole.
        for (const auto &roEntry : std::filesystem::directory_iterator(oContent + "/ZV_Stages"))
            if (roEntry.is_regular_file())
                c.m_fnDamage(roEntry.path());
        const char *aszArgv[] = {"gamerun", "--content", oContent.c_str(), "--out", oOut.c_str(), "--mode", "race", "--quiet"};
        EXPECT_EQ(GR_fn_iMain(8, aszArgv), 1);
        ASSERT_TRUE(Plat_fn_bChangeDirectory(oStart.c_str()));
        Plat_fn_vSetRootDirectory(oRoot.c_str());
        Log::m_fn_vClose();
        const std::string oLog = Test_CTempFolder::s_fn_oReadFile(oOut + "/gamerun.log");
        // On failure the last 2000 characters of the log are printed. The size test matters
        // because the subtraction is unsigned and would wrap for a shorter log.
        EXPECT_NE(oLog.find(c.m_szReason), std::string::npos) << oLog.substr(oLog.size() > 2000 ? oLog.size() - 2000 : 0);
        // The reason alone would not prove that the run stopped in time; the missing start message
        // shows that no simulation was begun.
        EXPECT_EQ(oLog.find("[server] starting quick simulation"), std::string::npos);
        EXPECT_FALSE(Plat_fn_bFileExists((oOut + "/database.cdb").c_str()));
        EXPECT_FALSE(Plat_fn_bFileExists((oOut + "/local.cdb").c_str()));
    }
}
