// Fuzz target: bytes as the "roads" element of a fixed stage. The stage reader runs the road
// network's post-load steps; then the checks, the city-map-free per-road steps, the writer,
// and a road spline over every road with its length and samples.
#include "stagebuilder/Road.h"
#include "stagebuilder/RoadNetwork.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/Waypoint.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <tinyxml2.h>
#include <vector>

// Wraps the input in a fixed stage document, loads it and queries the resulting network road by
// road, then makes build data, writes the XML, and last runs the steps that move or remove points.
// The writer therefore runs before scaling, snapping and removal. The stage lives in an inner
// scope, so its roads and nodes can be released before their registries are tested.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 16))
        return 0;
    {
        std::string oText = "<stage><profile><section length=\"10\" slope=\"1\"/><checkpoint/>"
                            "<section length=\"5\" slope=\"-2\"/></profile><top>"
                            "<point x=\"0\" y=\"0\" waypoint=\"1\"/><point x=\"500\" y=\"0\" waypoint=\"2\"/>"
                            "<point x=\"1000\" y=\"200\" waypoint=\"3\" checkpoint=\"1\"/>"
                            "<point x=\"1500\" y=\"0\" waypoint=\"4\"/></top><roads>";
        // The explicit size keeps NUL bytes in the text. The input may also close the roads
        // element itself and add siblings.
        oText.append(reinterpret_cast<const char *>(_pData), _uiSize);
        oText += "</roads></stage>";
        StageDataPtr spStage = new StageData();
        // No test follows the load, so the steps below may also meet an empty or partly read
        // network.
        LoadStageXmlFromMemory(spStage, oText.data(), oText.size(), "fuzz.xml");
        RoadNetwork &roNetwork = *spStage->m_poRoadNetwork;
        roNetwork.fnCheckRoads(spStage);
        // The caps of 32 roads and 64 points per road bound the work done for one input.
        for (ui32x r = 0; r < roNetwork.fnGetNbRoads() && r < 32; ++r)
        {
            Road *poRoad = roNetwork.fnGetRoad(r);
            std::vector<NiPoint3> vecPoints;
            for (ui32x i = 0; i < poRoad->fnGetNbPoints() && i < 64; ++i)
            {
                vecPoints.push_back(poRoad->fnGetPoint(i)->fnGetPosition());
                (void)poRoad->fnGetTangent(i);
                (void)poRoad->fnGetAreaCentre(i, spStage);
                (void)poRoad->fnIsAgainstRoute(spStage, i32x(poRoad->fnGetPoint(i)->m_ID));
                bool bLeft = false, bRight = false;
                poRoad->fnGetJoinedSides(i, bLeft, bRight);
            }
            CRoadSpline oSpline(3, 0.0f, vecPoints);
            const f32x fLength = oSpline.fnGetLength(0.0f, 1.0f);
            std::vector<f32x> vecSamples;
            // One sample per 2 units of length: 100 gives 50, and 1.5 gives 0. A length that is
            // zero, negative, NaN or at least 512 takes 16, which also keeps the cast in range.
            const i32x iCount = fLength > 0.0f && fLength < 512.0f ? i32x(fLength / 2.0f) : 16;
            oSpline.fnSample(0.0f, 1.0f, iCount, vecSamples);
            for (f32x fT : vecSamples)
            {
                NiPoint3 kPoint;
                oSpline.fnGetPointAt(fT, &kPoint);
            }
            NiPoint3 kPoint;
            (void)oSpline.fnGetCachedPointAtDistanceRatio(0.5f, &kPoint);
        }
        roNetwork.fnCreateBuildData();
        roNetwork.fnFreeBuildData();
        tinyxml2::XMLDocument oDocument;
        tinyxml2::XMLElement *poRoads = oDocument.NewElement("roads");
        oDocument.InsertEndChild(poRoads);
        roNetwork.fnWriteXml(poRoads);
        tinyxml2::XMLPrinter oPrinter;
        oDocument.Print(&oPrinter);
        roNetwork.fnScale(0.5f);
        roNetwork.fnRoundPositionsToGrid();
        roNetwork.fnSnapToWaypoints();
        // Index 1 is the second waypoint, hence the test for more than one.
        if (spStage->fnGetNbWaypoints() > 1)
            spStage->fnRemoveWaypoint(spStage->fnGetWaypoint(1)->m_ID);
        roNetwork.fnRemoveSinglePointRoads();
    }
    // Roads and nodes leave their registries with the stage: a leak would keep an entry.
    if (!Road::s_fn_roGetIDManager().fnGetMap().empty() || !RoadNode::s_fn_roGetIDManager().fnGetMap().empty())
        __builtin_trap();
    // Waypoints are not part of the leak test; their registry is emptied so that no entry carries
    // over to the next input.
    CWaypoint::m_oIDManager.fnGetMap().clear();
    return 0;
}
