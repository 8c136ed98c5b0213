// NetPermit against a registry and a firewall loaded by each case: which boxes it shows,
// which applications it adds, what it answers.
#include "tools/netpermit/NP_Authorize.h"
#include "platform/Plat_Debug.h"
#include "platform/firewall/NetFw_Test.h"
#include "platform/registry/Reg_Test.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Drives the title authorisation against a registry, a firewall and message box answers that each
// case sets up itself. The fixture records boxes and report lines, and after every test checks
// that nothing acquired is still held. Two tables cover the flow: one runs the whole program and
// compares boxes, added paths and exit code, the other calls AuthorizeTitle for its outcome and
// result. Single tests then cover registry limits, reporting and the text formatter. The registry,
// the firewall and the box answer outlive a case, so each case has to start from a reset.
const char *const s_szKey = "SOFTWARE\\Ostrane\\";

// Writes one string value under the title's key. A title counts as installed once it has "GameDir"
// or "InstallDir"; "GameExe" alone is not enough.
void Install(const char *_szTitle, const char *_szValue, const char *_szText)
{
    Reg_fn_vSetString(HKEY_LOCAL_MACHINE, (std::string(s_szKey) + _szTitle).c_str(), _szValue, _szText);
}

// SetUp and TearDown run once per test, not once per table row, so the tables repeat the resets in
// their loops.
struct NetPermitTest : testing::Test
{
    std::vector<std::string> m_oBoxes, m_oReport;
    void SetUp() override
    {
        Reg_fn_vReset();
        NetFw_fn_vReset();
        Plat_fn_vSetMessageBoxAnswer(0);
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) {
            std::string oText = _szText;
            // The mark is 14 characters long, and the length less 15 also drops the line's last
            // character, its line end. From "[message box] A: B" and a line end, 19 characters,
            // the 4 of "A: B" remain. Other debug output is ignored.
            if (oText.rfind("[message box] ", 0) == 0)
                m_oBoxes.push_back(oText.substr(14, oText.size() - 15));
        });
        NP_fn_vSetReport([this](const char *_szLine) { m_oReport.push_back(_szLine); });
    }
    // The counts are read before the resets, so they show what the tested code left behind.
    void TearDown() override
    {
        // Every key, interface, string and COM start is given back.
        EXPECT_EQ(Reg_fn_uiGetOpenKeyCount(), 0u);
        EXPECT_EQ(NetFw_fn_iGetLiveObjects(), 0);
        EXPECT_EQ(NetFw_fn_iGetLiveStrings(), 0);
        EXPECT_EQ(NetFw_fn_iGetComDepth(), 0);
        // Both recorders hold a pointer to this fixture, which is destroyed after the test, so
        // they must be taken out here.
        Plat_fn_vSetDebugOutputHook(nullptr);
        Plat_fn_vSetMessageBoxAnswer(0);
        NP_fn_vSetReport(nullptr);
        Reg_fn_vReset();
        NetFw_fn_vReset();
    }
};

// The expected boxes for the title "T", each written as caption, colon and text the way the hook
// records them. They must match to the character, including the blank before and after the "!" in
// the last one.
const std::string s_oAsk = "XP Firewall Configuration: Do you want to authorize T to access internet through windows firewall?";
const std::string s_oNow = "XP Firewall Configuration: Windows will now authorize T to access internet through its firewall!";
const std::string s_oNot = "XP Firewall Configuration: Windows will not authorize T to access internet through its firewall!";
const std::string s_oCould = "Error (XP Firewall Configuration): Windows could not authorize T to access internet through its firewall!";
const std::string s_oBadInstall = "Error (XP Firewall Configuration): T is not correctly installed ! ";
} // namespace

TEST_F(NetPermitTest, TableOfInstallationsFirewallsAndAnswers)
{
    struct SCase
    {
        const char *m_szName;
        // A function and not ready data, because the registry and firewall can only be filled
        // after the loop has reset them.
        std::function<void()> m_fnSetUp; // registry and firewall
        const char *m_szCommandLine;
        i32x m_iAnswer; // 0: the default button (Yes)
        std::vector<std::string> m_oBoxes;
        // Holds only what the run itself added. Entries a case places beforehand do not count, so
        // the enabled entry expects an empty list and the disabled one a fresh addition.
        std::vector<std::string> m_oAdded; // paths
        i32x m_iExit;
    };
    // A case that leaves this out runs on a system without a firewall.
    auto fnFirewall = [] { NetFw_fn_vInstallRecordingFirewall(); };
    // The exit code is 1 only in the two cases that get no profile, either because there is no
    // firewall or because the profile call succeeds with null. A refusal, a No and a missing
    // installation all end with 0. In most rows "Listed" is not installed, which also shows that a
    // quiet title passes without a box.
    const SCase a_oCases[] = {
        {"empty command line: only the list, silently", [&] { fnFirewall(); Install("Listed", "GameDir", "D:\\L"); Install("Listed", "GameExe", "L.exe"); },
         "", 0, {}, {"D:\\L\\L.exe"}, 0},
        {"GameExe missing: the launcher's executable", [&] { fnFirewall(); Install("T", "GameDir", "C:\\G"); },
         "T", 0, {s_oAsk, s_oNow}, {"C:\\G\\PlayDock.exe"}, 0},
        {"InstallDir only", [&] { fnFirewall(); Install("T", "InstallDir", "C:\\I"); Install("T", "GameExe", "g.exe"); },
         "T", 0, {s_oAsk, s_oNow}, {"C:\\I\\g.exe"}, 0},
        {"GameDir before InstallDir", [&] { fnFirewall(); Install("T", "InstallDir", "C:\\I"); Install("T", "GameDir", "C:\\D"); },
         "T", 0, {s_oAsk, s_oNow}, {"C:\\D\\PlayDock.exe"}, 0},
        {"a disabled entry is added again", [&] { fnFirewall(); Install("T", "GameDir", "C:\\G"); NetFw_fn_vAddEntry("C:\\G\\PlayDock.exe", "T", false); },
         "T", 0, {s_oAsk, s_oNow}, {"C:\\G\\PlayDock.exe"}, 0},
        {"an enabled entry needs nothing", [&] { fnFirewall(); Install("T", "GameDir", "C:\\G"); NetFw_fn_vAddEntry("c:\\g\\playdock.exe", "T", true); },
         "T", 0, {}, {}, 0},
        {"the answer No", [&] { fnFirewall(); Install("T", "GameDir", "C:\\G"); },
         "T", PLAT_IDNO, {s_oAsk, s_oNot}, {}, 0},
        {"a title not installed", [&] { fnFirewall(); },
         "T", 0, {s_oBadInstall}, {}, 0},
        {"a key without a folder", [&] { fnFirewall(); Install("T", "GameExe", "g.exe"); },
         "T", 0, {s_oBadInstall}, {}, 0},
        {"a listed title not installed is skipped silently", [&] { fnFirewall(); },
         "", 0, {}, {}, 0},
        {"a trailing backslash is doubled", [&] { fnFirewall(); Install("T", "GameDir", "C:\\G\\"); Install("T", "GameExe", "g.exe"); },
         "T", 0, {s_oAsk, s_oNow}, {"C:\\G\\\\g.exe"}, 0},
        {"the firewall refuses the addition", [&] { fnFirewall(); Install("T", "GameDir", "C:\\G"); NetFw_fn_vFail(NETFW_STEP_ADD, true); },
         "T", 0, {s_oAsk, s_oCould}, {}, 0},
        {"no firewall: no box, nothing added, a failure exit", [&] { Install("T", "GameDir", "C:\\G"); Install("Listed", "GameDir", "D:\\L"); },
         "T", 0, {}, {}, 1},
        {"an empty profile counts as no firewall", [&] { fnFirewall(); NetFw_fn_vFail(NETFW_STEP_NULL_PROFILE, true); Install("T", "GameDir", "C:\\G"); },
         "T", 0, {}, {}, 1},
        {"COM already started in another model still works", [&] { fnFirewall(); NetFw_fn_vSetInitializeResult(RPC_E_CHANGED_MODE); Install("T", "GameDir", "C:\\G"); },
         "T", 0, {s_oAsk, s_oNow}, {"C:\\G\\PlayDock.exe"}, 0},
    };
    const char *const a_szList[] = {"Listed"};
    // Order matters within a row: reset first, then the row's set-up and answer, then the run.
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szName);
        Reg_fn_vReset();
        NetFw_fn_vReset();
        m_oBoxes.clear();
        m_oReport.clear();
        roCase.m_fnSetUp();
        Plat_fn_vSetMessageBoxAnswer(roCase.m_iAnswer);
        // The list has one title, so the count passed is 1. It is handled after the command line's
        // title.
        EXPECT_EQ(NP_fn_iRun(roCase.m_szCommandLine, a_szList, 1), roCase.m_iExit);
        EXPECT_EQ(m_oBoxes, roCase.m_oBoxes);
        std::vector<std::string> oAdded;
        for (const NetFw_SEntry &roEntry : NetFw_fn_roGetAdded())
            oAdded.push_back(roEntry.m_oPath);
        EXPECT_EQ(oAdded, roCase.m_oAdded);
        Plat_fn_vSetMessageBoxAnswer(0);
    }
}

// NP_fn_iRun drops the result and most outcomes, so this table calls AuthorizeTitle itself. It
// shows that true does not mean "added": a declined title returns true, an already authorised one
// false.
TEST_F(NetPermitTest, ResultsFollowTheOutcome)
{
    struct SCase
    {
        const char *m_szName;
        std::function<void()> m_fnSetUp;
        bool m_bQuiet;
        i32x m_iAnswer;
        NP_EOutcome m_eOutcome;
        bool m_bResult;
    };
    // The last three rows break one firewall step each. An unreadable list or a missing
    // application object ends as NotAdded, whereas an unreadable enabled flag only makes the title
    // look unauthorised, so it is added again. The quiet row with the answer No is still added,
    // since the question is never put.
    const SCase a_oCases[] = {
        {"no firewall is not a success", [] { Install("T", "GameDir", "C:\\G"); }, false, 0, NP_eOutcome_NoFirewall, false},
        {"not installed", [] { NetFw_fn_vInstallRecordingFirewall(); }, false, 0, NP_eOutcome_NotInstalled, false},
        {"already authorised", [] { NetFw_fn_vInstallRecordingFirewall(); Install("T", "GameDir", "C:\\G"); NetFw_fn_vAddEntry("C:\\G\\PlayDock.exe", "T", true); },
         false, 0, NP_eOutcome_AlreadyAuthorized, false},
        {"declined", [] { NetFw_fn_vInstallRecordingFirewall(); Install("T", "GameDir", "C:\\G"); }, false, PLAT_IDNO, NP_eOutcome_Declined, true},
        {"added after the question", [] { NetFw_fn_vInstallRecordingFirewall(); Install("T", "GameDir", "C:\\G"); }, false, 0, NP_eOutcome_Added, true},
        {"a quiet title is never asked", [] { NetFw_fn_vInstallRecordingFirewall(); Install("T", "GameDir", "C:\\G"); }, true, PLAT_IDNO, NP_eOutcome_Added, true},
        {"the list cannot be read", [] { NetFw_fn_vInstallRecordingFirewall(); Install("T", "GameDir", "C:\\G"); NetFw_fn_vFail(NETFW_STEP_APPLICATIONS, true); },
         true, 0, NP_eOutcome_NotAdded, false},
        {"no authorised-application object", [] { NetFw_fn_vInstallRecordingFirewall(); Install("T", "GameDir", "C:\\G"); NetFw_fn_vFail(NETFW_STEP_CREATE_APPLICATION, true); },
         true, 0, NP_eOutcome_NotAdded, false},
        {"an unreadable enabled flag is not authorised", [] { NetFw_fn_vInstallRecordingFirewall(); Install("T", "GameDir", "C:\\G"); NetFw_fn_vAddEntry("C:\\G\\PlayDock.exe", "T", true); NetFw_fn_vFail(NETFW_STEP_ENABLED, true); },
         true, 0, NP_eOutcome_Added, true},
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szName);
        Reg_fn_vReset();
        NetFw_fn_vReset();
        roCase.m_fnSetUp();
        Plat_fn_vSetMessageBoxAnswer(roCase.m_iAnswer);
        // The counter is compared with its own earlier value because it may already include boxes
        // from previous rows.
        ui32x uiBoxes = Plat_fn_uiGetMessageBoxCount();
        NP_EOutcome eOutcome = NP_eOutcome_NotAdded;
        EXPECT_EQ(AuthorizeTitle("T", roCase.m_bQuiet, &eOutcome), roCase.m_bResult);
        EXPECT_EQ(eOutcome, roCase.m_eOutcome);
        if (roCase.m_bQuiet)
        {
            EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiBoxes);
        }
    }
}

// Title A has values one byte too long, B has values without a terminator, C has a folder of
// exactly the greatest length, and D has nothing but an unterminated folder.
TEST_F(NetPermitTest, RegistryValuesTooLongOrUnterminatedTakeTheFallbacks)
{
    NetFw_fn_vInstallRecordingFirewall();
    std::string oLong(260, 'x'); // 261 bytes with the terminator
    Install("A", "GameDir", oLong.c_str());
    Install("A", "InstallDir", "C:\\I");
    Install("A", "GameExe", oLong.c_str());
    // The size 6 covers the characters of C:\Raw and leaves out the terminator, so the read is
    // refused although the bytes arrive.
    Reg_fn_vSetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ostrane\\B", "GameDir", REG_SZ, "C:\\Raw", 6);
    Install("B", "InstallDir", "C:\\J");
    Reg_fn_vSetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ostrane\\B", "GameExe", REG_SZ, "b.exe", 5);
    std::string oFits(259, 'y'); // exactly 260 bytes with the terminator
    Install("C", "GameDir", oFits.c_str());
    Reg_fn_vCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ostrane\\D");
    Reg_fn_vSetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ostrane\\D", "GameDir", REG_SZ, "C:\\Raw", 6);
    // All four run quietly, so the additions below come in this order without any question.
    for (const char *szTitle : {"A", "B", "C", "D"})
        AuthorizeTitle(szTitle, true);
    std::vector<std::string> oAdded;
    for (const NetFw_SEntry &roEntry : NetFw_fn_roGetAdded())
        oAdded.push_back(roEntry.m_oPath);
    // A and B fall back to "InstallDir" and to the default executable. C keeps its 259 characters,
    // and the joined path may be longer than the registry buffer because it is built as a string.
    // D adds nothing.
    EXPECT_EQ(oAdded, (std::vector<std::string>{"C:\\I\\PlayDock.exe", "C:\\J\\PlayDock.exe", oFits + "\\PlayDock.exe"}))
        << "D has only an unterminated folder: not installed";
}

TEST_F(NetPermitTest, ListedTitlesAddedSilentlyAreReportedWithTheirPath)
{
    NetFw_fn_vInstallRecordingFirewall();
    Install("Zelvane Elite", "GameDir", "C:\\Zv");
    Install("Zelvane Elite", "GameExe", "Zv.exe");
    // The second title of the real list, "PlayDock", is not installed here. It must stay silent,
    // so exactly one report line is expected.
    EXPECT_EQ(NP_fn_iRun("", g_a_szNetPermitTitles, g_iNumNetPermitTitles), 0);
    EXPECT_EQ(m_oReport, std::vector<std::string>{"NetPermit: Zelvane Elite authorized in the firewall as C:\\Zv\\Zv.exe"});
    EXPECT_TRUE(m_oBoxes.empty());
}

// "T" and the two listed titles each meet the missing firewall, three attempts in all, yet only
// one line may be reported.
TEST_F(NetPermitTest, NoFirewallIsReportedOnce)
{
    Install("T", "GameDir", "C:\\G");
    EXPECT_NE(NP_fn_iRun("T", g_a_szNetPermitTitles, g_iNumNetPermitTitles), 0);
    EXPECT_EQ(m_oReport, std::vector<std::string>{"NetPermit: this system has no Windows firewall; nothing was authorized."});
}

// Works whichever buffer the rotation has reached, since any 16 calls in a row use 16 different
// ones.
TEST(NetPermitFormat, RotatesSixteenBuffersAndCutsLongTexts)
{
    const char *a_szResults[16];
    for (i32x i = 0; i < 16; ++i)
        a_szResults[i] = FormatTemp("%d", i);
    // The texts are read only after all 16 calls, which proves that none has overwritten another.
    for (i32x i = 0; i < 16; ++i)
        EXPECT_EQ(std::string(a_szResults[i]), std::to_string(i));
    // Both sides are plain character pointers, so this compares addresses and not texts.
    EXPECT_EQ(FormatTemp("x"), a_szResults[0]) << "the 17th call reuses the first buffer";
    std::string oLong(9000, 'z');
    // 8192 bytes less the terminator leave 8191 characters of the 9000.
    EXPECT_EQ(std::string(FormatTemp("%s", oLong.c_str())).size(), 8191u);
}
