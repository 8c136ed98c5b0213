// Database subsets: table selection by const or by name, column and row selection by const,
// lookups among the selected tables and clearing of the row selections.
#include "databaseserver/DBS_DatabaseSubset.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <cstring>

// Presents chosen tables of a source database as a database of its own. Selecting a table for the
// first time creates a DBS_CTableSubset bound to the source table, then files it twice: in a list
// in selection order and in the slot of its source table id. The constructor sizes the list and
// the id slots from the source, which has to happen before the first selection. Column and row
// selections pass through CheckedTable, which decodes the const and finds the subset by id, so the
// table must be selected beforehand. The remaining lookups search the same list or slots.
DBS_CDatabaseSubset::DBS_CDatabaseSubset(Mem_CBlock *_poMemoryBlock, DBS_CDatabase *_poSourceDatabase,
                                         i32x _iTableConst)
    : DBS_CDatabase(_poSourceDatabase ? _poSourceDatabase->GetManager() : nullptr),
      m_poSourceDatabase(_poSourceDatabase)
{
    m_poMemoryBlock = _poMemoryBlock;
    ZV_ASSERT(_poSourceDatabase != nullptr, "no source database");
    if (!m_poSourceDatabase)
        return;
    m_iNumTables = m_poSourceDatabase->GetNumTables();
    m_dpoTables.assign(size_t(m_iNumTables > 0 ? m_iNumTables : 0), nullptr);
    AllocateTableIds(m_poSourceDatabase->GetNumOriginalTables());
    if (_iTableConst >= 0)
    {
        SelectTableId(_iTableConst);
        if (m_iNumSelectedTables > 0 && m_dpoTables[0])
            m_dpoTables[0]->SelectColumns("*");
    }
}

DBS_CDatabaseSubset::~DBS_CDatabaseSubset()
{
    // The id slots point at the same subsets, so the objects are deleted through this list, and
    // only its used front part holds pointers.
    for (i32x i = 0; i < m_iNumSelectedTables; i++)
        delete m_dpoTables[size_t(i)];
    m_dpoTables.clear();
    m_iNumSelectedTables = 0;
}

// Answers 0 once the source is detached, which makes the range check in CheckedTable refuse every
// table const and column const.
i32x DBS_CDatabaseSubset::GetNumOriginalTables()
{
    return m_poSourceDatabase ? m_poSourceDatabase->GetNumOriginalTables() : 0;
}

// Creates the given number of subsets in one go, with no source table bound and no id slot filled,
// so they are reached by index. Works only while nothing is selected, because the list is filled
// from position 0.
void DBS_CDatabaseSubset::AllocateTables(i32x _iNumTables)
{
    ZV_ASSERT(m_iNumSelectedTables == 0, "tables already allocated");
    if (m_iNumSelectedTables != 0 || _iNumTables < 0)
        return;
    if (_iNumTables > m_iNumTables)
    {
        m_iNumTables = _iNumTables;
        m_dpoTables.resize(size_t(_iNumTables), nullptr);
    }
    for (i32x i = 0; i < _iNumTables; i++)
        m_dpoTables[size_t(i)] = new DBS_CTableSubset(this);
    m_iNumSelectedTables = _iNumTables;
}

// ----------------------------------------------------------------------------------------
// Selection

void DBS_CDatabaseSubset::SelectTableId(i32x _iTableConst)
{
    // The low byte 0xFF marks a table const and the bits above it hold the table id: 1535 is (5 <<
    // 8) | 0xFF, so it means table 5.
    ZV_ASSERT((_iTableConst & 0xFF) == 0xFF, "this is not a table const");
    if ((_iTableConst & 0xFF) != 0xFF || !m_poSourceDatabase)
        return;
    i32x iTableId = _iTableConst >> 8;
    ZV_ASSERT(iTableId <= GetNumOriginalTables(), "wrong table id");
    if (iTableId <= 0 || iTableId > GetNumOriginalTables() || iTableId >= m_iNumTableIdSlots)
        return;
    DBS_CTable *poSource = m_poSourceDatabase->GetTable(_iTableConst);
    // Selecting a table a second time changes nothing: the first subset stays, with its position
    // in the list.
    if (!poSource || m_dpoTablesById[iTableId])
        return;
    ZV_ASSERT(m_iNumSelectedTables < m_iNumTables, "can not select table");
    if (m_iNumSelectedTables >= m_iNumTables)
        return;
    DBS_CTableSubset *poTable = new DBS_CTableSubset(this);
    poTable->SetTable(poSource);
    SetTableById(iTableId, poTable);
    m_dpoTables[size_t(m_iNumSelectedTables++)] = poTable;
}

// Returns the position of the table in the selection, or -1. SelectTableId reports no result, so
// the list is searched for the subset whose parent is the source table; this also finds a table
// that was selected earlier.
i32x DBS_CDatabaseSubset::SelectTable(const char *_szTableName)
{
    ZV_ASSERT(_szTableName != nullptr, "table has no name");
    if (!_szTableName || !m_poSourceDatabase)
        return -1;
    DBS_CTable *poTable = m_poSourceDatabase->GetTableByName(_szTableName);
    ZV_ASSERT(poTable != nullptr, "Could not find table");
    if (!poTable)
        return -1;
    SelectTableId((poTable->GetTableId() << 8) | 0xFF);
    for (i32x i = 0; i < m_iNumSelectedTables; i++)
        if (m_dpoTables[size_t(i)]->GetParent() == poTable)
            return i;
    ZV_ASSERT(false, fn_szFormat("table %s not found", _szTableName));
    return -1;
}

// Common gate for the column and row selections: splits the const into table id and low byte, and
// gives the subset only if the table is selected and the const is of the wanted kind. For example
// 1283 is (5 << 8) | 3, a column const for column 3 of table 5, and is refused when a table const
// is wanted.
DBS_CTableSubset *DBS_CDatabaseSubset::CheckedTable(i32x _iConst, bool _bWantTable)
{
    i32x iTableId = _iConst >> 8;
    bool bTableConst = (_iConst & 0xFF) == 0xFF;
    ZV_ASSERT(iTableId <= GetNumOriginalTables(), "wrong table id");
    if (iTableId <= 0 || iTableId > GetNumOriginalTables() || iTableId >= m_iNumTableIdSlots)
        return nullptr;
    ZV_ASSERT(m_dpoTablesById[iTableId] != nullptr, "table not selected");
    if (_bWantTable)
        ZV_ASSERT(bTableConst, "this is not a table const");
    else
        ZV_ASSERT(!bTableConst, "this is not a column const");
    if (bTableConst != _bWantTable)
        return nullptr;
    return static_cast<DBS_CTableSubset *>(m_dpoTablesById[iTableId]);
}

i32x DBS_CDatabaseSubset::SelectColumn(i32x _iColumnConst)
{
    DBS_CTableSubset *poTable = CheckedTable(_iColumnConst, false);
    return poTable ? poTable->SelectColumnById(_iColumnConst & 0xFF) : -1;
}

i32x DBS_CDatabaseSubset::SelectAllColumns(i32x _iTableConst)
{
    DBS_CTableSubset *poTable = CheckedTable(_iTableConst, true);
    if (!poTable)
        return 0;
    poTable->SelectAllColumns();
    return poTable->GetNumColumns();
}

void DBS_CDatabaseSubset::SelectAllRows(i32x _iTableConst)
{
    if (DBS_CTableSubset *poTable = CheckedTable(_iTableConst, true))
        poTable->SelectAllRows();
}

// ----------------------------------------------------------------------------------------
// Lookups

DBS_CTableSubset *DBS_CDatabaseSubset::GetTableSubset(i32x _iTableIndex)
{
    // The unsigned compare covers both ends: -1 turns into a huge value and is refused like an
    // index past the end.
    ZV_ASSERT(ui32x(_iTableIndex) < ui32x(m_iNumSelectedTables), "No such table");
    if (ui32x(_iTableIndex) >= ui32x(m_iNumSelectedTables))
        return nullptr;
    return m_dpoTables[size_t(_iTableIndex)];
}

DBS_CTableSubset *DBS_CDatabaseSubset::GetTableSubsetById(i32x _iPackedId)
{
    // Values from 256 up count as packed, so 1535 gives 5, while a plain 5 stays 5. Plain ids
    // passed here therefore have to stay below 256.
    i32x iTableId = _iPackedId >= 256 ? _iPackedId >> 8 : _iPackedId;
    if (iTableId <= 0 || iTableId >= m_iNumTableIdSlots)
        return nullptr;
    return static_cast<DBS_CTableSubset *>(m_dpoTablesById[iTableId]);
}

i32x DBS_CDatabaseSubset::GetTableIndex(const char *_szName)
{
    ZV_ASSERT(_szName != nullptr, "table name is null");
    if (!_szName)
        return -1;
    for (i32x i = 0; i < m_iNumSelectedTables; i++)
    {
        const char *szName = m_dpoTables[size_t(i)]->GetName();
        // A subset with an empty name is never matched.
        if (szName[0] && std::strcmp(szName, _szName) == 0)
            return i;
    }
    return -1;
}

DBS_CTable *DBS_CDatabaseSubset::GetTableByName(const char *_szName)
{
    i32x iIndex = GetTableIndex(_szName);
    ZV_ASSERT(iIndex >= 0, fn_szFormat("Table not found\t: %s", _szName ? _szName : "(null)"));
    return iIndex >= 0 ? m_dpoTables[size_t(iIndex)] : nullptr;
}

// The subsets stay selected and keep their positions, so table indices held by callers remain
// valid.
void DBS_CDatabaseSubset::Clear()
{
    for (i32x i = 0; i < m_iNumSelectedTables; i++)
        m_dpoTables[size_t(i)]->Clear(false);
}
