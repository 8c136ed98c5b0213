// The manager's own work: component table, component lists, and packet compression.
#include "NetTestSupport.h"
#include "memory/Mem_Manager.h"
#include <gtest/gtest.h>
#include <memory>

TEST(NetManager, TableGrowsByDoublingAndFindsByKindAndPort)
{
    // Declared first and so destroyed last, after the components that were given its address.
    Net_CManager oManager(nullptr);
    // No table exists until the first component registers.
    EXPECT_EQ(0, oManager.m_fn_iGetTableCapacity());
    std::vector<std::unique_ptr<Net_CTCPLocalServer>> oServers;
    for (i32x i = 0; i < 40; ++i)
    {
        oServers.push_back(std::make_unique<Net_CTCPLocalServer>(&oManager, nullptr, nullptr));
        oServers.back()->m_fn_bListen(ui32x(100 + i));
        // The first 32 components fit the initial table; the one at i = 32 is the 33rd and doubles
        // it to 64.
        EXPECT_EQ(i < 32 ? 32 : 64, oManager.m_fn_iGetTableCapacity());
    }
    // Server 37 listens on 100 + 37 = 137. The next check asks for the same port with another
    // kind, so both must match.
    EXPECT_EQ(oServers[37].get(), oManager.m_fn_poFindComponent(NET_KIND_LOCALSERVER, 137));
    EXPECT_EQ(nullptr, oManager.m_fn_poFindComponent(NET_KIND_TCPSERVER, 137));
    // A freed slot is taken again before the table grows.
    oServers[3].reset();
    // Slots 40 to 63 are free as well, but the new component takes slot 3, the lowest free one.
    Net_CTCPLocalServer oLate(&oManager, nullptr, nullptr);
    EXPECT_EQ(&oLate, oManager.m_fn_poGetComponent(3));
    oServers.clear();
}

TEST(NetManager, ListsKeepNewestFirstAndAComponentKnowsAtMostEightLists)
{
    Net_CManager oManager(nullptr);
    Net_CTCPLocalServer oA(&oManager, nullptr, nullptr), oB(&oManager, nullptr, nullptr);
    oA.m_fn_vSetUserData(5);
    Net_CClientList oList(&oManager);
    EXPECT_TRUE(oList.m_fn_bLinkAndAdd(&oA));
    EXPECT_TRUE(oList.m_fn_bLinkAndAdd(&oB));
    // A component that is already in the list is refused, not added twice or moved to the front.
    EXPECT_FALSE(oList.m_fn_bLinkAndAdd(&oA));
    EXPECT_EQ(&oB, oList.m_fn_poGetClient(0));
    EXPECT_EQ(&oA, oList.m_fn_poGetClient(1));
    // An index past the end or below zero answers null, so callers can walk the list until they
    // get null.
    EXPECT_EQ(nullptr, oList.m_fn_poGetClient(2));
    EXPECT_EQ(nullptr, oList.m_fn_poGetClient(-1));
    EXPECT_EQ(&oA, oList.m_fn_poFindByUserData(5));

    // A list the component cannot record is refused: deleting the component could not
    // take itself out of it.
    std::vector<std::unique_ptr<Net_CClientList>> oMore;
    // The component is already in oList, so seven more lists make eight. The attempt at i = 7
    // would be the ninth and must fail.
    for (i32x i = 0; i < 8; ++i)
    {
        oMore.push_back(std::make_unique<Net_CClientList>(&oManager));
        EXPECT_EQ(i < 7, oMore.back()->m_fn_bLinkAndAdd(&oA)) << i;
    }
    {
        // This component is in two lists when it is deleted. Its destructor has to unlink it from
        // both, or they would keep a dangling pointer; the counts below fall back to 2 and 1.
        Net_CTCPLocalServer *poGone = new Net_CTCPLocalServer(&oManager, nullptr, nullptr);
        oList.m_fn_bLinkAndAdd(poGone);
        oMore[0]->m_fn_bLinkAndAdd(poGone);
        delete poGone; // leaves both lists
    }
    EXPECT_EQ(2, oList.m_fn_iGetCount());
    EXPECT_EQ(1, oMore[0]->m_fn_iGetCount());
}

TEST(NetManager, CompressedPacketsInflateExactlyAndFailuresDoNotSpoilTheNext)
{
    Net_CManager oManager(nullptr);
    std::vector<ui8x> oContent(5000);
    for (size_t i = 0; i < oContent.size(); ++i)
        oContent[i] = ui8x((i * 31) ^ (i >> 3));
    // Two appends of 3000 and 2000 bytes must end up as one packet with all 5000 bytes in order.
    oManager.m_fn_vAppendToStream(oContent.data(), 3000);
    oManager.m_fn_vAppendToStream(oContent.data() + 3000, 2000);
    oManager.m_fn_vCompress();
    EXPECT_EQ(0, oManager.m_fn_iGetStreamLength());
    const ui8x *p = oManager.m_fn_pGetCompressionBuffer();
    // The packet is copied because inflating writes its result to the same manager buffer that
    // holds it now.
    std::vector<ui8x> oPacket(p, p + oManager.m_iCompressionBufferLength);

    // Checks both the result of the call and the inflated bytes, since a packet could be accepted
    // and still give wrong content.
    auto fn_bInflatesToContent = [&](const std::vector<ui8x> &_roPacket) {
        if (!oManager.m_fn_bDecompress(_roPacket.data(), i32x(_roPacket.size())))
            return false;
        const ui8x *q = oManager.m_fn_pGetCompressionBuffer();
        return std::vector<ui8x>(q, q + oManager.m_iCompressionBufferLength) == oContent;
    };
    EXPECT_TRUE(fn_bInflatesToContent(oPacket));

    // Returns a copy of the good packet with one word replaced, low byte first. Behind the
    // two-byte tag, the total is at offset 2 and the content size at offset 6.
    auto fn_oWithWord = [&](size_t _uiAt, ui32x _uiValue) {
        std::vector<ui8x> oBad(oPacket);
        for (i32x i = 0; i < 4; ++i)
            oBad[_uiAt + size_t(i)] = ui8x(_uiValue >> (8 * i));
        return oBad;
    };
    std::vector<ui8x> oCorrupt(oPacket);
    // Byte 20 lies beyond the ten-byte header, so the header stays plausible and the damage is in
    // the compressed data.
    oCorrupt[20] ^= 0x55;
    const std::vector<ui8x> a_oBad[] = {
        fn_oWithWord(6, 4999),               // declared content too short
        fn_oWithWord(6, 5001),               // declared content too long
        fn_oWithWord(6, 0x7FFFFFFF),         // absurd content size, refused before allocating
        fn_oWithWord(2, ui32x(oPacket.size() + 1)), // total beyond the bytes there
        oCorrupt,
    };
    for (const std::vector<ui8x> &roBad : a_oBad)
    {
        EXPECT_FALSE(fn_bInflatesToContent(roBad));
        // The good packet is tried after each bad one, because the manager keeps its zlib state
        // between calls and a failure must not leave it unusable.
        EXPECT_TRUE(fn_bInflatesToContent(oPacket));
    }
}

TEST(NetManager, ComponentsAndTheirListsLiveInTheNetBlock)
{
    Net_CManager oManager(nullptr);
    EXPECT_STREQ(oManager.m_fn_szGetName(), "Net");
    EXPECT_EQ(oManager.m_fn_iGetSize(), 16 << 20);
    EXPECT_TRUE(g_oMemoryManager.m_fn_bIsRegistered(&oManager));
    // The baseline is taken before any component exists; the last check compares against it to
    // find memory that was not returned.
    const i64x llEmpty = oManager.m_fn_llGetUsed();
    EXPECT_GT(llEmpty, 0) << "the shared message, the lists and the zlib states";

    CRecordingReceiver oServerSide, oClientSide;
    // Passing the manager to new places the component in the manager's own block, so it shows up
    // in the used count.
    Net_CTCPLocalServer *poServer = new (&oManager) Net_CTCPLocalServer(&oManager, &oServerSide, nullptr);
    ASSERT_NE(poServer, nullptr);
    ASSERT_TRUE(poServer->m_fn_bListen(4910));
    Net_CTCPLocalClient *poClient = new (&oManager) Net_CTCPLocalClient(&oManager, &oClientSide, nullptr);
    ASSERT_NE(poClient, nullptr);
    ASSERT_TRUE(poClient->m_fn_bConnect("", 4910));
    // Server, client and the server's end of the connection, with the list node linking it.
    EXPECT_GE(oManager.m_fn_llGetUsed() - llEmpty,
              i64x(sizeof(Net_CTCPLocalServer) + 2 * sizeof(Net_CTCPLocalClient)));

    // A full block refuses the next component cleanly: here the server's end of a connection.
    i64x llRoom = oManager.m_fn_iGetSize() - oManager.m_fn_llGetUsed();
    // Leaves at most 64 bytes free, too few for a component. The room is no more than 16 MiB, so
    // it fits the narrower type.
    void *p_vFiller = fn_p_vMemAlloc(i32x(llRoom - 64), &oManager);
    ASSERT_NE(p_vFiller, nullptr);
    EXPECT_EQ(new (&oManager) Net_CUDPClient(&oManager), nullptr);
    // Made without naming the block, so the client itself exists even though the block is full.
    // What cannot be allocated is the server's end, and the connect reports that by returning
    // false.
    Net_CTCPLocalClient *poRefused = new Net_CTCPLocalClient(&oManager, &oClientSide, nullptr);
    EXPECT_FALSE(poRefused->m_fn_bConnect("", 4910));
    delete poRefused;
    // Returned before the shutdown, or the final comparison with the baseline would count the
    // filler as lost memory.
    fn_vMemFree(p_vFiller, &oManager);

    // The client is not deleted by hand: after the close request the updates have to release it,
    // and the zero component count confirms that they did.
    poClient->m_fn_vRequestClose();
    for (i32x i = 0; i < 4; i++)
        oManager.m_fn_vUpdate();
    delete poServer;
    for (i32x i = 0; i < 4; i++)
        oManager.m_fn_vUpdate();
    EXPECT_EQ(oManager.m_fn_iGetComponentCount(), 0);
    EXPECT_EQ(oManager.m_fn_llGetUsed(), llEmpty) << "every component gave its memory back";
}
