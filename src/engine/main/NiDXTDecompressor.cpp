// NiDXTDecompressor: block by block; partial blocks at the edges copy only the pixels inside.
#include "engine/main/NiDXTDecompressor.h"
#include <cstring>

// Expands block-compressed texture levels into RGBA32, one 4x4 block at a time. Decompress checks
// the source and allocates the result, then walks the blocks of each mipmap level in row order.
// DecodeColorBlock fills in all four channels of a block, and for DXT3 and DXT5 the alpha is then
// overwritten from the first 8 bytes of that block. The constructor fills the only state, a table
// that decoding just reads.
NiDXTDecompressor::NiDXTDecompressor()
{
    for (ui32x i = 0; i < 256; i++)
    {
        // A factor of 17 maps 0..15 exactly onto 0..255. The low nibble belongs to the left pixel
        // of a pair: byte 0x2F gives 255, then 34.
        m_aaucAlpha4[i][0] = ui8x((i & 0xF) * 17);
        m_aaucAlpha4[i][1] = ui8x((i >> 4) * 17);
    }
}

void NiDXTDecompressor::DecodeColorBlock(const ui8x *_pucBlock, bool _bDXT1, ui8x _aaucOut[16][4]) const
{
    ui32x uiC0 = ui32x(_pucBlock[0] | _pucBlock[1] << 8), uiC1 = ui32x(_pucBlock[2] | _pucBlock[3] << 8);
    ui32x aauiColor[4][4];
    auto fn_vExpand = [](ui32x _uiColor, ui32x *_puiOut) {
        // Shifting alone fills the low bits with zero, so 31 becomes 248 and a green of 63 becomes
        // 252.
        _puiOut[0] = (_uiColor >> 11 & 0x1F) << 3;
        _puiOut[1] = (_uiColor >> 5 & 0x3F) << 2;
        _puiOut[2] = (_uiColor & 0x1F) << 3;
        _puiOut[3] = 255;
    };
    fn_vExpand(uiC0, aauiColor[0]);
    fn_vExpand(uiC1, aauiColor[1]);
    // DXT3 and DXT5 blocks use four colours whatever the order. DXT1 picks the mode by comparing
    // the packed words, so equal words give the three-colour form.
    bool bFour = !_bDXT1 || uiC0 > uiC1;
    for (ui32x c = 0; c < 3; c++)
    {
        if (bFour)
        {
            // The division truncates: ends of 248 and 0 give 165 and 82.
            aauiColor[2][c] = (2 * aauiColor[0][c] + aauiColor[1][c]) / 3;
            aauiColor[3][c] = (aauiColor[0][c] + 2 * aauiColor[1][c]) / 3;
        }
        else
        {
            aauiColor[2][c] = aauiColor[3][c] = (aauiColor[0][c] + aauiColor[1][c]) / 2;
        }
    }
    aauiColor[2][3] = 255;
    aauiColor[3][3] = bFour ? 255 : 0;
    // Two bits per pixel, lowest bits first. A first index byte of 0xE4 gives the top row indices
    // 0, 1, 2, 3.
    ui32x uiIndices = ui32x(_pucBlock[4]) | ui32x(_pucBlock[5]) << 8 | ui32x(_pucBlock[6]) << 16 | ui32x(_pucBlock[7]) << 24;
    for (ui32x i = 0; i < 16; i++)
    {
        const ui32x *puiColor = aauiColor[(uiIndices >> (2 * i)) & 3];
        for (ui32x c = 0; c < 4; c++)
            _aaucOut[i][c] = ui8x(puiColor[c]);
    }
}

NiPixelDataPtr NiDXTDecompressor::Decompress(const NiPixelData *_pkSource) const
{
    if (!_pkSource || !_pkSource->GetPixelFormat().IsCompressed())
        return nullptr;
    ui32x uiFormat = _pkSource->GetPixelFormat().GetFormat();
    ui32x uiLevels = _pkSource->GetNumMipmapLevels();
    // Asks about the expanded RGBA32 size, before anything is allocated.
    if (!NiPixelData::FitsCap(NiPixelLayout::RGBA32, _pkSource->GetWidth(), _pkSource->GetHeight(), uiLevels))
        return nullptr;
    NiPixelDataPtr spDest = new NiPixelData(_pkSource->GetWidth(), _pkSource->GetHeight(), NiPixelLayout::RGBA32, uiLevels);
    if (spDest->GetNumMipmapLevels() != uiLevels)
        return nullptr;
    ui32x uiBlockBytes = uiFormat == NiPixelLayout::FORMAT_DXT1 ? 8 : 16;
    for (ui32x uiLevel = 0; uiLevel < uiLevels; uiLevel++)
    {
        ui32x uiWidth = _pkSource->GetWidth(uiLevel), uiHeight = _pkSource->GetHeight(uiLevel);
        const ui8x *pucSrc = _pkSource->GetPixels(uiLevel);
        ui8x *pucDst = spDest->GetPixels(uiLevel);
        // Rounds up, so a width of 5 needs 2 blocks and a 1x1 level still takes a whole one.
        ui32x uiBlocksX = (uiWidth + 3) / 4, uiBlocksY = (uiHeight + 3) / 4;
        // Stored levels of the original may be shorter than the blocks they should hold.
        if (ui64x(uiBlocksX) * uiBlocksY * uiBlockBytes > _pkSource->GetSizeInBytes(uiLevel))
            return nullptr;
        for (ui32x by = 0; by < uiBlocksY; by++)
        {
            for (ui32x bx = 0; bx < uiBlocksX; bx++, pucSrc += uiBlockBytes)
            {
                ui8x aaucPixels[16][4];
                // In 16-byte blocks the alpha half comes first.
                const ui8x *pucColor = uiBlockBytes == 16 ? pucSrc + 8 : pucSrc;
                DecodeColorBlock(pucColor, uiFormat == NiPixelLayout::FORMAT_DXT1, aaucPixels);
                if (uiFormat == NiPixelLayout::FORMAT_DXT3)
                {
                    for (ui32x i = 0; i < 8; i++)
                    {
                        aaucPixels[2 * i][3] = m_aaucAlpha4[pucSrc[i]][0];
                        aaucPixels[2 * i + 1][3] = m_aaucAlpha4[pucSrc[i]][1];
                    }
                }
                else if (uiFormat == NiPixelLayout::FORMAT_DXT5)
                {
                    ui32x uiA0 = pucSrc[0], uiA1 = pucSrc[1];
                    ui32x auiAlpha[8] = {uiA0, uiA1};
                    if (uiA0 > uiA1)
                    {
                        // Ends of 210 and 0 give 180, 150, 120, 90, 60 and 30.
                        for (ui32x i = 1; i < 7; i++)
                            auiAlpha[i + 1] = ((7 - i) * uiA0 + i * uiA1) / 7;
                    }
                    else
                    {
                        for (ui32x i = 1; i < 5; i++)
                            auiAlpha[i + 1] = ((5 - i) * uiA0 + i * uiA1) / 5;
                        auiAlpha[6] = 0;
                        auiAlpha[7] = 255;
                    }
                    // The 3-bit indices cross byte borders (pixel 2 uses bits 6 to 8), so all 48
                    // bits are gathered first.
                    ui64x ulBits = 0;
                    for (ui32x i = 0; i < 6; i++)
                        ulBits |= ui64x(pucSrc[2 + i]) << (8 * i);
                    for (ui32x i = 0; i < 16; i++)
                        aaucPixels[i][3] = ui8x(auiAlpha[(ulBits >> (3 * i)) & 7]);
                }
                for (ui32x py = 0; py < 4; py++)
                {
                    ui32x y = by * 4 + py;
                    if (y >= uiHeight)
                        break;
                    for (ui32x px = 0; px < 4; px++)
                    {
                        ui32x x = bx * 4 + px;
                        if (x >= uiWidth)
                            break;
                        std::memcpy(pucDst + (size_t(y) * uiWidth + x) * 4, aaucPixels[py * 4 + px], 4);
                    }
                }
            }
        }
    }
    return spDest;
}
