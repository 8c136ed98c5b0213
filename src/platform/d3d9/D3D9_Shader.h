// The door through which programmable shaders plug into the device: the shader layer installs a
// linker that accepts token streams and turns shader pairs into GL programs.
#pragma once
#include "platform/d3d9/D3D9.h"
#include <cstddef>
#include <vector>

struct D3D9_SConstants {
    const f32x *m_pVsFloat; ui32x m_uiVsFloat;
    const i32x *m_pVsInt; ui32x m_uiVsInt;
    const BOOL *m_pVsBool; ui32x m_uiVsBool;
    const f32x *m_pPsFloat; ui32x m_uiPsFloat;
    const i32x *m_pPsInt; ui32x m_uiPsInt;
    const BOOL *m_pPsBool; ui32x m_uiPsBool;
};

struct D3D9_SFixedKey;

class D3D9_IShaderLinker {
public:
    virtual ~D3D9_IShaderLinker() = default;
    // At creation: false refuses the shader (D3DERR_INVALIDCALL). The stream holds the version
    // token first and the end token (0x0000FFFF) last.
    virtual bool m_fn_bAccept(const DWORD *_pTokens, size_t _uiCount, bool _bVertex) = 0;
    // At a draw: the GL program for the pair (a null shader means the fixed-function side, whose
    // state key comes along; D3D9_fn_vGenerateFixedFunction makes its sources), with
    // vertex inputs at the device's attribute locations and samplers at units 0..15; 0 refuses the draw.
    // Surfaces keep Direct3D's rows, so the program turns Direct3D clip space into GL's itself:
    // y mirrored, x and y moved by half a pixel (x + w / width, -y + w / height) and depth
    // 0..1 made -1..1. The device sets `uniform vec4 d3d9_Viewport` (X, Y, width, height) when the
    // program declares it.
    virtual ui32x m_fn_uiProgram(IDirect3DVertexShader9 *_poVertex, IDirect3DPixelShader9 *_poPixel,
                                 const std::vector<D3DVERTEXELEMENT9> &_roInputs, const D3D9_SFixedKey *_poFixed) = 0;
    // Called with the program bound, just before the draw.
    virtual void m_fn_vUpload(ui32x _uiProgram, const D3D9_SConstants &_roConstants) = 0;
    // The device is going away (its GL context current): what was made for it is deleted.
    virtual void m_fn_vDeviceGone(IDirect3DDevice9 *) {}
};

// Vertex input locations per declaration usage (usage index 0 unless noted).
enum {
    D3D9_LOCATION_POSITION = 0, D3D9_LOCATION_BLENDWEIGHT = 1, D3D9_LOCATION_BLENDINDICES = 2, D3D9_LOCATION_NORMAL = 3,
    D3D9_LOCATION_PSIZE = 4, D3D9_LOCATION_COLOR0 = 5, D3D9_LOCATION_COLOR1 = 6, D3D9_LOCATION_TEXCOORD0 = 7, // ..14
    D3D9_LOCATION_TANGENT = 15
};

// Installs the linker (null removes it); without one, creating a shader fails.
void D3D9_fn_vSetShaderLinker(D3D9_IShaderLinker *_poLinker);
D3D9_IShaderLinker *D3D9_fn_poShaderLinker();
// The token stream a shader was created from (for the linker).
const std::vector<DWORD> *D3D9_fn_poShaderTokens(IUnknown *_poShader);
