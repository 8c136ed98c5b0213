// Fuzz target: the shader assembler over arbitrary source text; what it accepts is translated to
// GLSL again from its tokens, as the linker does.
#include "platform/d3d9/D3DX_Shader.h"
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    std::string oSource((const char *)_pData, _uiSize);
    ID3DXBuffer *poCode = nullptr, *poErrors = nullptr;
    if (SUCCEEDED(D3DXAssembleShader(oSource.c_str(), (UINT)oSource.size(), nullptr, nullptr, 0, &poCode, &poErrors))) {
        D3DX_SGlsl oGlsl;
        std::string oError;
        if (!D3DX_fn_bTranslate((const DWORD *)poCode->GetBufferPointer(), poCode->GetBufferSize() / 4, oGlsl, oError, false))
            __builtin_trap();
        poCode->Release();
    }
    if (poErrors)
        poErrors->Release();
    return 0;
}
