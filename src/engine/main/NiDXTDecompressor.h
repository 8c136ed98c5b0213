// NiDXTDecompressor: DXT1, DXT3 and DXT5 pixel data into RGBA32 (S3TC block layouts).
#pragma once
#include "engine/main/NiPixelData.h"

class NiDXTDecompressor
{
public:
    // Builds the table expanding pairs of 4-bit alphas to bytes.
    NiDXTDecompressor();
    // New RGBA32 pixel data of the same size and levels; null for any other format.
    NiPixelDataPtr Decompress(const NiPixelData *_pkSource) const;

private:
    void DecodeColorBlock(const ui8x *_pucBlock, bool _bDXT1, ui8x _aaucOut[16][4]) const;

    ui8x m_aaucAlpha4[256][2];
};
