// Tests of the database manager: numbering of databases, joins and queries, the ring of
// temporary joins, fixed query slots, and what happens to things built on a deleted database.
#include "databaseserver/DBS_Manager.h"
#include "databaseserver/tests/test_accessor_fixture.h"
#include "platform/Plat_Path.h"

namespace
{
// Fills the manager's data database with the test world's schema and rows.
void fn_vFillWorld(DBS_CManager &_roManager, i32x _iHandle)
{
    // The world is destroyed when this function returns, so the manager's database needs its own
    // copy. _iHandle must name a data database: for a subset GetDatabaseData gives null, and the
    // result is used unchecked.
    auto poWorld = TestQ_fn_poMakeWorld();
    _roManager.GetDatabaseData(_iHandle)->CopyFrom(poWorld.get());
}
} // namespace

TEST(ManagerTest, DatabasesTakeTheFirstFreeOneBasedHandle)
{
    DBS_CManager oManager(nullptr);
    EXPECT_EQ(oManager.CreateDatabase("DATABASE_LOCAL"), 1);
    EXPECT_EQ(oManager.CreateDatabase("DATABASE_SERVER"), 2);
    EXPECT_EQ(oManager.CreateDatabase("DATABASE_CLIENT"), 3);
    EXPECT_EQ(oManager.FindDatabase("DATABASE_SERVER"), 2);
    // Names are compared with case. A database that is not found gives -1, whereas FindJoin
    // answers 0 in the same situation.
    EXPECT_EQ(oManager.FindDatabase("database_server"), -1);
    EXPECT_EQ(oManager.GetDatabaseIndex(oManager.GetDatabase(3)), 3);
    oManager.DeleteDatabase(2);
    EXPECT_EQ(oManager.GetNumActiveDatabases(), 2);
    // Handle 2 was freed just above and is taken again before handle 4, so a stored handle may
    // name another database after a deletion.
    EXPECT_EQ(oManager.CreateDatabase("AGAIN"), 2);
    for (i32x i = 4; i <= 16; i++)
        EXPECT_EQ(oManager.CreateDatabase("MORE"), i);
    EXPECT_EQ(oManager.CreateDatabase("SEVENTEENTH"), 17);
    EXPECT_EQ(oManager.GetNumActiveDatabases(), 17);
    EXPECT_STREQ(oManager.GetDatabase(17)->GetName(), "SEVENTEENTH");

    // Bad handles must be reported and otherwise do nothing. Seven calls follow, four in the loop,
    // one for slot 18 and two deletions, hence at least 7 reports.
    ui32x uiBefore = fn_uiAssertGetReportCount();
    for (i32x iHandle : {0, -4, 33, 1000})
        EXPECT_EQ(oManager.GetDatabase(iHandle), nullptr) << iHandle;
    EXPECT_EQ(oManager.GetDatabase(18), nullptr); // empty slot
    oManager.DeleteDatabase(0);
    oManager.DeleteDatabase(99);
    EXPECT_GE(TestQ_fn_uiReportsSince(uiBefore), 7u);
    EXPECT_EQ(oManager.GetNumActiveDatabases(), 17);
}

TEST(ManagerTest, SubsetsCopiesAndTheirTablesAreFoundByHandleAndType)
{
    DBS_CManager oManager(nullptr);
    i32x iData = oManager.CreateDatabase("DATABASE_SERVER");
    fn_vFillWorld(oManager, iData);
    i32x iSubset = oManager.CreateSubset("RIDERS", iData);
    i32x iCopy = oManager.CreateCopy("COPY", iData);
    EXPECT_EQ(iSubset, 2);
    EXPECT_EQ(iCopy, 3);
    // Data databases and subsets share one numbering, so the typed getters return null when the
    // handle names the other kind.
    EXPECT_EQ(oManager.GetDatabaseData(iSubset), nullptr);
    EXPECT_EQ(oManager.GetDatabaseSubset(iData), nullptr);
    ASSERT_NE(oManager.GetDatabaseSubset(iSubset), nullptr);
    // A subset numbers its tables by selection: DYN_team is table 0 here but table 1 in the data
    // database.
    oManager.GetDatabaseSubset(iSubset)->SelectTable("DYN_team");
    EXPECT_STREQ(oManager.GetSubsetTable(iSubset, 0)->GetName(), "DYN_team");
    EXPECT_STREQ(oManager.GetDataTable(iCopy, 1)->GetName(), "DYN_team");
    EXPECT_EQ(oManager.GetDataTable(iCopy, 0)->GetNumRows(), 6);
    EXPECT_EQ(oManager.GetTableByIndex(iData, 2), oManager.GetDataTable(iData, 2));
    EXPECT_EQ(oManager.GetTableByIndex(99, 0), nullptr);
    // Without a valid source nothing is created and the result is -1.
    EXPECT_EQ(oManager.CreateSubset("BAD", 42), -1);
    EXPECT_EQ(oManager.CreateCopy("BAD", 0), -1);
    // The copy is a database of its own.
    DBS_CAccessor(oManager.GetDatabase(iCopy), C_TEAM_NAME).szSet(EROW_Key, 1, "Changed");
    // The name was changed through the copy only, so the source must still read "Alpha".
    EXPECT_STREQ(DBS_CAccessor(oManager.GetDatabase(iData), C_TEAM_NAME).szGet(EROW_Key, 1), "Alpha");
}

TEST(ManagerTest, JoinsAreNumberedAfterTheThirtyTwoTemporaryOnes)
{
    DBS_CManager oManager(nullptr);
    i32x iData = oManager.CreateDatabase("DATABASE_SERVER");
    fn_vFillWorld(oManager, iData);
    i32x iJoin = oManager.CreateJoinFromIds(iData, C_RIDER_TEAM, C_TEAM_NAME);
    // Handles 1 to 32 belong to the temporary joins, so the first lasting join gets 33 even though
    // no temporary one has been used yet.
    EXPECT_EQ(iJoin, 33);
    EXPECT_STREQ(oManager.GetJoin(iJoin)->szGet(EROW_Key, 2), "Alpha");
    i32x iDesc = oManager.CreateJoinFromDesc(iData, "DYN_cyclist.gene_i_age");
    EXPECT_EQ(iDesc, 34);
    EXPECT_EQ(oManager.FindJoin("DYN_cyclist.gene_i_age", iData), 34);
    EXPECT_EQ(oManager.FindJoin("DYN_cyclist.fkIDteam.DYN_team.gene_sz_name", iData), 33);
    EXPECT_EQ(oManager.FindJoin("DYN_cyclist.gene_f_weight", iData), 0);
    oManager.DeleteJoin(33);
    EXPECT_EQ(oManager.GetJoin(33), nullptr);
    // The freed handle 33 is filled first. As 34 is still in use, the next join after it gets 35.
    EXPECT_EQ(oManager.CreateJoinFromIds(iData, C_RIDER_AGE), 33);
    EXPECT_EQ(oManager.CreateJoinFromIds(iData, C_RIDER_AGE), 35);
    for (i32x i = 36; i <= 60; i++)
        EXPECT_EQ(oManager.CreateJoinFromIds(iData, C_RIDER_AGE), i);

    // Temporary joins come round again after 32 uses, holding the newest path.
    i32x iFirst = oManager.TemporaryJoin(iData, C_RIDER_NAME);
    EXPECT_GE(iFirst, 1);
    EXPECT_LE(iFirst, 32);
    // 31 more calls use up the rest of the ring, so the next call lands on iFirst again and
    // replaces its path. A handle from TemporaryJoin is therefore good for only 31 further calls.
    for (i32x i = 1; i < 32; i++)
        EXPECT_NE(oManager.TemporaryJoin(iData, C_RIDER_NAME), iFirst);
    EXPECT_EQ(oManager.TemporaryJoin(iData, C_RIDER_TEAM, C_TEAM_STATE, C_STATE_NAME), iFirst);
    EXPECT_STREQ(oManager.GetJoin(iFirst)->szGet(EROW_Key, 1), "conti");
    oManager.DeleteJoin(iFirst); // a temporary join stays in the ring
    EXPECT_NE(oManager.GetJoin(iFirst), nullptr);
    // Neither the temporary joins nor the attempt to delete one touched the lasting numbers, which
    // go on after 60.
    EXPECT_EQ(oManager.CreateJoinFromIds(iData, C_RIDER_AGE), 61);
    for (i32x i = 1; i < 32; i++)
        oManager.TemporaryJoin(iData, C_RIDER_NAME);
    // The ring kept its place despite the DeleteJoin: after 31 more calls the turn comes back to
    // iFirst.
    EXPECT_EQ(oManager.TemporaryJoin(iData, C_RIDER_AGE), iFirst);
    EXPECT_EQ(oManager.GetJoin(iFirst)->iGet(EROW_Key, 2), 30);

    // Each of the six calls below names a missing database or join and must be reported.
    ui32x uiBefore = fn_uiAssertGetReportCount();
    EXPECT_EQ(oManager.CreateJoinFromIds(7, C_RIDER_AGE), 0);   // no such database
    EXPECT_EQ(oManager.CreateJoinFromDesc(-1, "DYN_cyclist"), 0); // text without database
    EXPECT_EQ(oManager.GetJoin(0), nullptr);
    EXPECT_EQ(oManager.GetJoin(5000), nullptr);
    oManager.DeleteJoin(-3);
    oManager.DeleteJoin(5000);
    EXPECT_GE(TestQ_fn_uiReportsSince(uiBefore), 6u);
    // For CreateJoinFromIds, -1 is a permitted way to ask for a join without a database, unlike
    // for CreateJoinFromDesc, which fails with 0 above.
    i32x iNoDatabase = oManager.CreateJoinFromIds(-1, C_RIDER_AGE);
    EXPECT_GT(iNoDatabase, 0);
    EXPECT_EQ(oManager.GetJoin(iNoDatabase)->GetDatabase(), nullptr);
}

TEST(ManagerTest, QueriesStartAtTwoHundredFiftySixAndFixedSlotsBelow)
{
    DBS_CManager oManager(nullptr);
    i32x iData = oManager.CreateDatabase("DATABASE_SERVER");
    fn_vFillWorld(oManager, iData);
    i32x iSubset = oManager.CreateSubset("RIDERS", iData);
    oManager.GetDatabaseSubset(iSubset)->SelectTable("DYN_cyclist");
    oManager.GetDatabaseSubset(iSubset)->SelectAllColumns(T_RIDER | 0xFF);
    // A query writes its result into a subset, so a handle of a data database is refused with -1.
    EXPECT_EQ(oManager.CreateQuery(iData), -1); // not a subset
    i32x iQuery = oManager.CreateQuery(iSubset);
    EXPECT_EQ(iQuery, 256);
    EXPECT_EQ(oManager.CreateQuery(iSubset), 257);
    DBS_CQuery *poQuery = oManager.GetQuery(iQuery);
    ASSERT_NE(poQuery, nullptr);
    poQuery->SelectTable("DYN_cyclist");
    poQuery->SelectWhereIntLessThan("DYN_cyclist.gene_i_age", 22);
    poQuery->Execute(false);
    // The query's rows appear in table 0 of the subset it was created for: the two riders younger
    // than 22.
    EXPECT_EQ(TestQ_fn_oNames(oManager.GetSubsetTable(iSubset, 0)), "Dirk Emma");
    oManager.DeleteQuery(iQuery);
    EXPECT_EQ(oManager.GetQuery(iQuery), nullptr);
    // The freed handle 256 is used again although 257 is still taken.
    EXPECT_EQ(oManager.CreateQuery(iSubset), 256);

    oManager.SetNumObsoleteQueries(32);
    // Setting the number only makes room for slots 0 to 31. A slot stays null until
    // CreateObsoleteQuery fills it.
    EXPECT_EQ(oManager.GetQuery(5), nullptr);
    oManager.CreateObsoleteQuery(5, iSubset);
    ASSERT_NE(oManager.GetQuery(5), nullptr);
    EXPECT_EQ(oManager.GetQuery(5)->GetTargetDatabase(), oManager.GetDatabaseSubset(iSubset));
    oManager.SetNumObsoleteQueries(8); // never shrinks
    EXPECT_NE(oManager.GetQuery(5), nullptr);
    ui32x uiBefore = fn_uiAssertGetReportCount();
    // Slot 32 is one past the last of the 32 slots, so the call must create nothing.
    oManager.CreateObsoleteQuery(32, iSubset);
    EXPECT_EQ(oManager.GetQuery(32), nullptr);
    EXPECT_EQ(oManager.GetQuery(-1), nullptr);
    EXPECT_EQ(oManager.GetQuery(9999), nullptr);
    EXPECT_GE(TestQ_fn_uiReportsSince(uiBefore), 3u);
}

TEST(ManagerTest, DeletingADatabaseLeavesNothingPointingIntoIt)
{
    DBS_CManager oManager(nullptr);
    i32x iData = oManager.CreateDatabase("DATABASE_SERVER");
    fn_vFillWorld(oManager, iData);
    i32x iSubset = oManager.CreateSubset("RIDERS", iData);
    oManager.GetDatabaseSubset(iSubset)->SelectTable("DYN_cyclist");
    oManager.GetDatabaseSubset(iSubset)->SelectAllColumns(T_RIDER | 0xFF);
    // The subset needs rows of its own selection before the join on it has anything to read at
    // index 0.
    oManager.GetDatabaseSubset(iSubset)->SelectAllRows(T_RIDER | 0xFF);
    i32x iQuery = oManager.CreateQuery(iSubset);
    i32x iJoin = oManager.CreateJoinFromIds(iData, C_RIDER_NAME);
    // One join reads the data database directly and the other goes through the subset, so both
    // ways of depending on iData are covered.
    i32x iSubsetJoin = oManager.CreateJoinFromIds(iSubset, C_RIDER_NAME);
    EXPECT_STREQ(oManager.GetJoin(iSubsetJoin)->szGet(EROW_Index, 0), "Anna");
    oManager.DeleteDatabase(iData);
    // The query depends on iData only through its subset, yet it is removed as well. The joins
    // keep their handles but are emptied, so reading them gives "" and not old data.
    EXPECT_EQ(oManager.GetQuery(iQuery), nullptr);
    EXPECT_EQ(oManager.GetJoin(iJoin)->GetLength(), 0);
    EXPECT_STREQ(oManager.GetJoin(iJoin)->szGet(EROW_Index, 0), "");
    EXPECT_STREQ(oManager.GetJoin(iSubsetJoin)->szGet(EROW_Index, 0), "");
    EXPECT_EQ(oManager.GetDatabaseSubset(iSubset)->GetSourceDatabase(), nullptr);
    // Left alive on purpose: the manager releases the subset and its joins at the end.
}

TEST(ManagerTest, TheProgramsThreeDatabasesComeInOrderWithTheLocalOneLoaded)
{
    std::string oFile = Plat_fn_oMakeTempFile("zv_local_");
    ASSERT_FALSE(oFile.empty());
    ASSERT_TRUE(TestQ_fn_poMakeWorld()->Save(oFile.c_str(), false));
    {
        // The manager lives in an inner block, so it is destroyed before its file is removed.
        DBS_CManager oManager(nullptr);
        EXPECT_TRUE(oManager.CreateNamedDatabases(oFile.c_str()));
        EXPECT_EQ(oManager.FindDatabase("DATABASE_LOCAL"), 1);
        EXPECT_EQ(oManager.FindDatabase("DATABASE_SERVER"), 2);
        EXPECT_EQ(oManager.FindDatabase("DATABASE_CLIENT"), 3);
        EXPECT_EQ(oManager.GetDataTable(1, 0)->GetNumRows(), 6);
        // Only the local database is filled from the file. The server database exists but has no
        // tables yet.
        EXPECT_EQ(oManager.GetDatabaseData(2)->GetNumTables(), 0);
    }
    Plat_fn_bRemoveFile(oFile.c_str());
    Plat_fn_bRemoveFile((oFile + "~").c_str());
    DBS_CManager oMissing(nullptr);
    // A missing file makes the call return false, but the three databases are still created, so a
    // caller cannot take false to mean that there are none.
    EXPECT_FALSE(oMissing.CreateNamedDatabases((oFile + "_missing").c_str()));
    EXPECT_EQ(oMissing.GetNumActiveDatabases(), 3);
}

TEST(ManagerTest, ExtremeHandlesFromScriptsNameNothing)
{
    DBS_CManager oManager(nullptr);
    i32x iData = oManager.CreateDatabase("DATABASE_SERVER");
    fn_vFillWorld(oManager, iData);
    i32x iSubset = oManager.CreateSubset("RIDERS", iData);
    oManager.SetNumObsoleteQueries(32);
    // The limits of a signed 32-bit handle. Turning a one-based handle into an index by
    // subtracting 1 would overflow at the lowest value, so a range check has to come before such
    // arithmetic.
    const i32x iLowest = static_cast<i32x>(0x80000000), iHighest = 0x7FFFFFFF;
    for (i32x iHandle : {iLowest, iLowest + 1, iHighest, iHighest - 1})
    {
        EXPECT_EQ(oManager.GetDatabase(iHandle), nullptr) << iHandle;
        EXPECT_EQ(oManager.GetDatabaseData(iHandle), nullptr) << iHandle;
        EXPECT_EQ(oManager.GetTableByIndex(iHandle, 0), nullptr) << iHandle;
        EXPECT_EQ(oManager.CreateSubset("S", iHandle), -1) << iHandle;
        EXPECT_EQ(oManager.CreateCopy("C", iHandle), -1) << iHandle;
        oManager.DeleteDatabase(iHandle);
        EXPECT_EQ(oManager.GetJoin(iHandle), nullptr) << iHandle;
        oManager.DeleteJoin(iHandle);
        // Joins answer failure with 0, while databases and queries answer it with -1.
        EXPECT_EQ(oManager.CreateJoinFromIds(iHandle, C_RIDER_NAME), 0) << iHandle;
        EXPECT_EQ(oManager.FindJoin("DYN_cyclist.gene_sz_name", iHandle), 0) << iHandle;
        EXPECT_EQ(oManager.GetQuery(iHandle), nullptr) << iHandle;
        oManager.DeleteQuery(iHandle);
        EXPECT_EQ(oManager.CreateQuery(iHandle), -1) << iHandle;
        // Tries the bad number first as the slot with a valid subset, then as the subset with the
        // valid slot 0. Slot 0 must stay empty.
        oManager.CreateObsoleteQuery(iHandle, iSubset);
        oManager.CreateObsoleteQuery(0, iHandle);
        EXPECT_EQ(oManager.GetQuery(0), nullptr) << iHandle;
    }
    // Only iData and iSubset remain, and the next join still gets 33: the failed calls used up no
    // handles.
    EXPECT_EQ(oManager.GetNumActiveDatabases(), 2);
    EXPECT_EQ(oManager.CreateJoinFromIds(iData, C_RIDER_NAME), 33);
    // The unused temporary joins have no database and an empty description: a handle that
    // names no database must not find them.
    for (i32x iHandle : {0, -1, 99})
        EXPECT_EQ(oManager.FindJoin("", iHandle), 0) << iHandle;
}
