// The table that owns data: its columns, the primary key of every row (column 0), the dense
// key -> row map, two-step deletion, and the two diffs that record every change.
#pragma once
#include "databaseserver/DBS_Table.h"
#include "databaseserver/DBS_Diff.h"

class DBS_CDatabaseData;

#define DBS_MPRIMARY_KEY_COLUMN 0
// Keys above this bound are refused: the key map is dense, so one absurd key read from a
// file or received from the network would otherwise allocate gigabytes.
#define DBS_MMAX_KEY (1 << 22)

class DBS_CTableData : public DBS_CTable
{
public:
    explicit DBS_CTableData(DBS_CDatabaseData *_poDatabase);
    ~DBS_CTableData() override;

    const char *GetName() override { return m_szName ? m_szName : m_szEmptyName; }
    i32x GetTableId() override { return m_iTableId; }
    i32x GetColumnId(i32x _iColumnIndex) override;
    i32x GetNumOriginalColumns() override { return m_iNumOriginalColumn; }
    i32x GetColumnIndexFromId(i32x _iColumnId) override;
    bool HasColumnId(i32x _iId) override;
    i32x GetNumColumns() override { return m_iNumColumns; }
    i32x GetNumRows() override { return m_iNumRows; }
    const char *GetColumnName(i32x _iColumnIndex) override;
    i32x GetColumnIndex(const char *_szName, bool _bNoAssert = false) override;
    i32x GetGlobalColumnIndex(i32x _iColumnIndex) override { return _iColumnIndex; }
    EDATATYPE GetColumnDataType(i32x _iColumnIndex) override;
    bool IsKey(i32x _iKey) override
    {
        return _iKey >= 1 && _iKey <= m_iLastKey && m_diKeyToIndex[_iKey] != 0;
    }
    bool IsRowSelected(i32x) override { return true; }
    i32x GetRow(i32x _iRow, EROW _eFrom, EROW _eTo) override;
    DBS_CTableData *GetTableData() override { return this; }
    void GetCell(i32x _iColumnIndex, i32x _iRowIndex, DBS_CCell &_roCell) override;
    void GetCellFromIndex(i32x _iColumnIndex, i32x _iRowIndex, DBS_CCell &_roCell) override
    {
        GetCell(_iColumnIndex, _iRowIndex, _roCell);
    }
    void GetCellFromKey(i32x _iColumnIndex, i32x _iKey, DBS_CCell &_roCell) override;
    i32x CompareRows(i32x _iColumnIndex, i32x _iRowIndex1, i32x _iRowIndex2) override;
    void SetName(const char *_szName) override;
    void SetColumnName(i32x _iColumnIndex, const char *_szName) override;
    void SetColumnDataType(i32x _iColumnIndex, EDATATYPE _eType) override;
    i32x AddRow(EROW _eReturnKind, i32x _iKey) override;
    void SetNumRows(i32x _iNumRows) override;
    void ResetRow(i32x _iRow, EROW _eKind) override;
    void DeleteRow(i32x _iRow, EROW _eKind) override;
    bool IsRowDeleted(i32x _iRowIndex) override;
    void DeleteNow() override;
    void DeleteAllRows() override;
    i32x GetIndexFromKey(i32x _iKey) override
    {
        if (_iKey >= 1 && _iKey <= m_iLastKey && m_diKeyToIndex[_iKey] != 0)
            return m_diKeyToIndex[_iKey] - 1;
        return GetIndexFromKeySlow(_iKey);
    }
    i32x GetKeyFromIndex(i32x _iRowIndex) override;
    i32x GetGlobalIndex(i32x _iRowIndex) override { return _iRowIndex; }

    void AllocateColumns(i32x _iNumColumns);
    void SetNumOriginalColumns(i32x _iNumOriginalColumns);
    void SetColumnId(i32x _iColumnIndex, i32x _iId);
    void SetTableId(i32x _iId) { m_iTableId = _iId; }
    i32x GetLastKey() const { return m_iLastKey; }
    i32x GetNumKeys() const { return m_iNumKeys; }
    i32x GetNumRowsToBeDeleted() const { return m_iNumRowsToBeDeleted; }
    void BuildKeyIndex();
    void OnCellModified(i32x _iColumnIndex, i32x _iRowIndex);
    i32x AddAndCopyRow(DBS_CTable *_poSource, i32x _iSourceRowIndex, i32x _iKey);

    // Direct column access (no assertion beyond the bound check): nullptr when out of range.
    DBS_CColumn *GetColumn(i32x _iColumnIndex) const
    {
        return ui32x(_iColumnIndex) < ui32x(m_iNumColumns) ? m_dpoColumns[_iColumnIndex] : nullptr;
    }
    void *GetDataPointer(i32x _iColumnIndex);
    void AllocatePool(i32x _iColumnIndex, i32x _iBytes);
    void ComputePositions(i32x _iColumnIndex);
    void ClearData();
    // Reload support: this table's data is cleared and replaced by the rows and keys of a
    // table of the same schema, which is left empty.
    void TakeDataFrom(DBS_CTableData &_roSource);
    // Tells the child subsets that the rows were reloaded from a file.
    void OnReloaded() { CallChildren(&DBS_CTable::OnParentReloaded); }

    // Diff entry points; selector 0 = synchronisation diff, 1 = delta diff.
    void BeginDiff(i32x _iSelector);
    bool HasDiffChanges(i32x _iSelector);
    void CommitDiff(i32x _iSelector);
    void SaveDiff(Chk_CSave &_roSave, i32x _iSelector);
    // _llInputLimit bounds the bytes the diff may claim (the size of the input it comes from).
    void ApplyDiff(Chk_CLoad &_roLoad, i32x _iSelector, i64x _llInputLimit = 0x7FFFFFFF);
    void ApplyDiff(DBS_CBoundedRead &_roRead, i32x _iSelector);
    DBS_CTableDiff *GetDiff(i32x _iSelector);

    char *GetScratchBuffer() { return m_szBuffer; }
    DBS_CDatabaseData *GetDatabaseData() const { return m_poDatabaseData; }

    static const i32x s_iBufferSize = 256;

private:
    i32x GetIndexFromKeySlow(i32x _iKey);
    i32x ClampColumn(i32x _iColumnIndex);
    void GrowKeyMap(i32x _iMinSize);
    void RecordAdd(i32x _iKey, bool _bChosen);
    void RecordDelete(i32x _iKey);

    DBS_CDatabaseData *m_poDatabaseData;
    char m_szBuffer[s_iBufferSize];
    char *m_szName = nullptr;
    ui32x m_uiNameCapacity = 0;
    i32x m_iNumColumns = 0;
    DBS_CColumn **m_dpoColumns = nullptr;
    i32x *m_diKeyToIndex = nullptr;
    i32x m_iSizeKey = 0;
    i32x m_iLastKey = 0;
    i32x m_iNumKeys = 0;
    i32x m_iNumRowsToBeDeleted = 0;
    i32x m_iFreeKeyHint = 1; // every key below it is in use
    DBS_CTableDiff m_oSyncDiff;
    DBS_CTableDiff m_oDeltaDiff;
    i32x m_iNumOriginalColumn = 0;
    i32x *m_diColumnIdToIndex = nullptr;
    i32x m_iTableId = 0;
    i32x *m_diColumnIndexToId = nullptr;
};
