// Fuzz target: bytes as a city map, inserted at the city node of a fixed stage, once on a plain
// road and once at a crossing where the route turns. Afterwards every crossing link names a
// registered node and every waypoint link a waypoint of the route. The same bytes are also
// read as a monument's curve file and, when usable, resampled.
#include "basic/tests/TempFolder.h"
#include "basic/Random.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/Road.h"
#include "stagebuilder/RoadNetwork.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/Waypoint.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
void fn_vWrite(const std::string &_roFolder, const uint8_t *_pData, size_t _uiSize)
{
    Plat_fn_bMakeDirectories(_roFolder.c_str());
    if (FILE *pFile = Plat_fn_pfOpen((_roFolder + "/map.xml").c_str(), "wb"))
    {
        fwrite(_pData, 1, _uiSize, pFile);
        fclose(pFile);
    }
}

void fn_vCheckLinks(StageData *_poStage)
{
    for (const RoadPtr &rspRoad : _poStage->m_poRoadNetwork->m_vecRoads)
        for (const RoadNodePtr &rspNode : rspRoad->m_vecPoints)
        {
            if (rspNode->m_iIntersectingNode != 0 && !RoadNode::s_fn_Find(rspNode->m_iIntersectingNode))
                __builtin_trap();
            if (rspNode->m_iWaypointID != 0 && fn_iFindWaypointIndex(_poStage, rspNode->m_iWaypointID) < 0)
                __builtin_trap();
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 16))
        return 0;
    static Test_CTempFolder *s_poFolder = new Test_CTempFolder();
    fn_SetBasePath(s_poFolder->m_fn_roGet().c_str());
    for (const char *szFolder : {"Blocs/CityMap/Small", "Blocs/CityMap/CityMap_Intersect_N/Small",
                                 "Blocs/CityMap/CityMap_Intersect_W/Small", "Blocs/CityMap/Village"})
        fn_vWrite(s_poFolder->m_fn_oPath(szFolder), _pData, _uiSize);

    const char *const a_szStages[] = {
        // A small city and a village on one road.
        "<stage><profile><section length=\"15\" slope=\"0\"/></profile><top><point x=\"0\" y=\"0\"/>"
        "<point x=\"500\" y=\"0\"/><point x=\"1000\" y=\"0\"/><point x=\"1500\" y=\"0\"/></top><roads><road type=\"1\">"
        "<point x=\"0\" y=\"0\"/><point x=\"500\" y=\"0\" city=\"3\" city_xml=\"map.xml\"/>"
        "<point x=\"1000\" y=\"0\" city=\"2\" city_xml=\"map.xml\" city_side=\"left\"/>"
        "<point x=\"1500\" y=\"0\"/></road></roads></stage>",
        // A small city where the route turns onto the crossing road, and one it crosses straight.
        "<stage><profile><section length=\"15\" slope=\"0\"/></profile><top><point x=\"0\" y=\"0\"/>"
        "<point x=\"500\" y=\"0\"/><point x=\"500\" y=\"-500\"/><point x=\"500\" y=\"-1000\"/></top><roads>"
        "<road type=\"0\"><point x=\"0\" y=\"0\"/><point x=\"500\" y=\"0\" city=\"3\" city_xml=\"map.xml\"/>"
        "<point x=\"1000\" y=\"0\"/></road><road type=\"2\"><point x=\"500\" y=\"500\"/><point x=\"500\" y=\"0\"/>"
        "<point x=\"500\" y=\"-500\" city=\"2\" city_xml=\"map.xml\"/><point x=\"500\" y=\"-1000\"/></road>"
        "<road type=\"2\"><point x=\"0\" y=\"-500\"/><point x=\"500\" y=\"-500\"/><point x=\"1000\" y=\"-500\"/></road>"
        "</roads></stage>",
    };
    std::vector<EdgePair> vecPairs, vecSampled;
    if (Road::fnReadMonumentCurvesText(reinterpret_cast<const char *>(_pData), _uiSize, "fuzz.xml", vecPairs))
    {
        Road::fnResampleMonumentCurves(vecPairs, vecSampled);
        Road::fnTransformPairs(NiPoint3(1, 2, 3), NiPoint3(0.5f, 0.5f, 0), vecSampled);
    }
    Road::s_fn_vCreateRandom();
    for (const char *szStage : a_szStages)
    {
        StageDataPtr spStage = new StageData();
        const std::string oText = szStage;
        LoadStageXmlFromMemory(spStage, oText.data(), oText.size(), "fuzz.xml");
        fn_vCheckLinks(spStage);
        spStage->m_poRoadNetwork->fnInsertCityMaps(spStage);
        fn_vCheckLinks(spStage);
        spStage->m_poRoadNetwork->fnCheckRoads(spStage);
    }
    Road::s_fn_vDestroyRandom();
    fn_SetBasePath("");
    if (!Road::s_fn_roGetIDManager().fnGetMap().empty() || !RoadNode::s_fn_roGetIDManager().fnGetMap().empty())
        __builtin_trap();
    CWaypoint::m_oIDManager.fnGetMap().clear();
    return 0;
}
