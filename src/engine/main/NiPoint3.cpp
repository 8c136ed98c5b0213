// Lengths and normalisation of the engine's vectors.
#include "engine/main/NiPoint3.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiPoint2.h"
#include <cmath>
#include <cstring>

constinit const NiPoint2 NiPoint2::ZERO(0.0f, 0.0f);
constinit const NiPoint3 NiPoint3::ZERO(0.0f, 0.0f, 0.0f);
constinit const NiPoint3 NiPoint3::UNIT_X(1.0f, 0.0f, 0.0f);
constinit const NiPoint3 NiPoint3::UNIT_Y(0.0f, 1.0f, 0.0f);
constinit const NiPoint3 NiPoint3::UNIT_Z(0.0f, 0.0f, 1.0f);
constinit const NiPoint3 NiPoint3::UNIT_ALL(1.0f, 1.0f, 1.0f);

f32x NiPoint3::Length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

f32x NiPoint3::Unitize()
{
    f32x fLength = Length();
    if (fLength > 1e-06f)
    {
        f32x fInv = 1.0f / fLength;
        x *= fInv;
        y *= fInv;
        z *= fInv;
        return fLength;
    }
    x = y = z = 0.0f;
    return 0.0f;
}

NiPoint3 NiPoint3::UnitCross(const NiPoint3 &_rkP) const
{
    NiPoint3 kCross = Cross(_rkP);
    kCross.Unitize();
    return kCross;
}

void NiPoint3::FastUnitize()
{
    f32x fSquare = x * x + y * y + z * z;
    ui32x uiBits;
    std::memcpy(&uiBits, &fSquare, 4);
    if (uiBits == 0)
    {
        x = y = z = 0.0f;
        return;
    }
    // The table reads a normal exponent: a sum that underflows to a denormal or overflows to
    // infinity would give a factor far from 1 / length, so the vector is first brought into range
    // by an exact power of two.
    const ui32x uiExponentField = (uiBits >> 23) & 0xFF;
    if (uiExponentField == 0 || (uiExponentField == 0xFF && !(uiBits & 0x7FFFFF)))
    {
        const f32x fScale = uiExponentField == 0 ? 18446744073709551616.0f : 1.0f / 18446744073709551616.0f;
        if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z))
        {
            x *= fScale;
            y *= fScale;
            z *= fScale;
            FastUnitize();
            return;
        }
    }
    const i16x sExponent = i16x(i32x(uiExponentField) - 127);
    const ui32x uiIndex = ((uiBits >> 16) & 0x7F) + ((sExponent & 1) ? 128u : 0u);
    const ui32x uiRoot = (ui32x((sExponent >> 1) + 127) << 23) | NiGetSqrtTable()[uiIndex];
    f32x fRoot;
    std::memcpy(&fRoot, &uiRoot, 4);
    const f32x fFactor = 1.0f / fRoot;
    x *= fFactor;
    y *= fFactor;
    z *= fFactor;
}
