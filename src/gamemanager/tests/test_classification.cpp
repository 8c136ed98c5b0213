// Classifications: race and stage rows, stage times from scripted finish records, the team
// results, the bonus rules and the rankings, checked against the shared invariants.
#include "gamemanager/BonusSprint.h"
#include "gamemanager/FinishRecord.h"
#include "gamemanager/Process_Classification.h"
#include "gamemanager/ClassificationChecker.h"
#include "gamemanager/tests/GM_Fixture.h"
#include "basic/RegSignal.h"
#include "data/DataDocument.h"
#include "data/File.h"
#include "platform/Plat_Path.h"
#include <fstream>

namespace
{
// The codes found in the type field of the classification rows. They equal the output type codes
// of the bonus rules, so a rule giving POINTS works on rows of type 3.
enum
{
    TIME = 1,
    MOUNTAIN = 2,
    POINTS = 3,
    YOUNG = 4,
    TEAM = 5,
    LADDER = 11
};

// A finish record written by the test: sprints of (type, [(rider, time ms)]).
class TestClassif_CSprints : public GM2_CFinishRecords
{
public:
    // Passages must be listed in the order of crossing the line, because that order and not the
    // rider's key decides the rank. The record is stored after it has been filled, since push_back
    // takes a copy.
    void Add(i32x _iType, const std::vector<std::pair<i32x, i32x>> &_raoPassages)
    {
        GM2_CFinishRecord oSprint;
        oSprint.m_iType = _iType;
        for (const auto &[iCyclist, iTime] : _raoPassages)
            oSprint.m_fn_bRecord(iCyclist, iTime);
        m_aoSprints.push_back(oSprint);
    }
};

// Race 1 of stages 101 (first, road), 102 (team time trial) and 103 (last, road); teams 1..3
// with riders 10*t+1.. ; the class has the secondary classifications.
struct ClassificationTest : public ::testing::Test
{
    DBS_CDatabaseData m_oDb{nullptr};
    i32x m_iFailures = 0;
    // Returned by the slots below, so a test can switch the ladder mode between two calls without
    // connecting anything again.
    i32x m_iRace = 1, m_iLadder = 0;
    // These slots take the place of a game manager. The process methods are given neither a
    // database nor a ladder mode, and the registry names supply both.
    RegSlot(GetGameManagerDB) m_oSlotDB;
    RegSlot(GetCurrentRaceID) m_oSlotRace;
    RegSlot(GetLadderMode) m_oSlotLadder;
    GM2_CGameProcess_Classification m_oProcess;
    CBonusSprint m_oBonus;

    DBS_CDatabase *DB() { return &m_oDb; }
    i32x Race() { return m_iRace; }
    i32x Ladder() { return m_iLadder; }

    void SetUp() override
    {
        // The schema must exist before the first row is written. An assertion failing here ends
        // SetUp and keeps the test body from running on an empty database.
        ASSERT_TRUE(WG_fn_bDefineSchema(m_oDb, WG_EDATABASE_Game));
        m_oSlotDB.Bind0(this, &ClassificationTest::DB, "GetGameManagerDB");
        RegSignal_GetGameManagerDB()->Connect(&m_oSlotDB, true);
        m_oSlotRace.Bind0(this, &ClassificationTest::Race, "GetCurrentRaceID");
        RegSignal_GetCurrentRaceID()->Connect(&m_oSlotRace, true);
        m_oSlotLadder.Bind0(this, &ClassificationTest::Ladder, "GetLadderMode");
        RegSignal_GetLadderMode()->Connect(&m_oSlotLadder, true);

        // Class 20 has its secondary classifications switched on through column 0x0B. Race 1
        // belongs to that class and names 101 as its first and 103 as its last stage.
        Row(0x41, 20).i(0x0B, 1);
        Row(0x85, 1).i(0x03, 20).i(0x0B, 101).i(0x0C, 103);
        // Column 0x05 is 1 for a road stage and 3 for the team time trial, 0x12 is the place in
        // the race, and 0x18 is the gap in seconds that splits two groups. Stage 103 has a gap of
        // 0, so there a single second already counts.
        Row(0x95, 101).i(0x01, 1).i(0x05, 1).i(0x12, 1).f(0x18, 1.0f);
        Row(0x95, 102).i(0x01, 1).i(0x05, 3).i(0x12, 2).f(0x18, 1.0f);
        Row(0x95, 103).i(0x01, 1).i(0x05, 1).i(0x12, 3).f(0x18, 0.0f);
        // The order values run against the keys: status 1 has order 2 and status 2 has order 1.
        // Sorting by the wrong one of the two would show in the bib numbers.
        Row(WG_T_CYCLIST_STATUT, 1).i(0x01, 2);
        Row(WG_T_CYCLIST_STATUT, 2).i(0x01, 1);
        for (i32x t = 1; t <= 3; t++)
            Row(0x2D, t).i(0x01, 1);
        ASSERT_EQ(m_iFailures, 0);
    }
    void TearDown() override
    {
        // The registry signals outlive the fixture. Slots left connected would answer the next
        // test with pointers into a destroyed object.
        m_oSlotDB.DisconnectAll();
        m_oSlotRace.DisconnectAll();
        m_oSlotLadder.DisconnectAll();
    }

    // A field that cannot be written adds to m_iFailures instead of stopping the test, so the
    // count has to be checked after the rows are made.
    WG_CRow Row(i32x _iTable, i32x _iKey) { return WG_CRow(m_oDb, _iTable, _iKey, m_iFailures); }
    void Rider(i32x _iKey, i32x _iTeam, i32x _iAge = 30, const char *_szName = "Rider", i32x _iStatut = 1)
    {
        // Column 0x01 is the race the rider takes part in, here race 1. The default age of 30
        // keeps a rider out of the YOUNG classification unless a test asks for a younger one.
        Row(0x11, _iKey).i(0x01, 1).i(0x05, _iTeam).i(0x26, _iAge).s(0x1D, _szName).i(0x0D, _iStatut);
    }
    // Riders 11..1n, 21..2n, 31..3n.
    void Riders(i32x _iPerTeam, i32x _iAge = 30)
    {
        // Keys are 10 times the team plus the rider's number, so at most ten riders per team are
        // possible: an eleventh rider of team 1 would get key 21, which belongs to team 2.
        for (i32x t = 1; t <= 3; t++)
            for (i32x r = 1; r <= _iPerTeam; r++)
                Rider(10 * t + r, t, _iAge);
    }
    // Riders must be in the database before this call, because the race rows are made for the
    // riders found in race 1 at that moment.
    void Start() { m_oProcess.m_fn_vCreateRaceRows(1); }
    // Runs a whole stage without anything happening between its start and its end. A test that
    // needs a withdrawal during the stage has to make the two calls itself.
    void Stage(i32x _iStage, TestClassif_CSprints &_roSprints)
    {
        m_oProcess.m_fn_vCreateStageRows(_iStage);
        m_oProcess.m_fn_vEndStage(_iStage, static_cast<IRS2_CSprintRecords *>(&_roSprints), 0, &m_oBonus);
    }
    // A failed assertion leaves this helper but not the test that called it, so the test would go
    // on without its rules and report the failure along with others.
    void Rules(const std::string &_roDocument) { ASSERT_TRUE(m_oBonus.m_fn_bLoadFromText(_roDocument.data(), _roDocument.size())); }

    // (value, rank, state) of a rider's (or, with _bTeam, a team's) row.
    std::tuple<i32x, i32x, i32x> Get(i32x _iTable, i32x _iOwner, i32x _iType, i32x _iId, bool _bTeam = false)
    {
        // A rider's row also carries his team, so a team's own row is recognised by rider 0. If no
        // row matches, the result is -1 three times, which differs from an unranked row with its
        // rank of 250.
        for (const GM2_SClassifRow &r : GM2_fn_aoClassifRows(DB(), _iTable))
            if (r.m_iOwner == _iOwner && r.m_iType == _iType && (_bTeam ? r.m_iTeam == _iId && r.m_iCyclist == 0 : r.m_iCyclist == _iId))
                return {r.m_iValue, r.m_iRank, r.m_iState};
        return {-1, -1, -1};
    }
    // The owner of a row in table 0xC5 is a stage, and in table 0xC4 a race. R therefore always
    // asks for race 1.
    std::tuple<i32x, i32x, i32x> S(i32x _iStage, i32x _iType, i32x _iId, bool _bTeam = false) { return Get(0xC5, _iStage, _iType, _iId, _bTeam); }
    std::tuple<i32x, i32x, i32x> R(i32x _iType, i32x _iId, bool _bTeam = false) { return Get(0xC4, 1, _iType, _iId, _bTeam); }
    i32x Count(i32x _iTable, i32x _iOwner, i32x _iType, i32x _iCyclist)
    {
        // Counts the matches instead of stopping at the first, so a row written twice is noticed
        // as well as a missing one.
        i32x iCount = 0;
        for (const GM2_SClassifRow &r : GM2_fn_aoClassifRows(DB(), _iTable))
            iCount += r.m_iOwner == _iOwner && r.m_iType == _iType && r.m_iCyclist == _iCyclist;
        return iCount;
    }
    void ExpectInvariants(const std::set<i32x> &_roSumRaces = {1})
    {
        // Each broken rule becomes a failure of its own and the test goes on, so one run shows
        // them all. Tests that pass an empty set leave race 1 out of the checks made for the
        // listed races.
        for (const std::string &roFailure : GM2_fn_aoCheckClassifications(DB(), _roSumRaces))
            ADD_FAILURE() << roFailure;
    }
};

// Puts value, rank and state in the order that Get returns, so one comparison covers all three.
std::tuple<i32x, i32x, i32x> VRS(i32x _iValue, i32x _iRank, i32x _iState) { return {_iValue, _iRank, _iState}; }
// One hour in milliseconds. Times are written as T plus an offset, which leaves the part that
// matters visible.
const i32x T = 3600000;
} // namespace

TEST_F(ClassificationTest, RaceRowsNumberTheTeamsAndFollowTheClassAgeAndLadderMode)
{
    // The riders of team 2 are entered with keys, names and statuses that disagree. Boss comes
    // first by his status, then Alpha before Zeta by name, which gives 23, 22, 21.
    Rider(21, 2, 30, "Zeta", 1);
    Rider(22, 2, 22, "Alpha", 1);
    Rider(23, 2, 30, "Boss", 2); // statut order 1 comes first
    Rider(11, 1, 25, "Solo");
    Row(0x11, 99).i(0x01, 2).i(0x05, 3); // another race
    m_iLadder = 1;
    Start();
    // Numbers start again at the next ten for each team: team 1 begins at 1 and team 2 at 11,
    // although team 1 has a single rider.
    DBS_CAccessor oBib(DB(), 0x11A0);
    EXPECT_EQ(oBib.iGet(EROW_Key, 11), 1);
    EXPECT_EQ(oBib.iGet(EROW_Key, 23), 11);
    EXPECT_EQ(oBib.iGet(EROW_Key, 22), 12);
    EXPECT_EQ(oBib.iGet(EROW_Key, 21), 13);
    for (i32x iCyclist : {11, 21, 22, 23})
        for (i32x iType : {TIME, MOUNTAIN, POINTS, LADDER})
            EXPECT_EQ(Count(0xC4, 1, iType, iCyclist), 1) << iCyclist << " " << iType;
    // The age limit includes 25: riders of 25 and 22 get a YOUNG row and the one of 30 does not.
    EXPECT_EQ(Count(0xC4, 1, YOUNG, 11), 1);
    EXPECT_EQ(Count(0xC4, 1, YOUNG, 22), 1);
    EXPECT_EQ(Count(0xC4, 1, YOUNG, 21), 0);
    EXPECT_EQ(Count(0xC4, 1, TIME, 99), 0);
    EXPECT_EQ(R(TEAM, 1, true), VRS(0, 0, 1));
    EXPECT_EQ(R(TEAM, 2, true), VRS(0, 0, 1));
    // Team 3 exists, but its one rider is entered in race 2, so the team gets no row in race 1.
    EXPECT_EQ(R(TEAM, 3, true), VRS(-1, -1, -1));

    // Without secondary classifications and ladder: TIME only.
    DBS_CAccessor(DB(), 0x410B).iSet(EROW_Key, 20, 0);
    m_iLadder = 0;
    // The rows of the first call are removed, otherwise the count below would include both sets.
    DBS_CAccessor(DB(), 0xC4FF).DeleteAllRows();
    Start();
    // Four riders with a TIME row and two teams with a team row. The team classification stays
    // although the secondary ones are off.
    EXPECT_EQ(GM2_fn_aoClassifRows(DB(), 0xC4).size(), 4u + 2u);
}

TEST_F(ClassificationTest, RidersInOneGroupShareTheSecondAndAreRankedInOrderOfPassage)
{
    // Times are cut to the full second of the first rider in the group. With a gap of 1 s,
    // passages at 100, 500 and 2500 ms give 0, 0 and 2000, because the last rider is 2000 ms
    // behind the one before him.
    struct SCase
    {
        f32x m_fGap;
        std::vector<i32x> m_aiTimes, m_aiExpected;
    } const aCases[] = {
        {1.0f, {T + 100, T + 500, T + 900}, {T, T, T}},
        {1.0f, {T + 100, T + 500, T + 2500}, {T, T, T + 2000}},
        {0.0f, {T + 100, T + 500, T + 1900}, {T, T, T + 1000}},
        // The gap is measured from the previous rider, so a slow string stays one group.
        {1.0f, {T + 100, T + 900, T + 1700, T + 2500}, {T, T, T, T}},
    };
    for (const SCase &roCase : aCases)
    {
        // Each case needs empty tables, since race times add up over the stages and would carry
        // over from the case before.
        DBS_CAccessor(DB(), 0xC4FF).DeleteAllRows();
        DBS_CAccessor(DB(), 0xC5FF).DeleteAllRows();
        DBS_CAccessor(DB(), 0x9518).fSet(EROW_Key, 101, roCase.m_fGap);
        Riders(2);
        Start();
        TestClassif_CSprints oSprints;
        std::vector<std::pair<i32x, i32x>> aoFinish;
        // The finishing order mixes teams and keys, so ranks taken from either would be wrong.
        // Riders with equal times still get different ranks, in the order they crossed the line.
        const i32x aiRiders[] = {21, 11, 32, 12};
        for (size_t i = 0; i < roCase.m_aiTimes.size(); i++)
            aoFinish.push_back({aiRiders[i], roCase.m_aiTimes[i]});
        oSprints.Add(9, aoFinish);
        Stage(101, oSprints);
        for (size_t i = 0; i < roCase.m_aiTimes.size(); i++)
        {
            EXPECT_EQ(S(101, TIME, aiRiders[i]), VRS(roCase.m_aiExpected[i], i32x(i + 1), 1)) << roCase.m_fGap << " " << i;
            // After a single stage the race time must equal the stage time.
            EXPECT_EQ(std::get<0>(R(TIME, aiRiders[i])), roCase.m_aiExpected[i]);
        }
        ExpectInvariants();
    }
}

TEST_F(ClassificationTest, ATeamWithTwoFinishersLeavesTheTeamClassification)
{
    Riders(3);
    Start();
    TestClassif_CSprints oSprints;
    // Three riders count for a team. Team 1 adds T, T + 6000 and T + 12000, which makes 3 * T +
    // 18000. Riders 23 and 33 do not finish, so teams 2 and 3 have two times each and leave with
    // value 0, rank 250 and state 2.
    oSprints.Add(9, {{11, T}, {21, T + 3000}, {12, T + 6000}, {22, T + 9000}, {13, T + 12000}, {31, T + 15000}, {32, T + 18000}});
    Stage(101, oSprints);
    EXPECT_EQ(S(101, TEAM, 1, true), VRS(3 * T + 18000, 1, 1));
    EXPECT_EQ(S(101, TEAM, 2, true), VRS(0, 250, 2));
    EXPECT_EQ(S(101, TEAM, 3, true), VRS(0, 250, 2));
    EXPECT_EQ(std::get<2>(R(TEAM, 2, true)), 2);
    EXPECT_EQ(std::get<1>(R(TEAM, 2, true)), 250);
    EXPECT_EQ(R(TEAM, 1, true), VRS(3 * T + 18000, 1, 1));
    ExpectInvariants();
    // The team stays out on the next stages.
    TestClassif_CSprints oNext;
    // This time team 2 brings three riders home, so its rank of 250 can come only from the earlier
    // stage.
    oNext.Add(9, {{11, T}, {21, T}, {12, T}, {22, T}, {13, T}, {23, T}});
    Stage(103, oNext);
    EXPECT_EQ(std::get<1>(R(TEAM, 2, true)), 250);
    ExpectInvariants();
}

TEST_F(ClassificationTest, TeamTimeTrialGivesTheFirstFourTheFifthRidersTime)
{
    for (i32x r = 1; r <= 6; r++)
        Rider(10 + r, 1);
    for (i32x r = 1; r <= 3; r++)
        Rider(20 + r, 2);
    Start();
    TestClassif_CSprints oSprints;
    // Team 1 riders 0.2 s apart, its sixth well behind; team 2 of three.
    oSprints.Add(19, {{11, T}, {12, T + 200}, {13, T + 400}, {14, T + 600}, {15, T + 800}, {21, T + 900}, {22, T + 1000},
                      {23, T + 1100}, {16, T + 60000}});
    DBS_CAccessor(DB(), 0x9512).iSet(EROW_Key, 102, 1);
    Stage(102, oSprints);
    // Rider 15's T + 800 is the time that counts and is cut to T. The first two get exactly that,
    // and each one after them 1 ms more, which keeps the order without changing the second. Rider
    // 16 came in far behind and keeps his own time.
    const i32x aiExpected[] = {T, T, T + 1, T + 2, T + 3};
    for (i32x i = 0; i < 5; i++)
        EXPECT_EQ(S(102, TIME, 11 + i), VRS(aiExpected[i], i + 1, 1)) << i;
    EXPECT_EQ(std::get<0>(S(102, TIME, 16)), T + 60000);
    // Team 2 has no fifth rider, so its third one counts, with 300000 ms (five minutes) added. T +
    // 1100 is cut to T + 1000 for the riders, and rider 23 gets the extra millisecond as third.
    const i32x iTeam2 = T + 1100 - 100 + 300000;
    EXPECT_EQ(std::get<0>(S(102, TIME, 21)), iTeam2);
    EXPECT_EQ(std::get<0>(S(102, TIME, 22)), iTeam2);
    EXPECT_EQ(std::get<0>(S(102, TIME, 23)), iTeam2 + 1);
    // The team's own time is not cut to the second: T + 800 for team 1, and T + 1100 plus the five
    // minutes for team 2.
    EXPECT_EQ(std::get<0>(S(102, TEAM, 1, true)), T + 800);
    EXPECT_EQ(std::get<0>(S(102, TEAM, 2, true)), T + 1100 + 300000);
    EXPECT_EQ(std::get<0>(R(TEAM, 1, true)), T + 800);
    ExpectInvariants({});
}

TEST_F(ClassificationTest, BonusRulesFollowTheirSourceAndRaceFinalWaitsForTheLastStage)
{
    Riders(3);
    // Five rules on the same finish: points for the order at the line, one with an input that
    // sprints do not serve, a time bonus for the stage winner, one for the final race lead and one
    // that pays money.
    Rules("<c><sprint_type type=\"finish_flat\">"
          "<sprint_bonus source_in=\"SPRINT\" type_in=\"TIME\" source_out=\"STAGE\" type_out=\"POINTS\"><r bonus=\"25\"/><r bonus=\"20\"/></sprint_bonus>"
          "<sprint_bonus source_in=\"SPRINT\" type_in=\"POINTS\" source_out=\"STAGE\" type_out=\"MOUNTAIN\"><r bonus=\"9\"/></sprint_bonus>"
          "<sprint_bonus source_in=\"STAGE\" type_in=\"TIME\" source_out=\"STAGE\" type_out=\"TIME\"><r bonus=\"-10\"/></sprint_bonus>"
          "<sprint_bonus source_in=\"RACE_FINAL\" type_in=\"TIME\" source_out=\"RACE\" type_out=\"POINTS\"><r bonus=\"100\"/></sprint_bonus>"
          "<sprint_bonus source_in=\"SPRINT\" type_in=\"TIME\" source_out=\"STAGE\" type_out=\"MONEY\"><r bonus=\"500\"/></sprint_bonus>"
          "</sprint_type></c>");
    Start();
    TestClassif_CSprints oFirst;
    oFirst.Add(9, {{21, T}, {11, T + 5000}, {31, T + 9000}, {12, T + 9500}});
    Stage(101, oFirst);
    // The stage winner's -10 becomes -10000 ms and is already part of his stage time.
    EXPECT_EQ(S(101, TIME, 21), VRS(T - 10000, 1, 1));
    EXPECT_EQ(S(101, POINTS, 21), VRS(25, 1, 1));
    EXPECT_EQ(S(101, POINTS, 11), VRS(20, 2, 1));
    // A sprint rule on another input than time gives nothing; no points, no rank.
    EXPECT_EQ(S(101, MOUNTAIN, 21), VRS(0, 250, 1));
    // The race holds 25 points and not 125, since the RACE_FINAL rule must not be applied before
    // the last stage of the race.
    EXPECT_EQ(std::get<0>(R(POINTS, 21)), 25);
    // The money goes to the rider's team, here team 2, and is entered in two columns.
    EXPECT_FLOAT_EQ(DBS_CAccessor(DB(), 0x2D84).fGet(EROW_Key, 2), 500.0f);
    EXPECT_FLOAT_EQ(DBS_CAccessor(DB(), 0x2D85).fGet(EROW_Key, 2), 500.0f);
    ExpectInvariants({});

    TestClassif_CSprints oLast;
    // Rider 11 wins and takes the bonus, so his race time is T + 5000 + T - 10000 = 2T - 5000.
    // Rider 21 has T - 10000 + T + 1000 = 2T - 9000 and still leads.
    oLast.Add(9, {{11, T}, {21, T + 1000}, {31, T + 9000}, {12, T + 9500}});
    Stage(103, oLast);
    // 21 keeps the race lead by 4 s after the winner's bonus; the final rule goes to him.
    EXPECT_EQ(std::get<0>(R(POINTS, 21)), 25 + 20 + 100);
    EXPECT_EQ(std::get<0>(R(POINTS, 11)), 20 + 25);
    EXPECT_EQ(std::get<1>(R(POINTS, 21)), 1);
    ExpectInvariants({});
}

TEST_F(ClassificationTest, AWithdrawnRiderLeavesTheRaceAtTheNextStage)
{
    Riders(3);
    Start();
    TestClassif_CSprints oFirst;
    oFirst.Add(9, {{11, T}, {12, T}, {13, T}, {21, T}, {22, T}, {23, T}, {31, T}, {32, T}});
    // The stage is not run through Stage, because the withdrawal has to be marked after the rows
    // are made and before the stage ends.
    m_oProcess.m_fn_vCreateStageRows(101);
    // The abandon during the stage, as the game manager marks it.
    for (i32x iTable : {0xC5, 0xC4})
        for (const GM2_SClassifRow &r : GM2_fn_aoClassifRows(DB(), iTable))
            if (r.m_iCyclist == 33)
                DBS_CAccessor(DB(), (iTable << 8) | 7).iSet(EROW_Key, r.m_iKey, 2);
    m_oProcess.m_fn_vEndStage(101, static_cast<IRS2_CSprintRecords *>(&oFirst), 0, &m_oBonus);
    EXPECT_EQ(R(TIME, 33), VRS(0, 250, 2));
    EXPECT_EQ(S(101, TIME, 33), VRS(0, 250, 2));
    ExpectInvariants();

    // Making the rows of the next stage moves the race state from 2 to 3 and leaves the rider out
    // of the new stage, while a rider still in the race gets his row as usual.
    m_oProcess.m_fn_vCreateStageRows(103);
    EXPECT_EQ(std::get<2>(R(TIME, 33)), 3);
    EXPECT_EQ(Count(0xC5, 103, TIME, 33), 0);
    EXPECT_EQ(Count(0xC5, 103, TIME, 32), 1);
}

TEST_F(ClassificationTest, ARiderWithdrawnBetweenStagesKeepsHisRaceRankUntilTheNextStage)
{
    Riders(3);
    Start();
    TestClassif_CSprints oFirst;
    // The riders are 5 s apart, so each has a time and a rank of his own and a wrong shift of the
    // ranking cannot hide behind a tie.
    oFirst.Add(9, {{11, T}, {12, T + 5000}, {13, T + 10000}, {21, T + 15000}, {22, T + 20000}, {23, T + 25000},
                   {31, T + 30000}, {32, T + 35000}, {33, T + 40000}});
    Stage(101, oFirst);
    ASSERT_EQ(R(TIME, 12), VRS(T + 5000, 2, 1));

    // An injury the next day: the race rows only (no stage is running) and the rider's flag.
    auto fnWithdraw = [&](i32x _iCyclist, i32x _iTable, i32x _iFlag) {
        for (const GM2_SClassifRow &r : GM2_fn_aoClassifRows(DB(), _iTable))
            if (r.m_iCyclist == _iCyclist)
                DBS_CAccessor(DB(), (_iTable << 8) | 7).iSet(EROW_Key, r.m_iKey, 2);
        DBS_CAccessor(DB(), 0x1130).iSet(EROW_Key, _iCyclist, _iFlag);
    };
    fnWithdraw(12, 0xC4, 1);
    // Nothing is ranked again between stages: rider 12 is out but keeps second place. The checker
    // accepts that because his flag is set.
    EXPECT_EQ(R(TIME, 12), VRS(T + 5000, 2, 2));
    ExpectInvariants();

    // What the checker still refuses: a stage row out with a rank, a race row out with a rank
    // for a rider not marked withdrawn.
    struct SCase
    {
        i32x m_iCyclist, m_iTable, m_iFlag;
        const char *m_szFailure;
    } const aCases[] = {{13, 0xC5, 1, "stage row"}, {21, 0xC4, 0, "race row"}};
    for (const SCase &c : aCases)
    {
        SCOPED_TRACE(c.m_szFailure);
        // The old states are kept so that the forbidden state can be undone. Without it the
        // failures of the first case would still be there in the second and in the final check.
        std::vector<std::pair<i32x, i32x>> aoSaved;
        for (const GM2_SClassifRow &r : GM2_fn_aoClassifRows(DB(), c.m_iTable))
            if (r.m_iCyclist == c.m_iCyclist)
                aoSaved.push_back({r.m_iKey, r.m_iState});
        fnWithdraw(c.m_iCyclist, c.m_iTable, c.m_iFlag);
        const std::vector<std::string> aoFailures = GM2_fn_aoCheckClassifications(DB(), {1});
        ASSERT_FALSE(aoFailures.empty());
        // A search that may match only at position 0 tests how the message begins. The first
        // message is compared, so the broken row has to be reported before any rule it breaks as a
        // result.
        EXPECT_EQ(aoFailures.front().rfind(c.m_szFailure, 0), 0u) << aoFailures.front();
        for (const auto &[iKey, iState] : aoSaved)
            DBS_CAccessor(DB(), (c.m_iTable << 8) | 7).iSet(EROW_Key, iKey, iState);
        DBS_CAccessor(DB(), 0x1130).iSet(EROW_Key, c.m_iCyclist, 0);
    }
    ExpectInvariants();

    // The next stage ranks him out and closes the gap.
    TestClassif_CSprints oLast;
    oLast.Add(9, {{11, T}, {13, T + 5000}, {21, T + 10000}, {22, T + 15000}, {23, T + 20000}, {31, T + 25000},
                  {32, T + 30000}, {33, T + 35000}});
    Stage(103, oLast);
    EXPECT_EQ(Count(0xC5, 103, TIME, 12), 0);
    // The time he had is kept and only the rank becomes 250. Rider 13, with T + 10000 and T +
    // 5000, moves up to second place.
    EXPECT_EQ(R(TIME, 12), VRS(T + 5000, 250, 2));
    EXPECT_EQ(std::get<1>(R(TIME, 13)), 2);
    ExpectInvariants();
}

TEST_F(ClassificationTest, TheFinishRecordIsReadUpToItsCountAndUnknownRidersAreSkipped)
{
    Riders(3);
    Start();
    TestClassif_CSprints oSprints;
    oSprints.Add(9, {{11, T}, {999, T + 1000}, {21, T + 2000}, {31, T + 3000}});
    // The count claims far more passages than the four recorded. Reading must end at what is
    // really there.
    oSprints.m_aoSprints[0].m_iNumCyclistRecorded = 100000;
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    Stage(101, oSprints);
    EXPECT_GE(fn_uiAssertGetReportCount() - uiBefore, 1u);
    EXPECT_EQ(S(101, TIME, 11), VRS(T, 1, 1));
    // The unknown rider 999 takes no rank: rider 21 crossed the line third and becomes second.
    EXPECT_EQ(S(101, TIME, 21), VRS(T + 2000, 2, 1));
    EXPECT_EQ(S(101, TIME, 31), VRS(T + 3000, 3, 1));
    ExpectInvariants();
    // A negative count reads nobody; an empty record leaves the rows as they were.
    oSprints.m_aoSprints[0].m_iNumCyclistRecorded = -5;
    Stage(103, oSprints);
    // The rows were made but nobody was timed, so they keep value 0 and rank 250 while the riders
    // stay in the race with state 1.
    EXPECT_EQ(S(103, TIME, 11), VRS(0, 250, 1));
    TestClassif_CSprints oEmpty;
    // A record without sprints, then no record and no bonus rules at all. Both calls have only to
    // return; no value is checked after them.
    m_oProcess.m_fn_vEndStage(103, static_cast<IRS2_CSprintRecords *>(&oEmpty), 0, &m_oBonus);
    m_oProcess.m_fn_vEndStage(103, nullptr, 0, nullptr);
}

// Morale starts at 50, so the expected values mean a loss of 20, 15, 8, 5 and 0, depending on the
// class of the race.
TEST_F(ClassificationTest, TheFirstStageResetsFatigueAndChargesBrokenPromises)
{
    struct SCase
    {
        i32x m_iClass;
        f32x m_fMorale;
    } const aCases[] = {{20, 30.0f}, {21, 35.0f}, {25, 42.0f}, {29, 45.0f}, {27, 50.0f}};
    Riders(1);
    // Riders 50 and 51 are not in race 1 although it was promised to them. Rider 11 holds the same
    // promise but takes part, so his morale must not move.
    Row(0x11, 50).i(0x01, 0);
    Row(0x11, 51).i(0x01, 0);
    Row(WG_T_PROMESSE_COURSE, 1).i(0x01, 50).i(0x02, 1);
    Row(WG_T_PROMESSE_COURSE, 2).i(0x01, 11).i(0x02, 1);
    Row(WG_T_PROMESSE_COURSE, 3).i(0x01, 51).i(0x02, 1);
    Row(WG_T_PROMESSE_COURSE, 4).i(0x01, 51).i(0x02, 2);
    ASSERT_EQ(m_iFailures, 0);
    for (const SCase &roCase : aCases)
    {
        // Set again for each class, because the call below charges the same promises every time.
        // Rider 51 starts at 5, less than most losses, to show that morale stops at 0: 5 - 20
        // gives 0 and not -15.
        DBS_CAccessor(DB(), 0x1159).fSet(EROW_Key, 50, 50.0f);
        DBS_CAccessor(DB(), 0x1159).fSet(EROW_Key, 51, 5.0f);
        DBS_CAccessor(DB(), 0x1159).fSet(EROW_Key, 11, 50.0f);
        DBS_CAccessor(DB(), 0x115B).fSet(EROW_Key, 11, 3.0f);
        DBS_CAccessor(DB(), 0x8503).iSet(EROW_Key, 1, roCase.m_iClass);
        m_oProcess.m_fn_vCreateStageRows(101);
        EXPECT_FLOAT_EQ(DBS_CAccessor(DB(), 0x1159).fGet(EROW_Key, 50), roCase.m_fMorale) << roCase.m_iClass;
        EXPECT_FLOAT_EQ(DBS_CAccessor(DB(), 0x1159).fGet(EROW_Key, 51), roCase.m_iClass == 27 ? 5.0f : 0.0f) << roCase.m_iClass;
        EXPECT_FLOAT_EQ(DBS_CAccessor(DB(), 0x1159).fGet(EROW_Key, 11), 50.0f);
        // The fatigue of 3 is wiped for a rider who starts the race.
        EXPECT_FLOAT_EQ(DBS_CAccessor(DB(), 0x115B).fGet(EROW_Key, 11), 0.0f);
    }
}

TEST_F(ClassificationTest, AOneDayRaceWritesOnlyRaceResultsAndAWorldTitleMoves)
{
    // A one-day world championship: stage 101 is first and last.
    DBS_CAccessor(DB(), 0x850C).iSet(EROW_Key, 1, 101);
    DBS_CAccessor(DB(), 0x8503).iSet(EROW_Key, 1, 12);
    Row(0x41, 12).i(0x0B, 1);
    Riders(3);
    // Two riders carry the title before the race, so the check below proves that it is taken from
    // both and not merely given to the winner.
    for (i32x iCyclist : {11, 21})
        DBS_CAccessor(DB(), "DYN_cyclist.gene_b_world_champion").iSet(EROW_Key, iCyclist, 1);
    Start();
    TestClassif_CSprints oSprints;
    // Rider 31 wins, but team 3 has two finishers. Team 1, with 11, 12 and 13, is the only one
    // with three and so the only one in the team classification.
    oSprints.Add(9, {{31, T}, {11, T + 5000}, {21, T + 9000}, {12, T + 9500}, {22, T + 9800}, {32, T + 9900}, {13, T + 9950}});
    Stage(101, oSprints);
    i32x iStageRows = 0, iRaceTimeRows = 0;
    // Result rows hold the race in column 3, the stage in column 4 and the type in column 5. A
    // stage value other than 0 would mean that the one-day race was also entered as a stage.
    DBS_CAccessor oStage(DB(), 0x2104), oRace(DB(), 0x2103), oType(DB(), 0x2105);
    for (i32x i = 0; i < oStage.GetNumRows(); i++)
    {
        iStageRows += oStage.iGet(EROW_Index, i) != 0;
        iRaceTimeRows += oRace.iGet(EROW_Index, i) == 1 && oType.iGet(EROW_Index, i) == TIME;
    }
    EXPECT_EQ(iStageRows, 0);
    // One row for each of the seven finishers; riders 23 and 33 did not finish and get none.
    EXPECT_EQ(iRaceTimeRows, 7);
    DBS_CAccessor oFlag(DB(), "DYN_cyclist.gene_b_world_champion");
    for (i32x iCyclist : {11, 12, 13, 21, 22, 23, 31, 32, 33})
        EXPECT_EQ(oFlag.iGet(EROW_Key, iCyclist), iCyclist == 31 ? 1 : 0) << iCyclist;
    EXPECT_EQ(DBS_CAccessor(DB(), "DYN_cyclist.gene_b_was_world_champion").iGet(EROW_Key, 31), 1);
    EXPECT_EQ(DBS_CAccessor(DB(), "STA_race.fkIDleader").iGet(EROW_Key, 1), 31);
    // One win, although the rider came first in the stage and in the race: on a one-day race they
    // are the same victory.
    EXPECT_EQ(DBS_CAccessor(DB(), "DYN_cyclist.gene_i_wins").iGet(EROW_Key, 31), 1);
    // Team 3 had two finishers: the team classification goes to team 1.
    EXPECT_EQ(DBS_CAccessor(DB(), "DYN_team.gene_i_season_wins").iGet(EROW_Key, 3), 1);
    EXPECT_EQ(DBS_CAccessor(DB(), "DYN_team.gene_i_season_wins").iGet(EROW_Key, 1), 1);
}

TEST_F(ClassificationTest, ATeamScoresUCIPointsForItsFirstThreeRidersOnly)
{
    // The scale for class 20 pays 50, 40, 30, 20 and 10 to the first five by time.
    Row(WG_T_UCI_BONUS, 1).i(0x01, 20).i(0x02, TIME).i(0x03, 2).li(0x04, {50, 40, 30, 20, 10});
    ASSERT_EQ(m_iFailures, 0);
    Riders(4);
    for (i32x t = 1; t <= 3; t++)
        DBS_CAccessor(DB(), 0x2D08).iSet(EROW_Key, t, 11);
    Start();
    TestClassif_CSprints oSprints;
    oSprints.Add(9, {{11, T}, {12, T + 2000}, {13, T + 4000}, {14, T + 6000}, {21, T + 8000}});
    Stage(101, oSprints);
    DBS_CAccessor oScore(DB(), 0x11A3);
    // Rider 14 gets his own 20 points for fourth place, but he is the fourth of his team. Team 1
    // therefore has 50 + 40 + 30 = 120 and not 140.
    EXPECT_FLOAT_EQ(oScore.fGet(EROW_Key, 14), 20.0f);
    EXPECT_FLOAT_EQ(oScore.fGet(EROW_Key, 21), 10.0f);
    EXPECT_EQ(DBS_CAccessor(DB(), 0x2D21).iGet(EROW_Key, 1), 120);
    // A first-division class pays none of these second-division teams.
    DBS_CAccessor(DB(), "STA_UCI_class.gene_b_top_division").iSet(EROW_Key, 20, 1);
    // The same finish again, and the score of 20 stays as it was: a second payment would have made
    // it 40.
    Stage(103, oSprints);
    EXPECT_FLOAT_EQ(oScore.fGet(EROW_Key, 14), 20.0f);
}

TEST_F(ClassificationTest, NewspaperTitleCategories)
{
    // Each category gets one title whose number is 100 times the category, so the answer tells
    // which category was chosen: 1100 means category 11.
    for (i32x c = 1; c <= 14; c++)
        Row(WG_T_JOURNAL_TITLE, c).li(0x01, {100 * c});
    Row(WG_T_JOURNAL_TITLE, 15);
    ASSERT_EQ(m_iFailures, 0);
    DBS_CAccessor(DB(), 0x8503).iSet(EROW_Key, 1, 21);
    DBS_CAccessor(DB(), 0x9506).iSet(EROW_Key, 101, 1);
    DBS_CAccessor(DB(), 0x9518).fSet(EROW_Key, 101, 0.0f);
    // A fourth team, because the riders below are dealt out over four teams.
    Row(0x2D, 4).i(0x01, 1);
    // 80 riders of four teams, in turn; the first 70 within a second of the winner when _bBunch.
    for (i32x r = 0; r < 80; r++)
        Rider(100 + r, 1 + r % 4);
    Start();
    auto fnStage = [&](i32x _iStage, i32x _iRiders, bool _bBunch) {
        TestClassif_CSprints oSprints;
        std::vector<std::pair<i32x, i32x>> aoFinish;
        // In a bunch the first 70 riders share the winner's time, and rider number r after them
        // comes in r seconds later, so the first one outside the bunch has T + 70000.
        for (i32x r = 0; r < _iRiders; r++)
            aoFinish.push_back({100 + r, T + (_bBunch && r < 70 ? 0 : 1000 * r)});
        oSprints.Add(9, aoFinish);
        Stage(_iStage, oSprints);
        // The title is asked for right after the stage, since it describes the stage that has just
        // ended.
        return RegFire0(GetJournalTitleFormated);
    };
    EXPECT_EQ(fnStage(101, 80, true), 100);
    // A field of fewer than 70 has no 70th time: not a bunch sprint.
    EXPECT_EQ(fnStage(103, 40, true), 1100);
    // An empty list gives no title.
    DBS_CAccessor(DB(), "STA_journal_title.gene_li_titles").SetListSize(EROW_Key, 11, 0);
    // Category 11 is chosen again, but its list was emptied on the line above, hence -1.
    EXPECT_EQ(fnStage(102, 40, true), -1);
}

TEST(ClassificationFiles, TimeTextsAndEscapes)
{
    // A first value of -1 selects the plain time, otherwise the gap to the first rider is
    // formatted. Plain times are rounded to the nearest second before they are split, so 59600 ms
    // reads 1'00 and not 60.
    struct SCase
    {
        i32x m_iValue, m_iFirst, m_iPrevious;
        const char *m_szExpected;
    } const aCases[] = {
        {11525000, -1, 0, "3h12'05"},
        {59600, -1, 0, "1'00"},
        {42000, -1, 0, "42"},
        {3599600, -1, 0, "1h00'00"},
        {T + 120000, T, T, "+ 2'00"},
        {T + 120000, T, T + 119200, "s.t."},
        {T + 400, T, T, "s.t."},
        {T + 1000, T, T, "+ 1"},
        {T + 3725000, T, T + 5000, "+ 1h02'05"},
    };
    // The gap is shown as "s.t." when less than a second separates the rider from the one before
    // him, even if the winner is far ahead: 800 ms after the previous rider counts as the same
    // time at two minutes.
    for (const SCase &roCase : aCases)
        EXPECT_EQ(roCase.m_iFirst < 0 ? GM2_fn_oResultTime(roCase.m_iValue) : GM2_fn_oResultGap(roCase.m_iValue, roCase.m_iFirst, roCase.m_iPrevious),
                  roCase.m_szExpected)
            << roCase.m_iValue;
    // Characters other than plain letters and digits become numeric references. Byte E9 has to be
    // read as unsigned to give 233 and not a negative number.
    EXPECT_EQ(GM2_fn_oLadderLogin("ab-C9\xE9"), "ab&#45;C9&#233;");
    // Each sign grows to the five characters of "&#60;", so 300 of them give 1500 and nothing is
    // cut off.
    EXPECT_EQ(GM2_fn_oLadderLogin(std::string(300, '<').c_str()).size(), 300u * 5);
    EXPECT_EQ(GM2_fn_oXmlText("Tom & \"Jerry\" <x>"), "Tom &amp; &quot;Jerry&quot; &lt;x&gt;");
}

struct ClassificationFileTest : public ClassificationTest
{
    Test_CTempFolder m_oFolder;
    std::string m_oOldRoot;
    // Null as long as no test sets it, so the stages run by Race write no ladder log.
    const char *m_szPlayDock = nullptr;
    RegSlot(GetPlayDock) m_oSlotPlayDock;
    void *PlayDock() { return const_cast<char *>(m_szPlayDock); }

    void SetUp() override
    {
        // The base goes first, since it defines the schema that the rows and names below are
        // written to.
        ClassificationTest::SetUp();
        m_oOldRoot = fn_szGetRootDirectory();
        fn_vOverrideRootDirectory(m_oFolder.m_fn_roGet().c_str());
        m_oSlotPlayDock.Bind0(this, &ClassificationFileTest::PlayDock, "GetPlayDock");
        RegSignal_GetPlayDock()->Connect(&m_oSlotPlayDock, true);
        // Race "Tour & Co" / stage "Etape 1/2": a name with a folder separator and an ampersand.
        DBS_CAccessor(DB(), 0x851D).szSet(EROW_Key, 1, "Tour & Co");
        DBS_CAccessor(DB(), 0x952A).szSet(EROW_Key, 101, "Etape 1/2");
        // Three users are active through column 0x16 and the fourth is not, which leaves the game
        // one player short of a ladder log. The second login contains markup signs to test the
        // escaping.
        Row(0x3A, 1).s(0x15, "Ostrane").i(0x16, 1).i(0x17, 1).i(0x18, 1);
        Row(0x3A, 2).s(0x15, "bob-<b>").i(0x16, 1).i(0x17, 2);
        Row(0x3A, 3).s(0x15, "carl").i(0x16, 1).i(0x17, 3);
        Row(0x3A, 4).s(0x15, "dan").i(0x16, 0);
        DBS_CAccessor(DB(), 0x2D40).iSet(EROW_Key, 1, 1);
        DBS_CAccessor(DB(), 0x2D40).iSet(EROW_Key, 2, 2);
        DBS_CAccessor(DB(), "DYN_team.gene_sz_name").szSet(EROW_Key, 1, "Blue <Team>");
        DBS_CAccessor(DB(), "DYN_team.gene_sz_name").szSet(EROW_Key, 2, "Red");
        DBS_CAccessor(DB(), "DYN_team.gene_sz_name").szSet(EROW_Key, 3, "Green");
        Riders(3);
        for (i32x t = 1; t <= 3; t++)
            for (i32x r = 1; r <= 3; r++)
            {
                // One first name has accented letters, given as ISO-8859-1 bytes. The hex escapes
                // end where they should because r and m are no hex digits.
                DBS_CAccessor(DB(), "DYN_cyclist.gene_sz_firstname").szSet(EROW_Key, 10 * t + r, t == 2 && r == 1 ? "J\xE9r\xF4me" : "Al");
                const std::string oName = fn_szFormat("R%d", 10 * t + r);
                DBS_CAccessor(DB(), "DYN_cyclist.gene_sz_lastname").szSet(EROW_Key, 10 * t + r, oName.c_str());
            }
        ASSERT_EQ(m_iFailures, 0);
    }
    void TearDown() override
    {
        // Undone in reverse: the slot of this class and the root folder first, the base and its
        // slots last.
        m_oSlotPlayDock.DisconnectAll();
        fn_vOverrideRootDirectory(m_oOldRoot.c_str());
        ClassificationTest::TearDown();
    }
    // Hides the base method of the same name. The slot for GetCurrentRaceID was bound to the base
    // method, which is not virtual, so the current race is still answered from m_iRace.
    void Race()
    {
        Rules("<c><sprint_type type=\"finish_flat\">"
              "<sprint_bonus source_in=\"SPRINT\" type_in=\"TIME\" source_out=\"STAGE\" type_out=\"POINTS\"><r bonus=\"25\"/><r bonus=\"20\"/></sprint_bonus>"
              "</sprint_type><sprint_type type=\"mountain_1\">"
              "<sprint_bonus source_in=\"SPRINT\" type_in=\"TIME\" source_out=\"STAGE\" type_out=\"MOUNTAIN\"><r bonus=\"10\"/></sprint_bonus>"
              "</sprint_type></c>");
        Start();
        TestClassif_CSprints oSprints;
        // A mountain sprint before the finish: rider 31 leads over the top and takes the 10
        // mountain points, while the finish is won by rider 21.
        oSprints.Add(2, {{31, 1000}, {11, 2000}});
        // The finish holds cases for the time column: rider 11 is 400 ms behind the winner, within
        // his group, and rider 31 is two minutes behind him.
        oSprints.Add(9, {{21, 11525000}, {11, 11525400}, {31, 11645400}, {12, 11646000}, {22, 11700000}, {13, 11700100}, {32, 11760000},
                         {23, 11800000}, {33, 11900000}});
        Stage(101, oSprints);
    }
};

TEST_F(ClassificationFileTest, TheWorkbookMatchesItsGoldenFileAndIsNeverOverwritten)
{
    Race();
    // Without the folder the export does nothing, and calling it twice changes nothing.
    m_oProcess.m_fn_vExportLastResults(101);
    m_oProcess.m_fn_vExportLastResults(101);
    EXPECT_FALSE(Plat_fn_bFileExists(m_oFolder.m_fn_oPath("Exported results").c_str())) << "the folder is not created";
    Plat_fn_bMakeDirectories(m_oFolder.m_fn_oPath("Exported results").c_str());
    // The first call takes the plain name and the second adds " (1)" because that file is there.
    // The slash of the stage name becomes an underscore, while the ampersand may stay in a file
    // name.
    m_oProcess.m_fn_vExportLastResults(101);
    m_oProcess.m_fn_vExportLastResults(101);
    const std::string oBook = Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath("Exported results/Tour & Co _ Etape 1_2.xls"));
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath("Exported results/Tour & Co _ Etape 1_2 (1).xls")), oBook);
    const std::string oGoldenPath = std::string(ZV_GM_TEST_DIR) + "/golden/workbook.xls";
    // ZV_WRITE_GOLDEN=1 rewrites the golden file after a deliberate change of the format.
    if (getenv("ZV_WRITE_GOLDEN"))
        std::ofstream(oGoldenPath, std::ios::binary) << oBook;
    const std::string oGolden = Test_CTempFolder::s_fn_oReadFile(oGoldenPath);
    // A missing golden file reads as empty and is reported here, before the long comparison.
    ASSERT_FALSE(oGolden.empty());
    EXPECT_EQ(oBook, oGolden);
}

TEST_F(ClassificationFileTest, TheLadderLogIsScrambledNumberedAndNeedsFourPlayers)
{
    Race();
    // The value is longer than the 32 characters that end up in the report; the tail must not
    // appear there.
    m_szPlayDock = "0123456789abcdef0123456789abcdefEXTRA";
    // Three active players: nothing written.
    m_oProcess.m_fn_vWriteLadderLog();
    EXPECT_FALSE(Plat_fn_bFileExists(m_oFolder.m_fn_oPath("01.ldr").c_str()));
    // Makes the fourth user active, which reaches the number of players needed.
    DBS_CAccessor(DB(), "GAM_user.game_i_active").iSet(EROW_Key, 4, 1);
    // Numbers 01 and 02 are taken, so the next log has to be 03 and must leave these two alone.
    std::ofstream(m_oFolder.m_fn_oPath("01.ldr")) << "x";
    std::ofstream(m_oFolder.m_fn_oPath("02.ldr")) << "x";
    m_oProcess.m_fn_vWriteLadderLog();
    const std::string oScrambled = Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath("03.ldr"));
    ASSERT_FALSE(oScrambled.empty());
    // The call allocates the plain text and the caller has to free it with delete[]. It is copied
    // into a string by its length first.
    ui8x *pPlain = nullptr;
    ui32x uiLength = 0;
    ASSERT_TRUE(g_oCryptoHelper.DecryptBuffer(oScrambled.data(), ui32x(oScrambled.size()), &pPlain, &uiLength));
    const std::string oReport(reinterpret_cast<char *>(pPlain), uiLength);
    delete[] pPlain;
    EXPECT_EQ(oReport.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<game product=\"Zelvane Elite\" version=\"1.5R\" "
                            "key=\"0123456789abcdef0123456789abcdef\" ladder=\"0\">\n\t<infos>\n\t\t<stage_id>101</stage_id>\n",
                            0),
              0u);
    // The login is escaped with numeric references, and time and rank below appear as stored, in
    // milliseconds and not as formatted text.
    EXPECT_NE(oReport.find("\t\t<player login=\"bob&#45;&#60;b&#62;\" team_id=\"2\" host=\"0\" />\n"), std::string::npos);
    EXPECT_NE(oReport.find("\t\t<cyclist id=\"21\" team_id=\"2\" time=\"11525000\" rank=\"1\" ladder=\"0\""), std::string::npos);
    // The closing lines are 21 characters long, tabs and line ends included, so the report must
    // end with exactly these.
    EXPECT_EQ(oReport.substr(oReport.size() - 21), "\t</cyclists>\n</game>\n");
    // The end of a stage writes the next one when the game came from the launcher.
    TestClassif_CSprints oNext;
    oNext.Add(9, {{11, T}, {12, T}, {13, T}});
    Stage(103, oNext);
    EXPECT_TRUE(Plat_fn_bFileExists(m_oFolder.m_fn_oPath("04.ldr").c_str()));
}

TEST_F(ClassificationTest, WeeklyCleanUpDropsRowsOlderThanThreeWeeksAndTheYearEmptiesBoth)
{
    const i32x iDay = 86400, iStart = 1104580800;
    // The two stages are two days apart, which lets the age of a stage and the age of the race be
    // told apart.
    DBS_CAccessor(DB(), 0x9504).iSet(EROW_Key, 101, iStart);
    DBS_CAccessor(DB(), 0x9504).iSet(EROW_Key, 103, iStart + 2 * iDay);
    Riders(2);
    Start();
    TestClassif_CSprints oSprints;
    oSprints.Add(9, {{11, T}, {12, T + 1000}});
    Stage(101, oSprints);
    const size_t uiRaceRows = GM2_fn_aoClassifRows(DB(), 0xC4).size();
    ASSERT_GT(GM2_fn_aoClassifRows(DB(), 0xC5).size(), 0u);
    Timer_CTime oDate;
    // Stage 101 is now 22 days old and loses its rows. The race ended with stage 103, which is 20
    // days old, so the race rows all stay.
    oDate.m_fn_vSetGMTime(iStart + 22 * iDay);
    m_oProcess.m_fn_vCleanUpClassifications(&oDate);
    EXPECT_EQ(GM2_fn_aoClassifRows(DB(), 0xC5).size(), 0u);
    EXPECT_EQ(GM2_fn_aoClassifRows(DB(), 0xC4).size(), uiRaceRows);
    // Two days later stage 103 is 22 days old as well, and the race rows go.
    oDate.m_fn_vSetGMTime(iStart + 24 * iDay);
    m_oProcess.m_fn_vCleanUpClassifications(&oDate);
    EXPECT_EQ(GM2_fn_aoClassifRows(DB(), 0xC4).size(), 0u);

    Start();
    m_oProcess.m_fn_vCreateStageRows(103);
    // The yearly clearing empties the stage and the race table in one call.
    m_oProcess.m_fn_vClearClassifications(&oDate);
    EXPECT_EQ(GM2_fn_aoClassifRows(DB(), 0xC4).size() + GM2_fn_aoClassifRows(DB(), 0xC5).size(), 0u);
}

TEST_F(ClassificationTest, SeasonRecordsRankRidersAndTeamsByWins)
{
    Riders(2);
    // Rider 90 of team 61 has the most wins but must appear in one ranking only: the wins ranking
    // takes him, while the points ranking leaves his team out.
    Row(0x2D, 61).i(0x01, 1);
    Row(0x11, 90).i(0x05, 61).i(0xA1, 5);
    DBS_CAccessor oWins(DB(), 0x11A1);
    oWins.iSet(EROW_Key, 21, 3);
    oWins.iSet(EROW_Key, 12, 1);
    // The score is cut and not rounded when it is recorded: 123.9 becomes 123. The rank recorded
    // with it is the stored 4, not one worked out from the scores.
    DBS_CAccessor(DB(), 0x11A3).fSet(EROW_Key, 21, 123.9f);
    DBS_CAccessor(DB(), 0x11A4).iSet(EROW_Key, 21, 4);
    DBS_CAccessor(DB(), "DYN_team.gene_i_season_wins").iSet(EROW_Key, 2, 3);
    DBS_CAccessor(DB(), 0x2D22).iSet(EROW_Key, 2, 7);
    ASSERT_EQ(m_iFailures, 0);
    m_oProcess.m_fn_vRecordSeasonRankings();
    std::vector<std::tuple<i32x, i32x, i32x, i32x, i32x>> aoRecords; // rider, team, type, rank, value
    // Columns of the record table, in the order of the tuple: rider, team, type, rank and value.
    // Type 7 is the points ranking and type 10 the wins ranking, and a team's own record has rider
    // 0.
    DBS_CAccessor c1(DB(), 0x2101), c2(DB(), 0x2102), c5(DB(), 0x2105), c9(DB(), 0x2109), c12(DB(), 0x210C);
    for (i32x i = 0; i < c1.GetNumRows(); i++)
        aoRecords.push_back({c1.iGet(EROW_Index, i), c2.iGet(EROW_Index, i), c5.iGet(EROW_Index, i), c9.iGet(EROW_Index, i), c12.iGet(EROW_Index, i)});
    auto fnHas = [&](std::tuple<i32x, i32x, i32x, i32x, i32x> _oRecord) {
        return std::find(aoRecords.begin(), aoRecords.end(), _oRecord) != aoRecords.end();
    };
    EXPECT_TRUE(fnHas({21, 2, 7, 4, 123}));
    EXPECT_TRUE(fnHas({90, 61, 10, 1, 5})); // the wins ranking takes every rider
    // Wins are ranked on the spot: 5 for rider 90, 3 for rider 21 and 1 for rider 12 give the
    // ranks 1, 2 and 3.
    EXPECT_TRUE(fnHas({21, 2, 10, 2, 3}));
    EXPECT_TRUE(fnHas({12, 1, 10, 3, 1}));
    EXPECT_TRUE(fnHas({0, 2, 7, 7, 0}));
    EXPECT_TRUE(fnHas({0, 2, 10, 1, 3}));
    for (const auto &roRecord : aoRecords)
        EXPECT_FALSE(std::get<2>(roRecord) == 7 && std::get<1>(roRecord) == 61);
    // Once recorded, the win counters start again from 0, and the team's rank of 7 is kept as the
    // previous one.
    EXPECT_EQ(oWins.iGet(EROW_Key, 21), 0);
    EXPECT_EQ(DBS_CAccessor(DB(), "DYN_team.rank_i_UCI_previous").iGet(EROW_Key, 2), 7);
    EXPECT_EQ(DBS_CAccessor(DB(), "DYN_team.gene_i_season_wins").iGet(EROW_Key, 2), 0);
}
