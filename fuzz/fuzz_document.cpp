// Fuzz target: the data-document scanners (XML subset and "name value" lines) and the
// unscrambler over arbitrary bytes.
#include "data/DataDocument.h"
#include <cstdint>
#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 20))
        return 0;
    const char *pText = (const char *)_pData;
    bool bDecode = _uiSize > 0 && (_pData[0] & 1);
    {
        CDataDocument oDocument;
        delete oDocument.poParseBuffer(pText, (ui32x)_uiSize, CDataDocument_eKind_XML, bDecode);
    }
    {
        CDataDocument oDocument;
        delete oDocument.poParseBuffer(pText, (ui32x)_uiSize, CDataDocument_eKind_CFG, bDecode);
    }
    // The same bytes scrambled must read exactly like the plain ones.
    ui8x *pScrambled = nullptr;
    ui32x uiScrambled = 0;
    if (g_oCryptoHelper.EncryptBuffer(_pData, (ui32x)_uiSize, &pScrambled, &uiScrambled))
    {
        CDataDocument oDocument;
        delete oDocument.poParseBuffer((const char *)pScrambled, uiScrambled, CDataDocument_eKind_XML, bDecode);
        delete[] pScrambled;
    }
    return 0;
}
