// What the tests of races ridden in real time share: a stretch of a sample stage's built route,
// a viewer in the same process with its four packets, and the ticking of a race to its end.
#pragma once
#include "RaceFrameSupport.h"
#include "RacePacketSupport.h"
#include "inraceserver/IRS2_VehiculeManager.h"

namespace IRS_Test
{
// Where a stretch of a route lies.
enum class ERouteStretch
{
    Start,  // from the start line
    Finale, // up to the finish line
};

// The sample stage's built route cut to a stretch from near its start line (or one that ends at
// its finish line, as far as the road beyond it allows): a lead-in of _fLeadIn metres before the
// start, _fLength metres of race and 400 m beyond the finish for the riders who have finished. The road, its bends, heights, widths and cobbles are the built
// route's own; the sprints keep their order and their share of the route, so a whole race runs
// in a test's time. A route shorter than the stretch stays whole, with its own start and sprints.
inline void fn_vCutRoute(SRaceDay &_roDay, f32x _fLength, f32x _fLeadIn = 100.0f, ERouteStretch _eStretch = ERouteStretch::Start)
{
    StageData *poStage = _roDay.m_oRoute.m_spStage;
    const f32x fSample = CStageConstant::m_fSplineSample;
    const f32x fTotal = poStage->fnGetTotalProfileLength();
    // The built pairs without the doubled end pairs; pair k lies k samples along the route.
    const std::vector<StageData::tdPointPair> vecBuilt = poStage->m_vecSpline;
    const size_t uiBuilt = vecBuilt.size() >= 2 ? vecBuilt.size() - 2 : 0;
    const size_t uiWanted = size_t((_fLeadIn + _fLength + 400.0f) / fSample) + 1;
    // A route too short for the stretch (the sample time trial) is ridden whole, as built.
    if (uiWanted > uiBuilt)
        return;
    const f32x fFinish = poStage->fnGetNbSprints() > 0 ? poStage->fnGetSprint(poStage->fnGetNbSprints() - 1)->fnGetPosition() : 0.0f;
    const f32x fFrom = _eStretch == ERouteStretch::Finale ? fFinish - _fLength - _fLeadIn : poStage->fnGetStartOffset() - _fLeadIn;
    size_t uiFirst = size_t(std::max(0.0f, fFrom) / fSample);
    if (uiFirst + uiWanted > uiBuilt)
        uiFirst = uiBuilt - uiWanted;
    const size_t uiCount = uiWanted;
    poStage->m_vecSpline.assign(vecBuilt.begin() + std::ptrdiff_t(1 + uiFirst), vecBuilt.begin() + std::ptrdiff_t(1 + uiFirst + uiCount));
    if (!poStage->m_vecSpline.empty())
    {
        poStage->m_vecSpline.insert(poStage->m_vecSpline.begin(), poStage->m_vecSpline.front());
        poStage->m_vecSpline.push_back(poStage->m_vecSpline.back());
    }
    // The cobbled ranges that fall within the stretch; without any the race has no cobbles.
    const f32x fShift = fSample * f32x(uiFirst), fEnd = fSample * f32x(uiCount);
    std::vector<StageData::tdRange> vecPaved;
    for (const StageData::tdRange &roRange : poStage->m_vecPavementSection3D)
    {
        const f32x fLow = std::max(roRange.first - fShift, 0.0f), fHigh = std::min(roRange.second - fShift, fEnd);
        if (fLow < fHigh)
            vecPaved.push_back({fLow, fHigh});
    }
    poStage->fnSetPavementSection3D(vecPaved);
    if (vecPaved.empty())
        poStage->m_vecPavementSection.clear();
    poStage->m_iStartKind = 0;
    poStage->fnSetStartOffset(_fLeadIn);
    const f32x fStart = poStage->fnGetStartOffset();
    for (ui32x i = 0; i < poStage->fnGetNbSprints(); ++i)
    {
        CStageSprint *poSprint = poStage->fnGetSprint(i);
        const f32x fShare = fTotal > 0.0f ? std::clamp(poSprint->m_fFirstValue / fTotal, 0.0f, 1.0f) : 1.0f;
        poSprint->fnSetPosition(fStart + fShare * _fLength);
    }
    _roDay.m_oRoute.m_poSpline = std::make_unique<CSpline>(poStage, 0);
    _roDay.m_oSetup.m_poSpline = _roDay.m_oRoute.get();
}

// A viewer in the same process: the four client packets over recording actors.
struct CLocalViewer : public CInRaceClientInterface
{
    Mem_CBlock m_oBlock{MEM_eBlockMode_WithFree, 1 << 20, "local viewer"};
    std::vector<CCyclist> m_vecCyclists;
    std::vector<CActor> m_vecRiders;
    std::vector<CActor> m_vecVehicles;
    std::vector<CCamera> m_vecCameras;
    CWeather m_oWeather;
    std::unique_ptr<CCyclistInfosPacket> m_poInfos;
    std::unique_ptr<CPositionPacket> m_poPositions;
    std::unique_ptr<CPositionAndWeatherPacket> m_poVehicles;
    std::unique_ptr<CCameratInfosPacket> m_poCameras;
    bool m_bDetached = false;

    CLocalViewer(i32x _iRaceForm, i32x _iRiders, i32x _iVehicles)
        : m_vecCyclists(size_t(_iRiders)), m_vecRiders(size_t(_iRiders)), m_vecVehicles(size_t(_iVehicles)),
          m_vecCameras(size_t(_iVehicles))
    {
        if (_iRaceForm == IRS2_RACE_FORM_TimeTrial)
            m_poInfos = std::make_unique<CTimeTrialCyclistInfosPacket>(&m_oBlock, _iRiders);
        else if (_iRaceForm == IRS2_RACE_FORM_TeamTimeTrial)
            m_poInfos = std::make_unique<CTeamTimeTrialCyclistInfosPacket>(&m_oBlock, _iRiders);
        else
            m_poInfos = std::make_unique<CNormalCyclistInfosPacket>(&m_oBlock, _iRiders);
        m_poPositions = std::make_unique<CPositionPacket>(&m_oBlock, eRacePacketId_Position, _iRiders);
        m_poVehicles = std::make_unique<CPositionAndWeatherPacket>(&m_oBlock, eRacePacketId_PositionAndWeather, _iVehicles, &m_oWeather);
        m_poCameras = std::make_unique<CCameratInfosPacket>(&m_oBlock, _iVehicles);
        for (i32x i = 0; i < _iRiders; ++i)
        {
            m_poInfos->m_fn_iRegisterCyclist(i, &m_vecCyclists[size_t(i)]);
            m_poPositions->m_fn_iRegisterActor(i, &m_vecRiders[size_t(i)]);
        }
        for (i32x i = 0; i < _iVehicles; ++i)
        {
            m_poVehicles->m_fn_iRegisterActor(i, &m_vecVehicles[size_t(i)]);
            m_poCameras->m_fn_iRegisterCamera(i, &m_vecCameras[size_t(i)]);
        }
    }
    void m_fn_vDetachServer() override { m_bDetached = true; }
    CCyclistInfosPacket *m_fn_poGetCyclistInfosPacket() override { return m_poInfos.get(); }
    CPositionPacket *m_fn_poGetPositionPacket() override { return m_poPositions.get(); }
    CPositionAndWeatherPacket *m_fn_poGetPositionAndWeatherPacket() override { return m_poVehicles.get(); }
    CCameratInfosPacket *m_fn_poGetCameraPacket() override { return m_poCameras.get(); }
};

inline i32x fn_iNumVehicles(IRS2_CAbstractRace &_roRace)
{
    i32x iCount = 0;
    for (i32x i = 0; i < 2; ++i)
        if (IRS2_CVehiculeManager *poList = _roRace.m_fn_poGetVehicules(i))
            iCount += poList->m_fn_iGetNumVehicules();
    return iCount;
}

// Ticks at the game's fixed step until the race stops; the ticks it took, or -1 past the limit.
inline i32x fn_iRunToStop(IRS2_CAbstractRace &_roRace, i32x _iMaxTicks, const std::function<void(i32x)> &_rfnEach = {})
{
    _roRace.m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    for (i32x i = 0; i < _iMaxTicks; ++i)
    {
        _roRace.m_fn_iPhysicTick(0.02f);
        if (_rfnEach)
            _rfnEach(i);
        if (_roRace.m_fn_eGetRunningMode() == InRaceServer_C_eRunningMode_Stopped)
            return i + 1;
    }
    return -1;
}
} // namespace IRS_Test
