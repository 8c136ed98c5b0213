// Tests of the data loaders' file system: whole-file buffers, buffered I/O, listings, text helpers.
#include "data/FileSystem.h"
#include "TestDir.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

// Exercises whole-file loading through OpenDataFile, buffered reading and writing through
// CFileDisk, folder listings, and the text helpers used on paths. FileSystemTest adds nothing to
// TestDir; files are prepared and read back with the fixture's own helpers, so that one side of
// each comparison does not depend on the code under test. The buffered tests choose buffer sizes
// smaller than the data to force refills and flushes.
class FileSystemTest : public TestDir
{
};

TEST_F(FileSystemTest, DataFileLoadsWholeAndTextModeDropsCarriageReturns)
{
    WriteBytes("doc.txt", "one\r\ntwo\r\n");
    // Four slashes in a row become one.
    std::unique_ptr<CFileBase> poBinary(OpenDataFile((m_oDir + "////doc.txt").c_str(), FILE_READ, 1 << 20));
    ASSERT_TRUE(poBinary);
    EXPECT_EQ(poBinary->GetSize(), 10u);
    EXPECT_EQ(poBinary->GetBufferSize(), 10u);
    EXPECT_EQ(std::string((const char *)poBinary->GetConstBuffer(), 10), "one\r\ntwo\r\n");

    std::unique_ptr<CFileBase> poText(OpenDataFile(Path("doc.txt").c_str(), FILE_READ | FILE_TEXT, 1 << 20));
    ASSERT_TRUE(poText);
    // Dropping two carriage returns turns 10 bytes into 8. The buffer keeps its size of 10 and the
    // two freed bytes at its end are zero, so code must use GetSize for the length of the text.
    EXPECT_EQ(poText->GetSize(), 8u);
    ASSERT_EQ(poText->GetBufferSize(), 10u);
    const char *szBuffer = (const char *)poText->GetConstBuffer();
    EXPECT_EQ(std::string(szBuffer, 8), "one\ntwo\n");
    EXPECT_EQ(szBuffer[8], 0);
    EXPECT_EQ(szBuffer[9], 0);

    // A missing file gives a null pointer here, while CFileDisk reports it through Load and its
    // conversion to bool.
    EXPECT_EQ(OpenDataFile(Path("absent.txt").c_str(), FILE_READ, 100), nullptr);
    CFileDisk oDisk;
    EXPECT_FALSE(oDisk.Load(Path("absent.txt").c_str(), FILE_READ, 100));
    EXPECT_FALSE((bool)oDisk);
}

TEST_F(FileSystemTest, BufferedReadsAndSeeksFollowTheReader)
{
    std::string oData;
    for (i32x i = 0; i < 100; ++i)
        oData += (char)('A' + i % 26);
    WriteBytes("abc.bin", oData);
    CFileDisk oFile;
    // The buffer of 16 bytes is far smaller than the 100 bytes of data, so the steps below fall
    // inside it, beyond it and across it.
    ASSERT_TRUE(oFile.Load(Path("abc.bin").c_str(), FILE_READ, 16));
    char a_cOut[64];
    ASSERT_EQ(oFile.ReadBuffer(a_cOut, 5), 5u);
    EXPECT_EQ(std::string(a_cOut, 5), oData.substr(0, 5));
    // Tell gives the reader's position, 5, even if more bytes have already been fetched into the
    // buffer.
    EXPECT_EQ(oFile.Tell(), 5u);
    // Relative seeks start from that same position: 5 + 3 = 8.
    ASSERT_TRUE(oFile.Seek(3, CFileBase::ms_iSeekCur)); // inside the buffered bytes
    ASSERT_EQ(oFile.ReadBuffer(a_cOut, 4), 4u);
    EXPECT_EQ(std::string(a_cOut, 4), oData.substr(8, 4));
    // The reader stands at 12, so 30 more leads to 42, outside the first 16 bytes; old buffer
    // contents must not be returned.
    ASSERT_TRUE(oFile.Seek(30, CFileBase::ms_iSeekCur)); // past them
    EXPECT_EQ(oFile.Tell(), 42u);
    ASSERT_EQ(oFile.ReadBuffer(a_cOut, 40), 40u); // larger than the buffer
    EXPECT_EQ(std::string(a_cOut, 40), oData.substr(42, 40));
    ASSERT_TRUE(oFile.Seek(-10, CFileBase::ms_iSeekEnd));
    // The seek went to 100 - 10 = 90, so a request for 64 bytes gets the 10 that are left.
    EXPECT_EQ(oFile.ReadBuffer(a_cOut, 64), 10u);
    EXPECT_EQ(std::string(a_cOut, 10), oData.substr(90));
    EXPECT_EQ(oFile.WriteBuffer("x", 1), 0u) << "no writing in read mode";
}

TEST_F(FileSystemTest, BufferedWritesReachTheDisk)
{
    // Old contents that must not survive opening the file for writing.
    WriteBytes("out.bin", std::string(4, 'x'));
    CFileDisk oFile;
    // With a 4-byte buffer, "ab" fits, "cde" brings the total to 5 and crosses its edge, and the
    // ten digits exceed it. The pieces must still reach the disk in the order of the calls.
    ASSERT_TRUE(oFile.Load(Path("out.bin").c_str(), FILE_WRITE, 4));
    EXPECT_EQ(oFile.WriteBuffer("ab", 2), 2u);
    EXPECT_EQ(oFile.WriteBuffer("cde", 3), 3u);
    EXPECT_EQ(oFile.WriteBuffer("0123456789", 10), 10u);
    EXPECT_EQ(oFile.WriteBuffer("z", 1), 1u);
    char cByte;
    EXPECT_EQ(oFile.ReadBuffer(&cByte, 1), 0u) << "no reading in write mode";
    // The last bytes may still sit in the buffer, so the file is closed before its contents are
    // compared.
    oFile.Close();
    EXPECT_EQ(ReadBytes("out.bin"), "abcde0123456789z");
}

TEST_F(FileSystemTest, ListingsSkipDotNamesAndAcceptEitherSeparator)
{
    Plat_fn_bMakeDirectories(Path("list/folder").c_str());
    Plat_fn_bMakeDirectory(Path("list/.hidden_folder").c_str());
    WriteBytes("list/b.txt", "b");
    WriteBytes("list/a.txt", "a");
    WriteBytes("list/.hidden", "h");

    std::vector<std::string> oFolders, oFiles;
    ASSERT_TRUE(ListFolder((m_oDir + "/list/").c_str(), &oFolders, &oFiles));
    // Sorted here because the test does not rely on the order in which a listing returns names.
    std::sort(oFiles.begin(), oFiles.end());
    EXPECT_EQ(oFolders, std::vector<std::string>({"folder"}));
    EXPECT_EQ(oFiles, std::vector<std::string>({"a.txt", "b.txt"}));

    std::vector<std::string> oSlash, oBackslash, oNoPath;
    // Either output list may be null when it is not wanted. The last argument asks for names with
    // their path, which is why FileExists can find oSlash[0] below.
    ASSERT_TRUE(ListFolderEx((m_oDir + "/list").c_str(), nullptr, &oSlash, true));
    ASSERT_TRUE(ListFolderEx((m_oDir + "\\list\\").c_str(), nullptr, &oBackslash, true));
    ASSERT_TRUE(ListFolderEx((m_oDir + "/list").c_str(), nullptr, &oNoPath, false));
    std::sort(oSlash.begin(), oSlash.end());
    std::sort(oBackslash.begin(), oBackslash.end());
    EXPECT_EQ(oSlash, oBackslash);
    ASSERT_EQ(oSlash.size(), 2u);
    EXPECT_TRUE(FileExists(oSlash[0].c_str())) << oSlash[0];
    EXPECT_EQ(oNoPath.size(), 2u);
    EXPECT_FALSE(ListFolderEx("", nullptr, &oNoPath, false));

    // FileExists answers true for folders as well as files.
    EXPECT_TRUE(FileExists(Path("list/folder").c_str()));
    EXPECT_FALSE(FileExists(Path("list/none").c_str()));
    EXPECT_EQ(fn_uiGetFileSize(Path("list/a.txt").c_str()), 1u);
    // A missing file has size 0, just like an empty one, so the size alone cannot tell them apart.
    EXPECT_EQ(fn_uiGetFileSize(Path("list/none").c_str()), 0u);
}

TEST(FileSystemText, HelpersReplaceFindAndUpperCase)
{
    struct
    {
        // Replacing repeats until the text no longer occurs: "a////b" becomes "a//b", then "a/b".
        // An empty search text leaves the string as it is.
        const char *m_szText, *m_szWhat, *m_szBy, *m_szExpected;
    } a_oCases[] = {
        {"a////b", "//", "/", "a/b"},
        {"x\\\\\\\\y", "\\\\", "\\", "x\\y"},
        {"abcabc", "b", "", "acac"},
        {"a/b", "/", "//", "a//b"}, // the replacement holds the text: one pass only
        {"same", "", "x", "same"},
    };
    for (auto &roCase : a_oCases)
    {
        std::string oText = roCase.m_szText;
        fn_vReplaceAll(oText, roCase.m_szWhat, roCase.m_szBy);
        EXPECT_EQ(oText, roCase.m_szExpected) << roCase.m_szText;
    }
    std::string oLong(2000, 'a');
    fn_vToUpper(oLong);
    EXPECT_EQ(oLong, std::string(2000, 'A'));
    // The result is the index of the match, here the 11 letters of "SoundEvents", with case
    // ignored.
    EXPECT_EQ(fn_iFindNoCase("SoundEvents.XML", ".xml"), 11);
    EXPECT_EQ(fn_iFindNoCase("abc", "d"), -1);
    EXPECT_EQ(fn_oGetDataPath("x.xml"), "./data/x.xml");
}
