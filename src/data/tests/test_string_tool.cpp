// Tests of the argument splitter, the extension changer and the clipboard text.
#include "data/String_tool.h"
#include "data/Basictools.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

// Checks splitting a command line into arguments, swapping a file extension within a bounded
// buffer, and passing text through the clipboard. The splitter cuts at spaces only, so a tab stays
// inside its argument. A quote groups text only at the start of an argument: c"d keeps its quote,
// while "quoted"tail joins into one argument. An empty pair of quotes still counts as an argument.
TEST(StringArgs, SplitsAtBlanksAndKeepsQuotedBlanks)
{
    struct
    {
        const char *m_szLine;
        std::vector<std::string> m_oArgs;
    } a_oCases[] = {
        {"x \"a b\" c\"d", {"x", "a b", "c\"d"}},
        {"  -host   -port 3000 ", {"-host", "-port", "3000"}},
        {"\"quoted\"tail next", {"quotedtail", "next"}},
        {"tab\there x", {"tab\there", "x"}},
        {"\"open quote runs to the end", {"open quote runs to the end"}},
        {"\"\" b", {"", "b"}},
        {"", {}},
    };
    // One object serves all cases, so each parse must discard the arguments of the one before.
    String_CArgs oArgs;
    for (auto &roCase : a_oCases)
    {
        oArgs.m_fn_vParse(roCase.m_szLine);
        ASSERT_EQ(oArgs.m_fn_iGetArgc(), (i32x)roCase.m_oArgs.size()) << roCase.m_szLine;
        for (size_t i = 0; i < roCase.m_oArgs.size(); ++i)
            EXPECT_EQ(oArgs.m_fn_szGetArg((i32x)i), roCase.m_oArgs[i]) << roCase.m_szLine;
    }
    oArgs.m_fn_vParse(nullptr);
    EXPECT_EQ(oArgs.m_fn_iGetArgc(), 0);
    // An index out of range gives an empty string, never null, so the result can be used without a
    // check.
    EXPECT_STREQ(oArgs.m_fn_szGetArg(0), "");
    EXPECT_STREQ(oArgs.m_fn_szGetArg(-1), "");
}

TEST(StringArgs, OverlongLinesAreCutNotOverrun)
{
    String_CArgs oArgs;
    std::string oLong(1000, 'w');
    oArgs.m_fn_vParse(("a " + oLong + " b").c_str());
    ASSERT_EQ(oArgs.m_fn_iGetArgc(), 3);
    // An argument keeps its first 254 characters. The rest is skipped up to the next blank, so "b"
    // is still the third argument.
    EXPECT_EQ(strlen(oArgs.m_fn_szGetArg(1)), 254u);
    EXPECT_STREQ(oArgs.m_fn_szGetArg(2), "b");

    std::string oMany;
    for (i32x i = 0; i < 400; ++i)
        oMany += "t" + std::to_string(i) + " ";
    oArgs.m_fn_vParse(oMany.c_str());
    // The number of arguments is capped as well: of 400, those at indexes 0 to 253 are kept and
    // the others dropped.
    EXPECT_EQ(oArgs.m_fn_iGetArgc(), 254);
    EXPECT_STREQ(oArgs.m_fn_szGetArg(253), "t253");
}

TEST(ChangeExtension, ReplacesOrAppendsAtMostThreeLetters)
{
    struct
    {
        // Only the last dot after the last separator of either kind starts an extension, so the
        // dot in "folder.v2" is left alone. A line break ends the name, "jpeg" is cut to three
        // letters, and an empty extension still leaves the dot.
        const char *m_szSource, *m_szExtension, *m_szExpected;
    } a_oCases[] = {
        {"menu/back.tga", "ctz", "menu/back.ctz"},
        {"folder.v2/back", "tga", "folder.v2/back.tga"},
        {"folder.v2\\back", "tga", "folder.v2\\back.tga"},
        {"a.b.c", "x", "a.b.x"},
        {"name.tga\nrest.txt", "ctz", "name.ctz"},
        {"long.tga", "jpeg", "long.jpe"},
        {"noext", "", "noext."},
    };
    for (auto &roCase : a_oCases)
    {
        char a_cOut[64];
        fn_vChangeExtension(a_cOut, roCase.m_szSource, roCase.m_szExtension, sizeof(a_cOut));
        EXPECT_STREQ(a_cOut, roCase.m_szExpected) << roCase.m_szSource;
    }
}

TEST(ChangeExtension, InPlaceGrowthIsBoundedByTheDestination)
{
    char a_cText[16] = "dir/name";
    // Source and destination may be the same array. The result needs 8 + 4 + 1 = 13 of the 16
    // bytes.
    fn_vChangeExtension(a_cText, a_cText, "tga", sizeof(a_cText));
    EXPECT_STREQ(a_cText, "dir/name.tga");

    // 12 characters + ".tga" + NUL need 17 bytes: nothing is written past the 16 given.
    char a_cTight[20];
    memset(a_cTight, '#', sizeof(a_cTight));
    memcpy(a_cTight, "abcdefghijkl", 13);
    // The array has 20 bytes but only 16 are declared, so the last four '#' act as guards. A
    // result that does not fit gives an empty string, not a shortened name.
    fn_vChangeExtension(a_cTight, a_cTight, "tga", 16);
    EXPECT_STREQ(a_cTight, "");
    for (size_t i = 16; i < sizeof(a_cTight); ++i)
        EXPECT_EQ(a_cTight[i], '#');
}

TEST(Clipboard, TextRoundTripsOnlyWithAWindow)
{
    int iWindow = 0;
    // Any non-null pointer serves as the window here; without one, both reading and writing fail.
    CClipboard oClipboard(&iWindow), oNoWindow(nullptr);
    std::string oIn = "copied text", oOut;
    EXPECT_TRUE(oClipboard.fn_bSetClipboardText(&oIn));
    EXPECT_TRUE(oClipboard.fn_bGetClipboardText(&oOut));
    EXPECT_EQ(oOut, oIn);
    EXPECT_FALSE(oClipboard.fn_bGetClipboardText(nullptr));
    EXPECT_FALSE(oNoWindow.fn_bGetClipboardText(&oOut));
    EXPECT_FALSE(oNoWindow.fn_bSetClipboardText(&oIn));
}
