// The stage file digest of ladder mode: the scramble, the file check (one changed byte fails),
// and the sample world's stored values, which its generator writes with the game's key.
#include "app/Velkrast.h"
#include "basic/tests/TempFolder.h"
#include "data/File.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "platform/Plat_Path.h"
#include <cstring>
#include <gtest/gtest.h>

namespace
{
// Tests the digest from the text transform up to the check of files on disk. The fixture points
// the root directory at a temporary folder, so relative names resolve there, and puts the old root
// back afterwards. One test scrambles a file's own MD5 text to get the expected value, while the
// last reads the values from a database and compares them with the stage files of the content
// directory.
class StageDigest : public testing::Test
{
protected:
    Test_CTempFolder m_oFolder;
    std::string m_oRoot;
    void SetUp() override
    {
        m_oRoot = fn_szGetRootDirectory();
        fn_vOverrideRootDirectory(m_oFolder.m_fn_roGet().c_str());
    }
    void TearDown() override { fn_vOverrideRootDirectory(m_oRoot.c_str()); }

    void m_fn_vWrite(const std::string &_roName, const std::string &_roBytes)
    {
        // Binary mode stops newline translation, so the digest covers exactly the bytes passed in.
        FILE *pfFile = std::fopen(m_oFolder.m_fn_oPath(_roName).c_str(), "wb");
        ASSERT_NE(pfFile, nullptr);
        std::fwrite(_roBytes.data(), 1, _roBytes.size(), pfFile);
        std::fclose(pfFile);
    }
};

std::string fn_oScrambled(const char *_szDigest)
{
    // Room for 32 characters and the ending zero; _szDigest must have at least 32 readable bytes.
    char a33_c[33];
    fn_vGetModifiedChecksum(_szDigest, a33_c);
    return std::string(a33_c);
}
} // namespace

TEST_F(StageDigest, ScrambleKeepsThirtyTwoNonZeroBytesAndIsItsOwnInverse)
{
    // Every lower-case hex digit XOR the key gives no zero byte, so the text keeps its length.
    const char *szDigits = "0123456789abcdef0123456789abcdef";
    const std::string oScrambled = fn_oScrambled(szDigits);
    EXPECT_EQ(oScrambled.size(), 32u);
    EXPECT_NE(oScrambled, szDigits);
    EXPECT_EQ(fn_oScrambled(oScrambled.c_str()), szDigits);
    // Exactly 32 bytes are read whatever follows.
    char a40_c[40];
    // The filler shows where writing stops: index 32 becomes the terminator and index 33 must
    // still be 'z'.
    std::memset(a40_c, 'z', sizeof(a40_c));
    fn_vGetModifiedChecksum(szDigits, a40_c);
    EXPECT_EQ(a40_c[32], 0);
    EXPECT_EQ(a40_c[33], 'z');
}

TEST_F(StageDigest, FileCheckPassesOnTheStoredValueAndFailsOnOneChangedByte)
{
    m_fn_vWrite("stage.xml", "<stage name=\"one\"/>\n");
    C_File oFile;
    ASSERT_EQ(oFile.m_fn_iOpen("stage.xml", C_File_eMode_READ_BINARY, C_File_eLocation_ROOT), 0);
    char a33_cDigest[33];
    oFile.m_fn_vGetMD5(a33_cDigest);
    oFile.m_fn_iClose();
    const std::string oExpected = fn_oScrambled(a33_cDigest);
    EXPECT_TRUE(Velkrast_fn_bCheckStageFile("stage.xml", oExpected.c_str()));
    EXPECT_FALSE(Velkrast_fn_bCheckStageFile("stage.xml", a33_cDigest)) << "the plain digest is not the stored form";
    EXPECT_FALSE(Velkrast_fn_bCheckStageFile("stage.xml", ""));
    EXPECT_FALSE(Velkrast_fn_bCheckStageFile("missing.xml", oExpected.c_str()));
    // The new text has the same length, so only a check of the content can tell the two files
    // apart.
    m_fn_vWrite("stage.xml", "<stage name=\"onf\"/>\n");
    EXPECT_FALSE(Velkrast_fn_bCheckStageFile("stage.xml", oExpected.c_str()));
}

TEST_F(StageDigest, SampleWorldLadderStagesCheck)
{
    // The stage paths below are relative, so the root moves from the temporary folder to the
    // content directory; TearDown still restores the first root.
    fn_vOverrideRootDirectory(ZV_APP_CONTENT_DIR);
    DBS_CDatabaseData oGame(nullptr);
    ASSERT_TRUE(oGame.Load((std::string(ZV_APP_CONTENT_DIR) + "/database/original/database.cdb").c_str()));
    DBS_CAccessor oKey(&oGame, 0x9500), oFile(&oGame, 0x9535), oDigest(&oGame, 0x9536);
    // Without this, an empty table would skip the loop and the test would pass with nothing
    // checked.
    ASSERT_GT(oKey.GetNumRows(), 0);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const char *szFile = oFile.szGet(EROW_Index, i);
        const char *szDigest = oDigest.szGet(EROW_Index, i);
        // Checked first because adding a null pointer to a std::string is undefined.
        ASSERT_TRUE(szFile && szDigest);
        EXPECT_TRUE(Velkrast_fn_bCheckStageFile((std::string("./ZV_Stages/") + szFile).c_str(), szDigest)) << szFile;
    }
}
