// Tests of menugen: the committed menus equal a fresh generation, the cursor is a 32 x 32
// image with its tip at the hot spot, and a missing source fails without touching the folder.
#include "tools/menugen/MN_Menus.h"
#include "basic/tests/TempFolder.h"
#include <gtest/gtest.h>
#include <filesystem>

TEST(Menugen, TheCommittedMenusEqualAFreshGeneration)
{
    Test_CTempFolder oFolder;
    std::string oError;
    ASSERT_TRUE(MN_fn_bWriteMenus(oFolder.m_fn_roGet(), ZV_MENUGEN_SOURCES, oError)) << oError;
    for (const std::string &roName : MN_fn_roGetFiles())
    {
        const std::string oFresh = Test_CTempFolder::s_fn_oReadFile(oFolder.m_fn_oPath(roName));
        EXPECT_FALSE(oFresh.empty()) << roName;
        EXPECT_EQ(oFresh, Test_CTempFolder::s_fn_oReadFile(std::string(ZV_CONTENT_DIR) + "/" + roName))
            << roName << ": run scripts/worldgen";
    }
    // No temporary folder is left behind.
    EXPECT_FALSE(std::filesystem::exists(oFolder.m_fn_roGet() + ".menugen"));
}

TEST(Menugen, TheCursorIsAnArrowWithItsTipAtTheHotSpot)
{
    std::string oBytes, oError;
    ASSERT_TRUE(MN_fn_bMakeFile("ZV_Gui/mouse/Mouse_hard.tga", "", oBytes, oError)) << oError;
    ASSERT_EQ(oBytes.size(), 18u + 32u * 32u * 4u);
    EXPECT_EQ(oBytes[2], 2);
    EXPECT_EQ(oBytes[12], 32);
    EXPECT_EQ(oBytes[14], 32);
    EXPECT_EQ(oBytes[16], 32);
    const auto Alpha = [&](int _iX, int _iY) { return static_cast<unsigned char>(oBytes[18 + (_iY * 32 + _iX) * 4 + 3]); };
    EXPECT_EQ(Alpha(0, 0), 255);
    EXPECT_EQ(Alpha(31, 0), 0);
    EXPECT_EQ(Alpha(31, 31), 0);
    EXPECT_EQ(Alpha(0, 10), 255);
}

TEST(Menugen, AMissingSourceFailsAndLeavesTheFolderAlone)
{
    Test_CTempFolder oSources, oContent;
    std::string oError;
    EXPECT_FALSE(MN_fn_bWriteMenus(oContent.m_fn_roGet(), oSources.m_fn_roGet(), oError));
    EXPECT_NE(oError.find("da5.cnd"), std::string::npos) << oError;
    EXPECT_FALSE(std::filesystem::exists(oContent.m_fn_oPath("Sources")));
    EXPECT_FALSE(std::filesystem::exists(oContent.m_fn_roGet() + ".menugen"));
}
