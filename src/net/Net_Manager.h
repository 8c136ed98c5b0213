// Net_CManager: owner and event pump of every network component: the component table,
// socket-event dispatch, deferred close and delete, in-process delivery, and packet compression.
// Also the two small interfaces through which received messages leave the network layer.
#pragma once
#include "memory/Mem_Block.h"
#include "net/Net_Message.h"
#include "platform/Types.h"
#include <string>
#include <zlib.h>

class Net_CNetwork;
class Net_CClient;
class Net_CClientList;

enum
{
    NET_TCP_BUFFER_MAX_SIZE = 0xC80000,        // most bytes a stream client buffers
    NET_COMPRESSED_MAX_SIZE = 1024 * 1024,     // a compressed packet stays below this
    NET_UDP_DATAGRAM_MAX_SIZE = 16384,
    NET_MESSAGE_BUFFER_SIZE = 2048,            // a component sends messages below this size
    NET_SOCKET_MESSAGE = 0x0400 + 1,           // the socket event message number (WM_USER + 1)
    NET_UNIT_COMPRESSED = 0xFFFF,
    NET_UNIT_BLOCK = 0xFFFE,
    NET_UNIT_FILE = 0xEEEE
};

// Component kinds.
enum
{
    NET_KIND_TCPCLIENT = 1,
    NET_KIND_TCPSERVER = 2,
    NET_KIND_UDPCLIENT = 3,
    NET_KIND_UDPSERVER = 4,
    NET_KIND_LOCALCLIENT = 5,
    NET_KIND_LOCALSERVER = 6
};

// Whatever receives the messages of a connection (in the game a GUI component). The result
// is non-zero when the message was handled.
class Net_CReceiver
{
public:
    virtual ~Net_CReceiver() = default;
    virtual i32x m_fn_iReceiveMessage(Net_CMessage &_roMessage) = 0;
};

// What the network script library keeps about the message being handled: the component
// sets these just before each delivery.
class Net_CLibraryLink
{
public:
    virtual ~Net_CLibraryLink() = default;
    virtual void m_fn_vSetCurrentClient(Net_CClient *_poClient) = 0;
    // The sender of the datagram being delivered; null and 0 once it is handled.
    virtual void m_fn_vSetCurrentSender(const char *_szAddress, ui32x _uiPort) = 0;
};

// The manager is the memory block "Net" (16 MiB, with free): components, their lists, the
// shared message and the zlib states are allocated from it.
class Net_CManager : public Mem_CBlock
{
public:
    // A null instance makes no event window: components then receive no socket events.
    explicit Net_CManager(void *_pInstance);
    ~Net_CManager();
    Net_CManager(const Net_CManager &) = delete;
    Net_CManager &operator=(const Net_CManager &) = delete;

    void m_fn_vAddComponent(Net_CNetwork *_poComponent);
    i32x m_fn_iRemoveComponent(Net_CNetwork *_poComponent);
    Net_CNetwork *m_fn_poFindComponent(i32x _iKind, ui32x _uiPort) const;
    void m_fn_vRequestDelete(Net_CNetwork *_poComponent);
    void m_fn_vRequestClose(Net_CNetwork *_poComponent);
    void m_fn_vSetLocalDelivery() { m_bLocalDelivery = true; }

    // Once per simulation step: in-process deliveries, then requested closes, then deletes.
    void m_fn_vUpdate();
    // From the main loop: waits up to the time for socket readiness and dispatches the events
    // to their components (the hidden window's part). Returns the number of events.
    i32x m_fn_iPumpEvents(i32x _iTimeoutMs);
    // The event window's procedure: dispatches a socket event to the components of the socket.
    i32x m_fn_iWindowProc(ui32x _uiMessage, i32x _iSocket, ui32x _uiParameters);
    bool m_fn_bHasWindow() const { return m_pWindow != nullptr; }
    void *m_fn_pGetInstance() const { return m_pInstance; }

    // Outgoing stream of the replicated-actor layer, and the compressed packet made from it.
    void m_fn_vAppendToStream(const void *_pBytes, i32x _iCount);
    void m_fn_vCompress();
    // Inflates the compressed packet of _iAvailable bytes (its declared total length must be
    // exactly what is there) into the work buffer; false for anything malformed.
    bool m_fn_bDecompress(const ui8x *_pPacket, i32x _iAvailable);
    const ui8x *m_fn_pGetCompressionBuffer() const { return m_pucWorkBuffer; }
    i32x m_fn_iGetStreamLength() const { return m_iStreamLength; }

    Net_CMessage &m_fn_roGetSharedMessage() { return *m_poSharedMessage; }

    // Files received from peers are written only below this folder (relative paths kept).
    void m_fn_vSetReceiveFolder(const char *_szFolder) { m_oReceiveFolder = _szFolder ? _szFolder : ""; }
    const std::string &m_fn_roGetReceiveFolder() const { return m_oReceiveFolder; }

    i32x m_fn_iGetTableCapacity() const { return m_iTableCapacity; }
    Net_CNetwork *m_fn_poGetComponent(i32x _iIndex) const;
    i32x m_fn_iGetComponentCount() const;

    i32x m_iCompressionBufferLength;

    // Where the platform's socket service sends the events of the components' sockets.
    static void s_fn_vOnSocketEvent(void *_pContext, i32x _iSocket, ui32x _uiEvent, i32x _iError);

private:
    void m_fn_vGrowWork(i32x _iSize);

    bool m_bShuttingDown;
    Net_CClientList *m_poPendingDelete;
    Net_CClientList *m_poPendingClose;
    bool m_bLocalDelivery;
    Net_CNetwork **m_ppoTable;
    i32x m_iTableCapacity;
    Net_CMessage *m_poSharedMessage;
    z_stream m_oDeflate;
    z_stream m_oInflate;
    ui8x *m_pucWorkBuffer;
    i32x m_iWorkCapacity;
    ui8x *m_pucStream;
    i32x m_iStreamLength;
    i32x m_iStreamCapacity;
    void *m_pInstance;
    void *m_pWindow;
    std::string m_oReceiveFolder;
};
