// Tests of the file layer: memory and disk files, lines, MD5 digests, directories and paths.
#include "data/File.h"
#include "memory/Mem_Manager.h"
#include "TestDir.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

// Exercises C_File on memory buffers and on disk, then the directory, path and root helpers around
// it. Most tests follow one path: open, write, seek back to the start, read and close, because
// reads and writes share a single position. FileTest adds nothing to TestDir; it marks the tests
// that need the fixture's folder m_oDir as root directory, while memory and pure path tests use
// plain TEST. The root, the working directory and the write limit are shared outside any one
// C_File, so tests that change them must mind the order of their steps.
class FileTest : public TestDir
{
};

TEST(MemoryFile, ReadStopsAtTheEndAndCountsBytes)
{
    C_File oFile;
    ASSERT_EQ(oFile.m_fn_iOpen("buffer", C_File_eMode_WRITE_TRUNC_BINARY, C_File_eLocation_MEMORY), C_File_eError_OK);
    EXPECT_EQ(oFile.m_fn_iWrite("abcdef", 1, 6), 6);
    // The write left the position at 6, so without this rewind the read would start at the end and
    // return 0.
    oFile.m_fn_iSeek(0, 0);
    char a_cOut[40] = {};
    // Asks for 4 * 10 = 40 bytes while 6 are left. A memory file reports the bytes copied, 6, and
    // not the number of whole 4-byte elements, which would be 1.
    EXPECT_EQ(oFile.m_fn_iRead(a_cOut, 4, 10), 6);
    EXPECT_EQ(oFile.m_fn_iTell(), 6);
    EXPECT_STREQ(a_cOut, "abcdef");
    EXPECT_EQ(oFile.m_fn_iRead(a_cOut, 1, 1), 0);
    EXPECT_EQ(oFile.m_fn_iClose(), C_File_eError_OK);
    // Closing twice is harmless, but the second call reports that nothing was open.
    EXPECT_EQ(oFile.m_fn_iClose(), C_File_eError_NOT_OPENED);
}

TEST(MemoryFile, CapacityGrowsByDoublingFrom8192)
{
    struct
    {
        // Sizes of successive writes to one file. A total of exactly 8192 still fits the first
        // capacity, and one byte more doubles it. For {100, 40000} the total is 40100, so the
        // capacity goes 8192, 16384, 32768, 65536.
        std::vector<i32x> m_oWrites;
        i32x m_iCapacity;
    } a_oCases[] = {
        {{1}, 8192}, {{9000}, 16384}, {{8192}, 8192}, {{8192, 1}, 16384}, {{100, 40000}, 65536},
    };
    // Declared outside the loop so that it outlives every file that is given its address.
    Mem_CBlock oBlock(MEM_eBlockMode_WithFree, 1 << 20, "File test block");
    for (auto &roCase : a_oCases)
    {
        C_File oFile(&oBlock);
        oFile.m_fn_iOpen("grow", C_File_eMode_WRITE_TRUNC_BINARY, C_File_eLocation_MEMORY);
        i32x iTotal = 0;
        for (i32x iBytes : roCase.m_oWrites)
        {
            std::vector<char> oData((size_t)iBytes, 'x');
            EXPECT_EQ(oFile.m_fn_iWrite(oData.data(), 1, iBytes), iBytes);
            iTotal += iBytes;
        }
        // Capacity is what has been reserved and size is what has been written; the two must not
        // be confused after growth.
        EXPECT_EQ(oFile.m_fn_iGetMemoryCapacity(), roCase.m_iCapacity);
        EXPECT_EQ(oFile.m_fn_iGetSize(), iTotal);
        oFile.m_fn_iClose();
    }
}

TEST(MemoryFile, SeekIsClampedToTheData)
{
    C_File oFile;
    oFile.m_fn_iOpen("seek", C_File_eMode_WRITE_TRUNC_BINARY, C_File_eLocation_MEMORY);
    oFile.m_fn_iWrite("0123456789", 1, 10);
    struct
    {
        // Each case first moves to m_iStart, then seeks by m_iOffset from origin 0 (start), 1
        // (current position) or 2 (end). With 10 bytes of data, -9 from position 3 gives -6 and is
        // clamped to 0, while 5 past the end gives 15 and is clamped to 10.
        i32x m_iOffset, m_iOrigin, m_iStart, m_iExpected;
    } a_oCases[] = {
        {-5, 0, 0, 0}, {15, 0, 0, 10}, {3, 0, 0, 3}, {2, 1, 3, 5}, {-9, 1, 3, 0}, {-4, 2, 0, 6}, {5, 2, 0, 10},
    };
    for (auto &roCase : a_oCases)
    {
        // The position carries over from the previous case, so it is set again before the seek
        // under test.
        oFile.m_fn_iSeek(roCase.m_iStart, 0);
        // A clamped seek still returns 0, so a caller learns of the clamping only from the
        // position.
        EXPECT_EQ(oFile.m_fn_iSeek(roCase.m_iOffset, roCase.m_iOrigin), 0);
        EXPECT_EQ(oFile.m_fn_iTell(), roCase.m_iExpected) << roCase.m_iOffset << " from " << roCase.m_iOrigin;
    }
    oFile.m_fn_iClose();
}

TEST(MemoryFile, ReadsTheCallersBufferAndCopiesItBeforeGrowing)
{
    // There is no terminating NUL here, which is why the comparisons below build strings with an
    // explicit length.
    char a_cCaller[4] = {'w', 'x', 'y', 'z'};
    C_File oFile;
    oFile.m_fn_iOpen("caller", C_File_eMode_READ_BINARY, C_File_eLocation_MEMORY);
    oFile.m_fn_poSetMemory(a_cCaller, 4);
    // Equal pointers show that the file works directly on the caller's array, which must therefore
    // stay alive while the file uses it.
    EXPECT_EQ(oFile.m_fn_poGetData(), a_cCaller);
    char a_cOut[4];
    EXPECT_EQ(oFile.m_fn_iRead(a_cOut, 1, 4), 4);
    EXPECT_EQ(std::string(a_cOut, 4), "wxyz");
    // The read left the position at 4, so this byte goes behind the data and no longer fits in the
    // 4 bytes supplied. The file moves to storage of its own, and a data pointer fetched earlier
    // no longer refers to the file's contents.
    EXPECT_EQ(oFile.m_fn_iWrite("!", 1, 1), 1);
    EXPECT_NE(oFile.m_fn_poGetData(), a_cCaller);
    EXPECT_EQ(std::string((char *)oFile.m_fn_poGetData(), 5), "wxyz!");
    EXPECT_EQ(std::string(a_cCaller, 4), "wxyz");
    oFile.m_fn_iClose();
}

TEST(MemoryFile, NullDestinationOnlyAdvances)
{
    C_File oFile;
    oFile.m_fn_iOpen("skip", C_File_eMode_WRITE_TRUNC_BINARY, C_File_eLocation_MEMORY);
    oFile.m_fn_iWrite("abcdef", 1, 6);
    oFile.m_fn_iSeek(0, 0);
    // A null destination skips data: 4 bytes are counted and passed over, so the next byte read is
    // index 4, 'e'.
    EXPECT_EQ(oFile.m_fn_iRead(nullptr, 1, 4), 4);
    char cOut = 0;
    oFile.m_fn_iRead(&cOut, 1, 1);
    EXPECT_EQ(cOut, 'e');
    oFile.m_fn_iClose();
}

TEST_F(FileTest, DiskFileUnderRootAndDirectoryRoundTrips)
{
    ASSERT_EQ(fn_iCreateDirectory("sub", 1), 0);
    C_File oOut;
    // The last argument names a folder below the root, so the full path is root, then "sub", then
    // the file name.
    ASSERT_EQ(oOut.m_fn_iOpen("data.bin", C_File_eMode_WRITE_TRUNC_BINARY, C_File_eLocation_ROOT, "sub"),
              C_File_eError_OK);
    EXPECT_EQ(std::string(oOut.m_fn_szGetFullPath()), m_oDir + "/sub/data.bin");
    ui32x a_uiWords[3] = {1, 2, 3};
    // On disk the result counts elements, 3 words here, and not the 12 bytes they occupy.
    EXPECT_EQ(oOut.m_fn_iWrite(a_uiWords, 4, 3), 3);
    EXPECT_EQ(oOut.m_fn_iClose(), C_File_eError_OK);

    C_File oIn;
    // The path differs in case from the one created above, and the open must find the file all the
    // same. With AS_GIVEN the path has to be complete, since the root is not put in front.
    ASSERT_EQ(oIn.m_fn_iOpen(Path("SUB/Data.bin").c_str(), C_File_eMode_READ_BINARY, C_File_eLocation_AS_GIVEN),
              C_File_eError_OK);
    EXPECT_EQ(oIn.m_fn_iGetSize(), 12);
    ui32x a_uiBack[3] = {};
    // Skipping with a null destination works on disk too. One word of three is passed over, so the
    // next request for 3 words finds 8 bytes and returns 2.
    EXPECT_EQ(oIn.m_fn_iRead(nullptr, 4, 1), 1);
    EXPECT_EQ(oIn.m_fn_iRead(a_uiBack, 4, 3), 2);
    EXPECT_EQ(a_uiBack[0], 2u);
    EXPECT_EQ(a_uiBack[1], 3u);
    oIn.m_fn_iClose();
}

TEST_F(FileTest, OpenFailuresLeaveTheFileClosed)
{
    // A name with as many characters as the limit itself must be refused.
    std::string oLong(FILE_DEF_MAXCHAR_FILE, 'a');
    struct
    {
        // The cases cover a missing file, a null name, an empty name, an overlong name, and two
        // mode values, 0 and 7, that are not accepted.
        const char *m_szName;
        i32x m_iMode;
    } a_oCases[] = {
        {"missing.bin", C_File_eMode_READ_BINARY}, {nullptr, C_File_eMode_READ_BINARY},
        {"", C_File_eMode_READ_BINARY},           {oLong.c_str(), C_File_eMode_WRITE_TRUNC_BINARY},
        {"x.bin", 0},                             {"x.bin", 7},
    };
    for (auto &roCase : a_oCases)
    {
        C_File oFile;
        EXPECT_EQ(oFile.m_fn_iOpen(roCase.m_szName, roCase.m_iMode, C_File_eLocation_ROOT), C_File_eError_OPEN);
        EXPECT_FALSE(oFile.m_fn_bIsOpened());
        char cByte;
        // After a failed open the object still answers calls: reads give 0 and closing reports
        // that nothing was open.
        EXPECT_EQ(oFile.m_fn_iRead(&cByte, 1, 1), 0);
        EXPECT_EQ(oFile.m_fn_iClose(), C_File_eError_NOT_OPENED);
    }
    // An unknown mode has to be rejected before the disk is touched, or an empty x.bin would be
    // left behind.
    EXPECT_FALSE(Plat_fn_bFileExists(Path("x.bin").c_str()));
}

TEST_F(FileTest, ReadLineSkipsCommentsAndTrimsLineEnds)
{
    // The data mixes both comment forms, a line with a single slash, which is ordinary text,
    // trailing tabs, and a last line without a line end.
    WriteBytes("lines.txt", "; comment\r\n// also a comment\r\nfirst\t\r\n/not a comment\r\nlast\t");
    C_File oFile;
    ASSERT_EQ(oFile.m_fn_iOpen("lines.txt", C_File_eMode_READ_TEXT, C_File_eLocation_ROOT), C_File_eError_OK);
    char a_cLine[FILE_DEF_MAXCHAR_LINE];
    const char *a_szExpected[] = {"first", "/not a comment", "last"};
    for (const char *szExpected : a_szExpected)
    {
        ASSERT_EQ(oFile.m_fn_iReadLine(a_cLine), C_File_eError_OK);
        EXPECT_STREQ(a_cLine, szExpected);
    }
    // End of file is reported only by the call after the last line; "last" itself was returned as
    // OK although no line end follows it.
    EXPECT_EQ(oFile.m_fn_iReadLine(a_cLine), C_File_eError_EOF);
    oFile.m_fn_iClose();

    // A closed object can be opened again, and doing so starts at the first line.
    ASSERT_EQ(oFile.m_fn_iOpen("lines.txt", C_File_eMode_READ_TEXT, C_File_eLocation_ROOT), C_File_eError_OK);
    // Raw reading drops only the CR LF pair. Comment lines and trailing tabs are kept.
    const char *a_szRaw[] = {"; comment", "// also a comment", "first\t", "/not a comment", "last\t"};
    for (const char *szExpected : a_szRaw)
    {
        ASSERT_EQ(oFile.m_fn_iReadRawLine(a_cLine), C_File_eError_OK);
        EXPECT_STREQ(a_cLine, szExpected);
    }
    EXPECT_EQ(oFile.m_fn_iReadRawLine(a_cLine), C_File_eError_EOF);
    oFile.m_fn_iClose();
}

TEST_F(FileTest, TextWritesNeedATextWriteMode)
{
    C_File oFile;
    ASSERT_EQ(oFile.m_fn_iOpen("out.txt", C_File_eMode_WRITE_TRUNC_TEXT, C_File_eLocation_ROOT), C_File_eError_OK);
    oFile.m_fn_vPrintf("%d-%s\n", 42, "x");
    oFile.m_fn_vWriteString("tail");
    oFile.m_fn_iClose();
    EXPECT_EQ(ReadBytes("out.txt"), "42-x\ntail");

    // Append mode keeps the existing contents, so the comparison at the end shows whether the
    // refused write added anything.
    ASSERT_EQ(oFile.m_fn_iOpen("out.txt", C_File_eMode_WRITE_APPEND_BINARY, C_File_eLocation_ROOT), C_File_eError_OK);
    // This call returns no result; in a binary mode the text is dropped silently, which shows only
    // in the unchanged file.
    oFile.m_fn_vWriteString("ignored");
    char a_cLine[FILE_DEF_MAXCHAR_LINE];
    EXPECT_NE(oFile.m_fn_iReadLine(a_cLine), C_File_eError_OK);
    oFile.m_fn_iClose();
    EXPECT_EQ(ReadBytes("out.txt"), "42-x\ntail");
}

TEST(FileDigest, MatchesTheReferenceVectors)
{
    struct
    {
        // The lengths matter as much as the text. 62 characters leave no room in a 64-byte block
        // for the padding byte and the 8-byte length, so a second block is needed, and 80
        // characters fill one block and part of another.
        const char *m_szText, *m_szDigest;
    } a_oCases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto &roCase : a_oCases)
    {
        C_File oFile;
        oFile.m_fn_iOpen("md5", C_File_eMode_WRITE_TRUNC_BINARY, C_File_eLocation_MEMORY);
        oFile.m_fn_iWrite(roCase.m_szText, 1, (i32x)strlen(roCase.m_szText));
        // The digest runs from the current position, so without the rewind every case would give
        // the digest of empty input.
        oFile.m_fn_iSeek(0, 0);
        char a_cDigest[33];
        // Filling the array with 'z' proves that the call writes the terminator at index 32
        // itself, after the 32 hex digits.
        memset(a_cDigest, 'z', sizeof(a_cDigest));
        oFile.m_fn_vGetMD5(a_cDigest);
        EXPECT_STREQ(a_cDigest, roCase.m_szDigest) << roCase.m_szText;
        oFile.m_fn_iClose();
    }
}

TEST_F(FileTest, DigestCoversThePositionToTheEndOfADiskFile)
{
    // Longer than one 1024-byte piece, and starting after a prefix that is left out.
    std::string oBody = "XYZ" + std::string(3000, 'q');
    WriteBytes("big.bin", oBody);
    C_File oFile;
    ASSERT_EQ(oFile.m_fn_iOpen("big.bin", C_File_eMode_READ_BINARY, C_File_eLocation_ROOT), 0);
    // Steps over "XYZ", leaving 3000 bytes: two pieces of 1024 and a last one of 952.
    oFile.m_fn_iSeek(3, 0);
    char a_cDisk[33];
    oFile.m_fn_vGetMD5(a_cDisk);
    oFile.m_fn_iClose();

    C_File oMemory;
    oMemory.m_fn_iOpen("mem", C_File_eMode_WRITE_TRUNC_BINARY, C_File_eLocation_MEMORY);
    // Holds the same 3000 bytes without the prefix, so equal digests show that the start position
    // and the short last piece are both handled.
    oMemory.m_fn_iWrite(oBody.data() + 3, 1, 3000);
    oMemory.m_fn_iSeek(0, 0);
    char a_cMemory[33];
    oMemory.m_fn_vGetMD5(a_cMemory);
    oMemory.m_fn_iClose();
    EXPECT_STREQ(a_cDisk, a_cMemory);
}

TEST_F(FileTest, RenameReplacesOnlyWhenAsked)
{
    WriteBytes("a.txt", "A");
    WriteBytes("b.txt", "B");
    C_File oFile;
    ASSERT_EQ(oFile.m_fn_iOpen("a.txt", C_File_eMode_READ_BINARY, C_File_eLocation_ROOT), 0);
    EXPECT_EQ(oFile.m_fn_iRename(Path("c.txt").c_str(), 0), 0) << "an open file is not renamed";
    EXPECT_EQ(oFile.m_fn_iDelete(), 0) << "an open file is not deleted";
    oFile.m_fn_iClose();

    // Renaming a file to its own name counts as success even with replacing switched off. The
    // closed object still remembers the path it was opened with.
    EXPECT_EQ(oFile.m_fn_iRename(Path("a.txt").c_str(), 0), 1) << "same name";
    // With flag 0 an existing target blocks the rename and keeps its contents; with flag 1, below,
    // it is replaced.
    EXPECT_EQ(oFile.m_fn_iRename(Path("b.txt").c_str(), 0), 0);
    EXPECT_EQ(ReadBytes("b.txt"), "B");
    EXPECT_NE(oFile.m_fn_iRename(Path("b.txt").c_str(), 1), 0);
    EXPECT_EQ(ReadBytes("b.txt"), "A");
    EXPECT_FALSE(Plat_fn_bFileExists(Path("a.txt").c_str()));

    // The file is made anew because the rename moved it away. The delete then removes a.txt and
    // not b.txt: a rename does not change the path the object remembers.
    WriteBytes("a.txt", "again");
    EXPECT_NE(oFile.m_fn_iDelete(), 0);
    EXPECT_FALSE(Plat_fn_bFileExists(Path("a.txt").c_str()));
}

TEST_F(FileTest, DirectoriesAreMadeAndEnteredUnderTheRoot)
{
    // The working directory belongs to the whole process, so it is saved here and put back at the
    // end. The checks between are EXPECTs, which do not leave the test early.
    std::string oStart = Plat_fn_oGetCurrentDirectory();
    EXPECT_EQ(fn_iCreateDirectory("made", 1), 0);
    EXPECT_EQ(fn_iCreateDirectory("made", 1), 1) << "already there";
    EXPECT_EQ(fn_iChangeDirectory("made", 1), 0);
    EXPECT_EQ(fn_iChangeDirectory("nowhere", 1), 1);
    EXPECT_EQ(fn_iChangeDirectory(std::string(MEM_DEF_MAXCHAR_DIR, 'n').c_str(), 1), 1);
    EXPECT_EQ(fn_iChangeToRootDirectory(), 0);
    // The working directory may come back with symbolic links resolved, so the root is put in
    // canonical form before comparing.
    EXPECT_EQ(Plat_fn_oGetCurrentDirectory(), std::filesystem::canonical(m_oDir).string());
    Plat_fn_bChangeDirectory(oStart.c_str());
}

TEST(Paths, ExtractDirectoryKeepsTheLastSeparator)
{
    struct
    {
        // The cut comes after the last separator of either kind, even in mixed paths. A bare file
        // name gives an empty string, not the name.
        const char *m_szPath, *m_szExpected;
    } a_oCases[] = {
        {"data\\menu\\back.tga", "data\\menu\\"},
        {"data/menu/back.tga", "data/menu/"},
        {"data/menu\\back.tga", "data/menu\\"},
        {"back.tga", ""},
        {"", ""},
    };
    for (auto &roCase : a_oCases)
        EXPECT_STREQ(fn_szExtractDirectory(roCase.m_szPath), roCase.m_szExpected) << roCase.m_szPath;
}

TEST(Paths, SkipDriveDropsDrivesAndServerNames)
{
    struct
    {
        // From "\\server\share\x" the server name and its separators go and the share stays. Text
        // is returned unchanged when nothing follows the drive, when no separator follows the
        // server name, or when the two leading separators differ.
        const char *m_szPath, *m_szExpected;
    } a_oCases[] = {
        {"C:\\game\\x.tga", "game\\x.tga"}, {"C:", "C:"},
        {"\\\\server\\share\\x", "share\\x"}, {"//server/share", "share"},
        {"\\\\x", "\\\\x"},                    {"/\\server\\x", "/\\server\\x"},
        {"game/x.tga", "game/x.tga"},
    };
    for (auto &roCase : a_oCases)
        EXPECT_STREQ(fn_szSkipDrive(roCase.m_szPath), roCase.m_szExpected) << roCase.m_szPath;
}

TEST_F(FileTest, OneRootServesTheFileLayerAndTheMemorySummary)
{
    // The fixture made its folder the root through the file layer.
    EXPECT_EQ(Mem_fn_oGetRootDirectory(), m_oDir);
    EXPECT_STREQ(fn_szGetRootDirectory(), Plat_fn_szGetRootDirectory());
    g_oMemoryManager.m_fn_vWriteSumUp();
    EXPECT_TRUE(Plat_fn_bFileExists(Path("MemLog/MemorySumUp_Zelvane.log").c_str()));
    // And the other way round: set through the memory layer, seen by the file layer.
    std::string oOther = m_oDir + "/other";
    ASSERT_TRUE(Plat_fn_bMakeDirectory(oOther.c_str()));
    Mem_fn_vSetRootDirectory(oOther.c_str());
    EXPECT_EQ(std::string(fn_szGetRootDirectory()), oOther);
    C_File oFile;
    // The root is looked up when a file is opened, so this one lands in the new folder.
    ASSERT_EQ(oFile.m_fn_iOpen("x.txt", C_File_eMode_WRITE_TRUNC_TEXT, C_File_eLocation_ROOT), C_File_eError_OK);
    EXPECT_EQ(oFile.m_fn_iClose(), C_File_eError_OK);
    EXPECT_TRUE(Plat_fn_bFileExists((oOther + "/x.txt").c_str()));
}

TEST_F(FileTest, AFullDiskFailsTheWriteOrTheClose)
{
    std::string oData(10000, 'z');
    Plat_fn_vSetWriteLimit(100);
    C_File oFile;
    ASSERT_EQ(oFile.m_fn_iOpen("full.bin", C_File_eMode_WRITE_TRUNC_BINARY, C_File_eLocation_ROOT), C_File_eError_OK);
    // Buffering may let this call accept all 10000 bytes, in which case the failure appears only
    // when closing flushes them. Callers must check both results.
    i32x iWritten = oFile.m_fn_iWrite(oData.data(), 1, (i32x)oData.size());
    i32x iClosed = oFile.m_fn_iClose();
    // Lifts the limit before the results are checked, so that later writes are not cut short.
    Plat_fn_vSetWriteLimit(-1);
    EXPECT_TRUE(iWritten != (i32x)oData.size() || iClosed != C_File_eError_OK);
    EXPECT_EQ(Plat_fn_llGetFileSize(Path("full.bin").c_str()), 100);
}
