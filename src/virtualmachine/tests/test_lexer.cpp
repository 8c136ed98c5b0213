// Tests of the script lexer: token kinds and texts, numbers, strings, comments,
// directives, positions and the lexical error reports.
#include "virtualmachine/VM_Lexer.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// A token's kind and text, copied out of the lexer's own token object so that a whole source can
// be compared with one EXPECT_EQ on vectors. That comparison needs operator== here and the stream
// operator below for readable failures.
struct SToken
{
    i32x m_iKind;
    std::string m_oText;
    bool operator==(const SToken &o) const { return m_iKind == o.m_iKind && m_oText == o.m_oText; }
};

// Sits in the namespace of SToken so that gtest finds it by argument-dependent lookup; without it
// a failed comparison would print raw bytes.
std::ostream &operator<<(std::ostream &os, const SToken &t)
{
    return os << "{" << t.m_iKind << ",\"" << t.m_oText << "\"}";
}

// Every token up to (not including) the end of input.
std::vector<SToken> fn_aLex(const std::string &_oText, bool _bPrint = false)
{
    VM_CLexer oLexer;
    VM_CToken oToken;
    std::vector<SToken> aTokens;
    // A source that cannot be opened gives an empty list, the same result as a source without
    // tokens. The length is passed on its own, so NUL bytes in the text reach the lexer.
    if (!oLexer.m_fn_bOpenText(0, _oText.data(), _oText.size(), _bPrint))
        return aTokens;
    // The bound keeps a lexer that never reports the end of input from hanging the test; it also
    // cuts a source after 1000 tokens.
    for (int i = 0; i < 1000; i++)
    {
        oLexer.m_fn_vReadToken(&oToken);
        if (oToken.m_fn_iGetKind() == VM_ETOKEN_EOF)
            break;
        // The text is copied because the same oToken is filled again by the next read.
        aTokens.push_back({oToken.m_fn_iGetKind(), oToken.m_fn_szGetText()});
    }
    return aTokens;
}

const i32x ID = VM_ETOKEN_Identifier, OP = VM_ETOKEN_Operator, INT = VM_ETOKEN_Integer, FLT = VM_ETOKEN_Float,
           KW = VM_ETOKEN_Keyword, STR = VM_ETOKEN_String, PU = VM_ETOKEN_Punctuation;
} // namespace

TEST(ScriptLexer, SplitsSourcesIntoTheExpectedTokens)
{
    // Most sources end in a blank because a word that runs into the end of input is an error:
    // "abc" alone raises one in the error test below. Several rows pin surprising splits: "1e5" is
    // one float, "1e-5" is three tokens, "1E5" is an integer and an identifier, and ">>=" is two
    // operators. String texts come back unescaped and without quotes, character texts keep both.
    struct
    {
        const char *m_szSource;
        std::vector<SToken> m_aExpected;
    } aCases[] = {
        {"a==b ", {{ID, "a"}, {OP, "=="}, {ID, "b"}}},
        {"a=-1 ", {{ID, "a"}, {OP, "="}, {OP, "-"}, {INT, "1"}}},
        {"1e5 ", {{FLT, "1e5"}}},
        {"1e-5 ", {{FLT, "1e"}, {OP, "-"}, {INT, "5"}}},
        {"1E5 ", {{INT, "1"}, {ID, "E5"}}},
        {"1.5E-3 1.5e+3 ", {{FLT, "1.5E-3"}, {FLT, "1.5e+3"}}},
        {".5 ", {{INT, ".5"}}},
        {"(..) ", {{PU, "("}, {OP, ".."}, {PU, ")"}}},
        {"x$y $if ", {{ID, "x"}, {ID, "$y"}, {ID, "$if"}}},
        {"if else while FOO func ", {{KW, "if"}, {KW, "else"}, {KW, "while"}, {KW, "FOO"}, {KW, "func"}}},
        {"a>>=b<<c>=d<=e!=f||g&&h|i&j ",
         {{ID, "a"}, {OP, ">>"}, {OP, "="}, {ID, "b"}, {OP, "<<"}, {ID, "c"}, {OP, ">="}, {ID, "d"}, {OP, "<="},
          {ID, "e"}, {OP, "!="}, {ID, "f"}, {OP, "||"}, {ID, "g"}, {OP, "&&"}, {ID, "h"}, {OP, "|"}, {ID, "i"},
          {OP, "&"}, {ID, "j"}}},
        {"\"a\\\"b\" \"x\\ny\\tz\\\\\" ", {{STR, "a\"b"}, {STR, "x\ny\tz\\"}}},
        {"'\\n' '\\\\' ", {{VM_ETOKEN_Char, "'\\n'"}, {VM_ETOKEN_Char, "'\\\\'"}}},
        {"/* a **/ b ", {{VM_ETOKEN_BlockComment, "/* a **/"}, {ID, "b"}}},
        {"a // rest\nb\n// last", {{ID, "a"}, {VM_ETOKEN_LineComment, "// rest\n"}, {ID, "b"},
                                   {VM_ETOKEN_LineComment, "// last"}}},
        {"#pragma x\n#checkpoint here\n#trace_on\na ",
         {{VM_ETOKEN_LineComment, "#pragma x"}, {VM_ETOKEN_Checkpoint, " here"}, {VM_ETOKEN_TraceOn, "#trace_on"},
          {ID, "a"}}},
        {"a\r\nb\r\n", {{ID, "a"}, {ID, "b"}}},
    };
    for (const auto &roCase : aCases)
        EXPECT_EQ(fn_aLex(roCase.m_szSource), roCase.m_aExpected) << roCase.m_szSource;
}

TEST(ScriptLexer, PrintIsAKeywordOnlyWhenSwitchedOn)
{
    // The source is the same in both calls, so the flag alone turns the two identifiers into
    // keywords.
    EXPECT_EQ(fn_aLex("print println ", false), (std::vector<SToken>{{ID, "print"}, {ID, "println"}}));
    EXPECT_EQ(fn_aLex("print println ", true), (std::vector<SToken>{{KW, "print"}, {KW, "println"}}));
}

TEST(ScriptLexer, ReportsLexicalErrorsWithTheirTexts)
{
    struct
    {
        const char *m_szSource;
        const char *m_szMessage;
    } aCases[] = {
        {"1.2.3 ", "Syntax Error : can't have two points in a floating point number."},
        {"1.5ex ", "SyntaxError looking for a number but found: 'x'"},
        {"abc", "Unexpected end of file found while looking for a number."},
        {"\"abc", "Unexpected end of file found while looking for a string constant."},
        {"'", "Unexpected end of file found while looking for a string constant."},
        {"'ab", "Unexpected end of file found while looking for a char constant."},
    };
    for (const auto &roCase : aCases)
    {
        // Stays empty when nothing is thrown, which fails the case because every expected message
        // has text.
        std::string oMessage;
        try
        {
            fn_aLex(roCase.m_szSource);
        }
        catch (const VM_CLexicalError &roError)
        {
            oMessage = roError.m_oMessage;
        }
        EXPECT_EQ(oMessage, roCase.m_szMessage) << roCase.m_szSource;
    }
}

TEST(ScriptLexer, UnexpectedCharacterRaisesTheLexerException)
{
    for (const char *szSource : {"a @ b", "a \x01 b", "x \x80"})
    {
        bool bThrown = false;
        try
        {
            fn_aLex(szSource);
        }
        catch (const VM_CLexerException &)
        {
            bThrown = true;
        }
        EXPECT_TRUE(bThrown) << szSource;
    }
    // A NUL byte inside the source is not its end.
    std::string oWithNul("a \0 b ", 6);
    // The explicit length 6 covers 'a', blank, NUL, blank, 'b', blank; built from the literal
    // alone, the string would stop after two characters and the NUL would never be read.
    EXPECT_THROW(fn_aLex(oWithNul), VM_CLexerException);
}

TEST(ScriptLexer, UnfinishedOperatorsAndCommentsAtTheEndKeepTheTokenRead)
{
    // An operator or a block comment cut off by the end of input is still delivered, unlike the
    // words and strings that raise an error there.
    EXPECT_EQ(fn_aLex("a =="), (std::vector<SToken>{{ID, "a"}, {OP, "=="}}));
    EXPECT_EQ(fn_aLex("a /* open"), (std::vector<SToken>{{ID, "a"}, {VM_ETOKEN_BlockComment, "/* open"}}));
}

TEST(ScriptLexer, EmptySourceIsNotOpened)
{
    VM_CLexer oLexer;
    // Zero length is refused at opening, while a single blank is accepted although it holds no
    // token.
    EXPECT_FALSE(oLexer.m_fn_bOpenText(0, "", 0, false));
    EXPECT_TRUE(oLexer.m_fn_bOpenText(0, " ", 1, false));
    EXPECT_FALSE(oLexer.m_fn_bOpenFile(0, "/nonexistent/dir/file.cnd", false));
}

TEST(ScriptLexer, PositionIsThatOfTheCharacterAfterTheToken)
{
    VM_CLexer oLexer;
    VM_CToken oToken;
    std::string oText = "ab cd\n  efg;\n";
    ASSERT_TRUE(oLexer.m_fn_bOpenText(7, oText.data(), oText.size(), false));
    EXPECT_EQ(oLexer.m_fn_iGetFileNameIndex(), 7);
    oLexer.m_fn_vReadToken(&oToken); // "ab", next character ' ' (3rd of line 1)
    EXPECT_EQ(oLexer.m_fn_iGetLine(), 1);
    EXPECT_EQ(oLexer.m_fn_iGetColumn(), 4);
    oLexer.m_fn_vReadToken(&oToken); // "cd", next character the line feed
    EXPECT_EQ(oLexer.m_fn_iGetLine(), 2);
    EXPECT_EQ(oLexer.m_fn_iGetColumn(), 1);
    oLexer.m_fn_vReadToken(&oToken); // "efg", next ';' (6th of line 2)
    EXPECT_STREQ(oToken.m_fn_szGetText(), "efg");
    EXPECT_EQ(oLexer.m_fn_iGetLine(), 2);
    EXPECT_EQ(oLexer.m_fn_iGetColumn(), 7);
}

TEST(ScriptLexer, TokenTextHasNoLengthLimit)
{
    std::string oLong(5000, 'x');
    auto aTokens = fn_aLex("\"" + oLong + "\" " + oLong + " ");
    // Stops the test here on a wrong count, since the checks below index both elements.
    ASSERT_EQ(aTokens.size(), 2u);
    EXPECT_EQ(aTokens[0].m_oText, oLong);
    EXPECT_EQ(aTokens[1].m_oText, oLong);
}
