// The route spline of the stage being raced: the two road-edge curves as chains of quadratic
// segments one route sample long, with per-sample curvature, curve factor, direction change,
// paved flags, the race marks, the time-trial start ramp and two tracks the race fills.
// Built once per race from the stage description; the lookups (SplineLookup.cpp) run for
// every rider on every physics step, so they are a clamp, a truncation and a few products.
#pragma once
#include "basic/Assert.h"
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"
#include "stagebuilder/StageConstant.h"
#include <cmath>
#include <utility>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class StageData;

class CSpline
{
public:
    // Fewer control pairs give an empty spline of length 0 whose lookups answer a level,
    // straight, unpaved road.
    static const i32x ms_iMinControlPairs = 6;

    CSpline(const StageData *_poStage, i32x _bMiniRace);
    ~CSpline();
    CSpline(const CSpline &) = delete;
    CSpline &operator=(const CSpline &) = delete;

    // Lookups by distance along the route (clamped to [0, m_fLength]).
    void fnGetPositions(f32x _fPosition, NiPoint3 *_pkRight, NiPoint3 *_pkLeft) const;
    void fnGetDirections(f32x _fPosition, NiPoint3 *_pkRight, NiPoint3 *_pkLeft) const;
    f32x fnGetRoadWidth(f32x _fPosition) const;
    f32x fnGetAltitude(f32x _fPosition) const;
    f32x fnGetSlope(f32x _fPosition) const;
    i32x fnIsPaved(f32x _fPosition) const;
    // fnGetSlope and fnIsPaved at one position, with one sample lookup.
    void fnGetSlopeAndPaved(f32x _fPosition, f32x &_rfSlope, i32x &_riPaved) const;
    // fnGetRoadWidth and fnGetSlopeAndPaved at one position, the same answers with the distance
    // clamped and the spline's emptiness tested once: every rider asks all three where he moves to.
    void fnGetRoadWidthSlopeAndPaved(f32x _fPosition, f32x &_rfWidth, f32x &_rfSlope, i32x &_riPaved) const;
    // fnGetRoadWidthSlopeAndPaved in two halves, for a caller that makes many answers before it
    // uses them: the distance between the edges with the slope and the paved flag, false where
    // this road's width goes the plain way (no points, a start ramp) and none is made; then,
    // where it is used, the width with fnGetRoadWidth's check.
    bool fnGetEdgeDistanceSlopeAndPavedAhead(f32x _fPosition, f32x &_rfDistance, f32x &_rfSlope, i32x &_riPaved) const;
#if defined(__SSE2__)
    // fnGetEdgeDistanceSlopeAndPavedAhead at four positions at once, the same answers bit for
    // bit (false, none made, where it makes none): the clamps, indices and square roots four at
    // a time, each position's points worked as one makes them.
    bool fnGetEdgeDistancesSlopesAndPavedAhead4(const f32x (&_ra4_fPosition)[4], f32x (&_ra4_fDistance)[4],
                                                f32x (&_ra4_fSlope)[4], i32x (&_ra4_iPaved)[4]) const;
#endif
    static f32x fnCheckedRoadWidth(f32x _fDistance) { return s_fn_fCheckedWidth(_fDistance); }
    void fnGetCurvature(f32x _fPosition, f32x *_pfRight, f32x *_pfLeft) const;
    f32x fnGetCurveFactorAhead(f32x _fPosition) const;
    f32x fnGetDirectionChangeAhead(f32x _fPosition) const;
    // fnGetDirectionChangeAhead for many positions in a row while the spline stays as it is:
    // its fields are read once (a caller writing floats meanwhile would make the compiler read
    // them again for every position), each answer the same operations on the same values.
    struct SDirectionChangeReader
    {
        const f32x *m_pfValues;
        f32x m_fLength;
        f32x m_fSamplesPerMeter;
        i32x m_iNbPoints;
        f32x operator()(f32x _fPosition) const;
    };
    SDirectionChangeReader fnGetDirectionChangeReader() const
    {
        return {m_a_fDirectionChange.data(), m_fLength, m_fSamplesPerMeter, m_iNbPoints};
    }
    i32x fnRecordTrackValue(i32x _iRow, f32x _fPosition, f32x _fValue);
    f32x fnGetTrackValue(i32x _iRow, f32x _fPosition) const;
    // Share of the race between the first and the last mark, and share of the whole route, 0..100.
    f32x fnGetRoutePercentage(f32x _fPosition) const;
    f32x m_fn_fGetPercentageDone(f32x _fPosition) const;

    f32x fnGetLength() const { return m_fLength; }
    // Tests: the two road-width warnings may be raised once more.
    static void s_fn_vResetWarnings();

    // Paved flag of every sample: sections in route order, sample j at j x sample length.
    static void s_fn_vComputePavedFlags(const std::vector<std::pair<f32x, f32x>> &_rvecSections, f32x _fSampleLength,
                                        i32x _iNbSamples, std::vector<i32x> &_rvecFlags);

    f32x m_fLength;
    i32x m_iNbPoints;
    std::vector<f32x> m_vecRaceMarks;
    std::vector<f32x> m_a_fTrack[2];
    f32x m_fSamplesPerMeter;
    f32x m_fSampleLength;
    i32x m_a_iTrackLast[2];
    std::vector<NiPoint3> m_a_kRightC, m_a_kRightB, m_a_kRightA;
    std::vector<NiPoint3> m_a_kLeftC, m_a_kLeftB, m_a_kLeftA;
    std::vector<i32x> m_a_iPaved;
    i32x m_bHasPavedSections;
    std::vector<CStageSprintPtr> m_poSprints;
    std::vector<f32x> m_a_fRightCurvature;
    std::vector<f32x> m_a_fLeftCurvature;
    std::vector<f32x> m_a_fCurveFactor;
    std::vector<f32x> m_a_fDirectionChange;
    bool m_bStartRamp;
    f32x m_fRampStart;
    f32x m_fRampEnd;
    f32x m_fRampHeight;

private:
    void m_fn_vComputeRaceMarks(const StageData *_poStage, i32x _bMiniRace);
    void m_fn_vComputeCurvatures();
    void m_fn_vComputeDirectionChange();
    // Clamps a distance to [0, m_fLength]; NaN gives 0.
    f32x m_fn_fClamp(f32x _fPosition) const
    {
        f32x f = m_fLength < _fPosition ? m_fLength : _fPosition;
        return f > 0.0f ? f : 0.0f;
    }
    // Segment index and parameter by the curve rule (one segment per 2 m) and the sample rule.
    void m_fn_vCurveIndex(f32x _fClamped, i32x &_riIndex, f32x &_rfT) const;
    void m_fn_vSampleIndex(f32x _fClamped, i32x &_riIndex, f32x &_rfT) const;
    f32x m_fn_fSampleLerp(const std::vector<f32x> &_rvecValues, f32x _fClamped) const;
    // The two points of the road's edges at a clamped distance, on a spline with points.
    void m_fn_vEvaluate(f32x _fClamped, NiPoint3 *_pkRight, NiPoint3 *_pkLeft) const;
    void m_fn_vLiftRamp(f32x _fClamped, NiPoint3 *_pkRight, NiPoint3 *_pkLeft) const;
#if defined(__SSE__)
    // The distance between the edges at a clamped distance on a spline with points and no start
    // ramp, unchecked: the three coordinates worked side by side.
    f32x m_fn_fEdgeDistance(f32x _fClamped) const;
#if defined(__SSE__)
    // The squares of the offset between the edges' points of curve _uiIndex at _xT (its square
    // _xT2), x, y and z in the first three lanes, each as the scalar operations make it.
    __m128 m_fn_xEdgeOffsetSquares(size_t _uiIndex, __m128 _xT, __m128 _xT2) const;
#endif
#endif
    // The sample lookups at a clamped distance on a spline with points.
    void m_fn_vSlopeAndPavedAt(f32x _fClamped, f32x &_rfSlope, i32x &_riPaved) const;
    // Raises each road-width warning once per program run.
    static void s_fn_vWarnWidth(f32x _fWidth);
    // The width as it stands, warned of where it is out of the sensible range.
    static f32x s_fn_fCheckedWidth(f32x _fWidth)
    {
        if (!(_fWidth >= 0.01f && _fWidth < 1000.0f))
            s_fn_vWarnWidth(_fWidth);
        return _fWidth;
    }
    // A direction made unit length, left as it is when too short to tell; a segment's tangent.
    static void s_fn_vNormalize(NiPoint3 &_rkVector);
    // What a spline without points answers for both edges: the origin.
    static void s_fn_vAnswerNoRoad(NiPoint3 *_pkRight, NiPoint3 *_pkLeft);
    static NiPoint3 s_fn_kDerivative(const NiPoint3 &_rkA, const NiPoint3 &_rkB, f32x _fT);
};

// The lookups every rider makes on every physics step are inline.

inline void CSpline::m_fn_vCurveIndex(f32x _fClamped, i32x &_riIndex, f32x &_rfT) const
{
    const f32x fU = _fClamped / CStageConstant::m_fSplineSample;
    i32x i = i32x(fU);
    if (i > m_iNbPoints - 1)
        i = m_iNbPoints - 1;
    _riIndex = i;
    _rfT = fU - f32x(i);
}

inline void CSpline::m_fn_vSampleIndex(f32x _fClamped, i32x &_riIndex, f32x &_rfT) const
{
    const f32x fU = _fClamped * m_fSamplesPerMeter;
    i32x i = i32x(fU);
    // Rounding may not carry the index past the second-last sample: i + 1 is read too.
    if (i > m_iNbPoints - 2)
        i = m_iNbPoints - 2;
    _riIndex = i;
    _rfT = fU - f32x(i);
}

inline f32x CSpline::m_fn_fSampleLerp(const std::vector<f32x> &_rvecValues, f32x _fClamped) const
{
    i32x i;
    f32x fT;
    m_fn_vSampleIndex(_fClamped, i, fT);
    return (1.0f - fT) * _rvecValues[size_t(i)] + fT * _rvecValues[size_t(i + 1)];
}

inline void CSpline::m_fn_vEvaluate(f32x _fClamped, NiPoint3 *_pkRight, NiPoint3 *_pkLeft) const
{
    i32x i;
    f32x fT;
    m_fn_vCurveIndex(_fClamped, i, fT);
    const f32x fT2 = fT * fT;
    if (_pkRight)
    {
        const NiPoint3 &rkA = m_a_kRightA[size_t(i)], &rkB = m_a_kRightB[size_t(i)], &rkC = m_a_kRightC[size_t(i)];
        *_pkRight = NiPoint3(rkA.x * fT2 + rkB.x * fT + rkC.x, rkA.y * fT2 + rkB.y * fT + rkC.y, rkA.z * fT2 + rkB.z * fT + rkC.z);
    }
    if (_pkLeft)
    {
        const NiPoint3 &rkA = m_a_kLeftA[size_t(i)], &rkB = m_a_kLeftB[size_t(i)], &rkC = m_a_kLeftC[size_t(i)];
        *_pkLeft = NiPoint3(rkA.x * fT2 + rkB.x * fT + rkC.x, rkA.y * fT2 + rkB.y * fT + rkC.y, rkA.z * fT2 + rkB.z * fT + rkC.z);
    }
}

inline void CSpline::fnGetPositions(f32x _fPosition, NiPoint3 *_pkRight, NiPoint3 *_pkLeft) const
{
    if (m_iNbPoints == 0)
    {
        s_fn_vAnswerNoRoad(_pkRight, _pkLeft);
        return;
    }
    const f32x fX = m_fn_fClamp(_fPosition);
    m_fn_vEvaluate(fX, _pkRight, _pkLeft);
    if (m_bStartRamp)
        m_fn_vLiftRamp(fX, _pkRight, _pkLeft);
}

inline void CSpline::s_fn_vAnswerNoRoad(NiPoint3 *_pkRight, NiPoint3 *_pkLeft)
{
    if (_pkRight)
        *_pkRight = NiPoint3(0.0f, 0.0f, 0.0f);
    if (_pkLeft)
        *_pkLeft = NiPoint3(0.0f, 0.0f, 0.0f);
}

inline void CSpline::s_fn_vNormalize(NiPoint3 &_rkVector)
{
    const f32x fLength = std::sqrt(_rkVector.x * _rkVector.x + _rkVector.y * _rkVector.y + _rkVector.z * _rkVector.z);
    if (fLength >= 0.0001f)
        _rkVector = NiPoint3(_rkVector.x / fLength, _rkVector.y / fLength, _rkVector.z / fLength);
}

inline NiPoint3 CSpline::s_fn_kDerivative(const NiPoint3 &_rkA, const NiPoint3 &_rkB, f32x _fT)
{
    return NiPoint3(2.0f * _rkA.x * _fT + _rkB.x, 2.0f * _rkA.y * _fT + _rkB.y, 2.0f * _rkA.z * _fT + _rkB.z);
}

inline void CSpline::fnGetDirections(f32x _fPosition, NiPoint3 *_pkRight, NiPoint3 *_pkLeft) const
{
    if (m_iNbPoints == 0)
    {
        s_fn_vAnswerNoRoad(_pkRight, _pkLeft);
        return;
    }
    const f32x fX = m_fn_fClamp(_fPosition);
    i32x i;
    f32x fT;
    m_fn_vCurveIndex(fX, i, fT);
    if (_pkRight)
    {
        *_pkRight = s_fn_kDerivative(m_a_kRightA[size_t(i)], m_a_kRightB[size_t(i)], fT);
        s_fn_vNormalize(*_pkRight);
    }
    if (_pkLeft)
    {
        *_pkLeft = s_fn_kDerivative(m_a_kLeftA[size_t(i)], m_a_kLeftB[size_t(i)], fT);
        s_fn_vNormalize(*_pkLeft);
    }
    if (!m_bStartRamp)
        return;

    const f32x fS = m_fRampStart, fE = m_fRampEnd;
    if (fX < fS - 0.6f || fX > fE + 0.4f)
        return;
    f32x fWeight = 1.0f;
    if (fX <= fS + 0.4f)
        fWeight = fX - (fS - 0.6f);
    else if (fX >= fE - 0.6f)
        fWeight = 1.0f - (fX - (fE - 0.6f));
    const f32x fDrop = fWeight * m_fRampHeight / (fE - fS);
    if (_pkRight)
    {
        _pkRight->z -= fDrop;
        s_fn_vNormalize(*_pkRight);
    }
    if (_pkLeft)
    {
        _pkLeft->z -= fDrop;
        s_fn_vNormalize(*_pkLeft);
    }
}

#if defined(__SSE__)
inline __m128 CSpline::m_fn_xEdgeOffsetSquares(size_t _uiIndex, __m128 _xT, __m128 _xT2) const
{
    // x and y from one 8-byte load, z into the third lane; the fourth lane stays 0.
    const auto fn_xLoad = [](const NiPoint3 &_rk) {
        return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(&_rk.x)), _mm_load_ss(&_rk.z));
    };
    const __m128 xRight = _mm_add_ps(_mm_add_ps(_mm_mul_ps(fn_xLoad(m_a_kRightA[_uiIndex]), _xT2),
                                                _mm_mul_ps(fn_xLoad(m_a_kRightB[_uiIndex]), _xT)),
                                     fn_xLoad(m_a_kRightC[_uiIndex]));
    const __m128 xLeft = _mm_add_ps(_mm_add_ps(_mm_mul_ps(fn_xLoad(m_a_kLeftA[_uiIndex]), _xT2),
                                               _mm_mul_ps(fn_xLoad(m_a_kLeftB[_uiIndex]), _xT)),
                                    fn_xLoad(m_a_kLeftC[_uiIndex]));
    const __m128 xD = _mm_sub_ps(xRight, xLeft);
    return _mm_mul_ps(xD, xD);
}

inline f32x CSpline::m_fn_fEdgeDistance(f32x _fClamped) const
{
    // Each lane makes the scalar operations in their order, so the answer has the plain way's bits.
    i32x i;
    f32x fT;
    m_fn_vCurveIndex(_fClamped, i, fT);
    const __m128 xSquare = m_fn_xEdgeOffsetSquares(size_t(i), _mm_set1_ps(fT), _mm_set1_ps(fT * fT));
    // (x² + y²) + z², in the scalar order.
    const __m128 xSum =
        _mm_add_ss(_mm_add_ss(xSquare, _mm_shuffle_ps(xSquare, xSquare, 0x55)), _mm_movehl_ps(xSquare, xSquare));
    return _mm_cvtss_f32(_mm_sqrt_ss(xSum));
}
#endif

inline f32x CSpline::fnGetRoadWidth(f32x _fPosition) const
{
#if defined(__SSE__)
    // Every rider asks it where he moves to. The start ramp lifts the edges and goes the plain way.
    if (m_iNbPoints != 0 && !m_bStartRamp)
    {
        return s_fn_fCheckedWidth(m_fn_fEdgeDistance(m_fn_fClamp(_fPosition)));
    }
#endif
    NiPoint3 kRight, kLeft;
    fnGetPositions(_fPosition, &kRight, &kLeft);
    const f32x fX = kRight.x - kLeft.x, fY = kRight.y - kLeft.y, fZ = kRight.z - kLeft.z;
    const f32x fWidth = std::sqrt(fX * fX + fY * fY + fZ * fZ);
    return m_iNbPoints != 0 ? s_fn_fCheckedWidth(fWidth) : fWidth;
}

inline f32x CSpline::fnGetSlope(f32x _fPosition) const
{
    if (m_iNbPoints == 0)
        return 0.0f;
    i32x i;
    f32x fT;
    m_fn_vSampleIndex(m_fn_fClamp(_fPosition), i, fT);
    return m_fSamplesPerMeter * m_a_kLeftB[size_t(i)].z;
}

inline i32x CSpline::fnIsPaved(f32x _fPosition) const
{
    if (m_iNbPoints == 0)
        return 0;
    i32x i;
    f32x fT;
    m_fn_vSampleIndex(m_fn_fClamp(_fPosition), i, fT);
    return m_a_iPaved[size_t(i)];
}

// Read by every group for each of its riders, every step.
inline f32x CSpline::fnGetDirectionChangeAhead(f32x _fPosition) const
{
    if (m_iNbPoints == 0)
        return 0.0f;
    return m_fn_fSampleLerp(m_a_fDirectionChange, m_fn_fClamp(_fPosition + 5.0f));
}

inline f32x CSpline::SDirectionChangeReader::operator()(f32x _fPosition) const
{
    if (m_iNbPoints == 0)
        return 0.0f;
    // m_fn_fClamp, m_fn_vSampleIndex and m_fn_fSampleLerp on the copied fields.
    const f32x fAhead = _fPosition + 5.0f;
    const f32x fLimited = m_fLength < fAhead ? m_fLength : fAhead;
    const f32x fClamped = fLimited > 0.0f ? fLimited : 0.0f;
    const f32x fU = fClamped * m_fSamplesPerMeter;
    i32x i = i32x(fU);
    if (i > m_iNbPoints - 2)
        i = m_iNbPoints - 2;
    const f32x fT = fU - f32x(i);
    return (1.0f - fT) * m_pfValues[i] + fT * m_pfValues[i + 1];
}

inline void CSpline::m_fn_vSlopeAndPavedAt(f32x _fClamped, f32x &_rfSlope, i32x &_riPaved) const
{
    i32x i;
    f32x fT;
    m_fn_vSampleIndex(_fClamped, i, fT);
    _rfSlope = m_fSamplesPerMeter * m_a_kLeftB[size_t(i)].z;
    _riPaved = m_a_iPaved[size_t(i)];
}

inline void CSpline::fnGetSlopeAndPaved(f32x _fPosition, f32x &_rfSlope, i32x &_riPaved) const
{
    if (m_iNbPoints == 0)
    {
        _rfSlope = 0.0f;
        _riPaved = 0;
        return;
    }
    m_fn_vSlopeAndPavedAt(m_fn_fClamp(_fPosition), _rfSlope, _riPaved);
}

inline void CSpline::fnGetRoadWidthSlopeAndPaved(f32x _fPosition, f32x &_rfWidth, f32x &_rfSlope, i32x &_riPaved) const
{
#if defined(__SSE__)
    if (m_iNbPoints != 0 && !m_bStartRamp)
    {
        const f32x fClamped = m_fn_fClamp(_fPosition);
        _rfWidth = s_fn_fCheckedWidth(m_fn_fEdgeDistance(fClamped));
        m_fn_vSlopeAndPavedAt(fClamped, _rfSlope, _riPaved);
        return;
    }
#endif
    _rfWidth = fnGetRoadWidth(_fPosition);
    fnGetSlopeAndPaved(_fPosition, _rfSlope, _riPaved);
}

inline bool CSpline::fnGetEdgeDistanceSlopeAndPavedAhead(f32x _fPosition, f32x &_rfDistance, f32x &_rfSlope,
                                                         i32x &_riPaved) const
{
#if defined(__SSE__)
    if (m_iNbPoints != 0 && !m_bStartRamp)
    {
        const f32x fClamped = m_fn_fClamp(_fPosition);
        _rfDistance = m_fn_fEdgeDistance(fClamped);
        m_fn_vSlopeAndPavedAt(fClamped, _rfSlope, _riPaved);
        return true;
    }
#endif
    return false;
}

#if defined(__SSE2__)
inline bool CSpline::fnGetEdgeDistancesSlopesAndPavedAhead4(const f32x (&_ra4_fPosition)[4], f32x (&_ra4_fDistance)[4],
                                                           f32x (&_ra4_fSlope)[4], i32x (&_ra4_iPaved)[4]) const
{
    if (m_iNbPoints == 0 || m_bStartRamp)
        return false;
    // m_fn_fClamp lane by lane: minps and maxps answer their second operand where the first
    // does not win its comparison, NaN included.
    const __m128 xClamped =
        _mm_max_ps(_mm_min_ps(_mm_set1_ps(m_fLength), _mm_loadu_ps(_ra4_fPosition)), _mm_setzero_ps());
    // m_fn_vCurveIndex and m_fn_vSampleIndex lane by lane.
    const auto fn_xLimited = [](__m128i _xIndex, i32x _iLast) {
        const __m128i xLast = _mm_set1_epi32(_iLast), xPast = _mm_cmpgt_epi32(_xIndex, xLast);
        return _mm_or_si128(_mm_and_si128(xPast, xLast), _mm_andnot_si128(xPast, _xIndex));
    };
    const __m128 xU = _mm_div_ps(xClamped, _mm_set1_ps(CStageConstant::m_fSplineSample));
    const __m128i xCurve = fn_xLimited(_mm_cvttps_epi32(xU), m_iNbPoints - 1);
    const __m128 xT = _mm_sub_ps(xU, _mm_cvtepi32_ps(xCurve));
    const __m128 xT2 = _mm_mul_ps(xT, xT);
    const __m128i xSample = fn_xLimited(_mm_cvttps_epi32(_mm_mul_ps(xClamped, _mm_set1_ps(m_fSamplesPerMeter))), m_iNbPoints - 2);
    alignas(16) i32x a4_iCurve[4], a4_iSample[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(a4_iCurve), xCurve);
    _mm_store_si128(reinterpret_cast<__m128i *>(a4_iSample), xSample);
    // Each position's squared edge offsets as m_fn_fEdgeDistance makes them.
    const auto fn_xSquare = [&](i32x _k, __m128 _xT, __m128 _xT2) {
        return m_fn_xEdgeOffsetSquares(size_t(a4_iCurve[_k]), _xT, _xT2);
    };
    __m128 xX = fn_xSquare(0, _mm_shuffle_ps(xT, xT, 0x00), _mm_shuffle_ps(xT2, xT2, 0x00));
    __m128 xY = fn_xSquare(1, _mm_shuffle_ps(xT, xT, 0x55), _mm_shuffle_ps(xT2, xT2, 0x55));
    __m128 xZ = fn_xSquare(2, _mm_shuffle_ps(xT, xT, 0xAA), _mm_shuffle_ps(xT2, xT2, 0xAA));
    __m128 xW = fn_xSquare(3, _mm_shuffle_ps(xT, xT, 0xFF), _mm_shuffle_ps(xT2, xT2, 0xFF));
    // The four positions' x, y and z squares side by side: (x² + y²) + z², in the scalar order.
    _MM_TRANSPOSE4_PS(xX, xY, xZ, xW);
    _mm_storeu_ps(_ra4_fDistance, _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(xX, xY), xZ)));
    for (i32x k = 0; k < 4; ++k)
    {
        const size_t uiSample = size_t(a4_iSample[k]);
        _ra4_fSlope[k] = m_fSamplesPerMeter * m_a_kLeftB[uiSample].z;
        _ra4_iPaved[k] = m_a_iPaved[uiSample];
    }
    return true;
}
#endif

inline f32x CSpline::fnGetTrackValue(i32x _iRow, f32x _fPosition) const
{
    if (m_iNbPoints == 0 || (_iRow != 0 && _iRow != 1))
    {
        ZV_ASSERT(_iRow == 0 || _iRow == 1, "track row is 0 or 1");
        return -1.0f;
    }
    return m_fn_fSampleLerp(m_a_fTrack[_iRow], m_fn_fClamp(_fPosition));
}
