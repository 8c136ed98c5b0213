// The commentary cues: situations stepped by the test (final kilometres, gaps that grow and
// shrink, progress, weather, climbs, relays, attacks, exhausted riders, a new rider at the head)
// and a whole race that ends with its main group's finish cue.
#include "ClockRaceSupport.h"
#include "inraceserver/IRS2_RaceCommentary.h"
#include "inraceserver/CyclistNormalPhysio.h"
#include "inraceserver/IRS2_CyclistManager.h"
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace IRS_Test;

namespace
{
class RaceCommentary : public CTest
{
protected:
    CSignalRecorder m_oSignals;
    CSmallRace m_oContext;
    IRS2_CRaceCommentary m_oCues{nullptr, &m_oContext};
    IRS2_CNormalCyclist m_a3_oRider[3];
    IRS2_SCommentarySituation S;

    void SetUp() override
    {
        CTest::SetUp();
        for (i32x i = 0; i < 3; ++i)
            m_a3_oRider[i].m_iIdCyclist = 101 + i;
        // Mid-race, flat, one big bunch led by the first rider.
        S.m_poLeader = &m_a3_oRider[0];
        S.m_iLeaderId = 101;
        S.m_fDistanceToGo = 60000.0f;
        S.m_fPercentDone = 20.0f;
        S.m_iWeatherCode = 2;
        S.m_bLeaderInMainGroup = true;
        S.m_iHeadGroupSize = S.m_iMainGroupSize = 120;
    }
    // Steps the situation for the given seconds at 1 s, the race clock following.
    void Run(f32x _fSeconds, const std::function<void(f32x)> &_rfnEach = {})
    {
        for (f32x t = 0.0f; t < _fSeconds; t += 1.0f)
        {
            if (_rfnEach)
                _rfnEach(t);
            S.m_fRaceTime += 1.0f;
            m_oContext.m_fRaceTime = S.m_fRaceTime;
            m_oCues.m_fn_vStep(S, 1.0f);
        }
    }
    // The cues fired, in order.
    std::vector<i32x> Cues() const
    {
        std::vector<i32x> aiCues;
        for (const std::string &roCall : m_oSignals.Calls("SendSoundEvent"))
            aiCues.push_back(std::atoi(roCall.c_str() + strlen("SendSoundEvent(")));
        return aiCues;
    }
    i32x Count(i32x _iCue) const
    {
        const std::vector<i32x> aiCues = Cues();
        return i32x(std::count(aiCues.begin(), aiCues.end(), _iCue));
    }
};
} // namespace

TEST_F(RaceCommentary, AtTwoKilometresOnAFlatStageWithTheHeadInTheMainGroupCue28Once)
{
    S.m_fPercentDone = 30.0f; // the progress cues stay quiet
    for (f32x d = 2100.0f; d > 1900.0f; d -= 5.0f)
    {
        S.m_fDistanceToGo = d;
        Run(1.0f);
    }
    EXPECT_EQ(Count(28), 1);
    EXPECT_EQ(m_oSignals.Calls("SendSoundEvent(28, 0)").size(), 1u);

    // Not with a breakaway ahead, nor on a hill stage.
    for (i32x iCase = 0; iCase < 2; ++iCase)
    {
        m_oSignals.Clear();
        IRS2_CRaceCommentary oOther(nullptr, &m_oContext);
        S.m_bLeaderInMainGroup = iCase != 0;
        S.m_iRuleType = iCase == 0 ? eAIRuleType_Stage_Flat : eAIRuleType_Stage_Hill;
        for (f32x d = 2100.0f; d > 1900.0f; d -= 5.0f)
        {
            S.m_fDistanceToGo = d;
            oOther.m_fn_vStep(S, 1.0f);
        }
        EXPECT_EQ(Count(28), 0) << iCase;
    }
}

TEST_F(RaceCommentary, AGapGrowingFrom50To130WithinAMinuteGives35Only)
{
    S.m_iHeadDistanceToMain = 1;
    S.m_iHeadGroupSize = 4;
    S.m_iMainGroupSize = 100;
    S.m_iMainFirstRank = 4;
    S.m_fMainGap = 5.0f;
    Run(60.0f);
    EXPECT_FLOAT_EQ(m_oCues.m_fn_fGetLastGap(), 50.0f);
    Run(60.0f, [&](f32x t) { S.m_fMainGap = 5.0f + 8.0f * (t + 1.0f) / 60.0f; });
    EXPECT_EQ(Count(35), 1);
    EXPECT_EQ(Count(32), 0);
    // It grows on past five minutes: 37 once; it falls back under two minutes: 43 once.
    S.m_fMainGap = 31.0f;
    Run(60.0f);
    S.m_fMainGap = 10.0f;
    Run(60.0f);
    S.m_fMainGap = 9.0f;
    Run(60.0f);
    EXPECT_EQ(Count(37), 1);
    EXPECT_EQ(Count(43), 1);
    EXPECT_EQ(Count(35), 1);
    // Caught: the main group's first rider leads the race again.
    S.m_iHeadDistanceToMain = 0;
    S.m_iMainFirstRank = 0;
    Run(1.0f);
    EXPECT_EQ(Count(42), 1);
    EXPECT_FLOAT_EQ(m_oCues.m_fn_fGetLastGap(), 0.0f);
}

TEST_F(RaceCommentary, GapCuesTwoKilometresFromTheFinish)
{
    struct SCase
    {
        f32x m_fGap;
        i32x m_iHeadSize;
        i32x m_iRuleType;
        i32x m_iCue;
    };
    const SCase a_oCases[] = {{35.0f, 1, eAIRuleType_Stage_Hill, 39}, {35.0f, 5, eAIRuleType_Stage_Hill, 38},
                              {15.0f, 5, eAIRuleType_Stage_Flat, 36}, {15.0f, 5, eAIRuleType_Stage_Hill, 33},
                              {10.0f, 1, eAIRuleType_Stage_Hill, 34}, {5.0f, 5, eAIRuleType_Stage_Flat, -1}};
    for (const SCase &c : a_oCases)
    {
        m_oSignals.Clear();
        IRS2_CRaceCommentary oCues(nullptr, &m_oContext);
        S.m_iRuleType = c.m_iRuleType;
        S.m_iHeadDistanceToMain = 1;
        S.m_iHeadGroupSize = c.m_iHeadSize;
        S.m_iMainGroupSize = 10;
        S.m_bLeaderInMainGroup = false;
        S.m_fMainGap = c.m_fGap;
        S.m_fPercentDone = 30.0f;
        for (f32x d = 2150.0f; d > 1850.0f; d -= 10.0f)
        {
            S.m_fDistanceToGo = d;
            oCues.m_fn_vStep(S, 1.0f);
        }
        // The first that is due fires; the others of the window may follow later, each once.
        std::vector<i32x> aiCues = Cues();
        if (c.m_iCue < 0)
        {
            EXPECT_TRUE(aiCues.empty());
        }
        else
        {
            ASSERT_FALSE(aiCues.empty());
            EXPECT_EQ(aiCues.front(), c.m_iCue);
            std::sort(aiCues.begin(), aiCues.end());
            EXPECT_EQ(std::adjacent_find(aiCues.begin(), aiCues.end()), aiCues.end()) << "each once";
        }
    }
    // 90 s ahead at 6 km.
    m_oSignals.Clear();
    IRS2_CRaceCommentary oCues(nullptr, &m_oContext);
    S.m_fMainGap = 95.0f;
    S.m_fDistanceToGo = 6000.0f;
    oCues.m_fn_vStep(S, 1.0f);
    oCues.m_fn_vStep(S, 1.0f);
    EXPECT_EQ(Cues(), std::vector<i32x>{31});
}

TEST_F(RaceCommentary, ProgressCuesOnceEachInTheirOrder)
{
    // The head of the race from 20 km out to the line, sprinting in the last 300 m (on a hill
    // stage, without the flat stages' last-kilometre cues).
    S.m_iRuleType = eAIRuleType_Stage_Hill;
    S.m_iMainGroupSize = 40; // no relay watch
    const f32x fLength = 20000.0f;
    for (f32x x = 0.0f; x <= fLength; x += 25.0f)
    {
        S.m_fDistanceToGo = fLength - x;
        S.m_fPercentDone = 100.0f * x / fLength;
        S.m_bLeaderSprints = S.m_fDistanceToGo < 300.0f;
        Run(1.0f);
    }
    EXPECT_EQ(Cues(), (std::vector<i32x>{71, 70, 69, 68, 67, 96}));
    for (i32x iCue : {71, 70, 69, 68, 67, 96})
        EXPECT_TRUE(m_oCues.m_fn_bWasEmitted(iCue)) << iCue;
}

TEST_F(RaceCommentary, VeryBadWeatherGivesCue77EvenPastTheFinish)
{
    struct SCase
    {
        i32x m_iWeather;
        f32x m_fPercent;
        i32x m_iCount;
    };
    for (const SCase &c : {SCase{4, 9.0f, 1}, SCase{5, 9.0f, 1}, SCase{3, 9.0f, 0}, SCase{4, 7.0f, 0}})
    {
        m_oSignals.Clear();
        IRS2_CRaceCommentary oCues(nullptr, &m_oContext);
        m_oContext.m_bLeaderBeyondEnd = true;
        S.m_iWeatherCode = c.m_iWeather;
        S.m_fPercentDone = c.m_fPercent;
        for (i32x i = 0; i < 5; ++i)
            oCues.m_fn_vStep(S, 1.0f);
        EXPECT_EQ(Count(77), c.m_iCount) << c.m_iWeather << " at " << c.m_fPercent << "%";
    }
    // Other cues are dropped once the head of the race is past the finish.
    m_oSignals.Clear();
    S.m_iWeatherCode = 2;
    S.m_fPercentDone = 60.0f;
    Run(1.0f);
    EXPECT_EQ(Count(71), 0);
    EXPECT_TRUE(m_oCues.m_fn_bWasEmitted(71));
}

TEST_F(RaceCommentary, ClimbCuesOnMountainStages)
{
    struct SCase
    {
        i32x m_iRuleType, m_iZone, m_iClimbs, m_iDescents;
        i32x m_iCue;
    };
    const SCase a_oCases[] = {{eAIRuleType_Stage_Mountain, eZoneType_Climb, 0, 0, 89},   {eAIRuleType_Stage_Mountain, eZoneType_Descent, 0, 0, 91},
                              {eAIRuleType_Stage_Mountain, eZoneType_Climb, 1, 1, 93},   {eAIRuleType_Stage_Mountain, eZoneType_Climb, 2, 1, -1},
                              {eAIRuleType_Stage_Mountain, eZoneType_Descent, 1, 0, -1}, {eAIRuleType_Stage_Mountain, eZoneType_Flat, 0, 0, -1},
                              {eAIRuleType_Stage_Hill, eZoneType_Climb, 0, 0, -1}};
    for (const SCase &c : a_oCases)
    {
        m_oSignals.Clear();
        IRS2_CRaceCommentary oCues(nullptr, &m_oContext);
        S.m_iRuleType = c.m_iRuleType;
        S.m_iZoneType = c.m_iZone;
        S.m_iClimbsBefore = c.m_iClimbs;
        S.m_iDescentsBefore = c.m_iDescents;
        for (i32x i = 0; i < 3; ++i)
            oCues.m_fn_vStep(S, 1.0f);
        EXPECT_EQ(Cues(), c.m_iCue < 0 ? std::vector<i32x>{} : std::vector<i32x>{c.m_iCue})
            << c.m_iRuleType << " zone " << c.m_iZone << " " << c.m_iClimbs << "/" << c.m_iDescents;
    }
}

TEST_F(RaceCommentary, RepeatingCuesKeepTheirIntervals)
{
    // Attacks everywhere: at most once every 180 s.
    S.m_iEatingRiders = 26;
    Run(400.0f);
    EXPECT_EQ(Count(44), 2);
    S.m_iEatingRiders = 25;
    Run(400.0f);
    EXPECT_EQ(Count(44), 2);

    // A new rider at the head of a breakaway on a steep finish: at most once every 5 s.
    m_oSignals.Clear();
    S.m_iHeadDistanceToMain = 1;
    S.m_iMainGroupSize = 10;
    S.m_fPercentDone = 95.0f;
    S.m_fDistanceToGo = 5000.0f;
    S.m_fLeaderHalfSlope = 0.06f;
    Run(20.0f, [&](f32x t) {
        const i32x i = i32x(t) % 2;
        S.m_poLeader = &m_a3_oRider[i];
        S.m_iLeaderId = 101 + i;
    });
    EXPECT_EQ(Count(79), 4);
    EXPECT_EQ(m_oSignals.Calls("SendSoundEvent(79, 10").size(), 4u) << "with the rider's id";

    // Relay pressure in the main group: a hard minute, then the same again (47 and 48 at most
    // once every 180 s), then a soft one.
    m_oSignals.Clear();
    S.m_iHeadDistanceToMain = 0;
    S.m_iMainGroupSize = 80;
    S.m_fPercentDone = 30.0f;
    S.m_fRelayValue = 90.0f;
    Run(60.0f);
    EXPECT_EQ(Cues(), std::vector<i32x>{45});
    Run(120.0f);
    EXPECT_EQ(Count(48), 1);
    S.m_fRelayValue = 40.0f;
    Run(60.0f);
    EXPECT_EQ(Count(49), 1);
    EXPECT_NEAR(m_oCues.m_fn_fGetRelayAverage(), 40.0f, 0.01f);
    // A main group under 50 riders starts the relay watch again.
    S.m_iMainGroupSize = 49;
    Run(1.0f);
    EXPECT_EQ(m_oCues.m_fn_fGetRelayAverage(), 50.0f);
}

TEST_F(RaceCommentary, ExhaustedRidersAndTheMainGroupsFinishAreAnnouncedOnce)
{
    S.m_iNumRiders = 3;
    for (i32x i = 0; i < 3; ++i)
    {
        S.m_a200_poRiders[i] = &m_a3_oRider[i];
        S.m_a200_bExhausted[i] = i > 0;
        S.m_a200_bInHeadGroup[i] = i == 1;
    }
    Run(10.0f);
    // The third rider after 4 s of exhaustion; the second rides in the head group.
    EXPECT_EQ(m_oSignals.Calls("SendSoundEvent(61, ").size(), 1u);
    EXPECT_EQ(m_oSignals.Calls("SendSoundEvent(61, 103)").size(), 1u);
    EXPECT_TRUE(m_a3_oRider[2].m_bExhaustionAnnounced);
    EXPECT_FALSE(m_a3_oRider[1].m_bExhaustionAnnounced);

    S.m_bMainLastBeyondEnd = true;
    m_oContext.m_bLeaderBeyondEnd = true;
    Run(5.0f);
    EXPECT_EQ(Count(94), 1);
}

TEST_F(RaceCommentary, EveryFailingRiderOfALongListIsTimedAndAnnounced)
{
    // 45 riders: failing ones within runs of eight, right after runs with none, at the end of a
    // run and among the last few; one of them in the head group. All failing riders are timed
    // alike and the others not at all; each failing rider outside the head group is announced
    // once, in list order.
    std::vector<std::unique_ptr<IRS2_CNormalCyclist>> vecRiders;
    const std::set<i32x> setFailing = {3, 16, 23, 32, 44};
    const i32x n = 45;
    S.m_iNumRiders = n;
    for (i32x i = 0; i < n; ++i)
    {
        vecRiders.push_back(std::make_unique<IRS2_CNormalCyclist>());
        vecRiders.back()->m_iIdCyclist = 201 + i;
        S.m_a200_poRiders[i] = vecRiders.back().get();
        S.m_a200_bExhausted[i] = setFailing.count(i) > 0;
        S.m_a200_bInHeadGroup[i] = i == 23;
    }
    Run(10.0f, [&](f32x) {
        for (i32x i = 0; i < n; ++i)
            EXPECT_EQ(vecRiders[size_t(i)]->m_fExhaustionTime, setFailing.count(i) ? vecRiders[3]->m_fExhaustionTime : 0.0f) << i;
    });
    EXPECT_GE(vecRiders[3]->m_fExhaustionTime, 4.0f);
    std::vector<std::string> vecExpected;
    for (i32x i : {3, 16, 32, 44})
        vecExpected.push_back("SendSoundEvent(61, " + std::to_string(201 + i) + ")");
    EXPECT_EQ(m_oSignals.Calls("SendSoundEvent(61, "), vecExpected);
    EXPECT_FALSE(vecRiders[23]->m_bExhaustionAnnounced);
}

TEST_F(RaceCommentary, ARaceInVeryBadWeatherTellsSoAndEndsWithItsMainGroupsFinish)
{
    SRaceDatabase oDb;
    CSignalRecorder oSignals(oDb.get());
    const WG_SStage &roStage = *fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
    fn_aiEnterRace(oDb.get(), roStage.m_iRace, 3, 3);
    DBS_CAccessor(oDb.get(), 0x951E).iSet(EROW_Key, roStage.m_iKey, 4);
    SRaceDay oDay(roStage, false);
    fn_vCutRoute(oDay, 800.0f);
    auto poRace = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
    IRS2_CNormalRace &roRace = dynamic_cast<IRS2_CNormalRace &>(*poRace);
    ASSERT_NE(roRace.m_fn_poGetCommentary(), nullptr);
    ASSERT_GT(fn_iRunToStop(*poRace, 40000), 0);
    EXPECT_EQ(oSignals.Calls("SendSoundEvent(77, 0)").size(), 1u);
    EXPECT_EQ(oSignals.Calls("SendSoundEvent(94, 0)").size(), 1u);
    EXPECT_TRUE(roRace.m_fn_poGetCommentary()->m_fn_bWasEmitted(67)) << "500 m to go";
}

TEST_F(RaceCommentary, TheGatheredSituationListsTheSortedRidersAndCountsTheEatingOnes)
{
    // Through a whole race: every rider in sorted order, his exhaustion and head-group flags,
    // and the eating riders added to the count the situation held.
    SRaceDatabase oDb;
    CSignalRecorder oSignals(oDb.get());
    const WG_SStage &roStage = *fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
    fn_aiEnterRace(oDb.get(), roStage.m_iRace, 3, 3);
    SRaceDay oDay(roStage, false);
    fn_vCutRoute(oDay, 800.0f);
    auto poRace = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
    IRS2_CNormalRace &roRace = dynamic_cast<IRS2_CNormalRace &>(*poRace);
    IRS2_CAbstractCyclistManager *poManager = roRace.m_fn_poGetCyclistManager();
    ASSERT_NE(poManager, nullptr);
    i32x iGathered = 0, iExhausted = 0, iEatingSeen = 0;
    const auto fn_vCheck = [&](i32x _iTick) {
        if (_iTick % 250 != 0)
            return;
        // One rider in turn failing and eating for this gathering: both flags read from the
        // physiology's fields are compared with its answers below.
        CyclistNormalPhysio *poForced = nullptr;
        f32x a2_fKept[2] = {};
        if (IRS2_CAbstractCyclist *poRider = poManager->m_fn_poGetSortedCyclist((_iTick / 250) % 7))
            if ((poForced = CyclistNormalPhysio::s_fn_poOf(poRider->m_fn_poGetPhysio())))
            {
                a2_fKept[0] = poForced->m_fDefaillance;
                a2_fKept[1] = poForced->m_fEatingTimeLeft;
                poForced->m_fDefaillance = (_iTick / 250) % 2 ? 100.0f : 99.99f;
                poForced->m_fEatingTimeLeft = 3.0f;
            }
        auto poSituation = std::make_unique<IRS2_SCommentarySituation>();
        poSituation->m_iEatingRiders = 3;
        const bool bGathered = roRace.m_fn_bGatherCommentarySituation(*poSituation);
        const auto fn_vRestore = [&] {
            if (!poForced)
                return;
            poForced->m_fDefaillance = a2_fKept[0];
            poForced->m_fEatingTimeLeft = a2_fKept[1];
        };
        if (!bGathered)
            return fn_vRestore();
        ++iGathered;
        const i32x n = std::min(poManager->m_fn_iGetNumValidCyclist(), i32x(MAX_MANAGED_CYCLISTS));
        ASSERT_EQ(poSituation->m_iNumRiders, n);
        const IRS2_CPeloton *poHead = poManager->m_fn_poGetGroup(0);
        i32x iEating = 3;
        for (i32x i = 0; i < n; ++i)
        {
            IRS2_CAbstractCyclist *poRider = poManager->m_fn_poGetSortedCyclist(i);
            CyclistPhysio *poPhysio = poRider ? poRider->m_fn_poGetPhysio() : nullptr;
            EXPECT_EQ(poSituation->m_a200_poRiders[i], poRider) << _iTick << " " << i;
            EXPECT_EQ(poSituation->m_a200_bExhausted[i], poPhysio && poPhysio->m_fn_fGetDefaillance() >= 100.0f) << _iTick << " " << i;
            EXPECT_EQ(poSituation->m_a200_bInHeadGroup[i], poRider && poRider->m_poGroup == poHead) << _iTick << " " << i;
            iEating += poPhysio && poPhysio->m_fn_bCheck(IRS2_PHYSIO_CHECK_Eating) ? 1 : 0;
            iExhausted += poSituation->m_a200_bExhausted[i];
        }
        EXPECT_EQ(poSituation->m_iEatingRiders, iEating) << _iTick;
        iEatingSeen += iEating - 3;
        // The same gathering with the assertions' mode turned the other way (the checked and the
        // unchecked reading of the gauge): the same flags and count.
        {
            const i32x iModeBefore = g_a2_iAssertMode[ASSERT_C_iKindAssert];
            g_a2_iAssertMode[ASSERT_C_iKindAssert] = iModeBefore != ASSERT_C_iModeOff ? ASSERT_C_iModeOff : ASSERT_C_iModeLog;
            auto poOther = std::make_unique<IRS2_SCommentarySituation>();
            poOther->m_iEatingRiders = 3;
            const bool bOther = roRace.m_fn_bGatherCommentarySituation(*poOther);
            g_a2_iAssertMode[ASSERT_C_iKindAssert] = iModeBefore;
            ASSERT_TRUE(bOther) << _iTick;
            EXPECT_EQ(poOther->m_iEatingRiders, poSituation->m_iEatingRiders) << _iTick;
            for (i32x i = 0; i < n; ++i)
                EXPECT_EQ(poOther->m_a200_bExhausted[i], poSituation->m_a200_bExhausted[i]) << _iTick << " " << i;
        }
        fn_vRestore();
    };
    ASSERT_GT(fn_iRunToStop(*poRace, 40000, fn_vCheck), 0);
    EXPECT_GT(iGathered, 10);
    EXPECT_GT(iExhausted, 2);
    EXPECT_GT(iEatingSeen, 5);
}
