// Fuzz target: a stage file read into a stage description, then the profile and stretch
// queries, the fit of the route to the profile, and a route spline over a short lap.
#include "stagebuilder/IsolatedBuilding.h"
#include "stagebuilder/LandscapeConstraint.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/Waypoint.h"
#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the bytes as a stage and questions it in three steps: distances and pairs of distances
// along the profile, then the waypoints, then splines over a small lap built in place of the real
// road. The order matters, because the profile and waypoint queries see the route as it was read,
// before it is fitted and a circuit is built on it. The two ID maps are static and outlive the
// stage, so they are emptied at the end to keep runs independent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 20))
        return 0;
    {
        // The enclosing block releases this reference before the ID maps are cleared below.
        StageDataPtr spStage = new StageData();
        LoadStageXmlFromMemory(spStage, (const char *)_pData, _uiSize, "fuzz.xml");

        const f32x fLength = spStage->GetProfileLength();
        // The values lie before the start, on the profile, at its end and beyond it. The loops
        // below pair each with each, 64 pairs in all, so ranges also come reversed and empty.
        const f32x a_fDistances[] = {-10.0f, 0.0f, fLength * 0.25f, fLength * 0.5f, fLength, fLength * 2.5f,
                                     spStage->fnGetTotalProfileLength(), spStage->fnGetRouteLength()};
        for (f32x fA : a_fDistances)
        {
            f32x fY = 0, fZ = 0, fGradient = 0;
            spStage->fnGetProfile(fA, fY, fZ, &fGradient);
            for (f32x fB : a_fDistances)
            {
                (void)spStage->fnGetProfileBetween(fA, fB);
                std::vector<StageData::tdRange> vecPaved;
                spStage->fnGetPavedSectionsBetween(fA, fB, vecPaved);
                std::vector<CStageSoundPtr> vecSounds;
                spStage->fnGetSoundsBetween(fA, fB, vecSounds);
                std::vector<CStageSprintPtr> vecSprints;
                spStage->fnGetSprintsBetween(fA, fB, vecSprints);
            }
        }
        // The cap of 64 bounds the time a file with very many waypoints can take. Waypoint 0 is
        // asked for only inside the loop, where at least one is known to exist.
        for (ui32x i = 0; i < spStage->fnGetNbWaypoints() && i < 64; ++i)
        {
            const ui32x uiID = spStage->fnGetWaypoint(i)->m_ID;
            ui32x uiA = 0, uiB = 0;
            spStage->fnGetWaypointRange(uiID, spStage->fnGetWaypoint(0)->m_ID, uiA, uiB);
            (void)spStage->fnAreWaypointsAdjacent(uiID, spStage->fnGetWaypoint(0)->m_ID);
            (void)spStage->fnGetDistanceToWaypoint(i);
        }
        spStage->fnCheckIdenticalWaypoints();
        spStage->fnCheckHalfTurns();
        spStage->fnFitRouteToProfile();

        // The road build hands over one lap; here a short straight one, so the laps, sprints
        // and paved sections of the file meet the spline.
        std::vector<StageData::tdPointPair> vecLap;
        // Forty pairs 2 units apart give a straight lap from x = 0 to x = 78, with its edges 4
        // units either side of the middle.
        for (i32x i = 0; i < 40; ++i)
            vecLap.push_back(StageData::tdPointPair(NiPoint3(2.0f * f32x(i), 4.0f, 0.0f),
                                                    NiPoint3(2.0f * f32x(i), -4.0f, 0.0f)));
        spStage->fnBuildCircuitRoute(vecLap);
        spStage->fnSetPavementSection3D(spStage->m_vecPavementSection);
        for (i32x iMiniRace = 0; iMiniRace < 2; ++iMiniRace)
        {
            // Each mini race gets its own spline on the same stage, and it is gone before the next
            // is built.
            CSpline oSpline(spStage, iMiniRace);
            for (f32x fX : a_fDistances)
            {
                NiPoint3 kRight, kLeft;
                oSpline.fnGetPositions(fX, &kRight, &kLeft);
                oSpline.fnGetDirections(fX, &kRight, &kLeft);
                (void)oSpline.fnGetSlope(fX);
                (void)oSpline.fnGetCurveFactorAhead(fX);
                // The value is recorded before it is read back, so the lookup has an entry to
                // find; the same position is passed twice, which makes the shortest possible
                // stretch.
                oSpline.fnRecordTrackValue(1, fX, fX);
                (void)oSpline.fnGetTrackValue(1, fX);
            }
        }
    }
    CWaypoint::m_oIDManager.fnGetMap().clear();
    CIsolatedBuilding::m_oIDManager.fnGetMap().clear();
    return 0;
}
