// Arbitrary bytes parsed as a received message; whatever parses must serialise back to the same bytes.
#include "net/Net_Message.h"
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    // An exact-size copy so that any read past the message is caught.
    std::vector<ui8x> oBytes(_pData, _pData + _uiSize);
    Net_CMessage oMessage;
    if (!oMessage.Deserialize(oBytes.data(), ui32x(oBytes.size())))
        return 0;
    std::vector<ui8x> oOut(0x10000 + 16);
    ui32x uiLength = oMessage.Serialize(oOut.data(), ui32x(oOut.size()));
    // The parsed arguments serialise and parse back to the same values (an uninitialised
    // argument already arrived as the integer 0).
    Net_CMessage oAgain;
    if (uiLength == 0 || !oAgain.Deserialize(oOut.data(), uiLength) || oAgain.Get_ArgCount() != oMessage.Get_ArgCount())
        abort();
    for (ui32x i = 0; i < oMessage.Get_ArgCount(); ++i)
    {
        const Net_CArgument &roA = oMessage.Get_Arg(i32x(i));
        const Net_CArgument &roB = oAgain.Get_Arg(i32x(i));
        if (roA.m_eType != roB.m_eType || (roA.m_eType != szt && roA.m_i32Value != roB.m_i32Value) ||
            strcmp(roA.m_fn_szPeekText(), roB.m_fn_szPeekText()) != 0)
            abort();
    }
    return 0;
}
