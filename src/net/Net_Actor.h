// Replicated actors: NetActor packets (16-byte header, optional header of their own, bit-packed
// actor values), ActorServer sending them compressed over UDP to logged-in users in turn, and
// ActorClient logging in, keeping alive and receiving them.
#pragma once
#include "basic2/BitData.h"
#include "net/Net_UDP.h"

class Mem_CBlock;

struct NetActorHeader
{
    i32x m_iPacketId;
    f32x m_fValue1; // chosen by the owner (the race server: time factor x time scale)
    f32x m_fValue2;
    f32x m_fDeltaTimeFromStartRaceInS;
};
static_assert(sizeof(NetActorHeader) == 16, "the packet header is 16 bytes");

enum
{
    NETACTOR_HEADER_SIZE = 16,
    NETACTOR_SERVER_PORT = 3033,
    NETACTOR_CLIENT_PORT = 3034
};

class NetActor
{
public:
    // Subclasses declare their types in their constructor through m_fn_vDefineDataTypes.
    NetActor(Mem_CBlock *_poMemBlock, i32x _iNumDataTypes, i32x _iNumActors);
    virtual ~NetActor();
    NetActor(const NetActor &) = delete;
    NetActor &operator=(const NetActor &) = delete;

    // Local game: the server's own packet is taken instead of received bytes.
    virtual void m_fn_vApplyLocalPacket(const NetActor *_poOther);
    virtual void m_fn_vCopyAdditionalHeader(const NetActor *_poOther);
    // The uncompressed content of a received packet; dropped when shorter than its header.
    virtual void m_fn_vReceivePacket(const ui8x *_puiBuffer, i32x _iSize);
    virtual void m_fn_vDefineDataTypes() {}
    // Runs on a received payload before anything of it is applied; false drops it whole.
    virtual bool m_fn_bCheckPacket(const ui8x *_puiBuffer, i32x _iSize) const { return true; }
    // Whether what the last write produced may go out (checked after writing the actors).
    virtual bool m_fn_bIsSendable() const { return true; }
    virtual void m_fn_vReadActors() {}
    virtual void m_fn_vWriteActors() {}
    virtual const void *m_fn_pGetAdditionalHeader(i32x &_riLength) const
    {
        _riLength = 0;
        return nullptr;
    }
    // Reads the additional header from at most _iAvailable bytes; the bytes read.
    virtual i32x m_fn_iReadAdditionalHeader(const ui8x *_pBytes, i32x _iAvailable, i32x _iPacketId) { return 0; }

    // Builds the packet into the manager's outgoing stream and compresses it.
    void m_fn_vSerialize(f32x _fTime);
    // Declares a type for writing and reading alike.
    void m_fn_vDefineDataType(i32x _iType, i32x _iSignBit, i32x _iEntireBits, i32x _iDecimalBits, i32x _iOffset);

    BitData *m_fn_poGetWriter() { return m_poCoder; }
    BitData *m_fn_poGetReader() { return m_poReader; }

    bool m_bFirstPacket = true;
    bool m_bJustStarted = false;
    Net_CManager *m_poNetManager = nullptr;
    NetActorHeader m_oHeader;
    bool m_bNewData = false;
    f32x m_fLastPacketTime = 0.0f;
    f32x m_fLastArrivalClock = 0.0f;
    f32x m_fLastInterval = 0.0f;
    f32x m_fSmoothedInterval = 0.0f;
    f32x m_fReferenceClock = 0.0f, m_fReferencePacketTime = 0.0f;
    f32x m_fCurrentClock = 0.0f, m_fCurrentPacketTime = 0.0f;
    f32x m_fInterpolationStart = 0.0f, m_fInterpolationEnd = 1.0f;
    f32x m_fStoredValue1 = 1.0f, m_fStoredValue2 = 0.0f;

protected:
    // The arrival bookkeeping shared by received and local packets.
    void m_fn_vUpdateTiming(const NetActorHeader &_roHeader);

    Mem_CBlock *m_poMemBlock;
    BitData *m_poCoder;  // owns the buffer the actors are written to
    BitData *m_poReader; // reads received bytes in place
};

// What server and client share: the ports and the handshake reply.
class NetActorLink : public Net_CUDPServer
{
public:
    NetActorLink(Net_CManager *_poNetManager, ui32x _uiServerPort, ui32x _uiClientPort);

    ui32x m_uiServerPort;
    ui32x m_uiClientPort;
    static const char s_a4_cHandshake[4];
    static const i32x s_iHandshakeLength = 4;
};

class ActorServer : public NetActorLink
{
public:
    explicit ActorServer(Net_CManager *_poNetManager, ui32x _uiServerPort = NETACTOR_SERVER_PORT,
                         ui32x _uiClientPort = NETACTOR_CLIENT_PORT);
    ~ActorServer() override;

    bool m_fn_bOnDatagram(const char *_szAddress, ui32x _uiPort, const ui8x *_pBytes, i32x _iCount) override;
    virtual void m_fn_vUpdate(f32x _fElapsed) {}
    virtual bool m_fn_bCheckUser(const char *_szLogin, ui32x _uiFlags, const char *_szAddress, ui32x _uiPort,
                                 i32x &_riUserId);
    virtual void m_fn_vUserConnected(i32x _iUserId) {}
    virtual void m_fn_vNothing() {}

    // Sends the packet to the next user; the number of users.
    i32x m_fn_iSendPacket(NetActor *_poPacket, f32x _fTime, bool _bAdvance);
    i32x m_fn_iGetNumActors() const { return m_poUsers->m_fn_iGetCount(); }
    Net_CUDPClient *m_fn_poGetUser(i32x _iIndex) const { return static_cast<Net_CUDPClient *>(m_poUsers->m_fn_poGetClient(_iIndex)); }

    i32x m_iLoginCount = 0;
    i32x m_iIdentityCounter = 0;
    i32x m_iRoundRobin = 0;

private:
    Mem_CBlock *m_poBlock;
    Net_CClientList *m_poUsers;
};

class ActorClient : public NetActorLink
{
public:
    explicit ActorClient(Net_CManager *_poNetManager, ui32x _uiServerPort = NETACTOR_SERVER_PORT,
                         ui32x _uiClientPort = NETACTOR_CLIENT_PORT);
    ~ActorClient() override;

    bool m_fn_bOnDatagram(const char *_szAddress, ui32x _uiPort, const ui8x *_pBytes, i32x _iCount) override;
    virtual void m_fn_vUpdate(f32x _fElapsed);
    // A packet arrived (its uncompressed content, identifier first).
    virtual void m_fn_vOnPacket(i32x _iPacketId, const ui8x *_pBytes, i32x _iCount) {}

    // Starts the client: a local game is connected at once; otherwise it logs in to the server.
    bool m_fn_bStart(const char *_szLogin, const char *_szServerAddress, bool _bLocalGame);
    void m_fn_vCheckHandshake(const ui8x *_pBytes, i32x _iCount);
    bool m_fn_bIsHandshaking() const { return m_bHandshaking; }
    bool m_fn_bIsKeepingAlive() const { return m_bKeepAlive; }

    Net_CUDPClient *m_poUDPClient;
    bool m_bNotStarted = true;
    bool m_bHandshaking = false;
    bool m_bKeepAlive = false;
    i32x m_iLoginAttempts = 0;
    i32x m_iLastPacketId = -1;
    char m_a256_cLogin[256] = {};
    i32x m_iLoginLength = 0;
    f32x m_fResendTimer = 0.0f;
    f32x m_fResendPeriod = 1.0f;
    f32x m_fKeepAliveCountdown = 30.0f;
};
