// Messages: argument list handling and the little-endian wire form.
#include "net/Net_Bytes.h"
#include "net/Net_Message.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <cstring>

Net_CMessage::Net_CMessage() : m_uiArgCount(0)
{
}

void Net_CMessage::Set_ArgCount(ui32x _uiCount)
{
    ZV_ASSERT(_uiCount < NET_MAX_ARGS, fn_szFormat("NET_MAX_ARGS is too small (%d:%d)", i32x(_uiCount), i32x(NET_MAX_ARGS)));
    m_uiArgCount = ui8x(_uiCount > 255 ? 255 : _uiCount);
}

Net_CArgument &Net_CMessage::Get_Arg(i32x _iIndex)
{
    if (_iIndex < 0 || _iIndex >= NET_MAX_ARGS)
    {
        ZV_ASSERT(false, "ERROR: OUT OF ARRAY BOUND !");
        return m_a32_oArgs[NET_MAX_ARGS - 1];
    }
    return m_a32_oArgs[_iIndex];
}

const Net_CArgument &Net_CMessage::Get_Arg(i32x _iIndex) const
{
    return const_cast<Net_CMessage *>(this)->Get_Arg(_iIndex);
}

void Net_CMessage::Add_i32Value(i32x _iValue)
{
    Set_ArgCount(m_uiArgCount + 1u);
    Get_Arg(m_uiArgCount - 1).Set_i32Value(_iValue);
}

void Net_CMessage::Add_f32Value(f32x _fValue)
{
    Set_ArgCount(m_uiArgCount + 1u);
    Get_Arg(m_uiArgCount - 1).Set_f32Value(_fValue);
}

void Net_CMessage::Add_szValue(const char *_szText)
{
    Set_ArgCount(m_uiArgCount + 1u);
    Get_Arg(m_uiArgCount - 1).Set_szValue(_szText);
}

const char *Net_CMessage::m_fn_szName() const
{
    return m_a32_oArgs[0].m_fn_szPeekText();
}

ui32x Net_CMessage::Serialize(ui8x *_pBuffer, ui32x _uiSize) const
{
    ZV_ASSERT(m_uiArgCount < NET_MAX_ARGS, "This message have way too much arguments!!!!");
    if (!_pBuffer)
        return 0;
    if (_uiSize > 2)
        fn_vPut16(_pBuffer, 0);
    // More than 31 arguments would repeat the last slot on the wire and make the receiver
    // drop the connection: nothing is sent instead, and the length field says so.
    if (m_uiArgCount >= NET_MAX_ARGS)
        return 0;
    ui32x uiLength = 2;
    // Each piece is written only while it stays strictly inside the buffer.
    auto fn_vPiece = [&](const void *_pBytes, ui32x _uiCount) {
        if (uiLength + _uiCount < _uiSize)
            memcpy(_pBuffer + uiLength, _pBytes, _uiCount);
        uiLength += _uiCount;
    };
    for (i32x i = 0; i < i32x(m_uiArgCount); ++i)
    {
        const Net_CArgument &roArg = m_a32_oArgs[i];
        ui8x uiTag = roArg.m_eType;
        ui8x a4_uiWord[4];
        switch (uiTag)
        {
        case eNoType:
            Log::m_fn_poSetLocation(__LINE__, __FILE__);
            if (i == 0)
                Log::m_fn_poPrint("sending uninitialized arg 0\n");
            else
                Log::m_fn_poPrint("sending uninitialized arg %d in %s\n", i, m_fn_szName());
            fn_vPiece(&uiTag, 1);
            fn_vPut32(a4_uiWord, 0);
            fn_vPiece(a4_uiWord, 4);
            break;
        case szt:
        {
            const char *szText = roArg.m_fn_szPeekText();
            size_t uiCount = strlen(szText) + 1;
            // The count field is 16 bits: a longer text cannot be described.
            if (uiCount > 0xFFFF)
                return 0;
            ui8x a2_uiCount[2];
            fn_vPut16(a2_uiCount, ui32x(uiCount));
            fn_vPiece(&uiTag, 1);
            fn_vPiece(a2_uiCount, 2);
            fn_vPiece(szText, ui32x(uiCount));
            break;
        }
        case i32t:
        case f32t:
        case dynamict:
            fn_vPiece(&uiTag, 1);
            fn_vPut32(a4_uiWord, ui32x(roArg.m_i32Value));
            fn_vPiece(a4_uiWord, 4);
            break;
        default:
            Log::m_fn_poSetLocation(__LINE__, __FILE__);
            if (i == 0)
                Log::m_fn_poPrint("unrecognized argument 0 \n");
            else
                Log::m_fn_poPrint("unrecognized argument %d in %s \n", i, m_fn_szName());
            return 0;
        }
        if (uiLength > 0xFFFF)
            break; // cannot fit the 16-bit length; refused below
    }
    ZV_ASSERT((uiLength < NET_MSGSIZEMAX) && (uiLength < _uiSize),
              fn_szFormat("FUCK!!! The message is way too big!!!! (%s)\n", m_fn_szName()));
    // A length that the 16-bit field cannot hold would wrap on the wire.
    if (uiLength >= _uiSize || uiLength > 0xFFFF)
        uiLength = 0;
    if (_uiSize >= 2)
        fn_vPut16(_pBuffer, uiLength);
    return uiLength;
}

bool Net_CMessage::Deserialize(const ui8x *_pBuffer, ui32x _uiSize)
{
    m_uiArgCount = 0;
    if (!_pBuffer || _uiSize < 2)
        return false;
    ui32x uiLength = fn_uiGet16(_pBuffer);
    if (uiLength != (_uiSize & 0xFFFF) || uiLength < 2)
        return false;
    // From here on nothing is read beyond uiLength, which is at most _uiSize.
    i32x iRemaining = i32x(uiLength) - 2;
    const ui8x *pCursor = _pBuffer + 2;
    while (iRemaining > 0)
    {
        if (m_uiArgCount >= NET_MAX_ARGS - 1)
            return false; // a 32nd argument has no slot
        i32x iIndex = m_uiArgCount;
        Net_CArgument &roArg = m_a32_oArgs[iIndex];
        roArg.Reset();
        ui8x uiTag = *pCursor++;
        iRemaining -= 1;
        switch (uiTag)
        {
        case eNoType:
            if (iRemaining < 4)
                return false; // a value cut by the declared length: the message is broken
            roArg.Set_i32Value(0);
            pCursor += 4;
            iRemaining -= 4;
            Log::m_fn_poSetLocation(__LINE__, __FILE__);
            if (iIndex == 0)
                Log::m_fn_poPrint("receiving uninitialized arg 0\n");
            else
                Log::m_fn_poPrint("receiving uninitialized arg %d in %s\n", iIndex, m_fn_szName());
            break;
        case szt:
        {
            if (iRemaining < 2)
                return false;
            i32x iCount = i32x(fn_uiGet16(pCursor));
            pCursor += 2;
            iRemaining -= 2;
            // A zero count has no terminating byte: refused like any other bad string.
            if (iCount < 1 || iCount > iRemaining)
                return false;
            if (pCursor[iCount - 1] != 0)
            {
                ZV_ASSERT(pCursor[iCount - 1] == 0, "invalid string");
                return false;
            }
            roArg.Set_szValue(reinterpret_cast<const char *>(pCursor));
            pCursor += iCount;
            iRemaining -= iCount;
            break;
        }
        case i32t:
        case f32t:
        case dynamict:
            // A value cut by the declared length would be read from past the message (or
            // made up): the message is broken.
            if (iRemaining < 4)
                return false;
            roArg.m_i32Value = i32x(fn_uiGet32(pCursor));
            roArg.m_eType = uiTag;
            pCursor += 4;
            iRemaining -= 4;
            break;
        default:
            Log::m_fn_poSetLocation(__LINE__, __FILE__);
            if (iIndex == 0)
                Log::m_fn_poPrint("receiving unrecognized arg 0\n");
            else
                Log::m_fn_poPrint("receiving unrecognized arg %d in %s\n", iIndex, m_fn_szName());
            return false;
        }
        m_uiArgCount++;
    }
    return true;
}
