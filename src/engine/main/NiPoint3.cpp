// Lengths and normalisation of the engine's vectors.
#include "engine/main/NiPoint3.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiPoint2.h"
#include <cmath>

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
    f32x fLength = NiFastSqrt(SqrLength());
    if (fLength > 1e-06f)
    {
        f32x fInv = 1.0f / fLength;
        x *= fInv;
        y *= fInv;
        z *= fInv;
    }
    else
    {
        x = y = z = 0.0f;
    }
}
