// Table base: sorted order beside the storage order (stable sort, random shuffle), the
// per-row count array, purge renumbering and the list of child subsets.
#include "databaseserver/DBS_Table.h"
#include "databaseserver/DBS_TableData.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

DBS_CTable *DBS_CTable::s_poSortedTable = nullptr;

namespace
{
template <typename T> T *GrowZeroed(T *_pOld, i32x _iOldCount, i32x _iNewCount)
{
    T *pNew = static_cast<T *>(std::realloc(_pOld, size_t(_iNewCount) * sizeof(T)));
    if (pNew && _iNewCount > _iOldCount)
        std::memset(pNew + _iOldCount, 0, size_t(_iNewCount - _iOldCount) * sizeof(T));
    return pNew;
}

// Column comparison used by SortByColumn; reads the sorted table's stored column.
const DBS_CColumn *s_poSortColumn = nullptr;
i32x s_iSortFactor = 0;

// True when comparison * direction is negative, without multiplying (no overflow).
inline bool fn_bBefore(i32x _iComparison, i32x _iDirection)
{
    return _iComparison != 0 && _iDirection != 0 && ((_iComparison < 0) != (_iDirection < 0));
}

bool fn_bCompareByColumn(i32x _iRowA, i32x _iRowB)
{
    return fn_bBefore(s_poSortColumn->CompareRows(_iRowA, _iRowB), s_iSortFactor);
}
} // namespace

DBS_CTable::DBS_CTable(DBS_CDatabase *_poDatabase) : m_poDatabase(_poDatabase)
{
}

DBS_CTable::~DBS_CTable()
{
    // Children stay alive, unbound, and must not call back into this table.
    for (i32x i = 0; i < m_iNumChildSlots; i++)
        if (m_dpoChildren[i])
        {
            DBS_CTable *poChild = m_dpoChildren[i];
            m_dpoChildren[i] = nullptr;
            poChild->OnParentDestroyed();
        }
    FreeOrderMaps();
    std::free(m_dpoChildren);
}

void DBS_CTable::FreeOrderMaps()
{
    std::free(m_poSortedIndexToIndex);
    std::free(m_diIndexToSortedIndex);
    std::free(m_diCount);
    m_poSortedIndexToIndex = nullptr;
    m_diIndexToSortedIndex = nullptr;
    m_diCount = nullptr;
    m_iSizeSortedIndexToIndex = 0;
    m_iSizeIndexToSortedIndex = 0;
    m_iSizeCount = 0;
}

void DBS_CTable::CallChildren(void (DBS_CTable::*_pfnNotify)())
{
    for (i32x i = 0; i < m_iNumChildSlots; i++)
        if (m_dpoChildren[i])
            (m_dpoChildren[i]->*_pfnNotify)();
}

// ----------------------------------------------------------------------------------------
// New rows and purging

void DBS_CTable::OnRowAdded()
{
    i32x iNew = m_iNumRows; // index of the new last row (the row count is raised afterwards)
    if (m_poSortedIndexToIndex && m_diIndexToSortedIndex)
    {
        if (iNew >= m_iSizeIndexToSortedIndex)
        {
            i32x iSize = DBS_fn_iGrowSize(m_iSizeIndexToSortedIndex);
            while (iSize <= iNew)
                iSize = DBS_fn_iGrowSize(iSize);
            m_diIndexToSortedIndex = GrowZeroed(m_diIndexToSortedIndex, m_iSizeIndexToSortedIndex, iSize);
            m_iSizeIndexToSortedIndex = iSize;
        }
        if (iNew >= m_iSizeSortedIndexToIndex)
        {
            i32x iSize = DBS_fn_iGrowSize(m_iSizeSortedIndexToIndex);
            while (iSize <= iNew)
                iSize = DBS_fn_iGrowSize(iSize);
            m_poSortedIndexToIndex = GrowZeroed(m_poSortedIndexToIndex, m_iSizeSortedIndexToIndex, iSize);
            m_iSizeSortedIndexToIndex = iSize;
        }
        m_poSortedIndexToIndex[iNew] = iNew;
        m_diIndexToSortedIndex[iNew] = iNew;
    }
    if (m_diCount)
    {
        if (iNew >= m_iSizeCount)
        {
            i32x iSize = DBS_fn_iGrowSize(m_iSizeCount);
            while (iSize <= iNew)
                iSize = DBS_fn_iGrowSize(iSize);
            m_diCount = GrowZeroed(m_diCount, m_iSizeCount, iSize);
            m_iSizeCount = iSize;
        }
        m_diCount[iNew] = 0;
    }
    CallChildren(&DBS_CTable::OnRowAdded);
}

void DBS_CTable::DeleteNow()
{
    i32x iRows = m_iNumRows;
    if (iRows <= 0)
        return;
    bool bMaps = m_poSortedIndexToIndex && m_diIndexToSortedIndex;
    if (!bMaps && !m_diCount)
        return;
    i32x *diNewIndex = static_cast<i32x *>(std::malloc(size_t(iRows) * sizeof(i32x)));
    if (!diNewIndex)
        return;
    i32x iSurvivors = 0;
    for (i32x i = 0; i < iRows; i++)
        diNewIndex[i] = IsRowDeleted(i) ? -1 : iSurvivors++;
    if (bMaps)
    {
        // Surviving rows keep their relative sorted order and get consecutive positions.
        i32x iNext = 0;
        for (i32x s = 0; s < iRows; s++)
        {
            i32x iOld = m_poSortedIndexToIndex[s];
            i32x iNewIndex = (iOld >= 0 && iOld < iRows) ? diNewIndex[iOld] : -1;
            if (iNewIndex >= 0)
                m_poSortedIndexToIndex[iNext++] = iNewIndex;
        }
        for (i32x s = 0; s < iNext; s++)
            m_diIndexToSortedIndex[m_poSortedIndexToIndex[s]] = s;
    }
    if (m_diCount)
    {
        i32x iLimit = std::min(iRows, m_iSizeCount);
        for (i32x i = 0; i < iLimit; i++)
            if (diNewIndex[i] >= 0)
                m_diCount[diNewIndex[i]] = m_diCount[i];
        for (i32x i = iSurvivors; i < iLimit; i++)
            m_diCount[i] = 0;
    }
    std::free(diNewIndex);
}

void DBS_CTable::DeleteAllRows()
{
    for (i32x i = 0; i < GetNumRows(); i++)
        DeleteRow(i, EROW_Index);
    DeleteNow();
}

// ----------------------------------------------------------------------------------------
// Sorting

void DBS_CTable::Sort(DBS_FnCompareRows _pfnCompare, i32x _iDirection)
{
    m_iSortDirection = _iDirection;
    i32x iRows = m_iNumRows;
    if (!m_poSortedIndexToIndex || !m_diIndexToSortedIndex || m_iSizeSortedIndexToIndex < iRows ||
        m_iSizeIndexToSortedIndex < iRows)
    {
        i32x iSize = iRows > 0 ? iRows : 1;
        std::free(m_poSortedIndexToIndex);
        std::free(m_diIndexToSortedIndex);
        m_poSortedIndexToIndex = static_cast<i32x *>(std::calloc(size_t(iSize), sizeof(i32x)));
        m_diIndexToSortedIndex = static_cast<i32x *>(std::calloc(size_t(iSize), sizeof(i32x)));
        m_iSizeSortedIndexToIndex = iSize;
        m_iSizeIndexToSortedIndex = iSize;
        for (i32x i = 0; i < iRows; i++)
            m_poSortedIndexToIndex[i] = i;
    }
    if (iRows <= 0)
        return;
    if (_iDirection == 42)
    {
        CRandomUnique oRandom(ui32x(std::time(nullptr)));
        for (i32x i = 0; i < iRows; i++)
        {
            i32x j = i32x(oRandom.m_fn_uiRand(ui32x(iRows - 1)));
            if (j < 0 || j >= iRows)
                continue;
            std::swap(m_poSortedIndexToIndex[i], m_poSortedIndexToIndex[j]);
        }
    }
    else if (_pfnCompare == &fn_bCompareByColumn && s_poSortColumn &&
             (s_poSortColumn->GetDataType() == EDATATYPE_Int || s_poSortColumn->GetDataType() == EDATATYPE_Float) &&
             GetTableData() == this)
    {
        // Same order as the column comparison, read straight from the value array.
        i32x iFactor = s_iSortFactor;
        if (s_poSortColumn->GetDataType() == EDATATYPE_Float)
        {
            const f32x *dfValues = static_cast<const f32x *>(const_cast<DBS_CColumn *>(s_poSortColumn)->GetDataPointer());
            auto fnBefore = [dfValues, iFactor](i32x a, i32x b) {
                f32x d = dfValues[a] - dfValues[b];
                return fn_bBefore(d < 0.0f ? -1 : (d > 0.0f ? 1 : 0), iFactor);
            };
            std::stable_sort(m_poSortedIndexToIndex, m_poSortedIndexToIndex + iRows, fnBefore);
        }
        else
        {
            const i32x *diValues = static_cast<const i32x *>(const_cast<DBS_CColumn *>(s_poSortColumn)->GetDataPointer());
            auto fnBefore = [diValues, iFactor](i32x a, i32x b) {
                return fn_bBefore((diValues[a] > diValues[b]) - (diValues[a] < diValues[b]), iFactor);
            };
            std::stable_sort(m_poSortedIndexToIndex, m_poSortedIndexToIndex + iRows, fnBefore);
        }
    }
    else if (_pfnCompare)
    {
        DBS_CTable *poPrevious = s_poSortedTable;
        s_poSortedTable = this;
        std::stable_sort(m_poSortedIndexToIndex, m_poSortedIndexToIndex + iRows, _pfnCompare);
        s_poSortedTable = poPrevious;
    }
    for (i32x i = 0; i < iRows; i++)
        m_diIndexToSortedIndex[m_poSortedIndexToIndex[i]] = i;
}

void DBS_CTable::SortByColumn(i32x _iColumnIndex, i32x _iDirection)
{
    ZV_ASSERT(ui32x(_iColumnIndex) < ui32x(GetNumColumns()),
              fn_szFormat("Table %s wrong column id %i (%i)", GetName(), _iColumnIndex, GetNumColumns()));
    if (ui32x(_iColumnIndex) >= ui32x(GetNumColumns()))
        return;
    DBS_CTableData *poData = GetTableData();
    const DBS_CColumn *poColumn = poData ? poData->GetColumn(GetGlobalColumnIndex(_iColumnIndex)) : nullptr;
    if (!poColumn)
        return;
    m_iSortColumn = _iColumnIndex;
    const DBS_CColumn *poPreviousColumn = s_poSortColumn;
    i32x iPreviousFactor = s_iSortFactor;
    s_poSortColumn = poColumn;
    s_iSortFactor = _iDirection;
    Sort(&fn_bCompareByColumn, _iDirection);
    s_poSortColumn = poPreviousColumn;
    s_iSortFactor = iPreviousFactor;
}

void DBS_CTable::SortByName(const char *_szColumnName, i32x _iDirection)
{
    i32x iColumn = GetColumnIndex(_szColumnName, false);
    if (iColumn < 0)
        return;
    SortByColumn(iColumn, _iDirection);
}

i32x DBS_CTable::GetSortedFromIndex(i32x _iIndex)
{
    ZV_ASSERT(m_diIndexToSortedIndex != nullptr, "table is not sorted");
    ZV_ASSERT((_iIndex < m_iNumRows) && (_iIndex >= 0), fn_szFormat("wrong row id (%i) in table %s", _iIndex, GetName()));
    if (!m_diIndexToSortedIndex || _iIndex < 0 || _iIndex >= m_iNumRows || _iIndex >= m_iSizeIndexToSortedIndex)
        return -1;
    i32x iSorted = m_diIndexToSortedIndex[_iIndex];
    ZV_ASSERT(iSorted >= 0 && iSorted < m_iNumRows, "db error");
    return iSorted;
}

i32x DBS_CTable::GetIndexFromSorted(i32x _iSorted)
{
    ZV_ASSERT(m_poSortedIndexToIndex != nullptr, "table is not sorted");
    ZV_ASSERT((_iSorted < m_iNumRows) && (_iSorted >= 0),
              fn_szFormat("wrong row sorted index (%i) in table %s", _iSorted, GetName()));
    if (!m_poSortedIndexToIndex || _iSorted < 0 || _iSorted >= m_iNumRows || _iSorted >= m_iSizeSortedIndexToIndex)
        return -1;
    i32x iIndex = m_poSortedIndexToIndex[_iSorted];
    ZV_ASSERT(iIndex >= 0 && iIndex < m_iNumRows, "index out of range");
    if (iIndex < 0 || iIndex >= m_iNumRows)
        return -1;
    return iIndex;
}

// ----------------------------------------------------------------------------------------
// Count array

void DBS_CTable::ResetCount()
{
    if (!m_diCount || m_iSizeCount < m_iNumRows)
    {
        std::free(m_diCount);
        m_iSizeCount = m_iNumRows > 0 ? m_iNumRows : 1;
        m_diCount = static_cast<i32x *>(std::calloc(size_t(m_iSizeCount), sizeof(i32x)));
        if (!m_diCount)
            m_iSizeCount = 0;
        return;
    }
    std::memset(m_diCount, 0, size_t(m_iSizeCount) * sizeof(i32x));
}

i32x DBS_CTable::RowToIndexForCount(i32x _iRow, EROW _eKind)
{
    ZV_ASSERT(m_diCount != nullptr, "Count array not initialized !");
    if (!m_diCount)
        return -1;
    i32x iIndex = _iRow;
    if (_eKind == EROW_Key)
        iIndex = GetIndexFromKey(_iRow);
    else if (_eKind == EROW_Sort)
        iIndex = GetIndexFromSorted(_iRow);
    i32x iKey = iIndex >= 0 && iIndex < m_iNumRows ? GetKeyFromIndex(iIndex) : -1;
    ZV_ASSERT(iKey >= 1, fn_szFormat("wrong row key %d", iKey));
    if (iKey < 1 || iIndex >= m_iSizeCount)
        return -1;
    return iIndex;
}

i32x DBS_CTable::GetCount(i32x _iRow, EROW _eKind)
{
    i32x iIndex = RowToIndexForCount(_iRow, _eKind);
    return iIndex < 0 ? 0 : m_diCount[iIndex];
}

i32x DBS_CTable::IncrementCount(i32x _iRow, EROW _eKind)
{
    i32x iIndex = RowToIndexForCount(_iRow, _eKind);
    return iIndex < 0 ? 0 : ++m_diCount[iIndex];
}

// ----------------------------------------------------------------------------------------
// Children

void DBS_CTable::AddChild(DBS_CTable *_poChild)
{
    if (!_poChild)
        return;
    for (i32x i = 0; i < m_iNumChildSlots; i++)
        if (!m_dpoChildren[i])
        {
            m_dpoChildren[i] = _poChild;
            m_iNumChildren++;
            return;
        }
    i32x iSlots = m_iNumChildSlots + 16;
    DBS_CTable **dpoNew = GrowZeroed(m_dpoChildren, m_iNumChildSlots, iSlots);
    if (!dpoNew)
        return;
    m_dpoChildren = dpoNew;
    m_dpoChildren[m_iNumChildSlots] = _poChild;
    m_iNumChildSlots = iSlots;
    m_iNumChildren++;
}

void DBS_CTable::RemoveChild(DBS_CTable *_poChild)
{
    bool bFound = false;
    for (i32x i = 0; i < m_iNumChildSlots && !bFound; i++)
        if (m_dpoChildren[i] == _poChild && _poChild)
        {
            m_dpoChildren[i] = nullptr;
            m_iNumChildren--;
            bFound = true;
        }
    ZV_ASSERT(bFound, "could not find child to delete");
}
