// Road spline: evaluation, arc lengths, the arc-length table and distance-ratio queries.
#include "stagebuilder/RoadSpline.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Shapes a uniform cubic B-spline from a list of points and answers queries on it by curve
// parameter or by share of its length. Control points are stored relative to the first point, so
// evaluation and the length table work in relative coordinates, and the origin is added back for
// world points. Lengths come from recursive chord halving; the table sums them per segment on
// first need, and the distance query searches it, then refines inside one segment. Nothing here
// resets the table, whole length or cached answer, so the control points must stay as constructed.
bool fn_bFinite(const NiPoint3 &_rkP)
{
    return std::isfinite(_rkP.x) && std::isfinite(_rkP.y) && std::isfinite(_rkP.z);
}
} // namespace

CRoadSpline::CRoadSpline(i32x _iOrder, f32x _fParameter, const std::vector<NiPoint3> &_rvecPoints)
    : m_kOrigin(_rvecPoints.empty() ? NiPoint3::ZERO : _rvecPoints.front()), m_sOrder(i16x(_iOrder)),
      m_sNbControlPoints(0), m_iNbSegments(0), m_fNbSegments(0.0f), m_fParameter(_fParameter), m_fWholeLength(0.0f),
      m_fCachedRatio(-FLT_MAX), m_kCachedPoint(NiPoint3::ZERO), m_fCachedResult(0.0f), m_uiTableSearches(0)
{
    const size_t uiN = std::max<size_t>(_rvecPoints.size(), 1);
    m_a_kControlPoints.reserve(uiN + 4);
    const NiPoint3 kFirst = NiPoint3::ZERO;
    const NiPoint3 kLast = _rvecPoints.empty() ? NiPoint3::ZERO : _rvecPoints.back() - m_kOrigin;
    // Three copies at each end pull the curve onto its end points. N points, from two up, give N +
    // 4 control points and N + 1 segments, so two points give 6 and 3.
    m_a_kControlPoints.insert(m_a_kControlPoints.end(), 3, kFirst);
    for (size_t i = 1; i + 1 < _rvecPoints.size(); ++i)
        m_a_kControlPoints.push_back(_rvecPoints[i] - m_kOrigin);
    m_a_kControlPoints.insert(m_a_kControlPoints.end(), 3, kLast);
    // With one point or none, the two triples have made six equal control points; four are just
    // enough for one valid segment.
    if (_rvecPoints.size() <= 1)
        m_a_kControlPoints.resize(4, kFirst);
    m_sNbControlPoints = i16x(m_a_kControlPoints.size());
    m_iNbSegments = i32x(m_a_kControlPoints.size()) - 3;
    m_fNbSegments = f32x(m_iNbSegments);
}

CRoadSpline::~CRoadSpline() = default;

// Only the index is clamped, not the remainder: with 3 segments, 3.0 gives segment 2 and remainder
// 1.0, the curve's end, while 3.5 extrapolates that same segment at 1.5.
void CRoadSpline::m_fn_vSegment(f32x _fU, i32x &_riA, f32x &_rfB) const
{
    const f32x fFloor = std::floor(_fU);
    // A NaN or far parameter lands on an end segment instead of indexing outside.
    i32x iA = 0;
    if (fFloor >= f32x(m_iNbSegments - 1))
        iA = m_iNbSegments - 1;
    else if (fFloor > 0.0f)
        iA = i32x(fFloor);
    _riA = iA;
    _rfB = _fU - f32x(iA);
}

void CRoadSpline::fnGetPoint(f32x _fU, NiPoint3 *_pkPoint) const
{
    i32x a;
    f32x b;
    m_fn_vSegment(_fU, a, b);
    // At b = 0 the weights fW3 to fW0 are about 0, 1/6, 2/3, 1/6 and at b = 1 about 1/6, 2/3, 1/6,
    // 0, so neighbouring segments meet.
    const f32x fW3 = ms_fK6 * b * b * b;
    const f32x fW2 = ((0.5f - 0.5f * b) * b + 0.5f) * b + ms_fK6;
    const f32x fW1 = (0.5f * b - 1.0f) * b * b + ms_fK23;
    const f32x fW0 = ((0.5f - ms_fK6 * b) * b - 0.5f) * b + ms_fK6;
    const NiPoint3 *pP = &m_a_kControlPoints[size_t(a)];
    for (i32x c = 0; c < 3; ++c)
        (*_pkPoint)[c] = fW3 * pP[3][c] + fW2 * pP[2][c] + fW1 * pP[1][c] + fW0 * pP[0][c];
}

void CRoadSpline::fnGetPointAt(f32x _t, NiPoint3 *_pkPoint) const
{
    ZV_ASSERT(_t>=0.0f, fn_szFormat("out of spline %f", double(_t)));
    ZV_ASSERT(_t<=1.0f, fn_szFormat("out of spline %f", double(_t)));
    fnGetPoint(_t * m_fNbSegments, _pkPoint);
    *_pkPoint += m_kOrigin;
}

void CRoadSpline::fnGetDerivative(f32x _t, NiPoint3 *_pkVector) const
{
    ZV_ASSERT(_t>=0.0f, "out of spline");
    ZV_ASSERT(_t<=1.0f, "out of spline");
    i32x a;
    f32x b;
    m_fn_vSegment(_t * m_fNbSegments, a, b);
    const std::vector<NiPoint3> &rP = m_a_kControlPoints;
    const i32x iN = i32x(rP.size());
    // The tripled point makes the true derivative vanish at the start, so the whole first segment
    // answers with the chord to the first control point more than 1 unit away. If none is that
    // far, the last one serves, and the result may be a null vector.
    if (a == 0)
    {
        for (i32x i = 3; i < iN; ++i)
            if ((rP[size_t(i)] - rP[0]).SqrLength() > 1.0f)
            {
                *_pkVector = rP[size_t(i)] - rP[0];
                return;
            }
        *_pkVector = rP[size_t(iN - 1)] - rP[0];
        return;
    }
    // Mirrors the start case backwards from the end, but still subtracts the earlier point from
    // the later, so the vector keeps pointing forward.
    if (a == m_iNbSegments - 1)
    {
        const NiPoint3 &rkLast = rP[size_t(iN - 1)];
        for (i32x i = 3; i < iN; ++i)
            if ((rkLast - rP[size_t(iN - 1 - i)]).SqrLength() > 1.0f)
            {
                *_pkVector = rkLast - rP[size_t(iN - 1 - i)];
                return;
            }
        *_pkVector = rkLast - rP[0];
        return;
    }
    // The fnGetPoint weights differentiated by b. The rate is per segment, so it is m_fNbSegments
    // times smaller than the rate over _t.
    const f32x fD3 = ms_fK5 * b * b;
    const f32x fD2 = (1.0f - 1.5f * b) * b + 0.5f;
    const f32x fD1 = (1.5f * b - 2.0f) * b;
    const f32x fD0 = (1.0f - ms_fK5 * b) * b - 0.5f;
    const NiPoint3 *pP = &rP[size_t(a)];
    for (i32x c = 0; c < 3; ++c)
        (*_pkVector)[c] = fD3 * pP[3][c] + fD2 * pP[2][c] + fD1 * pP[1][c] + fD0 * pP[0][c];
}

void CRoadSpline::fnGetTangent(f32x _t, NiPoint3 *_pkVector) const
{
    NiPoint3 kResult;
    fnGetDerivative(_t, &kResult);
    ZV_ASSERT(kResult.Length()>0.0f, "null vector");
    kResult.Unitize();
    *_pkVector = kResult;
}

f32x CRoadSpline::fnGetSpeed(f32x _t) const
{
    NiPoint3 kResult;
    fnGetDerivative(_t, &kResult);
    return kResult.Length();
}

f32x CRoadSpline::fnGetArcLength(f32x _fU0, const NiPoint3 &_rkA, f32x _fU1, const NiPoint3 &_rkB, f32x _fChord) const
{
    // Answering 0 for bad input keeps a NaN out of the table's running sums, where it would spoil
    // every later entry.
    if (!fn_bFinite(_rkA) || !fn_bFinite(_rkB) || !std::isfinite(_fU0) || !std::isfinite(_fU1))
    {
        ZV_ASSERT(false, "spline arc length: point not finite, length 0");
        return 0.0f;
    }
    const f32x fLength = m_fn_fArcLength(_fU0, _rkA, _fU1, _rkB, _fChord, 0);
    if (!std::isfinite(fLength))
    {
        ZV_ASSERT(false, "spline arc length: not finite, length 0");
        return 0.0f;
    }
    return fLength;
}

f32x CRoadSpline::m_fn_fArcLength(f32x _fU0, const NiPoint3 &_rkA, f32x _fU1, const NiPoint3 &_rkB, f32x _fChord,
                                  i32x _iDepth) const
{
    f32x c = _fChord;
    if (c == 0.0f)
        c = (_rkA - _rkB).Length();
    if (c < 0.01f)
        return c;
    const f32x m = (_fU0 + _fU1) / 2.0f;
    NiPoint3 kM;
    fnGetPoint(m, &kM);
    const f32x l0 = (_rkA - kM).Length();
    const f32x l1 = (_rkB - kM).Length();
    // The length limit matters on an S-bend, whose midpoint can lie right on the chord: a
    // straight-looking span of 50 is still split to about 25 and then 12.5 before it can be
    // accepted. The depth limit ends spans that never settle.
    if ((std::fabs(c - (l0 + l1)) <= 0.01f && c <= 20.0f) || _iDepth >= ms_iMaxArcDepth || !std::isfinite(c))
        return l0 + l1;
    return m_fn_fArcLength(m, kM, _fU1, _rkB, l1, _iDepth + 1) + m_fn_fArcLength(_fU0, _rkA, m, kM, l0, _iDepth + 1);
}

f32x CRoadSpline::fnGetLength(f32x _fT0, f32x _fT1)
{
    // Only the full range is cached, and 0 means not yet computed, so a spline of zero length is
    // measured on each call.
    const bool bWhole = _fT0 == 0.0f && _fT1 == 1.0f;
    if (bWhole && m_fWholeLength != 0.0f)
        return m_fWholeLength;
    NiPoint3 kA, kB;
    fnGetPointAt(_fT0, &kA);
    fnGetPointAt(_fT1, &kB);
    // fnGetPointAt returns world points while the arc length compares with relative ones, so the
    // origin has to come off again.
    const f32x fLength =
        fnGetArcLength(_fT0 * m_fNbSegments, kA - m_kOrigin, _fT1 * m_fNbSegments, kB - m_kOrigin, 0.0f);
    if (bWhole)
        m_fWholeLength = fLength;
    return fLength;
}

void CRoadSpline::fnBuildArcLengthTable()
{
    // Entry i holds the length from the start to segment parameter i, hence one entry more than
    // segments; the lengths never decrease, which the search relies on.
    m_a_oArcTable.assign(size_t(m_iNbSegments) + 1, SArcEntry{0.0f, NiPoint3::ZERO});
    fnGetPoint(0.0f, &m_a_oArcTable[0].m_kPoint);
    for (i32x i = 1; i <= m_iNbSegments; ++i)
    {
        SArcEntry &roPrev = m_a_oArcTable[size_t(i - 1)];
        SArcEntry &roEntry = m_a_oArcTable[size_t(i)];
        fnGetPoint(f32x(i), &roEntry.m_kPoint);
        roEntry.m_fLength =
            roPrev.m_fLength + fnGetArcLength(f32x(i - 1), roPrev.m_kPoint, f32x(i), roEntry.m_kPoint, 0.0f);
    }
}

f32x CRoadSpline::fnGetPointAtDistanceRatio(f32x _fRatio, NiPoint3 *_pkPoint)
{
    f32x r = _fRatio;
    if (std::isnan(r))
    {
        ZV_ASSERT(false, "spline distance ratio is not a number; 0 used");
        r = 0.0f;
    }
    if (r <= 0.0f)
    {
        *_pkPoint = m_a_kControlPoints[0];
        return 0.0f;
    }
    if (r > 1.0f)
        r = 1.0f;
    if (m_a_oArcTable.empty())
        fnBuildArcLengthTable();
    const std::vector<SArcEntry> &rT = m_a_oArcTable;
    const f32x fTotal = rT.back().m_fLength;
    if (fTotal == 0.0f)
    {
        *_pkPoint = rT[0].m_kPoint;
        return 0.0f;
    }
    ++m_uiTableSearches;
    const f32x m = fTotal * r;
    // Halving search for entry l-1 < m <= entry l, kept in [1, S]: a target that underflows to 0
    // stops at the first segment instead of walking below the table.
    const i32x iS = m_iNbSegments;
    // With lengths 0, 10, 30, 60, 100 and ratio 0.5 the target is 50: entry 2 (30) is too short,
    // the step leads to entry 3 (60), and the search stops there because entry 2 lies below 50.
    i32x l = std::max(iS / 2, 1);
    i32x iStep = iS / 2;
    for (i32x iRound = 0; iRound <= iS + 64; ++iRound)
    {
        if (rT[size_t(l)].m_fLength < m)
        {
            if (l == iS)
                break;
            iStep = std::max(iStep / 2, 1);
            l = std::min(l + iStep, iS);
        }
        else if (rT[size_t(l - 1)].m_fLength < m || l == 1)
            break;
        else
        {
            iStep = std::max(iStep / 2, 1);
            l = std::max(l - iStep, 1);
        }
    }
    f32x fU = f32x(l - 1), fL0 = rT[size_t(l - 1)].m_fLength;
    NiPoint3 kQ0 = rT[size_t(l - 1)].m_kPoint;
    f32x fW = f32x(l), fL1 = rT[size_t(l)].m_fLength;
    NiPoint3 kQ1 = rT[size_t(l)].m_kPoint;
    f32x x = fU;
    NiPoint3 kX = kQ0;
    for (i32x iRound = 0; iRound < ms_iMaxRefineRounds; ++iRound)
    {
        // Interpolates as if length grew evenly inside the bracket: 50 between 30 at parameter 2
        // and 60 at 3 gives about 2.667. Equal lengths would divide by zero.
        x = fL1 != fL0 ? (m - fL0) * (fW - fU) / (fL1 - fL0) + fU : fU;
        fnGetPoint(x, &kX);
        f32x fJ;
        // Measures from the nearer end to keep the span short: 2.667 is past 2.5, so the length
        // from there to 3 is taken off 60.
        if (x <= (fU + fW) / 2.0f)
            fJ = fL0 + fnGetArcLength(fU, kQ0, x, kX, 0.0f);
        else
            fJ = fL1 - fnGetArcLength(x, kX, fW, kQ1, 0.0f);
        // A trial more than 0.01 too far becomes the upper end of the bracket, one too short the
        // lower end. A trial equal to the end it would replace can bring no progress, so the loop
        // stops.
        if (m - fJ < -0.01f)
        {
            if (x == fW && fJ == fL1 && kX == kQ1)
                break;
            fW = x;
            fL1 = fJ;
            kQ1 = kX;
        }
        else if (m - fJ > 0.01f)
        {
            if (x == fU && fJ == fL0 && kX == kQ0)
                break;
            fU = x;
            fL0 = fJ;
            kQ0 = kX;
        }
        else
            break;
    }
    *_pkPoint = kX;
    // Turns the segment parameter into a curve parameter: 2.667 of 4 segments is about 0.667.
    return x / m_fNbSegments;
}

f32x CRoadSpline::fnGetCachedPointAtDistanceRatio(f32x _fRatio, NiPoint3 *_pkPoint)
{
    // The match is exact, and a NaN ratio never equals itself, so it is searched again each time.
    if (_fRatio == m_fCachedRatio)
    {
        *_pkPoint = m_kCachedPoint;
        return m_fCachedResult;
    }
    NiPoint3 kPoint;
    const f32x fResult = fnGetPointAtDistanceRatio(_fRatio, &kPoint);
    m_fCachedRatio = _fRatio;
    m_kCachedPoint = kPoint + m_kOrigin;
    m_fCachedResult = fResult;
    *_pkPoint = m_kCachedPoint;
    return fResult;
}

void CRoadSpline::fnSample(f32x _fT0, f32x _fT1, i32x _iCount, std::vector<f32x> &_rvecList)
{
    const i32x iNumPoints = _iCount;
    ZV_ASSERT(iNumPoints>=2, "spline must have more than 2 control points");
    NiPoint3 kPoint;
    if (iNumPoints == 1)
    {
        // A single sample has no spread: it is the one at the start fraction.
        _rvecList.push_back(fnGetCachedPointAtDistanceRatio(_fT0, &kPoint));
        return;
    }
    if (iNumPoints < 1)
        return;
    _rvecList.reserve(_rvecList.size() + size_t(iNumPoints));
    for (i32x i = 0; i < iNumPoints; ++i)
    {
        // Distance ratios are spread evenly, not parameters: three samples from 0.2 to 0.6 ask for
        // 0.2, 0.4 and 0.6. A count of 1 would divide 0 by 0 here, hence the early branch.
        const f32x e = f32x(i) / f32x(iNumPoints - 1);
        const f32x r = (1.0f - e) * _fT0 + e * _fT1;
        _rvecList.push_back(fnGetCachedPointAtDistanceRatio(r, &kPoint));
    }
}
