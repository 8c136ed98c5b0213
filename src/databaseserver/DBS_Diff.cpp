// Table diffs: key status recording, diff chunks written for changed rows and columns, and
// applying received diff chunks through the table's ordinary operations.
#include "databaseserver/DBS_Diff.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_TableData.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "data/ChunkFile.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Bytes a chunk header takes at least (begin, size, id, reserved, flag, separator); an array
// header takes two words.
const i64x C_llChunkHeader = 24;
const i64x C_llArrayHeader = 8;

// Save and Apply share these ids. The recreated, deleted and added chunks each hold one array of
// keys; the columns chunk holds an array of column chunks, each with a values chunk inside. The
// row count has to come before the columns, since the reader needs it to know how many values each
// column has.
enum
{
    DIFF_C_uiRecreated = 23,
    DIFF_C_uiDeleted = 19,
    DIFF_C_uiAdded = 20,
    DIFF_C_uiNumRows = 17,
    DIFF_C_uiColumns = 18,
    DIFF_C_uiColumn = 32,
    DIFF_C_uiValues = 34
};

void WriteInt(Chk_CSave &_roSave, i32x _iValue)
{
    _roSave.vWrite(&_iValue, 4);
}

// The element count travels in the array header and the keys follow as 4 bytes each, which is the
// layout ReadKeyArray expects.
void WriteKeyArray(Chk_CSave &_roSave, ui32x _uiId, const std::vector<i32x> &_roKeys)
{
    _roSave.vOpenChunk(_uiId, nullptr);
    _roSave.vOpenArray(ui32x(_roKeys.size()));
    if (!_roKeys.empty())
        _roSave.vWrite(_roKeys.data(), ui32x(_roKeys.size() * 4));
    _roSave.vCloseArray();
    _roSave.vCloseChunk(_uiId);
}
} // namespace

// A read that does not fit copies nothing and sets the remaining count to -1. A size of zero
// succeeds without touching the stream.
bool DBS_CBoundedRead::Read(void *_pDestination, i64x _llSize)
{
    if (!Fits(_llSize))
    {
        m_llLeft = -1;
        return false;
    }
    m_llLeft -= _llSize;
    if (_llSize > 0)
        m_roLoad.vRead(_pDestination, ui32x(_llSize));
    return true;
}

DBS_CTableDiff::DBS_CTableDiff() = default;

DBS_CTableDiff::~DBS_CTableDiff()
{
    // Both arrays come from calloc or realloc, so they must be released with free, not delete.
    std::free(m_diKeyStatusArray);
    std::free(m_dbColumnFlags);
}

void DBS_CTableDiff::Bind(DBS_CDatabaseData *_poDatabase, DBS_CTableData *_poTable)
{
    m_poDatabase = _poDatabase;
    m_poTable = _poTable;
}

// Drops the whole status array but keeps the column flags allocated and zeroed. Until Init or
// AddKey provides statuses again, DeleteKey and Modify find every key out of range.
void DBS_CTableDiff::Clear()
{
    std::free(m_diKeyStatusArray);
    m_diKeyStatusArray = nullptr;
    m_iKeyStatusArraySize = 0;
    m_iNumDeletedRows = 0;
    m_iNumAddedRows = 0;
    m_iNumChangedRows = 0;
    if (m_dbColumnFlags)
        std::memset(m_dbColumnFlags, 0, size_t(m_iNumColumnFlags) * sizeof(i32x));
}

// Takes the present contents of the table as the state both sides agree on: each key with a
// nonzero map entry starts SYNCHRONIZED and no change is pending. The key map must reach up to the
// last key.
void DBS_CTableDiff::Init(DBS_CTableData *_poTable, const i32x *_diKeyToIndex, i32x _iLastKey)
{
    m_poTable = _poTable;
    std::free(m_diKeyStatusArray);
    m_iNumDeletedRows = 0;
    m_iNumAddedRows = 0;
    m_iNumChangedRows = 0;
    // The array is indexed by the key itself and slot 0 is unused, so a last key of 7 needs 8
    // entries.
    m_iKeyStatusArraySize = (_iLastKey > 0 ? _iLastKey : 0) + 1;
    m_diKeyStatusArray = static_cast<i32x *>(std::calloc(size_t(m_iKeyStatusArraySize), sizeof(i32x)));
    // With a size of 0 the loop below does not run and later range checks refuse the keys, so the
    // null array is not read.
    if (!m_diKeyStatusArray)
        m_iKeyStatusArraySize = 0;
    for (i32x k = 1; k < m_iKeyStatusArraySize; k++)
        m_diKeyStatusArray[k] = (_diKeyToIndex && _diKeyToIndex[k] != 0) ? DBS_EKeyStatus_SYNCHRONIZED : DBS_EKeyStatus_FREE;
    std::free(m_dbColumnFlags);
    m_iNumColumnFlags = _poTable ? _poTable->GetNumColumns() : 0;
    m_dbColumnFlags = static_cast<i32x *>(std::calloc(size_t(m_iNumColumnFlags > 0 ? m_iNumColumnFlags : 1), sizeof(i32x)));
}

// Makes room for a key and reports no failure, so AddKey checks the size again afterwards. The
// size grows in steps of DBS_fn_iGrowSize until the key is a valid index.
void DBS_CTableDiff::GrowStatus(i32x _iKey)
{
    if (_iKey < m_iKeyStatusArraySize)
        return;
    i32x iSize = DBS_fn_iGrowSize(m_iKeyStatusArraySize);
    while (iSize <= _iKey)
        iSize = DBS_fn_iGrowSize(iSize);
    // The result goes into a separate pointer because a failed realloc leaves the old array
    // allocated and in use.
    i32x *diNew = static_cast<i32x *>(std::realloc(m_diKeyStatusArray, size_t(iSize) * sizeof(i32x)));
    if (!diNew)
        return;
    // AddKey expects an unseen key to be FREE, so zeroing the new entries relies on that status
    // having the value 0.
    std::memset(diNew + m_iKeyStatusArraySize, 0, size_t(iSize - m_iKeyStatusArraySize) * sizeof(i32x));
    m_diKeyStatusArray = diNew;
    m_iKeyStatusArraySize = iSize;
}

void DBS_CTableDiff::FlagColumn(i32x _iColumnIndex)
{
    if (_iColumnIndex < 0)
        return;
    // Allows for columns beyond the count seen by Init. With 4 flags and column index 6 the array
    // grows to 7; entries 4 to 6 are zeroed and then entry 6 is set.
    if (_iColumnIndex >= m_iNumColumnFlags)
    {
        i32x iSize = _iColumnIndex + 1;
        i32x *dbNew = static_cast<i32x *>(std::realloc(m_dbColumnFlags, size_t(iSize) * sizeof(i32x)));
        if (!dbNew)
            return;
        std::memset(dbNew + m_iNumColumnFlags, 0, size_t(iSize - m_iNumColumnFlags) * sizeof(i32x));
        m_dbColumnFlags = dbNew;
        m_iNumColumnFlags = iSize;
    }
    m_dbColumnFlags[_iColumnIndex] = 1;
}

// ----------------------------------------------------------------------------------------
// Recording

void DBS_CTableDiff::AddKey(i32x _iKey, bool _bSynchronizing)
{
    if (_iKey < 1 || _iKey > DBS_MMAX_KEY)
        return;
    GrowStatus(_iKey);
    if (_iKey >= m_iKeyStatusArraySize)
        return;
    i32x &riStatus = m_diKeyStatusArray[_iKey];
    // A key that arrives through synchronization is already known to the other side, so it becomes
    // part of the agreed state and no counter moves.
    if (_bSynchronizing)
    {
        ZV_ASSERT(riStatus == DBS_EKeyStatus_FREE, "db internal error");
        riStatus = DBS_EKeyStatus_SYNCHRONIZED;
        return;
    }
    switch (riStatus)
    {
    case DBS_EKeyStatus_FREE:
        riStatus = DBS_EKeyStatus_ADDED;
        m_iNumAddedRows++;
        break;
    // The other side still has the old row under this key, so the key cannot go out as added. It
    // moves from the deleted to the changed count, and RECREATED makes Save list it for a row
    // reset.
    case DBS_EKeyStatus_DELETED:
        riStatus = DBS_EKeyStatus_RECREATED;
        m_iNumDeletedRows--;
        m_iNumChangedRows++;
        break;
    // In the remaining states the key is already in use, so adding it again is a caller error and
    // the status is left alone.
    default:
        ZV_ASSERT(false, fn_szFormat("internal error in synchronization while adding key %d", _iKey));
        break;
    }
}

void DBS_CTableDiff::DeleteKey(i32x _iKey, bool _bSynchronizing)
{
    if (_iKey < 1 || _iKey >= m_iKeyStatusArraySize)
    {
        ZV_ASSERT(false, fn_szFormat("internal error in synchronization while deleting key %d", _iKey));
        return;
    }
    i32x &riStatus = m_diKeyStatusArray[_iKey];
    // A synchronized deletion also cancels whatever was pending for the key. Its counter has to go
    // down here, or the totals would no longer match the statuses that Save collects.
    if (_bSynchronizing)
    {
        if (riStatus == DBS_EKeyStatus_MODIFIED || riStatus == DBS_EKeyStatus_RECREATED)
            m_iNumChangedRows--;
        else if (riStatus == DBS_EKeyStatus_ADDED)
            m_iNumAddedRows--;
        else if (riStatus == DBS_EKeyStatus_DELETED)
            m_iNumDeletedRows--;
        riStatus = DBS_EKeyStatus_FREE;
        return;
    }
    switch (riStatus)
    {
    case DBS_EKeyStatus_SYNCHRONIZED:
        riStatus = DBS_EKeyStatus_DELETED;
        m_iNumDeletedRows++;
        break;
    // A row added and deleted between two commits was never part of the agreed state, so it leaves
    // no trace in the diff.
    case DBS_EKeyStatus_ADDED:
        riStatus = DBS_EKeyStatus_FREE;
        m_iNumAddedRows--;
        break;
    case DBS_EKeyStatus_DELETED:
        break;
    // The pending values no longer matter but the other side still has the row, so one changed row
    // turns into one deleted row.
    case DBS_EKeyStatus_MODIFIED:
    case DBS_EKeyStatus_RECREATED:
        riStatus = DBS_EKeyStatus_DELETED;
        m_iNumChangedRows--;
        m_iNumDeletedRows++;
        break;
    default:
        ZV_ASSERT(false, fn_szFormat("internal error in synchronization while deleting key %d", _iKey));
        break;
    }
}

void DBS_CTableDiff::Modify(i32x _iColumnIndex, i32x _iKey, bool _bSynchronizing)
{
    // Values written while synchronizing are not recorded; otherwise a received change would be
    // sent out again as a local one.
    if (_bSynchronizing)
        return;
    if (_iKey < 0 || _iKey >= m_iKeyStatusArraySize)
    {
        ZV_ASSERT(false, fn_szFormat("out of array key:%d size:%d", _iKey, m_iKeyStatusArraySize));
        return;
    }
    i32x &riStatus = m_diKeyStatusArray[_iKey];
    switch (riStatus)
    {
    case DBS_EKeyStatus_FREE:
        ZV_ASSERT(false, fn_szFormat("trying to modify null data %d", _iKey));
        break;
    case DBS_EKeyStatus_SYNCHRONIZED:
        riStatus = DBS_EKeyStatus_MODIFIED;
        m_iNumChangedRows++;
        break;
    case DBS_EKeyStatus_DELETED:
        ZV_ASSERT(false, fn_szFormat("trying to modify deleted data %d", _iKey));
        break;
    // ADDED, MODIFIED and RECREATED rows are already counted among the rows to send, so only the
    // column flag is still needed.
    default:
        break;
    }
    // Flags apply to the column as a whole, not to single cells. Changing column 2 for key 5 and
    // column 3 for key 9 makes Save write both columns for both rows, four values in all.
    FlagColumn(_iColumnIndex);
}

// Status is kept by key, so the row index is translated first. Deleted keys do not count as
// changed rows.
bool DBS_CTableDiff::IsChangedRow(i32x _iRowIndex)
{
    i32x iKey = m_poTable ? m_poTable->GetKeyFromIndex(_iRowIndex) : -1;
    ZV_ASSERT(iKey >= 1 && iKey < m_iKeyStatusArraySize, "index has no key");
    if (iKey < 1 || iKey >= m_iKeyStatusArraySize)
        return false;
    i32x iStatus = m_diKeyStatusArray[iKey];
    return iStatus == DBS_EKeyStatus_ADDED || iStatus == DBS_EKeyStatus_MODIFIED || iStatus == DBS_EKeyStatus_RECREATED;
}

// Makes the pending changes the new agreed state: sent rows become SYNCHRONIZED and deleted keys
// become FREE for reuse. Save leaves the statuses alone, so without this call the same changes
// would be written again by the next Save.
void DBS_CTableDiff::Commit()
{
    for (i32x k = 1; k < m_iKeyStatusArraySize; k++)
    {
        i32x &riStatus = m_diKeyStatusArray[k];
        if (riStatus == DBS_EKeyStatus_ADDED || riStatus == DBS_EKeyStatus_MODIFIED || riStatus == DBS_EKeyStatus_RECREATED)
            riStatus = DBS_EKeyStatus_SYNCHRONIZED;
        else if (riStatus == DBS_EKeyStatus_DELETED)
            riStatus = DBS_EKeyStatus_FREE;
    }
    m_iNumDeletedRows = 0;
    m_iNumAddedRows = 0;
    m_iNumChangedRows = 0;
    if (m_dbColumnFlags)
        std::memset(m_dbColumnFlags, 0, size_t(m_iNumColumnFlags) * sizeof(i32x));
}

// ----------------------------------------------------------------------------------------
// Saving

void DBS_CTableDiff::Save(Chk_CSave &_roSave)
{
    if (!m_poTable)
        return;
    // Recreated keys share the counter of modified ones, so there is no count of their own to test
    // and the array is always scanned.
    std::vector<i32x> oKeys;
    for (i32x k = 1; k < m_iKeyStatusArraySize; k++)
        if (m_diKeyStatusArray[k] == DBS_EKeyStatus_RECREATED)
            oKeys.push_back(k);
    if (!oKeys.empty())
        WriteKeyArray(_roSave, DIFF_C_uiRecreated, oKeys);

    if (m_iNumDeletedRows > 0)
    {
        oKeys.clear();
        for (i32x k = 1; k < m_iKeyStatusArraySize; k++)
            if (m_diKeyStatusArray[k] == DBS_EKeyStatus_DELETED)
                oKeys.push_back(k);
        ZV_ASSERT(i32x(oKeys.size()) == m_iNumDeletedRows, "DB internal error");
        WriteKeyArray(_roSave, DIFF_C_uiDeleted, oKeys);
    }

    if (m_iNumAddedRows > 0)
    {
        ZV_ASSERT(!(m_poDatabase && m_poDatabase->IsClientSynchronized()), "client has created rows");
        oKeys.clear();
        i32x iLast = m_poTable->GetLastKey();
        for (i32x k = 1; k <= iLast && k < m_iKeyStatusArraySize; k++)
            if (m_diKeyStatusArray[k] == DBS_EKeyStatus_ADDED)
                oKeys.push_back(k);
        ZV_ASSERT(i32x(oKeys.size()) == m_iNumAddedRows, "DB internal error");
        WriteKeyArray(_roSave, DIFF_C_uiAdded, oKeys);
    }

    // The rows written are those found changed now, so that every column holds exactly N values
    // even if the counts had drifted.
    std::vector<i32x> oRows;
    i32x iNumRows = m_poTable->GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        i32x iKey = m_poTable->GetKeyFromIndex(i);
        if (iKey < 1 || iKey >= m_iKeyStatusArraySize)
            continue;
        i32x iStatus = m_diKeyStatusArray[iKey];
        if (iStatus == DBS_EKeyStatus_ADDED || iStatus == DBS_EKeyStatus_MODIFIED || iStatus == DBS_EKeyStatus_RECREATED)
            oRows.push_back(i);
    }
    i32x N = i32x(oRows.size());
    // Recreated rows are part of the changed count: 2 modified, 1 recreated and 3 added rows give
    // 3 + 3 = 6 rows.
    ZV_ASSERT(N == m_iNumChangedRows + m_iNumAddedRows, "internal error");
    // A diff with nothing but deletions ends here, with no row count and no columns.
    if (N < 1)
        return;
    std::vector<i32x> oColumns;
    // The key column goes first because the later columns carry no keys: the reader matches the
    // values to rows by their position in this first column. An unflagged column is left out, even
    // for added rows.
    oColumns.push_back(DBS_MPRIMARY_KEY_COLUMN);
    for (i32x c = 1; c < m_poTable->GetNumColumns(); c++)
        if (IsColumnFlagged(c))
            oColumns.push_back(c);

    _roSave.vOpenChunk(DIFF_C_uiNumRows, nullptr);
    WriteInt(_roSave, N);
    _roSave.vCloseChunk(DIFF_C_uiNumRows);
    _roSave.vOpenChunk(DIFF_C_uiColumns, nullptr);
    _roSave.vOpenArray(ui32x(oColumns.size()));
    for (size_t e = 0; e < oColumns.size(); e++)
    {
        i32x iColumn = oColumns[e];
        DBS_CColumn *poColumn = m_poTable->GetColumn(iColumn);
        _roSave.vOpenChunk(DIFF_C_uiColumn, poColumn->GetName());
        _roSave.vOpenChunk(DIFF_C_uiValues, nullptr);
        // The rows are walked in the same order for every column, which is what keeps value number
        // k of each column belonging to key number k.
        for (i32x i : oRows)
        {
            if (e == 0)
            {
                i32x iKey = m_poTable->GetKeyFromIndex(i);
                ZV_ASSERT(iKey >= 1, fn_szFormat("Error when saving table %s : invalid key %d", m_poTable->GetName(), iKey));
                WriteInt(_roSave, iKey);
                continue;
            }
            switch (poColumn->GetDataType())
            {
            case EDATATYPE_Int:
                WriteInt(_roSave, poColumn->GetInt(i));
                break;
            case EDATATYPE_Float:
            {
                f32x f = poColumn->GetFloat(i);
                _roSave.vWrite(&f, 4);
                break;
            }
            case EDATATYPE_String:
            {
                const char *sz = poColumn->GetString(i);
                // The length includes the closing zero, so "abc" is written as 4 followed by 4
                // bytes.
                i32x L = i32x(std::strlen(sz) + 1);
                WriteInt(_roSave, L);
                _roSave.vWrite(sz, ui32x(L));
                break;
            }
            // A list is its element count followed by 4 bytes per element; three floats take 4 +
            // 12 = 16 bytes.
            case EDATATYPE_ListFloat:
            {
                i32x n = poColumn->GetListSize(i);
                WriteInt(_roSave, n);
                for (i32x j = 0; j < n; j++)
                {
                    f32x f = poColumn->GetListFloat(i, j);
                    _roSave.vWrite(&f, 4);
                }
                break;
            }
            case EDATATYPE_ListInt:
            {
                i32x n = poColumn->GetListSize(i);
                WriteInt(_roSave, n);
                for (i32x j = 0; j < n; j++)
                    WriteInt(_roSave, poColumn->GetListInt(i, j));
                break;
            }
            // Nothing is written for other types, and ApplyValue reads nothing for them either;
            // the two have to stay in step.
            default:
                break;
            }
        }
        _roSave.vCloseChunk(DIFF_C_uiValues);
        _roSave.vCloseChunk(DIFF_C_uiColumn);
    }
    _roSave.vCloseArray();
    _roSave.vCloseChunk(DIFF_C_uiColumns);
}

// ----------------------------------------------------------------------------------------
// Applying

namespace
{
// Reads one array of keys; false when the input cannot hold it.
bool ReadKeyArray(DBS_CBoundedRead &_roRead, std::vector<i32x> &_roKeys)
{
    ui32x uiCount = 0;
    if (!_roRead.Fits(C_llArrayHeader))
        return false;
    _roRead.Consume(C_llArrayHeader);
    _roRead.m_roLoad.vOpenArray(&uiCount);
    // The count comes from the input, so it is checked before the vector is sized by it. The
    // product needs 64 bits: 1073741824 keys times 4 is 4294967296, which would wrap to 0 in 32
    // bits.
    if (!_roRead.Fits(i64x(uiCount) * 4))
        return false;
    _roKeys.resize(uiCount);
    if (uiCount > 0 && !_roRead.Read(_roKeys.data(), i64x(uiCount) * 4))
        return false;
    _roRead.m_roLoad.vCloseArray();
    return true;
}

// Reads one value of the column's type for a key; writes it when the table has the key.
bool ApplyValue(DBS_CBoundedRead &_roRead, DBS_CTableData *_poTable, i32x _iColumn, EDATATYPE _eType, i32x _iKey,
                std::vector<char> &_roText, std::vector<i32x> &_roList)
{
    // An unknown key stops the write but not the read. The value's bytes must be taken from the
    // stream in any case, or each following value would be read from the wrong place.
    bool bHasKey = _poTable->IsKey(_iKey);
    ZV_WARNING(bHasKey, fn_szFormat("Table %s : key is dropped %d", _poTable->GetName(), _iKey));
    DBS_CCell oCell;
    if (bHasKey)
        _poTable->GetCellFromKey(_iColumn, _iKey, oCell);
    switch (_eType)
    {
    case EDATATYPE_Int:
    {
        i32x i = 0;
        if (!_roRead.ReadInt(i))
            return false;
        if (bHasKey)
            oCell.iSet(i);
        return true;
    }
    case EDATATYPE_Float:
    {
        f32x f = 0.0f;
        if (!_roRead.Read(&f, 4))
            return false;
        if (bHasKey)
            oCell.fSet(f);
        return true;
    }
    case EDATATYPE_String:
    {
        i32x L = 0;
        // The length must be non-negative and covered by the remaining input before the buffer is
        // sized. A length of 4 gives a buffer of 5, leaving room for the zero set below.
        if (!_roRead.ReadInt(L) || L < 0 || !_roRead.Fits(L))
            return false;
        _roText.resize(size_t(L) + 1);
        if (!_roRead.Read(_roText.data(), L))
            return false;
        _roText[size_t(L)] = 0; // a text without its zero still ends inside the buffer
        if (bHasKey)
            oCell.szSet(_roText.data());
        return true;
    }
    case EDATATYPE_ListFloat:
    case EDATATYPE_ListInt:
    {
        i32x n = 0;
        if (!_roRead.ReadInt(n) || n < 0 || !_roRead.Fits(i64x(n) * 4))
            return false;
        _roList.resize(size_t(n));
        if (n > 0 && !_roRead.Read(_roList.data(), i64x(n) * 4))
            return false;
        // The elements have been read by now, so a list that cannot be resized loses its values
        // without disturbing the rest of the stream.
        if (bHasKey && oCell.SetListSize(n))
            for (i32x j = 0; j < n; j++)
            {
                if (_eType == EDATATYPE_ListInt)
                    oCell.iListSet(j, _roList[size_t(j)]);
                else
                {
                    f32x f;
                    // The list buffer holds raw 4-byte words. Copying the bytes keeps the float's
                    // bit pattern, whereas a cast would convert the integer's number.
                    std::memcpy(&f, &_roList[size_t(j)], 4);
                    oCell.fListSet(j, f);
                }
            }
        return true;
    }
    default:
        // A column without storage type has no values in the stream.
        return true;
    }
}
} // namespace

void DBS_CTableDiff::Apply(Chk_CLoad &_roLoad, i64x _llInputLimit)
{
    DBS_CBoundedRead oRead(_roLoad, _llInputLimit);
    Apply(oRead);
}

// Handles the chunks in the order they arrive and changes the table as it goes: row resets,
// deletions and additions take effect before the column values that follow them. Reading goes
// through the remaining-byte limit, and bOk turns false as soon as a count or value does not fit.
void DBS_CTableDiff::Apply(DBS_CBoundedRead &_roRead)
{
    if (!m_poTable)
        return;
    DBS_CTableData *poTable = m_poTable;
    Chk_CLoad &roLoad = _roRead.m_roLoad;
    std::vector<i32x> oKeys;
    std::vector<i32x> oPrimaryKeys;
    std::vector<char> oText;
    std::vector<i32x> oList;
    // Stays at -1 until the row count chunk has been read, which is how the columns chunk notices
    // that it came too early.
    i32x N = -1;
    bool bOk = true;
    while (bOk && roLoad.iGetErrorCount() == 0 && !roLoad.bNoMoreChunk())
    {
        if (!_roRead.Fits(C_llChunkHeader + 4))
            break;
        // Each chunk opened is charged 24 + 4 = 28 bytes in advance, so the limit also bounds how
        // many chunks get opened.
        _roRead.Consume(C_llChunkHeader + 4);
        roLoad.vOpenChunk(0);
        if (roLoad.iGetErrorCount() != 0)
            break;
        ui32x uiId = roLoad.uiGetCurrentChunkID();
        switch (uiId)
        {
        case DIFF_C_uiRecreated:
            bOk = ReadKeyArray(_roRead, oKeys);
            for (size_t i = 0; bOk && i < oKeys.size(); i++)
            {
                bool bIsKey = poTable->IsKey(oKeys[i]);
                ZV_WARNING(bIsKey, fn_szFormat("old key %d drop", oKeys[i]));
                if (bIsKey)
                    poTable->ResetRow(oKeys[i], EROW_Key);
            }
            break;
        case DIFF_C_uiDeleted:
            bOk = ReadKeyArray(_roRead, oKeys);
            for (size_t i = 0; bOk && i < oKeys.size(); i++)
            {
                bool bIsKey = poTable->IsKey(oKeys[i]);
                ZV_WARNING(bIsKey, fn_szFormat("old key %d drop", oKeys[i]));
                if (bIsKey)
                    poTable->DeleteRow(oKeys[i], EROW_Key);
            }
            // Called once for the whole key array, so the deletions are carried out before a
            // following chunk adds keys.
            poTable->DeleteNow();
            break;
        // Column values for a key that was not added here are still read later, then dropped by
        // ApplyValue because the table lacks the key.
        case DIFF_C_uiAdded:
            // Hosts ignore rows created by clients.
            if (m_poDatabase && m_poDatabase->IsServerSynchronized())
                break;
            bOk = ReadKeyArray(_roRead, oKeys);
            for (size_t i = 0; bOk && i < oKeys.size(); i++)
            {
                i32x iKey = oKeys[i];
                // Keys out of range and keys already present are skipped, so a key listed twice is
                // added once.
                bool bNew = iKey >= 1 && iKey <= DBS_MMAX_KEY && !poTable->IsKey(iKey);
                ZV_WARNING(bNew, fn_szFormat("new key %d drop", iKey));
                if (bNew)
                    poTable->AddRow(EROW_Index, iKey);
            }
            break;
        case DIFF_C_uiNumRows:
            // Each row has at least its 4-byte key in the first column, so a row count whose keys
            // cannot fit in the remaining input is damage. This also bounds the key vector sized
            // from N below.
            bOk = _roRead.ReadInt(N) && N >= 0 && _roRead.Fits(i64x(N) * 4);
            break;
        case DIFF_C_uiColumns:
        {
            ZV_ASSERT(N >= 0, "chunk 17 must precede chunk 18");
            if (N < 0)
                break;
            ui32x uiCount = 0;
            if (!_roRead.Fits(C_llArrayHeader))
            {
                bOk = false;
                break;
            }
            _roRead.Consume(C_llArrayHeader);
            roLoad.vOpenArray(&uiCount);
            oPrimaryKeys.assign(size_t(N), 0);
            for (ui32x e = 0; bOk && e < uiCount; e++)
            {
                if (roLoad.bNoMoreChunk() || !_roRead.Fits(C_llChunkHeader + 4))
                {
                    bOk = false;
                    break;
                }
                _roRead.Consume(C_llChunkHeader + 4);
                roLoad.vOpenChunk(DIFF_C_uiColumn);
                const char *szName = roLoad.szGetCurrentChunkDesc();
                // The first element is taken as the key column whatever its name. Others are found
                // by name, so column order may differ between the two sides; an unknown name gives
                // -1 and its values are skipped.
                i32x iColumn = e == 0 ? DBS_MPRIMARY_KEY_COLUMN : (szName ? poTable->GetColumnIndex(szName, false) : -1);
                // Only the first element holds keys: keys written as values would break the key map.
                if (e > 0 && iColumn == DBS_MPRIMARY_KEY_COLUMN)
                    iColumn = -1;
                if (iColumn >= 0)
                {
                    // The type comes from the local table, not from the stream, so a column of the
                    // same name must have the same type on both sides for its values to be read
                    // correctly.
                    EDATATYPE eType = poTable->GetColumnDataType(iColumn);
                    while (bOk && roLoad.iGetErrorCount() == 0 && !roLoad.bNoMoreChunk())
                    {
                        if (!_roRead.Fits(C_llChunkHeader + 4))
                        {
                            bOk = false;
                            break;
                        }
                        _roRead.Consume(C_llChunkHeader + 4);
                        roLoad.vOpenChunk(0);
                        // Chunks with another id inside a column are opened and closed without
                        // being read.
                        if (roLoad.uiGetCurrentChunkID() == DIFF_C_uiValues)
                        {
                            // Keys are read as one block, and later columns pair by position: with
                            // keys 5 and 9, the values 10 and 20 go to key 5 and key 9.
                            if (e == 0)
                                bOk = N == 0 || _roRead.Read(oPrimaryKeys.data(), i64x(N) * 4);
                            else
                                for (i32x k = 0; bOk && k < N; k++)
                                    bOk = ApplyValue(_roRead, poTable, iColumn, eType, oPrimaryKeys[size_t(k)], oText, oList);
                        }
                        roLoad.vCloseChunk(0);
                    }
                }
                roLoad.vCloseChunk(0);
            }
            if (bOk)
                roLoad.vCloseArray();
            break;
        }
        default:
            break;
        }
        // Closes the chunk opened at the top of the loop, including one with an unknown id, so the
        // next pass starts at the following chunk.
        roLoad.vCloseChunk(0);
    }
    // Nothing is rolled back when damage is found: rows and values applied before that point stay
    // in the table.
    ZV_ASSERT(bOk, fn_szFormat("damaged diff for table %s", poTable->GetName()));
}
