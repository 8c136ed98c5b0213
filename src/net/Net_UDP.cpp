// UDP components: a receiver that turns each well-formed datagram into one delivered message,
// and a sender with its own or a borrowed socket.
#include "net/Net_UDP.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "platform/Plat_Socket.h"
#include <cctype>
#include <cerrno>
#include <cstdlib>

// ---------------------------------------------------------------- UDP server

Net_CUDPServer::Net_CUDPServer(Net_CManager *_poNetManager, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib)
    : Net_CNetwork(_poNetManager, NET_KIND_UDPSERVER), m_poComponent(_poComponent), m_pLib(_pLib)
{
    m_uiReceiveBufferSize = NET_UDP_DATAGRAM_MAX_SIZE;
    // One buffer serves every datagram of this server, so the bytes given to m_fn_bOnDatagram last
    // only until the next receive.
    m_pucReceiveBuffer = static_cast<ui8x *>(malloc(m_uiReceiveBufferSize));
}

Net_CUDPServer::~Net_CUDPServer()
{
    m_fn_vCloseSocket();
    free(m_pucReceiveBuffer);
    Log::m_fn_poPrint("UDPServer stats:\n\t%d bytes sent in %d messages.\n", m_iBytesSent, m_iMessagesSent);
    Log::m_fn_poPrint("\t%d bytes received in %d messages.\n", m_iBytesReceived, m_iMessagesReceived);
}

void Net_CUDPServer::m_fn_vCloseSocket()
{
    if (m_iSocket < 0)
        return;
    i32x iError = Plat_fn_iSocketClose(m_iSocket);
    if (iError != 0)
        Log::m_fn_poPrint("Close socket failed (error:%i)\n", iError);
    // The socket is forgotten even when closing reports an error, so it is not closed twice. The
    // negative value also ends a receive loop that is still running in m_fn_vOnSocketEvent.
    m_iSocket = -1;
}

bool Net_CUDPServer::m_fn_bBind(ui32x _uiPort)
{
    ZV_ASSERT(_uiPort > 0, "binding port");
    // Binding again drops the previous socket first. Each failure below closes the new one too, so
    // after a false result the server has no socket.
    m_fn_vCloseSocket();
    m_iSocket = Plat_fn_iSocketCreate(false);
    if (m_iSocket < 0)
    {
        Log::m_fn_poPrint("Could not create udp server socket\n");
        m_iErrors++;
        return false;
    }
    if (!m_fn_bSelectEvents(PLAT_SOCKET_iEventRead | PLAT_SOCKET_iEventWrite | PLAT_SOCKET_iEventAccept | PLAT_SOCKET_iEventClose))
    {
        Log::m_fn_poPrint("Could not configure udp server socke (error:%i)t\n", errno);
        m_iErrors++;
        m_fn_vCloseSocket();
        return false;
    }
    // For port 0 the ports from 1024 to 65534 are tried in turn and the first that binds is kept.
    // If 1024 and 1025 are taken, the loop stops at 1026; if none is free it ends at 65535, which
    // the test after it catches.
    if (_uiPort == 0)
    {
        ui32x uiPort = 1024;
        while (uiPort <= 65534 && Plat_fn_iSocketBind(m_iSocket, 0, ui16x(uiPort)) != 0)
            ++uiPort;
        if (uiPort > 65534)
        {
            Log::m_fn_poPrint("Could not find free port to bind udp server socket");
            m_iErrors++;
            m_fn_vCloseSocket();
            return false;
        }
        m_uiPort = uiPort;
    }
    else
    {
        if (Plat_fn_iSocketBind(m_iSocket, 0, ui16x(_uiPort)) != 0)
        {
            Log::m_fn_poPrint("Could not bind udp server socket with port %i\n", i32x(_uiPort));
            m_iErrors++;
            m_fn_vCloseSocket();
            return false;
        }
        // Keeps the same low 16 bits that were bound: 70000 is stored as 4464.
        m_uiPort = _uiPort & 0xFFFF;
    }
    return true;
}

void Net_CUDPServer::m_fn_vOnSocketEvent(i32x _iSocket, ui32x _uiParameters)
{
    // The event flags are in the low 16 bits; the upper bits are ignored, and so are events other
    // than read.
    if (!((_uiParameters & 0xFFFF) & PLAT_SOCKET_iEventRead))
        return;
    i32x iWaiting = 0;
    i32x iError = Plat_fn_iSocketPending(m_iSocket, &iWaiting);
    if (iError != 0)
    {
        Log::m_fn_poPrint("Error while receiving udp datagram (error:%i)\n", iError);
        return;
    }
    // The pending byte count limits how much one event handles. The socket is tested on each pass
    // because a delivered message may lead to it being closed.
    while (iWaiting > 0 && m_iSocket >= 0)
    {
        ui32x uiAddress = 0;
        ui16x uiPort = 0;
        i32x iRead = Plat_fn_iSocketReceiveFrom(m_iSocket, m_pucReceiveBuffer, m_uiReceiveBufferSize, &uiAddress, &uiPort);
        if (iRead < 0)
        {
            // Would-block only means that nothing is left to read, so it ends the loop without a
            // log line.
            if (-iRead != PLAT_SOCKET_iErrWouldBlock)
                Log::m_fn_poPrint("UDP ERROR (%i)\n", -iRead);
            break;
        }
        // An empty datagram counts as one byte so that the count still falls. With 30 bytes
        // waiting and datagrams of 10, 0 and 20 bytes, it goes 30, 20, 19, -1 and the loop ends.
        iWaiting -= iRead > 0 ? iRead : 1;
        char a_cAddress[32];
        Plat_fn_vFormatAddress(uiAddress, a_cAddress, sizeof(a_cAddress));
        m_iBytesReceived += iRead;
        m_iMessagesReceived++;
        m_fn_bOnDatagram(a_cAddress, uiPort, m_pucReceiveBuffer, iRead);
    }
}

void Net_CUDPServer::m_fn_vDeliverMessage(Net_CMessage &_roMessage)
{
    // Without a receiver the message is dropped here, yet m_fn_bOnDatagram still reports it as
    // delivered.
    if (m_poComponent)
        m_poComponent->m_fn_iReceiveMessage(_roMessage);
}

bool Net_CUDPServer::m_fn_bOnDatagram(const char *_szAddress, ui32x _uiPort, const ui8x *_pBytes, i32x _iCount)
{
    // The sender is set only for the duration of the delivery and cleared again below, also when
    // the datagram is rejected.
    if (m_pLib)
        m_pLib->m_fn_vSetCurrentSender(_szAddress, _uiPort);
    bool bDelivered = false;
    if (_pBytes && _iCount > 2)
    {
        // The first two bytes hold the total length, low byte first, counting themselves. A
        // datagram starting with 0x0C 0x00 must be exactly 12 bytes long; a shorter, longer or
        // joined one is dropped.
        ui32x uiLength = ui32x(_pBytes[0]) | (ui32x(_pBytes[1]) << 8);
        // The message object belongs to the manager and is filled anew here, so a receiver that
        // wants to keep the content must copy it.
        Net_CMessage &roMessage = m_poNetManager->m_fn_roGetSharedMessage();
        if (uiLength < NET_MSGSIZEMAX && uiLength == ui32x(_iCount) && roMessage.Deserialize(_pBytes, ui32x(_iCount)))
        {
            m_fn_vDeliverMessage(roMessage);
            bDelivered = true;
        }
    }
    if (m_pLib)
        m_pLib->m_fn_vSetCurrentSender(nullptr, 0);
    return bDelivered;
}

// ---------------------------------------------------------------- UDP client

Net_CUDPClient::Net_CUDPClient(Net_CManager *_poNetManager) : Net_CNetwork(_poNetManager, NET_KIND_UDPCLIENT)
{
}

Net_CUDPClient::~Net_CUDPClient()
{
    m_fn_vCloseOwnSocket();
    // The test also guards the division for the average.
    if (m_iMessagesSent > 0)
        Log::m_fn_poPrint("UDPClient stats send: %d messages %d bytes %d bytes/message.\n", m_iMessagesSent, m_iBytesSent,
                          m_iBytesSent / m_iMessagesSent);
}

void Net_CUDPClient::m_fn_vCloseOwnSocket()
{
    // A borrowed socket belongs to the server, so it is only forgotten here, not closed.
    if (!m_bSharedSocket && m_iSocket >= 0)
    {
        if (Plat_fn_iSocketClose(m_iSocket) != 0)
            Log::m_fn_poPrint("Close socket failed\n");
    }
    m_iSocket = -1;
}

void Net_CUDPClient::m_fn_vClose(i32x _iError)
{
    m_fn_vCloseOwnSocket();
}

bool Net_CUDPClient::m_fn_bSetDestination(const char *_szAddress, ui32x _uiPort)
{
    const char *szAddress = _szAddress ? _szAddress : "";
    Log::m_fn_poPrint("Net_CUDPClient: setting destination! %s:%d\n", szAddress, i32x(_uiPort));
    // A client that borrows a socket does not create one here, even if the borrowed one has been
    // forgotten by a close; m_fn_iShareSocket must then be called again.
    if (!m_bSharedSocket && m_iSocket < 0)
    {
        m_iSocket = Plat_fn_iSocketCreate(false);
        if (m_iSocket < 0)
        {
            m_fn_vLogSocketError(errno, "Socket creation failed");
            return false;
        }
    }
    ui32x uiAddress = 0;
    bool bResolved;
    if (szAddress[0] == '*' && szAddress[1] == 0)
    {
        Plat_fn_iSocketSetBroadcast(m_iSocket);
        uiAddress = 0xFFFFFFFF;
        bResolved = true;
    }
    else if (isalpha((unsigned char)szAddress[0]))
        bResolved = Plat_fn_bResolveHost(szAddress, &uiAddress);
    else
        bResolved = Plat_fn_bParseAddress(szAddress, &uiAddress);
    if (!bResolved)
    {
        m_fn_vLogSocketError(errno, fn_szFormat(isalpha((unsigned char)szAddress[0]) ? "gethostbyname failed address:%s"
                                                                                    : "inet_addr failed address:%s",
                                                szAddress));
        m_fn_vClose(0);
        // Without this, a destination from an earlier successful call would still count as set.
        m_bHasDestination = false;
        return false;
    }
    m_uiDestinationAddress = uiAddress;
    m_uiDestinationPort = ui16x(_uiPort);
    m_uiPort = _uiPort & 0xFFFF;
    m_bHasDestination = true;
    return true;
}

i32x Net_CUDPClient::m_fn_iShareSocket(Net_CUDPServer *_poServer)
{
    if (!_poServer)
        return 0;
    // The own socket must be closed before the shared flag is set, since m_fn_vCloseOwnSocket
    // leaves sockets alone once the flag is on.
    m_fn_vCloseOwnSocket();
    m_bSharedSocket = 1;
    // The socket number is copied once. The server must be bound before this call, and after it
    // binds again the client has to share again; from an unbound server the client gets -1 and its
    // writes return 0.
    m_iSocket = _poServer->m_fn_iGetSocket();
    return 1;
}

i32x Net_CUDPClient::m_fn_iWrite(const void *_pBytes, i32x _iCount)
{
    if (!m_bHasDestination || m_iSocket < 0 || !_pBytes || _iCount <= 0)
        return 0;
    if (_iCount > NET_UDP_DATAGRAM_MAX_SIZE)
    {
        Log::m_fn_poPrint("UDP: Trying to send a %d bytes packet - max=%d.\n", _iCount, i32x(NET_UDP_DATAGRAM_MAX_SIZE));
        return 0;
    }
    i32x iResult = Plat_fn_iSocketSendTo(m_iSocket, _pBytes, _iCount, m_uiDestinationAddress, m_uiDestinationPort);
    // Would-block is not treated as an error: it falls through to the counters and returns _iCount
    // like a completed send.
    if (iResult < 0 && -iResult != PLAT_SOCKET_iErrWouldBlock)
    {
        Log::m_fn_poPrint("Net_CUDPClient: sendto error! (%d)\n", -iResult);
        m_iErrors++;
        return 0;
    }
    m_iMessagesSent++;
    m_iBytesSent += _iCount;
    return _iCount;
}
