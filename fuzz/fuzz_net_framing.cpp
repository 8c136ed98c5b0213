// Arbitrary byte streams fed to the stream framing (in pieces) and to the datagram decoders.
#include "memory/Mem_Block.h"
#include "net/Net_Actor.h"
#include "net/Net_Client.h"
#include "net/Net_UDP.h"
#include "platform/Plat_Path.h"
#include <string>

namespace
{
class CSink : public Net_CReceiver
{
public:
    i32x m_fn_iReceiveMessage(Net_CMessage &_roMessage) override
    {
        // Touch every argument as a handler would.
        for (ui32x i = 0; i < _roMessage.Get_ArgCount(); ++i)
            m_uiSeen += ui32x(_roMessage.Get_Arg(i32x(i)).m_i32Value) + _roMessage.Get_Arg(i32x(i)).m_fn_szPeekText()[0];
        return 1;
    }
    ui32x m_uiSeen = 0;
};

// A packet of two actors with one value of each kind, with an additional header of 3 bytes.
class CPacket : public NetActor
{
public:
    explicit CPacket(Mem_CBlock *_poBlock) : NetActor(_poBlock, 2, 2)
    {
        m_fn_vDefineDataType(0, 1, 10, 5, 2);
        m_fn_vDefineDataType(1, 0, 16, 0, 0);
    }
    void m_fn_vReadActors() override
    {
        for (i32x i = 0; i < 2; ++i)
            m_fSum += m_poReader->fReadFloat(0) + f32x(m_poReader->iReadInt(1));
    }
    i32x m_fn_iReadAdditionalHeader(const ui8x *_pBytes, i32x _iAvailable, i32x _iPacketId) override
    {
        return _iAvailable >= 3 ? 3 : 0;
    }
    f32x m_fSum = 0.0f;
};

class CClient : public ActorClient
{
public:
    CClient(Net_CManager *_poManager, Mem_CBlock *_poBlock) : ActorClient(_poManager, 0, 0), m_oPacket(_poBlock) {}
    void m_fn_vOnPacket(i32x _iPacketId, const ui8x *_pBytes, i32x _iCount) override { m_oPacket.m_fn_vReceivePacket(_pBytes, _iCount); }
    CPacket m_oPacket;
};

// Received files may only land in a private folder.
const std::string &fn_roFolder()
{
    static std::string s_oFolder = [] {
        std::string oPath = Plat_fn_oMakeTempFile("fuzznet");
        Plat_fn_bRemoveFile(oPath.c_str());
        Plat_fn_bMakeDirectory(oPath.c_str());
        return oPath;
    }();
    return s_oFolder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize < 1)
        return 0;
    Net_CManager oManager(nullptr);
    oManager.m_fn_vSetReceiveFolder(fn_roFolder().c_str());
    CSink oSink;
    {
        Net_CTCPLocalClient oClient(&oManager, &oSink, nullptr);
        // The first byte chooses the piece size, so that units are split in every way.
        size_t uiPiece = size_t(_pData[0] % 64) + 1;
        for (size_t uiAt = 1; uiAt < _uiSize; uiAt += uiPiece)
        {
            size_t uiCount = std::min(uiPiece, _uiSize - uiAt);
            std::vector<ui8x> oPiece(_pData + uiAt, _pData + uiAt + uiCount);
            oClient.m_fn_vOnData(oPiece.data(), i32x(oPiece.size()));
        }
        Net_CUDPServer oUdp(&oManager, &oSink, nullptr);
        std::vector<ui8x> oDatagram(_pData + 1, _pData + _uiSize);
        oUdp.m_fn_bOnDatagram("127.0.0.1", 3034, oDatagram.data(), i32x(oDatagram.size()));
        std::vector<ui8x> oPacket(_pData + 1, _pData + _uiSize);
        oManager.m_fn_bDecompress(oPacket.data(), i32x(oPacket.size()));
        // Actor packets, as a started client receives them.
        Mem_CBlock oBlock(MEM_eBlockMode_WithFree, 1 << 20, "fuzz actors");
        CClient oActors(&oManager, &oBlock);
        oActors.m_fn_bStart("", "", true);
        for (i32x i = 0; i < 2; ++i)
            oActors.m_fn_bOnDatagram("127.0.0.1", 3033, oPacket.data(), i32x(oPacket.size()));
    }
    oManager.m_fn_vUpdate();
    oManager.m_fn_vUpdate();
    return 0;
}
