// DXT1/3/5 block encoding: principal-axis endpoints, one least-squares refinement, indices
// chosen against the palette exactly as the decoder rebuilds it.
#include "platform/Plat_DXTEncoder.h"
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// Compresses pixels into DXT1, DXT3 or DXT5 blocks. The image function cuts the picture into 4 x 4
// texel groups, reorders each texel to red, green, blue, alpha and hands the group to the block
// function, which writes an alpha half where the kind has one and then a colour half. The colour
// path picks endpoints, quantises and orders them and chooses indices, then tries refined
// endpoints and keeps the set with the lower squared error. That error is measured on colours
// already expanded as the decoder would, so rounding loss counts.
ui32x Quantise(const f32x _afColour[3])
{
    auto Channel = [](f32x _f, i32x _iMax) {
        // One step of a 5-bit or 6-bit channel is worth 8 or 4 after Expand, hence the divisors.
        // Rounding can pass the top, as 255 / 8 = 31.9 gives 32, and the least-squares pass can
        // yield values outside 0 to 255, so the result is clamped.
        i32x i = i32x(std::lround(_f / (_iMax == 31 ? 8.0f : 4.0f)));
        return ui32x(i < 0 ? 0 : i > _iMax ? _iMax : i);
    };
    return Channel(_afColour[0], 31) << 11 | Channel(_afColour[1], 63) << 5 | Channel(_afColour[2], 31);
}

void Expand(ui32x _uiColour, i32x _aiOut[3])
{
    // The low bits stay zero, so full white, 0xFFFF, comes back as 248, 252, 248.
    _aiOut[0] = i32x((_uiColour >> 11 & 0x1F) << 3);
    _aiOut[1] = i32x((_uiColour >> 5 & 0x3F) << 2);
    _aiOut[2] = i32x((_uiColour & 0x1F) << 3);
}

// The four palette entries the decoder builds (entry 3 unused in three-colour mode).
void Palette(ui32x _uiC0, ui32x _uiC1, bool _bFour, i32x _aaiOut[4][3])
{
    Expand(_uiC0, _aaiOut[0]);
    Expand(_uiC1, _aaiOut[1]);
    for (ui32x c = 0; c < 3; c++)
    {
        if (_bFour)
        {
            // Integer division truncates: channels 248 and 0 give 165 and 82.
            _aaiOut[2][c] = (2 * _aaiOut[0][c] + _aaiOut[1][c]) / 3;
            _aaiOut[3][c] = (_aaiOut[0][c] + 2 * _aaiOut[1][c]) / 3;
        }
        else
        {
            _aaiOut[2][c] = _aaiOut[3][c] = (_aaiOut[0][c] + _aaiOut[1][c]) / 2;
        }
    }
}

i32x Distance(const i32x _aiA[3], const ui8x _aucB[4])
{
    i32x iSum = 0;
    for (ui32x c = 0; c < 3; c++)
    {
        i32x d = _aiA[c] - i32x(_aucB[c]);
        iSum += d * d;
    }
    return iSum;
}

// Indices for the palette and their total error.
i64x ChooseIndices(const ui8x _aaucTexels[16][4], const bool _abUse[16], ui32x _uiC0, ui32x _uiC1, bool _bFour, ui32x &_ruiIndices)
{
    i32x aaiPalette[4][3];
    Palette(_uiC0, _uiC1, _bFour, aaiPalette);
    const ui32x uiEntries = _bFour ? 4 : 3;
    i64x lError = 0;
    _ruiIndices = 0;
    for (ui32x i = 0; i < 16; i++)
    {
        if (!_abUse[i])
        {
            // Index 3 is the transparent entry of three-colour mode; the texel adds nothing to the
            // error, as its colour is not shown.
            _ruiIndices |= 3u << (2 * i);
            continue;
        }
        ui32x uiBest = 0;
        i32x iBest = Distance(aaiPalette[0], _aaucTexels[i]);
        for (ui32x e = 1; e < uiEntries; e++)
        {
            i32x iDistance = Distance(aaiPalette[e], _aaucTexels[i]);
            if (iDistance < iBest)
                iBest = iDistance, uiBest = e;
        }
        lError += iBest;
        _ruiIndices |= uiBest << (2 * i);
    }
    return lError;
}

// Endpoints along the main axis of the used texels' colours.
void Endpoints(const ui8x _aaucTexels[16][4], const bool _abUse[16], f32x _afLow[3], f32x _afHigh[3])
{
    f32x afMean[3] = {0, 0, 0};
    ui32x uiCount = 0;
    for (ui32x i = 0; i < 16; i++)
        if (_abUse[i])
        {
            for (ui32x c = 0; c < 3; c++)
                afMean[c] += _aaucTexels[i][c];
            uiCount++;
        }
    for (ui32x c = 0; c < 3; c++)
        afMean[c] /= f32x(uiCount ? uiCount : 1);
    // Upper triangle of the symmetric covariance matrix, in the order rr, rg, rb, gg, gb, bb.
    f32x afCov[6] = {0, 0, 0, 0, 0, 0};
    for (ui32x i = 0; i < 16; i++)
        if (_abUse[i])
        {
            f32x r = _aaucTexels[i][0] - afMean[0], g = _aaucTexels[i][1] - afMean[1], b = _aaucTexels[i][2] - afMean[2];
            afCov[0] += r * r, afCov[1] += r * g, afCov[2] += r * b, afCov[3] += g * g, afCov[4] += g * b, afCov[5] += b * b;
        }
    // Power iteration: repeated multiplication by the covariance matrix turns the vector towards
    // the direction of greatest spread. A block of one colour has a zero matrix, so the loop stops
    // at once and both endpoints fall on the mean.
    f32x afAxis[3] = {1.0f, 1.0f, 1.0f};
    for (ui32x uiStep = 0; uiStep < 8; uiStep++)
    {
        f32x afNext[3] = {afCov[0] * afAxis[0] + afCov[1] * afAxis[1] + afCov[2] * afAxis[2],
                          afCov[1] * afAxis[0] + afCov[3] * afAxis[1] + afCov[4] * afAxis[2],
                          afCov[2] * afAxis[0] + afCov[4] * afAxis[1] + afCov[5] * afAxis[2]};
        f32x fLength = std::sqrt(afNext[0] * afNext[0] + afNext[1] * afNext[1] + afNext[2] * afNext[2]);
        if (fLength < 1e-6f)
            break;
        for (ui32x c = 0; c < 3; c++)
            afAxis[c] = afNext[c] / fLength;
    }
    f32x fMin = 1e30f, fMax = -1e30f;
    for (ui32x i = 0; i < 16; i++)
        if (_abUse[i])
        {
            f32x fProjection = 0.0f;
            for (ui32x c = 0; c < 3; c++)
                fProjection += (_aaucTexels[i][c] - afMean[c]) * afAxis[c];
            fMin = fProjection < fMin ? fProjection : fMin;
            fMax = fProjection > fMax ? fProjection : fMax;
        }
    // No texel was used, so the range is still inverted; both endpoints become the mean, here
    // black.
    if (fMin > fMax)
        fMin = fMax = 0.0f;
    for (ui32x c = 0; c < 3; c++)
    {
        _afLow[c] = afMean[c] + afAxis[c] * fMin;
        _afHigh[c] = afMean[c] + afAxis[c] * fMax;
    }
}

void EncodeColour(const ui8x _aaucTexels[16][4], bool _bDXT1, ui8x *_pucOut)
{
    bool abUse[16];
    bool bTransparent = false;
    for (ui32x i = 0; i < 16; i++)
    {
        // DXT3 and DXT5 carry alpha in a separate half, so each texel's colour counts there.
        abUse[i] = !_bDXT1 || _aaucTexels[i][3] >= 128;
        bTransparent |= !abUse[i];
    }
    f32x afLow[3], afHigh[3];
    Endpoints(_aaucTexels, abUse, afLow, afHigh);
    ui32x uiA = Quantise(afHigh), uiB = Quantise(afLow);
    // Four-colour mode needs c0 > c1, three-colour mode (DXT1 with transparent texels) c0 <= c1.
    const bool bFour = !bTransparent;
    auto Order = [bFour](ui32x &_ruiC0, ui32x &_ruiC1) {
        if (bFour ? _ruiC0 < _ruiC1 : _ruiC0 > _ruiC1)
            std::swap(_ruiC0, _ruiC1);
    };
    Order(uiA, uiB);
    ui32x uiIndices;
    i64x lError = ChooseIndices(_aaucTexels, abUse, uiA, uiB, bFour, uiIndices);
    // One least-squares pass on the endpoints for the chosen indices, kept when it is better.
    if (bFour && uiA != uiB)
    {
        // Share of c0 in each palette entry, matching Palette: index 2 is two thirds c0 and one
        // third c1.
        static const f32x s_afWeight[4] = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
        f32x fAA = 0, fBB = 0, fAB = 0, afAX[3] = {0, 0, 0}, afBX[3] = {0, 0, 0};
        for (ui32x i = 0; i < 16; i++)
        {
            f32x w = s_afWeight[(uiIndices >> (2 * i)) & 3], v = 1.0f - w;
            fAA += w * w, fBB += v * v, fAB += w * v;
            for (ui32x c = 0; c < 3; c++)
                afAX[c] += w * _aaucTexels[i][c], afBX[c] += v * _aaucTexels[i][c];
        }
        // The sums form two equations per channel, fAA * C0 + fAB * C1 = afAX and fAB * C0 + fBB *
        // C1 = afBX. The determinant vanishes when all texels share one index, as then nothing
        // tells the endpoints apart.
        f32x fDet = fAA * fBB - fAB * fAB;
        if (std::fabs(fDet) > 1e-6f)
        {
            f32x afC0[3], afC1[3];
            for (ui32x c = 0; c < 3; c++)
            {
                afC0[c] = (afAX[c] * fBB - afBX[c] * fAB) / fDet;
                afC1[c] = (afBX[c] * fAA - afAX[c] * fAB) / fDet;
            }
            ui32x uiC0 = Quantise(afC0), uiC1 = Quantise(afC1);
            // Indices are chosen afresh below because a swap changes what each index means. Equal
            // endpoints are dropped, as they would not select four-colour mode.
            Order(uiC0, uiC1);
            ui32x uiNewIndices;
            if (uiC0 != uiC1)
            {
                i64x lNewError = ChooseIndices(_aaucTexels, abUse, uiC0, uiC1, true, uiNewIndices);
                if (lNewError < lError)
                    uiA = uiC0, uiB = uiC1, uiIndices = uiNewIndices, lError = lNewError;
            }
        }
    }
    if (bFour && uiA == uiB)
        uiIndices = 0; // one colour: every texel takes c0, whichever mode the decoder picks
    // Endpoints go out low byte first, then the indices with texel 0 in the lowest two bits.
    _pucOut[0] = ui8x(uiA), _pucOut[1] = ui8x(uiA >> 8), _pucOut[2] = ui8x(uiB), _pucOut[3] = ui8x(uiB >> 8);
    for (ui32x i = 0; i < 4; i++)
        _pucOut[4 + i] = ui8x(uiIndices >> (8 * i));
}

void EncodeAlpha4(const ui8x _aaucTexels[16][4], ui8x *_pucOut)
{
    for (ui32x i = 0; i < 8; i++)
    {
        // Rounds to the nearest of 16 levels: 128 gives (1920 + 127) / 255 = 8. The even texel
        // takes the low nibble.
        ui32x uiLow = (ui32x(_aaucTexels[2 * i][3]) * 15 + 127) / 255, uiHigh = (ui32x(_aaucTexels[2 * i + 1][3]) * 15 + 127) / 255;
        _pucOut[i] = ui8x(uiLow | uiHigh << 4);
    }
}

void EncodeAlpha8(const ui8x _aaucTexels[16][4], ui8x *_pucOut)
{
    ui32x uiMin = 255, uiMax = 0;
    for (ui32x i = 0; i < 16; i++)
    {
        uiMin = _aaucTexels[i][3] < uiMin ? _aaucTexels[i][3] : uiMin;
        uiMax = _aaucTexels[i][3] > uiMax ? _aaucTexels[i][3] : uiMax;
    }
    // Storing the larger alpha first selects the mode with six interpolated values; 255 and 0 give
    // 218 for entry 2 and 36 for entry 7.
    ui32x auiPalette[8] = {uiMax, uiMin};
    for (ui32x i = 1; i < 7; i++)
        auiPalette[i + 1] = ((7 - i) * uiMax + i * uiMin) / 7;
    ui64x ulBits = 0;
    // Equal ends would select the other mode, whose last two entries are 0 and 255, so all indices
    // stay 0 and read the first alpha.
    if (uiMax != uiMin)
        for (ui32x i = 0; i < 16; i++)
        {
            ui32x uiBest = 0, uiBestDistance = 1000;
            for (ui32x e = 0; e < 8; e++)
            {
                i32x iDistance = i32x(auiPalette[e]) - i32x(_aaucTexels[i][3]);
                ui32x uiDistance = ui32x(iDistance < 0 ? -iDistance : iDistance);
                if (uiDistance < uiBestDistance)
                    uiBest = e, uiBestDistance = uiDistance;
            }
            ulBits |= ui64x(uiBest) << (3 * i);
        }
    _pucOut[0] = ui8x(uiMax);
    _pucOut[1] = ui8x(uiMin);
    for (ui32x i = 0; i < 6; i++)
        _pucOut[2 + i] = ui8x(ulBits >> (8 * i));
}
} // namespace

ui32x Plat_fn_uiDXTBlockBytes(Plat_EDXTKind _eKind)
{
    return _eKind == PLAT_DXT1 ? 8 : 16;
}

void Plat_fn_vEncodeDXTBlock(Plat_EDXTKind _eKind, const ui8x _aaucTexels[16][4], ui8x *_pucOut)
{
    if (_eKind == PLAT_DXT1)
    {
        EncodeColour(_aaucTexels, true, _pucOut);
        return;
    }
    if (_eKind == PLAT_DXT3)
        EncodeAlpha4(_aaucTexels, _pucOut);
    else
        EncodeAlpha8(_aaucTexels, _pucOut);
    EncodeColour(_aaucTexels, false, _pucOut + 8);
}

void Plat_fn_vEncodeDXTImage(Plat_EDXTKind _eKind, const ui8x *_pucPixels, ui32x _uiPitch, ui32x _uiWidth, ui32x _uiHeight, ui8x *_pucOut)
{
    if (!_pucPixels || !_pucOut || !_uiWidth || !_uiHeight)
        return;
    const ui32x uiBlocksX = (_uiWidth + 3) / 4, uiBlocksY = (_uiHeight + 3) / 4, uiBytes = Plat_fn_uiDXTBlockBytes(_eKind);
    for (ui32x by = 0; by < uiBlocksY; by++)
        for (ui32x bx = 0; bx < uiBlocksX; bx++)
        {
            ui8x aaucTexels[16][4];
            for (ui32x py = 0; py < 4; py++)
                for (ui32x px = 0; px < 4; px++)
                {
                    ui32x x = bx * 4 + px, y = by * 4 + py;
                    // Width 5 makes two blocks across; in the second, columns 5 to 7 read column
                    // 4.
                    x = x < _uiWidth ? x : _uiWidth - 1;
                    y = y < _uiHeight ? y : _uiHeight - 1;
                    // Widened to size_t before multiplying, so large images do not overflow 32
                    // bits.
                    const ui8x *puc = _pucPixels + size_t(y) * _uiPitch + size_t(x) * 4;
                    ui8x *pucTexel = aaucTexels[py * 4 + px];
                    pucTexel[0] = puc[2], pucTexel[1] = puc[1], pucTexel[2] = puc[0], pucTexel[3] = puc[3];
                }
            // _pucOut needs uiBlocksX * uiBlocksY * uiBytes bytes: a 5 x 5 DXT1 image takes 2 * 2
            // * 8 = 32.
            Plat_fn_vEncodeDXTBlock(_eKind, aaucTexels, _pucOut + (size_t(by) * uiBlocksX + bx) * uiBytes);
        }
}
