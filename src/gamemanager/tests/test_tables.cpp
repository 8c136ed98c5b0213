// The rider formulas and the team-race table: performance, morale and form applied to a
// characteristic, the salary grid, the manager characteristics, invitations, rosters and the
// subscription of teams, with the database's bad values.
#include "gamemanager/tests/GM_Fixture.h"
#include "basic/Random.h"

namespace
{
// Google Test makes a new fixture object for every test, so each test starts from its own world
// and may change the database freely.
struct TablesTest : public ::testing::Test
{
    TestGM_CWorld m_oWorld{GM2_MODE_Race};
    // Declared after the world, so it is destroyed before it: the manager is built on the pointer
    // that m_oWorld.Get() returns and must not outlive that world.
    std::unique_ptr<TestGM_CManager> m_poManager;
    void SetUp() override { m_poManager = std::make_unique<TestGM_CManager>(m_oWorld.Get()); }
    TestGM_CManager &M() { return *m_poManager; }
};
} // namespace

TEST_F(TablesTest, CharacWithRendementScalesAndCapsAt100)
{
    struct SCase
    {
        // The performance is a percentage: 80 x 110 / 100 = 88. For 100 and 111 the product is
        // 111, which the cap brings back to 100.
        f32x m_fCharac, m_fRendement, m_fExpected;
    } a_oCases[] = {{80, 110, 88}, {100, 111, 100}, {50, 100, 50}, {0, 90, 0}};
    for (const SCase &roCase : a_oCases)
        EXPECT_FLOAT_EQ(RegFire2(GetCharacWithRendement, roCase.m_fCharac, roCase.m_fRendement), roCase.m_fExpected);
    // The report count is cumulative, so it is read just before the call and compared as a
    // difference. A performance of 120 is reported once and still applied: 50 x 1.2 = 60.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    EXPECT_FLOAT_EQ(M().GetCharacWithRendement(50, 120), 60);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
}

TEST_F(TablesTest, CharacWithMoralKeepsOrLowersWithinItsBand)
{
    struct SCase
    {
        // m_fLow is the smallest factor allowed for that morale. With a morale of 50 a
        // characteristic of 80 may fall to 0.85 x 80 = 68 and no further.
        f32x m_fMoral, m_fLow;
    } a_oCases[] = {{99, 1.0f}, {95, 0.9f}, {80, 0.9f}, {50, 0.85f}, {20, 0.8f}, {0, 0.8f}};
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_fMoral);
        i32x iLowered = 0;
        // The same call may keep the value or lower it, so a single call proves little. Over 200
        // calls the bounds must hold every time, and below a morale of 99 at least one value must
        // come out lowered.
        for (i32x i = 0; i < 200; i++)
        {
            const f32x fValue = M().GetCharacWithMoral(80.0f, roCase.m_fMoral);
            // The 1e-3 absorbs float rounding when a value falls exactly on the lower bound. The
            // upper bound needs no margin, since the morale never raises the value.
            EXPECT_GE(fValue, roCase.m_fLow * 80.0f - 1e-3f);
            EXPECT_LE(fValue, 80.0f);
            iLowered += fValue < 80.0f;
        }
        if (roCase.m_fMoral >= 99)
            EXPECT_EQ(iLowered, 0);
        else
            EXPECT_GT(iLowered, 0);
    }
}

TEST_F(TablesTest, RendementFollowsFormStageAndRecuperation)
{
    // Rider 1: country 2, form 30, recuperation state 1. Stage 11 is of race 1 (country 1),
    // weather 2, temperature 4; stage 12 is a second stage.
    m_oWorld.SetF(0x1155, 1, 30.0f);
    m_oWorld.SetI(0x9512, 12, 2);
    struct SCase
    {
        f32x m_fCharac;
        i32x m_iStage, m_iNoBonus;
        f32x m_fExpected;
    } a_oCases[] = {
        {75, 11, 1, 92.2f},          // 88 + 14 x 0.3; the first stage ignores recuperation
        {75, 12, 1, 99.2f},          // + 7 for recuperation state 1
        {60, 11, 1, 92.0f},          // x < 70, form 30
        {85, 11, 1, 87.0f},          // x >= 80, form 30
    };
    // These rows pass 1 for m_iNoBonus, so that the stage bonus stays out and the result shows
    // just the form and the recuperation.
    for (const SCase &roCase : a_oCases)
        EXPECT_NEAR(RegFire5(GetRendement, m_oWorld.Get(), 1, roCase.m_iStage, roCase.m_fCharac, roCase.m_iNoBonus),
                    roCase.m_fExpected, 1e-4f);
    // The stage bonus: +1 for the race's country, +1 per liked, -2 per hated temperature and weather.
    m_oWorld.SetI(0x1108, 1, 1);
    // The liked temperature 4 is listed twice and counts twice. Stage 11 thus gives +1 for the
    // country, +2 for the temperature and -2 for the hated weather 2, so 92.2 becomes 93.2. The 3
    // and the 1 in the other lists match nothing.
    m_oWorld.Row(0x11, 9).i(0x08, 1).f(0x55, 30.0f).li(0x36, {4, 4}).li(0x37, {3}).li(0x38, {1}).li(0x39, {2});
    EXPECT_NEAR(M().GetRendement(m_oWorld.Get(), 9, 11, 75, 0), 92.2f + 1 + 2 - 2, 1e-4f);
    // Rider 1 was moved to country 1 above and gains that one point without any weather or
    // temperature bonus: 93.2.
    EXPECT_NEAR(M().GetRendement(m_oWorld.Get(), 1, 11, 75, 0), 92.2f + 1, 1e-4f);
    // Endurance: form 30 lies in the second band.
    EXPECT_NEAR(M().GetRendementEndurance(m_oWorld.Get(), 1, 12, 1), 95.0f + 5.0f, 1e-4f);
    // Bad values: an unknown recuperation state adds nothing; an unknown stage gives neither
    // bonus nor recuperation; no database gives 100.
    m_oWorld.SetI(0x116D, 1, 9);
    // The three calls below must add three reports together. The first falls back from 99.2 to
    // 92.2, because state 9 does not bring the 7 points that state 1 gave.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    EXPECT_NEAR(M().GetRendement(m_oWorld.Get(), 1, 12, 75, 1), 92.2f, 1e-4f);
    EXPECT_NEAR(M().GetRendement(m_oWorld.Get(), 1, 999, 75, 0), 92.2f, 1e-4f);
    EXPECT_FLOAT_EQ(M().GetRendement(nullptr, 1, 11, 75, 0), 100.0f);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 3);
}

TEST_F(TablesTest, CaracWithFormeAndTheCharacteristicSetter)
{
    struct SCase
    {
        f32x m_fForm;
        i32x m_iCarac;
        // The percentage depends on the characteristic as well as on the form. With a form of 95,
        // characteristic 5 gives 60 x 1.015 = 60.9 and characteristic 3 gives 60 x 1.01 = 60.6.
        f32x m_fPercent;
    } a_oCases[] = {{95, 5, 101.5f}, {95, 3, 101.0f}, {45, 5, 91.0f}, {45, 2, 94.0f}, {100, 6, 103.0f}, {0, 4, 88.0f}};
    for (const SCase &roCase : a_oCases)
    {
        // The form goes through the same setter, as index 12. Both writes must succeed before the
        // reading means anything, hence ASSERT rather than EXPECT.
        ASSERT_TRUE(RegFire3(SetCyclistCarac, 12, 1, roCase.m_fForm));
        ASSERT_TRUE(RegFire3(SetCyclistCarac, roCase.m_iCarac, 1, 60.0f));
        EXPECT_NEAR(M().GetCyclistCaracWithForme(roCase.m_iCarac, 1), 60.0f * roCase.m_fPercent * 0.01f, 1e-3f);
    }
    // The column must hold the plain 60: the form percentage belongs to the value returned and
    // must not be written back.
    EXPECT_FLOAT_EQ(m_oWorld.F(0x113A, 1), 60.0f);
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // Indices 14, 15 and -1 lie outside what the setter accepts. Each returns 0 and adds one
    // report.
    EXPECT_EQ(M().SetCyclistCarac(14, 1, 3.0f), 0);
    EXPECT_EQ(M().SetCyclistCarac(15, 1, 3.0f), 0);
    EXPECT_EQ(M().SetCyclistCarac(-1, 1, 3.0f), 0);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 3);
}

TEST_F(TablesTest, TheSalaryGridInterpolatesBetweenItsThresholds)
{
    // Grid 1 holds 1000, 1100, ... 3100.
    struct SCase
    {
        // The expected values show two step widths: 100 of salary per 10 points up to 330, then
        // 100 per 5 points up to 420. So 305 gives 1050, 332.5 lies halfway between 1300 and 1400,
        // and 419 gives 3000 + 4/5 x 100 = 3080. Outside 300 to 420 the end salaries hold.
        f32x m_fValue, m_fExpected;
    } a_oCases[] = {{250, 1000}, {300, 1000}, {305, 1050}, {330, 1300}, {332.5f, 1350}, {419, 3080}, {420, 3100}, {500, 3100}};
    for (const SCase &roCase : a_oCases)
    {
        m_oWorld.SetF(0x1154, 1, roCase.m_fValue);
        EXPECT_NEAR(RegFire2(GetCyclistGrilleSalaire, 1, 1), roCase.m_fExpected, 1e-2f) << roCase.m_fValue;
    }
    // A short grid reads its missing salaries as 0 and is reported.
    m_oWorld.Row(0xBA, 2).li(0x01, {100, 200});
    // Ties team 2 to the short grid, which the call with team 2 then reads. A value of 415 falls
    // far beyond its two salaries.
    m_oWorld.SetI(0x2D6E, 2, 2);
    m_oWorld.SetF(0x1154, 1, 415);
    const ui32x uiReports = fn_uiAssertGetReportCount();
    EXPECT_FLOAT_EQ(M().GetCyclistGrilleSalaire(1, 2), 0.0f);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
}

TEST_F(TablesTest, ManagerCharacteristicsOfComputerAndHumanTeams)
{
    struct SCase
    {
        // For the human team 1 the result follows the index, 40 to 43, and index 4 gives 0. The
        // computer teams 2 and 4 answer 8 and 6.
        i32x m_iCarac, m_iTeam, m_iExpected;
    } a_oCases[] = {{0, 2, 8}, {3, 4, 6}, {0, 1, 40}, {1, 1, 41}, {2, 1, 42}, {3, 1, 43}, {4, 1, 0}};
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(RegFire2(GetManagerCarac, roCase.m_iCarac, roCase.m_iTeam), roCase.m_iExpected);
}

TEST_F(TablesTest, InvitationsAreFoundByTeamAndRace)
{
    // -1 means that no row joins this team and this race. It is not a stored state.
    EXPECT_EQ(M().GetInvitationState(2, 1), -1);
    EXPECT_EQ(M().GetInvitationState(2, 2), 3); // the row the world holds
    // The teams and races are added out of order, so the lookup cannot lean on insertion order.
    // The last call repeats team 5 and race 2 and must replace state 4 by 8 in the existing row.
    M().SetInvitationState(5, 2, 4);
    M().SetInvitationState(1, 2, 2);
    M().SetInvitationState(5, 1, 7);
    M().SetInvitationState(5, 2, 8);
    struct SCase
    {
        i32x m_iTeam, m_iRace, m_iState;
    } a_oCases[] = {{5, 2, 8}, {1, 2, 2}, {5, 1, 7}, {2, 2, 3}, {1, 1, -1}, {6, 2, -1}};
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(RegFire2(GetInvitationState, roCase.m_iTeam, roCase.m_iRace), roCase.m_iState);
    // One row from the world plus three new pairs make 4. A fifth row would mean that the repeated
    // pair had been added again.
    EXPECT_EQ(m_oWorld.Rows(0x2E), 4);
    // A national team goes with a world championship, a trade team with any other race.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // Race 3 is the world championship: the national team 70 fits it, while the trade team 1 does
    // not, so the two calls together give exactly one report.
    M().SetInvitationState(70, 3, 3);
    M().SetInvitationState(1, 3, 3);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
}

TEST_F(TablesTest, BadTeamAndRaceIdsAreReportedAndChangeNothing)
{
    const i32x iRows = m_oWorld.Rows(0x2E);
    struct SCase
    {
        // The cases are ids out of range, ids without a row (team 77, race 99), and the largest
        // i32x for both, where arithmetic joining the two ids could overflow.
        i32x m_iTeam, m_iRace;
    } a_oCases[] = {{1000, 1}, {-1, 1}, {77, 1}, {1, 99}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const SCase &roCase : a_oCases)
    {
        const ui32x uiReports = fn_uiAssertGetReportCount();
        M().SetInvitationState(roCase.m_iTeam, roCase.m_iRace, 3);
        EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
        EXPECT_EQ(M().GetInvitationState(roCase.m_iTeam, roCase.m_iRace), -1);
        // GetRoster takes the race first, whereas the invitation methods take the team first. For
        // bad ids it still returns a roster that can be dereferenced, with no riders in it.
        EXPECT_EQ(M().GetRoster(roCase.m_iRace, roCase.m_iTeam)->m_fn_iGetNumCyclists(), 0);
    }
    EXPECT_EQ(m_oWorld.Rows(0x2E), iRows);
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // A valid subscription outside a Season empties the team-race table first. An unknown race
    // must be refused before that step, so the row count has to stay the same.
    M().SubscribeTeams(99, 1, 10);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
    EXPECT_EQ(m_oWorld.Rows(0x2E), iRows);
    // A row of the database holding a team id beyond the key range does not hide the others.
    m_oWorld.Row(0x2E, 50).i(0x01, 5000).i(0x02, 2).i(0x03, 9);
    // The row above was written straight into the database, so the manager has to read the table
    // again before the lookup can be tested against it.
    M().UpdateTeamRaceParticipation();
    EXPECT_EQ(M().GetInvitationState(2, 2), 3);
}

TEST_F(TablesTest, RostersAreStoredInOrderAndAnEmptyOneEndsTheInvitation)
{
    M().SetInvitationState(2, 1, 3);
    // The row key lets the test reach the same roster both by row and by race and team.
    const i32x iRow = M().m_fn_iFindTeamRace(2, 1);
    ASSERT_GT(iRow, 0);
    GM2_CRoster oRoster;
    // The ids are neither ascending nor a full range, so a sorted or rebuilt list would fail the
    // position checks below.
    for (i32x r : {4, 3, 1})
        oRoster.m_fn_vAddCyclist(r, 0);
    RegFire3(SetRoster, 1, 2, &oRoster);
    GM2_CRoster *poRoster = static_cast<GM2_CRoster *>(RegFire1(GetRoster2, iRow));
    ASSERT_EQ(poRoster->m_fn_iGetNumCyclists(), 3);
    EXPECT_EQ(poRoster->m_fn_iGetCyclist(0), 4);
    EXPECT_EQ(poRoster->m_fn_iGetCyclist(2), 1);
    EXPECT_EQ(static_cast<GM2_CRoster *>(RegFire2(GetRoster, 1, 2)), poRoster); // one shared roster
    // Fewer riders than the race's minimum (2) is reported and stored.
    GM2_CRoster oOne;
    oOne.m_fn_vAddCyclist(3, 0);
    const ui32x uiReports = fn_uiAssertGetReportCount();
    M().SetRoster(1, 2, &oOne);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
    EXPECT_EQ(M().GetRoster(1, 2)->m_fn_iGetNumCyclists(), 1);
    // An empty roster: invitation state 6 and an empty list.
    GM2_CRoster oEmpty;
    M().SetRoster2(iRow, &oEmpty);
    // The row remains after the empty roster: its state goes from 3 to 6, where a deleted row
    // would answer -1.
    EXPECT_EQ(M().GetInvitationState(2, 1), 6);
    EXPECT_EQ(DBS_CAccessor(m_oWorld.Get(), 0x2E04).GetListSize(EROW_Key, iRow), 0);
    // No row: nothing is stored.
    M().SetRoster(2, 6, &oRoster);
    // Storing a roster does not create an invitation, so team 6 still has no row for race 2.
    EXPECT_EQ(M().GetInvitationState(6, 2), -1);
    EXPECT_EQ(M().GetRoster2(0)->m_fn_iGetNumCyclists(), 0);
    EXPECT_EQ(M().GetRoster2(-4)->m_fn_iGetNumCyclists(), 0);
}

TEST_F(TablesTest, AnOverlongRosterCellFillsAtMost30Riders)
{
    std::vector<i32x> oRiders;
    for (i32x i = 1; i <= 45; i++)
        oRiders.push_back(i);
    // The cell is written directly, because a GM2_CRoster stops at 30 riders and could not produce
    // a list of 45.
    m_oWorld.Row(0x2E, 40).i(0x01, 3).i(0x02, 1).i(0x03, 3).li(0x04, oRiders);
    const ui32x uiReports = fn_uiAssertGetReportCount();
    const GM2_CRoster *poRoster = M().GetRoster2(40);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
    ASSERT_EQ(poRoster->m_fn_iGetNumCyclists(), 30);
    // Positions start at 0, so the thirtieth rider is at 29. Position 30 is past the end and gives
    // -1.
    EXPECT_EQ(poRoster->m_fn_iGetCyclist(29), 30);
    EXPECT_EQ(poRoster->m_fn_iGetCyclist(30), -1);
}

TEST(RosterTest, HoldsAtMost30PositiveIdsInOrder)
{
    GM2_CRoster oRoster;
    // Ids 0 and -3 are ignored and take no place, which is why rider 1 is at position 0
    // afterwards. Of the 35 valid ids the first 30 stay, and 31 to 35 are dropped.
    oRoster.m_fn_vAddCyclist(0, 0);
    oRoster.m_fn_vAddCyclist(-3, 0);
    for (i32x i = 1; i <= 35; i++)
        oRoster.m_fn_vAddCyclist(i, 0);
    EXPECT_EQ(oRoster.m_fn_iGetNumCyclists(), DEF_ROSTER_MAX_CYCLIST);
    EXPECT_EQ(oRoster.m_fn_iGetCyclist(0), 1);
    EXPECT_EQ(oRoster.m_fn_iGetCyclist(-1), -1);
    EXPECT_TRUE(oRoster.m_fn_bHasCyclist(30));
    EXPECT_FALSE(oRoster.m_fn_bHasCyclist(31));
    oRoster.m_fn_vClear();
    EXPECT_EQ(oRoster.m_fn_iGetNumCyclists(), 0);
    EXPECT_FALSE(oRoster.m_fn_bHasCyclist(1));
}

namespace
{
// Lists the teams whose invitation state for the race is 3, in the fixed order of the ids below.
// The text therefore shows who was subscribed, not in which order. The ids 61, 62 and 70 are
// included so that a wrongly subscribed team shows up.
std::string s_fn_oSubscribed(TestGM_CManager &_roManager, i32x _iRace)
{
    std::string oText;
    for (i32x iTeam : {1, 2, 3, 4, 5, 6, 61, 62, 70})
        if (_roManager.GetInvitationState(iTeam, _iRace) == 3)
        {
            if (!oText.empty())
                oText += ' ';
            oText += std::to_string(iTeam);
        }
    return oText;
}
} // namespace

TEST_F(TablesTest, SubscribeTeamsFillsUpToTheMaximumWithoutPseudoOrNationalTeams)
{
    struct SCase
    {
        i32x m_iKind, m_iDivision, m_iMax;
        const char *m_szExpected;
    } a_oCases[] = {
        {1, 0, 20, "1 2 3 4 5 6"},  // the race's list (3, 1), then the fill in key order
        {1, 0, 3, "1 2 3"},
        {2, 0, 2, "5 6"},           // by 0x2D43, highest first, without 61, 62 and 70
        {2, 0, 4, "3 4 5 6"},
        {0, 0, 4, "1 2 3 4"},       // no first pass
        {1, 0, 1, "3"},
        {1, 0, 0, ""},
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szExpected);
        // The limit is set anew for each case, and the rows of the previous case vanish because
        // the table is emptied first, so the cases do not influence each other.
        M().m_iMaxTeams = roCase.m_iMax;
        RegFire3(SubscribeTeams, 1, roCase.m_iKind, roCase.m_iDivision);
        EXPECT_EQ(s_fn_oSubscribed(M(), 1), roCase.m_szExpected);
        // Outside a Season, the subscription starts from an empty team-race table.
        EXPECT_EQ(M().GetInvitationState(2, 2), -1);
    }
}

TEST_F(TablesTest, SubscribeTeamsWithADivisionMovesTheTeamsIntoIt)
{
    // Gives team 6 a division of its own, so that a team which is not subscribed can be seen to
    // keep its value.
    m_oWorld.SetI(0x2D08, 6, 6);
    m_oWorld.SetState(0x3601, GM2_MODE_Season);
    M().m_iMaxTeams = 2;
    // With room for two, the race's list (3, 1) fills the places, so just these two teams move to
    // division 11.
    M().SubscribeTeams(1, 1, 11);
    EXPECT_EQ(s_fn_oSubscribed(M(), 1), "1 3");
    EXPECT_EQ(m_oWorld.I(0x2D08, 1), 11);
    EXPECT_EQ(m_oWorld.I(0x2D08, 3), 11);
    EXPECT_EQ(m_oWorld.I(0x2D08, 2), 0);
    EXPECT_EQ(m_oWorld.I(0x2D08, 4), 0);
    EXPECT_EQ(m_oWorld.I(0x2D08, 6), 6);
    EXPECT_EQ(m_oWorld.I(0x2D08, 70), 0);
    // In a Season the earlier rows stay.
    EXPECT_EQ(M().GetInvitationState(2, 2), 3);
}

TEST_F(TablesTest, TheCurrentRaceSubscribesItsTeams)
{
    m_oWorld.SetI(0x951B, 21, 1);
    M().SelectStartDate(1, 6, 2005);
    // The current race follows from the start date. If it were not race 2, the checks below would
    // look at the wrong race, so the test stops here.
    ASSERT_EQ(M().GetCurrentRaceID(), 2);
    M().m_iMaxTeams = 2;
    // Takes the kind and the division, with the race supplied by the manager. Kind 2 with two
    // places picks 5 and 6, as it does for race 1 above, and race 1 must stay empty.
    M().m_fn_vSubscribeTeamsToCurrentRace(2, 0);
    EXPECT_EQ(s_fn_oSubscribed(M(), 2), "5 6");
    EXPECT_EQ(s_fn_oSubscribed(M(), 1), "");
}
