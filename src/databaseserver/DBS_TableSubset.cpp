// Table subsets: column and row selection over a parent data table, the three row
// numberings (parent, local, local sorted) and how they follow the parent's changes.
#include "databaseserver/DBS_TableSubset.h"
#include "databaseserver/DBS_DatabaseSubset.h"
#include "databaseserver/DBS_TableData.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <cstring>

// Keeps a view of a parent table as flags and index maps: rows and columns of the view are
// translated to the parent's numbering and the call is then passed on. SetTable must bind a parent
// first; SelectColumn and SelectRow then fill the maps, and Sort adds a second pair of maps for
// sorted positions. m_iNumRows counts the parent's rows here, while m_iNumSelectedRows counts the
// rows of the view. Row changes go up to the parent, and its notifications (OnRowAdded,
// OnParentDeleteNow, OnParentReloaded, OnParentDestroyed) bring the flags and maps back in step.
DBS_CTableSubset::DBS_CTableSubset(DBS_CDatabase *_poDatabase) : DBS_CTable(_poDatabase)
{
}

DBS_CTableSubset::~DBS_CTableSubset()
{
    if (m_poTable)
        m_poTable->RemoveChild(this);
    m_poTable = nullptr;
    m_poTableData = nullptr;
}

// ----------------------------------------------------------------------------------------
// Binding and the parent's life

void DBS_CTableSubset::SetTable(DBS_CTable *_poTable)
{
    ZV_ASSERT(_poTable != nullptr, "no table");
    if (!_poTable || _poTable == this)
        return;
    // The old parent must be left before m_poTable is overwritten, or it would keep a child that
    // now follows another table.
    if (m_poTable)
        m_poTable->RemoveChild(this);
    m_poTable = _poTable;
    m_poTableData = _poTable->GetTableData();
    FreeOrderMaps();
    m_iNumRows = _poTable->GetNumRows();
    // With the size back at 0 and the vectors empty, GrowRows allocates exactly the parent's row
    // count with flags of 0, so nothing of the previous selection survives.
    m_iSizeRow = 0;
    m_dbIsRowSelected.clear();
    m_diLocalToGlobalIndex.clear();
    m_diGlobalToLocalIndex.clear();
    m_bHasSortMaps = false;
    m_diLocalSortToGlobalSort.clear();
    m_diGlobalSortToLocalSort.clear();
    GrowRows(m_iNumRows);
    for (i32x i = 0; i < m_iSizeRow; i++)
        m_diLocalToGlobalIndex[size_t(i)] = i;
    m_iNumSelectedRows = 0;
    m_iNumColumns = _poTable->GetNumColumns();
    m_dbIsColumnSelected.assign(size_t(m_iNumColumns), 0);
    m_diLocalToGlobalColumn.assign(size_t(m_iNumColumns), 0);
    m_iNumSelectedColumns = 0;
    // Column 0 holds the primary key. Selecting it first makes it local column 0 until the next
    // SetTable, since later selections are appended.
    if (m_iNumColumns > 0)
        SelectColumn(0);
    m_poTable->AddChild(this);
}

// With both pointers null, the destructor skips RemoveChild on the dead parent and the accessors
// that need a parent return their empty values.
void DBS_CTableSubset::OnParentDestroyed()
{
    m_poTable = nullptr;
    m_poTableData = nullptr;
}

// Enlarges the per-row vectors to one common size, m_iSizeRow, and never shrinks them. The first
// allocation is exact; later ones take the larger of DBS_fn_iGrowSize and the request. New rows
// start unselected, and sort entries start at -1, meaning no position.
void DBS_CTableSubset::GrowRows(i32x _iSize)
{
    if (_iSize <= m_iSizeRow)
        return;
    i32x iSize = m_iSizeRow > 0 ? DBS_fn_iGrowSize(m_iSizeRow) : _iSize;
    if (iSize < _iSize)
        iSize = _iSize;
    m_dbIsRowSelected.resize(size_t(iSize), 0);
    m_diLocalToGlobalIndex.resize(size_t(iSize), 0);
    m_diGlobalToLocalIndex.resize(size_t(iSize), 0);
    if (m_bHasSortMaps)
    {
        m_diLocalSortToGlobalSort.resize(size_t(iSize), -1);
        m_diGlobalSortToLocalSort.resize(size_t(iSize), -1);
    }
    m_iSizeRow = iSize;
}

// Makes room for one more parent row, at index m_iNumRows, and leaves it unselected; AddRow
// selects it afterwards. The slot is reset because the vectors can be larger than the row count
// and hold old values there.
void DBS_CTableSubset::OnRowAdded()
{
    DBS_CTable::OnRowAdded();
    GrowRows(m_iNumRows + 1);
    m_dbIsRowSelected[size_t(m_iNumRows)] = 0;
    m_diGlobalToLocalIndex[size_t(m_iNumRows)] = 0;
    if (m_bHasSortMaps)
        m_diGlobalSortToLocalSort[size_t(m_iNumRows)] = -1;
    m_iNumRows++;
}

// Drops the rows the parent is about to purge. Flags of surviving rows move down in place, then
// the maps are rebuilt from them. With 5 rows, flags 1 1 0 0 1 and rows 1 and 3 deleted, the flags
// become 1 0 1 and m_iNumRows 3, so local rows 0 and 1 now stand for parent rows 0 and 2.
void DBS_CTableSubset::OnParentDeleteNow()
{
    // The parent still holds its rows as they were before the purge.
    DBS_CTable::DeleteNow();
    CallChildren(&DBS_CTable::OnParentDeleteNow);
    if (!m_poTable)
        return;
    i32x iNumDeletedRows = 0;
    i32x iNumDeselectedRows = 0;
    i32x iNext = 0;
    for (i32x g = 0; g < m_iNumRows; g++)
    {
        if (m_poTable->IsRowDeleted(g))
        {
            iNumDeletedRows++;
            if (m_dbIsRowSelected[size_t(g)])
                iNumDeselectedRows++;
            continue;
        }
        m_dbIsRowSelected[size_t(iNext++)] = m_dbIsRowSelected[size_t(g)];
    }
    ZV_ASSERT(m_iNumRows >= iNumDeletedRows, "num rows is negative");
    ZV_ASSERT(m_iNumSelectedRows >= iNumDeselectedRows, "num rows is negative");
    m_iNumRows = iNext;
    // Slots behind the last surviving row still hold flags from before the move; a leftover 1
    // would mark a row that no longer exists.
    for (i32x g = iNext; g < m_iSizeRow; g++)
        m_dbIsRowSelected[size_t(g)] = 0;
    RebuildIndexMaps();
    if (m_bHasSortMaps)
        BuildSortMaps();
}

// Numbers the selected rows again by walking the parent rows upwards, so after a purge the view is
// in parent order and the earlier selection order is lost. Entries of m_diGlobalToLocalIndex for
// unselected rows keep old values, which is why readers test the flag first.
void DBS_CTableSubset::RebuildIndexMaps()
{
    i32x iLocal = 0;
    for (i32x g = 0; g < m_iNumRows; g++)
        if (m_dbIsRowSelected[size_t(g)])
        {
            m_diLocalToGlobalIndex[size_t(iLocal)] = g;
            m_diGlobalToLocalIndex[size_t(g)] = iLocal++;
        }
    m_iNumSelectedRows = iLocal;
}

// ----------------------------------------------------------------------------------------
// Selection

void DBS_CTableSubset::SelectColumn(i32x _iColumnIndex)
{
    ZV_ASSERT(_iColumnIndex >= 0, "wrong column index");
    ZV_ASSERT(_iColumnIndex < m_iNumColumns, "wrong column index");
    // A column already selected keeps its place, so local numbers follow the order of first
    // selection: after columns 0, 3 and 1, local column 2 is parent column 1.
    if (_iColumnIndex < 0 || _iColumnIndex >= m_iNumColumns || m_dbIsColumnSelected[size_t(_iColumnIndex)])
        return;
    ZV_ASSERT(m_iNumSelectedColumns < m_iNumColumns, "db internal error");
    if (m_iNumSelectedColumns >= m_iNumColumns)
        return;
    m_dbIsColumnSelected[size_t(_iColumnIndex)] = 1;
    m_diLocalToGlobalColumn[size_t(m_iNumSelectedColumns++)] = _iColumnIndex;
}

// Returns the parent's column index, not the position in this subset, which GetColumnIndexFromId
// gives.
i32x DBS_CTableSubset::SelectColumnById(i32x _iColumnId)
{
    if (!m_poTable)
        return -1;
    i32x iColumn = m_poTable->GetColumnIndexFromId(_iColumnId);
    SelectColumn(iColumn);
    return iColumn;
}

// Columns already chosen keep their positions and the others follow in parent order: with 0 and 3
// chosen out of four, the result is 0, 3, 1, 2.
void DBS_CTableSubset::SelectAllColumns()
{
    for (i32x c = 0; c < m_iNumColumns; c++)
        SelectColumn(c);
}

void DBS_CTableSubset::SelectColumns(const char *_szColumns)
{
    ZV_ASSERT(_szColumns != nullptr, "column name is null");
    if (!_szColumns || !m_poTable)
        return;
    size_t uiLength = std::strlen(_szColumns);
    ZV_ASSERT(uiLength > 0, "column name is empty");
    if (uiLength == 0)
        return;
    // A trailing '*' makes the rest a prefix: "pos*" compares 3 characters, and "*" alone compares
    // none and so takes every column. Without it the name must match exactly and the search stops
    // at the first hit.
    bool bPrefix = _szColumns[uiLength - 1] == '*';
    size_t uiCompare = bPrefix ? uiLength - 1 : uiLength;
    bool bFound = false;
    for (i32x c = 0; c < m_iNumColumns; c++)
    {
        const char *szName = m_poTable->GetColumnName(c);
        bool bMatch = bPrefix ? std::strncmp(szName, _szColumns, uiCompare) == 0 : std::strcmp(szName, _szColumns) == 0;
        if (bMatch)
        {
            SelectColumn(c);
            bFound = true;
            if (!bPrefix)
                break;
        }
    }
    ZV_ASSERT(bFound || bPrefix, fn_szFormat("column %s not found", _szColumns));
}

// Must run after SelectRow has counted the new row, because the sorted position is taken as
// m_iNumSelectedRows - 1. It stores the row's position in the parent-wide order, not the row
// itself, so GetIndexFromSorted reads it like the entries made by BuildSortMaps.
void DBS_CTableSubset::AppendToSortOrder(i32x _iParentRow)
{
    if (!m_bHasSortMaps)
        return;
    i32x iSorted = (m_diIndexToSortedIndex && _iParentRow < m_iSizeIndexToSortedIndex)
                       ? m_diIndexToSortedIndex[_iParentRow]
                       : _iParentRow;
    // The unsigned comparison turns a negative index into a huge one, so a single test rejects
    // both ends.
    if (ui32x(iSorted) >= ui32x(m_iSizeRow))
        return;
    i32x iLocalSorted = m_iNumSelectedRows - 1;
    m_diLocalSortToGlobalSort[size_t(iLocalSorted)] = iSorted;
    m_diGlobalSortToLocalSort[size_t(iSorted)] = iLocalSorted;
}

// Takes a parent row index and appends that row to the view. Selecting parent rows 7 and then 2
// gives local 0 -> 7 and local 1 -> 2.
void DBS_CTableSubset::SelectRow(i32x _iRowIndex)
{
    ZV_ASSERT(ui32x(_iRowIndex) < ui32x(m_iNumRows), fn_szFormat("table %s : Not such row (%i)", GetName(), _iRowIndex));
    // Ignoring a row that is already selected keeps m_iNumSelectedRows from passing m_iNumRows, so
    // the writes below stay inside the vectors.
    if (ui32x(_iRowIndex) >= ui32x(m_iNumRows) || m_dbIsRowSelected[size_t(_iRowIndex)])
        return;
    m_dbIsRowSelected[size_t(_iRowIndex)] = 1;
    m_diLocalToGlobalIndex[size_t(m_iNumSelectedRows)] = _iRowIndex;
    m_diGlobalToLocalIndex[size_t(_iRowIndex)] = m_iNumSelectedRows;
    m_iNumSelectedRows++;
    // A sorted subset shows a newly selected row last until it is sorted again.
    AppendToSortOrder(_iRowIndex);
}

// Replaces any earlier selection order by the parent's order, local row n being parent row n.
void DBS_CTableSubset::SelectAllRows()
{
    for (i32x g = 0; g < m_iSizeRow; g++)
        m_dbIsRowSelected[size_t(g)] = 0;
    for (i32x g = 0; g < m_iNumRows; g++)
    {
        m_dbIsRowSelected[size_t(g)] = 1;
        m_diLocalToGlobalIndex[size_t(g)] = g;
        m_diGlobalToLocalIndex[size_t(g)] = g;
    }
    m_iNumSelectedRows = m_iNumRows;
    if (m_bHasSortMaps)
        BuildSortMaps();
}

void DBS_CTableSubset::Clear(bool _bReselectAll)
{
    // Subsets built on this one show rows of this selection: they are cleared the same way.
    for (i32x i = 0; i < m_iNumChildSlots; i++)
        if (DBS_CTableSubset *poChild = dynamic_cast<DBS_CTableSubset *>(m_dpoChildren[i]))
            poChild->Clear(_bReselectAll);
    // Must be read before the counts change. With _bReselectAll, a view with 5 of 5 rows selected
    // whose parent now has 8 ends with 8 of 8, while 3 of 5 ends empty. A view over no rows counts
    // as fully selected.
    bool bAllSelected = m_iNumSelectedRows == m_iNumRows;
    i32x iParentRows = m_poTable ? m_poTable->GetNumRows() : 0;
    bool bSameRows = iParentRows == m_iNumRows;
    if (!bSameRows)
    {
        GrowRows(iParentRows);
        m_bHasSortMaps = false;
        m_diLocalSortToGlobalSort.clear();
        m_diGlobalSortToLocalSort.clear();
        FreeOrderMaps();
        m_iNumRows = iParentRows;
    }
    // Only the selected rows carry a flag; the maps are read for selected rows only, so a
    // small selection is cleared without touching every row.
    bool bFew = bSameRows && m_iNumSelectedRows < m_iSizeRow / 8;
    // Integer division sets the limit: with a capacity of 800, up to 99 selected rows take this
    // short path, and a capacity below 8 gives 0 and takes the full loop. The local map must still
    // be intact here, as it tells which flags to clear.
    if (bFew)
        for (i32x i = 0; i < m_iNumSelectedRows; i++)
        {
            i32x g = m_diLocalToGlobalIndex[size_t(i)];
            if (ui32x(g) < ui32x(m_iSizeRow))
                m_dbIsRowSelected[size_t(g)] = 0;
        }
    else
        for (i32x g = 0; g < m_iSizeRow; g++)
        {
            m_dbIsRowSelected[size_t(g)] = 0;
            m_diLocalToGlobalIndex[size_t(g)] = 0;
            m_diGlobalToLocalIndex[size_t(g)] = 0;
        }
    m_iNumSelectedRows = 0;
    if (m_bHasSortMaps)
        BuildSortMaps();
    if (_bReselectAll && bAllSelected && m_poTable)
        SelectAllRows();
}

// ----------------------------------------------------------------------------------------
// Sorting

void DBS_CTableSubset::Sort(DBS_FnCompareRows _pfnCompare, i32x _iDirection)
{
    // BuildSortMaps below reads the parent-wide order map of the base class, so the base sort has
    // to run first.
    DBS_CTable::Sort(_pfnCompare, _iDirection);
    if (!m_bHasSortMaps)
    {
        m_bHasSortMaps = true;
        m_diLocalSortToGlobalSort.assign(size_t(m_iSizeRow), -1);
        m_diGlobalSortToLocalSort.assign(size_t(m_iSizeRow), -1);
    }
    BuildSortMaps();
}

// Walks the parent rows in sorted order and gives the selected ones consecutive positions j. With
// order map 2, 0, 1 and rows 0 and 2 selected, position 0 (row 2) gets j = 0, position 1 (row 0)
// gets j = 1 and position 2 gets -1. Entries of m_diLocalSortToGlobalSort from the final j on keep
// old values; readers stay below m_iNumSelectedRows.
void DBS_CTableSubset::BuildSortMaps()
{
    if (!m_bHasSortMaps)
        return;
    // An order map shorter than the table does not cover every row, so plain row order is used
    // instead.
    bool bParentOrder = m_poSortedIndexToIndex && m_iSizeSortedIndexToIndex >= m_iNumRows;
    i32x j = 0;
    for (i32x p = 0; p < m_iNumRows; p++)
    {
        i32x g = bParentOrder ? m_poSortedIndexToIndex[p] : p;
        if (ui32x(g) < ui32x(m_iNumRows) && m_dbIsRowSelected[size_t(g)])
        {
            m_diGlobalSortToLocalSort[size_t(p)] = j;
            m_diLocalSortToGlobalSort[size_t(j++)] = p;
        }
        else
            m_diGlobalSortToLocalSort[size_t(p)] = -1;
    }
}

// ----------------------------------------------------------------------------------------
// Row numbering

i32x DBS_CTableSubset::GetIndexFromKey(i32x _iKey)
{
    if (!m_poTable)
        return -1;
    // IsKey is asked first so that an unknown key ends here as -1 and does not reach the parent's
    // own lookup.
    i32x iIndex = m_poTable->IsKey(_iKey) ? m_poTable->GetIndexFromKey(_iKey) : -1;
    ZV_ASSERT(iIndex >= 0 && iIndex < m_iNumRows, fn_szFormat("wrong key %d in table %s ", _iKey, GetName()));
    if (iIndex < 0 || iIndex >= m_iNumRows)
        return -1;
    ZV_ASSERT(m_dbIsRowSelected[size_t(iIndex)], fn_szFormat("key not selected %d in table %s ", _iKey, GetName()));
    // A key can exist in the parent and still be outside this view; its local index may then be
    // stale, so the flag decides.
    if (!m_dbIsRowSelected[size_t(iIndex)])
        return -1;
    i32x iLocal = m_diGlobalToLocalIndex[size_t(iIndex)];
    return (iLocal >= 0 && iLocal < m_iNumSelectedRows) ? iLocal : -1;
}

i32x DBS_CTableSubset::GetKeyFromIndex(i32x _iRowIndex)
{
    bool bOk = _iRowIndex >= 0 && _iRowIndex < m_iNumSelectedRows && m_poTable;
    ZV_ASSERT(bOk, "can not get key from subset");
    if (!bOk)
        return -1;
    return m_poTable->GetKeyFromIndex(m_diLocalToGlobalIndex[size_t(_iRowIndex)]);
}

// Goes up one level only: if the parent is itself a subset, the result is a row in that subset's
// numbering.
i32x DBS_CTableSubset::GetGlobalIndex(i32x _iRowIndex)
{
    ZV_ASSERT(ui32x(_iRowIndex) < ui32x(m_iNumSelectedRows),
              fn_szFormat("table %s : Not such row (%i)", GetName(), _iRowIndex));
    if (ui32x(_iRowIndex) >= ui32x(m_iNumSelectedRows))
        return -1;
    i32x g = m_diLocalToGlobalIndex[size_t(_iRowIndex)];
    ZV_ASSERT(g >= 0 && g < m_iNumRows, "db internal error");
    return (g >= 0 && g < m_iNumRows) ? g : -1;
}

i32x DBS_CTableSubset::GetIndexFromSorted(i32x _iSorted)
{
    ZV_ASSERT(m_bHasSortMaps, "table is not sorted");
    if (m_iNumSelectedRows <= 0)
        return -1;
    // An index out of range is asserted and logged, then clamped to the nearest end: -3 becomes 0,
    // and 12 in a view of 10 rows becomes 9.
    if (_iSorted < 0 || _iSorted >= m_iNumSelectedRows)
    {
        ZV_ASSERT(false, fn_szFormat("wrong row id (%i) in table %s", _iSorted, GetName()));
        Log::m_fn_poPrintLine("%s", _iSorted < 0 ? "ERROR: OUT OF ARRAY BOUND (i < 0) !" : "ERROR: OUT OF ARRAY BOUND (i >= SIZE) !");
        _iSorted = _iSorted < 0 ? 0 : m_iNumSelectedRows - 1;
    }
    // Never sorted: the local sort order is the selection order.
    if (!m_bHasSortMaps)
        return _iSorted;
    // Goes from local sorted position to parent-wide position, to parent row, to local row. With
    // order map 2, 0, 1 and rows selected in the order 0, 2, position 0 leads to position 0,
    // parent row 2 and local row 1. An entry of -1 fails the unsigned tests and comes out as -1.
    i32x p = m_diLocalSortToGlobalSort[size_t(_iSorted)];
    i32x g = (m_poSortedIndexToIndex && ui32x(p) < ui32x(m_iSizeSortedIndexToIndex)) ? m_poSortedIndexToIndex[p] : p;
    if (ui32x(g) >= ui32x(m_iNumRows) || !m_dbIsRowSelected[size_t(g)])
        return -1;
    return m_diGlobalToLocalIndex[size_t(g)];
}

i32x DBS_CTableSubset::GetSortedFromIndex(i32x _iIndex)
{
    ZV_ASSERT(m_bHasSortMaps, "table is not sorted");
    if (m_iNumSelectedRows <= 0)
        return -1;
    if (_iIndex < 0 || _iIndex >= m_iNumSelectedRows)
    {
        ZV_ASSERT(false, fn_szFormat("wrong row index (%i) in table %s", _iIndex, GetName()));
        Log::m_fn_poPrintLine("%s", _iIndex < 0 ? "ERROR: OUT OF ARRAY BOUND (i < 0) !" : "ERROR: OUT OF ARRAY BOUND (i >= SIZE) !");
        _iIndex = _iIndex < 0 ? 0 : m_iNumSelectedRows - 1;
    }
    if (!m_bHasSortMaps)
        return _iIndex;
    // The inverse path: local row, parent row, parent-wide sorted position, position among the
    // selected rows. Without an order entry the parent row serves as its own position, matching
    // GetIndexFromSorted.
    i32x g = m_diLocalToGlobalIndex[size_t(_iIndex)];
    i32x p = (m_diIndexToSortedIndex && ui32x(g) < ui32x(m_iSizeIndexToSortedIndex)) ? m_diIndexToSortedIndex[g] : g;
    if (ui32x(p) >= ui32x(m_iSizeRow))
        return -1;
    i32x j = m_diGlobalSortToLocalSort[size_t(p)];
    ZV_ASSERT(j >= 0, "db error");
    return j;
}

i32x DBS_CTableSubset::GetRow(i32x _iRow, EROW _eFrom, EROW _eTo)
{
    if (_eFrom == _eTo)
        return _iRow;
    // Keys start at 1, so 0 means no row when a key is asked for; indexes start at 0 and use -1.
    i32x iNone = _eTo == EROW_Key ? 0 : -1;
    if (!m_poTable)
        return iNone;
    i32x iLocal;
    if (_eFrom == EROW_GlobalIndex)
    {
        if (ui32x(_iRow) >= ui32x(m_iNumRows))
            return iNone;
        i32x iKey = m_poTable->GetKeyFromIndex(_iRow);
        if (_eTo == EROW_Key)
            return iKey > 0 ? iKey : 0;
        // A parent row can be converted to its key without being selected, but it has a local
        // index or sorted position only as part of this view.
        if (iKey <= 0 || !m_dbIsRowSelected[size_t(_iRow)])
            return -1;
        iLocal = m_diGlobalToLocalIndex[size_t(_iRow)];
        if (_eTo == EROW_Index)
            return iLocal;
        if (_eTo == EROW_Sort)
            return GetSortedFromIndex(iLocal);
        return 0;
    }
    if (_eFrom == EROW_Key)
        iLocal = GetIndexFromKey(_iRow);
    else if (_eFrom == EROW_Sort)
        iLocal = GetIndexFromSorted(_iRow);
    else
        iLocal = _iRow;
    if (iLocal < 0 || iLocal >= m_iNumSelectedRows)
        return iNone;
    switch (_eTo)
    {
    case EROW_Index:
        return iLocal;
    case EROW_Key:
        return GetKeyFromIndex(iLocal);
    case EROW_Sort:
        return GetSortedFromIndex(iLocal);
    case EROW_GlobalIndex:
        return GetGlobalIndex(iLocal);
    default:
        return 0;
    }
}

i32x DBS_CTableSubset::ToParentRow(i32x _iRow, EROW _eKind, EROW &_reParentKind)
{
    _reParentKind = EROW_Index;
    // A key names the same row at each level, so it goes up unchanged and keeps its kind; the
    // other kinds end as a parent index.
    if (_eKind == EROW_Key)
    {
        _reParentKind = EROW_Key;
        return _iRow;
    }
    if (_eKind == EROW_GlobalIndex)
        return _iRow;
    i32x iLocal = _eKind == EROW_Sort ? GetIndexFromSorted(_iRow) : _iRow;
    ZV_ASSERT(iLocal < m_iNumSelectedRows, "no such row");
    if (iLocal < 0 || iLocal >= m_iNumSelectedRows)
        return -1;
    return m_diLocalToGlobalIndex[size_t(iLocal)];
}

bool DBS_CTableSubset::IsKey(i32x _iKey)
{
    if (!m_poTable || !m_poTable->IsKey(_iKey))
        return false;
    i32x g = m_poTable->GetIndexFromKey(_iKey);
    return ui32x(g) < ui32x(m_iNumRows) && m_dbIsRowSelected[size_t(g)] != 0;
}

bool DBS_CTableSubset::IsRowSelected(i32x _iRow)
{
    ZV_ASSERT(ui32x(_iRow) < ui32x(m_iNumRows), fn_szFormat("table %s : Not such row (%i)", GetName(), _iRow));
    return ui32x(_iRow) < ui32x(m_iNumRows) && m_dbIsRowSelected[size_t(_iRow)] != 0;
}

// ----------------------------------------------------------------------------------------
// Names and columns

const char *DBS_CTableSubset::GetName()
{
    return m_poTable ? m_poTable->GetName() : m_szEmptyName;
}

i32x DBS_CTableSubset::GetTableId()
{
    return m_poTable ? m_poTable->GetTableId() : 0;
}

i32x DBS_CTableSubset::GetColumnId(i32x _iColumnIndex)
{
    i32x iColumn = GetGlobalColumnIndex(_iColumnIndex);
    return (m_poTable && iColumn >= 0) ? m_poTable->GetColumnId(iColumn) : -1;
}

i32x DBS_CTableSubset::GetNumOriginalColumns()
{
    return m_poTable ? m_poTable->GetNumOriginalColumns() : 0;
}

i32x DBS_CTableSubset::GetColumnIndexFromId(i32x _iColumnId)
{
    if (!m_poTable)
        return -1;
    // The parent resolves the id to its own column, which is then searched among the selected
    // ones; a column the view does not show gives -1.
    i32x iParent = m_poTable->GetColumnIndexFromId(_iColumnId);
    for (i32x c = 0; c < m_iNumSelectedColumns; c++)
        if (m_diLocalToGlobalColumn[size_t(c)] == iParent)
            return c;
    return -1;
}

// Asks the parent alone, so it can answer true for a column that GetColumnIndexFromId does not
// find in this view.
bool DBS_CTableSubset::HasColumnId(i32x _iId)
{
    return m_poTable && m_poTable->HasColumnId(_iId);
}

const char *DBS_CTableSubset::GetColumnName(i32x _iColumnIndex)
{
    ZV_ASSERT(m_poTable != nullptr, "no parent table");
    i32x iColumn = (ui32x(_iColumnIndex) < ui32x(m_iNumSelectedColumns)) ? m_diLocalToGlobalColumn[size_t(_iColumnIndex)] : -1;
    ZV_ASSERT(iColumn >= 0, "not such column");
    if (!m_poTable || iColumn < 0)
        return m_szEmptyName;
    return m_poTable->GetColumnName(iColumn);
}

i32x DBS_CTableSubset::GetColumnIndex(const char *_szName, bool _bNoAssert)
{
    ZV_ASSERT(m_poTable != nullptr, "no parent table");
    if (!m_poTable || !_szName)
        return -1;
    for (i32x c = 0; c < m_iNumSelectedColumns; c++)
        if (std::strcmp(m_poTable->GetColumnName(m_diLocalToGlobalColumn[size_t(c)]), _szName) == 0)
            return c;
    // _bNoAssert lets a caller probe for a column that may be missing; the result is -1 either
    // way.
    if (!_bNoAssert)
        ZV_ASSERT(false, fn_szFormat("column not found : %s", _szName));
    return -1;
}

i32x DBS_CTableSubset::GetGlobalColumnIndex(i32x _iColumnIndex)
{
    ZV_ASSERT(ui32x(_iColumnIndex) < ui32x(m_iNumSelectedColumns), "wrong column index");
    return (ui32x(_iColumnIndex) < ui32x(m_iNumSelectedColumns)) ? m_diLocalToGlobalColumn[size_t(_iColumnIndex)] : -1;
}

EDATATYPE DBS_CTableSubset::GetColumnDataType(i32x _iColumnIndex)
{
    ZV_ASSERT(m_poTable != nullptr, "no parent table");
    ZV_ASSERT(_iColumnIndex < m_iNumSelectedColumns, "no such column");
    if (!m_poTable || ui32x(_iColumnIndex) >= ui32x(m_iNumSelectedColumns))
        return EDATATYPE_Unknown;
    return m_poTable->GetColumnDataType(m_diLocalToGlobalColumn[size_t(_iColumnIndex)]);
}

// After asserting, rebinds the view to the table of that name in the source database, and SetTable
// drops the current selection. Nothing changes when the owning database is not a
// DBS_CDatabaseSubset or the name is not found.
void DBS_CTableSubset::SetName(const char *_szName)
{
    ZV_ASSERT(false, "obsolete !!!");
    DBS_CDatabaseSubset *poDatabase = dynamic_cast<DBS_CDatabaseSubset *>(m_poDatabase);
    DBS_CDatabase *poSource = poDatabase ? poDatabase->GetSourceDatabase() : nullptr;
    if (poSource && _szName)
        if (DBS_CTable *poTable = poSource->GetTableByName(_szName))
            SetTable(poTable);
}

// ----------------------------------------------------------------------------------------
// Cells

void DBS_CTableSubset::GetCell(i32x _iColumnIndex, i32x _iRowIndex, DBS_CCell &_roCell)
{
    ZV_ASSERT(ui32x(_iRowIndex) < ui32x(m_iNumSelectedRows), fn_szFormat("table %s : Not such row (%i)", GetName(), _iRowIndex));
    ZV_ASSERT(ui32x(_iColumnIndex) < ui32x(m_iNumSelectedColumns),
              fn_szFormat("table %s : Not such column (%i)", GetName(), _iColumnIndex));
    ZV_ASSERT(m_poTable != nullptr, "parent table is null");
    // The cell is emptied before the tests, so a failed request leaves a null column and row -1
    // instead of the previous contents.
    _roCell.m_poColumn = nullptr;
    _roCell.m_iRowIndex = -1;
    if (!m_poTable || ui32x(_iRowIndex) >= ui32x(m_iNumSelectedRows) ||
        ui32x(_iColumnIndex) >= ui32x(m_iNumSelectedColumns))
        return;
    m_poTable->GetCell(m_diLocalToGlobalColumn[size_t(_iColumnIndex)], m_diLocalToGlobalIndex[size_t(_iRowIndex)],
                       _roCell);
}

// Mixes two numberings: the column is local but the row is the parent's, so rows that are not
// selected can be read too.
void DBS_CTableSubset::GetCellFromIndex(i32x _iColumnIndex, i32x _iRowIndex, DBS_CCell &_roCell)
{
    _roCell.m_poColumn = nullptr;
    _roCell.m_iRowIndex = -1;
    if (!m_poTable || ui32x(_iColumnIndex) >= ui32x(m_iNumSelectedColumns) || ui32x(_iRowIndex) >= ui32x(m_iNumRows))
        return;
    m_poTable->GetCell(m_diLocalToGlobalColumn[size_t(_iColumnIndex)], _iRowIndex, _roCell);
}

void DBS_CTableSubset::GetCellFromKey(i32x _iColumnIndex, i32x _iKey, DBS_CCell &_roCell)
{
    _roCell.m_poColumn = nullptr;
    _roCell.m_iRowIndex = -1;
    if (!m_poTable || ui32x(_iColumnIndex) >= ui32x(m_iNumSelectedColumns))
        return;
    m_poTable->GetCellFromKey(m_diLocalToGlobalColumn[size_t(_iColumnIndex)], _iKey, _roCell);
}

// The row indexes are the parent's and pass through unchanged; only the column is translated. An
// invalid column makes the rows compare as equal.
i32x DBS_CTableSubset::CompareRows(i32x _iColumnIndex, i32x _iRowIndex1, i32x _iRowIndex2)
{
    if (!m_poTable || ui32x(_iColumnIndex) >= ui32x(m_iNumSelectedColumns))
        return 0;
    return m_poTable->CompareRows(m_diLocalToGlobalColumn[size_t(_iColumnIndex)], _iRowIndex1, _iRowIndex2);
}

// ----------------------------------------------------------------------------------------
// Rows through the parent

i32x DBS_CTableSubset::AddRow(EROW _eReturnKind, i32x _iKey)
{
    ZV_ASSERT(m_poTable != nullptr, "no parent table");
    if (!m_poTable)
        return -1;
    // The parent answers a parent row index; the subset answers in its own numbering.
    i32x iParentRow = m_poTable->AddRow(EROW_Index, _iKey);
    // OnRowAdded must have run by now: without the raised m_iNumRows, a row appended at the
    // parent's end would fail this test and be reported as -1.
    if (iParentRow < 0 || iParentRow >= m_iNumRows)
        return -1;
    ZV_ASSERT(m_iNumSelectedRows < m_iNumRows,
              fn_szFormat("database internal error %d<%d in table %s", m_iNumSelectedRows, m_iNumRows, GetName()));
    SelectRow(iParentRow);
    if (!m_dbIsRowSelected[size_t(iParentRow)])
        return -1;
    i32x iLocal = m_diGlobalToLocalIndex[size_t(iParentRow)];
    return _eReturnKind == EROW_Key ? GetKeyFromIndex(iLocal) : iLocal;
}

// The count applies to the parent table, not to the number of selected rows.
void DBS_CTableSubset::SetNumRows(i32x _iNumRows)
{
    ZV_ASSERT(m_poTable != nullptr, "no parent table");
    if (m_poTable)
        m_poTable->SetNumRows(_iNumRows);
}

void DBS_CTableSubset::ResetRow(i32x _iRow, EROW _eKind)
{
    EROW eKind;
    i32x iRow = ToParentRow(_iRow, _eKind, eKind);
    if (m_poTable && (iRow >= 0 || eKind == EROW_Key))
        m_poTable->ResetRow(iRow, eKind);
}

// The row is handed to the parent for deletion but stays selected here until OnParentDeleteNow
// compacts the view.
void DBS_CTableSubset::DeleteRow(i32x _iRow, EROW _eKind)
{
    EROW eKind;
    i32x iRow = ToParentRow(_iRow, _eKind, eKind);
    if (m_poTable && (iRow >= 0 || eKind == EROW_Key))
        m_poTable->DeleteRow(iRow, eKind);
}

bool DBS_CTableSubset::IsRowDeleted(i32x _iRowIndex)
{
    return m_poTable && m_poTable->IsRowDeleted(_iRowIndex);
}

// Only sends the request up. This view is compacted in OnParentDeleteNow, which names the base
// class DeleteNow explicitly because a virtual call would come back here and go up again.
void DBS_CTableSubset::DeleteNow()
{
    if (m_poTable)
        m_poTable->DeleteNow();
}
