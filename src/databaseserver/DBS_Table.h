// The table interface shared by data tables and table subsets: row-kind conversion, the
// sorted order kept beside the storage order, the per-row count array and child subsets.
#pragma once
#include "databaseserver/DBS_Column.h"

class DBS_CDatabase;
class DBS_CTableData;

// Sort predicate over two row indexes of the table being sorted: true when row a goes
// before row b. It reads the table (or accessor) being sorted from a process-wide slot.
typedef bool (*DBS_FnCompareRows)(i32x _iRowA, i32x _iRowB);

class DBS_CTable
{
public:
    explicit DBS_CTable(DBS_CDatabase *_poDatabase);
    virtual ~DBS_CTable();
    DBS_CTable(const DBS_CTable &) = delete;
    DBS_CTable &operator=(const DBS_CTable &) = delete;

    virtual const char *GetName() = 0;
    virtual i32x GetTableId() = 0;
    virtual i32x GetColumnId(i32x _iColumnIndex) = 0;
    virtual i32x GetNumOriginalColumns() = 0;
    virtual i32x GetColumnIndexFromId(i32x _iColumnId) = 0;
    virtual bool HasColumnId(i32x _iId) = 0;
    virtual i32x GetNumColumns() = 0;
    virtual i32x GetNumRows() = 0;
    virtual const char *GetColumnName(i32x _iColumnIndex) = 0;
    virtual i32x GetColumnIndex(const char *_szName, bool _bNoAssert = false) = 0;
    virtual i32x GetGlobalColumnIndex(i32x _iColumnIndex) = 0;
    virtual EDATATYPE GetColumnDataType(i32x _iColumnIndex) = 0;
    virtual bool IsKey(i32x _iKey) = 0;
    virtual bool IsRowSelected(i32x _iRow) = 0;
    virtual i32x GetRow(i32x _iRow, EROW _eFrom, EROW _eTo) = 0;
    virtual DBS_CTableData *GetTableData() = 0;
    virtual void GetCell(i32x _iColumnIndex, i32x _iRowIndex, DBS_CCell &_roCell) = 0;
    virtual void GetCellFromIndex(i32x _iColumnIndex, i32x _iRowIndex, DBS_CCell &_roCell) = 0;
    virtual void GetCellFromKey(i32x _iColumnIndex, i32x _iKey, DBS_CCell &_roCell) = 0;
    virtual i32x CompareRows(i32x _iColumnIndex, i32x _iRowIndex1, i32x _iRowIndex2) = 0;
    virtual void SetName(const char *_szName) = 0;
    virtual void SetColumnName(i32x _iColumnIndex, const char *_szName) = 0;
    virtual void SetColumnDataType(i32x _iColumnIndex, EDATATYPE _eType) = 0;
    virtual i32x AddRow(EROW _eReturnKind, i32x _iKey) = 0;
    virtual i32x AddRowWithKey(i32x _iKey) { return AddRow(EROW_Index, _iKey); }
    // Extends the order maps and the count array for the new last row, tells the children.
    virtual void OnRowAdded();
    virtual void SetNumRows(i32x _iNumRows) = 0;
    virtual void ResetRow(i32x _iRow, EROW _eKind) = 0;
    virtual void DeleteRow(i32x _iRow, EROW _eKind) = 0;
    virtual bool IsRowDeleted(i32x _iRowIndex) = 0;
    // Base purge: renumbers the order maps and the count array over m_iNumRows rows
    // using IsRowDeleted; the data table then compacts its columns.
    virtual void DeleteNow();
    virtual void DeleteAllRows();
    virtual void Sort(DBS_FnCompareRows _pfnCompare, i32x _iDirection);
    virtual i32x GetIndexFromKey(i32x _iKey) = 0;
    virtual i32x GetKeyFromIndex(i32x _iRowIndex) = 0;
    virtual i32x GetIndexFromSorted(i32x _iSorted);
    virtual i32x GetSortedFromIndex(i32x _iIndex);
    virtual i32x GetGlobalIndex(i32x _iRowIndex) = 0;

    // Notifications a data table sends to its child subsets (defaults do nothing): before
    // it purges deleted rows, when its data was reloaded from a file, when it is destroyed.
    virtual void OnParentDeleteNow() {}
    virtual void OnParentReloaded() {}
    virtual void OnParentDestroyed() {}

    void SortByColumn(i32x _iColumnIndex, i32x _iDirection);
    void SortByName(const char *_szColumnName, i32x _iDirection);
    i32x GetSortDirection() const { return m_iSortDirection; }
    i32x GetSortColumn() const { return m_iSortColumn; }

    void ResetCount();
    i32x GetCount(i32x _iRow, EROW _eKind);
    i32x IncrementCount(i32x _iRow, EROW _eKind);

    void AddChild(DBS_CTable *_poChild);
    void RemoveChild(DBS_CTable *_poChild);
    i32x GetNumChildren() const { return m_iNumChildren; }

    DBS_CDatabase *GetDatabase() const { return m_poDatabase; }

    // The table being sorted, read by sort predicates (sorts do not nest).
    static DBS_CTable *s_poSortedTable;

    // Row-order state; accessors and subsets read these arrays directly.
    DBS_CDatabase *m_poDatabase;
    char m_szEmptyName[4] = {0, 0, 0, 0};
    i32x m_iNumRows = 0;
    i32x *m_diCount = nullptr;
    i32x m_iSizeCount = 0;
    i32x m_iSortColumn = 0;
    i32x m_iSortDirection = 0;
    i32x *m_poSortedIndexToIndex = nullptr; // sorted position -> row index
    i32x m_iSizeSortedIndexToIndex = 0;
    i32x *m_diIndexToSortedIndex = nullptr; // row index -> sorted position
    i32x m_iSizeIndexToSortedIndex = 0;

protected:
    // Drops the order maps and the count array (used when a table's data is cleared).
    void FreeOrderMaps();
    void CallChildren(void (DBS_CTable::*_pfnNotify)());
    i32x RowToIndexForCount(i32x _iRow, EROW _eKind);

    i32x m_iNumChildren = 0;
    i32x m_iNumChildSlots = 0;
    DBS_CTable **m_dpoChildren = nullptr;
};
