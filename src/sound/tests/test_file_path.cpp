// Tests of the sound module's path normalisation, name lists and string helpers.
#include "sound/Sound_FilePath.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(SoundFilePath, PathsAreNormalisedElementByElement)
{
    // Backslashes become slashes and "." elements vanish. ".." is dropped directly after a root,
    // so "/../x" gives "/x", but kept in relative paths. An invalid or empty element cuts the path
    // there and leaves the slash before it: "a/b./c" gives "a/".
    struct
    {
        const char *m_szSource, *m_szResult;
    } a_oCases[] = {
        {"./Sound/cyclists", "Sound/cyclists"},
        {"C:\\Data\\x", "C:/Data/x"},
        {"//server/share", "//server/share"},
        {"\\\\server\\share\\x", "//server/share/x"},
        {"//server", "//server"},
        {"/../x", "/x"},
        {"/../../x", "/x"},
        {"C:/../x", "C:/x"},
        {"../x", "../x"},
        {"a/../b", "a/../b"},
        {"a/b?", "a/b?"},
        {"a/<b>/c", "a/"},
        {"a//b", "a/"},
        {"a/", "a"},
        {"C:", "C:"},
        {"C:\\", "C:/"},
        {"x/./y", "x/y"},
        {".", "."},
        {"./.", "."},
        {"", ""},
        {"/", "/"},
        {"a/b./c", "a/"},
        {"a/b /c", "a/"},
        {"a/b|c", "a/"},
        {"a/b\x01/c", "a/"},
        {"Sound\\Comment\\Trous", "Sound/Comment/Trous"},
    };
    for (auto &roCase : a_oCases)
    {
        EXPECT_EQ(CFilePath(roCase.m_szSource).m_fn_roGet(), roCase.m_szResult) << roCase.m_szSource;
        EXPECT_EQ(CFilePath(std::string(roCase.m_szSource)).m_fn_roGet(), roCase.m_szResult) << roCase.m_szSource;
    }
    // The cast picks the const char* constructor, where null counts as an empty path.
    EXPECT_EQ(CFilePath((const char *)nullptr).m_fn_roGet(), "");
    EXPECT_EQ(fn_oMakeFolderList("./Sound\\x/"), std::vector<std::string>{"Sound/x"});
}

TEST(SoundFilePath, NameChecks)
{
    // A final dot or blank makes a name invalid, except for "." and ".." themselves. The wildcards
    // * and ? are accepted.
    struct
    {
        const char *m_szName;
        bool m_bValid;
    } a_oCases[] = {{"name", true}, {"a b", true}, {".", true}, {"..", true}, {"...", false}, {"a.", false}, {"a ", false},
                    {"", false},    {"a:b", false}, {"a\"b", false}, {"a\tb", false}, {"a*b", true}, {"a?b", true}};
    for (auto &roCase : a_oCases)
        EXPECT_EQ(CFilePath::s_fn_bIsValidName(roCase.m_szName), roCase.m_bValid) << roCase.m_szName;
}

TEST(SoundFilePath, NameListsLoseBlanksTabsAndTheOuterBrackets)
{
    // Blanks and tabs go even inside a name, so "A B" becomes "AB". Only one pair of brackets is
    // removed, and each comma separates two names even when they are empty: "," gives two.
    struct
    {
        const char *m_szText;
        std::vector<std::string> m_oNames;
    } a_oCases[] = {
        {"(A, B,C)", {"A", "B", "C"}},
        {"A,", {"A", ""}},
        {"", {""}},
        {" \t( Bonjour ,\t$rider$ ) ", {"Bonjour", "$rider$"}},
        {"((A))", {"(A)"}},
        {"A B,C\tD", {"AB", "CD"}},
        {",", {"", ""}},
        {"()", {""}},
    };
    for (auto &roCase : a_oCases)
    {
        // The old entry shows that the parser replaces the list instead of adding to it.
        std::vector<std::string> oList{"stale"};
        fn_vParseNameList(roCase.m_szText, oList);
        EXPECT_EQ(oList, roCase.m_oNames) << roCase.m_szText;
    }
}

TEST(SoundFilePath, StringHelpers)
{
    std::string oText = "(x)";
    fn_vTrimFirst(oText, '(');
    fn_vTrimLast(oText, ')');
    EXPECT_EQ(oText, "x");
    // A first character that does not match is left in place.
    fn_vTrimFirst(oText, '(');
    EXPECT_EQ(oText, "x");
    std::string oEmpty;
    fn_vTrimFirst(oEmpty, 'a');
    fn_vTrimLast(oEmpty, 'a');
    EXPECT_EQ(oEmpty, "");
    // Counts are clamped: 9 of three characters gives the whole text and -1 gives none.
    EXPECT_EQ(fn_szLeft(2, "abc"), "ab");
    EXPECT_EQ(fn_szLeft(9, "abc"), "abc");
    EXPECT_EQ(fn_szLeft(-1, "abc"), "");
    EXPECT_EQ(fn_szRight(2, "abc"), "bc");
    EXPECT_EQ(fn_szRight(9, "abc"), "abc");
    EXPECT_EQ(fn_szRight(0, "abc"), "");
    // The first argument is the index to start from; a negative one counts as 0, and one at the
    // end finds nothing.
    EXPECT_EQ(fn_iFindChar(0, '$', "a$b$"), 1u);
    EXPECT_EQ(fn_iFindChar(2, '$', "a$b$"), 3u);
    EXPECT_EQ(fn_iFindChar(4, '$', "a$b$"), std::string::npos);
    EXPECT_EQ(fn_iFindChar(-3, 'a', "a$b$"), 0u);
}

TEST(SoundFilePath, StringPrintfFormatsAndCutsPast8191Characters)
{
    std::string oOut = "old";
    fn_vStringPrintf(oOut, "%02d-%d-%s.%s", 1, 2, "Vite", "ogg");
    EXPECT_EQ(oOut, "01-2-Vite.ogg");
    // With its brackets the text has 10002 characters; the cut at 8191 loses the closing one, so
    // the last is an x.
    std::string oLong(10000, 'x');
    fn_vStringPrintf(oOut, "<%s>", oLong.c_str());
    ASSERT_EQ(oOut.size(), 8191u);
    EXPECT_EQ(oOut.substr(0, 2), "<x");
    EXPECT_EQ(oOut.back(), 'x');
}
