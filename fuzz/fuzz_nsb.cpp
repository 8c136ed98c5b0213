// Fuzz target: binary shader files read from memory. A file that is refused leaves nothing
// behind; one that loads describes itself, chooses among its implementations for two machines
// and writes back a file that reads again.
#include "engine/binaryshader/NSBShader.h"
#include "engine/main/NiMemStream.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 20))
        return 0;
    NSBShaderPtr spShader = new NSBShader;
    NiMemStream kIn(_pData, ui32x(_uiSize));
    if (!spShader->LoadBinary(kIn))
        return 0;
    NiShaderDesc *pkDesc = spShader->GetShaderDesc();
    for (ui32x ui = 0; pkDesc && ui < pkDesc->GetAttributeCount(); ui++)
        pkDesc->GetAttribute(pkDesc->GetAttributeAt(ui)->GetName());
    NSBShader::Hardware kModern;
    kModern.m_uiMaxPS = kModern.m_uiCurrentPS = 0xFFFF0300;
    kModern.m_uiMaxVS = kModern.m_uiCurrentVS = 0xFFFE0300;
    NSBShader::Hardware kSoftware;
    kSoftware.m_uiMaxPS = kSoftware.m_uiCurrentPS = 0xFFFF0200;
    kSoftware.m_uiMaxVS = kSoftware.m_uiCurrentVS = 0xFFFE0000;
    kSoftware.m_bSoftwareVP = true;
    spShader->GetBestImplementation(kModern);
    spShader->GetBestImplementation(kSoftware);
    NiMemStream kOut;
    if (spShader->SaveBinary(kOut))
    {
        NSBShaderPtr spAgain = new NSBShader;
        NiMemStream kBack(kOut.GetBuffer(), kOut.GetSize());
        if (!spAgain->LoadBinary(kBack))
            __builtin_trap();
    }
    return 0;
}
