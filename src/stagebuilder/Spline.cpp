// Construction of the route spline: coefficients from the stage's route samples, paved flags,
// race marks moved onto the route, the start ramp, curvatures, curve factors and the
// direction-change measure.
#include "stagebuilder/Spline.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "stagebuilder/StageData.h"
#include <cmath>

namespace
{
// The ramp is placed from the first race mark, along the route: with that mark at 200 it runs from
// 201.37 to 203.159.
const f32x s_fRampOffset = 1.37f;
const f32x s_fRampLength = 1.789f;
const f32x s_fRampHeight = 0.555f;
// Together with the step below this bounds the search for a mark's new place to 100 x 0.05 = 5
// units of route distance either way.
const i32x s_iMaxRelocationProbes = 100;
const f32x s_fRelocationStep = 0.05f;

// Signed curvature, seen from above, of the segment A t² + B t + C at its start, where the first
// derivative is B and the second 2A. Left turns are positive where x, y and z are right-handed.
// With B = (2, 0) and A = (0, 0.01) it gives 2 x 0.02 / 8 = 0.005, a radius of 200.
f32x s_fn_fCurvature(const NiPoint3 &_rkB, const NiPoint3 &_rkA)
{
    const f32x fSquare = _rkB.x * _rkB.x + _rkB.y * _rkB.y;
    // Only a tangent of exactly zero length is answered here, to avoid dividing by zero. NaN
    // compares unequal to zero and passes through, so callers must test for it.
    if (!(fSquare != 0.0f))
        return 0.0f;
    return 2.0f * (_rkB.x * _rkA.y - _rkB.y * _rkA.x) / std::pow(fSquare, 1.5f);
}

NiPoint3 s_fn_kMidpoint(const NiPoint3 &_rkA, const NiPoint3 &_rkB)
{
    return NiPoint3((_rkA.x + _rkB.x) * 0.5f, (_rkA.y + _rkB.y) * 0.5f, (_rkA.z + _rkB.z) * 0.5f);
}

f32x s_fn_fDistance(const NiPoint3 &_rkA, const NiPoint3 &_rkB)
{
    const f32x fX = _rkA.x - _rkB.x, fY = _rkA.y - _rkB.y, fZ = _rkA.z - _rkB.z;
    return std::sqrt(fX * fX + fY * fY + fZ * fZ);
}

// Horizontal unit vector (z dropped), left as it is when shorter than 0.0001.
NiPoint3 s_fn_kHorizontalUnit(f32x _fX, f32x _fY)
{
    const f32x fLength = std::sqrt(_fX * _fX + _fY * _fY);
    if (fLength >= 0.0001f)
        return NiPoint3(_fX / fLength, _fY / fLength, 0.0f);
    return NiPoint3(_fX, _fY, 0.0f);
}
} // namespace

// The order of the steps matters: the marks need the coefficients and the sprints, the ramp needs
// the first mark, and the direction change reads the finished spline through the public lookups.
CSpline::CSpline(const StageData *_poStage, i32x _bMiniRace)
    : m_fLength(0.0f), m_iNbPoints(0), m_fSamplesPerMeter(0.0f), m_fSampleLength(0.0f), m_a_iTrackLast{0, 0},
      m_bHasPavedSections(0), m_bStartRamp(false), m_fRampStart(0.0f), m_fRampEnd(0.0f), m_fRampHeight(0.0f)
{
    // 1. Coefficients.
    std::vector<StageData::tdPointPair> vecC, vecB, vecA;
    f32x fLength = 0.0f;
    // Each pair holds the left edge first and the right edge second. An edge point is A t² + B t +
    // C, with t running from 0 to 1 within a segment.
    _poStage->fnGetSplineCoefficients(vecC, vecB, vecA, fLength);
    const size_t uiPairs = _poStage->fnGetSpline().size();
    // The per-sample scales divide by n - 3: a shorter route cannot be sampled at all.
    const bool bUsable = uiPairs >= size_t(ms_iMinControlPairs) && vecC.size() == uiPairs - 2 &&
                         std::isfinite(fLength) && fLength > 0.0f;
    ZV_ASSERT(bUsable, fn_szFormat("Spline: %u control pairs, at least %d needed; empty route", ui32x(uiPairs),
                                   ms_iMinControlPairs));
    // When this is skipped m_iNbPoints stays 0, which the lookups test before they index an array.
    if (bUsable)
    {
        m_iNbPoints = i32x(vecC.size());
        m_fLength = fLength;
        // The length spans n - 3 sample steps, not n - 1, so a lookup at the very end still has a
        // following sample to interpolate with. Six control pairs give four segments and a divisor
        // of 1.
        m_fSamplesPerMeter = f32x(m_iNbPoints - 3) / m_fLength;
        m_fSampleLength = m_fLength / f32x(m_iNbPoints - 3);
        const size_t uiCount = vecC.size();
        m_a_kRightC.resize(uiCount);
        m_a_kRightB.resize(uiCount);
        m_a_kRightA.resize(uiCount);
        m_a_kLeftC.resize(uiCount);
        m_a_kLeftB.resize(uiCount);
        m_a_kLeftA.resize(uiCount);
        // vecB and vecA are read at vecC's indices and must be at least as long.
        for (size_t i = 0; i < uiCount; ++i)
        {
            m_a_kLeftC[i] = vecC[i].first;
            m_a_kRightC[i] = vecC[i].second;
            m_a_kLeftB[i] = vecB[i].first;
            m_a_kRightB[i] = vecB[i].second;
            m_a_kLeftA[i] = vecA[i].first;
            m_a_kRightA[i] = vecA[i].second;
        }
    }

    // 2. Sprints.
    for (ui32x i = 0; i < _poStage->fnGetNbSprints(); ++i)
        m_poSprints.push_back(CStageSprintPtr(_poStage->fnGetSprint(i)));

    // 3. Paved flags.
    m_bHasPavedSections = _poStage->fnHasPavedSections() ? 1 : 0;
    if (m_bHasPavedSections)
        s_fn_vComputePavedFlags(_poStage->fnGetPavementSection3D(), m_fSampleLength, m_iNbPoints, m_a_iPaved);
    else
        m_a_iPaved.assign(size_t(m_iNbPoints), 0);

    // 4 and 5. Race marks.
    m_fn_vComputeRaceMarks(_poStage, _bMiniRace);

    // 6. Start ramp, kept whatever the flag; only the flag switches it on.
    m_bStartRamp = _poStage->fnIsIndividualTimeTrial();
    // The front exists because every path through m_fn_vComputeRaceMarks leaves at least two
    // marks. The marks were moved while m_bStartRamp was still false, so their search measured the
    // road without the ramp's lift.
    m_fRampStart = m_vecRaceMarks.front() + s_fRampOffset;
    m_fRampEnd = m_fRampStart + s_fRampLength;
    m_fRampHeight = s_fRampHeight;

    // 7 and 8.
    m_fn_vComputeCurvatures();
    // -1 is also what fnGetTrackValue answers on a spline without points.
    m_a_fTrack[0].assign(size_t(m_iNbPoints), -1.0f);
    m_a_fTrack[1].assign(size_t(m_iNbPoints), -1.0f);
    m_fn_vComputeDirectionChange();
}

CSpline::~CSpline() {}

// One forward walk over samples and sections together, which is why the sections must be in route
// order. With a sample length of 2 and a section from 10 to 20, samples 6 to 10 are flagged: the
// start is excluded, the end included.
void CSpline::s_fn_vComputePavedFlags(const std::vector<std::pair<f32x, f32x>> &_rvecSections, f32x _fSampleLength,
                                      i32x _iNbSamples, std::vector<i32x> &_rvecFlags)
{
    _rvecFlags.assign(size_t(_iNbSamples > 0 ? _iNbSamples : 0), 0);
    size_t k = 0;
    for (size_t j = 0; j < _rvecFlags.size(); ++j)
    {
        const f32x fS = f32x(j) * _fSampleLength;
        // The section index moves on at most once per sample, and the same sample is then tested
        // against the new section.
        if (k < _rvecSections.size() && fS > _rvecSections[k].second)
            ++k;
        if (k < _rvecSections.size() && _rvecSections[k].first < fS && fS <= _rvecSections[k].second)
            _rvecFlags[j] = 1;
    }
}

// The first mark is the start and the last the finish. Only the marks of an ordinary race are
// moved onto the spline; the other cases return before that.
void CSpline::m_fn_vComputeRaceMarks(const StageData *_poStage, i32x _bMiniRace)
{
    const size_t uiSprints = m_poSprints.size();
    if (uiSprints == 0)
    {
        m_vecRaceMarks = {200.0f, 1000.0f};
        return;
    }
    const f32x fFinish = m_poSprints.back()->fnGetPosition();
    // A finish at 800 or less leaves no room for the shortened race, so the stage's ordinary marks
    // are used.
    if (_bMiniRace && fFinish > 800.0f)
    {
        m_vecRaceMarks.push_back(fFinish - 800.0f);
        // A single sprint is handled apart because the even spread below would divide by zero.
        if (uiSprints == 1)
        {
            m_vecRaceMarks.push_back(fFinish);
            return;
        }
        // The sprints are spread evenly over the last 700 m; the stage's own sprints keep
        // their distances.
        const f32x fLast = f32x(uiSprints - 1);
        // With three sprints and a finish at 5000 the shares 0, 0.5 and 1 give 4300, 4650 and
        // 5000, behind a start at 4200.
        for (size_t i = 0; i < uiSprints; ++i)
        {
            const f32x fShare = f32x(i) / fLast;
            m_vecRaceMarks.push_back((1.0f - fShare) * (fFinish - 700.0f) + fShare * fFinish);
        }
        return;
    }

    m_vecRaceMarks.push_back(_poStage->fnGetStartOffset());
    for (const CStageSprintPtr &rspSprint : m_poSprints)
        m_vecRaceMarks.push_back(rspSprint->fnGetPosition());

    // Each mark moves along the spline to where the spline's road centre comes closest to the
    // stage's own route point at the mark.
    const f32x fSamples = f32x(_poStage->fnGetSpline().size());
    // Without points every lookup answers the origin, so there is nothing to measure against.
    if (m_iNbPoints == 0)
        return;
    for (f32x &rfMark : m_vecRaceMarks)
    {
        // The stage's route point throws outside its samples: such a mark stays where it is.
        if (!(rfMark >= 0.0f && rfMark / CStageConstant::m_fSplineSample < fSamples && fSamples >= 2.0f))
            continue;
        const NiPoint3 kTarget = _poStage->fnGetSplinePoint(rfMark);
        auto fnDistance = [&](f32x _fX) {
            NiPoint3 kRight, kLeft;
            fnGetPositions(_fX, &kRight, &kLeft);
            return s_fn_fDistance(s_fn_kMidpoint(kRight, kLeft), kTarget);
        };
        // One probe ahead decides the direction of the whole walk; a tie goes forward.
        const f32x fStep = fnDistance(rfMark + s_fRelocationStep) <= fnDistance(rfMark) ? s_fRelocationStep
                                                                                         : -s_fRelocationStep;
        f32x fPrevious = fnDistance(rfMark);
        f32x fProbe = rfMark;
        i32x iProbe = 0;
        for (; iProbe < s_iMaxRelocationProbes; ++iProbe)
        {
            fProbe += fStep;
            const f32x fDistance = fnDistance(fProbe);
            // Written as a negation so that an equal distance or NaN ends the walk too. Equal
            // distances occur past the ends of the route, where fnGetPositions clamps.
            if (!(fDistance < fPrevious))
                break;
            fPrevious = fDistance;
        }
        ZV_ASSERT(iProbe < s_iMaxRelocationProbes, "j'arrive pas a replacer le sprint mais c'est pas grave..");
        // The mark takes the probe that ended the walk. If all 100 probes kept coming closer, it
        // stays where it was.
        if (iProbe < s_iMaxRelocationProbes)
            rfMark = fProbe;
    }
}

void CSpline::m_fn_vComputeCurvatures()
{
    const size_t uiCount = size_t(m_iNbPoints);
    m_a_fRightCurvature.assign(uiCount, 0.0f);
    m_a_fLeftCurvature.assign(uiCount, 0.0f);
    // 0.5 stands for a straight road.
    m_a_fCurveFactor.assign(uiCount, 0.5f);
    for (size_t j = 0; j < uiCount; ++j)
    {
        const f32x fRight = s_fn_fCurvature(m_a_kRightB[j], m_a_kRightA[j]);
        const f32x fLeft = s_fn_fCurvature(m_a_kLeftB[j], m_a_kLeftA[j]);
        m_a_fRightCurvature[j] = fRight;
        m_a_fLeftCurvature[j] = fLeft;
        f32x fMean = (fRight + fLeft) * 0.5f;
        // NaN must be caught before the clamp: it fails both comparisons there and would reach the
        // curve factor.
        if (fMean != fMean)
        {
            ZV_ASSERT(false, "not a number");
            fMean = 0.0f;
        }
        // Curves tighter than a radius of 200 count as that radius. The range then maps to 0..1:
        // -0.005 gives 0, 0.0025 gives 0.75 and 0.005 gives 1.
        fMean = fMean < -0.005f ? -0.005f : (fMean > 0.005f ? 0.005f : fMean);
        m_a_fCurveFactor[j] = (fMean + 0.005f) / 0.01f;
    }
    // One more entry, so that interpolating at the last sample reads a neighbour.
    m_a_fRightCurvature.push_back(uiCount ? m_a_fRightCurvature.back() : 0.0f);
    m_a_fLeftCurvature.push_back(uiCount ? m_a_fLeftCurvature.back() : 0.0f);
    // Going upwards, each non-finite entry takes its predecessor, which has already been repaired.
    // The curve factors were made earlier from the raw values and have their own NaN test.
    for (size_t i = 0; i < m_a_fRightCurvature.size(); ++i)
    {
        ZV_ASSERT(std::isfinite(m_a_fRightCurvature[i]), "Spline : rightcurve infini!");
        if (!std::isfinite(m_a_fRightCurvature[i]))
            m_a_fRightCurvature[i] = i ? m_a_fRightCurvature[i - 1] : 0.0f;
        ZV_ASSERT(std::isfinite(m_a_fLeftCurvature[i]), "Spline : leftcurve infini!");
        if (!std::isfinite(m_a_fLeftCurvature[i]))
            m_a_fLeftCurvature[i] = i ? m_a_fLeftCurvature[i - 1] : 0.0f;
    }
}

// Compares the road's heading at both ends of a window six samples long with the straight line
// between them, then blends neighbouring windows into one value per sample.
void CSpline::m_fn_vComputeDirectionChange()
{
    const i32x iCount = m_iNbPoints;
    std::vector<f32x> vecW(size_t(iCount > 0 ? iCount : 0), 0.0f);
    // Seven samples are the least that hold one window. This also keeps an empty spline, whose
    // m_fSamplesPerMeter is 0, away from the division.
    if (iCount > 6)
    {
        const f32x fD = 1.0f / m_fSamplesPerMeter;
        for (i32x k = 0; k <= iCount - 7; ++k)
        {
            const f32x fS0 = f32x(k) * fD;
            const f32x fS1 = f32x(k + 6) * fD;
            NiPoint3 kDirRight0, kDirLeft0, kDirRight1, kDirLeft1, kRight0, kLeft0, kRight1, kLeft1;
            fnGetDirections(fS0, &kDirRight0, &kDirLeft0);
            fnGetDirections(fS1, &kDirRight1, &kDirLeft1);
            fnGetPositions(fS0, &kRight0, &kLeft0);
            fnGetPositions(fS1, &kRight1, &kLeft1);
            const NiPoint3 kH0 =
                s_fn_kHorizontalUnit((kDirRight0.x + kDirLeft0.x) * 0.5f, (kDirRight0.y + kDirLeft0.y) * 0.5f);
            const NiPoint3 kH1 =
                s_fn_kHorizontalUnit((kDirRight1.x + kDirLeft1.x) * 0.5f, (kDirRight1.y + kDirLeft1.y) * 0.5f);
            const NiPoint3 kMid0 = s_fn_kMidpoint(kRight0, kLeft0);
            const NiPoint3 kMid1 = s_fn_kMidpoint(kRight1, kLeft1);
            const NiPoint3 kC = s_fn_kHorizontalUnit(kMid1.x - kMid0.x, kMid1.y - kMid0.y);
            const f32x fDot0 = kC.x * kH0.x + kC.y * kH0.y;
            const f32x fDot1 = kC.x * kH1.x + kC.y * kH1.y;
            // Stored at the window's middle, so the first and last three entries stay 0. A
            // straight road gives 0; headings 45 degrees off the chord at both ends give 1 - 0.5 =
            // 0.5.
            vecW[size_t(k + 3)] = 1.0f - std::fabs(fDot0 * fDot1);
        }
    }
    m_a_fDirectionChange.assign(vecW.size(), 0.0f);
    // The bounds keep i - 2 and i + 2 inside the array, and the two samples at either end stay 0.
    // The weights favour the sample ahead and add up to 3, so the result is not limited to 1: a
    // steady 0.5 gives 1.5.
    for (i32x i = 2; i <= iCount - 3; ++i)
        m_a_fDirectionChange[size_t(i)] = 0.25f * vecW[size_t(i - 2)] + 0.5f * vecW[size_t(i - 1)] +
                                          0.75f * vecW[size_t(i)] + 1.0f * vecW[size_t(i + 1)] +
                                          0.5f * vecW[size_t(i + 2)];
}
