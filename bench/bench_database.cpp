// The table database beside SQLite (in memory, with the index on the team key a user would
// add) on the same 100,000 riders: key reads, a join walk, a condition query, a sort by a
// float column, and saving then loading the whole database. Prints each pair and the ratio.
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_DatabaseSubset.h"
#include "databaseserver/DBS_Query.h"
#include "basic/Assert.h"
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Riders get the keys 1 to 100000 in both databases; the key reads walk exactly that range.
const i32x s_iNumRiders = 100000;
const i32x s_iNumTeams = 1000;
// Lies within the team keys 1 to 1000. With about 100 riders to a team and 7 of the 20 possible
// ages below 25, the query should find around 35 rows.
const i32x s_iQueryTeam = 417;

// A column code is the table's id shifted left by 8, with the column's position in the low byte:
// C_RIDER_WEIGHT is 0x100 | 9 = 0x109. The ids and positions must agree with those fn_poMakeZv
// passes to fn_poDefine, so moving a column there means changing its code here.
enum : i32x
{
    T_RIDER = 0x01 << 8,
    T_TEAM = 0x02 << 8,
    C_RIDER_TEAM = T_RIDER | 3,
    C_RIDER_AGE = T_RIDER | 4,
    C_RIDER_WEIGHT = T_RIDER | 9,
    C_TEAM_BUDGET = T_TEAM | 3,
};

// One deterministic rider, the same for both databases.
struct SRider
{
    std::string m_oName, m_oFirstName, m_oCountry;
    i32x m_iTeam, m_iAge, m_iForm, m_iMorale, m_iValue;
    f32x m_fWeight, m_fHeight, m_fClimb, m_fSprint;
};

// Advanced by each draw and never reset: the riders are the same from run to run because
// fn_aoMakeRiders is the only user and runs once.
ui32x s_uiSeed = 12345;
// A linear congruential step that wraps modulo 2^32. The low bits of such a generator repeat after
// short periods, so the lowest 8 are dropped and the result lies in 0 to 16777215. From the seed
// 12345 the first state is 87628868, which gives 342300.
ui32x fn_uiNext()
{
    s_uiSeed = s_uiSeed * 1664525u + 1013904223u;
    return s_uiSeed >> 8;
}

// Draws twelve numbers for each rider in a fixed order. Adding, removing or moving a draw shifts
// the values of everything after it, and so the data that earlier timings were taken on.
std::vector<SRider> fn_aoMakeRiders()
{
    std::vector<SRider> aoRiders(static_cast<size_t>(s_iNumRiders));
    const char *a_szCountries[] = {"FRA", "ITA", "ESP", "BEL", "NED", "GER", "COL", "DEN"};
    for (i32x i = 0; i < s_iNumRiders; i++)
    {
        SRider &roRider = aoRiders[size_t(i)];
        // The first draw, 342300, gives the first rider the name "Name42300". With 50000 names for
        // 100000 riders, names repeat.
        roRider.m_oName = "Name" + std::to_string(fn_uiNext() % 50000);
        roRider.m_oFirstName = "First" + std::to_string(fn_uiNext() % 3000);
        roRider.m_oCountry = a_szCountries[fn_uiNext() % 8];
        // 1 to 1000, so each rider's team exists in the team table and the join finds a budget for
        // every rider.
        roRider.m_iTeam = 1 + i32x(fn_uiNext() % ui32x(s_iNumTeams));
        // 18 to 37, both included.
        roRider.m_iAge = 18 + i32x(fn_uiNext() % 20);
        roRider.m_iForm = i32x(fn_uiNext() % 100);
        roRider.m_iMorale = i32x(fn_uiNext() % 100);
        roRider.m_iValue = i32x(fn_uiNext() % 1000000);
        // 55.000 to 84.999 in steps of 0.001: 30000 possible weights for 100000 riders, so the
        // sorts meet equal values.
        roRider.m_fWeight = 55.0f + f32x(fn_uiNext() % 30000) / 1000.0f;
        roRider.m_fHeight = 1.60f + f32x(fn_uiNext() % 400) / 1000.0f;
        roRider.m_fClimb = f32x(fn_uiNext() % 10000) / 100.0f;
        roRider.m_fSprint = f32x(fn_uiNext() % 10000) / 100.0f;
    }
    return aoRiders;
}

// Built at the first call and kept until the program ends. The SQLite inserts bind pointers into
// these strings without copying them, which needs the vector to stay alive and unchanged.
const std::vector<SRider> &fn_raoRiders()
{
    static std::vector<SRider> s_aoRiders = fn_aoMakeRiders();
    return s_aoRiders;
}

// ----------------------------------------------------------------------------------------
// This database

struct SColumn
{
    const char *m_szName;
    EDATATYPE m_eType;
};

// Turns a plain list of names and types into column definitions, numbering each column by its
// place in the list. That number is what GetColumn and the C_ codes use afterwards.
DBS_CTableData *fn_poDefine(DBS_CDatabaseData &_roDatabase, i32x _iIndex, const char *_szName, i32x _iId,
                            const std::vector<SColumn> &_aoColumns)
{
    std::vector<DBS_SColumnDefinition> aoDefinitions;
    for (size_t c = 0; c < _aoColumns.size(); c++)
        aoDefinitions.push_back({_aoColumns[c].m_szName, _aoColumns[c].m_eType, i32x(c)});
    return _roDatabase.DefineTable(_iIndex, _szName, _iId, aoDefinitions.data(), i32x(aoDefinitions.size()));
}

// Builds the table database: teams and riders are defined first, then filled in the same order and
// with the same values as fn_poMakeSqlite uses, so that both sides of a pair do the same work.
std::unique_ptr<DBS_CDatabaseData> fn_poMakeZv()
{
    auto poDatabase = std::make_unique<DBS_CDatabaseData>(nullptr);
    poDatabase->SetName("DATABASE_BENCH");
    // Two slots, filled below by table index: 0 for the riders and 1 for the teams. The ids 1 and
    // 2 given beside them are the ones in the column codes, not the indices.
    poDatabase->AllocateTables(2);
    poDatabase->SetNumOriginalTables(2);
    DBS_CTableData *poRiders = fn_poDefine(*poDatabase, 0, "DYN_cyclist", 1,
                                           {{"IDcyclist", EDATATYPE_Int},
                                            {"gene_sz_lastname", EDATATYPE_String},
                                            {"gene_sz_firstname", EDATATYPE_String},
                                            {"fkIDteam", EDATATYPE_Int},
                                            {"gene_i_age", EDATATYPE_Int},
                                            {"gene_i_form", EDATATYPE_Int},
                                            {"gene_i_morale", EDATATYPE_Int},
                                            {"gene_i_value", EDATATYPE_Int},
                                            {"gene_sz_country", EDATATYPE_String},
                                            {"gene_f_weight", EDATATYPE_Float},
                                            {"gene_f_height", EDATATYPE_Float},
                                            {"gene_f_climb", EDATATYPE_Float},
                                            {"gene_f_sprint", EDATATYPE_Float}});
    DBS_CTableData *poTeams = fn_poDefine(*poDatabase, 1, "DYN_team", 2,
                                          {{"IDteam", EDATATYPE_Int},
                                           {"gene_sz_name", EDATATYPE_String},
                                           {"gene_i_division", EDATATYPE_Int},
                                           {"gene_i_budget", EDATATYPE_Int}});
    for (i32x t = 0; t < s_iNumTeams; t++)
    {
        // Column 0, the key, is not written here. The riders' team numbers and the key reads count
        // on AddRow giving out the keys 1, 2, 3 and so on.
        i32x iRow = poTeams->AddRow(EROW_Index, 0);
        poTeams->GetColumn(1)->SetString(iRow, ("Team" + std::to_string(t + 1)).c_str(), true);
        poTeams->GetColumn(2)->SetInt(iRow, 1 + t % 3, true);
        // A budget follows from the key: team 417 has 417000 and the last team 1000000.
        poTeams->GetColumn(3)->SetInt(iRow, 1000 * (t + 1), true);
    }
    for (const SRider &roRider : fn_raoRiders())
    {
        // The column numbers below follow the definition list above, from 1 for the last name to
        // 12 for the sprint value.
        i32x iRow = poRiders->AddRow(EROW_Index, 0);
        poRiders->GetColumn(1)->SetString(iRow, roRider.m_oName.c_str(), true);
        poRiders->GetColumn(2)->SetString(iRow, roRider.m_oFirstName.c_str(), true);
        poRiders->GetColumn(3)->SetInt(iRow, roRider.m_iTeam, true);
        poRiders->GetColumn(4)->SetInt(iRow, roRider.m_iAge, true);
        poRiders->GetColumn(5)->SetInt(iRow, roRider.m_iForm, true);
        poRiders->GetColumn(6)->SetInt(iRow, roRider.m_iMorale, true);
        poRiders->GetColumn(7)->SetInt(iRow, roRider.m_iValue, true);
        poRiders->GetColumn(8)->SetString(iRow, roRider.m_oCountry.c_str(), true);
        poRiders->GetColumn(9)->SetFloat(iRow, roRider.m_fWeight, true);
        poRiders->GetColumn(10)->SetFloat(iRow, roRider.m_fHeight, true);
        poRiders->GetColumn(11)->SetFloat(iRow, roRider.m_fClimb, true);
        poRiders->GetColumn(12)->SetFloat(iRow, roRider.m_fSprint, true);
    }
    return poDatabase;
}

// The one instance the benchmarks share. main calls this before the run, so that the build is not
// timed within the first benchmark that needs it.
DBS_CDatabaseData &fn_roZv()
{
    static std::unique_ptr<DBS_CDatabaseData> s_poDatabase = fn_poMakeZv();
    return *s_poDatabase;
}

// ----------------------------------------------------------------------------------------
// SQLite

void fn_vExec(sqlite3 *_poDb, const char *_szSql)
{
    char *szError = nullptr;
    // A failure is printed together with its statement and not reported to the caller, which goes
    // on with the next step.
    if (sqlite3_exec(_poDb, _szSql, nullptr, nullptr, &szError) != SQLITE_OK)
    {
        std::fprintf(stderr, "sqlite: %s (%s)\n", szError ? szError : "?", _szSql);
        // SQLite allocated the message, so it has to be released with sqlite3_free and not with
        // free or delete.
        sqlite3_free(szError);
    }
}

// Creates the peer database. An INTEGER PRIMARY KEY is SQLite's own row id, so a lookup by id goes
// straight to the table's tree without a second index.
sqlite3 *fn_poMakeSqlite()
{
    sqlite3 *poDb = nullptr;
    sqlite3_open(":memory:", &poDb);
    fn_vExec(poDb, "CREATE TABLE teams(id INTEGER PRIMARY KEY, name TEXT, division INTEGER, budget INTEGER)");
    fn_vExec(poDb, "CREATE TABLE riders(id INTEGER PRIMARY KEY, lastname TEXT, firstname TEXT, team INTEGER "
                   "REFERENCES teams(id), age INTEGER, form INTEGER, morale INTEGER, value INTEGER, country TEXT, "
                   "weight REAL, height REAL, climb REAL, sprint REAL)");
    // One transaction around all 101000 inserts; without it each insert would be a transaction of
    // its own and the set-up much slower.
    fn_vExec(poDb, "BEGIN");
    sqlite3_stmt *poTeam = nullptr;
    sqlite3_prepare_v2(poDb, "INSERT INTO teams VALUES(?,?,?,?)", -1, &poTeam, nullptr);
    for (i32x t = 0; t < s_iNumTeams; t++)
    {
        std::string oName = "Team" + std::to_string(t + 1);
        sqlite3_bind_int(poTeam, 1, t + 1);
        // The name goes out of scope at the end of this turn, so SQLite is told to take its own
        // copy.
        sqlite3_bind_text(poTeam, 2, oName.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(poTeam, 3, 1 + t % 3);
        sqlite3_bind_int(poTeam, 4, 1000 * (t + 1));
        sqlite3_step(poTeam);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(poTeam);
    }
    sqlite3_finalize(poTeam);
    sqlite3_stmt *poRider = nullptr;
    sqlite3_prepare_v2(poDb, "INSERT INTO riders VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &poRider, nullptr);
    // Written out explicitly, starting from 1, to match the keys by which the other database is
    // read.
    i32x iKey = 1;
    for (const SRider &roRider : fn_raoRiders())
    {
        sqlite3_bind_int(poRider, 1, iKey++);
        // No copy is needed here: the strings belong to the static rider list, which outlives the
        // statement.
        sqlite3_bind_text(poRider, 2, roRider.m_oName.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(poRider, 3, roRider.m_oFirstName.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(poRider, 4, roRider.m_iTeam);
        sqlite3_bind_int(poRider, 5, roRider.m_iAge);
        sqlite3_bind_int(poRider, 6, roRider.m_iForm);
        sqlite3_bind_int(poRider, 7, roRider.m_iMorale);
        sqlite3_bind_int(poRider, 8, roRider.m_iValue);
        sqlite3_bind_text(poRider, 9, roRider.m_oCountry.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_double(poRider, 10, roRider.m_fWeight);
        sqlite3_bind_double(poRider, 11, roRider.m_fHeight);
        sqlite3_bind_double(poRider, 12, roRider.m_fClimb);
        sqlite3_bind_double(poRider, 13, roRider.m_fSprint);
        sqlite3_step(poRider);
        sqlite3_reset(poRider);
    }
    sqlite3_finalize(poRider);
    // The rows are committed before the index is made, so it is built once over the full table and
    // not updated at each insert.
    fn_vExec(poDb, "COMMIT");
    // The index a user adds for the foreign key.
    fn_vExec(poDb, "CREATE INDEX riders_team ON riders(team)");
    return poDb;
}

// An in-memory database exists only within its connection, so the statements and the backup must
// all go through this one. It stays open until the program ends.
sqlite3 *fn_poSqlite()
{
    static sqlite3 *s_poDb = fn_poMakeSqlite();
    return s_poDb;
}

// The caller owns the statement and must finalize it. When the SQL does not compile the error is
// printed and the result is null; stepping a null statement yields no row and finalizing it does
// nothing.
sqlite3_stmt *fn_poPrepare(const char *_szSql)
{
    sqlite3_stmt *poStatement = nullptr;
    if (sqlite3_prepare_v2(fn_poSqlite(), _szSql, -1, &poStatement, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "sqlite: %s (%s)\n", sqlite3_errmsg(fn_poSqlite()), _szSql);
    return poStatement;
}

// The same name gives the same path each time, so a benchmark can delete what it wrote:
// "riders.cdb" becomes zv_bench_riders.cdb in the system's temporary folder.
std::string fn_oTempPath(const char *_szName)
{
    return (std::filesystem::temp_directory_path() / (std::string("zv_bench_") + _szName)).string();
}

// ----------------------------------------------------------------------------------------
// The pairs

void BM_KeyRead_Zv(benchmark::State &_roState)
{
    // Made once outside the loop, so that the timing covers the reads and not the setting up of
    // the accessor.
    DBS_CAccessor oAge(&fn_roZv(), C_RIDER_AGE);
    for (auto _ : _roState)
    {
        i64x llSum = 0;
        // Keys start at 1, unlike the row indices of the join walk, which start at 0. One
        // iteration is 100000 reads, so the reported time is for the whole pass.
        for (i32x k = 1; k <= s_iNumRiders; k++)
            llSum += oAge.iGet(EROW_Key, k);
        // Makes the sum count as used; otherwise the compiler could drop the reads.
        benchmark::DoNotOptimize(llSum);
    }
}

void BM_KeyRead_Sqlite(benchmark::State &_roState)
{
    // Compiled once, so that an iteration pays only for bind, step and reset, the usual way to
    // repeat a lookup.
    sqlite3_stmt *poStatement = fn_poPrepare("SELECT age FROM riders WHERE id = ?");
    for (auto _ : _roState)
    {
        i64x llSum = 0;
        for (i32x k = 1; k <= s_iNumRiders; k++)
        {
            sqlite3_bind_int(poStatement, 1, k);
            if (sqlite3_step(poStatement) == SQLITE_ROW)
                llSum += sqlite3_column_int(poStatement, 0);
            // Ends the lookup so that the next key can be bound.
            sqlite3_reset(poStatement);
        }
        benchmark::DoNotOptimize(llSum);
    }
    sqlite3_finalize(poStatement);
}

void BM_JoinWalk_Zv(benchmark::State &_roState)
{
    // Two column codes make a path: from the rider's team column to the budget of the team it
    // points at. Each read below therefore includes following the key into the other table.
    DBS_CAccessor oBudget(&fn_roZv(), C_RIDER_TEAM, C_TEAM_BUDGET);
    for (auto _ : _roState)
    {
        // 64 bits are needed: 100000 budgets of about 500000 on average add up to some 50 billion.
        i64x llSum = 0;
        i32x iRows = oBudget.GetNumRows();
        for (i32x i = 0; i < iRows; i++)
            llSum += oBudget.iGet(EROW_Index, i);
        benchmark::DoNotOptimize(llSum);
    }
}

void BM_JoinWalk_Sqlite(benchmark::State &_roState)
{
    // The order by rider id makes SQLite visit the riders in the order of the other side's walk
    // over its rows.
    sqlite3_stmt *poStatement = fn_poPrepare("SELECT t.budget FROM riders r JOIN teams t ON t.id = r.team ORDER BY r.id");
    for (auto _ : _roState)
    {
        i64x llSum = 0;
        while (sqlite3_step(poStatement) == SQLITE_ROW)
            llSum += sqlite3_column_int(poStatement, 0);
        sqlite3_reset(poStatement);
        benchmark::DoNotOptimize(llSum);
    }
    sqlite3_finalize(poStatement);
}

void BM_Query_Zv(benchmark::State &_roState)
{
    // The low byte 0xFF is not one of the rider table's columns, which end at 12; the table id
    // above it is what ties the subset to the riders.
    DBS_CDatabaseSubset oSubset(nullptr, &fn_roZv(), T_RIDER | 0xFF);
    DBS_CQuery oQuery(&oSubset);
    oQuery.SelectTable("DYN_cyclist");
    // The same two tests as in the SQLite statement: team equal to 417 and age under 25. They are
    // set up once, and only the execution is timed.
    oQuery.AddIntCondition("DYN_cyclist.fkIDteam", ECONDITIONTYPE_Equal, s_iQueryTeam);
    oQuery.AddIntCondition("DYN_cyclist.gene_i_age", ECONDITIONTYPE_LessThan, 25);
    i32x iRows = 0;
    for (auto _ : _roState)
    {
        // Empties the result of the previous iteration, so that each one collects its rows afresh.
        oSubset.Clear();
        oQuery.Execute(true);
        iRows = oSubset.GetTableSubset(0)->GetNumRows();
        benchmark::DoNotOptimize(iRows);
    }
    // Both query benchmarks report their row count. The two numbers should be equal; a difference
    // means that the pair no longer does the same work.
    _roState.counters["rows"] = f64x(iRows);
}

void BM_Query_Sqlite(benchmark::State &_roState)
{
    // The index on the team narrows the search to about 100 riders, whose ages are then tested one
    // by one.
    sqlite3_stmt *poStatement = fn_poPrepare("SELECT id FROM riders WHERE team = ? AND age < 25");
    std::vector<i32x> aiIds;
    for (auto _ : _roState)
    {
        // Clearing keeps the memory, so later iterations collect their ids without allocating
        // again.
        aiIds.clear();
        sqlite3_bind_int(poStatement, 1, s_iQueryTeam);
        while (sqlite3_step(poStatement) == SQLITE_ROW)
            aiIds.push_back(sqlite3_column_int(poStatement, 0));
        sqlite3_reset(poStatement);
        benchmark::DoNotOptimize(aiIds.data());
    }
    _roState.counters["rows"] = f64x(aiIds.size());
    sqlite3_finalize(poStatement);
}

void BM_SortFloat_Zv(benchmark::State &_roState)
{
    // Sorting goes through the accessor of the weight column, while the result is read from the
    // table below: the key of the first row in sort order.
    DBS_CAccessor oWeight(&fn_roZv(), C_RIDER_WEIGHT);
    DBS_CTable *poRiders = fn_roZv().GetTableByIndex(0);
    i32x iDirection = 1;
    for (auto _ : _roState)
    {
        // Alternate directions so that each sort starts from an order that is not its result.
        oWeight.Sort(iDirection);
        // 1 becomes -1 and back again.
        iDirection = -iDirection;
        benchmark::DoNotOptimize(poRiders->GetRow(0, EROW_Sort, EROW_Key));
    }
}

void BM_SortFloat_Sqlite(benchmark::State &_roState)
{
    // There is no index on the weight, so SQLite has to sort the rows at each run. The two
    // directions take turns as on the other side.
    sqlite3_stmt *poAscending = fn_poPrepare("SELECT id FROM riders ORDER BY weight");
    sqlite3_stmt *poDescending = fn_poPrepare("SELECT id FROM riders ORDER BY weight DESC");
    // Sized for all riders in advance, so that the loop only stores ids; the bound on i keeps it
    // inside the array.
    std::vector<i32x> aiIds(static_cast<size_t>(s_iNumRiders));
    bool bAscending = true;
    for (auto _ : _roState)
    {
        sqlite3_stmt *poStatement = bAscending ? poAscending : poDescending;
        bAscending = !bAscending;
        size_t i = 0;
        while (sqlite3_step(poStatement) == SQLITE_ROW && i < aiIds.size())
            aiIds[i++] = sqlite3_column_int(poStatement, 0);
        sqlite3_reset(poStatement);
        benchmark::DoNotOptimize(aiIds.data());
    }
    sqlite3_finalize(poAscending);
    sqlite3_finalize(poDescending);
}

// Times a full round trip. The loaded copy is created and destroyed within the iteration, so its
// destruction counts too, as closing the connections does for SQLite.
void BM_SaveLoad_Zv(benchmark::State &_roState)
{
    std::string oPath = fn_oTempPath("riders.cdb");
    for (auto _ : _roState)
    {
        fn_roZv().Save(oPath.c_str(), false);
        DBS_CDatabaseData oLoaded(nullptr);
        oLoaded.Load(oPath.c_str());
        benchmark::DoNotOptimize(oLoaded.GetNumTables());
    }
    std::filesystem::remove(oPath);
    // Also clears a file of the same name with "~" added, should there be one; removing a path
    // that does not exist is not an error.
    std::filesystem::remove(oPath + "~");
}

void BM_SaveLoad_Sqlite(benchmark::State &_roState)
{
    std::string oPath = fn_oTempPath("riders.sqlite");
    for (auto _ : _roState)
    {
        // Starts each save without the last iteration's file, so that SQLite writes a new database
        // and does not overwrite an old one.
        std::filesystem::remove(oPath);
        sqlite3 *poFile = nullptr;
        sqlite3_open(oPath.c_str(), &poFile);
        // The destination comes first: here the file receives the pages of the shared in-memory
        // database. The backup copies pages, so the team index is saved along with the tables.
        sqlite3_backup *poSave = sqlite3_backup_init(poFile, "main", fn_poSqlite(), "main");
        // -1 copies all the pages in one step.
        sqlite3_backup_step(poSave, -1);
        sqlite3_backup_finish(poSave);
        // Closed and then opened again below, so that loading starts from a new connection with no
        // cached pages of its own.
        sqlite3_close(poFile);
        sqlite3 *poLoaded = nullptr;
        sqlite3_open(":memory:", &poLoaded);
        sqlite3_open(oPath.c_str(), &poFile);
        // The same copy the other way round: from the file into an empty in-memory database.
        sqlite3_backup *poLoad = sqlite3_backup_init(poLoaded, "main", poFile, "main");
        sqlite3_backup_step(poLoad, -1);
        sqlite3_backup_finish(poLoad);
        sqlite3_close(poFile);
        benchmark::DoNotOptimize(poLoaded);
        sqlite3_close(poLoaded);
    }
    std::filesystem::remove(oPath);
}

// The unit only changes how the console shows a time; CPairReporter converts to nanoseconds, so
// pairs in different units could still be compared.
BENCHMARK(BM_KeyRead_Zv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyRead_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinWalk_Zv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinWalk_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query_Zv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Query_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortFloat_Zv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortFloat_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLoad_Zv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLoad_Sqlite)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so that the pairs can be printed side by side.
class CPairReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &_roRuns) override
    {
        // Aggregate rows are passed over. The time arrives in the benchmark's own unit and is
        // rescaled: 2.5 ms becomes 2.5 * 1e9 / 1e3 = 2500000 ns. A second run with the same name
        // would replace the first.
        for (const Run &roRun : _roRuns)
            if (roRun.run_type == Run::RT_Iteration && roRun.iterations > 0)
                m_oTimes[roRun.benchmark_name()] = roRun.GetAdjustedRealTime() *
                                                    benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                                    benchmark::GetTimeUnitMultiplier(roRun.time_unit);
        ConsoleReporter::ReportRuns(_roRuns);
    }
    std::map<std::string, f64x> m_oTimes; // nanoseconds per iteration
};
} // namespace

int main(int _iArgc, char **_apszArgv)
{
    // Assertions and warnings are switched off before either database is built, so that their
    // handling does not weigh on the timings.
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
    g_a2_iAssertMode[ASSERT_C_iKindWarning] = ASSERT_C_iModeOff;
    benchmark::Initialize(&_iArgc, _apszArgv);
    // Both databases, and the rider list behind them, are built here, outside any timed loop.
    fn_roZv();
    fn_poSqlite();
    CPairReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    std::printf("\n%-12s %14s %14s %10s\n", "work", "database (us)", "SQLite (us)", "ratio");
    for (const char *szWork : {"KeyRead", "JoinWalk", "Query", "SortFloat", "SaveLoad"})
    {
        // The lookup needs the full benchmark name. An option that adds a suffix to it, such as a
        // fixed iteration count, would make the pair disappear from the table.
        auto itZv = oReporter.m_oTimes.find(std::string("BM_") + szWork + "_Zv");
        auto itSqlite = oReporter.m_oTimes.find(std::string("BM_") + szWork + "_Sqlite");
        // A pair of which only one half ran, for example under a command-line filter, is left out.
        if (itZv == oReporter.m_oTimes.end() || itSqlite == oReporter.m_oTimes.end())
            continue;
        // Nanoseconds to microseconds. Times of 2000000 and 8000000 ns print as 2000.0, 8000.0 and
        // 0.25x.
        std::printf("%-12s %14.1f %14.1f %9.2fx\n", szWork, itZv->second / 1000.0, itSqlite->second / 1000.0,
                    itZv->second / itSqlite->second);
    }
    std::printf("(ratio = database time / SQLite time; below 1 the database is faster)\n");
    benchmark::Shutdown();
    return 0;
}
