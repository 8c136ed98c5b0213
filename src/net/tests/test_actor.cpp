// Replicated actors over loopback UDP: login and handshake, keep-alive, round-robin sending,
// compressed actor packets decoding to the values written, and the arrival-time rules.
#include "NetTestSupport.h"
#include "basic/tests/TempFolder.h"
#include "memory/Mem_Manager.h"
#include "net/Net_Actor.h"
#include "platform/Plat_Socket.h"
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <memory>

namespace
{
// Binding to port 0 lets the system choose a free port, which is read back before the socket is
// closed. The port is not reserved afterwards, so the caller should bind it soon.
ui32x fn_uiFreeUdpPort()
{
    i32x iSocket = Plat_fn_iSocketCreate(false);
    Plat_fn_iSocketBind(iSocket, 0, 0);
    ui16x uiPort = 0;
    Plat_fn_iSocketGetLocal(iSocket, nullptr, &uiPort);
    Plat_fn_iSocketClose(iSocket);
    return uiPort;
}

// The values are the type numbers used for defining, writing and reading; TYPE_COUNT tells the
// base class how many there are and must stay last.
enum
{
    TYPE_POSITION,
    TYPE_ID,
    TYPE_COUNT
};

// Three riders: a signed position with 4 fractional bits and an 8-bit identifier.
class CRiderPacket : public NetActor
{
public:
    explicit CRiderPacket(Mem_CBlock *_poBlock) : NetActor(_poBlock, TYPE_COUNT, 3)
    {
        m_fn_vDefineDataType(TYPE_POSITION, 1, 12, 4, 0);
        m_fn_vDefineDataType(TYPE_ID, 0, 8, 0, 0);
    }
    void m_fn_vWriteActors() override
    {
        for (i32x i = 0; i < 3; ++i)
        {
            m_poCoder->vWriteFloat(m_a3_fPosition[i], TYPE_POSITION);
            m_poCoder->vWriteInt(m_a3_iId[i], TYPE_ID);
        }
    }
    // The reads must follow the writes of m_fn_vWriteActors exactly, in order and in type, because
    // the values are taken from the stream one after another.
    void m_fn_vReadActors() override
    {
        for (i32x i = 0; i < 3; ++i)
        {
            m_a3_fPosition[i] = m_poReader->fReadFloat(TYPE_POSITION);
            m_a3_iId[i] = m_poReader->iReadInt(TYPE_ID);
        }
        // Lets a test tell a packet that was decoded from one that was received but dropped.
        m_iReads++;
    }
    const void *m_fn_pGetAdditionalHeader(i32x &_riLength) const override
    {
        _riLength = 4;
        return m_a4_cExtra;
    }
    i32x m_fn_iReadAdditionalHeader(const ui8x *_pBytes, i32x _iAvailable, i32x _iPacketId) override
    {
        // Returns the number of bytes used. With fewer than the 4 bytes that
        // m_fn_pGetAdditionalHeader announces, nothing is copied and the old text stays.
        if (_iAvailable < 4)
            return 0;
        memcpy(m_a4_cExtra, _pBytes, 4);
        return 4;
    }
    f32x m_a3_fPosition[3] = {};
    i32x m_a3_iId[3] = {};
    char m_a4_cExtra[4] = {'n', 'o', 'n', 'e'};
    i32x m_iReads = 0;
};

class CRaceClient : public ActorClient
{
public:
    CRaceClient(Net_CManager *_poManager, ui32x _uiServer, ui32x _uiClient, Mem_CBlock *_poBlock)
        : ActorClient(_poManager, _uiServer, _uiClient), m_oPacket(_poBlock)
    {
    }
    void m_fn_vOnPacket(i32x _iPacketId, const ui8x *_pBytes, i32x _iCount) override
    {
        // Counts every packet handed on by the client, including those that m_oPacket then
        // declines to read; compare it with m_iReads.
        m_iPackets++;
        m_oPacket.m_fn_vReceivePacket(_pBytes, _iCount);
    }
    CRiderPacket m_oPacket;
    i32x m_iPackets = 0;
};

// Logins are looked up by name, so that a repeated login keeps its identity.
class CNamedServer : public ActorServer
{
public:
    CNamedServer(Net_CManager *_poManager, ui32x _uiServer, ui32x _uiClient) : ActorServer(_poManager, _uiServer, _uiClient) {}
    bool m_fn_bCheckUser(const char *_szLogin, ui32x _uiFlags, const char *_szAddress, ui32x _uiPort, i32x &_riUserId) override
    {
        if (strncmp(_szLogin, "rider", 5) != 0)
            return false;
        auto it = m_oIds.find(_szLogin);
        // New logins get 10, 11, 12 and so on in order of arrival. The size is taken before the
        // insertion, so the first one gets 0 + 10, and a repeated login finds its entry and keeps
        // its number.
        if (it == m_oIds.end())
            it = m_oIds.emplace(_szLogin, i32x(m_oIds.size()) + 10).first;
        _riUserId = it->second;
        return true;
    }
    std::map<std::string, i32x> m_oIds;
};

// Records raw datagrams (actor packets are not messages).
class CDatagramSink : public Net_CUDPServer
{
public:
    CDatagramSink(Net_CManager *_poManager, std::vector<i32x> *_poLog, i32x _iName)
        : Net_CUDPServer(_poManager, nullptr, nullptr), m_poLog(_poLog), m_iName(_iName)
    {
    }
    // Replaces the parsing of the base class, so any bytes count as a datagram, whatever their
    // length field says. All sinks of a test write to one log, which therefore shows the order
    // across users.
    bool m_fn_bOnDatagram(const char *, ui32x, const ui8x *, i32x) override
    {
        m_poLog->push_back(m_iName);
        return true;
    }
    std::vector<i32x> *m_poLog;
    i32x m_iName;
};
} // namespace

TEST(NetActors, ClientLogsInHandshakesKeepsAliveAndDecodesPackets)
{
    // The tests here that pump socket events pass a non-null pointer; those that call the handlers
    // directly pass null.
    Net_CManager oManager(reinterpret_cast<void *>(1));
    // Declared before the client, and so destroyed after it, because the client's packet is built
    // on this block.
    Mem_CBlock oBlock(MEM_eBlockMode_WithFree, 1 << 20, "test actors");
    ui32x uiServerPort = fn_uiFreeUdpPort(), uiClientPort = fn_uiFreeUdpPort();
    auto poServer = std::make_unique<CNamedServer>(&oManager, uiServerPort, uiClientPort);
    auto poClient = std::make_unique<CRaceClient>(&oManager, uiServerPort, uiClientPort, &oBlock);
    ASSERT_TRUE(poClient->m_fn_bStart("rider-1", "127.0.0.1", false));
    EXPECT_TRUE(poClient->m_fn_bIsHandshaking());
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return !poClient->m_fn_bIsHandshaking(); }));
    EXPECT_TRUE(poClient->m_fn_bIsKeepingAlive());
    EXPECT_EQ(1, poServer->m_fn_iGetNumActors());
    // 10 is the first identity that CNamedServer gives out.
    EXPECT_EQ(10u, poServer->m_fn_poGetUser(0)->m_fn_uiGetUserData());

    // A second login of the same rider reuses its sender and is answered again.
    poClient->m_bHandshaking = true;
    // One second is enough for a new login. The count is 1 and not higher because the handshake
    // answer has set it back to 0.
    poClient->m_fn_vUpdate(1.0f);
    EXPECT_EQ(1, poClient->m_iLoginAttempts);
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return !poClient->m_fn_bIsHandshaking(); }));
    // The login count rises with each accepted login, while the number of actors counts different
    // riders only.
    EXPECT_EQ(2, poServer->m_iLoginCount);
    EXPECT_EQ(1, poServer->m_fn_iGetNumActors());

    // Keep-alive after 30 s: received, no new login.
    i32x iReceived = poServer->m_iMessagesReceived;
    // 29.0 s stays below the limit and 30.5 s in total passes it, so exactly one datagram is
    // expected from the two updates.
    poClient->m_fn_vUpdate(29.0f);
    poClient->m_fn_vUpdate(1.5f);
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return poServer->m_iMessagesReceived == iReceived + 1; }));
    EXPECT_EQ(2, poServer->m_iLoginCount);

    CRiderPacket oSent(&oBlock);
    oSent.m_oHeader.m_iPacketId = 2;
    // The positions are multiples of 1/16, which 4 fractional bits hold exactly (-300.0625 is
    // -4801/16), so they can be compared for equality below. In the identifiers, 255 is the
    // largest value that fits in 8 bits.
    const f32x a3_fPositions[3] = {12.5f, -300.0625f, 0.0f};
    const i32x a3_iIds[3] = {7, 255, 0};
    memcpy(oSent.m_a3_fPosition, a3_fPositions, sizeof(a3_fPositions));
    memcpy(oSent.m_a3_iId, a3_iIds, sizeof(a3_iIds));
    // Differs from the initial "none", so the check below proves that the extra header has
    // travelled.
    memcpy(oSent.m_a4_cExtra, "XTRA", 4);
    EXPECT_EQ(1, poServer->m_fn_iSendPacket(&oSent, 4.25f, true));
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return poClient->m_iPackets == 1; }));
    EXPECT_EQ(2, poClient->m_iLastPacketId);
    const CRiderPacket &roGot = poClient->m_oPacket;
    EXPECT_EQ(1, roGot.m_iReads);
    EXPECT_EQ(4.25f, roGot.m_oHeader.m_fDeltaTimeFromStartRaceInS);
    EXPECT_EQ(0, memcmp(roGot.m_a4_cExtra, "XTRA", 4));
    for (i32x i = 0; i < 3; ++i)
    {
        EXPECT_EQ(a3_fPositions[i], roGot.m_a3_fPosition[i]) << i;
        EXPECT_EQ(a3_iIds[i], roGot.m_a3_iId[i]) << i;
    }
    EXPECT_TRUE(roGot.m_bJustStarted);
    EXPECT_TRUE(roGot.m_bNewData);
}

TEST(NetActors, LoginsWithoutTerminatorOrRefusedAreIgnored)
{
    Net_CManager oManager(nullptr);
    ui32x uiServerPort = fn_uiFreeUdpPort();
    CNamedServer oServer(&oManager, uiServerPort, 0);
    // The cases run in order against one server, so each expected number is the total so far. The
    // explicit lengths keep or leave out the zero byte that ends a login.
    struct SCase
    {
        std::string oBytes;
        i32x iUsersAfter;
    } a_oCases[] = {
        {std::string("rider-a", 7), 0},              // no zero byte
        {std::string("stranger\0", 9), 0},           // refused by the check
        {std::string("KeepAl", 6), 0},               // a keep-alive prefix
        {std::string("rider-a\0", 8), 1},
        {std::string("rider-a\0", 8), 1},            // same identity: same sender
        {std::string("rider-b\0", 8), 2},
    };
    for (const SCase &roCase : a_oCases)
    {
        // Calls the handler directly, so no datagram has to arrive first. Address and port are the
        // same each time, and only the name tells the riders apart.
        oServer.m_fn_bOnDatagram("127.0.0.1", 40000, reinterpret_cast<const ui8x *>(roCase.oBytes.data()), i32x(roCase.oBytes.size()));
        EXPECT_EQ(roCase.iUsersAfter, oServer.m_fn_iGetNumActors()) << roCase.oBytes;
    }
    // Three logins were accepted for two users: rider-a twice and rider-b once.
    EXPECT_EQ(3, oServer.m_iLoginCount);
}

TEST(NetActors, PacketsGoToOneUserAtATimeNewestFirst)
{
    Net_CManager oManager(reinterpret_cast<void *>(1));
    Mem_CBlock oBlock(MEM_eBlockMode_WithFree, 1 << 20, "test actors");
    ActorServer oServer(&oManager, fn_uiFreeUdpPort(), 0);
    CRiderPacket oPacket(&oBlock);
    // Without users nothing is sent, and the two checks that follow show that the packet is not
    // even serialised or compressed.
    EXPECT_EQ(0, oServer.m_fn_iSendPacket(&oPacket, 1.0f, true));
    EXPECT_EQ(0, oManager.m_fn_iGetStreamLength());
    EXPECT_EQ(0, oManager.m_iCompressionBufferLength);

    std::vector<i32x> oLog;
    std::vector<std::unique_ptr<CDatagramSink>> oUsers;
    for (i32x i = 0; i < 3; ++i)
    {
        oUsers.push_back(std::make_unique<CDatagramSink>(&oManager, &oLog, i));
        // Each sink has its own port, which it gives as the sender's port below, so the server's
        // answers and packets reach the right one.
        ASSERT_TRUE(oUsers.back()->m_fn_bBind(fn_uiFreeUdpPort()));
        // The length 5 includes the terminating zero of "user", without which the login would be
        // ignored.
        oServer.m_fn_bOnDatagram("127.0.0.1", oUsers.back()->m_fn_uiGetPort(), reinterpret_cast<const ui8x *>("user"), 5);
    }
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return oLog.size() == 3; })); // the three handshake replies
    oLog.clear();
    for (size_t i = 0; i < 4; ++i)
    {
        // The result is the number of users, 3, although each call sends to only one of them.
        // Waiting for the arrival before the next call makes the log follow the order of sending.
        EXPECT_EQ(3, oServer.m_fn_iSendPacket(&oPacket, f32x(i), true));
        ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return oLog.size() == i + 1; }));
    }
    // The users joined as 0, 1, 2. Sending starts with the newest, goes back to the oldest and
    // then begins again with 2.
    EXPECT_EQ((std::vector<i32x>{2, 1, 0, 2}), oLog);
}

TEST(NetActors, ClientResendsItsLoginEverySecondUntilAnswered)
{
    Net_CManager oManager(nullptr);
    ActorClient oClient(&oManager, fn_uiFreeUdpPort(), fn_uiFreeUdpPort());
    ASSERT_TRUE(oClient.m_fn_bStart("nobody listens", "127.0.0.1", false));
    for (i32x i = 0; i < 10; ++i)
        oClient.m_fn_vUpdate(0.5f);
    // Ten updates of 0.5 s make 5 s, which is one login for each full second.
    EXPECT_EQ(5, oClient.m_iLoginAttempts);
    EXPECT_TRUE(oClient.m_fn_bIsHandshaking());
    const ui8x a_ucWrong[4] = {'B', 'A', 'D', 0};
    // Four bytes with another content do not end the handshake; the length alone is not enough.
    oClient.m_fn_bOnDatagram("127.0.0.1", 1, a_ucWrong, 4);
    EXPECT_TRUE(oClient.m_fn_bIsHandshaking());
    oClient.m_fn_bOnDatagram("127.0.0.1", 1, reinterpret_cast<const ui8x *>(NetActorLink::s_a4_cHandshake), 4);
    EXPECT_FALSE(oClient.m_fn_bIsHandshaking());
    EXPECT_EQ(0, oClient.m_iLoginAttempts);
}

TEST(NetActors, ReceptionChecksLengthsAndTimeOrder)
{
    Net_CManager oManager(nullptr);
    Mem_CBlock oBlock(MEM_eBlockMode_WithFree, 1 << 20, "test actors");
    CRaceClient oClient(&oManager, 0, 0, &oBlock);
    oClient.m_fn_bStart("", "", true);
    CRiderPacket oSent(&oBlock);
    // Set by hand because this packet is serialised directly and not through a server's
    // m_fn_iSendPacket. The compressed result is written to this manager's buffer.
    oSent.m_poNetManager = &oManager;
    auto fn_oPacket = [&](f32x _fTime) {
        oSent.m_fn_vSerialize(_fTime);
        const ui8x *p = oManager.m_fn_pGetCompressionBuffer();
        // The bytes are copied because the next serialisation uses the same buffer again.
        return std::vector<ui8x>(p, p + oManager.m_iCompressionBufferLength);
    };
    // Cut or lengthened compressed packets are dropped.
    std::vector<ui8x> oPacket = fn_oPacket(5.0f);
    // One byte less and one byte more than the packet must both be refused, before m_fn_vOnPacket
    // is reached.
    std::vector<ui8x> oCut(oPacket.begin(), oPacket.end() - 1);
    EXPECT_FALSE(oClient.m_fn_bOnDatagram("", 0, oCut.data(), i32x(oCut.size())));
    std::vector<ui8x> oLong(oPacket);
    oLong.push_back(0);
    EXPECT_FALSE(oClient.m_fn_bOnDatagram("", 0, oLong.data(), i32x(oLong.size())));
    EXPECT_EQ(0, oClient.m_iPackets);
    // A content shorter than the packet header is handed on but not read.
    const ui8x a_ucShort[6] = {1, 0, 0, 0, 9, 9};
    // The handler returns true because the client passes the content on; the packet object then
    // declines it, so m_iReads stays 0.
    EXPECT_TRUE(oClient.m_fn_bOnDatagram("", 0, a_ucShort, 6));
    EXPECT_EQ(0, oClient.m_oPacket.m_iReads);

    // After the first packet, an older one is dropped once; later ones are read.
    ASSERT_TRUE(oClient.m_fn_bOnDatagram("", 0, oPacket.data(), i32x(oPacket.size())));
    EXPECT_EQ(1, oClient.m_oPacket.m_iReads);
    // Time 4.0 comes before the 5.0 already read, so the count of reads stays at 1.
    std::vector<ui8x> oOlder = fn_oPacket(4.0f);
    oClient.m_fn_bOnDatagram("", 0, oOlder.data(), i32x(oOlder.size()));
    EXPECT_EQ(1, oClient.m_oPacket.m_iReads);
    std::vector<ui8x> oNewer = fn_oPacket(6.0f);
    oClient.m_fn_bOnDatagram("", 0, oNewer.data(), i32x(oNewer.size()));
    EXPECT_EQ(2, oClient.m_oPacket.m_iReads);
    EXPECT_FALSE(oClient.m_oPacket.m_bJustStarted);
    // The same 4.0 packet is now read although 6.0 came before it, since the one drop has been
    // used up: the count goes from 2 to 3.
    oClient.m_fn_bOnDatagram("", 0, oOlder.data(), i32x(oOlder.size()));
    EXPECT_EQ(3, oClient.m_oPacket.m_iReads);
}

TEST(NetActorServer, ItsUserListLivesInItsOwnBlock)
{
    Net_CManager oManager(nullptr);
    // Taken after the manager exists, so that the difference below comes from the server alone.
    i32x iBlocks = g_oMemoryManager.m_fn_iGetBlockCount();
    {
        ActorServer oServer(&oManager, fn_uiFreeUdpPort(), 0);
        EXPECT_EQ(g_oMemoryManager.m_fn_iGetBlockCount(), iBlocks + 1) << "\"NetActor Server block\"";
        Test_CTempFolder oFolder;
        std::string oOldRoot = Mem_fn_oGetRootDirectory();
        // The summary is written below the root directory, so the root points to the temporary
        // folder for this one call and is put back before anything else can use it.
        Mem_fn_vSetRootDirectory(oFolder.m_fn_roGet().c_str());
        g_oMemoryManager.m_fn_vWriteSumUp();
        Mem_fn_vSetRootDirectory(oOldRoot.c_str());
        std::string oSummary = Test_CTempFolder::s_fn_oReadFile(oFolder.m_fn_oPath("MemLog/MemorySumUp_Zelvane.log"));
        EXPECT_NE(oSummary.find("\nNet\t\t\t16384\t\t"), std::string::npos) << oSummary;
        // The list object and nothing else yet: one allocation.
        EXPECT_NE(oSummary.find("\nNetActor Server block\t\t\t1024\t\t0\t\t1\n"), std::string::npos) << oSummary;
    }
    // The server has left its scope, so its block must be gone as well.
    EXPECT_EQ(g_oMemoryManager.m_fn_iGetBlockCount(), iBlocks);
}
