// Tests of columns and data tables: typed cells, text and list slots, keys and their reuse,
// two-step deletion, sorting and shuffling, row kinds, count arrays and row copies.
#include "test_database_fixture.h"
#include "basic/Assert.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace
{
// One table with key, int, float, text and both list columns, and no rows.
struct TableTest : ::testing::Test
{
    std::unique_ptr<DBS_CDatabaseData> m_poDatabase = std::make_unique<DBS_CDatabaseData>(nullptr);
    // Borrowed from m_poDatabase, so the pointer dangles once the database is destroyed, as
    // happens at the end of the last test.
    DBS_CTableData *m_poTable = nullptr;

    // The position in this list is the number that Column() takes: 0 is the key, 1 int, 2 float, 3
    // text, 4 the int list and 5 the float list.
    void SetUp() override
    {
        m_poDatabase->AllocateTables(1);
        m_poDatabase->SetNumOriginalTables(4);
        m_poTable = Test_fn_poDefineTable(*m_poDatabase, 0, "T", 1,
                                          {{"ID", EDATATYPE_Int, 0},
                                           {"i", EDATATYPE_Int, 1},
                                           {"f", EDATATYPE_Float, 2},
                                           {"s", EDATATYPE_String, 3},
                                           {"li", EDATATYPE_ListInt, 4},
                                           {"lf", EDATATYPE_ListFloat, 5}});
    }
    DBS_CColumn *Column(i32x _iIndex) { return m_poTable->GetColumn(_iIndex); }
    // Passing key 0 lets the table choose, so on a table without rows the row at index i gets key
    // i + 1. Several tests rely on that offset.
    void AddRows(i32x _iCount)
    {
        for (i32x i = 0; i < _iCount; i++)
            m_poTable->AddRow(EROW_Index, 0);
    }
    // Element i is the sorted position of row i, not the row found at position i. With the values
    // 3, 1, 2 sorted upwards the result is {2, 0, 1}, because row 0 comes last.
    std::vector<i32x> SortedPositions()
    {
        std::vector<i32x> oPositions;
        for (i32x i = 0; i < m_poTable->GetNumRows(); i++)
            oPositions.push_back(m_poTable->GetSortedFromIndex(i));
        return oPositions;
    }
};
} // namespace

TEST_F(TableTest, NewRowReadsZeroEmptyTextAndEmptyLists)
{
    AddRows(40); // past the first growth of 32 rows
    // The two rows lie on either side of the growth, so both the first storage and the added part
    // must read as cleared.
    for (i32x r : {0, 39})
    {
        EXPECT_EQ(Column(1)->GetInt(r), 0);
        EXPECT_EQ(Column(2)->GetFloat(r), 0.0f);
        EXPECT_STREQ(Column(3)->GetString(r), "");
        EXPECT_EQ(Column(4)->GetListSize(r), 0);
        EXPECT_EQ(Column(5)->GetListSize(r), 0);
    }
    EXPECT_EQ(m_poTable->GetKeyFromIndex(39), 40);
}

TEST_F(TableTest, TextSlotsGrowOnlyAndMovedTextsLeaveOthersIntact)
{
    AddRows(3);
    DBS_CColumn *poText = Column(3);
    // Six characters and the terminator make the slot of 7 that GetListSize reports below.
    poText->SetString(0, "sixsix", false);
    poText->SetString(1, "other", false);
    poText->SetString(0, "abc", false);
    EXPECT_STREQ(poText->GetString(0), "abc");
    EXPECT_EQ(poText->GetListSize(0), 7) << "a shorter text keeps the larger slot";
    // This text no longer fits in 7 bytes, so the slot has to grow, and the text of row 1 must
    // come through that unchanged.
    poText->SetString(0, "a much longer text", false);
    EXPECT_STREQ(poText->GetString(0), "a much longer text");
    EXPECT_STREQ(poText->GetString(1), "other");

    std::string oLong(300, 'x');
    poText->SetString(2, oLong.c_str(), false);
    EXPECT_EQ(std::string(poText->GetString(2)), oLong);

    // A text taken from the same pool survives the pool moving while it is stored.
    for (i32x i = 0; i < 20; i++)
    {
        // The text is copied into a std::string first, because the pointer from GetString may no
        // longer be valid after the next SetString on this column.
        std::string oExpected = poText->GetString(2);
        poText->SetString(1, poText->GetString(2), false);
        // Row 2 gets one character longer in each round, from 300 up to 320, so its slot is
        // outgrown again and again while row 1 takes the previous text.
        poText->SetString(2, (oExpected + "y").c_str(), false);
        ASSERT_EQ(std::string(poText->GetString(1)), oExpected);
    }
}

TEST_F(TableTest, ListsKeepElementsWhenTheyGrowAndRefuseElementsOutside)
{
    AddRows(2);
    DBS_CColumn *poInts = Column(4);
    poInts->SetListSize(0, 2, false);
    poInts->SetListInt(0, 0, 7, false);
    poInts->SetListInt(0, 1, 8, false);
    poInts->SetListSize(1, 1, false);
    poInts->SetListInt(1, 0, 99, false);
    // Growing from 2 to 300 elements has to keep 7 and 8, give zeros for the new elements and
    // leave the list of row 1 alone.
    poInts->SetListSize(0, 300, false);
    EXPECT_EQ(poInts->GetListInt(0, 0), 7);
    EXPECT_EQ(poInts->GetListInt(0, 1), 8);
    EXPECT_EQ(poInts->GetListInt(0, 299), 0);
    EXPECT_EQ(poInts->GetListInt(1, 0), 99);

    // After shrinking to one element, index 1 lies outside the list: writing it is refused and
    // reading it gives 0, although 8 was stored there before.
    poInts->SetListSize(0, 1, false);
    EXPECT_EQ(poInts->GetListSize(0), 1);
    EXPECT_FALSE(poInts->SetListInt(0, 1, 5, false)) << "element beyond the list";
    EXPECT_FALSE(poInts->SetListInt(0, -1, 5, false));
    EXPECT_EQ(poInts->GetListInt(0, 1), 0);
    EXPECT_EQ(poInts->GetListInt(1, 0), 99);
    EXPECT_FALSE(poInts->SetListSize(0, -4, false));

    DBS_CColumn *poFloats = Column(5);
    poFloats->SetListSize(1, 2, false);
    poFloats->SetListFloat(1, 1, 2.5f, false);
    EXPECT_EQ(poFloats->GetListFloat(1, 1), 2.5f);
}

// A setter must match the column type exactly and returns false otherwise, while GetInt and
// GetFloat accept either number type and convert.
TEST_F(TableTest, SettersOfTheWrongTypeWriteNothingAndReadersConvertNumbers)
{
    AddRows(1);
    EXPECT_FALSE(Column(3)->SetInt(0, 5, false));
    EXPECT_FALSE(Column(1)->SetString(0, "x", false));
    EXPECT_FALSE(Column(1)->SetFloat(0, 1.0f, false));
    EXPECT_FALSE(Column(5)->SetListInt(0, 0, 1, false));
    EXPECT_EQ(Column(1)->GetInt(0), 0);

    // Conversion cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. The value 3e9 exceeds the
    // int range, where a bare C++ cast is undefined, and must stop at the largest int.
    struct
    {
        f32x m_fValue;
        i32x m_iExpected;
    } a_oCases[] = {{2.9f, 2}, {-2.9f, -2}, {0.0f, 0}, {3e9f, 0x7FFFFFFF}};
    for (auto &roCase : a_oCases)
    {
        Column(2)->SetFloat(0, roCase.m_fValue, false);
        EXPECT_EQ(Column(2)->GetInt(0), roCase.m_iExpected) << roCase.m_fValue;
    }
    Column(1)->SetInt(0, -7, false);
    EXPECT_EQ(Column(1)->GetFloat(0), -7.0f);
    // Rows out of range are clamped for setters and answered neutrally by readers.
    EXPECT_TRUE(Column(1)->SetInt(5, 11, false));
    // The table has a single row, so the write to row 5 landed in row 0. Reading row 5 is not
    // clamped and gives 0 instead of 11.
    EXPECT_EQ(Column(1)->GetInt(0), 11);
    EXPECT_EQ(Column(1)->GetInt(5), 0);
    EXPECT_STREQ(Column(3)->GetString(-1), "");
}

TEST_F(TableTest, CompareRowsGivesTheSignForEveryType)
{
    AddRows(2);
    // With the two extreme ints, a comparison made by subtraction would overflow and give the
    // wrong sign. The smallest int is written as a difference because 2147483648 itself does not
    // fit in an int.
    Column(1)->SetInt(0, -2147483647 - 1, false);
    Column(1)->SetInt(1, 2147483647, false);
    // The values differ by 0.75, so a comparison that cut their difference to an int would call
    // them equal.
    Column(2)->SetFloat(0, -0.5f, false);
    Column(2)->SetFloat(1, 0.25f, false);
    // The first byte is 233 and 'z' is 122, so this text sorts after "zoo". Read as signed char it
    // would be -23 and sort before it.
    Column(3)->SetString(0, "\xE9t\xE9", false); // bytes above 127 compare as unsigned
    Column(3)->SetString(1, "zoo", false);
    EXPECT_LT(m_poTable->CompareRows(1, 0, 1), 0);
    EXPECT_GT(m_poTable->CompareRows(1, 1, 0), 0);
    EXPECT_EQ(m_poTable->CompareRows(2, 0, 1), -1);
    EXPECT_EQ(m_poTable->CompareRows(2, 1, 1), 0);
    EXPECT_GT(m_poTable->CompareRows(3, 0, 1), 0);
    EXPECT_EQ(m_poTable->CompareRows(4, 0, 1), 0);
}

TEST_F(TableTest, KeysAreChosenAndReusedAsTheTableSays)
{
    // Rows added with key 0 get 1, 2, 3 and so on. In the third case the keys are 1, 2, 3 and 10:
    // the last key is 10, yet the next chosen key is 4, the lowest free one. In the fourth case
    // nothing is left, so the last key falls to 0 and numbering starts again at 1.
    struct
    {
        const char *m_szCase;
        std::vector<i32x> m_oAddKeys;    // keys given to AddRow (0 = choose)
        std::vector<i32x> m_oDeleteKeys; // then deleted and purged
        i32x m_iExpectedLast;
        i32x m_iExpectedNext; // key of a following AddRow(0)
    } a_oCases[] = {
        {"reuse a purged key", {0, 0, 0}, {2}, 3, 2},
        {"deleting the last key lowers it", {0, 0, 0}, {3}, 2, 3},
        {"lowest free key below a given key", {0, 0, 0, 10}, {}, 10, 4},
        {"deleting down to nothing", {0, 0}, {1, 2}, 0, 1},
    };
    for (auto &roCase : a_oCases)
    {
        // Each case has its own database, so the keys of one case cannot influence the choice in
        // the next.
        DBS_CDatabaseData oDatabase(nullptr);
        oDatabase.AllocateTables(1);
        oDatabase.SetNumOriginalTables(1);
        DBS_CTableData *poTable = Test_fn_poDefineTable(oDatabase, 0, "K", 1, {{"ID", EDATATYPE_Int, 0}});
        for (i32x iKey : roCase.m_oAddKeys)
            poTable->AddRow(EROW_Key, iKey);
        for (i32x iKey : roCase.m_oDeleteKeys)
            poTable->DeleteRow(iKey, EROW_Key);
        // DeleteRow has only marked the rows. The keys can be given out again after this purge.
        poTable->DeleteNow();
        // The last key is read before the AddRow below, which may change it.
        EXPECT_EQ(poTable->GetLastKey(), roCase.m_iExpectedLast) << roCase.m_szCase;
        EXPECT_EQ(poTable->AddRow(EROW_Key, 0), roCase.m_iExpectedNext) << roCase.m_szCase;
    }
}

// A refused AddRow returns a negative number and must leave the table as it was, with two rows and
// key 2 still leading to index 1.
TEST_F(TableTest, KeysInUseNegativeOrAbsurdAreRefused)
{
    AddRows(2);
    EXPECT_LT(m_poTable->AddRow(EROW_Index, 2), 0);
    EXPECT_LT(m_poTable->AddRow(EROW_Index, -3), 0);
    EXPECT_LT(m_poTable->AddRow(EROW_Index, 0x7FFFFFF0), 0);
    EXPECT_EQ(m_poTable->GetNumRows(), 2);
    EXPECT_EQ(m_poTable->GetIndexFromKey(2), 1);
}

TEST_F(TableTest, RowKindsConvertAndUnusedKeysGiveNoRow)
{
    AddRows(6);
    m_poTable->DeleteRow(5, EROW_Key);
    // The remaining keys 1, 2, 3, 4, 6 now stand at indexes 0 to 4, so key 6 has moved from index
    // 5 to 4.
    m_poTable->DeleteNow();
    // Sorting the keys downwards gives 6, 4, 3, 2, 1. Position 0 is therefore key 6, and index 1,
    // which holds key 2, is at position 3.
    m_poTable->SortByColumn(0, -1);
    // A failed lookup gives -1 when an index is asked for but 0 when a key is asked for, since 0
    // is never a row's key.
    EXPECT_EQ(m_poTable->GetRow(5, EROW_Key, EROW_Index), -1);
    EXPECT_EQ(m_poTable->GetRow(5, EROW_Key, EROW_Key), 0);
    EXPECT_EQ(m_poTable->GetRow(6, EROW_Key, EROW_Index), 4);
    EXPECT_EQ(m_poTable->GetRow(0, EROW_Sort, EROW_Key), 6);
    EXPECT_EQ(m_poTable->GetRow(1, EROW_Index, EROW_Sort), 3);
    EXPECT_EQ(m_poTable->GetRow(2, EROW_GlobalIndex, EROW_Key), 3);
    DBS_CCell oCell;
    // A cell for an unused key is bound to no row. It can still be read, giving neutral values,
    // and it refuses writes.
    m_poTable->GetCellFromKey(3, 5, oCell);
    EXPECT_EQ(oCell.m_iRowIndex, -1);
    EXPECT_EQ(oCell.iGet(), 0);
    EXPECT_EQ(oCell.fGet(), 0.0f);
    EXPECT_STREQ(oCell.szGet(), "");
    EXPECT_FALSE(oCell.szSet("ignored"));
}

TEST_F(TableTest, DeletionMarksFirstAndPurgeKeepsOrderValuesSortAndCounts)
{
    AddRows(5);
    const char *a_szNames[] = {"r0", "r1", "r2", "r3", "r4"};
    for (i32x i = 0; i < 5; i++)
    {
        // The values run from 50 down to 46, so the sorted order is the reverse of the row order
        // and a mix-up of the two would show.
        Column(1)->SetInt(i, 50 - i, false);
        Column(3)->SetString(i, a_szNames[i], false);
        Column(4)->SetListSize(i, 1, false);
        Column(4)->SetListInt(i, 0, i, false);
    }
    m_poTable->SortByColumn(1, 1); // sorted order: rows 4, 3, 2, 1, 0
    m_poTable->ResetCount();
    // Row i is counted i times, which gives every row a count of its own to recognise after the
    // purge.
    for (i32x i = 0; i < 5; i++)
        for (i32x n = 0; n < i; n++)
            m_poTable->IncrementCount(i, EROW_Index);

    m_poTable->DeleteRow(1, EROW_Index);
    m_poTable->DeleteRow(4, EROW_Key); // row 3
    m_poTable->DeleteRow(1, EROW_Index); // already marked: nothing more
    EXPECT_EQ(m_poTable->GetNumRows(), 5) << "rows stay until DeleteNow";
    // Deleting row 1 a second time did not raise the number, which stays at 2.
    EXPECT_EQ(m_poTable->GetNumRowsToBeDeleted(), 2);
    EXPECT_TRUE(m_poTable->IsRowDeleted(1));
    // A marked row is already hidden from key lookups and text reads, although it still takes up
    // an index.
    EXPECT_FALSE(m_poTable->IsKey(2));
    EXPECT_STREQ(Column(3)->GetString(1), "");

    m_poTable->DeleteNow();
    ASSERT_EQ(m_poTable->GetNumRows(), 3);
    const i32x a_iKeys[] = {1, 3, 5};
    const char *a_szLeft[] = {"r0", "r2", "r4"};
    // The old rows 0, 2 and 4 have closed up to 0, 1 and 2. Row i was row 2 * i before, which is
    // the value expected for its list element and its count.
    for (i32x i = 0; i < 3; i++)
    {
        EXPECT_EQ(m_poTable->GetKeyFromIndex(i), a_iKeys[i]);
        EXPECT_EQ(m_poTable->GetIndexFromKey(a_iKeys[i]), i);
        EXPECT_STREQ(Column(3)->GetString(i), a_szLeft[i]);
        EXPECT_EQ(Column(4)->GetListInt(i, 0), 2 * i);
        EXPECT_EQ(m_poTable->GetCount(i, EROW_Index), 2 * i);
    }
    // Old row 4 held the lowest value, 46, and still sorts first under its new index 2.
    EXPECT_EQ(SortedPositions(), (std::vector<i32x>{2, 1, 0}));
    EXPECT_EQ(m_poTable->AddRow(EROW_Key, 0), 2);
}

TEST_F(TableTest, SortByColumnIsStableInBothDirectionsAndZeroKeepsTheOrder)
{
    AddRows(3);
    const i32x a_iValues[] = {3, 1, 2};
    for (i32x i = 0; i < 3; i++)
        Column(1)->SetInt(i, a_iValues[i], false);
    // The cases run in this order on one table, and the case with direction 0 expects the downward
    // order left by the case before it. For other directions here the sign decides: 5 sorts
    // upwards like 1. The smallest int, which cannot be negated, sorts downwards like -1.
    struct
    {
        i32x m_iDirection;
        std::vector<i32x> m_oExpected;
    } a_oCases[] = {{1, {2, 0, 1}}, {-1, {0, 2, 1}}, {0, {0, 2, 1}}, {5, {2, 0, 1}}, {-2147483647 - 1, {0, 2, 1}}};
    for (auto &roCase : a_oCases)
    {
        m_poTable->SortByColumn(1, roCase.m_iDirection);
        EXPECT_EQ(SortedPositions(), roCase.m_oExpected) << roCase.m_iDirection;
        // The direction is kept as it was given and is not reduced to 1 or -1.
        EXPECT_EQ(m_poTable->GetSortDirection(), roCase.m_iDirection);
    }
    // Equal values keep their previous relative order: sort by name after sorting by int.
    const char *a_szNames[] = {"b", "a", "b"};
    for (i32x i = 0; i < 3; i++)
        Column(3)->SetString(i, a_szNames[i], false);
    m_poTable->SortByColumn(1, -1); // rows 0, 2, 1
    m_poTable->SortByName("s", 1);  // "a" first, then the two "b" rows in order 0, 2
    EXPECT_EQ(m_poTable->GetIndexFromSorted(0), 1);
    EXPECT_EQ(m_poTable->GetIndexFromSorted(1), 0);
    EXPECT_EQ(m_poTable->GetIndexFromSorted(2), 2);
    // The table has six columns, numbered 0 to 5, so 6 is just past the end and the order by name
    // has to remain.
    m_poTable->SortByColumn(6, 1);
    EXPECT_EQ(m_poTable->GetIndexFromSorted(0), 1) << "a column index at the column count sorts nothing";
    // A row added after a sort goes last in the sorted order.
    i32x iNew = m_poTable->AddRow(EROW_Index, 0);
    // The new row has an empty name, which would sort before "a". Position 3 shows that adding a
    // row does not sort again.
    EXPECT_EQ(m_poTable->GetSortedFromIndex(iNew), 3);
}

TEST_F(TableTest, FloatSortOfManyRowsIsOrderedAndTheShuffleIsAPermutation)
{
    const i32x iRows = 2000;
    AddRows(iRows);
    // 7919 and 1000 share no factor, so the values run through all thousand steps from -500 to 499
    // twice. Rows i and i + 1000 are equal, hence the check for "less or equal" below.
    for (i32x i = 0; i < iRows; i++)
        Column(2)->SetFloat(i, f32x((i * 7919) % 1000) - 500.0f, false);
    m_poTable->SortByColumn(2, 1);
    for (i32x s = 1; s < iRows; s++)
        ASSERT_LE(Column(2)->GetFloat(m_poTable->GetIndexFromSorted(s - 1)),
                  Column(2)->GetFloat(m_poTable->GetIndexFromSorted(s)));
    // Direction 42 shuffles, whereas 5 in the test above sorts. No particular order is expected
    // here.
    m_poTable->SortByColumn(2, 42);
    std::set<i32x> oSeen;
    bool bMoved = false;
    for (i32x s = 0; s < iRows; s++)
    {
        i32x iIndex = m_poTable->GetIndexFromSorted(s);
        oSeen.insert(iIndex);
        // The two lookups must be each other's inverse, and the set below proves that no row index
        // appears twice.
        ASSERT_EQ(m_poTable->GetSortedFromIndex(iIndex), s);
        bMoved = bMoved || iIndex != s;
    }
    EXPECT_EQ(i32x(oSeen.size()), iRows);
    EXPECT_TRUE(bMoved);
}

TEST_F(TableTest, LoadedKeysThatAreZeroDuplicatedOrAbsurdArePurged)
{
    // Rows as a loader leaves them: keys written straight into column 0.
    const i32x a_iKeys[] = {4, 0, 7, 4, 0x7FFFFFFF, 2};
    // SetNumRows makes rows that have no keys yet. BuildKeyIndex then reads column 0 and decides
    // which rows stay.
    m_poTable->SetNumRows(6);
    for (i32x i = 0; i < 6; i++)
    {
        Column(0)->SetInt(i, a_iKeys[i], true);
        // The original row number is stored as a value, so that the remaining rows can be told
        // apart after the purge has moved them.
        Column(1)->SetInt(i, i, true);
    }
    // Row 0 loses key 4 to row 3, row 1 has key 0 and row 4 an absurd key. Rows 2, 3 and 5 remain
    // with the keys 7, 4 and 2, so the lowest free key is 1.
    m_poTable->BuildKeyIndex();
    ASSERT_EQ(m_poTable->GetNumRows(), 3);
    EXPECT_EQ(m_poTable->GetLastKey(), 7);
    EXPECT_EQ(Column(1)->GetInt(m_poTable->GetIndexFromKey(4)), 3) << "the later row keeps a duplicated key";
    EXPECT_EQ(Column(1)->GetInt(m_poTable->GetIndexFromKey(7)), 2);
    EXPECT_EQ(Column(1)->GetInt(m_poTable->GetIndexFromKey(2)), 5);
    EXPECT_EQ(m_poTable->AddRow(EROW_Key, 0), 1);
}

TEST_F(TableTest, BigKeyMapIsReportedFromTheQuarterMillionKey)
{
    // The keys lie on either side of the limit: 262142 passes silently and 262143, one below 2 to
    // the power of 18, gives one report. The row is found by its key in both cases.
    for (i32x iKey : {262142, 262143})
    {
        DBS_CDatabaseData oDatabase(nullptr);
        oDatabase.AllocateTables(1);
        oDatabase.SetNumOriginalTables(1);
        DBS_CTableData *poTable = Test_fn_poDefineTable(oDatabase, 0, "Big", 1, {{"ID", EDATATYPE_Int, 0}});
        poTable->SetNumRows(1);
        poTable->GetColumn(0)->SetInt(0, iKey, true);
        // Reports add up over the run, so the difference is taken around the one call.
        ui32x uiBefore = fn_uiAssertGetReportCount();
        poTable->BuildKeyIndex();
        EXPECT_EQ(fn_uiAssertGetReportCount() - uiBefore, iKey == 262143 ? 1u : 0u) << iKey;
        EXPECT_EQ(poTable->GetIndexFromKey(iKey), 0);
    }
}

TEST_F(TableTest, AddAndCopyRowCopiesByNameAndOverwritesAKeyInUse)
{
    AddRows(2);
    DBS_CDatabaseData oOther(nullptr);
    oOther.AllocateTables(1);
    oOther.SetNumOriginalTables(1);
    // The text column is at 1 here and at 3 in the target, the float list at 3 and 5, so a copy by
    // position would go wrong. The column "missing" has no counterpart and must be passed over.
    DBS_CTableData *poSource = Test_fn_poDefineTable(oOther, 0, "S", 1,
                                                     {{"ID", EDATATYPE_Int, 0},
                                                      {"s", EDATATYPE_String, 1},
                                                      {"missing", EDATATYPE_Int, 2},
                                                      {"lf", EDATATYPE_ListFloat, 3}});
    // Key 9 occurs nowhere in the target, so a copied key column would be noticed.
    i32x iSource = poSource->AddRow(EROW_Index, 9);
    poSource->GetColumn(1)->SetString(iSource, "copied", false);
    poSource->GetColumn(3)->SetListSize(iSource, 2, false);
    poSource->GetColumn(3)->SetListFloat(iSource, 1, 4.5f, false);

    // Key 2 already belongs to the row at index 1, and that index is returned.
    EXPECT_EQ(m_poTable->AddAndCopyRow(poSource, iSource, 2), 1);
    EXPECT_EQ(m_poTable->GetNumRows(), 2) << "a key in use reuses its row";
    EXPECT_EQ(m_poTable->GetKeyFromIndex(1), 2) << "the key column is never copied";
    EXPECT_STREQ(Column(3)->GetString(1), "copied");
    EXPECT_EQ(Column(5)->GetListSize(1), 2);
    EXPECT_EQ(Column(5)->GetListFloat(1, 1), 4.5f);

    // Key 0 lets the table choose as AddRow does. Keys 1 and 2 are taken, so the new row gets 3.
    i32x iNew = m_poTable->AddAndCopyRow(poSource, iSource, 0);
    EXPECT_EQ(m_poTable->GetKeyFromIndex(iNew), 3);
    EXPECT_LT(m_poTable->AddAndCopyRow(nullptr, 0, 0), 0);
}

TEST_F(TableTest, CountArrayFollowsRowKindsAndNewRows)
{
    AddRows(3);
    m_poTable->ResetCount();
    EXPECT_EQ(m_poTable->IncrementCount(2, EROW_Key), 1);
    // Key 2 and index 1 name the same row, so this is its second count.
    EXPECT_EQ(m_poTable->IncrementCount(1, EROW_Index), 2);
    m_poTable->SortByColumn(0, -1);
    // Sorting three keys downwards leaves the middle row in the middle: position 1 is still the
    // row counted twice.
    EXPECT_EQ(m_poTable->GetCount(1, EROW_Sort), 2);
    i32x iNew = m_poTable->AddRow(EROW_Index, 0);
    EXPECT_EQ(m_poTable->GetCount(iNew, EROW_Index), 0);
    m_poTable->ResetCount();
    EXPECT_EQ(m_poTable->GetCount(2, EROW_Key), 0);
}

TEST_F(TableTest, ChildSubsetsHearOfNewRowsPurgesAndTheirTableGoingAway)
{
    // A child that only counts what its parent table tells it. The other overrides return neutral
    // values, just enough to make the class complete.
    struct CChild : DBS_CTable
    {
        using DBS_CTable::DBS_CTable;
        i32x m_iAdded = 0, m_iPurges = 0, m_iGone = 0;
        const char *GetName() override { return ""; }
        i32x GetTableId() override { return 0; }
        i32x GetColumnId(i32x) override { return 0; }
        i32x GetNumOriginalColumns() override { return 0; }
        i32x GetColumnIndexFromId(i32x) override { return 0; }
        bool HasColumnId(i32x) override { return false; }
        i32x GetNumColumns() override { return 0; }
        i32x GetNumRows() override { return 0; }
        const char *GetColumnName(i32x) override { return ""; }
        i32x GetColumnIndex(const char *, bool) override { return -1; }
        i32x GetGlobalColumnIndex(i32x) override { return 0; }
        EDATATYPE GetColumnDataType(i32x) override { return EDATATYPE_Unknown; }
        bool IsKey(i32x) override { return false; }
        bool IsRowSelected(i32x) override { return false; }
        i32x GetRow(i32x, EROW, EROW) override { return -1; }
        DBS_CTableData *GetTableData() override { return nullptr; }
        void GetCell(i32x, i32x, DBS_CCell &) override {}
        void GetCellFromIndex(i32x, i32x, DBS_CCell &) override {}
        void GetCellFromKey(i32x, i32x, DBS_CCell &) override {}
        i32x CompareRows(i32x, i32x, i32x) override { return 0; }
        void SetName(const char *) override {}
        void SetColumnName(i32x, const char *) override {}
        void SetColumnDataType(i32x, EDATATYPE) override {}
        i32x AddRow(EROW, i32x) override { return 0; }
        void SetNumRows(i32x) override {}
        void ResetRow(i32x, EROW) override {}
        void DeleteRow(i32x, EROW) override {}
        bool IsRowDeleted(i32x) override { return false; }
        i32x GetIndexFromKey(i32x) override { return -1; }
        i32x GetKeyFromIndex(i32x) override { return -1; }
        i32x GetGlobalIndex(i32x) override { return -1; }
        void OnRowAdded() override { m_iAdded++; }
        void OnParentDeleteNow() override { m_iPurges++; }
        void OnParentDestroyed() override { m_iGone++; }
    };
    CChild oChild(m_poDatabase.get());
    // The child has to be attached before the rows are added, or it would miss both notices.
    m_poTable->AddChild(&oChild);
    AddRows(2);
    m_poTable->DeleteRow(0, EROW_Index);
    m_poTable->DeleteNow();
    EXPECT_EQ(oChild.m_iAdded, 2);
    EXPECT_EQ(oChild.m_iPurges, 1);
    // Destroying the database takes the table with it, and the child must hear of that while it
    // still exists. It is a local object and outlives the table.
    m_poDatabase.reset();
    EXPECT_EQ(oChild.m_iGone, 1);
}
