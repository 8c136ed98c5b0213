// Road races of the sample world ridden by the whole AI (strategy, rule tables, tactic targets
// and cues) on stretches of the routes the stage builder builds, up to their finish lines:
// attacks and head groups over a set of seeds, the same race from the same seed, and no broken
// assumption of the code on the way.
#include "ClockRaceSupport.h"
#include "inraceserver/IRS2_Event.h"
#include "net/Net_Manager.h"
#include <cstdio>
#include <map>

using namespace IRS_Test;

namespace
{
i32x fn_iStagesOfRace(i32x _iRace)
{
    const auto &roStages = fn_roWorld().m_oPlan.m_oStages;
    return i32x(std::count_if(roStages.begin(), roStages.end(), [&](const WG_SStage &o) { return o.m_iRace == _iRace; }));
}

// What a race leaves that the milestone looks at.
struct SOutcome
{
    i32x m_iTicks = -1;
    i32x m_iAttacks = 0;       // attack events sent (a rider alone or a group)
    f32x m_fHeadAhead = 0.0f;  // the largest distance of the head group ahead of the main group
    std::map<std::string, i32x> m_mapAsserts, m_mapWarnings;
    std::vector<f32x> m_vecTrace; // positions every 1,000 ticks, then the arrival record
};

class FullAIRaces : public CTest
{
protected:
    SRaceDatabase m_oDb;
    CSignalRecorder m_oSignals{m_oDb.get()};
    Net_CManager m_oNet{reinterpret_cast<void *>(1)};
    DBS_CDatabase *Db() const { return m_oDb.get(); }

    // A one-day race of the sample world whose stage has this relief (1 flat .. 3).
    static const WG_SStage &OneDay(i32x _iRelief)
    {
        const WG_SStage *poStage = fn_poFindStage([&](const WG_SStage &s) {
            return s.m_iType == 1 && s.m_iRelief == _iRelief && s.m_iLoops == 0 && !s.m_bPaved && fn_iStagesOfRace(s.m_iRace) == 1;
        });
        EXPECT_NE(poStage, nullptr) << _iRelief;
        return *poStage;
    }

    void EnterRace(i32x _iRace, i32x _iTeams, i32x _iPerTeam)
    {
        fn_vEnterRaceWithClassification(Db(), _iRace, _iTeams, _iPerTeam);
    }

    // The stage ridden by 5 teams of 4 on _fLength metres of its built route; _iRelief (when not
    // 0) replaces the stage's relief in the database.
    SOutcome Ride(const WG_SStage &_roStage, ui32x _uiSeed, i32x _iRelief = 0, ERouteStretch _eStretch = ERouteStretch::Finale,
                  f32x _fLength = 1500.0f)
    {
        EnterRace(_roStage.m_iRace, 5, 4);
        if (_iRelief)
            DBS_CAccessor(Db(), 0x9506).iSet(EROW_Key, _roStage.m_iKey, _iRelief);
        fn_vSeedGenerator(_uiSeed);
        SRaceDay oDay(_roStage, false);
        oDay.m_oSetup.m_poNetManager = &m_oNet;
        fn_vCutRoute(oDay, _fLength, 100.0f, _eStretch);
        SOutcome oOutcome;
        CLogCapture oLog;
        const size_t uiBefore = m_oSignals.Calls("SendEvent(").size();
        {
            auto poRace = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
            IRS2_CAbstractCyclistManager *poManager = poRace->m_fn_poGetCyclistManager();
            oOutcome.m_iTicks = fn_iRunToStop(*poRace, 60000, [&](i32x i) {
                oOutcome.m_fHeadAhead = std::max(oOutcome.m_fHeadAhead, poRace->m_fn_fGetHeadGroupDistanceToMain());
                if (i % 1000 == 0)
                    for (i32x k = 0; k < poManager->m_fn_iGetNumValidCyclist(); ++k)
                        oOutcome.m_vecTrace.push_back(poManager->m_fn_poGetCyclist(k)->m_fSplinePosition);
            });
            for (const auto &ro : fn_aoArrival(*poRace))
            {
                oOutcome.m_vecTrace.push_back(f32x(ro.first));
                oOutcome.m_vecTrace.push_back(f32x(ro.second));
            }
        }
        const std::vector<std::string> vecEvents = m_oSignals.Calls("SendEvent(");
        for (size_t k = uiBefore; k < vecEvents.size(); ++k)
            oOutcome.m_iAttacks += vecEvents[k].rfind("SendEvent(2,", 0) == 0 || vecEvents[k].rfind("SendEvent(17,", 0) == 0;
        // Each report is one line "ASSERT ! message (condition)" or "WARNING ! ...".
        for (size_t p = 0; p < oLog.m_oText.size();)
        {
            const size_t uiEnd = std::min(oLog.m_oText.find('\n', p), oLog.m_oText.size());
            const std::string oLine = oLog.m_oText.substr(p, uiEnd - p);
            for (const char *szKind : {"ASSERT ! ", "WARNING ! "})
            {
                const size_t uiAt = oLine.find(szKind);
                if (uiAt != std::string::npos)
                {
                    const std::string oMessage = oLine.substr(uiAt + std::strlen(szKind), oLine.rfind(" (") - uiAt - std::strlen(szKind));
                    ++(szKind[0] == 'A' ? oOutcome.m_mapAsserts : oOutcome.m_mapWarnings)[oMessage];
                }
            }
            p = uiEnd + 1;
        }
        return oOutcome;
    }

    // Reports the Part itself raises in a race ridden as it is given: an attack counter whose
    // role outlives his team's request loses his target for the role's delay ("target sucks!"),
    // and then attacks alone as the role table says.
    static void ExpectOnlyKnownAsserts(const SOutcome &_roOutcome, const std::string &_roWhat)
    {
        for (const auto &ro : _roOutcome.m_mapAsserts)
            EXPECT_EQ(ro.first, "target sucks!") << _roWhat << ": " << ro.second << " times";
        for (const auto &ro : _roOutcome.m_mapWarnings)
            std::printf("%s: warning \"%s\" %d times\n", _roWhat.c_str(), ro.first.c_str(), ro.second);
    }
};
} // namespace

TEST_F(FullAIRaces, OneDayRacesOfEachProfileAttackAndLetAHeadGroupGo)
{
    struct SCase
    {
        const char *m_szName;
        i32x m_iStageRelief, m_iRaceRelief;
    };
    // The sample world's one-day races are hilly; a flat one is the same race with a flat relief.
    for (const SCase &ro : {SCase{"flat", 2, 1}, SCase{"hill", 2, 0}})
    {
        const WG_SStage &roStage = OneDay(ro.m_iStageRelief);
        i32x iHeadGroups = 0;
        // The generator's seed word is made odd: seeds 2k and 2k + 1 ride the same race.
        for (ui32x uiSeed : {1u, 3u, 5u})
        {
            const std::string oWhat = std::string(ro.m_szName) + " seed " + std::to_string(uiSeed);
            const SOutcome oOutcome = Ride(roStage, uiSeed, ro.m_iRaceRelief);
            ASSERT_GT(oOutcome.m_iTicks, 0) << oWhat;
            EXPECT_GT(oOutcome.m_iAttacks, 0) << oWhat;
            iHeadGroups += oOutcome.m_fHeadAhead > 0.0f;
            ExpectOnlyKnownAsserts(oOutcome, oWhat);
        }
        EXPECT_GT(iHeadGroups, 0) << ro.m_szName;
    }
}

TEST_F(FullAIRaces, StagesOfAStageRaceFinishWithAttacks)
{
    // Two mountain stages of stage races after their opening days, ridden over their finales:
    // on the built routes the flat finales end in bunch sprints, these climb and are attacked.
    std::vector<const WG_SStage *> vecStages;
    for (const WG_SStage &s : fn_roWorld().m_oPlan.m_oStages)
        if (s.m_iType == 1 && s.m_iNumber > 2 && s.m_iRelief == 3 && vecStages.size() < 2)
            vecStages.push_back(&s);
    ASSERT_EQ(vecStages.size(), 2u);
    for (const WG_SStage *poStage : vecStages)
    {
        i32x iAttacks = 0;
        for (ui32x uiSeed : {7u, 11u})
        {
            const std::string oWhat = "stage " + std::to_string(poStage->m_iNumber) + " seed " + std::to_string(uiSeed);
            const SOutcome oOutcome = Ride(*poStage, uiSeed);
            ASSERT_GT(oOutcome.m_iTicks, 0) << oWhat;
            iAttacks += oOutcome.m_iAttacks;
            ExpectOnlyKnownAsserts(oOutcome, oWhat);
        }
        EXPECT_GT(iAttacks, 0) << "stage " << poStage->m_iNumber;
    }
}

TEST_F(FullAIRaces, OneSeedRidesOneRace)
{
    const WG_SStage &roStage = OneDay(2);
    const SOutcome oFirst = Ride(roStage, 11u);
    ASSERT_GT(oFirst.m_iTicks, 0);
    EXPECT_GT(oFirst.m_vecTrace.size(), 100u);
    const SOutcome oSecond = Ride(roStage, 11u);
    EXPECT_EQ(oSecond.m_iTicks, oFirst.m_iTicks);
    EXPECT_EQ(oSecond.m_vecTrace, oFirst.m_vecTrace);
    EXPECT_EQ(oSecond.m_iAttacks, oFirst.m_iAttacks);
}

TEST_F(FullAIRaces, TheEndOfALeadOutIsSentAsAnEventOfItsOwn)
{
    EnterRace(OneDay(2).m_iRace, 2, 2);
    SRaceDay oDay(OneDay(2), false);
    oDay.m_oSetup.m_poNetManager = &m_oNet;
    fn_vCutRoute(oDay, 1000.0f);
    auto poRace = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
    IRS2_CAbstractCyclist *poSprinter = poRace->m_fn_poGetCyclistManager()->m_fn_poGetCyclist(1);
    poRace->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    poRace->m_fn_iPhysicTick(0.02f);
    const ui32x uiReports = fn_uiReports();
    dynamic_cast<IRS2_CCyclistRace &>(*poRace).m_fn_vPushEvent(eRaceEvent_LeadOutEnd, poSprinter);
    poRace->m_fn_iPhysicTick(0.02f);
    EXPECT_EQ(fn_uiReports(), uiReports);
    EXPECT_EQ(m_oSignals.Calls("SendEvent(19, " + std::to_string(poSprinter->m_iIdCyclist) + ",").size(), 1u);
}
