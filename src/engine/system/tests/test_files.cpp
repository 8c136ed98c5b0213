// Buffered engine files: reads, writes, seeks, lines, sizes and the replaceable creators.
#include "basic/tests/TempFolder.h"
#include "engine/system/NiFile.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
// Runs NiFile against real files in a temporary folder and compares the results with known bytes.
// One helper writes the input through C stdio, so reads are tested apart from NiFile's own writes;
// the other makes digits where the character at offset n is n % 10, so the data read shows its
// position. Buffers are kept small to make transfers cross them. Files written through NiFile live
// in inner blocks, so they are destroyed before their contents are read back.
void fn_vWriteFile(const std::string &_rkPath, const std::string &_rkBytes)
{
    FILE *pkFile = Plat_fn_pfOpen(_rkPath.c_str(), "wb");
    ASSERT_NE(pkFile, nullptr);
    fwrite(_rkBytes.data(), 1, _rkBytes.size(), pkFile);
    fclose(pkFile);
}

std::string fn_kDigits(ui32x _uiCount)
{
    std::string k;
    for (ui32x ui = 0; ui < _uiCount; ui++)
        k.push_back(char('0' + ui % 10));
    return k;
}
} // namespace

TEST(NiFile, RelativeSeekInsideTheBufferOnlyMovesThePosition)
{
    Test_CTempFolder kFolder;
    std::string kPath = kFolder.m_fn_oPath("data.bin");
    fn_vWriteFile(kPath, fn_kDigits(100));
    // The 32-byte buffer is smaller than the 100-byte file, which leaves room to seek both inside
    // and beyond it.
    std::unique_ptr<NiFile> pkFile(NiFile::GetFile(kPath.c_str(), NiFile::READ_ONLY, 32));
    ASSERT_TRUE(pkFile->IsGood());
    char acFirst[10], acAgain[4];
    ASSERT_EQ(pkFile->Read(acFirst, 10), 10u);
    // From offset 10 back to 6, so the next four digits are 6789.
    EXPECT_TRUE(pkFile->Seek(-4, NiFile::ms_iSeekCur));
    ASSERT_EQ(pkFile->Read(acAgain, 4), 4u);
    EXPECT_EQ(std::string(acAgain, 4), "6789");

    // Outside the buffered data: the file itself seeks, corrected by what was buffered.
    EXPECT_TRUE(pkFile->Seek(40, NiFile::ms_iSeekCur));
    char ac[3];
    ASSERT_EQ(pkFile->Read(ac, 3), 3u);
    EXPECT_EQ(std::string(ac, 3), "012"); // offset 50
    EXPECT_TRUE(pkFile->Seek(95, NiFile::ms_iSeekSet));
    // Takes offsets 95 to 97; only 98 and 99 are left for the next read.
    EXPECT_EQ(pkFile->Read(ac, 3), 3u);
    EXPECT_EQ(pkFile->Read(ac, 3), 2u); // the end of the file
    EXPECT_EQ(pkFile->GetFileSize(), 100u);
    // A failed seek also ends the good state, so this check has to come after the other reads.
    EXPECT_FALSE(pkFile->Seek(-1000, NiFile::ms_iSeekSet));
    EXPECT_FALSE(pkFile->IsGood());
    EXPECT_EQ(pkFile->Read(ac, 1), 0u); // not good: nothing
}

TEST(NiFile, ReadsAcrossRefillsAndDirectlyWhenLargerThanTheBuffer)
{
    Test_CTempFolder kFolder;
    std::string kPath = kFolder.m_fn_oPath("data.bin");
    std::string kData = fn_kDigits(1000);
    fn_vWriteFile(kPath, kData);
    // The chunks add up to 1000, the whole file, and include sizes below, equal to and above the
    // 16-byte buffer. A buffer size of 0 means unbuffered.
    const ui32x a_uiChunks[] = {5, 20, 7, 100, 1, 16, 300, 551};
    for (ui32x uiBuffer : {0u, 16u, 64u})
    {
        std::unique_ptr<NiFile> pkFile(NiFile::GetFile(kPath.c_str(), NiFile::READ_ONLY, uiBuffer));
        EXPECT_EQ(pkFile->GetBufferSize(), uiBuffer);
        std::string kRead;
        for (ui32x uiChunk : a_uiChunks)
        {
            std::string kPart(uiChunk, 0);
            // Cutting the part to the count returned makes a short read show up in the comparison
            // below.
            kPart.resize(pkFile->Read(kPart.data(), uiChunk));
            kRead += kPart;
        }
        EXPECT_EQ(kRead, kData) << uiBuffer;
    }
}

TEST(NiFile, BufferedWritesGiveTheSameFileAsUnbuffered)
{
    Test_CTempFolder kFolder;
    std::string kData = fn_kDigits(200);
    std::string kBuffered = kFolder.m_fn_oPath("b.bin"), kPlain = kFolder.m_fn_oPath("p.bin");
    {
        NiFile kFile(kBuffered.c_str(), NiFile::WRITE_ONLY, 16);
        EXPECT_EQ(kFile.Write(kData.data(), 10), 10u);   // buffered
        // With a 16-byte buffer, 40 bytes arrive while 10 may still be waiting; those 10 must
        // reach the file first or the order breaks.
        EXPECT_EQ(kFile.Write(kData.data() + 10, 40), 40u); // more than twice the buffer
        EXPECT_EQ(kFile.Write(kData.data() + 50, 150), 150u);
    }
    {
        NiFile kFile(kPlain.c_str(), NiFile::WRITE_ONLY, 0);
        EXPECT_EQ(kFile.Write(kData.data(), 200), 200u);
    }
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(kBuffered), kData);
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(kPlain), kData);

    // Append mode, and a seek that flushes what was buffered first.
    {
        NiFile kFile(kPlain.c_str(), NiFile::APPEND_ONLY, 16);
        EXPECT_EQ(kFile.WriteString("xyz"), 3u);
    }
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(kPlain), kData + "xyz");
    {
        // Opening for writing drops the 200 bytes from before, as the six-character result shows.
        NiFile kFile(kBuffered.c_str(), NiFile::WRITE_ONLY, 64);
        kFile.Write("abcdef", 6);
        // The six bytes fit in the buffer, so they must be written out at offset 0 before the
        // position moves. Flushed after the seek, they would land at offset 1.
        EXPECT_TRUE(kFile.Seek(1, NiFile::ms_iSeekSet));
        kFile.Write("Z", 1);
    }
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(kBuffered), "aZcdef");
}

TEST(NiFile, GetLineDropsCarriageReturnsAndStopsAtTheRoom)
{
    Test_CTempFolder kFolder;
    std::string kPath = kFolder.m_fn_oPath("lines.txt");
    fn_vWriteFile(kPath, "abc\r\ndef\nlonger line\n");
    NiFile kFile(kPath.c_str(), NiFile::READ_ONLY, 8);
    char acLine[8];
    // The count covers the characters consumed, not those stored: "abc" with its carriage return
    // and line feed gives 5, while the text has 3.
    EXPECT_EQ(kFile.GetLine(acLine, sizeof(acLine)), 5u);
    EXPECT_STREQ(acLine, "abc");
    EXPECT_EQ(kFile.GetLine(acLine, sizeof(acLine)), 4u);
    EXPECT_STREQ(acLine, "def");
    // A room of 8 keeps one byte for the terminator; the rest of the line stays for a later call.
    EXPECT_EQ(kFile.GetLine(acLine, sizeof(acLine)), 7u); // seven characters fill the room
    EXPECT_STREQ(acLine, "longer ");
    // A room of 1 holds just the terminator. Nothing is consumed, as the next call still finds
    // "line", so 0 does not by itself mean the end of the file.
    EXPECT_EQ(kFile.GetLine(acLine, 1), 0u);
    EXPECT_STREQ(acLine, "");
    EXPECT_EQ(kFile.GetLine(acLine, sizeof(acLine)), 5u);
    EXPECT_STREQ(acLine, "line");
    EXPECT_EQ(kFile.GetLine(acLine, sizeof(acLine)), 0u); // the end
    EXPECT_STREQ(acLine, "");
}

TEST(NiFile, MissingFilesAccessAndReplaceableCreators)
{
    Test_CTempFolder kFolder;
    std::string kMissing = kFolder.m_fn_oPath("none.bin");
    std::unique_ptr<NiFile> pkFile(NiFile::GetFile(kMissing.c_str(), NiFile::READ_ONLY));
    // A missing file still yields an object; failure is told by IsGood, and the calls below simply
    // transfer nothing.
    ASSERT_NE(pkFile, nullptr);
    EXPECT_FALSE(pkFile->IsGood());
    EXPECT_FALSE(static_cast<bool>(*pkFile));
    EXPECT_EQ(pkFile->GetBufferSize(), 0u);
    char c;
    EXPECT_EQ(pkFile->Read(&c, 1), 0u);
    EXPECT_EQ(pkFile->Write("x", 1), 0u);
    EXPECT_EQ(pkFile->GetFileSize(), 0u);
    EXPECT_FALSE(NiFile::Access(kMissing.c_str(), NiFile::READ_ONLY));
    fn_vWriteFile(kMissing, "1");
    EXPECT_TRUE(NiFile::Access(kMissing.c_str(), NiFile::READ_ONLY));

    // Static because a lambda that becomes a plain function pointer cannot capture a local. It is
    // set to 0 separately so that a repeated run in one process starts afresh.
    static i32x s_iCreated;
    s_iCreated = 0;
    NiFile::SetCreateFunction([](const char *_pcPath, NiFile::OpenMode _eMode, ui32x _uiSize) -> NiFile * {
        s_iCreated++;
        return NiFile::DefaultCreate(_pcPath, _eMode, _uiSize);
    });
    // The file exists at this point, so a false answer can only come from this replacement.
    NiFile::SetAccessFunction([](const char *, NiFile::OpenMode) { return false; });
    // The caller owns the object from GetFile and deletes it.
    delete NiFile::GetFile(kMissing.c_str(), NiFile::READ_ONLY);
    EXPECT_EQ(s_iCreated, 1);
    EXPECT_FALSE(NiFile::Access(kMissing.c_str(), NiFile::READ_ONLY));
    // Null brings the defaults back; without this, later tests would run through the replacements.
    NiFile::SetCreateFunction(nullptr);
    NiFile::SetAccessFunction(nullptr);
    EXPECT_TRUE(NiFile::Access(kMissing.c_str(), NiFile::READ_ONLY));
}

TEST(NiBinaryStream, LittleEndianValues)
{
    Test_CTempFolder kFolder;
    std::string kPath = kFolder.m_fn_oPath("values.bin");
    {
        NiFile kFile(kPath.c_str(), NiFile::WRITE_ONLY, 16);
        EXPECT_TRUE(kFile.WriteUInt32(0x11223344));
        EXPECT_TRUE(kFile.WriteUInt16(0xA1B2));
        EXPECT_TRUE(kFile.WriteUInt8(7));
        EXPECT_TRUE(kFile.WriteFloat(1.0f));
    }
    // The length is given because the bytes contain zeros, which would end a plain C string early:
    // 4 + 2 + 1 + 4 = 11. The float 1.0 is 0x3F800000, stored lowest byte first.
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(kPath), std::string("\x44\x33\x22\x11\xB2\xA1\x07\x00\x00\x80\x3F", 11));
    // With 4 bytes of buffer the float, at offsets 7 to 10, does not fall on a buffer boundary.
    NiFile kFile(kPath.c_str(), NiFile::READ_ONLY, 4);
    ui32x uiValue;
    ui16x usValue;
    ui8x ucValue;
    f32x fValue;
    // The && chain fixes the order of the reads, which must match the order of the writes.
    EXPECT_TRUE(kFile.ReadUInt32(uiValue) && kFile.ReadUInt16(usValue) && kFile.ReadUInt8(ucValue) &&
                kFile.ReadFloat(fValue));
    EXPECT_EQ(uiValue, 0x11223344u);
    EXPECT_EQ(usValue, 0xA1B2);
    EXPECT_EQ(ucValue, 7);
    EXPECT_EQ(fValue, 1.0f);
    // All 11 bytes are used up, so even one more byte fails.
    EXPECT_FALSE(kFile.ReadUInt8(ucValue));
}
