// blocgen's pictures: tileable noise, and the DDS, BMP and TGA files the loaders read. DXT
// blocks come from the platform's shared encoder. Only integer and plain float arithmetic is
// used, so every compiler writes the same bytes.
#include "tools/blocgen/BG_Blocs.h"
#include "platform/Plat_DXTEncoder.h"
#include <algorithm>

namespace
{
// Overwrites four bytes, lowest first, whatever the machine's byte order: 124 becomes 7C 00 00 00.
// The string must already reach _uiAt + 3.
void fn_vPut32(std::string &_roOut, size_t _uiAt, ui32x _uiValue)
{
    for (ui32x i = 0; i < 4; i++)
        _roOut[_uiAt + i] = char(ui8x(_uiValue >> (8 * i)));
}

// Grows the string, unlike fn_vPut32, and keeps only the low 16 bits: 65536 would be written as 0.
void fn_vAppend16(std::string &_roOut, ui32x _uiValue)
{
    _roOut.push_back(char(ui8x(_uiValue)));
    _roOut.push_back(char(ui8x(_uiValue >> 8)));
}

// Half the size, each texel the mean of the four below it.
BG_SImage fn_oHalve(const BG_SImage &_roImage)
{
    // A side stops at 1 instead of reaching 0, so 64 by 1 becomes 32 by 1. An odd side rounds
    // down: 5 gives 2, and the last column is not read.
    BG_SImage oHalf(std::max(1u, _roImage.m_uiWidth / 2), std::max(1u, _roImage.m_uiHeight / 2));
    for (ui32x y = 0; y < oHalf.m_uiHeight; y++)
        for (ui32x x = 0; x < oHalf.m_uiWidth; x++)
        {
            ui32x a4_uiSum[4] = {0, 0, 0, 0};
            for (ui32x k = 0; k < 4; k++)
            {
                // Bit 0 of k steps across and bit 1 steps down. The clamp matters when a side is
                // already 1: the same row or column is then read twice and the mean still divides
                // by four.
                const ui32x uiX = std::min(2 * x + (k & 1), _roImage.m_uiWidth - 1);
                const ui32x uiY = std::min(2 * y + (k >> 1), _roImage.m_uiHeight - 1);
                const ui32x uiTexel = _roImage.m_fn_uiAt(uiX, uiY);
                for (ui32x c = 0; c < 4; c++)
                    a4_uiSum[c] += (uiTexel >> (8 * c)) & 0xFF;
            }
            ui32x uiTexel = 0;
            // Adding 2 rounds to nearest: a sum of 510 gives 128. The largest sum, 1020, gives
            // 255, so no channel spills into the next.
            for (ui32x c = 0; c < 4; c++)
                uiTexel |= ((a4_uiSum[c] + 2) / 4) << (8 * c);
            oHalf.m_fn_vSet(x, y, uiTexel);
        }
    return oHalf;
}
} // namespace

// Texels start at zero, which is black with zero alpha. The count is multiplied as size_t, so it
// does not wrap at 32 bits where size_t is wider.
BG_SImage::BG_SImage(ui32x _uiWidth, ui32x _uiHeight)
    : m_uiWidth(_uiWidth), m_uiHeight(_uiHeight), m_vecTexels(size_t(_uiWidth) * _uiHeight, 0u)
{
}

// Out of range channels are clamped, not wrapped: 300 becomes 255 and -5 becomes 0. Blue sits in
// the low byte, and the BMP and TGA writers rely on that when they take the three low bytes in
// turn.
ui32x BG_fn_uiArgb(i32x _iRed, i32x _iGreen, i32x _iBlue, i32x _iAlpha)
{
    auto fn_uiByte = [](i32x _i) { return ui32x(std::clamp(_i, 0, 255)); };
    return fn_uiByte(_iAlpha) << 24 | fn_uiByte(_iRed) << 16 | fn_uiByte(_iGreen) << 8 | fn_uiByte(_iBlue);
}

// A hash of seed and cell with no stored state, so the same cell gives the same value in any order
// of calls. Unsigned arithmetic lets the products wrap and negative coordinates through.
f32x BG_fn_fLatticeValue(ui32x _uiSeed, i32x _iX, i32x _iY)
{
    ui32x uiHash = _uiSeed * 0x9E3779B1u ^ ui32x(_iX) * 0x85EBCA77u ^ ui32x(_iY) * 0xC2B2AE3Du;
    uiHash ^= uiHash >> 15;
    uiHash *= 0x2C1B3C6Du;
    uiHash ^= uiHash >> 12;
    uiHash *= 0x297A2D39u;
    uiHash ^= uiHash >> 15;
    // Keeps the top 24 bits, which a float holds exactly, and scales them to 0 up to but not
    // including 1.
    return f32x(uiHash >> 8) * (1.0f / 16777216.0f);
}

f32x BG_fn_fTileNoise(ui32x _uiSeed, f32x _fU, f32x _fV, i32x _iCells)
{
    // Also guards the modulo below against a zero divisor.
    if (_iCells < 1)
        return 0.0f;
    const f32x fX = _fU * f32x(_iCells), fY = _fV * f32x(_iCells);
    i32x iX = i32x(fX), iY = i32x(fY);
    // The cast cuts towards zero, so -0.3 gives 0; this step makes it -1 and keeps the fraction
    // between 0 and 1.
    if (fX < f32x(iX))
        iX--;
    if (fY < f32x(iY))
        iY--;
    f32x fTx = fX - f32x(iX), fTy = fY - f32x(iY);
    // Smooths the fraction so the slope is zero at the cell edges and no creases show: 0.25
    // becomes 0.15625.
    fTx = fTx * fTx * (3.0f - 2.0f * fTx);
    fTy = fTy * fTy * (3.0f - 2.0f * fTy);
    // The lattice repeats every _iCells cells, so the picture tiles.
    auto fn_fAt = [&](i32x _iDx, i32x _iDy) {
        // The second modulo brings negatives into range: with 4 cells, -1 goes to 3, while 4 goes
        // to 0.
        return BG_fn_fLatticeValue(_uiSeed, ((iX + _iDx) % _iCells + _iCells) % _iCells,
                                   ((iY + _iDy) % _iCells + _iCells) % _iCells);
    };
    const f32x fTop = fn_fAt(0, 0) + (fn_fAt(1, 0) - fn_fAt(0, 0)) * fTx;
    const f32x fBottom = fn_fAt(0, 1) + (fn_fAt(1, 1) - fn_fAt(0, 1)) * fTx;
    return fTop + (fBottom - fTop) * fTy;
}

f32x BG_fn_fTileFractal(ui32x _uiSeed, f32x _fU, f32x _fV, i32x _iCells, i32x _iOctaves)
{
    f32x fSum = 0.0f, fWeight = 0.0f, fAmplitude = 1.0f;
    for (i32x o = 0; o < _iOctaves; o++)
    {
        // Each octave doubles the cells and halves the amplitude, so 4 cells run 4, 8, 16, 32.
        // Whole cell counts keep every octave tiling, and the seed step gives each its own
        // lattice.
        fSum += BG_fn_fTileNoise(_uiSeed + ui32x(o) * 101u, _fU, _fV, _iCells << o) * fAmplitude;
        fWeight += fAmplitude;
        fAmplitude *= 0.5f;
    }
    // Dividing by the summed weights, 1.875 for four octaves, keeps the range of the single noise.
    // No octaves gives 0.
    return fWeight > 0.0f ? fSum / fWeight : 0.0f;
}

std::string BG_fn_oDdsBytes(const BG_SImage &_roImage, BG_EDxt _eKind, bool _bMipmaps)
{
    const Plat_EDXTKind eKind = _eKind == BG_EDxt_Dxt5 ? PLAT_DXT5 : PLAT_DXT1;
    const ui32x uiBlockBytes = Plat_fn_uiDXTBlockBytes(eKind);
    std::vector<BG_SImage> vecLevels = {_roImage};
    // Each level is made from the one before it, down to 1 by 1: a 64 by 64 picture has 7 levels.
    while (_bMipmaps && (vecLevels.back().m_uiWidth > 1 || vecLevels.back().m_uiHeight > 1))
        vecLevels.push_back(fn_oHalve(vecLevels.back()));
    const ui32x uiLevels = ui32x(vecLevels.size());

    std::string oOut(128, '\0');
    oOut.replace(0, 4, "DDS ");
    // The header's own size leaves out the four magic bytes; together they fill the 128 bytes
    // before the first block.
    fn_vPut32(oOut, 4, 124);
    // Caps, height, width, pixel format and linear size; the mip count when there are levels.
    fn_vPut32(oOut, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000 | (uiLevels > 1 ? 0x20000u : 0u));
    fn_vPut32(oOut, 12, _roImage.m_uiHeight);
    fn_vPut32(oOut, 16, _roImage.m_uiWidth);
    // The size of the top level alone, in whole blocks: 64 by 64 in DXT1 is 16 * 16 * 8 = 2048.
    fn_vPut32(oOut, 20, ((_roImage.m_uiWidth + 3) / 4) * ((_roImage.m_uiHeight + 3) / 4) * uiBlockBytes);
    fn_vPut32(oOut, 28, uiLevels);
    fn_vPut32(oOut, 76, 32);
    fn_vPut32(oOut, 80, 0x4);
    fn_vPut32(oOut, 84, _eKind == BG_EDxt_Dxt5 ? 0x35545844u : 0x31545844u);
    fn_vPut32(oOut, 108, 0x1000 | (uiLevels > 1 ? 0x8u | 0x400000u : 0u));
    for (const BG_SImage &roLevel : vecLevels)
    {
        // Sides round up to whole blocks, so even the 1 by 1 level takes a full block.
        const size_t uiBytes = size_t((roLevel.m_uiWidth + 3) / 4) * ((roLevel.m_uiHeight + 3) / 4) * uiBlockBytes;
        std::string oBlocks(uiBytes, '\0');
        Plat_fn_vEncodeDXTImage(eKind, reinterpret_cast<const ui8x *>(roLevel.m_vecTexels.data()), 4 * roLevel.m_uiWidth,
                                roLevel.m_uiWidth, roLevel.m_uiHeight, reinterpret_cast<ui8x *>(oBlocks.data()));
        oOut += oBlocks;
    }
    return oOut;
}

std::string BG_fn_oBmpBytes(const BG_SImage &_roImage)
{
    // BMP rows are padded to a multiple of four bytes: 5 texels need 15 and take 16. The padding
    // stays zero from the string's fill.
    const ui32x uiRow = (_roImage.m_uiWidth * 3 + 3) & ~3u;
    const ui32x uiData = uiRow * _roImage.m_uiHeight;
    std::string oOut(54 + size_t(uiData), '\0');
    oOut[0] = 'B';
    oOut[1] = 'M';
    fn_vPut32(oOut, 2, 54 + uiData);
    fn_vPut32(oOut, 10, 54);
    fn_vPut32(oOut, 14, 40);
    fn_vPut32(oOut, 18, _roImage.m_uiWidth);
    fn_vPut32(oOut, 22, _roImage.m_uiHeight);
    oOut[26] = 1;
    oOut[28] = 24;
    fn_vPut32(oOut, 34, uiData);
    // Rows bottom-up, blue, green, red.
    for (ui32x y = 0; y < _roImage.m_uiHeight; y++)
        for (ui32x x = 0; x < _roImage.m_uiWidth; x++)
        {
            // The file's first row is the picture's last, hence the flip.
            const ui32x uiTexel = _roImage.m_fn_uiAt(x, _roImage.m_uiHeight - 1 - y);
            const size_t uiAt = 54 + size_t(y) * uiRow + 3 * size_t(x);
            for (ui32x c = 0; c < 3; c++)
                oOut[uiAt + c] = char(ui8x(uiTexel >> (8 * c)));
        }
    return oOut;
}

std::string BG_fn_oTgaBytes(const BG_SImage &_roImage)
{
    // Uncompressed true colour, 24 bits, rows top-down (descriptor bit 5).
    std::string oOut(12, '\0');
    oOut[2] = 2;
    fn_vAppend16(oOut, _roImage.m_uiWidth);
    fn_vAppend16(oOut, _roImage.m_uiHeight);
    oOut.push_back(char(24));
    oOut.push_back(char(0x20));
    // TGA rows have no padding, so the texels go out in one run. Alpha is dropped.
    for (ui32x uiTexel : _roImage.m_vecTexels)
        for (ui32x c = 0; c < 3; c++)
            oOut.push_back(char(ui8x(uiTexel >> (8 * c))));
    return oOut;
}
