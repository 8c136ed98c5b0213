// The ratio and interpolation the race's rider, group and AI steps are written with. Kept apart
// from the foundation's helpers of the same use: these clamp a reversed interval instead of
// asserting on it, and the interpolation's rounding is the one the race's results are made with.
#pragma once
#include "platform/Types.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace IRS2_RaceMath
{
// Whether the processor has AVX2, for the steps built twice (plain and AVX2) and chosen at run
// time; usable from static initialisers (the processor's features are read first).
inline bool fn_bHasAvx2()
{
#if defined(__x86_64__)
    static const bool s_bAvx2 = [] {
        __builtin_cpu_init();
        return bool(__builtin_cpu_supports("avx2"));
    }();
    return s_bAvx2;
#else
    return false;
#endif
}

// A member's place in its object, as an address: a gather through objects' addresses (scale 1)
// with it as base reads that member of each.
template <class tdObject, class tdClass, class tdField>
inline const tdField *fn_pMemberPlace(const tdObject *_po, tdField tdClass::*_pField)
{
    return reinterpret_cast<const tdField *>(reinterpret_cast<std::uintptr_t>(&(_po->*_pField)) -
                                             reinterpret_cast<std::uintptr_t>(_po));
}

// Where x lies between a and b, clamped to [0, 1]; an empty interval is a step (a sprint line
// without launch distance), never 0 / 0.
inline f32x fn_fRatio(f32x _fX, f32x _fA, f32x _fB)
{
    if (_fB == _fA)
        return _fX <= _fA ? 0.0f : 1.0f;
    return std::clamp((_fX - _fA) / (_fB - _fA), 0.0f, 1.0f);
}

// (1 - t) a + t b.
inline f32x fn_fLerp(f32x _fT, f32x _fA, f32x _fB)
{
    return (1.0f - _fT) * _fA + _fT * _fB;
}

// fn_fLerp(t, 0, b) for a t that fn_fRatio gives (in [-0, 1] or NaN), bit for bit in fewer steps:
// there (1 - t) * 0 is +0 (or t's NaN), so the blend is t b + 0, the +0 turning a -0 product into
// the +0 the blend gives.
inline f32x fn_fLerpFromZero(f32x _fT, f32x _fB)
{
    return _fT * _fB + 0.0f;
}

// fn_fLerp(1, 1, b) bit for bit, for any b: (1 - 1) * 1 is +0 and 1 * b is b (a NaN's sign and
// payload kept), so the blend is b + 0, the +0 turning a -0 into +0 as the blend does.
inline f32x fn_fLerpToEndFromOne(f32x _fB)
{
    return _fB + 0.0f;
}

// Four lanes of single floats and their masks, for the loops that work out several riders'
// values side by side: each lane's operations are the scalar ones, in the same order, so each
// lane gives the scalar bits.
typedef f32x tdF4 __attribute__((vector_size(16)));
typedef i32x tdI4 __attribute__((vector_size(16)));
// Eight and sixteen lanes, for the loops that also run wider where the processor allows it:
// only functions compiled for AVX2 or AVX-512 work on them.
typedef f32x tdF8 __attribute__((vector_size(32)));
typedef i32x tdI8 __attribute__((vector_size(32)));
typedef f32x tdF16 __attribute__((vector_size(64)));
typedef i32x tdI16 __attribute__((vector_size(64)));
inline tdF4 fn_f4Load(const f32x *_pf)
{
    tdF4 f;
    std::memcpy(&f, _pf, sizeof(f));
    return f;
}
inline tdI4 fn_i4Load(const i32x *_pi)
{
    tdI4 i;
    std::memcpy(&i, _pi, sizeof(i));
    return i;
}
inline tdF4 fn_f4Splat(f32x _f)
{
    return tdF4{_f, _f, _f, _f};
}
inline tdI4 fn_i4Splat(i32x _i)
{
    return tdI4{_i, _i, _i, _i};
}
// Lane by lane: the first value where the mask is set, the second elsewhere.
inline tdF4 fn_f4Pick(tdI4 _iMask, tdF4 _fTrue, tdF4 _fFalse)
{
    return tdF4((_iMask & tdI4(_fTrue)) | (~_iMask & tdI4(_fFalse)));
}
inline tdI4 fn_i4Pick(tdI4 _iMask, tdI4 _iTrue, tdI4 _iFalse)
{
    return (_iMask & _iTrue) | (~_iMask & _iFalse);
}
inline tdF4 fn_f4Abs(tdF4 _f)
{
    return tdF4(tdI4(_f) & fn_i4Splat(0x7FFFFFFF));
}
// Lane by lane square roots, each correctly rounded like std::sqrt's.
inline tdF4 fn_f4Sqrt(tdF4 _f)
{
#if defined(__SSE__)
    return tdF4(_mm_sqrt_ps(__m128(_f)));
#else
    return tdF4{std::sqrt(_f[0]), std::sqrt(_f[1]), std::sqrt(_f[2]), std::sqrt(_f[3])};
#endif
}
} // namespace IRS2_RaceMath
