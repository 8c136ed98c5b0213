// The road width of a route spline at a position, as CSpline::fnGetRoadWidth answers it, with the
// three coordinates of each edge worked side by side: every rider asks it where he moves to, and
// the groups ask it again. Each lane makes the scalar operations in their order, so the answer
// has the same bits.
#pragma once
#include "platform/Types.h"
#include "stagebuilder/Spline.h"
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

inline f32x IRS2_fn_fGetRoadWidth(const CSpline &_roRoute, f32x _fPosition)
{
#if defined(__SSE__)
    // Without points or on a start ramp (which lifts the edges) the spline answers itself.
    if (_roRoute.m_iNbPoints == 0 || _roRoute.m_bStartRamp)
        return _roRoute.fnGetRoadWidth(_fPosition);
    // The clamp to [0, length] (NaN gives 0) and the segment of the curve rule.
    f32x fX = _roRoute.m_fLength < _fPosition ? _roRoute.m_fLength : _fPosition;
    fX = fX > 0.0f ? fX : 0.0f;
    const f32x fU = fX / CStageConstant::m_fSplineSample;
    i32x i = i32x(fU);
    if (i > _roRoute.m_iNbPoints - 1)
        i = _roRoute.m_iNbPoints - 1;
    const f32x fT = fU - f32x(i);
    const f32x fT2 = fT * fT;
    const size_t uiIndex = size_t(i);
    // x and y from one 8-byte load, z into the third lane; the fourth lane stays 0.
    const auto fn_xLoad = [](const NiPoint3 &_rk) {
        return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(&_rk.x)), _mm_load_ss(&_rk.z));
    };
    const __m128 xT2 = _mm_set1_ps(fT2), xT = _mm_set1_ps(fT);
    const __m128 xRight = _mm_add_ps(_mm_add_ps(_mm_mul_ps(fn_xLoad(_roRoute.m_a_kRightA[uiIndex]), xT2),
                                                _mm_mul_ps(fn_xLoad(_roRoute.m_a_kRightB[uiIndex]), xT)),
                                     fn_xLoad(_roRoute.m_a_kRightC[uiIndex]));
    const __m128 xLeft = _mm_add_ps(_mm_add_ps(_mm_mul_ps(fn_xLoad(_roRoute.m_a_kLeftA[uiIndex]), xT2),
                                               _mm_mul_ps(fn_xLoad(_roRoute.m_a_kLeftB[uiIndex]), xT)),
                                    fn_xLoad(_roRoute.m_a_kLeftC[uiIndex]));
    const __m128 xD = _mm_sub_ps(xRight, xLeft);
    const __m128 xSquare = _mm_mul_ps(xD, xD);
    // (x² + y²) + z², in the scalar order.
    const __m128 xSum = _mm_add_ss(_mm_add_ss(xSquare, _mm_shuffle_ps(xSquare, xSquare, 0x55)),
                                   _mm_movehl_ps(xSquare, xSquare));
    const f32x fWidth = _mm_cvtss_f32(_mm_sqrt_ss(xSum));
    if (!(fWidth >= 0.01f && fWidth < 1000.0f))
        return _roRoute.fnGetRoadWidth(_fPosition); // raises the spline's warning once
    return fWidth;
#else
    return _roRoute.fnGetRoadWidth(_fPosition);
#endif
}
