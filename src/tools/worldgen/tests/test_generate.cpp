// Generation: the committed content is the generator's output, a seed always gives the same
// bytes, a bad command line gives the usage and a failing exit code, and a failed run leaves
// the content folder as it was.
#include "basic/tests/TempFolder.h"
#include "tools/worldgen/WG_World.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <map>

namespace
{
// Every file under a folder, by path relative to it, with its bytes.
void fn_vReadTree(const std::string &_roRoot, const std::string &_roRelative, std::map<std::string, std::string> &_roFiles)
{
    // The map is filled across the recursive calls, so one map gathers a whole tree and can take
    // several folders one after another.
    std::vector<Plat_SDirEntry> oEntries;
    // An empty relative path stands for the root itself, which avoids a path ending in a slash.
    std::string oFolder = _roRelative.empty() ? _roRoot : _roRoot + "/" + _roRelative;
    // A folder that cannot be listed adds no entries. A world folder that was never written
    // therefore shows up later as missing files in fn_vExpectSameFiles, not as an error here.
    if (!Plat_fn_bListDirectory(oFolder.c_str(), oEntries))
        return;
    for (const Plat_SDirEntry &roEntry : oEntries)
    {
        // Keys leave out the root, so trees under different roots can be compared. "ZV_Stages" and
        // an entry "textures" give "ZV_Stages/textures".
        std::string oRelative = _roRelative.empty() ? roEntry.m_oName : _roRelative + "/" + roEntry.m_oName;
        // A kept folder is matched by its whole relative path and skipped before the recursion, so
        // nothing below it enters the map.
        if (std::find(std::begin(WG_g_aszKeptFolders), std::end(WG_g_aszKeptFolders), oRelative) !=
            std::end(WG_g_aszKeptFolders))
            continue;
        if (roEntry.m_bIsDirectory)
            fn_vReadTree(_roRoot, oRelative, _roFiles);
        else
            _roFiles[oRelative] = Test_CTempFolder::s_fn_oReadFile(_roRoot + "/" + oRelative);
    }
}

// The world's files of a content folder.
std::map<std::string, std::string> fn_oWorldFiles(const std::string &_roContent)
{
    std::map<std::string, std::string> oFiles;
    // The folder name is passed as the relative path, so it stays at the front of the keys, as in
    // "database/local.cdb". Content outside these folders is not compared.
    for (const char *szFolder : WG_g_aszWorldFolders)
        fn_vReadTree(_roContent, szFolder, oFiles);
    return oFiles;
}

void fn_vExpectSameFiles(const std::map<std::string, std::string> &_roExpected, const std::map<std::string, std::string> &_roActual)
{
    // The first pass finds missing and changed files, the second finds extra ones. ADD_FAILURE
    // does not stop the test, so one run lists all the differences.
    for (const auto &roFile : _roExpected)
    {
        auto it = _roActual.find(roFile.first);
        if (it == _roActual.end())
            ADD_FAILURE() << roFile.first << " is missing";
        else if (it->second != roFile.second)
            ADD_FAILURE() << roFile.first << " differs";
    }
    for (const auto &roFile : _roActual)
        if (_roExpected.find(roFile.first) == _roExpected.end())
            ADD_FAILURE() << roFile.first << " is not expected";
}

// Path fragment that fn_bMayWrite refuses. It has to be set before the function is installed in
// WG_g_pfnMayWrite.
std::string s_oFailOn;
bool fn_bMayWrite(const std::string &_roPath)
{
    // The fragment may stand anywhere in the path, so "ZV_Stages/" refuses whatever is written
    // below that folder.
    return _roPath.find(s_oFailOn) == std::string::npos;
}
} // namespace

TEST(Generate, CommittedContentIsTheGeneratorsOutput)
{
    Test_CTempFolder oFolder;
    std::string oError;
    std::string oContent = oFolder.m_fn_oPath("content");
    ASSERT_TRUE(WG_fn_bGenerate(oContent.c_str(), WG_DEFAULT_SEED, oError)) << oError;
    std::map<std::string, std::string> oCommitted = fn_oWorldFiles(ZV_CONTENT_DIR);
    // Stops with the command to run when no world is committed. Otherwise the comparison would
    // report the generated files one by one as not expected.
    ASSERT_FALSE(oCommitted.empty()) << "no world in " << ZV_CONTENT_DIR << ": run scripts/worldgen";
    fn_vExpectSameFiles(oCommitted, fn_oWorldFiles(oContent));
}

TEST(Generate, OneSeedGivesTheSameBytesAndAnotherSeedAnotherWorld)
{
    Test_CTempFolder oFolder;
    std::string oError;
    // The three worlds go to separate folders because WG_fn_bWriteWorld refuses one that exists,
    // which the last line of this test relies on.
    ASSERT_TRUE(WG_fn_bWriteWorld(oFolder.m_fn_oPath("a").c_str(), 7, oError)) << oError;
    ASSERT_TRUE(WG_fn_bWriteWorld(oFolder.m_fn_oPath("b").c_str(), 7, oError)) << oError;
    ASSERT_TRUE(WG_fn_bWriteWorld(oFolder.m_fn_oPath("c").c_str(), 8, oError)) << oError;
    std::map<std::string, std::string> oA = fn_oWorldFiles(oFolder.m_fn_oPath("a"));
    fn_vExpectSameFiles(oA, fn_oWorldFiles(oFolder.m_fn_oPath("b")));
    std::map<std::string, std::string> oC = fn_oWorldFiles(oFolder.m_fn_oPath("c"));
    // The maps are indexed with operator[], so a database absent from both worlds would read as
    // two empty strings and fail here.
    EXPECT_NE(oA["database/original/database.cdb"], oC["database/original/database.cdb"]);
    EXPECT_EQ(oA["database/local.cdb"], oC["database/local.cdb"]) << "the local database holds no drawn value";
    EXPECT_FALSE(WG_fn_bWriteWorld(oFolder.m_fn_oPath("a").c_str(), 7, oError)) << "an existing folder is refused";
}

TEST(Generate, RegeneratingReplacesTheWorldAndKeepsOtherContent)
{
    Test_CTempFolder oFolder;
    std::string oContent = oFolder.m_fn_oPath("content");
    std::string oError;
    ASSERT_TRUE(WG_fn_bGenerate(oContent.c_str(), 7, oError)) << oError;
    Plat_fn_bMakeDirectories((oContent + "/Scripts").c_str());
    // This file is added after the first run, so the second run meets content it did not write
    // itself.
    FILE *pFile = Plat_fn_pfOpen((oContent + "/Scripts/keep.txt").c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fputs("kept", pFile);
    std::fclose(pFile);
    // Another generator's folder inside a world folder.
    Plat_fn_bMakeDirectories((oContent + "/ZV_Stages/textures").c_str());
    pFile = Plat_fn_pfOpen((oContent + "/ZV_Stages/textures/Default_Land.bmp").c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fputs("land", pFile);
    std::fclose(pFile);
    // The second run takes another seed, so that files left over from seed 7 can be told from
    // newly written ones.
    ASSERT_TRUE(WG_fn_bGenerate(oContent.c_str(), 8, oError)) << oError;
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(oContent + "/Scripts/keep.txt"), "kept");
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(oContent + "/ZV_Stages/textures/Default_Land.bmp"), "land");
    Test_CTempFolder oOther;
    ASSERT_TRUE(WG_fn_bWriteWorld(oOther.m_fn_oPath("w").c_str(), 8, oError));
    // The reference world comes from a fresh folder, so a stale file of the first run would be
    // reported as not expected. The bitmap under ZV_Stages/textures stays out of the comparison
    // only because fn_vReadTree skips kept folders.
    fn_vExpectSameFiles(fn_oWorldFiles(oOther.m_fn_oPath("w")), fn_oWorldFiles(oContent));
    // Both names are siblings of the content folder, not entries in it, and neither may remain
    // after a successful run.
    EXPECT_FALSE(Plat_fn_bFileExists((oContent + ".worldgen-new").c_str()));
    EXPECT_FALSE(Plat_fn_bFileExists((oContent + ".worldgen-old").c_str()));
}

TEST(Generate, AFailedRunLeavesTheContentAsItWas)
{
    Test_CTempFolder oFolder;
    std::string oContent = oFolder.m_fn_oPath("content");
    std::string oError;
    ASSERT_TRUE(WG_fn_bGenerate(oContent.c_str(), 7, oError)) << oError;
    // Snapshot of the seed 7 world. The failing runs use seed 8, so a partly replaced world would
    // differ from it.
    std::map<std::string, std::string> oBefore = fn_oWorldFiles(oContent);
    // Each kind of file failing in turn: the databases, a stage, a definition.
    for (const char *szFailOn : {"database.cdb", "local.cdb", "ZV_Stages/", "Classifications/"})
    {
        SCOPED_TRACE(szFailOn);
        s_oFailOn = szFailOn;
        WG_g_pfnMayWrite = fn_bMayWrite;
        EXPECT_FALSE(WG_fn_bGenerate(oContent.c_str(), 8, oError));
        // The hook is global, so it is cleared straight after the call. The check above is an
        // EXPECT, not an ASSERT, so a wrong result still reaches this line.
        WG_g_pfnMayWrite = nullptr;
        EXPECT_FALSE(oError.empty());
        fn_vExpectSameFiles(oBefore, fn_oWorldFiles(oContent));
        EXPECT_FALSE(Plat_fn_bFileExists((oContent + ".worldgen-new").c_str()));
    }
}

TEST(Generate, BadCommandLinesGiveTheUsageAndFail)
{
    // The arguments include the program name as element 0, as in argv.
    struct SCase { std::vector<const char *> m_oArgs; int m_iExit; };
    // The seed must be plain digits that fit 32 bits: 4294967296 is 2^32, one past the largest
    // value, while 4294967295 is accepted further down. Signs, spaces and trailing letters are
    // refused too.
    const SCase aCases[] = {
        {{"worldgen", "--seed"}, 2},
        {{"worldgen", "--seed", "abc"}, 2},
        {{"worldgen", "--seed", "-1"}, 2},
        {{"worldgen", "--seed", "4294967296"}, 2},
        {{"worldgen", "--seed", "12x"}, 2},
        {{"worldgen", "--seed", " 12"}, 2},
        {{"worldgen", "--seed", "+12"}, 2},
        {{"worldgen", "--seed", ""}, 2},
        {{"worldgen", "--out"}, 2},
        {{"worldgen", "--out", ""}, 2},
        {{"worldgen", "--colour", "red"}, 2},
        {{"worldgen", "stray"}, 2},
    };
    for (const SCase &roCase : aCases)
    {
        testing::internal::CaptureStderr();
        int iExit = WG_fn_iMain(int(roCase.m_oArgs.size()), roCase.m_oArgs.data());
        // Fetching the text also ends the capture, which must happen before the next case starts a
        // new one.
        std::string oErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(iExit, roCase.m_iExit) << roCase.m_oArgs.back();
        EXPECT_NE(oErr.find("usage: worldgen"), std::string::npos) << roCase.m_oArgs.back();
    }
    Test_CTempFolder oFolder;
    std::string oOut = oFolder.m_fn_oPath("out");
    const char *aszGood[] = {"worldgen", "--seed", "4294967295", "--out", oOut.c_str()};
    // The output of the successful run is captured and dropped to keep it out of the test log.
    testing::internal::CaptureStdout();
    EXPECT_EQ(WG_fn_iMain(5, aszGood), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Plat_fn_bFileExists((oOut + "/database/local.cdb").c_str()));
}
