// The DXT block encoder shared by the DirectDraw stand-in's compressing blit and the D3DX
// stand-in's loads into DXT surfaces: S3TC blocks of 4 x 4 texels, colours quantised to 5:6:5
// and expanded by shifting (the engine's decoder's rule), endpoints along the block's main axis.
#pragma once
#include "platform/Types.h"

enum Plat_EDXTKind : ui32x
{
    PLAT_DXT1 = 1,
    PLAT_DXT3 = 3,
    PLAT_DXT5 = 5,
};

// Bytes per block: 8 for DXT1, 16 for DXT3 and DXT5.
ui32x Plat_fn_uiDXTBlockBytes(Plat_EDXTKind _eKind);
// One block from 16 texels in rows of four, each red, green, blue, alpha. DXT1 switches to its
// three-colour mode when a texel's alpha is below 128, and those texels decode transparent.
void Plat_fn_vEncodeDXTBlock(Plat_EDXTKind _eKind, const ui8x _aaucTexels[16][4], ui8x *_pucOut);
// A whole image of 32-bit texels (blue in bits 0-7, green 8-15, red 16-23, alpha 24-31) with
// its row pitch in bytes; texels beyond the edges repeat the last row and column. The output
// holds ceil(w/4) x ceil(h/4) blocks row after row.
void Plat_fn_vEncodeDXTImage(Plat_EDXTKind _eKind, const ui8x *_pucPixels, ui32x _uiPitch, ui32x _uiWidth, ui32x _uiHeight, ui8x *_pucOut);
