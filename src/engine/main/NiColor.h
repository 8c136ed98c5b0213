// Colours: NiColor (r, g, b) and NiColorA (r, g, b, a; default opaque black).
#pragma once
#include "platform/Types.h"

// Holds colours as plain floats and does arithmetic on them component by component. Results are
// not limited to 0 to 1, so sums and products can run over until Clamp is called. In NiColorA
// alpha takes part in the arithmetic exactly like the other three components.
class NiBinaryStream;

class NiColor
{
public:
    f32x r, g, b;

    constexpr NiColor() : r(0.0f), g(0.0f), b(0.0f) {}
    constexpr NiColor(f32x _fR, f32x _fG, f32x _fB) : r(_fR), g(_fG), b(_fB) {}

    // Exact float comparison: values that differ by rounding are unequal, and a NaN component
    // makes a colour unequal even to itself.
    bool operator==(const NiColor &_rkC) const { return r == _rkC.r && g == _rkC.g && b == _rkC.b; }
    bool operator!=(const NiColor &_rkC) const { return !(*this == _rkC); }
    NiColor operator+(const NiColor &_rkC) const { return NiColor(r + _rkC.r, g + _rkC.g, b + _rkC.b); }
    NiColor operator-(const NiColor &_rkC) const { return NiColor(r - _rkC.r, g - _rkC.g, b - _rkC.b); }
    // Filters one colour by another: (1, 0.5, 0) times (0.5, 0.5, 0.5) gives (0.5, 0.25, 0).
    NiColor operator*(const NiColor &_rkC) const { return NiColor(r * _rkC.r, g * _rkC.g, b * _rkC.b); }
    NiColor operator*(f32x _fS) const { return NiColor(r * _fS, g * _fS, b * _fS); }
    NiColor &operator+=(const NiColor &_rkC) { return *this = *this + _rkC; }
    NiColor &operator*=(f32x _fS) { return *this = *this * _fS; }
    // Each component at most 1; negative values stay.
    void Clamp()
    {
        // A NaN fails this test and stays as it is.
        if (r > 1.0f)
            r = 1.0f;
        if (g > 1.0f)
            g = 1.0f;
        if (b > 1.0f)
            b = 1.0f;
    }

    // Stream form: r, g, b.
    bool LoadBinary(NiBinaryStream &_rkStream);
    bool SaveBinary(NiBinaryStream &_rkStream) const;

    // "%s = (%5.3f,%5.3f,%5.3f)"
    char *GetViewerString(const char *_pcLabel) const;

    static const NiColor BLACK;
    static const NiColor WHITE;
};

class NiColorA
{
public:
    f32x r, g, b, a;

    constexpr NiColorA() : r(0.0f), g(0.0f), b(0.0f), a(1.0f) {}
    constexpr NiColorA(f32x _fR, f32x _fG, f32x _fB, f32x _fA) : r(_fR), g(_fG), b(_fB), a(_fA) {}

    bool operator==(const NiColorA &_rkC) const { return r == _rkC.r && g == _rkC.g && b == _rkC.b && a == _rkC.a; }
    bool operator!=(const NiColorA &_rkC) const { return !(*this == _rkC); }
    // Alpha is summed too: two opaque colours give alpha 2, which Clamp brings back to 1.
    NiColorA operator+(const NiColorA &_rkC) const { return NiColorA(r + _rkC.r, g + _rkC.g, b + _rkC.b, a + _rkC.a); }
    NiColorA operator-(const NiColorA &_rkC) const { return NiColorA(r - _rkC.r, g - _rkC.g, b - _rkC.b, a - _rkC.a); }
    NiColorA operator*(const NiColorA &_rkC) const { return NiColorA(r * _rkC.r, g * _rkC.g, b * _rkC.b, a * _rkC.a); }
    // Scales alpha as well, so opaque white times 0.5 becomes (0.5, 0.5, 0.5, 0.5), not an opaque
    // grey.
    NiColorA operator*(f32x _fS) const { return NiColorA(r * _fS, g * _fS, b * _fS, a * _fS); }
    NiColorA &operator+=(const NiColorA &_rkC) { return *this = *this + _rkC; }
    NiColorA &operator*=(f32x _fS) { return *this = *this * _fS; }
    void Clamp()
    {
        if (r > 1.0f)
            r = 1.0f;
        if (g > 1.0f)
            g = 1.0f;
        if (b > 1.0f)
            b = 1.0f;
        if (a > 1.0f)
            a = 1.0f;
    }

    // Stream form: r, g, b, a.
    bool LoadBinary(NiBinaryStream &_rkStream);
    bool SaveBinary(NiBinaryStream &_rkStream) const;

    // "%s = (%5.3f,%5.3f,%5.3f,%5.3f)"
    char *GetViewerString(const char *_pcLabel) const;

    static const NiColorA BLACK;
    static const NiColorA WHITE;
};

// Lets the scalar stand on the left; it forwards to the member operator, so both orders give the
// same result.
inline NiColor operator*(f32x _fS, const NiColor &_rkC)
{
    return _rkC * _fS;
}
inline NiColorA operator*(f32x _fS, const NiColorA &_rkC)
{
    return _rkC * _fS;
}
