// One typed column of a database table (int, float, text, int list, float list) stored as
// flat per-row arrays plus one pool for texts and lists, and the cell reference DBS_CCell.
#pragma once
#include "platform/Types.h"

class DBS_CDatabase;
class DBS_CTableData;
class DBS_CColumn;

// Cell types; the numbers are also the type codes of the database files.
enum EDATATYPE : i32x
{
    EDATATYPE_Int = 0,
    EDATATYPE_Float = 1,
    EDATATYPE_String = 2,
    EDATATYPE_ListFloat = 10,
    EDATATYPE_ListInt = 11,
    EDATATYPE_Unknown = 666
};

// Row addressing kinds; 4 to 7 are accessor aggregates that tables read as EROW_Index.
enum EROW : i32x
{
    EROW_Index = 0,
    EROW_Key = 1,
    EROW_Sort = 2,
    EROW_GlobalIndex = 3,
    EROW_Sum = 4,
    EROW_Max = 5,
    EROW_Min = 6,
    EROW_Average = 7,
    EROW_Last = 7
};

// Growth rule shared by per-row arrays, key maps and key status arrays.
inline i32x DBS_fn_iGrowSize(i32x _iOld)
{
    i32x iNew = _iOld * 2;
    return iNew < 32 ? 32 : iNew;
}

// The address of one cell: a column and a row index (-1: no row). Reads of a cell without
// column or row give 0, 0.0, "" or size 0; writes are ignored.
class DBS_CCell
{
public:
    DBS_CColumn *m_poColumn = nullptr;
    i32x m_iRowIndex = -1;

    static char s_szEmpty[1];

    bool IsValid() const { return m_poColumn != nullptr && m_iRowIndex >= 0; }
    void Reset();

    i32x iGet() const;
    f32x fGet() const;
    const char *szGet() const;
    i32x GetListSize() const;
    i32x iListGet(i32x _iElement) const;
    f32x fListGet(i32x _iElement) const;

    bool CopyFrom(const DBS_CCell &_roSource);
    bool iSet(i32x _iValue);
    bool fSet(f32x _fValue);
    bool szSet(const char *_szValue);
    bool SetListSize(i32x _iSize);
    bool iListSet(i32x _iElement, i32x _iValue);
    bool fListSet(i32x _iElement, f32x _fValue);
};

class DBS_CColumn
{
public:
    DBS_CColumn(DBS_CDatabase *_poDatabase, DBS_CTableData *_poTable);
    ~DBS_CColumn();
    DBS_CColumn(const DBS_CColumn &) = delete;
    DBS_CColumn &operator=(const DBS_CColumn &) = delete;

    void SetName(const char *_szColumnName);
    const char *GetName() const { return m_szColumnName ? m_szColumnName : m_szEmpty; }
    void SetIndex(i32x _iIndex) { m_iIndex = _iIndex; }
    i32x GetIndex() const { return m_iIndex; }
    void SetDataType(EDATATYPE _eType);
    EDATATYPE GetDataType() const { return m_eDataType; }
    bool IsLocal() const { return m_bLocal; }
    DBS_CTableData *GetTable() const { return m_poTable; }

    void Allocate(i32x _iNumRows);
    void AddRow();
    void SetNumRows(i32x _iNumRows);
    i32x GetNumRows() const { return m_iNumRows; }
    // Value array (Int, Float) or size array (String and lists), for the loader.
    void *GetDataPointer();
    void AllocatePool(i32x _iBytes);
    void ComputePositions();
    // Sum of the row sizes; the loader checks it against the pool it read.
    i64x GetTotalSize() const;
    i32x GetPoolSize() const { return m_iPoolUsed; }
    void *GetPoolPointer();
    // Every row's slot lies inside the pool and every text ends with its zero (loader check).
    bool IsConsistent() const;
    // Exchanges rows and pools with a column of the same type (name, type and index stay).
    void SwapStorage(DBS_CColumn &_roOther);

    i32x GetInt(i32x _iRowIndex) const
    {
        if (m_eDataType == EDATATYPE_Int && ui32x(_iRowIndex) < ui32x(m_iNumRows))
            return m_diValues[_iRowIndex];
        return GetIntSlow(_iRowIndex);
    }
    f32x GetFloat(i32x _iRowIndex) const
    {
        if (m_eDataType == EDATATYPE_Float && ui32x(_iRowIndex) < ui32x(m_iNumRows))
            return m_dfValues[_iRowIndex];
        return GetFloatSlow(_iRowIndex);
    }
    const char *GetString(i32x _iRowIndex) const;
    i32x GetListSize(i32x _iRowIndex) const;
    i32x GetListInt(i32x _iRowIndex, i32x _iListIndex) const;
    f32x GetListFloat(i32x _iRowIndex, i32x _iListIndex) const;

    // Setters return false when nothing could be stored (wrong type, missing row).
    bool SetInt(i32x _iRowIndex, i32x _iData, bool _bNoRecord);
    bool SetFloat(i32x _iRowIndex, f32x _fData, bool _bNoRecord);
    bool SetString(i32x _iRowIndex, const char *_szData, bool _bNoRecord);
    bool SetListSize(i32x _iRowIndex, i32x _iSize, bool _bNoRecord);
    bool SetListInt(i32x _iRowIndex, i32x _iListIndex, i32x _iData, bool _bNoRecord);
    bool SetListFloat(i32x _iRowIndex, i32x _iListIndex, f32x _fData, bool _bNoRecord);
    bool CopyFromCell(i32x _iRowIndex, const DBS_CCell &_roCell, bool _bNoRecord);
    // Resets a row to 0, 0.0, "" or all list elements 0 (list size kept).
    bool ClearRow(i32x _iRowIndex, bool _bNoRecord);

    i32x CompareRows(i32x _iRowIndex1, i32x _iRowIndex2) const;
    // Purge support: row _iFrom's value (or pool slot) becomes row _iTo's, nothing recorded.
    void MoveRow(i32x _iFrom, i32x _iTo);
    void Clear();

private:
    i32x GetIntSlow(i32x _iRowIndex) const;
    f32x GetFloatSlow(i32x _iRowIndex) const;
    bool IsVariable() const
    {
        return m_eDataType == EDATATYPE_String || m_eDataType == EDATATYPE_ListInt ||
               m_eDataType == EDATATYPE_ListFloat;
    }
    i32x ClampRow(i32x _iRowIndex) const;
    bool Record(i32x _iRowIndex, bool _bNoRecord);
    bool ResizeSlot(i32x _iRowIndex, i32x _iSize);
    void FreeArrays();
    const char *GetTableName() const;

    DBS_CDatabase *m_poDatabase;
    DBS_CTableData *m_poTable;
    char *m_szColumnName = nullptr;
    ui32x m_uiNameCapacity = 0;
    i32x m_iIndex = -1;
    char m_szEmpty[1] = {0};
    EDATATYPE m_eDataType = EDATATYPE_Unknown;
    i32x m_iNumRows = 0;
    i32x m_iNumAllocatedRows = 0;
    f32x *m_dfValues = nullptr;
    i32x *m_diValues = nullptr;
    i32x *m_diPositions = nullptr;
    i32x *m_diSizes = nullptr;
    i32x m_iPoolAllocated = 0; // elements
    i32x m_iPoolUsed = 0;      // elements
    char *m_szVariableValues = nullptr;
    i32x *m_diListInt = nullptr;
    f32x *m_dfListFloat = nullptr;
    bool m_bLocal = false;
};
