// Datagram components: the UDP receiver that delivers one message per datagram, and the UDP
// sender, which may send through a receiver's socket.
#pragma once
#include "net/Net_Network.h"

class Net_CUDPServer : public Net_CNetwork
{
public:
    Net_CUDPServer(Net_CManager *_poNetManager, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib);
    ~Net_CUDPServer() override;

    void m_fn_vOnSocketEvent(i32x _iSocket, ui32x _uiParameters) override;
    virtual void m_fn_vDeliverMessage(Net_CMessage &_roMessage);
    // One received datagram (callable without a socket).
    virtual bool m_fn_bOnDatagram(const char *_szAddress, ui32x _uiPort, const ui8x *_pBytes, i32x _iCount);

    bool m_fn_bBind(ui32x _uiPort);
    void m_fn_vCloseSocket();

    Net_CReceiver *m_poComponent;
    Net_CLibraryLink *m_pLib;

protected:
    ui8x *m_pucReceiveBuffer;
    ui16x m_uiReceiveBufferSize;
};

class Net_CUDPClient : public Net_CNetwork
{
public:
    explicit Net_CUDPClient(Net_CManager *_poNetManager);
    ~Net_CUDPClient() override;

    void m_fn_vClose(i32x _iError) override;
    // One datagram to the destination; count, or 0 when nothing could be sent.
    i32x m_fn_iWrite(const void *_pBytes, i32x _iCount) override;

    bool m_fn_bSetDestination(const char *_szAddress, ui32x _uiPort);
    i32x m_fn_iShareSocket(Net_CUDPServer *_poServer);
    bool m_fn_bHasDestination() const { return m_bHasDestination; }

private:
    void m_fn_vCloseOwnSocket();

    ui16x m_uiDestinationPort = 0;
    ui8x m_bSharedSocket = 0;
    bool m_bHasDestination = false;
    ui32x m_uiDestinationAddress = 0;
};
