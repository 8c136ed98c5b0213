// Tests of menugen: the committed menus equal a fresh generation, the cursor is a 32 x 32
// image with its tip at the hot spot, a missing source fails without touching the folder, the
// font maps index their characters, and the graphics configuration starts in a window.
#include "tools/menugen/MN_Menus.h"
#include "tools/menugen/MN_Art.h"
#include "basic/tests/TempFolder.h"
#include <gtest/gtest.h>
#include <filesystem>

// Compares byte for byte, so a change to a script, a drawing or the font file fails here until the
// committed content is generated again.
TEST(Menugen, TheCommittedMenusEqualAFreshGeneration)
{
    Test_CTempFolder oFolder;
    std::string oError;
    ASSERT_TRUE(MN_fn_bWriteMenus(oFolder.m_fn_roGet(), ZV_MENUGEN_SOURCES, oError)) << oError;
    for (const std::string &roName : MN_fn_roGetFiles())
    {
        const std::string oFresh = Test_CTempFolder::s_fn_oReadFile(oFolder.m_fn_oPath(roName));
        // Two empty strings would pass the comparison below, so emptiness is checked on its own.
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
    // The sources folder can be empty because the cursor is drawn in code.
    ASSERT_TRUE(MN_fn_bMakeFile("ZV_Gui/mouse/Mouse_hard.tga", "", oBytes, oError)) << oError;
    ASSERT_EQ(oBytes.size(), 18u + 32u * 32u * 4u);
    EXPECT_EQ(oBytes[2], 2);
    EXPECT_EQ(oBytes[12], 32);
    EXPECT_EQ(oBytes[14], 32);
    EXPECT_EQ(oBytes[16], 32);
    // Pixels are stored blue, green, red, alpha, hence the + 3; (0, 10) is byte 18 + 320 * 4 + 3 =
    // 1301. The cast matters where char is signed, since 255 would read as -1.
    const auto Alpha = [&](int _iX, int _iY) { return static_cast<unsigned char>(oBytes[18 + (_iY * 32 + _iX) * 4 + 3]); };
    // Row 0 of the wedge is the single pixel x = 0, so this is the tip itself; (0, 10) below lies
    // on the wedge's left edge.
    EXPECT_EQ(Alpha(0, 0), 255);
    EXPECT_EQ(Alpha(31, 0), 0);
    EXPECT_EQ(Alpha(31, 31), 0);
    EXPECT_EQ(Alpha(0, 10), 255);
}

TEST(Menugen, AMissingSourceFailsAndLeavesTheFolderAlone)
{
    // The sources folder is left empty, so reading a script from it must fail.
    Test_CTempFolder oSources, oContent;
    std::string oError;
    EXPECT_FALSE(MN_fn_bWriteMenus(oContent.m_fn_roGet(), oSources.m_fn_roGet(), oError));
    // The reason comes from MN_fn_bMakeFile and carries the path it could not open.
    EXPECT_NE(oError.find("da5.cnd"), std::string::npos) << oError;
    EXPECT_FALSE(std::filesystem::exists(oContent.m_fn_oPath("Sources")));
    EXPECT_FALSE(std::filesystem::exists(oContent.m_fn_roGet() + ".menugen"));
}

TEST(Menugen, TheFontMapsIndexEveryCharacterAndCarryInk)
{
    struct SCase
    {
        const char *m_szTexture, *m_szIndex;
        std::string m_oCharacters;
    } aCases[] = {{MN_g_szTextTexture, MN_g_szTextIndex, MN_fn_oTextCharacters()},
                  {MN_g_szTitleTexture, MN_g_szTitleIndex, MN_fn_oTitleCharacters()}};
    for (const SCase &roCase : aCases)
    {
        SCOPED_TRACE(roCase.m_szTexture);
        // Space first (the area of characters the index leaves out), at most 255 areas.
        ASSERT_EQ(roCase.m_oCharacters[0], ' ');
        // The text map has 217 characters (95 ASCII, 27 from 0x80 to 0x9F, 95 above) and the title
        // map 95.
        EXPECT_LE(roCase.m_oCharacters.size(), 255u);
        std::string oIndex, oTexture, oError;
        ASSERT_TRUE(MN_fn_bMakeFile(roCase.m_szIndex, "", oIndex, oError)) << oError;
        ASSERT_TRUE(MN_fn_bMakeFile(roCase.m_szTexture, "", oTexture, oError)) << oError;
        // One "%c\t0\t0\t0" line per area, in area order.
        size_t uiLine = 0, uiStart = 0;
        // Splitting at line feeds is unambiguous because both character sets start at code 32.
        for (size_t uiEnd; (uiEnd = oIndex.find('\n', uiStart)) != std::string::npos; uiStart = uiEnd + 1, uiLine++)
        {
            // Stops the test before the next line could index past the characters.
            ASSERT_LT(uiLine, roCase.m_oCharacters.size());
            EXPECT_EQ(oIndex.substr(uiStart, uiEnd - uiStart), std::string(1, roCase.m_oCharacters[uiLine]) + "\t0\t0\t0");
        }
        // Catches an index that ends early, which the loop alone would accept.
        EXPECT_EQ(uiLine, roCase.m_oCharacters.size());
        // A 32-bit TGA, white, whose alpha holds the glyphs' ink.
        ASSERT_GT(oTexture.size(), 18u);
        // Sizes are little-endian: 512 is stored as 0, 2. Without the casts a byte above 127 could
        // turn negative and spoil the result.
        const int iWidth = (unsigned char)oTexture[12] | ((unsigned char)oTexture[13] << 8);
        const int iHeight = (unsigned char)oTexture[14] | ((unsigned char)oTexture[15] << 8);
        EXPECT_EQ(iWidth, 512);
        ASSERT_EQ(oTexture.size(), 18u + size_t(iWidth) * size_t(iHeight) * 4u);
        size_t uiInk = 0;
        // Steps over whole pixels; u is the blue byte and u + 3 the alpha.
        for (size_t u = 18; u < oTexture.size(); u += 4)
        {
            EXPECT_EQ((unsigned char)oTexture[u], 255);
            uiInk += oTexture[u + 3] != 0;
        }
        // An average of more than ten inked pixels per character, 2170 in all for the text map; it
        // cannot be asked of each one, as the space has no ink.
        EXPECT_GT(uiInk, roCase.m_oCharacters.size() * 10);
    }
}

TEST(Menugen, TheGraphicConfigurationStartsInAWindow)
{
    std::string oText, oError;
    ASSERT_TRUE(MN_fn_bMakeFile(MN_g_szGraphicConfig, "", oText, oError)) << oError;
    // Searches the plain text, so a setting is found at any depth (PSProfile sits inside
    // ShaderModel), but tag and value must stand together without spaces.
    for (const char *sz : {"<FullScreen>0</FullScreen>", "<ResolutionWidth>1024</ResolutionWidth>", "<ResolutionHeight>768</ResolutionHeight>",
                           "<HardwareMouse>1</HardwareMouse>", "<PSProfile>ps_2_0</PSProfile>", "<Config>"})
        EXPECT_NE(oText.find(sz), std::string::npos) << sz;
}

TEST(Menugen, AMissingFontFailsWithItsName)
{
    std::string oBytes, oError;
    // The kit renders its first font map before it adds anything to the scene, so the bad path is
    // reported by the FreeType step.
    EXPECT_FALSE(MN_fn_bMakeFile(MN_g_szFontKit, "", oBytes, oError, "/nonexistent/font.ttf"));
    EXPECT_NE(oError.find("/nonexistent/font.ttf"), std::string::npos) << oError;
}

TEST(Menugen, EveryPictureIsAPowerOfTwoOnEachSide)
{
    // The renderer shows its fallback picture for any other size.
    for (const char *szName : {MN_g_szTextTexture, MN_g_szTitleTexture, MN_g_szButton, MN_g_szBackground, "ZV_Gui/mouse/Mouse_hard.tga"})
    {
        std::string oBytes, oError;
        ASSERT_TRUE(MN_fn_bMakeFile(szName, "", oBytes, oError)) << oError;
        ASSERT_GT(oBytes.size(), 18u) << szName;
        // The high byte is needed here: the button's width of 256 is stored as 0, 1.
        const int iWidth = (unsigned char)oBytes[12] | ((unsigned char)oBytes[13] << 8);
        const int iHeight = (unsigned char)oBytes[14] | ((unsigned char)oBytes[15] << 8);
        // A power of two has one bit set, so n & (n - 1) is zero: 512 & 511 is 0, while 96 & 95 is
        // 64. Zero would pass too, hence the separate test.
        EXPECT_TRUE(iWidth > 0 && (iWidth & (iWidth - 1)) == 0) << szName << " " << iWidth;
        EXPECT_TRUE(iHeight > 0 && (iHeight & (iHeight - 1)) == 0) << szName << " " << iHeight;
    }
}
