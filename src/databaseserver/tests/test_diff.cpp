// Tests of table diffs: key status recording, the diff chunks, delta files that reproduce
// every edit on a copy of the original, hosts ignoring client rows, and damaged diffs.
#include "test_database_fixture.h"
#include "basic/tests/TempFolder.h"
#include <gtest/gtest.h>
#include <cstring>

namespace
{
// Checks how edits made to one database travel as bytes to another. gtest builds a new fixture
// object for each test, so m_poDatabase starts out unedited every time. The usual path is
// BeginDelta, edits on Riders(), DeltaBytes(), then a load into a second database whose contents
// are compared. BeginDelta has to come before the edits that should be recorded: keys in use at
// that moment count as synchronized, and earlier deletions leave no trace.
struct DiffTest : ::testing::Test
{
    std::unique_ptr<DBS_CDatabaseData> m_poDatabase = Test_fn_poMakeDatabase();
    // Row indexes and keys are different numbers: rows 0, 1 and 2 of the fixture hold keys 1, 2
    // and 3. Calls with EROW_Key take the key, while the column setters take the row index.
    DBS_CTableData *Riders() { return m_poDatabase->GetTableData(0); }
    // Selector 1 is the delta record and selector 0 the synchronisation record. They are kept
    // apart, so beginning one must not fill the other.
    DBS_CTableDiff *Delta() { return Riders()->GetDiff(1); }

    // The delta of m_poDatabase applied to a fresh copy of the original fixture.
    std::unique_ptr<DBS_CDatabaseData> ApplyToOriginal(const std::vector<ui8x> &_roDelta)
    {
        std::unique_ptr<DBS_CDatabaseData> poTarget = Test_fn_poMakeDatabase();
        Chk_CLoad oLoad;
        oLoad.vOpenFile("delta", nullptr, _roDelta.data(), ui32x(_roDelta.size()));
        // EXPECT is needed here, because ASSERT returns without a value and cannot stand in a
        // function that returns a pointer.
        EXPECT_TRUE(poTarget->LoadDeltaChunks(oLoad, 1, i64x(_roDelta.size())));
        oLoad.vCloseFile();
        return poTarget;
    }
    std::vector<ui8x> DeltaBytes(DBS_CDatabaseData &_roDatabase, i32x _iSelector = 1)
    {
        // Saves to memory, so that a test can inspect, damage or reload the bytes without a file.
        // Selector 0 takes the synchronisation record instead of the delta.
        return Test_fn_oWriteMemory([&](Chk_CSave &_roSave) { _roDatabase.SaveDeltaChunks(_roSave, _iSelector); });
    }
};
} // namespace

TEST_F(DiffTest, StartingMarksTheKeysInUse)
{
    // Key 2 is gone before the delta begins, so it must come out FREE and not DELETED.
    Riders()->DeleteRow(2, EROW_Key);
    Riders()->DeleteNow();
    m_poDatabase->BeginDelta();
    // Indexed by key, starting with key 0, which no row uses.
    const DBS_EKeyStatus a_eExpected[] = {DBS_EKeyStatus_FREE, DBS_EKeyStatus_SYNCHRONIZED, DBS_EKeyStatus_FREE,
                                          DBS_EKeyStatus_SYNCHRONIZED};
    for (i32x k = 0; k < 4; k++)
        EXPECT_EQ(Delta()->GetKeyStatus(k), a_eExpected[k]) << k;
    // Marking the keys in use is only the starting point and does not count as a change.
    EXPECT_FALSE(Delta()->HasChanges());
}

TEST_F(DiffTest, EventsMoveKeysThroughTheirStatuses)
{
    enum EEvent
    {
        E_Add,
        E_Delete,
        E_Write
    };
    // One case: the events applied in order to a single key, the status it must end in, and the
    // row counts that result. Keys 2 and 3 exist in the fixture and key 7 does not, which decides
    // the outcome. An existing key deleted and added again is RECREATED and counts as one changed
    // row, while key 7 added and deleted returns to FREE and counts nowhere.
    struct
    {
        const char *m_szCase;
        i32x m_iKey;
        std::vector<EEvent> m_oEvents;
        DBS_EKeyStatus m_eStatus;
        i32x m_iAdded, m_iDeleted, m_iChanged;
    } a_oCases[] = {
        {"write twice", 3, {E_Write, E_Write}, DBS_EKeyStatus_MODIFIED, 0, 0, 1},
        {"delete", 2, {E_Delete}, DBS_EKeyStatus_DELETED, 0, 1, 0},
        {"write then delete", 2, {E_Write, E_Delete}, DBS_EKeyStatus_DELETED, 0, 1, 0},
        {"delete then add again", 3, {E_Delete, E_Add}, DBS_EKeyStatus_RECREATED, 0, 0, 1},
        {"recreate then delete", 3, {E_Delete, E_Add, E_Delete}, DBS_EKeyStatus_DELETED, 0, 1, 0},
        {"add new key", 7, {E_Add, E_Write}, DBS_EKeyStatus_ADDED, 1, 0, 0},
        {"add then delete", 7, {E_Add, E_Delete}, DBS_EKeyStatus_FREE, 0, 0, 0},
    };
    for (auto &roCase : a_oCases)
    {
        // A status depends on what happened to the key before, so no case may inherit the database
        // of another.
        std::unique_ptr<DBS_CDatabaseData> poDatabase = Test_fn_poMakeDatabase();
        DBS_CTableData *poRiders = poDatabase->GetTableData(0);
        poDatabase->BeginDelta();
        for (EEvent eEvent : roCase.m_oEvents)
        {
            if (eEvent == E_Add)
                poRiders->AddRow(EROW_Index, roCase.m_iKey);
            else if (eEvent == E_Delete)
            {
                poRiders->DeleteRow(roCase.m_iKey, EROW_Key);
                // The deletion is completed before the next event, so that a following E_Add can
                // take the same key again.
                poRiders->DeleteNow();
            }
            else
                poRiders->GetColumn(2)->SetInt(poRiders->GetIndexFromKey(roCase.m_iKey), 1, false);
        }
        DBS_CTableDiff *poDiff = poRiders->GetDiff(1);
        EXPECT_EQ(poDiff->GetKeyStatus(roCase.m_iKey), roCase.m_eStatus) << roCase.m_szCase;
        EXPECT_EQ(poDiff->GetNumAddedRows(), roCase.m_iAdded) << roCase.m_szCase;
        EXPECT_EQ(poDiff->GetNumDeletedRows(), roCase.m_iDeleted) << roCase.m_szCase;
        EXPECT_EQ(poDiff->GetNumChangedRows(), roCase.m_iChanged) << roCase.m_szCase;
        // Only BeginDelta was called, so record 0 has to stay empty although the same edits went
        // through the table.
        EXPECT_FALSE(poRiders->GetDiff(0)->HasChanges()) << "not distributed: no synchronisation record";
    }
}

TEST_F(DiffTest, LocalColumnsAreNeverRecorded)
{
    m_poDatabase->BeginDelta();
    // Column 6 is the local one. It is written and checked first, because after the write to
    // column 3 HasChanges would be true either way.
    Riders()->GetColumn(6)->SetInt(0, 1, false);
    EXPECT_FALSE(Delta()->HasChanges());
    Riders()->GetColumn(3)->SetFloat(0, 1.0f, false);
    EXPECT_TRUE(Delta()->HasChanges());
    EXPECT_TRUE(Delta()->IsColumnFlagged(3));
    EXPECT_FALSE(Delta()->IsColumnFlagged(6));
}

TEST_F(DiffTest, OneWrittenCellGivesTheKeyColumnAndThatColumn)
{
    m_poDatabase->BeginDelta();
    // Row 2 holds key 3, so the delta must carry key 3 and team 5 and nothing from other rows or
    // columns.
    Riders()->GetColumn(2)->SetInt(2, 5, false);
    std::vector<ui8x> oBytes = DeltaBytes(*m_poDatabase);
    // Root > 1 (array of one table) > 16 "DYN_cyclist" > 17 (1), 18 (array of 2 columns).
    Chk_CLoad oLoad;
    oLoad.vOpenFile("delta", nullptr, oBytes.data(), ui32x(oBytes.size()));
    ui32x uiCount = 0;
    oLoad.vOpenChunk(0);
    oLoad.vOpenChunk(1);
    oLoad.vOpenArray(&uiCount);
    EXPECT_EQ(uiCount, 1u);
    oLoad.vOpenChunk(16);
    EXPECT_STREQ(oLoad.szGetCurrentChunkDesc(), "DYN_cyclist");
    std::vector<ui32x> oIds;
    std::vector<std::string> oColumns;
    std::vector<i32x> oValues;
    while (!oLoad.bNoMoreChunk())
    {
        // Opening with ID 0 accepts whichever chunk comes next, so the loop records the real IDs
        // and their order instead of presuming them.
        oLoad.vOpenChunk(0);
        ui32x uiId = oLoad.uiGetCurrentChunkID();
        oIds.push_back(uiId);
        if (uiId == 17)
        {
            i32x N;
            oLoad.vRead(&N, 4);
            // The number of changed rows, which also tells how many values each column chunk
            // holds.
            EXPECT_EQ(N, 1);
        }
        if (uiId == 18)
        {
            oLoad.vOpenArray(&uiCount);
            for (ui32x c = 0; c < uiCount; c++)
            {
                // Chunk 32 is described by the column name and wraps chunk 34 with the values.
                // Both columns hold integers and one row changed, so a single 4-byte read takes
                // the whole content.
                oLoad.vOpenChunk(32);
                oColumns.push_back(oLoad.szGetCurrentChunkDesc());
                oLoad.vOpenChunk(34);
                i32x iValue;
                oLoad.vRead(&iValue, 4);
                oValues.push_back(iValue);
                oLoad.vCloseChunk(34);
                oLoad.vCloseChunk(32);
            }
            oLoad.vCloseArray();
        }
        oLoad.vCloseChunk(0);
    }
    oLoad.vCloseChunk(16);
    oLoad.vCloseArray();
    oLoad.vCloseChunk(1);
    oLoad.vCloseChunk(0);
    oLoad.vCloseFile();
    EXPECT_EQ(oLoad.iGetErrorCount(), 0);
    // With no added or deleted rows, the table chunk holds just the changed-row count and the
    // column array.
    EXPECT_EQ(oIds, (std::vector<ui32x>{17, 18}));
    // The key column comes first although no edit touched it, because the reader needs the keys to
    // find the rows that the later columns belong to.
    EXPECT_EQ(oColumns, (std::vector<std::string>{"IDcyclist", "fkIDteam"}));
    EXPECT_EQ(oValues, (std::vector<i32x>{3, 5}));
}

TEST_F(DiffTest, DeltaFileReproducesEveryEditOnTheOriginal)
{
    Test_CTempFolder oFolder;
    m_poDatabase->BeginDelta();
    DBS_CTableData *poRiders = Riders();
    poRiders->GetColumn(1)->SetString(0, "Anna-Lena", false);
    // Rows 1 and 2 hold keys 2 and 3, which are deleted further down. The writes to them must not
    // leak into the rows re-created under those keys, while the writes to row 0 have to arrive.
    poRiders->GetColumn(3)->SetFloat(1, 71.25f, false);
    poRiders->GetColumn(4)->SetListSize(2, 4, false);
    poRiders->GetColumn(4)->SetListInt(2, 3, -8, false);
    poRiders->GetColumn(5)->SetListFloat(0, 1, 3.5f, false);
    poRiders->DeleteRow(2, EROW_Key);
    poRiders->DeleteRow(3, EROW_Key);
    poRiders->DeleteNow();
    // AddRow takes the wanted key but returns a row index, and the setters below need that index.
    i32x iRow = poRiders->AddRow(EROW_Index, 3); // a re-created key
    poRiders->GetColumn(1)->SetString(iRow, "Dora", false);
    poRiders->GetColumn(2)->SetInt(iRow, 1, false);
    // Key 0 leaves the choice to the table. Only the name is set, so the other columns have to
    // match the sender's new row and not keep the receiver's old values for this key.
    iRow = poRiders->AddRow(EROW_Index, 0); // key 2 again: deleted then added
    poRiders->GetColumn(1)->SetString(iRow, "Emil", false);
    iRow = poRiders->AddRow(EROW_Index, 9);
    poRiders->GetColumn(4)->SetListSize(iRow, 1, false);
    poRiders->GetColumn(4)->SetListInt(iRow, 0, 42, false);
    // A change in a second table, so that the delta has to hold more than one.
    m_poDatabase->GetTableData(1)->GetColumn(1)->SetString(1, "Beta Team", false);
    EXPECT_EQ(Delta()->GetKeyStatus(3), DBS_EKeyStatus_RECREATED);

    // Both files are saved from the same record, so saving must leave it intact. LoadDelta is not
    // told about compression and has to recognise it from the file.
    for (bool bCompress : {false, true})
    {
        std::string oFile = oFolder.m_fn_oPath(bCompress ? "packed.cdd" : "plain.cdd");
        ASSERT_TRUE(m_poDatabase->SaveDelta(oFile.c_str(), 1, bCompress));
        std::unique_ptr<DBS_CDatabaseData> poTarget = Test_fn_poMakeDatabase();
        ASSERT_TRUE(poTarget->LoadDelta(oFile.c_str(), 1));
        // Storage order may differ: compare row by row through the keys.
        for (i32x t = 0; t < 2; t++)
        {
            DBS_CTableData *poFrom = m_poDatabase->GetTableData(t);
            DBS_CTableData *poTo = poTarget->GetTableData(t);
            // Equal row counts, together with every source key being found in the target, mean
            // that both tables hold the same set of keys.
            ASSERT_EQ(poTo->GetNumRows(), poFrom->GetNumRows());
            for (i32x r = 0; r < poFrom->GetNumRows(); r++)
            {
                i32x iKey = poFrom->GetKeyFromIndex(r);
                ASSERT_TRUE(poTo->IsKey(iKey)) << iKey;
                i32x iTo = poTo->GetIndexFromKey(iKey);
                for (i32x c = 0; c < poFrom->GetNumColumns(); c++)
                {
                    if (c == 6)
                        continue; // local column
                    DBS_CCell oA, oB;
                    poFrom->GetCell(c, r, oA);
                    poTo->GetCell(c, iTo, oB);
                    switch (poFrom->GetColumnDataType(c))
                    {
                    case EDATATYPE_String:
                        EXPECT_STREQ(oA.szGet(), oB.szGet()) << iKey << " " << c;
                        break;
                    case EDATATYPE_ListInt:
                    case EDATATYPE_ListFloat:
                        ASSERT_EQ(oA.GetListSize(), oB.GetListSize()) << iKey << " " << c;
                        // Adds the float and the integer reading of an element, so that one
                        // comparison serves both list types.
                        for (i32x j = 0; j < oA.GetListSize(); j++)
                            EXPECT_EQ(oA.fListGet(j) + f32x(oA.iListGet(j)), oB.fListGet(j) + f32x(oB.iListGet(j)));
                        break;
                    default:
                        EXPECT_EQ(oA.fGet(), oB.fGet()) << iKey << " " << c;
                        break;
                    }
                }
            }
        }
    }
}

TEST_F(DiffTest, ANewKeyDeletedAgainWritesNothingAndACommitForgetsDeletions)
{
    m_poDatabase->BeginDelta();
    Riders()->AddRow(EROW_Index, 7);
    Riders()->DeleteRow(7, EROW_Key);
    Riders()->DeleteNow();
    EXPECT_FALSE(Riders()->HasDiffChanges(1));
    // Comparing whole dumps is stricter than looking for key 7: the receiver must be identical to
    // an untouched fixture.
    std::unique_ptr<DBS_CDatabaseData> poTarget = ApplyToOriginal(DeltaBytes(*m_poDatabase));
    EXPECT_EQ(Test_fn_oDump(*poTarget), Test_fn_oDump(*Test_fn_poMakeDatabase()));

    Riders()->DeleteRow(1, EROW_Key);
    Riders()->DeleteNow();
    // A commit makes the current state the new starting point, so the deleted key 1 goes from
    // DELETED to FREE.
    Riders()->CommitDiff(1);
    EXPECT_EQ(Delta()->GetKeyStatus(1), DBS_EKeyStatus_FREE);
    EXPECT_FALSE(Delta()->HasChanges());
}

TEST_F(DiffTest, AHostIgnoresRowsCreatedByAClient)
{
    m_poDatabase->BeginDelta();
    Riders()->AddRow(EROW_Index, 8);
    std::vector<ui8x> oDelta = DeltaBytes(*m_poDatabase);

    std::unique_ptr<DBS_CDatabaseData> poHost = Test_fn_poMakeDatabase();
    poHost->BeginSynchronize(); // no source connection: a host
    ASSERT_TRUE(poHost->IsServerSynchronized());
    Chk_CLoad oLoad;
    oLoad.vOpenFile("delta", nullptr, oDelta.data(), ui32x(oDelta.size()));
    // Leaving out the client's row is not an error, so the load still reports success.
    EXPECT_TRUE(poHost->LoadDeltaChunks(oLoad, 1, i64x(oDelta.size())));
    oLoad.vCloseFile();
    EXPECT_FALSE(poHost->GetTableData(0)->IsKey(8));
    EXPECT_EQ(poHost->GetTableData(0)->GetNumRows(), 3);

    // The same bytes do create key 8 in a database that is not synchronized. This shows that the
    // row was in the delta and that the host role made the difference.
    std::unique_ptr<DBS_CDatabaseData> poPlain = ApplyToOriginal(oDelta);
    EXPECT_TRUE(poPlain->GetTableData(0)->IsKey(8));
}

TEST_F(DiffTest, ValuesForKeysTheReceiverLacksAreSkippedInStep)
{
    m_poDatabase->BeginDelta();
    for (i32x iKey = 1; iKey <= 3; iKey++)
    {
        i32x iRow = Riders()->GetIndexFromKey(iKey);
        // Text length and list size grow with the key: "bbb" for key 1, "cccccc" for key 2,
        // "ddddddddd" for key 3. The receiver will lack key 2, and unless it reads past exactly
        // that key's values, key 3 gets the wrong data.
        Riders()->GetColumn(1)->SetString(iRow, std::string(size_t(iKey) * 3, char('a' + iKey)).c_str(), false);
        Riders()->GetColumn(4)->SetListSize(iRow, iKey, false);
    }
    std::vector<ui8x> oDelta = DeltaBytes(*m_poDatabase);
    std::unique_ptr<DBS_CDatabaseData> poTarget = Test_fn_poMakeDatabase();
    poTarget->GetTableData(0)->DeleteRow(2, EROW_Key);
    poTarget->GetTableData(0)->DeleteNow();
    Chk_CLoad oLoad;
    oLoad.vOpenFile("delta", nullptr, oDelta.data(), ui32x(oDelta.size()));
    EXPECT_TRUE(poTarget->LoadDeltaChunks(oLoad, 1, i64x(oDelta.size())));
    oLoad.vCloseFile();
    EXPECT_STREQ(poTarget->GetStringData("DYN_cyclist.gene_sz_name", EROW_Key, 1), "bbb");
    EXPECT_STREQ(poTarget->GetStringData("DYN_cyclist.gene_sz_name", EROW_Key, 3), "ddddddddd");
    EXPECT_EQ(poTarget->GetListSizeData("DYN_cyclist.gene_il_results", EROW_Key, 3), 3);
    // A changed row must not create a missing key.
    EXPECT_FALSE(poTarget->GetTableData(0)->IsKey(2));
}

TEST_F(DiffTest, AnEmptyDeltaHoldsAnEmptyTableArray)
{
    m_poDatabase->BeginDelta();
    std::vector<ui8x> oDelta = DeltaBytes(*m_poDatabase);
    // Root chunk (24 header bytes) holding chunk 1 (24) with an empty array (12), then two ends.
    ASSERT_EQ(oDelta.size(), 24u + 24u + 12u + 4u + 4u);
    ui32x uiCount;
    // The array starts at byte 48 and its count is the second 4-byte word, at byte 52.
    std::memcpy(&uiCount, oDelta.data() + 24 + 24 + 4, 4);
    EXPECT_EQ(uiCount, 0u);
}

TEST_F(DiffTest, DamagedDeltasChangeNothingOutsideTheirBounds)
{
    m_poDatabase->BeginDelta();
    // These edits give the delta changed, added and deleted rows, so the damage below reaches each
    // kind of data.
    Riders()->GetColumn(1)->SetString(0, "changed", false);
    Riders()->GetColumn(5)->SetListSize(1, 3, false);
    Riders()->AddRow(EROW_Index, 6);
    Riders()->DeleteRow(2, EROW_Key);
    Riders()->DeleteNow();
    std::vector<ui8x> oGood = DeltaBytes(*m_poDatabase);
    // Overwrites one 4-byte word at a time, so headers, counts, keys and values all get their
    // turn. The bound is written as a sum because size() - 4 would wrap around for a buffer
    // shorter than 4 bytes.
    for (size_t uiOffset = 0; uiOffset + 4 <= oGood.size(); uiOffset += 4)
        for (ui32x uiValue : {0x7FFFFFF0u, 0xFFFFFFFFu, 0u, 0x00FFFFFFu})
        {
            std::vector<ui8x> oBad = oGood;
            std::memcpy(oBad.data() + uiOffset, &uiValue, 4);
            // A damaged load may have applied part of its changes, so each attempt needs its own
            // target.
            std::unique_ptr<DBS_CDatabaseData> poTarget = Test_fn_poMakeDatabase();
            Chk_CLoad oLoad;
            oLoad.vOpenFile("delta", nullptr, oBad.data(), ui32x(oBad.size()));
            // The result is left unchecked because either outcome is acceptable: a 0 written over
            // a word that was already 0, for instance, damages nothing.
            poTarget->LoadDeltaChunks(oLoad, 1, i64x(oBad.size()));
            oLoad.vCloseFile();
            DBS_CTableData *poRiders = poTarget->GetTableData(0);
            // What must hold after a load, failed or not: the key of each row is known to the
            // table, and the highest key stays within DBS_MMAX_KEY.
            for (i32x r = 0; r < poRiders->GetNumRows(); r++)
                ASSERT_TRUE(poRiders->IsKey(poRiders->GetKeyFromIndex(r))) << uiOffset;
            ASSERT_LE(poRiders->GetLastKey(), DBS_MMAX_KEY);
        }
}

TEST_F(DiffTest, SynchronisationRecordsOnTheHostAndNothingWhileApplying)
{
    m_poDatabase->BeginSynchronize();
    Riders()->AddRow(EROW_Index, 5);
    Riders()->GetColumn(1)->SetString(0, "host edit", false);
    EXPECT_TRUE(Riders()->HasDiffChanges(0));
    EXPECT_FALSE(Riders()->HasDiffChanges(1)) << "no delta was begun";
    // The bytes must be taken before CommitDiff(0), which clears the record they are built from.
    std::vector<ui8x> oSync = DeltaBytes(*m_poDatabase, 0);
    m_poDatabase->GetTableData(0)->CommitDiff(0);
    EXPECT_FALSE(Riders()->HasDiffChanges(0));

    // A database that came from a connection is a client; the connection is only compared here.
    alignas(16) static char s_a_cConnection[64];
    std::unique_ptr<DBS_CDatabaseData> poReceiver = Test_fn_poMakeDatabase();
    poReceiver->SetSourceConnection(reinterpret_cast<Net_CNetwork *>(s_a_cConnection));
    poReceiver->BeginSynchronize();
    ASSERT_TRUE(poReceiver->IsClientSynchronized());
    // Brackets the load as incoming data, so that applying it leaves the receiver's own record 0
    // without changes.
    poReceiver->SetSynchronizing(true);
    Chk_CLoad oLoad;
    oLoad.vOpenFile("sync", nullptr, oSync.data(), ui32x(oSync.size()));
    EXPECT_TRUE(poReceiver->LoadDeltaChunks(oLoad, 0, i64x(oSync.size())));
    oLoad.vCloseFile();
    poReceiver->SetSynchronizing(false);
    DBS_CTableData *poRiders = poReceiver->GetTableData(0);
    EXPECT_TRUE(poRiders->IsKey(5));
    EXPECT_STREQ(poReceiver->GetStringData("DYN_cyclist.gene_sz_name", EROW_Key, 1), "host edit");
    EXPECT_FALSE(poRiders->HasDiffChanges(0)) << "received changes are not sent back";
    // SYNCHRONIZED and not ADDED, since the sender already has this key.
    EXPECT_EQ(poRiders->GetDiff(0)->GetKeyStatus(5), DBS_EKeyStatus_SYNCHRONIZED);
}

TEST_F(DiffTest, ADiffCannotRewriteTheKeyColumn)
{
    // Changed rows: key 1; columns: the keys, then the key column again and the team column.
    std::vector<ui8x> oDelta = Test_fn_oWriteMemory([](Chk_CSave &_roSave) {
        // Writes one column in the layout of a delta. A single 4-byte value is enough because the
        // row count below is 1.
        auto fnValues = [&](const char *_szColumn, i32x _iValue) {
            _roSave.vOpenChunk(32, _szColumn);
            _roSave.vOpenChunk(34, nullptr);
            _roSave.vWrite(&_iValue, 4);
            _roSave.vCloseChunk(34);
            _roSave.vCloseChunk(32);
        };
        i32x iNumRows = 1;
        _roSave.vOpenChunk(0, nullptr);
        _roSave.vOpenChunk(1, nullptr);
        _roSave.vOpenArray(1);
        _roSave.vOpenChunk(16, "DYN_cyclist");
        _roSave.vOpenChunk(17, nullptr);
        _roSave.vWrite(&iNumRows, 4);
        _roSave.vCloseChunk(17);
        _roSave.vOpenChunk(18, nullptr);
        // The count has to match the number of fnValues calls that follow.
        _roSave.vOpenArray(3);
        fnValues("IDcyclist", 1);
        // The first key column selects the row with key 1. This second one tries to turn that key
        // into 9 and has to be passed over, with its value still consumed so that fkIDteam is read
        // from the right place. ApplyToOriginal expects the load to succeed all the same.
        fnValues("IDcyclist", 9);
        fnValues("fkIDteam", 7);
        _roSave.vCloseArray();
        _roSave.vCloseChunk(18);
        _roSave.vCloseChunk(16);
        _roSave.vCloseArray();
        _roSave.vCloseChunk(1);
        _roSave.vCloseChunk(0);
    });
    std::unique_ptr<DBS_CDatabaseData> poTarget = ApplyToOriginal(oDelta);
    DBS_CTableData *poRiders = poTarget->GetTableData(0);
    EXPECT_EQ(poRiders->GetKeyFromIndex(0), 1);
    EXPECT_FALSE(poRiders->IsKey(9));
    EXPECT_EQ(poTarget->GetIntData("DYN_cyclist.fkIDteam", EROW_Key, 1), 7) << "the other columns still apply";
}
