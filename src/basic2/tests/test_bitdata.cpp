// Tests of the bit-packed coder: field encodings, word layout, resets, must-send flags, and
// refusal of reads and writes past the end of the buffer.
#include "basic2/BitData.h"
#include "basic/Assert.h"
#include "memory/Mem_Block.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
Mem_CBlock g_oBlock(MEM_eBlockMode_WithFree, 1024, "BitData test block");

ui32x fn_uiWord(const BitData &_roCoder, i32x _iWord)
{
    const ui8x *puc = _roCoder.pGetBuffer() + _iWord * 4;
    return ui32x(puc[0]) | ui32x(puc[1]) << 8 | ui32x(puc[2]) << 16 | ui32x(puc[3]) << 24;
}

struct Declaration
{
    i32x iSign, iEntire, iDecimal, iOffset;
};

// The same values written one by one into _roSingle and as one run into _roRun, each after the
// same type definitions (the values' type 0, a one-bit type 1) and _iLead one-bit values.
void fn_vWriteOneByOneAndAsARun(BitData &_roSingle, BitData &_roRun, const Declaration &_roType, i32x _iLead, bool _bFloat,
                                const std::vector<f32x> &_roFloats, const std::vector<i32x> &_roInts)
{
    for (BitData *poCoder : {&_roSingle, &_roRun})
    {
        poCoder->vDefineDataType(0, _roType.iSign, _roType.iEntire, _roType.iDecimal, _roType.iOffset);
        poCoder->vDefineDataType(1, 0, 1, 0, 0);
        poCoder->vResetWrite();
        for (i32x i = 0; i < _iLead; ++i)
            poCoder->vWriteInt(1, 1);
    }
    const i32x iCount = i32x(_bFloat ? _roFloats.size() : _roInts.size());
    for (i32x i = 0; i < iCount; ++i)
        if (_bFloat)
            _roSingle.vWriteFloat(_roFloats[size_t(i)], 0);
        else
            _roSingle.vWriteInt(_roInts[size_t(i)], 0);
    if (_bFloat)
        _roRun.vWriteFloats(_roFloats.data(), iCount, 0);
    else
        _roRun.vWriteInts(_roInts.data(), iCount, 0);
}
} // namespace

TEST(BitData, IntegerFieldsAreSignAndMagnitudeAfterTheOffset)
{
    struct Case
    {
        Declaration oType;
        i32x iValue;
        ui32x uiField;
        i32x iReadBack;
    };
    const Case a_oCases[] = {
        {{1, 7, 0, 0}, 5, 0x05, 5},
        {{1, 7, 0, 0}, -5, 0x85, -5},
        {{1, 7, 0, 0}, 0, 0x00, 0},
        {{1, 7, 0, 0}, -127, 0xFF, -127},
        {{0, 10, 0, 2}, 13, 3, 12},       // two low bits dropped
        {{1, 10, 0, 2}, -13, 3 | 1u << 10, -12},
        {{0, 30, 0, 0}, 0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF},
        {{0, 1, 0, 0}, 1, 1, 1},
    };
    for (const Case &roCase : a_oCases)
    {
        BitData oCoder(&g_oBlock, 1, 8);
        oCoder.vDefineDataType(0, roCase.oType.iSign, roCase.oType.iEntire, roCase.oType.iDecimal, roCase.oType.iOffset);
        oCoder.vResetWrite();
        oCoder.vWriteInt(roCase.iValue, 0);
        EXPECT_EQ(oCoder.iGetNumBitsCounter(), roCase.oType.iSign + roCase.oType.iEntire);
        EXPECT_EQ(fn_uiWord(oCoder, 0), roCase.uiField) << roCase.iValue;
        oCoder.vResetRead();
        EXPECT_EQ(oCoder.iReadInt(0), roCase.iReadBack) << roCase.iValue;
    }
}

TEST(BitData, FloatFieldsTruncateTheScaledMagnitude)
{
    struct Case
    {
        Declaration oType;
        f32x fValue;
        ui32x uiField;
        f32x fReadBack;
    };
    const Case a_oCases[] = {
        {{0, 2, 5, 0}, 1.3f, 41, 1.28125f},           // 1.3 x 32 = 41.6
        {{1, 8, 2, 3}, -20.0f, 10 | 1u << 10, -20.0f}, // -20 / 8 = -2.5, x 4 = 10, sign at bit 10
        {{1, 8, 2, 3}, 20.0f, 10, 20.0f},
        {{1, 4, 4, 0}, -0.0625f, 1 | 1u << 8, -0.0625f},
        {{0, 0, 8, 0}, 0.5f, 128, 0.5f},
        {{1, 8, 23, 0}, -1.5f, (3u << 22) | 1u << 31, -1.5f}, // a full 32-bit field
        {{0, 0, 32, 0}, 0.25f, 1u << 30, 0.25f},
    };
    for (const Case &roCase : a_oCases)
    {
        BitData oCoder(&g_oBlock, 1, 8);
        oCoder.vDefineDataType(0, roCase.oType.iSign, roCase.oType.iEntire, roCase.oType.iDecimal, roCase.oType.iOffset);
        oCoder.vResetWrite();
        oCoder.vWriteFloat(roCase.fValue, 0);
        EXPECT_EQ(fn_uiWord(oCoder, 0), roCase.uiField) << roCase.fValue;
        oCoder.vResetRead();
        EXPECT_EQ(oCoder.fReadFloat(0), roCase.fReadBack) << roCase.fValue;
    }
}

TEST(BitData, ValuesStraddlingAWordBoundaryKeepTheirBits)
{
    BitData oCoder(&g_oBlock, 2, 8);
    oCoder.vDefineDataType(0, 0, 30, 0, 0);
    oCoder.vDefineDataType(1, 1, 10, 0, 0); // 11 bits: positions 30 to 40
    oCoder.vResetWrite();
    oCoder.vWriteInt(0x2AAAAAAA, 0);
    oCoder.vWriteInt(-0x2A5, 1);
    EXPECT_EQ(oCoder.iGetNumBitsCounter(), 41);
    const ui32x uiField = 0x2A5 | 1u << 10;
    EXPECT_EQ(fn_uiWord(oCoder, 0), 0x2AAAAAAAu | (uiField & 3u) << 30);
    EXPECT_EQ(fn_uiWord(oCoder, 1), uiField >> 2);
    oCoder.vResetRead();
    EXPECT_EQ(oCoder.iReadInt(0), 0x2AAAAAAA);
    EXPECT_EQ(oCoder.iReadInt(1), -0x2A5);
}

TEST(BitData, MixedSequenceReadsBackInOrderThroughABorrowedBuffer)
{
    const Declaration a_oTypes[] = {{1, 7, 0, 0}, {0, 3, 0, 0}, {1, 12, 6, 0}, {0, 16, 0, 4}, {1, 9, 13, 2}, {0, 1, 0, 0}};
    const i32x iNumTypes = i32x(std::size(a_oTypes));
    BitData oWriter(&g_oBlock, iNumTypes, 512);
    BitData oReader(&g_oBlock, iNumTypes, 0);
    for (i32x i = 0; i < iNumTypes; ++i)
    {
        oWriter.vDefineDataType(i, a_oTypes[i].iSign, a_oTypes[i].iEntire, a_oTypes[i].iDecimal, a_oTypes[i].iOffset);
        oReader.vDefineDataType(i, a_oTypes[i].iSign, a_oTypes[i].iEntire, a_oTypes[i].iDecimal, a_oTypes[i].iOffset);
    }
    // Exactly representable values for each type, in a pattern that walks every bit offset.
    std::vector<f32x> oValues;
    ui32x uiSeed = 12345;
    auto fn_uiNext = [&uiSeed]() { return uiSeed = uiSeed * 1103515245u + 12345u, uiSeed >> 8; };
    oWriter.vResetWrite();
    for (i32x iStep = 0; iStep < 200; ++iStep)
    {
        const i32x iType = iStep % iNumTypes;
        const Declaration &roType = a_oTypes[iType];
        const ui32x uiMagnitude = fn_uiNext() & ((1u << (roType.iEntire + roType.iDecimal)) - 1u);
        f32x fValue = std::ldexp(f32x(uiMagnitude), roType.iOffset - roType.iDecimal);
        if (roType.iSign && (fn_uiNext() & 1))
            fValue = -fValue;
        oValues.push_back(fValue);
        if (roType.iDecimal == 0)
            oWriter.vWriteInt(i32x(fValue), iType);
        else
            oWriter.vWriteFloat(fValue, iType);
    }
    // The receiver sees only the bytes that a packet carries.
    const i32x iBytes = oWriter.iGetNumBytesToSend();
    EXPECT_EQ(iBytes, oWriter.iGetNumBitsCounter() / 32 * 4 + 4);
    std::vector<ui8x> oPacket(oWriter.pGetBuffer(), oWriter.pGetBuffer() + iBytes);
    oReader.vSetReadBuffer(oPacket.data(), i32x(oPacket.size()));
    for (i32x iStep = 0; iStep < 200; ++iStep)
    {
        const i32x iType = iStep % iNumTypes;
        const f32x fRead = a_oTypes[iType].iDecimal == 0 ? f32x(oReader.iReadInt(iType)) : oReader.fReadFloat(iType);
        ASSERT_EQ(fRead, oValues[size_t(iStep)]) << "step " << iStep;
    }
}

TEST(BitData, ResetWriteMakesPacketsIndependent)
{
    BitData oCoder(&g_oBlock, 1, 16);
    oCoder.vDefineDataType(0, 1, 20, 0, 0);
    auto fn_oWrite = [&oCoder](i32x _iFirst, bool _bReset) {
        if (_bReset)
            oCoder.vResetWrite();
        else
            oCoder.vResetRead(); // counter back to 0, buffer kept
        for (i32x i = 0; i < 5; ++i)
            oCoder.vWriteInt(_iFirst + i * 1001, 0);
        return std::vector<ui8x>(oCoder.pGetBuffer(), oCoder.pGetBuffer() + 16);
    };
    const std::vector<ui8x> oFirst = fn_oWrite(-70000, true);
    EXPECT_EQ(fn_oWrite(-70000, true), oFirst);
    fn_oWrite(0x5A5A5, true);
    const std::vector<ui8x> oAfterReset = fn_oWrite(-70000, true);
    EXPECT_EQ(oAfterReset, oFirst);
    fn_oWrite(0x5A5A5, true);
    EXPECT_NE(fn_oWrite(-70000, false), oFirst); // the previous packet's bits remain
}

TEST(BitData, WritesPastTheEndAreRefusedAndTouchNothingOutside)
{
    const ui32x uiReports = fn_uiAssertGetReportCount();
    BitData oCoder(&g_oBlock, 2, 8);
    oCoder.vDefineDataType(0, 0, 28, 0, 0);
    oCoder.vDefineDataType(1, 0, 12, 0, 0);
    oCoder.vResetWrite();
    oCoder.vWriteInt(0xFFFFFFF, 0);
    oCoder.vWriteInt(0xFFFFFFF, 0); // positions 28..55: its high bits end in the last word
    oCoder.vWriteInt(0xABC, 1);     // positions 56..67 do not fit
    EXPECT_EQ(oCoder.iGetNumBitsCounter(), 68);
    EXPECT_EQ(fn_uiWord(oCoder, 0), 0xFFFFFFFFu);
    EXPECT_EQ(fn_uiWord(oCoder, 1), 0x00FFFFFFu);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
    EXPECT_EQ(oCoder.iGetNumBytesToSend(), 8);

    // A value in the last word stores no high part beyond the buffer (ASan watches).
    BitData oSmall(&g_oBlock, 1, 4);
    oSmall.vDefineDataType(0, 0, 4, 0, 0);
    oSmall.vResetWrite();
    for (i32x i = 0; i < 8; ++i)
        oSmall.vWriteInt(i + 8, 0);
    EXPECT_EQ(fn_uiWord(oSmall, 0), 0xFEDCBA98u);
}

TEST(BitData, ReadsPastTheEndAnswerZero)
{
    BitData oReader(&g_oBlock, 1, 0);
    oReader.vDefineDataType(0, 1, 11, 0, 0); // 12 bits
    // Three bytes on the heap of their own, so that any read beyond them is caught.
    auto pucBytes = std::make_unique<ui8x[]>(3);
    pucBytes[0] = 0x05;
    pucBytes[1] = 0x38; // bits 0..11 = 0x805: -5; bits 12..23 = 0x013: 19
    pucBytes[2] = 0x01;
    oReader.vSetReadBuffer(pucBytes.get(), 3);
    EXPECT_EQ(oReader.iReadInt(0), -5);
    EXPECT_EQ(oReader.iReadInt(0), 19);
    EXPECT_EQ(oReader.iReadInt(0), 0);
    EXPECT_EQ(oReader.fReadFloat(0), 0.0f);

    // No buffer at all: every read is refused.
    BitData oEmpty(&g_oBlock, 1, 0);
    oEmpty.vDefineDataType(0, 0, 8, 0, 0);
    EXPECT_EQ(oEmpty.iReadInt(0), 0);
    oEmpty.vWriteInt(3, 0);
    EXPECT_EQ(oEmpty.pGetBuffer(), nullptr);
}

TEST(BitData, UndefinedOrBadTypesWriteNothingAndReadZero)
{
    const Declaration a_oBad[] = {
        {2, 4, 0, 0}, {-1, 4, 0, 0}, {0, 33, 0, 0}, {0, 4, -1, 0}, {0, 4, 33, 0}, {0, 4, 0, 33},
        {1, 16, 16, 0}, // 33 bits
        {0, 20, 0, 11}, // offset + integer bits above 30
    };
    for (const Declaration &roBad : a_oBad)
    {
        BitData oCoder(&g_oBlock, 1, 8);
        oCoder.vDefineDataType(0, roBad.iSign, roBad.iEntire, roBad.iDecimal, roBad.iOffset);
        EXPECT_FALSE(oCoder.pGetDataType(0)->m_fn_bIsDefined());
        oCoder.vResetWrite();
        oCoder.vWriteInt(1, 0);
        oCoder.vWriteFloat(1.0f, 0);
        EXPECT_EQ(oCoder.iGetNumBitsCounter(), 0);
        EXPECT_EQ(oCoder.iReadInt(0), 0);
    }
    BitData oCoder(&g_oBlock, 3, 8);
    oCoder.vDefineDataType(3, 0, 4, 0, 0); // index out of range
    oCoder.vDefineDataType(-1, 0, 4, 0, 0);
    oCoder.vWriteInt(1, 3);
    EXPECT_EQ(oCoder.iReadInt(-1), 0);
    EXPECT_EQ(oCoder.iGetNumBitsCounter(), 0);
    EXPECT_EQ(oCoder.pGetDataType(3), nullptr);
}

TEST(BitData, OutOfRangeValuesSaturateInsteadOfSpillingIntoTheNextValue)
{
    BitData oCoder(&g_oBlock, 2, 8);
    oCoder.vDefineDataType(0, 1, 7, 0, 0);
    oCoder.vDefineDataType(1, 0, 4, 4, 0);
    oCoder.vResetWrite();
    oCoder.vWriteInt(1000, 0);
    oCoder.vWriteInt(-1000, 0);
    oCoder.vWriteFloat(100.0f, 1);
    oCoder.vWriteInt(0, 0); // the neighbour stays intact
    oCoder.vResetRead();
    EXPECT_EQ(oCoder.iReadInt(0), 127);
    EXPECT_EQ(oCoder.iReadInt(0), -127);
    EXPECT_EQ(oCoder.fReadFloat(1), 255.0f / 16.0f);
    EXPECT_EQ(oCoder.iReadInt(0), 0);
}

TEST(BitData, MustSendFlagsAreOneBitPerType)
{
    BitData oCoder(&g_oBlock, 17, 0);
    const i32x a_iSet[] = {0, 7, 8, 16};
    for (i32x iType : a_iSet)
        oCoder.vSetMustSend(iType, 1);
    for (i32x iType = 0; iType < 17; ++iType)
        EXPECT_EQ(oCoder.bGetMustSend(iType), iType == 0 || iType == 7 || iType == 8 || iType == 16) << iType;
    oCoder.vSetMustSend(7, 0);
    EXPECT_FALSE(oCoder.bGetMustSend(7));
    EXPECT_TRUE(oCoder.bGetMustSend(8));
    oCoder.vSetMustSend(17, 1); // out of range: ignored
    EXPECT_FALSE(oCoder.bGetMustSend(17));
}

TEST(BitData, RunsOfValuesLeaveTheBytesOfSingleWrites)
{
    // Widths that start runs in the middle of words and cross word boundaries, runs that fill
    // the buffer exactly and runs that would pass its end (written value by value, the tail
    // refused).
    struct Case
    {
        Declaration oType;
        bool bFloat;
        i32x iLead; // bits written singly before the run
        i32x iCount;
        i32x iBufferSize;
    };
    const Case a_oCases[] = {
        {{0, 5, 0, 0}, false, 0, 200, 256},  {{1, 7, 0, 0}, false, 3, 97, 256},    {{0, 8, 3, 0}, true, 11, 150, 256},
        {{1, 3, 3, 0}, true, 0, 64, 32},     {{0, 31, 1, 0}, true, 31, 7, 32},     {{0, 6, 0, 0}, false, 5, 120, 96},
        {{1, 12, 5, 2}, true, 2, 300, 1024}, {{0, 1, 0, 0}, false, 31, 33, 8},     {{0, 30, 2, 0}, true, 1, 3, 12},
    };
    for (const Case &roCase : a_oCases)
    {
        std::vector<i32x> oInts(size_t(roCase.iCount));
        std::vector<f32x> oFloats(size_t(roCase.iCount));
        for (i32x i = 0; i < roCase.iCount; ++i)
        {
            oInts[size_t(i)] = (i * 7919 + 13) % 200 - (roCase.oType.iSign ? 100 : 0);
            oFloats[size_t(i)] = f32x((i * 104729) % 4000) * 0.037f - (roCase.oType.iSign ? 60.0f : 0.0f);
        }
        Mem_CBlock oBlock(MEM_eBlockMode_WithFree, 4096, "BitData runs");
        BitData oSingle(&oBlock, 2, roCase.iBufferSize), oRun(&oBlock, 2, roCase.iBufferSize);
        ASSERT_NE(oRun.pGetBuffer(), nullptr);
        ASSERT_NE(oSingle.pGetBuffer(), nullptr);
        for (BitData *poCoder : {&oSingle, &oRun})
        {
            poCoder->vDefineDataType(0, roCase.oType.iSign, roCase.oType.iEntire, roCase.oType.iDecimal, roCase.oType.iOffset);
            poCoder->vDefineDataType(1, 0, 1, 0, 0);
            poCoder->vResetWrite();
            for (i32x i = 0; i < roCase.iLead; ++i)
                poCoder->vWriteInt(i & 1, 1);
        }
        // Saturated and refused values included (they are reported, not fatal).
        for (i32x i = 0; i < roCase.iCount; ++i)
            if (roCase.bFloat)
                oSingle.vWriteFloat(oFloats[size_t(i)], 0);
            else
                oSingle.vWriteInt(oInts[size_t(i)], 0);
        if (roCase.bFloat)
            oRun.vWriteFloats(oFloats.data(), roCase.iCount, 0);
        else
            oRun.vWriteInts(oInts.data(), roCase.iCount, 0);
        oSingle.vWriteInt(1, 1);
        oRun.vWriteInt(1, 1);
        EXPECT_EQ(oRun.iGetNumBitsCounter(), oSingle.iGetNumBitsCounter());
        EXPECT_EQ(0, std::memcmp(oRun.pGetBuffer(), oSingle.pGetBuffer(), size_t(roCase.iBufferSize)))
            << roCase.oType.iEntire << " bits, lead " << roCase.iLead << ", " << roCase.iCount << " values";
    }
}

TEST(BitData, RunsWithAssertionsOffLeaveTheBytesOfSingleWrites)
{
    // As delivered, with assertions off, runs are encoded in blocks side by side: every value
    // (NaN, infinities, negative zero, negative values of unsigned types, saturation, the
    // smallest integer) and every count (partial blocks, several blocks) must give the bytes of
    // single writes, with the machine's widest lanes and with four.
    struct SModeOff
    {
        const i32x m_iSaved = g_a2_iAssertMode[ASSERT_C_iKindAssert];
        SModeOff() { fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff); }
        ~SModeOff()
        {
            fn_vAssertSetMode(ASSERT_C_iKindAssert, m_iSaved);
            BitData::s_vSetEncodeLanes(0);
        }
    } oModeOff;
    const f32x a_fSpecial[] = {NAN,       -NAN,       INFINITY,   -INFINITY, -0.0f,     0.0f,    1e30f,
                               -1e30f,    0.49999997f, 7.999f,    8.0f,      -8.0f,     255.99f, 2147483520.0f,
                               4.0e9f,    -3.75f,     1.0e-40f,   0.0999f,   63.0f,     -0.01f};
    const i32x a_iSpecial[] = {INT32_MIN, INT32_MAX, -1, 0, 1, 7, 8, -8, 255, 256, -256, 1 << 20, -(1 << 20), 63, 64};
    const Declaration a_oTypes[] = {{0, 8, 0, 0}, {1, 3, 3, 0},  {0, 3, 2, 0},  {1, 12, 5, 2}, {0, 31, 1, 0},
                                    {0, 30, 2, 0}, {0, 16, 16, 0}, {1, 20, 11, 0}, {0, 1, 0, 0},  {1, 6, 0, 3},
                                    {0, 0, 5, 0},  {1, 0, 0, 0}};
    for (const i32x iLanes : {0, 4})
        for (const Declaration &roType : a_oTypes)
            for (const bool bFloat : {true, false})
                for (const i32x iCount : {1, 3, 4, 7, 9, 13, 200, 256, 257, 600})
                {
                    BitData::s_vSetEncodeLanes(iLanes);
                    if (!bFloat && roType.iDecimal != 0)
                        continue;
                    std::vector<i32x> oInts(static_cast<size_t>(iCount));
                    std::vector<f32x> oFloats(static_cast<size_t>(iCount));
                    for (i32x i = 0; i < iCount; ++i)
                    {
                        oInts[size_t(i)] = i % 3 == 0 ? a_iSpecial[size_t(i / 3) % std::size(a_iSpecial)] : (i * 7919 + 13) % 500 - 250;
                        oFloats[size_t(i)] = i % 3 == 0 ? a_fSpecial[size_t(i / 3) % std::size(a_fSpecial)]
                                                        : f32x((i * 104729) % 4000) * 0.037f - 60.0f;
                    }
                    const i32x iBufferSize = 4 * ((iCount * 33 + 64) / 32 + 1);
                    Mem_CBlock oBlock(MEM_eBlockMode_WithFree, 65536, "BitData runs off");
                    BitData oSingle(&oBlock, 2, iBufferSize), oRun(&oBlock, 2, iBufferSize);
                    ASSERT_NE(oRun.pGetBuffer(), nullptr);
                    ASSERT_NE(oSingle.pGetBuffer(), nullptr);
                    fn_vWriteOneByOneAndAsARun(oSingle, oRun, roType, iCount % 5, bFloat, oFloats, oInts);
                    EXPECT_EQ(oRun.iGetNumBitsCounter(), oSingle.iGetNumBitsCounter());
                    EXPECT_EQ(0, std::memcmp(oRun.pGetBuffer(), oSingle.pGetBuffer(), size_t(iBufferSize)))
                        << iLanes << " lanes, " << (bFloat ? "floats, " : "ints, ") << roType.iSign << "/" << roType.iEntire << "/"
                        << roType.iDecimal << "/" << roType.iOffset << ", " << iCount << " values";
                }
}

TEST(BitData, RunsOfEveryWidthJoinedInChunksLeaveTheBytesOfSingleWrites)
{
    // Runs of narrow fields go in four or two at a time: every width, with the run starting
    // anywhere in a word and counts that leave each remainder of a group, in both assertion
    // modes, must give the bytes of single writes.
    struct SMode
    {
        const i32x m_iSaved = g_a2_iAssertMode[ASSERT_C_iKindAssert];
        ~SMode() { fn_vAssertSetMode(ASSERT_C_iKindAssert, m_iSaved); }
    } oMode;
    for (const i32x iMode : {i32x(ASSERT_C_iModeOff), oMode.m_iSaved})
    {
        fn_vAssertSetMode(ASSERT_C_iKindAssert, iMode);
        for (i32x iWidth = 1; iWidth <= 32; ++iWidth)
            for (const i32x iLead : {0, 1, 13, 31})
                for (const i32x iCount : {1, 2, 3, 4, 5, 6, 7, 9, 38})
                {
                    // An unsigned integer type of the width when it allows one, else a float type
                    // whose fractional bits fill the rest.
                    const bool bFloat = iWidth > 30;
                    const i32x iEntire = bFloat ? 30 : iWidth;
                    const i32x iDecimal = bFloat ? iWidth - 30 : 0;
                    std::vector<i32x> oInts(static_cast<size_t>(iCount));
                    std::vector<f32x> oFloats(static_cast<size_t>(iCount));
                    for (i32x i = 0; i < iCount; ++i)
                    {
                        oInts[size_t(i)] = i32x((ui32x(i) * 2654435761u >> 2) & ((1u << iEntire) - 1u));
                        oFloats[size_t(i)] = f32x(i * 40503 % 100000) * 0.75f;
                    }
                    const i32x iBufferSize = 4 * ((iLead + iCount * iWidth + 64) / 32 + 1);
                    Mem_CBlock oBlock(MEM_eBlockMode_WithFree, 8192, "BitData chunks");
                    BitData oSingle(&oBlock, 2, iBufferSize), oRun(&oBlock, 2, iBufferSize);
                    fn_vWriteOneByOneAndAsARun(oSingle, oRun, Declaration{0, iEntire, iDecimal, 0}, iLead, bFloat, oFloats, oInts);
                    oSingle.vWriteInt(1, 1);
                    oRun.vWriteInt(1, 1);
                    ASSERT_EQ(oRun.iGetNumBitsCounter(), oSingle.iGetNumBitsCounter());
                    ASSERT_EQ(0, std::memcmp(oRun.pGetBuffer(), oSingle.pGetBuffer(), size_t(iBufferSize)))
                        << "mode " << iMode << ", width " << iWidth << ", lead " << iLead << ", " << iCount << " values";
                }
    }
}

TEST(BitData, ResetWriteClearsWhateverAnyEarlierWriteReached)
{
    // A reset clears only as far as writes went: a long packet, one of single writes and a
    // run, then one rewritten from the start without a reset, must all leave a clean buffer.
    BitData oCoder(&g_oBlock, 2, 64);
    oCoder.vDefineDataType(0, 0, 7, 0, 0);
    oCoder.vDefineDataType(1, 0, 13, 0, 0);
    const std::vector<ui8x> oClean(64, 0);
    const std::vector<i32x> oValues(30, 0x1FFF);
    auto fn_oBytes = [&oCoder] { return std::vector<ui8x>(oCoder.pGetBuffer(), oCoder.pGetBuffer() + 64); };

    oCoder.vResetWrite();
    for (i32x i = 0; i < 40; ++i)
        oCoder.vWriteInt(0x7F, 0); // 280 bits, single writes
    oCoder.vResetWrite();
    EXPECT_EQ(fn_oBytes(), oClean);

    oCoder.vWriteInt(1, 0);
    oCoder.vWriteInts(oValues.data(), 30, 1); // 397 bits through the run writer
    oCoder.vResetWrite();
    EXPECT_EQ(fn_oBytes(), oClean);

    oCoder.vWriteInts(oValues.data(), 30, 1);
    oCoder.vResetRead(); // the counter starts again, the bytes stay
    oCoder.vWriteInt(3, 0);
    oCoder.vResetWrite();
    EXPECT_EQ(fn_oBytes(), oClean);

    // Writes refused past the end reach nothing, and a full buffer is cleared whole.
    for (i32x i = 0; i < 45; ++i)
        oCoder.vWriteInts(oValues.data(), 1, 1);
    oCoder.vResetWrite();
    EXPECT_EQ(fn_oBytes(), oClean);
}
