// Stage string: capacity steps, copy-on-write sharing, substrings, conversions in any
// locale, concatenation and replacement, reference counts across threads, the tokenizer.
#include "basic/tests/support/CommaLocale.h"
#include "stagebuilder/NiStaticString.h"
#include <gtest/gtest.h>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// A capacity has to exceed the length to leave room for the terminator, so 31 still gives 32 but
// 32 gives 64. The steps are not all powers of two: 128 to 254 give 255, and from 1024 on the
// result is the size plus one.
TEST(StageString, RoundCapacitySteps)
{
    struct
    {
        ui32x m_uiSize, m_uiExpected;
    } a_oCases[] = {{0, 32},    {31, 32},   {32, 64},    {63, 64},     {64, 128},    {127, 128},
                    {128, 255}, {254, 255}, {255, 512},  {511, 512},   {512, 1024},  {1023, 1024},
                    {1024, 1025}, {5000, 5001}};
    for (const auto &roCase : a_oCases)
        EXPECT_EQ(NiStaticStringBuffer::RoundCapacity(roCase.m_uiSize), roCase.m_uiExpected) << roCase.m_uiSize;
}

TEST(StageString, BuffersAreSizedByTheirConstructor)
{
    // A number reserves room and leaves the text empty. A negative one falls back to the smallest
    // step, 32.
    NiStaticString oEmpty(-5);
    EXPECT_EQ(oEmpty.GetBuffer()->m_uiCapacity, 32u);
    EXPECT_STREQ(oEmpty.c_str(), "");
    NiStaticString oReserved(256);
    EXPECT_EQ(oReserved.GetBuffer()->m_uiCapacity, 512u);
    // The cast picks the text constructor; a null text gives an empty string and not a null
    // c_str().
    NiStaticString oNull((const char *)nullptr);
    EXPECT_EQ(oNull.Length(), 0u);
    EXPECT_STREQ(oNull.c_str(), "");
    // The capacity follows the larger of text and request: 100 rounds up to 128 for a text of 3,
    // while below a text of 40 with a request of 3 still gets 64.
    NiStaticStringBuffer oSized("abc", 100);
    EXPECT_EQ(oSized.m_uiCapacity, 128u);
    EXPECT_EQ(oSized.m_uiLength, 3u);
    NiStaticStringBuffer oSmallRequest(std::string(40, 'x').c_str(), 3);
    EXPECT_EQ(oSmallRequest.m_uiCapacity, 64u);
}

// A copy takes another reference to the same buffer, and an operation that changes the text first
// moves its own handle to a private buffer. The reference counts checked along the way show who
// shares with whom.
TEST(StageString, CopiesShareAndChangesStayPrivate)
{
    NiStaticString oFirst("Hello,World");
    NiStaticString oCopy(oFirst);
    EXPECT_EQ(oFirst.GetBuffer(), oCopy.GetBuffer());
    EXPECT_EQ(oFirst.GetBuffer()->GetRefCount(), 2u);
    EXPECT_EQ(oFirst.c_str(), oCopy.c_str());

    struct
    {
        const char *m_szName;
        // Lambdas without captures convert to plain function pointers, so the changes fit in a
        // table.
        void (*m_pfChange)(NiStaticString &);
        const char *m_szExpected;
    } a_oChanges[] = {
        {"+=", [](NiStaticString &_ro) { _ro += "!"; }, "Hello,World!"},
        {"ToLower", [](NiStaticString &_ro) { _ro.ToLower(); }, "hello,world"},
        {"Replace", [](NiStaticString &_ro) { _ro.Replace(",", " "); }, "Hello World"},
        {"Concatenate", [](NiStaticString &_ro) { _ro.Concatenate("?"); }, "Hello,World?"},
    };
    for (const auto &roChange : a_oChanges)
    {
        // A third handle is made for each change. The change must detach it, leaving oFirst's text
        // alone and giving the reference back, so the count after the loop is 2 again for oFirst
        // and oCopy.
        NiStaticString oShared(oFirst);
        roChange.m_pfChange(oShared);
        EXPECT_STREQ(oShared.c_str(), roChange.m_szExpected) << roChange.m_szName;
        EXPECT_STREQ(oFirst.c_str(), "Hello,World") << roChange.m_szName;
        EXPECT_NE(oShared.GetBuffer(), oFirst.GetBuffer()) << roChange.m_szName;
    }
    EXPECT_EQ(oFirst.GetBuffer()->GetRefCount(), 2u);

    NiStaticString oDeep;
    // Copy duplicates the text into a separate buffer, unlike the constructor and the assignment,
    // which share.
    oDeep.Copy(oFirst);
    EXPECT_NE(oDeep.GetBuffer(), oFirst.GetBuffer());
    EXPECT_STREQ(oDeep.c_str(), "Hello,World");
    NiStaticString oAssigned;
    oAssigned = oFirst;
    EXPECT_EQ(oAssigned.GetBuffer(), oFirst.GetBuffer());
    NiStaticString &roSame = oAssigned;
    // Self-assignment must leave the count at 3. Releasing the old buffer before taking the new
    // one could free it when this handle is its sole owner.
    oAssigned = roSame;
    EXPECT_EQ(oFirst.GetBuffer()->GetRefCount(), 3u);
    // Assigning text drops the share in the old buffer, so the count falls from 3 to 2.
    oAssigned = "other";
    EXPECT_EQ(oFirst.GetBuffer()->GetRefCount(), 2u);
}

TEST(StageString, AttachSharesAndNullLeavesTheHandle)
{
    NiStaticString oA("shared"), oB("mine");
    // Attach gives up the handle's own text and takes a reference to the given buffer; with null
    // it keeps what it has, so a handle is not left without a buffer.
    oB.Attach(oA.GetBuffer());
    EXPECT_STREQ(oB.c_str(), "shared");
    EXPECT_EQ(oA.GetBuffer()->GetRefCount(), 2u);
    oB.Attach(nullptr);
    EXPECT_STREQ(oB.c_str(), "shared");
}

TEST(StageString, MakeUniqueCopiesOnlyWhenSharedOrForced)
{
    NiStaticString oA("text");
    // This pointer is only compared as an address. After the forced copy the string has given that
    // buffer up, so it must not be read through.
    NiStaticStringBuffer *poOwn = oA.GetBuffer();
    oA.MakeUnique();
    EXPECT_EQ(oA.GetBuffer(), poOwn);
    oA.MakeUnique(true);
    EXPECT_NE(oA.GetBuffer(), poOwn);
    EXPECT_STREQ(oA.c_str(), "text");
    NiStaticString oB(oA);
    oB.MakeUnique();
    EXPECT_NE(oB.GetBuffer(), oA.GetBuffer());
    // Detaching oB returned its reference, leaving oA as the sole owner.
    EXPECT_EQ(oA.GetBuffer()->GetRefCount(), 1u);
}

TEST(StageString, Comparison)
{
    NiStaticString oAbc("abc");
    struct
    {
        // The result is exactly -1, 0 or 1, and a null text compares like an empty one. The last
        // case needs unsigned bytes: 0xE9 is 233 and sorts after 'a' (97), whereas as a signed
        // char it would be -23 and sort before it.
        const char *m_szOther;
        i32x m_iExpected;
    } a_oCases[] = {{"abc", 0}, {"abd", -1}, {"ab", 1}, {"abcd", -1}, {"", 1}, {nullptr, 1}, {"\xE9", -1}};
    for (const auto &roCase : a_oCases)
        EXPECT_EQ(oAbc.Compare(roCase.m_szOther), roCase.m_iExpected) << (roCase.m_szOther ? roCase.m_szOther : "null");
    EXPECT_EQ(NiStaticString("").Compare(nullptr), 0);
    EXPECT_TRUE(oAbc.EqualsNoCase("ABC"));
    EXPECT_FALSE(oAbc.EqualsNoCase("ABCD"));
    // Null equals nothing here, even though Compare treats it as empty text.
    EXPECT_FALSE(oAbc.EqualsNoCase(nullptr));
    EXPECT_TRUE(oAbc == "abc");
    EXPECT_TRUE("abc" == oAbc);
    EXPECT_TRUE(oAbc == NiStaticString("abc"));
    EXPECT_TRUE(oAbc != "ab");
    EXPECT_TRUE(NiStaticString("ab") < oAbc);
    EXPECT_FALSE(oAbc < oAbc);
}

TEST(StageString, Substrings)
{
    NiStaticString oAb("ab"), oAbc("abc"), oEmpty("");
    struct
    {
        // Left and Right clip a count that is too large, so Right(3) of "ab" is the whole text.
        // Mid takes a first index and an end index that is not included, and does not clip: Mid(1,
        // 3) is "bc" but Mid(1, 4) is empty.
        const char *m_szName;
        NiStaticString m_oResult;
        const char *m_szExpected;
    } a_oCases[] = {
        {"Right 3 of ab", oAb.Right(3), "ab"},        {"Right 1 of ab", oAb.Right(1), "b"},
        {"Right 0 of ab", oAb.Right(0), ""},          {"Right -1 of ab", oAb.Right(-1), ""},
        {"Right 2 of empty", oEmpty.Right(2), ""},    {"Left 5 of abc", oAbc.Left(5), "abc"},
        {"Left 2 of abc", oAbc.Left(2), "ab"},        {"Left 0 of abc", oAbc.Left(0), ""},
        {"Mid 1..4 of abc", oAbc.Mid(1, 4), ""},      {"Mid 2..2 of abc", oAbc.Mid(2, 2), ""},
        {"Mid 1..3 of abc", oAbc.Mid(1, 3), "bc"},    {"Mid 3..3 of abc", oAbc.Mid(3, 3), ""},
        {"Mid 2..1 of abc", oAbc.Mid(2, 1), ""},      {"Mid 0..1 of abc", oAbc.Mid(0, 1), "a"},
    };
    for (const auto &roCase : a_oCases)
    {
        EXPECT_STREQ(roCase.m_oResult.c_str(), roCase.m_szExpected) << roCase.m_szName;
        // The stored length is checked as well, as it is kept apart from the text and could
        // disagree with it.
        EXPECT_EQ(roCase.m_oResult.Length(), strlen(roCase.m_szExpected)) << roCase.m_szName;
    }
    EXPECT_EQ(oAbc.Mid(1, 3).GetBuffer()->m_uiCapacity, 32u);
    NiStaticString oMaterial("road_ga");
    EXPECT_TRUE(oMaterial.Right(3) == "_ga");

    NiStaticString oText("a,b;c");
    // In "a,b;c" the delimiters sit at 1 and 3. The second argument is where the search starts,
    // and a start past the end finds nothing instead of reading beyond the text.
    EXPECT_EQ(oText.FindOneOf(",;"), 1);
    EXPECT_EQ(oText.FindOneOf(",;", 2), 3);
    EXPECT_EQ(oText.FindOneOf(",;", 4), -1);
    EXPECT_EQ(oText.FindOneOf(",;", 100), -1);
    EXPECT_EQ(oText.FindOneOf(nullptr), -1);
    EXPECT_EQ(oText.FindOneOf(""), -1);
}

TEST(StageString, NumbersFromText)
{
    struct
    {
        // Parsing stops at the first character that does not fit, and values out of range go to
        // the nearest limit. When the value is 0, the result tells a number from other text: "abc"
        // fails, while "0", "-" and "x0y" count as numbers.
        const char *m_szText;
        i32x m_iValue;
        bool m_bResult;
    } a_oInts[] = {{"abc", 0, false}, {"0", 0, true},     {"-", 0, true},          {"x0y", 0, true},
                   {"42", 42, true},  {" -7z", -7, true}, {"99999999999", INT32_MAX, true},
                   {"-99999999999", INT32_MIN, true},     {"", 0, false},          {"+", 0, false}};
    for (const auto &roCase : a_oInts)
    {
        // The starting value 123 shows that the output is written even when the conversion reports
        // failure: "abc" must leave 0.
        i32x iValue = 123;
        EXPECT_EQ(NiStaticString(roCase.m_szText).ToInt(iValue), roCase.m_bResult) << roCase.m_szText;
        EXPECT_EQ(iValue, roCase.m_iValue) << roCase.m_szText;
    }
    struct
    {
        // A comma ends the number, so "2,5" is 2. Too large a value becomes FLT_MAX and not
        // infinity, and 1e-999 becomes 0 and still succeeds.
        const char *m_szText;
        f32x m_fValue;
        bool m_bResult;
    } a_oFloats[] = {{"2.5", 2.5f, true},   {"abc", 0, false},          {"0.0", 0, true},
                     {"2,5", 2.0f, true},   {" 1e2x", 100.0f, true},    {"1e999", FLT_MAX, true},
                     {"-1e999", -FLT_MAX, true}, {"1e-999", 0, true}, {".5", 0.5f, true}};
    for (const auto &roCase : a_oFloats)
    {
        f32x fValue = 123;
        EXPECT_EQ(NiStaticString(roCase.m_szText).ToFloat(fValue), roCase.m_bResult) << roCase.m_szText;
        EXPECT_EQ(fValue, roCase.m_fValue) << roCase.m_szText;
    }
}

TEST(StageString, NumbersToText)
{
    struct
    {
        // INT32_MIN is the awkward value, because its magnitude 2147483648 does not fit in a
        // signed 32-bit integer and so cannot be reached by negation.
        i32x m_iValue;
        const char *m_szExpected;
    } a_oInts[] = {{0, "0"}, {-12, "-12"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}};
    for (const auto &roCase : a_oInts)
        EXPECT_STREQ(NiStaticString::FromInt(roCase.m_iValue).c_str(), roCase.m_szExpected);
    struct
    {
        // The output has six decimals and no exponent, so 1e-7 prints as zero. The largest float
        // needs 39 digits, the point and 6 decimals, 46 characters in all, which the conversion
        // must have room for.
        f32x m_fValue;
        const char *m_szExpected;
    } a_oFloats[] = {{1.5f, "1.500000"}, {12.5f, "12.500000"}, {-0.25f, "-0.250000"}, {0.1f, "0.100000"},
                     {1e-7f, "0.000000"}, {3.4028235e38f, "340282346638528859811704183484516925440.000000"}};
    for (const auto &roCase : a_oFloats)
        EXPECT_STREQ(NiStaticString::FromFloat(roCase.m_fValue).c_str(), roCase.m_szExpected);
}

// Under a numeric locale whose decimal separator is a comma.
class StageStringCommaLocale : public testing::Test
{
protected:
    TestSupport_CCommaLocale m_oLocale;
    // Declared after m_oLocale because members are initialised in declaration order and this one
    // refers into it.
    const bool &m_bActive = m_oLocale.m_bActive;
};

TEST_F(StageStringCommaLocale, NumbersUseAPointWhateverTheLocale)
{
    if (!m_bActive)
        GTEST_SKIP() << "this C library cannot load a numeric locale from LOCPATH";
    // Confirms with snprintf that the comma is really in force; otherwise the checks below would
    // pass without proving anything.
    char a_cCheck[32];
    snprintf(a_cCheck, sizeof(a_cCheck), "%.1f", 1.5);
    ASSERT_STREQ(a_cCheck, "1,5");
    EXPECT_STREQ(NiStaticString::FromFloat(1.5f).c_str(), "1.500000");
    f32x fValue = 0;
    EXPECT_TRUE(NiStaticString("2.5").ToFloat(fValue));
    EXPECT_EQ(fValue, 2.5f);
}

TEST(StageString, ConcatenationGrowsAndSharesNothing)
{
    NiStaticString oAb("ab");
    // The appended text lies in the very buffer that is being changed, so its end cannot be found
    // by looking for the terminator once copying has begun.
    oAb += oAb.c_str();
    EXPECT_STREQ(oAb.c_str(), "abab");
    EXPECT_EQ(oAb.Length(), 4u);

    NiStaticString oSelf("xyz");
    NiStaticString oKeep(oSelf);
    // Here the source also lies in a buffer shared with oKeep. The text must be copied before the
    // handle lets go of it, and oKeep must not see the change.
    oSelf.Concatenate(oSelf.c_str());
    EXPECT_STREQ(oSelf.c_str(), "xyzxyz");
    EXPECT_STREQ(oKeep.c_str(), "xyz");

    // Part of the string's own text appended, in place and through a new buffer.
    NiStaticString oTail("hello");
    // "hello" + 3 is "lo", and 7 characters fit in place. The second case, 28 + 27 = 55, exceeds
    // 32, so the source has to stay readable until it has been copied to the new buffer.
    oTail += oTail.c_str() + 3;
    EXPECT_STREQ(oTail.c_str(), "hellolo");
    NiStaticString oBig(std::string(28, 'a').c_str());
    oBig.Concatenate(oBig.c_str() + 1);
    EXPECT_EQ(std::string(oBig.c_str()), std::string(55, 'a'));

    // 29 + 2 < 32 stays in place; one more character needs a new buffer.
    NiStaticString oFit(std::string(28, 'x').c_str());
    NiStaticStringBuffer *poBefore = oFit.GetBuffer();
    oFit += "y";
    EXPECT_EQ(oFit.GetBuffer(), poBefore);
    // 30 characters and a terminator would fit in 32, but the check keeps two places spare: 30 + 2
    // is not below 32. The buffer therefore grows to 64, the step that RoundCapacity gives for 32.
    oFit += "z";
    EXPECT_NE(oFit.GetBuffer(), poBefore);
    EXPECT_EQ(oFit.GetBuffer()->m_uiCapacity, 64u);
    EXPECT_EQ(oFit.Length(), 30u);

    NiStaticString oLeft("ab"), oRight("cd");
    NiStaticString oSum = oLeft + oRight;
    EXPECT_STREQ(oSum.c_str(), "abcd");
    EXPECT_STREQ((oLeft + "x").c_str(), "abx");
    EXPECT_STREQ(("x" + oLeft).c_str(), "xab");
    EXPECT_STREQ((oLeft + oLeft).c_str(), "abab");
    EXPECT_STREQ(oLeft.c_str(), "ab");
    EXPECT_STREQ(oRight.c_str(), "cd");
    // A count of 1 shows that the sums hold no reference to the operand's buffer.
    EXPECT_EQ(oLeft.GetBuffer()->GetRefCount(), 1u);
    oLeft += nullptr;
    oLeft += "";
    EXPECT_STREQ(oLeft.c_str(), "ab");
}

TEST(StageString, Replace)
{
    struct
    {
        // Matches are taken from left to right without overlap, and inserted text is not searched
        // again; otherwise "ab" replaced by "abab" would not end. An empty replacement deletes the
        // pattern, whereas a null one, like a null or empty pattern, leaves the text unchanged.
        const char *m_szText, *m_szPattern, *m_szReplacement, *m_szExpected;
    } a_oCases[] = {
        {"1,5,0", ",", ".", "1.5.0"},  {"aaa", "a", "bb", "bbbbbb"}, {"aaaa", "aa", "b", "bb"},
        {"abc", "x", "y", "abc"},      {"abc", "abc", "", ""},       {"abab", "ab", "abab", "abababab"},
        {"", "a", "b", ""},            {"abc", "", "z", "abc"},      {"abc", nullptr, "z", "abc"},
        {"abc", "b", nullptr, "abc"},  {"xax", "a", "aa", "xaax"},
    };
    for (const auto &roCase : a_oCases)
    {
        NiStaticString oText(roCase.m_szText);
        oText.Replace(roCase.m_szPattern, roCase.m_szReplacement);
        EXPECT_STREQ(oText.c_str(), roCase.m_szExpected) << roCase.m_szText << " " << (roCase.m_szPattern ? roCase.m_szPattern : "null");
        EXPECT_EQ(oText.Length(), strlen(roCase.m_szExpected));
    }
    // Growing past the capacity takes a new buffer.
    NiStaticString oGrow(std::string(20, 'a').c_str());
    // Twenty characters become 40, past the first capacity of 32, so the next step of 64 is taken.
    oGrow.Replace("a", "bb");
    EXPECT_EQ(oGrow.Length(), 40u);
    EXPECT_EQ(oGrow.GetBuffer()->m_uiCapacity, 64u);
}

TEST(StageString, ReplaceOnASharedRoomyBufferStaysInsideItsPrivateCopy)
{
    // The reservation gives this string 512 places for 9 characters. The private copy made by
    // Replace may be smaller, so room has to be judged by the copy's own capacity and not by that
    // of the shared buffer.
    NiStaticString oRoomy(500);
    oRoomy += "a-a-a-a-a";
    NiStaticString oShared(oRoomy);
    oShared.Replace("a", std::string(40, 'z').c_str());
    // Five letters of 40 characters each and four dashes give 204.
    EXPECT_EQ(oShared.Length(), 5u * 40 + 4);
    EXPECT_STREQ(oRoomy.c_str(), "a-a-a-a-a");
    EXPECT_GT(oShared.GetBuffer()->m_uiCapacity, oShared.Length());
}

TEST(StageString, HandlesCopiedAndDroppedOnTwoThreadsKeepTheCount)
{
    NiStaticString oOriginal("shared text");
    auto fn_vWork = [&oOriginal]() {
        for (int iRound = 0; iRound < 20000; ++iRound)
        {
            // Each round takes two references to the shared buffer and drops them again. If the
            // count were not changed atomically, two threads doing this at once would lose
            // updates, and the final count would differ from 1 or the buffer would be freed early.
            NiStaticString oCopy(oOriginal);
            NiStaticString oSecond;
            oSecond = oCopy;
        }
    };
    std::thread oOther(fn_vWork);
    fn_vWork();
    // The count is read after the join, when no other handle can still exist.
    oOther.join();
    EXPECT_EQ(oOriginal.GetBuffer()->GetRefCount(), 1u);
    EXPECT_STREQ(oOriginal.c_str(), "shared text");
}

TEST(StageString, Tokenizer)
{
    CStringTokenizer oTokens("  a b");
    EXPECT_FALSE(oTokens.IsEmpty());
    // Leading delimiters are skipped, so the two spaces do not produce empty tokens.
    EXPECT_STREQ(oTokens.fnGetNextToken(" ").c_str(), "a");
    EXPECT_STREQ(oTokens.fnGetNextToken(" ").c_str(), "b");
    EXPECT_TRUE(oTokens.IsEmpty());
    // Once used up, the tokenizer keeps returning empty text; loops should stop on IsEmpty.
    EXPECT_STREQ(oTokens.fnGetNextToken(" ").c_str(), "");
    EXPECT_TRUE(oTokens.IsEmpty());

    CStringTokenizer oSkip(",,;x");
    // The return value is the number of characters skipped, so a second call at the same place
    // gives 0.
    EXPECT_EQ(oSkip.fnSkipDelimiters(",;"), 3u);
    EXPECT_EQ(oSkip.fnSkipDelimiters(",;"), 0u);
    EXPECT_EQ(oSkip.fnSkipDelimiters(nullptr), 0u);
    // Without delimiters the rest of the text is one token.
    EXPECT_STREQ(oSkip.fnGetNextToken(nullptr).c_str(), "x");
    EXPECT_TRUE(CStringTokenizer(nullptr).IsEmpty());
}
