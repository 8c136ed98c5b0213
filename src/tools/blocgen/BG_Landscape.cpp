// The landscape's pictures: the default climate textures, the sea's bump map, the mountain
// clouds' puff and the terrain's detail grain. All tile, as the terrain and the sea repeat them.
#include "tools/blocgen/BG_Blocs.h"
#include <algorithm>
#include <cmath>

const char *const BG_g_aszClimateTextures[5] = {"Default_Sand.bmp", "Default_Land.bmp", "Default_Slope.bmp",
                                                "Default_SlopeHigh.bmp", "Default_Snow.bmp"};

namespace
{
enum
{
    s_C_uiSaltClimates = 0xD00,
    s_C_uiSaltSea = 0xE00,
    s_C_uiSaltCloud = 0xF00,
    s_C_uiSaltDetail = 0x1000
};

const ui32x s_C_uiClimateSize = 64, s_C_uiBumpSize = 64, s_C_uiCloudSize = 64;
// The detail map repeats every 25 units of terrain: 256 texels give ten per unit, finer than
// the camera ever sees the ground; the file keeps the name the terrain asks for.
const ui32x s_C_uiDetailSize = 256;

// Per texture: base colour, how much the noise darkens or lightens it, and the coarsest cells.
struct SClimateLook
{
    i32x m_a3_iRgb[3];
    f32x m_fContrast;
    i32x m_iCells;
};
const SClimateLook s_a5_oLooks[5] = {
    {{196, 178, 128}, 0.18f, 8}, // sand
    {{88, 124, 58}, 0.35f, 4},   // grass
    {{122, 104, 82}, 0.4f, 4},   // earth and stones
    {{128, 128, 124}, 0.45f, 4}, // rock
    {{236, 239, 246}, 0.08f, 4}, // snow
};
} // namespace

BG_SImage BG_fn_oClimateTexture(ui32x _uiSeed, i32x _iTexture)
{
    const SClimateLook &roLook = s_a5_oLooks[std::clamp(_iTexture, 0, 4)];
    const ui32x uiSeed = _uiSeed ^ s_C_uiSaltClimates ^ ui32x(_iTexture) << 20;
    BG_SImage oImage(s_C_uiClimateSize, s_C_uiClimateSize);
    for (ui32x y = 0; y < oImage.m_uiHeight; y++)
        for (ui32x x = 0; x < oImage.m_uiWidth; x++)
        {
            const f32x fU = (f32x(x) + 0.5f) / f32x(oImage.m_uiWidth), fV = (f32x(y) + 0.5f) / f32x(oImage.m_uiHeight);
            const f32x fShade = 1.0f + roLook.m_fContrast * (BG_fn_fTileFractal(uiSeed, fU, fV, roLook.m_iCells, 4) - 0.5f);
            // A little hue drift, so that a large field is not one flat colour.
            const f32x fTint = 0.1f * (BG_fn_fTileNoise(uiSeed + 1u, fU, fV, 2) - 0.5f);
            oImage.m_fn_vSet(x, y,
                             BG_fn_uiArgb(i32x(f32x(roLook.m_a3_iRgb[0]) * (fShade + fTint) + 0.5f),
                                          i32x(f32x(roLook.m_a3_iRgb[1]) * fShade + 0.5f),
                                          i32x(f32x(roLook.m_a3_iRgb[2]) * (fShade - fTint) + 0.5f)));
        }
    return oImage;
}

BG_SImage BG_fn_oSeaBump(ui32x _uiSeed)
{
    const ui32x uiSeed = _uiSeed ^ s_C_uiSaltSea;
    BG_SImage oImage(s_C_uiBumpSize, s_C_uiBumpSize);
    for (ui32x y = 0; y < oImage.m_uiHeight; y++)
        for (ui32x x = 0; x < oImage.m_uiWidth; x++)
        {
            const f32x fU = (f32x(x) + 0.5f) / f32x(oImage.m_uiWidth), fV = (f32x(y) + 0.5f) / f32x(oImage.m_uiHeight);
            // Swell: ridges of the noise folded about its middle, then small chop over it.
            const f32x fSwell = 1.0f - 2.0f * std::abs(BG_fn_fTileNoise(uiSeed, fU, fV, 4) - 0.5f);
            const f32x fChop = BG_fn_fTileFractal(uiSeed + 3u, fU, fV, 8, 3);
            const i32x iHeight = i32x(255.0f * (0.65f * fSwell + 0.35f * fChop) + 0.5f);
            oImage.m_fn_vSet(x, y, BG_fn_uiArgb(iHeight, iHeight, iHeight));
        }
    return oImage;
}

BG_SImage BG_fn_oMountainCloud(ui32x _uiSeed)
{
    const ui32x uiSeed = _uiSeed ^ s_C_uiSaltCloud;
    BG_SImage oImage(s_C_uiCloudSize, s_C_uiCloudSize);
    for (ui32x y = 0; y < oImage.m_uiHeight; y++)
        for (ui32x x = 0; x < oImage.m_uiWidth; x++)
        {
            const f32x fU = (f32x(x) + 0.5f) / f32x(oImage.m_uiWidth), fV = (f32x(y) + 0.5f) / f32x(oImage.m_uiHeight);
            const f32x fDx = 2.0f * fU - 1.0f, fDy = 2.0f * fV - 1.0f;
            // A soft round puff, frayed by the noise, clear at the picture's edge.
            const f32x fFalloff = std::max(0.0f, 1.0f - (fDx * fDx + fDy * fDy));
            const f32x fBillow = BG_fn_fTileFractal(uiSeed, fU, fV, 4, 3);
            const f32x fAlpha = std::clamp(fFalloff * fFalloff * (0.4f + 1.2f * fBillow), 0.0f, 1.0f);
            const i32x iGrey = i32x(200.0f + 55.0f * fBillow + 0.5f);
            oImage.m_fn_vSet(x, y, BG_fn_uiArgb(iGrey, iGrey, iGrey, i32x(255.0f * fAlpha + 0.5f)));
        }
    return oImage;
}

BG_SImage BG_fn_oDetailTexture(ui32x _uiSeed)
{
    const ui32x uiSeed = _uiSeed ^ s_C_uiSaltDetail;
    BG_SImage oImage(s_C_uiDetailSize, s_C_uiDetailSize);
    for (ui32x y = 0; y < oImage.m_uiHeight; y++)
        for (ui32x x = 0; x < oImage.m_uiWidth; x++)
        {
            const f32x fU = (f32x(x) + 0.5f) / f32x(oImage.m_uiWidth), fV = (f32x(y) + 0.5f) / f32x(oImage.m_uiHeight);
            // Grey around the middle: the detail stage doubles the product, so 128 leaves the
            // colour as it is and the grain only lightens or darkens it a little.
            const f32x fGrain = BG_fn_fTileFractal(uiSeed, fU, fV, 16, 4) - 0.5f;
            const i32x iGrey = std::clamp(i32x(128.0f + 90.0f * fGrain + 0.5f), 0, 255);
            oImage.m_fn_vSet(x, y, BG_fn_uiArgb(iGrey, iGrey, iGrey));
        }
    return oImage;
}
