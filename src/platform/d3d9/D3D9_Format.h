// Pixel formats of the stand-in: sizes, and conversion of surface memory to and from RGBA floats
// (how textures reach OpenGL and how render targets come back).
#pragma once
#include "platform/d3d9/D3D9.h"
#include <vector>

struct D3D9_SFormatInfo {
    ui32x m_uiBits = 0;        // bits per pixel; 0 for unknown formats
    ui32x m_uiBlockBytes = 0;  // compressed formats: bytes per 4x4 block
    bool m_bDepth = false;
    bool m_bSigned = false;    // bump formats: channels in -1..1
    bool m_bFloat = false;     // wider than 8 bits per channel or floating point
};
D3D9_SFormatInfo D3D9_fn_oFormatInfo(D3DFORMAT _eFormat);
bool D3D9_fn_bIsCompressed(D3DFORMAT _eFormat);
// Bytes of one row of pixels (of one row of blocks for compressed formats).
ui32x D3D9_fn_uiRowPitch(D3DFORMAT _eFormat, ui32x _uiWidth);
// Rows of pixels, or of blocks for compressed formats.
ui32x D3D9_fn_uiRowCount(D3DFORMAT _eFormat, ui32x _uiHeight);

// Decodes a w x h image (rows top-down, pitch in bytes) into RGBA floats, 4 per pixel. Channels a
// format lacks read as Direct3D reads them (colour 0 or luminance, alpha 1).
void D3D9_fn_vDecode(D3DFORMAT _eFormat, const ui8x *_pSrc, ui32x _uiPitch, ui32x _uiWidth, ui32x _uiHeight,
                     f32x *_pRgba);
// Encodes RGBA floats into a format that can be a render target or an offscreen surface.
// False for formats it cannot write (compressed, depth).
bool D3D9_fn_bEncode(D3DFORMAT _eFormat, const f32x *_pRgba, ui32x _uiWidth, ui32x _uiHeight, ui8x *_pDst,
                     ui32x _uiPitch);
