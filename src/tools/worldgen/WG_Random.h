// The world generator's own random numbers: integer only (splitmix64), so that a seed gives
// the same world on every compiler and library.
#pragma once
#include "platform/Types.h"
#include <string>

class WG_CRandom
{
public:
    // One seed, several independent streams (the calendar, the riders, ...).
    WG_CRandom(ui32x _uiSeed, ui32x _uiStream) : m_ullState((ui64x(_uiSeed) << 32) ^ (ui64x(_uiStream) * 0x9E3779B97F4A7C15ull)) {}

    ui64x Next()
    {
        ui64x z = (m_ullState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Integer in [min, max], both ends included.
    i32x Int(i32x _iMin, i32x _iMax)
    {
        if (_iMax <= _iMin)
            return _iMin;
        return _iMin + i32x(Next() % ui64x(i64x(_iMax) - _iMin + 1));
    }
    // Float of [min, max] in hundredths (exact decimal steps keep the data readable).
    f32x Hundredths(i32x _iMin, i32x _iMax) { return f32x(Int(_iMin, _iMax)) * 0.01f; }

private:
    ui64x m_ullState;
};

// A name of two to n syllables, its first letter upper case.
std::string WG_fn_oMakeName(WG_CRandom &_roRandom, i32x _iMinSyllables, i32x _iMaxSyllables);
