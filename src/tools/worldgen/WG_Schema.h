// The game schema in code: every table and column of the game database and of the local
// database that the game reads, at the column id its join id gives, with its type, whether
// the name or the id is our own choice, the table a key column names, and who reads it.
#pragma once
#include "databaseserver/DBS_Database.h"

// m_uiFlags of a column or a table.
#define WG_OUR_NAME 1u // the readers give only the join id: the name is ours
#define WG_OUR_ID 2u   // the readers name it but give no id: the id is ours
#define WG_ZERO_NONE 4u // a key column where 0 means "none"

struct WG_SColumn
{
    i32x m_iId;           // column index within the table (join id & 0xFF)
    const char *m_szName;
    EDATATYPE m_eType;
    ui32x m_uiFlags;
    i32x m_iTarget;       // table id whose keys this column (or list) holds; 0 = none
    const char *m_szReaders; // the readers, e.g. "15.104 17.101"
};

struct WG_STable
{
    i32x m_iId;
    const char *m_szName;
    ui32x m_uiFlags;
    const WG_SColumn *m_poColumns;
    i32x m_iNumColumns;
};

enum WG_EDATABASE : i32x
{
    WG_EDATABASE_Game = 0,  // "database/original/database.cdb", loaded as "DATABASE_SERVER"
    WG_EDATABASE_Local = 1  // "database/local.cdb", loaded as "DATABASE_LOCAL"
};

// The tables of one database, in table-id order.
i32x WG_fn_iGetNumTables(WG_EDATABASE _eDatabase);
const WG_STable *WG_fn_poGetTable(WG_EDATABASE _eDatabase, i32x _iIndex);
// The table of a table id, null when the manifest has none.
const WG_STable *WG_fn_poFindTable(WG_EDATABASE _eDatabase, i32x _iTableId);
// The column of a join id (table id << 8 | column id), null when the manifest has none.
const WG_SColumn *WG_fn_poFindColumn(WG_EDATABASE _eDatabase, i32x _iJoinId);
// The largest table id of a database (the database's table-id range).
i32x WG_fn_iGetMaxTableId(WG_EDATABASE _eDatabase);

// Fills an empty data database with every table and column of the manifest, without rows.
bool WG_fn_bDefineSchema(DBS_CDatabaseData &_roDatabase, WG_EDATABASE _eDatabase);

// Fixed keys that the game's code names.
#define WG_TEAM_LOOSER 61
#define WG_TEAM_YOUNG_FREE_RIDERS 62
#define WG_RACE_TEMPLATE 25   // copied by custom tours
#define WG_STAGE_TEMPLATE 604 // copied by custom tours
#define WG_DIVISION_FIRST 10
#define WG_DIVISION_SECOND 11
