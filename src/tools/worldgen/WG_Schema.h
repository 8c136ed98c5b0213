// The game schema in code: every table and column of the game database and of the local
// database that the game reads, at the column id its join id gives, with its type, whether
// the name or the id is our own choice, the table a key column names, and the modules that
// read it.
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
    const char *m_szReaders; // the modules that read it, e.g. "Roster IRS2_Race_Abstract"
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

// Table ids that the readers do not give: ours, from 0xE0 up (no reader uses this range).
#define WG_T_UCI_BONUS 0xE0
#define WG_T_JOURNAL_TITLE 0xE1
#define WG_T_INVITATION_STATE 0xE2
#define WG_T_CYCLIST_STATUT 0xE3
#define WG_T_TEAM_STATE 0xE4
#define WG_T_DIVISION 0xE5
#define WG_T_EQUIPMENT_TYPE 0xE6
#define WG_T_EQUIPMENT_MARQUE 0xE7
#define WG_T_TRANSPORT_CHARGES 0xE8
#define WG_T_BUDGET 0xE9
#define WG_T_PROMESSE_COURSE 0xEA
#define WG_T_MONTH 0xEB
#define WG_T_CLASSIFICATION 0xEC
#define WG_T_SPONSOR 0xED
#define WG_T_SECONDARY_SPONSOR 0xEE
#define WG_T_MANAGER_APPLICATION 0xEF
#define WG_T_SECONDARY_SPONSOR_NEGOCIATION 0xF0
#define WG_T_SCOUT_MISSION 0xF1
#define WG_T_SCOUT_REPORT 0xF2

// Fixed keys that the game's code names.
#define WG_TEAM_LOOSER 61
#define WG_TEAM_YOUNG_FREE_RIDERS 62
#define WG_RACE_TEMPLATE 25   // copied by custom tours
#define WG_STAGE_TEMPLATE 604 // copied by custom tours
#define WG_DIVISION_FIRST 10
#define WG_DIVISION_SECOND 11
