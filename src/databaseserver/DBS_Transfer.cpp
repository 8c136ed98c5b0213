// Whole-database transfer and diff synchronisation between a host and its clients, and the
// checks that a received block passes before it may touch a database.
// A diff is applied table by table and cannot be undone, so a received diff is first walked
// in full against the database (structure, sizes, tables, columns, keys) and applied only when
// nothing in it can fail.
#include "databaseserver/DBS_Transfer.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include "data/ChunkFile.h"
#include "databaseserver/DBS_Column.h"
#include "databaseserver/DBS_Database.h"
#include "net/Net_Client.h"
#include <cstring>
#include <string>
#include <unordered_set>

namespace
{
enum : ui32x
{
    TRF_C_uiTables = 1,
    TRF_C_uiTable = 16,
    TRF_C_uiNumRows = 17,
    TRF_C_uiColumns = 18,
    TRF_C_uiDeleted = 19,
    TRF_C_uiAdded = 20,
    TRF_C_uiRecreated = 23,
    TRF_C_uiColumn = 32,
    TRF_C_uiValues = 34
};

// A raw block travels with a 6-byte header inside a stream buffer of bounded size.
bool fn_bBlockFits(const void *_pPayload, ui32x _uiSize)
{
    return _pPayload && _uiSize > 0 && i64x(_uiSize) + 6 < NET_TCP_BUFFER_MAX_SIZE;
}

// Deflate makes at most about 1032 plain bytes of one compressed byte.
const i64x C_llMaxInflateRatio = 1032;

const char *const C_szSendName = "database_net_send.tmp";
const char *const C_szDiffName = "Synchronize.cdb";

// The most plain chunk data the block can hold; -1 when a compressed block claims more than
// its size could ever inflate to (nothing is then opened or allocated for it).
i64x fn_llPlainLimit(const ui8x *_pBlock, ui32x _uiSize)
{
    if (_uiSize >= 8)
    {
        ui32x uiMarker, uiPlain;
        std::memcpy(&uiMarker, _pBlock, 4);
        std::memcpy(&uiPlain, _pBlock + 4, 4);
        if (uiMarker == Chk_Compressed)
            return i64x(uiPlain) <= i64x(_uiSize) * C_llMaxInflateRatio + 64 ? i64x(uiPlain) : -1;
    }
    return _uiSize;
}

// A chunk walk that never reads past what the innermost chunk really holds and stops at the
// first damage; the reason of a refusal is kept for the log.
class DBS_CBlockWalk
{
public:
    explicit DBS_CBlockWalk(Chk_CLoad &_roLoad) : m_roLoad(_roLoad) {}

    bool Fail(const std::string &_roReason)
    {
        if (m_oReason.empty())
            m_oReason = _roReason;
        return false;
    }
    bool Sound() const { return m_roLoad.iGetErrorCount() == 0; }
    bool More() { return Sound() && !m_roLoad.bNoMoreChunk(); }
    bool Open(ui32x _uiId)
    {
        if (!More())
            return Fail("missing chunk");
        m_roLoad.vOpenChunk(0);
        if (!Sound())
            return Fail("damaged chunk");
        if (_uiId != 0 && m_roLoad.uiGetCurrentChunkID() != _uiId)
            return Fail("unexpected chunk");
        return true;
    }
    bool Close()
    {
        if (m_roLoad.vCloseChunk(0) || !Sound())
            return Fail("damaged chunk end");
        return true;
    }
    bool OpenArray(ui32x &_ruiCount)
    {
        _ruiCount = 0;
        if (m_roLoad.uiGetChunkRemaining() < 8)
            return Fail("truncated array");
        m_roLoad.vOpenArray(&_ruiCount);
        return Sound() || Fail("damaged array");
    }
    bool CloseArray()
    {
        if (m_roLoad.uiGetChunkRemaining() < 4)
            return Fail("truncated array");
        m_roLoad.vCloseArray();
        return Sound() || Fail("damaged array end");
    }
    bool Read(void *_pDestination, i64x _llSize)
    {
        if (_llSize < 0 || _llSize > i64x(m_roLoad.uiGetChunkRemaining()))
            return Fail("truncated values");
        if (_llSize > 0)
            m_roLoad.vRead(_pDestination, ui32x(_llSize));
        return Sound() || Fail("damaged values");
    }
    bool ReadInt(i32x &_riValue)
    {
        _riValue = 0;
        return Read(&_riValue, 4);
    }
    bool Skip(i64x _llSize)
    {
        if (_llSize < 0 || _llSize > i64x(m_roLoad.uiGetChunkRemaining()))
            return Fail("truncated values");
        ui8x a_ui8Piece[1024];
        while (_llSize > 0)
        {
            i64x llPiece = _llSize < i64x(sizeof(a_ui8Piece)) ? _llSize : i64x(sizeof(a_ui8Piece));
            if (!Read(a_ui8Piece, llPiece))
                return false;
            _llSize -= llPiece;
        }
        return true;
    }
    // An array of ints inside the current chunk; its count is checked against the bytes there.
    bool ReadKeys(std::vector<i32x> &_roKeys)
    {
        ui32x uiCount = 0;
        if (!OpenArray(uiCount))
            return false;
        if (i64x(uiCount) * 4 > i64x(m_roLoad.uiGetChunkRemaining()))
            return Fail("truncated key array");
        _roKeys.resize(uiCount);
        if (uiCount > 0 && !Read(_roKeys.data(), i64x(uiCount) * 4))
            return false;
        return CloseArray();
    }
    const char *Description() const
    {
        const char *sz = m_roLoad.szGetCurrentChunkDesc();
        return sz ? sz : "";
    }

    Chk_CLoad &m_roLoad;
    std::string m_oReason;
};

bool fn_bCheckValue(DBS_CBlockWalk &_roWalk, EDATATYPE _eType)
{
    i32x iCount = 0;
    switch (_eType)
    {
    case EDATATYPE_Int:
    case EDATATYPE_Float:
        return _roWalk.Skip(4);
    case EDATATYPE_String:
        return _roWalk.ReadInt(iCount) && (iCount >= 0 || _roWalk.Fail("negative text size")) && _roWalk.Skip(iCount);
    case EDATATYPE_ListFloat:
    case EDATATYPE_ListInt:
        return _roWalk.ReadInt(iCount) && (iCount >= 0 || _roWalk.Fail("negative list size")) &&
               _roWalk.Skip(i64x(iCount) * 4);
    default:
        // A column without storage type has no values in the stream.
        return true;
    }
}

// One table's diff chunks, walked in the order the table applies them.
bool fn_bCheckTableDiff(DBS_CBlockWalk &_roWalk, DBS_CDatabaseData &_roDatabase, DBS_CTableData *_poTable)
{
    const std::string oTable = _poTable->GetName();
    // Hosts skip the rows that a client created, and the values sent for them.
    const bool bHostIgnoresAdded = _roDatabase.IsServerSynchronized();
    // Absent keys inside the table's key range are rows deleted here while the peer still
    // knew them (a deletion crossing an edit, or a client that joined while the host held
    // unsent changes): the table drops what the diff says about them. A key beyond every key
    // the table holds, or is given by the diff itself, can only come from damage.
    i32x iKeyBound = _poTable->GetLastKey();
    std::unordered_set<i32x> oIgnoredKeys;
    std::vector<i32x> oList;
    std::vector<i32x> oRowKeys;
    i32x N = -1;
    while (_roWalk.More())
    {
        if (!_roWalk.Open(0))
            return false;
        const ui32x uiChunk = _roWalk.m_roLoad.uiGetCurrentChunkID();
        switch (uiChunk)
        {
        case TRF_C_uiRecreated:
            // A row that is not there is not reset; nothing else depends on it.
            if (!_roWalk.ReadKeys(oList))
                return false;
            break;
        case TRF_C_uiDeleted:
            // Deleting a row that is already gone changes nothing.
            if (!_roWalk.ReadKeys(oList))
                return false;
            break;
        case TRF_C_uiAdded:
            if (!_roWalk.ReadKeys(oList))
                return false;
            for (i32x iKey : oList)
            {
                if (bHostIgnoresAdded)
                {
                    oIgnoredKeys.insert(iKey);
                    continue;
                }
                if (iKey < 1 || iKey > DBS_MMAX_KEY)
                    return _roWalk.Fail(oTable + " : invalid added key " + std::to_string(iKey));
                // A row already there is kept and receives the values that follow.
                iKeyBound = iKey > iKeyBound ? iKey : iKeyBound;
            }
            break;
        case TRF_C_uiNumRows:
            if (!_roWalk.ReadInt(N))
                return false;
            if (N < 0)
                return _roWalk.Fail(oTable + " : negative row count");
            break;
        case TRF_C_uiColumns:
        {
            if (N < 0)
                return _roWalk.Fail(oTable + " : values before their row count");
            ui32x uiCount = 0;
            if (!_roWalk.OpenArray(uiCount))
                return false;
            bool bHaveKeys = N == 0;
            for (ui32x e = 0; e < uiCount; e++)
            {
                if (!_roWalk.Open(TRF_C_uiColumn))
                    return false;
                i32x iColumn = DBS_MPRIMARY_KEY_COLUMN;
                if (e > 0)
                {
                    const char *szColumn = _roWalk.Description();
                    iColumn = _poTable->GetColumnIndex(szColumn, true);
                    if (iColumn <= DBS_MPRIMARY_KEY_COLUMN)
                        return _roWalk.Fail(oTable + " : unknown column " + szColumn);
                    // A machine's own columns never come from another one.
                    DBS_CColumn *poColumn = _poTable->GetColumn(iColumn);
                    if (poColumn && poColumn->IsLocal())
                        return _roWalk.Fail(oTable + " : local column " + szColumn);
                }
                EDATATYPE eType = _poTable->GetColumnDataType(iColumn);
                while (_roWalk.More())
                {
                    if (!_roWalk.Open(0))
                        return false;
                    if (_roWalk.m_roLoad.uiGetCurrentChunkID() == TRF_C_uiValues)
                    {
                        if (e == 0)
                        {
                            if (i64x(N) * 4 > i64x(_roWalk.m_roLoad.uiGetChunkRemaining()))
                                return _roWalk.Fail(oTable + " : truncated keys");
                            oRowKeys.resize(size_t(N));
                            if (N > 0 && !_roWalk.Read(oRowKeys.data(), i64x(N) * 4))
                                return false;
                            for (i32x iKey : oRowKeys)
                                if ((iKey < 1 || iKey > iKeyBound) && !oIgnoredKeys.count(iKey))
                                    return _roWalk.Fail(oTable + " : values for unknown key " + std::to_string(iKey));
                            bHaveKeys = true;
                        }
                        else
                        {
                            if (!bHaveKeys)
                                return _roWalk.Fail(oTable + " : values without keys");
                            for (i32x k = 0; k < N; k++)
                                if (!fn_bCheckValue(_roWalk, eType))
                                    return false;
                        }
                    }
                    if (!_roWalk.Close())
                        return false;
                }
                if (!_roWalk.Close())
                    return false;
            }
            if (!_roWalk.CloseArray())
                return false;
            break;
        }
        default:
            break;
        }
        if (!_roWalk.Close())
            return false;
        // The row keys follow in this table's chunk; a count they cannot fill would stop the
        // table's reader after it had applied the chunks before it.
        if (uiChunk == TRF_C_uiNumRows && i64x(N) * 4 > i64x(_roWalk.m_roLoad.uiGetChunkRemaining()))
            return _roWalk.Fail(oTable + " : row count beyond the table chunk");
    }
    return _roWalk.Sound() || _roWalk.Fail("damaged table chunk");
}

// Walks the tables chunk of a block (a whole database or a diff): every table it names must
// exist here, and the per-table check reads that table's chunk.
template <typename FTable>
bool fn_bWalkTables(DBS_CBlockWalk &_roWalk, DBS_CDatabaseData &_roDatabase, FTable _fnTable)
{
    if (!_roWalk.Open(0))
        return false;
    while (_roWalk.More())
    {
        if (!_roWalk.Open(0))
            return false;
        if (_roWalk.m_roLoad.uiGetCurrentChunkID() == TRF_C_uiTables)
        {
            ui32x uiCount = 0;
            if (!_roWalk.OpenArray(uiCount))
                return false;
            for (ui32x i = 0; i < uiCount; i++)
            {
                if (!_roWalk.Open(TRF_C_uiTable))
                    return false;
                const char *szTable = _roWalk.Description();
                DBS_CTableData *poTable = _roDatabase.GetTableData(_roDatabase.GetTableIndex(szTable));
                if (!poTable)
                    return _roWalk.Fail(std::string("unknown table ") + szTable);
                if (!_fnTable(szTable, poTable) || !_roWalk.Close())
                    return false;
            }
            if (!_roWalk.CloseArray())
                return false;
        }
        if (!_roWalk.Close())
            return false;
    }
    return _roWalk.Close();
}

bool fn_bCheckDiff(DBS_CBlockWalk &_roWalk, DBS_CDatabaseData &_roDatabase)
{
    return fn_bWalkTables(_roWalk, _roDatabase, [&](const char *, DBS_CTableData *_poTable) {
        return fn_bCheckTableDiff(_roWalk, _roDatabase, _poTable);
    });
}

// The tables and columns that a whole-database block names must all be there when the block
// reloads a database that already has its schema.
bool fn_bCheckDatabaseNames(DBS_CBlockWalk &_roWalk, DBS_CDatabaseData &_roDatabase)
{
    return fn_bWalkTables(_roWalk, _roDatabase, [&](const char *_szTable, DBS_CTableData *_poTable) {
        while (_roWalk.More())
        {
            if (!_roWalk.Open(0))
                return false;
            if (_roWalk.m_roLoad.uiGetCurrentChunkID() == TRF_C_uiColumns)
            {
                ui32x uiColumns = 0;
                if (!_roWalk.OpenArray(uiColumns))
                    return false;
                for (ui32x j = 0; j < uiColumns; j++)
                {
                    if (!_roWalk.Open(TRF_C_uiColumn))
                        return false;
                    const char *szColumn = _roWalk.Description();
                    if (_poTable->GetColumnIndex(szColumn, true) < 0)
                        return _roWalk.Fail(std::string(_szTable) + " : unknown column " + szColumn);
                    if (!_roWalk.Close())
                        return false;
                }
                if (!_roWalk.CloseArray())
                    return false;
            }
            if (!_roWalk.Close())
                return false;
        }
        return true;
    });
}

void fn_vLogRefused(DBS_CDatabaseData &_roDatabase, const char *_szWhat, const std::string &_roReason)
{
    Log::m_fn_poPrintLine("Database %s : %s block refused (%s)", _roDatabase.GetName(), _szWhat,
                          _roReason.empty() ? "damaged" : _roReason.c_str());
}

// Runs a walk over a block opened as a chunk file; false with the reason when it is refused.
template <typename F>
bool fn_bWalkBlock(DBS_CDatabaseData &_roDatabase, const void *_pBlock, ui32x _uiSize, const char *_szLabel,
                   std::string &_roReason, F _fnWalk)
{
    if (!_pBlock || _uiSize == 0)
    {
        _roReason = "empty";
        return false;
    }
    if (fn_llPlainLimit(static_cast<const ui8x *>(_pBlock), _uiSize) < 0)
    {
        _roReason = "compressed size out of bounds";
        return false;
    }
    Chk_CLoad oLoad(_roDatabase.GetMemoryBlock());
    if (oLoad.vOpenFile(_szLabel, nullptr, _pBlock, _uiSize) != 0)
    {
        _roReason = "cannot be opened";
        return false;
    }
    DBS_CBlockWalk oWalk(oLoad);
    bool bOk = oLoad.iGetErrorCount() == 0 && _fnWalk(oWalk);
    oLoad.vCloseFile();
    bOk = bOk && oLoad.iGetErrorCount() == 0;
    if (!bOk)
        _roReason = oWalk.m_oReason.empty() ? "damaged" : oWalk.m_oReason;
    return bOk;
}

void fn_vSetSource(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poSource)
{
    _roDatabase.SetSourceConnection(_poSource);
}
} // namespace

// ----------------------------------------------------------------------------------------
// Connections

Net_CClient *DBS_CDatabaseTransfer::s_fn_poStreamClient(Net_CNetwork *_poComponent)
{
    // Looking the address up in the handle table never touches a deleted component.
    if (!_poComponent || Handle_fn_uiFind(_poComponent, Handle_eKind_NetComponent) == 0)
        return nullptr;
    i32x iKind = _poComponent->m_fn_iGetKind();
    if (iKind != NET_KIND_TCPCLIENT && iKind != NET_KIND_LOCALCLIENT)
        return nullptr;
    return static_cast<Net_CClient *>(_poComponent);
}

bool DBS_CDatabaseTransfer::s_fn_bSendMessage(Net_CNetwork *_poComponent, const char *_szMessage, const char *_szName)
{
    Net_CMessage oMessage;
    oMessage.Add_szValue(_szMessage);
    oMessage.Add_szValue(_szName ? _szName : "");
    // What a write answers depends on how much of the stream was flushed, so success is
    // judged by whether the message fits the component's message buffer.
    ui8x a_ui8Wire[NET_MESSAGE_BUFFER_SIZE];
    if (oMessage.Serialize(a_ui8Wire, sizeof(a_ui8Wire)) == 0)
        return false;
    _poComponent->m_fn_iSendMessage(oMessage);
    return true;
}

Net_CNetwork *DBS_CDatabaseTransfer::s_fn_poLiveSource(DBS_CDatabaseData &_roDatabase)
{
    Net_CNetwork *poSource = _roDatabase.GetSourceConnection();
    if (!poSource)
        return nullptr;
    ui32x uiHandle = _roDatabase.GetSourceHandle();
    if (uiHandle == 0 || Handle_fn_pGet(uiHandle, Handle_eKind_NetComponent) != poSource)
    {
        // The connection was closed and deleted: a client without source sends nothing.
        fn_vSetSource(_roDatabase, nullptr);
        return nullptr;
    }
    return poSource;
}

std::vector<Net_CNetwork *> DBS_CDatabaseTransfer::s_fn_oClientsExcept(DBS_CDatabaseData &_roDatabase,
                                                                      Net_CNetwork *_poSkip)
{
    std::vector<Net_CNetwork *> oClients;
    Net_CClientList *poList = _roDatabase.GetNetClients();
    if (!poList)
        return oClients;
    // The list holds the newest first; sending goes in the order the clients were added.
    for (i32x i = poList->m_fn_iGetCount() - 1; i >= 0; i--)
    {
        Net_CNetwork *poClient = poList->m_fn_poGetClient(i);
        if (poClient && poClient != _poSkip)
            oClients.push_back(poClient);
    }
    return oClients;
}

// ----------------------------------------------------------------------------------------
// Received blocks

bool DBS_CDatabaseTransfer::CheckDatabaseBlock(DBS_CDatabaseData &_roDatabase, const void *_pBlock, ui32x _uiSize)
{
    std::string oReason;
    bool bOk;
    if (_roDatabase.GetNumTables() == 0)
    {
        // A first load builds the schema from the block; the loader itself refuses damage
        // and leaves the database empty.
        bOk = _pBlock && _uiSize > 0 && fn_llPlainLimit(static_cast<const ui8x *>(_pBlock), _uiSize) >= 0;
        if (!bOk)
            oReason = "empty or compressed size out of bounds";
    }
    else
        bOk = fn_bWalkBlock(_roDatabase, _pBlock, _uiSize, _roDatabase.GetName(), oReason,
                            [&](DBS_CBlockWalk &_roWalk) { return fn_bCheckDatabaseNames(_roWalk, _roDatabase); });
    if (!bOk)
        fn_vLogRefused(_roDatabase, "database", oReason);
    return bOk;
}

bool DBS_CDatabaseTransfer::CheckDiffBlock(DBS_CDatabaseData &_roDatabase, const void *_pBlock, ui32x _uiSize)
{
    std::string oReason;
    bool bOk = fn_bWalkBlock(_roDatabase, _pBlock, _uiSize, C_szDiffName, oReason,
                             [&](DBS_CBlockWalk &_roWalk) { return fn_bCheckDiff(_roWalk, _roDatabase); });
    if (!bOk)
        fn_vLogRefused(_roDatabase, "diff", oReason);
    return bOk;
}

bool DBS_CDatabaseTransfer::ApplyDiffBlock(DBS_CDatabaseData &_roDatabase, const void *_pBlock, ui32x _uiSize,
                                           i32x _iSelector)
{
    if (!CheckDiffBlock(_roDatabase, _pBlock, _uiSize))
        return false;
    Chk_CLoad oLoad(_roDatabase.GetMemoryBlock());
    if (oLoad.vOpenFile(C_szDiffName, nullptr, _pBlock, _uiSize) != 0)
        return false;
    bool bOk = _roDatabase.LoadDeltaChunks(oLoad, _iSelector, fn_llPlainLimit(static_cast<const ui8x *>(_pBlock), _uiSize));
    oLoad.vCloseFile();
    // The walk above accepted exactly what the reader reads, so this cannot fail half-way.
    ZV_ASSERT(bOk, fn_szFormat("Database %s : checked diff failed to apply", _roDatabase.GetName()));
    return bOk;
}

// ----------------------------------------------------------------------------------------
// Whole database

bool DBS_CDatabaseTransfer::Send(DBS_CDatabase &_roDatabase, Net_CNetwork *_poComponent, const char *_szName,
                                 bool _bCompress)
{
    Net_CClient *poClient = s_fn_poStreamClient(_poComponent);
    if (!poClient)
        return false;
    Chk_CSave oSave(_roDatabase.GetMemoryBlock());
    if (oSave.vOpenFile(C_szSendName, _bCompress, true) != 0)
        return false;
    _roDatabase.SaveChunks(oSave);
    if (_bCompress)
        oSave.vCompress();
    const void *pPayload = oSave.pGetMemoryBuffer();
    ui32x uiSize = oSave.uiGetSize();
    // The message goes only behind its block: alone it would make the peer read a stale one.
    bool bSent = oSave.bSucceeded() && fn_bBlockFits(pPayload, uiSize);
    if (bSent)
        poClient->m_fn_iSendBlock(pPayload, i32x(uiSize));
    oSave.vCloseFile();
    if (!bSent)
    {
        Log::m_fn_poPrintLine("Database %s : could not send %u bytes", _roDatabase.GetName(), uiSize);
        return false;
    }
    return s_fn_bSendMessage(poClient, DBS_MSG_DATA, _szName);
}

bool DBS_CDatabaseTransfer::Receive(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poComponent)
{
    fn_vSetSource(_roDatabase, _poComponent);
    Net_CClient *poClient = s_fn_poStreamClient(_poComponent);
    if (!poClient)
        return false;
    const ui8x *pBlock = poClient->m_fn_poGetReceivedBlock();
    i32x iSize = poClient->m_fn_iGetReceivedBlockSize();
    bool bOk = false;
    if (pBlock && iSize > 0)
    {
        bOk = CheckDatabaseBlock(_roDatabase, pBlock, ui32x(iSize));
        if (bOk)
        {
            bOk = _roDatabase.LoadFromMemory(pBlock, ui32x(iSize));
            if (!bOk)
                fn_vLogRefused(_roDatabase, "database", "damaged");
        }
    }
    poClient->m_fn_vFreeReceivedBlock();
    return bOk;
}

// ----------------------------------------------------------------------------------------
// Synchronisation

bool DBS_CDatabaseTransfer::AddNetClient(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poComponent)
{
    if (!_roDatabase.IsSynchronized() || !_poComponent ||
        Handle_fn_uiFind(_poComponent, Handle_eKind_NetComponent) == 0)
        return false;
    Net_CClientList *poList = _roDatabase.GetNetClients();
    if (!poList)
    {
        Net_CManager *poManager = _poComponent->m_fn_poGetManager();
        poList = new (static_cast<Mem_CBlock *>(poManager)) Net_CClientList(poManager);
        if (!poList)
            return false;
        _roDatabase.SetNetClients(poList);
    }
    // Linked, so that a connection deleted by the network manager leaves the list by itself.
    return poList->m_fn_bLinkAndAdd(_poComponent);
}

void DBS_CDatabaseTransfer::SendSynchronization(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poSkip)
{
    ZV_ASSERT(_roDatabase.IsSynchronized(), "can not send synchronization yet");
    if (!_roDatabase.IsSynchronized())
        return;
    _roDatabase.DeleteNow();
    bool bChanges = false;
    for (i32x i = 0; i < _roDatabase.GetNumTables() && !bChanges; i++)
        bChanges = _roDatabase.GetTableData(i)->HasDiffChanges(0);
    if (!bChanges)
        return;
    if (_roDatabase.IsClientSynchronized())
    {
        if (Net_CNetwork *poSource = s_fn_poLiveSource(_roDatabase))
            SendDiff(_roDatabase, {poSource}, 0);
    }
    else
    {
        std::vector<Net_CNetwork *> oClients = s_fn_oClientsExcept(_roDatabase, _poSkip);
        if (!oClients.empty())
            SendDiff(_roDatabase, oClients, 0);
    }
    for (i32x i = 0; i < _roDatabase.GetNumTables(); i++)
        _roDatabase.GetTableData(i)->CommitDiff(0);
}

void DBS_CDatabaseTransfer::SendDiffTo(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poComponent, i32x _iSelector)
{
    if (_poComponent)
        SendDiff(_roDatabase, {_poComponent}, _iSelector);
}

void DBS_CDatabaseTransfer::SendDiff(DBS_CDatabaseData &_roDatabase, const std::vector<Net_CNetwork *> &_roComponents,
                                     i32x _iSelector)
{
    if (_roComponents.empty())
        return;
    Chk_CSave oSave(_roDatabase.GetMemoryBlock());
    if (oSave.vOpenFile(C_szDiffName, true, true) != 0)
        return;
    _roDatabase.SaveDeltaChunks(oSave, _iSelector);
    oSave.vCompress();
    const void *pPayload = oSave.pGetMemoryBuffer();
    ui32x uiSize = oSave.uiGetSize();
    const char *szMessage = _iSelector == 0 ? DBS_MSG_SYNC : DBS_MSG_DELTA;
    for (Net_CNetwork *poComponent : _roComponents)
    {
        Net_CClient *poClient = s_fn_poStreamClient(poComponent);
        if (!poClient)
            continue;
        if (oSave.bSucceeded() && fn_bBlockFits(pPayload, uiSize))
        {
            poClient->m_fn_iSendBlock(pPayload, i32x(uiSize));
            s_fn_bSendMessage(poClient, szMessage, _roDatabase.GetName());
        }
        else
            Log::m_fn_poPrintLine("Database %s : could not send %u bytes of diffs", _roDatabase.GetName(), uiSize);
    }
    oSave.vCloseFile();
}

bool DBS_CDatabaseTransfer::ReceiveDiff(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poComponent, i32x _iSelector)
{
    if (_iSelector != 0)
        fn_vSetSource(_roDatabase, _poComponent);
    else if (!_roDatabase.IsSynchronized() || _roDatabase.IsClientSynchronized())
        _roDatabase.SetSynchronizing(true);
    else
        SendSynchronization(_roDatabase, nullptr);

    if (Net_CClient *poClient = s_fn_poStreamClient(_poComponent))
    {
        const ui8x *pBlock = poClient->m_fn_poGetReceivedBlock();
        i32x iSize = poClient->m_fn_iGetReceivedBlockSize();
        if (pBlock && iSize > 0)
            ApplyDiffBlock(_roDatabase, pBlock, ui32x(iSize), _iSelector);
        poClient->m_fn_vFreeReceivedBlock();
    }
    if (_iSelector != 0)
        return false;

    _roDatabase.SetSynchronizing(false);
    if (!_roDatabase.IsSynchronized())
        return false;
    if (_roDatabase.IsClientSynchronized())
        return true;
    // What a host has just applied is in its own diffs now: on to every other client.
    SendSynchronization(_roDatabase, _poComponent);
    return false;
}

void DBS_CDatabaseTransfer::SendUpdateOK(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poSkip)
{
    SendSynchronization(_roDatabase, _poSkip);
    if (_roDatabase.IsClientSynchronized())
    {
        if (Net_CNetwork *poSource = s_fn_poLiveSource(_roDatabase))
            s_fn_bSendMessage(poSource, DBS_MSG_UPDATEOK, _roDatabase.GetName());
    }
    else if (_roDatabase.IsServerSynchronized())
        for (Net_CNetwork *poClient : s_fn_oClientsExcept(_roDatabase, _poSkip))
            s_fn_bSendMessage(poClient, DBS_MSG_UPDATEOK, _roDatabase.GetName());
}

bool DBS_CDatabase::Send(Net_CNetwork *_poComponent, const char *_szName, bool _bCompress)
{
    return DBS_CDatabaseTransfer::Send(*this, _poComponent, _szName, _bCompress);
}

bool DBS_CDatabaseData::Send(Net_CNetwork *_poComponent, const char *_szName, bool _bCompress)
{
    return DBS_CDatabaseTransfer::Send(*this, _poComponent, _szName, _bCompress);
}
