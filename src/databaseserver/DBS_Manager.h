// The database manager: owns every database, the joins that scripts hold by handle and the
// queries; databases and joins are 1-based handles, queries 256 and up (below: fixed slots).
#pragma once
#include "databaseserver/DBS_Query.h"
#include <memory>
#include <vector>

class Mem_CBlock;
class Net_CManager;

#define DBS_NUM_TEMPORARY_JOINS 32
#define DBS_DATABASE_LOCAL "DATABASE_LOCAL"
#define DBS_DATABASE_SERVER "DATABASE_SERVER"
#define DBS_DATABASE_CLIENT "DATABASE_CLIENT"
#define DBS_LOCAL_DATABASE_FILE "database/local.cdb"
#define DBS_QUERY_HANDLE_BASE 256

class DBS_CManager
{
public:
    explicit DBS_CManager(Net_CManager *_poNetworkManager);
    ~DBS_CManager();
    DBS_CManager(const DBS_CManager &) = delete;
    DBS_CManager &operator=(const DBS_CManager &) = delete;

    // The program's three databases, created in this order (handles 1, 2 and 3 on a fresh
    // manager), the local one loaded from its file; false when that file could not be read.
    bool CreateNamedDatabases(const char *_szLocalFile = DBS_LOCAL_DATABASE_FILE);

    // Databases.
    i32x CreateDatabase(const char *_szDatabaseName);
    i32x CreateSubset(const char *_szDatabaseName, i32x _iSourceHandle);
    i32x CreateCopy(const char *_szDatabaseName, i32x _iSourceHandle);
    void DeleteDatabase(i32x _iHandle);
    DBS_CDatabase *GetDatabase(i32x _iHandle);
    DBS_CDatabaseData *GetDatabaseData(i32x _iHandle);
    DBS_CDatabaseSubset *GetDatabaseSubset(i32x _iHandle);
    DBS_CTable *GetTableByIndex(i32x _iHandle, i32x _iIndex);
    DBS_CTableData *GetDataTable(i32x _iHandle, i32x _iIndex);
    DBS_CTableSubset *GetSubsetTable(i32x _iHandle, i32x _iIndex);
    i32x FindDatabase(const char *_szDatabaseName);
    i32x GetDatabaseIndex(DBS_CDatabase *_poDatabase);
    i32x GetNumActiveDatabases() const { return m_iNumDatabases; }

    // Joins.
    i32x CreateJoinFromDesc(i32x _iDatabaseHandle, const char *_szDesc);
    i32x CreateJoinFromIds(i32x _iDatabaseHandle, i32x _iId1, i32x _iId2 = 0, i32x _iId3 = 0, i32x _iId4 = 0,
                           i32x _iId5 = 0, i32x _iId6 = 0, i32x _iId7 = 0, i32x _iId8 = 0);
    i32x TemporaryJoin(i32x _iDatabaseHandle, i32x _iId1, i32x _iId2 = 0, i32x _iId3 = 0, i32x _iId4 = 0,
                       i32x _iId5 = 0, i32x _iId6 = 0, i32x _iId7 = 0, i32x _iId8 = 0);
    DBS_CAccessor *GetJoin(i32x _iHandle);
    void DeleteJoin(i32x _iHandle);
    i32x FindJoin(const char *_szDesc, i32x _iDatabaseHandle);

    // Queries.
    i32x CreateQuery(i32x _iSubsetHandle);
    DBS_CQuery *GetQuery(i32x _iHandle);
    void DeleteQuery(i32x _iHandle);
    void SetNumObsoleteQueries(i32x _iNumQueries);
    void CreateObsoleteQuery(i32x _iSlot, i32x _iSubsetHandle);

    Mem_CBlock *GetMemoryBlock() const { return m_poMemoryBlock.get(); }
    Net_CManager *GetNetworkManager() const { return m_poNetworkManager; }

private:
    // The database of a handle with the checks of lookups that must name a database.
    DBS_CDatabase *CheckedDatabase(i32x _iHandle);
    i32x AddDatabase(DBS_CDatabase *_poDatabase);
    i32x NewJoinSlot();
    i32x CreateJoin(i32x _iDatabaseHandle, const char *_szDesc, const i32x *_aiIds);

    std::unique_ptr<Mem_CBlock> m_poMemoryBlock;
    Net_CManager *m_poNetworkManager;
    i32x m_iNumAllocatedDatabases = 0;
    i32x m_iNumDatabases = 0;
    std::vector<DBS_CDatabase *> m_dpoDatabases;
    i32x m_iFirstFreeJoin = 0;
    i32x m_iMaxJoins = 0;
    std::vector<DBS_CAccessor *> m_dpoJoins;
    i32x m_iNextTemporaryJoin = 0;
    i32x m_aiTemporaryJoins[DBS_NUM_TEMPORARY_JOINS] = {};
    i32x m_iNumAllocatedQuery = 0;
    i32x m_iNumQuery = 0;
    std::vector<DBS_CQuery *> m_dpoQuery;
    i32x m_iNumObsoleteQuery = 0;
    std::vector<DBS_CQuery *> m_dpoObsoleteQuery;
};
