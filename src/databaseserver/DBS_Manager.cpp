// The database manager: slot arrays behind the handles of databases, joins and queries, the
// ring of temporary joins and the fixed query slots.
#include "databaseserver/DBS_Manager.h"
#include "memory/Mem_Block.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <cstring>

namespace
{
// Slot of a 1-based handle; every handle below 1 (the lowest included) names slot -1.
inline i32x s_fn_iSlotOfHandle(i32x _iHandle)
{
    // The subtraction runs only for positive handles, because taking 1 from the lowest i32x would
    // overflow. Handle 1 gives slot 0, while 0 and negative handles give -1, which callers reject
    // with a single sign test.
    return _iHandle > 0 ? _iHandle - 1 : -1;
}
} // namespace

// The ring of temporary joins is filled here through CreateJoin, so those joins occupy ordinary
// join slots and have ordinary handles. TemporaryJoin later only re-targets them.
DBS_CManager::DBS_CManager(Net_CManager *_poNetworkManager)
    : m_poMemoryBlock(new Mem_CBlock(MEM_eBlockMode_WithFree, 0x6000000, "Database")),
      m_poNetworkManager(_poNetworkManager)
{
    // Passing -1 with a null description is the combination CreateJoin accepts for a join that has
    // no database yet.
    for (i32x i = 0; i < DBS_NUM_TEMPORARY_JOINS; i++)
        m_aiTemporaryJoins[i] = CreateJoin(-1, nullptr, nullptr);
    m_iNextTemporaryJoin = 0;
}

DBS_CManager::~DBS_CManager()
{
    // The memory block releases nothing by itself, so what users left alive is reported and
    // deleted here: queries first (they read subsets), then joins, subsets, data databases.
    i32x iLeft = 0;
    for (DBS_CQuery *&rpoQuery : m_dpoQuery)
        if (rpoQuery)
        {
            delete rpoQuery;
            rpoQuery = nullptr;
            iLeft++;
        }
    // These slots are emptied without being added to the count of leftovers; deleting a null entry
    // does nothing.
    for (DBS_CQuery *&rpoQuery : m_dpoObsoleteQuery)
    {
        delete rpoQuery;
        rpoQuery = nullptr;
    }
    for (i32x i = 0; i < m_iMaxJoins; i++)
        if (m_dpoJoins[size_t(i)])
        {
            bool bTemporary = false;
            // The ring stores 1-based handles, so slot i is compared as i + 1. Temporary joins are
            // created by the manager itself and therefore do not count as something a user left
            // alive.
            for (i32x t : m_aiTemporaryJoins)
                bTemporary = bTemporary || t == i + 1;
            iLeft += bTemporary ? 0 : 1;
            delete m_dpoJoins[size_t(i)];
            m_dpoJoins[size_t(i)] = nullptr;
        }
    // The first pass deletes only subsets and the second whatever remains, so a subset is gone
    // before the data database it was built on.
    for (i32x iPass = 0; iPass < 2; iPass++)
        for (DBS_CDatabase *&rpoDatabase : m_dpoDatabases)
            if (rpoDatabase && (iPass == 1 || rpoDatabase->GetDatabaseType() == EDATABASETYPE_Subset))
            {
                delete rpoDatabase;
                rpoDatabase = nullptr;
                iLeft++;
            }
    if (iLeft > 0)
        Log::m_fn_poPrintLine("Database: %d objects were still alive at shutdown", iLeft);
}

// ----------------------------------------------------------------------------------------
// Databases

i32x DBS_CManager::AddDatabase(DBS_CDatabase *_poDatabase)
{
    i32x iIndex = -1;
    // The count equals the capacity only when every slot is taken, so the scan for a hole is
    // skipped and the first new slot is used. Capacity goes from 0 to 16, then 32, 64 and so on:
    // with 16 databases in 16 slots, the next one gets slot 16, handle 17.
    if (m_iNumDatabases >= m_iNumAllocatedDatabases)
    {
        iIndex = m_iNumAllocatedDatabases;
        i32x iSize = m_iNumAllocatedDatabases * 2 < 16 ? 16 : m_iNumAllocatedDatabases * 2;
        m_dpoDatabases.resize(size_t(iSize), nullptr);
        m_iNumAllocatedDatabases = iSize;
    }
    else
        for (i32x i = 0; i < m_iNumAllocatedDatabases && iIndex < 0; i++)
            if (!m_dpoDatabases[size_t(i)])
                iIndex = i;
    ZV_ASSERT(iIndex >= 0 && m_dpoDatabases[size_t(iIndex)] == nullptr, "database manager internal errorname");
    if (iIndex < 0 || m_dpoDatabases[size_t(iIndex)])
    {
        delete _poDatabase;
        return -1;
    }
    m_dpoDatabases[size_t(iIndex)] = _poDatabase;
    m_iNumDatabases++;
    return iIndex + 1;
}

// Creates the three standard databases and fills only the local one from the file. A null file
// name or a failed load returns false, but all three databases still exist afterwards.
bool DBS_CManager::CreateNamedDatabases(const char *_szLocalFile)
{
    i32x iLocal = CreateDatabase(DBS_DATABASE_LOCAL);
    CreateDatabase(DBS_DATABASE_SERVER);
    CreateDatabase(DBS_DATABASE_CLIENT);
    DBS_CDatabaseData *poLocal = GetDatabaseData(iLocal);
    bool bLoaded = poLocal && _szLocalFile && poLocal->Load(_szLocalFile);
    if (!bLoaded)
        Log::m_fn_poPrintLine("Database: could not load %s", _szLocalFile ? _szLocalFile : "(none)");
    return bLoaded;
}

// A null name is asserted on, yet the database is still created and registered, just without
// SetName being called.
i32x DBS_CManager::CreateDatabase(const char *_szDatabaseName)
{
    ZV_ASSERT(_szDatabaseName != nullptr, "wrong database name");
    DBS_CDatabaseData *poDatabase = new DBS_CDatabaseData(this);
    if (_szDatabaseName)
        poDatabase->SetName(_szDatabaseName);
    return AddDatabase(poDatabase);
}

// The source can be a data database or another subset, since only its existence is checked. An
// unusable source handle gives -1 before anything is allocated. The subset keeps a pointer to its
// source, which DeleteDatabase detaches when the source goes away.
i32x DBS_CManager::CreateSubset(const char *_szDatabaseName, i32x _iSourceHandle)
{
    DBS_CDatabase *poSource = CheckedDatabase(_iSourceHandle);
    if (!poSource)
        return -1;
    DBS_CDatabaseSubset *poSubset = new DBS_CDatabaseSubset(m_poMemoryBlock.get(), poSource, -1);
    if (_szDatabaseName)
        poSubset->SetName(_szDatabaseName);
    return AddDatabase(poSubset);
}

// Accepts any existing database as the source, like CreateSubset, but the result is a data
// database. Returns -1 when the source handle names nothing.
i32x DBS_CManager::CreateCopy(const char *_szDatabaseName, i32x _iSourceHandle)
{
    DBS_CDatabase *poSource = CheckedDatabase(_iSourceHandle);
    if (!poSource)
        return -1;
    DBS_CDatabaseData *poCopy = new DBS_CDatabaseData(this, poSource);
    if (_szDatabaseName)
        poCopy->SetName(_szDatabaseName);
    return AddDatabase(poCopy);
}

// Resolves a handle for the methods that create from or delete a database. The range is tested
// again after the asserts so that execution continuing past them yields null rather than an
// out-of-bounds read; an empty slot also yields null.
DBS_CDatabase *DBS_CManager::CheckedDatabase(i32x _iHandle)
{
    i32x iIndex = s_fn_iSlotOfHandle(_iHandle);
    ZV_ASSERT(iIndex >= 0, fn_szFormat("wrong database index %d", iIndex));
    ZV_ASSERT(iIndex < m_iNumAllocatedDatabases, fn_szFormat("wrong database index %d (%d)", iIndex, m_iNumAllocatedDatabases));
    if (iIndex < 0 || iIndex >= m_iNumAllocatedDatabases)
        return nullptr;
    ZV_ASSERT(m_dpoDatabases[size_t(iIndex)] != nullptr, fn_szFormat("wrong database index %d", iIndex));
    return m_dpoDatabases[size_t(iIndex)];
}

// Everything that refers to the database is dealt with while it still exists, and only then is it
// deleted. Queries on it are destroyed, so their handles become empty, whereas subsets and joins
// survive with their handles but without their database.
void DBS_CManager::DeleteDatabase(i32x _iHandle)
{
    DBS_CDatabase *poDatabase = CheckedDatabase(_iHandle);
    if (!poDatabase)
        return;
    // Queries, joins and subsets keep pointers to the database: they lose it rather than
    // dangle when a script deletes a database before what was built on it.
    for (i32x i = 0; i < m_iNumAllocatedQuery; i++)
    {
        DBS_CQuery *poQuery = m_dpoQuery[size_t(i)];
        if (poQuery && (poQuery->GetTargetDatabase() == poDatabase || poQuery->GetSourceDatabase() == poDatabase))
        {
            delete poQuery;
            m_dpoQuery[size_t(i)] = nullptr;
            // The count has to follow each emptied slot, because CreateQuery uses it to decide
            // between scanning for a hole and growing. The fixed slots below are not part of this
            // count.
            m_iNumQuery--;
        }
    }
    for (DBS_CQuery *&rpoQuery : m_dpoObsoleteQuery)
        if (rpoQuery && (rpoQuery->GetTargetDatabase() == poDatabase || rpoQuery->GetSourceDatabase() == poDatabase))
        {
            delete rpoQuery;
            rpoQuery = nullptr;
        }
    for (DBS_CDatabase *poOther : m_dpoDatabases)
        if (poOther && poOther->GetDatabaseType() == EDATABASETYPE_Subset)
        {
            DBS_CDatabaseSubset *poSubset = static_cast<DBS_CDatabaseSubset *>(poOther);
            // Only subsets built directly on this database are detached; one built on another
            // subset keeps its own source.
            if (poSubset->GetSourceDatabase() == poDatabase)
                poSubset->DetachSource();
        }
    for (DBS_CAccessor *poJoin : m_dpoJoins)
        if (poJoin && poJoin->GetDatabase() == poDatabase)
        {
            poJoin->Reset();
            poJoin->SetDatabase(nullptr);
        }
    delete poDatabase;
    // Subtracting directly is fine here because CheckedDatabase has already refused handles below
    // 1 or beyond the array.
    m_dpoDatabases[size_t(_iHandle - 1)] = nullptr;
    m_iNumDatabases--;
}

DBS_CDatabase *DBS_CManager::GetDatabase(i32x _iHandle)
{
    i32x iIndex = s_fn_iSlotOfHandle(_iHandle);
    ZV_ASSERT(iIndex >= 0, "wrong index");
    if (iIndex < 0)
        return nullptr;
    ZV_ASSERT(iIndex < m_iNumAllocatedDatabases, "not enough databases");
    if (iIndex >= m_iNumAllocatedDatabases)
        return nullptr;
    ZV_ASSERT(m_dpoDatabases[size_t(iIndex)] != nullptr, fn_szFormat("database %d not created", _iHandle));
    return m_dpoDatabases[size_t(iIndex)];
}

// The type is checked before the static_cast, since casting a subset to DBS_CDatabaseData would
// give undefined behaviour. A handle to a subset therefore returns null, as does one that names
// nothing.
DBS_CDatabaseData *DBS_CManager::GetDatabaseData(i32x _iHandle)
{
    DBS_CDatabase *poDatabase = GetDatabase(_iHandle);
    if (!poDatabase)
        return nullptr;
    ZV_ASSERT(poDatabase->GetDatabaseType() == EDATABASETYPE_Data, "this is not a database data");
    return poDatabase->GetDatabaseType() == EDATABASETYPE_Data ? static_cast<DBS_CDatabaseData *>(poDatabase) : nullptr;
}

DBS_CDatabaseSubset *DBS_CManager::GetDatabaseSubset(i32x _iHandle)
{
    DBS_CDatabase *poDatabase = GetDatabase(_iHandle);
    if (!poDatabase)
        return nullptr;
    ZV_ASSERT(poDatabase->GetDatabaseType() == EDATABASETYPE_Subset, "this is not a database subset");
    return poDatabase->GetDatabaseType() == EDATABASETYPE_Subset ? static_cast<DBS_CDatabaseSubset *>(poDatabase)
                                                                 : nullptr;
}

// Works for both kinds of database through the base class; GetDataTable and GetSubsetTable also
// require the matching kind and return null otherwise.
DBS_CTable *DBS_CManager::GetTableByIndex(i32x _iHandle, i32x _iIndex)
{
    DBS_CDatabase *poDatabase = GetDatabase(_iHandle);
    return poDatabase ? poDatabase->GetTableByIndex(_iIndex) : nullptr;
}

DBS_CTableData *DBS_CManager::GetDataTable(i32x _iHandle, i32x _iIndex)
{
    DBS_CDatabaseData *poDatabase = GetDatabaseData(_iHandle);
    return poDatabase ? poDatabase->GetTableData(_iIndex) : nullptr;
}

DBS_CTableSubset *DBS_CManager::GetSubsetTable(i32x _iHandle, i32x _iIndex)
{
    DBS_CDatabaseSubset *poDatabase = GetDatabaseSubset(_iHandle);
    return poDatabase ? poDatabase->GetTableSubset(_iIndex) : nullptr;
}

// The comparison is exact and case-sensitive. If several databases share a name, the one with the
// lowest handle is returned; -1 means none was found.
i32x DBS_CManager::FindDatabase(const char *_szDatabaseName)
{
    if (!_szDatabaseName)
        return -1;
    for (i32x i = 0; i < m_iNumAllocatedDatabases; i++)
        if (m_dpoDatabases[size_t(i)] && std::strcmp(m_dpoDatabases[size_t(i)]->GetName(), _szDatabaseName) == 0)
            return i + 1;
    return -1;
}

// Returns the 1-based handle rather than the slot: a database in slot 4 gives 5.
i32x DBS_CManager::GetDatabaseIndex(DBS_CDatabase *_poDatabase)
{
    // The pointer test in the loop condition matters: without it, a null argument would match the
    // first empty slot and return a handle that names nothing.
    for (i32x i = 0; i < m_iNumAllocatedDatabases && _poDatabase; i++)
        if (m_dpoDatabases[size_t(i)] == _poDatabase)
            return i + 1;
    return -1;
}

// ----------------------------------------------------------------------------------------
// Joins

i32x DBS_CManager::NewJoinSlot()
{
    if (m_iFirstFreeJoin >= m_iMaxJoins)
    {
        // The index equals the old size at this point, so it becomes the first of the 16 new empty
        // slots.
        m_iMaxJoins += 16;
        m_dpoJoins.resize(size_t(m_iMaxJoins), nullptr);
    }
    i32x iSlot = m_iFirstFreeJoin;
    m_iFirstFreeJoin = iSlot + 1;
    while (m_iFirstFreeJoin < m_iMaxJoins && m_dpoJoins[size_t(m_iFirstFreeJoin)])
        m_iFirstFreeJoin++;
    return iSlot;
}

// Returns a 1-based handle, or 0 on failure, unlike the database functions, which return -1. When
// _aiIds is given it must point to eight values.
i32x DBS_CManager::CreateJoin(i32x _iDatabaseHandle, const char *_szDesc, const i32x *_aiIds)
{
    DBS_CDatabase *poDatabase = nullptr;
    // A database handle of -1 asks for a join without a database. That is refused when a
    // description is given, but allowed with ids or with neither.
    if (_iDatabaseHandle != -1)
    {
        poDatabase = GetDatabase(_iDatabaseHandle);
        ZV_ASSERT(poDatabase != nullptr, "database does not exist");
        if (!poDatabase)
            return 0;
    }
    else if (_szDesc)
    {
        ZV_ASSERT(false, "database does not exist");
        return 0;
    }
    // The slot is taken only after the last early return, so a failed call does not use one up.
    i32x iSlot = NewJoinSlot();
    DBS_CAccessor *poJoin = new DBS_CAccessor(poDatabase, _szDesc);
    if (_aiIds)
        poJoin->SetJoins(_aiIds[0], _aiIds[1], _aiIds[2], _aiIds[3], _aiIds[4], _aiIds[5], _aiIds[6], _aiIds[7]);
    m_dpoJoins[size_t(iSlot)] = poJoin;
    return iSlot + 1;
}

i32x DBS_CManager::CreateJoinFromDesc(i32x _iDatabaseHandle, const char *_szDesc)
{
    return CreateJoin(_iDatabaseHandle, _szDesc, nullptr);
}

i32x DBS_CManager::CreateJoinFromIds(i32x _iDatabaseHandle, i32x _iId1, i32x _iId2, i32x _iId3, i32x _iId4,
                                     i32x _iId5, i32x _iId6, i32x _iId7, i32x _iId8)
{
    const i32x a_iIds[8] = {_iId1, _iId2, _iId3, _iId4, _iId5, _iId6, _iId7, _iId8};
    return CreateJoin(_iDatabaseHandle, nullptr, a_iIds);
}

// Re-targets the next join of the ring instead of allocating, so the returned handle keeps its
// meaning only until DBS_NUM_TEMPORARY_JOINS further calls have come round to it again. Callers
// must not store it for longer.
i32x DBS_CManager::TemporaryJoin(i32x _iDatabaseHandle, i32x _iId1, i32x _iId2, i32x _iId3, i32x _iId4,
                                 i32x _iId5, i32x _iId6, i32x _iId7, i32x _iId8)
{
    i32x iHandle = m_aiTemporaryJoins[m_iNextTemporaryJoin];
    // The index wraps to 0 after DBS_NUM_TEMPORARY_JOINS - 1.
    m_iNextTemporaryJoin = (m_iNextTemporaryJoin + 1) % DBS_NUM_TEMPORARY_JOINS;
    if (iHandle <= 0 || iHandle > m_iMaxJoins)
        return 0;
    DBS_CAccessor *&rpoJoin = m_dpoJoins[size_t(iHandle - 1)];
    // A script that deleted a temporary join gets a fresh one in its slot.
    if (!rpoJoin)
        rpoJoin = new DBS_CAccessor(nullptr, static_cast<const char *>(nullptr));
    rpoJoin->Reset();
    // The value -1 is handled apart because GetDatabase would assert on it. Another handle that
    // names nothing leaves the join without a database, and the join's handle is still returned.
    rpoJoin->SetDatabase(_iDatabaseHandle == -1 ? nullptr : GetDatabase(_iDatabaseHandle));
    rpoJoin->SetJoins(_iId1, _iId2, _iId3, _iId4, _iId5, _iId6, _iId7, _iId8);
    return iHandle;
}

DBS_CAccessor *DBS_CManager::GetJoin(i32x _iHandle)
{
    i32x iIndex = s_fn_iSlotOfHandle(_iHandle);
    ZV_ASSERT(iIndex >= 0, fn_szFormat("can not get that join (%i)", _iHandle));
    ZV_ASSERT(iIndex < m_iMaxJoins, fn_szFormat("can not get that join (%i): index too large", _iHandle));
    if (iIndex < 0 || iIndex >= m_iMaxJoins)
        return nullptr;
    ZV_ASSERT(m_dpoJoins[size_t(iIndex)] != nullptr, fn_szFormat("join (%i) does not exist : pointer is null", _iHandle));
    return m_dpoJoins[size_t(iIndex)];
}

void DBS_CManager::DeleteJoin(i32x _iHandle)
{
    i32x iIndex = s_fn_iSlotOfHandle(_iHandle);
    ZV_ASSERT(iIndex >= 0, fn_szFormat("can not delete that join (%i)", _iHandle));
    ZV_ASSERT(iIndex < m_iMaxJoins, fn_szFormat("can not delete that join (%i): index too large", _iHandle));
    if (iIndex < 0 || iIndex >= m_iMaxJoins)
        return;
    ZV_WARNING(m_dpoJoins[size_t(iIndex)] != nullptr, fn_szFormat("can not delete that join (%i): pointer is null", _iHandle));
    if (!m_dpoJoins[size_t(iIndex)])
        return;
    // A temporary join belongs to the ring: freeing its slot would let a new join take it and
    // the ring later overwrite that join's path.
    for (i32x iTemporary : m_aiTemporaryJoins)
        if (iTemporary == _iHandle)
        {
            ZV_WARNING(false, fn_szFormat("can not delete that join (%i): temporary join", _iHandle));
            return;
        }
    delete m_dpoJoins[size_t(iIndex)];
    m_dpoJoins[size_t(iIndex)] = nullptr;
    // Moving the index down lets the hole be reused first. With slots 0 to 5 taken and the index
    // at 6, deleting handle 3 sets it to 2; the next join takes slot 2 and the scan passes 3, 4
    // and 5 to reach 6 again.
    if (m_iFirstFreeJoin > iIndex)
        m_iFirstFreeJoin = iIndex;
}

i32x DBS_CManager::FindJoin(const char *_szDesc, i32x _iDatabaseHandle)
{
    DBS_CDatabase *poDatabase = GetDatabase(_iDatabaseHandle);
    ZV_ASSERT(_szDesc != nullptr, "desc is null");
    // A handle that names no database finds nothing (not the joins that have none).
    if (!_szDesc || !poDatabase)
        return 0;
    for (i32x i = 0; i < m_iMaxJoins; i++)
    {
        DBS_CAccessor *poJoin = m_dpoJoins[size_t(i)];
        if (poJoin && poJoin->GetDatabase() == poDatabase && std::strcmp(poJoin->GetDesc(), _szDesc) == 0)
            return i + 1;
    }
    return 0;
}

// ----------------------------------------------------------------------------------------
// Queries

i32x DBS_CManager::CreateQuery(i32x _iSubsetHandle)
{
    DBS_CDatabaseSubset *poSubset = GetDatabaseSubset(_iSubsetHandle);
    if (!poSubset)
        return -1;
    i32x iIndex = -1;
    if (m_iNumQuery >= m_iNumAllocatedQuery)
    {
        iIndex = m_iNumAllocatedQuery;
        i32x iSize = m_iNumAllocatedQuery * 2 < 16 ? 16 : m_iNumAllocatedQuery * 2;
        m_dpoQuery.resize(size_t(iSize), nullptr);
        m_iNumAllocatedQuery = iSize;
    }
    else
        for (i32x i = 0; i < m_iNumAllocatedQuery && iIndex < 0; i++)
            if (!m_dpoQuery[size_t(i)])
                iIndex = i;
    ZV_ASSERT(iIndex >= 0 && m_dpoQuery[size_t(iIndex)] == nullptr, "database manager internal error");
    if (iIndex < 0 || m_dpoQuery[size_t(iIndex)])
        return -1;
    m_dpoQuery[size_t(iIndex)] = new DBS_CQuery(poSubset);
    m_iNumQuery++;
    // Handles start at DBS_QUERY_HANDLE_BASE, so slot 0 is returned as the base itself. Smaller
    // values are left to the fixed slots, and this is how GetQuery and DeleteQuery tell the two
    // arrays apart.
    return iIndex + DBS_QUERY_HANDLE_BASE;
}

DBS_CQuery *DBS_CManager::GetQuery(i32x _iHandle)
{
    if (_iHandle < DBS_QUERY_HANDLE_BASE)
    {
        ZV_ASSERT(ui32x(_iHandle) < ui32x(m_iNumObsoleteQuery), "no such query");
        // The unsigned comparison covers both ends of the range at once: -1 becomes 4294967295 and
        // fails it like any index that is too large.
        return ui32x(_iHandle) < ui32x(m_iNumObsoleteQuery) ? m_dpoObsoleteQuery[size_t(_iHandle)] : nullptr;
    }
    i32x iIndex = _iHandle - DBS_QUERY_HANDLE_BASE;
    ZV_ASSERT(iIndex < m_iNumAllocatedQuery, fn_szFormat("wrong query index %d (%d)", iIndex, m_iNumAllocatedQuery));
    return iIndex < m_iNumAllocatedQuery ? m_dpoQuery[size_t(iIndex)] : nullptr;
}

void DBS_CManager::DeleteQuery(i32x _iHandle)
{
    if (_iHandle < DBS_QUERY_HANDLE_BASE)
    {
        ZV_ASSERT(ui32x(_iHandle) < ui32x(m_iNumObsoleteQuery), "no such query");
        if (ui32x(_iHandle) < ui32x(m_iNumObsoleteQuery))
        {
            // A fixed slot may already be empty, which delete accepts. m_iNumQuery is left alone
            // because it counts only the growing array.
            delete m_dpoObsoleteQuery[size_t(_iHandle)];
            m_dpoObsoleteQuery[size_t(_iHandle)] = nullptr;
        }
        return;
    }
    i32x iIndex = _iHandle - DBS_QUERY_HANDLE_BASE;
    ZV_ASSERT(iIndex < m_iNumAllocatedQuery, fn_szFormat("wrong query index %d (%d)", iIndex, m_iNumAllocatedQuery));
    if (iIndex >= m_iNumAllocatedQuery)
        return;
    ZV_ASSERT(m_dpoQuery[size_t(iIndex)] != nullptr, fn_szFormat("wrong query index %d", iIndex));
    // Leaving here for an empty slot keeps a second deletion of the same handle from lowering
    // m_iNumQuery twice. If the count fell below the number of occupied slots, CreateQuery could
    // scan a full array and fail instead of growing it.
    if (!m_dpoQuery[size_t(iIndex)])
        return;
    delete m_dpoQuery[size_t(iIndex)];
    m_dpoQuery[size_t(iIndex)] = nullptr;
    m_iNumQuery--;
}

// The number of fixed slots can only grow; a smaller or equal request is ignored and existing
// queries keep their slots. The upper limit of DBS_QUERY_HANDLE_BASE keeps the highest fixed
// handle, one less than the count, below the first handle CreateQuery can return.
void DBS_CManager::SetNumObsoleteQueries(i32x _iNumQueries)
{
    if (_iNumQueries <= m_iNumObsoleteQuery || _iNumQueries > DBS_QUERY_HANDLE_BASE)
        return;
    m_dpoObsoleteQuery.resize(size_t(_iNumQueries), nullptr);
    m_iNumObsoleteQuery = _iNumQueries;
}

// Here the caller chooses the slot, and that number is also the handle for GetQuery.
// SetNumObsoleteQueries must have made room for it first.
void DBS_CManager::CreateObsoleteQuery(i32x _iSlot, i32x _iSubsetHandle)
{
    ZV_ASSERT(ui32x(_iSlot) < ui32x(m_iNumObsoleteQuery), "not enough queries");
    if (ui32x(_iSlot) >= ui32x(m_iNumObsoleteQuery))
        return;
    // The subset is resolved before the old query is deleted, so a bad subset handle leaves the
    // slot's present query in place.
    DBS_CDatabaseSubset *poSubset = GetDatabaseSubset(_iSubsetHandle);
    if (!poSubset)
        return;
    delete m_dpoObsoleteQuery[size_t(_iSlot)];
    m_dpoObsoleteQuery[size_t(_iSlot)] = new DBS_CQuery(poSubset);
}
