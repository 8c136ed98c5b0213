// The framework's shader library, built through the binary shader file writer.
#include "gfshader/GFShaderLibraryFiles.h"
#include "data/Pic_Tga.h"
#include "engine/dx9renderer/NiD3DShaderConstantMapEntry.h"
#include "engine/dx9renderer/NiD3DShaderDeclaration.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"
#include "engine/main/NiMemStream.h"
#include "platform/Plat_Path.h"
#include <cmath>
#include <cstdio>

namespace
{
using Entry = NiD3DShaderConstantMapEntry;

// State codes of the binary shader files: saved cull mode none, depth test off.
constexpr ui32x NSB_STATE_CULLMODE = 77;
constexpr ui32x NSB_STATE_ZENABLE = 73;
// Sampler codes and the linear filter value of the binary shader files.
constexpr ui32x NSB_SAMPLER_MAGFILTER = 4;
constexpr ui32x NSB_SAMPLER_MINFILTER = 5;
constexpr ui32x NSB_FILTER_LINEAR = 2;

// Both programs get the same framework globals, and a vertex map also gets the four engine values,
// which carry no data of their own.
NSBConstantMapPtr MakeMap(ui32x _uiProgramType, bool _bVertex)
{
    NSBConstantMapPtr sp = new NSBConstantMap;
    sp->SetProgramType(_uiProgramType);
    if (_bVertex)
    {
        // The engine's own values, by their names.
        for (const char *pc : {"WorldViewProj", "ViewProj", "World", "BoneMatrix3"})
            sp->AddEntry(pc, Entry::SCME_MAP_DEFINED, 0, 0, 4, pc, 0, 0, nullptr, false);
    }
    // The size in fours of floats is rounded up: a float gives (1 + 3) / 4 = 1, a point3 (3 + 3) /
    // 4 = 1, a matrix (16 + 3) / 4 = 4. The byte sizes are not rounded, so a point3 passes 12 and
    // a matrix 64.
    for (const GFGlobalConstantDesc &rk : GFGetFrameworkGlobals())
        sp->AddEntry(rk.m_pcName, Entry::SCME_MAP_GLOBAL | rk.m_uiValueType, 0, 0, ui32x((rk.m_kValue.size() + 3) / 4), rk.m_pcName,
                     ui32x(rk.m_kValue.size() * 4), ui32x(rk.m_kValue.size() * 4), rk.m_kValue.data(), true);
    return sp;
}

// The stage comes without a sampler group; a caller that wants its own filters adds one
// afterwards, as the full-screen shader does.
std::unique_ptr<NSBTextureStage> Stage(const char *_pcName, ui32x _uiStage, ui32x _uiSelector)
{
    auto sp = std::make_unique<NSBTextureStage>();
    sp->m_kName = _pcName;
    sp->m_uiStage = _uiStage;
    sp->m_uiTextureSelector = _uiSelector;
    return sp;
}

// The new shader has no implementation yet, so AddPass has to run on it before SetPacking or
// anything else that reads the last implementation.
NSBShaderPtr Shader(const char *_pcName, const char *_pcDescription)
{
    NSBShaderPtr sp = new NSBShader;
    sp->m_kName = _pcName;
    sp->m_kDescription = _pcDescription;
    return sp;
}

// One implementation, one pass without programs: the generated shaders bring their own.
// The implementation's states are the ones a generated shader takes over.
NSBPass *AddPass(NSBShader *_pkShader, std::unique_ptr<NSBStateGroup> _spStates = nullptr)
{
    auto spImplementation = std::make_unique<NSBImplementation>();
    spImplementation->m_kName = "Framework";
    spImplementation->m_kDescription = "states and stages for generated programs";
    spImplementation->m_uiIndex = 0;
    spImplementation->m_spRenderStates = std::move(_spStates);
    spImplementation->m_kPasses.push_back(std::make_unique<NSBPass>());
    // The pass lives on the heap under its own unique_ptr, so this pointer stays good when the
    // implementation is moved into the shader below. The shader owns the pass; callers only fill
    // it in.
    NSBPass *pkPass = spImplementation->m_kPasses.back().get();
    pkPass->m_kName = "Pass0";
    _pkShader->m_kImplementations.push_back(std::move(spImplementation));
    return pkPass;
}

// The vertex layouts the generated programs read: position, normal and the first texture
// coordinates of lit geometry; position and texture coordinates of full-screen draws.
std::unique_ptr<NSBPackingDef> Packing(const char *_pcName, bool _bNormal)
{
    auto sp = std::make_unique<NSBPackingDef>();
    sp->m_kName = _pcName;
    sp->m_kEntries.push_back({0, 0, NiD3DShaderDeclaration::PARAM_POSITION, D3DDECLTYPE_FLOAT3, 0, NSBPackingDef::USAGE_FROM_PARAMETER, 0});
    if (_bNormal)
        sp->m_kEntries.push_back({0, 3, NiD3DShaderDeclaration::PARAM_NORMAL, D3DDECLTYPE_FLOAT3, 0, NSBPackingDef::USAGE_FROM_PARAMETER, 0});
    // Each parameter keeps its own second number whether or not the normal is present: the texture
    // coordinates stay at 7 in both layouts.
    sp->m_kEntries.push_back({0, 7, NiD3DShaderDeclaration::PARAM_TEXCOORD0, D3DDECLTYPE_FLOAT2, 0, NSBPackingDef::USAGE_FROM_PARAMETER, 0});
    return sp;
}

// The shader stores the layout under its name and the implementation refers to it by that same
// name, so both lines must use one string. The last implementation is the one changed, which
// requires an earlier AddPass.
void SetPacking(NSBShader *_pkShader, const char *_pcName, bool _bNormal)
{
    _pkShader->m_kPackingDefs[_pcName] = Packing(_pcName, _bNormal);
    _pkShader->m_kImplementations.back()->m_kPackingDef = _pcName;
}

constexpr ui32x BASE_MAP = 0x00200000;
// The index of a shader map is OR-ed into this selector, so SHADER_MAP | 2 asks for shader map 2.
constexpr ui32x SHADER_MAP = NiD3DTextureStage::SELECT_SHADER_MAP;
} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference and the name pointers.
const std::vector<GFGlobalConstantDesc> &GFGetFrameworkGlobals()
{
    // The number of floats must fit the value type, because MakeMap derives the sizes from the
    // vector and not from the type: 1 for a float, 3 for a point3, 4 for a point4, 16 for a
    // matrix4.
    static const std::vector<GFGlobalConstantDesc> s_k = {
        {"vLightAmbient", Entry::VT_POINT3, {0.2f, 0.2f, 0.2f}},
        {"vLightDiffuse", Entry::VT_POINT3, {0.8f, 0.8f, 0.8f}},
        {"vLightSpecular", Entry::VT_POINT3, {0.0f, 0.0f, 0.0f}},
        {"vLightAttenuation", Entry::VT_POINT3, {1.0f, 0.0f, 0.0f}},
        {"WorldLight", Entry::VT_POINT3, {0.0f, 0.0f, -1.0f}},
        {"CameraPos", Entry::VT_POINT3, {0.0f, 0.0f, 0.0f}},
        {"CameraDir", Entry::VT_POINT3, {0.0f, 1.0f, 0.0f}},
        {"CameraPlayerVecDistance", Entry::VT_POINT4, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"ShadowCasterPointLightPos", Entry::VT_POINT4, {0.0f, 0.0f, 0.0f, 1.0f}},
        {"LightMatrix", Entry::VT_MATRIX4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"LightTextureMatrix", Entry::VT_MATRIX4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"fFog_Start", Entry::VT_FLOAT, {10000.0f}},
        {"fFog_End", Entry::VT_FLOAT, {20000.0f}},
        {"gShadowBias", Entry::VT_FLOAT, {0.001f}},
        {"ExtraParams0", Entry::VT_POINT4, {0.0f, 1.0f, 0.0f, 0.0f}},
        {"vGlareParams", Entry::VT_POINT4, {0.4f, 0.4f, 0.4f, 1.0f}},
        {"BlurWidth", Entry::VT_POINT4, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"HDRParams", Entry::VT_POINT4, {0.7599899768829346f, 0.0f, 0.0f, 0.0f}},
    };
    return s_k;
}

// Each shader is built in the same order: Shader, AddPass, then the maps or the packing and stages
// on the returned pass. pkPass is reused, so it has to be set again before the next shader's
// stages are added.
std::vector<NSBShaderPtr> GFMakeShaderLibrary()
{
    std::vector<NSBShaderPtr> k;

    NSBShaderPtr spMap = Shader("HLSL_ConstantMap", "the constants of the framework's generated programs");
    NSBPass *pkPass = AddPass(spMap);
    pkPass->m_spVertexMap = MakeMap(NSBConstantMap::PROGRAM_VERTEX, true);
    pkPass->m_spPixelMap = MakeMap(NSBConstantMap::PROGRAM_PIXEL, false);
    k.push_back(spMap);

    NSBShaderPtr spQuad = Shader("HLSL_FullScreenQuad", "full-screen draws: no depth test, no culling");
    auto spQuadStates = std::make_unique<NSBStateGroup>();
    spQuadStates->AddEntry(1, NSB_STATE_CULLMODE, 0, nullptr);
    spQuadStates->AddEntry(0, NSB_STATE_ZENABLE, 0, nullptr);
    // The state group changes hands here, so its entries have to be added before this call;
    // spQuadStates is null afterwards.
    pkPass = AddPass(spQuad, std::move(spQuadStates));
    SetPacking(spQuad, "ScreenQuad", false);
    pkPass->m_kStages.push_back(Stage("Screen", 0, BASE_MAP));
    for (ui32x ui = 0; ui < 3; ui++)
        pkPass->m_kStages.push_back(Stage("Input", ui + 1, SHADER_MAP | ui));
    // The filters of the full-screen chain read between texels: bilinear, as the maps ask.
    for (auto &rspStage : pkPass->m_kStages)
    {
        // Each stage owns its sampler group, so one is made per stage instead of sharing a single
        // group among the four.
        rspStage->m_spSamplerGroup = std::make_unique<NSBStateGroup>();
        rspStage->m_spSamplerGroup->AddEntry(0, NSB_SAMPLER_MAGFILTER, NSB_FILTER_LINEAR, nullptr);
        rspStage->m_spSamplerGroup->AddEntry(0, NSB_SAMPLER_MINFILTER, NSB_FILTER_LINEAR, nullptr);
    }
    k.push_back(spQuad);

    // Lit geometry: base, bump (shader map 0), shadow (2, also as a cube), NDF or road
    // transparency (3) and camera occlusion (5).
    for (const char *pcName : {"HLSL_Dot3BumpMap", "Route_Intersection"})
    {
        NSBShaderPtr sp = Shader(pcName, "lit geometry with the framework's shader maps");
        // No state group is passed, which leaves the implementation's render states null; the
        // scene's properties decide them instead.
        pkPass = AddPass(sp);
        // The scene's own depth, alpha and culling properties hold for lit geometry (the
        // passes switch alpha blending on a geometry through its property).
        sp->m_kImplementations.back()->m_spRequirements = std::make_unique<NSBRequirements>();
        sp->m_kImplementations.back()->m_spRequirements->m_bApplyProperties = true;
        SetPacking(sp, "LitGeometry", true);
        pkPass->m_kStages.push_back(Stage("Base", 0, BASE_MAP));
        // Stage numbers run on while map indices do not: stage 1 reads map 0, stages 2 and 3 both
        // read map 2, stage 4 reads map 3 and stage 5 reads map 5. Map 2 takes two stages so that
        // it can be sampled both flat and as a cube. The loop bound must match the length of this
        // array.
        const ui32x auiMaps[] = {0, 2, 2, 3, 5};
        for (ui32x ui = 0; ui < 5; ui++)
            pkPass->m_kStages.push_back(Stage("ShaderMap", ui + 1, SHADER_MAP | auiMaps[ui]));
        k.push_back(sp);
    }
    return k;
}

// Each shader is first saved to memory, so a shader that fails to save never opens its file. Files
// written before a failure stay in the folder. A null folder means the current directory.
bool GFWriteShaderLibrary(const char *_pcFolder)
{
    for (const NSBShaderPtr &sp : GFMakeShaderLibrary())
    {
        NiMemStream kOut;
        if (!sp->SaveBinary(kOut))
            return false;
        const std::string sPath = std::string(_pcFolder ? _pcFolder : ".") + "/" + sp->GetName() + ".nsb";
        FILE *pf = Plat_fn_pfOpen(sPath.c_str(), "wb");
        if (!pf)
            return false;
        // The result is kept until the file is closed, so a short write still closes it. Closing
        // flushes buffered bytes, so its failure counts as a failed write too.
        const bool bWritten = std::fwrite(kOut.GetBuffer(), 1, kOut.GetSize(), pf) == kOut.GetSize();
        if (std::fclose(pf) != 0 || !bWritten)
            return false;
    }
    return true;
}

std::vector<ui32x> GFMakeOcclusionTexels()
{
    std::vector<ui32x> k(size_t(GF_OCCLUSION_TEXTURE_EDGE) * GF_OCCLUSION_TEXTURE_EDGE);
    const f32x fTwoPi = 6.2831853f;
    for (ui32x y = 0; y < GF_OCCLUSION_TEXTURE_EDGE; y++)
        for (ui32x x = 0; x < GF_OCCLUSION_TEXTURE_EDGE; x++)
        {
            // The pattern repeats every 8 texels, four times across the 32-texel edge, so the
            // texture tiles without a seam. Sampling at texel centres gives cosines of at most
            // about 0.924: texel (0, 0) has f = 0.927 and alpha 123, texel (4, 0) has f = 0.073
            // and alpha 69.
            const f32x f = 0.5f + 0.5f * std::cos(fTwoPi * (f32x(x) + 0.5f) / 8.0f) * std::cos(fTwoPi * (f32x(y) + 0.5f) / 8.0f);
            const ui32x uiAlpha = ui32x(std::lround(64.0f + 64.0f * f));
            k[size_t(y) * GF_OCCLUSION_TEXTURE_EDGE + x] = uiAlpha << 24 | 0x00FFFFFFu;
        }
    return k;
}

bool GFWriteOcclusionTexture(const char *_pcFolder)
{
    const std::string sPath = std::string(_pcFolder ? _pcFolder : ".") + "/cameraocclusion.tga";
    std::vector<ui32x> kTexels = GFMakeOcclusionTexels();
    Pic_CTga kTga;
    kTga.m_fn_vSaveFlipped(sPath.c_str(), 0, kTexels.data(), i32x(GF_OCCLUSION_TEXTURE_EDGE), i32x(GF_OCCLUSION_TEXTURE_EDGE), 0);
    // Success is judged by the file's size: an 18-byte TGA header and four bytes per texel, 18 + 4
    // * 32 * 32 = 4114.
    return Plat_fn_llGetFileSize(sPath.c_str()) == 18 + 4 * i64x(GF_OCCLUSION_TEXTURE_EDGE) * GF_OCCLUSION_TEXTURE_EDGE;
}
