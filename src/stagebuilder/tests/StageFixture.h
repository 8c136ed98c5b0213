// Small stages built in code for the stage description and route spline tests.
#pragma once
#include "basic/Assert.h"
#include "stagebuilder/StageData.h"
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace StageFixture
{
// A stage read from the XML text (fails the test when it does not load).
inline StageDataPtr fn_spLoad(const std::string &_roText)
{
    StageDataPtr spStage = new StageData();
    const i32x iResult = LoadStageXmlFromMemory(spStage, _roText.data(), _roText.size(), "fixture.xml");
    EXPECT_EQ(iResult, 0) << _roText;
    return spStage;
}

// "<stage><profile>...</profile>...</stage>" around the given profile children and extra elements.
inline std::string fn_oStage(const std::string &_roProfile, const std::string &_roOthers = "")
{
    return "<stage><profile>" + _roProfile + "</profile>" + _roOthers + "</stage>";
}

inline ui32x fn_uiReports()
{
    return fn_uiAssertGetReportCount();
}

// A sprint with a profile distance and a route distance.
inline CStageSprintPtr fn_spSprint(const char *_szType, f32x _fProfile, f32x _fRoute)
{
    CStageSprintPtr spSprint = new CStageSprint();
    spSprint->fnSetType(_szType);
    spSprint->m_fFirstValue = _fProfile;
    spSprint->fnSetPosition(_fRoute);
    return spSprint;
}

// Route samples of a straight road along x, 2 m apart, of the given width (left edge at +y).
inline std::vector<StageData::tdPointPair> fn_vecStraight(i32x _iSamples, f32x _fWidth, f32x _fSlope = 0.0f)
{
    std::vector<StageData::tdPointPair> vecSamples;
    for (i32x i = 0; i < _iSamples; ++i)
    {
        const f32x fX = 2.0f * f32x(i);
        vecSamples.push_back(StageData::tdPointPair(NiPoint3(fX, _fWidth * 0.5f, fX * _fSlope),
                                                    NiPoint3(fX, -_fWidth * 0.5f, fX * _fSlope)));
    }
    return vecSamples;
}

// Route samples on a circle of the given centre-line radius, 2 m of centre line apart;
// counter-clockwise seen from above unless _bClockwise.
inline std::vector<StageData::tdPointPair> fn_vecCircle(i32x _iSamples, f32x _fRadius, f32x _fWidth, bool _bClockwise)
{
    std::vector<StageData::tdPointPair> vecSamples;
    const f32x fSign = _bClockwise ? -1.0f : 1.0f;
    for (i32x i = 0; i < _iSamples; ++i)
    {
        const f32x fAngle = fSign * 2.0f * f32x(i) / _fRadius;
        const f32x fC = std::cos(fAngle), fS = std::sin(fAngle);
        // The left edge is towards the centre when turning counter-clockwise.
        const f32x fLeft = _fRadius - fSign * _fWidth * 0.5f, fRight = _fRadius + fSign * _fWidth * 0.5f;
        vecSamples.push_back(
            StageData::tdPointPair(NiPoint3(fLeft * fC, fLeft * fS, 0.0f), NiPoint3(fRight * fC, fRight * fS, 0.0f)));
    }
    return vecSamples;
}
} // namespace StageFixture
