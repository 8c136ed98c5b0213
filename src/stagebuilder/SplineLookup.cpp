// The route spline's lookups by distance (the hottest are inline in the header) and its one
// writer, the track recorder. Nothing here allocates or searches: each lookup clamps,
// truncates and reads contiguous arrays.
#include "basic/Assert.h"
#include "stagebuilder/Spline.h"
#include <cmath>

namespace
{
// Each width warning is raised once per program run.
bool s_bWarnNarrow = true;
bool s_bWarnWide = true;

} // namespace

// Re-arms both latches, so each width warning can be raised once more after this call.
void CSpline::s_fn_vResetWarnings()
{
    s_bWarnNarrow = true;
    s_bWarnWide = true;
}

void CSpline::s_fn_vWarnWidth(f32x _fWidth)
{
    // A latch drops at its first hit. Exactly 0.01 passes, exactly 1000 warns, and a NaN width
    // fails both comparisons and stays silent.
    if (_fWidth < 0.01f && s_bWarnNarrow)
    {
        s_bWarnNarrow = false;
        ZV_ASSERT(false, "The spline has a problem: the road makes less than one centimeter!");
    }
    if (_fWidth >= 1000.0f && s_bWarnWide)
    {
        s_bWarnWide = false;
        ZV_ASSERT(false, "The spline has a problem: the road makes more than one kilometer!");
    }
}

void CSpline::m_fn_vLiftRamp(f32x _fClamped, NiPoint3 *_pkRight, NiPoint3 *_pkLeft) const
{
    // The platform and the ramp of a time-trial start: one raised line in the road's middle.
    const f32x fB = _fClamped - 0.6f;
    f32x fLift;
    // Full height before the ramp start, then a straight fall to zero at its end. With height 1,
    // start 10 and end 14, position 12.6 gives fB = 12 and a lift of 0.5. If start and end
    // coincide, the dividing branch is never reached.
    if (fB < m_fRampStart)
        fLift = m_fRampHeight;
    else if (fB < m_fRampEnd)
        fLift = m_fRampHeight * (1.0f - (fB - m_fRampStart) / (m_fRampEnd - m_fRampStart));
    else
        return;
    if (_pkRight)
        _pkRight->z += fLift;
    if (_pkLeft)
        _pkLeft->z += fLift;
    // Merging comes after the lift, so the midpoint is already raised. Past the ramp the early
    // return leaves both edges apart.
    if (_pkRight && _pkLeft)
    {
        const NiPoint3 kMid((_pkRight->x + _pkLeft->x) * 0.5f, (_pkRight->y + _pkLeft->y) * 0.5f,
                            (_pkRight->z + _pkLeft->z) * 0.5f);
        *_pkRight = kMid;
        *_pkLeft = kMid;
    }
}

f32x CSpline::fnGetAltitude(f32x _fPosition) const
{
    if (m_iNbPoints == 0)
        return 0.0f;
    i32x i;
    f32x fT;
    m_fn_vSampleIndex(m_fn_fClamp(_fPosition), i, fT);
    const NiPoint3 &rkA = m_a_kRightA[size_t(i)], &rkB = m_a_kRightB[size_t(i)], &rkC = m_a_kRightC[size_t(i)];
    // Height comes from the right edge's quadratic alone; the start ramp's lift is not added here.
    const f32x fZ = 5.0f * (rkA.z * fT * fT + rkB.z * fT + rkC.z);
    ZV_ASSERT(fZ >= -1200.0f && fZ <= 6000.0f, "Error on altitude.");
    return fZ;
}

void CSpline::fnGetCurvature(f32x _fPosition, f32x *_pfRight, f32x *_pfLeft) const
{
    if (m_iNbPoints == 0)
    {
        if (_pfRight)
            *_pfRight = 0.0f;
        if (_pfLeft)
            *_pfLeft = 0.0f;
        return;
    }
    i32x i;
    f32x fT;
    m_fn_vCurveIndex(m_fn_fClamp(_fPosition), i, fT);
    // Reads entry i + 1, so m_fn_vCurveIndex must leave i short of the last entry. Values 0.02 and
    // 0.06 at fT = 0.25 give 0.03.
    if (_pfRight)
        *_pfRight = (1.0f - fT) * m_a_fRightCurvature[size_t(i)] + fT * m_a_fRightCurvature[size_t(i + 1)];
    if (_pfLeft)
        *_pfLeft = (1.0f - fT) * m_a_fLeftCurvature[size_t(i)] + fT * m_a_fLeftCurvature[size_t(i + 1)];
}

f32x CSpline::fnGetCurveFactorAhead(f32x _fPosition) const
{
    if (m_iNbPoints == 0)
        return 0.5f;
    // The 5 is added before clamping, so the look-ahead cannot leave the clamped range.
    return m_fn_fSampleLerp(m_a_fCurveFactor, m_fn_fClamp(_fPosition + 5.0f));
}

i32x CSpline::fnRecordTrackValue(i32x _iRow, f32x _fPosition, f32x _fValue)
{
    ZV_ASSERT(_iRow == 0 || _iRow == 1, "track row is 0 or 1");
    if (m_iNbPoints == 0 || (_iRow != 0 && _iRow != 1))
        return 0;
    std::vector<f32x> &rvecTrack = m_a_fTrack[_iRow];
    const f32x fX = m_fn_fClamp(_fPosition);
    const i32x iFirst = m_a_iTrackLast[_iRow];
    const f32x fStart = rvecTrack[size_t(iFirst)];
    i32x iEnd;
    f32x fT;
    m_fn_vSampleIndex(fX, iEnd, fT);
    const f32x fD = 1.0f / m_fSamplesPerMeter;
    const f32x fRun = fX - f32x(iFirst) * fD;
    if (fRun == 0.0f)
    {
        // No run to draw a line over: the last written sample keeps its value.
        m_a_iTrackLast[_iRow] = iEnd;
        return iEnd;
    }
    // Value change per sample. With samples 2 m apart, iFirst 10 holding 1, and 3.5 recorded at 25
    // m, fRun is 5 and the step 1. Samples 10 to 13 become 1, 2, 3, 4; writing one past iEnd makes
    // interpolation at 25 m return 3.5.
    const f32x fStep = (_fValue - fStart) * fD / fRun;
    for (i32x k = 0; iFirst + k <= iEnd + 1 && iFirst + k < m_iNbPoints; ++k)
        rvecTrack[size_t(iFirst + k)] = fStart + f32x(k) * fStep;
    // The next line starts from this sample's stored value, which keeps successive runs joined.
    m_a_iTrackLast[_iRow] = iEnd;
    return iEnd;
}

f32x CSpline::fnGetRoutePercentage(f32x _fPosition) const
{
    // Needs at least one race mark: front and back are undefined on an empty vector.
    const f32x fFirst = m_vecRaceMarks.front();
    const f32x fLast = m_vecRaceMarks.back();
    // Negated so that NaN also returns 0.
    if (!(_fPosition >= fFirst))
        return 0.0f;
    if (_fPosition >= fLast || fLast <= fFirst)
        return 100.0f;
    return (_fPosition - fFirst) * 100.0f / (fLast - fFirst);
}

f32x CSpline::m_fn_fGetPercentageDone(f32x _fPosition) const
{
    if (!(_fPosition > 0.0f))
        return 0.0f;
    // A zero length also ends here, so the division below never sees it.
    if (_fPosition >= m_fLength)
        return 100.0f;
    return 100.0f * _fPosition / m_fLength;
}
