// Fast arc tangent, symmetric random draws, the square-root table and the unlimited light range.
#include "engine/main/NiMath.h"
#include "platform/Plat_Random.h"
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

f32x FastArcTan2(f32x _fY, f32x _fX)
{
    if (_fX == 0.0f && _fY == 0.0f)
        return 0.0f;
    f32x fAbsX = std::fabs(_fX);
    f32x fAbsY = std::fabs(_fY);
    bool bSteep = fAbsX < fAbsY;
    f32x fQ = bSteep ? _fX / _fY : _fY / _fX;
    f32x fQ2 = fQ * fQ;
    f32x fA = fQ * (0.999866f + fQ2 * (-0.3302995f + fQ2 * (0.180141f + fQ2 * (-0.085133f + fQ2 * 0.0208351f))));
    if (bSteep)
    {
        // On the y axis the quotient is a signed zero: the side comes from y.
        bool bNegative = _fX == 0.0f ? _fY < 0.0f : fQ < 0.0f;
        fA = (bNegative ? -NI_HALF_PI : NI_HALF_PI) - fA;
    }
    if (_fX < 0.0f)
    {
        if (_fY < 0.0f)
            fA -= NI_PI;
        else if (_fY > 0.0f)
            fA += NI_PI;
        else
            fA = NI_PI; // y = 0 on the negative x axis
    }
    return fA;
}

f32x NiSymmetricRandom()
{
    return f32x(Plat_fn_iRand()) * (2.0f / 32767.0f) - 1.0f;
}

namespace
{
// Computed at compile time: no start-up order to depend on.
constexpr ui32x fn_uiMantissaOf(double _dValue)
{
    // _dValue is in [1, 2): its 23 mantissa bits, rounded to nearest.
    double dFraction = (_dValue - 1.0) * double(1u << 23);
    ui32x ui = ui32x(dFraction + 0.5);
    return ui > 0x7FFFFF ? 0x7FFFFF : ui;
}

constexpr double fn_dSqrt(double _dValue)
{
    double d = _dValue;
    for (int i = 0; i < 64; i++)
        d = 0.5 * (d + _dValue / d);
    return d;
}

constexpr std::array<ui32x, 256> fn_aBuildSqrtTable()
{
    std::array<ui32x, 256> a{};
    for (ui32x ui = 0; ui < 128; ui++)
    {
        a[ui] = fn_uiMantissaOf(fn_dSqrt(1.0 + ui / 128.0));
        a[128 + ui] = fn_uiMantissaOf(fn_dSqrt(2.0 + ui / 64.0));
    }
    return a;
}

constexpr std::array<ui32x, 256> s_auiSqrtTable = fn_aBuildSqrtTable();
} // namespace

const ui32x *NiGetSqrtTable()
{
    return s_auiSqrtTable.data();
}

f32x NiFastSqrt(f32x _fValue)
{
    ui32x uiBits;
    std::memcpy(&uiBits, &_fValue, 4);
    i32x iBiased = i32x((uiBits >> 23) & 0xFF);
    if ((uiBits & 0x80000000u) || iBiased == 0)
        return 0.0f;
    if (iBiased == 0xFF)
        return _fValue; // infinity and NaN stay
    i32x iExponent = iBiased - 127;
    ui32x uiOdd = ui32x(iExponent) & 1u;
    ui32x uiIndex = (uiOdd << 7) | ((uiBits >> 16) & 0x7F);
    ui32x uiResult = (ui32x((iExponent >> 1) + 127) << 23) | s_auiSqrtTable[uiIndex];
    f32x fResult;
    std::memcpy(&fResult, &uiResult, 4);
    return fResult;
}

f32x NiGetUnlimitedLightRange()
{
    static const f32x s_fRange = f32x(std::sqrt(double(std::numeric_limits<f32x>::max())));
    return s_fRange;
}
