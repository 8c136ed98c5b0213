// Typed arguments and messages: copy and pool rules, type fallbacks, exact wire form,
// and refusal of malformed received messages.
#include "net/Net_Message.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace
{
// The buffer is cut to the length Serialize reports, so a refused message, for which Serialize
// returns 0, comes back as an empty vector. Serialize wants room for more bytes than the message
// has, so the default size fits messages of up to 4095 bytes.
std::vector<ui8x> fn_oSerialize(const Net_CMessage &_roMessage, ui32x _uiSize = 4096)
{
    std::vector<ui8x> oBuffer(_uiSize);
    ui32x uiLength = _roMessage.Serialize(oBuffer.data(), _uiSize);
    oBuffer.resize(uiLength);
    return oBuffer;
}
} // namespace

TEST(NetArgument, FreshArgumentReadsAsEmptyStringAndBecomesString)
{
    Net_CArgument oArg;
    EXPECT_EQ(eNoType, oArg.GetType());
    EXPECT_EQ(0, oArg.Get_i32Value());
    EXPECT_EQ(0.0f, oArg.Get_f32Value());
    // This read changes the argument: text is asked of an untyped argument, which then becomes an
    // empty string. It has to come after the numeric reads, which are meant to see an argument
    // without a type.
    EXPECT_STREQ("", oArg.Get_szValue());
    EXPECT_EQ(szt, oArg.GetType());
}

TEST(NetArgument, ReleasedIndexesAreReusedLastReleasedFirst)
{
    i32x iFirst, iSecond;
    {
        Net_CArgument oA, oB;
        oA.Set_szValue("a");
        oB.Set_szValue("b");
        // For a string argument m_i32Value holds the index of its pool entry, not a number, which
        // is how the test can watch entries being handed out and given back.
        iFirst = oA.m_i32Value;
        iSecond = oB.m_i32Value;
        oA.Reset();
        EXPECT_EQ(eNoType, oA.GetType());
        Net_CArgument oC;
        oC.Set_szValue("c");
        // Reset put A's entry back, and C takes that same entry rather than a new one. B's text is
        // read next to show that reuse did not disturb an entry still in use.
        EXPECT_EQ(iFirst, oC.m_i32Value);
        EXPECT_STREQ("b", oB.Get_szValue());
    }
    // Destruction order c, b, a(already reset): b was released last.
    Net_CArgument oD;
    oD.Set_szValue("d");
    // The block's end releases C's entry first and B's after it, so B's entry is on top of the
    // free ones and D receives it.
    EXPECT_EQ(iSecond, oD.m_i32Value);
}

TEST(NetArgument, CopyOfStringOwnsItsOwnPoolEntry)
{
    Net_CArgument oSource;
    oSource.Set_szValue("hello");
    Net_CArgument oCopy;
    // Assignment has to store the text under a new index. With a shared index, changing the copy
    // would change the source too, and both destructors would give back the same entry.
    oCopy = oSource;
    EXPECT_NE(oSource.m_i32Value, oCopy.m_i32Value);
    oCopy.Set_szValue("changed");
    EXPECT_STREQ("hello", oSource.Get_szValue());
    Net_CArgument oConstructed(oSource);
    EXPECT_NE(oSource.m_i32Value, oConstructed.m_i32Value);
    EXPECT_STREQ("hello", oConstructed.Get_szValue());
    Net_CArgument &roSame = oSource;
    // An assignment that released the target's entry before reading the source would lose the text
    // here, since both are the same object.
    oSource = roSame; // self-assignment keeps the text
    EXPECT_STREQ("hello", oSource.Get_szValue());
}

TEST(NetArgument, CopyKeepsOrDropsEachTag)
{
    // Tags are written straight into the public fields, so values no setter produces can be tried.
    // Tags 6, 9 and debugtype fall back to eNoType, while 8 is kept. The string tag is left out
    // because 1234 would then be taken for a pool index.
    struct SCase
    {
        ui8x uiTag;
        ui8x uiExpected;
    } a_oCases[] = {{eNoType, eNoType}, {i32t, i32t}, {f32t, f32t}, {pointert, pointert},
                    {dynamict, dynamict}, {6, eNoType}, {debugtype, eNoType}, {8, 8}, {9, eNoType}};
    for (const SCase &roCase : a_oCases)
    {
        Net_CArgument oSource;
        oSource.m_eType = roCase.uiTag;
        oSource.m_i32Value = 1234;
        oSource.m_ui8Segment = 3;
        oSource.m_ui16Extra = 77;
        Net_CArgument oTarget;
        // The target owns a string beforehand, so the assignment must replace a pool entry as well
        // as copy the fields.
        oTarget.Set_szValue("old");
        oTarget = oSource;
        EXPECT_EQ(roCase.uiExpected, oTarget.m_eType) << int(roCase.uiTag);
        if (roCase.uiExpected != eNoType)
        {
            EXPECT_EQ(1234, oTarget.m_i32Value);
            EXPECT_EQ(3, oTarget.m_ui8Segment);
            EXPECT_EQ(77, oTarget.m_ui16Extra);
        }
        oSource.m_eType = eNoType; // not a pool owner
    }
}

TEST(NetArgument, GettersConvertBetweenTypes)
{
    Net_CArgument oText;
    oText.Set_szValue("42");
    EXPECT_EQ(42, oText.Get_i32Value());
    Net_CArgument oFloatText;
    oFloatText.Set_szValue("2.5");
    EXPECT_EQ(2.5f, oFloatText.Get_f32Value());
    Net_CArgument oFloat;
    oFloat.Set_f32Value(-3.75f);
    // Conversion to integer cuts toward zero: -3.75 gives -3, where rounding down would give -4.
    // Set_i32FromFloat follows the same rule, turning -2.9 into -2.
    EXPECT_EQ(-3, oFloat.Get_i32Value());
    Net_CArgument oInt;
    oInt.Set_i32Value(-7);
    EXPECT_EQ(-7.0f, oInt.Get_f32Value());
    Net_CArgument oTrunc;
    oTrunc.Set_i32FromFloat(-2.9f);
    EXPECT_EQ(i32t, oTrunc.GetType());
    EXPECT_EQ(-2, oTrunc.Get_i32Value());
    // Floats outside the integer range saturate instead of wrapping.
    Net_CArgument oHuge;
    oHuge.Set_i32FromFloat(1e20f);
    EXPECT_EQ(INT32_MAX, oHuge.Get_i32Value());
    Net_CArgument oHugeFloat;
    oHugeFloat.Set_f32Value(-1e20f);
    EXPECT_EQ(INT32_MIN, oHugeFloat.Get_i32Value());
    Net_CArgument oPointer;
    oPointer.Set_pointerValue(100, 2, 9);
    // A pointer argument does not pass its stored 100 off as an integer; the integer getter yields
    // 0 and Get_pointerValue is needed to see it.
    EXPECT_EQ(0, oPointer.Get_i32Value());
    EXPECT_EQ(100, oPointer.Get_pointerValue());
    Net_CArgument oNone;
    // A float cannot be stored as a string this way: the call leaves the argument untyped instead
    // of creating text.
    oNone.Set_ValueFromFloat(szt, 1.0f);
    EXPECT_EQ(eNoType, oNone.GetType());
    oNone.Set_ValueFromFloat(f32t, 1.5f);
    EXPECT_EQ(1.5f, oNone.Get_f32Value());
}

TEST(NetArgument, TextReadAsIntegerStopsAtTheDigitsAndSaturates)
{
    // Leading blanks and a sign are accepted, and reading ends at the first character that is no
    // digit, so "  -17 riders" gives -17. 3000000000 exceeds 32 bits but fits in 64, whereas the
    // long row of nines exceeds 64 bits too; both must end at INT32_MAX.
    struct
    {
        const char *szText;
        i32x iValue;
    } a_oCases[] = {
        {"42", 42},
        {"  -17 riders", -17},
        {"+8", 8},
        {"none", 0},
        {"", 0},
        {"2147483647", INT32_MAX},
        {"3000000000", INT32_MAX},
        {"-3000000000", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
    };
    for (const auto &roCase : a_oCases)
    {
        Net_CArgument oText;
        oText.Set_szValue(roCase.szText);
        EXPECT_EQ(roCase.iValue, oText.Get_i32Value()) << roCase.szText;
    }
}

TEST(NetArgument, ChangingTypeOfAStringGivesItsEntryBack)
{
    Net_CArgument oArg;
    oArg.Set_szValue("x");
    i32x iIndex = oArg.m_i32Value;
    // The new integer overwrites the field that held the pool index, so the entry must be released
    // before the store or its index would be lost. The next string getting the same index shows
    // that it was.
    oArg.Set_i32Value(5);
    EXPECT_EQ(5, oArg.Get_i32Value());
    Net_CArgument oNext;
    oNext.Set_szValue("y");
    EXPECT_EQ(iIndex, oNext.m_i32Value);
}

TEST(NetMessage, SerialisesToTheExactByteLayout)
{
    Net_CMessage oMessage;
    oMessage.Add_szValue("Connect");
    oMessage.Add_i32Value(7);
    // The first two bytes are the total length, low byte first and counting themselves: 2 + (1 + 2
    // + 8) + (1 + 4) = 18, or 0x12. A string is tag, two-byte count and text, the count including
    // the closing zero, hence 8 for "Connect". An integer is its tag and four bytes, low byte
    // first.
    std::vector<ui8x> oExpected = {0x12, 0x00, 0x01, 0x08, 0x00, 'C', 'o', 'n', 'n', 'e',
                                   'c',  't',  0x00, 0x02, 0x07, 0x00, 0x00, 0x00};
    EXPECT_EQ(oExpected, fn_oSerialize(oMessage));

    Net_CMessage oEmpty;
    EXPECT_EQ((std::vector<ui8x>{0x02, 0x00}), fn_oSerialize(oEmpty));

    Net_CMessage oFloat;
    oFloat.Add_f32Value(1.0f);
    // 1.0f has the bit pattern 0x3F800000, sent low byte first after tag 3.
    EXPECT_EQ((std::vector<ui8x>{0x07, 0x00, 0x03, 0x00, 0x00, 0x80, 0x3F}), fn_oSerialize(oFloat));
}

TEST(NetMessage, NeedsABufferStrictlyLargerThanTheMessage)
{
    Net_CMessage oMessage;
    oMessage.Add_szValue("Connect");
    oMessage.Add_i32Value(7);
    ui8x a_uiBuffer[32];
    EXPECT_EQ(0u, oMessage.Serialize(a_uiBuffer, 18));
    // The buffer was never initialised, so these zeros come from Serialize, which clears the
    // length field when it refuses.
    EXPECT_EQ(0, a_uiBuffer[0] | a_uiBuffer[1]);
    EXPECT_EQ(18u, oMessage.Serialize(a_uiBuffer, 19));
    Net_CMessage oEmpty;
    EXPECT_EQ(0u, oEmpty.Serialize(a_uiBuffer, 2));
}

TEST(NetMessage, RefusesArgumentsThatCannotTravel)
{
    Net_CMessage oPointer;
    oPointer.Add_szValue("P");
    // Raising the count opens slot 1, which is then filled through Get_Arg.
    oPointer.Set_ArgCount(2);
    oPointer.Get_Arg(1).Set_pointerValue(4, 1, 0);
    ui8x a_uiBuffer[64];
    EXPECT_EQ(0u, oPointer.Serialize(a_uiBuffer, sizeof(a_uiBuffer)));

    EXPECT_EQ(0, a_uiBuffer[0] | a_uiBuffer[1]);

    Net_CMessage oFull;
    for (i32x i = 0; i < 32; ++i)
        oFull.Add_i32Value(i);
    // Filling with 0xFF makes sure that a zero length field was written by this call and not left
    // from the previous one.
    memset(a_uiBuffer, 0xFF, sizeof(a_uiBuffer));
    EXPECT_EQ(0u, oFull.Serialize(a_uiBuffer, sizeof(a_uiBuffer)));
    EXPECT_EQ(0, a_uiBuffer[0] | a_uiBuffer[1]) << "the length field reads 0 too";
}

TEST(NetMessage, UninitialisedArgumentTravelsAsZeroInteger)
{
    Net_CMessage oMessage;
    oMessage.Add_szValue("Hole");
    oMessage.Set_ArgCount(2);
    oMessage.Get_Arg(1).Reset();
    std::vector<ui8x> oBytes = fn_oSerialize(oMessage);
    // 2 for the length, 1 + 2 + 5 for "Hole" with its zero, and 1 + 4 for the untyped slot, sent
    // as an integer, make 15. The receiver therefore sees i32t, not eNoType.
    ASSERT_EQ(15u, oBytes.size());
    Net_CMessage oBack;
    ASSERT_TRUE(oBack.Deserialize(oBytes.data(), ui32x(oBytes.size())));
    EXPECT_EQ(i32t, oBack.Get_Arg(1).GetType());
    EXPECT_EQ(0, oBack.Get_Arg(1).Get_i32Value());
}

TEST(NetMessage, RoundTripKeepsEveryArgument)
{
    Net_CMessage oMessage;
    oMessage.Add_szValue("Mixed");
    oMessage.Add_i32Value(-123456);
    oMessage.Add_f32Value(3.25f);
    // An empty string still travels with its closing zero, as a count of 0 is refused on receipt.
    oMessage.Add_szValue("");
    oMessage.Set_ArgCount(5);
    oMessage.Get_Arg(4).Set_dynamicValue(0xABCDEF01u);
    std::vector<ui8x> oBytes = fn_oSerialize(oMessage);
    Net_CMessage oBack;
    ASSERT_TRUE(oBack.Deserialize(oBytes.data(), ui32x(oBytes.size())));
    ASSERT_EQ(5u, oBack.Get_ArgCount());
    EXPECT_STREQ("Mixed", oBack.Get_Arg(0).Get_szValue());
    EXPECT_EQ(-123456, oBack.Get_Arg(1).Get_i32Value());
    EXPECT_EQ(3.25f, oBack.Get_Arg(2).Get_f32Value());
    EXPECT_STREQ("", oBack.Get_Arg(3).Get_szValue());
    EXPECT_EQ(0xABCDEF01u, oBack.Get_Arg(4).Get_dynamicValue());
    // A message of 31 arguments is the largest that round-trips.
    Net_CMessage oWide;
    for (i32x i = 0; i < 31; ++i)
        oWide.Add_i32Value(i);
    oBytes = fn_oSerialize(oWide);
    ASSERT_FALSE(oBytes.empty());
    // oBack still holds the five arguments of the first message; parsing replaces them, so the
    // count is 31 and not 36.
    ASSERT_TRUE(oBack.Deserialize(oBytes.data(), ui32x(oBytes.size())));
    EXPECT_EQ(31u, oBack.Get_ArgCount());
    EXPECT_EQ(30, oBack.Get_Arg(30).Get_i32Value());
}

TEST(NetMessage, MalformedInputIsRefused)
{
    // From "string without zero" on, the length field agrees with the number of bytes, so the
    // refusal has to come from reading the arguments. "string past the end", for example,
    // announces 9 characters where 2 bytes remain.
    struct SCase
    {
        const char *szWhat;
        std::vector<ui8x> oBytes;
    } a_oCases[] = {
        {"too short for a length", {0x02}},
        {"length differs from size", {0x07, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {"length below its own field", {0x01, 0x00}},
        {"string without zero", {0x07, 0x00, 0x01, 0x02, 0x00, 'a', 'b'}},
        {"string past the end", {0x07, 0x00, 0x01, 0x09, 0x00, 'a', 0x00}},
        {"string count missing", {0x04, 0x00, 0x01, 0x02}},
        {"string of count zero", {0x05, 0x00, 0x01, 0x00, 0x00}},
        {"pointer tag", {0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}},
        {"unknown tag", {0x07, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00}},
        {"integer with two of its bytes", {0x05, 0x00, 0x02, 0x01, 0x02}},
        {"uninitialised with one byte", {0x04, 0x00, 0x00, 0x07}},
        {"dynamic cut after a string", {0x09, 0x00, 0x01, 0x02, 0x00, 'A', 0x00, 0x05, 0xFF}},
        {"float with only its tag", {0x03, 0x00, 0x03}},
    };
    for (const SCase &roCase : a_oCases)
    {
        Net_CMessage oMessage;
        // Exactly-sized heap copies let the address checker see any read past the end.
        std::vector<ui8x> oCopy(roCase.oBytes);
        EXPECT_FALSE(oMessage.Deserialize(oCopy.data(), ui32x(oCopy.size()))) << roCase.szWhat;
    }
    // 32 integer arguments: one more than the slots allow.
    std::vector<ui8x> oTooMany = {0, 0};
    for (i32x i = 0; i < 32; ++i)
        oTooMany.insert(oTooMany.end(), {0x02, ui8x(i), 0, 0, 0});
    // The length is known once the arguments are in place: 2 + 32 * 5 = 162. With a correct length
    // and whole integers, the argument count is what remains to be refused.
    oTooMany[0] = ui8x(oTooMany.size());
    oTooMany[1] = ui8x(oTooMany.size() >> 8);
    Net_CMessage oMessage;
    EXPECT_FALSE(oMessage.Deserialize(oTooMany.data(), ui32x(oTooMany.size())));
}

TEST(NetMessage, ParsingReleasesStringsOfReusedSlots)
{
    Net_CMessage oSource;
    oSource.Add_szValue("A");
    oSource.Add_szValue("B");
    std::vector<ui8x> oBytes = fn_oSerialize(oSource);
    Net_CMessage oTarget;
    ASSERT_TRUE(oTarget.Deserialize(oBytes.data(), ui32x(oBytes.size())));
    // The size is taken after the first parse, when the target already holds its two strings. If a
    // slot kept its old entry on reuse, the 100 further parses would need up to 200 more entries.
    i32x iPool = Net_CArgument::s_fn_iGetPoolSize();
    for (i32x i = 0; i < 100; ++i)
        ASSERT_TRUE(oTarget.Deserialize(oBytes.data(), ui32x(oBytes.size())));
    EXPECT_EQ(iPool, Net_CArgument::s_fn_iGetPoolSize());
}
