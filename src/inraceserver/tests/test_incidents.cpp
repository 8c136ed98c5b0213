// Falls and flat tyres: nothing near the start or the finish, one incident per rider per
// 30 s, chain falls behind a fallen rider, the final approach and the countdown bounds.
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_Incident.h"
#include "inraceserver/IRS2_Sprint.h"
#include "IRS_TestSupport.h"
#include <memory>
#include <string>

using namespace IRS_Test;

namespace
{
// A 10 km route; cobbles, slope, rain and sprints as the test says.
class CIncidentRoad : public IRS2_CCyclistRace
{
public:
    // The fixed answers below let the road exist without a database, human riders or a running
    // race clock; what the tests vary comes from the public fields at the end of the class.
    DBS_CDatabase *m_fn_poGetDatabase() const override { return nullptr; }
    i32x m_fn_iGetStageId() const override { return 0; }
    f32x m_fn_fGetRaceTime() const override { return 0.0f; }
    i32x m_fn_iGetRaceKind() const override { return 0; }
    bool m_fn_bIsHumanCyclist(const IRS2_CAbstractCyclist *) const override { return false; }
    bool m_fn_bGetFlagA() const override { return false; }
    bool m_fn_bRidesForNationalTeams() const override { return false; }
    // Null unless a test sets m_bSprints, so by default the generators see a road without sprints.
    // The getter is const but hands out a non-const manager, hence the cast.
    IRS2_CSprintManager *m_fn_poGetSprints() const override
    {
        return m_bSprints ? const_cast<IRS2_CSprintManager *>(&m_oSprints) : nullptr;
    }
    void m_fn_vSendSoundEvent(i32x, i32x) override {}
    i32x m_fn_iGetBitField(ePropertyType) const override { return 0; }
    f32x m_fn_fGetHalfSlope(f32x) const override { return m_fSlope; }
    f32x m_fn_fGetRouteEnd() const override { return 10000.0f; }
    bool m_fn_bIsPaved(f32x) const override { return m_bPaved; }
    bool m_fn_bHasPavedSections() const override { return m_bCobbles; }
    f32x m_fn_fGetRainIntensity() const override { return m_fRain; }
    // m_bCobbles says the stage has paved sections and m_bPaved that the rider is on one, so a
    // test can put him between sections. The countdown bounds depend on m_bCobbles, so set it
    // before m_fn_vSetRanges.
    bool m_bCobbles = false, m_bPaved = false, m_bSprints = false;
    f32x m_fSlope = 0.0f, m_fRain = 0.0f;
    IRS2_CSprintManager m_oSprints;
};

class IncidentTest : public CTest
{
protected:
    // Replaces the previous rider, whose pointer and neighbours are gone with him, so call it
    // before Ahead, which writes into the current one.
    IRS2_CNormalCyclist *Rider(f32x _fPosition, f32x _fSpeed = 12.0f)
    {
        m_poRider = std::make_unique<IRS2_CNormalCyclist>();
        m_poRider->m_fn_vSetRace(&m_oRoad);
        // The index picks the rider's countdown slot; Positives and the tests write slot 7
        // directly, so the two must agree.
        m_poRider->m_iIndex = 7;
        m_poRider->m_fSplinePosition = _fPosition;
        m_poRider->m_fSpeed = _fSpeed;
        return m_poRider.get();
    }
    // The rider directly ahead, down or not, _fDistance metres away.
    void Ahead(eAI_Action _eAction, f32x _fDistance)
    {
        m_poAhead = std::make_unique<IRS2_CNormalCyclist>();
        m_poAhead->m_eAction = _eAction;
        m_poRider->m_apoNeighbour[2] = m_poAhead.get();
        // The distance is handed over squared, 0.05 m as 0.0025, while the plain one is set to -1,
        // so the squared field is the one that holds the real distance.
        m_poRider->m_afNeighbourSquaredDistance[2] = _fDistance * _fDistance;
        m_poRider->m_afNeighbourDistance[2] = -1.0f;
    }
    // Positive answers out of n tries, each with the countdown run out and the clock moved on.
    i32x Positives(IRS2_CIncidentGenerator &_roGenerator, i32x _iTries, f32x _fCountdown = -1.0f)
    {
        i32x iPositives = 0;
        for (i32x i = 0; i < _iTries; ++i)
        {
            // More than the 30 s during which a rider is left alone after an incident, so one
            // positive never blocks the next try.
            _roGenerator.m_fn_vAdvance(31.0f);
            // Written on each try, since a positive answer draws a new countdown.
            _roGenerator.m_a200_fCountdown[7] = _fCountdown;
            // An answer can be above 1 for a fall, so it is counted as one positive whatever its
            // value.
            iPositives += _roGenerator.m_fn_iTest(m_poRider.get()) != 0;
        }
        return iPositives;
    }
    // Declared before the riders, who hold its address, so it is destroyed after them.
    CIncidentRoad m_oRoad;
    std::unique_ptr<IRS2_CNormalCyclist> m_poRider, m_poAhead;
};
} // namespace

TEST_F(IncidentTest, NothingNearTheStartOrTheFinish)
{
    struct SCase
    {
        f32x m_fPosition;
        bool m_bFalls, m_bFlats;
    };
    for (const SCase &roCase : {SCase{490.0f, false, false}, SCase{500.0f, true, true}, SCase{9890.0f, true, true},
                                SCase{9920.0f, true, false}, SCase{9960.0f, false, false}})
    {
        Rider(roCase.m_fPosition);
        IRS2_CFallGenerator oFalls;
        IRS2_CFlatTireGenerator oFlats;
        oFalls.m_fn_vSetRanges(&m_oRoad);
        oFlats.m_fn_vSetRanges(&m_oRoad);
        // The route ends at 10000: falls are still possible 80 m before it but not 40 m, flat
        // tyres at 110 m but not at 80. With at least about 0.3 positives per try, a hundred tries
        // without one are practically impossible, so zero means the place is ruled out.
        EXPECT_EQ(Positives(oFalls, 100) > 0, roCase.m_bFalls) << roCase.m_fPosition;
        EXPECT_EQ(Positives(oFlats, 100) > 0, roCase.m_bFlats) << roCase.m_fPosition;
    }
}

TEST_F(IncidentTest, OneIncidentPerRiderPerThirtySeconds)
{
    Rider(5000.0f);
    for (bool bFall : {false, true})
    {
        IRS2_CFallGenerator oFalls;
        IRS2_CFlatTireGenerator oFlats;
        // The cast gives both branches the base type; without it the two generator classes have no
        // common type for the conditional.
        IRS2_CIncidentGenerator &roGenerator = bFall ? static_cast<IRS2_CIncidentGenerator &>(oFalls) : oFlats;
        roGenerator.m_fn_vSetRanges(&m_oRoad);
        i32x iFirst = 0;
        // Stops at the first incident, which starts the 30 s for this rider; the clock is not
        // moved again before the wait below.
        for (i32x i = 0; i < 200 && !iFirst; ++i)
        {
            roGenerator.m_fn_vAdvance(31.0f);
            roGenerator.m_a200_fCountdown[7] = -1.0f;
            iFirst = roGenerator.m_fn_iTest(m_poRider.get());
        }
        ASSERT_NE(iFirst, 0);
        EXPECT_GE(iFirst, 1);
        EXPECT_LE(iFirst, bFall ? 3 : 1);
        // 20 s later, however often it is asked: nothing.
        roGenerator.m_fn_vAdvance(20.0f);
        // The clock stands still during these hundred tries, so they are all asked 20 s after the
        // incident, with the countdown run out.
        for (i32x i = 0; i < 100; ++i)
        {
            roGenerator.m_a200_fCountdown[7] = -1.0f;
            EXPECT_EQ(roGenerator.m_fn_iTest(m_poRider.get()), 0);
        }
        // A positive test redraws the countdown between the bounds.
        EXPECT_GT(Positives(roGenerator, 100), 0);
    }
}

TEST_F(IncidentTest, AWaitingRiderFallsOnlyBehindAFallenRider)
{
    struct SCase
    {
        const char *m_szName;
        bool m_bCobbles;
        eAI_Action m_eAhead;
        f32x m_fDistance, m_fSpeed, m_fSlope;
        bool m_bFalls;
    };
    // After the second row, which falls, the next four each spoil one condition: 0.2 m instead of
    // 0.05, speed 9 instead of 12, a slope of 0.04, a rider already getting up. On cobbles 0.25 m,
    // speed 9 and slope 0.04 together still give a fall, but not without a fallen rider ahead.
    const SCase a_oCases[] = {
        {"no one down", false, eAI_Action_FollowCyclist, 0.05f, 12.0f, 0.0f, false},
        {"down ahead, close", false, eAI_Action_FallLBad, 0.05f, 12.0f, 0.0f, true},
        {"down ahead, too far", false, eAI_Action_FallRGood, 0.2f, 12.0f, 0.0f, false},
        {"down ahead, too slow", false, eAI_Action_FallRGood, 0.05f, 9.0f, 0.0f, false},
        {"down ahead, climbing", false, eAI_Action_FallRGood, 0.05f, 12.0f, 0.04f, false},
        {"getting up ahead", false, eAI_Action_FallRGoodUp, 0.05f, 12.0f, 0.0f, false},
        {"cobbles, down ahead", true, eAI_Action_FallLGood, 0.25f, 9.0f, 0.04f, true},
        {"cobbles, no one down", true, eAI_Action_FollowCyclist, 0.25f, 9.0f, 0.0f, false}};
    for (const SCase &roCase : a_oCases)
    {
        m_oRoad.m_bCobbles = m_oRoad.m_bPaved = roCase.m_bCobbles;
        m_oRoad.m_fSlope = roCase.m_fSlope;
        Rider(5000.0f, roCase.m_fSpeed);
        Ahead(roCase.m_eAhead, roCase.m_fDistance);
        IRS2_CFallGenerator oFalls;
        oFalls.m_fn_vSetRanges(&m_oRoad);
        // The countdown still runs.
        EXPECT_EQ(Positives(oFalls, 50, 1000.0f) > 0, roCase.m_bFalls) << roCase.m_szName;
    }
}

TEST_F(IncidentTest, ConditionsOnceTheCountdownHasRunOut)
{
    struct SCase
    {
        const char *m_szName;
        bool m_bCobbles, m_bPaved;
        f32x m_fSpeed, m_fSlope;
        bool m_bFalls, m_bFlats;
    };
    // Speed and slope stop falls but not flat tyres. On a paved section speed 4 and slope 0.04,
    // which each prevent a fall on the ordinary road, still allow one, while 0.06 does not;
    // between the sections of a cobbled stage neither incident happens.
    const SCase a_oCases[] = {{"flat road, riding", false, false, 12.0f, 0.0f, true, true},
                              {"flat road, walking pace", false, false, 4.0f, 0.0f, false, true},
                              {"climbing", false, false, 12.0f, 0.04f, false, true},
                              {"cobbled stage, on a section", true, true, 4.0f, 0.04f, true, true},
                              {"cobbled stage, between sections", true, false, 12.0f, 0.0f, false, false},
                              {"cobbled stage, steep section", true, true, 12.0f, 0.06f, false, true}};
    for (const SCase &roCase : a_oCases)
    {
        m_oRoad.m_bCobbles = roCase.m_bCobbles;
        m_oRoad.m_bPaved = roCase.m_bPaved;
        m_oRoad.m_fSlope = roCase.m_fSlope;
        Rider(5000.0f, roCase.m_fSpeed);
        IRS2_CFallGenerator oFalls;
        IRS2_CFlatTireGenerator oFlats;
        oFalls.m_fn_vSetRanges(&m_oRoad);
        oFlats.m_fn_vSetRanges(&m_oRoad);
        const i32x iFalls = Positives(oFalls, 200), iFlats = Positives(oFlats, 200);
        EXPECT_EQ(iFalls > 0, roCase.m_bFalls) << roCase.m_szName;
        EXPECT_EQ(iFlats > 0, roCase.m_bFlats) << roCase.m_szName;
        // About 0.3 and 0.4 of the tries.
        if (roCase.m_bFalls)
        {
            // The tolerance allows about 40 to 80 falls out of 200. Chance alone spreads the share
            // by about 0.03, so 0.1 is some three times that.
            EXPECT_NEAR(f32x(iFalls) / 200.0f, 0.3f, 0.1f) << roCase.m_szName;
        }
        if (roCase.m_bFlats)
        {
            EXPECT_NEAR(f32x(iFlats) / 200.0f, 0.4f, 0.1f) << roCase.m_szName;
        }
    }
}

TEST_F(IncidentTest, TheFinalApproachFellsTheNervousRiders)
{
    m_oRoad.m_bSprints = true;
    m_oRoad.m_oSprints.m_fn_vSetNumSprints(1);
    m_oRoad.m_oSprints.m_fn_poGetSprint(0)->m_fn_vSetSprint(9900.0f, 8);
    m_oRoad.m_oSprints.m_fn_poGetSprint(0)->m_fLaunchDistance = 300.0f;
    struct SCase
    {
        i32x m_iStyle;
        f32x m_fCountdown;
        bool m_bFalls;
    };
    // Only a countdown on a multiple of 70000 s counts (its whole seconds, either side of zero);
    // the calmest riders never fall so.
    for (const SCase &roCase : {SCase{2, 140000.5f, true}, SCase{1, 70000.0f, true}, SCase{0, 70000.0f, false},
                                SCase{2, 70001.0f, false}, SCase{2, -1.0f, false}, SCase{2, 0.5f, true},
                                SCase{2, 69999.9f, false}, SCase{2, -140000.0f, true}, SCase{2, -70001.0f, false},
                                SCase{2, 420000.0f, true}, SCase{2, 449999.0f, false}})
    {
        IRS2_CNormalCyclist *poRider = Rider(9000.0f);
        poRider->m_iSprintLaunchStyle = roCase.m_iStyle;
        IRS2_CFallGenerator oFalls;
        oFalls.m_fn_vSetRanges(&m_oRoad);
        // The whole seconds decide: 140000.5 counts as 140000, twice the period, and 0.5 as 0,
        // while 69999.9 counts as 69999 and misses. A countdown of -1 gives no fall here, although
        // it does in the tests without a sprint.
        EXPECT_EQ(Positives(oFalls, 100, roCase.m_fCountdown) > 0, roCase.m_bFalls) << roCase.m_iStyle << " " << roCase.m_fCountdown;
    }
    // Heavy rain shortens the period: 70000 / 5 = 14000.
    m_oRoad.m_fRain = 1.0f;
    IRS2_CNormalCyclist *poRider = Rider(9000.0f);
    poRider->m_iSprintLaunchStyle = 2;
    IRS2_CFallGenerator oFalls;
    oFalls.m_fn_vSetRanges(&m_oRoad);
    EXPECT_GT(Positives(oFalls, 20, 14000.0f), 0);
    EXPECT_EQ(Positives(oFalls, 20, 14001.0f), 0);
    // Behind a fallen rider: the nervous ones go down from 0.6 m.
    Ahead(eAI_Action_FallRBad, 0.5f);
    // A countdown of 5 is not a multiple of 14000, so a fall here comes from the rider down ahead.
    // He is 0.5 m away, where 0.2 m was already too far on an ordinary road without a sprint.
    EXPECT_GT(Positives(oFalls, 200, 5.0f), 0);
    poRider->m_iSprintLaunchStyle = 1;
    EXPECT_EQ(Positives(oFalls, 200, 5.0f), 0);
}

TEST_F(IncidentTest, CountdownBoundsWithAndWithoutCobbles)
{
    struct SCase
    {
        bool m_bFall, m_bCobbles;
        f32x m_fMin, m_fMax;
    };
    for (const SCase &roCase : {SCase{true, true, 60.0f, 36000.0f}, SCase{true, false, 150.0f, 450000.0f},
                                SCase{false, true, 40.0f, 54000.0f}, SCase{false, false, 150.0f, 270000.0f}})
        for (ui32x uiSeed : {1u, 99u, 20051u})
        {
            // Seeded before m_fn_vSetRanges, which draws the countdowns.
            fn_vSeedGenerator(uiSeed);
            m_oRoad.m_bCobbles = roCase.m_bCobbles;
            IRS2_CFallGenerator oFalls;
            IRS2_CFlatTireGenerator oFlats;
            IRS2_CIncidentGenerator &roGenerator = roCase.m_bFall ? static_cast<IRS2_CIncidentGenerator &>(oFalls) : oFlats;
            // Before m_fn_vSetRanges the slots hold 0, not a drawn value, so a generator needs
            // that call before its countdowns mean anything.
            for (f32x fCountdown : roGenerator.m_a200_fCountdown)
                EXPECT_EQ(fCountdown, 0.0f);
            roGenerator.m_fn_vSetRanges(&m_oRoad);
            EXPECT_EQ(roGenerator.m_fMin, roCase.m_fMin);
            EXPECT_EQ(roGenerator.m_fMax, roCase.m_fMax);
            f32x fLow = 1e30f, fHigh = -1e30f;
            for (f32x fCountdown : roGenerator.m_a200_fCountdown)
            {
                EXPECT_GE(fCountdown, roCase.m_fMin);
                EXPECT_LE(fCountdown, roCase.m_fMax);
                fLow = std::min(fLow, fCountdown);
                fHigh = std::max(fHigh, fCountdown);
            }
            // Two hundred draws spread over the range.
            EXPECT_LT(fLow, roCase.m_fMin + 0.05f * (roCase.m_fMax - roCase.m_fMin));
            // For even draws the chance that all 200 miss the top twentieth of the range is
            // 0.95^200, about 0.00004, so a failure points to draws bunched together. For falls on
            // cobbles that twentieth starts at 34203.
            EXPECT_GT(fHigh, roCase.m_fMax - 0.05f * (roCase.m_fMax - roCase.m_fMin));
            roGenerator.m_fn_vAdvance(10.0f);
            EXPECT_EQ(roGenerator.m_fClock, 10.0f);
        }
}

TEST_F(IncidentTest, TheNullGeneratorNeverAnswersAndARiderOutsideTheSlotsIsReported)
{
    Rider(5000.0f);
    IRS2_CNullIncidentGenerator oNull;
    oNull.m_fn_vSetRanges(&m_oRoad);
    EXPECT_EQ(oNull.m_a200_fCountdown[7], 0.0f);
    EXPECT_EQ(Positives(oNull, 50), 0);
    // Its clock still runs: 50 tries of 31 s make 1550.
    EXPECT_EQ(oNull.m_fClock, 50.0f * 31.0f);
    IRS2_CFallGenerator oFalls;
    oFalls.m_fn_vSetRanges(&m_oRoad);
    // The slots run from 0 to 199, so 200 is the first index outside; the test must answer 0 and
    // report once rather than read past the array.
    m_poRider->m_iIndex = 200;
    const ui32x uiBefore = fn_uiReports();
    EXPECT_EQ(oFalls.m_fn_iTest(m_poRider.get()), 0);
    EXPECT_EQ(fn_uiReports(), uiBefore + 1);
}

TEST_F(IncidentTest, TheQuickTestsAnswerAsTheFullTestsAndDrawTheSameNumbers)
{
    // Every combination of route, countdown, rider ahead, final approach, rain (in the rain
    // 14000.5 s falls on the final approach's period) and a finish sprint ahead, on two generators
    // in the same state from the same seed: same answer, same countdown, same next draw. A rider
    // the supervision's quick test leaves alone has no fall.
    m_oRoad.m_oSprints.m_fn_vSetNumSprints(1);
    m_oRoad.m_oSprints.m_fn_poGetSprint(0)->m_fn_vSetSprint(9900.0f, 8);
    m_oRoad.m_oSprints.m_fn_poGetSprint(0)->m_fLaunchDistance = 300.0f;
    i32x iCases = 0, iPositives = 0, iQuietOnApproach = 0, iApproachFalls = 0;
    for (bool bCobbles : {false, true})
        for (f32x fCountdown : {50.0f, 0.0f, -1.0f, 14000.5f})
            for (i32x iAhead : {0, 1, 2}) // none, riding, down
                for (bool bFinish : {false, true})
                    for (f32x fPosition : {3000.0f, 9000.0f, 9990.0f})
                        for (f32x fRain : {0.0f, 1.0f})
                            for (bool bSprint : {false, true})
                            {
                                m_oRoad.m_bCobbles = m_oRoad.m_bPaved = bCobbles;
                                m_oRoad.m_fRain = fRain;
                                m_oRoad.m_bSprints = bSprint;
                                // A new rider for each case, so no neighbour is left over from the
                                // one before; with iAhead 0 there is none.
                                IRS2_CNormalCyclist *poRider = Rider(fPosition);
                                poRider->m_iSprintLaunchStyle = 2;
                                if (iAhead > 0)
                                    Ahead(iAhead == 2 ? eAI_Action_FallRGood : eAI_Action_FollowCyclist, 0.05f);
                                IRS2_CFallGenerator a2_oFalls[2];
                                IRS2_CFlatTireGenerator a2_oFlats[2];
                                i32x a2_iFall[2], a2_iFlat[2];
                                ui32x a2_uiNext[2];
                                for (i32x k = 0; k < 2; ++k)
                                {
                                    // Reseeded before the ranges are set, because those draw the
                                    // countdowns from the same shared generator; both passes start
                                    // from one state.
                                    fn_poGetRandom()->m_fn_vSetSeed(77);
                                    a2_oFalls[k].m_fn_vSetRanges(&m_oRoad);
                                    a2_oFlats[k].m_fn_vSetRanges(&m_oRoad);
                                    a2_oFalls[k].m_fn_vAdvance(100.0f);
                                    a2_oFlats[k].m_fn_vAdvance(100.0f);
                                    a2_oFalls[k].m_a200_fCountdown[7] = a2_oFlats[k].m_a200_fCountdown[7] = fCountdown;
                                    // Asked in the second pass, once a2_iFall[0] holds the full
                                    // test's answer. It must not draw a number itself, or the next
                                    // draw compared below would differ from the first pass.
                                    if (k == 1 && a2_oFalls[k].m_fn_bQuietAtPeriod(poRider, bFinish, IRS2_CFallGenerator::s_fn_iFinalPeriod(&m_oRoad)))
                                    {
                                        EXPECT_EQ(a2_iFall[0], 0) << bCobbles << " " << fCountdown << " " << iAhead << " " << bFinish << " " << fPosition
                                                                  << " " << fRain << " " << bSprint;
                                        iQuietOnApproach += bFinish && !bCobbles;
                                    }
                                    // Fall before flat tyre in both passes: they draw from one
                                    // random generator, so another order in one of them could
                                    // change its results.
                                    a2_iFall[k] = k == 0 ? a2_oFalls[k].m_fn_iTest(poRider, bFinish) : a2_oFalls[k].m_fn_iTestQuick(poRider, bFinish);
                                    a2_iFlat[k] = k == 0 ? a2_oFlats[k].m_fn_iTest(poRider) : a2_oFlats[k].m_fn_iTestQuick(poRider);
                                    // The next raw number shows whether both passes consumed
                                    // equally many draws, even when their answers agree.
                                    a2_uiNext[k] = fn_poGetRandom()->m_fn_uiRandRaw();
                                }
                                const std::string szCase = std::to_string(bCobbles) + " " + std::to_string(fCountdown) + " " +
                                                           std::to_string(iAhead) + " " + std::to_string(bFinish) + " " +
                                                           std::to_string(fPosition) + " " + std::to_string(fRain) + " " +
                                                           std::to_string(bSprint);
                                EXPECT_EQ(a2_iFall[0], a2_iFall[1]) << szCase;
                                EXPECT_EQ(a2_iFlat[0], a2_iFlat[1]) << szCase;
                                EXPECT_EQ(a2_oFalls[0].m_a200_fCountdown[7], a2_oFalls[1].m_a200_fCountdown[7]) << szCase;
                                EXPECT_EQ(a2_oFlats[0].m_a200_fCountdown[7], a2_oFlats[1].m_a200_fCountdown[7]) << szCase;
                                EXPECT_EQ(a2_uiNext[0], a2_uiNext[1]) << szCase;
                                ++iCases;
                                iPositives += (a2_iFall[0] != 0) + (a2_iFlat[0] != 0);
                                // Counts falls with no other cause: off the cobbles, nobody down
                                // ahead and the countdown not below zero, which leaves the
                                // whole-second period, met by 0 in any weather and by 14000.5 in
                                // the rain.
                                iApproachFalls += a2_iFall[0] != 0 && bFinish && !bCobbles && iAhead != 2 && !(fCountdown < 0.0f);
                            }
    // 2 surfaces * 4 countdowns * 3 kinds of rider ahead * 2 * 3 positions * 2 rains * 2 = 576, so
    // a value added to a loop changes this number.
    EXPECT_EQ(iCases, 576);
    // The comparisons above would also hold if nothing ever happened, so these three counts show
    // that the cases do reach incidents and quiet riders.
    EXPECT_GT(iPositives, 0) << "some cases must reach an incident";
    EXPECT_GT(iApproachFalls, 0) << "some riders of the final approach must fall with their countdown running";
    EXPECT_GT(iQuietOnApproach, 0) << "the quick test must leave some riders of the final approach alone";
}
