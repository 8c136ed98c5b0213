// Tests of folder listings: kinds, case-insensitive order, wildcards, MD5 lookup.
#include "data/FileIterator.h"
#include "TestDir.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Checks which names a FileIterator collects for a wildcard pattern, in what order, and how an
// entry is found by index or digest. SetUp enters the fixture's folder and builds a small tree,
// because the patterns are relative to the working directory. Names copies a listing in its own
// order, so comparisons check sorting as well as content.
class FileIteratorTest : public TestDir
{
protected:
    void SetUp() override
    {
        // The base class must run first, since m_oDir is used just below.
        TestDir::SetUp();
        m_oStart = Plat_fn_oGetCurrentDirectory();
        ASSERT_TRUE(Plat_fn_bChangeDirectory(m_oDir.c_str()));
        Plat_fn_bMakeDirectories("set/Sub/deeper");
        Plat_fn_bMakeDirectory("set/apples.dir");
        WriteBytes("set/Banana.tga", "banana");
        WriteBytes("set/apple.tga", "apple");
        WriteBytes("set/cherry.txt", "cherry");
        WriteBytes("set/noext", "n");
        WriteBytes("set/Sub/zeta.tga", "zeta");
        WriteBytes("set/Sub/deeper/alpha.tga", "alpha");
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, leaving the folder before the base class tears down.
        Plat_fn_bChangeDirectory(m_oStart.c_str());
        TestDir::TearDown();
    }
    static std::vector<std::string> Names(const FileIterator &_roIterator)
    {
        std::vector<std::string> oNames;
        for (i32x i = 0; i < _roIterator.iGetNumFile(); ++i)
            oNames.push_back(_roIterator.szGetFilename(i));
        return oNames;
    }
    std::string m_oStart;
};

TEST_F(FileIteratorTest, KindsListFilesFoldersOrWholeTrees)
{
    struct
    {
        // Kind 0 lists files in the folder itself, 1 its folders, and 2 files of the whole tree,
        // sorted by bare name: alpha.tga from set/Sub/deeper comes first. "*.*" also matches names
        // without a dot.
        const char *m_szPattern;
        i32x m_iKind;
        std::vector<std::string> m_oNames;
    } a_oCases[] = {
        {"set/*.tga", 0, {"apple.tga", "Banana.tga"}},
        {"set\\*.*", 0, {"apple.tga", "Banana.tga", "cherry.txt", "noext"}},
        {"set/A*", 0, {"apple.tga"}},
        {"set/?anana.TGA", 0, {"Banana.tga"}},
        {"set/*", 1, {"apples.dir", "Sub"}},
        {"set/*.tga", 2, {"alpha.tga", "apple.tga", "Banana.tga", "zeta.tga"}},
        {"missing/*.tga", 0, {}},
    };
    for (auto &roCase : a_oCases)
        EXPECT_EQ(Names(FileIterator(roCase.m_szPattern, roCase.m_iKind)), roCase.m_oNames) << roCase.m_szPattern;
}

TEST_F(FileIteratorTest, BadIndexGivesNoName)
{
    FileIterator oIterator("set/*.tga");
    // Two files match, so 2 is the first index past the end.
    EXPECT_EQ(oIterator.szGetFilename(2), nullptr);
    EXPECT_EQ(oIterator.szGetFilename(-1), nullptr);
    EXPECT_GT(oIterator.iGetNewestTime(), 0);
}

TEST_F(FileIteratorTest, FindsAFileByItsDigest)
{
    FileIterator oIterator("set/*.*");
    // MD5("banana") and MD5("cherry").
    EXPECT_EQ(oIterator.iFindByMD5("72b302bf297a228a75730123efef7c41"), 1);
    EXPECT_EQ(oIterator.iFindByMD5("c7a4476fc64b75ead800da9ea2b7d072"), 2);
    // One digit short: a partial digest must not match.
    EXPECT_EQ(oIterator.iFindByMD5("72b302bf297a228a75730123efef7c4"), -1);
    EXPECT_EQ(oIterator.iFindByMD5(nullptr), -1);
}
