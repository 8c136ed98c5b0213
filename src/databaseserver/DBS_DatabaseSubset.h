// Database subsets: a database whose tables are table subsets of chosen tables of a source
// data database, reached by the source's table ids so that accessors work on them unchanged.
#pragma once
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_TableSubset.h"
#include <vector>

class DBS_CDatabaseSubset : public DBS_CDatabase
{
public:
    // A table const of -1 selects nothing; another selects that table with all its columns.
    DBS_CDatabaseSubset(Mem_CBlock *_poMemoryBlock, DBS_CDatabase *_poSourceDatabase, i32x _iTableConst = -1);
    ~DBS_CDatabaseSubset() override;

    EDATABASETYPE GetDatabaseType() override { return EDATABASETYPE_Subset; }
    i32x GetNumTables() override { return m_iNumSelectedTables; }
    i32x GetNumTableSlots() override { return m_iNumTables; }
    DBS_CTable *GetTableByIndex(i32x _iIndex) override { return GetTableSubset(_iIndex); }
    i32x GetTableIndex(const char *_szName) override;
    DBS_CTable *GetTableByName(const char *_szName) override;
    i32x GetNumOriginalTables() override;
    void AllocateTables(i32x _iNumTables) override;

    DBS_CDatabase *GetSourceDatabase() const { return m_poSourceDatabase; }
    // The source is going away: the table subsets are unbound already, lookups answer none.
    void DetachSource() { m_poSourceDatabase = nullptr; }
    i32x SelectTable(const char *_szTableName);
    void SelectTableId(i32x _iTableConst);
    i32x SelectColumn(i32x _iColumnConst);
    i32x SelectAllColumns(i32x _iTableConst);
    void SelectAllRows(i32x _iTableConst);
    DBS_CTableSubset *GetTableSubset(i32x _iTableIndex);
    // The table subset selected for a source table id (packed or plain id >> 8), or null.
    DBS_CTableSubset *GetTableSubsetById(i32x _iPackedId);
    void Clear();

private:
    DBS_CTableSubset *CheckedTable(i32x _iConst, bool _bWantTable);

    DBS_CDatabase *m_poSourceDatabase;
    i32x m_iNumTables = 0;
    std::vector<DBS_CTableSubset *> m_dpoTables;
    i32x m_iNumSelectedTables = 0;
};
