// The Direct3D 9 utility library (D3DX) calls the renderer makes, as our own stand-in: images from
// memory into 2D, cube and volume textures (DDS, BMP and TGA read here, PNG through libpng).
#pragma once
#include "platform/d3d9/D3D9.h"

#define MAKE_DDHRESULT(code) ((HRESULT)(0x88760000u | (ui32x)(code)))
#define D3DXERR_INVALIDDATA MAKE_DDHRESULT(2905)

#define D3DX_DEFAULT ((UINT)-1)
#define D3DX_DEFAULT_NONPOW2 ((UINT)-2)
#define D3DX_FROM_FILE ((UINT)-3)
#define D3DFMT_FROM_FILE ((D3DFORMAT)-3)

#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_DITHER (1 << 19)

enum D3DXIMAGE_FILEFORMAT : ui32x {
    D3DXIFF_BMP = 0, D3DXIFF_JPG = 1, D3DXIFF_TGA = 2, D3DXIFF_PNG = 3, D3DXIFF_DDS = 4, D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6, D3DXIFF_HDR = 7, D3DXIFF_PFM = 8
};

struct D3DXIMAGE_INFO {
    UINT Width, Height, Depth, MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

HRESULT D3DXGetImageInfoFromFileInMemory(const void *pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO *pSrcInfo);
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT SrcDataSize,
                                          IDirect3DTexture9 **ppTexture);
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO *pSrcInfo, PALETTEENTRY *pPalette,
                                            IDirect3DTexture9 **ppTexture);
HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT SrcDataSize,
                                              IDirect3DCubeTexture9 **ppCubeTexture);
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT SrcDataSize,
                                                UINT Size, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                                D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                                D3DXIMAGE_INFO *pSrcInfo, PALETTEENTRY *pPalette,
                                                IDirect3DCubeTexture9 **ppCubeTexture);
HRESULT D3DXCreateVolumeTextureFromFileInMemory(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT SrcDataSize,
                                                IDirect3DVolumeTexture9 **ppVolumeTexture);
HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT SrcDataSize,
                                                  UINT Width, UINT Height, UINT Depth, UINT MipLevels, DWORD Usage,
                                                  D3DFORMAT Format, D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                                  D3DCOLOR ColorKey, D3DXIMAGE_INFO *pSrcInfo,
                                                  PALETTEENTRY *pPalette, IDirect3DVolumeTexture9 **ppVolumeTexture);

// The file is found through the platform's path layer; D3DX's defaults as from memory.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9 *pDevice, const char *pSrcFile, IDirect3DTexture9 **ppTexture);
#define D3DXCreateTextureFromFile D3DXCreateTextureFromFileA
// An empty texture: Levels 0 asks for the whole chain down to 1 x 1; a format the device does not
// offer fails as CreateTexture does.
HRESULT D3DXCreateTexture(IDirect3DDevice9 *pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                          D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9 **ppTexture);
// Pixels in memory into a surface (whole surface when pDestRect is null, whole source when
// pSrcRect is null). Without scaling only: the two rectangles must have one size, whatever the
// filter. Source formats are those the stand-in decodes (no palettes); DXT destinations go
// through the encoder the DirectDraw stand-in uses. A colour key makes matching texels
// transparent black.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9 *pDestSurface, const PALETTEENTRY *pDestPalette,
                                  const RECT *pDestRect, const void *pSrcMemory, D3DFORMAT SrcFormat, UINT SrcPitch,
                                  const PALETTEENTRY *pSrcPalette, const RECT *pSrcRect, DWORD Filter,
                                  D3DCOLOR ColorKey);
// A rectangle of one surface into another (whole surfaces when the rectangles are null), through
// D3DXLoadSurfaceFromMemory: same sizes only. A render target is read back through system memory.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9 *pDestSurface, const PALETTEENTRY *pDestPalette, const RECT *pDestRect,
                                   IDirect3DSurface9 *pSrcSurface, const PALETTEENTRY *pSrcPalette, const RECT *pSrcRect,
                                   DWORD Filter, D3DCOLOR ColorKey);
// Rebuilds the levels below SrcLevel (D3DX_DEFAULT: 0) of a 2D texture, each from the one above
// by a box filter over 2 x 2 texels (edges clamped), whatever filter is asked. The chain is
// filtered in floating point from the source level and each level is encoded once, DXT levels
// through the shared block encoder. Cube and volume textures give D3DERR_INVALIDCALL.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9 *pBaseTexture, const PALETTEENTRY *pPalette, UINT SrcLevel, DWORD Filter);
// D3DXIFF_DDS writes a 2D or cube texture, every level, in its own format; formats a DDS file
// cannot name (depth) give D3DERR_INVALIDCALL. D3DXIFF_TGA (32-bit with alpha) and D3DXIFF_BMP
// (24-bit) write a 2D texture's top level. Palettes are not written; other formats are refused.
HRESULT D3DXSaveTextureToFileA(const char *pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                               IDirect3DBaseTexture9 *pSrcTexture, const PALETTEENTRY *pSrcPalette);
#define D3DXSaveTextureToFile D3DXSaveTextureToFileA
// A rectangle of a surface (all of it when null) as D3DXIFF_BMP or D3DXIFF_TGA; a render target
// is read back through system memory. A rectangle outside the surface gives D3DERR_INVALIDCALL.
HRESULT D3DXSaveSurfaceToFileA(const char *pDestFile, D3DXIMAGE_FILEFORMAT DestFormat, IDirect3DSurface9 *pSrcSurface,
                               const PALETTEENTRY *pSrcPalette, const RECT *pSrcRect);
#define D3DXSaveSurfaceToFile D3DXSaveSurfaceToFileA

// Bytes per vertex of a flexible-vertex-format code; 0 for a code no vertex can have.
UINT D3DXGetFVFVertexSize(DWORD FVF);

// ---- Shaders: HLSL compilation, constant tables and profiles ----
// Code is a Direct3D 9 token stream. Compiled HLSL holds the version token, a "CTAB" comment
// (the constant table) and a comment with the generated GLSL, then the end token.

struct D3DXVECTOR4 { FLOAT x, y, z, w; };
typedef D3DMATRIX D3DXMATRIX;
typedef const char *D3DXHANDLE;
struct D3DXMACRO { const char *Name; const char *Definition; };
struct ID3DXInclude;

#define D3DXSHADER_DEBUG (1 << 0)
#define D3DXSHADER_SKIPVALIDATION (1 << 1)
#define D3DXSHADER_SKIPOPTIMIZATION (1 << 2)
#define D3DXSHADER_PACKMATRIX_ROWMAJOR (1 << 3)
#define D3DXSHADER_PACKMATRIX_COLUMNMAJOR (1 << 4)

enum D3DXREGISTER_SET : ui32x { D3DXRS_BOOL = 0, D3DXRS_INT4 = 1, D3DXRS_FLOAT4 = 2, D3DXRS_SAMPLER = 3 };
enum D3DXPARAMETER_CLASS : ui32x {
    D3DXPC_SCALAR = 0, D3DXPC_VECTOR = 1, D3DXPC_MATRIX_ROWS = 2, D3DXPC_MATRIX_COLUMNS = 3, D3DXPC_OBJECT = 4,
    D3DXPC_STRUCT = 5
};
enum D3DXPARAMETER_TYPE : ui32x {
    D3DXPT_VOID = 0, D3DXPT_BOOL = 1, D3DXPT_INT = 2, D3DXPT_FLOAT = 3, D3DXPT_STRING = 4, D3DXPT_TEXTURE = 5,
    D3DXPT_SAMPLER = 10, D3DXPT_SAMPLER1D = 11, D3DXPT_SAMPLER2D = 12, D3DXPT_SAMPLER3D = 13, D3DXPT_SAMPLERCUBE = 14
};

struct D3DXCONSTANTTABLE_DESC { const char *Creator; DWORD Version; UINT Constants; };
struct D3DXCONSTANT_DESC {
    const char *Name;
    D3DXREGISTER_SET RegisterSet;
    UINT RegisterIndex, RegisterCount;
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    UINT Rows, Columns, Elements, StructMembers, Bytes;
    const void *DefaultValue;
};

struct ID3DXBuffer : IUnknown {
    virtual void *GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

struct ID3DXConstantTable : ID3DXBuffer {
    virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC *pDesc) = 0;
    virtual HRESULT GetConstantDesc(D3DXHANDLE hConstant, D3DXCONSTANT_DESC *pConstantDesc, UINT *pCount) = 0;
    virtual UINT GetSamplerIndex(D3DXHANDLE hConstant) = 0;
    virtual D3DXHANDLE GetConstant(D3DXHANDLE hConstant, UINT Index) = 0;
    virtual D3DXHANDLE GetConstantByName(D3DXHANDLE hConstant, const char *pName) = 0;
    virtual D3DXHANDLE GetConstantElement(D3DXHANDLE hConstant, UINT Index) = 0;
    virtual HRESULT SetDefaults(IDirect3DDevice9 *pDevice) = 0;
    virtual HRESULT SetValue(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const void *pData, UINT Bytes) = 0;
    virtual HRESULT SetBool(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, BOOL b) = 0;
    virtual HRESULT SetBoolArray(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const BOOL *pb, UINT Count) = 0;
    virtual HRESULT SetInt(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, INT n) = 0;
    virtual HRESULT SetIntArray(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const INT *pn, UINT Count) = 0;
    virtual HRESULT SetFloat(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, FLOAT f) = 0;
    virtual HRESULT SetFloatArray(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const FLOAT *pf, UINT Count) = 0;
    virtual HRESULT SetVector(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const D3DXVECTOR4 *pVector) = 0;
    virtual HRESULT SetVectorArray(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const D3DXVECTOR4 *pVector, UINT Count) = 0;
    virtual HRESULT SetMatrix(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const D3DXMATRIX *pMatrix) = 0;
    virtual HRESULT SetMatrixArray(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const D3DXMATRIX *pMatrix, UINT Count) = 0;
    virtual HRESULT SetMatrixTranspose(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const D3DXMATRIX *pMatrix) = 0;
    virtual HRESULT SetMatrixTransposeArray(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const D3DXMATRIX *pMatrix, UINT Count) = 0;
};

HRESULT D3DXCompileShader(const char *pSrcData, UINT SrcDataLen, const D3DXMACRO *pDefines, ID3DXInclude *pInclude,
                          const char *pFunctionName, const char *pProfile, DWORD Flags, ID3DXBuffer **ppShader,
                          ID3DXBuffer **ppErrorMsgs, ID3DXConstantTable **ppConstantTable);
// The file is found through the platform's path layer.
HRESULT D3DXCompileShaderFromFileA(const char *pSrcFile, const D3DXMACRO *pDefines, ID3DXInclude *pInclude,
                                   const char *pFunctionName, const char *pProfile, DWORD Flags, ID3DXBuffer **ppShader,
                                   ID3DXBuffer **ppErrorMsgs, ID3DXConstantTable **ppConstantTable);
#define D3DXCompileShaderFromFile D3DXCompileShaderFromFileA
// Assembly of the subset documented at the top of D3DX_Assembler.cpp; errors name the line.
HRESULT D3DXAssembleShader(const char *pSrcData, UINT SrcDataLen, const D3DXMACRO *pDefines, ID3DXInclude *pInclude,
                           DWORD Flags, ID3DXBuffer **ppShader, ID3DXBuffer **ppErrorMsgs);
HRESULT D3DXAssembleShaderFromFileA(const char *pSrcFile, const D3DXMACRO *pDefines, ID3DXInclude *pInclude,
                                    DWORD Flags, ID3DXBuffer **ppShader, ID3DXBuffer **ppErrorMsgs);
#define D3DXAssembleShaderFromFile D3DXAssembleShaderFromFileA
HRESULT D3DXGetShaderConstantTable(const DWORD *pFunction, ID3DXConstantTable **ppConstantTable);
// The highest profiles the device runs ("vs_3_0", "ps_2_0", ...); null on a fixed-function machine.
const char *D3DXGetVertexShaderProfile(IDirect3DDevice9 *pDevice);
const char *D3DXGetPixelShaderProfile(IDirect3DDevice9 *pDevice);
DWORD D3DXGetShaderVersion(const DWORD *pFunction);
HRESULT D3DXCreateBuffer(DWORD NumBytes, ID3DXBuffer **ppBuffer);

// The stand-in's shader linker (see D3D9_Shader.h): programs start by installing it with
// D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker()).
class D3D9_IShaderLinker;
D3D9_IShaderLinker *D3DX_fn_poShaderLinker();
