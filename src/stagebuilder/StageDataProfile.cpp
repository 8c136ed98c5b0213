// Profile stretches for the road builder (profile points, paved sections, sounds and sprints
// between two road distances, as fractions of the stretch) and the sprints repeated per lap.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "stagebuilder/StageData.h"
#include <algorithm>
#include <cmath>

namespace
{
// The stretch [lo, hi] and the fraction of a distance along it, counted from its begin.
struct SStretch
{
    // The bounds are sorted and the direction is kept apart, so the tests against the stretch need
    // no case for a begin beyond the end.
    SStretch(f32x _fBegin, f32x _fEnd)
        : m_fLo(std::min(_fBegin, _fEnd)), m_fHi(std::max(_fBegin, _fEnd)), m_bReversed(_fBegin > _fEnd)
    {
    }
    // A stretch of no length puts everything at its begin.
    f32x fnRaw(f32x _fX) const { return m_fHi != m_fLo ? (_fX - m_fLo) / (m_fHi - m_fLo) : 0.0f; }
    // For a stretch from 300 back to 100, distance 150 is 0.25 of the way up from the low end, so
    // its fraction from the begin is 0.75.
    f32x fnFraction(f32x _fX) const { return m_bReversed ? 1.0f - fnRaw(_fX) : fnRaw(_fX); }

    f32x m_fLo;
    f32x m_fHi;
    bool m_bReversed;
};

f32x s_fn_fDistance(const NiPoint3 &_rkA, const NiPoint3 &_rkB)
{
    const f32x fX = _rkA.x - _rkB.x, fY = _rkA.y - _rkB.y, fZ = _rkA.z - _rkB.z;
    return std::sqrt(fX * fX + fY * fY + fZ * fZ);
}
} // namespace

// Returns the profile between two distances in travel order: x is 0 at the interpolated points, y
// is the distance from the begin and z the altitude. A profile of fewer than two points gives an
// empty list.
std::vector<NiPoint3> StageData::fnGetProfileBetween(f32x _fBegin, f32x _fEnd) const
{
    std::vector<NiPoint3> vecResult;
    ZV_ASSERT(_fBegin != _fEnd, "null length section");
    const size_t uiCount = std::min(m_vecProfileLength.size(), m_vecProfilePoint.size());
    if (uiCount < 2)
    {
        ZV_ASSERT(vecResult.size() >= 2, "incorrect profile");
        return vecResult;
    }
    const f32x fLength = GetProfileLength();
    // Keeps the distance within 0 and the profile length. The negated comparisons also send a NaN
    // to 0.
    auto fnClamp = [fLength](f32x _fX) { return !(_fX > 0.0f) ? 0.0f : (!(_fX < fLength) ? fLength : _fX); };
    f32x fA = fnClamp(_fBegin), fB = fnClamp(_fEnd);
    const bool bReversed = fA > fB;
    if (bReversed)
        std::swap(fA, fB);

    // Needs an index of at least 1, since it reads the point before. Two points at the same length
    // give the first one.
    auto fnInterpolate = [this](size_t _i, f32x _fX) {
        const f32x fL0 = m_vecProfileLength[_i - 1], fL1 = m_vecProfileLength[_i];
        const f32x fT = fL1 != fL0 ? (_fX - fL0) / (fL1 - fL0) : 0.0f;
        const NiPoint3 &rkP0 = m_vecProfilePoint[_i - 1], &rkP1 = m_vecProfilePoint[_i];
        return NiPoint3(0.0f, (1.0f - fT) * rkP0.y + fT * rkP1.y, (1.0f - fT) * rkP0.z + fT * rkP1.z);
    };

    size_t i = 1;
    while (i < uiCount - 1 && !(fA <= m_vecProfileLength[i]))
        ++i;
    NiPoint3 kCandidate = fnInterpolate(i, fA);
    vecResult.push_back(kCandidate);
    for (; i < uiCount; ++i)
    {
        if (fB <= m_vecProfileLength[i])
        {
            const NiPoint3 kEnd = fnInterpolate(i, fB);
            // An end within 8 units of the previous point replaces the last entry instead of being
            // added, so the list still finishes exactly at the end without a tiny section. If only
            // the begin has been stored, one point remains and the assert below reports it.
            if (s_fn_fDistance(kEnd, kCandidate) > 8.0f)
                vecResult.push_back(kEnd);
            else
                vecResult.back() = kEnd;
            break;
        }
        const NiPoint3 &rkPoint = m_vecProfilePoint[i];
        if (s_fn_fDistance(rkPoint, kCandidate) > 8.0f)
            vecResult.push_back(rkPoint);
        // Moves on even when the point was left out, so the spacing is measured between
        // neighbouring profile points, not from the last one stored.
        kCandidate = rkPoint;
    }
    ZV_ASSERT(vecResult.size() >= 2, "incorrect profile");
    if (bReversed)
        std::reverse(vecResult.begin(), vecResult.end());
    // Turns y into the distance from the first point. The absolute value serves reversed
    // stretches, where y falls: 400, 250, 100 becomes 0, 150, 300.
    const f32x fFirstY = vecResult.front().y;
    for (size_t k = 1; k < vecResult.size(); ++k)
        vecResult[k].y = std::fabs(vecResult[k].y - fFirstY);
    vecResult.front().y = 0.0f;
    return vecResult;
}

void StageData::fnGetPavedSectionsBetween(f32x _fBegin, f32x _fEnd, std::vector<tdRange> &_rvecResult) const
{
    const SStretch kStretch(_fBegin, _fEnd);
    for (const tdRange &rkSection : m_vecPavementSection)
    {
        const f32x fS = rkSection.first, fE = rkSection.second;
        // Skips sections wholly on one side, including those that merely touch a bound. Results
        // are appended, so the caller's list keeps what it held.
        if ((fS <= kStretch.m_fLo && fE <= kStretch.m_fLo) || (fS >= kStretch.m_fHi && fE >= kStretch.m_fHi))
            continue;
        const f32x fV = std::max(fS, kStretch.m_fLo), fW = std::min(fE, kStretch.m_fHi);
        // Reversing swaps the two ends so that each range still runs upwards: on a stretch from
        // 300 to 100, the section 150 to 200 becomes 0.5 to 0.75.
        if (kStretch.m_bReversed)
            _rvecResult.push_back(tdRange(1.0f - kStretch.fnRaw(fW), 1.0f - kStretch.fnRaw(fV)));
        else
            _rvecResult.push_back(tdRange(kStretch.fnRaw(fV), kStretch.fnRaw(fW)));
    }
}

void StageData::fnGetSoundsBetween(f32x _fBegin, f32x _fEnd, std::vector<CStageSoundPtr> &_rvecResult) const
{
    const SStretch kStretch(_fBegin, _fEnd);
    for (const CStageSoundPtr &rspSound : m_vecSound)
    {
        const f32x fX = rspSound->m_fPosition;
        // The upper bound is excluded, so a sound on the border of two adjoining stretches is
        // returned for just one of them.
        if (kStretch.m_fLo <= fX && fX < kStretch.m_fHi)
        {
            // The fraction is written into the stage's own sound object, not a copy. A later call
            // whose stretch contains the sound overwrites it.
            rspSound->m_fFraction = kStretch.fnFraction(fX);
            _rvecResult.push_back(rspSound);
        }
    }
}

void StageData::fnGetSprintsBetween(f32x _fBegin, f32x _fEnd, std::vector<CStageSprintPtr> &_rvecResult) const
{
    const SStretch kStretch(_fBegin, _fEnd);
    const f32x fRouteLength = fnGetRouteLength();
    for (const CStageSprintPtr &rspSprint : m_vecSprintAsRead)
    {
        // A sprint placed beyond the route is pulled back to its end, where the second half of the
        // test below can catch it.
        const f32x fX = std::min(rspSprint->m_fFirstValue, fRouteLength);
        // A sprint at the very end of the route belongs to the stretch that ends there.
        if ((kStretch.m_fLo <= fX && fX < kStretch.m_fHi) || (fX == fRouteLength && fRouteLength == kStretch.m_fHi))
        {
            // A copy is returned because its first value becomes a fraction, while the stage's
            // sprint must keep its distance.
            CStageSprintPtr spCopy = new CStageSprint();
            spCopy->fnCopy(*rspSprint);
            spCopy->m_fFirstValue = kStretch.fnFraction(fX);
            _rvecResult.push_back(spCopy);
        }
    }
}

// Spreads the sprints of one lap over all laps of a circuit and moves the finish to the last lap.
// Profile mode creates the missing sprints; the other mode repositions entries already in the
// list. A second call would shift the finish again.
void StageData::fnRepeatSprintsPerLap(f32x _fLapLength, bool _bProfileMode)
{
    if (!m_bCircuit || m_iNbLaps <= 1 || m_vecSprint.empty())
        return;
    const size_t uiPerLap = std::min(m_vecSprintAsRead.size(), m_vecSprint.size());
    // The last sprint of the lap is the finish, which occurs once and is not repeated.
    const size_t uiRepeated = uiPerLap > 0 ? uiPerLap - 1 : 0;
    if (_bProfileMode)
    {
        // The finish is taken off so the copies go before it. With 3 laps of 1000 and sprints at
        // 200, 600 and 1000, the list becomes 200, 600, 1200, 1600, 2200, 2600 and 3000.
        CStageSprintPtr spFinish = m_vecSprint.back();
        m_vecSprint.pop_back();
        for (i32x iLap = 1; iLap < m_iNbLaps; ++iLap)
            for (size_t m = 0; m < uiRepeated; ++m)
            {
                CStageSprintPtr spCopy = new CStageSprint();
                spCopy->fnCopy(*m_vecSprint[m]);
                spCopy->m_fFirstValue = m_vecSprint[m]->m_fFirstValue + f32x(iLap) * _fLapLength;
                m_vecSprint.push_back(spCopy);
            }
        spFinish->m_fFirstValue = spFinish->m_fFirstValue + f32x(m_iNbLaps - 1) * _fLapLength;
        m_vecSprint.push_back(spFinish);
        return;
    }
    // First-lap positions are read before any sprint is moved, as every lap is computed from them.
    std::vector<f32x> vecFirstLap;
    for (size_t m = 0; m < uiRepeated; ++m)
        vecFirstLap.push_back(m_vecSprint[m]->fnGetPosition());
    for (i32x iLap = 0; iLap < m_iNbLaps; ++iLap)
        for (size_t m = 0; m < uiRepeated; ++m)
        {
            // Entries are expected lap by lap: with 2 repeated sprints, the second one of the
            // second lap is at index 3. The test below stops short of the last entry, the finish,
            // which is moved separately.
            const size_t uiIndex = size_t(iLap) * uiRepeated + m;
            if (uiIndex + 1 < m_vecSprint.size())
                m_vecSprint[uiIndex]->fnSetPosition(vecFirstLap[m] + f32x(iLap) * _fLapLength);
        }
    CStageSprint *poFinish = m_vecSprint.back();
    poFinish->fnSetPosition(poFinish->fnGetPosition() + f32x(m_iNbLaps - 1) * _fLapLength);
}
