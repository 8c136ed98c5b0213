// Tests of conditions and queries: every operator on ints, floats, texts and lists, And/Or
// trees, several join tables, paths through lists, counts, kept conditions, and the limits
// of the condition pool and of a node's children.
#include "databaseserver/DBS_Query.h"
#include "databaseserver/tests/test_accessor_fixture.h"
#include "basic/Handle.h"
#include <cmath>
#include <functional>
#include <limits>

// Runs queries against a small world of riders, teams and races and compares the rows left in a
// database subset with the expected names. SetUp builds the database and one subset whose slots
// are 0 for riders, 1 for teams and 2 for races. A DBS_CQuery is then given its join tables and a
// condition tree under its root operator, and Execute adds the rows that pass to that subset.
// Because Execute adds rather than replaces, the subset has to be cleared between independent
// queries, as Select does. Names are compared in selection order unless a test asks for the sorted
// order.
class QueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_poDatabase = TestQ_fn_poMakeWorld();
        // The table const with 0xFF in its low byte takes the rider table with its columns but no
        // rows. The teams and races are selected next, so the order of these calls fixes the slot
        // numbers that the tests pass to GetTableSubset.
        m_poSubset = std::make_unique<DBS_CDatabaseSubset>(nullptr, m_poDatabase.get(), T_RIDER | 0xFF);
        m_poSubset->SelectTable("DYN_team");
        m_poSubset->SelectAllColumns(T_TEAM | 0xFF);
        m_poSubset->SelectTable("STA_race");
        m_poSubset->SelectAllColumns(T_RACE | 0xFF);
    }
    // Riders selected by a query on the rider table whose conditions _fnBuild adds.
    std::string Select(const std::function<void(DBS_CQuery &)> &_fnBuild)
    {
        // Without this Clear the riders found by an earlier call in the same test would still be
        // selected and would show up in the next result.
        m_poSubset->Clear();
        DBS_CQuery oQuery(m_poSubset.get());
        oQuery.SelectTable("DYN_cyclist");
        _fnBuild(oQuery);
        oQuery.Execute(false);
        return TestQ_fn_oNames(m_poSubset->GetTableSubset(0));
    }
    // The subset is declared after the database it is bound to, so it is destroyed first.
    std::unique_ptr<DBS_CDatabaseData> m_poDatabase;
    std::unique_ptr<DBS_CDatabaseSubset> m_poSubset;
};

TEST_F(QueryTest, EachOperatorSelectsTheRowsWhoseValuePasses)
{
    const char *szAge = "DYN_cyclist.gene_i_age";
    const char *szWeight = "DYN_cyclist.gene_f_weight";
    const char *szName = "DYN_cyclist.gene_sz_name";
    const char *szTeamName = "DYN_cyclist.fkIDteam.DYN_team.gene_sz_name";
    const char *szLevel = "DYN_cyclist.fkIDteam.DYN_team.fkIDteam_state.DYN_team_state.gene_i_level";
    // One row is one condition on an otherwise empty And root. The value is read from the int,
    // float or text field that matches m_eType, and the other two are fillers. The expected names
    // are separated by single blanks and stand in rider table order.
    struct SCase
    {
        const char *m_szDesc;
        EDATATYPE m_eType;
        ECONDITIONTYPE m_eOperator;
        i32x m_iValue;
        f32x m_fValue;
        const char *m_szValue;
        const char *m_szExpected;
    } a_oCases[] = {
        {szAge, EDATATYPE_Int, ECONDITIONTYPE_Equal, 22, 0, nullptr, "Anna"},
        {szAge, EDATATYPE_Int, ECONDITIONTYPE_Different, 22, 0, nullptr, "Bert Carla Dirk Emma Fritz"},
        {szAge, EDATATYPE_Int, ECONDITIONTYPE_LessThan, 22, 0, nullptr, "Dirk Emma"},
        {szAge, EDATATYPE_Int, ECONDITIONTYPE_GreaterThan, 24, 0, nullptr, "Bert Fritz"},
        {szAge, EDATATYPE_Int, ECONDITIONTYPE_LessOrEqual, 22, 0, nullptr, "Anna Dirk Emma"},
        {szAge, EDATATYPE_Int, ECONDITIONTYPE_GreaterOrEqual, 27, 0, nullptr, "Bert Fritz"},
        {szAge, EDATATYPE_Int, ECONDITIONTYPE_BitAnd, 1, 0, nullptr, "Dirk Emma Fritz"},
        {szWeight, EDATATYPE_Float, ECONDITIONTYPE_LessThan, 0, 60.0f, nullptr, "Carla Emma"},
        {szWeight, EDATATYPE_Float, ECONDITIONTYPE_Equal, 0, 70.0f, nullptr, "Bert"},
        {szName, EDATATYPE_String, ECONDITIONTYPE_LessThan, 0, 0, "C", "Anna Bert"},
        {szName, EDATATYPE_String, ECONDITIONTYPE_GreaterOrEqual, 0, 0, "Dirk", "Dirk Emma Fritz"},
        {szTeamName, EDATATYPE_String, ECONDITIONTYPE_Equal, 0, 0, "Beta", "Anna Carla"},
        {szTeamName, EDATATYPE_String, ECONDITIONTYPE_Different, 0, 0, "Beta", "Bert Dirk Emma Fritz"},
        // A row reaching no team reads the empty text, which is below any other text.
        {szTeamName, EDATATYPE_String, ECONDITIONTYPE_LessThan, 0, 0, "B", "Bert Dirk Fritz"},
        {szTeamName, EDATATYPE_String, ECONDITIONTYPE_Equal, 0, 0, nullptr, "Dirk Fritz"},
        {szLevel, EDATATYPE_Int, ECONDITIONTYPE_GreaterThan, 4, 0, nullptr, "Bert"},
        {szLevel, EDATATYPE_Int, ECONDITIONTYPE_Equal, 0, 0, nullptr, "Dirk Emma Fritz"},
        {szAge, EDATATYPE_Int, ECONDITIONTYPE_None, 0, 0, nullptr, ""},
        {szAge, EDATATYPE_Float, ECONDITIONTYPE_BitAnd, 0, 1.0f, nullptr, ""},
    };
    // BitAnd with 1 keeps the odd ages, such as Emma's 19 and Fritz's 27. A path that reaches no
    // row reads 0 for an int, so level == 0 takes the teamless Dirk and Fritz along with Emma. The
    // last two cases select nobody: the operator None, and BitAnd on a float.
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(Select([&](DBS_CQuery &_roQuery) {
                      _roQuery.GetRootOperator()->AddCondition(_roQuery.CreateCondition(
                          roCase.m_szDesc, roCase.m_eOperator, roCase.m_eType, roCase.m_iValue, roCase.m_fValue,
                          roCase.m_szValue));
                  }),
                  roCase.m_szExpected)
            << roCase.m_szDesc << " op " << roCase.m_eOperator;

    // List elements: the first race, the first time (half the weight).
    EXPECT_EQ(Select([](DBS_CQuery &_roQuery) {
                  // The Add call returns the new node, so the list index can be set on it before
                  // the query runs. Index 0 tests the first element alone, not the whole list.
                  _roQuery.AddIntCondition("DYN_cyclist.gene_il_races", ECONDITIONTYPE_Equal, 3)->SetListIndex(0);
              }),
              "Dirk");
    EXPECT_EQ(Select([](DBS_CQuery &_roQuery) {
                  // The first time is half the weight, so "over 30" means "heavier than 60". Carla
                  // and Emma, the two below 60 in the table above, drop out.
                  _roQuery.AddFloatCondition("DYN_cyclist.gene_fl_times", ECONDITIONTYPE_GreaterThan, 30.0f)
                      ->SetListIndex(0);
              }),
              "Anna Bert Dirk Fritz");
    // Not-a-number compares false but for Different.
    f32x fNaN = std::numeric_limits<f32x>::quiet_NaN();
    // The two checks belong together: Equal must reject every row and Different must accept every
    // row, even though no weight in the world is not-a-number itself.
    EXPECT_EQ(Select([&](DBS_CQuery &_roQuery) { _roQuery.SelectWhereFloatEqual("DYN_cyclist.gene_f_weight", fNaN); }), "");
    EXPECT_EQ(Select([&](DBS_CQuery &_roQuery) {
                  _roQuery.SelectWhereFloatDifferent("DYN_cyclist.gene_f_weight", fNaN);
              }),
              "Anna Bert Carla Dirk Emma Fritz");
}

TEST_F(QueryTest, AndOrTreesDecideEachRow)
{
    // A root without children passes every row. The next check wants the same from an empty Or,
    // which a plain "did any child pass" loop would turn into false.
    EXPECT_EQ(Select([](DBS_CQuery &) {}), "Anna Bert Carla Dirk Emma Fritz");
    EXPECT_EQ(Select([](DBS_CQuery &_roQuery) { _roQuery.SetRootOperator(ECONDITIONTYPE_Or); }),
              "Anna Bert Carla Dirk Emma Fritz");
    // (age < 22 or team "Alpha") and weight > 57, and an empty Or that is true.
    EXPECT_EQ(Select([](DBS_CQuery &_roQuery) {
                  // Bert is 30 but rides for Alpha, while Dirk and Emma are under 22, so these
                  // three pass the Or. All three are also heavier than 57. The empty Or added last
                  // must count as true, or the And root would reject everyone.
                  DBS_CCondition *poOr = _roQuery.GetRootOperator()->Add_OperatorCondition(ECONDITIONTYPE_Or);
                  poOr->Add_iCondition("DYN_cyclist.gene_i_age", ECONDITIONTYPE_LessThan, 22);
                  poOr->Add_szCondition("DYN_cyclist.fkIDteam.DYN_team.gene_sz_name", ECONDITIONTYPE_Equal, "Alpha");
                  _roQuery.GetRootOperator()->Add_fCondition("DYN_cyclist.gene_f_weight", ECONDITIONTYPE_GreaterThan, 57.0f);
                  _roQuery.GetRootOperator()->Add_OperatorCondition(ECONDITIONTYPE_Or);
              }),
              "Bert Dirk Emma");
    // An Or root: any child passes.
    EXPECT_EQ(Select([](DBS_CQuery &_roQuery) {
                  // The SelectWhere shorthands hang their conditions on the root, so its operator
                  // decides how they combine. Bert passes by age 30 and Carla by name. The test
                  // for an age over 100 passes nobody, and under Or that does not block the
                  // others.
                  _roQuery.SetRootOperator(ECONDITIONTYPE_Or);
                  _roQuery.SelectWhereIntEqual("DYN_cyclist.gene_i_age", 30);
                  _roQuery.SelectWhereStringEqual("DYN_cyclist.gene_sz_name", "Carla");
                  _roQuery.SelectWhereIntGreaterThan("DYN_cyclist.gene_i_age", 100);
              }),
              "Bert Carla");
    // Conditions built from accessors, and the shorthands of the root.
    DBS_CAccessor oAge(m_poDatabase.get(), C_RIDER_AGE);
    DBS_CAccessor oTeam(m_poDatabase.get(), C_RIDER_TEAM, C_TEAM_NAME);
    EXPECT_EQ(Select([&](DBS_CQuery &_roQuery) {
                  // Anna, 22 and in Beta, is the one rider to pass all five tests. Emma fails on
                  // age 19, Bert on his team Alpha, Fritz on his name and Carla on age 24. The
                  // teamless riders pass the team test, because the empty text differs from
                  // "Alpha".
                  _roQuery.GetRootOperator()->iAddCondition(&oAge, ECONDITIONTYPE_GreaterThan, 20);
                  _roQuery.GetRootOperator()->szAddCondition(&oTeam, ECONDITIONTYPE_Different, "Alpha");
                  _roQuery.SelectWhereStringDifferent("DYN_cyclist.gene_sz_name", "Fritz");
                  _roQuery.SelectWhereIntDifferent("DYN_cyclist.gene_i_age", 24);
                  _roQuery.SelectWhereFloatLessThan("DYN_cyclist.gene_f_weight", 79.0f);
              }),
              "Anna");
}

TEST_F(QueryTest, EveryJoinTableSelectsTheRowItsPathReaches)
{
    m_poSubset->Clear();
    DBS_CQuery oQuery(m_poSubset.get());
    oQuery.SelectTable("DYN_cyclist");
    // The second join table is given as a path from the base table, so a rider who passes also
    // selects the team he reaches. The team row lands in slot 1, whatever the order of the join
    // tables in other queries.
    oQuery.SelectTable("DYN_cyclist.fkIDteam.DYN_team");
    oQuery.SelectWhereIntLessThan("DYN_cyclist.gene_i_age", 25);
    // The return value counts the riders who pass, not the rows selected over both tables: four
    // riders and two teams are selected here, and the result is 4.
    EXPECT_EQ(oQuery.Execute(false), 4);
    // Dirk reaches no team: he is selected as a rider, and selects no team.
    EXPECT_EQ(TestQ_fn_oNames(m_poSubset->GetTableSubset(0)), "Anna Carla Dirk Emma");
    // Anna and Carla both reach Beta, which is still selected once. Emma adds Gamma.
    EXPECT_EQ(TestQ_fn_oNames(m_poSubset->GetTableSubset(1)), "Beta Gamma");
    EXPECT_EQ(oQuery.GetTargetTable(1), m_poSubset->GetTableSubset(1));

    // Team = Beta and age < 25, read back through an accessor on the subset.
    m_poSubset->Clear();
    DBS_CQuery oBeta(m_poSubset.get());
    oBeta.SelectTable("DYN_cyclist");
    DBS_CCondition *poRoot = oBeta.GetRootOperator();
    // This compares the stored foreign key itself with 2, the key of Beta, so no path into the
    // team table is needed. Anna and Carla have that key, and the age limit of 24 then drops
    // Carla, who is exactly 24.
    poRoot->Add_iCondition("DYN_cyclist.fkIDteam", ECONDITIONTYPE_Equal, 2);
    poRoot->Add_iCondition("DYN_cyclist.gene_i_age", ECONDITIONTYPE_LessThan, 24);
    oBeta.Execute(false);
    // The query selected no team row, yet the accessor finds the name: it follows the key into the
    // team table of the subset, which needs the table and its columns selected, as SetUp did, but
    // not the row.
    DBS_CAccessor oTeamName(m_poSubset.get(), C_RIDER_TEAM, C_TEAM_NAME);
    ASSERT_EQ(oTeamName.GetNumRows(), 1);
    EXPECT_STREQ(oTeamName.szGet(EROW_Index, 0), "Beta");

    // A path through an int list selects the row of every element.
    m_poSubset->Clear();
    DBS_CQuery oRaces(m_poSubset.get());
    // The last step is a table const instead of a column, so the path ends at the race rows
    // themselves and can serve as a join table.
    DBS_CAccessor oRacePath(m_poDatabase.get(), C_RIDER_RACES, T_RACE | 0xFF);
    oRaces.Select(&oRacePath);
    oRaces.SelectWhereIntGreaterThan("DYN_cyclist.gene_i_age", 21); // Anna, Bert, Carla, Fritz
    oRaces.Execute(false);
    // Races appear in the order in which the passing riders first reach them, and a race shared by
    // several riders appears once. The riders stay unselected, since their table is not a join
    // table of this query.
    EXPECT_EQ(TestQ_fn_oNames(m_poSubset->GetTableSubset(2)), "R1 R3 R2");
    EXPECT_EQ(m_poSubset->GetTableSubset(0)->GetNumRows(), 0);
}

TEST_F(QueryTest, KeptConditionsRunAgainWithNewValuesIntoTheSameSortedSubset)
{
    m_poSubset->Clear();
    DBS_CQuery oQuery(m_poSubset.get());
    oQuery.SelectTable("DYN_cyclist");
    // The pointer is kept because Execute(true) leaves the node in the query's pool. After an
    // Execute(false) it would refer to a node the query has already given up.
    DBS_CCondition *poAge = oQuery.AddIntCondition("DYN_cyclist.gene_i_age", ECONDITIONTYPE_GreaterOrEqual, 27);
    oQuery.Execute(true);
    DBS_CTableSubset *poRiders = m_poSubset->GetTableSubset(0);
    EXPECT_EQ(TestQ_fn_oNames(poRiders), "Bert Fritz");
    DBS_CAccessor oWeight(m_poSubset.get(), C_RIDER_WEIGHT);
    oWeight.Sort(1);
    EXPECT_EQ(TestQ_fn_oNames(poRiders, EROW_Sort), "Fritz Bert");
    // Lowering the limit from 27 to 24 lets Carla in. The subset is not cleared in between, so
    // Bert and Fritz keep their places and Carla comes after them, while the sorted view puts her
    // first by weight without another call to Sort.
    poAge->iSet(24);
    EXPECT_EQ(oQuery.GetNumConditions(), 1);
    oQuery.Execute(false);
    EXPECT_EQ(TestQ_fn_oNames(poRiders), "Bert Fritz Carla");
    EXPECT_EQ(TestQ_fn_oNames(poRiders, EROW_Sort), "Carla Fritz Bert");
    // Without keep the pool and the root are emptied.
    EXPECT_EQ(oQuery.GetNumConditions(), 0);
    EXPECT_EQ(oQuery.GetRootOperator()->GetNumConditions(), 0);
    EXPECT_EQ(oQuery.GetRootOperator()->GetOperator(), ECONDITIONTYPE_And);
}

TEST_F(QueryTest, CountConditionsTestFreshCountsOfTheReachedRow)
{
    // Riders whose team has at least two riders.
    EXPECT_EQ(Select([](DBS_CQuery &_roQuery) {
                  // The path names the reached team, and the count is the number of riders that
                  // refer to it. Beta has Anna and Carla, which makes 2. Alpha and Gamma have one
                  // rider each.
                  _roQuery.GetRootOperator()->AddCondition(
                      _roQuery.CreateCountCondition("DYN_cyclist.fkIDteam.DYN_team", ECONDITIONTYPE_GreaterOrEqual, 2));
              }),
              "Anna Carla");
    // Column 2 is the team key and row 1 is Bert. The write changes Beta's count from 2 to 3, so
    // the next query fails if it reuses counts from the query before it.
    m_poDatabase->GetTableData(0)->GetColumn(2)->SetInt(1, 2, false); // Bert joins Beta
    EXPECT_EQ(Select([](DBS_CQuery &_roQuery) {
                  _roQuery.GetRootOperator()->Add_CountCondition("DYN_cyclist.fkIDteam.DYN_team",
                                                                 ECONDITIONTYPE_Equal, 3);
              }),
              "Anna Bert Carla");
}

TEST_F(QueryTest, PoolAndNodeLimitsAreRefusedAndLoopsEnd)
{
    m_poSubset->Clear();
    DBS_CQuery oQuery(m_poSubset.get());
    oQuery.SelectTable("DYN_cyclist");
    ui32x uiBefore = fn_uiAssertGetReportCount();
    DBS_CCondition *poRoot = oQuery.GetRootOperator();
    // The root takes no slot of the pool, since DBS_MAX_CONDITION further nodes can be created and
    // hung below it without a single report.
    for (i32x i = 0; i < DBS_MAX_CONDITION; i++)
        ASSERT_NE(poRoot->Add_iCondition("DYN_cyclist.gene_i_age", ECONDITIONTYPE_GreaterThan, 0), nullptr) << i;
    EXPECT_EQ(TestQ_fn_uiReportsSince(uiBefore), 0u);
    EXPECT_EQ(oQuery.NewCondition(), nullptr);
    EXPECT_EQ(poRoot->Add_iCondition("DYN_cyclist.gene_i_age", ECONDITIONTYPE_Equal, 0), nullptr);
    // The node added here already exists and needs no slot of the pool, so the refusal comes from
    // the limit on children alone.
    EXPECT_EQ(poRoot->AddCondition(poRoot->GetCondition(0)), nullptr); // a node holds 128 children
    EXPECT_EQ(poRoot->GetNumConditions(), DBS_MAX_CONDITION);
    EXPECT_EQ(poRoot->AddCondition(nullptr), nullptr);
    EXPECT_GE(TestQ_fn_uiReportsSince(uiBefore), 4u);
    // The refused calls must leave the tree usable. The full root still holds its tests for an age
    // above 0, which all six riders pass.
    oQuery.Execute(false);
    EXPECT_EQ(m_poSubset->GetTableSubset(0)->GetNumRows(), 6);

    // A node hung below itself evaluates to false instead of recursing for ever.
    EXPECT_EQ(Select([](DBS_CQuery &_roQuery) {
                  DBS_CCondition *poOr = _roQuery.CreateOperator(ECONDITIONTYPE_Or);
                  // The node is made its own child twice, so a walk that merely stopped at some
                  // depth would double its work at each level: 20 levels would already mean about
                  // a million visits.
                  poOr->AddCondition(poOr);
                  poOr->AddCondition(poOr);
                  _roQuery.GetRootOperator()->AddCondition(poOr);
              }),
              "");
}

TEST_F(QueryTest, MisusesAreReportedAndHandledAsDescribed)
{
    m_poSubset->Clear();
    DBS_CQuery oQuery(m_poSubset.get());
    oQuery.SelectTable("DYN_cyclist");
    ui32x uiBefore = fn_uiAssertGetReportCount();
    // A comparison is no operator for a root, so the call is reported and the root stays an And.
    EXPECT_EQ(oQuery.SetRootOperator(ECONDITIONTYPE_Equal)->GetOperator(), ECONDITIONTYPE_And);
    EXPECT_EQ(oQuery.CreateCondition("DYN_cyclist.gene_sz_name", ECONDITIONTYPE_Equal, EDATATYPE_Int, 1, 0, nullptr)
                  ->GetDataType(),
              EDATATYPE_Int); // "not a int", kept all the same
    DBS_CCondition *poWeight = oQuery.CreateFloatCondition("DYN_cyclist.gene_f_weight", ECONDITIONTYPE_LessThan, 60.0f);
    poWeight->iSet(3); // wrong setter: reported, stored
    poWeight->SetListIndex(-1);
    // Setting a list index moves a float condition to the list type, even with the index -1. The
    // text condition below keeps its type after the same call.
    EXPECT_EQ(poWeight->GetDataType(), EDATATYPE_ListFloat);
    DBS_CCondition *poName = oQuery.CreateStringCondition("DYN_cyclist.gene_sz_name", ECONDITIONTYPE_Equal, "A");
    poName->SetListIndex(0);
    EXPECT_EQ(poName->GetDataType(), EDATATYPE_String);
    oQuery.CreateIntCondition("DYN_team.gene_i_riders", ECONDITIONTYPE_Equal, 0); // another base table
    EXPECT_GE(TestQ_fn_uiReportsSince(uiBefore), 6u);

    // The conditions above were created but never hung below the root, so they filter nothing and
    // every rider is selected. Execute(false) then empties the pool but keeps the join tables.
    oQuery.Execute(false);
    uiBefore = fn_uiAssertGetReportCount();
    oQuery.SelectTable("DYN_cyclist.fkIDteam.DYN_team"); // after Execute: reported and added
    EXPECT_GE(TestQ_fn_uiReportsSince(uiBefore), 1u);
    EXPECT_EQ(oQuery.GetNumJoinTables(), 2);
    oQuery.Execute(false);
    // The second run starts again from all riders: Anna reaches Beta, Bert Alpha, Carla Beta once
    // more and Emma Gamma. Dirk and Fritz add nothing.
    EXPECT_EQ(TestQ_fn_oNames(m_poSubset->GetTableSubset(1)), "Beta Alpha Gamma");
}

TEST_F(QueryTest, ConditionNodesTravelAsHandlesThatEndWithTheirQuery)
{
    // Declared outside the block so that the number is still there once the query and its nodes
    // are gone.
    ui32x uiHandle = 0;
    {
        DBS_CQuery oQuery(m_poSubset.get());
        oQuery.SelectTable("DYN_cyclist");
        DBS_CCondition *poOr = oQuery.GetRootOperator()->Add_OperatorCondition(ECONDITIONTYPE_Or);
        uiHandle = poOr->GetHandle();
        EXPECT_NE(uiHandle, 0u);
        EXPECT_EQ(poOr->GetHandle(), uiHandle);
        EXPECT_EQ(DBS_CCondition::s_fn_poFromHandle(uiHandle), poOr);
        EXPECT_EQ(Handle_fn_eGetKind(uiHandle), Handle_eKind_DbCondition);
        // The kind is checked as well as the number: asking for a subset with a condition's handle
        // gives null, not a pointer of the wrong type.
        EXPECT_EQ(Handle_fn_pGet(uiHandle, Handle_eKind_DbSubset), nullptr);
        EXPECT_EQ(DBS_CCondition::s_fn_poFromHandle(oQuery.GetRootOperator()->GetHandle()), oQuery.GetRootOperator());
    }
    EXPECT_EQ(DBS_CCondition::s_fn_poFromHandle(uiHandle), nullptr);
}

TEST_F(QueryTest, PlainColumnTestsOfTheRootSelectWhatTheFullTreeSelects)
{
    // Enough riders for several blocks, some deleted but not purged (they read as 0).
    std::vector<TestQ_SRider> aoRiders;
    for (i32x i = 0; i < 2500; i++)
        aoRiders.push_back({"R", i % 7, 18 + (i * 13) % 20, f32x((i * 37) % 100) - 50.0f, {}});
    m_poDatabase = TestQ_fn_poMakeWorld(&aoRiders);
    DBS_CTableData *poRiders = m_poDatabase->GetTableData(0);
    for (i32x i = 0; i < 2500; i += 9)
        poRiders->DeleteRow(i, EROW_Index);
    // Row 5 is not among the deleted rows, which are multiples of 9. Its weight was 35, so it
    // would pass "greater than 10" with its old value. As not-a-number it must pass only the
    // Different test, on both ways of evaluation.
    poRiders->GetColumn(4)->SetFloat(5, std::numeric_limits<f32x>::quiet_NaN(), false);
    // The old subset was bound to the world replaced above, so a new one is needed before any
    // query runs. Riders are its single table.
    m_poSubset = std::make_unique<DBS_CDatabaseSubset>(nullptr, m_poDatabase.get(), T_RIDER | 0xFF);

    // The same tests once as children of the root (read from the column arrays) and once
    // below a nested And node (evaluated row by row); the keys selected must be the same.
    auto fn_oRun = [&](bool _bNested, const std::function<void(DBS_CCondition *)> &_fnAdd) {
        m_poSubset->Clear();
        DBS_CQuery oQuery(m_poSubset.get());
        oQuery.SelectTable("DYN_cyclist");
        DBS_CCondition *poParent = oQuery.GetRootOperator();
        // An And with one And child has the same meaning as the child alone, so a difference
        // between the two results comes from the way of evaluation, not from the logic.
        if (_bNested)
            poParent = poParent->Add_OperatorCondition(ECONDITIONTYPE_And);
        _fnAdd(poParent);
        oQuery.Execute(false);
        std::vector<i32x> aiKeys;
        DBS_CTableSubset *poTable = m_poSubset->GetTableSubset(0);
        for (i32x i = 0; i < poTable->GetNumRows(); i++)
            aiKeys.push_back(poTable->GetKeyFromIndex(i));
        return aiKeys;
    };
    const char *szTeam = "DYN_cyclist.fkIDteam";
    const char *szAge = "DYN_cyclist.gene_i_age";
    const char *szWeight = "DYN_cyclist.gene_f_weight";
    std::vector<std::function<void(DBS_CCondition *)>> aoTrees = {
        [&](DBS_CCondition *p) { p->Add_iCondition(szTeam, ECONDITIONTYPE_Equal, 3); },
        [&](DBS_CCondition *p) { p->Add_iCondition(szTeam, ECONDITIONTYPE_Equal, 0); }, // deleted rows too
        [&](DBS_CCondition *p) {
            p->Add_iCondition(szAge, ECONDITIONTYPE_LessThan, 25);
            p->Add_iCondition(szTeam, ECONDITIONTYPE_Equal, 4);
        },
        [&](DBS_CCondition *p) {
            p->Add_iCondition(szAge, ECONDITIONTYPE_GreaterOrEqual, 20);
            p->Add_iCondition(szAge, ECONDITIONTYPE_LessOrEqual, 30);
            p->Add_iCondition(szTeam, ECONDITIONTYPE_Different, 2);
        },
        [&](DBS_CCondition *p) { p->Add_fCondition(szWeight, ECONDITIONTYPE_GreaterThan, 10.0f); },
        [&](DBS_CCondition *p) { p->Add_fCondition(szWeight, ECONDITIONTYPE_Different, 0.0f); },
        [&](DBS_CCondition *p) { p->Add_fCondition(szWeight, ECONDITIONTYPE_LessOrEqual, 0.0f); },
        [&](DBS_CCondition *p) {
            // Mixes tests on the rider's own columns with one that follows a path to the team, so
            // both ways of evaluation have to work together under one root.
            p->Add_iCondition(szTeam, ECONDITIONTYPE_Equal, 1);
            p->Add_szCondition("DYN_cyclist.fkIDteam.DYN_team.gene_sz_name", ECONDITIONTYPE_Equal, "Alpha");
            p->Add_iCondition(szAge, ECONDITIONTYPE_GreaterThan, 19);
        },
    };
    for (size_t t = 0; t < aoTrees.size(); t++)
    {
        std::vector<i32x> aiPlain = fn_oRun(false, aoTrees[t]);
        EXPECT_EQ(aiPlain, fn_oRun(true, aoTrees[t])) << "tree " << t;
        // Two empty results would also be equal, so each tree must select something for the
        // comparison to mean anything.
        EXPECT_FALSE(aiPlain.empty()) << "tree " << t;
    }
}
