// Fuzz target for the bit-packed coder reading received packets: the input declares a few
// types and a read sequence, the rest is the packet read in place. Values read back must
// survive a write and a second read unchanged.
#include "basic2/BitData.h"
#include "basic/Assert.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pucData, size_t _uiSize)
{
    static bool s_bQuiet = (fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff), fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff), true);
    (void)s_bQuiet;
    if (_uiSize < 2)
        return 0;
    // Header: number of types (1..8), then 4 bytes per type, then the number of reads and
    // one byte per read (type index, high bit = read as float).
    const i32x iNumTypes = (_pucData[0] & 7) + 1;
    size_t uiPos = 1;
    if (_uiSize < uiPos + size_t(iNumTypes) * 4 + 1)
        return 0;
    BitData oReader(nullptr, iNumTypes, 0);
    BitData oWriter(nullptr, iNumTypes, 1024);
    BitData oCheck(nullptr, iNumTypes, 0);
    for (i32x i = 0; i < iNumTypes; ++i, uiPos += 4)
    {
        // Declarations may be out of range on purpose: they must be refused, not obeyed.
        const i32x a_iField[4] = {_pucData[uiPos] % 3, _pucData[uiPos + 1] % 34, _pucData[uiPos + 2] % 34, _pucData[uiPos + 3] % 34};
        oReader.vDefineDataType(i, a_iField[0], a_iField[1], a_iField[2], a_iField[3]);
        oWriter.vDefineDataType(i, a_iField[0], a_iField[1], a_iField[2], a_iField[3]);
        oCheck.vDefineDataType(i, a_iField[0], a_iField[1], a_iField[2], a_iField[3]);
    }
    const size_t uiNumReads = _pucData[uiPos++];
    if (_uiSize < uiPos + uiNumReads)
        return 0;
    const uint8_t *pucReads = _pucData + uiPos;
    uiPos += uiNumReads;
    // The packet gets a heap copy of its exact size so that any read beyond it is caught.
    std::vector<uint8_t> oPacket(_pucData + uiPos, _pucData + _uiSize);
    oReader.vSetReadBuffer(oPacket.empty() ? nullptr : oPacket.data(), i32x(oPacket.size()));

    std::vector<i32x> oInts;
    std::vector<f32x> oFloats;
    oWriter.vResetWrite();
    for (size_t i = 0; i < uiNumReads; ++i)
    {
        const i32x iType = (pucReads[i] & 0x7F) % iNumTypes;
        if (pucReads[i] & 0x80)
        {
            const f32x fValue = oReader.fReadFloat(iType);
            oFloats.push_back(fValue);
            oWriter.vWriteFloat(fValue, iType);
        }
        else
        {
            const BitDataType *poType = oReader.pGetDataType(iType);
            // Integers only for integer types, as the packet code does.
            const i32x iValue = poType->m_iDecimalBits == 0 ? oReader.iReadInt(iType) : 0;
            oInts.push_back(iValue);
            if (poType->m_iDecimalBits == 0)
                oWriter.vWriteInt(iValue, iType);
        }
    }
    oCheck.vSetReadBuffer(oWriter.pGetBuffer(), oWriter.iGetNumBytesToSend());
    size_t uiInt = 0, uiFloat = 0;
    for (size_t i = 0; i < uiNumReads; ++i)
    {
        const i32x iType = (pucReads[i] & 0x7F) % iNumTypes;
        const BitDataType *poType = oCheck.pGetDataType(iType);
        if (pucReads[i] & 0x80)
        {
            const f32x fValue = oCheck.fReadFloat(iType);
            // Exact only while the magnitude fits a float's mantissa.
            if (poType->m_fn_bIsDefined() && poType->m_iEntireBits + poType->m_iDecimalBits <= 24 && fValue != oFloats[uiFloat])
                abort();
            ++uiFloat;
        }
        else
        {
            if (poType->m_iDecimalBits == 0 && oCheck.iReadInt(iType) != oInts[uiInt])
                abort();
            ++uiInt;
        }
    }
    return 0;
}
