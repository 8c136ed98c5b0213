// The runner's command line: the documented options and nothing else.
#include "tools/gamerun/GR_Run.h"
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
