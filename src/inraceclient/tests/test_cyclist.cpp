// Client riders: dead reckoning, the spline actor, the infos interface, the animation slots
// and their choice, lean, the animation clock and the sprint questions.
#include "IRC_TestSupport.h"
#include <cfloat>
#include <cmath>

using namespace IRC_Test;

namespace
{
// One row of the dead reckoning table: the step, the received state, the rider's state before the
// step and the state expected after it. Packet time, current time, blend and route length are the
// same for all rows and stand in the loop.
struct SReckoning
{
    const char *m_szCase;
    f32x m_fDt;
    f32x m_fReceivedPosition, m_fReceivedSpeed;
    f32x m_fPosition, m_fSpeed;
    f32x m_fExpectedPosition, m_fExpectedSpeed;
};
} // namespace

TEST(ClientSplineActor, DeadReckoningFollowsTheReceivedTrackWithinItsBounds)
{
    // Packet time 10 s, current time 10.5 s, blend 1, route of 1000 m.
    const f32x fTarget = 100.0f + 10.0f * 2.5f; // received track 2 s ahead
    // 2.5 s is the packet's age of 0.5 s plus the 2 s of look-ahead, so the target is 125 m.
    const f32x fG = 0.1f;
    // The rider's own track 2 s ahead is 90 + 20 = 110 m, which leaves a gap of 15 m. The speed is
    // (0.9 * 15 + 0.1 * 0.1 * 10 + 5 * 10) / 5.1 = 63.6 / 5.1, about 12.47 m/s, and one step of
    // 0.1 s takes him to about 91.25 m.
    const f32x fSpeed = (0.9f * (fTarget - 90.0f - 20.0f) + 0.1f * fG * 10.0f + 5.0f * 10.0f) / (fG + 5.0f);
    // A step of 10 s or more drops the rider's own state and takes the received track at the
    // current time: 100 + 10 * 0.5 = 105 m. The bounds work separately. At 40 m/s the position
    // still moves on by the full 20 m while the speed is cut. At the finish 995 + 10 = 1005
    // becomes 1000, and at the start -1 becomes 0, but the speed stays as received.
    const SReckoning a_oCases[] = {
        {"dt 0 changes nothing", 0.0f, 100.0f, 10.0f, 90.0f, 10.0f, 90.0f, 10.0f},
        {"dt 10 s resynchronises", 10.0f, 100.0f, 10.0f, 90.0f, 3.0f, 105.0f, 10.0f},
        {"dt 12 s resynchronises too", 12.0f, 100.0f, 10.0f, 90.0f, 3.0f, 105.0f, 10.0f},
        {"a small step blends", 0.1f, 100.0f, 10.0f, 90.0f, 10.0f, 90.0f + fG * fSpeed, fSpeed},
        {"40 m/s is followed up to 100 km/h", 10.0f, 100.0f, 40.0f, 90.0f, 40.0f, 120.0f, 27.777779f},
        {"past the finish stays on the finish", 10.0f, 995.0f, 20.0f, 990.0f, 20.0f, 1000.0f, 20.0f},
        {"before the start stays on the start", 10.0f, 0.0f, -2.0f, 0.0f, 0.0f, 0.0f, -2.0f},
    };
    for (const SReckoning &roCase : a_oCases)
    {
        // The function changes position and speed in place, so it works on copies and the table
        // row stays as it is.
        f32x fPosition = roCase.m_fPosition, fSpeedNow = roCase.m_fSpeed;
        fn_vInterpolateSplinePosition(10.0f, roCase.m_fReceivedPosition, roCase.m_fReceivedSpeed, 10.5f, fPosition, fSpeedNow,
                                      roCase.m_fDt, 1.0f, 1000.0f);
        EXPECT_NEAR(fPosition, roCase.m_fExpectedPosition, 1e-3f) << roCase.m_szCase;
        EXPECT_NEAR(fSpeedNow, roCase.m_fExpectedSpeed, 1e-4f) << roCase.m_szCase;
    }
    // A received 40 m/s over many small steps: the speed never passes 27.777779 m/s.
    f32x fPosition = 0.0f, fSpeedNow = 0.0f;
    // The packet stays at time 0 while the clock climbs to 9.95 s, where the received track is at
    // 398 m. A rider held to 27.78 m/s cannot catch it, so his speed must end exactly on the
    // limit. The route of 100000 m keeps the finish out of play.
    for (i32x i = 0; i < 200; ++i)
    {
        fn_vInterpolateSplinePosition(0.0f, 0.0f, 40.0f, 0.05f * f32x(i), fPosition, fSpeedNow, 0.05f, 1.0f, 100000.0f);
        ASSERT_LE(fSpeedNow, 27.777779f) << i;
    }
    EXPECT_FLOAT_EQ(fSpeedNow, 27.777779f);
}

TEST(ClientSplineActor, SnapsToTheReceivedValuesAndSmoothsItsLine)
{
    IRC2_CSplineActor oActor;
    oActor.m_fn_vSetPosition(12.0f);
    oActor.m_fn_vSetSpeed(8.0f);
    oActor.m_fn_vSetLine(0.9f);
    // The setters store only the received values. The getter returns the received position, while
    // m_fPosition, the rider's own, stays at 0 until the snap copies it over.
    EXPECT_EQ(oActor.m_fn_fGetPosition(), 12.0f);
    EXPECT_EQ(oActor.m_fPosition, 0.0f);
    oActor.m_fn_vSnapToTarget();
    EXPECT_EQ(oActor.m_fPosition, 12.0f);
    EXPECT_EQ(oActor.m_fSpeed, 8.0f);
    EXPECT_FLOAT_EQ(oActor.m_fLine, 0.9f);
    oActor.m_fn_vSetLine(0.1f);
    oActor.m_fRouteLength = 100.0f;
    oActor.m_fn_vUpdateSplineActor(0.1f, 0.0f, 0.0f, 1.0f);
    // The line is blended, not taken over: with a step of 0.1 the new value weighs 0.1 and the old
    // one 0.9, so 0.01 + 0.81 = 0.82.
    EXPECT_FLOAT_EQ(oActor.m_fLine, (0.1f * 0.1f + 0.9f * 0.9f) / 1.0f);
}

namespace
{
// An empty subclass again, for the suite name. The option map that one test writes to is in
// m_oClient, from the base.
class ClientCyclist : public IRC_Test::CTest
{
};
} // namespace

TEST_F(ClientCyclist, TheInfosInterfaceStoresEachValueAndScalesTheGauges)
{
    IRC2_CCyclist oCyclist(0, 7, 3);
    // Values go in and come out through the interface, while oCyclist shows what they do to the
    // rider himself.
    CCyclistInfosInterface &roInfos = oCyclist;
    EXPECT_EQ(roInfos.m_fn_iGetAIAction(), -1);
    EXPECT_EQ(roInfos.m_fn_iGetNetAction(), -1);
    EXPECT_EQ(roInfos.m_fn_iGetCadence(), -1);
    EXPECT_EQ(oCyclist.m_oFirstName, "FirstPipo");
    EXPECT_EQ(oCyclist.m_oLastName, "NamePipo");
    // The level starts at the largest 32-bit value, so code that uses it as an index has to limit
    // it first.
    EXPECT_EQ(oCyclist.m_iLOD, 2147483647);
    EXPECT_EQ(oCyclist.m_iDetailClass, 4);
    roInfos.m_fn_vSetHeartRate(150.0f);
    roInfos.m_fn_vSetPhysioGauge1(0.07f);
    roInfos.m_fn_vSetPhysioGauge2(0.14f);
    roInfos.m_fn_vSetPhysioGauge3(7.0f);
    roInfos.m_fn_vSetPhysioGauge4(0.0f);
    EXPECT_EQ(roInfos.m_fn_fGetHeartRate(), 150.0f);
    // The setter keeps the raw value and the result is 14.285714 times as large, which is 100 / 7:
    // 0.07 reads as 1, 0.14 as 2 and 7 as 100.
    EXPECT_FLOAT_EQ(roInfos.m_fn_fGetPhysioGauge1(), 0.07f * 14.285714f);
    EXPECT_FLOAT_EQ(roInfos.m_fn_fGetPhysioGauge2(), 0.14f * 14.285714f);
    EXPECT_FLOAT_EQ(roInfos.m_fn_fGetPhysioGauge3(), 7.0f * 14.285714f);
    EXPECT_EQ(roInfos.m_fn_fGetPhysioGauge4(), 0.0f);
    const i32x a7_iValue[7] = {3, 1, 0, 1, 1, 9, 42};
    roInfos.m_fn_vSetPhysioLevel(a7_iValue[0]);
    roInfos.m_fn_vSetStatusFlag(a7_iValue[1]);
    roInfos.m_fn_vSetRelayActive(a7_iValue[2]);
    roInfos.m_fn_vSetSkipsRelays(a7_iValue[3]);
    roInfos.m_fn_vSetChainring(a7_iValue[4]);
    roInfos.m_fn_vSetSprocket(a7_iValue[5]);
    roInfos.m_fn_vSetCadence(a7_iValue[6]);
    // The reads must stand in the same order as the setters above, because the loop compares the
    // two arrays by index. The flags come back as bool and become 0 or 1 here.
    const i32x a7_iRead[7] = {roInfos.m_fn_iGetPhysioLevel(), roInfos.m_fn_bGetStatusFlag(), roInfos.m_fn_bGetRelayActive(),
                              roInfos.m_fn_bGetSkipsRelays(), roInfos.m_fn_iGetChainring(),   roInfos.m_fn_iGetSprocket(),
                              roInfos.m_fn_iGetCadence()};
    for (i32x i = 0; i < 7; ++i)
        EXPECT_EQ(a7_iRead[i], a7_iValue[i]) << i;
    // Value B above 5 lets the rider attack.
    roInfos.m_fn_vSetPhysioGauge1(0.35f);
    // The limit itself is not enough: 0.35 * 14.285714 comes to no more than 5, while 0.36 gives
    // about 5.14.
    EXPECT_FALSE(oCyclist.m_fn_bCanAttack());
    roInfos.m_fn_vSetPhysioGauge1(0.36f);
    EXPECT_TRUE(oCyclist.m_fn_bCanAttack());
}

TEST_F(ClientCyclist, TimeTrialRidersHoldTimeTrialCodesInEveryFreeSlot)
{
    // The first argument decides the set of codes: 1 makes a time trial rider, 0 a road rider like
    // oRoad below.
    IRC2_CCyclist oCyclist(1, 7, 0);
    EXPECT_EQ(oCyclist.m_iChosenAnimation, 45);
    EXPECT_EQ(oCyclist.m_iCurrentAnimation, 45);
    EXPECT_EQ(oCyclist.m_iNextAnimation, 45);
    for (i32x i = 0; i < IRC2_NUM_ANIM_SLOTS; ++i)
    {
        const i32x iCode = oCyclist.m_fn_iGetAnimCode(i);
        // An entry of -1 marks a slot whose code is drawn from 45 to 48. The others are fixed:
        // slots 12 to 14 hold 5, 6 and 7, slot 16 holds 58 and slot 17 holds 25, even for a time
        // trial rider.
        static const i32x s_a18_iFixed[IRC2_NUM_ANIM_SLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                                -1, -1, -1, 5,  6,  7,  -1, 58, 25};
        if (s_a18_iFixed[i] >= 0)
            EXPECT_EQ(iCode, s_a18_iFixed[i]) << i;
        else
        {
            EXPECT_GE(iCode, 45) << i;
            EXPECT_LE(iCode, 48) << i;
        }
    }
    IRC2_CCyclist oRoad(0, 8, 1);
    EXPECT_EQ(oRoad.m_iChosenAnimation, 23);
    EXPECT_EQ(oRoad.m_fn_iGetAnimCode(0), 34); // option 3 not 2: one code per list
    EXPECT_EQ(oRoad.m_fn_iGetAnimCode(3), 34);
    EXPECT_EQ(oRoad.m_fn_iGetAnimCode(4), 38);
    EXPECT_EQ(oRoad.m_fn_iGetAnimCode(5), 0);
    // Valid slots are 0 to 17. One below and one above give -1 and do not read outside the array.
    EXPECT_EQ(oRoad.m_fn_iGetAnimCode(-1), -1);
    EXPECT_EQ(oRoad.m_fn_iGetAnimCode(18), -1);
    // The thresholds and speed factor are drawn within their ranges.
    EXPECT_GE(oRoad.m_fUpperEffortThreshold, 0.04f);
    EXPECT_LE(oRoad.m_fUpperEffortThreshold, 0.08f);
    EXPECT_GE(oRoad.m_fLowerEffortThreshold, -0.02f);
    EXPECT_LE(oRoad.m_fLowerEffortThreshold, -0.01f);
    EXPECT_GE(oRoad.m_fSpeedFactor, 0.9f);
    EXPECT_LE(oRoad.m_fSpeedFactor, 1.1f);
}

TEST_F(ClientCyclist, OptionThreeWeightsTheRoadCodes)
{
    // Set before the first rider is made, because the codes are drawn in the constructor and the
    // option would come too late for an existing rider.
    m_oClient.m_mapOptions[3] = 2.0f;
    std::set<i32x> setCelebration, setSlot4;
    // 200 riders give every code in the lists ample chance to turn up. The sets are compared
    // whole, so a code that never appears fails as well as one that does not belong.
    for (i32x i = 0; i < 200; ++i)
    {
        IRC2_CCyclist oCyclist(0, i, i);
        setCelebration.insert(oCyclist.m_fn_iGetAnimCode(15));
        setSlot4.insert(oCyclist.m_fn_iGetAnimCode(5));
    }
    EXPECT_EQ(setCelebration, (std::set<i32x>{15, 16, 19, 20, 22, 54, 55}));
    // These are the codes of slot index 5. Without the option the same slot gave only 0, as the
    // test before shows.
    EXPECT_EQ(setSlot4, (std::set<i32x>{0, 28, 29}));
}

TEST_F(ClientCyclist, TheSameSeedGivesTheSameRiders)
{
    auto fn_vecDraw = [] {
        // Both generators are set back on each call, so draws from either one repeat. Without this
        // the second call would go on where the first stopped.
        Plat_fn_vSrand(77);
        fn_vSeedGenerator(1234);
        std::vector<f32x> vecDraws;
        for (i32x i = 0; i < 20; ++i)
        {
            IRC2_CCyclist oCyclist(i % 2, i, i);
            vecDraws.push_back(oCyclist.m_fSpeedFactor);
            vecDraws.push_back(oCyclist.m_fUpperEffortThreshold);
            vecDraws.push_back(oCyclist.m_fLowerEffortThreshold);
            // With the three floats above, each rider adds 3 + 18 = 21 values, so 20 riders, road
            // and time trial in turn, give 420 to compare exactly.
            for (i32x s = 0; s < IRC2_NUM_ANIM_SLOTS; ++s)
                vecDraws.push_back(f32x(oCyclist.m_fn_iGetAnimCode(s)));
        }
        return vecDraws;
    };
    EXPECT_EQ(fn_vecDraw(), fn_vecDraw());
}

namespace
{
// One row: the action and the three rider values that go into the choice, and the slot expected
// from them.
struct SChoice
{
    i32x m_iAction;
    i32x m_iRole, m_iStyle, m_iEffort;
    i32x m_iSlot;
};
} // namespace

TEST_F(ClientCyclist, TheActionEffortAndStyleChooseTheSlot)
{
    // For ordinary actions effort 1 gives slot 1 + style and effort 2 gives 6 + style, while
    // effort 0 gives 10, or 11 for style 2. Role 2 changes effort 2 to slot 5 but leaves effort 1
    // at 1. The attacks use 11, 4 and 9 for efforts 0 to 2. Falls give 16 and a flat tire 17
    // whatever the effort here. The unknown action 99 ends in slot 0.
    const SChoice a_oCases[] = {
        {eAIAction_DontCare, 0, 0, 0, 10},      {eAIAction_DontCare, 0, 0, 1, 1},     {eAIAction_DontCare, 0, 0, 2, 6},
        {eAIAction_WFB, 0, 1, 0, 10},           {eAIAction_Stopping, 0, 1, 1, 2},     {eAIAction_EndingRace, 0, 1, 2, 7},
        {eAIAction_DontCare, 0, 2, 0, 11},      {eAIAction_DontCare, 0, 2, 1, 3},     {eAIAction_DontCare, 0, 2, 2, 8},
        {eAIAction_DontCare, 2, 0, 2, 5},       {eAIAction_DontCare, 2, 0, 1, 1},     {eAIAction_FallRBad, 0, 0, 1, 16},
        {eAIAction_FallLBad, 0, 0, 1, 16},      {eAIAction_FallRGood, 0, 0, 1, 16},   {eAIAction_FallLGood, 0, 0, 1, 16},
        {eAIAction_FlatTire, 0, 0, 1, 17},      {eAIAction_Attack, 0, 0, 0, 11},      {eAIAction_AttackCounter, 0, 0, 1, 4},
        {eAIAction_Attack, 0, 0, 2, 9},         {eAIAction_FRWFB, 0, 0, 1, 0},        {eAIAction_FLWFB, 0, 0, 1, 0},
        {eAIAction_FallLGoodUp, 0, 0, 1, 0},    {eAIAction_FallRGoodUp, 0, 0, 1, 0},  {eAIAction_EndOfRace, 0, 0, 1, 0},
        {eAIAction_TBB, 0, 0, 1, 0},            {eAIAction_RaceNotStarted, 0, 0, 1, 0}, {99, 0, 0, 1, 0},
        {eAIAction_WaitingForStartRace, 0, 0, 1, 1},
    };
    for (const SChoice &roCase : a_oCases)
    {
        // A new rider for each row, so that no timer or earlier choice carries over.
        IRC2_CCyclist oCyclist(0, 1, 0);
        // Distinct codes per slot, so the chosen code tells the slot.
        for (i32x i = 0; i < IRC2_NUM_ANIM_SLOTS; ++i)
            oCyclist.m_aiAnimCode[i] = 100 + i;
        // The choice is skipped while current and chosen differ, so they are made equal first.
        oCyclist.m_iCurrentAnimation = oCyclist.m_iChosenAnimation;
        oCyclist.m_iAction = roCase.m_iAction;
        oCyclist.m_iRole = roCase.m_iRole;
        oCyclist.m_iStyle = roCase.m_iStyle;
        oCyclist.m_iEffort = roCase.m_iEffort;
        oCyclist.m_fn_vChooseAnimation();
        EXPECT_EQ(oCyclist.m_iChosenAnimation, 100 + roCase.m_iSlot)
            << "action " << roCase.m_iAction << " role " << roCase.m_iRole << " style " << roCase.m_iStyle << " effort "
            << roCase.m_iEffort;
    }
    // In the middle of a change (chosen differs from current) nothing is chosen.
    IRC2_CCyclist oBusy(0, 1, 0);
    oBusy.m_iChosenAnimation = 7;
    oBusy.m_iCurrentAnimation = 8;
    // A flat tire would lead to slot 17, so a chosen code that is still 7 shows that the choice
    // was skipped.
    oBusy.m_iAction = eAIAction_FlatTire;
    oBusy.m_fn_vChooseAnimation();
    EXPECT_EQ(oBusy.m_iChosenAnimation, 7);
    // The debugging override wins.
    g_iDebugCyclistAnimation = 77;
    oBusy.m_iCurrentAnimation = 7;
    oBusy.m_fn_vChooseAnimation();
    EXPECT_EQ(oBusy.m_iChosenAnimation, 77);
    // The override is a global and -1 turns it off. Left at 77, it would decide the choice in the
    // tests that follow.
    g_iDebugCyclistAnimation = -1;
}

TEST_F(ClientCyclist, StatusFiveStartsItsAnimationAtMostOncePerFifteenSeconds)
{
    IRC2_CCyclist oCyclist(0, 1, 0);
    for (i32x i = 0; i < IRC2_NUM_ANIM_SLOTS; ++i)
        oCyclist.m_aiAnimCode[i] = 100 + i;
    oCyclist.m_iAction = eAIAction_DontCare;
    oCyclist.m_iCurrentAnimation = oCyclist.m_iChosenAnimation;
    // Setting the status to 5 re-chooses at once.
    oCyclist.m_fn_vSetNetAction(5);
    EXPECT_EQ(oCyclist.m_iChosenAnimation, 113);
    EXPECT_EQ(oCyclist.m_fStatusTimer, 15.0f);
    std::vector<i32x> vecStarts;
    for (i32x iFrame = 1; iFrame <= 400; ++iFrame) // 40 s at 0.1 s a frame
    {
        // The test runs the timer down by hand, 0.1 s a frame. It reaches 0 near frame 150, starts
        // again at 15 and runs out once more near frame 300. The next start would come near 450,
        // after the 400 frames are over.
        oCyclist.m_fStatusTimer -= 0.1f;
        oCyclist.m_iCurrentAnimation = oCyclist.m_iChosenAnimation;
        const f32x fBefore = oCyclist.m_fStatusTimer;
        oCyclist.m_fn_vChooseAnimation();
        // The choice raises the timer only when it starts the animation, so a higher value after
        // the call marks a start.
        if (oCyclist.m_fStatusTimer > fBefore)
            vecStarts.push_back(iFrame);
    }
    ASSERT_EQ(vecStarts.size(), 2u);
    EXPECT_NEAR(vecStarts[0], 150, 1);
    // The tolerance is wider than for the first start because 0.1 is not exact in binary and the
    // second start builds on the first.
    EXPECT_NEAR(vecStarts[1], 300, 2);
    // The same status again does not re-choose; another one does.
    oCyclist.m_iCurrentAnimation = oCyclist.m_iChosenAnimation = 1;
    oCyclist.m_fn_vSetStatus(5);
    EXPECT_EQ(oCyclist.m_iChosenAnimation, 1);
    oCyclist.m_fn_vSetStatus(0);
    EXPECT_EQ(oCyclist.m_iChosenAnimation, 101);
}

TEST(ClientCyclistLean, TheAngleGrowsWithSpeedAndTheInputUpToTwentySevenDegrees)
{
    const f32x fMax = 0.15f * f32x(M_PI);
    // Up to 8 m/s there is no lean, and from 15 m/s the full one. Between them it grows evenly: at
    // 11.5 m/s (11.5 - 8) / (15 - 8) = 0.5, half the maximum. An input of 0.3 already reaches the
    // maximum and 1.0 adds nothing; a negative input leans to the other side.
    const struct
    {
        f32x m_fSpeed, m_fInput, m_fAngle;
    } a_oCases[] = {
        {7.9f, 0.3f, 0.0f}, {8.0f, 1.0f, 0.0f}, {15.0f, 0.3f, fMax}, {30.0f, 1.0f, fMax}, {15.0f, -0.3f, -fMax},
        {15.0f, 0.0f, 0.0f}, {11.5f, 0.3f, 0.5f * fMax},
    };
    for (const auto &roCase : a_oCases)
        EXPECT_NEAR(IRC2_CCyclist::s_fn_fGetLeanAngle(roCase.m_fSpeed, roCase.m_fInput), roCase.m_fAngle, 1e-5f)
            << roCase.m_fSpeed << " " << roCase.m_fInput;
    EXPECT_NEAR(fMax * 180.0f / f32x(M_PI), 27.0f, 1e-4f);
    // Without a road ahead the input decays toward 0.
    EXPECT_FLOAT_EQ(IRC2_CCyclist::s_fn_fSmoothLean(nullptr, 0.0f, 0.5f, 1.3f, 1.3f), 0.65f);
}

TEST_F(ClientCyclist, TheAnimationClockFollowsTheSpeedAndStandsStillFreewheeling)
{
    IRC2_CCyclist oCyclist(0, 1, 0);
    // The factor is drawn between 0.9 and 1.1 and scales the clock, so it is fixed at 1 to make
    // the times exact.
    oCyclist.m_fSpeedFactor = 1.0f;
    oCyclist.m_fSpeed = 5.0f;
    oCyclist.m_fn_vAdvanceAnimationTime(0.5f);
    EXPECT_FLOAT_EQ(oCyclist.m_fAnimationClock, 0.5f);
    // 5 km/h is about 1.389 m/s. Below that the clock slows in proportion, so 1 s at half that
    // speed adds 0.5 s and the clock reads 1.0.
    oCyclist.m_fSpeed = 0.694444f; // half of 5 km/h
    oCyclist.m_fn_vAdvanceAnimationTime(1.0f);
    EXPECT_NEAR(oCyclist.m_fAnimationClock, 1.0f, 1e-4f);
    oCyclist.m_fSlopeInput = -0.06f;
    // Slot 10 is the one chosen for effort 0. With its code running on a falling road the clock
    // must stay at 1.0 although a full second passes.
    oCyclist.m_iCurrentAnimation = oCyclist.m_iChosenAnimation = oCyclist.m_fn_iGetAnimCode(10);
    oCyclist.m_fn_vAdvanceAnimationTime(1.0f);
    EXPECT_NEAR(oCyclist.m_fAnimationClock, 1.0f, 1e-4f);
    // The wheel turns backwards with the received speed.
    oCyclist.m_fReceivedSpeed = 10.0f;
    oCyclist.m_fn_vUpdate(0.1f, 0.0f, 0.0f, 1.0f);
    // 10 m/s for 0.1 s is 1 m of road and gives about -2.98 rad, or one turn per 2.11 m. The
    // rider's own speed is still 0.69 m/s, so the result shows that the received speed is used.
    EXPECT_NEAR(oCyclist.m_fWheelAngle, -f32x(M_PI) * 0.94786733f, 1e-4f);
}
