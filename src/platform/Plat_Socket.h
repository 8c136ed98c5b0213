// Non-blocking IPv4 sockets and their readiness notifications, in place of Windows Sockets
// with window-message selection: a socket registered with Plat_fn_iSocketSelect gets
// read, write, accept, connect and close events from Plat_fn_iSocketPump, on the caller's thread.
#pragma once
#include "platform/Types.h"

enum
{
    PLAT_SOCKET_iNone = -1,
    // Event bits, numbered like the window-message version's.
    PLAT_SOCKET_iEventRead = 0x01,
    PLAT_SOCKET_iEventWrite = 0x02,
    PLAT_SOCKET_iEventAccept = 0x08,
    PLAT_SOCKET_iEventConnect = 0x10,
    PLAT_SOCKET_iEventClose = 0x20
};

// Error results: 0 success, otherwise an errno value; would-block is its own constant.
extern const i32x PLAT_SOCKET_iErrWouldBlock;

// Receives an event of a selected socket: the socket, one event bit and its error (0 for none).
typedef void (*Plat_tSocketEventFn)(void *_pContext, i32x _iSocket, ui32x _uiEvent, i32x _iError);

// Creates a non-blocking TCP (stream) or UDP socket; PLAT_SOCKET_iNone on failure.
i32x Plat_fn_iSocketCreate(bool _bStream);
// Closes and forgets the socket (its selection too). With _bAbort a TCP connection is reset.
i32x Plat_fn_iSocketClose(i32x _iSocket, bool _bAbort = false);

i32x Plat_fn_iSocketSetReuseAddress(i32x _iSocket);
i32x Plat_fn_iSocketSetBroadcast(i32x _iSocket);
// Addresses are host-order IPv4 numbers (127.0.0.1 is 0x7F000001); 0 is any address.
i32x Plat_fn_iSocketBind(i32x _iSocket, ui32x _uiAddress, ui16x _uiPort);
i32x Plat_fn_iSocketListen(i32x _iSocket, i32x _iBacklog);
// 0, PLAT_SOCKET_iErrWouldBlock (completion comes as a connect event) or an error.
i32x Plat_fn_iSocketConnect(i32x _iSocket, ui32x _uiAddress, ui16x _uiPort);
// The accepted socket, non-blocking, or PLAT_SOCKET_iNone with the error in _piError.
i32x Plat_fn_iSocketAccept(i32x _iSocket, i32x *_piError);
// Bytes sent or received (>= 0), or minus the error. A zero-byte receive means the peer closed.
i32x Plat_fn_iSocketSend(i32x _iSocket, const void *_pData, i32x _iCount);
i32x Plat_fn_iSocketReceive(i32x _iSocket, void *_pData, i32x _iCount);
i32x Plat_fn_iSocketSendTo(i32x _iSocket, const void *_pData, i32x _iCount, ui32x _uiAddress, ui16x _uiPort);
i32x Plat_fn_iSocketReceiveFrom(i32x _iSocket, void *_pData, i32x _iCount, ui32x *_puiAddress, ui16x *_puiPort);
// Bytes waiting to be read; for a datagram socket the size of the next datagram (1 for an
// empty one), so a reader takes one datagram per read event and the pump reports the rest.
i32x Plat_fn_iSocketPending(i32x _iSocket, i32x *_piCount);
i32x Plat_fn_iSocketGetLocal(i32x _iSocket, ui32x *_puiAddress, ui16x *_puiPort);
i32x Plat_fn_iSocketGetPeer(i32x _iSocket, ui32x *_puiAddress, ui16x *_puiPort);

// "a.b.c.d" to an address (false when the text is not one); a host name through the resolver.
bool Plat_fn_bParseAddress(const char *_szText, ui32x *_puiAddress);
bool Plat_fn_bResolveHost(const char *_szName, ui32x *_puiAddress);
// The machine's host name, false when it cannot be read.
bool Plat_fn_bGetHostName(char *_szName, i32x _iSize);
void Plat_fn_vFormatAddress(ui32x _uiAddress, char *_szText, i32x _iSize);
const char *Plat_fn_szSocketError(i32x _iError);

// Asks for the events of _uiEvents on the socket, delivered to _pfnEvent (0 events: none).
// A connecting socket reports connect then write; an accepted or connected one reports write
// once, then again only after a send would have blocked.
i32x Plat_fn_iSocketSelect(i32x _iSocket, ui32x _uiEvents, Plat_tSocketEventFn _pfnEvent, void *_pContext);
// Waits up to _iTimeoutMs (0: just looks) and delivers the ready events in socket registration
// order; returns the number delivered. Handlers may close, select or create sockets.
i32x Plat_fn_iSocketPump(i32x _iTimeoutMs);

// Tests: the most bytes one send may pass (0: no limit), to force partial sends.
void Plat_fn_vSocketSetSendLimit(i32x _iSocket, i32x _iMaxBytes);
