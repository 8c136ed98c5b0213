// POSIX sockets behind the platform socket service, with a poll() pump that turns readiness
// into the notifications the network code expects (read, write, accept, connect, close).
#include "platform/Plat_Socket.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Keeps two tables keyed by descriptor: one of socket facts, filled on creation, accept and
// connect, and one of event registrations. Calls go straight to POSIX, with failures turned into
// one set of error numbers. The pump polls the registered sockets, sorts the results by
// registration order and calls the handlers, using flags left by earlier connect, send and select
// calls to tell a connect from a write or a close. The tables have no lock, so calls belong on one
// thread, and events arrive only while the pump runs.
const i32x PLAT_SOCKET_iErrWouldBlock = EWOULDBLOCK;

namespace
{
// Lives from Plat_fn_iSocketSelect until the socket is closed or selected with no events.
// Selecting again updates the entry in place and keeps its order number.
struct SSelection
{
    ui32x m_uiEvents = 0;
    Plat_tSocketEventFn m_pfnEvent = nullptr;
    void *m_pContext = nullptr;
    // Zero means not yet numbered. The number also serves as identity: the pump compares it to
    // notice that a descriptor was closed and reused.
    ui64x m_ullOrder = 0;      // registration order, the delivery order
    bool m_bConnecting = false; // a connect is under way: next writability is its completion
    // An idle connection is nearly always writable, so POLLOUT is polled only while this or a
    // connect is pending. Otherwise poll would return at once on each pump.
    bool m_bWantWrite = false;  // a write event is owed (after connect/accept, or a blocked send)
    // Once set, the pump leaves the socket out of poll, because a hung-up descriptor stays ready
    // and would report its close again and again.
    bool m_bClosedReported = false;
    bool m_bListening = false;
    bool m_bStream = true;
};

// Facts needed even when the socket has no selection, such as a connect started before
// Plat_fn_iSocketSelect, which copies m_bConnecting from here.
struct SSocketInfo
{
    i32x m_iSendLimit = 0;
    bool m_bStream = true;
    bool m_bConnecting = false;
};

std::map<i32x, SSelection> g_oSelections;
std::map<i32x, SSocketInfo> g_oSockets;
ui64x g_ullNextOrder = 1;

sockaddr_in fn_oMakeAddress(ui32x _uiAddress, ui16x _uiPort)
{
    sockaddr_in oAddress;
    memset(&oAddress, 0, sizeof(oAddress));
    oAddress.sin_family = AF_INET;
    oAddress.sin_addr.s_addr = htonl(_uiAddress);
    oAddress.sin_port = htons(_uiPort);
    return oAddress;
}

// Reads errno, so it must run directly after the failing call. Any non-negative return gives 0, so
// a new descriptor 5 from accept is reported as no error.
i32x fn_iResult(i32x _iReturn)
{
    return _iReturn < 0 ? (errno == EAGAIN ? EWOULDBLOCK : errno) : 0;
}
} // namespace

i32x Plat_fn_iSocketCreate(bool _bStream)
{
    i32x iSocket = socket(AF_INET, (_bStream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (iSocket < 0)
        return PLAT_SOCKET_iNone;
    SSocketInfo oInfo;
    oInfo.m_bStream = _bStream;
    g_oSockets[iSocket] = oInfo;
    return iSocket;
}

i32x Plat_fn_iSocketClose(i32x _iSocket, bool _bAbort)
{
    if (_iSocket < 0)
        return EBADF;
    if (_bAbort)
    {
        // Linger on with zero seconds makes close drop unsent data and send a reset instead of the
        // normal shutdown.
        linger oLinger = {1, 0};
        setsockopt(_iSocket, SOL_SOCKET, SO_LINGER, &oLinger, sizeof(oLinger));
    }
    // Both entries go before close, since the system may hand the same number to the next socket,
    // which must not inherit them.
    g_oSelections.erase(_iSocket);
    g_oSockets.erase(_iSocket);
    return fn_iResult(close(_iSocket));
}

i32x Plat_fn_iSocketSetReuseAddress(i32x _iSocket)
{
    i32x iOn = 1;
    return fn_iResult(setsockopt(_iSocket, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof(iOn)));
}

i32x Plat_fn_iSocketSetBroadcast(i32x _iSocket)
{
    i32x iOn = 1;
    return fn_iResult(setsockopt(_iSocket, SOL_SOCKET, SO_BROADCAST, &iOn, sizeof(iOn)));
}

i32x Plat_fn_iSocketBind(i32x _iSocket, ui32x _uiAddress, ui16x _uiPort)
{
    sockaddr_in oAddress = fn_oMakeAddress(_uiAddress, _uiPort);
    return fn_iResult(bind(_iSocket, reinterpret_cast<sockaddr *>(&oAddress), sizeof(oAddress)));
}

i32x Plat_fn_iSocketListen(i32x _iSocket, i32x _iBacklog)
{
    i32x iError = fn_iResult(listen(_iSocket, _iBacklog));
    if (iError == 0)
    {
        // Covers a socket selected before it listens. In the other order, Plat_fn_iSocketSelect
        // asks the system for the listening state itself.
        auto it = g_oSelections.find(_iSocket);
        if (it != g_oSelections.end())
            it->second.m_bListening = true;
    }
    return iError;
}

i32x Plat_fn_iSocketConnect(i32x _iSocket, ui32x _uiAddress, ui16x _uiPort)
{
    sockaddr_in oAddress = fn_oMakeAddress(_uiAddress, _uiPort);
    i32x iError = fn_iResult(connect(_iSocket, reinterpret_cast<sockaddr *>(&oAddress), sizeof(oAddress)));
    if (iError == EINPROGRESS)
        iError = EWOULDBLOCK;
    if (iError == 0 || iError == EWOULDBLOCK)
    {
        // Set on immediate success too, so the pump reports the connect event in both cases. The
        // flag goes to both tables because the selection may not exist yet.
        g_oSockets[_iSocket].m_bConnecting = true;
        auto it = g_oSelections.find(_iSocket);
        if (it != g_oSelections.end())
            it->second.m_bConnecting = true;
    }
    return iError;
}

i32x Plat_fn_iSocketAccept(i32x _iSocket, i32x *_piError)
{
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the flags
    // are given again. The new socket has no selection until the caller makes one.
    i32x iNew = accept4(_iSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (_piError)
        *_piError = fn_iResult(iNew);
    if (iNew < 0)
        return PLAT_SOCKET_iNone;
    g_oSockets[iNew] = SSocketInfo();
    return iNew;
}

i32x Plat_fn_iSocketSend(i32x _iSocket, const void *_pData, i32x _iCount)
{
    auto itInfo = g_oSockets.find(_iSocket);
    // With a limit of 100, a send of 250 bytes passes 100 and returns at most 100, leaving the
    // caller to send the rest.
    if (itInfo != g_oSockets.end() && itInfo->second.m_iSendLimit > 0 && _iCount > itInfo->second.m_iSendLimit)
        _iCount = itInfo->second.m_iSendLimit;
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error. Without it, SIGPIPE
    // would end the process by default.
    ssize_t iSent = send(_iSocket, _pData, size_t(_iCount), MSG_NOSIGNAL);
    if (iSent < 0)
    {
        i32x iError = fn_iResult(-1);
        if (iError == EWOULDBLOCK)
        {
            auto it = g_oSelections.find(_iSocket);
            // Owes the caller a write event once the socket drains. A partial send does not set
            // this, so a sender goes on until it is done or gets would-block.
            if (it != g_oSelections.end())
                it->second.m_bWantWrite = true;
        }
        return -iError;
    }
    return i32x(iSent);
}

i32x Plat_fn_iSocketReceive(i32x _iSocket, void *_pData, i32x _iCount)
{
    ssize_t iRead = recv(_iSocket, _pData, size_t(_iCount), 0);
    return iRead < 0 ? -fn_iResult(-1) : i32x(iRead);
}

i32x Plat_fn_iSocketSendTo(i32x _iSocket, const void *_pData, i32x _iCount, ui32x _uiAddress, ui16x _uiPort)
{
    sockaddr_in oAddress = fn_oMakeAddress(_uiAddress, _uiPort);
    ssize_t iSent = sendto(_iSocket, _pData, size_t(_iCount), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&oAddress), sizeof(oAddress));
    return iSent < 0 ? -fn_iResult(-1) : i32x(iSent);
}

i32x Plat_fn_iSocketReceiveFrom(i32x _iSocket, void *_pData, i32x _iCount, ui32x *_puiAddress, ui16x *_puiPort)
{
    sockaddr_in oAddress;
    socklen_t uiLength = sizeof(oAddress);
    memset(&oAddress, 0, sizeof(oAddress));
    ssize_t iRead = recvfrom(_iSocket, _pData, size_t(_iCount), 0, reinterpret_cast<sockaddr *>(&oAddress), &uiLength);
    if (iRead < 0)
        return -fn_iResult(-1);
    if (_puiAddress)
        *_puiAddress = ntohl(oAddress.sin_addr.s_addr);
    if (_puiPort)
        *_puiPort = ntohs(oAddress.sin_port);
    return i32x(iRead);
}

i32x Plat_fn_iSocketPending(i32x _iSocket, i32x *_piCount)
{
    auto itInfo = g_oSockets.find(_iSocket);
    if (itInfo != g_oSockets.end() && !itInfo->second.m_bStream)
    {
        // The next datagram's full size; an empty datagram counts 1 so that the caller
        // still reads it rather than leaving it to block the ones behind it.
        ui8x uiByte;
        // MSG_TRUNC returns the datagram's real length despite the one-byte buffer, and MSG_PEEK
        // leaves it queued: a 600-byte datagram gives 600.
        ssize_t iSize = recv(_iSocket, &uiByte, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC);
        if (iSize < 0)
        {
            i32x iError = fn_iResult(-1);
            *_piCount = 0;
            return iError == EWOULDBLOCK ? 0 : iError;
        }
        *_piCount = iSize > 0 ? i32x(iSize) : 1;
        return 0;
    }
    i32x iCount = 0;
    if (ioctl(_iSocket, FIONREAD, &iCount) < 0)
        return fn_iResult(-1);
    *_piCount = iCount;
    return 0;
}

i32x Plat_fn_iSocketGetLocal(i32x _iSocket, ui32x *_puiAddress, ui16x *_puiPort)
{
    sockaddr_in oAddress;
    socklen_t uiLength = sizeof(oAddress);
    memset(&oAddress, 0, sizeof(oAddress));
    i32x iError = fn_iResult(getsockname(_iSocket, reinterpret_cast<sockaddr *>(&oAddress), &uiLength));
    if (_puiAddress)
        *_puiAddress = iError ? 0 : ntohl(oAddress.sin_addr.s_addr);
    if (_puiPort)
        *_puiPort = iError ? 0 : ntohs(oAddress.sin_port);
    return iError;
}

i32x Plat_fn_iSocketGetPeer(i32x _iSocket, ui32x *_puiAddress, ui16x *_puiPort)
{
    sockaddr_in oAddress;
    socklen_t uiLength = sizeof(oAddress);
    memset(&oAddress, 0, sizeof(oAddress));
    i32x iError = fn_iResult(getpeername(_iSocket, reinterpret_cast<sockaddr *>(&oAddress), &uiLength));
    if (_puiAddress)
        *_puiAddress = iError ? 0 : ntohl(oAddress.sin_addr.s_addr);
    if (_puiPort)
        *_puiPort = iError ? 0 : ntohs(oAddress.sin_port);
    return iError;
}

bool Plat_fn_bParseAddress(const char *_szText, ui32x *_puiAddress)
{
    in_addr oAddress;
    if (!_szText || inet_pton(AF_INET, _szText, &oAddress) != 1)
        return false;
    *_puiAddress = ntohl(oAddress.s_addr);
    return true;
}

bool Plat_fn_bResolveHost(const char *_szName, ui32x *_puiAddress)
{
    // The lookup is synchronous and can hold up the calling thread. Asking for AF_INET makes the
    // later cast to sockaddr_in valid, and the first result is taken.
    if (!_szName)
        return false;
    addrinfo oHints;
    memset(&oHints, 0, sizeof(oHints));
    oHints.ai_family = AF_INET;
    addrinfo *poResult = nullptr;
    if (getaddrinfo(_szName, nullptr, &oHints, &poResult) != 0 || !poResult)
        return false;
    *_puiAddress = ntohl(reinterpret_cast<sockaddr_in *>(poResult->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(poResult);
    return true;
}

bool Plat_fn_bGetHostName(char *_szName, i32x _iSize)
{
    if (!_szName || _iSize <= 0 || gethostname(_szName, size_t(_iSize)) != 0)
        return false;
    // A name cut to fit may come back without a terminator, so the last byte is forced to zero.
    _szName[_iSize - 1] = 0;
    return true;
}

void Plat_fn_vFormatAddress(ui32x _uiAddress, char *_szText, i32x _iSize)
{
    snprintf(_szText, size_t(_iSize), "%d.%d.%d.%d", i32x(_uiAddress >> 24), i32x((_uiAddress >> 16) & 0xFF),
             i32x((_uiAddress >> 8) & 0xFF), i32x(_uiAddress & 0xFF));
}

const char *Plat_fn_szSocketError(i32x _iError)
{
    return strerror(_iError < 0 ? -_iError : _iError);
}

i32x Plat_fn_iSocketSelect(i32x _iSocket, ui32x _uiEvents, Plat_tSocketEventFn _pfnEvent, void *_pContext)
{
    if (_iSocket < 0)
        return EBADF;
    if (_uiEvents == 0 || !_pfnEvent)
    {
        g_oSelections.erase(_iSocket);
        return 0;
    }
    i32x iType = 0;
    socklen_t uiLength = sizeof(iType);
    // Also rejects a descriptor that is not a socket before any table entry is made for it.
    if (getsockopt(_iSocket, SOL_SOCKET, SO_TYPE, &iType, &uiLength) != 0)
        return fn_iResult(-1);
    SSelection &roSelection = g_oSelections[_iSocket];
    // A repeated select keeps its place in the delivery order. Cancelling and selecting again
    // makes a new entry, which goes to the end.
    if (roSelection.m_ullOrder == 0)
        roSelection.m_ullOrder = g_ullNextOrder++;
    roSelection.m_uiEvents = _uiEvents;
    roSelection.m_pfnEvent = _pfnEvent;
    roSelection.m_pContext = _pContext;
    roSelection.m_bStream = iType == SOCK_STREAM;
    i32x iListening = 0;
    uiLength = sizeof(iListening);
    roSelection.m_bListening = getsockopt(_iSocket, SOL_SOCKET, SO_ACCEPTCONN, &iListening, &uiLength) == 0 && iListening;
    auto itInfo = g_oSockets.find(_iSocket);
    roSelection.m_bConnecting = itInfo != g_oSockets.end() && itInfo->second.m_bConnecting;
    // A socket already connected (accepted, or a datagram socket) is writable at once.
    ui32x uiPeer = 0;
    ui16x uiPort = 0;
    if (!roSelection.m_bStream || (!roSelection.m_bListening && !roSelection.m_bConnecting &&
                                   Plat_fn_iSocketGetPeer(_iSocket, &uiPeer, &uiPort) == 0))
        roSelection.m_bWantWrite = true;
    return 0;
}

i32x Plat_fn_iSocketPump(i32x _iTimeoutMs)
{
    std::vector<pollfd> oPoll;
    std::vector<ui64x> oOrder;
    for (auto &roEntry : g_oSelections)
    {
        SSelection &roSel = roEntry.second;
        if (roSel.m_bClosedReported)
            continue;
        short sEvents = 0;
        // While connecting, only writability is polled, as it marks completion. POLLERR and
        // POLLHUP are reported by poll without being asked for.
        if (roSel.m_bConnecting || roSel.m_bWantWrite)
            sEvents |= POLLOUT;
        if (!roSel.m_bConnecting)
            sEvents |= POLLIN;
        oPoll.push_back({roEntry.first, sEvents, 0});
        oOrder.push_back(roSel.m_ullOrder);
    }
    // With nothing to poll the pump returns at once and does not wait for the timeout.
    if (oPoll.empty())
        return 0;
    if (poll(oPoll.data(), oPoll.size(), _iTimeoutMs) <= 0)
        return 0;
    // Deliver in registration order.
    std::vector<size_t> oIndex(oPoll.size());
    for (size_t i = 0; i < oIndex.size(); ++i)
        oIndex[i] = i;
    // The map runs by descriptor. If socket 7 was registered first and socket 5 second, this puts
    // 7 before 5.
    std::sort(oIndex.begin(), oIndex.end(), [&](size_t a, size_t b) { return oOrder[a] < oOrder[b]; });
    i32x iDelivered = 0;
    for (size_t uiPos : oIndex)
    {
        const pollfd &roPoll = oPoll[uiPos];
        if (roPoll.revents == 0)
            continue;
        i32x iSocket = roPoll.fd;
        // Each step re-finds the selection: a handler may have closed or replaced it.
        auto fn_poFind = [&]() -> SSelection * {
            auto it = g_oSelections.find(iSocket);
            // If a handler closes socket 7 and a new one gets the same number and is selected, its
            // order differs, so the old poll result is not delivered to it.
            return (it == g_oSelections.end() || it->second.m_ullOrder != oOrder[uiPos]) ? nullptr : &it->second;
        };
        auto fn_vDeliver = [&](ui32x _uiEvent, i32x _iError) {
            SSelection *poSel = fn_poFind();
            if (!poSel || !(poSel->m_uiEvents & _uiEvent))
                return;
            ++iDelivered;
            // The handler may erase this entry, so poSel must not be used after the call. Events
            // not asked for were dropped above, uncounted.
            poSel->m_pfnEvent(poSel->m_pContext, iSocket, _uiEvent, _iError);
        };
        SSelection *poSel = fn_poFind();
        if (!poSel)
            continue;
        if (poSel->m_bConnecting)
        {
            if (!(roPoll.revents & (POLLOUT | POLLERR | POLLHUP)))
                continue;
            i32x iError = 0;
            socklen_t uiLength = sizeof(iError);
            getsockopt(iSocket, SOL_SOCKET, SO_ERROR, &iError, &uiLength);
            // Both copies are cleared before any handler runs, so a later select does not wait for
            // this connect again.
            poSel->m_bConnecting = false;
            g_oSockets[iSocket].m_bConnecting = false;
            if (iError != 0)
            {
                // A failed connect is reported once, as a connect event with its error, and the
                // socket then leaves the poll set.
                poSel->m_bClosedReported = true;
                fn_vDeliver(PLAT_SOCKET_iEventConnect, iError);
                continue;
            }
            // Cleared before delivery because the write event follows directly. If a send in
            // either handler blocks, it sets the flag again and that request survives.
            poSel->m_bWantWrite = false;
            fn_vDeliver(PLAT_SOCKET_iEventConnect, 0);
            fn_vDeliver(PLAT_SOCKET_iEventWrite, 0);
            continue;
        }
        if (poSel->m_bListening)
        {
            if (roPoll.revents & POLLIN)
                fn_vDeliver(PLAT_SOCKET_iEventAccept, 0);
            continue;
        }
        if ((roPoll.revents & POLLOUT) && poSel->m_bWantWrite)
        {
            poSel->m_bWantWrite = false;
            fn_vDeliver(PLAT_SOCKET_iEventWrite, 0);
        }
        if (!(roPoll.revents & (POLLIN | POLLERR | POLLHUP)))
            continue;
        // The write handler may have closed the socket or replaced its selection, so the pointer
        // is fetched again.
        poSel = fn_poFind();
        if (!poSel)
            continue;
        if (!poSel->m_bStream)
        {
            fn_vDeliver(PLAT_SOCKET_iEventRead, 0);
            continue;
        }
        // Stream: data first; the close is reported once the data is drained, as Winsock did.
        i32x iWaiting = 0;
        ioctl(iSocket, FIONREAD, &iWaiting);
        if (iWaiting > 0)
        {
            fn_vDeliver(PLAT_SOCKET_iEventRead, 0);
            continue;
        }
        i32x iError = 0;
        socklen_t uiLength = sizeof(iError);
        getsockopt(iSocket, SOL_SOCKET, SO_ERROR, &iError, &uiLength);
        ui8x uiByte;
        // FIONREAD gave 0, which fits both a closed and a merely quiet stream. The peek tells them
        // apart: 1 is data that has just arrived, 0 an orderly close, and a negative result an
        // error or nothing to read.
        ssize_t iPeek = recv(iSocket, &uiByte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (iPeek > 0)
        {
            fn_vDeliver(PLAT_SOCKET_iEventRead, 0);
            continue;
        }
        if (iPeek < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && iError == 0)
            continue;
        if (iPeek < 0 && iError == 0)
            iError = errno;
        poSel->m_bClosedReported = true;
        fn_vDeliver(PLAT_SOCKET_iEventClose, iError);
    }
    return iDelivered;
}

void Plat_fn_vSocketSetSendLimit(i32x _iSocket, i32x _iMaxBytes)
{
    auto it = g_oSockets.find(_iSocket);
    if (it != g_oSockets.end())
        it->second.m_iSendLimit = _iMaxBytes;
}
