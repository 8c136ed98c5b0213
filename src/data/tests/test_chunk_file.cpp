// Tests of chunk files: exact bytes, nesting and arrays read back, compression, damaged input.
#include "data/ChunkFile.h"
#include "data/File.h"
#include "TestDir.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

// Checks the chunk writer and reader against each other and against exact bytes. Many tests write
// one sample tree with s_fn_vWriteSample, to disk or through s_fn_oSaveInMemory, and read it back
// with s_fn_vCheckSample, whose order of reads must mirror the order of writes. The damage tests
// cut or overwrite saved bytes and mostly run s_fn_iWalk, which opens chunks without knowing their
// ids, to show that reading ends and that errors are counted. The fixture adds a private temporary
// folder, so that tests can count leftover temporary files.
class ChunkFileTest : public TestDir
{
};

// Spells words out low byte first: 7 becomes the bytes 07 00 00 00, so the expected text does not
// depend on the machine's own byte order.
static std::string s_fn_oWords(std::initializer_list<ui32x> _oWords)
{
    std::string oOut;
    for (ui32x uiWord : _oWords)
        for (i32x i = 0; i < 4; ++i)
            oOut += (char)(uiWord >> (8 * i));
    return oOut;
}

// Writes in memory through the given steps and returns the file's bytes.
template <class F> static std::string s_fn_oSaveInMemory(F _oSteps, bool _bCompress = false)
{
    Chk_CSave oSave;
    // EXPECT is used since a fatal assertion cannot stand in a function that returns a value.
    EXPECT_EQ(oSave.vOpenFile("memory", _bCompress, true), C_File_eError_OK);
    _oSteps(oSave);
    // A memory file has to be packed before its buffer is taken, and the bytes are copied out
    // before the file is closed.
    if (_bCompress)
        oSave.vCompress();
    std::string oBytes((const char *)oSave.pGetMemoryBuffer(), oSave.uiGetSize());
    oSave.vCloseFile();
    return oBytes;
}

TEST(ChunkFileBytes, ChunksArePaddedFromTheirOwnStart)
{
    std::string oPlain = s_fn_oSaveInMemory([](Chk_CSave &roSave) {
        roSave.vOpenChunk(7);
        roSave.vWrite("xyz", 3);
        roSave.vCloseChunk(7);
    });
    // 24 bytes of header words, 3 of text, 1 of padding and 4 for the end marker give the stored
    // size of 32, which thus counts the whole chunk with both markers.
    EXPECT_EQ(oPlain, s_fn_oWords({Chk_Begin, 32, 7, 0, 0, Chk_Separator}) + "xyz" + std::string(1, '\0') +
                          s_fn_oWords({Chk_End}));

    std::string oDescribed = s_fn_oSaveInMemory([](Chk_CSave &roSave) {
        roSave.vOpenChunk(9, "ab");
        roSave.vCloseChunk(0);
    });
    // The description length 3 counts its terminating zero, and padding to 4 comes before the
    // separator: 24 + 4 + 4 + 4 = 36. The chunk was closed with id 0 instead of 9, and its bytes
    // are complete all the same.
    EXPECT_EQ(oDescribed, s_fn_oWords({Chk_Begin, 36, 9, 0, 1, 3}) + std::string("ab\0\0", 4) +
                              s_fn_oWords({Chk_Separator, Chk_End}));

    // The child opens at parent offset 27; its 3 bytes are padded by 1 from its own start.
    std::string oNested = s_fn_oSaveInMemory([](Chk_CSave &roSave) {
        roSave.vOpenChunk(1);
        roSave.vWrite("abc", 3);
        roSave.vOpenChunk(2);
        roSave.vWrite("def", 3);
        roSave.vCloseChunk(2);
        roSave.vOpenArray(0);
        roSave.vCloseArray();
        roSave.vCloseChunk(1);
    });
    std::string oChild = s_fn_oWords({Chk_Begin, 32, 2, 0, 0, Chk_Separator}) + "def" + std::string(1, '\0') +
                         s_fn_oWords({Chk_End});
    std::string oParentContent = "abc" + oChild + s_fn_oWords({Chk_Array_Begin, 0, Chk_Array_End});
    // The content is 3 + 32 + 12 = 47 bytes, so with its 24 header bytes the parent reaches 71, is
    // padded by 1 to 72 and ends at 76.
    std::string oExpected = s_fn_oWords({Chk_Begin, 24 + (ui32x)oParentContent.size() + 1 + 4, 1, 0, 0, Chk_Separator}) +
                            oParentContent + std::string(1, '\0') + s_fn_oWords({Chk_End});
    EXPECT_EQ(oNested.substr(27, 32), oChild);
    EXPECT_EQ(oNested, oExpected);
}

// Builds the tree the other tests share: chunk 100 holds a version word, an array of the chunks
// 200, 201 and 202, and a closing text. By the layout tested above it takes 212 bytes: 36 for the
// header with its description, 4 for the version, 12 for the array markers and count, 32 + 48 + 72
// for the elements, 4 for the text and 4 for the end marker.
static void s_fn_vWriteSample(Chk_CSave &_roSave)
{
    _roSave.vOpenChunk(100, "root");
    ui32x uiVersion = 5;
    _roSave.vWrite(&uiVersion, 4);
    _roSave.vOpenArray(3);
    for (ui32x i = 0; i < 3; ++i)
    {
        _roSave.vOpenChunk(200 + i, i == 1 ? "second" : nullptr);
        // Lengths 1, 6 and 11 are not multiples of 4, so the elements need padding and chunk 300
        // starts at an unaligned offset.
        std::string oText(i * 5 + 1, (char)('a' + i));
        _roSave.vWrite(oText.data(), (ui32x)oText.size());
        if (i == 2)
        {
            _roSave.vOpenChunk(300);
            _roSave.vWrite("deep", 4);
            _roSave.vCloseChunk(300);
        }
        _roSave.vCloseChunk(200 + i);
    }
    _roSave.vCloseArray();
    _roSave.vWrite("tail", 4);
    _roSave.vCloseChunk(100);
}

// Reads the sample back; every check is a test expectation.
static void s_fn_vCheckSample(Chk_CLoad &_roLoad)
{
    ASSERT_FALSE(_roLoad.bNoMoreChunk());
    _roLoad.vOpenChunk(100);
    EXPECT_EQ(_roLoad.uiGetCurrentChunkID(), 100u);
    EXPECT_STREQ(_roLoad.szGetCurrentChunkDesc(), "root");
    ui32x uiVersion = 0;
    _roLoad.vRead(&uiVersion, 4);
    EXPECT_EQ(uiVersion, 5u);
    ui32x uiCount = 0;
    _roLoad.vOpenArray(&uiCount);
    ASSERT_EQ(uiCount, 3u);
    for (ui32x i = 0; i < uiCount; ++i)
    {
        ASSERT_FALSE(_roLoad.bNoMoreChunk());
        _roLoad.vOpenChunk(200 + i);
        EXPECT_EQ(_roLoad.szGetCurrentChunkDesc() != nullptr, i == 1);
        if (i == 0)
        {
            // Only the first byte is read: closing skips the rest of the chunk.
            char cFirst = 0;
            _roLoad.vRead(&cFirst, 1);
            EXPECT_EQ(cFirst, 'a');
        }
        else if (i == 1)
        {
            std::string oText(6, '\0');
            _roLoad.vRead(oText.data(), 6);
            EXPECT_EQ(oText, "bbbbbb");
            // Two padding bytes still lie ahead here: the text ends at offset 42 of the chunk and
            // the end marker stands at 44.
            EXPECT_TRUE(_roLoad.bNoMoreChunk()) << "at the chunk's end stands its end marker";
        }
        else
        {
            // A null target skips bytes: 2 * 5 + 1 = 11 characters lie before the nested chunk.
            _roLoad.vRead(nullptr, 11);
            ASSERT_FALSE(_roLoad.bNoMoreChunk());
            _roLoad.vOpenChunk(300);
            char a_cDeep[5] = {};
            _roLoad.vRead(a_cDeep, 4);
            EXPECT_STREQ(a_cDeep, "deep");
            EXPECT_FALSE(_roLoad.vCloseChunk(300));
        }
        // Closing an intact chunk returns false and leaves the reader at the next element.
        EXPECT_FALSE(_roLoad.vCloseChunk(200 + i));
    }
    _roLoad.vCloseArray();
    char a_cTail[5] = {};
    _roLoad.vRead(a_cTail, 4);
    EXPECT_STREQ(a_cTail, "tail");
    EXPECT_FALSE(_roLoad.vCloseChunk(100));
    EXPECT_TRUE(_roLoad.bNoMoreChunk()) << "end of file";
    EXPECT_EQ(_roLoad.iGetErrorCount(), 0);
}

TEST_F(ChunkFileTest, NestedChunksAndArraysReadBackFromDiskAndMemory)
{
    Chk_CSave oSave;
    ASSERT_EQ(oSave.vOpenFile(Path("sample.chk").c_str(), false, false), C_File_eError_OK);
    s_fn_vWriteSample(oSave);
    ui32x uiSize = oSave.uiGetSize();
    oSave.vCloseFile();
    std::string oBytes = ReadBytes("sample.chk");
    EXPECT_EQ(oBytes.size(), uiSize);

    Chk_CLoad oDisk;
    // The writer was given a full path, the reader gets a name and its folder.
    ASSERT_EQ(oDisk.vOpenFile("sample.chk", m_oDir.c_str()), C_File_eError_OK);
    s_fn_vCheckSample(oDisk);
    oDisk.vCloseFile();

    Chk_CLoad oMemory;
    // With a buffer given, the name is just a label and no folder is needed.
    ASSERT_EQ(oMemory.vOpenFile("label", nullptr, oBytes.data(), (ui32x)oBytes.size()), C_File_eError_OK);
    s_fn_vCheckSample(oMemory);
    oMemory.vCloseFile();
}

TEST_F(ChunkFileTest, CompressedFileReadsBackLikeThePlainOne)
{
    std::string oPlain = s_fn_oSaveInMemory(s_fn_vWriteSample);
    std::string oPacked = s_fn_oSaveInMemory(s_fn_vWriteSample, true);
    ASSERT_GE(oPacked.size(), 12u);
    // A packed file opens with three words: the marker, the unpacked size, and the number of
    // packed bytes that follow these 12.
    EXPECT_EQ(oPacked.substr(0, 8), s_fn_oWords({Chk_Compressed, (ui32x)oPlain.size()}));
    EXPECT_EQ(oPacked.substr(8, 4), s_fn_oWords({(ui32x)oPacked.size() - 12}));

    Chk_CLoad oLoad;
    ASSERT_EQ(oLoad.vOpenFile("packed", nullptr, oPacked.data(), (ui32x)oPacked.size()), C_File_eError_OK);
    s_fn_vCheckSample(oLoad);
    oLoad.vCloseFile();

    // On disk too, and the temporary files are private and gone afterwards.
    Chk_CSave oSave;
    ASSERT_EQ(oSave.vOpenFile(Path("packed.chk").c_str(), true, false), 0);
    EXPECT_EQ(CountTempFiles(), 1u);
    s_fn_vWriteSample(oSave);
    // There is no vCompress call before this: closing a disk file packs the staged chunks itself
    // and gives the same bytes as the memory file.
    oSave.vCloseFile();
    EXPECT_EQ(ReadBytes("packed.chk"), oPacked);
    EXPECT_EQ(CountTempFiles(), 0u);
    Chk_CLoad oDisk;
    ASSERT_EQ(oDisk.vOpenFile(Path("packed.chk").c_str()), 0);
    // Reading a packed disk file keeps one temporary file until the close.
    EXPECT_EQ(CountTempFiles(), 1u);
    s_fn_vCheckSample(oDisk);
    oDisk.vCloseFile();
    EXPECT_EQ(CountTempFiles(), 0u);
}

TEST_F(ChunkFileTest, LargeCompressedFileStreamsThroughSeveralBuffers)
{
    // Random-looking content bigger than one 1 MiB buffer in both directions.
    std::string oData(3 * 1048576 + 17, '\0');
    ui32x uiSeed = 12345;
    for (char &rcByte : oData)
    {
        // The top byte is used because the low bits of such a generator repeat after short cycles,
        // which would make the data easy to compress.
        uiSeed = uiSeed * 1103515245u + 12345u;
        rcByte = (char)(uiSeed >> 24);
    }
    Chk_CSave oSave;
    ASSERT_EQ(oSave.vOpenFile(Path("big.chk").c_str(), true, false), 0);
    oSave.vOpenChunk(1);
    oSave.vWrite(oData.data(), (ui32x)oData.size());
    oSave.vCloseChunk(1);
    oSave.vCloseFile();

    Chk_CLoad oLoad;
    ASSERT_EQ(oLoad.vOpenFile(Path("big.chk").c_str()), 0);
    oLoad.vOpenChunk(1);
    std::string oBack(oData.size(), '\0');
    oLoad.vRead(oBack.data(), (ui32x)oBack.size());
    EXPECT_FALSE(oLoad.vCloseChunk(1));
    oLoad.vCloseFile();
    EXPECT_EQ(oLoad.iGetErrorCount(), 0);
    // Compared as a truth value, so a mismatch does not print over 3 MB of text.
    EXPECT_TRUE(oBack == oData);
}

TEST_F(ChunkFileTest, MissingFileFailsAndLeavesNothingOpen)
{
    Chk_CLoad oLoad;
    EXPECT_EQ(oLoad.vOpenFile("absent.chk", m_oDir.c_str()), C_File_eError_OPEN);
    EXPECT_FALSE(oLoad.bIsOpened());
    // A reader without a file reports no more chunks, so a chunk loop on it ends at once.
    EXPECT_TRUE(oLoad.bNoMoreChunk());
    Chk_CSave oSave;
    EXPECT_EQ(oSave.vOpenFile(Path("no/such/folder/x.chk").c_str(), false, false), C_File_eError_OPEN);

    // A buffer under a label too long for the file layer is refused, not read as empty.
    std::string oBytes = s_fn_oSaveInMemory(s_fn_vWriteSample);
    std::string oLabel(FILE_DEF_MAXCHAR_FILE, 'l');
    EXPECT_EQ(oLoad.vOpenFile(oLabel.c_str(), nullptr, oBytes.data(), (ui32x)oBytes.size()), C_File_eError_OPEN);
    EXPECT_FALSE(oLoad.bIsOpened());
}

// Reads every chunk of a file, however deep, the way the loaders do; returns the error count.
static i32x s_fn_iWalk(Chk_CLoad &_roLoad, i32x _iDepth)
{
    // Bounds the loop at 1000 chunks per level. The counter moves only when another chunk is
    // reported, so a normal end leaves it below 1000, while a reader stuck in place runs it past
    // the limit and fails the check below.
    i32x iGuard = 0;
    while (!_roLoad.bNoMoreChunk() && iGuard++ < 1000)
    {
        _roLoad.vOpenChunk(0);
        // The depth limit keeps damaged data from driving the recursion on without end.
        if (_iDepth < 8)
        {
            ui32x uiWord;
            _roLoad.vRead(&uiWord, 4);
            s_fn_iWalk(_roLoad, _iDepth + 1);
        }
        _roLoad.vCloseChunk(0);
    }
    EXPECT_LT(iGuard, 1000) << "reading must move on";
    return _roLoad.iGetErrorCount();
}

TEST(ChunkFileDamage, TruncatedFilesAreCountedAsErrors)
{
    std::string oPlain = s_fn_oSaveInMemory(s_fn_vWriteSample);
    std::string oPacked = s_fn_oSaveInMemory(s_fn_vWriteSample, true);
    for (const std::string *poWhole : {&oPlain, &oPacked})
        for (size_t uiLength = 1; uiLength < poWhole->size(); uiLength += 3)
        {
            Chk_CLoad oLoad;
            // Opening succeeds even on cut data; the damage shows up in the error count
            // afterwards.
            ASSERT_EQ(oLoad.vOpenFile("cut", nullptr, poWhole->data(), (ui32x)uiLength), 0);
            i32x iErrors = s_fn_iWalk(oLoad, 0);
            oLoad.vCloseFile();
            // The lengths run 1, 4, 7 and so on, so only the cut to a single byte is let off.
            if (uiLength >= 4)
            {
                EXPECT_GT(iErrors, 0) << "length " << uiLength;
            }
        }
}

TEST(ChunkFileDamage, CorruptHeadersNeverReadOutsideTheData)
{
    std::string oPlain = s_fn_oSaveInMemory(s_fn_vWriteSample);
    // Offsets refer to the root header: size at 4, description length at 20, the text root with
    // its zero padded to 8 bytes from 24, separator at 32, version word at 36 and array marker at
    // 40.
    struct
    {
        size_t m_uiOffset;
        ui32x m_uiWord;
        const char *m_szWhat;
    } a_oCases[] = {
        {4, 8, "size smaller than the header"},
        {4, 0, "size pointing back at the header"},
        {4, 0xFFFFFFF0u, "size far beyond the data"},
        {20, 0x7FFFFFFFu, "description length beyond the data"},
        {20, 0, "description flag without text"},
        {oPlain.size() - 4, 0x12345678u, "wrong end marker"},
        {32, 0, "separator wiped"},
        {40, 0, "array marker wiped"},
    };
    for (auto &roCase : a_oCases)
    {
        std::string oBad = oPlain;
        memcpy(&oBad[roCase.m_uiOffset], s_fn_oWords({roCase.m_uiWord}).data(), 4);
        Chk_CLoad oLoad;
        ASSERT_EQ(oLoad.vOpenFile("bad", nullptr, oBad.data(), (ui32x)oBad.size()), 0);
        oLoad.vOpenChunk(0);
        const char *szDescription = oLoad.szGetCurrentChunkDesc();
        // The description must end in a zero within the data even when its length is broken, or
        // strlen would run past it.
        if (szDescription)
        {
            EXPECT_LT(strlen(szDescription), oBad.size());
        }
        ui32x uiWord = 0, uiCount = 0;
        oLoad.vRead(&uiWord, 4);
        oLoad.vOpenArray(&uiCount);
        // A wiped marker may leave the count at its start value 0; more than the 3 elements
        // written would send a caller looping over elements that do not exist.
        EXPECT_LE(uiCount, 3u) << roCase.m_szWhat;
        oLoad.vCloseChunk(0);
        oLoad.vCloseFile();
        EXPECT_GT(oLoad.iGetErrorCount(), 0) << roCase.m_szWhat;

        // A loader walking every chunk of the damaged file comes to an end.
        Chk_CLoad oWalk;
        ASSERT_EQ(oWalk.vOpenFile("bad", nullptr, oBad.data(), (ui32x)oBad.size()), 0);
        s_fn_iWalk(oWalk, 0);
        EXPECT_TRUE(oWalk.bNoMoreChunk()) << roCase.m_szWhat;
        oWalk.vCloseFile();
    }
}

TEST(ChunkFileDamage, CorruptCompressedStreamIsAnError)
{
    std::string oPacked = s_fn_oSaveInMemory(s_fn_vWriteSample, true);
    std::string oFlipped = oPacked;
    // Starting at 14 keeps the 12 header bytes intact, so the error has to come from unpacking the
    // stream.
    for (size_t i = 14; i < oFlipped.size(); i += 7)
        oFlipped[i] ^= 0x5A;
    std::string oWrongSize = oPacked;
    // Claims 3 unpacked bytes while the stream holds the whole sample.
    memcpy(&oWrongSize[4], s_fn_oWords({3}).data(), 4);
    for (const std::string *poBad : {&oFlipped, &oWrongSize})
    {
        Chk_CLoad oLoad;
        ASSERT_EQ(oLoad.vOpenFile("bad", nullptr, poBad->data(), (ui32x)poBad->size()), 0);
        s_fn_iWalk(oLoad, 0);
        oLoad.vCloseFile();
        EXPECT_GT(oLoad.iGetErrorCount(), 0);
    }
}

TEST_F(ChunkFileTest, WithoutATemporaryFolderReadingInflatesInMemoryAndCompressedSavesFail)
{
    std::string oPacked = s_fn_oSaveInMemory(s_fn_vWriteSample, true);
    // Replaces the folder chosen by SetUp for the opens below; TearDown puts the earlier value
    // back.
    setenv("TMPDIR", (m_oDir + "/no such folder").c_str(), 1);
    Chk_CLoad oLoad;
    ASSERT_EQ(oLoad.vOpenFile("packed", nullptr, oPacked.data(), (ui32x)oPacked.size()), 0);
    s_fn_vCheckSample(oLoad);
    oLoad.vCloseFile();

    Chk_CSave oSave;
    EXPECT_EQ(oSave.vOpenFile(Path("out.chk").c_str(), true, false), C_File_eError_OPEN);
    // The same object is reused to show that the failed open left it ready for another.
    EXPECT_EQ(oSave.vOpenFile(Path("out.chk").c_str(), false, false), C_File_eError_OK) << "nothing stayed open";
    oSave.vOpenChunk(1);
    oSave.vCloseChunk(1);
    oSave.vCloseFile();
}

TEST_F(ChunkFileTest, SavesThatCannotWriteEverythingCountAFailure)
{
    std::string oPlain = s_fn_oSaveInMemory(s_fn_vWriteSample);
    std::string oPacked = s_fn_oSaveInMemory(s_fn_vWriteSample, true);
    const i64x llPlain = (i64x)oPlain.size(), llPacked = (i64x)oPacked.size();
    // Room for: nothing, a few bytes, half the chunks, all but the last byte of the chunks,
    // and (compressed) every staged byte but not the whole deflated output.
    const i64x a_llRoom[] = {0, 5, llPlain / 2, llPlain - 1, llPlain + 8 + llPacked / 2};
    for (bool bCompress : {false, true})
        for (i64x llRoom : a_llRoom)
        {
            // This room exceeds the size of a plain file, whose save would succeed.
            if (!bCompress && llRoom > llPlain)
                continue;
            SCOPED_TRACE(testing::Message() << "compress " << bCompress << " room " << llRoom);
            Chk_CSave oSave;
            Plat_fn_vSetWriteLimit(llRoom);
            // Opening succeeds even with no room at all; the failure is read from the object after
            // closing.
            ASSERT_EQ(oSave.vOpenFile(Path("full.chk").c_str(), bCompress, false), C_File_eError_OK);
            s_fn_vWriteSample(oSave);
            oSave.vCloseFile();
            // Lifted before the checks, so that later writes are not cut short.
            Plat_fn_vSetWriteLimit(-1);
            EXPECT_FALSE(oSave.bSucceeded());
            EXPECT_GT(oSave.iGetErrorCount(), 0);
            EXPECT_EQ(CountTempFiles(), 0u);
        }
    // With the room back, the same saves succeed and read back.
    for (bool bCompress : {false, true})
    {
        Chk_CSave oSave;
        ASSERT_EQ(oSave.vOpenFile(Path("full.chk").c_str(), bCompress, false), C_File_eError_OK);
        s_fn_vWriteSample(oSave);
        oSave.vCloseFile();
        EXPECT_TRUE(oSave.bSucceeded());
        EXPECT_EQ(ReadBytes("full.chk"), bCompress ? oPacked : oPlain);
    }
}

TEST_F(ChunkFileTest, MemoryFilesAreCompressedAndInflatedWithoutTemporaryFiles)
{
    Chk_CSave oSave;
    ASSERT_EQ(oSave.vOpenFile("packet", true, true), C_File_eError_OK);
    EXPECT_EQ(CountTempFiles(), 0u);
    s_fn_vWriteSample(oSave);
    oSave.vCompress();
    std::string oPacked((const char *)oSave.pGetMemoryBuffer(), oSave.uiGetSize());
    oSave.vCloseFile();
    EXPECT_TRUE(oSave.bSucceeded());
    EXPECT_EQ(oPacked, s_fn_oSaveInMemory(s_fn_vWriteSample, true));

    // Without any temporary folder at all, both directions still work in memory.
    setenv("TMPDIR", (m_oDir + "/no such folder").c_str(), 1);
    Chk_CLoad oLoad;
    ASSERT_EQ(oLoad.vOpenFile("packet", nullptr, oPacked.data(), (ui32x)oPacked.size()), C_File_eError_OK);
    s_fn_vCheckSample(oLoad);
    oLoad.vCloseFile();
    EXPECT_EQ(oLoad.iGetErrorCount(), 0);
    Chk_CSave oAgain;
    ASSERT_EQ(oAgain.vOpenFile("packet", true, true), C_File_eError_OK);
    s_fn_vWriteSample(oAgain);
    oAgain.vCompress();
    // The bytes match those packed while a usable temporary folder existed.
    EXPECT_EQ(std::string((const char *)oAgain.pGetMemoryBuffer(), oAgain.uiGetSize()), oPacked);
    oAgain.vCloseFile();
}

TEST_F(ChunkFileTest, TopLevelChunksFollowOneAnother)
{
    Chk_CSave oSave;
    ASSERT_EQ(oSave.vOpenFile("two", false, true), C_File_eError_OK);
    for (ui32x uiId : {7u, 8u})
    {
        oSave.vOpenChunk(uiId);
        oSave.vWrite(&uiId, 4);
        oSave.vCloseChunk(uiId);
    }
    std::string oBytes((const char *)oSave.pGetMemoryBuffer(), oSave.uiGetSize());
    oSave.vCloseFile();
    Chk_CLoad oLoad;
    ASSERT_EQ(oLoad.vOpenFile("two", nullptr, oBytes.data(), (ui32x)oBytes.size()), C_File_eError_OK);
    for (ui32x uiId : {7u, 8u})
    {
        ASSERT_FALSE(oLoad.bNoMoreChunk());
        // Id 0 opens the next chunk whatever its id is; the id is then read from the object and
        // named again on closing.
        oLoad.vOpenChunk(0);
        EXPECT_EQ(oLoad.uiGetCurrentChunkID(), uiId);
        ui32x uiValue = 0;
        oLoad.vRead(&uiValue, 4);
        EXPECT_EQ(uiValue, uiId);
        oLoad.vCloseChunk(uiId);
    }
    EXPECT_TRUE(oLoad.bNoMoreChunk());
    EXPECT_EQ(oLoad.iGetErrorCount(), 0);
}
