// Tests of accessors: paths from ids and texts, reads and writes through foreign keys by every
// row kind, aggregates, finds, sorts, counts, row copies and the refused over-long paths.
#include "databaseserver/tests/test_accessor_fixture.h"
#include <cstring>

// Checks accessors over a small world of four linked tables that SetUp builds afresh for each
// test, so writes, sorts and deletions cannot leak from one test into the next. An accessor holds
// a path of packed column ids; the row argument picks a row of the first table in one of several
// row kinds, and the walk then follows foreign keys to the cell at the end. Sort orders live in
// the table and not in the accessor, so sorting through one accessor changes what EROW_Sort means
// to others on the same table. Accessors hold a raw pointer to m_poDatabase, so they are made
// inside the test bodies and end before it does.
class AccessorTest : public ::testing::Test
{
protected:
    void SetUp() override { m_poDatabase = TestQ_fn_poMakeWorld(); }
    // Slot 0 is DYN_cyclist, as TestQ_fn_poMakeWorld defines it. The table is looked up on each
    // call, so the result also fits after a test has replaced m_poDatabase; a pointer kept from
    // before would not.
    DBS_CTableData *Riders() { return m_poDatabase->GetTableData(0); }
    std::unique_ptr<DBS_CDatabaseData> m_poDatabase;
};

TEST_F(AccessorTest, DescriptionAndIdsResolveToTheSamePath)
{
    // Three ids make three steps. The text form names a table before each column, so its six names
    // give the same three steps.
    DBS_CAccessor oFromIds(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_STATE, C_STATE_NAME);
    DBS_CAccessor oFromText(m_poDatabase.get(), "DYN_cyclist.fkIDteam.DYN_team.fkIDteam_state.DYN_team_state.gene_sz_state");
    // Runs of dots count as one separator, and GetDesc answers with the single-dot form, so all
    // three accessors can share one expected text.
    DBS_CAccessor oDoubleDots(m_poDatabase.get(), "DYN_cyclist..fkIDteam.DYN_team...fkIDteam_state.DYN_team_state.gene_sz_state");
    for (DBS_CAccessor *poAccessor : {&oFromIds, &oFromText, &oDoubleDots})
    {
        EXPECT_EQ(poAccessor->GetLength(), 3);
        EXPECT_STREQ(poAccessor->GetDesc(), "DYN_cyclist.fkIDteam.DYN_team.fkIDteam_state.DYN_team_state.gene_sz_state");
        EXPECT_EQ(poAccessor->GetDataType(), EDATATYPE_String);
        EXPECT_STREQ(poAccessor->GetDataDesc(), "gene_sz_state");
        EXPECT_STREQ(poAccessor->GetTableName(1), "DYN_team");
        EXPECT_EQ(poAccessor->GetJoinId(2), C_STATE_NAME);
        EXPECT_STREQ(poAccessor->szGet(EROW_Key, 1), "conti"); // Anna -> Beta -> conti
    }
    // A text that ends in a table name adds a step for the whole table, marked by 0xFF in the
    // column byte. That is why the length is 2 here although only one column is named.
    DBS_CAccessor oWhole(m_poDatabase.get(), "DYN_cyclist.fkIDteam.DYN_team");
    EXPECT_EQ(oWhole.GetLength(), 2);
    EXPECT_EQ(oWhole.GetJoinId(1), T_TEAM | 0xFF);
    EXPECT_EQ(oWhole.GetLastTable(), m_poDatabase->GetTableData(1));
    // The first kind says how the 2 is to be read, the second in which kind the answer comes. As
    // an index the same team would be 0.
    EXPECT_EQ(oWhole.GetTargetRow(2, EROW_Key, EROW_Key), 1); // Bert -> team 1

    // A path built without a database gets its names when it is bound.
    DBS_CAccessor oUnbound(nullptr, C_RIDER_TEAM, C_TEAM_NAME);
    // With no database there are no tables to take names from, so the description stays empty
    // although both ids are already held.
    EXPECT_STREQ(oUnbound.GetDesc(), "");
    oUnbound.SetDatabase(m_poDatabase.get());
    EXPECT_STREQ(oUnbound.GetDesc(), "DYN_cyclist.fkIDteam.DYN_team.gene_sz_name");
    EXPECT_STREQ(oUnbound.szGet(EROW_Key, 2), "Alpha");

    // The database's scratch accessor is the same path.
    EXPECT_STREQ(m_poDatabase->Join(C_RIDER_TEAM, C_TEAM_STATE, C_STATE_NAME)->szGet(EROW_Key, 3), "conti");
}

TEST_F(AccessorTest, ReadsReachTheTeamStateFromEveryRowKind)
{
    DBS_CAccessor oState(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_STATE, C_STATE_LEVEL);
    DBS_CAccessor oWeight(m_poDatabase.get(), C_RIDER_WEIGHT);
    // The order is stored in the rider table, so the EROW_Sort cases below read oState through the
    // order that oWeight made here.
    oWeight.Sort(-1); // heaviest first: Dirk, Bert, Fritz, Anna, Emma, Carla
    // Row kind, row and the level expected at the end of the walk. Index 0 is Anna: team 2, state
    // 2, level 3. Sort position 1 is Bert: team 1, state 1, level 5. Sort position 5 and global
    // index 2 are both Carla, who shares Anna's team and so reads 3.
    struct SCase
    {
        EROW m_eKind;
        i32x m_iRow;
        i32x m_iLevel;
    } a_oCases[] = {
        {EROW_Index, 0, 3}, {EROW_Index, 1, 5}, {EROW_Key, 3, 3},         {EROW_Key, 2, 5},
        {EROW_Sort, 1, 5},  {EROW_Sort, 5, 3},  {EROW_GlobalIndex, 2, 3}, {EROW_Sort, 0, 0}, // Dirk: no team
        {EROW_Key, 5, 0},                                                                    // Emma: team without state
        {EROW_Key, 6, 0},                                                                    // Fritz: dangling team
        {EROW_Index, 99, 0},                                                                 // no such row
    };
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(oState.iGet(roCase.m_eKind, roCase.m_iRow), roCase.m_iLevel)
            << "kind " << roCase.m_eKind << " row " << roCase.m_iRow;
    EXPECT_FLOAT_EQ(oWeight.fGet(EROW_Sort, 0), 80.0f);
    EXPECT_FLOAT_EQ(oWeight.fGet(EROW_Sort, 5), 55.25f);
}

TEST_F(AccessorTest, MissingForeignKeyGivesNeutralValuesAndWritesNothing)
{
    DBS_CAccessor oStateName(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_STATE, C_STATE_NAME);
    DBS_CAccessor oTeamName(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_NAME);
    // A snapshot of the team names, compared at the end to show that the refused writes changed no
    // team row.
    std::string oBefore = TestQ_fn_oNames(m_poDatabase->GetTableData(1));
    for (i32x iKey : {4, 5, 6}) // no team, team without state, dangling team
    {
        // The three walks break at different places: Dirk's at the first step on key 0, Emma's at
        // the second because Gamma has state 0, and Fritz's at the first because no team has key
        // 99. The answers are the same for the three.
        EXPECT_STREQ(oStateName.szGet(EROW_Key, iKey), "");
        EXPECT_EQ(oStateName.iGet(EROW_Key, iKey), 0);
        EXPECT_EQ(oStateName.fGet(EROW_Key, iKey), 0.0f);
        EXPECT_EQ(oStateName.GetListSize(EROW_Key, iKey), 0);
        // A write whose walk breaks must answer false and must not land in some other row, such as
        // the first one.
        EXPECT_FALSE(oStateName.szSet(EROW_Key, iKey, "x"));
        EXPECT_FALSE(oStateName.iAdd(EROW_Key, iKey, 1));
        // -1 stands for no target row, since 0 is a valid index.
        EXPECT_EQ(oStateName.GetTargetRow(iKey, EROW_Key, EROW_Index), -1);
    }
    // Dirk's two-step path breaks at its only foreign key. Emma would not serve here, because her
    // team exists and its name could be written.
    EXPECT_FALSE(oTeamName.szSet(EROW_Key, 4, "x"));
    EXPECT_EQ(TestQ_fn_oNames(m_poDatabase->GetTableData(1)), oBefore);

    // The report counter runs on through the whole program, so only the difference from this value
    // says something about the next call.
    ui32x uiBefore = fn_uiAssertGetReportCount();
    // A key of 0 passed in as the base row is treated as misuse: the read still answers 0, but at
    // least one assertion report is made.
    EXPECT_EQ(oTeamName.iGet(EROW_Key, 0), 0); // key 0 is never a row
    EXPECT_GE(TestQ_fn_uiReportsSince(uiBefore), 1u);
}

TEST_F(AccessorTest, WritesLandInTheCellAtTheEndOfThePath)
{
    DBS_CAccessor oTeamName(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_NAME);
    DBS_CAccessor oLevel(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_STATE, C_STATE_LEVEL);
    DBS_CAccessor oWeight(m_poDatabase.get(), C_RIDER_WEIGHT);
    DBS_CAccessor oTimes(m_poDatabase.get(), C_RIDER_TIMES);
    DBS_CAccessor oRaces(m_poDatabase.get(), C_RIDER_RACES);

    // The write changes the team row itself, so every rider of that team sees it. The next line
    // reads the column directly, by index, so that the check does not depend on the accessor that
    // wrote it.
    EXPECT_TRUE(oTeamName.szSet(EROW_Key, 2, "Alpine")); // Bert's team is team 1
    EXPECT_STREQ(m_poDatabase->GetTableData(1)->GetColumn(1)->GetString(0), "Alpine");
    EXPECT_TRUE(oLevel.iAdd(EROW_Key, 1, 4)); // Anna -> Beta -> conti: 3 + 4
    EXPECT_EQ(oLevel.iGet(EROW_Key, 3), 7);   // Carla shares the state
    // Index 0 and key 1 are both Anna, so 61.5 + 0.5 is read back as 62 through the other row
    // kind.
    EXPECT_TRUE(oWeight.fAdd(EROW_Index, 0, 0.5f));
    EXPECT_FLOAT_EQ(oWeight.fGet(EROW_Key, 1), 62.0f);
    // The world gives each rider two times. The list has to grow to 3 before element 2 exists and
    // can be set.
    EXPECT_TRUE(oTimes.SetListSize(EROW_Key, 2, 3));
    EXPECT_TRUE(oTimes.fListSet(EROW_Key, 2, 2, 9.5f));
    EXPECT_EQ(oTimes.GetListSize(EROW_Key, 2), 3);
    EXPECT_FLOAT_EQ(oTimes.fListGet(EROW_Key, 2, 2), 9.5f);
    // Anna's races are {1, 3}; this replaces the 3 at element 1.
    EXPECT_TRUE(oRaces.iListSet(EROW_Key, 1, 1, 2));
    EXPECT_EQ(oRaces.iListGet(EROW_Key, 1, 1), 2);

    // The answer counts the rider rows gone through, not the cells written: Dirk and Fritz reach
    // no team and are still among the 6. The other four reach Beta, Alpha, Beta and Gamma, so each
    // team gets the name.
    EXPECT_EQ(oTeamName.szSetAllRows("Same"), 6); // every rider row, written where a team is reached
    EXPECT_EQ(TestQ_fn_oNames(m_poDatabase->GetTableData(1)), "Same Same Same");
    EXPECT_EQ(oWeight.fSetAllRows(1.5f), 6);
    // Six rows of 1.5 add up to 9. The sum needs no row, so the 0 passed here has no effect.
    EXPECT_FLOAT_EQ(oWeight.fGet(EROW_Sum, 0), 9.0f);
}

TEST_F(AccessorTest, AggregatesCoverEveryBaseRowAndAnEmptyTableGivesZero)
{
    // The three riders are all in team 1, whose state has level 5. Ages 1, 2 and 4 add up to 7,
    // and their average 7 / 3 is cut to 2 for the integer read; the weights give 7.5 and exactly
    // 2.5.
    std::vector<TestQ_SRider> aoRiders = {{"A", 1, 1, 1.0f, {}}, {"B", 1, 2, 2.0f, {}}, {"C", 1, 4, 4.5f, {}}};
    // This destroys the world from SetUp, so accessors may only be made after it.
    m_poDatabase = TestQ_fn_poMakeWorld(&aoRiders);
    DBS_CAccessor oAge(m_poDatabase.get(), C_RIDER_AGE);
    DBS_CAccessor oWeight(m_poDatabase.get(), C_RIDER_WEIGHT);
    DBS_CAccessor oLevel(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_STATE, C_STATE_LEVEL);
    struct SCase
    {
        EROW m_eKind;
        i32x m_iAge;
        f32x m_fWeight;
        // The level is taken once per rider and not once per state, so the sum is 3 * 5 = 15
        // although one single state row is reached.
        i32x m_iLevel;
    } a_oCases[] = {{EROW_Sum, 7, 7.5f, 15}, {EROW_Max, 4, 4.5f, 5}, {EROW_Min, 1, 1.0f, 5}, {EROW_Average, 2, 2.5f, 5}};
    for (const SCase &roCase : a_oCases)
    {
        EXPECT_EQ(oAge.iGet(roCase.m_eKind, 12345), roCase.m_iAge) << roCase.m_eKind; // the row is ignored
        EXPECT_FLOAT_EQ(oWeight.fGet(roCase.m_eKind, -1), roCase.m_fWeight) << roCase.m_eKind;
        EXPECT_EQ(oLevel.iGet(roCase.m_eKind, 0), roCase.m_iLevel) << roCase.m_eKind;
    }
    DBS_CAccessor oEmpty(m_poDatabase.get(), C_RACE_LENGTH);
    // The accessor is already bound when the rows go, so it has to notice the row count at the
    // time of the read. The average must also answer 0 when there is no row to divide by.
    m_poDatabase->GetTableData(3)->DeleteAllRows();
    for (EROW eKind : {EROW_Sum, EROW_Max, EROW_Min, EROW_Average})
    {
        EXPECT_EQ(oEmpty.iGet(eKind, 0), 0);
        EXPECT_EQ(oEmpty.fGet(eKind, 0), 0.0f);
    }
}

TEST_F(AccessorTest, FindAnswersTheFirstMatchingRowInTheAskedKind)
{
    DBS_CAccessor oTeamName(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_NAME);
    DBS_CAccessor oAge(m_poDatabase.get(), C_RIDER_AGE);
    DBS_CAccessor oWeight(m_poDatabase.get(), C_RIDER_WEIGHT);
    DBS_CAccessor oLevel(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_STATE, C_STATE_LEVEL);
    // Anna and Carla both reach Beta; the lower index wins, which gives key 1.
    EXPECT_EQ(oTeamName.szFind(EROW_Key, "Beta"), 1);
    // Emma is the only rider in Gamma. Her index is 4 while her key is 5, so this also checks the
    // kind of the answer.
    EXPECT_EQ(oTeamName.szFind(EROW_Index, "Gamma"), 4);
    EXPECT_EQ(oTeamName.szFind(EROW_Key, ""), 4); // Dirk has no team: his walk reads ""
    EXPECT_EQ(oTeamName.szFind(EROW_Key, "Nobody"), -1);
    EXPECT_EQ(oAge.iFind(EROW_Key, 30), 2);
    EXPECT_EQ(oAge.iFind(EROW_Key, 31), -1);
    // 55.25 can be held exactly in a float, so comparing for equality finds Carla at index 2.
    EXPECT_EQ(oWeight.fFind(EROW_Index, 55.25f), 2);
    EXPECT_EQ(oLevel.iFind(EROW_Key, 0), 4); // first row whose walk yields no value
    // A null description is accepted. A find over it answers 0, not the -1 that a search without a
    // match gives.
    DBS_CAccessor oEmpty(m_poDatabase.get(), static_cast<const char *>(nullptr));
    EXPECT_EQ(oEmpty.iFind(EROW_Key, 0), 0);
}

TEST_F(AccessorTest, SortPutsRowsWithoutValueFirstInEitherDirection)
{
    DBS_CAccessor oLevel(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_STATE, C_STATE_LEVEL);
    DBS_CTableData *poRiders = Riders();
    oLevel.Sort(1);
    EXPECT_EQ(oLevel.GetSortDirection(), 1);
    // Dirk, Emma, Fritz reach no level (stable among themselves), then level 3, then 5.
    EXPECT_EQ(TestQ_fn_oNames(poRiders, EROW_Sort), "Dirk Emma Fritz Anna Carla Bert");
    // Turning the direction round does not simply reverse the result: riders without a level stay
    // in front, and Anna stays before Carla because both have level 3 and equal values keep their
    // index order.
    oLevel.Sort(-1);
    EXPECT_EQ(TestQ_fn_oNames(poRiders, EROW_Sort), "Dirk Emma Fritz Bert Anna Carla");
    DBS_CAccessor oName(m_poDatabase.get(), C_RIDER_NAME);
    oName.Sort(-1);
    EXPECT_EQ(TestQ_fn_oNames(poRiders, EROW_Sort), "Fritz Emma Dirk Carla Bert Anna");
    // 42 is a special direction that shuffles the rows, so no fixed order can be expected and the
    // names are only checked for being complete.
    oName.Sort(42); // shuffled: still every row once
    std::string oShuffled = TestQ_fn_oNames(poRiders, EROW_Sort);
    for (const char *szName : {"Anna", "Bert", "Carla", "Dirk", "Emma", "Fritz"})
        EXPECT_NE(oShuffled.find(szName), std::string::npos);
    // Each name was found at least once. With the length also equal to that of the full list there
    // is no room for a name to appear twice.
    EXPECT_EQ(oShuffled.size(), std::string("Fritz Emma Dirk Carla Bert Anna").size());
}

TEST_F(AccessorTest, SortDirectionsOfAnySizeOnlyGiveTheOrderTheirSign)
{
    // Scripts pass the direction as any integer; only its sign orders the rows.
    DBS_CAccessor oName(m_poDatabase.get(), C_RIDER_NAME);
    DBS_CAccessor oWeight(m_poDatabase.get(), C_RIDER_WEIGHT);
    // The directions include both ends of the 32-bit range. The lowest value has no positive
    // counterpart in 32 bits, and a billion multiplied by a comparison result of 3 already
    // overflows, so a sort that negated or multiplied the direction could come out the wrong way
    // round.
    const struct
    {
        i32x m_iDirection;
        const char *m_szByName;
        const char *m_szByWeight;
    } a_oCases[] = {
        {0x7FFFFFFF, "Anna Bert Carla Dirk Emma Fritz", "Carla Emma Anna Fritz Bert Dirk"},
        {1000000000, "Anna Bert Carla Dirk Emma Fritz", "Carla Emma Anna Fritz Bert Dirk"},
        {static_cast<i32x>(0x80000000), "Fritz Emma Dirk Carla Bert Anna", "Dirk Bert Fritz Anna Emma Carla"},
        {-1000000000, "Fritz Emma Dirk Carla Bert Anna", "Dirk Bert Fritz Anna Emma Carla"},
    };
    for (const auto &roCase : a_oCases)
    {
        // Both accessors order the same rider table, so each result has to be read before the next
        // Sort replaces it.
        oName.Sort(roCase.m_iDirection);
        EXPECT_EQ(TestQ_fn_oNames(Riders(), EROW_Sort), roCase.m_szByName) << roCase.m_iDirection;
        oWeight.Sort(roCase.m_iDirection);
        EXPECT_EQ(TestQ_fn_oNames(Riders(), EROW_Sort), roCase.m_szByWeight) << roCase.m_iDirection;
    }
}

TEST_F(AccessorTest, PathThroughAnIntListFollowsTheChosenElement)
{
    DBS_CAccessor oRaceName(m_poDatabase.get(), C_RIDER_RACES, C_RACE_NAME);
    // The path counts as going through a list because its first column holds several race keys. A
    // list index then chooses the key to follow.
    EXPECT_TRUE(oRaceName.IsThroughList());
    EXPECT_FALSE(DBS_CAccessor(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_NAME).IsThroughList());
    EXPECT_STREQ(oRaceName.szGet(EROW_Key, 1), "R1"); // list index 0 by default
    // Element 1 of Anna's {1, 3} is race 3. The setting belongs to the accessor and applies to
    // whichever row is read next.
    oRaceName.SetListIndex(1);
    EXPECT_STREQ(oRaceName.szGet(EROW_Key, 1), "R3");
    EXPECT_STREQ(oRaceName.szGet(EROW_Key, 2), ""); // Bert has one race only
    EXPECT_STREQ(oRaceName.szGet(EROW_Key, 4), ""); // Dirk's second race is 0
    // Dirk's list is {3, 0, 1}. The size is that of the list passed through, and the 0 in the
    // middle counts as an element although it leads to no race.
    EXPECT_EQ(oRaceName.GetThroughListSize(EROW_Key, 4), 3);
    // Once the size has been asked for, the index stands at -1, so a caller has to set it again
    // before reading on through the list.
    EXPECT_EQ(oRaceName.GetListIndex(), -1);
    EXPECT_STREQ(oRaceName.szGet(EROW_Key, 1), ""); // stops at the list until an index is set
    EXPECT_EQ(oRaceName.GetTargetRow(1, EROW_Key, EROW_Key), -1);
    oRaceName.SetListIndex(0);
    // Element 0 of Dirk's list is race key 3, so the target is found again as soon as an index is
    // set.
    EXPECT_EQ(oRaceName.GetTargetRow(4, EROW_Key, EROW_Key), 3);
}

TEST_F(AccessorTest, CountAndCopyStoreHowManyRowsReachEachRow)
{
    // The path ends in the whole team table, so Count goes through the riders and adds one to the
    // team each of them reaches: Alpha 1, Beta 2, Gamma 1.
    DBS_CAccessor oTeam(m_poDatabase.get(), C_RIDER_TEAM, T_TEAM | 0xFF);
    // The answer is the number of riders gone through, including the two who reach no team.
    EXPECT_EQ(oTeam.Count(), 6);
    // The row passed is a rider, and the answer is the count of the team this rider reaches.
    EXPECT_EQ(oTeam.GetCount(1, EROW_Key), 2); // Anna's team Beta has Anna and Carla
    EXPECT_EQ(oTeam.GetCount(2, EROW_Key), 1);
    EXPECT_EQ(oTeam.GetCount(4, EROW_Key), 0); // Dirk reaches no team
    EXPECT_EQ(oTeam.GetCount(6, EROW_Key), 0); // dangling key
    DBS_CAccessor oRiders(m_poDatabase.get(), C_TEAM_RIDERS);
    // Mode 1 writes the stored counts into the column of the path, here gene_i_riders, and answers
    // the number of team rows. Count must have run before, as it fills the counts that are copied.
    EXPECT_EQ(oRiders.Copy(1, 0), 3);
    EXPECT_EQ(oRiders.iGet(EROW_Key, 1), 1);
    EXPECT_EQ(oRiders.iGet(EROW_Key, 2), 2);
    EXPECT_EQ(oRiders.iGet(EROW_Key, 3), 1);
    // The answer is 5 here and not the row count 3, and the column keeps the counts from before.
    EXPECT_EQ(oRiders.Copy(5, 0), 5); // unknown mode does nothing
    DBS_CAccessor oName(m_poDatabase.get(), C_TEAM_NAME);
    oName.Sort(-1); // Gamma, Beta, Alpha
    // Mode 0 writes each row's position in the sort order plus the offset: Gamma is at 0 and gets
    // 10, Beta gets 11 and Alpha 12. The order is the one that oName left in the team table.
    EXPECT_EQ(oRiders.Copy(0, 10), 3);
    EXPECT_EQ(oRiders.iGet(EROW_Key, 1), 12);
    EXPECT_EQ(oRiders.iGet(EROW_Key, 3), 10);
    // A script's offset may be any integer: positions past the largest one wrap around.
    EXPECT_EQ(oRiders.Copy(0, 0x7FFFFFFF), 3);
    EXPECT_EQ(oRiders.iGet(EROW_Key, 3), 0x7FFFFFFF);
    // Gamma at position 0 still gets the largest value itself; Beta at position 1 is one past it
    // and wraps to the smallest.
    EXPECT_EQ(oRiders.iGet(EROW_Key, 2), static_cast<i32x>(0x80000000));
}

TEST_F(AccessorTest, RowCopiesSkipTheKeyAndColumnsTheDestinationLacks)
{
    DBS_CAccessor oRiders(m_poDatabase.get(), T_RIDER | 0xFF);
    DBS_CAccessor oTeams(m_poDatabase.get(), T_TEAM | 0xFF);
    // Riders and teams share only the name column (besides their keys).
    EXPECT_TRUE(oTeams.CopyRow(&oRiders, EROW_Key, 2, EROW_Key, 3));
    // Bert's name has gone into Gamma's row. The row is still found under key 3, so the source key
    // 2 was not copied with it.
    EXPECT_STREQ(DBS_CAccessor(m_poDatabase.get(), C_TEAM_NAME).szGet(EROW_Key, 3), "Bert");
    EXPECT_EQ(DBS_CAccessor(m_poDatabase.get(), C_TEAM_STATE).iGet(EROW_Key, 3), 0);
    // A key of 0 asks for the next free one. Six riders stand before it, so the copy of Anna gets
    // index 6 and key 7.
    i32x iRow = oRiders.AddAndCopyRow(&oRiders, EROW_Key, 1, 0);
    EXPECT_EQ(iRow, 6);
    EXPECT_EQ(oRiders.GetRow(iRow, EROW_Index, EROW_Key), 7);
    DBS_CAccessor oRaces(m_poDatabase.get(), C_RIDER_RACES, C_RACE_NAME);
    oRaces.SetListIndex(1);
    // Reading element 1 through the new row shows that the race list was copied too: Anna's {1, 3}
    // leads to race 3.
    EXPECT_STREQ(oRaces.szGet(EROW_Key, 7), "R3");
    EXPECT_EQ(oRiders.AddAndCopyRow(&oRiders, EROW_Key, 1, 7), -1); // key in use
    DBS_CAccessor oLong(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_NAME);
    // A path of two steps does not name one table to write into, so it cannot be the destination.
    EXPECT_FALSE(oLong.CopyRow(&oRiders, EROW_Key, 1, EROW_Key, 1));

    // Rows through a one-step path; deletion is two-step.
    EXPECT_EQ(oTeams.AddRowEx(0), 3);
    // DeleteRow only marks the row. It still counts in GetNumRows, 3 teams plus the added one,
    // until DeleteNow takes it out.
    oTeams.DeleteRow(1, EROW_Key);
    EXPECT_EQ(oTeams.GetNumRows(), 4);
    oTeams.DeleteNow();
    EXPECT_EQ(oTeams.GetNumRows(), 3);
    EXPECT_FALSE(oTeams.IsKey(1));
    oLong.DeleteRow(0, EROW_Index); // not one table: nothing deleted
    // Six riders and the copy of Anna: neither the copy refused for its used key nor this deletion
    // changed the table.
    EXPECT_EQ(oRiders.GetNumRows(), 7);
}

TEST_F(AccessorTest, OverlongPathsAndTextsAreRefusedNotWrittenPast)
{
    ui32x uiBefore = fn_uiAssertGetReportCount();
    DBS_CAccessor oLong(m_poDatabase.get(), C_RIDER_TEAM);
    // One step and 40 more are too many. Steps beyond DBS_MAX_JOIN are dropped with a report, and
    // the ones that fit stay usable.
    for (i32x i = 0; i < 40; i++)
        oLong.AddJoin(C_TEAM_STATE);
    EXPECT_EQ(oLong.GetLength(), DBS_MAX_JOIN);
    // Strictly less, so that the terminating zero also has its place in the buffer.
    EXPECT_LT(std::strlen(oLong.GetDesc()), size_t(DBS_ACCESSOR_DESC));
    EXPECT_GE(TestQ_fn_uiReportsSince(uiBefore), 1u);
    // Anna leads to team 2, whose state key is 2, which read as a team key leads to team 2 again.
    // The value is therefore 2 at whatever step the path was cut off.
    EXPECT_EQ(oLong.iGet(EROW_Key, 1), 2); // team 2's state key read as a team key, 31 times

    std::string oText = "DYN_cyclist.fkIDteam";
    // Twelve rounds give 20 + 12 * 24 = 308 characters but only 13 steps, so here it is the length
    // of the text that is refused. Unlike a path built from ids, nothing of it is kept.
    while (oText.size() < 300)
        oText += ".DYN_team.fkIDteam_state";
    DBS_CAccessor oTooLong(m_poDatabase.get(), oText.c_str());
    EXPECT_EQ(oTooLong.GetLength(), 0);

    // An unknown name leaves an empty path, which reads as nothing.
    DBS_CAccessor oUnknown(m_poDatabase.get(), "DYN_cyclist.fkIDteam.DYN_nothing.gene_sz_name");
    EXPECT_EQ(oUnknown.GetLength(), 0);
    // An empty path has no base table, so even a row index that is valid in the riders gives the
    // neutral value.
    EXPECT_STREQ(oUnknown.szGet(EROW_Index, 0), "");
    EXPECT_EQ(oUnknown.GetNumRows(), 0);
    DBS_CAccessor oUnknownColumn(m_poDatabase.get(), "DYN_cyclist.gene_nothing");
    EXPECT_EQ(oUnknownColumn.GetLength(), 0);
    // A table id the database does not have reads as nothing.
    DBS_CAccessor oBadId(m_poDatabase.get(), (0x29 << 8) | 1);
    // 0x29 is below the number of original tables, 0x30, but no table was defined with it, so a
    // range check alone would not catch it.
    EXPECT_EQ(oBadId.iGet(EROW_Index, 0), 0);
    oBadId.Sort(1);
    EXPECT_EQ(oBadId.Count(), 0);
}

TEST_F(AccessorTest, CopiesKeepThePathAndStartWithAnEmptyCell)
{
    DBS_CAccessor oState(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_STATE, C_STATE_NAME);
    EXPECT_STREQ(oState.szGet(EROW_Key, 1), "conti");
    DBS_CAccessor oCopy(oState);
    // The current cell belongs to the last read of oState. The copy takes only the path and finds
    // its own cell on its first read.
    EXPECT_FALSE(oCopy.GetCurrentCell().IsValid());
    EXPECT_STREQ(oCopy.GetDesc(), oState.GetDesc());
    EXPECT_STREQ(oCopy.szGet(EROW_Key, 2), "pro");
    DBS_CAccessor oAssigned(m_poDatabase.get(), C_RIDER_AGE);
    // Assigning replaces the old one-step path completely, which the length of 3 shows.
    oAssigned = oState;
    EXPECT_EQ(oAssigned.GetLength(), 3);
    EXPECT_STREQ(oAssigned.szGet(EROW_Key, 3), "conti");
    // Reset drops the steps but keeps the binding, so a new path can be built on the same
    // database.
    oAssigned.Reset();
    EXPECT_EQ(oAssigned.GetLength(), 0);
    EXPECT_EQ(oAssigned.GetDatabase(), m_poDatabase.get());
}

TEST_F(AccessorTest, APathUnboundFromItsDatabaseKeepsNothingOfItsTables)
{
    // A second world, because this test has to destroy the one the paths were built on and still
    // needs another to bind them to.
    auto poOther = TestQ_fn_poMakeWorld();
    DBS_CAccessor oState(poOther.get(), "DYN_cyclist.fkIDteam.DYN_team.fkIDteam_state.DYN_team_state.gene_sz_state");
    // The copy is made while the path is still bound, so it has to let go of the tables by its own
    // SetDatabase call.
    DBS_CAccessor oCopy(oState);
    oState.SetDatabase(nullptr);
    oCopy.SetDatabase(nullptr);
    poOther.reset(); // the tables the path was built on are gone
    for (DBS_CAccessor *poAccessor : {&oState, &oCopy})
    {
        // The steps are ids and outlive the database. What was looked up in the tables, such as
        // the data type and the last table, must be gone, or the calls below would read freed
        // memory.
        EXPECT_EQ(poAccessor->GetLength(), 3);
        EXPECT_STREQ(poAccessor->szGet(EROW_Key, 1), "");
        EXPECT_EQ(poAccessor->GetTargetRow(1, EROW_Key, EROW_Key), -1);
        EXPECT_EQ(poAccessor->GetDataType(), EDATATYPE_Unknown);
        EXPECT_EQ(poAccessor->GetLastTable(), nullptr);
        // The other world uses the same ids, so binding is enough to make the old path work again,
        // even for the path first given as text.
        poAccessor->SetDatabase(m_poDatabase.get());
        EXPECT_STREQ(poAccessor->szGet(EROW_Key, 1), "conti");
    }
}

TEST_F(AccessorTest, ArbitraryTextsIdsAndRowsNeverReachOutsideTheTables)
{
    // Texts and numbers as a script could pass them: names, stray dots, junk, huge rows.
    const char *a_szTokens[] = {"DYN_cyclist", "fkIDteam", "DYN_team", "fkIDteam_state", "DYN_team_state",
                                "gene_sz_state", "gene_il_races", "STA_race", "gene_sz_name", ".", "..", "x", ""};
    const i32x a_iIds[] = {C_RIDER_TEAM, C_TEAM_STATE, C_STATE_NAME, C_RIDER_RACES, T_RACE | 0xFF, T_TEAM | 0xFF,
                           C_RIDER_TIMES, 0x7FFFFF01, -1, 0x2F01, 255, 0x1107};
    const i32x a_iRows[] = {0, 1, 3, 5, 6, -1, 99, 0x7FFFFFFF, static_cast<i32x>(0x80000000)};
    // A fixed seed makes each run of the same build go through the same cases, so a failure can be
    // repeated. The shift drops the low 16 bits, which repeat after short periods in this kind of
    // generator.
    ui32x uiState = 7;
    auto fn_uiNext = [&]() { return (uiState = uiState * 1103515245u + 12345u) >> 16; };
    for (i32x iCase = 0; iCase < 400; iCase++)
    {
        // Up to seven tokens are joined, and about one in four is not followed by a dot, so names
        // also run together into unknown ones.
        std::string oText;
        for (ui32x t = fn_uiNext() % 8; t > 0; t--)
            oText += std::string(a_szTokens[fn_uiNext() % 13]) + (fn_uiNext() % 4 ? "." : "");
        DBS_CAccessor oFromText(m_poDatabase.get(), oText.c_str());
        DBS_CAccessor oFromIds(m_poDatabase.get(), a_iIds[fn_uiNext() % 12], a_iIds[fn_uiNext() % 12],
                               fn_uiNext() % 2 ? a_iIds[fn_uiNext() % 12] : 0);
        for (DBS_CAccessor *poAccessor : {&oFromText, &oFromIds})
        {
            EROW eKind = EROW(fn_uiNext() % 10);
            i32x iRow = a_iRows[fn_uiNext() % 9];
            // Gives -1, 0, 1 or 2: no index chosen, elements that may exist, and one that is past
            // the end of most race lists.
            poAccessor->SetListIndex(i32x(fn_uiNext() % 4) - 1);
            // The results are not compared, since many of these paths mean nothing. The test is
            // that the calls return at all and that the tables are whole afterwards.
            poAccessor->iGet(eKind, iRow);
            poAccessor->fGet(eKind, iRow);
            poAccessor->szGet(eKind, iRow);
            poAccessor->iListGet(eKind, iRow, iRow);
            poAccessor->GetTargetRow(iRow, eKind, EROW(fn_uiNext() % 5));
            poAccessor->GetThroughListSize(eKind, iRow);
            poAccessor->GetCount(iRow, eKind);
            poAccessor->iFind(EROW(fn_uiNext() % 4), iRow);
            poAccessor->GetDataType();
            poAccessor->GetTableName(iRow);
            // Sort and Count go through a whole table, so they run only in 20 of the 400 cases.
            if (iCase % 20 == 0)
            {
                poAccessor->Sort(fn_uiNext() % 2 ? 1 : -1);
                poAccessor->Count();
            }
        }
    }
    // The world is still whole.
    EXPECT_EQ(Riders()->GetNumRows(), 6);
    // The riders may have been sorted many times by now; a read by key must not depend on that.
    EXPECT_STREQ(DBS_CAccessor(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_STATE, C_STATE_NAME).szGet(EROW_Key, 2), "pro");
}
