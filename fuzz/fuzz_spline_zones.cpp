// Fuzz target: a stage file's profile laid out as a straight route, cut into spline zones, and
// the zone queries at and around the route; the zone table must stay whole whatever the profile.
#include "inraceserver/SplineInfo.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Turns the bytes into a stage, samples its profile into pairs of edge points 8 units apart, and
// gives them to the stage as the points from which the spline and then its zone table are built.
// Two sums guard the table: the counts by type must add up to the number of zones, and at each
// probed position the zones so far and those after must add up to the type's count. A broken rule
// traps, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 16))
        return 0;
    StageDataPtr spStage = new StageData();
    LoadStageXmlFromMemory(spStage, (const char *)_pData, _uiSize, "fuzz.xml");
    // A NaN length fails the comparison with zero, so the negated test below turns it away; the
    // upper bound also stops infinity, with which the sampling loop would never end.
    const f32x fLength = spStage->fnGetTotalProfileLength();
    // The route builder's own limits keep real routes far shorter; this keeps runs quick.
    if (!(fLength >= 0.0f) || fLength > 40000.0f)
        return 0;
    std::vector<StageData::tdPointPair> vecSamples;
    for (f32x fD = 0.0f; fD <= fLength; fD += CStageConstant::m_fSplineSample)
    {
        f32x fY = 0.0f, fZ = 0.0f;
        spStage->fnGetProfile(fD, fY, fZ);
        vecSamples.push_back(StageData::tdPointPair(NiPoint3(fD, 4.0f, fZ), NiPoint3(fD, -4.0f, fZ)));
    }
    if (!vecSamples.empty())
    {
        // Samples A, B, C become A, A, B, C, C; a stage of zero length has one sample, which ends
        // up three times.
        vecSamples.insert(vecSamples.begin(), vecSamples.front());
        vecSamples.push_back(vecSamples.back());
    }
    spStage->m_vecSpline = vecSamples;
    CSpline oSpline(spStage, 0);
    const std::unique_ptr<CSplineInfo> poInfo = std::make_unique<CSplineInfo>(&oSpline);

    const i32x iNum = poInfo->m_fn_iGetNumZones();
    if (iNum < 1 || iNum > DEF_MAX_ZONES_BUFFER)
        __builtin_trap();
    i32x iTotal = 0;
    for (i32x t = 0; t < eZoneType_Number; ++t)
        iTotal += poInfo->m_fn_iGetNumZonesOfType(eZoneType(t));
    if (iTotal != iNum)
        __builtin_trap();
    const f32x fRoute = oSpline.m_fLength;
    const f32x a_fPositions[] = {-1e30f, -5.0f, 0.0f, fRoute * 0.3f, fRoute * 0.5f, fRoute, fRoute + 5.0f, 1e30f,
                                 std::nanf("")};
    for (f32x fX : a_fPositions)
    {
        // Even NaN and positions far off the route must give an index inside the table.
        const i32x iZone = poInfo->m_fn_iFindZone(fX, 0, iNum - 1);
        if (iZone < 0 || iZone >= iNum)
            __builtin_trap();
        eZoneType eType = eZoneType_Unknown;
        f32x fToEnd = 0.0f;
        i32x a4_iAfter[4], a4_iSoFar[4];
        f32x a4_fAhead[4];
        poInfo->m_fn_vGetZoneInfos(fX, &eType, &fToEnd, a4_iAfter, a4_fAhead, a4_iSoFar);
        // With five zones of a type and two counted so far, three must be counted after: the zone
        // at the position belongs to exactly one side.
        for (i32x t = 0; t < 4; ++t)
            if (a4_iAfter[t] < 0 || a4_iSoFar[t] < 0 ||
                a4_iAfter[t] + a4_iSoFar[t] != poInfo->m_fn_iGetNumZonesOfType(eZoneType(t)))
                __builtin_trap();
        (void)poInfo->m_fn_fGetRemainingLength(fX, 7);
        (void)poInfo->m_fn_fGetRemainingLength(fX, -1);
    }
    return 0;
}
