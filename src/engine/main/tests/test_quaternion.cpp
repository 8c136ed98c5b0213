// Quaternion arithmetic, conversions, Log/Exp, the fast Slerp and its constants, Squad and the
// stream form.
#include "TestStream.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiQuaternion.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// Compares component by component with an absolute tolerance. A quaternion and its negative
// describe the same rotation but fail here, so callers must settle the sign first.
void fn_vExpectNear(const NiQuaternion &_rkA, const NiQuaternion &_rkB, f32x _fTolerance = 1e-5f)
{
    EXPECT_NEAR(_rkA.m_fW, _rkB.m_fW, _fTolerance);
    EXPECT_NEAR(_rkA.m_fX, _rkB.m_fX, _fTolerance);
    EXPECT_NEAR(_rkA.m_fY, _rkB.m_fY, _fTolerance);
    EXPECT_NEAR(_rkA.m_fZ, _rkB.m_fZ, _fTolerance);
}

// Gives the raw bits of a float, which tells +0 from -0 where == does not. It relies on both types
// being 4 bytes long.
ui32x fn_uiBits(f32x _f)
{
    ui32x ui;
    std::memcpy(&ui, &_f, 4);
    return ui;
}

// Reference slerp from the sine formula, worked out in double. The inputs must be unit length and
// neither equal nor opposite, because dSin would then be zero and the division meaningless.
NiQuaternion fn_kExactSlerp(f32x _fT, const NiQuaternion &_rkP, const NiQuaternion &_rkQ)
{
    double dCos = NiQuaternion::Dot(_rkP, _rkQ);
    double dAngle = std::acos(dCos);
    double dSin = std::sin(dAngle);
    f32x fA = f32x(std::sin((1 - _fT) * dAngle) / dSin), fB = f32x(std::sin(_fT * dAngle) / dSin);
    return _rkP * fA + _rkQ * fB;
}
} // namespace

TEST(NiQuaternion, ProductFollowsHamiltonsRules)
{
    const NiQuaternion kI(0, 1, 0, 0), kJ(0, 0, 1, 0), kK(0, 0, 0, 1), kOne(1, 0, 0, 0);
    EXPECT_EQ(kI * kJ, kK);
    EXPECT_EQ(kJ * kK, kI);
    EXPECT_EQ(kK * kI, kJ);
    EXPECT_EQ(kJ * kI, -kK);
    EXPECT_EQ(kI * kI, -kOne);
    // Small multiples of 0.5 are exact in binary, so == is fair here. The product works out as
    // (-18, 1.5, -9, -4.5).
    NiQuaternion kA(1, 2, 3, 4), kB(-2, 0.5f, 1, 3);
    EXPECT_EQ(kA * kB, NiQuaternion(1 * -2 - 2 * 0.5f - 3 * 1 - 4 * 3, 1 * 0.5f + 2 * -2 + 3 * 3 - 4 * 1,
                                    1 * 1 - 2 * 3 + 3 * -2 + 4 * 0.5f, 1 * 3 + 2 * 1 - 3 * 0.5f + 4 * -2));
    EXPECT_EQ(kA + kB, NiQuaternion(-1, 2.5f, 4, 7));
    EXPECT_EQ(kA - kB, NiQuaternion(3, 1.5f, 2, 1));
    EXPECT_EQ(NiQuaternion::PreMultiplyScalar(2, kA), NiQuaternion(2, 4, 6, 8));
    // Only the vector part is negated, with no division by the squared length, which is 30 here.
    // The result is a true inverse for unit quaternions only.
    EXPECT_EQ(NiQuaternion::UnitInverse(kA), NiQuaternion(1, -2, -3, -4));
}

TEST(NiQuaternion, NormalizeAndSnap)
{
    // Length 5 from the 3-4-5 triangle, hence 0.6 and 0.8.
    NiQuaternion kQ(0, 3, 0, 4);
    kQ.Normalize();
    fn_vExpectNear(kQ, NiQuaternion(0, 0.6f, 0, 0.8f), 1e-7f);
    NiQuaternion kZero(0, 0, 0, 0);
    kZero.Normalize(); // no division by zero: unchanged
    EXPECT_EQ(kZero, NiQuaternion(0, 0, 0, 0));
    // Places the snap limit: 1e-8 still becomes zero, 2e-8 is kept.
    NiQuaternion kTiny(1e-8f, -5e-9f, 2e-8f, -1.0f);
    kTiny.Snap();
    EXPECT_EQ(kTiny, NiQuaternion(0, 0, 2e-8f, -1.0f));
    // The input was negative, and -0 would pass the == above, so the bits are checked.
    EXPECT_EQ(fn_uiBits(kTiny.m_fX), 0u); // +0
}

TEST(NiQuaternion, AngleAxisConversions)
{
    struct Case
    {
        NiQuaternion kQ;
        f32x fAngle;
        NiPoint3 kAxis;
    };
    // When the vector part is too short the axis comes back as (0, 0, 0), so callers cannot rely
    // on getting a unit direction.
    const Case a_kCases[] = {
        {{1, 0, 0, 0}, 0.0f, {0, 0, 0}},
        {{0.9999999f, 0.0005f, 0, 0}, 0.0f, {0, 0, 0}}, // vector part below 0.001
        {{std::cos(0.6f), 0, std::sin(0.6f), 0}, 1.2f, {0, 1, 0}},
        {{-1.5f, 0, 0, 0.1f}, 2.0f * NI_PI, {0, 0, 1}}, // w below -1: acos clamped to pi
    };
    for (const Case &rkCase : a_kCases)
    {
        f32x fAngle;
        NiPoint3 kAxis;
        rkCase.kQ.ToAngleAxis(fAngle, kAxis);
        EXPECT_NEAR(fAngle, rkCase.fAngle, 1e-6f);
        EXPECT_NEAR(kAxis.x, rkCase.kAxis.x, 1e-6f);
        EXPECT_NEAR(kAxis.y, rkCase.kAxis.y, 1e-6f);
        EXPECT_NEAR(kAxis.z, rkCase.kAxis.z, 1e-6f);
    }
    NiQuaternion kQ;
    kQ.FromAngleAxis(1.2f, NiPoint3(0, 0, 2)); // the axis is not normalised
    // An axis of length 2 doubles the vector part: z is 2 * sin(0.6), about 1.129, so the result
    // is not a unit quaternion.
    fn_vExpectNear(kQ, NiQuaternion(std::cos(0.6f), 0, 0, 2 * std::sin(0.6f)), 1e-7f);
}

TEST(NiQuaternion, FromRotationBranchesAndRoundTrip)
{
    NiQuaternion kQ;
    kQ.FromRotation(NiMatrix3::IDENTITY);
    EXPECT_EQ(kQ, NiQuaternion(1, 0, 0, 0));
    // A half turn about z: trace -1, the second branch with i = 2.
    kQ.FromRotation(NiMatrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1));
    EXPECT_EQ(kQ, NiQuaternion(0, 0, 0, 1));
    // The largest diagonal entry selects the component to build from: x here, y in the next
    // matrix.
    kQ.FromRotation(NiMatrix3(1, 0, 0, 0, -1, 0, 0, 0, -1));
    EXPECT_EQ(kQ, NiQuaternion(0, 1, 0, 0));
    kQ.FromRotation(NiMatrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1));
    EXPECT_EQ(kQ, NiQuaternion(0, 0, 1, 0));

    // The trace is 1 + 2cos(angle): about 2.84 for 0.4 and negative for the other three, so both
    // ways of extracting the quaternion are used.
    const NiQuaternion a_kRotations[] = {
        NiQuaternion(0.4f, NiPoint3(0.6f, 0, 0.8f)),
        NiQuaternion(2.9f, NiPoint3(0, 1, 0)),
        NiQuaternion(3.1f, NiPoint3(0.48f, 0.6f, 0.64f)),
        NiQuaternion(-2.5f, NiPoint3(1, 0, 0)),
    };
    for (const NiQuaternion &rkRotation : a_kRotations)
    {
        NiMatrix3 kM;
        rkRotation.ToRotation(kM);
        NiQuaternion kBack;
        kBack.FromRotation(kM);
        // The matrix is the same for q and -q, so the sign is lost on the way and has to be
        // matched before comparing components.
        if (NiQuaternion::Dot(kBack, rkRotation) < 0)
            kBack = -kBack;
        fn_vExpectNear(kBack, rkRotation, 1e-5f);
    }
    // FromRotation agrees with the engine's matrix conventions: MakeZRotation(a) gives -a.
    NiMatrix3 kZ;
    kZ.MakeZRotation(0.5f);
    kQ.FromRotation(kZ);
    fn_vExpectNear(kQ, NiQuaternion(-0.5f, NiPoint3(0, 0, 1)), 1e-6f);
}

TEST(NiQuaternion, LogAndExp)
{
    // Here the vector part has no direction to scale, and the result must be zero, not a division
    // by zero.
    EXPECT_EQ(NiQuaternion::Log(NiQuaternion(-1, 0, 0, 0)), NiQuaternion(0, 0, 0, 0));
    EXPECT_EQ(NiQuaternion::Exp(NiQuaternion(0, 0, 0, 0)), NiQuaternion(1, 0, 0, 0));
    NiQuaternion kQ(0.8f, NiPoint3(0, 0.6f, 0.8f));
    NiQuaternion kLog = NiQuaternion::Log(kQ);
    // Log halves the angle and scales the axis by it: 0.4 * 0.6 = 0.24 and 0.4 * 0.8 = 0.32, with
    // w zero.
    fn_vExpectNear(kLog, NiQuaternion(0, 0, 0.24f, 0.32f), 1e-6f);
    fn_vExpectNear(NiQuaternion::Exp(kLog), kQ, 1e-6f);
    // A tiny vector part: factor 1.
    EXPECT_EQ(NiQuaternion::Exp(NiQuaternion(5, 1e-4f, 0, 0)).m_fX, 1e-4f);
}

TEST(NiQuaternion, SlerpConstantsAreTheSinglePrecisionFormulas)
{
    // volatile makes the compiler read the value at run time, so the formulas are not folded in
    // advance.
    volatile f32x fCentre = 0.959066f;
    f32x fRoot = std::sqrt(f32x(fCentre));
    f32x fK0 = 1.000311f / fRoot;
    // The slope of 1/sqrt(s) at the centre, with the same scale as fK0. Together they form the
    // straight line that Slerp uses in place of a square root.
    f32x fK1 = 1.000311f * (-0.5f / (fRoot * fCentre));
    EXPECT_EQ(fn_uiBits(NiQuaternion::GetSlerpK0()), fn_uiBits(fK0));
    EXPECT_EQ(fn_uiBits(NiQuaternion::GetSlerpK1()), fn_uiBits(fK1));
    // Fixed decimals guard against the formula and the constants drifting together.
    EXPECT_NEAR(NiQuaternion::GetSlerpK0(), 1.0214351f, 1e-6f);
    EXPECT_NEAR(NiQuaternion::GetSlerpK1(), -0.5325156f, 1e-6f);
}

TEST(NiQuaternion, SlerpEndsMiddleAndAccuracy)
{
    const NiQuaternion kP(0.3f, NiPoint3(0, 0, 1)), kQ(1.4f, NiPoint3(0.6f, 0.8f, 0));
    // The tolerance is loose because the fast renormalisation is approximate, even at the ends.
    fn_vExpectNear(NiQuaternion::Slerp(0.0f, kP, kQ), kP, 1e-3f);
    fn_vExpectNear(NiQuaternion::Slerp(1.0f, kP, kQ), kQ, 1e-3f);
    // Both branches meet at 0.5.
    fn_vExpectNear(NiQuaternion::Slerp(0.5f, kP, kQ), NiQuaternion::Slerp(std::nextafter(0.5f, 1.0f), kP, kQ), 1e-5f);

    // Against the exact slerp on arcs up to about 90 degrees.
    for (f32x fT = 0.0f; fT <= 1.0f; fT += 0.125f)
    {
        // The step 0.125 is exact in binary, so t takes nine values and reaches 1 exactly.
        NiQuaternion kFast = NiQuaternion::Slerp(fT, kP, kQ);
        fn_vExpectNear(kFast, fn_kExactSlerp(fT, kP, kQ), 2e-3f);
        EXPECT_NEAR(NiQuaternion::Dot(kFast, kFast), 1.0f, 2e-3f);
    }

    // Between q and -q the blend passes near zero, where the renormalisation falls short.
    NiQuaternion kMiddle = NiQuaternion::Slerp(0.5f, kP, -kP);
    // Slerp does not flip the second input to take the shorter arc. Opposite ends cancel at the
    // middle, and callers must choose the signs beforehand.
    EXPECT_LT(NiQuaternion::Dot(kMiddle, kMiddle), 0.5f);
}

// Repeats the arithmetic of Slerp one operation at a time. Regrouping a term on either side can
// change the last bit and fail the test.
TEST(NiQuaternion, SlerpFollowsThePartsStepsBitForBit)
{
    const NiQuaternion kP(0.96f, 0.28f, 0, 0), kQ(0.6f, 0, 0.8f, 0);
    const f32x a_fTimes[] = {0.1f, 0.5f, 0.75f};
    for (f32x fT : a_fTimes)
    {
        f32x fCos = kP.m_fW * kQ.m_fW + kP.m_fX * kQ.m_fX + kP.m_fY * kQ.m_fY + kP.m_fZ * kQ.m_fZ;
        f32x fK = 1.0f - 0.8227969f * fCos;
        f32x fA = 0.5854922f * (fK * fK);
        // The correction is defined for the first half and mirrored for the second: t = 0.75 is
        // worked out as 0.25 and turned back below.
        f32x fU = fT <= 0.5f ? fT : 1.0f - fT;
        // At fU = 0.5 the bracket is 0.5 * (1 - 3) + 1 = 0, so fPrime is 0.5 whatever fA is. That
        // is why the two halves join.
        f32x fPrime = fU * (1.0f + fA * (fU * (2.0f * fU - 3.0f) + 1.0f));
        if (fT > 0.5f)
            fPrime = 1.0f - fPrime;
        NiQuaternion kR = kP + (kQ - kP) * fPrime;
        f32x fS = NiQuaternion::Dot(kR, kR);
        f32x fK0 = NiQuaternion::GetSlerpK0(), fK1 = NiQuaternion::GetSlerpK1();
        f32x fF = (fS - 0.959066f) * fK1 + fK0;
        // Short blends need more correction. For these inputs fS is about 0.916 at t = 0.1, which
        // skips this step, and 0.788 at 0.5 and 0.835 at 0.75, which take the first refinement
        // only.
        if (fS <= 0.915212f)
        {
            // fS * fF * fF is the squared length after scaling by fF; the same straight line is
            // applied to it again.
            fF = fF * (fK0 + fK1 * (fS * fF * fF - 0.959066f));
            if (fS <= 0.6521197f)
                fF = fF * (fK0 + fK1 * (fS * fF * fF - 0.959066f));
        }
        NiQuaternion kExpected = kR * fF;
        NiQuaternion kGot = NiQuaternion::Slerp(fT, kP, kQ);
        EXPECT_EQ(fn_uiBits(kGot.m_fW), fn_uiBits(kExpected.m_fW)) << fT;
        EXPECT_EQ(fn_uiBits(kGot.m_fX), fn_uiBits(kExpected.m_fX)) << fT;
        EXPECT_EQ(fn_uiBits(kGot.m_fY), fn_uiBits(kExpected.m_fY)) << fT;
        EXPECT_EQ(fn_uiBits(kGot.m_fZ), fn_uiBits(kExpected.m_fZ)) << fT;
    }
}

TEST(NiQuaternion, SquadAndIntermediate)
{
    const NiQuaternion kQ0(0.2f, NiPoint3(1, 0, 0)), kQ1(0.7f, NiPoint3(0, 1, 0)), kQ2(1.1f, NiPoint3(0, 0, 1));
    NiQuaternion kA = NiQuaternion::Intermediate(kQ0, kQ1, kQ2);
    NiQuaternion kInv = NiQuaternion::UnitInverse(kQ1);
    NiQuaternion kExpected =
        kQ1 * NiQuaternion::Exp((NiQuaternion::Log(kInv * kQ2) + NiQuaternion::Log(kInv * kQ0)) * -0.25f);
    // Exact equality, so Intermediate must add the logarithms in the same order and scale the sum
    // once by -0.25.
    EXPECT_EQ(kA, kExpected);
    EXPECT_NEAR(NiQuaternion::Dot(kA, kA), 1.0f, 1e-5f);
    // Squad with equal controls is Slerp between the ends where 2t(1-t) does not matter.
    NiQuaternion kS = NiQuaternion::Squad(0.3f, kQ0, kQ1, kQ1, kQ2);
    // The outer blend uses 2 * 0.3 * 0.7 = 0.42. The ends are interpolated first, then the
    // controls, and the results are passed in that order.
    EXPECT_EQ(kS, NiQuaternion::Slerp(2 * 0.3f * 0.7f, NiQuaternion::Slerp(0.3f, kQ0, kQ2),
                                      NiQuaternion::Slerp(0.3f, kQ1, kQ1)));
    // At t = 0 the outer factor is 0, so the controls drop out.
    fn_vExpectNear(NiQuaternion::Squad(0.0f, kQ0, kQ1, kQ1, kQ2), kQ0, 1e-3f);
}

TEST(NiQuaternion, SaveBinarySnapsAndWritesWXYZ)
{
    NiQuaternion kQ(5e-9f, 0.5f, -0.25f, 1.0f);
    TestByteStream kStream;
    ASSERT_TRUE(kQ.SaveBinary(kStream));
    EXPECT_EQ(kQ.m_fW, 0.0f); // snapped in the object too
    ASSERT_EQ(kStream.m_kBytes.size(), 16u);
    // w is four zero bytes, then x = 0.5 is 0x3F000000 with the low byte first. The explicit
    // length 8 is needed because the zeros would otherwise end the string.
    EXPECT_EQ(kStream.m_kBytes.substr(0, 8), std::string("\x00\x00\x00\x00\x00\x00\x00\x3F", 8));
    NiQuaternion kBack;
    ASSERT_TRUE(kBack.LoadBinary(kStream));
    EXPECT_EQ(kBack, NiQuaternion(0, 0.5f, -0.25f, 1.0f));
    EXPECT_FALSE(kBack.LoadBinary(kStream)); // nothing left
    // The caller owns the text, and the array form of unique_ptr releases it with delete[].
    std::unique_ptr<char[]> pcText(kBack.GetViewerString("m_kRotation"));
    EXPECT_STREQ(pcText.get(), "m_kRotation: (w=0,x=0.5,y=-0.25,z=1)");
}
