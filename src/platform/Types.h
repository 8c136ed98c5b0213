// The fixed-width number types every module uses (i32x, ui32x, ui8x, f32x, ...).
#pragma once
#include <cstdint>
#include <cstddef>

typedef int8_t i8x;
typedef uint8_t ui8x;
typedef int16_t i16x;
typedef uint16_t ui16x;
typedef int32_t i32x;
typedef uint32_t ui32x;
typedef int64_t i64x;
typedef uint64_t ui64x;
typedef float f32x;
typedef double f64x;
