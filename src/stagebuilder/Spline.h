// The route spline of the stage being raced: the two road-edge curves as chains of quadratic
// segments one route sample long, with per-sample curvature, curve factor, direction change,
// paved flags, the race marks, the time-trial start ramp and two tracks the race fills.
// Built once per race from the stage description; the lookups (SplineLookup.cpp) run for
// every rider on every physics step, so they are a clamp, a truncation and a few products.
#pragma once
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"
#include "stagebuilder/StageConstant.h"
#include <utility>
#include <vector>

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
    void fnGetCurvature(f32x _fPosition, f32x *_pfRight, f32x *_pfLeft) const;
    f32x fnGetCurveFactorAhead(f32x _fPosition) const;
    f32x fnGetDirectionChangeAhead(f32x _fPosition) const;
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
};
