// A stage of the sample world's first stage race ridden by the whole AI on its built route, with
// a viewer taking the packets: from the start line and over its steepest climb (the route's
// half slope there is about 0.067), the riders' efforts, speeds and packets stay within the
// ranges the code assumes.
#include "ClockRaceSupport.h"
#include "net/Net_Manager.h"
#include <map>

using namespace IRS_Test;

namespace
{
class SteepClimb : public CTest
{
protected:
    SRaceDatabase m_oDb;
    CSignalRecorder m_oSignals{m_oDb.get()};
    Net_CManager m_oNet{reinterpret_cast<void *>(1)};
    DBS_CDatabase *Db() const { return m_oDb.get(); }

    void EnterRace(i32x _iRace, i32x _iTeams, i32x _iPerTeam)
    {
        fn_vEnterRaceWithClassification(Db(), _iRace, _iTeams, _iPerTeam);
    }

    struct SOutcome
    {
        std::map<std::string, i32x> m_mapAsserts; // by message
        f32x m_fSteepest = -1.0f;                 // the largest half slope under the first rider
        f32x m_fCovered = 0.0f;                   // metres the first rider rode
    };

    // 5 teams of 4 ride _iTicks steps of _fLength metres of the route that start _fFrom metres
    // past the stage's start line (or that end at its finish line).
    SOutcome Ride(const WG_SStage &_roStage, ui32x _uiSeed, f32x _fFrom, f32x _fLength, i32x _iTicks,
                  ERouteStretch _eStretch = ERouteStretch::Start)
    {
        EnterRace(_roStage.m_iRace, 5, 4);
        fn_vSeedGenerator(_uiSeed);
        SRaceDay oDay(_roStage, false);
        oDay.m_oSetup.m_poNetManager = &m_oNet;
        StageData *poStage = oDay.m_oRoute.m_spStage;
        if (_eStretch == ERouteStretch::Start)
            poStage->fnSetStartOffset(poStage->fnGetStartOffset() + _fFrom);
        fn_vCutRoute(oDay, _fLength, 100.0f, _eStretch);
        SOutcome oOutcome;
        CLogCapture oLog;
        {
            // The viewer outlives the race, which detaches it when it ends.
            std::unique_ptr<CLocalViewer> poViewer;
            auto poRace = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
            IRS2_CAbstractCyclistManager *poManager = poRace->m_fn_poGetCyclistManager();
            poViewer = std::make_unique<CLocalViewer>(IRS2_RACE_FORM_Normal, poManager->m_fn_iGetNumValidCyclist(), fn_iNumVehicles(*poRace));
            poRace->m_fn_vSetClientRace(poViewer.get());
            IRS2_CAbstractCyclist *poFirst = poManager->m_fn_poGetCyclist(0);
            const f32x fStart = poFirst->m_fSplinePosition;
            fn_iRunToStop(*poRace, _iTicks, [&](i32x) {
                oOutcome.m_fSteepest = std::max(oOutcome.m_fSteepest, poFirst->m_fn_fGetSlopeAt(poFirst->m_fSplinePosition));
            });
            oOutcome.m_fCovered = poFirst->m_fSplinePosition - fStart;
        }
        for (size_t p = 0; p < oLog.m_oText.size();)
        {
            const size_t uiEnd = std::min(oLog.m_oText.find('\n', p), oLog.m_oText.size());
            const std::string oLine = oLog.m_oText.substr(p, uiEnd - p);
            const size_t uiAt = oLine.find("ASSERT ! ");
            if (uiAt != std::string::npos)
                ++oOutcome.m_mapAsserts[oLine.substr(uiAt + 9)];
            p = uiEnd + 1;
        }
        return oOutcome;
    }
};
} // namespace

TEST_F(SteepClimb, FromTheStartLineAndOverTheSteepestClimbNoAssumptionBreaks)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_oFile == "tour_of_rinlun_stage_2.xml"; });
    ASSERT_NE(poStage, nullptr);
    struct SCase
    {
        f32x m_fFrom, m_fSteepest;
    };
    // The climb lies 11 to 13 km into the route.
    for (const SCase &ro : {SCase{0.0f, 0.0f}, SCase{10500.0f, 0.065f}})
    {
        const SOutcome oOutcome = Ride(*poStage, 11u, ro.m_fFrom, 3000.0f, 6000);
        EXPECT_GT(oOutcome.m_fCovered, 300.0f) << ro.m_fFrom;
        EXPECT_GE(oOutcome.m_fSteepest, ro.m_fSteepest) << ro.m_fFrom;
        for (const auto &roAssert : oOutcome.m_mapAsserts)
            ADD_FAILURE() << "from " << ro.m_fFrom << " m: " << roAssert.second << " x " << roAssert.first;
    }
}

// Finales of the first stage race's mountain stages ridden from seeds that once broke the
// motion's ranges: a rider standing exactly on a sprint line without launch distance made his
// ceiling 0 / 0, and the not-a-number spread to every rider and packet.
TEST_F(SteepClimb, MountainFinalesBreakNoAssumption)
{
    struct SCase
    {
        const char *m_szFile;
        ui32x m_uiSeed;
    };
    for (const SCase &ro : {SCase{"tour_of_rinlun_stage_2.xml", 7u}, SCase{"tour_of_rinlun_stage_4.xml", 7u}})
    {
        const WG_SStage *poStage = fn_poFindStage([&](const WG_SStage &s) { return s.m_oFile == ro.m_szFile; });
        ASSERT_NE(poStage, nullptr) << ro.m_szFile;
        const SOutcome oOutcome = Ride(*poStage, ro.m_uiSeed, 0.0f, 1500.0f, 60000, ERouteStretch::Finale);
        EXPECT_GT(oOutcome.m_fCovered, 1000.0f) << ro.m_szFile;
        for (const auto &roAssert : oOutcome.m_mapAsserts)
            if (roAssert.first.rfind("target sucks!", 0) != 0)
                ADD_FAILURE() << ro.m_szFile << ": " << roAssert.second << " x " << roAssert.first;
    }
}
