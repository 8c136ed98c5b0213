// The platform layer: the C run-time generator, clocks, message boxes and the path layer.
#include "platform/Plat_Random.h"
#include "platform/Plat_Clock.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Path.h"
#include <gtest/gtest.h>
#include <string>

// Calls the platform layer directly and compares its answers with fixed values or with what the
// test itself wrote to disk. The clock and message box tests replace process-wide state, such as a
// set time, a scripted counter, an output hook or a preset answer, and put it back before they
// end, because later tests run in the same process. The path tests share a fixture that gives each
// of them a fresh folder tree, and its write and read helpers go through the same open function
// that is under test.
TEST(PlatRandom, RuntimeSequenceAfterSeedOne)
{
    Plat_fn_vSrand(1);
    // The Microsoft C run-time's rand gives this sequence after srand(1); another library's rand
    // would fail on the first value.
    const i32x a_iExpected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (i32x iValue : a_iExpected)
        EXPECT_EQ(Plat_fn_iRand(), iValue);
    // Seeding again must restart the sequence: the next value is the first one, 41, and not the
    // ninth.
    Plat_fn_vSrand(1);
    EXPECT_EQ(Plat_fn_iRand(), 41);
}

TEST(PlatClock, MonotonicMilliseconds)
{
    ui32x uiStart = Plat_fn_uiTimeGetTime();
    i64x llStart = Plat_fn_llQueryPerformanceCounter();
    Plat_fn_vSleep(20);
    // The unsigned difference stays right even if the 32-bit count wraps during the sleep. One
    // millisecond of slack is allowed.
    EXPECT_GE(Plat_fn_uiTimeGetTime() - uiStart, 19u);
    // A hundredth of the frequency is 10 ms of counts, half of the time slept, so the check does
    // not depend on the counter's unit.
    EXPECT_GE(Plat_fn_llQueryPerformanceCounter() - llStart, Plat_fn_llQueryPerformanceFrequency() / 100);
}

TEST(PlatClock, SetMillisecondClockHoldsUntilEnded)
{
    // The value lies 16 ms before the 32-bit wrap. Reading it twice shows that a set clock stands
    // still.
    Plat_fn_vSetTimeGetTime(0xFFFFFFF0u);
    EXPECT_EQ(Plat_fn_uiTimeGetTime(), 0xFFFFFFF0u);
    EXPECT_EQ(Plat_fn_uiTimeGetTime(), 0xFFFFFFF0u);
    Plat_fn_vSetTimeGetTime(5);
    EXPECT_EQ(Plat_fn_uiTimeGetTime(), 5u);
    Plat_fn_vEndTimeGetTimeOverride();
    const ui32x uiReal = Plat_fn_uiTimeGetTime();
    // Being unsigned, the difference would be huge if the clock ran backwards, so this checks both
    // the direction and the size of the step.
    EXPECT_LE(Plat_fn_uiTimeGetTime() - uiReal, 1000u);
}

TEST(PlatClock, ScriptedPerformanceCounter)
{
    ui32x uiEpoch = Plat_fn_uiGetPerformanceCounterEpoch();
    const i64x a_llReadings[] = {500, 700, 700};
    Plat_fn_vScriptPerformanceCounter(a_llReadings, 3, 1000);
    EXPECT_NE(Plat_fn_uiGetPerformanceCounterEpoch(), uiEpoch);
    EXPECT_EQ(Plat_fn_llQueryPerformanceFrequency(), 1000);
    // The readings in order, then one count more per reading, so that waiting loops end.
    for (i64x llExpected : {500, 700, 700, 701, 702})
        EXPECT_EQ(Plat_fn_llQueryPerformanceCounter(), llExpected);
    // Starting the script has already changed the epoch, so it is read again; only then does the
    // next comparison show that ending the script changes it too.
    uiEpoch = Plat_fn_uiGetPerformanceCounterEpoch();
    Plat_fn_vEndPerformanceCounterScript();
    EXPECT_NE(Plat_fn_uiGetPerformanceCounterEpoch(), uiEpoch);
    EXPECT_EQ(Plat_fn_llQueryPerformanceFrequency(), 1000000000LL);
    // 702 was the last scripted reading; the real counter must be past it.
    EXPECT_GT(Plat_fn_llQueryPerformanceCounter(), 702);
}

TEST(PlatDebug, MessageBoxAnswersDefaultButtonWithoutBlocking)
{
    std::string oSeen;
    // The hook holds a reference to the local oSeen, so it has to be removed before the test
    // returns.
    Plat_fn_vSetDebugOutputHook([&](const char *s) { oSeen += s; });
    // The default button decides the answer: the third of Abort, Retry, Ignore is Ignore, and
    // without a DEFBUTTON flag the first button counts, so Yes, No, Cancel answers Yes.
    struct { ui32x m_uiType; i32x m_iAnswer; } a_oCases[] = {
        {PLAT_MB_OK, PLAT_IDOK},
        {PLAT_MB_ABORTRETRYIGNORE | PLAT_MB_DEFBUTTON3, PLAT_IDIGNORE},
        {PLAT_MB_YESNO | PLAT_MB_DEFBUTTON2, PLAT_IDNO},
        {PLAT_MB_YESNOCANCEL, PLAT_IDYES},
    };
    for (auto &roCase : a_oCases)
        EXPECT_EQ(Plat_fn_iMessageBox("text", "Caption", roCase.m_uiType), roCase.m_iAnswer);
    // Without this preset answer the box below would return its first button, Abort.
    Plat_fn_vSetMessageBoxAnswer(PLAT_IDRETRY);
    EXPECT_EQ(Plat_fn_iMessageBox("again", "Caption", PLAT_MB_ABORTRETRYIGNORE), PLAT_IDRETRY);
    Plat_fn_vSetMessageBoxAnswer(0);
    Plat_fn_vSetDebugOutputHook(nullptr);
    EXPECT_NE(oSeen.find("Caption: text"), std::string::npos);
}

// Googletest builds a new fixture object for each test, so no file of one test is seen by the
// next.
class PlatPath : public ::testing::Test
{
protected:
    std::string m_oRoot;
    void SetUp() override
    {
        m_oRoot = Plat_fn_oMakeTempFile("zvpath");
        ASSERT_FALSE(m_oRoot.empty());
        // The call above leaves a real file under the unique name. It has to go before a folder
        // can take that name.
        Plat_fn_bRemoveFile(m_oRoot.c_str());
        ASSERT_TRUE(Plat_fn_bMakeDirectories((m_oRoot + "/Database/Sub").c_str()));
    }
    // Runs after a failed assertion as well. The quotes keep a path with spaces in one piece for
    // the shell.
    void TearDown() override { std::system(("rm -rf '" + m_oRoot + "'").c_str()); }
    void m_fn_vWrite(const std::string &_roPath, const std::string &_roData)
    {
        // Binary mode stores the bytes exactly as given, which the carriage return test relies on.
        FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        fwrite(_roData.data(), 1, _roData.size(), pFile);
        fclose(pFile);
    }
    // Returns the whole content, or "<missing>" if the open fails, so that a missing file differs
    // from an empty one.
    std::string m_fn_oRead(const std::string &_roPath, const char *_szMode)
    {
        FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), _szMode);
        if (!pFile)
            return "<missing>";
        std::string oData;
        // An int, because EOF has to stay distinct from the byte 0xFF.
        int c;
        while ((c = fgetc(pFile)) != EOF)
            oData += (char)c;
        fclose(pFile);
        return oData;
    }
};

TEST_F(PlatPath, BackslashesAndCaseResolveToOneFile)
{
    m_fn_vWrite(m_oRoot + "/Database/Local.cdb", "db");
    const char *a_szNames[] = {"/database/local.cdb", "/./Database/Local.cdb", "\\DATABASE\\LOCAL.CDB",
                               "/Database/Sub/../local.CDB"};
    for (const char *szName : a_szNames)
        EXPECT_EQ(m_fn_oRead(m_oRoot + szName, "rb"), "db") << szName;
    // Parts that exist take their spelling on disk, so SUB becomes Sub; New.txt does not exist and
    // keeps the spelling it was given.
    EXPECT_EQ(Plat_fn_oResolvePath((m_oRoot + "\\database\\SUB\\New.txt").c_str()), m_oRoot + "/Database/Sub/New.txt");
    EXPECT_EQ(m_fn_oRead(m_oRoot + "/database/missing.cdb", "rb"), "<missing>");
}

TEST_F(PlatPath, TextModeDropsCarriageReturnsBeforeNewlines)
{
    // Ten bytes, with three carriage returns before newlines and one, after b, that stands alone
    // and must survive.
    m_fn_vWrite(m_oRoot + "/t.txt", "a\r\nb\rc\r\n\r\n");
    EXPECT_EQ(m_fn_oRead(m_oRoot + "/t.txt", "r"), "a\nb\rc\n\n");
    EXPECT_EQ(m_fn_oRead(m_oRoot + "/t.txt", "rt"), "a\nb\rc\n\n");
    EXPECT_EQ(m_fn_oRead(m_oRoot + "/t.txt", "rb"), "a\r\nb\rc\r\n\r\n");
    FILE *pFile = Plat_fn_pfOpen((m_oRoot + "/T.TXT").c_str(), "r");
    ASSERT_NE(pFile, nullptr);
    fseek(pFile, 0, SEEK_END);
    // Seven, not ten: the length counts the converted text, without the three dropped carriage
    // returns.
    EXPECT_EQ(ftell(pFile), 7);
    // Offsets count converted text too: a is at 0, the newline at 1 and b at 2. In the raw bytes
    // offset 2 is the newline.
    fseek(pFile, 2, SEEK_SET);
    EXPECT_EQ(fgetc(pFile), 'b');
    fclose(pFile);
}

TEST_F(PlatPath, OnlyRegularFilesOpenForReading)
{
    // Opened, a folder's length read as the largest offset and a reader sized its buffer by it.
    for (const char *szMode : {"rb", "r", "r+b"})
        EXPECT_EQ(Plat_fn_pfOpen(m_oRoot.c_str(), szMode), nullptr) << szMode;
    // Nor does a device that never ends; writing to one still works.
    EXPECT_EQ(Plat_fn_pfOpen("/dev/zero", "rb"), nullptr);
    FILE *pFile = Plat_fn_pfOpen("/dev/null", "wb");
    EXPECT_NE(pFile, nullptr);
    if (pFile)
        fclose(pFile);
}

TEST_F(PlatPath, FoldersListRenameAndRemove)
{
    m_fn_vWrite(m_oRoot + "/Database/b.txt", "12345");
    m_fn_vWrite(m_oRoot + "/Database/a.txt", "1");
    std::vector<Plat_SDirEntry> oEntries;
    ASSERT_TRUE(Plat_fn_bListDirectory((m_oRoot + "/database").c_str(), oEntries));
    // Sub, a.txt and b.txt: the entries for the folder itself and its parent are left out.
    ASSERT_EQ(oEntries.size(), 3u);
    EXPECT_EQ(oEntries[0].m_oName, "Sub");
    EXPECT_TRUE(oEntries[0].m_bIsDirectory);
    // b.txt was written first, so the order does not follow creation.
    EXPECT_EQ(oEntries[1].m_oName, "a.txt");
    EXPECT_EQ(oEntries[2].m_llSize, 5);
    // The target exists and holds "1"; the rename must replace it, so the next line reads "12345"
    // under the name a.txt.
    EXPECT_TRUE(Plat_fn_bRenameFile((m_oRoot + "/database/B.txt").c_str(), (m_oRoot + "/Database/a.txt").c_str()));
    EXPECT_EQ(m_fn_oRead(m_oRoot + "/Database/a.txt", "rb"), "12345");
    EXPECT_TRUE(Plat_fn_bRemoveFile((m_oRoot + "/Database/A.TXT").c_str()));
    EXPECT_FALSE(Plat_fn_bFileExists((m_oRoot + "/Database/a.txt").c_str()));
    EXPECT_TRUE(Plat_fn_bRemoveDirectory((m_oRoot + "/database/sub").c_str()));
    EXPECT_FALSE(Plat_fn_bIsDirectory((m_oRoot + "/Database/Sub").c_str()));
}

TEST_F(PlatPath, FullPathsFoldDotsAndStartAtTheCurrentDirectory)
{
    std::string oCurrent = Plat_fn_oGetCurrentDirectory();
    // Going up from the root stays at the root, a trailing separator is dropped, and an empty path
    // stays empty instead of becoming the current directory.
    const struct
    {
        std::string m_oIn, m_oOut;
    } a_oCases[] = {
        {"/a/b/../c", "/a/c"},     {"\\a\\.\\b\\", "/a/b"},       {"/..", "/"},
        {"x\\y", oCurrent + "/x/y"}, {".\\Cache", oCurrent + "/Cache"}, {"", ""},
    };
    for (const auto &ro : a_oCases)
        EXPECT_EQ(Plat_fn_oGetFullPath(ro.m_oIn.c_str()), ro.m_oOut) << ro.m_oIn;
    EXPECT_EQ(Plat_fn_oGetFullPath(nullptr), "");
}

TEST_F(PlatPath, PatternsListFilesOnlyAndModifyTimesRoundTrip)
{
    m_fn_vWrite(m_oRoot + "/Database/a.hdc", "1");
    m_fn_vWrite(m_oRoot + "/Database/b.hdc.bak", "1");
    m_fn_vWrite(m_oRoot + "/Database/.c.hdc", "1");
    ASSERT_TRUE(Plat_fn_bMakeDirectory((m_oRoot + "/Database/d.hdc").c_str()));
    std::vector<std::string> oNames;
    ASSERT_TRUE(Plat_fn_bFindFiles((m_oRoot + "\\database\\*.hdc").c_str(), oNames));
    // The pattern has to match the whole name, which rules out b.hdc.bak, and d.hdc is a folder. A
    // leading dot does not hide a file, unlike in a shell.
    EXPECT_EQ(oNames, (std::vector<std::string>{".c.hdc", "a.hdc"}));
    EXPECT_FALSE(Plat_fn_bFindFiles((m_oRoot + "/missing/*.hdc").c_str(), oNames));

    i64x llTime = 0;
    ASSERT_TRUE(Plat_fn_bSetModifyTime((m_oRoot + "/Database/A.hdc").c_str(), 1000000000));
    ASSERT_TRUE(Plat_fn_bGetModifyTime((m_oRoot + "/Database/a.hdc").c_str(), llTime));
    EXPECT_EQ(llTime, 1000000000);
    EXPECT_FALSE(Plat_fn_bGetModifyTime((m_oRoot + "/none").c_str(), llTime));

    Plat_fn_vSetTime64(1234);
    EXPECT_EQ(Plat_fn_llTime64(), 1234);
    // -1 ends the set time, and the real clock answers again.
    Plat_fn_vSetTime64(-1);
    EXPECT_GT(Plat_fn_llTime64(), 1600000000);
}

TEST_F(PlatPath, WritesReportTheirCountAndFileEndsReserveTheirBlocks)
{
    FILE *pFile = Plat_fn_pfOpen((m_oRoot + "/w.bin").c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(Plat_fn_uiWriteFile(pFile, "abcdef", 6), 6u);
    // Cuts the next write to two bytes, so only "gh" of "ghijkl" reaches the file and "mn" follows
    // it directly.
    Plat_fn_vInjectShortWrite(2);
    EXPECT_EQ(Plat_fn_uiWriteFile(pFile, "ghijkl", 6), 2u);
    EXPECT_EQ(Plat_fn_uiWriteFile(pFile, "mn", 2), 2u); // the injection is spent
    // Growing reserves real blocks; shrinking cuts the file.
    ASSERT_TRUE(Plat_fn_bSetFileEnd(pFile, 64 * 1024));
    fclose(pFile);
    EXPECT_EQ(Plat_fn_llGetFileSize((m_oRoot + "/w.bin").c_str()), 64 * 1024);
    EXPECT_GE(Plat_fn_llGetAllocatedSize((m_oRoot + "/w.bin").c_str()), 64 * 1024);
    EXPECT_EQ(m_fn_oRead(m_oRoot + "/w.bin", "rb").substr(0, 10), "abcdefghmn");
    // "r+b" keeps the content, where "wb" would empty the file before the cut to three bytes could
    // be tested.
    pFile = Plat_fn_pfOpen((m_oRoot + "/w.bin").c_str(), "r+b");
    ASSERT_TRUE(Plat_fn_bSetFileEnd(pFile, 3));
    fclose(pFile);
    EXPECT_EQ(m_fn_oRead(m_oRoot + "/w.bin", "rb"), "abc");
    EXPECT_FALSE(Plat_fn_bSetFileEnd(nullptr, 3));
}

TEST(PlatTemp, TempFilesAreUnique)
{
    std::string oA = Plat_fn_oMakeTempFile("zvtmp");
    std::string oB = Plat_fn_oMakeTempFile("zvtmp");
    EXPECT_FALSE(oA.empty());
    EXPECT_NE(oA, oB);
    // The call creates the file and does not just choose a name.
    EXPECT_TRUE(Plat_fn_bFileExists(oA.c_str()));
    Plat_fn_bRemoveFile(oA.c_str());
    Plat_fn_bRemoveFile(oB.c_str());
}
