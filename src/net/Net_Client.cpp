// Stream clients and servers: buffered writing, the framing of received bytes into messages,
// raw blocks, files and compressed packets, notifications, and the TCP and in-process variants.
#include "net/Net_Bytes.h"
#include "net/Net_Client.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "net/Net_FilePacket.h"
#include "platform/Plat_Path.h"
#include "platform/Plat_Socket.h"
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Grows a buffer by doubling until it holds _llSize bytes.
bool fn_bGrow(ui8x *&_rpBuffer, i32x &_riCapacity, i64x _llSize)
{
    if (_llSize <= _riCapacity)
        return true;
    // Capacities double from the current one, or from 2048 for an empty buffer: a request for 5000
    // bytes goes 2048, 4096, 8192. The sum is kept in 64 bits so that doubling past the 32-bit
    // range is seen below and refused instead of wrapping.
    i64x llCapacity = _riCapacity > 0 ? _riCapacity : 2048;
    while (llCapacity < _llSize)
        llCapacity *= 2;
    if (llCapacity > 0x7FFFFFFF)
        return false;
    // The result goes to a separate pointer because a failed realloc leaves the old block
    // allocated. The caller then keeps its buffer, its contents and its capacity unchanged. On
    // success the block may have moved, so pointers taken into it before the call no longer hold.
    ui8x *pNew = static_cast<ui8x *>(realloc(_rpBuffer, size_t(llCapacity)));
    if (!pNew)
        return false;
    _rpBuffer = pNew;
    _riCapacity = i32x(llCapacity);
    return true;
}
} // namespace

// ---------------------------------------------------------------- servers (base)

Net_CServer::Net_CServer(Net_CManager *_poNetManager, i32x _iKind, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib)
    : Net_CNetwork(_poNetManager, _iKind), m_poComponent(_poComponent), m_pLib(_pLib), m_oClients(_poNetManager)
{
}

// Takes the first member of the list until none is left, so each pass must unlink before anything
// else or the loop would not end. The owner is forgotten before the close is requested, because a
// client's later close goes back to its owner's list if it still has one.
Net_CServer::~Net_CServer()
{
    // Accepted clients outlive their server: they forget it and close at the next update.
    while (Net_CNetwork *poMember = m_oClients.m_fn_poGetClient(0))
    {
        m_oClients.m_fn_bUnlinkAndRemove(poMember);
        static_cast<Net_CClient *>(poMember)->m_fn_vForgetOwner();
        poMember->m_fn_vRequestClose();
    }
}

// The server's half of an in-process connection. It makes a second client that points back at the
// caller; the caller stores the returned peer itself, which completes the pair. The peer is
// attached with -1 because it has no socket, and attaching already sends the Connect notification
// to the server's component.
Net_CTCPLocalClient *Net_CServer::m_fn_poAcceptLocal(Net_CTCPLocalClient *_poClient)
{
    Net_CTCPLocalClient *poPeer = new (m_poNetManager) Net_CTCPLocalClient(m_poNetManager, m_poComponent, m_pLib);
    if (!poPeer)
        return nullptr; // the network block is full: the connection is refused
    m_iConnections++;
    poPeer->m_poClient = _poClient;
    poPeer->m_fn_bAttach(this, -1);
    m_oClients.m_fn_bLinkAndAdd(poPeer);
    return poPeer;
}

// ---------------------------------------------------------------- clients (base)

Net_CClient::Net_CClient(Net_CManager *_poNetManager, i32x _iKind, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib)
    : Net_CNetwork(_poNetManager, _iKind), m_poComponent(_poComponent), m_pLib(_pLib)
{
    // Both buffers start at 2048 bytes and grow on demand in m_fn_iWrite, m_fn_vOnData and
    // m_fn_vFrame.
    fn_bGrow(m_pucOutgoing, m_iOutgoingCapacity, 2048);
    fn_bGrow(m_pucIncoming, m_iIncomingCapacity, 2048);
}

Net_CClient::~Net_CClient()
{
    free(m_pucOutgoing);
    free(m_pucIncoming);
    free(m_pucReceivedBlock);
    Log::m_fn_poPrint("Client stats:\n\t%d bytes sent in %d messages.\n", m_iBytesSent, m_iMessagesSent);
    Log::m_fn_poPrint("\t%d bytes received in %d messages.\n", m_iBytesReceived, m_iMessagesReceived);
}

// Appends the bytes to the outgoing buffer and then tries to flush with mode 0. The result is the
// length still queued after that attempt, not the count accepted: a TCP client that could send
// everything returns 0, while an in-process client still holds the bytes because its mode 0 only
// schedules the delivery.
i32x Net_CClient::m_fn_iWrite(const void *_pBytes, i32x _iCount)
{
    if (!_pBytes || _iCount <= 0)
        return 0;
    // The sum is made in 64 bits so that a long queue plus a large write cannot overflow before
    // the check. On failure the bytes queued earlier stay as they were and none of the new ones is
    // added.
    if (!fn_bGrow(m_pucOutgoing, m_iOutgoingCapacity, i64x(m_iOutgoingLength) + _iCount))
        return 0;
    memcpy(m_pucOutgoing + m_iOutgoingLength, _pBytes, size_t(_iCount));
    m_iOutgoingLength += _iCount;
    m_fn_iFlush(0);
    return m_iOutgoingLength;
}

// Sends raw bytes as a block unit: a 16-bit kind, then a 32-bit total that includes the six header
// bytes, so 100 bytes travel with a total of 106. The size limit mirrors the one in m_fn_vFrame,
// where a total at or above NET_TCP_BUFFER_MAX_SIZE breaks the stream. An empty block is allowed,
// even with a null pointer.
i32x Net_CClient::m_fn_iSendBlock(const void *_pBytes, i32x _iCount)
{
    if (_iCount < 0 || (_iCount > 0 && !_pBytes) || i64x(_iCount) + 6 >= NET_TCP_BUFFER_MAX_SIZE)
        return 0;
    // One write, so that a flush never sends a header without its bytes behind it.
    std::vector<ui8x> oPacket(size_t(_iCount) + 6);
    fn_vPut16(oPacket.data(), NET_UNIT_BLOCK);
    fn_vPut32(oPacket.data() + 2, ui32x(_iCount + 6));
    if (_iCount)
        memcpy(oPacket.data() + 6, _pBytes, size_t(_iCount));
    return m_fn_iWrite(oPacket.data(), i32x(oPacket.size()));
}

// Reads the whole file into memory, wraps it with both names into an image, and queues that behind
// the same six-byte header as a block but with the file kind. The result tells that the file was
// read and its image built; it does not wait for the bytes to leave.
bool Net_CClient::m_fn_bSendFile(const char *_szSource, const char *_szDestination)
{
    Log::m_fn_poPrintLine("SendFile %s -> %s", _szSource ? _szSource : "", _szDestination ? _szDestination : "");
    FILE *pFile = _szSource ? Plat_fn_pfOpen(_szSource, "rb") : nullptr;
    if (!pFile)
        return false;
    std::vector<ui8x> oBytes;
    ui8x a_ucPiece[1024];
    size_t uiRead;
    while ((uiRead = fread(a_ucPiece, 1, sizeof(a_ucPiece), pFile)) > 0)
    {
        oBytes.insert(oBytes.end(), a_ucPiece, a_ucPiece + uiRead);
        // Reading stops once the limit is reached, so a huge file is not loaded completely before
        // the image step decides on its size.
        if (oBytes.size() >= NET_FILE_MAX_IMAGE)
            break;
    }
    fclose(pFile);
    std::vector<ui8x> oImage;
    // A file too large for the receiver's buffer would only break the connection.
    if (!Net_fn_bBuildFileImage(_szSource, _szDestination, oBytes.data(), ui32x(oBytes.size()), oImage))
    {
        Log::m_fn_poPrintLine("file %s too large to send", _szSource);
        return false;
    }
    std::vector<ui8x> oPacket(oImage.size() + 6);
    fn_vPut16(oPacket.data(), NET_UNIT_FILE);
    fn_vPut32(oPacket.data() + 2, ui32x(oImage.size() + 6));
    memcpy(oPacket.data() + 6, oImage.data(), oImage.size());
    m_fn_iWrite(oPacket.data(), i32x(oPacket.size()));
    return true;
}

// Clearing the pointer and size makes a second call harmless, since free accepts null.
void Net_CClient::m_fn_vFreeReceivedBlock()
{
    free(m_pucReceivedBlock);
    m_pucReceivedBlock = nullptr;
    m_iReceivedBlockSize = 0;
}

void Net_CClient::m_fn_vSendNotification()
{
    if (m_poComponent)
        m_poComponent->m_fn_iReceiveMessage(m_oNotify);
}

// Builds three arguments: the name, a text and the fraction received. m_oNotify is the same
// message for progress, connect and disconnect, so each of them starts from an argument count of
// zero and resets the slots it fills.
void Net_CClient::m_fn_vReportProgress(f32x _fFraction)
{
    if (!m_poComponent)
        return;
    m_oNotify.Set_ArgCount(0);
    m_oNotify.Add_szValue("Progress");
    m_oNotify.Set_ArgCount(2);
    m_oNotify.Get_Arg(1).Reset();
    m_oNotify.Get_Arg(1).Set_szValue("Database reception...");
    m_oNotify.Set_ArgCount(3);
    m_oNotify.Get_Arg(2).Reset();
    m_oNotify.Get_Arg(2).Set_f32Value(_fFraction);
    m_fn_vSendNotification();
}

// Completes a connect that m_fn_bConnect only started. The flag is set before the notification, so
// a handler that writes at once finds the client marked as connected.
void Net_CClient::m_fn_vOnConnect(i32x _iError)
{
    if (_iError != 0)
    {
        ZV_WARNING(_iError == 0, fn_szFormat("Failed Connected error %d", _iError));
        m_fn_vClose(_iError);
        return;
    }
    m_bConnected = true;
    m_iConnections++;
    m_fn_vNotifyConnect();
}

void Net_CClient::m_fn_vNotifyConnect()
{
    if (!m_poComponent)
        return;
    // The library link learns which client is speaking before the handler runs, as
    // m_fn_vDeliverMessage also does for messages.
    if (m_pLib)
        m_pLib->m_fn_vSetCurrentClient(this);
    m_oNotify.Set_ArgCount(0);
    m_oNotify.Add_szValue("Connect");
    m_oNotify.Set_ArgCount(2);
    m_oNotify.Get_Arg(1).Reset();
    m_oNotify.Get_Arg(1).Set_dynamicValue(m_uiHandle);
    m_fn_vSendNotification();
}

// The component is told first and deletion is requested after it, so the handle in the second
// argument is announced while the client still exists. Deletion is requested even when there is no
// component to tell.
i32x Net_CClient::m_fn_iNotifyDisconnect(i32x _iError)
{
    if (m_poComponent)
    {
        m_oNotify.Set_ArgCount(0);
        m_oNotify.Add_szValue("Disconnect");
        m_oNotify.Set_ArgCount(2);
        m_oNotify.Get_Arg(1).Reset();
        m_oNotify.Get_Arg(1).Set_dynamicValue(m_uiHandle);
        m_fn_vSendNotification();
    }
    if (m_poNetManager)
        m_poNetManager->m_fn_vRequestDelete(this);
    return 0;
}

void Net_CClient::m_fn_vDeliverMessage(Net_CMessage &_roMessage)
{
    ZV_ASSERT(m_poComponent != NULL, "no component");
    ZV_ASSERT(m_pLib != NULL, "no lib");
    if (m_pLib)
        m_pLib->m_fn_vSetCurrentClient(this);
    // The component sees the message before the listener, and both receive the same object, so
    // changes made by the first are visible to the second.
    if (m_poComponent)
        m_poComponent->m_fn_iReceiveMessage(_roMessage);
    if (m_poListener)
        m_poListener->m_fn_iReceiveMessage(_roMessage);
}

// Removes _iCount bytes from the front of the receive buffer and keeps the count of inflated bytes
// there in step. With 50 inflated bytes in front, consuming 20 leaves 30; consuming 60 leaves
// none, and the nesting count starts again because what follows came directly from the peer.
void Net_CClient::m_fn_vConsumeFront(i32x _iCount)
{
    m_iInflatedLength = _iCount >= m_iInflatedLength ? 0 : m_iInflatedLength - _iCount;
    if (m_iInflatedLength == 0)
        m_iNestedInflations = 0;
    if (_iCount >= m_iIncommingLength)
    {
        m_iIncommingLength = 0;
        return;
    }
    memmove(m_pucIncoming, m_pucIncoming + _iCount, size_t(m_iIncommingLength - _iCount));
    m_iIncommingLength -= _iCount;
}

// Gives up on a stream whose unit boundaries can no longer be trusted. The buffered bytes are
// dropped and the break count is raised before the close, so the loops in m_fn_vFrame and
// m_fn_vOnData, which compare that count with the one they started from, stop instead of reading
// on.
void Net_CClient::m_fn_vBreakStream(const char *_szLog)
{
    Log::m_fn_poPrint("%s", _szLog);
    m_iIncommingLength = 0;
    m_iInflatedLength = 0;
    m_iNestedInflations = 0;
    m_uiBreakCount++;
    m_fn_vClose(3);
}

// Expects a complete file unit, its six-byte header included. Any failure is logged and the packet
// is given up, but the stream goes on: the caller consumes the unit either way.
void Net_CClient::m_fn_vSaveFilePacket(const ui8x *_pPacket, i32x _iSize)
{
    std::string oSource, oTarget, oPath;
    std::vector<ui8x> oBytes;
    if (!Net_fn_bParseFileImage(_pPacket + 6, ui32x(_iSize - 6), oSource, oTarget, oBytes))
    {
        Log::m_fn_poPrintLine("received file packet unreadable");
        return;
    }
    Log::m_fn_poPrintLine("received file%s", oSource.c_str());
    // A peer chooses only a path below the receive folder, never anything outside it.
    const std::string &roFolder = m_poNetManager->m_fn_roGetReceiveFolder();
    FILE *pFile = nullptr;
    if (Net_fn_bMakeReceivePath(roFolder, oTarget.c_str(), oPath))
    {
        // Only the part before the last slash is created as folders; the rest is the file name.
        size_t uiSlash = oPath.rfind('/');
        if (uiSlash != std::string::npos)
            Plat_fn_bMakeDirectories(oPath.substr(0, uiSlash).c_str());
        pFile = Plat_fn_pfOpen(oPath.c_str(), "wb");
    }
    if (!pFile)
    {
        Log::m_fn_poPrintLine("could not save file %s", oTarget.c_str());
        return;
    }
    bool bWritten = true;
    for (size_t uiDone = 0; uiDone < oBytes.size() && bWritten; uiDone += 1024)
    {
        size_t uiPiece = std::min<size_t>(1024, oBytes.size() - uiDone);
        bWritten = fwrite(oBytes.data() + uiDone, 1, uiPiece, pFile) == uiPiece;
    }
    // fclose stands first in the condition so that the file is closed even after a failed write.
    // The other order would skip the close and leak the handle.
    bWritten = fclose(pFile) == 0 && bWritten;
    if (!bWritten)
    {
        // A cut file is not a received file (a full disk shows at a write or at the close).
        Plat_fn_bRemoveFile(oPath.c_str());
        Log::m_fn_poPrintLine("could not save file %s", oTarget.c_str());
        return;
    }
    Log::m_fn_poPrintLine("save file %s", oPath.c_str());
}

// Entry for received bytes of both client variants, in pieces of any size: a unit may be split
// over several calls or several units may come in one. Each part is appended and framed at once,
// which frees room for the next.
void Net_CClient::m_fn_vOnData(const ui8x *_pBytes, i32x _iCount)
{
    if (!_pBytes || _iCount <= 0)
        return;
    // The piece is taken in parts that keep the buffer below its maximum: every unit is
    // smaller than that and is consumed as soon as it is complete, so no byte is ever dropped.
    ui32x uiBreaks = m_uiBreakCount;
    while (_iCount > 0 && uiBreaks == m_uiBreakCount)
    {
        // One byte below the maximum is enough, because m_fn_vFrame refuses any block or file
        // whose total reaches the maximum. A complete unit therefore fits before the room runs
        // out.
        i32x iRoom = NET_TCP_BUFFER_MAX_SIZE - 1 - m_iIncommingLength;
        if (iRoom <= 0)
        {
            ZV_ASSERT(m_iIncommingLength + _iCount < NET_TCP_BUFFER_MAX_SIZE,
                      fn_szFormat("Receive too large buffer (%i+%i)", m_iIncommingLength, _iCount));
            // Only inflated content can fill the buffer this far; losing bytes would corrupt the stream.
            m_fn_vBreakStream("Wrong Message Format : disconnecting\n");
            return;
        }
        i32x iTake = std::min(_iCount, iRoom);
        if (!fn_bGrow(m_pucIncoming, m_iIncomingCapacity, i64x(m_iIncommingLength) + iTake))
            return;
        memcpy(m_pucIncoming + m_iIncommingLength, _pBytes, size_t(iTake));
        m_iIncommingLength += iTake;
        // The position and rest are advanced before framing, so the loop condition is already
        // right when m_fn_vFrame returns, whether it consumed units, left a partial one or broke
        // the stream.
        _pBytes += iTake;
        _iCount -= iTake;
        m_fn_vFrame();
    }
}

// Takes complete units off the front of the buffer until a partial one is left or the stream
// breaks. The first 16 bits are either one of three unit kinds or, for a plain message, its own
// length, so the kinds have to be tested before the value is read as a length.
void Net_CClient::m_fn_vFrame()
{
    ui32x uiBreaks = m_uiBreakCount;
    while (m_iIncommingLength >= 2 && uiBreaks == m_uiBreakCount)
    {
        ui32x uiKind = fn_uiGet16(m_pucIncoming);
        if (uiKind == NET_UNIT_COMPRESSED || uiKind == NET_UNIT_BLOCK || uiKind == NET_UNIT_FILE)
        {
            // The 32-bit total lies at offset 2, so it cannot be read until six bytes have
            // arrived.
            if (m_iIncommingLength < 6)
                break;
            ui32x uiTotal = fn_uiGet32(m_pucIncoming + 2);
            // The total counts the header too, so it has to reach at least 10 for a compressed
            // packet and 6 for the others. Without this lower bound the subtraction of the header
            // size further down would wrap around.
            ui32x uiHeader = uiKind == NET_UNIT_COMPRESSED ? 10 : 6;
            ui32x uiLimit = uiKind == NET_UNIT_COMPRESSED ? NET_COMPRESSED_MAX_SIZE : NET_TCP_BUFFER_MAX_SIZE;
            // A length that no buffer could ever hold, or shorter than its header, breaks the stream.
            if (uiTotal < uiHeader || uiTotal >= uiLimit)
            {
                m_fn_vBreakStream("Wrong Message Format : disconnecting\n");
                break;
            }
            if (ui32x(m_iIncommingLength) < uiTotal)
            {
                // A partial block reports how far it has come each time framing stops at it: 500
                // bytes of 2000 give 0.25. Files and compressed packets wait silently.
                if (uiKind == NET_UNIT_BLOCK)
                    m_fn_vReportProgress(f32x(m_iIncommingLength) / f32x(uiTotal));
                break;
            }
            if (uiKind == NET_UNIT_COMPRESSED)
            {
                // Packets inside inflated content are legal but never made by this system; a
                // packet that inflates to itself would loop here for ever, so they are bounded.
                if (m_iInflatedLength > 0 && ++m_iNestedInflations > NET_MAX_NESTED_INFLATIONS)
                {
                    m_fn_vBreakStream("Wrong Message Format : disconnecting\n");
                    break;
                }
                if (!m_poNetManager->m_fn_bDecompress(m_pucIncoming, i32x(uiTotal)))
                {
                    m_fn_vBreakStream("Wrong Message Format : disconnecting\n");
                    break;
                }
                i32x iContent = m_poNetManager->m_iCompressionBufferLength;
                // The buffer loses the packet and gains its content: 300 buffered bytes with a
                // packet of 100 that inflates to 400 give 600. The buffer is grown before the
                // bytes are moved, because the content may be longer than the packet it replaces.
                i64x llNew = i64x(m_iIncommingLength) - uiTotal + iContent;
                if (llNew >= NET_TCP_BUFFER_MAX_SIZE || !fn_bGrow(m_pucIncoming, m_iIncomingCapacity, llNew))
                {
                    m_fn_vBreakStream("Wrong Message Format : disconnecting\n");
                    break;
                }
                // The content takes the packet's place at the front.
                memmove(m_pucIncoming + iContent, m_pucIncoming + uiTotal, size_t(m_iIncommingLength - i32x(uiTotal)));
                memcpy(m_pucIncoming, m_poNetManager->m_fn_pGetCompressionBuffer(), size_t(iContent));
                m_iIncommingLength = i32x(llNew);
                // Inflated bytes that lay behind this packet still count. If 150 were inflated in
                // front and this packet took 100 of them, a content of 400 gives 450. The content
                // is not consumed here: the next pass frames it like bytes from the peer.
                m_iInflatedLength = iContent + (m_iInflatedLength > i32x(uiTotal) ? m_iInflatedLength - i32x(uiTotal) : 0);
            }
            else if (uiKind == NET_UNIT_BLOCK)
            {
                ui8x *pBlock = static_cast<ui8x *>(malloc(uiTotal - 6 > 0 ? uiTotal - 6 : 1));
                memcpy(pBlock, m_pucIncoming + 6, uiTotal - 6);
                // A client keeps one received block at a time, so a new one replaces and frees the
                // one before it. A pointer to the earlier block ends here.
                free(m_pucReceivedBlock);
                m_pucReceivedBlock = pBlock;
                m_iReceivedBlockSize = i32x(uiTotal - 6);
                m_fn_vConsumeFront(i32x(uiTotal));
            }
            else
            {
                m_fn_vSaveFilePacket(m_pucIncoming, i32x(uiTotal));
                m_fn_vConsumeFront(i32x(uiTotal));
            }
            // Each compressed packet, block and file counts as one message; the units inside an
            // inflated packet are counted again as they are framed.
            m_iMessagesReceived++;
            continue;
        }
        if (uiKind > NET_MSGSIZEMAX)
        {
            m_fn_vBreakStream("Message too long : disconnecting\n");
            break;
        }
        // The length includes its own two bytes, so less than 2 is impossible. A 0 would also
        // consume nothing and keep this loop on the same bytes for ever.
        if (uiKind < 2)
        {
            m_fn_vBreakStream("Wrong Message Format : disconnecting\n");
            break;
        }
        if (ui32x(m_iIncommingLength) < uiKind)
            break;
        Net_CMessage &roMessage = m_poNetManager->m_fn_roGetSharedMessage();
        if (!roMessage.Deserialize(m_pucIncoming, uiKind))
        {
            m_fn_vBreakStream("Wrong Message Format : disconnecting\n");
            break;
        }
        // The message is taken off the buffer first: the handler may close this client.
        m_fn_vConsumeFront(i32x(uiKind));
        m_iMessagesReceived++;
        m_fn_vDeliverMessage(roMessage);
    }
}

// ---------------------------------------------------------------- TCP client

Net_CTCPClient::Net_CTCPClient(Net_CManager *_poNetManager, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib)
    : Net_CClient(_poNetManager, NET_KIND_TCPCLIENT, _poComponent, _pLib)
{
}

// m_fn_vClose returns early for a client that is not connected, so a socket left by an unfinished
// or failed connect is closed separately here.
Net_CTCPClient::~Net_CTCPClient()
{
    m_fn_vClose(0);
    if (m_iSocket >= 0)
        Plat_fn_iSocketClose(m_iSocket, true);
    m_iSocket = -1;
}

// Starts a connection and returns true when it is under way, not when it is established. The
// result comes later as a connect event, which reaches m_fn_vOnConnect through
// m_fn_vOnSocketEvent.
bool Net_CTCPClient::m_fn_bConnect(const char *_szAddress, ui32x _uiPort)
{
    m_uiPort = _uiPort & 0xFFFF;
    m_iSocket = Plat_fn_iSocketCreate(true);
    if (m_iSocket < 0)
    {
        m_fn_vLogSocketError(errno, "Socket creation failed");
        m_fn_vClose(0);
        return false;
    }
    if (!m_fn_bSelectEvents(PLAT_SOCKET_iEventRead | PLAT_SOCKET_iEventWrite | PLAT_SOCKET_iEventConnect | PLAT_SOCKET_iEventClose))
    {
        m_fn_vLogSocketError(errno, "Socket config failed");
        m_fn_vClose(0);
        return false;
    }
    ui32x uiAddress = 0;
    const char *szAddress = _szAddress ? _szAddress : "";
    // A first letter selects a host name lookup; everything else, an empty address included, is
    // parsed as a numeric address.
    if (isalpha((unsigned char)szAddress[0]))
    {
        if (!Plat_fn_bResolveHost(szAddress, &uiAddress))
        {
            m_fn_vLogSocketError(errno, fn_szFormat("gethostbyname failed address:%s", szAddress));
            m_fn_vClose(0);
            return false;
        }
    }
    else if (!Plat_fn_bParseAddress(szAddress, &uiAddress))
    {
        m_fn_vLogSocketError(errno, fn_szFormat("inet_addr failed address:%s", szAddress));
        m_fn_vClose(0);
        return false;
    }
    if (Plat_fn_iSocketSetReuseAddress(m_iSocket) != 0)
        m_fn_vLogSocketError(errno, "Configure socket failed");
    // The local port is the remote port + 1, as the peers expect.
    i32x iError = Plat_fn_iSocketBind(m_iSocket, 0, ui16x(m_uiPort + 1));
    if (iError != 0)
    {
        m_fn_vLogSocketError(iError, fn_szFormat("Bind socket failed port:%d", i32x(m_uiPort + 1)));
        return false;
    }
    iError = Plat_fn_iSocketConnect(m_iSocket, uiAddress, ui16x(m_uiPort));
    // The would-block code is the normal answer of a non-blocking connect that is still in
    // progress, so it is not treated as a failure.
    if (iError != 0 && iError != PLAT_SOCKET_iErrWouldBlock)
    {
        m_fn_vLogSocketError(iError, fn_szFormat("connect failed address:%s port:%d", szAddress, i32x(m_uiPort)));
        m_fn_vClose(0);
        return false;
    }
    return true;
}

// Takes over a socket that the server has accepted. The connection exists already, so no connect
// event is awaited: the flag is set here and the component is notified directly. The owner is
// stored first, so that a close on the failure path can find the server's list.
bool Net_CTCPClient::m_fn_bAttach(Net_CServer *_poServer, i32x _iSocket)
{
    ZV_ASSERT(_iSocket >= 0, "trying to connect to stdin !");
    ZV_ASSERT(m_bConnected == false, "already connected");
    m_poOwner = _poServer;
    m_iSocket = _iSocket;
    m_bConnected = true;
    if (!m_fn_bSelectEvents(PLAT_SOCKET_iEventRead | PLAT_SOCKET_iEventWrite | PLAT_SOCKET_iEventConnect | PLAT_SOCKET_iEventClose))
    {
        m_fn_vLogSocketError(errno, "Socket config for server failed");
        m_fn_vClose(0);
        return false;
    }
    m_fn_vNotifyConnect();
    return true;
}

// Unsent bytes are discarded with the socket. The handler is told last, when the socket, the owner
// link and the connected flag are already cleared, so it meets a client that is fully closed.
// Deletion is requested at the end of that notification.
void Net_CTCPClient::m_fn_vClose(i32x _iError)
{
    if (!m_fn_bIsConnected())
        return;
    if (_iError != 0)
        Log::m_fn_poPrint("Closed with error:%d\n", _iError);
    if (m_iSocket >= 0)
    {
        // An abortive close: the connection is reset rather than left lingering.
        Plat_fn_iSocketClose(m_iSocket, true);
        m_iSocket = -1;
        m_uiPort = 0;
        m_iOutgoingLength = 0;
    }
    if (m_poOwner)
    {
        m_poOwner->m_fn_roGetClients().m_fn_bUnlinkAndRemove(this);
        m_poOwner = nullptr;
    }
    m_iDisconnections++;
    m_bConnected = false;
    Log::m_fn_poPrint("Client closed.\n");
    m_fn_iNotifyDisconnect(_iError);
}

// Sends as much of the queue as the socket takes, in pieces of at most 1024 bytes. With 2500 bytes
// queued and a socket that blocks after two pieces, 2048 are sent and 452 move to the front for
// the next attempt. The mode makes no difference for TCP.
i32x Net_CTCPClient::m_fn_iFlush(i32x _iMode)
{
    if (m_iSocket < 0 || m_iOutgoingLength <= 0)
        return 0;
    i32x iSent = 0;
    while (iSent < m_iOutgoingLength)
    {
        i32x iPiece = std::min(1024, m_iOutgoingLength - iSent);
        i32x iResult = Plat_fn_iSocketSend(m_iSocket, m_pucOutgoing + iSent, iPiece);
        if (iResult < 0)
        {
            // Send errors come back as negated codes. Would-block only ends this round and keeps
            // the rest queued; any other code closes the client, which empties the queue, so the
            // method must return before the counters below are adjusted.
            if (-iResult != PLAT_SOCKET_iErrWouldBlock)
            {
                m_iErrors++;
                m_fn_vLogSocketError(-iResult, "Send buffer failed");
                m_fn_vClose(0);
                return 0;
            }
            break;
        }
        iSent += iResult;
    }
    m_iBytesSent += iSent;
    // The rest waits for the next write event.
    memmove(m_pucOutgoing, m_pucOutgoing + iSent, size_t(m_iOutgoingLength - iSent));
    m_iOutgoingLength -= iSent;
    return iSent;
}

void Net_CTCPClient::m_fn_vOnRead()
{
    i32x iWaiting = 0;
    i32x iError = Plat_fn_iSocketPending(m_iSocket, &iWaiting);
    if (iError != 0)
    {
        m_fn_vLogSocketError(iError, "Get reception buffer length failed");
        m_fn_vClose(0);
        return;
    }
    if (iWaiting <= 0)
        return;
    // The buffer is one byte longer than the request, which leaves room for the zero written
    // behind the data even when all waiting bytes are read. That zero is not passed on as part of
    // the count.
    std::vector<ui8x> oBuffer(size_t(iWaiting) + 1);
    i32x iRead = Plat_fn_iSocketReceive(m_iSocket, oBuffer.data(), iWaiting);
    if (iRead < 0)
    {
        if (-iRead == PLAT_SOCKET_iErrWouldBlock)
            return;
        m_fn_vLogSocketError(-iRead, "Receive buffer failed");
        m_fn_vClose(0);
        return;
    }
    oBuffer[size_t(iRead)] = 0;
    m_iBytesReceived += iRead;
    m_fn_vOnData(oBuffer.data(), iRead);
}

// The low 16 bits of the parameter hold event flags and the high 16 an error code: 0x006F0001
// splits into flag 1 and error 111. Several flags may be set at once. Reading comes before
// closing, so bytes that arrive together with the close are still framed.
void Net_CTCPClient::m_fn_vOnSocketEvent(i32x _iSocket, ui32x _uiParameters)
{
    ui32x uiEvent = _uiParameters & 0xFFFF;
    i32x iError = i32x(_uiParameters >> 16);
    if (uiEvent & PLAT_SOCKET_iEventRead)
        m_fn_vOnRead();
    if (uiEvent & PLAT_SOCKET_iEventWrite)
        m_fn_iFlush(0);
    if (uiEvent & PLAT_SOCKET_iEventConnect)
        m_fn_vOnConnect(iError);
    if (uiEvent & PLAT_SOCKET_iEventClose)
        m_fn_vClose(iError);
}

void Net_CTCPClient::m_fn_vGetPeerAddress(char *_szText, i32x _iSize) const
{
    // Starts at zero so that a query that writes nothing still leaves a defined value to format.
    ui32x uiAddress = 0;
    Plat_fn_iSocketGetPeer(m_iSocket, &uiAddress, nullptr);
    Plat_fn_vFormatAddress(uiAddress, _szText, _iSize);
}

ui32x Net_CTCPClient::m_fn_uiGetPeerPort() const
{
    ui16x uiPort = 0;
    Plat_fn_iSocketGetPeer(m_iSocket, nullptr, &uiPort);
    return uiPort;
}

void Net_CTCPClient::m_fn_vGetLocalAddress(char *_szText, i32x _iSize) const
{
    ui32x uiAddress = 0;
    Plat_fn_iSocketGetLocal(m_iSocket, &uiAddress, nullptr);
    Plat_fn_vFormatAddress(uiAddress, _szText, _iSize);
}

ui32x Net_CTCPClient::m_fn_uiGetLocalPort() const
{
    ui16x uiPort = 0;
    Plat_fn_iSocketGetLocal(m_iSocket, nullptr, &uiPort);
    return uiPort;
}

// ---------------------------------------------------------------- in-process client

Net_CTCPLocalClient::Net_CTCPLocalClient(Net_CManager *_poNetManager, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib)
    : Net_CClient(_poNetManager, NET_KIND_LOCALCLIENT, _poComponent, _pLib)
{
}

// Breaks the pair from both ends. The peer's pointer to this object is cleared before it is asked
// to close, so its own close cannot reach back into freed memory.
Net_CTCPLocalClient::~Net_CTCPLocalClient()
{
    if (m_poClient)
    {
        m_poClient->m_poClient = nullptr;
        m_poClient->m_fn_vRequestClose();
        m_poClient = nullptr;
    }
    if (m_poOwner)
        m_poOwner->m_fn_roGetClients().m_fn_bUnlinkAndRemove(this);
}

// Connects without a socket by looking up a server of the same manager by its port. In-process
// servers are preferred and a TCP server on that port is the fallback, so one TCP server can serve
// both kinds of client. Port 0 is refused even if a server is found.
bool Net_CTCPLocalClient::m_fn_bConnect(const char *_szAddress, ui32x _uiPort)
{
    m_uiPort = _uiPort & 0xFFFF;
    Net_CServer *poServer = static_cast<Net_CServer *>(m_poNetManager->m_fn_poFindComponent(NET_KIND_LOCALSERVER, m_uiPort));
    if (!poServer)
        poServer = static_cast<Net_CServer *>(m_poNetManager->m_fn_poFindComponent(NET_KIND_TCPSERVER, m_uiPort));
    if (!poServer || m_uiPort == 0)
    {
        Log::m_fn_poPrintLine("local connect on virtual port %d failed", i32x(m_uiPort));
        ZV_ASSERT(false, "Server Not created ?");
        return false;
    }
    // The accepting side is attached and notified inside this call, before this client is marked
    // as connected, so the server's component hears of the connection first.
    m_poClient = poServer->m_fn_poAcceptLocal(this);
    if (!m_poClient)
    {
        Log::m_fn_poPrintLine("local connect on virtual port %d refused", i32x(m_uiPort));
        return false;
    }
    m_iConnections++;
    m_bConnected = true;
    m_fn_vNotifyConnect();
    return true;
}

bool Net_CTCPLocalClient::m_fn_bAttach(Net_CServer *_poServer, i32x _iSocket)
{
    m_poOwner = _poServer;
    m_bConnected = true;
    m_fn_vNotifyConnect();
    return true;
}

// Closes this half at once and only asks the other half to close. The links are cut in both
// directions, so the peer's later close finds no partner and does not send the request back. This
// second step also runs for a client that is not connected.
void Net_CTCPLocalClient::m_fn_vClose(i32x _iError)
{
    if (m_fn_bIsConnected())
    {
        if (m_poOwner)
        {
            m_poOwner->m_fn_roGetClients().m_fn_bUnlinkAndRemove(this);
            m_poOwner = nullptr;
        }
        m_iDisconnections++;
        m_bConnected = false;
        m_bClosing = false;
        Log::m_fn_poPrint("Client closed.\n");
        m_fn_iNotifyDisconnect(_iError);
    }
    if (m_poClient)
    {
        m_poClient->m_fn_vRequestClose();
        m_poClient->m_poClient = nullptr;
        m_poClient = nullptr;
    }
}

// Mode 0, used by m_fn_iWrite, moves no bytes: it tells the manager that a local delivery is
// waiting. Any other mode hands the queue to the peer. Splitting the two keeps a peer's handlers
// from running in the middle of the writer's call.
i32x Net_CTCPLocalClient::m_fn_iFlush(i32x _iMode)
{
    if (_iMode == 0)
    {
        ZV_ASSERT(m_poClient != NULL, "not connected");
        m_poNetManager->m_fn_vSetLocalDelivery();
        return 0;
    }
    i32x iCount = m_iOutgoingLength;
    if (iCount <= 0)
        return 0;
    // The queue is emptied before the delivery, so what handlers write to this client meanwhile
    // starts a new queue and is not lost or sent twice.
    m_iOutgoingLength = 0;
    if (!m_poClient)
        return 0; // the peer is gone: nothing to deliver to
    m_iBytesSent += iCount;
    m_poClient->m_iBytesReceived += iCount;
    // A copy: the peer's handlers may write to this client while the bytes are delivered.
    std::vector<ui8x> oBytes(m_pucOutgoing, m_pucOutgoing + iCount);
    // Runs the peer's framing and handlers directly. Only the local count is used afterwards,
    // because those handlers may change or close either side.
    m_poClient->m_fn_vOnData(oBytes.data(), iCount);
    return iCount;
}

void Net_CTCPLocalClient::m_fn_vGetPeerAddress(char *_szText, i32x _iSize) const
{
    // There is no network address to show, so a fixed text is returned, cut to the caller's size
    // if needed.
    snprintf(_szText, size_t(_iSize), "%s", "*Local*");
}

void Net_CTCPLocalClient::m_fn_vGetLocalAddress(char *_szText, i32x _iSize) const
{
    snprintf(_szText, size_t(_iSize), "%s", "*Local*");
}

// ---------------------------------------------------------------- TCP server

Net_CTCPServer::Net_CTCPServer(Net_CManager *_poNetManager, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib)
    : Net_CServer(_poNetManager, NET_KIND_TCPSERVER, _poComponent, _pLib)
{
}

// Closes the listening socket only; the base destructor, which runs next, then releases the
// accepted clients.
Net_CTCPServer::~Net_CTCPServer()
{
    m_fn_vClose(0);
}

// Creates, configures, binds and listens, and stops at the first step that fails. A server that
// already has a socket refuses a second call and keeps its first port.
bool Net_CTCPServer::m_fn_bListen(ui32x _uiPort)
{
    if (m_iSocket >= 0)
        return false;
    m_iSocket = Plat_fn_iSocketCreate(true);
    if (m_iSocket < 0)
    {
        m_fn_vLogSocketError(errno, "Create socket failed");
        return false;
    }
    i32x iError = 0;
    // The steps form one chain, so a later one is not tried after a failure. A non-zero iError,
    // whether a real code or the plain -1, leads to the shared cleanup below.
    if (!m_fn_bSelectEvents(PLAT_SOCKET_iEventRead | PLAT_SOCKET_iEventWrite | PLAT_SOCKET_iEventAccept | PLAT_SOCKET_iEventClose))
        iError = -1, m_fn_vLogSocketError(errno, "Configure socket failed");
    else if (Plat_fn_iSocketSetReuseAddress(m_iSocket) != 0)
        iError = -1, m_fn_vLogSocketError(errno, "Configure socket failed");
    else if ((iError = Plat_fn_iSocketBind(m_iSocket, 0, ui16x(_uiPort))) != 0)
        m_fn_vLogSocketError(iError, fn_szFormat("Bind socket failed port:%d", i32x(_uiPort)));
    else if ((iError = Plat_fn_iSocketListen(m_iSocket, 5)) != 0)
        m_fn_vLogSocketError(iError, "Listen socket failed");
    if (iError != 0)
    {
        Plat_fn_iSocketClose(m_iSocket);
        m_iSocket = -1;
        return false;
    }
    // The port is read back from the socket because a request for port 0 lets the system choose
    // one; m_uiPort then holds the real number, by which local clients can find this server.
    ui16x uiPort = 0;
    Plat_fn_iSocketGetLocal(m_iSocket, nullptr, &uiPort);
    m_uiPort = uiPort;
    return true;
}

// Clients accepted earlier stay connected and linked. Setting the socket to -1 makes a repeated
// close return at once and allows m_fn_bListen to be called again.
void Net_CTCPServer::m_fn_vClose(i32x _iError)
{
    if (m_iSocket < 0)
        return;
    if (Plat_fn_iSocketClose(m_iSocket) != 0)
        m_fn_vLogSocketError(errno, "Close socket failed");
    m_iSocket = -1;
}

void Net_CTCPServer::m_fn_vOnSocketEvent(i32x _iSocket, ui32x _uiParameters)
{
    if ((_uiParameters & 0xFFFF) & PLAT_SOCKET_iEventAccept)
        m_fn_poAccept(i32x(_uiParameters >> 16));
}

// Turns one waiting connection into a client. Would-block means that nothing is waiting any more
// and is not logged as an error.
Net_CClient *Net_CTCPServer::m_fn_poAccept(i32x _iError)
{
    i32x iError = 0;
    i32x iSocket = Plat_fn_iSocketAccept(m_iSocket, &iError);
    if (iSocket < 0)
    {
        if (iError != PLAT_SOCKET_iErrWouldBlock)
            m_fn_vLogSocketError(iError, "Accept failed");
        return nullptr;
    }
    Net_CTCPClient *poClient = new (m_poNetManager) Net_CTCPClient(m_poNetManager, m_poComponent, m_pLib);
    if (!poClient)
    {
        Plat_fn_iSocketClose(iSocket); // the network block is full: the connection is refused
        return nullptr;
    }
    // The client is linked before it is attached, because a failing attach closes it, and the
    // close removes it from this list. Linking afterwards would put a closed client back into it.
    m_oClients.m_fn_bLinkAndAdd(poClient);
    m_iConnections++;
    poClient->m_fn_bAttach(this, iSocket);
    return poClient;
}

// ---------------------------------------------------------------- in-process server

Net_CTCPLocalServer::Net_CTCPLocalServer(Net_CManager *_poNetManager, Net_CReceiver *_poComponent, Net_CLibraryLink *_pLib)
    : Net_CServer(_poNetManager, NET_KIND_LOCALSERVER, _poComponent, _pLib)
{
}

Net_CTCPLocalServer::~Net_CTCPLocalServer()
{
}

// Nothing is opened: recording the port is enough, since m_fn_bConnect of an in-process client
// looks servers up by kind and port.
bool Net_CTCPLocalServer::m_fn_bListen(ui32x _uiPort)
{
    m_uiPort = _uiPort & 0xFFFF;
    return true;
}

// In-process clients arrive through m_fn_poAcceptLocal, not through socket events, so a call here
// is logged as an internal error and gives no client.
Net_CClient *Net_CTCPLocalServer::m_fn_poAccept(i32x _iError)
{
    Log::m_fn_poPrintLine("net internal error : we should not have a net accept in a local server ?");
    return nullptr;
}
