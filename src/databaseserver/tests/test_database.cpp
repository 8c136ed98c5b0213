// Tests of databases: packed ids, dotted descriptions, the text dump, full database files
// (plain and compressed, reloads, "~" backups, failed saves, damaged input) and copies.
#include "test_database_fixture.h"
#include "databaseserver/DBS_Manager.h"
#include "basic/tests/TempFolder.h"
#include "data/File.h"
#include "platform/Plat_Path.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>

namespace
{
// Checks databases as a whole: lookup by packed id and by dotted text, the text dump, the chunked
// file format and copies. Each test gets its own database and its own temporary folder, so files
// and changed rows are not shared between tests. Most of the file tests save or write a database,
// load it into a fresh one and compare the two as dumped text. Others build files chunk by chunk
// with contents that a normal save would not produce, to check that a refused load leaves no
// half-read tables behind.
struct DatabaseTest : ::testing::Test
{
    std::unique_ptr<DBS_CDatabaseData> m_poDatabase = Test_fn_poMakeDatabase();
    Test_CTempFolder m_oFolder;

    DBS_CTableData *Riders() { return m_poDatabase->GetTableData(0); }
    std::string Path(const char *_szName) { return m_oFolder.m_fn_oPath(_szName); }
    // ASSERT_NE leaves only this helper when the file cannot be opened; the calling test goes on
    // and fails at its own checks.
    static void WriteBytes(const std::string &_roPath, const std::string &_roBytes)
    {
        // Binary mode keeps the bytes as they are, which matters for cut and damaged database
        // files on platforms that translate line ends.
        FILE *pf = Plat_fn_pfOpen(_roPath.c_str(), "wb");
        ASSERT_NE(pf, nullptr);
        fwrite(_roBytes.data(), 1, _roBytes.size(), pf);
        fclose(pf);
    }
};

} // namespace

TEST_F(DatabaseTest, PackedIdsNameTablesAndColumns)
{
    // Only the high byte chooses the table. 0x1101 and 0x11FF both mean table 0x11, whether or not
    // the low byte names a column.
    EXPECT_EQ(m_poDatabase->GetTable(0x1101), Riders());
    EXPECT_EQ(m_poDatabase->GetTable(0x11FF), Riders());
    EXPECT_EQ(m_poDatabase->GetTable(0x2D02), m_poDatabase->GetTableData(1));
    EXPECT_EQ(m_poDatabase->GetTable(0x00FF), nullptr);
    EXPECT_EQ(m_poDatabase->GetTable(0x3100), nullptr) << "beyond the number of original tables";
    EXPECT_EQ(m_poDatabase->GetTable(0x1200), nullptr) << "an id without table";
    // The rider table has seven columns with ids 0 to 6, so 6 is the last valid id. Unlike
    // GetTable, IsValidId also looks at the column byte.
    EXPECT_TRUE(m_poDatabase->IsValidId(0x1106));
    EXPECT_FALSE(m_poDatabase->IsValidId(0x1107));
    EXPECT_FALSE(m_poDatabase->IsValidId(0x11FF)) << "no column carries id 255";
    EXPECT_EQ(Riders()->GetColumnIndexFromId(3), 3);
    EXPECT_EQ(m_poDatabase->GetTableIndex("DYN_team"), 1);
    EXPECT_EQ(m_poDatabase->GetTableIndex("dyn_team"), -1) << "names are case-sensitive";
}

TEST_F(DatabaseTest, DescriptionsFollowKeysFromTableToTable)
{
    const char *szState = "DYN_cyclist.fkIDteam.DYN_team.fkIDteam_state";
    // Rider 1 leads to team 2, and the path ends on that team's state key, so the key 20 itself is
    // the answer and is not followed further.
    EXPECT_EQ(m_poDatabase->GetIntData(szState, EROW_Key, 1), 20);
    EXPECT_EQ(m_poDatabase->GetIntData(szState, EROW_Key, 2), 10);
    // Index 2 is the rider with key 3, who is in the same team. Repeated dots are read as one.
    EXPECT_EQ(m_poDatabase->GetIntData("DYN_cyclist..fkIDteam...DYN_team.fkIDteam_state", EROW_Index, 2), 20);
    EXPECT_EQ(m_poDatabase->GetIntData(szState, EROW_Key, 0), 0) << "key 0 reaches no row";
    EXPECT_STREQ(m_poDatabase->GetStringData("DYN_cyclist.fkIDteam.DYN_team.gene_sz_name", EROW_Key, 3), "Beta");
    EXPECT_STREQ(m_poDatabase->GetStringData("NO_table.x", EROW_Key, 1), "");

    // The write goes through rider 3 into team 2. The next line reads it from the team table
    // directly, to show that the team's own cell was changed.
    EXPECT_TRUE(m_poDatabase->SetIntData(szState, EROW_Key, 3, 77));
    EXPECT_EQ(m_poDatabase->GetIntData("DYN_team.fkIDteam_state", EROW_Key, 2), 77);
    EXPECT_TRUE(m_poDatabase->SetStringData("DYN_cyclist.gene_sz_name", EROW_Index, 0, "Zoe"));
    EXPECT_STREQ(m_poDatabase->GetStringData("DYN_cyclist.gene_sz_name", EROW_Key, 1), "Zoe");
    // The list has to be given its size before element 2 can be written.
    EXPECT_TRUE(m_poDatabase->SetListSizeData("DYN_cyclist.gene_fl_times", EROW_Key, 1, 3));
    EXPECT_TRUE(m_poDatabase->SetListFloatData("DYN_cyclist.gene_fl_times", EROW_Key, 1, 2, 9.5f));
    EXPECT_EQ(m_poDatabase->GetListSizeData("DYN_cyclist.gene_fl_times", EROW_Key, 1), 3);
    EXPECT_EQ(m_poDatabase->GetListFloatData("DYN_cyclist.gene_fl_times", EROW_Key, 1, 2), 9.5f);
    EXPECT_EQ(m_poDatabase->GetListIntData("DYN_cyclist.gene_il_results", EROW_Key, 3, 1), 201);
    // No rider has key 9, so the write has no cell to go to and answers false.
    EXPECT_FALSE(m_poDatabase->SetFloatData("DYN_cyclist.gene_f_weight", EROW_Key, 9, 1.0f));
}

#if __has_include("databaseserver/DBS_Accessor.h")
#include "databaseserver/DBS_Accessor.h"
TEST_F(DatabaseTest, JoinReusesOneScratchAccessorAndDescriptionsBuildTheirOwn)
{
    DBS_CAccessor *poJoin = m_poDatabase->Join(0x1102, 0x2D02);
    ASSERT_NE(poJoin, nullptr);
    EXPECT_EQ(poJoin->iGet(EROW_Key, 1), 20);
    // The second Join gives the same object a new path. The pointer that read a state through a
    // rider a moment ago now reads team names, so a result of Join should be used up before the
    // next call.
    EXPECT_EQ(m_poDatabase->Join(0x2D01), poJoin) << "one scratch accessor per database";
    EXPECT_STREQ(poJoin->szGet(EROW_Key, 2), "Beta");
    EXPECT_EQ(m_poDatabase->GetNumRowsFromDesc("DYN_cyclist.gene_sz_name"), 3);
    EXPECT_EQ(m_poDatabase->FindKeyFromString("DYN_cyclist.gene_sz_name", "Carla", EROW_Key), 3);
    // -1 means not found, and it cannot be mistaken for a key, as keys start at 1.
    EXPECT_EQ(m_poDatabase->FindKeyFromString("DYN_cyclist.gene_sz_name", "Nobody", EROW_Key), -1);
}
#endif

TEST_F(DatabaseTest, TextDumpWritesOneTabSeparatedFilePerTable)
{
    // Its own database, because the dump needs a list column with known contents and a table whose
    // name looks like a path.
    DBS_CDatabaseData oDatabase(nullptr);
    oDatabase.AllocateTables(2);
    oDatabase.SetNumOriginalTables(2);
    DBS_CTableData *poTable =
        Test_fn_poDefineTable(oDatabase, 0, "L", 1, {{"ID", EDATATYPE_Int, 0}, {"fl", EDATATYPE_ListFloat, 1}});
    Test_fn_poDefineTable(oDatabase, 1, "../escape", 2, {{"ID", EDATATYPE_Int, 0}});
    // A key other than 0 is taken as given, so the row is written as 3 in the dump.
    poTable->AddRow(EROW_Index, 3);
    poTable->GetColumn(1)->SetListSize(0, 2, false);
    poTable->GetColumn(1)->SetListFloat(0, 0, 0.5f, false);
    poTable->GetColumn(1)->SetListFloat(0, 1, 2.0f, false);

    // The dump goes below the root directory, which is moved into the temporary folder for this
    // test. The current directory is noted here and set again at the end, so that later tests
    // start from the same place.
    std::string oCurrent = Plat_fn_oGetCurrentDirectory();
    fn_vOverrideRootDirectory(m_oFolder.m_fn_roGet().c_str());
    struct
    {
        // The largest number of list elements written per cell. The list has two elements: a limit
        // of 1024 gives both, a limit of 1 gives the first and dots, and a limit of 2 gives both
        // and still adds the dots, since they appear as soon as the limit is reached.
        i32x m_iMax;
        const char *m_szLine;
    } a_oCases[] = {{1024, "3\t(0.5,2)\n"}, {2, "3\t(0.5,2,...)\n"}, {1, "3\t(0.5,...)\n"}};
    for (auto &roCase : a_oCases)
    {
        // Null for the folder and the separator selects the defaults, DebugHtmlPrint and a tab.
        // The first flag forces the dump; without it nothing is written, as the last call shows.
        oDatabase.DebugTXTPrint(nullptr, nullptr, roCase.m_iMax, true, false);
        EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(Path("DebugHtmlPrint/L.txt")), std::string("ID\tfl\n") + roCase.m_szLine);
    }
    EXPECT_TRUE(Plat_fn_bFileExists(Path("DebugHtmlPrint/.._escape.txt").c_str())) << "table names stay in the folder";
    oDatabase.DebugTXTPrint("Other", ";", 8, false, false);
    EXPECT_FALSE(Plat_fn_bFileExists(Path("Other").c_str())) << "unforced dumps are switched off";
    Plat_fn_bChangeDirectory(oCurrent.c_str());
}

TEST_F(DatabaseTest, SavedDatabaseLoadsBackEqualPlainAndCompressed)
{
    // The row is only marked here. It is the save that takes it out, so this also checks that
    // marked rows do not get into the file.
    Riders()->DeleteRow(2, EROW_Key);
    std::string oExpected;
    // Both passes are compared with the same text, so the compressed file has to load back to
    // exactly what the plain one does.
    for (bool bCompress : {false, true})
    {
        std::string oFile = Path(bCompress ? "packed.cdb" : "plain.cdb");
        ASSERT_TRUE(m_poDatabase->Save(oFile.c_str(), bCompress));
        if (oExpected.empty())
            oExpected = Test_fn_oDump(*m_poDatabase); // after the purge that saving runs
        DBS_CDatabaseData oLoaded(nullptr);
        ASSERT_TRUE(oLoaded.Load(oFile.c_str()));
        EXPECT_EQ(Test_fn_oDump(oLoaded), oExpected) << bCompress;
        EXPECT_EQ(oLoaded.GetNumOriginalTables(), 0x30);
        // The loaded database is found by packed id as well as by name, so table ids come back
        // from the file and the lookup is rebuilt.
        EXPECT_EQ(oLoaded.GetTable(0x2DFF), oLoaded.GetTableByName("DYN_team"));
        EXPECT_EQ(oLoaded.GetTableData(0)->GetNumOriginalColumns(), 7);
        EXPECT_FALSE(oLoaded.GetTableData(0)->IsKey(2)) << "deleted rows are not written";
        // With key 2 gone, the rider with key 3 has moved up from index 2 to 1.
        EXPECT_EQ(oLoaded.GetTableData(0)->GetIndexFromKey(3), 1);
        // Keys 1 and 3 are in use, so the lowest free key is the gap at 2. The loaded table must
        // know its gaps and not simply count on from the highest key.
        EXPECT_EQ(oLoaded.GetTableData(0)->AddRow(EROW_Key, 0), 2);
    }
    // Equal dumps prove little if both are empty, so these two checks make sure that the text
    // holds the kept rider and not the deleted one.
    EXPECT_NE(oExpected.find("'Carla'"), std::string::npos);
    EXPECT_EQ(oExpected.find("'Bert'"), std::string::npos);
}

TEST_F(DatabaseTest, FileLayoutOfTextAndListColumns)
{
    // A table this small allows the expected bytes in the file to be worked out by hand.
    DBS_CDatabaseData oDatabase(nullptr);
    oDatabase.AllocateTables(1);
    oDatabase.SetNumOriginalTables(1);
    DBS_CTableData *poTable = Test_fn_poDefineTable(
        oDatabase, 0, "T", 1,
        {{"ID", EDATATYPE_Int, 0}, {"s", EDATATYPE_String, 1}, {"fl", EDATATYPE_ListFloat, 2}, {"il", EDATATYPE_ListInt, 3}});
    poTable->AddRow(EROW_Index, 0);
    poTable->AddRow(EROW_Index, 0);
    poTable->GetColumn(1)->SetString(0, "a", false);
    poTable->GetColumn(1)->SetString(1, "longer text", false);
    poTable->GetColumn(1)->SetString(1, "", false); // the slot stays large, the file holds the text
    poTable->GetColumn(2)->SetListSize(0, 2, false);
    // Two floats and one float make three in all, so the pool of this column has to hold 3 * 4 =
    // 12 bytes. The int list column gets no elements.
    poTable->GetColumn(2)->SetListSize(1, 1, false);
    std::vector<ui8x> oFile = Test_fn_oWriteMemory([&](Chk_CSave &_roSave) { oDatabase.SaveChunks(_roSave); });

    // Copying the bytes avoids reading ints through a pointer that may not be aligned for them.
    auto Ints = [](const std::vector<ui8x> &_roBytes) {
        std::vector<i32x> oInts(_roBytes.size() / 4);
        std::memcpy(oInts.data(), _roBytes.data(), oInts.size() * 4);
        return oInts;
    };
    // Column index 1 is the second element of chunk 18: walk past the first column chunk.
    Chk_CLoad oLoad;
    oLoad.vOpenFile("file", nullptr, oFile.data(), ui32x(oFile.size()));
    std::vector<std::vector<ui8x>> oValues, oPools;
    // Passing 0 opens the next chunk whatever its id is, and the id is asked for afterwards. Each
    // opened chunk is closed again even if it is of no interest, or the walk would lose its level.
    oLoad.vOpenChunk(0);
    while (!oLoad.bNoMoreChunk())
    {
        oLoad.vOpenChunk(0);
        if (oLoad.uiGetCurrentChunkID() == 1)
        {
            ui32x uiCount;
            oLoad.vOpenArray(&uiCount);
            // The database has one table, so one element is opened and no loop over the array is
            // needed.
            oLoad.vOpenChunk(16);
            EXPECT_STREQ(oLoad.szGetCurrentChunkDesc(), "T");
            while (!oLoad.bNoMoreChunk())
            {
                oLoad.vOpenChunk(0);
                if (oLoad.uiGetCurrentChunkID() == 18)
                {
                    oLoad.vOpenArray(&uiCount);
                    EXPECT_EQ(uiCount, 4u);
                    // The columns come in index order, and each adds one entry to oValues and
                    // oPools, so the position there is the column index.
                    for (ui32x c = 0; c < uiCount; c++)
                    {
                        oLoad.vOpenChunk(32);
                        std::vector<ui8x> oValue, oPool;
                        while (!oLoad.bNoMoreChunk())
                        {
                            oLoad.vOpenChunk(0);
                            ui32x uiId = oLoad.uiGetCurrentChunkID();
                            std::vector<ui8x> &roInto = uiId == 34 ? oValue : oPool;
                            if (uiId == 34 || uiId == 35)
                            {
                                // Two rows of 4 bytes make the 8 bytes of values. A pool begins
                                // with its length in 4 bytes, so that is read first and the buffer
                                // then grown for the rest.
                                roInto.resize(uiId == 34 ? 8 : 4);
                                oLoad.vRead(roInto.data(), ui32x(roInto.size()));
                                if (uiId == 35)
                                {
                                    i32x iBytes;
                                    std::memcpy(&iBytes, roInto.data(), 4);
                                    // resize keeps the 4 length bytes already read, and the
                                    // contents go behind them.
                                    roInto.resize(4 + size_t(iBytes));
                                    oLoad.vRead(roInto.data() + 4, ui32x(iBytes));
                                }
                            }
                            oLoad.vCloseChunk(0);
                        }
                        oLoad.vCloseChunk(0);
                        // Added even when a chunk was absent, so that a column without a pool
                        // shows up as an empty entry and does not shift the later ones.
                        oValues.push_back(oValue);
                        oPools.push_back(oPool);
                    }
                    oLoad.vCloseArray();
                }
                oLoad.vCloseChunk(0);
            }
            oLoad.vCloseChunk(0);
            oLoad.vCloseArray();
        }
        oLoad.vCloseChunk(0);
    }
    oLoad.vCloseChunk(0);
    oLoad.vCloseFile();
    // Ends the test here if the walk missed a column, because the lines below index up to 3.
    ASSERT_EQ(oValues.size(), 4u);
    // The sizes of text include the terminating zero: "a" takes 2 bytes and the empty text 1,
    // although its slot in memory once had to hold "longer text".
    EXPECT_EQ(Ints(oValues[1]), (std::vector<i32x>{2, 1}));
    // The length 3 with its low byte first, then "a" with its zero, then the single zero of the
    // empty text.
    EXPECT_EQ(oPools[1], (std::vector<ui8x>{3, 0, 0, 0, 'a', 0, 0}));
    // For list columns the values are numbers of elements and not of bytes: 2 in the first row and
    // 1 in the second.
    EXPECT_EQ(Ints(oValues[2]), (std::vector<i32x>{2, 1}));
    ASSERT_GE(oPools[2].size(), 4u);
    EXPECT_EQ(Ints(std::vector<ui8x>(oPools[2].begin(), oPools[2].begin() + 4))[0], 12);
    EXPECT_EQ(Ints(oValues[3]), (std::vector<i32x>{0, 0}));
    EXPECT_TRUE(oPools[3].empty()) << "empty lists write no pool";

    DBS_CDatabaseData oLoaded(nullptr);
    ASSERT_TRUE(oLoaded.LoadFromMemory(oFile.data(), ui32x(oFile.size())));
    EXPECT_STREQ(oLoaded.GetTableData(0)->GetColumn(1)->GetString(0), "a");
    EXPECT_STREQ(oLoaded.GetTableData(0)->GetColumn(1)->GetString(1), "");
    EXPECT_EQ(oLoaded.GetTableData(0)->GetColumn(3)->GetListSize(1), 0);
    EXPECT_EQ(oLoaded.GetTableData(0)->GetColumn(2)->GetListSize(0), 2);
}

TEST_F(DatabaseTest, ReloadKeepsIdsAndTypesAndReplacesOnlyTheTablesInTheFile)
{
    std::string oFull = Path("full.cdb");
    ASSERT_TRUE(m_poDatabase->Save(oFull.c_str(), false));
    std::string oExpected = Test_fn_oDump(*m_poDatabase);

    // A file that holds only a changed team table.
    DBS_CDatabaseData oPartial(nullptr);
    oPartial.AllocateTables(1);
    oPartial.SetNumOriginalTables(0x30);
    // Table id 7 and column id 5 differ on purpose from those of the full file, and the name
    // column is left out. Later checks show which of these differences have an effect on a loaded
    // database.
    Test_fn_poDefineTable(oPartial, 0, "DYN_team", 0x7, {{"IDteam", EDATATYPE_Int, 0}, {"fkIDteam_state", EDATATYPE_Int, 5}});
    oPartial.GetTableData(0)->AddRow(EROW_Index, 4);
    oPartial.GetTableData(0)->GetColumn(1)->SetInt(0, 555, false);
    std::string oTeams = Path("teams.cdb");
    ASSERT_TRUE(oPartial.Save(oTeams.c_str(), false));

    DBS_CDatabaseData oDatabase(nullptr);
    ASSERT_TRUE(oDatabase.Load(oFull.c_str()));
    // Kept across the loads below, to check that code holding a table pointer can go on using it
    // after a reload.
    DBS_CTable *poTeams = oDatabase.GetTableByName("DYN_team");
    ASSERT_TRUE(oDatabase.Load(oFull.c_str()));
    EXPECT_EQ(oDatabase.GetTableByName("DYN_team"), poTeams) << "a reload keeps the tables";
    EXPECT_EQ(Test_fn_oDump(oDatabase), oExpected);

    ASSERT_TRUE(oDatabase.Load(oTeams.c_str()));
    // The table was matched by its name. The id 0x07 from the second file is ignored, so ids
    // already built into paths keep working.
    EXPECT_EQ(oDatabase.GetTable(0x2DFF), poTeams) << "ids come from the first load";
    EXPECT_EQ(poTeams->GetNumRows(), 1);
    // The new row is read through the column's name, so the different column id in the file did
    // not keep the value from its column.
    EXPECT_EQ(oDatabase.GetIntData("DYN_team.fkIDteam_state", EROW_Key, 4), 555);
    // The file has no name column. The column stays in the table but holds no old text for the new
    // row.
    EXPECT_STREQ(oDatabase.GetStringData("DYN_team.gene_sz_name", EROW_Key, 4), "");
    EXPECT_EQ(oDatabase.GetTableByName("DYN_cyclist")->GetNumRows(), 3) << "tables not in the file keep their rows";
}

TEST_F(DatabaseTest, SavingKeepsThePreviousFileAsBackupAndLoadFallsBackToIt)
{
    std::string oFile = Path("db.cdb");
    ASSERT_TRUE(m_poDatabase->Save(oFile.c_str(), false));
    std::string oFirst = Test_fn_oDump(*m_poDatabase);
    // The raw bytes are kept as well as the dump, because the backup has to be the same file and
    // not only an equal database.
    std::string oFirstBytes = Test_CTempFolder::s_fn_oReadFile(oFile);
    // Changes one name so that the two saves can be told apart after a load.
    Riders()->GetColumn(1)->SetString(0, "Second", false);
    ASSERT_TRUE(m_poDatabase->Save(oFile.c_str(), true));
    std::string oSecond = Test_fn_oDump(*m_poDatabase);
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(oFile + "~"), oFirstBytes);
    // A save writes to this name first and moves the file into place afterwards, so none may be
    // left when it succeeds.
    EXPECT_FALSE(Plat_fn_bFileExists((oFile + ".new").c_str()));

    // A damaged file: the backup is loaded instead.
    std::string oBytes = Test_CTempFolder::s_fn_oReadFile(oFile);
    // Half of a compressed file cannot be loaded, but the file exists, so the fallback depends on
    // the failed read and not on a missing name.
    WriteBytes(oFile, oBytes.substr(0, oBytes.size() / 2));
    DBS_CDatabaseData oFromBackup(nullptr);
    EXPECT_TRUE(oFromBackup.Load(oFile.c_str()));
    EXPECT_EQ(Test_fn_oDump(oFromBackup), oFirst);

    // A missing file: the backup is loaded and restores the file.
    Plat_fn_bRemoveFile(oFile.c_str());
    DBS_CDatabaseData oRestored(nullptr);
    EXPECT_TRUE(oRestored.Load(oFile.c_str()));
    EXPECT_EQ(Test_fn_oDump(oRestored), oFirst);
    // The same bytes as the first save show that the file was put back from the backup and not
    // written anew.
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(oFile), oFirstBytes);

    // Nothing readable: the database stays as it was, for a first load and for a reload.
    WriteBytes(oFile, "garbage");
    // The backup has to be unreadable too, or the load would fall back to it and succeed.
    WriteBytes(oFile + "~", "");
    DBS_CDatabaseData oEmpty(nullptr);
    EXPECT_FALSE(oEmpty.Load(oFile.c_str()));
    // A refused first load must leave no tables, not even those read before the error was met.
    EXPECT_EQ(oEmpty.GetNumTables(), 0);
    // The same files offered to a database that already has rows: these must survive, because a
    // failed reload must not leave a mixture of old and new.
    EXPECT_FALSE(m_poDatabase->Load(oFile.c_str()));
    EXPECT_EQ(Test_fn_oDump(*m_poDatabase), oSecond);
    EXPECT_FALSE(m_poDatabase->Load(Path("missing.cdb").c_str()));
    EXPECT_EQ(Test_fn_oDump(*m_poDatabase), oSecond);
}

TEST_F(DatabaseTest, AFailedSaveReportsFailureAndLeavesTheFileAlone)
{
    std::string oFile = Path("kept.cdb");
    ASSERT_TRUE(m_poDatabase->Save(oFile.c_str(), false));
    std::string oBytes = Test_CTempFolder::s_fn_oReadFile(oFile);
    // The folder does not exist, so the save fails before there is anything to replace.
    EXPECT_FALSE(m_poDatabase->Save(Path("no/such/folder/x.cdb").c_str(), false));
    // The new file cannot be created where a folder has its name.
    Plat_fn_bMakeDirectory((oFile + ".new").c_str());
    // The save needs the .new file before it touches the old one. With that name taken by a folder
    // it stops at the first step, so the bytes compared below are still the old ones.
    EXPECT_FALSE(m_poDatabase->Save(oFile.c_str(), false));
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(oFile), oBytes);
    Plat_fn_bRemoveDirectory((oFile + ".new").c_str());
}

TEST_F(DatabaseTest, DamagedInputIsRefusedWithoutHarm)
{
    std::vector<ui8x> oGood = Test_fn_oWriteMemory([&](Chk_CSave &_roSave) { m_poDatabase->SaveChunks(_roSave); });
    std::string oExpected = Test_fn_oDump(*m_poDatabase);
    // Every 4-byte word set in turn to a huge value, to -1 and to 0; then every truncation.
    for (size_t uiOffset = 0; uiOffset + 4 <= oGood.size(); uiOffset += 4)
        for (ui32x uiValue : {0x7FFFFFF0u, 0xFFFFFFFFu, 0u})
        {
            // Starts again from the good bytes, so that exactly one word is wrong in each case.
            std::vector<ui8x> oBad = oGood;
            std::memcpy(oBad.data() + uiOffset, &uiValue, 4);
            DBS_CDatabaseData oDatabase(nullptr);
            // Some changed words still make a file that can be loaded, for example a different
            // age, so success is allowed. Then each row must be found by its own key; after a
            // refusal no table may be left.
            if (oDatabase.LoadFromMemory(oBad.data(), ui32x(oBad.size())))
                for (i32x t = 0; t < oDatabase.GetNumTables(); t++)
                    for (i32x r = 0; r < oDatabase.GetTableByIndex(t)->GetNumRows(); r++)
                        ASSERT_TRUE(oDatabase.GetTableByIndex(t)->IsKey(oDatabase.GetTableByIndex(t)->GetKeyFromIndex(r)));
            else
                ASSERT_EQ(oDatabase.GetNumTables(), 0) << uiOffset;
        }
    // The step of 7 puts cuts inside 4-byte words as well as between them. The full size is not
    // reached, so each of these loads has to fail.
    for (size_t uiSize = 0; uiSize < oGood.size(); uiSize += 7)
    {
        DBS_CDatabaseData oDatabase(nullptr);
        EXPECT_FALSE(oDatabase.LoadFromMemory(oGood.data(), ui32x(uiSize))) << uiSize;
        // The same cut file is also offered to a filled database, where the rows already there
        // have to stay as they were.
        std::unique_ptr<DBS_CDatabaseData> poReload = Test_fn_poMakeDatabase();
        poReload->LoadFromMemory(oGood.data(), ui32x(uiSize));
        ASSERT_EQ(Test_fn_oDump(*poReload), oExpected) << uiSize;
    }
}

TEST_F(DatabaseTest, CopyGivesAnEqualIndependentDatabase)
{
    Riders()->DeleteRow(1, EROW_Key);
    // The purge is run here so that the source has its final rows before it is copied: the rider
    // with key 1 is gone and Bert stands at index 0.
    m_poDatabase->DeleteNow();
    DBS_CDatabaseData oCopy(nullptr, m_poDatabase.get());
    EXPECT_EQ(Test_fn_oDump(oCopy), Test_fn_oDump(*m_poDatabase));
    EXPECT_EQ(oCopy.GetTable(0x11FF), oCopy.GetTableByName("DYN_cyclist"));
    // Following keys in the copy shows that its own key and id lookups work, which equal dumps
    // alone would not.
    EXPECT_EQ(oCopy.GetIntData("DYN_cyclist.fkIDteam.DYN_team.fkIDteam_state", EROW_Key, 3), 20);
    // Writes into the copy. The source still reading "Bert" shows that the two do not share their
    // text storage.
    oCopy.GetTableData(0)->GetColumn(1)->SetString(0, "changed", false);
    EXPECT_STREQ(Riders()->GetColumn(1)->GetString(0), "Bert");
    // Key 1 was freed in the source, and the copy gives it out as the lowest free key.
    EXPECT_EQ(oCopy.GetTableData(0)->AddRow(EROW_Key, 0), 1);
}

namespace
{
// A database file of one table "T" (id 1) with the given rows: an int key column "ID" and a
// second column "s" whose sub-chunks _fnColumn writes; a row count chunk may follow the columns.
template <typename F>
std::vector<ui8x> Test_fn_oOneTableFile(const std::vector<i32x> &_roKeys, F _fnColumn, i32x _iLateRowCount = -1)
{
    // Writes the chunks one by one, so that a test can produce files that disagree with
    // themselves. Chunks nest, and each is closed in the reverse order of opening: the database
    // holds an array of tables, and the table an array of columns.
    return Test_fn_oWriteMemory([&](Chk_CSave &_roSave) {
        // Writes a chunk that holds one 4-byte integer, the form of the counts, ids and types
        // here.
        auto fnInt = [&](ui32x _uiId, i32x _iValue) {
            _roSave.vOpenChunk(_uiId, nullptr);
            _roSave.vWrite(&_iValue, 4);
            _roSave.vCloseChunk(_uiId);
        };
        _roSave.vOpenChunk(0, "ostrane database");
        fnInt(2, 1);
        _roSave.vOpenChunk(1, nullptr);
        _roSave.vOpenArray(1);
        _roSave.vOpenChunk(16, "T");
        fnInt(21, 1);
        // The row count comes before the columns, so a loader knows how many values to expect when
        // it reaches them.
        fnInt(17, i32x(_roKeys.size()));
        fnInt(22, 2);
        _roSave.vOpenChunk(18, nullptr);
        _roSave.vOpenArray(2);
        _roSave.vOpenChunk(32, "ID");
        fnInt(36, 0);
        fnInt(33, EDATATYPE_Int);
        _roSave.vOpenChunk(34, nullptr);
        // An empty vector may give a null pointer for its data, so nothing is written for it and
        // the chunk stays empty.
        if (!_roKeys.empty())
            _roSave.vWrite(_roKeys.data(), ui32x(_roKeys.size() * 4));
        _roSave.vCloseChunk(34);
        _roSave.vCloseChunk(32);
        _roSave.vOpenChunk(32, "s");
        fnInt(36, 1);
        // The callback writes the type, the values and the pool, so a test can leave out any of
        // them; the column's name and id are already there.
        _fnColumn(_roSave);
        _roSave.vCloseChunk(32);
        _roSave.vCloseArray();
        _roSave.vCloseChunk(18);
        // The default of -1 writes nothing. Any count from 0 up gives a second row count after the
        // columns, which may contradict the first.
        if (_iLateRowCount >= 0)
            fnInt(17, _iLateRowCount);
        _roSave.vCloseChunk(16);
        _roSave.vCloseArray();
        _roSave.vCloseChunk(1);
        _roSave.vCloseChunk(0);
    });
}

// Sub-chunks of a text column: its type, the sizes and, when given, the pool.
auto Test_fn_fnTextColumn(std::vector<i32x> _oSizes, std::string _oPool, bool _bPool = true)
{
    // Captures by value, because the returned function runs after the parameters of this one are
    // gone.
    return [=](Chk_CSave &_roSave) {
        i32x iType = EDATATYPE_String;
        _roSave.vOpenChunk(33, "s");
        _roSave.vWrite(&iType, 4);
        _roSave.vCloseChunk(33);
        _roSave.vOpenChunk(34, nullptr);
        _roSave.vWrite(_oSizes.data(), ui32x(_oSizes.size() * 4));
        _roSave.vCloseChunk(34);
        if (!_bPool)
            return;
        // The length written is that of the pool as given, whatever the sizes say. This lets a
        // test make the two disagree.
        i32x iBytes = i32x(_oPool.size());
        _roSave.vOpenChunk(35, nullptr);
        _roSave.vWrite(&iBytes, 4);
        _roSave.vWrite(_oPool.data(), ui32x(_oPool.size()));
        _roSave.vCloseChunk(35);
    };
}
} // namespace

TEST_F(DatabaseTest, TextSizesThatDoNotAddUpToTheirPoolAreRefused)
{
    // Sizes 2, 1 and 3 add up to the 6 bytes of the pool: "a", the empty text and "bc", each with
    // its zero. The explicit length is needed because a string made from the literal alone would
    // end at its first zero.
    std::vector<ui8x> oGood = Test_fn_oOneTableFile({1, 2, 3}, Test_fn_fnTextColumn({2, 1, 3}, std::string("a\0\0bc\0", 6)));
    DBS_CDatabaseData oLoaded(nullptr);
    ASSERT_TRUE(oLoaded.LoadFromMemory(oGood.data(), ui32x(oGood.size())));
    // The third text begins at 2 + 1 = 3, so reading "bc" shows that positions are summed up from
    // the sizes.
    EXPECT_STREQ(oLoaded.GetStringData("T.s", EROW_Key, 3), "bc");

    struct
    {
        const char *m_szCase;
        // Three rows each against the given pool. 0x7FFFFFFF + 1 + 1 does not fit into 32 bits; 2
        // + 2 + 3 = 7 is one more than the pool of 6; 2 + 1 + 1 = 4 leaves bytes over; and 2 - 1 +
        // 5 = 6 matches the total, so the negative size has to be refused on its own and not by
        // the sum.
        std::vector<i32x> m_oSizes;
        std::string m_oPool;
    } a_oCases[] = {
        {"sizes whose positions overflow", {0x7FFFFFFF, 1, 1}, std::string("a\0", 2)},
        {"sizes above the pool", {2, 2, 3}, std::string("a\0\0bc\0", 6)},
        {"sizes below the pool", {2, 1, 1}, std::string("a\0\0\0\0\0", 6)},
        {"a negative size", {2, -1, 5}, std::string("a\0\0bc\0", 6)},
    };
    for (auto &roCase : a_oCases)
    {
        std::vector<ui8x> oFile = Test_fn_oOneTableFile({1, 2, 3}, Test_fn_fnTextColumn(roCase.m_oSizes, roCase.m_oPool));
        DBS_CDatabaseData oDatabase(nullptr);
        EXPECT_FALSE(oDatabase.LoadFromMemory(oFile.data(), ui32x(oFile.size()))) << roCase.m_szCase;
        // The table and its key column come before the bad sizes in the file, so they have been
        // read by then and have to be removed again.
        EXPECT_EQ(oDatabase.GetNumTables(), 0) << roCase.m_szCase;
    }
}

TEST_F(DatabaseTest, AColumnWithoutItsValuesOrARowCountAfterTheColumnsIsRefused)
{
    // Both would let a small file size many large columns it never fills.
    struct
    {
        const char *m_szCase;
        std::vector<ui8x> m_oFile;
        // Two cases have to load, to show that the refusals come from the fault in question and
        // not from the way the files are built. The one without rows writes no pool either, since
        // there is nothing to store.
        bool m_bLoads;
    } a_oCases[] = {
        {"complete", Test_fn_oOneTableFile({1, 2}, Test_fn_fnTextColumn({2, 1}, std::string("a\0\0", 3))), true},
        {"typed column without values", Test_fn_oOneTableFile({1, 2}, [](Chk_CSave &_roSave) {
             // Only the type is written, without the chunk of values, although the file announces
             // two rows.
             i32x iType = EDATATYPE_Int;
             _roSave.vOpenChunk(33, "s");
             _roSave.vWrite(&iType, 4);
             _roSave.vCloseChunk(33);
         }), false},
        {"row count after the columns",
         Test_fn_oOneTableFile({1, 2}, Test_fn_fnTextColumn({2, 1}, std::string("a\0\0", 3)), 100000), false},
        {"no rows need no values", Test_fn_oOneTableFile({}, Test_fn_fnTextColumn({}, "", false)), true},
    };
    for (auto &roCase : a_oCases)
    {
        DBS_CDatabaseData oDatabase(nullptr);
        EXPECT_EQ(oDatabase.LoadFromMemory(roCase.m_oFile.data(), ui32x(roCase.m_oFile.size())), roCase.m_bLoads)
            << roCase.m_szCase;
    }
}

TEST_F(DatabaseTest, AnEmptyTableSavesAndLoadsBack)
{
    // Only the riders are emptied; the other tables keep their rows, so an empty table in front of
    // filled ones is covered.
    Riders()->DeleteAllRows();
    std::vector<ui8x> oFile = Test_fn_oWriteMemory([&](Chk_CSave &_roSave) { m_poDatabase->SaveChunks(_roSave); });
    DBS_CDatabaseData oLoaded(nullptr);
    ASSERT_TRUE(oLoaded.LoadFromMemory(oFile.data(), ui32x(oFile.size())));
    EXPECT_EQ(Test_fn_oDump(oLoaded), Test_fn_oDump(*m_poDatabase));
    // The first key given out is 1, as in a new table, so the key lookup is usable even when it
    // was loaded with no rows.
    EXPECT_EQ(oLoaded.GetTableData(0)->AddRow(EROW_Key, 0), 1);
    EXPECT_EQ(oLoaded.GetTableData(0)->GetNumRows(), 1);
}

TEST_F(DatabaseTest, AColumnSavedWithoutTypeLoadsBackUntyped)
{
    DBS_CDatabaseData oDatabase(nullptr);
    oDatabase.AllocateTables(1);
    oDatabase.SetNumOriginalTables(1);
    // The untyped column stands between two typed ones, so a mistake in passing over it would also
    // show in the text column behind it.
    DBS_CTableData *poTable = Test_fn_poDefineTable(
        oDatabase, 0, "T", 1, {{"ID", EDATATYPE_Int, 0}, {"later", EDATATYPE_Unknown, 1}, {"s", EDATATYPE_String, 2}});
    poTable->AddRow(EROW_Index, 0);
    poTable->GetColumn(2)->SetString(0, "kept", false);
    std::vector<ui8x> oFile = Test_fn_oWriteMemory([&](Chk_CSave &_roSave) { oDatabase.SaveChunks(_roSave); });
    DBS_CDatabaseData oLoaded(nullptr);
    ASSERT_TRUE(oLoaded.LoadFromMemory(oFile.data(), ui32x(oFile.size())));
    EXPECT_EQ(oLoaded.GetTableData(0)->GetColumnDataType(1), EDATATYPE_Unknown);
    EXPECT_EQ(Test_fn_oDump(oLoaded), Test_fn_oDump(oDatabase));
}

TEST_F(DatabaseTest, ADatabaseAllocatesFromItsManagersBlock)
{
    // Declared before the databases, so it is destroyed after them and the block they allocate
    // from lasts as long as they do.
    DBS_CManager oManager(nullptr);
    DBS_CDatabaseData oDatabase(&oManager);
    EXPECT_EQ(oDatabase.GetMemoryBlock(), oManager.GetMemoryBlock());
    // The copy takes the block of the manager it is given, whatever block its source uses.
    DBS_CDatabaseData oCopy(&oManager, m_poDatabase.get());
    EXPECT_EQ(oCopy.GetMemoryBlock(), oManager.GetMemoryBlock());
    EXPECT_EQ(Test_fn_oDump(oCopy), Test_fn_oDump(*m_poDatabase));
}

TEST_F(DatabaseTest, SavesOnAFullDiskFailAndKeepTheOldFileInPlace)
{
    m_poDatabase->BeginDelta();
    Riders()->DeleteRow(2, EROW_Key);
    using FSave = std::function<bool(const std::string &, bool)>;
    // Both ways of saving are put behind one signature, so the same full-disk checks run on each.
    const std::pair<const char *, FSave> a_oKinds[] = {
        {"database", [&](const std::string &_roFile, bool _bCompress) { return m_poDatabase->Save(_roFile.c_str(), _bCompress); }},
        {"delta", [&](const std::string &_roFile, bool _bCompress) {
             return m_poDatabase->SaveDelta(_roFile.c_str(), 1, _bCompress);
         }}};
    for (const auto &roKind : a_oKinds)
        for (bool bCompress : {false, true})
        {
            SCOPED_TRACE(testing::Message() << roKind.first << " compress " << bCompress);
            // The two kinds use the same file names, so the delta pass writes over the database
            // file. This does no harm, because the good bytes are read again after each kind's
            // first save.
            std::string oFile = Path(bCompress ? "packed.file" : "plain.file");
            ASSERT_TRUE(roKind.second(oFile, bCompress));
            const std::string oGood = Test_CTempFolder::s_fn_oReadFile(oFile);
            // What one save writes in all (staging included), measured on a disk with room.
            const i64x llLarge = i64x(1) << 40;
            // The limit counts down as bytes are written, so the difference from the start value
            // is what the save wrote. It has to be far larger than any file here.
            Plat_fn_vSetWriteLimit(llLarge);
            bool bMeasured = roKind.second(oFile, bCompress);
            const i64x llWrites = llLarge - Plat_fn_llGetWriteLimit();
            // -1 turns the limit off. This comes before the assertions, because a failed ASSERT
            // leaves the test at once and the limit would stay on for the tests that follow.
            Plat_fn_vSetWriteLimit(-1);
            ASSERT_TRUE(bMeasured);
            ASSERT_GT(llWrites, i64x(oGood.size()) - 1);
            // The room runs from nothing, through a few bytes and half of the writing, up to a
            // single byte too few. The save therefore fails at its start, in the middle and at its
            // very last write.
            for (i64x llRoom : {i64x(0), i64x(16), llWrites / 2, llWrites - i64x(oGood.size()) / 2, llWrites - 1})
            {
                SCOPED_TRACE(llRoom);
                Plat_fn_vSetWriteLimit(llRoom);
                bool bSaved = roKind.second(oFile, bCompress);
                // Lifted before the checks, so that nothing but the save itself runs under the
                // limit.
                Plat_fn_vSetWriteLimit(-1);
                EXPECT_FALSE(bSaved);
                EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(oFile), oGood) << "the old file stays where it was";
                // The unfinished new file must be removed too, or it would go on taking up room on
                // a full disk.
                EXPECT_FALSE(Plat_fn_bFileExists((oFile + ".new").c_str()));
            }
        }
}

TEST_F(DatabaseTest, AColumnIdNoColumnCarriesReachesNoCellAndLeavesTheKeysAlone)
{
    // A one-row state table whose ids have a gap (0x17), saved and loaded back as a game
    // database is: a path to the gap must neither write the key column nor lose the row.
    DBS_CDatabaseData oWritten(nullptr);
    oWritten.SetName("DATABASE_TEST");
    oWritten.AllocateTables(1);
    // Has to be larger than the table id 0x36, or packed ids of this table would find nothing.
    oWritten.SetNumOriginalTables(0x40);
    // From the third column on, ids and indexes differ: id 0x16 is at index 2 and id 0x18 at index
    // 3. A lookup that confused the two would show here.
    DBS_CTableData *poState = Test_fn_poDefineTable(oWritten, 0, "GAM_state", 0x36,
                                                    {{"IDstate", EDATATYPE_Int, 0},
                                                     {"gene_i_mode", EDATATYPE_Int, 1},
                                                     {"gene_i_before", EDATATYPE_Int, 0x16},
                                                     {"gene_i_after", EDATATYPE_Int, 0x18}});
    ASSERT_NE(poState, nullptr);
    i32x iRow = poState->AddRow(EROW_Index, 0);
    poState->GetColumn(1)->SetInt(iRow, 2, false);
    std::string oFile = Path("state.cdb");
    ASSERT_TRUE(oWritten.Save(oFile.c_str(), false));
    DBS_CDatabaseData oLoaded(nullptr);
    ASSERT_TRUE(oLoaded.Load(oFile.c_str()));

    // The same checks run on the database as it was defined and on the one read from the file,
    // since each has to end up with the same gaps in its ids.
    for (DBS_CDatabaseData *poDatabase : {&oWritten, &oLoaded})
    {
        DBS_CTableData *poTable = poDatabase->GetTableData(0);
        ASSERT_NE(poTable, nullptr);
        EXPECT_EQ(poTable->GetColumnIndexFromId(0), 0);
        EXPECT_EQ(poTable->GetColumnIndexFromId(0x18), 3);
        EXPECT_EQ(poTable->GetColumnIndexFromId(0x17), -1) << "no column carries the id";
        // 2 is a valid column index but not an id in this table, so the lookup must not fall back
        // to using the id as an index.
        EXPECT_EQ(poTable->GetColumnIndexFromId(2), -1);

        // The table 0x36 exists and only the column id 0x17 is unknown, so the walk finds the row
        // and has to stop at the column.
        DBS_CAccessor oMissing(poDatabase, 0x3617);
        EXPECT_EQ(oMissing.GetDataType(), EDATATYPE_Unknown);
        EXPECT_FALSE(oMissing.iSet(EROW_Key, 1, 55));
        EXPECT_FALSE(oMissing.iAdd(EROW_Key, 1, 3));
        EXPECT_EQ(oMissing.iGet(EROW_Key, 1), 0);
        // The answer is the number of rows gone through, 1, and says nothing about whether a cell
        // was written.
        EXPECT_EQ(oMissing.iSetAllRows(7), 1);
        EXPECT_EQ(poTable->GetKeyFromIndex(0), 1) << "the key column is untouched";
        // If 55 or 7 had gone into the key column at index 0, the row could no longer be found
        // under key 1.
        EXPECT_TRUE(poTable->IsKey(1));

        // The id just after the gap has to reach its own column, at index 3.
        DBS_CAccessor oAfter(poDatabase, 0x3618);
        EXPECT_TRUE(oAfter.iSet(EROW_Key, 1, 12));
        EXPECT_EQ(oAfter.iGet(EROW_Key, 1), 12);
        // The mode still has its 2, so none of the writes above went into a neighbouring column.
        EXPECT_EQ(poDatabase->GetIntData("GAM_state.gene_i_mode", EROW_Key, 1), 2);
        EXPECT_FALSE(poDatabase->IsValidId(0x3617));
    }
}
