// Tests of the scripts' standard library, run through compiled scripts: formatters, strings,
// conversions, maths, bits and colours, arrays and objects, the log, the clipboard and the
// program controls.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "memory/Mem_Manager.h"
#include "net/Net_Argument.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Path.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include "virtualmachine/VM_StdLib.h"
#include "virtualmachine/VM_StringTable.h"
#include <gtest/gtest.h>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Every native of the library as the game's scripts declare them.
const char *const s_szPrelude = R"(
class P { var i32x a; var i32x b; var i32x c; };
extern func i32x CompileScript();
extern func void DebugExit();
extern func i32x isdebug();
extern func i32x isAIdebug();
extern func i32x isBeta();
extern func i32x isLoopTest();
extern func szx GetBuildDate();
extern func i32x CheckObjectType(i32x o);
extern func szx GetObjectType(P o);
extern func void print(szx t);
extern func void println(szx t);
extern func szx LOG_GET_FILENAME();
extern func void LOG_START(szx t);
extern func void LOG(szx t);
extern func void LOG_TEXT(szx t);
extern func void LOG_DEBUG(szx t);
extern func void LOG_RAW(szx t);
extern func void LOG_INDENT(szx t);
extern func void LOG_UNDENT(szx t);
extern func void LOG_LINE();
extern func void LOG_TAG(szx t);
extern func i32x strlen(szx t);
extern func i32x strcmp(szx a, szx b);
extern func i32x strfind(szx a, szx b);
extern func szx strupr(szx t);
extern func szx strlwr(szx t);
extern func szx substring(szx t, i32x s, i32x n);
extern func szx getchar(szx t, i32x p);
extern func szx strcat(szx a, szx b);
extern func i32x ctoi(f32x v);
extern func i32x itoc(szx v);
extern func szx itoa(i32x v);
extern func szx itohex8(i32x v);
extern func i32x atoi(szx t);
extern func szx ftoa(f32x v);
extern func szx Formattedftoa(f32x v, i32x w, i32x d);
extern func f32x itof(i32x v);
extern func i32x ftoi(f32x v);
extern func szx ptoszx(i32x p);
extern func szx GetHMS(f32x s);
extern func szx GetLowerHMS(f32x s);
extern func szx GetHMSCENT(f32x s);
extern func szx GetMonetary(f32x a);
extern func szx RemoveWhiteSpace(szx t);
extern func szx GetNumeric(szx t);
extern func f32x atof(szx t);
extern func i32x rand(i32x n);
extern func i32x checkfilename(szx t);
extern func i32x GetBit(i32x v, i32x b);
extern func i32x SetBit(i32x v, i32x b, i32x on);
extern func i32x abs(i32x v);
extern func f32x fabs(f32x v);
extern func f32x fmod(f32x a, f32x b);
extern func f32x cos(f32x v);
extern func f32x sin(f32x v);
extern func f32x tan(f32x v);
extern func f32x acos(f32x v);
extern func f32x asin(f32x v);
extern func f32x atan(f32x v);
extern func f32x sqrt(f32x v);
extern func i32x imin(i32x a, i32x b);
extern func i32x imax(i32x a, i32x b);
extern func f32x fmin(f32x a, f32x b);
extern func f32x fmax(f32x a, f32x b);
extern func f32x getratio(f32x x, f32x a, f32x b);
extern func f32x getbetween(f32x t, f32x a, f32x b);
extern func f32x getevolution(f32x f, f32x t, f32x r, f32x x);
extern func f32x getarrayf32x(f32x a[], i32x i);
extern func i32x getarrayi32x(i32x a[], i32x i);
extern func void setarrayf32x(f32x a[], i32x i, f32x v);
extern func void setarrayi32x(i32x a[], i32x i, i32x v);
extern func i32x MakeARGB(i32x a, i32x r, i32x g, i32x b);
extern func i32x GetAlpha(i32x c);
extern func i32x GetRed(i32x c);
extern func i32x GetGreen(i32x c);
extern func i32x GetBlue(i32x c);
extern func i32x LogMemoryBlocks();
extern func f32x ClipboardCopyString(szx t, ..);
extern func szx ClipboardPasteString();
)";

// A compiled script with the library bound to it.
class CStdScript
{
public:
    explicit CStdScript(const std::string &_roSource)
    {
        // The prelude stands before the test's own source, so line numbers in compile errors count
        // its lines as well.
        std::string oSource = std::string(s_szPrelude) + _roSource;
        // The sizes have to be set before the compilation, which builds the memory from them.
        m_oParser.m_fn_vSetSizes(0x8000, 0x400, 1024);
        m_bCompiled = m_oParser.m_fn_bCompileText("stdlib.cnd", oSource.data(), oSource.size());
        // The library binds its natives by name to the externs the script declares, so it is
        // created after the compilation. A failure does not stop the constructor; tests learn of
        // it through m_fn_bCompiled.
        m_poLibrary = std::make_unique<VM_CStandardLibrary>(&m_oParser);
    }
    Net_CArgument Call(const char *_szName, std::vector<Net_CArgument> _aoArgs = {})
    {
        // Stays without a type when the function gives nothing back, which Describe shows as
        // "none".
        Net_CArgument oResult;
        m_oParser.m_fn_iCallFunction(_szName, (ui32x)_aoArgs.size(), _aoArgs.data(), &oResult);
        return oResult;
    }
    bool m_fn_bCompiled() const { return m_bCompiled; }
    const char *m_fn_szError() const { return m_oParser.m_fn_szGetLastError(); }
    VM_CParser &Parser() { return m_oParser; }

private:
    VM_CParser m_oParser;
    // Declared after the parser and so destroyed before it, which the library needs because it was
    // given a pointer to that parser.
    std::unique_ptr<VM_CStandardLibrary> m_poLibrary;
    bool m_bCompiled;
};

Net_CArgument Str(const std::string &_roText)
{
    Net_CArgument oArg;
    oArg.Set_szValue(_roText.c_str());
    return oArg;
}

// Puts the type into the text, so an integer 2 and a float 2 do not compare equal. This matters
// for natives whose result type differs from the one the script declares.
std::string Describe(const Net_CArgument &_roArg)
{
    char a_cText[64];
    switch (_roArg.GetType())
    {
    case i32t:
        snprintf(a_cText, sizeof(a_cText), "int %d", _roArg.m_i32Value);
        return a_cText;
    case f32t:
        // %g keeps six significant digits, so expected values are written in that short form:
        // asin(1.0) is "1.5708". It also keeps the sign of a negative zero.
        snprintf(a_cText, sizeof(a_cText), "float %g", (double)_roArg.Get_f32Value());
        return a_cText;
    case szt:
        return std::string("string \"") + _roArg.m_fn_szPeekText() + "\"";
    case eNoType:
        return "none";
    default:
        snprintf(a_cText, sizeof(a_cText), "tag %d", _roArg.GetType());
        return a_cText;
    }
}

struct SCase
{
    const char *m_szType;       // result type the script declares
    const char *m_szExpression; // may use the string parameter a
    std::string m_oArgument;    // value of a
    std::string m_oExpected;    // Describe of the result
    bool m_bReports;            // an assertion report is expected
};

// Runs each expression as "export func T f(szx a) { return E; }".
void RunCases(const std::vector<SCase> &_aoCases)
{
    // Each row gets a script and library of its own, so no state passes from one expression to the
    // next.
    for (const SCase &roCase : _aoCases)
    {
        std::string oSource =
            std::string("export func ") + roCase.m_szType + " f(szx a) { return " + roCase.m_szExpression + "; }";
        CStdScript oScript(oSource);
        // A row that does not compile ends RunCases here, and the rows after it are not run.
        ASSERT_TRUE(oScript.m_fn_bCompiled()) << roCase.m_szExpression << ": " << oScript.m_fn_szError();
        // The report counter runs on through the whole process. It is read just before the call,
        // so only reports raised while the expression runs are counted.
        ui32x uiReports = fn_uiAssertGetReportCount();
        Net_CArgument oResult = oScript.Call("f", {Str(roCase.m_oArgument)});
        EXPECT_EQ(Describe(oResult), roCase.m_oExpected) << roCase.m_szExpression;
        // Checked both ways: a report that does not come fails the row, and so does one that was
        // not expected.
        EXPECT_EQ(fn_uiAssertGetReportCount() > uiReports, roCase.m_bReports) << roCase.m_szExpression;
    }
}

std::string S(const std::string &_roText) { return "string \"" + _roText + "\""; }
std::string I(i32x _iValue) { return "int " + std::to_string(_iValue); }
std::string F(const char *_szValue) { return std::string("float ") + _szValue; }

// Log lines written while it lives, in a log file of a temporary folder.
class CLogCapture
{
public:
    CLogCapture()
    {
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("stdlib").c_str(), 0, 1);
        // The hook keeps a pointer to this object, so a capture must stay where it was built for
        // as long as the hook is set.
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) { m_oText += _szText; });
    }
    ~CLogCapture()
    {
        // The hook is removed before the members are destroyed, since it appends to m_oText. The
        // log is then closed in the destructor's body, while the folder that holds its file still
        // exists.
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
    }
    const std::string &Text() const { return m_oText; }
    const Test_CTempFolder &Folder() const { return m_oFolder; }

private:
    Test_CTempFolder m_oFolder;
    std::string m_oText;
};
} // namespace

// The three duration formats treat fractions differently. GetHMS rounds to the nearest second,
// GetLowerHMS drops the fraction, and GetHMSCENT shows it as hundredths. So 59.6 is 1'00'' in the
// first and 59'' in the second.
TEST(StdLibFormatters, DurationsMoneyAndNumbersFormatAsTheGameShowsThem)
{
    // 3725.6 rounds to 3726 seconds, which is 3600 + 2 * 60 + 6, hence 1h02'06". GetMonetary
    // rounds too, so 999.6 becomes 1 000 and gains a group. itohex8 keeps the low byte: 6844 is
    // 0x1ABC and gives BC. Formattedftoa with no decimals cuts instead of rounding, so 2.9 gives
    // 2.
    RunCases({
        {"szx", "GetHMS(3725.6)", "", S("1h02'06\""), false},
        {"szx", "GetHMS(59.6)", "", S("1'00''"), false},
        {"szx", "GetHMS(3599.6)", "", S("1h00'00\""), false}, // seconds carry into minutes, then hours
        {"szx", "GetHMS(3600000.0)", "", S("999h00'00\""), false},
        {"szx", "GetHMS(0.0)", "", S("0''"), false},
        {"szx", "GetLowerHMS(59.6)", "", S("59''"), false},
        {"szx", "GetLowerHMS(125.9)", "", S("2'05''"), false},
        {"szx", "GetHMSCENT(65.25)", "", S("1'05''25"), false},
        {"szx", "GetHMSCENT(3725.5)", "", S("1h02'05\"50"), false},
        {"szx", "GetHMSCENT(7.5)", "", S("7''50"), false},
        {"szx", "GetMonetary(1234567.0)", "", S("1 234 567"), false},
        {"szx", "GetMonetary(123456.0)", "", S(" 123 456"), false},
        {"szx", "GetMonetary(5.0)", "", S("   5"), false},
        {"szx", "GetMonetary(-1234.0)", "", S("-1 234"), false},
        {"szx", "GetMonetary(0.0)", "", S("  0"), false},
        {"szx", "GetMonetary(999.6)", "", S("1 000"), false},
        {"szx", "itohex8(-1)", "", S("FF"), false},
        {"szx", "itohex8(10)", "", S("0A"), false},
        {"szx", "itohex8(6844)", "", S("BC"), false},
        {"szx", "itoa(-42)", "", S("-42"), false},
        {"szx", "ftoa(1.5)", "", S("1.50000"), false},
        {"szx", "Formattedftoa(3.14159, 6, 2)", "", S("  3.14"), false},
        {"szx", "Formattedftoa(2.9, 6, 0)", "", S("2"), false},
        {"szx", "Formattedftoa(-2.9, 6, 0)", "", S("-2"), false},
        // Out of range: reported, then clamped to 20 rather than building an undefined format.
        {"szx", "Formattedftoa(1.5, 1, 0 - 3)", "", S("1"), true},
        {"szx", "Formattedftoa(1.5, 0 - 8, 1)", "", S("1.5"), true},
    });
}

// The texts are bytes, not characters: accented letters are given as single bytes, and lengths and
// cuts count bytes.
TEST(StdLibStrings, CaseSearchCutAndFilterWorkOnBytes)
{
    // strfind looks for its first text inside the second and answers 1 or 0, not a position.
    // substring accepts a start equal to the length and gives an empty text. A start beyond it is
    // reported and gives the whole text, and a negative count is reported and gives the rest.
    // RemoveWhiteSpace and GetNumeric stop after 128 bytes, so inputs of 200 and 150 are cut
    // without a report.
    RunCases({
        {"szx", "strupr(a)", "abc{|}~xyz09", S("ABC    XYZ09"), false},
        // Accented lower-case letters take their capitals; i grave, the signs and y umlaut become blanks.
        {"szx", "strupr(a)", "\xe9\xe0\xec\xff\xc9\xf7\xd7", S("\xc9\xc0  \xc9  "), false},
        {"szx", "strlwr(a)", "AbC\xc9[", S("abc\xc9["), false},
        {"i32x", "strlen(a)", "hello", I(5), false},
        {"i32x", "strcmp(\"abc\", \"abd\")", "", I(-1), false},
        {"i32x", "strcmp(\"abd\", \"abc\")", "", I(1), false},
        {"i32x", "strcmp(\"ab\", \"abc\")", "", I(-1), false},
        {"i32x", "strcmp(\"x\", \"x\")", "", I(0), false},
        {"i32x", "strcmp(a, \"z\")", "\xe9", I(1), false}, // bytes above 127 sort after ASCII
        {"i32x", "strfind(\"\", \"abc\")", "", I(1), false},
        {"i32x", "strfind(\"bc\", \"abc\")", "", I(1), false},
        {"i32x", "strfind(\"cb\", \"abc\")", "", I(0), false},
        {"szx", "substring(\"abcdef\", 2, 3)", "", S("cde"), false},
        {"szx", "substring(\"abc\", 1, 10)", "", S("bc"), false},
        {"szx", "substring(\"abc\", 3, 1)", "", S(""), false},
        {"szx", "substring(\"abc\", 5, 1)", "", S("abc"), true},
        {"szx", "substring(\"abc\", 1, 0 - 1)", "", S("bc"), true},
        {"szx", "substring(\"abc\", 0 - 2, 2)", "", S("ab"), false},
        {"szx", "getchar(\"abc\", 1)", "", S("b"), false},
        {"szx", "getchar(\"abc\", 3)", "", S(""), true},
        {"szx", "getchar(\"abc\", 0 - 1)", "", S(""), false},
        {"szx", "strcat(\"ab\", a)", "cd", S("abcd"), false},
        {"i32x", "checkfilename(a)", "my_save-1.cdd", I(1), false},
        {"i32x", "checkfilename(a)", "a/b", I(0), false},
        {"i32x", "checkfilename(a)", "", I(1), false},
        {"i32x", "checkfilename(a)", "{x} |~\x01\xe9", I(1), false},
        {"i32x", "checkfilename(a)", "a:b", I(0), false},
        {"i32x", "checkfilename(a)", "a`b", I(0), false},
        {"i32x", "checkfilename(a)", "a,b", I(0), false},
        {"szx", "RemoveWhiteSpace(a)", " a b\tc \x01\xe9", S("abc\xe9"), false},
        {"szx", "RemoveWhiteSpace(a)", std::string(200, 'x'), S(std::string(128, 'x')), false},
        {"szx", "GetNumeric(a)", "a1b22c-3.5", S("12235"), false},
        {"szx", "GetNumeric(a)", std::string(150, '7'), S(std::string(128, '7')), false},
    });
}

// Each out-of-range parameter is reported with the game's own message and condition texts.
TEST(StdLibReports, OutOfRangeParametersAreReportedWithTheGameTexts)
{
    struct
    {
        // Used as a statement in a void function, so the value is dropped and only the report
        // matters.
        const char *m_szExpression;
        const char *m_szReport;
    } aCases[] = {
        {"substring(\"abc\", 5, 1)", "Valeur de d\xe9part trop grande dans substring"},
        {"substring(\"abc\", 1, 0 - 1)", "error in substring (iNum>=0)"},
        {"getchar(\"abc\", 3)", "error in get char"},
        {"fmod(1.0, 0.0)", "(fModulo!=0)"},
        {"acos(2.0)", "(fValue<=1.0f)"},
        {"asin(0.0 - 2.0)", "(fValue>=-1.0f)"},
        {"getratio(5.0, 10.0, 0.0)", "(_fmin<=_fmax)"},
        {"getbetween(2.0, 0.0, 1.0)", "(_fBetween >= 0.0f && _fBetween <= 1.0f)"},
        {"MakeARGB(0 - 1, 0, 0, 0)", "(a>=0&&a<256)"},
        {"MakeARGB(0, 256, 0, 0)", "(r>=0&&r<256)"},
        {"MakeARGB(0, 0, 256, 0)", "(g>=0&&g<256)"},
        {"MakeARGB(0, 0, 0, 256)", "(b>=0&&b<256)"},
        {"rand(0)", "Bad parameter."},
        {"Formattedftoa(1.0, 21, 1)", "Bad parameter."},
        {"ClipboardCopyString(a, a)", "Bad parameters"},
    };
    for (const auto &roCase : aCases)
    {
        // A new capture for each row, built before the script, so a report left by an earlier row
        // cannot satisfy this one.
        CLogCapture oCapture;
        std::string oSource = std::string("export func void f(szx a) { ") + roCase.m_szExpression + "; }";
        CStdScript oScript(oSource);
        ASSERT_TRUE(oScript.m_fn_bCompiled()) << roCase.m_szExpression << ": " << oScript.m_fn_szError();
        oScript.Call("f", {Str("x")});
        // The report is searched for as part of the captured text, because other log output
        // surrounds it.
        EXPECT_NE(oCapture.Text().find(roCase.m_szReport), std::string::npos)
            << roCase.m_szExpression << "\n" << oCapture.Text();
    }
}

TEST(StdLibStrings, ResultsLongerThanTheWorkAreaAreCutAt32767Bytes)
{
    // Joined to itself this makes 40000 bytes, more than the 32767 that are kept. The second row
    // asks substring for 40000 bytes of the joined text and meets the same limit. Neither cut
    // raises a report.
    std::string oHalf(20000, 'q');
    RunCases({
        {"i32x", "strlen(strcat(a, a))", oHalf, I(32767), false},
        {"i32x", "strlen(substring(strcat(a, a), 0, 40000))", oHalf, I(32767), false},
    });
}

// Text is converted as far as it is readable: "42abc" gives 42, and text that does not start with
// a number gives 0. An integer too large for the type stops at INT_MAX.
TEST(StdLibConversions, ValuesConvertWithTheCRules)
{
    // The third value of a row is the script's parameter a. Rows that do not use it leave it
    // empty, since f is always declared with it.
    RunCases({
        {"i32x", "ctoi(2.9)", "", I(2), true}, // a float read as an int is reported, then truncated
        {"i32x", "ftoi(0.0 - 2.9)", "", I(-2), true},
        {"i32x", "itoc(a)", "17", I(17), true}, // a string read as an int is reported, then atoi
        // The result is an int even where the script declares a float.
        {"f32x", "itof(3)", "", I(3), false},
        {"i32x", "atoi(a)", "42abc", I(42), false},
        {"i32x", "atoi(a)", "  -7", I(-7), false},
        {"i32x", "atoi(a)", "99999999999", I(INT_MAX), false},
        {"i32x", "atoi(a)", "x1", I(0), false},
        {"f32x", "atof(a)", "2.5", F("2.5"), false},
        {"f32x", "atof(a)", " -1e2xyz", F("-100"), false},
        {"f32x", "atof(a)", "abc", F("0"), false},
    });
}

// The helpers for ranges differ when a value lies outside. getratio and getevolution hold it at
// the nearer end without a report. getbetween reports a factor outside 0 to 1 but still calculates
// with it, so factor 2 over the range 0 to 1 gives 2.
TEST(StdLibMaths, FunctionsFollowTheCLibraryAndTheGameRules)
{
    // getevolution(10, 20, 4, 2) is halfway through a duration of 4, so 10 + 10 * 2 / 4 = 15; a
    // duration of 0 gives the end value at once. GetBit returns the bit in its place, so bit 2 of
    // 12 is 4, not 1. SetBit takes the bit number modulo 32, so 33 sets bit 1 and gives 2. An
    // alpha of 256 is reported and its bit falls out of the 32-bit colour, which leaves 1.
    RunCases({
        {"i32x", "abs(0 - 5)", "", I(5), false},
        {"f32x", "fabs(0.0 - 1.5)", "", F("1.5"), false},
        {"f32x", "fmod(7.5, 2.0)", "", F("1.5"), false},
        {"f32x", "cos(0.0) + sin(0.0) + tan(0.0)", "", F("1"), false},
        {"f32x", "acos(1.0)", "", F("0"), false},
        {"f32x", "asin(1.0)", "", F("1.5708"), false},
        {"f32x", "atan(1.0)", "", F("0.785398"), false},
        {"f32x", "sqrt(2.25)", "", F("1.5"), false},
        {"i32x", "imin(2, 5) * 10 + imax(2, 5)", "", I(25), false},
        // Ties give the first parameter: the sign of zero shows which.
        {"f32x", "fmin(-0.0, 0.0)", "", F("-0"), false},
        {"f32x", "fmin(0.0, -0.0)", "", F("0"), false},
        {"f32x", "fmax(-0.0, 0.0)", "", F("-0"), false},
        {"f32x", "getratio(5.0, 0.0, 10.0)", "", F("0.5"), false},
        {"f32x", "getratio(0.0 - 1.0, 0.0, 10.0)", "", F("0"), false},
        {"f32x", "getratio(11.0, 0.0, 10.0)", "", F("1"), false},
        {"f32x", "getratio(5.0, 10.0, 0.0)", "", F("0"), true},
        {"f32x", "getbetween(0.25, 0.0, 8.0)", "", F("2"), false},
        {"f32x", "getbetween(2.0, 0.0, 1.0)", "", F("2"), true},
        {"f32x", "getevolution(10.0, 20.0, 4.0, 2.0)", "", F("15"), false},
        {"f32x", "getevolution(10.0, 20.0, 4.0, 9.0)", "", F("20"), false},
        {"f32x", "getevolution(10.0, 20.0, 4.0, 0.0 - 3.0)", "", F("10"), false},
        {"f32x", "getevolution(10.0, 20.0, 0.0, 2.0)", "", F("20"), false},
        {"i32x", "GetBit(12, 2)", "", I(4), false},
        {"i32x", "GetBit(12, 0)", "", I(0), false},
        {"i32x", "GetBit(0 - 1, 31)", "", I(INT_MIN), false},
        {"i32x", "SetBit(0, 33, 1)", "", I(2), false},
        {"i32x", "SetBit(7, 1, 0)", "", I(5), false},
        {"i32x", "MakeARGB(255, 1, 2, 3)", "", I((i32x)0xFF010203u), false},
        {"i32x", "MakeARGB(256, 0, 0, 1)", "", I(1), true},
        {"i32x", "GetAlpha(MakeARGB(255, 1, 2, 3)) * 1000000 + GetRed(MakeARGB(255, 1, 2, 3)) * 10000 + "
                 "GetGreen(MakeARGB(255, 1, 2, 3)) * 100 + GetBlue(MakeARGB(255, 1, 2, 3))",
         "", I(255010203), false},
        {"i32x", "rand(0)", "", I(0), true},
    });
}

TEST(StdLibMaths, RandDrawsEveryValueOfItsRangeAndNothingElse)
{
    // The script packs two findings into one number. Each draw from 0 to 5 sets its own bit in
    // seen, and each draw outside that range adds 100 to the result.
    CStdScript oScript("export func i32x f() { var i32x i = 0; var i32x bad = 0; var i32x seen = 0; var i32x r;"
                       " while (i < 600) { r = rand(6); if (r < 0 || r > 5) bad = bad + 1;"
                       " seen = SetBit(seen, r, 1); i = i + 1; } return bad * 100 + seen; }");
    ASSERT_TRUE(oScript.m_fn_bCompiled()) << oScript.m_fn_szError();
    // 63 is 1 + 2 + 4 + 8 + 16 + 32: all six bits set and no bad draw. With even draws, the chance
    // that 600 of them miss a value is far too small to make this test fail by luck.
    EXPECT_EQ(Describe(oScript.Call("f")), I(63));
}

TEST(StdLibProgram, BuildFlagsDateTypesAndRecompileRequest)
{
    // The four flags are added together, so a single one turning to 1 changes the sum. The build
    // date is a fixed text and does not follow the day of compilation.
    RunCases({
        {"i32x", "isdebug() + isAIdebug() + isBeta() + isLoopTest()", "", I(0), false},
        {"szx", "GetBuildDate()", "", S("Nov  7 2005"), false},
        {"i32x", "CheckObjectType(5)", "", I(1), false},
    });

    // Built directly and not through RunCases, because the request is recorded in the parser and
    // has to be read from it.
    CStdScript oScript("export func i32x f() { return CompileScript(); }");
    ASSERT_TRUE(oScript.m_fn_bCompiled()) << oScript.m_fn_szError();
    EXPECT_FALSE(oScript.Parser().m_fn_bIsRecompileRequested());
    // The call returns 0 and leaves a request behind; the parser keeps the flag for whoever acts
    // on it later.
    EXPECT_EQ(Describe(oScript.Call("f")), I(0));
    EXPECT_TRUE(oScript.Parser().m_fn_bIsRecompileRequested());
}

TEST(StdLibProgram, DebugExitEndsTheProcessWithStatusZero)
{
    CStdScript oScript("export func void f() { DebugExit(); }");
    ASSERT_TRUE(oScript.m_fn_bCompiled()) << oScript.m_fn_szError();
    // The statement runs in a child process, so ending the program does not end the test run. If
    // the call returned instead, the check would fail.
    EXPECT_EXIT(oScript.Call("f"), testing::ExitedWithCode(0), "");
}

TEST(StdLibObjects, GetObjectTypeNamesTheFirstTypedSlotOrSaysThereIsNone)
{
    CStdScript oScript("export func szx f(P p) { return GetObjectType(p); }\n"
                       "export func szx g() { var P p; p = new P; return GetObjectType(p); }");
    ASSERT_TRUE(oScript.m_fn_bCompiled()) << oScript.m_fn_szError();
    VM_CMemory *poMemory = oScript.Parser().m_fn_poGetMemory();
    ASSERT_NE(poMemory, nullptr);

    // An object made with new P carries no type entry among its values, so the search finds
    // nothing and the fixed text is returned.
    EXPECT_EQ(Describe(oScript.Call("g")), S("not a dynamic type"));

    // An object whose second slot carries the type entry, as typed objects do.
    ui32x uiObject = poMemory->m_fn_uiNewObject(3, 0);
    ui32x uiCount = 0;
    Net_CArgument *poValues = poMemory->m_fn_poGetObject(uiObject, &uiCount);
    ASSERT_EQ(uiCount, 3u);
    // A type entry is a value tagged debugtype whose integer is the index of the name in the
    // string table. It sits in slot 1 here to show that the search goes on past slot 0.
    poValues[1].m_eType = debugtype;
    poValues[1].m_i32Value = poMemory->m_fn_poGetStringTable()->m_fn_iAdd("Rider");
    Net_CArgument oObject;
    oObject.Set_dynamicValue(uiObject);
    EXPECT_EQ(Describe(oScript.Call("f", {oObject})), S("Rider"));

    Net_CArgument oNull;
    oNull.Set_dynamicValue(0);
    // A null object gives no result at all, unlike an object without a type entry, which gives a
    // text.
    EXPECT_EQ(Describe(oScript.Call("f", {oNull})), "none");

    // A released object names nothing: nothing is read from it.
    poMemory->m_fn_bDeleteObject(uiObject);
    // oObject still holds the old handle after the deletion. The lookup must notice that no live
    // object belongs to it and must not find "Rider" again.
    EXPECT_EQ(Describe(oScript.Call("f", {oObject})), S("not a dynamic type"));

    // Only the first 128 values are looked at.
    ui32x uiLarge = poMemory->m_fn_uiNewObject(200, 0);
    // The values are fetched again for the new object; the earlier pointer belonged to the object
    // deleted above.
    poValues = poMemory->m_fn_poGetObject(uiLarge, &uiCount);
    // Slot 128 is the 129th value, the first one outside the searched range of 0 to 127.
    poValues[128].m_eType = debugtype;
    poValues[128].m_i32Value = poMemory->m_fn_poGetStringTable()->m_fn_iAdd("Late");
    Net_CArgument oLarge;
    oLarge.Set_dynamicValue(uiLarge);
    EXPECT_EQ(Describe(oScript.Call("f", {oLarge})), S("not a dynamic type"));
    // Slot 127 is the last one searched. It gets the same name index, so the answer changes only
    // because of the position.
    poValues[127].m_eType = debugtype;
    poValues[127].m_i32Value = poValues[128].m_i32Value;
    EXPECT_EQ(Describe(oScript.Call("f", {oLarge})), S("Late"));
}

TEST(StdLibArrays, ElementsAreReadAndWrittenInsideTheArrayOnly)
{
    // In g the array has slots 0 to 3. The writes at 9 and -1 must be dropped and the reads at 4
    // and -1 must give 0. The untouched slots are added to the sum so that a stray write would
    // show.
    CStdScript oScript(
        "export func f32x f() { var f32x a[]; a = new f32x[4]; setarrayf32x(a, 2, 1.5); return getarrayf32x(a, 2) + a[2]; }\n"
        "export func i32x g() { var i32x b[]; b = new i32x[4]; setarrayi32x(b, 1, 7); setarrayi32x(b, 9, 5);"
        " setarrayi32x(b, 0 - 1, 5); return getarrayi32x(b, 1) + b[1] + getarrayi32x(b, 4) + getarrayi32x(b, 0 - 1)"
        " + b[0] + b[2] + b[3]; }\n"
        "export func i32x h() { return getarrayi32x(0, 0) + getarrayi32x(12345, 0); }");
    ASSERT_TRUE(oScript.m_fn_bCompiled()) << oScript.m_fn_szError();
    // The same slot is read once through the native and once by the script itself, so 1.5 + 1.5 =
    // 3 shows that both see the same storage.
    EXPECT_EQ(Describe(oScript.Call("f")), F("3"));
    ui32x uiReports = fn_uiAssertGetReportCount();
    // Slot 1 is read twice, 7 + 7 = 14, and everything else in the sum is 0.
    EXPECT_EQ(Describe(oScript.Call("g")), I(14));
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
    // Handle 0 and a handle that belongs to no object both read as 0.
    EXPECT_EQ(Describe(oScript.Call("h")), I(0));
}

TEST(StdLibLog, TextsAreWrittenWithoutReadingArgumentsThatDoNotExist)
{
    CLogCapture oCapture;
    CStdScript oScript("export func void f() { print(\"a%%b \"); println(\"c%d%s%n\"); LOG(\"x\"); LOG_TEXT(\"y\");"
                       " LOG_DEBUG(\"never\"); LOG_INDENT(\"T%%\"); LOG(\"inner\"); LOG_UNDENT(\"T\"); LOG_RAW(\"raw%s\");"
                       " LOG_LINE(); LOG_TAG(\"tag%%\"); }");
    ASSERT_TRUE(oScript.m_fn_bCompiled()) << oScript.m_fn_szError();
    // Marks the end of what was captured while the script was being set up, so only output from
    // the call is examined.
    size_t uiStart = oCapture.Text().size();
    oScript.Call("f");
    std::string oText = oCapture.Text().substr(uiStart);
    // A doubled percent sign becomes one, while %d, %s and %n stay in the text as written. No
    // arguments are passed for them, so taking them as conversions would read values that do not
    // exist.
    EXPECT_NE(oText.find("a%b c%d%s%n\n"), std::string::npos) << oText;
    EXPECT_NE(oText.find("x\ny\n"), std::string::npos) << oText;
    // The text given to LOG_DEBUG must not appear anywhere in the output.
    EXPECT_EQ(oText.find("never"), std::string::npos);
    // A section writes a header and a bar. Lines logged inside it then begin with " |  ", which
    // the next check looks for.
    EXPECT_NE(oText.find(" +- T%\n |\n"), std::string::npos) << oText;
    EXPECT_NE(oText.find(" |  inner\n"), std::string::npos) << oText;
    EXPECT_NE(oText.find("raw%s"), std::string::npos) << oText;
    EXPECT_NE(oText.find(std::string(159, '_') + "\n\n"), std::string::npos);
    EXPECT_NE(oText.find("tag% - "), std::string::npos) << oText;
    // The section was closed with another text than it was opened with, and the level still
    // returned to 0. The level is shared by the whole process, so a leftover would shift the
    // output of later tests.
    EXPECT_EQ(Log::m_fn_iGetIndentLevel(), 0);
}

TEST(StdLibLog, LogStartRenamesTheLogAndLogGetFilenameGivesTheBaseName)
{
    CLogCapture oCapture;
    // A path without an extension. LOG_START adds ".log" for the file, and LOG_GET_FILENAME gives
    // the name back without it.
    std::string oBase = oCapture.Folder().m_fn_oPath("script_log");
    CStdScript oScript("export func szx f(szx a) { LOG_START(a); LOG(\"hello\"); return LOG_GET_FILENAME(); }");
    ASSERT_TRUE(oScript.m_fn_bCompiled()) << oScript.m_fn_szError();
    EXPECT_EQ(Describe(oScript.Call("f", {Str(oBase)})), S(oBase));
    // The file is read while the log is still open, so this also requires the line to have reached
    // it by then.
    std::string oFile = Test_CTempFolder::s_fn_oReadFile(oBase + ".log");
    EXPECT_NE(oFile.find("hello\n"), std::string::npos);
}

TEST(StdLibLog, WritesAreAttributedToTheCallingScriptLine)
{
    CLogCapture oCapture;
    Test_CTempFolder oFolder;
    // The script is written to a real file because m_fn_bLoadOrCompile finds its root by name in a
    // folder, and the location check below needs that file name.
    FILE *pfSource = Plat_fn_pfOpen(oFolder.m_fn_oPath("where.cnd").c_str(), "w");
    ASSERT_NE(pfSource, nullptr);
    fputs(s_szPrelude, pfSource);
    fputs("export func void f()\n{\n    LOG(\"here\");\n}\n", pfSource);
    fclose(pfSource);
    // Starting at 1 and adding the prelude's line ends gives the line on which the function's
    // header stands. The opening brace is one line further down and the LOG call two.
    i32x iLine = 1;
    for (const char *p = s_szPrelude; *p; ++p)
        iLine += *p == '\n';
    iLine += 2; // the LOG call's line

    VM_CParser oParser;
    // Forced and with debug code: the line instructions of a debug compilation are what tell the
    // log which script line is running.
    ASSERT_TRUE(oParser.m_fn_bLoadOrCompile({oFolder.m_fn_roGet()}, "where.cnd", oFolder.m_fn_oPath("where.cxe").c_str(),
                                            0x8000, 0x400, 1024, true, true, false));
    VM_CStandardLibrary oLibrary(&oParser);
    Net_CArgument oResult;
    oParser.m_fn_iCallFunction("f", 0, nullptr, &oResult);
    EXPECT_EQ(Log::m_fn_iGetLocationLine(), iLine);
    std::string oFile = Log::m_fn_szGetLocationFile();
    EXPECT_NE(oFile.find("where.cnd"), std::string::npos) << oFile;

    // Outside a script the library's own module is the location.
    Log::m_fn_poSetLocation(1, "elsewhere");
    // Unlike the first script, this one is compiled from text without asking for debug code, so
    // the library's name stands in for a script line.
    CStdScript oPlain("export func void f() { LOG(\"plain\"); }");
    oPlain.Call("f");
    EXPECT_STREQ(Log::m_fn_szGetLocationFile(), "VM_CStandardLibrary");
}

TEST(StdLibClipboard, TextCopiedByAScriptIsPastedBack)
{
    CStdScript oScript("export func f32x c(szx a) { return ClipboardCopyString(a); }\n"
                       "export func f32x c2(szx a) { return ClipboardCopyString(a, a); }\n"
                       "export func szx p() { return ClipboardPasteString(); }");
    ASSERT_TRUE(oScript.m_fn_bCompiled()) << oScript.m_fn_szError();
    // The native answers with a float: 1 when the text was copied and 0 when it was refused.
    EXPECT_EQ(Describe(oScript.Call("c", {Str("first text")})), F("1"));
    EXPECT_EQ(Describe(oScript.Call("p")), S("first text"));
    // Two parameters: reported, nothing copied.
    ui32x uiReports = fn_uiAssertGetReportCount();
    // The open parameter list lets a second argument compile, so the count can only be checked
    // when the native runs.
    EXPECT_EQ(Describe(oScript.Call("c2", {Str("other")})), F("0"));
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
    // The refused call used another text, so pasting the first one again shows that the clipboard
    // was left alone.
    EXPECT_EQ(Describe(oScript.Call("p")), S("first text"));
}

TEST(StdLibMemory, LogMemoryBlocksWritesTheSummaryUnderTheRoot)
{
    Test_CTempFolder oFolder;
    // The root directory is shared by the whole process. It is kept here and put back after the
    // call, so that later tests do not write into a folder that has been removed.
    std::string oOldRoot = Mem_fn_oGetRootDirectory();
    Mem_fn_vSetRootDirectory(oFolder.m_fn_roGet().c_str());
    CStdScript oScript("export func i32x f() { return LogMemoryBlocks(); }");
    ASSERT_TRUE(oScript.m_fn_bCompiled()) << oScript.m_fn_szError();
    EXPECT_EQ(Describe(oScript.Call("f")), I(0));
    Mem_fn_vSetRootDirectory(oOldRoot.c_str());
    // The MemLog folder appears under the temporary root, so the native takes the root at the time
    // of the call rather than one fixed earlier.
    EXPECT_TRUE(Plat_fn_bIsDirectory(oFolder.m_fn_oPath("MemLog").c_str()));
}

TEST(StdLibHelpers, SectionsAndEvolutionServeNativeCallers)
{
    CLogCapture oCapture;
    fn_vLogIndent("stage %d", 4);
    // The 4 passed above only fills the format. The level of 4 matches the four characters " |  "
    // that an open section puts before its lines.
    EXPECT_EQ(Log::m_fn_iGetIndentLevel(), 4);
    fn_vLogUndent("stage %d", 4);
    EXPECT_EQ(Log::m_fn_iGetIndentLevel(), 0);
    EXPECT_NE(oCapture.Text().find(" +- stage 4\n"), std::string::npos);
    // Native callers use the same rule as the script function: start 0, end 1, duration 2 and
    // elapsed time 1 give 0 + 1 * 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(fn_fGetEvolution(0.0f, 1.0f, 2.0f, 1.0f), 0.5f);
    // A negative duration counts as already over and gives the end value, just as a duration of 0
    // does in the script tests.
    EXPECT_FLOAT_EQ(fn_fGetEvolution(0.0f, 1.0f, -2.0f, 1.0f), 1.0f);
}
