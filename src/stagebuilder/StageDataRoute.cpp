// Fitting the top-view route to the profile stretch by stretch, laying out the stage's route
// samples (laps, lead-in and lead-out on a circuit) and the spline terms read from them.
#include "basic/Assert.h"
#include "stagebuilder/RoadNetwork.h"
#include "stagebuilder/StageData.h"
#include <cmath>
#include <stdexcept>

namespace
{
// One blend only approximates the wanted length, so fnScaleStretch repeats it; this cap ends the
// loop for a stretch that never comes within one unit.
const i32x s_iMaxStretchPasses = 32;

f32x s_fn_fDistance(const NiPoint3 &_rkA, const NiPoint3 &_rkB)
{
    const f32x fX = _rkA.x - _rkB.x, fY = _rkA.y - _rkB.y, fZ = _rkA.z - _rkB.z;
    return std::sqrt(fX * fX + fY * fY + fZ * fZ);
}

NiPoint3 s_fn_kScaled(const NiPoint3 &_rkPoint, f32x _fFactor)
{
    return NiPoint3(_rkPoint.x * _fFactor, _rkPoint.y * _fFactor, _rkPoint.z * _fFactor);
}
} // namespace

// Bends or flattens a polyline between its two unmoving ends until its length is within one unit
// of the target, blending each movable point with its matching place on the straight chord. Fewer
// than three points are refused untouched. A target below the chord also returns false, but the
// points are still drawn towards the chord.
bool StageData::fnScaleStretch(std::vector<NiPoint3> &_rvecPoints, f32x _fTargetLength,
                               const std::vector<bool> &_rvecFixed)
{
    const size_t uiCount = _rvecPoints.size();
    ZV_ASSERT(uiCount > 2, "scale : we need vertices between 2 checkpoints");
    if (uiCount <= 2)
        return false;
    const NiPoint3 kFirst = _rvecPoints.front(), kLast = _rvecPoints.back();
    const f32x fChord = s_fn_fDistance(kFirst, kLast);
    const bool bResult = _fTargetLength >= fChord;
    ZV_ASSERT(bResult, "scale : waypoints in top view are to far away");
    const f32x fTarget = bResult ? _fTargetLength : fChord;

    std::vector<f32x> vecRunning(uiCount, 0.0f);
    for (i32x iPass = 0; iPass < s_iMaxStretchPasses; ++iPass)
    {
        f32x fTotal = 0.0f;
        for (size_t k = 1; k < uiCount; ++k)
        {
            fTotal += s_fn_fDistance(_rvecPoints[k], _rvecPoints[k - 1]);
            vecRunning[k] = fTotal;
        }
        if (std::fabs(fTarget - fTotal) < 1.0f)
            break;
        // The share of the bend to keep. With a chord of 100 and a length of 150, a target of 125
        // gives 25 / 50 = 0.5, halfway to the chord, while 175 gives 1.5 and pushes the points
        // outwards. A length equal to the chord would divide by zero.
        const f32x fU = fTotal != fChord ? (fTarget - fChord) / (fTotal - fChord) : 0.0f;
        const std::vector<NiPoint3> vecOld = _rvecPoints;
        for (size_t k = 1; k + 1 < uiCount; ++k)
        {
            // A flag list shorter than the points leaves the remaining points movable.
            if (k < _rvecFixed.size() && _rvecFixed[k])
                continue;
            // The share of the path walked up to this point is also its share of the chord, so
            // flattening keeps the relative spacing.
            const f32x fJ = fTotal != 0.0f ? vecRunning[k] / fTotal : 0.0f;
            const NiPoint3 &rkOld = vecOld[k];
            const NiPoint3 kChord((1.0f - fJ) * kFirst.x + fJ * kLast.x, (1.0f - fJ) * kFirst.y + fJ * kLast.y,
                                  (1.0f - fJ) * kFirst.z + fJ * kLast.z);
            _rvecPoints[k] = NiPoint3(fU * rkOld.x + (1.0f - fU) * kChord.x, fU * rkOld.y + (1.0f - fU) * kChord.y,
                                      fU * rkOld.z + (1.0f - fU) * kChord.z);
        }
    }
    return bResult;
}

// Moves the waypoints so that each stretch between checkpoints gets the length the profile gives
// it. The work is done in profile units and scaled back at the end. A route without checkpoints
// after its first waypoint is accepted as it is; differing stretch counts are refused before
// anything moves.
bool StageData::fnFitRouteToProfile()
{
    const size_t uiCount = m_vecWaypoints.size();
    const f32x fRoute = fnGetRouteLength();

    // Only the number of entries is used further down; it must match the profile's stretches.
    std::vector<f32x> vecA;
    f32x fSum = 0.0f;
    for (size_t i = 1; i < uiCount; ++i)
    {
        fSum += s_fn_fDistance(m_vecWaypoints[i]->fnGetPosition(), m_vecWaypoints[i - 1]->fnGetPosition());
        if (m_vecWaypoints[i]->fnIsCheckpoint())
            vecA.push_back(fSum);
    }
    if (vecA.empty())
        return true;
    if (!m_vecWaypoints.back()->fnIsCheckpoint())
        vecA.push_back(fRoute);

    std::vector<f32x> vecB = m_vecCheckpoint;
    // The profile's end closes the last stretch unless a checkpoint already lies there, which
    // would otherwise count it twice.
    if (vecB.empty() || GetProfileLength() != vecB.back())
        vecB.push_back(GetProfileLength());
    if (vecA.size() != vecB.size())
        return false;

    std::set<ui32x> setFixed;
    m_poRoadNetwork->fnCollectFixedWaypoints(setFixed);

    const f32x fScale = vecB.back() / fRoute;
    // A route of no length, or a profile of none, has no proportions to take.
    if (!std::isfinite(fScale) || fScale == 0.0f)
        return false;

    // After one stretch fails, the later ones are no longer fitted and go back to their own
    // positions.
    bool bResult = true;
    size_t uiStretch = 0;
    size_t uiStretchStart = 0;
    f32x fTarget = vecB[0];
    std::vector<NiPoint3> vecPoints{s_fn_kScaled(m_vecWaypoints[0]->fnGetPosition(), fScale)};
    std::vector<bool> vecFixed{setFixed.count(m_vecWaypoints[0]->m_ID) != 0};
    for (size_t j = 1; j < uiCount; ++j)
    {
        vecPoints.push_back(s_fn_kScaled(m_vecWaypoints[j]->fnGetPosition(), fScale));
        vecFixed.push_back(setFixed.count(m_vecWaypoints[j]->m_ID) != 0);
        const bool bLast = j + 1 == uiCount;
        if (!m_vecWaypoints[j]->fnIsCheckpoint() && !bLast)
            continue;
        // On a circuit the last stretch runs back to the first waypoint, so the closing leg counts
        // in its length.
        if (m_bCircuit && bLast)
        {
            vecPoints.push_back(s_fn_kScaled(m_vecWaypoints[0]->fnGetPosition(), fScale));
            vecFixed.push_back(setFixed.count(m_vecWaypoints[0]->m_ID) != 0);
        }
        if (bResult)
            bResult = fnScaleStretch(vecPoints, fTarget, vecFixed);
        // Profile distances are cumulative: ends at 4000, 9000 and 12000 give targets of 4000,
        // 5000 and 3000.
        if (uiStretch + 1 < vecB.size())
            fTarget = vecB[uiStretch + 1] - vecB[uiStretch];
        ++uiStretch;
        for (size_t k = uiStretchStart; k < j; ++k)
            m_vecWaypoints[k]->fnSetPosition(s_fn_kScaled(vecPoints[k - uiStretchStart], 1.0f / fScale));
        // Waypoint j ends this stretch and begins the next, so both share it.
        uiStretchStart = j;
        vecPoints.assign(1, s_fn_kScaled(m_vecWaypoints[j]->fnGetPosition(), fScale));
        vecFixed.assign(1, setFixed.count(m_vecWaypoints[j]->m_ID) != 0);
    }
    // Runs even after a failed stretch, because earlier stretches may already have moved their
    // waypoints.
    m_poRoadNetwork->fnSnapToWaypoints();
    return bResult;
}

void StageData::fnBuildCircuitRoute(const std::vector<tdPointPair> &_rvecLap)
{
    m_vecSpline.clear();
    const size_t uiCount = _rvecLap.size();
    if (!m_bCircuit)
        m_vecSpline = _rvecLap;
    else
    {
        // Sprints are repeated by lap length first; the lead-in shift below then applies to
        // whatever m_vecSprint holds afterwards.
        fnRepeatSprintsPerLap(f32x(uiCount > 0 ? uiCount - 1 : 0) * CStageConstant::m_fSplineSample, false);
        const f32x fLeadIn = fnGetCircuitLeadIn();
        // With 101 lap samples and 10 lead-in samples, the copy below takes indices 90 to 99. The
        // comparison there also keeps the unsigned subtraction from wrapping on a short lap.
        const size_t uiLeadIn = size_t(fLeadIn / CStageConstant::m_fSplineSample);
        // The end of the lap before the start line; a lap shorter than the lead gives all it has.
        for (size_t i = uiCount > uiLeadIn + 1 ? uiCount - uiLeadIn - 1 : 0; i + 1 < uiCount; ++i)
            m_vecSpline.push_back(_rvecLap[i]);
        for (CStageSprintPtr &rspSprint : m_vecSprint)
            rspSprint->fnSetPosition(rspSprint->fnGetPosition() + fLeadIn);
        // Each lap leaves out its last sample, so 101 samples add 100 per lap.
        for (i32x iLap = 0; iLap < m_iNbLaps; ++iLap)
            for (size_t i = 0; i + 1 < uiCount; ++i)
                m_vecSpline.push_back(_rvecLap[i]);
        const size_t uiLeadOut = size_t(fnGetCircuitLeadOut() / CStageConstant::m_fSplineSample);
        for (size_t i = 0; i < uiLeadOut && i < uiCount; ++i)
            m_vecSpline.push_back(_rvecLap[i]);
    }
    if (m_vecSpline.empty())
        return;
    // Doubling both end samples makes the curve of fnGetSplineCoefficients start and end exactly
    // on them.
    m_vecSpline.insert(m_vecSpline.begin(), m_vecSpline.front());
    m_vecSpline.push_back(m_vecSpline.back());
}

// Appends one quadratic C + B*t + A*t*t, with t from 0 to 1, for every three consecutive samples.
// Values 0, 10 and 30 give C = 5, B = 10 and A = 5: the piece runs from 5 to 20, the midpoints of
// neighbouring samples, where the next piece takes over with the same slope.
void StageData::fnGetSplineCoefficients(std::vector<tdPointPair> &_rvecC, std::vector<tdPointPair> &_rvecB,
                                        std::vector<tdPointPair> &_rvecA, f32x &_rfLength) const
{
    auto fnTerms = [](const NiPoint3 &_rkP0, const NiPoint3 &_rkP1, const NiPoint3 &_rkP2, NiPoint3 &_rkC,
                      NiPoint3 &_rkB, NiPoint3 &_rkA) {
        _rkC = NiPoint3((_rkP0.x + _rkP1.x) * 0.5f, (_rkP0.y + _rkP1.y) * 0.5f, (_rkP0.z + _rkP1.z) * 0.5f);
        _rkB = NiPoint3(_rkP1.x - _rkP0.x, _rkP1.y - _rkP0.y, _rkP1.z - _rkP0.z);
        _rkA = NiPoint3((_rkP0.x - 2.0f * _rkP1.x + _rkP2.x) * 0.5f, (_rkP0.y - 2.0f * _rkP1.y + _rkP2.y) * 0.5f,
                        (_rkP0.z - 2.0f * _rkP1.z + _rkP2.z) * 0.5f);
    };
    for (size_t i = 2; i < m_vecSpline.size(); ++i)
    {
        tdPointPair kC, kB, kA;
        fnTerms(m_vecSpline[i - 2].first, m_vecSpline[i - 1].first, m_vecSpline[i].first, kC.first, kB.first,
                kA.first);
        fnTerms(m_vecSpline[i - 2].second, m_vecSpline[i - 1].second, m_vecSpline[i].second, kC.second, kB.second,
                kA.second);
        _rvecC.push_back(kC);
        _rvecB.push_back(kB);
        _rvecA.push_back(kA);
    }
    // The two doubled ends add no distance: 101 samples are stored as 103 and give 100 steps.
    _rfLength = (f32x(m_vecSpline.size()) - 3.0f) * CStageConstant::m_fSplineSample;
}

// Interpolates linearly between stored samples and averages the pair's two points; the quadratic
// terms play no part here.
NiPoint3 StageData::fnGetSplinePoint(f32x _fDistance) const
{
    const f32x fE = _fDistance / CStageConstant::m_fSplineSample;
    const size_t uiCount = m_vecSpline.size();
    // Written as negated comparisons so that NaN is refused too.
    if (!(fE >= 0.0f) || !(fE < f32x(uiCount)))
        throw std::out_of_range("invalid vector<T> subscript");
    size_t f = size_t(fE);
    f32x fT = fE - f32x(f);
    if (f + 1 >= uiCount)
    {
        if (f == 0)
            throw std::out_of_range("invalid vector<T> subscript");
        // Past the last sample there is no next one, so the final pair is extended: with 10
        // samples, 9.4 becomes index 8 and fT 1.4.
        f -= 1;
        fT += 1.0f;
    }
    const tdPointPair &rkP0 = m_vecSpline[f], &rkP1 = m_vecSpline[f + 1];
    const f32x fS = 1.0f - fT;
    return NiPoint3((fS * rkP0.first.x + fT * rkP1.first.x + fS * rkP0.second.x + fT * rkP1.second.x) * 0.5f,
                    (fS * rkP0.first.y + fT * rkP1.first.y + fS * rkP0.second.y + fT * rkP1.second.y) * 0.5f,
                    (fS * rkP0.first.z + fT * rkP1.first.z + fS * rkP0.second.z + fT * rkP1.second.z) * 0.5f);
}
