// The text log: part roll-over, old parts, indentation and sections, prefixes, banners,
// progress bars, re-entry, and the rotating formatting buffers.
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "platform/Plat_Debug.h"
#include <gtest/gtest.h>
#include <cstring>
#include <regex>
#include <thread>

namespace
{
// Wraps a variable argument list in a va_list, because fn_vFormatToString takes the list already
// opened. va_end has to wait until that call has returned.
void fn_vToString(std::string &_roString, const char *_szFormat, ...)
{
    va_list oArgs;
    va_start(oArgs, _szFormat);
    fn_vFormatToString(_roString, _szFormat, oArgs);
    va_end(oArgs);
}

// Cuts the text at each '\n' and drops the newline itself. A newline at the very end adds no empty
// last line, while an empty line in the middle is kept: "a\n\nb\n" gives "a", "", "b". Empty text
// gives an empty vector.
std::vector<std::string> fn_oSplitLines(const std::string &_roText)
{
    std::vector<std::string> oLines;
    size_t uiStart = 0;
    while (uiStart < _roText.size())
    {
        size_t uiEnd = _roText.find('\n', uiStart);
        if (uiEnd == std::string::npos)
            uiEnd = _roText.size();
        oLines.push_back(_roText.substr(uiStart, uiEnd - uiStart));
        // When no newline was found, uiEnd equals the text size, so this moves past the end and
        // stops the loop.
        uiStart = uiEnd + 1;
    }
    return oLines;
}

// Each test gets its own log in its own temporary folder; the log is closed afterwards.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log is reached through Log:: and not through an object of this fixture, so its part
        // number would carry over from one test to the next. It is reset on both sides of a test
        // so that each starts at part 0.
        Log::m_fn_vResetPartCounter();
        m_oBase = m_oFolder.m_fn_oPath("run");
    }
    void TearDown() override
    {
        // Some tests close the log themselves, so it is closed here only if still enabled. This
        // also covers a failed ASSERT, which leaves the test body early with the log open.
        // TearDown runs before m_oFolder is destroyed, so the log lets go of its file first.
        if (Log::m_fn_bIsEnabled())
            Log::m_fn_vClose();
        Log::m_fn_vResetPartCounter();
    }
    // Mode 1 is the flush mode that moves on to new part files, mode 0 keeps a single file open
    // for everything. The last argument bounds the old parts removed on opening: with 128,
    // run_127.log goes and run_128.log stays.
    void m_fn_vOpen(i32x _iWriteMode) { Log::m_fn_vOpen(m_oBase.c_str(), _iWriteMode, 128); }
    // Text written after the opening banner (three writes: separator, text, separator).
    std::string m_fn_oBody()
    {
        // In mode 0 the newest text may still sit in the buffer of the open file, so it is flushed
        // before the file is read back through a second handle.
        Log::m_fn_poFlush();
        std::string oText = Test_CTempFolder::s_fn_oReadFile(m_oBase + ".log");
        std::string oSeparator = std::string(159, '_') + "\n\n";
        size_t uiPos = oText.find(oSeparator);
        // The banner holds the separator twice, and the body starts after the second one. If the
        // first search fails, uiPos + 1 wraps to 0, the second search fails as well, and the whole
        // text is returned, which makes the failing comparison readable. Only the ".log" file of
        // part 0 is read, so callers must stay below the roll-over in mode 1.
        uiPos = oText.find(oSeparator, uiPos + 1);
        return uiPos == std::string::npos ? oText : oText.substr(uiPos + oSeparator.size());
    }

    Test_CTempFolder m_oFolder;
    std::string m_oBase;
};
} // namespace

TEST_F(LogTest, FlushModeStartsNextPartFileAfter10001Writes)
{
    m_fn_vOpen(1);
    // The banner made 3 writes; fill part 0 up to its 10001st write.
    i32x iWritten = Log::m_fn_iGetLineCounter();
    EXPECT_EQ(iWritten, 3);
    // Runs from 3 to 9999 and so adds 9997 writes, which brings the count to 10000, one short of
    // the roll-over.
    for (; iWritten < 10000; ++iWritten)
        Log::m_fn_poPrintRaw("line %d\n", iWritten + 1);
    EXPECT_EQ(Log::m_fn_iGetPartNumber(), 0);
    // The write that crosses the limit still belongs to the old part. The switch comes after it,
    // so the part number is already 1 and the counter back at 0 when the call returns.
    Log::m_fn_poPrintRaw("write 10001\n");
    EXPECT_EQ(Log::m_fn_iGetPartNumber(), 1);
    EXPECT_EQ(Log::m_fn_iGetLineCounter(), 0);
    Log::m_fn_poPrintRaw("write 10002\n");

    // Both files are read while the log is open and without a flush, so the test also relies on
    // mode 1 putting each write on disk at once.
    std::string oPart0 = Test_CTempFolder::s_fn_oReadFile(m_oBase + ".log");
    std::string oPart1 = Test_CTempFolder::s_fn_oReadFile(m_oBase + "_001.log");
    EXPECT_EQ(Log::m_fn_oGetFileName(1), m_oBase + "_001.log");
    // Guards the subtraction below: with fewer than 12 bytes the unsigned size would wrap. "write
    // 10001\n" is exactly 12 characters long.
    ASSERT_GE(oPart0.size(), 12u);
    EXPECT_EQ(oPart0.substr(oPart0.size() - 12), "write 10001\n");
    // Comparing the whole file shows that a follow-up part gets no banner of its own.
    EXPECT_EQ(oPart1, "write 10002\n");
}

TEST_F(LogTest, KeptOpenFileReceivesEverythingAcrossParts)
{
    m_fn_vOpen(0);
    // With the 3 banner writes this makes 10013, which passes the limit of 10001 once. The part
    // number therefore rises to 1 in this mode too, although no second file appears.
    for (i32x i = 0; i < 10010; ++i)
        Log::m_fn_poPrintRaw("x\n");
    EXPECT_EQ(Log::m_fn_iGetPartNumber(), 1);
    // Closing has to come before the read: it hands over whatever the open file still buffers and
    // writes the "log ends - " text that is looked for below.
    Log::m_fn_vClose();
    EXPECT_FALSE(Plat_fn_bFileExists((m_oBase + "_001.log").c_str()));
    std::string oText = Test_CTempFolder::s_fn_oReadFile(m_oBase + ".log");
    // Neither the opening nor the closing text contains an 'x', so the count is exactly the number
    // of loop writes.
    EXPECT_EQ(std::count(oText.begin(), oText.end(), 'x'), 10010);
    EXPECT_NE(oText.find("log ends - "), std::string::npos);
}

TEST_F(LogTest, OpeningDeletesOldPartsBeforeTheBanner)
{
    // The names cover the base file, the first and last part numbers inside the limit of 128, and
    // the first number outside it.
    const char *a_szNames[] = {"run.log", "run_001.log", "run_127.log", "run_128.log"};
    for (const char *szName : a_szNames)
    {
        FILE *pfFile = Plat_fn_pfOpen(m_oFolder.m_fn_oPath(szName).c_str(), "w");
        ASSERT_NE(pfFile, nullptr);
        fputs("old run\n", pfFile);
        fclose(pfFile);
    }
    m_fn_vOpen(1);
    EXPECT_FALSE(Plat_fn_bFileExists(m_oFolder.m_fn_oPath("run_001.log").c_str()));
    EXPECT_FALSE(Plat_fn_bFileExists(m_oFolder.m_fn_oPath("run_127.log").c_str()));
    EXPECT_TRUE(Plat_fn_bFileExists(m_oFolder.m_fn_oPath("run_128.log").c_str()));
    std::string oText = Test_CTempFolder::s_fn_oReadFile(m_oBase + ".log");
    // The base file is started anew and not appended to, so its former content must be gone.
    EXPECT_EQ(oText.find("old run"), std::string::npos);
    // Separator, banner line with the asctime-style date, separator.
    std::regex oBanner(std::string(159, '_') + "\n\nlog begins - [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n" +
                       std::string(159, '_') + "\n\n");
    // regex_match has to cover the entire file, so any text before or after the banner fails the
    // test. The pattern [ 0-9]\d lets a one-digit day be padded with a space.
    EXPECT_TRUE(std::regex_match(oText, oBanner)) << oText;
}

TEST_F(LogTest, WritesWhileDisabledAreDropped)
{
    m_fn_vOpen(1);
    Log::m_fn_vClose();
    // Both reference values are taken after the close, because closing writes to the log itself.
    i32x iCounter = Log::m_fn_iGetLineCounter();
    std::string oBefore = Test_CTempFolder::s_fn_oReadFile(m_oBase + ".log");
    Log::m_fn_poPrintLine("dropped");
    EXPECT_EQ(Log::m_fn_iGetLineCounter(), iCounter);
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(m_oBase + ".log"), oBefore);
}

TEST_F(LogTest, IndentStringHasBarsEveryFourColumns)
{
    // Each open section adds four columns, with its bar in the second of them. Two sections give "
    // |   |  ", 8 characters with bars at columns 1 and 5 counted from 0.
    struct
    {
        i32x m_iSections;
        const char *m_szIndent;
    } a_oCases[] = {{0, ""}, {1, " |  "}, {2, " |   |  "}, {3, " |   |   |  "}};
    m_fn_vOpen(1);
    for (const auto &roCase : a_oCases)
    {
        for (i32x i = 0; i < roCase.m_iSections; ++i)
            Log::m_fn_poBeginSection("s");
        EXPECT_EQ(Log::m_fn_iGetIndentLevel(), 4 * roCase.m_iSections);
        EXPECT_STREQ(Log::m_fn_poGetIndent(), roCase.m_szIndent);
        // The log stays open across the cases, so the sections must be closed again for the next
        // case to start from level 0.
        for (i32x i = 0; i < roCase.m_iSections; ++i)
            Log::m_fn_poEndSection("s");
    }
}

TEST_F(LogTest, SectionsFrameTheirLinesAndNeverIndentBelowZero)
{
    m_fn_vOpen(1);
    Log::m_fn_poBeginSection("Loading");
    Log::m_fn_poPrintLine("item %d", 7);
    Log::m_fn_poEndSection("Loading");
    // An end without a begin still writes its three frame lines, but the level stays at 0 and does
    // not drop to -4. The "after" line below would show a wrong indentation.
    Log::m_fn_poEndSection("unbalanced");
    EXPECT_EQ(Log::m_fn_iGetIndentLevel(), 0);
    Log::m_fn_poPrintLine("after");
    // A begin writes an empty line, the title and a bar; an end writes a bar, the title and an
    // empty line. Title lines sit at the outer level, and only lines between begin and end carry
    // the " |  " indentation.
    std::vector<std::string> oExpected = {"", " +- Loading", " |", " |  item 7", " |", " +- Loading", "",
                                          " |", " +- unbalanced", "", "after"};
    EXPECT_EQ(fn_oSplitLines(m_fn_oBody()), oExpected);
}

TEST_F(LogTest, ScopedBlockOpensAndClosesItsSection)
{
    m_fn_vOpen(1);
    {
        // The constructor only takes the location. The section is opened by m_fn_vBegin and closed
        // by the destructor at the end of the scope.
        Log_CBlock oBlock(__LINE__, __FILE__);
        oBlock.m_fn_vBegin("Physics");
        EXPECT_EQ(Log::m_fn_iGetIndentLevel(), 4);
    }
    {
        // A block that was never begun must not write an end either; the expected lines below hold
        // a single block.
        Log_CBlock oUnused(__LINE__, __FILE__);
    }
    EXPECT_EQ(Log::m_fn_iGetIndentLevel(), 0);
    std::vector<std::string> oExpected = {"", " +- Begin block: Physics", " |", " |", " +- End block: Physics", ""};
    EXPECT_EQ(fn_oSplitLines(m_fn_oBody()), oExpected);
}

TEST_F(LogTest, PrefixAppliesToOneLineAfterTheIndentation)
{
    m_fn_vOpen(1);
    Log::m_fn_poBeginSection("s");
    // The prefix is used up by this print, which ends without a newline. The following "b" is a
    // print of its own and gets the indentation again in the middle of the line, but no prefix.
    // The raw print gets neither.
    Log::m_fn_poSetPrefix("Video player > ")->m_fn_poPrint("%s", "a");
    Log::m_fn_poPrintStringLine("b");
    Log::m_fn_poPrintRaw("raw\n");
    std::string oBody = m_fn_oBody();
    EXPECT_NE(oBody.find(" |  Video player > a |  b\nraw\n"), std::string::npos) << oBody;
}

TEST_F(LogTest, LocationLockKeepsTheLockedSiteForOneCall)
{
    Log::m_fn_poSetLocationLocked(42, "site.cpp");
    Log::m_fn_poSetLocation(7, "caller.cpp");
    EXPECT_EQ(Log::m_fn_iGetLocationLine(), 42);
    EXPECT_STREQ(Log::m_fn_szGetLocationFile(), "site.cpp");
    Log::m_fn_poSetLocation(8, "caller.cpp");
    EXPECT_EQ(Log::m_fn_iGetLocationLine(), 8);
}

TEST_F(LogTest, ProgressBarWidthScaleAndMarks)
{
    // The width is rounded down to a multiple of 10 and is at least 30: 45 becomes 40, 39 becomes
    // 30, and 0 or -5 become 30.
    struct
    {
        i32x m_iAskedWidth;
        i32x m_iWidth;
    } a_oCases[] = {{0, 30}, {29, 30}, {30, 30}, {39, 30}, {45, 40}, {50, 50}, {-5, 30}};
    for (const auto &roCase : a_oCases)
    {
        // Opening anew for each case restarts the file, so the body holds the lines of one bar
        // only.
        m_fn_vOpen(1);
        Log_CProgressBar oBar(10, roCase.m_iAskedWidth);
        oBar.m_fn_vUpdate(5);
        std::vector<std::string> oLines = fn_oSplitLines(m_fn_oBody());
        ASSERT_EQ(oLines.size(), 3u);
        // Extra columns per tenth beyond the 3 of the narrowest bar. Width 50 gives 2, so each
        // tenth of the ruler is 4 dashes and a bar, 5 columns in all. The labels take 3 spaces and
        // 2 digits, the same 5 columns.
        i32x iGap = (roCase.m_iWidth - 30) / 10;
        std::string oScale = "0", oRuler = "|";
        for (i32x i = 10; i <= 100; i += 10)
        {
            oScale += std::string(iGap + 1, ' ') + std::to_string(i);
            oRuler += std::string(iGap + 2, '-') + "|";
        }
        EXPECT_EQ(oLines[0], oScale) << roCase.m_iAskedWidth;
        EXPECT_EQ(oLines[1], oRuler) << roCase.m_iAskedWidth;
        // Step 5 of 10 is half the bar, 15 marks for width 30 and 25 for width 50. The unfinished
        // line has no newline yet but still counts as a third line.
        EXPECT_EQ(oLines[2], std::string(roCase.m_iWidth / 2, '|')) << roCase.m_iAskedWidth;
        Log::m_fn_vClose();
    }
}

TEST_F(LogTest, ProgressBarCompletesAtTotalMinusOneAndThenIgnoresUpdates)
{
    m_fn_vOpen(1);
    Log_CProgressBar oBar(100, 45);
    oBar.m_fn_vUpdate(10);
    oBar.m_fn_vUpdate(5); // going back adds nothing
    // Step 99 of 100 is the last index of a loop that counts from 0, and it completes the bar.
    // Plain proportion would give only 40 * 99 / 100 = 39 marks.
    oBar.m_fn_vUpdate(99);
    oBar.m_fn_vUpdate(100);
    Log::m_fn_poPrintRaw("next\n");
    std::vector<std::string> oLines = fn_oSplitLines(m_fn_oBody());
    // The lines are scale, ruler, marks and "next". "next" stands on its own line because
    // completion ended the bar's line, and a second line end from step 100 would add a fifth line.
    ASSERT_EQ(oLines.size(), 4u);
    EXPECT_EQ(oLines[2], std::string(40, '|'));
    EXPECT_EQ(oLines[3], "next");
}

TEST_F(LogTest, ProgressBarWritesEachMarkAsOneWrite)
{
    // Marks count as writes of their own, so a bar moves the part roll-over like the log's other writes.
    m_fn_vOpen(1);
    Log_CProgressBar oBar(100, 30);
    // Taken after the constructor, which already wrote the scale and the ruler.
    i32x iBefore = Log::m_fn_iGetLineCounter();
    oBar.m_fn_vUpdate(49); // 30 x 49 / 100 = 14 marks
    EXPECT_EQ(Log::m_fn_iGetLineCounter(), iBefore + 14);
    oBar.m_fn_vUpdate(99); // 16 more marks and the end of the line
    EXPECT_EQ(Log::m_fn_iGetLineCounter(), iBefore + 14 + 16 + 1);
}

TEST_F(LogTest, ProgressBarOverEmptyTotalDoesNothing)
{
    m_fn_vOpen(1);
    // A total of 0 leaves nothing to divide by. The scale and ruler are still written, but no
    // update adds a mark or a line end.
    Log_CProgressBar oBar(0, 30);
    oBar.m_fn_vUpdate(0);
    oBar.m_fn_vUpdate(1000000);
    EXPECT_EQ(fn_oSplitLines(m_fn_oBody()).size(), 2u);
}

TEST_F(LogTest, NestedWriteFromTheDebugEchoIsDropped)
{
    m_fn_vOpen(1);
    std::string oEchoed;
    // The hook runs while the outer write is in progress. Its own write is dropped before it
    // reaches the file or the echo; otherwise the hook would call itself without end.
    Plat_fn_vSetDebugOutputHook([&oEchoed](const char *_szText) {
        oEchoed += _szText;
        Log::m_fn_poPrintRaw("nested\n");
    });
    Log::m_fn_poPrintRaw("outer\n");
    // The hook refers to a local string, so it is removed before that string goes away and before
    // TearDown closes the log and causes more output.
    Plat_fn_vSetDebugOutputHook(nullptr);
    EXPECT_EQ(oEchoed, "outer\n");
    EXPECT_EQ(m_fn_oBody(), "outer\n");
}

TEST_F(LogTest, LinesFromTwoThreadsAtOnceAreAllWritten)
{
    // The bank streaming threads log while the main thread does: no line is lost to the other
    // thread's write in progress, in either write mode.
    for (i32x iMode : {0, 1})
    {
        SCOPED_TRACE(iMode);
        m_fn_vOpen(iMode);
        // m_fn_oBody reads run.log alone. Mode 0 keeps all lines there whatever their number,
        // while the 1000 lines of mode 1 stay well under the roll-over.
        const i32x iLines = iMode == 0 ? 3000 : 500;
        auto fn_vWrite = [iLines](char _cWho) {
            for (i32x i = 0; i < iLines; ++i)
                Log::m_fn_poPrintLine("%c %d", _cWho, i);
        };
        std::thread oOther(fn_vWrite, 'b');
        fn_vWrite('a');
        oOther.join();
        // Holds the next number expected from each thread, index 0 for 'a' and 1 for 'b'. How the
        // two threads interleave is left open; only the order within each thread is checked.
        std::vector<i32x> a2_iNext(2, 0);
        bool bInOrder = true;
        for (const std::string &roLine : fn_oSplitLines(m_fn_oBody()))
        {
            const i32x iWho = roLine.empty() ? -1 : roLine[0] - 'a';
            if (iWho < 0 || iWho > 1)
                continue;
            // The whole line is compared, so two lines torn into each other, such as "a 1b 1",
            // fail as surely as a missing or repeated number.
            bInOrder = bInOrder && roLine == std::string(1, char('a' + iWho)) + " " + std::to_string(a2_iNext[size_t(iWho)]);
            ++a2_iNext[size_t(iWho)];
        }
        EXPECT_TRUE(bInOrder);
        EXPECT_EQ(a2_iNext[0], iLines);
        EXPECT_EQ(a2_iNext[1], iLines);
        Log::m_fn_vClose();
        Log::m_fn_vResetPartCounter();
    }
}

TEST_F(LogTest, APrefixAndALocationBelongToTheThreadThatSetThem)
{
    // The sound manager prefixes its lines while another thread logs: the prefix goes on its own
    // next line only, and each thread reads back the location it set.
    m_fn_vOpen(0);
    const i32x iLines = 2000;
    // Written by the other thread alone and read here only after join, so a plain bool is enough.
    bool bOtherLocationKept = true;
    std::thread oOther([&] {
        for (i32x i = 0; i < iLines; ++i)
        {
            Log::m_fn_poSetLocation(1000 + i, "streaming/BankLoader.cpp");
            // Set again for every line, since a prefix lasts for one line only.
            Log::m_fn_poSetPrefix("Sound manager > ");
            Log::m_fn_poPrintLine("b %d", i);
            // The line numbers of the two threads overlap between 1000 and 1999, so the file name
            // is compared as well.
            bOtherLocationKept = bOtherLocationKept && Log::m_fn_iGetLocationLine() == 1000 + i &&
                                 std::strcmp(Log::m_fn_szGetLocationFile(), "streaming/BankLoader.cpp") == 0;
        }
    });
    bool bOwnLocationKept = true;
    for (i32x i = 0; i < iLines; ++i)
    {
        Log::m_fn_poSetLocation(i, "main.cpp");
        Log::m_fn_poPrintLine("a %d", i);
        bOwnLocationKept = bOwnLocationKept && Log::m_fn_iGetLocationLine() == i &&
                           std::strcmp(Log::m_fn_szGetLocationFile(), "main.cpp") == 0;
    }
    oOther.join();
    EXPECT_TRUE(bOwnLocationKept);
    EXPECT_TRUE(bOtherLocationKept);
    i32x iPlain = 0, iPrefixed = 0, iWrong = 0;
    // A prefix that slipped onto the main thread's line, or a "b" line without it, matches neither
    // pattern and is counted as wrong.
    for (const std::string &roLine : fn_oSplitLines(m_fn_oBody()))
        if (roLine.rfind("a ", 0) == 0)
            ++iPlain;
        else if (roLine.rfind("Sound manager > b ", 0) == 0)
            ++iPrefixed;
        else if (!roLine.empty())
            ++iWrong;
    EXPECT_EQ(iPlain, iLines);
    EXPECT_EQ(iPrefixed, iLines);
    EXPECT_EQ(iWrong, 0);
}

TEST(LogFormat, SeventeenthCallReusesTheFirstBuffer)
{
    // Keeps the returned pointers and not copies of the text, as the test is about which buffer
    // each call hands out.
    const char *a_szBuffers[17];
    for (i32x i = 0; i < 17; ++i)
        a_szBuffers[i] = fn_szFormat("%d", i);
    for (i32x i = 1; i < 16; ++i)
        EXPECT_NE(a_szBuffers[i], a_szBuffers[0]);
    // Sixteen buffers are used in turn, so call 17 overwrites the text of call 1. A caller may
    // hold a result only until 16 more calls have been made. The text of call 16 is still intact.
    EXPECT_EQ(a_szBuffers[16], a_szBuffers[0]);
    EXPECT_STREQ(a_szBuffers[16], "16");
    EXPECT_STREQ(a_szBuffers[15], "15");
}

TEST(LogFormat, LongResultsAreCutAt8191Characters)
{
    std::string oLong(10000, 'a');
    const char *szResult = fn_szFormat("%s", oLong.c_str());
    // The 8191 characters and the terminating zero together fill 8192 bytes. Longer text is cut
    // and not refused, and the string version below keeps the same limit.
    EXPECT_EQ(strlen(szResult), 8191u);
    std::string oCopy;
    fn_vToString(oCopy, "%s", oLong.c_str());
    EXPECT_EQ(oCopy.size(), 8191u);
    // The string still holds the long text, so this also shows that formatting replaces the
    // content and does not append to it.
    fn_vToString(oCopy, "%d%%", 5);
    EXPECT_EQ(oCopy, "5%");
}
