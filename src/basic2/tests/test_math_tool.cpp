// Small maths and string helpers: clamps, ratio, interpolation, fixed point, affine
// matrices and their transforms, the matrix stack, the bit array, case-insensitive strings.
#include "basic2/Basic3D.h"
#include "basic2/Basic_BitArray.h"
#include "basic2/Math_tool.h"
#include "basic2/StringTools.h"
#include "memory/Mem_Block.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

namespace
{
// The values go in as listed, sixteen per matrix; std::copy checks no bound, so a longer list
// would run past the array.
CMatrix fn_oMatrix(std::initializer_list<f32x> _oValues)
{
    CMatrix oMatrix;
    std::copy(_oValues.begin(), _oValues.end(), oMatrix.m_a16_fData);
    return oMatrix;
}
// The offset sits in values 12 to 14, the last row, so points act as row vectors on the left of
// the matrix.
CMatrix fn_oTranslation(f32x _fX, f32x _fY, f32x _fZ)
{
    return fn_oMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, _fX, _fY, _fZ, 1});
}
CMatrix fn_oScale(f32x _fScale)
{
    return fn_oMatrix({_fScale, 0, 0, 0, 0, _fScale, 0, 0, 0, 0, _fScale, 0, 0, 0, 0, 1});
}
// Rotation of 90 degrees about z (x goes to y) followed by a translation.
CMatrix fn_oRotateZAndMove()
{
    // Worked out, a point (x, y, z) becomes (5 - y, x - 2, z + 7); the expected points in the
    // tests below come from this.
    return fn_oMatrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, -2, 7, 1});
}
void fn_vExpectPoint(const CVertex &_roPoint, f32x _fX, f32x _fY, f32x _fZ)
{
    EXPECT_NEAR(_roPoint.m_fX, _fX, 1e-5f);
    EXPECT_NEAR(_roPoint.m_fY, _fY, 1e-5f);
    EXPECT_NEAR(_roPoint.m_fZ, _fZ, 1e-5f);
}
} // namespace

// Exact comparison is right here because a clamp returns either the input itself or one of the
// bounds, without arithmetic.
TEST(MathTool, ClampsReplaceOnlyValuesAtOrBeyondABound)
{
    struct
    {
        f32x m_fValue, m_fMin, m_fMax, m_fExpected;
    } a_oCases[] = {{0.5f, 0, 1, 0.5f}, {0, 0, 1, 0}, {1, 0, 1, 1}, {-3, 0, 1, 0}, {7, 0, 1, 1}, {2, 2, 2, 2}};
    for (const auto &roCase : a_oCases)
    {
        f32x fValue = roCase.m_fValue;
        fn_vClampf(fValue, roCase.m_fMin, roCase.m_fMax);
        EXPECT_EQ(fValue, roCase.m_fExpected) << roCase.m_fValue;
        // The cast cuts 0.5 down to 0, so the first case tests a lower bound for integers; the
        // other values are whole.
        i32x iValue = (i32x)roCase.m_fValue;
        fn_vClampi(iValue, (i32x)roCase.m_fMin, (i32x)roCase.m_fMax);
        EXPECT_EQ(iValue, (i32x)roCase.m_fExpected) << roCase.m_fValue;
    }
}

TEST(MathTool, RatioAndInterpolation)
{
    // An empty range (5 to 5) must give 0 instead of dividing by zero. Inside the range, 6 in
    // 5..10 gives (6 - 5) / (10 - 5) = 0.2.
    struct
    {
        f32x m_fValue, m_fMin, m_fMax, m_fExpected;
    } a_oRatios[] = {{5, 5, 5, 0}, {4, 5, 10, 0}, {11, 5, 10, 1}, {10, 5, 10, 1}, {6, 5, 10, 0.2f}};
    for (const auto &roCase : a_oRatios)
        EXPECT_FLOAT_EQ(fn_fGetRatio(roCase.m_fValue, roCase.m_fMin, roCase.m_fMax), roCase.m_fExpected) << roCase.m_fValue;
    EXPECT_FLOAT_EQ(fn_fLerp(0.0f, 2.0f, 6.0f), 2.0f);
    // A quarter of the way from 2 to 6 is 2 + 0.25 * 4 = 3.
    EXPECT_FLOAT_EQ(fn_fLerp(0.25f, 2.0f, 6.0f), 3.0f);
    EXPECT_FLOAT_EQ(fn_fLerp(1.0f, 2.0f, 6.0f), 6.0f);
}

TEST(MathTool, FixedPoint1616)
{
    // The expected integer is the value times 65536: 1.5 gives 98304. The case -0.00001 gives
    // about -0.66 and must become 0, so the conversion cuts toward zero and does not round down.
    // Values out of range stop at the integer limits, and NAN gives 0.
    struct
    {
        f32x m_fValue;
        i32x m_iExpected;
    } a_oCases[] = {
        {-1.5f, -98304}, {1.5f, 98304}, {0.0f, 0}, {1.0f / 65536.0f, 1}, {-0.00001f, 0},
        {32766.5f, 32766 * 65536 + 32768}, {1000.3f, (i32x)(1000.3f * 65536.0)},
        {1e9f, 0x7FFFFFFF}, {-1e9f, (i32x)0x80000000}, {NAN, 0},
    };
    for (const auto &roCase : a_oCases)
        EXPECT_EQ(fn_iMake1616Fromf32(roCase.m_fValue), roCase.m_iExpected) << roCase.m_fValue;
}

TEST(Basic3D, ProductAppliesSecondSourceFirst)
{
    CMatrix oResult;
    // The origin is first moved to (1, 2, 3) and then doubled to (2, 4, 6); the opposite order
    // would leave it at (1, 2, 3).
    CMatrix::Multiply(oResult, fn_oScale(2), fn_oTranslation(1, 2, 3));
    CVertex oPoint;
    CVertex::MultiplyMatrix(oPoint, oResult, CVertex{0, 0, 0});
    fn_vExpectPoint(oPoint, 2, 4, 6);
    // Column 3 is set whatever the sources hold there.
    CMatrix oOdd = fn_oScale(1);
    oOdd(0, 3) = 9;
    oOdd(3, 3) = 4;
    CMatrix::Multiply(oResult, oOdd, fn_oRotateZAndMove());
    EXPECT_EQ(oResult(0, 3), 0.0f);
    EXPECT_EQ(oResult(3, 3), 1.0f);
    // A result that is also a source still receives the product.
    CMatrix oInPlace = fn_oTranslation(1, 2, 3);
    // The destination is also the second source, so writing elements before they are read would
    // spoil the product. Expected: (1, 1, 1) moves to (2, 3, 4), then doubles to (4, 6, 8).
    CMatrix::Multiply(oInPlace, fn_oScale(2), oInPlace);
    CVertex::MultiplyMatrix(oPoint, oInPlace, CVertex{1, 1, 1});
    fn_vExpectPoint(oPoint, 4, 6, 8);
}

TEST(Basic3D, VectorsIgnoreTranslationAndPointsUseIt)
{
    CMatrix oMatrix = fn_oRotateZAndMove();
    CVector oVector;
    // A direction takes only the rotation: (1, 0, 0) turns into (0, 1, 0), and the offset (5, -2,
    // 7) must not appear.
    CVector::MultiplyMatrix(oVector, oMatrix, CVector{1, 0, 0});
    EXPECT_FLOAT_EQ(oVector.m_fX, 0);
    EXPECT_FLOAT_EQ(oVector.m_fY, 1);
    EXPECT_FLOAT_EQ(oVector.m_fZ, 0);
    CVertex oPoint;
    CVertex::MultiplyMatrix(oPoint, oMatrix, CVertex{1, 0, 0});
    fn_vExpectPoint(oPoint, 5, -1, 7);
    // Source and destination are the same point here. From (5, -1, 7) the result is (5 + 1, 5 - 2,
    // 7 + 7) = (6, 3, 14), which fails if x is overwritten before y is computed.
    CVertex::MultiplyMatrix(oPoint, oMatrix, oPoint);
    fn_vExpectPoint(oPoint, 6, 3, 14);
}

TEST(Basic3D, InverseUndoesTheTransform)
{
    CMatrix oSource;
    // The rotation keeps volume, so the determinant comes from the scale alone: 0.5 * 0.5 * 0.5 =
    // 0.125.
    CMatrix::Multiply(oSource, fn_oScale(0.5f), fn_oRotateZAndMove());
    CMatrix oInverse;
    f32x fResult = CMatrix::Invert(oInverse, oSource);
    EXPECT_FLOAT_EQ(fResult, 8.0f); // 1 / det, det = 0.125
    EXPECT_EQ(oInverse(0, 3), 0.0f);
    EXPECT_EQ(oInverse(3, 3), 1.0f);
    const CVertex a_oPoints[] = {{0, 0, 0}, {1, 2, 3}, {-4, 0.5f, 9}};
    // The origin tests the translation part of the inverse by itself; the other two points also
    // bring in rotation and scale.
    for (const CVertex &roPoint : a_oPoints)
    {
        CVertex oMoved, oBack;
        CVertex::MultiplyMatrix(oMoved, oSource, roPoint);
        CVertex::MultiplyMatrix(oBack, oInverse, oMoved);
        fn_vExpectPoint(oBack, roPoint.m_fX, roPoint.m_fY, roPoint.m_fZ);
    }
}

TEST(Basic3D, SingularMatrixLeavesTheResultAlone)
{
    CMatrix oSingular = fn_oRotateZAndMove();
    oSingular(1, 0) = oSingular(1, 1) = oSingular(1, 2) = 0; // a zero row
    // A recognisable matrix is put in the destination first, so that the byte comparison below
    // detects even a partial write.
    CMatrix oResult = fn_oTranslation(7, 7, 7);
    EXPECT_EQ(CMatrix::Invert(oResult, oSingular), 0.0f);
    CMatrix oUntouched = fn_oTranslation(7, 7, 7);
    EXPECT_EQ(memcmp(&oResult, &oUntouched, sizeof(CMatrix)), 0);
    // Near-singular: the determinant itself comes back.
    EXPECT_FLOAT_EQ(CMatrix::Invert(oResult, fn_oScale(0.04f)), 0.04f * 0.04f * 0.04f);
}

TEST(Basic3D, MatrixStackStartsWithIdentityInItsBlock)
{
    Mem_CBlock oPool(MEM_eBlockMode_WithoutFree, 4096, "matrices");
    Basic_MatrixStack oStack(&oPool, 8);
    EXPECT_EQ(oStack.m_fn_iGetSize(), 8);
    EXPECT_EQ(oStack.m_fn_iGetTop(), 0);
    ASSERT_NE(oStack.m_fn_poGetMatrix(0), nullptr);
    // The matrices must start exactly at the block's data address, so nothing may be allocated
    // from the block ahead of them.
    EXPECT_EQ((void *)oStack.m_fn_poGetMatrix(0), oPool.m_fn_p_vGetDataBlockAddress());
    CMatrix oIdentity = fn_oScale(1);
    EXPECT_EQ(memcmp(oStack.m_fn_poGetMatrix(0), &oIdentity, sizeof(CMatrix)), 0);
    for (i32x i = 0; i < 8; ++i)
        EXPECT_EQ(*oStack.m_fn_piGetFlag(i), 0);
    // Valid indices run from 0 to 7; 8 is the first one past the end.
    EXPECT_EQ(oStack.m_fn_poGetMatrix(8), nullptr);
    EXPECT_EQ(oStack.m_fn_poGetMatrix(-1), nullptr);
    // A block too small or a bad size gives an empty stack.
    Mem_CBlock oTiny(MEM_eBlockMode_WithoutFree, 32, "tiny");
    // One matrix of sixteen floats needs 64 bytes, twice what this block offers.
    Basic_MatrixStack oNoRoom(&oTiny, 8), oNoSize(nullptr, 0);
    EXPECT_EQ(oNoRoom.m_fn_poGetMatrix(0), nullptr);
    EXPECT_EQ(oNoSize.m_fn_poGetMatrix(0), nullptr);
}

TEST(BitArray, HoldsZeroedWordsForEveryBit)
{
    // For a positive count the expected size is bits / 32 + 1, so 32 bits take two words and 100
    // take 4. Zero and negative counts take none.
    struct
    {
        i32x m_iBits, m_iWords;
    } a_oCases[] = {{1, 1}, {31, 1}, {32, 2}, {100, 4}, {0, 0}, {-5, 0}};
    Mem_CBlock oBlock(MEM_eBlockMode_WithFree, 1024, "bits");
    for (const auto &roCase : a_oCases)
    {
        CBitArray oBits(&oBlock, roCase.m_iBits);
        ASSERT_EQ(oBits.m_fn_iGetWordCount(), roCase.m_iWords) << roCase.m_iBits;
        for (i32x i = 0; i < roCase.m_iWords; ++i)
            EXPECT_EQ(oBits.m_fn_p_uiGetWords()[i], 0u);
        if (roCase.m_iWords)
            oBits.m_fn_p_uiGetWords()[roCase.m_iWords - 1] = 0xFFFFFFFFu; // the sanitizer checks the size
    }
}

TEST(StringTools, CaseInsensitiveTestsAndLowerCase)
{
    // A count beyond the length returns the whole text; zero or less returns an empty one.
    struct
    {
        const char *m_szText;
        i32x m_iCount;
        const char *m_szRight;
    } a_oRights[] = {{"database.cdb", 4, ".cdb"}, {"abc", 10, "abc"}, {"abc", 0, ""}, {"abc", -2, ""}, {"", 3, ""}};
    for (const auto &roCase : a_oRights)
        EXPECT_STREQ(fn_szRight(roCase.m_szText, roCase.m_iCount), roCase.m_szRight);
    const char *szText = "Ruvuroz.cxe";
    // Pointers are compared, not characters: the result must point into the given text, at 11 - 3
    // = 8, and not at a copy.
    EXPECT_EQ(fn_szRight(szText, 3), szText + 8);

    // '[' and '{' are 0x20 apart, just like 'A' and 'a', so a comparison that simply masks that
    // bit would wrongly call them equal.
    struct
    {
        const char *m_szA, *m_szB;
        i32x m_iSign;
        bool m_bEndsWith;
    } a_oCompares[] = {
        {"Local.CDB", "local.cdb", 0, true}, {"abc", "ABD", -1, false}, {"b", "A", 1, false},
        {"ab", "abc", -1, false},             {"x.txt", ".TXT", 1, true}, {"txt", "x.txt", -1, false},
        {"", "", 0, true},                    {"name", "", 1, true},
        {"[a]", "{A}", -1, false}, // '[' and '{' differ also ignoring case
    };
    for (const auto &roCase : a_oCompares)
    {
        i32x iResult = fn_iCompareNoCase(roCase.m_szA, roCase.m_szB);
        // Only the sign is checked, as with strcmp; the size of the result carries no promise.
        EXPECT_EQ((iResult > 0) - (iResult < 0), roCase.m_iSign) << roCase.m_szA << " " << roCase.m_szB;
        EXPECT_EQ(fn_bEndsWithNoCase(roCase.m_szA, roCase.m_szB), roCase.m_bEndsWith) << roCase.m_szA << " " << roCase.m_szB;
    }
    // The last byte lies outside ASCII and must come through both conversions unchanged.
    char a_cText[] = "MiXeD Case 42\xC9";
    EXPECT_EQ(fn_szToLower(a_cText), "mixed case 42\xC9");
    fn_vToLowerInPlace(a_cText);
    EXPECT_STREQ(a_cText, "mixed case 42\xC9");
}
