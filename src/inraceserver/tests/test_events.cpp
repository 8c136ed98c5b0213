// Race events: recorders, passing on once per tick, the event stack's gathering and its sounds.
#include "IRS_TestSupport.h"
#include "inraceserver/IRS2_Enums.h"
#include "inraceserver/IRS2_Event.h"

using namespace IRS_Test;

namespace
{
// Records rider events on an IRS2_CRaceEvents, moves it on by ticks and compares the calls that
// the signal recorder kept, in order. Falls and attacks are gathered for about four seconds and
// then go out as one report and one sound; the other kinds tested here go out in the next tick.
// The codes chosen for falls and attacks are read straight from the event list before any tick.
// The race object supplies the conditions, such as route start, leader and finish, so tests change
// its fields to steer the outcome.
class RaceEvents : public CTest
{
protected:
    // Ticks of a quarter second of race time (exact in binary, so the 4 s fall on a tick).
    void Tick(i32x _iCount = 1)
    {
        for (i32x i = 0; i < _iCount; ++i)
            m_oEvents.m_fn_vTick(0.25f);
    }
    CEventRider Rider(i32x _iId, f32x _fPosition)
    {
        CEventRider oRider;
        oRider.m_iCyclistId = _iId;
        oRider.m_fRoutePosition = _fPosition;
        return oRider;
    }

    CSignalRecorder m_oSignals;
    CSmallRace m_oRace;
    // Takes the address of m_oRace, so it is declared after it: members are built in order and
    // destroyed in reverse, and the race outlives the events object.
    IRS2_CRaceEvents m_oEvents{&m_oRace, true};
};
} // namespace

TEST(RaceEventFixedPoint, ConvertsTo1616TruncatingTowardZero)
{
    EXPECT_EQ(fn_iMake1616Fromf32(0.0f), 0);
    EXPECT_EQ(fn_iMake1616Fromf32(1.5f), 0x18000);
    EXPECT_EQ(fn_iMake1616Fromf32(1000.25f), 1000 * 65536 + 16384);
    EXPECT_EQ(fn_iMake1616Fromf32(-1.5f), -0x18000);
    const ui32x uiReports = fn_uiReports();
    EXPECT_EQ(fn_iMake1616Fromf32(40000.0f), 0x7FFFFFFF); // reported, saturated
    EXPECT_GT(fn_uiReports(), uiReports);
}

TEST_F(RaceEvents, ThreeFallsWithinASecondAreReportedOnceAsAGroupFallFourSecondsLater)
{
    CEventRider a_oRiders[3] = {Rider(11, 1500.0f), Rider(12, 1502.0f), Rider(13, 1503.0f)};
    for (CEventRider &roRider : a_oRiders)
    {
        EXPECT_EQ(m_oEvents.m_fn_iRecordFall(roRider, false), 1);
        Tick();
    }
    // Three ticks in the loop and these thirteen make sixteen, and nothing has gone out yet; the
    // seventeenth brings the report.
    Tick(13);
    EXPECT_TRUE(m_oSignals.Calls("Send").empty());
    Tick(); // 4 s after the first fall
    // A group report carries rider 0, the position of the first fall and the number of riders, 3,
    // while the sound keeps the first rider's id.
    const std::vector<std::string> vecExpected = {"SendEvent(16, 0, " + std::to_string(1500 * 65536) + ", 3, )",
                                                  "SendSoundEvent(19, 11)"}; // the first rider's id
    EXPECT_EQ(m_oSignals.Calls("Send"), vecExpected);
    Tick(100);
    EXPECT_EQ(m_oSignals.Calls("Send").size(), 2u);
}

TEST_F(RaceEvents, ALoneAttackIsReportedWithItsRiderFourSecondsLater)
{
    m_oRace.m_fRouteStart = 100.0f;
    CEventRider oRider = Rider(7, 350.5f);
    ASSERT_EQ(m_oEvents.m_fn_iRecordAttack(oRider), 1);
    Tick(16);
    EXPECT_TRUE(m_oSignals.Calls("SendEvent").empty());
    Tick(1);
    // The route start is taken off the position: 350.5 - 100 = 250.5, whose half is 32768. For a
    // lone rider the fourth value is 0, not 1.
    const std::vector<std::string> vecExpected = {"SendEvent(2, 7, " + std::to_string(250 * 65536 + 32768) + ", 0, )",
                                                  "SendSoundEvent(2, 7)"};
    EXPECT_EQ(m_oSignals.Calls("Send"), vecExpected);
}

TEST_F(RaceEvents, FlatTyresWithdrawalsAndStartsGoOutInTheSameTick)
{
    CEventRider oRider = Rider(21, 80.0f);
    m_oEvents.m_fn_iRecordFlatTire(oRider);
    m_oEvents.m_fn_iRecordWithdrawal(oRider);
    m_oEvents.m_fn_iRecordTimeTrialStart(oRider);
    m_oEvents.m_fn_iRecordTeamTimeTrialStart(&oRider);
    // A null rider is refused with 0 and leaves no event, as the six expected calls below show.
    EXPECT_EQ(m_oEvents.m_fn_iRecordTeamTimeTrialStart(nullptr), 0);
    m_oEvents.m_fn_iRecordStartCountdown();
    m_oEvents.m_fn_iRecordLeadOutEnd(oRider);
    Tick();
    const std::string oPosition = std::to_string(80 * 65536);
    // The order is that of the recordings. The team time trial start goes out with position 0, the
    // countdown with rider 0 as well, and none of the six brings a sound, which the prefix "Send"
    // would have caught.
    const std::vector<std::string> vecExpected = {
        "SendEvent(14, 21, " + oPosition + ", 0, )", "SendEvent(8, 21, " + oPosition + ", 0, )",
        "SendEvent(11, 21, " + oPosition + ", 0, )", "SendEvent(12, 21, 0, 0, )",
        "SendEvent(18, 0, 0, 0, )",                  "SendEvent(19, 21, " + oPosition + ", 0, )"};
    EXPECT_EQ(m_oSignals.Calls("Send"), vecExpected);
    EXPECT_EQ(m_oEvents.m_fn_roGetList().m_fn_iGetCount(), 0);
}

TEST_F(RaceEvents, FallCodesFollowTheFallAndTheRider)
{
    struct SCase
    {
        bool m_bBad, m_bLeader;
        f32x m_fGroupDistance;
        i32x m_iCode;
    };
    // For a rider who is not a leader the group decides: a distance of 5 to the main group gives
    // 14, a distance of 0 gives 18. A leader gets 17, or 15 when the fall is bad.
    const SCase a_oCases[] = {{true, true, 5.0f, 15}, {false, true, 5.0f, 17}, {false, false, 5.0f, 14},
                              {false, false, 0.0f, 18}};
    for (const SCase &roCase : a_oCases)
    {
        CEventRider oRider = Rider(3, 10.0f);
        oRider.m_bTeamLeader = roCase.m_bLeader;
        oRider.m_fGroupDistanceToMain = roCase.m_fGroupDistance;
        m_oEvents.m_fn_iRecordFall(oRider, roCase.m_bBad);
        // The code is settled when the fall is recorded, so it can be read without a tick.
        EXPECT_EQ(m_oEvents.m_fn_roGetList().m_fn_poGetEvent(0)->m_iCode, roCase.m_iCode);
        m_oEvents.m_fn_roGetList().m_fn_vClear();
    }
}

TEST_F(RaceEvents, AttackCodesInANormalRace)
{
    struct SCase
    {
        const char *m_szWhat;
        f32x m_fLeaderProgress, m_fLeaderGroupDistance;
        bool m_bLeaderGroupHasLeader;
        i32x m_iAction;
        f32x m_fProgress, m_fGroupDistance;
        i32x m_iGroup;
        bool m_bMarlou;
        f32x m_fHeadGroupDistance;
        i32x m_iCode;
    };
    // Some rows differ in a single condition. The second and third differ in whether the leader's
    // group has a team leader, which turns 55 into no code, -1; the sixth and the last differ in
    // m_bMarlou, which turns 2 into 6.
    const SCase a_oCases[] = {
        {"leader at the line", 97.0f, 0.0f, false, 0, 50.0f, 0.0f, 1, false, 0.0f, -1},
        {"behind a breakaway with a leader", 80.0f, 30.0f, true, eAI_Action_AttackCounter, 80.0f, 0.0f, 1, false, 30.0f, -1},
        {"counter-attack", 80.0f, 30.0f, false, eAI_Action_AttackCounter, 80.0f, 0.0f, 1, false, 30.0f, 55},
        {"in the finale", 93.0f, 0.0f, false, eAI_Action_Attack, 93.0f, 0.0f, 1, false, 0.0f, 4},
        {"from the head group", 50.0f, 10.0f, false, eAI_Action_Attack, 50.0f, 10.0f, 0, false, 10.0f, 5},
        {"a marlou, head group is the main group", 50.0f, 0.0f, false, eAI_Action_Attack, 50.0f, 0.0f, 0, true, 0.0f, 6},
        {"a marlou behind a breakaway", 50.0f, 10.0f, false, eAI_Action_Attack, 50.0f, 0.0f, 1, true, 10.0f, 2},
        {"anyone else", 50.0f, 0.0f, false, eAI_Action_Attack, 50.0f, 0.0f, 0, false, 0.0f, 2},
    };
    for (const SCase &roCase : a_oCases)
    {
        CEventRider oLeader = Rider(1, 0.0f);
        oLeader.m_fProgress = roCase.m_fLeaderProgress;
        oLeader.m_fGroupDistanceToMain = roCase.m_fLeaderGroupDistance;
        oLeader.m_bGroupHasTeamLeader = roCase.m_bLeaderGroupHasLeader;
        m_oRace.m_poLeader = &oLeader;
        m_oRace.m_fHeadGroupDistanceToMain = roCase.m_fHeadGroupDistance;
        CEventRider oRider = Rider(2, 0.0f);
        oRider.m_iAIAction = roCase.m_iAction;
        oRider.m_fProgress = roCase.m_fProgress;
        oRider.m_fGroupDistanceToMain = roCase.m_fGroupDistance;
        oRider.m_iGroupIndex = roCase.m_iGroup;
        oRider.m_bMarlou = roCase.m_bMarlou;
        m_oEvents.m_fn_iRecordAttack(oRider);
        EXPECT_EQ(m_oEvents.m_fn_roGetList().m_fn_poGetEvent(0)->m_iCode, roCase.m_iCode) << roCase.m_szWhat;
        m_oEvents.m_fn_roGetList().m_fn_vClear();
    }
    // Other race kinds give no code.
    m_oRace.m_bNormalRace = false;
    // m_poLeader still points at the oLeader of the loop's last pass, which no longer exists.
    m_oRace.m_poLeader = nullptr;
    CEventRider oRider = Rider(2, 0.0f);
    m_oEvents.m_fn_iRecordAttack(oRider);
    // Having no code does not keep the event out of the list: it is there with -1.
    EXPECT_EQ(m_oEvents.m_fn_roGetList().m_fn_poGetEvent(0)->m_iCode, -1);
}

TEST_F(RaceEvents, AfterTheFinishOnlySoundsWithTheAlwaysFlagAndStackReportsAreSent)
{
    CEventRider oRider = Rider(5, 10.0f);
    m_oEvents.m_fn_iRecordFall(oRider, false);
    // This tick passes the fall on before the leader is beyond the end, and its report still goes
    // out when due.
    Tick();
    m_oRace.m_bLeaderBeyondEnd = true;
    fn_vSendSoundEvent(&m_oRace, 33, false, 5);
    fn_vSendSoundEvent(&m_oRace, 34, true, 5);
    Tick(40);
    const std::vector<std::string> vecExpected = {"SendSoundEvent(34, 5)",
                                                  "SendEvent(4, 5, " + std::to_string(10 * 65536) + ", 0, )",
                                                  "SendSoundEvent(18, 5)"};
    EXPECT_EQ(m_oSignals.Calls("Send"), vecExpected);
}

TEST_F(RaceEvents, TheTwoHundredAndFirstEventOfATickIsDroppedAndTheOthersKept)
{
    CEventRider oRider = Rider(9, 10.0f);
    for (i32x i = 0; i < MAX_EVENTS; ++i)
        ASSERT_EQ(m_oEvents.m_fn_iRecordWithdrawal(oRider), 1);
    const ui32x uiReports = fn_uiReports();
    // The list is full, so the call returns 0 and raises a report instead of replacing an entry;
    // the last event sent is still a withdrawal.
    EXPECT_EQ(m_oEvents.m_fn_iRecordFlatTire(oRider), 0);
    EXPECT_GT(fn_uiReports(), uiReports);
    Tick();
    const std::vector<std::string> vecSent = m_oSignals.Calls("SendEvent");
    ASSERT_EQ(vecSent.size(), size_t(MAX_EVENTS));
    EXPECT_EQ(vecSent.back(), "SendEvent(8, 9, " + std::to_string(10 * 65536) + ", 0, )");
    EXPECT_EQ(m_oEvents.m_fn_iRecordFlatTire(oRider), 1); // emptied after the tick
}

TEST_F(RaceEvents, EventsOnTheSpeedFlagSetTheRaceBackToNormalSpeed)
{
    m_oRace.m_bReturnToNormalSpeed = true;
    CEventRider oRider = Rider(9, 10.0f);
    m_oRace.m_fRaceSpeed = 8.0f;
    m_oEvents.m_fn_iRecordWithdrawal(oRider);
    // A withdrawal leaves the speed at 8; the flat tyre sets it to 1 at once, while being
    // recorded, with no tick between.
    EXPECT_EQ(m_oRace.m_fRaceSpeed, 8.0f);
    m_oEvents.m_fn_iRecordFlatTire(oRider);
    EXPECT_EQ(m_oRace.m_fRaceSpeed, 1.0f);
}

TEST_F(RaceEvents, AttacksAndFallsApartInTimeAreReportedSeparatelyAndApartByList)
{
    CEventRider oA = Rider(1, 10.0f), oB = Rider(2, 20.0f);
    m_oEvents.m_fn_iRecordFall(oA, true);
    m_oEvents.m_fn_iRecordAttack(oB);
    m_oEvents.m_fn_iRecordAttack(oA);
    Tick(50);
    m_oEvents.m_fn_iRecordFall(oB, true);
    Tick(50);
    // The first fall and the attacks recorded with it are gathered apart. The two attacks join
    // under code 17 at the position of rider 2, who attacked first; the second fall, 12.5 s later,
    // gets a report of its own.
    const std::vector<std::string> vecExpected = {
        "SendEvent(4, 1, " + std::to_string(10 * 65536) + ", 0, )", "SendSoundEvent(15, 1)",
        "SendEvent(17, 0, " + std::to_string(20 * 65536) + ", 2, )", "SendSoundEvent(2, 2)",
        "SendEvent(4, 2, " + std::to_string(20 * 65536) + ", 0, )", "SendSoundEvent(15, 2)"};
    EXPECT_EQ(m_oSignals.Calls("Send"), vecExpected);
}
