// The scripts' database library (DBS_ScriptLibrary): databases, subsets, tables, joins,
// queries and conditions, database files and network transfer, each named to scripts by a
// 32-bit handle that the database manager resolves.
#pragma once
#include "platform/Types.h"

class DBS_CManager;
class VM_CParser;

class DBS_ScriptLibrary
{
public:
    // Binds every native of the library by name into the parser's run-time memory.
    DBS_ScriptLibrary(VM_CParser *_poParser, DBS_CManager *_poManager);
    DBS_ScriptLibrary(const DBS_ScriptLibrary &) = delete;
    DBS_ScriptLibrary &operator=(const DBS_ScriptLibrary &) = delete;

    DBS_CManager *m_fn_poGetManager() const { return m_poManager; }
    // What the join string getters answer for a join handle that names no join.
    const char *m_fn_szGetNullString() const { return m_szNullString; }

private:
    DBS_CManager *m_poManager; // not owned
    char m_szNullString[7];    // "#NULL#"
};
