// menugen's pictures: glyphs rendered through FreeType into font maps, the MSH material kit that
// cuts them into areas, the pictures of the buttons and the background, and the graphics
// configuration file; all drawn in code, the same bytes on every run.
#include "tools/menugen/MN_Art.h"
#include "msh/Msh_Animation.h"
#include "msh/Msh_CModule.h"
#include "msh/Msh_CWriter.h"
#include "msh/Msh_Material.h"
#include "msh/Msh_Scene.h"
#include "platform/Types.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include <tinyxml2.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

const char *const MN_g_szFontKit = "ZV_Gui/font/menu_font.msh";
const char *const MN_g_szTextTexture = "ZV_Gui/font/menu_text.tga";
const char *const MN_g_szTitleTexture = "ZV_Gui/font/menu_title.tga";
const char *const MN_g_szTextIndex = "ZV_Gui/font/menu_text.def";
const char *const MN_g_szTitleIndex = "ZV_Gui/font/menu_title.def";
const char *const MN_g_szButton = "ZV_Gui/menus/button.tga";
const char *const MN_g_szBackground = "ZV_Gui/menus/background.tga";
const char *const MN_g_szGraphicConfig = "GraphicConfig.xml";
const char *const MN_g_szDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

namespace
{
// A font map: its pixel size, its texture's width, and the atlas it makes.
struct SFontSpec
{
    const char *m_szMap;
    const char *m_szTexture;
    i32x m_iPixels;
    i32x m_iWidth;
    std::string (*m_pfnCharacters)();
};
const SFontSpec s_a2_oFonts[2] = {{"text", MN_g_szTextTexture, 18, 512, MN_fn_oTextCharacters},
                                  {"title", MN_g_szTitleTexture, 30, 512, MN_fn_oTitleCharacters}};

struct SAtlas
{
    i32x m_iWidth = 0, m_iHeight = 0;
    std::vector<uint8_t> m_oAlpha;
    // Per area: left, top, right, bottom in pixels.
    std::vector<std::array<i32x, 4>> m_oCells;
};

// Windows-1252 codes 0x80-0x9F name these characters; the others are Latin-1.
uint32_t fn_uiUnicode(uint8_t _ucCode)
{
    static const uint16_t s_a32_uiHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                              0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                              0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    return _ucCode >= 0x80 && _ucCode < 0xA0 ? s_a32_uiHigh[_ucCode - 0x80] : _ucCode;
}

// Glyphs in cells of one line height, the baseline at the ascender, white ink in alpha; cells
// are one glyph advance wide with a blank column between them, so filtering never bleeds.
bool fn_bRenderAtlas(const SFontSpec &_roSpec, const std::string &_roFont, SAtlas &_roAtlas, std::string &_roError)
{
    FT_Library pkLibrary = nullptr;
    if (FT_Init_FreeType(&pkLibrary) != 0)
    {
        _roError = "FreeType does not start";
        return false;
    }
    FT_Face pkFace = nullptr;
    bool bDone = false;
    if (FT_New_Face(pkLibrary, _roFont.c_str(), 0, &pkFace) != 0)
        _roError = "cannot read the font " + _roFont;
    else if (FT_Set_Pixel_Sizes(pkFace, 0, FT_UInt(_roSpec.m_iPixels)) != 0)
        _roError = "the font " + _roFont + " has no size " + std::to_string(_roSpec.m_iPixels);
    else
    {
        const i32x iAscender = i32x((pkFace->size->metrics.ascender + 63) >> 6);
        const i32x iLine = iAscender + i32x((-pkFace->size->metrics.descender + 63) >> 6);
        const std::string oCharacters = _roSpec.m_pfnCharacters();
        // First pass: the cells' places; rows of the atlas's width.
        i32x iX = 0, iY = 0;
        std::vector<i32x> oAdvances;
        for (char c : oCharacters)
        {
            const FT_UInt uiGlyph = FT_Get_Char_Index(pkFace, fn_uiUnicode(uint8_t(c)));
            i32x iAdvance = 0;
            if (FT_Load_Glyph(pkFace, uiGlyph, FT_LOAD_DEFAULT) == 0)
                iAdvance = i32x((pkFace->glyph->advance.x + 63) >> 6);
            iAdvance = std::max(iAdvance, 1);
            if (iX + iAdvance + 1 > _roSpec.m_iWidth)
                iX = 0, iY += iLine + 1;
            _roAtlas.m_oCells.push_back({iX, iY, iX + iAdvance, iY + iLine});
            oAdvances.push_back(iAdvance);
            iX += iAdvance + 1;
        }
        _roAtlas.m_iWidth = _roSpec.m_iWidth;
        _roAtlas.m_iHeight = 1;
        while (_roAtlas.m_iHeight < iY + iLine)
            _roAtlas.m_iHeight *= 2;
        _roAtlas.m_oAlpha.assign(size_t(_roAtlas.m_iWidth) * size_t(_roAtlas.m_iHeight), 0);
        // Second pass: the ink, clipped to each cell.
        for (size_t i = 0; i < oCharacters.size(); i++)
        {
            const FT_UInt uiGlyph = FT_Get_Char_Index(pkFace, fn_uiUnicode(uint8_t(oCharacters[i])));
            if (FT_Load_Glyph(pkFace, uiGlyph, FT_LOAD_RENDER) != 0)
                continue;
            const FT_Bitmap &roBitmap = pkFace->glyph->bitmap;
            const std::array<i32x, 4> &roCell = _roAtlas.m_oCells[i];
            for (i32x r = 0; r < i32x(roBitmap.rows); r++)
                for (i32x k = 0; k < i32x(roBitmap.width); k++)
                {
                    const i32x x = roCell[0] + pkFace->glyph->bitmap_left + k;
                    const i32x y = roCell[1] + iAscender - pkFace->glyph->bitmap_top + r;
                    if (x < roCell[0] || x >= roCell[2] || y < roCell[1] || y >= roCell[3])
                        continue;
                    _roAtlas.m_oAlpha[size_t(y) * size_t(_roAtlas.m_iWidth) + size_t(x)] = roBitmap.buffer[r * roBitmap.pitch + k];
                }
        }
        bDone = true;
    }
    if (pkFace)
        FT_Done_Face(pkFace);
    FT_Done_FreeType(pkLibrary);
    return bDone;
}

// A 32-bit TGA, top row first, from 0xAARRGGBB pixels.
std::string fn_oTga(i32x _iWidth, i32x _iHeight, const std::vector<uint32_t> &_roPixels)
{
    std::string oBytes(18, '\0');
    oBytes[2] = 2;
    oBytes[12] = char(_iWidth & 0xFF);
    oBytes[13] = char(_iWidth >> 8);
    oBytes[14] = char(_iHeight & 0xFF);
    oBytes[15] = char(_iHeight >> 8);
    oBytes[16] = 32;
    oBytes[17] = 0x28;
    for (uint32_t u : _roPixels)
    {
        oBytes += char(u & 0xFF);
        oBytes += char((u >> 8) & 0xFF);
        oBytes += char((u >> 16) & 0xFF);
        oBytes += char(u >> 24);
    }
    return oBytes;
}

uint32_t fn_uiMix(uint32_t _uiA, uint32_t _uiB, f32x _fT)
{
    uint32_t uiResult = 0;
    for (int s = 0; s < 32; s += 8)
    {
        const f32x fA = f32x((_uiA >> s) & 0xFF), fB = f32x((_uiB >> s) & 0xFF);
        uiResult |= uint32_t(std::lround(fA + (fB - fA) * _fT)) << s;
    }
    return uiResult;
}

// A button of 256 x 64 (textures are powers of two), shown at 240 x 40: a blue face lit from
// above inside a pale frame with cut corners; the frame is thick enough to keep two pixels.
std::string fn_oButton()
{
    const i32x iW = 256, iH = 64;
    std::vector<uint32_t> oPixels(size_t(iW * iH));
    for (i32x y = 0; y < iH; y++)
        for (i32x x = 0; x < iW; x++)
        {
            const i32x iEdgeX = std::min(x, iW - 1 - x), iEdgeY = std::min(y, iH - 1 - y);
            const i32x iCorner = iEdgeX * 2 + iEdgeY;
            uint32_t u = fn_uiMix(0xF0406AA8u, 0xF01A2E58u, f32x(y) / f32x(iH - 1));
            if (iCorner < 5)
                u = 0;
            else if (iEdgeX < 3 || iEdgeY < 4 || iCorner < 9)
                u = 0xFFC8D8F0u;
            else if (y >= 5 && y <= 7)
                u = fn_uiMix(u, 0xFFFFFFFFu, 0.25f);
            oPixels[size_t(y * iW + x)] = u;
        }
    return fn_oTga(iW, iH, oPixels);
}

// The background of 128 x 128, stretched over the screen: night blue to dusk, a pale band where
// the title stands, a road of a darker blue rising towards the horizon.
std::string fn_oBackground()
{
    const i32x iW = 128, iH = 128;
    std::vector<uint32_t> oPixels(size_t(iW * iH));
    for (i32x y = 0; y < iH; y++)
        for (i32x x = 0; x < iW; x++)
        {
            uint32_t u = fn_uiMix(0xFF0C1428u, 0xFF2A4A78u, f32x(y) / f32x(iH - 1));
            // 96..160 of the 768 rows of the screen.
            if (y >= 16 && y <= 26)
                u = fn_uiMix(u, 0xFF6080B0u, 0.35f);
            // The road: a wedge from the bottom edge to a point on the horizon, its edges
            // softened by the share of the pixel they cover.
            const f32x fHalf = 4.0f + 44.0f * f32x(y - 80) / 47.0f;
            const f32x fCover = std::min(std::max(fHalf - std::fabs(f32x(x) - 63.5f) + 0.5f, 0.0f), 1.0f);
            if (y >= 80)
                u = fn_uiMix(u, 0xFF101C34u, 0.6f * fCover);
            oPixels[size_t(y * iW + x)] = u;
        }
    return fn_oTga(iW, iH, oPixels);
}

std::string fn_oIndex(const std::string &_roCharacters)
{
    std::string oText;
    for (char c : _roCharacters)
        oText += std::string(1, c) + "\t0\t0\t0\n";
    return oText;
}

// The kit: one texture, one material and one animation per font map; the animation's single
// element holds a vertex pair per area, (0, 0) then the texture's size, carrying the area's
// corners in their texture coordinates (so each area is as many pixels as its cell).
bool fn_bKit(const std::string &_roFont, std::string &_roBytes, std::string &_roError)
{
    Msh_Scene oScene(nullptr);
    for (const SFontSpec &roSpec : s_a2_oFonts)
    {
        SAtlas oAtlas;
        if (!fn_bRenderAtlas(roSpec, _roFont, oAtlas, _roError))
            return false;
        const i32x iTexture = oScene.AddTexture(roSpec.m_szMap, 0);
        oScene.GetTexture(iTexture)->SetFile(roSpec.m_szTexture, 0);
        const i32x iMaterial = oScene.AddMaterial(roSpec.m_szMap);
        Msh_Material *poMaterial = oScene.GetMaterial(iMaterial);
        poMaterial->SetBlendingMode(0);
        poMaterial->SetNumStages(1);
        *poMaterial->GetStage(0) = Msh_SMaterialStage{iTexture, 0, 0, 4, {0, 0, 0}, 0};

        Msh_CAnimation *poAnimation = oScene.GetAnimation(oScene.AddAnimation(roSpec.m_szMap));
        poAnimation->SetDuration(1.0f);
        Msh_CAnimationLod *poLod = poAnimation->GetLod(poAnimation->AddLod(0));
        poLod->SetNumFrames(1);
        poLod->SetFrameRate(24.0f);
        const f32x fW = f32x(oAtlas.m_iWidth), fH = f32x(oAtlas.m_iHeight);
        poLod->SetBoundingBox(0, 0, 0, fW, fH, 0);
        Msh_CModule *poModule = poLod->GetModule(poLod->AddModule(roSpec.m_szMap));
        const i32x iWedges = 2 * i32x(oAtlas.m_oCells.size());
        poModule->SetFrameType(Msh_EFrameType_MESH);
        poModule->SetNumElements(1);
        poModule->SetNumFrames(1);
        poModule->SetWedgeFormat(0, MSH_WEDGE_UV);
        poModule->SetMaterial(0, iMaterial, true);
        poModule->SetNumFaces(iWedges - 2);
        poModule->SetWedgeBytes(Msh_fn_iGetWedgeSize(MSH_WEDGE_UV) * iWedges);
        poModule->GetFaceCounts()[0] = iWedges - 2;
        poModule->GetWedgeCounts()[0] = iWedges;
        ui8x *p = poModule->m_doWedges;
        for (const std::array<i32x, 4> &roCell : oAtlas.m_oCells)
        {
            const f32x a10_f[10] = {0, 0, 0, f32x(roCell[0]) / fW, f32x(roCell[1]) / fH, fW, fH, 0, f32x(roCell[2]) / fW, f32x(roCell[3]) / fH};
            std::memcpy(p, a10_f, sizeof(a10_f));
            p += sizeof(a10_f);
        }
        ui16x *puiFace = poModule->m_doFaces;
        for (i32x f = 0; f < iWedges - 2; f++, puiFace += 3)
        {
            puiFace[0] = 0;
            puiFace[1] = ui16x(f + 1);
            puiFace[2] = ui16x(f + 2);
        }
        poModule->GetFrameMatrix(0)->m_a16_fData[12] = 0.0f;
        poModule->InitMeshFrames();
        poModule->ComputeBoundingBox();
    }
    std::vector<ui8x> oBytes;
    if (!Msh_CWriter::m_fn_bSaveToMemory(&oScene, false, oBytes))
    {
        _roError = "the MSH writer failed on the font kit";
        return false;
    }
    _roBytes.assign(oBytes.begin(), oBytes.end());
    return true;
}

bool fn_bTexture(const SFontSpec &_roSpec, const std::string &_roFont, std::string &_roBytes, std::string &_roError)
{
    SAtlas oAtlas;
    if (!fn_bRenderAtlas(_roSpec, _roFont, oAtlas, _roError))
        return false;
    std::vector<uint32_t> oPixels(oAtlas.m_oAlpha.size());
    for (size_t u = 0; u < oPixels.size(); u++)
        oPixels[u] = (uint32_t(oAtlas.m_oAlpha[u]) << 24) | 0xFFFFFFu;
    _roBytes = fn_oTga(oAtlas.m_iWidth, oAtlas.m_iHeight, oPixels);
    return true;
}

// The graphics configuration: every setting the framework reads, at the framework's own
// defaults, windowed at 1024 x 768. The program rewrites the option leaves at each start; with
// the local database's defaults it writes the same values back.
std::string fn_oGraphicConfig()
{
    tinyxml2::XMLDocument oDocument;
    oDocument.InsertEndChild(oDocument.NewDeclaration());
    tinyxml2::XMLElement *poConfig = oDocument.NewElement("Config");
    oDocument.InsertEndChild(poConfig);
    auto Leaf = [&](tinyxml2::XMLElement *_poParent, const char *_szName, const char *_szText) {
        tinyxml2::XMLElement *po = oDocument.NewElement(_szName);
        po->SetText(_szText);
        _poParent->InsertEndChild(po);
    };
    auto Section = [&](const char *_szName) {
        tinyxml2::XMLElement *po = oDocument.NewElement(_szName);
        poConfig->InsertEndChild(po);
        return po;
    };
    static const char *const s_a_a2_szLeaves[][2] = {
        {"ResolutionWidth", "1024"}, {"ResolutionHeight", "768"}, {"BitDepth", "32"},        {"FullScreen", "0"},
        {"Adapter", "0"},            {"MultisampleType", "0"},    {"HardwareMouse", "1"},    {"ShaderRenderer", "1"},
        {"RenderScene", "0"},        {"OcclusionCamera", "0"},    {"Dof", "0"},              {"Shadows", "0"},
        {"PostProcessing", "0"},     {"HeatHaze", "0"},           {"SceneGlow", "0"},        {"DynamicSceneGlow", "0"},
        {"LiveSetupGlow", "0"},      {"GlowMethod", "1"},         {"FPTexture", "0"},        {"DefaultDepthFPFormat", "114"},
        {"DefaultColorFPFormat", "113"}};
    for (const auto &ro : s_a_a2_szLeaves)
        Leaf(poConfig, ro[0], ro[1]);
    tinyxml2::XMLElement *poShader = Section("ShaderModel");
    Leaf(poShader, "VSProfile", "vs_1_1");
    Leaf(poShader, "PSProfile", "ps_2_0");
    Leaf(poShader, "ForceGeforceFxPS14", "1");
    tinyxml2::XMLElement *poLighting = Section("LightingModel");
    for (const char *sz : {"HDR", "Specular", "Diffuse", "Ambient", "OnePassPerLight", "FourLightsPerPass"})
        Leaf(poLighting, sz, "0");
    tinyxml2::XMLElement *poDebug = Section("DebugMode");
    for (const char *sz : {"Active", "ShowShaderCreation", "ShowRenderTarget", "ShowShadowBias"})
        Leaf(poDebug, sz, "0");
    tinyxml2::XMLElement *poShadow = Section("ShadowParam");
    static const char *const s_a_a2_szShadow[][2] = {
        {"BiasIncrement", "0.0001"}, {"DepthMapSize", "256"},      {"FPDepthMap", "0"},          {"LISPCalculation", "0"},
        {"HardwareShadowMap", "0"},  {"CWBackFaceCulling", "0"},   {"DepthMapSizeCUBE", "512"},  {"ShadowPCFSample", "1"},
        {"FPEncodingMethod", "1"},   {"CubeMapShadow", "0"},       {"CubeShadowBias", "0.98"},   {"DirectionalShadowBias", "0.003"}};
    for (const auto &ro : s_a_a2_szShadow)
        Leaf(poShadow, ro[0], ro[1]);
    tinyxml2::XMLElement *poDof = Section("DofParam");
    static const char *const s_a_a2_szDof[][2] = {{"MaxCOCx", "0"}, {"MaxCOCy", "0"}, {"NearBlur", "1"}, {"FarBlur", "10"}};
    for (const auto &ro : s_a_a2_szDof)
        Leaf(poDof, ro[0], ro[1]);
    tinyxml2::XMLElement *poSun = Section("SunLightParam");
    static const char *const s_a_a2_szSun[][2] = {{"AmbientR", "0"},  {"AmbientG", "0"},  {"AmbientB", "1"},
                                                  {"DiffuseR", "1"},  {"DiffuseG", "0"},  {"DiffuseB", "0"},
                                                  {"SpecularR", "0"}, {"SpecularG", "1"}, {"SpecularB", "0"}};
    for (const auto &ro : s_a_a2_szSun)
        Leaf(poSun, ro[0], ro[1]);
    // The program's own printer settings, so that its rewrite changes nothing it does not set.
    tinyxml2::XMLPrinter oPrinter(nullptr, false);
    oDocument.Print(&oPrinter);
    return std::string(oPrinter.CStr(), size_t(oPrinter.CStrSize() > 0 ? oPrinter.CStrSize() - 1 : 0));
}
} // namespace

std::string MN_fn_oTextCharacters()
{
    std::string oCharacters;
    for (int c = 32; c < 256; c++)
        if (c < 127 || (c >= 0xA0 && c != 0xAD) || (c >= 0x80 && c < 0xA0 && fn_uiUnicode(uint8_t(c)) != 0))
            oCharacters += char(c);
    return oCharacters;
}

std::string MN_fn_oTitleCharacters()
{
    std::string oCharacters;
    for (int c = 32; c < 127; c++)
        oCharacters += char(c);
    return oCharacters;
}

bool MN_fn_bMakeArt(const std::string &_roName, const std::string &_roFont, std::string &_roBytes, std::string &_roError)
{
    if (_roName == MN_g_szFontKit)
        return fn_bKit(_roFont, _roBytes, _roError);
    for (const SFontSpec &roSpec : s_a2_oFonts)
        if (_roName == roSpec.m_szTexture)
            return fn_bTexture(roSpec, _roFont, _roBytes, _roError);
    if (_roName == MN_g_szTextIndex)
        _roBytes = fn_oIndex(MN_fn_oTextCharacters());
    else if (_roName == MN_g_szTitleIndex)
        _roBytes = fn_oIndex(MN_fn_oTitleCharacters());
    else if (_roName == MN_g_szButton)
        _roBytes = fn_oButton();
    else if (_roName == MN_g_szBackground)
        _roBytes = fn_oBackground();
    else if (_roName == MN_g_szGraphicConfig)
        _roBytes = fn_oGraphicConfig();
    else
    {
        _roError = "no such picture: " + _roName;
        return false;
    }
    return true;
}
