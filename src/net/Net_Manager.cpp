// The network manager: component table, event dispatch, deferred work and zlib packets.
#include "net/Net_Bytes.h"
#include "net/Net_Manager.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "net/Net_Client.h"
#include "platform/Plat_Socket.h"
#include <cstdlib>
#include <cstring>

namespace
{
// zlib passes a count and an item size; the product is formed in 64 bits because 65536 times 65536
// would wrap to 0 in 32. A null result makes zlib report a memory error.
voidpf fn_pZlibAlloc(voidpf _pOpaque, uInt _uiItems, uInt _uiSize)
{
    ui64x ullSize = ui64x(_uiItems) * _uiSize;
    if (ullSize > 0x7FFFFFFF)
        return nullptr;
    return fn_p_vMemAlloc(i32x(ullSize), static_cast<Net_CManager *>(_pOpaque));
}
// The opaque pointer is the manager set in the constructor, so memory returns to the block it came
// from.
void fn_vZlibFree(voidpf _pOpaque, voidpf _pAddress)
{
    fn_vMemFree(_pAddress, static_cast<Net_CManager *>(_pOpaque));
}
// Stands for the hidden event window; only its presence matters.
char g_cEventWindow;
} // namespace

Net_CManager::Net_CManager(void *_pInstance)
    : Mem_CBlock(MEM_eBlockMode_WithFree, 16 << 20, "Net"), m_iCompressionBufferLength(0), m_bShuttingDown(false), m_bLocalDelivery(false), m_ppoTable(nullptr),
      m_iTableCapacity(0), m_pucWorkBuffer(nullptr), m_iWorkCapacity(1024), m_pucStream(nullptr),
      m_iStreamLength(0), m_iStreamCapacity(1024), m_pInstance(_pInstance), m_pWindow(nullptr),
      m_oReceiveFolder("Received")
{
    // A new block of 16 MiB always has room for these.
    m_poSharedMessage = new (static_cast<Mem_CBlock *>(this)) Net_CMessage();
    m_poPendingDelete = new (static_cast<Mem_CBlock *>(this)) Net_CClientList(this);
    m_poPendingClose = new (static_cast<Mem_CBlock *>(this)) Net_CClientList(this);
    m_pucWorkBuffer = static_cast<ui8x *>(malloc(size_t(m_iWorkCapacity)));
    m_pucStream = static_cast<ui8x *>(malloc(size_t(m_iStreamCapacity)));
    memset(&m_oDeflate, 0, sizeof(m_oDeflate));
    memset(&m_oInflate, 0, sizeof(m_oInflate));
    // The callbacks and the opaque pointer must be in place before the init calls below, which
    // already allocate the zlib states through them.
    m_oDeflate.zalloc = m_oInflate.zalloc = fn_pZlibAlloc;
    m_oDeflate.zfree = m_oInflate.zfree = fn_vZlibFree;
    m_oDeflate.opaque = m_oInflate.opaque = this;
    i32x err = deflateInit(&m_oDeflate, Z_DEFAULT_COMPRESSION);
    ZV_ASSERT(err == Z_OK, "Compression init error");
    err = inflateInit(&m_oInflate);
    ZV_ASSERT(err == Z_OK, "Decompression int error");
    // Without an instance the window stays null, and s_fn_vOnSocketEvent then drops every event.
    if (_pInstance)
        m_pWindow = &g_cEventWindow;
}

Net_CManager::~Net_CManager()
{
    m_bShuttingDown = true;
    // Components are taken off the lists one by one: a deletion can touch the other list.
    while (Net_CNetwork *poComponent = m_poPendingClose->m_fn_poGetClient(0))
    {
        m_poPendingClose->m_fn_bUnlinkAndRemove(poComponent);
        // A component can wait on both lists; taking it off the second one too keeps the next loop
        // from deleting it again.
        m_poPendingDelete->m_fn_bUnlinkAndRemove(poComponent);
        delete poComponent;
    }
    while (Net_CNetwork *poComponent = m_poPendingDelete->m_fn_poGetClient(0))
    {
        m_poPendingDelete->m_fn_bUnlinkAndRemove(poComponent);
        delete poComponent;
    }
    delete m_poPendingClose;
    delete m_poPendingDelete;
    i32x err = deflateEnd(&m_oDeflate);
    // zlib returns Z_DATA_ERROR when a stream is ended with work still pending, which is
    // acceptable when shutting down.
    ZV_ASSERT(err == Z_OK || err == Z_DATA_ERROR, "Compression end error");
    err = inflateEnd(&m_oInflate);
    ZV_ASSERT(err == Z_OK, "Decompression end error");
    free(m_pucWorkBuffer);
    free(m_pucStream);
    // Components still alive keep a pointer to this manager: they must go first. Any left
    // over is reported rather than left pointing at freed memory unknowingly.
    i32x iLeft = m_fn_iGetComponentCount();
    if (iLeft > 0)
        Log::m_fn_poPrint("Net manager destroyed with %d components alive\n", iLeft);
    free(m_ppoTable);
    if (m_poSharedMessage)
    {
        // The message was built with placement new inside this block, so it is destroyed by hand
        // and its memory given back while the base block still exists.
        m_poSharedMessage->~Net_CMessage();
        fn_vMemFree(m_poSharedMessage, this);
    }
}

// Reuses the first empty slot, otherwise grows the table to 32, 64, 128 and so on. The new part is
// zeroed because null is what marks a free slot. Growth can move the table, so nobody may keep a
// pointer into it.
void Net_CManager::m_fn_vAddComponent(Net_CNetwork *_poComponent)
{
    for (i32x i = 0; i < m_iTableCapacity; ++i)
        if (!m_ppoTable[i])
        {
            m_ppoTable[i] = _poComponent;
            return;
        }
    i32x iOld = m_iTableCapacity;
    m_iTableCapacity = iOld == 0 ? 32 : iOld * 2;
    m_ppoTable = static_cast<Net_CNetwork **>(realloc(m_ppoTable, sizeof(Net_CNetwork *) * size_t(m_iTableCapacity)));
    memset(m_ppoTable + iOld, 0, sizeof(Net_CNetwork *) * size_t(m_iTableCapacity - iOld));
    m_ppoTable[iOld] = _poComponent;
}

// Leaves a hole instead of closing the gap, so the index loops that may be running over the table
// neither skip nor repeat a component. Returns the freed index, or -1 when the component is not
// found or the manager is shutting down.
i32x Net_CManager::m_fn_iRemoveComponent(Net_CNetwork *_poComponent)
{
    if (m_bShuttingDown)
        return -1;
    for (i32x i = 0; i < m_iTableCapacity; ++i)
        if (m_ppoTable[i] == _poComponent)
        {
            m_ppoTable[i] = nullptr;
            return i;
        }
    return -1;
}

// When several components share kind and port, the one in the lowest slot wins.
Net_CNetwork *Net_CManager::m_fn_poFindComponent(i32x _iKind, ui32x _uiPort) const
{
    for (i32x i = 0; i < m_iTableCapacity; ++i)
        if (m_ppoTable[i] && m_ppoTable[i]->m_fn_iGetKind() == _iKind && m_ppoTable[i]->m_fn_uiGetPort() == _uiPort)
            return m_ppoTable[i];
    return nullptr;
}

// Null means either an index out of range or an empty slot, so a walk over all components must run
// to the table capacity, not to the component count.
Net_CNetwork *Net_CManager::m_fn_poGetComponent(i32x _iIndex) const
{
    return (_iIndex >= 0 && _iIndex < m_iTableCapacity) ? m_ppoTable[_iIndex] : nullptr;
}

i32x Net_CManager::m_fn_iGetComponentCount() const
{
    i32x iCount = 0;
    for (i32x i = 0; i < m_iTableCapacity; ++i)
        iCount += m_ppoTable[i] != nullptr;
    return iCount;
}

// Only queues the request, so a component can ask for its own deletion from inside one of its
// handlers and stay valid until m_fn_vUpdate.
void Net_CManager::m_fn_vRequestDelete(Net_CNetwork *_poComponent)
{
    if (_poComponent)
        m_poPendingDelete->m_fn_bLinkAndAdd(_poComponent);
}

void Net_CManager::m_fn_vRequestClose(Net_CNetwork *_poComponent)
{
    if (_poComponent)
        m_poPendingClose->m_fn_bLinkAndAdd(_poComponent);
}

void Net_CManager::m_fn_vUpdate()
{
    if (m_bLocalDelivery)
    {
        // Cleared before the loop: a delivery that flags local delivery again is then served by
        // the next update instead of being lost.
        m_bLocalDelivery = false;
        // By index: a delivery may add components (the table can move) or delete some.
        for (i32x i = 0; i < m_iTableCapacity; ++i)
        {
            Net_CNetwork *poComponent = m_ppoTable[i];
            if (poComponent && poComponent->m_fn_iGetKind() == NET_KIND_LOCALCLIENT)
                static_cast<Net_CTCPLocalClient *>(poComponent)->m_fn_iFlush(1);
        }
    }
    // Requests made while closing or deleting wait for the next update.
    if (m_poPendingClose->m_fn_iGetCount() > 0)
    {
        Net_CClientList oNow(this);
        m_poPendingClose->m_fn_vMoveAllTo(oNow);
        oNow.m_fn_vCloseAll();
    }
    // Runs after the closes, so a component on both lists is closed before it is deleted. A delete
    // requested during those closes is already queued here and is carried out in this same update.
    if (m_poPendingDelete->m_fn_iGetCount() > 0)
    {
        Net_CClientList oNow(this);
        m_poPendingDelete->m_fn_vMoveAllTo(oNow);
        oNow.m_fn_vDeleteAll();
    }
}

i32x Net_CManager::m_fn_iPumpEvents(i32x _iTimeoutMs)
{
    return Plat_fn_iSocketPump(_iTimeoutMs);
}

// Packs the event into the low 16 bits and the error into the high 16, the layout of Windows
// socket messages: event 1 with error 111 becomes 0x006F0001.
void Net_CManager::s_fn_vOnSocketEvent(void *_pContext, i32x _iSocket, ui32x _uiEvent, i32x _iError)
{
    Net_CManager *poManager = static_cast<Net_CManager *>(_pContext);
    if (!poManager || !poManager->m_pWindow)
        return;
    poManager->m_fn_iWindowProc(NET_SOCKET_MESSAGE, _iSocket, (_uiEvent & 0xFFFF) | (ui32x(_iError & 0xFFFF) << 16));
}

i32x Net_CManager::m_fn_iWindowProc(ui32x _uiMessage, i32x _iSocket, ui32x _uiParameters)
{
    if (_uiMessage != NET_SOCKET_MESSAGE)
        return 0;
    // Table and capacity are read afresh on each pass, since a handler may add or remove
    // components. The loop goes on after a match, so every component holding this socket gets the
    // event.
    for (i32x i = 0; i < m_iTableCapacity; ++i)
    {
        Net_CNetwork *poComponent = m_ppoTable[i];
        if (poComponent && poComponent->m_fn_iGetSocket() == _iSocket)
            poComponent->m_fn_vOnSocketEvent(_iSocket, _uiParameters);
    }
    return 0;
}

// Doubles the capacity until it suffices, so 5000 bytes lead to 8192. The buffer may move, which
// invalidates pointers obtained earlier from m_fn_pGetCompressionBuffer.
void Net_CManager::m_fn_vGrowWork(i32x _iSize)
{
    if (m_iWorkCapacity >= _iSize)
        return;
    while (m_iWorkCapacity < _iSize)
        m_iWorkCapacity *= 2;
    m_pucWorkBuffer = static_cast<ui8x *>(realloc(m_pucWorkBuffer, size_t(m_iWorkCapacity)));
}

// Null or non-positive input is ignored. With 1000 bytes held and a capacity of 1024, adding 100
// doubles the capacity to 2048 before copying.
void Net_CManager::m_fn_vAppendToStream(const void *_pBytes, i32x _iCount)
{
    if (!_pBytes || _iCount <= 0)
        return;
    if (m_iStreamLength + _iCount > m_iStreamCapacity)
    {
        while (m_iStreamLength + _iCount > m_iStreamCapacity)
            m_iStreamCapacity *= 2;
        m_pucStream = static_cast<ui8x *>(realloc(m_pucStream, size_t(m_iStreamCapacity)));
    }
    memcpy(m_pucStream + m_iStreamLength, _pBytes, size_t(_iCount));
    m_iStreamLength += _iCount;
}

// Packs the whole stream into the work buffer behind a 10-byte header: the marker at offset 0, the
// total length including the header at 2 and the plain length at 6. The stream is then empty for
// the next packet. The result lasts only until the next compression or decompression, as both use
// the same buffer.
void Net_CManager::m_fn_vCompress()
{
    // deflateBound covers incompressible data, which twice the length alone may not for tiny streams.
    i32x iNeeded = i32x(deflateBound(&m_oDeflate, uLong(m_iStreamLength))) + 10;
    if (iNeeded < 2 * m_iStreamLength)
        iNeeded = 2 * m_iStreamLength;
    m_fn_vGrowWork(iNeeded);
    m_oDeflate.next_in = m_pucStream;
    m_oDeflate.avail_in = uInt(m_iStreamLength);
    m_oDeflate.next_out = m_pucWorkBuffer + 10;
    m_oDeflate.avail_out = uInt(m_iWorkCapacity - 10);
    // A single call can finish the stream because the output space was sized from deflateBound.
    i32x err = deflate(&m_oDeflate, Z_FINISH);
    ZV_ASSERT(err == Z_STREAM_END, "Compression error");
    // Must be read before deflateReset, which sets total_out back to zero.
    m_iCompressionBufferLength = i32x(m_oDeflate.total_out) + 10;
    fn_vPut16(m_pucWorkBuffer, NET_UNIT_COMPRESSED);
    fn_vPut32(m_pucWorkBuffer + 2, ui32x(m_iCompressionBufferLength));
    fn_vPut32(m_pucWorkBuffer + 6, ui32x(m_iStreamLength));
    // The receiving side refuses totals from 1 MiB up, so the stream has to be packed before it
    // grows that far.
    ZV_ASSERT(m_iCompressionBufferLength < 1024 * 1024, "error : too much to send");
    m_iStreamLength = 0;
    err = deflateReset(&m_oDeflate);
    ZV_ASSERT(err == Z_OK, "Compression error: reset error");
}

// The packet must not lie in the work buffer, which may move and is overwritten by the output.
// After a false result, neither the buffer nor m_iCompressionBufferLength describes usable
// content.
bool Net_CManager::m_fn_bDecompress(const ui8x *_pPacket, i32x _iAvailable)
{
    if (!_pPacket || _iAvailable < 10 || fn_uiGet16(_pPacket) != NET_UNIT_COMPRESSED)
        return false;
    ui32x uiTotal = fn_uiGet32(_pPacket + 2);
    ui32x uiContent = fn_uiGet32(_pPacket + 6);
    // Declared sizes are checked before anything is allocated or read.
    if (uiTotal < 10 || uiTotal >= NET_COMPRESSED_MAX_SIZE || uiTotal != ui32x(_iAvailable) ||
        uiContent >= NET_TCP_BUFFER_MAX_SIZE)
        return false;
    m_iCompressionBufferLength = i32x(uiContent);
    m_fn_vGrowWork(i32x(uiContent) + 1);
    m_oInflate.next_in = const_cast<ui8x *>(_pPacket + 10);
    m_oInflate.avail_in = uInt(uiTotal - 10);
    m_oInflate.next_out = m_pucWorkBuffer;
    // The output space is exactly the declared length: a longer stream cannot reach Z_STREAM_END,
    // and a shorter one fails the total_out comparison.
    m_oInflate.avail_out = uInt(uiContent);
    i32x err = inflate(&m_oInflate, Z_FINISH);
    bool bResult = true;
    if (err != Z_STREAM_END)
    {
        Log::m_fn_poPrint("zlib error = %i\n", err);
        ZV_ASSERT(err == Z_STREAM_END, "Decompression error");
        bResult = false;
    }
    else if (ui32x(m_iCompressionBufferLength) != m_oInflate.total_out)
    {
        ZV_ASSERT(ui32x(m_iCompressionBufferLength) == m_oInflate.total_out, "Decompression error");
        bResult = false;
    }
    // Done after failures as well, so a broken packet leaves no state behind for the next one.
    err = inflateReset(&m_oInflate);
    ZV_ASSERT(err == Z_OK, "Compression error: reset error");
    return bResult && err == Z_OK;
}
