// Rosters: the sorted list, the race and classic plans and their execution, and the season
// roster's championships, leaders and helpers, fired directly on small worlds.
#include "gamemanager/Process_RosterClassic.h"
#include "gamemanager/Process_RosterRace.h"
#include "gamemanager/Process_RosterSeason.h"
#include "gamemanager/tests/Season_Fixture.h"
#include <algorithm>

namespace
{
// The plan tests use only the static Lists and need no world; tests with several cases build a
// fresh world per case instead of using this one.
struct SeasonRosterTest : public ::testing::Test
{
    // Declared before the manager, which is built on this world's database: members are destroyed
    // in reverse order, so the manager goes first.
    TestSeason_CWorld m_oWorld;
    std::unique_ptr<TestGM_CManager> m_poManager;
    // Call it after the test has written its riders, races and entries, because the participation
    // is updated here from the rows present.
    void Start()
    {
        m_poManager = std::make_unique<TestGM_CManager>(m_oWorld.Get());
        m_poManager->UpdateTeamRaceParticipation();
        ASSERT_EQ(m_oWorld.m_iFailures, 0);
    }
    // Lists whose heads are known: list k holds the riders _iFirst.._iFirst+n-1, rider i keyed
    // so that list k prefers the riders listed in _raaiOrder[k] in that order.
    static std::vector<GM2_CSortedList> Lists(i32x _iNumLists, const std::vector<std::vector<i32x>> &_raaiOrder)
    {
        std::vector<GM2_CSortedList> aoLists(static_cast<size_t>(_iNumLists));
        // The key is the rider's position in the given order and the list sorts by ascending key,
        // so {7, 9, 11} reads back as 7, 9, 11 with keys 0, 1, 2. _raaiOrder must have at least
        // _iNumLists entries.
        for (i32x k = 0; k < _iNumLists; k++)
            for (size_t i = 0; i < _raaiOrder[size_t(k)].size(); i++)
                aoLists[size_t(k)].m_fn_vInsert(_raaiOrder[size_t(k)][i], i32x(i));
        return aoLists;
    }
};
} // namespace

TEST(SortedListTest, KeysInAscendingOrderTheNewestFirstAmongEquals)
{
    GM2_CSortedList oList;
    oList.m_fn_vInsert(1, 5);
    oList.m_fn_vInsert(2, 3);
    oList.m_fn_vInsert(3, 5);
    // Keys 5, 3, 5 went in for riders 1, 2, 3. Rider 2 leads with key 3, and rider 3 stands before
    // rider 1 because an equal key is placed in front of the older one.
    ASSERT_EQ(oList.m_fn_iGetNum(), 3);
    EXPECT_EQ(oList.m_fn_iGetId(0), 2);
    EXPECT_EQ(oList.m_fn_iGetId(1), 3);
    EXPECT_EQ(oList.m_fn_iGetId(2), 1);
    // Rider 2 comes in a second time under key 9. One removal by id must leave no entry of his, so
    // riders 3 and 1 remain, both with key 5.
    oList.m_fn_vInsert(2, 9);
    oList.m_fn_vRemove(2);
    ASSERT_EQ(oList.m_fn_iGetNum(), 2);
    EXPECT_EQ(oList.m_fn_iGetId(0), 3);
    EXPECT_EQ(oList.m_fn_iGetKey(1), 5);
    // A team larger than the usual 60 riders keeps them all.
    GM2_CSortedList oLarge;
    // Inserted from 100 down to 1, each rider has the lowest key so far and goes to the head,
    // which leaves rider 100 at index 99.
    for (i32x i = 100; i > 0; i--)
        oLarge.m_fn_vInsert(i, i);
    EXPECT_EQ(oLarge.m_fn_iGetNum(), 100);
    EXPECT_EQ(oLarge.m_fn_iGetId(99), 100);
}

TEST(RosterPlanTest, RaceRosterPlanByBestRanks)
{
    struct SCase
    {
        // The cases sit on both sides of the limits: a best rank of 14 or 15 in list 0 separates
        // the leader plan from the second, 29 or 30 the middle plan from the weak one, and 7 or 8
        // in list 1 decides whether the second plan applies.
        i32x m_iBest0, m_iBest1, m_iFirstList, m_iFirstCount, m_iFirstThreshold;
    } a_oCases[] = {
        {14, 0, 0, GM2_PLAN_NO_LIMIT, 15}, // leader plan
        {15, 7, 1, 2, 40},                 // second plan
        {30, 8, 0, 1, GM2_PLAN_NO_LIMIT},  // weak plan
        {29, 8, 0, GM2_PLAN_NO_LIMIT, 30}, // middle plan
        {32767, 32767, 0, 1, GM2_PLAN_NO_LIMIT},
    };
    for (const SCase &roCase : a_oCases)
    {
        const std::vector<GM2_SPlanStep> &roPlan = GM2_CGameProcess_RosterRace::s_fn_roChoosePlan(roCase.m_iBest0, roCase.m_iBest1);
        ASSERT_FALSE(roPlan.empty());
        EXPECT_EQ(roPlan[0].m_iList, roCase.m_iFirstList) << roCase.m_iBest0 << "/" << roCase.m_iBest1;
        EXPECT_EQ(roPlan[0].m_iCount, roCase.m_iFirstCount) << roCase.m_iBest0 << "/" << roCase.m_iBest1;
        EXPECT_EQ(roPlan[0].m_iThreshold, roCase.m_iFirstThreshold) << roCase.m_iBest0 << "/" << roCase.m_iBest1;
        // Whatever the first step, the last one draws on list 4 without a count limit, so a plan
        // can go on filling places after its preferred lists.
        EXPECT_EQ(roPlan.back().m_iList, 4);
        EXPECT_EQ(roPlan.back().m_iCount, GM2_PLAN_NO_LIMIT);
    }
}

TEST(RosterPlanTest, ClassicPlanByStageProfile)
{
    struct SCase
    {
        // Three profiles have no plan of their own and raise one report each while still getting a
        // usable plan: cobbles with kind 2 get the lists of kind 1, cobbles with relief 4 those of
        // relief 2, and relief 3 without cobbles those of relief 4.
        bool m_bCobbles;
        i32x m_iKind, m_iRelief;
        std::vector<i32x> m_aiLists;
        i32x m_iReports;
    } a_oCases[] = {
        {true, 1, 1, {5, 1, 6}, 0},  {true, 1, 2, {5, 0, 6}, 0},  {true, 2, 1, {5, 1, 6}, 1}, {true, 1, 4, {5, 0, 6}, 1},
        {false, 2, 4, {4, 6}, 0},    {false, 1, 1, {1, 3, 6}, 0}, {false, 1, 2, {0, 2, 3, 6}, 0},
        {false, 1, 4, {2, 3, 6}, 0}, {false, 1, 3, {2, 3, 6}, 1},
    };
    for (const SCase &roCase : a_oCases)
    {
        // The report counter runs on from earlier tests, so only its growth across this one call
        // is compared.
        const ui32x uiReports = fn_uiAssertGetReportCount();
        const std::vector<GM2_SPlanStep> oPlan = GM2_CGameProcess_RosterClassic::s_fn_oChoosePlan(roCase.m_bCobbles, roCase.m_iKind, roCase.m_iRelief);
        std::vector<i32x> aiLists;
        for (const GM2_SPlanStep &roStep : oPlan)
            aiLists.push_back(roStep.m_iList);
        EXPECT_EQ(aiLists, roCase.m_aiLists) << roCase.m_bCobbles << roCase.m_iKind << roCase.m_iRelief;
        EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + roCase.m_iReports);
    }
}

TEST(RosterPlanTest, CobbledFlatClassicTakesFiveCobblersOneFlatRiderThenFills)
{
    // Riders 1..12; list 5 prefers 1..12, list 1 prefers 12..1, list 6 prefers 7,9,11,...
    std::vector<i32x> aiUp, aiDown;
    for (i32x i = 1; i <= 12; i++)
        aiUp.push_back(i), aiDown.push_back(13 - i);
    const std::vector<i32x> aiSix = {7, 9, 11, 2, 4, 6, 8, 10, 12, 1, 3, 5};
    // Only lists 5, 1 and 6 are used by this plan; the other entries are there because the plan
    // addresses lists by index up to 6.
    std::vector<GM2_CSortedList> aoLists = SeasonRosterTest::Lists(7, {aiUp, aiDown, aiUp, aiUp, aiUp, aiUp, aiSix});
    GM2_CRoster oRoster;
    GM2_fn_vRunPlan(oRoster, aoLists, GM2_CGameProcess_RosterClassic::s_fn_oChoosePlan(true, 1, 1), 9);
    std::vector<i32x> aiRoster;
    for (i32x i = 0; i < oRoster.m_fn_iGetNumCyclists(); i++)
        aiRoster.push_back(oRoster.m_fn_iGetCyclist(i));
    // The order shows which step took whom: 1 to 5 are the head of list 5, 12 is the head of list
    // 1, and 7, 9, 11 open list 6. That makes 5 + 1 + 3 = 9, the maximum passed in.
    EXPECT_EQ(aiRoster, (std::vector<i32x>{1, 2, 3, 4, 5, 12, 7, 9, 11}));
}

TEST(RosterPlanTest, PlanStopsAtTheMaximumAt30AndOnAnEmptyList)
{
    const i32x N = GM2_PLAN_NO_LIMIT;
    // With 40 riders on offer, a maximum of 0 takes nobody, 6 takes three from each step, and 35
    // is cut to 30, so the cap of 30 holds even when the caller asks for more.
    for (i32x iMax : {0, 6, 35})
    {
        std::vector<i32x> aiRiders;
        for (i32x i = 1; i <= 40; i++)
            aiRiders.push_back(i);
        std::vector<GM2_CSortedList> aoLists = SeasonRosterTest::Lists(2, {aiRiders, aiRiders});
        GM2_CRoster oRoster;
        GM2_fn_vRunPlan(oRoster, aoLists, {{0, 3, N}, {1, N, N}}, iMax);
        EXPECT_EQ(oRoster.m_fn_iGetNumCyclists(), std::min(iMax, 30));
    }
    // Both lists are empty while the second step has no count limit: the run has to end when a
    // list gives out, not when a count is reached.
    std::vector<GM2_CSortedList> aoEmpty(2);
    GM2_CRoster oRoster;
    GM2_fn_vRunPlan(oRoster, aoEmpty, {{0, 3, N}, {1, N, N}}, 9);
    EXPECT_EQ(oRoster.m_fn_iGetNumCyclists(), 0);
}

TEST_F(SeasonRosterTest, RaceRosterFillsEachSubscribedTeamUpToTheRaceMaximum)
{
    // Race 20: team 3 subscribed with 35 riders, team 4 subscribed without riders, team 5 refused.
    m_oWorld.Row(0x85, 20).i(0x18, 8);
    for (i32x r = 10; r < 45; r++)
        m_oWorld.Cyclist(r, 3).f(0x3C, f32x(r)).f(0x44, f32x(100 - r));
    // Team 5 has a rider, so its empty roster below comes from the refused state and not from a
    // lack of riders.
    m_oWorld.Cyclist(50, 5);
    const i32x iFull = m_oWorld.TeamRace(10, 3, 20, 3);
    const i32x iEmpty = m_oWorld.TeamRace(11, 4, 20, 3);
    const i32x iRefused = m_oWorld.TeamRace(12, 5, 20, 4);
    Start();
    GM2_CGameProcess_RosterRace oProcess;
    oProcess.m_fn_vPrepareRace(20, 0);
    EXPECT_EQ(m_oWorld.Roster(iFull).size(), 8u);
    for (i32x iCyclist : m_oWorld.Roster(iFull))
        EXPECT_EQ(m_oWorld.I(0x1105, iCyclist), 3);
    EXPECT_TRUE(m_oWorld.Roster(iEmpty).empty());
    // A subscribed team that cannot field anyone moves from state 3 to 6, whereas the refused
    // entry keeps its state 4.
    EXPECT_EQ(m_oWorld.I(0x2E03, iEmpty), 6);
    EXPECT_EQ(m_oWorld.I(0x2E03, iRefused), 4);
    EXPECT_TRUE(m_oWorld.Roster(iRefused).empty());
}

TEST_F(SeasonRosterTest, NationalChampionshipOnReliefThreeGivesEmptyRostersAndStateSix)
{
    for (i32x iRelief : {1, 3})
    {
        // Preparing a race writes the roster and state of the entry, so each relief starts from a
        // new world.
        TestSeason_CWorld oWorld;
        oWorld.Row(0x95, 40).i(0x01, 20).i(0x06, iRelief);
        oWorld.Row(0x85, 20).i(0x03, 14).i(0x01, 1).i(0x0B, 40).i(0x18, 9);
        for (i32x r = 10; r < 22; r++)
            oWorld.Cyclist(r, 3, r < 20 ? 1 : 2).f(0x44, f32x(r));
        const i32x iTeamRace = oWorld.TeamRace(10, 3, 20, 3);
        ASSERT_EQ(oWorld.m_iFailures, 0);
        TestGM_CManager oManager(oWorld.Get());
        oManager.UpdateTeamRaceParticipation();
        GM2_CGameProcess_RosterSeason oProcess;
        oProcess.m_fn_vPrepareRace(20, 0);
        if (iRelief == 3)
        {
            EXPECT_TRUE(oWorld.Roster(iTeamRace).empty());
            EXPECT_EQ(oWorld.I(0x2E03, iTeamRace), 6);
        }
        else
        {
            // Nine of the ten riders of the race's country, none of the others.
            const std::vector<i32x> aiRoster = oWorld.Roster(iTeamRace);
            EXPECT_EQ(aiRoster.size(), 9u);
            // Riders 10 to 19 are of country 1, the race's own, and 20 and 21 of country 2, so an
            // id below 20 is the country check.
            for (i32x iCyclist : aiRoster)
                EXPECT_LT(iCyclist, 20);
        }
    }
}

TEST_F(SeasonRosterTest, WorldChampionshipKeepsTheRosterablePreselectionUpToTheCountrySize)
{
    m_oWorld.Row(0x4E, 5).i(0x04, 3);
    m_oWorld.Row(0x2D, 71).i(0x01, 1).i(0x42, 1).i(0x0A, 5);
    m_oWorld.Row(0x85, 21).i(0x03, 12).i(0x18, 20);
    std::vector<i32x> aiPreselection;
    for (i32x r = 10; r < 20; r++)
    {
        m_oWorld.Cyclist(r, 1).i(0x0A, r == 11 ? 4 : 3);
        aiPreselection.push_back(r);
    }
    const i32x iTeamRace = m_oWorld.TeamRace(10, 71, 21, 3);
    DBS_CAccessor oStored(m_oWorld.Get(), 0x2E04);
    // The list gets its size first, because the riders are then written by index.
    oStored.SetListSize(EROW_Key, iTeamRace, i32x(aiPreselection.size()));
    for (size_t i = 0; i < aiPreselection.size(); i++)
        oStored.iListSet(EROW_Key, iTeamRace, i32x(i), aiPreselection[i]);
    Start();
    GM2_CGameProcess_RosterSeason oProcess;
    EXPECT_EQ(oProcess.m_fn_iGetWorldChampionshipSize(71, 21), 5);
    oProcess.m_fn_vPrepareRace(21, 0);
    // Rider 11 is passed over because his column 0x0A is 4 instead of 3, and the next ones move
    // up: 10, 12, 13, 14, 15 make five, the size for team 71, well below the race maximum of 20.
    // The preselection's order is kept.
    EXPECT_EQ(m_oWorld.Roster(iTeamRace), (std::vector<i32x>{10, 12, 13, 14, 15}));
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // With 1 in place of race 21 the size is 0, and exactly one report is raised.
    EXPECT_EQ(oProcess.m_fn_iGetWorldChampionshipSize(71, 1), 0);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
}

TEST_F(SeasonRosterTest, LeadersByTypeThenHelpersByFormAndRacePoints)
{
    struct SCase
    {
        const char *m_szName;
        i32x m_iMin, m_iMax;
        std::vector<i32x> m_aiLeaders;  // riders with a programme row for race 2
        std::vector<i32x> m_aiExpected; // the roster
    } a_oCases[] = {
        // Leaders 11 (type 17) and 10 (type 20) by type; need 1 more: the best helper, 13.
        {"leaders then one helper", 3, 9, {10, 11}, {11, 10, 13}},
        // More leaders than the maximum: the first two by type, no helper.
        {"leaders beyond the maximum", 3, 2, {10, 11, 13}, {11, 10}},
        // Helper 13 is a leader already: he lets one more helper in.
        {"helper already a leader", 2, 9, {13}, {13, 14}},
    };
    for (const SCase &roCase : a_oCases)
    {
        TestSeason_CWorld oWorld;
        oWorld.Row(0x85, 20).i(0x17, roCase.m_iMin).i(0x18, roCase.m_iMax);
        // Riders 10..15 of team 3: types, race points and form; 15 cannot race.
        const i32x a_iTypes[6] = {20, 17, 0, 25, 26, 25};
        // Rider 15 has the best points and form, 99 each, but cannot race. If that check were
        // dropped, he would take the helper's place before 13 in the first case.
        const f32x a_fPoints[6] = {0, 0, 0, 90, 80, 99};
        const f32x a_fForm[6] = {0, 0, 0, 90, 70, 99};
        for (i32x i = 0; i < 6; i++)
            oWorld.Cyclist(10 + i, 3).i(0x0B, a_iTypes[i]).f(0x58, a_fPoints[i]).f(0x55, a_fForm[i]).i(0x0A, i == 5 ? 4 : 3);
        i32x iKey = 10;
        for (i32x iLeader : roCase.m_aiLeaders)
            oWorld.Row(0x1D, iKey++).i(0x01, iLeader).i(0x02, 20);
        const i32x iTeamRace = oWorld.TeamRace(10, 3, 20, 3);
        ASSERT_EQ(oWorld.m_iFailures, 0);
        TestGM_CManager oManager(oWorld.Get());
        oManager.UpdateTeamRaceParticipation();
        GM2_CGameProcess_RosterSeason oProcess;
        oProcess.m_fn_vPrepareRace(20, 0);
        // The comparison includes the order: leaders first, by ascending type, then helpers. In
        // the last case the minimum of 2 less one leader leaves one place, and 13, the best
        // helper, already holds one, so it goes to 14.
        EXPECT_EQ(oWorld.Roster(iTeamRace), roCase.m_aiExpected) << roCase.m_szName;
    }
}

namespace
{
// The game object's ladder mode, on for the test's life.
struct TestRoster_CLadderMode
{
    // The slot is bound to this object's address, so the object must stay where it was built while
    // it is connected.
    TestRoster_CLadderMode()
    {
        m_oSlot.Bind0(this, &TestRoster_CLadderMode::Get, "GetLadderMode");
        RegSignal_GetLadderMode()->Connect(&m_oSlot, true);
    }
    // Ladder mode ends with the object's scope; the classic test relies on this for its second run
    // outside ladder mode.
    ~TestRoster_CLadderMode() { m_oSlot.DisconnectAll(); }
    i32x Get() { return 1; }
    RegSlot(GetLadderMode) m_oSlot;
};
} // namespace

TEST_F(SeasonRosterTest, ClassicRosterInLadderModeTakesOnlyLadderRidersOfRacingTeams)
{
    // Race 20's flat road stage 40; team 3 races, team 4's state does not.
    m_oWorld.Row(0x95, 40).i(0x01, 20).i(0x05, 1).i(0x06, 1);
    m_oWorld.Row(0x85, 20).i(0x0B, 40).i(0x18, 6);
    // Even riders are ladder riders: 10, 12, 14, 16 in team 3 and 18 in team 4. Rider 18 would
    // qualify, so team 4's empty roster is due to its state.
    for (i32x r = 10; r < 20; r++)
        m_oWorld.Cyclist(r, r < 18 ? 3 : 4).i(0x17, r % 2 == 0 ? 1 : 0).f(0x3A, f32x(r));
    const i32x iRacing = m_oWorld.TeamRace(10, 3, 20, 3);
    const i32x iNotRacing = m_oWorld.TeamRace(11, 4, 20, 4);
    Start();
    GM2_CGameProcess_RosterClassic oProcess;
    {
        TestRoster_CLadderMode oLadder;
        oProcess.m_oSlotPrepareRace.Call2(20, 0);
    }
    std::vector<i32x> aiRoster = m_oWorld.Roster(iRacing);
    // Sorted because only the choice of riders matters here, not the order in which the plan took
    // them. Four riders for six places also shows that the odd ones are not used to fill up.
    std::sort(aiRoster.begin(), aiRoster.end());
    EXPECT_EQ(aiRoster, (std::vector<i32x>{10, 12, 14, 16}));
    EXPECT_TRUE(m_oWorld.Roster(iNotRacing).empty());

    // Out of ladder mode every rider of the team is eligible, up to the race maximum.
    m_oWorld.SetI(0x2E03, iRacing, 3);
    DBS_CAccessor(m_oWorld.Get(), 0x2E04).SetListSize(EROW_Key, iRacing, 0);
    oProcess.m_fn_vPrepareRace(20, 40);
    EXPECT_EQ(m_oWorld.Roster(iRacing).size(), 6u);
}
