// Stream components: the client base with its buffers, framing and notifications, the TCP and
// in-process clients, and the TCP and in-process servers that accept them.
#pragma once
#include "net/Net_Network.h"

// Declares both ends of a stream connection over shared bases, so TCP and in-process peers differ
// in transport but use the same buffers and framing. Received bytes enter through m_fn_vOnData,
// gather in the incoming buffer and are cut into units by m_fn_vFrame; a decoded message goes to
// the component and then to the listener. A server keeps a client list, and a client can point
// back to its server until m_fn_vForgetOwner cuts that link. TCP classes react to socket events,
// whereas in-process clients are flushed from the manager's update once local delivery has been
// flagged.
class Net_CTCPLocalClient;

enum
{
    // Inflated bytes may themselves contain compressed packets, and a packet below 1 MiB may
    // declare almost 12.5 MiB of content, so nesting needs a bound to keep one packet from
    // unfolding again and again.
    NET_MAX_NESTED_INFLATIONS = 64 // compressed packets inflated inside one received packet's content
};

class Net_CServer : public Net_CNetwork
{
public:
    Net_CServer(Net_CManager *_poNetManager, i32x _iKind, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib);
    ~Net_CServer() override;

    virtual bool m_fn_bListen(ui32x _uiPort) = 0;
    virtual Net_CClient *m_fn_poAccept(i32x _iError) = 0;
    virtual Net_CTCPLocalClient *m_fn_poAcceptLocal(Net_CTCPLocalClient *_poClient);

    // Hands out the server's own list by reference, so whatever a caller adds or removes changes
    // the server itself.
    Net_CClientList &m_fn_roGetClients() { return m_oClients; }
    Net_CReceiver *m_fn_poGetComponent() const { return m_poComponent; }

    Net_CReceiver *m_poComponent;
    Net_CLibraryLink *m_pLib;

protected:
    Net_CClientList m_oClients;
};

class Net_CClient : public Net_CNetwork
{
public:
    Net_CClient(Net_CManager *_poNetManager, i32x _iKind, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib);
    ~Net_CClient() override;

    i32x m_fn_iWrite(const void *_pBytes, i32x _iCount) override;
    virtual bool m_fn_bAttach(Net_CServer *_poServer, i32x _iSocket) = 0;
    virtual bool m_fn_bIsConnected() const = 0;
    virtual void m_fn_vReportProgress(f32x _fFraction);
    virtual void m_fn_vOnConnect(i32x _iError);
    // The manager's update calls this with mode 1 on in-process clients; that call is what carries
    // out their deferred delivery.
    virtual i32x m_fn_iFlush(i32x _iMode) = 0;
    virtual bool m_fn_bConnect(const char *_szAddress, ui32x _uiPort) = 0;
    virtual i32x m_fn_iSendBlock(const void *_pBytes, i32x _iCount);
    virtual bool m_fn_bSendFile(const char *_szSource, const char *_szDestination);
    virtual void m_fn_vGetPeerAddress(char *_szText, i32x _iSize) const = 0;
    virtual ui32x m_fn_uiGetPeerPort() const = 0;
    virtual void m_fn_vGetLocalAddress(char *_szText, i32x _iSize) const = 0;
    virtual ui32x m_fn_uiGetLocalPort() const = 0;
    virtual void m_fn_vDeliverMessage(Net_CMessage &_roMessage);
    // The framing of received bytes (callable without a socket).
    virtual void m_fn_vOnData(const ui8x *_pBytes, i32x _iCount);
    virtual void m_fn_vNotifyConnect();
    virtual i32x m_fn_iNotifyDisconnect(i32x _iError);

    void m_fn_vSetComponent(Net_CReceiver *_poComponent) { m_poComponent = _poComponent; }
    Net_CReceiver *m_fn_poGetComponent() const { return m_poComponent; }
    // A native listener also receives every decoded message, after the component.
    void m_fn_vSetListener(Net_CReceiver *_poListener) { m_poListener = _poListener; }
    const ui8x *m_fn_poGetReceivedBlock() const { return m_pucReceivedBlock; }
    // The stored size counts only while a block is held: without one the answer is 0, whatever
    // m_iReceivedBlockSize still contains.
    i32x m_fn_iGetReceivedBlockSize() const { return m_pucReceivedBlock ? m_iReceivedBlockSize : 0; }
    void m_fn_vFreeReceivedBlock();
    Net_CServer *m_fn_poGetOwner() const { return m_poOwner; }
    // Clears only the back pointer; the server's client list is not touched, so removal from it is
    // a separate step.
    void m_fn_vForgetOwner() { m_poOwner = nullptr; }
    // This flag is kept apart from m_fn_bIsConnected, which each transport answers from its own
    // state, so the two can differ.
    bool m_fn_bGetConnectedFlag() const { return m_bConnected; }
    i32x m_fn_iGetIncomingLength() const { return m_iIncommingLength; }
    i32x m_fn_iGetOutgoingLength() const { return m_iOutgoingLength; }

    Net_CReceiver *m_poComponent;
    Net_CLibraryLink *m_pLib;

protected:
    // The stream is broken: log, drop what is buffered and close with error 3.
    void m_fn_vBreakStream(const char *_szLog);
    void m_fn_vConsumeFront(i32x _iCount);
    // Cuts the buffered bytes into units and handles each complete one.
    void m_fn_vFrame();
    // The size is 64 bits wide so that a buffered length plus a length declared on the wire can be
    // passed without wrapping a 32-bit sum.
    bool m_fn_bReserveIncoming(i64x _llSize);
    void m_fn_vSaveFilePacket(const ui8x *_pPacket, i32x _iSize);
    void m_fn_vSendNotification();

    Net_CMessage m_oNotify;
    ui8x *m_pucOutgoing = nullptr;
    i32x m_iOutgoingLength = 0;
    i32x m_iOutgoingCapacity = 0;
    // TCP keeps no packet borders, so a unit can arrive in pieces and its first part has to wait
    // here for the rest. A unit opens with 16 bits that are either a message's own length or a
    // marker such as 0xFFFF; components keep messages below 2048 bytes, far under the markers.
    ui8x *m_pucIncoming = nullptr;
    i32x m_iIncommingLength = 0;
    i32x m_iIncomingCapacity = 0;
    Net_CServer *m_poOwner = nullptr;
    bool m_bConnected = false;
    ui8x *m_pucReceivedBlock = nullptr;
    i32x m_iReceivedBlockSize = 0;
    Net_CReceiver *m_poListener = nullptr;
    ui32x m_uiBreakCount = 0;
    // Bytes at the front of the incoming buffer that came out of an inflation, and how many
    // packets found inside such bytes were inflated since outside bytes were last at the front.
    i32x m_iInflatedLength = 0;
    // Measured against NET_MAX_NESTED_INFLATIONS; it has to start again once outside bytes reach
    // the front, or a long-lived connection would use up the allowance over many unrelated
    // packets.
    i32x m_iNestedInflations = 0;
};

class Net_CTCPClient : public Net_CClient
{
public:
    Net_CTCPClient(Net_CManager *_poNetManager, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib);
    ~Net_CTCPClient() override;

    void m_fn_vClose(i32x _iError) override;
    void m_fn_vOnSocketEvent(i32x _iSocket, ui32x _uiParameters) override;
    bool m_fn_bAttach(Net_CServer *_poServer, i32x _iSocket) override;
    // True as soon as a socket is held, so it does not by itself prove that a connection attempt
    // has completed.
    bool m_fn_bIsConnected() const override { return m_iSocket >= 0; }
    i32x m_fn_iFlush(i32x _iMode) override;
    bool m_fn_bConnect(const char *_szAddress, ui32x _uiPort) override;
    void m_fn_vGetPeerAddress(char *_szText, i32x _iSize) const override;
    ui32x m_fn_uiGetPeerPort() const override;
    void m_fn_vGetLocalAddress(char *_szText, i32x _iSize) const override;
    ui32x m_fn_uiGetLocalPort() const override;

private:
    void m_fn_vOnRead();
};

class Net_CTCPLocalClient : public Net_CClient
{
public:
    Net_CTCPLocalClient(Net_CManager *_poNetManager, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib);
    ~Net_CTCPLocalClient() override;

    void m_fn_vClose(i32x _iError) override;
    bool m_fn_bAttach(Net_CServer *_poServer, i32x _iSocket) override;
    // Still true while closing, even after m_poClient has become null, so code that must reach the
    // other end has to test m_poClient itself.
    bool m_fn_bIsConnected() const override { return m_poClient != nullptr || m_bClosing; }
    i32x m_fn_iFlush(i32x _iMode) override;
    bool m_fn_bConnect(const char *_szAddress, ui32x _uiPort) override;
    void m_fn_vGetPeerAddress(char *_szText, i32x _iSize) const override;
    ui32x m_fn_uiGetPeerPort() const override { return 0; }
    void m_fn_vGetLocalAddress(char *_szText, i32x _iSize) const override;
    ui32x m_fn_uiGetLocalPort() const override { return 0; }

    Net_CTCPLocalClient *m_poClient = nullptr;
};

class Net_CTCPServer : public Net_CServer
{
public:
    Net_CTCPServer(Net_CManager *_poNetManager, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib);
    ~Net_CTCPServer() override;

    void m_fn_vClose(i32x _iError) override;
    void m_fn_vOnSocketEvent(i32x _iSocket, ui32x _uiParameters) override;
    bool m_fn_bListen(ui32x _uiPort) override;
    Net_CClient *m_fn_poAccept(i32x _iError) override;
};

class Net_CTCPLocalServer : public Net_CServer
{
public:
    Net_CTCPLocalServer(Net_CManager *_poNetManager, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib);
    ~Net_CTCPLocalServer() override;

    // There is no socket to release: zeroing the port is enough to stop m_fn_poFindComponent from
    // matching this server by its former port. Clients in the list are left as they are, and the
    // error is ignored.
    void m_fn_vClose(i32x _iError) override { m_uiPort = 0; }
    bool m_fn_bListen(ui32x _uiPort) override;
    Net_CClient *m_fn_poAccept(i32x _iError) override;
};
