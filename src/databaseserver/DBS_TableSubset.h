// Table subsets: a view on one data table showing selected columns and rows in selection
// order, with a sort order of its own; every cell access is mapped to the parent table.
#pragma once
#include "databaseserver/DBS_Table.h"
#include <vector>

// Numbers its own rows and columns from 0 and translates them to the parent through flags and maps
// sized to the parent's rows and columns. Data is read and changed through the parent, which
// SetTable must bind before use. The parent reports new, purged or reloaded rows and its own
// destruction through the On... overrides, and these keep the maps in step.
class DBS_CTableSubset : public DBS_CTable
{
public:
    explicit DBS_CTableSubset(DBS_CDatabase *_poDatabase);
    ~DBS_CTableSubset() override;

    const char *GetName() override;
    i32x GetTableId() override;
    i32x GetColumnId(i32x _iColumnIndex) override;
    i32x GetNumOriginalColumns() override;
    i32x GetColumnIndexFromId(i32x _iColumnId) override;
    bool HasColumnId(i32x _iId) override;
    i32x GetNumColumns() override { return m_iNumSelectedColumns; }
    // The inherited m_iNumRows holds the parent's row count here, so the size of the view comes
    // from m_iNumSelectedRows.
    i32x GetNumRows() override { return m_iNumSelectedRows; }
    const char *GetColumnName(i32x _iColumnIndex) override;
    i32x GetColumnIndex(const char *_szName, bool _bNoAssert = false) override;
    i32x GetGlobalColumnIndex(i32x _iColumnIndex) override;
    EDATATYPE GetColumnDataType(i32x _iColumnIndex) override;
    bool IsKey(i32x _iKey) override;
    bool IsRowSelected(i32x _iRow) override;
    i32x GetRow(i32x _iRow, EROW _eFrom, EROW _eTo) override;
    DBS_CTableData *GetTableData() override { return m_poTableData; }
    void GetCell(i32x _iColumnIndex, i32x _iRowIndex, DBS_CCell &_roCell) override;
    void GetCellFromIndex(i32x _iColumnIndex, i32x _iRowIndex, DBS_CCell &_roCell) override;
    void GetCellFromKey(i32x _iColumnIndex, i32x _iKey, DBS_CCell &_roCell) override;
    i32x CompareRows(i32x _iColumnIndex, i32x _iRowIndex1, i32x _iRowIndex2) override;
    void SetName(const char *_szName) override;
    void SetColumnName(i32x, const char *) override {}
    void SetColumnDataType(i32x, EDATATYPE) override {}
    i32x AddRow(EROW _eReturnKind, i32x _iKey) override;
    void OnRowAdded() override;
    void SetNumRows(i32x _iNumRows) override;
    void ResetRow(i32x _iRow, EROW _eKind) override;
    void DeleteRow(i32x _iRow, EROW _eKind) override;
    bool IsRowDeleted(i32x _iRowIndex) override;
    void DeleteNow() override;
    void Sort(DBS_FnCompareRows _pfnCompare, i32x _iDirection) override;
    i32x GetIndexFromKey(i32x _iKey) override;
    i32x GetKeyFromIndex(i32x _iRowIndex) override;
    i32x GetIndexFromSorted(i32x _iSorted) override;
    i32x GetSortedFromIndex(i32x _iIndex) override;
    i32x GetGlobalIndex(i32x _iRowIndex) override;
    void OnParentDeleteNow() override;
    // Old row indexes mean nothing after a reload, so the selection is dropped, except that a view
    // showing every row selects every row again.
    void OnParentReloaded() override { Clear(true); }
    void OnParentDestroyed() override;

    void SetTable(DBS_CTable *_poTable);
    DBS_CTable *GetParent() const { return m_poTable; }
    void SelectColumn(i32x _iColumnIndex);
    i32x SelectColumnById(i32x _iColumnId);
    void SelectAllColumns();
    void SelectColumns(const char *_szColumns);
    void SelectRow(i32x _iRowIndex);
    void SelectAllRows();
    void Clear(bool _bReselectAll);
    void BuildSortMaps();
    bool HasSortMaps() const { return m_bHasSortMaps; }
    i32x GetNumSelectedRows() const { return m_iNumSelectedRows; }

private:
    void GrowRows(i32x _iSize);
    // Parent row of a row given in a kind of this subset (-1 when none).
    i32x ToParentRow(i32x _iRow, EROW _eKind, EROW &_reParentKind);
    void RebuildIndexMaps();
    void AppendToSortOrder(i32x _iParentRow);

    // Not owned; null before SetTable and after OnParentDestroyed.
    DBS_CTable *m_poTable = nullptr;
    DBS_CTableData *m_poTableData = nullptr;
    // Common size of the per-row vectors, at least the parent's row count.
    i32x m_iSizeRow = 0;
    // 0 or 1 per parent row; an entry of m_diGlobalToLocalIndex is valid only where this is 1.
    std::vector<i32x> m_dbIsRowSelected;
    // Valid below m_iNumSelectedRows; entries above may be old.
    std::vector<i32x> m_diLocalToGlobalIndex;
    std::vector<i32x> m_diGlobalToLocalIndex;
    i32x m_iNumSelectedRows = 0;
    // Columns of the parent, selected or not.
    i32x m_iNumColumns = 0;
    std::vector<i32x> m_dbIsColumnSelected;
    std::vector<i32x> m_diLocalToGlobalColumn;
    i32x m_iNumSelectedColumns = 0;
    bool m_bHasSortMaps = false;
    // Both sort maps link positions, not rows: a place in the sorted view and a place in the
    // sorted order of the whole parent.
    std::vector<i32x> m_diLocalSortToGlobalSort;
    std::vector<i32x> m_diGlobalSortToLocalSort;
};
