// Accessors: path building from packed ids or dotted descriptions, the walk through foreign
// keys, typed reads and writes, aggregates, finds, sorting, counting and row copies.
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_TableData.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <cstring>
#include <type_traits>

// Reads and writes table cells through a path of steps, each naming a table and usually a column
// whose value is the key into the next step's table. SetJoins and SetDesc build the path, and Walk
// follows it from a row of the first table to a cell of the last; the value, find, count and
// target methods rest on that walk. Most of them share the scratch cell m_oCell, so a result lasts
// until the next call. Sort publishes the accessor in this static because its row predicate is a
// plain function without a context argument.
DBS_CAccessor *DBS_CAccessor::s_poSortedAccessor = nullptr;

// ----------------------------------------------------------------------------------------
// Construction and path

DBS_CAccessor::DBS_CAccessor(DBS_CDatabase *_poDatabase, const char *_szDesc) : m_poDatabase(_poDatabase)
{
    if (_szDesc)
        SetDesc(_szDesc);
}

DBS_CAccessor::DBS_CAccessor(DBS_CDatabase *_poDatabase, i32x _iId1, i32x _iId2, i32x _iId3, i32x _iId4,
                             i32x _iId5, i32x _iId6, i32x _iId7, i32x _iId8)
    : m_poDatabase(_poDatabase)
{
    SetJoins(_iId1, _iId2, _iId3, _iId4, _iId5, _iId6, _iId7, _iId8);
}

DBS_CAccessor::DBS_CAccessor(const DBS_CAccessor &_roOther)
{
    *this = _roOther;
    // The scratch cell describes the last walk of one accessor and is not part of the path, so a
    // copy starts with an empty one; assignment leaves it alone too.
    m_oCell = DBS_CCell();
}

DBS_CAccessor &DBS_CAccessor::operator=(const DBS_CAccessor &_roOther)
{
    // Self-assignment must stop here, since memcpy may not be given overlapping memory.
    if (this == &_roOther)
        return *this;
    m_poDatabase = _roOther.m_poDatabase;
    // Just the steps in use are copied. Older entries beyond the new count may remain, but readers
    // stop at m_iNumJoin and AddJoin clears a slot before filling it.
    m_iNumJoin = _roOther.m_iNumJoin;
    for (i32x i = 0; i < m_iNumJoin; i++)
        m_doItem[i] = _roOther.m_doItem[i];
    std::memcpy(m_szDesc, _roOther.m_szDesc, sizeof(m_szDesc));
    m_iSortDirection = _roOther.m_iSortDirection;
    m_iListIndex = _roOther.m_iListIndex;
    m_bThroughList = _roOther.m_bThroughList;
    return *this;
}

// Empties the path but keeps the database, so the accessor can be given a new path straight away.
void DBS_CAccessor::Reset()
{
    for (i32x i = 0; i < m_iNumJoin; i++)
        m_doItem[i] = DBS_SJoinItem();
    m_iNumJoin = 0;
    m_szDesc[0] = 0;
    m_iSortDirection = 0;
    m_iListIndex = 0;
    m_bThroughList = false;
}

void DBS_CAccessor::SetJoins(i32x _iId1, i32x _iId2, i32x _iId3, i32x _iId4, i32x _iId5, i32x _iId6, i32x _iId7,
                             i32x _iId8)
{
    Reset();
    const i32x a_iIds[8] = {_iId1, _iId2, _iId3, _iId4, _iId5, _iId6, _iId7, _iId8};
    // The first zero ends the list, so ids after a zero are ignored.
    for (i32x i = 0; i < 8 && a_iIds[i] != 0; i++)
    {
        // The flag has to be settled before the next step is added, while the last stored step is
        // still the one whose column leads onwards.
        if (i > 0 && m_poDatabase && m_iNumJoin > 0)
        {
            const DBS_SJoinItem &roPrevious = m_doItem[m_iNumJoin - 1];
            if (roPrevious.m_poTable && roPrevious.m_iColumnIndex >= 0 &&
                roPrevious.m_poTable->GetColumnDataType(roPrevious.m_iColumnIndex) == EDATATYPE_ListInt)
                m_bThroughList = true;
        }
        AddJoin(a_iIds[i]);
    }
}

// Replaces the path with the one described by the text. Whatever fails on the way, be it length,
// database, a name or the number of steps, leaves an empty path rather than a partial one.
void DBS_CAccessor::SetDesc(const char *_szDesc)
{
    Reset();
    if (!_szDesc)
        return;
    size_t uiLength = std::strlen(_szDesc);
    ZV_ASSERT(uiLength < DBS_ACCESSOR_DESC,
              fn_szFormat("DBS_ACCESSOR_DESC too small (%d>%d)", i32x(uiLength), DBS_ACCESSOR_DESC));
    // A length equal to the limit is refused as well, because the terminating zero needs the last
    // byte.
    if (uiLength >= DBS_ACCESSOR_DESC)
        return;
    ZV_ASSERT(m_poDatabase != nullptr, fn_szFormat("no database in %s", _szDesc));
    if (!m_poDatabase)
        return;
    // Splitting writes zeros over the dots, so it works on a private copy and leaves the caller's
    // text whole.
    char szText[DBS_ACCESSOR_DESC];
    std::memcpy(szText, _szDesc, uiLength + 1);

    // Tokens alternate table and column; runs of dots are one separator.
    char *a_szTokens[DBS_ACCESSOR_DESC];
    i32x iNumTokens = 0;
    char *pc = szText;
    while (*pc)
    {
        // Clearing the dots also ends the token before them: "A..B" and "A.B" both give "A" and
        // "B", and leading dots are skipped.
        while (*pc == '.')
            *pc++ = 0;
        if (!*pc)
            break;
        // Each token takes at least one character and the text is shorter than DBS_ACCESSOR_DESC,
        // so this array cannot overflow.
        a_szTokens[iNumTokens++] = pc;
        while (*pc && *pc != '.')
            pc++;
    }
    for (i32x t = 0; t < iNumTokens; t += 2)
    {
        DBS_CTable *poTable = m_poDatabase->GetTableByName(a_szTokens[t]);
        ZV_ASSERT(poTable != nullptr, fn_szFormat("table %s not found in %s", a_szTokens[t], _szDesc));
        if (!poTable)
        {
            // An unknown name leaves no half-resolved path behind.
            Reset();
            return;
        }
        // With an odd number of tokens the last table has no column and names whole rows: "A.B.C"
        // becomes column B of A, then all of C.
        i32x iColumnId = DBS_WHOLE_TABLE;
        if (t + 1 < iNumTokens)
        {
            i32x iColumn = poTable->GetColumnIndex(a_szTokens[t + 1], false);
            if (iColumn < 0)
            {
                Reset();
                return;
            }
            // Only the low 8 bits go into the packed id, since the table id takes the bits above
            // them.
            iColumnId = poTable->GetColumnId(iColumn) & 0xFF;
        }
        // Tested before AddJoin, which would merely drop the extra step and leave a shorter path
        // that reads something else.
        if (m_iNumJoin >= DBS_MAX_JOIN)
        {
            ZV_ASSERT(false, fn_szFormat("too many joins in %s", _szDesc));
            Reset();
            return;
        }
        // Table 3 with column 5 packs to 0x0305. AddJoin unpacks it again and writes the table's
        // own names into m_szDesc, so the description is rebuilt rather than copied from the
        // argument.
        AddJoin((poTable->GetTableId() << 8) | iColumnId);
    }
}

// Fills everything a step caches from its packed id alone, which is why SetDatabase can run it
// again on existing steps. A missing table or column leaves null or -1, and Walk stops there.
void DBS_CAccessor::ResolveItem(DBS_SJoinItem &_roItem)
{
    _roItem.m_poTable = m_poDatabase ? m_poDatabase->GetTable(_roItem.m_iJoinId) : nullptr;
    _roItem.m_iColumnIndex = -1;
    _roItem.m_szColumnName = nullptr;
    _roItem.m_szTableName = _roItem.m_poTable ? _roItem.m_poTable->GetName() : nullptr;
    if (_roItem.m_poTable && (_roItem.m_iJoinId & 0xFF) != DBS_WHOLE_TABLE)
    {
        _roItem.m_iColumnIndex = _roItem.m_poTable->GetColumnIndexFromId(_roItem.m_iJoinId & 0xFF);
        if (_roItem.m_iColumnIndex >= 0)
            _roItem.m_szColumnName = _roItem.m_poTable->GetColumnName(_roItem.m_iColumnIndex);
    }
}

// Adds one step to the description, or nothing of it when the whole step does not fit, so no name
// is ever cut in half.
bool DBS_CAccessor::AppendDesc(const DBS_SJoinItem &_roItem, bool _bFirst)
{
    size_t uiLength = std::strlen(m_szDesc);
    // One extra character pays for the dot before the step, and another below for the dot before
    // the column. A description "A.B" (3) followed by ".C.D" (4) needs 7, plus the terminating
    // zero.
    size_t uiAdd = (_bFirst ? 0 : 1) + std::strlen(_roItem.m_szTableName ? _roItem.m_szTableName : "");
    if (_roItem.m_szColumnName)
        uiAdd += 1 + std::strlen(_roItem.m_szColumnName);
    ZV_ASSERT(uiLength + uiAdd < DBS_ACCESSOR_DESC, fn_szFormat("DBS_ACCESSOR_DESC too small (%d>%d)",
                                                               i32x(uiLength + uiAdd), DBS_ACCESSOR_DESC));
    if (uiLength + uiAdd >= DBS_ACCESSOR_DESC)
        return false; // the description keeps what fits; the step itself stays resolved
    char *pc = m_szDesc + uiLength;
    if (!_bFirst)
        *pc++ = '.';
    const char *szTable = _roItem.m_szTableName ? _roItem.m_szTableName : "";
    size_t uiTable = std::strlen(szTable);
    std::memcpy(pc, szTable, uiTable);
    pc += uiTable;
    if (_roItem.m_szColumnName)
    {
        *pc++ = '.';
        size_t uiColumn = std::strlen(_roItem.m_szColumnName);
        std::memcpy(pc, _roItem.m_szColumnName, uiColumn);
        pc += uiColumn;
    }
    *pc = 0;
    return true;
}

void DBS_CAccessor::AddJoin(i32x _iJoinId)
{
    // The step array has a fixed size: a longer path is refused, never written past.
    ZV_ASSERT(m_iNumJoin < DBS_MAX_JOIN, fn_szFormat("too many joins (%d) in %s", m_iNumJoin + 1, m_szDesc));
    if (m_iNumJoin >= DBS_MAX_JOIN)
        return;
    DBS_SJoinItem &roItem = m_doItem[m_iNumJoin];
    // The slot may still hold a step of an earlier path, so it is cleared before the new id goes
    // in.
    roItem = DBS_SJoinItem();
    roItem.m_iJoinId = _iJoinId;
    // Without a database only the id is stored; SetDatabase resolves the step and writes its
    // description later.
    if (m_poDatabase)
    {
        ResolveItem(roItem);
        ZV_ASSERT(roItem.m_poTable != nullptr, "table not found");
        AppendDesc(roItem, m_iNumJoin == 0);
    }
    // The step counts even when its table was not found, so positions match the ids passed in;
    // Walk then reaches nothing at that step.
    m_iNumJoin++;
}

// Moves the path to another database by resolving the same ids there. Ids therefore have to mean
// the same tables and columns in both.
void DBS_CAccessor::SetDatabase(DBS_CDatabase *_poDatabase)
{
    if (_poDatabase == m_poDatabase)
        return;
    m_poDatabase = _poDatabase;
    if (!m_poDatabase)
    {
        // Without a database a step keeps only its id: the tables of the old database may go
        // away while this path lives on.
        for (i32x i = 0; i < m_iNumJoin; i++)
        {
            // The id is saved first, because assigning an empty step wipes it along with the table
            // pointer and names.
            i32x iJoinId = m_doItem[i].m_iJoinId;
            m_doItem[i] = DBS_SJoinItem();
            m_doItem[i].m_iJoinId = iJoinId;
        }
        return;
    }
    // Decided once before the loop: the first AppendDesc makes the description non-empty, and a
    // test inside would skip the remaining steps. An existing description is kept, even after a
    // spell without a database.
    bool bBuildDesc = m_szDesc[0] == 0;
    for (i32x i = 0; i < m_iNumJoin; i++)
    {
        ResolveItem(m_doItem[i]);
        if (bBuildDesc)
            AppendDesc(m_doItem[i], i == 0);
    }
}

// ----------------------------------------------------------------------------------------
// Path queries

const char *DBS_CAccessor::GetDataDesc() const
{
    ZV_ASSERT(m_iNumJoin > 0, "no join");
    if (m_iNumJoin <= 0 || !m_doItem[m_iNumJoin - 1].m_szColumnName)
        return DBS_CCell::s_szEmpty;
    return m_doItem[m_iNumJoin - 1].m_szColumnName;
}

// The type belongs to the column that ends the path, after all joins. A whole-table step or an
// unresolved column gives EDATATYPE_Unknown.
EDATATYPE DBS_CAccessor::GetDataType() const
{
    ZV_ASSERT(m_iNumJoin > 0, "no join");
    if (m_iNumJoin <= 0)
        return EDATATYPE_Unknown;
    const DBS_SJoinItem &roItem = m_doItem[m_iNumJoin - 1];
    if (!roItem.m_poTable || roItem.m_iColumnIndex < 0)
        return EDATATYPE_Unknown;
    return roItem.m_poTable->GetColumnDataType(roItem.m_iColumnIndex);
}

const char *DBS_CAccessor::GetTableName(i32x _iIndex) const
{
    ZV_ASSERT(_iIndex < m_iNumJoin, "no join");
    if (_iIndex < 0 || _iIndex >= m_iNumJoin)
        return nullptr;
    return m_doItem[_iIndex].m_szTableName;
}

i32x DBS_CAccessor::GetJoinId(i32x _iIndex) const
{
    // Zero is returned for an index off the path, matching the zero that ends the id list in
    // SetJoins.
    return (_iIndex >= 0 && _iIndex < m_iNumJoin) ? m_doItem[_iIndex].m_iJoinId : 0;
}

DBS_CTable *DBS_CAccessor::GetLastTable() const
{
    ZV_ASSERT(m_iNumJoin > 0, fn_szFormat("no table in accessor %s", m_szDesc));
    return m_iNumJoin > 0 ? m_doItem[m_iNumJoin - 1].m_poTable : nullptr;
}

// Rows are counted in the first table, not the one the path ends in, since every walk starts from
// a row of the first.
i32x DBS_CAccessor::GetNumRows() const
{
    ZV_ASSERT(m_iNumJoin > 0, "no join");
    DBS_CTable *poTable = GetBaseTable();
    return poTable ? poTable->GetNumRows() : 0;
}

i32x DBS_CAccessor::GetRow(i32x _iRow, EROW _eFrom, EROW _eTo) const
{
    ZV_ASSERT(m_iNumJoin > 0, "no join");
    DBS_CTable *poTable = GetBaseTable();
    return poTable ? poTable->GetRow(_iRow, _eFrom, _eTo) : 0;
}

// Reports the direction held by the table, which is separate from this accessor's own
// m_iSortDirection used by the comparison.
i32x DBS_CAccessor::GetSortDirection() const
{
    DBS_CTable *poTable = GetBaseTable();
    ZV_ASSERT(poTable != nullptr, "Join without table?");
    return poTable ? poTable->GetSortDirection() : 0;
}

bool DBS_CAccessor::IsKey(i32x _iKey) const
{
    ZV_ASSERT(m_iNumJoin > 0, "no join");
    DBS_CTable *poTable = GetBaseTable();
    return poTable && poTable->IsKey(_iKey);
}

// ----------------------------------------------------------------------------------------
// The walk

DBS_CCell *DBS_CAccessor::Walk(i32x _iRow, EROW _eKind, DBS_CCell &_roCell, i32x &_riLastKey)
{
    // The outputs start as "reached nothing". The last key becomes positive only when the final
    // step lands on a row, so callers can test it without looking at the cell.
    _riLastKey = 0;
    _roCell.m_poColumn = nullptr;
    _roCell.m_iRowIndex = -1;
    ZV_ASSERT(ui32x(_eKind) <= ui32x(EROW_Last), "incorrect row type");
    // Key 0 means "no row", so asking for it directly is treated as a caller's mistake, whereas a
    // 0 found in a foreign key further down just ends the walk quietly.
    if (_eKind == EROW_Key && _iRow == 0)
    {
        ZV_ASSERT(false, fn_szFormat("Invalid Key value : %d on join %s", _iRow, m_szDesc));
        return &_roCell;
    }
    ZV_ASSERT(m_iNumJoin > 0, "no join ");
    if (m_iNumJoin <= 0 || !m_doItem[0].m_poTable)
        return &_roCell;
    // Aggregate kinds (and anything unknown) address rows by index.
    EROW eKind = (_eKind == EROW_Key || _eKind == EROW_Sort || _eKind == EROW_GlobalIndex) ? _eKind : EROW_Index;
    // Steps are linked by key, so any other kind of row number is first turned into a key of the
    // first table. A row that does not exist gives no positive key and ends the walk below.
    i32x iKey = eKind == EROW_Key ? _iRow : m_doItem[0].m_poTable->GetRow(_iRow, eKind, EROW_Key);
    if (iKey <= 0)
        return &_roCell;
    // Each pass reads the step's column in the row named by iKey and takes the value as the key
    // for the next table. For "A.B.C.D", if row 2 of A has key 17 and its B holds 5, the second
    // pass reads D in the row of C with key 5.
    for (i32x i = 0; i < m_iNumJoin; i++)
    {
        const DBS_SJoinItem &roItem = m_doItem[i];
        bool bLast = i == m_iNumJoin - 1;
        if (!roItem.m_poTable)
        {
            _roCell.m_poColumn = nullptr;
            _roCell.m_iRowIndex = -1;
            return &_roCell;
        }
        if ((roItem.m_iJoinId & 0xFF) == DBS_WHOLE_TABLE)
        {
            // A whole-table step names rows only: no cell value is read or written there.
            _roCell.m_poColumn = nullptr;
            if (!bLast)
            {
                ZV_ASSERT(false, "le join serait pas un peu foireux, la ?");
                _roCell.m_iRowIndex = -1;
                return &_roCell;
            }
            // The key is checked before its index is asked for, so a key outside this table yields
            // -1 and no last key.
            _roCell.m_iRowIndex = roItem.m_poTable->IsKey(iKey) ? roItem.m_poTable->GetIndexFromKey(iKey) : -1;
            _riLastKey = _roCell.m_iRowIndex >= 0 ? iKey : 0;
            return &_roCell;
        }
        if (roItem.m_iColumnIndex < 0)
        {
            _roCell.m_poColumn = nullptr;
            _roCell.m_iRowIndex = -1;
            return &_roCell;
        }
        DBS_CTableData *poData = roItem.m_poTable->GetTableData();
        if (!poData || !poData->IsKey(iKey))
        {
            // A dangling foreign key reaches nothing (a subset's unselected rows are reached).
            _roCell.m_poColumn = nullptr;
            _roCell.m_iRowIndex = -1;
            return &_roCell;
        }
        // The cell is refilled at every step, so at the end it describes the last table only.
        roItem.m_poTable->GetCellFromKey(roItem.m_iColumnIndex, iKey, _roCell);
        if (bLast)
        {
            // The key is reported just for the final step; stopping earlier leaves it 0, which
            // GetTargetRow and Count rely on.
            _riLastKey = _roCell.m_iRowIndex >= 0 ? iKey : 0;
            return &_roCell;
        }
        if (_roCell.m_iRowIndex < 0 || !_roCell.m_poColumn)
        {
            _roCell.m_iRowIndex = -1;
            return &_roCell;
        }
        EDATATYPE eType = _roCell.m_poColumn->GetDataType();
        // An int column holds the key of the next table's row directly.
        if (eType == EDATATYPE_Int)
            iKey = _roCell.m_poColumn->GetInt(_roCell.m_iRowIndex);
        else if (eType == EDATATYPE_ListInt)
        {
            // A negative list index is a request to stop at the list. Returning null, where other
            // exits return the cell, is the signal GetThroughListSize looks for.
            if (m_iListIndex < 0)
                return nullptr; // stopped at the list: the cell stays on it
            // An index past the end becomes key 0 and ends the walk below like an empty link, so
            // the list is never read out of range.
            if (m_iListIndex >= _roCell.m_poColumn->GetListSize(_roCell.m_iRowIndex))
                iKey = 0;
            else
                iKey = _roCell.m_poColumn->GetListInt(_roCell.m_iRowIndex, m_iListIndex);
        }
        else
        {
            ZV_ASSERT(false, "le join serait pas un peu foireux, la ?");
            _roCell.m_iRowIndex = -1;
            return &_roCell;
        }
        // Zero or a negative value means the row links to nothing. The row index is cleared so the
        // cell of the foreign key is not mistaken for the result.
        if (iKey <= 0)
        {
            _roCell.m_iRowIndex = -1;
            return &_roCell;
        }
    }
    return &_roCell;
}

// Walks into a cell owned by the caller, so the result survives later calls on this accessor. It
// can return null when m_iListIndex is negative and the path passes through a list.
DBS_CCell *DBS_CAccessor::GetCell(i32x _iRow, EROW _eKind, DBS_CCell &_roCell)
{
    i32x iKey;
    return Walk(_iRow, _eKind, _roCell, iKey);
}

DBS_CCell *DBS_CAccessor::ValueCell(EROW _eKind, i32x _iRow)
{
    i32x iKey;
    DBS_CCell *poCell = Walk(_iRow, _eKind, m_oCell, iKey);
    // Folds the ways a walk can fail into one null, so the readers and writers below need a single
    // test before using the cell.
    return (poCell && poCell->IsValid()) ? poCell : nullptr;
}

// ----------------------------------------------------------------------------------------
// Values

template <typename T, typename F> T DBS_CAccessor::Aggregate(EROW _eKind, F _fnRead)
{
    DBS_CTable *poTable = GetBaseTable();
    i32x iRows = poTable ? poTable->GetNumRows() : 0;
    // Returning early also keeps the average from dividing by zero.
    if (iRows <= 0)
        return T(0);
    // Ints sum in 64 bits so that the average of large values stays right.
    using TSum = std::conditional_t<std::is_same_v<T, i32x>, i64x, T>;
    TSum tSum = 0;
    T tBest = T(0);
    for (i32x i = 0; i < iRows; i++)
    {
        // The row is always addressed by index here, because the aggregate kind itself names no
        // row.
        DBS_CCell *poCell = ValueCell(EROW_Index, i);
        // A row whose path reaches nothing takes part as 0 and still counts in the average: values
        // 4, none and 8 give sum 12, average 4 and minimum 0.
        T tValue = poCell ? _fnRead(*poCell) : T(0);
        tSum += tValue;
        // The first row seeds the best value, so a maximum of all-negative values is not held at
        // 0.
        if (i == 0 || (_eKind == EROW_Max && tValue > tBest) || (_eKind == EROW_Min && tValue < tBest))
            tBest = tValue;
    }
    switch (_eKind)
    {
    case EROW_Sum:
        return T(tSum);
    case EROW_Average:
        // For ints the division drops the fraction: a sum of 7 over 2 rows gives 3.
        return T(tSum / TSum(iRows));
    default:
        return tBest;
    }
}

i32x DBS_CAccessor::iGet(EROW _eKind, i32x _iRow)
{
    // The range test needs the aggregate kinds to stay next to each other in the enum, from
    // EROW_Sum to EROW_Average. The row argument is ignored for them.
    if (_eKind >= EROW_Sum && _eKind <= EROW_Average)
        return Aggregate<i32x>(_eKind, [](const DBS_CCell &_roCell) { return _roCell.iGet(); });
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    return poCell ? poCell->iGet() : 0;
}

// Unlike ints, floats are summed in their own type, so long columns accumulate rounding error.
f32x DBS_CAccessor::fGet(EROW _eKind, i32x _iRow)
{
    if (_eKind >= EROW_Sum && _eKind <= EROW_Average)
        return Aggregate<f32x>(_eKind, [](const DBS_CCell &_roCell) { return _roCell.fGet(); });
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    return poCell ? poCell->fGet() : 0.0f;
}

// Strings have no aggregates: Walk treats such a kind as a plain row index. A row that reaches
// nothing yields the shared empty string, never null.
const char *DBS_CAccessor::szGet(EROW _eKind, i32x _iRow)
{
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    return poCell ? poCell->szGet() : DBS_CCell::s_szEmpty;
}

i32x DBS_CAccessor::GetListSize(EROW _eKind, i32x _iRow)
{
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    return poCell ? poCell->GetListSize() : 0;
}

i32x DBS_CAccessor::iListGet(EROW _eKind, i32x _iRow, i32x _iElement)
{
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    return poCell ? poCell->iListGet(_iElement) : 0;
}

f32x DBS_CAccessor::fListGet(EROW _eKind, i32x _iRow, i32x _iElement)
{
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    return poCell ? poCell->fListGet(_iElement) : 0.0f;
}

// Writes to the cell at the end of the path, which may lie in another table, so every row linking
// to that target sees the change. False means that no cell was reached or the cell did not take
// the value.
bool DBS_CAccessor::iSet(EROW _eKind, i32x _iRow, i32x _iValue)
{
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    return poCell && poCell->iSet(_iValue);
}

bool DBS_CAccessor::fSet(EROW _eKind, i32x _iRow, f32x _fValue)
{
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    return poCell && poCell->fSet(_fValue);
}

bool DBS_CAccessor::szSet(EROW _eKind, i32x _iRow, const char *_szValue)
{
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    return poCell && poCell->szSet(_szValue ? _szValue : DBS_CCell::s_szEmpty);
}

bool DBS_CAccessor::iAdd(EROW _eKind, i32x _iRow, i32x _iDelta)
{
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    // Adding as unsigned makes overflow wrap, where a signed sum would be undefined: 0x7FFFFFFF
    // plus 1 gives the lowest negative value.
    return poCell && poCell->iSet(i32x(ui32x(poCell->iGet()) + ui32x(_iDelta)));
}

bool DBS_CAccessor::fAdd(EROW _eKind, i32x _iRow, f32x _fDelta)
{
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    return poCell && poCell->fSet(poCell->fGet() + _fDelta);
}

bool DBS_CAccessor::SetListSize(EROW _eKind, i32x _iRow, i32x _iSize)
{
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    return poCell && poCell->SetListSize(_iSize);
}

bool DBS_CAccessor::iListSet(EROW _eKind, i32x _iRow, i32x _iElement, i32x _iValue)
{
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    return poCell && poCell->iListSet(_iElement, _iValue);
}

bool DBS_CAccessor::fListSet(EROW _eKind, i32x _iRow, i32x _iElement, f32x _fValue)
{
    DBS_CCell *poCell = ValueCell(_eKind, _iRow);
    return poCell && poCell->fListSet(_iElement, _fValue);
}

// Returns the number of rows in the first table, including rows whose write failed. Through a
// foreign key, rows that share a target write it repeatedly with the same value.
i32x DBS_CAccessor::iSetAllRows(i32x _iValue)
{
    i32x iRows = GetNumRows();
    for (i32x i = 0; i < iRows; i++)
        iSet(EROW_Index, i, _iValue);
    return iRows;
}

i32x DBS_CAccessor::fSetAllRows(f32x _fValue)
{
    i32x iRows = GetNumRows();
    for (i32x i = 0; i < iRows; i++)
        fSet(EROW_Index, i, _fValue);
    return iRows;
}

i32x DBS_CAccessor::szSetAllRows(const char *_szValue)
{
    i32x iRows = GetNumRows();
    for (i32x i = 0; i < iRows; i++)
        szSet(EROW_Index, i, _szValue);
    return iRows;
}

// Scans the first table in index order and returns the first match as the requested kind of row.
// No match gives -1, while an accessor without a path gives 0.
i32x DBS_CAccessor::iFind(EROW _eReturnKind, i32x _iValue)
{
    ZV_ASSERT(m_iNumJoin > 0, "no join");
    if (m_iNumJoin <= 0)
        return 0;
    i32x iRows = GetNumRows();
    for (i32x i = 0; i < iRows; i++)
        if (iGet(EROW_Index, i) == _iValue)
            return GetRow(i, EROW_Index, _eReturnKind);
    return -1;
}

i32x DBS_CAccessor::fFind(EROW _eReturnKind, f32x _fValue)
{
    ZV_ASSERT(m_iNumJoin > 0, "no join");
    if (m_iNumJoin <= 0)
        return 0;
    i32x iRows = GetNumRows();
    for (i32x i = 0; i < iRows; i++)
        if (fGet(EROW_Index, i) == _fValue)
            return GetRow(i, EROW_Index, _eReturnKind);
    return -1;
}

i32x DBS_CAccessor::szFind(EROW _eReturnKind, const char *_szValue)
{
    ZV_ASSERT(m_iNumJoin > 0, "no join");
    if (m_iNumJoin <= 0)
        return 0;
    // A null text searches for an empty string, which keeps strcmp from getting a null pointer.
    const char *szValue = _szValue ? _szValue : "";
    i32x iRows = GetNumRows();
    for (i32x i = 0; i < iRows; i++)
        if (std::strcmp(szGet(EROW_Index, i), szValue) == 0)
            return GetRow(i, EROW_Index, _eReturnKind);
    return -1;
}

// Tells which row of the last table a row of the first leads to, or -1 if the path breaks off. It
// needs no value, so it works for a path ending in a whole table.
i32x DBS_CAccessor::GetTargetRow(i32x _iRow, EROW _eKind, EROW _eReturnKind)
{
    i32x iKey;
    Walk(_iRow, _eKind, m_oCell, iKey);
    DBS_CTable *poLast = m_iNumJoin > 0 ? m_doItem[m_iNumJoin - 1].m_poTable : nullptr;
    if (iKey <= 0 || !poLast)
        return -1;
    if (_eReturnKind == EROW_Key)
        return iKey;
    return poLast->GetRow(iKey, EROW_Key, _eReturnKind);
}

i32x DBS_CAccessor::GetThroughListSize(EROW _eKind, i32x _iRow)
{
    // Makes Walk stop at the first list on the path. The index stays -1 afterwards, so it has to
    // be set again before values are read through the list.
    m_iListIndex = -1;
    i32x iKey;
    DBS_CCell *poCell = Walk(_iRow, _eKind, m_oCell, iKey);
    // Null means the walk halted on a list and m_oCell still stands on it. Any other result means
    // no list was reached, hence 0.
    return poCell ? 0 : m_oCell.GetListSize();
}

// ----------------------------------------------------------------------------------------
// Rows of one table

bool DBS_CAccessor::CheckOneTable(const char *_szWhat)
{
    (void)_szWhat;
    ZV_ASSERT(m_iNumJoin == 1, fn_szFormat("%s is not a table", m_szDesc));
    ZV_ASSERT(m_poDatabase != nullptr, fn_szFormat("no database in %s", m_szDesc));
    return m_iNumJoin == 1 && m_poDatabase != nullptr;
}

i32x DBS_CAccessor::AddRow(EROW _eReturnKind, i32x _iKey)
{
    // The result is not used, so the check only asserts here; the row goes to the first table
    // whenever there is one. DeleteRow, in contrast, returns when the check fails.
    CheckOneTable("AddRow");
    DBS_CTable *poTable = GetBaseTable();
    return poTable ? poTable->AddRow(_eReturnKind, _iKey) : -1;
}

void DBS_CAccessor::DeleteRow(i32x _iRow, EROW _eKind)
{
    if (!CheckOneTable("DeleteRow"))
        return;
    if (DBS_CTable *poTable = GetBaseTable())
        poTable->DeleteRow(_iRow, _eKind);
}

void DBS_CAccessor::DeleteNow()
{
    CheckOneTable("DeleteNow");
    if (DBS_CTable *poTable = GetBaseTable())
        poTable->DeleteNow();
}

void DBS_CAccessor::DeleteAllRows()
{
    CheckOneTable("DeleteAllRows");
    if (DBS_CTable *poTable = GetBaseTable())
        poTable->DeleteAllRows();
}

// Copies one row onto an existing row, matching columns by name, so the two tables may differ in
// layout. Both accessors must be a single step long.
bool DBS_CAccessor::CopyRow(DBS_CAccessor *_poSrcAccessor, EROW _eSrcKind, i32x _iSrcRow, EROW _eDstKind,
                            i32x _iDstRow)
{
    ZV_ASSERT(GetLength() == 1, "expecting a table");
    ZV_ASSERT(_poSrcAccessor && _poSrcAccessor->GetLength() == 1, "expecting a table");
    if (GetLength() != 1 || !_poSrcAccessor || _poSrcAccessor->GetLength() != 1)
        return false;
    DBS_CTable *poSource = _poSrcAccessor->GetBaseTable();
    DBS_CTable *poDestination = GetBaseTable();
    if (!poSource || !poDestination)
        return false;
    // Both rows are turned into indexes first, whatever kinds the caller used, because GetCell
    // takes an index.
    i32x iSrcIndex = poSource->GetRow(_iSrcRow, _eSrcKind, EROW_Index);
    i32x iDstIndex = poDestination->GetRow(_iDstRow, _eDstKind, EROW_Index);
    if (iSrcIndex < 0 || iDstIndex < 0)
        return false;
    DBS_CCell oSource, oDestination;
    // Starts at 1, so the first column of the destination row keeps its own value.
    for (i32x c = 1; c < poSource->GetNumColumns(); c++)
    {
        i32x iColumn = poDestination->GetColumnIndex(poSource->GetColumnName(c), true);
        // A column that the destination lacks is skipped, and destination columns without a
        // counterpart keep what they had.
        if (iColumn < 0)
            continue;
        poSource->GetCell(c, iSrcIndex, oSource);
        poDestination->GetCell(iColumn, iDstIndex, oDestination);
        oDestination.CopyFrom(oSource);
    }
    return true;
}

i32x DBS_CAccessor::AddAndCopyRow(DBS_CAccessor *_poSrcAccessor, EROW _eSrcKind, i32x _iSrcRow, i32x _iKey)
{
    i32x iRow = AddRow(EROW_Index, _iKey);
    ZV_ASSERT(iRow >= 0, "impossible de creer cette key");
    if (iRow < 0)
        return -1;
    // The outcome of the copy is not examined: the new row stays and its index is returned even if
    // nothing was copied.
    CopyRow(_poSrcAccessor, _eSrcKind, _iSrcRow, EROW_Index, iRow);
    return iRow;
}

// ----------------------------------------------------------------------------------------
// Ordering and counting

bool DBS_CAccessor::s_fn_bCompareRows(i32x _iRowA, i32x _iRowB)
{
    ZV_ASSERT(_iRowA >= 0, "wrong index");
    ZV_ASSERT(_iRowB >= 0, "wrong index");
    DBS_CAccessor *poThis = s_poSortedAccessor;
    // Two local cells are needed, since both rows must be held at once and m_oCell can describe
    // only one.
    DBS_CCell oA, oB;
    i32x iKey;
    // The rows being sorted arrive as global indexes, so the walk has to be told that kind for
    // both.
    DBS_CCell *poA = poThis->Walk(_iRowA, EROW_GlobalIndex, oA, iKey);
    DBS_CCell *poB = poThis->Walk(_iRowB, EROW_GlobalIndex, oB, iKey);
    bool bA = poA && poA->IsValid();
    bool bB = poB && poB->IsValid();
    if (bA && bB)
    {
        // Values from different columns have no common order, so neither row is placed before the
        // other.
        if (poA->m_poColumn != poB->m_poColumn)
            return false;
        // Signs compared, not multiplied: scripts pass directions of any size.
        i32x iComparison = poA->m_poColumn->CompareRows(poA->m_iRowIndex, poB->m_iRowIndex);
        i32x iDirection = poThis->m_iSortDirection;
        // A row goes first when the comparison and the direction differ in being negative.
        // Comparison -1 with direction 1 gives true, so smaller goes first; comparison 5 with
        // direction -3 also gives true, so larger goes first. Equal values or direction 0 give
        // false both ways.
        return iComparison != 0 && iDirection != 0 && ((iComparison < 0) != (iDirection < 0));
    }
    // Rows without value go first in either direction; two of them keep their order, so
    // the predicate stays a strict ordering.
    return !bA && bB;
}

void DBS_CAccessor::Sort(i32x _iDirection)
{
    // Stored before the table sorts, because the predicate reads the direction from the accessor
    // and not from the table.
    m_iSortDirection = _iDirection;
    DBS_CTable *poTable = GetBaseTable();
    ZV_ASSERT(poTable != nullptr, "no join");
    if (!poTable)
        return;
    // The earlier value is put back at the end, so a sort started while another is running does
    // not leave the outer one without its accessor. The static is shared, so two sorts must not
    // run at the same time on different threads.
    DBS_CAccessor *poPrevious = s_poSortedAccessor;
    s_poSortedAccessor = this;
    poTable->Sort(&s_fn_bCompareRows, _iDirection);
    s_poSortedAccessor = poPrevious;
}

// Counts, for each row of the last table, how many rows of the first lead to it. Three rows
// linking to keys 5, 5 and 9 leave a count of 2 on key 5 and 1 on key 9, to be read with GetCount.
i32x DBS_CAccessor::Count()
{
    DBS_CTable *poLast = m_iNumJoin > 0 ? m_doItem[m_iNumJoin - 1].m_poTable : nullptr;
    ZV_ASSERT(poLast != nullptr, "no join");
    if (!poLast)
        return 0;
    // The counts live in the last table, not in the accessor, so a new count wipes the one made
    // through any other path ending there.
    poLast->ResetCount();
    i32x iRows = GetNumRows();
    DBS_CCell oCell;
    i32x iKey;
    for (i32x i = 0; i < iRows; i++)
    {
        Walk(i, EROW_Index, oCell, iKey);
        // Walk also follows keys of rows that a subset leaves out, so the table itself is asked
        // again before its count is touched.
        if (iKey > 0 && poLast->IsKey(iKey))
            poLast->IncrementCount(iKey, EROW_Key);
    }
    // This is the number of rows walked, not the number that reached a target.
    return iRows;
}

// Reads the count of the row that the given row leads to, so Count has to run first; without its
// array the answer is 0.
i32x DBS_CAccessor::GetCount(i32x _iRow, EROW _eKind)
{
    DBS_CTable *poLast = m_iNumJoin > 0 ? m_doItem[m_iNumJoin - 1].m_poTable : nullptr;
    i32x iKey;
    Walk(_iRow, _eKind, m_oCell, iKey);
    // A walk that reaches no row has no count to read.
    if (!poLast || iKey <= 0 || !poLast->IsKey(iKey) || !poLast->m_diCount)
        return 0;
    return poLast->GetCount(iKey, EROW_Key);
}

// Writes bookkeeping of the last table into the cells of this path: mode 1 stores the counts left
// by Count, mode 0 the sorted positions plus an offset. Any other mode, or a missing table, does
// nothing and hands the mode back.
i32x DBS_CAccessor::Copy(i32x _iMode, i32x _iOffset)
{
    DBS_CTable *poLast = m_iNumJoin > 0 ? m_doItem[m_iNumJoin - 1].m_poTable : nullptr;
    if (!poLast || (_iMode != 0 && _iMode != 1))
        return _iMode;
    if (_iMode == 1)
    {
        ZV_ASSERT(poLast->m_diCount, "Count array not initialized !");
        if (!poLast->m_diCount)
            return 0;
        // The array may be longer or shorter than the current number of rows, so the loop stops at
        // the smaller of the two.
        i32x iLength = poLast->m_iSizeCount < poLast->GetNumRows() ? poLast->m_iSizeCount : poLast->GetNumRows();
        for (i32x i = 0; i < iLength; i++)
            iSet(EROW_Index, i, poLast->m_diCount[i]);
        return iLength;
    }
    ZV_ASSERT(poLast->m_diIndexToSortedIndex, "Sort array not initialized !");
    if (!poLast->m_diIndexToSortedIndex)
        return 0;
    i32x iRows = GetNumRows();
    for (i32x i = 0; i < iRows; i++)
    {
        // Rows beyond the end of the sort array take position 0 and so receive just the offset.
        // With an offset of 1, sorted position 4 is stored as 5.
        i32x iSorted = i < poLast->m_iSizeIndexToSortedIndex ? poLast->m_diIndexToSortedIndex[i] : 0;
        iSet(EROW_Index, i, i32x(ui32x(_iOffset) + ui32x(iSorted))); // wraps, as iAdd does
    }
    return iRows;
}
