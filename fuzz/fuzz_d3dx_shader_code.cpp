// Fuzz target: compiled shader code (.vso/.pso files) from arbitrary bytes: the constant table
// read from it with every description asked for, and the device creating vertex and pixel shaders
// from it through the stand-in's linker. An end token follows the bytes, as a file reader ensures.
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/d3d9/D3D9_Test.h"
#include "platform/d3d9/D3DX9.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
IDirect3DDevice9 *s_fn_poDevice()
{
    static IDirect3DDevice9 *s_poDevice = [] {
        D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
        IDirect3D9 *poD3D = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS o = {};
        o.BackBufferWidth = o.BackBufferHeight = 4;
        o.BackBufferFormat = D3DFMT_A8R8G8B8;
        o.SwapEffect = D3DSWAPEFFECT_DISCARD;
        o.Windowed = TRUE;
        IDirect3DDevice9 *poDevice = nullptr;
        poD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &o, &poDevice);
        poD3D->Release();
        return poDevice;
    }();
    return s_poDevice;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    std::vector<DWORD> oTokens((_uiSize + 3) / 4 + 1, 0);
    std::memcpy(oTokens.data(), _pData, _uiSize);
    oTokens.back() = 0x0000FFFF;
    ID3DXConstantTable *poTable = nullptr;
    if (SUCCEEDED(D3DXGetShaderConstantTable(oTokens.data(), &poTable))) {
        D3DXCONSTANTTABLE_DESC oDesc;
        poTable->GetDesc(&oDesc);
        for (UINT i = 0; i < oDesc.Constants; ++i) {
            D3DXCONSTANT_DESC oConstant;
            UINT uiCount = 1;
            poTable->GetConstantDesc(poTable->GetConstant(nullptr, i), &oConstant, &uiCount);
        }
        poTable->Release();
    }
    if (IDirect3DDevice9 *poDevice = s_fn_poDevice()) {
        IDirect3DVertexShader9 *poVertex = nullptr;
        IDirect3DPixelShader9 *poPixel = nullptr;
        if (SUCCEEDED(poDevice->CreateVertexShader(oTokens.data(), &poVertex)))
            poVertex->Release();
        if (SUCCEEDED(poDevice->CreatePixelShader(oTokens.data(), &poPixel)))
            poPixel->Release();
    }
    return 0;
}
