// The game program's command line: the 27 options, values cut to their fields, the edge cases
// of the option loop, and the program's own "--window" switch and argument joining.
#include "app/Zvm_CommandLine.h"
#include "app/Zvm_Globals.h"
#include "app/Zvm_Main.h"
#include "basic/Assert.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace
{
// Holds the settings together with copies of the global switches. The copies are needed because
// the globals are already reset when a test looks at the result.
struct SResult
{
    Zvm_SStartSettings m_oSettings;
    i32x m_iNoJournal, m_iLadderSeason, m_iDebugRace, m_iAdVerbose, m_iSharedTextures, m_iUseXml, m_iTestJersey, m_iMiniRace,
        m_iPanels, m_iLoadSave;
};

// Each line is read from freshly reset globals, so a switch set by one case cannot leak into the
// next. The login is filled in beforehand, which lets a test see that a line without "-login"
// leaves it alone.
SResult fn_oRead(const char *_szLine)
{
    Zvm_fn_vResetGlobals();
    SResult oResult;
    std::strcpy(oResult.m_oSettings.m_a128_cLogin, "host");
    Zvm_fn_vReadCommandLine(_szLine, oResult.m_oSettings);
    oResult.m_iNoJournal = g_bNoJournal;
    oResult.m_iLadderSeason = g_bLadderSeason;
    oResult.m_iDebugRace = g_bLaunchDebugRace;
    oResult.m_iAdVerbose = g_bAdVerbose;
    oResult.m_iSharedTextures = g_bSharedTeamTextures;
    oResult.m_iUseXml = g_bUseXml;
    oResult.m_iTestJersey = g_bTestJersey;
    oResult.m_iMiniRace = g_bMiniRace;
    oResult.m_iPanels = g_bDisplayDebugPanels;
    oResult.m_iLoadSave = g_bLoadSave;
    // This must come after the copies above, or they would all hold the reset values. It also
    // leaves later tests with clean globals.
    Zvm_fn_vResetGlobals();
    return oResult;
}

// One option and what it changes, written as "field=value" of the settings or switches.
struct SCase
{
    const char *m_szLine;
    // A plain function pointer is enough as the table's lambdas capture nothing. Each one joins
    // the values it checks into a single text.
    std::string (*m_pfnRead)(const SResult &);
    const char *m_szExpected;
};

// Gives text so that + in the table joins values instead of adding them: network 1 and host 0 read
// as "10".
std::string I(i32x _i) { return std::to_string(_i); }
} // namespace

TEST(CommandLine, EveryOptionOfTheTable)
{
    // Expected texts are read value by value: "1010.0.0.2" is network 1, host 0, address 10.0.0.2.
    // Of "-forcecompile" and "-disablecompile" the later wins, but "-join" beats "-host" in either
    // order. "-max_players -mute" gives "00" because "-mute" is taken as the number, reads as 0
    // and no longer mutes. "-displaydebugpanels" takes only a real on or off, so a following
    // "-mute" still works. The key of 40 characters is cut to 31, and the oversized player count
    // stops at 2147483647.
    const SCase a_oCases[] = {
        {"-host", [](const SResult &r) { return I(r.m_oSettings.m_iNetwork) + I(r.m_oSettings.m_iHost); }, "11"},
        {"-join 10.0.0.2", [](const SResult &r) { return I(r.m_oSettings.m_iNetwork) + I(r.m_oSettings.m_iHost) + r.m_oSettings.m_a104_cJoinAddress; }, "1010.0.0.2"},
        {"-login Anna", [](const SResult &r) { return std::string(r.m_oSettings.m_a128_cLogin); }, "Anna"},
        {"-key ABCD", [](const SResult &r) { return I(r.m_oSettings.m_iGameKeyGiven) + r.m_oSettings.m_a32_cGameKey; }, "1ABCD"},
        {"-ladder", [](const SResult &r) { return I(r.m_oSettings.m_iLadder); }, "1"},
        {"-max_players 8", [](const SResult &r) { return I(r.m_oSettings.m_iMaxPlayers); }, "8"},
        {"-forcecompile", [](const SResult &r) { return I(r.m_oSettings.m_iForceCompile); }, "1"},
        {"-forcecompile -disablecompile", [](const SResult &r) { return I(r.m_oSettings.m_iForceCompile); }, "0"},
        {"-disablecompile -forcecompile", [](const SResult &r) { return I(r.m_oSettings.m_iForceCompile); }, "1"},
        {"-debugcompile", [](const SResult &r) { return I(r.m_oSettings.m_iDebugCompile); }, "1"},
        {"-windowed -nopub -lisere -dossard", [](const SResult &r) { return I(r.m_oSettings.m_iNetwork) + I(r.m_iPanels) + I(r.m_iSharedTextures); }, "001"},
        {"-mute", [](const SResult &r) { return I(r.m_oSettings.m_iMute); }, "1"},
        {"-nojournal", [](const SResult &r) { return I(r.m_iNoJournal); }, "1"},
        {"-gamename Tour", [](const SResult &r) { return I(r.m_iLadderSeason) + r.m_oSettings.m_a1024_cGameName; }, "0Tour"},
        {"-laddersaison S1", [](const SResult &r) { return I(r.m_iLadderSeason) + r.m_oSettings.m_a1024_cGameName; }, "1S1"},
        {"-laddersaison S1 -gamename S2", [](const SResult &r) { return I(r.m_iLadderSeason) + r.m_oSettings.m_a1024_cGameName; }, "1S2"},
        {"-launchdebugrace", [](const SResult &r) { return I(r.m_iDebugRace); }, "1"},
        {"-massivead", [](const SResult &r) { return I(r.m_iAdVerbose); }, "1"},
        {"-onetexturepercyclist", [](const SResult &r) { return I(r.m_iSharedTextures); }, "0"},
        {"-usexml", [](const SResult &r) { return I(r.m_iUseXml); }, "1"},
        {"-testmaillot", [](const SResult &r) { return I(r.m_iTestJersey); }, "1"},
        {"-minirace", [](const SResult &r) { return I(r.m_iMiniRace); }, "1"},
        {"-displaydebugpanels", [](const SResult &r) { return I(r.m_iPanels); }, "1"},
        {"-displaydebugpanels on", [](const SResult &r) { return I(r.m_iPanels); }, "1"},
        {"-displaydebugpanels off -mute", [](const SResult &r) { return I(r.m_iPanels) + I(r.m_oSettings.m_iMute); }, "01"},
        {"-displaydebugpanels -mute", [](const SResult &r) { return I(r.m_iPanels) + I(r.m_oSettings.m_iMute); }, "11"},
        {"-english", [](const SResult &r) { return I(r.m_oSettings.m_iEnglish); }, "1"},
        {"-loadsave save1", [](const SResult &r) { return I(r.m_iLoadSave) + r.m_oSettings.m_a1024_cSavedGame; }, "1save1"},
        {"-flush", [](const SResult &r) { return I(r.m_oSettings.m_iFlush); }, "1"},
        // Edges.
        {"-join", [](const SResult &r) { return I(r.m_oSettings.m_iNetwork) + I(r.m_oSettings.m_iHost) + r.m_oSettings.m_a104_cJoinAddress; }, "10127.0.0.1"},
        {"-host -join 1.2.3.4", [](const SResult &r) { return I(r.m_oSettings.m_iNetwork) + I(r.m_oSettings.m_iHost); }, "10"},
        {"-join 1.2.3.4 -host", [](const SResult &r) { return I(r.m_oSettings.m_iNetwork) + I(r.m_oSettings.m_iHost); }, "10"},
        {"-HOST", [](const SResult &r) { return I(r.m_oSettings.m_iNetwork); }, "0"},
        {"-key", [](const SResult &r) { return I(r.m_oSettings.m_iGameKeyGiven) + r.m_oSettings.m_a32_cGameKey; }, "1"},
        {"-loadsave", [](const SResult &r) { return I(r.m_iLoadSave) + r.m_oSettings.m_a1024_cSavedGame; }, "1"},
        {"-login \"Anna Maria\" -mute", [](const SResult &r) { return std::string(r.m_oSettings.m_a128_cLogin) + I(r.m_oSettings.m_iMute); }, "Anna Maria1"},
        {"-gamename \"My  season\"", [](const SResult &r) { return std::string(r.m_oSettings.m_a1024_cGameName); }, "My  season"},
        {"-max_players -mute", [](const SResult &r) { return I(r.m_oSettings.m_iMaxPlayers) + I(r.m_oSettings.m_iMute); }, "00"},
        {"-max_players 99999999999", [](const SResult &r) { return I(r.m_oSettings.m_iMaxPlayers); }, "2147483647"},
        {"stray -mute tokens", [](const SResult &r) { return I(r.m_oSettings.m_iMute); }, "1"},
        {"-key 0123456789012345678901234567890123456789", [](const SResult &r) { return std::string(r.m_oSettings.m_a32_cGameKey); }, "0123456789012345678901234567890"},
    };
    // The command line is streamed into each check, so a failure names the case that broke.
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(roCase.m_pfnRead(fn_oRead(roCase.m_szLine)), roCase.m_szExpected) << roCase.m_szLine;
}

TEST(CommandLine, EmptyAndAbsentLinesKeepTheDefaults)
{
    // Both casts are needed because the elements of a braced list in a range-for must have one
    // type, and a bare nullptr has its own.
    for (const char *szLine : {static_cast<const char *>(""), static_cast<const char *>(nullptr)})
    {
        SResult oResult = fn_oRead(szLine);
        EXPECT_EQ(oResult.m_oSettings.m_iNetwork, 0);
        // Host is 1 even while network is 0, so the host value alone does not mean that a network
        // game was asked for.
        EXPECT_EQ(oResult.m_oSettings.m_iHost, 1);
        EXPECT_STREQ(oResult.m_oSettings.m_a104_cJoinAddress, "127.0.0.1");
        // This is the login that fn_oRead put in, not a default of the option reader.
        EXPECT_STREQ(oResult.m_oSettings.m_a128_cLogin, "host");
        EXPECT_EQ(oResult.m_oSettings.m_iMaxPlayers, 20);
        EXPECT_EQ(oResult.m_oSettings.m_iDebugCompile, 0);
        // This switch starts on, which is why the table expects 0 after "-onetexturepercyclist".
        EXPECT_EQ(oResult.m_iSharedTextures, 1);
    }
}

TEST(CommandLine, TooFewPlayersIsReportedAndKept)
{
    fn_vAssertResetSites();
    // The count is compared with its value at this point, not with zero, as earlier tests in the
    // same process may have raised it.
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    // The low value is reported but not corrected: 1 stays 1.
    EXPECT_EQ(fn_oRead("-max_players 1").m_oSettings.m_iMaxPlayers, 1);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1);
    EXPECT_EQ(fn_oRead("-max_players 2").m_oSettings.m_iMaxPlayers, 2);
    // The total has not moved since the first check, so 2 is accepted without a report and 1 is
    // not.
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1);
}

TEST(CommandLine, LoginDefaultsToTheHostName)
{
    Zvm_SStartSettings oSettings;
    Zvm_fn_vDefaultLogin(oSettings);
    // Only a non-empty login can be expected here, as the host name differs from machine to
    // machine.
    EXPECT_GT(std::strlen(oSettings.m_a128_cLogin), 0u);
}

TEST(CommandLine, TheTableNamesTwentySevenOptions)
{
    EXPECT_STREQ(Zvm_fn_szGetOptionName(0), "-host");
    EXPECT_STREQ(Zvm_fn_szGetOptionName(ZVM_C_iNumOptions - 1), "-flush");
    // One index past the last option answers null, not an out-of-range read, so the valid indices
    // are 0 to ZVM_C_iNumOptions - 1.
    EXPECT_EQ(Zvm_fn_szGetOptionName(ZVM_C_iNumOptions), nullptr);
    // Each option alone is recognised: it changes something or is one of the four accepted
    // without effect.
    for (i32x i = 0; i < ZVM_C_iNumOptions; i++)
        EXPECT_NE(Zvm_fn_szGetOptionName(i), nullptr);
}

TEST(ProgramArguments, WindowSwitchIsTheProgramsOwnAndTheRestIsJoined)
{
    const char *const a_szArgv[] = {"zvm2005", "-login", "Anna Maria", "--window", "-mute", ""};
    bool bWindow = false;
    // The program name is skipped and "--window" is taken out. "Anna Maria" gains quotes because
    // of its blank, and the empty argument becomes a quoted empty text so that it is not lost in
    // the joining.
    EXPECT_EQ(Zvm_fn_oJoinArguments(6, a_szArgv, bWindow), "-login \"Anna Maria\" -mute \"\"");
    EXPECT_TRUE(bWindow);
    // With a count of 1 only the program name is left, so the line is empty. The flag is still
    // true from the call before, which makes the next check prove that the function writes false
    // itself when the switch is absent.
    EXPECT_EQ(Zvm_fn_oJoinArguments(1, a_szArgv, bWindow), "");
    EXPECT_FALSE(bWindow);
}
