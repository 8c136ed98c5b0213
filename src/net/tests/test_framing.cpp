// Framing of stream bytes into messages, raw blocks, files and compressed packets, fed straight
// to the server-side end of an in-process pair, and what breaks a stream.
#include "NetTestSupport.h"
#include "data/ChunkFile.h"
#include "net/Net_FilePacket.h"
#include "platform/Plat_Path.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace
{
// Each test gets a listening server and a client connected to it on port 77. Bytes are handed
// straight to the server's end of that connection, so a test decides exactly where a piece of the
// stream is cut, and the recorders show what came out.
class NetFraming : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_poServer = new Net_CTCPLocalServer(&m_oManager, &m_oServerSide, &m_oLibrary);
        m_poServer->m_fn_bListen(77);
        m_poClient = new Net_CTCPLocalClient(&m_oManager, &m_oClientSide, &m_oLibrary);
        ASSERT_TRUE(m_poClient->m_fn_bConnect("", 77));
        m_poPeer = static_cast<Net_CClient *>(m_poServer->m_fn_roGetClients().m_fn_poGetClient(0));
        ASSERT_NE(nullptr, m_poPeer);
        // Whatever connecting recorded is dropped, so tests can compare sizes and names from an
        // empty list.
        m_oServerSide.m_oMessages.clear();
    }
    void TearDown() override
    {
        // Of the pair, only the server is deleted by hand. The client and the server's end must
        // leave the component table by the end of the three updates, which the zero count checks.
        delete m_poServer;
        m_oManager.m_fn_vUpdate();
        m_oManager.m_fn_vUpdate();
        m_oManager.m_fn_vUpdate();
        EXPECT_EQ(0, m_oManager.m_fn_iGetComponentCount());
    }
    // Plays the part of the transport: one call is one arriving piece, which may hold half a unit
    // or several units.
    void m_fn_vFeed(const std::vector<ui8x> &_roBytes) { m_poPeer->m_fn_vOnData(_roBytes.data(), i32x(_roBytes.size())); }
    // Appends the content to the manager's stream and compresses it into one packet. The result is
    // copied out because the manager's buffer is used again by the next compression, which lets
    // calls be nested to build packets inside packets.
    std::vector<ui8x> m_fn_oCompressed(const std::vector<ui8x> &_roContent)
    {
        m_oManager.m_fn_vAppendToStream(_roContent.data(), i32x(_roContent.size()));
        m_oManager.m_fn_vCompress();
        const ui8x *p = m_oManager.m_fn_pGetCompressionBuffer();
        return std::vector<ui8x>(p, p + m_oManager.m_iCompressionBufferLength);
    }
    // Builds a unit as a two-byte tag, a four-byte total and the body, low bytes first. The total
    // counts its own six header bytes: tag 0xFFFE with body 1 2 3 gives FE FF 09 00 00 00 01 02
    // 03.
    static std::vector<ui8x> s_fn_oUnit(ui32x _uiTag, const std::vector<ui8x> &_roBody)
    {
        std::vector<ui8x> oUnit = {ui8x(_uiTag), ui8x(_uiTag >> 8)};
        ui32x uiTotal = ui32x(_roBody.size() + 6);
        for (i32x i = 0; i < 4; ++i)
            oUnit.push_back(ui8x(uiTotal >> (8 * i)));
        fn_vAppend(oUnit, _roBody);
        return oUnit;
    }

    Net_CManager m_oManager{nullptr};
    CRecordingReceiver m_oServerSide, m_oClientSide;
    CRecordingLibrary m_oLibrary;
    Net_CTCPLocalServer *m_poServer = nullptr;
    Net_CTCPLocalClient *m_poClient = nullptr;
    // Borrowed from the server's client list and fetched anew by each SetUp; it must not be used
    // after TearDown.
    Net_CClient *m_poPeer = nullptr;
};
} // namespace

TEST_F(NetFraming, MergedAndSplitMessagesAreDeliveredWholeAndInOrder)
{
    std::vector<ui8x> oBytes = fn_oWire("First", 1);
    fn_vAppend(oBytes, fn_oWire("Second", 2));
    m_fn_vFeed(oBytes);
    EXPECT_EQ((std::vector<std::string>{"First", "Second"}), m_oServerSide.m_fn_oNames());
    // The library is left with the connection that the messages arrived on as its current one.
    EXPECT_EQ(m_poPeer, m_oLibrary.m_poCurrent);

    std::vector<ui8x> oSplit = fn_oWire("Third", 3);
    // One byte is only half of the two-byte length, so not even the size of the message is known
    // yet. The next piece brings the total to seven bytes, still short of the whole message, and
    // the count has to stay at two.
    m_fn_vFeed(std::vector<ui8x>(oSplit.begin(), oSplit.begin() + 1));
    m_fn_vFeed(std::vector<ui8x>(oSplit.begin() + 1, oSplit.begin() + 7));
    EXPECT_EQ(2u, m_oServerSide.m_oMessages.size());
    m_fn_vFeed(std::vector<ui8x>(oSplit.begin() + 7, oSplit.end()));
    ASSERT_EQ(3u, m_oServerSide.m_oMessages.size());
    EXPECT_EQ((std::vector<std::string>{"s:Third", "i:3"}), m_oServerSide.m_oMessages[2].m_oTexts);
    // Nothing may stay buffered once the last message is complete, or the next unit would be read
    // from the wrong place.
    EXPECT_EQ(0, m_poPeer->m_fn_iGetIncomingLength());
}

TEST_F(NetFraming, CompressedPacketContentIsFramedBeforeTheBytesBehindIt)
{
    std::vector<ui8x> oContent = fn_oWire("A", 1);
    fn_vAppend(oContent, fn_oWire("B", 2));
    fn_vAppend(oContent, fn_oWire("C", 3));
    // Three messages share one packet, so a single inflated content has to be framed into several
    // messages.
    std::vector<ui8x> oBytes = m_fn_oCompressed(oContent);
    ASSERT_EQ(0xFF, oBytes[0]);
    ASSERT_EQ(0xFF, oBytes[1]);
    fn_vAppend(oBytes, fn_oWire("D", 4));
    // Split inside the compressed header and inside its body.
    m_fn_vFeed(std::vector<ui8x>(oBytes.begin(), oBytes.begin() + 4));
    // The header takes ten bytes: tag, total and content size. The cut at 4 falls in the middle of
    // the total, and the cut at 12 leaves two bytes of compressed body, too few to inflate.
    m_fn_vFeed(std::vector<ui8x>(oBytes.begin() + 4, oBytes.begin() + 12));
    EXPECT_TRUE(m_oServerSide.m_oMessages.empty());
    m_fn_vFeed(std::vector<ui8x>(oBytes.begin() + 12, oBytes.end()));
    // D arrives in the same piece as the end of the packet, yet must come after A, B and C,
    // because inflated content takes the packet's place in the stream.
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "D"}), m_oServerSide.m_fn_oNames());
}

TEST_F(NetFraming, LargestPlainLengthIsAcceptedAndOneMoreDisconnects)
{
    Net_CMessage oLargest;
    // 0x4000 - 6 is 16378 characters; the other six bytes of the message bring the wire form to
    // exactly 16384, which the assertion on the size confirms.
    oLargest.Add_szValue(std::string(0x4000 - 2 - 3 - 1, 'x').c_str());
    std::vector<ui8x> oBytes = fn_oWire(oLargest);
    ASSERT_EQ(0x4000u, oBytes.size());
    m_fn_vFeed(oBytes);
    EXPECT_EQ(1u, m_oServerSide.m_oMessages.size());
    EXPECT_EQ(0, m_oServerSide.m_fn_iCount("Disconnect"));

    // The length word reads 0x4001, one above the limit. It is refused from the length alone: only
    // one byte of the body is there, and the receiver does not wait for the rest.
    m_fn_vFeed({0x01, 0x40, 0x01});
    EXPECT_EQ(1, m_oServerSide.m_fn_iCount("Disconnect"));
    EXPECT_FALSE(m_poPeer->m_fn_bGetConnectedFlag());
    // The other end hears of it one update later.
    EXPECT_EQ(0, m_oClientSide.m_fn_iCount("Disconnect"));
    m_oManager.m_fn_vUpdate();
    EXPECT_EQ(1, m_oClientSide.m_fn_iCount("Disconnect"));
}

TEST_F(NetFraming, BrokenStreamsDisconnect)
{
    // Totals are read low byte first and include the header. A block of 5 is below its 6 header
    // bytes, and a compressed packet of 9 is below its 10. The oversized ones claim 0xC80000 =
    // 13107200 and 0x100000 = 1048576 bytes. The last case is complete, 10 + 4 = 14 bytes, so it
    // is the inflating that fails.
    struct SCase
    {
        const char *szWhat;
        std::vector<ui8x> oBytes;
    } a_oCases[] = {
        {"plain length below two", {0x01, 0x00, 0x00}},
        {"message that does not parse", {0x05, 0x00, 0x09, 0x00, 0x00}},
        {"block shorter than its header", {0xFE, 0xFF, 0x05, 0x00, 0x00, 0x00}},
        {"file shorter than its header", {0xEE, 0xEE, 0x00, 0x00, 0x00, 0x00}},
        {"compressed shorter than its header", {0xFF, 0xFF, 0x09, 0x00, 0x00, 0x00, 0, 0, 0, 0}},
        {"block longer than any buffer", {0xFE, 0xFF, 0x00, 0x00, 0xC8, 0x00}},
        {"compressed of a megabyte", {0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00}},
        {"compressed that does not inflate", {0xFF, 0xFF, 0x0E, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 1, 2, 3, 4}},
    };
    for (const SCase &roCase : a_oCases)
    {
        // A broken stream ends its connection, so each case needs a new pair. The fixture has
        // already run SetUp once, hence the order: tear down first, then set up, which leaves a
        // live pair for the final TearDown.
        TearDown();
        // The recorders outlive the pair, so what the teardown recorded is dropped before the
        // Disconnect count of the next case.
        m_oServerSide.m_oMessages.clear();
        m_oClientSide.m_oMessages.clear();
        SetUp();
        m_fn_vFeed(roCase.oBytes);
        EXPECT_EQ(1, m_oServerSide.m_fn_iCount("Disconnect")) << roCase.szWhat;
        // The bytes of the broken unit are discarded as well, not kept for another attempt.
        EXPECT_EQ(0, m_poPeer->m_fn_iGetIncomingLength()) << roCase.szWhat;
    }
}

TEST_F(NetFraming, RawBlockWaitsForItsUserAndASecondReplacesIt)
{
    // Nobody frees the first block before the second arrives, so the peer has to let go of the old
    // one by itself when the new one comes.
    std::vector<ui8x> oFirst = s_fn_oUnit(0xFFFE, {1, 2, 3});
    std::vector<ui8x> oSecond = s_fn_oUnit(0xFFFE, {9, 8, 7, 6, 5});
    // The second block arrives in two pieces: progress is reported in between.
    m_fn_vFeed(oFirst);
    ASSERT_EQ(3, m_poPeer->m_fn_iGetReceivedBlockSize());
    EXPECT_EQ(0, memcmp(m_poPeer->m_fn_poGetReceivedBlock(), "\1\2\3", 3));
    // Eight bytes are the six of the header and two of the five body bytes, enough to know the
    // total but not to finish the block.
    m_fn_vFeed(std::vector<ui8x>(oSecond.begin(), oSecond.begin() + 8));
    ASSERT_EQ(1, m_oServerSide.m_fn_iCount("Progress"));
    EXPECT_EQ("s:Database reception...", m_oServerSide.m_oMessages.back().m_oTexts[1]);
    m_fn_vFeed(std::vector<ui8x>(oSecond.begin() + 8, oSecond.end()));
    ASSERT_EQ(5, m_poPeer->m_fn_iGetReceivedBlockSize());
    // The escapes are octal: \11 and \10 are 9 and 8.
    EXPECT_EQ(0, memcmp(m_poPeer->m_fn_poGetReceivedBlock(), "\11\10\7\6\5", 5));
    // A received block stays with the peer until it is freed or replaced; freeing it sets the size
    // back to 0.
    m_poPeer->m_fn_vFreeReceivedBlock();
    EXPECT_EQ(0, m_poPeer->m_fn_iGetReceivedBlockSize());
    EXPECT_EQ(0, m_oServerSide.m_fn_iCount("Disconnect"));
}

TEST_F(NetFraming, FilesAreWrittenOnlyBelowTheReceiveFolder)
{
    // The temporary file serves only to obtain an unused name; it is removed so that a directory
    // can be made under the same name.
    std::string oRoot = Plat_fn_oMakeTempFile("netrecv");
    Plat_fn_bRemoveFile(oRoot.c_str());
    ASSERT_TRUE(Plat_fn_bMakeDirectory(oRoot.c_str()));
    // The inbox is not created here. Storing the first case therefore requires the receiver to
    // make both the inbox and the data folder below it.
    std::string oFolder = oRoot + "/inbox";
    m_oManager.m_fn_vSetReceiveFolder(oFolder.c_str());
    struct SCase
    {
        const char *szTarget;
        // Backslashes count as separators and "." parts are dropped, so the path looked up on disk
        // may differ from the target that was sent.
        const char *szStoredAs; // null: refused
    } a_oCases[] = {
        {"data\\save.cdb", "data/save.cdb"},
        {"plain.txt", "plain.txt"},
        {"./a/./b.bin", "a/b.bin"},
        {"../escape.txt", nullptr},
        {"a/../../escape.txt", nullptr},
        {"/tmp/absolute.txt", nullptr},
        {"\\absolute.txt", nullptr},
        {"C:\\Windows\\x.txt", nullptr},
        {"", nullptr},
    };
    // The zero and the 0xFF show that the content is handled as binary, not as text that ends at a
    // zero.
    const std::vector<ui8x> oContent = {'h', 'e', 'l', 'l', 'o', 0, 0xFF};
    for (const SCase &roCase : a_oCases)
    {
        std::vector<ui8x> oImage;
        ASSERT_TRUE(Net_fn_bBuildFileImage("source.bin", roCase.szTarget, oContent.data(), ui32x(oContent.size()), oImage));
        std::vector<ui8x> oBytes = s_fn_oUnit(0xEEEE, oImage);
        fn_vAppend(oBytes, fn_oWire("After", 1));
        size_t uiBefore = m_oServerSide.m_oMessages.size();
        m_fn_vFeed(oBytes);
        // Stored or not, exactly the file's bytes are consumed: the next unit still arrives.
        ASSERT_EQ(uiBefore + 1, m_oServerSide.m_oMessages.size()) << roCase.szTarget;
        EXPECT_EQ("After", m_oServerSide.m_oMessages.back().m_oName);
        if (roCase.szStoredAs)
        {
            std::string oPath = oFolder + "/" + roCase.szStoredAs;
            FILE *pFile = Plat_fn_pfOpen(oPath.c_str(), "rb");
            ASSERT_NE(nullptr, pFile) << oPath;
            // The buffer is larger than the seven bytes expected, so a stored file with extra
            // bytes behind them would also compare unequal.
            std::vector<ui8x> oRead(64);
            oRead.resize(fread(oRead.data(), 1, oRead.size(), pFile));
            fclose(pFile);
            EXPECT_EQ(oContent, oRead);
            Plat_fn_bRemoveFile(oPath.c_str());
        }
    }
    // Nothing was written outside the folder.
    EXPECT_FALSE(Plat_fn_bFileExists((oRoot + "/escape.txt").c_str()));
    // Both escaping targets would land directly in the root, next to the inbox, so one entry there
    // proves that neither was written.
    std::vector<Plat_SDirEntry> oEntries;
    Plat_fn_bListDirectory(oRoot.c_str(), oEntries);
    ASSERT_EQ(1u, oEntries.size());
    EXPECT_EQ("inbox", oEntries[0].m_oName);
    // Folders are removed from the inside out, since a directory has to be empty before it can be
    // removed.
    Plat_fn_bRemoveDirectory((oFolder + "/a").c_str());
    Plat_fn_bRemoveDirectory((oFolder + "/data").c_str());
    Plat_fn_bRemoveDirectory(oFolder.c_str());
    Plat_fn_bRemoveDirectory(oRoot.c_str());
}

TEST(NetFileImage, MalformedImagesAreRefused)
{
    std::vector<ui8x> oImage;
    const ui8x a_ucData[3] = {1, 2, 3};
    ASSERT_TRUE(Net_fn_bBuildFileImage("src", "dst", a_ucData, 3, oImage));
    std::string oSource, oTarget;
    std::vector<ui8x> oBytes;
    // The intact image must parse first; otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_TRUE(Net_fn_bParseFileImage(oImage.data(), ui32x(oImage.size()), oSource, oTarget, oBytes));
    EXPECT_EQ("src", oSource);
    EXPECT_EQ("dst", oTarget);
    EXPECT_EQ((std::vector<ui8x>{1, 2, 3}), oBytes);
    // Every truncation and a few corrupted size words fail cleanly.
    for (size_t uiSize = 0; uiSize < oImage.size(); ++uiSize)
    {
        // The loop starts at 0, so an empty image, whose data pointer may be null, is refused too.
        std::vector<ui8x> oCut(oImage.begin(), oImage.begin() + long(uiSize));
        EXPECT_FALSE(Net_fn_bParseFileImage(oCut.data(), ui32x(oCut.size()), oSource, oTarget, oBytes)) << uiSize;
    }
    // The image begins with three four-byte words: a marker, the inflated size and the compressed
    // size. Offsets 4, 5 and 7 damage the inflated size, 8 and 10 the compressed size. The XOR
    // with 0x7F flips seven bits, so the byte is certain to change.
    for (size_t uiAt : {4u, 5u, 7u, 8u, 10u})
    {
        std::vector<ui8x> oBad(oImage);
        oBad[uiAt] ^= 0x7F;
        EXPECT_FALSE(Net_fn_bParseFileImage(oBad.data(), ui32x(oBad.size()), oSource, oTarget, oBytes)) << uiAt;
    }
}

TEST_F(NetFraming, PieceCrossingTheBufferLimitIsTakenInPartsNotDropped)
{
    // A block just below the limit, then messages: the last piece would overflow the buffer
    // if it were appended whole.
    const ui32x uiTotal = NET_TCP_BUFFER_MAX_SIZE - 100;
    // The total includes the six header bytes, so the body is six shorter and the unit comes to
    // exactly uiTotal bytes.
    std::vector<ui8x> oBody(uiTotal - 6, 0x5A);
    std::vector<ui8x> oStream = s_fn_oUnit(0xFFFE, oBody);
    for (i32x i = 0; i < 20; ++i)
        fn_vAppend(oStream, fn_oWire("Next", i));
    // The first piece leaves 150 bytes of the block outstanding. The second brings those and
    // twenty messages, and with more than five bytes per message the two pieces exceed the limit
    // together, although the block alone stays 100 below it.
    size_t uiFirst = uiTotal - 150;
    m_fn_vFeed(std::vector<ui8x>(oStream.begin(), oStream.begin() + long(uiFirst)));
    m_fn_vFeed(std::vector<ui8x>(oStream.begin() + long(uiFirst), oStream.end()));
    // Getting the whole block and all twenty messages shows that the part that did not fit at
    // first was taken once the block had left the buffer.
    EXPECT_EQ(i32x(uiTotal - 6), m_poPeer->m_fn_iGetReceivedBlockSize());
    EXPECT_EQ(20, m_oServerSide.m_fn_iCount("Next"));
    EXPECT_EQ(0, m_oServerSide.m_fn_iCount("Disconnect"));
}

TEST(NetFileImage, ImageIsACompressedChunkFileOfTheDocumentedLayout)
{
    // Chunk 1 "a" holding chunk 2 "bc" holding the count 2 and the bytes 7 8, written word by word.
    const ui32x a_uiInner[] = {0xAAAAAAAA, 44, 2, 0, 1, 3, 0x00006362, 0xBBBBBBBB, 2, 0x00000807, 0xCCCCCCCC};
    std::vector<ui8x> oPlain;
    // Writes each word low byte first, whatever the byte order of the machine, so the expected
    // bytes are fixed.
    auto fn_vWords = [&](const ui32x *_puiWords, size_t _uiCount) {
        for (size_t i = 0; i < _uiCount; ++i)
            for (i32x b = 0; b < 4; ++b)
                oPlain.push_back(ui8x(_puiWords[i] >> (8 * b)));
    };
    // A chunk's size covers everything from its first marker to its end marker: 32 bytes of head,
    // 44 of the inner chunk and 4 for the end make 80. The description lengths 2 and 3 count the
    // closing zero, and the text is padded to a full word.
    const ui32x a_uiOuterHead[] = {0xAAAAAAAA, 32 + 44 + 4, 1, 0, 1, 2, 0x00000061, 0xBBBBBBBB};
    fn_vWords(a_uiOuterHead, 8);
    fn_vWords(a_uiInner, 11);
    const ui32x uiEnd = 0xCCCCCCCC;
    fn_vWords(&uiEnd, 1);
    ASSERT_EQ(80u, oPlain.size());

    std::vector<ui8x> oImage;
    const ui8x a_ucData[2] = {7, 8};
    ASSERT_TRUE(Net_fn_bBuildFileImage("a", "bc", a_ucData, 2, oImage));
    ASSERT_GE(oImage.size(), 12u);
    // The top byte is widened before the shift, because shifting 0xFF by 24 as a signed int would
    // reach the sign bit.
    EXPECT_EQ(0xFFFFFFFFu, ui32x(oImage[0] | oImage[1] << 8 | oImage[2] << 16 | ui32x(oImage[3]) << 24));
    EXPECT_EQ(80u, ui32x(oImage[4] | oImage[5] << 8));
    // The third word counts only the zlib data, so the 12 bytes of the image header are left out.
    EXPECT_EQ(oImage.size() - 12, size_t(oImage[8] | oImage[9] << 8));
    std::vector<ui8x> oInflated(80);
    // On entry this is the room in the buffer, on return the inflated length. With room for
    // exactly 80 bytes, longer content would make uncompress fail.
    uLongf uiSize = 80;
    ASSERT_EQ(Z_OK, uncompress(oInflated.data(), &uiSize, oImage.data() + 12, uLong(oImage.size() - 12)));
    EXPECT_EQ(oPlain, oInflated);
}

TEST_F(NetFraming, CompressedPacketsInsideCompressedContentAreFramedUpToABound)
{
    // Three levels: the innermost messages come first, then what followed each packet.
    std::vector<ui8x> oInner = fn_oWire("A", 1);
    fn_vAppend(oInner, fn_oWire("B", 2));
    std::vector<ui8x> oMiddle = m_fn_oCompressed(oInner);
    fn_vAppend(oMiddle, fn_oWire("C", 3));
    // The middle content is compressed twice, so the outer packet holds nothing but another
    // packet, which in turn holds the inner packet and C.
    std::vector<ui8x> oBytes = m_fn_oCompressed(m_fn_oCompressed(oMiddle));
    fn_vAppend(oBytes, fn_oWire("D", 4));
    m_fn_vFeed(oBytes);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "D"}), m_oServerSide.m_fn_oNames());

    // Content that inflates into more and more packets (a packet that reproduces itself would
    // never end) breaks the stream instead of keeping the receiver busy.
    std::vector<ui8x> oOne = m_fn_oCompressed(fn_oWire("N", 0));
    std::vector<ui8x> oMany;
    // Two hundred small packets sit side by side in one outer packet, so it is their number and
    // not their depth that meets the bound.
    for (i32x i = 0; i < 200; ++i)
        fn_vAppend(oMany, oOne);
    m_oServerSide.m_oMessages.clear();
    m_fn_vFeed(m_fn_oCompressed(oMany));
    EXPECT_EQ(1, m_oServerSide.m_fn_iCount("Disconnect"));
    // Some of the messages may be delivered before the bound is reached, so the test asks only for
    // fewer than 200.
    EXPECT_LT(m_oServerSide.m_fn_iCount("N"), 200);
    EXPECT_EQ(0, m_poPeer->m_fn_iGetIncomingLength());
}

TEST(NetFileImage, ImageReadsBackThroughTheChunkFileReader)
{
    std::vector<ui8x> oImage;
    const ui8x a_ucData[5] = {9, 0, 255, 1, 2};
    ASSERT_TRUE(Net_fn_bBuildFileImage("from/here.bin", "to/there.bin", a_ucData, 5, oImage));
    Chk_CLoad oLoad;
    // The image is passed as memory; the test writes no file under this name.
    ASSERT_EQ(0, oLoad.vOpenFile("file_net_send.tmp", nullptr, oImage.data(), ui32x(oImage.size())));
    // The chunks are nested: the outer one carries the source path as its description, the inner
    // one the target path, and the content lies in the inner one.
    oLoad.vOpenChunk(1);
    EXPECT_STREQ("from/here.bin", oLoad.szGetCurrentChunkDesc());
    oLoad.vOpenChunk(2);
    EXPECT_STREQ("to/there.bin", oLoad.szGetCurrentChunkDesc());
    ui32x uiCount = 0;
    oLoad.vRead(&uiCount, 4);
    // This has to stop the test on a mismatch, since the next read takes a fixed five bytes.
    ASSERT_EQ(5u, uiCount);
    ui8x a_ucRead[5] = {};
    oLoad.vRead(a_ucRead, 5);
    EXPECT_EQ(0, memcmp(a_ucData, a_ucRead, 5));
    // Chunks are closed in the reverse order of opening. The error count at the end covers the
    // whole reading, the closing included.
    EXPECT_FALSE(oLoad.vCloseChunk(2));
    EXPECT_FALSE(oLoad.vCloseChunk(1));
    oLoad.vCloseFile();
    EXPECT_EQ(0, oLoad.iGetErrorCount());
}

TEST(NetFileImage, ImagesAreMadeAndReadWithoutAnyTemporaryFile)
{
    // With no temporary folder at all, nothing on disk can be involved.
    std::string oOld = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    // The variable belongs to the whole process, so the outcomes are kept in flags and the old
    // value is put back before any assertion can leave the test.
    setenv("TMPDIR", "/nonexistent/zv-no-temp", 1);
    // 70000 bytes is more than a 16-bit size can express, so the upper bytes of the size words
    // matter here.
    std::vector<ui8x> oContent(70000);
    for (size_t i = 0; i < oContent.size(); ++i)
        oContent[i] = ui8x(i * 7);
    std::vector<ui8x> oImage;
    bool bBuilt = Net_fn_bBuildFileImage("a.bin", "b/c.bin", oContent.data(), ui32x(oContent.size()), oImage);
    std::string oSource, oTarget;
    std::vector<ui8x> oBytes;
    bool bParsed = bBuilt && Net_fn_bParseFileImage(oImage.data(), ui32x(oImage.size()), oSource, oTarget, oBytes);
    if (oOld.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", oOld.c_str(), 1);
    ASSERT_TRUE(bBuilt);
    ASSERT_TRUE(bParsed);
    EXPECT_EQ("a.bin", oSource);
    EXPECT_EQ("b/c.bin", oTarget);
    EXPECT_TRUE(oBytes == oContent);
}

TEST_F(NetFraming, AReceivedFileThatCannotBeWrittenWholeIsNotKept)
{
    std::string oRoot = Plat_fn_oMakeTempFile("netfull");
    Plat_fn_bRemoveFile(oRoot.c_str());
    ASSERT_TRUE(Plat_fn_bMakeDirectory(oRoot.c_str()));
    m_oManager.m_fn_vSetReceiveFolder(oRoot.c_str());
    std::vector<ui8x> oContent(5000, 'x');
    std::vector<ui8x> oImage;
    ASSERT_TRUE(Net_fn_bBuildFileImage("source.bin", "big.bin", oContent.data(), ui32x(oContent.size()), oImage));
    std::vector<ui8x> oBytes = s_fn_oUnit(0xEEEE, oImage);
    fn_vAppend(oBytes, fn_oWire("After", 1));
    // The limit of 1000 makes storing the 5000 bytes fail part of the way. It is lifted with -1
    // before the checks, so that later writes are not affected.
    Plat_fn_vSetWriteLimit(1000);
    m_fn_vFeed(oBytes);
    Plat_fn_vSetWriteLimit(-1);
    // A file that fails to be stored does not break the stream: its bytes are consumed and the
    // message behind it arrives.
    EXPECT_EQ("After", m_oServerSide.m_oMessages.back().m_oName);
    EXPECT_FALSE(Plat_fn_bFileExists((oRoot + "/big.bin").c_str())) << "no truncated file is left";
    Plat_fn_bRemoveDirectory(oRoot.c_str());
}
