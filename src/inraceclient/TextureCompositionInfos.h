// The jersey layers' destination rectangles and blend flags, and the one compositing step that
// copies or alpha-blends a rectangle of one image into another of the same pixel format.
#pragma once
#include "engine/main/NiPixelData.h"

enum : i32x
{
    IRC2_NUM_JERSEY_LAYERS = 22
};

// A pixel's four 8-bit channels in the format's mask order (red, green, blue, alpha slots).
void fn_vSplitPixel(ui32x _uiPixel, const NiPixelLayout &_roFormat, ui8x _a4_ucChannels[4]);
ui32x fn_uiMakePixel(const NiPixelLayout &_roFormat, ui32x _uiC0, ui32x _uiC1, ui32x _uiC2, ui32x _uiC3);
// Blends _iCount 32-bit pixels of a source row over a destination row; the destination keeps its alpha.
void fn_vBlendRow(const ui8x *_pucSource, ui8x *_pucDestination, i32x _iCount, const NiPixelLayout &_roFormat);

class CTextureCompositionInfos
{
public:
    CTextureCompositionInfos();

    // 0, or -1 with nothing written and, when a buffer is given, the reason in it.
    i32x m_fn_iCompose(NiPixelData *_poSource, NiPixelData *_poDestination, i32x _iX, i32x _iY, i32x _iWidth, i32x _iHeight,
                       i32x _bBlend, i32x _iSourceX, i32x _iSourceY, char *_szError = nullptr, ui32x _uiErrorSize = 0);

    // The layers' rectangles (x, y, width, height) and blend flags.
    i32x m_a22_a4_iRect[IRC2_NUM_JERSEY_LAYERS][4];
    i32x m_a22_bBlend[IRC2_NUM_JERSEY_LAYERS];
};
