// The assertion handler: mode words, logged texts, the dialog and its answers,
// silenced sites and the limit of remembered sites.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "platform/Plat_Debug.h"
#include <gtest/gtest.h>
#include <thread>

namespace
{
// Drives the assertion handler through its off, log and dialog modes and judges it by its return
// value, its report and message box counters, and the text that a debug output hook collects. The
// fixture gives each test an empty site table, a log in a temporary folder and that hook, then
// puts the process-wide modes back. The counters are not reset, so tests compare them with values
// read beforehand. Dialogs are answered by a preset button, so nothing waits for a user.
class AssertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_a2_iSavedMode[0] = g_a2_iAssertMode[0];
        m_a2_iSavedMode[1] = g_a2_iAssertMode[1];
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("assert").c_str(), 0, 1);
        fn_vAssertResetSites();
        // Installed after the log is opened, so m_oOutput starts empty whatever the opening
        // writes.
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) { m_oOutput += _szText; });
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        Plat_fn_vSetDebugOutputHook(nullptr);
        Plat_fn_vSetMessageBoxAnswer(0);
        fn_vAssertResetSites();
        Log::m_fn_vClose();
        g_a2_iAssertMode[0] = m_a2_iSavedMode[0];
        g_a2_iAssertMode[1] = m_a2_iSavedMode[1];
    }
    static bool s_fn_bFails(i32x _iLine, const char *_szFile)
    {
        return fn_bAssertGeneral(ASSERT_C_iKindAssert, _iLine, _szFile, "a == b", "values differ");
    }

    Test_CTempFolder m_oFolder;
    std::string m_oOutput;
    i32x m_a2_iSavedMode[2];
};

// Counts calls of fn_szCountedMessage over the whole process; a test that reads it sets it to 0
// first.
i32x g_iEvaluations = 0;
const char *fn_szCountedMessage()
{
    ++g_iEvaluations;
    return "counted";
}
} // namespace

TEST_F(AssertTest, OffModeEvaluatesNeitherConditionNorMessage)
{
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff);
    i32x iConditionEvaluations = 0;
    g_iEvaluations = 0;
    ui32x uiReports = fn_uiAssertGetReportCount();
    ui32x uiBoxes = Plat_fn_uiGetMessageBoxCount();
    // Both conditions would be false if evaluated (1 < 0), so a macro that looked at them would
    // change the counter and also report.
    ZV_ASSERT(++iConditionEvaluations < 0, fn_szCountedMessage());
    ZV_WARNING(++iConditionEvaluations < 0, fn_szCountedMessage());
    EXPECT_EQ(iConditionEvaluations, 0);
    EXPECT_EQ(g_iEvaluations, 0);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports);
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiBoxes);
    EXPECT_EQ(m_oOutput, "");
}

TEST_F(AssertTest, LogModeLogsKindTextWithoutTrailingNewLines)
{
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog);
    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeLog);
    g_iEvaluations = 0;
    ui32x uiBoxes = Plat_fn_uiGetMessageBoxCount();
    ZV_ASSERT(1 + 1 == 3, "sum is wrong\n\n");
    ZV_WARNING(2 > 3, fn_szFormat("count %d", 4));
    // The condition holds, so the message argument must not be evaluated: g_iEvaluations stays 0
    // below.
    ZV_ASSERT(true, fn_szCountedMessage());
    EXPECT_EQ(m_oOutput, "ASSERT ! sum is wrong (1 + 1 == 3)\nWARNING ! count 4 (2 > 3)\n");
    EXPECT_EQ(g_iEvaluations, 0);
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiBoxes);
    EXPECT_FALSE(fn_bAssertGeneral(ASSERT_C_iKindAssert, 1, "f.cpp", "c\n", "m"));
    EXPECT_STREQ(Log::m_fn_szGetLocationFile(), "f.cpp");
}

TEST_F(AssertTest, UnknownModeOrKindDoesNothing)
{
    fn_vAssertSetMode(ASSERT_C_iKindAssert, 7);
    EXPECT_FALSE(s_fn_bFails(10, "a.cpp"));
    // Kinds 5 and -1 have no entry among the two mode words, so the handler has to reject them
    // before any mode applies.
    EXPECT_FALSE(fn_bAssertGeneral(5, 10, "a.cpp", "c", "m"));
    EXPECT_FALSE(fn_bAssertGeneral(-1, 10, "a.cpp", "c", "m"));
    EXPECT_EQ(m_oOutput, "");
}

TEST_F(AssertTest, DialogShowsTheSiteAndFollowsTheAnswer)
{
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeDialog);
    // Default button is Ignore: logged, shown, no break.
    EXPECT_FALSE(s_fn_bFails(12, "game.cpp"));
    // The log line is put out before the box opens, and both pass through the same hook, so their
    // order is checked too.
    EXPECT_EQ(m_oOutput, "ASSERT ! values differ (a == b)\n"
                         "[message box] Assert Message Window: File\t\t : game.cpp\n\n Line number\t : 12\n\n"
                         " Condition\t : a == b\n\n values differ \n\n \n");
    Plat_fn_vSetMessageBoxAnswer(PLAT_IDRETRY);
    EXPECT_TRUE(s_fn_bFails(12, "game.cpp"));
    Plat_fn_vSetMessageBoxAnswer(PLAT_IDIGNORE);
    EXPECT_FALSE(s_fn_bFails(12, "game.cpp"));
}

TEST_F(AssertTest, AbortSilencesOnlyThatSite)
{
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeDialog);
    Plat_fn_vSetMessageBoxAnswer(PLAT_IDABORT);
    ui32x uiBoxes = Plat_fn_uiGetMessageBoxCount();
    EXPECT_FALSE(s_fn_bFails(30, "site.cpp"));
    // With Retry preset, a false result can come only from the silenced site and not from the
    // answer.
    Plat_fn_vSetMessageBoxAnswer(PLAT_IDRETRY);
    ui32x uiReports = fn_uiAssertGetReportCount();
    EXPECT_FALSE(s_fn_bFails(30, "site.cpp"));
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports) << "a silenced site is not even logged";
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiBoxes + 1);
    // Same line in another file, and another line in the same file, are other sites; file names match exactly.
    EXPECT_TRUE(s_fn_bFails(30, "Site.cpp"));
    EXPECT_TRUE(s_fn_bFails(31, "site.cpp"));
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiBoxes + 3);
}

TEST_F(AssertTest, AfterTheSiteTableFillsDialogAssertionsAreOnlyLogged)
{
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeDialog);
    Plat_fn_vSetMessageBoxAnswer(PLAT_IDRETRY);
    ui32x uiBoxes = Plat_fn_uiGetMessageBoxCount();
    for (i32x iLine = 1; iLine < ASSERT_C_iMaxSites; ++iLine)
        EXPECT_TRUE(s_fn_bFails(iLine, "many.cpp"));
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiBoxes + 255);
    ui32x uiReports = fn_uiAssertGetReportCount();
    // The site that fills the table already goes without a box, and from then on known sites do
    // too. All three failures still count as reports.
    EXPECT_FALSE(s_fn_bFails(256, "many.cpp")); // the 256th distinct site
    EXPECT_FALSE(s_fn_bFails(1, "many.cpp"));   // a known site
    EXPECT_FALSE(s_fn_bFails(999, "other.cpp"));
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiBoxes + 255);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 3);
}

TEST_F(AssertTest, AssertionRaisedWhileADialogIsOpenIsDropped)
{
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeDialog);
    Plat_fn_vSetMessageBoxAnswer(PLAT_IDRETRY);
    // Starts as true, so the false expected below also proves that the nested assertion was really
    // raised.
    bool bNestedResult = true;
    ui32x uiReportsInside = 0, uiReportsBefore = 0;
    Plat_fn_vSetDebugOutputHook([&](const char *_szText) {
        // The outer assertion's log line reaches this hook first, while no dialog is open yet. The
        // prefix test lets it pass, so the nested failure is raised only from within the box.
        if (std::string(_szText).rfind("[message box]", 0) == 0)
        {
            uiReportsBefore = fn_uiAssertGetReportCount();
            bNestedResult = s_fn_bFails(2, "inner.cpp");
            uiReportsInside = fn_uiAssertGetReportCount();
        }
    });
    EXPECT_TRUE(s_fn_bFails(1, "outer.cpp"));
    EXPECT_FALSE(bNestedResult);
    EXPECT_EQ(uiReportsInside, uiReportsBefore);
    // The dialog is closed again: the next assertion gets its own.
    Plat_fn_vSetDebugOutputHook(nullptr);
    EXPECT_TRUE(s_fn_bFails(2, "inner.cpp"));
}

TEST_F(AssertTest, OverlongDialogTextIsCut)
{
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeDialog);
    std::string oLong(5000, 'm');
    fn_bAssertGeneral(ASSERT_C_iKindAssert, 3, "long.cpp", "c", oLong.c_str());
    // The log line with the full message comes first in m_oOutput, so the box text has to be
    // searched for.
    size_t uiBox = m_oOutput.find("[message box] Assert Message Window: ");
    ASSERT_NE(uiBox, std::string::npos);
    std::string oBoxText = m_oOutput.substr(uiBox + strlen("[message box] Assert Message Window: "));
    EXPECT_EQ(oBoxText.size(), 2047u + 1u); // text plus the box's own line end
}

TEST_F(AssertTest, AssertionsFailingOnTwoThreadsAtOnceAreEachReportedAndShown)
{
    // The bank streaming threads fail assertions while the main thread does: every failure is
    // counted, logged and shown, and each site is remembered once.
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeDialog);
    // The fixture's hook appends to one std::string, which has no locking of its own, so it is
    // removed before the second thread starts.
    Plat_fn_vSetDebugOutputHook(nullptr);
    Plat_fn_vSetMessageBoxAnswer(PLAT_IDIGNORE);
    const ui32x uiReports = fn_uiAssertGetReportCount(), uiBoxes = Plat_fn_uiGetMessageBoxCount();
    const i32x iFailures = 2000;
    auto fn_vFail = [](const char *_szFile) {
        for (i32x i = 0; i < iFailures; ++i)
            s_fn_bFails(1 + i % 100, _szFile);
    };
    std::thread oOther(fn_vFail, "streaming.cpp");
    fn_vFail("main.cpp");
    oOther.join();
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 2 * iFailures);
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiBoxes + 2 * iFailures);
    // 200 distinct sites so far: 55 more fill the table, the next is only logged.
    Plat_fn_vSetMessageBoxAnswer(PLAT_IDRETRY);
    for (i32x iLine = 1; iLine <= 55; ++iLine)
        EXPECT_TRUE(s_fn_bFails(iLine, "more.cpp"));
    EXPECT_FALSE(s_fn_bFails(56, "more.cpp"));
}
