// Image files read from memory (DDS, BMP, TGA, PNG) into levels of pixel data in Direct3D layout:
// what D3DX's texture loaders fill textures from. Every count, size and offset in a file is checked
// against the bytes that are there.
#pragma once
#include "platform/d3d9/D3DX9.h"
#include <vector>

// One level of one face (a volume level holds its slices one after the other). Rows top-down,
// packed at D3D9_fn_uiRowPitch of the format.
struct D3DX_SLevel {
    ui32x m_uiWidth = 0, m_uiHeight = 0, m_uiDepth = 1;
    std::vector<ui8x> m_oData;
};

struct D3DX_SImage {
    D3DXIMAGE_INFO m_oInfo = {};  // as the file describes itself
    D3DFORMAT m_eFormat = D3DFMT_UNKNOWN; // of the data below: palettes and 24-bit pixels come expanded
    ui32x m_uiFaces = 1, m_uiLevels = 1;
    std::vector<D3DX_SLevel> m_oLevels; // face * levels + level
};

// D3D_OK or D3DXERR_INVALIDDATA.
HRESULT D3DX_fn_hReadImage(const void *_pData, size_t _uiSize, D3DX_SImage &_roImage);
// Texels of a compressed format from RGBA floats (blocks of 4x4, edges repeated).
bool D3DX_fn_bEncodeBlocks(D3DFORMAT _eFormat, const f32x *_pRgba, ui32x _uiWidth, ui32x _uiHeight, ui8x *_pDst,
                           ui32x _uiPitch);
// The DDS pixel-format block (size, flags, four-cc, bits, R, G, B, A masks) of a format; false
// for formats DDS files cannot name (depth, palettes).
bool D3DX_fn_bDdsPixelFormat(D3DFORMAT _eFormat, ui32x _a_uiPf[8]);
// A rectangle of a surface (all of it when null) as 8-bit B, G, R, A per pixel, rows top-down.
HRESULT D3DX_fn_hReadSurfaceBgra(IDirect3DSurface9 *_poSurface, const RECT *_poRect, std::vector<ui8x> &_roBgra, ui32x &_ruiWidth,
                                 ui32x &_ruiHeight);
