// Typed column storage: flat per-row arrays, one pool for texts and lists, growth by
// doubling, and change reports to the owning table; plus the cell reference.
#include "databaseserver/DBS_Column.h"
#include "databaseserver/DBS_TableData.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
// Largest pool in elements; larger requests are refused rather than overflowing sizes.
const i64x C_iMaxPoolElements = 0x10000000;

// The caller assigns the result over its own pointer. The realloc keeps the first _iOldCount
// elements, so going from 4 to 8 keeps 0..3 and zeroes 4..7. On failure it returns null and the
// old block stays allocated and valid, which lets ResizeSlot give up without losing the pool.
template <typename T> T *GrowArray(T *_pOld, i32x _iOldCount, i32x _iNewCount)
{
    T *pNew = static_cast<T *>(std::realloc(_pOld, size_t(_iNewCount) * sizeof(T)));
    if (!pNew)
        return nullptr;
    std::memset(pNew + _iOldCount, 0, size_t(_iNewCount - _iOldCount) * sizeof(T));
    return pNew;
}

// Asks for at least one element, because calloc with a zero count may return null, which would
// look like a failed allocation.
template <typename T> T *NewZeroed(i32x _iCount)
{
    return static_cast<T *>(std::calloc(size_t(_iCount > 0 ? _iCount : 1), sizeof(T)));
}
} // namespace

// One buffer shared by all cells, returned by szGet for a cell that refers to nothing. Callers
// must not free it or keep text in it.
char DBS_CCell::s_szEmpty[1] = {0};

// ----------------------------------------------------------------------------------------
// DBS_CCell

void DBS_CCell::Reset()
{
    // Only detaches the reference. The column is not owned by the cell, so nothing is freed and
    // the stored value stays as it was.
    m_poColumn = nullptr;
    m_iRowIndex = 0;
    s_szEmpty[0] = 0;
}

i32x DBS_CCell::iGet() const
{
    // A cell holds no value, only a column and a row, so each read goes to the column's current
    // storage. An invalid cell reads as zero, and the row range is checked by the column.
    return IsValid() ? m_poColumn->GetInt(m_iRowIndex) : 0;
}

f32x DBS_CCell::fGet() const
{
    return IsValid() ? m_poColumn->GetFloat(m_iRowIndex) : 0.0f;
}

const char *DBS_CCell::szGet() const
{
    return IsValid() ? m_poColumn->GetString(m_iRowIndex) : s_szEmpty;
}

i32x DBS_CCell::GetListSize() const
{
    return IsValid() ? m_poColumn->GetListSize(m_iRowIndex) : 0;
}

i32x DBS_CCell::iListGet(i32x _iElement) const
{
    return IsValid() ? m_poColumn->GetListInt(m_iRowIndex, _iElement) : 0;
}

f32x DBS_CCell::fListGet(i32x _iElement) const
{
    return IsValid() ? m_poColumn->GetListFloat(m_iRowIndex, _iElement) : 0.0f;
}

bool DBS_CCell::CopyFrom(const DBS_CCell &_roSource)
{
    // The false here and in the setters below is _bNoRecord: writes made through a cell are
    // reported to the owning table. An invalid cell returns false without touching any column.
    return IsValid() && m_poColumn->CopyFromCell(m_iRowIndex, _roSource, false);
}

bool DBS_CCell::iSet(i32x _iValue)
{
    return IsValid() && m_poColumn->SetInt(m_iRowIndex, _iValue, false);
}

bool DBS_CCell::fSet(f32x _fValue)
{
    return IsValid() && m_poColumn->SetFloat(m_iRowIndex, _fValue, false);
}

bool DBS_CCell::szSet(const char *_szValue)
{
    return IsValid() && m_poColumn->SetString(m_iRowIndex, _szValue, false);
}

bool DBS_CCell::SetListSize(i32x _iSize)
{
    return IsValid() && m_poColumn->SetListSize(m_iRowIndex, _iSize, false);
}

bool DBS_CCell::iListSet(i32x _iElement, i32x _iValue)
{
    return IsValid() && m_poColumn->SetListInt(m_iRowIndex, _iElement, _iValue, false);
}

bool DBS_CCell::fListSet(i32x _iElement, f32x _fValue)
{
    return IsValid() && m_poColumn->SetListFloat(m_iRowIndex, _iElement, _fValue, false);
}

// ----------------------------------------------------------------------------------------
// DBS_CColumn: construction and typing

DBS_CColumn::DBS_CColumn(DBS_CDatabase *_poDatabase, DBS_CTableData *_poTable)
    : m_poDatabase(_poDatabase), m_poTable(_poTable)
{
}

DBS_CColumn::~DBS_CColumn()
{
    // Values and name are released separately because Clear also calls FreeArrays but must leave
    // the name in place.
    FreeArrays();
    std::free(m_szColumnName);
}

const char *DBS_CColumn::GetTableName() const
{
    // A column may exist without a table. The empty name keeps the assertion messages printable in
    // that case.
    return m_poTable ? m_poTable->GetName() : "";
}

// Copies the name, so the caller keeps ownership of its string. A null name, one longer than 4096
// characters or a failed allocation leaves the previous name unchanged.
void DBS_CColumn::SetName(const char *_szColumnName)
{
    ZV_ASSERT(_szColumnName != nullptr, "null column name");
    if (!_szColumnName)
        return;
    size_t uiLength = std::strlen(_szColumnName);
    if (uiLength > 4096)
        return;
    // Rounds the capacity up to one less than a multiple of eight, which is never below the length
    // plus terminator. A 4-character name needs 5 bytes and gets 7; a 7-character name needs 8 and
    // gets 15. Short renames then reuse the buffer.
    ui32x uiCapacity = ui32x(uiLength + 1) | 7;
    if (uiCapacity > m_uiNameCapacity)
    {
        char *szNew = static_cast<char *>(std::realloc(m_szColumnName, uiCapacity));
        if (!szNew)
            return;
        m_szColumnName = szNew;
        m_uiNameCapacity = uiCapacity;
    }
    std::memcpy(m_szColumnName, _szColumnName, uiLength + 1);
    // The prefix marks the column as local, which makes Record skip the change report for every
    // write to it.
    if (std::strncmp(_szColumnName, "local_", 6) == 0)
        m_bLocal = true;
}

// The type can be set once, since it decides which arrays exist and how the pool is read. Until
// then the column has no storage and AddRow ignores it, so setting the type also catches up with
// the rows the table already has.
void DBS_CColumn::SetDataType(EDATATYPE _eType)
{
    ZV_ASSERT(m_eDataType == EDATATYPE_Unknown, "Can not change type of column");
    if (m_eDataType != EDATATYPE_Unknown)
        return;
    switch (_eType)
    {
    case EDATATYPE_Int:
    case EDATATYPE_Float:
    case EDATATYPE_String:
    case EDATATYPE_ListFloat:
    case EDATATYPE_ListInt:
        break;
    default:
        // A type code that is not a storage type leaves the column untyped.
        ZV_ASSERT(false, fn_szFormat("wrong data type %d", i32x(_eType)));
        return;
    }
    m_eDataType = _eType;
    Allocate(m_poTable ? m_poTable->m_iNumRows : 0);
}

// Frees the blocks but leaves the row and pool counters alone, so a caller that goes on using the
// column must reset them, as Clear does. Nulling the pointers lets the destructor run this again
// after a Clear.
void DBS_CColumn::FreeArrays()
{
    std::free(m_dfValues);
    std::free(m_diValues);
    std::free(m_diPositions);
    std::free(m_diSizes);
    std::free(m_szVariableValues);
    std::free(m_diListInt);
    std::free(m_dfListFloat);
    m_dfValues = nullptr;
    m_diValues = nullptr;
    m_diPositions = nullptr;
    m_diSizes = nullptr;
    m_szVariableValues = nullptr;
    m_diListInt = nullptr;
    m_dfListFloat = nullptr;
}

void DBS_CColumn::Clear()
{
    FreeArrays();
    m_iNumRows = 0;
    m_iNumAllocatedRows = 0;
    m_iPoolAllocated = 0;
    m_iPoolUsed = 0;
}

// Sets the row count and makes room for it. When the current capacity is enough, only the count
// changes and old values stay. Otherwise the arrays are replaced by zeroed ones and the old values
// are dropped, not copied, so this is for filling a column and AddRow is for extending one. The
// pool is not touched.
void DBS_CColumn::Allocate(i32x _iNumRows)
{
    if (m_eDataType == EDATATYPE_Unknown || _iNumRows < 0)
        return;
    m_iNumRows = _iNumRows;
    if (m_iNumAllocatedRows >= _iNumRows)
        return;
    m_iNumAllocatedRows = _iNumRows;
    switch (m_eDataType)
    {
    case EDATATYPE_Int:
        std::free(m_diValues);
        m_diValues = NewZeroed<i32x>(_iNumRows);
        break;
    case EDATATYPE_Float:
        std::free(m_dfValues);
        m_dfValues = NewZeroed<f32x>(_iNumRows);
        break;
    // Texts and lists need two numbers per row: where the slot starts in the pool and how many
    // elements it has. Zeroed, they describe an empty slot, for which no pool is needed.
    default:
        std::free(m_diPositions);
        std::free(m_diSizes);
        m_diPositions = NewZeroed<i32x>(_iNumRows);
        m_diSizes = NewZeroed<i32x>(_iNumRows);
        break;
    }
}

// Appends one zero or empty row. The arrays grow only when full, and growth keeps the existing
// rows; a column that never had rows starts from null pointers, which realloc treats as a fresh
// allocation.
void DBS_CColumn::AddRow()
{
    if (m_eDataType == EDATATYPE_Unknown)
        return;
    if (m_iNumRows == m_iNumAllocatedRows)
    {
        i32x iNew = DBS_fn_iGrowSize(m_iNumAllocatedRows);
        if (m_eDataType == EDATATYPE_Int)
            m_diValues = GrowArray(m_diValues, m_iNumAllocatedRows, iNew);
        else if (m_eDataType == EDATATYPE_Float)
            m_dfValues = GrowArray(m_dfValues, m_iNumAllocatedRows, iNew);
        else
        {
            m_diPositions = GrowArray(m_diPositions, m_iNumAllocatedRows, iNew);
            m_diSizes = GrowArray(m_diSizes, m_iNumAllocatedRows, iNew);
        }
        m_iNumAllocatedRows = iNew;
    }
    // The new row is cleared explicitly because spare capacity is not always zero: after
    // SetNumRows lowers the count, the old values still lie behind it.
    if (m_eDataType == EDATATYPE_Int)
        m_diValues[m_iNumRows] = 0;
    else if (m_eDataType == EDATATYPE_Float)
        m_dfValues[m_iNumRows] = 0.0f;
    else
    {
        m_diPositions[m_iNumRows] = 0;
        m_diSizes[m_iNumRows] = 0;
    }
    m_iNumRows++;
}

// Changes only the count and never allocates, so a typed column can't go past its capacity.
// Lowering it drops rows from the end without clearing them and leaves their pool slots unused.
void DBS_CColumn::SetNumRows(i32x _iNumRows)
{
    ZV_ASSERT(_iNumRows <= m_iNumAllocatedRows, fn_szFormat("row num too large %d<%d", m_iNumAllocatedRows, _iNumRows));
    if (_iNumRows < 0 || (_iNumRows > m_iNumAllocatedRows && m_eDataType != EDATATYPE_Unknown))
        return;
    m_iNumRows = _iNumRows;
}

// Gives direct access to the per-row array. For texts and lists this is the sizes array, not the
// positions: positions can be rebuilt from sizes by ComputePositions. The pointer goes stale when
// the array is reallocated, and writes through it are not reported to the table.
void *DBS_CColumn::GetDataPointer()
{
    switch (m_eDataType)
    {
    case EDATATYPE_Int:
        return m_diValues;
    case EDATATYPE_Float:
        return m_dfValues;
    case EDATATYPE_Unknown:
        return nullptr;
    default:
        return m_diSizes;
    }
}

// Replaces the pool with a zeroed one of the given byte size, dropping the old contents. The row
// positions and sizes are left alone, so they must be set to match the new pool before any value
// is read.
void DBS_CColumn::AllocatePool(i32x _iBytes)
{
    if (!IsVariable() || _iBytes <= 0)
        return;
    std::free(m_szVariableValues);
    std::free(m_diListInt);
    std::free(m_dfListFloat);
    m_szVariableValues = nullptr;
    m_diListInt = nullptr;
    m_dfListFloat = nullptr;
    // Pool counters are in elements, not bytes: 40 bytes are 40 characters of text but 10 list
    // elements.
    i32x iElements = m_eDataType == EDATATYPE_String ? _iBytes : _iBytes / 4;
    if (m_eDataType == EDATATYPE_String)
        m_szVariableValues = NewZeroed<char>(iElements);
    else if (m_eDataType == EDATATYPE_ListInt)
        m_diListInt = NewZeroed<i32x>(iElements);
    else
        m_dfListFloat = NewZeroed<f32x>(iElements);
    m_iPoolAllocated = iElements;
    // The whole pool counts as used, because it is meant to be filled directly. A later ResizeSlot
    // therefore appends behind it instead of overwriting it.
    m_iPoolUsed = iElements;
}

// Lays the slots end to end in row order, so it only fits a pool packed that way. Sizes 3, 0, 5
// give positions 0, 3, 3. It must not be run after ResizeSlot has moved slots, since the pool is
// then no longer in row order.
void DBS_CColumn::ComputePositions()
{
    if (!IsVariable() || m_iNumRows <= 0)
        return;
    // Sizes come from files: a running position past the 32-bit range is marked invalid (-1),
    // which the loader's consistency check refuses, instead of overflowing.
    i64x llPosition = 0;
    for (i32x i = 0; i < m_iNumRows; i++)
    {
        m_diPositions[i] = llPosition <= 0x7FFFFFFF ? i32x(llPosition) : -1;
        if (llPosition <= 0x7FFFFFFF)
            llPosition += m_diSizes[i];
    }
}

// Adds up the slot sizes in elements, in 64 bits so that large sizes do not wrap. A negative size
// counts as 2^40, far above C_iMaxPoolElements, so a bad size can't cancel out good ones and make
// the total look plausible.
i64x DBS_CColumn::GetTotalSize() const
{
    if (!IsVariable())
        return 0;
    i64x iTotal = 0;
    for (i32x i = 0; i < m_iNumRows; i++)
        iTotal += m_diSizes[i] < 0 ? i64x(1) << 40 : m_diSizes[i];
    return iTotal;
}

void *DBS_CColumn::GetPoolPointer()
{
    switch (m_eDataType)
    {
    case EDATATYPE_String:
        return m_szVariableValues;
    case EDATATYPE_ListInt:
        return m_diListInt;
    case EDATATYPE_ListFloat:
        return m_dfListFloat;
    default:
        return nullptr;
    }
}

// Checks the rules the readers depend on: the row count is within capacity and each slot lies
// inside the used pool. GetString and the list getters index the pool without repeating that
// check, so storage filled through raw pointers should pass here first.
bool DBS_CColumn::IsConsistent() const
{
    if (m_iNumRows < 0 || m_iNumRows > m_iNumAllocatedRows)
        return false;
    if (!IsVariable())
        return true;
    for (i32x i = 0; i < m_iNumRows; i++)
    {
        i64x iPosition = m_diPositions[i], iSize = m_diSizes[i];
        // Both values are 64-bit, so a position and size near the 32-bit limit can't wrap round
        // and pass.
        if (iPosition < 0 || iSize < 0 || iPosition + iSize > m_iPoolUsed)
            return false;
        // A non-empty text slot must end in a zero byte, so that reading the text as a C string
        // stops inside its slot. Empty slots are exempt because GetString returns m_szEmpty for
        // them.
        if (iSize > 0 && m_eDataType == EDATATYPE_String && m_szVariableValues[iPosition + iSize - 1] != 0)
            return false;
    }
    return true;
}

// Exchanges the arrays together with their counters, without copying values. Type, name, index and
// table stay where they are, so both columns must have the same data type; otherwise each would
// look for its values in arrays it does not have. Any storage member added to the class has to be
// swapped here too.
void DBS_CColumn::SwapStorage(DBS_CColumn &_roOther)
{
    std::swap(m_iNumRows, _roOther.m_iNumRows);
    std::swap(m_iNumAllocatedRows, _roOther.m_iNumAllocatedRows);
    std::swap(m_dfValues, _roOther.m_dfValues);
    std::swap(m_diValues, _roOther.m_diValues);
    std::swap(m_diPositions, _roOther.m_diPositions);
    std::swap(m_diSizes, _roOther.m_diSizes);
    std::swap(m_iPoolAllocated, _roOther.m_iPoolAllocated);
    std::swap(m_iPoolUsed, _roOther.m_iPoolUsed);
    std::swap(m_szVariableValues, _roOther.m_szVariableValues);
    std::swap(m_diListInt, _roOther.m_diListInt);
    std::swap(m_dfListFloat, _roOther.m_dfListFloat);
}

// ----------------------------------------------------------------------------------------
// Reading

i32x DBS_CColumn::ClampRow(i32x _iRowIndex) const
{
    // Moves a bad index to the nearest row: with 5 rows, -2 becomes 0 and 7 becomes 4. Writers
    // that use this change that nearest row. With no rows both branches end in -1, which callers
    // must test before indexing.
    if (_iRowIndex < 0)
    {
        ZV_ASSERT(false, "ERROR: OUT OF ARRAY BOUND (i < 0) !");
        _iRowIndex = 0;
    }
    else if (_iRowIndex >= m_iNumRows)
    {
        ZV_ASSERT(false, "ERROR: OUT OF ARRAY BOUND (i >= SIZE) !");
        _iRowIndex = m_iNumRows - 1;
    }
    return _iRowIndex < m_iNumRows ? _iRowIndex : -1;
}

// Unlike the list getters, this does not clamp: a row out of range reads as 0. The unsigned
// comparison catches negative indexes too, since they turn into very large numbers. Float columns
// are converted, so 2.7 reads as 2 and -2.7 as -2.
i32x DBS_CColumn::GetIntSlow(i32x _iRowIndex) const
{
    ZV_ASSERT(ui32x(_iRowIndex) < ui32x(m_iNumRows),
              fn_szFormat("row index=%i - table=%s - column=%s", _iRowIndex, GetTableName(), GetName()));
    ZV_ASSERT(m_eDataType == EDATATYPE_Int || m_eDataType == EDATATYPE_Float, "wrong type");
    if (ui32x(_iRowIndex) >= ui32x(m_iNumRows))
        return 0;
    if (m_eDataType == EDATATYPE_Int)
        return m_diValues[_iRowIndex];
    if (m_eDataType == EDATATYPE_Float)
    {
        f32x f = m_dfValues[_iRowIndex];
        // Truncation toward zero; values outside the int range saturate instead of being undefined.
        if (!(f == f))
            return 0;
        // As a float the constant rounds up to 2147483648, and the next lower float is 2147483520.
        // Whatever passes this test therefore fits the int range in the cast below.
        if (f >= 2147483647.0f)
            return 0x7FFFFFFF;
        if (f <= -2147483648.0f)
            return i32x(0x80000000u);
        return i32x(f);
    }
    return 0;
}

f32x DBS_CColumn::GetFloatSlow(i32x _iRowIndex) const
{
    ZV_ASSERT(ui32x(_iRowIndex) < ui32x(m_iNumRows),
              fn_szFormat("row index=%i - table=%s - column=%s", _iRowIndex, GetTableName(), GetName()));
    ZV_ASSERT(m_eDataType == EDATATYPE_Int || m_eDataType == EDATATYPE_Float, "wrong type");
    if (ui32x(_iRowIndex) >= ui32x(m_iNumRows))
        return 0.0f;
    if (m_eDataType == EDATATYPE_Float)
        return m_dfValues[_iRowIndex];
    // A float holds whole numbers exactly only up to 2^24, so large keys may change: 16777217
    // reads back as 16777216.
    if (m_eDataType == EDATATYPE_Int)
        return f32x(m_diValues[_iRowIndex]);
    return 0.0f;
}

// Returns a pointer into the pool, not a copy. A later text write to this column may reallocate
// the pool and leave the pointer dangling, so copy the text if it must outlive such a write.
const char *DBS_CColumn::GetString(i32x _iRowIndex) const
{
    ZV_ASSERT(ui32x(_iRowIndex) < ui32x(m_iNumRows),
              fn_szFormat("row index=%i - table=%s - column=%s", _iRowIndex, GetTableName(), GetName()));
    ZV_ASSERT(m_eDataType == EDATATYPE_String, fn_szFormat("wrong type (%s)", GetName()));
    if (m_eDataType != EDATATYPE_String || ui32x(_iRowIndex) >= ui32x(m_iNumRows) || !m_szVariableValues ||
        m_diSizes[_iRowIndex] == 0)
        return m_szEmpty;
    return m_szVariableValues + m_diPositions[_iRowIndex];
}

i32x DBS_CColumn::GetListSize(i32x _iRowIndex) const
{
    ZV_ASSERT(m_eDataType == EDATATYPE_ListInt || m_eDataType == EDATATYPE_ListFloat,
              fn_szFormat("row index=%i - table=%s - column=%s", _iRowIndex, GetTableName(), GetName()));
    if (!IsVariable())
        return 0;
    i32x iRow = ClampRow(_iRowIndex);
    // ClampRow gives -1 only when the column has no rows, which reads as an empty list.
    return iRow < 0 ? 0 : m_diSizes[iRow];
}

i32x DBS_CColumn::GetListInt(i32x _iRowIndex, i32x _iListIndex) const
{
    ZV_ASSERT(m_eDataType == EDATATYPE_ListInt,
              fn_szFormat("row index=%i - List index=%d - table=%s - column=%s", _iRowIndex, _iListIndex,
                          GetTableName(), GetName()));
    if (m_eDataType != EDATATYPE_ListInt)
        return 0;
    // The row is clamped but the element is not: a bad row reads from the nearest row, while a bad
    // element index gives 0.
    i32x iRow = ClampRow(_iRowIndex);
    if (iRow < 0)
        return 0;
    ZV_ASSERT(ui32x(_iListIndex) < ui32x(m_diSizes[iRow]),
              fn_szFormat("row index=%i - List index=%d - table=%s - column=%s", _iRowIndex, _iListIndex,
                          GetTableName(), GetName()));
    if (ui32x(_iListIndex) >= ui32x(m_diSizes[iRow]))
        return 0;
    return m_diListInt[m_diPositions[iRow] + _iListIndex];
}

f32x DBS_CColumn::GetListFloat(i32x _iRowIndex, i32x _iListIndex) const
{
    ZV_ASSERT(m_eDataType == EDATATYPE_ListFloat,
              fn_szFormat("row index=%i - List index=%d - table=%s - column=%s", _iRowIndex, _iListIndex,
                          GetTableName(), GetName()));
    if (m_eDataType != EDATATYPE_ListFloat)
        return 0.0f;
    i32x iRow = ClampRow(_iRowIndex);
    if (iRow < 0)
        return 0.0f;
    ZV_ASSERT(ui32x(_iListIndex) < ui32x(m_diSizes[iRow]),
              fn_szFormat("row index=%i - List index=%d - table=%s - column=%s", _iRowIndex, _iListIndex,
                          GetTableName(), GetName()));
    if (ui32x(_iListIndex) >= ui32x(m_diSizes[iRow]))
        return 0.0f;
    return m_dfListFloat[m_diPositions[iRow] + _iListIndex];
}

// ----------------------------------------------------------------------------------------
// Writing

bool DBS_CColumn::Record(i32x _iRowIndex, bool _bNoRecord)
{
    // Skipping the report still counts as success, because the setters return this result as their
    // own after the value has been stored.
    if (_bNoRecord || m_bLocal)
        return true;
    // The table is told the column's index and the row, not the value. Setters pass the clamped
    // row, so the report names the row that really changed.
    if (m_poTable)
        m_poTable->OnCellModified(m_iIndex, _iRowIndex);
    return true;
}

bool DBS_CColumn::SetInt(i32x _iRowIndex, i32x _iData, bool _bNoRecord)
{
    ZV_ASSERT(m_eDataType == EDATATYPE_Int, "wrong data type");
    if (m_eDataType != EDATATYPE_Int)
        return false;
    i32x iRow = ClampRow(_iRowIndex);
    if (iRow < 0)
        return false;
    // Only warns about a zero in a column whose name starts with ID; the value is stored all the
    // same.
    ZV_ASSERT(!((_iData == 0) && m_szColumnName && (m_szColumnName[0] == 'I') && (m_szColumnName[1] == 'D')),
              fn_szFormat("null key in table %s:%s", GetTableName(), GetName()));
    m_diValues[iRow] = _iData;
    return Record(iRow, _bNoRecord);
}

bool DBS_CColumn::SetFloat(i32x _iRowIndex, f32x _fData, bool _bNoRecord)
{
    ZV_ASSERT(m_eDataType == EDATATYPE_Float, "wrong data type");
    if (m_eDataType != EDATATYPE_Float)
        return false;
    i32x iRow = ClampRow(_iRowIndex);
    if (iRow < 0)
        return false;
    m_dfValues[iRow] = _fData;
    return Record(iRow, _bNoRecord);
}

// Gives the row a slot of at least _iSize elements; a move keeps list elements.
bool DBS_CColumn::ResizeSlot(i32x _iRowIndex, i32x _iSize)
{
    // Shrinking, or keeping the size, happens in place. The cut-off tail is not remembered as
    // spare room, so a list cut from 10 to 4 and set back to 10 moves to a new slot and its last
    // six elements read as zero.
    if (m_diSizes[_iRowIndex] >= _iSize)
    {
        m_diSizes[_iRowIndex] = _iSize;
        return true;
    }
    // A larger slot is always taken from the end of the pool and the old one is abandoned. Growing
    // a list one element at a time up to 4 uses 1+2+3+4 = 10 elements, so set the final size once
    // where it is known.
    i64x iNeeded = i64x(m_iPoolUsed) + _iSize;
    if (iNeeded > C_iMaxPoolElements)
    {
        ZV_ASSERT(false, fn_szFormat("pool too large in table %s column %s", GetTableName(), GetName()));
        return false;
    }
    if (iNeeded > m_iPoolAllocated)
    {
        // Doubling the need keeps reallocations rare: with 100 used and 50 wanted, the pool gets
        // 300 elements. The limit checked above caps the result at 0x20000000, which still fits
        // the 32-bit counters.
        i64x iNew = 2 * iNeeded;
        if (iNew < 256)
            iNew = 256;
        i32x iNewCount = i32x(iNew);
        if (m_eDataType == EDATATYPE_String)
        {
            char *p = GrowArray(m_szVariableValues, m_iPoolAllocated, iNewCount);
            if (!p)
                return false;
            m_szVariableValues = p;
        }
        else if (m_eDataType == EDATATYPE_ListInt)
        {
            i32x *p = GrowArray(m_diListInt, m_iPoolAllocated, iNewCount);
            if (!p)
                return false;
            m_diListInt = p;
        }
        else
        {
            f32x *p = GrowArray(m_dfListFloat, m_iPoolAllocated, iNewCount);
            if (!p)
                return false;
            m_dfListFloat = p;
        }
        m_iPoolAllocated = iNewCount;
    }
    i32x iOldPosition = m_diPositions[_iRowIndex];
    i32x iOldSize = m_diSizes[_iRowIndex];
    i32x iNewPosition = m_iPoolUsed;
    // Only list elements are carried over. A text is not, because SetString writes the whole new
    // text into the slot right after the resize. Elements beyond the old size come from pool space
    // not yet handed out, which was zeroed when allocated.
    if (m_eDataType == EDATATYPE_ListInt && iOldSize > 0)
        std::memcpy(m_diListInt + iNewPosition, m_diListInt + iOldPosition, size_t(iOldSize) * sizeof(i32x));
    else if (m_eDataType == EDATATYPE_ListFloat && iOldSize > 0)
        std::memcpy(m_dfListFloat + iNewPosition, m_dfListFloat + iOldPosition, size_t(iOldSize) * sizeof(f32x));
    m_diPositions[_iRowIndex] = iNewPosition;
    m_diSizes[_iRowIndex] = _iSize;
    m_iPoolUsed += _iSize;
    return true;
}

bool DBS_CColumn::SetListSize(i32x _iRowIndex, i32x _iSize, bool _bNoRecord)
{
    ZV_ASSERT(m_eDataType == EDATATYPE_ListInt || m_eDataType == EDATATYPE_ListFloat,
              fn_szFormat("row index=%i - table=%s - column=%s", _iRowIndex, GetTableName(), GetName()));
    if (m_eDataType != EDATATYPE_ListInt && m_eDataType != EDATATYPE_ListFloat)
        return false;
    i32x iRow = ClampRow(_iRowIndex);
    ZV_ASSERT(_iSize >= 0, fn_szFormat("negative list size %d in table %s column %s", _iSize, GetTableName(), GetName()));
    if (iRow < 0 || _iSize < 0)
        return false;
    // On failure the list keeps its old size and elements, and no change is reported.
    if (!ResizeSlot(iRow, _iSize))
        return false;
    return Record(iRow, _bNoRecord);
}

bool DBS_CColumn::SetString(i32x _iRowIndex, const char *_szData, bool _bNoRecord)
{
    ZV_ASSERT(m_eDataType == EDATATYPE_String, "wrong data type");
    if (m_eDataType != EDATATYPE_String)
        return false;
    i32x iRow = ClampRow(_iRowIndex);
    if (iRow < 0)
        return false;
    ZV_ASSERT(_szData != nullptr, "string null");
    if (!_szData)
        _szData = "";
    size_t uiLength = std::strlen(_szData);
    if (i64x(uiLength) + 1 > C_iMaxPoolElements)
        return false;
    // The text may lie in this very pool, which the resize can move: copy it aside first.
    char *szTemp = nullptr;
    // Two pointers, because only a block from malloc may be freed. szTemp stays null when the
    // table's own buffer is used, and freeing null does nothing.
    char *szScratch = nullptr;
    if (m_poTable && uiLength + 1 <= size_t(DBS_CTableData::s_iBufferSize))
        szScratch = m_poTable->GetScratchBuffer();
    else
        szScratch = szTemp = static_cast<char *>(std::malloc(uiLength + 1));
    if (!szScratch)
        return false;
    std::memcpy(szScratch, _szData, uiLength + 1);
    i32x iSize = i32x(uiLength + 1);
    // A text slot never shrinks. Replacing "Hello" (6 bytes) with "Hi" keeps the size at 6, so a
    // later text of up to 5 characters fits without moving. The slot's last byte also stays zero,
    // which IsConsistent relies on.
    if (m_diSizes[iRow] > iSize)
        iSize = m_diSizes[iRow];
    bool bOk = ResizeSlot(iRow, iSize);
    // The position is read after ResizeSlot, which may have moved both the slot and the pool.
    if (bOk)
        std::memcpy(m_szVariableValues + m_diPositions[iRow], szScratch, uiLength + 1);
    std::free(szTemp);
    return bOk && Record(iRow, _bNoRecord);
}

bool DBS_CColumn::SetListInt(i32x _iRowIndex, i32x _iListIndex, i32x _iData, bool _bNoRecord)
{
    ZV_ASSERT(m_eDataType == EDATATYPE_ListInt,
              fn_szFormat("row index=%i - List index=%d - table=%s - column=%s", _iRowIndex, _iListIndex,
                          GetTableName(), GetName()));
    if (m_eDataType != EDATATYPE_ListInt)
        return false;
    i32x iRow = ClampRow(_iRowIndex);
    if (iRow < 0)
        return false;
    ZV_ASSERT(ui32x(_iListIndex) < ui32x(m_diSizes[iRow]),
              fn_szFormat("row index=%i - List index=%d - table=%s - column=%s", _iRowIndex, _iListIndex,
                          GetTableName(), GetName()));
    // Writing never extends a list. The row must first be given enough elements with SetListSize,
    // or the write is refused.
    if (ui32x(_iListIndex) >= ui32x(m_diSizes[iRow]))
        return false;
    m_diListInt[m_diPositions[iRow] + _iListIndex] = _iData;
    return Record(iRow, _bNoRecord);
}

bool DBS_CColumn::SetListFloat(i32x _iRowIndex, i32x _iListIndex, f32x _fData, bool _bNoRecord)
{
    ZV_ASSERT(m_eDataType == EDATATYPE_ListFloat,
              fn_szFormat("row index=%i - List index=%d - table=%s - column=%s", _iRowIndex, _iListIndex,
                          GetTableName(), GetName()));
    if (m_eDataType != EDATATYPE_ListFloat)
        return false;
    i32x iRow = ClampRow(_iRowIndex);
    if (iRow < 0)
        return false;
    ZV_ASSERT(ui32x(_iListIndex) < ui32x(m_diSizes[iRow]),
              fn_szFormat("row index=%i - List index=%d - table=%s - column=%s", _iRowIndex, _iListIndex,
                          GetTableName(), GetName()));
    if (ui32x(_iListIndex) >= ui32x(m_diSizes[iRow]))
        return false;
    m_dfListFloat[m_diPositions[iRow] + _iListIndex] = _fData;
    return Record(iRow, _bNoRecord);
}

// This column's type decides the conversion: an int column reads the source through iGet, so a
// float 2.7 is stored as 2. For lists the size is set first, as the element setters refuse indexes
// beyond it, and the elements are written without a report each.
bool DBS_CColumn::CopyFromCell(i32x _iRowIndex, const DBS_CCell &_roCell, bool _bNoRecord)
{
    bool bOk = false;
    switch (m_eDataType)
    {
    case EDATATYPE_Int:
        bOk = SetInt(_iRowIndex, _roCell.iGet(), true);
        break;
    case EDATATYPE_Float:
        bOk = SetFloat(_iRowIndex, _roCell.fGet(), true);
        break;
    case EDATATYPE_String:
        bOk = SetString(_iRowIndex, _roCell.szGet(), _bNoRecord);
        break;
    case EDATATYPE_ListFloat:
    {
        i32x iSize = _roCell.GetListSize();
        bOk = SetListSize(_iRowIndex, iSize, _bNoRecord);
        for (i32x i = 0; bOk && i < iSize; i++)
            bOk = SetListFloat(_iRowIndex, i, _roCell.fListGet(i), true);
        break;
    }
    case EDATATYPE_ListInt:
    {
        i32x iSize = _roCell.GetListSize();
        bOk = SetListSize(_iRowIndex, iSize, _bNoRecord);
        for (i32x i = 0; bOk && i < iSize; i++)
            bOk = SetListInt(_iRowIndex, i, _roCell.iListGet(i), true);
        break;
    }
    default:
        return false;
    }
    if (!bOk)
        return false;
    // Texts and list sizes were already reported with the caller's flag; one report per copy
    // is what the diffs need, and a second report of the same cell changes nothing.
    if (_bNoRecord || m_bLocal)
        return true;
    // Repeats the clamping of ClampRow, so the report names the row the setters wrote to and not
    // the index that was passed in.
    return Record(_iRowIndex < 0 ? 0 : (_iRowIndex >= m_iNumRows ? m_iNumRows - 1 : _iRowIndex), false);
}

// Resets a row to zero or empty, but refuses a bad index instead of clamping it, so that no
// neighbouring row is wiped. Lists keep their length and have their elements zeroed: 3, 7, 9
// becomes 0, 0, 0.
bool DBS_CColumn::ClearRow(i32x _iRowIndex, bool _bNoRecord)
{
    if (ui32x(_iRowIndex) >= ui32x(m_iNumRows))
        return false;
    switch (m_eDataType)
    {
    case EDATATYPE_Int:
        m_diValues[_iRowIndex] = 0;
        break;
    case EDATATYPE_Float:
        m_dfValues[_iRowIndex] = 0.0f;
        break;
    case EDATATYPE_String:
        // Returns directly because SetString already makes the report.
        return SetString(_iRowIndex, "", _bNoRecord);
    case EDATATYPE_ListInt:
        if (m_diSizes[_iRowIndex] > 0)
            std::memset(m_diListInt + m_diPositions[_iRowIndex], 0, size_t(m_diSizes[_iRowIndex]) * sizeof(i32x));
        break;
    case EDATATYPE_ListFloat:
        if (m_diSizes[_iRowIndex] > 0)
            std::memset(m_dfListFloat + m_diPositions[_iRowIndex], 0, size_t(m_diSizes[_iRowIndex]) * sizeof(f32x));
        break;
    default:
        return false;
    }
    return Record(_iRowIndex, _bNoRecord);
}

// Overwrites row _iTo with row _iFrom and reports nothing to the table. For texts and lists both
// rows then point to the same pool slot, so the source row has to be dropped or overwritten by
// another move before either is written, or a change in place would show in both.
void DBS_CColumn::MoveRow(i32x _iFrom, i32x _iTo)
{
    if (ui32x(_iFrom) >= ui32x(m_iNumRows) || ui32x(_iTo) >= ui32x(m_iNumRows))
        return;
    switch (m_eDataType)
    {
    case EDATATYPE_Int:
        m_diValues[_iTo] = m_diValues[_iFrom];
        break;
    case EDATATYPE_Float:
        m_dfValues[_iTo] = m_dfValues[_iFrom];
        break;
    case EDATATYPE_Unknown:
        break;
    default:
        // The slot moves with its row; the purged row's slot is abandoned in the pool.
        m_diPositions[_iTo] = m_diPositions[_iFrom];
        m_diSizes[_iTo] = m_diSizes[_iFrom];
        break;
    }
}

// Orders two rows as negative, zero or positive. Only the sign counts, since strcmp may return any
// magnitude. Lists, untyped columns and rows out of range compare as equal.
i32x DBS_CColumn::CompareRows(i32x _iRowIndex1, i32x _iRowIndex2) const
{
    ZV_ASSERT(_iRowIndex1 < m_iNumRows,
              fn_szFormat("Wrong row index (%i) in table %s column %s", _iRowIndex1, GetTableName(), GetName()));
    ZV_ASSERT(_iRowIndex2 < m_iNumRows,
              fn_szFormat("Wrong row index (%i) in table %s column %s", _iRowIndex2, GetTableName(), GetName()));
    if (ui32x(_iRowIndex1) >= ui32x(m_iNumRows) || ui32x(_iRowIndex2) >= ui32x(m_iNumRows))
        return 0;
    switch (m_eDataType)
    {
    case EDATATYPE_Int:
    {
        // Compared, not subtracted: a difference of two extreme keys would overflow.
        i32x a = m_diValues[_iRowIndex1], b = m_diValues[_iRowIndex2];
        // Each comparison yields 0 or 1, so 5 against 3 gives 1 - 0 = 1 and 3 against 5 gives 0 -
        // 1 = -1.
        return (a > b) - (a < b);
    }
    case EDATATYPE_Float:
    {
        f32x d = m_dfValues[_iRowIndex1] - m_dfValues[_iRowIndex2];
        // A NaN on either side fails both tests and compares as equal to everything, so a column
        // holding NaN has no consistent order.
        return d < 0.0f ? -1 : (d > 0.0f ? 1 : 0);
    }
    case EDATATYPE_String:
        return std::strcmp(GetString(_iRowIndex1), GetString(_iRowIndex2));
    default:
        return 0;
    }
}
