// Tests of the text shell: variables and markups, evaluation of formatted texts as a table,
// markupped text sent piece by piece to a component, StringReplace, and the bounds of the
// fixed buffers the script functions work in.
#include "gui/Gui_Shell.h"
#include "gui/tests/GuiTestTools.h"

using namespace gui_test;

namespace
{
Net_CArgument Int(i32x _i)
{
    Net_CArgument o;
    o.Set_i32Value(_i);
    return o;
}
Net_CArgument Text(const std::string &_ro)
{
    Net_CArgument o;
    o.Set_szValue(_ro.c_str());
    return o;
}

// The log capture is declared first, so it exists before the world and the shell are built and
// outlives both.
class ShellTest : public ::testing::Test
{
protected:
    // Lookup ignores case, so the fixture leaves three entries in the table of 128: PLAYER and
    // Player share one, X is the second and b the third. The id set under the name B lands on b,
    // which therefore arrives later as type 2 with id 5.
    ShellTest() : oShell(128)
    {
        oShell.m_fn_vSetVariable("PLAYER", "Tom");
        oShell.m_fn_vSetVariable("Player", "Tom"); // the stored name is the one given last
        oShell.m_fn_vSetVariable("X", "42");
        oShell.m_fn_vSetMarkup("b", 2);
        oShell.m_fn_vSetMarkupId("B", 5);
        memo = w.Container("memo", "Memo");
    }
    // Calls a shell function by name and turns its result into text. A text result comes back as
    // it is; a number is put in angle brackets, so 0 reads <0> and cannot be mistaken for an empty
    // text.
    std::string Call(const char *_szName, std::vector<Net_CArgument> _aoArgs)
    {
        Net_CArgument oResult;
        EXPECT_TRUE(oShell.m_fn_bCall(_szName, ui32x(_aoArgs.size()), _aoArgs.data(), &oResult)) << _szName;
        if (oResult.GetType() == szt)
            return oResult.m_fn_szPeekText();
        char a32_cNumber[32];
        snprintf(a32_cNumber, sizeof(a32_cNumber), "<%d>", oResult.Get_i32Value());
        return a32_cNumber;
    }
    std::string Evaluate(const std::string &_roSource, i32x _iMax, i32x _bLeave)
    {
        // The buffer holds exactly the maximum plus a terminator, and still one byte when the
        // maximum is negative. It is filled with 0x7f instead of zeros, so the terminator has to
        // come from the evaluation itself.
        std::vector<char> oBuffer(size_t(std::max(_iMax, 0)) + 1, '\x7f');
        oShell.m_fn_vEvaluate(_roSource.c_str(), oBuffer.data(), _iMax, _bLeave);
        return oBuffer.data();
    }

    LogCapture oLog;
    World w;
    GUI_CShell oShell;
    Gui_CContainer *memo = nullptr;
};
using Lines = std::vector<std::string>;
} // namespace

TEST(ShellNames, TheShellBindsItsNineFunctionsInOrder)
{
    static const char *const s_a9_szNames[] = {"StringReplace",
                                               "SetEnvironmentVariable",
                                               "SetEnvironmentMarkup",
                                               "SetEnvironmentMarkupId",
                                               "DeleteEnvironmentVariable",
                                               "DeleteEnvironmentMarkup",
                                               "EvalFormatedString",
                                               "EvalFormatedStringLeaveMarkups",
                                               "EvalFormatedStringMarkupped"};
    // A different count ends the test here, before the loop can index past the list.
    ASSERT_EQ(GUI_CShell::s_fn_iGetNumFunctions(), 9);
    for (i32x i = 0; i < 9; ++i)
        EXPECT_STREQ(GUI_CShell::s_fn_szGetFunctionName(i), s_a9_szNames[i]);
}

TEST_F(ShellTest, EvaluationReplacesReferencesAndStripsOrKeepsMarkups)
{
    const struct
    {
        // A reference runs on over characters such as _ % and digits, so $X_%9 does not find X,
        // while the apostrophe ends $PLAYER. A reference without a value stays as written, dollar
        // sign included.
        const char *m_szSource;
        // Counts output characters without the terminator: with 7, Hello $PLAYER gives six literal
        // characters and the first one of the value.
        i32x m_iMax;
        // With 0 the opening of a markup is stripped; its closing brace goes too when it directly
        // follows a reference, but stays after plain text. With 1 the markup is copied through.
        i32x m_bLeave;
        const char *m_szExpected;
    } a_oCases[] = {
        {"Hello $PLAYER", 100, 0, "Hello Tom"},
        {"$PLAYER's", 100, 0, "Tom's"},
        {"Hello $player", 100, 0, "Hello $player"},
        {"$UNKNOWN!", 100, 0, "$UNKNOWN!"},
        {"$B has no value", 100, 0, "$B has no value"},
        {"$X$X", 100, 0, "4242"},
        {"100$", 100, 0, "100$"},
        {"$X_%9", 100, 0, "$X_%9"},
        {"#b{$X}", 100, 0, "42"},
        {"#b{text}", 100, 0, "text}"},
        {"a#b{c}d", 100, 0, "ac}d"},
        {"#b{$X}", 100, 1, "#b{42}"},
        {"#b{text}", 100, 1, "#b{text}"},
        {"keep #no brace", 100, 0, "keep "},
        {"abc", 0, 0, ""},
        {"abc", -5, 0, ""},
        {"abcdef", 3, 0, "abc"},
        {"Hello $PLAYER", 7, 0, "Hello T"},
        {"$X tail", 2, 0, "42"},
        {"ab#b{c}", 2, 0, "ab"},
        {"", 10, 0, ""},
    };
    for (const auto &ro : a_oCases)
        EXPECT_EQ(Evaluate(ro.m_szSource, ro.m_iMax, ro.m_bLeave), ro.m_szExpected)
            << ro.m_szSource << " max " << ro.m_iMax << " leave " << ro.m_bLeave;
    EXPECT_FALSE(oLog.m_fn_bHas("ASSERT")) << oLog.m_fn_roText();
}

TEST_F(ShellTest, AReferenceOf512CharactersOrMoreKeepsOnlyItsFirst512)
{
    // The reference is 601 characters long. The dollar sign and the first 511 letters are kept,
    // the other 89 are skipped, and evaluation resumes at the space.
    const std::string oReference = std::string(1, '$').append(600, 'A');
    EXPECT_EQ(Evaluate(oReference + " end", 2047, 0), oReference.substr(0, 512) + " end");
    EXPECT_TRUE(oLog.m_fn_bHas("Environment variable name too long for static buffer"));
    // These 511 letters are exactly what is left of the cut reference, so the long reference now
    // finds this variable.
    oShell.m_fn_vSetVariable(std::string(511, 'A').c_str(), "v");
    EXPECT_EQ(Evaluate(oReference, 2047, 0), "v");
}

TEST_F(ShellTest, EvaluationFunctionsBoundTheirMaximumToTheBuffer)
{
    const std::string oLong(3000, 'z');
    EXPECT_EQ(Call("EvalFormatedString", {Text(oLong), Int(-1)}), "");
    EXPECT_EQ(Call("EvalFormatedString", {Text(oLong), Int(0)}), "");
    EXPECT_EQ(Call("EvalFormatedString", {Text(oLong), Int(5000)}), oLong.substr(0, 2047));
    EXPECT_TRUE(oLog.m_fn_bHas("maximum 5000 cut to 2047"));
    // 2048 is the smallest maximum over the limit and is cut to 2047 just as 5000 is.
    EXPECT_EQ(Call("EvalFormatedStringLeaveMarkups", {Text(oLong), Int(2048)}), oLong.substr(0, 2047));
    EXPECT_EQ(Call("EvalFormatedString", {Text("#b{$X}"), Int(100)}), "42");
    EXPECT_EQ(Call("EvalFormatedStringLeaveMarkups", {Text("#b{$X}"), Int(100)}), "#b{42}");
    EXPECT_EQ(Call("EvalFormatedString", {}), "");
}

TEST_F(ShellTest, MarkuppedTextReachesTheReceiverPieceByPiece)
{
    // This markup gets a type but no id, so its pieces arrive with id 0.
    oShell.m_fn_vSetMarkup("i", 3);
    const struct
    {
        const char *m_szText;
        // One entry for each message, in order. An unknown name such as zz drops the markup with
        // its content but keeps the text around it. An empty name or empty content drops the text
        // in front as well.
        Lines m_oExpected;
    } a_oCases[] = {
        {"Hello #b{X} world", {"memo:Text(\"Hello \")", "memo:Marked(\"X\",2,5)", "memo:Text(\" world\")"}},
        {"Hi #zz{X} end", {"memo:Text(\"Hi \")", "memo:Text(\" end\")"}},
        {"A #{X} B", {"memo:Text(\" B\")"}},
        {"A #b{} B", {"memo:Text(\" B\")"}},
        {"plain", {"memo:Text(\"plain\")"}},
        {"#b{X}", {"memo:Marked(\"X\",2,5)"}},
        {"#b{X}#i{Y}.", {"memo:Marked(\"X\",2,5)", "memo:Marked(\"Y\",3,0)", "memo:Text(\".\")"}},
        {"", {}},
    };
    for (const auto &ro : a_oCases)
    {
        oShell.m_fn_vSendMarkupped(ro.m_szText, memo);
        EXPECT_EQ(w.Take(), ro.m_oExpected) << ro.m_szText;
    }
    EXPECT_FALSE(oLog.m_fn_bHas("ASSERT")) << oLog.m_fn_roText();
    oShell.m_fn_vSendMarkupped("Hello #b{X} world", nullptr);
    EXPECT_EQ(w.Take(), Lines{});
}

TEST_F(ShellTest, BadMarkupsAreReported)
{
    // An unclosed markup is reported, and the whole text is then sent as one plain piece.
    oShell.m_fn_vSendMarkupped("x #b{open", memo);
    EXPECT_TRUE(oLog.m_fn_bHas("il faut toujours terminer"));
    EXPECT_EQ(w.Take(), Lines{"memo:Text(\"x #b{open\")"});
    oShell.m_fn_vSendMarkupped("#b-c{X}", memo);
    EXPECT_TRUE(oLog.m_fn_bHas("markup should use a-z & A-Z & 0-9 chars only!"));
    w.Take();
    oLog.m_fn_vClear();
    // The content is cut to its first 512 characters, but the scan still runs to the closing
    // brace: the other 188 are not sent, and the text behind the brace arrives as its own piece.
    oShell.m_fn_vSendMarkupped(("#b{" + std::string(700, 'm') + "} after").c_str(), memo);
    EXPECT_TRUE(oLog.m_fn_bHas("too long for static buffer"));
    EXPECT_EQ(w.Take(), (Lines{"memo:Marked(\"" + std::string(512, 'm') + "\",2,5)", "memo:Text(\" after\")"}));
}

TEST_F(ShellTest, EvalFormatedStringMarkuppedSendsTheEvaluatedText)
{
    // The text is evaluated with its markups kept and then split for the component named by the
    // handle. The evaluated text is also the return value.
    const std::string o =
        Call("EvalFormatedStringMarkupped", {Text("Hello #b{$X} $PLAYER"), Int(100), Int(i32x(memo->m_fn_uiGetHandle()))});
    EXPECT_EQ(o, "Hello #b{42} Tom");
    EXPECT_EQ(w.Take(), (Lines{"memo:Text(\"Hello \")", "memo:Marked(\"42\",2,5)", "memo:Text(\" Tom\")"}));
    // A handle that names no component stops the sending but not the evaluation.
    EXPECT_EQ(Call("EvalFormatedStringMarkupped", {Text("#b{X}"), Int(100), Int(0x7777)}), "#b{X}");
    EXPECT_EQ(w.Take(), Lines{});
}

TEST_F(ShellTest, StringReplaceReplacesTheFirstOccurrenceWithinItsBuffer)
{
    const struct
    {
        // A replacement may give up to 1023 characters: 999 + 24 passes, while 999 + 25 = 1024 is
        // refused with a report and returns the source unchanged. The limit does not apply to a
        // source without a match, so 3000 characters come back whole.
        std::string m_oSource, m_oPattern, m_oReplacement, m_oExpected;
    } a_oCases[] = {
        {"Hello world", "world", "there", "Hello there"},
        {"aaa", "a", "bb", "bbaa"},
        {"", "a", "b", ""},
        {"abc", "", "x", "abc"},
        {"abc", "z", "x", "abc"},
        {"abc", "abc", "", ""},
        {"abcab", "ab", "<$>", "<$>cab"},
        {std::string(1000, 'a'), "a", std::string(24, 'b'), std::string(24, 'b') + std::string(999, 'a')},
        {std::string(1000, 'a'), "a", std::string(25, 'b'), std::string(1000, 'a')},
        {std::string(3000, 'a'), "zz", "b", std::string(3000, 'a')},
    };
    for (const auto &ro : a_oCases)
        EXPECT_EQ(Call("StringReplace", {Text(ro.m_oSource), Text(ro.m_oPattern), Text(ro.m_oReplacement)}),
                  ro.m_oExpected)
            << ro.m_oSource.substr(0, 20) << " / " << ro.m_oPattern;
    EXPECT_EQ(oLog.m_fn_uiCount("\"too long"), 1u);
    EXPECT_EQ(Call("StringReplace", {}), "");
}

TEST_F(ShellTest, VariablesAreFoundWithoutCaseAndTheTableHoldsItsSize)
{
    GUI_CEnvironmentVariable **ppo = oShell.m_fn_ppoFindVariable("player");
    ASSERT_NE(ppo, nullptr);
    EXPECT_STREQ((*ppo)->m_szVariable, "Player");
    // Setting an id does not create the markup: the answer is 0 and the name stays absent.
    EXPECT_EQ(Call("SetEnvironmentMarkupId", {Text("nothing"), Int(3)}), "<0>");
    EXPECT_TRUE(oLog.m_fn_bHas("MARKUP NOT DEFINED !"));
    EXPECT_EQ(oShell.m_fn_ppoFindVariable("nothing"), nullptr);
    for (i32x i = 0; i < 125; ++i) // three are set by the fixture
        Call("SetEnvironmentVariable", {Text(std::to_string(i).insert(0, 1, 'V')), Text("v")});
    EXPECT_FALSE(oLog.m_fn_bHas("buffer full"));
    // The table holds 128 entries by now, so this new name is refused.
    Call("SetEnvironmentVariable", {Text("ONEMORE"), Text("v")});
    EXPECT_TRUE(oLog.m_fn_bHas("Gui_Shell : Can't create new environment variable : buffer full !"));
    EXPECT_EQ(oShell.m_fn_ppoFindVariable("ONEMORE"), nullptr);
    // Deleting also ignores case, so this removes V7 and frees the place ONEMORE takes below. $V7
    // then has no value and stays as written.
    Call("DeleteEnvironmentVariable", {Text("v7")});
    Call("DeleteEnvironmentMarkup", {Text("absent")});
    Call("SetEnvironmentVariable", {Text("ONEMORE"), Text("here")});
    EXPECT_EQ(Evaluate("$ONEMORE $V7", 100, 0), "here $V7");
}

TEST_F(ShellTest, BuffersGrowInStepsOf64Bytes)
{
    const struct
    {
        size_t m_uiLength;
        i32x m_iCapacity;
    } a_oCases[] = {{0, 64}, {63, 64}, {64, 128}, {10, 128}, {200, 256}};
    // The order of the cases matters, since one variable goes through them all. The capacity is
    // the length plus a terminator, rounded up to 64: 63 + 1 fits in 64, 64 + 1 needs 128. It does
    // not shrink, so length 10 keeps the 128 of the case before.
    for (const auto &ro : a_oCases)
    {
        oShell.m_fn_vSetVariable("GROW", std::string(ro.m_uiLength, 'g').c_str());
        EXPECT_EQ((*oShell.m_fn_ppoFindVariable("GROW"))->m_iValueCapacity, ro.m_iCapacity) << ro.m_uiLength;
    }
    oShell.m_fn_vSetMarkup("bad", 0);
    EXPECT_TRUE(oLog.m_fn_bHas("Gui_Shell : Bad markup type !"));
}
