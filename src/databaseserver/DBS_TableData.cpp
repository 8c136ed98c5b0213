// Data table: columns, primary keys and the dense key map, row creation with key reuse,
// two-step deletion, purging, and the change reports that feed the two diffs.
#include "databaseserver/DBS_TableData.h"
#include "databaseserver/DBS_Database.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
const i32x C_iNumColumnIdSlots = 256; // column ids are one byte

// Realloc keeps the old block alive when it fails, so a null return means the caller still owns
// _pOld and must go on using it. The added tail is zeroed because zero is the "no row" value in
// the key map.
template <typename T> T *GrowZeroed(T *_pOld, i32x _iOldCount, i32x _iNewCount)
{
    T *pNew = static_cast<T *>(std::realloc(_pOld, size_t(_iNewCount) * sizeof(T)));
    if (pNew && _iNewCount > _iOldCount)
        std::memset(pNew + _iOldCount, 0, size_t(_iNewCount - _iOldCount) * sizeof(T));
    return pNew;
}
} // namespace

// Both diffs are bound to this table for its whole life. The id map starts as 256 zeros, and if
// its allocation fails the table still works: SetColumnId and GetColumnIndexFromId test it for
// null.
DBS_CTableData::DBS_CTableData(DBS_CDatabaseData *_poDatabase)
    : DBS_CTable(_poDatabase), m_poDatabaseData(_poDatabase)
{
    m_szBuffer[0] = 0;
    m_oSyncDiff.Bind(_poDatabase, this);
    m_oDeltaDiff.Bind(_poDatabase, this);
    m_diColumnIdToIndex = static_cast<i32x *>(std::calloc(C_iNumColumnIdSlots, sizeof(i32x)));
}

// Columns were made with new and the arrays with the malloc family, hence the two ways of
// releasing them. The order maps and the count array belong to the base class and are not released
// here.
DBS_CTableData::~DBS_CTableData()
{
    for (i32x i = 0; i < m_iNumColumns; i++)
        delete m_dpoColumns[i];
    std::free(m_dpoColumns);
    std::free(m_diKeyToIndex);
    std::free(m_szName);
    std::free(m_diColumnIdToIndex);
    std::free(m_diColumnIndexToId);
}

// ----------------------------------------------------------------------------------------
// Names, columns and ids

void DBS_CTableData::SetName(const char *_szName)
{
    ZV_ASSERT(_szName != nullptr, "string null");
    if (!_szName)
        return;
    size_t uiLength = std::strlen(_szName);
    // Or-ing with 7 rounds the size up so that small renames reuse the buffer: a 5-character name
    // needs 6 bytes and gets 7, a 7-character name needs 8 and gets 15. The buffer does not
    // shrink, and a failed realloc leaves the old name in place.
    ui32x uiCapacity = ui32x(uiLength + 1) | 7;
    if (uiCapacity > m_uiNameCapacity)
    {
        char *szNew = static_cast<char *>(std::realloc(m_szName, uiCapacity));
        if (!szNew)
            return;
        m_szName = szNew;
        m_uiNameCapacity = uiCapacity;
    }
    std::memcpy(m_szName, _szName, uiLength + 1);
}

// Works once per table: a second call is refused, so column pointers stay put. It has to run
// before SetColumnId, which rejects an index at or above m_iNumColumns.
void DBS_CTableData::AllocateColumns(i32x _iNumColumns)
{
    ZV_ASSERT(m_iNumColumns == 0, "columns already allocated");
    if (m_iNumColumns != 0 || _iNumColumns <= 0)
        return;
    m_dpoColumns = static_cast<DBS_CColumn **>(std::calloc(size_t(_iNumColumns), sizeof(DBS_CColumn *)));
    m_diColumnIndexToId = static_cast<i32x *>(std::malloc(size_t(_iNumColumns) * sizeof(i32x)));
    // Either allocation may have failed alone. Freeing both and nulling the pointers leaves a
    // table with zero columns, the state the other methods test for.
    if (!m_dpoColumns || !m_diColumnIndexToId)
    {
        std::free(m_dpoColumns);
        std::free(m_diColumnIndexToId);
        m_dpoColumns = nullptr;
        m_diColumnIndexToId = nullptr;
        return;
    }
    for (i32x i = 0; i < _iNumColumns; i++)
    {
        m_dpoColumns[i] = new DBS_CColumn(m_poDatabase, this);
        m_dpoColumns[i]->SetIndex(i);
        // -1 marks a column without an id until SetColumnId gives it one.
        m_diColumnIndexToId[i] = -1;
    }
    // The count is raised last, so a failed allocation above does not leave a count without arrays
    // behind it.
    m_iNumColumns = _iNumColumns;
}

void DBS_CTableData::SetNumOriginalColumns(i32x _iNumOriginalColumns)
{
    ZV_ASSERT(_iNumOriginalColumns >= 0 && _iNumOriginalColumns < C_iNumColumnIdSlots,
              fn_szFormat("wrong number of columns %d in table %s", _iNumOriginalColumns, GetName()));
    // Keeps the stored count within 0 to 255 for any input: 300 is stored as 255, -4 as 0.
    m_iNumOriginalColumn = std::clamp(_iNumOriginalColumns, 0, C_iNumColumnIdSlots - 1);
}

// Writes both directions of the id mapping. Giving a column a second id leaves the first id's
// entry in the reverse map: after column 2 goes from id 5 to id 9, entry 5 still says 2, but
// GetColumnIndexFromId sees that column 2 now carries 9 and returns -1. If two columns get one id,
// the later call wins the reverse lookup.
void DBS_CTableData::SetColumnId(i32x _iColumnIndex, i32x _iId)
{
    ZV_ASSERT(ui32x(_iColumnIndex) < ui32x(m_iNumColumns), "wrong column index");
    ZV_ASSERT(_iId >= 0 && _iId < C_iNumColumnIdSlots, "wrong column id");
    // The unsigned cast turns a negative index into a huge one, so a single comparison covers both
    // ends of the range.
    if (ui32x(_iColumnIndex) >= ui32x(m_iNumColumns) || _iId < 0 || _iId >= C_iNumColumnIdSlots)
        return;
    m_diColumnIndexToId[_iColumnIndex] = _iId;
    if (m_diColumnIdToIndex)
        m_diColumnIdToIndex[_iId] = _iColumnIndex;
}

// Moves a wrong index to the nearest column so that readers still get an answer: with 4 columns, 7
// becomes 3 and -2 becomes 0. It returns -1 when the table has no columns, which callers must test
// before indexing.
i32x DBS_CTableData::ClampColumn(i32x _iColumnIndex)
{
    if (ui32x(_iColumnIndex) < ui32x(m_iNumColumns))
        return _iColumnIndex;
    ZV_ASSERT(false, fn_szFormat("Table %s wrong column id : %i", GetName(), _iColumnIndex));
    if (m_iNumColumns == 0)
        return -1;
    return _iColumnIndex < 0 ? 0 : m_iNumColumns - 1;
}

i32x DBS_CTableData::GetColumnId(i32x _iColumnIndex)
{
    ZV_ASSERT(ui32x(_iColumnIndex) < ui32x(m_iNumColumns), "wrong column index");
    if (ui32x(_iColumnIndex) >= ui32x(m_iNumColumns))
        return -1;
    i32x iId = m_diColumnIndexToId[_iColumnIndex];
    ZV_ASSERT(iId != -1, fn_szFormat("column has no id in table %s", GetName()));
    return iId;
}

i32x DBS_CTableData::GetColumnIndexFromId(i32x _iColumnId)
{
    ZV_ASSERT(_iColumnId >= 0 && _iColumnId < m_iNumOriginalColumn, "wrong column id");
    if (_iColumnId < 0 || _iColumnId >= C_iNumColumnIdSlots || !m_diColumnIdToIndex)
        return -1;
    // The map starts at zero, so an id no column carries reads as the key column: a path
    // through such an id would write keys. Only an entry whose column carries the id counts;
    // id 0 keeps column 0 even when a file gave the key column no id.
    i32x iColumn = m_diColumnIdToIndex[_iColumnId];
    if (_iColumnId == 0 && iColumn == 0)
        return 0;
    if (ui32x(iColumn) >= ui32x(m_iNumColumns) || !m_diColumnIndexToId || m_diColumnIndexToId[iColumn] != _iColumnId)
        return -1;
    return iColumn;
}

bool DBS_CTableData::HasColumnId(i32x _iId)
{
    // Ids are compared as one byte, so 257 is looked up as 1 and -1 as 255. As a result, asking
    // for -1 does not match the columns that still have no id.
    i32x iId = _iId & 0xFF;
    for (i32x i = 0; i < m_iNumColumns; i++)
        if (m_diColumnIndexToId[i] == iId)
            return true;
    return false;
}

const char *DBS_CTableData::GetColumnName(i32x _iColumnIndex)
{
    i32x iColumn = ClampColumn(_iColumnIndex);
    return iColumn < 0 ? m_szEmptyName : m_dpoColumns[iColumn]->GetName();
}

i32x DBS_CTableData::GetColumnIndex(const char *_szName, bool _bNoAssert)
{
    ZV_ASSERT(_szName != nullptr, "Column name is null");
    if (!_szName)
        return -1;
    // The comparison is exact and case-sensitive, and the lowest index wins when two columns share
    // a name.
    for (i32x i = 0; i < m_iNumColumns; i++)
        if (std::strcmp(m_dpoColumns[i]->GetName(), _szName) == 0)
            return i;
    if (!_bNoAssert)
        ZV_ASSERT(false, fn_szFormat("column not found : %s", _szName));
    return -1;
}

EDATATYPE DBS_CTableData::GetColumnDataType(i32x _iColumnIndex)
{
    i32x iColumn = ClampColumn(_iColumnIndex);
    return iColumn < 0 ? EDATATYPE_Unknown : m_dpoColumns[iColumn]->GetDataType();
}

void DBS_CTableData::SetColumnName(i32x _iColumnIndex, const char *_szName)
{
    i32x iColumn = ClampColumn(_iColumnIndex);
    // Writes demand the index that was asked for: a clamped index would rename some other column,
    // so the call is dropped instead. SetColumnDataType follows the same rule.
    if (iColumn >= 0 && iColumn == _iColumnIndex)
        m_dpoColumns[iColumn]->SetName(_szName);
}

void DBS_CTableData::SetColumnDataType(i32x _iColumnIndex, EDATATYPE _eType)
{
    i32x iColumn = ClampColumn(_iColumnIndex);
    if (iColumn >= 0 && iColumn == _iColumnIndex)
        m_dpoColumns[iColumn]->SetDataType(_eType);
}

// ----------------------------------------------------------------------------------------
// Rows and keys

i32x DBS_CTableData::GetIndexFromKeySlow(i32x _iKey)
{
    // Both branches return -1. The split only tells a key outside 1 to m_iLastKey from one inside
    // that range that has no row.
    if (_iKey < 1 || _iKey > m_iLastKey)
    {
        ZV_ASSERT(false, fn_szFormat("key (%i) does not exist in table %s", _iKey, GetName()));
        return -1;
    }
    ZV_ASSERT(false, fn_szFormat("wrong key %d in table %s", _iKey, GetName()));
    return -1;
}

// Returns -1 for an index outside the table and also for a row marked deleted, whose key cell
// holds -1, so the result alone does not tell the two apart.
i32x DBS_CTableData::GetKeyFromIndex(i32x _iRowIndex)
{
    ZV_ASSERT(_iRowIndex >= 0, fn_szFormat("index (%i) does not exist in table %s", _iRowIndex, GetName()));
    if (_iRowIndex < 0 || _iRowIndex >= m_iNumRows)
        return -1;
    ZV_ASSERT(m_iNumColumns > 0, fn_szFormat("no primary column in table %s", GetName()));
    if (m_iNumColumns <= 0)
        return -1;
    return m_dpoColumns[DBS_MPRIMARY_KEY_COLUMN]->GetInt(_iRowIndex);
}

// Converts in two steps, first from the given kind to a storage index, then from that index to the
// wanted kind. A source kind other than key or sort is taken as an index already.
i32x DBS_CTableData::GetRow(i32x _iRow, EROW _eFrom, EROW _eTo)
{
    i32x iIndex;
    if (_eFrom == EROW_Key)
        iIndex = GetIndexFromKey(_iRow);
    else if (_eFrom == EROW_Sort)
        iIndex = GetIndexFromSorted(_iRow);
    else
    {
        ZV_ASSERT(_iRow >= 0, fn_szFormat("wrong index %d in table %s", _iRow, GetName()));
        // The upper bound is not tested on this path, so callers that go on to touch storage, such
        // as DeleteRow and ResetRow, compare the result with m_iNumRows themselves.
        iIndex = _iRow;
    }
    // A failed conversion to a key gives 0, which is no valid key since keys start at 1. The other
    // kinds give -1, because 0 is a valid index.
    if (iIndex < 0)
        return _eTo == EROW_Key ? 0 : -1;
    switch (_eTo)
    {
    case EROW_Index:
        return iIndex;
    case EROW_Key:
        return GetKeyFromIndex(iIndex);
    case EROW_Sort:
        return GetSortedFromIndex(iIndex);
    // A data table owns its rows, so its global index is the storage index.
    case EROW_GlobalIndex:
        ZV_ASSERT(iIndex < m_iNumRows, fn_szFormat("table %s : Not such row (%i)", GetName(), iIndex));
        return iIndex;
    default:
        return iIndex;
    }
}

// Points the cell at a column and a row without reading a value. A row outside the table becomes
// -1 in the cell, and the column is null when the table has none, so users of the cell must expect
// both.
void DBS_CTableData::GetCell(i32x _iColumnIndex, i32x _iRowIndex, DBS_CCell &_roCell)
{
    i32x iColumn = ClampColumn(_iColumnIndex);
    _roCell.m_poColumn = iColumn < 0 ? nullptr : m_dpoColumns[iColumn];
    if (_iRowIndex < 0)
    {
        _roCell.m_iRowIndex = -1;
        return;
    }
    ZV_ASSERT(_iRowIndex < m_iNumRows, fn_szFormat("Row %i in table %s does not exist", _iRowIndex, GetName()));
    _roCell.m_iRowIndex = _iRowIndex < m_iNumRows ? _iRowIndex : -1;
}

void DBS_CTableData::GetCellFromKey(i32x _iColumnIndex, i32x _iKey, DBS_CCell &_roCell)
{
    // An unknown key arrives here as a negative index, which GetCell turns into a cell with row
    // -1.
    GetCell(_iColumnIndex, GetIndexFromKey(_iKey), _roCell);
}

i32x DBS_CTableData::CompareRows(i32x _iColumnIndex, i32x _iRowIndex1, i32x _iRowIndex2)
{
    i32x iColumn = ClampColumn(_iColumnIndex);
    return iColumn < 0 ? 0 : m_dpoColumns[iColumn]->CompareRows(_iRowIndex1, _iRowIndex2);
}

// Sizes the columns and sets the row count, but leaves the key map and key counters alone. Once
// the key column has been filled, BuildKeyIndex must run before rows can be found by key.
void DBS_CTableData::SetNumRows(i32x _iNumRows)
{
    if (_iNumRows < 0)
        return;
    for (i32x i = 0; i < m_iNumColumns; i++)
        m_dpoColumns[i]->Allocate(_iNumRows);
    m_iNumRows = _iNumRows;
}

// Grows in steps until _iMinSize entries fit; key k needs k + 1 entries because the map is indexed
// by the key itself. There is no return value: on failure the old map and size stay, and AddRow
// checks m_iSizeKey afterwards.
void DBS_CTableData::GrowKeyMap(i32x _iMinSize)
{
    if (m_iSizeKey >= _iMinSize)
        return;
    i32x iSize = DBS_fn_iGrowSize(m_iSizeKey);
    while (iSize < _iMinSize)
        iSize = DBS_fn_iGrowSize(iSize);
    i32x *diNew = GrowZeroed(m_diKeyToIndex, m_iSizeKey, iSize);
    if (!diNew)
        return;
    m_diKeyToIndex = diNew;
    m_iSizeKey = iSize;
}

// Reports a new key to whichever diffs are active. _bChosen is true when this table picked the
// key, which the assert rejects on a synchronized client unless it is in the middle of
// synchronizing.
void DBS_CTableData::RecordAdd(i32x _iKey, bool _bChosen)
{
    DBS_CDatabaseData *poDatabase = m_poDatabaseData;
    if (!poDatabase)
        return;
    ZV_ASSERT(!(poDatabase->IsClientSynchronized() && !poDatabase->IsSynchronizing() && _bChosen),
              "add row in client db");
    if (poDatabase->IsSynchronized())
        m_oSyncDiff.AddKey(_iKey, poDatabase->IsSynchronizing());
    if (poDatabase->HasGlobalDelta())
        m_oDeltaDiff.AddKey(_iKey, false);
}

void DBS_CTableData::RecordDelete(i32x _iKey)
{
    DBS_CDatabaseData *poDatabase = m_poDatabaseData;
    if (!poDatabase)
        return;
    if (poDatabase->IsSynchronized())
        m_oSyncDiff.DeleteKey(_iKey, poDatabase->IsSynchronizing());
    if (poDatabase->HasGlobalDelta())
        m_oDeltaDiff.DeleteKey(_iKey, false);
}

// A key of 0 asks the table to pick one, the lowest free key if there is a gap and otherwise the
// next after the last. A positive key is used as given and refused if taken. The new row goes at
// the end of storage.
i32x DBS_CTableData::AddRow(EROW _eReturnKind, i32x _iKey)
{
    ZV_ASSERT(_eReturnKind == EROW_Index || _eReturnKind == EROW_Key, "wrong row return type");
    if (m_iNumColumns == 0)
        return 0;
    // A key in use would give two rows one key; a negative or absurd key is refused too.
    ZV_ASSERT(_iKey >= 0 && _iKey <= DBS_MMAX_KEY, fn_szFormat("wrong key %d in table %s", _iKey, GetName()));
    if (_iKey < 0 || _iKey > DBS_MMAX_KEY)
        return -1;
    ZV_ASSERT(!IsKey(_iKey), fn_szFormat("key %d is already used", _iKey));
    if (_iKey > 0 && IsKey(_iKey))
        return -1;

    bool bChosen = _iKey == 0;
    i32x iKey = _iKey;
    if (bChosen)
    {
        // Keys are unique and lie in 1 to m_iLastKey, so the two counters are equal exactly when
        // there is no gap. With keys 1, 2 and 4 in use, the last key is 4 and the count is 3, so
        // the search runs and finds 3.
        if (m_iLastKey != m_iNumKeys)
        {
            // m_iFreeKeyHint is a lower bound for the free keys, which spares rescanning the used
            // keys below it. DeleteRow lowers it whenever it frees a smaller key; without that,
            // the freed key would be missed.
            for (i32x k = std::max(1, m_iFreeKeyHint); k <= m_iLastKey; k++)
                if (m_diKeyToIndex[k] == 0)
                {
                    iKey = k;
                    break;
                }
            ZV_ASSERT(iKey != 0, "reuse key failed");
        }
        if (iKey == 0)
        {
            // No gap, so the key range is extended by one. The limit is tested before any column
            // or counter changes.
            iKey = m_iLastKey + 1;
            ZV_ASSERT(iKey <= DBS_MMAX_KEY, fn_szFormat("wrong key %d in table %s", iKey, GetName()));
            if (iKey > DBS_MMAX_KEY)
                return -1;
        }
        m_iFreeKeyHint = iKey + 1;
    }
    // The map grows before any column does, so a failed allocation returns while columns, row
    // count and key count still agree.
    GrowKeyMap(iKey + 1);
    if (m_iSizeKey <= iKey)
        return -1;

    for (i32x i = 0; i < m_iNumColumns; i++)
        m_dpoColumns[i]->AddRow();
    // The old row count is the new row's index. m_iNumRows is raised at the very end, so RecordAdd
    // and OnRowAdded run while it still equals this index.
    i32x iIndex = m_iNumRows;
    m_iNumKeys++;
    if (iKey > m_iLastKey)
        m_iLastKey = iKey;
    m_dpoColumns[DBS_MPRIMARY_KEY_COLUMN]->SetInt(iIndex, iKey, true);
    // Entries hold the index plus one, so that 0 can mean a free key: the row at index 0 with key
    // 1 is stored as 1.
    m_diKeyToIndex[iKey] = iIndex + 1;
    RecordAdd(iKey, bChosen);
    OnRowAdded();
    m_iNumRows++;
    return _eReturnKind == EROW_Key ? iKey : iIndex;
}

// First of the two deletion steps. The row keeps its place in storage with key -1 and cleared
// cells, so the indexes of other rows stay valid until DeleteNow purges it. Its key is free for
// reuse at once.
void DBS_CTableData::DeleteRow(i32x _iRow, EROW _eKind)
{
    i32x iIndex = GetRow(_iRow, _eKind, EROW_Index);
    if (iIndex < 0 || iIndex >= m_iNumRows || m_iNumColumns == 0)
        return;
    i32x iKey = m_dpoColumns[DBS_MPRIMARY_KEY_COLUMN]->GetInt(iIndex);
    // A row already marked deleted carries key -1: nothing left to do for it.
    if (iKey == -1)
        return;
    ZV_ASSERT(iKey >= 1 && iKey <= m_iLastKey, fn_szFormat("wrong row key %d in table %s", iKey, GetName()));
    if (iKey < 1 || iKey > m_iLastKey)
        return;
    m_iNumRowsToBeDeleted++;
    // The diffs are told while the key cell and the key map still lead to the row; the lines below
    // remove both.
    RecordDelete(iKey);
    m_iNumKeys--;
    m_dpoColumns[DBS_MPRIMARY_KEY_COLUMN]->SetInt(iIndex, -1, true);
    m_diKeyToIndex[iKey] = 0;
    if (iKey < m_iFreeKeyHint)
        m_iFreeKeyHint = iKey;
    // m_iLastKey must be the highest key in use, or the gap test in AddRow fails. With keys 1, 2
    // and 5, deleting 5 walks down past 4 and 3 and stops at 2. Deleting the only row ends at 0.
    if (iKey == m_iLastKey)
    {
        i32x k = iKey - 1;
        while (k > 0 && m_diKeyToIndex[k] == 0)
            k--;
        m_iLastKey = k;
    }
    // Starts at 1 because column 0 now holds the -1 mark that IsRowDeleted and DeleteNow look for.
    for (i32x i = 1; i < m_iNumColumns; i++)
        m_dpoColumns[i]->ClearRow(iIndex, true);
}

void DBS_CTableData::ResetRow(i32x _iRow, EROW _eKind)
{
    i32x iIndex = GetRow(_iRow, _eKind, EROW_Index);
    if (iIndex < 0 || iIndex >= m_iNumRows)
        return;
    // Column 0 is skipped, so the row keeps its key and remains reachable through the key map.
    for (i32x i = 1; i < m_iNumColumns; i++)
        m_dpoColumns[i]->ClearRow(iIndex, false);
}

bool DBS_CTableData::IsRowDeleted(i32x _iRowIndex)
{
    // An index outside the table gives false, so false does not prove that the row exists.
    if (ui32x(_iRowIndex) >= ui32x(m_iNumRows) || m_iNumColumns == 0)
        return false;
    return m_dpoColumns[DBS_MPRIMARY_KEY_COLUMN]->GetInt(_iRowIndex) == -1;
}

// Second deletion step: closes the holes left by marked rows. Row indexes held from before this
// call may be wrong afterwards, while keys stay valid. With nothing marked it returns at once.
void DBS_CTableData::DeleteNow()
{
    if (m_iNumRowsToBeDeleted == 0)
        return;
    // The order matters. Children are told while the old indexes still hold, and the base class
    // renumbers its arrays through IsRowDeleted, which needs the -1 marks that the compaction
    // below overwrites.
    CallChildren(&DBS_CTable::OnParentDeleteNow);
    DBS_CTable::DeleteNow();
    DBS_CColumn *poKeys = m_dpoColumns[DBS_MPRIMARY_KEY_COLUMN];
    i32x iNext = 0;
    for (i32x j = 0; j < m_iNumRows; j++)
    {
        if (poKeys->GetInt(j) == -1)
            continue;
        // iNext does not pass j, so a row moves down onto a place that has already been read. With
        // keys 1, -1, 3, row 2 moves to place 1 and iNext ends at 2. Storage order is kept.
        if (j != iNext)
            for (i32x c = 0; c < m_iNumColumns; c++)
                m_dpoColumns[c]->MoveRow(j, iNext);
        iNext++;
    }
    for (i32x c = 0; c < m_iNumColumns; c++)
        m_dpoColumns[c]->SetNumRows(iNext);
    m_iNumRows = iNext;
    // Only live keys need new entries, since the entries of purged keys were zeroed or handed to
    // another row when the rows were marked.
    for (i32x i = 0; i < m_iNumRows; i++)
    {
        i32x iKey = poKeys->GetInt(i);
        ZV_ASSERT(iKey >= 1, "db internal error : key is null");
        ZV_ASSERT(iKey <= m_iLastKey, "db internal error : key too large");
        if (iKey >= 1 && iKey <= m_iLastKey)
            m_diKeyToIndex[iKey] = i + 1;
    }
    m_iNumRowsToBeDeleted = 0;
}

// Marking does not shift rows, so the loop can run by plain index, with one purge at the end. Each
// live row passes through DeleteRow and is therefore reported to the active diffs, unlike in
// ClearData.
void DBS_CTableData::DeleteAllRows()
{
    for (i32x i = 0; i < m_iNumRows; i++)
        DeleteRow(i, EROW_Index);
    DeleteNow();
}

// Derives the key map and the key counters from the key column, for rows whose cells were filled
// without AddRow. The first pass finds the largest key to size the map; the second fills it, marks
// rows with bad or repeated keys and purges them.
void DBS_CTableData::BuildKeyIndex()
{
    ZV_ASSERT(m_iNumColumns > 0, fn_szFormat("no primary key in table %s", GetName()));
    std::free(m_diKeyToIndex);
    m_diKeyToIndex = nullptr;
    m_iSizeKey = 0;
    m_iLastKey = 0;
    m_iNumKeys = 0;
    m_iFreeKeyHint = 1;
    if (m_iNumColumns <= 0)
    {
        // Rows without a key column cannot be addressed: the table keeps none.
        m_iNumRows = 0;
        return;
    }
    DBS_CColumn *poKeys = m_dpoColumns[DBS_MPRIMARY_KEY_COLUMN];
    if (poKeys->GetDataType() != EDATATYPE_Int)
    {
        // Without an int key column no row can be addressed by key: every row goes.
        ZV_ASSERT(false, fn_szFormat("no primary key in table %s", GetName()));
        m_iNumRows = 0;
        for (i32x c = 0; c < m_iNumColumns; c++)
            m_dpoColumns[c]->SetNumRows(0);
        return;
    }
    for (i32x i = 0; i < m_iNumRows; i++)
    {
        i32x k = poKeys->GetInt(i);
        // Keys above the limit are passed over here so that one bad value cannot dictate the size
        // of the map. The second pass marks their rows.
        if (k > m_iLastKey && k <= DBS_MMAX_KEY)
            m_iLastKey = k;
    }
    m_iSizeKey = m_iLastKey + 1;
    m_diKeyToIndex = static_cast<i32x *>(std::calloc(size_t(m_iSizeKey), sizeof(i32x)));
    if (!m_diKeyToIndex)
    {
        m_iSizeKey = 0;
        m_iLastKey = 0;
        return;
    }
    // Fires from 262144 entries on, where 4 bytes each make 1 MiB. The 64-bit product avoids
    // overflow, and nothing below depends on the outcome.
    ZV_ASSERT(i64x(m_iSizeKey) * 4 / 1024 / 1024 < 1, fn_szFormat("big table : %s, plus de 250 000 entrées???", GetName()));
    i32x iMarked = 0;
    for (i32x i = 0; i < m_iNumRows; i++)
    {
        i32x k = poKeys->GetInt(i);
        ZV_ASSERT(k > 0, fn_szFormat("Wrong Primary key in table %s", GetName()));
        ZV_ASSERT(k <= DBS_MMAX_KEY, fn_szFormat("Wrong Primary key in table %s", GetName()));
        if (k < 1 || k > DBS_MMAX_KEY)
        {
            // The mark is set directly rather than through DeleteRow, which needs a working key
            // map and would report the deletion to the diffs. The key has not been counted yet, so
            // m_iNumKeys stays as it is.
            poKeys->SetInt(i, -1, true);
            iMarked++;
            continue;
        }
        ZV_ASSERT(m_diKeyToIndex[k] == 0, fn_szFormat("Wrong Primary key in table %s", GetName()));
        if (m_diKeyToIndex[k] != 0)
        {
            // The later row takes the key; the earlier one is purged so that one row has it.
            i32x iEarlier = m_diKeyToIndex[k] - 1;
            poKeys->SetInt(iEarlier, -1, true);
            iMarked++;
            // Takes back the count of the earlier row, since the line below counts the key again.
            // If rows 0 and 3 both carry key 7, row 0 is marked, entry 7 becomes 4 and the key
            // counts once.
            m_iNumKeys--;
        }
        m_diKeyToIndex[k] = i + 1;
        m_iNumKeys++;
    }
    if (iMarked > 0)
    {
        // DeleteNow returns early while this counter is zero, so the marks must be added to it
        // first.
        m_iNumRowsToBeDeleted += iMarked;
        DeleteNow();
    }
}

// Passes a changed cell on to the active diffs, and leaves early when neither is recording.
void DBS_CTableData::OnCellModified(i32x _iColumnIndex, i32x _iRowIndex)
{
    DBS_CDatabaseData *poDatabase = m_poDatabaseData;
    if (!poDatabase || (!poDatabase->IsSynchronized() && !poDatabase->HasGlobalDelta()))
        return;
    ZV_ASSERT(ui32x(_iRowIndex) < ui32x(m_iNumRows),
              fn_szFormat("index %d out of range %d in table %s", _iRowIndex, m_iNumRows, GetName()));
    if (ui32x(_iRowIndex) >= ui32x(m_iNumRows))
        return;
    // Changes are recorded by key because a purge can change a row's index. A row marked deleted
    // has key -1 and is dropped by the range test below.
    i32x iKey = m_dpoColumns[DBS_MPRIMARY_KEY_COLUMN]->GetInt(_iRowIndex);
    ZV_ASSERT(iKey >= 1 && iKey <= m_iLastKey, "wrong key from index");
    if (iKey < 1 || iKey > m_iLastKey)
        return;
    if (poDatabase->IsSynchronized())
        m_oSyncDiff.Modify(_iColumnIndex, iKey, poDatabase->IsSynchronizing());
    if (poDatabase->HasGlobalDelta())
        m_oDeltaDiff.Modify(_iColumnIndex, iKey, false);
}

// Copies a row from another table, matching columns by name, so the two tables may order them
// differently. A key below 1 lets AddRow choose, a key in use overwrites that row's cells, and
// another key creates the row under it. Returns the row index, or a negative value when no row
// could be had.
i32x DBS_CTableData::AddAndCopyRow(DBS_CTable *_poSource, i32x _iSourceRowIndex, i32x _iKey)
{
    ZV_ASSERT(_poSource != nullptr && _iSourceRowIndex >= 0, "Incorrect AddAndCopy parameters...");
    if (!_poSource || _iSourceRowIndex < 0)
        return -1;
    i32x iRow;
    if (_iKey < 1)
        iRow = AddRow(EROW_Index, 0);
    else if (IsKey(_iKey))
        iRow = GetIndexFromKey(_iKey);
    else
        iRow = AddRow(EROW_Index, _iKey);
    if (iRow < 0)
        return iRow;
    DBS_CCell oCell;
    // Column 0 of the source is left out, so the target row keeps its own key.
    for (i32x c = 1; c < _poSource->GetNumColumns(); c++)
    {
        i32x iColumn = GetColumnIndex(_poSource->GetColumnName(c), false);
        if (iColumn < 0)
            continue;
        _poSource->GetCell(c, _iSourceRowIndex, oCell);
        m_dpoColumns[iColumn]->CopyFromCell(iRow, oCell, false);
    }
    return iRow;
}

// ----------------------------------------------------------------------------------------
// Loading support

void *DBS_CTableData::GetDataPointer(i32x _iColumnIndex)
{
    ZV_ASSERT(ui32x(_iColumnIndex) < ui32x(m_iNumColumns),
              fn_szFormat("Incorrect column id (%i) in table %s", _iColumnIndex, GetName()));
    // The inner max matters for a table without columns: std::clamp requires the upper bound not
    // to lie below the lower one, and m_iNumColumns - 1 would be -1.
    DBS_CColumn *poColumn = GetColumn(std::clamp(_iColumnIndex, 0, std::max(0, m_iNumColumns - 1)));
    return poColumn ? poColumn->GetDataPointer() : nullptr;
}

void DBS_CTableData::AllocatePool(i32x _iColumnIndex, i32x _iBytes)
{
    ZV_ASSERT(ui32x(_iColumnIndex) < ui32x(m_iNumColumns),
              fn_szFormat("Incorrect column id (%i) in table %s", _iColumnIndex, GetName()));
    ZV_ASSERT(_iBytes > 0, fn_szFormat("incorrect buffer size %d", _iBytes));
    DBS_CColumn *poColumn = GetColumn(_iColumnIndex);
    if (poColumn && _iBytes > 0)
        poColumn->AllocatePool(_iBytes);
}

void DBS_CTableData::ComputePositions(i32x _iColumnIndex)
{
    ZV_ASSERT(ui32x(_iColumnIndex) < ui32x(m_iNumColumns),
              fn_szFormat("Incorrect column id (%i) in table %s", _iColumnIndex, GetName()));
    DBS_CColumn *poColumn = GetColumn(std::clamp(_iColumnIndex, 0, std::max(0, m_iNumColumns - 1)));
    if (poColumn)
        poColumn->ComputePositions();
}

// Empties the table without reporting deletions, while the column objects and the id mapping
// remain. The sync diff is cleared along with the rows; the delta diff is not touched here.
void DBS_CTableData::ClearData()
{
    for (i32x i = 0; i < m_iNumColumns; i++)
        m_dpoColumns[i]->Clear();
    std::free(m_diKeyToIndex);
    m_diKeyToIndex = nullptr;
    m_iSizeKey = 0;
    m_iLastKey = 0;
    m_iNumKeys = 0;
    m_iFreeKeyHint = 1;
    m_iNumRowsToBeDeleted = 0;
    m_iNumRows = 0;
    m_oSyncDiff.Clear();
    // The order maps and counts are indexed by rows that no longer exist.
    FreeOrderMaps();
}

// Moves the rows over by swapping storage instead of copying cells, and leaves the source empty.
// Columns are paired by position and swapped only if their types match. The source must be another
// table: passing the table itself would merely empty it.
void DBS_CTableData::TakeDataFrom(DBS_CTableData &_roSource)
{
    ClearData();
    for (i32x i = 0; i < m_iNumColumns && i < _roSource.m_iNumColumns; i++)
        if (m_dpoColumns[i]->GetDataType() == _roSource.m_dpoColumns[i]->GetDataType())
            m_dpoColumns[i]->SwapStorage(*_roSource.m_dpoColumns[i]);
    // The key map and its counters travel with the key column, so its entries still fit the rows
    // and no BuildKeyIndex is needed.
    std::swap(m_diKeyToIndex, _roSource.m_diKeyToIndex);
    std::swap(m_iSizeKey, _roSource.m_iSizeKey);
    std::swap(m_iLastKey, _roSource.m_iLastKey);
    std::swap(m_iNumKeys, _roSource.m_iNumKeys);
    std::swap(m_iNumRowsToBeDeleted, _roSource.m_iNumRowsToBeDeleted);
    std::swap(m_iFreeKeyHint, _roSource.m_iFreeKeyHint);
    std::swap(m_iNumRows, _roSource.m_iNumRows);
    // The source now holds this table's emptied state; clearing it also drops its sync diff and
    // order maps, which described the rows it gave away.
    _roSource.ClearData();
}

// ----------------------------------------------------------------------------------------
// Diffs

DBS_CTableDiff *DBS_CTableData::GetDiff(i32x _iSelector)
{
    // Selector 0 is the sync diff and 1 the delta diff. Other values give null, which the methods
    // below treat as nothing to do.
    if (_iSelector == 0)
        return &m_oSyncDiff;
    if (_iSelector == 1)
        return &m_oDeltaDiff;
    return nullptr;
}

void DBS_CTableData::BeginDiff(i32x _iSelector)
{
    // Hands the diff the key map and last key as they stand now, so the map should be up to date
    // before this call.
    if (DBS_CTableDiff *poDiff = GetDiff(_iSelector))
        poDiff->Init(this, m_diKeyToIndex, m_iLastKey);
}

bool DBS_CTableData::HasDiffChanges(i32x _iSelector)
{
    // Expects marked rows to have been purged by DeleteNow beforehand. An unknown selector reports
    // no changes.
    ZV_ASSERT(m_iNumRowsToBeDeleted == 0, "DeleteNow is missing");
    DBS_CTableDiff *poDiff = GetDiff(_iSelector);
    return poDiff && poDiff->HasChanges();
}

void DBS_CTableData::CommitDiff(i32x _iSelector)
{
    if (DBS_CTableDiff *poDiff = GetDiff(_iSelector))
        poDiff->Commit();
}

void DBS_CTableData::SaveDiff(Chk_CSave &_roSave, i32x _iSelector)
{
    if (DBS_CTableDiff *poDiff = GetDiff(_iSelector))
        poDiff->Save(_roSave);
}

void DBS_CTableData::ApplyDiff(Chk_CLoad &_roLoad, i32x _iSelector, i64x _llInputLimit)
{
    if (DBS_CTableDiff *poDiff = GetDiff(_iSelector))
        poDiff->Apply(_roLoad, _llInputLimit);
}

void DBS_CTableData::ApplyDiff(DBS_CBoundedRead &_roRead, i32x _iSelector)
{
    if (DBS_CTableDiff *poDiff = GetDiff(_iSelector))
        poDiff->Apply(_roRead);
}
