// Accessors ("joins"): a resolved path of up to 32 table/column steps through foreign keys,
// read and written from a row of its base table, with aggregates, finds, sorts and counts.
#pragma once
#include "databaseserver/DBS_Table.h"

class DBS_CDatabase;

#define DBS_ACCESSOR_DESC 255
#define DBS_MAX_JOIN 32
#define DBS_WHOLE_TABLE 0xFF

struct DBS_SJoinItem
{
    const char *m_szTableName = nullptr;  // borrowed from the table
    const char *m_szColumnName = nullptr; // borrowed; none for a whole-table step
    i32x m_iJoinId = 0;
    DBS_CTable *m_poTable = nullptr;
    i32x m_iColumnIndex = -1;
};

class DBS_CAccessor
{
public:
    DBS_CAccessor(DBS_CDatabase *_poDatabase, const char *_szDesc);
    explicit DBS_CAccessor(DBS_CDatabase *_poDatabase, i32x _iId1 = 0, i32x _iId2 = 0, i32x _iId3 = 0,
                           i32x _iId4 = 0, i32x _iId5 = 0, i32x _iId6 = 0, i32x _iId7 = 0, i32x _iId8 = 0);
    DBS_CAccessor(const DBS_CAccessor &_roOther);
    DBS_CAccessor &operator=(const DBS_CAccessor &_roOther);
    ~DBS_CAccessor() = default;

    // Path building.
    void Reset();
    void SetJoins(i32x _iId1, i32x _iId2 = 0, i32x _iId3 = 0, i32x _iId4 = 0, i32x _iId5 = 0, i32x _iId6 = 0,
                  i32x _iId7 = 0, i32x _iId8 = 0);
    void SetDesc(const char *_szDesc);
    void AddJoin(i32x _iJoinId);
    void SetDatabase(DBS_CDatabase *_poDatabase);
    DBS_CDatabase *GetDatabase() const { return m_poDatabase; }

    // The path.
    i32x GetLength() const { return m_iNumJoin; }
    const char *GetDesc() const { return m_szDesc; }
    const char *GetDataDesc() const;
    EDATATYPE GetDataType() const;
    const char *GetTableName(i32x _iIndex) const;
    i32x GetJoinId(i32x _iIndex) const;
    DBS_CTable *GetLastTable() const;
    DBS_CTable *GetBaseTable() const { return m_iNumJoin > 0 ? m_doItem[0].m_poTable : nullptr; }
    i32x GetNumRows() const;
    i32x GetRow(i32x _iRow, EROW _eFrom, EROW _eTo) const;
    i32x GetSortDirection() const;
    bool IsKey(i32x _iKey) const;
    bool IsThroughList() const { return m_bThroughList; }
    void SetListIndex(i32x _iListIndex) { m_iListIndex = _iListIndex; }
    i32x GetListIndex() const { return m_iListIndex; }

    // Values read and written at the end of the path, from (kind, row) of the base table.
    i32x iGet(EROW _eKind, i32x _iRow);
    f32x fGet(EROW _eKind, i32x _iRow);
    const char *szGet(EROW _eKind, i32x _iRow);
    i32x GetListSize(EROW _eKind, i32x _iRow);
    i32x iListGet(EROW _eKind, i32x _iRow, i32x _iElement);
    f32x fListGet(EROW _eKind, i32x _iRow, i32x _iElement);
    bool iSet(EROW _eKind, i32x _iRow, i32x _iValue);
    bool fSet(EROW _eKind, i32x _iRow, f32x _fValue);
    bool szSet(EROW _eKind, i32x _iRow, const char *_szValue);
    bool iAdd(EROW _eKind, i32x _iRow, i32x _iDelta);
    bool fAdd(EROW _eKind, i32x _iRow, f32x _fDelta);
    bool SetListSize(EROW _eKind, i32x _iRow, i32x _iSize);
    bool iListSet(EROW _eKind, i32x _iRow, i32x _iElement, i32x _iValue);
    bool fListSet(EROW _eKind, i32x _iRow, i32x _iElement, f32x _fValue);
    i32x iSetAllRows(i32x _iValue);
    i32x fSetAllRows(f32x _fValue);
    i32x szSetAllRows(const char *_szValue);
    i32x iFind(EROW _eReturnKind, i32x _iValue);
    i32x fFind(EROW _eReturnKind, f32x _fValue);
    i32x szFind(EROW _eReturnKind, const char *_szValue);
    i32x GetTargetRow(i32x _iRow, EROW _eKind, EROW _eReturnKind);
    i32x GetThroughListSize(EROW _eKind, i32x _iRow);
    // The walk: the cell reached from (row, kind) in _roCell, or null when it stopped at a
    // list with no element chosen.
    DBS_CCell *GetCell(i32x _iRow, EROW _eKind, DBS_CCell &_roCell);
    const DBS_CCell &GetCurrentCell() const { return m_oCell; }

    // Rows of a one-step path's table.
    i32x AddRow(EROW _eReturnKind, i32x _iKey);
    i32x AddRowEx(i32x _iKey) { return AddRow(EROW_Index, _iKey); }
    void DeleteRow(i32x _iRow, EROW _eKind);
    void DeleteNow();
    void DeleteAllRows();
    bool CopyRow(DBS_CAccessor *_poSrcAccessor, EROW _eSrcKind, i32x _iSrcRow, EROW _eDstKind, i32x _iDstRow);
    i32x AddAndCopyRow(DBS_CAccessor *_poSrcAccessor, EROW _eSrcKind, i32x _iSrcRow, i32x _iKey);

    // Ordering and counting.
    void Sort(i32x _iDirection);
    i32x Count();
    i32x GetCount(i32x _iRow, EROW _eKind);
    i32x Copy(i32x _iMode, i32x _iOffset);

private:
    // The walk; also gives the key reached in the last table (0 when none).
    DBS_CCell *Walk(i32x _iRow, EROW _eKind, DBS_CCell &_roCell, i32x &_riLastKey);
    bool LastStepHasColumn() const { return m_iNumJoin > 0 && m_doItem[m_iNumJoin - 1].m_iColumnIndex >= 0; }
    DBS_CCell *ValueCell(EROW _eKind, i32x _iRow);
    void ResolveItem(DBS_SJoinItem &_roItem);
    bool AppendDesc(const DBS_SJoinItem &_roItem, bool _bFirst);
    bool CheckOneTable(const char *_szWhat);
    template <typename T, typename F> T Aggregate(EROW _eKind, F _fnRead);
    static bool s_fn_bCompareRows(i32x _iRowA, i32x _iRowB);

    DBS_CDatabase *m_poDatabase = nullptr;
    DBS_SJoinItem m_doItem[DBS_MAX_JOIN];
    i32x m_iNumJoin = 0;
    DBS_CCell m_oCell;
    i32x m_iSortDirection = 0;
    char m_szDesc[DBS_ACCESSOR_DESC] = {0};
    i32x m_iListIndex = 0;
    bool m_bThroughList = false;

    // The accessor whose Sort is running (sorts do not nest).
    static DBS_CAccessor *s_poSortedAccessor;
};
