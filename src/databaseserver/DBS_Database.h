// A database: named tables reached by packed id (table << 8 | column, 0xFF = whole table)
// and by name, typed cell access by dotted description, Join, purging, text dumps, and the
// data database with its files, delta files and copy.
#pragma once
#include "databaseserver/DBS_TableData.h"
#include <initializer_list>
#include <vector>

class DBS_CAccessor;
class DBS_CManager;
class Mem_CBlock;
class Net_CNetwork;
class Net_CClientList;

enum EDATABASETYPE : i32x
{
    EDATABASETYPE_Data = 0,
    EDATABASETYPE_Subset = 1
};

// One column of a table defined in code: name, data type, column id.
struct DBS_SColumnDefinition
{
    const char *m_szName;
    EDATATYPE m_eType;
    i32x m_iId;
};

class DBS_CDatabase
{
public:
    explicit DBS_CDatabase(DBS_CManager *_poManager);
    virtual ~DBS_CDatabase();
    DBS_CDatabase(const DBS_CDatabase &) = delete;
    DBS_CDatabase &operator=(const DBS_CDatabase &) = delete;

    // Network transfer of the whole database ("Database_Data"), by the transfer code; a subset
    // sends the rows it selects.
    virtual bool Send(Net_CNetwork *_poComponent, const char *_szName, bool _bCompress);
    virtual EDATABASETYPE GetDatabaseType() = 0;
    virtual i32x GetNumTables() = 0;
    virtual i32x GetNumTableSlots() = 0;
    virtual DBS_CTable *GetTableByIndex(i32x _iIndex) = 0;
    virtual i32x GetTableIndex(const char *_szName) = 0;
    virtual DBS_CTable *GetTableByName(const char *_szName) = 0;
    virtual i32x GetNumOriginalTables() = 0;
    virtual void AllocateTables(i32x _iNumTables) = 0;

    void SetName(const char *_szName);
    const char *GetName() const { return m_szName ? m_szName : ""; }
    Mem_CBlock *GetMemoryBlock() const { return m_poMemoryBlock; }
    DBS_CManager *GetManager() const { return m_poManager; }

    // Table of a packed id (column byte ignored); one array access.
    DBS_CTable *GetTable(i32x _iPackedId)
    {
        i32x iTable = _iPackedId >> 8;
        if (_iPackedId >= 256 && iTable <= m_iNumTableIdSlots - 1)
            return m_dpoTablesById[iTable];
        return GetTableSlow(_iPackedId);
    }
    bool IsValidId(i32x _iPackedId);
    // Fills the database's one scratch accessor with the path; valid until the next Join.
    DBS_CAccessor *Join(i32x _iId1, i32x _iId2 = 0, i32x _iId3 = 0, i32x _iId4 = 0, i32x _iId5 = 0,
                        i32x _iId6 = 0, i32x _iId7 = 0, i32x _iId8 = 0);
    void DeleteNow();

    i32x GetNumRowsFromDesc(const char *_szDesc);
    i32x FindKeyFromString(const char *_szDesc, const char *_szText, EROW _eReturnKind);
    void GetCellFromDesc(const char *_szDesc, EROW _eKind, i32x _iRow, DBS_CCell &_roCell);

    f32x GetFloatData(const char *_szDesc, EROW _eKind, i32x _iRow);
    i32x GetIntData(const char *_szDesc, EROW _eKind, i32x _iRow);
    const char *GetStringData(const char *_szDesc, EROW _eKind, i32x _iRow);
    i32x GetListSizeData(const char *_szDesc, EROW _eKind, i32x _iRow);
    f32x GetListFloatData(const char *_szDesc, EROW _eKind, i32x _iRow, i32x _iElement);
    i32x GetListIntData(const char *_szDesc, EROW _eKind, i32x _iRow, i32x _iElement);
    bool SetFloatData(const char *_szDesc, EROW _eKind, i32x _iRow, f32x _fValue);
    bool SetIntData(const char *_szDesc, EROW _eKind, i32x _iRow, i32x _iValue);
    bool SetStringData(const char *_szDesc, EROW _eKind, i32x _iRow, const char *_szValue);
    bool SetListSizeData(const char *_szDesc, EROW _eKind, i32x _iRow, i32x _iSize);
    bool SetListIntData(const char *_szDesc, EROW _eKind, i32x _iRow, i32x _iElement, i32x _iValue);
    bool SetListFloatData(const char *_szDesc, EROW _eKind, i32x _iRow, i32x _iElement, f32x _fValue);

    // Writes the full database file; false when the file could not be written.
    bool Save(const char *_szFileName, bool _bCompress);
    void SaveChunks(Chk_CSave &_roSave);

    // Tab-separated dump, one "<table>.txt" per table in the folder (default "DebugHtmlPrint").
    void DebugTXTPrint(const char *_szDirectory, const char *_szSeparator, i32x _iMaxListElements,
                       bool _bForce, bool _bRelative);
    void DebugHtmlPrint(const char *_szDirectory, i32x _iMaxListElements);

    // The database debug-print switch; only forced dumps are written while it is not 1.
    static i32x s_iDebugPrint;

protected:
    DBS_CTable *GetTableSlow(i32x _iPackedId);
    void AllocateTableIds(i32x _iNumOriginalTables);
    void SetTableById(i32x _iTableId, DBS_CTable *_poTable);

    char *m_szPath = nullptr;
    ui32x m_uiPathCapacity = 0;
    char *m_szName = nullptr;
    ui32x m_uiNameCapacity = 0;
    Mem_CBlock *m_poMemoryBlock = nullptr;
    DBS_CManager *m_poManager;
    DBS_CAccessor *m_poAccessor = nullptr;
    DBS_CTable **m_dpoTablesById = nullptr;
    i32x m_iNumTableIdSlots = 0; // m_iNumOriginalTables + 1 once allocated
};

class DBS_CDatabaseData : public DBS_CDatabase
{
public:
    explicit DBS_CDatabaseData(DBS_CManager *_poManager);
    // Copy constructor of the manager: an empty database filled with CopyFrom.
    DBS_CDatabaseData(DBS_CManager *_poManager, DBS_CDatabase *_poSource);
    ~DBS_CDatabaseData() override;

    // Sends the whole database over the component ("Database_Data").
    bool Send(Net_CNetwork *_poComponent, const char *_szName, bool _bCompress) override;
    EDATABASETYPE GetDatabaseType() override { return EDATABASETYPE_Data; }
    i32x GetNumTables() override { return m_iNumTables; }
    i32x GetNumTableSlots() override { return m_iNumTables; }
    DBS_CTable *GetTableByIndex(i32x _iIndex) override;
    i32x GetTableIndex(const char *_szName) override;
    DBS_CTable *GetTableByName(const char *_szName) override;
    i32x GetNumOriginalTables() override { return m_iNumOriginalTables; }
    void AllocateTables(i32x _iNumTables) override;
    virtual void CopyFrom(DBS_CDatabase *_poSource);
    virtual void DeleteAllTables();

    // Schema building in code (generators, tests): the table-id range, then each table's id.
    void SetNumOriginalTables(i32x _iNumOriginalTables);
    void SetTableId(i32x _iTableIndex, i32x _iTableId);
    // Defines the table at an index (allocated before): name, table id and columns, the first
    // being the key; the column-id range ends after the largest id. Null for a bad index.
    DBS_CTableData *DefineTable(i32x _iTableIndex, const char *_szName, i32x _iTableId,
                                const DBS_SColumnDefinition *_poColumns, i32x _iNumColumns);
    DBS_CTableData *DefineTable(i32x _iTableIndex, const char *_szName, i32x _iTableId,
                                std::initializer_list<DBS_SColumnDefinition> _oColumns)
    {
        return DefineTable(_iTableIndex, _szName, _iTableId, _oColumns.begin(), i32x(_oColumns.size()));
    }

    DBS_CTableData *GetTableData(i32x _iIndex)
    {
        return ui32x(_iIndex) < ui32x(m_iNumTables) ? m_dpoTables[_iIndex] : nullptr;
    }

    // Files. Load keeps the database as it was when neither the file nor a backup reads.
    bool Load(const char *_szFileName);
    bool LoadFromMemory(const void *_pBuffer, ui32x _uiSize);
    bool SaveDelta(const char *_szFileName, i32x _iSelector, bool _bCompress);
    bool LoadDelta(const char *_szFileName, i32x _iSelector);
    // Reads full chunks from an open reader into this database (a reload when it has
    // tables); false when the content is damaged. _llInputLimit is the size of the input.
    bool LoadChunks(Chk_CLoad &_roLoad, i64x _llInputLimit = 0x7FFFFFFF);
    // As LoadChunks, but a damaged input leaves the database as it was.
    bool LoadFromSource(Chk_CLoad &_roLoad, i64x _llInputLimit = 0x7FFFFFFF);
    void SaveDeltaChunks(Chk_CSave &_roSave, i32x _iSelector);
    bool LoadDeltaChunks(Chk_CLoad &_roLoad, i32x _iSelector, i64x _llInputLimit = 0x7FFFFFFF);

    // Synchronisation state.
    bool IsSynchronized() const { return m_bIsDistributed; }
    bool IsClientSynchronized() const { return m_bIsDistributed && m_bIsClient; }
    bool IsServerSynchronized() const { return m_bIsDistributed && !m_bIsClient; }
    bool IsSynchronizing() const { return m_bIsSynchronizing; }
    bool HasGlobalDelta() const { return m_bHasDelta; }
    void SetSynchronizing(bool _bSynchronizing) { m_bIsSynchronizing = _bSynchronizing; }
    // The source is remembered with the handle it has now: a connection later made at the
    // same address under another handle is not taken for it.
    void SetSourceConnection(Net_CNetwork *_poSource);
    Net_CNetwork *GetSourceConnection() const { return m_poSourceConnection; }
    ui32x GetSourceHandle() const { return m_uiSourceHandle; }
    Net_CClientList *GetNetClients() const { return m_poNetClients; }
    void SetNetClients(Net_CClientList *_poClients) { m_poNetClients = _poClients; }
    // Distributed from now on (a client when a source connection is set); every table
    // starts its synchronisation diff.
    void BeginSynchronize();
    // Records every later change in the delta diffs as well.
    void BeginDelta();

private:
    bool LoadFile(const char *_szFileName, i32x _iDepth);
    bool ReadTableChunk(Chk_CLoad &_roLoad, DBS_CBoundedRead &_roRead, i32x _iIndex, bool _bReload);
    bool ReadColumnChunk(Chk_CLoad &_roLoad, DBS_CBoundedRead &_roRead, DBS_CTableData *_poTable, i32x _iColumn,
                         bool _bReload);
    // Same tables, ids and columns as the source, without rows.
    void CopySchemaFrom(DBS_CDatabaseData &_roSource);

    i32x m_iNumTables = 0;
    DBS_CTableData **m_dpoTables = nullptr;
    bool m_bIsDistributed = false;
    Net_CClientList *m_poNetClients = nullptr; // made by the transfer code, deleted with the database
    bool m_bIsClient = false;
    Net_CNetwork *m_poSourceConnection = nullptr;
    ui32x m_uiSourceHandle = 0;
    bool m_bIsSynchronizing = false;
    bool m_bHasDelta = false;
    i32x m_iNumOriginalTables = 0;
    std::vector<bool> m_abReloaded; // tables named by the file being read
};
