// The content's programs and shader library, end to end on "sm3": every program pair the
// passes ask for compiles and maps its constants onto "HLSL_ConstantMap"; the library files
// are those the generator writes.
#include "engine/main/NiMemStream.h"
#include "gfshader/GFShaderLibraryFiles.h"
#include "gfshader/tests/GFBankTest.h"
#include <fstream>
#include <sstream>

namespace
{
// Compares the shader libraries and the occlusion texture in the content directory byte for byte
// with fresh generator output, then compiles programs through the shader bank. The compile tests
// fill in a pass context and a geometry context by hand, give them to the bank with a template
// shader and inspect the shader that comes back. Success is judged by side effects as well as by
// the result, so the report count is taken before each creation and compared after it.
class ContentTest : public GFBankTest
{
};

// Turns bit positions into a mask, since the GFPASS_ and GFGEOM_ values are positions and not
// masks: {0, 2} gives 1 | 4 = 5. Positions must be below 32, and a repeated one changes nothing.
ui32x Bits(std::initializer_list<ui32x> _k)
{
    ui32x ui = 0;
    for (ui32x u : _k)
        ui |= 1u << u;
    return ui;
}
} // namespace

TEST(ContentLibraryTest, TheCommittedLibraryFilesAreTheGeneratorsOwn)
{
    // Each library is saved into memory and compared with the file that carries its name. A file
    // that can't be opened reads as an empty string, so its absence shows up as a difference.
    for (const NSBShaderPtr &sp : GFMakeShaderLibrary())
    {
        NiMemStream kOut;
        ASSERT_TRUE(sp->SaveBinary(kOut));
        std::ifstream kIn(std::string(ZV_CONTENT_DIR) + "/Shaders/Data/DX9/" + sp->GetName() + ".nsb", std::ios::binary);
        std::stringstream kBytes;
        kBytes << kIn.rdbuf();
        // The length is passed explicitly because the buffer is binary: a zero byte in it would
        // otherwise end the string early.
        EXPECT_EQ(kBytes.str(), std::string(reinterpret_cast<const char *>(kOut.GetBuffer()), kOut.GetSize()))
            << sp->GetName() << ": run gfshaderlib";
    }
}

TEST(ContentLibraryTest, TheCommittedOcclusionTextureIsTheGeneratorsOwn)
{
    Test_CTempFolder kFolder;
    ASSERT_TRUE(GFWriteOcclusionTexture(kFolder.m_fn_roGet().c_str()));
    // Binary mode keeps line-end bytes in the image from being translated on Windows. A file that
    // can't be opened gives an empty string.
    auto Bytes = [](const std::string &_rs) {
        std::ifstream kIn(_rs, std::ios::binary);
        std::stringstream k;
        k << kIn.rdbuf();
        return k.str();
    };
    const std::string sMade = Bytes(kFolder.m_fn_oPath("cameraocclusion.tga"));
    // An uncompressed TGA has an 18-byte header, followed here by four bytes per texel; an edge of
    // 64 would make 18 + 4 * 64 * 64 = 16402 bytes. With the size fixed first, the comparison
    // below can't succeed on two empty strings.
    EXPECT_EQ(sMade.size(), 18u + 4u * GF_OCCLUSION_TEXTURE_EDGE * GF_OCCLUSION_TEXTURE_EDGE);
    EXPECT_EQ(Bytes(std::string(ZV_CONTENT_DIR) + "/Shaders/Data/Textures/cameraocclusion.tga"), sMade) << "run gfshaderlib";
    // Between a quarter and a half of what stands between camera and player stays visible.
    for (ui32x ui : GFMakeOcclusionTexels())
    {
        // The top byte of a texel is the value under test: 64 / 255 is about 0.25 and 128 / 255
        // about 0.50.
        EXPECT_GE(ui >> 24, 64u);
        EXPECT_LE(ui >> 24, 128u);
    }
}

TEST_F(ContentTest, EveryProgramPairThePassesAskForCompilesAndMapsItsConstants)
{
    UseContent();
    GFShaderBank *pkBank = GFShaderBank::GetInstance();
    pkBank->Reload();
    ASSERT_NE(pkBank->GetConstantMapShader(), nullptr);
    // Both templates are fetched once and shared by all the cases: the quad template goes with the
    // POST programs, the bump-map one with the rigid and skinned programs.
    NiShaderPtr spTemplate = NiShaderFactory::GetInstance()->RetrieveShader("HLSL_Dot3BumpMap", 0, true);
    NiShaderPtr spQuadTemplate = NiShaderFactory::GetInstance()->RetrieveShader("HLSL_FullScreenQuad", 0, true);
    ASSERT_NE(spTemplate, nullptr);
    ASSERT_NE(spQuadTemplate, nullptr);

    // Selects which of the bank's vertex and pixel programs a case uses, and through POST also the
    // template. RIGID and SKINNED differ only in the vertex program and share the generic pixel
    // program.
    enum Programs
    {
        RIGID,
        SKINNED,
        POST
    };
    // Flags common to the lit cases; a row adds its light kind or shadow flags with a further OR.
    // The depth cases start from uiDepth in the same way.
    const ui32x uiLit = Bits({GFPASS_LIGHTING, GFPASS_RDILLUMINATION, GFPASS_RDFFP, GFPASS_RDALPHABLENDED, GFPASS_DIFFUSE, GFPASS_AMBIENT});
    const ui32x uiDepth = Bits({GFPASS_OUTPUTDEPTH, GFPASS_SHADOW_MAPPING});
    const ui32x uiCaster = Bits({GFGEOM_SMCASTER});
    // One row is one request to the bank: pass and geometry flags, the program pair, the entry
    // point in each program, and the value for the pass's m_iPackDepackMethod. The same program is
    // thus compiled repeatedly under different flags and entry points.
    struct Case
    {
        const char *m_pcWhat;
        ui32x m_uiPass, m_uiGeometry;
        Programs m_ePrograms;
        const char *m_pcPixel, *m_pcVertex;
        i32x m_iPack;
    } akCases[] = {
        {"lit, directional", uiLit | Bits({GFPASS_DIRECTLIGHT}), uiCaster, RIGID, "ps_main", "vs_main", 0},
        {"lit, point", uiLit | Bits({GFPASS_OMNILIGHT, GFPASS_SPECULAR}), uiCaster, RIGID, "ps_main", "vs_main", 0},
        {"lit, shadowed, directional", uiLit | Bits({GFPASS_SHADOW_MAPPING, GFPASS_DIRECTLIGHT}), uiCaster, RIGID, "ps_main", "vs_main", 0},
        {"lit, shadowed, point", uiLit | Bits({GFPASS_SHADOW_MAPPING, GFPASS_OMNISHADOW, GFPASS_OMNILIGHT}), uiCaster, RIGID, "ps_main",
         "vs_main", 0},
        {"lit, skinned", uiLit | Bits({GFPASS_DIRECTLIGHT}), uiCaster | Bits({GFGEOM_SKINNED}), SKINNED, "ps_main", "vs_main", 0},
        {"lit, bumped, fresnel, occluded", uiLit | Bits({GFPASS_DIRECTLIGHT, GFPASS_OCCLUSIONCAMERA}),
         uiCaster | Bits({GFGEOM_BUMPED, GFGEOM_FRESNEL, GFGEOM_EMISSIVE, GFGEOM_BETWEENCAMERAPLAYER}), RIGID, "ps_main", "vs_main", 0},
        {"depth, float", uiDepth | Bits({GFPASS_FPDEPTHTEXTURE, GFPASS_FPTEXTURE}), uiCaster, RIGID, "ps_main", "vs_main", 0},
        {"depth, packed", uiDepth, uiCaster, RIGID, "ps_main", "vs_main", 1},
        {"depth, point light", uiDepth | Bits({GFPASS_OMNISHADOW}), uiCaster, RIGID, "ps_main", "vs_main", 1},
        {"depth, skinned", uiDepth, uiCaster | Bits({GFGEOM_SKINNED}), SKINNED, "ps_main", "vs_main", 0},
        {"screen-aligned", uiLit, uiCaster | Bits({GFGEOM_SCREENALIGNED}), RIGID, "ps_main", "vs_quad", 0},
        {"1.1 models", uiLit, uiCaster, RIGID, "ps_main_1_1", "vs_main_VS11", 0},
        {"1.1 models, skinned", uiLit, uiCaster | Bits({GFGEOM_SKINNED}), SKINNED, "ps_main_1_1", "vs_main_VS11", 0},
        {"post, heat haze", 0, uiCaster | Bits({GFGEOM_SCREENALIGNED}), POST, "ps_main", "vs_quad", 0},
        {"post, horizontal blur", 0, uiCaster, POST, "PS_Blur7ps11", "VS_BlurH_ps11", 0},
        {"post, vertical blur", 0, uiCaster, POST, "PS_Blur7ps11", "VS_BlurV_ps11", 0},
        {"post, Kawase", 0, uiCaster, POST, "ps_LumenKawaseFiltering", "vs_main", 0},
        {"post, bright pass", 0, uiCaster, POST, "SuppressLDR_x_Lum", "vs_main", 0},
        {"post, glare composite", 0, uiCaster, POST, "ps_FinalPass_sScreen_sGlare", "vs_main", 0},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        GFPassContext kPass;
        kPass.m_uiFlags = rk.m_uiPass;
        kPass.m_sName = "Content";
        kPass.m_sPSProfile = rk.m_pcPixel[3] == '_' && std::string(rk.m_pcPixel).find("1_1") != std::string::npos ? "ps_1_1" : "ps_2_0";
        kPass.m_sVSProfile = "vs_2_0";
        kPass.m_iPackDepackMethod = rk.m_iPack;
        kPass.m_iPCFSamples = 2;
        GFGeometryContext kContext;
        kContext.m_uiFlags = rk.m_uiGeometry;
        kContext.m_sPixelShader = rk.m_pcPixel;
        kContext.m_sVertexShader = rk.m_pcVertex;
        kContext.m_spVertexProgram = rk.m_ePrograms == POST      ? pkBank->m_spPostVertex
                                     : rk.m_ePrograms == SKINNED ? pkBank->m_spSkinnedVertex
                                                                 : pkBank->m_spUnskinnedVertex;
        kContext.m_spPixelProgram = rk.m_ePrograms == POST ? pkBank->m_spPostPixel : pkBank->m_spGenericPixel;
        // The report count only serves as a before value: equal counts after CreateShader mean
        // that the creation itself raised no report, whatever earlier cases left behind.
        const ui32x uiReports = fn_uiAssertGetReportCount();
        // Lines and boxes of the previous case are dropped, so that a failure below belongs to the
        // case named in the trace.
        m_kLog.m_kLines.clear();
        GFMessageBoxes::Shown().clear();
        NiShaderPtr spShader = pkBank->CreateShader(kContext, kPass, rk.m_ePrograms == POST ? spQuadTemplate : spTemplate);
        // The conversion operator is called by name because dynamic_cast needs a raw pointer. The
        // smart pointer keeps ownership, so pkShader is valid only as long as spShader lives.
        auto *pkShader = dynamic_cast<GFBinaryShader *>(spShader.operator NiShader *());
        ASSERT_NE(pkShader, nullptr);
        EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports);
        // The last report is added to the message as the likely reason. The test for an empty list
        // is needed because back() on an empty vector is undefined.
        ASSERT_NE(pkShader->GetPrograms()->m_spVertexShader, nullptr) << (GFBankTest_Reports().empty() ? "" : GFBankTest_Reports().back());
        ASSERT_NE(pkShader->GetPrograms()->m_spPixelShader, nullptr) << (GFBankTest_Reports().empty() ? "" : GFBankTest_Reports().back());
        EXPECT_NE(pkShader->GetPass(0)->GetVertexShader(), nullptr);
        EXPECT_NE(pkShader->GetPass(0)->GetPixelShader(), nullptr);
        // The streamed part is evaluated only when the expectation fails, which is when the list
        // has an element 0.
        EXPECT_TRUE(GFMessageBoxes::Shown().empty()) << GFMessageBoxes::Shown()[0].first;
        // The searched text stops before the accented last letter of the French for "not found",
        // so the match does not depend on how that letter is encoded.
        for (const std::string &rs : m_kLog.m_kLines)
            EXPECT_EQ(rs.find("non trouv"), std::string::npos) << rs;
        // A program can compile and yet have no constant matched by the map; the entry count tells
        // the two apart.
        EXPECT_GT(pkShader->GetPrograms()->m_spVertexConstantMap->GetEntryCount(), 0u);
    }
}


// The race view's rider: the game's "da5" programs in the illumination pass as the sample game
// sets it (vertex profile vs_1_1, pixel profile ps_2_0, no light flag, packed depth, one PCF
// sample) for a shadow-map caster. Both programs compile without a report.
TEST_F(ContentTest, TheGamesCasterProgramsCompileForTheIlluminationPassOnVs11)
{
    UseContent();
    // The prefix and the vertex profile are both set before Reload, so that the reload runs with
    // them in place.
    GFShaderBank::SetProgramsPrefix("da5");
    m_oContext.m_oVSProfile = "vs_1_1";
    GFShaderBank *pkBank = GFShaderBank::GetInstance();
    pkBank->Reload();
    NiShaderPtr spTemplate = NiShaderFactory::GetInstance()->RetrieveShader("HLSL_Dot3BumpMap", 0, true);
    ASSERT_NE(spTemplate, nullptr);
    GFPassContext kPass;
    kPass.m_uiFlags = Bits({GFPASS_LIGHTING, GFPASS_RDILLUMINATION, GFPASS_RDFFP, GFPASS_RDALPHABLENDED});
    kPass.m_sName = "GFPassIllumination";
    kPass.m_sVSProfile = "vs_1_1";
    kPass.m_sPSProfile = "ps_2_0";
    kPass.m_iPackDepackMethod = 1;
    kPass.m_iPCFSamples = 1;
    GFGeometryContext kContext;
    kContext.m_uiFlags = Bits({GFGEOM_SMCASTER});
    kContext.m_sPixelShader = "ps_main";
    kContext.m_sVertexShader = "vs_main";
    kContext.m_spVertexProgram = pkBank->m_spUnskinnedVertex;
    kContext.m_spPixelProgram = pkBank->m_spGenericPixel;
    const ui32x uiReports = fn_uiAssertGetReportCount();
    NiShaderPtr spShader = pkBank->CreateShader(kContext, kPass, spTemplate);
    auto *pkShader = dynamic_cast<GFBinaryShader *>(spShader.operator NiShader *());
    ASSERT_NE(pkShader, nullptr);
    // Joins all the stored reports into one text. It is called only when one of the checks below
    // fails.
    auto Reports = [] {
        std::string s;
        for (const std::string &r : GFBankTest_Reports())
            s += r;
        return s;
    };
    // From here on the checks are EXPECT and not ASSERT, so one run shows whether the vertex
    // program, the pixel program or both failed.
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports) << Reports();
    EXPECT_NE(pkShader->GetPrograms()->m_spVertexShader, nullptr) << Reports();
    EXPECT_NE(pkShader->GetPrograms()->m_spPixelShader, nullptr) << Reports();
}
