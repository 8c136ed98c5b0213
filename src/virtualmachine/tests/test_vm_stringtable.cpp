// The string table: texts by index, growth, range reports, and tables rebuilt from images.
#include "virtualmachine/tests/test_vm_support.h"
#include <gtest/gtest.h>

namespace
{
// Checks that indexes follow the order of adding, that bad indexes give an empty text rather than
// null, and that offsets from an image cannot lead outside the stored bytes.
TEST(VmStringTable, EveryAddGivesANewIndexAndTextsSurviveGrowth)
{
    VM_CStringTable oTable;
    EXPECT_EQ(oTable.m_fn_iAdd("same"), 0);
    EXPECT_EQ(oTable.m_fn_iAdd("same"), 1);
    // A null text is stored as an empty one and still uses up an index and one byte.
    EXPECT_EQ(oTable.m_fn_iAdd(nullptr), 2);
    std::vector<std::string> oTexts;
    // Lengths and letters vary and the number makes each text unique: i = 27 gives 27 times 'b'
    // followed by "27".
    for (int i = 0; i < 3000; i++)
        oTexts.push_back(std::string(i % 37, 'a' + i % 26) + std::to_string(i));
    for (const std::string &roText : oTexts)
        oTable.m_fn_iAdd(roText.c_str());
    EXPECT_STREQ(oTable.m_fn_szGet(1), "same");
    EXPECT_STREQ(oTable.m_fn_szGet(2), "");
    for (size_t i = 0; i < oTexts.size(); i++)
        ASSERT_EQ(oTable.m_fn_szGet((i32x)i + 3), oTexts[i]);
    EXPECT_EQ(oTable.m_fn_iGetNumStrings(), 3003);
    // Texts lie back to back, each with its NUL.
    EXPECT_EQ(oTable.m_fn_piGetOffsets()[1], 5);
    // The first three texts take 5 + 5 + 1 = 11 bytes.
    EXPECT_EQ(oTable.m_fn_uiGetBytesUsed(), 11u + [&] {
        ui32x uiSum = 0;
        for (const std::string &roText : oTexts)
            uiSum += (ui32x)roText.size() + 1;
        return uiSum;
    }());
}

TEST(VmStringTable, OutOfRangeAndOverlongTextsAreReported)
{
    VmLogCapture oLog;
    VM_CStringTable oTable;
    oTable.m_fn_iAdd("a");
    oTable.m_fn_iAdd("b");
    EXPECT_STREQ(oTable.m_fn_szGet(5), "");
    EXPECT_TRUE(oLog.m_fn_bHas("string 5 out of range 2"));
    EXPECT_STREQ(oTable.m_fn_szGet(-1), "");

    // 1024 characters plus the NUL make the 1025 in the message. The text is reported but still
    // stored whole.
    std::string oLong(1024, 'x');
    i32x iLong = oTable.m_fn_iAdd(oLong.c_str());
    EXPECT_TRUE(oLog.m_fn_bHas("string is too long (1025)"));
    // Cleared so that the last check can only find a message from m_fn_szGet.
    oLog.m_fn_vClear();
    EXPECT_EQ(oTable.m_fn_szGet(iLong), oLong);
    EXPECT_TRUE(oLog.m_fn_bHas("string too long ?"));
}

TEST(VmStringTable, ContentsFromAnImageNeverReadOutsideTheStore)
{
    VM_CStringTable oTable;
    const char a_cStore[] = {'o', 'k', 0, 'n', 'o', 'n', 'u', 'l'};
    // In order: a normal text, one without a NUL, just past the 8 bytes, before the start, and far
    // beyond the end.
    const i32x a_iOffsets[] = {0, 3, 8, -4, 1000};
    oTable.m_fn_vSetContents(a_cStore, sizeof(a_cStore), a_iOffsets, 5);
    EXPECT_STREQ(oTable.m_fn_szGet(0), "ok");
    EXPECT_STREQ(oTable.m_fn_szGet(1), "nonul"); // ended by the table, not by the file
    EXPECT_STREQ(oTable.m_fn_szGet(2), "");
    EXPECT_STREQ(oTable.m_fn_szGet(3), "");
    EXPECT_STREQ(oTable.m_fn_szGet(4), "");
    // New texts still append after what was loaded.
    i32x iNew = oTable.m_fn_iAdd("new");
    EXPECT_EQ(iNew, 5);
    EXPECT_STREQ(oTable.m_fn_szGet(iNew), "new");
    // Appending must not overwrite the end that the table gave this text, or it would run on into
    // "new".
    EXPECT_STREQ(oTable.m_fn_szGet(1), "nonul");
}
} // namespace
