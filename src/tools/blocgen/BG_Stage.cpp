// The stage builder's own files: its switches with every generate switch on, the sky lights
// with their sky domes and the sea's reflection of each sky, and the roads' transparency map.
#include "tools/blocgen/BG_Blocs.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include <cmath>
#include <cstdio>

namespace
{
// Each picture draws from its own generator, like the banks.
const ui32x s_C_uiSaltSky = 0xD00;

// One set of colours serves both the dome and its reflection, so the water matches the sky above
// it. The file name also becomes the root node's name and the stem of the reflection's file name.
struct SSky
{
    // Must end in a dot and three letters: BG_fn_bAddStageFiles cuts the last four characters to
    // name the reflection.
    const char *m_szFile; // under "Blocs/Sky/"
    // Red, green and blue from 0 to 255; fn_kSkyColor scales them to 0 to 1.
    i32x m_a3_iZenith[3], m_a3_iHorizon[3];
};
// The position in this table is the sky's number: SLight::m_iSky refers to it and the noise seeds
// include it. A change in length must be matched in BG_fn_iSkyCount.
const SSky s_a3_oSkies[3] = {
    {"sky_clear.nif", {62, 112, 196}, {178, 204, 232}},
    {"sky_cloudy.nif", {118, 134, 156}, {190, 196, 204}},
    {"sky_grey.nif", {104, 108, 116}, {160, 162, 168}},
};

// One entry per weather word, in the stage's order of weather codes.
struct SLight
{
    const char *m_szWeather;
    // Index into s_a3_oSkies, used unchecked, so 0 to 2. Weathers may share a sky, as "verybad"
    // and "snow" do.
    i32x m_iSky;
    f32x m_fHorizontal, m_fVertical;
    f32x m_a3_fAmbient[3], m_a3_fDiffuse[3], m_a3_fFog[3];
    f32x m_fFogFar, m_fCloudBrightness, m_fCloudAlpha, m_fGlow;
};
const SLight s_a5_oLights[5] = {
    {"verygood", 0, 135.0f, 55.0f, {0.35f, 0.35f, 0.38f}, {0.85f, 0.82f, 0.72f}, {0.72f, 0.80f, 0.90f}, 6000.0f, 0.95f, 0.20f, 0.3f},
    {"good", 0, 210.0f, 40.0f, {0.34f, 0.34f, 0.36f}, {0.75f, 0.73f, 0.66f}, {0.74f, 0.79f, 0.86f}, 5000.0f, 0.90f, 0.25f, 0.2f},
    {"bad", 1, 160.0f, 35.0f, {0.40f, 0.40f, 0.42f}, {0.50f, 0.50f, 0.50f}, {0.72f, 0.74f, 0.77f}, 3500.0f, 0.80f, 0.35f, 0.1f},
    {"verybad", 2, 180.0f, 30.0f, {0.42f, 0.42f, 0.44f}, {0.38f, 0.38f, 0.40f}, {0.62f, 0.63f, 0.66f}, 2500.0f, 0.70f, 0.45f, 0.0f},
    {"snow", 2, 200.0f, 25.0f, {0.48f, 0.48f, 0.50f}, {0.45f, 0.45f, 0.48f}, {0.80f, 0.81f, 0.84f}, 2000.0f, 0.85f, 0.40f, 0.0f},
};

// The arguments travel as doubles, so a format may hold only floating-point conversions, three at
// most; arguments it does not use are ignored.
std::string fn_oFormat(const char *_szFormat, f64x _dA, f64x _dB = 0.0, f64x _dC = 0.0)
{
    char a_cBuffer[160];
    // Text beyond 159 characters is cut off, so long elements have to be put together from several
    // calls.
    std::snprintf(a_cBuffer, sizeof(a_cBuffer), _szFormat, _dA, _dB, _dC);
    return a_cBuffer;
}

// _roMore goes in just before the closing "/>", so it must bring its own leading space, as the
// fog's depth and far attributes do.
std::string fn_oColor(const char *_szElement, const f32x *_pfColor, const std::string &_roMore = "")
{
    return std::string("\t\t<") + _szElement + fn_oFormat(" r=\"%.2f\" g=\"%.2f\" b=\"%.2f\"", _pfColor[0], _pfColor[1], _pfColor[2]) +
           _roMore + "/>\n";
}

// The sky's colour at an elevation in [0, 1] (horizon to zenith).
NiColorA fn_kSkyColor(const SSky &_roSky, f32x _fElevation)
{
    // The power below 1 makes the colour leave the horizon's quickly: an elevation of 0.1 is
    // already a quarter of the way to the zenith's colour (0.1 ^ 0.6 = 0.25).
    const f32x t = std::pow(std::fmin(1.0f, std::fmax(0.0f, _fElevation)), 0.6f);
    f32x a3_f[3];
    // The difference may be negative, hence signed integers. The clear sky's red at t = 0.25 is
    // 178 + (62 - 178) * 0.25 = 149, or 0.58 after the division.
    for (i32x c = 0; c < 3; c++)
        a3_f[c] = (f32x(_roSky.m_a3_iHorizon[c]) + (f32x(_roSky.m_a3_iZenith[c] - _roSky.m_a3_iHorizon[c])) * t) / 255.0f;
    return NiColorA(a3_f[0], a3_f[1], a3_f[2], 1.0f);
}
} // namespace

std::string BG_fn_oStageBuilderXml()
{
    return "<StageBuilder>\n"
           "\t<generate landscape=\"1\" border=\"2\" city=\"1\" sky=\"1\" forests=\"2\" isolated=\"1\" audience=\"2\"/>\n"
           "\t<debug save_as_nif=\"0\" no_cloning=\"0\" save_xml=\"0\" no_preload=\"0\" no_optimize=\"0\" "
           "no_random_weather=\"0\" debug_sprint=\"0\" debug_review=\"0\" debug_podium=\"0\" skylight=\"0\"/>\n"
           "</StageBuilder>\n";
}

std::string BG_fn_oSkyLightsXml()
{
    std::string oText = "<lights>\n";
    for (const SLight &roLight : s_a5_oLights)
    {
        oText += "\t<light>\n";
        // The name is written without its folder and must stay the one under which
        // BG_fn_bAddStageFiles stores the dome.
        oText += std::string("\t\t<sky file=\"") + s_a3_oSkies[roLight.m_iSky].m_szFile + "\" weather=\"" +
                 roLight.m_szWeather + "\"/>\n";
        oText += fn_oFormat("\t\t<direction horizontal=\"%.1f\" vertical=\"%.1f\"/>\n", roLight.m_fHorizontal,
                            roLight.m_fVertical);
        oText += fn_oColor("ambient", roLight.m_a3_fAmbient);
        oText += fn_oColor("diffuse", roLight.m_a3_fDiffuse);
        const f32x a3_fSpecular[3] = {0.2f, 0.2f, 0.2f};
        oText += fn_oColor("specular", a3_fSpecular);
        oText += fn_oColor("fog", roLight.m_a3_fFog, fn_oFormat(" depth=\"1.0\" far=\"%.1f\"", roLight.m_fFogFar));
        oText += fn_oFormat("\t\t<cloud brightness=\"%.2f\" alpha=\"%.2f\"/>\n", roLight.m_fCloudBrightness,
                            roLight.m_fCloudAlpha);
        // One glow value drives all three attributes: 0.3 gives a limit of 0.50, an amount of 0.30
        // and a blur of 2.0, while 0 gives 0.80, 0.00 and no blur.
        oText += fn_oFormat("\t\t<glow BrightLimit=\"%.2f\" GlareAmount=\"%.2f\" BlurWidth=\"%.1f\"/>\n",
                            0.8f - roLight.m_fGlow, roLight.m_fGlow, roLight.m_fGlow > 0.0f ? 2.0f : 0.0f);
        oText += "\t</light>\n";
    }
    return oText + "</lights>\n";
}

i32x BG_fn_iSkyCount()
{
    return 3;
}

// _iSky must lie between 0 and BG_fn_iSkyCount() - 1. The result points to a literal, so the
// caller must not free it.
const char *BG_fn_szSkyFile(i32x _iSky)
{
    return s_a3_oSkies[_iSky].m_szFile;
}

NiNodePtr BG_fn_spSky(ui32x _uiSeed, i32x _iSky)
{
    // A dome of vertex colours round the viewer, its rim a little below the horizon.
    const SSky &roSky = s_a3_oSkies[_iSky];
    // Eight bands need nine rings of vertices, hence the iRings + 1 and the r <= iRings below.
    const i32x iSegments = 32, iRings = 8;
    const f32x fRadius = 3000.0f;
    // 32 * 9 ring vertices and one at the top make 289; finer settings must still fit the 16-bit
    // indices.
    const ui16x usVertices = ui16x(iSegments * (iRings + 1) + 1);
    NiPoint3 *pkVertex = new NiPoint3[usVertices];
    NiColorA *pkColor = new NiColorA[usVertices];
    ui16x v = 0;
    for (i32x r = 0; r <= iRings; r++)
    {
        // From 10 degrees below the horizon up to 80 above.
        const f32x fElevation = (-10.0f + 90.0f * f32x(r) / f32x(iRings)) * 3.14159265f / 180.0f;
        for (i32x s = 0; s < iSegments; s++)
        {
            // The last column stops one step short of the full turn; the index loops close the gap
            // with a modulo instead of a doubled seam vertex.
            const f32x fAzimuth = 6.2831853f * f32x(s) / f32x(iSegments);
            pkVertex[v] = NiPoint3(fRadius * std::cos(fElevation) * std::cos(fAzimuth),
                                   fRadius * std::cos(fElevation) * std::sin(fAzimuth), fRadius * std::sin(fElevation));
            // Vertices below the horizon take the horizon's own colour. Dividing by a quarter turn
            // maps the rest to 0 to 1: the top ring, at 80 degrees, gets 0.89.
            NiColorA kColor = fn_kSkyColor(roSky, std::fmax(0.0f, fElevation) / 1.5707964f);
            // A faint veil of cloud, thinning towards the zenith.
            const f32x fVeil = 0.96f + 0.08f * BG_fn_fTileFractal(_uiSeed + s_C_uiSaltSky + 0x10 + ui32x(_iSky),
                                                                   f32x(s) / f32x(iSegments), f32x(r) / f32x(iRings + 1), 4, 2);
            // The veil factor passes 1 once the noise exceeds 0.5, so bright channels are capped.
            kColor.r = std::fmin(1.0f, kColor.r * fVeil), kColor.g = std::fmin(1.0f, kColor.g * fVeil);
            kColor.b = std::fmin(1.0f, kColor.b * fVeil);
            pkColor[v++] = kColor;
        }
    }
    // The rings are filled by now, so v is 288, the one vertex left for the zenith.
    const ui16x usTop = v;
    pkVertex[usTop] = NiPoint3(0.0f, 0.0f, fRadius);
    pkColor[usTop] = fn_kSkyColor(roSky, 1.0f);
    // Two triangles for each of the 256 quads and 32 for the cap make 544. The count must match
    // what the two loops below write, or the index array is overrun or left partly unset.
    const ui16x usTriangles = ui16x(iSegments * iRings * 2 + iSegments);
    ui16x *pusIndex = new ui16x[usTriangles * 3];
    ui16x *pus = pusIndex;
    for (i32x r = 0; r < iRings; r++)
        for (i32x s = 0; s < iSegments; s++)
        {
            // Seen from inside: the triangles wind towards the centre.
            const ui16x a = ui16x(r * iSegments + s), b = ui16x(r * iSegments + (s + 1) % iSegments);
            // c and d lie one ring above a and b. At the seam of the lowest ring, s = 31, the
            // corners are a = 31, b = 0, c = 63 and d = 32.
            const ui16x c = ui16x(a + iSegments), d = ui16x(b + iSegments);
            *pus++ = a, *pus++ = c, *pus++ = b;
            *pus++ = b, *pus++ = c, *pus++ = d;
        }
    // The cap closes the last 10 degrees, with the same winding as the quads: lower corner, top,
    // next corner.
    for (i32x s = 0; s < iSegments; s++)
    {
        *pus++ = ui16x(iRings * iSegments + s);
        *pus++ = usTop;
        *pus++ = ui16x(iRings * iSegments + (s + 1) % iSegments);
    }
    // The data object takes over the vertex, colour and index arrays, so they are not deleted
    // here. The dome has neither normals nor texture coordinates.
    NiTriShapeData *pkData = new NiTriShapeData(usVertices, pkVertex, nullptr, pkColor, nullptr, 0, 0, usTriangles, pusIndex);
    NiTriShape *pkDome = new NiTriShape(pkData);
    pkDome->SetName("ciel");
    NiNodePtr spRoot = new NiNode;
    spRoot->SetName(roSky.m_szFile);
    spRoot->AttachChild(pkDome);
    return spRoot;
}

BG_SImage BG_fn_oSkyReflection(ui32x _uiSeed, i32x _iSky)
{
    // A sphere map: the zenith at the centre, the horizon at the rim, with a faint grain of
    // cloud so that the water does not look painted.
    const SSky &roSky = s_a3_oSkies[_iSky];
    const ui32x uiSize = 64;
    BG_SImage oImage(uiSize, uiSize);
    for (ui32x y = 0; y < uiSize; y++)
        for (ui32x x = 0; x < uiSize; x++)
        {
            const f32x fU = (f32x(x) + 0.5f) / f32x(uiSize) * 2.0f - 1.0f, fV = (f32x(y) + 0.5f) / f32x(uiSize) * 2.0f - 1.0f;
            // Corners lie farther than 1 from the centre; clamping gives them the horizon's
            // colour.
            const f32x fRim = std::fmin(1.0f, std::sqrt(fU * fU + fV * fV));
            const NiColorA kColor = fn_kSkyColor(roSky, 1.0f - fRim);
            // A noise of 0.5 leaves the colour unchanged. The seed differs from the dome's by
            // 0x10, so the two cloud patterns are not the same.
            const f32x fGrain = 0.9f + 0.2f * BG_fn_fTileFractal(_uiSeed + s_C_uiSaltSky + ui32x(_iSky), (fU + 1.0f) * 0.5f,
                                                                  (fV + 1.0f) * 0.5f, 4, 3);
            // The brightest channel, 232, at a noise of 1 gives 232 * 1.1 + 0.5 = 255.7, cut to
            // 255; a brighter horizon colour could go past 255.
            oImage.m_fn_vSet(x, y, BG_fn_uiArgb(i32x(kColor.r * 255.0f * fGrain + 0.5f), i32x(kColor.g * 255.0f * fGrain + 0.5f),
                                                i32x(kColor.b * 255.0f * fGrain + 0.5f)));
        }
    return oImage;
}

BG_SImage BG_fn_oRoadTransparency()
{
    // Opaque along the middle, fading out across the edges of an intersection's surface.
    const ui32x uiSize = 64;
    BG_SImage oImage(uiSize, uiSize);
    for (ui32x y = 0; y < uiSize; y++)
        for (ui32x x = 0; x < uiSize; x++)
        {
            const f32x fU = (f32x(x) + 0.5f) / f32x(uiSize);
            // The fade takes the outer eighth of the width on each side, eight texels: alpha is 16
            // at x = 0, 239 at x = 7 and 255 from x = 8. It does not depend on y.
            const f32x fEdge = std::fmin(fU, 1.0f - fU) * 8.0f;
            oImage.m_fn_vSet(x, y, BG_fn_uiArgb(255, 255, 255, i32x(std::fmin(1.0f, fEdge) * 255.0f + 0.5f)));
        }
    return oImage;
}

// Stops at the first scene that cannot be saved; the files added before it stay in the list, and
// _roError is written only then.
bool BG_fn_bAddStageFiles(ui32x _uiSeed, std::vector<BG_SFile> &_rvecFiles, std::string &_roError)
{
    _rvecFiles.push_back({"Blocs/config/StageBuilder.xml", BG_fn_oStageBuilderXml()});
    _rvecFiles.push_back({"Blocs/Sky/lights.xml", BG_fn_oSkyLightsXml()});
    for (i32x i = 0; i < BG_fn_iSkyCount(); i++)
    {
        const std::string oFile = BG_fn_szSkyFile(i);
        BG_SFile oScene;
        oScene.m_oPath = "Blocs/Sky/" + oFile;
        if (!BG_fn_bSaveScene(BG_fn_spSky(_uiSeed, i), oScene.m_oBytes))
        {
            _roError = "cannot save the scene of " + oScene.m_oPath;
            return false;
        }
        // oScene is emptied by the move, so the reflection's path below is built from oFile.
        _rvecFiles.push_back(std::move(oScene));
        // "sky_clear.nif" becomes "sky_clear_R.dds". The picture is opaque, so DXT1 is enough.
        _rvecFiles.push_back({"Blocs/Sky/" + oFile.substr(0, oFile.size() - 4) + "_R.dds",
                              BG_fn_oDdsBytes(BG_fn_oSkyReflection(_uiSeed, i), BG_EDxt_Dxt1, true)});
    }
    // DXT5, because the fade needs graded alpha, which DXT1 cannot hold.
    _rvecFiles.push_back({"Blocs/Roads/transparence.dds", BG_fn_oDdsBytes(BG_fn_oRoadTransparency(), BG_EDxt_Dxt5, true)});
    return true;
}
