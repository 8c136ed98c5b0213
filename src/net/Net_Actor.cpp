// Replicated actors: packet building and reception timing, the UDP login and handshake,
// keep-alives, and round-robin sending of compressed packets to the logged-in users.
#include "net/Net_Bytes.h"
#include "net/Net_Actor.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "memory/Mem_Block.h"
#include "platform/Plat_Clock.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Copies the struct's memory as it stands, so the order and size of the fields in NetActorHeader
// are the wire format. Changing either breaks every peer that reads these 16 bytes.
void fn_vPutHeader(ui8x *_p, const NetActorHeader &_roHeader)
{
    memcpy(_p, &_roHeader, NETACTOR_HEADER_SIZE); // little-endian host, as on the wire
}
// Milliseconds scaled to seconds, so 12345 ms gives 12.345. Arrival times are compared on this
// local clock, never on the sender's.
f32x fn_fClockSeconds()
{
    return f32x(Plat_fn_uiTimeGetTime()) * 0.001f;
}
// Datagram bytes shown in a log line: printable, bounded, never read past their count.
std::string fn_oPrintable(const ui8x *_pBytes, i32x _iCount)
{
    std::string oText;
    // Stops at the first zero byte or after 64 characters, whichever comes first. The bytes 'A',
    // 7, 'B', 0 give "A?B".
    for (i32x i = 0; i < _iCount && i < 64 && _pBytes[i]; ++i)
        oText += (_pBytes[i] >= 32 && _pBytes[i] < 127) ? char(_pBytes[i]) : '?';
    return oText;
}
} // namespace

// ---------------------------------------------------------------- packets

NetActor::NetActor(Mem_CBlock *_poMemBlock, i32x _iNumDataTypes, i32x _iNumActors) : m_poMemBlock(_poMemBlock)
{
    ZV_ASSERT(_poMemBlock, "NetActor : Need a memory block !");
    // The header has no initialisers of its own, so it is cleared before the two values get their
    // default of 1. That matches the initial m_fStoredValue1, so a first packet still carrying 1
    // does not count as a changed time base.
    memset(&m_oHeader, 0, sizeof(m_oHeader));
    m_oHeader.m_fValue1 = 1.0f;
    m_oHeader.m_fValue2 = 1.0f;
    // The writer's size grows by four for each type of each actor: 5 types and 10 actors give 200.
    // A negative actor count is taken as 0.
    m_poCoder = new BitData(_poMemBlock, _iNumDataTypes, _iNumDataTypes * std::max(_iNumActors, 0) * 4);
    // Size 0, because the reader is pointed at outside bytes by vSetReadBuffer before each read.
    m_poReader = new BitData(_poMemBlock, _iNumDataTypes, 0);
}

NetActor::~NetActor()
{
    delete m_poCoder;
    delete m_poReader;
}

// Writer and reader must hold identical definitions, since the bit stream carries no description
// of itself and a differing width would shift every value after it.
void NetActor::m_fn_vDefineDataType(i32x _iType, i32x _iSignBit, i32x _iEntireBits, i32x _iDecimalBits, i32x _iOffset)
{
    m_poCoder->vDefineDataType(_iType, _iSignBit, _iEntireBits, _iDecimalBits, _iOffset);
    m_poReader->vDefineDataType(_iType, _iSignBit, _iEntireBits, _iDecimalBits, _iOffset);
}

// Appends header, additional header and actor bits, in the order m_fn_vReceivePacket takes them
// apart, then compresses the whole. Does nothing until m_poNetManager is set, which
// ActorServer::m_fn_iSendPacket does just before calling.
void NetActor::m_fn_vSerialize(f32x _fTime)
{
    if (!m_poNetManager)
        return;
    m_poCoder->vResetWrite();
    // The actors are written first because m_fn_bIsSendable judges their result. A refusal then
    // leaves the manager's stream untouched, and header fields set while writing still reach the
    // copy made below.
    m_fn_vWriteActors();
    if (!m_fn_bIsSendable())
        return;
    m_oHeader.m_fDeltaTimeFromStartRaceInS = _fTime;
    ui8x a16_ucHeader[NETACTOR_HEADER_SIZE];
    fn_vPutHeader(a16_ucHeader, m_oHeader);
    m_poNetManager->m_fn_vAppendToStream(a16_ucHeader, NETACTOR_HEADER_SIZE);
    i32x iLength = 0;
    const void *pAdditional = m_fn_pGetAdditionalHeader(iLength);
    m_poNetManager->m_fn_vAppendToStream(pAdditional, iLength);
    m_poNetManager->m_fn_vAppendToStream(m_poCoder->pGetBuffer(), m_poCoder->iGetNumBytesToSend());
    m_poNetManager->m_fn_vCompress();
}

// Measures the gap since the previous arrival and keeps a reference pair of packet time and local
// clock, which is moved only when the two time bases no longer agree.
void NetActor::m_fn_vUpdateTiming(const NetActorHeader &_roHeader)
{
    m_fLastPacketTime = _roHeader.m_fDeltaTimeFromStartRaceInS;
    m_fCurrentPacketTime = _roHeader.m_fDeltaTimeFromStartRaceInS;
    f32x fNow = fn_fClockSeconds();
    // The first packet has no predecessor to measure from, so a thirtieth of a second is assumed.
    if (m_bFirstPacket)
        m_fLastInterval = m_fSmoothedInterval = 0.0333334f;
    else
    {
        m_fLastInterval = fNow - m_fLastArrivalClock;
        // Only the smoothed interval is bounded: a 0.01 s gap becomes 0.0333334 and a 2 s gap
        // becomes 1.2. The raw interval is kept for the 1.8 s test below.
        m_fSmoothedInterval = std::clamp(m_fLastInterval, 0.0333334f, 1.2f);
    }
    m_fLastArrivalClock = fNow;
    m_fCurrentClock = fNow;
    // Re-synchronise when the owner's time base changed or the clocks drifted apart.
    f32x fCurrentOffset = m_fCurrentPacketTime - m_fCurrentClock;
    f32x fReferenceOffset = m_fReferencePacketTime - m_fReferenceClock;
    // A changed first value always moves the reference. Otherwise the drift must reach 0.3 s: with
    // reference packet time 10.0 at clock 50.0 the offset is -40.0, and a packet of time 12.5 at
    // clock 52.1 gives -39.6, a drift of 0.4. After a gap longer than 1.8 s, drift alone leaves
    // the reference as it is.
    if (_roHeader.m_fValue1 != m_fStoredValue1 ||
        (m_fLastInterval <= 1.8f && std::fabs(fCurrentOffset - fReferenceOffset) >= 0.3f))
    {
        m_fReferenceClock = m_fCurrentClock;
        m_fReferencePacketTime = m_fCurrentPacketTime;
    }
    m_fStoredValue1 = _roHeader.m_fValue1;
    m_fStoredValue2 = _roHeader.m_fValue2;
    m_fInterpolationStart = 0.0f;
    m_fInterpolationEnd = 1.0f;
    m_bNewData = true;
}

// Size and m_fn_bCheckPacket are tested before any member changes, so a packet refused there
// leaves the previous state intact. The reader works on the caller's bytes in place, so the buffer
// must stay valid until m_fn_vReadActors returns.
void NetActor::m_fn_vReceivePacket(const ui8x *_puiBuffer, i32x _iSize)
{
    ZV_ASSERT(_puiBuffer, "NetActor : Null buffer !");
    if (!_puiBuffer || _iSize < NETACTOR_HEADER_SIZE || !m_fn_bCheckPacket(_puiBuffer, _iSize))
        return;
    memcpy(&m_oHeader, _puiBuffer, NETACTOR_HEADER_SIZE);
    i32x iAvailable = _iSize - NETACTOR_HEADER_SIZE;
    i32x iRead = m_fn_iReadAdditionalHeader(_puiBuffer + NETACTOR_HEADER_SIZE, iAvailable, m_oHeader.m_iPacketId);
    // The count comes from an override, so it is bounded to keep the reader inside the packet. Of
    // 100 bytes, 84 follow the header; if 20 are read, the reader gets 64 bytes from offset 36.
    iRead = std::clamp(iRead, 0, iAvailable);
    m_poReader->vSetReadBuffer(_puiBuffer + NETACTOR_HEADER_SIZE + iRead, iAvailable - iRead);
    ZV_ASSERT(m_oHeader.m_fDeltaTimeFromStartRaceInS >= 0.0f, "Error in ellapsed time parameter.");
    if (m_bJustStarted && m_oHeader.m_fDeltaTimeFromStartRaceInS < m_fLastPacketTime)
        return;
    m_fn_vUpdateTiming(m_oHeader);
    m_poReader->vResetRead();
    m_fn_vReadActors();
    // The old first-packet flag is handed on before it is cleared, so m_bJustStarted is true only
    // between the first and the second accepted packet. Swapping these two lines would leave it
    // false for good.
    m_bJustStarted = m_bFirstPacket;
    m_bFirstPacket = false;
}

// Follows the receive path without a network: header values, timing, then the actors. The packet
// identifier and the additional header are not taken over here; the latter goes through
// m_fn_vCopyAdditionalHeader.
void NetActor::m_fn_vApplyLocalPacket(const NetActor *_poOther)
{
    if (!_poOther)
        return;
    m_oHeader.m_fValue1 = _poOther->m_oHeader.m_fValue1;
    m_oHeader.m_fValue2 = _poOther->m_oHeader.m_fValue2;
    m_oHeader.m_fDeltaTimeFromStartRaceInS = _poOther->m_oHeader.m_fDeltaTimeFromStartRaceInS;
    m_fn_vUpdateTiming(m_oHeader);
    // The values are read straight from what the other packet wrote.
    m_poReader->vSetReadBuffer(_poOther->m_poCoder->pGetBuffer(), _poOther->m_poCoder->iGetBufferSize());
    m_poReader->vResetRead();
    m_fn_vReadActors();
    m_bJustStarted = m_bFirstPacket;
    m_bFirstPacket = false;
}

// Feeds the other packet's additional header to this packet's own reading method, so both must
// agree on its layout. The length serves both as the bytes available and as the count expected
// back.
void NetActor::m_fn_vCopyAdditionalHeader(const NetActor *_poOther)
{
    if (!_poOther)
        return;
    i32x iSize = 0;
    const void *pHeader = _poOther->m_fn_pGetAdditionalHeader(iSize);
    i32x iResult = m_fn_iReadAdditionalHeader(static_cast<const ui8x *>(pHeader), iSize, _poOther->m_oHeader.m_iPacketId);
    ZV_WARNING(iResult == iSize, "not all data of the additional header could be read...");
}

// ---------------------------------------------------------------- shared base

const char NetActorLink::s_a4_cHandshake[4] = {'Z', 'V', 'A', 0};

// Only stores the ports. The server binds its port in its constructor, the client not before
// m_fn_bStart.
NetActorLink::NetActorLink(Net_CManager *_poNetManager, ui32x _uiServerPort, ui32x _uiClientPort)
    : Net_CUDPServer(_poNetManager, nullptr, nullptr), m_uiServerPort(_uiServerPort), m_uiClientPort(_uiClientPort)
{
}

// ---------------------------------------------------------------- server

ActorServer::ActorServer(Net_CManager *_poNetManager, ui32x _uiServerPort, ui32x _uiClientPort)
    : NetActorLink(_poNetManager, _uiServerPort, _uiClientPort)
{
    m_poBlock = new Mem_CBlock(MEM_eBlockMode_WithFree, 1024 * 1024, "NetActor Server block");
    // The list and its nodes live in the server's own block (a new 1 MiB block has room).
    m_poUsers = new (m_poBlock) Net_CClientList(_poNetManager, m_poBlock);
    bool bSetPort = m_fn_bBind(m_uiServerPort);
    ZV_ASSERT(bSetPort, fn_szFormat("ActorServer : Error when setting port %i.", i32x(m_uiServerPort)));
}

// The order matters: the list is emptied before it is deleted, and the block goes last because the
// list was allocated from it.
ActorServer::~ActorServer()
{
    m_poUsers->m_fn_vDeleteAll();
    delete m_poUsers;
    delete m_poBlock;
}

// The default accepts every login and hands out a new identifier each time, starting at 1. An
// override that wants a repeated login to find its existing user must return the same identifier
// again.
bool ActorServer::m_fn_bCheckUser(const char *_szLogin, ui32x _uiFlags, const char *_szAddress, ui32x _uiPort,
                                  i32x &_riUserId)
{
    _riUserId = ++m_iIdentityCounter;
    return true;
}

bool ActorServer::m_fn_bOnDatagram(const char *_szAddress, ui32x _uiPort, const ui8x *_pBytes, i32x _iCount)
{
    const char *szAddress = _szAddress ? _szAddress : "";
    Log::m_fn_poPrint("[ActorServer] Received data from client %s:%i...\n", szAddress, i32x(_uiPort));
    if (!_pBytes || _iCount < 0)
        return false;
    // Keep-alives are tested before logins because they arrive as nine bytes without a terminator
    // and would otherwise be refused as an unterminated login.
    if (strncmp(reinterpret_cast<const char *>(_pBytes), "KeepAlive", size_t(std::min(_iCount, 9))) == 0)
    {
        Log::m_fn_poPrint("[ActorServer] Keep alive received\n");
        return true;
    }
    i32x iUserId = 0;
    // The final zero makes the bytes usable as a C string, so m_fn_bCheckUser is called only when
    // it is there. The login "bob" therefore arrives as four bytes.
    bool bTerminated = _iCount > 0 && _pBytes[_iCount - 1] == 0;
    const char *szLogin = reinterpret_cast<const char *>(_pBytes);
    if (!bTerminated || !m_fn_bCheckUser(szLogin, 0, szAddress, _uiPort, iUserId))
    {
        Log::m_fn_poPrint("\tuser %s not identified...\n", fn_oPrintable(_pBytes, _iCount).c_str());
        return false;
    }
    Log::m_fn_poPrint("\tuser %s : udp connect...\n", szLogin);
    m_iLoginCount++;
    // The cast holds because only Net_CUDPClient objects are ever linked into m_poUsers, a few
    // lines below.
    Net_CUDPClient *poUser = static_cast<Net_CUDPClient *>(m_poUsers->m_fn_poFindByUserData(ui32x(iUserId)));
    if (poUser)
        Log::m_fn_poPrint("\tclient %s already in race with id %i\n", szLogin, iUserId);
    else
    {
        poUser = new (m_poNetManager) Net_CUDPClient(m_poNetManager);
        if (!poUser)
        {
            Log::m_fn_poPrint("\tno room for user %s\n", szLogin);
            return false;
        }
        poUser->m_fn_vSetUserData(ui32x(iUserId));
        m_poUsers->m_fn_bLinkAndAdd(poUser);
        // The user writes through the server's own socket instead of opening one.
        poUser->m_fn_iShareSocket(this);
    }
    // Done for known users too, so a client that logs in again from another address or port gets
    // its packets there.
    poUser->m_fn_bSetDestination(szAddress, _uiPort);
    m_fn_vUserConnected(iUserId);
    // Every accepted login is answered, including repeated ones, so a lost reply is made good by
    // the client's next resend.
    poUser->m_fn_iWrite(s_a4_cHandshake, s_iHandshakeLength);
    return true;
}

// Each call serves one user at most and returns the user count whether or not anything was sent.
// The packet passes through the manager's compression buffer, so it must be written out before
// anything else is compressed there.
i32x ActorServer::m_fn_iSendPacket(NetActor *_poPacket, f32x _fTime, bool _bAdvance)
{
    ZV_ASSERT(m_poNetManager, "ActorServer : Can't send without net manager");
    ZV_ASSERT(_poPacket, "ActorServer : Can't send null packet");
    i32x iUsers = m_poUsers->m_fn_iGetCount();
    if (!m_poNetManager || !_poPacket || iUsers == 0)
        return iUsers;
    _poPacket->m_poNetManager = m_poNetManager;
    _poPacket->m_fn_vSerialize(_fTime);
    // Asked again because m_fn_vSerialize returns nothing. Without this test, a refused packet
    // would send whatever the compression buffer held before.
    if (!_poPacket->m_fn_bIsSendable())
        return iUsers;
    // The index may have run past the end or the list may have shrunk since the last call. With
    // three users it goes 0, 1, 2, then 3 is brought back to 0.
    if (m_iRoundRobin < 0 || m_iRoundRobin >= iUsers)
        m_iRoundRobin = 0;
    Net_CUDPClient *poUser = static_cast<Net_CUDPClient *>(m_poUsers->m_fn_poGetClient(m_iRoundRobin));
    if (poUser)
        poUser->m_fn_iWrite(m_poNetManager->m_fn_pGetCompressionBuffer(), m_poNetManager->m_iCompressionBufferLength);
    // Without advancing, the next call reaches the same user, so several packets can go to one
    // user before the turn passes on.
    if (_bAdvance)
        m_iRoundRobin++;
    return iUsers;
}

// ---------------------------------------------------------------- client

ActorClient::ActorClient(Net_CManager *_poNetManager, ui32x _uiServerPort, ui32x _uiClientPort)
    : NetActorLink(_poNetManager, _uiServerPort, _uiClientPort)
{
    // The manager's allocation can yield null, in which case the ordinary heap is used.
    m_poUDPClient = new (_poNetManager) Net_CUDPClient(_poNetManager);
    if (!m_poUDPClient)
        m_poUDPClient = new Net_CUDPClient(_poNetManager); // the client cannot work without it
}

ActorClient::~ActorClient()
{
    delete m_poUDPClient;
}

// A local game needs neither socket nor login and returns true at once. Otherwise the port is
// bound first, because the UDP client then shares this object's socket to send the login.
bool ActorClient::m_fn_bStart(const char *_szLogin, const char *_szServerAddress, bool _bLocalGame)
{
    m_bNotStarted = false;
    if (_bLocalGame)
    {
        m_bHandshaking = false;
        m_bKeepAlive = false;
        return true;
    }
    if (!m_fn_bBind(m_uiClientPort))
        return false;
    m_iLoginAttempts = 0;
    m_bHandshaking = true;
    m_fResendTimer = 0.0f;
    // A null login becomes an empty one, and a longer one is cut to 255 characters plus the
    // terminator.
    snprintf(m_a256_cLogin, sizeof(m_a256_cLogin), "%s", _szLogin ? _szLogin : "");
    // Counts the terminator, which the server requires at the end of a login.
    m_iLoginLength = i32x(strlen(m_a256_cLogin)) + 1;
    m_poUDPClient->m_fn_iShareSocket(this);
    if (!m_poUDPClient->m_fn_bSetDestination(_szServerAddress, m_uiServerPort))
        return false;
    m_poUDPClient->m_fn_iWrite(m_a256_cLogin, m_iLoginLength);
    return true;
}

// Either repeats the login or counts down to a keep-alive, never both: until the handshake
// arrives, the login resends are the only traffic.
void ActorClient::m_fn_vUpdate(f32x _fElapsed)
{
    if (m_bHandshaking)
    {
        m_fResendTimer += _fElapsed;
        if (m_fResendTimer >= m_fResendPeriod)
        {
            m_fResendTimer = 0.0f;
            Log::m_fn_poPrint("[ActorClient] Send pass '%s' to gameserver.\n", m_a256_cLogin);
            m_poUDPClient->m_fn_iWrite(m_a256_cLogin, m_iLoginLength);
            // Counts resends only; the first login sent by m_fn_bStart is not included.
            m_iLoginAttempts++;
        }
        return;
    }
    if (m_bKeepAlive)
    {
        m_fKeepAliveCountdown -= _fElapsed;
        // Sends once the countdown drops below zero, not at zero. With steps of 0.5 s, the 60th
        // step reaches exactly 0 and the 61st sends.
        if (m_fKeepAliveCountdown < 0.0f)
        {
            m_poUDPClient->m_fn_iWrite("KeepAlive", 9);
            m_fKeepAliveCountdown = 30.0f;
        }
    }
}

// Length and content must both match exactly. Any other reply leaves m_bHandshaking set, so
// m_fn_vUpdate goes on resending the login.
void ActorClient::m_fn_vCheckHandshake(const ui8x *_pBytes, i32x _iCount)
{
    if (_pBytes && _iCount == s_iHandshakeLength && memcmp(_pBytes, s_a4_cHandshake, size_t(s_iHandshakeLength)) == 0)
    {
        m_bHandshaking = false;
        m_iLoginAttempts = 0;
        m_bKeepAlive = true;
        m_fKeepAliveCountdown = 30.0f;
        Log::m_fn_poPrint("[ActorClient] Successfull handshake. \n");
        return;
    }
    Log::m_fn_poPrint("[ActorClient] Received wrong handshake reply (%s)\n", fn_oPrintable(_pBytes, _iCount).c_str());
}

bool ActorClient::m_fn_bOnDatagram(const char *_szAddress, ui32x _uiPort, const ui8x *_pBytes, i32x _iCount)
{
    if (!_pBytes || _iCount < 0)
        return false;
    // While handshaking, every datagram is taken as a reply to the login, so an actor packet
    // arriving early is logged and not applied.
    if (m_bHandshaking)
    {
        m_fn_vCheckHandshake(_pBytes, _iCount);
        return true;
    }
    if (m_bNotStarted)
        return false;
    const ui8x *pContent = _pBytes;
    i32x iContent = _iCount;
    // Two 0xFF bytes mark a compressed packet, followed by its total size. A 120-byte datagram
    // must state 120 there or it is dropped as incomplete. Anything without the mark is passed on
    // as it came.
    if (_iCount > 10 && _pBytes[0] == 0xFF && _pBytes[1] == 0xFF)
    {
        ui32x uiTotal = fn_uiGet32(_pBytes + 2);
        if (uiTotal != ui32x(_iCount))
        {
            Log::m_fn_poPrint("[ActorClient] UDP incomplete compressed packet:%d \n", _iCount);
            return false;
        }
        if (!m_poNetManager->m_fn_bDecompress(_pBytes, _iCount))
            return false;
        // The content now lies in the manager's shared buffer, which later compression or
        // decompression reuses, so m_fn_vOnPacket must copy what it wants to keep.
        pContent = m_poNetManager->m_fn_pGetCompressionBuffer();
        iContent = m_poNetManager->m_iCompressionBufferLength;
    }
    if (iContent < 4)
        return false;
    i32x iPacketId;
    // Copied rather than cast, as the bytes need not be aligned. Only these four are assured here;
    // m_fn_vReceivePacket checks for the full header.
    memcpy(&iPacketId, pContent, 4);
    m_iLastPacketId = iPacketId;
    m_fn_vOnPacket(iPacketId, pContent, iContent);
    return true;
}
