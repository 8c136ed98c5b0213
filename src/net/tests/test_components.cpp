// Components over in-process connections, loopback TCP and loopback UDP: connection notices,
// message, block and file exchange, deferred delivery, closing and deletion.
#include "NetTestSupport.h"
#include "basic/Handle.h"
#include "platform/Plat_Path.h"
#include "platform/Plat_Socket.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>

namespace
{
// The name is argument 0 and the value argument 1, so the recording receiver shows the value at
// m_oTexts[1], as in "i:42".
Net_CMessage fn_oMessage(const char *_szName, i32x _iValue)
{
    Net_CMessage oMessage;
    oMessage.Add_szValue(_szName);
    oMessage.Add_i32Value(_iValue);
    return oMessage;
}

void fn_vFlushAll(Net_CManager &_roManager)
{
    // Closing is spread over several updates: the other end first hears of it, and the objects are
    // deleted in later passes. Pointers to closed components must not be used after this call.
    for (i32x i = 0; i < 4; ++i)
        _roManager.m_fn_vUpdate();
}

// A TCP server on a port whose successor is free too (a client binds remote port + 1).
Net_CTCPServer *fn_poListen(Net_CManager &_roManager, Net_CReceiver *_poReceiver, Net_CLibraryLink *_pLib)
{
    // Port 0 lets the system choose, and a server whose port does not suit is deleted before the
    // next try, so none stays behind in the manager. The caller deletes the server it gets, and
    // must check for null, which is returned after 50 unsuccessful tries.
    for (i32x iTry = 0; iTry < 50; ++iTry)
    {
        Net_CTCPServer *poServer = new Net_CTCPServer(&_roManager, _poReceiver, _pLib);
        // Port 65535 has no successor, and adding 1 to it would wrap to 0 in the 16-bit cast
        // below.
        if (poServer->m_fn_bListen(0) && poServer->m_fn_uiGetPort() < 65535)
        {
            i32x iProbe = Plat_fn_iSocketCreate(true);
            Plat_fn_iSocketSetReuseAddress(iProbe);
            bool bFree = Plat_fn_iSocketBind(iProbe, 0x7F000001, ui16x(poServer->m_fn_uiGetPort() + 1)) == 0;
            // The probe has to let go of the port before the server is returned, since the client
            // is going to bind that very port.
            Plat_fn_iSocketClose(iProbe);
            if (bFree)
                return poServer;
        }
        delete poServer;
    }
    return nullptr;
}
} // namespace

TEST(NetLocal, MessagesArriveOneUpdateLaterInBothDirections)
{
    // Local connections work with a null instance, whereas a manager built that way delivers no
    // socket events, which is why the loopback TCP tests that exchange data pass a non-null one.
    Net_CManager oManager(nullptr);
    CRecordingReceiver oServerSide, oClientSide;
    CRecordingLibrary oLibrary;
    Net_CTCPLocalServer *poServer = new Net_CTCPLocalServer(&oManager, &oServerSide, &oLibrary);
    poServer->m_fn_bListen(4000);
    Net_CTCPLocalClient *poClient = new Net_CTCPLocalClient(&oManager, &oClientSide, &oLibrary);
    ASSERT_TRUE(poClient->m_fn_bConnect("ignored", 4000));
    // Connecting locally completes inside the call: both ends have their notice before the first
    // update, while messages sent later wait for one. The address text plays no part; the port
    // finds the server.
    ASSERT_EQ(1, oServerSide.m_fn_iCount("Connect"));
    ASSERT_EQ(1, oClientSide.m_fn_iCount("Connect"));
    Net_CClient *poPeer = static_cast<Net_CClient *>(poServer->m_fn_roGetClients().m_fn_poGetClient(0));
    // The server's notice carries the handle of the new peer as a dynamic argument, recorded with
    // the prefix "d:". The lookup below turns that handle back into the same object.
    EXPECT_EQ("d:" + std::to_string(poPeer->m_fn_uiGetHandle()), oServerSide.m_oMessages[0].m_oTexts[1]);
    EXPECT_EQ(poPeer, Handle_fn_poGet<Net_CNetwork>(poPeer->m_fn_uiGetHandle(), Handle_eKind_NetComponent));
    EXPECT_TRUE(poClient->m_fn_bIsConnected());
    char a_cAddress[32];
    poClient->m_fn_vGetPeerAddress(a_cAddress, sizeof(a_cAddress));
    EXPECT_STREQ("*Local*", a_cAddress);

    // The server answers every "Ping" from the handler itself.
    oServerSide.m_fnOnMessage = [&](Net_CMessage &_roMessage) {
        // m_poCurrent is the component whose message is being handled, here the server's peer, so
        // the reply goes back to the client that sent the "Ping". 41 comes back as 42.
        if (strcmp(_roMessage.m_fn_szName(), "Ping") == 0)
            oLibrary.m_poCurrent->m_fn_iSendMessage(fn_oMessage("Pong", _roMessage.Get_Arg(1).Get_i32Value() + 1));
    };
    poClient->m_fn_iSendMessage(fn_oMessage("Ping", 41));
    // Sending does not call the receiver directly; the handler runs during the next update.
    EXPECT_EQ(0, oServerSide.m_fn_iCount("Ping"));
    oManager.m_fn_vUpdate();
    EXPECT_EQ(1, oServerSide.m_fn_iCount("Ping"));
    // A reply made while the update delivers goes out in the same pass when its sender comes
    // later in the component table, else at the next update.
    oManager.m_fn_vUpdate();
    ASSERT_EQ(1, oClientSide.m_fn_iCount("Pong"));
    EXPECT_EQ("i:42", oClientSide.m_oMessages.back().m_oTexts[1]);

    // A raw block travels the same way, ahead of the message sent after it.
    const ui8x a_ucBlock[4] = {4, 3, 2, 1};
    poClient->m_fn_iSendBlock(a_ucBlock, 4);
    poClient->m_fn_iSendMessage(fn_oMessage("BlockSent", 4));
    // A block causes no recorded message of its own. It is kept in the receiving component, so it
    // is checked while handling the message that follows it. This handler also replaces the one
    // answering "Ping".
    oServerSide.m_fnOnMessage = [&](Net_CMessage &_roMessage) {
        if (strcmp(_roMessage.m_fn_szName(), "BlockSent") == 0)
        {
            ASSERT_EQ(4, poPeer->m_fn_iGetReceivedBlockSize());
            EXPECT_EQ(0, memcmp(a_ucBlock, poPeer->m_fn_poGetReceivedBlock(), 4));
        }
    };
    oManager.m_fn_vUpdate();
    // Without this count the checks inside the handler could be skipped unnoticed if the message
    // never came.
    EXPECT_EQ(1, oServerSide.m_fn_iCount("BlockSent"));

    // Closing one end: "Disconnect" there at once, at the other end on the next update, each
    // once; the objects go at the updates after.
    poClient->m_fn_vClose(0);
    // The second close must not produce a second notice.
    poClient->m_fn_vClose(0);
    EXPECT_EQ(1, oClientSide.m_fn_iCount("Disconnect"));
    EXPECT_EQ(0, oServerSide.m_fn_iCount("Disconnect"));
    oManager.m_fn_vUpdate();
    EXPECT_EQ(1, oServerSide.m_fn_iCount("Disconnect"));
    // The peer leaves the server's list in the same update that reports "Disconnect", although the
    // object itself may live on until a later pass.
    EXPECT_EQ(0, poServer->m_fn_roGetClients().m_fn_iGetCount());
    fn_vFlushAll(oManager);
    // The server is the one component left; both ends of the connection were deleted by the
    // updates, so the test deletes nothing but the server.
    EXPECT_EQ(1, oManager.m_fn_iGetComponentCount());
    EXPECT_EQ(1, oServerSide.m_fn_iCount("Disconnect"));
    delete poServer;
}

TEST(NetLocal, ConnectFindsATCPServerOrFails)
{
    Net_CManager oManager(nullptr);
    CRecordingReceiver oServerSide, oClientSide;
    CRecordingLibrary oLibrary;
    Net_CTCPLocalClient *poLost = new Net_CTCPLocalClient(&oManager, &oClientSide, &oLibrary);
    EXPECT_FALSE(poLost->m_fn_bConnect("", 4100));
    EXPECT_FALSE(poLost->m_fn_bIsConnected());
    // A local client whose connect failed is deleted by the test itself.
    delete poLost;

    Net_CTCPServer *poTcp = new Net_CTCPServer(&oManager, &oServerSide, &oLibrary);
    ASSERT_TRUE(poTcp->m_fn_bListen(0));
    Net_CTCPLocalClient *poClient = new Net_CTCPLocalClient(&oManager, &oClientSide, &oLibrary);
    // A local client can also attach to a real TCP server by its port number. The server then
    // lists a peer of the local kind, and messages reach its receiver without a socket between
    // them.
    ASSERT_TRUE(poClient->m_fn_bConnect("", poTcp->m_fn_uiGetPort()));
    Net_CNetwork *poPeer = poTcp->m_fn_roGetClients().m_fn_poGetClient(0);
    ASSERT_NE(nullptr, poPeer);
    EXPECT_EQ(NET_KIND_LOCALCLIENT, poPeer->m_fn_iGetKind());
    poClient->m_fn_iSendMessage(fn_oMessage("Hello", 1));
    oManager.m_fn_vUpdate();
    EXPECT_EQ(1, oServerSide.m_fn_iCount("Hello"));

    // A destroyed server's clients are closed at the next update and deleted after.
    delete poTcp;
    // Neither end is deleted by hand here: deleting the server makes the updates close and remove
    // both, which brings the component count to 0.
    fn_vFlushAll(oManager);
    EXPECT_EQ(1, oServerSide.m_fn_iCount("Disconnect"));
    EXPECT_EQ(1, oClientSide.m_fn_iCount("Disconnect"));
    EXPECT_EQ(0, oManager.m_fn_iGetComponentCount());
}

TEST(NetLocal, MessageOfTwoKilobytesIsNotSent)
{
    Net_CManager oManager(nullptr);
    CRecordingReceiver oServerSide, oClientSide;
    Net_CTCPLocalServer *poServer = new Net_CTCPLocalServer(&oManager, &oServerSide, nullptr);
    poServer->m_fn_bListen(4200);
    Net_CTCPLocalClient *poClient = new Net_CTCPLocalClient(&oManager, &oClientSide, nullptr);
    ASSERT_TRUE(poClient->m_fn_bConnect("", 4200));
    // A one-string message takes 2 bytes of length, 1 of tag, 2 of count, the text and a zero.
    // 2042 letters make 2048 bytes, which is not sent, and 2041 letters make 2047, which is. The
    // oversized one goes first, so the connection must also survive it.
    for (i32x iLength : {2048 - 2 - 3 - 1, 2048 - 2 - 3 - 2})
    {
        Net_CMessage oMessage;
        oMessage.Add_szValue(std::string(size_t(iLength), 'z').c_str());
        poClient->m_fn_iSendMessage(oMessage);
    }
    oManager.m_fn_vUpdate();
    ASSERT_EQ(2u, oServerSide.m_oMessages.size()); // Connect and the 2047-byte one
    EXPECT_EQ(2047u - 6u, oServerSide.m_oMessages[1].m_oName.size());
    delete poServer;
    fn_vFlushAll(oManager);
}

TEST(NetTcp, LoopbackExchangesMessagesBlocksAndFilesThroughSplitSends)
{
    Net_CManager oManager(reinterpret_cast<void *>(1));
    CRecordingReceiver oServerSide, oClientSide;
    CRecordingLibrary oLibrary;
    Net_CTCPServer *poServer = fn_poListen(oManager, &oServerSide, &oLibrary);
    ASSERT_NE(nullptr, poServer);
    Net_CTCPClient *poClient = new Net_CTCPClient(&oManager, &oClientSide, &oLibrary);
    ASSERT_TRUE(poClient->m_fn_bConnect("127.0.0.1", poServer->m_fn_uiGetPort()));
    // Over real sockets the connection is completed by later updates, so both notices are awaited
    // before the peer is looked up in the server's list.
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return oClientSide.m_fn_iCount("Connect") == 1 && oServerSide.m_fn_iCount("Connect") == 1; }));
    Net_CClient *poPeer = static_cast<Net_CClient *>(poServer->m_fn_roGetClients().m_fn_poGetClient(0));
    ASSERT_NE(nullptr, poPeer);
    EXPECT_EQ(poServer->m_fn_uiGetPort(), poClient->m_fn_uiGetPeerPort());
    // The client binds the port after the server's, which is why fn_poListen looks for a pair of
    // free ports.
    EXPECT_EQ(poServer->m_fn_uiGetPort() + 1, poClient->m_fn_uiGetLocalPort());
    char a_cAddress[32];
    poPeer->m_fn_vGetPeerAddress(a_cAddress, sizeof(a_cAddress));
    EXPECT_STREQ("127.0.0.1", a_cAddress);

    // Sends pass at most 7 bytes at a time: every unit reaches the peer in pieces.
    Plat_fn_vSocketSetSendLimit(poClient->m_fn_iGetSocket(), 7);
    for (i32x i = 0; i < 20; ++i)
        poClient->m_fn_iSendMessage(fn_oMessage("Step", i));
    std::vector<ui8x> oBlock(5000);
    // Neighbouring bytes differ, with values wrapping at 256 (index 37 gives 259, stored as 3), so
    // a piece lost or put back at the wrong place would normally show in the comparison.
    for (size_t i = 0; i < oBlock.size(); ++i)
        oBlock[i] = ui8x(i * 7);
    poClient->m_fn_iSendBlock(oBlock.data(), i32x(oBlock.size()));

    std::string oRoot = Plat_fn_oMakeTempFile("nettcp");
    // The temporary name is reused for a directory, so the file holding it has to go first.
    Plat_fn_bRemoveFile(oRoot.c_str());
    Plat_fn_bMakeDirectory(oRoot.c_str());
    std::string oSource = oRoot + "/source.bin";
    FILE *pFile = Plat_fn_pfOpen(oSource.c_str(), "wb");
    for (i32x i = 0; i < 3000; ++i)
        fputc(i % 251, pFile);
    fclose(pFile);
    // The folder is set before the file is received. The test creates neither "in" nor "copy", so
    // receiving has to make the directories named in the target path.
    oManager.m_fn_vSetReceiveFolder((oRoot + "/in").c_str());
    EXPECT_TRUE(poClient->m_fn_bSendFile(oSource.c_str(), "copy/target.bin"));
    EXPECT_FALSE(poClient->m_fn_bSendFile((oRoot + "/missing").c_str(), "x"));
    // Units arrive in the order they were sent, so once "Done" is recorded, the steps, the block
    // and the file have been received too. It has to stay the last send.
    poClient->m_fn_iSendMessage(fn_oMessage("Done", 0));

    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return oServerSide.m_fn_iCount("Done") == 1; }, 10000));
    std::vector<std::string> oSteps;
    // The receiver records the connection notice and "Done" as well, so the steps are picked out
    // by name and then compared in order, from "i:0" to "i:19".
    for (const SReceived &roEntry : oServerSide.m_oMessages)
        if (roEntry.m_oName == "Step")
            oSteps.push_back(roEntry.m_oTexts[1]);
    ASSERT_EQ(20u, oSteps.size());
    for (i32x i = 0; i < 20; ++i)
        EXPECT_EQ("i:" + std::to_string(i), oSteps[size_t(i)]);
    ASSERT_EQ(i32x(oBlock.size()), poPeer->m_fn_iGetReceivedBlockSize());
    EXPECT_EQ(0, memcmp(oBlock.data(), poPeer->m_fn_poGetReceivedBlock(), oBlock.size()));
    EXPECT_EQ(Plat_fn_llGetFileSize(oSource.c_str()), Plat_fn_llGetFileSize((oRoot + "/in/copy/target.bin").c_str()));
    // The last message handled was "Done", which came in through the peer, and the library link
    // still points there after the update.
    EXPECT_EQ(poPeer, oLibrary.m_poCurrent);

    // The server closes its end: the client hears "Disconnect" once and goes at the next update.
    Plat_fn_vSocketSetSendLimit(poClient->m_fn_iGetSocket(), 0);
    poPeer->m_fn_vClose(0);
    // The closing end reports at once, but the client learns of it through its socket, so updates
    // are run until its notice appears.
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return oClientSide.m_fn_iCount("Disconnect") == 1; }));
    fn_vFlushAll(oManager);
    EXPECT_EQ(1, oClientSide.m_fn_iCount("Disconnect"));
    EXPECT_EQ(1, oServerSide.m_fn_iCount("Disconnect"));
    // Both ends are gone by now, leaving the server alone; poPeer and poClient no longer point to
    // live objects.
    EXPECT_EQ(1, oManager.m_fn_iGetComponentCount());
    delete poServer;
    // Removal goes from the inside out, so each directory has been emptied by the time its turn
    // comes.
    Plat_fn_bRemoveFile((oRoot + "/in/copy/target.bin").c_str());
    Plat_fn_bRemoveDirectory((oRoot + "/in/copy").c_str());
    Plat_fn_bRemoveDirectory((oRoot + "/in").c_str());
    Plat_fn_bRemoveFile(oSource.c_str());
    Plat_fn_bRemoveDirectory(oRoot.c_str());
}

TEST(NetTcp, PeerClosingMidPacketDisconnectsWithoutDelivering)
{
    Net_CManager oManager(reinterpret_cast<void *>(1));
    CRecordingReceiver oServerSide;
    Net_CTCPServer *poServer = fn_poListen(oManager, &oServerSide, nullptr);
    ASSERT_NE(nullptr, poServer);
    // A bare socket stands in for the client, since a component would send its packet whole and
    // could not stop halfway through.
    i32x iRaw = Plat_fn_iSocketCreate(true);
    Plat_fn_iSocketConnect(iRaw, 0x7F000001, ui16x(poServer->m_fn_uiGetPort()));
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return oServerSide.m_fn_iCount("Connect") == 1; }));
    std::vector<ui8x> oWire = fn_oWire("Half", 5);
    // The receiving side must hold this half back while waiting for the rest. When the connection
    // closes instead, the half is dropped: the server reports "Disconnect" and no "Half".
    ASSERT_EQ(i32x(oWire.size() / 2), Plat_fn_iSocketSend(iRaw, oWire.data(), i32x(oWire.size() / 2)));
    Plat_fn_iSocketClose(iRaw);
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return oServerSide.m_fn_iCount("Disconnect") == 1; }));
    EXPECT_EQ(0, oServerSide.m_fn_iCount("Half"));
    fn_vFlushAll(oManager);
    EXPECT_EQ(1, oManager.m_fn_iGetComponentCount());
    delete poServer;
}

TEST(NetTcp, FailedConnectionIsReportedAndDeleted)
{
    Net_CManager oManager(reinterpret_cast<void *>(1));
    CRecordingReceiver oClientSide;
    Net_CTCPServer *poServer = fn_poListen(oManager, nullptr, nullptr);
    ASSERT_NE(nullptr, poServer);
    // A port that was just listened on and then given up is a convenient one to be refused at.
    ui32x uiPort = poServer->m_fn_uiGetPort();
    delete poServer; // nobody listens there any more
    Net_CTCPClient *poClient = new Net_CTCPClient(&oManager, &oClientSide, nullptr);
    // True means only that the attempt has started. The failure appears later as "Disconnect"
    // without an earlier "Connect", so a receiver must be ready for a notice of closing on a
    // connection it never saw open.
    ASSERT_TRUE(poClient->m_fn_bConnect("127.0.0.1", uiPort));
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return oClientSide.m_fn_iCount("Disconnect") == 1; }));
    EXPECT_EQ(0, oClientSide.m_fn_iCount("Connect"));
    fn_vFlushAll(oManager);
    EXPECT_EQ(0, oManager.m_fn_iGetComponentCount());

    Net_CTCPClient *poBad = new Net_CTCPClient(&oManager, &oClientSide, nullptr);
    // 300 does not fit in one part of an IPv4 address, so the call fails at once. Even so the
    // updates delete the client, unlike the local client whose connect fails, so deleting it here
    // as well would free it twice.
    EXPECT_FALSE(poBad->m_fn_bConnect("300.1.2.3", 5000));
    fn_vFlushAll(oManager);
    EXPECT_EQ(0, oManager.m_fn_iGetComponentCount());
}

TEST(NetTcp, ManagerWithoutInstanceDeliversNoSocketEvents)
{
    Net_CManager oManager(nullptr);
    CRecordingReceiver oServerSide;
    Net_CTCPServer *poServer = fn_poListen(oManager, &oServerSide, nullptr);
    ASSERT_NE(nullptr, poServer);
    i32x iRaw = Plat_fn_iSocketCreate(true);
    Plat_fn_iSocketConnect(iRaw, 0x7F000001, ui16x(poServer->m_fn_uiGetPort()));
    // The wait is expected to run out: the raw socket asks for a connection, but without an
    // instance the updates report nothing to the receiver.
    EXPECT_FALSE(fn_bPumpUntil(oManager, [&] { return !oServerSide.m_oMessages.empty(); }, 200));
    Plat_fn_iSocketClose(iRaw);
    delete poServer;
}

TEST(NetUdp, DatagramsCarryExactlyOneMessage)
{
    Net_CManager oManager(reinterpret_cast<void *>(1));
    CRecordingReceiver oReceiver;
    CRecordingLibrary oLibrary;
    Net_CUDPServer *poServer = new Net_CUDPServer(&oManager, &oReceiver, &oLibrary);
    ASSERT_TRUE(poServer->m_fn_bBind(0));
    EXPECT_GE(poServer->m_fn_uiGetPort(), 1024u);
    Net_CUDPClient *poClient = new Net_CUDPClient(&oManager);
    // Without a destination the write returns 0.
    EXPECT_EQ(0, poClient->m_fn_iWrite("x", 1)); // no destination yet
    ASSERT_TRUE(poClient->m_fn_bSetDestination("127.0.0.1", poServer->m_fn_uiGetPort()));

    // Four datagrams go out, and one is delivered. Two messages in one datagram, a message with a
    // byte after it, and 16384 zero bytes are each turned down whole; not even "One" is taken from
    // the first. The write of 16385 bytes returns 0 and sends nothing.
    std::vector<ui8x> oTwo = fn_oWire("One", 1);
    fn_vAppend(oTwo, fn_oWire("Two", 2));
    std::vector<ui8x> oTrailing = fn_oWire("Trail", 3);
    oTrailing.push_back(0);
    std::vector<ui8x> oLargest(NET_UDP_DATAGRAM_MAX_SIZE, 0);
    EXPECT_EQ(i32x(oTwo.size()), poClient->m_fn_iWrite(oTwo.data(), i32x(oTwo.size())));
    EXPECT_GT(poClient->m_fn_iWrite(oTrailing.data(), i32x(oTrailing.size())), 0);
    EXPECT_EQ(16384, poClient->m_fn_iWrite(oLargest.data(), 16384));
    oLargest.push_back(0);
    EXPECT_EQ(0, poClient->m_fn_iWrite(oLargest.data(), 16385));
    poClient->m_fn_iSendMessage(fn_oMessage("Good", 9));
    // "Good" is sent last, so its arrival marks the point at which the earlier datagrams should
    // have been dealt with. The counts below rely on that.
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return oReceiver.m_fn_iCount("Good") == 1; }));
    EXPECT_EQ((std::vector<std::string>{"Good"}), oReceiver.m_fn_oNames());
    // The counter includes datagrams that were turned down: three of those and "Good" make 4. The
    // sender is recorded for each of the four as well.
    EXPECT_EQ(4, poServer->m_iMessagesReceived);
    // The sender was known while the message was handled, and forgotten after.
    EXPECT_EQ(4u, oLibrary.m_oSenders.size());
    // Finding the text at position 0 means that the recorded sender starts with this address; the
    // port after it is chosen by the system.
    EXPECT_EQ(0u, oLibrary.m_oSenders.back().find("127.0.0.1:"));
    EXPECT_EQ("", oLibrary.m_oSender);
    EXPECT_EQ(0u, oLibrary.m_uiSenderPort);

    // Sending through the receiver's socket: the datagram comes from the receiver's port.
    Net_CUDPServer *poOther = new Net_CUDPServer(&oManager, &oReceiver, &oLibrary);
    ASSERT_TRUE(poOther->m_fn_bBind(0));
    Net_CUDPClient *poShared = new Net_CUDPClient(&oManager);
    // poShared sends through the socket of poOther, so poOther has to outlive its use and is
    // deleted after it.
    poShared->m_fn_iShareSocket(poOther);
    ASSERT_TRUE(poShared->m_fn_bSetDestination("127.0.0.1", poServer->m_fn_uiGetPort()));
    poShared->m_fn_iSendMessage(fn_oMessage("Shared", 1));
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return oReceiver.m_fn_iCount("Shared") == 1; }));
    EXPECT_EQ("127.0.0.1:" + std::to_string(poOther->m_fn_uiGetPort()), oLibrary.m_oSenders.back());
    delete poShared; // never closes the borrowed socket
    poOther->m_fn_vClose(0);
    // Closing a UDP server leaves its socket open, so the descriptor is still valid here.
    EXPECT_GE(poOther->m_fn_iGetSocket(), 0);
    delete poOther;
    delete poClient;
    delete poServer;
    EXPECT_EQ(0, oManager.m_fn_iGetComponentCount());
}

TEST(NetUdp, ExplicitPortInUseIsRefused)
{
    Net_CManager oManager(nullptr);
    Net_CUDPServer *poFirst = new Net_CUDPServer(&oManager, nullptr, nullptr);
    ASSERT_TRUE(poFirst->m_fn_bBind(0));
    Net_CUDPServer *poSecond = new Net_CUDPServer(&oManager, nullptr, nullptr);
    // The first server took a port chosen by the system. Asking for that same number explicitly
    // must fail instead of moving to another port, and the failure adds one to the error count.
    EXPECT_FALSE(poSecond->m_fn_bBind(poFirst->m_fn_uiGetPort()));
    EXPECT_EQ(1, poSecond->m_iErrors);
    delete poSecond;
    delete poFirst;
}
