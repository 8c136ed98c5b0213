// Vectors, matrices, transforms, planes, colours, bounds and the numeric helpers.
#include "engine/main/NiBound.h"
#include "engine/main/NiColor.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiPlane.h"
#include "engine/main/NiPoint2.h"
#include "engine/main/NiTransform.h"
#include "platform/Plat_Random.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// Compares component by component, so a failure names the axis. The default tolerance allows for
// float rounding after a few products.
void fn_vExpectNear(const NiPoint3 &_rkA, const NiPoint3 &_rkB, f32x _fTolerance = 1e-5f)
{
    EXPECT_NEAR(_rkA.x, _rkB.x, _fTolerance);
    EXPECT_NEAR(_rkA.y, _rkB.y, _fTolerance);
    EXPECT_NEAR(_rkA.z, _rkB.z, _fTolerance);
}

// The row and column are streamed into the message, because the expression text is the same for
// all nine entries.
void fn_vExpectNear(const NiMatrix3 &_rkA, const NiMatrix3 &_rkB, f32x _fTolerance = 1e-5f)
{
    for (i32x iR = 0; iR < 3; iR++)
        for (i32x iC = 0; iC < 3; iC++)
            EXPECT_NEAR(_rkA.m_pEntry[iR][iC], _rkB.m_pEntry[iR][iC], _fTolerance) << iR << "," << iC;
}

// Takes ownership of a viewer string. The array form of unique_ptr is needed so that the buffer is
// released with delete[].
std::unique_ptr<char[]> fn_pcView(char *_pc)
{
    return std::unique_ptr<char[]>(_pc);
}
} // namespace

TEST(NiPoint3, UnitizeCases)
{
    struct Case
    {
        NiPoint3 kIn;
        NiPoint3 kOut;
        f32x fLength;
    };
    // The first row is a non-zero vector of length 1e-7. It counts as zero, so the vector is
    // cleared and the returned length is 0. The second row is an ordinary case: (3,4,0) has length
    // 5 and becomes (0.6,0.8,0).
    const Case a_kCases[] = {
        {{1e-7f, 0, 0}, {0, 0, 0}, 0.0f},
        {{3, 4, 0}, {0.6f, 0.8f, 0}, 5.0f},
        {{0, 0, -2}, {0, 0, -1}, 2.0f},
        {{0, 0, 0}, {0, 0, 0}, 0.0f},
    };
    for (const Case &rkCase : a_kCases)
    {
        // Unitize changes the vector in place and returns the length it had before, so each row
        // works on a copy.
        NiPoint3 kP = rkCase.kIn;
        EXPECT_FLOAT_EQ(kP.Unitize(), rkCase.fLength);
        fn_vExpectNear(kP, rkCase.kOut, 1e-6f);
    }
    EXPECT_EQ(NiPoint3(1e-4f, 0, 0).UnitCross(NiPoint3(0, 1e-4f, 0)), NiPoint3::ZERO); // length 1e-8
    // The plain cross product is (0,0,6), which UnitCross scales to length 1.
    EXPECT_EQ(NiPoint3(2, 0, 0).UnitCross(NiPoint3(0, 3, 0)), NiPoint3(0, 0, 1));
    NiPoint3 kFast(3, 4, 0);
    kFast.FastUnitize();
    // FastUnitize is an approximation, hence a tolerance of 2e-3 where Unitize is held to 1e-6.
    fn_vExpectNear(kFast, NiPoint3(0.6f, 0.8f, 0), 2e-3f);
}

TEST(NiPoint3, ArithmeticAndRowVectorProduct)
{
    NiPoint3 kA(1, 2, 3), kB(4, 5, 6);
    EXPECT_EQ(kA + kB, NiPoint3(5, 7, 9));
    EXPECT_EQ(kB - kA, NiPoint3(3, 3, 3));
    EXPECT_EQ(2.0f * kA, NiPoint3(2, 4, 6));
    // Between two points the star is the dot product: 4 + 10 + 18 = 32. Small whole numbers are
    // exact in a float, so these checks can use equality.
    EXPECT_EQ(kA * kB, 32.0f);
    EXPECT_EQ(kA.Cross(kB), NiPoint3(-3, 6, -3));
    EXPECT_EQ(kA.SqrLength(), 14.0f);
    EXPECT_TRUE(kA != kB);
    NiMatrix3 kM(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // A point on the left is a row vector, which gives the same as the transposed matrix times a
    // column. The first component is 1*1 + 2*4 + 3*7 = 30.
    EXPECT_EQ(kA * kM, kM.Transpose() * kA);
    EXPECT_TRUE(NiPoint2(1, 2) != NiPoint2(1, 3));
    EXPECT_FALSE(NiPoint2(1, 2) != NiPoint2(1, 2));
}

TEST(NiMatrix3, RotationsFollowTheEngineRowLayout)
{
    f32x fC = std::cos(0.5f), fS = std::sin(0.5f);
    NiMatrix3 kX, kY, kZ, kAxis;
    kX.MakeXRotation(0.5f);
    kY.MakeYRotation(0.5f);
    kZ.MakeZRotation(0.5f);
    // The positive sine sits above the diagonal for X and Z, but below it for Y. Under this layout
    // a matrix times a column turns (1,0,0) by +90 degrees about Z into (0,-1,0), not (0,1,0).
    EXPECT_EQ(kX, NiMatrix3(1, 0, 0, 0, fC, fS, 0, -fS, fC));
    EXPECT_EQ(kY, NiMatrix3(fC, 0, -fS, 0, 1, 0, fS, 0, fC));
    EXPECT_EQ(kZ, NiMatrix3(fC, fS, 0, -fS, fC, 0, 0, 0, 1));
    kAxis.MakeRotation(0.5f, 0, 0, 1);
    // The axis form reaches the same matrix through different arithmetic, so it is compared with a
    // tolerance and not exactly.
    fn_vExpectNear(kAxis, kZ, 1e-6f);
    kAxis.MakeRotation(0.5f, NiPoint3(1, 0, 0));
    fn_vExpectNear(kAxis, kX, 1e-6f);
}

TEST(NiMatrix3, InverseAndTransposeProducts)
{
    // The determinant is 2*(3*4 - 0*1) + 1*(1*1 - 3*0) = 25, far from the singular limit tested
    // below.
    NiMatrix3 kM(2, 0, 1, 1, 3, 0, 0, 1, 4);
    NiMatrix3 kInv = kM.Inverse();
    fn_vExpectNear(kM * kInv, NiMatrix3::IDENTITY);
    NiMatrix3 kOut;
    EXPECT_TRUE(kM.Inverse(kOut));
    // TransposeMultiply transposes the left matrix, not the argument, and must match the two-step
    // form to the last bit.
    EXPECT_EQ(kM.TransposeMultiply(kInv), kM.Transpose() * kInv);

    // Determinant 1e-7: the zero matrix, and false from the boolean form.
    NiMatrix3 kTiny(1e-7f, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(kTiny.Inverse(), NiMatrix3::ZERO);
    EXPECT_FALSE(kTiny.Inverse(kOut));
}

TEST(NiMatrix3, ExtractAnglesXYZInAndOutOfGimbalLock)
{
    struct Case
    {
        f32x fX, fY, fZ;
        bool bUnique;
    };
    const Case a_kCases[] = {
        {0.3f, -0.4f, 0.5f, true},
        {-1.2f, 0.7f, 2.5f, true},
        {0.0f, 0.0f, 0.0f, true},
        {0.4f, NI_HALF_PI, 0.0f, false},
        {0.4f, -NI_HALF_PI, 0.0f, false},
    };
    for (const Case &rkCase : a_kCases)
    {
        SCOPED_TRACE(rkCase.fY);
        NiMatrix3 kX, kY, kZ;
        kX.MakeXRotation(rkCase.fX);
        kY.MakeYRotation(rkCase.fY);
        kZ.MakeZRotation(rkCase.fZ);
        // ExtractAnglesXYZ undoes this order of factors. With another order the extracted angles
        // would not match the inputs.
        NiMatrix3 kM = kX * kY * kZ;
        // In this product entry [0][2] is -sin(y). The computed sine need not land exactly on 1,
        // so the entry is set by hand: -1 for +pi/2 and 1 for -pi/2. That puts the matrix on the
        // pole itself, where the function must return false.
        if (!rkCase.bUnique)
            kM.m_pEntry[0][2] = rkCase.fY > 0 ? -1.0f : 1.0f; // exactly at the pole
        f32x fX, fY, fZ;
        EXPECT_EQ(kM.ExtractAnglesXYZ(fX, fY, fZ), rkCase.bUnique);
        // FastArcTan2's polynomial is good to about 1e-5.
        EXPECT_NEAR(fY, rkCase.fY, 1e-4f);
        EXPECT_NEAR(fZ, rkCase.fZ, 1e-4f);
        if (rkCase.bUnique)
        {
            EXPECT_NEAR(fX, rkCase.fX, 1e-4f);
        }
        else
        {
            // The pole's rule: x = -/+ atan2(m10, m11), z = 0.
            f32x fExpected = FastArcTan2(kM.m_pEntry[1][0], kM.m_pEntry[1][1]);
            EXPECT_FLOAT_EQ(fX, rkCase.fY > 0 ? -fExpected : fExpected);
        }
    }
    // The sine is clamped: beyond -1 still gives +pi/2.
    NiMatrix3 kBeyond(0, 0, -1.5f, 0, 1, 0, 1, 0, 0);
    f32x fX, fY, fZ;
    // The return value tells whether the angles are unique. On false the three angles are still
    // written, as the next two checks show.
    EXPECT_FALSE(kBeyond.ExtractAnglesXYZ(fX, fY, fZ));
    EXPECT_EQ(fY, NI_HALF_PI);
    EXPECT_EQ(fZ, 0.0f);
}

TEST(NiMatrix3, EigenSolveSymmetricFindsKnownEigenvectors)
{
    // A = R diag(1, 2, 3) R^T with R a rotation: the eigenvectors are R's columns.
    NiMatrix3 kR, kRx, kRz, kD;
    kRx.MakeXRotation(0.6f);
    kRz.MakeZRotation(-0.3f);
    kR = kRz * kRx;
    kD.MakeDiagonal(1, 2, 3);
    NiMatrix3 kA = kR * kD * kR.Transpose();
    // Rounding in the two products can leave mirrored entries a bit apart, so the upper half is
    // copied onto the lower.
    kA.m_pEntry[1][0] = kA.m_pEntry[0][1]; // exactly symmetric
    kA.m_pEntry[2][0] = kA.m_pEntry[0][2];
    kA.m_pEntry[2][1] = kA.m_pEntry[1][2];

    f32x afValues[3];
    NiPoint3 akVectors[3];
    ASSERT_TRUE(kA.EigenSolveSymmetric(afValues, akVectors));
    for (i32x i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(akVectors[i].Length(), 1.0f, 1e-5f);
        // This is the defining property of an eigenpair: A times v equals v scaled by its value.
        fn_vExpectNear(kA * akVectors[i], akVectors[i] * afValues[i], 1e-4f);
        // Each is one of R's columns up to sign, matched by its eigenvalue.
        i32x iColumn = i32x(std::lround(afValues[i])) - 1;
        // The values may come back in any order, so each one picks its own column: a value near 2
        // rounds to 2 and selects column 1. The range check comes before the index is used.
        ASSERT_TRUE(iColumn >= 0 && iColumn < 3);
        NiPoint3 kCol;
        kR.GetCol(ui32x(iColumn), kCol);
        // An eigenvector may point either way along its axis, so the dot product of the two unit
        // vectors can be 1 or -1.
        EXPECT_NEAR(std::fabs(kCol * akVectors[i]), 1.0f, 1e-4f);
    }
    // Right-handed: the third column is the cross product of the first two.
    fn_vExpectNear(akVectors[0].Cross(akVectors[1]), akVectors[2], 1e-4f);

    // A diagonal matrix skips the reflection and keeps its axes.
    NiMatrix3 kDiag;
    // The values come back in diagonal order, 5, -1, 2, which shows that the solver does not sort
    // them.
    kDiag.MakeDiagonal(5, -1, 2);
    ASSERT_TRUE(kDiag.EigenSolveSymmetric(afValues, akVectors));
    EXPECT_EQ(afValues[0], 5.0f);
    EXPECT_EQ(afValues[1], -1.0f);
    EXPECT_EQ(afValues[2], 2.0f);
    EXPECT_EQ(akVectors[0], NiPoint3::UNIT_X);
}

TEST(NiMatrix3, FlushTinyToZeroSnapsOnlyTinyElements)
{
    // The limit itself counts as tiny: -1e-8 becomes 0 while 2e-8 stays. The test is on magnitude,
    // so negative entries are flushed too.
    NiMatrix3 kM(5e-9f, -1e-8f, 2e-8f, 1, 0, 0, 0, 1, -5e-9f);
    kM.FlushTinyToZero();
    EXPECT_EQ(kM, NiMatrix3(0, 0, 2e-8f, 1, 0, 0, 0, 1, 0));
    uint32_t uiBits;
    // Comparing floats can't tell -0 from +0, since they are equal. Copying the bytes shows the
    // sign bit.
    std::memcpy(&uiBits, &kM.m_pEntry[2][2], 4);
    EXPECT_EQ(uiBits, 0u); // +0, not -0
}

TEST(NiTransform, ProductInverseAndPoints)
{
    NiTransform kA;
    kA.m_Rotate.MakeRotation(0.7f, NiPoint3(0, 0.6f, 0.8f));
    kA.m_Translate = NiPoint3(1, -2, 3);
    kA.m_fScale = 2.5f;
    // The scales multiply, 2.5 * 0.4 = 1, and the inverse's translation has to cancel the one
    // already rotated and scaled by kA.
    NiTransform kIdentity = kA * kA.Invert();
    fn_vExpectNear(kIdentity.m_Rotate, NiMatrix3::IDENTITY);
    fn_vExpectNear(kIdentity.m_Translate, NiPoint3::ZERO);
    EXPECT_NEAR(kIdentity.m_fScale, 1.0f, 1e-6f);

    NiTransform kB;
    kB.m_Translate = NiPoint3(0, 1, 0);
    kB.m_fScale = 3.0f;
    NiPoint3 kP(1, 1, 1);
    // The right-hand transform acts first. kB takes (1,1,1) to 3*(1,1,1) + (0,1,0) = (3,4,3), and
    // kA is applied to that.
    fn_vExpectNear((kA * kB) * kP, kA * (kB * kP));
    EXPECT_TRUE(kA != kB);
    EXPECT_FALSE(kA != kA);
}

TEST(NiTransform, PointArrayRoutines)
{
    NiTransform kT;
    kT.m_Translate = NiPoint3(1, 2, 3);
    kT.m_fScale = 2.0f;
    NiPoint3 kIn(1, 0, 0);
    NiTransformPointArrayFunction a_pfnRoutines[] = {&NiTransformPointArrayPlain, &NiTransformPointArrayHoisted};
    for (NiTransformPointArrayFunction pfn : a_pfnRoutines)
    {
        // Installs the routine that TransformPointArray will call. The choice is process-wide and
        // stays until another is set.
        SetTransformPointArray(pfn);
        NiPoint3 kOut(9, 9, 9);
        TransformPointArray(1, &kIn, &kOut, kT);
        // Scale and rotation come before translation: 2*(1,0,0) + (1,2,3) = (3,2,3). The nines put
        // in beforehand show whether the output was written at all.
        EXPECT_EQ(kOut, NiPoint3(3, 2, 3));
        kOut = NiPoint3(9, 9, 9);
        kT.TransformPoints(0, &kIn, &kOut);
        EXPECT_EQ(kOut, NiPoint3(9, 9, 9)); // a count of 0 writes nothing
    }
    // Both routines agree up to rounding on a general transform.
    kT.m_Rotate.MakeRotation(1.1f, NiPoint3(0.48f, 0.6f, 0.64f));
    kT.m_fScale = 1.7f;
    NiPoint3 akIn[3] = {{1, 2, 3}, {-4, 0.5f, 2}, {0, 0, 0}}, akPlain[3], akHoisted[3];
    // Both routines are called directly here, so the comparison does not depend on which one is
    // installed.
    NiTransformPointArrayPlain(3, akIn, akPlain, kT);
    NiTransformPointArrayHoisted(3, akIn, akHoisted, kT);
    for (i32x i = 0; i < 3; i++)
        fn_vExpectNear(akPlain[i], akHoisted[i], 1e-5f);
    // The loop left its last routine installed, so the engine's own choice is put back before the
    // test ends.
    NiInstallPointArrayTransforms();
    NiPoint3 kRotated;
    NiMatrix3 kZ;
    kZ.MakeZRotation(NI_HALF_PI);
    RotatePointArray(1, &kIn, &kRotated, kZ);
    fn_vExpectNear(kRotated, NiPoint3(0, -1, 0), 1e-6f);
}

TEST(NiBound, FromPointsMergeAndTransform)
{
    NiBound kBound;
    kBound.ComputeFromData(0, nullptr);
    EXPECT_EQ(kBound, NiBound(NiPoint3::ZERO, 0.0f));
    NiPoint3 akPoints[] = {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}};
    kBound.ComputeFromData(3, akPoints);
    // The centre is the middle of the bounding box, x 0..2 and y 0..1, not the average of the
    // points, which would give y = 1/3. The radius reaches the farthest point: sqrt(1 + 0.25) from
    // (0,0,0).
    EXPECT_EQ(kBound.GetCenter(), NiPoint3(1, 0.5f, 0));
    EXPECT_FLOAT_EQ(kBound.GetRadius(), std::sqrt(1.25f));

    struct Case
    {
        NiBound kThis, kOther, kResult;
    };
    // When neither sphere holds the other, the result spans both along the line of centres. The
    // disjoint pair covers x from -1 to 5, so centre 2 and radius 3; the overlapping pair covers y
    // from -2 to 5, so centre 1.5 and radius 3.5.
    const Case a_kCases[] = {
        {{{0, 0, 0}, 1}, {{0.5f, 0, 0}, 3}, {{0.5f, 0, 0}, 3}},  // the other holds this one
        {{{0, 0, 0}, 3}, {{0.5f, 0, 0}, 1}, {{0, 0, 0}, 3}},     // this one holds the other
        {{{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},        // disjoint
        {{{0, 0, 0}, 2}, {{0, 3, 0}, 2}, {{0, 1.5f, 0}, 3.5f}},  // overlapping
    };
    for (const Case &rkCase : a_kCases)
    {
        NiBound kMerged = rkCase.kThis;
        kMerged.Merge(&rkCase.kOther);
        fn_vExpectNear(kMerged.GetCenter(), rkCase.kResult.GetCenter());
        EXPECT_FLOAT_EQ(kMerged.GetRadius(), rkCase.kResult.GetRadius());
    }

    NiTransform kT;
    kT.m_Rotate.MakeZRotation(NI_HALF_PI);
    kT.m_Translate = NiPoint3(0, 0, 1);
    kT.m_fScale = 2;
    NiBound kMoved;
    // The centre is transformed like a point: 2*(0,-1,0) + (0,0,1) = (0,-2,1). The radius only
    // takes the scale, 1.5 * 2 = 3.
    kMoved.Update(NiBound(NiPoint3(1, 0, 0), 1.5f), kT);
    fn_vExpectNear(kMoved.GetCenter(), NiPoint3(0, -2, 1));
    EXPECT_EQ(kMoved.GetRadius(), 3.0f);
}

TEST(NiPlaneAndColours, ConstructionSidesAndClamp)
{
    NiPlane kPlane(NiPoint3(0, 0, 1), NiPoint3(5, 5, 2));
    // The constant is normal · point, here 1*2 = 2. A point's side is the sign of normal · p minus
    // that constant: z = 3 gives 1, z = 1 gives -1, and z = 2 gives 0, which is on no side.
    EXPECT_EQ(kPlane.GetConstant(), 2.0f);
    EXPECT_EQ(kPlane.WhichSide(NiPoint3(0, 0, 3)), NiPlane::POSITIVE_SIDE);
    EXPECT_EQ(kPlane.WhichSide(NiPoint3(0, 0, 1)), NiPlane::NEGATIVE_SIDE);
    EXPECT_EQ(kPlane.WhichSide(NiPoint3(9, 9, 2)), NiPlane::NO_SIDE);
    EXPECT_EQ(NiPlane().GetNormal(), NiPoint3::ZERO);

    NiColorA kColor(1.5f, -0.5f, 0.25f, 2.0f);
    kColor.Clamp();
    EXPECT_EQ(kColor, NiColorA(1.0f, -0.5f, 0.25f, 1.0f)); // negatives stay
    EXPECT_EQ(NiColorA(), NiColorA(0, 0, 0, 1));
    // Multiplying does not clamp; components above 1 stay until Clamp is called.
    EXPECT_EQ(NiColor(0.5f, 1, 2) * 2.0f, NiColor(1, 2, 4));
}

TEST(NiViewerStrings, MathsValueFormats)
{
    struct Case
    {
        char *pcText;
        const char *pcExpected;
    };
    NiMatrix3 kM(1, 0, 0, 0, 0.5f, 0, 0, 0, -2);
    // The formats differ by type and are matched to the character: points and matrices drop
    // trailing zeros, colours print three decimals, and the bound has spaces after its commas and
    // before the last one.
    const Case a_kCases[] = {
        {NiPoint3(1, 2.5f, -3).GetViewerString("m_kPos"), "m_kPos = (1,2.5,-3)"},
        {kM.GetViewerString("m_kRot"), "m_kRot = ((1,0,0),(0,0.5,0),(0,0,-2))"},
        {NiColor(1, 0.5f, 0).GetViewerString("m_kAmb"), "m_kAmb = (1.000,0.500,0.000)"},
        {NiColorA(1, 0.5f, 0, 0.25f).GetViewerString("m_kC"), "m_kC = (1.000,0.500,0.000,0.250)"},
        {NiPlane(NiPoint3(0, 1, 0), 4.0f).GetViewerString("m_kPlane"), "m_kPlane = (0,1,0), 4"},
        {NiBound(NiPoint3(1, 2, 3), 4).GetViewerString("m_kBound"), "m_kBound = (1, 2, 3) , 4"},
    };
    // The temporary owner lives until the comparison is done and then frees the string. A failed
    // EXPECT does not leave the loop, so the remaining strings are freed as well.
    for (const Case &rkCase : a_kCases)
        EXPECT_STREQ(fn_pcView(rkCase.pcText).get(), rkCase.pcExpected);
}

TEST(NiMath, FastArcTan2ExactValuesAndAccuracy)
{
    struct Case
    {
        f32x fY, fX, fExpected;
    };
    // The axis cases must be exact. The last row differs from std::atan2, which gives -pi for a y
    // of -0 and a negative x; here the sign of zero is ignored and the result is +pi.
    const Case a_kCases[] = {
        {0, 0, 0},
        {0, 1, 0},
        {0, -1, NI_PI},
        {1, 0, NI_HALF_PI},
        {-1, 0, -NI_HALF_PI},
        {-0.0f, -2, NI_PI},
    };
    for (const Case &rkCase : a_kCases)
        EXPECT_EQ(FastArcTan2(rkCase.fY, rkCase.fX), rkCase.fExpected) << rkCase.fY << "," << rkCase.fX;

    // The sweep covers all four quadrants. The factor 3 takes the inputs off the unit circle,
    // since the angle must depend on the ratio alone.
    for (f32x fAngle = -3.1f; fAngle < 3.14f; fAngle += 0.05f)
    {
        f32x fY = std::sin(fAngle) * 3.0f, fX = std::cos(fAngle) * 3.0f;
        EXPECT_NEAR(FastArcTan2(fY, fX), std::atan2(fY, fX), 2e-5f) << fAngle;
    }
}

TEST(NiMath, SymmetricRandomDrawsFromTheProgramsGenerator)
{
    // After seed 1 the program's generator gives 41, 18467, 6334.
    Plat_fn_vSrand(1);
    // A draw of 0..32767 maps to -1..1: 41 * 2/32767 - 1 is about -0.9975. The expected value uses
    // the same float arithmetic, so equality holds.
    const i32x a_iDraws[] = {41, 18467, 6334};
    for (i32x iDraw : a_iDraws)
        EXPECT_EQ(NiSymmetricRandom(), f32x(iDraw) * (2.0f / 32767.0f) - 1.0f);
    EXPECT_EQ(NiMax(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(NiMax(3.0f, 2.0f), 3.0f);
    EXPECT_EQ(std::signbit(NiMax(0.0f, -0.0f)), true); // a tie gives b
    // A comparison with NaN is false, so b is returned, as in the tie above. With the arguments
    // swapped the NaN would be the result.
    EXPECT_EQ(NiMax(NAN, 1.0f), 1.0f);
}

TEST(NiMath, SquareRootTable)
{
    // An entry is the fraction of a root between 1 and 2, scaled by 2^23 like a float's mantissa.
    // Entry 64 belongs to 1 + 64/128 = 1.5, and entry 128 starts again at 2, so the two halves
    // serve the two parities of the exponent.
    const ui32x *puiTable = NiGetSqrtTable();
    EXPECT_EQ(puiTable[0], 0u);                                  // sqrt(1)
    EXPECT_EQ(puiTable[128], ui32x(std::lround((std::sqrt(2.0) - 1) * (1 << 23))));
    EXPECT_EQ(puiTable[64], ui32x(std::lround((std::sqrt(1.5) - 1) * (1 << 23))));
    const f32x a_fValues[] = {1, 2, 4, 0.25f, 10, 12345.678f, 1e-20f, 3e30f};
    // The check is on the ratio, so one relative tolerance fits values from 1e-20 to 3e30.
    for (f32x f : a_fValues)
        EXPECT_NEAR(NiFastSqrt(f) / std::sqrt(f), 1.0f, 4e-3f) << f;
    EXPECT_EQ(NiFastSqrt(4.0f), 2.0f);
    EXPECT_EQ(NiFastSqrt(0.0f), 0.0f);
    // A negative input gives 0 and not NaN, unlike std::sqrt.
    EXPECT_EQ(NiFastSqrt(-4.0f), 0.0f);
}
