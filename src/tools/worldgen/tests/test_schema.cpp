// The schema manifest: one definition per table and column, keys first, every key column
// pointing into a table of the manifest, readers named, and the settled conflicts as decided.
#include "tools/worldgen/WG_Schema.h"
#include <gtest/gtest.h>
#include <cstring>
#include <set>

namespace
{
const WG_EDATABASE s_aeDatabases[] = {WG_EDATABASE_Game, WG_EDATABASE_Local};
}

TEST(SchemaManifest, TablesAndColumnsAreUniqueKeyedAndNamed)
{
    for (WG_EDATABASE eDatabase : s_aeDatabases)
    {
        // The sets are made anew per database, so uniqueness is required within one database and
        // not across the two.
        std::set<i32x> oTableIds;
        std::set<std::string> oTableNames;
        for (i32x t = 0; t < WG_fn_iGetNumTables(eDatabase); t++)
        {
            const WG_STable *poTable = WG_fn_poGetTable(eDatabase, t);
            SCOPED_TRACE(poTable->m_szName);
            // The second member of the result of insert is false when the value was already in the
            // set.
            EXPECT_TRUE(oTableIds.insert(poTable->m_iId).second) << "table id used twice";
            EXPECT_TRUE(oTableNames.insert(poTable->m_szName).second) << "table name used twice";
            EXPECT_GT(poTable->m_iId, 0);
            // Table and column ids each fill one byte of a join id: table 0x11 and column 0x05
            // make 0x1105. The limit also keeps 0xFF free; the last test here passes 0x2DFF, with
            // 0xFF in the column byte, to name a whole table.
            EXPECT_LT(poTable->m_iId, 0xFF);
            // Fatal on failure, because the next lines read column 0.
            ASSERT_GT(poTable->m_iNumColumns, 0);
            EXPECT_EQ(poTable->m_poColumns[0].m_iId, 0) << "column 0 is the key";
            EXPECT_EQ(poTable->m_poColumns[0].m_eType, EDATATYPE_Int);
            std::set<std::string> oNames;
            // Starting at -1 lets column id 0 pass the first comparison. Strictly rising ids are
            // also unique, while gaps remain allowed.
            i32x iPrevious = -1;
            for (i32x c = 0; c < poTable->m_iNumColumns; c++)
            {
                const WG_SColumn &roColumn = poTable->m_poColumns[c];
                SCOPED_TRACE(roColumn.m_szName);
                EXPECT_GT(roColumn.m_iId, iPrevious) << "columns in id order, each id once";
                iPrevious = roColumn.m_iId;
                EXPECT_LT(roColumn.m_iId, 0xFF);
                EXPECT_TRUE(oNames.insert(roColumn.m_szName).second) << "column name used twice";
                EXPECT_TRUE(roColumn.m_eType == EDATATYPE_Int || roColumn.m_eType == EDATATYPE_Float ||
                            roColumn.m_eType == EDATATYPE_String || roColumn.m_eType == EDATATYPE_ListInt ||
                            roColumn.m_eType == EDATATYPE_ListFloat);
                // A target of 0 marks a column that is not a key. Other targets are looked up in
                // the same database, so a key cannot point from one database into the other.
                if (roColumn.m_iTarget != 0)
                {
                    EXPECT_NE(WG_fn_poFindTable(eDatabase, roColumn.m_iTarget), nullptr) << "key into a missing table";
                    // A key column holds either one key or a list of keys, hence the two integer
                    // types.
                    EXPECT_TRUE(roColumn.m_eType == EDATATYPE_Int || roColumn.m_eType == EDATATYPE_ListInt);
                }
                // A column some reader reads names it; only columns of our own (name and id
                // both ours) may have none.
                bool bWhollyOurs = (roColumn.m_uiFlags & (WG_OUR_NAME | WG_OUR_ID)) == (WG_OUR_NAME | WG_OUR_ID);
                // Both flags must be set for the exemption; a column with only one of them still
                // has to name a reader. Column 0, the key, is exempt as well.
                if (c > 0 && !bWhollyOurs)
                {
                    EXPECT_GT(std::strlen(roColumn.m_szReaders), 0u) << "no reader named";
                }
            }
        }
    }
}

TEST(SchemaManifest, JoinIdsFindTheirColumns)
{
    // The high byte picks the table and the low byte the column, so 0x1105 is column 0x05 of table
    // 0x11. An id that matches nothing gives null, as the next lines expect.
    EXPECT_STREQ(WG_fn_poFindColumn(WG_EDATABASE_Game, 0x1105)->m_szName, "fkIDteam");
    EXPECT_EQ(WG_fn_poFindColumn(WG_EDATABASE_Game, 0x1109), nullptr) << "a gap in the column ids";
    EXPECT_EQ(WG_fn_poFindColumn(WG_EDATABASE_Game, 0xD301), nullptr) << "GAM_option is a local table";
    EXPECT_STREQ(WG_fn_poFindColumn(WG_EDATABASE_Local, 0xD302)->m_szName, "gene_f_value");
    EXPECT_EQ(WG_fn_poFindTable(WG_EDATABASE_Game, 0x01), nullptr);
}

// The conflicts between readers, settled once: the column each join id holds.
TEST(SchemaManifest, SettledConflictsHoldTheirChoices)
{
    // The type is listed beside the name because a reader depends on both: the right name with
    // another type would still break it.
    struct SCase { i32x m_iJoinId; const char *m_szName; EDATATYPE m_eType; };
    const SCase aCases[] = {
        {0xCE03, "fitness_f_min", EDATATYPE_Float},
        {0xCE04, "fitness_f_max", EDATATYPE_Float},
        {0xCE05, "list_i_options", EDATATYPE_ListInt},
        {0xCE06, "gene_f_min_capital", EDATATYPE_Float},
        {0xCE07, "gene_f_max_capital", EDATATYPE_Float},
        {0x851D, "gene_sz_name", EDATATYPE_String},
        {0x8521, "gene_sz_custom_name", EDATATYPE_String},
        {0x1132, "fkIDequipment_selection_time_trial", EDATATYPE_Int},
        {0x6804, "gene_lf_probabilities", EDATATYPE_ListFloat},
        {0x1106, "gene_i_reset_on_signing", EDATATYPE_Int},
        {0x110D, "fkIDstatut_valid", EDATATYPE_Int},
        {0x110F, "gene_i_term_previous", EDATATYPE_Int},
        {0x1110, "gene_i_term_contract", EDATATYPE_Int},
        {0x1154, "value_f_best_caracs", EDATATYPE_Float},
        {0x115A, "gene_f_freshness", EDATATYPE_Float},
        {0x1159, "gene_f_morale", EDATATYPE_Float},
        {0x9513, "gene_f_length", EDATATYPE_Float},
        {0x952A, "gene_sz_name", EDATATYPE_String},
        {0x0F07, "finan_i_period_date_begin", EDATATYPE_Int},
    };
    for (const SCase &roCase : aCases)
    {
        const WG_SColumn *poColumn = WG_fn_poFindColumn(WG_EDATABASE_Game, roCase.m_iJoinId);
        // Fatal, since the lines below use the pointer. The id is printed in hexadecimal so it can
        // be matched with the table above.
        ASSERT_NE(poColumn, nullptr) << std::hex << roCase.m_iJoinId;
        EXPECT_STREQ(poColumn->m_szName, roCase.m_szName) << std::hex << roCase.m_iJoinId;
        EXPECT_EQ(poColumn->m_eType, roCase.m_eType) << std::hex << roCase.m_iJoinId;
    }
}

TEST(SchemaManifest, DefinesADatabaseWithEveryTableOnce)
{
    DBS_CDatabaseData oDatabase(nullptr);
    // The database must start without tables for the definition to succeed. The last line of the
    // test calls again on the same object, now filled, and expects a refusal.
    ASSERT_TRUE(WG_fn_bDefineSchema(oDatabase, WG_EDATABASE_Game));
    EXPECT_EQ(oDatabase.GetNumTables(), WG_fn_iGetNumTables(WG_EDATABASE_Game));
    EXPECT_TRUE(oDatabase.IsValidId(0x1194));
    // GetTable takes a join id, and only the high byte 0x2D matters for the table expected here.
    EXPECT_STREQ(oDatabase.GetTable(0x2DFF)->GetName(), "DYN_team");
    EXPECT_FALSE(WG_fn_bDefineSchema(oDatabase, WG_EDATABASE_Game)) << "a database that has tables is refused";
}
