// Inside D3DX's shader support: the comments of a token stream (the constant table "CTAB" and the
// generated GLSL "GLSL"), and what the compiler, the constant table and the linker share.
#pragma once
#include "platform/d3d9/D3DX9.h"
#include <string>
#include <utility>
#include <vector>

#define D3DX_FOURCC_CTAB MAKEFOURCC('C', 'T', 'A', 'B')
#define D3DX_FOURCC_GLSL MAKEFOURCC('G', 'L', 'S', 'L')

// Tokens up to and including the end token; 0 when none comes within 64K tokens.
size_t D3DX_fn_uiTokenCount(const DWORD *_pTokens);
// The payload (after its FourCC) of the first of the comments following the version token that
// carries the FourCC; every comment length is checked against the stream.
bool D3DX_fn_bFindComment(const DWORD *_pTokens, size_t _uiCount, DWORD _dwFourCc, const ui8x *&_rpData,
                          size_t &_ruiBytes);

// A constant as the table lists it.
struct D3DX_SConstant {
    std::string m_oName;
    D3DXREGISTER_SET m_eSet = D3DXRS_FLOAT4;
    ui32x m_uiIndex = 0, m_uiCount = 0;
    D3DXPARAMETER_CLASS m_eClass = D3DXPC_VECTOR;
    D3DXPARAMETER_TYPE m_eType = D3DXPT_FLOAT;
    ui32x m_uiRows = 1, m_uiColumns = 4, m_uiElements = 1;
};
// The CTAB comment's payload (FourCC included), in D3DXSHADER_CONSTANTTABLE layout.
std::vector<DWORD> D3DX_fn_oWriteCtab(const char *_szCreator, DWORD _dwVersion, const char *_szTarget,
                                      const std::vector<D3DX_SConstant> &_roConstants);

// The generated GLSL of one stage: float registers the program reads (vs_c / ps_c) and sampler units.
struct D3DX_SGlsl {
    std::string m_oSource;
    ui32x m_uiFloatRegisters = 0;
    std::vector<std::pair<std::string, ui32x>> m_oSamplers;
};
std::vector<DWORD> D3DX_fn_oWriteGlsl(const D3DX_SGlsl &_roGlsl);
bool D3DX_fn_bReadGlsl(const DWORD *_pTokens, size_t _uiCount, D3DX_SGlsl &_roGlsl);

// Instruction tokens of the assembler's subset to GLSL; false with the reason otherwise. A complete
// program (what a device accepts) writes its result: oPos, oC0, or r0 in ps_1_x.
bool D3DX_fn_bTranslate(const DWORD *_pTokens, size_t _uiCount, D3DX_SGlsl &_roGlsl, std::string &_roError,
                        bool _bComplete = true);

// An ID3DXBuffer holding a copy of the bytes.
ID3DXBuffer *D3DX_fn_poNewBuffer(const void *_pData, size_t _uiBytes);
