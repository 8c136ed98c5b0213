// The road border builder's roadside spectators: a density per 10 m window from the slope,
// the route and the bends, points from the border objects field, the ground and the objects
// already placed, and the spectators handed to the border data.
#include "basic/Assert.h"
#include "basic/Random.h"
#include "stagebuilder/RoadBorderBuilder.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/RoadBorderObjectsField.h"
#include "stagebuilder/RoadSpline.h"
#include <algorithm>
#include <cmath>

namespace
{
// The slope limits are in radians. Both ramps start at two degrees; the descent ramp ends at six
// and the climb ramp at fourteen. The ramp scales below are the inverses of those spans, so they
// must change together with these limits.
const f32x s_fTwoDegrees = 0.034906585f;
const f32x s_fSixDegrees = 0.10471976f;
const f32x s_fFourteenDegrees = 0.2443461f;
// The bend measure: turn angle × 128 / pi.
const f32x s_fBendScale = 40.743664f;
// Slope scales of the climb and descent ramps: 1 / (12 degrees) and 1 / (4 degrees).
const f32x s_fClimbRamp = 4.774648f;
const f32x s_fDescentRamp = 14.323944f;
// Windows of the spectator walk (m).
const f32x s_fWindow = 10.0f;
// The most windows one section is walked in; longer border splines are refused.
const f32x s_fMaxWindows = 20000.0f;
} // namespace

// Returns false only when the selection has no skin for the template or the field cannot be set
// up; a section that ends up without spectators still returns true. Spectators go to the border
// data and not into the rows, so the conflict test does not see them.
bool RoadBorderBuilder::fnPlaceAudience(const RoadBorderObject *_poTemplate)
{
    const ui32x uiNumObject = m_poSelection ? m_poSelection->fnCountSkins(_poTemplate->m_szName) : 0;
    ZV_ASSERT(uiNumObject, "Border objects error: No object found in the selection.");
    if (uiNumObject == 0)
        return false;
    RoadBorderObjectsField oField;
    if (!oField.fnInitOnSplines(m_poBorderData, _poTemplate, m_fSectionLength, m_poCentreSpline, m_poBorderSpline,
                                m_poProfileSpline, m_iSide == 1 ? 1 : 2))
        return false;
    const f32x Z = m_poBorderSpline->fnGetLength(0.0f, 1.0f);
    // A negative value marks that there is no previous window, so the first density of this run is
    // taken unblended.
    m_fLastSpectatorDensity = -1.0f;
    if (!(Z > 0.0f))
        return true;
    if (!(Z / s_fWindow <= s_fMaxWindows))
    {
        ZV_ASSERT(false, "Border objects error: border spline too long for spectators.");
        return true;
    }
    const f32x fSpace = _poTemplate->m_fSpace;
    for (f32x p = 0.0f; p < Z; p += s_fWindow)
    {
        // Must run once per window in ascending order, even for a window the field then refuses,
        // because each density is blended with the one before.
        oField.m_fDensityScale = fnGetAudienceDensity(p);
        if (!oField.fnSetSection(p, std::min(p + s_fWindow, Z)))
            continue;
        oField.PreCompute();
        NiPoint3 P;
        NiMatrix3 kRotation;
        f32x t = 0.0f, w = 0.0f;
        for (ui32x k = 0; oField.GetNextCoord(&P, &kRotation, &t, &w); k++)
        {
            // Off streets and for environment kinds below 3, the point must fit the terrain: 5 m
            // out, ground within 2 m above or below is accepted and the point is moved onto it.
            // Where there is no ground, only points farther out than the template's space are
            // dropped.
            if (w > -fSpace && !m_bStreet && m_iEnvironmentKind < 3)
            {
                f32x g = 0.0f;
                if (!fnGetGround(P, &g))
                {
                    if (w > fSpace)
                        continue;
                }
                else if (g - P.z > 0.4f * w || g - P.z < -0.4f * w)
                    continue;
                else
                    P.z = g;
            }
            f32x x = m_poCentreSpline->fnGetLength(0.0f, t);
            // Side 2 measures positions from the other end: in a 100 m section, 30 m becomes 70 m.
            if (m_iSide == 2)
                x = m_fSectionLength - x;
            if (fnAudienceConflict(_poTemplate, x, w))
                continue;
            fnRaiseOnSidewalk(P, w);
            // The counter also advances for rejected points, so the choice of skin depends on the
            // point's index in the window, not on how many were placed.
            const RoadBorderObjectSkin *poSkin = fnChooseSkin(_poTemplate, k);
            if (poSkin && m_poBorderData)
                m_poBorderData->fnAddSpectator(poSkin->m_iAudienceID, P, kRotation);
        }
    }
    return true;
}

f32x RoadBorderBuilder::fnGetAudienceDensity(f32x p)
{
    const f32x Z = m_poBorderSpline->fnGetLength(0.0f, 1.0f);
    const f32x h = p + 5.0f;
    // Samples the middle of the window. The cap covers a short last window: with a 23 m border,
    // the window at 20 m gives 25 / 23, which becomes 1.
    const f32x e = Z > 0.0f ? std::min(h / Z, 1.0f) : 1.0f;
    NiPoint3 kQ;
    const f32x fParameter = m_poBorderSpline->fnGetCachedPointAtDistanceRatio(m_iSide == 2 ? 1.0f - e : e, &kQ);
    const f32x o = m_poCentreSpline->fnGetLength(0.0f, fParameter);

    f32x d = 0.5f;
    const RoadBorderSample *poSample = nullptr;
    if (!m_vecSamples.empty())
    {
        poSample = &m_vecSamples.front();
        // Keeps the last sample that lies before the point; if there is none, the first one
        // stands.
        for (const RoadBorderSample &roSample : m_vecSamples)
            if (roSample.m_fPosition < o)
                poSample = &roSample;
        const f32x s = poSample->m_fSlope;
        if (s > s_fTwoDegrees)
        {
            // Climbs raise the density from 0.5 to 6, for example 3.25 at 8 degrees; descents
            // lower it from 0.5 to 0.1, for example 0.3 at 4 degrees.
            if (poSample->fnClimbClass() == 1)
                d = s > s_fFourteenDegrees ? 6.0f
                                           : 0.5f + 5.5f * std::clamp((s - s_fTwoDegrees) * s_fClimbRamp, 0.0f, 1.0f);
            else
                d = s > s_fSixDegrees ? 0.1f
                                      : 0.1f + 0.4f * (1.0f - std::clamp((s - s_fTwoDegrees) * s_fDescentRamp, 0.0f, 1.0f));
        }
    }
    const f32x q = m_bBackwards ? m_fSectionLength - p : p;
    d = fnGetRouteFactor(d, q + 5.0f);
    // Smooths changes between windows: after 1.0, a new 0.5 gives 0.85. A density near zero skips
    // the blend, so it takes effect at once.
    if (m_fLastSpectatorDensity >= 0.0f && d > 0.0001f)
        d = 0.7f * m_fLastSpectatorDensity + 0.3f * d;
    // Stored before the bend factor is applied, so a bend does not carry over into the following
    // windows.
    m_fLastSpectatorDensity = d;
    if (!poSample)
        return d;
    const f32x a = std::fabs(poSample->m_fTurn) * s_fBendScale;
    if (!(a > 1.0f))
        return d;
    // The outer side of a bend gains up to twice the density and the inner side loses by the
    // inverse: a measure of 1.5 gives 1.5 outside and about 0.67 inside.
    f32x b = std::min(a, 2.0f);
    if (fnIsInnerSide(poSample->m_fTurn))
        b = 1.0f / b;
    return d * b;
}

bool RoadBorderBuilder::fnAudienceConflict(const RoadBorderObject *_poTemplate, f32x _fX, f32x _fLateral) const
{
    if (_poTemplate->m_iIntersection == RoadBorderObject_EIntersection_None)
        return false;
    // Only body intersection gives an object a length along the road; otherwise it counts as a
    // point.
    const f32x e = _poTemplate->m_iIntersection == RoadBorderObject_EIntersection_Body ? _poTemplate->m_fLength : 0.0f;
    const f32x c1 = _poTemplate->m_fSpace + _poTemplate->m_fSize;
    for (i32x k = 0; k < RoadBorderObject_C_iNumRang; k++)
    {
        const f32x fOffset = ms_a5_fRowOffset[k];
        const auto oNear = fnNear(k, _fX, _fX + e, c1);
        for (auto oIter = oNear.first; oIter != oNear.second; ++oIter)
        {
            const auto &roPlaced = *oIter;
            const RoadBorderObjectSkin *poPlaced = roPlaced.second;
            if (poPlaced->m_iIntersection == RoadBorderObject_EIntersection_None)
                continue;
            const f32x fPlacedLength =
                poPlaced->m_iIntersection == RoadBorderObject_EIntersection_Body ? poPlaced->m_fLength : 0.0f;
            // A begin piece extends backwards from its position: placed at 50 m with a length of 4
            // m, it covers 46 to 50 m.
            const f32x a = poPlaced->m_bIsBeginPiece ? roPlaced.first - fPlacedLength : roPlaced.first;
            const f32x b = poPlaced->m_bIsBeginPiece ? roPlaced.first : roPlaced.first + fPlacedLength;
            const f32x c2 = poPlaced->m_fSpace + poPlaced->m_fSize;
            const f32x fAcross = _fLateral - fOffset;
            f32x fDistance;
            // Where the two spans overlap along the road, only the lateral distance to the row's
            // offset counts; otherwise it is the diagonal between the nearest ends.
            if (_fX <= b && a <= _fX + e)
                fDistance = std::fabs(fAcross);
            else if (a > _fX + e)
            {
                if (!(_fX + e + c1 / 2.0f > a - c2 / 2.0f))
                    continue;
                fDistance = std::hypot(fAcross, _fX + e - a);
            }
            else
            {
                if (!(_fX - c1 / 2.0f < b + c2 / 2.0f))
                    continue;
                fDistance = std::hypot(fAcross, _fX - b);
            }
            // Each object contributes half its clearance: with 2 m and 4 m, anything closer than 3
            // m conflicts.
            if (fDistance < (c1 + c2) / 2.0f)
                return true;
        }
    }
    return false;
}
