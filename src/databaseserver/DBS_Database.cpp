// Databases: tables by packed id and by name, typed cell access along dotted descriptions,
// Join through the scratch accessor, purging, and the tab-separated text dump.
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_Manager.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include "data/File.h"
#include "net/Net_Network.h"
#include <cstdlib>
#include <cstring>
#include <string>

#if __has_include("databaseserver/DBS_Accessor.h")
#include "databaseserver/DBS_Accessor.h"
// Finds tables and cells in two ways: by packed id, with the table id above the low 8 bits and the
// column id in them, and by dotted names that alternate table and column. DBS_CDatabase does the
// lookups, typed access and text dump, while DBS_CDatabaseData owns the tables. The array of
// tables by id only borrows pointers and has to be kept in step when tables get ids or are
// deleted. Tables are allocated first, then defined, and only then switched to recording with
// BeginSynchronize or BeginDelta, since these reach just the tables that exist at that moment.
#define DBS_HAS_ACCESSOR 1
#else
// In a build without the accessor header Join gives null, row counts are 0 and searches give -1.
#define DBS_HAS_ACCESSOR 0
#endif

// Only the value 1 turns the dumps on, so they start switched off.
i32x DBS_CDatabase::s_iDebugPrint = -1;

namespace
{
// Copies a text into a buffer that grows but does not shrink. On failure the old text and capacity
// stay valid. The source must not lie inside the buffer, because realloc may move or free it.
bool fn_bCopyText(char *&_rszText, ui32x &_ruiCapacity, const char *_szSource)
{
    size_t uiLength = std::strlen(_szSource);
    // Setting the low three bits rounds the size up, so small changes in length need no new block:
    // 3 characters need 4 bytes and get 7, 10 characters need 11 and get 15.
    ui32x uiCapacity = ui32x(uiLength + 1) | 7;
    if (uiCapacity > _ruiCapacity)
    {
        // The result goes into a separate pointer first, since a failed realloc returns null while
        // the old block still exists.
        char *szNew = static_cast<char *>(std::realloc(_rszText, uiCapacity));
        if (!szNew)
            return false;
        _rszText = szNew;
        _ruiCapacity = uiCapacity;
    }
    std::memcpy(_rszText, _szSource, uiLength + 1);
    return true;
}
} // namespace

// ----------------------------------------------------------------------------------------
// DBS_CDatabase

DBS_CDatabase::DBS_CDatabase(DBS_CManager *_poManager)
    : m_poMemoryBlock(_poManager ? _poManager->GetMemoryBlock() : nullptr), m_poManager(_poManager)
{
}

DBS_CDatabase::~DBS_CDatabase()
{
#if DBS_HAS_ACCESSOR
    delete m_poAccessor;
#endif
    // The tables themselves are not deleted here; freeing m_dpoTablesById releases only the array
    // of borrowed pointers.
    m_poAccessor = nullptr;
    std::free(m_szName);
    std::free(m_szPath);
    std::free(m_dpoTablesById);
}

void DBS_CDatabase::SetName(const char *_szName)
{
    ZV_ASSERT(_szName != nullptr, "string null");
    // A null name leaves the current name unchanged.
    if (_szName)
        fn_bCopyText(m_szName, m_uiNameCapacity, _szName);
}

// Starts an empty id array and forgets all earlier entries, so the caller has to register its
// tables again.
void DBS_CDatabase::AllocateTableIds(i32x _iNumOriginalTables)
{
    std::free(m_dpoTablesById);
    // Table ids start at 1 and slot 0 stays unused, so 20 tables need 21 slots.
    m_iNumTableIdSlots = _iNumOriginalTables + 1;
    m_dpoTablesById = static_cast<DBS_CTable **>(std::calloc(size_t(m_iNumTableIdSlots), sizeof(DBS_CTable *)));
    // With no slots the range checks refuse each id instead of reading through a null array.
    if (!m_dpoTablesById)
        m_iNumTableIdSlots = 0;
}

void DBS_CDatabase::SetTableById(i32x _iTableId, DBS_CTable *_poTable)
{
    ZV_ASSERT(_iTableId > 0 && _iTableId < m_iNumTableIdSlots, "wrong table id");
    if (_iTableId > 0 && _iTableId < m_iNumTableIdSlots)
        m_dpoTablesById[_iTableId] = _poTable;
}

DBS_CTable *DBS_CDatabase::GetTableSlow(i32x _iPackedId)
{
    // Drops the column part of the id: 0x0305 gives table 3, and its low byte means column id 5.
    i32x iTable = _iPackedId >> 8;
    ZV_ASSERT(iTable > 0, "wrong table id");
    ZV_ASSERT(iTable <= GetNumOriginalTables(), "wrong table id");
    // Checked against the slots really allocated, which can be none after a failed allocation.
    if (iTable <= 0 || iTable >= m_iNumTableIdSlots)
        return nullptr;
    return m_dpoTablesById[iTable];
}

// Both halves must exist: the table from the upper bits and the column id from the low 8 bits.
bool DBS_CDatabase::IsValidId(i32x _iPackedId)
{
    DBS_CTable *poTable = GetTable(_iPackedId);
    return poTable && poTable->HasColumnId(_iPackedId & 0xFF);
}

DBS_CAccessor *DBS_CDatabase::Join(i32x _iId1, i32x _iId2, i32x _iId3, i32x _iId4, i32x _iId5, i32x _iId6,
                                   i32x _iId7, i32x _iId8)
{
#if DBS_HAS_ACCESSOR
    // One accessor is made on first use and then reused, so the next Join changes the path behind
    // a pointer returned earlier. The database owns it; callers must not delete it.
    if (!m_poAccessor)
        m_poAccessor = new DBS_CAccessor(this, static_cast<const char *>(nullptr));
    m_poAccessor->SetJoins(_iId1, _iId2, _iId3, _iId4, _iId5, _iId6, _iId7, _iId8);
    return m_poAccessor;
#else
    ZV_ASSERT(false, "no accessor");
    return nullptr;
#endif
}

void DBS_CDatabase::DeleteNow()
{
    for (i32x i = 0; i < GetNumTables(); i++)
        if (DBS_CTable *poTable = GetTableByIndex(i))
            poTable->DeleteNow();
}

i32x DBS_CDatabase::GetNumRowsFromDesc(const char *_szDesc)
{
#if DBS_HAS_ACCESSOR
    // A local accessor leaves the path set by the last Join untouched.
    DBS_CAccessor oAccessor(this, _szDesc);
    return oAccessor.GetNumRows();
#else
    (void)_szDesc;
    return 0;
#endif
}

i32x DBS_CDatabase::FindKeyFromString(const char *_szDesc, const char *_szText, EROW _eReturnKind)
{
#if DBS_HAS_ACCESSOR
    DBS_CAccessor oAccessor(this, _szDesc);
    return oAccessor.szFind(_eReturnKind, _szText);
#else
    (void)_szDesc;
    (void)_szText;
    (void)_eReturnKind;
    return -1;
#endif
}

// Walks the path pair by pair, the value found in one column being the key into the next table.
// For "A.x.B.y" and row 4, x is read from row 4 of A; if it holds 17, the result is the cell y of
// the row with key 17 in B. The given row kind applies to the first pair only.
void DBS_CDatabase::GetCellFromDesc(const char *_szDesc, EROW _eKind, i32x _iRow, DBS_CCell &_roCell)
{
    if (!_szDesc)
        return;
    // strtok_r writes zeros into the text it splits, so the caller's description is copied first.
    // The copy sits in a member buffer that each call overwrites.
    if (!fn_bCopyText(m_szPath, m_uiPathCapacity, _szDesc))
    {
        ZV_ASSERT(false, "COULD NOT REALLOCATE STRING !!");
        return;
    }
    char *szSave = nullptr;
    char *szToken = strtok_r(m_szPath, ".", &szSave);
    i32x iRow = _iRow;
    EROW eKind = _eKind;
    while (szToken)
    {
        DBS_CTable *poTable = GetTableByName(szToken);
        if (!poTable)
            return;
        char *szColumn = strtok_r(nullptr, ".", &szSave);
        // Names come in pairs, so a table name without a column after it is an incomplete path.
        ZV_ASSERT(szColumn != nullptr, fn_szFormat("incorrect access %s", _szDesc));
        if (!szColumn)
            return;
        i32x iColumn = poTable->GetColumnIndex(szColumn, false);
        if (iColumn < 0)
        {
            _roCell.m_poColumn = nullptr;
            _roCell.m_iRowIndex = -1;
            return;
        }
        // Key 0 stands for "no row". A link that holds 0 ends the walk with row -1, and the
        // callers then see an invalid cell.
        if (eKind == EROW_Key && iRow == 0)
        {
            _roCell.m_iRowIndex = -1;
            return;
        }
        switch (eKind)
        {
        case EROW_Index:
            poTable->GetCell(iColumn, iRow, _roCell);
            break;
        case EROW_Key:
            poTable->GetCellFromKey(iColumn, iRow, _roCell);
            break;
        case EROW_Sort:
            // A sorted position is first turned into a row index, as cells are addressed by index.
            poTable->GetCell(iColumn, poTable->GetIndexFromSorted(iRow), _roCell);
            break;
        default:
            break;
        }
        szToken = strtok_r(nullptr, ".", &szSave);
        // Only a path that goes on uses the cell as a link; otherwise the cell just found is the
        // result.
        if (szToken)
        {
            iRow = _roCell.iGet();
            eKind = EROW_Key;
        }
    }
}

// Shared start of the typed accessors below. It relies on their parameters being named _szDesc,
// _eKind and _iRow, and it declares oCell, so it can stand only once in a function. A cell that
// was not found is reported, after which reads give the empty value and writes do nothing.
#define DBS_DESC_CELL()                                                                                          \
    DBS_CCell oCell;                                                                                             \
    GetCellFromDesc(_szDesc, _eKind, _iRow, oCell);                                                              \
    ZV_ASSERT(oCell.m_iRowIndex != -1,                                                                           \
              fn_szFormat("row %d type %d in column %s does not exist", _iRow, i32x(_eKind), _szDesc ? _szDesc : ""))

f32x DBS_CDatabase::GetFloatData(const char *_szDesc, EROW _eKind, i32x _iRow)
{
    DBS_DESC_CELL();
    return oCell.fGet();
}

i32x DBS_CDatabase::GetIntData(const char *_szDesc, EROW _eKind, i32x _iRow)
{
    DBS_DESC_CELL();
    return oCell.iGet();
}

const char *DBS_CDatabase::GetStringData(const char *_szDesc, EROW _eKind, i32x _iRow)
{
    DBS_DESC_CELL();
    return oCell.szGet();
}

i32x DBS_CDatabase::GetListSizeData(const char *_szDesc, EROW _eKind, i32x _iRow)
{
    DBS_DESC_CELL();
    return oCell.GetListSize();
}

// The element index applies to the list at the end of the path; links on the way are read as plain
// integers.
f32x DBS_CDatabase::GetListFloatData(const char *_szDesc, EROW _eKind, i32x _iRow, i32x _iElement)
{
    DBS_DESC_CELL();
    return oCell.fListGet(_iElement);
}

i32x DBS_CDatabase::GetListIntData(const char *_szDesc, EROW _eKind, i32x _iRow, i32x _iElement)
{
    DBS_DESC_CELL();
    return oCell.iListGet(_iElement);
}

// Walks the path exactly as the getters do; only the last cell is written, and the cell's own
// setter supplies the result.
bool DBS_CDatabase::SetFloatData(const char *_szDesc, EROW _eKind, i32x _iRow, f32x _fValue)
{
    DBS_DESC_CELL();
    return oCell.fSet(_fValue);
}

bool DBS_CDatabase::SetIntData(const char *_szDesc, EROW _eKind, i32x _iRow, i32x _iValue)
{
    DBS_DESC_CELL();
    return oCell.iSet(_iValue);
}

bool DBS_CDatabase::SetStringData(const char *_szDesc, EROW _eKind, i32x _iRow, const char *_szValue)
{
    DBS_DESC_CELL();
    return oCell.szSet(_szValue);
}

bool DBS_CDatabase::SetListSizeData(const char *_szDesc, EROW _eKind, i32x _iRow, i32x _iSize)
{
    DBS_DESC_CELL();
    return oCell.SetListSize(_iSize);
}

bool DBS_CDatabase::SetListIntData(const char *_szDesc, EROW _eKind, i32x _iRow, i32x _iElement, i32x _iValue)
{
    DBS_DESC_CELL();
    return oCell.iListSet(_iElement, _iValue);
}

bool DBS_CDatabase::SetListFloatData(const char *_szDesc, EROW _eKind, i32x _iRow, i32x _iElement, f32x _fValue)
{
    DBS_DESC_CELL();
    return oCell.fListSet(_iElement, _fValue);
}

#undef DBS_DESC_CELL

// ----------------------------------------------------------------------------------------
// Text dump

namespace
{
// A list cell as "a,b,c" with at most _iMax elements, ",..." when the maximum is reached.
// The text is bounded by the 1024-character buffer of the dump: elements that do not fit end
// the list with ",...".
void fn_vListText(std::string &_roText, const DBS_CColumn *_poColumn, i32x _iRow, i32x _iMax)
{
    // The caller reuses one string for all list cells, so the previous text has to go first.
    _roText.clear();
    i32x iSize = _poColumn->GetListSize(_iRow);
    bool bInt = _poColumn->GetDataType() == EDATATYPE_ListInt;
    i32x i = 0;
    for (; i < iSize && i < _iMax; i++)
    {
        char szElement[64];
        if (bInt)
            std::snprintf(szElement, sizeof(szElement), i == 0 ? "%i" : ",%i", _poColumn->GetListInt(_iRow, i));
        else
            std::snprintf(szElement, sizeof(szElement), i == 0 ? "%g" : ",%g", f64x(_poColumn->GetListFloat(_iRow, i)));
        // Four characters are kept free for ",...", so even a cut list has at most 1023 characters
        // plus the closing zero.
        if (_roText.size() + std::strlen(szElement) + 4 >= 1024)
        {
            _roText += ",...";
            return;
        }
        _roText += szElement;
    }
    // The loop also stops at _iMax when the list has exactly that many elements, so a list of 3
    // with a maximum of 3 ends with the mark as well.
    if (i == _iMax)
        _roText += ",...";
}

// Table names come from database files: a name must not lead the dump out of its folder.
std::string fn_oSafeFileName(const char *_szName)
{
    // A null or empty name becomes "_", so that there is always a file name.
    std::string oName = _szName && *_szName ? _szName : "_";
    // Separators and the drive colon are replaced one by one: "a/b:c" becomes "a_b_c".
    for (char &c : oName)
        if (c == '/' || c == '\\' || c == ':')
            c = '_';
    // These two names contain no separator, so the loop leaves them as they are and they are
    // replaced whole.
    if (oName == "." || oName == "..")
        oName = "_";
    return oName;
}
} // namespace

void DBS_CDatabase::DebugTXTPrint(const char *_szDirectory, const char *_szSeparator, i32x _iMaxListElements,
                                  bool _bForce, bool _bRelative)
{
    // The force flag gets past the switch; without it the switch must be exactly 1.
    if (!_bForce && s_iDebugPrint != 1)
        return;
    Log::m_fn_poPrintLine("DebugTXTPrint on database :%s.", GetName());
    const char *szDirectory = _szDirectory ? _szDirectory : "DebugHtmlPrint";
    const char *szSeparator = _szSeparator ? _szSeparator : "\t";
    size_t uiLength = std::strlen(szDirectory);
    ZV_ASSERT(uiLength > 0 && uiLength < 1024, "Bad directory name.");
    if (uiLength == 0 || uiLength >= 1024)
        return;
    // A relative directory is looked up from the current one, any other from the root.
    i32x iUnderRoot = _bRelative ? 0 : 1;
    // Tries to enter the directory first and creates it only if that fails. The second attempt
    // shows whether the creation worked.
    if (fn_iChangeDirectory(szDirectory, iUnderRoot) != 0)
    {
        fn_iCreateDirectory(szDirectory, iUnderRoot);
        if (fn_iChangeDirectory(szDirectory, iUnderRoot) != 0)
        {
            // The current directory is changed during the dump, so the ways out from here on go
            // back to the root. That is where the caller ends up, whatever directory was current
            // before.
            fn_iChangeToRootDirectory();
            return;
        }
    }
    Log_CProgressBar oProgress(GetNumTables(), 64);
    std::string oList;
    for (i32x t = 0; t < GetNumTables(); t++)
    {
        oProgress.m_fn_vUpdate(t + 1);
        DBS_CTable *poTable = GetTableByIndex(t);
        DBS_CTableData *poData = poTable ? poTable->GetTableData() : nullptr;
        if (!poData)
            continue;
        std::string oFile = fn_oSafeFileName(poTable->GetName()) + ".txt";
        C_File oOut;
        // The plain file name lands in the directory entered above. A file that cannot be opened
        // costs only its own table; the dump goes on with the next.
        if (oOut.m_fn_iOpen(oFile.c_str(), C_File_eMode_WRITE_TRUNC_TEXT, C_File_eLocation_AS_GIVEN) != C_File_eError_OK)
            continue;
        i32x iColumns = poTable->GetNumColumns();
        // The last column uses the format without a second %s; the separator is still passed, and
        // printf ignores surplus arguments.
        for (i32x c = 0; c < iColumns; c++)
            oOut.m_fn_vPrintf(c + 1 < iColumns ? "%s%s" : "%s", poTable->GetColumnName(c), szSeparator);
        oOut.m_fn_vWriteString("\n");
        for (i32x r = 0; r < poTable->GetNumRows(); r++)
        {
            // Rows and columns of the table are translated to global numbers, because the values
            // are read directly from the columns of the table data.
            i32x iRow = poTable->GetGlobalIndex(r);
            for (i32x c = 0; c < iColumns; c++)
            {
                const DBS_CColumn *poColumn = poData->GetColumn(poTable->GetGlobalColumnIndex(c));
                if (!poColumn)
                    continue;
                bool bLast = c + 1 == iColumns;
                const char *szSep = bLast ? "" : szSeparator;
                switch (poColumn->GetDataType())
                {
                case EDATATYPE_Int:
                    oOut.m_fn_vPrintf("%i%s", poColumn->GetInt(iRow), szSep);
                    break;
                case EDATATYPE_Float:
                    oOut.m_fn_vPrintf("%f%s", f64x(poColumn->GetFloat(iRow)), szSep);
                    break;
                case EDATATYPE_String:
                    // Written without a format, so a percent sign in the text stays an ordinary
                    // character.
                    oOut.m_fn_vWriteString(poColumn->GetString(iRow));
                    oOut.m_fn_vWriteString(szSep);
                    break;
                case EDATATYPE_ListInt:
                case EDATATYPE_ListFloat:
                    fn_vListText(oList, poColumn, iRow, _iMaxListElements);
                    // The brackets mark where a list begins and ends, as its elements are
                    // separated by commas.
                    oOut.m_fn_vWriteString("(");
                    oOut.m_fn_vWriteString(oList.c_str());
                    oOut.m_fn_vWriteString(")");
                    oOut.m_fn_vWriteString(szSep);
                    break;
                default:
                    // A column of unknown type leaves an empty field, which keeps the later
                    // columns under their headings.
                    oOut.m_fn_vWriteString(szSep);
                    break;
                }
            }
            oOut.m_fn_vWriteString("\n");
        }
        oOut.m_fn_iClose();
    }
    fn_iChangeToRootDirectory();
}

void DBS_CDatabase::DebugHtmlPrint(const char *, i32x)
{
    // Gated by the debug-print switch without a force flag, which is never on.
    if (s_iDebugPrint != 1)
        return;
}

// ----------------------------------------------------------------------------------------
// DBS_CDatabaseData: tables

DBS_CDatabaseData::DBS_CDatabaseData(DBS_CManager *_poManager) : DBS_CDatabase(_poManager)
{
}

DBS_CDatabaseData::DBS_CDatabaseData(DBS_CManager *_poManager, DBS_CDatabase *_poSource)
    : DBS_CDatabase(_poManager)
{
    CopyFrom(_poSource);
}

void DBS_CDatabaseData::SetSourceConnection(Net_CNetwork *_poSource)
{
    m_poSourceConnection = _poSource;
    // The handle is looked up together with the pointer so that both describe the same connection;
    // a null source clears both.
    m_uiSourceHandle = _poSource ? Handle_fn_uiFind(_poSource, Handle_eKind_NetComponent) : 0;
}

DBS_CDatabaseData::~DBS_CDatabaseData()
{
    // Has to happen in this destructor: deleting the tables also clears their id slots, and the
    // base destructor, which runs afterwards, frees that array.
    DeleteAllTables();
    delete m_poNetClients;
    m_poNetClients = nullptr;
}

void DBS_CDatabaseData::AllocateTables(i32x _iNumTables)
{
    ZV_ASSERT(m_iNumTables == 0, "tables already allocated");
    // Works once; DeleteAllTables sets the count back to 0 and so permits a new allocation.
    if (m_iNumTables != 0 || _iNumTables <= 0)
        return;
    m_dpoTables = static_cast<DBS_CTableData **>(std::calloc(size_t(_iNumTables), sizeof(DBS_CTableData *)));
    if (!m_dpoTables)
        return;
    for (i32x i = 0; i < _iNumTables; i++)
        m_dpoTables[i] = new DBS_CTableData(this);
    // Set last, so the count never covers entries that are not filled yet.
    m_iNumTables = _iNumTables;
}

void DBS_CDatabaseData::SetNumOriginalTables(i32x _iNumOriginalTables)
{
    // With 16 bits for the table and 8 for the column, the largest packed id is 0xFFFFFF, which
    // stays positive in 32 bits.
    ZV_ASSERT(_iNumOriginalTables >= 0 && _iNumOriginalTables <= 0xFFFF, "wrong table id");
    if (_iNumOriginalTables < 0 || _iNumOriginalTables > 0xFFFF)
        return;
    m_iNumOriginalTables = _iNumOriginalTables;
    AllocateTableIds(_iNumOriginalTables);
    // The new id array starts empty, so tables that already have an id within the range are
    // entered again.
    for (i32x i = 0; i < m_iNumTables; i++)
        if (m_dpoTables[i]->GetTableId() > 0 && m_dpoTables[i]->GetTableId() <= _iNumOriginalTables)
            SetTableById(m_dpoTables[i]->GetTableId(), m_dpoTables[i]);
}

void DBS_CDatabaseData::SetTableId(i32x _iTableIndex, i32x _iTableId)
{
    DBS_CTableData *poTable = GetTableData(_iTableIndex);
    if (!poTable)
        return;
    // The old slot is cleared only while it still points to this table, otherwise a table that has
    // taken over the id would be lost. Moving a table from id 3 to 5 empties slot 3 and fills slot
    // 5.
    if (poTable->GetTableId() > 0 && poTable->GetTableId() < m_iNumTableIdSlots &&
        m_dpoTablesById[poTable->GetTableId()] == poTable)
        m_dpoTablesById[poTable->GetTableId()] = nullptr;
    poTable->SetTableId(_iTableId);
    SetTableById(_iTableId, poTable);
}

DBS_CTableData *DBS_CDatabaseData::DefineTable(i32x _iTableIndex, const char *_szName, i32x _iTableId,
                                               const DBS_SColumnDefinition *_poColumns, i32x _iNumColumns)
{
    DBS_CTableData *poTable = GetTableData(_iTableIndex);
    // Refused before anything is changed. A table without columns is allowed and needs no
    // definitions.
    if (!poTable || _iNumColumns < 0 || (_iNumColumns > 0 && !_poColumns))
        return nullptr;
    poTable->SetName(_szName);
    SetTableId(_iTableIndex, _iTableId);
    // The columns must exist before the loop gives them names, types and ids.
    poTable->AllocateColumns(_iNumColumns);
    i32x iMaxId = 0;
    for (i32x c = 0; c < _iNumColumns; c++)
    {
        const DBS_SColumnDefinition &roColumn = _poColumns[c];
        poTable->SetColumnName(c, roColumn.m_szName);
        poTable->SetColumnDataType(c, roColumn.m_eType);
        poTable->SetColumnId(c, roColumn.m_iId);
        iMaxId = roColumn.m_iId > iMaxId ? roColumn.m_iId : iMaxId;
    }
    // Column ids may have gaps, so the size follows the largest id and not the number of columns:
    // ids 1, 2 and 7 give 8.
    poTable->SetNumOriginalColumns(iMaxId + 1);
    // Comes last, when the names, types and ids of all columns are known.
    poTable->BuildKeyIndex();
    return poTable;
}

void DBS_CDatabaseData::DeleteAllTables()
{
    for (i32x i = 0; i < m_iNumTables; i++)
        delete m_dpoTables[i];
    std::free(m_dpoTables);
    m_dpoTables = nullptr;
    m_iNumTables = 0;
    // Without this, lookups by id would return deleted tables. The array itself stays and can be
    // filled again.
    for (i32x i = 0; i < m_iNumTableIdSlots; i++)
        m_dpoTablesById[i] = nullptr;
}

DBS_CTable *DBS_CDatabaseData::GetTableByIndex(i32x _iIndex)
{
    ZV_ASSERT(ui32x(_iIndex) < ui32x(m_iNumTables), fn_szFormat("Wrong table id\t: %i", _iIndex));
    // The unsigned cast covers both ends with one comparison: -1 becomes 4294967295 and is out of
    // range. The index is a position in the array, not a table id.
    return ui32x(_iIndex) < ui32x(m_iNumTables) ? m_dpoTables[_iIndex] : nullptr;
}

i32x DBS_CDatabaseData::GetTableIndex(const char *_szName)
{
    ZV_ASSERT(_szName != nullptr, "table name is null");
    if (!_szName)
        return -1;
    // The search is linear and case-sensitive; if two tables share a name, the first one is found.
    for (i32x i = 0; i < m_iNumTables; i++)
        if (std::strcmp(m_dpoTables[i]->GetName(), _szName) == 0)
            return i;
    return -1;
}

DBS_CTable *DBS_CDatabaseData::GetTableByName(const char *_szName)
{
    i32x iIndex = GetTableIndex(_szName);
    // GetTableIndex has already reported a null name, so only names that were not found are
    // reported here.
    if (_szName)
        ZV_ASSERT(iIndex >= 0, fn_szFormat("Table not found\t: %s", _szName));
    return iIndex >= 0 ? m_dpoTables[iIndex] : nullptr;
}

void DBS_CDatabaseData::BeginSynchronize()
{
    m_bIsDistributed = true;
    // Decided at this moment, so the source connection has to be set before synchronizing begins.
    m_bIsClient = m_poSourceConnection != nullptr;
    for (i32x i = 0; i < m_iNumTables; i++)
        m_dpoTables[i]->BeginDiff(0);
}

void DBS_CDatabaseData::BeginDelta()
{
    m_bHasDelta = true;
    // Passes 1 where BeginSynchronize passes 0, so each table can tell the two kinds of recording
    // apart.
    for (i32x i = 0; i < m_iNumTables; i++)
        m_dpoTables[i]->BeginDiff(1);
}
