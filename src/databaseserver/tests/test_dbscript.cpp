// Tests of the scripts' database library, run through compiled scripts on a small world
// built in code: every name bound, databases and joins by handle, cells read and written
// through joins, ids and descriptions, tables, subsets and queries with condition handles,
// files, a host and a joining script sharing a database, and handles that name nothing.
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_Manager.h"
#include "databaseserver/DBS_ScriptLib.h"
#include "virtualmachine/tests/test_netlib_support.h"
#include "virtualmachine/tests/test_vm_support.h"
#include <gtest/gtest.h>

namespace
{
// One column of a test table. It carries no id because DefineTable uses the position in the list,
// which lets the scripts below work out column numbers by counting.
struct SColumn
{
    const char *m_szName;
    EDATATYPE m_eType;
};

// Fills a slot that AllocateTables has already made. The table id is given apart from the slot:
// riders are slot 0 with id 1, teams slot 1 with id 2. Table_ functions in the scripts take the
// slot, while packed numbers contain the id.
void DefineTable(DBS_CDatabaseData &_roDatabase, i32x _iIndex, const char *_szName, i32x _iId,
                 std::initializer_list<SColumn> _oColumns)
{
    DBS_CTableData *poTable = _roDatabase.GetTableData(_iIndex);
    poTable->SetName(_szName);
    _roDatabase.SetTableId(_iIndex, _iId);
    poTable->AllocateColumns((i32x)_oColumns.size());
    i32x c = 0;
    for (const SColumn &roColumn : _oColumns)
    {
        poTable->SetColumnName(c, roColumn.m_szName);
        poTable->SetColumnDataType(c, roColumn.m_eType);
        // Id and position agree, so the scripts can name a column as 256 * table id + column. For
        // example 259 = 256 * 1 + 3 is gene_i_age, and 513 = 256 * 2 + 1 is the team name. Moving
        // a column in BuildWorld changes these numbers in the scripts.
        poTable->SetColumnId(c, c);
        c++;
    }
    // After the loop c is the number of columns, 6 for riders and 3 for teams.
    poTable->SetNumOriginalColumns(c);
    // Runs once the columns have their types and before BuildWorld adds any row.
    poTable->BuildKeyIndex();
}

// Riders 1 Ann (team 2, 22, results 3 1, times 1.5), 2 Bob (team 1, 30), 3 Cid (team 2, 25,
// results 7), 4 Dan (team 3, 19); teams 1 Alpha 1.5, 2 Beta 2.5, 3 Gamma 0.5.
void BuildWorld(DBS_CDatabaseData &_roDatabase)
{
    // Slots must be allocated first, as DefineTable asks for the table data of slots 0 and 1. Many
    // expected strings below are worked out from these rows, so a change of a value here reaches
    // far.
    _roDatabase.AllocateTables(2);
    _roDatabase.SetNumOriginalTables(2);
    DefineTable(_roDatabase, 0, "DYN_cyclist", 1,
                {{"IDcyclist", EDATATYPE_Int},
                 {"gene_sz_name", EDATATYPE_String},
                 {"fkIDteam", EDATATYPE_Int},
                 {"gene_i_age", EDATATYPE_Int},
                 {"gene_il_results", EDATATYPE_ListInt},
                 {"gene_fl_times", EDATATYPE_ListFloat}});
    DefineTable(_roDatabase, 1, "DYN_team", 2,
                {{"IDteam", EDATATYPE_Int}, {"gene_sz_name", EDATATYPE_String}, {"gene_f_budget", EDATATYPE_Float}});
    DBS_CTableData *poTeams = _roDatabase.GetTableData(1);
    const char *a_szTeams[] = {"Alpha", "Beta", "Gamma"};
    const f32x a_fBudgets[] = {1.5f, 2.5f, 0.5f};
    for (i32x t = 0; t < 3; ++t)
    {
        // The key is given by AddRow and is one more than the row index in this fresh table: Alpha
        // is row 0 with key 1. The scripts rely on that gap to tell index access from key access.
        i32x iRow = poTeams->AddRow(EROW_Index, 0);
        poTeams->GetColumn(1)->SetString(iRow, a_szTeams[t], false);
        poTeams->GetColumn(2)->SetFloat(iRow, a_fBudgets[t], false);
    }
    DBS_CTableData *poRiders = _roDatabase.GetTableData(0);
    // One rider to be added. The key is left out because it follows from the position in the
    // array.
    struct SRider
    {
        const char *m_szName;
        i32x m_iTeam, m_iAge;
        std::vector<i32x> m_aiResults;
    };
    // Teams 2, 1, 2, 3 do not run parallel to the rider keys, so a join that used the rider's own
    // row instead of fkIDteam would give a different team name for Ann, Bob and Dan.
    const SRider a_oRiders[] = {{"Ann", 2, 22, {3, 1}}, {"Bob", 1, 30, {}}, {"Cid", 2, 25, {7}}, {"Dan", 3, 19, {}}};
    for (const SRider &roRider : a_oRiders)
    {
        i32x iRow = poRiders->AddRow(EROW_Index, 0);
        poRiders->GetColumn(1)->SetString(iRow, roRider.m_szName, false);
        poRiders->GetColumn(2)->SetInt(iRow, roRider.m_iTeam, false);
        poRiders->GetColumn(3)->SetInt(iRow, roRider.m_iAge, false);
        // The size is set before the elements. Bob and Dan have empty lists, so their inner loop
        // does nothing, and later tests grow Bob's list from zero.
        poRiders->GetColumn(4)->SetListSize(iRow, (i32x)roRider.m_aiResults.size(), false);
        for (size_t i = 0; i < roRider.m_aiResults.size(); ++i)
            poRiders->GetColumn(4)->SetListInt(iRow, (i32x)i, roRider.m_aiResults[i], false);
        poRiders->GetColumn(5)->SetListSize(iRow, 1, false);
        // The single time is the age divided by 20, so Ann gets 22 / 20 = 1.1 and Bob 30 / 20 =
        // 1.5.
        poRiders->GetColumn(5)->SetListFloat(iRow, 0, roRider.m_iAge / 20.0f, false);
    }
}

// Compile puts this text before each body, so a script can call a function only if it is declared
// here. The declarations fix the types the script compiler uses, and ".." marks a variable number
// of arguments. Join_iGetShort is not in the name list below; it exists so that one test can link
// it by hand with too few parameters. The last few functions, such as itoa and LocalServer_Create,
// are not in that list either.
const char *const s_szPrelude = R"(
extern func i32x DatabaseManager_GetNumActiveDatabases();
extern func i32x Database_Constructor(szx name);
extern func i32x Database_CopyConstructor(szx name, i32x source);
extern func i32x Database_Destructor(i32x db);
extern func i32x Subset_Destructor(i32x db);
extern func i32x Database_Find(szx name);
extern func szx Database_GetName(i32x db);
extern func i32x Database_GetType(i32x db);
extern func i32x Database_GetNumTables(i32x db);
extern func i32x Database_Load(i32x db, szx file);
extern func i32x Database_Save(i32x db, szx file, i32x compress);
extern func i32x Database_Update(i32x db);
extern func void Database_AddNetClient(i32x db, i32x client);
extern func void Database_Send(i32x db, szx name, i32x client);
extern func void Database_Receive(i32x db, i32x client);
extern func void Database_BeginSynchronize(i32x db);
extern func i32x Database_CheckForDBUpdate(i32x db);
extern func void Database_ReceiveSynchronization(i32x db, i32x client);
extern func void Database_BeginDelta(i32x db);
extern func void Database_LoadDelta(i32x db, szx file);
extern func void Database_SaveDelta(i32x db, szx file, i32x compress);
extern func i32x Subset_Constructor(szx name, i32x source);
extern func i32x Subset_SelectTable(i32x sub, szx table);
extern func void Subset_SelectTable2(i32x sub, i32x id);
extern func void Subset_SelectColumn(i32x sub, i32x id);
extern func void Subset_SelectAllRows(i32x sub, i32x id);
extern func i32x TableSubset_SelectColumns(i32x sub, i32x tbl, szx columns);
extern func i32x DatabaseSubset_Clear(i32x sub);
extern func szx Table_GetName(i32x db, i32x tbl);
extern func i32x Table_GetNumRows(i32x db, i32x tbl);
extern func i32x Table_AddRow(i32x db, i32x tbl);
extern func i32x Table_DeleteRowFromKey(i32x db, i32x tbl, i32x key);
extern func i32x Table_DeleteRowFromIndex(i32x db, i32x tbl, i32x row);
extern func i32x Table_GetIndexFromName(i32x db, szx table);
extern func i32x Table_Sort(i32x db, szx table, szx column, i32x direction);
extern func i32x Table_GetSortDirection(i32x db, i32x tbl);
extern func i32x Table_GetRow(i32x db, i32x tbl, i32x row, i32x from, i32x to);
extern func i32x Table_AddAndCopyRow(i32x db, i32x tbl, i32x sdb, i32x stbl, i32x srow);
extern func i32x Table_AddAndCopyRowWithForcedKey(i32x db, i32x tbl, i32x sdb, i32x stbl, i32x srow, i32x key);
extern func i32x Table_IsKey(i32x db, i32x tbl, i32x key);
extern func i32x Table_ResetRow(i32x db, i32x tbl, i32x kind, i32x row);
extern func szx Column_GetName(i32x db, i32x tbl, i32x column);
extern func i32x Join(i32x db ..);
extern func i32x Join_Constructor2(i32x db ..);
extern func i32x Join_Constructor(i32x db, szx desc);
extern func i32x Join_Destructor(i32x join);
extern func i32x Join_Find(szx desc, i32x db);
extern func i32x Join_GetDatabase(i32x join);
extern func szx Join_GetDesc(i32x join);
extern func szx Join_GetDataDesc(i32x join);
extern func i32x Join_GetDataType(i32x join);
extern func i32x Join_GetNumRows(i32x join);
extern func i32x Join_GetRow(i32x join, i32x row, i32x from, i32x to);
extern func i32x Join_Sort(i32x join, i32x direction);
extern func i32x Join_Count(i32x join);
extern func i32x Join_GetCount(i32x join, i32x row, i32x kind);
extern func i32x Join_Copy(i32x join, i32x mode, i32x base);
extern func i32x Join_GetIntFromKey(i32x join, i32x row);
extern func i32x Join_GetIntFromSortedIndex(i32x join, i32x row);
extern func f32x Join_GetFloatFromIndex(i32x join, i32x row);
extern func szx Join_GetStringFromKey(i32x join, i32x row);
extern func szx Join_GetStringFromIndex(i32x join, i32x row);
extern func szx Join_GetStringFromSortedIndex(i32x join, i32x row);
extern func i32x Join_SetStringFromKey(i32x join, i32x row, szx text);
extern func i32x Join_GetListSizeFromKey(i32x join, i32x row);
extern func i32x Join_GetListIntDataFromKey(i32x join, i32x row, i32x element);
extern func i32x Join_SetIntFromKey(i32x join, i32x row, i32x value);
extern func i32x Join_SetStringFromIndex(i32x join, i32x row, szx text);
extern func i32x Join_SetListIntDataFromKey(i32x join, i32x row, i32x element, i32x value);
extern func i32x Join_FindKeyFromStringData(i32x join, szx text);
extern func i32x Join_FindIndexFromIntData(i32x join, i32x value);
extern func i32x Join_iGet(i32x join, i32x kind, i32x row);
extern func f32x Join_fGet(i32x join, i32x kind, i32x row);
extern func szx Join_szGet(i32x join, i32x kind, i32x row);
extern func i32x Join_GetListSize(i32x join, i32x kind, i32x row);
extern func i32x Join_iListGet(i32x join, i32x kind, i32x row, i32x element);
extern func f32x Join_fListGet(i32x join, i32x kind, i32x row, i32x element);
extern func i32x Join_iSet(i32x join, i32x kind, i32x row, i32x value);
extern func i32x Join_fSet(i32x join, i32x kind, i32x row, f32x value);
extern func i32x Join_szSet(i32x join, i32x kind, i32x row, szx text);
extern func i32x Join_iAdd(i32x join, i32x kind, i32x row, i32x value);
extern func i32x Join_iSetAllRows(i32x join, i32x value);
extern func void Join_SetListSize(i32x join, i32x kind, i32x row, i32x size);
extern func i32x Join_iListSet(i32x join, i32x kind, i32x row, i32x element, i32x value);
extern func i32x Join_szFind(i32x join, i32x kind, szx text);
extern func i32x Join_iGetShort(i32x join, i32x kind);
extern func i32x DB_GetNumRows(i32x db, i32x id);
extern func i32x DB_IsKey(i32x db, i32x id, i32x key);
extern func i32x DB_IsValidId(i32x db, i32x id);
extern func i32x DB_GetRow(i32x db, i32x id, i32x from, i32x row, i32x to);
extern func i32x DB_AddRow(i32x db, i32x id, i32x kind);
extern func i32x DB_AddRowSpecificKey(i32x db, i32x id, i32x kind, i32x key);
extern func i32x DB_AddAndCopyRow(i32x db, i32x id, i32x key, i32x sdb, i32x sid, i32x skind, i32x srow);
extern func void DB_DeleteRow(i32x db, i32x id, i32x kind, i32x row);
extern func void DB_DeleteNow(i32x db, i32x id);
extern func i32x Database_GetNumRows(i32x db, szx desc);
extern func i32x Database_GetIntData(i32x db, szx desc, i32x kind, i32x row);
extern func f32x Database_GetFloatData(i32x db, szx desc, i32x kind, i32x row);
extern func szx Database_GetStringData(i32x db, szx desc, i32x kind, i32x row);
extern func i32x Database_GetListIntData(i32x db, szx desc, i32x kind, i32x row, i32x element);
extern func i32x Database_SetIntData(i32x db, szx desc, i32x kind, i32x row, i32x value);
extern func i32x Database_SetStringData(i32x db, szx desc, i32x kind, i32x row, szx text);
extern func i32x Database_SetListFloatData(i32x db, szx desc, i32x kind, i32x row, i32x element, f32x value);
extern func f32x Database_GetListFloatData(i32x db, szx desc, i32x kind, i32x row, i32x element);
extern func i32x Query_Constructor(i32x sub);
extern func i32x Query_Create(i32x slot, i32x sub);
extern func void Query_Destructor(i32x q);
extern func i32x Query_SelectTable(i32x q, szx desc);
extern func i32x Query_Select(i32x q, i32x join);
extern func i32x Query_SetRootOperator(i32x q, i32x kind);
extern func i32x Query_GetRootOperator(i32x q);
extern func void Query_Execute(i32x q);
extern func void Query_ExecuteKeepCondition(i32x q);
extern func i32x Query_SelectWhereIntGreaterThan(i32x q, szx desc, i32x value);
extern func i32x Query_SelectWhereStringDifferent(i32x q, szx desc, szx text);
extern func i32x Operator_Add_OperatorCondition(i32x cond, i32x kind);
extern func i32x Operator_iAddCondition(i32x cond, i32x join, i32x op, i32x value);
extern func i32x Operator_szAddCondition(i32x cond, i32x join, i32x op, szx text);
extern func i32x Operator_iListAddCondition(i32x cond, i32x join, i32x op, i32x value, i32x element);
extern func i32x Operator_Add_iCondition(i32x cond, szx desc, i32x op, i32x value);
extern func i32x Operator_Add_fCondition(i32x cond, szx desc, i32x op, f32x value);
extern func void Condition_iSet(i32x cond, i32x value);
extern func void Condition_fSet(i32x cond, f32x value);
extern func i32x LocalServer_Create(i32x port, i32x receiver);
extern func i32x LocalClient_Create(i32x port, i32x receiver);
extern func i32x GetCurrentClient();
extern func szx itoa(i32x v);
extern func szx ftoa(f32x v);
)";

// The three databases of start-up, the server one holding the world, and the libraries of one
// compiled script.
class DbScript : public testing::Test
{
protected:
    // The order of creation fixes the handles used as plain numbers in the scripts: local is 1,
    // server is 2 and client is 3. Only the server database gets content, so handle 3 also serves
    // as an existing but empty database.
    void SetUp() override
    {
        m_poManager = std::make_unique<DBS_CManager>(&m_oNet);
        m_poManager->CreateDatabase("DATABASE_LOCAL");
        m_poManager->CreateDatabase("DATABASE_SERVER");
        m_poManager->CreateDatabase("DATABASE_CLIENT");
        // Query_Create takes a slot number chosen by the script. The query test uses slot 5,
        // inside these 32, and asks for 40, which lies outside.
        m_poManager->SetNumObsoleteQueries(32);
        BuildWorld(*m_poManager->GetDatabaseData(2));
    }
    void TearDown() override
    {
        // Scripts go first, then the network components, and the manager last, so neither of the
        // first two is torn down after the databases they may still refer to.
        m_apoScripts.clear();
        NetDeleteComponents(m_oNet);
        m_poManager.reset();
    }

    // Compiles the functions after the declarations; binds the standard, network and database
    // libraries, the database one on the given manager.
    CNetScript &Compile(const std::string &_roBody, DBS_CManager *_poManager = nullptr)
    {
        // Scripts are held by pointer, so the returned reference stays valid when a later Compile
        // makes the vector grow. Tests that keep two scripts at once depend on this.
        m_apoScripts.push_back(std::make_unique<CNetScript>(std::string(s_szPrelude) + _roBody, &m_oNet));
        CNetScript &roScript = *m_apoScripts.back();
        // A failed compile is recorded without leaving the function, since a reference must still
        // be returned. The database library is then not created, so callers that go on must check
        // m_bCompiled.
        EXPECT_TRUE(roScript.m_bCompiled) << roScript.m_oError;
        if (roScript.m_bCompiled)
            m_apoLibraries.push_back(std::make_unique<DBS_ScriptLibrary>(
                roScript.m_poParser.get(), _poManager ? _poManager : m_poManager.get()));
        return roScript;
    }
    // Runs "export func szx f() { return <expression>; }".
    std::string Eval(const std::string &_roExpression)
    {
        // Each expression gets a script of its own, but the databases are shared through the
        // manager. What one expression creates is still there for the next one and for the rest of
        // the test.
        CNetScript &roScript = Compile("export func szx f() { return " + _roExpression + "; }\n");
        return roScript.m_bCompiled ? roScript.CallText("f") : "<not compiled>";
    }
    // Handle 2 is the server database made in SetUp. A test that destroys it can no longer use
    // this accessor for the world.
    DBS_CDatabaseData &Server() { return *m_poManager->GetDatabaseData(2); }
    // Reads the cell through the C++ interface by key, which gives the tests a check that does not
    // pass through the script functions they exercise.
    i32x RiderAge(i32x _iKey) { return Server().GetIntData("DYN_cyclist.gene_i_age", EROW_Key, _iKey); }

    // Members are destroyed in reverse order, so the log capture outlives the others and the
    // network manager outlives the database manager that was given a pointer to it.
    VmLogCapture m_oCapture;
    Net_CManager m_oNet{nullptr};
    std::unique_ptr<DBS_CManager> m_poManager;
    std::vector<std::unique_ptr<DBS_ScriptLibrary>> m_apoLibraries;
    std::vector<std::unique_ptr<CNetScript>> m_apoScripts;
};

// Every name of the library, as the scripts call them.
const char *const s_a_szNames[] = {
    "DatabaseManager_GetNumActiveDatabases", "Database_Constructor", "Database_CopyConstructor",
    "Database_Destructor", "Subset_Destructor", "Database_Find", "Database_GetName", "Database_GetType",
    "Database_GetNumTables", "Database_Load", "Database_Save", "Database_Update", "Database_DeleteNow",
    "Database_DebugHTMLPrint", "Database_DebugTXTPrint", "Database_DebugTXTPrintExt", "Database_AddNetClient",
    "Database_Send", "Database_Receive", "Database_BeginSynchronize", "Database_CheckForDBUpdate",
    "Database_SendSynchronization", "Database_ReceiveSynchronization", "Database_BeginDelta", "Database_SendDelta",
    "Database_ReceiveDelta", "Database_LoadDelta", "Database_SaveDelta", "Subset_Constructor", "Subset_SelectTable",
    "Subset_SelectTable2", "Subset_SelectColumn", "Subset_SelectAllRows", "Subset_SelectAllColumns",
    "DatabaseSubset_Clear", "TableSubset_SelectColumns", "TableSubset_SelectAllRows", "Table_SetName",
    "Table_GetName", "Table_GetNumRows", "Table_AddRow", "Table_DeleteAllRows", "Table_DeleteRowFromIndex",
    "Table_DeleteRowFromKey", "Table_DeleteRowFromSortedIndex", "Table_GetIndexFromName", "Table_Sort",
    "Table_GetSortDirection", "Table_GetRow", "Table_AddAndCopyRow", "Table_AddAndCopyRowWithForcedKey",
    "Table_IsKey", "Table_ResetRow", "Column_GetName", "Join", "Join_Constructor2", "Join_Constructor",
    "Join_Destructor", "Join_Find", "Join_GetDatabase", "Join_GetDesc", "Join_GetDataDesc", "Join_GetDataType",
    "Join_GetNumRows", "Join_GetRow", "Join_GetSortDirection", "Join_Sort", "Join_Count", "Join_GetCount",
    "Join_Copy", "Join_GetIntFromIndex", "Join_GetIntFromKey", "Join_GetIntFromSortedIndex",
    "Join_GetFloatFromIndex", "Join_GetFloatFromKey", "Join_GetFloatFromSortedIndex", "Join_GetStringFromIndex",
    "Join_GetStringFromKey", "Join_GetStringFromSortedIndex", "Join_GetListSizeFromIndex",
    "Join_GetListSizeFromKey", "Join_GetListIntDataFromIndex", "Join_GetListIntDataFromKey",
    "Join_GetListFloatDataFromIndex", "Join_GetListFloatDataFromKey", "Join_SetIntFromIndex",
    "Join_SetIntFromKey", "Join_SetFloatFromIndex", "Join_SetFloatFromKey", "Join_SetStringFromIndex",
    "Join_SetStringFromKey", "Join_SetListSizeFromIndex", "Join_SetListSizeFromKey",
    "Join_SetListIntDataFromIndex", "Join_SetListIntDataFromKey", "Join_SetListFloatDataFromIndex",
    "Join_SetListFloatDataFromKey", "Join_FindIndexFromIntData", "Join_FindKeyFromIntData",
    "Join_FindSortedIntData", "Join_FindIndexFromFloatData", "Join_FindKeyFromFloatData",
    "Join_FindSortedFloatData", "Join_FindIndexFromStringData", "Join_FindKeyFromStringData",
    "Join_FindSortedStringData", "Join_iGet", "Join_fGet", "Join_szGet", "Join_GetListSize", "Join_iListGet",
    "Join_fListGet", "Join_iFind", "Join_fFind", "Join_szFind", "Join_iSet", "Join_fSet", "Join_szSet",
    "Join_iAdd", "Join_fAdd", "Join_iSetAllRows", "Join_fSetAllRows", "Join_szSetAllRows", "Join_SetListSize",
    "Join_iListSet", "Join_fListSet", "DB_GetNumRows", "DB_IsKey", "DB_IsValidId", "DB_GetRow", "DB_AddRow",
    "DB_AddRowSpecificKey", "DB_AddAndCopyRow", "DB_DeleteRow", "DB_DeleteNow", "DB_DeleteAllRows",
    "Database_GetNumRows", "Database_GetIntData", "Database_GetFloatData", "Database_GetStringData",
    "Database_GetListSizeData", "Database_GetListIntData", "Database_GetListFloatData", "Database_SetIntData",
    "Database_SetFloatData", "Database_SetStringData", "Database_SetListSize", "Database_SetListIntData",
    "Database_SetListFloatData", "Query_Constructor", "Query_Create", "Query_Destructor", "Query_SelectTable",
    "Query_Select", "Query_SetRootOperator", "Query_GetRootOperator", "Query_Execute",
    "Query_ExecuteKeepCondition", "Query_SelectWhereIntEqual", "Query_SelectWhereFloatEqual",
    "Query_SelectWhereStringEqual", "Query_SelectWhereIntDifferent", "Query_SelectWhereFloatDifferent",
    "Query_SelectWhereStringDifferent", "Query_SelectWhereIntLessThan", "Query_SelectWhereFloatLessThan",
    "Query_SelectWhereStringLessThan", "Query_SelectWhereIntGreaterThan", "Query_SelectWhereFloatGreaterThan",
    "Query_SelectWhereStringGreaterThan", "Operator_Add_OperatorCondition", "Operator_iAddCondition",
    "Operator_fAddCondition", "Operator_szAddCondition", "Operator_iListAddCondition",
    "Operator_fListAddCondition", "Operator_CountAddCondition", "Operator_Add_iCondition",
    "Operator_Add_fCondition", "Operator_Add_szCondition", "Operator_Add_iListCondition",
    "Operator_Add_fListCondition", "Operator_Add_CountCondition", "Condition_iSet", "Condition_fSet",
    "Condition_szSet"};
} // namespace

// Compiles a script that declares the listed names and checks what the library put behind each
// one. The declarations carry no parameters, so the test covers binding by name and says nothing
// about argument lists.
TEST_F(DbScript, AllNamesAreBoundAndThePairedNamesShareOneNative)
{
    // Guards the list itself: a name dropped from it would otherwise simply go unchecked. Adding
    // or removing a name means changing this number too.
    ASSERT_EQ(std::size(s_a_szNames), 186u);
    std::string oSource;
    for (const char *szName : s_a_szNames)
        oSource += std::string("extern func i32x ") + szName + "();\n";
    // Join_Create is a name the library does not bind. It is declared so that the null check
    // further down can show that a declaration alone does not produce a callback.
    oSource += "extern func i32x Join_Create();\nexport func i32x f() { return 0; }\n";
    VM_CParser oParser;
    oParser.m_fn_vSetSizes(0x4000, 0x400, 1024);
    ASSERT_TRUE(oParser.m_fn_bCompileText("names.cnd", oSource.data(), oSource.size())) << oParser.m_fn_szGetLastError();
    // Constructing the library does the binding, so it must come after the compile that creates
    // the external functions and before the checks that look at them.
    DBS_ScriptLibrary oLibrary(&oParser, m_poManager.get());
    VM_CMemory *poMemory = oParser.m_fn_poGetMemory();
    // Finds a function by name, first as an index and then as a pointer.
    auto Function = [&](const char *_szName) {
        return poMemory->m_fn_poGetExternalFunction(poMemory->m_fn_iFindExternalFunction(_szName));
    };
    for (const char *szName : s_a_szNames)
    {
        // This one stops the test on failure, because the next two lines use the pointer.
        ASSERT_NE(Function(szName), nullptr) << szName;
        EXPECT_NE(Function(szName)->m_fn_GetCallback(), nullptr) << szName;
        // The owner shows that the callback came from this library object and not from another
        // one.
        EXPECT_EQ(Function(szName)->m_fn_pGetOwner(), &oLibrary) << szName;
    }
    EXPECT_EQ(Function("Join_Create")->m_fn_GetCallback(), nullptr);
    // These pairs are two names for one native, so a change in one is a change in the other. The
    // last line compares across the pairs, to show that the callbacks are not simply all the same.
    EXPECT_EQ(Function("Database_Destructor")->m_fn_GetCallback(), Function("Subset_Destructor")->m_fn_GetCallback());
    EXPECT_EQ(Function("Database_Update")->m_fn_GetCallback(), Function("Database_DeleteNow")->m_fn_GetCallback());
    EXPECT_NE(Function("Database_Update")->m_fn_GetCallback(), Function("Database_Destructor")->m_fn_GetCallback());
}

// First checks single lookups, then destroys and creates databases in one script to see which
// handles come back.
TEST_F(DbScript, DatabasesAreNamedByHandlesThatAreReusedAfterDestruction)
{
    struct SCase
    {
        const char *m_szExpression;
        const char *m_szExpected;
    };
    // Names are matched with case. Handles 0, 4 and -7 name nothing and read "#NULL#". "200" is
    // the table counts 2, 0 and 0 in a row, and "01-1" is the types 0 for a database, 1 for a
    // subset and -1 for an unknown handle. The subset "s" made for the type case takes handle 4
    // and stays alive.
    const SCase a_oCases[] = {
        {"itoa(Database_Find(\"DATABASE_SERVER\"))", "2"},
        {"itoa(Database_Find(\"database_server\"))", "-1"},
        {"Database_GetName(1) + \",\" + Database_GetName(3)", "DATABASE_LOCAL,DATABASE_CLIENT"},
        {"Database_GetName(0) + Database_GetName(4) + Database_GetName(-7)", "#NULL##NULL##NULL#"},
        {"itoa(DatabaseManager_GetNumActiveDatabases())", "3"},
        {"itoa(Database_GetNumTables(2)) + itoa(Database_GetNumTables(1)) + itoa(Database_GetNumTables(9))", "200"},
        {"itoa(Database_GetType(2)) + itoa(Database_GetType(Subset_Constructor(\"s\", 2))) + itoa(Database_GetType(77))",
         "01-1"},
        {"itoa(Subset_Constructor(\"s\", 42))", "0"},
    };
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(Eval(roCase.m_szExpression), roCase.m_szExpected) << roCase.m_szExpression;

    // Removes the subset "s" left by the table above as well as database 2, which frees handles 4
    // and 2.
    CNetScript &roScript = Compile(R"(
export func szx f() {
    var szx r;
    var i32x copy;
    Database_Destructor(Database_Find("s"));
    Database_Destructor(2);
    r = itoa(Database_Find("DATABASE_SERVER")) + " " + itoa(DatabaseManager_GetNumActiveDatabases());
    r = r + " " + itoa(Database_Constructor("AGAIN"));
    copy = Database_CopyConstructor("COPY", 3);
    r = r + " " + itoa(copy) + " " + Database_GetName(copy);
    Database_Destructor(99);
    return r + " " + itoa(DatabaseManager_GetNumActiveDatabases());
}
)");
    // After both removals the server is not found (-1) and 2 databases are active. "AGAIN"
    // receives handle 2 and the copy receives 4. Destroying 99 changes nothing, so the last count
    // is 4: local, client, AGAIN and COPY.
    EXPECT_EQ(roScript.CallText("f"), "-1 2 2 4 COPY 4");
}

// Join gives temporary handles out of a ring of 32, while the two constructors give handles above
// it that last until they are destroyed. A script must therefore not hold a Join result across 32
// further Join calls.
TEST_F(DbScript, TemporaryJoinsRotateAndKeptJoinsTakeTheFreedHandles)
{
    // Rotate calls Join 33 times, one more than the ring holds. Kept creates joins from packed
    // numbers and from text, then frees one to see its handle return. Foreign uses handle 0 and a
    // database without tables.
    CNetScript &roScript = Compile(R"(
export func szx Rotate() {
    var szx r; var i32x i = 0;
    while (i < 33) { r = r + itoa(Join(2, 257)) + ","; i = i + 1; }
    return r;
}
export func szx Kept() {
    var i32x a; var i32x b; var szx r;
    a = Join_Constructor2(2, 258, 513);
    b = Join_Constructor(2, "DYN_team.gene_f_budget");
    r = itoa(a) + " " + itoa(b) + " " + Join_GetDesc(a) + " " + Join_GetDataDesc(a) + " " + itoa(Join_GetDataType(b));
    r = r + " " + itoa(Join_Find("DYN_team.gene_f_budget", 2)) + " " + itoa(Join_Find("DYN_team.gene_f_budget", 1));
    r = r + " " + itoa(Join_GetDatabase(a)) + " " + itoa(Join_GetNumRows(a));
    Join_Destructor(a);
    r = r + " " + itoa(Join_Constructor2(-1, 0)) + " " + itoa(Join_GetDatabase(a));
    return r + " " + itoa(Join_Constructor(-1, "DYN_team.gene_sz_name"));
}
export func szx Foreign() {
    var i32x j;
    j = Join(3, 257);
    return Join_GetStringFromKey(0, 1) + "|" + Join_szGet(0, 1, 1) + "|" + itoa(Join_GetDataType(0)) + "|"
        + Join_GetStringFromIndex(j, 0) + "|" + itoa(Join_GetDatabase(j));
}
)");
    // Handles 1 to 32 in order, and the thirty-third call starts again at 1.
    std::string oExpected;
    for (i32x i = 1; i <= 32; ++i)
        oExpected += std::to_string(i) + ",";
    EXPECT_EQ(roScript.CallText("Rotate"), oExpected + "1,");
    // The count is taken before the call, so that the comparison below sees only reports made by
    // Kept.
    ui32x uiReports = fn_uiAssertGetReportCount();
    // The kept joins are 33 and 34, directly after the ring. Join_Find returns 34 for database 2
    // and 0 for database 1. Once 33 is destroyed, the join on database -1 from numbers gets that
    // handle, whereas the same attempt by text returns 0.
    EXPECT_EQ(roScript.CallText("Kept"),
              "33 34 DYN_cyclist.fkIDteam.DYN_team.gene_sz_name gene_sz_name 1 34 0 2 4 33 -1 0");
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports) << "a join on database -1 by text is refused";
    // The freed handle 33 was given to the join without database: -1 for its database.
    // Database 3 has no tables: the join reaches nothing.
    EXPECT_EQ(roScript.CallText("Foreign"), "#NULL#||666||3");
}

// Three exported functions cover reading, writing and row conversion over the same world. Write
// runs between the other two, and Rows depends only on keys and counts, which Write leaves as they
// were.
TEST_F(DbScript, CellsAreReadAndWrittenThroughJoinsIdsAndDescriptions)
{
    // In these calls kind 0 takes a row index and kind 1 a key. Join(2, 258, 513) goes from the
    // rider's fkIDteam to the team name, so it is addressed by rider and answers with a team.
    // Column number 255, as in 511 = 256 + 255 and 767 = 512 + 255, is used where a whole table is
    // meant.
    CNetScript &roScript = Compile(R"(
export func szx Read() {
    var i32x team; var i32x ages; var i32x res;
    team = Join(2, 258, 513);
    ages = Join_Constructor2(2, 259);
    res = Join_Constructor(2, "DYN_cyclist.gene_il_results");
    return Join_GetStringFromKey(team, 1) + " " + Join_szGet(team, 0, 1) + " " + itoa(Join_GetIntFromKey(ages, 3))
        + " " + itoa(Join_GetListSizeFromKey(res, 1)) + " " + itoa(Join_GetListIntDataFromKey(res, 1, 1))
        + " " + itoa(Join_iListGet(res, 1, 3, 0)) + " " + ftoa(Join_fGet(Join(2, 514), 1, 2))
        + " " + itoa(Join_FindKeyFromStringData(Join(2, 257), "Cid")) + " " + itoa(Join_szFind(team, 1, "Alpha"))
        + " " + Database_GetStringData(2, "DYN_cyclist.fkIDteam.DYN_team.gene_sz_name", 1, 4)
        + " " + itoa(Database_GetListIntData(2, "DYN_cyclist.gene_il_results", 1, 1, 0))
        + " " + itoa(Database_GetNumRows(2, "DYN_team.gene_sz_name"));
}
export func void Write() {
    var i32x ages; var i32x names; var i32x res;
    ages = Join_Constructor2(2, 259);
    names = Join_Constructor2(2, 257);
    res = Join_Constructor2(2, 260);
    Join_SetIntFromKey(ages, 1, 40);
    Join_iAdd(ages, 1, 2, 5);
    Join_iSet(ages, 0, 2, Join_iGet(ages, 0, 2) + 1);
    Join_SetStringFromIndex(names, 3, "Dana");
    Join_szSet(names, 1, 1, "Anne");
    Join_SetListSize(res, 1, 2, 3);
    Join_iListSet(res, 1, 2, 2, 9);
    Join_SetListIntDataFromKey(res, 1, 0, 4);
    Database_SetIntData(2, "DYN_cyclist.fkIDteam.DYN_team.IDteam", 1, 4, 3);
    Database_SetStringData(2, "DYN_cyclist.fkIDteam.DYN_team.gene_sz_name", 1, 2, "Omega");
    Database_SetListFloatData(2, "DYN_cyclist.gene_fl_times", 1, 2, 0, 7.5);
    Join_fSet(Join(2, 514), 1, 3, 9.25);
}
export func szx Rows() {
    return itoa(DB_GetRow(2, 256, 1, 3, 0)) + itoa(Join_GetRow(Join(2, 257), 3, 1, 0)) + itoa(DB_IsValidId(2, 259))
        + itoa(DB_IsValidId(2, 265)) + itoa(DB_IsValidId(2, 2304)) + itoa(DB_IsKey(2, 511, 4)) + itoa(DB_IsKey(2, 511, 5))
        + itoa(DB_GetNumRows(2, 767));
}
)");
    // Rider key 1 is Ann of team 2, giving Beta, while row index 1 is Bob of team 1, giving Alpha.
    // Searching the joined column for "Alpha" returns 2, which is the key of the rider whose team
    // matches, not the key of the team.
    EXPECT_EQ(roScript.CallText("Read"), "Beta Alpha 25 2 1 7 2.50000 3 2 Gamma 3 3");
    // The results are read back through the C++ interface below, so an error shared by the
    // script's getters and setters cannot hide itself.
    roScript.Call("Write");
    DBS_CDatabaseData &roServer = Server();
    EXPECT_EQ(RiderAge(1), 40);
    // Bob's 30 plus the 5 added by Join_iAdd.
    EXPECT_EQ(RiderAge(2), 35);
    EXPECT_EQ(RiderAge(3), 26) << "row index 2 is key 3";
    EXPECT_STREQ(roServer.GetStringData("DYN_cyclist.gene_sz_name", EROW_Index, 3), "Dana");
    EXPECT_STREQ(roServer.GetStringData("DYN_cyclist.gene_sz_name", EROW_Key, 1), "Anne");
    // Bob's list was empty, so it had to grow to 3 before element 2 could take the 9.
    EXPECT_EQ(roServer.GetListSizeData("DYN_cyclist.gene_il_results", EROW_Key, 2), 3);
    EXPECT_EQ(roServer.GetListIntData("DYN_cyclist.gene_il_results", EROW_Key, 2, 2), 9);
    EXPECT_EQ(roServer.GetListIntData("DYN_cyclist.gene_il_results", EROW_Key, 1, 0), 4);
    // The write was addressed to rider 2 and followed fkIDteam to team 1, so the team row itself
    // changed.
    EXPECT_STREQ(roServer.GetStringData("DYN_team.gene_sz_name", EROW_Key, 1), "Omega");
    EXPECT_FLOAT_EQ(roServer.GetListFloatData("DYN_cyclist.gene_fl_times", EROW_Key, 2, 0), 7.5f);
    EXPECT_FLOAT_EQ(roServer.GetFloatData("DYN_team.gene_f_budget", EROW_Key, 3), 9.25f);
    // Key 3 turns into index 2 twice; DB_GetRow takes the source kind before the row, whereas
    // Join_GetRow takes the row first. Then 259 is valid, 265 (column 9) and 2304 (table 9) are
    // not, key 4 exists, key 5 does not, and the team table has 3 rows.
    EXPECT_EQ(roScript.CallText("Rows"), "22100103");
}

// A wrong access has to do two things: return a neutral value so that the script continues, and
// leave a message in the log. Both are checked for each case.
TEST_F(DbScript, WrongCountsOutOfBoundsElementsAndMissingCellsAreReportedAndReadNeutral)
{
    struct SCase
    {
        const char *m_szExpression;
        const char *m_szExpected;
        const char *m_szReport;
    };
    // Ann has two results, so element 2 is the first one past the end and -1 lies before the
    // start. Join without any column and Join with ten arguments are both reported, yet they still
    // return a handle above 0.
    const SCase a_oCases[] = {
        {"itoa(Join_iListGet(Join(2, 260), 1, 1, 2))", "0", "OUT OF BOUNDS ILIST ACCESS !"},
        {"itoa(Join_iListGet(Join(2, 260), 1, 1, -1))", "0", "OUT OF BOUNDS ILIST ACCESS !"},
        {"itoa(Database_GetIntData(2, \"DYN_cyclist.gene_i_age\", 1, 77))", "0", "does not exist"},
        {"itoa(Join_iGet(Join(2, 259), 9, 1))", "0", "wrong row kind"},
        {"itoa(Join(2) > 0)", "1", "uiNumParam>1"},
        {"itoa(Join(2, 1, 2, 3, 4, 5, 6, 7, 8, 9) > 0)", "1", "too much args"},
    };
    for (const SCase &roCase : a_oCases)
    {
        // Clearing first makes sure the message belongs to this case and not to an earlier one.
        m_oCapture.m_fn_vClear();
        EXPECT_EQ(Eval(roCase.m_szExpression), roCase.m_szExpected) << roCase.m_szExpression;
        EXPECT_TRUE(m_oCapture.m_fn_bHas(roCase.m_szReport)) << roCase.m_szExpression << "\n"
                                                             << m_oCapture.m_fn_roText();
    }
    // A parameter count other than the declared one is reported and the call goes on.
    CNetScript &roScript = Compile(R"(
export func szx f() { return itoa(Join_iGetShort(Join(2, 259), 1)); }
)");
    // Join_iGetShort is declared with two parameters and is linked here to the callback of
    // Join_iGet, which is declared with three, so the native receives one parameter too few. The
    // library is taken with back() because it belongs to the script compiled just above.
    roScript.m_poParser->m_fn_bLinkExternalFunction(
        m_apoLibraries.back().get(), "Join_iGetShort",
        roScript.m_poParser->m_fn_poGetMemory()
            ->m_fn_poGetExternalFunction(roScript.m_poParser->m_fn_poGetMemory()->m_fn_iFindExternalFunction("Join_iGet"))
            ->m_fn_GetCallback());
    // The log is cleared after linking, so only what the call itself reports is searched.
    m_oCapture.m_fn_vClear();
    EXPECT_EQ(roScript.CallText("f"), "0");
    EXPECT_TRUE(m_oCapture.m_fn_bHas("Pas le bon nombre de params")) << m_oCapture.m_fn_roText();
}

// One long script in which each step builds on the rows left by the step before, so the order of
// the statements is part of the expected text.
TEST_F(DbScript, TablesAddDeleteSortCopyAndResetRows)
{
    // Rows are addressed by slot here: 0 for riders and 1 for teams. Database_Update follows the
    // deletion before the rows are counted; it is the same native as Database_DeleteNow.
    // Table_GetRow with kinds 2 and 0 turns a position in the sorted order into a row index.
    CNetScript &roScript = Compile(R"(
export func szx f() {
    var szx r; var i32x row; var i32x sorted; var i32x names;
    r = Table_GetName(2, 0) + " " + Table_GetName(2, 1) + " [" + Table_GetName(2, 5) + "] " + itoa(Table_GetIndexFromName(2, "DYN_team"));
    r = r + " " + Column_GetName(2, 0, 3) + " [" + Column_GetName(2, 0, 6) + Column_GetName(2, 0, -1) + "]";
    row = Table_AddRow(2, 1);
    r = r + " " + itoa(row) + " " + itoa(Table_GetNumRows(2, 1)) + " " + itoa(Table_IsKey(2, 1, 4));
    Table_DeleteRowFromKey(2, 1, 2);
    Database_Update(2);
    r = r + " " + itoa(Table_GetNumRows(2, 1)) + " " + itoa(Table_IsKey(2, 1, 2));
    r = r + " " + itoa(Table_Sort(2, "DYN_nothing", "gene_i_age", 1)) + " " + itoa(Table_Sort(2, "DYN_cyclist", "gene_i_age", -1));
    names = Join_Constructor2(2, 257);
    r = r + " " + itoa(Table_GetSortDirection(2, 0)) + " " + Join_GetStringFromSortedIndex(names, 0) + Join_GetStringFromSortedIndex(names, 3);
    r = r + " " + itoa(Table_GetRow(2, 0, 0, 2, 0));
    row = Table_AddAndCopyRow(2, 0, 2, 0, 2);
    r = r + " " + itoa(row) + Join_GetStringFromIndex(names, row) + " " + itoa(Table_AddAndCopyRow(2, 0, 2, 0, 99));
    row = Table_AddAndCopyRowWithForcedKey(2, 0, 2, 0, 0, 2);
    r = r + " " + itoa(row) + Join_GetStringFromKey(names, 2) + " " + itoa(Table_GetNumRows(2, 0));
    Table_ResetRow(2, 0, 1, 3);
    r = r + " [" + Join_GetStringFromKey(names, 3) + "]" + itoa(Database_GetIntData(2, "DYN_cyclist.gene_i_age", 1, 3));
    return r + itoa(Database_GetIntData(2, "DYN_cyclist.IDcyclist", 0, 2));
}
)");
    // Sorting by age downwards puts Bob (30) first and Dan (19) last, and sorted position 0 is row
    // 1. The copy of row 2 becomes row 4, Cid. Forcing key 2 writes Ann over Bob's row 1 instead
    // of adding one, so the count is 5 and not 6. Resetting key 3 empties name and age but keeps
    // the key, hence the final 3.
    EXPECT_EQ(roScript.CallText("f"),
              "DYN_cyclist DYN_team [] 1 gene_i_age [] 3 4 1 3 0 -1 0 -1 BobDan 1 4Cid -1 1Ann 5 []03");
}

// The number 767 stands for the whole team table. The kind argument of the two adding functions
// chooses whether the new row is returned as a key or as an index.
TEST_F(DbScript, RowsAddedAndCopiedThroughPackedIdsKeepTheirKeys)
{
    // DB_AddRow asks for a key and DB_AddRowSpecificKey for an index. Both answer 4, but the first
    // 4 is key 4 at index 3 and the second is index 4 holding key 10. The copy is made with 0 as
    // its key argument.
    CNetScript &roScript = Compile(R"(
export func szx f() {
    var szx r; var i32x key; var i32x row;
    key = DB_AddRow(2, 767, 1);
    row = DB_AddRowSpecificKey(2, 767, 0, 10);
    r = itoa(key) + " " + itoa(row) + " " + itoa(DB_IsKey(2, 767, 10)) + " " + itoa(DB_AddRowSpecificKey(2, 767, 1, 10));
    row = DB_AddAndCopyRow(2, 767, 0, 2, 767, 1, 2);
    r = r + " " + itoa(row) + " " + Database_GetStringData(2, "DYN_team.gene_sz_name", 0, row);
    DB_DeleteRow(2, 767, 1, 10);
    DB_DeleteNow(2, 767);
    return r + " " + itoa(DB_GetNumRows(2, 767)) + " " + itoa(DB_IsKey(2, 767, 10));
}
)");
    // Keys 4 and 10 are made, key 10 a second time is refused; the copy of team key 2 is row 5.
    EXPECT_EQ(roScript.CallText("f"), "4 4 1 -1 5 Beta 5 0");
}

// A query belongs to a subset and fills it with the rows that meet its conditions. Build keeps the
// subset, the query and one condition in script globals, so that Run can change the condition's
// value and execute again without building the tree a second time.
TEST_F(DbScript, QueriesRunConditionsGivenByHandleAndByDescription)
{
    // The root takes the age condition and a nested operator holding three alternatives. As the
    // results show, operator 9 needs both parts to hold and 8 needs one. Run clears the subset
    // before executing, so its counts belong to that run alone. Simple uses the slot form,
    // Query_Create, with no operator set.
    CNetScript &roScript = Compile(R"(
var i32x g_sub; var i32x g_q; var i32x g_age;
export func szx Build() {
    var i32x root; var i32x either; var i32x names; var szx r;
    g_sub = Subset_Constructor("PICK", 2);
    r = itoa(Subset_SelectTable(g_sub, "DYN_cyclist")) + itoa(Subset_SelectTable(g_sub, "DYN_team")) + itoa(Subset_SelectTable(g_sub, "DYN_none")) + " ";
    r = r + itoa(Query_Constructor(2)) + " " + itoa(Query_Constructor(77));
    g_q = Query_Constructor(g_sub);
    Query_SelectTable(g_q, "DYN_cyclist");
    Query_SelectTable(g_q, "DYN_cyclist.fkIDteam.DYN_team");
    root = Query_SetRootOperator(g_q, 9);
    r = r + " " + itoa(g_q) + " " + itoa(root == Query_GetRootOperator(g_q));
    g_age = Operator_Add_iCondition(root, "DYN_cyclist.gene_i_age", 4, 20);
    either = Operator_Add_OperatorCondition(root, 8);
    names = Join_Constructor(2, "DYN_cyclist.gene_sz_name");
    Operator_szAddCondition(either, names, 1, "Ann");
    Operator_szAddCondition(either, names, 1, "Bob");
    Operator_iListAddCondition(either, Join_Constructor(2, "DYN_cyclist.gene_il_results"), 1, 7, 0);
    return r + " " + itoa(g_age != 0) + " " + itoa(either != 0);
}
export func szx Run(i32x age) {
    DatabaseSubset_Clear(g_sub);
    Condition_iSet(g_age, age);
    Query_ExecuteKeepCondition(g_q);
    return itoa(Table_GetNumRows(g_sub, 0)) + ":" + itoa(Table_GetNumRows(g_sub, 1));
}
export func szx Simple() {
    var i32x sub; var i32x q;
    sub = Subset_Constructor("OLD", 2);
    Subset_SelectTable(sub, "DYN_cyclist");
    Query_Create(5, sub);
    Query_SelectTable(5, "DYN_cyclist");
    Query_SelectWhereIntGreaterThan(5, "DYN_cyclist.gene_i_age", 24);
    Query_SelectWhereStringDifferent(5, "DYN_cyclist.gene_sz_name", "Bob");
    Query_Execute(5);
    return itoa(Table_GetNumRows(sub, 0)) + " " + Table_GetName(sub, 0) + " " + itoa(Query_GetRootOperator(40));
}
)");
    // Tables are selected at positions 0 and 1, and an unknown one gives -1. A query on database
    // 2, which is no subset, and one on the unknown handle 77 are both refused with -1. The first
    // accepted query has handle 256.
    EXPECT_EQ(roScript.CallText("Build"), "01-1 -1 -1 256 1 1 1");
    // Age above 20 and (Ann or Bob or first result 7): Ann 22, Bob 30, Cid 25; teams Beta and Alpha.
    EXPECT_EQ(roScript.CallText("Run", {NetInt(20)}), "3:2");
    // Ann, 22, falls out when the limit rises from 20 to 24, but both teams remain, because Bob is
    // in team 1 and Cid in team 2. This second run also shows that the conditions survive the
    // first execution.
    EXPECT_EQ(roScript.CallText("Run", {NetInt(24)}), "2:2") << "Bob 30 and Cid 25";
    // Age above 24 leaves Bob and Cid, and the name condition removes Bob, so the two conditions
    // are combined with "and". Slot 40 holds no query, and its root operator reads 0.
    EXPECT_EQ(roScript.CallText("Simple"), "1 DYN_cyclist 0") << "Cid only";
}

// Passes the same bad number to joins, tables, queries and conditions, first with calls that would
// write and then with calls that read.
TEST_F(DbScript, HandlesThatNameNothingChangeNothingAndGiveNeutralResults)
{
    // The writing calls come first, so that the checks after the loop would notice if one of them
    // had reached real data. For a join handle that names nothing, Join_GetStringFromKey gives
    // "#NULL#" while Join_szGet gives an empty string, and the data type is 666.
    CNetScript &roScript = Compile(R"(
export func szx Probe(i32x h) {
    var szx r;
    Join_SetIntFromKey(h, 1, 5);
    Join_iSetAllRows(h, 5);
    Table_AddRow(h, 0);
    DB_AddRow(h, 511, 0);
    Database_SetIntData(h, "DYN_cyclist.gene_i_age", 1, 1, 5);
    Query_Execute(h);
    Query_Destructor(h);
    Condition_iSet(h, 3);
    Join_Destructor(h);
    Database_Save(h, "never.cdb", 0);
    r = itoa(Join_GetIntFromKey(h, 1)) + ftoa(Join_GetFloatFromIndex(h, 0)) + Join_GetStringFromKey(h, 1) + Join_szGet(h, 1, 1);
    r = r + itoa(Join_GetDataType(h)) + itoa(Table_GetNumRows(h, 0)) + itoa(DB_GetNumRows(h, 511)) + Table_GetName(h, 0);
    r = r + itoa(Query_GetRootOperator(h)) + itoa(Operator_Add_iCondition(h, "DYN_cyclist.gene_i_age", 1, 1));
    return r + itoa(Operator_iAddCondition(Query_GetRootOperator(h), h, 1, 1)) + itoa(Join_GetCount(h, 0, 0));
}
)");
    // The values lie below, at the edge of and far above the handles in use. 99 is past the 32
    // temporary joins, and 300 is past 256, the first handle Query_Constructor gives out.
    const i32x a_iValues[] = {0, -1, 99, 0x12345678, 300};
    for (i32x iValue : a_iValues)
        EXPECT_EQ(roScript.CallText("Probe", {NetInt(iValue)}), "00.00000#NULL#666000000") << iValue;
    // Ann's age is still 22 and not the 5 the script tried to write; likewise no team row and no
    // database was added.
    EXPECT_EQ(RiderAge(1), 22);
    EXPECT_EQ(Server().GetTableData(1)->GetNumRows(), 3);
    EXPECT_EQ(m_poManager->GetNumActiveDatabases(), 3);
}

// Two separately compiled scripts share nothing but the manager and the file path, which is passed
// in as an argument.
TEST_F(DbScript, ADatabaseSavedByOneScriptIsLoadedByAnother)
{
    // The file is placed in the folder of the log capture.
    std::string oFile = m_oCapture.m_fn_roFolder().m_fn_oPath("world.cdb");
    CNetScript &roWriter = Compile(R"(
export func void Save(szx file) { Join_SetIntFromKey(Join(2, 259), 4, 33); Database_Save(2, file, 1); }
)");
    // Dan's age is changed from 19 to 33 before saving, so the value read later shows that the
    // current content was written. The last argument of Database_Save asks for compression.
    roWriter.Call("Save", {NetString(oFile)});
    CNetScript &roReader = Compile(R"(
export func szx Load(szx file) {
    var i32x db;
    db = Database_Constructor("LOADED");
    Database_Load(db, file);
    return itoa(Database_GetNumTables(db)) + " " + itoa(Join_GetIntFromKey(Join(db, 259), 4)) + " " + Join_GetStringFromKey(Join(db, 513), 2);
}
)");
    // The new database starts under its own handle, and the packed numbers 259 and 513 work on it
    // after loading, so table and column ids came back from the file as well.
    EXPECT_EQ(roReader.CallText("Load", {NetString(oFile)}), "2 33 Beta");
}

// Both sides run in one process over one network manager. The host shares database 2, the guest
// receives it into its own database 3, and from then on each side sends its changes to the other.
// Database_Data, Database_Sync and Database_UpdateOK are exported functions called as messages
// arrive, and each adds to a log that the test reads.
TEST_F(DbScript, AHostScriptSharesItsDatabaseWithAJoiningScriptAndChangesTravelBothWays)
{
    // The joining machine has a manager of its own with its three databases.
    DBS_CManager oGuestManager(&m_oNet);
    // The same three names in the same order give the guest the handles 1, 2 and 3 as well. Handle
    // 2 in the host script and handle 3 in the guest script belong to different managers.
    oGuestManager.CreateDatabase("DATABASE_LOCAL");
    oGuestManager.CreateDatabase("DATABASE_SERVER");
    oGuestManager.CreateDatabase("DATABASE_CLIENT");
    // Host starts recording on database 2 before the local server is created, and Connect
    // registers the client before the content is sent to it. Change makes an ordinary write
    // through a join; it is Database_CheckForDBUpdate that then sends it out.
    CNetScript &roHost = Compile(R"(
var szx g_log;
export func void Host(i32x receiver) { Database_BeginSynchronize(2); LocalServer_Create(4400, receiver); }
export func void Connect(i32x client) {
    Database_AddNetClient(2, client);
    Database_Send(2, "DATABASE_CLIENT", client);
}
export func void Database_Sync(szx name) { g_log = g_log + "sync " + name + ";"; Database_ReceiveSynchronization(2, GetCurrentClient()); }
export func void Database_UpdateOK(szx name) { g_log = g_log + "ok " + name + ";"; }
export func void Change() { Join_SetStringFromIndex(Join(2, 257), 0, "Anna"); Database_CheckForDBUpdate(2); }
export func szx Read() { return g_log + Join_GetStringFromKey(Join(2, 513), 1) + " " + itoa(Join_GetIntFromKey(Join(2, 259), 2)); }
)");
    // Database_Data first receives the content and then begins synchronising, so the received rows
    // are the starting point for recording and are not themselves taken for local changes. Passing
    // the guest manager as second argument to Compile is what separates the two scripts'
    // databases.
    CNetScript &roGuest = Compile(R"(
var szx g_log;
export func i32x JoinHost(i32x receiver) { return LocalClient_Create(4400, receiver); }
export func void Database_Data(szx name) {
    Database_Receive(3, GetCurrentClient());
    Database_BeginSynchronize(3);
    g_log = g_log + "data " + name + " " + itoa(Table_GetNumRows(3, 0)) + ";";
}
export func void Database_Sync(szx name) { g_log = g_log + "sync;"; Database_ReceiveSynchronization(3, GetCurrentClient()); }
export func void Database_UpdateOK(szx name) { g_log = g_log + "ok;"; }
export func szx Read() { return g_log + Join_GetStringFromIndex(Join(3, 257), 0); }
export func void Change() {
    Join_SetStringFromKey(Join(3, 513), 1, "Team One");
    Join_iAdd(Join(3, 259), 1, 2, 10);
    Database_CheckForDBUpdate(3);
}
)",
                                   &oGuestManager);
    ASSERT_TRUE(roHost.m_bCompiled && roGuest.m_bCompiled);
    // The host has to exist before the guest connects to the same number, 4400.
    roHost.Call("Host", {roHost.Receiver()});
    ASSERT_NE(roGuest.CallInt("JoinHost", {roGuest.Receiver()}), 0);
    // One exchange needs several rounds, as a message must be delivered, handled and answered. Six
    // updates are enough for the exchanges in this test; a longer chain of messages may need more.
    auto Settle = [&] {
        for (i32x i = 0; i < 6; ++i)
            m_oNet.m_fn_vUpdate();
    };
    Settle();
    // The name in the log is the one the host gave to Database_Send, and 4 is the number of riders
    // already present when the guest's handler counted them.
    EXPECT_EQ(roGuest.CallText("Read"), "data DATABASE_CLIENT 4;Ann");

    // The host renames rider row 0. The guest logs a sync followed by an ok and then reads the new
    // name from its own database.
    roHost.Call("Change");
    Settle();
    EXPECT_EQ(roGuest.CallText("Read"), "data DATABASE_CLIENT 4;sync;ok;Anna");

    // Now the guest renames team 1 and adds 10 to Bob's 30. The host's log has one sync and one
    // ok, both from this change, so its own earlier change was not echoed to it.
    roGuest.Call("Change");
    Settle();
    EXPECT_EQ(roHost.CallText("Read"), "sync DATABASE_CLIENT;ok DATABASE_CLIENT;Team One 40");
    EXPECT_EQ(oGuestManager.GetDatabaseData(3)->GetIntData("DYN_cyclist.gene_i_age", EROW_Key, 2), 40);
    // The guest's own change does not come back to it.
    EXPECT_EQ(roGuest.CallText("Read"), "data DATABASE_CLIENT 4;sync;ok;Anna");

    // The guest manager is a local object and dies at the end of this function, before TearDown
    // runs. The scripts and network components that use it must therefore be released here.
    m_apoScripts.clear();
    NetDeleteComponents(m_oNet);
}

// A delta holds the changes made after Database_BeginDelta, and replaying it on a database with
// the same earlier content brings that one up to date.
TEST_F(DbScript, DeltasRecordedByAScriptReplayOnAnotherDatabase)
{
    std::string oFile = m_oCapture.m_fn_roFolder().m_fn_oPath("changes.cdd");
    // The copy is made before recording begins, so it still has Cid's age of 25. The change to 50
    // can reach it only through the file.
    CNetScript &roScript = Compile(R"(
export func szx f(szx file) {
    var i32x copy;
    copy = Database_CopyConstructor("COPY", 2);
    Database_BeginDelta(2);
    Join_SetIntFromKey(Join(2, 259), 3, 50);
    Database_SaveDelta(2, file, 0);
    Database_LoadDelta(copy, file);
    return itoa(Join_GetIntFromKey(Join(copy, 259), 3)) + " " + itoa(Join_GetIntFromKey(Join(copy, 259), 1));
}
)");
    // Cid reads 50 in the copy, while Ann, who was not touched, keeps 22.
    EXPECT_EQ(roScript.CallText("f", {NetString(oFile)}), "50 22");
}

// Joins and queries hold on to a database they do not own. When it is destroyed they have to let
// go of it, even though their own handles stay in use.
TEST_F(DbScript, JoinsAndQueriesOfADestroyedDatabaseReachNothing)
{
    // Covers a kept join, a temporary join and a query whose subset draws on the destroyed
    // database. They are used once with handle 2 empty and again after "NEW" has been created
    // there.
    CNetScript &roScript = Compile(R"(
export func szx f() {
    var i32x kept; var i32x temp; var i32x sub; var i32x q; var szx r;
    kept = Join_Constructor2(2, 259);
    temp = Join(2, 257);
    sub = Subset_Constructor("S", 2);
    Subset_SelectTable(sub, "DYN_cyclist");
    q = Query_Constructor(sub);
    Query_SelectTable(q, "DYN_cyclist");
    Database_Destructor(2);
    r = itoa(Join_GetIntFromKey(kept, 1)) + Join_GetStringFromKey(temp, 1) + itoa(Join_GetNumRows(kept));
    Query_Execute(q);
    r = r + itoa(Table_GetNumRows(sub, 0));
    // The next database takes handle 2 again; the old joins must not follow it there.
    Database_Constructor("NEW");
    return r + " " + itoa(Join_GetDatabase(kept)) + " " + itoa(Join_GetDatabase(temp)) + " " + itoa(Join_GetNumRows(kept));
}
)");
    // The joins read 0 and an empty string, not "#NULL#", since the join handles themselves still
    // exist. The query selects no rows. Afterwards both joins report database -1, so they are
    // detached for good and do not look handle 2 up again.
    EXPECT_EQ(roScript.CallText("f"), "000 -1 -1 0");
}

// Works directly on DBS_CCell, a reference made of a column pointer and a row index. The first
// half checks references lacking one of the two, the second half checks that writes through a
// complete one are seen by synchronisation.
TEST_F(DbScript, CellReferencesReachNothingWithoutColumnOrRowAndRecordTheirWrites)
{
    DBS_CTableData *poRiders = Server().GetTableData(0);
    DBS_CCell oNoColumn;
    DBS_CCell oNoRow;
    // Has a real column but row -1, so the test shows that a valid column alone is not enough.
    oNoRow.m_poColumn = poRiders->GetColumn(3);
    oNoRow.m_iRowIndex = -1;
    DBS_CCell oReset;
    // Starts as a complete reference to Ann's age. After Reset the row is 0, which would be a real
    // row, so it is the null column that makes the cell empty.
    poRiders->GetCell(3, 0, oReset);
    oReset.Reset();
    EXPECT_EQ(oReset.m_poColumn, nullptr);
    EXPECT_EQ(oReset.m_iRowIndex, 0);
    // Reads give zero or an empty string, never a null pointer, and writes return false so that a
    // caller can tell nothing was stored.
    for (DBS_CCell *poCell : {&oNoColumn, &oNoRow, &oReset})
    {
        EXPECT_EQ(poCell->iGet(), 0);
        EXPECT_EQ(poCell->fGet(), 0.0f);
        EXPECT_STREQ(poCell->szGet(), "");
        EXPECT_EQ(poCell->GetListSize(), 0);
        EXPECT_EQ(poCell->iListGet(0), 0);
        EXPECT_EQ(poCell->fListGet(0), 0.0f);
        EXPECT_FALSE(poCell->iSet(5));
        EXPECT_FALSE(poCell->szSet("x"));
        EXPECT_FALSE(poCell->SetListSize(2));
    }
    EXPECT_EQ(RiderAge(1), 22);

    // Recording starts here. The check that nothing is marked yet matters, as it ties the change
    // found at the end to the writes in between.
    Server().BeginSynchronize();
    EXPECT_FALSE(poRiders->HasDiffChanges(0));
    DBS_CCell oAge, oResults, oOtherAge;
    // GetCell takes the column before the row: column 3, row 1 is Bob's age.
    poRiders->GetCell(3, 1, oAge);
    poRiders->GetCell(4, 1, oResults);
    poRiders->GetCell(3, 0, oOtherAge);
    EXPECT_TRUE(oAge.iSet(44));
    // Bob's list is empty, so it must be given two elements before element 1 can be written.
    EXPECT_TRUE(oResults.SetListSize(2));
    EXPECT_TRUE(oResults.iListSet(1, 8));
    // Copies the value, not the reference: Ann's age becomes Bob's new 44 and both cells keep
    // pointing at their own rows.
    EXPECT_TRUE(oOtherAge.CopyFrom(oAge));
    EXPECT_EQ(RiderAge(2), 44);
    EXPECT_EQ(RiderAge(1), 44);
    EXPECT_EQ(oResults.iListGet(1), 8);
    EXPECT_TRUE(poRiders->HasDiffChanges(0)) << "writes through a cell are recorded for synchronisation";
}

// Uses one number in turn as row, kind, element, column and packed id, over a wide set of calls.
// The calls' results are ignored; what counts is that the script gets through them and that the
// team table is as expected afterwards.
TEST_F(DbScript, HostileRowsKindsElementsAndSizesNeverReachOutsideTheTables)
{
    // The rider table takes most of the changes: rows are deleted, reset and copied there. The
    // team table is the one checked at the end, and the intended change to it is
    // DB_AddRowSpecificKey with 512 + 255. Each call also creates two joins and a subset that are
    // not destroyed, so the state grows from value to value.
    CNetScript &roScript = Compile(R"(
export func void Hit(i32x v) {
    var i32x j; var i32x res;
    j = Join_Constructor2(2, 259);
    res = Join_Constructor2(2, 260);
    Join_iGet(j, v, v); Join_iSet(j, 0, v, 1); Join_iSet(j, v, 1, 1); Join_iAdd(j, 2, v, 1);
    Join_GetListSize(res, 0, v); Join_iListGet(res, 0, 0, v); Join_iListSet(res, 0, 0, v, 1); Join_iListSet(res, 1, v, 0, 1);
    Join_SetListSize(res, 0, v, 2); Join_GetRow(j, v, v, v); Join_GetCount(j, v, v); Join_Copy(j, v, v); Join_Sort(j, v);
    Table_DeleteRowFromIndex(2, 0, v); Table_ResetRow(2, 0, 0, v); Table_GetRow(2, 0, v, 1, 0); Table_GetRow(2, v, v, v, v);
    Column_GetName(2, 0, v); Table_GetName(2, v); Table_AddAndCopyRow(2, 0, 2, 0, v); Table_IsKey(2, 0, v);
    DB_GetRow(2, v, 0, v, 1); DB_DeleteRow(2, 256 + 255, 0, v); DB_AddRowSpecificKey(2, 512 + 255, 0, v); DB_IsValidId(2, v);
    Database_GetIntData(2, "DYN_cyclist.gene_i_age", 0, v); Database_GetListIntData(2, "DYN_cyclist.gene_il_results", 0, 0, v);
    Database_SetListFloatData(2, "DYN_cyclist.gene_fl_times", 0, 0, v, 1.0);
    Subset_SelectTable2(Subset_Constructor("S", 2), v); Join(2, v, v, v);
    Database_Update(2);
}
)");
    // The list mixes real rows and keys, numbers just past the end, and the extremes of a 32-bit
    // integer, where adding or subtracting one would overflow.
    const i32x a_iValues[] = {-1, 2, 3, 4, 5, 6, 7, 8, 1000, -100000, 0x7FFFFFFF, (i32x)0x80000000};
    for (i32x iValue : a_iValues)
        roScript.Call("Hit", {NetInt(iValue)});
    // The world is still whole and readable; only the plausible keys 4 to 8 and 1000 were made.
    EXPECT_EQ(Server().GetTableData(1)->GetNumRows(), 9);
    // The three teams plus the keys 4, 5, 6, 7, 8 and 1000 make the 9 rows. Keys 2 and 3 already
    // existed, and the negative values and 0x7FFFFFFF were refused. Beta's name shows that an
    // original row was not overwritten.
    EXPECT_STREQ(Server().GetStringData("DYN_team.gene_sz_name", EROW_Key, 2), "Beta");
}

// Join_Destructor has no effect on a handle from the ring of 32. The ring slot is replaced only
// when Join comes round to it again.
TEST_F(DbScript, TemporaryJoinsOutliveAnAttemptToDestroyThem)
{
    CNetScript &roScript = Compile(R"(
export func szx f() {
    var i32x t; var i32x kept;
    t = Join(2, 257);
    Join_Destructor(t);
    kept = Join_Constructor2(2, 259);
    return itoa(kept) + " " + Join_GetStringFromKey(t, 2) + " " + itoa(Join_GetIntFromKey(kept, 2));
}
)");
    // The kept join gets 33 and not the temporary handle, and the temporary one still reads Bob's
    // name afterwards.
    EXPECT_EQ(roScript.CallText("f"), "33 Bob 30");
}

TEST_F(DbScript, ConditionHandlesOfADestroyedQueryOrSubsetReachNothing)
{
    // Scripts keep condition values in globals; after their query or its subset is gone the
    // values must name nothing instead of freed nodes.
    CNetScript &roScript = Compile(R"(
var i32x g_root; var i32x g_leaf; var i32x g_root2; var i32x g_leaf2;
export func szx Build() {
    var i32x sub; var i32x q; var i32x sub2; var i32x q2;
    sub = Subset_Constructor("A", 2);
    Subset_SelectTable(sub, "DYN_cyclist");
    q = Query_Constructor(sub);
    Query_SelectTable(q, "DYN_cyclist");
    g_root = Query_SetRootOperator(q, 9);
    g_leaf = Operator_Add_iCondition(g_root, "DYN_cyclist.gene_i_age", 4, 20);
    sub2 = Subset_Constructor("B", 2);
    Subset_SelectTable(sub2, "DYN_cyclist");
    q2 = Query_Constructor(sub2);
    Query_SelectTable(q2, "DYN_cyclist");
    g_root2 = Query_GetRootOperator(q2);
    g_leaf2 = Operator_Add_iCondition(g_root2, "DYN_cyclist.gene_i_age", 4, 20);
    Query_Destructor(q);
    Subset_Destructor(sub2);
    return itoa(g_root != 0) + itoa(g_leaf != 0) + itoa(g_root2 != 0) + itoa(g_leaf2 != 0);
}
export func szx Use() {
    Condition_iSet(g_leaf, 5);
    Condition_iSet(g_leaf2, 5);
    return itoa(Operator_Add_OperatorCondition(g_root, 8)) + itoa(Operator_Add_iCondition(g_root, "DYN_cyclist.gene_i_age", 1, 3))
        + itoa(Operator_Add_OperatorCondition(g_root2, 8)) + itoa(Operator_Add_iCondition(g_root2, "DYN_cyclist.gene_i_age", 1, 3));
}
)");
    // The four values are nonzero when built, so the zeros below cannot come from conditions that
    // were never made. The first pair loses its query directly through Query_Destructor, while the
    // second loses it through the destruction of its subset. The second root was never set by the
    // script, which shows that a new query already has one.
    EXPECT_EQ(roScript.CallText("Build"), "1111");
    // The Operator_ natives leave the result unset for a node that names nothing: it reads 0.
    EXPECT_EQ(roScript.CallText("Use"), "0000");
}
