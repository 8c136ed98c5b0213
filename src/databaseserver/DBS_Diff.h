// Per-key record of what happened to a data table's rows since the last commit, written as
// diff chunks (delta files, synchronisation) and applied from received chunks.
#pragma once
#include "platform/Types.h"

class DBS_CDatabaseData;
class DBS_CTableData;
class Chk_CSave;
class Chk_CLoad;

// Reads from a chunk reader while keeping count of what an input of known size can still
// hold, so that counts and sizes read from outside input never drive a huge allocation.
class DBS_CBoundedRead
{
public:
    DBS_CBoundedRead(Chk_CLoad &_roLoad, i64x _llLimit) : m_roLoad(_roLoad), m_llLeft(_llLimit) {}
    // False, and nothing read, when the input cannot hold that many bytes.
    bool Read(void *_pDestination, i64x _llSize);
    bool ReadInt(i32x &_riValue) { return Read(&_riValue, 4); }
    bool Fits(i64x _llSize) const { return _llSize >= 0 && _llSize <= m_llLeft; }
    void Consume(i64x _llSize) { m_llLeft -= _llSize; }
    i64x GetLeft() const { return m_llLeft; }

    Chk_CLoad &m_roLoad;
    i64x m_llLeft;
};

enum DBS_EKeyStatus : i32x
{
    DBS_EKeyStatus_FREE = 0,
    DBS_EKeyStatus_SYNCHRONIZED = 1,
    DBS_EKeyStatus_ADDED = 2,
    DBS_EKeyStatus_DELETED = 3,
    DBS_EKeyStatus_MODIFIED = 4,
    DBS_EKeyStatus_RECREATED = 5
};

class DBS_CTableDiff
{
public:
    DBS_CTableDiff();
    ~DBS_CTableDiff();
    DBS_CTableDiff(const DBS_CTableDiff &) = delete;
    DBS_CTableDiff &operator=(const DBS_CTableDiff &) = delete;

    void Bind(DBS_CDatabaseData *_poDatabase, DBS_CTableData *_poTable);
    // Starts recording from the table's current keys.
    void Init(DBS_CTableData *_poTable, const i32x *_diKeyToIndex, i32x _iLastKey);
    bool IsStarted() const { return m_diKeyStatusArray != nullptr; }

    void AddKey(i32x _iKey, bool _bSynchronizing);
    void DeleteKey(i32x _iKey, bool _bSynchronizing);
    void Modify(i32x _iColumnIndex, i32x _iKey, bool _bSynchronizing);

    bool IsChangedRow(i32x _iRowIndex);
    bool HasChanges() const { return m_iNumDeletedRows > 0 || m_iNumAddedRows > 0 || m_iNumChangedRows > 0; }
    void Commit();
    void Save(Chk_CSave &_roSave);
    // Counts and sizes read are checked against _llInputLimit, the size of the input.
    void Apply(Chk_CLoad &_roLoad, i64x _llInputLimit = 0x7FFFFFFF);
    // As Apply, drawing on the caller's count of what the input can still hold.
    void Apply(DBS_CBoundedRead &_roRead);
    void Clear();

    DBS_EKeyStatus GetKeyStatus(i32x _iKey) const
    {
        return (_iKey >= 0 && _iKey < m_iKeyStatusArraySize) ? DBS_EKeyStatus(m_diKeyStatusArray[_iKey]) : DBS_EKeyStatus_FREE;
    }
    i32x GetNumDeletedRows() const { return m_iNumDeletedRows; }
    i32x GetNumAddedRows() const { return m_iNumAddedRows; }
    i32x GetNumChangedRows() const { return m_iNumChangedRows; }
    bool IsColumnFlagged(i32x _iColumnIndex) const
    {
        return _iColumnIndex >= 0 && _iColumnIndex < m_iNumColumnFlags && m_dbColumnFlags[_iColumnIndex] != 0;
    }

    DBS_CDatabaseData *m_poDatabase = nullptr;
    DBS_CTableData *m_poTable = nullptr;

private:
    void GrowStatus(i32x _iKey);
    void FlagColumn(i32x _iColumnIndex);

    i32x *m_diKeyStatusArray = nullptr;
    i32x m_iKeyStatusArraySize = 0;
    i32x m_iNumDeletedRows = 0;
    i32x m_iNumAddedRows = 0;
    i32x m_iNumChangedRows = 0;
    i32x *m_dbColumnFlags = nullptr;
    i32x m_iNumColumnFlags = 0;
};
