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
