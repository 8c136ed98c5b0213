// Invariants of the generated world, checked on the files as the game loads them: the schema,
// keys that name rows, contracts, teams, the calendar, the fixed keys the code names, and the
// description texts that the game's code reads.
#include "databaseserver/DBS_Accessor.h"
#include "tools/worldgen/WG_Schema.h"
#include "tools/worldgen/tests/test_world_fixture.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <map>

namespace
{
// Gives the fixture's world by reference, so the tests share one loaded world and must treat it as
// read-only: a change made by one would be seen by the next.
TestWG_SWorld &World()
{
    return TestWG_fn_roWorld();
}

DBS_CTableData *Table(DBS_CDatabaseData *_poDatabase, i32x _iTableId)
{
    // The table id is moved into the high byte to form a join id, 0x11 becoming 0x1100. The id of
    // the table that comes back is compared again, so a different table counts as not found. A
    // null database gives null too.
    DBS_CTable *poTable = _poDatabase ? _poDatabase->GetTable(_iTableId << 8) : nullptr;
    return poTable && poTable->GetTableId() == _iTableId ? poTable->GetTableData() : nullptr;
}

// Column of a loaded table by join id.
const DBS_CColumn *Column(DBS_CDatabaseData *_poDatabase, i32x _iJoinId)
{
    // Splits the join id: 0x1105 gives table 0x11 and column id 0x05.
    DBS_CTableData *poTable = Table(_poDatabase, _iJoinId >> 8);
    // The column id is tested before it is turned into an index, because ids may have gaps and are
    // not positions. A missing table or column gives null.
    if (!poTable || !poTable->HasColumnId(_iJoinId & 0xFF))
        return nullptr;
    return poTable->GetColumn(poTable->GetColumnIndexFromId(_iJoinId & 0xFF));
}

i32x IntAt(i32x _iJoinId, i32x _iKey)
{
    // Reads the game database by key and not by row. A missing table or column gives -99999, so
    // the caller's expectation fails with a visible number instead of a null pointer being used.
    // The key is not tested here, so it should name an existing row.
    DBS_CTableData *poTable = Table(World().m_poGame, _iJoinId >> 8);
    const DBS_CColumn *poColumn = Column(World().m_poGame, _iJoinId);
    return poTable && poColumn ? poColumn->GetInt(poTable->GetIndexFromKey(_iKey)) : -99999;
}
} // namespace

TEST(WorldFiles, AreWrittenAndLoadAsTheGameNamesThem)
{
    // Checked first, so that a failed write is reported with the generator's own message before
    // the null databases are.
    ASSERT_TRUE(World().m_bWritten) << World().m_oError;
    ASSERT_NE(World().m_poGame, nullptr);
    ASSERT_NE(World().m_poLocal, nullptr);
    EXPECT_EQ(World().m_poManager->FindDatabase("DATABASE_LOCAL"), 1);
    EXPECT_EQ(World().m_poManager->FindDatabase("DATABASE_SERVER"), 2);
}

TEST(WorldFiles, HoldWhatTheInMemoryBuildHolds)
{
    // Both databases are built a second time in memory and compared with those loaded from files,
    // which shows whether writing and loading lose tables or rows. The comparison needs the
    // fixture's world to come from the default seed.
    DBS_CDatabaseData oGame(nullptr);
    DBS_CDatabaseData oLocal(nullptr);
    ASSERT_TRUE(WG_fn_bBuildGameDatabase(oGame, WG_DEFAULT_SEED));
    ASSERT_TRUE(WG_fn_bBuildLocalDatabase(oLocal));
    ASSERT_TRUE(World().m_poGame && World().m_poLocal);
    // Tables are paired by position, so this also relies on the loaded file keeping the order of
    // the build.
    for (i32x t = 0; t < oGame.GetNumTables(); t++)
        EXPECT_EQ(oGame.GetTableByIndex(t)->GetNumRows(), World().m_poGame->GetTableByIndex(t)->GetNumRows())
            << oGame.GetTableByIndex(t)->GetName();
    EXPECT_EQ(oLocal.GetNumTables(), World().m_poLocal->GetNumTables());
    // Row counts say nothing about contents, so one drawn text, the name of race 18, is compared
    // as a sample.
    EXPECT_STREQ(oGame.GetStringData("STA_race.gene_sz_name", EROW_Key, 18),
                 World().m_poGame->GetStringData("STA_race.gene_sz_name", EROW_Key, 18));
}

TEST(WorldInvariants, EveryManifestColumnExistsWithItsType)
{
    for (WG_EDATABASE eDatabase : {WG_EDATABASE_Game, WG_EDATABASE_Local})
    {
        DBS_CDatabaseData *poDatabase = eDatabase == WG_EDATABASE_Game ? World().m_poGame : World().m_poLocal;
        ASSERT_NE(poDatabase, nullptr);
        // The loop below starts from the manifest and would not notice an extra table in the file;
        // comparing the counts does. The column count further down does the same within a table.
        EXPECT_EQ(poDatabase->GetNumTables(), WG_fn_iGetNumTables(eDatabase));
        for (i32x t = 0; t < WG_fn_iGetNumTables(eDatabase); t++)
        {
            const WG_STable *poTable = WG_fn_poGetTable(eDatabase, t);
            DBS_CTableData *poLoaded = Table(poDatabase, poTable->m_iId);
            ASSERT_NE(poLoaded, nullptr) << poTable->m_szName;
            EXPECT_STREQ(poLoaded->GetName(), poTable->m_szName);
            EXPECT_EQ(poLoaded->GetNumColumns(), poTable->m_iNumColumns) << poTable->m_szName;
            for (i32x c = 0; c < poTable->m_iNumColumns; c++)
            {
                const WG_SColumn &roColumn = poTable->m_poColumns[c];
                // The shift binds tighter than the bitwise or, so table 0x11 and column 0x05 give
                // 0x1105.
                const DBS_CColumn *poColumn = Column(poDatabase, poTable->m_iId << 8 | roColumn.m_iId);
                ASSERT_NE(poColumn, nullptr) << poTable->m_szName << "." << roColumn.m_szName;
                EXPECT_STREQ(poColumn->GetName(), roColumn.m_szName);
                EXPECT_EQ(poColumn->GetDataType(), roColumn.m_eType) << poTable->m_szName << "." << roColumn.m_szName;
            }
        }
    }
}

TEST(WorldInvariants, EveryKeyAndKeyListNamesARow)
{
    for (WG_EDATABASE eDatabase : {WG_EDATABASE_Game, WG_EDATABASE_Local})
    {
        DBS_CDatabaseData *poDatabase = eDatabase == WG_EDATABASE_Game ? World().m_poGame : World().m_poLocal;
        ASSERT_NE(poDatabase, nullptr);
        for (i32x t = 0; t < WG_fn_iGetNumTables(eDatabase); t++)
        {
            const WG_STable *poTable = WG_fn_poGetTable(eDatabase, t);
            DBS_CTableData *poLoaded = Table(poDatabase, poTable->m_iId);
            for (i32x c = 0; c < poTable->m_iNumColumns; c++)
            {
                const WG_SColumn &roColumn = poTable->m_poColumns[c];
                if (roColumn.m_iTarget == 0)
                    continue;
                // The target is searched in the database that holds the column, the same rule the
                // manifest test applies.
                DBS_CTableData *poTarget = Table(poDatabase, roColumn.m_iTarget);
                const DBS_CColumn *poColumn = Column(poDatabase, poTable->m_iId << 8 | roColumn.m_iId);
                ASSERT_TRUE(poTarget && poColumn);
                // With this flag a key of 0 means that no row is named. Without it, 0 is treated
                // like other values and must itself be a key of the target table.
                bool bZeroNone = (roColumn.m_uiFlags & WG_ZERO_NONE) != 0;
                for (i32x r = 0; r < poLoaded->GetNumRows(); r++)
                {
                    // A plain key gives one entry and a list gives one per element, so the check
                    // below handles both alike. An empty list gives none and passes.
                    std::vector<i32x> oKeys;
                    if (roColumn.m_eType == EDATATYPE_ListInt)
                        for (i32x e = 0; e < poColumn->GetListSize(r); e++)
                            oKeys.push_back(poColumn->GetListInt(r, e));
                    else
                        oKeys.push_back(poColumn->GetInt(r));
                    // Failures here do not stop the test, so a single run names the broken keys of
                    // all the tables.
                    for (i32x iKey : oKeys)
                        if (!(bZeroNone && iKey == 0) && !poTarget->IsKey(iKey))
                            ADD_FAILURE() << poTable->m_szName << "." << roColumn.m_szName << " of key "
                                          << poLoaded->GetKeyFromIndex(r) << " names " << iKey << ", no row of "
                                          << poTarget->GetName();
                }
            }
        }
    }
}

TEST(WorldInvariants, RidersOfTradeTeamsHoldOneActiveContractPastTheSeason)
{
    DBS_CTableData *poRiders = Table(World().m_poGame, 0x11);
    DBS_CTableData *poContracts = Table(World().m_poGame, 0x0F);
    ASSERT_TRUE(poRiders && poContracts);
    // Row indices are stored rather than contract keys, because the column readers take a row.
    std::map<i32x, std::vector<i32x>> oActive; // rider -> active contract rows
    // A contract counts as active when 0x0F0A is 1; 0x0F01 gives the key of the rider it belongs
    // to.
    for (i32x r = 0; r < poContracts->GetNumRows(); r++)
        if (Column(World().m_poGame, 0x0F0A)->GetInt(r) == 1)
            oActive[Column(World().m_poGame, 0x0F01)->GetInt(r)].push_back(r);
    // 31 December separates contracts that end during the first season from those that run on.
    i32x iSeasonEnd = WG_fn_iGetDate(31, 12, WG_SEASON_YEAR);
    std::map<i32x, i32x> oRidersPerTeam;
    i32x iEndingFirst = 0, iEndingLater = 0;
    for (i32x r = 0; r < poRiders->GetNumRows(); r++)
    {
        i32x iRider = poRiders->GetKeyFromIndex(r);
        i32x iTeam = Column(World().m_poGame, 0x1105)->GetInt(r);
        // Counted before the riders without a trade team are skipped, because the last check of
        // this test needs the number waiting in WG_TEAM_YOUNG_FREE_RIDERS.
        oRidersPerTeam[iTeam]++;
        // Indexing adds an empty list for a rider with no active contract. That is what the two
        // teams below require, and what makes the size check fail for the others.
        const std::vector<i32x> &roActive = oActive[iRider];
        if (iTeam == WG_TEAM_LOOSER || iTeam == WG_TEAM_YOUNG_FREE_RIDERS)
        {
            EXPECT_TRUE(roActive.empty()) << "rider " << iRider;
            continue;
        }
        // Fatal, because the following lines read element 0. Two active contracts fail here just
        // as none does.
        ASSERT_EQ(roActive.size(), 1u) << "rider " << iRider;
        // The team is stored both on the rider and on his contract, and the two must agree.
        EXPECT_EQ(Column(World().m_poGame, 0x0F02)->GetInt(roActive[0]), iTeam) << "rider " << iRider;
        // The contract runs through the first season's races and ends on 31 October of it or of
        // one of the two next seasons.
        const i32x iEnd = Column(World().m_poGame, 0x0F05)->GetInt(roActive[0]);
        EXPECT_TRUE(iEnd == WG_fn_iGetDate(31, 10, WG_SEASON_YEAR) || iEnd == WG_fn_iGetDate(31, 10, WG_SEASON_YEAR + 1) ||
                    iEnd == WG_fn_iGetDate(31, 10, WG_SEASON_YEAR + 2))
            << "rider " << iRider;
        // The comparisons add 0 or 1. An end on 31 October of the season year lies before 31
        // December and counts as first; an end in one of the next two years counts as later.
        iEndingFirst += iEnd < iSeasonEnd;
        iEndingLater += iEnd > iSeasonEnd;
        // The rider's column holds a contract key, so it is turned into a row index before it is
        // compared with the stored row.
        EXPECT_EQ(poContracts->GetIndexFromKey(Column(World().m_poGame, 0x1114)->GetInt(r)), roActive[0])
            << "the rider's contract column names his active contract";
    }
    // Some riders come onto the market in the first summer, most stay.
    EXPECT_GT(iEndingFirst, 0);
    EXPECT_GT(iEndingLater, iEndingFirst);
    // Trade teams are expected to have the keys 1 to WG_NUM_TRADE_TEAMS without gaps; a missing
    // one would read as 0 riders and fail.
    for (i32x t = 1; t <= WG_NUM_TRADE_TEAMS; t++)
    {
        EXPECT_GE(oRidersPerTeam[t], 10) << "team " << t;
        EXPECT_LE(oRidersPerTeam[t], 12) << "team " << t;
    }
    EXPECT_GT(oRidersPerTeam[WG_TEAM_YOUNG_FREE_RIDERS], 0) << "young riders wait in team 62";
}

TEST(WorldInvariants, TeamsDivisionsAndTheHumanChain)
{
    DBS_CTableData *poTeams = Table(World().m_poGame, 0x2D);
    ASSERT_NE(poTeams, nullptr);
    i32x iActiveTrade = 0;
    std::map<i32x, i32x> oDivisions;
    i32x iNational = 0;
    i32x iHuman = 0;
    for (i32x r = 0; r < poTeams->GetNumRows(); r++)
    {
        bool bNational = Column(World().m_poGame, 0x2D42)->GetInt(r) != 0;
        bool bActive = Column(World().m_poGame, 0x2D01)->GetInt(r) == 1;
        iNational += bNational ? 1 : 0;
        // National teams are left out here, so they affect neither the number of trade teams nor
        // the division counts.
        if (bActive && !bNational)
        {
            iActiveTrade++;
            oDivisions[Column(World().m_poGame, 0x2D08)->GetInt(r)]++;
        }
        // A nonzero 0x2D40 marks a team with a user. Exactly one team may have it, which is
        // checked below.
        iHuman += Column(World().m_poGame, 0x2D40)->GetInt(r) != 0 ? 1 : 0;
    }
    // This limit does not depend on WG_NUM_TRADE_TEAMS, so raising that constant above 20 fails
    // here even though the next line would still agree.
    EXPECT_LE(iActiveTrade, 20);
    EXPECT_EQ(iActiveTrade, WG_NUM_TRADE_TEAMS);
    // The size has to be read before the two lines below, because indexing the map with a missing
    // division would add it.
    EXPECT_EQ(oDivisions.size(), 2u);
    EXPECT_GT(oDivisions[WG_DIVISION_FIRST], 0);
    EXPECT_GT(oDivisions[WG_DIVISION_SECOND], 0);
    EXPECT_EQ(iNational, WG_NUM_COUNTRIES);
    EXPECT_EQ(iHuman, 1);
    EXPECT_TRUE(poTeams->IsKey(WG_TEAM_LOOSER));
    EXPECT_TRUE(poTeams->IsKey(WG_TEAM_YOUNG_FREE_RIDERS));

    // 0x2D40 -> GAM_user -> DYN_manager -> DYN_contract_manager, the manager being the first
    // manager row.
    DBS_CAccessor *poJoin = World().m_poGame->Join(0x2D40, 0x3A14, 0x1E02, 0x1002);
    ASSERT_NE(poJoin, nullptr);
    EXPECT_EQ(poJoin->iGet(EROW_Key, WG_HUMAN_TEAM), WG_HUMAN_TEAM);
    // The shorter join stops at 0x3A14 and so gives the manager's key itself, which is compared
    // with the key of row 0.
    i32x iManager = World().m_poGame->Join(0x2D40, 0x3A14)->iGet(EROW_Key, WG_HUMAN_TEAM);
    EXPECT_EQ(Table(World().m_poGame, 0x1E)->GetKeyFromIndex(0), iManager);
    EXPECT_EQ(IntAt(0x3A0B, 1), WG_HUMAN_TEAM) << "the first user row names the player's team";
}

TEST(WorldInvariants, CalendarMonthsAndHardCodedKeys)
{
    DBS_CTableData *poStages = Table(World().m_poGame, 0x95);
    ASSERT_NE(poStages, nullptr);
    std::map<i32x, i32x> oStageTypes;
    for (i32x r = 0; r < poStages->GetNumRows(); r++)
    {
        i32x iMonth = Column(World().m_poGame, 0x9503)->GetInt(r);
        // Stages must fall in January to October, so the last two months stay free of racing.
        EXPECT_GE(iMonth, 1);
        EXPECT_LE(iMonth, 10);
        oStageTypes[Column(World().m_poGame, 0x9505)->GetInt(r)]++;
    }
    // Stage types 1, 2 and 3 must each occur at least once; a type that never occurs reads as 0
    // from the map.
    EXPECT_GT(oStageTypes[1], 0);
    EXPECT_GT(oStageTypes[2], 0);
    EXPECT_GT(oStageTypes[3], 0);

    // Keys the code names: races 18, 25, 84, 135; stage 604 (a stage of race 25); the
    // equipment fallbacks; the static rows.
    struct SKey { i32x m_iTable; std::vector<i32x> m_oKeys; };
    // The two longer runs of keys, 1 to 19 and 1 to 14, are built by loops and used in the table
    // below.
    std::vector<i32x> oSprints, oTitles;
    for (i32x k = 1; k <= 19; k++)
        oSprints.push_back(k);
    for (i32x k = 1; k <= 14; k++)
        oTitles.push_back(k);
    const SKey aKeys[] = {
        {0x85, {18, 25, 84, 135, 175, 248}},
        {0x95, {604}},
        {0x59, {91, 93, 95, 96, 119, 125, 126, 146, 147, 148}},
        {0xC7, oSprints},
        {WG_T_JOURNAL_TITLE, oTitles},
        {0x53, {1, 2, 3, 4, 5, 6, 7}},
        {WG_T_INVITATION_STATE, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {0x9A, {1, 2, 3, 4, 5, 6, 7}},
        {0x80, {1, 2, 3}},
        {0xD0, {1, 15}},
        {0xBA, {1, 2, 3, 4, 5, 6}},
        {0x41, {12, 13, 14}},
        {0x3A, {1}},
        {0x36, {1}},
    };
    for (const SKey &roKey : aKeys)
        for (i32x iKey : roKey.m_oKeys)
            EXPECT_TRUE(Table(World().m_poGame, roKey.m_iTable) && Table(World().m_poGame, roKey.m_iTable)->IsKey(iKey))
                << "table 0x" << std::hex << roKey.m_iTable << std::dec << " key " << iKey;
    // 0x9501 of a stage holds the key of its race, which ties stage 604 to race 25.
    EXPECT_EQ(IntAt(0x9501, 604), 25);
    EXPECT_EQ(IntAt(0x8503, 175), 12) << "the world road championship";
    EXPECT_EQ(IntAt(0x8503, 248), 13) << "the world time trial championship";
    // The wildcard stage races start after their wildcards are decided, in one month.
    const i32x aiDecided[][3] = {{135, 31, 3}, {25, 24, 5}, {18, 24, 7}};
    for (const auto &roRace : aiDecided)
    {
        // 0x850B names the first stage, whose date is then read from 0x9504. A stage on the day of
        // the decision itself fails, as the comparison is strict.
        i32x iFirst = IntAt(0x850B, roRace[0]);
        EXPECT_GT(IntAt(0x9504, iFirst), WG_fn_iGetDate(roRace[1], roRace[2], WG_SEASON_YEAR)) << roRace[0];
    }
    for (i32x k = 1; k <= 14; k++)
        EXPECT_GT(Column(World().m_poGame, WG_T_JOURNAL_TITLE << 8 | 1)->GetListSize(Table(World().m_poGame, WG_T_JOURNAL_TITLE)->GetIndexFromKey(k)), 0);

    // One class with 0x410A clear, the championships of classes 12, 13 and 14 in the calendar.
    std::map<i32x, i32x> oClasses;
    DBS_CTableData *poRaces = Table(World().m_poGame, 0x85);
    for (i32x r = 0; r < poRaces->GetNumRows(); r++)
        oClasses[Column(World().m_poGame, 0x8503)->GetInt(r)]++;
    i32x iClear = 0;
    for (auto &roClass : oClasses)
        iClear += IntAt(0x410A, roClass.first) == 0 ? 1 : 0;
    EXPECT_GT(iClear, 0);
    // Indexing a class that no race uses gives 0 and fails. It would also add the class to the
    // map, so these lines come after the loop over it.
    EXPECT_GT(oClasses[12], 0);
    EXPECT_GT(oClasses[13], 0);
    EXPECT_GT(oClasses[14], 0);
    EXPECT_EQ(IntAt(WG_T_INVITATION_STATE << 8 | 1, 3), 1) << "invitation state 3 takes part";
}

TEST(WorldInvariants, TheDebugRaceFindsItsRacesAndStage)
{
    // Race 4 is the one the debug race selects; race 5, added after the first calendar, gives
    // the bonus rules for the grand tour's ninth stage it builds.
    DBS_CTableData *poRaces = Table(World().m_poGame, 0x85);
    DBS_CTableData *poStages = Table(World().m_poGame, 0x95);
    ASSERT_TRUE(poRaces && poStages);
    ASSERT_TRUE(poRaces->IsKey(4));
    ASSERT_TRUE(poRaces->IsKey(5));
    // 0x8532 is read by row, hence the key lookup, whereas IntAt on the next line does that lookup
    // itself.
    EXPECT_STREQ(Column(World().m_poGame, 0x8532)->GetString(poRaces->GetIndexFromKey(5)), "stage_race.xml");
    EXPECT_EQ(IntAt(0x8512, 5), 2);
    // Its stages take the last keys, so every stage planned before it keeps its key.
    const i32x iFirst = IntAt(0x850B, 5), iLast = IntAt(0x850C, 5);
    // Race 5 has exactly two stages by its first and last keys, which follow each other.
    EXPECT_EQ(iLast, iFirst + 1);
    // Stages of other races must have lower keys than the first stage of race 5. If a stage were
    // planned after it, or race 5 came earlier in the plan, fixed keys such as 604 could shift.
    for (i32x r = 0; r < poStages->GetNumRows(); r++)
        if (Column(World().m_poGame, 0x9501)->GetInt(r) != 5)
            EXPECT_LT(poStages->GetKeyFromIndex(r), iFirst);
    // Counts the stages per file name, since two stages naming one file would share its contents.
    // The lookup below then checks that the ninth stage's file is among them.
    std::map<std::string, i32x> oFiles;
    for (i32x r = 0; r < poStages->GetNumRows(); r++)
        oFiles[Column(World().m_poGame, 0x9529)->GetString(r)]++;
    for (const auto &roFile : oFiles)
        EXPECT_EQ(roFile.second, 1) << roFile.first;
    EXPECT_EQ(oFiles.count("top_france_grandtour_stage_9.xml"), 1u);
    // Fatal, because back() must not be called on an empty vector.
    ASSERT_FALSE(World().m_oPlan.m_oRaces.empty());
    EXPECT_EQ(World().m_oPlan.m_oRaces.back().m_iKey, 5);
    EXPECT_TRUE(World().m_oPlan.m_oRaces.back().m_bLate);
    // Writing i + 1 < size instead of i < size - 1 avoids wrapping the unsigned size at zero. The
    // loop leaves out the last race, so race 5 is the only one marked late.
    for (size_t i = 0; i + 1 < World().m_oPlan.m_oRaces.size(); i++)
        EXPECT_FALSE(World().m_oPlan.m_oRaces[i].m_bLate) << World().m_oPlan.m_oRaces[i].m_iKey;
}

TEST(WorldInvariants, LocalDatabaseHoldsOptionsNamesAndEmptyHardwareTables)
{
    DBS_CDatabaseData *poLocal = World().m_poLocal;
    ASSERT_NE(poLocal, nullptr);
    // The option keys have gaps, so they are listed one by one instead of being run through as a
    // range.
    for (i32x iRow : {1, 3, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 23, 24, 25, 27, 29, 30, 32, 33, 34})
        EXPECT_TRUE(Table(poLocal, 0xD3)->IsKey(iRow)) << "option " << iRow;
    EXPECT_STREQ(poLocal->GetStringData("SYS_game_action.gene_sz_name", EROW_Key, 26), "SimulatingRace");
    EXPECT_GT(Table(poLocal, 0xB4)->GetNumRows(), 0);
    EXPECT_EQ(poLocal->GetFloatData("GAM_option.gene_f_value", EROW_Key, 29), 1.0f) << "first run pending";
    // Option 17 stores a key as a float. It is converted to an integer before the lookup in table
    // 0x86, so the option's default and that table must be changed together.
    i32x iFactorKey = i32x(poLocal->GetFloatData("GAM_option.gene_f_default", EROW_Key, 17));
    EXPECT_TRUE(Table(poLocal, 0x86)->IsKey(iFactorKey)) << "the detection's time factor key exists";
    EXPECT_EQ(poLocal->GetIntData("SYS_language.gene_b_available", EROW_Key, 1), 1);
    // These tables must exist in the file but hold no rows.
    for (i32x iEmpty : {0x17, 0x32, 0xD8})
        EXPECT_EQ(Table(poLocal, iEmpty)->GetNumRows(), 0);
    EXPECT_EQ(Table(poLocal, 0xD5)->GetNumRows(), 1);
    EXPECT_EQ(Table(poLocal, 0xD6)->GetNumRows(), 21);
}

// Description texts that the game's code reads, with the values the world gives them.
TEST(WorldDescriptions, ReadTheGeneratedValues)
{
    DBS_CDatabaseData *poGame = World().m_poGame;
    ASSERT_NE(poGame, nullptr);
    // Expected values come from the plan where possible, and the values read come from the loaded
    // files. A changed draw therefore needs no new number here, while a value lost between plan
    // and file is noticed.
    const WG_SWorld &roPlan = World().m_oPlan;
    const WG_SRace *poGrandTour = roPlan.FindRace(18);
    ASSERT_NE(poGrandTour, nullptr);
    const WG_SStage *poFirst = roPlan.FindStage(poGrandTour->m_oStages.front());
    const WG_SStage *poTemplate = roPlan.FindStage(604);
    ASSERT_TRUE(poFirst && poTemplate);
    // The team is drawn by the generator, so it is read from rider 1 and then used as the team
    // expected on his contract.
    i32x iRiderTeam = IntAt(0x1105, 1);
    // Index 8 is the ninth stage, so the grand tour must have at least nine.
    i32x iStage9 = poGrandTour->m_oStages[8];

    struct SCase
    {
        const char *m_szDesc;
        i32x m_iKey;
        // Gets the description and key back from the case, so one check can serve different rows
        // and name the text that failed.
        std::function<void(const char *, i32x)> m_fnCheck;
    };
    // These helpers return the check to run later. The expected value is captured by copy because
    // the helper's parameter is gone by then; poGame is captured by reference and lives until the
    // end of the test.
    auto Int = [&](i32x _iExpected) {
        return [&, _iExpected](const char *_szDesc, i32x _iKey) { EXPECT_EQ(poGame->GetIntData(_szDesc, EROW_Key, _iKey), _iExpected) << _szDesc; };
    };
    auto Text = [&](std::string _oExpected) {
        // Comparing with a std::string compares the characters, where comparing two C string
        // pointers would compare addresses.
        return [&, _oExpected](const char *_szDesc, i32x _iKey) { EXPECT_EQ(poGame->GetStringData(_szDesc, EROW_Key, _iKey), _oExpected) << _szDesc; };
    };
    auto Float = [&](f32x _fExpected) {
        // Allows for rounding in the last places, which an exact comparison of computed lengths or
        // decimals such as 0.1 would not.
        return [&, _fExpected](const char *_szDesc, i32x _iKey) { EXPECT_FLOAT_EQ(poGame->GetFloatData(_szDesc, EROW_Key, _iKey), _fExpected) << _szDesc; };
    };
    auto ListSize = [&](i32x _iExpected) {
        return [&, _iExpected](const char *_szDesc, i32x _iKey) { EXPECT_EQ(poGame->GetListSizeData(_szDesc, EROW_Key, _iKey), _iExpected) << _szDesc; };
    };
    // For drawn values, where only the range is fixed. Both ends are included.
    auto IntIn = [&](i32x _iLow, i32x _iHigh) {
        return [&, _iLow, _iHigh](const char *_szDesc, i32x _iKey) {
            i32x i = poGame->GetIntData(_szDesc, EROW_Key, _iKey);
            EXPECT_TRUE(i >= _iLow && i <= _iHigh) << _szDesc << " = " << i;
        };
    };
    // A description alternates table and column names, and a key column leads on to the table
    // named after it. "STA_race.fkIDfirst_stage.STA_stage.fkIDrelief" with key 18 starts at race
    // 18, goes to its first stage and reads that stage's relief. The key picks a row of the first
    // table only.
    const SCase aCases[] = {
        {"DYN_cyclist.fkIDteam.DYN_team.fkIDteam_state", 1, Int(1)},
        {"DYN_cyclist.fkIDxchange_cyclist.DYN_contract_cyclist.gene_b_active_contract", 1, Int(1)},
        {"DYN_cyclist.fkIDxchange_cyclist.DYN_contract_cyclist.fkIDteam", 1, Int(iRiderTeam)},
        {"DYN_cyclist.fkIDstatut_valid.STA_cyclist_statut.gene_i_order", 1, Int(IntAt(0x110D, 1))},
        {"DYN_cyclist.fkIDequipment_selection.DYN_equipment_selection.fkIDframe.STA_equipment.fkIDtype_equipment.STA_type_equipment.gene_sz_name", 1, Text("frame")},
        {"DYN_cyclist.fkIDequipment_selection_time_trial.DYN_equipment_selection.fkIDrear_wheel.STA_equipment.gene_b_is_lenticulaire", 1, Int(1)},
        {"DYN_cyclist.fkIDcountry.STA_country.gene_i_class", 1, IntIn(1, 4)},
        {"DYN_cyclist.fkIDnationalteam.DYN_team.gene_b_national", 1, Int(1)},
        {"DYN_cyclist.fkIDfitness_program.DYN_fitness_program.fkIDcyclist", 1, Int(1)},
        {"DYN_cyclist.fkIDcyclist_state.STA_cyclist_state.gene_b_canrace", 1, Int(1)},
        {"DYN_cyclist.value_i_potentiel", 1, IntIn(1, 8)},
        {"DYN_cyclist.fkIDtype_leader", 1, IntIn(15, 33)},
        {"DYN_team.fkIDuser.GAM_user.fkIDmanager.DYN_manager.fkIDcontract_manager.DYN_contract_manager.fkIDteam", WG_HUMAN_TEAM, Int(WG_HUMAN_TEAM)},
        {"DYN_team.fkIDdivision.STA_division.gene_sz_name", 1, Text("First division")},
        {"DYN_team.finan_i_budget_class.STA_salary_grid.gene_li_salaries", 1, ListSize(22)},
        {"DYN_team.gene_sz_name", WG_TEAM_LOOSER, Text("Without team")},
        {"GAM_user.fkIDteam.DYN_team.fkIDuser", 1, Int(1)},
        {"GAM_game.gene_i_current_date", 1, Int(WG_fn_iGetDate(1, 1, WG_SEASON_YEAR))},
        {"GAM_game.gene_i_game_mode", 1, Int(1)},
        {"STA_race.gene_sz_name", 18, Text(poGrandTour->m_oName)},
        {"STA_race.gene_sz_classification_file", 18, Text("grand_tour.xml")},
        {"STA_race.fkIDfirst_stage.STA_stage.fkIDrelief", 18, Int(poFirst->m_iRelief)},
        {"STA_race.fkIDfirst_stage.STA_stage.gene_i_computed_date", 18, Int(WG_fn_iGetDate(poFirst->m_iDay, poFirst->m_iMonth, WG_SEASON_YEAR))},
        {"STA_race.fkIDnewUCI_class.STA_UCI_class.gene_b_playable", 15, Int(0)},
        {"STA_race.fkIDnewUCI_class.STA_UCI_class.fkIDtype_invitation", 135, Int(4)},
        {"STA_stage.fkIDrace.STA_race.gene_sz_name", 604, Text(roPlan.FindRace(25)->m_oName)},
        {"STA_stage.fkIDday.DYN_day.fkIDmonth", 604, Int(poTemplate->m_iMonth)},
        {"STA_stage.gene_sz_file", iStage9, Text("top_france_grandtour_stage_9.xml")},
        {"STA_stage.gene_i_stage_number", iStage9, Int(9)},
        {"STA_stage.gene_f_length", 604, Float(poTemplate->GetLengthKm())},
        {"STA_equipment.fkIDdelta_flat.STA_equipment_delta_charac.gene_f_delta", 91, Float(0.1f)},
        {"STA_invitation_state.gene_b_dorace", 3, Int(1)},
        {"STA_journal_title.gene_li_titles", 14, ListSize(3)},
        {"STA_sprint_type.gene_sz_name", 8, Text("finish_classic")},
        {"STA_temperature_class.gene_i_high", 7, Int(45)},
        {"STA_handicap.fkIDnext_handicap", 1, Int(0)},
        {"STA_newrider_area.gene_li_countries", 1, ListSize(4)},
        {"STA_injury_label.gene_lf_probabilities", 1, ListSize(3)},
        {"STA_program_option_zvm5.list_i_races", 18, ListSize(1)},
    };
    // The checks are not fatal, so a wrong value does not hide the cases after it.
    for (const SCase &roCase : aCases)
        roCase.m_fnCheck(roCase.m_szDesc, roCase.m_iKey);
    // The last argument is the position in the list: the first probability of the row with key 1
    // must be 0.5.
    EXPECT_FLOAT_EQ(poGame->GetListFloatData("STA_injury_label.gene_lf_probabilities", EROW_Key, 1, 0), 0.5f);
    // CyclistDiscussion draws a race from a programme's 0xCE05: every option key is a race.
    DBS_CTableData *poPrograms = Table(poGame, 0xCE);
    // Walks the programmes by row index, as the list readers expect, and looks up the elements as
    // keys in the race table 0x85.
    for (i32x r = 0; r < poPrograms->GetNumRows(); r++)
        for (i32x e = 0; e < Column(poGame, 0xCE05)->GetListSize(r); e++)
            EXPECT_TRUE(Table(poGame, 0x85)->IsKey(Column(poGame, 0xCE05)->GetListInt(r, e)));
}
