// Road tests: a fixture that checks the road and node registries are empty around every test
// (a leaked reference keeps an entry), the log captured for message checks, city-map folders
// written for one test, and small stages read from text.
#pragma once
#include "StageFixture.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/Road.h"
#include "stagebuilder/RoadNetwork.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace RoadFixture
{
class RoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Road::s_fn_roGetIDManager().fnGetMap().empty());
        ASSERT_TRUE(RoadNode::s_fn_roGetIDManager().fnGetMap().empty());
    }
    void TearDown() override
    {
        EXPECT_TRUE(Road::s_fn_roGetIDManager().fnGetMap().empty());
        EXPECT_TRUE(RoadNode::s_fn_roGetIDManager().fnGetMap().empty());
    }

    template <class F>
    static ui32x s_fn_uiReports(F _oCall)
    {
        fn_vAssertResetSites();
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        _oCall();
        return fn_uiAssertGetReportCount() - uiBefore;
    }
};

// The log, opened in a temporary folder for one scope, and what it printed.
class CLogCapture
{
public:
    CLogCapture()
    {
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("road").c_str(), 1, 4);
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) { m_oText += _szText ? _szText : ""; });
    }
    ~CLogCapture()
    {
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
    }
    bool Has(const std::string &_roText) const { return m_oText.find(_roText) != std::string::npos; }
    std::string m_oText;

private:
    Test_CTempFolder m_oFolder;
};

// A base path of the stage builder for one scope, where the test writes its city maps.
class CCityMapFolder
{
public:
    CCityMapFolder() { fn_SetBasePath(m_oFolder.m_fn_roGet().c_str()); }
    ~CCityMapFolder() { fn_SetBasePath(""); }
    // Writes Blocs/CityMap/<_roFolder>/<_roName>.
    void fnWrite(const std::string &_roFolder, const std::string &_roName, const std::string &_roText) const
    {
        const std::string oFolder = m_oFolder.m_fn_oPath("Blocs/CityMap/" + _roFolder);
        Plat_fn_bMakeDirectories(oFolder.c_str());
        FILE *pFile = Plat_fn_pfOpen((oFolder + "/" + _roName).c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        fwrite(_roText.data(), 1, _roText.size(), pFile);
        fclose(pFile);
    }
    std::string fnPath(const std::string &_roName) const { return m_oFolder.m_fn_oPath(_roName); }

private:
    Test_CTempFolder m_oFolder;
};

// A stage of one section of _iKm kilometres (100 world units each), with the waypoints and the
// roads given as the children of "top" and "roads".
inline std::string fn_oStage(i32x _iKm, const std::string &_roTop, const std::string &_roRoads)
{
    return "<stage><profile><section length=\"" + std::to_string(_iKm) + "\" slope=\"0\"/></profile><top>" + _roTop +
           "</top><roads>" + _roRoads + "</roads></stage>";
}

inline std::string fn_oPoint(f32x _fX, f32x _fY, const std::string &_roExtra = "")
{
    char a_cText[128];
    snprintf(a_cText, sizeof(a_cText), "<point x=\"%g\" y=\"%g\"%s%s/>", double(_fX), double(_fY),
             _roExtra.empty() ? "" : " ", _roExtra.c_str());
    return a_cText;
}

// The positions of a road's nodes, x and y.
inline std::vector<std::pair<f32x, f32x>> fn_vecXY(const Road *_poRoad)
{
    std::vector<std::pair<f32x, f32x>> vecPoints;
    for (const RoadNodePtr &rspNode : _poRoad->m_vecPoints)
        vecPoints.push_back({rspNode->m_kPosition.x, rspNode->m_kPosition.y});
    return vecPoints;
}
} // namespace RoadFixture
