// Discussions with the riders (answers, reactions, warnings, the wanted race) and the season
// objectives, which pay their reward and points once to the team concerned and its manager.
#include "gamemanager/CyclistDiscussion.h"
#include "gamemanager/tests/GM_Fixture.h"
#include <climits>
#include <cmath>
#include <set>

namespace
{
// The world supplies riders, teams and managers, and the tests call the functions under test by
// name through RegFire.
struct DiscussionTest : public ::testing::Test
{
    TestGM_CWorld m_oWorld{GM2_MODE_Race};
    // Declared after the world, so it is destroyed first: it is built on the world's database.
    std::unique_ptr<TestGM_CManager> m_poManager;

    void SetUp() override
    {
        m_oWorld.SetI(0x951B, 31, 1);
        m_poManager = std::make_unique<TestGM_CManager>(m_oWorld.Get());
        // In June, so "next month" is July unless a test selects another date.
        m_poManager->SelectStartDate(14, 6, 2005);
    }
    // Clears 0x119A and 0x119B as well, because a discussion that has already taken place this
    // month would make the next case do nothing. Morale starts at 50 unless given, and the
    // expected values below count from there.
    void SetRider(i32x _iRider, i32x _iAttitude, f32x _fForm, f32x _fMorale = 50.0f)
    {
        m_oWorld.SetI(0x1190, _iRider, _iAttitude);
        m_oWorld.SetF(0x1155, _iRider, _fForm);
        m_oWorld.SetF(0x1159, _iRider, _fMorale);
        m_oWorld.SetI(0x119A, _iRider, 0);
        m_oWorld.SetI(0x119B, _iRider, 0);
    }
    // Column 0x0F of manager 1. It adds up over a test, so cases compare the growth and not the
    // total.
    i32x Points() { return m_oWorld.I(0x1E0F, 1); }
};
} // namespace

TEST_F(DiscussionTest, FormPhraseByBand)
{
    // The values fit bands of 15 starting at phrase 1262, each including its lower edge: 44 is in
    // the third band (1264) and 45 opens the fourth (1265). From 90 upwards the phrase stays at
    // 1268.
    const std::pair<f32x, i32x> a_oCases[] = {{0, 1262},  {14.9f, 1262}, {15, 1263}, {44, 1264}, {45, 1265},
                                              {74, 1266}, {89.9f, 1267}, {90, 1268}, {100, 1268}};
    for (const auto &roCase : a_oCases)
        EXPECT_EQ(GM2_CCyclistDiscussion::s_fn_iGetFormPhrase(roCase.first), roCase.second) << roCase.first;
}

TEST_F(DiscussionTest, AnswersStayWithinTheirAttitudesReach)
{
    // The set starts at the phrase for the rider's form and reaches upwards: by one phrase for
    // attitudes 1 and 2, two for 3 and three for 4, never past 1268. Form 20 with attitude 4 gives
    // 1263 to 1266, while form 80 leaves only 1267 and 1268. Attitudes 0 and 5 get no phrase,
    // hence 0.
    struct SCase
    {
        i32x m_iAttitude;
        f32x m_fForm;
        std::set<i32x> m_oAnswers;
    } a_oCases[] = {
        {4, 100, {1268}},
        {3, 95, {1268}},
        {1, 50, {1265, 1266}},
        {2, 10, {1262, 1263}},
        {3, 50, {1265, 1266, 1267}},
        {4, 20, {1263, 1264, 1265, 1266}},
        {4, 80, {1267, 1268}},
        {0, 50, {0}},
        {5, 50, {0}},
    };
    for (const SCase &roCase : a_oCases)
    {
        SetRider(1, roCase.m_iAttitude, roCase.m_fForm);
        // The answer is drawn at random, so it is asked for many times. The test proves that no
        // answer leaves the set, not that each one turns up.
        for (i32x i = 0; i < 60; i++)
        {
            const i32x iAnswer = RegFire1(GetAnswerCyclistForme, 1);
            EXPECT_TRUE(roCase.m_oAnswers.count(iAnswer)) << "attitude " << roCase.m_iAttitude << " form " << roCase.m_fForm
                                                          << " answered " << iAnswer;
        }
    }
}

TEST_F(DiscussionTest, ReactionsChangeMoraleAttitudeAndPointsOnce)
{
    // Where the new attitude is drawn, the set lists every outcome allowed. Phrase 2 to a rider of
    // attitude 3 raises morale from 50 to 60, turns him to 1 and pays 100 points; an unknown
    // phrase or attitude changes none of the three.
    struct SCase
    {
        i32x m_iAttitude, m_iPhrase;
        f32x m_fMorale;
        std::set<i32x> m_oAttitudes;
        i32x m_iPoints;
    } a_oCases[] = {
        {3, 1, 40, {3}, 0},      {3, 2, 60, {1}, 100},    {3, 3, 55, {3, 4}, 0}, {4, 1, 60, {3, 1}, 100},
        {4, 2, 55, {4, 3}, 20},  {4, 9, 50, {4}, 0},      {1, 1, 25, {1}, 0},    {2, 2, 40, {2}, 0},
        {1, 3, 50, {1}, 50},     {7, 1, 50, {7}, 0},
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE("attitude " + std::to_string(roCase.m_iAttitude) + " phrase " + std::to_string(roCase.m_iPhrase));
        SetRider(1, roCase.m_iAttitude, 50.0f);
        const i32x iPoints = Points();
        RegFire2(ProcessSecondAnswerCyclistForme, 1, roCase.m_iPhrase);
        EXPECT_EQ(m_oWorld.F(0x1159, 1), roCase.m_fMorale);
        EXPECT_TRUE(roCase.m_oAttitudes.count(m_oWorld.I(0x1190, 1))) << m_oWorld.I(0x1190, 1);
        EXPECT_EQ(Points() - iPoints, roCase.m_iPoints);
        // The flag is set even when the phrase had no effect, so one reaction uses up the month's
        // discussion.
        EXPECT_EQ(m_oWorld.I(0x119A, 1), 1);
        // A second call before the monthly reset changes nothing.
        const i32x iAttitude = m_oWorld.I(0x1190, 1);
        // The attitude may have changed in the first call, so without the flag this one could
        // follow another rule and pay again.
        RegFire2(ProcessSecondAnswerCyclistForme, 1, roCase.m_iPhrase);
        EXPECT_EQ(m_oWorld.F(0x1159, 1), roCase.m_fMorale);
        EXPECT_EQ(m_oWorld.I(0x1190, 1), iAttitude);
        EXPECT_EQ(Points() - iPoints, roCase.m_iPoints);
    }
}

TEST_F(DiscussionTest, WarningsByFormAndAttitudeOnce)
{
    // Form decides how a warning is taken. For attitude 3, form 40 lifts morale to 60 and pays 50
    // points, form 50 drops it to 35, and form 80 drops it to 25 and turns him to 4. Riders of
    // attitude 1 or 2 lose morale and turn to 3 in each case here.
    struct SCase
    {
        i32x m_iAttitude;
        f32x m_fForm, m_fMorale;
        std::set<i32x> m_oAttitudes;
        i32x m_iPoints;
    } a_oCases[] = {
        {3, 40, 60, {3, 1}, 50}, {3, 50, 35, {3}, 0}, {3, 80, 25, {4}, 0},  {4, 10, 60, {3, 1}, 100},
        {4, 70, 40, {4}, 0},     {4, 95, 30, {4}, 0}, {1, 30, 35, {3}, 0},  {2, 60, 30, {3}, 0},
        {2, 90, 20, {3}, 0},     {0, 50, 50, {0}, 0},
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE("attitude " + std::to_string(roCase.m_iAttitude) + " form " + std::to_string(roCase.m_fForm));
        SetRider(1, roCase.m_iAttitude, roCase.m_fForm);
        const i32x iPoints = Points();
        RegFire1(GiveWarningToCyclist, 1);
        EXPECT_EQ(m_oWorld.F(0x1159, 1), roCase.m_fMorale);
        EXPECT_TRUE(roCase.m_oAttitudes.count(m_oWorld.I(0x1190, 1))) << m_oWorld.I(0x1190, 1);
        EXPECT_EQ(Points() - iPoints, roCase.m_iPoints);
        RegFire1(GiveWarningToCyclist, 1);
        EXPECT_EQ(m_oWorld.F(0x1159, 1), roCase.m_fMorale);
        EXPECT_EQ(Points() - iPoints, roCase.m_iPoints);
    }
}

TEST_F(DiscussionTest, ManagerPointsGoToTheRidersOwnManager)
{
    // Gives team 2 a player and manager of its own. Rider 3 rides for that team, so the 50 points
    // that attitude 1 and phrase 3 are worth must go to manager 2 and none to manager 1.
    m_oWorld.Row(0x3A, 2).i(0x0B, 2).i(0x14, 2);
    m_oWorld.Row(0x1E, 2).i(0x0F, 0);
    m_oWorld.SetI(0x2D40, 2, 2);
    SetRider(3, 1, 50.0f);
    RegFire2(ProcessSecondAnswerCyclistForme, 3, 3);
    EXPECT_EQ(m_oWorld.I(0x1E0F, 2), 50);
    EXPECT_EQ(m_oWorld.I(0x1E0F, 1), 0);
}

TEST_F(DiscussionTest, WantedRaceFromNextMonthsProgramme)
{
    // Leader type 15: one programme in July for capitals 40..60, others that do not fit.
    m_oWorld.SetI(0x110B, 1, 15);
    // Inside 40 to 60 but just below 51, so programme 4 misses by its lower limit alone. Programme
    // 2 misses by leader type and programme 3 by month. Only programme 1 is left, and its single
    // race makes the draw certain.
    m_oWorld.SetF(0x1158, 1, 50.5f);
    m_oWorld.Row(0xCE, 1).i(0x01, 15).i(0x02, 7).f(0x06, 40).f(0x07, 60).li(0x05, {2});
    m_oWorld.Row(0xCE, 2).i(0x01, 16).i(0x02, 7).f(0x06, 40).f(0x07, 60).li(0x05, {3});
    m_oWorld.Row(0xCE, 3).i(0x01, 15).i(0x02, 6).f(0x06, 40).f(0x07, 60).li(0x05, {3});
    m_oWorld.Row(0xCE, 4).i(0x01, 15).i(0x02, 7).f(0x06, 51).f(0x07, 60).li(0x05, {3});
    // For the turn of the year: the month after 12 must be 1, not 13.
    m_oWorld.Row(0xCE, 5).i(0x01, 15).i(0x02, 1).f(0x06, 0).f(0x07, 100).li(0x05, {1});
    // It fits in every respect but has no race to draw from, which is the case tested with July
    // below.
    m_oWorld.Row(0xCE, 6).i(0x01, 15).i(0x02, 8).f(0x06, 0).f(0x07, 100).li(0x05, {});
    ASSERT_EQ(m_oWorld.m_iFailures, 0);
    RegFire1(FillWantedRaceProgramForNextMonth, 1);
    EXPECT_EQ(m_oWorld.I(0x1191, 1), 2);

    m_poManager->SelectStartDate(14, 12, 2005);
    RegFire1(FillWantedRaceProgramForNextMonth, 1);
    EXPECT_EQ(m_oWorld.I(0x1191, 1), 1) << "in December, January's programme";

    // Without a programme, or with an empty one, nothing is drawn nor written.
    for (i32x iMonth : {10, 7})
    {
        // A value no programme offers, so any write would show. October looks for November, which
        // has no programme, and July finds August's empty one.
        m_oWorld.SetI(0x1191, 1, 99);
        m_poManager->SelectStartDate(14, iMonth, 2005);
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        RegFire1(FillWantedRaceProgramForNextMonth, 1);
        EXPECT_EQ(m_oWorld.I(0x1191, 1), 99) << "month " << iMonth;
        EXPECT_GE(fn_uiAssertGetReportCount() - uiBefore, 1u);
    }
}

namespace
{
// The objectives process exists before the manager is built in SetUp and answers the CheckObjectif
// names for as long as it lives.
struct ObjectiveTest : public DiscussionTest
{
    std::unique_ptr<GM2_CGameProcess_Objectif> m_poObjectives = std::make_unique<GM2_CGameProcess_Objectif>();
    i32x m_iNext = 1;

    // An objective of a kind on race 1, given to the player.
    i32x Give(i32x _iKind, i32x _iThreshold, i32x _iActive = 1, f32x _fReward = 1000.5f, i32x _iPoints = 30)
    {
        const i32x iKey = m_iNext++;
        // An objective is two rows under one key: its definition in 0x7D, with kind, race,
        // threshold, reward and points, and the given objective in 0x20, which points to it and
        // starts as not done.
        m_oWorld.Row(0x7D, iKey).i(0x01, _iKind).i(0x02, 1).i(0x05, _iThreshold).f(0x07, _fReward).i(0x08, _iPoints);
        m_oWorld.Row(0x20, iKey).i(0x01, iKey).i(0x02, 0).i(0x03, _iActive);
        return iKey;
    }
    i32x Done(i32x _iGiven) { return m_oWorld.I(0x2002, _iGiven); }
};
} // namespace

TEST_F(ObjectiveTest, ThresholdsKindsAndActiveFlags)
{
    // Stage 11 belongs to race 1; rider 1 rides for the player's team 1.
    struct SCase
    {
        // Kind 5 is met by a stage and kind 1 by the race, and a rank equal to the threshold
        // counts. A threshold of 0 or less accepts any stage rank, even 150, but does not meet a
        // race objective at rank 1. The active flag matters only for stages: kind 1 with flag 0 is
        // still met at rank 3.
        i32x m_iKind, m_iThreshold, m_iActive;
        bool m_bStage;
        i32x m_iRank;
        i32x m_iDone;
    } a_oCases[] = {
        {5, 0, 1, true, 150, 1},  {5, 3, 1, true, 3, 1},  {5, 3, 1, true, 4, 0},   {5, 3, 0, true, 1, 0},
        {5, 3, 1, false, 1, 0},   {1, 0, 1, false, 1, 0}, {1, 3, 0, false, 3, 1},  {1, 3, 1, false, 4, 0},
        {1, 3, 1, true, 1, 0},    {5, -2, 1, true, 9, 1},
    };
    for (const SCase &roCase : a_oCases)
    {
        const i32x iGiven = Give(roCase.m_iKind, roCase.m_iThreshold, roCase.m_iActive);
        if (roCase.m_bStage)
            RegFire3(CheckObjectifStage, 11, roCase.m_iRank, 1);
        else
            RegFire3(CheckObjectifRace, 1, roCase.m_iRank, 1);
        EXPECT_EQ(Done(iGiven), roCase.m_iDone) << "kind " << roCase.m_iKind << " threshold " << roCase.m_iThreshold
                                                << " rank " << roCase.m_iRank;
        m_oWorld.SetI(0x2002, iGiven, 1); // out of the way of the next case
    }
}

TEST_F(ObjectiveTest, AMetObjectivePaysOnceWithItsNews)
{
    const i32x iGiven = Give(5, 10, 1, 2500.75f, 40);
    // Starting from 100 shows that the reward is added to the balance, 100 + 2500.75 = 2600.75,
    // while 0x2D27 receives the reward alone.
    m_oWorld.SetF(0x2D2A, 1, 100.0f);
    RegFire3(CheckObjectifStage, 12, 2, 1);
    // A better rank on the same stage, which would meet the objective again if it were still open.
    RegFire3(CheckObjectifStage, 12, 1, 1);
    EXPECT_EQ(Done(iGiven), 1);
    EXPECT_EQ(Points(), 40);
    EXPECT_EQ(m_oWorld.F(0x2D2A, 1), 2600.75f);
    EXPECT_EQ(m_oWorld.F(0x2D27, 1), 2500.75f);
    ASSERT_EQ(m_oWorld.Rows(0x1F), 1);
    const i32x iNews = DBS_CAccessor(m_oWorld.Get(), 0x1F00).iGet(EROW_Index, 0);
    EXPECT_EQ(m_oWorld.I(0x1F04, iNews), 8);
    EXPECT_EQ(m_oWorld.I(0x1F01, iNews), 630);
    EXPECT_EQ(m_oWorld.I(0x1F1F, iNews), 629);
    EXPECT_EQ(m_oWorld.I(0x1F23, iNews), 1);
    EXPECT_EQ(m_oWorld.I(0x1F1C, iNews), 172);
    EXPECT_EQ(m_oWorld.I(0x1F05, iNews), 1);
    EXPECT_EQ(m_oWorld.I(0x1F16, iNews), 1);
    EXPECT_EQ(m_oWorld.I(0x1F0F, iNews), 1);
    EXPECT_EQ(m_oWorld.I(0x1F17, iNews), iGiven);
    // The news holds whole numbers, so 2500.75 appears as 2500, while the team receives the full
    // amount.
    EXPECT_EQ(m_oWorld.I(0x1F19, iNews), 2500);
}

TEST_F(ObjectiveTest, OnlyAPlayersRiderCountsAndTheRewardGoesToHisTeam)
{
    const i32x iGiven = Give(1, 5);
    // Rider 3 wins, but his team has no player yet. The objective must stay open, so that the same
    // result can meet it once the team has one.
    RegFire3(CheckObjectifRace, 1, 1, 3);
    EXPECT_EQ(Done(iGiven), 0) << "team 2 is a computer team";

    // Team 2 becomes a second player's team with manager 2.
    m_oWorld.Row(0x3A, 2).i(0x0B, 2).i(0x14, 2);
    m_oWorld.Row(0x1E, 2).i(0x0F, 0);
    m_oWorld.SetI(0x2D40, 2, 2);
    RegFire3(CheckObjectifRace, 1, 1, 3);
    EXPECT_EQ(Done(iGiven), 1);
    EXPECT_EQ(m_oWorld.I(0x1E0F, 2), 30);
    EXPECT_EQ(m_oWorld.F(0x2D2A, 2), 1000.5f);
    EXPECT_EQ(Points(), 0);
    EXPECT_EQ(m_oWorld.F(0x2D2A, 1), 0.0f);
}

TEST_F(ObjectiveTest, TheProcessLeavesTheNamesWhenDeleted)
{
    const i32x iGiven = Give(1, 5);
    // Deleting the process must withdraw its names; a call that still reached it would use a
    // destroyed object.
    m_poObjectives.reset();
    RegFire3(CheckObjectifRace, 1, 1, 1);
    EXPECT_EQ(Done(iGiven), 0);
}

TEST_F(ObjectiveTest, RewardsBeyondAnyScaleSaturateInTheNews)
{
    // Far above INT_MAX, where a plain conversion to an integer is undefined, so the news must
    // show INT_MAX.
    Give(1, 5, 1, 1.0e30f);
    RegFire3(CheckObjectifRace, 1, 1, 1);
    ASSERT_EQ(m_oWorld.Rows(0x1F), 1);
    EXPECT_EQ(m_oWorld.I(0x1F19, DBS_CAccessor(m_oWorld.Get(), 0x1F00).iGet(EROW_Index, 0)), INT_MAX);
    // A NaN is neither above nor below any limit, so no capital range can hold it and the wanted
    // race must stay at 5.
    m_oWorld.SetF(0x1158, 1, std::nanf(""));
    m_oWorld.SetI(0x1191, 1, 5);
    RegFire1(FillWantedRaceProgramForNextMonth, 1);
    EXPECT_EQ(m_oWorld.I(0x1191, 1), 5);
}
