// Tests of table and database subsets: selection order, the three row numberings, column
// selection, local sort order, and how a subset follows its parent's additions, purges,
// reloads and destruction.
#include "databaseserver/DBS_DatabaseSubset.h"
#include "databaseserver/tests/test_accessor_fixture.h"
#include "data/ChunkFile.h"

// Checks that table subsets, which hold a choice of rows and columns over a parent, stay
// consistent with that parent. Each test starts from a fresh world, selects rows by their parent
// index and reads them back by name, key or position. A row has a local index in selection order,
// a global index in the parent and a key, and a sorted subset adds a position of its own. Later
// tests change, purge, reload, clear or destroy the parent and then look at the subset again,
// which goes on using the parent's data.
class SubsetTest : public ::testing::Test
{
protected:
    void SetUp() override { m_poDatabase = TestQ_fn_poMakeWorld(); }
    // The rows are indices in the parent's rider table and are selected in the order given. An
    // empty list gives a subset with all columns and no rows.
    std::unique_ptr<DBS_CDatabaseSubset> MakeRiderSubset(std::initializer_list<i32x> _aiRows)
    {
        auto poSubset = std::make_unique<DBS_CDatabaseSubset>(nullptr, m_poDatabase.get(), T_RIDER | 0xFF);
        for (i32x iRow : _aiRows)
            poSubset->GetTableSubset(0)->SelectRow(iRow);
        return poSubset;
    }
    std::unique_ptr<DBS_CDatabaseData> m_poDatabase;
};

TEST_F(SubsetTest, TablesAreSelectedOnceAndStartWithTheKeyColumnAndNoRow)
{
    DBS_CDatabaseSubset oSubset(nullptr, m_poDatabase.get());
    EXPECT_EQ(oSubset.GetDatabaseType(), EDATABASETYPE_Subset);
    // SelectTable returns the slot in the subset, numbered by order of selection. Selecting the
    // table again returns the same slot and adds nothing.
    EXPECT_EQ(oSubset.SelectTable("DYN_team"), 0);
    EXPECT_EQ(oSubset.SelectTable("DYN_cyclist"), 1);
    EXPECT_EQ(oSubset.SelectTable("DYN_team"), 0);
    oSubset.SelectTableId(T_TEAM | 0xFF);
    EXPECT_EQ(oSubset.GetNumTables(), 2);
    EXPECT_EQ(oSubset.GetNumTableSlots(), 4);
    EXPECT_EQ(oSubset.SelectTable("DYN_nothing"), -1);
    DBS_CTableSubset *poTeams = oSubset.GetTableSubset(0);
    EXPECT_EQ(poTeams->GetNumColumns(), 1);
    EXPECT_STREQ(poTeams->GetColumnName(0), "IDteam");
    EXPECT_EQ(poTeams->GetNumRows(), 0);
    EXPECT_EQ(oSubset.GetTableByName("DYN_cyclist"), oSubset.GetTableSubset(1));
    // The lookup ignores the column part of the id, whereas SelectTableId below refuses an id
    // whose low byte is not 0xFF.
    EXPECT_EQ(oSubset.GetTable(T_TEAM | 2), poTeams);

    ui32x uiBefore = fn_uiAssertGetReportCount();
    EXPECT_EQ(oSubset.GetTableSubset(2), nullptr);
    EXPECT_EQ(oSubset.GetTableSubset(-1), nullptr);
    EXPECT_EQ(oSubset.SelectColumn(T_STATE | 1), -1); // table not selected
    oSubset.SelectTableId(T_STATE | 1);                // not a table const
    EXPECT_EQ(oSubset.GetNumTables(), 2);
    EXPECT_GE(TestQ_fn_uiReportsSince(uiBefore), 4u);

    // The result is the number of columns selected so far: the key column plus this one makes 2,
    // and all columns of the team table make 4.
    EXPECT_EQ(oSubset.SelectColumn(C_TEAM_STATE), 2);
    EXPECT_EQ(oSubset.SelectAllColumns(T_TEAM | 0xFF), 4);
    EXPECT_STREQ(poTeams->GetColumnName(1), "fkIDteam_state"); // order of first selection

    auto poWhole = MakeRiderSubset({});
    EXPECT_EQ(poWhole->GetTableSubset(0)->GetNumColumns(), 7);
    EXPECT_EQ(poWhole->GetTableSubset(0)->GetNumRows(), 0);
    poWhole->SelectAllRows(T_RIDER | 0xFF);
    EXPECT_EQ(TestQ_fn_oNames(poWhole->GetTableSubset(0)), "Anna Bert Carla Dirk Emma Fritz");
    // Clear drops the rows but keeps the chosen columns, so the subset can be filled again at
    // once.
    poWhole->Clear();
    EXPECT_EQ(poWhole->GetTableSubset(0)->GetNumRows(), 0);
    EXPECT_EQ(poWhole->GetTableSubset(0)->GetNumColumns(), 7);
    poWhole->SelectAllRows(T_RIDER | 0xFF);
    EXPECT_EQ(poWhole->GetTableSubset(0)->GetNumRows(), 6);
}

TEST_F(SubsetTest, RowsKeepTheirFirstSelectionOrderAndConvertBetweenKinds)
{
    // Row 2 is given twice and keeps its first place, so local indices 0, 1 and 2 are Fritz, Carla
    // and Emma.
    auto poSubset = MakeRiderSubset({5, 2, 4, 2});
    DBS_CTableSubset *poRiders = poSubset->GetTableSubset(0);
    EXPECT_EQ(poRiders->GetNumRows(), 3);
    EXPECT_EQ(TestQ_fn_oNames(poRiders), "Fritz Carla Emma");
    // In this world a key is the parent row plus 1. Local index 0 is Fritz, parent row 5, hence
    // key 6. Going back, key 5 is Emma at local index 2. A failed conversion gives -1 for an index
    // but 0 for a key. Parent row 0 still has its key 1 although Anna is not selected.
    struct SCase
    {
        i32x m_iRow;
        EROW m_eFrom, m_eTo;
        i32x m_iExpected;
    } a_oCases[] = {
        {0, EROW_Index, EROW_Key, 6},         {1, EROW_Index, EROW_GlobalIndex, 2}, {5, EROW_Key, EROW_Index, 2},
        {4, EROW_GlobalIndex, EROW_Index, 2}, {4, EROW_GlobalIndex, EROW_Key, 5},   {0, EROW_GlobalIndex, EROW_Key, 1},
        {0, EROW_GlobalIndex, EROW_Index, -1}, // Anna is not selected
        {3, EROW_Index, EROW_Key, 0},          // beyond the selection
        {9, EROW_GlobalIndex, EROW_Index, -1}, // beyond the parent
    };
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(poRiders->GetRow(roCase.m_iRow, roCase.m_eFrom, roCase.m_eTo), roCase.m_iExpected)
            << roCase.m_iRow << " " << roCase.m_eFrom << "->" << roCase.m_eTo;
    EXPECT_TRUE(poRiders->IsKey(3));
    EXPECT_FALSE(poRiders->IsKey(1));
    // IsRowSelected takes a parent row, whereas IsKey above takes a key: 4 is Emma's row and 0 is
    // Anna's.
    EXPECT_TRUE(poRiders->IsRowSelected(4));
    EXPECT_FALSE(poRiders->IsRowSelected(0));
    DBS_CCell oCell;
    poRiders->GetCellFromKey(1, 1, oCell); // an unselected row is still reached by key
    EXPECT_STREQ(oCell.szGet(), "Anna");
    poRiders->GetCell(1, 3, oCell); // but not by a local index beyond the selection
    EXPECT_FALSE(oCell.IsValid());

    // Accessors read a subset like a table, following keys into selected tables only.
    DBS_CAccessor oName(poSubset.get(), C_RIDER_NAME);
    EXPECT_EQ(oName.GetNumRows(), 3);
    EXPECT_STREQ(oName.szGet(EROW_Index, 1), "Carla");
    EXPECT_EQ(oName.szFind(EROW_Key, "Emma"), 5);
    EXPECT_EQ(oName.szFind(EROW_Key, "Anna"), -1);
    DBS_CAccessor oAge(poSubset.get(), C_RIDER_AGE);
    // The sum runs over the three selected riders, not over the whole parent table.
    EXPECT_EQ(oAge.iGet(EROW_Sum, 0), 27 + 24 + 19);
    // Carla's team key is there, but the team table is not part of this subset yet, so the path
    // ends in the empty text. Selecting the table and its columns is enough to read "Beta", with
    // no team row selected.
    EXPECT_STREQ(DBS_CAccessor(poSubset.get(), C_RIDER_TEAM, C_TEAM_NAME).szGet(EROW_Index, 1), "");
    poSubset->SelectTable("DYN_team");
    poSubset->SelectAllColumns(T_TEAM | 0xFF);
    EXPECT_STREQ(DBS_CAccessor(poSubset.get(), C_RIDER_TEAM, C_TEAM_NAME).szGet(EROW_Index, 1), "Beta");
}

TEST_F(SubsetTest, ColumnsAreChosenByNamePrefixOrStarInParentOrder)
{
    DBS_CDatabaseSubset oSubset(nullptr, m_poDatabase.get());
    oSubset.SelectTable("DYN_cyclist");
    DBS_CTableSubset *poRiders = oSubset.GetTableSubset(0);
    // The key column is already in place from SelectTable, so the matching columns follow it in
    // parent order. The team key is asked for later and goes to the end, at local index 6,
    // although it is column 2 in the parent.
    poRiders->SelectColumns("gene_*");
    poRiders->SelectColumns("fkIDteam");
    std::string oNames;
    for (i32x c = 0; c < poRiders->GetNumColumns(); c++)
        oNames += std::string(poRiders->GetColumnName(c)) + " ";
    EXPECT_EQ(oNames, "IDcyclist gene_sz_name gene_i_age gene_f_weight gene_il_races gene_fl_times fkIDteam ");
    EXPECT_EQ(poRiders->GetColumnIndex("fkIDteam"), 6);
    EXPECT_EQ(poRiders->GetColumnIndexFromId(2), 6);
    EXPECT_EQ(poRiders->GetColumnId(6), 2);
    EXPECT_EQ(poRiders->GetGlobalColumnIndex(6), 2);
    EXPECT_EQ(poRiders->GetColumnDataType(3), EDATATYPE_Float);
    // All seven columns are selected by now, so the star finds nothing to add and the order stays
    // as it is.
    poRiders->SelectColumns("*");
    EXPECT_EQ(poRiders->GetNumColumns(), 7);
    ui32x uiBefore = fn_uiAssertGetReportCount();
    poRiders->SelectColumns("gene_nothing");
    poRiders->SelectColumns("");
    EXPECT_EQ(poRiders->GetColumnDataType(7), EDATATYPE_Unknown);
    EXPECT_EQ(poRiders->GetColumnIndex("gene_nothing", true), -1);
    EXPECT_GE(TestQ_fn_uiReportsSince(uiBefore), 3u);
    EXPECT_EQ(poRiders->GetNumColumns(), 7);
}

TEST_F(SubsetTest, SortedSubsetKeepsALocalOrderConsistentWithTheParentOrder)
{
    auto poSubset = MakeRiderSubset({1, 4, 0});
    DBS_CTableSubset *poRiders = poSubset->GetTableSubset(0);
    DBS_CAccessor oWeight(poSubset.get(), C_RIDER_WEIGHT);
    oWeight.Sort(1);
    EXPECT_EQ(TestQ_fn_oNames(poRiders, EROW_Sort), "Emma Anna Bert");
    poRiders->SelectRow(2); // Carla, the lightest, shows last until the maps are rebuilt
    EXPECT_EQ(TestQ_fn_oNames(poRiders, EROW_Sort), "Emma Anna Bert Carla");
    poRiders->BuildSortMaps();
    EXPECT_EQ(TestQ_fn_oNames(poRiders, EROW_Sort), "Carla Emma Anna Bert");
    // The maps from index to position and back must be inverses of each other. Each row is sent
    // through both and has to return to where it started.
    for (i32x i = 0; i < poRiders->GetNumRows(); i++)
        EXPECT_EQ(poRiders->GetRow(poRiders->GetRow(i, EROW_Index, EROW_Sort), EROW_Sort, EROW_Index), i);
    EXPECT_FLOAT_EQ(oWeight.fGet(EROW_Sort, 3), 70.0f);
    // Out-of-range sorted positions are clamped to the nearest end.
    EXPECT_EQ(poRiders->GetIndexFromSorted(-3), poRiders->GetIndexFromSorted(0));
    EXPECT_EQ(poRiders->GetIndexFromSorted(99), poRiders->GetIndexFromSorted(3));
    // The parent's own order is untouched by the subset's sort.
    EXPECT_EQ(TestQ_fn_oNames(m_poDatabase->GetTableData(0), EROW_Index), "Anna Bert Carla Dirk Emma Fritz");
}

TEST_F(SubsetTest, SubsetFollowsRowsAddedToAndPurgedFromItsParent)
{
    auto poSubset = MakeRiderSubset({1, 3, 5});
    DBS_CTableSubset *poRiders = poSubset->GetTableSubset(0);
    DBS_CTableData *poParent = m_poDatabase->GetTableData(0);
    DBS_CAccessor oName(poSubset.get(), C_RIDER_NAME);
    oName.Sort(-1);
    EXPECT_EQ(TestQ_fn_oNames(poRiders, EROW_Sort), "Fritz Dirk Bert");

    // A row added to the parent directly does not join the subset. A row added through the subset,
    // as below, goes into the parent and is selected as well, which brings the parent from 6 to 8
    // rows.
    i32x iParentRow = poParent->AddRow(EROW_Index, 0);
    poParent->GetColumn(1)->SetString(iParentRow, "Gus", false);
    EXPECT_EQ(poRiders->GetNumRows(), 3);
    EXPECT_FALSE(poRiders->IsRowSelected(iParentRow));
    i32x iLocal = poRiders->AddRow(EROW_Index, 0);
    EXPECT_EQ(iLocal, 3);
    EXPECT_EQ(poParent->GetNumRows(), 8);
    EXPECT_TRUE(oName.szSet(EROW_Index, iLocal, "Hans"));
    // As with SelectRow, a new row stands last in the sorted view until the order is built again.
    // By descending name Hans would come second.
    EXPECT_EQ(TestQ_fn_oNames(poRiders, EROW_Sort), "Fritz Dirk Bert Hans");

    poParent->DeleteRow(2, EROW_Key); // Bert, selected
    poParent->DeleteRow(1, EROW_Key); // Anna, not selected
    poRiders->DeleteRow(0, EROW_Sort); // Fritz, through the subset's own order
    // The rows are removed here in one go, and the parent's indices change with them. The subset
    // has to drop Bert and Fritz and also renumber its other rows, even for Anna, who was never
    // selected.
    poParent->DeleteNow();
    EXPECT_EQ(poParent->GetNumRows(), 5);
    EXPECT_EQ(TestQ_fn_oNames(poRiders), "Dirk Hans");
    EXPECT_EQ(TestQ_fn_oNames(poRiders, EROW_Sort), "Dirk Hans");
    for (i32x i = 0; i < poRiders->GetNumRows(); i++)
    {
        // Checks both directions after the purge: the stored parent row must hold the same key as
        // the local row, and looking that parent row up must lead back to the local index.
        i32x iGlobal = poRiders->GetGlobalIndex(i);
        EXPECT_EQ(poParent->GetKeyFromIndex(iGlobal), poRiders->GetKeyFromIndex(i));
        EXPECT_EQ(poRiders->GetRow(iGlobal, EROW_GlobalIndex, EROW_Index), i);
    }
    EXPECT_STREQ(oName.szGet(EROW_Key, 4), "Dirk");
    EXPECT_FALSE(poRiders->IsKey(6));
    // The purged subset goes on selecting and sorting.
    poRiders->SelectRow(poParent->GetIndexFromKey(7)); // Gus
    oName.Sort(1);
    EXPECT_EQ(TestQ_fn_oNames(poRiders, EROW_Sort), "Dirk Gus Hans");
}

namespace
{
// Saves a database into a memory file and returns its bytes. They are copied before the file is
// closed, so the result does not depend on the buffer of oSave.
std::vector<ui8x> fn_oSaveToMemory(DBS_CDatabase &_roDatabase)
{
    Chk_CSave oSave;
    oSave.vOpenFile("memory.cdb", false, true);
    _roDatabase.SaveChunks(oSave);
    const ui8x *pData = static_cast<const ui8x *>(oSave.pGetMemoryBuffer());
    std::vector<ui8x> oBytes(pData, pData + oSave.uiGetSize());
    oSave.vCloseFile();
    return oBytes;
}
} // namespace

TEST_F(SubsetTest, AReloadShowsTheWholeTableWhereTheWholeTableWasShown)
{
    std::vector<TestQ_SRider> aoRiders = {{"X", 1, 20, 1.0f, {}}, {"Y", 2, 21, 2.0f, {}}, {"Z", 1, 22, 3.0f, {}}};
    auto poOther = TestQ_fn_poMakeWorld(&aoRiders);
    std::vector<ui8x> oFile = fn_oSaveToMemory(*poOther);

    // Two subsets see the same reload. The first shows the whole table and must show all the new
    // rows afterwards. The second shows rows 0 and 2, which mean nothing in the new data, so it
    // must come back empty.
    auto poAll = MakeRiderSubset({});
    poAll->SelectAllRows(T_RIDER | 0xFF);
    auto poSome = MakeRiderSubset({0, 2});
    DBS_CAccessor oWeight(poSome.get(), C_RIDER_WEIGHT);
    // Sorting before the reload gives the subset an order made for the old rows. Selecting and
    // sorting again afterwards shows that nothing of it is left.
    oWeight.Sort(1);
    ASSERT_TRUE(m_poDatabase->LoadFromMemory(oFile.data(), ui32x(oFile.size())));
    EXPECT_EQ(TestQ_fn_oNames(poAll->GetTableSubset(0)), "X Y Z");
    EXPECT_EQ(poSome->GetTableSubset(0)->GetNumRows(), 0);
    poSome->GetTableSubset(0)->SelectRow(2);
    oWeight.Sort(-1);
    EXPECT_EQ(TestQ_fn_oNames(poSome->GetTableSubset(0), EROW_Sort), "Z");
}

TEST_F(SubsetTest, ASubsetOutlivingItsParentIsUnboundAndHarmless)
{
    auto poSubset = MakeRiderSubset({0, 1});
    DBS_CTableSubset *poRiders = poSubset->GetTableSubset(0);
    DBS_CAccessor oName(poSubset.get(), C_RIDER_NAME);
    // The parent goes first while the subset and an accessor still refer to it. From here on reads
    // give empty or unknown results and AddRow gives -1.
    m_poDatabase.reset();
    EXPECT_STREQ(poRiders->GetName(), "");
    EXPECT_EQ(poRiders->GetTableData(), nullptr);
    EXPECT_EQ(poRiders->GetColumnDataType(0), EDATATYPE_Unknown);
    EXPECT_STREQ(oName.szGet(EROW_Index, 0), "");
    EXPECT_EQ(poRiders->AddRow(EROW_Index, 0), -1);
    // These last calls have no result to compare: the test passes if selecting, clearing and
    // destroying without a parent do not crash.
    poRiders->SelectAllRows();
    poRiders->Clear(true);
    poSubset.reset();
}

TEST_F(SubsetTest, ClearingASubsetClearsTheSubsetsBuiltOnIt)
{
    auto poOuter = MakeRiderSubset({});
    poOuter->SelectAllRows(T_RIDER | 0xFF);
    // The parent of this subset is itself a subset, so the rows selected below are indices in
    // poOuter. That one holds all riders in table order, which makes index 4 Emma and index 1
    // Bert.
    DBS_CDatabaseSubset oInner(nullptr, poOuter.get(), T_RIDER | 0xFF);
    oInner.GetTableSubset(0)->SelectRow(4);
    oInner.GetTableSubset(0)->SelectRow(1);
    EXPECT_EQ(TestQ_fn_oNames(oInner.GetTableSubset(0)), "Emma Bert");
    EXPECT_STREQ(DBS_CAccessor(&oInner, C_RIDER_NAME).szGet(EROW_Key, 2), "Bert");
    // The inner rows are indices into the outer selection, so once that is emptied they would
    // point at nothing and must go too. After the outer one is filled again, the inner one accepts
    // new rows.
    poOuter->Clear();
    EXPECT_EQ(poOuter->GetTableSubset(0)->GetNumRows(), 0);
    EXPECT_EQ(oInner.GetTableSubset(0)->GetNumRows(), 0);
    poOuter->SelectAllRows(T_RIDER | 0xFF);
    oInner.GetTableSubset(0)->SelectRow(2);
    EXPECT_EQ(TestQ_fn_oNames(oInner.GetTableSubset(0)), "Carla");
}
