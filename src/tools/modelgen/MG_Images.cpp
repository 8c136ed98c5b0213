// The textures of the sample models: the rider's three reference maps over one atlas (colours,
// normals, specular strength), the shadow blob and the wheel. Fully opaque where they are drawn:
// the riders and wheels are alpha-tested above 128.
#include "tools/modelgen/MG_Models.h"
#include "tools/worldgen/WG_Random.h"
#include <algorithm>
#include <cmath>

// The jersey's body sits where the jersey layers paint it (pattern, leader's jersey, sponsors,
// number), the shorts under it, the helmet, gloves and bottle in the team-coloured corners.
const MG_SRect MG_g_a_oAtlas[MG_ATLAS_COUNT] = {
    {8, 272, 186, 160},  // jersey front
    {200, 272, 190, 160}, // jersey back
    {150, 380, 40, 50},  // sleeve: a corner of the jersey's front
    {8, 440, 380, 66},   // shorts
    {48, 8, 240, 150},   // skin
    {300, 8, 64, 64},    // face
    {380, 8, 124, 112},  // helmet
    {300, 140, 70, 56},  // gloves, shoes, saddle, bar tape, pedals
    {400, 452, 106, 54}, // frame
    {300, 204, 70, 18},  // metal
    {440, 320, 64, 110}, // bottle
};

namespace
{
const i32x s_iSize = 512;

ui32x fn_uiRGB(i32x _iR, i32x _iG, i32x _iB)
{
    auto fn_ui = [](i32x _i) { return ui32x(std::clamp(_i, 0, 255)); };
    return 0xFF000000u | fn_ui(_iR) << 16 | fn_ui(_iG) << 8 | fn_ui(_iB);
}

void fn_vFill(MG_SImage &_roImage, const MG_SRect &_roRect, ui32x _uiColour)
{
    for (i32x y = _roRect.m_iY; y < _roRect.m_iY + _roRect.m_iH; ++y)
        for (i32x x = _roRect.m_iX; x < _roRect.m_iX + _roRect.m_iW; ++x)
            _roImage.m_vecPixels[size_t(y * _roImage.m_iWidth + x)] = _uiColour;
}

MG_SImage fn_oBlank(i32x _iWidth, i32x _iHeight, ui32x _uiColour)
{
    MG_SImage o;
    o.m_iWidth = _iWidth;
    o.m_iHeight = _iHeight;
    o.m_vecPixels.assign(size_t(_iWidth * _iHeight), _uiColour);
    return o;
}

// The region of the atlas a pixel belongs to, the last listed rectangle winning.
i32x fn_iRegion(i32x _iX, i32x _iY)
{
    i32x iFound = -1;
    for (i32x i = 0; i < MG_ATLAS_COUNT; ++i)
    {
        const MG_SRect &r = MG_g_a_oAtlas[i];
        if (_iX >= r.m_iX && _iX < r.m_iX + r.m_iW && _iY >= r.m_iY && _iY < r.m_iY + r.m_iH)
            iFound = i;
    }
    return iFound;
}
} // namespace

MG_SImage MG_fn_oRiderMap(ui32x _uiSeed, char _cKind)
{
    WG_CRandom oRandom(_uiSeed, 0x4D47u);
    // The seed picks the frame's and the helmet's colours.
    static const ui32x s_a6_uiPaint[6] = {0xFFC8261Eu, 0xFF1E5AC8u, 0xFF1E9646u, 0xFFE6B414u, 0xFF8C28B4u, 0xFF323232u};
    const ui32x uiFrame = s_a6_uiPaint[oRandom.Int(0, 5)];
    const ui32x uiStripe = s_a6_uiPaint[oRandom.Int(0, 5)];
    if (_cKind == 'd')
    {
        MG_SImage o = fn_oBlank(s_iSize, s_iSize, fn_uiRGB(200, 200, 205));
        fn_vFill(o, MG_g_a_oAtlas[MG_ATLAS_JERSEY_FRONT], fn_uiRGB(235, 235, 240));
        fn_vFill(o, MG_g_a_oAtlas[MG_ATLAS_JERSEY_BACK], fn_uiRGB(228, 228, 234));
        fn_vFill(o, MG_g_a_oAtlas[MG_ATLAS_SHORTS], fn_uiRGB(28, 28, 34));
        fn_vFill(o, MG_g_a_oAtlas[MG_ATLAS_SKIN], fn_uiRGB(236, 192, 162));
        fn_vFill(o, MG_g_a_oAtlas[MG_ATLAS_FACE], fn_uiRGB(236, 192, 162));
        fn_vFill(o, MG_g_a_oAtlas[MG_ATLAS_HELMET], fn_uiRGB(245, 245, 245));
        fn_vFill(o, MG_g_a_oAtlas[MG_ATLAS_GLOVES], fn_uiRGB(24, 24, 24));
        fn_vFill(o, MG_g_a_oAtlas[MG_ATLAS_FRAME], uiFrame);
        fn_vFill(o, MG_g_a_oAtlas[MG_ATLAS_METAL], fn_uiRGB(165, 168, 175));
        fn_vFill(o, MG_g_a_oAtlas[MG_ATLAS_BOTTLE], fn_uiRGB(60, 140, 220));
        // A band round the jersey, a stripe over the helmet, the eyes on the face's front (a
        // quarter turn round the head from its seam).
        const MG_SRect &roFront = MG_g_a_oAtlas[MG_ATLAS_JERSEY_FRONT], &roBack = MG_g_a_oAtlas[MG_ATLAS_JERSEY_BACK];
        fn_vFill(o, {roFront.m_iX, roFront.m_iY + 60, roFront.m_iW, 22}, uiStripe);
        fn_vFill(o, {roBack.m_iX, roBack.m_iY + 60, roBack.m_iW, 22}, uiStripe);
        const MG_SRect &roHelmet = MG_g_a_oAtlas[MG_ATLAS_HELMET];
        fn_vFill(o, {roHelmet.m_iX, roHelmet.m_iY, roHelmet.m_iW, 30}, uiStripe);
        const MG_SRect &roFace = MG_g_a_oAtlas[MG_ATLAS_FACE];
        for (i32x iEye : {-1, 1})
            fn_vFill(o, {roFace.m_iX + roFace.m_iW / 4 + iEye * 4 - 1, roFace.m_iY + 30, 3, 4}, fn_uiRGB(40, 30, 30));
        return o;
    }
    if (_cKind == 'n')
    {
        // Flat but for a knit in the cloth and seams on the jersey, and the helmet's vents.
        MG_SImage o = fn_oBlank(s_iSize, s_iSize, fn_uiRGB(128, 128, 255));
        for (i32x y = 0; y < s_iSize; ++y)
            for (i32x x = 0; x < s_iSize; ++x)
            {
                const i32x iRegion = fn_iRegion(x, y);
                i32x iDx = 0, iDy = 0;
                if (iRegion == MG_ATLAS_JERSEY_FRONT || iRegion == MG_ATLAS_JERSEY_BACK || iRegion == MG_ATLAS_SHORTS || iRegion == MG_ATLAS_SLEEVE)
                {
                    iDx = (x + y) % 4 < 2 ? 6 : -6;
                    iDy = (x - y + 512) % 4 < 2 ? 6 : -6;
                    if ((x - MG_g_a_oAtlas[iRegion].m_iX) % 48 == 0)
                        iDx = 40;
                }
                else if (iRegion == MG_ATLAS_HELMET && (x / 12) % 3 == 1 && (y / 20) % 2 == 1)
                    iDy = (y % 20) < 10 ? 50 : -50;
                const f32x fX = f32x(iDx) / 127.0f, fY = f32x(iDy) / 127.0f;
                const f32x fZ = std::sqrt(std::max(0.0f, 1.0f - fX * fX - fY * fY));
                o.m_vecPixels[size_t(y * s_iSize + x)] = fn_uiRGB(128 + iDx, 128 + iDy, i32x(std::lround(127.0f * fZ)) + 128);
            }
        return o;
    }
    // Specular strength, grey: dull skin and cloth, shiny helmet, paint and metal.
    static const i32x s_a_iShine[MG_ATLAS_COUNT] = {60, 60, 60, 90, 35, 35, 200, 50, 230, 255, 150};
    MG_SImage o = fn_oBlank(s_iSize, s_iSize, fn_uiRGB(40, 40, 40));
    for (i32x i = 0; i < MG_ATLAS_COUNT; ++i)
        fn_vFill(o, MG_g_a_oAtlas[i], fn_uiRGB(s_a_iShine[i], s_a_iShine[i], s_a_iShine[i]));
    return o;
}

MG_SImage MG_fn_oShadowImage()
{
    // Black, its alpha falling off from the middle of an ellipse filling the square.
    const i32x iSize = 64;
    MG_SImage o = fn_oBlank(iSize, iSize, 0);
    for (i32x y = 0; y < iSize; ++y)
        for (i32x x = 0; x < iSize; ++x)
        {
            const f32x fX = (f32x(x) + 0.5f) / f32x(iSize) * 2.0f - 1.0f, fY = (f32x(y) + 0.5f) / f32x(iSize) * 2.0f - 1.0f;
            const f32x fR = std::sqrt(fX * fX + fY * fY);
            const f32x fAlpha = std::clamp(1.0f - fR, 0.0f, 1.0f);
            o.m_vecPixels[size_t(y * iSize + x)] = ui32x(std::lround(220.0f * std::sqrt(fAlpha))) << 24 | 0x101010u;
        }
    return o;
}

MG_SImage MG_fn_oWheelImage()
{
    // Tyre, rim, sixteen spokes and the hub; see-through between the spokes.
    const i32x iSize = 128;
    MG_SImage o = fn_oBlank(iSize, iSize, 0x00000000u);
    const f32x fPi = 3.14159265358979f;
    for (i32x y = 0; y < iSize; ++y)
        for (i32x x = 0; x < iSize; ++x)
        {
            const f32x fX = (f32x(x) + 0.5f) / f32x(iSize) * 2.0f - 1.0f, fY = (f32x(y) + 0.5f) / f32x(iSize) * 2.0f - 1.0f;
            const f32x fR = std::sqrt(fX * fX + fY * fY);
            ui32x uiColour = 0;
            if (fR > 1.0f)
                uiColour = 0;
            else if (fR > 0.90f)
                uiColour = fn_uiRGB(22, 22, 22);
            else if (fR > 0.78f)
                uiColour = fn_uiRGB(150, 152, 160);
            else if (fR < 0.10f)
                uiColour = fn_uiRGB(120, 122, 128);
            else
            {
                const f32x fAngle = std::atan2(fY, fX);
                const f32x fSpoke = std::fabs(std::remainder(fAngle * 8.0f / fPi, 1.0f));
                if (fSpoke * fR < 0.02f)
                    uiColour = fn_uiRGB(190, 190, 196);
            }
            o.m_vecPixels[size_t(y * iSize + x)] = uiColour;
        }
    return o;
}
