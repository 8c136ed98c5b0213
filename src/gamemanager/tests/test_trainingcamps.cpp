// Training camps: the bonus of a camp, the first day that runs once, the riders turned away,
// the end of a camp and its bonus, the pre-season programme, and camps booked wrong.
#include "basic/Assert.h"
#include "gamemanager/Process_TrainingCamps.h"
#include "gamemanager/tests/Career_Fixture.h"

using TC = GM2_CGameProcess_TrainingCamps;

TEST(TrainingCamps, BonusSizeRatioAndPreSeasonForm)
{
    // The expected bonuses fit (95 - value) times a share set by the length: 45 * 0.07 = 3.15 for
    // 3 days, 15 * 0.16 = 2.4 for 7 and 5 * 0.2 = 1 for 10. Lengths of 2 and 11 days give 0 even
    // at value 50, so both ends of the range are closed.
    struct SCase
    {
        f32x m_fValue;
        i32x m_iLength;
        f32x m_fBonus;
    } const aCases[] = {{95.0f, 10, 0.0f}, {90.0f, 10, 1.0f}, {50.0f, 3, 3.15f}, {80.0f, 7, 2.4f}, {98.0f, 10, 0.0f}, {50.0f, 11, 0.0f}, {50.0f, 2, 0.0f}};
    for (const SCase &c : aCases)
        EXPECT_FLOAT_EQ(TC::s_fn_fBonusSize(c.m_fValue, c.m_iLength), c.m_fBonus) << c.m_fValue << " " << c.m_iLength;
    EXPECT_EQ(TC::s_fn_fCampRatio(14.0f), 0.2f);
    EXPECT_EQ(TC::s_fn_fCampRatio(89.0f), 0.7f);
    EXPECT_EQ(TC::s_fn_fCampRatio(90.0f), 0.0f);
    EXPECT_EQ(TC::s_fn_fPreSeasonForm(1, 70.0f), 70.0f);
    // With 6 as first argument a form of 10 gains 5, but 88 stops at 89.9, just short of 90. A
    // form already at 90 is returned as it is, not pulled down to that cap.
    EXPECT_EQ(TC::s_fn_fPreSeasonForm(6, 10.0f), 15.0f);
    EXPECT_FLOAT_EQ(TC::s_fn_fPreSeasonForm(6, 88.0f), 89.9f);
    EXPECT_EQ(TC::s_fn_fPreSeasonForm(6, 90.0f), 90.0f);
    EXPECT_EQ(TC::s_fn_fPreSeasonForm(7, 50.0f), 50.0f);
}

// One world and one process carry the camp from the eve of its start to the loss of its bonus, so
// the turns must stay in date order: each block of checks builds on the rows the previous turn
// left.
TEST(TrainingCamps, TheFirstDayRunsOnlyOnItsDayAndMountainNinetyOverTenDaysGainsOne)
{
    TestCareer_CWorld oWorld;
    TC oProcess;
    // A mountain camp of 10 days for the player's team 1: rider 1 fit, rider 2 injured.
    oWorld.Row(0x9E, 1).i(0x02, 3).i(0x05, 2);
    const i32x iFirst = TestGM_fn_iDate(10, 2, 2005), iLast = TestGM_fn_iDate(19, 2, 2005);
    // Column 0x01 is the key of the 0x9E row that gives the kind of camp, and 0x07 is the booking
    // team. 0x08 and 0x09 both count as camp days, so 10 to 19 February makes the 10 days in 0x04.
    oWorld.Row(0x2F, 1).i(0x01, 1).i(0x04, 10).li(0x05, {1, 2}).i(0x07, 1).i(0x08, iFirst).i(0x09, iLast);
    oWorld.SetI(0x110A, 2, 2);
    oWorld.SetF(0x113C, 1, 90.0f);
    oWorld.SetI(0x1118, 1, 4);
    oWorld.SetI(0x1134, 1, 7);
    oWorld.SetF(0x1119, 1, 0.9f);
    const Timer_CTime oBefore = TestCareer_fn_oDay(9, 2, 2005), oFirst = TestCareer_fn_oDay(10, 2, 2005), oSecond = TestCareer_fn_oDay(11, 2, 2005);
    oProcess.m_fn_vDayTurn(&oBefore);
    EXPECT_EQ(oWorld.I(0x1172, 1), 0);
    oProcess.m_fn_vDayTurn(&oFirst);
    EXPECT_EQ(oWorld.I(0x1172, 1), 1);
    // The first day overwrites 0x1118, 0x1134 and 0x1119. The old 4, 7 and 0.9 must survive the
    // whole camp, because the turn after the last day has to bring them back.
    EXPECT_EQ(oWorld.I(0x1118, 1), 0);
    EXPECT_EQ(oWorld.I(0x1134, 1), -1);
    EXPECT_FLOAT_EQ(oWorld.F(0x1119, 1), 0.5f) << "form 50";
    EXPECT_EQ(oWorld.I(0x1172, 2), 0);
    DBS_CAccessor oTurned(oWorld.Get(), 0x2F06), oRiders(oWorld.Get(), 0x2F05);
    ASSERT_EQ(oTurned.GetListSize(EROW_Key, 1), 1);
    EXPECT_EQ(oTurned.iListGet(EROW_Key, 1, 0), 2);
    EXPECT_EQ(oRiders.iListGet(EROW_Key, 1, 1), 0);
    ASSERT_EQ(oWorld.News(431).size(), 1u);
    // The next day the first-day step does not run again, even for a rider now fit.
    oWorld.SetI(0x110A, 2, 3);
    oProcess.m_fn_vDayTurn(&oSecond);
    EXPECT_EQ(oWorld.I(0x1172, 2), 0);
    EXPECT_EQ(oWorld.News(431).size(), 1u);
    // The last day still holds the camp; the day after ends it.
    const Timer_CTime oLast = TestCareer_fn_oDay(19, 2, 2005), oAfter = TestCareer_fn_oDay(20, 2, 2005);
    oProcess.m_fn_vDayTurn(&oLast);
    EXPECT_EQ(oWorld.Rows(0x2F), 1);
    oProcess.m_fn_vDayTurn(&oAfter);
    EXPECT_EQ(oWorld.Rows(0x2F), 0);
    EXPECT_EQ(oWorld.News(422).size(), 1u);
    EXPECT_EQ(oWorld.I(0x1172, 1), 0);
    EXPECT_EQ(oWorld.I(0x1118, 1), 4);
    EXPECT_EQ(oWorld.I(0x1134, 1), 7);
    EXPECT_FLOAT_EQ(oWorld.F(0x1119, 1), 0.9f);
    // This is the value 90, 10 days case of s_fn_fBonusSize, which gives 1. The row in 0x30 then
    // has to remember the gain until the characteristic drops back to 90.
    EXPECT_FLOAT_EQ(oWorld.F(0x113C, 1), 91.0f);
    ASSERT_EQ(oWorld.Rows(0x30), 1);
    const i32x iExpiry = DBS_CAccessor(oWorld.Get(), 0x3007).iGet(EROW_Index, 0);
    EXPECT_EQ(iExpiry, TestGM_fn_iDate(17, 4, 2005)) << "28 days and two fortnights after 20 February";
    // The bonus leaves the day after its expiry.
    const Timer_CTime oExpiry = TestCareer_fn_oDay(17, 4, 2005), oGone = TestCareer_fn_oDay(18, 4, 2005);
    oProcess.m_fn_vDayTurn(&oExpiry);
    EXPECT_EQ(oWorld.Rows(0x30), 1);
    oProcess.m_fn_vDayTurn(&oGone);
    EXPECT_EQ(oWorld.Rows(0x30), 0);
    EXPECT_FLOAT_EQ(oWorld.F(0x113C, 1), 90.0f);
}

TEST(TrainingCamps, APreSeasonStageRaisesFormAndCapsMorale)
{
    TestCareer_CWorld oWorld;
    TC oProcess;
    oWorld.Row(0x9E, 2).i(0x02, 2);
    oWorld.Row(0x2F, 1).i(0x01, 2).i(0x04, 3).li(0x05, {3}).i(0x07, 2).i(0x08, TestGM_fn_iDate(1, 2, 2005)).i(0x09, TestGM_fn_iDate(3, 2, 2005)).i(0x0A, 6);
    oWorld.SetF(0x1155, 3, 85.0f);
    oWorld.SetF(0x1150, 3, 80.0f);
    oWorld.SetF(0x114C, 3, 80.0f);
    oWorld.SetF(0x1159, 3, 99.0f);
    oWorld.SetF(0x115A, 3, 80.0f);
    // The camp lasts until 3 February, so both turns fall inside it and the end-of-camp step plays
    // no part in these results. The single message 592 shows that it is not repeated on each day.
    for (i32x iDay = 1; iDay <= 2; iDay++)
    {
        const Timer_CTime oDay = TestCareer_fn_oDay(iDay, 2, 2005);
        oProcess.m_fn_vDayTurn(&oDay);
    }
    EXPECT_FLOAT_EQ(oWorld.F(0x1155, 3), 88.75f);
    EXPECT_FLOAT_EQ(oWorld.F(0x1159, 3), 79.9f);
    EXPECT_EQ(oWorld.News(592).size(), 1u);
}

TEST(TrainingCamps, CampsBookedWrongAreReported)
{
    TestCareer_CWorld oWorld;
    TestGM_CLogCapture oLog;
    TC oProcess;
    oWorld.Row(0x9E, 1).i(0x02, 1);
    oWorld.Row(0x2F, 1).i(0x01, 1).i(0x04, 5).li(0x05, {1, 555}).i(0x07, 2).i(0x08, TestGM_fn_iDate(1, 2, 2005)).i(0x09, TestGM_fn_iDate(5, 2, 2005));
    oWorld.Row(0x2F, 2).i(0x01, 1).i(0x04, 5).li(0x05, {3}).i(0x07, 99).i(0x08, TestGM_fn_iDate(1, 2, 2005)).i(0x09, TestGM_fn_iDate(5, 2, 2005));
    const Timer_CTime oDay = TestCareer_fn_oDay(1, 2, 2005);
    oProcess.m_fn_vDayTurn(&oDay);
    EXPECT_TRUE(oLog.Has("camp 1 lists no rider 555"));
    EXPECT_TRUE(oLog.Has("camp 2 is booked by no team (99)"));
    // An unknown rider costs only his own place: camp 1 stays and rider 1 attends. An unknown team
    // costs the whole camp, so row 2 goes and rider 3 is never marked.
    EXPECT_EQ(oWorld.Rows(0x2F), 1);
    EXPECT_EQ(oWorld.I(0x1172, 1), 1);
    EXPECT_EQ(oWorld.I(0x1172, 3), 0);
    // A recovery camp of 5 days at form 50: -7.5 form, race points +5.
    oWorld.SetF(0x1158, 1, 5.0f);
    const Timer_CTime oEnd = TestCareer_fn_oDay(6, 2, 2005);
    oProcess.m_fn_vDayTurn(&oEnd);
    EXPECT_FLOAT_EQ(oWorld.F(0x1155, 1), 42.5f);
    EXPECT_FLOAT_EQ(oWorld.F(0x1158, 1), 10.0f);
}
