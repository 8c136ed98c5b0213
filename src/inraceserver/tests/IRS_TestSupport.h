// What the race server's tests share: the sample world built once per test program, the routes
// the stage builder builds for its stages (once per stage and program), splines of small
// synthetic profiles, a recorder of the registry signals the server fires (answering them as the
// game would), and the program-wide generator seeded by the test. Later race tests extend it.
#pragma once
#include "basic/Assert.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Database.h"
#include "inraceserver/IRS2_RaceContext.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/tests/SampleStageWorld.h"
#include "tools/worldgen/WG_World.h"
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace IRS_Test
{
// ---- The sample world ----

struct SWorld
{
    WG_SWorld m_oPlan;
    std::unique_ptr<DBS_CDatabaseData> m_poGame;
    bool m_bBuilt = false;

    SWorld() : m_oPlan(WG_fn_oPlanWorld(WG_DEFAULT_SEED)), m_poGame(std::make_unique<DBS_CDatabaseData>(nullptr))
    {
        m_bBuilt = WG_fn_bBuildGameDatabase(*m_poGame, WG_DEFAULT_SEED);
    }
};

// Built on first use and kept for the whole test program.
inline SWorld &fn_roWorld()
{
    static SWorld s_oWorld;
    return s_oWorld;
}

// ---- Route splines ----

// What a stage build leaves on its stage that a race reads: the route's edge pairs, the sprints
// at their route distances (a circuit's repeated per lap), the start, the cobbled ranges along
// the route and the profile after the run-out.
struct SBuiltRoute
{
    bool m_bBuilt = false;
    std::vector<StageData::tdPointPair> m_vecSpline;
    std::vector<StageData::tdRange> m_vecPaved, m_vecPaved3D;
    std::vector<CStageSprintPtr> m_vecSprints;
    f32x m_fStartOffset = 0.0f;
    i32x m_iStartKind = 0, m_iFinishKind = 0;
    std::vector<NiPoint3> m_vecProfilePoint;
    std::vector<f32x> m_vecProfileLength;
};

// True while the support builds a route: the build's own progress reports are not the race's,
// and recorders of progress skip them.
inline bool &fn_rbBuildingRoute()
{
    static bool s_bBuilding = false;
    return s_bBuilding;
}

// The route of a sample stage as the stage builder builds it from the sample world's banks
// (landscape, forests and audience off: the race reads none of them). Built once per stage
// file and test program: a build takes far longer than a race test's own set-up.
inline const SBuiltRoute &fn_roBuiltRoute(const std::string &_roFile)
{
    static std::map<std::string, SBuiltRoute> s_mapRoutes;
    auto it = s_mapRoutes.find(_roFile);
    if (it != s_mapRoutes.end())
        return it->second;
    SBuiltRoute &roRoute = s_mapRoutes[_roFile];
    fn_rbBuildingRoute() = true;
    SampleStageWorld oWorld(ZV_CONTENT_DIR);
    {
        NiNodePtr spRoot;
        const StageDataPtr spStage = oWorld.fnLoadAndBuild(_roFile, &spRoot);
        EXPECT_TRUE(spStage != nullptr) << _roFile;
        if (!spStage)
        {
            fn_rbBuildingRoute() = false;
            return roRoute;
        }
        roRoute.m_bBuilt = true;
        roRoute.m_vecSpline = spStage->m_vecSpline;
        roRoute.m_vecPaved = spStage->m_vecPavementSection;
        roRoute.m_vecPaved3D = spStage->m_vecPavementSection3D;
        for (const CStageSprintPtr &rspSprint : spStage->m_vecSprint)
        {
            CStageSprintPtr spCopy = new CStageSprint();
            spCopy->fnCopy(*rspSprint);
            roRoute.m_vecSprints.push_back(spCopy);
        }
        roRoute.m_fStartOffset = spStage->m_fStartOffset;
        roRoute.m_iStartKind = spStage->m_iStartKind;
        roRoute.m_iFinishKind = spStage->m_iFinishKind;
        roRoute.m_vecProfilePoint = spStage->m_vecProfilePoint;
        roRoute.m_vecProfileLength = spStage->m_vecProfileLength;
    }
    fn_rbBuildingRoute() = false;
    EXPECT_GT(roRoute.m_vecSpline.size(), 3u) << _roFile;
    return roRoute;
}

// Puts a built route on a freshly read stage of the same file (races change their stage).
inline void fn_vTakeBuiltRoute(StageData *_poStage, const SBuiltRoute &_roRoute)
{
    _poStage->m_vecSpline = _roRoute.m_vecSpline;
    _poStage->m_vecPavementSection = _roRoute.m_vecPaved;
    _poStage->m_vecPavementSection3D = _roRoute.m_vecPaved3D;
    _poStage->m_vecSprint.clear();
    for (const CStageSprintPtr &rspSprint : _roRoute.m_vecSprints)
    {
        CStageSprintPtr spCopy = new CStageSprint();
        spCopy->fnCopy(*rspSprint);
        _poStage->m_vecSprint.push_back(spCopy);
    }
    _poStage->m_fStartOffset = _roRoute.m_fStartOffset;
    _poStage->m_iStartKind = _roRoute.m_iStartKind;
    _poStage->m_iFinishKind = _roRoute.m_iFinishKind;
    _poStage->m_vecProfilePoint = _roRoute.m_vecProfilePoint;
    _poStage->m_vecProfileLength = _roRoute.m_vecProfileLength;
}

// A synthetic straight road whose height follows _rvecHeights (one value every sample length),
// the two end samples doubled as the stage builder lays them out. Only for rules that need exact
// slopes, distances and widths at chosen places, which no sample route gives; races ride the
// sample world's built routes.
inline void fn_vLaySyntheticRoad(StageData *_poStage, const std::vector<f32x> &_rvecHeights, f32x _fWidth)
{
    _poStage->m_vecSpline.clear();
    for (size_t i = 0; i < _rvecHeights.size(); ++i)
    {
        const f32x fX = CStageConstant::m_fSplineSample * f32x(i);
        _poStage->m_vecSpline.push_back(StageData::tdPointPair(NiPoint3(fX, 0.5f * _fWidth, _rvecHeights[i]),
                                                               NiPoint3(fX, -0.5f * _fWidth, _rvecHeights[i])));
    }
    if (_poStage->m_vecSpline.empty())
        return;
    _poStage->m_vecSpline.insert(_poStage->m_vecSpline.begin(), _poStage->m_vecSpline.front());
    _poStage->m_vecSpline.push_back(_poStage->m_vecSpline.back());
}

// A route spline and the stage it was built from (the spline keeps pointers into the stage).
struct SRoute
{
    StageDataPtr m_spStage;
    std::unique_ptr<CSpline> m_poSpline;
    CSpline *operator->() const { return m_poSpline.get(); }
    CSpline *get() const { return m_poSpline.get(); }
};

// A sample stage read from the stage file the world writes for it, with its route as the stage
// builder builds it. Without the build (a simulated race needs no route) the stage is as read
// and there is no spline.
inline SRoute fn_oSampleRoute(const WG_SStage &_roStage, bool _bBuild = true)
{
    SRoute oRoute;
    oRoute.m_spStage = new StageData();
    const std::string oXml = WG_fn_oStageXml(_roStage);
    EXPECT_EQ(LoadStageXmlFromMemory(oRoute.m_spStage, oXml.data(), oXml.size(), _roStage.m_oFile.c_str()), 0)
        << _roStage.m_oFile;
    if (!_bBuild)
        return oRoute;
    fn_vTakeBuiltRoute(oRoute.m_spStage, fn_roBuiltRoute(_roStage.m_oFile));
    oRoute.m_poSpline = std::make_unique<CSpline>(oRoute.m_spStage, 0);
    return oRoute;
}

// One stretch of a synthetic profile: its length along the route and its slope value (half the
// spline's gradient, the value the race server compares with its thresholds).
struct SStretch
{
    f32x m_fLength;
    f32x m_fHalfSlope;
};

// A straight road of the given stretches; each sample length rises by twice the gradient.
inline SRoute fn_oProfileRoute(const std::vector<SStretch> &_rvecStretches, f32x _fWidth = 8.0f)
{
    const f32x fSample = CStageConstant::m_fSplineSample;
    std::vector<f32x> vecHeights{0.0f};
    for (const SStretch &roStretch : _rvecStretches)
    {
        const i32x iSamples = i32x(roStretch.m_fLength / fSample + 0.5f);
        for (i32x i = 0; i < iSamples; ++i)
            vecHeights.push_back(vecHeights.back() + 2.0f * roStretch.m_fHalfSlope * fSample);
    }
    SRoute oRoute;
    oRoute.m_spStage = new StageData();
    fn_vLaySyntheticRoad(oRoute.m_spStage, vecHeights, _fWidth);
    oRoute.m_poSpline = std::make_unique<CSpline>(oRoute.m_spStage, 0);
    return oRoute;
}

// ---- The registry signals the race server fires ----

// Records every call, in order, as "Name(arguments)", and answers as the game would with the
// answers the test sets. Connected for its lifetime.
class CSignalRecorder
{
public:
    explicit CSignalRecorder(DBS_CDatabase *_poDatabase = nullptr) : m_poDatabase(_poDatabase)
    {
        Connect(m_oGetGameManagerDB, RegSignal_GetGameManagerDB(), &CSignalRecorder::GetGameManagerDB,
                "GetGameManagerDB");
        Connect(m_oGetCurrentRaceID, RegSignal_GetCurrentRaceID(), &CSignalRecorder::GetCurrentRaceID,
                "GetCurrentRaceID");
        Connect(m_oGetCurrentStageID, RegSignal_GetCurrentStageID(), &CSignalRecorder::GetCurrentStageID,
                "GetCurrentStageID");
        m_oSendEvent.Bind5(this, &CSignalRecorder::SendEvent, "SendEvent");
        RegSignal_SendEvent()->Connect(&m_oSendEvent, true);
        m_oSendSoundEvent.Bind2(this, &CSignalRecorder::SendSoundEvent, "SendSoundEvent");
        RegSignal_SendSoundEvent()->Connect(&m_oSendSoundEvent, true);
        m_oCyclistWithdrawal.Bind3(this, &CSignalRecorder::CyclistWithdrawal, "CyclistWithdrawal");
        RegSignal_CyclistWithdrawal()->Connect(&m_oCyclistWithdrawal, true);
        m_oConvertSprintType.Bind1(this, &CSignalRecorder::ConvertSprintType, "ConvertSprintType");
        RegSignal_ConvertSprintType()->Connect(&m_oConvertSprintType, true);
        m_oTakeScreenShot.Bind4(this, &CSignalRecorder::TakeFirstCyclistScreenShot, "TakeFirstCyclistScreenShot");
        RegSignal_TakeFirstCyclistScreenShot()->Connect(&m_oTakeScreenShot, true);
        m_oCreateInraceInjury.Bind2(this, &CSignalRecorder::CreateInraceInjury, "CreateInraceInjury");
        RegSignal_CreateInraceInjury()->Connect(&m_oCreateInraceInjury, true);
        m_oIsHumanTeam.Bind1(this, &CSignalRecorder::IsHumanTeam, "IsHumanTeam");
        RegSignal_IsHumanTeam()->Connect(&m_oIsHumanTeam, true);
        m_oGetRendement.Bind5(this, &CSignalRecorder::GetRendement, "GetRendement");
        RegSignal_GetRendement()->Connect(&m_oGetRendement, true);
        m_oGetCharacWithRendement.Bind2(this, &CSignalRecorder::GetCharacWithRendement, "GetCharacWithRendement");
        RegSignal_GetCharacWithRendement()->Connect(&m_oGetCharacWithRendement, true);
        m_oGetRendementEndurance.Bind4(this, &CSignalRecorder::GetRendementEndurance, "GetRendementEndurance");
        RegSignal_GetRendementEndurance()->Connect(&m_oGetRendementEndurance, true);
        m_oGetCharacWithMoral.Bind2(this, &CSignalRecorder::GetCharacWithMoral, "GetCharacWithMoral");
        RegSignal_GetCharacWithMoral()->Connect(&m_oGetCharacWithMoral, true);
    }
    CSignalRecorder(const CSignalRecorder &) = delete;
    CSignalRecorder &operator=(const CSignalRecorder &) = delete;

    // Calls whose text starts with the name (all calls for an empty name).
    std::vector<std::string> Calls(const std::string &_roName = "") const
    {
        std::vector<std::string> vecResult;
        for (const std::string &roCall : m_vecCalls)
            if (roCall.compare(0, _roName.size(), _roName) == 0)
                vecResult.push_back(roCall);
        return vecResult;
    }
    void Clear() { m_vecCalls.clear(); }

    // Answers.
    DBS_CDatabase *m_poDatabase;
    i32x m_iRaceId = 0;
    i32x m_iStageId = 0;
    std::map<std::string, i32x> m_mapSprintTypes; // unknown types answer 8
    std::set<i32x> m_setHumanTeams;
    f32x m_fRendementEndurance = 1.0f;

private:
    template <class TSlot, class TSignal, class TMember>
    void Connect(TSlot &_roSlot, TSignal *_poSignal, TMember _pfnMember, const char *_szName)
    {
        _roSlot.Bind0(this, _pfnMember, _szName);
        _poSignal->Connect(&_roSlot, true);
    }
    void Record(const char *_szFormat, ...) __attribute__((format(printf, 2, 3)))
    {
        char a_cText[512];
        va_list oArgs;
        va_start(oArgs, _szFormat);
        vsnprintf(a_cText, sizeof(a_cText), _szFormat, oArgs);
        va_end(oArgs);
        m_vecCalls.push_back(a_cText);
    }

    DBS_CDatabase *GetGameManagerDB() { Record("GetGameManagerDB()"); return m_poDatabase; }
    i32x GetCurrentRaceID() { Record("GetCurrentRaceID()"); return m_iRaceId; }
    i32x GetCurrentStageID() { Record("GetCurrentStageID()"); return m_iStageId; }
    i32x SendEvent(i32x _iType, i32x _iCyclist, i32x _iPosition, i32x _iValue, const char *_szText)
    {
        Record("SendEvent(%d, %d, %d, %d, %s)", _iType, _iCyclist, _iPosition, _iValue, _szText ? _szText : "(null)");
        return 0;
    }
    i32x SendSoundEvent(i32x _iCue, i32x _iData) { Record("SendSoundEvent(%d, %d)", _iCue, _iData); return 0; }
    i32x CyclistWithdrawal(i32x _iCyclist, i32x _iRace, i32x _iStage)
    {
        Record("CyclistWithdrawal(%d, %d, %d)", _iCyclist, _iRace, _iStage);
        return 0;
    }
    i32x ConvertSprintType(const char *_szType)
    {
        const std::string oType = _szType ? _szType : "";
        Record("ConvertSprintType(%s)", oType.c_str());
        const auto it = m_mapSprintTypes.find(oType);
        return it != m_mapSprintTypes.end() ? it->second : 8;
    }
    i32x TakeFirstCyclistScreenShot(f32x _fDelay, f32x _fNull, f32x _fDuration, const char *_szFile)
    {
        Record("TakeFirstCyclistScreenShot(%g, %g, %g, %s)", _fDelay, _fNull, _fDuration, _szFile ? _szFile : "(null)");
        return 0;
    }
    i32x CreateInraceInjury(i32x _iCyclist, i32x _iRace)
    {
        Record("CreateInraceInjury(%d, %d)", _iCyclist, _iRace);
        return 0;
    }
    i32x IsHumanTeam(i32x _iTeam)
    {
        Record("IsHumanTeam(%d)", _iTeam);
        return m_setHumanTeams.count(_iTeam) ? 1 : 0;
    }
    f32x GetRendement(DBS_CDatabase *, i32x _iCyclist, i32x _iStage, f32x _fValue, i32x _iRule)
    {
        Record("GetRendement(%d, %d, %g, %d)", _iCyclist, _iStage, _fValue, _iRule);
        return _fValue;
    }
    f32x GetCharacWithRendement(f32x _fValue, f32x _fEfficiency)
    {
        Record("GetCharacWithRendement(%g, %g)", _fValue, _fEfficiency);
        return _fValue;
    }
    f32x GetRendementEndurance(DBS_CDatabase *, i32x _iCyclist, i32x _iStage, i32x _iRule)
    {
        Record("GetRendementEndurance(%d, %d, %d)", _iCyclist, _iStage, _iRule);
        return m_fRendementEndurance;
    }
    f32x GetCharacWithMoral(f32x _fValue, f32x _fMorale)
    {
        Record("GetCharacWithMoral(%g, %g)", _fValue, _fMorale);
        return _fValue;
    }

    std::vector<std::string> m_vecCalls;
    RegSlot(GetGameManagerDB) m_oGetGameManagerDB;
    RegSlot(GetCurrentRaceID) m_oGetCurrentRaceID;
    RegSlot(GetCurrentStageID) m_oGetCurrentStageID;
    RegSlot(SendEvent) m_oSendEvent;
    RegSlot(SendSoundEvent) m_oSendSoundEvent;
    RegSlot(CyclistWithdrawal) m_oCyclistWithdrawal;
    RegSlot(ConvertSprintType) m_oConvertSprintType;
    RegSlot(TakeFirstCyclistScreenShot) m_oTakeScreenShot;
    RegSlot(CreateInraceInjury) m_oCreateInraceInjury;
    RegSlot(IsHumanTeam) m_oIsHumanTeam;
    RegSlot(GetRendement) m_oGetRendement;
    RegSlot(GetCharacWithRendement) m_oGetCharacWithRendement;
    RegSlot(GetRendementEndurance) m_oGetRendementEndurance;
    RegSlot(GetCharacWithMoral) m_oGetCharacWithMoral;
};

// ---- A small race of the tests' own ----

// A rider as the event recorders see him; every answer is set by the test.
struct CEventRider : public IRS2_CEventRider
{
    i32x m_iCyclistId = 1;
    f32x m_fRoutePosition = 0.0f;
    f32x m_fProgress = 0.0f;
    i32x m_iAIAction = 0;
    i32x m_iGroupIndex = 0;
    f32x m_fGroupDistanceToMain = 0.0f;
    bool m_bTeamLeader = false;
    bool m_bMarlou = false;
    bool m_bGroupHasTeamLeader = false;

    i32x m_fn_iGetCyclistId() const override { return m_iCyclistId; }
    f32x m_fn_fGetRoutePosition() const override { return m_fRoutePosition; }
    f32x m_fn_fGetProgress() const override { return m_fProgress; }
    i32x m_fn_iGetAIAction() const override { return m_iAIAction; }
    i32x m_fn_iGetGroupIndex() const override { return m_iGroupIndex; }
    f32x m_fn_fGetGroupDistanceToMain() const override { return m_fGroupDistanceToMain; }
    bool m_fn_bIsTeamLeader() const override { return m_bTeamLeader; }
    bool m_fn_bIsMarlou() const override { return m_bMarlou; }
    bool m_fn_bGroupHasTeamLeader() const override { return m_bGroupHasTeamLeader; }
};

// Until the race frame exists, the weather and the events run in this race: a clock, a
// weather code, a route start and a leading rider set by the test.
struct CSmallRace : public IRS2_CRaceContext
{
    f32x m_fRaceTime = 0.0f;
    i32x m_iWeatherCode = 2;
    f32x m_fRouteStart = 0.0f;
    bool m_bNormalRace = true;
    bool m_bReturnToNormalSpeed = false;
    f32x m_fRaceSpeed = 1.0f;
    const IRS2_CEventRider *m_poLeader = nullptr;
    bool m_bLeaderBeyondEnd = false;
    f32x m_fHeadGroupDistanceToMain = 0.0f;

    f32x m_fn_fGetRaceTime() const override { return m_fRaceTime; }
    i32x m_fn_iGetWeatherCode() const override { return m_iWeatherCode; }
    f32x m_fn_fGetRouteStart() const override { return m_fRouteStart; }
    bool m_fn_bIsNormalRace() const override { return m_bNormalRace; }
    bool m_fn_bReturnToNormalSpeedOnEvents() const override { return m_bReturnToNormalSpeed; }
    void m_fn_vSetRaceSpeed(f32x _fSpeed) override { m_fRaceSpeed = _fSpeed; }
    const IRS2_CEventRider *m_fn_poGetLeadingRider() const override { return m_poLeader; }
    bool m_fn_bIsLeaderBeyondRouteEnd() const override { return m_bLeaderBeyondEnd; }
    f32x m_fn_fGetHeadGroupDistanceToMain() const override { return m_fHeadGroupDistanceToMain; }
};

// ---- The program-wide generator ----

// Every draw of the race server comes from the program-wide generator; a test that draws seeds
// it first so that its results do not depend on the clock or on the tests run before it.
inline void fn_vSeedGenerator(ui32x _uiSeed)
{
    fn_poGetRandom()->m_fn_vSetSeed(_uiSeed);
}

// Reports (assertions and warnings) raised while a block runs.
inline ui32x fn_uiReports()
{
    return fn_uiAssertGetReportCount();
}

// Base of the race server's test fixtures: the generator seeded with a fixed value.
class CTest : public ::testing::Test
{
protected:
    static const ui32x ms_uiSeed = 20051u;
    void SetUp() override { fn_vSeedGenerator(ms_uiSeed); }
};
} // namespace IRS_Test
