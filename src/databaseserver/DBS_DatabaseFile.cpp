// Database files: full ".cdb" chunk files (save, load with "~" backups, reload into the same
// schema), ".cdd" delta files, and the in-memory copy of a database.
// Saving writes a new file beside the old one and renames it into place, the previous file
// becoming the "~" backup; a load that cannot read anything leaves the database untouched.
#include "databaseserver/DBS_Database.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "data/ChunkFile.h"
#include "platform/Plat_Path.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A full file nests as follows: the root holds chunk 2 and chunk 1; chunk 1 is an array of table
// chunks 16, holding 21, 17, 22 and 18; chunk 18 is an array of column chunks 32, holding 36, 33,
// 34 and sometimes 35. The readers rely on part of this order: 2 before 1 on a first load, 17
// before 18, 33 before 34 and 34 before 35. Delta files use 0, 1 and 16, with the content of 16
// written by the table's SaveDiff.
enum
{
    CDB_C_uiRoot = 0,
    CDB_C_uiTables = 1,
    CDB_C_uiNumOriginalTables = 2,
    CDB_C_uiTable = 16,
    CDB_C_uiNumRows = 17,
    CDB_C_uiColumns = 18,
    CDB_C_uiTableId = 21,
    CDB_C_uiNumOriginalColumns = 22,
    CDB_C_uiColumn = 32,
    CDB_C_uiType = 33,
    CDB_C_uiValues = 34,
    CDB_C_uiPool = 35,
    CDB_C_uiColumnId = 36
};

// A chunk costs at least its header and end marker; an array its two header words and end.
const i64x C_llChunkCost = 28;
const i64x C_llArrayCost = 12;
// Table ids are the high part of 32-bit packed ids; real schemas use a few hundred.
const i32x C_iMaxTableId = 0xFFFF;
// A column id has to fit the low byte of a packed id, so ReadColumnChunk does not store a larger
// one.
const i32x C_iMaxColumnId = 0xFF;
// Deflate expands at most about 1032 times; a compressed input cannot hold more than that.
const i64x C_llMaxInflateRatio = 1032;

void WriteInt(Chk_CSave &_roSave, i32x _iValue)
{
    _roSave.vWrite(&_iValue, 4);
}

// Writes a chunk with one 4-byte integer as its data, the form that ReadInt takes back on loading.
void WriteIntChunk(Chk_CSave &_roSave, ui32x _uiId, i32x _iValue, const char *_szDescription = nullptr)
{
    _roSave.vOpenChunk(_uiId, _szDescription);
    WriteInt(_roSave, _iValue);
    _roSave.vCloseChunk(_uiId);
}

// The largest plain chunk data an input of these first bytes and this size can hold.
i64x fn_llPlainLimit(const ui8x *_pHead, i64x _llHeadSize, i64x _llSize)
{
    // With a limit of 0 not even the first chunk header fits, so the load fails before anything is
    // opened.
    if (_llSize <= 0)
        return 0;
    // The two header words take 8 bytes; a shorter input cannot carry them and is measured as
    // plain data.
    if (_llHeadSize >= 8)
    {
        ui32x uiMarker, uiPlain;
        std::memcpy(&uiMarker, _pHead, 4);
        std::memcpy(&uiPlain, _pHead + 4, 4);
        // A first word of 0xFFFFFFFF marks compressed data, and the second word is the plain size
        // it claims. The claim alone is not enough: an input of 1000 bytes claiming 4 GB is
        // limited to 1000 * 1032 + 64 = 1032064 bytes.
        if (uiMarker == 0xFFFFFFFFu)
            return std::min<i64x>(uiPlain, _llSize * C_llMaxInflateRatio + 64);
    }
    // Uncompressed chunk data cannot be larger than the input that holds it.
    return _llSize;
}

// Opens the file separately from the chunk reader, just to look at its first 8 bytes. Pass the
// name that was really opened, which may be the backup, or the limit belongs to another file.
i64x fn_llPlainLimitOfFile(const char *_szFileName)
{
    i64x llSize = Plat_fn_llGetFileSize(_szFileName);
    FILE *pf = Plat_fn_pfOpen(_szFileName, "rb");
    if (!pf)
        return 0;
    ui8x a_ui8Head[8] = {0};
    size_t uiRead = std::fread(a_ui8Head, 1, sizeof(a_ui8Head), pf);
    std::fclose(pf);
    return fn_llPlainLimit(a_ui8Head, i64x(uiRead), llSize);
}

// Copies in blocks of 64 KB and overwrites the target. False means that one of the files did not
// open or that a write or the final close failed.
bool fn_bCopyFile(const char *_szFrom, const char *_szTo)
{
    FILE *pfIn = Plat_fn_pfOpen(_szFrom, "rb");
    if (!pfIn)
        return false;
    FILE *pfOut = Plat_fn_pfOpen(_szTo, "wb+");
    if (!pfOut)
    {
        std::fclose(pfIn);
        return false;
    }
    std::vector<char> oBuffer(0x10000);
    bool bOk = true;
    size_t uiRead;
    while ((uiRead = std::fread(oBuffer.data(), 1, oBuffer.size(), pfIn)) > 0)
        if (std::fwrite(oBuffer.data(), 1, uiRead, pfOut) != uiRead)
        {
            bOk = false;
            break;
        }
    std::fclose(pfIn);
    // Buffered bytes may reach the disk only at fclose, so its result counts as part of the write.
    // The close comes first in the expression so that it also runs after a failed fwrite.
    bOk = (std::fclose(pfOut) == 0) && bOk;
    return bOk;
}

// Opens a writer on a new file beside _szFileName.
std::string fn_oNewFileName(const char *_szFileName)
{
    // Builds just the name; Save and SaveDelta open the writer on it. The new file shares the
    // folder of the old one, so putting it in place is a rename and not a copy.
    return std::string(_szFileName) + ".new";
}

// Puts a completely written new file in place; the file it replaces becomes the backup "~".
// A new file whose writer saw a failure, or whose size is not what was written, is removed
// and the old file stays where it was.
bool fn_bCommitNewFile(const char *_szFileName, const std::string &_roNewName, ui32x _uiExpectedSize,
                       bool _bWritten)
{
    // The size on disk is compared with the writer's own count, which catches a file cut short
    // even when the writer reported success. The writer must be closed before this call, or
    // buffered bytes could still be missing from the size.
    if (!_bWritten || Plat_fn_llGetFileSize(_roNewName.c_str()) != i64x(_uiExpectedSize))
    {
        Plat_fn_bRemoveFile(_roNewName.c_str());
        return false;
    }
    std::string oBackup = std::string(_szFileName) + "~";
    // Remembered before the renames, because afterwards the name is free in either case. On a
    // first save there is no old file, so no backup is made and none has to be put back.
    bool bHadFile = Plat_fn_bFileExists(_szFileName);
    // If the old file cannot be moved aside, the new one is dropped and the old one remains
    // current.
    if (bHadFile && !Plat_fn_bRenameFile(_szFileName, oBackup.c_str()))
    {
        Plat_fn_bRemoveFile(_roNewName.c_str());
        return false;
    }
    // Between the two renames no file has the real name. A load at that moment, or after a crash
    // there, finds the previous content through fn_iOpenWithBackup.
    if (Plat_fn_bRenameFile(_roNewName.c_str(), _szFileName))
        return true;
    // The old file goes back in place rather than leaving only its backup.
    if (bHadFile)
        Plat_fn_bRenameFile(oBackup.c_str(), _szFileName);
    Plat_fn_bRemoveFile(_roNewName.c_str());
    return false;
}

// Opens f, or its backup "f~" (which then restores f once it has been read).
i32x fn_iOpenWithBackup(Chk_CLoad &_roLoad, const char *_szFileName, std::string &_roReadName)
{
    // The caller gets the name that was tried last. It needs it for the size limit and to tell
    // whether the backup was used.
    _roReadName = _szFileName;
    // vOpenFile returns 0 on success; any other result leads to the backup, and the backup's own
    // result is then returned.
    if (_roLoad.vOpenFile(_szFileName) == 0)
        return 0;
    _roReadName += "~";
    return _roLoad.vOpenFile(_roReadName.c_str());
}
} // namespace

// ----------------------------------------------------------------------------------------
// Writing full files

void DBS_CDatabase::SaveChunks(Chk_CSave &_roSave)
{
    // Comes before the first count is taken, so that the row counts, values and pools written
    // below describe the same rows.
    DeleteNow();
    std::vector<i32x> oValues;
    std::vector<char> oPool;
    _roSave.vOpenChunk(CDB_C_uiRoot, "ostrane database");
    // Must precede the tables chunk: LoadChunks refuses tables on a first load until it knows the
    // range of table ids.
    WriteIntChunk(_roSave, CDB_C_uiNumOriginalTables, GetNumOriginalTables());
    i32x iNumTables = GetNumTables();
    _roSave.vOpenChunk(CDB_C_uiTables, nullptr);
    _roSave.vOpenArray(ui32x(iNumTables));
    for (i32x t = 0; t < iNumTables; t++)
    {
        DBS_CTable *poTable = GetTableByIndex(t);
        // Rows and columns are read from the underlying data table through the global indices, so
        // the same code writes a full table and one that selects rows. A missing table still gets
        // a chunk, with an empty name, id 0 and no rows or columns, which keeps the array in step
        // with its count.
        DBS_CTableData *poData = poTable ? poTable->GetTableData() : nullptr;
        _roSave.vOpenChunk(CDB_C_uiTable, poTable ? poTable->GetName() : "");
        i32x iRows = poData ? poTable->GetNumRows() : 0;
        i32x iColumns = poData ? poTable->GetNumColumns() : 0;
        WriteIntChunk(_roSave, CDB_C_uiTableId, poTable ? poTable->GetTableId() : 0);
        // Written before the columns because the reader sizes the columns by it and rejects a
        // columns chunk that comes first.
        WriteIntChunk(_roSave, CDB_C_uiNumRows, iRows);
        WriteIntChunk(_roSave, CDB_C_uiNumOriginalColumns, poTable ? poTable->GetNumOriginalColumns() : 0);
        _roSave.vOpenChunk(CDB_C_uiColumns, nullptr);
        _roSave.vOpenArray(ui32x(iColumns));
        for (i32x c = 0; c < iColumns; c++)
        {
            const DBS_CColumn *poColumn = poData->GetColumn(poTable->GetGlobalColumnIndex(c));
            const char *szName = poTable->GetColumnName(c);
            EDATATYPE eType = poColumn ? poColumn->GetDataType() : EDATATYPE_Unknown;
            _roSave.vOpenChunk(CDB_C_uiColumn, szName);
            WriteIntChunk(_roSave, CDB_C_uiColumnId, poTable->GetColumnId(c));
            WriteIntChunk(_roSave, CDB_C_uiType, i32x(eType), szName);
            _roSave.vOpenChunk(CDB_C_uiValues, nullptr);
            // Holds one 4-byte word per row: the integer itself, the bits of the float, the string
            // length with its terminator, or the number of list elements. The words are kept after
            // writing because the pool is built from the same sizes.
            oValues.resize(size_t(iRows));
            i64x llTotal = 0;
            for (i32x r = 0; r < iRows; r++)
            {
                i32x iRow = poTable->GetGlobalIndex(r);
                i32x iValue = 0;
                switch (eType)
                {
                case EDATATYPE_Int:
                    iValue = poColumn->GetInt(iRow);
                    break;
                case EDATATYPE_Float:
                {
                    f32x f = poColumn->GetFloat(iRow);
                    // The bits are copied unchanged; a conversion to integer would turn 1.5 into
                    // 1.
                    std::memcpy(&iValue, &f, 4);
                    break;
                }
                case EDATATYPE_String:
                    // The terminator is counted, so "ab" gives 3 and an empty string gives 1. A
                    // string column with rows therefore has a pool of at least one byte per row.
                    iValue = i32x(std::strlen(poColumn->GetString(iRow)) + 1);
                    break;
                case EDATATYPE_ListInt:
                case EDATATYPE_ListFloat:
                    iValue = poColumn->GetListSize(iRow);
                    break;
                default:
                    break;
                }
                oValues[size_t(r)] = iValue;
                llTotal += iValue;
            }
            // An untyped column gets an empty values chunk, which ReadColumnChunk passes over.
            if (eType != EDATATYPE_Unknown && iRows > 0)
                _roSave.vWrite(oValues.data(), ui32x(iRows) * 4);
            _roSave.vCloseChunk(CDB_C_uiValues);
            bool bVariable = eType == EDATATYPE_String || eType == EDATATYPE_ListInt || eType == EDATATYPE_ListFloat;
            // A column whose lists are all empty has a total of 0 and gets no pool chunk; the
            // reader rejects a pool of less than one byte.
            if (bVariable && llTotal >= 1)
            {
                _roSave.vOpenChunk(CDB_C_uiPool, nullptr);
                // String sizes are already bytes, while list sizes count elements of 4 bytes.
                // Strings of sizes 3 and 1 make a pool of 4 bytes; lists of 2 and 3 elements make
                // one of 20.
                i32x iBytes = i32x(eType == EDATATYPE_String ? llTotal : llTotal * 4);
                WriteInt(_roSave, iBytes);
                // The pool goes out in one write: rows are gathered into one buffer first.
                oPool.resize(size_t(iBytes));
                size_t uiAt = 0;
                for (i32x r = 0; r < iRows; r++)
                {
                    i32x iRow = poTable->GetGlobalIndex(r);
                    i32x n = oValues[size_t(r)];
                    if (eType == EDATATYPE_String)
                    {
                        // The copied length includes the terminator, so the strings stand one
                        // after another in the pool and can be told apart by their sizes.
                        std::memcpy(oPool.data() + uiAt, poColumn->GetString(iRow), size_t(n));
                        uiAt += size_t(n);
                    }
                    else
                        for (i32x j = 0; j < n; j++, uiAt += 4)
                        {
                            if (eType == EDATATYPE_ListInt)
                            {
                                i32x i = poColumn->GetListInt(iRow, j);
                                std::memcpy(oPool.data() + uiAt, &i, 4);
                            }
                            else
                            {
                                f32x f = poColumn->GetListFloat(iRow, j);
                                std::memcpy(oPool.data() + uiAt, &f, 4);
                            }
                        }
                }
                _roSave.vWrite(oPool.data(), ui32x(iBytes));
                _roSave.vCloseChunk(CDB_C_uiPool);
            }
            _roSave.vCloseChunk(CDB_C_uiColumn);
        }
        _roSave.vCloseArray();
        _roSave.vCloseChunk(CDB_C_uiColumns);
        _roSave.vCloseChunk(CDB_C_uiTable);
    }
    _roSave.vCloseArray();
    _roSave.vCloseChunk(CDB_C_uiTables);
    _roSave.vCloseChunk(CDB_C_uiRoot);
}

bool DBS_CDatabase::Save(const char *_szFileName, bool _bCompress)
{
    if (!_szFileName || !*_szFileName)
        return false;
    // The writer works on the ".new" file, so a failure while writing does not touch the current
    // file or its backup.
    std::string oNewName = fn_oNewFileName(_szFileName);
    Chk_CSave oSave(m_poMemoryBlock);
    if (oSave.vOpenFile(oNewName.c_str(), _bCompress, false) != 0)
    {
        ZV_ASSERT(false, fn_szFormat("Database %s could not be written", _szFileName));
        return false;
    }
    SaveChunks(oSave);
    if (_bCompress)
        oSave.vCompress();
    // Taken after the compression, since it is compared with the size of the file on disk. Closing
    // comes next and bSucceeded is asked last, so that a failure while closing is seen too.
    ui32x uiSize = oSave.uiGetSize();
    oSave.vCloseFile();
    bool bOk = fn_bCommitNewFile(_szFileName, oNewName, uiSize, oSave.bSucceeded());
    ZV_ASSERT(bOk, fn_szFormat("Database %s could not be written", _szFileName));
    return bOk;
}

// ----------------------------------------------------------------------------------------
// Reading full files

bool DBS_CDatabaseData::ReadColumnChunk(Chk_CLoad &_roLoad, DBS_CBoundedRead &_roRead, DBS_CTableData *_poTable,
                                        i32x _iColumn, bool _bReload)
{
    // Each chunk is paid for from the input's remaining budget before it is opened. This bounds
    // the work by the input size, whatever counts the file claims. A return here leaves nothing
    // open that this method would have to close.
    if (!_roRead.Fits(C_llChunkCost))
        return false;
    _roRead.Consume(C_llChunkCost);
    _roLoad.vOpenChunk(CDB_C_uiColumn);
    if (_roLoad.iGetErrorCount() != 0)
        return false;
    bool bOk = _roLoad.uiGetCurrentChunkID() == CDB_C_uiColumn;
    const char *szName = _roLoad.szGetCurrentChunkDesc();
    // On a first load the column is the one at the same position in the file. On a reload it is
    // looked up by name, so the file may list columns in another order.
    i32x iColumn = _iColumn;
    if (bOk && _bReload)
        iColumn = _poTable->GetColumnIndex(szName ? szName : "", false);
    else if (bOk)
        _poTable->SetColumnName(_iColumn, szName ? szName : "");
    // When no column is found the loop is skipped and the chunk is closed with bOk still true: a
    // column that the current schema lacks is passed over and does not fail the load.
    DBS_CColumn *poColumn = bOk ? _poTable->GetColumn(iColumn) : nullptr;
    bool bHaveValues = false;
    while (poColumn && bOk && _roLoad.iGetErrorCount() == 0 && !_roLoad.bNoMoreChunk())
    {
        if (!_roRead.Fits(C_llChunkCost))
        {
            bOk = false;
            break;
        }
        _roRead.Consume(C_llChunkCost);
        // Id 0 accepts whatever chunk comes next; the switch then goes by the id that was found.
        _roLoad.vOpenChunk(0);
        switch (_roLoad.uiGetCurrentChunkID())
        {
        case CDB_C_uiColumnId:
        {
            i32x iId = -1;
            bOk = _roRead.ReadInt(iId);
            // A negative id is reported but does not fail the load. An id outside 0 to 255 leaves
            // the column without the id from the file.
            ZV_ASSERT(iId >= 0, "wrong column id");
            if (bOk && !_bReload && iId >= 0 && iId <= C_iMaxColumnId)
                _poTable->SetColumnId(iColumn, iId);
            break;
        }
        case CDB_C_uiType:
        {
            i32x iType = -1;
            bOk = _roRead.ReadInt(iType);
            // A reload keeps the types of the existing schema, so the stored type is read past and
            // not applied.
            if (!bOk || _bReload)
                break;
            // A column saved without a type stays untyped and has no values.
            if (iType == EDATATYPE_Unknown)
                break;
            bOk = iType == EDATATYPE_Int || iType == EDATATYPE_Float || iType == EDATATYPE_String ||
                  iType == EDATATYPE_ListFloat || iType == EDATATYPE_ListInt;
            // A second type chunk for the same column is refused here, because values may already
            // have been read under the first type.
            bOk = bOk && poColumn->GetDataType() == EDATATYPE_Unknown;
            if (bOk)
                _poTable->SetColumnDataType(iColumn, EDATATYPE(iType));
            break;
        }
        case CDB_C_uiValues:
        {
            // The type (chunk 33) comes first; the rows were sized by chunk 17.
            i32x iRows = _poTable->m_iNumRows;
            if (poColumn->GetDataType() == EDATATYPE_Unknown)
                break; // an untyped column has no values in the file
            void *pData = poColumn->GetDataPointer();
            // A table without rows has no value array yet, and nothing to read into it.
            bOk = (pData != nullptr || iRows == 0) && poColumn->GetNumRows() == iRows &&
                  _roRead.Read(pData, i64x(iRows) * 4);
            // Lets the pool case check its size against the values, and the check after the loop
            // see that values came.
            bHaveValues = bOk;
            break;
        }
        case CDB_C_uiPool:
        {
            i32x iBytes = 0;
            EDATATYPE eType = poColumn->GetDataType();
            // The size is checked against the remaining input before anything is allocated for it.
            bOk = _roRead.ReadInt(iBytes) && iBytes >= 1 && _roRead.Fits(iBytes) &&
                  (eType == EDATATYPE_String || ((eType == EDATATYPE_ListInt || eType == EDATATYPE_ListFloat) && iBytes % 4 == 0));
            // The pool holds exactly the rows' sizes added up (chunk 34 comes first).
            bOk = bOk && bHaveValues && poColumn->GetTotalSize() == (eType == EDATATYPE_String ? iBytes : iBytes / 4);
            // Past this point the sizes and the pool agree. For example, list sizes 2, 0 and 3 add
            // up to 5 elements, so only a pool of 20 bytes gets here.
            if (!bOk)
                break;
            // Allocation comes first, then the read, then ComputePositions, which runs only for a
            // pool that was read completely.
            _poTable->AllocatePool(iColumn, iBytes);
            void *pPool = poColumn->GetPoolPointer();
            bOk = pPool != nullptr && _roRead.Read(pPool, iBytes);
            if (bOk)
                _poTable->ComputePositions(iColumn);
            break;
        }
        default:
            // An unknown chunk is no error; it is closed unread, so files with additional chunks
            // still load.
            break;
        }
        if (_roLoad.vCloseChunk(0))
            bOk = false;
    }
    // Every typed column of a table with rows carries its values: a column sized for the rows
    // but never filled would let a small file allocate without bound.
    if (poColumn && bOk && !bHaveValues && poColumn->GetDataType() != EDATATYPE_Unknown && _poTable->m_iNumRows > 0)
    {
        ZV_ASSERT(false, fn_szFormat("column %s in table %s has no values", poColumn->GetName(), _poTable->GetName()));
        bOk = false;
    }
    // Checked after the loop because the values and the pool arrive in separate chunks, and the
    // column can be judged as a whole only when both are in.
    if (poColumn && bOk && !poColumn->IsConsistent())
    {
        ZV_ASSERT(false, fn_szFormat("damaged column %s in table %s", poColumn->GetName(), _poTable->GetName()));
        bOk = false;
    }
    // The column chunk is closed after a failure as well, so that chunks are closed in the reverse
    // order of opening.
    if (_roLoad.vCloseChunk(0))
        bOk = false;
    return bOk;
}

bool DBS_CDatabaseData::ReadTableChunk(Chk_CLoad &_roLoad, DBS_CBoundedRead &_roRead, i32x _iIndex, bool _bReload)
{
    if (!_roRead.Fits(C_llChunkCost))
        return false;
    _roRead.Consume(C_llChunkCost);
    _roLoad.vOpenChunk(CDB_C_uiTable);
    if (_roLoad.iGetErrorCount() != 0)
        return false;
    bool bOk = _roLoad.uiGetCurrentChunkID() == CDB_C_uiTable;
    const char *szName = _roLoad.szGetCurrentChunkDesc();
    DBS_CTableData *poTable = nullptr;
    if (bOk && _bReload)
    {
        // Tables are matched by name on a reload. One that is not in the schema is reported and
        // skipped without failing the load: GetTableData turns the negative index into null, since
        // as an unsigned number it is beyond the table count.
        i32x iIndex = GetTableIndex(szName ? szName : "");
        ZV_ASSERT(iIndex >= 0, fn_szFormat("Table not found\t: %s", szName ? szName : ""));
        poTable = GetTableData(iIndex);
        if (poTable)
        {
            // The old rows go before the new count is set. The mark tells LoadFromSource which
            // tables the file named; the others keep their rows.
            poTable->ClearData();
            m_abReloaded[size_t(iIndex)] = true;
        }
    }
    else if (bOk)
    {
        // On a first load the table was already allocated by LoadChunks and is taken by its
        // position in the file.
        poTable = GetTableData(_iIndex);
        if (poTable)
            poTable->SetName(szName ? szName : "");
    }
    bool bHaveRows = false;
    while (poTable && bOk && _roLoad.iGetErrorCount() == 0 && !_roLoad.bNoMoreChunk())
    {
        if (!_roRead.Fits(C_llChunkCost))
        {
            bOk = false;
            break;
        }
        _roRead.Consume(C_llChunkCost);
        _roLoad.vOpenChunk(0);
        switch (_roLoad.uiGetCurrentChunkID())
        {
        case CDB_C_uiTableId:
        {
            i32x iId = 0;
            bOk = _roRead.ReadInt(iId);
            if (!bOk || _bReload)
                break;
            poTable->SetTableId(iId);
            // The lookup by id has slots for 1 up to the number of original tables, which is why
            // that number must have been read already. A table with an id outside this range keeps
            // the id but gets no slot.
            if (iId >= 1 && iId <= m_iNumOriginalTables)
                SetTableById(iId, poTable);
            break;
        }
        case CDB_C_uiNumRows:
        {
            // Every row holds at least a key in the data that follows.
            // Once only, before the columns: a later count would resize columns already read.
            i32x iRows = -1;
            // A claim of 1000 rows is accepted only if at least 4000 bytes of input remain, so a
            // small input cannot demand a huge allocation.
            bOk = !bHaveRows && _roRead.ReadInt(iRows) && iRows >= 0 && _roRead.Fits(i64x(iRows) * 4);
            if (bOk)
            {
                poTable->SetNumRows(iRows);
                bHaveRows = true;
            }
            break;
        }
        case CDB_C_uiNumOriginalColumns:
        {
            i32x iNum = -1;
            bOk = _roRead.ReadInt(iNum);
            if (!bOk || _bReload)
                break;
            poTable->SetNumOriginalColumns(iNum);
            break;
        }
        case CDB_C_uiColumns:
        {
            ui32x uiCount = 0;
            // Without a row count the columns could not be sized, so a columns chunk before it is
            // damage.
            bOk = bHaveRows && _roRead.Fits(C_llArrayCost);
            if (!bOk)
                break;
            _roRead.Consume(C_llArrayCost);
            _roLoad.vOpenArray(&uiCount);
            // The count is held against the input before columns are allocated: 1000 columns need
            // at least 28000 remaining bytes.
            bOk = _roRead.Fits(i64x(uiCount) * C_llChunkCost);
            if (bOk && !_bReload)
            {
                // On a first load the table must still be without columns, so a second non-empty
                // columns chunk in the same table is refused.
                bOk = poTable->GetNumColumns() == 0;
                if (bOk && uiCount > 0)
                    poTable->AllocateColumns(i32x(uiCount));
            }
            // Stops at the first damaged column, and also when the array holds fewer chunks than
            // its count says.
            for (ui32x j = 0; bOk && j < uiCount; j++)
                bOk = !_roLoad.bNoMoreChunk() && ReadColumnChunk(_roLoad, _roRead, poTable, i32x(j), _bReload);
            if (bOk)
                _roLoad.vCloseArray();
            break;
        }
        default:
            break;
        }
        if (_roLoad.vCloseChunk(0))
            bOk = false;
    }
    if (_roLoad.vCloseChunk(0))
        bOk = false;
    return bOk;
}

bool DBS_CDatabaseData::LoadChunks(Chk_CLoad &_roLoad, i64x _llInputLimit)
{
    // Cleared before anything is read, so the database is no longer distributed even if the load
    // fails.
    m_bIsDistributed = false;
    m_bIsClient = false;
    // Tables that exist already make this a reload: names select the tables and columns, and the
    // ids, types and counts of the schema in the file are not applied.
    bool bReload = m_iNumTables > 0;
    DBS_CBoundedRead oRead(_roLoad, _llInputLimit);
    // Sized before any table is read, because ReadTableChunk sets entries by table index.
    m_abReloaded.assign(size_t(m_iNumTables), false);
    if (_roLoad.bNoMoreChunk() || !oRead.Fits(C_llChunkCost))
        return false;
    oRead.Consume(C_llChunkCost);
    _roLoad.vOpenChunk(0);
    bool bOk = _roLoad.iGetErrorCount() == 0;
    // A reload has its id range already, so the tables chunk may come without chunk 2.
    bool bHaveOriginal = bReload;
    while (bOk && _roLoad.iGetErrorCount() == 0 && !_roLoad.bNoMoreChunk())
    {
        if (!oRead.Fits(C_llChunkCost))
        {
            bOk = false;
            break;
        }
        oRead.Consume(C_llChunkCost);
        _roLoad.vOpenChunk(0);
        switch (_roLoad.uiGetCurrentChunkID())
        {
        case CDB_C_uiNumOriginalTables:
        {
            if (bReload)
                break;
            i32x iNum = -1;
            // Accepted once, within 0 to 65535. A second count would replace the id lookup after
            // tables had been entered in it.
            bOk = oRead.ReadInt(iNum) && iNum >= 0 && iNum <= C_iMaxTableId && !bHaveOriginal;
            if (bOk)
            {
                m_iNumOriginalTables = iNum;
                // The lookup is made before the tables so that ReadTableChunk can enter each id as
                // it reads it. A count of 300 gives 301 slots, as slot 0 belongs to no table.
                AllocateTableIds(iNum);
                bHaveOriginal = true;
            }
            break;
        }
        case CDB_C_uiTables:
        {
            ui32x uiCount = 0;
            bOk = bHaveOriginal && oRead.Fits(C_llArrayCost);
            if (!bOk)
                break;
            oRead.Consume(C_llArrayCost);
            _roLoad.vOpenArray(&uiCount);
            // Checked before AllocateTables, so the number of tables is bounded by the size of the
            // input.
            bOk = oRead.Fits(i64x(uiCount) * C_llChunkCost);
            if (bOk && !bReload)
            {
                // Refuses a second tables chunk once the first one has created tables.
                bOk = m_iNumTables == 0;
                if (bOk && uiCount > 0)
                {
                    AllocateTables(i32x(uiCount));
                    bOk = m_iNumTables == i32x(uiCount);
                }
            }
            for (ui32x i = 0; bOk && i < uiCount; i++)
                bOk = !_roLoad.bNoMoreChunk() && ReadTableChunk(_roLoad, oRead, i32x(i), bReload);
            if (bOk)
                _roLoad.vCloseArray();
            break;
        }
        default:
            break;
        }
        if (_roLoad.vCloseChunk(0))
            bOk = false;
    }
    if (_roLoad.vCloseChunk(0))
        bOk = false;
    bOk = bOk && _roLoad.iGetErrorCount() == 0;
    // A failed load may leave tables half filled. LoadFromSource is the caller that hides this, by
    // emptying the database or by reading into a scratch one.
    if (!bOk)
        return false;
    // The key indices are built after the last chunk has proved good, since they depend on the
    // final rows.
    for (i32x i = 0; i < m_iNumTables; i++)
        m_dpoTables[i]->BuildKeyIndex();
    return true;
}

bool DBS_CDatabaseData::LoadFromSource(Chk_CLoad &_roLoad, i64x _llInputLimit)
{
    if (m_iNumTables == 0)
    {
        // A first load fills this database directly; a damaged one is emptied again.
        bool bOk = LoadChunks(_roLoad, _llInputLimit);
        if (!bOk)
        {
            // The id lookup and the count are reset along with the tables. The next load then
            // finds no tables and is again a first load, not a reload into a broken schema.
            DeleteAllTables();
            AllocateTableIds(0);
            m_iNumOriginalTables = 0;
        }
        return bOk;
    }
    // A reload reads into a database of the same schema, and only a complete read replaces
    // the rows of the tables that the file names.
    DBS_CDatabaseData oScratch(m_poManager);
    // The copied schema gives the scratch database tables, so its LoadChunks runs as a reload.
    // While it reads, the old and the new rows are in memory together.
    oScratch.CopySchemaFrom(*this);
    if (!oScratch.LoadChunks(_roLoad, _llInputLimit))
        return false;
    // Reached only after a complete read, so a failed reload leaves the synchronisation state as
    // it was.
    m_bIsDistributed = false;
    m_bIsClient = false;
    for (i32x i = 0; i < m_iNumTables; i++)
        if (oScratch.m_abReloaded[size_t(i)])
        {
            // The same index means the same table on both sides because CopySchemaFrom keeps the
            // order. OnReloaded follows when the new rows are in place.
            m_dpoTables[i]->TakeDataFrom(*oScratch.m_dpoTables[i]);
            m_dpoTables[i]->OnReloaded();
        }
    return true;
}

void DBS_CDatabaseData::CopySchemaFrom(DBS_CDatabaseData &_roSource)
{
    m_iNumOriginalTables = _roSource.m_iNumOriginalTables;
    AllocateTableIds(m_iNumOriginalTables);
    AllocateTables(_roSource.m_iNumTables);
    // Sized here as well, to match the table count; LoadChunks clears it again at the start of the
    // read.
    m_abReloaded.assign(size_t(m_iNumTables), false);
    for (i32x t = 0; t < m_iNumTables; t++)
    {
        DBS_CTableData *poFrom = _roSource.m_dpoTables[t];
        DBS_CTableData *poTo = m_dpoTables[t];
        // The names matter most here: the reload that follows finds both tables and columns by
        // name. No rows are set, as the file brings its own counts.
        poTo->SetName(poFrom->GetName());
        poTo->SetTableId(poFrom->GetTableId());
        poTo->AllocateColumns(poFrom->GetNumColumns());
        poTo->SetNumOriginalColumns(poFrom->GetNumOriginalColumns());
        for (i32x c = 0; c < poFrom->GetNumColumns(); c++)
        {
            DBS_CColumn *poColumn = poFrom->GetColumn(c);
            poTo->SetColumnName(c, poColumn->GetName());
            if (poColumn->GetDataType() != EDATATYPE_Unknown)
                poTo->SetColumnDataType(c, poColumn->GetDataType());
        }
    }
}

bool DBS_CDatabaseData::LoadFile(const char *_szFileName, i32x _iDepth)
{
    Chk_CLoad oLoad(m_poMemoryBlock);
    std::string oReadName;
    if (fn_iOpenWithBackup(oLoad, _szFileName, oReadName) != 0)
    {
        ZV_ASSERT(false, fn_szFormat("Database %s not found", _szFileName));
        return false;
    }
    // The limit comes from the file that was really opened, since the backup may differ in size or
    // compression.
    bool bOk = LoadFromSource(oLoad, fn_llPlainLimitOfFile(oReadName.c_str()));
    oLoad.vCloseFile();
    // The error count is asked again after closing, so an error noted while closing also counts as
    // damage.
    if (bOk && oLoad.iGetErrorCount() == 0)
    {
        // The backup is put back only after it has been read completely, and as a copy, so the
        // backup itself remains.
        if (oReadName != _szFileName)
            fn_bCopyFile(oReadName.c_str(), _szFileName);
        return true;
    }
    // A damaged file: its backup is tried next ("f~", which falls back to "f~~").
    if (_iDepth >= 2)
        return false;
    return LoadFile((std::string(_szFileName) + "~").c_str(), _iDepth + 1);
}

bool DBS_CDatabaseData::Load(const char *_szFileName)
{
    // Content from a file does not come from a connection, so the source is forgotten first, even
    // if the load then fails.
    SetSourceConnection(nullptr);
    if (!_szFileName)
        return false;
    return LoadFile(_szFileName, 0);
}

bool DBS_CDatabaseData::LoadFromMemory(const void *_pBuffer, ui32x _uiSize)
{
    if (!_pBuffer || _uiSize == 0)
        return false;
    Chk_CLoad oLoad(m_poMemoryBlock);
    // The database name serves as the file name, while the data comes from the buffer. There is no
    // backup to try here, so damage simply returns false.
    if (oLoad.vOpenFile(GetName(), nullptr, _pBuffer, _uiSize) != 0)
        return false;
    bool bOk = LoadFromSource(oLoad, fn_llPlainLimit(static_cast<const ui8x *>(_pBuffer), _uiSize, _uiSize));
    oLoad.vCloseFile();
    return bOk && oLoad.iGetErrorCount() == 0;
}

// ----------------------------------------------------------------------------------------
// Delta files

void DBS_CDatabaseData::SaveDeltaChunks(Chk_CSave &_roSave, i32x _iSelector)
{
    DeleteNow();
    // The array's count is written before its elements, so the changed tables are counted first.
    // The second loop uses the same test, which keeps the number of table chunks equal to that
    // count.
    i32x iCount = 0;
    for (i32x i = 0; i < m_iNumTables; i++)
        if (m_dpoTables[i]->HasDiffChanges(_iSelector))
            iCount++;
    _roSave.vOpenChunk(CDB_C_uiRoot, nullptr);
    _roSave.vOpenChunk(CDB_C_uiTables, nullptr);
    _roSave.vOpenArray(ui32x(iCount));
    for (i32x i = 0; i < m_iNumTables; i++)
    {
        DBS_CTableData *poTable = m_dpoTables[i];
        if (!poTable->HasDiffChanges(_iSelector))
            continue;
        // The name is what LoadDeltaChunks finds the table by; neither index nor id is stored
        // beside it here.
        _roSave.vOpenChunk(CDB_C_uiTable, poTable->GetName());
        poTable->SaveDiff(_roSave, _iSelector);
        _roSave.vCloseChunk(CDB_C_uiTable);
    }
    _roSave.vCloseArray();
    _roSave.vCloseChunk(CDB_C_uiTables);
    _roSave.vCloseChunk(CDB_C_uiRoot);
}

bool DBS_CDatabaseData::SaveDelta(const char *_szFileName, i32x _iSelector, bool _bCompress)
{
    if (!_szFileName || !*_szFileName)
        return false;
    // Written and committed in the same way as a full file, so an earlier delta file of this name
    // becomes its "~" backup.
    std::string oNewName = fn_oNewFileName(_szFileName);
    Chk_CSave oSave(m_poMemoryBlock);
    if (oSave.vOpenFile(oNewName.c_str(), _bCompress, false) != 0)
    {
        ZV_ASSERT(false, fn_szFormat("Database diff %s could not be written", _szFileName));
        return false;
    }
    SaveDeltaChunks(oSave, _iSelector);
    if (_bCompress)
        oSave.vCompress();
    ui32x uiSize = oSave.uiGetSize();
    oSave.vCloseFile();
    bool bOk = fn_bCommitNewFile(_szFileName, oNewName, uiSize, oSave.bSucceeded());
    ZV_ASSERT(bOk, fn_szFormat("Database diff %s could not be written", _szFileName));
    return bOk;
}

bool DBS_CDatabaseData::LoadDeltaChunks(Chk_CLoad &_roLoad, i32x _iSelector, i64x _llInputLimit)
{
    // Changes go straight into the live tables, without a scratch database. When this returns
    // false, tables named before the damaged place may already have been changed.
    DBS_CBoundedRead oRead(_roLoad, _llInputLimit);
    if (_roLoad.bNoMoreChunk() || !oRead.Fits(C_llChunkCost))
        return false;
    oRead.Consume(C_llChunkCost);
    _roLoad.vOpenChunk(0);
    bool bOk = _roLoad.iGetErrorCount() == 0;
    while (bOk && _roLoad.iGetErrorCount() == 0 && !_roLoad.bNoMoreChunk())
    {
        if (!oRead.Fits(C_llChunkCost))
        {
            bOk = false;
            break;
        }
        oRead.Consume(C_llChunkCost);
        _roLoad.vOpenChunk(0);
        // Chunks other than the tables chunk are passed over.
        if (_roLoad.uiGetCurrentChunkID() == CDB_C_uiTables)
        {
            ui32x uiCount = 0;
            // The count is not held against the input as a whole because nothing is allocated from
            // it; each table chunk pays its own cost in the loop.
            bOk = oRead.Fits(C_llArrayCost);
            if (bOk)
            {
                oRead.Consume(C_llArrayCost);
                _roLoad.vOpenArray(&uiCount);
            }
            for (ui32x i = 0; bOk && i < uiCount; i++)
            {
                if (_roLoad.bNoMoreChunk() || !oRead.Fits(C_llChunkCost))
                {
                    bOk = false;
                    break;
                }
                oRead.Consume(C_llChunkCost);
                _roLoad.vOpenChunk(CDB_C_uiTable);
                const char *szName = _roLoad.szGetCurrentChunkDesc();
                i32x iIndex = GetTableIndex(szName ? szName : "");
                ZV_ASSERT(iIndex >= 0, fn_szFormat("Table not found\t: %s", szName ? szName : ""));
                // A table this database does not have is reported and its chunk skipped; the
                // remaining tables are still applied.
                if (iIndex >= 0)
                    m_dpoTables[iIndex]->ApplyDiff(oRead, _iSelector);
                if (_roLoad.vCloseChunk(0))
                    bOk = false;
            }
            if (bOk)
                _roLoad.vCloseArray();
        }
        if (_roLoad.vCloseChunk(0))
            bOk = false;
    }
    if (_roLoad.vCloseChunk(0))
        bOk = false;
    return bOk && _roLoad.iGetErrorCount() == 0;
}

bool DBS_CDatabaseData::LoadDelta(const char *_szFileName, i32x _iSelector)
{
    if (!_szFileName)
        return false;
    Chk_CLoad oLoad(m_poMemoryBlock);
    std::string oReadName;
    // The backup is used when the file does not open. A delta file that opens but is damaged
    // returns false without a second try, unlike LoadFile.
    if (fn_iOpenWithBackup(oLoad, _szFileName, oReadName) != 0)
    {
        ZV_ASSERT(false, fn_szFormat("Database diff %s not found", _szFileName));
        return false;
    }
    if (oReadName != _szFileName)
        fn_bCopyFile(oReadName.c_str(), _szFileName);
    bool bOk = LoadDeltaChunks(oLoad, _iSelector, fn_llPlainLimitOfFile(oReadName.c_str()));
    oLoad.vCloseFile();
    return bOk && oLoad.iGetErrorCount() == 0;
}

// ----------------------------------------------------------------------------------------
// Copy

void DBS_CDatabaseData::CopyFrom(DBS_CDatabase *_poSource)
{
    ZV_ASSERT(m_iNumTables == 0, "DBS : Database should be cleared before copy new data in it !");
    // The check for the same database must come before DeleteAllTables, which would otherwise
    // remove the rows about to be copied.
    if (!_poSource || _poSource == this)
        return;
    // The copy replaces what was there: the tables of the copy must match the source's.
    DeleteAllTables();
    // Taken over first because the id lookup is sized from it, and SetTableById below needs that
    // lookup.
    m_iNumOriginalTables = _poSource->GetNumOriginalTables();
    AllocateTableIds(m_iNumOriginalTables);
    AllocateTables(_poSource->GetNumTables());
    DBS_CCell oFrom;
    for (i32x t = 0; t < m_iNumTables; t++)
    {
        DBS_CTable *poSource = _poSource->GetTableByIndex(t);
        DBS_CTableData *poTable = m_dpoTables[t];
        // A missing source table leaves an empty one at the same index, so the indices of the
        // other tables still match.
        if (!poSource)
            continue;
        poTable->SetName(poSource->GetName());
        i32x iId = poSource->GetTableId();
        poTable->SetTableId(iId);
        // Id 0 has no slot, and the last valid id is one less than the number of slots.
        if (iId > 0 && iId < m_iNumTableIdSlots)
            SetTableById(iId, poTable);
        poTable->AllocateColumns(poSource->GetNumColumns());
        poTable->SetNumOriginalColumns(poSource->GetNumOriginalColumns());
        i32x iRows = poSource->GetNumRows();
        poTable->SetNumRows(iRows);
        for (i32x c = 0; c < poTable->GetNumColumns(); c++)
        {
            // The type is set before the cells are copied, because the column has to know what it
            // stores.
            EDATATYPE eType = poSource->GetColumnDataType(c);
            poTable->SetColumnName(c, poSource->GetColumnName(c));
            if (eType != EDATATYPE_Unknown)
                poTable->SetColumnDataType(c, eType);
            poTable->SetColumnId(c, poSource->GetColumnId(c));
            DBS_CColumn *poColumn = poTable->GetColumn(c);
            for (i32x r = 0; r < iRows; r++)
            {
                // Rows are numbered as the source presents them, so a source that selects 3 of 10
                // rows gives a copy with rows 0 to 2. Cells are copied one by one through a single
                // reused cell, which works for any kind of source table.
                poSource->GetCell(c, r, oFrom);
                poColumn->CopyFromCell(r, oFrom, true);
            }
        }
    }
    // Built last, as the keys are complete only after the cells have been copied.
    for (i32x t = 0; t < m_iNumTables; t++)
        m_dpoTables[t]->BuildKeyIndex();
}
